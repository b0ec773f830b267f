// The colour-scale control: its geometry, the mouse routing, dragging markers and repainting changed columns.
#include "colour/uColorLists.h"
#include "colour/uColorScaleDraw.h"
#include "support/TestUi.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Sends a mouse event to a widget at a point of its own.
void Mouse(QWidget *Widget, QEvent::Type Type, const QPoint &At, Qt::MouseButton Button, Qt::MouseButtons Buttons)
{
    // sendEvent delivers straight to the given widget without looking up what lies under the
    // point, and returns after the event was handled, so a local event object is enough.
    QMouseEvent event(Type, QPointF(At), QPointF(Widget->mapToGlobal(At)), Button, Buttons, Qt::NoModifier);
    QApplication::sendEvent(Widget, &event);
}

// A left-button drag of a marker: pressed at (Grab, 5), then moved to each x of Moves (marker pixels at the time of
// the move) and released at the last one.
void Drag(TColorDrawItem *Marker, int Grab, const QList<int> &Moves)
{
    Mouse(Marker, QEvent::MouseButtonPress, QPoint(Grab, 5), Qt::LeftButton, Qt::LeftButton);
    // The points are relative to the marker, which itself moves during the drag. The same x in two
    // moves therefore means two different places on the control.
    for (int x : Moves)
        Mouse(Marker, QEvent::MouseMove, QPoint(x, 5), Qt::NoButton, Qt::LeftButton);
    // A release names the left button as the one that changed but no longer lists it as held,
    // while the moves above do the reverse.
    Mouse(Marker, QEvent::MouseButtonRelease, QPoint(Moves.isEmpty() ? Grab : Moves.last(), 5), Qt::LeftButton,
          Qt::NoButton);
}

struct TMouseCall {
    Qt::MouseButton Button;
    int X, Y;
    bool Double;
};

class ColorScaleDrawTest : public testing::Test {
protected:
    TColorScaleDraw Draw;
    void SetUp() override
    {
        Draw.resize(330, 80);
        // Called by hand because Qt holds back the resize event of a widget that isn't shown yet.
        // With a width of 330 the band gets 300 columns, 15 pixels being left free on each side.
        Draw.Resize();
    }
    // Looks the marker up through its stop, so the tests don't depend on markers and stops being
    // in the same order.
    TColorDrawItem *MarkerOf(int Stop)
    {
        return Draw.Markers()->GetItem(Draw.Markers()->IndexOfStop(Draw.Scale()->GetItem(Stop)));
    }
};

// Collects the regions the control is painted in.
class TPaintSpy : public QObject {
public:
    // Grows with each paint event and is never reset, so the spy has to be installed after the
    // painting that doesn't count.
    QRegion Painted;
    bool eventFilter(QObject *, QEvent *Event) override
    {
        if (Event->type() == QEvent::Paint)
            Painted += static_cast<QPaintEvent *>(Event)->region();
        // False lets the event go on to the control, which still paints itself.
        return false;
    }
};

} // namespace

TEST_F(ColorScaleDrawTest, BandAndMarkersFollowTheWidth)
{
    EXPECT_EQ(Draw.Scale()->Count(), 300);
    EXPECT_EQ(Draw.StartMarker()->geometry(), QRect(4, 5, 11, 11));
    // The mirror image of the start marker: 330 - 4 - 11 = 315.
    EXPECT_EQ(Draw.EndMarker()->geometry(), QRect(315, 5, 11, 11));
    EXPECT_FALSE(Draw.StartMarker()->Triangle());
    QList<TColorDrawItem *> added;
    Draw.OnAddItem = [&](QObject *Sender, TColorDrawItem *Item) {
        EXPECT_EQ(Sender, &Draw);
        added << Item;
    };
    Draw.Scale()->AddColorChange(5000, clRed);
    ASSERT_EQ(added.size(), 1);
    // Position 5000 is index 150 of 300, and a marker's x is its index plus 10. Its middle, 5
    // pixels further in, is then at 165, right over band column 15 + 150.
    EXPECT_EQ(added[0]->pos(), QPoint(160, 5));
    EXPECT_TRUE(added[0]->Triangle());
    // The two points tell a triangle from a square: the middle of the top edge is inside, the
    // lower left corner is not.
    EXPECT_TRUE(added[0]->Shape().contains(QPoint(5, 1)));
    EXPECT_FALSE(added[0]->Shape().contains(QPoint(0, 9)));
    EXPECT_EQ(Draw.Markers()->Count(), 3);
    // A wider control has more colours, and its markers follow their stops.
    Draw.resize(430, 80);
    Draw.Resize();
    EXPECT_EQ(Draw.Scale()->Count(), 400);
    // With 400 colours the same position is index 200, hence x 210.
    EXPECT_EQ(added[0]->x(), 210);
    EXPECT_EQ(Draw.EndMarker()->x(), 415);
}

TEST_F(ColorScaleDrawTest, PressesOnTheBandAndTheMarkerRowAreReported)
{
    QList<TMouseCall> scale, items;
    Draw.OnScaleMouseDown = [&](QObject *, Qt::MouseButton B, Qt::KeyboardModifiers, int X, int Y, bool D) {
        scale << TMouseCall{B, X, Y, D};
    };
    Draw.OnItemsMouseDown = [&](QObject *, Qt::MouseButton B, Qt::KeyboardModifiers, int X, int Y, bool D) {
        items << TMouseCall{B, X, Y, D};
    };
    QTest::mousePress(&Draw, Qt::LeftButton, {}, QPoint(100, 30));
    ASSERT_EQ(scale.size(), 1);
    // Presses on the band are reported relative to it: 15 is taken off x and 20 off y.
    EXPECT_EQ(std::make_tuple(scale[0].X, scale[0].Y, scale[0].Double), std::make_tuple(85, 10, false));
    QTest::mousePress(&Draw, Qt::RightButton, {}, QPoint(200, 10));
    ASSERT_EQ(items.size(), 1);
    // In the marker row only x is shifted, and y stays as it was in the control.
    EXPECT_EQ(std::make_tuple(items[0].Button, items[0].X, items[0].Y), std::make_tuple(Qt::RightButton, 185, 10));
    QTest::mouseDClick(&Draw, Qt::LeftButton, {}, QPoint(50, 12));
    ASSERT_FALSE(items.isEmpty());
    // QTest's double click also sends ordinary presses, so only the last report is examined and
    // the number of reports is left open.
    EXPECT_TRUE(items.last().Double);
    const int before = int(scale.size() + items.size());
    // Outside the band's columns, on its frame and below it nothing is reported.
    for (const QPoint &p : {QPoint(15, 30), QPoint(315, 30), QPoint(100, 20), QPoint(100, 65), QPoint(100, 0)})
        QTest::mousePress(&Draw, Qt::LeftButton, {}, p);
    EXPECT_EQ(int(scale.size() + items.size()), before);
}

TEST_F(ColorScaleDrawTest, DraggingMovesAnInnerStop)
{
    Draw.Scale()->AddColorChange(5000, clRed);
    TColorDrawItem *marker = MarkerOf(1);
    QList<int> moving, moved;
    Draw.OnItemMoving = [&](QObject *, TColorDrawItem *, int Position) { moving << Position; };
    Draw.OnItemMoved = [&](QObject *, TColorDrawItem *Item, int Position) {
        EXPECT_EQ(Item, marker);
        moved << Position;
    };
    // Grabbed 5 pixels in and moved 20 to the right: the marker goes to 180, the position reported is that of
    // index 180 + 25 - 5 - 11; the release (5 pixels in, the marker having moved) drops it at index 169.
    Drag(marker, 5, {25, 5});
    const TColorScale_ *scale = Draw.Scale();
    // Two moves and the release make three reports. The marker stood at 160, so the first is 180 +
    // 25 - 5 - 11 = 189 and the other two are 180 + 5 - 5 - 11 = 169.
    EXPECT_EQ(moving, (QList<int>{scale->IndexToPosition(189), scale->IndexToPosition(169),
                                  scale->IndexToPosition(169)}));
    EXPECT_EQ(moved, (QList<int>{scale->IndexToPosition(169)}));
    EXPECT_EQ(marker->Stop()->Position(), scale->IndexToPosition(169));
    // After the drop the marker is set over its stop again: index 169 gives x 179, one pixel left
    // of where the drag had it.
    EXPECT_EQ(marker->x(), marker->Stop()->Index() + 10);
    EXPECT_TRUE(marker->Selected());
    EXPECT_FALSE(Draw.Markers()->Dragging());
}

TEST_F(ColorScaleDrawTest, ADragPastTheBandKeepsTheMarkerInside)
{
    Draw.Scale()->AddColorChange(9500, clRed);
    TColorDrawItem *marker = MarkerOf(1);
    const int start = marker->x();
    QList<int> moving;
    Draw.OnItemMoving = [&](QObject *, TColorDrawItem *, int Position) { moving << Position; };
    Mouse(marker, QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton, Qt::LeftButton);
    // The start place cancels out: start + (5 + 309 - start) - 5 = 309, wherever the marker stood
    // before.
    Mouse(marker, QEvent::MouseMove, QPoint(5 + 309 - start, 5), Qt::NoButton, Qt::LeftButton); // the last place
    EXPECT_EQ(marker->x(), 309);
    Mouse(marker, QEvent::MouseMove, QPoint(10, 5), Qt::NoButton, Qt::LeftButton); // 5 further: stays
    EXPECT_EQ(marker->x(), 309);
    Mouse(marker, QEvent::MouseMove, QPoint(7, 5), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(marker->x(), 309);
    const TColorScale_ *scale = Draw.Scale();
    // The first report depends on start and is skipped. The others still follow the mouse while
    // the marker stays put: 309 + 10 - 5 - 11 = 303 and 309 + 7 - 5 - 11 = 300.
    EXPECT_EQ(moving.mid(1), (QList<int>{scale->IndexToPosition(303), scale->IndexToPosition(300)}));
    Mouse(marker, QEvent::MouseButtonRelease, QPoint(7, 5), Qt::LeftButton, Qt::NoButton);
    // The release is at index 300, one past the last of the 300 colours, and the stop ends at
    // 9999, still short of the end of the scale.
    EXPECT_EQ(marker->Stop()->Position(), 9999);
    EXPECT_EQ(marker->x(), scale->PositionToIndex(9999) + 10);
}

TEST_F(ColorScaleDrawTest, FixedMarkersAndOuterStopsAreSelectedButNotDragged)
{
    // Stops at 1 and 9999 sit directly beside the two ends. Together with the fixed start and end
    // markers they make the four stops of the loop.
    Draw.Scale()->AddColorChange(1, clRed);
    Draw.Scale()->AddColorChange(9999, clBlue);
    int moving = 0;
    Draw.OnItemMoving = [&](QObject *, TColorDrawItem *, int) { ++moving; };
    QList<TColorDrawItem *> selected;
    Draw.OnSelectItem = [&](QObject *, TColorDrawItem *Item) { selected << Item; };
    for (int stop = 0; stop < 4; ++stop) {
        TColorDrawItem *marker = MarkerOf(stop);
        const QPoint at = marker->pos();
        const qint32 position = marker->Stop()->Position();
        Drag(marker, 5, {40, 60});
        EXPECT_EQ(marker->pos(), at) << stop;
        EXPECT_EQ(marker->Stop()->Position(), position) << stop;
        EXPECT_EQ(Draw.Markers()->Selected(), marker) << stop;
        EXPECT_EQ(selected.last(), marker) << stop;
    }
    EXPECT_EQ(moving, 0);
}

TEST_F(ColorScaleDrawTest, AMarkerDroppedOnAUsedPositionGoesBack)
{
    Draw.Scale()->AddColorChange(5000, clRed);
    Draw.Scale()->AddColorChange(6000, clBlue);
    TColorDrawItem *marker = MarkerOf(1);
    const QPoint at = marker->pos();
    // Dropped onto the other stop's position: refused, the marker returns over its stop.
    const int target = Draw.Scale()->PositionToIndex(6000);
    // A drop comes out at the marker's x less 11, and x is the index plus 10, so one extra pixel
    // is needed to hit the target. From index 150 to 180 dx is 31: the marker goes from 160 to
    // 191, and 191 - 11 = 180.
    const int dx = target - Draw.Scale()->PositionToIndex(5000) + 1;
    Drag(marker, 5, {5 + dx, 5});
    EXPECT_EQ(marker->Stop()->Position(), 5000);
    EXPECT_EQ(marker->pos(), at);
}

TEST_F(ColorScaleDrawTest, DeletingTheSelectedStopSelectsNone)
{
    Draw.Scale()->AddColorChange(3000, clRed);
    Draw.Scale()->AddColorBreak(6000, clRed, clBlue);
    TColorDrawItem *marker = MarkerOf(2);
    // Selected before the handlers are set, so the lists below record only what the deletion
    // causes.
    Draw.Markers()->Select(marker);
    QList<TColorDrawItem *> selected, deleting;
    Draw.OnSelectItem = [&](QObject *, TColorDrawItem *Item) { selected << Item; };
    Draw.OnDeletingItem = [&](QObject *, TColorDrawItem *Item) { deleting << Item; };
    ASSERT_TRUE(Draw.Scale()->Delete(2));
    EXPECT_EQ(deleting, (QList<TColorDrawItem *>{marker}));
    // One call with a null marker: owners of OnSelectItem must be ready for null.
    EXPECT_EQ(selected, (QList<TColorDrawItem *>{nullptr}));
    EXPECT_EQ(Draw.Markers()->Selected(), nullptr);
    EXPECT_EQ(Draw.Markers()->Count(), 3);
    // The Delete key reaches the owner.
    int keys = 0;
    // Adds 1 for the Delete key and 0 for other keys, so the count also shows that the key is
    // reported just once.
    Draw.OnKeyDown = [&](QObject *, int &Key, Qt::KeyboardModifiers) { keys += Key == Qt::Key_Delete; };
    QTest::keyClick(&Draw, Qt::Key_Delete);
    EXPECT_EQ(keys, 1);
}

TEST_F(ColorScaleDrawTest, ARecolouredStopRepaintsOnlyItsSegments)
{
    Draw.Scale()->AddColorChange(3000, clRed);
    Draw.Scale()->AddColorChange(6000, clBlue);
    Draw.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Draw));
    // Lets the first full painting finish before the spy is installed; otherwise the whole control
    // would be in the region.
    processEvents();
    TPaintSpy spy;
    Draw.installEventFilter(&spy);
    // The cast holds because stop 1 was made by AddColorChange.
    static_cast<TColorChange_ *>(Draw.Scale()->GetItem(1))->SetColor(clLime);
    processEvents();
    // Columns 0..180 (index 0 to the stop at 90, and on to the stop at 180), band rows 21..63.
    EXPECT_EQ(spy.Painted, QRegion(QRect(15, 21, 181, 43)));
    // Taken after the region was compared, since grab() makes the control paint in full and the
    // spy is still listening.
    const QImage shot = Draw.grab().toImage();
    EXPECT_EQ(QColorToColor(shot.pixelColor(15 + 90, 40)), clLime);
    // The stop at the far end of the repainted columns keeps its own colour.
    EXPECT_EQ(QColorToColor(shot.pixelColor(15 + 180, 40)), clBlue);
    Draw.removeEventFilter(&spy);
}
