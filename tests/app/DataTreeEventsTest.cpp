// What reaches the data tree from the application: the kernel's events of new tables and native blocks, the
// edited database handed to the kernel, and the autosave of modified data.
#include "StartedAppTest.h"

#include "datatree/uDataTree.h"
#include "legend/uMapLegend.h"
#include "mapwindows/uMapWindow.h"
#include "mapwindows/uMapWindows.h"
#include "outside/uMRCoClasses.h"
#include "outside/uMirelBlock.h"
#include "support/DataFixtures.h"

#include <QFile>

namespace {

class DataTreeEventsTest : public StartedTreeTest {
protected:
    void SetUp() override
    {
        StartedTreeTest::SetUp();
        if (HasFatalFailure())
            return;
        // 48 already contains 16, so the mask is 112. TreeLog depends on the log lines this
        // setting lets through.
        App->Options->Common()->SetLogFileEvents(16 | 48 | 64);
    }

    // The builder's shapefiles as database "a" with a copy of its points named "b.c" that has no item yet.
    TDataItem_ *Database()
    {
        TTestDataBuilder builder(Dir.path());
        const QString folder = builder.ShapeFolder();
        for (const char *ext : {".shp", ".shx", ".dbf", ".prj"})
            QFile::copy(folder + QStringLiteral("/points") + QLatin1String(ext),
                        folder + QStringLiteral("/b.c") + QLatin1String(ext));
        ComPtr<ITSimpleFeatureEntry> entry = CoTSimpleFeatureEntry::Create();
        entry->setProvider(PROVIDER_SHP);
        entry->setItemPath(folder);
        entry->setName(QStringLiteral("a"));
        entry->setCaption(QStringLiteral("a"));
        // The table list is walked only after connecting. Every table but b.c is selected there,
        // before the entry reaches the tree, which is why b.c gets no item.
        entry->connect(1);
        for (qint32 i = 0; i < entry->tables()->count(); ++i)
            entry->tables()->item(i)->setSelected(entry->tables()->item(i)->name() != QStringLiteral("b.c"));
        App->DataCollection()->insert(0, ComPtr<ITDataEntry>(entry));
        return Tree->AddDataEntry(ComPtr<IUnknown>(entry), true, true);
    }

    // The number of layers in each map window's legend.
    QList<int> Layers() const
    {
        QList<int> counts;
        for (int i = 0; i < App->MapWindows->Count(); ++i)
            counts << App->MapWindows->Items(i)->Legend->Count();
        return counts;
    }

    // Returns the fifth tab-separated field of the lines whose fourth field is TDataTree_; shorter
    // lines are skipped. The file is read afresh on each call, and one that cannot be opened gives
    // an empty list, so counts start at 0.
    QStringList TreeLog() const
    {
        QStringList lines;
        QFile file(Dir.filePath(QStringLiteral("run.log")));
        if (file.open(QIODevice::ReadOnly))
            for (const QByteArray &line : file.readAll().split('\n')) {
                const QStringList fields = QString::fromUtf8(line.trimmed()).split(QLatin1Char('\t'));
                if (fields.size() >= 5 && fields.at(3) == QStringLiteral("TDataTree_"))
                    lines << fields.at(4);
            }
        return lines;
    }

    // The text "a.b.c" has to be split at its first dot, into database a and table b.c, since the
    // table's own name contains a dot.
    void NewTable(bool Edited, qint32 Mode)
    {
        App->KernelEvent(OleVariant(qint32(1)), OleVariant(QStringLiteral("a.b.c")), OleVariant::FromBool(Edited),
                         OleVariant(Mode));
    }
};

} // namespace

TEST_F(DataTreeEventsTest, ANewTableIsAddedMadeEditedAndShownByTheEventsMode)
{
    TDataItem_ *db = Database();
    ASSERT_NE(db, nullptr);
    while (App->MapWindows->Count() < 2)
        App->MapWindows->Add(0);
    // The expected list below has two entries, so exactly two windows are needed, not just at
    // least two.
    ASSERT_EQ(App->MapWindows->Count(), 2);
    App->MapWindows->Items(1)->SetActive();
    const QList<int> before = Layers();

    NewTable(true, 2);
    TDataItem_ *table = db->FindTableByName(QStringLiteral("b.c"));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(Tree->EditedItem, db);
    EXPECT_NE(table->Entry.query<ITDataEntry>()->flags() & DATAFLAG_1, 0) << "the new table is the edited one";
    EXPECT_EQ(Layers(), (QList<int>{before[0] + 1, before[1] + 1})) << "mode 2: every window";
    bool told = false;
    for (const QString &call : RecKernel->Calls)
        told = told || call == QStringLiteral("setEditedDatabase(<object>)");
    EXPECT_TRUE(told) << "the kernel learns the edited database";

    // Cleared so that a match below can only come from resetting the edited database; either
    // spelling of the empty argument is accepted.
    RecKernel->Calls.clear();
    Tree->Set_EditedDatabase(nullptr);
    EXPECT_TRUE(RecKernel->Calls.contains(QStringLiteral("setEditedDatabase()"))
                || RecKernel->Calls.contains(QStringLiteral("setEditedDatabase(nil)")))
        << RecKernel->Calls.join(QLatin1Char('\n')).toStdString();
}

TEST_F(DataTreeEventsTest, TheEventsModeChoosesTheWindows)
{
    TDataItem_ *db = Database();
    ASSERT_NE(db, nullptr);
    while (App->MapWindows->Count() < 2)
        App->MapWindows->Add(0);
    App->MapWindows->Items(0)->SetActive();
    // Window 0 is active in each case, so modes 1 and 4 both give {1, 0}. The case that opens a
    // window must stay last: a third window would lengthen the lists of any case after it.
    const struct {
        qint32 Mode;
        qint32 AfterOpenVector;
        QList<int> Added; // per window; a third window when the action opens a new one
    } cases[] = {{0, 0, {0, 0}}, {1, 0, {1, 0}}, {4, 0, {1, 0}}, {3, 3, {0, 0, 1}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Mode);
        App->Options->Common()->SetActionAfterOpenVector(c.AfterOpenVector);
        App->MapWindows->Items(0)->SetActive();
        QList<int> before = Layers();
        NewTable(false, c.Mode);
        // Only the legends are emptied between cases, so from the second case on the event names a
        // table that already has its item.
        ASSERT_NE(db->FindTableByName(QStringLiteral("b.c")), nullptr);
        // A window opened by the event had no earlier count, so it is padded with 0: {n, m}
        // becomes {n, m, 0}, and one layer in the new window gives {0, 0, 1}.
        while (before.size() < App->MapWindows->Count())
            before << 0;
        QList<int> added;
        for (int i = 0; i < before.size(); ++i)
            added << Layers().value(i) - before[i];
        EXPECT_EQ(added, c.Added);
        // The table leaves the legends again for the next case.
        for (int i = 0; i < App->MapWindows->Count(); ++i)
            App->MapWindows->Items(i)->Legend->RemoveData(db->FindTableByName(QStringLiteral("b.c"))->Automation);
    }
    EXPECT_EQ(Tree->EditedItem, nullptr) << "a3 false leaves the edited database";
}

TEST_F(DataTreeEventsTest, ANativeBlockNamedByTheKernelIsOpened)
{
    const QString block = Dir.filePath(QStringLiteral("k.blk"));
    CreateMirelBlock(block, {1001, QStringLiteral("K")});
    CreateBlockTable(block, 'L', 12, {});
    // The third argument repeats the number 1001 the block was created with, and the block file
    // must exist before the event names it.
    App->KernelEvent(OleVariant(qint32(4)), OleVariant(block), OleVariant(qint32(1001)), OleVariant());
    TDataItem_ *item = Tree->FindBlockItemByPath(block);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetConnectStatus(), 1);
    // The count of 1 is the block opened above; a number in place of the path must not add a
    // second entry.
    App->KernelEvent(OleVariant(qint32(4)), OleVariant(qint32(3)), OleVariant(), OleVariant());
    EXPECT_EQ(App->DataCollection()->count(), 1) << "a2 that is no text changes nothing";
}

TEST_F(DataTreeEventsTest, AutosaveSavesDataOnlyWhenTheOptionAsks)
{
    TSystemOptions_Edit_ *edit = App->Options->Edit();
    const struct {
        bool Data;
        bool Saved;
    } cases[] = {{false, false}, {true, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Data);
        edit->SetAutoSaveData(c.Data);
        edit->SetAutoSaveProject(false);
        // Earlier lines stay in the log, so only the growth counts: 0 with the option off, exactly
        // 1 with it on.
        const qsizetype before = TreeLog().count(QStringLiteral("AutoSave"));
        // The flag is set by hand and the tick called directly, so no timer has to run. The tick
        // clears the flag even when nothing is saved.
        App->AutoSavePending = true;
        App->AutoSaveTimerTick();
        EXPECT_FALSE(App->AutoSavePending);
        EXPECT_EQ(TreeLog().count(QStringLiteral("AutoSave")) - before, c.Saved ? 1 : 0);
    }
}
