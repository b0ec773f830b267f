// The edited database and saving with the started application: editing an item, the unsaved list and its dialog,
// the autosave and rescue save through the editing server and the annotation editor, the save of a list through the
// kernel command, and the drop of tables of the edited database.
#include "StartedAppTest.h"
#include "ShapeDatabase.h"

#include "datatree/fSaveData.h"
#include "datatree/uDataTree.h"
#include "outside/uMRAnotEdit.h"
#include "outside/uMRCoClasses.h"
#include "outside/uMREditExec.h"
#include "outside/uMirelBlock.h"
#include "support/RecordingKernel.h"
#include "support/DataFixtures.h"
#include "support/ModalScript.h"
#include "support/TestUi.h"

#include <QDir>
#include <QFile>
#include <QListWidget>

namespace {

// The editing server and annotation editor as recorders: each save as "caption flags" of the edited database.
class TRecordingEditExec : public TMirelEditExec {
public:
    // The recorder reads the edited item at the moment of the save, so Saves shows which database
    // the tree had made the edited one for that call.
    TDataTree_ *Tree = nullptr;
    QStringList Saves;
    QString FailFor;
    // The call is recorded before its answer is chosen, so a save that fails through FailFor still
    // appears in Saves.
    HRESULT SaveData(qint32 Flags, qint32 &Result) override
    {
        const QString caption = Tree->EditedItem ? Tree->EditedItem->GetCaption() : QStringLiteral("nil");
        Saves << QStringLiteral("%1 %2").arg(caption).arg(Flags);
        Result = 0;
        return caption == FailFor ? E_FAIL : S_OK;
    }
};

class TRecordingAnotEdit : public TMirelAnotEdit {
public:
    TDataTree_ *Tree = nullptr;
    QStringList Saves;
    // Annotation saves succeed in every case; only the editing server's recorder can be made to
    // fail.
    HRESULT anotESaveData(qint32 Flags, qint32, qint32, qint32) override
    {
        Saves << QStringLiteral("%1 %2").arg(Tree->EditedItem ? Tree->EditedItem->GetCaption() : QStringLiteral("nil")).arg(Flags);
        return S_OK;
    }
};

class DataTreeSaveTest : public StartedTreeTest {
protected:
    ComPtr<TRecordingEditExec> EditExec{new TRecordingEditExec};
    ComPtr<TRecordingAnotEdit> AnotEdit{new TRecordingAnotEdit};

    void SetUp() override
    {
        StartedTreeTest::SetUp();
        if (HasFatalFailure())
            return;
        EditExec->Tree = Tree;
        AnotEdit->Tree = Tree;
    }

    void TearDown() override
    {
        // The factories capture the fixture and hand out its recorders, so the tree has to let go
        // of them before the application is taken down. The check covers a start that failed
        // before there was a tree.
        if (Tree) {
            Tree->EditExecFactory = nullptr;
            Tree->AnotEditFactory = nullptr;
        }
        StartedAppTest::TearDown();
    }

    void UseRecorders()
    {
        // Each request returns the same recorder, so the saves of several rounds collect in one
        // list until a test clears it. The cast picks the interface the factory must return.
        Tree->EditExecFactory = [this] { return ComPtr<IMirelEditExec>(static_cast<IMirelEditExec *>(EditExec.get())); };
        Tree->AnotEditFactory = [this] { return ComPtr<IMirelAnotEdit>(static_cast<IMirelAnotEdit *>(AnotEdit.get())); };
    }

    // A connected shapefile database of its own folder under the root, captioned Caption.
    TDataItem_ *Shapes(const QString &Caption)
    {
        // Selecting the project item first keeps a selection made earlier in the test from
        // deciding where the database goes.
        Tree->TreeView->SetSelected(Tree->ProjectItem()->Node);
        return AddShapeDatabase(*App, Dir.path(), Caption);
    }

    // A connected native block with a line table.
    TDataItem_ *Block(const QString &Caption)
    {
        const QString path = Dir.filePath(Caption + QStringLiteral(".blk"));
        CreateMirelBlock(path, {1001, Caption});
        CreateBlockTable(path, 'L', 12, {});
        Tree->TreeView->SetSelected(Tree->ProjectItem()->Node);
        ComPtr<IMRDataItem> item;
        Tree->AddMirelBlockEx(0, path, 0, item);
        // The lookup can fail, so the item is checked before its caption is set and tests assert
        // the returned pointer.
        TDataItem_ *block = Tree->FindByDataItem(item);
        if (block)
            block->SetCaption(Caption);
        return block;
    }

    static ComPtr<ITDataEntry> EntryOf(const TDataItem_ *Item) { return Item->Entry.query<ITDataEntry>(); }
    // The bit is added to the existing flags, so marking a database as modified does not take away
    // its edited mark.
    static void SetModified(const TDataItem_ *Item) { EntryOf(Item)->setFlags(EntryOf(Item)->flags() | DATAFLAG_MODIFIED); }
    static bool Bit0(const TDataItem_ *Item) { return (EntryOf(Item)->flags() & DATAFLAG_1) != 0; }

    QStringList LogLines() const
    {
        // The file is read anew at each call, so a count taken after a save includes the lines
        // that save wrote.
        QFile log(Dir.filePath(QStringLiteral("run.log")));
        log.open(QIODevice::ReadOnly);
        return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'));
    }
    // Lines are counted, not occurrences within a line. The log only grows during a test, so later
    // checks compare with an earlier count or use a text specific to one step.
    int LogCount(const QString &Text) const
    {
        int n = 0;
        for (const QString &line : LogLines())
            n += line.contains(Text) ? 1 : 0;
        return n;
    }
};

} // namespace

TEST_F(DataTreeSaveTest, EditMakesTheItemAndItsDatabaseEditedUnlessRestricted)
{
    TDataItem_ *a = Shapes(QStringLiteral("a"));
    TDataItem_ *b = Shapes(QStringLiteral("b"));
    ASSERT_TRUE(a && b);
    ASSERT_EQ(b->GetChildCount(), 3);
    TDataItem_ *lines = nullptr;
    for (int i = 0; i < b->GetChildCount(); ++i)
        if (b->GetChildItem(i)->IsLineTable())
            lines = b->GetChildItem(i);
    ASSERT_NE(lines, nullptr);

    EXPECT_TRUE(a->Edit());
    EXPECT_EQ(Tree->EditedItem, a);
    EXPECT_TRUE(a->IsEditedItem());
    EXPECT_TRUE(a->IsEditedOrInEdited());

    // A table: its database becomes the edited one, the table is marked, the former database loses its mark.
    EXPECT_TRUE(lines->Edit());
    EXPECT_EQ(Tree->EditedItem, b);
    EXPECT_FALSE(Bit0(a));
    EXPECT_TRUE(Bit0(b));
    EXPECT_TRUE(lines->IsEditedItem());
    EXPECT_TRUE(lines->IsEditedOrInEdited());
    EXPECT_TRUE(lines->IsTableInEditedDB());
    EXPECT_FALSE(a->GetChildItem(0)->IsTableInEditedDB());
    EXPECT_EQ(Tree->GetEditedTable(2), lines);

    // Restrictions refuse without effect; folders are never edited.
    for (const qint32 bit : {dr_readOnly, dr_noChangeEditItem}) {
        // Each restriction is set alone, so that either bit by itself must be enough to refuse the
        // edit.
        Tree->DataRestriction = bit;
        EXPECT_FALSE(a->Edit()) << bit;
        EXPECT_EQ(Tree->EditedItem, b) << bit;
    }
    // The restrictions are lifted first; otherwise the refusal of the folder below could be due to
    // them.
    Tree->DataRestriction = 0;
    TDataItem_ *folder = Tree->AddFolder(QStringLiteral("F"));
    EXPECT_FALSE(folder->Edit());
    EXPECT_EQ(Tree->EditedItem, b);
}

TEST_F(DataTreeSaveTest, ChangedAndUnsavedFollowTheModifiedBitOfReadyDatabases)
{
    TDataItem_ *a = Shapes(QStringLiteral("a"));
    TDataItem_ *b = Shapes(QStringLiteral("b"));
    TDataItem_ *c = Shapes(QStringLiteral("c"));
    SetModified(a);
    SetModified(c);
    EXPECT_TRUE(a->IsChanged());
    EXPECT_TRUE(a->GetChildItem(0)->IsChanged()) << "a table of a changed database";
    EXPECT_FALSE(b->IsChanged());
    EXPECT_EQ(Tree->ProjectItem()->ChangedItemsCount(), 2);

    // A disconnected database is not ready for editing: it holds nothing to save.
    c->DisconnectData(true);
    // The modified bit of c is still set, but the unsaved list built below leaves c out because it
    // is not ready for editing.
    EXPECT_FALSE(c->ReadyForEdit());
    EXPECT_FALSE(c->GetChildItem(0)->ReadyForEdit());
    Tree->ProjectItem()->UpdateUnsavedItems();
    EXPECT_EQ(Tree->ProjectItem()->UnsavedItems, QList<TDataItem_ *>{a});

    // The option counts the entry's own modified report too.
    App->Options->Edit()->SetSelectionChangesData(true);
    // b has no modified bit in its flags, so only the entry's own report, counted through the
    // option, can make it changed.
    EntryOf(b)->setModified(true);
    EXPECT_TRUE(b->IsChanged());
    App->Options->Edit()->SetSelectionChangesData(false);
}

TEST_F(DataTreeSaveTest, SaveDialogListsTheChangedDataAndHandsBackTheTickedOnes)
{
    TDataItem_ *folder = Tree->AddFolder(QStringLiteral("Base"));
    Tree->TreeView->SetSelected(folder->Node);
    TDataItem_ *a = Shapes(QStringLiteral("a"));
    TDataItem_ *b = Shapes(QStringLiteral("b"));
    Tree->TreeView->SetSelected(folder->Node);
    TDataItem_ *root = Tree->ProjectItem();

    {
        // No handler is given, since no form may open; the script only confirms that none was
        // shown.
        ModalScript script;
        EXPECT_EQ(root->SaveDialog(), 0) << "nothing modified: no dialog";
        EXPECT_TRUE(script.formsShown().isEmpty());
    }
    SetModified(a);
    SetModified(b);
    {
        // SaveDialog blocks while its form is open, so the script that answers the form must exist
        // before the call.
        ModalScript script([&](QDialog &form) {
            auto *list = findControl<QListWidget>(form, QStringLiteral("lbItems"));
            ASSERT_EQ(list->count(), 2);
            EXPECT_EQ(list->item(0)->text(), a->GetFullPath());
            EXPECT_EQ(list->item(0)->checkState(), Qt::Checked);
            EXPECT_EQ(form.windowTitle(), App->GetLangText(QStringLiteral("txWarning")));
            click(form, QStringLiteral("btCancel"));
        });
        // The answers are 0 for nothing to save, -1 for cancel and 1 for OK. After a cancel the
        // list still holds both databases, so callers must go by the answer and not by the list.
        EXPECT_EQ(root->SaveDialog(), -1);
        EXPECT_EQ(root->UnsavedItems, (QList<TDataItem_ *>{a, b}));
    }
    {
        ModalScript script([&](QDialog &form) {
            auto *list = findControl<QListWidget>(form, QStringLiteral("lbItems"));
            // All ticks are removed and only the second row is ticked again, so the list must
            // shrink from a and b to b.
            click(form, QStringLiteral("btUnselect"));
            list->item(1)->setCheckState(Qt::Checked);
            click(form, QStringLiteral("btOK"));
        });
        EXPECT_EQ(root->SaveDialog(), 1);
        EXPECT_EQ(root->UnsavedItems, QList<TDataItem_ *>{b});
    }
    {
        ModalScript script([&](QDialog &form) {
            click(form, QStringLiteral("btUnselect"));
            click(form, QStringLiteral("btOK"));
        });
        QList<TDataItem_ *> items{a, b};
        EXPECT_TRUE(ShowSaveDataDialog(nullptr, items, nullptr)) << "OK with nothing ticked";
        EXPECT_TRUE(items.isEmpty());
    }

    // The next unsaved item becomes the edited database and leaves the list.
    root->UnsavedItems = {b, a};
    // SaveNextItem changes the edited database, so it stands between BeginSaveItems and
    // EndSaveItems. The latter restores the state from before, here no edited database.
    Tree->BeginSaveItems();
    EXPECT_TRUE(root->SaveNextItem());
    EXPECT_EQ(Tree->EditedItem, b);
    EXPECT_EQ(root->UnsavedItems, QList<TDataItem_ *>{a});
    Tree->EndSaveItems();
    EXPECT_EQ(Tree->EditedItem, nullptr);
    EXPECT_FALSE(Tree->SavingItems);
}

TEST_F(DataTreeSaveTest, AutoSaveSavesEachModifiedDatabaseAndRestoresTheEditedOne)
{
    TDataItem_ *a = Shapes(QStringLiteral("a"));
    TDataItem_ *b = Shapes(QStringLiteral("b"));
    TDataItem_ *c = Shapes(QStringLiteral("c"));
    TDataItem_ *blk = Block(QStringLiteral("blk"));
    ASSERT_TRUE(a && b && c && blk);
    UseRecorders();
    SetModified(a);
    SetModified(b);
    SetModified(blk);
    // The save option raises the flags for b from 1 to 17, that is 1 + 16, while the others are
    // saved with plain 1.
    EntryOf(b)->setSaveOption(1);
    // c is edited but not modified, so it must not be saved, yet it has to be the edited database
    // again at the end.
    Tree->Set_EditedDatabase(c);
    // a is the first to be saved, so the entries for b and blk prove that its failure does not end
    // the round.
    EditExec->FailFor = QStringLiteral("a");

    Tree->AutoSave();
    // Items in creation order; a failed save is logged and the next one goes on.
    EXPECT_EQ(EditExec->Saves, (QStringList{"a 1", "b 17", "blk 1"}));
    EXPECT_EQ(AnotEdit->Saves, QStringList{"blk 1"}) << "native blocks save their annotations too";
    EXPECT_EQ(Tree->EditedItem, c);
    EXPECT_TRUE(Bit0(c));
    EXPECT_FALSE(Bit0(a) || Bit0(b) || Bit0(blk));
    EXPECT_EQ(LogCount(QStringLiteral("AutoSave IMirelEditExec.SaveData(1) Error: ")), 1);
    // The count must be back at zero even after a failed save, or the tree would stay locked
    // against updates.
    EXPECT_EQ(Tree->UpdateCount, 0);

    // A modified database that cannot be edited is not saved in the place of another.
    c->GetChildItem(0)->Entry.query<ITDataEntry>()->disconnect();
    SetModified(c);
    Tree->Set_EditedDatabase(a);
    EditExec->Saves.clear();
    EditExec->FailFor.clear();
    Tree->AutoSave();
    EXPECT_EQ(EditExec->Saves, (QStringList{"a 1", "b 17", "blk 1"}));
    EXPECT_EQ(LogCount(QStringLiteral("AutoSave IMirelEditExec.SaveData(1) Error: \"c\" cannot be edited")), 1);
    EXPECT_EQ(Tree->EditedItem, a);
    // a fails again in the rescue save, and c loses its modified bit, so the same three databases
    // are left for it.
    EditExec->FailFor = QStringLiteral("a");
    EntryOf(c)->setFlags(EntryOf(c)->flags() & ~DATAFLAG_MODIFIED);

    // While a kernel command runs only the log line is written; the rescue save does not wait.
    ASSERT_EQ(StartKernelMode(*RecKernel), S_OK);
    EditExec->Saves.clear();
    // Earlier rounds have already written lines with this word, so the check below looks for one
    // line more than now.
    const int lines = LogCount(QStringLiteral("AutoSave"));
    Tree->AutoSave();
    EXPECT_TRUE(EditExec->Saves.isEmpty());
    EXPECT_EQ(LogCount(QStringLiteral("AutoSave")), lines + 1);
    Tree->RescueSave();
    EXPECT_EQ(EditExec->Saves, (QStringList{"a 1", "b 17", "blk 1"}));
    EXPECT_EQ(LogCount(QStringLiteral("RescueSave IMirelEditExec.SaveData(1) Error: ")), 1);
    EXPECT_EQ(Tree->EditedItem, a);
}

TEST_F(DataTreeSaveTest, SaveEditDataReportsAFailedSaveAndKeepsTheEditedDatabase)
{
    TDataItem_ *a = Shapes(QStringLiteral("a"));
    TDataItem_ *b = Shapes(QStringLiteral("b"));
    TDataItem_ *c = Shapes(QStringLiteral("c"));
    // The factory returns no editing server, so the saves here can be observed only through the
    // kernel command registered below.
    Tree->EditExecFactory = [] { return ComPtr<IMirelEditExec>(); };
    QStringList saved;
    qint32 answer = 0;
    TKernelCommand save;
    save.Name = QStringLiteral("saveEditDataEx");
    // Only the second save returns answer; the others return 0. The lambda refers to local
    // variables, so a later change of answer takes effect without registering the command again.
    save.Execute = [&](qint32, QString &) {
        saved << Tree->EditedItem->GetCaption();
        return saved.size() == 2 ? answer : 0;
    };
    RecKernel->commandManager()->registerCommand(save);
    Tree->Set_EditedDatabase(c);

    // An empty list counts as success and runs no command, since the list checked after the next
    // call holds just "a" and "b".
    EXPECT_TRUE(Tree->SaveEditData({}));
    EXPECT_TRUE(Tree->SaveEditData({a, b}));
    EXPECT_EQ(saved, (QStringList{"a", "b"}));
    EXPECT_EQ(Tree->EditedItem, c);

    saved.clear();
    answer = 3;
    // The third item would be recorded as another "a" if the loop went on after the answer 3 for
    // b.
    EXPECT_FALSE(Tree->SaveEditData({a, b, a}));
    EXPECT_EQ(saved, (QStringList{"a", "b"})) << "the failure stops the loop";
    EXPECT_EQ(Tree->EditedItem, c);
    EXPECT_EQ(LogCount(QStringLiteral("SaveEditData Error: ")), 1);
}

TEST_F(DataTreeSaveTest, BeforeDropTablesTakesTheTablesOutOfTheEditedDatabase)
{
    TDataItem_ *a = Shapes(QStringLiteral("a"));
    ASSERT_EQ(a->GetChildCount(), 3);
    const ComPtr<ITSimpleFeatureEntry> entry = a->Entry.query<ITSimpleFeatureEntry>();
    // The ID is read before the drop, because the item and its table entry are gone afterwards.
    const qint32 id = a->GetChildItem(1)->Entry.query<ITSimpleFeatureTable>()->tableID();
    // The bounds 0 to 0 make an array of one element. The element type matters: the tree accepts
    // table IDs only as an integer array.
    OleVariant ids = OleVariant::CreateArray(0, 0, varInteger);
    ids.PutElement(0, OleVariant(id));

    // Without an edited database, or with no integer array, nothing changes.
    Tree->BeforeDropTables(ids);
    Tree->Set_EditedDatabase(a);
    Tree->BeforeDropTables(OleVariant(id));
    // The array holds the right ID as text, so only its element type can be the reason for
    // ignoring it.
    OleVariant texts = OleVariant::FromStringList({QString::number(id)});
    Tree->BeforeDropTables(texts);
    EXPECT_EQ(a->GetChildCount(), 3);

    // The same array that had no effect without an edited database now removes the table both from
    // the tree and from the entry's own tables, and the two must stay in step.
    Tree->BeforeDropTables(ids);
    EXPECT_EQ(a->GetChildCount(), 2);
    EXPECT_EQ(entry->tables()->count(), 2);
    EXPECT_EQ(a->FindTableByID(id), nullptr);
    EXPECT_EQ(Tree->EditedItem, a);
}
