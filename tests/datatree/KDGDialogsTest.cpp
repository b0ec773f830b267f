// The cartodiagram list window, the editor and the segment dialogs driven by their controls: new, edit and delete
// on the project's list, the editor's enabled states, segment commands and write-back, and the samples.
#include "NamedEntry.h"
#include "project/ProjectTestSupport.h"

#include "datatree/uDataTree.h"
#include "foundation/ButtonsEx.h"
#include "foundation/ColorTable.h"
#include "foundation/uSysColors.h"
#include "outside/uMRCoClasses.h"
#include "outside/uMRDataMgr.h"
#include "outside/uMRKDGDef.h"
#include "outsidedraw/uMRKDGDraw.h"
#include "platform/uProgramInfo.h"
#include "project/fEditKDG.h"
#include "project/fEditKDGSegment.h"
#include "project/fExpressList.h"
#include "project/fKDGGetHatch.h"
#include "project/fKDGGetLine.h"
#include "project/fKDGList.h"
#include "project/uExpressionList.h"
#include "project/uKDGList.h"
#include "project/uKDGPictures.h"
#include "support/CellPixels.h"
#include "support/DataFixtures.h"
#include "support/ModalScript.h"
#include "support/TestUi.h"

#include <QAbstractButton>
#include <QAction>
#include <QFontDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QTemporaryDir>
#include <QToolBar>
#include <QTreeWidget>

namespace {

// Plays a user's steps in the cartodiagram dialogs and compares the outcome with the stored
// definitions, the messages and what the dialogs asked of the host. The handler given to a
// ModalScript constructor takes the first dialog; handlers queued with form() take the following
// ones in the order they open, nested ones included, so each must be queued in that order and
// before its dialog appears. TKDGHost plays the application and records calls, while
// KDGDialogsTest joins it to a project and has definitions created as TRefusingDef, which the
// global Refuse can make fail.
struct TKDGHost : TTestProjectHost {
    TDataTree_ Tree;
    TDataItem_ *TableItem = nullptr;
    TMRProject_ *Project = nullptr;
    int Modified = 0;
    QList<qint32> Refreshed;
    // Numbers that UsesKDG reports as shown by a layer; the list window refuses to delete these.
    QList<qint32> InUse;
    QList<TColor> Palette{0x112233, 0x445566};
    int PaletteCalls = 0;

    TKDGHost()
    {
        // Loads the English texts, so that Lang can supply the wording the tests expect in
        // messages and labels.
        KernelObject->languageManager()->addFromFolder(ProgramFolder() + QStringLiteral("/languages"),
                                                       QStringLiteral("*.en"));
        // AddChild returns the child it added, so the chain ends at the table and TableItem is
        // "roads", not "db". AddItem stores the same two names in a definition; they have to agree
        // or the editor would not find this item.
        TableItem = Tree.ProjectItem()
                        ->AddChild(di_database, ComPtr<IUnknown>(new TNamedEntry(QStringLiteral("db"))))
                        ->AddChild(di_table, ComPtr<IUnknown>(new TNamedEntry(QStringLiteral("roads"))));
    }
    IProjectDataTree *ProjectDataTree() override { return &Tree; }
    TMRProject_ *GetProject() override { return Project; }
    TMRProject_ *MarkProjectModified() override
    {
        ++Modified;
        return Project;
    }
    // Goes round the palette: calls 0, 1 and 2 give 0x112233, 0x445566 and 0x112233 again. Two new
    // segments in a row therefore get different colours, which shows that each one asked the host
    // for its own.
    TColor NextLayerColor() override { return Palette.at(PaletteCalls++ % Palette.size()); }
    bool UsesKDG(qint32 Number) override { return InUse.contains(Number); }
    void RefreshKDG(qint32 Number) override { Refreshed << Number; }
    QString Lang(const char *Key) { return LanguageManager()->getText(QLatin1String(Key)); }
};

// Sets the current item and the selection alike, after clearing the old selection, because a tree
// widget keeps the two apart. Row must exist, as the item is used unchecked.
void SelectRow(QWidget &Form, const char *List, int Row)
{
    auto *lv = findControl<QTreeWidget>(Form, QLatin1String(List));
    lv->clearSelection();
    lv->setCurrentItem(lv->topLevelItem(Row));
    lv->topLevelItem(Row)->setSelected(true);
}

int RowCount(QWidget &Form, const char *List)
{
    return findControl<QTreeWidget>(Form, QLatin1String(List))->topLevelItemCount();
}

TMRKDGSegment Segment(const QString &Expression, TColor Main)
{
    TMRKDGSegment s;
    s.Expression = Expression;
    s.MainColor = Main;
    return s;
}

// addSegment makes the segment and hands back its index, which the setters then need. The
// assertion ends this helper alone, so after a refusal no setter runs with a bad index, but the
// calling test goes on.
void AddSegment(IMRKDGDef &Def, const TMRKDGSegment &S)
{
    qint32 index = -1, result = 0;
    ASSERT_EQ(Def.addSegment(index, result), S_OK);
    Def.setSegmentExpression(index, S.Expression);
    Def.setSegmentExpressionName(index, S.ExpressionName);
    Def.setSegmentDescription(index, S.Description);
    Def.setSegmentMainColor(index, S.MainColor);
    Def.setSegmentSecondColor(index, S.SecondColor);
    Def.setSegmentHatch(index, S.Hatch);
    Def.setSegmentLineColor(index, S.LineColor);
    Def.setSegmentLineStyle(index, S.LineStyle);
    Def.setSegmentLineWidth(index, S.LineWidth);
}

// Gives the expressions in stored order, a short form that is enough to check a reordering or a
// deletion.
QStringList Expressions(IMRKDGDef &Def)
{
    QStringList out;
    for (const TMRKDGSegment &s : Def.data().Segments)
        out << s.Expression;
    return out;
}

// A definition that refuses new segments (a negative index) while Refuse is set.
bool Refuse = false;
// The switch is a global and not a member because the dialogs create definitions themselves, and a
// test holds no pointer to the copy an open editor works with.
class TRefusingDef : public TMRKDGDef {
public:
    HRESULT addSegment(qint32 &Index, qint32 &Result) override
    {
        if (!Refuse)
            return TMRKDGDef::addSegment(Index, Result);
        Index = -1;
        Result = -1;
        // The call itself still succeeds; the refusal is told through the two values of -1. A
        // caller that looked at the HRESULT alone would take the segment as added.
        return S_OK;
    }
};

class KDGDialogsTest : public ProjectTest {
protected:
    // Declared ahead of Host and Project so that the replacement is in place before they are built
    // and outlasts them, members being destroyed in reverse order.
    TComClassOverride Definitions{PROGID_MRKDGDEF,
                                  [] { return ComPtr<IUnknown>(static_cast<IMRKDGDef *>(new TRefusingDef)); }};
    TKDGHost Host;
    TMRProject_ Project;

    void SetUp() override
    {
        ProjectTest::SetUp();
        // A global keeps its value from one test to the next, so it is cleared here and once more
        // in TearDown, in case a script ended between setting and clearing it.
        Refuse = false;
        // The link is needed both ways: the project reaches the application through Host, and the
        // dialogs get the project from Host.GetProject. The named expression Area added below is
        // what ">Area<" in an expression box refers to.
        Project.AttachApplication(&Host);
        Host.Project = &Project;
        Project.Expressions1()->Add(QStringLiteral("Area"), QStringLiteral("AREA * 2"), QString());
    }

    void TearDown() override
    {
        Refuse = false;
        ProjectTest::TearDown();
    }

    TKDGList_ &List() { return *Project.KDGList(); }

    // A cartodiagram in the project's list with that id and three segments A, B, C.
    TKDGItem_ *AddItem(qint32 Id, bool WithTable = false)
    {
        auto item = std::make_unique<TKDGItem_>();
        IMRKDGDef &d = *item->Definition;
        d.setName(QStringLiteral("kdg %1").arg(Id));
        d.setKdgId(Id);
        d.setType(2);
        d.setC1(2.5);
        // Has a thousands digit and a fraction on purpose: the editor has to show it as
        // "1,234.500".
        d.setC2(1234.5);
        if (WithTable) {
            d.setDatabaseName(QStringLiteral("db"));
            d.setTableName(QStringLiteral("roads"));
        }
        for (const char *e : {"A", "B", "C"})
            AddSegment(d, Segment(QLatin1String(e), 0x0000FF));
        // The pointer is taken before the move, which empties item. The list owns the cartodiagram
        // from then on, so the returned pointer holds until the list is cleared or that entry is
        // deleted.
        TKDGItem_ *raw = item.get();
        List().Append(std::move(item));
        return raw;
    }
};

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// The list window

TEST_F(KDGDialogsTest, NewCartodiagramTakesTheNextFreeIdAndCancelAddsNothing)
{
    // The expected number is the smallest one not taken, not the highest plus one: with 1, 2 and 4
    // present the new cartodiagram becomes 3. With the editor cancelled the row and the list entry
    // must both be missing.
    struct Case {
        QList<qint32> Existing;
        bool EditorOk;
        qint32 ExpectedId; // 0: nothing added
    } cases[] = {
        {{}, true, 1},
        {{1, 2, 4}, true, 3},
        {{}, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ExpectedId);
        List().Clear();
        for (qint32 id : c.Existing)
            AddItem(id);
        // Reset after the existing items are added, so that the count covers the window's own
        // work.
        Host.Modified = 0;
        // Starts at a value no list can have, so a script that did not run is noticed.
        int rows = -1;
        QString shown;
        ModalScript script([&](QDialog &form) {
            // Returns after the name, table and editor dialogs have closed, so the row can be read
            // straight away while the list window is still open.
            Trigger(form, "acAdd");
            rows = RowCount(form, "lvKDG");
            // The new row shows its cartodiagram at once.
            const auto *lv = findControl<QTreeWidget>(form, "lvKDG");
            if (const QTreeWidgetItem *row = lv->currentItem(); row && c.ExpectedId)
                shown = row->text(0) + QLatin1Char('|') + row->text(1) + QLatin1Char('|') + row->text(2);
        });
        // Queued in the order the dialogs open: name, table, editor. The table chooser is answered
        // with None, which is why both the table and the database name are expected to be empty.
        // All three dialogs appear even when the editor is cancelled in the end.
        script.form([](QDialog &form) {
                  setText(form, "eName", QStringLiteral("Pop"));
                  setText(form, "eDescr", QStringLiteral("people"));
                  click(form, "btOK");
              })
            .form([](QDialog &form) { click(form, "btNone"); })
            .form([&](QDialog &form) { click(form, c.EditorOk ? "btOK" : "btCancel"); });
        EXPECT_EQ(ShowKDGListWindow(nullptr, &Host), 0);
        EXPECT_EQ(script.formsShown(),
                  QStringList({"KDGListF", "KDGNameF", "GetTableF", "EditKDGF"}));
        // For example three existing items plus the new one give four; after a cancel the count
        // stays at the number of existing ones.
        const int expectedCount = int(c.Existing.size()) + (c.ExpectedId ? 1 : 0);
        ASSERT_EQ(List().Count(), expectedCount);
        EXPECT_EQ(rows, expectedCount);
        EXPECT_EQ(Host.Modified, c.ExpectedId ? 1 : 0);
        EXPECT_EQ(shown, c.ExpectedId ? QStringLiteral("Pop|people|0") : QString());
        if (c.ExpectedId) {
            IMRKDGDef &d = *List().GetItem(List().Count() - 1)->Definition;
            EXPECT_EQ(d.kdgId(), c.ExpectedId);
            EXPECT_EQ(d.name(), QStringLiteral("Pop"));
            EXPECT_EQ(d.description(), QStringLiteral("people"));
            EXPECT_EQ(d.tableName(), QString());
            EXPECT_EQ(d.databaseName(), QString());
        }
    }
}

// The row of a new cartodiagram is readable at once, chosen as it is: its name, description and segment count are
// drawn in a colour that stands out from the row's background, after New in the toolbar and OK in the editor.
TEST_F(KDGDialogsTest, NewRowIsDrawnReadableAtOnce)
{
    AddItem(1)->Definition->setDescription(QStringLiteral("the older one"));
    QList<int> oldRow, newRow;
    QString texts;
    ModalScript script([&](QDialog &form) {
        // Shown for real, since the test looks at painted pixels and not just at item data.
        form.show();
        auto *lv = findControl<QTreeWidget>(form, "lvKDG");
        auto *toolbar = findControl<QToolBar>(form, "tbKDG");
        // The toolbar's own button is clicked instead of triggering the action, so the window goes
        // through the same focus and repaint steps as with a mouse click.
        auto *button = qobject_cast<QAbstractButton *>(toolbar->widgetForAction(form.findChild<QAction *>("acAdd")));
        ASSERT_NE(button, nullptr);
        button->click();
        // Lets pending repaints run before the pixels are counted.
        processEvents();
        ASSERT_EQ(lv->topLevelItemCount(), 2);
        QTreeWidgetItem *row = lv->topLevelItem(1);
        EXPECT_TRUE(row->isSelected());
        texts = row->text(0) + QLatin1Char('|') + row->text(1) + QLatin1Char('|') + row->text(2);
        for (int c = 0; c < 3; ++c) {
            oldRow << contrastingPixels(lv, lv->topLevelItem(0), c);
            newRow << contrastingPixels(lv, row, c);
        }
    });
    // The dialogs nest here: acNewSeg in the third handler opens the segment dialog, the fourth
    // handler fills it in, and only then does the third go on to click OK. That one segment gives
    // the "1" at the end of the expected texts.
    script.form([](QDialog &form) {
              setText(form, "eName", QStringLiteral("Population"));
              setText(form, "eDescr", QStringLiteral("people per area"));
              click(form, "btOK");
          })
        .form([](QDialog &form) { click(form, "btNone"); })
        .form([](QDialog &form) {
            Trigger(form, "acNewSeg");
            click(form, "btOK");
        })
        .form([](QDialog &form) {
            setText(form, "eExpression", QStringLiteral("POP"));
            click(form, "btOK");
        });
    ShowKDGListWindow(nullptr, &Host);
    EXPECT_EQ(texts, QStringLiteral("Population|people per area|1"));
    // Guards the indexing below; both lists are filled in the same loop, so the size of one
    // answers for the other.
    ASSERT_EQ(newRow.size(), 3);
    for (int c = 0; c < 3; ++c) {
        SCOPED_TRACE(c);
        EXPECT_GT(oldRow[c], 5) << "an unselected row's text";
        EXPECT_GT(newRow[c], 5) << "the new, selected row's text";
    }
}

TEST_F(KDGDialogsTest, NewCartodiagramOnATableStoresItsNames)
{
    ModalScript script([](QDialog &form) { Trigger(form, "acAdd"); });
    IProjectDataItem *editorTable = nullptr;
    script.form([](QDialog &form) { click(form, "btOK"); })
        .form([&](QDialog &form) {
            auto *lv = findControl<QTreeWidget>(form, "lvData");
            // Row 0 is the database "db" and its first child the table "roads", the one pair the
            // host puts into its tree.
            QTreeWidgetItem *table = lv->topLevelItem(0)->child(0);
            ASSERT_NE(table, nullptr);
            lv->setCurrentItem(table);
            click(form, "btOK");
        })
        .form([&](QDialog &form) {
            editorTable = static_cast<TEditKDGF &>(form).Table;
            click(form, "btOK");
        });
    ShowKDGListWindow(nullptr, &Host);
    ASSERT_EQ(List().Count(), 1);
    EXPECT_EQ(editorTable, Host.TableItem);
    // The definition keeps names and not a pointer to the item, so the table has to be looked up
    // by name whenever the cartodiagram is edited later.
    EXPECT_EQ(List().GetItem(0)->Definition->databaseName(), QStringLiteral("db"));
    EXPECT_EQ(List().GetItem(0)->Definition->tableName(), QStringLiteral("roads"));
}

TEST_F(KDGDialogsTest, DeleteRefusesACartodiagramALayerShowsAndTheNextNewOneReusesTheId)
{
    AddItem(1);
    AddItem(5);
    // Row 1 holds number 5 and is refused; row 0 holds number 1 and is removed. The single beep
    // and single message thus come from the refusal, and the successful deletion accounts for the
    // one modification.
    Host.InUse = {5};
    ModalScript script([&](QDialog &form) {
        SelectRow(form, "lvKDG", 1);
        Trigger(form, "acDelete"); // in use: beep and message
        EXPECT_EQ(RowCount(form, "lvKDG"), 2);
        SelectRow(form, "lvKDG", 0);
        Trigger(form, "acDelete"); // no question
        EXPECT_EQ(RowCount(form, "lvKDG"), 1);
        EXPECT_FALSE(form.findChild<QAction *>("acDelete")->isEnabled()); // no row is chosen for the user
    });
    ShowKDGListWindow(nullptr, &Host);
    EXPECT_EQ(script.beeps(), 1);
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_EQ(script.messages().at(0).Text, Host.Lang("msNoDeleteKDG"));
    EXPECT_EQ(script.messages().at(0).Icon, 16);
    EXPECT_EQ(script.messages().at(0).Title, QString());
    ASSERT_EQ(List().Count(), 1);
    EXPECT_EQ(List().GetItem(0)->Definition->kdgId(), 5);
    EXPECT_EQ(Host.Modified, 1);
    // Number 1 became free with the deletion while 5 is still taken, so the search for a free
    // number starts over at 1 and does not continue at 6.
    EXPECT_EQ(List().NextFreeID(), 1);
}

TEST_F(KDGDialogsTest, EditFindsTheTableRefreshesTheLayersAndShowsTheNewCounts)
{
    AddItem(7, true);
    AddItem(8); // its table is not open: no context
    QList<IProjectDataItem *> tables;
    QStringList counts;
    ModalScript script([&](QDialog &form) {
        // Each pass opens an editor of its own: row 0 is answered by deleteFirstRow, row 1 by the
        // handler that cancels. The count is read right after the editor closes, so it shows
        // whether the row was updated then.
        for (int row : {0, 1}) {
            SelectRow(form, "lvKDG", row);
            Trigger(form, "acEdit");
            counts << findControl<QTreeWidget>(form, "lvKDG")->topLevelItem(row)->text(2);
        }
    });
    auto deleteFirstRow = [&](QDialog &form) {
        tables << static_cast<TEditKDGF &>(form).Table;
        SelectRow(form, "lvSegments", 0);
        Trigger(form, "acDelSeg");
        click(form, "btOK");
    };
    script.form(deleteFirstRow).form([&](QDialog &form) {
        tables << static_cast<TEditKDGF &>(form).Table;
        click(form, "btCancel");
    });
    ShowKDGListWindow(nullptr, &Host);
    // The first cartodiagram stored "db" and "roads" and gets the host's item; the second stored
    // no names and gets null. Only the accepted edit may change a count (3 to 2), refresh layers
    // or mark the project as modified.
    EXPECT_EQ(tables, QList<IProjectDataItem *>({Host.TableItem, nullptr}));
    EXPECT_EQ(counts, QStringList({"2", "3"}));
    EXPECT_EQ(Host.Refreshed, QList<qint32>({7}));
    EXPECT_EQ(Host.Modified, 1);
}

TEST_F(KDGDialogsTest, FailingWriteBackLeavesTheDefinitionAsItWas)
{
    TKDGItem_ *item = AddItem(3);
    // A copy of the whole definition, so the later comparison also covers the type and the
    // description box changed in the editor, not just the segments.
    const TMRKDGData before = item->Definition->data();
    ModalScript script([&](QDialog &form) {
        SelectRow(form, "lvKDG", 0);
        Trigger(form, "acEdit");
    });
    script.form([](QDialog &form) {
        selectItem(form, "cbType", 6);
        check(form, "cbDescriptionV");
        // Set at the last moment, because AddItem and the opening of the editor have to work
        // normally before the write-back is made to fail.
        Refuse = true; // the copy refuses its first segment
        click(form, "btOK");
    });
    ShowKDGListWindow(nullptr, &Host);
    Refuse = false;
    EXPECT_EQ(item->Definition->data(), before);
    EXPECT_EQ(script.messages().size(), 1);
    EXPECT_EQ(script.messages().at(0).Icon, 16);
    // A failed write-back must not reach the host either: no layer is redrawn and the project does
    // not count as modified.
    EXPECT_EQ(Host.Refreshed, QList<qint32>());
    EXPECT_EQ(Host.Modified, 0);
}

// ---------------------------------------------------------------------------------------------------------------
// The editor

TEST_F(KDGDialogsTest, EditorEnablesControlsByTypeAndDiameterKind)
{
    // The flags say which control groups a type leaves enabled. The diameter expression needs two
    // things, a type with a diameter and diameter kind 5: for type 2 it is on with kind 5 and off
    // with kind 4, while for type 1 it stays off even with kind 5.
    struct Case {
        int Type;
        bool Horizontal, Shadow, Diameter;
    } cases[] = {
        {0, true, false, true}, {1, true, false, false}, {2, true, true, true}, {3, true, true, false},
        {4, true, true, true},  {5, true, true, false},  {6, false, false, true},
    };
    TKDGItem_ *item = AddItem(1);
    ModalScript script([&](QDialog &form) {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.Type);
            selectItem(form, "cbType", c.Type);
            // Kind 5 is chosen again for each type, because the previous round may have ended on
            // kind 4, which would switch the expression box off by itself.
            selectItem(form, "cbDiameter", 5);
            EXPECT_EQ(isEnabled(form, "cbHor"), c.Horizontal);
            EXPECT_EQ(isEnabled(form, "cbShadow"), c.Shadow);
            EXPECT_EQ(isEnabled(form, "seDepth"), c.Shadow);
            EXPECT_EQ(isEnabled(form, "laDepth"), c.Shadow);
            EXPECT_EQ(isEnabled(form, "cbDiameter"), c.Diameter);
            EXPECT_EQ(isEnabled(form, "eDiameterExp"), c.Diameter);
            EXPECT_EQ(isEnabled(form, "btDiameterExp"), c.Diameter);
            if (c.Diameter) {
                selectItem(form, "cbDiameter", 4);
                EXPECT_FALSE(isEnabled(form, "eDiameterExp"));
            }
        }
        EXPECT_FALSE(isVisible(form, "seSideAngle"));
        selectItem(form, "cbFnc", 3);
        EXPECT_EQ(text(form, "laFncDescr"), Host.Lang("caMLIKDGFncDescr3"));
        click(form, "btCancel");
    });
    EXPECT_FALSE(EditKDG(nullptr, &Host, item, nullptr));
}

TEST_F(KDGDialogsTest, UntouchedOkKeepsOutOfRangeValuesAndTheSideAngle)
{
    TKDGItem_ *item = AddItem(1);
    IMRKDGDef &d = *item->Definition;
    // These values have no entry in their lists, so the lists show no selection. OK must not write
    // that missing selection back as -1: type 9 has to be 9 afterwards.
    d.setType(9);
    d.setAlignment(12);
    d.setDiameterKind(-3);
    d.setValuesKind(8);
    d.setFunction(7);
    // The side angle has a hidden control, so the user can't have changed it and its value must
    // come through unaltered.
    d.setSideAngle(400);
    d.setDiameterExpression(QStringLiteral("POP"));
    d.setDescriptionExpression(QStringLiteral("NAME"));
    // Names an expression the project does not have. The box still shows it between the marks, and
    // OK keeps both the name and the text stored beside it.
    d.setDescriptionExpressionName(QStringLiteral("Gone"));
    d.setDescriptionFontStyle(9);
    const TMRKDGData before = d.data();
    ModalScript script([&](QDialog &form) {
        for (const char *list : {"cbType", "cbAlign", "cbDiameter", "cbVal", "cbFnc"})
            EXPECT_EQ(currentIndex(form, QLatin1String(list)), -1) << list;
        EXPECT_EQ(text(form, "laFncDescr"), QString());
        EXPECT_EQ(text(form, "eC2"), QStringLiteral("1,234.500"));
        EXPECT_EQ(text(form, "eDescription"), QStringLiteral(">Gone<"));
        EXPECT_EQ(RowCount(form, "lvSegments"), 3);
        click(form, "btOK");
    });
    ASSERT_TRUE(EditKDG(nullptr, &Host, item, nullptr));
    EXPECT_EQ(d.data(), before);
}

TEST_F(KDGDialogsTest, ExpressionBoxesWriteNamesAndTexts)
{
    // Text between ">" and "<" is a name. A known name brings the text from the project's list, so
    // Area gives "AREA * 2"; an unknown name is stored while the old text stays. Text without the
    // marks becomes the expression and clears the name. Empty marks clear the name and keep the
    // old text.
    struct Case {
        QString Box;
        QString Name, Text;
    } cases[] = {
        {">Area<", "Area", "AREA * 2"},
        {">Gone<", "Gone", "OLD"},
        {"LEN * 2", "", "LEN * 2"},
        {"><", "", "OLD"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Box.toStdString());
        TKDGItem_ item;
        item.Definition->setDiameterExpression(QStringLiteral("OLD"));
        item.Definition->setDescriptionExpression(QStringLiteral("OLD"));
        ModalScript script([&](QDialog &form) {
            setText(form, "eDescription", c.Box);
            click(form, "btOK");
        });
        // Belongs to the second EditKDG call below: one script serves both runs, and its handlers
        // are used up in order.
        script.form([&](QDialog &form) {
            // Must come before the text is set, as kind 5 is the choice that enables the diameter
            // expression box.
            selectItem(form, "cbDiameter", 5);
            setText(form, "eDiameterExp", c.Box);
            click(form, "btOK");
        });
        // The description box first, then (on a second run) the diameter box.
        ASSERT_TRUE(EditKDG(nullptr, &Host, &item, nullptr));
        EXPECT_EQ(item.Definition->descriptionExpressionName(), c.Name);
        EXPECT_EQ(item.Definition->descriptionExpression(), c.Text);
        ASSERT_TRUE(EditKDG(nullptr, &Host, &item, nullptr));
        EXPECT_EQ(item.Definition->diameterExpressionName(), c.Name);
        EXPECT_EQ(item.Definition->diameterExpression(), c.Text);
    }
}

TEST_F(KDGDialogsTest, BadConstantRefusesOkWithTheBoxFocused)
{
    TKDGItem_ *item = AddItem(1);
    ModalScript script([&](QDialog &form) {
        setText(form, "eC2", QStringLiteral("12x"));
        // The first OK is refused, so the same handler carries on in the same open dialog,
        // corrects both boxes and clicks OK again. Exactly one message is expected, from the first
        // click.
        click(form, "btOK");
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(form.focusWidget(), findControl(form, "eC2"));
        setText(form, "eC1", QStringLiteral("-3.25"));
        // The comma is taken as a thousands separator, so this reads as 1000.5.
        setText(form, "eC2", QStringLiteral("1,000.5"));
        click(form, "btOK");
    });
    ASSERT_TRUE(EditKDG(nullptr, &Host, item, nullptr));
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_EQ(script.messages().at(0).Text, QStringLiteral("'12x' is not a valid number."));
    EXPECT_EQ(item->Definition->c1(), -3.25);
    EXPECT_EQ(item->Definition->c2(), 1000.5);
}

TEST_F(KDGDialogsTest, SegmentRowsGiveTheOrderAndCancelLeavesTheDefinition)
{
    // Starting from A, B, C: moving A down gives B, A, C and sending it to the back gives B, C, A.
    // In the cancelled case deleting A leaves B, C and bringing row 1 to the front gives C, B,
    // none of which may reach the definition.
    struct Case {
        const char *Name;
        std::function<void(QDialog &)> Edit;
        bool Ok;
        QStringList Expected;
    } cases[] = {
        {"to the front", [](QDialog &f) { SelectRow(f, "lvSegments", 2); Trigger(f, "acBringToFront"); }, true,
         {"C", "A", "B"}},
        {"down and to the back",
         [](QDialog &f) {
             SelectRow(f, "lvSegments", 0);
             Trigger(f, "acMoveDown");
             // The selection has to follow the moved row; otherwise the next command would act on
             // the segment that took its place.
             EXPECT_EQ(currentIndex(f, "lvSegments"), 1);
             Trigger(f, "acSendToBack");
             EXPECT_FALSE(f.findChild<QAction *>("acMoveDown")->isEnabled());
             EXPECT_TRUE(f.findChild<QAction *>("acMoveUp")->isEnabled());
         },
         true, {"B", "C", "A"}},
        {"all deleted",
         [](QDialog &f) {
             for (int i = 0; i < 3; ++i) {
                 // Row 0 each time, since the remaining rows move up after a deletion.
                 SelectRow(f, "lvSegments", 0);
                 Trigger(f, "acDelSeg");
             }
         },
         true, {}},
        {"cancel after edits",
         [](QDialog &f) {
             SelectRow(f, "lvSegments", 0);
             Trigger(f, "acDelSeg");
             SelectRow(f, "lvSegments", 1);
             Trigger(f, "acBringToFront");
         },
         false, {"A", "B", "C"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TKDGItem_ item;
        for (const char *e : {"A", "B", "C"})
            AddSegment(*item.Definition, Segment(QLatin1String(e), 0x00FF00));
        const TMRKDGData before = item.Definition->data();
        ModalScript script([&](QDialog &form) {
            c.Edit(form);
            click(form, c.Ok ? "btOK" : "btCancel");
        });
        EXPECT_EQ(EditKDG(nullptr, &Host, &item, nullptr), c.Ok);
        EXPECT_EQ(Expressions(*item.Definition), c.Expected);
        // The order of the expressions was already checked; after a cancel the remaining fields
        // must be unchanged as well.
        if (!c.Ok) {
            EXPECT_EQ(item.Definition->data(), before);
        }
    }
}

TEST_F(KDGDialogsTest, NewSegmentTakesThePaletteColourAndEditWritesBack)
{
    TKDGItem_ item;
    QList<TColor> offered;
    ModalScript script([&](QDialog &form) {
        Trigger(form, "acNewSeg");
        Trigger(form, "acNewSeg");
        EXPECT_EQ(RowCount(form, "lvSegments"), 2);
        EXPECT_EQ(itemText(form, "lvSegments", 0), QStringLiteral(">Area<"));
        SelectRow(form, "lvSegments", 1);
        Trigger(form, "acEditSeg");
        EXPECT_EQ(findControl<QTreeWidget>(form, "lvSegments")->topLevelItem(1)->text(1), QStringLiteral("edited"));
        click(form, "btOK");
    });
    // Builds one handler for each new segment. Expression is captured by value because the handler
    // runs long after this call has returned, while offered is shared to collect the colours in
    // the order they were given.
    auto newSegment = [&](const QString &Expression) {
        return [&offered, Expression](QDialog &form) {
            auto &f = static_cast<TEditKDGSegmentF &>(form);
            offered << f.MainColor;
            EXPECT_EQ(f.LineStyle, 1);
            EXPECT_EQ(f.Hatch, 0);
            EXPECT_EQ(f.SecondColor, clBlack);
            setText(form, "eExpression", Expression);
            setText(form, "eDescription", QStringLiteral("d"));
            click(form, "btOK");
        };
    };
    script.form(newSegment(QStringLiteral(">Area<")))
        .form(newSegment(QStringLiteral("LEN")))
        .form([](QDialog &form) {
            EXPECT_EQ(text(form, "eExpression"), QStringLiteral("LEN"));
            setText(form, "eDescription", QStringLiteral("edited"));
            // Opens the line dialog, which the next queued handler answers; the OK after it is
            // clicked once that dialog has closed.
            click(form, "btBorder");
            click(form, "btOK");
        })
        .form([](QDialog &form) {
            EXPECT_EQ(currentIndex(form, "lbStyle"), 1);
            selectItem(form, "lbStyle", 3);
            setText(form, "seWidth", QStringLiteral("4"));
            click(form, "btOK");
        });
    ASSERT_TRUE(EditKDG(nullptr, &Host, &item, nullptr));
    // One colour for each acNewSeg, in palette order. Editing the second segment afterwards must
    // not take another.
    EXPECT_EQ(offered, QList<TColor>({0x112233, 0x445566}));
    const TMRKDGData d = item.Definition->data();
    ASSERT_EQ(d.Segments.size(), 2);
    EXPECT_EQ(d.Segments[0].ExpressionName, QStringLiteral("Area"));
    // The box held ">Area<", and the text was filled in from the project's named expression.
    EXPECT_EQ(d.Segments[0].Expression, QStringLiteral("AREA * 2"));
    EXPECT_EQ(d.Segments[0].MainColor, 0x112233u);
    EXPECT_EQ(d.Segments[0].LineStyle, 1);
    EXPECT_EQ(d.Segments[0].Hatch, 0);
    EXPECT_EQ(d.Segments[1].Expression, QStringLiteral("LEN"));
    EXPECT_EQ(d.Segments[1].ExpressionName, QString());
    EXPECT_EQ(d.Segments[1].Description, QStringLiteral("edited"));
    EXPECT_EQ(d.Segments[1].LineStyle, 3);
    EXPECT_EQ(d.Segments[1].LineWidth, 4);
}

// A segment whose expression does not parse against the cartodiagram's table, or names a column the table lacks,
// is refused with the expression editor's message and the dialog stays open; a sound one (typed or named) closes it.
TEST_F(KDGDialogsTest, SegmentWithABrokenExpressionIsRefused)
{
    // A real shape file is needed here, because whether a column exists can't be judged from a
    // bare named entry. The folder lives as long as this object, so it is declared before
    // everything that reads from it.
    QTemporaryDir dir(TestTempFolder() + QStringLiteral("/kdgseg-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    TTestDataBuilder builder(dir.path());
    ComPtr<ITSimpleFeatureEntry> shapes = CoTSimpleFeatureEntry::Create();
    shapes->setProvider(PROVIDER_SHP);
    shapes->setItemPath(builder.ShapeFolder());
    shapes->setName(QStringLiteral("shp"));
    // The entry has to be connected before its tables can be found by name.
    shapes->connect(1);
    ComPtr<ITSimpleFeatureTable> areas = shapes->findTableByName(QStringLiteral("areas"));
    ASSERT_TRUE(areas);
    TDataItem_ *table = Host.Tree.ProjectItem()
                            ->AddChild(di_database, ComPtr<IUnknown>(shapes))
                            ->AddChild(di_table, ComPtr<IUnknown>(areas));
    ASSERT_EQ(Host.KernelObject->dataCollection()->insert(0, ComPtr<ITDataEntry>(shapes)), S_OK);
    Project.Expressions1()->Add(QStringLiteral("Good"), QStringLiteral("@AREA * 2"), QString());
    // Its syntax is correct but the column is missing from the table, so it is refused only when
    // the name is resolved and checked against the columns.
    Project.Expressions1()->Add(QStringLiteral("Broken"), QStringLiteral("@NOPE + 1"), QString());

    const struct {
        const char *Expression;
        bool Accepted;
    } cases[] = {
        {"@AREA + @CNT", true}, {">Good<", true},  {"", true},
        {"@NOPE + 1", false},   {"@AREA +", false}, {">Broken<", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Expression);
        bool openAfterOK = false;
        ModalScript script([&](QDialog &form) {
            setText(form, "eExpression", QString::fromUtf8(c.Expression));
            click(form, "btOK");
            openAfterOK = form.isVisible();
            // After a refusal the dialog is still open with the focus on the expression, and the
            // handler has to close it itself. A sound expression has already closed it.
            if (openAfterOK) {
                EXPECT_EQ(form.focusWidget(), findControl(form, "eExpression"));
                click(form, "btCancel");
            }
        });
        TColor main = clRed, second = clBlack, line = clBlack;
        qint32 width = 0, style = 1, hatch = 0;
        // Marks the caller's value, to show that a refused and cancelled dialog does not write to
        // it.
        QString description, expression = QStringLiteral("kept");
        const bool ok = EditKDGSegment(nullptr, &Host, main, table, description, expression, width, style, line,
                                       hatch, second);
        EXPECT_EQ(ok, c.Accepted);
        // An accepted entry comes back exactly as typed, marks included: ">Good<" is returned as
        // ">Good<" and not as "@AREA * 2".
        EXPECT_EQ(expression, c.Accepted ? QString::fromUtf8(c.Expression) : QStringLiteral("kept"));
        EXPECT_EQ(openAfterOK, !c.Accepted);
        if (c.Accepted) {
            EXPECT_TRUE(script.messages().isEmpty());
        } else {
            ASSERT_EQ(script.messages().size(), 1);
            EXPECT_FALSE(script.messages().at(0).Text.isEmpty());
            EXPECT_EQ(script.messages().at(0).Icon, MB_ICONERROR);
        }
    }
}

// A named expression renamed in the list window is shown by its new name wherever a cartodiagram names it: in the
// project's cartodiagrams when the window was opened on its own, and in an open editor's rows and boxes when the
// window came from a segment dialog's "...". Names are followed by the expression's ID, so a swap of two names
// swaps the references; the expressions' texts stay.
TEST_F(KDGDialogsTest, RenamedExpressionIsShownByItsNewName)
{
    // The swap goes by way of a third name. References to Area and Len become Tmp and Len, then
    // Tmp and Area, and finally Len and Area. Replacing names by plain text comparison could merge
    // the two; following the ID keeps them apart.
    struct Case {
        const char *Title;
        QList<std::pair<const char *, const char *>> Renames; // in the order the user renames
        QStringList Expected; // segment 0, segment 1, diameter and description names after the renames
    } cases[] = {
        {"one renamed", {{"Area", "Surface"}}, {"Surface", "Len", "Surface", "Len"}},
        {"two swapped", {{"Area", "Tmp"}, {"Len", "Area"}, {"Tmp", "Len"}}, {"Len", "Area", "Len", "Area"}},
        {"case only", {{"Len", "LEN"}}, {"Area", "LEN", "Area", "LEN"}},
    };
    // Segment 2 has no name. It serves as a check that renaming leaves unnamed expressions alone.
    auto fill = [](IMRKDGDef &Def) {
        TMRKDGSegment area = Segment(QStringLiteral("AREA * 2"), clRed);
        area.ExpressionName = QStringLiteral("Area");
        TMRKDGSegment len = Segment(QStringLiteral("LEN"), clBlue);
        len.ExpressionName = QStringLiteral("Len");
        AddSegment(Def, area);
        AddSegment(Def, len);
        AddSegment(Def, Segment(QStringLiteral("C"), clGreen));
        Def.setDiameterExpression(QStringLiteral("AREA * 2"));
        Def.setDiameterExpressionName(QStringLiteral("Area"));
        Def.setDescriptionExpression(QStringLiteral("LEN"));
        Def.setDescriptionExpressionName(QStringLiteral("Len"));
    };
    auto names = [](IMRKDGDef &Def) {
        const TMRKDGData d = Def.data();
        // value() gives an empty segment when the index is out of range, so a lost segment shows
        // as a failed comparison and does not end the test run.
        return QStringList({d.Segments.value(0).ExpressionName, d.Segments.value(1).ExpressionName,
                            d.DiameterExpressionName, d.DescriptionExpressionName});
    };
    auto texts = [](IMRKDGDef &Def) {
        const TMRKDGData d = Def.data();
        return QStringList({d.Segments.value(0).Expression, d.Segments.value(1).Expression,
                            d.Segments.value(2).Expression, d.DiameterExpression, d.DescriptionExpression});
    };
    const QStringList expectedTexts({"AREA * 2", "LEN", "C", "AREA * 2", "LEN"});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Title);
        // The previous case renamed these expressions, so each case begins again with Area and
        // Len.
        Project.Expressions1()->Clear();
        Project.Expressions1()->Add(QStringLiteral("Area"), QStringLiteral("AREA * 2"), QString());
        Project.Expressions1()->Add(QStringLiteral("Len"), QStringLiteral("LEN"), QString());
        auto rename = [&c](QDialog &list, ModalScript &Script) {
            auto *lv = findControl<QTreeWidget>(list, "lvExp");
            for (const auto &[from, to] : c.Renames) {
                // The row is looked up anew by its present name for each rename, since the earlier
                // ones have changed the names in the list.
                const QList<QTreeWidgetItem *> rows = lv->findItems(QLatin1String(from), Qt::MatchExactly, 0);
                ASSERT_EQ(rows.size(), 1) << from;
                lv->setCurrentItem(rows.first());
                // Queued just before the click that opens the properties dialog, so it is the next
                // handler in line even when this runs inside other dialogs.
                Script.form([to](QDialog &properties) {
                    setText(properties, "eName", QLatin1String(to));
                    click(properties, "btOK");
                });
                click(list, "btRename");
            }
        };
        auto rowNames = [](QDialog &editor) {
            QStringList out;
            for (int row : {0, 1})
                out << itemText(editor, "lvSegments", row);
            out << text(editor, "eDiameterExp") << text(editor, "eDescription");
            return out;
        };
        QStringList expectedShown;
        for (const QString &name : c.Expected)
            expectedShown << QLatin1Char('>') + name + QLatin1Char('<');

        // The named expressions window on its own: the project's cartodiagrams follow, the editor shows it.
        List().Clear();
        TKDGItem_ *stored = AddItem(1);
        qint32 result = 0;
        // AddItem put A, B and C into the definition; they go first so that the indexes used by
        // names and texts refer to what fill adds.
        ASSERT_EQ(stored->Definition->deleteAllSegments(result), S_OK);
        fill(*stored->Definition);
        {
            // The handler needs the script it belongs to. It captures the pointer variable by
            // reference, and the pointer is set by the time a dialog opens and the handler runs.
            std::unique_ptr<ModalScript> script;
            script = std::make_unique<ModalScript>([&](QDialog &list) {
                rename(list, *script);
                // Clears the choice, so the window returns -2 and not the number of an expression.
                click(list, "btNone");
                click(list, "btOK");
            });
            EXPECT_EQ(ShowExpressListForDataItem(nullptr, &Host, Project.Expressions1(), 0, nullptr, QString()), -2);
        }
        // Checked before an editor has been opened, so the names were changed in the stored
        // definition by the list window itself.
        EXPECT_EQ(names(*stored->Definition), c.Expected);
        EXPECT_EQ(texts(*stored->Definition), expectedTexts);
        QStringList shown;
        {
            ModalScript script([&](QDialog &editor) {
                shown = rowNames(editor);
                click(editor, "btCancel");
            });
            EXPECT_FALSE(EditKDG(nullptr, &Host, stored, nullptr));
        }
        EXPECT_EQ(shown, expectedShown);

        // Renamed through the "..." of a segment dialog while the editor is open on a new cartodiagram (not yet in
        // the project's list): the rows and boxes follow at once, and OK stores the new names.
        Project.Expressions1()->Clear();
        Project.Expressions1()->Add(QStringLiteral("Area"), QStringLiteral("AREA * 2"), QString());
        Project.Expressions1()->Add(QStringLiteral("Len"), QStringLiteral("LEN"), QString());
        // Stands outside the project's list, so an update that went through that list alone would
        // miss it; the open editor has to pass the new names on.
        TKDGItem_ fresh;
        fill(*fresh.Definition);
        QStringList inEditor;
        {
            std::unique_ptr<ModalScript> script;
            script = std::make_unique<ModalScript>([&](QDialog &editor) {
                // The unnamed segment is the one edited, so the names looked at afterwards belong
                // to rows and boxes this dialog did not touch.
                SelectRow(editor, "lvSegments", 2);
                Trigger(editor, "acEditSeg");
                inEditor = rowNames(editor);
                click(editor, "btOK");
            });
            script->form([&](QDialog &segment) {
                // Queued from inside the segment handler, since the list window opens only with
                // the click on "..." below, and rename then queues its own handlers after this
                // one.
                script->form([&](QDialog &list) {
                    rename(list, *script);
                    click(list, "btNone");
                    click(list, "btOK"); // nothing chosen: the box is emptied
                });
                click(segment, "btExpression");
                EXPECT_EQ(text(segment, "eExpression"), QString());
                // Cancelling drops the emptied expression, so segment 2 still has "C" in the
                // expected texts, while the renames stay in force.
                click(segment, "btCancel");
            });
            EXPECT_TRUE(EditKDG(nullptr, &Host, &fresh, nullptr));
        }
        EXPECT_EQ(inEditor, expectedShown);
        EXPECT_EQ(names(*fresh.Definition), c.Expected);
        EXPECT_EQ(texts(*fresh.Definition), expectedTexts);
    }
}

TEST_F(KDGDialogsTest, RefusedNewSegmentGetsNoRow)
{
    TKDGItem_ item;
    AddSegment(*item.Definition, Segment(QStringLiteral("A"), clRed));
    ModalScript script([&](QDialog &form) {
        Refuse = true;
        Trigger(form, "acNewSeg");
        // Switched off again before OK, because writing back adds the segments to a copy and would
        // otherwise be refused too.
        Refuse = false;
        EXPECT_EQ(RowCount(form, "lvSegments"), 1);
        click(form, "btOK");
    });
    // The segment dialog is accepted as usual; the refusal comes afterwards, when the editor adds
    // the segment.
    script.form([](QDialog &form) { click(form, "btOK"); });
    ASSERT_TRUE(EditKDG(nullptr, &Host, &item, nullptr));
    EXPECT_EQ(Expressions(*item.Definition), QStringList({"A"}));
}

TEST_F(KDGDialogsTest, FontDialogSetsNameSizeAndStyleBits)
{
    TKDGItem_ item;
    QString family;
    qint32 style = 0;
    ModalScript script([&](QDialog &form) {
        click(form, "btDescriptionF");
        click(form, "btOK");
    });
    script.form([&](QDialog &form) {
        auto &dialog = static_cast<QFontDialog &>(form);
        QFont f(QStringLiteral("Serif"), 14);
        f.setBold(true);
        f.setStrikeOut(true);
        dialog.setCurrentFont(f);
        // Read back from the dialog, because the family it reports can differ from the one asked
        // for, depending on the fonts installed. The expected values are built from this font.
        const QFont chosen = dialog.currentFont();
        family = chosen.family();
        // Bits 1, 2, 4 and 8 mean bold, italic, underline and strikeout, so bold with strikeout
        // gives 9.
        style = (chosen.bold() ? 1 : 0) | (chosen.italic() ? 2 : 0) | (chosen.underline() ? 4 : 0) |
                (chosen.strikeOut() ? 8 : 0);
        SetModalResult(&form, mrOk);
    });
    ASSERT_TRUE(EditKDG(nullptr, &Host, &item, nullptr));
    EXPECT_EQ(item.Definition->descriptionFontName(), family);
    EXPECT_EQ(item.Definition->descriptionFontSize(), 14);
    EXPECT_EQ(item.Definition->descriptionFontStyle(), style);
    // Makes sure the strikeout set above survived the dialog; the comparison before it would also
    // hold if both sides had lost the bit.
    EXPECT_TRUE(style & 8);
}

// ---------------------------------------------------------------------------------------------------------------
// The hatch and line dialogs, the samples

TEST_F(KDGDialogsTest, HatchDialogSelectsTheCellAndKeepsAHatchOutsideTheTable)
{
    // The table has 54 cells, numbered 0 to 53, so 53 is the last that can be selected. Hatch 60
    // selects nothing and is returned as it came; from -4, choosing cell 7 gives 7.
    struct Case {
        qint32 Start;
        int Choose; // -1: leave the selection
        qint32 Expected;
        int Selected;
    } cases[] = {{53, -1, 53, 53}, {0, 1, 1, 0}, {60, -1, 60, -1}, {-4, 7, 7, -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Start);
        qint32 hatch = c.Start;
        TColor main = clRed, second = clBlue;
        int selected = -2;
        ModalScript script([&](QDialog &form) {
            auto *table = findControl<TColorTable>(form, "ctHatch");
            EXPECT_EQ(table->Items()->Count(), 54);
            EXPECT_EQ(table->ColCount(), 7);
            EXPECT_EQ(table->ItemHeight(), 38);
            selected = table->SelectedItem() ? table->SelectedItem()->Index() : -1;
            if (c.Choose >= 0)
                table->SetSelectedItem(table->Items()->GetItem(c.Choose));
            // This button belongs to the second colour: main has to stay red while second turns
            // yellow.
            findControl<TColorDownButton>(form, "btFColor")->SetColor(clYellow);
            click(form, "btOK");
        });
        ASSERT_TRUE(EditKDGHatch(nullptr, hatch, main, &Host, second));
        EXPECT_EQ(selected, c.Selected);
        EXPECT_EQ(hatch, c.Expected);
        EXPECT_EQ(main, clRed);
        EXPECT_EQ(second, clYellow);
    }
}

TEST_F(KDGDialogsTest, MoreColoursPutsTheChoiceIntoThePalette)
{
    qint32 hatch = 1;
    TColor main = clRed, second = clBlue;
    int paletteBefore = 0, paletteAfter = 0;
    ModalScript script([&](QDialog &form) {
        auto *button = findControl<TColorDownButton>(form, "btBColor");
        paletteBefore = button->Items()->Count();
        // Called directly with the button as its sender. The first call meets the queued
        // cancelColor and the second the queued colour, so the palette must grow by one and not by
        // two.
        button->OnMoreColorsClick(button); // cancelled: nothing changes
        button->OnMoreColorsClick(button);
        paletteAfter = button->Items()->Count();
        click(form, "btOK");
    });
    script.cancelColor().color(0x123456);
    ASSERT_TRUE(EditKDGHatch(nullptr, hatch, main, &Host, second));
    EXPECT_EQ(main, 0x123456u);
    EXPECT_EQ(second, clBlue);
    EXPECT_EQ(paletteAfter, paletteBefore + 1);
}

TEST_F(KDGDialogsTest, LineDialogOffersTenStylesAndAnUnknownStyleGivesMinusOne)
{
    // Styles 0 to 9 have a row. Style 15 has none, and OK then returns -1, unlike the hatch
    // dialog, which keeps a value it can't show.
    struct Case {
        qint32 Start;
        int Selected;
        qint32 Expected;
    } cases[] = {{2, 2, 2}, {0, 0, 0}, {15, -1, -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Start);
        // Above the limit of the width box: it is shown as 16 and comes back as 16 after OK.
        qint32 style = c.Start, width = 20;
        TColor colour = clRed;
        QImage list;
        int selected = -2;
        ModalScript script([&](QDialog &form) {
            auto *lb = findControl<QListWidget>(form, "lbStyle");
            EXPECT_EQ(lb->count(), 10);
            selected = lb->selectedItems().isEmpty() ? -1 : lb->row(lb->selectedItems().first());
            EXPECT_EQ(text(form, "seWidth"), QStringLiteral("16"));
            list = lb->viewport()->grab().toImage();
            click(form, "btOK");
        });
        ASSERT_TRUE(EditKDGLine(nullptr, &Host, colour, width, style));
        EXPECT_EQ(selected, c.Selected);
        EXPECT_EQ(style, c.Expected);
        EXPECT_EQ(width, 16);
        // Item 0 holds the no-border text and no line; item 1 a line in the colour across its middle.
        const QRgb red = KDGColorToArgb(clRed, 255);
        auto count = [&](int y) {
            int n = 0;
            for (int x = 0; x < list.width(); ++x)
                n += list.pixel(x, y) == red;
            return n;
        };
        // Rows are 24 pixels high, so y = 12 runs through the middle of item 0 and 24 + 12 = 36
        // through the middle of item 1. Half the width is enough for the line, which leaves room
        // for margins.
        EXPECT_EQ(count(12), 0);
        EXPECT_GT(count(24 + 12), list.width() / 2);
    }
    // A style the dialog gave back as -1 draws no border.
    QImage image = KDGSegmentPicture(clWhite, clWhite, 0, clBlack, -1, 0);
    // The border colour passed is black, so white at the corner of the filled area means that no
    // border was drawn over it.
    EXPECT_EQ(image.pixel(2, 2), KDGColorToArgb(clWhite, 255));
}

TEST(KDGSamples, SegmentPicturesAndDashes)
{
    const QRgb window = ColorToQColor(clWindow).rgba();
    auto argb = [](TColor c) { return KDGColorToArgb(c, 255); };
    // The picture is 40 by 40 with a margin of two pixels in the window colour, so (1, 1) is
    // margin and (2, 2) the first pixel inside. Width 0 still draws a border, and style 12, beyond
    // the ten styles on offer, is drawn as a solid one. Style 0 leaves the fill visible at the
    // edge whatever the width.
    struct Case {
        const char *Name;
        qint32 Hatch, LineStyle, LineWidth;
        TColor Main, Second;
        QPoint At;
        QRgb Expected;
    } cases[] = {
        {"margin", 0, 1, 0, clRed, clBlue, {1, 1}, window},
        {"solid border, width 0", 0, 12, 0, clRed, clBlue, {2, 20}, argb(clLime)},
        {"solid fill", 0, 1, 0, clRed, clBlue, {20, 20}, argb(clRed)},
        {"no border", 0, 0, 3, clRed, clBlue, {2, 2}, argb(clRed)},
        {"equal colours hatched", 27, 0, 0, clTeal, clTeal, {17, 23}, argb(clTeal)},
    };
    for (const Case &c : cases) {
        const QImage image = KDGSegmentPicture(c.Main, c.Second, c.Hatch, clLime, c.LineStyle, c.LineWidth);
        EXPECT_EQ(image.size(), QSize(40, 40)) << c.Name;
        EXPECT_EQ(image.pixel(c.At), c.Expected) << c.Name;
    }
    // Hatch 1: horizontal lines of the main colour on the second colour.
    const QImage hatched = KDGSegmentPicture(clRed, clBlue, 1, clBlack, 0, 0);
    QSet<QRgb> column;
    // Runs from 2 to 37, which skips the margin at both ends. Equal pixels at x = 5 and x = 30 in
    // each row show that the lines are horizontal, and the set shows that both colours occur.
    for (int y = 2; y < 38; ++y) {
        column.insert(hatched.pixel(20, y));
        EXPECT_EQ(hatched.pixel(5, y), hatched.pixel(30, y)) << y;
    }
    EXPECT_EQ(column, QSet<QRgb>({argb(clRed), argb(clBlue)}));

    // Style 2 at width 2: dashes of 9 and gaps of 3 pen widths.
    QImage line(100, 10, QImage::Format_ARGB32);
    // A new QImage has undefined contents, so it is filled before drawing.
    line.fill(Qt::white);
    {
        // The painter ends with this block, which finishes the drawing before pixels are read.
        QPainter p(&line);
        DrawKDGLineSample(p, clBlack, 2, 2, 0, 5, 100, 5);
    }
    // Finds the row with the most black pixels, since a line two pixels wide may lie on either
    // side of y = 5. The start at -1 lets the first row count even if it is empty, and among equal
    // rows the first one is kept.
    int y = 0, most = -1;
    for (int row = 0; row < line.height(); ++row) {
        int n = 0;
        for (int x = 0; x < line.width(); ++x)
            n += line.pixel(x, row) == argb(clBlack);
        if (n > most) {
            most = n;
            y = row;
        }
    }
    // Lengths along that row, positive for black and negative for gaps; the last stretch is not
    // stored because nothing ends it. At width 2 a dash is 9 * 2 = 18 pixels and a gap 3 * 2 = 6,
    // so 100 pixels hold more than the four stretches compared.
    QList<int> runs;
    bool on = line.pixel(0, y) == argb(clBlack);
    int run = 0;
    for (int x = 0; x < 100; ++x) {
        const bool black = line.pixel(x, y) == argb(clBlack);
        if (black != on) {
            runs << (on ? run : -run);
            run = 0;
            on = black;
        }
        ++run;
    }
    ASSERT_GE(runs.size(), 4);
    EXPECT_EQ(runs.mid(0, 4), QList<int>({18, -6, 18, -6}));
}
