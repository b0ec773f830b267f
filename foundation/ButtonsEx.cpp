/*
 * Paints two colour buttons and handles their clicks. Qt's clicked signal leads to the virtual
 * Click, and a repaint runs PaintFace and then the virtual PaintContent, so the drop-down button
 * changes behaviour and look by overriding just those two. A colour picked in its palette comes
 * back through SetColor, the same path as an assignment from code. The two geometry functions keep
 * the colour rectangle and the arrow apart.
 */
#include "foundation/ButtonsEx.h"

#include "foundation/uPaintTools.h"
#include "foundation/uSysColors.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QStyleOptionButton>

QRect ColorButtonColorRect(const QSize &Size, bool DownButton)
{
    // Inside a margin of 4 pixels the focus rectangle, one pixel further in the colour.
    QRect r(5, 5, Size.width() - 10, Size.height() - 10);
    // At a width of 60 the colour covers x 5 to 54, or 5 to 42 with the arrow, which then occupies
    // 46 to 52.
    if (DownButton)
        r.adjust(0, 0, -12, 0);
    return r;
}

QRect ColorDownButtonArrow(const QSize &Size)
{
    return QRect(Size.width() - 7 - 7, (Size.height() - 4) / 2, 7, 4);
}

// ---------------------------------------------------------------------------------------------------------------
// TColorButton

TColorButton::TColorButton(QWidget *Owner)
    : QPushButton(Owner)
    , FColor(clBtnFace)
    , FBorderColor(cl3DDkShadow)
{
    // The virtual call is resolved at click time, so an override in a derived class runs although
    // the connection is made here.
    connect(this, &QPushButton::clicked, this, [this] { Click(); });
}

void TColorButton::SetColor(TColor Value)
{
    if (FColor == Value)
        return;
    // Stored before the handler runs, so a handler that reads Color() gets the new value.
    FColor = Value;
    update();
    if (OnChangeColor)
        OnChangeColor(this);
}

void TColorButton::SetBorderColor(TColor Value)
{
    FBorderColor = Value;
    update();
}

void TColorButton::SetDrawBorder(bool Value)
{
    FDrawBorder = Value;
    update();
}

void TColorButton::Click()
{
    if (OnClick)
        OnClick(this);
}

void TColorButton::PaintFace(QPainter &Canvas)
{
    QRect face = rect();
    if (isDefault() || hasFocus()) {
        FrameRect(Canvas, face, clWindowFrame);
        // Only the face shrinks; the focus and colour rectangles are measured from the full widget
        // and stay put when the frame appears.
        face.adjust(1, 1, -1, -1);
    }
    if (isDown()) {
        FillOutlined(Canvas, face, clBtnFace, clBtnShadow);
    } else {
        QStyleOptionButton option;
        option.initFrom(this);
        // Must follow initFrom, which sets the rectangle to the whole widget and would cover the
        // frame.
        option.rect = face;
        option.state |= QStyle::State_Raised;
        if (!isEnabled())
            option.state &= ~QStyle::State_Enabled;
        style()->drawPrimitive(QStyle::PE_PanelButtonCommand, &option, &Canvas, this);
    }
    if (hasFocus()) {
        Canvas.setPen(ColorToQColor(clBtnText));
        DrawFocusRect(Canvas, rect().adjusted(4, 4, -4, -4));
    }
}

void TColorButton::PaintContent(QPainter &Canvas)
{
    const QRect r = ColorButtonColorRect(size(), false);
    FillOutlined(Canvas, r, FColor, FDrawBorder ? FBorderColor : FColor);
    Canvas.setPen(ColorToQColor(isEnabled() ? clBtnText : clGrayText));
    Canvas.setFont(font());
    Canvas.drawText(r, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextShowMnemonic, text());
}

void TColorButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    PaintFace(p);
    PaintContent(p);
}

// ---------------------------------------------------------------------------------------------------------------
// TColorDownButton

TColorDownButton::TColorDownButton(QWidget *Owner)
    : TColorButton(Owner)
    , FItems(std::make_unique<TColorItems>())
{
}

TColorDownButton::~TColorDownButton()
{
    // FForm turns null when the form is destroyed elsewhere, so nothing is deleted twice. The
    // form's handlers capture this button, so it must not outlive it.
    if (FForm)
        delete FForm.data();
}

void TColorDownButton::PaintContent(QPainter &Canvas)
{
    FillOutlined(Canvas, ColorButtonColorRect(size(), true), Color(), cl3DDkShadow);
    const QRect arrow = ColorDownButtonArrow(size());
    auto drawArrow = [&](int dx, int dy, TColor c) {
        // Each row is inset by one more pixel on both sides: widths 7, 5, 3 and 1 give a triangle
        // pointing down.
        for (int i = 0; i < arrow.height(); ++i)
            FillColorRect(Canvas, QRect(arrow.left() + i + dx, arrow.top() + i + dy, arrow.width() - 2 * i, 1), c);
    };
    if (isEnabled()) {
        drawArrow(0, 0, clBtnText);
    } else {
        // The light copy goes first; the grey one then covers all but its lower right edge, giving
        // an etched look.
        drawArrow(1, 1, clBtnHighlight);
        drawArrow(0, 0, clGrayText);
    }
}

void TColorDownButton::Click()
{
    if (!ShowColorList) {
        TColorButton::Click();
        return;
    }
    if (FForm)
        FForm->close();
    auto *form = new TFormColor(this);
    FForm = form;
    form->setWindowTitle(Title);
    TColorTable *table = form->Table;
    table->SetColCount(ColCount);
    table->SetItems(*FItems);
    table->SetFlat(Flat);
    form->Arrange(OnMoreColorsClick ? MoreButtonCaption : QString());
    if (TColorItem *current = table->Items()->FindByColor(Color())) {
        // Selected before the form listens, so that opening chooses nothing.
        auto onSelect = std::exchange(table->OnChangeSelect, nullptr);
        table->SetSelectedItem(current);
        table->OnChangeSelect = std::move(onSelect);
        table->ScrollIntoView(current);
    }
    form->OnSelect = [this](TFormColor *, TColorItem *Item) { SetColor(Item->Color()); };
    form->OnMore = [this](QObject *) {
        // Tested again because the handler may have been cleared since the form opened.
        if (OnMoreColorsClick)
            OnMoreColorsClick(this);
    };
    const QRect button(mapToGlobal(QPoint(0, 0)), size());
    // Without a screen, this huge rectangle leaves the position practically unbounded on the right
    // and below.
    QRect screen(0, 0, 1 << 20, 1 << 20);
    if (const QScreen *s = this->screen())
        screen = s->availableGeometry();
    form->move(ColorDropDownPosition(button, form->size(), screen));
    form->show();
    table->setFocus(Qt::PopupFocusReason);
}
