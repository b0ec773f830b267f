// The shape editor's drawing core: conversions and geometry without pixels, then the paper driven with real mouse
// presses, moves and releases and with the editing keys.
#include "DialogTestSupport.h"
#include "support/ModalScript.h"
#include "support/TestUi.h"
#include "symboleditor/mainwindow/uGLRConst.h"
#include "symboleditor/shapeeditor/uDrawObjects.h"
#include "symbolmodel/uSymObjects8.h"
#include "symbolmodel/uSymRender.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// About 3.78, so a drag of 20 pixels moves something by about 5.29 units.
constexpr double Px = 96.0 / 25.4; // pixels per unit at 100 % and 96 dpi

// ---------------------------------------------------------------------------------------------------------------
// Geometry without pixels

TEST(DrawGeometry, ConversionsOfTheFourScaleKinds)
{
    // Zoom is a percentage for kind 0 and the denominator of the scale for kinds 1 and 2. RelScale
    // matters for kind 2 only.
    struct Case {
        qint32 Kind, Zoom, RelScale;
        double Units, Pixels;
    };
    // Kind 1 takes the units as metres: 127 m at 1 : 5000 are 25.4 mm on the screen, which is one
    // inch or 96 pixels. Kind 2 multiplies by RelScale / Zoom: 25.4 * 5000 / 10000 = 12.7 mm, or
    // 48 pixels.
    const Case cases[] = {
        {0, 100, 0, 25.4, 96.0}, // millimetres at 100 %
        {0, 200, 0, 25.4, 192.0}, // zoomed
        {1, 1000, 0, 25.4, 96.0}, // metres at 1 : 1000
        {1, 5000, 0, 127.0, 96.0}, //
        {2, 5000, 5000, 25.4, 96.0}, // relative scale equal to the scale
        {2, 10000, 5000, 25.4, 48.0}, // shown at half the reference scale
        {3, 100, 0, 25.4, 0.0}, // screen units: no conversion here
        {2, 5000, 0, 25.4, 0.0}, // no reference scale: 0, not infinity
    };
    for (const Case &c : cases) {
        EXPECT_NEAR(KindUnitsToPixels(c.Units, c.Kind, c.Zoom, c.RelScale, 96), c.Pixels, 1e-9) << c.Kind;
        const double back = KindPixelsToUnits(c.Pixels, c.Kind, c.Zoom, c.RelScale, 96);
        EXPECT_TRUE(std::isfinite(back));
        // A result of 0 pixels has lost the length, so there is nothing to convert back to; the
        // value only has to be finite.
        if (c.Pixels != 0) {
            EXPECT_NEAR(back, c.Units, 1e-9) << c.Kind;
        }
    }
    // The way back with a real distance: without a reference scale the answer is 0 and not the
    // result of a division by zero.
    EXPECT_EQ(KindPixelsToUnits(96, 2, 5000, 0, 96), 0.0);
}

TEST(DrawGeometry, HandlePointsOfABox)
{
    // Centre (5, 2), 10 x 4: L 0, T 0, R 10, B 4.
    const QPointF resize[8] = {{0, 0}, {5, 0}, {10, 0}, {0, 2}, {10, 2}, {0, 4}, {5, 4}, {10, 4}};
    // Resize handles are numbered row by row: 0 to 2 along the top, 3 and 4 at the middle of the
    // left and right sides, 5 to 7 along the bottom.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(BoxResizeHandlePoint(5, 2, 10, 4, i), resize[i]) << i;
    const QPointF rotate[4] = {{0, 0}, {10, 0}, {0, 4}, {10, 4}};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(BoxRotateHandlePoint(5, 2, 10, 4, i), rotate[i]) << i;
    // The order differs from the box above: these corners go round the rectangle, so 2 is the
    // lower right and 3 the lower left, while for a box 2 is the lower left and 3 the lower right.
    const QPointF bounds[4] = {{1, 2}, {3, 2}, {3, 4}, {1, 4}};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(BoundsRotateHandlePoint(1, 2, 3, 4, i), bounds[i]) << i;
}

TEST(DrawGeometry, ResizeTableMovesOnlyTheDraggedEdges)
{
    // Left 10, top 20, right 110, bottom 70. Each handle is dragged by (3, 5) and uses only the
    // part that belongs to its edges: handle 0 moves left and top, which gives (13, 25) and 97 x
    // 45, while handle 1 moves the top alone and ignores the 3.
    const QRectF box(10, 20, 100, 50);
    const QRectF expected[8] = {
        {13, 25, 97, 45},  {10, 25, 100, 45}, {10, 25, 103, 45}, {13, 20, 97, 50},
        {10, 20, 103, 50}, {13, 20, 97, 55},  {10, 20, 100, 55}, {10, 20, 103, 55},
    };
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(ResizedBox(box, i, 3, 5), expected[i]) << i;
    // Past the opposite edge: normalised to a positive size on the other side.
    EXPECT_EQ(NormalizedBox(ResizedBox(box, 4, -130, 0)), QRectF(-20, 20, 30, 50));
    // The top edge goes from 20 to 80, past the bottom at 70. The height of -10 turns into a box
    // from 70 to 80.
    EXPECT_EQ(NormalizedBox(ResizedBox(box, 1, 0, 60)), QRectF(10, 70, 100, 10));
}

TEST(DrawGeometry, DragRotationAngles)
{
    // r is the centre of the rotation and c the point where the drag begins; the third argument is
    // the place of the pointer.
    const QPointF r(5, 2);
    const QPointF c(0, 0);
    // A quarter turn clockwise on the screen (y down) of C about R.
    EXPECT_NEAR(DragRotateAngle(r, c, RotatedAbout(r, c, 90)), 90, 1e-4);
    // A turn of -45 degrees is the same as 315; fmod takes off whole turns before the comparison.
    EXPECT_NEAR(std::fmod(DragRotateAngle(r, c, RotatedAbout(r, c, -45)), 360), 315, 1e-4);
    EXPECT_NEAR(std::fmod(DragRotateAngle(r, c, c) + 360, 360), 0, 1e-4);
    // The pointer on the centre and points that are not finite give numbers, never NaN.
    EXPECT_TRUE(std::isfinite(DragRotateAngle(r, c, r)));
    EXPECT_EQ(DragRotateAngle(r, c, QPointF(std::nan(""), 0)), 0);
    // With y pointing down a positive angle turns clockwise on the screen, so the point to the
    // right of the centre goes below it.
    EXPECT_EQ(RotatedAbout(QPointF(0, 0), QPointF(1, 0), 90).toPoint(), QPoint(0, 1));
    // The exact point is (9.16, 5.5). The result lies on the middle of its pixel, so x becomes
    // 9.5.
    EXPECT_EQ(RotatedAboutToPixels(QPointF(0.5, 0.5), QPointF(10.5, 0.5), 30), QPointF(9.5, 5.5));
}

TEST(DrawGeometry, HitAreas)
{
    // Two sides of a triangle, along the top and down the right. The closed copy adds the diagonal
    // back to (0, 0), which is why (7, 3) is inside it and (3, 7) is not.
    TShapeLineElement_ open(nullptr);
    open.SetVertex(0, {0, 0});
    open.SetVertex(1, {10, 0});
    open.SetVertex(2, {10, 10});
    TShapeLineElement_ closed(nullptr);
    closed.Assign(open);
    closed.Closed = true;
    TShapeRectElement_ rect(nullptr);
    rect.X = 5;
    rect.Y = 2;
    rect.Width = 10;
    rect.Height = 0.5f;
    rect.RotateAngle = 90;
    // Called once X and Y are set, so that the turn is about (5, 2). The flat 10 x 0.5 rectangle
    // then stands upright and covers x 4.75 to 5.25 and y -3 to 7.
    rect.ResetRotationCenter();
    TShapeEllipseElement_ pie(nullptr);
    pie.X = 0;
    pie.Y = 0;
    pie.Width = 10;
    pie.Height = 10;
    pie.StartAngle = 0;
    pie.SweepAngle = 90; // clockwise on the screen: the lower right quarter
    // The inside of the pie is hit even with Closed false, unlike the inside of an open line.
    pie.Closed = false;
    TShapeArcElement_ arc(nullptr);
    arc.X = 0;
    arc.Y = 0;
    arc.Width = 10;
    arc.Height = 10;
    arc.StartAngle = 0;
    arc.SweepAngle = 90;

    struct Case {
        const TShapeElement_ *E;
        float X, Y;
        bool Hit;
        const char *What;
    };
    // The tolerance lies between 0.04 and 0.06 units. The arc has a radius of 5: (4.33, 2.5) is
    // 5.00 from its centre, (4.365, 2.52) is 5.04 and still a hit, (4.382, 2.53) is 5.06 and a
    // miss.
    const Case cases[] = {
        {&open, 5, 0.04f, true, "beside an open line"},
        {&open, 5, 0.06f, false, "beyond the tolerance of an open line"},
        {&open, 5, 5, false, "inside the open line's corner"},
        {&closed, 7, 3, true, "inside a closed line"},
        {&closed, 3, 7, false, "outside a closed line"},
        {&rect, 5, 5, true, "inside the turned rectangle"},
        {&rect, 9, 2, false, "where the unturned rectangle was"},
        {&pie, 2, 2, true, "inside the pie"},
        {&pie, -2, -2, false, "in the missing part of the pie"},
        {&arc, 4.365f, 2.52f, true, "0.04 outside the arc"},
        {&arc, 4.33f, 2.5f, true, "on the arc"},
        {&arc, 4.382f, 2.53f, false, "0.06 outside the arc"},
        {&arc, 2, 2, false, "inside the arc"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(HitTestElement(*c.E, c.X, c.Y), c.Hit) << c.What;

    // Degenerate input: no vertices, a huge angle, NaN.
    TShapeLineElement_ empty(nullptr);
    EXPECT_FALSE(HitTestElement(empty, 0, 0));
    rect.RotateAngle = 1e9f;
    // The result is not checked; the call only has to come back with an angle this large.
    HitTestElement(rect, 5, 5);
    EXPECT_FALSE(HitTestElement(open, std::nanf(""), 0));
}

TEST(DrawGeometry, VertexInsertPairs)
{
    // First and Second are the vertices between which the new one goes, and Position is the index
    // it gets.
    struct Case {
        qint32 Count;
        bool Closed;
        qint32 Active;
        bool After;
        bool Ok;
        qint32 First, Second, Position;
    };
    // After vertex 1 means between 1 and 2, so the new vertex becomes number 2. On the closing
    // side of a closed line, between 3 and 0, it is appended as number 4, so the existing vertices
    // keep their numbers whether it was asked for after 3 or before 0.
    const Case cases[] = {
        {3, false, 1, true, true, 1, 2, 2},   {3, false, 1, false, true, 0, 1, 1},
        {3, false, 2, true, false, 0, 0, 0}, // after the end of an open line
        {3, false, 0, false, false, 0, 0, 0}, // before the start of an open line
        {4, true, 3, true, true, 3, 0, 4}, // the closing side
        {4, true, 0, false, true, 3, 0, 4},   {2, true, 0, false, false, 0, 0, 0}, // too few vertices to close
        {3, false, 3, true, false, 0, 0, 0}, // no such vertex
        {3, false, -1, true, false, 0, 0, 0},
    };
    for (const Case &c : cases) {
        qint32 first = 0, second = 0, position = 0;
        ASSERT_EQ(VertexInsertPair(c.Count, c.Closed, c.Active, c.After, first, second, position), c.Ok)
            << c.Count << " " << c.Active << " " << c.After;
        // The three outputs have a meaning only when a pair was found.
        if (!c.Ok) continue;
        EXPECT_EQ(first, c.First);
        EXPECT_EQ(second, c.Second);
        EXPECT_EQ(position, c.Position);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// The paper

class Paper : public ::testing::Test {
protected:
    // Every test starts with a new paper and an empty 20 x 20 shape. The handlers do nothing but
    // record, so a test can check how often and for which index an event came. A test fills the
    // shape first and then calls Load; elements added to the shape later need AddItem.
    void SetUp() override
    {
        paper = std::make_unique<TPaper_>();
        paper->SetMargin(30);
        shape.Width = 20;
        shape.Height = 20;
        paper->OnElementChange = [this](TPaper_ *, qint32 i) { changed.push_back(i); };
        paper->OnElementAdd = [this](TPaper_ *, qint32 i) { added.push_back(i); };
        paper->OnContextMenu = [this](TPaper_ *, int, int, qint32 kind) { menus.push_back(kind); };
        paper->OnActionEnd = [this](TPaper_ *) { ++actionEnds; };
        paper->OnStateChange = [this](TPaper_ *) { ++stateChanges; };
        paper->OnSelectionChange = [this](TPaper_ *) { ++selectionChanges; };
    }
    // The vectors and counters are declared after paper and would be destroyed before it. Dropping
    // the paper here makes sure that its handlers cannot run once these are gone.
    void TearDown() override { paper.reset(); }

    // X and Y are the centre of the element, not its corner. The shape owns the element; the
    // returned pointer lets a test read what the paper did to it and is valid as long as the
    // element stays in the shape.
    template<class E> E *Add(float X, float Y, float W, float H)
    {
        auto e = std::make_unique<E>(shape.Elements.get());
        e->X = X;
        e->Y = Y;
        e->Width = W;
        e->Height = H;
        e->ResetRotationCenter();
        e->SetSolidBorder(0xFF000000u, 0);
        E *p = e.get();
        shape.Elements->Add(std::move(e));
        return p;
    }
    TShapeLineElement_ *AddLine(std::initializer_list<QPointF> Points, bool Closed)
    {
        auto e = std::make_unique<TShapeLineElement_>(shape.Elements.get());
        qint32 i = 0;
        // Setting the vertex one past the last adds it, so the indices must rise without gaps from
        // 0. An empty list gives a line without vertices.
        for (const QPointF &p : Points)
            e->SetVertex(i++, {float(p.x()), float(p.y())});
        e->Closed = Closed;
        e->SetSolidBorder(0xFF000000u, 0);
        e->ResetRotationCenter();
        TShapeLineElement_ *p = e.get();
        shape.Elements->Add(std::move(e));
        return p;
    }
    // The paper works on the elements of this shape and not on copies, which is why the tests can
    // check the pointers they got from Add.
    void Load() { paper->Items->LoadShape(&shape); }

    // Rounds to a whole pixel: 5 units at 100 % are 30 + 18.9 = 48.9, so 49. Checks of positions
    // reached through At therefore need a tolerance.
    QPoint At(float UX, float UY) const { return paper->UnitsToScreen(UX, UY).toPoint(); }
    // The middle pixel of a handle 9 pixels wide.
    static QPoint Centre(const TSizeBox_ *Box) { return Box->Shape.topLeft() + QPoint(4, 4); }

    // sendEvent delivers directly and returns when the paper has handled the event, so a test can
    // check the result on the next line without showing a window.
    void Send(QEvent::Type Type, QPoint P, Qt::MouseButton Button, Qt::MouseButtons Buttons)
    {
        QMouseEvent e(Type, QPointF(P), QPointF(paper->mapToGlobal(P)), Button, Buttons, Qt::NoModifier);
        QApplication::sendEvent(paper.get(), &e);
    }
    void Press(QPoint P, Qt::MouseButton B = Qt::LeftButton) { Send(QEvent::MouseButtonPress, P, B, B); }
    // A move has no button of its own, only the buttons held down. Pass {} for a pointer that
    // moves with none pressed.
    void Move(QPoint P, Qt::MouseButtons B = Qt::LeftButton) { Send(QEvent::MouseMove, P, Qt::NoButton, B); }
    // The released button is no longer among the held ones, so that set is empty.
    void Release(QPoint P, Qt::MouseButton B = Qt::LeftButton) { Send(QEvent::MouseButtonRelease, P, B, {}); }
    void Click(QPoint P, Qt::MouseButton B = Qt::LeftButton)
    {
        Press(P, B);
        Release(P, B);
    }
    // The move to the half-way point makes the paper see a drag under way before the pointer
    // reaches its end.
    void Drag(QPoint From, QPoint To, Qt::MouseButton B = Qt::LeftButton)
    {
        Press(From, B);
        Move((From + To) / 2, B);
        Move(To, B);
        Release(To, B);
    }
    // Goes straight to the key handler, so the paper needs no keyboard focus.
    void Key(int K) { paper->HandleKey(K, Qt::NoModifier); }
    // Paints the paper into an image, so that tests can look at the previews and compare the whole
    // picture.
    QImage Shown() const
    {
        QImage image(paper->size(), QImage::Format_ARGB32_Premultiplied);
        QPainter g(&image);
        paper->Render(g);
        return image;
    }
    // Items have the same index as their elements in the shape.
    TEditShapeItem_ *Item(qint32 I) const { return paper->Items->GetItem(I); }

    TShapeDef_ shape;
    std::unique_ptr<TPaper_> paper;
    std::vector<qint32> changed, added, menus;
    int actionEnds = 0, stateChanges = 0, selectionChanges = 0;
};

TEST_F(Paper, SizeAndSettings)
{
    EXPECT_EQ(paper->Dpi(), 96.0);
    shape.Width = 10;
    shape.Height = 10;
    Load();
    // 10 units are 37.8 pixels, rounded to 38; two margins of 30 and one more pixel make 99.
    EXPECT_EQ(paper->size(), QSize(99, 99));
    EXPECT_EQ(paper->UnitsToScreen(0, 0), QPointF(30, 30));
    paper->SetZoom(2);
    // Values outside the range are moved to its nearest end: 5 is the lowest zoom here, and
    // 1000000 the highest for scale kind 1.
    EXPECT_EQ(paper->Zoom(), 5);
    paper->SetScaleKind(1);
    paper->SetZoom(2000000);
    EXPECT_EQ(paper->Zoom(), 1000000);
    paper->SetScaleKind(0);
    paper->SetZoom(100);
    // A width of 0 or less and a negative margin are refused and the old values stay, unlike a
    // negative reference scale, which becomes 0.
    paper->SetPaperWidth(0);
    paper->SetPaperWidth(-3);
    paper->SetMargin(-1);
    EXPECT_EQ(paper->PaperWidth(), 10.0f);
    EXPECT_EQ(paper->Margin(), 30);
    EXPECT_EQ(paper->size(), QSize(99, 99));
    paper->SetRelScale(-5);
    EXPECT_EQ(paper->RelScale(), 0);
    // Kind 2 without a reference scale: nothing infinite, a paper of the margins only.
    paper->SetScaleKind(2);
    paper->SetZoom(5000);
    EXPECT_EQ(paper->PixelsToUnits(50), 0.0f);
    // The shape has no size in pixels here, which leaves 2 * 30 + 1.
    EXPECT_EQ(paper->size(), QSize(61, 61));
}

TEST_F(Paper, ResizeHandleDragsGrowAndFlipTheBox)
{
    auto *rect = Add<TShapeRectElement_>(5, 2, 10, 4); // upper-left corner (0, 0)
    Load();
    Click(At(5, 2));
    ASSERT_EQ(paper->Items->FirstSelected(), 0);
    ASSERT_EQ(Item(0)->Mode, 1);
    const QPoint h7 = Centre(Item(0)->ResizeHandles->GetItem(7));
    EXPECT_LE((h7 - At(10, 4)).manhattanLength(), 1);
    // 10 and 5 pixels are 2.65 and 1.32 units, so 10 x 4 becomes 12.65 x 5.32. The opposite corner
    // has to stay at (0, 0), which means that the centre moves too.
    Drag(h7, h7 + QPoint(10, 5));
    EXPECT_NEAR(rect->Width, 12.65, 0.02);
    EXPECT_NEAR(rect->Height, 5.32, 0.02);
    EXPECT_NEAR(rect->X - rect->Width / 2, 0, 1e-4);
    EXPECT_NEAR(rect->Y - rect->Height / 2, 0, 1e-4);
    // One event for the whole drag, not one for each move.
    EXPECT_EQ(changed, std::vector<qint32> {0});
    EXPECT_EQ(paper->GetState(), maSelect);
    EXPECT_TRUE(Item(0)->ResizeHandles->Visible());
    // Handle 4 dragged 20 units to the left, past handle 3: a positive width left of the fixed edge.
    const float oldWidth = rect->Width;
    const QPoint h4 = Centre(Item(0)->ResizeHandles->GetItem(4));
    Drag(h4, h4 - QPoint(qRound(20 * Px), 0));
    EXPECT_GT(rect->Width, 0);
    // The right edge goes from 12.65 to -7.35 while the left one stays at 0, so the new width is
    // 20 - 12.65 = 7.35.
    EXPECT_NEAR(rect->Width, 20 - oldWidth, 0.2);
    EXPECT_NEAR(rect->X + rect->Width / 2, 0, 0.01); // the right edge is the old left edge
    EXPECT_TRUE(std::isfinite(rect->X) && std::isfinite(rect->Width));
}

TEST_F(Paper, RotationHandles)
{
    auto *rect = Add<TShapeRectElement_>(10, 10, 10, 4); // corners (5, 8) .. (15, 12)
    Load();
    Click(At(10, 10));
    // Mode 1 shows the resize handles and mode 2 the rotation handles.
    Click(At(10, 10)); // the selected element again: rotation handles
    ASSERT_EQ(Item(0)->Mode, 2);
    ASSERT_TRUE(Item(0)->RotateHandles->Visible());
    EXPECT_FALSE(Item(0)->ResizeHandles->Visible());

    // Pressed and released without moving: nothing changes, the rotation handles come back.
    const QPoint h0 = Centre(Item(0)->RotateHandles->GetItem(0));
    Click(h0);
    EXPECT_EQ(rect->RotateAngle, 0);
    EXPECT_EQ(rect->X, 10);
    EXPECT_TRUE(changed.empty());
    EXPECT_TRUE(Item(0)->RotateHandles->Visible());
    EXPECT_EQ(paper->GetState(), maSelect);

    // A quarter turn clockwise of the upper-left corner about the centre.
    const QPointF target = RotatedAbout(QPointF(10, 10), QPointF(5, 8), 90);
    // The corner lies (-5, -2) from the centre, and a quarter turn clockwise makes that (2, -5),
    // so the target is (12, 5).
    Press(h0);
    // Three pixels off the target first: the angle must come from the last position of the pointer
    // and not from the sum of the moves.
    Move(At(float(target.x()), float(target.y())) + QPoint(3, 0));
    Move(At(float(target.x()), float(target.y())));
    Release(At(float(target.x()), float(target.y())));
    // The pointer stops on whole pixels, so the angle is not exactly 90.
    EXPECT_NEAR(rect->RotateAngle, 90, 1.0);
    EXPECT_EQ(rect->Width, 10);
    EXPECT_EQ(changed, std::vector<qint32> {0});
    const QPointF corner = paper->UnitsToScreen(float(target.x()), float(target.y()));
    // The handle must have followed its corner; half of its 9 pixels leads from its upper left to
    // its middle.
    const QPointF shown = QPointF(Item(0)->RotateHandles->GetItem(0)->Shape.topLeft()) + QPointF(4.5, 4.5);
    EXPECT_LE(QLineF(corner, shown).length(), 1.5);
    // The turned element is hit where it was turned to, and a handle over the centre gives a number.
    EXPECT_EQ(paper->HitTest(10, 14), 0);
    // The turned rectangle covers x 8 to 12 and y 5 to 15. (10, 14) is inside it now, and (14,
    // 10), inside before the turn, is not.
    EXPECT_EQ(paper->HitTest(14, 10), -1);
    const QPoint h1 = Centre(Item(0)->RotateHandles->GetItem(1));
    // A pointer on the centre has no direction from it, so only a finite angle is asked for.
    Drag(h1, At(10, 10));
    EXPECT_TRUE(std::isfinite(rect->RotateAngle));
}

TEST_F(Paper, LineRotationGoesIntoTheVertices)
{
    // On a row of pixels, so that a click hits it.
    const float y = paper->PixelsToUnits(8);
    auto *line = AddLine({{2, y}, {12, y}}, false);
    Load();
    Click(At(7, y));
    Click(At(7, y));
    ASSERT_EQ(Item(0)->Mode, 2);
    const QPoint h0 = Centre(Item(0)->RotateHandles->GetItem(0)); // (2, y)
    // The left end lies (-5, 0) from the middle of the line and goes to (0, -5), straight above
    // it.
    const QPointF target = RotatedAbout(QPointF(7, y), QPointF(2, y), 90);
    Press(h0);
    Move(At(float(target.x()), float(target.y())));
    Release(At(float(target.x()), float(target.y())));
    // A line takes the rotation into its coordinates and keeps the angle 0, whereas a rectangle
    // stores the angle. Both ends turn about the middle at x 7.
    EXPECT_EQ(line->RotateAngle, 0);
    EXPECT_NEAR(line->X[0], 7, 0.3);
    EXPECT_NEAR(line->Y[0], y - 5, 0.3);
    EXPECT_NEAR(line->X[1], 7, 0.3);
    EXPECT_NEAR(line->Y[1], y + 5, 0.3);
    EXPECT_EQ(changed, std::vector<qint32> {0});
}

TEST_F(Paper, RightClicksReportKinds)
{
    auto *arc = Add<TShapeArcElement_>(5, 5, 6, 6);
    arc->StartAngle = 0;
    arc->SweepAngle = 360;
    auto *picture = Add<TShapePictureElement_>(15, 15, 4, 4);
    picture->ImageKind = 5;
    Load();
    paper->Items->Select(0);
    // The right click on a handle is a press and a release without a move, which reports the
    // handle instead of copying the element.
    Click(Centre(Item(0)->ResizeHandles->GetItem(2)), Qt::RightButton);
    paper->Items->Select(1);
    Item(1)->SetMode(2);
    Click(Centre(Item(1)->RotateHandles->GetItem(3)), Qt::RightButton);
    Click(At(1, 18), Qt::RightButton); // empty paper, the picture selected
    paper->Items->Select(-1);
    Click(At(1, 18), Qt::RightButton);
    Click(At(15, 15), Qt::RightButton); // on the picture: selected at the press
    // In the order of the clicks: resize handle, rotation handle, empty paper with the picture
    // selected, empty paper with nothing selected, and the picture itself. The third and the last
    // agree because both report the selected element; 0 stands for no selection.
    EXPECT_EQ(menus, (std::vector<qint32> {260, 515, 4, 0, 4}));
    EXPECT_EQ(paper->Items->FirstSelected(), 1);
    EXPECT_EQ(paper->GetState(), maSelect);
}

TEST_F(Paper, VertexCommands)
{
    auto *open = AddLine({{0, 0}, {4, 0}, {4, 6}}, false);
    auto *square = AddLine({{10, 10}, {14, 10}, {14, 14}, {10, 14}}, true);
    Load();
    auto *openItem = static_cast<TEditLineItem_ *>(Item(0));
    auto *squareItem = static_cast<TEditLineItem_ *>(Item(1));
    // Calls the handler of the item directly, which makes the vertex the active one without aiming
    // at a pixel.
    auto press = [](TEditShapeItem_ *item, qint32 vertex) {
        item->ResizeHandleDown(item->ResizeHandles->GetItem(vertex), Qt::RightButton, {}, 0, 0);
    };
    EXPECT_FALSE(openItem->InsertVertex(true)); // no vertex pressed yet
    press(openItem, 1);
    ASSERT_TRUE(openItem->InsertVertex(true));
    ASSERT_EQ(open->GetVertexCount(), 4);
    // The new vertex is the middle of its two neighbours, (4, 0) and (4, 6), and comes between
    // them.
    EXPECT_EQ(open->X[2], 4);
    EXPECT_EQ(open->Y[2], 3);
    EXPECT_EQ(openItem->ResizeHandles->Count(), 4);
    // Inserting clears the active handle, so a vertex has to be pressed again before the next
    // command.
    EXPECT_EQ(openItem->ActiveHandle, -1);
    press(openItem, 0);
    EXPECT_FALSE(openItem->InsertVertex(false));

    press(squareItem, 0);
    ASSERT_TRUE(squareItem->InsertVertex(false));
    ASSERT_EQ(square->GetVertexCount(), 5);
    // Before vertex 0 of a closed line is the side from (10, 14) to (10, 10). Its middle, (10,
    // 12), is appended as vertex 4.
    EXPECT_EQ(square->X[4], 10);
    EXPECT_EQ(square->Y[4], 12);

    // Deleting stops at 2 vertices; the handles follow their vertices.
    auto *three = AddLine({{1, 1}, {2, 1}, {3, 1}}, false);
    // The line was added to the shape after Load, so the paper needs an item for it.
    paper->Items->AddItem(three);
    auto *threeItem = static_cast<TEditLineItem_ *>(Item(2));
    paper->Items->Select(2);
    press(threeItem, 1);
    ASSERT_TRUE(threeItem->DeleteActiveVertex());
    EXPECT_EQ(three->GetVertexCount(), 2);
    // The last vertex has moved up from index 2 to 1, and its handle must have moved with it.
    EXPECT_EQ(three->X[1], 3);
    EXPECT_LE((Centre(threeItem->ResizeHandles->GetItem(1)) - At(3, 1)).manhattanLength(), 1);
    press(threeItem, 0);
    EXPECT_FALSE(threeItem->DeleteActiveVertex());

    // A rotation handle pressed last is no vertex: the vertex commands are refused.
    threeItem->RotateHandleDown(threeItem->RotateHandles->GetItem(1), Qt::RightButton, {}, 0, 0);
    EXPECT_FALSE(threeItem->InsertVertex(true));
    EXPECT_FALSE(threeItem->SetActiveVertex(5, 5));
    press(threeItem, 1);
    EXPECT_TRUE(threeItem->SetActiveVertex(5, 5));
    EXPECT_EQ(three->X[1], 5);
}

TEST_F(Paper, VertexDragStoresTheReleasePoint)
{
    auto *line = AddLine({{2, 2}, {10, 2}, {10, 10}}, false);
    Load();
    paper->Items->Select(0);
    const QPoint h1 = Centre(Item(0)->ResizeHandles->GetItem(1));
    Press(h1);
    Move(h1 + QPoint(40, 40));
    Move(h1 + QPoint(-7, 13));
    EXPECT_EQ(paper->GetState(), maResizeDrag);
    // While dragging, the line manager holds the preview in screen pixels; the element itself is
    // written at the release.
    EXPECT_EQ(paper->LineManager->GetVertex(1)->X, float(h1.x() - 7));
    // Let go somewhere other than the last move on purpose: the stored point must be that of the
    // release.
    Release(h1 + QPoint(5, 9));
    const QPointF u = paper->ScreenToUnits(float(h1.x() + 5), float(h1.y() + 9));
    // Compared exactly, since the test converts the same pixel in the same way.
    EXPECT_EQ(line->X[1], float(u.x()));
    EXPECT_EQ(line->Y[1], float(u.y()));
    EXPECT_EQ(line->X[0], 2);
    EXPECT_EQ(changed, std::vector<qint32> {0});
    EXPECT_EQ(paper->GetState(), maSelect);
}

TEST_F(Paper, DrawingLines)
{
    Load();
    paper->SetState(maLineTool);
    // Repeated clicks on one point count as a single vertex.
    for (int i = 0; i < 3; ++i)
        Click(At(3, 3));
    EXPECT_EQ(paper->LineManager->Count(), 1);
    // Space finishes the line. One vertex is too few, so nothing is added and the vertex is
    // dropped, but the tool stays.
    Key(Qt::Key_Space);
    EXPECT_EQ(shape.Elements->Count(), 0);
    EXPECT_EQ(paper->LineManager->Count(), 0);
    EXPECT_EQ(paper->GetState(), maLineTool);

    Click(At(2, 2));
    // Moves with no button held, as between two clicks; it must not add a vertex.
    Move(At(8, 2), {});
    Click(At(8, 2));
    Click(At(8, 8));
    Click(At(9, 9));
    // Takes back the vertex at (9, 9), so three are left when C closes the line and Space stores
    // it.
    Key(Qt::Key_Backspace);
    Key(Qt::Key_C);
    EXPECT_TRUE(paper->LineManager->Closed);
    Key(Qt::Key_Space);
    ASSERT_EQ(shape.Elements->Count(), 1);
    auto *line = static_cast<TShapeLineElement_ *>(shape.Elements->GetElement(0));
    ASSERT_EQ(line->GetVertexCount(), 3);
    EXPECT_TRUE(line->Closed);
    const QPointF u = paper->ScreenToUnits(float(At(8, 8).x()), float(At(8, 8).y()));
    EXPECT_EQ(line->X[2], float(u.x()));
    EXPECT_EQ(added, std::vector<qint32> {0});
    EXPECT_EQ(paper->Items->FirstSelected(), 0);
    EXPECT_EQ(paper->GetState(), maLineTool);
    EXPECT_FALSE(paper->HasPreview());

    // Escape while collecting drops the vertices and keeps the line tool.
    Click(At(12, 12));
    Click(At(15, 12));
    Key(Qt::Key_Escape);
    EXPECT_EQ(paper->GetState(), maLineTool);
    // Nothing is left to finish after Escape, so the count stays at 1.
    Key(Qt::Key_Space);
    EXPECT_EQ(shape.Elements->Count(), 1);
}

TEST_F(Paper, RectangleTool)
{
    Load();
    paper->SetState(maRectTool);
    EXPECT_EQ(ScreenCursorNumber(), CR_RECT);
    // A press and release on one spot draws no rectangle and keeps the tool.
    Click(At(5, 5));
    EXPECT_EQ(shape.Elements->Count(), 0);
    EXPECT_EQ(paper->GetState(), maRectTool);

    const QPoint size(25, 15);
    Drag(At(2, 3), At(2, 3) + size);
    // Starts at the lower right corner, so the width and height must come out positive and equal
    // to those of the first drag.
    Drag(At(12, 13) + size, At(12, 13)); // right to left and upwards
    ASSERT_EQ(shape.Elements->Count(), 2);
    auto *a = static_cast<TShapeRectElement_ *>(shape.Elements->GetElement(0));
    auto *b = static_cast<TShapeRectElement_ *>(shape.Elements->GetElement(1));
    EXPECT_NEAR(a->Width, b->Width, 1e-5);
    EXPECT_NEAR(a->Height, b->Height, 1e-5);
    EXPECT_GT(a->Width, 0);
    // The upper-left corners were 10 units apart; the tolerance covers their rounding to pixels.
    EXPECT_NEAR(b->X - a->X, 10, 0.3);
    EXPECT_NEAR(b->RotateX, b->X, 1e-6);
    ASSERT_TRUE(a->Border && a->Fill);
    EXPECT_EQ(static_cast<TFillSolidDef_ *>(a->Fill.get())->Color, 0xFFFFFFFFu);
    EXPECT_EQ(added, (std::vector<qint32> {0, 1}));
    EXPECT_EQ(paper->Items->FirstSelected(), 1);
    EXPECT_EQ(Item(1)->Mode, 1);
    EXPECT_EQ(paper->GetState(), maRectTool);

    // A click on an element in the tool selects it and keeps the tool.
    Click(At(5, 5));
    EXPECT_EQ(paper->Items->FirstSelected(), 0);
    EXPECT_EQ(paper->GetState(), maRectTool);

    // Escape during a drag: back to selecting, nothing made.
    Press(At(2, 12));
    Move(At(6, 16));
    // Unlike Escape while a line is being collected, this one gives up the tool as well.
    Key(Qt::Key_Escape);
    EXPECT_EQ(paper->GetState(), maSelect);
    // The button is still down after Escape, so its release arrives later and must not make an
    // element.
    Release(At(6, 16));
    EXPECT_EQ(shape.Elements->Count(), 2);
    EXPECT_FALSE(paper->HasPreview());
}

TEST_F(Paper, MovingAndCopyingElements)
{
    auto *rect = Add<TShapeRectElement_>(5, 5, 4, 4);
    Add<TShapeEllipseElement_>(15, 15, 4, 4);
    Load();
    const QPoint from = At(5, 5);
    const QPoint to = from + QPoint(20, 10);
    Drag(from, to);
    // The element moves by the distance between press and release, 20 pixels or 5.29 units. The
    // rounding of the start point cancels out, hence the small tolerance.
    EXPECT_NEAR(rect->X, 5 + 20 / Px, 1e-4);
    EXPECT_NEAR(rect->Y, 5 + 10 / Px, 1e-4);
    // The centre of rotation has to move along, or a later turn would swing the element about its
    // old place.
    EXPECT_EQ(rect->RotateX, rect->X);
    EXPECT_EQ(paper->Items->FirstSelected(), 0);
    EXPECT_EQ(changed, std::vector<qint32> {0});

    // A right drag leaves the element and adds a moved copy on top, selected.
    const float x = rect->X;
    // The drag starts at to, since the element lies there after the first move.
    Drag(to, to + QPoint(0, 30), Qt::RightButton);
    ASSERT_EQ(shape.Elements->Count(), 3);
    EXPECT_EQ(rect->X, x);
    auto *copy = static_cast<TShapeRectElement_ *>(shape.Elements->GetElement(2));
    EXPECT_EQ(copy->X, x);
    EXPECT_NEAR(copy->Y - rect->Y, 30 / Px, 1e-4);
    EXPECT_EQ(paper->Items->FirstSelected(), 2);
    EXPECT_EQ(added, std::vector<qint32> {2});
    // The release of a right drag must not open the menu that a right click opens.
    EXPECT_TRUE(menus.empty());
    EXPECT_EQ(paper->GetState(), maSelect);
}

TEST_F(Paper, ClicksToggleTheHandlesAndEscapeUnselects)
{
    Add<TShapeRectElement_>(5, 5, 4, 4);
    Load();
    Click(At(5, 5));
    EXPECT_EQ(Item(0)->Mode, 1);
    EXPECT_EQ(ScreenCursorNumber(), crSizeAll);
    Click(At(5, 5));
    EXPECT_EQ(Item(0)->Mode, 2);
    Click(At(5, 5));
    EXPECT_EQ(Item(0)->Mode, 1);
    Move(Centre(Item(0)->ResizeHandles->GetItem(0)), {});
    EXPECT_EQ(ScreenCursorNumber(), CR_MOVE);
    // The clicks above have raised the event already, so the count starts again from here.
    selectionChanges = 0;
    Key(Qt::Key_Escape);
    EXPECT_EQ(paper->Items->FirstSelected(), -1);
    EXPECT_EQ(Item(0)->Mode, 0);
    EXPECT_EQ(selectionChanges, 1);
    Key(Qt::Key_Escape);
    // With nothing selected a second Escape raises no further event.
    EXPECT_EQ(selectionChanges, 1);
    // Choosing the select tool from a tool state.
    paper->SetState(maEllipseTool);
    stateChanges = 0;
    // maSelectRequest is an order and not a state: the paper ends in maSelect, with one event.
    paper->SetState(maSelectRequest);
    EXPECT_EQ(paper->GetState(), maSelect);
    EXPECT_EQ(stateChanges, 1);
}

// ReturnState is where the paper goes when a gesture ends. Choosing a tool sets it, and so does
// going from a tool to its drawing state. The press of a handle or an element leaves it alone, so
// maLineTool followed by maRotatePressed still leads back to maLineTool. A new paper starts with
// maSelect.
TEST(MouseActions, ReturnStateBookkeeping)
{
    struct Case {
        std::vector<qint32> Steps;
        qint32 ReturnState;
    };
    const Case cases[] = {
        {{maRectTool}, maRectTool},
        {{maRectTool, maEllipseTool}, maEllipseTool},
        {{maRectTool, maRectDraw}, maRectDraw},
        {{maResizePressed}, maSelect},
        {{maLineTool, maRotatePressed}, maLineTool},
        {{maRectTool, maRectDraw, maResizePressed}, maRectDraw}, // from a drawing state: kept
        {{maLineTool, maElementPressed, maElementMove, maArcTool}, maLineTool}, // a tool from a gesture: kept
        {{maPictureTool, maElementRightPressed}, maPictureTool},
        {{maArcTool, maSelectRequest}, maSelect},
    };
    for (const Case &c : cases) {
        TPaper_ paper;
        for (qint32 step : c.Steps)
            paper.SetState(step);
        EXPECT_EQ(paper.MouseActions->ReturnState, c.ReturnState) << c.Steps.back();
        // The state is the last step itself, except for the request to select, which turns into
        // maSelect.
        EXPECT_EQ(paper.GetState(), c.Steps.back() == maSelectRequest ? maSelect : c.Steps.back());
    }
}

TEST_F(Paper, CloseAndOpenTheSelectedLine)
{
    auto *line = AddLine({{1, 1}, {5, 1}, {5, 5}}, true);
    Load();
    paper->Items->Select(0);
    // The line is closed already, so C changes nothing and raises no event.
    Key(Qt::Key_C);
    EXPECT_TRUE(line->Closed);
    EXPECT_TRUE(changed.empty());
    Key(Qt::Key_O);
    EXPECT_FALSE(line->Closed);
    EXPECT_EQ(changed, std::vector<qint32> {0});
    // With a tool chosen and nothing drawn yet.
    paper->SetState(maLineTool);
    // No vertices have been collected, so C acts on the selected line and not on the one to be
    // drawn.
    Key(Qt::Key_C);
    EXPECT_TRUE(line->Closed);
    EXPECT_EQ(changed, (std::vector<qint32> {0, 0}));
}

TEST_F(Paper, HandleDragInAToolReturnsToTheTool)
{
    auto *rect = Add<TShapeRectElement_>(5, 5, 4, 4);
    Load();
    paper->SetState(maEllipseTool);
    paper->Items->Select(0);
    const QPoint h6 = Centre(Item(0)->ResizeHandles->GetItem(6));
    // Handle 6 is the middle of the lower edge, so only the height grows, by 8 pixels or 2.12
    // units.
    Drag(h6, h6 + QPoint(0, 8));
    EXPECT_NEAR(rect->Height, 4 + 8 / Px, 1e-3);
    EXPECT_EQ(paper->GetState(), maEllipseTool);
    EXPECT_EQ(paper->MouseActions->ReturnState, maEllipseTool);
    // The drag began on a handle, so the ellipse tool must not have drawn anything.
    EXPECT_EQ(shape.Elements->Count(), 1);
    // Escape half way through a handle drag: nothing changes and the handles show again.
    const float height = rect->Height;
    const QPoint h7 = Centre(Item(0)->ResizeHandles->GetItem(7));
    Press(h7);
    Move(h7 + QPoint(12, 12));
    // The handles are hidden during the drag, so Escape has to show them again.
    EXPECT_FALSE(Item(0)->ResizeHandles->Visible());
    Key(Qt::Key_Escape);
    Release(h7 + QPoint(12, 12));
    EXPECT_EQ(rect->Height, height);
    EXPECT_TRUE(Item(0)->ResizeHandles->Visible());
    EXPECT_EQ(paper->GetState(), maEllipseTool);
    EXPECT_FALSE(paper->HasPreview());
}

TEST_F(Paper, OnlyTheNewestPreviewShowsAndThePaperIsUnchangedAfterwards)
{
    Add<TShapeEllipseElement_>(10, 10, 8, 8);
    Load();
    const QImage before = Shown();
    const QColor preview = ArgbToQColor(paper->PreviewColor);
    // Whether the preview colour is within a pixel of P.
    auto outlineAt = [&](const QImage &Image, QPoint P) {
        // Looks at 3 x 3 pixels, because the outline may be rounded to a neighbouring one.
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                if (Image.pixelColor(P + QPoint(dx, dy)) == preview) return true;
        return false;
    };
    paper->SetState(maRectTool);
    Press(At(2, 2));
    Move(At(6, 6));
    // Half-way down the right edge of the first outline, away from its corners. The second outline
    // ends at 4 units and does not reach this point.
    const QPoint firstEdge(At(6, 6).x(), At(4, 4).y());
    EXPECT_TRUE(outlineAt(Shown(), firstEdge));
    Move(At(4, 4));
    const QImage during = Shown();
    EXPECT_FALSE(outlineAt(during, firstEdge)); // the first outline is gone
    EXPECT_TRUE(outlineAt(during, QPoint(At(4, 4).x(), At(3, 3).y())));
    Key(Qt::Key_Escape);
    Release(At(4, 4));
    // Compares the whole image, so any trace of a preview would be found.
    EXPECT_EQ(Shown(), before);
}

TEST_F(Paper, PictureToolGoesThroughThePictureDialog)
{
    paper->Language = EnglishTexts();
    Load();
    paper->SetState(maPictureTool);
    EXPECT_EQ(ScreenCursorNumber(), CR_PICTURE);
    // One step for each dialog: the first drag is cancelled and the second is confirmed.
    ModalScript script([](QDialog &form) { click(form, "btCancel"); });
    script.form([](QDialog &form) { click(form, "btOK"); });
    Drag(At(2, 2), At(6, 5));
    EXPECT_EQ(shape.Elements->Count(), 0);
    EXPECT_TRUE(added.empty());
    Drag(At(2, 2), At(6, 5));
    ASSERT_EQ(shape.Elements->Count(), 1);
    const TShapeElement_ *e = shape.Elements->GetElement(0);
    EXPECT_EQ(e->Kind, SHAPE_KIND_PICTURE);
    EXPECT_FALSE(e->Border);
    EXPECT_EQ(Item(0)->ItemKind, 257);
    EXPECT_EQ(paper->GetState(), maPictureTool);
    EXPECT_EQ(ScreenCursorNumber(), CR_PICTURE);
}

TEST_F(Paper, ItemKindsAndTheirNames)
{
    AddLine({{1, 1}, {2, 2}}, false);
    Add<TShapeRectElement_>(5, 5, 2, 2);
    Add<TShapeEllipseElement_>(5, 5, 2, 2);
    Add<TShapeArcElement_>(5, 5, 2, 2);
    Add<TShapePictureElement_>(5, 5, 2, 2);
    Load();
    // In the order in which the elements were added. The kind of an item is not its index: the
    // rectangle is 2 and the ellipse 1.
    const qint32 kinds[] = {0, 2, 1, 3, 257};
    const char *names[] = {"Line", "Rectangle", "Ellipse", "Arc", "Picture"};
    ASSERT_EQ(paper->Items->Count(), 5);
    for (qint32 i = 0; i < 5; ++i) {
        EXPECT_EQ(Item(i)->ItemKind, kinds[i]);
        EXPECT_EQ(EnglishTexts()->getText(Item(i)->GetKindKey()), QString::fromLatin1(names[i]));
        // A line has one resize handle for each vertex, here two; the other elements have the
        // eight of their box.
        EXPECT_EQ(Item(i)->ResizeHandles->Count(), i == 0 ? 2 : 8);
        EXPECT_EQ(Item(i)->RotateHandles->Count(), 4);
    }
    // Drawing order moves with the items; a move outside the list changes nothing.
    paper->Items->MoveItem(0, 4);
    EXPECT_EQ(shape.Elements->GetElement(4)->Kind, SHAPE_KIND_LINE);
    EXPECT_EQ(Item(4)->ItemKind, 0);
    // Index 9 does not exist, so the rectangle, which moved up when the line went to the end,
    // stays first.
    paper->Items->MoveItem(0, 9);
    EXPECT_EQ(Item(0)->ItemKind, 2);
    // Colours of the selection: none without one, no fill for an arc.
    EXPECT_FALSE(paper->Items->SetFillColor(0xFF00FF00u));
    // After the move the order is rectangle, ellipse, arc, picture, line, so 2 is the arc. It has
    // a border to colour but no fill.
    paper->Items->Select(2);
    EXPECT_FALSE(paper->Items->SetFillColor(0xFF00FF00u));
    EXPECT_TRUE(paper->Items->SetBorderColor(0xFF00FF00u));
    EXPECT_EQ(static_cast<TBorderSolidLineDef_ *>(shape.Elements->GetElement(2)->Border.get())->Color, 0xFF00FF00u);
    paper->Items->Delete(2);
    EXPECT_EQ(paper->Items->FirstSelected(), -1);
    // Delete takes the item off the paper and clears the selection; the shape still holds its five
    // elements.
    EXPECT_EQ(shape.Elements->Count(), 5);
}

TEST_F(Paper, BadInputLeavesNoNaN)
{
    auto *rect = Add<TShapeRectElement_>(5, 5, 4, 4);
    // 20000 full turns and 30 degrees.
    rect->RotateAngle = 7.2e6f + 30;
    auto *single = AddLine({{3, 3}}, false);
    auto *none = AddLine({}, false);
    Load();
    // Goes through both kinds of handles for each element, including a line with one vertex and
    // one with none, whose bounds have no size.
    for (qint32 i = 0; i < 3; ++i) {
        paper->Items->Select(i);
        Item(i)->ToggleMode();
        Item(i)->ToggleMode();
    }
    EXPECT_FALSE(Item(2)->HitTest(0, 0));
    EXPECT_EQ(single->GetVertexCount(), 1);
    EXPECT_EQ(none->GetVertexCount(), 0);
    // A rectangle drawn with no height.
    paper->SetState(maRectTool);
    // Both ends are at the same height. The rectangle is still made, with height 0, and its centre
    // must be a number.
    Drag(At(2, 15), At(8, 15));
    ASSERT_EQ(shape.Elements->Count(), 4);
    auto *flat = static_cast<TShapeRectElement_ *>(shape.Elements->GetElement(3));
    EXPECT_EQ(flat->Height, 0);
    EXPECT_TRUE(std::isfinite(flat->Y));
    // A resize drag that ends exactly on the opposite edge.
    paper->SetState(maSelectRequest);
    paper->Items->Select(0);
    Item(0)->SetMode(1);
    // The handlers are called directly with pixel positions, so the drag can end at a chosen
    // distance from its start.
    Item(0)->ResizeHandleDown(Item(0)->ResizeHandles->GetItem(4), Qt::LeftButton, {}, 100, 100);
    Item(0)->ResizeHandleMove(Item(0)->ResizeHandles->GetItem(4), {}, 50, 100);
    const float w = paper->UnitsToPixels(rect->Width);
    // 4 units are 15.1 pixels, rounded up to 16, which brings the right edge back to about the
    // left one and the width close to 0.
    Item(0)->ResizeHandleUp(Item(0)->ResizeHandles->GetItem(4), Qt::LeftButton, {}, 100 - int(std::ceil(w)), 100);
    for (float v : {rect->X, rect->Y, rect->Width, rect->Height, rect->RotateX, rect->RotateY, rect->RotateAngle})
        EXPECT_TRUE(std::isfinite(v));
}

} // namespace
