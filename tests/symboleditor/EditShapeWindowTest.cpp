/*
 * Runs the modal shape editor from opening to closing and checks what it does to its own state and
 * to the caller's shape. A test fills a TShapeDef_, hands callbacks to a ModalScript and then
 * calls EditShapeDef; each opening of the dialog uses up the next callback in order, so the script
 * must exist before the call. A callback casts the dialog to its form, drives rows, actions, keys
 * or mouse directly, and finally clicks btOK or btCancel so that EditShapeDef can return.
 * Expectations inside a callback see the form's working copy FShape, those after the call see the
 * caller's shape.
 */
#include "DialogTestSupport.h"
#include "support/ModalScript.h"
#include "support/TestUi.h"

#include "foundation/ColorTable.h"
#include "foundation/UniList.h"
#include "foundation/uNodes.h"
#include "platform/uRegistry.h"
#include "platform/uSysUtils.h"
#include "symboleditor/mainwindow/uPropRows.h"
#include "symboleditor/shapeeditor/fEditShape.h"
#include "symboleditor/shapeeditor/uDrawObjects.h"
#include "symboleditor/shapeeditor/uPropEditor.h"
#include "symbolmodel/uSymObjects8Shapes.h"
#include "symbolmodel/uSymRender.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <gtest/gtest.h>

namespace {

// The list's Add returns the index of the new element, which is read back at once as a typed
// pointer. The element stays in the shape's list, so callers must not delete it.
TShapeElement_ *AddElement(TShapeDef_ &Shape, qint32 Kind)
{
    const qint32 i = Shape.Elements->Add(CreateShapeElement(Kind, Shape.Elements.get()));
    return Shape.Elements->GetElement(i);
}

// The cast holds only because SHAPE_KIND_RECT was requested. Later tests count on the width of 2
// and on a solid fill being present from the start.
TShapeRectElement_ *AddRect(TShapeDef_ &Shape)
{
    auto *r = static_cast<TShapeRectElement_ *>(AddElement(Shape, SHAPE_KIND_RECT));
    r->X = 2;
    r->Y = 2;
    r->Width = 2;
    r->Height = 1;
    r->SetSolidFill(0xFF00FF00u);
    return r;
}

// The vertex count must be set before the vertices are written. Y is (i * i) % 3, so three
// vertices are (0,0), (1,1) and (2,1), which do not lie on one straight line. A count of 1 gives
// the line that OK refuses.
TShapeLineElement_ *AddLine(TShapeDef_ &Shape, int Vertices, bool Closed)
{
    auto *l = static_cast<TShapeLineElement_ *>(AddElement(Shape, SHAPE_KIND_LINE));
    l->SetVertexCount(Vertices);
    for (int i = 0; i < Vertices; ++i)
        l->SetVertex(i, {float(i), float(i * i % 3)});
    l->Closed = Closed;
    return l;
}

// The cast is unchecked, so it is valid only while the open dialog is the shape editor.
TEditShapeF &Form(QDialog &D)
{
    return static_cast<TEditShapeF &>(D);
}

// Types Text into the row's editor and commits it.
bool EditRow(TEditShapeF &F, int Row, const QString &Text)
{
    // A false result means the row refused the text; the editor then stays open with it, and
    // EndEdit(false) is the way to drop it.
    F.FPropEditor->SelectItem(Row);
    F.FPropEditor->SetEditText(Text, false, false);
    return F.FPropEditor->EndEdit(true);
}

// Index follows the order of the shape's elements, so after a reordering command the same index
// can mean another element.
void ShowItem(TEditShapeF &F, int Index)
{
    F.SetPropObject(F.Items()->GetItem(Index));
}

// Used both for text typed into the view boxes and for the text expected there, with no decimals:
// 5000 / 3 is compared as 1667.
QString Num0(double V)
{
    return PropNumberText(V, 10, 0);
}

} // namespace

// The three callbacks belong to the three EditShapeDef calls at the end, whose third argument
// selects the kind of view. With 0, a zoom of 100 opens as 300; with 1, a scale of 5000 opens as
// 1667, a third of the number for a picture three times as large; with 2, the relative scale 2500
// is taken over unchanged.
TEST(EditShapeWindow, OpeningShowsThreeTimesTheCallersViewAndZoomStepsStayInRange)
{
    TShapeDef_ shape;
    ModalScript script([](QDialog &d) {
        TEditShapeF &f = Form(d);
        EXPECT_EQ(f.teZoom->currentText(), QStringLiteral("300"));
        // Fails only if the scale box is shown while the zoom box is hidden.
        EXPECT_TRUE(f.teZoomAct->isVisible() || !f.teScaleAct->isVisible());
        // 2000 is the upper end: a further step in leaves it there.
        f.teZoom->setEditText(Num0(2000));
        f.teZoomItemClick();
        EXPECT_EQ(f.FZoom, 2000);
        f.acZoomInExecute();
        EXPECT_EQ(f.FZoom, 2000);
        // 5 is the lower end: stepping out changes nothing, and the next step in goes to 10.
        f.teZoom->setEditText(Num0(5));
        f.teZoomItemClick();
        f.acZoomOutExecute();
        EXPECT_EQ(f.FZoom, 5);
        f.acZoomInExecute();
        EXPECT_EQ(f.FZoom, 10);
        EXPECT_EQ(f.FPaper->Zoom(), 10);
        click(d, "btCancel");
    });
    script.form([](QDialog &d) {
        TEditShapeF &f = Form(d);
        EXPECT_EQ(f.teScale->currentText(), Num0(1667));
        EXPECT_FALSE(f.teRelScaleAct->isVisible());
        // For a scale, zooming in lowers the number, so the step from 15 lands on 10.
        f.teScale->setEditText(Num0(15));
        f.teScaleItemClick();
        f.acZoomInExecute();
        EXPECT_EQ(f.FZoom, 10);
        click(d, "btCancel");
    });
    script.form([](QDialog &d) {
        TEditShapeF &f = Form(d);
        EXPECT_EQ(f.teRelScale->currentText(), Num0(2500)); // the relative scale it was opened with
        // Text that is no number leaves the former relative scale in force.
        f.teRelScale->setEditText(QStringLiteral("abc"));
        f.teRelScaleItemClick();
        EXPECT_EQ(f.FRelScale, 2500);
        QString typed = QStringLiteral("20000");
        // Accepted text must reach both the form and the paper, or the box and the drawing would
        // disagree.
        EXPECT_TRUE(f.teRelScaleAcceptText(typed));
        EXPECT_EQ(f.FRelScale, 20000);
        EXPECT_EQ(f.FPaper->RelScale(), 20000);
        QString bad = QStringLiteral("x1");
        EXPECT_FALSE(f.teRelScaleAcceptText(bad));
        click(d, "btCancel");
    });
    EXPECT_FALSE(EditShapeDef(nullptr, &shape, 0, 100, 1000, EnglishTexts(), true));
    EXPECT_FALSE(EditShapeDef(nullptr, &shape, 1, 5000, 1000, EnglishTexts(), true));
    EXPECT_FALSE(EditShapeDef(nullptr, &shape, 2, 5000, 2500, EnglishTexts(), false));
}

TEST(EditShapeWindow, OkRefusesAShortLineAndCancelOrOkKeepTheCallersShapeApart)
{
    TShapeDef_ shape;
    AddRect(shape);
    AddLine(shape, 1, false);
    ModalScript script([](QDialog &d) {
        TEditShapeF &f = Form(d);
        // The rectangle is selected first, so a selection of 1 after OK can only come from the
        // refusal pointing at the faulty line.
        ShowItem(f, 0);
        click(d, "btOK"); // refused: the line of one vertex
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(f.Items()->FirstSelected(), 1);
        f.SetPropObject(f.Items()->GetItem(0));
        click(d, "btCancel");
    });
    EXPECT_FALSE(EditShapeDef(nullptr, &shape, 0, 100, 1000, EnglishTexts(), true));
    // Exactly one message shows that Cancel did not complain about the short line as well.
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_EQ(script.messages().at(0).Text, EnglishTexts()->getText("msgGLRIncorrectLine"));
    EXPECT_EQ(shape.Elements->Count(), 2);

    // Deleting the faulty line lets OK through; the caller gets its own copy.
    ModalScript second([](QDialog &d) {
        TEditShapeF &f = Form(d);
        ShowItem(f, 1);
        f.acEDelete->trigger();
        // Only the form's copy has lost the line here; the caller's shape changes once OK has
        // closed the dialog.
        EXPECT_EQ(f.FShape->Elements->Count(), 1);
        click(d, "btOK");
    });
    EXPECT_TRUE(EditShapeDef(nullptr, &shape, 0, 100, 1000, EnglishTexts(), true));
    ASSERT_EQ(shape.Elements->Count(), 1);
    EXPECT_EQ(shape.Elements->GetElement(0)->Kind, SHAPE_KIND_RECT);
}

TEST(EditShapeWindow, ColourTableGivesFillAndBorderColours)
{
    const QList<TColor> palette = ShapeEditorPalette();
    ASSERT_EQ(palette.size(), 113);
    // TColor keeps red in the lowest byte, so 0x000033 is a dark red and 0x003333, with red and
    // green equal, a dark yellow.
    EXPECT_EQ(palette.at(1), TColor(0x111111));
    EXPECT_EQ(palette.at(16), TColor(0x000033)); // darkest red
    EXPECT_EQ(palette.at(24), TColor(0x1919FF)); // lightest... first red tint
    EXPECT_EQ(palette.at(32), TColor(0x003333)); // first yellow shade
    EXPECT_EQ(palette.last(), TColor(0xFFFFFF));

    TShapeDef_ shape;
    AddRect(shape);
    AddElement(shape, SHAPE_KIND_ARC);
    TShapeDef_ result;
    ModalScript script([](QDialog &d) {
        TEditShapeF &f = Form(d);
        ASSERT_EQ(f.clrTable->Items()->Count(), 113);
        // The mouse handler takes coordinates, not an index, so the cell is scrolled into view
        // before its centre is taken.
        auto cell = [&](int Index) {
            TColorItem *item = f.clrTable->Items()->GetItem(Index);
            f.clrTable->ScrollIntoView(item);
            return f.clrTable->ItemRect(item).center();
        };
        TShapeElement_ *arc = f.Items()->GetItem(1)->Element;
        ShowItem(f, 1);
        QPoint p = cell(20);
        // An arc takes no fill, so a left click on a colour must leave its Fill null.
        f.clrTableMouseDown(Qt::LeftButton, p.x(), p.y());
        EXPECT_EQ(arc->Fill, nullptr);
        ShowItem(f, 0);
        // The last cell removes the fill although its palette colour is white: the green fill set
        // by AddRect is null after OK. The right click that follows sets the border colour
        // instead.
        p = cell(112);
        f.clrTableMouseDown(Qt::LeftButton, p.x(), p.y());
        p = cell(20);
        f.clrTableMouseDown(Qt::RightButton, p.x(), p.y());
        click(d, "btOK");
    });
    ASSERT_TRUE(EditShapeDef(nullptr, &shape, 0, 100, 1000, EnglishTexts(), true));
    TShapeElement_ *rect = shape.Elements->GetElement(0);
    EXPECT_EQ(rect->Fill, nullptr);
    ASSERT_NE(rect->Border, nullptr);
    // The border gets the palette colour with full alpha, 255, and must be a solid line for this
    // cast to hold.
    EXPECT_EQ(static_cast<TBorderSolidLineDef_ *>(rect->Border.get())->Color, ColorToArgb(palette.at(20), 255));
}

TEST(EditShapeWindow, RowsCheckAndStoreTheirValues)
{
    TShapeDef_ shape;
    AddRect(shape);
    AddElement(shape, SHAPE_KIND_ARC);
    AddLine(shape, 3, false);
    ModalScript script([](QDialog &d) {
        TEditShapeF &f = Form(d);
        // Shape rows.
        f.SetPropObject(f.Items());
        // Passing the item list instead of one item shows the rows of the shape itself.
        EXPECT_EQ(f.FPropEditor->Items().Count(), 14);
        EXPECT_FALSE(EditRow(f, f.FDistanceRow, "0"));
        EXPECT_FALSE(EditRow(f, f.FMinWidthRow, "0"));
        f.FPropEditor->EndEdit(false);
        // After the refused text is dropped, the flag is cleared as well so that the next edits
        // start without a pending refusal.
        f.FValueRejected = false;
        EXPECT_TRUE(EditRow(f, f.FDistanceRow, "2.5"));
        EXPECT_FLOAT_EQ(f.FShape->Distance, 2.5f);
        // Eight hex digits are read with alpha first: 80 is the alpha, FF the red part.
        EXPECT_TRUE(EditRow(f, f.FAltColorRow, "#80FF0000"));
        EXPECT_EQ(f.FShape->AltColor, 0x80FF0000u);
        EXPECT_EQ(f.FPropEditor->Items().GetItem(f.FAltColorRow)->GetValueText(), QStringLiteral("#80FF0000"));
        // The row takes the displayed caption of a position and stores its number, here 2.
        EXPECT_TRUE(EditRow(f, f.FPositionRow, EnglishTexts()->getText("caSymLibShapePosition2")));
        EXPECT_EQ(f.FShape->Position, 2);
        // Covers no digits at all, signs alone, and an exponent too large for a double, which ends
        // near 1.8e308.
        for (const char *bad : {"abc", "+-", "1e400"})
            EXPECT_FALSE(EditRow(f, f.FShapeWidthRow, bad)) << bad;
        // Besides plain text and a negative number, this tries 99999999999, which is beyond 32
        // bits, and nine hex digits, which need 33 bits.
        for (const char *bad : {"x", "-5", "99999999999", "#1FFFFFFFF"})
            EXPECT_FALSE(EditRow(f, f.FMinHeightRow, bad)) << bad;
        f.FPropEditor->EndEdit(false);
        f.FValueRejected = false;

        // A rectangle: width -1 refused and kept in the editor, 0 accepted; a move resets the rotation centre.
        ShowItem(f, 0);
        auto *rect = static_cast<TShapeRectElement_ *>(f.Items()->GetItem(0)->Element);
        EXPECT_GE(f.FFillKindRow, 0);
        EXPECT_GE(f.FRotateAngleRow, 0);
        EXPECT_FALSE(EditRow(f, f.FRectWidthRow, "-1"));
        EXPECT_EQ(f.FPropEditor->EditIndex(), f.FRectWidthRow);
        EXPECT_EQ(f.FPropEditor->Editor()->Text(), QStringLiteral("-1"));
        // The form's own EndPropEdit also reports failure as long as the bad text is in the
        // editor.
        EXPECT_FALSE(f.EndPropEdit());
        f.FPropEditor->EndEdit(false);
        // Zero is a valid width for a rectangle, unlike the shape's distance and minimum width
        // above.
        EXPECT_TRUE(EditRow(f, f.FRectWidthRow, "0"));
        EXPECT_FLOAT_EQ(rect->Width, 0.f);
        // Setting 9 by hand makes the centre differ from X, so equality after the move to 4 proves
        // the reset.
        rect->RotateX = 9;
        EXPECT_TRUE(EditRow(f, f.FRectXRow, "4"));
        EXPECT_FLOAT_EQ(rect->RotateX, rect->X);
        EXPECT_TRUE(EditRow(f, f.FFillColorRow, "#FF0000FF"));
        EXPECT_EQ(static_cast<TFillSolidDef_ *>(rect->Fill.get())->Color, 0xFF0000FFu);

        // An arc has no fill section, a line no rotation row.
        ShowItem(f, 1);
        // A row field of -1 means the row is absent for the object shown. These fields change with
        // the selection, so read them only after ShowItem.
        EXPECT_EQ(f.FFillKindRow, -1);
        EXPECT_GE(f.FRotateAngleRow, 0);
        ShowItem(f, 2);
        EXPECT_EQ(f.FRotateAngleRow, -1);
        EXPECT_GE(f.FLineClosedRow, 0);
        click(d, "btCancel");
    });
    EXPECT_FALSE(EditShapeDef(nullptr, &shape, 0, 100, 1000, EnglishTexts(), false));
    // The dialog had stored 2.5 in its copy; the caller still has the initial 5.
    EXPECT_FLOAT_EQ(shape.Distance, 5.f); // Cancel keeps the caller's values
    EXPECT_FLOAT_EQ(static_cast<TShapeRectElement_ *>(shape.Elements->GetElement(0))->Width, 2.f);
    const QStringList texts = [&] {
        QStringList t;
        for (const TMessageCall &m : script.messages())
            t << m.Text;
        return t;
    }();
    // The message quotes the refused text, and a negative or zero value gets a different message
    // from text that is no number.
    EXPECT_TRUE(texts.contains(FormatMessage(EnglishTexts()->getText("msBadNonNegativeNumberValue"), {"0"})));
    EXPECT_TRUE(texts.contains(FormatMessage(EnglishTexts()->getText("msBadNonNegativeNumberValue"), {"-1"})));
    EXPECT_TRUE(texts.contains(FormatMessage(EnglishTexts()->getText("msBadNumberValue"), {"abc"})));

    // A point shape shows width, height and the base point only.
    ModalScript point([](QDialog &d) {
        TEditShapeF &f = Form(d);
        // With the last argument true the shape is a point shape; nothing is selected on opening,
        // so the shape's own rows are showing.
        EXPECT_EQ(f.FPropEditor->Items().Count(), 4);
        click(d, "btCancel");
    });
    EditShapeDef(nullptr, &shape, 0, 100, 1000, EnglishTexts(), true);
}

TEST(EditShapeWindow, CommandsOrderLinesAndBasePoint)
{
    TShapeDef_ shape;
    shape.Width = 8;
    shape.Height = 6;
    AddRect(shape);
    AddLine(shape, 3, true);
    AddLine(shape, 2, false);
    ModalScript script([](QDialog &d) {
        TEditShapeF &f = Form(d);
        // Base point palette on a right click of empty paper.
        f.FPaper->OnContextMenu(f.FPaper, 5, 5, 0);
        EXPECT_TRUE(f.tbBorderPopup->isVisible());
        f.tbBorderPopup->close();
        // Cell (1, 1) is the centre of the palette: for a shape of 8 by 6 the base point becomes
        // (4, 3).
        f.TBXToolPalette1CellClick(1, 1);
        EXPECT_FLOAT_EQ(f.FShape->BaseX, 4.f);
        EXPECT_FLOAT_EQ(f.FShape->BaseY, 3.f);

        // Order: the back-most cannot go further back, the front-most not further forward.
        ShowItem(f, 0);
        // The element is followed by its pointer, since its index changes. Index 0 is the back and
        // the last index the front, so bringing it forward moves it from 0 to 2 and the two lines
        // down to 0 and 1.
        TShapeElement_ *back = f.FShape->Elements->GetElement(0);
        f.acESendToBack->trigger();
        EXPECT_EQ(f.FShape->Elements->GetElement(0), back);
        f.acEBringToFront->trigger();
        EXPECT_EQ(f.FShape->Elements->GetElement(2), back);
        // The tree focus must follow the moved element, or the next command would seem to act on
        // another one.
        EXPECT_EQ(f.tvElements->GetFocusedNode()->Data, f.Items()->GetItem(2));
        f.acEBringToFront->trigger();
        EXPECT_EQ(f.FShape->Elements->GetElement(2), back);

        // Line commands by vertex count.
        ShowItem(f, 0); // the closed line of 3 vertices
        EXPECT_TRUE(f.acELineOpen->isEnabled());
        EXPECT_FALSE(f.acELineClose->isEnabled());
        f.acELineOpen->trigger();
        EXPECT_FALSE(static_cast<TShapeLineElement_ *>(f.FShape->Elements->GetElement(0))->Closed);
        // With two vertices neither command applies, whether or not the line is closed.
        ShowItem(f, 1); // two vertices
        EXPECT_FALSE(f.acELineOpen->isEnabled());
        EXPECT_FALSE(f.acELineClose->isEnabled());

        // Delete with the focus on the tree deletes nothing.
        f.tvElements->setFocus();
        f.FormKeyDown(Qt::Key_Delete, Qt::NoModifier);
        EXPECT_EQ(f.FShape->Elements->Count(), 3);
        click(d, "btCancel");
    });
    EditShapeDef(nullptr, &shape, 0, 100, 1000, EnglishTexts(), false);
    // The base point moved to 4 in the dialog only; Cancel discards it.
    EXPECT_FLOAT_EQ(shape.BaseX, 0.f);
}

TEST(EditShapeWindow, PositionAndSizeAreKeptForTheNextOpening)
{
    TShapeDef_ shape;
    ModalScript script([](QDialog &d) {
        // The dialog is closed with Cancel, so the placement is stored without OK.
        d.setGeometry(40, 50, 800, 600);
        click(d, "btCancel");
    });
    script.form([](QDialog &d) {
        // Only the size is compared; the position is checked just for having been stored.
        EXPECT_EQ(d.geometry().size(), QSize(800, 600));
        click(d, "btCancel");
    });
    EditShapeDef(nullptr, &shape, 0, 100, 1000, EnglishTexts(), true);
    {
        TRegistry reg(true);
        ASSERT_TRUE(reg.OpenKey(ShapeEditKey, false));
        EXPECT_FALSE(reg.ReadBool("Maximize"));
        EXPECT_EQ(reg.ReadInteger("Width"), 800);
        EXPECT_EQ(reg.ReadInteger("Height"), 600);
        EXPECT_TRUE(reg.ValueExists("Left"));
        EXPECT_TRUE(reg.ValueExists("Top"));
    }
    EditShapeDef(nullptr, &shape, 0, 100, 1000, EnglishTexts(), true);
}

TEST(EditShapeWindow, KeysReachThePaperExceptWhileTypingIntoTheGrid)
{
    TShapeDef_ shape;
    AddLine(shape, 3, false);
    ModalScript script([](QDialog &d) {
        TEditShapeF &f = Form(d);
        ShowItem(f, 0);
        auto *line = static_cast<TShapeLineElement_ *>(f.FShape->Elements->GetElement(0));
        // "c" typed into a value stays in the editor.
        f.FPropEditor->SelectItem(f.FLineClosedRow);
        // If the editor hands its focus to an inner widget, the key must go to that widget, as
        // real typing would.
        QWidget *editor
            = f.FPropEditor->Editor()->focusProxy() ? f.FPropEditor->Editor()->focusProxy() : f.FPropEditor->Editor();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_C, Qt::NoModifier, QStringLiteral("c"));
        QApplication::sendEvent(editor, &press);
        EXPECT_FALSE(line->Closed);
        // The open edit is dropped first so that the next key meets no unfinished input.
        f.FPropEditor->EndEdit(false);
        // The same key on the tree closes the selected line.
        QKeyEvent again(QEvent::KeyPress, Qt::Key_C, Qt::NoModifier, QStringLiteral("c"));
        QApplication::sendEvent(f.tvElements, &again);
        EXPECT_TRUE(line->Closed);
        // Escape on the tree clears the paper's selection; the tree follows.
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(f.tvElements, &esc);
        // -1 means that no item is selected; the property rows then fall back to the item list,
        // that is, to the shape itself.
        EXPECT_EQ(f.Items()->FirstSelected(), -1);
        EXPECT_EQ(f.FPropObject, static_cast<void *>(f.Items()));
        click(d, "btCancel");
    });
    EditShapeDef(nullptr, &shape, 0, 100, 1000, EnglishTexts(), false);
}

// Enter in a view combo's text applies it there; the dialog stays open (it is no press of its default button).
TEST(EditShapeWindow, EnterInTheZoomBoxAppliesTheZoomAndKeepsTheEditorOpen)
{
    TShapeDef_ shape;
    ModalScript script([](QDialog &d) {
        TEditShapeF &f = Form(d);
        d.show();
        f.teZoom->setEditText(Num0(450));
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        // The key is sent to the combo's inner line edit, where a typed Enter arrives, and
        // sendEvent returns only after it has been handled.
        QApplication::sendEvent(f.teZoom->lineEdit(), &enter);
        EXPECT_EQ(f.FZoom, 450);
        EXPECT_EQ(f.FPaper->Zoom(), 450);
        EXPECT_TRUE(d.isVisible());
        EXPECT_NE(d.result(), int(QDialog::Accepted));
        // A text that is no zoom is refused there too, the zoom stays.
        f.teZoom->setEditText(QStringLiteral("x"));
        // The keypad's Enter has a key code of its own, Key_Enter rather than Key_Return, so it is
        // tried separately.
        QKeyEvent again(QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier);
        QApplication::sendEvent(f.teZoom->lineEdit(), &again);
        EXPECT_EQ(f.FZoom, 450);
        EXPECT_TRUE(d.isVisible());
        click(d, "btCancel");
    });
    EXPECT_FALSE(EditShapeDef(nullptr, &shape, 0, 100, 1000, EnglishTexts(), true));
}

TEST(EditShapeWindow, DrawingARectangleAddsItsTreeLineAndShowsItsRows)
{
    TShapeDef_ shape;
    shape.Width = 20;
    shape.Height = 20;
    ModalScript script([](QDialog &d) {
        TEditShapeF &f = Form(d);
        f.acERect->trigger();
        // Buttons is the state after the event, which is why the release passes NoButton. The
        // position is given both relative to the paper and on the screen.
        auto mouse = [&](QEvent::Type Type, QPoint P, Qt::MouseButtons Buttons) {
            QMouseEvent e(Type, P, f.FPaper->mapToGlobal(P), Qt::LeftButton, Buttons, Qt::NoModifier);
            QApplication::sendEvent(f.FPaper, &e);
        };
        // The drag starts 10 pixels inside the paper's margin and ends 60 to the right and 40
        // down, with one move in between.
        const QPoint a(f.FPaper->Margin() + 10, f.FPaper->Margin() + 10), b = a + QPoint(60, 40);
        mouse(QEvent::MouseButtonPress, a, Qt::LeftButton);
        mouse(QEvent::MouseMove, a + QPoint(20, 20), Qt::LeftButton);
        mouse(QEvent::MouseMove, b, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, b, Qt::NoButton);
        ASSERT_EQ(f.FShape->Elements->Count(), 1);
        TEditShapeItem_ *item = f.Items()->GetItem(0);
        // Finishing the drag must select the new element everywhere: tree focus, property object,
        // rectangle rows and the delete command.
        EXPECT_EQ(f.tvElements->GetFocusedNode()->Data, item);
        EXPECT_EQ(f.FPropObject, static_cast<void *>(item));
        EXPECT_GE(f.FRectWidthRow, 0);
        EXPECT_TRUE(f.acEDelete->isEnabled());
        click(d, "btOK");
    });
    // The assertion stops the test if OK did not go through, since the caller's list would then
    // still be empty.
    ASSERT_TRUE(EditShapeDef(nullptr, &shape, 0, 100, 1000, EnglishTexts(), true));
    ASSERT_EQ(shape.Elements->Count(), 1);
    EXPECT_EQ(shape.Elements->GetElement(0)->Kind, SHAPE_KIND_RECT);
}
