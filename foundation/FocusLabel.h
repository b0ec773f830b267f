// A label and an image that light up as a link while the mouse is over them. The image can be linked to a label
// that lights up together with it. Either may carry an action, which a click triggers.
#pragma once

#include "foundation/uControlEvents.h"

#include <QLabel>
#include <QPixmap>
#include <QPointer>

class QAction;

class TFocusLabel : public QLabel {
    Q_OBJECT
public:
    explicit TFocusLabel(QWidget *Owner = nullptr);

    bool Hot() const { return FHot; }
    // True: the font colour clActiveCaption, underlined; false: clWindowText, not underlined. Nothing when Hot
    // already has the value.
    void SetHot(bool Value);
    // The label shows the action's text and follows its enabled state; a click triggers it.
    QAction *Action() const { return FAction; }
    void SetAction(QAction *Value);

    TControlNotifyEvent OnMouseEnter;
    TControlNotifyEvent OnMouseLeave;
    TControlNotifyEvent OnClick;

protected:
    void enterEvent(QEnterEvent *Event) override;
    void leaveEvent(QEvent *Event) override;
    void mouseReleaseEvent(QMouseEvent *Event) override;

private:
    bool FHot = false;
    QPointer<QAction> FAction;
    QMetaObject::Connection FActionChanged;
    void ActionChanged();
};

class TFocusImage : public QLabel {
    Q_OBJECT
public:
    explicit TFocusImage(QWidget *Owner = nullptr);

    // The label lighting up with the image; nullptr once that label is freed.
    TFocusLabel *FocusLabel() const { return FFocusLabel; }
    void SetFocusLabel(TFocusLabel *Value) { FFocusLabel = Value; }
    bool MouseInside() const { return FMouseInside; }

    // The picture; with Stretch it fills the control.
    QPixmap Picture() const { return FPicture; }
    void SetPicture(const QPixmap &Value);
    bool Stretch() const { return hasScaledContents(); }
    void SetStretch(bool Value) { setScaledContents(Value); }

    QAction *Action() const { return FAction; }
    void SetAction(QAction *Value);

    TControlNotifyEvent OnMouseEnter;
    TControlNotifyEvent OnMouseLeave;
    TControlNotifyEvent OnClick;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TMouseMoveEvent OnMouseMove;

protected:
    void enterEvent(QEnterEvent *Event) override;
    void leaveEvent(QEvent *Event) override;
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseMoveEvent(QMouseEvent *Event) override;
    void mouseReleaseEvent(QMouseEvent *Event) override;

private:
    QPointer<TFocusLabel> FFocusLabel;
    bool FMouseInside = false;
    QPixmap FPicture;
    QPointer<QAction> FAction;
};
