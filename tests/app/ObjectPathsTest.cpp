// Object paths of the running application: each path answers the automation object of the thing it names while
// that thing exists, and the kernel's named objects that the application keeps current hold those objects.
#include "FeatureSource.h"
#include "StartedAppTest.h"

#include "automation/uDataTreeAuto.h"
#include "automation/uMapLegendAuto.h"
#include "automation/uMapWindowAuto.h"
#include "automation/uMapWindowsAuto.h"
#include "datatree/uDataTree.h"
#include "legend/uMapLegend.h"
#include "mapwindows/uMapWindow.h"
#include "mapwindows/uMapWindows.h"
#include "project/uViewPorts.h"
#include "outside/uMRCoClasses.h"
#include "outside/uMirelBlock.h"
#include "outsidedraw/uMirOcxCtr.h"
#include "project/uMRProject.h"
#include "projectdef/uProjectDef.h"

namespace {

// Each test resolves a path through the application and compares the result with the automation
// object taken directly from its owner. Both sides are brought to IUnknown first, because pointers
// to different interfaces of one object may differ. A second check reads the kernel's object
// store, whose entries the application has to fill and keep current.
class ObjectPathsTest : public StartedAppTest {
protected:
    void SetUp() override
    {
        StartedAppTest::SetUp();
        // The start argument has the application open a new project, which the tests rely on
        // without checking again.
        StartApp(LogArgument() + QStringLiteral("_newProject"));
        ASSERT_NE(App->Project, nullptr);
    }

    // A native block with a line table, open in the data tree.
    TDataItem_ *Block()
    {
        const QString path = Dir.filePath(QStringLiteral("block.blk"));
        CreateMirelBlock(path, {1001, QStringLiteral("Block")});
        CreateBlockTable(path, 'L', 3, {});
        return AddFeatureSource(*App, PROVIDER_MIREL, path, QStringLiteral("block"));
    }

    // The raw pointer holds no reference, so it is good for comparing but not for keeping or
    // calling through. A path that names nothing gives null.
    IUnknown *Object(const char *Path) { return App->GetObjectByName(QString::fromLatin1(Path)).get(); }

    // Takes a temporary ComPtr as well, so expected objects can be converted in place. The result
    // is again for comparison only.
    static IUnknown *Unknown(const ComPtr<IUnknown> &Object) { return Object.get(); }

    // Index is the number that add returned for the named object. An entry that has not been
    // refreshed still holds the value it was added with.
    OleVariant StoreValue(qint32 Index)
    {
        OleVariant value;
        RecKernel->objects()->getValue(Index, value);
        return value;
    }
};

} // namespace

TEST_F(ObjectPathsTest, TheMapWindowsAndTheActiveWindowWithItsLegendAndSelection)
{
    EXPECT_EQ(Object("mapWindows"), Unknown(ComPtr<IUnknown>(App->MapWindows->Twin)));
    // The path may start with "Application." and may be written in another case.
    EXPECT_EQ(Object("Application.MapWindows"), Object("mapWindows"));
    EXPECT_EQ(Object("mapWindows.tools"), Unknown(ComPtr<IUnknown>(App->MapWindows->ToolsTwin)));
    // Makes sure no window is open, so that the next lookup really tests the case without an
    // active window.
    App->MapWindows->CloseAll();
    ASSERT_EQ(App->MapWindows->Count(), 0);
    EXPECT_EQ(Object("mapWindows.activeMapWindow"), nullptr) << "no window: nothing";

    TDataItem_ *db = Block();
    ASSERT_NE(db, nullptr);
    TMapWindow_ *window = App->MapWindows->Add(0);
    ASSERT_NE(window, nullptr);
    window->SetActive();
    TDataItem_ *table = db->FindTableByName(QStringLiteral("L0003"));
    ASSERT_TRUE(window->Legend->AddDataItem(table));
    // Held for the whole test, so the control outlives the raw pointers collected in the table
    // below.
    const ComPtr<IMirOcxCtr> control = window->Ocx();
    ASSERT_TRUE(control);

    // The expected pointers are taken once, before the paths are resolved. The second row shows
    // that outer spaces and letter case do not matter. A null marks a path with an unknown part,
    // or the selection while no layer is selected yet.
    const struct {
        const char *Path;
        IUnknown *Expected;
    } cases[] = {
        {"mapWindows.activeMapWindow", Unknown(ComPtr<IUnknown>(window->Twin))},
        {" MAPWINDOWS.ACTIVEMAPWINDOW ", Unknown(ComPtr<IUnknown>(window->Twin))},
        {"mapWindows.activeMapWindow.legend", Unknown(ComPtr<IUnknown>(window->Legend->AutomationTwin))},
        {"mapWindows.activeMapWindow.legend.selected", nullptr},
        {"mapWindows.activeMapWindow.mapOCX", Unknown(ComPtr<IUnknown>(control))},
        {"mapWindows.activeMapWindow.mapOCX.ViewTrf", Unknown(control->SubObject(QStringLiteral("ViewTrf")))},
        {"mapWindows.activeMapWindow.mapOCX.ViewColl", Unknown(control->SubObject(QStringLiteral("ViewColl")))},
        {"mapWindows.activeMapWindow.viewPorts", Unknown(ComPtr<IUnknown>(window->ViewPortsTwin))},
        {"mapWindows.activeMapWindow.mapOCX.Nothing", nullptr},
        {"mapWindows.activeMapWindow.legend.other", nullptr},
        {"mapWindows.activeMapWindow.unknown", nullptr},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Object(c.Path), c.Expected) << c.Path;
    // The row for ViewTrf would also pass if both sides were null, and this line rules that out.
    EXPECT_NE(Object("mapWindows.activeMapWindow.mapOCX.ViewTrf"), nullptr);

    // The kernel's named objects of the active window hold its objects, and follow the legend's selection.
    const ComPtr<IMRObjects> store = RecKernel->objects();
    // Both entries are added with an empty value, so whatever they hold later was put there by the
    // application.
    const qint32 active = store->add(QStringLiteral("mapWindows.activeMapWindow"), QString(), OleVariant());
    const qint32 selected =
        store->add(QStringLiteral("mapWindows.activeMapWindow.legend.selected"), QString(), OleVariant());
    // Adding the name alone does not count on the entry being filled; this call brings it up to
    // date.
    App->RefreshKernelObjects(QStringLiteral("mapWindows.activeMapWindow"));
    EXPECT_EQ(StoreValue(active).AsUnknown().get(), Unknown(ComPtr<IUnknown>(window->Twin)));
    TMapLegendItem_ *layer = window->Legend->ItemByData(table);
    ASSERT_NE(layer, nullptr);
    ASSERT_NE(layer->Node, nullptr);
    // No refresh is asked for after this. The selection itself has to update the stored object,
    // which the last check reads.
    window->Legend->TreeNodeSelect(layer->Node, true);
    EXPECT_EQ(Object("mapWindows.activeMapWindow.legend.selected"),
              Unknown(ComPtr<IUnknown>(layer->AutomationTwin)));
    EXPECT_EQ(StoreValue(selected).AsUnknown().get(), Unknown(ComPtr<IUnknown>(layer->AutomationTwin)));
}

TEST_F(ObjectPathsTest, TheDataTreeItsItemsAndTheProjectsObjects)
{
    TDataTree_ *tree = App->DataTree.get();
    EXPECT_EQ(Object("dataTree"), Unknown(ComPtr<IUnknown>(tree->Automation)));
    EXPECT_EQ(Object("dataTree.projectItem"), Unknown(ComPtr<IUnknown>(tree->ProjectItem()->Automation)));
    // Asked before any block is edited, so the path is known but has nothing to name.
    EXPECT_EQ(Object("dataTree.editedDatabase"), nullptr);

    TDataItem_ *db = Block();
    ASSERT_NE(db, nullptr);
    const ComPtr<IMRObjects> store = RecKernel->objects();
    // The name must be in the store before Edit, so that the change of the edited database finds
    // an entry to update.
    const qint32 edited = store->add(QStringLiteral("dataTree.editedDatabase"), QString(), OleVariant());
    ASSERT_TRUE(db->Edit());
    EXPECT_EQ(Object("dataTree.editedDatabase"), Unknown(ComPtr<IUnknown>(db->Automation)));
    // With a whole block edited, the edited item and the edited database are the same object.
    EXPECT_EQ(Object("dataTree.editedItem"), Unknown(ComPtr<IUnknown>(db->Automation)));
    EXPECT_EQ(StoreValue(edited).AsUnknown().get(), Unknown(ComPtr<IUnknown>(db->Automation)))
        << "the edited database's change refreshed the kernel's named object";
    tree->TreeView->SetSelected(db->Node);
    EXPECT_EQ(Object("dataTree.selected"), Unknown(ComPtr<IUnknown>(db->Automation)));

    EXPECT_EQ(Object("currentProject"), Unknown(ComPtr<IUnknown>(App->Project->Automation)));
    // The check before this would also hold for two nulls, so the object is required to exist.
    EXPECT_NE(Object("currentProject"), nullptr);
    EXPECT_EQ(Object("currentProject.projectRes"), Unknown(ComPtr<IUnknown>(App->Project->ProjectDef->Automation)));
    EXPECT_EQ(Object("currentProject.namedViewPorts"),
              Unknown(ComPtr<IUnknown>(App->Project->NamedViewPorts()->Twin())));
    // A further part after a path that is otherwise valid gives null, not the object reached so
    // far.
    EXPECT_EQ(Object("currentProject.namedViewPorts.x"), nullptr);
}

TEST_F(ObjectPathsTest, TheDefaultItemsOfTheTransferListsAndPathsThatNameNothing)
{
    // Both tuples must have the same type for the list to compile, so both transfer lists share
    // one pointer type. The flag picks which of the item's two automation objects the path has to
    // answer.
    for (const auto &[path, list, style] :
         {std::tuple{"symbolTransfers.defaultItem", App->SymbolTransfers.get(), false},
          std::tuple{"styleTransfers.defaultItem", App->StyleTransfers.get(), true}}) {
        const TSymbolTransfersItem *item = list->DefaultItem();
        ASSERT_NE(item, nullptr) << path;
        EXPECT_EQ(Object(path), Unknown(ComPtr<IUnknown>(style ? item->StyleAutomation : item->SymbolAutomation)))
            << path;
    }
    // Besides unknown names, the list has valid paths with one part too many, such as the default
    // item followed by "x".
    for (const char *path : {"hint", "cartoConnector", "nothing.here", "mapWindows.zoomWindow.more",
                             "dataTree.unknown", "symbolTransfers.defaultItem.x"})
        EXPECT_EQ(Object(path), nullptr) << path;
    // Without an active window the magnifier is named (made when missing).
    EXPECT_EQ(Object("mapWindows.zoomWindow"), Unknown(ComPtr<IUnknown>(App->MapWindows->ZoomWindow()->Twin)));
}
