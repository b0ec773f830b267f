// The selection looks, the point rotation, the line looks and the area edge, area point and vertex pages of the
// layer properties dialog: what they load from the view entries, what OK writes back and what it refuses.
#include "LayerPropertiesFixture.h"

#include "automation/uSystemOptions.h"
#include "foundation/FocusLabel.h"
#include "project/uMRProjectSettings.h"

#include <QLineEdit>
#include <numbers>

namespace {

// The tests share one cycle: put values into a view entry, open the dialog through Run, work its
// controls by name, leave with btOK or btCancel, then read the entry again. Entry values are
// therefore checked after Run has returned, and a second Run shows whether the stored values load
// back into the same controls. The helpers here supply layers and transfers that the base fixture
// does not set up in this form.
class LayerLooksTest : public LayerPropertiesTest {
protected:
    TMapLegendItem_ *LineLayer() { return AddLayers(Legend, {Lines}).value(0); }

    // The lines of a second connection to the test shapefiles that the data collection does not hold, so the data
    // is not ready for editing.
    TMapLegendItem_ *LinesNotForEditing()
    {
        ComPtr<ITSimpleFeatureEntry> entry = CoTSimpleFeatureEntry::Create();
        entry->setProvider(PROVIDER_SHP);
        // The path is taken from the entry already in use, so both connections read the same files
        // and differ only in their name.
        entry->setItemPath(Database->Entry.query<ITSimpleFeatureEntry>()->itemPath());
        entry->setName(QStringLiteral("shp2"));
        entry->setCaption(QStringLiteral("shp2"));
        entry->connect(1);
        // The tables are marked before the entry goes into the data tree, because the lookup by
        // name below needs "lines" to be among them.
        for (qint32 i = 0; i < entry->tables()->count(); ++i)
            entry->tables()->item(i)->setSelected(true);
        TDataItem_ *database = App->DataTree->AddDataEntry(ComPtr<IUnknown>(entry), true, false);
        TDataItem_ *lines = database ? database->FindTableByName(QStringLiteral("lines")) : nullptr;
        // A failed connection or a missing table ends in a null pointer instead of a crash, and
        // the calling test asserts on it.
        return lines ? AddLayers(Legend, {lines}).value(0) : nullptr;
    }
    // value(0) yields a null pointer if no legend item was added, so tests check the result with
    // ASSERT_NE before they use its entries.
    TMapLegendItem_ *AreaLayer() { return AddLayers(Legend, {Areas}).value(0); }

    TMRProjectSettings_ *Settings() { return App->Project->Settings(); }

    static OleVariant Unknown(const ComPtr<IUnknown> &Object) { return OleVariant::FromUnknown(Object); }

    // A colour transfer of the project with the given flags; its index.
    int AddColorTransfer(const QString &Name, bool Standard, bool Protected)
    {
        const ComPtr<ITableColorTransferByVariant> t = CoTableColorTransferByVariant::Create();
        // The flags can only be set through the list item, so the transfer is added first and then
        // reached by the index that Add returned. The tests use the same index as the position in
        // the dialog's transfer combos.
        const int index = App->ColorTransfers->Add(Name, QString(), ComPtr<IColorTransfer>(t));
        App->ColorTransfers->GetItem(index)->Standard = Standard;
        App->ColorTransfers->GetItem(index)->Protected = Protected;
        return index;
    }

    TSymbolTransfersItem *StandardSymbols() { return App->SymbolTransfers->GetItem(App->StdSymbolTransferIndex); }
};

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Selection looks

TEST_F(LayerLooksTest, SelectionTypesLinkTheirEntries)
{
    // Types 7 and 1 both store mode 1 and link the selection entry. Only bit 1 of Supplement tells
    // them apart, which is why the table lists the stored mode and the supplement separately.
    const struct {
        int Type;
        qint32 Stored;
        const char *Linked; // "sel", "unsel" or "" (none)
        qint32 Supplement;
    } cases[] = {{7, 1, "sel", 1}, {1, 1, "sel", 0}, {3, 3, "sel", 0}, {2, 2, "unsel", 0}, {5, 5, "unsel", 0},
                 {0, 0, "", 0},    {4, 4, "", 0},     {6, 6, "", 0}};
    for (const auto &c : cases) {
        Run(Layer, [&](TMLItemProperties70F &F) {
            EXPECT_EQ(itemCount(F, "cbSelect"), 8);
            EXPECT_EQ(itemText(F, "cbSelect", 7), Lm("kd_SelectType7"));
            // Ticking all four boxes gives both looks their own colour and symbol, which keeps the
            // bits 2, 4, 8 and 16 of Supplement clear. The expected value is then just 0 or 1,
            // depending on the type.
            check(F, "cbSelUseCol");
            check(F, "cbSelUseSym");
            check(F, "cbUnselUseCol");
            check(F, "cbUnselUseSym");
            selectItem(F, "cbSelect", c.Type);
            click(F, "btOK");
        });
        EXPECT_EQ(EntryInt(Layer->MainEntry, "SelectionMode"), c.Stored) << c.Type;
        const OleVariant link = Value(Layer->MainEntry, "SelectionEntry");
        // Types without a linked entry leave a value that is no interface, which is read as null
        // here. The pointers are only compared, so the test asks for the very same entry object
        // and not for one with equal contents.
        const IUnknown *linked = link.IsInterface() ? link.AsUnknown().get() : nullptr;
        const IUnknown *expected = QLatin1String(c.Linked) == "sel"     ? ComPtr<IUnknown>(Layer->SelectEntry).get()
                                   : QLatin1String(c.Linked) == "unsel" ? ComPtr<IUnknown>(Layer->UnSelectEntry).get()
                                                                        : nullptr;
        EXPECT_EQ(linked, expected) << c.Type;
        EXPECT_EQ(Layer->Supplement, c.Supplement) << c.Type;
        // Reopened, the dialog shows the type chosen (7 from the legend item).
        Run(Layer, [&](TMLItemProperties70F &F) {
            EXPECT_EQ(currentIndex(F, "cbSelect"), c.Type);
            click(F, "btCancel");
        });
    }
}

TEST_F(LayerLooksTest, SelectionLooksOwnOrTakenFromTheMainEntry)
{
    TSymbolTransfersItem *standard = StandardSymbols();
    // Positions 2 and 3 of the point symbols are used below, so at least four symbols are needed.
    ASSERT_TRUE(standard && standard->PointsDraw && standard->PointsDraw->GetCount() > 3);
    TSymbolTransferDraw *draw = standard->PointsDraw.get();
    // The two default colours differ, so a mix-up between the selection and the unselection button
    // would show.
    Settings()->SetSelectPointsColor(0x00FF00);
    Settings()->SetSelectPointsColorEx(0x0000FF);
    // The setting holds the symbol's number, not its position. Taking the number from position 2
    // is what lets the combos be checked for index 2.
    Settings()->SetSelectPointsSymbol(draw->GetItemValue(2).AsInteger());

    // No own look: both symbol combos start on the project's default symbol, the buttons show the defaults.
    Layer->Supplement = 2 | 4 | 8 | 16;
    Run(Layer, [&](TMLItemProperties70F &F) {
        EXPECT_FALSE(isChecked(F, "cbSelUseCol"));
        EXPECT_FALSE(isChecked(F, "cbSelUseSym"));
        EXPECT_EQ(F.btSel->Color(), TColor(0x00FF00));
        EXPECT_EQ(F.btUnSel->Color(), TColor(0x0000FF));
        EXPECT_EQ(currentIndex(F, "cbSelSym"), 2);
        EXPECT_EQ(currentIndex(F, "cbUnSelSym"), 2);
        EXPECT_EQ(itemText(F, "cbSelSym", 2), draw->Items.GetItem(2)->Name);
        // Only the selection look gets an own symbol.
        check(F, "cbSelUseSym");
        selectItem(F, "cbSelSym", 3);
        // The main colour from a column; the selection takes it over.
        check(F, "rbCol2");
        selectItem(F, "cbColDB", "NAME");
        click(F, "btOK");
    });
    EXPECT_EQ(EntryInt(Layer->SelectEntry, "Mode2"), 0);
    // The own symbol is stored as a constant: mode 0 and the number of the symbol at position 3.
    EXPECT_EQ(Value(Layer->SelectEntry, "Value2"), draw->GetItemValue(3));
    // The colour box stayed clear, so OK copies mode, value and transfer of the main colour into
    // the selection entry. The main colour was changed in the same run, so the copy has to be made
    // from the new column setting and not from the old one.
    EXPECT_EQ(EntryInt(Layer->SelectEntry, "Mode1"), EntryInt(Layer->MainEntry, "Mode1"));
    EXPECT_EQ(Value(Layer->SelectEntry, "Value1").AsString(), "NAME");
    EXPECT_EQ(Value(Layer->SelectEntry, "Transfer1").AsUnknown().get(),
              Value(Layer->MainEntry, "Transfer1").AsUnknown().get());
    // A set bit means that the part is taken over from the main entry. From 2 + 4 + 8 + 16 = 30
    // only bit 4, the selection symbol, has been cleared, which leaves 26.
    EXPECT_EQ(Layer->Supplement, 2 | 8 | 16);
    // Reopened: the colour box clear with the default colour, the unselection combo on the selection's symbol.
    Run(Layer, [&](TMLItemProperties70F &F) {
        EXPECT_FALSE(isChecked(F, "cbSelUseCol"));
        // The selection entry now holds a column name in Value1 and no colour, so the button has
        // to fall back to the project's default.
        EXPECT_EQ(F.btSel->Color(), TColor(0x00FF00));
        EXPECT_TRUE(isChecked(F, "cbSelUseSym"));
        EXPECT_EQ(currentIndex(F, "cbSelSym"), 3);
        EXPECT_FALSE(isChecked(F, "cbUnselUseSym"));
        EXPECT_EQ(currentIndex(F, "cbUnSelSym"), 3);
        click(F, "btCancel");
    });

    // An own constant colour written by another tool (no Supplement value) loads as own; an own symbol combo with
    // no choice keeps the stored symbol.
    Set(Layer->SelectEntry, "Mode1", OleVariant(qint32(0)));
    Set(Layer->SelectEntry, "Value1", OleVariant(qint32(0x123456)));
    // With every bit clear nothing is marked as taken over, so the constant colour in the entry
    // counts as the selection's own.
    Layer->Supplement = 0;
    Run(Layer, [&](TMLItemProperties70F &F) {
        EXPECT_TRUE(isChecked(F, "cbSelUseCol"));
        EXPECT_EQ(F.btSel->Color(), TColor(0x123456));
        F.cbSelSym->setCurrentIndex(-1);
        click(F, "btOK");
    });
    EXPECT_EQ(EntryInt(Layer->SelectEntry, "Mode1"), 0);
    EXPECT_EQ(EntryInt(Layer->SelectEntry, "Value1"), 0x123456);
    EXPECT_EQ(Value(Layer->SelectEntry, "Value2"), draw->GetItemValue(3));
    // The earlier run had copied the main entry's transfer here. An own constant colour replaces
    // it with the standard colour transfer.
    EXPECT_EQ(Value(Layer->SelectEntry, "Transfer1").AsUnknown().get(), ComPtr<IUnknown>(App->StdColorTransfer).get());
}

// ---------------------------------------------------------------------------------------------------------------
// Point rotation

TEST_F(LayerLooksTest, AngleInTheUnitOfTheOptions)
{
    // Unit 0 is degrees. The label's text comes from the options dialog, so its accelerator mark
    // has to be removed before the comparison.
    App->Options->Common()->SetAngleUnit(0);
    Run(Layer, [&](TMLItemProperties70F &F) {
        EXPECT_EQ(F.laAngle->text(),
                  Lm("caMLIPDisplayColSymAngle") + " [" + RemoveAccelChar(Lm("caSysOAngleUnit1")) + "]");
        check(F, "rbPAngle1");
        setText(F, "eAngle", "90");
        click(F, "btOK");
    });
    EXPECT_EQ(EntryInt(Layer->MainEntry, "Mode3"), 0);
    // The entry holds radians whatever unit the page shows: 90 degrees are stored as pi / 2.
    EXPECT_DOUBLE_EQ(Value(Layer->MainEntry, "Value3").AsDouble(), std::numbers::pi / 2);
    Run(Layer, [&](TMLItemProperties70F &F) {
        EXPECT_EQ(text(F, "eAngle"), "90.000");
        // Thousands separators as the page writes them are read back.
        setText(F, "eAngle", "1,234.500");
        click(F, "btOK");
    });
    // The angle is not reduced to one turn: 1234.5 degrees are stored as about 21.546 radians,
    // more than three full circles.
    EXPECT_NEAR(Value(Layer->MainEntry, "Value3").AsDouble(), 1234.5 * std::numbers::pi / 180, 1e-12);
    Run(Layer, [&](TMLItemProperties70F &F) {
        EXPECT_EQ(text(F, "eAngle"), "1,234.500");
        // OK without an edit sends the formatted text through the parser once more. The stored
        // angle must survive this, although the text has only three decimals and contains a
        // separator.
        click(F, "btOK");
    });
    EXPECT_NEAR(Value(Layer->MainEntry, "Value3").AsDouble(), 1234.5 * std::numbers::pi / 180, 1e-12);

    Set(Layer->MainEntry, "Value3", OleVariant(std::numbers::pi / 2));
    // In unit 2 a full circle has 400 parts, so the quarter turn of pi / 2 appears as 100.000.
    App->Options->Common()->SetAngleUnit(2);
    Run(Layer, [&](TMLItemProperties70F &F) {
        EXPECT_EQ(text(F, "eAngle"), "100.000");
        click(F, "btCancel");
    });
    // The options belong to the application and not to the layer, so the unit is put back to
    // degrees at the end.
    App->Options->Common()->SetAngleUnit(0);
}

TEST_F(LayerLooksTest, AngleChecksAndColumns)
{
    // The script collects the messages raised while the dialog is open, in the order of the OK
    // clicks that caused them.
    ModalScript script;
    const QString before = Value(Layer->MainEntry, "Value3").AsString();
    Run(
        Layer,
        [&](TMLItemProperties70F &F) {
            // A shapefile has no native angle column.
            EXPECT_FALSE(isEnabled(F, "rbPAngle3"));
            QStringList columns;
            for (int i = 0; i < itemCount(F, "cbAngle"); ++i)
                columns << itemText(F, "cbAngle", i);
            // The text column NAME, which the colour page does offer, is not among the columns for
            // an angle.
            EXPECT_EQ(columns, QStringList({"_COLOR", "_SYMBOL", "_ANGLE", "AREA", "CNT"}));
            check(F, "rbPAngle1");
            setText(F, "eAngle", "12a");
            // The point page is left before OK is clicked. Otherwise the check of the active page
            // would pass even if the refusal did not lead back to the faulty field.
            F.tvP->setCurrentItem(F.tvP->topLevelItem(0));
            click(F, "btOK");
            EXPECT_EQ(F.ActivePage(), F.tsPoint);
            EXPECT_EQ(F.focusWidget(), F.eAngle);
            check(F, "rbPAngle2");
            EXPECT_EQ(F.nbAngle->currentIndex(), 1);
            // Index -1 stands for no column chosen. OK must refuse this and put the focus on the
            // combo.
            F.cbAngle->setCurrentIndex(-1);
            click(F, "btOK");
            EXPECT_EQ(F.focusWidget(), F.cbAngle);
            selectItem(F, "cbAngle", "_ANGLE");
            click(F, "btOK");
        },
        &script);
    // OK was clicked three times but only two messages came, so the last click was accepted.
    ASSERT_EQ(script.messages().size(), 2);
    EXPECT_EQ(script.messages()[0].Text, FormatMessage(Lm("msBadNumberValue"), {"12a"}));
    EXPECT_EQ(script.messages()[1].Text, FormatMessage(Lm("msMLIPNotSelectDB"), {"12a"}));
    EXPECT_EQ(EntryInt(Layer->MainEntry, "Mode3"), 1);
    EXPECT_EQ(Value(Layer->MainEntry, "Value3").AsString(), "_ANGLE");
    // "_angle" on a shapefile is an ordinary column.
    Set(Layer->MainEntry, "Value3", OleVariant(QStringLiteral("_angle")));
    Run(Layer, [&](TMLItemProperties70F &F) {
        // The stored name is matched to the column without regard to case, so the combo shows the
        // column's own spelling.
        EXPECT_TRUE(isChecked(F, "rbPAngle2"));
        EXPECT_EQ(text(F, "cbAngle"), "_ANGLE");
        click(F, "btCancel");
    });
}

// ---------------------------------------------------------------------------------------------------------------
// Line looks

TEST_F(LayerLooksTest, LineLooksAndFreeEnds)
{
    TMapLegendItem_ *line = LinesNotForEditing();
    ASSERT_NE(line, nullptr);
    TSymbolTransferDraw *draw = StandardSymbols()->PointsDraw.get();
    // 5 is 4 | 1: bit 4 turns on the vertices (cbLin2) and bit 1 the free ends (cbLin1). Value5
    // and Value6 below are the colour and symbol of the vertices.
    Set(line->MainEntry, "Mode3", OleVariant(qint32(5)));
    Set(line->MainEntry, "Value5", OleVariant(qint32(0x00AA00)));
    Set(line->MainEntry, "Value6", draw->GetItemValue(1));
    // A shapefile not open for editing: the free-ends controls are off and OK clears their bit.
    Run(line, [&](TMLItemProperties70F &F) {
        EXPECT_FALSE(isEnabled(F, "cbLin1"));
        EXPECT_FALSE(isEnabled(F, "btColLin1Val"));
        EXPECT_TRUE(isChecked(F, "cbLin2"));
        EXPECT_EQ(F.btColLin2Val->Color(), TColor(0x00AA00));
        EXPECT_EQ(currentIndex(F, "cbSymValLin2"), 1);
        check(F, "cbLin3");
        F.btColLin3Val->SetColor(0x0000CC);
        click(F, "btOK");
    });
    // Starting from 5, bit 1 is dropped because editing is off, and ticking cbLin3 adds bit 2: 4 +
    // 2 = 6. The colour of cbLin3 goes to Value4.
    EXPECT_EQ(EntryInt(line->MainEntry, "Mode3"), 4 | 2);
    EXPECT_EQ(EntryInt(line->MainEntry, "Value4"), 0x0000CC);
    EXPECT_EQ(Value(line->MainEntry, "Transfer3").AsUnknown().get(), ComPtr<IUnknown>(App->StdColorTransfer).get());
    EXPECT_EQ(Value(line->MainEntry, "Transfer4").AsUnknown().get(), ComPtr<IUnknown>(App->StdSymbolTransfer).get());

    // Open for editing: flags 5 with the vertices cleared store 1 and keep the vertex colour and symbol.
    const ComPtr<ITDataEntry> database = line->GetDataTreeItem()->GetParentItem()->GetEntry().query<ITDataEntry>();
    ASSERT_TRUE(database);
    // The flag is added to the existing ones so that the entry's other flags stay as they were.
    database->setFlags(database->flags() | DATAFLAG_SHPFOREDIT);
    // The first OK left 6 in the entry, so the starting value has to be set again.
    Set(line->MainEntry, "Mode3", OleVariant(qint32(5)));
    Run(line, [&](TMLItemProperties70F &F) {
        EXPECT_TRUE(isChecked(F, "cbLin1"));
        selectItem(F, "cbSymValLin1", 2);
        check(F, "cbLin2", false);
        click(F, "btOK");
    });
    EXPECT_EQ(EntryInt(line->MainEntry, "Mode3"), 1);
    // The symbol of the free ends is stored in Mode4, not in one of the Value fields.
    EXPECT_EQ(Value(line->MainEntry, "Mode4"), draw->GetItemValue(2));
    // Clearing the box only removes the bit. Colour and symbol stay in the entry, so the vertices
    // get their old look when they are switched on again.
    EXPECT_EQ(EntryInt(line->MainEntry, "Value5"), 0x00AA00);
    EXPECT_EQ(Value(line->MainEntry, "Value6"), draw->GetItemValue(1));
}

// ---------------------------------------------------------------------------------------------------------------
// Area looks

TEST_F(LayerLooksTest, AreaLooksSwitchedOnAndOff)
{
    TMapLegendItem_ *area = AreaLayer();
    ASSERT_NE(area, nullptr);
    const ComPtr<IViewEntry> e = area->MainEntry;
    // Edge and area point count as off when their symbol mode is 0 and the symbol value is -1. The
    // vertices have another code for off: both of their modes are -1.
    Set(e, "Mode3", OleVariant(qint32(0)));
    Set(e, "Value3", OleVariant(qint32(0x0000FF)));
    Set(e, "Mode4", OleVariant(qint32(0)));
    Set(e, "Value4", OleVariant(qint32(-1)));
    Set(e, "Mode6", OleVariant(qint32(0)));
    Set(e, "Value6", OleVariant(qint32(-1)));
    Set(e, "Mode7", OleVariant(qint32(-1)));
    Set(e, "Mode8", OleVariant(qint32(-1)));
    Run(area, [&](TMLItemProperties70F &F) {
        EXPECT_EQ(TopNodes(F), Texts({"caMLIPOptions", "caMLIPDisplayVectorColor", "caMLIPDisplayVectorSymbol",
                                      "caMLIPAreasBorder", "caMLIPAreasPoint", "caMLIPAreasVertex", "caMLISelect",
                                      "caMLITransparency", "caMLIDescription", "caMLIKDG"}));
        EXPECT_FALSE(isChecked(F, "cbShowEdge"));
        EXPECT_FALSE(isChecked(F, "cbAreaP"));
        EXPECT_FALSE(isChecked(F, "cbAreaV"));
        EXPECT_FALSE(isEnabled(F, "cbEdgeCTrfs"));
        EXPECT_FALSE(isEnabled(F, "seAreaVSymNum"));
        // The link shows the colour page and selects its node.
        F.liAreaEC->OnClick(F.liAreaEC);
        EXPECT_EQ(F.ActivePage(), F.tsAreaEC);
        EXPECT_EQ(F.tvP->currentItem()->text(0), Lm("caMLIPAreasBorderColor"));
        EXPECT_EQ(F.PageHelpContext(F.ActivePage()), 15107);
        F.liAreaPC->OnClick(F.liAreaPC);
        EXPECT_EQ(F.ActivePage(), F.tsAreaPC);
        EXPECT_EQ(F.tvP->currentItem()->text(0), Lm("caMLIPAreasPointColor"));
        // Switching the edge on enables its pages.
        check(F, "cbShowEdge");
        EXPECT_TRUE(isEnabled(F, "cbEdgeCTrfs"));
        // The edge gets a new colour while it is on and is then switched off. OK must drop
        // 0x00FF00 and leave the stored 0x0000FF alone.
        check(F, "rbEdgeC1");
        F.btEdgeC->SetColor(0x00FF00);
        check(F, "cbShowEdge", false);
        // Switching the vertices on and off again must not leave traces: both modes have to be -1
        // after OK.
        check(F, "cbAreaV");
        check(F, "cbAreaV", false);
        click(F, "btOK");
    });
    // Off: the edge by symbol mode 0 and -1 with its colour kept, the vertices by both modes -1.
    EXPECT_EQ(EntryInt(e, "Mode4"), 0);
    EXPECT_EQ(EntryInt(e, "Value4"), -1);
    EXPECT_EQ(EntryInt(e, "Value3"), 0x0000FF);
    EXPECT_EQ(EntryInt(e, "Mode6"), 0);
    EXPECT_EQ(EntryInt(e, "Value6"), -1);
    EXPECT_EQ(EntryInt(e, "Mode7"), -1);
    EXPECT_EQ(EntryInt(e, "Mode8"), -1);

    // On: a constant edge and vertices, written with their transfers.
    const int other = AddColorTransfer(QStringLiteral("Other"), false, false);
    // The edge draws with line symbols and the vertices with point symbols, so the same position
    // stands for different symbols in the two combos.
    TSymbolTransferDraw *lines = StandardSymbols()->LinesDraw.get();
    TSymbolTransferDraw *points = StandardSymbols()->PointsDraw.get();
    Run(area, [&](TMLItemProperties70F &F) {
        check(F, "cbShowEdge");
        selectItem(F, "cbEdgeSymTrf", App->StdSymbolTransferIndex);
        selectItem(F, "cbEdgeSVal", 1);
        // The number box follows the combo and shows the symbol's number, not its position in the
        // list.
        EXPECT_EQ(F.seEdgeSymNum->value(), lines->GetItemValue(1).AsInteger());
        check(F, "cbAreaV");
        selectItem(F, "cbAreaVSymTrf", App->StdSymbolTransferIndex);
        selectItem(F, "cbAreaVSVal", 2);
        F.btAreaVC->SetColor(0x112233);
        click(F, "btOK");
    });
    // Mode4 is 0 for an edge that is off as well. What marks it as on is Value4, which now holds a
    // symbol number instead of -1.
    EXPECT_EQ(EntryInt(e, "Mode4"), 0);
    EXPECT_EQ(Value(e, "Value4"), lines->GetItemValue(1));
    EXPECT_EQ(EntryInt(e, "Mode7"), 0);
    EXPECT_EQ(EntryInt(e, "Value7"), 0x112233);
    EXPECT_EQ(EntryInt(e, "Mode8"), 0);
    EXPECT_EQ(Value(e, "Value8"), points->GetItemValue(2));
    EXPECT_EQ(Value(e, "Transfer4").AsUnknown().get(), ComPtr<IUnknown>(StandardSymbols()->Transfer).get());
    Run(area, [&](TMLItemProperties70F &F) {
        EXPECT_TRUE(isChecked(F, "cbShowEdge"));
        EXPECT_EQ(currentIndex(F, "cbEdgeSVal"), 1);
        EXPECT_TRUE(isChecked(F, "cbAreaV"));
        EXPECT_EQ(currentIndex(F, "cbAreaVSVal"), 2);
        // A new vertex colour transfer resets the vertex symbols to the first.
        ASSERT_NE(currentIndex(F, "cbAreaVColTrfs"), other);
        selectItem(F, "cbAreaVColTrfs", other);
        EXPECT_EQ(currentIndex(F, "cbAreaVSVal"), 0);
        click(F, "btCancel");
    });
}

TEST_F(LayerLooksTest, AreaColumnSourcesAndTheirChecks)
{
    TMapLegendItem_ *area = AreaLayer();
    ASSERT_NE(area, nullptr);
    const ComPtr<IViewEntry> e = area->MainEntry;
    const int standardColors = AddColorTransfer(QStringLiteral("Std"), true, false);
    // No edge, area-point or vertex transfers: the main ones are shown.
    for (const char *name : {"Transfer3", "Transfer4", "Transfer5", "Transfer6", "Transfer7", "Transfer8"})
        Set(e, name, OleVariant());
    Set(e, "Value6", OleVariant(qint32(0)));
    // This symbol transfer gets no symbols at all, so a constant symbol cannot be picked from it.
    const ComPtr<ITableSymbolTransferByVariant> empty = CoTableSymbolTransferByVariant::Create();
    const int emptySymbols =
        App->SymbolTransfers->AddTransfer(QStringLiteral("Empty"), QString(), true, ComPtr<ISymbolTransfer>(empty));
    ASSERT_GE(emptySymbols, 0);

    // One dialog run passes through four refusals. Each fault is mended before the next OK, so
    // that click gets beyond the earlier check and stops at the next one; the fifth click is
    // accepted. The list of messages below depends on this order.
    ModalScript script;
    Run(
        area,
        [&](TMLItemProperties70F &F) {
            for (const char *combo : {"cbEdgeCTrfs", "cbAreaPColTrfs", "cbAreaVColTrfs"})
                EXPECT_EQ(currentIndex(F, combo), currentIndex(F, "cbColTrfs")) << combo;
            for (const char *combo : {"cbEdgeSymTrf", "cbAreaPSymTrf", "cbAreaVSymTrf"})
                EXPECT_EQ(currentIndex(F, combo), currentIndex(F, "cbSymTrfs")) << combo;
            check(F, "cbShowEdge");
            check(F, "rbEdgeC2");
            selectItem(F, "cbEdgeCTrfs", standardColors);
            F.cbEdgeCDB->setCurrentIndex(-1);
            click(F, "btOK"); // no column
            EXPECT_EQ(F.ActivePage(), F.tsAreaEC);
            EXPECT_EQ(F.focusWidget(), F.cbEdgeCDB);
            selectItem(F, "cbEdgeCDB", "NAME");
            check(F, "cbAreaP");
            check(F, "rbAreaPC2");
            selectItem(F, "cbAreaPColTrfs", standardColors);
            selectItem(F, "cbAreaPCDB", "NAME");
            // A transfer without point symbols blocks OK only for a constant symbol.
            selectItem(F, "cbAreaPSymTrf", emptySymbols);
            check(F, "rbAreaPS1");
            click(F, "btOK");
            EXPECT_EQ(F.ActivePage(), F.tsAreaPS);
            // The empty transfer is still selected, but with an expression as the source the
            // missing symbols no longer matter. OK now stops at the expression, and the message
            // names the field between > and <.
            check(F, "rbAreaPS3");
            setText(F, "eAreaPSEx", ">Unknown<");
            click(F, "btOK");
            EXPECT_EQ(F.ActivePage(), F.tsAreaPS);
            EXPECT_EQ(F.nbAreaPS->currentIndex(), 2);
            // A column as the symbol source is accepted with the empty transfer too, so OK gets as
            // far as the vertices.
            check(F, "rbAreaPS2");
            selectItem(F, "cbAreaPSDB", "CNT");
            check(F, "cbAreaV");
            check(F, "rbAreaVS2");
            F.cbAreaVSDB->setCurrentIndex(-1);
            click(F, "btOK"); // vertices: no column
            EXPECT_EQ(F.ActivePage(), F.tsAreaVS);
            selectItem(F, "cbAreaVSDB", "CNT");
            click(F, "btOK");
        },
        &script);
    QStringList texts;
    for (const auto &m : script.messages())
        texts << m.Text;
    EXPECT_EQ(texts, QStringList({Lm("msMLIPNoColumnSelected"), Lm("msNoSelectPointsInTransfer"),
                                  FormatMessage(Lm("msMLIUnknownExpression"), {"Unknown"}),
                                  Lm("msMLIPNoColumnSelected")}));
    // A standard colour transfer that is not protected: the edge reads the column directly, the area point not.
    EXPECT_EQ(EntryInt(e, "Mode3"), 1);
    EXPECT_EQ(Value(e, "Value3").AsString(), "NAME");
    EXPECT_EQ(EntryInt(e, "Mode5"), 7);
    EXPECT_EQ(EntryInt(e, "Mode6"), 7);
    EXPECT_EQ(Value(e, "Value6").AsString(), "CNT");
    EXPECT_EQ(Value(e, "Transfer5").AsUnknown().get(),
              ComPtr<IUnknown>(App->ColorTransfers->GetItem(standardColors)->Transfer).get());
}

TEST_F(LayerLooksTest, AreaValuesOfOtherTypesLoadWithoutHarm)
{
    TMapLegendItem_ *area = AreaLayer();
    ASSERT_NE(area, nullptr);
    const ComPtr<IViewEntry> e = area->MainEntry;
    // An unusual colour, so that the fallback can be told from a value read from the entry.
    Settings()->SetAreasColor(0x445566);
    // The modes are doubles and several values are texts, as an entry might hold them when it was
    // not written by this dialog. Loading has to cope with each of them.
    Set(e, "Mode3", OleVariant(1.0));
    Set(e, "Value3", OleVariant(QStringLiteral("red")));
    Set(e, "Mode4", OleVariant(0.0));
    Set(e, "Value4", OleVariant(2.5));
    Set(e, "Mode5", OleVariant(0.0));
    Set(e, "Value5", OleVariant(QStringLiteral("blue")));
    Set(e, "Mode6", OleVariant(1.5));
    Set(e, "Value6", OleVariant(QStringLiteral("x")));
    Set(e, "Mode7", OleVariant(0.5));
    Set(e, "Mode8", OleVariant(0.0));
    Run(area, [&](TMLItemProperties70F &F) {
        // A mode that is no integer: the area point falls back to a constant with the areas' default colour; the
        // vertices are off.
        EXPECT_TRUE(isChecked(F, "cbAreaP"));
        EXPECT_TRUE(isChecked(F, "rbAreaPC1"));
        EXPECT_EQ(F.btAreaPC->Color(), TColor(0x445566));
        EXPECT_FALSE(isChecked(F, "cbAreaV"));
        EXPECT_TRUE(isChecked(F, "cbShowEdge"));
        // The text "x" is no symbol number, so the combo falls back to the areas' default symbol
        // from the project settings.
        EXPECT_EQ(currentIndex(F, "cbAreaPSVal"), F.SymbolPosition(F.cbAreaPSVal, OleVariant(Settings()->AreasSymbol())));
        click(F, "btOK");
    });
    // OK writes back what the page showed and not what was loaded: 0.5 becomes -1 for off, and the
    // text "blue" becomes the default colour.
    EXPECT_EQ(EntryInt(e, "Mode7"), -1);
    EXPECT_EQ(EntryInt(e, "Mode5"), 0);
    EXPECT_EQ(EntryInt(e, "Value5"), 0x445566);
}

// ---------------------------------------------------------------------------------------------------------------
// Transfers of the look pages

TEST_F(LayerLooksTest, TransfersOfTheLookPagesKeepTheirChoice)
{
    TMapLegendItem_ *area = AreaLayer();
    ASSERT_NE(area, nullptr);
    const int a = AddColorTransfer(QStringLiteral("A"), false, false);
    AddColorTransfer(QStringLiteral("B"), false, false);
    const int c = AddColorTransfer(QStringLiteral("C"), false, false);
    // The three transfers must follow one another, so that C lies behind the others and its choice
    // is more than a default position.
    ASSERT_EQ(c, a + 2);
    // Both handlers replace dialogs that would wait for a user. They add a transfer straight away
    // and return its index, which the page then selects.
    TLayerPageServices::NewColorTransferByDialog = [this](QWidget *, ILayerDialogsHost *) {
        const ComPtr<ITableColorTransferByVariant> t = CoTableColorTransferByVariant::Create();
        return qint32(App->ColorTransfers->Add(QStringLiteral("D"), QString(), ComPtr<IColorTransfer>(t)));
    };
    TLayerPageServices::RunSymbolTransferWizard = [this](QWidget *, ILayerDialogsHost *, TMapLegendItem_ *, bool &Expression,
                                                         QString &Text, bool &Edit) {
        // The wizard answers through its reference parameters: no expression, the column CNT, and
        // no editing afterwards.
        Edit = false;
        Expression = false;
        Text = QStringLiteral("CNT");
        return qint32(App->NewSymbolTransferForLibrary(App->StdSymbolLibraryIndex, QStringLiteral("W"), QString(),
                                                       true, false));
    };
    Run(area, [&](TMLItemProperties70F &F) {
        // C is chosen before the new transfer D arrives. The main combo moves on to D, while the
        // edge combo must still show C after the lists have grown.
        selectItem(F, "cbEdgeCTrfs", c);
        // Remembered before the wizard runs, to show later that the main symbol transfer did not
        // move.
        const int symbols = currentIndex(F, "cbSymTrfs");
        click(F, "tbColTrfNew");
        EXPECT_EQ(text(F, "cbColTrfs"), "D");
        EXPECT_EQ(text(F, "cbEdgeCTrfs"), "C");
        check(F, "cbShowEdge");
        selectItem(F, "cbAreaPSymTrf", App->StdSymbolTransferIndex);
        // Started from the edge page, the wizard changes only the edge: W becomes its transfer and
        // CNT its column source. The combos of the main symbol and the area point keep their
        // choice.
        click(F, "tbEdgeSymTrfWizard");
        EXPECT_EQ(text(F, "cbEdgeSymTrf"), "W");
        EXPECT_TRUE(isChecked(F, "rbEdgeS2"));
        EXPECT_EQ(text(F, "cbEdgeSDB"), "CNT");
        EXPECT_EQ(currentIndex(F, "cbSymTrfs"), symbols);
        EXPECT_EQ(currentIndex(F, "cbAreaPSymTrf"), App->StdSymbolTransferIndex);
        click(F, "btCancel");
    });
}
