// The symbol preview window, the text-style and symbol pickers, the style and symbol transfer previews and the new
// symbol transfer dialog, driven through their controls.
#include "TransferTestSupport.h"

#include "outside/uMRLanguageManager.h"
#include "outsidedraw/uOutsideDraw.h"
#include "platform/uProgramInfo.h"
#include "platform/uSysUtils.h"
#include "support/ModalScript.h"
#include "support/TestEnvironment.h"
#include "support/TestUi.h"
#include "symbolmodel/uSymObjects8.h"
#include "symbolmodel/uSymObjects8Library.h"
#include "transfers/fGetSymbol.h"
#include "transfers/fGetTxtStyleFromLib.h"
#include "transfers/fNewSymTrf.h"
#include "transfers/fPreviewStyleTrf.h"
#include "transfers/fPreviewSymTrf.h"
#include "transfers/fSymbolPreview.h"
#include "transfers/uSampleLists.h"
#include "transfers/uSymbolTransfers.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Holds the arguments of one WriteLog call, so that tests can check the level and the text of each
// entry in order.
struct TLogLine {
    qint32 Level = 0;
    qint32 Category = 0;
    QString Source;
    QString Text;
};

// The application as the dialogs see it: real lists, a log that records, the real symbol preview window.
class TTestTransfersApp : public ITransfersApplication {
public:
    // Null unless a test sets it; the dialogs then show their built-in English texts, which
    // several tests compare literally.
    ComPtr<IMRLanguageManager> LM;
    TSymbolLibsList Libs;
    TStyleLibsList Styles;
    TSymbolTransfersList Transfers{nullptr, 0};
    QList<TLogLine> Log;
    // Returned as it is by VirtualKeyboardAvailable: with 0 the dialog hides its keyboard buttons,
    // with 1 it shows them.
    qint32 Keyboard = 0;
    QString KeyboardText;
    // Counts requests to show a symbol, whether or not the window could paint it.
    int PreviewShows = 0;

    ComPtr<IMRLanguageManager> LanguageManager() override { return LM; }
    TSymbolLibsList *SymbolLibs() override { return &Libs; }
    TStyleLibsList *StyleLibs() override { return &Styles; }
    TSymbolTransfersList *SymbolTransfers() override { return &Transfers; }
    void WriteLog(qint32 Level, qint32 Category, const QString &Source, const QString &Text) override
    {
        Log << TLogLine{Level, Category, Source, Text};
    }
    qint32 VirtualKeyboardAvailable() override { return Keyboard; }
    HRESULT GetVirtKeyboardText(QString &Text) override
    {
        // An empty KeyboardText stands for a keyboard that failed and leaves the caller's string
        // untouched.
        if (KeyboardText.isEmpty())
            return E_FAIL;
        Text = KeyboardText;
        return S_OK;
    }
    void ShowSymbolPreview(QWidget *Owner, qint32 Kind, qint32 LibIndex, qint32 Symbol, TColor Color) override
    {
        // Counted ahead of the try block, so that a show that throws is counted as well.
        ++PreviewShows;
        // A failure to paint ends here and does not reach the dialog that asked. Tests that want
        // to see the exception call ShowSymbolPreviewWindow themselves.
        try {
            ShowSymbolPreviewWindow(Owner, this, Kind, LibIndex, Symbol, Color);
        } catch (const Exception &) {
        }
    }
    void CloseSymbolPreview() override { CloseSymbolPreviewWindow(); }
    bool IsSymbolPreviewVisible() override { return IsSymbolPreviewWindowVisible(); }
};

// Tests fill App with libraries and then run a dialog under a ModalScript, whose steps work the
// controls while the dialog's call is still waiting.
class TransferDialogs : public testing::Test {
protected:
    TTestTransfersApp App;

    void SetUp() override { RegisterOutsideDrawServers(); }
    // The preview window lives outside the fixture and was given a pointer to App, so it has to go
    // before App is destroyed. Deleting is harmless when no window is open, since the pointer is
    // then null.
    void TearDown() override
    {
        delete SymbolPreviewWindow();
        processEvents();
    }

    static ComPtr<IMRLanguageManager> English()
    {
        ComPtr<IMRLanguageManager> lm(new TMRLanguageManager);
        // Loads each *.en file of the program's languages folder, so the tests compare with the
        // shipped texts and need that folder to be present.
        lm->addFromFolder(ProgramFolder() + QStringLiteral("/languages"), QStringLiteral("*.en"));
        return lm;
    }

    // A symbol library of the given point, line and area symbol numbers (names "P<n>", "L<n>", "A<n>" unless
    // given in Names by number).
    int AddLibrary(const QString &Name, const QList<qint32> &Points, const QList<qint32> &Lines,
                   const QList<qint32> &Areas, const QHash<qint32, QString> &Names = {})
    {
        // The model is complete before it is added, and the return value is the library's index.
        // Names is looked up for points only; lines and areas get "L" or "A" with their number.
        auto model = std::make_shared<TSymbolLibrary_>();
        qint32 index = -1;
        for (qint32 n : Points)
            model->Points->AddNewSymbol(Names.value(n, QStringLiteral("P%1").arg(n)), n, index);
        for (qint32 n : Lines)
            model->Lines->AddNewSymbol(QStringLiteral("L%1").arg(n), n, index);
        for (qint32 n : Areas)
            model->Areas->AddNewSymbol(QStringLiteral("A%1").arg(n), n, index);
        return App.Libs.AddSymbolLibrary(Name, QString(), QDir(TestTempFolder()).filePath(Name + ".xml"), model);
    }

    // A text-style library entry of the named styles with its 75 x 250 draw.
    int AddStyleLibrary(const QString &Name, const QStringList &Styles)
    {
        return AddStyleLibraryEntry(App.Styles, TestTempFolder(), Name, Styles);
    }

    // Reads the texts anew on each call, independent of App.LM, so it also works in tests that
    // leave the manager null.
    static QString MessageOf(const char *Key) { return English()->getText(QLatin1String(Key)); }
};

// ---------------------------------------------------------------------------------------------------------------
// Symbol preview window

TEST_F(TransferDialogs, SymbolPreviewPaintsInOrderAndShowsNumberAndName)
{
    // The names cover a text key between bars and two names of only two characters, which are too
    // short to hold a key.
    AddLibrary(QStringLiteral("lib"), {1, 2, 3}, {}, {},
               {{1, QStringLiteral("|txWell|")}, {2, QStringLiteral("||")}, {3, QStringLiteral("|x")}});
    const QString texts = QDir(TestTempFolder()).filePath(QStringLiteral("preview.en"));
    QFile f(texts);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("txWell=Water well\n");
    // Closing writes the buffered text to disk; the manager reads the file just below and could
    // otherwise find it empty.
    f.close();
    App.LM = ComPtr<IMRLanguageManager>(new TMRLanguageManager);
    App.LM->addFromFile(texts, QStringLiteral("en"));

    // The arguments are owner, application, geometry kind, library index, symbol number and
    // colour.
    ShowSymbolPreviewWindow(nullptr, &App, 1, 0, 1, 0x0000FF);
    TSymbolPreviewF *window = SymbolPreviewWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::Tool));
    EXPECT_EQ(window->laNumberValue->text(), QStringLiteral("1"));
    // "|txWell|" is looked up without its bars and gives the text from the file.
    EXPECT_EQ(window->laNameValue->text(), QStringLiteral("Water well"));
    EXPECT_FALSE(window->imSymbol->pixmap().isNull());

    // The painter's settings in their order, the symbol painted 10 pixels in.
    ComPtr<TRecordingPainter> painter(new TRecordingPainter);
    // From here on the window paints through the recorder, which notes each setting as a line of
    // text and each painted rectangle.
    window->Painter = ComPtr<ISymbolPaint>(painter);
    window->seRelScale->setValue(600);
    // Emptied after the scale was set, so that both lists hold nothing but what the next show
    // causes.
    painter->Calls.clear();
    painter->Painted.clear();
    ShowSymbolPreviewWindow(nullptr, &App, 4, 0, 2, 0x00FF00);
    EXPECT_EQ(SymbolPreviewWindow(), window); // no second window
    // The whole list is compared, so the order counts as well as the values. 65280 is the colour
    // 0x00FF00, 16777215 is white, and 600 is the relative scale set above, which the open window
    // keeps.
    const QStringList expected = {
        QStringLiteral("geometryKind 4"), QStringLiteral("color 65280"),     QStringLiteral("sampleForm -4"),
        QStringLiteral("library"),        QStringLiteral("painterOption -1"), QStringLiteral("symbolNumber 2"),
        QStringLiteral("pointMode -1"),   QStringLiteral("sizeFactor 1"),     QStringLiteral("paintMode -1"),
        QStringLiteral("backColor 16777215"), QStringLiteral("textScale 1000"), QStringLiteral("relTextScale 600")};
    EXPECT_EQ(painter->Calls, expected);
    const QSize area = window->imSymbol->contentsRect().size();
    ASSERT_EQ(painter->Painted.size(), 1);
    // A margin of 10 on every side takes 20 off the width and the height, while the bitmap itself
    // covers the full area.
    EXPECT_EQ(painter->Painted.at(0), QRect(10, 10, area.width() - 20, area.height() - 20));
    EXPECT_EQ(window->Bitmap.size(), area);
    // Names of two characters stay as they are; "|key|" shows the key's text.
    EXPECT_EQ(window->laNameValue->text(), QStringLiteral("||"));
    ShowSymbolPreviewWindow(nullptr, &App, 1, 0, 3, 0);
    EXPECT_EQ(window->laNameValue->text(), QStringLiteral("|x"));
    // Without a language manager the key stays visible, bars included.
    EXPECT_EQ(SymbolPreviewName(QStringLiteral("|txWell|"), nullptr), QStringLiteral("|txWell|"));

    // A symbol that cannot be painted leaves the image and labels as they were, and the failure reaches the caller.
    const qint64 shown = window->imSymbol->pixmap().cacheKey();
    painter->FailAll = true;
    EXPECT_THROW(ShowSymbolPreviewWindow(nullptr, &App, 1, 0, 1, 0), EOleError);
    EXPECT_EQ(window->imSymbol->pixmap().cacheKey(), shown);
    // Symbol 1 was asked for, yet the label still says 3: the labels may change only after
    // painting has succeeded.
    EXPECT_EQ(window->laNumberValue->text(), QStringLiteral("3"));
    // A library index that names nothing raises too.
    EXPECT_THROW(ShowSymbolPreviewWindow(nullptr, &App, 1, 5, 1, 0), Exception);
    EXPECT_EQ(window->imSymbol->pixmap().cacheKey(), shown);
}

// Goes through the zoom steps, the typing and the closing on one window, and each part starts from
// the state the one before it left.
TEST_F(TransferDialogs, SymbolPreviewZoomsWithinItsLimitsAndIsFreshAfterClosing)
{
    AddLibrary(QStringLiteral("lib"), {1}, {}, {});
    ShowSymbolPreviewWindow(nullptr, &App, 1, 0, 1, 0);
    TSymbolPreviewF *window = SymbolPreviewWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->seScale->value(), 1000);
    EXPECT_EQ(window->seRelScale->value(), 1000);
    // One zoom step: the scale before, the direction and the scale expected after.
    struct TZoom {
        qint32 From;
        bool In;
        qint32 To;
    };
    // A step doubles or halves. 1200000 stays as it is while 999999 still grows to 1999998, so a
    // step is taken whole or not at all and is not cut to a limit. Halving drops the remainder, 3
    // to 1, and stops at 1, so the scale never becomes 0. The last case leaves 500 for the checks
    // that follow.
    for (const TZoom &zoom : {TZoom{600000, true, 1200000}, TZoom{1200000, true, 1200000}, TZoom{999999, true, 1999998},
                              TZoom{3, false, 1}, TZoom{1, false, 1}, TZoom{1000, false, 500}}) {
        window->seScale->setValue(zoom.From);
        click(*window, zoom.In ? "btZoomIn" : "btZoomOut");
        EXPECT_EQ(window->seScale->value(), zoom.To) << zoom.From << (zoom.In ? " in" : " out");
    }
    // Typed text counts only as an integer.
    window->seScale->lineEdit()->setText(QStringLiteral("abc"));
    // Setting the text from code does not send textEdited, so the test sends it to stand for the
    // user's typing.
    Q_EMIT window->seScale->lineEdit()->textEdited(QStringLiteral("abc"));
    EXPECT_EQ(window->seScale->value(), 500);
    window->seScale->lineEdit()->setText(QStringLiteral("250"));
    Q_EMIT window->seScale->lineEdit()->textEdited(QStringLiteral("250"));
    EXPECT_EQ(window->seScale->value(), 250);

    // Closing frees the window at once; the next show makes a fresh one at scale 1000.
    click(*window, "btClose");
    EXPECT_EQ(SymbolPreviewWindow(), nullptr);
    EXPECT_FALSE(IsSymbolPreviewWindowVisible());
    processEvents();
    ShowSymbolPreviewWindow(nullptr, &App, 1, 0, 1, 0);
    ASSERT_NE(SymbolPreviewWindow(), nullptr);
    EXPECT_EQ(SymbolPreviewWindow()->seScale->value(), 1000);
    CloseSymbolPreviewWindow();
    EXPECT_FALSE(IsSymbolPreviewWindowVisible());
}

// ---------------------------------------------------------------------------------------------------------------
// Text-style picker and style preview

TEST_F(TransferDialogs, TextStylePickerChoosesALibraryAndAStyle)
{
    App.LM = English();
    AddStyleLibrary(QStringLiteral("first"), {QStringLiteral("Roads"), QStringLiteral("Rivers")});
    AddStyleLibrary(QStringLiteral("second"), {QStringLiteral("Towns")});
    AddStyleLibrary(QStringLiteral("third"), {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    TGetTxtStyleFromLibF picker(nullptr);
    picker.Init(&App);
    EXPECT_EQ(picker.windowTitle(), MessageOf("caGetTxtStyleFromLibCaption"));
    // Init alone already fills the list from the first library, before Execute runs.
    EXPECT_EQ(itemCount(picker, "lbStyles"), 2);

    // Library 2, position 2; then library 0 in the combo: OK gives library 0 and a position in its list.
    qint32 library = 2, position = 2;
    {
        ModalScript script([](QDialog &form) {
            EXPECT_EQ(currentIndex(form, "cbLibs"), 2);
            EXPECT_EQ(currentIndex(form, "lbStyles"), 2);
            // The number shown is the position plus one: position 2 reads 3, and position 1 reads
            // 2.
            EXPECT_EQ(text(form, "seStyleID"), QStringLiteral("3"));
            selectItem(form, "cbLibs", 0);
            EXPECT_EQ(itemCount(form, "lbStyles"), 2);
            // Changing the library drops the old position 2, which the new list of two styles does
            // not have, and selects the first style.
            EXPECT_EQ(currentIndex(form, "lbStyles"), 0);
            selectItem(form, "lbStyles", 1);
            EXPECT_EQ(text(form, "seStyleID"), QStringLiteral("2"));
            click(form, "btOK");
        });
        EXPECT_TRUE(picker.Execute(library, position));
    }
    EXPECT_EQ(library, 0);
    EXPECT_EQ(position, 1);

    // A library index no entry carries shows the first library; Cancel leaves the pair.
    library = 7;
    position = 1;
    {
        ModalScript script([](QDialog &form) {
            EXPECT_EQ(currentIndex(form, "cbLibs"), 0);
            // Changes the choice before Cancel, so that a result copied too early would be
            // noticed.
            selectItem(form, "cbLibs", 1);
            click(form, "btCancel");
        });
        EXPECT_FALSE(picker.Execute(library, position));
    }
    EXPECT_EQ(library, 7);
    EXPECT_EQ(position, 1);

    // A typed number the library lacks, and a text that is no number: no entry chosen, OK refused.
    library = 0;
    position = 0;
    {
        // Takes the picker along to reach the line edit inside the number box.
        ModalScript script([&picker](QDialog &form) {
            // No textEdited is sent here, so the list has to follow any change of the text. The
            // first library has two styles, and 9 names neither.
            picker.seStyleID->lineEdit()->setText(QStringLiteral("9"));
            EXPECT_EQ(currentIndex(form, "lbStyles"), -1);
            click(form, "btOK");
            EXPECT_TRUE(form.isVisible());
            picker.seStyleID->lineEdit()->setText(QStringLiteral("2"));
            EXPECT_EQ(currentIndex(form, "lbStyles"), 1);
            picker.seStyleID->lineEdit()->setText(QStringLiteral("x"));
            EXPECT_EQ(currentIndex(form, "lbStyles"), -1);
            click(form, "btCancel");
        });
        EXPECT_FALSE(picker.Execute(library, position));
        // OK was pressed once without a selection, and that gives one message and one beep; typing
        // a wrong number gives none.
        ASSERT_EQ(script.messages().size(), 1);
        EXPECT_EQ(script.messages().at(0).Text, MessageOf("msGetTxtStyleFromLibNoSelSymbol"));
        EXPECT_EQ(script.messages().at(0).Icon, 16);
        EXPECT_EQ(script.messages().at(0).Title, QString());
        EXPECT_EQ(script.beeps(), 1);
    }
}

// With no rows, position 0 names nothing either, so OK is refused and only Cancel leaves the
// dialog.
TEST_F(TransferDialogs, TextStylePickerRefusesALibraryWithoutStyles)
{
    AddStyleLibrary(QStringLiteral("empty"), {});
    TGetTxtStyleFromLibF picker(nullptr);
    picker.Init(&App);
    qint32 library = 0, position = 0;
    ModalScript script([](QDialog &form) {
        EXPECT_EQ(itemCount(form, "lbStyles"), 0);
        click(form, "btOK");
        click(form, "btCancel");
    });
    EXPECT_FALSE(picker.Execute(library, position));
    ASSERT_EQ(script.messages().size(), 1);
    // Without a language manager the built-in text.
    EXPECT_EQ(script.messages().at(0).Text, QStringLiteral("Choose a text style."));
}

TEST_F(TransferDialogs, StylePreviewListsTheSamplesAtTheProjectScalesWithoutALanguageManager)
{
    // The third style has an empty name and must still count as a sample.
    AddStyleLibrary(QStringLiteral("styles"), {QStringLiteral("Roads"), QStringLiteral("Rivers"), QString()});
    TSymbolTransferDraw *draw = App.Styles.GetItem(0)->Draw.get();
    // Empties the drawn samples so that the preview has to render them; the count of 3 after the
    // call shows that it did.
    draw->Images.clear();
    ModalScript script([](QDialog &form) {
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Text styles"));
        auto *list = findControl<TSampleListView>(form, "lbStyles");
        EXPECT_EQ(list->Count(), 3);
        // The row height is that of the 75 x 250 draw, so a sample fits its row without scaling.
        EXPECT_EQ(list->Delegate()->ItemHeight, 75);
        EXPECT_EQ(list->sizeHintForRow(0), 75);
        click(form, "btHelp"); // no application: nothing happens
        click(form, "btClose");
    });
    PreviewStyleTransfer(nullptr, App.Styles.GetItem(0)->Draw, nullptr);
    // The draw was rendered again and keeps its images.
    EXPECT_EQ(draw->Images.size(), 3);
    EXPECT_EQ(draw->GetItemStyleName(1), QStringLiteral("Rivers"));
}

// ---------------------------------------------------------------------------------------------------------------
// Symbol picker

TEST_F(TransferDialogs, SymbolPickerCancelKeepsThePairAndTheSameLibraryKeepsTheItem)
{
    App.LM = English();
    AddLibrary(QStringLiteral("first"), {1, 2, 3}, {10, 11}, {20});
    // The second library has no lines, and its counts differ from the first one's, so a list that
    // was not refilled shows up.
    AddLibrary(QStringLiteral("second"), {5, 6}, {}, {30, 31});
    TGetSymbolF picker(nullptr);
    picker.Init(&App);
    EXPECT_EQ(picker.windowTitle(), MessageOf("caGetSymbolCaption"));
    EXPECT_EQ(itemCount(picker, "cbLibs"), 2);
    EXPECT_EQ(itemCount(picker, "lbSymP"), 3);
    EXPECT_EQ(picker.lbSymP->Delegate()->ItemHeight, 40);

    qint32 library = 0, position = 2;
    {
        ModalScript script([](QDialog &form) {
            EXPECT_EQ(currentIndex(form, "lbSymP"), 2);
            // The box shows the symbol's own number: position 2 of the symbols 1, 2, 3 is number
            // 3.
            EXPECT_EQ(text(form, "seSymP"), QStringLiteral("3"));
            selectItem(form, "cbLibs", 1);
            EXPECT_EQ(itemCount(form, "lbSymP"), 2);
            click(form, "btCancel");
        });
        EXPECT_FALSE(picker.SelectPointSymbol(library, position));
    }
    EXPECT_EQ(library, 0);
    EXPECT_EQ(position, 2);

    // Lines: the same library chosen again keeps the chosen item; OK gives the pair.
    library = 0;
    position = 0;
    {
        ModalScript script([](QDialog &form) {
            selectItem(form, "lbSymL", 1);
            EXPECT_EQ(text(form, "seSymL"), QStringLiteral("11"));
            // Choosing the current library again must not refill the lists, because that would
            // lose the selected line.
            selectItem(form, "cbLibs", 0);
            EXPECT_EQ(currentIndex(form, "lbSymL"), 1);
            click(form, "btOK");
        });
        EXPECT_TRUE(picker.SelectLineSymbol(library, position));
    }
    EXPECT_EQ(library, 0);
    EXPECT_EQ(position, 1);

    // Areas of the second library: typing a number chooses its line.
    library = 1;
    position = 0;
    {
        ModalScript script([&picker](QDialog &form) {
            // The areas are 30 and 31, so typing 31 selects row 1, and OK returns that position
            // and not the number.
            picker.seSymA->lineEdit()->setText(QStringLiteral("31"));
            EXPECT_EQ(currentIndex(form, "lbSymA"), 1);
            click(form, "btOK");
        });
        EXPECT_TRUE(picker.SelectAreaSymbol(library, position));
    }
    EXPECT_EQ(library, 1);
    EXPECT_EQ(position, 1);
}

TEST_F(TransferDialogs, SymbolPickerRefusesAKindWithoutSymbolsAndNumbersThatNameNone)
{
    App.LM = English();
    AddLibrary(QStringLiteral("points only"), {1, 2}, {}, {});
    TGetSymbolF picker(nullptr);
    picker.Init(&App);
    qint32 library = 0, position = 0;
    {
        ModalScript script([&picker](QDialog &form) {
            // An empty kind shows a single row with a notice, so a row count of 1 does not mean
            // that there is a symbol.
            EXPECT_EQ(itemCount(form, "lbSymL"), 1);
            EXPECT_EQ(itemText(form, "lbSymL", 0), MessageOf("caNSTINoSymbols"));
            EXPECT_FALSE(isEnabled(form, "seSymL"));
            EXPECT_EQ(picker.seSymL->value(), 0);
            // Typing a number on an empty kind finds nothing either.
            picker.seSymL->lineEdit()->setText(QStringLiteral("5"));
            // The notice row must not be chosen by a typed number, or OK would return a symbol
            // that does not exist.
            EXPECT_EQ(currentIndex(form, "lbSymL"), -1);
            click(form, "btOK");
            click(form, "btCancel");
        });
        EXPECT_FALSE(picker.SelectLineSymbol(library, position));
        ASSERT_EQ(script.messages().size(), 1);
        EXPECT_EQ(script.messages().at(0).Text, MessageOf("msNSTINoSelSymbol"));
        EXPECT_EQ(script.messages().at(0).Icon, 16);
    }
    {
        // The same picker runs again after a cancelled call, now for a kind that has symbols.
        ModalScript script([&picker](QDialog &form) {
            EXPECT_TRUE(isEnabled(form, "seSymP"));
            picker.seSymP->lineEdit()->setText(QStringLiteral("7"));
            EXPECT_EQ(currentIndex(form, "lbSymP"), -1);
            // Refused once for the number 7 and once for the text, which makes the two messages
            // counted below; the third OK finds symbol 2 and closes the dialog.
            click(form, "btOK");
            picker.seSymP->lineEdit()->setText(QStringLiteral("no number"));
            EXPECT_EQ(currentIndex(form, "lbSymP"), -1);
            click(form, "btOK");
            picker.seSymP->lineEdit()->setText(QStringLiteral("2"));
            EXPECT_EQ(currentIndex(form, "lbSymP"), 1);
            click(form, "btOK");
        });
        EXPECT_TRUE(picker.SelectPointSymbol(library, position));
        EXPECT_EQ(script.messages().size(), 2);
    }
    // Symbol 2 is the second point, so its position is 1.
    EXPECT_EQ(position, 1);
    // A library index and a position that name nothing: the first library and no symbol, OK refused.
    library = 9;
    position = 40;
    {
        ModalScript script([](QDialog &form) {
            // The two bad values are handled differently: the library falls back to the first,
            // while the position falls back to no selection.
            EXPECT_EQ(currentIndex(form, "cbLibs"), 0);
            EXPECT_EQ(currentIndex(form, "lbSymP"), -1);
            click(form, "btOK");
            click(form, "btCancel");
        });
        EXPECT_FALSE(picker.SelectPointSymbol(library, position));
        EXPECT_EQ(script.messages().size(), 1);
    }
}

// The preview opens on a double click; from then on the selected point drives it, whether it was
// clicked or typed.
TEST_F(TransferDialogs, SymbolPickerDrivesThePreviewWindowFromThePointsPageOnly)
{
    AddLibrary(QStringLiteral("lib"), {1, 2, 3}, {10, 11}, {20, 21});
    TGetSymbolF picker(nullptr);
    picker.Init(&App);
    qint32 library = 0, position = 0;
    ModalScript script([this](QDialog &form) {
        auto *points = findControl<QListWidget>(form, "lbSymP");
        selectItem(form, "lbSymP", 1);
        EXPECT_FALSE(IsSymbolPreviewWindowVisible()); // a click does not open it
        EXPECT_EQ(App.PreviewShows, 0);
        // The signal is sent by hand, since no real mouse is involved.
        Q_EMIT points->itemDoubleClicked(points->item(1));
        ASSERT_TRUE(IsSymbolPreviewWindowVisible());
        // Row 1 holds symbol 2; the window is given the number and not the position.
        EXPECT_EQ(SymbolPreviewWindow()->Symbol, 2);
        EXPECT_EQ(SymbolPreviewWindow()->Geometry, 1);
        selectItem(form, "lbSymP", 2);
        EXPECT_EQ(SymbolPreviewWindow()->Symbol, 3);
        findControl<TSpinEditEx>(form, "seSymP")->lineEdit()->setText(QStringLiteral("1"));
        EXPECT_EQ(SymbolPreviewWindow()->Symbol, 1);
        // Lines and areas never drive it.
        const int shows = App.PreviewShows;
        selectItem(form, "lbSymL", 1);
        findControl<TSpinEditEx>(form, "seSymA")->lineEdit()->setText(QStringLiteral("21"));
        auto *lines = findControl<QListWidget>(form, "lbSymL");
        Q_EMIT lines->itemDoubleClicked(lines->item(0));
        EXPECT_EQ(App.PreviewShows, shows);
        EXPECT_EQ(SymbolPreviewWindow()->Symbol, 1);
        click(form, "btOK");
    });
    EXPECT_TRUE(picker.SelectPointSymbol(library, position));
    // Typing 1 had selected row 0, and the work on the other pages did not change the points' own
    // selection.
    EXPECT_EQ(position, 0);
    // Closing the picker closed the preview window.
    EXPECT_FALSE(IsSymbolPreviewWindowVisible());
}

// ---------------------------------------------------------------------------------------------------------------
// New symbol transfer

TEST_F(TransferDialogs, NewSymbolTransferMakesTablesAndRangesOfTheChosenType)
{
    App.LM = English();
    // Three points make first and last differ from the middle one, and the missing areas test a
    // kind that gets no items.
    AddLibrary(QStringLiteral("lib"), {3, 4, 5}, {7, 9}, {});

    // A boolean table: range disabled, the items false and true with the first and last symbol of each kind.
    {
        ModalScript script([](QDialog &form) {
            EXPECT_FALSE(isVisible(form, "sb1"));
            EXPECT_FALSE(isVisible(form, "sb2"));
            // Range is chosen before boolean on purpose: boolean disables it, and the result must
            // still be a table.
            check(form, "rgRange");
            check(form, "rbBoolean");
            EXPECT_FALSE(isEnabled(form, "rgRange"));
            setText(form, "eName", "Roads");
            setText(form, "eDes", "main roads");
            click(form, "btOK");
        });
        // The return value is the index of the new entry in Transfers, or -1 when none was made.
        EXPECT_EQ(NewSymbolTransferByDialog(nullptr, &App), 0);
    }
    TSymbolTransfersItem *item = App.Transfers.GetItem(0);
    EXPECT_EQ(item->Name, QStringLiteral("Roads"));
    EXPECT_EQ(item->Description, QStringLiteral("main roads"));
    // 18 is 16 + 2 and the 34 of the range below is 32 + 2: both share the bit 2 and differ in the
    // bit for table or range.
    EXPECT_EQ(item->GetFlags(), 18);
    EXPECT_EQ(item->ValueType, 11);
    ASSERT_TRUE(item->Transfer.query<ITableSymbolTransferByVariant>());
    const ComPtr<ITransferItems> points = GetSymbolTransferKindItems(ComPtr<IUnknown>(item->Transfer), 1);
    ASSERT_EQ(points->count(), 2);
    TTransferItem row;
    ASSERT_EQ(points->item(0, row), S_OK);
    EXPECT_EQ(row.Value.VType(), varBoolean);
    EXPECT_FALSE(row.Value.AsBoolean());
    // False takes the first point, 3, and true the last, 5; symbol 4 is not used.
    EXPECT_EQ(row.Symbol, 3);
    ASSERT_EQ(points->item(1, row), S_OK);
    EXPECT_TRUE(row.Value.AsBoolean());
    EXPECT_EQ(row.Symbol, 5);
    EXPECT_EQ(GetSymbolTransferKindItems(ComPtr<IUnknown>(item->Transfer), 2)->count(), 2);
    // No area symbols: no area items.
    EXPECT_EQ(GetSymbolTransferKindItems(ComPtr<IUnknown>(item->Transfer), 3)->count(), 0);
    qint32 number = 0;
    OleVariant library;
    GetSymbolTransferDefaultSymbol(ComPtr<IUnknown>(item->Transfer), 2, number, library);
    // The default symbol of the lines is the first line of the library, and its library comes
    // along as an interface.
    EXPECT_EQ(number, 7);
    EXPECT_TRUE(library.IsInterface());
    ASSERT_EQ(App.Log.size(), 1);
    EXPECT_EQ(App.Log.at(0).Text, QStringLiteral("ITableSymbolTransferByVariant"));

    // A string range: value type 8 for the three kinds, flags 34, no items. "roads" is refused first.
    App.Log.clear();
    {
        ModalScript script([](QDialog &form) {
            check(form, "rbString");
            check(form, "rgRange");
            // A name of blanks counts as no name.
            setText(form, "eName", "  ");
            click(form, "btOK");
            // Differs from the existing "Roads" only in case and is still refused, so names are
            // compared without regard to case.
            setText(form, "eName", "roads");
            click(form, "btOK");
            EXPECT_TRUE(form.isVisible());
            EXPECT_EQ(text(form, "eName"), QStringLiteral("roads"));
            setText(form, "eName", "Towns");
            click(form, "btOK");
        });
        EXPECT_EQ(NewSymbolTransferByDialog(nullptr, &App), 1);
        ASSERT_EQ(script.messages().size(), 2);
        EXPECT_EQ(script.messages().at(0).Text, MessageOf("msCTWNoName"));
        // The message quotes the name as it was typed, not the one already in the list.
        EXPECT_EQ(script.messages().at(1).Text,
                  FormatMessage(MessageOf("msCTWDuplicatesName"), {QStringLiteral("roads")}));
        EXPECT_EQ(script.messages().at(1).Icon, 16);
        EXPECT_EQ(script.beeps(), 2);
    }
    item = App.Transfers.GetItem(1);
    EXPECT_EQ(item->GetFlags(), 34);
    EXPECT_EQ(item->ValueType, 8);
    const auto range = item->Transfer.query<IRangeSymbolTransferByVariant>();
    ASSERT_TRUE(range);
    for (qint32 kind = 1; kind <= 3; ++kind) {
        qint32 type = 0;
        ASSERT_EQ(range->getValueType(kind, type), S_OK);
        EXPECT_EQ(type, 8) << kind;
        EXPECT_EQ(GetSymbolTransferKindItems(ComPtr<IUnknown>(item->Transfer), kind)->count(), 0);
    }
    // The two refused attempts left no entry; a line is logged only once the making of a transfer
    // starts.
    ASSERT_EQ(App.Log.size(), 1);
    EXPECT_EQ(App.Log.at(0).Level, 64);
    EXPECT_EQ(App.Log.at(0).Category, 1);
    EXPECT_EQ(App.Log.at(0).Source, QStringLiteral("IMirel32"));
    EXPECT_EQ(App.Log.at(0).Text, QStringLiteral("IRangeSymbolTransferByVariant"));

    // Cancel makes nothing.
    {
        ModalScript script([](QDialog &form) {
            setText(form, "eName", "Other");
            click(form, "btCancel");
        });
        EXPECT_EQ(NewSymbolTransferByDialog(nullptr, &App), -1);
    }
    EXPECT_EQ(App.Transfers.Count(), 2);
}

// The name passes its check, and the failure comes later, while the transfer is made. The dialog
// must then stay open with both texts, and the list must stay empty.
TEST_F(TransferDialogs, NewSymbolTransferFailureKeepsTheDialogOpenWithTheInput)
{
    // No open symbol library.
    ModalScript script([](QDialog &form) {
        setText(form, "eName", "Roads");
        setText(form, "eDes", "typed");
        click(form, "btOK");
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(text(form, "eName"), QStringLiteral("Roads"));
        EXPECT_EQ(text(form, "eDes"), QStringLiteral("typed"));
        click(form, "btCancel");
    });
    EXPECT_EQ(NewSymbolTransferByDialog(nullptr, &App), -1);
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_EQ(script.messages().at(0).Text, QStringLiteral("No symbol library is open"));
    EXPECT_EQ(script.messages().at(0).Icon, 16);
    EXPECT_EQ(App.Transfers.Count(), 0);
    // The start of the attempt is logged first and the failure second, with level 16 where the
    // start above has 64.
    ASSERT_EQ(App.Log.size(), 2);
    EXPECT_EQ(App.Log.at(1).Level, 16);
    EXPECT_EQ(App.Log.at(1).Text,
              QStringLiteral("ITableSymbolTransferByVariant - error: No symbol library is open"));
}

// The buttons appear because Keyboard is not 0, and a click replaces the text of the field beside
// them.
TEST_F(TransferDialogs, NewSymbolTransferKeyboardButtonsFollowTheApplication)
{
    App.Keyboard = 1;
    App.KeyboardText = QStringLiteral("Typed on screen");
    ModalScript script([](QDialog &form) {
        EXPECT_TRUE(isVisible(form, "sb1"));
        EXPECT_TRUE(isVisible(form, "sb2"));
        auto *name = findControl<QLineEdit>(form, "eName");
        auto *button = findControl<QToolButton>(form, "sb1");
        // The field gives up the button's width and a fifth of it as a gap: a button 25 wide would
        // leave 300 - 25 - 5 = 270.
        EXPECT_EQ(name->width(), 300 - button->width() - button->width() / 5);
        // Fetches the text through GetVirtKeyboardText, which succeeds because KeyboardText is not
        // empty.
        click(form, "sb1");
        EXPECT_EQ(name->text(), QStringLiteral("Typed on screen"));
        click(form, "btCancel");
    });
    EXPECT_EQ(NewSymbolTransferByDialog(nullptr, &App), -1);
}

// ---------------------------------------------------------------------------------------------------------------
// Symbol transfer and library previews

TEST_F(TransferDialogs, SymbolPreviewShowsThePagesWithItemsAndTheKindAsked)
{
    App.LM = English();
    // Both libraries have two lines, so the count of the lines page is the same in each case
    // below.
    AddLibrary(QStringLiteral("lines"), {}, {4, 5}, {});
    AddLibrary(QStringLiteral("all"), {1}, {2, 3}, {6});
    // One call of the preview: the library, the kind asked for and the page expected in front.
    struct TCase {
        int Library;
        qint32 Kind;
        int Page;
    };
    // Library 0 has lines only, so asking for points or for no kind (-1) both end on page 1. In
    // library 1 kind 5 opens the lines like kind 2 would, -1 opens the first page, and kind 3
    // opens page 2.
    for (const TCase &c : {TCase{0, 1, 1}, TCase{0, -1, 1}, TCase{1, 5, 1}, TCase{1, -1, 0}, TCase{1, 3, 2}}) {
        ModalScript script([&c](QDialog &form) {
            auto *pages = findControl<QTabWidget>(form, "pgSym");
            EXPECT_EQ(pages->currentIndex(), c.Page) << c.Library << " " << c.Kind;
            if (c.Library == 0) {
                // A page without items is hidden rather than shown empty.
                EXPECT_FALSE(pages->isTabVisible(0));
                EXPECT_TRUE(pages->isTabVisible(1));
                EXPECT_FALSE(pages->isTabVisible(2));
            }
            EXPECT_EQ(findControl<TSampleListView>(form, "lbLines")->Count(), 2);
            EXPECT_EQ(pages->tabText(1), MessageOf("txLines"));
            click(form, "btClose");
        });
        EXPECT_TRUE(PreviewSymbolLibrary(nullptr, &App, App.Libs.GetItem(c.Library), 3052, c.Kind, App.LM.get()));
    }
}

// First the two cases in which nothing opens, then a table whose rows drive the preview window.
TEST_F(TransferDialogs, SymbolTransferPreviewOfNoItemsShowsNothingAndItsLinesDriveThePreviewWindow)
{
    AddLibrary(QStringLiteral("lib"), {1, 2}, {}, {});
    // A transfer without items: false, and no form is shown (the script would fail on one).
    ComPtr<ITableSymbolTransferByVariant> empty = CoTableSymbolTransferByVariant::Create();
    ASSERT_EQ(App.Transfers.AddTransfer(QStringLiteral("empty"), QString(), false, ComPtr<ISymbolTransfer>(empty)), 0);
    {
        ModalScript script;
        EXPECT_FALSE(PreviewSymbolTransfer(nullptr, &App, App.Transfers.GetItem(0), 3047, -1, nullptr));
        EXPECT_TRUE(script.formsShown().isEmpty());
    }
    // A null entry is answered with false as well, not with an exception.
    EXPECT_FALSE(PreviewSymbolTransfer(nullptr, &App, nullptr, 3047, -1, nullptr));

    // A table of two point items in the library: a click with the window closed does nothing, the preview button
    // shows the symbol, then clicks follow; closing the dialog closes the window.
    ComPtr<ITableSymbolTransferByVariant> table = CoTableSymbolTransferByVariant::Create();
    // Each row carries its library as a variant, which lets the preview find the symbol in
    // App.Libs.
    const OleVariant library = LibraryVariant(App.Libs.GetItem(0)->LibraryObject.get());
    ASSERT_EQ(table->setValueType(1, 3), S_OK);
    // Row 0 holds symbol 2 and row 1 symbol 1, so a position passed instead of the number would be
    // noticed.
    ASSERT_EQ(table->addRow(1, OleVariant(10), 2, library), S_OK);
    ASSERT_EQ(table->addRow(1, OleVariant(20), 1, library), S_OK);
    ASSERT_EQ(App.Transfers.AddTransfer(QStringLiteral("table"), QString(), false, ComPtr<ISymbolTransfer>(table)), 1);
    ModalScript script([this](QDialog &form) {
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Symbols"));
        auto *points = findControl<TSampleListView>(form, "lbPoints");
        EXPECT_EQ(points->Count(), 2);
        points->SetCurrentRow(1);
        // Setting the row from code does not send clicked, so the signal is sent by hand.
        Q_EMIT points->clicked(points->currentIndex());
        EXPECT_FALSE(IsSymbolPreviewWindowVisible());
        click(form, "TBXItem3");
        ASSERT_TRUE(IsSymbolPreviewWindowVisible());
        // Row 1 was selected while the window was closed, and the button shows that row's symbol.
        EXPECT_EQ(SymbolPreviewWindow()->Symbol, 1);
        points->SetCurrentRow(0);
        Q_EMIT points->clicked(points->currentIndex());
        EXPECT_EQ(SymbolPreviewWindow()->Symbol, 2);
        // The button and the second click make two; the first click, with the window closed, asked
        // for nothing.
        EXPECT_EQ(App.PreviewShows, 2);
        click(form, "btClose");
    });
    EXPECT_TRUE(PreviewSymbolTransfer(nullptr, &App, App.Transfers.GetItem(1), 3047, -1, nullptr));
    EXPECT_FALSE(IsSymbolPreviewWindowVisible());
}

} // namespace
