/*
 * Turns a panel's paint, enter, leave and mouse events into optional callbacks, so an owner can
 * draw and react without a subclass; an empty callback is skipped.
 */
#include "symboleditor/dialogs/PanelDC.h"

#include <QMouseEvent>
#include <QPainter>

TPanelDC::TPanelDC(QWidget *Parent)
    : QFrame(Parent)
{
    setMouseTracking(true);
}

void TPanelDC::paintEvent(QPaintEvent *Event)
{
    QFrame::paintEvent(Event);
    if (!OnPaint)
        return;
    QPainter p(this);
    // Set for just the span of the callback: the painter is local, so a pointer kept longer would
    // dangle.
    FCanvas = &p;
    OnPaint(this);
    FCanvas = nullptr;
}

void TPanelDC::enterEvent(QEnterEvent *Event)
{
    QFrame::enterEvent(Event);
    // Set before the callback, so a handler that asks MouseInside() gets the new state.
    FMouseInside = true;
    if (OnMouseEnter)
        OnMouseEnter(this);
}

void TPanelDC::leaveEvent(QEvent *Event)
{
    QFrame::leaveEvent(Event);
    FMouseInside = false;
    if (OnMouseLeave)
        OnMouseLeave(this);
}

void TPanelDC::mousePressEvent(QMouseEvent *Event)
{
    // The base handler is not called, so the event stays accepted and does not go on to the
    // parent.
    if (OnMouseDown)
        OnMouseDown(this, Event->button(), Event->modifiers(), Event->position().toPoint().x(),
                    Event->position().toPoint().y());
}

void TPanelDC::mouseMoveEvent(QMouseEvent *Event)
{
    if (OnMouseMove)
        OnMouseMove(this, Qt::NoButton, Event->modifiers(), Event->position().toPoint().x(),
                    Event->position().toPoint().y());
}

void TPanelDC::mouseReleaseEvent(QMouseEvent *Event)
{
    if (OnMouseUp)
        OnMouseUp(this, Event->button(), Event->modifiers(), Event->position().toPoint().x(),
                  Event->position().toPoint().y());
}
