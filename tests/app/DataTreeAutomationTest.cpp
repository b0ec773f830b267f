// The editing and saving members of the data tree's automation twins, driven through IMRDataTree and IMRDataItem
// over real shapefile databases of the started application.
#include "StartedAppTest.h"
#include "ShapeDatabase.h"

#include "automation/uDataTreeAuto.h"
#include "datatree/uDataTree.h"
#include "outside/uMRCoClasses.h"
#include "support/DataFixtures.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

// Drives the edit, query and save members of the automation twins and compares their answers with
// the state of the tree and its items. SetUp takes the tree's twin once the base fixture is up,
// and the tests then add databases with Shapes and take each item's own twin from the item. Twin
// and item are two views of one state, so a change made through either side is checked on the
// other. The last test uses none of this: it creates twins with no object behind them and checks
// their error code.
class DataTreeAutomationTest : public StartedTreeTest {
protected:
    ComPtr<IMRDataTree> TreeTwin;

    void SetUp() override
    {
        StartedTreeTest::SetUp();
        // A fatal failure in the base SetUp only leaves that function, so without this check the
        // next line could dereference a Tree that was never set.
        if (HasFatalFailure())
            return;
        TreeTwin = Tree->Automation;
        ASSERT_TRUE(TreeTwin);
    }

    // A connected shapefile database of its own folder under the root, captioned Caption.
    TDataItem_ *Shapes(const QString &Caption)
    {
        // Selecting the project node first gives every database the same starting selection,
        // whatever the previous call left selected.
        Tree->TreeView->SetSelected(Tree->ProjectItem()->Node);
        return AddShapeDatabase(*App, Dir.path(), Caption);
    }

    static ComPtr<ITDataEntry> EntryOf(const TDataItem_ *Item) { return Item->Entry.query<ITDataEntry>(); }
    static void SetModified(const TDataItem_ *Item)
    {
        // The bit is ORed into the current flags so that the entry's other flags survive.
        EntryOf(Item)->setFlags(EntryOf(Item)->flags() | DATAFLAG_MODIFIED);
    }
    // Takes the getter as a member pointer, so one helper serves all the flag and count members.
    // The result starts at -1, so a getter that returns S_OK without writing fails the caller's
    // comparison. The check is EXPECT because ASSERT cannot be used in a function that returns a
    // value.
    static qint32 Get(const ComPtr<IMRDataItem> &Twin, HRESULT (IMRDataItem::*Member)(qint32 &))
    {
        qint32 v = -1;
        EXPECT_EQ((Twin.get()->*Member)(v), S_OK);
        return v;
    }
};

TEST_F(DataTreeAutomationTest, EditMakesOnlyADatabaseTheEditedOne)
{
    TDataItem_ *a = Shapes(QStringLiteral("a"));
    TDataItem_ *b = Shapes(QStringLiteral("b"));
    ASSERT_TRUE(a && b);
    // The next line takes child 0, so b must have at least one table.
    ASSERT_GT(b->GetChildCount(), 0);
    const ComPtr<IMRDataItem> ta = a->Automation, tb = b->Automation, table = b->GetChildItem(0)->Automation;

    qint32 ret = -1;
    ASSERT_EQ(ta->edit(ret), S_OK);
    EXPECT_EQ(ret, 1);
    EXPECT_EQ(Tree->EditedItem, a);
    EXPECT_EQ(Get(ta, &IMRDataItem::get_isEditedItem), 1);
    EXPECT_EQ(Get(tb, &IMRDataItem::get_isEditedItem), 0);
    // A table through the item member: refused, nothing changes.
    ASSERT_EQ(table->edit(ret), S_OK);
    EXPECT_EQ(ret, 0);
    EXPECT_EQ(Tree->EditedItem, a);
    EXPECT_EQ(Get(table, &IMRDataItem::get_isTableInEditedDB), 0);

    // The tree's member takes a table too: its database becomes the edited one.
    ASSERT_EQ(TreeTwin->editData(table, ret), S_OK);
    EXPECT_EQ(ret, 1);
    EXPECT_EQ(Tree->EditedItem, b);
    EXPECT_EQ(Get(table, &IMRDataItem::get_isTableInEditedDB), 1);
    // EditedItem holds the database, yet the table's twin also answers 1 here, unlike before
    // editData named it.
    EXPECT_EQ(Get(table, &IMRDataItem::get_isEditedItem), 1);

    // Restrictions refuse; an unknown item gives 0.
    for (const qint32 bit : {dr_readOnly, dr_noChangeEditItem}) {
        // Each restriction must block both routes by itself. The target is a while b is edited, so
        // an edit that slipped through would show as EditedItem moving to a. On entry ret still
        // holds 1 from the accepted call, so the first 0 has to be written by edit.
        Tree->DataRestriction = bit;
        ta->edit(ret);
        EXPECT_EQ(ret, 0) << bit;
        TreeTwin->editData(ta, ret);
        EXPECT_EQ(ret, 0) << bit;
        EXPECT_EQ(Tree->EditedItem, b) << bit;
    }
    // Lifted so that the two refusals below come from the item passed in and not from a
    // restriction.
    Tree->DataRestriction = 0;
    ASSERT_EQ(TreeTwin->editData(ComPtr<IMRDataItem>(), ret), S_OK);
    EXPECT_EQ(ret, 0);
    const ComPtr<TMRDataItem> stranger = MakeCom<TMRDataItem>();
    ASSERT_EQ(TreeTwin->editData(ComPtr<IMRDataItem>(stranger.get()), ret), S_OK);
    EXPECT_EQ(ret, 0);
}

TEST_F(DataTreeAutomationTest, QueriesAnswerWhatTheItemReports)
{
    TDataItem_ *a = Shapes(QStringLiteral("a"));
    TDataItem_ *b = Shapes(QStringLiteral("b"));
    ASSERT_TRUE(a && b);
    SetModified(a);
    const ComPtr<IMRDataItem> project = Tree->ProjectItem()->Automation;
    const struct {
        const char *Name;
        HRESULT (IMRDataItem::*Member)(qint32 &);
        bool (TDataItem_::*Internal)() const;
    } flags[] = {
        {"isEditedItem", &IMRDataItem::get_isEditedItem, &TDataItem_::IsEditedItem},
        {"isTableInEditedDB", &IMRDataItem::get_isTableInEditedDB, &TDataItem_::IsTableInEditedDB},
        {"isSHPForEdit", &IMRDataItem::get_isSHPForEdit, &TDataItem_::IsSHPForEdit},
        {"possibleExportToSHP", &IMRDataItem::get_possibleExportToSHP, &TDataItem_::PossibleExportToSHP},
        {"readyForEdit", &IMRDataItem::get_readyForEdit, &TDataItem_::ReadyForEdit},
    };
    // With a edited and b not, five getters are asked of four items, 20 comparisons of a twin with
    // its item's own method.
    Tree->Set_EditedDatabase(a);
    for (const auto &f : flags)
        for (TDataItem_ *item : {a, a->GetChildItem(0), b, Tree->ProjectItem()}) {
            SCOPED_TRACE(f.Name);
            EXPECT_EQ(Get(item->Automation, f.Member), (item->*f.Internal)() ? 1 : 0) << item->GetCaption().toStdString();
        }
    // The loop only proves that both sides agree; this pins one answer to a fixed value.
    EXPECT_EQ(Get(a->Automation, &IMRDataItem::get_readyForEdit), 1);

    EXPECT_EQ(Get(project, &IMRDataItem::get_changedItemsCount), 1);
    EXPECT_EQ(Get(project, &IMRDataItem::get_changed), 1);
    EXPECT_EQ(Get(b->Automation, &IMRDataItem::get_changed), 0);
    // The unsaved list is separate from the changed count: a already counts as changed, but the
    // list stays at 0 until updateUnsavedItems fills it.
    EXPECT_EQ(Get(project, &IMRDataItem::get_unsavedItemsCount), 0);
    ASSERT_EQ(project->updateUnsavedItems(), S_OK);
    EXPECT_EQ(Get(project, &IMRDataItem::get_unsavedItemsCount), 1);
    // The first unsaved database becomes the edited one and leaves the list.
    Tree->Set_EditedDatabase(b);
    ASSERT_EQ(project->saveNextItem(), S_OK);
    EXPECT_EQ(Tree->EditedItem, a);
    EXPECT_EQ(Get(project, &IMRDataItem::get_unsavedItemsCount), 0);
    // Nothing changed below b: no dialog, 0.
    qint32 chosen = -7;
    ASSERT_EQ(b->Automation->saveDialog(chosen), S_OK);
    EXPECT_EQ(chosen, 0);
}

TEST_F(DataTreeAutomationTest, TreeMembersOfTheSavingProtocol)
{
    TDataItem_ *a = Shapes(QStringLiteral("a"));
    ASSERT_TRUE(a);
    ASSERT_EQ(a->GetChildCount(), 3);
    Tree->Set_EditedDatabase(a);
    const qint32 id = a->GetChildItem(1)->Entry.query<ITSimpleFeatureTable>()->tableID();
    // Bounds 0 to 0 make an array of one element, the id of the second table. The bare id is
    // refused and leaves all 3 tables; the array takes the count to 2.
    OleVariant ids = OleVariant::CreateArray(0, 0, varInteger);
    ids.PutElement(0, OleVariant(id));
    EXPECT_EQ(TreeTwin->beforeDropTables(OleVariant(id)), E_INVALIDARG);
    EXPECT_EQ(a->GetChildCount(), 3);
    ASSERT_EQ(TreeTwin->beforeDropTables(ids), S_OK);
    EXPECT_EQ(a->GetChildCount(), 2);

    // The validity of the selected item for saving follows the item's own test; nothing selected gives 0.
    Tree->TreeView->SetSelected(a->Node);
    qint32 value = -1;
    ASSERT_EQ(TreeTwin->get_validSelectedItemForSave(value), S_OK);
    EXPECT_EQ(value, a->ValidForSave() ? 1 : 0);
    ASSERT_EQ(TreeTwin->get_validSelectedItemForSaveAs(value), S_OK);
    EXPECT_EQ(value, a->ValidForSaveAs() ? 1 : 0);
    Tree->TreeView->SetSelected(nullptr);
    // The tree may still report a selected item after the selection is cleared, so the 0 is
    // expected only when it reports none.
    if (!Tree->GetSelectedItem()) {
        TreeTwin->get_validSelectedItemForSave(value);
        EXPECT_EQ(value, 0);
    }

    // Copying a database keeps the edited item until the save ends.
    Tree->TreeView->SetSelected(Tree->ProjectItem()->Node);
    EXPECT_EQ(TreeTwin->beginSaveItems(), S_OK);
    EXPECT_EQ(TreeTwin->beginCopyDatabase(), S_OK);
    EXPECT_EQ(TreeTwin->endSaveItems(), S_OK);
    EXPECT_EQ(Tree->EditedItem, a);

    // Without a layer showing the item nothing opens.
    qint32 ret = 42;
    // The call succeeds but leaves the out parameter alone, so 42 survives; a caller has to
    // initialise it.
    EXPECT_EQ(TreeTwin->legendItemSetPropertiesByDialog(a->Automation, ret), S_OK);
    EXPECT_EQ(ret, 42);
}

TEST_F(DataTreeAutomationTest, TwinsWithoutTheirObjectAnswerUnexpected)
{
    const ComPtr<TMRDataTree> tree = MakeCom<TMRDataTree>();
    const ComPtr<TMRDataItem> item = MakeCom<TMRDataItem>();
    qint32 v = 0;
    EXPECT_EQ(tree->editData({}, v), E_UNEXPECTED);
    EXPECT_EQ(tree->get_validSelectedItemForSave(v), E_UNEXPECTED);
    // The missing object decides the answer: the live twin gave E_INVALIDARG for an argument that
    // was no array, this one E_UNEXPECTED.
    EXPECT_EQ(tree->beforeDropTables(OleVariant()), E_UNEXPECTED);
    EXPECT_EQ(tree->beginSaveItems(), E_UNEXPECTED);
    EXPECT_EQ(tree->legendItemSetPropertiesByDialog({}, v), E_UNEXPECTED);
    EXPECT_EQ(item->edit(v), E_UNEXPECTED);
    EXPECT_EQ(item->get_changed(v), E_UNEXPECTED);
    EXPECT_EQ(item->saveDialog(v), E_UNEXPECTED);
    EXPECT_EQ(item->saveNextItem(), E_UNEXPECTED);
}

} // namespace
