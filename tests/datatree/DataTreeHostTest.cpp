// The data tree on its host: a tree built on a test double of IDataTreeHost takes the host's panel, view, data
// collection, options and language, and marks the project through it. (The started application as the tree's host:
// tests/app/DataTreeApplicationHostTest.cpp.)
#include "automation/uAutomationHost.h"
#include "datatree/uDataTree.h"
#include "outside/uMRCoClasses.h"
#include "outside/uMRDataMgr.h"
#include "support/DataFixtures.h"
#include "support/DataTreeDoubles.h"
#include "support/ModalScript.h"
#include "support/TestUi.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTemporaryDir>

namespace {

TEST(DataTreeHostTest, TheTreeLivesInTheHostsPanelAndCollection)
{
    TTestDataTreeHost host;
    TDataTree_ tree(&host);
    EXPECT_EQ(tree.Application, &host);
    EXPECT_EQ(tree.Panel.data(), host.Panel.get());
    EXPECT_EQ(tree.TreeView.data(), host.View);
    EXPECT_EQ(tree.GetDataCollection().get(), host.Collection.get()) << "no collection of its own: the host's";
    ASSERT_NE(tree.ProjectItem(), nullptr);
    EXPECT_EQ(tree.ProjectItem()->Node->treeWidget(), host.View);
    // A double is no application: the automation finds no application behind it.
    EXPECT_EQ(ApplicationHost(static_cast<IDataTreeHost *>(&host)), nullptr);

    // Without a host the tree keeps a view of its own and has no panel.
    TDataTree_ bare;
    EXPECT_EQ(bare.Application, nullptr);
    EXPECT_EQ(bare.Panel.data(), nullptr);
    ASSERT_NE(bare.TreeView.data(), nullptr);
    EXPECT_EQ(bare.TreeView->objectName(), QStringLiteral("tvData"));
    EXPECT_FALSE(bare.GetDataCollection());
}

TEST(DataTreeHostTest, ANewFolderShowsThePanelAndMarksTheProjectThroughTheHost)
{
    TTestDataTreeHost host;
    TDataTree_ tree(&host);
    int changes = 0;
    tree.OnChange = [&](TDataTree_ *) { ++changes; };
    QString offered;
    TDataItem_ *folder = nullptr;
    {
        // The user names the new folder at once; the box offers the host's text of txNewFolder.
        ModalScript script([&](QDialog &form) {
            offered = form.findChild<QLineEdit *>(QStringLiteral("eText"))->text();
            setText(form, "eText", QStringLiteral("Survey"));
            click(form, "btOK");
        });
        folder = tree.CreateFolder();
    }
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(offered, QStringLiteral("New folder"));
    EXPECT_EQ(folder->GetCaption(), QStringLiteral("Survey"));
    EXPECT_TRUE(host.Panel->isVisible());
    EXPECT_GE(host.Modified, 1);
    EXPECT_EQ(changes, 0) << "with a host the project is marked, the tree's own event is not fired";
    EXPECT_EQ(host.CursorDepth, 0);
}

// A database entry opens expanded only when the host's options ask for it; a host without options reads as none.
TEST(DataTreeHostTest, TheTreeReadsTheHostsOptions)
{
    QTemporaryDir dir;
    const QString folder = TTestDataBuilder(dir.path()).ShapeFolder();
    struct Case {
        const char *Name;
        std::optional<TDataTreeOptions> Options;
        bool Expanded;
    };
    TDataTreeOptions expand;
    expand.ExpandDataFolder = true;
    const Case cases[] = {{"no options", std::nullopt, false},
                          {"default options", TDataTreeOptions(), false},
                          {"ExpandDataFolder", expand, true}};
    for (const Case &c : cases) {
        TTestDataTreeHost host;
        host.Options = c.Options;
        host.Panel->show();
        TDataTree_ tree(&host);
        ComPtr<ITSimpleFeatureEntry> entry = CoTSimpleFeatureEntry::Create();
        entry->setProvider(PROVIDER_SHP);
        entry->setItemPath(folder);
        entry->setName(tree.GetNewItemName(folder));
        entry->setCaption(folder);
        host.Collection->insert(0, ComPtr<ITDataEntry>(entry));
        entry->connect(1);
        ASSERT_GT(entry->tables()->count(), 0) << c.Name;
        entry->tables()->item(0)->setSelected(true);
        TDataItem_ *item = tree.AddDataEntry(ComPtr<IUnknown>(entry), true, true);
        ASSERT_NE(item, nullptr) << c.Name;
        ASSERT_EQ(item->Node->childCount(), 1) << c.Name;
        EXPECT_EQ(item->Node->isExpanded(), c.Expanded) << c.Name;
    }
}

// A project's tree of Folders folders of Grids grid sources each ("grid_<folder>_<grid>"), all stored connected.
QString GridTree(int Folders, int Grids)
{
    QString items, entries;
    for (int f = 0; f < Folders; ++f) {
        items += QStringLiteral("<DataItem Type=\"1\" Name=\"Sheets %1\">").arg(f);
        for (int g = 0; g < Grids; ++g) {
            const QString name = QStringLiteral("grid_%1_%2").arg(f).arg(g);
            items += QStringLiteral("<DataItem Type=\"6\" Name=\"%1\"/>").arg(name);
            entries += QStringLiteral("<Entry Kind=\"5\" Name=\"%1\" Caption=\"%1\" CsID=\"0\" Flags=\"0\" "
                                      "Connected=\"1\" HOrigin=\"0\" VOrigin=\"0\" HDistance=\"100\" "
                                      "VDistance=\"100\"/>")
                           .arg(name);
        }
        items += QStringLiteral("</DataItem>");
    }
    return QStringLiteral("<DataTree><DataItem Type=\"0\" Name=\"Project\">%1</DataItem>"
                          "<DataList>%2</DataList></DataTree>")
        .arg(items, entries);
}

// Reading a project's tree places every node through the selection; the host hears of the selection once, when the
// tree is read, not at every node (a tree of many items would refresh the application's objects and actions as
// often). A selection made afterwards is published at once, as before.
TEST(DataTreeHostTest, ReadingATreePublishesTheSelectionOnceAndLaterSelectionsAtOnce)
{
    TTestDataTreeHost host;
    host.Panel->show();
    TDataTree_ tree(&host);
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(GridTree(3, 4)));
    ASSERT_TRUE(tree.LoadFromXML(doc.documentElement()));

    ASSERT_EQ(tree.ProjectItem()->Node->childCount(), 3);
    for (int f = 0; f < 3; ++f)
        EXPECT_EQ(tree.ProjectItem()->Node->child(f)->childCount(), 4) << "folder " << f;
    EXPECT_EQ(host.Refreshed.count(QStringLiteral("dataTree.selected")), 1) << host.Refreshed.join(u',').toStdString();

    host.Refreshed.clear();
    tree.TreeView->SetSelected(tree.ProjectItem()->Node->child(1));
    EXPECT_EQ(host.Refreshed, QStringList{QStringLiteral("dataTree.selected")});
}

// While a project's sources open, the splash names each one in turn, in the language's words.
TEST(DataTreeHostTest, ReadingATreeNamesEachSourceOnTheSplashAsItOpens)
{
    TTestDataTreeHost host;
    TDataTree_ tree(&host);
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(GridTree(2, 3)));
    ASSERT_TRUE(tree.LoadFromXML(doc.documentElement()));

    QStringList named;
    for (int f = 1; f >= 0; --f)
        for (int g = 2; g >= 0; --g)
            named << QStringLiteral("Opening data grid_%1_%2").arg(f).arg(g);
    EXPECT_EQ(host.SplashStatuses, named);
}

} // namespace
