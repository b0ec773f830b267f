// The legend towards the user and the commands: per-kind visibility, dragging layers, the property dialogs through
// recording doubles, binary raster colours, the full-screen switch, the zoom to the selected layers, deferred node
// bitmaps and the selection of a layer as a whole.
#include "LegendFixture.h"

#include "legend/uLayerDialogs.h"
#include "outside/uMRKDGIntf.h"
#include "project/uKDGList.h"
#include "project/uMRProject.h"
#include "transfers/uSymbolTransfers.h"

#include <gdal_priv.h>

#include <QDir>
#include <QDockWidget>
#include <QMouseEvent>

namespace {

class LegendCommandsTest : public LegendFixture {
protected:
    // Dialog calls: "item <layer> <page>", "items <kind> <layers>", "scale <layers>", "manager".
    QStringList DialogCalls;
    bool DialogResult = true;

    void TearDown() override
    {
        TLayerDialogs::EditMLItemPropertiesByDialog = nullptr;
        TLayerDialogs::TMLPrp_Vector = nullptr;
        TLayerDialogs::TMLItemsMinMaxScaleF = nullptr;
        TLayerDialogs::TLegendMgrF = nullptr;
        LegendFixture::TearDown();
    }

    static QString Names(const QList<TMapLegendItem_ *> &Layers)
    {
        QStringList names;
        for (const TMapLegendItem_ *l : Layers)
            names << l->DataItem->GetEntryName();
        return names.join(QLatin1Char(','));
    }

    void RecordDialogs()
    {
        TLayerDialogs::EditMLItemPropertiesByDialog = [this](QWidget *, TMapLegendItem_ *Layer, bool &Redraw, int Page) {
            DialogCalls << QStringLiteral("item %1 %2").arg(Layer->DataItem->GetEntryName()).arg(Page);
            Redraw = true;
            return DialogResult;
        };
        TLayerDialogs::TMLPrp_Vector = [this](int Kind, QWidget *, ILayerDialogsHost *, const QList<TMapLegendItem_ *> &Layers,
                                              bool &) {
            DialogCalls << QStringLiteral("items %1 %2").arg(Kind).arg(Names(Layers));
            return DialogResult;
        };
        TLayerDialogs::TMLItemsMinMaxScaleF = [this](QWidget *, ILayerDialogsHost *, const QList<TMapLegendItem_ *> &Layers) {
            DialogCalls << QStringLiteral("scale %1").arg(Names(Layers));
            return DialogResult;
        };
    }

    void Select(const QList<TMapLegendItem_ *> &Layers)
    {
        for (int i = 0; i < Legend->Count(); ++i)
            Legend->GetItemByIndex(i)->Node->SetSelected(Layers.contains(Legend->GetItemByIndex(i)));
        if (!Layers.isEmpty())
            Legend->TreeNodeSelect(Layers.first()->Node, true);
    }

    // A point inside the tree on the node's line.
    int LineOf(const TNodePoint *Node)
    {
        TUniTreeView *tree = Legend->Tree.data();
        for (int y = 0; y < tree->height(); ++y)
            if (tree->GetNodeAt(y) == Node)
                return y;
        ADD_FAILURE() << "node not shown";
        return -1;
    }
};

} // namespace

TEST_F(LegendCommandsTest, PerKindVisibilityKeepsEachLayersOwnChoice)
{
    QDir().mkpath(Dir.filePath(QStringLiteral("copy")));
    TDataItem_ *second = OpenDatabase(TTestDataBuilder(Dir.filePath(QStringLiteral("copy"))).ShapeFolder(),
                                      QStringLiteral("copy"));
    const QList<TMapLegendItem_ *> layers =
        AddLayers(Legend, {Areas, second->FindTableByName(QStringLiteral("areas")), Points});
    TMapLegendItem_ *own = layers[0], *off = layers[1], *points = layers[2];
    off->DefaultVisible = 0;

    Legend->SetViewAreas(5); // taken as 1
    EXPECT_EQ(Legend->VisibleAreas, 1);
    EXPECT_EQ(EntryInt(off->MainEntry, "Shown"), 1);
    EXPECT_EQ(off->DefaultVisible, 0);
    const int modified = Modified;
    Legend->SetViewAreas(1);
    EXPECT_EQ(Modified, modified);

    Legend->SetViewAreas(-1);
    EXPECT_EQ(EntryInt(own->MainEntry, "Shown"), 0);
    EXPECT_EQ(EntryInt(off->MainEntry, "Shown"), 0);
    EXPECT_EQ(EntryInt(points->MainEntry, "Shown"), 1);
    EXPECT_EQ(own->DefaultVisible, 1);
    Legend->SetViewAreas(0);
    EXPECT_EQ(EntryInt(own->MainEntry, "Shown"), 1);
    EXPECT_EQ(EntryInt(off->MainEntry, "Shown"), 0);
    EXPECT_GT(Modified, modified);

    // A layer shown but out of its range is saved as off by default.
    own->MainEntry->setProperty(QStringLiteral("MinScale"), OleVariant(qint32(50000)));
    Legend->SetViewAreas(1);
    Legend->SaveViewAreasAsDefault();
    EXPECT_EQ(Legend->VisibleAreas, 0);
    EXPECT_EQ(own->DefaultVisible, 0);
    EXPECT_EQ(off->DefaultVisible, 1);
    // Point layers of feature tables without the text flag belong to the points.
    Legend->SetViewPoints(-1);
    EXPECT_EQ(EntryInt(points->MainEntry, "Shown"), 0);
}

TEST_F(LegendCommandsTest, DraggingMovesTheSelectedLayersToTheTarget)
{
    QDir().mkpath(Dir.filePath(QStringLiteral("copy")));
    TDataItem_ *second = OpenDatabase(TTestDataBuilder(Dir.filePath(QStringLiteral("copy"))).ShapeFolder(),
                                      QStringLiteral("copy"));
    AddLayers(Legend, {Points, Lines, Areas, second->FindTableByName(QStringLiteral("points"))});
    Legend->Tree.data()->resize(300, 400);
    const QStringList start = Order(Legend);
    TMapLegendItem_ *target = Legend->GetItemByIndex(0);
    const QList<TMapLegendItem_ *> moving{Legend->GetItemByIndex(2), Legend->GetItemByIndex(3)};
    Select(moving);
    const int y = LineOf(target->Node);

    // A drag begun with Shift or Ctrl moves nothing.
    for (const Qt::KeyboardModifiers shift : {Qt::KeyboardModifiers(Qt::ShiftModifier), Qt::KeyboardModifiers(Qt::ControlModifier)}) {
        Legend->TreeMouseDown(Qt::LeftButton, shift);
        Legend->TreeMouseMove(Qt::LeftButton, shift, 10, y);
        Legend->TreeMouseUp(10, y);
        EXPECT_EQ(Order(Legend), start);
        EXPECT_EQ(Legend->DragIndex, -1);
    }
    // Released outside the tree: nothing.
    Legend->TreeMouseDown(Qt::LeftButton, Qt::NoModifier);
    Legend->TreeMouseMove(Qt::LeftButton, Qt::NoModifier, 10, y);
    Legend->TreeMouseUp(-5, y);
    EXPECT_EQ(Order(Legend), start);

    // Dropped above the first selected layer: the last selected goes first, the target stays where it is.
    Legend->TreeMouseDown(Qt::LeftButton, Qt::NoModifier);
    EXPECT_EQ(Legend->DragIndex, 2);
    Legend->TreeMouseMove(Qt::LeftButton, Qt::NoModifier, 10, y);
    EXPECT_TRUE(Legend->Dragging);
    Legend->TreeMouseUp(10, y);
    EXPECT_EQ(Legend->DragIndex, -1);
    EXPECT_EQ(Order(Legend), QStringList({start[2], start[3], start[0], start[1]}));
    // The view collection follows: each moved entry lies directly above the one of the layer below it.
    const ComPtr<TViewColl> coll = Control()->Coll;
    const auto position = [&](int Index) {
        for (qint32 k = 0; k < coll->Count(); ++k)
            if (coll->Item(OleVariant(k)).get() == Legend->GetItemByIndex(Index)->MainEntry.get())
                return int(k);
        return -1;
    };
    EXPECT_EQ(position(0), position(1) + 1);
    EXPECT_EQ(position(1), position(2) + 1);

    // Dropped below them: the first selected goes first.
    Select({Legend->GetItemByIndex(0), Legend->GetItemByIndex(1)});
    const QStringList before = Order(Legend);
    const int below = LineOf(Legend->GetItemByIndex(3)->Node);
    Legend->TreeMouseDown(Qt::LeftButton, Qt::NoModifier);
    Legend->TreeMouseMove(Qt::LeftButton, Qt::NoModifier, 10, below);
    Legend->TreeMouseUp(10, below);
    EXPECT_EQ(Order(Legend), QStringList({before[2], before[3], before[0], before[1]}));
}

TEST_F(LegendCommandsTest, PropertyDialogsByTheSelectedKinds)
{
    QDir().mkpath(Dir.filePath(QStringLiteral("copy")));
    TDataItem_ *second = OpenDatabase(TTestDataBuilder(Dir.filePath(QStringLiteral("copy"))).ShapeFolder(),
                                      QStringLiteral("copy"));
    const QList<TMapLegendItem_ *> layers =
        AddLayers(Legend, {Areas, Lines, second->FindTableByName(QStringLiteral("areas")), Points});
    // The points layer stands in for a WMS layer: its kind leaves the common kind alone.
    layers[3]->MainEntry->setProperty(QStringLiteral("Kind"), OleVariant(qint32(VIEWKIND_WMS)));

    // Without the dialogs nothing opens (the program sets the dialog of one layer at start).
    EXPECT_TRUE(TLayerDialogs::HasItemDialog());
    TLayerDialogs::EditMLItemPropertiesByDialog = nullptr;
    Select({layers[0]});
    EXPECT_FALSE(Legend->ItemPropertiesByDialog(0, 0));
    EXPECT_FALSE(TLayerDialogs::HasItemDialog());

    RecordDialogs();
    const struct {
        QList<int> Selected;
        QString Call;
    } cases[] = {
        {{0, 1}, "scale areas,lines"},
        {{0, 2}, "items 3 areas,areas"},
        {{0, 3}, "items 3 areas,points"},
        {{0}, "item areas 0"},
    };
    for (const auto &c : cases) {
        QList<TMapLegendItem_ *> selected;
        for (int i : c.Selected)
            selected << layers[i];
        Select(selected);
        DialogCalls.clear();
        Legend->SetSelectedPropertiesByDialog();
        EXPECT_EQ(DialogCalls, QStringList({c.Call}));
    }

    // Through the table ID: 0 after OK, 1 after Cancel, E_INVALIDARG without a layer.
    const qint32 id = Lines->Entry.query<ITSimpleFeatureTable>()->tableID();
    EXPECT_EQ(Legend->PropertiesForData(id), 0);
    DialogResult = false;
    EXPECT_EQ(Legend->PropertiesForData(id), 1);
    EXPECT_EQ(Legend->PropertiesForData(-99), E_INVALIDARG);
}

TEST_F(LegendCommandsTest, ColourOfBinaryRasters)
{
    EXPECT_EQ(Legend->SetColorForBinRasters(OleVariant(qint32(0)), 255), E_INVALIDARG);
    EXPECT_EQ(Legend->SetColorForBinRasters(OleVariant(qint32(5)), 255), E_INVALIDARG);

    const QString tiff = Dir.filePath(QStringLiteral("mask.tif"));
    {
        GDALAllRegister();
        GDALDriver *driver = GetGDALDriverManager()->GetDriverByName("GTiff");
        GDALDataset *ds = driver->Create(tiff.toUtf8().constData(), 20, 10, 1, GDT_Byte, nullptr);
        double transform[6] = {-600000, 2, 0, -1100000, 0, -2};
        ds->SetGeoTransform(transform);
        GDALClose(ds);
    }
    ComPtr<ITRasterEntry> raster = CoTRasterEntry::Create();
    raster->setItemPath(tiff);
    raster->setName(QStringLiteral("mask"));
    raster->connect(0);
    TDataItem_ *item = App->DataTree->ProjectItem()->AddChild(di_raster, ComPtr<IUnknown>(raster));
    Legend->AddDataItem(item);
    TMapLegendItem_ *layer = Legend->ItemByData(item);
    ASSERT_NE(layer, nullptr);
    layer->Supplement = 0;
    EXPECT_EQ(Legend->SetColorForBinRasters(OleVariant(qint32(0)), 0x123456), 0);
    EXPECT_EQ(EntryInt(layer->MainEntry, "Mode1"), 0x123456);
    EXPECT_EQ(Legend->SetColorForBinRasters(OleVariant::FromStringList({tiff.toUpper(), QStringLiteral("none")}), 77), 0);
    EXPECT_EQ(EntryInt(layer->MainEntry, "Mode1"), 77);
    // A colour raster keeps its colour.
    layer->Supplement = 1;
    EXPECT_EQ(Legend->SetColorForBinRasters(OleVariant(tiff), 5), 0);
    EXPECT_EQ(EntryInt(layer->MainEntry, "Mode1"), 77);
}

TEST_F(LegendCommandsTest, FullScreenSwitchAndTheUsersClose)
{
    QWidget *panel = Legend->Panel.data();
    ASSERT_NE(panel, nullptr);
    panel->show();
    Legend->FullScreenToggle(true);
    EXPECT_FALSE(panel->isHidden());
    Legend->FullScreenToggle(false);
    EXPECT_TRUE(panel->isHidden());
    EXPECT_EQ(Legend->FullScreenStatus, 1);
    // The close the switch causes keeps the panel coming back with the next toggle.
    Legend->PanelClose();
    EXPECT_EQ(Legend->FullScreenStatus, 1);
    Legend->FullScreenToggle(false);
    EXPECT_FALSE(panel->isHidden());
    EXPECT_EQ(Legend->FullScreenStatus, 0);
    // The application's switch reaches the legend through its map window.
    Window->ToggleLegendForFullScreen(0);
    EXPECT_EQ(Legend->FullScreenStatus, 1);
    Window->ToggleLegendForFullScreen(0);
    EXPECT_EQ(Legend->FullScreenStatus, 0);

    // Closed by the user: the switch leaves it closed.
    Legend->PanelClose();
    panel->hide();
    EXPECT_EQ(Legend->FullScreenStatus, 2);
    Legend->FullScreenToggle(false);
    Legend->FullScreenToggle(false);
    EXPECT_TRUE(panel->isHidden());
    EXPECT_EQ(Legend->FullScreenStatus, 2);
}

TEST_F(LegendCommandsTest, ZoomToSelectedGivesEveryLayerItsOwnStateBack)
{
    const QList<TMapLegendItem_ *> layers = AddLayers(Legend, {Areas, Lines, Points});
    // On but out of its range, off, and the selected one.
    layers[0]->MainEntry->setProperty(QStringLiteral("MinScale"), OleVariant(qint32(50000)));
    layers[1]->SetVisible(false);
    Control()->Calls.clear();
    Legend->ZoomToSelectedInLegend(); // nothing selected: nothing happens
    EXPECT_FALSE(Control()->Calls.contains(QStringLiteral("FitAll()")));
    Select({layers[2]});
    Legend->ZoomToSelectedInLegend();
    EXPECT_TRUE(Control()->Calls.contains(QStringLiteral("FitAll()")));
    EXPECT_EQ(EntryInt(layers[0]->MainEntry, "Shown"), 1);
    EXPECT_EQ(EntryInt(layers[1]->MainEntry, "Shown"), 0);
    EXPECT_EQ(EntryInt(layers[2]->MainEntry, "Shown"), 1);
}

TEST_F(LegendCommandsTest, NodeBitmapsAreRebuiltLaterAndSelectionTakesTheWholeLayer)
{
    const QList<TMapLegendItem_ *> layers = AddLayers(Legend, {Areas, Lines});
    // Each layer's node shows its sample; a stale mark on it shows whether the node was rebuilt.
    ASSERT_EQ(layers[1]->Node->Count(), 1);
    layers[1]->Node->GetChild(0)->Name = QStringLiteral("stale");
    Legend->TreeSetBitmap(layers[1]->Node->GetChild(0));
    EXPECT_EQ(layers[1]->Node->GetChild(0)->Name, "stale");
    QCoreApplication::processEvents();
    ASSERT_EQ(layers[1]->Node->Count(), 1);
    EXPECT_NE(layers[1]->Node->GetChild(0)->Name, "stale");
    // A node gone before the message arrives is left alone.
    ASSERT_EQ(layers[0]->Node->Count(), 1);
    TNodePoint *child = layers[0]->Node->GetChild(0);
    Legend->TreeSetBitmap(child);
    child->Delete();
    QCoreApplication::processEvents();
    EXPECT_EQ(layers[0]->Node->Count(), 0);
    layers[0]->RefreshNode(true, true);

    // Selecting a sub-node selects the layer's node and all below it.
    TNodePoint *sample = layers[1]->Node->GetChild(0);
    sample->AddChild(QStringLiteral("below"));
    Legend->TreeNodeSelect(sample, true);
    EXPECT_EQ(Legend->Selected(), layers[1]);
    EXPECT_TRUE(layers[1]->Node->Selected);
    EXPECT_TRUE(sample->GetChild(0)->Selected);
    EXPECT_FALSE(layers[0]->Node->Selected);
    EXPECT_EQ(Legend->SelectedCount(), 1);
    EXPECT_TRUE(layers[1]->Node->Root->SelectEventEnabled);
    // Check boxes switch the layer, and the map draws again.
    Control()->Calls.clear();
    Legend->TreeNodeClickCheck(layers[0]->Node, false);
    EXPECT_EQ(EntryInt(layers[0]->MainEntry, "Shown"), 0);
    EXPECT_FALSE(Control()->Calls.filter(QStringLiteral("Redraw")).isEmpty()) << Control()->Calls.join(' ').toStdString();
    Legend->SetVisibleForData(Database, true);
    EXPECT_EQ(EntryInt(layers[0]->MainEntry, "Shown"), 1);

    // A symbol transfer held only in Transfer6 is in use.
    ASSERT_GT(App->SymbolTransfers->Count(), 0);
    const ComPtr<IUnknown> transfer(App->SymbolTransfers->GetItem(0)->Transfer);
    for (int i = 0; i < 2; ++i)
        for (const char *name : {"Transfer2", "Transfer4", "Transfer6"})
            layers[i]->MainEntry->setProperty(QLatin1String(name), OleVariant());
    EXPECT_FALSE(Legend->UsesSymbolTransfer(transfer));
    layers[1]->MainEntry->setProperty(QStringLiteral("Transfer6"), OleVariant::FromUnknown(transfer));
    EXPECT_TRUE(Legend->UsesSymbolTransfer(transfer));
}

TEST_F(LegendCommandsTest, DataDroppedFromTheDataTreeBecomesALayer)
{
    App->DataTree->TreeView->SetSelected(Lines->Node);
    ASSERT_EQ(App->DataTree->GetSelectedItem(), Lines);
    // Something else dropped: nothing.
    Legend->TreeDragDrop(Legend->Tree.data());
    EXPECT_EQ(Legend->Count(), 0);
    Legend->TreeDragDrop(App->DataTree->TreeView.data());
    ASSERT_EQ(Legend->Count(), 1);
    EXPECT_EQ(Legend->GetItemByIndex(0)->DataItem, Lines);
    // The same data again adds nothing.
    Legend->TreeDragDrop(App->DataTree->TreeView.data());
    EXPECT_EQ(Legend->Count(), 1);
}

TEST_F(LegendCommandsTest, TheTreesEventsReachTheLegend)
{
    const QList<TMapLegendItem_ *> layers = AddLayers(Legend, {Areas, Lines});
    TUniTreeView *tree = Legend->Tree.data();
    ASSERT_NE(tree, nullptr);
    tree->resize(300, 400);
    const auto send = [&](QEvent::Type Type, const QPoint &At, Qt::MouseButtons Buttons) {
        QMouseEvent e(Type, QPointF(At), tree->viewport()->mapToGlobal(QPointF(At)), Qt::LeftButton, Buttons,
                      Qt::NoModifier);
        QCoreApplication::sendEvent(tree->viewport(), &e);
    };
    const auto click = [&](const QPoint &At) {
        send(QEvent::MouseButtonPress, At, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, At, Qt::NoButton);
    };
    const auto part = [&](TNodePoint *Node, int Part) {
        QRect r;
        EXPECT_TRUE(tree->GetNodeRect(tree->Root()->IndexOfVisible(Node), r, Part));
        return r.center();
    };

    // A click on a layer's check box switches the layer off in the map, another one on again.
    click(part(layers[0]->Node, unpCheck));
    EXPECT_EQ(EntryInt(layers[0]->MainEntry, "Shown"), 0);
    EXPECT_FALSE(layers[0]->Node->Checked);
    EXPECT_EQ(EntryInt(layers[1]->MainEntry, "Shown"), 1);
    click(part(layers[0]->Node, unpCheck));
    EXPECT_EQ(EntryInt(layers[0]->MainEntry, "Shown"), 1);

    // A click on a layer's sample selects the layer as a whole.
    layers[1]->Node->SetExpanded(true);
    click(part(layers[1]->Node->GetChild(0), unpText));
    EXPECT_EQ(Legend->Selected(), layers[1]);
    EXPECT_TRUE(layers[1]->Node->Selected);

    // Dragging the selected layer onto the first one moves it there.
    const QPoint from = part(layers[1]->Node, unpText), to = part(layers[0]->Node, unpText);
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::NoButton);
    EXPECT_EQ(Legend->DragIndex, -1);
    EXPECT_EQ(Order(Legend), QStringList({"lines", "areas"}));

    // A bitmap the tree asks for is rebuilt later.
    TNodePoint *sample = layers[1]->Node->GetChild(0);
    sample->Name = QStringLiteral("stale");
    sample->SetValues(nvBitmap, QString(), false, true, false, RequestNodeBitmap, true, -1, -1);
    tree->grab(); // paints the lines
    QCoreApplication::processEvents();
    EXPECT_NE(layers[1]->Node->GetChild(0)->Name, "stale");

    // The user's close of the panel keeps it closed in the full-screen mode.
    Legend->Panel->show();
    Legend->Panel->close();
    EXPECT_EQ(Legend->FullScreenStatus, 2);
}

TEST_F(LegendCommandsTest, DefaultLookAndCartodiagramRefresh)
{
    const QList<TMapLegendItem_ *> layers = AddLayers(Legend, {Areas, Lines});
    TMapLegendItem_ *areas = layers[0];
    // The default look comes back: colour by the standard rule (its colour is the builder's choice).
    const qint32 mode = EntryInt(areas->MainEntry, "Mode1");
    areas->MainEntry->setProperty(QStringLiteral("Mode1"), OleVariant(qint32(mode == 7 ? 1 : 7)));
    areas->MainEntry->setProperty(QStringLiteral("Value1"), OleVariant(QStringLiteral("CNT")));
    areas->Supplement = 8;
    Legend->ViewByDefaultSettings();
    EXPECT_EQ(EntryInt(areas->MainEntry, "Mode1"), mode);
    EXPECT_FALSE(areas->MainEntry->getProperty(QStringLiteral("Value1")).IsString());
    EXPECT_EQ(areas->Supplement, 0);
    EXPECT_EQ(Legend->UpdateCount, 0);

    // A layer showing the project's cartodiagram 77 gets a fresh copy of it; another number changes nothing.
    auto item = std::make_unique<TKDGItem_>();
    item->Definition->setKdgId(77);
    item->Definition->setName(QStringLiteral("population"));
    App->GetProject()->KDGList()->Append(std::move(item));
    const ComPtr<IMRKDGDef> old = CoMRKDGDef::Create();
    areas->MainEntry->setProperty(QStringLiteral("KDGNumber"), OleVariant(qint32(77)));
    areas->MainEntry->setProperty(QStringLiteral("KDGShown"), OleVariant(qint32(1)));
    areas->MainEntry->setProperty(QStringLiteral("KDGObject"), OleVariant::FromUnknown(ComPtr<IUnknown>(old)));
    Control()->Calls.clear();
    Legend->RefreshKDG(78);
    EXPECT_FALSE(areas->KDGDefinition);
    EXPECT_FALSE(Control()->Calls.contains(QStringLiteral("Redraw(1)"))) << Control()->Calls.join(' ').toStdString();
    Legend->RefreshKDG(77);
    ASSERT_TRUE(areas->KDGDefinition);
    // The window is drawn again with the new definition, without a command of the user.
    EXPECT_TRUE(Control()->Calls.contains(QStringLiteral("Redraw(1)"))) << Control()->Calls.join(' ').toStdString();
    EXPECT_EQ(areas->KDGDefinition->name(), "population");
    const OleVariant object = areas->MainEntry->getProperty(QStringLiteral("KDGObject"));
    ASSERT_TRUE(object.IsInterface());
    EXPECT_TRUE(SameObject(object.AsUnknown().get(), ComPtr<IUnknown>(areas->KDGDefinition).get()));
    EXPECT_FALSE(layers[1]->KDGDefinition);
}
