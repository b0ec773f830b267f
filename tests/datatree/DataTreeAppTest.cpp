// The data tree in the running application: real sources in the kernel's data collection, the main form's tree
// view, the kernel's notifications and the log of a deletion.
#include "../app/StartedAppTest.h"

#include "automation/uDataTreeAuto.h"
#include "datatree/uDataTree.h"
#include "outside/uMRCoClasses.h"
#include "outside/uRecordingKernel.h"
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

#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include <QFile>

namespace {

// Records the kernel's notifications in the order they come, so a test can check their number,
// code and arguments. It is a counted COM object and is therefore held in a ComPtr, not on the
// stack.
class TNotifyListener : public TComObject, public IMRKernelListener {
public:
    struct TCall {
        qint32 Code;
        // A bare pointer that holds no reference. It may be compared only while the test knows
        // that the entry is still alive.
        IUnknown *Entry;
        QList<OleVariant> Args;
    };
    QList<TCall> Calls;
    void notification(qint32 code, IUnknown *entry, const QList<OleVariant> &args) override
    {
        Calls.append({code, entry, args});
    }
};

class DataTreeAppTest : public StartedAppTest {
protected:
    TDataTree_ *Tree = nullptr;

    void SetUp() override
    {
        // The base class comes first, because starting the application relies on what it prepares.
        StartedAppTest::SetUp();
        // The log argument is needed by LogOf, which reads run.log from the test's folder.
        StartApp(LogArgument() + QStringLiteral("_newProject"));
        // Borrowed from the application, which owns the tree. Tests must not use it after the
        // application has gone.
        Tree = App->DataTree.get();
        ASSERT_NE(Tree, nullptr);
        // The pictures the main form makes when it is created.
        Main->FillStateImages();
        Main->FillTreeImages();
    }

    QString GeoTiff(const QString &Name)
    {
        GDALAllRegister();
        const QString path = Dir.filePath(Name);
        GDALDriver *driver = GetGDALDriverManager()->GetDriverByName("GTiff");
        GDALDataset *ds = driver->Create(path.toUtf8().constData(), 20, 10, 1, GDT_Byte, nullptr);
        // The six numbers map pixels to ground: left edge, pixel width, rotation, top edge,
        // rotation, pixel height. The height is negative because rows run downwards. With 20 by 10
        // pixels of size 2 the picture reaches from -600000 to -599960 and from -1100000 down to
        // -1100020.
        double transform[6] = {-600000, 2, 0, -1100000, 0, -2};
        ds->SetGeoTransform(transform);
        OGRSpatialReference srs;
        srs.importFromEPSG(5513);
        ds->SetSpatialRef(&srs);
        // Closing writes out what GDAL still holds in memory, so the file is complete only after
        // this call.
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
        // The connection comes before the loop, which needs the table list. Here the entry stays
        // connected when it is returned.
        entry->connect(1);
        for (qint32 i = 0; i < entry->tables()->count(); ++i) {
            entry->tables()->item(i)->setSelected(true);
            entry->tables()->item(i)->setCaption(QString()); // as a new connection leaves it
        }
        // The entry goes into the collection first, and the caller then hands it to the tree. The
        // tree item is not made here.
        App->DataCollection()->insert(0, ComPtr<ITDataEntry>(entry));
        return ComPtr<IUnknown>(entry);
    }

    QList<QStringList> LogOf(const QString &Source) const
    {
        QList<QStringList> lines;
        QFile file(Dir.filePath(QStringLiteral("run.log")));
        if (file.open(QIODevice::ReadOnly))
            for (const QByteArray &line : file.readAll().split('\n')) {
                // Fields are separated by tabs. trimmed() removes the line end but also a tab at
                // the end, so a line whose fifth field is empty is left with four and is passed
                // over below.
                const QStringList fields = QString::fromUtf8(line.trimmed()).split(QLatin1Char('\t'));
                // Field 3 names the source. Of a matching line, field 0 and field 4, the event
                // number and the text, are kept. A log that cannot be opened gives an empty list.
                if (fields.size() >= 5 && fields.at(3) == Source)
                    lines << QStringList{fields.at(0), fields.at(4)};
            }
        return lines;
    }
};

} // namespace

TEST_F(DataTreeAppTest, TheTreeLivesInTheMainFormsDataPanel)
{
    // The pointers are compared, not the looks: the tree must work on the main form's own view and
    // panel and not on copies.
    EXPECT_EQ(Tree->TreeView.data(), Main->tvData);
    EXPECT_EQ(Main->tvData->objectName(), QStringLiteral("tvData"));
    EXPECT_EQ(Tree->Panel.data(), Main->tbDataTree);
    EXPECT_EQ(Main->tvData->Images(), &Main->ImageList1);
    EXPECT_EQ(Main->tvData->StateImages(), &Main->ImageList2);
    // The tests here use picture 14 and the state pictures go up to 3. Indexes count from 0, so at
    // least four states are needed.
    EXPECT_GE(Main->ImageList1.Count(), 24);
    EXPECT_GE(Main->ImageList2.Count(), 4);
    EXPECT_EQ(Main->tvData->TopNode(0)->text(0), App->GetLangText(QStringLiteral("txProject")));
    // A node shows its state picture and its image; the selected image while selected.
    const QIcon icon = Main->tvData->TopNode(0)->icon(0);
    EXPECT_FALSE(icon.isNull());
    // A node has one icon in Qt, so the state picture and the image are drawn side by side in it.
    // The icon size must have room for both widths, or Qt would shrink the pair.
    EXPECT_EQ(Main->tvData->iconSize().width(), Main->ImageList1.Width() + Main->ImageList2.Width());
}

TEST_F(DataTreeAppTest, RealSourcesGetTheirImagesAndStates)
{
    TTestDataBuilder builder(Dir.path());
    // The path names one file and not the folder, so the database item gets a single table.
    const QString shapes = builder.ShapeFolder() + QStringLiteral("/points.shp");
    const QString mapinfo = builder.MapInfoFolder();
    const QString tiff = GeoTiff(QStringLiteral("photo.tif"));

    TDataItem_ *points = Tree->AddDataEntry(Opened(PROVIDER_SHP, shapes), true, true);
    TDataItem_ *towns = Tree->AddDataEntry(Opened(PROVIDER_OGR, mapinfo), true, true);
    ComPtr<ITRasterEntry> raster = CoTRasterEntry::Create();
    raster->setItemPath(tiff);
    raster->setName(Tree->GetNewItemName(tiff));
    raster->setCaption(QStringLiteral("photo.tif"));
    raster->connect(0);
    App->DataCollection()->insert(0, ComPtr<ITDataEntry>(raster));
    TDataItem_ *photo = Tree->AddDataEntry(ComPtr<IUnknown>(raster), true, true);

    const struct {
        TDataItem_ *Item;
        // Both vector sources are of the kind di_database. The image number tells them apart: 12
        // for the shapefile and 14 for the MapInfo folder.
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
    ASSERT_EQ(points->GetChildCount(), 1);
    EXPECT_EQ(points->GetChildItem(0)->Node->ImageIndex(), 3);
    ASSERT_EQ(towns->GetChildCount(), 1);
    EXPECT_EQ(towns->GetChildItem(0)->Node->ImageIndex(), 3);
    // The open sources are recognised by the same paths they were opened with.
    EXPECT_TRUE(Tree->IsOpenShapeFile(shapes));
    EXPECT_TRUE(Tree->IsOpenMapInfo(mapinfo));
    EXPECT_TRUE(Tree->IsOpenRaster(tiff));
    EXPECT_EQ(points->GetSourcePath(), shapes);

    // Disconnected and connected again through the twin.
    EXPECT_EQ(points->Automation->disconnectData(), S_OK);
    EXPECT_EQ(points->GetConnectStatus(), 0);
    EXPECT_EQ(points->Automation->connectData(), S_OK);
    EXPECT_EQ(points->GetConnectStatus(), 1);
    // Connecting again must reuse the table item. A second one beside it would give 2.
    EXPECT_EQ(points->GetChildCount(), 1);
}

TEST_F(DataTreeAppTest, TableCaptionsComeFromTheProjectDefinition)
{
    ASSERT_NE(App->Project, nullptr);
    auto definition = std::make_shared<TProjectDef_>();
    // The database is matched by a pattern and the table by its name, so the description applies
    // to points in whichever shapefile is opened.
    definition->AddDatabase(QStringLiteral("*.shp"))->AddTable(1, false, QStringLiteral("points"))->Description =
        QStringLiteral("Survey points");
    // The definition has to be in place before the data are added, as the table caption is taken
    // from it when the item is made. Opened() leaves the captions empty, so none stands in its
    // way.
    App->Project->ProjectDef = definition;
    TTestDataBuilder builder(Dir.path());
    TDataItem_ *points =
        Tree->AddDataEntry(Opened(PROVIDER_SHP, builder.ShapeFolder() + QStringLiteral("/points.shp")), true, true);
    ASSERT_EQ(points->GetChildCount(), 1);
    EXPECT_EQ(points->GetChildItem(0)->Node->text(0), QStringLiteral("Survey points"));
    EXPECT_EQ(points->GetChildItem(0)->GetCaption(), QStringLiteral("Survey points"));
    // roads.shp fits the pattern, but just the table was given a description. The database caption
    // therefore falls back to the file name.
    EXPECT_EQ(definition->GetDatabaseCaption(QStringLiteral("roads.shp")), QStringLiteral("roads.shp"));
    App->Project->ProjectDef.reset();
}

TEST_F(DataTreeAppTest, NewGridsAndClosedDataReachTheKernelsListeners)
{
    ComPtr<TNotifyListener> listener(new TNotifyListener);
    // The listener is added after the application has started, so notifications from the start are
    // not counted. The cookie is what removes it again.
    const quint32 cookie = RecKernel->addListener(listener.get());
    TDataItem_ *grid = Tree->AddGrid(QStringLiteral("Grid"), 1002, 0, 0, 100, 100);
    ASSERT_NE(grid, nullptr);
    // Creating a grid must give exactly one notification, with the grid's own entry and three
    // arguments that are all 0.
    ASSERT_EQ(listener->Calls.size(), 1);
    EXPECT_EQ(listener->Calls[0].Code, 0xAA44);
    // SameObject is used because two interface pointers to one COM object may differ in value.
    EXPECT_TRUE(SameObject(listener->Calls[0].Entry, grid->Entry.get()));
    ASSERT_EQ(listener->Calls[0].Args.size(), 3);
    for (const OleVariant &arg : listener->Calls[0].Args)
        EXPECT_EQ(arg.AsInteger(), 0);
    // A new grid goes to the front of the collection, so it is item 0.
    EXPECT_TRUE(SameObject(App->DataCollection()->item(0).get(), grid->Entry.get()));

    grid->DisconnectData(false);
    ASSERT_EQ(listener->Calls.size(), 2);
    // Disconnecting adds one more call with a different code, which leaves the total at two.
    EXPECT_EQ(listener->Calls[1].Code, 0xAAA0);
    RecKernel->removeListener(cookie);
}

TEST_F(DataTreeAppTest, DeletingTheProjectItemIsLogged)
{
    // The options are bits: 16 and 64 together switch on two kinds of events. The filter below
    // keeps the lines whose number is 64.
    App->Options->Common()->SetLogFileEvents(16 | 64);
    Tree->AddFolder(QStringLiteral("F"));
    Tree->AddGrid(QStringLiteral("Grid"), 1002, 0, 0, 100, 100);
    Tree->DeleteItem(Tree->ProjectItem());
    // Deleting the project item empties it but does not remove it, so ProjectItem() can still be
    // used. The data collection must be empty as well.
    EXPECT_EQ(Tree->ProjectItem()->GetChildCount(), 0);
    EXPECT_EQ(App->DataCollection()->count(), 0);
    QStringList texts;
    for (const QStringList &line : LogOf(QStringLiteral("ITDataItem")))
        if (line.at(0) == QStringLiteral("64"))
            texts << line.at(1);
    // These five texts must appear once each and in this order: legends are held before the data
    // are disconnected, and the item is deleted after that.
    const QStringList expected{QStringLiteral("Begin Delete"), QStringLiteral("MapWindows.BeginUpdateLegends"),
                               QStringLiteral("DisconnectData"), QStringLiteral("DeleteItem"),
                               QStringLiteral("End Delete")};
    QStringList delete_;
    // Other lines may stand between the expected ones and are dropped. A repeated text is kept, so
    // a second "DisconnectData" would give six entries against five and fail.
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
    // The layer is tied to the grid by hand. This link is how a change of caption finds its way to
    // the map window.
    layer->DataItem = grid;

    // A caption between bars is a language key. The node, the item and the layer must show the
    // translated text and not the key.
    grid->SetCaption(QStringLiteral("|txAnotDBS|"));
    const QString translated = App->GetLangText(QStringLiteral("txAnotDBS"));
    EXPECT_EQ(grid->Node->text(0), translated);
    EXPECT_EQ(grid->GetCaption(), translated);
    EXPECT_EQ(layer->Caption, translated);

    // The same caption again tells the windows nothing.
    layer->Caption = QStringLiteral("own");
    // The layer was given a caption of its own just before, so a needless update would show by
    // overwriting it.
    grid->SetCaption(translated);
    EXPECT_EQ(layer->Caption, QStringLiteral("own"));

    // The caption dialog: the text comes back exactly as typed.
    ModalScript script([](QDialog &form) {
        // The typed text has the form of a language key, which makes it a good check that the bars
        // survive the dialog.
        setText(form, "eText", QStringLiteral("|typed|"));
        click(form, "btOK");
    });
    grid->ChangeCaption();
    EXPECT_EQ(grid->Node->text(0), QStringLiteral("|typed|"));
}

TEST_F(DataTreeAppTest, NewlyConnectedDataReachTheMapWindowsAndClosedDataLeave)
{
    // Set before any data are made, since the options decide what happens at the moment data are
    // created or opened.
    App->Options->Common()->SetActionAfterCreateGrid(2); // into every window
    App->Options->Common()->SetActionAfterOpenVector(2);
    TMapWindow_ *window = App->MapWindows->Add(0);
    ASSERT_NE(window, nullptr);
    TDataItem_ *folder = Tree->AddFolder(QStringLiteral("F"));
    Tree->TreeView->SetSelected(folder->Node);
    TDataItem_ *grid = Tree->AddGrid(QStringLiteral("Grid"), 1002, 0, 0, 100, 100);
    // The folder is selected again because adding the grid may have moved the selection. The two
    // parent checks below confirm where both items landed.
    Tree->TreeView->SetSelected(folder->Node);
    TTestDataBuilder builder(Dir.path());
    TDataItem_ *points =
        Tree->AddDataEntry(Opened(PROVIDER_SHP, builder.ShapeFolder() + QStringLiteral("/points.shp")), true, true);
    ASSERT_EQ(grid->GetParentItem(), folder);
    ASSERT_EQ(points->GetParentItem(), folder);
    // Both are disconnected so that the folder is wholly unconnected. The toggle then connects
    // without asking, and no dialog script is needed.
    grid->DisconnectData(false);
    points->DisconnectData(false);
    ASSERT_EQ(folder->GetConnectStatus(), 0);
    // Counted after the disconnection, so any growth comes from the toggle itself.
    const int layers = window->Legend->Count();

    Tree->ToggleNodeConnection(folder->Node, false);
    EXPECT_EQ(folder->GetConnectStatus(), 1);
    EXPECT_GT(window->Legend->Count(), layers);
    bool gridShown = false;
    for (int i = 0; i < window->Legend->Count(); ++i)
        gridShown = gridShown || window->Legend->GetItemByIndex(i)->DataItem == grid;
    EXPECT_TRUE(gridShown);

    Tree->ToggleNodeConnection(folder->Node, false);
    EXPECT_EQ(folder->GetConnectStatus(), 0);
    // The grid itself stays in the tree and only its layers leave, which is why its pointer can
    // still be compared.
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
    // Bit 2 is added to the flags and the others are kept. It marks the database as having unsaved
    // changes, without any real edit.
    entry->setFlags(entry->flags() | 2); // modified
    ASSERT_EQ(folder->GetConnectStatus(), 1);
    bool serverAsked = false;
    // The factory replaces the real editing server and notes that it was asked. The null pointer
    // it returns makes the saving fail.
    Tree->EditExecFactory = [&] {
        serverAsked = true;
        return ComPtr<IMirelEditExec>(); // no editing server: nothing can be saved
    };
    App->Project->SetLoading(false);
    // The count is taken just before the toggle, so that the message of the failed saving can be
    // told from earlier ones.
    const int messages = App->MessageList->Count();

    ModalScript script([&](QDialog &form) {
        // The list offers the modified database alone. The grid has nothing to save and must not
        // appear.
        EXPECT_EQ(itemCount(form, "lbItems"), 1);
        click(form, "btOK");
    });
    Tree->ToggleNodeConnection(folder->Node, false);
    EXPECT_TRUE(serverAsked);
    // The grid had no unsaved data, yet it stays connected too. Saving comes before the first
    // disconnection, so a failure leaves the whole folder as it was.
    EXPECT_EQ(grid->GetConnectStatus(), 1); // nothing disconnected
    EXPECT_EQ(points->GetConnectStatus(), 1);
    ASSERT_EQ(App->MessageList->Count(), messages + 1);
    // The newest message is at index 0. The mask picks bits 4 to 7 of the type, and the value 16
    // means that just the lowest of them is set.
    EXPECT_EQ(App->MessageList->GetItem(0)->MsgType & 0xF0, 16u);
    EXPECT_TRUE(App->MessageList->GetItem(0)->Text.contains(points->GetCaption()));
    // The failed attempt must leave no trace: the loading and saving marks are off and no item is
    // left as the edited one, or later operations would find the tree busy.
    EXPECT_FALSE(App->Project->Loading());
    EXPECT_FALSE(Tree->SavingItems);
    EXPECT_EQ(Tree->EditedItem, nullptr);
    // The lambda refers to a local variable of this test, so it is taken out before that variable
    // goes out of scope.
    Tree->EditExecFactory = nullptr;
}
