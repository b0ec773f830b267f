// The data tree in the running application: real sources in the kernel's data collection, the main form's tree
// view, the kernel's notifications and the log of a deletion.
#include "StartedAppTest.h"

#include "automation/uDataTreeAuto.h"
#include "automation/uIProjectRes.h"
#include "datatree/uDataTree.h"
#include "outside/uMRCoClasses.h"
#include "outside/uMRDataEntries.h"
#include "automation/uSystemOptions.h"
#include "support/RecordingKernel.h"
#include "project/uMRProject.h"
#include "projectdef/uProjectDef.h"
#include "support/DataFixtures.h"
#include "support/ModalScript.h"
#include "support/TestUi.h"
#include "legend/uMapLegend.h"
#include "mapwindows/uMapWindow.h"
#include "mapwindows/uMapWindows.h"
#include "outside/uMREditExecIntf.h"
#include "foundation/uMessagesList.h"
#include "foundation/uPopupMenus.h"

#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>

namespace {

// The fixture shares one started application across its helpers: a source is opened as a kernel
// entry, put into the application's data collection, then handed to the data tree by the test. The
// tree item, its node and its automation twin can then be checked against that same entry.
class DataTreeAppTest : public StartedTreeTest {
protected:
    void SetUp() override
    {
        // A fatal assertion in the base set-up leaves only that function, so its result is asked
        // for here. Without the check the picture lists would be filled through a main form that
        // may not have been created.
        StartedTreeTest::SetUp();
        if (HasFatalFailure())
            return;
        // The pictures the main form makes when it is created.
        Main->FillStateImages();
        Main->FillTreeImages();
    }

    // Writes a small one-band raster with a position and a coordinate system into the test's
    // folder and returns its path. The format is GeoTIFF whatever extension the name has, which
    // the test with ".ras" names relies on.
    QString GeoTiff(const QString &Name)
    {
        GDALAllRegister();
        const QString path = Dir.filePath(Name);
        GDALDriver *driver = GetGDALDriverManager()->GetDriverByName("GTiff");
        GDALDataset *ds = driver->Create(path.toUtf8().constData(), 20, 10, 1, GDT_Byte, nullptr);
        // The order is left edge, cell width, rotation, top edge, rotation, cell height. The
        // negative height puts row 0 at the top: 20 columns of 2 reach from -600000 to -599960,
        // and 10 rows of 2 from -1100000 down to -1100020.
        double transform[6] = {-600000, 2, 0, -1100000, 0, -2};
        ds->SetGeoTransform(transform);
        OGRSpatialReference srs;
        srs.importFromEPSG(5513);
        ds->SetSpatialRef(&srs);
        // Closing writes out what the driver still holds. The path must not be handed to a reader
        // before this, or the file could be incomplete.
        GDALClose(ds);
        return path;
    }

    // A connected feature database with every table selected, at the front of the data collection.
    ComPtr<IUnknown> Opened(const QString &Provider, const QString &Path)
    {
        ComPtr<ITSimpleFeatureEntry> entry = CoTSimpleFeatureEntry::Create();
        entry->setProvider(Provider);
        entry->setItemPath(Path);
        entry->setName(Tree->GetNewItemName(Path));
        entry->setCaption(QFileInfo(Path).fileName());
        entry->connect(1);
        // The tables are gone through only after the connection, which is what supplies them.
        // Their captions are emptied so that a caption seen later in the tree must come from
        // somewhere else, such as the project's definition.
        for (qint32 i = 0; i < entry->tables()->count(); ++i) {
            entry->tables()->item(i)->setSelected(true);
            entry->tables()->item(i)->setCaption(QString()); // as a new connection leaves it
        }
        // The entry goes into the collection before the caller passes it to AddDataEntry. The same
        // object is returned as IUnknown, so the collection and the tree refer to one entry.
        App->DataCollection()->insert(0, ComPtr<ITDataEntry>(entry));
        return ComPtr<IUnknown>(entry);
    }

    // Picks one source's lines out of the tab-separated run log, keeping their order, and returns
    // the first and the fifth field of each. With the source ITDataItem, fields "64", two others,
    // "ITDataItem", "Begin Delete" give {"64", "Begin Delete"}. A log that can't be opened gives
    // an empty list.
    QList<QStringList> LogOf(const QString &Source) const
    {
        QList<QStringList> lines;
        QFile file(Dir.filePath(QStringLiteral("run.log")));
        if (file.open(QIODevice::ReadOnly))
            for (const QByteArray &line : file.readAll().split('\n')) {
                // Trimming takes off a carriage return, but also trailing tabs. A five-field line
                // whose text is empty therefore shrinks to four fields and is passed over by the
                // size check, which also keeps at(4) within range.
                const QStringList fields = QString::fromUtf8(line.trimmed()).split(QLatin1Char('\t'));
                if (fields.size() >= 5 && fields.at(3) == Source)
                    lines << QStringList{fields.at(0), fields.at(4)};
            }
        return lines;
    }
};

} // namespace

TEST_F(DataTreeAppTest, TheTreeLivesInTheMainFormsDataPanel)
{
    // Pointers are compared, not contents: the tree has to work on the very widgets and picture
    // lists of the main form, since a copy would look the same but miss the form's events.
    EXPECT_EQ(Tree->TreeView.data(), Main->tvData);
    EXPECT_EQ(Main->tvData->objectName(), QStringLiteral("tvData"));
    EXPECT_EQ(Tree->Panel.data(), Main->tbDataTree);
    EXPECT_EQ(Main->tvData->Images(), &Main->ImageList1);
    EXPECT_EQ(Main->tvData->StateImages(), &Main->ImageList2);
    EXPECT_GE(Main->ImageList1.Count(), 24);
    EXPECT_GE(Main->ImageList2.Count(), 4);
    EXPECT_EQ(Main->tvData->TopNode(0)->text(0), App->GetLangText(QStringLiteral("txProject")));
    // A node shows its state picture and its image; the selected image while selected.
    const QIcon icon = Main->tvData->TopNode(0)->icon(0);
    EXPECT_FALSE(icon.isNull());
    // Both pictures of a node stand side by side in one icon, so the icon must be as wide as the
    // two lists' widths together; two lists 16 wide would need 32.
    EXPECT_EQ(Main->tvData->iconSize().width(), Main->ImageList1.Width() + Main->ImageList2.Width());
}

// A right click on a node selects it and shows the tree's popup menus, their list of windows filled; so does the
// context-menu key.
TEST_F(DataTreeAppTest, RightClickAndTheMenuKeyShowTheTreesPopup)
{
    // Registers the tree among the application's windows, so its caption can turn up in the
    // popup's list of windows that is checked below.
    App->AddToWindowList(Tree);
    QTreeWidgetItem *project = Main->tvData->TopNode(0);
    ASSERT_NE(project, nullptr);
    // With no current item beforehand, the project node can become current only through the click.
    Main->tvData->setCurrentItem(nullptr);
    const QPoint at = Main->tvData->visualItemRect(project).center();
    // The item's rectangle is in the viewport's coordinates, so the event is sent to the viewport
    // and not to the tree widget. The global position is mapped from the same point to keep the
    // two consistent.
    QMouseEvent right(QEvent::MouseButtonPress, QPointF(at), Main->tvData->viewport()->mapToGlobal(QPointF(at)),
                      Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Main->tvData->viewport(), &right);
    EXPECT_EQ(Main->tvData->currentItem(), project);
    ASSERT_NE(App->LastPopup.data(), nullptr);
    EXPECT_EQ(App->LastPopup->objectName(), QStringLiteral("windowDataTree"));
    // Reads the application's latest popup at the time of each call, so the same lambda serves
    // both the popup of the click and the later one of the key.
    const auto texts = [this] {
        QStringList list;
        for (QAction *a : App->LastPopup->actions())
            list << a->text();
        return list;
    };
    EXPECT_TRUE(texts().contains(Tree->Caption())) << texts().join(QLatin1Char('|')).toStdString();
    App->LastPopup->hide();
    // The first popup is removed so that the checks after the key press can't be met by the one
    // left over from the mouse click.
    delete App->LastPopup.data();

    QKeyEvent menuKey(QEvent::KeyPress, Qt::Key_Menu, Qt::ShiftModifier);
    QCoreApplication::sendEvent(Main->tvData, &menuKey);
    ASSERT_NE(App->LastPopup.data(), nullptr);
    EXPECT_EQ(App->LastPopup->objectName(), QStringLiteral("windowDataTree"));
    EXPECT_TRUE(texts().contains(Tree->Caption())) << "the list is there again";
    App->LastPopup->hide();
}

TEST_F(DataTreeAppTest, RealSourcesGetTheirImagesAndStates)
{
    TTestDataBuilder builder(Dir.path());
    const QString shapes = builder.ShapeFolder() + QStringLiteral("/points.shp");
    const QString mapinfo = builder.MapInfoFolder();
    const QString tiff = GeoTiff(QStringLiteral("photo.tif"));

    // Each call first opens the source in the kernel and then adds it to the tree. The provider
    // decides the picture expected below: 12 for the shapefile and 14 for the MapInfo folder,
    // though both are items of the database kind.
    TDataItem_ *points = Tree->AddDataEntry(Opened(PROVIDER_SHP, shapes), true, true);
    TDataItem_ *towns = Tree->AddDataEntry(Opened(PROVIDER_OGR, mapinfo), true, true);
    ComPtr<ITRasterEntry> raster = CoTRasterEntry::Create();
    raster->setItemPath(tiff);
    raster->setName(Tree->GetNewItemName(tiff));
    raster->setCaption(QStringLiteral("photo.tif"));
    raster->connect(0);
    // The helper for feature databases doesn't fit a raster entry, so the same steps are done by
    // hand: path, unique name, connection, place at the front of the collection, and only then the
    // tree.
    App->DataCollection()->insert(0, ComPtr<ITDataEntry>(raster));
    TDataItem_ *photo = Tree->AddDataEntry(ComPtr<IUnknown>(raster), true, true);

    const struct {
        TDataItem_ *Item;
        qint32 Image, Kind;
    } cases[] = {{points, 12, di_database}, {towns, 14, di_database}, {photo, 2, di_raster}};
    for (const auto &c : cases) {
        ASSERT_NE(c.Item, nullptr);
        EXPECT_EQ(c.Item->Kind, c.Kind);
        EXPECT_EQ(c.Item->Node->ImageIndex(), c.Image);
        EXPECT_EQ(c.Item->Node->StateIndex(), 2);
        EXPECT_EQ(c.Item->GetConnectStatus(), 1);
        EXPECT_EQ(c.Item->GetParentItem(), Tree->ProjectItem());
    }
    // The two databases hold one table each, and a table's picture is 3 whichever provider it
    // comes from.
    ASSERT_EQ(points->GetChildCount(), 1);
    EXPECT_EQ(points->GetChildItem(0)->Node->ImageIndex(), 3);
    ASSERT_EQ(towns->GetChildCount(), 1);
    EXPECT_EQ(towns->GetChildItem(0)->Node->ImageIndex(), 3);
    EXPECT_TRUE(Tree->IsOpenShapeFile(shapes));
    EXPECT_TRUE(Tree->IsOpenMapInfo(mapinfo));
    EXPECT_TRUE(Tree->IsOpenRaster(tiff));
    EXPECT_EQ(points->GetSourcePath(), shapes);

    // Disconnected and connected again through the twin.
    EXPECT_EQ(points->Automation->disconnectData(), S_OK);
    // After the round trip the child count must still be 1: connecting again may neither lose the
    // table's node nor add a second one.
    EXPECT_EQ(points->GetConnectStatus(), 0);
    EXPECT_EQ(points->Automation->connectData(), S_OK);
    EXPECT_EQ(points->GetConnectStatus(), 1);
    EXPECT_EQ(points->GetChildCount(), 1);
}

TEST_F(DataTreeAppTest, TableCaptionsComeFromTheProjectDefinition)
{
    ASSERT_NE(App->Project, nullptr);
    // The definition is filled and given to the project before the shapefile is added. The pattern
    // "*.shp" matches points.shp, and its table "points" carries the description that must become
    // the node's text, because the helper left the table's own caption empty.
    auto definition = std::make_shared<TProjectDef_>();
    definition->AddDatabase(QStringLiteral("*.shp"))->AddTable(1, false, QStringLiteral("points"))->Description =
        QStringLiteral("Survey points");
    App->Project->ProjectDef = definition;
    TTestDataBuilder builder(Dir.path());
    TDataItem_ *points =
        Tree->AddDataEntry(Opened(PROVIDER_SHP, builder.ShapeFolder() + QStringLiteral("/points.shp")), true, true);
    ASSERT_EQ(points->GetChildCount(), 1);
    EXPECT_EQ(points->GetChildItem(0)->Node->text(0), QStringLiteral("Survey points"));
    EXPECT_EQ(points->GetChildItem(0)->GetCaption(), QStringLiteral("Survey points"));
    // The pattern matches roads.shp too, but the database definition was given no caption of its
    // own, so the file name comes back unchanged.
    EXPECT_EQ(definition->GetDatabaseCaption(QStringLiteral("roads.shp")), QStringLiteral("roads.shp"));
    App->Project->ProjectDef.reset();
}

// The project's definition answers outside servers through its twin over the application's data tree.
TEST_F(DataTreeAppTest, ProjectResourcesAnswerForOpenTables)
{
    ASSERT_NE(App->Project, nullptr);
    TProjectDef_ *definition = App->Project->ProjectDef.get();
    ASSERT_NE(definition, nullptr);
    const ComPtr<IIMRProjectRes> res = definition->Automation.query<IIMRProjectRes>();
    ASSERT_TRUE(res) << "the project's definition comes with its twin";
    TTableDef_ *points = definition->AddDatabase(QStringLiteral("*.shp"))->AddTable(1, false, QStringLiteral("points"));
    // Builds a column that permits the single value "a". Ownership moves inwards to outwards: the
    // value into the list, the list into the column, the column into the table definition. The
    // local pointers are empty after each move and must not be used again.
    auto column = std::make_unique<TColumnDef_>();
    column->Name = QStringLiteral("NAME");
    column->Type = 129;
    column->Precision = 20;
    auto values = std::make_unique<TColumnValuesDef_>(129);
    auto value = std::make_unique<TColumnValueDef_>();
    value->Type = 129;
    value->Value = OleVariant::FromString("a");
    values->Append(std::move(value));
    column->Restriction = std::move(values);
    points->Append(std::move(column));

    TTestDataBuilder builder(Dir.path());
    TDataItem_ *database =
        Tree->AddDataEntry(Opened(PROVIDER_SHP, builder.ShapeFolder() + QStringLiteral("/points.shp")), true, true);
    ASSERT_NE(database, nullptr);
    ASSERT_EQ(database->GetChildCount(), 1);
    // The twin is asked by number, not by name, so the identifiers are taken from the live kernel
    // entries. They exist only once the database is open and in the tree.
    const qint32 tableID = database->GetChildItem(0)->Entry.query<ITSimpleFeatureTable>()->tableID();
    const qint32 databaseID = database->Entry.query<ITSimpleFeatureEntry>()->cacheID();

    // Start values that none of the expected answers equal, so a member that forgot to set its
    // results would be noticed.
    HRESULT ret = -1;
    qint32 kind = -1;
    // Cleared here because building the definition may already have marked the project; the check
    // at the end then speaks for the calls in between.
    App->Project->SetChanged(false);
    const int messages = App->MessageList->Count();
    // The lower-case "name" still finds the column NAME. "b" is not the permitted "a", so the
    // result is 1 with kind 3, and the first argument 1 lets the refusal add exactly one message,
    // found at index 0.
    EXPECT_EQ(res->isValidValue(1, tableID, QStringLiteral("name"), OleVariant::FromString("b"), kind, ret), S_OK);
    EXPECT_EQ(ret, 1);
    EXPECT_EQ(kind, 3);
    ASSERT_EQ(App->MessageList->Count(), messages + 1);
    EXPECT_EQ(App->MessageList->GetItem(0)->Text, App->GetLangText(QStringLiteral("msBadValueInDB")));
    EXPECT_EQ(res->isValidValue(0, tableID, QStringLiteral("NAME"), OleVariant::FromString("a"), kind, ret), S_OK);
    EXPECT_EQ(ret, 0);
    // An unknown table is reported in the result parameter, while the call itself still returns
    // S_OK. Callers have to look at both.
    EXPECT_EQ(res->isValidValue(0, -12345, QStringLiteral("NAME"), OleVariant::FromString("a"), kind, ret), S_OK);
    EXPECT_EQ(ret, E_UNEXPECTED);

    OleVariant names, descriptions;
    EXPECT_EQ(res->getTables(0, databaseID, 1, names, descriptions, kind, ret), S_OK);
    EXPECT_EQ(ret, 0);
    EXPECT_EQ(names.ToStringList(), QStringList{"points"});
    EXPECT_EQ(res->setTableColorInfo(0, 1, OleVariant::FromI4(databaseID), OleVariant::FromString("points"), 1, 1,
                                     0xFF, ret),
              S_OK);
    EXPECT_EQ(ret, 0);
    // The table definition is still owned by the project's definition, so the raw pointer from the
    // start shows the colour set through the twin.
    EXPECT_EQ(points->Color, 0xFF);
    EXPECT_TRUE(App->Project->Changed()) << "a setter marks the project modified";
}

TEST_F(DataTreeAppTest, NewGridsAndClosedDataReachTheKernelsListeners)
{
    // The listener is held by a counted pointer for the whole test and taken off the kernel by its
    // cookie at the end, so the kernel doesn't go on notifying it afterwards.
    ComPtr<TCallRecordingListener> listener(new TCallRecordingListener);
    const quint32 cookie = RecKernel->addListener(listener.get());
    TDataItem_ *grid = Tree->AddGrid(QStringLiteral("Grid"), 1002, 0, 0, 100, 100);
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(listener->Calls.size(), 1);
    EXPECT_EQ(listener->Calls[0].Code, 0xAA44);
    EXPECT_TRUE(SameObject(listener->Calls[0].Entry, grid->Entry.get()));
    ASSERT_EQ(listener->Calls[0].Args.size(), 3);
    for (const OleVariant &arg : listener->Calls[0].Args)
        EXPECT_EQ(arg.AsInteger(), 0);
    // A new grid is placed at the front of the collection, so index 0 is the entry the
    // notification carried.
    EXPECT_TRUE(SameObject(App->DataCollection()->item(0).get(), grid->Entry.get()));

    grid->DisconnectData(false);
    ASSERT_EQ(listener->Calls.size(), 2);
    EXPECT_EQ(listener->Calls[1].Code, 0xAAA0);
    RecKernel->removeListener(cookie);
}

TEST_F(DataTreeAppTest, DeletingTheProjectItemIsLogged)
{
    // The option is a set of bits: 16 | 64 is 80. Only the lines with event 64 are compared below.
    App->Options->Common()->SetLogFileEvents(16 | 64);
    Tree->AddFolder(QStringLiteral("F"));
    Tree->AddGrid(QStringLiteral("Grid"), 1002, 0, 0, 100, 100);
    // Deleting the root empties it but leaves it in place: the project item still answers
    // afterwards, with no children, and the kernel's collection is empty as well.
    Tree->DeleteItem(Tree->ProjectItem());
    EXPECT_EQ(Tree->ProjectItem()->GetChildCount(), 0);
    EXPECT_EQ(App->DataCollection()->count(), 0);
    QStringList texts;
    for (const QStringList &line : LogOf(QStringLiteral("ITDataItem")))
        if (line.at(0) == QStringLiteral("64"))
            texts << line.at(1);
    const QStringList expected{QStringLiteral("Begin Delete"), QStringLiteral("MapWindows.BeginUpdateLegends"),
                               QStringLiteral("DisconnectData"), QStringLiteral("DeleteItem"),
                               QStringLiteral("End Delete")};
    // Other lines may stand between the expected ones, so they are filtered out first. The order
    // still counts, and so does the number: a second "DisconnectData", say one for each child,
    // would make the lists differ.
    QStringList delete_;
    for (const QString &text : texts)
        if (expected.contains(text))
            delete_ << text;
    EXPECT_EQ(delete_, expected);
    EXPECT_TRUE(texts.contains(QStringLiteral("Begin CloseData")));
}

TEST_F(DataTreeAppTest, CaptionsFollowLanguageKeysAndReachTheLayers)
{
    TMapWindow_ *window = App->MapWindows->Add(0);
    ASSERT_NE(window, nullptr);
    TDataItem_ *grid = Tree->AddGrid(QStringLiteral("Grid"), 1002, 0, 0, 100, 100);
    ASSERT_NE(grid, nullptr);
    TMapLegendItem_ *layer = window->Legend->Add(QStringLiteral("Grid"));
    // The layer is tied to the grid by hand; this link is what lets a new caption of the item
    // reach the layer.
    layer->DataItem = grid;

    // Text between bars is a language key and is stored translated, so the node, the item and the
    // layer must all show the translation and not the key.
    grid->SetCaption(QStringLiteral("|txAnotDBS|"));
    const QString translated = App->GetLangText(QStringLiteral("txAnotDBS"));
    EXPECT_EQ(grid->Node->text(0), translated);
    EXPECT_EQ(grid->GetCaption(), translated);
    EXPECT_EQ(layer->Caption, translated);

    // The same caption again tells the windows nothing.
    layer->Caption = QStringLiteral("own");
    grid->SetCaption(translated);
    EXPECT_EQ(layer->Caption, QStringLiteral("own"));

    // The caption dialog: the text comes back exactly as typed.
    ModalScript script([](QDialog &form) {
        setText(form, "eText", QStringLiteral("|typed|"));
        click(form, "btOK");
    });
    // The script has to exist before this call, which returns only when the dialog is closed.
    // Unlike SetCaption above, the dialog's text is taken literally, so the bars stay.
    grid->ChangeCaption();
    EXPECT_EQ(grid->Node->text(0), QStringLiteral("|typed|"));
}

TEST_F(DataTreeAppTest, NewlyConnectedDataReachTheMapWindowsAndClosedDataLeave)
{
    App->Options->Common()->SetActionAfterCreateGrid(2); // into every window
    App->Options->Common()->SetActionAfterOpenVector(2);
    TMapWindow_ *window = App->MapWindows->Add(0);
    ASSERT_NE(window, nullptr);
    TDataItem_ *folder = Tree->AddFolder(QStringLiteral("F"));
    // New items go below the selected node. Adding one can move the selection, so the folder is
    // selected again before the second source.
    Tree->TreeView->SetSelected(folder->Node);
    TDataItem_ *grid = Tree->AddGrid(QStringLiteral("Grid"), 1002, 0, 0, 100, 100);
    Tree->TreeView->SetSelected(folder->Node);
    TTestDataBuilder builder(Dir.path());
    TDataItem_ *points =
        Tree->AddDataEntry(Opened(PROVIDER_SHP, builder.ShapeFolder() + QStringLiteral("/points.shp")), true, true);
    ASSERT_EQ(grid->GetParentItem(), folder);
    ASSERT_EQ(points->GetParentItem(), folder);
    grid->DisconnectData(false);
    points->DisconnectData(false);
    ASSERT_EQ(folder->GetConnectStatus(), 0);
    // Counted after both items were disconnected, so any growth comes from the toggle and not from
    // their first opening.
    const int layers = window->Legend->Count();

    // The same call works both ways: on a folder with nothing connected it connects the children,
    // and on a fully connected one, as in the second call, it disconnects them.
    Tree->ToggleNodeConnection(folder->Node, false);
    EXPECT_EQ(folder->GetConnectStatus(), 1);
    EXPECT_GT(window->Legend->Count(), layers);
    bool gridShown = false;
    for (int i = 0; i < window->Legend->Count(); ++i)
        gridShown = gridShown || window->Legend->GetItemByIndex(i)->DataItem == grid;
    EXPECT_TRUE(gridShown);

    Tree->ToggleNodeConnection(folder->Node, false);
    EXPECT_EQ(folder->GetConnectStatus(), 0);
    for (int i = 0; i < window->Legend->Count(); ++i)
        EXPECT_NE(window->Legend->GetItemByIndex(i)->DataItem, grid);
}

TEST_F(DataTreeAppTest, AnUnsavedDatabaseThatCannotBeSavedStopsTheDisconnection)
{
    TDataItem_ *folder = Tree->AddFolder(QStringLiteral("F"));
    Tree->TreeView->SetSelected(folder->Node);
    TDataItem_ *grid = Tree->AddGrid(QStringLiteral("Grid"), 1002, 0, 0, 100, 100);
    Tree->TreeView->SetSelected(folder->Node);
    TTestDataBuilder builder(Dir.path());
    TDataItem_ *points =
        Tree->AddDataEntry(Opened(PROVIDER_SHP, builder.ShapeFolder() + QStringLiteral("/points.shp")), true, true);
    const ComPtr<ITDataEntry> entry = points->Entry.query<ITDataEntry>();
    entry->setFlags(entry->flags() | 2); // modified
    ASSERT_EQ(folder->GetConnectStatus(), 1);
    bool serverAsked = false;
    // The factory stands in for the editing server and notes that it was asked. It captures a
    // local by reference, so it is taken off the tree again before the test ends.
    Tree->EditExecFactory = [&] {
        serverAsked = true;
        return ComPtr<IMirelEditExec>(); // no editing server: nothing can be saved
    };
    App->Project->SetLoading(false);
    const int messages = App->MessageList->Count();

    ModalScript script([&](QDialog &form) {
        // The dialog lists only the changed database; the grid has nothing to save and must not
        // appear.
        EXPECT_EQ(itemCount(form, "lbItems"), 1);
        click(form, "btOK");
    });
    Tree->ToggleNodeConnection(folder->Node, false);
    EXPECT_TRUE(serverAsked);
    // The grid could have been closed without any loss. That it stays connected shows that saving
    // comes before the first disconnection, so a failure leaves the folder whole.
    EXPECT_EQ(grid->GetConnectStatus(), 1); // nothing disconnected
    EXPECT_EQ(points->GetConnectStatus(), 1);
    ASSERT_EQ(App->MessageList->Count(), messages + 1);
    // The mask keeps the upper four bits of the low byte, which must be 16; a type of 0x13, for
    // example, would pass just as 0x10 does.
    EXPECT_EQ(App->MessageList->GetItem(0)->MsgType & 0xF0, 16u);
    EXPECT_TRUE(App->MessageList->GetItem(0)->Text.contains(points->GetCaption()));
    EXPECT_FALSE(App->Project->Loading());
    // The saving state must be taken back on the failure path too, or the tree would go on as if a
    // save were under way.
    EXPECT_FALSE(Tree->SavingItems);
    EXPECT_EQ(Tree->EditedItem, nullptr);
    Tree->EditExecFactory = nullptr;
}

namespace {

// A grid that reports an entry type the map windows take no data of.
class TOtherTypeGrid : public TGridEntry {
public:
    qint32 entryType() override { return 8; }
};

} // namespace

TEST_F(DataTreeAppTest, ConnectedDataIsHandedToTheMapWindowsGroupedByEntryType)
{
    TSystemOptions_Common_ *options = App->Options->Common();
    const auto setAll = [&](qint32 Vector, qint32 Raster, qint32 Grid, qint32 Sheet) {
        options->SetActionAfterOpenVector(Vector);
        options->SetActionAfterOpenRaster(Raster);
        options->SetActionAfterCreateGrid(Grid);
        options->SetActionAfterCreateMapSheet(Sheet);
    };
    // With every action at 0, nothing reaches the window while the items are created. The legend
    // is therefore still empty when the cases start.
    setAll(0, 0, 0, 0);
    TMapWindow_ *window = App->MapWindows->Add(0);
    ASSERT_NE(window, nullptr);
    TDataItem_ *folder = Tree->AddFolder(QStringLiteral("F"));
    // Selects the folder before each creation, since the item made before may have taken the
    // selection, and checks that the new item really landed in it.
    const auto inFolder = [&](auto Make) {
        Tree->TreeView->SetSelected(folder->Node);
        TDataItem_ *item = Make();
        EXPECT_TRUE(item && item->GetParentItem() == folder);
        return item;
    };
    TTestDataBuilder builder(Dir.path());
    const QString tiff = GeoTiff(QStringLiteral("photo.tif"));
    TDataItem_ *points = inFolder([&] {
        return Tree->AddDataEntry(Opened(PROVIDER_SHP, builder.ShapeFolder() + QStringLiteral("/points.shp")), true, true);
    });
    TDataItem_ *photo = inFolder([&] {
        ComPtr<ITRasterEntry> raster = CoTRasterEntry::Create();
        raster->setItemPath(tiff);
        raster->setName(Tree->GetNewItemName(tiff));
        raster->connect(0);
        App->DataCollection()->insert(0, ComPtr<ITDataEntry>(raster));
        return Tree->AddDataEntry(ComPtr<IUnknown>(raster), true, true);
    });
    TDataItem_ *grid = inFolder([&] { return Tree->AddGrid(QStringLiteral("Grid"), 1002, 0, 0, 100, 100); });
    TDataItem_ *sheet = inFolder([&] {
        return Tree->AddMapSheetByParams(QStringLiteral("Base 10"), QStringLiteral("Base"), QString(), 10000);
    });
    ComPtr<ITGridEntry> otherEntry(new TOtherTypeGrid);
    otherEntry->setName(QStringLiteral("other"));
    // Added straight below the folder and not through the collection. The cast settles which base
    // of the grid entry is turned into IUnknown.
    TDataItem_ *other = folder->AddChild(di_grid, ComPtr<IUnknown>(static_cast<ITDataEntry *>(otherEntry.get())));
    ASSERT_TRUE(points && photo && grid && sheet && other);
    folder->DisconnectData(true);
    ASSERT_EQ(folder->GetConnectStatus(), 0);
    ASSERT_EQ(window->Legend->Count(), 0);

    // Lists the distinct kinds behind the legend's items in legend order; a kind with several
    // layers counts once, and items without data are passed over.
    const auto shownKinds = [&] {
        QList<qint32> kinds;
        for (int i = 0; i < window->Legend->Count(); ++i) {
            const auto *item = static_cast<const TDataItem_ *>(window->Legend->GetItemByIndex(i)->DataItem);
            EXPECT_NE(item, other) << "entry type 8 is never handed over";
            if (item && !kinds.contains(item->Kind))
                kinds << item->Kind;
        }
        return kinds;
    };
    // Each group reaches the windows under its own data kind: only the kind whose action shows data appears.
    const struct {
        const char *Name;
        qint32 Vector, Raster, Grid, Sheet;
        QList<qint32> Kinds;
    } cases[] = {
        {"vector", 2, 0, 0, 0, {di_table}},
        {"raster", 0, 2, 0, 0, {di_raster}},
        {"grid", 0, 0, 2, 0, {di_grid}},
        {"map sheet", 0, 0, 0, 2, {di_mapSheet}},
    };
    // Each case toggles twice: the first connects all five items and shows one kind, the second
    // disconnects them and must empty the legend, so the next case starts clean. A database
    // appears as di_table because its tables, not the database, become layers.
    for (const auto &c : cases) {
        setAll(c.Vector, c.Raster, c.Grid, c.Sheet);
        Tree->ToggleNodeConnection(folder->Node, false);
        EXPECT_EQ(folder->GetConnectStatus(), 1) << c.Name;
        // The entry of type 8 is connected with the rest; it is only left out when data are handed
        // to the windows.
        EXPECT_TRUE(otherEntry->connected()) << c.Name;
        EXPECT_EQ(shownKinds(), c.Kinds) << c.Name;
        Tree->ToggleNodeConnection(folder->Node, false);
        ASSERT_EQ(folder->GetConnectStatus(), 0) << c.Name;
        EXPECT_EQ(window->Legend->Count(), 0) << c.Name;
    }

    // A mixed node answered "connect all" connects and hands over only what was not connected.
    setAll(2, 2, 2, 2);
    // One connected child among five makes the folder's status -1, neither on nor off, and only
    // then does the toggle ask what to do.
    grid->ConnectData(false);
    ASSERT_EQ(folder->GetConnectStatus(), -1);
    {
        ModalScript all([](QDialog &form) { click(form, "btOK"); });
        Tree->ToggleNodeConnection(folder->Node, false);
    }
    EXPECT_EQ(folder->GetConnectStatus(), 1);
    // The grid's kind is missing because it was connected before the toggle and so isn't handed
    // over again. Sorting makes the comparison independent of the order in which the groups
    // arrive.
    QList<qint32> kinds = shownKinds();
    std::sort(kinds.begin(), kinds.end());
    EXPECT_EQ(kinds, (QList<qint32>{di_raster, di_table, di_mapSheet}));
}

TEST_F(DataTreeAppTest, ClosingARasterDeletesOnlyItsDecompressedRasCopy)
{
    // The ".ras" format has no reader here: the entries stay unconnected, their closing still removes the copy.
    const struct {
        const char *Name;
        const char *File;
        qint32 Decompressed;
        bool Option, Deleted;
    } cases[] = {
        {"the copy with the option on", "a.ras", 1, true, true},
        {"the copy with the option off", "b.ras", 1, false, false},
        {"another extension", "c.tif", 1, true, false},
        {"a raster that is no copy", "d.RAS", 0, true, false},
    };
    // The file goes only when three things hold: the entry is marked as decompressed, the
    // extension is ".ras" and the option is on. Each of the three later cases breaks exactly one
    // of them.
    for (const auto &c : cases) {
        App->Options->Common()->SetDeleteAutoDecompressRAS(c.Option);
        const QString path = GeoTiff(QString::fromLatin1(c.File));
        ComPtr<ITRasterEntry> raster = CoTRasterEntry::Create();
        raster->setItemPath(path);
        raster->setName(Tree->GetNewItemName(path));
        raster->setDecompressed(c.Decompressed);
        App->DataCollection()->insert(0, ComPtr<ITDataEntry>(raster));
        TDataItem_ *item = Tree->AddDataEntry(ComPtr<IUnknown>(raster), true, true);
        ASSERT_NE(item, nullptr) << c.Name;
        ASSERT_TRUE(QFile::exists(path));
        item->CloseData();
        EXPECT_EQ(QFile::exists(path), !c.Deleted) << c.Name;
    }
}

TEST_F(DataTreeAppTest, TheTwinsServeTheItemOperationsAndTheSelection)
{
    TDataItem_ *folder = Tree->AddFolder(QStringLiteral("Maps"));
    Tree->TreeView->SetSelected(folder->Node);
    TDataItem_ *inner = Tree->AddFolder(QStringLiteral("Inner"));
    Tree->TreeView->SetSelected(folder->Node);
    TTestDataBuilder builder(Dir.path());
    const QString shapes = builder.ShapeFolder();
    TDataItem_ *db = Tree->AddDataEntry(Opened(PROVIDER_SHP, shapes), true, true);
    ASSERT_TRUE(inner && db);
    ASSERT_EQ(inner->GetParentItem(), folder);
    ASSERT_EQ(db->GetParentItem(), folder);
    ASSERT_GT(db->GetChildCount(), 0);
    TDataItem_ *table = db->GetChildItem(0);
    const ComPtr<IMRDataItem> root = Tree->ProjectItem()->Automation;
    const ComPtr<IMRDataTree> tree = Tree->Automation;

    // Finders among the children.
    const struct {
        const char *Name;
        qint32 CaseSensitive, Recurse;
        TDataItem_ *Expected;
    } folders[] = {
        {"inner", 0, 1, inner}, {"inner", 1, 1, nullptr}, {"Inner", 1, 0, nullptr}, {"MAPS", 0, 0, folder}};
    for (const auto &c : folders) {
        ComPtr<IMRDataItem> found(db->Automation); // cleared by the member
        EXPECT_EQ(root->findFolder(QString::fromLatin1(c.Name), c.CaseSensitive, c.Recurse, found), S_OK);
        EXPECT_EQ(found.get(), c.Expected ? c.Expected->Automation.get() : nullptr) << c.Name;
    }
    ComPtr<IMRDataItem> found;
    // The upper-case path still finds the database, so paths are compared without regard to case.
    // It lies inside the folder, so the same search without recursion must clear the earlier find.
    EXPECT_EQ(root->indexOfSourcePath(shapes.toUpper(), 1, found), S_OK);
    EXPECT_EQ(found.get(), db->Automation.get());
    EXPECT_EQ(root->indexOfSourcePath(shapes, 0, found), S_OK);
    EXPECT_FALSE(found);

    // Queries.
    qint32 value = -5;
    EXPECT_EQ(db->Automation->get_CSID(value), S_OK);
    EXPECT_EQ(value, db->GetCSID());
    EXPECT_EQ(db->Automation->get_dataWithPossiblyLostTables(value), S_OK);
    EXPECT_EQ(value, 1);
    // Starts with a value so that an empty result proves the member cleared it. A folder answers
    // empty, while asking a table yields a container object.
    OleVariant container(qint32(3));
    EXPECT_EQ(folder->Automation->get_propertyContainer(container), S_OK);
    EXPECT_TRUE(container.IsEmpty()) << "a folder's container is never made by the member";
    EXPECT_TRUE(folder->PropertyContainer.IsEmpty());
    EXPECT_EQ(table->Automation->get_propertyContainer(container), S_OK);
    EXPECT_TRUE(container.IsInterface());

    // Dialogs: the caption box and the item information.
    {
        ModalScript script([](QDialog &form) {
            setText(form, "eText", QStringLiteral("Survey"));
            click(form, "btOK");
        });
        EXPECT_EQ(db->Automation->changeCaption(), S_OK);
    }
    EXPECT_EQ(db->GetCaption(), QStringLiteral("Survey"));
    {
        QString shown;
        ModalScript script([&](QDialog &form) { shown = form.objectName(); });
        EXPECT_EQ(table->Automation->setPropertiesByDialog(), S_OK);
        EXPECT_EQ(shown, QStringLiteral("DataItemInfoF"));
    }
    {
        QString shown;
        ModalScript script([&](QDialog &form) { shown = form.objectName(); });
        EXPECT_EQ(tree->showDataList(), S_OK);
        EXPECT_EQ(shown, QStringLiteral("DataMgrF"));
    }

    // Selection and the validity queries of the selected item.
    folder->Node->setExpanded(false);
    // Only the database can be exported to BLK and only the table can open a database window; SHP
    // export is refused for all three. The folder comes last, so it is the selection the later
    // checks start from.
    const struct {
        TDataItem_ *Item;
        qint32 BLK, SHP, DBWindow;
    } selections[] = {{db, 1, 0, 0}, {table, 0, 0, 1}, {folder, 0, 0, 0}};
    for (const auto &c : selections) {
        EXPECT_EQ(tree->put_selected(c.Item->Automation), S_OK);
        EXPECT_EQ(Tree->GetSelectedItem(), c.Item);
        ComPtr<IMRDataItem> selected;
        EXPECT_EQ(tree->get_selected(selected), S_OK);
        EXPECT_EQ(selected.get(), c.Item->Automation.get());
        qint32 blk = -1, shp = -1, dbWindow = -1;
        EXPECT_EQ(tree->get_validSelectedForExportToBLK(blk), S_OK);
        EXPECT_EQ(tree->get_validSelectedForExportToSHP(shp), S_OK);
        EXPECT_EQ(tree->get_validSelectedItemForNewDBWindow(dbWindow), S_OK);
        EXPECT_EQ(std::tuple(blk, shp, dbWindow), std::tuple(c.BLK, c.SHP, c.DBWindow)) << c.Item->GetCaption().toStdString();
    }
    EXPECT_TRUE(folder->Node->isExpanded()) << "selecting the table made it visible";
    // An interface of no item of this tree changes nothing.
    EXPECT_EQ(tree->put_selected(ComPtr<IMRDataItem>(new TMRDataItem)), S_OK);
    EXPECT_EQ(Tree->GetSelectedItem(), folder);
    Tree->Panel->hide();
    EXPECT_EQ(tree->show(), S_OK);
    // isHidden tells whether the panel itself was hidden, so the check doesn't depend on the main
    // window being on the screen.
    EXPECT_FALSE(Tree->Panel->isHidden());

    // A twin whose item is gone answers E_UNEXPECTED.
    const ComPtr<IMRDataItem> gone = inner->Automation;
    Tree->DeleteItem(inner);
    EXPECT_EQ(gone->get_CSID(value), E_UNEXPECTED);
    EXPECT_EQ(gone->findFolder(QStringLiteral("x"), 0, 0, found), E_UNEXPECTED);
}
