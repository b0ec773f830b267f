// The application object as the data tree's host: the tree in the main form's data panel, the options copied through
// the host, and the automation reaching the application through the same host.
#include "StartedAppTest.h"

#include "automation/uAutomationHost.h"
#include "datatree/uDataTree.h"

#include <gtest/gtest.h>

namespace {

class DataTreeApplicationHostTest : public StartedAppTest {};

// The application object is the tree's host, and the automation's through the tree's host.
TEST_F(DataTreeApplicationHostTest, TheApplicationIsTheTreesHost)
{
    StartApp(LogArgument() + QStringLiteral("_newProject"));
    TDataTree_ *tree = App->DataTree.get();
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->Application, static_cast<IDataTreeHost *>(App.get()));
    EXPECT_EQ(tree->TreeView.data(), Main->tvData);
    EXPECT_EQ(tree->Panel.data(), Main->tbDataTree);
    EXPECT_EQ(ApplicationHost(tree->Application), static_cast<IAutomationHost *>(App.get()));

    TDataTreeOptions options;
    ASSERT_TRUE(App->GetDataTreeOptions(options));
    App->Options->Common()->SetExpandDataFolder(!options.ExpandDataFolder);
    App->Options->Edit()->SetSelectionChangesData(!options.SelectionChangesData);
    TDataTreeOptions changed;
    ASSERT_TRUE(App->GetDataTreeOptions(changed));
    EXPECT_NE(changed.ExpandDataFolder, options.ExpandDataFolder);
    EXPECT_NE(changed.SelectionChangesData, options.SelectionChangesData);

    // The twin's visibility is the application's data panel, reached through the tree's host.
    ASSERT_TRUE(tree->Automation);
    ASSERT_EQ(tree->Automation->put_visible(OleVariant::FromI4(0)), S_OK);
    OleVariant value;
    ASSERT_EQ(tree->Automation->get_visible(value), S_OK);
    EXPECT_EQ(value.AsInteger(), 0);
    ASSERT_EQ(tree->Automation->put_visible(OleVariant::FromI4(1)), S_OK);
    ASSERT_EQ(tree->Automation->get_visible(value), S_OK);
    EXPECT_EQ(value.AsInteger(), 1);
}

} // namespace
