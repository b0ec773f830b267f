// Cell commands and edit tabs, the cell edit pages, the view values and the layer commands of the main window.
#include "support/EnglishTexts.h"
#include "symboleditor/mainwindow/fMain.h"

#include "foundation/UniList.h"
#include "outside/uMRLanguageManager.h"
#include "platform/uProgramInfo.h"
#include "platform/uRegistry.h"
#include "platform/uSysUtils.h"
#include "symboleditor/mainwindow/uOptions.h"
#include "symboleditor/shapeeditor/uPropEditor.h"
#include "symbolmodel/uSymObjects8Data.h"
#include "symbolmodel/uSymObjects8Layers.h"
#include "symbolmodel/uSymObjects8Library.h"
#include "symbolmodel/uSymObjects8Lines.h"
#include "symbolmodel/uSymObjects8Shapes.h"
#include "support/ModalScript.h"
#include "support/TestUi.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QKeyEvent>
#include <QApplication>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Lets the symbol create a cell of its own kind, adds it and returns the added cell, found again
// by the position that Add reports.
TSymbolCell_ *AddCell(TSymbolItem_ *Symbol)
{
    return Symbol->GetCell(Symbol->Add(Symbol->CreateCell()));
}

// A solid line layer appended to a line cell (drawn over the earlier ones).
TSymbolLayer_ *AddLineLayer(TSymbolCell_ *Cell, float Width)
{
    // The cast is unchecked: the caller must pass a cell of a line symbol.
    auto *cell = static_cast<TLineCell_ *>(Cell);
    auto layer = cell->Layers->CreateLayer(1);
    // The width is set while the layer is still held here; the next statement moves it into the
    // list and leaves this pointer empty.
    static_cast<TSolidLineLayer_ *>(layer.get())->LineElement->Width = Width;
    return cell->Layers->GetLayer(cell->Layers->Add(std::move(layer)));
}

// Appends a layer of the given kind, so it lands at the highest index. The cell must belong to an
// area symbol, as the cast is unchecked.
TSymbolLayer_ *AddAreaLayer(TSymbolCell_ *Cell, qint32 Kind)
{
    auto *cell = static_cast<TAreaCell_ *>(Cell);
    return cell->Layers->GetLayer(cell->Layers->Add(cell->Layers->CreateLayer(Kind)));
}

// Each test builds a library in memory, and Open writes it to a file and loads that file through
// the main window's own command. The window therefore works on other objects than the ones the
// test built: after Open, cells and layers have to be fetched again through Form->Library(),
// LineCell or AreaCell.
class CellTabs : public testing::Test {
protected:
    QTemporaryDir Dir;
    std::unique_ptr<TMainF> Form;

    void SetUp() override
    {
        UseTestFormatSettings();
        // Runs events left in the queue by an earlier test before this one starts.
        processEvents();
        TRegistry reg;
        // Options stored by an earlier test in the same process would otherwise be read by the
        // next main window.
        reg.DeleteKey(QStringLiteral("\\Software\\Mirel Software"));
        ASSERT_TRUE(Dir.isValid());
    }

    void TearDown() override
    {
        // Form is still null when SetUp, or the save in Open, failed, and TearDown runs in that
        // case too.
        if (Form)
            Form->SetModified(false);
        Form.reset();
    }

    void Open(TSymbolLibrary_ &Library)
    {
        const QString file = Dir.path() + QStringLiteral("/lib.sli");
        // A failed ASSERT in this helper leaves only the helper; the calling test goes on with
        // Form still null.
        ASSERT_EQ(Library.SaveToFile(file), 0);
        Form = std::make_unique<TMainF>();
        ModalScript script;
        // The answer must be queued before the command is triggered, because the file dialog is
        // answered while trigger() is still running.
        script.file(file);
        Form->acOpenLib->trigger();
        // Loading a file that was just saved must not raise a message box.
        ASSERT_TRUE(script.messages().isEmpty());
        Form->show();
    }

    // Kinds are numbered like the list tabs: 0 points, 1 lines, and areas for the rest.
    TUniTreeView *Tree(int Kind) const
    {
        return Kind == 0 ? Form->tvPoints : Kind == 1 ? Form->tvLines : Form->tvAreas;
    }

    // Shows the list of a kind and selects a symbol's row, or one of its cells' rows.
    void Select(int Kind, int Symbol, int Cell = -1)
    {
        // The tab is switched first, so that the list holding the row is the one shown when the
        // row is chosen.
        Form->tsSymbols->setCurrentIndex(Kind);
        TNodePoint *node = Tree(Kind)->Root()->GetChild(Symbol);
        if (Cell >= 0) {
            node->SetExpanded(true);
            node = node->GetChild(Cell);
        }
        // The commands a test triggers next act on this row's symbol or cell.
        Tree(Kind)->GoToNode(node);
    }

    // Opens the cell's edit tab through the edit command.
    void Edit(int Kind, int Symbol, int Cell)
    {
        Select(Kind, Symbol, Cell);
        Form->acCellEdit->trigger();
    }

    // Takes a position in the tab bar, not an index into the edit items. The three lists hold
    // positions 0 to 2, so the first edit tab is at 3; a position without an edit tab gives null.
    TEditTab_ *Tab(int Position) const
    {
        const int index = Form->EditItems()->IndexOfTab(Position);
        return index >= 0 ? Form->EditItems()->GetItem(index) : nullptr;
    }

    // The first four actions of the menu do not belong to tabs; after them comes one action for
    // each open edit tab, in tab order.
    QList<QAction *> TabItems() const { return Form->pmMoreTabs->actions().mid(4); }

    TSymbolCell_ *LineCell(int Symbol, int Cell) const
    {
        return Form->Library()->Lines->GetSymbol(Symbol)->GetCell(Cell);
    }
    TSymbolCell_ *AreaCell(int Symbol, int Cell) const
    {
        return Form->Library()->Areas->GetSymbol(Symbol)->GetCell(Cell);
    }

    // Types into a field and presses a key there as the user does.
    void Key(QLineEdit *Field, const QString &Text, Qt::Key Pressed)
    {
        // A null text leaves the field as it is, so that only the key is sent; an empty but
        // non-null text would clear it.
        if (!Text.isNull())
            Field->setText(Text);
        QKeyEvent press(QEvent::KeyPress, Pressed, Qt::NoModifier);
        // sendEvent delivers the key straight to the field and returns after it was handled,
        // whether or not the field has the focus.
        QApplication::sendEvent(Field, &press);
    }

    // Rows run against the drawing order: row 0 shows the layer with the highest index. With three
    // layers, row 0 is index 2 and row 2 is index 0.
    TSymbolLayer_ *RowLayer(TUniTreeView *List, int Row) const
    {
        TNodePoint *node = List->Root()->GetVisibleNode(Row);
        return node ? static_cast<TSymbolLayer_ *>(node->Data) : nullptr;
    }
};

// ---------------------------------------------------------------------------------------------------------------

TEST_F(CellTabs, CaptionsAndListTabStatesFollowTheShownObject)
{
    // One line symbol with two cells, the second with three layers, gives a caption for each
    // depth: layer, cell and nothing.
    TSymbolLibrary_ lib;
    qint32 index = 0;
    lib.Lines->AddNewSymbol("Road", 1001, index);
    TSymbolItem_ *road = lib.Lines->GetSymbol(0);
    AddCell(road);
    TSymbolCell_ *second = AddCell(road);
    for (int i = 0; i < 3; ++i)
        AddLineLayer(second, float(i + 1));
    Open(lib);
    TSymbolCell_ *cell = LineCell(0, 1);
    Form->ShowProperties(TPropObject(static_cast<TLineCell_ *>(cell)->Layers->GetLayer(2)));
    // The caption counts from 1: the cell at index 1 is written [2] and its layer at index 2 is
    // written 3.
    EXPECT_EQ(Form->GetObjectCaption(), EnglishText("txLine") + ":1001 [2] - 3");
    Form->ShowProperties(TPropObject(cell));
    EXPECT_EQ(Form->GetObjectCaption(), EnglishText("txLine") + ":1001 [2]");

    Form->tsSymbols->setCurrentIndex(1);
    // An empty property object stands for nothing selected, which disables the commands that need
    // a symbol or cell but not the one that makes a new symbol.
    Form->ShowProperties(TPropObject());
    EXPECT_EQ(Form->GetObjectCaption(), EnglishText("caSLPoEditNone"));
    for (QAction *a : {Form->acDuplicateSymbol, Form->acDeleteSymbol, Form->acCellNew, Form->acCellDuplicate,
                       Form->acCellEdit, Form->acCellDelete, Form->acCellSetDefault, Form->acCellSetDraft})
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    EXPECT_TRUE(Form->acNewSymbol->isEnabled());
    // Commands without an object do nothing.
    Form->acCellEdit->trigger();
    Form->acCellDelete->trigger();
    EXPECT_EQ(Form->tsSymbols->count(), 3);
    EXPECT_EQ(road->Count(), 2);
}

// Follows the tab bar, the menu of open tabs and the list of edit items through opening, closing
// and deleting; the three must agree after each step.
TEST_F(CellTabs, TabsOpenOnceRenumberOnCloseAndCloseWithTheirCell)
{
    TSymbolLibrary_ lib;
    qint32 index = 0;
    lib.Lines->AddNewSymbol("Road", 1, index);
    // One layer in each cell lets the test tell later which cell a tab shows, by following the
    // layer's owners.
    for (int i = 0; i < 3; ++i)
        AddLineLayer(AddCell(lib.Lines->GetSymbol(0)), 1);
    lib.Points->AddNewSymbol("Tree", 2, index);
    AddCell(lib.Points->GetSymbol(0));
    Open(lib);

    Edit(1, 0, 0);
    Edit(1, 0, 1);
    Edit(1, 0, 2);
    // Three lists and three edit tabs make six, and the tab opened last is shown, at position 5.
    ASSERT_EQ(Form->tsSymbols->count(), 6);
    EXPECT_EQ(Form->tsSymbols->currentIndex(), 5);
    // Line cells share page 4 however many tabs are open; the point cell at the end of the test
    // uses page 3.
    EXPECT_EQ(Form->pgLib->currentIndex(), 4);
    EXPECT_TRUE(Form->tbZoom->isVisibleTo(Form.get()));
    EXPECT_FALSE(Form->tbCell->isVisibleTo(Form.get()));

    // Editing an open cell goes to its tab: no second tab, no second menu item.
    Edit(1, 0, 1);
    EXPECT_EQ(Form->tsSymbols->count(), 6);
    EXPECT_EQ(TabItems().size(), 3);
    // The tab of cell 1 is the second edit tab: 3 + 1 = 4.
    EXPECT_EQ(Form->tsSymbols->currentIndex(), 4);

    // Closes the shown tab, that of cell 1 at position 4. Cell 0 keeps position 3, and cell 2
    // moves from 5 to 4, so its stored TabIndex has to move with it.
    Form->acCellCloseEdit->trigger();
    ASSERT_EQ(Form->tsSymbols->count(), 5);
    ASSERT_EQ(Form->EditItems()->Count(), 2);
    EXPECT_EQ(Form->EditItems()->GetItem(0)->TabIndex, 3);
    EXPECT_EQ(Form->EditItems()->GetItem(1)->TabIndex, 4);
    EXPECT_EQ(Form->EditItems()->GetItem(1)->Cell, LineCell(0, 2));
    ASSERT_EQ(TabItems().size(), 2);
    TabItems().at(1)->trigger();
    EXPECT_EQ(Form->tsSymbols->currentIndex(), 4);
    // The layer's owner is the layer list, and that list's owner is the cell, so this proves which
    // cell the window now shows.
    EXPECT_EQ(Form->PropObject().Layer()->Owner->Owner, LineCell(0, 2));
    TabItems().at(0)->trigger();
    EXPECT_EQ(Form->tsSymbols->currentIndex(), 3);
    EXPECT_EQ(Form->PropObject().Layer()->Owner->Owner, LineCell(0, 0));

    // Deleting a cell closes its tab first.
    Select(1, 0, 2);
    Form->acCellDelete->trigger();
    EXPECT_EQ(Form->Library()->Lines->GetSymbol(0)->Count(), 2);
    EXPECT_EQ(Form->EditItems()->Count(), 1);
    // Three lists and the tab of cell 0 remain.
    EXPECT_EQ(Form->tsSymbols->count(), 4);
    EXPECT_EQ(TabItems().size(), 1);

    // Closing the only edit tab while it is shown leads to the area list.
    Form->tsSymbols->setCurrentIndex(3);
    Form->sbCloseTab->click();
    EXPECT_EQ(Form->tsSymbols->count(), 3);
    EXPECT_EQ(Form->tsSymbols->currentIndex(), 2);
    EXPECT_EQ(Form->pgLib->currentIndex(), 2);
    EXPECT_TRUE(TabItems().isEmpty());
    EXPECT_FALSE(Form->acCellCloseEdit->isEnabled());

    // A point cell opens on the point page.
    Edit(0, 0, 0);
    EXPECT_EQ(Form->pgLib->currentIndex(), 3);
    // With the other edit tabs gone, the new one takes position 3 again.
    EXPECT_EQ(Tab(3)->ImageIndex, 30);
    EXPECT_FALSE(Form->tbLayer->isVisibleTo(Form.get()));
}

// Checks where new and copied cells are placed, and which marks and values they start with.
TEST_F(CellTabs, NewDuplicateDefaultAndDraftCells)
{
    TSymbolLibrary_ lib;
    qint32 index = 0;
    lib.Areas->AddNewSymbol("Wood", 5, index);
    TSymbolCell_ *first = AddCell(lib.Areas->GetSymbol(0));
    AddAreaLayer(first, 1);
    AddCell(lib.Areas->GetSymbol(0));
    Open(lib);
    TSymbolItem_ *wood = Form->Library()->Areas->GetSymbol(0);
    // Cell 0 is made the default so that the duplication below has a mark to hand over.
    wood->SetDefaultCell(wood->GetCell(0));
    // Set to a value that the new cell must then take over as its own size type.
    Form->Options()->SetAreaSizeType(2);

    Select(2, 0);
    Form->acCellNew->trigger();
    // The symbol had two cells; the new one is appended at index 2 and becomes the current object.
    ASSERT_EQ(wood->Count(), 3);
    EXPECT_EQ(wood->GetCell(2)->SizeType, 2);
    EXPECT_FALSE(wood->GetCell(2)->Default);
    EXPECT_EQ(Form->PropObject().Cell(), wood->GetCell(2));
    EXPECT_TRUE(Form->Modified());

    Select(2, 0, 0);
    Form->acCellDuplicate->trigger();
    // The copy goes to the end, index 3, and not next to its source at index 0.
    ASSERT_EQ(wood->Count(), 4);
    TSymbolCell_ *copy = wood->GetCell(3);
    // Copying the default cell passes the mark on: the copy gets it and the source loses it, so
    // the two are never both default.
    EXPECT_TRUE(copy->Default);
    EXPECT_FALSE(wood->GetCell(0)->Default);
    auto *copied = static_cast<TAreaCell_ *>(copy);
    ASSERT_EQ(copied->Layers->Count(), 1);
    // The copied layer must be owned by the copy; a layer still pointing to the source's list
    // would fail here.
    EXPECT_EQ(copied->Layers->GetLayer(0)->Owner->Owner, copy);
    EXPECT_EQ(Tree(2)->GetFocusedNode()->Data, copy);

    Select(2, 0, 1);
    Form->acCellSetDraft->trigger();
    EXPECT_TRUE(wood->GetCell(1)->Draft);
    EXPECT_EQ(wood->GetDraftCell(), wood->GetCell(1));
}

// Runs one field through refused, cancelled, confirmed and merely typed values, and checks the
// stored scale after each kind.
TEST_F(CellTabs, ScaleFieldsApplyOnEnterAndRevertOnEscape)
{
    TSymbolLibrary_ lib;
    qint32 index = 0;
    lib.Lines->AddNewSymbol("Road", 1, index);
    TSymbolCell_ *cell = AddCell(lib.Lines->GetSymbol(0));
    cell->MinScale = 1000;
    cell->MaxScale = 50000;
    Open(lib);
    Edit(1, 0, 0);
    // The pointer is replaced by the cell of the loaded library; the one built above is not what
    // the window edits.
    cell = LineCell(0, 0);
    // The comma is the thousands separator of the test format settings chosen in SetUp.
    EXPECT_EQ(Form->eLMinScale->text(), "1,000");

    {
        ModalScript script;
        Key(Form->eLMinScale, "-5", Qt::Key_Return);
        ASSERT_EQ(script.messages().size(), 1);
        EXPECT_EQ(script.messages().at(0).Text,
                  FormatMessage(EnglishText("msBadNonNegativeNumberValue"), {QStringLiteral("-5")}));
        // A refused value leaves the stored scale alone, while the typed text stays in the field.
        EXPECT_EQ(cell->MinScale, 1000);
        // The tab is not closed while the field holds the refused value.
        Form->acCellCloseEdit->trigger();
        // Three lists and the edit tab that refused to close.
        EXPECT_EQ(Form->tsSymbols->count(), 4);
        Key(Form->eLMinScale, "abc", Qt::Key_Return);
        EXPECT_EQ(script.messages().size(), 3); // once more for the close above, then the integer message
        EXPECT_EQ(script.messages().at(2).Text, FormatMessage(EnglishText("msBadIntegerValue"), {QStringLiteral("abc")}));
        // A number beyond 32 bits is refused, never stored cut off.
        Key(Form->eLMinScale, "99999999999", Qt::Key_Return);
        // The largest 32-bit signed integer is 2,147,483,647, so this input is a number in form
        // but out of range; it adds a fourth message.
        EXPECT_EQ(script.messages().size(), 4);
        EXPECT_EQ(cell->MinScale, 1000);
    }
    // The field still holds the refused 99999999999, and no new text is set, so Escape itself has
    // to bring back the stored scale.
    Key(Form->eLMinScale, QString(), Qt::Key_Escape);
    EXPECT_EQ(Form->eLMinScale->text(), "1,000");
    Key(Form->eLMaxScale, "7", Qt::Key_Escape);
    EXPECT_EQ(Form->eLMaxScale->text(), "50,000");
    // Cleared so that the mark tested below can come only from the confirmed 0.
    Form->SetModified(false);
    Key(Form->eLMaxScale, "0", Qt::Key_Return);
    // Zero is accepted: only values below it are refused as negative.
    EXPECT_EQ(cell->MaxScale, 0);
    EXPECT_TRUE(Form->Modified());
    // A value typed but not confirmed is applied when the tab closes.
    Form->eLMinScale->setText("2500");
    Form->acCellCloseEdit->trigger();
    // The cell belongs to the library and outlives its tab, so it can still be read after the
    // close.
    EXPECT_EQ(cell->MinScale, 2500);
    EXPECT_EQ(Form->tsSymbols->count(), 3);
}

// The type is stored as soon as a button is clicked, while the zoom and scale boxes are checked
// only after events have run.
TEST_F(CellTabs, SizeTypeButtonsStoreTheTypeAndShowItsViewItems)
{
    TSymbolLibrary_ lib;
    qint32 index = 0;
    lib.Areas->AddNewSymbol("Wood", 5, index);
    TSymbolCell_ *cell = AddCell(lib.Areas->GetSymbol(0));
    cell->SizeType = 0;
    Open(lib);
    Edit(2, 0, 0);
    cell = AreaCell(0, 0);
    processEvents();
    EXPECT_TRUE(Form->rbASizeType0->isChecked());
    // Size type 0 is viewed by zoom, type 2 by scale and relative scale; the two sets replace each
    // other.
    EXPECT_TRUE(Form->teZoom->isVisibleTo(Form.get()));
    EXPECT_FALSE(Form->teScale->isVisibleTo(Form.get()));

    Form->rbASizeType1->click();
    EXPECT_EQ(cell->SizeType, 1);
    Form->rbASizeType2->click();
    EXPECT_EQ(cell->SizeType, 2);
    // Needed before the visibility checks, since the boxes need not have changed yet when click()
    // returns.
    processEvents();
    EXPECT_FALSE(Form->teZoom->isVisibleTo(Form.get()));
    EXPECT_TRUE(Form->teScale->isVisibleTo(Form.get()));
    EXPECT_TRUE(Form->teRelScale->isVisibleTo(Form.get()));
    EXPECT_TRUE(Form->laRelScale->isVisibleTo(Form.get()));
    Form->rbASizeType0->click();
    EXPECT_EQ(cell->SizeType, 0);
    processEvents();
    EXPECT_TRUE(Form->teZoom->isVisibleTo(Form.get()));
    EXPECT_FALSE(Form->teRelScale->isVisibleTo(Form.get()));
}

TEST_F(CellTabs, ViewValuesAreLimitedAndStepped)
{
    TSymbolLibrary_ lib;
    qint32 index = 0;
    lib.Lines->AddNewSymbol("Road", 1, index);
    TSymbolCell_ *cell = AddCell(lib.Lines->GetSymbol(0));
    // Size type 2 makes the window show the scale boxes and makes the zoom commands step the scale
    // instead of the zoom.
    cell->SizeType = 2;
    AddLineLayer(cell, 1);
    Open(lib);
    Edit(1, 0, 0);
    TEditTab_ *tab = Tab(3);
    ASSERT_NE(tab, nullptr);

    // A relative cell shows the scale and relative scale combos: values typed there and confirmed with Enter.
    processEvents();
    struct Case {
        QComboBox *Combo;
        const char *Typed;
        const char *Shown; // nullptr: refused, the previous text stays
    };
    const Case cases[] = {
        {Form->teScale, "5000000", "1000000"},
        {Form->teScale, "9", "10"},
        {Form->teRelScale, "abc", nullptr},
        {Form->teRelScale, "99999999999", nullptr},
        {Form->teRelScale, "-4", "10"},
    };
    // A number outside the range is replaced by the nearest limit (5000000 becomes 1000000, 9
    // becomes 10), while text that is no 32-bit integer is dropped and the former text returns.
    // The rows run in order on the same boxes, so the last accepted row of each box decides the
    // values tested after the loop.
    for (const Case &c : cases) {
        const QString before = c.Combo->currentText();
        c.Combo->setEditText(QString::fromLatin1(c.Typed));
        pressKey(*Form, c.Combo->objectName(), Qt::Key_Return);
        EXPECT_EQ(c.Combo->currentText(), c.Shown ? QString::fromLatin1(c.Shown) : before) << c.Typed;
    }
    // Each value is kept twice, in the tab and in the window, and both must follow.
    EXPECT_EQ(tab->Scale, 10);
    EXPECT_EQ(Form->Scale(), 10);
    EXPECT_EQ(tab->RelScale, 10);
    EXPECT_EQ(Form->RelScale(), 10);
    // The zoom is limited to 5 and 2000. The handler rewrites the text passed to it, so the
    // corrected value is read from the same variable.
    for (const auto &[typed, shown] : {std::pair{"3", "5"}, std::pair{"2500", "2000"}}) {
        QString text = QString::fromLatin1(typed);
        bool accept = false;
        Form->teZoomAcceptText(Form->teZoom, text, accept);
        EXPECT_TRUE(accept);
        EXPECT_EQ(text, shown);
    }
    EXPECT_EQ(tab->Zoom, 2000);
    EXPECT_EQ(Form->Zoom(), 2000);

    // Stepping a scale: 15 -> 7 limited to 10, 11 -> 10, at 10 nothing changes.
    for (const auto &[from, to] : {std::pair{15, 10}, std::pair{11, 10}, std::pair{10, 10}, std::pair{300, 150}}) {
        QString text = QString::number(from);
        bool accept = false;
        // Sets the starting scale of this round, so that no round depends on the one before.
        Form->teScaleAcceptText(Form->teScale, text, accept);
        Form->acZoomIn->trigger();
        EXPECT_EQ(tab->Scale, to) << from;
    }
    Form->acZoomOut->trigger();
    // The last round left the scale at 150, and zooming out doubles it to 300.
    EXPECT_EQ(tab->Scale, 300);
    // Size type 0 steps the zoom, which stops at its limit.
    cell = LineCell(0, 0);
    // Set directly on the cell without telling the window: the command looks at the size type when
    // it is triggered.
    cell->SizeType = 0;
    Form->acZoomIn->trigger();
    // The zoom is already at its limit of 2000 from the loop above, so the step must leave it
    // there.
    EXPECT_EQ(tab->Zoom, 2000);

    // On a list tab the values change no tab and none of the window's values.
    Form->tsSymbols->setCurrentIndex(1);
    QString text = QStringLiteral("300");
    bool accept = false;
    Form->teZoomAcceptText(Form->teZoom, text, accept);
    // The value is accepted as valid input although there is no edit tab to store it in.
    EXPECT_TRUE(accept);
    EXPECT_EQ(tab->Zoom, 2000);
    EXPECT_EQ(Form->Zoom(), 2000);
    // Coming back restores the tab's own values into the combos.
    Form->tsSymbols->setCurrentIndex(3);
    EXPECT_EQ(Form->teZoom->currentText(), "2000");
    EXPECT_EQ(Form->teScale->currentText(), "300");
}

// New layers enter at index 0, so they are drawn first and listed last, whereas a duplicate goes
// to the other end.
TEST_F(CellTabs, NewLineLayersTakeTheirStartValuesAndGoUnderTheOthers)
{
    TSymbolLibrary_ lib;
    qint32 index = 0;
    lib.Lines->AddNewSymbol("Road", 1, index);
    TSymbolCell_ *cell = AddCell(lib.Lines->GetSymbol(0));
    AddLineLayer(cell, 1);
    AddLineLayer(cell, 2);
    Open(lib);
    Edit(1, 0, 0);
    auto *lines = static_cast<TLineCell_ *>(LineCell(0, 0));
    TSymbolLayer_ *a = lines->Layers->GetLayer(0);
    TSymbolLayer_ *b = lines->Layers->GetLayer(1);
    // Layer b has index 1 of two and is drawn last, so it stands in row 0.
    EXPECT_EQ(RowLayer(Form->tvLineL, 0), b);
    EXPECT_EQ(RowLayer(Form->tvLineL, 1), a);

    Form->acLLayerSolidMulti->trigger();
    ASSERT_EQ(lines->Layers->Count(), 3);
    // The cast checks the class as well as the position: it gives null for another kind of layer.
    auto *multi = dynamic_cast<TCompoundSolidLineLayer_ *>(lines->Layers->GetLayer(0));
    ASSERT_NE(multi, nullptr);
    EXPECT_EQ(multi->Kind, 257);
    EXPECT_EQ(multi->LineElement->Width, 4);
    EXPECT_EQ(multi->LineElement->Compound, (std::vector<float>{0, 0.25f, 0.75f, 1}));
    // Index 0 of three layers is the bottom row, row 2.
    EXPECT_EQ(RowLayer(Form->tvLineL, 2), multi);
    EXPECT_EQ(Form->PropObject().Layer(), multi);
    EXPECT_GT(multi->PreviewImage, 0);

    Form->acLLayerElements->trigger();
    // The shapes layer takes index 0 in turn and pushes the compound layer up to index 1; the
    // pointer multi stays valid and is used again below.
    auto *shapes = dynamic_cast<TShapeLineLayer_ *>(lines->Layers->GetLayer(0));
    ASSERT_NE(shapes, nullptr);
    EXPECT_EQ(shapes->Shape->Width, 5);
    // The base point starts at half the shape's width: 5 / 2 = 2.5.
    EXPECT_EQ(shapes->Shape->BaseX, 2.5f);
    EXPECT_EQ(shapes->Shape->Distance, 5);
    const QStringList columns = Form->LineLayerColumns(shapes);
    EXPECT_EQ(columns.at(0), EnglishText("caSymLibLineType_Shapes"));
    EXPECT_EQ(columns.at(1), EnglishText("-"));
    EXPECT_EQ(columns.at(3), "-");
    // The width of 4 is shown with three decimals; a shapes layer has a dash in this column.
    EXPECT_EQ(Form->LineLayerColumns(multi).at(3), "4.000");
    EXPECT_EQ(Form->LineLayerColumns(multi).at(1), EnglishText("caSymLibTypeFill_SolidColor"));

    // A shapes layer is duplicated like every other kind.
    Form->acLayerDup->trigger();
    // Two layers from the start, two new ones and the copy. The shapes layer added last was the
    // current one, so it is the one copied.
    ASSERT_EQ(lines->Layers->Count(), 5);
    EXPECT_EQ(lines->Layers->GetLayer(4)->Kind, 513);
    EXPECT_EQ(RowLayer(Form->tvLineL, 0), lines->Layers->GetLayer(4));
}

// Checks after each command that a layer's index and its row still match: with n layers, index i
// stands in row n - 1 - i.
TEST_F(CellTabs, DuplicateMoveAndDeleteKeepRowsAndDrawingOrderTogether)
{
    TSymbolLibrary_ lib;
    qint32 index = 0;
    lib.Areas->AddNewSymbol("Wood", 5, index);
    TSymbolCell_ *cell = AddCell(lib.Areas->GetSymbol(0));
    AddAreaLayer(cell, 1);
    AddAreaLayer(cell, 4);
    Open(lib);
    Edit(2, 0, 0);
    auto *areas = static_cast<TAreaCell_ *>(AreaCell(0, 0));
    TSymbolLayers_ &layers = *areas->Layers;
    // Index 0 of two layers, thus row 1.
    TSymbolLayer_ *solid = layers.GetLayer(0);

    // The last row's layer (drawn first) is duplicated: the copy is drawn last and listed first.
    Form->tvAreaL->GoToNode(Form->tvAreaL->Root()->GetVisibleNode(1));
    ASSERT_EQ(Form->PropObject().Layer(), solid);
    Form->acLayerDup->trigger();
    ASSERT_EQ(layers.Count(), 3);
    // The copy sits at index 2 of three, which is row 0, and becomes the current layer that the
    // next commands move.
    TSymbolLayer_ *copy = layers.GetLayer(2);
    EXPECT_EQ(copy->Kind, 1);
    EXPECT_EQ(RowLayer(Form->tvAreaL, 0), copy);
    EXPECT_EQ(Form->PropObject().Layer(), copy);

    // Down in the list means earlier in the drawing order: index 2 to 1, row 0 to 1.
    Form->acMoveDown->trigger();
    EXPECT_EQ(layers.GetLayer(1), copy);
    EXPECT_EQ(RowLayer(Form->tvAreaL, 1), copy);
    Form->acMoveUp->trigger();
    EXPECT_EQ(layers.GetLayer(2), copy);
    EXPECT_EQ(RowLayer(Form->tvAreaL, 0), copy);
    // Cleared so that the next check shows that a move without effect does not mark the library as
    // changed.
    Form->SetModified(false);
    Form->acBringToFront->trigger(); // already on top
    EXPECT_FALSE(Form->Modified());
    Form->acSendToBack->trigger();
    EXPECT_EQ(layers.GetLayer(0), copy);
    EXPECT_EQ(RowLayer(Form->tvAreaL, 2), copy);

    Form->acALayerDashL->trigger();
    // The new layer goes below even the one just sent to the back, which moves up to index 1.
    auto *dash = dynamic_cast<TAreaDashLinesLayer_ *>(layers.GetLayer(0));
    ASSERT_NE(dash, nullptr);
    EXPECT_EQ(dash->Distance, 10);
    EXPECT_EQ(dash->DashPen()->Dash, (std::vector<float>{5, 5}));

    {
        // Cancelling the picture of a new texture layer leaves the cell as it was.
        ModalScript script([](QDialog &Form) { click(Form, "btCancel"); });
        Form->acALayerTexture->trigger();
        // The three layers and the dash layer make four; the cancelled texture layer is not among
        // them.
        EXPECT_EQ(layers.Count(), 4);
    }
    // Built with the list as its owner but not added to it, so its column texts can be read
    // without choosing a picture, and the count stays at four.
    TAreaTextureLayer_ texture(static_cast<TAreaLayers_ *>(&layers));
    texture.Texture->SizeX = 640;
    texture.Texture->SizeY = 480;
    EXPECT_EQ(Form->AreaLayerColumns(&texture).at(1), "640.000x480.000");

    while (layers.Count() > 0) {
        // The top row is chosen anew before each deletion, so the loop does not depend on which
        // row has the focus afterwards.
        Form->tvAreaL->GoToNode(Form->tvAreaL->Root()->GetVisibleNode(0));
        Form->acLayerDel->trigger();
    }
    // With no layer left, the cell itself becomes the current object.
    EXPECT_EQ(Form->PropObject().Cell(), areas);
    EXPECT_EQ(Form->tvAreaL->Root()->Count(), 0);
}

} // namespace
