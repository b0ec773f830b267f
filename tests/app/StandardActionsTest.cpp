// The standard environment's actions as a user meets them: each names a command the program serves, and the File
// and Tools entries that had none (Close project, Log file) do what they say.
#include "StartedAppTest.h"

#include "app/uMirel32.h"
#include "foundation/uActions.h"
#include "project/uKDGList.h"
#include "project/uMRFileList.h"
#include "project/uMRProject.h"
#include "support/CellPixels.h"
#include "support/TestUi.h"

#include <QAbstractButton>
#include <QAction>
#include <QDialog>
#include <QDir>
#include <QHeaderView>
#include <QFile>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QTreeWidget>

namespace {

class StandardActionsTest : public StartedAppTest {
protected:
    bool Run(const QString &Command)
    {
        qint32 result = -1;
        RecKernel->executeCommand(Command, 0, result);
        return result == 0;
    }

    TAction_ *Action(const QString &Name) const { return App->Actions() ? App->Actions()->FindAction(Name) : nullptr; }
};

} // namespace

TEST_F(StandardActionsTest, EveryStandardActionNamesACommandTheProgramServes)
{
    StartApp(LogArgument() + QStringLiteral("_newProject"));
    const ComPtr<IMRCommandList> commands = RecKernel->commandList();
    ASSERT_TRUE(commands);
    TActions_ *actions = App->Actions();
    ASSERT_TRUE(actions);
    ASSERT_GT(actions->GetCount(), 50);
    const QStringList editingCommands = {QStringLiteral("newPoint"), QStringLiteral("newLine"),
                                         QStringLiteral("newArea"), QStringLiteral("newText")};
    QStringList unserved;
    for (int i = 0; i < actions->GetCount(); ++i) {
        const TAction_ *action = actions->GetAction(i);
        // An action without a command heads a submenu or shows a generated list (recent projects, windows).
        if (action->Command.isEmpty())
            continue;
        // Drawing new objects is served by the editing server, which starts with the first drawing from a
        // subcategory (its tests are the editing server's).
        if (editingCommands.contains(action->Command))
            continue;
        if (commands->indexOf(action->Command) < 0)
            unserved << action->Name + QStringLiteral(" -> ") + action->Command;
    }
    EXPECT_TRUE(unserved.isEmpty()) << unserved.join(QStringLiteral(", ")).toStdString();
    // An action of another language (the update check is offered with the Czech texts) is left out of the menus
    // without a warning at every start.
    QFile log(LogPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_FALSE(log.readAll().contains("unknown action"));
}

TEST_F(StandardActionsTest, CloseProjectIsEnabledWithAProjectAndClosesItAskingAboutChanges)
{
    StartApp(LogArgument() + QStringLiteral("_newProject"));
    ASSERT_TRUE(App->Project);
    App->UpdateActions();
    TAction_ *close = Action(QStringLiteral("closeProject"));
    ASSERT_TRUE(close);
    EXPECT_TRUE(close->Enabled);

    // A modified project is asked about; Cancel keeps it open.
    App->Project->MarkChanged();
    {
        ModalScript script;
        script.answer(mrCancel);
        EXPECT_TRUE(Run(QStringLiteral("closeProject")));
        EXPECT_EQ(script.messages().size(), 1);
    }
    ASSERT_TRUE(App->Project);

    // No: closed without saving; the entry is disabled while no project is open.
    {
        ModalScript script;
        script.answer(mrNo);
        EXPECT_TRUE(Run(QStringLiteral("closeProject")));
    }
    EXPECT_FALSE(App->Project);
    App->UpdateActions();
    EXPECT_FALSE(close->Enabled);
}

TEST_F(StandardActionsTest, LogFileOpensTheEventViewerOnThisRunsLog)
{
    StartApp(LogArgument() + QStringLiteral("_newProject"));
    App->UpdateActions();
    TAction_ *logFile = Action(QStringLiteral("showLogFile"));
    ASSERT_TRUE(logFile);
    EXPECT_TRUE(logFile->Enabled);
    QString shown;
    ModalScript script([&](QDialog &form) {
        shown = form.objectName();
        form.reject();
    });
    EXPECT_TRUE(Run(QStringLiteral("showLogFile")));
    EXPECT_EQ(shown, QStringLiteral("LogFileF"));
    EXPECT_TRUE(script.fileDialogs().isEmpty()) << "the run's own log is shown without asking for a file";
}

TEST_F(StandardActionsTest, UserToolbarEditorOffersTheStandardCommandsAndTheToolsMenuOpensIt)
{
    StartApp(LogArgument() + QStringLiteral("_newProject"));
    TAction_ *edit = Action(QStringLiteral("editUserToolbar"));
    ASSERT_TRUE(edit);
    EXPECT_GT(edit->LinkedCount(), 0) << "a menu entry shows the user toolbar editor";
    QStringList groups;
    QStringList all;
    ModalScript script([&](QDialog &form) {
        auto *list = form.findChild<QListWidget *>(QStringLiteral("lvGroups"));
        auto *commands = form.findChild<QListWidget *>(QStringLiteral("lbCommands"));
        ASSERT_TRUE(list && commands);
        for (int i = 0; i < list->count(); ++i)
            groups << list->item(i)->text();
        list->setCurrentRow(list->count() - 1); // "all"
        for (int i = 0; i < commands->count(); ++i)
            all << commands->item(i)->text();
        form.reject();
    });
    EXPECT_TRUE(Run(QStringLiteral("editUserToolbar")));
    for (const char *group : {"File", "Map", "Data", "Tools"})
        EXPECT_TRUE(groups.contains(QLatin1String(group))) << group << " in " << groups.join(',').toStdString();
    for (const char *caption : {"Whole map", "Save project", "Redraw"})
        EXPECT_TRUE(all.contains(QLatin1String(caption))) << caption;
}

// Every command the program serves a user is reached from a menu, a toolbar or a popup of the standard environment.
TEST_F(StandardActionsTest, EveryServedCommandIsReachedFromAMenuToolbarOrPopup)
{
    StartApp(LogArgument() + QStringLiteral("_newProject"));
    const ComPtr<IMRCommandList> commands = RecKernel->commandList();
    ASSERT_TRUE(commands);
    TActions_ *actions = App->Actions();
    ASSERT_TRUE(actions);
    // Reached otherwise: by the keyboard or a mouse gesture in the map, from inside another window or dialog, or
    // served for the kernel and clients only.
    const QStringList reachedOtherwise = {
        QStringLiteral("newProjectByTemplate"), // the template chooser of File > New project, where templates exist
        QStringLiteral("saveView"),             // the view history's own steps
        QStringLiteral("setView"),
        QStringLiteral("legendItemOrder"),      // the legend manager's buttons
        QStringLiteral("findNewVersion"),       // Help > the update check, shown with the Czech texts only
        QStringLiteral("saveSnapParams"),       // the snap, line-creation and edit-parameter panels' own buttons
        QStringLiteral("saveCreateLineParams"),
        QStringLiteral("writeEditParams"),
        QStringLiteral("vyberParcelObdelnikem"), // the cadastral connector's selection by a rectangle (its clients)
    };
    QStringList unreached;
    for (qint32 i = 0; i < commands->count(); ++i) {
        QString name;
        if (FAILED(commands->getName(i, name)) || name.isEmpty() || reachedOtherwise.contains(name))
            continue;
        const TAction_ *action = actions->FindByCommand(name);
        if (!action || action->LinkedCount() == 0)
            unreached << name;
    }
    EXPECT_TRUE(unreached.isEmpty()) << unreached.join(QStringLiteral(", ")).toStdString();
}

// The windows of the project that the menus reach open from their entries.
TEST_F(StandardActionsTest, ProjectWindowsOpenFromTheirMenuEntries)
{
    StartApp(LogArgument() + QStringLiteral("_newProject"));
    App->UpdateActions();
    const struct {
        const char *Command;
        const char *Form;
    } cases[] = {
        {"showLinkedFiles", "LinkedFilesF"},
        {"setProjectPropertiesByDialog", ""},
        {"editProjectDef", ""},
        {"editCategories", ""},
        {"showExpressList", ""},
        {"showViewPortsList", "ViewPortsListF"},
        {"showKDGList", "KDGListF"},
        {"showColorTransfersWindow", ""},
        {"showSymbolTransfersWindow", ""},
        {"showStyleTransfersWindow", ""},
        {"showSymbolLibsWindow", ""},
        {"showStyleLibsWindow", ""},
        {"showColorLists", "ColorListsF"},
    };
    for (const auto &c : cases) {
        const TAction_ *action = App->Actions()->FindByCommand(QLatin1String(c.Command));
        ASSERT_TRUE(action) << c.Command;
        EXPECT_TRUE(action->Enabled) << c.Command;
        EXPECT_GT(action->LinkedCount(), 0) << c.Command;
        QString shown;
        ModalScript script([&](QDialog &form) {
            shown = form.objectName();
            form.reject();
        });
        EXPECT_TRUE(Run(QLatin1String(c.Command))) << c.Command;
        EXPECT_FALSE(shown.isEmpty()) << c.Command << " showed no window";
        if (*c.Form) {
            EXPECT_EQ(shown, QLatin1String(c.Form)) << c.Command;
        }
        EXPECT_FALSE(App->Project->Changed()) << c.Command << " marked an unchanged project modified";
    }
}

// A cartodiagram made in the list window opened from its menu entry shows its row at once, readable while it is
// chosen: New in the window's toolbar, its name, no table, one segment, OK.
TEST_F(StandardActionsTest, NewCartodiagramFromTheMenuShowsItsRowAtOnce)
{
    StartApp(LogArgument() + QStringLiteral("_newProject"));
    App->UpdateActions();
    const TAction_ *action = App->Actions()->FindByCommand(QStringLiteral("showKDGList"));
    ASSERT_TRUE(action);
    std::function<QAction *(const QList<QAction *> &)> find = [&](const QList<QAction *> &Items) -> QAction * {
        for (QAction *item : Items) {
            if (item->menu()) {
                if (QAction *found = find(item->menu()->actions()))
                    return found;
            } else if (item->objectName() == action->Name) {
                return item;
            }
        }
        return nullptr;
    };
    QAction *entry = find(App->MainForm()->MainMenuItems()->actions());
    ASSERT_NE(entry, nullptr) << "no menu entry shows the cartodiagrams";

    QString texts;
    QList<int> visible;
    ModalScript script([&](QDialog &form) {
        form.show();
        auto *toolbar = findControl<QToolBar>(form, "tbKDG");
        auto *button = qobject_cast<QAbstractButton *>(toolbar->widgetForAction(form.findChild<QAction *>("acAdd")));
        ASSERT_NE(button, nullptr);
        button->click();
        processEvents();
        auto *lv = findControl<QTreeWidget>(form, "lvKDG");
        ASSERT_EQ(lv->topLevelItemCount(), 1);
        QTreeWidgetItem *row = lv->topLevelItem(0);
        texts = row->text(0) + QLatin1Char('|') + row->text(1) + QLatin1Char('|') + row->text(2);
        for (int c = 0; c < 3; ++c)
            visible << contrastingPixels(lv, row, c);
        form.reject();
    });
    script.form([](QDialog &form) {
              setText(form, "eName", QStringLiteral("Obyvatelé"));
              setText(form, "eDescr", QStringLiteral("people per district"));
              click(form, "btOK");
          })
        .form([](QDialog &form) { click(form, "btNone"); })
        .form([](QDialog &form) {
            form.findChild<QAction *>(QStringLiteral("acNewSeg"))->trigger();
            click(form, "btOK");
        })
        .form([](QDialog &form) {
            setText(form, "eExpression", QStringLiteral("12"));
            click(form, "btOK");
        });
    entry->trigger();
    EXPECT_EQ(script.formsShown(),
              QStringList({"KDGListF", "KDGNameF", "GetTableF", "EditKDGF", "EditKDGSegmentF"}));
    EXPECT_EQ(texts, QStringLiteral("Obyvatelé|people per district|1"));
    ASSERT_EQ(visible.size(), 3);
    for (int c = 0; c < 3; ++c)
        EXPECT_GT(visible[c], 5) << "column " << c << " is drawn empty";
    ASSERT_EQ(App->Project->KDGList()->Count(), 1);
    EXPECT_TRUE(App->Project->Changed());
}

// The linked files window opened from its menu entry for the first time: every column is as wide as its widest
// text, so no name, folder, size, type or date is cut short.
TEST_F(StandardActionsTest, LinkedFilesOpenFromTheMenuWithColumnsFittingTheirTexts)
{
    StartApp(LogArgument() + QStringLiteral("_newProject"));
    App->UpdateActions();
    for (const char *name : {"survey of the northern district, part 2 (final).txt", "deeper/folders/žluťoučký.csv"}) {
        const QString path = Dir.filePath(QStringLiteral("linked/") + QString::fromUtf8(name));
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(123456, 'x'));
        file.close();
        App->Project->LinkedFiles()->AddFile(path);
    }
    QList<int> shortBy;
    ModalScript script([&](QDialog &form) {
        form.show();
        processEvents();
        auto *list = findControl<QTreeWidget>(form, "lvFiles");
        for (int c = 0; c < list->columnCount(); ++c) {
            const int widest = std::max(list->header()->sectionSizeHint(c),
                                        static_cast<QAbstractItemView *>(list)->sizeHintForColumn(c));
            shortBy << std::max(0, widest - list->columnWidth(c));
        }
        form.reject();
    });
    EXPECT_TRUE(Run(QStringLiteral("showLinkedFiles")));
    EXPECT_EQ(shortBy, QList<int>({0, 0, 0, 0, 0}));
}
