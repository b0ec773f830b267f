// The data item information dialog in the running application over real sources: the common rows, the database
// and table pages, the grid and map-sheet rows, copying a page, and what OK and Cancel take over.
#include "StartedAppTest.h"

#include "datatree/fDataItemInfo.h"
#include "datatree/uDataTree.h"
#include "foundation/uHTMLHelpHook.h"
#include "outside/uMRActiveDBGrid.h"
#include "outside/uMRCoClasses.h"
#include "platform/uBackgroundTask.h"
#include "platform/uClipboard.h"
#include "project/uMRProject.h"
#include "support/DataFixtures.h"
#include "support/LocalWmsServer.h"
#include "support/ModalScript.h"
#include "support/TestUi.h"

#include <QClipboard>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTreeWidget>

namespace {

// Puts real sources, shape files or a local WFS server, into the running program's data tree, then
// opens the modal information dialog on their items and reads the result back through its widgets.
// Connected makes a source and hands it to both the data collection and the tree; the tests pick
// the tree item they need and pass it to Show with a script. The script runs while the dialog is
// open and compares its lists, read by Rows and Prop, with the item. The tests with a held server
// depend on order: the server is told to hold before the source connects, and released later by
// SetFeatures.
class DataItemInfoTest : public StartedTreeTest {
protected:
    // Connects a new source at the folder. The tests rely on what it holds: one table of points
    // with 3 records, one of lines with 2 and one of areas with 4.
    TDataItem_ *Shapes() { return Connected(PROVIDER_SHP, TTestDataBuilder(Dir.path()).ShapeFolder(), "shp"); }

    // A source of the provider at the path, connected with every table selected and put in the data tree.
    TDataItem_ *Connected(const QString &Provider, const QString &Path, const char *Caption)
    {
        // Provider and path are set before connect, and the tables are read after it, since the
        // connection is what finds them.
        ComPtr<ITSimpleFeatureEntry> entry = CoTSimpleFeatureEntry::Create();
        entry->setProvider(Provider);
        entry->setItemPath(Path);
        entry->setName(Tree->GetNewItemName(Path));
        entry->setCaption(QString::fromLatin1(Caption));
        entry->connect(1);
        // Selected tables become the children of the tree item, which the callers reach with
        // GetChildItem.
        for (qint32 i = 0; i < entry->tables()->count(); ++i)
            entry->tables()->item(i)->setSelected(true);
        // The collection and the tree share this one entry, so a change made through either, such
        // as a disconnect, shows in the other.
        App->DataCollection()->insert(0, ComPtr<ITDataEntry>(entry));
        return Tree->AddDataEntry(ComPtr<IUnknown>(entry), true, true);
    }

    // The towns table of the server's WFS source in the data tree, the server holding every GetFeature (at most
    // 20 s, which a call waiting for it would take); null when the server or the source failed.
    TDataItem_ *HeldServersTowns(TLocalWmsServer &Server)
    {
        // Port 0 means the server did not start; the null ends the test at its own ASSERT instead
        // of connecting to nothing.
        if (Server.Port() == 0)
            return nullptr;
        // The hold is in force before the source connects, so a feature request made by connecting
        // is already caught by it. The time is in milliseconds.
        Server.HoldFeaturesFor(20000);
        TDataItem_ *db = Connected(PROVIDER_WFS, QStringLiteral("http://127.0.0.1:%1/wfs?").arg(Server.Port()), "wfs");
        // The first child is taken as the towns table just when it is the sole one, so a source
        // with other content fails here and not in a later comparison.
        return db && db->GetChildCount() == 1 ? db->GetChildItem(0) : nullptr;
    }

    // Reads the top-level rows of a list as the texts of their columns, so that a row can be
    // compared with a plain string list. It serves the property, table, sum and field lists alike.
    static QList<QStringList> Rows(QDialog &Form, const char *Name)
    {
        auto *view = findControl<QTreeWidget>(Form, QString::fromLatin1(Name));
        QList<QStringList> rows;
        for (int i = 0; i < view->topLevelItemCount(); ++i) {
            QStringList cells;
            for (int c = 0; c < view->columnCount(); ++c)
                cells << view->topLevelItem(i)->text(c);
            rows << cells;
        }
        return rows;
    }

    // The value of the property row with that caption key ("<none>" when there is no such row).
    QString Prop(QDialog &Form, const char *Key)
    {
        for (const QStringList &row : Rows(Form, "lvPrp"))
            if (row.at(0) == En(Key))
                return row.at(1);
        return QStringLiteral("<none>");
    }

    // Opens the dialog on page 0 and runs the script in it; answers the dialog's result.
    bool Show(TDataItem_ *Item, std::function<void(QDialog &)> Script, int Page = 0)
    {
        // The script must exist before the dialog opens, because ShowDataItemInfo returns only
        // when the dialog has closed.
        ModalScript script(Script);
        return ShowDataItemInfo(nullptr, App.get(), Item, Page);
    }
};

} // namespace

// Shows the same database item twice, first with its three tables connected and then after
// disconnecting its entry, so the second dialog has to read the entry's present state.
TEST_F(DataItemInfoTest, DatabasePageListsConnectedTablesAndSums)
{
    TDataItem_ *db = Shapes();
    ASSERT_NE(db, nullptr);
    Show(db, [&](QDialog &form) {
        auto *pages = findControl<QTabWidget>(form, QStringLiteral("pgTables"));
        EXPECT_TRUE(pages->isTabVisible(1));
        EXPECT_FALSE(pages->isTabVisible(2));
        EXPECT_FALSE(pages->isTabVisible(5));
        EXPECT_EQ(HelpContextOf(&form), 2213);
        EXPECT_EQ(form.windowTitle(), En("caDIICaption"));
        const QList<QStringList> rows = Rows(form, "lvPrp");
        // Stops the script before rows.at(3) would reach past the end of a shorter list.
        ASSERT_GE(rows.size(), 4);
        EXPECT_EQ(rows.at(0), QStringList({En("caDIIType"), En("caDISHPDB")}));
        EXPECT_EQ(rows.at(1), QStringList({En("caDIIItemsCount"), QStringLiteral("3")}));
        EXPECT_EQ(rows.at(2), QStringList({En("caDIIPlaceInProject"), db->GetFullPath()}));
        EXPECT_EQ(rows.at(3), QStringList({En("caDIIInternalName"), db->GetEntryName()}));
        QStringList names, types, counts;
        for (const QStringList &row : Rows(form, "lvItems"))
            names << row.at(0), types << row.at(1), counts << row.at(3);
        EXPECT_EQ(names.size(), 3);
        // The order of the tables is left open: the expected record count follows from the name, 3
        // for points, 2 for lines and 4 for the remaining areas table.
        for (int i = 0; i < names.size(); ++i) {
            SCOPED_TRACE(names.at(i).toStdString());
            const QString expected = names.at(i).startsWith(QStringLiteral("points")) ? QStringLiteral("3")
                                     : names.at(i).startsWith(QStringLiteral("lines")) ? QStringLiteral("2")
                                                                                       : QStringLiteral("4");
            EXPECT_EQ(counts.at(i), expected);
        }
        // A sum row holds the kind, the number of its tables and the records in them together. The
        // row for texts stays, with zeros, though the source has no such table.
        EXPECT_EQ(Rows(form, "lvSuma"),
                  QList<QStringList>({{En("txPoints"), "1", "3"}, {En("txLines"), "1", "2"},
                                      {En("txAreas"), "1", "4"}, {En("txTexts"), "0", "0"}}));
        click(form, QStringLiteral("btCancel"));
    });

    // Every table disconnected: an empty list and four zero rows.
    ComPtr<ITSimpleFeatureEntry> entry = db->Entry.query<ITSimpleFeatureEntry>();
    // This acts on the entry behind the tree item; the item itself stays in the tree and can be
    // shown again.
    entry->disconnect();
    Show(db, [&](QDialog &form) {
        EXPECT_TRUE(Rows(form, "lvItems").isEmpty());
        EXPECT_EQ(Rows(form, "lvSuma"),
                  QList<QStringList>({{En("txPoints"), "0", "0"}, {En("txLines"), "0", "0"},
                                      {En("txAreas"), "0", "0"}, {En("txTexts"), "0", "0"}}));
    });
}

// Two dialogs are open at once here: the database's, run by the script's first function, and the
// table's, opened from it by a button and checked by checkTable.
TEST_F(DataItemInfoTest, TablePageShowsCountAndFieldsAndOpensNested)
{
    TDataItem_ *db = Shapes();
    ASSERT_NE(db, nullptr);
    TDataItem_ *points = nullptr;
    // The table is looked up by the start of its name, in either case, since its position among
    // the children is not fixed here.
    for (int i = 0; i < db->GetChildCount(); ++i)
        if (db->GetChildItem(i)->GetEntryName().startsWith(QStringLiteral("points"), Qt::CaseInsensitive))
            points = db->GetChildItem(i);
    ASSERT_NE(points, nullptr);
    const auto checkTable = [&](QDialog &form) {
        EXPECT_EQ(findControl<QTabWidget>(form, QStringLiteral("pgTables"))->currentIndex(), 2);
        EXPECT_EQ(HelpContextOf(&form), 2214);
        EXPECT_EQ(Prop(form, "caDIIType"), En("caDIPoints"));
        EXPECT_EQ(Prop(form, "caDIICount"), QStringLiteral("3"));
        // A table's internal name is its database's entry name, a dot and its own entry name.
        EXPECT_EQ(Prop(form, "caDIIInternalName"), db->GetEntryName() + QLatin1Char('.') + points->GetEntryName());
        EXPECT_EQ(Prop(form, "caDIIEditStatus"), QStringLiteral("0"));
        const QList<QStringList> fields = Rows(form, "lvDBItems");
        bool sawName = false;
        for (const QStringList &f : fields) {
            EXPECT_FALSE(f.at(1).isEmpty()) << f.at(0).toStdString();
            if (f.at(0) == QLatin1String("NAME")) {
                sawName = true;
                EXPECT_EQ(f.at(2), QStringLiteral("20"));
            }
        }
        // Without this flag the check of the NAME field would pass unnoticed when the list has no
        // such field.
        EXPECT_TRUE(sawName);
    };
    // Opened from the database's table list, on the table page.
    ModalScript script([&](QDialog &form) {
        auto *items = findControl<QTreeWidget>(form, QStringLiteral("lvItems"));
        // The button needs a selected table: it is disabled now and must be enabled after the
        // selection below.
        EXPECT_FALSE(isEnabled(form, QStringLiteral("tbInfo1")));
        for (int i = 0; i < items->topLevelItemCount(); ++i)
            if (items->topLevelItem(i)->text(0) == points->GetCaption()) {
                // The row is made current and selected as well, so the test does not depend on
                // which of the two the dialog looks at.
                items->setCurrentItem(items->topLevelItem(i));
                items->topLevelItem(i)->setSelected(true);
            }
        EXPECT_TRUE(isEnabled(form, QStringLiteral("tbInfo1")));
        // The click returns when the nested dialog has closed, so the Cancel after it goes to the
        // outer one.
        click(form, QStringLiteral("tbInfo1"));
        click(form, QStringLiteral("btCancel"));
    });
    // Adds the function for the second form, the nested one. It has to be added before the dialog
    // opens, as the next line does not return until both are closed.
    script.form(checkTable);
    EXPECT_FALSE(ShowDataItemInfo(nullptr, App.get(), db, 0));
    EXPECT_EQ(script.formsShown().size(), 2);
}

TEST_F(DataItemInfoTest, GridAndMapSheetRows)
{
    // The last four numbers are the horizontal and vertical origin and the two distances. They
    // come back in rows 5 to 8 with three decimals: 1000.5 as "1000.500", -2000.25 as "-2000.250",
    // 10 as "10.000".
    TDataItem_ *grid = Tree->AddGrid(QStringLiteral("Grid"), 0, 1000.5, -2000.25, 10, 20);
    ASSERT_NE(grid, nullptr);
    Show(grid, [&](QDialog &form) {
        EXPECT_TRUE(isVisible(form, QStringLiteral("btGrid")));
        EXPECT_EQ(text(form, QStringLiteral("btGrid")), En("caDIIProjectSettings"));
        const QList<QStringList> rows = Rows(form, "lvPrp");
        ASSERT_EQ(rows.size(), 9);
        EXPECT_EQ(rows.at(5), QStringList({En("caDIIHOrigin"), "1000.500"}));
        EXPECT_EQ(rows.at(6), QStringList({En("caDIIVOrigin"), "-2000.250"}));
        EXPECT_EQ(rows.at(7), QStringList({En("caDIIHDistance"), "10.000"}));
        EXPECT_EQ(rows.at(8), QStringList({En("caDIIVDistance"), "20.000"}));
        EXPECT_FALSE(isVisible(form, QStringLiteral("btInfoRas")));
    });
    // The type and subtype names given here are shown as captions, and the scale 2500 as "1:2,500"
    // with a thousands separator.
    TDataItem_ *sheet = Tree->AddMapSheetByParams(QStringLiteral("Sheet"), QStringLiteral("Cadastral2500"),
                                                  QStringLiteral("g"), 2500);
    ASSERT_NE(sheet, nullptr);
    Show(sheet, [&](QDialog &form) {
        EXPECT_EQ(Prop(form, "caDIIMSType"), En("caCadastral"));
        EXPECT_EQ(Prop(form, "caDIIMSSubType"), En("caCadastralG"));
        EXPECT_EQ(Prop(form, "caDIIMSScaleNumber"), QStringLiteral("1:2,500"));
    });
}

TEST_F(DataItemInfoTest, OddKindsAndCopyingPageZero)
{
    // An atlas database shows "???"; a folder in a database the database page, empty, and an empty type.
    ComPtr<ITSimpleFeatureEntry> atlas = CoTSimpleFeatureEntry::Create();
    // Unlike the sources made by Connected, this entry is not connected; the item is shown with
    // just its provider, path and name.
    atlas->setProvider(PROVIDER_ATLAS);
    atlas->setItemPath(Dir.filePath(QStringLiteral("atlas.dmt")));
    atlas->setName(QStringLiteral("atlas"));
    App->DataCollection()->insert(0, ComPtr<ITDataEntry>(atlas));
    TDataItem_ *atlasItem = Tree->AddDataEntry(ComPtr<IUnknown>(atlas), true, true);
    ASSERT_NE(atlasItem, nullptr);
    ASSERT_EQ(TDataTree_::GetEntryImageIndex(atlasItem->Entry), 23);
    Show(atlasItem, [&](QDialog &form) { EXPECT_EQ(Prop(form, "caDIIType"), QStringLiteral("???")); });
    // The child gets a null entry, so the dialog has to fill its pages without one: an empty type,
    // no tables, yet still the four sum rows.
    TDataItem_ *inner = atlasItem->AddChild(di_folderInDB, ComPtr<IUnknown>());
    ASSERT_NE(inner, nullptr);
    Show(inner, [&](QDialog &form) {
        EXPECT_TRUE(findControl<QTabWidget>(form, QStringLiteral("pgTables"))->isTabVisible(1));
        EXPECT_EQ(Prop(form, "caDIIType"), QString());
        EXPECT_TRUE(Rows(form, "lvItems").isEmpty());
        EXPECT_EQ(Rows(form, "lvSuma").size(), 4);
    });

    TDataItem_ *folder = Tree->AddFolder(QStringLiteral("Maps"));
    Show(folder, [&](QDialog &form) {
        // Ctrl+C in the name box copies the whole page, not the box's own text: the name line
        // first, then the property rows, with tabs between cells and CR LF between lines but none
        // after the last.
        pressKey(form, QStringLiteral("eName"), Qt::Key_C, Qt::ControlModifier);
        QStringList lines{En("txName") + QStringLiteral("\tMaps")};
        for (const QStringList &row : Rows(form, "lvPrp"))
            lines << row.join(QLatin1Char('\t'));
        EXPECT_EQ(QApplication::clipboard()->text(), lines.join(QStringLiteral("\r\n")));
        EXPECT_FALSE(QApplication::clipboard()->text().endsWith(QLatin1Char('\n')));

        // A clipboard that takes nothing: the user is told, and what the clipboard held stays.
        SetClipboardRefusesForTest(true);
        // Resets the switch however the script is left, also when the ASSERT below returns early;
        // otherwise later copies in this process would be refused too.
        const auto restore = qScopeGuard([] { SetClipboardRefusesForTest(false); });
        // Set directly through Qt, past the refusal, to have a known text that a failed copy could
        // wrongly clear or replace.
        QApplication::clipboard()->setText(QStringLiteral("kept"));
        // A second script inside the first, needed before the key press because the message it
        // collects is modal.
        ModalScript refused;
        pressKey(form, QStringLiteral("eName"), Qt::Key_C, Qt::ControlModifier);
        ASSERT_EQ(refused.messages().size(), 1);
        EXPECT_EQ(refused.messages().at(0).Text, En("msInfoPageNotCopied"));
        EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("kept"));
    });
}

TEST_F(DataItemInfoTest, OKTakesOverNameAuthorAndDescriptionCancelNothing)
{
    TDataItem_ *root = Tree->ProjectItem();
    const QString caption = root->GetCaption();
    const QString author = App->Project->Author();
    // Makes the same changes for both buttons, so a different outcome can come from the button
    // alone.
    const auto edit = [](QDialog &form, const char *Button) {
        EXPECT_TRUE(isVisible(form, QStringLiteral("btLinkedFiles")));
        EXPECT_TRUE(isVisible(form, QStringLiteral("btInfoProject")));
        setText(form, QStringLiteral("eName"), QStringLiteral("Renamed"));
        setText(form, QStringLiteral("eAuthor"), QStringLiteral("Eva"));
        findControl<QPlainTextEdit>(form, QStringLiteral("meDescr"))->setPlainText(QStringLiteral("Roads of 2026"));
        click(form, QString::fromLatin1(Button));
    };
    // Cancel is tried before OK, while the project still has its first caption and author to
    // compare with.
    EXPECT_FALSE(Show(root, [&](QDialog &form) { edit(form, "btCancel"); }));
    EXPECT_EQ(root->GetCaption(), caption);
    EXPECT_EQ(App->Project->Author(), author);
    EXPECT_TRUE(Show(root, [&](QDialog &form) {
        EXPECT_EQ(Prop(form, "caDIIPlaceonDisk"), En("caDIINoSave"));
        edit(form, "btOK");
    }));
    EXPECT_EQ(root->GetCaption(), QStringLiteral("Renamed"));
    EXPECT_EQ(App->Project->Author(), QStringLiteral("Eva"));
    EXPECT_EQ(App->Project->Description(), QStringLiteral("Roads of 2026"));
}

// The item is deleted while the dialog is open on it. OK must then answer false, as a cancel does,
// and must not write the new name to the deleted item.
TEST_F(DataItemInfoTest, ItemRemovedWhileOpenIsNotTouched)
{
    TDataItem_ *folder = Tree->AddFolder(QStringLiteral("Gone"));
    // Counted with the folder already added, so one less at the end means that the folder went and
    // nothing else was removed or added.
    const int before = Tree->Items.size();
    EXPECT_FALSE(Show(folder, [&](QDialog &form) {
        Tree->DeleteItem(folder);
        setText(form, QStringLiteral("eName"), QStringLiteral("New"));
        click(form, QStringLiteral("btOK"));
    }));
    EXPECT_EQ(Tree->Items.size(), before - 1);
}

// The tree's own ways into the dialogs: a table's properties by its cache ID, an item's properties, the data list.
TEST_F(DataItemInfoTest, TreeOpensPropertiesAndDataListForItsItems)
{
    TDataItem_ *db = Shapes();
    ASSERT_NE(db, nullptr);
    TDataItem_ *table = db->GetChildItem(0);
    ASSERT_NE(table, nullptr);
    // The ID is read from the table's entry, not from the tree item; ShowTablePropertiesByID has
    // to find its way back from it to the item.
    const qint32 id = table->Entry.query<ITSimpleFeatureTable>()->tableID();

    {
        ModalScript script([&](QDialog &form) {
            // The full path tells the table's dialog from its database's, which would show the
            // path of the parent.
            EXPECT_EQ(Prop(form, "caDIIPlaceInProject"), table->GetFullPath());
            click(form, QStringLiteral("btCancel"));
        });
        Tree->ShowTablePropertiesByID(id);
        EXPECT_EQ(script.formsShown().size(), 1);
    }
    {
        ModalScript script([&](QDialog &form) {
            EXPECT_EQ(Prop(form, "caDIIPlaceInProject"), db->GetFullPath());
            click(form, QStringLiteral("btCancel"));
        });
        db->SetPropertiesByDialog();
        EXPECT_EQ(script.formsShown().size(), 1);
    }
    {
        // An ID no table has opens nothing.
        ModalScript script;
        // The offset puts the ID far from those in use. The script has no function and just
        // records that no form came up.
        Tree->ShowTablePropertiesByID(id + 100000);
        EXPECT_TRUE(script.formsShown().isEmpty());
    }
    {
        ModalScript script([&](QDialog &form) {
            EXPECT_EQ(form.objectName(), QStringLiteral("DataMgrF"));
            form.reject();
        });
        Tree->ShowDataList();
        EXPECT_EQ(script.formsShown().size(), 1);
    }
}

TEST_F(DataItemInfoTest, AServersTableIsShownWithoutWaitingForItsServer)
{
    // The server holds every GetFeature (at most 20 s, which a call waiting for it would take): the table's page
    // shows the fields the server described and no count, and the count once the server has told it; the check
    // for tables that may be lost at the end does not wait for it either.
    TLocalWmsServer server;
    TDataItem_ *towns = HeldServersTowns(server);
    ASSERT_NE(towns, nullptr);
    EXPECT_EQ(App->DataWithPossiblyLostTables(), 1);
    // The order of the cases matters: SetFeatures in the second ends the hold that the first one
    // needs.
    const struct {
        const char *Name;
        bool Answered;
        const char *Count;
    } cases[] = {{"the server holds", false, ""}, {"the server has answered", true, "2"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.Answered) {
            server.SetFeatures(TWmsServe::Normal);
            // Polls the count while events are handled, as it arrives some time after the server
            // is released; the limit is 30 s.
            ASSERT_TRUE(waitUntil([&] { return towns->GetRecordCount() == 2; }, 30000));
        }
        Show(towns, [&](QDialog &form) {
            EXPECT_EQ(Prop(form, "caDIICount"), QString::fromLatin1(c.Count));
            QStringList fields;
            for (const QStringList &row : Rows(form, "lvDBItems"))
                fields << row.at(0);
            EXPECT_TRUE(fields.contains(QStringLiteral("NAME"))) << fields.join(' ').toStdString();
            click(form, QStringLiteral("btCancel"));
        });
        if (!c.Answered) {
            // Were the deadline passed, the dialog might have shown its page only after waiting
            // out the hold. With the second case the server is no longer holding, so the check is
            // left out.
            EXPECT_FALSE(server.ReleasedAtDeadline()) << "shown while the server held its features";
        }
    }
}

namespace {

TEST_F(DataItemInfoTest, AServersTableInAnAttributeGridShowsItsColumnsAtOnceAndItsRowsWhenTheServerAnswers)
{
    // The server holds every GetFeature (at most 20 s): binding the grid returns with the columns the server
    // described and no rows; the rows come once the server has answered, and a grid bound elsewhere meanwhile
    // keeps what it shows then.
    TLocalWmsServer server;
    TDataItem_ *townsItem = HeldServersTowns(server);
    ASSERT_NE(townsItem, nullptr);
    // The entries are held by counted references and used for both rounds, while the grid is made
    // anew in each.
    const ComPtr<ITDataEntry> towns = townsItem->Entry.query<ITDataEntry>();
    const ComPtr<ITDataEntry> shapes = Shapes()->GetChildItem(0)->Entry.query<ITDataEntry>();
    for (const bool rebound : {false, true}) {
        SCOPED_TRACE(rebound ? "bound to a file's table meanwhile" : "left bound");
        // The first round ended the hold, so it is set again; the second round needs an answer
        // that is still outstanding when the grid is bound to the other table.
        server.HoldFeaturesFor(20000);
        TMRActiveDBGrid grid;
        grid.BindDataEntry(towns);
        QStringList columns;
        for (int c = 0; c < grid.model()->columnCount(); ++c)
            columns << grid.model()->headerData(c, Qt::Horizontal).toString();
        EXPECT_TRUE(columns.contains(QStringLiteral("NAME"))) << columns.join(' ').toStdString();
        EXPECT_EQ(grid.model()->rowCount(), 0);
        EXPECT_FALSE(server.ReleasedAtDeadline()) << "bound while the server held its features";
        if (rebound)
            grid.BindDataEntry(shapes);
        // Taken after the second binding and before the server is released, so it is the count
        // that a late answer for the towns must leave alone.
        const int shown = grid.model()->rowCount();
        server.SetFeatures(TWmsServe::Normal);
        if (!rebound) {
            ASSERT_TRUE(waitUntil([&] { return grid.model()->rowCount() == 2; }, 30000));
        } else {
            // No change of the grid can be awaited here, since none is expected. The test waits
            // for the background tasks to end and then handles the events they left, so that a
            // late answer has had its chance to reach the grid.
            ASSERT_TRUE(waitUntil([] { return TBackgroundTask::Running() == 0; }, 30000));
            processEvents();
            EXPECT_EQ(grid.model()->rowCount(), shown);
            // With no rows shown, the comparison above could hold for a grid that was not filled
            // at all.
            EXPECT_GT(shown, 0);
        }
    }
}

} // namespace
