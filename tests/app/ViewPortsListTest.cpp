// The named view ports manager over a started application with recording map controls: the list and its texts,
// taking views from a map window with unique names, in-place renaming, recalling views in one or all map windows,
// deleting, XML export and import, and the stored placement and column widths.
#include "BareAppTest.h"

#include "app/fMain.h"
#include "app/fSplash.h"
#include "app/uMirel32.h"
#include "automation/uMirel32Auto.h"
#include "foundation/uMirelParams.h"
#include "mapwindows/fViewPortsList.h"
#include "mapwindows/uMapWindows.h"
#include "project/uViewPorts.h"
#include "outside/uComFactory.h"
#include "platform/uMessageBus.h"
#include "platform/uShell.h"
#include "foundation/uActions.h"
#include "project/uMRFileList.h"
#include "platform/uSysUtils.h"
#include "project/uMRProject.h"
#include "support/ModalScript.h"
#include "support/RecordingMapControl.h"
#include "support/TestUi.h"

#include <QDomDocument>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

namespace {

// Fixture that starts the application for each test, replaces the map control of new map windows
// with a recorder, and drives the manager while it is open. Tests fill the project's list directly
// or through the form, then compare three things: the rows shown, the list in the project, and the
// calls the recorder kept.
class ViewPortsListTest : public BareAppTest<> {
protected:
    // Holds a further reference to each control that the override below hands out.
    QList<ComPtr<TRecordingMapControl>> Controls;
    // Id of a coordinate system the running manager really knows, so that csName(CS) gives a name
    // to compare with the list's third column.
    qint32 CS = 0;

    // Start has to come before the rest, since the options, the project and the coordinate systems
    // are read from the started application. A failed ASSERT here keeps the test body from
    // running.
    void SetUp() override
    {
        BareAppTest::SetUp();
        Start();
        // The tests count on beginning without a map window: one of them expects the window
        // commands to be disabled, another expects no chooser after adding a single window.
        App->Options->Common()->SetAutoCreatemapWindow(false);
        App->Options->Common()->SetMapWindowCloseQuery(false);
        // Must be in place before a test calls AddWindow, because ControlOf relies on each
        // window's control being a recorder. The fixed extent set here is what a view taken from
        // an untouched window contains, so HMin is 1000 unless the test changes it.
        TMapWindowF::ControlOverride = [this](TMirOcxCtr *widget) -> ComPtr<IMirOcxCtr> {
            ComPtr<TRecordingMapControl> control(new TRecordingMapControl);
            control->HMin = 1000;
            control->VMin = 2000;
            control->HSize = 960;
            control->VSize = 480;
            control->Properties[MIRDISPID_HWND] = OleVariant(qint32(WidgetHandle(widget)));
            Controls << control;
            return ComPtr<IMirOcxCtr>(control.get());
        };
        ASSERT_NE(App->Project, nullptr);
        const QList<qint32> ids = RecKernel->csManager()->ids();
        // Guards the call of last() below, which is not allowed on an empty list.
        ASSERT_FALSE(ids.isEmpty());
        CS = ids.last();
    }

    TNamedViewPorts_ *List() { return App->Project->NamedViewPorts(); }
    bool Modified() const { return App->Project->Changed(); }
    // Called after a test has prepared its data, so that Modified() afterwards tells only what the
    // command under test did.
    void ClearModified() { App->Project->SetChanged(false); }
    // Form selects one of the texts stored under the same key: with 0 it gives the captions
    // compared below, with 1 or 9 hints, or the base name for new views.
    QString Lang(const char *Key, qint32 Form = 0)
    {
        return App->LanguageManager()->getFormText(QString::fromLatin1(Key), Form);
    }

    TMapWindow_ *AddWindow()
    {
        TMapWindow_ *w = App->MapWindows->Add(0);
        EXPECT_NE(w, nullptr);
        // Captions follow the number of windows after the addition: with one window 'A' + 1 - 1
        // gives "A", with two it gives "B".
        w->SetCaption(QString(QChar('A' + App->MapWindows->Count() - 1)));
        processEvents();
        return w;
    }
    // The static cast holds only because SetUp's override creates nothing but recorders; a window
    // with another control must not be passed here.
    TRecordingMapControl *ControlOf(TMapWindow_ *Window)
    {
        return static_cast<TRecordingMapControl *>(Window->Ocx().get());
    }

    // Opens the manager; Script runs while it is shown.
    void Run(const std::function<void(TViewPortsListF &)> &Script, ModalScript &Modal)
    {
        // The script is queued before the manager is opened, because the call below comes back
        // only once the dialog is closed. Code after Run therefore sees the final state of the
        // project.
        Modal.form([&](QDialog &form) { Script(static_cast<TViewPortsListF &>(form)); });
        ShowViewPortsList(Main.get(), App.get());
    }

    // Reads what the user sees. ListNames reads the project's own list, and tests compare both to
    // prove that the form and the project agree.
    static QStringList Names(TViewPortsListF &F)
    {
        QStringList names;
        for (int i = 0; i < F.lvList->topLevelItemCount(); ++i)
            names << F.lvList->topLevelItem(i)->text(0);
        return names;
    }
    QStringList ListNames()
    {
        QStringList names;
        for (int i = 0; i < List()->Count(); ++i)
            names << List()->GetItem(i)->Description;
        return names;
    }

    // A tree widget keeps the current item apart from the selection. Both are set, so that
    // commands reading either one, and the enabling that follows the selection, see the same row.
    static void Select(TViewPortsListF &F, int Row)
    {
        F.lvList->setCurrentItem(F.lvList->topLevelItem(Row));
        F.lvList->topLevelItem(Row)->setSelected(true);
    }

    // Types the text into the open caption editor and confirms it with Enter (or cancels it with Esc).
    static void TypeCaption(TViewPortsListF &F, const QString &Text, bool Confirm = true)
    {
        QLineEdit *editor = nullptr;
        // Item views create their editors as children of the viewport, not of the widget itself.
        // Hidden ones are skipped because an editor that was just closed can stay among the
        // children until it is deleted.
        for (QLineEdit *e : F.lvList->viewport()->findChildren<QLineEdit *>())
            if (e->isVisible())
                editor = e;
        // ASSERT leaves only this helper, so the calling script carries on after a failure here.
        ASSERT_NE(editor, nullptr) << "no caption editor is open";
        editor->setText(Text);
        QTest::keyClick(editor, Confirm ? Qt::Key_Return : Qt::Key_Escape);
        // Qt's standard item delegate posts the commit of a line edit to the event queue when
        // Enter is pressed. Without handling events here, the caller could still read the old
        // name.
        processEvents();
    }

    // The row has to be selected first, as the rename command is enabled by the selection and
    // works on it. Triggering it opens the caption editor that TypeCaption then looks for.
    static void Rename(TViewPortsListF &F, int Row, const QString &Text, bool Confirm = true)
    {
        Select(F, Row);
        F.acRename->trigger();
        TypeCaption(F, Text, Confirm);
    }
};

// ---------------------------------------------------------------------------------------------------------------

TEST_F(ViewPortsListTest, ListTextsCommandsAndNumberFormats)
{
    // The numbers are chosen for the formatting: 1234567.8916 needs rounding to three decimals and
    // two group separators and becomes 1,234,567.892, while -2000.5 is padded to -2,000.500.
    List()->Add(QStringLiteral("Centre"), CS, 1234567.8916, -2000.5, 960, 480, 5000, 0);
    // Extremes for the same formatting: 12345678901.25 has eleven digits before the point, so
    // keeping ten significant ones turns the last into 0, and 1e-4 is too small for three decimals
    // and shows as 0.000.
    List()->Add(QStringLiteral("Big"), CS, 12345678901.25, 0, 1e-4, 0.0005, 1234567, 0);
    ModalScript modal;
    Run(
        [&](TViewPortsListF &f) {
            EXPECT_EQ(f.objectName(), QStringLiteral("ViewPortsListF"));
            EXPECT_EQ(f.windowTitle(), Lang("caViewPortsCaption"));
            EXPECT_EQ(f.tbViewPort->title(), Lang("miViewPortsVP"));
            const QList<QAction *> menu = f.tbViewPort->actions();
            QStringList order;
            // Separators have no name to compare and are written as "-", so a single string pins
            // down the order and the grouping of the commands together.
            for (QAction *a : menu)
                order << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
            EXPECT_EQ(order.join(' '), QStringLiteral("acVPToMapWindow acVPToAllMapWindows - acVPFromMapWindow - "
                                                      "acImportFromXML acExportToXML - acDelete - acHelp"));
            EXPECT_EQ(f.TBPopupMenu1->actions().size(), menu.size());

            struct Command {
                QAction *Action;
                const char *Caption;
                QString Hint;
                QKeySequence Key;
            };
            // Captions come from form 0 of their key, but the hints do not share one rule: some
            // are form 9, some form 1 of the same key, and the import and export hints have keys
            // of their own. An empty key sequence asserts that the command has no shortcut.
            for (const Command &c : {
                     Command{f.acVPToMapWindow, "miViewPortsVPToWindow", Lang("miViewPortsVPToWindow", 9), {}},
                     Command{f.acVPToAllMapWindows, "miViewPortsVPToAllWindows", Lang("miViewPortsVPToAllWindows", 9), {}},
                     Command{f.acVPFromMapWindow, "miViewPortsVPFromWindow", Lang("miViewPortsVPFromWindow", 9),
                             QKeySequence(Qt::CTRL | Qt::Key_N)},
                     Command{f.acRename, "miViewPortsRename", Lang("miViewPortsRename", 9), QKeySequence(Qt::Key_F2)},
                     Command{f.acDelete, "miDelete", Lang("miDelete", 1), QKeySequence(Qt::CTRL | Qt::Key_Delete)},
                     Command{f.acImportFromXML, "caColorTransfersImport", Lang("shColorTransfersImport"), {}},
                     Command{f.acExportToXML, "caColorTransfersExport", Lang("shColorTransfersExport"), {}},
                     Command{f.acHelp, "btHelp", Lang("btHelp", 1), QKeySequence(Qt::Key_F1)},
                 }) {
                EXPECT_EQ(c.Action->text(), Lang(c.Caption)) << c.Caption;
                EXPECT_EQ(c.Action->toolTip(), c.Hint) << c.Caption;
                EXPECT_EQ(c.Action->shortcut(), c.Key) << c.Caption;
            }
            // The property joins the short and the long hint with a bar.
            EXPECT_EQ(f.TBMenu->property("ChevronHint").toString(),
                      Lang("shMoreButtons") + QLatin1Char('|') + Lang("lhMoreButtons"));

            ASSERT_EQ(f.lvList->columnCount(), 7);
            const char *headers[] = {"txName", "txScale", "txCoordSys", "miViewPortsHMin", "miViewPortsVMin",
                                     "txWidth", "txHeight"};
            for (int c = 0; c < 7; ++c)
                EXPECT_EQ(f.lvList->headerItem()->text(c), Lang(headers[c]));
            for (int c = 3; c < 7; ++c)
                EXPECT_EQ(f.lvList->columnWidth(c), 90) << c;

            QTreeWidgetItem *row = f.lvList->topLevelItem(0);
            EXPECT_EQ(row->text(0), QStringLiteral("Centre"));
            EXPECT_EQ(row->text(1), QStringLiteral("1:5,000"));
            EXPECT_EQ(row->text(2), RecKernel->csManager()->csName(CS));
            EXPECT_EQ(row->text(3), QStringLiteral("1,234,567.892"));
            EXPECT_EQ(row->text(4), QStringLiteral("-2,000.500"));
            EXPECT_EQ(row->text(6), QStringLiteral("480.000"));
            // The alignment value may also carry a vertical flag, so only the horizontal part is
            // compared.
            EXPECT_EQ(row->textAlignment(3) & Qt::AlignHorizontal_Mask, Qt::AlignRight);
            QTreeWidgetItem *big = f.lvList->topLevelItem(1);
            EXPECT_EQ(big->text(1), QStringLiteral("1:1,234,567"));
            EXPECT_EQ(big->text(3), QStringLiteral("12,345,678,900.000")) << "10 significant digits";
            EXPECT_EQ(big->text(5), QStringLiteral("0.000"));
            EXPECT_EQ(f.sBar->currentMessage(), Lang("txItemsCount") + QStringLiteral(" 2"));

            // Without a map window: from is disabled, the two to-window commands stay disabled whatever is
            // selected; rename and delete follow the selection.
            EXPECT_FALSE(f.acVPFromMapWindow->isEnabled());
            EXPECT_FALSE(f.acRename->isEnabled());
            // Selecting a row must enable rename and delete, yet leave the two commands that need
            // a map window disabled.
            Select(f, 0);
            EXPECT_FALSE(f.acVPToMapWindow->isEnabled());
            EXPECT_FALSE(f.acVPToAllMapWindows->isEnabled());
            EXPECT_TRUE(f.acRename->isEnabled());
            EXPECT_TRUE(f.acDelete->isEnabled());
            EXPECT_TRUE(f.acImportFromXML->isEnabled());
            EXPECT_TRUE(f.acExportToXML->isEnabled());
            EXPECT_TRUE(f.acHelp->isEnabled());
        },
        modal);
}

TEST_F(ViewPortsListTest, EnabledCommandsWithAMapWindow)
{
    AddWindow();
    List()->Add(QStringLiteral("A"), CS, 0, 0, 1, 1, 100, 0);
    ModalScript modal;
    Run(
        [&](TViewPortsListF &f) {
            EXPECT_TRUE(f.acVPFromMapWindow->isEnabled());
            // The two recall commands start differently: without a selection the one for all
            // windows is enabled, the one for a single window is not. From the first change of the
            // selection on, both follow it, which is why the selection is set and cleared again
            // below.
            EXPECT_TRUE(f.acVPToAllMapWindows->isEnabled()) << "enabled when the form opens";
            EXPECT_FALSE(f.acVPToMapWindow->isEnabled());
            Select(f, 0);
            EXPECT_TRUE(f.acVPToMapWindow->isEnabled());
            f.lvList->clearSelection();
            EXPECT_FALSE(f.acVPToMapWindow->isEnabled());
            EXPECT_FALSE(f.acVPToAllMapWindows->isEnabled()) << "afterwards it follows the selection";
        },
        modal);
}

TEST_F(ViewPortsListTest, TakingViewsGivesUniqueNames)
{
    TMapWindow_ *window = AddWindow();
    const QString base = Lang("miNewProject", 1);
    // The expected names below are written out in English, so the test stops here if the language
    // in use offers another base name.
    ASSERT_EQ(base, QStringLiteral("View"));
    ClearModified();
    ModalScript modal;
    Run(
        [&](TViewPortsListF &f) {
            for (int i = 0; i < 3; ++i) {
                // Taking a view adds a row and opens its caption editor with the offered name
                // already in it. The helper confirms that name unchanged, giving "View", then
                // "View (2)", then "View (3)".
                f.acVPFromMapWindow->trigger();
                TypeCaption(f, f.lvList->currentItem()->text(0)); // confirmed as offered
            }
            EXPECT_EQ(Names(f), (QStringList{"View", "View (2)", "View (3)"}));
            EXPECT_EQ(f.sBar->currentMessage(), Lang("txItemsCount") + QStringLiteral(" 3"));
            // Renaming the second row frees "View (2)". The next view can then be given that name
            // without a duplicate message, and it stays at the end of the list instead of moving
            // into the gap.
            Rename(f, 1, QStringLiteral("Castle"));
            f.acVPFromMapWindow->trigger();
            TypeCaption(f, QStringLiteral("View (2)"));
            EXPECT_EQ(Names(f), (QStringList{"View", "Castle", "View (3)", "View (2)"}));
        },
        modal);
    EXPECT_TRUE(modal.messages().isEmpty());
    EXPECT_TRUE(modal.formsShown().size() == 1) << "one map window: no chooser";
    EXPECT_EQ(ListNames(), (QStringList{"View", "Castle", "View (3)", "View (2)"}));
    EXPECT_TRUE(Modified());
    const TViewPort_ *taken = List()->GetItem(0);
    // The extent comes from the control, the coordinate system from the map window, and the angle
    // is stored as 0.
    EXPECT_DOUBLE_EQ(taken->HMin, ControlOf(window)->HMin);
    EXPECT_EQ(taken->CoordSys, window->CoordSys);
    EXPECT_EQ(taken->Angle, 0);
}

TEST_F(ViewPortsListTest, TakingAViewWithSeveralWindowsAsksForOneAndCancelEndsTheCommand)
{
    AddWindow();
    TMapWindow_ *second = AddWindow();
    // Differs from the 1000 that the first window's control reports, so the stored HMin shows
    // which window the view was taken from.
    ControlOf(second)->HMin = 777;
    ModalScript modal;
    Run(
        [&](TViewPortsListF &f) {
            // The chooser opens inside trigger(), so its script has to be queued before the
            // command. After the cancel no row may appear, not even a temporary one for the name
            // editor.
            modal.form([](QDialog &chooser) { click(chooser, QStringLiteral("btCancel")); });
            f.acVPFromMapWindow->trigger();
            EXPECT_EQ(f.lvList->topLevelItemCount(), 0);
            modal.form([](QDialog &chooser) {
                selectItem(chooser, QStringLiteral("lvWindows"), 1);
                click(chooser, QStringLiteral("btOK"));
            });
            f.acVPFromMapWindow->trigger();
            TypeCaption(f, QStringLiteral("Second"));
        },
        modal);
    ASSERT_EQ(List()->Count(), 1);
    EXPECT_EQ(List()->GetItem(0)->Description, QStringLiteral("Second"));
    EXPECT_DOUBLE_EQ(List()->GetItem(0)->HMin, 777);
}

TEST_F(ViewPortsListTest, AFailingMapWindowEndsTheCommandWithItsMessage)
{
    TMapWindow_ *window = AddWindow();
    ControlOf(window)->Width = 0; // the control cannot tell its extent
    ClearModified();
    ModalScript modal;
    // No caption is typed: the command has to stop before it adds a row, which leaves the list
    // empty and the project unmodified.
    Run([&](TViewPortsListF &f) { f.acVPFromMapWindow->trigger(); }, modal);
    EXPECT_EQ(List()->Count(), 0);
    EXPECT_FALSE(Modified());
    ASSERT_EQ(modal.messages().size(), 1);
    EXPECT_EQ(modal.messages().at(0).Icon, 16);
}

// The second row, "Town", is renamed against the fixed "View" in the first, with the manager
// opened anew for each case. A duplicate is recognised by exact spelling: "View" is refused, while
// "view" is accepted beside it.
TEST_F(ViewPortsListTest, InPlaceRename)
{
    List()->Add(QStringLiteral("View"), CS, 0, 0, 1, 1, 100, 0);
    List()->Add(QStringLiteral("Town"), CS, 0, 0, 1, 1, 100, 0);
    struct Case {
        const char *Name;
        QString Text;
        bool Confirm;
        QStringList Names;
        bool Message;
    };
    const Case cases[] = {
        {"another row's name", QStringLiteral("View"), true, {"View", "Town"}, true},
        {"unchanged", QStringLiteral("Town"), true, {"View", "Town"}, false},
        {"cancelled", QStringLiteral("Other"), false, {"View", "Town"}, false},
        {"differs in case only", QStringLiteral("view"), true, {"View", "view"}, false},
        {"empty", QString(), true, {"View", "Town"}, true},
        {"blanks only", QStringLiteral("  "), true, {"View", "Town"}, true},
    };
    for (const Case &c : cases) {
        // The case that is accepted leaves "view" behind, so the name is put back before each
        // round.
        List()->GetItem(1)->Description = QStringLiteral("Town");
        ClearModified();
        ModalScript modal;
        Run([&](TViewPortsListF &f) { Rename(f, 1, c.Text, c.Confirm); }, modal);
        EXPECT_EQ(ListNames(), c.Names) << c.Name;
        // The project may count as modified only when the name really changed; confirming the same
        // text or being refused must leave it clean.
        EXPECT_EQ(Modified(), c.Names.last() != QStringLiteral("Town")) << c.Name;
        ASSERT_EQ(modal.messages().size(), c.Message ? 1 : 0) << c.Name;
        if (c.Message) {
            // Text made of blanks is treated like empty text and gets the empty name message.
            // Otherwise the message has to quote the rejected name.
            EXPECT_EQ(modal.messages().at(0).Text, c.Text.trimmed().isEmpty()
                                                       ? Lang("msViewPortsEmptyName")
                                                       : FormatMessage(Lang("miViewPortsDuplicateName"), {c.Text}));
            EXPECT_EQ(modal.messages().at(0).Icon, 16);
            EXPECT_TRUE(modal.messages().at(0).Title.isEmpty());
        }
    }
}

TEST_F(ViewPortsListTest, RecallShowsTheStoredExtentInOneOrAllWindows)
{
    TMapWindow_ *a = AddWindow();
    TMapWindow_ *b = AddWindow();
    List()->Add(QStringLiteral("Castle"), CS, 100, 200, 300, 400, 5000, 30);
    // The list takes the horizontal value first, SetExtent the vertical one: a view added with
    // 100, 200, 300, 400 must arrive as 200, 100, 400, 300. The last argument is left open because
    // the two commands pass different values.
    const QString extent = QStringLiteral("SetExtent(200,100,400,300,");
    const auto extentCalls = [&](TMapWindow_ *w) { return ControlOf(w)->Calls.filter(extent); };
    // Taken before the command runs, to prove that the cursor stack has the same depth afterwards.
    const qsizetype cursors = App->CursorStack.size();
    ModalScript modal;
    Run(
        [&](TViewPortsListF &f) {
            Select(f, 0);
            // Opening the windows may already have recorded calls, so the records are emptied and
            // only the command's own calls remain.
            ControlOf(a)->Calls.clear();
            ControlOf(b)->Calls.clear();
            modal.form([](QDialog &chooser) {
                selectItem(chooser, QStringLiteral("lvWindows"), 1);
                click(chooser, QStringLiteral("btOK"));
            });
            f.acVPToMapWindow->trigger();
            EXPECT_TRUE(extentCalls(a).isEmpty());
            // Recalling into the one chosen window ends the call with 1; the command for all
            // windows below ends it with 0.
            EXPECT_EQ(extentCalls(b), QStringList{extent + QStringLiteral("1)")});
            EXPECT_TRUE(ControlOf(b)->Calls.filter(QStringLiteral("ZoomToScale")).isEmpty()) << "the scale is not applied";
            EXPECT_EQ(b->CoordSys, CS);

            ControlOf(b)->Calls.clear();
            f.acVPToAllMapWindows->trigger();
            EXPECT_EQ(extentCalls(a), QStringList{extent + QStringLiteral("0)")});
            EXPECT_EQ(extentCalls(b), QStringList{extent + QStringLiteral("0)")});
            EXPECT_EQ(App->CursorStack.size(), cursors) << "the hourglass is popped";
        },
        modal);
    // The manager and one chooser: the command for all windows must not ask for a window.
    EXPECT_EQ(modal.formsShown().size(), 2);
}

TEST_F(ViewPortsListTest, DeleteRemovesTheSelectedViewWithoutAsking)
{
    List()->Add(QStringLiteral("A"), CS, 0, 0, 1, 1, 100, 0);
    List()->Add(QStringLiteral("B"), CS, 0, 0, 1, 1, 100, 0);
    ClearModified();
    ModalScript modal;
    Run(
        [&](TViewPortsListF &f) {
            f.acDelete->trigger(); // no selection: nothing
            EXPECT_EQ(f.lvList->topLevelItemCount(), 2);
            Select(f, 0);
            f.acDelete->trigger();
            EXPECT_EQ(Names(f), QStringList{"B"});
            EXPECT_EQ(f.sBar->currentMessage(), Lang("txItemsCount") + QStringLiteral(" 1"));
        },
        modal);
    EXPECT_EQ(ListNames(), QStringList{"B"});
    EXPECT_TRUE(Modified());
    EXPECT_TRUE(modal.messages().isEmpty());
}

TEST_F(ViewPortsListTest, ExportWritesAProjectDocumentWithTheXmlExtension)
{
    List()->Add(QStringLiteral("A"), CS, 1.5, 2.5, 3, 4, 100, 0);
    List()->Add(QStringLiteral("B"), CS, 5, 6, 7, 8, 200, 0);
    // Chosen with the wrong extension on purpose. The export has to replace it, so a.xml appears
    // and a.txt does not.
    const QString chosen = Dir.filePath(QStringLiteral("a.txt"));
    ModalScript modal;
    modal.file(chosen);
    Run([&](TViewPortsListF &f) { f.acExportToXML->trigger(); }, modal);
    ASSERT_EQ(modal.fileDialogs().size(), 1);
    EXPECT_EQ(modal.fileDialogs().at(0).Filter, QStringLiteral("XML|*.xml"));
    EXPECT_FALSE(QFile::exists(chosen));
    QFile file(Dir.filePath(QStringLiteral("a.xml")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(&file));
    EXPECT_EQ(doc.documentElement().tagName(), QStringLiteral("Project"));
    const QDomElement section = doc.documentElement().firstChildElement(QStringLiteral("ViewPorts"));
    ASSERT_FALSE(section.isNull());
    EXPECT_EQ(section.elementsByTagName(QStringLiteral("ViewPort")).count(), 2);
    // Numbers are written with a decimal point.
    EXPECT_EQ(section.firstChildElement().attribute(QStringLiteral("HMin")), QStringLiteral("1.5"));

    // The exported file comes back in through the import.
    List()->Clear();
    ModalScript again;
    // Reads back the file just exported into the emptied list, so the names and the extent can
    // come only from the XML.
    again.file(file.fileName());
    Run([&](TViewPortsListF &f) {
        f.acImportFromXML->trigger();
        EXPECT_EQ(Names(f), (QStringList{"A", "B"}));
    }, again);
    EXPECT_DOUBLE_EQ(List()->GetItem(0)->HMin, 1.5);
}

TEST_F(ViewPortsListTest, ImportAddsEveryViewPortsSectionsItemsDuplicatesIncluded)
{
    List()->Add(QStringLiteral("View"), CS, 0, 0, 1, 1, 100, 0);
    const QString path = Dir.filePath(QStringLiteral("project.xml"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The document mixes what the import must cope with: a name that already exists, an item whose
    // HMin is no number and is dropped without a message, a second section nested deeper, a
    // lower-case tag, and a decimal comma, where "1,5" has to be read as 1.5.
    file.write("<Project><Settings/>"
               "<ViewPorts><ViewPort Description=\"View\" HMin=\"1\" VMin=\"2\" HSize=\"3\" VSize=\"4\" CoordSys=\"0\" "
               "Scale=\"10\"/>"
               "<ViewPort Description=\"Garbage\" HMin=\"x\" VMin=\"2\" HSize=\"3\" VSize=\"4\" CoordSys=\"0\" "
               "Scale=\"10\"/></ViewPorts>"
               "<Other><ViewPorts><viewport Description=\"Second\" HMin=\"1,5\" VMin=\"2\" HSize=\"3\" VSize=\"4\" "
               "CoordSys=\"0\" Scale=\"10\"/></ViewPorts></Other></Project>");
    // Closing writes the buffered text to disk before the import opens the same path.
    file.close();
    ClearModified();
    ModalScript modal;
    modal.file(path);
    Run([&](TViewPortsListF &f) {
        f.acImportFromXML->trigger();
        // Unlike a rename, the import does not insist on unique names, so "View" appears twice.
        EXPECT_EQ(Names(f), (QStringList{"View", "View", "Second"}));
        EXPECT_EQ(f.sBar->currentMessage(), Lang("txItemsCount") + QStringLiteral(" 3"));
    }, modal);
    EXPECT_EQ(ListNames(), (QStringList{"View", "View", "Second"}));
    EXPECT_DOUBLE_EQ(List()->GetItem(2)->HMin, 1.5);
    EXPECT_TRUE(Modified()) << "imported view ports are saved with the project";
    EXPECT_TRUE(modal.messages().isEmpty());
}

TEST_F(ViewPortsListTest, ImportFailuresNameTheFileAndLeaveTheListAlone)
{
    List()->Add(QStringLiteral("View"), CS, 0, 0, 1, 1, 100, 0);
    const QString text = Dir.filePath(QStringLiteral("notes.xml"));
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("this is no XML <");
    file.close();
    // Both kinds of failure, a file that cannot be parsed and one that does not exist, must end
    // the same way: a single message containing the path, with the rows, the project's list and
    // its modified state as before.
    for (const QString &path : {text, Dir.filePath(QStringLiteral("missing.xml"))}) {
        ClearModified();
        ModalScript modal;
        modal.file(path);
        Run([&](TViewPortsListF &f) {
            f.acImportFromXML->trigger();
            EXPECT_EQ(Names(f), QStringList{"View"});
        }, modal);
        ASSERT_EQ(modal.messages().size(), 1) << path.toStdString();
        EXPECT_TRUE(modal.messages().at(0).Text.contains(path));
        EXPECT_EQ(modal.messages().at(0).Icon, 16);
        EXPECT_EQ(ListNames(), QStringList{"View"});
        EXPECT_FALSE(Modified());
    }
}

TEST_F(ViewPortsListTest, PlacementAndColumnWidthsAreStored)
{
    const QString key = QStringLiteral("\\Software\\Mirel Software\\Mirel 2001\\Settings\\ViewPortsListF");
    {
        ModalScript modal;
        Run([&](TViewPortsListF &f) {
            EXPECT_EQ(f.size(), QSize(500, 350)) << "nothing stored yet";
            // Only the first column is changed. The check below also finds the seventh column with
            // its default of 90, so widths are stored whether or not they were touched.
            f.lvList->setColumnWidth(0, 210);
        }, modal);
    }
    {
        TRegistry reg(true);
        ASSERT_TRUE(reg.OpenKeyReadOnly(key));
        EXPECT_EQ(reg.ReadInteger(QStringLiteral("Column0")), 210);
        EXPECT_EQ(reg.ReadInteger(QStringLiteral("Column6")), 90);
    }
    // Edits the stored values between two openings, so the next form meets all three situations: a
    // width it saved itself, one changed from outside, and one that is gone.
    WriteValues(HKEY_CURRENT_USER, key, [](TRegistry &reg) {
        reg.WriteInteger(QStringLiteral("Column1"), 123);
        reg.DeleteValue(QStringLiteral("Column2"));
    });
    ModalScript modal;
    Run([&](TViewPortsListF &f) {
        EXPECT_EQ(f.lvList->columnWidth(0), 210);
        EXPECT_EQ(f.lvList->columnWidth(1), 123);
        EXPECT_EQ(f.lvList->columnWidth(2), 150) << "a missing value keeps the default";
    }, modal);
}

// The standard menus' list of named views: each view with its scale and system, shown in the active window when
// chosen; the linked files' list in the File menu opens the file chosen, and names one that went.
// The same over the standard environment's menus.
class ViewPortsMenuTest : public ViewPortsListTest {
protected:
    QString StandardProjectFile() const override { return DefaultProjectDocument(); }
};

TEST_F(ViewPortsMenuTest, TheMenusListTheNamedViewsAndTheLinkedFiles)
{
    // The submenu of the main menu bar holding the list's placeholder.
    const auto menuWithList = [this](qint32 Code) -> QMenu * {
        // Looks only at the direct entries of each top menu and returns the first menu holding an
        // entry with the given tag, or null, which the callers assert against.
        for (QAction *top : Main->MainMenuBar->actions())
            if (QMenu *menu = top->menu())
                for (QAction *item : menu->actions())
                    if (ControlTag(item) == Code)
                        return menu;
        return nullptr;
    };
    // The entries filled in carry the same tag as the placeholder they stand for, so one search
    // finds the list both before and after it is filled.
    const auto listed = [](QMenu *Menu, qint32 Code) {
        QList<QAction *> items;
        for (QAction *item : Menu->actions())
            if (ControlTag(item) == Code)
                items << item;
        return items;
    };
    QMenu *map = menuWithList(-4);
    ASSERT_NE(map, nullptr) << "no menu lists the named views";
    // The lists are filled when the menu is about to show. Emitting the signal does this without
    // opening the menu, and it has to be emitted again after each change to the project.
    emit map->aboutToShow();
    ASSERT_EQ(listed(map, -4).size(), 1);
    // An empty list still shows one entry, which is disabled so that it cannot be chosen.
    EXPECT_EQ(listed(map, -4).at(0)->text(), App->GetLangText(QStringLiteral("miEmpty")));
    EXPECT_FALSE(listed(map, -4).at(0)->isEnabled());

    TMapWindow_ *window = AddWindow();
    // Choosing a view from the menu acts on the active map window, so the new window is made
    // active here and checked before the command is triggered.
    window->GetForm()->activateWindow();
    List()->Add(QStringLiteral("Castle"), CS, 100, 200, 300, 400, 5000, 30);
    List()->Add(QStringLiteral("Whole land"), CS, 0, 0, 9000, 9000, 1234567, 0);
    emit map->aboutToShow();
    const QList<QAction *> views = listed(map, -4);
    ASSERT_EQ(views.size(), 2);
    const QString system = RecKernel->csManager()->csName(CS);
    EXPECT_EQ(views.at(0)->text(), QStringLiteral("Castle  (1:5,000 - ") + system + QStringLiteral(")"));
    EXPECT_EQ(views.at(1)->text(), QStringLiteral("Whole land  (1:1,234,567 - ") + system + QStringLiteral(")"));
    ASSERT_EQ(App->ActiveMapWindow(), window);
    ControlOf(window)->Calls.clear();
    views.at(0)->trigger();
    EXPECT_EQ(ControlOf(window)->Calls.filter(QStringLiteral("SetExtent(200,100,400,300,")).size(), 1)
        << ControlOf(window)->Calls.join(' ').toStdString();

    QTemporaryDir dir;
    const QString kept = dir.filePath(QStringLiteral("report.txt")), gone = dir.filePath(QStringLiteral("gone.txt"));
    // Both files exist while they are linked and while the menu is filled; the second is removed
    // only later.
    for (const QString &file : {kept, gone}) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        App->Project->LinkedFiles()->AddFile(file);
    }
    QMenu *file = menuWithList(-1);
    ASSERT_NE(file, nullptr) << "no menu lists the linked files";
    emit file->aboutToShow();
    const QList<QAction *> files = listed(file, -1);
    ASSERT_EQ(files.size(), 2);
    // The menu shows the bare file name, while choosing the entry has to open the full path.
    EXPECT_EQ(files.at(0)->text(), QStringLiteral("report.txt"));
    EXPECT_EQ(files.at(1)->text(), QStringLiteral("gone.txt"));
    // The recent projects the same menu lists are filled too: no placeholder is left.
    for (QAction *item : file->actions())
        EXPECT_FALSE(item->text().startsWith(QLatin1Char('<'))) << item->text().toStdString();
    // The test environment's recorder keeps what the shell was asked to open (replacing it would leave the tests
    // that run later without one).
    ModalScript::TakeShellOpened();
    files.at(0)->trigger();
    EXPECT_EQ(ModalScript::TakeShellOpened(), QStringList{kept});
    // The menu is not filled again after this, so its entry still points to the removed file.
    // Choosing it must open nothing and give one message that names the path.
    QFile::remove(gone);
    ModalScript modal;
    files.at(1)->trigger();
    EXPECT_EQ(ModalScript::TakeShellOpened(), QStringList());
    ASSERT_EQ(modal.messages().size(), 1);
    EXPECT_TRUE(modal.messages().at(0).Text.contains(gone)) << modal.messages().at(0).Text.toStdString();
}

} // namespace
