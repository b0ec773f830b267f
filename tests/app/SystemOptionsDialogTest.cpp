// The system options dialog over a started application (standard environment, recording kernel): the frame, the
// checks on OK, loading and applying with their limits, and the list pages.
#include "StartedAppTest.h"

#include "app/fMain.h"
#include "app/fSplash.h"
#include "app/fSystemOptions.h"
#include "app/uMirel32.h"
#include "automation/uMirel32Auto.h"
#include "colour/uColorLists.h"
#include "foundation/uHTMLHelpHook.h"
#include "foundation/uMirelParams.h"
#include "outside/uComFactory.h"
#include "platform/uProgramInfo.h"
#include "project/uMRProject.h"
#include "project/uMRProjectSettings.h"
#include "support/ModalScript.h"
#include "support/TestUi.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTreeWidget>

namespace {

// Exercises the system options dialog from the registry through its controls and back. A test
// stores values in the registry, queues its answers in a ModalScript, then opens the dialog with
// EditByDialog, which returns only after the script has closed the form. The script runs inside
// that call and works on the real controls; the assertions after it read the options model, the
// recording kernel, the path manager or the registry. Opening the dialog picks up what was written
// while the application was already running, so no restart is needed between writing a value and
// seeing it. Further answers, such as files, colours or input forms, have to be queued before the
// dialog opens.
class SystemOptionsDialogTest : public StartedAppTest {
protected:
    // The base set-up stores English as the language, so it has to come before the start. The log
    // argument comes first on the command line and sends the log into the test's own folder.
    void SetUp() override
    {
        StartedAppTest::SetUp();
        StartApp(LogArgument() + QStringLiteral("_newProject"));
    }

    // Writes past the options model, straight into the stored values, so a test can plant a number
    // that the dialog itself would not let through, such as a width of 12 where the control stops
    // at 10.
    static void WriteEdit(const QString &Name, qint32 Value)
    {
        WriteValues(HKEY_CURRENT_USER, SystemOptionsKey + QStringLiteral("\\Edit"),
                    [&](TRegistry &reg) { reg.WriteInteger(Name, Value); });
    }
    // Same bypass of the model for the common options; values of the nested ClosedData key need
    // their own WriteValues call.
    static void WriteCommon(const QString &Name, qint32 Value)
    {
        WriteValues(HKEY_CURRENT_USER, SystemOptionsKey + QStringLiteral("\\Common"),
                    [&](TRegistry &reg) { reg.WriteInteger(Name, Value); });
    }

    // Expected texts are fetched through the application's own language lookup, so the tests
    // compare against the key and do not depend on the wording.
    QString Lang(const QString &Key) { return App->GetLangText(Key); }
    TSystemOptions_Edit_ *Edit() { return App->Options->Edit(); }
    TSystemOptions_Common_ *Common() { return App->Options->Common(); }

    // Opens the dialog at a page and runs the script on it; the dialog's answer.
    bool Run(const std::function<void(TSystemOptionsF &)> &Script, qint32 StartPage = 0)
    {
        // The script must exist before EditByDialog is called, because that call blocks until the
        // form is closed. The cast is unchecked, so the first form to appear has to be the options
        // dialog. The script must also close it, by OK or Cancel.
        ModalScript script([&](QDialog &form) { Script(static_cast<TSystemOptionsF &>(form)); });
        return App->Options->EditByDialog(StartPage);
    }
    // Presses OK after the script, which therefore must not close the form itself. Without a
    // script the dialog is simply confirmed as loaded. A check that refuses the values would leave
    // the form open, so tests of refusals use their own ModalScript and finish with Cancel.
    bool RunOK(const std::function<void(TSystemOptionsF &)> &Script = {})
    {
        return Run([&](TSystemOptionsF &f) {
            if (Script) Script(f);
            click(f, QStringLiteral("btOK"));
        });
    }

    // Finds the first top-level row whose first column equals the name exactly, case included;
    // child rows are not searched. Gives null when there is none, which callers use to test that a
    // row is gone or was not registered.
    static QTreeWidgetItem *Row(QTreeWidget *List, const QString &Name)
    {
        for (int i = 0; i < List->topLevelItemCount(); ++i)
            if (List->topLevelItem(i)->text(0) == Name) return List->topLevelItem(i);
        return nullptr;
    }
};

// ---------------------------------------------------------------------------------------------------------------
// Frame

TEST_F(SystemOptionsDialogTest, TreeHoldsThePagesWithTheirHelpAndStartPageOneShowsTheInternetPage)
{
    // Cancel makes the dialog answer false, hence the negation.
    EXPECT_TRUE(!Run(
        [&](TSystemOptionsF &f) {
            EXPECT_EQ(f.windowTitle(), Lang(QStringLiteral("caSysOCaption")));
            // Start page 1 brings up the Internet page while the tree still has its first node
            // selected, so page and selection differ until a node is chosen.
            EXPECT_EQ(f.pgO->currentWidget(), f.tsInternet);
            EXPECT_EQ(f.tvSel->currentItem(), f.tvSel->topLevelItem(0));
            EXPECT_EQ(f.tvSel->topLevelItemCount(), 14);
            QStringList pages;
            // The iterator visits a parent before its children, which gives the flat order below.
            // Each node carries its page widget in the role after UserRole. The walk meets 21
            // pages: 14 top-level nodes and 7 children, 5 of them under the editing node.
            for (QTreeWidgetItemIterator it(f.tvSel); *it; ++it)
                pages << (*it)->data(0, Qt::UserRole + 1).value<QObject *>()->objectName();
            EXPECT_EQ(pages.join(QLatin1Char(' ')),
                      QStringLiteral("tsCommon tsEnvironment tsIcons tsOpen tsData ts3D tsAutoSave tsEdit "
                                     "tsEditZoomWindow tsEditColors tsEditSounds tsEditCursors tsCurves tsRasters "
                                     "tsFolders tsSubstPaths tsZoomWheel tsMemory tsLogFile tsGPS tsInternet"));
            EXPECT_EQ(f.tvSel->topLevelItem(5)->childCount(), 5); // editing: zoom window ... curves
            // A click on a node shows its page; help opens that page's context.
            f.tvSel->setCurrentItem(f.tvSel->topLevelItem(5)->child(1));
            // Child 1 of the editing node is the second of its five pages, the colours, after the
            // zoom window.
            EXPECT_EQ(f.pgO->currentWidget(), f.tsEditColors);
            EXPECT_EQ(HelpContextOf(f.pgO->currentWidget()), 3086);
            click(f, QStringLiteral("btCancel"));
        },
        1));
}

TEST_F(SystemOptionsDialogTest, OneOKRaisesEachChangeEventOnceAndCancelChangesNothing)
{
    // The same box is ticked and cancelled first, so the later OK starts from an unchanged model
    // and its events come from that OK alone.
    EXPECT_FALSE(Run([&](TSystemOptionsF &f) {
        check(f, QStringLiteral("cbAutoSaveData"), true);
        click(f, QStringLiteral("btCancel"));
    }));
    EXPECT_FALSE(Edit()->AutoSaveData());
    // Drops the calls recorded during the start and the cancelled run; otherwise they would be
    // counted among the events below.
    RecKernel->Calls.clear();
    EXPECT_TRUE(RunOK([&](TSystemOptionsF &f) {
        check(f, QStringLiteral("cbAutoSaveData"), true);
        check(f, QStringLiteral("cbAutoLoadLastProject"), true);
        setText(f, QStringLiteral("seCoordDecPlacesP"), QStringLiteral("7"));
    }));
    EXPECT_TRUE(Edit()->AutoSaveData());
    EXPECT_EQ(Common()->DecPlacesPCS(), 7);
    // Three controls were changed, yet each changed group reports once, editing before common,
    // followed by one general event. The list comparison fixes the order as well as the number.
    EXPECT_EQ(RecKernel->CallsOf(QStringLiteral("fireEvent")),
              QStringList({QStringLiteral("fireEvent(onChangeEditOptions)"),
                           QStringLiteral("fireEvent(onChangeCommonOptions)"),
                           QStringLiteral("fireEvent(onChangeOptions)")}));
    // The save reached the registry: a new model reads the values back.
    TSystemOptions_ fresh;
    // A separate model is loaded, because App->Options would show the new values even if nothing
    // had been saved.
    LoadSystemOptions(fresh);
    EXPECT_TRUE(fresh.Edit()->AutoSaveData());
    EXPECT_EQ(fresh.Common()->DecPlacesPCS(), 7);
}

TEST_F(SystemOptionsDialogTest, TheToolsMenuCommandOpensTheDialog)
{
    // The object name is checked because the command, unlike EditByDialog, could in principle
    // bring up some other form; the lambda therefore works on the plain QDialog.
    ModalScript script([&](QDialog &form) {
        EXPECT_EQ(form.objectName(), QStringLiteral("SystemOptionsF"));
        click(form, QStringLiteral("btCancel"));
    });
    App->RunCommand(QStringLiteral("systemOptions"));
    EXPECT_EQ(script.formsShown().size(), 1);
}

TEST_F(SystemOptionsDialogTest, ResetDiscardsTheEditsAndStaysOnThePage)
{
    // The helper presses OK after the reset, so what gets stored is what the reset put back into
    // the controls. If reset merely repainted them, the typed 33 would reach the model.
    EXPECT_TRUE(RunOK([](TSystemOptionsF &f) {
        f.tvSel->setCurrentItem(f.tvSel->topLevelItem(4)); // auto-save
        check(f, QStringLiteral("cbAutoSaveProject"), true);
        setText(f, QStringLiteral("seAutoSaveInterval"), QStringLiteral("33"));
        click(f, QStringLiteral("btReset"));
        EXPECT_EQ(f.pgO->currentWidget(), f.tsAutoSave);
        EXPECT_EQ(f.tvSel->currentItem()->text(0), f.tvSel->topLevelItem(4)->text(0));
        EXPECT_FALSE(isChecked(f, QStringLiteral("cbAutoSaveProject")));
        // The control counts minutes and the model milliseconds: the restored 10 corresponds to
        // the 600000 expected below.
        EXPECT_EQ(f.seAutoSaveInterval->value(), 10);
    }));
    EXPECT_FALSE(Edit()->AutoSaveProject());
    EXPECT_EQ(Edit()->AutoSaveInterval(), 600000);
}

// ---------------------------------------------------------------------------------------------------------------
// Checks on OK

TEST_F(SystemOptionsDialogTest, ZoomWindowFactorIsCheckedAndRoundedToOneDecimal)
{
    struct TCase {
        const char *Text;
        const char *Message; // "" passes
    };
    // Both ends of the range, 1.1 and 25, are accepted, and the nearest hundredth outside each end
    // is refused. Text that is no number gets a message of its own instead of the range message.
    for (const TCase &c : {TCase {"1.1", ""}, TCase {"25", ""}, TCase {"1.09", "msSysOEditZoomWFactor"},
                           TCase {"25.01", "msSysOEditZoomWFactor"}, TCase {"x", "msBadPlusNumberValue"}}) {
        SCOPED_TRACE(c.Text);
        ModalScript script([&](QDialog &form) {
            auto &f = static_cast<TSystemOptionsF &>(form);
            setText(f, QStringLiteral("eZoomWFactor"), QString::fromLatin1(c.Text));
            click(f, QStringLiteral("btOK"));
            // A refused OK keeps the form open, turns to the page with the faulty field and
            // selects its text, ready to be overtyped. Cancel is then needed, or EditByDialog
            // would not return.
            if (*c.Message) {
                EXPECT_TRUE(f.isVisible());
                EXPECT_EQ(f.pgO->currentWidget(), f.tsEditZoomWindow);
                EXPECT_EQ(f.eZoomWFactor->selectedText(), QString::fromLatin1(c.Text));
                click(f, QStringLiteral("btCancel"));
            }
        });
        // An empty message makes the first character zero, so the expected answer is true for
        // accepted values and false for refused ones, which end in Cancel.
        EXPECT_EQ(App->Options->EditByDialog(0), !*c.Message);
        if (*c.Message) {
            ASSERT_EQ(script.messages().size(), 1);
            // The number message has a placeholder for the entered text, while the range message
            // is shown as it stands.
            const QString expected = QString::fromLatin1(c.Message) == QStringLiteral("msBadPlusNumberValue")
                ? FormatMessage(Lang(QStringLiteral("msBadPlusNumberValue")), {QStringLiteral("x")})
                : Lang(QString::fromLatin1(c.Message));
            EXPECT_EQ(script.messages().at(0).Text, expected);
            EXPECT_EQ(script.messages().at(0).Icon, 16);
            EXPECT_TRUE(script.messages().at(0).Title.isEmpty());
            EXPECT_EQ(script.beeps(), 1);
        } else {
            EXPECT_DOUBLE_EQ(Edit()->ZoomWindow_ZoomConst(), QString::fromLatin1(c.Text).toDouble());
        }
    }
    // Two decimals are accepted on entry but one is kept: 2.46 is stored as 2.5.
    EXPECT_TRUE(RunOK([](TSystemOptionsF &f) { setText(f, QStringLiteral("eZoomWFactor"), QStringLiteral("2.46")); }));
    EXPECT_DOUBLE_EQ(Edit()->ZoomWindow_ZoomConst(), 2.5);
}

TEST_F(SystemOptionsDialogTest, WheelStepsAreReciprocalsWithinTheirInterval)
{
    EXPECT_TRUE(RunOK([](TSystemOptionsF &f) {
        // The model holds shrinking factors below 1 and the dialog shows their reciprocals with
        // two decimals, so 0.85 appears as 1.18 (1.176 rounded).
        EXPECT_EQ(text(f, QStringLiteral("eMWZoom1")), QStringLiteral("2.00")); // 1 / 0.5
        EXPECT_EQ(text(f, QStringLiteral("eMWZoom2")), QStringLiteral("1.18")); // 1 / 0.85
        setText(f, QStringLiteral("eMWZoom1"), QStringLiteral("1.01"));
        setText(f, QStringLiteral("eZWZoom2"), QStringLiteral("100"));
    }));
    EXPECT_DOUBLE_EQ(Edit()->MapWindow_LargeZoomConst(), 0.99); // 1 / 1.01, held by the model at 0.99
    // The upper end of the interval: a step of 100 is stored as 1 / 100.
    EXPECT_DOUBLE_EQ(Edit()->ZoomWindow_SmallZoomConst(), 0.01);
    // Converting the displayed 1.18 back would give about 0.847, so a field that was not edited
    // must not be written from its text.
    EXPECT_DOUBLE_EQ(Edit()->MapWindow_SmallZoomConst(), 0.85) << "untouched steps keep their value";

    // Two refusals in one opening: 0.5 is a number but lies below 1.01, and abc is no number at
    // all. Each OK adds one message, in this order.
    ModalScript script([](QDialog &form) {
        auto &f = static_cast<TSystemOptionsF &>(form);
        setText(f, QStringLiteral("eZWZoom1"), QStringLiteral("0.5"));
        click(f, QStringLiteral("btOK"));
        EXPECT_EQ(f.pgO->currentWidget(), f.tsZoomWheel);
        setText(f, QStringLiteral("eZWZoom1"), QStringLiteral("abc"));
        click(f, QStringLiteral("btOK"));
        click(f, QStringLiteral("btCancel"));
    });
    EXPECT_FALSE(App->Options->EditByDialog(0));
    ASSERT_EQ(script.messages().size(), 2);
    EXPECT_EQ(
        script.messages().at(0).Text,
        FormatMessage(Lang(QStringLiteral("msBadValueInterval")), {QStringLiteral("1.01"), QStringLiteral("100.00")}));
    EXPECT_EQ(script.messages().at(1).Text,
              FormatMessage(Lang(QStringLiteral("msBadNumberValue")), {QStringLiteral("abc")}));
    // This is the stored factor from before, not the text typed above; a step of 0.5, had it been
    // taken, would have become a factor of 2.
    EXPECT_DOUBLE_EQ(Edit()->ZoomWindow_LargeZoomConst(), 0.5);
}

TEST_F(SystemOptionsDialogTest, LogFilePathMustLieInAnExistingFolderUnlessPlacedAutomatically)
{
    // The folder is not created, so the check has to fail on the folder part of the path, whatever
    // the file name is.
    const QString missing = Dir.filePath(QStringLiteral("nowhere")) + QStringLiteral("/run.log");
    ModalScript script([&](QDialog &form) {
        auto &f = static_cast<TSystemOptionsF &>(form);
        check(f, QStringLiteral("cbCreateLogFile"), true);
        check(f, QStringLiteral("cbLogFilePlaceAuto"), false);
        EXPECT_TRUE(isEnabled(f, QStringLiteral("eLogFilePath")));
        setText(f, QStringLiteral("eLogFilePath"), missing);
        click(f, QStringLiteral("btOK"));
        EXPECT_TRUE(f.isVisible());
        EXPECT_EQ(f.pgO->currentWidget(), f.tsLogFile);
        // Automatic placement lifts the check, so the same path that was just refused passes with
        // the second OK.
        check(f, QStringLiteral("cbLogFilePlaceAuto"), true);
        EXPECT_FALSE(isEnabled(f, QStringLiteral("eLogFilePath")));
        click(f, QStringLiteral("btOK"));
    });
    EXPECT_TRUE(App->Options->EditByDialog(0));
    ASSERT_EQ(script.messages().size(), 1);
    // The message names the folder with its closing slash, not the whole file path.
    EXPECT_EQ(script.messages().at(0).Text,
              FormatMessage(Lang(QStringLiteral("msFolderNotExist")),
                            {Dir.filePath(QStringLiteral("nowhere")) + QLatin1Char('/')}));
    EXPECT_TRUE(Common()->CreateLogFile());
    // The path field is disabled under automatic placement, but its text is still stored, so it is
    // there again when the box is cleared.
    EXPECT_EQ(Common()->LogFilePath(), missing);
}

// ---------------------------------------------------------------------------------------------------------------
// Loading and applying

TEST_F(SystemOptionsDialogTest, ValuesBeyondTheControlsLimitsAreShownAndStoredAtTheLimit)
{
    // Each planted number lies beyond its control: 25 projects against 20, two hours against 60
    // minutes, width 12 against 10, and choices 5 and 7 with no button of their own.
    WriteValues(HKEY_CURRENT_USER, SystemOptionsKey + QStringLiteral("\\Common\\ClosedData"),
                [](TRegistry &reg) { reg.WriteInteger(QStringLiteral("MaxProjectsCount"), 25); });
    WriteEdit(QStringLiteral("AutoSaveInterval"), 2 * 3600000);
    WriteEdit(QStringLiteral("ObjectsWidth"), 12);
    WriteEdit(QStringLiteral("Data3DOpen"), 5);
    WriteCommon(QStringLiteral("DriveForDBFTable"), 7);
    EXPECT_TRUE(RunOK([](TSystemOptionsF &f) {
        EXPECT_EQ(text(f, QStringLiteral("eProjectsCount")), QStringLiteral("20"));
        EXPECT_EQ(f.seAutoSaveInterval->value(), 60);
        EXPECT_EQ(text(f, QStringLiteral("eEditObjectsWidth")), QStringLiteral("10"));
        // An unknown 3D choice leaves all three buttons clear, whereas the unknown table driver
        // falls to the last button checked here.
        EXPECT_FALSE(isChecked(f, QStringLiteral("rb3DOpenByData")) || isChecked(f, QStringLiteral("rb3DOpen2D"))
                     || isChecked(f, QStringLiteral("rb3DOpen3D")));
        EXPECT_TRUE(isChecked(f, QStringLiteral("rbDBFTablesDriver4")));
    }));
    // OK without any edit writes the limited numbers back: 7200000 becomes 3600000 and driver 7
    // becomes 3. The 3D choice stays 5, because no button was set to supply another value.
    EXPECT_EQ(Common()->ClosedData()->MaxProjectsCount(), 20);
    EXPECT_EQ(Edit()->AutoSaveInterval(), 3600000);
    EXPECT_EQ(Edit()->ObjectsWidth(), 10);
    EXPECT_EQ(Edit()->Data3DOpen(), 5);
    EXPECT_EQ(Common()->DriveForDBFTable(), 3);

    // By data can be chosen again.
    EXPECT_TRUE(RunOK([](TSystemOptionsF &f) { check(f, QStringLiteral("rb3DOpenByData")); }));
    // Choosing a button replaces the unknown 5, so the stored value is not stuck there.
    EXPECT_EQ(Edit()->Data3DOpen(), 2);
}

TEST_F(SystemOptionsDialogTest, UntouchedIntervalAndEventMaskKeepTheirValues)
{
    WriteEdit(QStringLiteral("AutoSaveInterval"), 150000);
    WriteCommon(QStringLiteral("LogFileEvents"), 16);
    EXPECT_TRUE(RunOK([](TSystemOptionsF &f) {
        // 150000 ms are two and a half minutes, shown as 2. Writing the control back would make
        // 120000, so the interval is kept unless the field is edited.
        EXPECT_EQ(f.seAutoSaveInterval->value(), 2);
        // A stored 16 ticks both the error and the warning box. Rebuilding the mask from those two
        // boxes would give 0x30, which is why untouched boxes must leave the mask alone.
        EXPECT_TRUE(isChecked(f, QStringLiteral("cbLFError")));
        EXPECT_TRUE(isChecked(f, QStringLiteral("cbLFWarning")));
        EXPECT_FALSE(isChecked(f, QStringLiteral("cbLFInformation")));
    }));
    EXPECT_EQ(Edit()->AutoSaveInterval(), 150000);
    EXPECT_EQ(Common()->LogFileEvents(), 16);

    struct TCase {
        bool Information, Warning, Error;
        qint32 Mask;
    };
    // Each box contributes one bit: error 16, warning 32 and information 64. Warning with error
    // gives 0x30, all three 0x70, and none 0.
    for (const TCase &c :
         {TCase {false, false, true, 16}, TCase {true, false, false, 64}, TCase {true, true, true, 0x70},
          TCase {false, true, true, 0x30}, TCase {false, false, false, 0}}) {
        SCOPED_TRACE(c.Mask);
        EXPECT_TRUE(RunOK([&](TSystemOptionsF &f) {
            check(f, QStringLiteral("cbCreateLogFile"), true);
            check(f, QStringLiteral("cbLFInformation"), c.Information);
            check(f, QStringLiteral("cbLFWarning"), c.Warning);
            check(f, QStringLiteral("cbLFError"), c.Error);
            setText(f, QStringLiteral("seAutoSaveInterval"), QStringLiteral("3"));
        }));
        if (c.Mask != 16) { // 16 was loaded: the boxes stay as they were shown
            EXPECT_EQ(Common()->LogFileEvents(), c.Mask);
        }
        // Three minutes typed in give 3 * 60000; later rounds find 3 already shown and the value
        // stays.
        EXPECT_EQ(Edit()->AutoSaveInterval(), 180000);
    }
    // The loop ended with mask 0, so error alone is now a real change and has to be written as 16.
    EXPECT_TRUE(RunOK([](TSystemOptionsF &f) {
        check(f, QStringLiteral("cbCreateLogFile"), true);
        check(f, QStringLiteral("cbLFInformation"), false);
        check(f, QStringLiteral("cbLFWarning"), false);
        check(f, QStringLiteral("cbLFError"), true);
    }));
    EXPECT_EQ(Common()->LogFileEvents(), 16);
}

TEST_F(SystemOptionsDialogTest, UpdateControlsShowOnlyInCzech)
{
    const struct {
        const char *Code;
        bool Visible;
    } languages[] = {{"de", false}, {"cs", true}};
    for (const auto &language : languages) {
        // Changes the stored language while the application runs; the next opening of the dialog
        // goes by it.
        SetLanguage(QString::fromLatin1(language.Code));
        Run([&](TSystemOptionsF &f) {
            // isHidden tells whether the control itself was hidden. isVisible would also be false
            // for a control whose page is not the current one.
            EXPECT_EQ(!f.cbAutoUpdate->isHidden(), language.Visible) << language.Code;
            EXPECT_EQ(!f.cbAutoUpgrade->isHidden(), language.Visible) << language.Code;
            EXPECT_EQ(!f.laUpdate->isHidden(), language.Visible) << language.Code;
            click(f, QStringLiteral("btCancel"));
        });
    }
}

TEST_F(SystemOptionsDialogTest, RemovedMissingProjectsStayRemovedAfterCancel)
{
    const QString kept = MakeFile(QStringLiteral("kept.xml"));
    const QString gone = MakeFile(QStringLiteral("gone.xml"));
    Common()->ClosedData()->AddProject(gone);
    Common()->ClosedData()->AddProject(kept);
    // The file is deleted after both projects were added, so the list holds one valid and one dead
    // entry when the dialog opens.
    QFile::remove(gone);
    EXPECT_FALSE(Run([](TSystemOptionsF &f) {
        // The button works on the project list at once and not on a copy held by the dialog, so
        // Cancel does not bring the entry back.
        click(f, QStringLiteral("btDelInvalidPaths"));
        click(f, QStringLiteral("btCancel"));
    }));
    EXPECT_EQ(Common()->ClosedData()->Count(), 1);
    EXPECT_EQ(Common()->ClosedData()->Strings(0), kept);
}

TEST_F(SystemOptionsDialogTest, ProxyPasswordIsMaskedAndKeptOutOfTheRegistry)
{
    EXPECT_TRUE(RunOK([](TSystemOptionsF &f) {
        check(f, QStringLiteral("cbProxyUse"));
        check(f, QStringLiteral("cbProxyAuth"));
        EXPECT_EQ(f.eProxyPassword->echoMode(), QLineEdit::Password);
        setText(f, QStringLiteral("eProxyPassword"), QStringLiteral("s3cret"));
        // Text that is no number raises no message here; the port becomes 80.
        setText(f, QStringLiteral("eProxyPort"), QStringLiteral("port"));
    }));
    EXPECT_EQ(App->Options->Internet()->ProxyPassw(), QStringLiteral("s3cret"));
    EXPECT_EQ(App->Options->Internet()->ProxyPort(), 80);
    TRegistry reg(true);
    // The key has to open, or the absence of the value below would prove nothing.
    ASSERT_TRUE(reg.OpenKeyReadOnly(InternetOptionsKey));
    EXPECT_FALSE(reg.ValueExists(QStringLiteral("ProxyPassw")));
}

// ---------------------------------------------------------------------------------------------------------------
// List pages

TEST_F(SystemOptionsDialogTest, SoundRowsShowTheirValueAndTheActionsFollowTheSelection)
{
    const QString wav = MakeFile(QStringLiteral("ding.wav"));
    // Row 0 is given the beep marker in capitals to show that it is recognised in any case; row 2
    // gets a full path and shows just the file name.
    WriteValues(HKEY_CURRENT_USER, SystemOptionsKey + QStringLiteral("\\Edit"), [&](TRegistry &reg) {
        reg.WriteString(QStringLiteral("Sound_InsertPointWithSnap"), QStringLiteral("_BEEP"));
        reg.WriteString(QStringLiteral("Sound_ShowSnapWindow"), wav);
    });
    ModalScript script([&](QDialog &form) {
        auto &f = static_cast<TSystemOptionsF &>(form);
        QTreeWidgetItem *beep = f.lvSounds->topLevelItem(0);
        EXPECT_EQ(beep->text(0), Lang(QStringLiteral("caSysEditSounds0")));
        EXPECT_EQ(beep->text(1), Lang(QStringLiteral("caSysEditSoundsBeep")));
        EXPECT_EQ(beep->data(0, Qt::UserRole).toInt(), 2);
        EXPECT_EQ(f.lvSounds->topLevelItem(2)->text(1), QStringLiteral("ding.wav"));
        // With no row selected there is nothing to assign a sound to.
        EXPECT_FALSE(f.acSound->isEnabled());
        f.lvSounds->setCurrentItem(beep);
        // The beep action is offered only where it would change something: off for a row that
        // already beeps, on for the empty row below.
        EXPECT_FALSE(f.acBeep->isEnabled());
        f.acPlay->trigger(); // the system beep
        f.lvSounds->setCurrentItem(f.lvSounds->topLevelItem(1)); // empty
        EXPECT_TRUE(f.acBeep->isEnabled());
        EXPECT_FALSE(f.acDelete->isEnabled());
        EXPECT_FALSE(f.acPlay->isEnabled());
        f.acSound->trigger(); // answered with a file below
        EXPECT_EQ(f.lvSounds->topLevelItem(1)->text(1), QStringLiteral("ding.wav"));
        f.lvSounds->setCurrentItem(beep);
        // Deleting clears the row's value, which is why the first sound is expected empty after
        // OK.
        f.acDelete->trigger();
        // GPS: a file that no longer exists is shown but plays nothing.
        f.lvGPS->setCurrentItem(f.lvGPS->topLevelItem(3));
        f.acGPSSBeep->trigger();
        click(f, QStringLiteral("btOK"));
    });
    // Queued before the dialog opens, and used up by the file dialog that the sound action raises.
    script.file(wav);
    EXPECT_TRUE(App->Options->EditByDialog(0));
    // The single beep is the one played on request; assigning the beep to the GPS row makes no
    // sound.
    EXPECT_EQ(script.beeps(), 1);
    ASSERT_EQ(script.fileDialogs().size(), 1);
    EXPECT_EQ(script.fileDialogs().at(0).Filter, QStringLiteral("*.wav|*.wav"));
    EXPECT_EQ(Edit()->Sound_InsertPointWithSnap(), QString());
    EXPECT_EQ(Edit()->Sound_InsertPointWithoutSnap(), wav);
    EXPECT_EQ(Edit()->Sound_ShowSnapWindow(), wav);
    EXPECT_EQ(Common()->GPS_DGPSOff(), QStringLiteral("_beep"));
}

TEST_F(SystemOptionsDialogTest, ColoursAndFoldersAreEditedThroughTheirDialogs)
{
    const QString folder = Dir.filePath(QStringLiteral("projects"));
    QDir().mkpath(folder);
    ModalScript script([&](QDialog &form) {
        auto &f = static_cast<TSystemOptionsF &>(form);
        EXPECT_EQ(TSystemOptionsF::RowColor(f.lbColors, 2), TColor(255));
        EXPECT_FALSE(f.acColor->isEnabled());
        // Selecting the row enables the action that was disabled before; row 2 is the snap circle
        // colour.
        f.lbColors->setCurrentRow(2);
        f.acColor->trigger();
        f.lvFolders->setCurrentItem(f.lvFolders->topLevelItem(0));
        f.acGetFolder->trigger();
        click(f, QStringLiteral("btOK"));
    });
    // One answer for the colour dialog and one for the folder browser, which is recorded among the
    // file dialogs with its own kind.
    script.color(0x00FF00).file(folder);
    EXPECT_TRUE(App->Options->EditByDialog(0));
    EXPECT_EQ(Edit()->SnapCircleColor(), TColor(0x00FF00));
    EXPECT_EQ(Common()->ProjectsFolder(), folder);
    EXPECT_EQ(script.fileDialogs().at(0).Kind, TFileDialogCall::Folder);
}

TEST_F(SystemOptionsDialogTest, EditCursorSelectsItsItemAndStoresTheResourceName)
{
    // The stored name is matched without regard to case, and CUR_EDITCROSS9, which is not in the
    // list, selects item 0.
    const struct {
        const char *Stored;
        int Index;
    } cursors[] = {{"cur_editcross3", 2}, {"CUR_EDITCROSS9", 0}, {"", 0}};
    for (const auto &cursor : cursors) {
        WriteValues(HKEY_CURRENT_USER, SystemOptionsKey + QStringLiteral("\\Edit"), [&](TRegistry &reg) {
            reg.WriteString(QStringLiteral("EditCursor"), QString::fromLatin1(cursor.Stored));
        });
        EXPECT_TRUE(RunOK([&](TSystemOptionsF &f) {
            EXPECT_EQ(f.cbCur->currentIndex(), cursor.Index) << cursor.Stored;
            EXPECT_EQ(f.imTest->property("ScreenCursor").toInt(), 5000 + cursor.Index);
        }));
        // Names count from 1 and items from 0: item 2 is stored as CUR_EDITCROSS3, in capitals
        // even when it was read in small letters. A name that was not found is replaced by the
        // first one.
        EXPECT_EQ(Edit()->EditCursor(), QStringLiteral("CUR_EDITCROSS%1").arg(cursor.Index + 1));
    }
    EXPECT_TRUE(HasScreenCursor(5004));
}

TEST_F(SystemOptionsDialogTest, NewSubstitutePathsAreNumberedAndDuplicatesRefused)
{
    ComPtr<ISubstPathManager> paths = App->SubstPathManager();
    ASSERT_TRUE(paths);
    const QString base = Lang(QStringLiteral("caSysOSubstPathsNewItem"));
    ModalScript script([&](QDialog &form) {
        auto &f = static_cast<TSystemOptionsF &>(form);
        // Three new rows take the numbers 0, 1 and 2.
        for (int i = 0; i < 3; ++i)
            f.acNewPath->trigger();
        ASSERT_TRUE(Row(f.lvPaths, base + QStringLiteral("2")));
        f.lvPaths->setCurrentItem(Row(f.lvPaths, base + QStringLiteral("0")));
        EXPECT_TRUE(f.acDeletePath->isEnabled());
        f.acDeletePath->trigger();
        // With 0 deleted and 1 and 2 still present, the new row takes the free 0 and not 3.
        f.acNewPath->trigger();
        EXPECT_TRUE(Row(f.lvPaths, base + QStringLiteral("0")));
        // Renaming to another row's name in other case is refused.
        QTreeWidgetItem *one = Row(f.lvPaths, base + QStringLiteral("1"));
        // Setting the text in code goes through the same check as typing. The comparison ignores
        // case, so the capitals still clash with row 2 and the old name is put back.
        one->setText(0, (base + QStringLiteral("2")).toUpper());
        EXPECT_EQ(one->text(0), base + QStringLiteral("1"));
        one->setText(0, QStringLiteral("Maps"));
        EXPECT_EQ(one->text(0), QStringLiteral("Maps"));
        click(f, QStringLiteral("btOK"));
    });
    EXPECT_TRUE(App->Options->EditByDialog(0));
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_EQ(script.messages().at(0).Text,
              FormatMessage(Lang(QStringLiteral("msSysOSubstPathsExists")), {(base + QStringLiteral("2")).toUpper()}));
    EXPECT_EQ(script.beeps(), 1);
    // The return value is the status of the call; whether the name was found shows in the index,
    // so both are checked.
    qint32 index = -1;
    EXPECT_EQ(paths->indexOfName(QStringLiteral("Maps"), index), 0);
    EXPECT_GE(index, 0);
    EXPECT_EQ(paths->indexOfName(base + QStringLiteral("2"), index), 0);
    EXPECT_GE(index, 0);
}

TEST_F(SystemOptionsDialogTest, ReservedPathsKeepTheirNamesAndOnlySomeTakeAFolder)
{
    ComPtr<ISubstPathManager> paths = App->SubstPathManager();
    ASSERT_TRUE(paths);
    // Registered here so that the table has a row for this name.
    paths->registerPath(QStringLiteral("_NestedBlocks"), Dir.path());
    const QString folder = Dir.filePath(QStringLiteral("work"));
    ModalScript script([&](QDialog &form) {
        auto &f = static_cast<TSystemOptionsF &>(form);
        struct TCase {
            const char *Name;
            bool Path;
        };
        for (const TCase &c :
             {TCase {"_ExeFolder", false}, TCase {"_MirelNTFolder", false}, TCase {"_ProjectFolder", false},
              TCase {"_WorkingDirectory", true}, TCase {"_NestedBlocks", true}}) {
            QTreeWidgetItem *row = Row(f.lvPaths, QString::fromLatin1(c.Name));
            if (!row) continue; // not every name is registered by the recording kernel
            f.lvPaths->setCurrentItem(row);
            // Reserved names can be neither renamed nor deleted; the last two cases differ from
            // the others just in accepting a folder.
            EXPECT_FALSE(f.acNamePath->isEnabled()) << c.Name;
            EXPECT_FALSE(f.acDeletePath->isEnabled()) << c.Name;
            EXPECT_EQ(f.acPath->isEnabled(), c.Path) << c.Name;
            // Triggers the disabled action all the same: the row must still be there afterwards.
            f.acDeletePath->trigger();
            EXPECT_TRUE(Row(f.lvPaths, QString::fromLatin1(c.Name))) << c.Name;
        }
        f.lvPaths->setCurrentItem(Row(f.lvPaths, QStringLiteral("_WorkingDirectory")));
        f.acPath->trigger(); // the input dialog below
        EXPECT_EQ(Row(f.lvPaths, QStringLiteral("_WorkingDirectory"))->text(1), folder);
        click(f, QStringLiteral("btOK"));
    });
    // Answers the input form raised by the path action. Its browse button opens a further dialog,
    // answered by the file queued after it, so three modal levels are nested here.
    script.form([&](QDialog &input) {
        EXPECT_EQ(input.windowTitle(), Lang(QStringLiteral("caSysOSubstPathsSelect")));
        click(input, QStringLiteral("btMore")); // the folder browser puts its folder into the text
        EXPECT_EQ(text(input, QStringLiteral("eText")), folder);
        click(input, QStringLiteral("btOK"));
    });
    script.file(folder);
    EXPECT_TRUE(App->Options->EditByDialog(0));
    ASSERT_TRUE(App->Project);
    // The working directory goes to two places on OK, the project's settings and the path manager,
    // and both have to agree.
    EXPECT_EQ(App->Project->Settings()->GetWorkingDirectory(), folder);
    qint32 index = -1;
    ASSERT_EQ(paths->indexOfName(QStringLiteral("_WorkingDirectory"), index), 0);
    EXPECT_EQ(paths->folder(index), folder);
}

TEST_F(SystemOptionsDialogTest, MissingWorkingDirectoryIsAddedAndUncheckedPreferenceWritesNoFlags)
{
    ComPtr<ISubstPathManager> paths = App->SubstPathManager();
    ASSERT_TRUE(paths);
    qint32 index = -1;
    // Removes the entry if it is there, so that the row seen in the dialog must have been added by
    // the dialog itself.
    if (paths->indexOfName(QStringLiteral("_WorkingDirectory"), index) == 0 && index >= 0) paths->deletePath(index);
    // 6 has its lowest bit clear, and that bit is the one behind the preference box. OK with the
    // box clear leaves 6; ticking it gives 6 + 1 = 7.
    paths->setFlags(6);
    EXPECT_TRUE(RunOK([](TSystemOptionsF &f) {
        EXPECT_FALSE(isChecked(f, QStringLiteral("cbPrefPF")));
        ASSERT_TRUE(Row(f.lvPaths, QStringLiteral("_WorkingDirectory")));
    }));
    EXPECT_EQ(paths->flags(), 6);
    ASSERT_EQ(paths->indexOfName(QStringLiteral("_WorkingDirectory"), index), 0);
    ASSERT_GE(index, 0);
    // The added entry is registered with an empty folder.
    EXPECT_EQ(paths->folder(index), QString());
    EXPECT_TRUE(RunOK([](TSystemOptionsF &f) { check(f, QStringLiteral("cbPrefPF")); }));
    EXPECT_EQ(paths->flags(), 7);
}

TEST_F(SystemOptionsDialogTest, MemoryBarMarksTheThreshold)
{
    ModalScript script([](QDialog &form) {
        auto &f = static_cast<TSystemOptionsF &>(form);
        setText(f, QStringLiteral("seColorScale"), QStringLiteral("90"));
        // The bar works in hundredths of the typed value, so 90 is position 9000. The column is
        // computed from the scale because it depends on the width of the image, with one scale
        // entry per pixel column.
        const int column = f.MemoryScale->PositionToIndex(9000);
        EXPECT_EQ(f.imColorScale->property("ThresholdColumn").toInt(), column);
        EXPECT_EQ(f.MemoryScale->GetItem(1)->Position(), 9000);
        EXPECT_EQ(f.MemoryScale->Count(), f.imColorScale->width());
        EXPECT_EQ(f.MemoryScale->GetColor(column), TColor(251));
        check(f, QStringLiteral("cbMemWarn1"), false);
        // Without the warning there is no threshold to set, so its field is disabled.
        EXPECT_FALSE(isEnabled(f, QStringLiteral("seColorScale")));
        click(f, QStringLiteral("btCancel"));
    });
    EXPECT_FALSE(App->Options->EditByDialog(0));
}

} // namespace
