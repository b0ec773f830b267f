/*
 * Maps cursor numbers to shapes and applies one of them as Qt's application-wide override cursor.
 * The standard numbers map straight to Qt shapes; the others come from a table that
 * LoadScreenCursors fills with drawn pictures and AddScreenCursor extends. StandardCursor does the
 * lookup for the query, shape and set functions. Only ScreenCursorShape loads the table itself, so
 * elsewhere the program's own numbers are known only once it is filled.
 */
#include "foundation/uScreenCursors.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {
QHash<qint32, QCursor> &CursorTable()
{
    static QHash<qint32, QCursor> table;
    return table;
}

// The number last set, kept apart from Qt's override stack so that ScreenCursor can answer it.
qint32 CurrentScreenCursor = crDefault;

// One of the program's own cursors: a 32 x 32 picture drawn in black with a white outline, and its hot spot.
QCursor DrawCursor(qint32 Number)
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The path is stroked 3 wide in white, then 1 wide in black on top, which leaves about one
    // white pixel on each side of the line.
    const auto outlined = [&p](const QPainterPath &path) {
        p.setPen(QPen(Qt::white, 3));
        p.drawPath(path);
        p.setPen(QPen(Qt::black, 1));
        p.drawPath(path);
    };
    QPainterPath path;
    QPoint hot(15, 15);
    switch (Number) {
    case CUR_POINT: // a cross with a point
        path.moveTo(15, 2);
        path.lineTo(15, 28);
        path.moveTo(2, 15);
        path.lineTo(28, 15);
        path.addEllipse(QPointF(15, 15), 3, 3);
        break;
    case CUR_SELLINE: // an arrow over a line
        path.moveTo(2, 2);
        path.lineTo(2, 18);
        path.lineTo(7, 13);
        path.lineTo(12, 20);
        path.lineTo(14, 19);
        path.lineTo(10, 12);
        path.lineTo(16, 12);
        path.closeSubpath();
        path.moveTo(10, 28);
        path.lineTo(30, 20);
        hot = QPoint(2, 2);
        break;
    case CUR_ZOOM: // a magnifier
        path.addEllipse(QPointF(12, 12), 8, 8);
        path.moveTo(18, 18);
        path.lineTo(28, 28);
        hot = QPoint(12, 12);
        break;
    default: { // the hands: an open hand, with one to three fingers marked
        path.addRoundedRect(QRectF(8, 12, 16, 14), 4, 4);
        // Four fingers at x = 8, 12, 16 and 20, their tops alternating between y = 3 and 4.
        for (int i = 0; i < 4; ++i)
            path.addRoundedRect(QRectF(8 + i * 4, 3 + (i % 2), 4, 11), 2, 2);
        path.addRoundedRect(QRectF(2, 14, 8, 4), 2, 2);
        // CUR_HAND_2, for example, gets two dots at x = 12 and 16; CUR_HAND_4 gets none.
        const int marks = Number == CUR_HAND_1 ? 1 : Number == CUR_HAND_2 ? 2 : Number == CUR_HAND_3 ? 3 : 0;
        for (int i = 0; i < marks; ++i)
            path.addEllipse(QPointF(12 + i * 4, 20), 1, 1);
        hot = QPoint(14, 14);
        break;
    }
    }
    outlined(path);
    // Painting must end before the pixmap is copied into the cursor.
    p.end();
    return QCursor(pixmap, hot.x(), hot.y());
}

QCursor StandardCursor(qint32 Cursor, bool &Known)
{
    Known = true;
    // The fixed numbers are tried first, so a table entry under one of them is never reached.
    // crDefault has no case here and counts as unknown unless it is registered.
    switch (Cursor) {
    case crArrow:
        return QCursor(Qt::ArrowCursor);
    case crCross:
        return QCursor(Qt::CrossCursor);
    case crHourGlass:
        return QCursor(Qt::WaitCursor);
    case crHandPoint:
        return QCursor(Qt::PointingHandCursor);
    default:
        break;
    }
    if (CursorTable().contains(Cursor))
        return CursorTable().value(Cursor);
    Known = false;
    return QCursor(Qt::ArrowCursor);
}
} // namespace

void LoadScreenCursors()
{
    // Pixmaps need a GUI application; without one the table stays as it is and a later call can
    // still fill it.
    if (!CursorTable().isEmpty() || !qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return;
    // Relies on the numbers being consecutive; one added to the range without a case in DrawCursor
    // gets the plain hand.
    for (qint32 number = CUR_POINT; number <= CUR_HAND_4; ++number)
        CursorTable().insert(number, DrawCursor(number));
}

void AddScreenCursor(qint32 Number, const QCursor &Cursor) { CursorTable().insert(Number, Cursor); }

bool HasScreenCursor(qint32 Cursor)
{
    bool known = false;
    StandardCursor(Cursor, known);
    return known;
}

qint32 ScreenCursor() { return CurrentScreenCursor; }

QCursor ScreenCursorShape(qint32 Cursor)
{
    LoadScreenCursors();
    bool known = false;
    return StandardCursor(Cursor, known);
}

void SetScreenCursor(qint32 Cursor)
{
    if (Cursor == CurrentScreenCursor)
        return;
    // Without a GUI application the number is only remembered.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        CurrentScreenCursor = Cursor;
        return;
    }
    // Qt stacks override cursors, so the previous one is popped before the next is pushed: going
    // from crHourGlass to crCross pops and pushes, going to crDefault only pops.
    if (CurrentScreenCursor != crDefault)
        QGuiApplication::restoreOverrideCursor();
    CurrentScreenCursor = Cursor;
    if (Cursor != crDefault) {
        bool known = false;
        QGuiApplication::setOverrideCursor(StandardCursor(Cursor, known));
    }
}
