// The data tree in the project file: a round trip of the tree and its data list, and the load's handling of data
// that vanished or that no item names.
#include "StartedAppTest.h"

#include "datatree/uDataTree.h"
#include "foundation/uMessagesList.h"
#include "outside/uMRCoClasses.h"
#include "project/uMRProject.h"
#include "outside/uMRDBView.h"
#include "outside/uMRDataMgr.h"
#include "outside/uMirelBlock.h"
#include "platform/uRegistry.h"
#include "project/uMRProjectSettings.h"
#include "support/DataFixtures.h"
#include "support/ModalScript.h"

#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSet>

#include <optional>

namespace {

// The fixture's helpers form one path that the tests share: Opened puts a source into the
// collection and the tree, Saved writes the tree to a document, Reload empties everything and
// reads the document back, and Shape turns the tree into lines that two states can be compared by.
// Most tests change the files on disk or the document between Saved and Reload. Item pointers
// taken before a Reload belong to the emptied tree, so look items up anew afterwards.
class DataTreeXMLTest : public StartedTreeTest {
protected:
    // The new item goes where the tree's selection stands, so a caller that cares about the parent
    // selects a node first. The result can be null, and callers assert on it.
    TDataItem_ *Opened(const QString &Provider, const QString &Path)
    {
        ComPtr<ITSimpleFeatureEntry> entry = CoTSimpleFeatureEntry::Create();
        entry->setProvider(Provider);
        entry->setItemPath(Path);
        entry->setName(Tree->GetNewItemName(Path));
        entry->setCaption(QFileInfo(Path).fileName());
        // The connect comes before the loop, which can only select the tables that the entry lists
        // by then.
        entry->connect(1);
        for (qint32 i = 0; i < entry->tables()->count(); ++i)
            entry->tables()->item(i)->setSelected(true);
        // Inserting at 0 puts the newest source first, so the collection runs in the reverse order
        // of the opening: after two calls, item(0) is the second source.
        App->DataCollection()->insert(0, ComPtr<ITDataEntry>(entry));
        return Tree->AddDataEntry(ComPtr<IUnknown>(entry), true, true);
    }

    // The tree written as a project would write it.
    QDomDocument Saved()
    {
        // The tree is written below a root element of its own, which is why the tests reach it
        // through documentElement() and then "DataTree". A failed save is recorded as a failure,
        // but the document is still returned.
        QDomDocument doc;
        QDomElement root = doc.createElement(QStringLiteral("Project"));
        doc.appendChild(root);
        EXPECT_TRUE(Tree->SaveToXML(doc, root));
        return doc;
    }

    // The tree and the collection emptied, as after the project's close, and the document read back as the
    // project's open reads it (the section from a light tree; with ScanFirst its sources' scans begun from the
    // section before, as while the rest of the file is read).
    bool Reload(const QDomDocument &Doc, bool ScanFirst = false)
    {
        // The edited database is given up while its item is still in the tree. Cleared first, the
        // tree could be left with an edited item that is no longer there.
        Tree->Set_EditedDatabase(nullptr);
        Tree->Clear();
        App->DataCollection()->clear();
        TXmlSplitDocument split;
        // The document goes through its text form, so whatever does not survive writing and
        // parsing shows up in the test too, not only what the tree's own code drops.
        EXPECT_TRUE(ReadXmlSplit(Doc.toByteArray(1), {QStringLiteral("DataTree")}, split));
        // If the split yields no light section, the load is handed a null node instead of an
        // access to an empty list.
        const TXmlNode section = split.Light.empty() ? TXmlNode() : split.Light.front()->DocumentElement();
        // The same section node feeds the scan and the load, so the scans begun here are for the
        // very sources that the load then opens.
        if (ScanFirst)
            Tree->ScanSourcesAhead(section);
        // The load's own result is passed on. Tests with spoilt data leave it unchecked and judge
        // by the tree, the collection and the messages instead.
        return Tree->LoadFromXML(section);
    }

    // Each item as "depth|kind|caption|expanded".
    QStringList Shape() const
    {
        QStringList lines;
        // A std::function, because the lambda has to call itself. The walk writes an item before
        // its children, so the order of the lines carries the order of siblings as well as the
        // nesting.
        std::function<void(TDataItem_ *, int)> walk = [&](TDataItem_ *Item, int Depth) {
            // The last field stays empty for an item without children, where expansion means
            // nothing. A folder with one source in it gives a line starting "0|" followed by one
            // starting "1|".
            lines << QStringLiteral("%1|%2|%3|%4")
                         .arg(Depth)
                         .arg(Item->Kind)
                         .arg(Item->GetCaption())
                         .arg(Item->HasChildren() ? (Item->Node->isExpanded() ? "+" : "-") : "");
            for (int i = 0; i < Item->GetChildCount(); ++i)
                walk(Item->GetChildItem(i), Depth + 1);
        };
        // The walk starts below the project's item, so the root has no line of its own and its
        // direct children have depth 0.
        for (int i = 0; i < Tree->ProjectItem()->GetChildCount(); ++i)
            walk(Tree->ProjectItem()->GetChildItem(i), 0);
        return lines;
    }
};

} // namespace

// The tree is given one collapsed and one expanded node, a caption that differs from the file
// name, a source inside a folder and an edited database, so that a load which falls back to
// defaults cannot pass by chance.
TEST_F(DataTreeXMLTest, ARoundTripKeepsTheTreeCaptionsExpansionAndEditedDatabase)
{
    TTestDataBuilder builder(Dir.path());
    const QString shapes = builder.ShapeFolder();
    const QString gpkg = builder.GeoPackage();
    TDataItem_ *folder = Tree->AddFolder(QStringLiteral("Base"));
    ASSERT_NE(folder, nullptr);
    // With the folder selected, the shape source lands inside it; the parent is asserted below
    // because the rest of the test relies on it.
    Tree->TreeView->SetSelected(folder->Node);
    TDataItem_ *shp = Opened(PROVIDER_SHP, shapes);
    // The selection goes back to the root, otherwise the GeoPackage would join the shape source in
    // the folder.
    Tree->TreeView->SetSelected(Tree->ProjectItem()->Node);
    TDataItem_ *gp = Opened(PROVIDER_OGR, gpkg);
    ASSERT_TRUE(shp && gp);
    ASSERT_EQ(shp->GetParentItem(), folder);
    gp->SetCaption(QStringLiteral("Towns and roads"));
    folder->Node->setExpanded(false);
    gp->Node->setExpanded(true);
    Tree->Set_EditedDatabase(shp);
    ASSERT_EQ(Tree->EditedItem, shp);
    // Taken after the last change to captions and expansion, since this is what the reloaded tree
    // must equal.
    const QStringList before = Shape();

    const QDomDocument doc = Saved();
    const QDomElement tree = doc.documentElement().firstChildElement(QStringLiteral("DataTree"));
    const QDomElement rootItem = tree.firstChildElement(QStringLiteral("DataItem"));
    ASSERT_FALSE(rootItem.isNull());
    // The data list follows the root item directly, as its next sibling inside the section.
    EXPECT_EQ(rootItem.nextSiblingElement().tagName(), QStringLiteral("DataList"));
    const QDomElement folderItem = rootItem.firstChildElement(QStringLiteral("DataItem"));
    // The GeoPackage was added to the root after the folder, so its element is the folder's next
    // sibling.
    const QDomElement gpItem = folderItem.nextSiblingElement(QStringLiteral("DataItem"));
    EXPECT_EQ(folderItem.attribute("Type"), QStringLiteral("1"));
    EXPECT_EQ(folderItem.attribute("Name"), QStringLiteral("Base"));
    EXPECT_EQ(folderItem.attribute("Expanded"), QStringLiteral("0")) << "a collapsed node with children";
    // Only the collapsed state is written: an expanded node carries no attribute at all, so a
    // missing one must not be read as collapsed.
    EXPECT_FALSE(gpItem.hasAttribute("Expanded"));
    EXPECT_EQ(gpItem.attribute("Name"), gp->GetEntryName());

    // The machine's defaults for the format readers are the project's only while the data connect.
    const auto machineId = [](const QString &Key, const QString &Name, qint32 Write) {
        // A Write of 0 means read only, so this helper cannot store a zero. With another value it
        // writes first and then returns what the registry holds.
        TRegistry reg;
        reg.OpenKey(QLatin1Char('\\') + Key, true);
        if (Write)
            reg.WriteInteger(Name, Write);
        return reg.ReadInteger(Name);
    };
    // A recognisable value is planted before the load. The load may change this key while it
    // connects the sources, and must put 1234 back afterwards.
    machineId(MirelNTRegistryKey, QStringLiteral("DefShapeFileCSiD"), 1234);

    ASSERT_TRUE(Reload(doc));
    EXPECT_EQ(Shape(), before);
    ASSERT_NE(Tree->EditedItem, nullptr);
    // The reloaded tree has new items, so the edited one is recognised by its source path and not
    // by the old pointer.
    EXPECT_EQ(Tree->EditedItem->GetSourcePath(), shapes);
    EXPECT_EQ(App->DataCollection()->count(), 2);
    EXPECT_EQ(machineId(MirelNTRegistryKey, QStringLiteral("DefShapeFileCSiD"), 0), 1234);
    // Unlike the machine's value above, this key must hold the project's own default system after
    // the load.
    EXPECT_EQ(machineId(DefaultProjectRegistryKey + QStringLiteral("\\CS"), QStringLiteral("DefaultCS"), 0),
              App->Project->Settings()->DefaultCS());
}

// The same source goes through three states: saved while present, loaded and saved while its
// folder is away, and loaded again with the folder back. The GeoPackage beside it stays in place
// throughout and shows that one lost source does not stop the others.
TEST_F(DataTreeXMLTest, VanishedDataStaysAsStoredIsReportedOnceAndComesBack)
{
    TTestDataBuilder builder(Dir.path());
    const QString gpkg = builder.GeoPackage();
    const QString folder = builder.ShapeFolder();
    ASSERT_TRUE(Opened(PROVIDER_SHP, folder));
    ASSERT_TRUE(Opened(PROVIDER_OGR, gpkg));
    const QDomDocument doc = Saved();
    // Both sources are disconnected first, so that open files do not stand in the way of the
    // rename.
    for (const ComPtr<ITDataEntry> &e : {App->DataCollection()->item(0), App->DataCollection()->item(1)})
        e->disconnect();
    const QString aside = Dir.filePath(QStringLiteral("aside"));
    // The folder is renamed, not deleted, because the last part of the test needs the same data
    // back under the same path.
    ASSERT_TRUE(QDir().rename(folder, aside));

    // The pane may already hold messages, so the test counts from here.
    const int messages = App->MessageList->Count();
    Reload(doc);
    // The folder's source stays, unconnected and grey; the rest opens.
    ASSERT_EQ(App->DataCollection()->count(), 2);
    ASSERT_EQ(Tree->ProjectItem()->GetChildCount(), 2);
    // The kept source is found by its path, so the test does not depend on the order in which the
    // items come back.
    TDataItem_ *kept = nullptr;
    for (int i = 0; i < 2; ++i)
        if (Tree->ProjectItem()->GetChildItem(i)->GetSourcePath() == folder)
            kept = Tree->ProjectItem()->GetChildItem(i);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->GetConnectStatus(), 0);
    EXPECT_EQ(kept->Node->foreground(0).color(), QColor(Qt::gray));
    EXPECT_TRUE(Tree->KeptAsStored(kept->Entry));
    // Named once in the message pane and in the log.
    ASSERT_EQ(App->MessageList->Count(), messages + 1);
    // Item 0 is the newest message, and it must name the folder that could not be opened.
    EXPECT_TRUE(App->MessageList->GetItem(0)->Text.contains(folder));
    QFile log(Dir.filePath(QStringLiteral("run.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // The prefix is counted over the whole log, so this holds only as long as nothing earlier in
    // the run has logged a line with it.
    EXPECT_EQ(QString::fromUtf8(log.readAll()).count(QStringLiteral("LoadFromXML: ")), 1);

    // Saved while away: its element and its wish to be connected are written as they were read.
    const QDomDocument second = Saved();
    // Both lookups go by the name of the kept item, which belongs to the tree of the first reload.
    // They must not be called after the second one.
    const auto entryOf = [&](const QDomDocument &D) {
        const QDomElement list = D.documentElement().firstChildElement("DataTree").firstChildElement("DataList");
        for (QDomElement e = list.firstChildElement("Entry"); !e.isNull(); e = e.nextSiblingElement("Entry"))
            if (e.attribute("Name") == kept->GetEntryName())
                return e;
        return QDomElement();
    };
    const auto itemOf = [&](const QDomDocument &D) {
        QDomElement root = D.documentElement().firstChildElement("DataTree").firstChildElement("DataItem");
        for (QDomElement e = root.firstChildElement("DataItem"); !e.isNull(); e = e.nextSiblingElement("DataItem"))
            if (e.attribute("Name") == kept->GetEntryName())
                return e;
        return QDomElement();
    };
    // A null element would answer every attribute with an empty string, so the entry is first
    // shown to exist and the checks below then fail for the right reason.
    ASSERT_FALSE(entryOf(second).isNull());
    // The source is unconnected at this moment, yet "1" is written: the save keeps what was
    // stored, not the present state. Written as "0", the source would have lost its wish to be
    // connected for the next load.
    EXPECT_EQ(entryOf(second).attribute("Connected"), QStringLiteral("1"));
    EXPECT_EQ(entryOf(second).attribute("ItemPath"), entryOf(doc).attribute("ItemPath"));
    EXPECT_EQ(entryOf(second).elementsByTagName("Table").count(), 3);
    EXPECT_EQ(itemOf(second).elementsByTagName("DataItem").count(), 3) << "its tables' items";

    // With the folder back, the next load opens it with its tables.
    App->DataCollection()->item(0)->disconnect();
    App->DataCollection()->item(1)->disconnect();
    // Both sources were disconnected above, since the first reload had connected the GeoPackage
    // anew.
    ASSERT_TRUE(QDir().rename(aside, folder));
    // Here the load's result is asserted, because with the folder back there is nothing left for
    // it to miss.
    ASSERT_TRUE(Reload(second));
    EXPECT_EQ(App->DataCollection()->count(), 2);
    for (int i = 0; i < 2; ++i) {
        TDataItem_ *item = Tree->ProjectItem()->GetChildItem(i);
        EXPECT_EQ(item->GetConnectStatus(), 1) << item->GetSourcePath().toStdString();
        EXPECT_FALSE(Tree->KeptAsStored(item->Entry));
        if (item->GetSourcePath() == folder) {
            EXPECT_EQ(item->GetChildCount(), 3);
        }
    }
}

// The sources still exist on disk but cannot be read, unlike the vanished folder of the test
// before. Each of the three must give one message of its own and stay in the tree as stored.
TEST_F(DataTreeXMLTest, DataThatDoesNotOpenIsReportedOnceWithItsReasonAndKept)
{
    // Good sources saved with the project; then each is spoilt: a GeoPackage that holds no database, a GeoTIFF
    // cut short, a GeoTIFF emptied.
    TTestDataBuilder builder(Dir.path());
    const QString gpkg = builder.GeoPackage();
    const QString cut = builder.GeoTiff(QStringLiteral("cut.tif"));
    const QString turned = builder.GeoTiff(QStringLiteral("turned.tif"));
    ASSERT_TRUE(Opened(PROVIDER_OGR, gpkg));
    for (const QString &raster : {cut, turned}) {
        ComPtr<IUnknown> entry;
        // The root is selected again before each raster, so that the three sources become direct
        // children of the project's item, which the last loop walks.
        Tree->TreeView->SetSelected(Tree->ProjectItem()->Node);
        // The opened raster comes back through the last argument, and it still has to be added to
        // the tree below.
        Tree->OpenRaster(raster, true, 0, entry);
        ASSERT_TRUE(entry);
        ASSERT_TRUE(Tree->AddDataEntry(entry, true, true));
    }
    const QDomDocument doc = Saved();
    for (qint32 i = 0; i < App->DataCollection()->count(); ++i)
        App->DataCollection()->item(i)->disconnect();
    // QFile::copy refuses to overwrite, so the target is removed first. An ASSERT inside the
    // lambda leaves only the lambda, and the test goes on after it.
    const auto replace = [](const QString &Target, const QString &Source) {
        ASSERT_TRUE(QFile::remove(Target));
        ASSERT_TRUE(QFile::copy(Source, Target));
    };
    {
        // The inner scope closes the file, so the text is on the disk before the reload reads it.
        QFile text(gpkg);
        ASSERT_TRUE(text.open(QIODevice::WriteOnly | QIODevice::Truncate));
        text.write("this is a text, not a database");
    }
    // The cut raster is made under another name and copied over the saved one, because the stored
    // entry must find the spoilt file under its old path.
    replace(cut, builder.TruncatedGeoTiff(QStringLiteral("cut-source.tif")));
    {
        QFile emptied(turned);
        // Opening with Truncate and writing nothing leaves the file in place with a length of
        // zero.
        ASSERT_TRUE(emptied.open(QIODevice::WriteOnly | QIODevice::Truncate));
    }

    const int messages = App->MessageList->Count();
    Reload(doc);
    EXPECT_EQ(App->DataCollection()->count(), 3);
    ASSERT_EQ(App->MessageList->Count(), messages + 3);
    QStringList texts;
    for (int i = 0; i < 3; ++i)
        texts << App->MessageList->GetItem(i)->Text;
    for (const QString &file : {gpkg, cut, turned}) {
        // The messages are matched by path and not by position. Exactly one hit per file rules out
        // both a missing report and a doubled one.
        ASSERT_EQ(texts.filter(file).size(), 1) << file.toStdString() << texts.join('\n').toStdString();
        // The file and, after it, the reader's reason.
        const QString text = texts.filter(file).at(0);
        // The text must run on for more than five characters after the path: if the path ends at
        // position 40, it has to be at least 46 characters long. A bare file name with a full stop
        // would fail.
        EXPECT_GT(text.size(), text.indexOf(file) + file.size() + 5) << text.toStdString();
    }
    for (int i = 0; i < Tree->ProjectItem()->GetChildCount(); ++i)
        EXPECT_TRUE(Tree->KeptAsStored(Tree->ProjectItem()->GetChildItem(i)->Entry));
}

// Here the database itself still opens and only one of its three tables is gone, so the grey state
// and the stored element are checked at the level of the table.
TEST_F(DataTreeXMLTest, ATableWhoseFileVanishedIsKeptGreyAcrossSaveAndReload)
{
    const QString folder = TTestDataBuilder(Dir.path()).ShapeFolder();
    const QString aside = Dir.filePath(QStringLiteral("aside"));
    ASSERT_TRUE(QDir().mkpath(aside));
    TDataItem_ *shp = Opened(PROVIDER_SHP, folder);
    ASSERT_TRUE(shp);
    ASSERT_EQ(shp->GetChildCount(), 3);
    // The middle table is taken, so that the one at index 0 stays good and can be compared with
    // it.
    const QString lost = shp->GetChildItem(1)->GetTableName();
    // A shapefile is several files with one base name, so the pattern moves them together; one
    // left behind would leave a damaged table in place of a missing one.
    const auto move = [&](const QString &From, const QString &To) {
        for (const QString &file : QDir(From).entryList({lost + QStringLiteral(".*")}, QDir::Files))
            ASSERT_TRUE(QFile::rename(From + QLatin1Char('/') + file, To + QLatin1Char('/') + file));
    };
    // Saved before the files move, so the document still names all three tables.
    const QDomDocument first = Saved();
    App->DataCollection()->item(0)->disconnect();
    move(folder, aside);

    // A missing table does not make the load fail as a whole.
    ASSERT_TRUE(Reload(first));
    TDataItem_ *database = Tree->ProjectItem()->GetChildItem(0);
    ASSERT_NE(database, nullptr);
    ASSERT_EQ(database->GetChildCount(), 3);
    TDataItem_ *table = database->FindTableByName(lost);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->GetConnectStatus(), 0);
    EXPECT_EQ(table->Node->foreground(0).color(), QColor(Qt::gray));
    // The neighbouring table is connected and not grey, so the mark belongs to the lost table
    // alone and has not spread over the database.
    EXPECT_EQ(database->GetChildItem(0)->GetConnectStatus(), 1);
    EXPECT_NE(database->GetChildItem(0)->Node->foreground(0).color(), QColor(Qt::gray));
    QFile log(Dir.filePath(QStringLiteral("run.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_EQ(text.count(lost + QStringLiteral(": the table was not found")), 1) << text.toStdString();

    // Saved again, the table is still named; with its file back the next load connects it.
    const QDomDocument second = Saved();
    QStringList names;
    const QDomElement list = second.documentElement().firstChildElement("DataTree").firstChildElement("DataList");
    // There is only one source, so the first element of the data list is its entry, and its direct
    // children are searched for tables.
    for (QDomElement t = list.firstChildElement().firstChildElement("Table"); !t.isNull(); t = t.nextSiblingElement("Table"))
        names << t.attribute("Name");
    EXPECT_TRUE(names.contains(lost)) << names.join(',').toStdString();
    App->DataCollection()->item(0)->disconnect();
    // The same helper with its arguments turned round puts the files back, once the database has
    // been disconnected again.
    move(aside, folder);
    ASSERT_TRUE(Reload(second));
    database = Tree->ProjectItem()->GetChildItem(0);
    ASSERT_EQ(database->GetChildCount(), 3);
    EXPECT_EQ(database->FindTableByName(lost)->GetConnectStatus(), 1);
}

// Each case damages a fresh copy of one good document holding two sources, loads it and counts
// what is left. What remains is then saved and loaded again, so that a tree that only looks right
// after the first load is caught.
TEST_F(DataTreeXMLTest, DamagedSectionsDropOnlyWhatTheyCannotName)
{
    TTestDataBuilder builder(Dir.path());
    TDataItem_ *gp = Opened(PROVIDER_OGR, builder.GeoPackage());
    TDataItem_ *shp = Opened(PROVIDER_SHP, builder.ShapeFolder());
    ASSERT_TRUE(gp && shp);
    const QString gpName = gp->GetEntryName();
    const QDomDocument good = Saved();

    // Entries is the count expected in the data collection, Items the count directly below the
    // project's item. They are the same after the second load as after the first.
    struct Case {
        const char *Name;
        // The element is passed by value, but a QDomElement is only a handle to a shared node, so
        // the change reaches the document itself.
        std::function<void(QDomElement Tree)> Damage;
        int Entries, Items;
    };
    const Case cases[] = {
        {"an entry no item names is removed",
         [](QDomElement T) {
             // The item goes while its entry stays in the data list. The load must drop the entry
             // that no item leads to, which leaves one of the two.
             QDomElement root = T.firstChildElement("DataItem");
             root.removeChild(root.lastChildElement("DataItem"));
         },
         1, 1},
        {"a doubled name gives one item",
         [&](QDomElement T) {
             QDomElement root = T.firstChildElement("DataItem");
             // The deep copy repeats the item with its children, so two items name the same entry.
             // Only one of them may appear in the tree.
             root.appendChild(root.firstChildElement("DataItem").cloneNode(true));
         },
         2, 2},
        {"unknown, empty names and a bad type are skipped",
         [](QDomElement T) {
             // One added item has an unreadable type and a name that no entry bears, the other has
             // no attributes at all. The two good items must come through unharmed.
             QDomElement root = T.firstChildElement("DataItem");
             QDomElement bad = T.ownerDocument().createElement("DataItem");
             bad.setAttribute("Type", "x");
             bad.setAttribute("Name", "nothing such");
             root.appendChild(bad);
             root.appendChild(T.ownerDocument().createElement("DataItem"));
         },
         2, 2},
        // The root is the project's item whatever type the file gives it: read as another kind, it would place the
        // items beside itself, where no save writes them, and the next load would drop every entry.
        {"a root of a folder's type keeps its items",
         [](QDomElement T) { T.firstChildElement("DataItem").setAttribute("Type", "1"); }, 2, 2},
        {"a root of a database's type keeps its items",
         [](QDomElement T) { T.firstChildElement("DataItem").setAttribute("Type", "3"); }, 2, 2},
        {"a root of a table's type keeps its items",
         [](QDomElement T) { T.firstChildElement("DataItem").setAttribute("Type", "4"); }, 2, 2},
        {"a root of a map sheet's type keeps its items",
         [](QDomElement T) { T.firstChildElement("DataItem").setAttribute("Type", "5"); }, 2, 2},
        {"without a root item every entry gets an item",
         [](QDomElement T) { T.removeChild(T.firstChildElement("DataItem")); }, 2, 2},
        {"without a data list nothing loads",
         [](QDomElement T) { T.removeChild(T.firstChildElement("DataList")); }, 0, 0},
    };
    for (const Case &c : cases) {
        // Copies of a QDomDocument share their nodes, so a deep clone is needed; without it the
        // damage of one case would still be there in the next.
        QDomDocument doc = good.cloneNode(true).toDocument();
        c.Damage(doc.documentElement().firstChildElement("DataTree"));
        App->Project->SetChanged(false);
        Reload(doc);
        EXPECT_EQ(App->DataCollection()->count(), c.Entries) << c.Name;
        EXPECT_EQ(Tree->ProjectItem()->GetChildCount(), c.Items) << c.Name;
        // What loaded saves as the project's tree and loads again the same.
        const QDomDocument again = Saved();
        // Whatever type the damaged root had, and even when there was no root, the save writes the
        // project's own type 0.
        EXPECT_EQ(again.documentElement().firstChildElement("DataTree").firstChildElement("DataItem").attribute("Type"),
                  QStringLiteral("0"))
            << c.Name;
        // An item that loaded outside the root would be missing from the saved tree, and its entry
        // would then disappear here.
        Reload(again);
        EXPECT_EQ(App->DataCollection()->count(), c.Entries) << c.Name;
        EXPECT_EQ(Tree->ProjectItem()->GetChildCount(), c.Items) << c.Name;
    }
}

// The edited database shows in three places that have to move together: the tree's EditedItem, a
// flag on the entries, and the call to the listener.
TEST_F(DataTreeXMLTest, TheEditedDatabaseMovesItsMarkAndDefaultTables)
{
    TTestDataBuilder builder(Dir.path());
    TDataItem_ *a = Opened(PROVIDER_SHP, builder.ShapeFolder());
    TDataItem_ *b = Opened(PROVIDER_OGR, builder.GeoPackage());
    QList<TDataItem_ *> calls;
    // The listener writes to a local list by reference, so it has to be taken off before the test
    // ends.
    Tree->OnEditedDatabaseChanged = [&](TDataItem_ *Item) { calls << Item; };
    const auto bit0 = [](TDataItem_ *I) { return (I->Entry.query<ITDataEntry>()->flags() & DATAFLAG_1) != 0; };

    // The second call moves the mark from a to b without a null in between, and the test checks
    // that a loses its flag.
    Tree->Set_EditedDatabase(a);
    Tree->Set_EditedDatabase(b);
    EXPECT_FALSE(bit0(a));
    EXPECT_TRUE(bit0(b));
    // One call for each change and in the same order; the move from a to b must not report an
    // extra null for the moment between them.
    EXPECT_EQ(calls, (QList<TDataItem_ *>{a, b}));
    for (int i = 0; i < b->GetChildCount(); ++i)
        EXPECT_TRUE(bit0(b->GetChildItem(i))) << "the first table of each geometry is marked";

    // A database with an unconnected table cannot be edited.
    ASSERT_GT(a->GetChildCount(), 0);
    // A single unconnected table is enough to refuse the whole database.
    a->GetChildItem(0)->Entry.query<ITDataEntry>()->disconnect();
    Tree->Set_EditedDatabase(a);
    // The refused call leaves the previous choice in place; it does not clear it.
    EXPECT_EQ(Tree->EditedItem, b);

    Tree->Set_EditedDatabase(nullptr);
    EXPECT_EQ(Tree->EditedItem, nullptr);
    EXPECT_FALSE(bit0(b)) << "closed data does not come back edited";
    // Later changes, such as those while the fixture is taken down, would otherwise call into a
    // list that no longer exists.
    Tree->OnEditedDatabaseChanged = nullptr;
}

// Two entries point at decompressed ".ras" files that do not exist. For one of them the ".rak"
// file lies beside it, for the other it does not, and the load must turn to the first and keep the
// second as stored.
TEST_F(DataTreeXMLTest, ARasterReadFromItsDecompressedCopyComesBackReadingTheCompressedFile)
{
    // The expected switch to the compressed file is checked with this option off, so it is set
    // here and not left to its default.
    App->Options->Common()->SetDecompressRAK(false);
    QFile rak(Dir.filePath(QStringLiteral("photo.rak")));
    ASSERT_TRUE(rak.open(QIODevice::WriteOnly));
    // The text is no raster data. The checks below look at the path, the caption and the flag, and
    // do not ask for a connection.
    rak.write("compressed");
    rak.close();
    const auto raster = [&](const QString &Base, const QString &Caption) {
        ComPtr<ITRasterEntry> entry = CoTRasterEntry::Create();
        entry->setItemPath(Dir.filePath(Base + QStringLiteral(".ras")));
        entry->setCaption(Caption);
        entry->setName(Tree->GetNewItemName(entry->itemPath()));
        // This flag marks the entry as reading from the decompressed copy, and it must be 0 again
        // after the load.
        entry->setDecompressed(1);
        App->DataCollection()->insert(0, ComPtr<ITDataEntry>(entry));
        Tree->TreeView->SetSelected(Tree->ProjectItem()->Node);
        return Tree->AddDataEntry(ComPtr<IUnknown>(entry), true, true);
    };
    ASSERT_TRUE(raster(QStringLiteral("photo"), QStringLiteral("photo")));
    ASSERT_TRUE(raster(QStringLiteral("gone"), QStringLiteral("gone")));
    const QDomDocument doc = Saved();

    Reload(doc);
    ASSERT_EQ(App->DataCollection()->count(), 2) << "the raster without its \".rak\" file stays as stored";
    ComPtr<ITRasterEntry> back;
    // The entry is looked for by its new path, so finding it already shows that ".ras" was
    // replaced by ".rak".
    for (qint32 i = 0; i < 2; ++i)
        if (const ComPtr<ITRasterEntry> r = App->DataCollection()->item(i).query<ITRasterEntry>();
            r && r->itemPath() == rak.fileName())
            back = r;
    ASSERT_TRUE(back);
    EXPECT_EQ(back->itemPath(), rak.fileName());
    // The caption was "photo" before the save and is now the full name of the file that is read.
    EXPECT_EQ(back->caption(), QStringLiteral("photo.rak"));
    EXPECT_EQ(back->decompressed(), 0);
    QFile log(Dir.filePath(QStringLiteral("run.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    bool reported = false;
    // Both parts must stand on the same line. The report names the ".rak" file that was looked
    // for, not the ".ras" path that was stored.
    for (const QString &line : QString::fromUtf8(log.readAll()).split(QLatin1Char('\n')))
        reported |= line.contains(QStringLiteral("LoadFromXML: ")) && line.contains(Dir.filePath(QStringLiteral("gone.rak")));
    EXPECT_TRUE(reported);
}

// Unlike the other tests, this one goes through the program's own save, close and open of a
// project file, with a shape source in a folder, a block and a raster in one tree.
TEST_F(DataTreeXMLTest, TheProgramSavesClosesAndReopensTheSameTree)
{
    TTestDataBuilder builder(Dir.path());
    TDataItem_ *folder = Tree->AddFolder(QStringLiteral("Base"));
    Tree->TreeView->SetSelected(folder->Node);
    TDataItem_ *shp = Opened(PROVIDER_SHP, builder.ShapeFolder());
    ASSERT_TRUE(shp);
    shp->SetCaption(QStringLiteral("Survey"));

    const QString blockPath = Dir.filePath(QStringLiteral("plan.blk"));
    CreateMirelBlock(blockPath, {1001, QStringLiteral("Plan")});
    CreateBlockTable(blockPath, 'L', 12, {});
    Tree->TreeView->SetSelected(Tree->ProjectItem()->Node);
    ComPtr<IMRDataItem> block;
    Tree->AddMirelBlockEx(0, blockPath, 0, block);
    ASSERT_TRUE(block);

    const QString tif = Dir.filePath(QStringLiteral("photo.tif"));
    {
        GDALAllRegister();
        // GDAL writes the raster directly: 20 by 10 pixels in one band of bytes.
        GDALDataset *ds = GetGDALDriverManager()->GetDriverByName("GTiff")->Create(tif.toUtf8().constData(), 20, 10, 1,
                                                                                    GDT_Byte, nullptr);
        // The upper left corner is at -600000, -1100000 and a pixel is 2 units wide. The last
        // value is negative because rows run downwards, so the image spans 40 by 20 units, down to
        // -1100020.
        double transform[6] = {-600000, 2, 0, -1100000, 0, -2};
        ds->SetGeoTransform(transform);
        OGRSpatialReference srs;
        srs.importFromEPSG(5513);
        ds->SetSpatialRef(&srs);
        // GDAL writes the rest of the file on closing, so this has to come before the raster is
        // opened.
        GDALClose(ds);
    }
    Tree->TreeView->SetSelected(Tree->ProjectItem()->Node);
    ComPtr<IUnknown> rasterEntry;
    Tree->OpenRaster(tif, true, 0, rasterEntry);
    ASSERT_TRUE(rasterEntry);
    TDataItem_ *raster = Tree->AddDataEntry(rasterEntry, true, true);
    ASSERT_TRUE(raster);
    raster->SetCaption(QStringLiteral("Orthophoto"));
    folder->Node->setExpanded(false);
    Tree->Set_EditedDatabase(shp);
    ASSERT_EQ(Tree->EditedItem, shp);
    const QStringList before = Shape();
    // Eight lines in all: the folder, its source and that source's three tables make five, and the
    // block and the raster account for the other three. If this count is off, the comparison after
    // the reopening would test the wrong tree.
    ASSERT_EQ(before.size(), 3 + 3 + 1 + 1) << before.join('\n').toStdString();

    const QString path = Dir.filePath(QStringLiteral("roundtrip.xml"));
    ASSERT_TRUE(App->Project->SaveAs(path));
    {
        ModalScript script;
        ASSERT_TRUE(App->CloseCurrentProject());
    }
    // The empty tree proves that what is compared below was read from the file and is not left
    // over from before the close.
    EXPECT_EQ(Tree->ProjectItem()->GetChildCount(), 0);
    {
        ModalScript script;
        // The answer is laid in before the project is opened, since a question would come up while
        // the events below are running and nobody could answer it then.
        script.answer(mrYes);
        // This call only posts the opening. The events and then the idle work have to run before
        // the project and its tree can be looked at.
        App->PostOpenProject(path, false);
        QCoreApplication::processEvents();
        RunIdle();
    }
    ASSERT_NE(App->Project, nullptr);
    ASSERT_EQ(App->Project->FileName, path);
    EXPECT_EQ(Shape(), before);
    ASSERT_NE(Tree->EditedItem, nullptr);
    // The old item pointer is of no use after the reopening, so the edited database is known by
    // the caption it was given.
    EXPECT_EQ(Tree->EditedItem->GetCaption(), QStringLiteral("Survey"));
    EXPECT_EQ(App->DataCollection()->count(), 3);
    EXPECT_FALSE(App->Project->Changed()) << "nothing was dropped";
}

// A view is treated differently from files that vanished: when its definitions cannot connect, its
// entry and item are removed instead of being kept grey, and the project counts as changed.
TEST_F(DataTreeXMLTest, AViewWhoseDefinitionsCannotConnectIsDroppedAndLogged)
{
    const ComPtr<IMRDBViewDefs> views = KernelDBViewDefs(App->Kernel(), true);
    ASSERT_TRUE(views);
    views->SetProviderKind(DBVIEW_PROVIDER_POSTGIS);
    // No server is expected at this local port, and the timeout limits the wait for one to two
    // seconds, so the test does not hang.
    views->Connection()->SetDataSource(QStringLiteral("host=127.0.0.1 port=9 dbname=none connect_timeout=2"));
    views->Add(DBVIEW_KIND_NAMED, QStringLiteral("parcels"), DBVIEW_PROVIDER_POSTGIS);
    ComPtr<ITSimpleFeatureEntry> entry = CoTSimpleFeatureEntry::Create();
    entry->setProvider(PROVIDER_POSTGIS);
    entry->setItemPath(QStringLiteral("host=127.0.0.1 port=9 dbname=none"));
    entry->setViewName(QStringLiteral("parcels"));
    // The key differs from the view's name on purpose, since the log line checked at the end names
    // the view by its key.
    entry->setViewKey(QStringLiteral("parcels-key"));
    entry->setName(QStringLiteral("view_parcels"));
    App->DataCollection()->insert(0, ComPtr<ITDataEntry>(entry));
    ASSERT_TRUE(Tree->AddDataEntry(ComPtr<IUnknown>(entry), true, true));
    const QDomDocument doc = Saved();

    // The mark is cleared right before the load, so finding it set afterwards can only come from
    // the dropped view.
    App->Project->SetChanged(false);
    Reload(doc);
    EXPECT_EQ(App->DataCollection()->count(), 0);
    EXPECT_EQ(Tree->ProjectItem()->GetChildCount(), 0);
    EXPECT_TRUE(App->Project->Changed());
    QFile log(Dir.filePath(QStringLiteral("run.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(QStringLiteral("cannot open dbview: parcels-key")));
}

// A tree of 2,000 items (folders of grids, one source renamed after it was added, one raster moved to another
// file) saves and reads back to the same tree, and every lookup that the tree and the data collection answer from
// their indexes finds each item again after the reading: by name, by entry, by path and by ID.
TEST_F(DataTreeXMLTest, ATreeOfTwoThousandItemsSavesAndReadsBackEqualKeepsWhatItCannotReadAndFindsEveryItem)
{
    // 20 folders with 99 grids each make 20 × 100 = 2,000 items, and the raster added later brings
    // the tree to 2,001.
    constexpr int kFolders = 20, kGrids = 99;
    const ComPtr<ITDataCollection> collection = App->DataCollection();
    for (int f = 0; f < kFolders; ++f) {
        // Back to the root each time, otherwise every new folder would be placed inside the one
        // before.
        Tree->TreeView->SetSelected(Tree->ProjectItem()->Node);
        TDataItem_ *folder = Tree->AddFolder(QStringLiteral("Sheets %1").arg(f));
        ASSERT_NE(folder, nullptr);
        for (int g = 0; g < kGrids; ++g) {
            ComPtr<ITGridEntry> grid = CoTGridEntry::Create();
            grid->setName(QStringLiteral("grid_%1_%2").arg(f).arg(g));
            grid->setCaption(QStringLiteral("Grid %1.%2").arg(f).arg(g));
            grid->setHDistance(100 + g);
            grid->setVDistance(100);
            ASSERT_EQ(collection->insert(collection->count(), ComPtr<ITDataEntry>(grid)), S_OK);
            // The folder is selected again before each grid, so the parent does not depend on what
            // adding the previous one did to the selection.
            Tree->TreeView->SetSelected(folder->Node);
            ASSERT_NE(Tree->AddDataEntry(ComPtr<IUnknown>(static_cast<ITDataEntry *>(grid.get())), true, true), nullptr);
        }
    }
    // A raster whose file is named anew after it was added, and a source renamed after it was added: the lookups
    // follow the new path and name, and the old ones find nothing.
    TTestDataBuilder builder(Dir.path());
    const QString first = builder.GeoTiff(QStringLiteral("first.tif"));
    const QString second = builder.GeoTiff(QStringLiteral("second.tif"));
    ComPtr<IUnknown> raster;
    Tree->TreeView->SetSelected(Tree->ProjectItem()->Node);
    Tree->OpenRaster(first, true, 0, raster);
    ASSERT_TRUE(raster);
    // The kernel's notification of the opened raster makes its item in the program.
    ASSERT_NE(Tree->AddDataEntry(raster, true, true), nullptr);
    EXPECT_TRUE(Tree->IsOpenRaster(first));
    // The path is set on the entry itself and not through the tree, so the tree's index has to
    // follow a change made behind it.
    raster.query<ITRasterEntry>()->setItemPath(second);
    EXPECT_FALSE(Tree->IsOpenRaster(first));
    EXPECT_TRUE(Tree->IsOpenRaster(second));
    ComPtr<ITDataEntry> renamed = collection->itemByName(QStringLiteral("grid_3_7"));
    ASSERT_TRUE(renamed);
    renamed->setName(QStringLiteral("Renamed grid"));
    EXPECT_FALSE(collection->itemByName(QStringLiteral("grid_3_7")));
    // Names are found whatever their case: the lookup in capitals must give the same item as the
    // lookup by entry.
    EXPECT_EQ(Tree->FindByName(QStringLiteral("RENAMED GRID")), Tree->FindByEntry(ComPtr<IUnknown>(renamed)));
    EXPECT_EQ(Tree->FindByName(QStringLiteral("grid_3_7")), nullptr);
    // A new name is never one the tree holds, renamed entries included.
    EXPECT_EQ(Tree->FindByName(Tree->GetNewItemName(first)), nullptr);

    const qsizetype items = Tree->Items.size();
    ASSERT_GE(items, 2000);
    const QStringList before = Shape();
    // One line for each folder and grid and one for the raster: 20 × 100 + 1 = 2,001.
    ASSERT_EQ(before.size(), kFolders * (kGrids + 1) + 1);
    QDomDocument doc = Saved();
    // What a later version adds, in the second block of entries the open reads and in the first: an entry of a kind
    // this one does not know, an element it does not know and an attribute of a known entry.
    QDomElement list = doc.documentElement().firstChildElement(QStringLiteral("DataTree"))
                           .firstChildElement(QStringLiteral("DataList"));
    // The list holds 1,981 entries, 20 × 99 grids and the raster, so the positions 1500 and 1700
    // used below both exist.
    QDomNodeList entries = list.elementsByTagName(QStringLiteral("Entry"));
    ASSERT_GT(entries.count(), 1500);
    QDomElement future = doc.createElement(QStringLiteral("Entry"));
    future.setAttribute(QStringLiteral("Kind"), 99);
    future.setAttribute(QStringLiteral("Name"), QStringLiteral("future"));
    list.insertAfter(future, entries.item(1500));
    list.insertBefore(doc.createElement(QStringLiteral("Shelf")), list.firstChild());
    entries.item(1700).toElement().setAttribute(QStringLiteral("Tint"), 7);
    // The list follows changes to the document, so after the insertion above, position 1700 means
    // another entry than before. The name is read only now, from the same position that was just
    // given its attribute.
    const QString tinted = entries.item(1700).toElement().attribute(QStringLiteral("Name"));

    ASSERT_TRUE(Reload(doc));
    // The unknown entry gets no item, so the tree is the same as before it was put in.
    EXPECT_EQ(Shape(), before);
    EXPECT_EQ(Tree->Items.size(), items);
    {
        const QDomElement again = Saved().documentElement().firstChildElement(QStringLiteral("DataTree"))
                                      .firstChildElement(QStringLiteral("DataList"));
        QStringList kept;
        // Collects what the reading program does not know, as it stands in the newly saved list:
        // foreign elements, the foreign entry and the foreign attribute.
        for (QDomElement e = again.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
            if (e.tagName() != QLatin1String("Entry") || e.attribute(QStringLiteral("Name")) == QLatin1String("future")
                || e.hasAttribute(QStringLiteral("Tint")))
                kept << e.tagName() + QLatin1Char(' ') + e.attribute(QStringLiteral("Name"));
        EXPECT_EQ(kept.size(), 3) << kept.join(QStringLiteral(", ")).toStdString();
        EXPECT_TRUE(kept.contains(QStringLiteral("Entry future")));
        // The blank at the end is no slip: this element has no name, so only the separator follows
        // its tag.
        EXPECT_TRUE(kept.contains(QStringLiteral("Shelf ")));
        EXPECT_TRUE(kept.contains(QStringLiteral("Entry ") + tinted));
    }
    // The unknown entry is carried along for the next save but does not count as a source of the
    // collection.
    EXPECT_EQ(collection->count(), kFolders * kGrids + 1);
    EXPECT_TRUE(Tree->IsOpenRaster(second));
    EXPECT_FALSE(Tree->IsOpenRaster(first));
    EXPECT_TRUE(Tree->FindRasterByName(second));
    for (qint32 i = 0; i < collection->count(); ++i) {
        const ComPtr<ITDataEntry> entry = collection->item(i);
        // The item found by entry is the measure for the other lookups: by name and by ID they
        // must lead to the very same item, and the collection must find the same entry by its name
        // in capitals.
        TDataItem_ *item = Tree->FindByEntry(ComPtr<IUnknown>(entry));
        ASSERT_NE(item, nullptr) << entry->name().toStdString();
        EXPECT_EQ(Tree->FindByName(entry->name()), item);
        EXPECT_EQ(Tree->FindByID(item->ID), item);
        EXPECT_TRUE(SameObject(collection->itemByName(entry->name().toUpper()).get(), entry.get()));
    }
    EXPECT_NE(Tree->FindByName(QStringLiteral("Renamed grid")), nullptr);
}

// Many sources of a project, some of them broken and some in other systems, scanned on threads at once while the
// project opens (rasters among them read ahead too): the tree, the messages in their order, and each source's
// tables with their systems and connections come out as when every source is scanned by its own connect, one after
// the other. The systems each connect wrote for the format readers are the project's and the machine's again
// after the open.
TEST_F(DataTreeXMLTest, ManySourcesScannedAtOnceOpenAsOneByOne)
{
    GDALAllRegister();
    // Turns a definition, whether an EPSG code or a projection string, into the ESRI form of WKT
    // that ".prj" files hold. The text is copied into the byte array before GDAL's buffer is
    // freed.
    const auto esriText = [](const char *Definition) {
        OGRSpatialReference srs;
        srs.SetFromUserInput(Definition);
        srs.morphToESRI();
        char *wkt = nullptr;
        srs.exportToWkt(&wkt);
        const QByteArray text(wkt);
        CPLFree(wkt);
        return text;
    };
    const auto write = [](const QString &Path, const QByteArray &Bytes) {
        QFile f(Path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(Bytes);
    };
    // How each source is spoilt or moved to another system after the project was saved, by its number.
    enum TChange { None, Wgs84, Utm33, OwnSystem, BadProjection, CutPoints, AllCut, Gone, NotAGeoPackage };
    // The position in this table is the number of the source, and other places rely on it: the
    // list of sources that must give a message (3, 5, 7, 9 and 13) and the fixed paths of rasters
    // 7 and 12. Change them together.
    const TChange changes[] = {None,   Wgs84,     Utm33, BadProjection, None, CutPoints,     OwnSystem, Gone,
                               Wgs84,  AllCut,    None,  Utm33,         None, NotAGeoPackage, OwnSystem, None};
    // The same sources in two places, so that each way of opening meets its warnings (given once a run) anew.
    const auto build = [&](const QString &Base, QStringList &folders) {
        // The second copy starts from an empty tree, so each document names only the sources below
        // its own base folder.
        Tree->Clear();
        App->DataCollection()->clear();
        for (int i = 0; i < int(std::size(changes)); ++i) {
            const QString folder = Dir.filePath(Base + QStringLiteral("/s%1").arg(i));
            QDir().mkpath(folder);
            TTestDataBuilder builder(folder);
            Tree->TreeView->SetSelected(Tree->ProjectItem()->Node);
            // This source starts as a real GeoPackage, so that it is saved as a working one and
            // only spoilt afterwards.
            if (changes[i] == NotAGeoPackage) {
                folders << builder.GeoPackage();
                EXPECT_TRUE(Opened(PROVIDER_OGR, folders.last()));
            } else {
                folders << builder.ShapeFolder();
                EXPECT_TRUE(Opened(PROVIDER_SHP, folders.last()));
            }
            // A raster after every few sources: as saved, cut short after the save, emptied after the save.
            if (i % 5 == 2) {
                // Reached for sources 2, 7 and 12. Further down r7 is cut short and r12 emptied,
                // while r2 stays good.
                ComPtr<IUnknown> raster;
                Tree->TreeView->SetSelected(Tree->ProjectItem()->Node);
                Tree->OpenRaster(builder.GeoTiff(QStringLiteral("r%1.tif").arg(i)), true, 0, raster);
                EXPECT_TRUE(raster && Tree->AddDataEntry(raster, true, true));
            }
        }
        // Native blocks among them: as saved, gone after the save, moved to another system after the save.
        QStringList blocks;
        for (int b = 0; b < 3; ++b) {
            blocks << Dir.filePath(Base + QStringLiteral("/block%1.blk").arg(b));
            CreateMirelBlock(blocks.last(), {5514, QStringLiteral("block %1").arg(b)});
            CreateBlockTable(blocks.last(), QLatin1Char('L'), 10 + b, {});
            Tree->TreeView->SetSelected(Tree->ProjectItem()->Node);
            EXPECT_TRUE(Opened(PROVIDER_MIREL, blocks.last()));
        }
        // The saving comes before the damage, so the document describes sound sources while the
        // files on the disk no longer match it.
        const QDomDocument doc = Saved();
        // Everything is disconnected before the files are removed, cut and overwritten below.
        for (qint32 i = 0; i < App->DataCollection()->count(); ++i)
            App->DataCollection()->item(i)->disconnect();
        // A block is a folder on the disk, so it is removed with its contents.
        EXPECT_TRUE(QDir(blocks[1]).removeRecursively());
        WriteBlockInfo(blocks[2], {32633, QStringLiteral("block 2")});
        {
            const QString cut = Dir.filePath(Base + QStringLiteral("/s7/r7.tif"));
            EXPECT_TRUE(QFile::remove(cut));
            EXPECT_TRUE(QFile::copy(TTestDataBuilder(Dir.filePath(Base)).TruncatedGeoTiff(), cut));
            QFile emptied(Dir.filePath(Base + QStringLiteral("/s12/r12.tif")));
            EXPECT_TRUE(emptied.open(QIODevice::WriteOnly | QIODevice::Truncate));
        }
        for (int i = 0; i < int(std::size(changes)); ++i) {
            const QString &f = folders[i];
            const QStringList layers = {QStringLiteral("points"), QStringLiteral("lines"), QStringLiteral("areas")};
            switch (changes[i]) {
            case Wgs84:
            case Utm33:
            case OwnSystem:
                // The projection files of all three layers are replaced, so the whole source
                // changes its system.
                for (const QString &layer : layers)
                    write(f + QLatin1Char('/') + layer + QStringLiteral(".prj"),
                          esriText(changes[i] == Wgs84   ? "EPSG:4326"
                                   : changes[i] == Utm33 ? "EPSG:32633"
                                                         : "+proj=lcc +lat_1=49 +lat_2=50 +lat_0=49.5 +lon_0=15.3 "
                                                           "+x_0=61 +y_0=17 +ellps=bessel +units=m +no_defs"));
                break;
            case BadProjection:
                write(f + QStringLiteral("/areas.prj"), "this names no system");
                break;
            case CutPoints:
            case AllCut:
                // Either the points alone lose their end, so that the source still has two good
                // tables, or all three layers do.
                for (const QString &layer : changes[i] == AllCut ? layers : QStringList{QStringLiteral("points")}) {
                    QFile shp(f + QLatin1Char('/') + layer + QStringLiteral(".shp"));
                    EXPECT_TRUE(shp.open(QIODevice::ReadWrite));
                    // Seven bytes less leave the file shorter than the length its own header
                    // states.
                    EXPECT_TRUE(shp.resize(shp.size() - 7));
                }
                break;
            case Gone:
                EXPECT_TRUE(QDir(f).removeRecursively());
                break;
            case NotAGeoPackage:
                write(f, "this is a text, not a database");
                break;
            case None:
                break;
            }
        }
        return doc;
    };
    QStringList folders, otherFolders;
    // Two equal sets in separate folders. Warnings are given once in a run, so the two ways of
    // opening could not be compared fairly on the same files.
    const QDomDocument doc = build(QStringLiteral("a"), folders);
    const QDomDocument other = build(QStringLiteral("b"), otherFolders);

    // The readers' systems in the registry: the machine's own three, and the three the project keeps there.
    const auto registryValue = [](const QString &Key, const QString &Name, std::optional<qint32> Write = {}) {
        TRegistry reg;
        reg.OpenKey(QLatin1Char('\\') + Key, true);
        if (Write)
            reg.WriteInteger(Name, *Write);
        return reg.ReadInteger(Name);
    };
    const QString cs = DefaultProjectRegistryKey + QStringLiteral("\\CS");
    // The order matters: the first three are the machine's own values, the last three the
    // project's. The loops below plant and expect values by these positions.
    const std::pair<QString, QString> registryNames[] = {
        {MirelNTRegistryKey, QStringLiteral("DefDGNCSiD")},       {MirelNTRegistryKey, QStringLiteral("DefGaussBlockCSiD")},
        {MirelNTRegistryKey, QStringLiteral("DefShapeFileCSiD")}, {cs, QStringLiteral("DefaultCS")},
        {cs, QStringLiteral("DefaultCSForRasters")},              {MirelNTRegistryKey, QStringLiteral("DefLaserScanCSiD")}};
    TMRProjectSettings_ *settings = App->Project->Settings();
    settings->SetDefaultCSForRasters(-32633);
    settings->SetDefLaserScanCSID(-32634);
    ASSERT_EQ(settings->DefaultCSForRasters(), -32633);
    ASSERT_EQ(settings->DefLaserScanCSiD(), -32634);
    // 7 is the false value planted below. If the project's default happened to be 7, the check
    // could not tell whether the load had written it.
    ASSERT_NE(settings->DefaultCS(), 7);
    // The tree, the new messages in order, every source with its tables, and the registry's values after.
    const auto opened = [&](const QDomDocument &Doc, int Threads, bool ScanFirst = false) {
        const int saved = TSimpleFeatureEntry::ScanAheadThreads;
        // The number of scanning threads is shared by all entries of the class, so the old one is
        // kept and put back after the reload.
        TSimpleFeatureEntry::ScanAheadThreads = Threads;
        const int before = App->MessageList->Count();
        for (qint32 i = 0; i < App->DataCollection()->count(); ++i)
            App->DataCollection()->item(i)->disconnect();
        // The machine's keys get 1001, 1002 and 1003, which the load has to leave as they are,
        // whatever it writes there in between.
        for (int i = 0; i < 3; ++i)
            registryValue(registryNames[i].first, registryNames[i].second, 1001 + i);
        // The project's keys get a false 7, which the load has to replace with the settings' own
        // values.
        for (int i = 3; i < 6; ++i)
            registryValue(registryNames[i].first, registryNames[i].second, 7);
        Reload(Doc, ScanFirst);
        TSimpleFeatureEntry::ScanAheadThreads = saved;
        // In the order of the names above: the machine's planted values first, then what the
        // project's settings say.
        const qint32 expected[] = {1001, 1002, 1003, settings->DefaultCS(), -32633, -32634};
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(registryValue(registryNames[i].first, registryNames[i].second), expected[i])
                << registryNames[i].second.toStdString() << " with " << Threads << " threads";
        QStringList state = Shape();
        // The pane lists the newest first.
        for (int i = App->MessageList->Count() - before - 1; i >= 0; --i)
            state << QStringLiteral("message: ") + App->MessageList->GetItem(i)->Text;
        for (qint32 i = 0; i < App->DataCollection()->count(); ++i) {
            const ComPtr<ITDataEntry> entry = App->DataCollection()->item(i);
            const ComPtr<ITSimpleFeatureEntry> source = entry.query<ITSimpleFeatureEntry>();
            QString line = QStringLiteral("source %1 connected %2 system %3:")
                               .arg(source ? source->itemPath() : entry->caption())
                               .arg(entry->connected())
                               .arg(entry->csID());
            if (const ComPtr<ITSimpleFeatureEntry> feature = entry.query<ITSimpleFeatureEntry>())
                for (qint32 t = 0; t < feature->tables()->count(); ++t) {
                    const ComPtr<ITSimpleFeatureTable> table = feature->tables()->item(t);
                    // Each table adds its name, system, connection and geometry type, parted by
                    // slashes. The count of systems further down takes the second of these fields.
                    line += QStringLiteral(" %1/%2/%3/%4")
                                .arg(table->name())
                                .arg(table->csID())
                                .arg(table->connected())
                                .arg(table->geometryType());
                }
            state << line;
        }
        return state;
    };
    // At once, and one by one with the other copy; each meets its sources' warnings and systems for the first time.
    const QStringList atOnce = opened(doc, 4);
    const QStringList oneByOne = opened(other, 1);
    const QString a = QDir(Dir.filePath(QStringLiteral("a"))).absolutePath();
    const QString b = QDir(Dir.filePath(QStringLiteral("b"))).absolutePath();
    // The two copies differ in their base folder, so one path is put in place of the other before
    // the texts are compared.
    EXPECT_EQ(atOnce.join('\n').replace(a, b), oneByOne.join('\n'));
    // The cases show in what one by one gives: failures and left-out files named, other systems taken.
    const QStringList messages = oneByOne.filter(QStringLiteral("message: "));
    // These are the sources with an unreadable projection, cut points, no folder, all layers cut,
    // and a text in place of the GeoPackage. If none of them were reported, the two runs could
    // agree and still prove nothing.
    for (int i : {3, 5, 7, 9, 13})
        EXPECT_FALSE(messages.filter(otherFolders[i]).isEmpty()) << "source " << i << "\n"
                                                                 << oneByOne.join('\n').toStdString();
    QSet<QString> systems;
    for (const QString &line : oneByOne.filter(QStringLiteral("source ")))
        for (const QString &table : line.section(QLatin1Char(':'), 1).split(QLatin1Char(' '), Qt::SkipEmptyParts))
            systems << table.section(QLatin1Char('/'), 1, 1);
    // Several systems must really occur, since a mix-up between sources scanned at the same time
    // would not show if they all had the same one.
    EXPECT_GE(systems.size(), 5) << oneByOne.join('\n').toStdString();
    // Again, with the warnings given already.
    const QStringList again = opened(doc, 1);
    // Two rounds, since the threads may finish in another order each time while the result must
    // stay the same.
    for (int round = 0; round < 2; ++round)
        EXPECT_EQ(opened(doc, 4), again) << "round " << round;
    // The scans begun from the file's section before the tree is read (as a project's open does) come to the same.
    EXPECT_EQ(opened(doc, 4, true), again);
}
