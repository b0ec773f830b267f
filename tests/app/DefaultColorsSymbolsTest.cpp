// The project's default colours and symbols as clients change them, the colour and symbol pickers, the default
// colour/symbol window and the symbol preview.
#include "RunningAppFixture.h"

#include "colour/fColSym.h"
#include "foundation/ColorTable.h"
#include "project/fOptions.h"
#include "project/uMRProject.h"
#include "project/uMRProjectSettings.h"
#include "project/uOptionsTree.h"
#include "project/uColorSymbolSett.h"
#include "symbolmodel/uSymObjects8.h"
#include "transfers/fDefColSym.h"
#include "transfers/fSymbolPreview.h"

#include <QComboBox>
#include <QDir>
#include <QDomDocument>
#include <QLabel>
#include <QListWidget>
#include <QTreeWidget>

namespace {

// The helpers build libraries with known symbol numbers, open them behind the standard one and
// translate positions into symbol numbers and library IDs. The tests then change the defaults
// either by direct calls or by dialogs that a ModalScript answers, and check the project's
// settings afterwards.
class DefaultColorsSymbolsTest : public RunningAppTest {
protected:
    // A library file with points First..Last, lines 7 and 8 and area 9.
    QString LibraryFile(const QString &Name, qint32 First, qint32 Last)
    {
        TSymbolLibrary_ library;
        qint32 index = -1;
        for (qint32 n = First; n <= Last; ++n)
            library.Points->AddNewSymbol(QStringLiteral("P%1").arg(n), n, index);
        library.Lines->AddNewSymbol(QStringLiteral("L7"), 7, index);
        library.Lines->AddNewSymbol(QStringLiteral("L8"), 8, index);
        library.Areas->AddNewSymbol(QStringLiteral("A"), 9, index);
        // The file lies directly in the test's directory, so a test can rebuild its full path from
        // the name alone.
        const QString path = QDir(Dir.path()).filePath(Name);
        EXPECT_EQ(library.Save(path), S_OK);
        return path;
    }

    // Three libraries: the standard one, "Roads" (points 100..105) and "Water" (points 200..201).
    void OpenTwoLibraries()
    {
        ASSERT_EQ(App->OpenSymbolLibrary(LibraryFile(QStringLiteral("roads.sli"), 100, 105), QStringLiteral("Roads"),
                                         QString()),
                  1);
        ASSERT_EQ(App->OpenSymbolLibrary(LibraryFile(QStringLiteral("water.sli"), 200, 201), QStringLiteral("Water"),
                                         QString()),
                  2);
    }

    // Turns a position in the standard library's point list into that symbol's number, so the
    // tests need not fix the numbers of that library. The 1 is the kind for points.
    qint32 StdPoint(int Index)
    {
        return GetSymLibDraw(App->SymbolLibs()->GetItem(0), 1)->GetItemValue(Index).AsInteger();
    }
    // A setting stores the library's ID and not its position, so expectations on SymbolLibrary go
    // through this conversion.
    quint32 LibID(int Index) { return quint32(App->SymbolLibs()->GetItem(Index)->ID); }
};

// The colour cell Index of a picker's palette selected; its colour.
TColor SelectCell(QDialog &Form, int Index)
{
    // The selection is set on the table itself, without a mouse click. The returned colour lets a
    // caller compare the stored value without knowing the palette.
    auto *table = findControl<TColorTable>(Form, QStringLiteral("cbColDef"));
    table->SetSelectedItem(table->Items()->GetItem(Index));
    return table->Items()->GetItem(Index)->Color();
}

TEST_F(DefaultColorsSymbolsTest, ColourSettersMarkTheProjectAndRedraw)
{
    QDomDocument doc;
    doc.setContent(QStringLiteral("<Action Name=\"defArea\" Command=\"defArea\">"
                                  "<OwnerDrawImage ID=\"imageDefaultArea\" Width=\"16\" Height=\"16\"/></Action>"));
    TAction_ *action = App->Actions()->AddAction(doc.documentElement());
    ASSERT_NE(action, nullptr);
    // Gives the action an owner-drawn image, so that the change of the area colour has something
    // to redraw.
    action->OwnerDrawImage = std::make_unique<TOwnerDrawInfo_>(QStringLiteral("imageDefaultArea"), 16, 16);
    App->Project->SetChanged(false);
    // Cleared after the action is set up, so the list checked below holds only what put_areaColor
    // draws: one image, once.
    RecKernel->ClearCalls();
    App->put_areaColor(0x123456);
    EXPECT_EQ(App->Project->DefaultArea()->Color, 0x123456);
    EXPECT_TRUE(App->Project->Changed());
    EXPECT_EQ(RecKernel->CallsOf(QStringLiteral("drawImage")),
                  QStringList({QStringLiteral("drawImage(imageDefaultArea, 16, 16)")}));
    App->put_pointColor(5);
    App->put_lineColor(6);
    EXPECT_EQ(App->Project->DefaultPoint()->Color, 5);
    EXPECT_EQ(App->Project->DefaultLine()->Color, 6);

    // Without a project nothing changes and the symbol members fail.
    App->Project->SetChanged(false);
    // put_areaColor marked the project as changed. The mark is cleared before closing because no
    // script stands ready here to answer a dialog.
    ASSERT_TRUE(App->CloseCurrentProject());
    App->put_areaColor(1);
    EXPECT_FALSE(App->put_pointSymbol(1));
    EXPECT_EQ(App->setDefaultPointSymbol(0, 1, OleVariant()), S_FALSE);
    EXPECT_EQ(App->setDefaultTextStyle(0, OleVariant(), OleVariant()), S_FALSE);
}

// Runs one lookup per form the library argument can take, with two libraries opened behind the
// standard one, so valid positions are 0 to 2.
TEST_F(DefaultColorsSymbolsTest, LibraryLookupByTheVariantType)
{
    OpenTwoLibraries();
    // Kind is 1 for points, 2 for lines and 3 for areas. Flags changes how SymLib is read: a
    // signed 1 with Flags 0 is a position, while with Flags 1 an integer is a library ID. Expected
    // is a position, or -1 when no library fits.
    struct Case {
        const char *Name;
        qint32 Kind, Flags;
        OleVariant SymLib;
        qint32 Expected;
    };
    const QString roads = QDir(Dir.path()).filePath(QStringLiteral("roads.sli"));
    const Case cases[] = {
        {"empty: first library holding the symbol", 1, 0, OleVariant(), 2},
        {"null", 1, 0, OleVariant::Null(), 2},
        {"index", 1, 0, OleVariant::FromI4(1), 1},
        {"index beyond the last", 3, 0, OleVariant::FromI4(3), -1},
        {"unsigned index", 1, 2, OleVariant::FromUI4(2), 2},
        {"ID", 1, 1, OleVariant::FromI4(qint32(LibID(1))), 1},
        {"full path in other case", 1, 0, OleVariant::FromString(roads.toUpper()), 1},
        {"STDLIB as a path", 1, 0, OleVariant::FromString(QStringLiteral("STDLIB")), 0},
        {"name", 1, 1, OleVariant::FromString(QStringLiteral("Water")), 2},
        {"mask", 2, 2, OleVariant::FromString(QStringLiteral("*.sli")), 1},
        {"file name", 2, 2, OleVariant::FromString(QStringLiteral("WATER.sli")), 2},
        {"other type", 1, 0, OleVariant::FromDouble(1), -1},
    };
    // Symbol 200 is used in every row. Only Water holds it as a point, so an empty or null
    // argument gives 2. An explicitly named library is not checked for the symbol: position 1
    // answers 1 although Roads has points 100 to 105 only. The mask fits both opened files and
    // gives the first, 1.
    for (const Case &c : cases)
        EXPECT_EQ(App->FindSymbolLibIndex(c.Kind, c.Flags, 200, c.SymLib), c.Expected) << c.Name;
    // With Flags 1 the 3 is an ID.
    EXPECT_EQ(App->FindSymbolLibIndex(3, 1, 9, OleVariant::FromI4(3)), App->SymbolLibs()->IndexOfID(3));
}

TEST_F(DefaultColorsSymbolsTest, SymbolMembersKeepLibraryAndSymbolTogether)
{
    OpenTwoLibraries();
    TColorSymbolSett_ *point = App->Project->DefaultPoint();
    EXPECT_EQ(App->setDefaultPointSymbol(0, StdPoint(3), OleVariant::FromString(QStringLiteral("STDLIB"))), S_OK);
    EXPECT_EQ(point->SymbolLibrary, LibID(0));
    EXPECT_EQ(point->Symbol, StdPoint(3));
    EXPECT_EQ(App->setDefaultLineSymbol(2, 8, OleVariant::FromString(QStringLiteral("*.sli"))), S_OK);
    EXPECT_EQ(App->Project->DefaultLine()->SymbolLibrary, LibID(1));
    EXPECT_EQ(App->Project->DefaultLine()->Symbol, 8);
    // Position 3 is one past the last library and is refused. Position 2 in the next call is
    // Water, which holds area 9.
    EXPECT_EQ(App->setDefaultAreaSymbol(0, 9, OleVariant::FromI4(3)), S_FALSE);
    EXPECT_EQ(App->setDefaultAreaSymbol(0, 9, OleVariant::FromI4(2)), S_OK);
    EXPECT_EQ(App->Project->DefaultArea()->SymbolLibrary, LibID(2));

    // A symbol the library lacks: answer 1, the setting as it was (library included).
    EXPECT_EQ(App->setDefaultPointSymbol(0, 150, OleVariant::FromString(QStringLiteral("Roads"))), S_FALSE);
    // The name does find Roads, but 150 lies outside its points 100 to 105. The refusal must come
    // before the library is stored, or the setting would pair Roads with a symbol number of the
    // standard library.
    EXPECT_EQ(App->setDefaultPointSymbol(1, 150, OleVariant::FromString(QStringLiteral("Roads"))), S_FALSE);
    EXPECT_EQ(point->SymbolLibrary, LibID(0));
    EXPECT_EQ(point->Symbol, StdPoint(3));
    // The plain setters look in the setting's library.
    EXPECT_FALSE(App->put_pointSymbol(101));
    // Symbol 101 was refused just above although Roads holds it, because the point setting still
    // names the standard library. StdPoint(4) comes from that library and is accepted.
    EXPECT_TRUE(App->put_pointSymbol(StdPoint(4)));
    EXPECT_EQ(point->Symbol, StdPoint(4));
    // Position 1 is Roads, which LibraryFile fills with points, lines and areas only.
    EXPECT_EQ(App->setDefaultTextStyle(0, OleVariant::FromI4(1), OleVariant()), S_FALSE);
}

// Each script is created before the call that opens its dialog, because the call returns only
// after the dialog is closed. The braces end one script before the next is set up.
TEST_F(DefaultColorsSymbolsTest, PickersAnswerAndCancel)
{
    OpenTwoLibraries();
    // A symbol no library holds opens on the standard library; Cancel leaves the values.
    qint32 color = 0x0000FF, symbol = 9999;
    {
        ModalScript script([&](QDialog &form) {
            EXPECT_EQ(currentIndex(form, "cbLibs"), 0);
            EXPECT_TRUE(isEnabled(form, "cbLibs"));
            click(form, "btCancel");
        });
        EXPECT_EQ(App->getColorSymbolByDialog(0, 0, 1, color, symbol), S_FALSE);
    }
    EXPECT_EQ(color, 0x0000FF);
    EXPECT_EQ(symbol, 9999);
    // A symbol of "Water" opens there; OK hands back the choice.
    symbol = 201;
    {
        ModalScript script([&](QDialog &form) {
            // Row 2 is Water, found from symbol 201 alone since no library is passed in. Its first
            // list item is point 200, so OK must change the symbol from 201 to 200, and palette
            // cell 2 gives 0x008000.
            EXPECT_EQ(currentIndex(form, "cbLibs"), 2);
            selectItem(form, "lbSymDef", 0);
            SelectCell(form, 2);
            click(form, "btOK");
        });
        EXPECT_EQ(App->getColorSymbolByDialog(0, 0, 1, color, symbol), S_OK);
    }
    EXPECT_EQ(symbol, 200);
    EXPECT_EQ(color, 0x008000);

    // A colour: OK answers 0 with the colour, Cancel 1 with the colour unchanged.
    qint32 picked = 0;
    {
        ModalScript script([](QDialog &form) {
            // Only a colour is asked for, so the symbol preview has to be hidden.
            EXPECT_FALSE(isVisible(form, "imPreview"));
            SelectCell(form, 15);
            click(form, "btOK");
        });
        EXPECT_EQ(App->getColorByDialog(0, 0, picked), S_OK);
    }
    EXPECT_EQ(picked, 0xFFFFFF);
    {
        ModalScript script([](QDialog &form) { click(form, "btCancel"); });
        EXPECT_EQ(App->getColorByDialog(0, 0, picked), S_FALSE);
    }
    // Still the white chosen before, so Cancel did not write to the variable.
    EXPECT_EQ(picked, 0xFFFFFF);

    // The default of a kind: OK stores colour, library and symbol and marks the project.
    App->Project->SetChanged(false);
    {
        ModalScript script([](QDialog &form) {
            // Row 1 is Roads. Its line list holds 7 and 8, so item 1 is symbol 8, and cell 9 is
            // 0x0000FF; the three checks after the dialog expect just these.
            selectItem(form, "cbLibs", 1);
            selectItem(form, "lbSymDef", 1);
            SelectCell(form, 9);
            click(form, "btOK");
        });
        EXPECT_TRUE(App->setDefaultLineByDialog());
    }
    EXPECT_EQ(App->Project->DefaultLine()->SymbolLibrary, LibID(1));
    EXPECT_EQ(App->Project->DefaultLine()->Symbol, 8);
    EXPECT_EQ(App->Project->DefaultLine()->Color, 0x0000FF);
    EXPECT_TRUE(App->Project->Changed());
}

TEST_F(DefaultColorsSymbolsTest, UserColoursBelongToTheProjectAndHaveTheirEditor)
{
    // A reference into the transfer itself, so the later comparisons see what the dialogs did to
    // the list.
    QList<TColor> &colors = App->ColorTransfers->GetItem(App->StdColorTransferIndex)->Colors;
    // Emptied so that the default area colour, set next to 0x0A0B0C, must be the only entry
    // afterwards.
    colors.clear();
    App->Project->DefaultArea()->Color = 0x0A0B0C;
    App->Project->SetChanged(false);
    {
        // The dialog is cancelled and the call answers false, yet the area's colour is added to
        // the list and the project is marked as changed. Opening the dialog is enough for that.
        ModalScript script([](QDialog &form) { click(form, "btCancel"); });
        EXPECT_FALSE(App->setDefaultAreaByDialog());
    }
    EXPECT_EQ(colors, QList<TColor>({0x0A0B0C}));
    EXPECT_TRUE(App->Project->Changed()) << "the new user colour is kept with the project";

    // The protected standard transfer opens the standard colour transfer editor.
    App->Project->SetChanged(false);
    // This script lives to the end of the test. The object name proves which editor was opened,
    // and OK without any edit marks the project but leaves the list as it was.
    ModalScript script([](QDialog &form) {
        EXPECT_EQ(form.objectName(), QStringLiteral("EditTCTF"));
        click(form, "btOK");
    });
    EXPECT_TRUE(App->EditColorTransfer(App->StdColorTransferIndex));
    EXPECT_TRUE(App->Project->Changed());
    EXPECT_EQ(colors, QList<TColor>({0x0A0B0C}));
}

TEST_F(DefaultColorsSymbolsTest, DefaultWindowAndSymbolPreview)
{
    // An impossible answer to start with, so the check after the first dialog shows that a colour
    // was written.
    qint32 chosen = -1;
    {
        ModalScript script([](QDialog &form) {
            EXPECT_GT(findControl<TColorTable>(form, "cbColDef")->Items()->Count(), 0);
            SelectCell(form, 1);
            click(form, "btOK");
        });
        EXPECT_TRUE(App->SelectColorByDialog(App->StdColorTransferIndex, 0, chosen));
    }
    EXPECT_NE(chosen, -1);
    {
        ModalScript script([](QDialog &form) {
            // Item 3 of the 16 is chosen, and the answer expected below is 3, the same as its
            // position.
            EXPECT_EQ(itemCount(form, "lbSymDef"), 16);
            selectItem(form, "lbSymDef", 3);
            click(form, "btOK");
        });
        EXPECT_TRUE(App->SelectSymbolByDialog(App->StdSymbolTransferIndex, 0, chosen, 1));
    }
    EXPECT_EQ(chosen, 3);
    {
        ModalScript script([](QDialog &form) {
            // The preview of a transfer offers nothing to accept, so only Cancel can end it.
            EXPECT_FALSE(isVisible(form, "btOK"));
            click(form, "btCancel");
        });
        App->PreviewColorTransfer(App->StdColorTransferIndex);
    }

    EXPECT_FALSE(App->IsSymbolPreviewVisible());
    // The symbol preview does not block: the call returns with the window open, and the test reads
    // it directly without a script.
    App->ShowSymbolPreview(Main.get(), 1, 0, StdPoint(2), 0x0000FF);
    EXPECT_TRUE(App->IsSymbolPreviewVisible());
    ASSERT_NE(SymbolPreviewWindow(), nullptr);
    EXPECT_EQ(SymbolPreviewWindow()->Symbol, StdPoint(2));
    // A library that is not there: the error is swallowed and the window keeps what it showed.
    const QString shown = SymbolPreviewWindow()->laNumberValue->text();
    // There is no library at position 7. The displayed number is compared with the text saved
    // before the call, so a half-done update would show.
    App->ShowSymbolPreview(Main.get(), 1, 7, 1, 0);
    EXPECT_EQ(SymbolPreviewWindow()->laNumberValue->text(), shown);
    App->CloseSymbolPreview();
    EXPECT_FALSE(App->IsSymbolPreviewVisible());
}

} // namespace

// Changes the area symbol and colour from inside the project options, so the symbol and colour
// dialogs open on top of the options window. The first handler serves the options window and the
// two added by script.form serve the inner dialogs, in the order in which the handler opens them.
TEST_F(DefaultColorsSymbolsTest, TheProjectOptionsOpenTheApplicationsSymbolAndColourDialogs)
{
    // The key of the area points: a symbol value (kind 16) and a colour value (kind 5).
    const auto selectRow = [](TOptionsF &F, const char *Name) {
        // Looks the row up by the name of its item, not by its position, and makes it both current
        // and selected. False means the list has no such row, and the caller then stops.
        for (int i = 0; i < F.lvPrp->topLevelItemCount(); ++i)
            if (TOptionsF::ItemOf(F.lvPrp->topLevelItem(i))->Name == QLatin1String(Name)) {
                F.lvPrp->setCurrentItem(F.lvPrp->topLevelItem(i));
                F.lvPrp->topLevelItem(i)->setSelected(true);
                return true;
            }
        return false;
    };
    qint32 chosenColour = -1;
    ModalScript script([&](QDialog &Form) {
        // The cast is unchecked and relies on the options window being the first dialog to open.
        auto &F = static_cast<TOptionsF &>(Form);
        QTreeWidgetItem *node = F.RootNode;
        // Goes down one level per name, from the root to View and on to Areas. A name that is not
        // found leaves node at the level reached so far.
        for (const char *name : {"View", "Areas"})
            for (int i = 0; i < node->childCount(); ++i)
                if (TOptionsF::ItemOf(node->child(i))->Name == QLatin1String(name)) {
                    node = node->child(i);
                    break;
                }
        // The tree node comes first, because selectRow then searches the property list belonging
        // to that node.
        F.tvPrp->setCurrentItem(node);
        ASSERT_TRUE(selectRow(F, "Symbol"));
        // The trigger opens the symbol dialog and comes back after its handler has closed it, so
        // the colour row is selected only then.
        F.tbEdit->trigger();
        ASSERT_TRUE(selectRow(F, "Color"));
        F.tbEdit->trigger();
        click(F, "btOK");
    });
    script.form([](QDialog &D) {
        ASSERT_TRUE(isVisible(D, "lbSymDef")) << "the application's symbol dialog";
        selectItem(D, "lbSymDef", 3);
        click(D, "btOK");
    });
    script.form([&chosenColour](QDialog &D) {
        ASSERT_TRUE(isVisible(D, "cbColDef")) << "the application's colour dialog";
        // Keeps the colour of the chosen cell for the comparison with the project's settings after
        // the options window has closed.
        chosenColour = qint32(SelectCell(D, 2));
        click(D, "btOK");
    });
    EXPECT_TRUE(App->Project->SetPropertiesByDialog());
    EXPECT_EQ(App->Project->Settings()->AreasSymbol(), 3);
    // A value still at -1 would mean that the colour dialog's handler never reached its choice.
    EXPECT_NE(chosenColour, -1);
    EXPECT_EQ(App->Project->Settings()->AreasColor(), chosenColour);
}
