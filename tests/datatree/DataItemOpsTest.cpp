// What data items answer and do on real entries: connecting a shapefile folder, tables that fail to connect,
// queries over the tables' data sets, finders, and toggling a node's connection.
#include "datatree/uDataTree.h"
#include "outside/uMRCoClasses.h"
#include "outside/uMRDataEntries.h"
#include "outside/uMRWmsIntf.h"
#include "support/DataFixtures.h"
#include "support/ModalScript.h"
#include "support/TestUi.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>

namespace {

// Each test gets its own folder, tree and data collection. Members are destroyed in reverse order
// of declaration, so Dir goes last, after the objects that work with its files.
class DataItemOpsTest : public testing::Test {
protected:
    QTemporaryDir Dir;
    TDataTree_ Tree;
    ComPtr<ITDataCollection> Data{new TDataCollection};
    QString Folder;

    void SetUp() override
    {
        // The tree and the helpers below must use the same collection, because the helpers insert
        // an entry there themselves before they hand it to the tree.
        Tree.Collection = Data;
        Tree.TreeView->show();
        Folder = TTestDataBuilder(Dir.path()).ShapeFolder();
    }

    // The shapefile folder as an unconnected database item with its three tables.
    TDataItem_ *Shapes()
    {
        ComPtr<ITSimpleFeatureEntry> entry = CoTSimpleFeatureEntry::Create();
        entry->setProvider(PROVIDER_SHP);
        entry->setItemPath(Folder);
        entry->setName(Tree.GetNewItemName(Folder));
        entry->setCaption(QStringLiteral("shp"));
        // The connection is needed for a moment, so that the tables can be listed and selected. It
        // has to last until AddDataEntry has made the table items, which then stay in the tree
        // after the disconnection.
        entry->connect(1);
        for (qint32 i = 0; i < entry->tables()->count(); ++i)
            entry->tables()->item(i)->setSelected(true);
        Data->insert(0, ComPtr<ITDataEntry>(entry));
        TDataItem_ *item = Tree.AddDataEntry(ComPtr<IUnknown>(entry), true, true);
        // The entry is disconnected directly and not through its item, so the tree hears nothing
        // of it. The icons are therefore refreshed by hand on the next line.
        entry->disconnect();
        Tree.UpdateStateIcons(Tree.ProjectItem()->Node);
        return item;
    }

    TDataItem_ *Grid(TDataItem_ *Parent)
    {
        // AddDataEntry takes no parent. The new item goes under the selected node, so the parent
        // is chosen by selecting it first.
        Tree.TreeView->SetSelected(Parent->Node);
        ComPtr<ITGridEntry> grid = CoTGridEntry::Create();
        Data->insert(0, ComPtr<ITDataEntry>(grid));
        return Tree.AddDataEntry(ComPtr<IUnknown>(grid), true, true);
    }

    static bool Connected(const TDataItem_ *Item)
    {
        // An item whose entry does not offer ITDataEntry counts as unconnected, so the null check
        // comes before the call.
        const ComPtr<ITDataEntry> entry = Item->Entry.query<ITDataEntry>();
        return entry && entry->connected();
    }
};

} // namespace

TEST_F(DataItemOpsTest, ADatabaseConnectsIntoItsTableItemsAndAnswersOverTheirData)
{
    TDataItem_ *database = Shapes();
    ASSERT_EQ(database->GetChildCount(), 3);
    EXPECT_EQ(database->GetConnectStatus(), 0);
    // State pictures in these tests: 1 is unconnected, 2 is connected and 3 is a node whose
    // children are partly connected.
    EXPECT_EQ(database->Node->StateIndex(), 1);

    database->OpenData();
    EXPECT_EQ(database->GetConnectStatus(), 1);
    // Still three: connecting must fill the table items that were there and not add a second set
    // beside them.
    ASSERT_EQ(database->GetChildCount(), 3);
    TDataItem_ *points = nullptr;
    for (int i = 0; i < 3; ++i) {
        TDataItem_ *table = database->GetChildItem(i);
        EXPECT_TRUE(Connected(table));
        // The point table is found by its type, so the test does not depend on the order of the
        // tables.
        if (table->IsPointTable())
            points = table;
    }
    ASSERT_NE(points, nullptr);
    EXPECT_EQ(points->GetRecordCount(), TTestDataBuilder::kShapePoints);
    EXPECT_TRUE(points->HasColumn(QStringLiteral("_color")));
    EXPECT_FALSE(points->HasColumn(QStringLiteral("_colour")));
    // A database item has no data set of its own. It answers with neutral values: no columns here,
    // -1 records below and colour 0.
    EXPECT_FALSE(database->HasColumn(QStringLiteral("_color")));
    EXPECT_EQ(database->GetRecordCount(), -1);
    EXPECT_FALSE(points->IsLineTable());
    EXPECT_FALSE(points->SupportsDataColorSymbol()); // shapefiles keep no colours of their own
    EXPECT_EQ(points->GetSymbolColumnValue(), -1);
    EXPECT_EQ(points->GetColorColumnValue(), 0x0000FF); // the first record's
    EXPECT_EQ(database->GetColorColumnValue(), 0);
    EXPECT_EQ(database->GetCSID(), database->GetChildItem(0)->GetCSID());
    EXPECT_EQ(database->GetDescendantCount(), 3);
    EXPECT_TRUE(database->DataWithPossiblyLostTables());

    // Connected already: nothing changes.
    QList<TTreeNode *> nodes;
    // The node pointers are kept because the second OpenData must leave these very nodes in place.
    // Nodes rebuilt with the same texts would fail the comparison.
    for (int i = 0; i < 3; ++i)
        nodes << database->GetChildItem(i)->Node;
    database->OpenData();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(database->GetChildItem(i)->Node, nodes.at(i));
}

TEST_F(DataItemOpsTest, ATableConnectsItsDatabaseFirst)
{
    TDataItem_ *database = Shapes();
    TDataItem_ *table = database->GetChildItem(1);
    ASSERT_FALSE(Connected(database));
    // Only the table is asked to open. A table cannot be read through an unconnected database, so
    // the call has to connect the parent on the way.
    table->OpenData();
    EXPECT_TRUE(Connected(database));
}

TEST_F(DataItemOpsTest, ATableWhoseFileIsGoneStaysAsAnUnconnectedItem)
{
    TDataItem_ *database = Shapes();
    // The name is read before the files go, since it is needed both to delete them and to find the
    // item afterwards.
    const QString lost = database->GetChildItem(1)->GetTableName();
    // A shapefile table is a set of files: shapes, their index and the attributes. They are
    // removed together, while the database is unconnected, so the loss shows up at the next
    // connection.
    for (const char *extension : {".shp", ".shx", ".dbf"})
        QFile::remove(Folder + QLatin1Char('/') + lost + QLatin1String(extension));

    database->OpenData();
    const ComPtr<ITSimpleFeatureEntry> entry = database->Entry.query<ITSimpleFeatureEntry>();
    // One lost table must not fail the whole database. It connects, the lost table keeps a grey
    // item and the other tables open as usual.
    EXPECT_TRUE(entry->connected());
    ASSERT_EQ(database->GetChildCount(), 3);
    TDataItem_ *item = database->FindTableByName(lost);
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(Connected(item));
    EXPECT_EQ(item->Node->foreground(0).color(), QColor(Qt::gray));
    EXPECT_TRUE(Connected(database->GetChildItem(0)));
}

TEST_F(DataItemOpsTest, FindersAndProviderTests)
{
    TDataItem_ *database = Shapes();
    TDataItem_ *folder = Tree.AddFolder(QStringLiteral("Maps"));
    TDataItem_ *inner = nullptr;
    {
        // The folder is selected first so that the new one is created inside it, two levels below
        // the root. The FindFolder checks below rely on that depth.
        Tree.TreeView->SetSelected(folder->Node);
        inner = Tree.AddFolder(QStringLiteral("Inner"));
        ASSERT_EQ(inner->GetParentItem(), folder);
    }
    TDataItem_ *root = Tree.ProjectItem();
    // The search looks below the item it is called on, and a table has nothing below it.
    EXPECT_EQ(database->GetChildItem(0)->FindTableByName(QStringLiteral("points")), nullptr);
    // With false the database is not found even by its exact name, while with true it is found in
    // upper case too.
    EXPECT_EQ(root->FindDatabaseByName(database->GetEntryName(), false), nullptr);
    EXPECT_EQ(root->FindDatabaseByName(database->GetEntryName().toUpper(), true), database);
    // The second argument asks for matching case and the third lets the search go below the direct
    // children. So "inner" is found without regard to case, is missed when case counts, and even
    // the exact "Inner" is missed when the search stays at the first level.
    EXPECT_EQ(root->FindFolder(QStringLiteral("inner"), false, true), inner);
    EXPECT_EQ(root->FindFolder(QStringLiteral("inner"), true, true), nullptr);
    EXPECT_EQ(root->FindFolder(QStringLiteral("Inner"), true, false), nullptr);
    EXPECT_EQ(root->IndexOfSourcePath(Folder.toUpper(), false), database);

    // A block needs the Mirel provider, no server text and a path that does not end in .mdb in
    // either case. Each row marked false breaks one of these conditions.
    const struct {
        QString Provider, Path, Server;
        bool Block;
    } cases[] = {
        {PROVIDER_MIREL, "/d/block", "", true},
        {PROVIDER_MIREL, "/d/native.MDB", "", false},
        {PROVIDER_MIREL, "/d/native.mdb", "", false},
        {PROVIDER_MIREL, "/d/block2", "server", false},
        {PROVIDER_SHP, "/d/x", "", false},
    };
    for (const auto &c : cases) {
        ComPtr<ITSimpleFeatureEntry> entry = CoTSimpleFeatureEntry::Create();
        entry->setProvider(c.Provider);
        entry->setItemPath(c.Path);
        entry->setServerText(c.Server);
        entry->setName(Tree.GetNewItemName(c.Path));
        Data->insert(0, ComPtr<ITDataEntry>(entry));
        // The root is selected in each pass so that the new item is placed there, whatever the
        // pass before left selected. The entries are not connected, so the paths need not exist.
        Tree.TreeView->SetSelected(root->Node);
        TDataItem_ *item = Tree.AddDataEntry(ComPtr<IUnknown>(entry), true, true);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->IsMirelBlock(), c.Block) << c.Path.toStdString();
        EXPECT_EQ(item->IsMirelBlockDatabase(), c.Block);
    }
}

TEST_F(DataItemOpsTest, TogglingConnectsAndDisconnectsAndAsksForAMixedNode)
{
    TDataItem_ *folder = Tree.AddFolder(QStringLiteral("F"));
    TDataItem_ *first = Grid(folder);
    TDataItem_ *second = Grid(folder);
    // Both grids are disconnected explicitly to give the folder a known starting state of 0.
    first->DisconnectData(false);
    second->DisconnectData(false);
    ASSERT_EQ(folder->GetConnectStatus(), 0);

    // All disconnected: a click connects all.
    Tree.ToggleNodeConnection(folder->Node, false);
    EXPECT_TRUE(Connected(first));
    EXPECT_TRUE(Connected(second));
    EXPECT_EQ(folder->Node->StateIndex(), 2);

    // Connected without unsaved data: disconnected without a question.
    Tree.ToggleNodeConnection(folder->Node, false);
    EXPECT_FALSE(Connected(first));
    EXPECT_EQ(folder->Node->StateIndex(), 1);

    // Mixed: the question decides.
    first->ConnectData(false);
    // One grid of two is connected, which is the state that makes the next toggle ask.
    ASSERT_EQ(folder->Node->StateIndex(), 3);
    {
        // Each script sits in its own block, so it is gone before the next question gets a
        // different answer.
        ModalScript cancel([](QDialog &form) { click(form, "btCancel"); });
        Tree.ToggleNodeConnection(folder->Node, false);
    }
    EXPECT_TRUE(Connected(first));
    EXPECT_FALSE(Connected(second));
    {
        // OK without touching the choice takes the default answer, which connects the whole node.
        ModalScript all([](QDialog &form) { click(form, "btOK"); });
        Tree.ToggleNodeConnection(folder->Node, false);
    }
    EXPECT_TRUE(Connected(second));
    EXPECT_EQ(folder->Node->StateIndex(), 2);
    // The folder is made mixed again, as the question appears in that state only.
    second->DisconnectData(false);
    {
        ModalScript none([](QDialog &form) {
            // The second choice disconnects the whole node, including the grid that was connected.
            check(form, "rb2");
            click(form, "btOK");
        });
        Tree.ToggleNodeConnection(folder->Node, false);
    }
    EXPECT_FALSE(Connected(first));
    EXPECT_FALSE(Connected(second));

    // A read-only tree, a table node or no node change nothing.
    Tree.DataRestriction = dr_readOnly;
    // Both grids are unconnected here, so without the restriction this toggle would connect them.
    Tree.ToggleNodeConnection(folder->Node, true);
    EXPECT_FALSE(Connected(first));
    // The restriction is lifted before the next two cases, otherwise it alone could explain why
    // nothing changes.
    Tree.DataRestriction = 0;
    Tree.ToggleNodeConnection(nullptr, true);
    TDataItem_ *database = Shapes();
    database->OpenData();
    Tree.ToggleNodeConnection(database->GetChildItem(0)->Node, true);
    EXPECT_TRUE(Connected(database->GetChildItem(0)));
}

TEST_F(DataItemOpsTest, StateIconsOfACollapsedNodeAndTheSelectionQueries)
{
    TDataItem_ *folder = Tree.AddFolder(QStringLiteral("F"));
    TDataItem_ *grid = Grid(folder);
    folder->Node->setExpanded(false);
    // The entry is connected past its item, which leaves the icon out of date. The update must
    // then reach the grid although its parent is collapsed.
    grid->Entry.query<ITDataEntry>()->connect(0);
    ASSERT_EQ(grid->Node->StateIndex(), 1); // stale: the grid is connected now
    Tree.UpdateStateIcons(folder->Node);
    EXPECT_EQ(grid->Node->StateIndex(), 2);

    // Selection and current item are separate in Qt, so both are cleared to be sure that no item
    // counts as selected.
    Tree.TreeView->SetSelected(nullptr);
    Tree.TreeView->clearSelection();
    Tree.TreeView->setCurrentItem(nullptr);
    ASSERT_EQ(Tree.GetSelectedItem(), nullptr);
    EXPECT_FALSE(Tree.ValidSelectedForExportToBLK());
    EXPECT_FALSE(Tree.ValidSelectedForExportToSHP());
    EXPECT_FALSE(Tree.ValidSelectedItemForNewDBWindow());
    TDataItem_ *database = Shapes();
    Tree.TreeView->SetSelected(database->Node);
    // The database is unconnected at this point, so the export must not require a connection to be
    // offered.
    EXPECT_TRUE(Tree.ValidSelectedForExportToBLK());
    Tree.TreeView->SetSelected(database->GetChildItem(0)->Node);
    EXPECT_TRUE(Tree.ValidSelectedItemForNewDBWindow());
}

TEST_F(DataItemOpsTest, AWMSServerThatDoesNotAnswerStaysUnconnected)
{
    // One server accepts the request and never answers (the request times out), the other refuses it.
    QTcpServer silent;
    // The system completes the connection for a listening socket, so the client gets through and
    // then waits for a reply that does not come.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    QTcpServer closed;
    // Listening for a moment obtains a free port number. Once the server is closed, a connection
    // to that port is refused.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 refusing = closed.serverPort();
    closed.close();
    // Shortens the wait for the silent server. The object has to live until the loop below is
    // finished.
    const THttpTimeout timeout(1);
    const struct {
        const char *Name;
        quint16 Port;
    } cases[] = {{"silent", silent.serverPort()}, {"refusing", refusing}};
    for (const auto &c : cases) {
        const ComPtr<ITWMSEntry> wms = CoTWMSEntry::Create();
        wms->setAddress(QStringLiteral("http://127.0.0.1:%1/wms").arg(c.Port));
        wms->setName(QString::fromLatin1(c.Name));
        wms->setCaption(QString::fromLatin1(c.Name));
        Data->insert(0, ComPtr<ITDataEntry>(wms));
        Tree.TreeView->SetSelected(Tree.ProjectItem()->Node);
        TDataItem_ *server = Tree.AddDataEntry(ComPtr<IUnknown>(static_cast<ITDataEntry *>(wms.get())), true, true);
        ASSERT_NE(server, nullptr) << c.Name;
        ASSERT_EQ(server->Kind, di_WMSServer);

        Tree.ToggleNodeConnection(server->Node, false);
        // The server is asked on a thread; the tree waits for nothing.
        EXPECT_TRUE(wms->connecting()) << c.Name;
        // The result arrives later through the event loop, so the state is read only when no
        // server is still connecting. The limit keeps a request that does not end from hanging the
        // test.
        EXPECT_TRUE(waitUntil([&] { return Tree.WmsServersConnecting() == 0; }, 30000)) << c.Name;
        EXPECT_FALSE(wms->connecting()) << c.Name;
        EXPECT_FALSE(wms->connected()) << c.Name;
        EXPECT_EQ(server->GetConnectStatus(), 0) << c.Name;
        EXPECT_EQ(server->Node->StateIndex(), 1) << c.Name;
        EXPECT_EQ(server->GetChildCount(), 0) << c.Name;
    }
}
