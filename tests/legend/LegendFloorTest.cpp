// The legend on its own floor: it reaches its map window and the application only through the interfaces it
// declares (doubles here), and works without either.
#include "legend/uMapLegend.h"
#include "support/LegendDoubles.h"

#include <QDomDocument>
#include <gtest/gtest.h>

namespace {

class LegendFloorTest : public ::testing::Test {
protected:
    TTestLegendHost Host;
    TTestLegendWindow Window;

    void SetUp() override { Window.Host = &Host; }
};

} // namespace

TEST_F(LegendFloorTest, TakesItsWidgetsAndHooksItsPanelEventsThroughTheWindow)
{
    {
        TMapLegend_ legend(&Window);
        EXPECT_EQ(legend.Panel.data(), static_cast<QWidget *>(Window.Parts.Panel));
        EXPECT_EQ(legend.Tree.data(), Window.Parts.Tree);
        EXPECT_EQ(legend.Host(), &Host);
        EXPECT_EQ(legend.GetApplication(), nullptr);
        EXPECT_TRUE(Window.Events.MouseDown && Window.Events.MouseMove && Window.Events.MouseUp &&
                    Window.Events.DragOver && Window.Events.DragDrop && Window.Events.PanelClose);
        // Only a drag from the application's data tree may drop.
        QObject tree, other;
        Host.DataTreeSource = &tree;
        EXPECT_TRUE(Window.Events.DragOver(&tree));
        EXPECT_FALSE(Window.Events.DragOver(&other));
        EXPECT_FALSE(Window.Events.DragOver(nullptr));
    }
    // The legend unhooks its handlers when it goes and has the kernel's objects of the window resolved again.
    EXPECT_FALSE(Window.Events.MouseDown || Window.Events.MouseMove || Window.Events.MouseUp ||
                 Window.Events.DragOver || Window.Events.DragDrop || Window.Events.PanelClose);
    EXPECT_TRUE(Host.Calls.contains(QStringLiteral("Refresh mapWindows.activeMapWindow")));
}

TEST_F(LegendFloorTest, ToolBarsAndDockAreasAreTheWindowsOwn)
{
    TMapLegend_ legend(&Window);
    legend.SetVisibleToolBar(false);
    legend.SetVisibleLayersToolbar(false);
    EXPECT_TRUE(Window.Parts.ToolBar->isHidden());
    EXPECT_TRUE(Window.Parts.LayersToolBar->isHidden());
    EXPECT_FALSE(legend.GetVisibleToolBar());
    EXPECT_FALSE(legend.GetVisibleLayersToolbar());
    legend.SetVisibleToolBar(true);
    EXPECT_TRUE(legend.GetVisibleToolBar());

    // The dock area written is the parent of the panel; the one read is handed to the window.
    Window.Parts.Panel->setParent(Window.Parts.DockTop);
    QDomDocument document;
    QDomElement root = document.createElement(QStringLiteral("MapWindow"));
    ASSERT_TRUE(legend.SaveToXML(document, root));
    const QDomElement saved = root.firstChildElement(QStringLiteral("MapLegend"));
    EXPECT_EQ(saved.attribute(QStringLiteral("CurrentDock")), QStringLiteral("2"));

    QDomElement read = document.createElement(QStringLiteral("MapLegend"));
    read.setAttribute(QStringLiteral("CurrentDock"), QStringLiteral("4"));
    EXPECT_TRUE(legend.LoadFromXML(read));
    EXPECT_TRUE(Window.Calls.contains(QStringLiteral("Dock 4")));
}

TEST_F(LegendFloorTest, WorksWithoutWindowHostOrTwinMaker)
{
    // No maker registered (the automation is not linked here): legends and layers have no twins.
    ASSERT_FALSE(TMapLegend_::TwinMaker);
    TMapLegend_ legend;
    EXPECT_EQ(legend.AutomationTwin, nullptr);
    EXPECT_EQ(legend.Host(), nullptr);
    int modified = 0;
    legend.OnModified = [&] { ++modified; };
    TMapLegendItem_ *a = legend.Add(QStringLiteral("A"));
    TMapLegendItem_ *b = legend.Add(QStringLiteral("B"));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->AutomationTwin, nullptr);
    EXPECT_EQ(a->Host(), nullptr);
    EXPECT_EQ(legend.Count(), 2);
    EXPECT_EQ(legend.ItemByData(static_cast<const ILegendDataItem *>(nullptr)), nullptr);
    EXPECT_EQ(legend.DataItemOf(ComPtr<IMRDataItem>()), nullptr);
    legend.MarkModified();
    EXPECT_EQ(modified, 1);
}
