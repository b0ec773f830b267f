// The automation twins of the map-window collection, the map-window tools, a map window with its view history and
// the attribute-table windows come from the makers the automation registers: without them none is made; with them
// each twin is linked to its object and unlinked when the object goes (it then answers E_UNEXPECTED).
#include "automation/uDBWindowsAuto.h"
#include "automation/uMapWindowAuto.h"
#include "automation/uMapWindowsAuto.h"
#include "mapwindows/uDBWindows.h"
#include "mapwindows/uMapWindow.h"
#include "mapwindows/uMapWindows.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Keeps the makers the process has (the application object registers them) and gives them back after each test.
class MapWindowsTwinsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FWindow = TMapWindow_::TwinMaker;
        FViewPorts = TMapWindow_::ViewPortsTwinMaker;
        FWindows = TMapWindows_::TwinMaker;
        FTools = TMapWindows_::ToolsTwinMaker;
        FZoom = TZoomWindow_::TwinMaker;
        FTable = TDBWindow_::TwinMaker;
        FTables = TDBWindows_::TwinMaker;
    }
    void TearDown() override
    {
        TMapWindow_::TwinMaker = FWindow;
        TMapWindow_::ViewPortsTwinMaker = FViewPorts;
        TMapWindows_::TwinMaker = FWindows;
        TMapWindows_::ToolsTwinMaker = FTools;
        TZoomWindow_::TwinMaker = FZoom;
        TDBWindow_::TwinMaker = FTable;
        TDBWindows_::TwinMaker = FTables;
    }

private:
    decltype(TMapWindow_::TwinMaker) FWindow;
    decltype(TMapWindow_::ViewPortsTwinMaker) FViewPorts;
    decltype(TMapWindows_::TwinMaker) FWindows;
    decltype(TMapWindows_::ToolsTwinMaker) FTools;
    decltype(TZoomWindow_::TwinMaker) FZoom;
    decltype(TDBWindow_::TwinMaker) FTable;
    decltype(TDBWindows_::TwinMaker) FTables;
};

TEST_F(MapWindowsTwinsTest, WithoutMakersNothingHasATwin)
{
    TMapWindow_::TwinMaker = nullptr;
    TMapWindow_::ViewPortsTwinMaker = nullptr;
    TMapWindows_::TwinMaker = nullptr;
    TMapWindows_::ToolsTwinMaker = nullptr;
    TDBWindows_::TwinMaker = nullptr;

    TMapWindows_ windows(nullptr);
    EXPECT_FALSE(windows.Twin);
    EXPECT_FALSE(windows.ToolsTwin);
    TMapWindow_ *window = TMapWindow_::Create(nullptr, 0x20001, &windows);
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->Twin);
    EXPECT_FALSE(window->ViewPortsTwin);
    TDBWindows_ tables(nullptr);
    EXPECT_FALSE(tables.Twin);
}

TEST_F(MapWindowsTwinsTest, RegisteredMakersLinkTheTwinsAndTheEndOfTheirObjectsUnlinksThem)
{
    RegisterMapWindowTwins();
    RegisterDBWindowTwins();

    ComPtr<IMapWindows> windowsTwin;
    ComPtr<IMRMapWindowTools> toolsTwin;
    ComPtr<IMapWindow> windowTwin;
    ComPtr<IViewPorts> viewPortsTwin;
    ComPtr<IDBWindows> tablesTwin;
    {
        auto windows = std::make_unique<TMapWindows_>(nullptr);
        windowsTwin = windows->Twin;
        toolsTwin = windows->ToolsTwin;
        ASSERT_TRUE(windowsTwin && toolsTwin);
        EXPECT_EQ(windowsTwin->MapWindows(), windows.get());
        EXPECT_EQ(toolsTwin->MapWindows(), windows.get());
        TMapWindow_ *window = TMapWindow_::Create(nullptr, 0x20001, windows.get());
        ASSERT_NE(window, nullptr);
        windowTwin = window->Twin;
        viewPortsTwin = window->ViewPortsTwin;
        ASSERT_TRUE(windowTwin && viewPortsTwin);
        EXPECT_EQ(windowTwin->MapWindow(), window);
        EXPECT_EQ(viewPortsTwin->MapWindow(), window);
        qint32 count = -1;
        EXPECT_EQ(windowsTwin->get_Count(count), S_OK);
        EXPECT_EQ(count, 1);

        auto tables = std::make_unique<TDBWindows_>(nullptr);
        tablesTwin = tables->Twin;
        ASSERT_TRUE(tablesTwin);
        EXPECT_EQ(tablesTwin->DBWindows(), tables.get());
    }
    // The collections are gone, and with them their windows.
    EXPECT_EQ(windowsTwin->MapWindows(), nullptr);
    EXPECT_EQ(toolsTwin->MapWindows(), nullptr);
    EXPECT_EQ(windowTwin->MapWindow(), nullptr);
    EXPECT_EQ(viewPortsTwin->MapWindow(), nullptr);
    EXPECT_EQ(tablesTwin->DBWindows(), nullptr);
    qint32 count = -1;
    EXPECT_EQ(windowsTwin->get_Count(count), E_UNEXPECTED);
    EXPECT_EQ(tablesTwin->get_Count(count), E_UNEXPECTED);
    double scale = 0;
    EXPECT_EQ(windowTwin->get_scale(scale), E_UNEXPECTED);
}

} // namespace
