// The default colour and symbol dialog: one instance serving SelectColor, SelectSymbol and PreviewColors over real
// colour and symbol transfers, each mode restoring the form.
#include "ColorTableTestSupport.h"
#include "TransferTestSupport.h"

#include "colour/uColorPalette.h"
#include "foundation/uConvertTools.h"
#include "outside/uMRLanguageManager.h"
#include "outsidedraw/uOutsideDraw.h"
#include "platform/uProgramInfo.h"
#include "support/EnglishTexts.h"
#include "support/ModalScript.h"
#include "support/TestEnvironment.h"
#include "support/TestUi.h"
#include "symbolmodel/uSymObjects8.h"
#include "transfers/fDefColSym.h"
#include "transfers/uSampleLists.h"
#include "transfers/uSymbolTransfers.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// The application as the dialog sees it: its colour and symbol transfers (the standard colour transfer first),
// and what was asked.
class TDefColSymTestApp : public IDefColSymApplication {
public:
    // Each entry carries its own flags and a list of user colours; entry 0 must stay the standard
    // transfer, because StdColorTransferIndex answers a constant 0.
    TColorTransfersList Colors;
    TSymbolTransfersList Symbols{nullptr, 0};
    TSymbolLibsList Libs;
    // The same object that entry 0 of Colors holds, so a caller reaches one transfer through the
    // list, through StdColorTransfer and through this member.
    ComPtr<IMirelColorTransfer> Standard;
    ComPtr<IMRLanguageManager> LM;
    // Counts the calls of MarkProjectModified, so a test can tell no change from one change or
    // several.
    int Modified = 0;

    // Leaves LM null, so a test that wants loaded texts must set it before it uses the form.
    // Nothing may be added to Colors ahead of the standard transfer, or GetItem(0) here and in
    // UserColors would name another entry.
    TDefColSymTestApp()
    {
        RegisterOutsideDrawServers();
        Standard = CoMirelColorTransfer::Create();
        Colors.Add(QStringLiteral("MirelColorTransfer"), QString(), ComPtr<IColorTransfer>(Standard));
        Colors.GetItem(0)->SetFlags(TRF_DEFAULT | TRF_TABLE | TRF_PROTECTED);
    }
    // Hands out a reference into entry 0. Tests assign to it before Init to seed the colours and
    // read it after the dialog to see what was kept.
    QList<TColor> &UserColors() { return Colors.GetItem(0)->Colors; }

    TColorTransfersList *ColorTransfers() override { return &Colors; }
    ComPtr<IMRLanguageManager> LanguageManager() override { return LM; }
    void PushCursor(qint32) override { }
    void PopCursor() override { }
    TColorLists_ *ColorLists() override { return nullptr; }
    qint32 CurrentActionHelpContext() override { return 0; }
    void MarkProjectModified() override { ++Modified; }
    qint32 StdColorTransferIndex() override { return 0; }
    ComPtr<IColorTransfer> StdColorTransfer() override { return ComPtr<IColorTransfer>(Standard); }
    int LibraryCount() override { return Libs.Count(); }
    QString LibraryName(int Index) override { return Libs.GetItem(Index)->Name; }
    QString LibraryFile(int Index) override { return Libs.GetItem(Index)->FileName; }
    ComPtr<ISymbolLibrary> LibraryObject(int Index) override { return Libs.GetItem(Index)->LibraryObject; }
    // The library symbol list, its drawing and the preview window are stubs here: no numbers,
    // nothing painted, never visible. Tests of this dialog can therefore prove nothing about the
    // preview window.
    QList<qint32> LibrarySymbols(int, qint32) override { return {}; }
    void DrawLibrarySymbol(QWidget *, QPainter &, int, qint32, int, const QRect &, bool) override { }
    void ShowSymbolPreview(QWidget *, qint32, qint32, qint32, TColor) override { }
    void CloseSymbolPreview() override { }
    bool IsSymbolPreviewVisible() override { return false; }
    // Reports that no default is stored, and SetDefault drops what it gets, so no default passes
    // from one call to the next.
    bool GetDefault(qint32, TColor &, int &, qint32 &) override { return false; }
    void SetDefault(qint32, TColor, int, qint32) override { }
    TSymbolTransfersList *SymbolTransfers() override { return &Symbols; }
};

// Form is declared after App and so is destroyed before it, which matters because Init hands the
// form a pointer to App. Each test fills App first and calls Init afterwards.
class DefColSym : public testing::Test {
protected:
    TDefColSymTestApp App;
    TDefColSymF Form{nullptr};

    // A table colour transfer of integers 1 -> red ("one"), 2 -> green ("two").
    int AddTableTransfer()
    {
        // The value type is set before the first entry, and each description is attached through
        // the value of an entry that already exists.
        ComPtr<ITableColorTransferByVariant> table = CoTableColorTransferByVariant::Create();
        EXPECT_EQ(table->setValueType(varInteger), S_OK);
        // A TColor keeps red in its lowest byte, so 0x0000FF is red and 0x008000 is a green of
        // 128.
        EXPECT_EQ(table->addEntry(OleVariant(1), 0x0000FF), S_OK);
        EXPECT_EQ(table->setDescription(OleVariant(1), QStringLiteral("one")), S_OK);
        EXPECT_EQ(table->addEntry(OleVariant(2), 0x008000), S_OK);
        EXPECT_EQ(table->setDescription(OleVariant(2), QStringLiteral("two")), S_OK);
        const int index = App.Colors.Add(QStringLiteral("table"), QString(), ComPtr<IColorTransfer>(table));
        // The flags belong to the list entry and not to the transfer, so they can be set only once
        // Add has returned the index.
        App.Colors.GetItem(index)->SetFlags(TRF_BYVARIANT | TRF_TABLE);
        return index;
    }

    // A library of points 100, 102, 105 seen through a standard symbol transfer, and a table symbol transfer of two
    // of its points.
    void AddSymbolTransfers()
    {
        auto model = std::make_shared<TSymbolLibrary_>();
        // Needed as an argument of AddNewSymbol; nothing here reads it afterwards.
        qint32 index = -1;
        // The gaps at 101, 103 and 104 are wanted: they give numbers that lie inside the range 100
        // to 105 but have no symbol.
        for (qint32 n : {100, 102, 105})
            model->Points->AddNewSymbol(QStringLiteral("P%1").arg(n), n, index);
        model->Lines->AddNewSymbol(QStringLiteral("L7"), 7, index);
        // An ASSERT in a helper leaves only the helper, and the calling test runs on. The index
        // must be 0 because the next step fetches the library with GetItem(0).
        ASSERT_EQ(App.Libs.AddSymbolLibrary(QStringLiteral("lib"), QString(),
                                            QDir(TestTempFolder()).filePath(QStringLiteral("lib.xml")), model),
                  0);
        const ComPtr<ISymbolLibrary> library = App.Libs.GetItem(0)->LibraryObject;
        ComPtr<IStdSymbolTransfer> standard = CoStdSymbolTransfer::Create();
        AddSymbolLibraryRanges(standard, library);
        // The tests pass transfer indexes as bare numbers: the standard transfer has to be 0 and
        // the table 1, so the order of the two AddTransfer calls is fixed.
        ASSERT_EQ(App.Symbols.AddTransfer(QStringLiteral("standard"), QString(), false,
                                          ComPtr<ISymbolTransfer>(standard)),
                  0);
        ComPtr<ITableSymbolTransferByVariant> table = CoTableSymbolTransferByVariant::Create();
        // Sets the value type for kind 1, the points; 3 is varInteger, which matches the integer
        // variants of the rows.
        ASSERT_EQ(table->setValueType(1, 3), S_OK);
        // The rows run against the order of the numbers: row 0 is value 10 with symbol 105, row 1
        // is value 20 with symbol 100. A row position therefore cannot be mistaken for a place in
        // the library.
        ASSERT_EQ(table->addRow(1, OleVariant(10), 105, LibraryVariant(library.get())), S_OK);
        ASSERT_EQ(table->addRow(1, OleVariant(20), 100, LibraryVariant(library.get())), S_OK);
        ASSERT_EQ(App.Symbols.AddTransfer(QStringLiteral("table"), QString(), false, ComPtr<ISymbolTransfer>(table)),
                  1);
    }

    // The state every mode must leave behind.
    void ExpectRestored()
    {
        // SelectColor hides tab 1 and SelectSymbol hides tab 0, so both are checked whichever mode
        // ran.
        EXPECT_TRUE(Form.pcDefColSym->isTabVisible(0));
        EXPECT_TRUE(Form.pcDefColSym->isTabVisible(1));
        EXPECT_TRUE(Form.cbColTrfs->isEnabled());
        EXPECT_TRUE(Form.cbSymTrfs->isEnabled());
        // Asks isHidden and not isVisible: the dialog is closed by now, and a child of a hidden
        // window is not visible even when its own flag was restored.
        EXPECT_FALSE(Form.btOK->isHidden());
        EXPECT_EQ(Form.Mode, TDefColSymF::mdNone);
    }
};

// Cells 0 to 15 are not user colours, 16 and 17 are the two user colours and 18 is the colour
// asked for. The script inspects that last cell, then leaves with a user colour chosen instead.
TEST_F(DefColSym, StandardTransferShowsAnUnknownColourAsACellWithoutMakingItAUserColour)
{
    // The list holds the newest colour first while the table shows the oldest first, so 0x020202
    // lands in cell 16 and 0x010101 in cell 17.
    App.UserColors() = {0x010101, 0x020202};
    Form.Init(&App);
    EXPECT_EQ(Form.cbColTrfs->count(), 1);
    qint32 chosen = -1;
    {
        // The script must exist before SelectColor is called, since that call returns only after
        // the dialog has closed. The surrounding block ends this script before the second one is
        // made.
        ModalScript script([](QDialog &form) {
            EXPECT_EQ(form.windowTitle(), QStringLiteral("Select Color"));
            EXPECT_FALSE(findControl<QTabWidget>(form, "pcDefColSym")->isTabVisible(1));
            EXPECT_FALSE(isEnabled(form, "cbColTrfs"));
            EXPECT_TRUE(isVisible(form, "btAdd"));
            EXPECT_FALSE(isVisible(form, "eColValue2"));
            // 16 cells, 2 user colours and 1 cell for the unknown colour make 19.
            ASSERT_EQ(ColorTableOf(form).Items()->Count(), 19);
            EXPECT_EQ(ColorTableOf(form).Items()->GetItem(16)->Color(), 0x020202u) << "oldest user colour first";
            EXPECT_EQ(SelectedColorCell(form), 18);
            // 0x0A0B0C is 10 * 65536 + 11 * 256 + 12 = 658188, written in the program's own number
            // format.
            EXPECT_EQ(text(form, "eColValue"), FloatToNumberText(double(0x0A0B0C)));
            // The low byte 0C is red and comes first in the web notation, so the pairs appear
            // reversed against the hexadecimal TColor; the RGB text 12-11-10 follows the same
            // order.
            EXPECT_EQ(text(form, "eColDes"), QStringLiteral("#0C0B0A"));
            EXPECT_EQ(text(form, "eRGB"), QStringLiteral("12-11-10"));
            EXPECT_EQ(text(form, "eColByMirel"), QString::number(MirelColorCode(0x0A0B0C)));
            // Delete only on user colours.
            SelectColorCell(form, 15);
            EXPECT_FALSE(findControl<QAction>(form, "acDel")->isEnabled());
            // This selection also decides the result: OK takes the colour of cell 17, which is
            // 0x010101.
            SelectColorCell(form, 17);
            EXPECT_TRUE(findControl<QAction>(form, "acDel")->isEnabled());
            click(form, "btOK");
        });
        EXPECT_TRUE(Form.SelectColor(0, 0x0A0B0C, chosen));
    }
    EXPECT_EQ(chosen, 0x010101);
    // The extra cell was only shown: the user colours are as seeded, and the project was not
    // marked as modified.
    EXPECT_EQ(App.UserColors(), QList<TColor>({0x010101, 0x020202}));
    EXPECT_EQ(App.Modified, 0);
    ExpectRestored();
    EXPECT_EQ(Form.windowTitle(), QStringLiteral("Default color and symbol"));
    // An index outside the list: false, nothing shown.
    ModalScript none;
    // Colors has a single entry here, so index 3 names nothing.
    EXPECT_FALSE(Form.SelectColor(3, 0, chosen));
    EXPECT_TRUE(none.formsShown().isEmpty());
}

// A table transfer gets no extra cell for an unknown colour, unlike the standard one. The first OK
// has nothing to return and is refused, and the second succeeds after a cell is chosen.
TEST_F(DefColSym, TableTransferWithAnUnknownColourSelectsNoCellAndOKIsRefused)
{
    const int table = AddTableTransfer();
    // The texts have to be in place before Init and Localize, because the title and the message
    // are compared with the loaded ones.
    App.LM = EnglishTexts();
    Form.Init(&App);
    Form.Localize();
    qint32 chosen = -1;
    ModalScript script([](QDialog &form) {
        EXPECT_EQ(form.windowTitle(), EnglishTexts()->getText(QStringLiteral("caDCSFColor")));
        EXPECT_FALSE(isVisible(form, "btAdd"));
        EXPECT_TRUE(isVisible(form, "eColValue"));
        EXPECT_FALSE(isVisible(form, "eColValue2")) << "a table has one value";
        ASSERT_EQ(ColorTableOf(form).Items()->Count(), 2);
        // 0x123456 is neither of the two table colours, so no cell matches.
        EXPECT_EQ(SelectedColorCell(form), -1);
        EXPECT_TRUE(text(form, "eColValue").isEmpty());
        click(form, "btOK");
        // An ASSERT, because the remaining steps would make no sense on a form that had closed.
        ASSERT_TRUE(form.isVisible());
        SelectColorCell(form, 1);
        EXPECT_EQ(text(form, "eColValue"), QStringLiteral("2"));
        EXPECT_EQ(text(form, "eColDes"), QStringLiteral("two"));
        click(form, "btOK");
    });
    EXPECT_TRUE(Form.SelectColor(table, 0x123456, chosen));
    // Cell 1 is the entry 2 -> green, so the result is its colour and not its value or position.
    EXPECT_EQ(chosen, 0x008000);
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_EQ(script.messages().at(0).Text, EnglishTexts()->getText(QStringLiteral("msDCSFnoColSelected")));
    EXPECT_EQ(script.beeps(), 1);
    ExpectRestored();
}

// The range is entered as 1 and 6 and must come back as 1 and 6; the upper bound is not lowered by
// one for display. The preview mode also swaps the buttons and has to undo that.
TEST_F(DefColSym, RangeTransferShowsBothBoundsAndDescriptionsAsTheTransferHoldsThem)
{
    ComPtr<IRangeColorTransferByVariant> range = CoRangeColorTransferByVariant::Create();
    ASSERT_EQ(range->setValueType(varInteger), S_OK);
    ASSERT_EQ(range->addEntry(OleVariant(1), OleVariant(6), 0x00FFFF), S_OK);
    // Both descriptions are attached through the lower bound alone.
    ASSERT_EQ(range->setDescriptions(OleVariant(1), QStringLiteral("low"), QStringLiteral("high")), S_OK);
    const int index = App.Colors.Add(QStringLiteral("range"), QString(), ComPtr<IColorTransfer>(range));
    App.Colors.GetItem(index)->SetFlags(TRF_BYVARIANT | TRF_RANGE);
    Form.Init(&App);
    ModalScript script([](QDialog &form) {
        ASSERT_EQ(ColorTableOf(form).Items()->Count(), 1);
        // The cell caption packs both bounds into one string with character 1 between them.
        EXPECT_EQ(ColorTableOf(form).Items()->GetItem(0)->Caption(), QStringLiteral("1") + QChar(1) + QStringLiteral("6"));
        EXPECT_EQ(SelectedColorCell(form), 0);
        EXPECT_TRUE(isVisible(form, "eColValue2"));
        EXPECT_EQ(text(form, "eColValue"), QStringLiteral("1"));
        EXPECT_EQ(text(form, "eColValue2"), QStringLiteral("6"));
        EXPECT_EQ(text(form, "eColDes"), QStringLiteral("low"));
        EXPECT_EQ(text(form, "eColDes2"), QStringLiteral("high"));
        // A preview has nothing to confirm, so OK is hidden and the Cancel button becomes the
        // closing one; its old text is checked again after the call.
        EXPECT_FALSE(isVisible(form, "btOK"));
        EXPECT_EQ(text(form, "btCancel"), QStringLiteral("Close"));
        click(form, "btCancel");
    });
    Form.PreviewColors(index);
    EXPECT_EQ(script.formsShown().size(), 1);
    ExpectRestored();
    EXPECT_EQ(Form.btCancel->text(), QStringLiteral("Cancel"));
}

// The preview edits the user colours directly. Leaving through btCancel does not take the changes
// back.
TEST_F(DefColSym, AUserColourAddedInThePreviewStays)
{
    App.UserColors() = {0x010101};
    Form.Init(&App);
    {
        ModalScript script([](QDialog &form) {
            EXPECT_EQ(form.windowTitle(), QStringLiteral("Preview colors"));
            EXPECT_EQ(SelectedColorCell(form), 0);
            // Asks for a colour, which the script answers with the value given by script.color.
            // With one user colour in cell 16 the new one becomes cell 17.
            findControl<QAction>(form, "acAdd")->trigger();
            EXPECT_EQ(SelectedColorCell(form), 17);
            // The first user colour goes again.
            SelectColorCell(form, 16);
            // Removes 0x010101 and leaves 16 + 1 = 17 cells, with 0x777777 as the one user colour.
            findControl<QAction>(form, "acDel")->trigger();
            EXPECT_EQ(ColorTableOf(form).Items()->Count(), 17);
            click(form, "btCancel");
        });
        // Must be set before PreviewColors, because the question comes up while that call is still
        // running.
        script.color(0x777777);
        Form.PreviewColors(0);
    }
    EXPECT_EQ(App.UserColors(), QList<TColor>({0x777777}));
    // One addition and one deletion make two.
    EXPECT_EQ(App.Modified, 2) << "each change of the user colours marks the project";
    ExpectRestored();
}

// List and number box drive each other: choosing row 2 writes 105, and typing 100 chooses row 0.
// The test ends on the row it began with, after passing through numbers that match nothing.
TEST_F(DefColSym, SymbolsOfAStandardTransferFollowTheirNumbers)
{
    AddSymbolTransfers();
    // A second colour transfer makes the check of the colour list at the end meaningful: with one
    // entry its index could hardly be anything but 0.
    AddTableTransfer();
    Form.Init(&App);
    qint32 chosen = -1;
    {
        ModalScript script([](QDialog &form) {
            EXPECT_EQ(form.windowTitle(), QStringLiteral("Select Symbol"));
            EXPECT_FALSE(findControl<QTabWidget>(form, "pcDefColSym")->isTabVisible(0));
            EXPECT_FALSE(isEnabled(form, "cbSymTrfs"));
            EXPECT_TRUE(isEnabled(form, "seID"));
            EXPECT_EQ(itemCount(form, "lbSymDef"), 3) << "the samples are the symbols 100, 102 and 105";
            EXPECT_EQ(findControl<QListWidget>(form, "lbSymDef")->sizeHintForRow(0), 40);
            EXPECT_EQ(currentIndex(form, "lbSymDef"), 1) << "the row asked for";
            // The upper limit of the box is the highest symbol number, not the number of rows.
            EXPECT_EQ(findControl<TSpinEditEx>(form, "seID")->maximum(), 105);
            selectItem(form, "lbSymDef", 2);
            EXPECT_EQ(text(form, "seID"), QStringLiteral("105"));
            setText(form, "seID", QStringLiteral("100"));
            EXPECT_EQ(currentIndex(form, "lbSymDef"), 0);
            // A number no row has (outside the range, or a code of the range without a symbol) clears the
            // selection; OK is refused.
            setText(form, "seID", QStringLiteral("101"));
            // 101 lies between 100 and 105 but has no symbol, while 99 lies below the first one;
            // both must clear the selection.
            EXPECT_EQ(currentIndex(form, "lbSymDef"), -1);
            setText(form, "seID", QStringLiteral("99"));
            EXPECT_EQ(currentIndex(form, "lbSymDef"), -1);
            click(form, "btOK");
            ASSERT_TRUE(form.isVisible());
            setText(form, "seID", QStringLiteral("102"));
            click(form, "btOK");
        });
        // Asks for transfer 0, row 1 and kind 4. Kind 4 lists the point symbols of the library, as
        // the three samples show.
        EXPECT_TRUE(Form.SelectSymbol(0, 1, chosen, 4));
        ASSERT_EQ(script.messages().size(), 1);
        EXPECT_EQ(script.messages().at(0).Text, QStringLiteral("Choose a symbol."));
    }
    // The result is the row position, 1, and not the symbol number 102. It started as -1, so the
    // call must have written it.
    EXPECT_EQ(chosen, 1);
    ExpectRestored();
    // The colour list was set back to its first entry.
    EXPECT_EQ(Form.cbColTrfs->currentIndex(), 0);
}

// In a table transfer a row is found by position alone, so the number box and its label are
// disabled.
TEST_F(DefColSym, SymbolsOfATableTransferHaveNoNumberBox)
{
    AddSymbolTransfers();
    Form.Init(&App);
    qint32 chosen = -1;
    ModalScript script([](QDialog &form) {
        EXPECT_FALSE(isEnabled(form, "seID"));
        EXPECT_FALSE(isEnabled(form, "laSymbolID"));
        EXPECT_EQ(itemCount(form, "lbSymDef"), 2);
        // The call asks for position 9, but the rows are 0 and 1.
        EXPECT_EQ(currentIndex(form, "lbSymDef"), -1) << "a position outside the rows selects none";
        click(form, "btOK");
        ASSERT_TRUE(form.isVisible());
        selectItem(form, "lbSymDef", 1);
        click(form, "btOK");
    });
    EXPECT_TRUE(Form.SelectSymbol(1, 9, chosen, 1));
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(script.messages().size(), 1);
}

// The arguments are checked before any form opens, and a refusal leaves the result variable at -1.
TEST_F(DefColSym, SelectSymbolRefusesABadKindOrIndexWithoutADialog)
{
    AddSymbolTransfers();
    Form.Init(&App);
    qint32 chosen = -1;
    ModalScript none;
    // Kinds 7 and 0 are refused, while 1, 4 and 6 are accepted in this file.
    EXPECT_FALSE(Form.SelectSymbol(0, 0, chosen, 7));
    EXPECT_FALSE(Form.SelectSymbol(0, 0, chosen, 0));
    // Only transfers 0 and 1 were added, so 5 is out of range although the kind is valid.
    EXPECT_FALSE(Form.SelectSymbol(5, 0, chosen, 1));
    EXPECT_TRUE(none.formsShown().isEmpty());
    EXPECT_EQ(chosen, -1);
    // Cancel answers false.
    ModalScript script([](QDialog &form) { click(form, "btCancel"); });
    EXPECT_FALSE(Form.SelectSymbol(0, 0, chosen, 6));
    ExpectRestored();
}

} // namespace
