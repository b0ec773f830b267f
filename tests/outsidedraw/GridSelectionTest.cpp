/*
 * Checks that rows selected in a database grid end up as selected records in a map control, and
 * that they are withdrawn again. A temporary shapefile table feeds the grid, whose drawing
 * callback hands over the map control and the view entry. Showing the selection then fills two
 * places, the control's selection store, keyed by table, and the entry's record filter, and
 * stopping empties both.
 */
#include "outside/uMRActiveDBGrid.h"
#include "outside/uMRCoClasses.h"
#include "outsidedraw/uMirOcxCtr.h"
#include "support/DataFixtures.h"
#include "support/TestEnvironment.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

// The grid's selected rows become the table's selected records in the map control's selection store and the
// record filter of the selection entry; stopping clears them.
TEST(GridSelection, SelectedRowsReachTheMapControl)
{
    QTemporaryDir dir(TestTempFolder() + QStringLiteral("/gridsel-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    TTestDataBuilder builder(dir.path());
    ComPtr<ITSimpleFeatureEntry> e = CoTSimpleFeatureEntry::Create();
    e->setProvider(PROVIDER_SHP);
    e->setItemPath(builder.ShapeFolder());
    e->setName(QStringLiteral("shp"));
    e->connect(1);
    const ComPtr<ITSimpleFeatureTable> areas = e->findTableByName(QStringLiteral("areas"));
    ASSERT_TRUE(areas);

    TMirOcxCtr ctr;
    ComPtr<IViewEntry> entry = CoViewEntry::Create();
    TMRActiveDBGrid grid;
    grid.BindDataEntry(ComPtr<ITDataEntry>(areas));
    ASSERT_EQ(grid.model()->rowCount(), TTestDataBuilder::kShapeAreas);
    // Set before ShowSelection is called, because this callback is where the grid learns its two
    // targets.
    grid.OnStartDrawObjects = [&](TMRActiveDBGrid *g) {
        g->SetSelectionMapControl(OleVariant(ComPtr<IUnknown>(ctr.Control())));
        g->SetSelectionViewEntry(OleVariant(ComPtr<IUnknown>(entry)));
    };
    grid.selectionModel()->select(grid.model()->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    grid.selectionModel()->select(grid.model()->index(3, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    grid.ShowSelection();

    // Both results are compared as lists, so order counts: the record of row 1 comes before that
    // of row 3.
    const QList<qint64> records{grid.Model()->RecordNumber(1), grid.Model()->RecordNumber(3)};
    EXPECT_EQ(entry->recordFilter(), records);
    const ComPtr<IMirOcxSelection> store = ComPtr<IMirOcxCtr>(ctr.Control()).query<IMirOcxSelection>();
    ASSERT_TRUE(store);
    EXPECT_EQ(store->SelectedRecords(areas->tableID()), records);

    grid.StopShowSelection();
    EXPECT_TRUE(store->SelectedRecords(areas->tableID()).isEmpty());
    EXPECT_TRUE(entry->recordFilter().isEmpty());
}
