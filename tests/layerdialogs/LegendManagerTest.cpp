// The legend manager over a map window's legend: its rows, sorting, moves, drops, renaming, closing with and
// without the new order, its remembered column widths and the commands that change layers.
#include "../legend/LegendFixture.h"

#include "foundation/uActions.h"
#include "outside/uMRCommands.h"
#include "layerdialogs/fLegendMgr.h"
#include "layerdialogs/fMLItemProperties70.h"
#include "layerdialogs/uLayerDialogs.h"
#include "platform/uRegistry.h"
#include "support/ModalScript.h"
#include "support/TestUi.h"

#include <QAction>
#include <QMouseEvent>
#include <QTreeWidget>

namespace {

// Drives the manager's form over a legend of four layers whose one-letter names let an order be
// written as a string such as ABCD. Tests either take the form from Open and trigger its actions
// directly, or run it modally with a ModalScript that answers it. Rows reads the order in the
// form, LegendOrder the order in the legend; the two may differ until the manager closes.
class LegendManagerTest : public LegendFixture {
protected:
    QList<TMapLegendItem_ *> Layers; // A, B, C, D from the top

    void SetUp() override
    {
        LegendFixture::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so without this
        // check the lines below would go on to use a Database that may not be there.
        if (HasFatalFailure())
            return;
        // The same database is opened a second time under another name, so D comes from a data
        // item of its own and the fixture has two points layers.
        TDataItem_ *copy = OpenDatabase(Database->Entry.query<ITSimpleFeatureEntry>()->itemPath(),
                                        QStringLiteral("copy"));
        Layers = AddLayers(Legend, {Points, Lines, Areas, copy->FindTableByName(QStringLiteral("points"))});
        ASSERT_EQ(Layers.size(), 4);
        const char *names[] = {"A", "B", "C", "D"};
        for (int i = 0; i < 4; ++i)
            Layers[i]->Description = QLatin1String(names[i]);
        RegisterLayerDialogs();
    }

    void TearDown() override
    {
        // MixedKindsOpenTheScaleDialog leaves a hook here that refers to a local of its test body,
        // which is gone by now. Both slots are emptied before the registration so that no later
        // test can call it.
        TLayerDialogs::TMLItemsMinMaxScaleF = nullptr;
        TLayerDialogs::TMLItemsRasterEdgesF = nullptr;
        RegisterLayerDialogs();
        LegendFixture::TearDown();
    }

    // The form is filled but not run modally, so a test can trigger an action and look at the rows
    // at once.
    std::unique_ptr<TLegendMgrF> Open()
    {
        auto form = std::make_unique<TLegendMgrF>(nullptr, Legend);
        form->FillRows();
        return form;
    }

    static QString Rows(TLegendMgrF &F)
    {
        QString names;
        for (int i = 0; i < F.lvItems->topLevelItemCount(); ++i)
            names += F.lvItems->topLevelItem(i)->text(0);
        return names;
    }
    QString LegendOrder() const
    {
        QString names;
        for (int i = 0; i < Legend->Count(); ++i)
            names += Legend->GetItemByIndex(i)->Description;
        return names;
    }
    // A row is selected when its whole text occurs somewhere in Names: "BD" selects B and D, and
    // an empty string clears the selection as long as no row is unnamed. The match is
    // case-sensitive, so a layer renamed to c is no longer found by C.
    static void Select(TLegendMgrF &F, const QString &Names)
    {
        F.lvItems->clearSelection();
        for (int i = 0; i < F.lvItems->topLevelItemCount(); ++i)
            F.lvItems->topLevelItem(i)->setSelected(Names.contains(F.lvItems->topLevelItem(i)->text(0)));
    }
    // Gives one character per sort action, x for checked, in the order of the list below; "x....."
    // thus means legend order and ".x...." sorting by name.
    static QString Checked(TLegendMgrF &F)
    {
        QString checked;
        for (QAction *a : {F.acSortByLayers, F.acSortByName, F.acSortByVisible, F.acSortByType,
                           F.acSortByDataSource, F.acSortByFileSource})
            checked += a->isChecked() ? QLatin1Char('x') : QLatin1Char('.');
        return checked;
    }
};

} // namespace

TEST_F(LegendManagerTest, RowsShowTheLayersInLegendOrder)
{
    auto f = Open();
    EXPECT_EQ(Rows(*f), QStringLiteral("ABCD"));
    EXPECT_EQ(f->lvItems->columnCount(), 5);
    EXPECT_EQ(f->SortCode, 0);
    EXPECT_EQ(Checked(*f), QStringLiteral("x....."));
    QTreeWidgetItem *a = f->lvItems->topLevelItem(0);
    EXPECT_EQ(TLegendMgrF::LayerOfRow(a), Layers[0]);
    EXPECT_EQ(a->text(1), App->LanguageManager()->getText(QStringLiteral("txYes")));
    EXPECT_EQ(a->text(2), App->LanguageManager()->getText(QStringLiteral("txPoints")));
    EXPECT_EQ(a->text(3), Layers[0]->GetDataTreeItem()->GetFullPath());
    EXPECT_EQ(a->text(4), Layers[0]->GetDataTreeItem()->GetSourcePath());
    EXPECT_EQ(f->minimumSize(), QSize(320, 200));
    EXPECT_EQ(f->objectName(), QStringLiteral("LegendMgrF"));
}

TEST_F(LegendManagerTest, RowKindsGiveTypeAndImage)
{
    struct Case {
        qint32 Kind, Geometry, Supplement;
        const char *Key;
        int Image;
    };
    // Kind 1 is told apart by Supplement: 0 gives image 18, 1 and 7 give 21, 2 and -1 give 19.
    // Kind 2 goes by the geometry type. The last two cases, an unlisted kind and an unlisted
    // geometry, give no key and image -1.
    const Case cases[] = {{1, 0, 0, "txRaster", 18},   {1, 0, 1, "txRaster", 21},   {1, 0, 7, "txRaster", 21},
                          {1, 0, 2, "txRaster", 19},   {1, 0, -1, "txRaster", 19},  {2, 1, 0, "txPoints", 12},
                          {2, 5, 0, "txLines", 13},    {2, 6, 0, "txAreas", 14},    {3, 0, 0, "txMapSheet", 17},
                          {4, 0, 0, "txText", 15},     {5, 0, 0, "txGrid", 16},     {6, 0, 0, "txWMSLayer", 22},
                          {7, 0, 0, "txAnotDB", 23},   {9, 0, 0, nullptr, -1},      {2, 9, 0, nullptr, -1}};
    TMapLegendItem_ *l = Layers[0];
    for (const Case &c : cases) {
        l->MainEntry->setProperty(QStringLiteral("Kind"), OleVariant(c.Kind));
        l->MainEntry->setProperty(QStringLiteral("GeometryType"), OleVariant(c.Geometry));
        l->Supplement = c.Supplement;
        const TLegendMgrRowKind k = LegendMgrRowKind(l);
        EXPECT_EQ(QString::fromLatin1(k.TypeKey), QString::fromLatin1(c.Key)) << c.Kind << " " << c.Supplement;
        EXPECT_EQ(k.Image, c.Image) << c.Kind << " " << c.Supplement;
    }
}

TEST_F(LegendManagerTest, MovesKeepTheSelectedRowsTogether)
{
    auto f = Open();
    App->Project->SetChanged(false);
    Select(*f, QStringLiteral("ABC"));
    f->acMoveUp->trigger();
    // The expected order is that of each selected row stepping up once, from the top: A has
    // nowhere to go, B passes A (BACD), then C passes A (BCAD).
    EXPECT_EQ(Rows(*f), QStringLiteral("BCAD"));
    // Code 255 stands for an order made by hand, which is why no sort action is checked.
    EXPECT_EQ(f->SortCode, 255);
    EXPECT_EQ(Checked(*f), QStringLiteral("......"));
    EXPECT_TRUE(App->Project->Changed());

    f->acSortByLayers->trigger();
    EXPECT_EQ(Rows(*f), QStringLiteral("ABCD"));
    Select(*f, QStringLiteral("BCD"));
    f->acMoveDown->trigger();
    // Downwards the steps run from the bottom: D stays, C passes D (ABDC), then B passes D (ADBC).
    EXPECT_EQ(Rows(*f), QStringLiteral("ADBC"));
    EXPECT_EQ(f->lvItems->selectedItems().size(), 3);

    f->acSortByLayers->trigger();
    Select(*f, QStringLiteral("A"));
    f->acMoveUp->trigger();
    EXPECT_EQ(Rows(*f), QStringLiteral("ABCD"));

    Select(*f, QStringLiteral("BD"));
    f->acBringToFront->trigger();
    EXPECT_EQ(Rows(*f), QStringLiteral("BDAC"));
    Select(*f, QStringLiteral("BA"));
    f->acSendToBack->trigger();
    // B and A keep the order they had in BDAC, not the one in the legend, so they end as BA behind
    // D and C.
    EXPECT_EQ(Rows(*f), QStringLiteral("DCBA"));
    // Rows only: the legend keeps its order until the window closes.
    EXPECT_EQ(LegendOrder(), QStringLiteral("ABCD"));
}

TEST_F(LegendManagerTest, ColumnClicksToggleTheDirection)
{
    auto f = Open();
    Layers[0]->Description = QStringLiteral("c");
    Layers[2]->Description = QStringLiteral("a");
    f->UpdateRow(f->lvItems->topLevelItem(0));
    f->UpdateRow(f->lvItems->topLevelItem(2));
    // Names compare without case.
    f->SortBy(1);
    // A case-sensitive comparison would put the capitals first and give BDac.
    EXPECT_EQ(Rows(*f), QStringLiteral("aBcD"));
    EXPECT_EQ(Checked(*f), QStringLiteral(".x...."));
    f->SortBy(1);
    EXPECT_EQ(f->SortCode, -1);
    EXPECT_EQ(Rows(*f), QStringLiteral("DcBa"));
    // The legend order is never reversed.
    f->acSortByLayers->trigger();
    f->acSortByLayers->trigger();
    EXPECT_EQ(Rows(*f), QStringLiteral("cBaD"));
    // After a move no sort is checked and the next click sorts ascending.
    Select(*f, QStringLiteral("D"));
    f->acMoveUp->trigger();
    EXPECT_EQ(Checked(*f), QStringLiteral("......"));
    f->SortBy(1);
    EXPECT_EQ(f->SortCode, 1);
}

TEST_F(LegendManagerTest, DropsGoBeforeTheUpperHalf)
{
    // The last two arguments are the edges of the row, not an edge and a height: the middle of 10
    // and 21 is 15.5. Halving in integers would give 15, and the position 15 would then wrongly
    // count as the lower half.
    EXPECT_TRUE(LegendMgrDropBefore(10, 10, 21));
    EXPECT_TRUE(LegendMgrDropBefore(15, 10, 21));  // 15 < 15.5
    EXPECT_FALSE(LegendMgrDropBefore(16, 10, 21));
    EXPECT_FALSE(LegendMgrDropBefore(15, 10, 20)); // exactly half: after
}

TEST_F(LegendManagerTest, RenameToEmptyKeepsTheName)
{
    auto f = Open();
    QTreeWidgetItem *b = f->lvItems->topLevelItem(1);
    b->setText(0, QStringLiteral("Roads"));
    EXPECT_EQ(Layers[1]->Description, QStringLiteral("Roads"));
    b->setText(0, QString());
    EXPECT_EQ(Layers[1]->Description, QStringLiteral("Roads"));
    EXPECT_EQ(b->text(0), QStringLiteral("Roads"));
}

TEST_F(LegendManagerTest, ClosingAppliesTheOrderUnlessClose2)
{
    ModalScript script;
    script.form([](QDialog &D) {
        auto &f = static_cast<TLegendMgrF &>(D);
        Select(f, QStringLiteral("A"));
        f.acSendToBack->trigger();
        f.acClose2->trigger();
    });
    // The call returns true for both ways of closing, so only the legend's order tells them apart:
    // acClose2 drops the moved rows, btClose below applies them.
    EXPECT_TRUE(LegendManagerByDialog(nullptr, Legend));
    EXPECT_EQ(LegendOrder(), QStringLiteral("ABCD"));

    script.form([](QDialog &D) {
        auto &f = static_cast<TLegendMgrF &>(D);
        Select(f, QStringLiteral("AB"));
        f.acSendToBack->trigger();
        f.lvItems->setColumnWidth(2, 77);
        click(f, QStringLiteral("btClose"));
    });
    EXPECT_TRUE(LegendManagerByDialog(nullptr, Legend));
    EXPECT_EQ(LegendOrder(), QStringLiteral("CDAB"));
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\Mirel Software\\Mirel 2001\\Settings\\LegendMgrF"), false));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Column2")), 77);
    for (int c = 0; c < 5; ++c)
        EXPECT_TRUE(reg.ValueExists(QStringLiteral("Column") + QString::number(c)));

    EXPECT_TRUE(LegendManagerByDialog(nullptr, nullptr));
}

TEST_F(LegendManagerTest, LegendOpensTheManager)
{
    ModalScript script;
    bool shown = false;
    script.form([&shown](QDialog &D) {
        shown = true;
        EXPECT_EQ(D.objectName(), QStringLiteral("LegendMgrF"));
        D.reject();
    });
    Legend->ShowLegendManager();
    EXPECT_TRUE(shown);
}

TEST_F(LegendManagerTest, VisibilityDeletionAndCommandStates)
{
    auto f = Open();
    Select(*f, QString());
    f->UpdateCommandStates();
    EXPECT_FALSE(f->acProperties->isEnabled());
    EXPECT_FALSE(f->acMoveUp->isEnabled());
    Select(*f, QStringLiteral("AB"));
    f->UpdateCommandStates();
    EXPECT_TRUE(f->acProperties->isEnabled());
    // One layer of a kind in the selection is enough to enable its command: A has points and B has
    // lines, while nothing selected is an area or a raster.
    EXPECT_TRUE(f->acPoints->isEnabled());
    EXPECT_TRUE(f->acLines->isEnabled());
    EXPECT_FALSE(f->acAreas->isEnabled());
    EXPECT_FALSE(f->acRasEdges->isEnabled());
    EXPECT_TRUE(f->acZnackyDBF->isEnabled());

    App->Project->SetChanged(false);
    f->acNotVisible->trigger();
    EXPECT_FALSE(Layers[0]->Visible());
    EXPECT_FALSE(Layers[1]->Visible());
    EXPECT_TRUE(Layers[2]->Visible());
    EXPECT_EQ(f->lvItems->topLevelItem(0)->text(1), App->LanguageManager()->getText(QStringLiteral("txNo")));
    EXPECT_TRUE(App->Project->Changed());

    Select(*f, QStringLiteral("C"));
    f->acDelete->trigger();
    EXPECT_EQ(Rows(*f), QStringLiteral("ABD"));
    // Deleting acts on the legend at once, unlike the moves, which wait for the manager to close.
    EXPECT_EQ(LegendOrder(), QStringLiteral("ABD"));
}

TEST_F(LegendManagerTest, MixedKindsOpenTheScaleDialog)
{
    auto f = Open();
    QList<TMapLegendItem_ *> got;
    TLayerDialogs::TMLItemsMinMaxScaleF = [&got](QWidget *, TMirel32_ *, const QList<TMapLegendItem_ *> &L) {
        got = L;
        return false;
    };
    Select(*f, QStringLiteral("ABC"));
    f->acProperties->trigger();
    EXPECT_EQ(got, QList<TMapLegendItem_ *>({Layers[0], Layers[1], Layers[2]}));
}

TEST_F(LegendManagerTest, MoveModeAsksOnEmptySpace)
{
    auto f = Open();
    f->resize(500, 400);
    // The form is shown so that its rows and viewport have a real layout; the click positions
    // below are computed from it.
    f->show();
    Select(*f, QStringLiteral("A"));
    f->acMoveAfter->trigger();
    EXPECT_EQ(f->MoveMode, 1);
    EXPECT_FALSE(f->acProperties->isEnabled());
    ModalScript script;
    script.answer(mrYes);
    // Two pixels above the viewport's lower edge, which at this form size lies under the last of
    // the four rows.
    const QPoint below(5, f->lvItems->viewport()->height() - 2);
    QMouseEvent press(QEvent::MouseButtonPress, below, f->lvItems->viewport()->mapToGlobal(below), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(f->lvItems->viewport(), &press);
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_EQ(script.messages().at(0).Text, App->LanguageManager()->getText(QStringLiteral("msLMgrNoSelectLayer")));
    // After mrYes the manager goes on waiting for a target row, and A stays the row to be moved.
    EXPECT_EQ(f->MoveMode, 1);
    EXPECT_TRUE(f->lvItems->topLevelItem(0)->isSelected());

    const QRect c = f->lvItems->visualItemRect(f->lvItems->topLevelItem(2));
    QMouseEvent onC(QEvent::MouseButtonPress, c.center(), f->lvItems->viewport()->mapToGlobal(c.center()),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(f->lvItems->viewport(), &onC);
    EXPECT_EQ(f->MoveMode, 0);
    EXPECT_EQ(Rows(*f), QStringLiteral("BCAD"));
}

TEST_F(LegendManagerTest, KernelCommandOpensTheActiveWindowsManager)
{
    ASSERT_NE(App->Actions()->FindAction(QStringLiteral("setMapLegendItemsByDialog")), nullptr);
    App->ShowWindowObject(Window);
    ASSERT_EQ(App->ActiveMapWindow(), Window);
    // Starting from -1 makes sure that the 0 checked below was written by the call.
    qint32 state = -1;
    EXPECT_EQ(RecKernel->commandEnabled(QStringLiteral("setMapLegendItemsByDialog"), state), S_OK);
    EXPECT_EQ(state, 0); // 0: enabled
    bool shown = false;
    ModalScript script([&shown](QDialog &D) {
        shown = D.objectName() == QStringLiteral("LegendMgrF");
        D.reject();
    });
    qint32 result = -1;
    EXPECT_EQ(RecKernel->executeCommand(QStringLiteral("setMapLegendItemsByDialog"), 0, result), S_OK);
    EXPECT_EQ(result, 0) << static_cast<TMRCommandManager *>(RecKernel->commandManager().get())->LastError().toStdString();
    EXPECT_TRUE(shown);
}
