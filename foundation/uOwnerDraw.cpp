/*
 * Both classes hand the painting of a line to a callback, giving it the index, the rectangle and
 * the selected state. The combo box installs its own delegate, which forwards each line of the
 * open list to the box's OnDrawItem, and the box's paintEvent calls the same routine for the
 * closed box.
 */
#include "foundation/uOwnerDraw.h"

#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStylePainter>

TOwnerDrawDelegate::TOwnerDrawDelegate(QObject *Parent, int ItemHeight)
    : QStyledItemDelegate(Parent)
    , FItemHeight(ItemHeight)
{
}

void TOwnerDrawDelegate::paint(QPainter *Painter, const QStyleOptionViewItem &Option, const QModelIndex &Index) const
{
    if (!OnDrawItem)
        return QStyledItemDelegate::paint(Painter, Option, Index);
    // The saved state keeps a pen, font or clip set by the routine from leaking into the next
    // line.
    Painter->save();
    OnDrawItem(*Painter, Index.row(), Option.rect, (Option.state & QStyle::State_Selected) != 0);
    Painter->restore();
}

QSize TOwnerDrawDelegate::sizeHint(const QStyleOptionViewItem &Option, const QModelIndex &Index) const
{
    return QSize(QStyledItemDelegate::sizeHint(Option, Index).width(), FItemHeight);
}

TOwnerDrawComboBox::TOwnerDrawComboBox(QWidget *Parent, int ItemHeight)
    : QComboBox(Parent)
    , FDelegate(new TOwnerDrawDelegate(this, ItemHeight))
{
    // OnDrawItem is looked up at each call, so it may be assigned or replaced after construction.
    FDelegate->OnDrawItem = [this](QPainter &Canvas, int Index, const QRect &Rect, bool Selected) {
        if (OnDrawItem)
            OnDrawItem(Canvas, Index, Rect, Selected);
    };
    setItemDelegate(FDelegate);
}

void TOwnerDrawComboBox::paintEvent(QPaintEvent *Event)
{
    if (!OnDrawItem)
        return QComboBox::paintEvent(Event);
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.currentText.clear();
    option.currentIcon = QIcon();
    // Draws the frame and arrow only; the label is a separate style element.
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect r = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    painter.save();
    // Clipping keeps the routine off the frame and arrow.
    painter.setClipRect(r);
    OnDrawItem(painter, currentIndex(), r, hasFocus());
    painter.restore();
}
