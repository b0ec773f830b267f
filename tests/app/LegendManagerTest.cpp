// The legend manager over a map window's legend: its rows, sorting, moves, drops, renaming, closing with and
// without the new order, its remembered column widths and the commands that change layers.
#include "LegendFixture.h"

#include "foundation/uActions.h"
#include "foundation/uFormPlacement.h"
#include "foundation/uImages.h"
#include "outside/uMRCommands.h"
#include "layerdialogs/fLegendMgr.h"
#include "layerdialogs/fMLItemProperties70.h"
#include "legend/uLayerDialogs.h"
#include "platform/uRegistry.h"
#include "support/ModalScript.h"
#include "support/LegendManagerRows.h"
#include "support/TestUi.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QTreeWidget>

namespace {

// Each test starts from a map window's legend with four layers and drives a real manager form
// through its actions, not by screen automation. Open gives a form without a modal loop, so a test
// can look at it between steps. LegendManagerByDialog runs the modal form, and there a ModalScript
// holds the steps to take inside it. The static helpers pack rows and check marks into short
// strings, so one comparison covers the whole order.
class LegendManagerTest : public LegendFixture {
protected:
    QList<TMapLegendItem_ *> Layers; // A, B, C, D from the top

    void SetUp() override
    {
        LegendFixture::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function. Without this check
        // the lines below would run on a database and legend that may not exist.
        if (HasFatalFailure())
            return;
        // The same database is opened a second time under another name, so D is a points layer
        // like A but has a different data source. The type sort test needs this tie.
        TDataItem_ *copy = OpenDatabase(Database->Entry.query<ITSimpleFeatureEntry>()->itemPath(),
                                        QStringLiteral("copy"));
        Layers = AddLayers(Legend, {Points, Lines, Areas, copy->FindTableByName(QStringLiteral("points"))});
        // The loop below indexes four layers, so a shorter list has to stop the test here.
        ASSERT_EQ(Layers.size(), 4);
        const char *names[] = {"A", "B", "C", "D"};
        for (int i = 0; i < 4; ++i)
            Layers[i]->Description = QLatin1String(names[i]);
        RegisterLayerDialogs();
    }

    // The dialog hooks are static and outlive a test. One test stores a lambda there that refers
    // to its own local variable, so the two hooks are cleared and the standard dialogs registered
    // again before the base class takes the legend down.
    void TearDown() override
    {
        TLayerDialogs::TMLItemsMinMaxScaleF = nullptr;
        TLayerDialogs::TMLItemsRasterEdgesF = nullptr;
        RegisterLayerDialogs();
        LegendFixture::TearDown();
    }

    // FillRows has to be called here because the form is not run by LegendManagerByDialog. Column
    // widths and localized captions are not loaded either; tests that need them call
    // LoadColumnWidths or LocalizeCaptions themselves.
    std::unique_ptr<TLegendMgrF> Open()
    {
        auto form = std::make_unique<TLegendMgrF>(nullptr, Legend);
        form->FillRows();
        return form;
    }

    // Joins the first column from the top row down. It reads clearly because the layers have
    // one-letter names: "BCAD" means B is the top row.
    static QString Rows(TLegendMgrF &F)
    {
        QString names;
        for (int i = 0; i < F.lvItems->topLevelItemCount(); ++i)
            names += F.lvItems->topLevelItem(i)->text(0);
        return names;
    }
    // The event goes straight to the viewport and is handled before sendEvent returns, so the
    // caller can check the result on the next line. At is in viewport coordinates. A move reports
    // no held buttons, like plain hovering, while a press reports the left one.
    static void Mouse(TLegendMgrF &F, QEvent::Type Type, const QPoint &At)
    {
        QWidget *viewport = F.lvItems->viewport();
        QMouseEvent e(Type, At, viewport->mapToGlobal(At), Qt::LeftButton,
                      Type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &e);
    }
    // The result is in viewport coordinates, as Mouse expects. The form should be laid out first,
    // which is why the mouse test resizes and shows it before asking.
    static QPoint RowCentre(TLegendMgrF &F, int Row)
    {
        return F.lvItems->visualItemRect(F.lvItems->topLevelItem(Row)).center();
    }
    // The texts of the manager's log lines (level 64, source "IMapWindow"), without their prefix.
    QStringList ManagerLog() const
    {
        QStringList texts;
        const QString prefix = QStringLiteral("setMapLegendItemsByDialog - ");
        for (const QString &line : LogText().split(QLatin1Char('\n'))) {
            // A log line is split at tabs: field 0 is the level, field 3 the source and field 4
            // the text. Lines with fewer than five fields are skipped before those indexes are
            // read.
            const QStringList f = line.split(QLatin1Char('\t'));
            if (f.size() > 4 && f[3] == QLatin1String("IMapWindow") && f[4].startsWith(prefix)) {
                // The level is checked, not used as a filter, so a manager line written at another
                // level fails the test instead of dropping out of the list unnoticed.
                EXPECT_EQ(f[0], QStringLiteral("64")) << line.toStdString();
                texts << f[4].mid(prefix.size());
            }
        }
        return texts;
    }
    // One character for each sort action, in the order of the list below: "x" if checked, "." if
    // not. Sorting by type, code 3, gives "...x..", and "......" means that no sort is in force.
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
    // Code 0 stands for the legend's own order, which is how a newly filled manager starts.
    EXPECT_EQ(f->SortCode, 0);
    EXPECT_EQ(Checked(*f), QStringLiteral("x....."));
    QTreeWidgetItem *a = f->lvItems->topLevelItem(0);
    EXPECT_EQ(TLegendMgrF::LayerOfRow(a), Layers[0]);
    EXPECT_EQ(a->text(1), App->LanguageManager()->getText(QStringLiteral("txYes")));
    EXPECT_EQ(a->text(2), App->LanguageManager()->getText(QStringLiteral("txPoints")));
    EXPECT_EQ(a->text(3), static_cast<TDataItem_ *>(Layers[0]->GetDataTreeItem())->GetFullPath());
    EXPECT_EQ(a->text(4), static_cast<TDataItem_ *>(Layers[0]->GetDataTreeItem())->GetSourcePath());
    EXPECT_EQ(f->minimumSize(), QSize(320, 200));
    EXPECT_EQ(f->objectName(), QStringLiteral("LegendMgrF"));
}

// One layer's entry is rewritten for each case, and LegendMgrRowKind is asked directly, without a
// form. In the table the supplement changes the image of kind 1 only, and the geometry type tells
// the layers of kind 2 apart. An unknown kind, or an unknown geometry within kind 2, gives no text
// key and image -1.
TEST_F(LegendManagerTest, RowKindsGiveTypeAndImage)
{
    struct Case {
        qint32 Kind, Geometry, Supplement;
        const char *Key;
        int Image;
    };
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
        // fromLatin1 turns a null pointer into a null string, so the cases without a key can be
        // compared like the others.
        EXPECT_EQ(QString::fromLatin1(k.TypeKey), QString::fromLatin1(c.Key)) << c.Kind << " " << c.Supplement;
        EXPECT_EQ(k.Image, c.Image) << c.Kind << " " << c.Supplement;
    }
}

TEST_F(LegendManagerTest, MovesKeepTheSelectedRowsTogether)
{
    auto f = Open();
    // The flag is cleared first, so that finding it set afterwards shows the move itself marked
    // the project as changed.
    App->Project->SetChanged(false);
    SelectManagerRows(*f, QStringLiteral("ABC"));
    f->acMoveUp->trigger();
    // The result equals moving each selected row up one place from the top down: A is already
    // first and stays, B passes A (BACD), then C passes A (BCAD). A selection touching the edge is
    // therefore still rearranged.
    EXPECT_EQ(Rows(*f), QStringLiteral("BCAD"));
    // 255 marks an order made by hand. It matches no sort action, so none stays checked.
    EXPECT_EQ(f->SortCode, 255);
    EXPECT_EQ(Checked(*f), QStringLiteral("......"));
    EXPECT_TRUE(App->Project->Changed());

    f->acSortByLayers->trigger();
    EXPECT_EQ(Rows(*f), QStringLiteral("ABCD"));
    SelectManagerRows(*f, QStringLiteral("BCD"));
    f->acMoveDown->trigger();
    // The mirror of the move up, worked from the bottom: D is last and stays, C passes it (ABDC),
    // then B passes it (ADBC).
    EXPECT_EQ(Rows(*f), QStringLiteral("ADBC"));
    EXPECT_EQ(f->lvItems->selectedItems().size(), 3);

    f->acSortByLayers->trigger();
    SelectManagerRows(*f, QStringLiteral("A"));
    f->acMoveUp->trigger();
    EXPECT_EQ(Rows(*f), QStringLiteral("ABCD"));

    SelectManagerRows(*f, QStringLiteral("BD"));
    f->acBringToFront->trigger();
    // Rows sent to an end keep their order among themselves: B stays above D here, and B above A
    // when they go to the back below.
    EXPECT_EQ(Rows(*f), QStringLiteral("BDAC"));
    SelectManagerRows(*f, QStringLiteral("BA"));
    f->acSendToBack->trigger();
    EXPECT_EQ(Rows(*f), QStringLiteral("DCBA"));
    // Rows only: the legend keeps its order until the window closes.
    EXPECT_EQ(LegendDescriptions(*Legend), QStringLiteral("ABCD"));
}

TEST_F(LegendManagerTest, ColumnClicksToggleTheDirection)
{
    auto f = Open();
    Layers[0]->Description = QStringLiteral("c");
    Layers[2]->Description = QStringLiteral("a");
    // A row holds its own copy of the layer's texts, so after a direct change to Description it
    // must be refreshed before sorting can see the new name.
    f->UpdateRow(f->lvItems->topLevelItem(0));
    f->UpdateRow(f->lvItems->topLevelItem(2));
    // Names compare without case.
    f->SortBy(1);
    // The names are now c, B, a, D. A comparison that minded case would put the capitals first and
    // give "BDac".
    EXPECT_EQ(Rows(*f), QStringLiteral("aBcD"));
    EXPECT_EQ(Checked(*f), QStringLiteral(".x...."));
    // Asking for the code already in force flips its sign, from 1 to -1, and a negative code sorts
    // descending.
    f->SortBy(1);
    EXPECT_EQ(f->SortCode, -1);
    EXPECT_EQ(Rows(*f), QStringLiteral("DcBa"));
    // The legend order is never reversed.
    f->acSortByLayers->trigger();
    // Triggered twice on purpose: a second request would reverse any other sort, but code 0 has no
    // negative form.
    f->acSortByLayers->trigger();
    EXPECT_EQ(Rows(*f), QStringLiteral("cBaD"));
    // After a move no sort is checked and the next click sorts ascending.
    SelectManagerRows(*f, QStringLiteral("D"));
    f->acMoveUp->trigger();
    EXPECT_EQ(Checked(*f), QStringLiteral("......"));
    f->SortBy(1);
    EXPECT_EQ(f->SortCode, 1);
}

TEST_F(LegendManagerTest, DropsGoBeforeTheUpperHalf)
{
    // The arguments are the pointer's y and the row's top and bottom. The middle is (10 + 21) / 2
    // = 15.5 and must not be rounded down, or y = 15 in the next check would count as the lower
    // half.
    EXPECT_TRUE(LegendMgrDropBefore(10, 10, 21));
    EXPECT_TRUE(LegendMgrDropBefore(15, 10, 21));  // 15 < 15.5
    EXPECT_FALSE(LegendMgrDropBefore(16, 10, 21));
    EXPECT_FALSE(LegendMgrDropBefore(15, 10, 20)); // exactly half: after
}

TEST_F(LegendManagerTest, RenameToEmptyKeepsTheName)
{
    auto f = Open();
    QTreeWidgetItem *b = f->lvItems->topLevelItem(1);
    // Changing the row's text is itself the rename: the form passes it to the layer at once, with
    // no confirming step. An empty text is refused, and the old name is put back into the row too.
    b->setText(0, QStringLiteral("Roads"));
    EXPECT_EQ(Layers[1]->Description, QStringLiteral("Roads"));
    b->setText(0, QString());
    EXPECT_EQ(Layers[1]->Description, QStringLiteral("Roads"));
    EXPECT_EQ(b->text(0), QStringLiteral("Roads"));
}

TEST_F(LegendManagerTest, ClosingAppliesTheOrderUnlessClose2)
{
    ModalScript script;
    // The steps must be queued before the dialog opens, because LegendManagerByDialog does not
    // return until the form has closed.
    script.form([](QDialog &D) {
        auto &f = static_cast<TLegendMgrF &>(D);
        SelectManagerRows(f, QStringLiteral("A"));
        f.acSendToBack->trigger();
        // The rows stand as BCDA at this point. acClose2 drops that order, so the legend still
        // reads ABCD, yet the call returns true just as it does after btClose.
        f.acClose2->trigger();
    });
    EXPECT_TRUE(LegendManagerByDialog(nullptr, Legend));
    EXPECT_EQ(LegendDescriptions(*Legend), QStringLiteral("ABCD"));

    script.form([](QDialog &D) {
        auto &f = static_cast<TLegendMgrF &>(D);
        SelectManagerRows(f, QStringLiteral("AB"));
        f.acSendToBack->trigger();
        f.lvItems->setColumnWidth(2, 77);
        click(f, QStringLiteral("btClose"));
    });
    EXPECT_TRUE(LegendManagerByDialog(nullptr, Legend));
    EXPECT_EQ(LegendDescriptions(*Legend), QStringLiteral("CDAB"));
    TRegistry reg;
    // Opened without permission to create it, so the key being there shows that closing the form
    // wrote it.
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\Mirel Software\\Mirel 2001\\Settings\\LegendMgrF"), false));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Column2")), 77);
    // All five widths are stored, not just the one that was changed.
    for (int c = 0; c < 5; ++c)
        EXPECT_TRUE(reg.ValueExists(QStringLiteral("Column") + QString::number(c)));

    // Without a legend the call still reports success.
    EXPECT_TRUE(LegendManagerByDialog(nullptr, nullptr));
}

TEST_F(LegendManagerTest, LegendOpensTheManager)
{
    ModalScript script;
    bool shown = false;
    script.form([&shown](QDialog &D) {
        shown = true;
        EXPECT_EQ(D.objectName(), QStringLiteral("LegendMgrF"));
        // The form has to be closed from inside the script, or ShowLegendManager would not return.
        D.reject();
    });
    Legend->ShowLegendManager();
    EXPECT_TRUE(shown);
}

TEST_F(LegendManagerTest, VisibilityDeletionAndCommandStates)
{
    auto f = Open();
    // An empty string selects no rows, the state in which the commands tested next must be
    // disabled.
    SelectManagerRows(*f, QString());
    f->UpdateCommandStates();
    EXPECT_FALSE(f->acProperties->isEnabled());
    EXPECT_FALSE(f->acMoveUp->isEnabled());
    SelectManagerRows(*f, QStringLiteral("AB"));
    // The states are brought up to date by hand, so the checks do not depend on when the form
    // would do it. With A (points) and B (lines) selected, the commands for those two kinds are
    // enabled and the one for areas is not.
    f->UpdateCommandStates();
    EXPECT_TRUE(f->acProperties->isEnabled());
    EXPECT_TRUE(f->acPoints->isEnabled());
    EXPECT_TRUE(f->acLines->isEnabled());
    EXPECT_FALSE(f->acAreas->isEnabled());
    EXPECT_FALSE(f->acRasEdges->isEnabled());
    EXPECT_TRUE(f->acZnackyDBF->isEnabled());

    App->Project->SetChanged(false);
    // Visibility acts on the layers immediately, unlike the row order, which waits for the window
    // to close.
    f->acNotVisible->trigger();
    EXPECT_FALSE(Layers[0]->Visible());
    EXPECT_FALSE(Layers[1]->Visible());
    EXPECT_TRUE(Layers[2]->Visible());
    EXPECT_EQ(f->lvItems->topLevelItem(0)->text(1), App->LanguageManager()->getText(QStringLiteral("txNo")));
    EXPECT_TRUE(App->Project->Changed());

    SelectManagerRows(*f, QStringLiteral("C"));
    // Deletion reaches the legend at once too: it reads ABD while the form is still open.
    f->acDelete->trigger();
    EXPECT_EQ(Rows(*f), QStringLiteral("ABD"));
    EXPECT_EQ(LegendDescriptions(*Legend), QStringLiteral("ABD"));
}

TEST_F(LegendManagerTest, MixedKindsOpenTheScaleDialog)
{
    auto f = Open();
    QList<TMapLegendItem_ *> got;
    // The hook replaces the real dialog and records the layers it is given. Points, lines and
    // areas selected together must arrive in one call, in row order.
    TLayerDialogs::TMLItemsMinMaxScaleF = [&got](QWidget *, ILayerDialogsHost *, const QList<TMapLegendItem_ *> &L) {
        got = L;
        return false;
    };
    SelectManagerRows(*f, QStringLiteral("ABC"));
    f->acProperties->trigger();
    EXPECT_EQ(got, QList<TMapLegendItem_ *>({Layers[0], Layers[1], Layers[2]}));
}

TEST_F(LegendManagerTest, MoveModeAsksOnEmptySpace)
{
    auto f = Open();
    // Tall enough to leave empty space under the four rows, which the clicks below the list rely
    // on.
    f->resize(500, 400);
    f->show();
    SelectManagerRows(*f, QStringLiteral("A"));
    f->acMoveAfter->trigger();
    EXPECT_EQ(f->MoveMode, 1);
    EXPECT_FALSE(f->acProperties->isEnabled());
    // The application's cursor 1004 over a row that can take the marked rows, the no-drop cursor elsewhere.
    QWidget *viewport = f->lvItems->viewport();
    // The cursor changes as soon as the mode starts, before any mouse movement.
    EXPECT_EQ(f->ListCursor(), LegendMgrMoveCursor);
    EXPECT_EQ(viewport->cursor().shape(), Qt::BitmapCursor);
    Mouse(*f, QEvent::MouseMove, RowCentre(*f, 0)); // the marked row itself
    EXPECT_EQ(f->ListCursor(), LegendMgrNoDropCursor);
    EXPECT_EQ(viewport->cursor().shape(), Qt::ForbiddenCursor);
    Mouse(*f, QEvent::MouseMove, RowCentre(*f, 2));
    EXPECT_EQ(f->ListCursor(), LegendMgrMoveCursor);
    EXPECT_EQ(viewport->cursor().shape(), Qt::BitmapCursor);

    ModalScript script;
    // The answer is queued first because the question is asked while the mouse press is still
    // being handled.
    script.answer(mrYes);
    const QPoint below(5, viewport->height() - 2);
    Mouse(*f, QEvent::MouseMove, below);
    EXPECT_EQ(f->ListCursor(), LegendMgrNoDropCursor);
    Mouse(*f, QEvent::MouseButtonPress, below);
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_EQ(script.messages().at(0).Text, App->LanguageManager()->getText(QStringLiteral("msLMgrNoSelectLayer")));
    EXPECT_EQ(script.messages().at(0).Title, App->LanguageManager()->getText(QStringLiteral("txQuestion")));
    // Yes keeps the mode going with A still marked, so the next press on a row can finish the
    // move.
    EXPECT_EQ(f->MoveMode, 1);
    EXPECT_TRUE(f->lvItems->topLevelItem(0)->isSelected());

    // The press lands on C in "after" mode, so A goes directly below C: ABCD becomes BCAD, and the
    // mode and its cursor end.
    Mouse(*f, QEvent::MouseButtonPress, RowCentre(*f, 2));
    EXPECT_EQ(f->MoveMode, 0);
    EXPECT_EQ(f->ListCursor(), 0);
    EXPECT_EQ(viewport->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(Rows(*f), QStringLiteral("BCAD"));

    // No on the question ends the mode; the marked rows stay selected.
    SelectManagerRows(*f, QStringLiteral("D"));
    f->acMoveBefore->trigger();
    script.answer(mrNo);
    Mouse(*f, QEvent::MouseButtonPress, below);
    EXPECT_EQ(f->MoveMode, 0);
    EXPECT_TRUE(f->lvItems->topLevelItem(3)->isSelected());
    EXPECT_EQ(Rows(*f), QStringLiteral("BCAD"));
}

TEST_F(LegendManagerTest, KernelCommandOpensTheActiveWindowsManager)
{
    ASSERT_NE(App->Actions()->FindAction(QStringLiteral("setMapLegendItemsByDialog")), nullptr);
    App->ShowWindowObject(Window);
    // The command finds its legend through the active map window, so this has to hold before the
    // command is tried.
    ASSERT_EQ(App->ActiveMapWindow(), Window);
    // Starts at -1 so that reading 0 afterwards shows the call really stored a value; result below
    // does the same.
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

TEST_F(LegendManagerTest, SortByTypeTakesLayerOrderThenDataSourceThenName)
{
    // C of a kind outside the project's layer order (position -1); A and D points (0), B lines (4).
    Layers[2]->MainEntry->setProperty(QStringLiteral("Kind"), OleVariant(qint32(9)));
    // These three checks fix the positions the expected orders rest on: C before all others, A and
    // D level, B last.
    ASSERT_EQ(Layers[2]->LayerOrderIndex(), -1);
    ASSERT_EQ(Layers[0]->LayerOrderIndex(), Layers[3]->LayerOrderIndex());
    ASSERT_LT(Layers[0]->LayerOrderIndex(), Layers[1]->LayerOrderIndex());
    // Opened only after the kind was changed, because the rows take their texts when they are
    // filled.
    auto f = Open();
    EXPECT_EQ(f->lvItems->topLevelItem(2)->text(2), QString()); // no type text for the unknown kind
    // A and D tie on the position: the data source decides ("copy" before "shp").
    ASSERT_LT(f->lvItems->topLevelItem(3)->text(3), f->lvItems->topLevelItem(0)->text(3));
    f->acSortByType->trigger();
    EXPECT_EQ(f->SortCode, 3);
    EXPECT_EQ(Checked(*f), QStringLiteral("...x.."));
    // C comes first with -1, D precedes A through its data source, and B is last. Descending is
    // the exact reverse, ties included: BADC.
    EXPECT_EQ(Rows(*f), QStringLiteral("CDAB"));
    f->SortBy(3); // the type column clicked: descending
    EXPECT_EQ(f->SortCode, -3);
    EXPECT_EQ(Rows(*f), QStringLiteral("BADC"));

    // Same position and data source: the name decides.
    QTreeWidgetItem a(*f->lvItems->topLevelItem(1)), d(*f->lvItems->topLevelItem(2));
    // The copies carry the row's data, including its link to the layer, but belong to no tree.
    // Their texts can be changed below without renaming a layer.
    ASSERT_EQ(TLegendMgrF::LayerOfRow(&a), Layers[0]);
    ASSERT_EQ(TLegendMgrF::LayerOfRow(&d), Layers[3]);
    d.setText(3, a.text(3));
    EXPECT_LT(TLegendMgrF::CompareRows(&a, &d, 3), 0);
    EXPECT_GT(TLegendMgrF::CompareRows(&a, &d, -3), 0);
    d.setText(0, QStringLiteral("a")); // names compare without case
    EXPECT_EQ(TLegendMgrF::CompareRows(&a, &d, 3), 0);
    // The hand-made order's code 255 falls under the same rule.
    EXPECT_EQ(TLegendMgrF::CompareRows(&a, &d, 6), 0); // a code above 5 makes all rows equal
}

TEST_F(LegendManagerTest, ZoomToSelectedGivesEachLayerItsShownStateBack)
{
    // A on but out of its range, B off, C selected.
    Layers[0]->MainEntry->setProperty(QStringLiteral("MinScale"), OleVariant(qint32(50000)));
    // -1 is the state of a layer that is switched on but hidden by the scale.
    ASSERT_EQ(Layers[0]->GetVisibilityState(), -1);
    Layers[1]->SetVisible(false);
    auto f = Open();
    EXPECT_EQ(f->lvItems->topLevelItem(0)->text(1), App->LanguageManager()->getText(QStringLiteral("txByScale")));
    f->acZoomToSelected->setVisible(true); // as the creator shows it
    SelectManagerRows(*f, QStringLiteral("C"));
    f->UpdateCommandStates();
    ASSERT_TRUE(f->acZoomToSelected->isEnabled());
    // Cleared so that only calls caused by the command are examined.
    Control()->Calls.clear();
    f->acZoomToSelected->trigger();
    EXPECT_TRUE(Control()->Calls.contains(QStringLiteral("FitAll()")));
    // A comes back as 1 although the scale hides it: what is restored is whether the layer was
    // switched on, not whether it could be seen. B, switched off before, stays at 0.
    EXPECT_EQ(EntryInt(Layers[0]->MainEntry, "Shown"), 1);
    EXPECT_EQ(EntryInt(Layers[1]->MainEntry, "Shown"), 0);
    EXPECT_EQ(EntryInt(Layers[2]->MainEntry, "Shown"), 1);
    EXPECT_EQ(EntryInt(Layers[3]->MainEntry, "Shown"), 1);
    // The map was redrawn after the zoom.
    const qsizetype fit = Control()->Calls.indexOf(QStringLiteral("FitAll()"));
    bool redrawn = false;
    // The search starts after FitAll, so a redraw made before the zoom does not count.
    for (qsizetype i = fit + 1; i < Control()->Calls.size(); ++i)
        redrawn = redrawn || Control()->Calls[i].startsWith(QLatin1String("Redraw("));
    EXPECT_TRUE(redrawn) << Control()->Calls.join(QLatin1Char(' ')).toStdString();
}

TEST_F(LegendManagerTest, LogLinesFollowTheDialog)
{
    // The mask must contain 64, the level at which the manager writes its lines.
    App->Options->Common()->SetLogFileEvents(16 | 64);
    ModalScript script;
    // Two forms are queued, one for each LegendManagerByDialog call below: the first is closed
    // with btClose, the second with btRefresh.
    for (const char *button : {"btClose", "btRefresh"})
        script.form([button](QDialog &D) { click(D, QLatin1String(button)); });
    EXPECT_TRUE(LegendManagerByDialog(nullptr, Legend));
    QStringList expected{QStringLiteral("create dialog"), QStringLiteral("items count: 4")};
    for (const char *name : {"A", "B", "C", "D"})
        expected << QStringLiteral("before update item: ") + QLatin1String(name)
                 << QStringLiteral("after update item: ") + QLatin1String(name);
    expected << QStringLiteral("show dialog") << QStringLiteral("close dialog");
    EXPECT_EQ(ManagerLog(), expected);
    // btRefresh: one more line after closing.
    EXPECT_TRUE(LegendManagerByDialog(nullptr, Legend));
    // The log still holds the first run, so the full sequence is expected twice before the extra
    // line.
    EXPECT_EQ(ManagerLog(), expected + expected + QStringList{QStringLiteral("refresh")});
}

TEST_F(LegendManagerTest, PlacementAndColumnWidthsFromTheRegistry)
{
    const QString key = FormPlacementKey + QStringLiteral("\\LegendMgrF");
    // The first half tests the defaults, which a key left by an earlier run would spoil.
    ASSERT_FALSE(TRegistry().KeyExists(key));
    QWidget *main = PlacementMainForm();
    ASSERT_NE(main, nullptr);
    // Without the key: 500 x 350, centred on the main form; each column as wide as its texts.
    QList<int> first;
    {
        auto f = Open();
        f->LoadColumnWidths();
        EXPECT_EQ(f->size(), QSize(500, 350));
        const QRect m = main->frameGeometry();
        // 250 and 175 are half of the default 500 x 350, so the two centres coincide.
        EXPECT_EQ(f->pos(), QPoint(m.left() + m.width() / 2 - 250, m.top() + m.height() / 2 - 175));
        for (int c = 0; c < 5; ++c) {
            first << f->lvItems->columnWidth(c);
            // A column is at least 10 wide and never narrower than its header needs.
            EXPECT_GE(f->lvItems->columnWidth(c), std::max(10, f->lvItems->header()->sectionSizeHint(c)));
        }
    }
    // With it: widths of integer values only; values of another type and missing ones keep their first width.
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(key, true));
    reg.WriteInteger(QStringLiteral("Column0"), 123);
    reg.WriteString(QStringLiteral("Column1"), QStringLiteral("99"));
    // Read as a little-endian integer these four bytes would be 99, so the test shows that the
    // value's type decides, not its size.
    const char bytes[4] = {99, 0, 0, 0};
    reg.WriteBinaryData(QStringLiteral("Column2"), bytes, 4);
    reg.WriteInteger(QStringLiteral("Column4"), 5); // below the minimum
    reg.CloseKey();
    auto f = Open();
    f->LoadColumnWidths();
    EXPECT_EQ(f->lvItems->columnWidth(0), 123);
    EXPECT_EQ(f->lvItems->columnWidth(1), first.value(1));
    EXPECT_EQ(f->lvItems->columnWidth(2), first.value(2));
    // The stored 5 is raised to the minimum of 10, not ignored as the values of other types are.
    EXPECT_EQ(f->lvItems->columnWidth(4), 10);
}

TEST_F(LegendManagerTest, RowsAndCommandsShowTheCataloguePictures)
{
    TImageList_ *images = App->ImageList();
    ASSERT_NE(images, nullptr);
    const auto same = [images](const QIcon &Shown, int Image) {
        QIcon expected;
        // A name missing from the image list counts as a mismatch, so two absent pictures cannot
        // pass as equal.
        if (!images->GetIcon(LegendMgrImageName(Image), expected))
            return false;
        return !Shown.isNull() && Shown.pixmap(16).toImage() == expected.pixmap(16).toImage();
    };
    auto f = Open();
    f->LocalizeCaptions();
    // The rows: points, lines, areas, points.
    const int rowImages[] = {12, 13, 14, 12};
    for (int i = 0; i < 4; ++i) {
        // The row keeps its image number in the role after Qt::UserRole, next to the icon made
        // from it.
        EXPECT_EQ(f->lvItems->topLevelItem(i)->data(0, Qt::UserRole + 1).toInt(), rowImages[i]);
        EXPECT_TRUE(same(f->lvItems->topLevelItem(i)->icon(0), rowImages[i])) << i;
    }
    // Every numbered command and the submenus (3: order, 10: sort).
    for (QAction *a : {f->acProperties, f->acDelete, f->acMoveDown, f->acMoveUp, f->acBringToFront, f->acSendToBack,
                       f->acVisible, f->acNotVisible, f->acRefresh, f->acPoints, f->acBinRasters, f->acColRasters,
                       f->acHelp})
        EXPECT_TRUE(same(a->icon(), a->data().toInt())) << a->objectName().toStdString();
    for (const char *name : {"miMove", "miMove2", "miMove3"})
        EXPECT_TRUE(same(f->findChild<QMenu *>(QLatin1String(name))->menuAction()->icon(), 3)) << name;
    for (const char *name : {"miSort", "miSort2"})
        EXPECT_TRUE(same(f->findChild<QMenu *>(QLatin1String(name))->menuAction()->icon(), 10)) << name;
    EXPECT_TRUE(f->acRasEdges->icon().isNull());
    // Every number 1 to 23 has a picture in the standard environment.
    for (int i = 1; i <= 23; ++i)
        EXPECT_GE(images->GetImageIndex(LegendMgrImageName(i)), 0) << i;
    // The numbers just outside 1 to 23 give an empty name, which marks both ends of the range.
    EXPECT_TRUE(LegendMgrImageName(0).isEmpty());
    EXPECT_TRUE(LegendMgrImageName(24).isEmpty());
}

TEST_F(LegendManagerTest, AnUnavailableLayerIsListedMovesWithTheOthersAndLeavesTheMapsOrder)
{
    // A layer kept as the project file had it (its data is not there) at the top of the legend: K A B C D.
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(QStringLiteral("<MapLegendItem Type=\"3\" Data=\"gone\" Parent=\"nowhere\" "
                                              "Description=\"K\"><ViewEntry><Kind dtv=\"3\" Value=\"2\"/>"
                                              "<GeometryType dtv=\"3\" Value=\"3\"/></ViewEntry></MapLegendItem>")));
    TMapLegendItem_ *kept = Legend->AddKeptLayer(doc.documentElement(), QStringLiteral("away"));
    ASSERT_NE(kept, nullptr);
    ASSERT_EQ(LegendDescriptions(*Legend), QStringLiteral("KABCD"));
    // The map's entries, from the uppermost, by the layers' captions.
    const auto drawn = [&] {
        QString order;
        const ComPtr<IViewColl> coll = Legend->ViewColl();
        // Index 0 is the lowest entry on the map, so counting down gives the order from the top. A
        // layer without an entry of its own is passed over, which is why K does not appear in the
        // result.
        for (qint32 i = coll->Count() - 1; i >= 0; --i)
            for (TMapLegendItem_ *layer : Legend->Items)
                if (layer->MainEntry && coll->Item(OleVariant(i)).get() == layer->MainEntry.get())
                    order += layer->Description;
        return order;
    };
    ASSERT_EQ(drawn(), QStringLiteral("ABCD"));

    ModalScript script;
    script.form([](QDialog &D) {
        auto &f = static_cast<TLegendMgrF &>(D);
        EXPECT_EQ(Rows(f), QStringLiteral("KABCD"));
        // Its properties do not open; it moves, and the layers move past it.
        SelectManagerRows(f, QStringLiteral("K"));
        f.acProperties->trigger();
        // Traced: K goes down twice (ABKCD), A goes to the back (BKCDA), D goes up one (BKDCA).
        f.acMoveDown->trigger();
        f.acMoveDown->trigger();
        SelectManagerRows(f, QStringLiteral("A"));
        f.acSendToBack->trigger();
        SelectManagerRows(f, QStringLiteral("D"));
        f.acMoveUp->trigger();
        EXPECT_EQ(Rows(f), QStringLiteral("BKDCA"));
        click(f, QStringLiteral("btClose"));
    });
    EXPECT_TRUE(LegendManagerByDialog(nullptr, Legend));
    // Asking for the unavailable layer's properties is ignored without any message.
    EXPECT_EQ(script.messages().size(), 0);
    EXPECT_EQ(LegendDescriptions(*Legend), QStringLiteral("BKDCA"));
    EXPECT_EQ(drawn(), QStringLiteral("BDCA")) << "the map draws the others in the legend's order";

    // One layer at a time, up and down past the unavailable one and to either end.
    Legend->GetItemByIndex(2)->MoveUp();        // D above K
    EXPECT_EQ(LegendDescriptions(*Legend), QStringLiteral("BDKCA"));
    // The index counts places after the layer has been taken out: without B the legend is DKCA,
    // and B enters at 3, giving DKCBA.
    Legend->GetItemByIndex(0)->MoveToIndex(3, true);
    EXPECT_EQ(LegendDescriptions(*Legend), QStringLiteral("DKCBA"));
    EXPECT_EQ(drawn(), QStringLiteral("DCBA"));
    // Sending the unavailable layer to both ends changes its place in the legend but not what the
    // map draws.
    kept->BringToFront();
    kept->SendToBack();
    EXPECT_EQ(LegendDescriptions(*Legend), QStringLiteral("DCBAK"));
    EXPECT_EQ(drawn(), QStringLiteral("DCBA"));

    // A duplicate of the window keeps it too; removed, it is no longer written.
    TMapWindow_ *copy = NewWindow();
    ASSERT_NE(copy, nullptr);
    copy->Legend->CopyFrom(Legend);
    EXPECT_EQ(LegendDescriptions(*copy->Legend), QStringLiteral("DCBAK"));
    EXPECT_TRUE(copy->Legend->GetItemByIndex(4)->Unavailable());
    Legend->DeleteItem(kept);
    QDomDocument saved;
    QDomElement window = saved.createElement(QStringLiteral("MapWindow"));
    saved.appendChild(window);
    ASSERT_TRUE(Legend->SaveToXML(saved, window));
    // Four elements remain, for D, C, B and A; the element K was loaded from is not written back.
    EXPECT_EQ(window.elementsByTagName(QStringLiteral("MapLegendItem")).count(), 4);
}
