/*
 * Drives the symbol editor's main window the way a user would, by triggering its named actions,
 * and checks what it then shows, stores and writes. Settings go in through the registry before a
 * window is built, since the window reads them at its start, and come out again after close().
 * Dialog answers are queued in a ModalScript before the action that opens the dialog, and the
 * script's records are read afterwards. COM class overrides put recording objects in place of the
 * language manager and the XML normaliser. Save notices are posted messages, so a test must run
 * processEvents() before it counts them.
 */
#include "support/EnglishTexts.h"
#include "symboleditor/mainwindow/fMain.h"

#include "foundation/UniList.h"
#include "foundation/uActions.h"
#include "foundation/uToolBars.h"
#include "outside/uComFactory.h"
#include "outside/uMRLanguageManager.h"
#include "outside/uXMLNormalize.h"
#include "platform/uCodePage.h"
#include "platform/uMessageBus.h"
#include "platform/uProgramInfo.h"
#include "platform/uRegistry.h"
#include "platform/uSharedMemory.h"
#include "symboleditor/dialogs/uDialogTools.h"
#include "symboleditor/mainwindow/uGLRConst.h"
#include "symboleditor/mainwindow/uGLRImages.h"
#include "symboleditor/mainwindow/uOptions.h"
#include "symboleditor/mainwindow/uPropRows.h"
#include "symboleditor/shapeeditor/uPropEditor.h"
#include "symbolmodel/uSymObjects8Layers.h"
#include "symbolmodel/uSymObjects8Library.h"
#include "support/ModalScript.h"
#include "support/TestEnvironment.h"
#include "support/TestUi.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QComboBox>
#include <QDockWidget>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>
#include <functional>
#include <future>
#include <memory>
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// A language manager that answers every key with "T:" + key (form 4: "F4:" + key) and records what it is told.
class TRecordingLanguage : public TComObject, public IMRLanguageManager {
public:
    // The three lists grow in call order and are not cleared, so a test can check the order of the
    // calls as well as their arguments, and can skip the entries of an earlier load with mid().
    QStringList Masks;
    QStringList Folders;
    QStringList Languages;
    int Lookups = 0;

    OleVariant defaultLanguage() override { return OleVariant(FLanguage); }
    void setDefaultLanguage(const OleVariant &language) override
    {
        FLanguage = language.AsString();
        Languages << FLanguage;
    }
    QString currentLanguage() override { return FLanguage; }
    qint32 addFromFolder(const QString &folder, const QString &mask) override
    {
        Folders << folder;
        Masks << mask;
        return 0;
    }
    void addFromFile(const QString &, const QString &) override {}
    QString getText(const QString &key) override
    {
        ++Lookups;
        // The prefix sets a looked-up text apart from its bare key: an element that shows
        // "txPoints" was given the key itself, one that shows "T:txPoints" went through the
        // manager.
        return QStringLiteral("T:") + key;
    }
    QString getFormText(const QString &key, qint32 form) override
    {
        ++Lookups;
        // The form number is part of the answer, so a test also sees that the right form was asked
        // for: key "txLines" with form 4 gives "F4:txLines".
        return QStringLiteral("F%1:").arg(form) + key;
    }
    bool hasText(const QString &) override { return true; }

private:
    QString FLanguage;
};

// Finds the action by its object name among the window's children. A name that finds nothing
// throws with that name in the text, which ends the test there instead of letting a null pointer
// be used.
QAction *ActionOf(TMainF &Form, const char *Name)
{
    auto *action = Form.findChild<QAction *>(QLatin1String(Name));
    if (!action)
        throw std::runtime_error(std::string("no action ") + Name);
    return action;
}

// Runs an action as a click would. Qt ignores a trigger of a disabled action, so the state is
// checked first; otherwise a command that did nothing would show up only in later checks. The
// ASSERT leaves this function alone, and the calling test goes on. Answers for dialogs must be
// queued before the call, because the dialogs run inside it.
void Trigger(TMainF &Form, const char *Name)
{
    QAction *action = ActionOf(Form, Name);
    ASSERT_TRUE(action->isEnabled()) << Name;
    action->trigger();
}

// A file that cannot be opened gives the same empty array as an empty file. Where that difference
// matters, check QFile::exists() as well.
QByteArray ReadAll(const QString &FileName)
{
    QFile f(FileName);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteAll(const QString &FileName, const QByteArray &Bytes)
{
    // The file is closed, and its buffer written out, when f goes out of scope, so the bytes are
    // on disk once the function returns.
    QFile f(FileName);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Bytes);
}

// A library with point symbols 1001 "Tree" and 1002 "Well" and line symbol 2001 "Road".
std::unique_ptr<TSymbolLibrary_> SampleLibrary()
{
    auto lib = std::make_unique<TSymbolLibrary_>();
    // AddNewSymbol hands back the place of the new symbol here; this function has no use for it.
    // Symbols keep the order in which they were added, so tests reach "Tree" as
    // Points->GetSymbol(0) and "Well" as GetSymbol(1).
    qint32 index = 0;
    lib->Points->AddNewSymbol(QStringLiteral("Tree"), 1001, index);
    lib->Points->AddNewSymbol(QStringLiteral("Well"), 1002, index);
    lib->Lines->AddNewSymbol(QStringLiteral("Road"), 2001, index);
    return lib;
}

// Counts the save notices that reach this process.
class TNoticeListener {
public:
    TNoticeListener()
    {
        // The hook holds this object's address, so the listener has to stay where it was made
        // until its destructor takes the hook out again. Notices posted earlier but not yet
        // delivered would be counted too, which is why the fixture empties the queue first.
        FHook = AddMessageHook([this](TMessage &m) {
            // The test against 0 keeps a message numbered 0 from counting as a save notice while
            // MsgShareSave itself is still 0.
            if (m.Msg == MsgShareSave && MsgShareSave != 0)
                Notices.push_back(m);
            return false;
        });
    }
    ~TNoticeListener() { RemoveMessageHook(FHook); }
    std::vector<TMessage> Notices;

private:
    // The number the hook was registered under, needed to remove just this one.
    int FHook;
};

// While it lives, a write that makes a file larger than 16 bytes is cut short, as on a full disk.
class TShortWrites {
public:
    TShortWrites()
    {
        getrlimit(RLIMIT_FSIZE, &FSaved);
        // A write past the limit raises SIGXFSZ, whose default action ends the process. With the
        // signal ignored the write fails with an error instead, as the code under test has to see
        // it. This must come before the limit is lowered.
        FSignal = signal(SIGXFSZ, SIG_IGN);
        rlimit small = FSaved;
        // Only the soft limit goes down. The hard limit stays as it was, so the destructor can
        // raise the soft one again without special rights. A first write of 100 bytes puts 16 in
        // the file, and the next one fails.
        small.rlim_cur = 16;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~TShortWrites()
    {
        // The limit is lifted before the signal handler returns to its old state; the other way
        // round, a long write in between could end the process.
        setrlimit(RLIMIT_FSIZE, &FSaved);
        signal(SIGXFSZ, FSignal);
    }

private:
    // Both values belong to the whole process, not to one file, so every file written while the
    // object lives is under the limit. Keep its scope down to the one action that is meant to
    // fail.
    rlimit FSaved{};
    void (*FSignal)(int) = nullptr;
};

// Gives a test an empty folder for its files and settings without anything left by an earlier
// test. Tests that loop over stored settings call SetUp() again in each turn to return to that
// state; the folder and its files stay the same between turns.
class MainWindow : public testing::Test {
protected:
    QTemporaryDir Dir;

    void SetUp() override
    {
        processEvents(); // notices an earlier test posted are delivered before this one listens
        TRegistry reg;
        // Closing a window stores its place, toolbars and options under this key. Without the
        // delete, the next window would start from them and not from its defaults.
        reg.DeleteKey(QStringLiteral("\\Software\\Mirel Software"));
        ASSERT_TRUE(Dir.isValid());
    }

    // Builds the name only and makes nothing on disk; a subfolder in Name has to be created by the
    // test itself.
    QString Path(const QString &Name) const { return Dir.path() + QLatin1Char('/') + Name; }

    // Building the window already reads the settings and the language, so registry values and
    // class overrides have to be in place before this call.
    static std::unique_ptr<TMainF> NewForm() { return std::make_unique<TMainF>(); }

    // A form showing the library of FileName, opened through the open command.
    std::unique_ptr<TMainF> FormWith(const QString &FileName)
    {
        auto form = NewForm();
        ModalScript script;
        // The one queued answer is enough: a new window has no unsaved changes, so the open
        // command goes straight to its file dialog. A file that opens with a warning, such as one
        // with duplicate numbers, would fail the message check below.
        script.file(FileName);
        Trigger(*form, "acOpenLib");
        EXPECT_TRUE(script.messages().isEmpty());
        return form;
    }

    static void WriteRegInt(const QString &Key, const QString &Name, qint32 Value)
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(Key, true));
        reg.WriteInteger(Name, Value);
    }
};

// ---------------------------------------------------------------------------------------------------------------
// Window parts, start-up and settings

TEST_F(MainWindow, ActionsStartWithTheirImagesStatesAndPlaces)
{
    auto form = NewForm();
    // The cell pages are in their place, their contents made when first reached (here by the checks below).
    EXPECT_EQ(form->tvLineL.Peek(), nullptr);
    // Peek() looks without making anything, while -> on the same member makes the widget when it
    // is not there yet. Checks that something does not exist therefore have to use Peek() and come
    // before the first ->.
    EXPECT_EQ(form->pbPointC.Peek(), nullptr);
    EXPECT_TRUE(form->tsEditArea->children().isEmpty());
    // Image is the action's place in the picture list, -1 for an action without a picture. Enabled
    // is the state with an empty library and nothing selected, which is why most symbol, cell and
    // layer commands start disabled while acNewSymbol does not.
    struct TRow {
        const char *Name;
        int Image;
        bool Enabled;
    };
    const TRow rows[] = {
        {"acNewLib", 3, true},          {"acOpenLib", 5, true},          {"acSaveLib", 4, true},
        {"acSaveAsLib", -1, true},      {"acClose", -1, true},           {"acOptions", 29, true},
        {"acSymbolList", -1, true},     {"acNewSymbol", 36, true},       {"acDuplicateSymbol", 37, false},
        {"acDeleteSymbol", 38, false},  {"acSortUpSymbol", 54, true},    {"acSortDownSymbol", 55, true},
        {"acZoomIn", 13, false},        {"acZoomOut", 14, false},        {"acRefresh", 15, false},
        {"acCellNew", 39, false},       {"acCellDuplicate", 40, false},  {"acCellEdit", 42, false},
        {"acCellDelete", 41, false},    {"acCellSetDefault", 43, false}, {"acCellSetDraft", 44, false},
        {"acCellCloseEdit", 33, false}, {"acLayerNew", 46, false},       {"acLayerDup", 47, false},
        {"acLayerDel", 48, false},      {"acBringToFront", 49, false},   {"acMoveUp", 52, false},
        {"acMoveDown", 51, false},      {"acSendToBack", 50, false},     {"acLLayerSolid", -1, true},
        {"acALayerDashL", -1, true},    {"acOpenPicture", 34, true},     {"acExportPicture", 35, true},
        {"acPointWidth", 25, true},     {"acPointHeight", 26, true},     {"acPointEdit", 53, true},
        {"acPointTL", 16, true},        {"acPointMC", 20, true},         {"acPointBR", 24, true},
    };
    for (const TRow &r : rows) {
        QAction *a = ActionOf(*form, r.Name);
        EXPECT_EQ(ControlImageIndex(a), r.Image) << r.Name;
        EXPECT_EQ(a->isEnabled(), r.Enabled) << r.Name;
        // Compares two yes/no values: for "acSaveLib" the right side is false, so its shortcut
        // must not be empty, and for the other rows it is true, so they must have none.
        EXPECT_EQ(a->shortcut().isEmpty(), QByteArray(r.Name) != "acSaveLib") << r.Name;
    }
    EXPECT_EQ(ActionOf(*form, "acSaveLib")->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
    EXPECT_FALSE(ActionOf(*form, "acRefresh")->isVisible());
    // 56 pictures have the places 0 to 55; 55 is the highest one in the table above, at
    // acSortDownSymbol.
    EXPECT_EQ(form->imList.Count(), 56);
    // The icons draw their pictures when first shown: the same pixels as the picture list, disabled forms too.
    TImageList pictures;
    BuildMainImages(pictures);
    ASSERT_EQ(pictures.Count(), 56);
    for (int i = 0; i < pictures.Count(); ++i) {
        const QIcon icon = form->imList.Icon(i);
        // Asked for 32 by 32, the icon still offers 16 by 16, so the pictures are not blown up.
        EXPECT_EQ(icon.actualSize(QSize(32, 32)), QSize(16, 16)) << i;
        // QImage treats images of different pixel formats as unequal, whatever they show, so both
        // sides are brought to one format before they are compared.
        EXPECT_EQ(icon.pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
                  pictures.Image(i).convertToFormat(QImage::Format_ARGB32_Premultiplied))
            << i;
        EXPECT_FALSE(icon.pixmap(QSize(16, 16), QIcon::Disabled).isNull()) << i;
    }
    EXPECT_EQ(ActionOf(*form, "acOptions")->icon().pixmap(QSize(16, 16)).toImage().convertToFormat(
                  QImage::Format_ARGB32_Premultiplied),
              pictures.Image(29).convertToFormat(QImage::Format_ARGB32_Premultiplied));
    // 56 is one past the last place; it gives a null icon.
    EXPECT_TRUE(form->imList.Icon(56).isNull());

    // Menus and toolbars in their order; "|" is a separator.
    const auto names = [](const QList<QAction *> &Items) {
        // Joins the object names into one string, so that order, separators and missing entries
        // are checked in a single comparison. An action without an object name adds an empty word,
        // which leaves two spaces in a row and fails the comparison too.
        QStringList list;
        for (QAction *a : Items)
            list << (a->isSeparator() ? QStringLiteral("|") : a->objectName());
        return list.join(QLatin1Char(' '));
    };
    EXPECT_EQ(names(form->tmLibrary->actions()), "acNewLib acOpenLib | acSaveLib acSaveAsLib | acClose");
    EXPECT_EQ(names(form->tmTools->actions()), "acOptions acSymbolList");
    EXPECT_EQ(names(form->tbLibrary->actions()), "acNewLib acOpenLib acSaveLib");
    EXPECT_EQ(names(form->tbCell->actions()),
              "acCellNew acCellDuplicate | acCellEdit | acCellDelete | acCellSetDefault acCellSetDraft");
    EXPECT_EQ(names(form->tbSymbol->actions()),
              "acNewSymbol acDuplicateSymbol | acDeleteSymbol | acSortUpSymbol acSortDownSymbol");
    EXPECT_EQ(names(form->tbMoveLayer->actions()), "acBringToFront acMoveUp acMoveDown acSendToBack");
    const QString itemsOrder = "acNewSymbol acDuplicateSymbol | acDeleteSymbol | acCellNew acCellDuplicate | "
                               "acCellEdit | acCellDelete | acCellSetDefault acCellSetDraft";
    EXPECT_EQ(names(form->pmSymbolList->actions()), itemsOrder);
    EXPECT_EQ(names(form->pmEditItems->actions()), itemsOrder);
    EXPECT_EQ(names(form->tmEdit->actions()), itemsOrder); // linked to pmEditItems
    EXPECT_EQ(names(form->pmEditCell->actions()),
              "miLayerNew2Item acLayerDup acLayerDel | acBringToFront acMoveUp acMoveDown acSendToBack");
    EXPECT_EQ(names(form->pmLNewLayer->actions()),
              "acLLayerSolid acLLayerDash acLLayerSolidMulti acLLayerDashMulti | acLLayerHatch acLLayerHatchDash "
              "acLLayerHatchMulti acLLayerHatchDashMulti | acLLayerElements");
    EXPECT_EQ(names(form->pmANewLayer->actions()),
              "acALayerSolid acALayerHatch acALayerTexture | acALayerSolidL acALayerDashL");
    EXPECT_EQ(names(form->pmMoreTabs->actions()), "mePoints meLines meAreas |");
    EXPECT_EQ(names(form->tmWindows->actions()), "mePoints meLines meAreas |");
    EXPECT_EQ(TMainF::PopupMenuOf(form->tvPoints), form->pmSymbolList);
    EXPECT_EQ(TMainF::PopupMenuOf(form->tvAreaL), form->pmEditCell);

    // Parts that start a certain way.
    EXPECT_FALSE(form->sbCloseTab->isEnabled());
    // The tab bar has one tab for each kind of symbol, while the stack behind it has six pages:
    // the three lists and the three cell editors.
    EXPECT_EQ(form->tsSymbols->count(), 3);
    EXPECT_EQ(form->pgLib->count(), 6);
    EXPECT_EQ(form->pgLib->currentWidget(), form->tsPoints);
    EXPECT_EQ(form->dockWidgetArea(form->tbProperties), Qt::RightDockWidgetArea);
    // The zoom and scale boxes are made when first reached, not with the window; then as they always were.
    EXPECT_EQ(form->teZoom.Peek(), nullptr);
    EXPECT_EQ(form->findChild<QComboBox *>(QStringLiteral("teScale")), nullptr);
    EXPECT_EQ(form->teZoom->currentText(), "100");
    // The box that can be found by its name among the window's children has to be the very one the
    // member holds.
    EXPECT_EQ(form->findChild<QComboBox *>(QStringLiteral("teScale")), form->teScale.Peek());
    EXPECT_EQ(form->teScale->currentText(), "5000");
    EXPECT_EQ(form->teRelScale->currentText(), "1000");
    // The window has not been shown, so isVisible() would be false in any case. isVisibleTo()
    // tells whether the box would appear if the window did.
    EXPECT_FALSE(form->teZoom->isVisibleTo(form.get()));
    EXPECT_EQ(form->Zoom(), 100);
    EXPECT_EQ(form->Scale(), 5000);
    EXPECT_EQ(form->RelScale(), 1000);
    EXPECT_FALSE(form->Modified());
    EXPECT_TRUE(form->FileName().isEmpty());
    ASSERT_NE(form->Library(), nullptr);
    EXPECT_TRUE(form->Library()->IsEmpty());
    EXPECT_NE(form->DataConvert(), nullptr);
}

// Shows one cell page and then looks at all three: reaching the line page makes the point and area
// pages as well, and widgets made this late still need their texts, menus and handlers.
TEST_F(MainWindow, ACellPageShownFirstMakesTheCellPagesWithTheirTextsAndMenus)
{
    auto form = NewForm();
    ASSERT_EQ(form->tvLineL.Peek(), nullptr);
    // Turning the stack to the page is the trigger here; no member of the page is touched first,
    // so the Peek() after it shows the effect of the page change alone.
    form->pgLib->setCurrentIndex(form->pgLib->indexOf(form->tsEditLine));
    ASSERT_NE(form->tvLineL.Peek(), nullptr);
    EXPECT_EQ(form->tsEditLine->findChild<TUniTreeView *>(QStringLiteral("tvLineL")), form->tvLineL.Peek());
    EXPECT_EQ(form->tsEditPoint->findChild<QWidget *>(QStringLiteral("pbPointC")), form->pbPointC.Peek());
    // The expected text comes from the window's own language manager, so the check does not depend
    // on the wording in the language files.
    const auto t = [&form](const char *Key) { return form->Language()->getText(QLatin1String(Key)); };
    EXPECT_EQ(form->laLayerCell->text(), t("caGLRToolbarCell"));
    EXPECT_EQ(form->rbASizeType2->text(), t("caSLPoEditKind2"));
    EXPECT_EQ(form->hcLayerA->model()->headerData(1, Qt::Horizontal).toString(), t("caSymLibSize"));
    EXPECT_EQ(TMainF::PopupMenuOf(form->tvLineL), form->pmEditCell);
    EXPECT_EQ(TMainF::PopupMenuOf(form->pbPointC), form->pmPointCell);
    // Handlers set on the widgets have to be there from the moment they are made, or the tree
    // would list no lines' changes and the picture box would stay unpainted.
    EXPECT_TRUE(bool(form->tvAreaL->OnBeforeSetLine));
    EXPECT_TRUE(bool(form->pbAreaC->OnPaint));
}

TEST_F(MainWindow, FirstStartPlacesTheToolbarsAndClosingStoresWindowAndLayout)
{
    // The main program's own toolbar entry sits beside the editor's and is never touched.
    WriteRegInt(GLRToolBarsKey + QStringLiteral("\\mr2001_toolbar_Standard"), QStringLiteral("DockRow"), 7);
    // The value written above belongs to a toolbar this window does not have. The last checks of
    // the test read that key again and expect its one value unchanged and no other beside it.
    auto form = NewForm();
    EXPECT_EQ(form->windowTitle(), EnglishText("caGLRMain") + " " + EnglishText("caGLRNewLibrary"));

    // Menu bar alone on the first row, then tbLibrary, tbTools and the five others.
    TToolBars *bars = form->ToolBars();
    // FindByName gives the place in the list and GetItem the entry itself; DockRow and DockPos are
    // read from these entries and not from the toolbar widgets.
    const auto item = [bars](const char *Name) { return bars->GetItem(bars->FindByName(QLatin1String(Name))); };
    EXPECT_EQ(item("tbMainMenu")->DockRow, 0);
    for (const char *name : {"tbLibrary", "tbTools", "tbSymbol", "tbCell", "tbLayer", "tbMoveLayer", "tbZoom"}) {
        EXPECT_EQ(item(name)->DockRow, 1) << name;
        EXPECT_EQ(item(name)->Dock, tdTop) << name;
    }
    EXPECT_LT(item("tbLibrary")->DockPos, item("tbTools")->DockPos);
    // DockPos need not be unique: these five toolbars share the place right after tbTools. With
    // tbTools at place 2, for example, each of them has 3.
    for (const char *name : {"tbSymbol", "tbCell", "tbLayer", "tbMoveLayer", "tbZoom"})
        EXPECT_EQ(item(name)->DockPos, item("tbTools")->DockPos + 1) << name;

    // Moves the window away from its starting place, so the numbers read back below can only come
    // from what the close stored.
    form->move(30, 40);
    form->resize(700, 500);
    ASSERT_TRUE(form->close());
    // A closed window has given up its library. Other tests use the null pointer as the sign that
    // a close went through.
    EXPECT_EQ(form->Library(), nullptr);

    TRegistry reg(true);
    ASSERT_TRUE(reg.OpenKeyReadOnly(GLRMainWindowKey));
    EXPECT_FALSE(reg.ReadBool("Maximize"));
    EXPECT_EQ(reg.ReadInteger("Left"), 30);
    EXPECT_EQ(reg.ReadInteger("Top"), 40);
    EXPECT_EQ(reg.ReadInteger("Width"), 700);
    EXPECT_EQ(reg.ReadInteger("Height"), 500);
    for (const char *name : {"tbMainMenu", "tbLibrary", "tbTools", "tbZoom", "tbProperties"})
        EXPECT_TRUE(reg.KeyExists("\\" + GLRToolBarsKey + "\\" + name)) << name;
    ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("\\") + GLRToolBarsKey + QStringLiteral("\\tbProperties")));
    EXPECT_EQ(reg.ReadString("DockedTo"), "tbMultiDockRight");
    ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("\\") + GLRToolBarsKey + QStringLiteral("\\mr2001_toolbar_Standard")));
    EXPECT_EQ(reg.GetValueNames(), QStringList{"DockRow"});
    EXPECT_EQ(reg.ReadInteger("DockRow"), 7);
    // The close has to have stored the options too, though none was changed here.
    ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("\\") + GLROptionsBasePath + QStringLiteral("\\Environment")));
}

// Runs two windows on the same stored bounds, first without and then with the maximised flag, so
// that the flag is the only reason for the second one to ignore them.
TEST_F(MainWindow, StoredWindowStateIsRestored)
{
    // Stored bounds are applied; a maximised window reads and writes no bounds.
    WriteRegInt(GLRMainWindowKey, "Left", 15);
    WriteRegInt(GLRMainWindowKey, "Top", 25);
    WriteRegInt(GLRMainWindowKey, "Width", 640);
    WriteRegInt(GLRMainWindowKey, "Height", 480);
    {
        auto form = NewForm();
        EXPECT_FALSE(form->isMaximized());
        EXPECT_EQ(form->pos(), QPoint(15, 25));
        EXPECT_EQ(form->size(), QSize(640, 480));
    }
    WriteRegInt(GLRMainWindowKey, "Maximize", 1);
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(GLRMainWindowKey, false));
        // With the width gone, the close of a maximised window shows whether it writes bounds: if
        // it did, the value would be there again at the end of the test.
        reg.DeleteValue("Width");
    }
    auto form = NewForm();
    EXPECT_TRUE(form->windowState() & Qt::WindowMaximized);
    EXPECT_NE(form->pos(), QPoint(15, 25));
    ASSERT_TRUE(form->close());
    TRegistry reg(true);
    ASSERT_TRUE(reg.OpenKeyReadOnly(GLRMainWindowKey));
    EXPECT_TRUE(reg.ReadBool("Maximize"));
    // Still the number stored at the beginning, not the place of the maximised window.
    EXPECT_EQ(reg.ReadInteger("Left"), 15);
    EXPECT_FALSE(reg.ValueExists("Width"));
}

// A stored place off every screen, or of no usable size, leaves the window where it starts without one.
TEST_F(MainWindow, AStoredPlacementOffEveryScreenFallsBackToTheDefault)
{
    // Taken from a window that started with nothing stored, so the test does not depend on the
    // size of the screen it runs on.
    QRect designed;
    {
        auto form = NewForm();
        designed = QRect(form->pos(), form->size());
    }
    // The places lie off to the upper left, to the right and below; then come a negative width and
    // a zero height at a usable place. The last pair tests large numbers: 2147483000 + 640 =
    // 2147483640 is only 7 below the largest 32-bit integer, so any further sum in the check could
    // run over.
    const struct {
        int Left, Top, Width, Height;
    } cases[] = {{-30000, -30000, 640, 480}, {100000, 20, 640, 480}, {20, 90000, 640, 480},
                 {15, 25, -5, 480},          {15, 25, 640, 0},       {2147483000, 2147483000, 640, 480}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.Left << "," << c.Top << " " << c.Width << "x" << c.Height);
        WriteRegInt(GLRMainWindowKey, "Left", c.Left);
        WriteRegInt(GLRMainWindowKey, "Top", c.Top);
        WriteRegInt(GLRMainWindowKey, "Width", c.Width);
        WriteRegInt(GLRMainWindowKey, "Height", c.Height);
        auto form = NewForm();
        EXPECT_EQ(QRect(form->pos(), form->size()), designed);
    }
}

// A settings store that cannot be read is named in a message at the start; the editor works on its defaults and
// leaves the store byte for byte as it was, also after a change of the options and the close.
TEST_F(MainWindow, AnUnreadableSettingsStoreIsNamedAndLeftAsItIs)
{
    const QString store = TRegistry::StoreFolder() + QLatin1Char('/') + RootKeyName(HKEY_CURRENT_USER)
        + QStringLiteral(".reg");
    // The last line names a value but gives neither a quoted string nor a typed number after the
    // equals sign, so it cannot be read as a value.
    const QByteArray damaged = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Mirel Software]\n\"Broken\"=oops\n";
    {
        QFile file(store);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The inner block closes the file before the window is built; otherwise the bytes might
        // still sit in the buffer when the store is read.
        file.write(damaged);
    }
    {
        ModalScript script;
        auto form = NewForm();
        // The window reads several keys while it starts, yet the damaged store must be reported
        // just once.
        ASSERT_EQ(script.messages().size(), 1);
        EXPECT_TRUE(script.messages().at(0).Text.contains(store)) << script.messages().at(0).Text.toStdString();
        EXPECT_EQ(script.messages().at(0).Icon, 48);
        ASSERT_TRUE(form->close());
        EXPECT_EQ(script.messages().size(), 1); // said once
    }
    QFile file(store);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Compares the whole content, so a store that was tidied up or written anew with defaults
    // fails as well.
    EXPECT_EQ(file.readAll(), damaged);
    file.close();
    // The store file is shared by the tests that follow. They need one that can be read, and
    // SetUp() only deletes a key in it.
    QFile::remove(store);
}

// Values a file made elsewhere stores outside the choices show as their number with a warning word, in the tree
// and in the grid, and are written back unchanged. The panel caption follows a renumber, and the list header
// another library's open.
TEST_F(MainWindow, OutOfRangeStoredValuesShowAsNumbersAndAreKept)
{
    auto lib = SampleLibrary();
    TSymbolItem_ *tree = lib->Points->GetSymbol(0);
    // Add() returns the place of the new cell, which GetCell() turns back into a pointer. The
    // library owns the cell from then on.
    TSymbolCell_ *cell = tree->GetCell(tree->Add(tree->CreateCell()));
    // Set directly on the object, past the choices the grid offers, to get a file such as another
    // program might have written.
    cell->SizeType = 3;
    ASSERT_EQ(lib->SaveToFile(Path("odd.sli")), 0);
    auto form = FormWith(Path("odd.sli"));
    form->show();
    TNodePoint *node = form->tvPoints->Root()->GetChild(0);
    node->SetExpanded(true);
    form->tvPoints->GoToNode(node->GetChild(0));
    TPropertyEditor &grid = *form->PropEditor();
    // The expected text is built from the number and the warning word: "3 ", followed by the text
    // of the key.
    const QString shown = QStringLiteral("3 ") + EnglishText("caGLRUnknownValue");
    EXPECT_EQ(grid.Items().GetItem(0)->GetValueText(), shown);
    form->tvPoints->viewport()->grab(); // the tree line paints the number too
    ModalScript script;
    script.file(Path("odd-again.sli"));
    Trigger(*form, "acSaveAsLib");
    // A second library reads the written file, so the 3 has gone through load, display and save
    // before it is compared.
    TSymbolLibrary_ check;
    ASSERT_EQ(check.LoadFromFile(Path("odd-again.sli")), 0);
    EXPECT_EQ(check.Points->GetSymbol(0)->GetCell(0)->SizeType, 3);
    qint32 value = 0;
    // Text and number must lead back to each other, or an edit of such a row would change the
    // value. -2 checks that the minus sign survives the way there and back.
    EXPECT_TRUE(UnknownChoiceValue(UnknownChoiceText(nullptr, -2), value));
    EXPECT_EQ(value, -2);

    // A renumbered symbol: the panel names it by its new number.
    form->tvPoints->GoToNode(node);
    // The first row of a symbol holds its number. SetEditText() only fills the editor;
    // EndPropEdit() is what offers the text to the symbol and gives true when it was taken.
    grid.SelectItem(0);
    grid.SetEditText(QStringLiteral("4242"), true, false);
    ASSERT_TRUE(form->EndPropEdit());
    EXPECT_TRUE(form->paSelectedObject->text().contains(QStringLiteral("4242"))) << form->paSelectedObject->text().toStdString();
    EXPECT_FALSE(form->paSelectedObject->text().contains(QStringLiteral("1001")));

    // Another library opened while a cell's edit tab is shown: the list page's header comes back with it.
    const QString listHeader = form->paHeader->text();
    // The header text was noted while the list page was shown, before the cell editor puts its own
    // text in the same label.
    form->tvPoints->GoToNode(node->GetChild(0));
    Trigger(*form, "acCellEdit");
    ASSERT_NE(form->paHeader->text(), listHeader);
    // Takes back the change made by the renumbering. The open command would otherwise ask about
    // unsaved changes first, and the script below has only a file name to offer.
    form->SetModified(false);
    ASSERT_EQ(lib->SaveToFile(Path("other.sli")), 0);
    ModalScript again;
    again.file(Path("other.sli"));
    Trigger(*form, "acOpenLib");
    EXPECT_EQ(form->paHeader->text(), listHeader);
}

// The property panel as stored: docked where it starts or elsewhere, floating, shown or hidden; the shown window
// has it so, and closing stores it so again.
TEST_F(MainWindow, StoredPanelLayoutIsRestoredAndStoredAgain)
{
    const struct {
        const char *DockedTo;
        int Visible; // -1: not stored
        Qt::DockWidgetArea Area;
        bool Floating, Shown;
    } cases[] = {
        {"tbMultiDockRight", 1, Qt::RightDockWidgetArea, false, true},
        {"tbMultiDockRight", 0, Qt::RightDockWidgetArea, false, false},
        {"tbMultiDockRight", -1, Qt::RightDockWidgetArea, false, true},
        {"tbMultiDockLeft", 1, Qt::LeftDockWidgetArea, false, true},
        {"tbMultiDockBottom", 0, Qt::BottomDockWidgetArea, false, false},
        {"+", 1, Qt::RightDockWidgetArea, true, true},
    };
    const QString key = QStringLiteral("\\") + GLRToolBarsKey + QStringLiteral("\\tbProperties");
    for (const auto &c : cases) {
        // Each turn needs an empty key, because the close of the turn before has stored a layout.
        // The third case leaves Visible unwritten and expects the panel shown; without the reset
        // it would read the "hidden" stored by the second.
        SetUp();
        {
            TRegistry reg;
            ASSERT_TRUE(reg.OpenKey(key, true));
            reg.WriteString("DockedTo", QLatin1String(c.DockedTo));
            // A missing value is a case of its own and has to count as shown, so -1 writes nothing
            // at all instead of some default.
            if (c.Visible >= 0)
                reg.WriteBool("Visible", c.Visible != 0);
        }
        auto form = NewForm();
        form->show();
        processEvents();
        EXPECT_EQ(form->tbProperties->isFloating(), c.Floating) << c.DockedTo << " " << c.Visible;
        // A floating panel has no side to compare; for it, the stored "+" is checked after the
        // close instead.
        if (!c.Floating) {
            EXPECT_EQ(form->dockWidgetArea(form->tbProperties), c.Area) << c.DockedTo << " " << c.Visible;
        }
        EXPECT_EQ(form->tbProperties->isVisible(), c.Shown) << c.DockedTo << " " << c.Visible;
        ASSERT_TRUE(form->close());
        TRegistry reg(true);
        ASSERT_TRUE(reg.OpenKeyReadOnly(key));
        // The layout has to come out as it went in, so that opening and closing the window over
        // and over does not move the panel.
        EXPECT_EQ(reg.ReadString("DockedTo"), QLatin1String(c.DockedTo)) << c.Visible;
        EXPECT_EQ(reg.ReadBool("Visible"), c.Shown) << c.DockedTo << " " << c.Visible;
    }
}

// Mixes values of the wrong type with a good one. Top is a proper integer and must still be
// applied, which shows that one bad value does not make the window drop the others in the same
// key.
TEST_F(MainWindow, StoredValuesOfAnotherTypeCountAsMissing)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(GLRMainWindowKey, true));
    reg.WriteString("Maximize", "1");
    reg.WriteString("Left", "15");
    reg.WriteInteger("Top", 25);
    reg.CloseKey();
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\") + GLRToolBarsKey + QStringLiteral("\\tbProperties"), true));
    reg.WriteInteger("DockedTo", 3);
    reg.CloseKey();
    auto form = NewForm();
    EXPECT_FALSE(form->windowState() & Qt::WindowMaximized);
    EXPECT_EQ(form->pos().y(), 25);
    // A string "15" must not be turned into the number 15.
    EXPECT_NE(form->pos().x(), 15);
    // The right side is where the panel docks when nothing usable is stored.
    EXPECT_EQ(form->dockWidgetArea(form->tbProperties), Qt::RightDockWidgetArea);
    EXPECT_TRUE(form->close());
}

// Two windows one after the other: the first changes the layout and stores it by closing, the
// second must start with it rather than with the first-start arrangement.
TEST_F(MainWindow, StoredToolbarLayoutReplacesTheFirstStartOne)
{
    {
        auto form = NewForm();
        TToolBarItem *zoom = form->ToolBars()->GetItem(form->ToolBars()->FindByName("tbZoom"));
        zoom->DockTo(tdLeft, 0, 0);
        zoom->SetVisible(false);
        // DockTo() and SetVisible() change the entry in the list; ApplyLayout() carries the
        // entries over to the real toolbars.
        form->ToolBars()->ApplyLayout();
        ASSERT_TRUE(form->close());
    }
    auto form = NewForm();
    EXPECT_EQ(form->toolBarArea(form->tbZoom), Qt::LeftToolBarArea);
    EXPECT_TRUE(form->tbZoom->isHidden());
    // A toolbar that was not moved stays at the top, so the stored layout holds more than the one
    // change.
    EXPECT_EQ(form->toolBarArea(form->tbCell), Qt::TopToolBarArea);
}

// ---------------------------------------------------------------------------------------------------------------
// Language

TEST_F(MainWindow, LanguageFilesAreLoadedAtStartAndOnReload)
{
    struct TCase {
        const char *Stored; // nullptr: no value
        const char *Language;
    };
    for (const TCase &c : {TCase{nullptr, "en"}, TCase{"", "en"}, TCase{"de", "de"}}) {
        // Removes the language stored in the turn before, so that the case without a value really
        // finds none.
        SetUp();
        if (c.Stored) {
            TRegistry reg;
            ASSERT_TRUE(reg.OpenKey(GLRLanguageKey, true));
            reg.WriteString("CurrentLanguage", QLatin1String(c.Stored));
        }
        ComPtr<TRecordingLanguage> lm(new TRecordingLanguage);
        // While this object lives, asking for the language manager's class yields the recorder.
        // The lambda refers to lm, so lm has to be declared first; the window comes last and is
        // therefore destroyed before both.
        TComClassOverride use(PROGID_MRLANGUAGEMANAGER, [&lm]() { return ComPtr<IUnknown>(lm.get()); });
        auto form = NewForm();
        const QString folder = ProgramFolder() + QStringLiteral("/languages");
        EXPECT_EQ(lm->Languages, QStringList{c.Language});
        // Two loads from the same folder, the language's own files before the general ones: for a
        // stored "de", first "*.de" and then "*.lng".
        EXPECT_EQ(lm->Masks, (QStringList{QStringLiteral("*.") + c.Language, "*.lng"})) << c.Language;
        EXPECT_EQ(lm->Folders, (QStringList{folder, folder}));

        form->Options()->SetCurrentLanguage("cs");
        form->ReloadLanguage();
        EXPECT_EQ(lm->Languages.last(), "cs");
        // mid(2) skips the two masks of the start. What remains shows that a reload adds the new
        // language's files only and does not read "*.lng" a second time.
        EXPECT_EQ(lm->Masks.mid(2), QStringList{"*.cs"});
    }
}

// Reads the settings and texts through ReadMainTexts on a second thread and builds the window from
// the result. The recorder's lists show how often and in which order the reading took place.
TEST_F(MainWindow, TextsReadOnAnotherThreadBeforeTheWindowGiveTheSameWindow)
{
    // The program reads the texts and options on a thread of its own while it makes its application object, and
    // builds the window from them: the stored language and options reach the window as they do when it reads them
    // itself, and a failure to read them comes out where the window is built.
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(GLRLanguageKey, true));
        reg.WriteString("CurrentLanguage", "de");
    }
    WriteRegInt(GLROptionsBasePath + QStringLiteral("\\Environment"), QStringLiteral("AThumbW"), 77);
    ComPtr<TRecordingLanguage> lm(new TRecordingLanguage);
    TComClassOverride use(PROGID_MRLANGUAGEMANAGER, [&lm]() { return ComPtr<IUnknown>(lm.get()); });
    const QString folder = ProgramFolder();
    // The async policy forces a thread of its own. With the default policy the call might be put
    // off until get() and then run on this thread, and the test would show nothing.
    std::future<TMainTexts> texts = std::async(std::launch::async, ReadMainTexts, folder);
    // get() waits for the reading to end before the window is built, and would throw here whatever
    // the reading threw.
    TMainF form(texts.get());
    // One entry, not two: the window uses the texts it was handed and does not set the language
    // again. The masks and folders below show the same for the files.
    EXPECT_EQ(lm->Languages, QStringList{"de"});
    EXPECT_EQ(lm->Masks, (QStringList{"*.de", "*.lng"}));
    EXPECT_EQ(lm->Folders, QStringList(2, folder + QStringLiteral("/languages")));
    EXPECT_EQ(form.Options()->CurrentLanguage(), QStringLiteral("de"));
    EXPECT_EQ(form.Options()->AreaThumbWidth(), 77);
    EXPECT_EQ(form.tmLibrary->title(), QStringLiteral("T:miGLRLibrary"));

    // Takes the place of the override above, which is still alive, so the next reading finds no
    // language manager.
    TComClassOverride none(PROGID_MRLANGUAGEMANAGER, []() { return ComPtr<IUnknown>(); });
    std::future<TMainTexts> failed = std::async(std::launch::async, ReadMainTexts, folder);
    // An exception on the other thread is kept in the future and thrown again by get(), on the
    // thread that asks for the result.
    EXPECT_THROW(failed.get(), Exception);
}

// With the recorder in place, each shown text names the key and the lookup it came from, so a
// swapped or forgotten text is seen without knowing any translation.
TEST_F(MainWindow, EveryElementShowsTheTextOfItsKey)
{
    ComPtr<TRecordingLanguage> lm(new TRecordingLanguage);
    TComClassOverride use(PROGID_MRLANGUAGEMANAGER, [&lm]() { return ComPtr<IUnknown>(lm.get()); });
    auto form = NewForm();
    TMainF &f = *form;
    // A header view has no texts of its own; they are kept in its model, column by column.
    const auto header = [](QHeaderView *h, int s) { return h->model()->headerData(s, Qt::Horizontal).toString(); };
    struct TRow {
        QString Shown;
        QString Expected;
    };
    const auto t = [](const char *Key) { return QStringLiteral("T:") + QLatin1String(Key); };
    const auto hint = [](const char *Stem) {
        // Qt's arg() puts its value in for both "%1" marks at once. hint("GLRNewLib") gives
        // "T:shGLRNewLib|T:lhGLRNewLib": the short hint, a bar and the long one.
        return QStringLiteral("T:sh%1|T:lh%1").arg(QLatin1String(Stem));
    };
    // Tabs and menu entries with the same key differ in how they are looked up: the tabs use
    // getText and show "T:txPoints", the menu entries use getFormText with form 4 and show
    // "F4:txPoints". The rows near the end belong to elements without a key, which keep the text
    // they were made with.
    std::vector<TRow> rows = {
        {f.tsSymbols->tabText(0), t("txPoints")},
        {f.tsSymbols->tabText(1), t("txLines")},
        {f.tsSymbols->tabText(2), t("txAreas")},
        {f.mePoints->text(), "F4:txPoints"},
        {f.meLines->text(), "F4:txLines"},
        {f.meAreas->text(), "F4:txAreas"},
        {f.paHeader->text(), "  F4:txPoints"},
        {f.tmLibrary->title(), t("miGLRLibrary")},
        {f.tmEdit->title(), t("miGLREdit")},
        {f.tmTools->title(), t("miGLRTools")},
        {f.tmWindows->title(), t("miGLRWindows")},
        {f.acCellSetDefault->text(), t("miSLPoEditSetDefault")},
        {ControlHint(f.acCellSetDefault), "T:shiSLPoEditSetDefault|T:lhiSLPoEditSetDefault"},
        {f.acOpenPicture->text(), t("caGlyEditPointOpenImage")},
        {ControlHint(f.acOpenPicture), "T:shGlyEditPointOpenImage|T:lhGlyEditPointOpenImage"},
        {f.acLayerNew->text(), t("caGlyEditNewLayer")},
        {f.miLayerNew2->title(), t("caGlyEditNewLayer")},
        {ControlHint(f.acLayerDel), "T:shGlyEditDeleteLayer|T:lhGlyEditDeleteLayer"},
        {ControlHint(f.acLayerDup), "T:shGlyEditDuplicateLayer|T:lhGlyEditDuplicateLayer"},
        {f.tbPointBasePoint->title(), t("caSLPoEditBasePoint")},
        {f.laPBasePoint->text(), t("caGLREditPointbasePoint")},
        {f.laLayerCell->text(), t("caGLRToolbarCell")},
        {f.laAreaCell->text(), t("caGLRToolbarCell")},
        {f.laLSizeType->text(), t("caSLPoEditKind")},
        {f.rbASizeType1->text(), t("caSLPoEditKind1")},
        {f.rbLSizeType2->text(), t("caSLPoEditKind2")},
        {f.laAScale->text(), t("caSLPoEditScale")},
        {f.laLMinScale->text(), t("caSLPoEditMinScale2")},
        {f.laAMaxScale->text(), t("caSLPoEditMaxScale2")},
        {header(f.hcPoints, 3), t("caSLPoEditKind")},
        {header(f.hcPoints, 5), t("caSLPoEditMaxScale3")},
        {header(f.hcPoints, 0), ""},
        {header(f.hcLines, 6), t("caSymLibLayersCount")},
        {header(f.hcAreas, 4), t("caSLPoEditMinScale3")},
        {header(f.hcLayerL, 1), t("caSymLibShapeElementFill")},
        {header(f.hcLayerL, 3), t("caSymLibWidth")},
        {header(f.hcLayerA, 1), t("caSymLibSize")},
        {header(f.hcLayerA, 4), t("caSymLibOffset")},
        {f.acLLayerSolidMulti->text(), t("caSymLibLineType_MutiSolid")},
        {ControlHint(f.acLLayerSolidMulti), t("caSymLibLineType_MutiSolid")},
        {f.acALayerDashL->text(), t("caSymLibAreaLayer_ldash")},
        {f.tbMainMenu->windowTitle(), t("caGLRToolbarMainMenu")},
        {f.tbProperties->windowTitle(), t("caGLRProperties")},
        {f.tbMoveLayer->windowTitle(), t("caGLRToolbarMoveLayer")},
        {f.tbZoom->windowTitle(), t("caGLRToolbarZoom")},
        {f.tbScale->text(), t("caSLPoEditScale")},
        {f.laZoom->text(), "%"},
        {f.laRelScale->text(), QStringLiteral("Rel. m\u011b\u0159\u00edtko")},
        {f.acZoomIn->text(), "acZoomIn"},
        {ControlHint(f.acRefresh), ""},
        {f.paSelectedObject->text(), t("caSLPoEditNone")},
        {f.windowTitle(), "T:caGLRMain T:caGLRNewLibrary"},
    };
    // One stem gives three texts of an action. For "GLRExit" these are the caption "miGLRExit",
    // the hint from "shGLRExit" and "lhGLRExit", and the tool tip from "shGLRExit" alone.
    const std::pair<QAction *, const char *> stems[] = {
        {f.acNewLib, "GLRNewLib"},           {f.acClose, "GLRExit"},           {f.acSymbolList, "GLRISymbolList"},
        {f.acCellSetDraft, "SLPoEditSetDraft"}, {f.acPointBL, "GLRBasePointBL"}, {f.acPointWidth, "SLPoEditHorByVer"},
        {f.acDeleteSymbol, "GLRDeleteItem"}, {f.acSendToBack, "SLLayerSendToBack"}, {f.acOptions, "GLRIOptions"},
    };
    for (const auto &[action, stem] : stems) {
        rows.push_back({action->text(), QStringLiteral("T:mi") + QLatin1String(stem)});
        rows.push_back({ControlHint(action), hint(stem)});
        rows.push_back({action->toolTip(), QStringLiteral("T:sh") + QLatin1String(stem)});
    }
    // A failure names the row by its place counted from 0; the rows pushed by the loop above
    // follow the table, three for each action.
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].Shown, rows[i].Expected) << "row " << i;

    // The nine base-point buttons carry their actions' whole hints.
    const std::pair<const char *, const char *> basePoints[] = {
        {"btPTL", "GLRBasePointTL"}, {"btPTC", "GLRBasePointTC"}, {"btPTR", "GLRBasePointTR"},
        {"btPML", "GLRBasePointML"}, {"btPMC", "GLRBasePointMC"}, {"btPMR", "GLRBasePointMR"},
        {"btPBL", "GLRBasePointBL"}, {"btPBC", "GLRBasePointBC"}, {"btPBR", "GLRBasePointBR"},
    };
    for (const auto &[button, stem] : basePoints)
        EXPECT_EQ(ControlHint(findControl<QToolButton>(f, button)), hint(stem)) << button;

    // A second run gives the same texts and adds nothing.
    const int menuItems = int(f.pmMoreTabs->actions().size() + f.tmLibrary->actions().size());
    // ApplyLanguage() runs again whenever the language changes, so it has to replace texts and
    // must not append tabs or menu entries.
    f.ApplyLanguage();
    EXPECT_EQ(f.tsSymbols->count(), 3);
    EXPECT_EQ(f.pmMoreTabs->actions().size() + f.tmLibrary->actions().size(), menuItems);
    EXPECT_EQ(ControlHint(f.btPMC), hint("GLRBasePointMC"));
}

// Collects the keys the window asks for while it is built and looks them up in the real English
// files. A key newly used in the window is covered without any change here.
TEST_F(MainWindow, EveryKeyOfTheWindowHasAnEnglishText)
{
    // Every key the window looks up, from the recording manager's point of view, is in the English file.
    class TKeys : public TRecordingLanguage {
    public:
        QStringList Keys;
        // The comma makes the key both noted and returned, so the window is built with the bare
        // keys as its texts.
        QString getText(const QString &key) override { return Keys << key, key; }
        QString getFormText(const QString &key, qint32) override { return Keys << key, key; }
    };
    ComPtr<TKeys> lm(new TKeys);
    TComClassOverride use(PROGID_MRLANGUAGEMANAGER, [&lm]() { return ComPtr<IUnknown>(lm.get()); });
    auto form = NewForm();
    // Made directly and not through the class factory, which would hand out the recorder while the
    // override lives.
    ComPtr<IMRLanguageManager> english(new TMRLanguageManager);
    english->addFromFolder(ProgramFolder() + QStringLiteral("/languages"), QStringLiteral("*.en"));
    QStringList keys = lm->Keys;
    // These keys are looked up only when a message or a symbol's caption is needed, not while the
    // window is built, so the recorder has not heard them. A new message key has to be added to
    // this list by hand.
    keys << "msGLRNoSaveLib" << "txWarning" << "msGLROpenLibFailed" << "msGLRLibFileMissing"
         << "msGLRLibNotLibrary" << "msGLRLibDuplicateIds" << "msGLRLibDamaged" << "msGLRSaveLibFailed"
         << "msGLRSymbolListFailed" << "txPoint" << "txLine" << "txArea";
    keys.removeDuplicates();
    // Guards against an empty result: if the window had asked some other manager, the loop below
    // would have only the dozen keys added by hand and would pass.
    EXPECT_GT(keys.size(), 150);
    for (const QString &key : keys)
        EXPECT_TRUE(english->hasText(key)) << key.toStdString();
}

// The two classes differ in weight: without the language manager the constructor throws, while
// without the number converter the window starts and DataConvert() is null.
TEST_F(MainWindow, StartFailsWithoutLanguageManagerButNotWithoutNumberConverter)
{
    {
        // The block ends this override before the second half, which needs the real language
        // manager again.
        TComClassOverride none(PROGID_MRLANGUAGEMANAGER, []() { return ComPtr<IUnknown>(); });
        EXPECT_THROW(TMainF form, Exception);
    }
    TComClassOverride none(PROGID_DATACONVERTMR, []() { return ComPtr<IUnknown>(); });
    auto form = NewForm();
    EXPECT_EQ(form->DataConvert(), nullptr);
}

TEST_F(MainWindow, CursorTableHoldsTheShapeEditorCursors)
{
    auto form = NewForm();
    // Relies on the cursor numbers from CR_ROTATE to CR_PICTURE following each other without a
    // gap; each number between them must have a picture.
    for (int number = CR_ROTATE; number <= CR_PICTURE; ++number) {
        ASSERT_TRUE(HasEditorCursor(number)) << number;
        EXPECT_FALSE(ScreenCursor(number).pixmap().isNull()) << number;
    }
    EXPECT_FALSE(HasEditorCursor(CR_PICTURE + 1));
    // A number outside the table gives the arrow, so a caller gets a usable cursor for it.
    EXPECT_EQ(ScreenCursor(CR_PICTURE + 1).shape(), Qt::ArrowCursor);
}

// ---------------------------------------------------------------------------------------------------------------
// Library files

TEST_F(MainWindow, OpenChoosesTheReaderByExtensionAndShowsTheLibrary)
{
    struct TCase {
        const char *Name;
        bool Xml;
    };
    // Only the last extension decides, and its case does not matter: "X.XML" is read as XML,
    // "a.xml.bak" as a binary library.
    for (const TCase &c : {TCase{"X.XML", true}, TCase{"a.xml.bak", false}, TCase{"b.sli", false}}) {
        const QString file = Path(QLatin1String(c.Name));
        auto lib = SampleLibrary();
        ASSERT_EQ(c.Xml ? lib->SaveToXML(file) : lib->SaveToFile(file), 0) << c.Name;
        auto form = NewForm();
        form->SetModified(true);
        ModalScript script;
        // The answers are used in the order of the dialogs: first "No" to the question about
        // unsaved changes, then the file.
        script.answer(mrNo).file(file);
        Trigger(*form, "acOpenLib");
        ASSERT_EQ(script.messages().size(), 1) << c.Name; // the unsaved-changes question
        EXPECT_EQ(script.fileDialogs().at(0).Filter, "*.sli; *.xml|*.sli; *.xml|*.sli|*.sli|*.xml|*.xml|*.*|*.*");
        EXPECT_EQ(form->Library()->Points->Count(), 2) << c.Name;
        EXPECT_EQ(form->Library()->Lines->GetSymbol(0)->Description, "Road");
        EXPECT_EQ(form->FileName(), file);
        EXPECT_EQ(form->windowTitle(), EnglishText("caGLRMain") + " " + file);
        // The open command clears the flag set above, since the changes it stood for went with the
        // old library.
        EXPECT_FALSE(form->Modified());
        // The trees list the symbols, the first point symbol is shown in the rebuilt panel.
        EXPECT_EQ(form->tvPoints->Root()->GetCount(), 2);
        EXPECT_EQ(form->tvLines->Root()->GetCount(), 1);
        EXPECT_EQ(form->PropObject().Symbol(), form->Library()->Points->GetSymbol(0));
        EXPECT_EQ(form->paSelectedObject->text(), EnglishText("txPoint") + ":1001");
        // Updates are held back while the trees and the panel are rebuilt. A lock left behind
        // would keep later changes from showing.
        EXPECT_FALSE(form->LockUpdate());
    }
}

TEST_F(MainWindow, NewReplacesTheLibraryAndAsksOnlyWithUnsavedChanges)
{
    auto lib = SampleLibrary();
    ASSERT_EQ(lib->SaveToFile(Path("lib.sli")), 0);
    auto form = FormWith(Path("lib.sli"));
    {
        ModalScript script;
        Trigger(*form, "acNewLib");
        EXPECT_TRUE(script.messages().isEmpty());
    }
    EXPECT_TRUE(form->Library()->IsEmpty());
    EXPECT_TRUE(form->FileName().isEmpty());
    EXPECT_EQ(form->windowTitle(), EnglishText("caGLRMain") + " " + EnglishText("caGLRNewLibrary"));
    EXPECT_TRUE(form->PropObject().IsNull());
    EXPECT_EQ(form->tvPoints->Root()->GetCount(), 0);

    form->SetModified(true);
    ModalScript script;
    script.answer(mrCancel);
    // The pointer is compared after the command: a cancelled "new" must leave the same library
    // object in place, not an equal one.
    TSymbolLibrary_ *before = form->Library();
    Trigger(*form, "acNewLib");
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_EQ(script.messages().at(0).Text, EnglishText("msGLRNoSaveLib"));
    EXPECT_EQ(script.messages().at(0).Title, EnglishText("txWarning"));
    EXPECT_EQ(script.messages().at(0).Icon, MB_ICONWARNING);
    EXPECT_EQ(script.messages().at(0).Buttons, mbYesNoCancel);
    EXPECT_EQ(form->Library(), before);
    EXPECT_TRUE(form->Modified());
}

// Opens a row of unusable files in a window that already shows a good one. Each attempt must end
// with an error message naming the reason and leave the library, name, changes and tree as they
// were.
TEST_F(MainWindow, BadLibraryFilesAreRefusedAndTheShownLibraryStays)
{
    // A valid binary file and an XML file to cut and spoil.
    auto sample = SampleLibrary();
    ASSERT_EQ(sample->SaveToFile(Path("good.sli")), 0);
    const QByteArray good = ReadAll(Path("good.sli"));
    QByteArray damaged = good;
    // The length 4 is given because the last byte is zero and would otherwise end the text one
    // byte early. The four bytes are the number 80005 with its lowest byte first.
    const qsizetype version = damaged.indexOf(QByteArray("\x85\x38\x01\x00", 4)); // 80005
    // A search without a hit gives -1, and the next line would then change some other byte; the
    // ASSERT ends the test before that.
    ASSERT_GT(version, 0);
    // The third byte goes from 0x01 to 0x7F, which makes 8337541 out of 80005 and leaves the rest
    // of the file intact.
    damaged[version + 2] = char(0x7F); // a version no reader knows

    struct TCase {
        const char *Name;
        QByteArray Content; // empty name of content: the file is missing
        bool Missing;
        const char *Reason;
    };
    // The reason depends on the reader, which the extension chooses. An empty ".sli" is no
    // library, while an empty ".xml" is damaged, since it is not XML at all. The good binary file
    // named ".xml" goes to the XML reader and is damaged too. "foreign.xml" is proper XML with
    // another root, so it is no library.
    const TCase cases[] = {
        {"missing.sli", {}, true, "msGLRLibFileMissing"},
        {"empty.sli", QByteArray(""), false, "msGLRLibNotLibrary"},
        {"truncated.sli", good.left(good.size() - 5), false, "msGLRLibDamaged"},
        {"foreign.sli", QByteArray("PK\x03\x04 this is no library at all"), false, "msGLRLibNotLibrary"},
        {"version.sli", damaged, false, "msGLRLibDamaged"},
        {"missing.xml", {}, true, "msGLRLibFileMissing"},
        {"empty.xml", QByteArray(""), false, "msGLRLibDamaged"},
        {"truncated.xml", QByteArray("<Library><Points><Symbol Id=\"1\""), false, "msGLRLibDamaged"},
        {"binary.xml", good, false, "msGLRLibDamaged"},
        {"foreign.xml", QByteArray("<?xml version=\"1.0\"?><Project><Layers/></Project>"), false, "msGLRLibNotLibrary"},
    };
    auto form = FormWith(Path("good.sli"));
    // Makes the open command ask first, so message 0 is that question and message 1 the error. It
    // also shows that answering "No" does not clear the flag by itself when the open then fails.
    form->SetModified(true);
    for (const TCase &c : cases) {
        const QString file = Path(QLatin1String(c.Name));
        if (!c.Missing)
            WriteAll(file, c.Content);
        TSymbolLibrary_ *before = form->Library();
        ModalScript script;
        script.answer(mrNo).file(file);
        Trigger(*form, "acOpenLib");
        ASSERT_EQ(script.messages().size(), 2) << c.Name;
        const TMessageCall &box = script.messages().at(1);
        EXPECT_EQ(box.Text, FormatMessage(EnglishText("msGLROpenLibFailed"), {file, EnglishText(c.Reason)})) << c.Name;
        EXPECT_EQ(box.Icon, MB_ICONERROR);
        EXPECT_EQ(form->Library(), before) << c.Name;
        EXPECT_EQ(form->Library()->Points->Count(), 2);
        EXPECT_EQ(form->FileName(), Path("good.sli")) << c.Name;
        EXPECT_TRUE(form->Modified()) << c.Name;
        EXPECT_EQ(form->tvPoints->Root()->GetCount(), 2);
    }
}

// A duplicate number is a warning and not an error: the library opens complete, and both symbols
// must survive a save, so that the user can renumber them.
TEST_F(MainWindow, SymbolsSharingANumberOpenWithOneWarningAndAreSavedAgain)
{
    // Two point symbols numbered 7 (and a line symbol of its own number), in both file forms.
    auto twice = std::make_unique<TSymbolLibrary_>();
    qint32 index = 0;
    twice->Points->AddNewSymbol(QStringLiteral("Tree"), 7, index);
    twice->Points->AddNewSymbol(QStringLiteral("Well"), 8, index);
    // The symbol is added under a free number and given the taken one afterwards, directly on the
    // object.
    twice->Points->GetSymbol(1)->Id = 7;
    // The same number in another kind is allowed. The expected warning names the points only, and
    // DuplicateIds() of the lines is empty further down.
    twice->Lines->AddNewSymbol(QStringLiteral("Road"), 7, index);
    ASSERT_EQ(twice->SaveToFile(Path("twice.sli")), 0);
    ASSERT_EQ(twice->SaveToXML(Path("twice.xml")), 0);

    for (const char *name : {"twice.sli", "twice.xml"}) {
        SCOPED_TRACE(name);
        const QString file = Path(QLatin1String(name));
        auto form = NewForm();
        {
            ModalScript script;
            script.file(file);
            Trigger(*form, "acOpenLib");
            ASSERT_EQ(script.messages().size(), 1);
            const TMessageCall &box = script.messages().at(0);
            EXPECT_EQ(box.Text, FormatMessage(EnglishText("msGLRLibDuplicateIds"),
                                              {file, EnglishText("txPoints") + QStringLiteral(": 7")}));
            EXPECT_EQ(box.Icon, MB_ICONWARNING);
        }
        EXPECT_EQ(form->FileName(), file);
        // Opening with a warning is no edit, so the window has nothing to save yet.
        EXPECT_FALSE(form->Modified());
        ASSERT_EQ(form->Library()->Points->Count(), 2);
        EXPECT_EQ(form->tvPoints->Root()->GetCount(), 2) << "both symbols are shown";

        // Saved and read back, both are there (the user gives them numbers of their own).
        const QString copy = Path(QStringLiteral("copy-") + QLatin1String(name));
        {
            ModalScript script;
            script.file(copy);
            Trigger(*form, "acSaveAsLib");
            EXPECT_TRUE(script.messages().isEmpty());
        }
        TSymbolLibrary_ back;
        // Load() returns the duplicate code and still fills the library; the checks after it would
        // find nothing if it stopped at the second 7.
        EXPECT_EQ(back.Load(copy), SYM_E_DUPLICATE_ID);
        ASSERT_EQ(back.Points->Count(), 2);
        EXPECT_EQ(back.Points->GetSymbol(0)->Description, QStringLiteral("Tree"));
        EXPECT_EQ(back.Points->GetSymbol(1)->Description, QStringLiteral("Well"));
        // The number is listed once, though two symbols carry it.
        EXPECT_EQ(back.Points->DuplicateIds(), QList<qint32>{7});
        EXPECT_TRUE(back.Lines->DuplicateIds().isEmpty());
    }
}

TEST_F(MainWindow, AnEmptyLibraryFileOpensAsAnEmptyLibrary)
{
    for (const char *name : {"empty-lib.xml", "empty-lib.sli"}) {
        TSymbolLibrary_ empty;
        const QString file = Path(QLatin1String(name));
        // The writer is chosen by the same extension test the library offers for names, so each
        // file holds the form its name promises.
        ASSERT_EQ(TSymbolLibrary_::IsXMLFileName(file) ? empty.SaveToXML(file) : empty.SaveToFile(file), 0);
        auto form = FormWith(file);
        EXPECT_EQ(form->FileName(), file);
        EXPECT_TRUE(form->Library()->IsEmpty());
        EXPECT_TRUE(form->PropObject().IsNull());
        EXPECT_EQ(form->paSelectedObject->text(), EnglishText("caSLPoEditNone"));
    }
}

TEST_F(MainWindow, ObjectCaptionNamesKindSymbolCellAndLayer)
{
    auto form = NewForm();
    TSymbolLibrary_ &lib = *form->Library();
    qint32 index = 0;
    // index receives the place of the new symbol, which the next line uses to fetch it.
    lib.Lines->AddNewSymbol(QStringLiteral("Road"), 1001, index);
    TLineItem_ *line = lib.Lines->GetSymbol(index);
    // A first cell that is not used again: the cell under test becomes the second one, so its
    // caption needs a real number and not just 1.
    line->Add(std::make_unique<TLineCell_>(line));
    auto *cell = static_cast<TLineCell_ *>(line->GetCell(line->Add(std::make_unique<TLineCell_>(line))));
    // Three layers, of which the caption of the last is checked. Places count from 0 in the code
    // and from 1 in the caption, so GetCell(1) and GetLayer(2) show as "[2] - 3".
    for (int i = 0; i < 3; ++i)
        cell->Layers->Add(std::make_unique<TSolidLineLayer_>(cell->Layers.get()));
    lib.Areas->AddNewSymbol(QString(), 7, index);
    TAreaItem_ *area = lib.Areas->GetSymbol(index);
    auto *areaCell = static_cast<TAreaCell_ *>(area->GetCell(area->Add(std::make_unique<TAreaCell_>(area))));
    areaCell->Layers->Add(std::make_unique<TAreaSolidLayer_>(areaCell->Layers.get()));
    const QString lineText = EnglishText("txLine"), areaText = EnglishText("txArea");
    // The casts hand over a cell or a symbol as its base type. The caption still has to say line
    // or area, so the kind must be found from the object itself.
    const std::pair<TPropObject, QString> rows[] = {
        {TPropObject(), EnglishText("caSLPoEditNone")},
        {TPropObject(line), lineText + ":1001"},
        {TPropObject(static_cast<TSymbolCell_ *>(cell)), lineText + ":1001 [2]"},
        {TPropObject(cell->Layers->GetLayer(2)), lineText + ":1001 [2] - 3"},
        {TPropObject(static_cast<TSymbolItem_ *>(area)), areaText + ":7"},
        {TPropObject(areaCell->Layers->GetLayer(0)), areaText + ":7 [1] - 1"},
    };
    for (const auto &[object, caption] : rows) {
        form->ShowProperties(object);
        EXPECT_EQ(form->GetObjectCaption(), caption);
        EXPECT_EQ(form->paSelectedObject->text(), caption);
    }
}

// Follows one save through its three results: the file on disk, the path in the shared mapping and
// the posted message that tells others to look there.
TEST_F(MainWindow, SaveWritesThePathIntoTheMappingAndPostsOneNotice)
{
    auto form = FormWith([this] {
        auto lib = SampleLibrary();
        lib->SaveToFile(Path("lib.sli"));
        return Path("lib.sli");
    }());
    form->Library()->Points->GetSymbol(0)->Description = "Oak";
    form->SetModified(true);
    TSharedMemory map;
    ASSERT_TRUE(map.Open(GlyphorShareMapName));
    EXPECT_EQ(map.Size(), GlyphorShareMapSize);
    const QByteArray path = QFile::encodeName(Path("lib.sli"));
    // Marks the byte right behind the place of the closing zero. With a path of n bytes, the path
    // takes 0 to n - 1, the zero goes to n and the mark sits at n + 1.
    ASSERT_TRUE(map.WriteBytes(path.size() + 1, QByteArray("\xAB")));

    // Made after the library is open, so only the notice of the save is counted.
    TNoticeListener listener;
    {
        ModalScript script;
        Trigger(*form, "acSaveLib");
        EXPECT_TRUE(script.messages().isEmpty());
        // The library has a file name already, so saving must not ask for one.
        EXPECT_TRUE(script.fileDialogs().isEmpty());
    }
    // The notice is posted, not sent, and reaches the listener only when the event queue is worked
    // off.
    processEvents();
    EXPECT_FALSE(form->Modified());
    // Reads n + 2 bytes: the path, its zero and the mark, which is still there only if nothing was
    // written past the zero.
    EXPECT_EQ(map.ReadBytes(0, path.size() + 2), path + QByteArray("\0\xAB", 2));
    ASSERT_EQ(listener.Notices.size(), 1u);
    // The message itself carries nothing; whoever receives it takes the path from the mapping.
    EXPECT_EQ(listener.Notices[0].WParam, 0u);
    EXPECT_EQ(listener.Notices[0].LParam, 0);
    EXPECT_EQ(RegisteredMessageName(MsgShareSave), GlyphorShareMessageSaveName);
    EXPECT_EQ(RegisteredMessageName(MsgShareOpen), GlyphorShareMessageOpenName);
    TSymbolLibrary_ check;
    ASSERT_EQ(check.LoadFromFile(Path("lib.sli")), 0);
    EXPECT_EQ(check.Points->GetSymbol(0)->Description, "Oak");
}

// The path goes as the file system names the file, whatever its characters; one whose bytes do not fit the mapping
// with the closing zero is not sent.
TEST_F(MainWindow, NoticeNeedsAPathTheMappingCanHold)
{
    auto form = NewForm();
    TSharedMemory map;
    ASSERT_TRUE(map.Open(GlyphorShareMapName));
    // Folders that bring the path to an exact length in bytes.
    const auto pathOfLength = [this](int Length) {
        QString folder = Dir.path();
        const int name = 8; // "/lib.sli"
        while (folder.size() + name + 1 < Length) {
            // Adds a slash and up to 200 characters, well under the 255 bytes a usual file system
            // allows for a name. From a folder of 20 characters to a length of 1023, four turns
            // reach 824, the fifth adds a slash and 190 more for 1015, and "/lib.sli" makes it
            // 1023.
            const int part = qMin(200, Length - name - int(folder.size()) - 1);
            folder += QLatin1Char('/') + QString(part, QLatin1Char('d'));
        }
        // The loop can stop one character short, because a further folder would need at least two:
        // a slash and a name. That one goes on the end of the last folder's name.
        folder += QString(Length - name - int(folder.size()), QLatin1Char('x'));
        QDir().mkpath(folder);
        return folder + QStringLiteral("/lib.sli");
    };
    struct TCase {
        QString File;
        bool Notice;
    };
    // The limit counts bytes with the closing zero: 1023 + 1 = 1024 still goes through, 1024 + 1
    // does not.
    const TCase cases[] = {
        {pathOfLength(1023), true},
        {pathOfLength(1024), false},
        {Path(QStringLiteral("\u5e93.sli")), true}, // no code page of the editor's texts has it
        {Path(QStringLiteral("\u010d\u00e1ry.sli")), true},
        // Fewer than 1024 characters, more than 1023 bytes.
        {[&] {
             QString folder = Dir.path();
             // The letter takes two bytes in UTF-8. Five folders of 100 letters make 1000 bytes,
             // and with five slashes and the 8 bytes of the file name 1013, to which the temporary
             // folder's own path is added. In characters the same part counts only 513.
             for (int i = 0; i < 5; ++i)
                 folder += QLatin1Char('/') + QString(100, QChar(0x10d));
             QDir().mkpath(folder);
             return folder + QStringLiteral("/lib.sli");
         }(),
         false},
    };
    for (const TCase &c : cases) {
        // Fills the whole mapping, so a path that is not sent can be told from one that was cut
        // short: after such a save every byte must still be a 'z'.
        ASSERT_TRUE(map.WriteBytes(0, QByteArray(GlyphorShareMapSize, 'z')));
        // Gives the library its name directly, so the save opens no dialog and uses the path
        // exactly as built.
        form->SetFileName(c.File);
        form->SetModified(true);
        TNoticeListener listener;
        ModalScript script;
        Trigger(*form, "acSaveLib");
        processEvents();
        // A path that is too long for the notice is no failed save: the file is written, no
        // message appears and the changes count as saved.
        EXPECT_TRUE(script.messages().isEmpty()) << c.File.size();
        EXPECT_TRUE(QFile::exists(c.File)) << c.File.size();
        EXPECT_FALSE(form->Modified());
        EXPECT_EQ(listener.Notices.size(), c.Notice ? 1u : 0u) << c.File.size();
        if (c.Notice)
            EXPECT_EQ(QFile::decodeName(map.ReadZString(0)), c.File);
        else
            EXPECT_EQ(map.ReadBytes(0, GlyphorShareMapSize), QByteArray(GlyphorShareMapSize, 'z'));
    }
    // These lines check the test's own cases, that they really lie on the sides of the limit they
    // are meant for.
    EXPECT_EQ(QFile::encodeName(cases[0].File).size(), 1023);
    EXPECT_LT(cases[4].File.size(), 1023);
    EXPECT_GT(QFile::encodeName(cases[4].File).size(), 1023);
    EXPECT_EQ(map.ReadBytes(0, 1).size(), 1);
}

// Records the normaliser's call and what the notices were at that moment.
class TRecordingNormalizer : public TComObject, public IXMLNormalize {
public:
    // Not owned; it has to be set before the save that calls Normalize(), which reads it without a
    // check.
    TNoticeListener *Listener = nullptr;
    QStringList Calls;
    // Starts at a number no check expects, so a normaliser that was not called cannot pass for one
    // that was called before any notice.
    size_t NoticesBefore = 99;
    bool Fail = false;
    void Normalize(const QString &inputPath, const QString &outputPath, qint32 &ignored) override
    {
        Calls << inputPath << outputPath;
        // Delivers what has been posted so far. A notice sent too early is then counted here, and
        // not only after the save has ended.
        processEvents();
        NoticesBefore = Listener->Notices.size();
        // The failure comes after the call and the count are noted, so both can be checked in the
        // failing case too.
        if (Fail)
            throw EOleError(QStringLiteral("normaliser failed"), E_FAIL);
        // The real work is still done, so the file afterwards is the one the program would leave.
        TXMLNormalize().Normalize(inputPath, outputPath, ignored);
    }
};

// The notice tells others that the file may be read, so it must follow the normalising. When that
// step fails, no notice goes out and the changes stay marked as unsaved.
TEST_F(MainWindow, XmlSaveIsNormalisedInPlaceBeforeTheNotice)
{
    for (const bool fail : {false, true}) {
        TNoticeListener listener;
        ComPtr<TRecordingNormalizer> normalizer(new TRecordingNormalizer);
        normalizer->Listener = &listener;
        normalizer->Fail = fail;
        TComClassOverride use(PROGID_XMLNORMALIZE, [&normalizer]() { return ComPtr<IUnknown>(normalizer.get()); });
        auto form = NewForm();
        form->SetModified(true);
        // The failing case also has the extension in capitals, which must lead to the XML form
        // just the same.
        const QString file = Path(fail ? "fail.XML" : "lib.xml");
        ModalScript script;
        script.file(file);
        Trigger(*form, "acSaveLib");
        processEvents();
        ASSERT_EQ(script.fileDialogs().size(), 1);
        EXPECT_EQ(script.fileDialogs().at(0).Filter, "*.sli|*.sli|*.xml|*.xml");
        EXPECT_TRUE(script.fileDialogs().at(0).OverwritePrompt);
        // Input and output are the same path: the file is normalised where it lies.
        EXPECT_EQ(normalizer->Calls, (QStringList{file, file}));
        EXPECT_EQ(normalizer->NoticesBefore, 0u);
        TSymbolLibrary_ check;
        // Holds for both cases: after a failed normalising the file is still a library that can be
        // read.
        EXPECT_EQ(check.LoadFromXML(file), 0);
        if (!fail) {
            EXPECT_TRUE(script.messages().isEmpty());
            EXPECT_EQ(listener.Notices.size(), 1u);
            EXPECT_FALSE(form->Modified());
            const QByteArray written = ReadAll(file);
            qint32 ignored = 0;
            // Normalising once more must change nothing, which shows that the saved file was in
            // its final form.
            TXMLNormalize().Normalize(file, file, ignored);
            EXPECT_EQ(ReadAll(file), written); // already normalised
        } else {
            ASSERT_EQ(script.messages().size(), 1);
            // The text of the exception reaches the user as it is.
            EXPECT_EQ(script.messages().at(0).Text, "normaliser failed");
            EXPECT_EQ(listener.Notices.size(), 0u);
            EXPECT_TRUE(form->Modified());
        }
    }
}

TEST_F(MainWindow, FailedSaveKeepsTheChangesAndPostsNoNotice)
{
    auto form = NewForm();
    form->SetModified(true);
    // The folders in this path do not exist, so the file cannot be created, and the name set here
    // keeps the save from asking for another.
    form->SetFileName(Path("no/such/folder/lib.sli"));
    TNoticeListener listener;
    ModalScript script;
    Trigger(*form, "acSaveLib");
    processEvents();
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_EQ(script.messages().at(0).Text, FormatMessage(EnglishText("msGLRSaveLibFailed"), {Path("no/such/folder/lib.sli")}));
    EXPECT_EQ(script.messages().at(0).Icon, MB_ICONERROR);
    EXPECT_TRUE(form->Modified());
    EXPECT_TRUE(listener.Notices.empty());
}

// Makes a save fail after the library was changed and compares the old file byte by byte. Writing
// straight over the old file would already have destroyed it at the point of failure.
TEST_F(MainWindow, AFailedSaveLeavesTheOldFileByteForByte)
{
    ASSERT_TRUE(QDir().mkpath(Path("ro")));
    auto lib = SampleLibrary();
    ASSERT_EQ(lib->SaveToFile(Path("ro/lib.sli")), 0);
    const QByteArray old = ReadAll(Path("ro/lib.sli"));
    auto form = FormWith(Path("ro/lib.sli"));
    form->Library()->Points->GetSymbol(0)->Description = "changed";
    form->SetModified(true);
    // A read-only folder; the superuser, whom folder rights do not bind, gets short writes instead.
    TNoticeListener listener;
    ModalScript script;
    if (geteuid() == 0) {
        // The limit covers the action alone. It ends with this block, before the checks write or
        // read anything.
        TShortWrites limit;
        Trigger(*form, "acSaveLib");
    } else {
        // Without the write right no file can be added to the folder or renamed in it, though the
        // rights of lib.sli itself are unchanged. The failure expected below therefore shows that
        // the save needs a new file beside the old one.
        QFile::setPermissions(Path("ro"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        Trigger(*form, "acSaveLib");
        // Given back at once, since the temporary folder could not be removed with its contents
        // otherwise.
        QFile::setPermissions(Path("ro"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    processEvents();
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_EQ(script.messages().at(0).Text, FormatMessage(EnglishText("msGLRSaveLibFailed"), {Path("ro/lib.sli")}));
    EXPECT_TRUE(form->Modified());
    EXPECT_TRUE(listener.Notices.empty());
    EXPECT_EQ(ReadAll(Path("ro/lib.sli")), old);
    // The old file is the only one left, so a half-written file from the failed save is not left
    // lying beside it.
    EXPECT_EQ(QDir(Path("ro")).entryList(QDir::Files), QStringList{"lib.sli"});
}

TEST_F(MainWindow, SaveAsCancelledKeepsNameCaptionAndChanges)
{
    auto lib = SampleLibrary();
    ASSERT_EQ(lib->SaveToFile(Path("lib.sli")), 0);
    auto form = FormWith(Path("lib.sli"));
    form->SetModified(true);
    const QString caption = form->windowTitle();
    {
        ModalScript script;
        // The dialog is opened and left without a name, which has to count as "do nothing": no
        // save under the old name either.
        script.cancelFile();
        Trigger(*form, "acSaveAsLib");
        EXPECT_EQ(script.fileDialogs().size(), 1);
    }
    EXPECT_EQ(form->FileName(), Path("lib.sli"));
    EXPECT_EQ(form->windowTitle(), caption);
    EXPECT_TRUE(form->Modified());

    ModalScript script;
    script.file(Path("copy.xml"));
    Trigger(*form, "acSaveAsLib");
    EXPECT_EQ(form->FileName(), Path("copy.xml"));
    EXPECT_EQ(form->windowTitle(), EnglishText("caGLRMain") + " " + Path("copy.xml"));
    EXPECT_FALSE(form->Modified());
    TSymbolLibrary_ check;
    EXPECT_EQ(check.LoadFromXML(Path("copy.xml")), 0);
    EXPECT_EQ(check.Points->Count(), 2);
}

// Save as writes the form of the filter the user chose, adding its extension to a name without one; a name that
// ends in a library extension keeps it and its form. The caption names the file written.
TEST_F(MainWindow, SaveAsWritesTheFormOfTheChosenFilter)
{
    auto lib = SampleLibrary();
    ASSERT_EQ(lib->SaveToFile(Path("lib.sli")), 0);
    // Filter counts from 1: 1 is "*.sli" and 2 is "*.xml". Written is the name expected on disk,
    // Xml the form expected inside it.
    struct Case {
        const char *Typed;
        int Filter;
        const char *Written;
        bool Xml;
    };
    // "mapa-z.SLI" with the XML filter stays a binary library, since its own extension wins.
    // "mapa.v1" does have a dot, but ".v1" is no library extension, so ".xml" is added to the
    // whole name.
    const Case cases[] = {
        {"mapa-x", 2, "mapa-x.xml", true},      {"mapa-s", 1, "mapa-s.sli", false},
        {"mapa-y.xml", 1, "mapa-y.xml", true}, {"mapa-z.SLI", 2, "mapa-z.SLI", false},
        {"mapa.v1", 2, "mapa.v1.xml", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Typed);
        auto form = FormWith(Path("lib.sli"));
        ModalScript script;
        script.file(Path(QLatin1String(c.Typed)), c.Filter);
        Trigger(*form, "acSaveAsLib");
        EXPECT_TRUE(script.messages().isEmpty());
        const QString written = Path(QLatin1String(c.Written));
        EXPECT_EQ(form->FileName(), written);
        EXPECT_EQ(form->windowTitle(), EnglishText("caGLRMain") + " " + written);
        // Lists the files that begin with "mapa" and expects the written one alone, so none may
        // exist under the name as it was typed.
        EXPECT_EQ(QDir(Dir.path()).entryList({QStringLiteral("mapa*")}, QDir::Files), QStringList(QLatin1String(c.Written)));
        TSymbolLibrary_ check;
        EXPECT_EQ(c.Xml ? check.LoadFromXML(written) : check.LoadFromFile(written), 0);
        EXPECT_EQ(check.Points->Count(), 2);
        QFile file(written);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // An XML file begins with "<" and the binary form does not, so the first byte tells them
        // apart without a reader that might accept both.
        EXPECT_EQ(file.peek(1) == "<", c.Xml);
        file.close();
        // The next turn lists "mapa*" again and expects to find only its own file.
        QFile::remove(written);
    }
}

// Help is printed without a display, like the main program's, and the window is never made.
TEST_F(MainWindow, HelpPrintsTheCommandLineWithoutADisplay)
{
    // A copy of this process's environment with the display settings taken out. Only the started
    // program gets it; the tests keep theirs.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QLatin1String(name));
    for (const char *word : {"--help", "-h", "/?"}) {
        SCOPED_TRACE(word);
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(ProgramFolder() + QStringLiteral("/glyphor"), {QLatin1String(word)});
        // Waits up to a minute. A program that opened its window would not end by itself and would
        // fail here.
        ASSERT_TRUE(program.waitForFinished(60000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
        const QString out = QString::fromLocal8Bit(program.readAllStandardOutput());
        EXPECT_TRUE(out.startsWith(QStringLiteral("Usage: glyphor"))) << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("--help, -h, /?"))) << out.toStdString();
        // Qt writes a complaint to this stream when it finds no display, so an empty one shows
        // that the help came before any attempt to reach it.
        EXPECT_EQ(program.readAllStandardError(), QByteArray());
    }
}

TEST_F(MainWindow, TheCaptionMarksUnsavedChangesUntilTheSave)
{
    auto lib = SampleLibrary();
    ASSERT_EQ(lib->SaveToFile(Path("lib.sli")), 0);
    auto form = FormWith(Path("lib.sli"));
    const QString clean = EnglishText("caGLRMain") + " " + Path("lib.sli");
    // What the window system shows: it adds the application's title to a title that does not end with it.
    const auto shown = [&form] {
        // Both texts are read at the time of the call, so the same lambda serves before the edit,
        // after it and after the save.
        const QString title = form->windowTitle(), name = QApplication::applicationDisplayName();
        return name.isEmpty() || title.endsWith(name) ? title : title + QStringLiteral(" \u2014 ") + name;
    };
    EXPECT_EQ(shown(), clean);
    // The new-symbol command works on the kind whose tab is chosen.
    form->tsSymbols->setCurrentIndex(0); // the points
    Trigger(*form, "acNewSymbol"); // an edit
    ASSERT_TRUE(form->Modified());
    // The star stands in front of the whole caption, and the file name after it stays readable.
    EXPECT_EQ(shown(), QStringLiteral("*") + clean);
    {
        ModalScript script;
        Trigger(*form, "acSaveLib");
    }
    EXPECT_FALSE(form->Modified());
    EXPECT_EQ(shown(), clean);
}

TEST_F(MainWindow, CtrlSSavesFromAnywhereInTheWindow)
{
    auto form = NewForm();
    form->show();
    // Qt matches shortcuts only in the active window, so the window has to be shown and made
    // active before a key is sent.
    QApplication::setActiveWindow(form.get());
    processEvents();
    form->tvPoints->setFocus();
    ModalScript script;
    script.file(Path("keyed.sli"));
    // The key goes to the tree, which has the focus, and not to the action; the save has to be
    // reached through its shortcut.
    QTest::keyClick(form->tvPoints, Qt::Key_S, Qt::ControlModifier);
    processEvents();
    EXPECT_EQ(script.fileDialogs().size(), 1);
    EXPECT_TRUE(QFile::exists(Path("keyed.sli")));
    EXPECT_EQ(form->FileName(), Path("keyed.sli"));
}

TEST_F(MainWindow, ClosingAsksForUnsavedChanges)
{
    struct TCase {
        const char *Name;
        bool Modified;
        QList<int> Answers;
        bool SaveDialog; // Yes on a never-saved library asks for a name
        const char *SaveAs; // the name chosen; nullptr cancels the dialog
        bool Closed;
    };
    // "Yes" on a library without a name opens the save dialog. Cancelling that dialog must keep
    // the window open, or the changes the user wanted to save would be lost.
    const TCase cases[] = {
        {"unchanged", false, {}, false, nullptr, true},
        {"cancel", true, {mrCancel}, false, nullptr, false},
        {"yes, dialog cancelled", true, {mrYes}, true, nullptr, false},
        {"yes, saved", true, {mrYes}, true, "closed.sli", true},
        {"no", true, {mrNo}, false, nullptr, true},
    };
    for (const TCase &c : cases) {
        auto form = NewForm();
        form->SetModified(c.Modified);
        ModalScript script;
        for (int answer : c.Answers)
            script.answer(answer);
        if (c.SaveDialog)
            c.SaveAs ? script.file(Path(QLatin1String(c.SaveAs))) : script.cancelFile();
        Trigger(*form, "acClose");
        // Each queued answer must have been asked for, and no further question may appear.
        EXPECT_EQ(script.messages().size(), c.Answers.size()) << c.Name;
        EXPECT_EQ(script.fileDialogs().size(), c.SaveDialog ? 1 : 0) << c.Name;
        EXPECT_EQ(form->Library() == nullptr, c.Closed) << c.Name;
        if (c.SaveAs) {
            EXPECT_TRUE(QFile::exists(Path(QLatin1String(c.SaveAs)))) << c.Name;
        }
    }
    EXPECT_FALSE(QFile::exists(Path("no.sli")));
}

// Leaves a refused value in the grid's editor and runs one command after another. Each must offer
// the value first and stop when it is turned down, before it asks or opens anything.
TEST_F(MainWindow, CommandsStopWhenTheGridRefusesTheTypedValue)
{
    for (const char *command : {"acNewLib", "acOpenLib", "acSaveLib", "acSaveAsLib", "acClose", "acSymbolList"}) {
        auto form = NewForm();
        form->SetModified(true);
        TPropertyEditor *grid = form->PropEditor();
        // A row of the test's own, so the refusal does not depend on what the grid shows for an
        // empty library.
        grid->Items().AddValueItem("Width", "1", false, false, 0, -1);
        int offered = 0;
        grid->OnValueChange = [&offered](QObject *, int, const QString &, QString &, bool &Accept) {
            // Counts the offers: exactly one is expected, so the command neither skips the pending
            // value nor tries it twice.
            ++offered;
            Accept = false;
        };
        grid->SelectItem(0);
        // The text is put in the editor without being handed over, as when a user types and then
        // goes straight to a menu.
        grid->SetEditText("abc", false, false);
        ModalScript script;
        // Queued so that a dialog opened against expectation would get an answer and be recorded,
        // instead of holding up the test.
        script.file(Path("never.sli"));
        Trigger(*form, command);
        EXPECT_EQ(offered, 1) << command;
        EXPECT_TRUE(script.messages().isEmpty()) << command;
        EXPECT_EQ(script.handler().FileDialogs().size(), 0) << command;
        EXPECT_EQ(grid->EditIndex(), 0) << command; // the row is selected again with its editor open
        EXPECT_NE(form->Library(), nullptr) << command;
        // Drops the file answer that no dialog has taken.
        script.handler().Clear();
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Symbol list

TEST_F(MainWindow, SymbolListExport)
{
    auto lib = SampleLibrary();
    // A tab or a line break in a description would break the list, where the tab parts the columns
    // and the line break ends the entry.
    lib->Points->GetSymbol(1)->Description = QStringLiteral("a\tb\r\nc \u010d");
    qint32 index = 0;
    lib->Areas->AddNewSymbol(QString(), 3001, index);
    ASSERT_EQ(lib->SaveToFile(Path("lib.sli")), 0);
    auto form = FormWith(Path("lib.sli"));
    const QString points = EnglishText("txPoints"), lines = EnglishText("txLines"), areas = EnglishText("txAreas");

    struct TCase {
        const char *Chosen;
        const char *Written;
    };
    // A chosen name without an extension gets ".txt", while "out.csv" keeps its own.
    for (const TCase &c : {TCase{"out", "out.txt"}, TCase{"out.csv", "out.csv"}}) {
        ModalScript script;
        script.file(Path(QLatin1String(c.Chosen)));
        Trigger(*form, "acSymbolList");
        ASSERT_EQ(script.fileDialogs().size(), 1);
        EXPECT_EQ(script.fileDialogs().at(0).Filter, "*.txt|*.txt|*.*|*.*");
        EXPECT_TRUE(script.fileDialogs().at(0).OverwritePrompt);
        EXPECT_TRUE(script.messages().isEmpty());
        // Each control character becomes one space, so "a", tab, "b", CR, LF, "c" turns into "a b
        // c" with two spaces where CR and LF stood. An area without a name still gets its number
        // and the tab.
        const QByteArray expected = ToCodePage(points + "\r\n1001\tTree\r\n1002\ta b  c \u010d\r\n" + lines
                                               + "\r\n2001\tRoad\r\n" + areas + "\r\n3001\t\r\n");
        EXPECT_EQ(ReadAll(Path(QLatin1String(c.Written))), expected) << c.Chosen;
    }
    EXPECT_FALSE(QFile::exists(Path("out")));

    // An empty library: the three headings alone.
    {
        ModalScript script;
        Trigger(*form, "acNewLib");
    }
    ModalScript script;
    // Three answers for the three commands below, used in this order: a file that can be written,
    // a cancelled dialog and a folder that does not exist.
    script.file(Path("empty.txt")).cancelFile().file(Path("missing/folder/x.txt"));
    Trigger(*form, "acSymbolList");
    EXPECT_EQ(ReadAll(Path("empty.txt")), ToCodePage(points + "\r\n" + lines + "\r\n" + areas + "\r\n"));
    Trigger(*form, "acSymbolList"); // cancelled: nothing
    EXPECT_TRUE(script.messages().isEmpty());
    Trigger(*form, "acSymbolList");
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_EQ(script.messages().at(0).Text,
              FormatMessage(EnglishText("msGLRSymbolListFailed"), {Path("missing/folder/x.txt")}));
    EXPECT_EQ(script.messages().at(0).Icon, MB_ICONERROR);

    // A write cut short leaves the file that was there.
    script.file(Path("empty.txt"));
    const QByteArray before = ReadAll(Path("empty.txt"));
    {
        TShortWrites limit;
        Trigger(*form, "acSymbolList");
    }
    // The count includes the message about the missing folder, so the short write has added one of
    // its own.
    EXPECT_EQ(script.messages().size(), 2);
    EXPECT_EQ(ReadAll(Path("empty.txt")), before);
}

} // namespace
