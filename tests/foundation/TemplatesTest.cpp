// Project templates: the list, its registry storage, and the dialog in both modes.
#include "foundation/fGetTemplate.h"
#include "foundation/uHTMLHelpHook.h"
#include "foundation/uTemplates.h"
#include "outside/uMRCoClasses.h"
#include "platform/uHelpViewer.h"
#include "support/RecordingHelpViewer.h"
#include "platform/uProgramInfo.h"
#include "platform/uRegistry.h"
#include "support/ModalScript.h"
#include "support/TestEnvironment.h"
#include "support/TestUi.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Gives the tests three template files on disk, empty registry keys for the current and the
// default user, and a language manager, so that each test starts from the same state. A dialog
// gets its data through Context and its user input through a ModalScript that the test sets up
// before opening it.
class Templates : public testing::Test {
protected:
    // The files have to exist before a test fills a list, because AddTemplate answers -1 for a
    // path without a file.
    void SetUp() override
    {
        FFolder = TestTempFolder() + QStringLiteral("/templates");
        QDir().mkpath(FFolder);
        for (const char *name : {"Town.xml", "Roads.xml", "Water.xml"}) {
            QFile f(File(QLatin1String(name)));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("<Project/>");
        }
        // The tests write to the same two keys, so entries left by an earlier test would turn up
        // in the next list loaded. The first DeleteKey works under the current user, the root a
        // new TRegistry starts with, and the leading backslash makes the path count from that
        // root.
        TRegistry reg;
        reg.DeleteKey(QLatin1Char('\\') + TemplatesRegistryKey);
        reg.SetRootKey(HKEY_USERS);
        reg.DeleteKey(QLatin1Char('\\') + DefaultUserTemplatesRegistryKey);
        // The expected texts are looked up in the same manager that Context hands to the dialog,
        // so the checks follow the language files instead of repeating their wording.
        FLm = CoMRLanguageManager::Create();
        FLm->addFromFolder(ProgramFolder() + QStringLiteral("/languages"), QStringLiteral("*.en"));
    }

    QString File(const QString &name) const { return FFolder + QLatin1Char('/') + name; }
    QString Lang(const char *key) const { return FLm->getText(QLatin1String(key)); }

    // The context keeps plain pointers to the list and the language manager, and its callback
    // captures the fixture. All three must outlive the dialog opened with it.
    TTemplateDialogContext Context(TTemplateList_ &list)
    {
        TTemplateDialogContext c;
        c.Templates = &list;
        c.LanguageManager = FLm.get();
        c.TemplatesFolder = FFolder;
        // Stands in for the message pane: each message is kept in FMessages in the order it
        // arrives, without the last argument, which no test looks at.
        c.AddMessage = [this](quint32 type, int style, const QString &text, const QString &caption,
                              const QString &) {
            FMessages.append({type, style, text, caption});
            return 1;
        };
        return c;
    }

    // Writes the stored form by hand, so a test can create entries that a list would refuse, such
    // as a missing file. Passing -2 as defaultItem leaves DefaultItem unwritten. Values already in
    // the key and not overwritten stay there. A failed ASSERT ends only this helper, not the test
    // that called it.
    static void WriteStored(HKEY root, const QString &key, const QStringList &files, int defaultItem)
    {
        TRegistry reg;
        reg.SetRootKey(root);
        ASSERT_TRUE(reg.OpenKey(key, true));
        reg.WriteInteger(QStringLiteral("TemplatesCount"), int(files.size()));
        for (int i = 0; i < files.size(); ++i)
            reg.WriteString(QStringLiteral("Template%1").arg(i), files.at(i));
        if (defaultItem != -2)
            reg.WriteInteger(QStringLiteral("DefaultItem"), defaultItem);
    }

    // Collects the file names in list order, so that one comparison covers the count, the order
    // and the content of a list.
    static QStringList FilesOf(const TTemplateList_ &list)
    {
        QStringList files;
        for (int i = 0; i < list.Count(); ++i)
            files << list.Items(i)->FileName;
        return files;
    }

    // Filled by aggregate initialisation in Context, so the order of the fields must stay type,
    // style, text, caption.
    struct TPaneMessage {
        quint32 Type;
        int ViewStyle;
        QString Text;
        QString Caption;
    };

    QString FFolder;
    ComPtr<IMRLanguageManager> FLm;
    QList<TPaneMessage> FMessages;
};

QTreeWidget *List(QDialog &form)
{
    return findControl<QTreeWidget>(form, QStringLiteral("lvTemplates"));
}

} // namespace

TEST_F(Templates, TheListKeepsStandardFirstUniqueFilesAndOneDefault)
{
    TTemplateList_ list;
    // A new list is not empty: it already holds the standard item at index 0, and that item is the
    // default.
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Items(0)->FileName, StandardTemplateName);
    EXPECT_TRUE(TTemplateList_::IsStandard(list.Items(0)));
    EXPECT_EQ(list.DefaultIndex(), 0);

    // The result is the index of the new item, here 1 because the standard item has 0. A refused
    // file gives -1 and leaves the list as it was, which is why Roads.xml below gets index 2 after
    // three refusals.
    EXPECT_EQ(list.AddTemplate(File(QStringLiteral("Town.xml")), false), 1);
    EXPECT_EQ(list.AddTemplate(File(QStringLiteral("TOWN.XML")), true), -1);        // listed, ignoring case
    EXPECT_EQ(list.AddTemplate(File(QStringLiteral("Missing.xml")), false), -1);    // no such file
    EXPECT_EQ(list.AddTemplate(StandardTemplateName, true), -1);
    EXPECT_EQ(list.AddTemplate(File(QStringLiteral("Roads.xml")), true), 2);
    EXPECT_EQ(list.DefaultIndex(), 2);
    // Making Roads.xml the default took the mark from the standard item, so two items never carry
    // it together.
    EXPECT_FALSE(list.Items(0)->IsDefault);
    EXPECT_EQ(list.IndexOfFile(File(QStringLiteral("roads.XML"))), 2);

    list.SetDefault(7); // not an index: the standard item
    EXPECT_EQ(list.DefaultIndex(), 0);
    list.SetDefaultItem(list.Items(1));
    EXPECT_EQ(list.GetDefaultItem(), list.Items(1));
    // An item that is not in the list is ignored: the default stays at 1. This differs from
    // SetDefault with a bad index, which goes back to the standard item.
    TTemplateItem_ stranger;
    list.SetDefaultItem(&stranger);
    EXPECT_EQ(list.DefaultIndex(), 1);

    // Index 0 is the standard item, which cannot be deleted. With three items the last index is 2,
    // so 3 is out of range. Both cases throw and remove nothing.
    EXPECT_THROW(list.Delete(0), EListError);
    EXPECT_THROW(list.Delete(3), EListError);
    // Deletes Town.xml, the current default. Roads.xml moves from index 2 to 1 but does not
    // inherit the mark.
    list.Delete(1);
    EXPECT_EQ(list.DefaultIndex(), -1); // the list leaves choosing a new default to its owner
    EXPECT_THROW(list.GetDefaultItem(), EListError);
    EXPECT_EQ(FilesOf(list), (QStringList{StandardTemplateName, File(QStringLiteral("Roads.xml"))}));
}

TEST_F(Templates, RegistryRoundTripAndTheDefaultUsersSupplement)
{
    // Holds the standard item at 0, Town.xml at 1 and Roads.xml at 2 as the default; the stored
    // values read below follow these numbers.
    TTemplateList_ saved;
    saved.AddTemplate(File(QStringLiteral("Town.xml")), false);
    saved.AddTemplate(File(QStringLiteral("Roads.xml")), true);
    saved.SaveToRegistry(HKEY_CURRENT_USER, TemplatesRegistryKey);
    {
        // Reads the raw values, because a round trip through the list alone would also pass if
        // saving and loading shared the same wrong value names.
        TRegistry reg(true);
        ASSERT_TRUE(reg.OpenKeyReadOnly(TemplatesRegistryKey));
        EXPECT_EQ(reg.ReadInteger(QStringLiteral("TemplatesCount")), 3);
        EXPECT_EQ(reg.ReadString(QStringLiteral("Template0")), StandardTemplateName);
        EXPECT_EQ(reg.ReadString(QStringLiteral("Template2")), File(QStringLiteral("Roads.xml")));
        EXPECT_EQ(reg.ReadInteger(QStringLiteral("DefaultItem")), 2);
    }
    TTemplateList_ loaded;
    // The new list already has its standard item, so the stored Template0 must not add a second
    // one. Otherwise the list would have four entries and the default would point at the wrong
    // one.
    loaded.LoadFromRegistry(HKEY_CURRENT_USER, TemplatesRegistryKey);
    EXPECT_EQ(FilesOf(loaded), FilesOf(saved));
    EXPECT_EQ(loaded.DefaultIndex(), 2);

    // The default user's key adds its templates (duplicates, missing files and paths written with '\' handled
    // silently), and its DefaultItem indexes the merged list.
    QString backslashed = File(QStringLiteral("Water.xml"));
    backslashed.replace(QLatin1Char('/'), QLatin1Char('\\'));
    WriteStored(HKEY_USERS, DefaultUserTemplatesRegistryKey,
                {StandardTemplateName, File(QStringLiteral("town.xml")), File(QStringLiteral("Gone.xml")),
                 backslashed},
                3);
    // The list is not cleared first. It holds three items, the stored standard name and town.xml
    // are already there, and Gone.xml has no file, so only Water.xml is added, at index 3.
    // DefaultItem 3 then selects it in place of Roads.xml.
    loaded.LoadFromRegistry(HKEY_USERS, DefaultUserTemplatesRegistryKey);
    // The added path is expected with forward slashes, although it was stored with backslashes.
    EXPECT_EQ(FilesOf(loaded), FilesOf(saved) << File(QStringLiteral("Water.xml")));
    EXPECT_EQ(loaded.DefaultIndex(), 3);

    // A missing key changes nothing.
    TTemplateList_ fresh;
    fresh.LoadFromRegistry(HKEY_CURRENT_USER, TemplatesRegistryKey + QStringLiteral("\\Nothing"));
    EXPECT_EQ(fresh.Count(), 1);
}

TEST_F(Templates, DamagedStoredValuesAreSkipped)
{
    // A default beyond the end makes the standard item the default; a template file deleted meanwhile is gone.
    WriteStored(HKEY_CURRENT_USER, TemplatesRegistryKey,
                {StandardTemplateName, File(QStringLiteral("Town.xml")), File(QStringLiteral("Deleted.xml"))}, 9);
    // Three names are stored but only two can be loaded, so the stored default 9 lies beyond the
    // end.
    TTemplateList_ list;
    list.LoadFromRegistry(HKEY_CURRENT_USER, TemplatesRegistryKey);
    EXPECT_EQ(FilesOf(list), (QStringList{StandardTemplateName, File(QStringLiteral("Town.xml"))}));
    EXPECT_EQ(list.DefaultIndex(), 0);

    // Values of the wrong type count as missing; a huge count reads only what is there.
    {
        // Works on the key written above, so Template0 still names the standard item. Template1
        // turns from a text into a number and is passed over. Template2 is still read after that
        // gap and lands at index 1. DefaultItem, now a text, leaves the standard item as the
        // default.
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(TemplatesRegistryKey, true));
        reg.WriteInteger(QStringLiteral("TemplatesCount"), 2000000000);
        reg.WriteInteger(QStringLiteral("Template1"), 5);
        reg.WriteString(QStringLiteral("Template2"), File(QStringLiteral("Roads.xml")));
        reg.WriteString(QStringLiteral("DefaultItem"), QStringLiteral("2"));
    }
    TTemplateList_ other;
    other.LoadFromRegistry(HKEY_CURRENT_USER, TemplatesRegistryKey);
    EXPECT_EQ(FilesOf(other), (QStringList{StandardTemplateName, File(QStringLiteral("Roads.xml"))}));
    EXPECT_EQ(other.DefaultIndex(), 0);
}

TEST_F(Templates, ManagerAddsSetsTheDefaultAndSavesEveryChange)
{
    TTemplateList_ list;
    // The steps run while the dialog is open, inside ShowTemplateManager, so the script and its
    // answers must be set up before that call. A failed ASSERT in here leaves only the lambda; the
    // rest of the test still runs.
    ModalScript script([&](QDialog &form) {
        EXPECT_EQ(form.windowTitle(), Lang("caGTCaption"));
        EXPECT_FALSE(isVisible(form, "pnButtons"));
        EXPECT_TRUE(isVisible(form, "tbTemplates"));
        // A fresh installation: the standard project alone, in bold, without a folder.
        QTreeWidget *lv = List(form);
        ASSERT_EQ(lv->topLevelItemCount(), 1);
        EXPECT_EQ(lv->topLevelItem(0)->text(0), Lang("caStandardTemplateName"));
        EXPECT_EQ(lv->topLevelItem(0)->text(1), QString());
        EXPECT_TRUE(lv->topLevelItem(0)->font(0).bold());
        EXPECT_EQ(text(form, "laCount"), Lang("txItemsCount") + QStringLiteral(" 1"));
        // Nothing is selected yet, and both commands need a selected row.
        EXPECT_FALSE(isEnabled(form, "acDefault"));
        EXPECT_FALSE(isEnabled(form, "acDelete"));

        click(form, "acOpen"); // answered with Town.xml
        ASSERT_EQ(lv->topLevelItemCount(), 2);
        // A row shows the file name without its extension in the first column and the folder with
        // a closing slash in the second.
        EXPECT_EQ(lv->topLevelItem(1)->text(0), QStringLiteral("Town"));
        EXPECT_EQ(lv->topLevelItem(1)->text(1), FFolder + QLatin1Char('/'));
        EXPECT_EQ(text(form, "laCount"), Lang("txItemsCount") + QStringLiteral(" 2"));

        click(form, "acOpen"); // the same file in other letters: refused
        EXPECT_EQ(lv->topLevelItemCount(), 2);

        // The standard project can be made the default even while it already is, but it can never
        // be deleted, so the two commands differ on this row.
        selectItem(form, "lvTemplates", 0);
        EXPECT_TRUE(isEnabled(form, "acDefault"));
        EXPECT_FALSE(isEnabled(form, "acDelete")); // never the standard project
        selectItem(form, "lvTemplates", 1);
        EXPECT_TRUE(isEnabled(form, "acDelete"));
        click(form, "acDefault");
        EXPECT_TRUE(lv->topLevelItem(1)->font(0).bold());
        EXPECT_FALSE(lv->topLevelItem(0)->font(0).bold());
    });
    // The answers are used up in the order given, one for each acOpen click: first the new file,
    // then the same name in other letters.
    script.file(File(QStringLiteral("Town.xml")));
    script.file(File(QStringLiteral("TOWN.xml")));
    ShowTemplateManager(nullptr, Context(list));

    // The second file dialog did open. The refusal comes only after a file has been picked, as one
    // message box with one beep.
    ASSERT_EQ(script.fileDialogs().size(), 2);
    EXPECT_EQ(script.fileDialogs().at(0).InitialDir, FFolder);
    EXPECT_EQ(script.fileDialogs().at(0).Filter, QStringLiteral("XML|*.xml|*.*|*.*"));
    EXPECT_TRUE(script.fileDialogs().at(0).FileMustExist);
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_EQ(script.messages().at(0).Text,
              FormatMessage(Lang("msTemplateExists"), {File(QStringLiteral("TOWN.xml"))}));
    EXPECT_EQ(script.messages().at(0).Icon, 16);
    EXPECT_EQ(script.beeps(), 1);

    EXPECT_EQ(FilesOf(list), (QStringList{StandardTemplateName, File(QStringLiteral("Town.xml"))}));
    EXPECT_EQ(list.DefaultIndex(), 1);
    // Loading into a second list shows that the change reached the registry, and not just the list
    // the dialog worked on.
    TTemplateList_ stored;
    stored.LoadFromRegistry(HKEY_CURRENT_USER, TemplatesRegistryKey);
    EXPECT_EQ(FilesOf(stored), FilesOf(list));
    EXPECT_EQ(stored.DefaultIndex(), 1);
}

TEST_F(Templates, DeletingTheDefaultMakesTheStandardProjectTheDefault)
{
    TTemplateList_ list;
    list.AddTemplate(File(QStringLiteral("Town.xml")), false);
    list.AddTemplate(File(QStringLiteral("Roads.xml")), true);
    // The rows stand in list order: standard, Town, Roads. Once Town is deleted Roads moves up to
    // row 1, so the same row number is selected twice and means another template each time.
    ModalScript script([&](QDialog &form) {
        selectItem(form, "lvTemplates", 1); // Town: not the default
        click(form, "acDelete");
        selectItem(form, "lvTemplates", 1); // Roads, the default
        click(form, "acDelete");
        QTreeWidget *lv = List(form);
        ASSERT_EQ(lv->topLevelItemCount(), 1);
        EXPECT_TRUE(lv->topLevelItem(0)->font(0).bold());
        EXPECT_EQ(text(form, "laCount"), Lang("txItemsCount") + QStringLiteral(" 1"));
        EXPECT_FALSE(isEnabled(form, "acDelete"));
    });
    ShowTemplateManager(nullptr, Context(list));

    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.DefaultIndex(), 0);
    // Reported once, in the message pane, as information.
    ASSERT_EQ(FMessages.size(), 1);
    EXPECT_EQ(FMessages.at(0).Type, 64u);
    EXPECT_EQ(FMessages.at(0).ViewStyle, 0);
    EXPECT_EQ(FMessages.at(0).Text, FormatMessage(Lang("msNewDefaultTemplate"), {Lang("caStandardTemplateName")}));
    EXPECT_EQ(FMessages.at(0).Caption, Lang("txInformation"));
    TTemplateList_ stored;
    stored.LoadFromRegistry(HKEY_CURRENT_USER, TemplatesRegistryKey);
    EXPECT_EQ(stored.Count(), 1);
    {
        // Reads DefaultItem itself, because loading also falls back to the standard item when the
        // stored index is beyond the end. DefaultIndex of a loaded list could not tell a stored 0
        // from such a value.
        TRegistry reg(true);
        ASSERT_TRUE(reg.OpenKeyReadOnly(TemplatesRegistryKey));
        EXPECT_EQ(reg.ReadInteger(QStringLiteral("DefaultItem")), 0);
    }

    // Without a message pane the same news comes as a message box.
    list.AddTemplate(File(QStringLiteral("Water.xml")), true);
    // The list is back to the standard item alone, so Water.xml gets row 1 and is the default.
    // Deleting it brings up the same news again.
    TTemplateDialogContext noPane = Context(list);
    noPane.AddMessage = nullptr;
    // Queues the steps for the next dialog; those given to the constructor were used by the first
    // one.
    script.form([](QDialog &form) {
        selectItem(form, "lvTemplates", 1);
        click(form, "acDelete");
    });
    ShowTemplateManager(nullptr, noPane);
    // One box in total, so the first dialog, which had a message pane, showed none.
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_EQ(script.messages().at(0).Text,
              FormatMessage(Lang("msNewDefaultTemplate"), {Lang("caStandardTemplateName")}));
    EXPECT_EQ(script.messages().at(0).Icon, 64);
}

TEST_F(Templates, ChooserNeedsASelectionAndAnswersItsIndex)
{
    TTemplateList_ list;
    list.AddTemplate(File(QStringLiteral("Town.xml")), false);
    list.AddTemplate(File(QStringLiteral("Roads.xml")), false);
    // Choosing hides everything that would change the list and shows the buttons that end the
    // dialog, the reverse of what the manager shows.
    ModalScript script([&](QDialog &form) {
        EXPECT_EQ(form.windowTitle(), Lang("caGTGetTemplate"));
        EXPECT_FALSE(isVisible(form, "tbTemplates"));
        EXPECT_FALSE(isVisible(form, "tbMenu"));
        EXPECT_FALSE(isVisible(form, "laCount"));
        EXPECT_TRUE(isVisible(form, "pnButtons"));
        EXPECT_TRUE(isVisible(form, "imSizeGrip"));
        EXPECT_EQ(text(form, "btOK"), Lang("btOK"));
        click(form, "btOK"); // nothing selected: refused, the dialog stays
        EXPECT_TRUE(form.isVisible());
        selectItem(form, "lvTemplates", 2);
        click(form, "btOK");
    });
    // The answer is the index in the list, 2 for Roads.xml. The refused OK before it has left one
    // message and one beep.
    EXPECT_EQ(ChooseTemplate(nullptr, Context(list)), 2);
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_EQ(script.messages().at(0).Text, Lang("msTemplateNotSelected"));
    EXPECT_EQ(script.messages().at(0).Icon, 16);
    EXPECT_EQ(script.beeps(), 1);

    // A double click on a row confirms it; Cancel answers -1.
    script.form([](QDialog &form) {
        QTreeWidget *lv = List(form);
        // The row is scrolled into view first, so that its centre is a point that can be clicked.
        // The events go to the viewport, because that is the widget of an item view that receives
        // the mouse. A plain click comes first, as it does in a real double click.
        QTreeWidgetItem *row = lv->topLevelItem(1);
        lv->scrollToItem(row);
        const QPoint at = lv->visualItemRect(row).center();
        QTest::mouseClick(lv->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(lv->viewport(), Qt::LeftButton, {}, at);
    });
    EXPECT_EQ(ChooseTemplate(nullptr, Context(list)), 1);
    // A row is selected before Cancel, so the -1 comes from the button and not from a missing
    // selection.
    script.form([](QDialog &form) {
        selectItem(form, "lvTemplates", 1);
        click(form, "btCancel");
    });
    EXPECT_EQ(ChooseTemplate(nullptr, Context(list)), -1);
}

TEST_F(Templates, HelpOpensTheContextOfTheMode)
{
    const THTMLHelpHook hook(QStringLiteral("/opt/mirel/mirel32.help"));
    auto viewer = std::make_unique<TRecordingHelpViewer>();
    // Ownership moves to SetHelpViewer in the next line, so this plain pointer is the only way
    // left to read the calls. It may be used only until the previous viewer is put back at the
    // end.
    TRecordingHelpViewer *recorded = viewer.get();
    auto previous = SetHelpViewer(std::move(viewer));

    TTemplateList_ list;
    ModalScript script([](QDialog &form) {
        click(form, "btHelp");
        click(form, "btCancel");
    });
    // The first script serves the chooser and this one the manager, so the two calls below must
    // keep their order. F1 in the list has to do the same as the Help button.
    script.form([](QDialog &form) { pressKey(form, "lvTemplates", Qt::Key_F1); });
    ChooseTemplate(nullptr, Context(list));
    ShowTemplateManager(nullptr, Context(list));

    ASSERT_EQ(recorded->Calls.size(), 2);
    EXPECT_EQ(recorded->Calls.at(0).Topic, GetTemplateHelpContext);
    EXPECT_EQ(recorded->Calls.at(0).HelpFile, QStringLiteral("/opt/mirel/mirel32.help"));
    EXPECT_EQ(recorded->Calls.at(1).Topic, TemplateManagerHelpContext);
    SetHelpViewer(std::move(previous));
}
