// Push buttons that show a colour: TColorButton draws a colour rectangle with the caption on it; TColorDownButton
// draws the colour and a small arrow and opens the drop-down palette (TFormColor) when clicked.
#pragma once

#include "foundation/ColorForm.h"
#include "foundation/ColorItems.h"
#include "foundation/uControlEvents.h"

#include <QPointer>
#include <QPushButton>

// The colour rectangle of a colour button of Size (right() and bottom() the last pixels inside); the down button's
// is narrowed for the arrow.
QRect ColorButtonColorRect(const QSize &Size, bool DownButton);
// The bounds of the down button's arrow (7 x 4 pixels, 7 pixels from the right edge, vertically centred).
QRect ColorDownButtonArrow(const QSize &Size);

class TColorButton : public QPushButton {
    Q_OBJECT
public:
    explicit TColorButton(QWidget *Owner = nullptr);

    TColor Color() const { return FColor; }
    // A different value repaints and fires OnChangeColor.
    void SetColor(TColor Value);
    TColor BorderColor() const { return FBorderColor; }
    void SetBorderColor(TColor Value);
    bool DrawBorder() const { return FDrawBorder; }
    void SetDrawBorder(bool Value);

    TControlNotifyEvent OnChangeColor;
    TControlNotifyEvent OnClick;

    // What a click does: fires OnClick.
    virtual void Click();

protected:
    void paintEvent(QPaintEvent *Event) override;
    // Paints the face and the focus; the colour rectangle and caption follow.
    void PaintFace(QPainter &Canvas);
    virtual void PaintContent(QPainter &Canvas);

private:
    TColor FColor;
    TColor FBorderColor;
    bool FDrawBorder = true;
};

class TColorDownButton : public TColorButton {
    Q_OBJECT
public:
    explicit TColorDownButton(QWidget *Owner = nullptr);
    ~TColorDownButton() override;

    // The palette the drop-down shows (a copy of it).
    TColorItems *Items() const { return FItems.get(); }
    int ColCount = 5;
    bool Flat = false;
    // False: a click is a plain button click.
    bool ShowColorList = true;
    QString MoreButtonCaption = QStringLiteral("&More...");
    QString Title;
    // With a handler, the drop-down shows a button for more colours, which calls it.
    TControlNotifyEvent OnMoreColorsClick;

    void Click() override;
    // The drop-down palette while it is open.
    TFormColor *DropDownForm() const { return FForm; }

protected:
    void PaintContent(QPainter &Canvas) override;

private:
    std::unique_ptr<TColorItems> FItems;
    QPointer<TFormColor> FForm;
};
