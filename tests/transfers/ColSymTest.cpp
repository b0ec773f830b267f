// The colour and symbol picker in its five modes and the standard colour transfer editor, driven through their
// controls over a real colour transfer list, real symbol libraries and the real transfer server.
#include "ColorTableTestSupport.h"
#include "../transfers/TransferTestSupport.h"

#include "colour/fColSym.h"
#include "colour/fEditTCT.h"
#include "foundation/uConvertTools.h"
#include "foundation/uHTMLHelpHook.h"
#include "outside/uMRCoClasses.h"
#include "outside/uMRLanguageIntf.h"
#include "outside/uMRTransfers.h"
#include "outsidedraw/uOutsideDraw.h"
#include "platform/uHelpViewer.h"
#include "platform/uProgramInfo.h"
#include "support/EnglishTexts.h"
#include "support/ModalScript.h"
#include "support/SymbolLibraryFixtures.h"
#include "support/RecordingHelpViewer.h"
#include "support/TestEnvironment.h"
#include "support/TestUi.h"
#include "symbolmodel/uSymObjects8.h"
#include "transfers/uSymbolLibs.h"
#include "transfers/uSymbolTransfers.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QTabWidget>
#include <gtest/gtest.h>

namespace {

// The application as the pickers see it: a colour transfer list with the standard colour transfer, symbol
// libraries with their samples, a project's default settings, and what was asked.
class TColSymTestApp : public IColSymApplication {
public:
    // The list the forms edit. Tests read it back through Colors() after a form closes, so a
    // change made in a form shows up here without any further step.
    TColorTransfersList Transfers;
    TSymbolLibsList Libs;
    // The same object is put in Transfers and handed out by StdColorTransfer(), so a form can tell
    // whether the list entry still holds the standard transfer. One test swaps the list entry to
    // break that match.
    ComPtr<IMirelColorTransfer> Standard;
    qint32 StdIndex = -1;
    ComPtr<IMRLanguageManager> LM = EnglishTexts();
    // Counts MarkProjectModified() and SetDefault() together, so a test that stores a default sees
    // this rise as well as one that changes the user colours.
    int Modified = 0;
    int Pushed = 0;
    int Popped = 0;
    int PreviewShows = 0;
    bool PreviewVisible = false;
    bool WithProject = true;
    // One entry per base kind, found at Kind - 1. The picker has to reduce kinds 4 to 6 to 1 to 3
    // before it asks: kind 5, for example, is expected to use Defaults[1].
    struct TDefault {
        TColor Color = 0;
        int Library = -1;
        qint32 Symbol = 0;
    } Defaults[3];

    // The servers are registered here as well as in SetUp(), because App is a member of the
    // fixture and is built before SetUp() runs. CoMirelColorTransfer::Create() already needs them
    // at that point.
    TColSymTestApp()
    {
        RegisterTransferServer();
        RegisterOutsideDrawServers();
        Standard = CoMirelColorTransfer::Create();
        StdIndex = Transfers.Add(QStringLiteral("MirelColorTransfer"), QString(), ComPtr<IColorTransfer>(Standard));
        Transfers.GetItem(StdIndex)->SetFlags(TRF_DEFAULT | TRF_TABLE | TRF_PROTECTED);
    }
    // Hands out a reference to the stored colours, not a copy, so tests both fill the list and
    // check it through this. The newest colour stands first; the table shows them the other way
    // round.
    QList<TColor> &Colors() { return Transfers.GetItem(StdIndex)->Colors; }

    TColorTransfersList *ColorTransfers() override { return &Transfers; }
    ComPtr<IMRLanguageManager> LanguageManager() override { return LM; }
    void PushCursor(qint32) override { ++Pushed; }
    void PopCursor() override { ++Popped; }
    TColorLists_ *ColorLists() override { return nullptr; }
    qint32 CurrentActionHelpContext() override { return 0; }
    void MarkProjectModified() override { ++Modified; }
    qint32 StdColorTransferIndex() override { return StdIndex; }
    ComPtr<IColorTransfer> StdColorTransfer() override { return ComPtr<IColorTransfer>(Standard); }
    int LibraryCount() override { return Libs.Count(); }
    QString LibraryName(int Index) override { return Libs.GetItem(Index)->Name; }
    // A negative index stands for no library and gives an empty name, so it never reaches
    // GetItem().
    QString LibraryFile(int Index) override { return Index >= 0 ? Libs.GetItem(Index)->FileName : QString(); }
    ComPtr<ISymbolLibrary> LibraryObject(int Index) override { return Libs.GetItem(Index)->LibraryObject; }
    QList<qint32> LibrarySymbols(int Index, qint32 Kind) override
    {
        QList<qint32> numbers;
        // A library without symbols of this kind gives no drawer, and the empty list is returned.
        // Otherwise the numbers come in the drawer's item order, which is what makes a row usable
        // in DrawLibrarySymbol().
        if (const TSymbolTransferDraw *draw = GetSymLibDraw(Libs.GetItem(Index), Kind))
            for (int i = 0; i < draw->GetCount(); ++i)
                numbers << draw->GetItemValue(i).AsInteger();
        return numbers;
    }
    void DrawLibrarySymbol(QWidget *Control, QPainter &Canvas, int Index, qint32 Kind, int Row, const QRect &Rect,
                           bool Selected) override
    {
        // Row is passed on unchanged as an item index of the same drawer LibrarySymbols() reads,
        // so the order of the two must stay the same or a line would show another symbol's
        // picture.
        DrawSymbolTransferItem(Control, &Canvas, Row, Rect, Selected ? odSelected : 0,
                               GetSymLibDraw(Libs.GetItem(Index), Kind), true, true);
    }
    // Opens no window. It counts the request and sets the flag IsSymbolPreviewVisible() reports,
    // which is enough for the form to go on as if the window were open.
    void ShowSymbolPreview(QWidget *, qint32, qint32, qint32, TColor) override
    {
        ++PreviewShows;
        PreviewVisible = true;
    }
    void CloseSymbolPreview() override { PreviewVisible = false; }
    bool IsSymbolPreviewVisible() override { return PreviewVisible; }
    bool GetDefault(qint32 Kind, TColor &Color, int &LibIndex, qint32 &Symbol) override
    {
        // Without a project the three output arguments are left as they were, and the caller has
        // to go by the result.
        if (!WithProject)
            return false;
        // There is no range check, so Kind must be 1 to 3 here.
        const TDefault &d = Defaults[Kind - 1];
        Color = d.Color;
        LibIndex = d.Library;
        Symbol = d.Symbol;
        return true;
    }
    void SetDefault(qint32 Kind, TColor Color, int LibIndex, qint32 Symbol) override
    {
        Defaults[Kind - 1] = {Color, LibIndex, Symbol};
        ++Modified;
    }
};

// Answers the colour dialogs through the test's script and keeps the custom colours each one was given.
class TCustomColorsRecorder : public IModalHandler {
public:
    // Puts itself in front of the current handler and keeps that one as FNext. It must therefore
    // be created after the ModalScript whose answers it passes on, and be destroyed before it,
    // which the order of declaration in a test takes care of.
    TCustomColorsRecorder() : FNext(SetModalHandler(this)) { }
    ~TCustomColorsRecorder() override { SetModalHandler(FNext); }
    // One entry per colour dialog, in the order they were opened.
    QList<QList<TColor>> CustomColors;
    int ShowModal(QDialog &form) override { return FNext->ShowModal(form); }
    int Message(TMessageCall &call) override { return FNext->Message(call); }
    bool FileDialog(TFileDialogCall &call) override { return FNext->FileDialog(call); }
    bool ColorDialog(TColorDialogCall &call) override
    {
        // Copied before the call is passed on, so the entry shows what the form supplied, whatever
        // the next handler does with the call.
        CustomColors << call.CustomColors;
        return FNext->ColorDialog(call);
    }
    void Beep(int type) override { FNext->Beep(type); }

private:
    IModalHandler *FNext;
};

// The colours of the form's table in cell order: the 16 basic ones at 0 to 15, then the user
// colours, and after them an extra cell if the form added one.
QList<TColor> CellColors(QDialog &Form)
{
    QList<TColor> colors;
    for (int i = 0; i < ColorTableOf(Form).Items()->Count(); ++i)
        colors << ColorTableOf(Form).Items()->GetItem(i)->Color();
    return colors;
}

void Trigger(QDialog &Form, const char *Action)
{
    findControl<QAction>(Form, QLatin1String(Action))->trigger();
}

// Text typed into the number box as it stands, whether a number or not.
void TypeNumber(QDialog &Form, const QString &Text)
{
    // Writes to the line edit inside the spin box, since setValue() would pull 999 back to the
    // maximum and could not take "x" at all.
    findControl<QSpinBox>(Form, QStringLiteral("seID"))->findChild<QLineEdit *>()->setText(Text);
}

bool ActionEnabled(QDialog &Form, const char *Action)
{
    return findControl<QAction>(Form, QLatin1String(Action))->isEnabled();
}

class ColSym : public testing::Test {
protected:
    void SetUp() override
    {
        RegisterTransferServer();
        RegisterOutsideDrawServers();
    }

    // A library of the given point, line and area numbers.
    int AddLibrary(const QString &Name, const QString &File, const QList<qint32> &Points,
                   const QList<qint32> &Lines = {}, const QList<qint32> &Areas = {})
    {
        // Returns the index of the new library, which AddTwoLibraries() checks because the tests
        // use 0 and 1 as fixed indexes.
        return AddNumberedSymbolLibrary(App.Libs, Name, File, Points, Lines, Areas);
    }
    // "STDLIB" (points 1 to 3, line 7, area 9) and "Roads" (points 100, 102, 105: its samples cover 100 to 105).
    void AddTwoLibraries()
    {
        // A failed ASSERT leaves just this helper, not the test that called it, so the test would
        // go on with fewer libraries.
        ASSERT_EQ(AddLibrary(QStringLiteral("Standard"), QStringLiteral("STDLIB"), {1, 2, 3}, {7}, {9}), 0);
        ASSERT_EQ(AddLibrary(QStringLiteral("Roads"), QDir(TestTempFolder()).filePath(QStringLiteral("roads.xml")),
                             {100, 102, 105}, {8}, {}),
                  1);
    }

    // Built anew for each test, as googletest makes a new fixture object every time, so colours,
    // defaults and counters do not carry over.
    TColSymTestApp App;
};

TEST_F(ColSym, ColorNamesAndTheBasicColours)
{
    // A TColor holds red in its lowest byte, so 0x0000FF is red. The hex text turns the bytes
    // round: 0x123456 has red 56, green 34 and blue 12 and reads #563412.
    EXPECT_EQ(GetColorName(0x0000FF, EnglishTexts()), EnglishText("clRed"));
    EXPECT_EQ(GetColorName(0xC0C0C0, EnglishTexts()), EnglishText("clSilver"));
    EXPECT_EQ(GetColorName(0x0000FE, EnglishTexts()), QStringLiteral("#FE0000"));
    // Without a language manager even a basic colour gets its hex text, as there is nowhere to
    // take the name from.
    EXPECT_EQ(GetColorName(0x0000FF, nullptr), QStringLiteral("#FF0000"));
    EXPECT_EQ(GetColorName(0x123456, nullptr), QStringLiteral("#563412"));
    const QList<TColor> basic = StandardColors();
    ASSERT_EQ(basic.size(), 16);
    // The order matters beyond this test, because the other tests address basic colours by cell
    // number, such as 9 for red and 10 for lime.
    EXPECT_EQ(basic.at(7), 0xC0C0C0u) << "silver before gray";
    EXPECT_EQ(basic.at(8), 0x808080u);
    EXPECT_EQ(basic.at(15), 0xFFFFFFu);
}

TEST_F(ColSym, PickColourShowsAnUnknownColourAsAnExtraCellAndCancelKeepsTheUserColours)
{
    App.Colors() = {0x010101, 0x020202};
    {
        // The script's function runs while the picker is open, inside the call to
        // PickColorByDialog() below. The surrounding block ends this script before the second one
        // is made.
        ModalScript script([](QDialog &form) {
            EXPECT_EQ(itemCount(form, "pcColSym"), 2);
            EXPECT_FALSE(findControl<QTabWidget>(form, "pcColSym")->isTabVisible(1));
            EXPECT_FALSE(isVisible(form, "pnPreview"));
            // Basic colours, the user colours oldest first, then the colour asked for.
            const QList<TColor> cells = CellColors(form);
            // 16 basic colours, 2 user colours and the one asked for make 19. The last is in the
            // table just for this session, which the check of App.Colors() after the dialog
            // confirms.
            ASSERT_EQ(cells.size(), 19);
            EXPECT_EQ(cells.mid(0, 16), StandardColors());
            EXPECT_EQ(cells.at(16), 0x020202u);
            EXPECT_EQ(cells.at(17), 0x010101u);
            EXPECT_EQ(cells.at(18), 0x123456u);
            EXPECT_EQ(SelectedColorCell(form), 18);
            EXPECT_EQ(text(form, "eColValue"), FloatToNumberText(double(0x123456)));
            EXPECT_EQ(text(form, "eColDes"), QStringLiteral("#563412"));
            // The parts in the order red, green, blue as decimals: 0x56 is 86, 0x34 is 52 and 0x12
            // is 18.
            EXPECT_EQ(text(form, "eRGB"), QStringLiteral("86-52-18"));
            EXPECT_EQ(text(form, "eColByMirel"), QString::number(MirelColorCode(0x123456)));
            click(form, "btCancel");
        });
        // Cancel is answered with -1, a value outside the range of RGB colours, so it cannot be
        // mistaken for black, which is 0.
        EXPECT_EQ(PickColorByDialog(nullptr, &App, 0x123456), -1);
    }
    EXPECT_EQ(App.Colors(), QList<TColor>({0x010101, 0x020202}));
    EXPECT_EQ(App.Modified, 0);
    // One push and one pop for the whole dialog. A path that left without the pop would leave the
    // cursor changed for the application.
    EXPECT_EQ(App.Pushed, 1);
    EXPECT_EQ(App.Popped, 1);

    // OK without a cell is refused; with the red cell it answers red.
    ModalScript script([](QDialog &form) {
        // Cell -1 clears the selection, and all four fields must go empty with it; a value left
        // standing would suggest a colour OK does not accept.
        SelectColorCell(form, -1);
        for (const char *field : {"eColValue", "eColDes", "eRGB", "eColByMirel"})
            EXPECT_TRUE(text(form, field).isEmpty()) << field;
        click(form, "btOK");
        ASSERT_TRUE(form.isVisible());
        SelectColorCell(form, 9);
        EXPECT_EQ(text(form, "eColDes"), EnglishText("clRed"));
        EXPECT_EQ(text(form, "eColByMirel"), QString::number(MirelColorCode(0x0000FF)));
        click(form, "btOK");
    });
    // Black is a basic colour, so this time no extra cell is added.
    EXPECT_EQ(PickColorByDialog(nullptr, &App, 0), 0x0000FF);
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_EQ(script.messages().at(0).Text, EnglishText("lhcaColSym_NoColor"));
    EXPECT_EQ(script.beeps(), 1);
}

TEST_F(ColSym, AddAndDeleteChangeTheUserColoursAtOnceAndMarkTheProject)
{
    // The list now runs from 0x100000 at the front to 0x100013 at the end. The table starts its
    // user cells from the end, so cell 16 holds 0x100013 and cell 35 holds 0x100000.
    for (int i = 0; i < 20; ++i)
        App.Colors() << TColor(0x100000 + i);
    ModalScript script([](QDialog &form) {
        // Delete is disabled on the basic colours and does nothing there.
        SelectColorCell(form, 3);
        EXPECT_FALSE(ActionEnabled(form, "acDel"));
        Trigger(form, "acDel");
        EXPECT_EQ(ColorTableOf(form).Items()->Count(), 36);
        // A colour the table holds only selects its cell.
        Trigger(form, "acAdd");
        EXPECT_EQ(SelectedColorCell(form), 10);
        Trigger(form, "acAdd");
        EXPECT_EQ(SelectedColorCell(form), 16) << "the oldest user colour";
        // A new colour: a last cell, at the front of the user colours.
        Trigger(form, "acAdd");
        // The table had 36 cells, 0 to 35, so the new colour gets cell 36 at the end. In the
        // stored list the same colour goes to the front.
        EXPECT_EQ(SelectedColorCell(form), 36);
        EXPECT_TRUE(ActionEnabled(form, "acDel"));
        // Delete the oldest user colour.
        SelectColorCell(form, 16);
        EXPECT_TRUE(ActionEnabled(form, "acDel"));
        Trigger(form, "acDel");
        // No neighbour is selected after a deletion, so a second Delete or an OK cannot act on a
        // cell the user did not choose.
        EXPECT_EQ(SelectedColorCell(form), -1);
        EXPECT_EQ(ColorTableOf(form).Items()->Count(), 36);
        click(form, "btCancel");
    });
    // The answers are used up in this order by the three runs of acAdd: lime, which is basic, then
    // a user colour already there, then a new one.
    script.color(0x00FF00).color(0x100013).color(0xABCDEF);
    // Declared after the script, so that the recorder sees each colour dialog first and the script
    // still answers it.
    TCustomColorsRecorder recorder;
    EXPECT_EQ(PickColorByDialog(nullptr, &App, 0), -1);
    QList<TColor> expected{0xABCDEF};
    for (int i = 0; i < 19; ++i)
        expected << TColor(0x100000 + i);
    EXPECT_EQ(App.Colors(), expected) << "kept although the picker was cancelled";
    // One for the new colour and one for the deletion. Choosing a colour the table already has and
    // the attempt on a basic colour do not count.
    EXPECT_EQ(App.Modified, 2);
    ASSERT_EQ(recorder.CustomColors.size(), 3);
    EXPECT_EQ(recorder.CustomColors.at(0).size(), 16);
    // The first dialog opened before 0xABCDEF was added. That colour now stands at index 0, so the
    // 16 colours given at the time, 0x100000 to 0x10000F, are found from index 1.
    EXPECT_EQ(recorder.CustomColors.at(0), App.Colors().mid(1, 16)) << "the first 16 in list order";
}

TEST_F(ColSym, DeleteKeepsTheColoursWhenTheListNoLongerHoldsTheStandardTransfer)
{
    App.Colors() = {0x010101};
    // StdIndex still names this entry, but its transfer is now a different object from Standard.
    // Delete must notice this and leave both the stored colours and the 17 cells alone.
    App.Transfers.GetItem(App.StdIndex)->Transfer = CoTableColorTransferByVariant::Create();
    ModalScript script([](QDialog &form) {
        SelectColorCell(form, 16);
        Trigger(form, "acDel");
        EXPECT_EQ(ColorTableOf(form).Items()->Count(), 17);
        click(form, "btCancel");
    });
    PickColorByDialog(nullptr, &App, 0);
    EXPECT_EQ(App.Colors(), QList<TColor>({0x010101}));
}

TEST_F(ColSym, ColourAndSymbolFromAnOpenLibrary)
{
    AddTwoLibraries();
    qint32 color = 0x0000FF, symbol = 102;
    // Upper case differs from the library's own spelling, so a plain comparison would miss it.
    // After OK the argument holds the library's spelling, as checked below.
    QString file = App.Libs.GetItem(1)->FileName.toUpper();
    {
        ModalScript script([](QDialog &form) {
            EXPECT_TRUE(isVisible(form, "pnPreview"));
            EXPECT_TRUE(isEnabled(form, "cbLibs"));
            EXPECT_EQ(currentIndex(form, "cbLibs"), 1) << "the path compared without case";
            EXPECT_EQ(itemCount(form, "lbSymDef"), 3) << "one line per symbol, none for the numbers between";
            EXPECT_EQ(currentIndex(form, "lbSymDef"), 1);
            EXPECT_EQ(findControl<QListWidget>(form, "lbSymDef")->sizeHintForRow(0), 42);
            EXPECT_EQ(findControl<QSpinBox>(form, "seID")->value(), 102);
            // The limits come from the first and last symbol number, so the box also lets through
            // 101, 103 and 104, which have no symbol. That is why a number within the limits still
            // has to be looked up.
            EXPECT_EQ(findControl<QSpinBox>(form, "seID")->minimum(), 100);
            EXPECT_EQ(findControl<QSpinBox>(form, "seID")->maximum(), 105);
            EXPECT_EQ(SelectedColorCell(form), 9);
            // Another library lists its symbols with the first one chosen.
            selectItem(form, "cbLibs", 0);
            EXPECT_EQ(itemCount(form, "lbSymDef"), 3);
            EXPECT_EQ(currentIndex(form, "lbSymDef"), 0);
            EXPECT_EQ(findControl<QSpinBox>(form, "seID")->value(), 1);
            selectItem(form, "cbLibs", 1);
            // A typed number selects its symbol; a number of no symbol selects none and OK is refused.
            setText(form, "seID", QStringLiteral("105"));
            EXPECT_EQ(currentIndex(form, "lbSymDef"), 2);
            // Text that is no number must clear the row. If the old row stayed, OK would hand back
            // 105 while the box shows something else.
            TypeNumber(form, QStringLiteral("x"));
            EXPECT_EQ(currentIndex(form, "lbSymDef"), -1);
            TypeNumber(form, QStringLiteral("102"));
            EXPECT_EQ(currentIndex(form, "lbSymDef"), 1);
            TypeNumber(form, QStringLiteral("104")); // between the symbols
            EXPECT_EQ(currentIndex(form, "lbSymDef"), -1);
            TypeNumber(form, QStringLiteral("999"));
            EXPECT_EQ(currentIndex(form, "lbSymDef"), -1);
            click(form, "btOK");
            ASSERT_TRUE(form.isVisible());
            // The refusal brings the symbol page to the front, so the user sees where the choice
            // is missing.
            EXPECT_EQ(findControl<QTabWidget>(form, "pcColSym")->currentIndex(), 1);
            selectItem(form, "lbSymDef", 0);
            // Cell 2 is 0x008000 and row 0 of "Roads" is 100, the two values expected back after
            // OK.
            SelectColorCell(form, 2);
            click(form, "btOK");
        });
        // Kind 4 lists the same point symbols as kind 1.
        EXPECT_TRUE(PickColorSymbolByDialog(nullptr, &App, color, file, symbol, 4));
        ASSERT_EQ(script.messages().size(), 1);
        EXPECT_EQ(script.messages().at(0).Text, EnglishText("msNSTINoSelSymbol"));
    }
    EXPECT_EQ(color, 0x008000);
    EXPECT_EQ(symbol, 100);
    EXPECT_EQ(file, App.Libs.GetItem(1)->FileName);

    // A path no library has: the first library with the number's symbol, else its first; Cancel keeps the values.
    file = QStringLiteral("elsewhere.xml");
    // Number 3 exists in "Standard" alone, as its third point, which gives library 0 and row 2.
    symbol = 3;
    {
        ModalScript script([](QDialog &form) {
            EXPECT_EQ(currentIndex(form, "cbLibs"), 0);
            EXPECT_EQ(currentIndex(form, "lbSymDef"), 2);
            click(form, "btCancel");
        });
        EXPECT_FALSE(PickColorSymbolByDialog(nullptr, &App, color, file, symbol, 1));
    }
    EXPECT_EQ(file, QStringLiteral("elsewhere.xml"));
    EXPECT_EQ(symbol, 3);
    // A kind outside 1 to 6 picks nothing and shows nothing.
    ModalScript none;
    EXPECT_FALSE(PickColorSymbolByDialog(nullptr, &App, color, file, symbol, 7));
    EXPECT_FALSE(PickSymbolByDialog(nullptr, &App, 0, symbol, file));
    EXPECT_TRUE(none.formsShown().isEmpty());
}

TEST_F(ColSym, TheStandardLibraryPickerCannotChangeTheLibraryAndNeedsASymbol)
{
    AddTwoLibraries();
    // 7 is the one line of STDLIB, so kind 5 finds it and OK can be pressed at once.
    qint32 color = 0x0000FF, symbol = 7;
    {
        ModalScript script([](QDialog &form) {
            EXPECT_FALSE(isEnabled(form, "cbLibs"));
            EXPECT_FALSE(isEnabled(form, "laLibs"));
            EXPECT_EQ(currentIndex(form, "cbLibs"), 0);
            EXPECT_EQ(itemCount(form, "lbSymDef"), 1) << "kind 5 lists lines";
            click(form, "btOK");
        });
        EXPECT_TRUE(PickStdLibColorSymbolByDialog(nullptr, &App, color, symbol, 5));
    }
    EXPECT_EQ(symbol, 7);
    // Without a library there is no symbol to hand back: OK is refused.
    TColSymTestApp bare;
    ModalScript script([](QDialog &form) {
        click(form, "btOK");
        EXPECT_TRUE(form.isVisible());
        click(form, "btCancel");
    });
    EXPECT_FALSE(PickStdLibColorSymbolByDialog(nullptr, &bare, color, symbol, 1));
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_EQ(script.messages().at(0).Text, EnglishText("msNSTINoSelSymbol"));
}

TEST_F(ColSym, SymbolOnlyShowsTheSymbolPageAndClosesThePreviewWindow)
{
    AddTwoLibraries();
    qint32 symbol = 105;
    QString file = App.Libs.GetItem(1)->FileName;
    ModalScript script([this](QDialog &form) {
        auto *pages = findControl<QTabWidget>(form, "pcColSym");
        EXPECT_FALSE(pages->isTabVisible(0));
        EXPECT_EQ(pages->currentIndex(), 1);
        EXPECT_FALSE(isVisible(form, "pnPreview"));
        EXPECT_EQ(currentIndex(form, "lbSymDef"), 2);
        // Without a preview panel a double click shows no preview window.
        findControl<QListWidget>(form, "lbSymDef")->itemDoubleClicked(nullptr);
        EXPECT_EQ(App.PreviewShows, 0);
        // Stands for a preview window left open, so that the check after the call shows the picker
        // closing it.
        App.PreviewVisible = true;
        click(form, "btOK");
    });
    EXPECT_TRUE(PickSymbolByDialog(nullptr, &App, 1, symbol, file));
    EXPECT_EQ(symbol, 105);
    EXPECT_FALSE(App.PreviewVisible);
}

TEST_F(ColSym, ThePreviewPaintsTheSymbolOnABackgroundByTheColour)
{
    AddTwoLibraries();
    App.Colors() = {0xF1F1F1, 0xF0FFFF};
    qint32 color = 0xF1F1F1, symbol = 2;
    QString file = QStringLiteral("STDLIB");
    ModalScript script([this](QDialog &form) {
        // The cast gives access to the form's painter and UpdatePreview(). It holds only while the
        // picker shown is a TColSymF.
        auto &F = static_cast<TColSymF &>(form);
        ComPtr<TRecordingPainter> painter(new TRecordingPainter);
        // The painter is swapped after the form has already drawn once, so UpdatePreview() is
        // called by hand to make it draw again through the recorder.
        F.Painter = ComPtr<ISymbolPaint>(painter);
        F.UpdatePreview();
        // The whole list is compared, so the order of the settings counts too. 15856113 is
        // 0xF1F1F1 in decimal.
        EXPECT_EQ(painter->Calls, QStringList({QStringLiteral("geometryKind 1"), QStringLiteral("color 15856113"),
                                               QStringLiteral("backColor 0"), QStringLiteral("library"),
                                               QStringLiteral("symbolNumber 2"), QStringLiteral("sampleForm -1"),
                                               QStringLiteral("painterOption -1"), QStringLiteral("paintMode -1"),
                                               QStringLiteral("pointMode 0")}));
        ASSERT_EQ(painter->Painted.size(), 1);
        // QRect takes both corners as inside, so in a picture of 237 by 45 this leaves a margin of
        // 5 on each side. Pixel (1, 1), tested below, lies in that margin and shows pure
        // background.
        EXPECT_EQ(painter->Painted.at(0), QRect(QPoint(5, 5), QPoint(231, 39)));
        const QImage shown = findControl<QLabel>(form, "imPreview")->pixmap().toImage();
        EXPECT_EQ(shown.size(), QSize(237, 45));
        EXPECT_EQ(QColor(shown.pixel(1, 1)), QColor(Qt::black)) << "0xF1F1F1 on black";
        // Each byte above 240 or not: 0xF0FFFF has a byte of 240, so white.
        SelectColorCell(form, 16);
        EXPECT_EQ(QColor(findControl<QLabel>(form, "imPreview")->pixmap().toImage().pixel(1, 1)),
                  QColor(Qt::white));
        // A double click shows the preview window; then a click follows it.
        findControl<QListWidget>(form, "lbSymDef")->itemDoubleClicked(nullptr);
        EXPECT_EQ(App.PreviewShows, 1);
        // The preview flag is now set, so a mere change of row must ask for the window again to
        // show the new symbol.
        selectItem(form, "lbSymDef", 0);
        EXPECT_EQ(App.PreviewShows, 2);
        click(form, "btCancel");
    });
    EXPECT_FALSE(PickColorSymbolByDialog(nullptr, &App, color, file, symbol, 1));
}

TEST_F(ColSym, DefaultSettingAddsAnUnknownColourEvenWhenCancelled)
{
    AddTwoLibraries();
    // The entry for lines, read for kind 5: library 1 is "Roads" and 8 its only line, hence row 0
    // below.
    App.Defaults[1] = {0x0A0B0C, 1, 8};
    {
        ModalScript script([](QDialog &form) {
            EXPECT_TRUE(findControl<QTabWidget>(form, "pcColSym")->isTabVisible(0));
            EXPECT_TRUE(findControl<QTabWidget>(form, "pcColSym")->isTabVisible(1));
            EXPECT_EQ(SelectedColorCell(form), 16);
            EXPECT_EQ(currentIndex(form, "cbLibs"), 1);
            EXPECT_EQ(currentIndex(form, "lbSymDef"), 0);
            click(form, "btCancel");
        });
        EXPECT_FALSE(EditDefaultColorSymbolByDialog(nullptr, 5, &App));
    }
    // Unlike the plain colour picker, which drops an unknown starting colour on Cancel, this mode
    // stores it in the user colours when it opens.
    EXPECT_EQ(App.Colors(), QList<TColor>({0x0A0B0C}));
    EXPECT_EQ(App.Modified, 1) << "the new user colour marks the project";
    EXPECT_EQ(App.Defaults[1].Symbol, 8);

    // A symbol number the library lacks: no symbol selected, OK refused until one is chosen.
    App.Defaults[0] = {0x0000FF, 1, 200};
    ModalScript script([](QDialog &form) {
        EXPECT_EQ(currentIndex(form, "lbSymDef"), -1);
        click(form, "btOK");
        ASSERT_TRUE(form.isVisible());
        selectItem(form, "lbSymDef", 2);
        click(form, "btOK");
    });
    EXPECT_TRUE(EditDefaultColorSymbolByDialog(nullptr, 1, &App));
    EXPECT_EQ(script.messages().size(), 1);
    EXPECT_EQ(App.Defaults[0].Color, 0x0000FFu);
    EXPECT_EQ(App.Defaults[0].Library, 1);
    EXPECT_EQ(App.Defaults[0].Symbol, 105);
}

TEST_F(ColSym, DefaultSettingOfEveryKindAndItsHelp)
{
    AddTwoLibraries();
    THTMLHelpHook hook(ProgramHelpFile());
    auto *viewer = dynamic_cast<TRecordingHelpViewer *>(HelpViewer());
    // The cast gives null if the installed viewer is not the recording one; the test must stop
    // here, as viewer is used without a check from now on.
    ASSERT_NE(viewer, nullptr);
    struct TCase {
        qint32 Kind;
        int Rows;
        int Topic;
    };
    // Kinds 1 and 4, 2 and 5, 3 and 6 form pairs with the same symbols and the same help topic.
    // The row counts are those of "Standard": 3 points, 1 line, 1 area.
    for (const TCase &c : {TCase{1, 3, 5919}, TCase{4, 3, 5919}, TCase{2, 1, 5920}, TCase{5, 1, 5920},
                           TCase{3, 1, 5921}, TCase{6, 1, 5921}}) {
        // A library ID no entry has: the first library with its first symbol.
        App.Defaults[BaseGeometryKind(c.Kind) - 1] = {0x000000, -1, 0};
        viewer->Calls.clear();
        ModalScript script([&c](QDialog &form) {
            EXPECT_EQ(currentIndex(form, "cbLibs"), 0) << c.Kind;
            EXPECT_EQ(itemCount(form, "lbSymDef"), c.Rows) << c.Kind;
            EXPECT_EQ(currentIndex(form, "lbSymDef"), 0) << c.Kind;
            click(form, "btHelp");
            click(form, "btOK");
        });
        EXPECT_TRUE(EditDefaultColorSymbolByDialog(nullptr, c.Kind, &App));
        ASSERT_EQ(viewer->Calls.size(), 1) << c.Kind;
        EXPECT_EQ(viewer->Calls.at(0).Topic, c.Topic) << c.Kind;
        EXPECT_EQ(App.Defaults[BaseGeometryKind(c.Kind) - 1].Library, 0) << c.Kind;
    }
    // Another kind shows no symbols, has no help, and OK changes nothing.
    viewer->Calls.clear();
    // The six cases above have already raised the counter through SetDefault(), so it is compared
    // with its present value and not with 0.
    const int modified = App.Modified;
    {
        ModalScript script([](QDialog &form) {
            EXPECT_EQ(itemCount(form, "lbSymDef"), 0);
            click(form, "btHelp");
            // A colour is chosen, so OK is not held back by a missing one. The call answers true
            // although no default is stored.
            SelectColorCell(form, 0);
            click(form, "btOK");
        });
        EXPECT_TRUE(EditDefaultColorSymbolByDialog(nullptr, 7, &App));
    }
    EXPECT_TRUE(viewer->Calls.isEmpty());
    EXPECT_EQ(App.Modified, modified);
    // Without a project there is nothing to edit.
    App.WithProject = false;
    ModalScript none;
    EXPECT_FALSE(EditDefaultColorSymbolByDialog(nullptr, 1, &App));
    EXPECT_TRUE(none.formsShown().isEmpty());
}

// ---------------------------------------------------------------------------------------------------------------
// The standard colour transfer editor

TEST_F(ColSym, StandardColourEditorWorksOnACopyUntilOK)
{
    App.Colors() = {0x010101, 0x020202};
    // Fills in StdColTrf, through which the editor is called below; the check after it stops the
    // test before an empty entry could be called.
    RegisterColorTransferEditors();
    ASSERT_TRUE(bool(TColorTransferEditors::StdColTrf));
    {
        ModalScript script([](QDialog &form) {
            EXPECT_EQ(form.windowTitle(), EnglishText("msETCTCaption"));
            EXPECT_EQ(SelectedColorCell(form), 0);
            EXPECT_EQ(CellColors(form).mid(16), QList<TColor>({0x020202, 0x010101}));
            EXPECT_EQ(text(form, "eColValue"), QStringLiteral("0"));
            SelectColorCell(form, 16);
            EXPECT_EQ(text(form, "eColValue"), QString::number(0x020202)) << "no separators";
            EXPECT_EQ(text(form, "eRGB"), QStringLiteral("2-2-2"));
            // Both changes are made to the editor's own copy. The stored list and the modified
            // counter must be untouched after Cancel, where the picker's own Add and Delete act at
            // once.
            Trigger(form, "acDel");
            Trigger(form, "acAdd");
            click(form, "btCancel");
        });
        script.color(0x333333);
        EXPECT_FALSE(TColorTransferEditors::StdColTrf(nullptr, &App, App.StdIndex, 0));
    }
    EXPECT_EQ(App.Colors(), QList<TColor>({0x010101, 0x020202}));
    EXPECT_EQ(App.Modified, 0);

    ModalScript script([](QDialog &form) {
        SelectColorCell(form, 5);
        EXPECT_FALSE(ActionEnabled(form, "acDel"));
        Trigger(form, "acDel");
        EXPECT_EQ(ColorTableOf(form).Items()->Count(), 18);
        // A basic colour and a user colour already there only select their cells.
        Trigger(form, "acAdd");
        EXPECT_EQ(SelectedColorCell(form), 12);
        Trigger(form, "acAdd");
        EXPECT_EQ(SelectedColorCell(form), 17);
        Trigger(form, "acAdd");
        // The new colour takes the last cell, 18, after the 16 basic and 2 user colours, yet comes
        // first in the stored list.
        EXPECT_EQ(SelectedColorCell(form), 18);
        SelectColorCell(form, 16);
        EXPECT_TRUE(ActionEnabled(form, "acDel"));
        Trigger(form, "acDel");
        EXPECT_TRUE(text(form, "eColValue").isEmpty());
        click(form, "btOK");
    });
    // Used up in order by the three runs of acAdd: 0xFF0000 is the basic colour in cell 12,
    // 0x010101 the user colour in cell 17, and 0x444444 is new.
    script.color(0xFF0000).color(0x010101).color(0x444444);
    EXPECT_TRUE(EditStandardColorTransferByDialog(nullptr, &App, App.StdIndex));
    // Cell 16 was 0x020202, the last in the list, so its deletion leaves 0x010101 behind the newly
    // added colour.
    EXPECT_EQ(App.Colors(), QList<TColor>({0x444444, 0x010101}));
}

TEST_F(ColSym, StandardColourEditorGivesTheColourDialogSixteenUserColours)
{
    for (int i = 0; i < 20; ++i)
        App.Colors() << TColor(0x200000 + i);
    ModalScript script([](QDialog &form) {
        EXPECT_EQ(ColorTableOf(form).Items()->Count(), 36);
        Trigger(form, "acAdd");
        click(form, "btCancel");
    });
    // The colour dialog is cancelled, so no colour is added and the recorded 16 can be compared
    // from index 0, with no shift as in the picker's test.
    script.cancelColor();
    TCustomColorsRecorder recorder;
    EXPECT_FALSE(EditStandardColorTransferByDialog(nullptr, &App, App.StdIndex));
    ASSERT_EQ(recorder.CustomColors.size(), 1);
    EXPECT_EQ(recorder.CustomColors.at(0), App.Colors().mid(0, 16));
}

TEST_F(ColSym, StandardColourEditorRefusesBadInput)
{
    ModalScript none;
    // No application is answered quietly with false, while an index the transfer list does not
    // have raises an exception. In neither case may a form appear.
    EXPECT_FALSE(EditStandardColorTransferByDialog(nullptr, nullptr, 0));
    EXPECT_THROW(EditStandardColorTransferByDialog(nullptr, &App, 5), Exception);
    EXPECT_TRUE(none.formsShown().isEmpty());
}

} // namespace
