// The map windows' collection without a window: no transfer or colour table is in use, and view options for a table
// reach no window.
#include "mapwindows/uMapWindows.h"
#include "outsidedraw/uMirOcxCtr.h"

#include <gtest/gtest.h>

namespace {

TEST(MapWindowsDataNoWindows, TransfersAreUnusedWithoutWindows)
{
    TMapWindows_ windows(nullptr);
    const ComPtr<IUnknown> transfer(static_cast<IViewEntry *>(new TViewEntry));
    EXPECT_FALSE(windows.UsesColorTransfer(transfer));
    EXPECT_FALSE(windows.UsesKDG(1));
    EXPECT_EQ(windows.SetViewOptionsForTable(0, OleVariant(1), {}, {}, {}, {}, {}, {}, {}), 1);
}

} // namespace
