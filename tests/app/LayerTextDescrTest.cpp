// The text style page of text layers with what texts do differently on the vector pages, and the three description
// labels of vector layers: what the pages load, what OK refuses and what it writes into the entries.
#include "LayerPropertiesFixture.h"

#include "outside/uMRDataMgr.h"
#include "outside/uOgrSource.h"
#include "project/uMRProjectSettings.h"

#include <QLineEdit>

namespace {

// A table of an own data block that is not read here; it answers as connected.
class TBlockTable : public TSimpleFeatureTable {
public:
    using TSimpleFeatureTable::TSimpleFeatureTable;
    bool connected() override { return true; }
};

class LayerTextDescrTest : public LayerPropertiesTest {
protected:
    ComPtr<TSimpleFeatureEntry> BlockDatabase;

    void TearDown() override
    {
        LayerPropertiesTest::TearDown();
        BlockDatabase = nullptr;
    }

    // The points layer as a text layer.
    void MakeTextLayer(bool DataStyles)
    {
        SetKind(VIEWKIND_TEXT);
        Layer->DataTextStyle = DataStyles;
    }

    // The layer's data item becomes a text table of an own data block.
    void MakeOwnBlockTextTable()
    {
        BlockDatabase = MakeCom<TSimpleFeatureEntry>();
        BlockDatabase->setProvider(PROVIDER_MIREL);
        BlockDatabase->setItemPath(Dir.filePath(QStringLiteral("texts.blk")));
        TFoundTable found;
        found.Name = QStringLiteral("labels");
        found.Caption = QStringLiteral("labels");
        found.GeometryType = GEOMTYPE_POINT;
        found.Source.TextTable = true;
        ComPtr<TBlockTable> table(new TBlockTable(BlockDatabase.get(), found, 0));
        TDataItem_ *db = App->DataTree->ProjectItem()->AddChild(
            di_database, ComPtr<IUnknown>(static_cast<ITSimpleFeatureEntry *>(BlockDatabase.get())));
        Layer->DataItem = db->AddChild(di_table, ComPtr<IUnknown>(static_cast<ITSimpleFeatureTable *>(table.get())));
        ASSERT_TRUE(static_cast<TDataItem_ *>(Layer->DataItem)->IsMirelBlockTextTable());
    }

    // A style transfer of the project that is not standard; its index.
    int OtherStyleTransfer()
    {
        const ComPtr<ITableSymbolTransferByVariant> t = CoTableSymbolTransferByVariant::Create();
        return App->StyleTransfers->AddTransfer(QStringLiteral("Own styles"), QString(), true,
                                                ComPtr<ISymbolTransfer>(t));
    }

    int StandardStyleTransfer()
    {
        for (int i = 0; i < App->StyleTransfers->Count(); ++i)
            if (App->StyleTransfers->GetItem(i)->Standard)
                return i;
        return -1;
    }

    ComPtr<IViewEntry> E(int I) const
    {
        return I == 0 ? Layer->DescriptionEntry : I == 1 ? Layer->Description2Entry : Layer->Description3Entry;
    }
};

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Text layers

TEST_F(LayerTextDescrTest, TextStyleSources)
{
    MakeTextLayer(true);
    const ComPtr<IViewEntry> m = Layer->MainEntry;
    Set(m, "Mode2", OleVariant(qint32(0)));
    Set(m, "Value2", OleVariant(qint32(0)));
    Set(m, "Value6", OleVariant(true));
    Run(Layer, [&](TMLItemProperties70F &F) {
        EXPECT_EQ(TopNodes(F), Texts({"caMLIPOptions", "caMLIPDisplayVectorColor", "caMLIPDisplayTextStyle",
                                      "caMLISelect", "caMLIPTextOther", "caMLITransparency", "caMLIDescription"}));
        EXPECT_EQ(text(F, "cbColSym"), Lm("caMLIPUseColorFromStyleLib"));
        EXPECT_TRUE(isChecked(F, "rbTStyle3"));
        EXPECT_TRUE(isEnabled(F, "rbTStyle3"));
        EXPECT_EQ(F.nbStyle->currentIndex(), 2);
        click(F, "btOK");
    });
    EXPECT_EQ(EntryInt(m, "Mode2"), 0);
    EXPECT_EQ(EntryInt(m, "Value2"), 0);
    EXPECT_TRUE(Value(m, "Value6").AsBoolean());

    // Value 2 opens on a constant style; without styles in the data the third source is off and OK stores false.
    const int standard = StandardStyleTransfer();
    ASSERT_GE(standard, 0);
    Set(m, "Transfer2", OleVariant::FromUnknown(ComPtr<IUnknown>(App->StyleTransfers->GetItem(standard)->Transfer)));
    Set(m, "Value2", OleVariant(qint32(2)));
    Layer->DataTextStyle = false;
    Run(Layer, [&](TMLItemProperties70F &F) {
        EXPECT_TRUE(isChecked(F, "rbTStyle1"));
        EXPECT_FALSE(isEnabled(F, "rbTStyle3"));
        EXPECT_EQ(currentIndex(F, "cbStyleTrfs"), standard);
        EXPECT_TRUE(isEnabled(F, "seStyleNum"));
        ASSERT_GE(currentIndex(F, "cbStyleVal"), 0);
        EXPECT_EQ(F.seStyleNum->value(), 2);
        click(F, "btOK");
    });
    EXPECT_EQ(EntryInt(m, "Mode2"), 0);
    EXPECT_EQ(EntryInt(m, "Value2"), 2);
    EXPECT_FALSE(Value(m, "Value6").AsBoolean());

    // Another transfer: the number is off, a constant style is stored with mode 6, a column with mode 7; a column
    // source without a column is refused.
    const int other = OtherStyleTransfer();
    ModalScript script;
    Run(
        Layer,
        [&](TMLItemProperties70F &F) {
            selectItem(F, "cbStyleTrfs", other);
            EXPECT_FALSE(isEnabled(F, "seStyleNum"));
            click(F, "rbTStyle2");
            EXPECT_EQ(F.nbStyle->currentIndex(), 1);
            F.cbStyleDB->setCurrentIndex(-1);
            click(F, "btOK");
            ASSERT_EQ(script.messages().size(), 1);
            EXPECT_EQ(script.messages().at(0).Text, Lm("msMLIPNoColumnSelected"));
            EXPECT_EQ(F.ActivePage(), F.tsTextStyle);
            selectItem(F, "cbStyleDB", "NAME");
            click(F, "btOK");
        },
        &script);
    EXPECT_EQ(EntryInt(m, "Mode2"), 7);
    EXPECT_EQ(Value(m, "Value2").AsString(), "NAME");
}

TEST_F(LayerTextDescrTest, OwnBlockTextTableTakesItsStylesFromTheData)
{
    MakeTextLayer(true);
    MakeOwnBlockTextTable();
    const ComPtr<IViewEntry> m = Layer->MainEntry;
    Run(Layer, [&](TMLItemProperties70F &F) {
        click(F, "rbTStyle3");
        click(F, "btOK");
    });
    EXPECT_EQ(EntryInt(m, "Mode2"), 1);
    EXPECT_EQ(Value(m, "Value2").AsString(), "_TXTSTYLE");
    EXPECT_TRUE(Value(m, "Value6").AsBoolean());
    Run(Layer, [&](TMLItemProperties70F &F) {
        EXPECT_TRUE(isChecked(F, "rbTStyle3"));
        click(F, "btCancel");
    });
}

TEST_F(LayerTextDescrTest, TextSelectionLooksHaveColoursOnly)
{
    MakeTextLayer(false);
    ASSERT_TRUE(Layer->SelectEntry && Layer->UnSelectEntry);
    App->Project->Settings()->SetSelectTextsColor(0x00FF00);
    App->Project->Settings()->SetSelectTextsColorEx(0x808080);
    const ComPtr<IViewEntry> m = Layer->MainEntry;
    Set(Layer->SelectEntry, "Mode2", OleVariant(qint32(0)));
    Set(Layer->SelectEntry, "Value2", OleVariant(qint32(77)));
    Set(m, "Value2", OleVariant(qint32(3)));
    Layer->Supplement = 2 | 8; // both colours taken from the main entry
    Run(Layer, [&](TMLItemProperties70F &F) {
        EXPECT_EQ(F.btSel->Color(), TColor(0x00FF00));
        EXPECT_EQ(F.btUnSel->Color(), TColor(0x808080));
        for (const char *name : {"cbSelUseSym", "cbSelSym", "cbUnselUseSym", "cbUnSelSym", "laSelSym"})
            EXPECT_FALSE(isEnabled(F, name)) << name;
        EXPECT_EQ(currentIndex(F, "cbSelSym"), -1);
        check(F, "cbSelUseCol");
        click(F, "btOK");
    });
    // No symbol is written into the selection looks: they keep what the copy of the main entry gave them.
    EXPECT_EQ(Layer->Supplement & (4 | 16), 0);
    EXPECT_EQ(Layer->Supplement & 8, 8);
    EXPECT_EQ(EntryInt(Layer->SelectEntry, "Value2"), 3);
    EXPECT_EQ(EntryInt(Layer->SelectEntry, "Value1"), 0x00FF00);
}

// ---------------------------------------------------------------------------------------------------------------
// Descriptions

TEST_F(LayerTextDescrTest, ConstantTextsBecomeExpressions)
{
    ASSERT_TRUE(E(0) && E(1));
    Set(Layer->MainEntry, "MinScale", OleVariant(qint32(500)));
    Set(Layer->MainEntry, "MaxScale", OleVariant(qint32(50000)));
    Set(E(0), "Shown", OleVariant(qint32(1)));
    Set(E(0), "Mode4", OleVariant(qint32(0)));
    Set(E(0), "Value4", OleVariant(QStringLiteral("Main")));
    Set(E(1), "Shown", OleVariant(qint32(1)));
    Set(E(1), "Mode4", OleVariant(qint32(0)));
    Set(E(1), "Value4", OleVariant(QStringLiteral("O'Neil")));
    Set(E(0), "SelectionMode", OleVariant(qint32(5)));
    Run(Layer, [&](TMLItemProperties70F &F) {
        EXPECT_EQ(text(F, "eDesText"), "'Main'");
        EXPECT_EQ(text(F, "eDesText2"), "'O''Neil'");
        EXPECT_TRUE(isChecked(F, "rbDescSel1"));
        EXPECT_TRUE(isEnabled(F, "cbDescr3"));
        EXPECT_EQ(F.DescrNode->text(0), Lm("caMLIDescription"));
        EXPECT_EQ(F.DescrNode->childCount(), 2);
        selectItem(F, "cbDStyleVal", 0);
        click(F, "btOK");
    });
    // The third entry was made for the pages; every entry takes the main entry's scale range.
    ASSERT_TRUE(E(2));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(EntryInt(E(i), "MinScale"), 500) << i;
        EXPECT_EQ(EntryInt(E(i), "MaxScale"), 50000) << i;
        EXPECT_EQ(EntryInt(E(i), "SelectionMode"), 0) << i;
    }
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(EntryInt(E(i), "Mode4"), 2) << i;
        EXPECT_TRUE(Value(E(i), "Value4").IsInterface()) << i;
    }
    EXPECT_TRUE(Layer->DescriptionShown && Layer->Description2Shown);
    EXPECT_FALSE(Layer->Description3Shown);
    // The stored expressions read back as the texts that yield the constants.
    Run(Layer, [&](TMLItemProperties70F &F) {
        EXPECT_EQ(text(F, "eDesText"), "'Main'");
        EXPECT_EQ(text(F, "eDesText2"), "'O''Neil'");
        click(F, "btCancel");
    });
}

TEST_F(LayerTextDescrTest, SwitchedOffDescriptionsSkipTheChecks)
{
    ASSERT_TRUE(E(0) && E(1));
    ModalScript script;
    // Off: no check, all three off, the first text's source still written.
    Run(
        Layer,
        [&](TMLItemProperties70F &F) {
            check(F, "cbShowDes");
            setText(F, "eDesText", ">Unknown<");
            check(F, "cbDescr2");
            check(F, "cbDescr3");
            click(F, "rbDes2");
            selectItem(F, "cbDescrText", "NAME");
            check(F, "cbShowDes", false);
            EXPECT_FALSE(isEnabled(F, "cbDescr2"));
            EXPECT_FALSE(isEnabled(F, "eDesText"));
            click(F, "btOK");
        },
        &script);
    EXPECT_TRUE(script.messages().isEmpty());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(EntryInt(E(i), "Shown"), 0) << i;
    EXPECT_EQ(EntryInt(E(0), "Mode4"), 1);
    EXPECT_EQ(Value(E(0), "Value4").AsString(), "NAME");
    EXPECT_FALSE(Layer->DescriptionShown);

    // An unknown expression in the second text blocks OK only while the second is on; the second off switches the
    // third off whatever it shows.
    ModalScript second;
    Run(
        Layer,
        [&](TMLItemProperties70F &F) {
            check(F, "cbShowDes");
            selectItem(F, "cbDStyleVal", 0);
            check(F, "cbDescr2");
            check(F, "cbDescr3");
            click(F, "rbDes1_2");
            setText(F, "eDesText2", ">x<");
            click(F, "btOK");
            ASSERT_EQ(second.messages().size(), 1);
            EXPECT_EQ(second.messages().at(0).Text, FormatMessage(Lm("msMLIUnknownExpression"), {"x"}));
            EXPECT_EQ(F.ActivePage(), F.tsDescr);
            check(F, "cbDescr2", false);
            EXPECT_TRUE(isChecked(F, "cbDescr3"));
            EXPECT_FALSE(isEnabled(F, "cbDescr3"));
            click(F, "btOK");
        },
        &second);
    EXPECT_EQ(second.messages().size(), 1);
    EXPECT_EQ(EntryInt(E(0), "Shown"), 1);
    EXPECT_EQ(EntryInt(E(1), "Shown"), 0);
    EXPECT_EQ(EntryInt(E(2), "Shown"), 0);
    EXPECT_FALSE(Layer->Description3Shown);
}

// A layer switched off remembers whether its description was shown. The legend in the project file keeps that: the
// layer read back and switched on shows its description again, or keeps it hidden.
TEST_F(LayerTextDescrTest, AShownOrHiddenDescriptionIsReadBackSoAndComesBackSoWithItsLayer)
{
    ASSERT_TRUE(E(0));
    for (const bool shown : {true, false}) {
        SCOPED_TRACE(shown ? "shown" : "hidden");
        Run(Layer, [&](TMLItemProperties70F &F) {
            check(F, "cbShowDes", shown);
            if (shown) {
                click(F, "rbDes2");
                selectItem(F, "cbDescrText", "NAME");
                selectItem(F, "cbDStyleVal", 0);
            }
            click(F, "btOK");
        });
        ASSERT_EQ(EntryInt(E(0), "Shown"), shown ? 1 : 0);
        Layer->SetVisible(false);
        ASSERT_EQ(EntryInt(E(0), "Shown"), 0) << "a layer switched off hides its description";

        QDomDocument doc;
        QDomElement window = doc.createElement(QStringLiteral("MapWindow"));
        doc.appendChild(window);
        ASSERT_TRUE(Legend->SaveToXML(doc, window));
        TMapLegend_ *copy = NewWindow()->Legend.get();
        ASSERT_TRUE(copy->LoadFromXML(window.firstChildElement(QStringLiteral("MapLegend"))));
        TMapLegendItem_ *read = copy->ItemByData(Points);
        ASSERT_TRUE(read && read->DescriptionEntry);
        EXPECT_EQ(read->DescriptionShown, shown);
        read->SetVisible(true);
        EXPECT_EQ(EntryInt(read->DescriptionEntry, "Shown"), shown ? 1 : 0);
        Run(read, [&](TMLItemProperties70F &F) {
            EXPECT_EQ(isChecked(F, "cbShowDes"), shown);
            click(F, "btCancel");
        });
        Layer->SetVisible(true);
    }
}

TEST_F(LayerTextDescrTest, StyleAndColourColumnsAreChecked)
{
    const int standard = StandardStyleTransfer();
    ASSERT_GE(standard, 0);
    const int other = OtherStyleTransfer();
    ModalScript script;
    Run(
        Layer,
        [&](TMLItemProperties70F &F) {
            check(F, "cbShowDes");
            // A column style needs an integer column with a standard transfer.
            selectItem(F, "cbDStyleTrfs", standard);
            click(F, "rbDescrStyle2");
            selectItem(F, "cbDStyleDB", "NAME");
            click(F, "btOK");
            ASSERT_EQ(script.messages().size(), 1);
            EXPECT_EQ(script.messages().at(0).Text, Lm("msMLIPNotValidSymTrf"));
            EXPECT_EQ(F.ActivePage(), F.tsDescrStyle);
            // A column colour without a column is refused.
            click(F, "rbDescrCol2");
            F.cbDescrColDb->setCurrentIndex(-1);
            selectItem(F, "cbDStyleTrfs", other);
            click(F, "btOK");
            ASSERT_EQ(script.messages().size(), 2);
            EXPECT_EQ(script.messages().at(1).Text, Lm("msMLIPNoColumnSelected"));
            EXPECT_EQ(F.ActivePage(), F.tsDescrCol);
            selectItem(F, "cbDescrColDb", "_COLOR");
            selectItem(F, "cbDesrAlign", 4);
            click(F, "btOK");
        },
        &script);
    EXPECT_EQ(script.messages().size(), 2);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(EntryInt(E(i), "Mode2"), 7) << i;
        EXPECT_EQ(Value(E(i), "Value2").AsString(), "NAME") << i;
        EXPECT_EQ(Value(E(i), "Value1").AsString(), "_COLOR") << i;
        EXPECT_EQ(EntryInt(E(i), "Mode6"), 30) << i;
    }
}

TEST_F(LayerTextDescrTest, ALayerWithoutASecondDescription)
{
    ASSERT_TRUE(E(0));
    Layer->Description2Entry = nullptr;
    Layer->Description3Entry = nullptr;
    Set(E(0), "Shown", OleVariant(qint32(1)));
    Run(Layer, [&](TMLItemProperties70F &F) {
        EXPECT_FALSE(isEnabled(F, "cbDescr2"));
        EXPECT_FALSE(isEnabled(F, "cbDescr3"));
        click(F, "rbDes2");
        selectItem(F, "cbDescrText", "NAME");
        // The stored style number is not among the transfer's samples: OK asks for one.
        EXPECT_EQ(currentIndex(F, "cbDStyleVal"), -1);
        click(F, "btOK");
        EXPECT_EQ(F.ActivePage(), F.tsDescrStyle);
        selectItem(F, "cbDStyleVal", 0);
        click(F, "btOK");
    });
    // Nothing made, nothing written but the first.
    EXPECT_FALSE(Layer->Description2Entry);
    EXPECT_FALSE(Layer->Description3Entry);
    EXPECT_EQ(Value(E(0), "Value4").AsString(), "NAME");
    EXPECT_TRUE(Layer->DescriptionShown);
    EXPECT_FALSE(Layer->Description2Shown);

    // Opened on the description page.
    ModalScript script([](QDialog &D) {
        auto &F = static_cast<TMLItemProperties70F &>(D);
        EXPECT_EQ(F.ActivePage(), F.tsDescr);
        EXPECT_EQ(F.tvP->currentItem(), F.DescrNode);
        click(F, "btCancel");
    });
    bool refresh = false;
    EXPECT_FALSE(EditMLItemPropertiesByDialog(nullptr, Layer, refresh, 1));
}
