/*
 * Gives labels and images a hover look and a click. Entering or leaving a TFocusLabel switches its
 * colour and underline through SetHot; a TFocusImage passes its hover on to the linked label, if
 * there is one. On a click the OnClick handler runs, and the action is triggered only when no
 * handler is set. Actions and the linked label are held as QPointer, so they may be destroyed
 * first.
 */
#include "foundation/FocusLabel.h"

#include "foundation/uSysColors.h"

#include <QAction>
#include <QMouseEvent>

namespace {
void SetLinkLook(QLabel *Label, bool Hot)
{
    QPalette pal = Label->palette();
    pal.setColor(QPalette::WindowText, ColorToQColor(Hot ? clActiveCaption : clWindowText));
    Label->setPalette(pal);
    QFont f = Label->font();
    f.setUnderline(Hot);
    Label->setFont(f);
}
} // namespace

// ---------------------------------------------------------------------------------------------------------------
// TFocusLabel

TFocusLabel::TFocusLabel(QWidget *Owner)
    : QLabel(Owner)
{
    // Called directly, because SetHot(false) would return at once while FHot is already false.
    SetLinkLook(this, false);
}

void TFocusLabel::SetHot(bool Value)
{
    if (FHot == Value)
        return;
    FHot = Value;
    SetLinkLook(this, Value);
}

void TFocusLabel::SetAction(QAction *Value)
{
    if (FAction == Value)
        return;
    // Cuts the link to the former action, whose changes would otherwise still call ActionChanged.
    // A null action leaves the text and the enabled state as they are.
    QObject::disconnect(FActionChanged);
    FAction = Value;
    if (Value) {
        FActionChanged = connect(Value, &QAction::changed, this, [this] { ActionChanged(); });
        // The signal reports only later changes, so the present text and state are taken over
        // here.
        ActionChanged();
    }
}

void TFocusLabel::ActionChanged()
{
    if (!FAction)
        return;
    setText(FAction->text());
    setEnabled(FAction->isEnabled());
}

void TFocusLabel::enterEvent(QEnterEvent *Event)
{
    QLabel::enterEvent(Event);
    SetHot(true);
    if (OnMouseEnter)
        OnMouseEnter(this);
}

void TFocusLabel::leaveEvent(QEvent *Event)
{
    QLabel::leaveEvent(Event);
    SetHot(false);
    if (OnMouseLeave)
        OnMouseLeave(this);
}

void TFocusLabel::mouseReleaseEvent(QMouseEvent *Event)
{
    QLabel::mouseReleaseEvent(Event);
    // Releasing outside the label cancels the click.
    if (Event->button() != Qt::LeftButton || !rect().contains(Event->position().toPoint()) || !isEnabled())
        return;
    if (OnClick)
        OnClick(this);
    else if (FAction)
        FAction->trigger();
}

// ---------------------------------------------------------------------------------------------------------------
// TFocusImage

TFocusImage::TFocusImage(QWidget *Owner)
    : QLabel(Owner)
{
    setAlignment(Qt::AlignCenter);
}

void TFocusImage::SetPicture(const QPixmap &Value)
{
    FPicture = Value;
    setPixmap(Value);
}

void TFocusImage::SetAction(QAction *Value)
{
    // Unlike the label, the image takes neither text nor enabled state from its action; a click is
    // its only use.
    FAction = Value;
}

void TFocusImage::enterEvent(QEnterEvent *Event)
{
    QLabel::enterEvent(Event);
    FMouseInside = true;
    if (FFocusLabel)
        FFocusLabel->SetHot(true);
    if (OnMouseEnter)
        OnMouseEnter(this);
}

void TFocusImage::leaveEvent(QEvent *Event)
{
    QLabel::leaveEvent(Event);
    FMouseInside = false;
    if (FFocusLabel)
        FFocusLabel->SetHot(false);
    if (OnMouseLeave)
        OnMouseLeave(this);
}

void TFocusImage::mousePressEvent(QMouseEvent *Event)
{
    QLabel::mousePressEvent(Event);
    const QPoint p = Event->position().toPoint();
    if (OnMouseDown)
        OnMouseDown(this, Event->button(), Event->modifiers(), p.x(), p.y());
}

void TFocusImage::mouseMoveEvent(QMouseEvent *Event)
{
    QLabel::mouseMoveEvent(Event);
    const QPoint p = Event->position().toPoint();
    if (OnMouseMove)
        OnMouseMove(this, Event->modifiers(), p.x(), p.y());
}

void TFocusImage::mouseReleaseEvent(QMouseEvent *Event)
{
    QLabel::mouseReleaseEvent(Event);
    const QPoint p = Event->position().toPoint();
    if (OnMouseUp)
        OnMouseUp(this, Event->button(), Event->modifiers(), p.x(), p.y());
    // OnMouseUp has already run by now, for whichever button and also outside the image; only a
    // left release inside an enabled image counts as a click.
    if (Event->button() != Qt::LeftButton || !rect().contains(p) || !isEnabled())
        return;
    if (OnClick)
        OnClick(this);
    else if (FAction)
        FAction->trigger();
}
