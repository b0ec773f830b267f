// The linked-files window, driven by its controls: columns and texts, sorting, adding and removing files, missing
// files, the desktop's menu of a file and the view settings kept from one opening to the next.
#include "ProjectTestSupport.h"

#include "foundation/uHTMLHelpHook.h"
#include "platform/uHelpViewer.h"
#include "support/RecordingHelpViewer.h"
#include "platform/uProgramInfo.h"
#include "project/fLinkedFiles.h"
#include "project/uMRFileList.h"
#include "support/ModalScript.h"
#include "support/TestUi.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QListView>
#include <QMenu>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>

namespace {

class TWindowHost : public TTestProjectHost {
public:
    int Modified = 0;
    TMRProject_ *MarkProjectModified() override
    {
        // Counting the calls, and not just setting a flag, lets a test tell one mark per file from
        // one mark per command.
        ++Modified;
        return nullptr;
    }
};

void WriteFileMakingItsFolder(const QString &Path, int Size)
{
    // Names such as "one/b.txt" lie in subfolders, and QFile does not create missing folders.
    // mkpath also succeeds if the folder is already there.
    QDir().mkpath(QFileInfo(Path).absolutePath());
    QFile file(Path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(Size, 'x'));
}

TLinkedFilesF &Form(QDialog &Dialog)
{
    // The scripts receive a plain QDialog. A wrong window throws here, because a reference cannot
    // be null and ASSERT cannot be used in a function that returns a value.
    auto *form = dynamic_cast<TLinkedFilesF *>(&Dialog);
    if (!form)
        throw std::runtime_error("not the linked-files window");
    return *form;
}

// Searches all descendants by object name and throws with the name if there is none, so a renamed
// action is easy to spot.
QAction *Action(QWidget &Root, const QString &Name)
{
    auto *action = Root.findChild<QAction *>(Name);
    if (!action)
        throw std::runtime_error("no action " + Name.toStdString());
    return action;
}

QTreeWidget *List(QWidget &Root)
{
    return findControl<QTreeWidget>(Root, QStringLiteral("lvFiles"));
}

void ClickColumn(QWidget &Root, int Column)
{
    // Emits the header's signal directly, which runs the connected handlers without needing mouse
    // coordinates.
    emit List(Root)->header()->sectionClicked(Column);
}

// Replaces the current selection. Each row must exist, since topLevelItem returns null for an
// index out of range.
void Select(QWidget &Root, std::initializer_list<int> Rows)
{
    QTreeWidget *list = List(Root);
    list->clearSelection();
    for (int row : Rows)
        list->topLevelItem(row)->setSelected(true);
    // Lets pending events run before the test looks at what depends on the selection, such as
    // enabled commands.
    processEvents();
}

// "name|location" of every row, top to bottom.
QStringList Rows(QWidget &Root, const QString &Base)
{
    QStringList rows;
    QTreeWidget *list = List(Root);
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QString location = list->topLevelItem(i)->text(1);
        // Base ends with a slash, so with a base of "/tmp/t/" the location "/tmp/t/one" becomes
        // "one". Expected rows then do not depend on the temporary folder's name.
        location.remove(Base);
        rows << list->topLevelItem(i)->text(0) + QLatin1Char('|') + location;
    }
    return rows;
}

class LinkedFilesWindowTest : public ProjectTest {
protected:
    // Declared before Project, which is attached to it in SetUp. Members are destroyed in reverse
    // order, so the host outlives the project.
    TWindowHost Host;
    TMRProject_ Project;
    QTemporaryDir Dir;

    void SetUp() override
    {
        ProjectTest::SetUp();
        Project.AttachApplication(&Host);
        // The tests compare captions such as "Linked Files" and "Files: 2", so the English texts
        // must be loaded before a window opens.
        Host.LanguageManager()->addFromFolder(ProgramFolder() + QStringLiteral("/languages"), QStringLiteral("*.en"));
    }
    QString Path(const QString &Name) const { return Dir.path() + QLatin1Char('/') + Name; }
    TMRFileList_ &Files() { return *Project.LinkedFiles(); }
    void Link(const QString &Name, int Size)
    {
        // The file is written before it is linked, because its size and icon are read from the
        // disk.
        WriteFileMakingItsFolder(Path(Name), Size);
        Files().AddFile(Path(Name));
    }
    void Show(ModalScript::TFormScript Script)
    {
        // The script has to exist before the call below, which does not return until the window is
        // closed; the script works on the window in the meantime.
        ModalScript script(std::move(Script));
        ShowLinkedFilesWindow(nullptr, &Host, &Project);
    }
    // Writes to the key from which the window reads its settings, so it has an effect only if
    // called before the window opens.
    static void WriteSettings(std::function<void(TRegistry &)> Write)
    {
        WriteValues(QStringLiteral("Software\\Mirel Software\\Mirel 2001\\Settings\\LinkedFilesF"), Write);
    }
};

} // namespace

TEST_F(LinkedFilesWindowTest, OpensAtDefaultSizeWithTextsCommandsAndColumns)
{
    Link("a.txt", 5);
    Link("b.txt", 2048);
    // Without this flag the test would pass if the window never opened, since the checks inside
    // the script would simply not run.
    bool ran = false;
    Show([&](QDialog &d) {
        ran = true;
        EXPECT_EQ(d.size(), QSize(500, 350));
        EXPECT_EQ(d.windowTitle(), "Linked Files");
        QTreeWidget *list = List(d);
        ASSERT_EQ(list->columnCount(), 5);
        const QStringList headers = {"Name", "Location", "Size", "Type", "Modified"};
        for (int c = 0; c < 5; ++c)
            EXPECT_EQ(list->headerItem()->text(c), headers[c]);
        EXPECT_EQ(list->selectionMode(), QAbstractItemView::ExtendedSelection);
        EXPECT_EQ(findControl<QStatusBar>(d, "sBar")->currentMessage(), "Files: 2");
        ASSERT_EQ(list->topLevelItemCount(), 2);
        EXPECT_EQ(list->topLevelItem(0)->text(1), Dir.path());
        EXPECT_EQ(list->topLevelItem(0)->text(2), "5 bytes");
        // A kB is 1024 bytes here: 2048 / 1024 gives 2.00. Smaller sizes are shown in bytes, as in
        // the row above.
        EXPECT_EQ(list->topLevelItem(1)->text(2), "2.00 kB");
        EXPECT_FALSE(list->topLevelItem(0)->text(3).isEmpty());
        EXPECT_FALSE(list->topLevelItem(0)->text(4).isEmpty());
        EXPECT_TRUE(Form(d).acReport->isChecked());

        struct Command {
            const char *Name;
            QKeySequence Key;
            bool Enabled;
        };
        // Nothing is selected yet, so the two commands that work on a selection, acDelete and
        // acOpen, start disabled and the others enabled.
        for (const Command &c : {Command{"acNew", QKeySequence("Ctrl+N"), true},
                                 Command{"acDelete", QKeySequence("Ctrl+Del"), false},
                                 Command{"acOpen", QKeySequence("Ctrl+O"), false},
                                 Command{"acExit", QKeySequence(), true}, Command{"acHelp", QKeySequence("F1"), true},
                                 Command{"acSortDate", QKeySequence(), true}}) {
            QAction *a = Action(d, c.Name);
            EXPECT_EQ(a->shortcut(), c.Key) << c.Name;
            EXPECT_EQ(a->isEnabled(), c.Enabled) << c.Name;
            EXPECT_EQ(HelpContextOf(a), 1097) << c.Name;
        }
        EXPECT_FALSE(isEnabled(d, "tbShell"));
        Select(d, {1});
        EXPECT_TRUE(Action(d, "acDelete")->isEnabled());
        EXPECT_TRUE(Action(d, "acOpen")->isEnabled());

        auto *viewer = dynamic_cast<TRecordingHelpViewer *>(HelpViewer());
        ASSERT_NE(viewer, nullptr);
        // Only the call made by the next trigger should be counted.
        viewer->Calls.clear();
        Trigger(d, "acHelp");
        ASSERT_EQ(viewer->Calls.size(), 1);
        EXPECT_EQ(viewer->Calls[0].Topic, 1097);
    });
    EXPECT_TRUE(ran);
}

TEST_F(LinkedFilesWindowTest, TheProjectShowsItsOwnList)
{
    Link("p.txt", 1);
    // Goes through the project's own method and not the fixture's Show, so this checks that the
    // project passes its own list to the window.
    ModalScript script([](QDialog &d) { EXPECT_EQ(List(d)->topLevelItemCount(), 1); });
    Project.ShowLinkedFiles();
}

TEST_F(LinkedFilesWindowTest, ColumnClicksSortAndTiesFollowTheOtherKeys)
{
    Link("one/b.txt", 10);
    Link("one/a.txt", 30);
    Link("one/c.txt", 10);
    Link("two/b.txt", 10);
    const QString base = Dir.path() + QLatin1Char('/');
    Show([&](QDialog &d) {
        // Before any sorting, the rows stand in the order in which the files were linked.
        EXPECT_EQ(Rows(d, base), QStringList({"b.txt|one", "a.txt|one", "c.txt|one", "b.txt|two"}));
        ClickColumn(d, 0);
        // The mode is the column number plus one, and its sign gives the direction: the first
        // click on column 0 gives 1, the second gives -1. Zero therefore never stands for a
        // column.
        EXPECT_EQ(Form(d).SortMode, 1);
        EXPECT_EQ(Rows(d, base), QStringList({"a.txt|one", "b.txt|one", "b.txt|two", "c.txt|one"}));
        ClickColumn(d, 0);
        EXPECT_EQ(Form(d).SortMode, -1);
        // Descending order is the exact reverse of the ascending one, ties included, so "two" now
        // comes before "one" for b.txt.
        EXPECT_EQ(Rows(d, base), QStringList({"c.txt|one", "b.txt|two", "b.txt|one", "a.txt|one"}));
        ClickColumn(d, 2);
        // A click on another column starts ascending again, even though the last mode was
        // negative. The three files of 10 bytes come first and the one of 30 last.
        EXPECT_EQ(Form(d).SortMode, 3);
        // Equal sizes: by name, then by location.
        EXPECT_EQ(Rows(d, base), QStringList({"b.txt|one", "b.txt|two", "c.txt|one", "a.txt|one"}));
        // The sort commands toggle the direction of their key and are checked.
        Trigger(d, "acSortPath");
        EXPECT_EQ(Form(d).SortMode, 2);
        EXPECT_TRUE(Action(d, "acSortPath")->isChecked());
        Trigger(d, "acSortPath");
        EXPECT_EQ(Form(d).SortMode, -2);
        EXPECT_EQ(Rows(d, base).first(), "b.txt|two");
    });
}

TEST_F(LinkedFilesWindowTest, StoredSortModeOutsideTheKeysLeavesTheOrder)
{
    Link("z.txt", 1);
    Link("a.txt", 2);
    Link("m.txt", 3);
    // The stored size is written along with the mode, so the check of 600 by 400 proves that the
    // settings were read and that only the sort mode had no effect.
    WriteSettings([](TRegistry &reg) {
        reg.WriteInteger("ClientWidth", 600);
        reg.WriteInteger("ClientHeight", 400);
        reg.WriteInteger("SortMode", 9);
    });
    Show([&](QDialog &d) {
        TLinkedFilesF &form = Form(d);
        // The unusable value is kept as it is and not replaced by a default.
        EXPECT_EQ(form.SortMode, 9);
        EXPECT_EQ(d.size(), QSize(600, 400));
        QTreeWidget *list = List(d);
        EXPECT_EQ(list->topLevelItem(0)->text(0), "z.txt");
        EXPECT_EQ(list->topLevelItem(2)->text(0), "m.txt");
        // Five columns give the modes 1 to 5 and -1 to -5. A mode outside them, or 0, makes the
        // two items compare as equal, which leaves the order alone.
        for (qint32 mode : {9, -6, 0})
            EXPECT_EQ(form.CompareItems(list->topLevelItem(0), list->topLevelItem(1), mode), 0) << mode;
        // "z.txt" comes after "a.txt" by name, so mode 1 gives a positive result and mode -1 a
        // negative one.
        EXPECT_GT(form.CompareItems(list->topLevelItem(0), list->topLevelItem(1), 1), 0);
        EXPECT_LT(form.CompareItems(list->topLevelItem(0), list->topLevelItem(1), -1), 0);
    });
}

TEST_F(LinkedFilesWindowTest, DeletingAndAddingChangeTheProjectsList)
{
    for (const char *name : {"1.txt", "2.txt", "3.txt", "4.txt", "5.txt"})
        Link(name, 1);
    WriteFileMakingItsFolder(Path("new1.txt"), 1);
    WriteFileMakingItsFolder(Path("new2.txt"), 1);
    // Both pointers are fetched before the deletion, so the checks below can prove that these very
    // items survive and were not made anew.
    TMRFileItem_ *second = Files().GetItem(1);
    TMRFileItem_ *fourth = Files().GetItem(3);
    Show([&](QDialog &d) {
        // The rows are deliberately not adjacent. Once row 0 is gone, the item from row 2 stands
        // at index 1, so deleting by the old indexes would remove the wrong files.
        Select(d, {0, 2, 4});
        Trigger(d, "acDelete");
        // The project is marked once for each deleted file, whereas adding two files in one go
        // below marks it once.
        EXPECT_EQ(Host.Modified, 3);
        ASSERT_EQ(Files().Count(), 2);
        EXPECT_EQ(Files().GetItem(0), second);
        EXPECT_EQ(Files().GetItem(1), fourth);
        EXPECT_EQ(List(d)->topLevelItemCount(), 2);
        EXPECT_EQ(findControl<QStatusBar>(d, "sBar")->currentMessage(), "Files: 2");

        Host.Modified = 0;
        ModalScript files;
        // The answer must be queued before the trigger, because the file dialog opens and closes
        // within that call.
        files.files({Path("new1.txt"), Path("new2.txt")});
        Trigger(d, "acNew");
        ASSERT_EQ(files.fileDialogs().size(), 1);
        EXPECT_EQ(files.fileDialogs()[0].Filter, "*.*|*.*");
        EXPECT_TRUE(files.fileDialogs()[0].MultiSelect);
        EXPECT_EQ(Host.Modified, 1);
        ASSERT_EQ(Files().Count(), 4);
        // New files go to the end: two were left, so the added ones take the indexes 2 and 3.
        EXPECT_EQ(Files().GetItem(3)->FileName, Path("new2.txt"));
        EXPECT_EQ(List(d)->topLevelItem(3)->text(0), "new2.txt");
        EXPECT_EQ(findControl<QStatusBar>(d, "sBar")->currentMessage(), "Files: 4");

        files.cancelFile();
        Trigger(d, "acNew");
        // Still the 1 from the adding above, so a cancelled dialog neither marks the project nor
        // adds a file.
        EXPECT_EQ(Host.Modified, 1);
        EXPECT_EQ(Files().Count(), 4);
    });
}

TEST_F(LinkedFilesWindowTest, MissingFileShowsQuestionMarksAndHasNoDesktopMenu)
{
    Link("kept.txt", 4);
    Link("gone.txt", 4);
    ASSERT_TRUE(QDir(Dir.path()).mkdir("sub"));
    Files().AddFile(Path("sub"));
    // The file goes after linking but before the window opens, so the item exists while its file
    // does not.
    ASSERT_TRUE(QFile::remove(Path("gone.txt")));
    ModalScript::TakeShellOpened();
    Show([&](QDialog &d) {
        QTreeWidget *list = List(d);
        QTreeWidgetItem *gone = list->topLevelItem(1);
        EXPECT_EQ(gone->text(0), "gone.txt");
        // Location, size and type show question marks, while the date in column 4 stays empty.
        for (int c = 1; c <= 3; ++c)
            EXPECT_EQ(gone->text(c), "???") << c;
        EXPECT_EQ(gone->text(4), "");
        Select(d, {1});
        EXPECT_FALSE(isEnabled(d, "tbShell"));
        // A missing file can still be taken off the list, although the desktop's menu is not
        // offered for it.
        EXPECT_TRUE(Action(d, "acDelete")->isEnabled());
        // Opening a missing file does nothing and says nothing.
        Trigger(d, "acOpen");
        EXPECT_TRUE(ModalScript::TakeShellOpened().isEmpty());

        Select(d, {0});
        ASSERT_TRUE(isEnabled(d, "tbShell"));
        click(d, "tbShell");
        QMenu *menu = findControl<QMenu>(d, "ShellMenu");
        Action(*menu, "miShellOpen")->trigger();
        Action(*menu, "miShellOpenFolder")->trigger();
        // The first command passes the file itself and the second its folder, in the order in
        // which they were triggered.
        EXPECT_EQ(ModalScript::TakeShellOpened(), QStringList({Path("kept.txt"), Dir.path()}));
        // Triggering an action from code does not close its menu, so it is hidden here before the
        // test goes on.
        menu->hide();

        // A linked folder is shown with its location; double-clicking opens the selection.
        Select(d, {2});
        EXPECT_EQ(list->topLevelItem(2)->text(1), Dir.path());
        emit list->itemDoubleClicked(list->topLevelItem(2), 0);
        EXPECT_EQ(ModalScript::TakeShellOpened(), QStringList{Path("sub")});
    });
}

TEST_F(LinkedFilesWindowTest, ViewSettingsComeBackAtTheNextOpening)
{
    Link("a.txt", 2);
    Link("b.txt", 1);
    Show([&](QDialog &d) {
        // Set while the report is showing. It has to be stored at closing even though another view
        // is active by then.
        List(d)->setColumnWidth(1, 123);
        Trigger(d, "acSortSize");
        Trigger(d, "acList");
        // The report and the icon view are two separate widgets, and only one of them is visible
        // at a time.
        EXPECT_TRUE(List(d)->isHidden());
        auto *icons = findControl<QListView>(d, "lvFilesIcons");
        EXPECT_FALSE(icons->isHidden());
        EXPECT_EQ(icons->flow(), QListView::TopToBottom);
        // The icon view shows the same rows with the same selection.
        EXPECT_EQ(icons->model()->rowCount(), 2);
        // The selection is made in the hidden report and must appear in the icon view, so a
        // command works on the same files in either view.
        Select(d, {1});
        EXPECT_TRUE(icons->selectionModel()->isRowSelected(1, QModelIndex()));
        Trigger(d, "acIcon");
        EXPECT_EQ(icons->viewMode(), QListView::IconMode);
        EXPECT_EQ(icons->iconSize(), QSize(32, 32));
        // Goes back to the list view, so that the style stored at closing is 2 and not that of the
        // icons.
        Trigger(d, "acList");
    });
    {
        // The inner block releases the registry object before the window opens again and uses the
        // same key.
        TRegistry reg(true);
        ASSERT_TRUE(reg.OpenKeyReadOnly("\\Software\\Mirel Software\\Mirel 2001\\Settings\\LinkedFilesF"));
        EXPECT_EQ(reg.ReadInteger("Column1"), 123);
        EXPECT_EQ(reg.ReadInteger("ViewStyle"), 2);
        // The size column is number 2, so its ascending sort mode is 3.
        EXPECT_EQ(reg.ReadInteger("SortMode"), 3);
    }
    Show([&](QDialog &d) {
        TLinkedFilesF &form = Form(d);
        EXPECT_EQ(form.ViewStyle(), 2);
        EXPECT_TRUE(Action(d, "acList")->isChecked());
        EXPECT_EQ(form.SortMode, 3);
        // b.txt has 1 byte and a.txt 2, so the stored sort was applied to the rows on opening and
        // not just remembered.
        EXPECT_EQ(List(d)->topLevelItem(0)->text(0), "b.txt");
        Trigger(d, "acReport");
        EXPECT_FALSE(List(d)->isHidden());
        EXPECT_TRUE(findControl<QListView>(d, "lvFilesIcons")->isHidden());
        EXPECT_EQ(List(d)->columnWidth(1), 123);
        // The new size is stored when this window closes and is checked in the third opening,
        // together with the report view, whose style is 3.
        d.resize(640, 480);
    });
    Show([&](QDialog &d) {
        EXPECT_EQ(d.size(), QSize(640, 480));
        EXPECT_EQ(Form(d).ViewStyle(), 3);
    });
}

// At a first opening (no stored widths) every column is as wide as its widest text, header included, as the
// window is drawn (its style sheet applied): no name, location or date is cut short with "...", whether the files
// were linked before or are added in the window (which first opened empty, its columns as wide as their headers).
// A width stored at the last closing still wins at the next opening, and adding files does not change it.
TEST_F(LinkedFilesWindowTest, FirstOpeningSizesColumnsToTheirContentsAndStoredWidthsWin)
{
    // The first name is long in the Name column, the second has a long path for Location and
    // accented letters to measure.
    const QStringList names = {QStringLiteral("a rather long file name of the survey, part 2 (final).txt"),
                               QStringLiteral("deeper/and deeper/folders/žluťoučký kůň.txt")};
    for (const QString &name : names)
        WriteFileMakingItsFolder(Path(name), 123456);
    // Gives for each column the pixels it lacks. A column 150 wide whose widest text needs 180
    // gives 30, and one that is wider than needed gives 0, so five zeros mean that nothing is cut
    // short.
    const auto shortBy = [](QTreeWidget *List) {
        QList<int> out;
        for (int c = 0; c < List->columnCount(); ++c) {
            // The cast is needed because QTreeView declares sizeHintForColumn protected, while it
            // is public in QAbstractItemView.
            const int widest = std::max(List->header()->sectionSizeHint(c),
                                        static_cast<QAbstractItemView *>(List)->sizeHintForColumn(c));
            out << std::max(0, widest - List->columnWidth(c));
        }
        return out;
    };
    for (const bool inTheWindow : {false, true}) {
        SCOPED_TRACE(inTheWindow ? "added in the window" : "linked before");
        // Closing the window in the first pass stores its column widths. Without clearing them,
        // the second pass would not be a first opening.
        ClearRegistry();
        Files().Clear();
        if (!inTheWindow)
            for (const QString &name : names)
                Files().AddFile(Path(name));
        QList<int> shown;
        ModalScript script([&](QDialog &d) {
            // The window is shown and its events are handled before anything is measured, so the
            // text widths are those of the styled window.
            d.show();
            processEvents();
            if (inTheWindow)
                Trigger(d, "acNew");
            processEvents();
            EXPECT_EQ(List(d)->topLevelItemCount(), 2);
            shown = shortBy(List(d));
        });
        // Queued before the window opens, since the script triggers acNew while the call below is
        // still running.
        if (inTheWindow)
            script.files({Path(names[0]), Path(names[1])});
        ShowLinkedFilesWindow(nullptr, &Host, &Project);
        // The list stays empty if the script never ran, which fails this comparison too.
        EXPECT_EQ(shown, QList<int>({0, 0, 0, 0, 0}));
    }

    // Far too narrow for either name, so fitting the column to its contents would visibly change
    // it. The files of the last pass are still linked here, so the other columns are stored at
    // widths that fit them.
    Show([&](QDialog &d) { List(d)->setColumnWidth(0, 41); });
    // The next opening starts with no files and adds the same two inside the window, the moment at
    // which columns might be fitted again.
    Files().Clear();
    int stored = 0;
    QList<int> others;
    {
        ModalScript script([&](QDialog &d) {
            d.show();
            Trigger(d, "acNew");
            processEvents();
            stored = List(d)->columnWidth(0);
            // Column 0 is left out, because at 41 pixels it is meant to be too narrow.
            others = shortBy(List(d)).mid(1);
        });
        script.files({Path(names[0]), Path(names[1])});
        ShowLinkedFilesWindow(nullptr, &Host, &Project);
    }
    EXPECT_EQ(stored, 41);
    EXPECT_EQ(others, QList<int>({0, 0, 0, 0})) << "stored at the last closing, fitting then";
}
