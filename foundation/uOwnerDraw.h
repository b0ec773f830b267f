// Owner drawing of list lines and of owner-drawn drop-down lists: one routine (OnDrawItem) paints a whole line
// (its index, rectangle and selection), in a list, in a drop-down list's open list and in its closed box.
#pragma once

#include <QComboBox>
#include <QStyledItemDelegate>
#include <functional>

class QPainter;

using TDrawItemEvent = std::function<void(QPainter &Canvas, int Index, const QRect &Rect, bool Selected)>;

// Owner drawing of list lines: OnDrawItem paints the whole line (its index, rectangle and selection).
class TOwnerDrawDelegate : public QStyledItemDelegate {
public:
    TOwnerDrawDelegate(QObject *Parent, int ItemHeight);
    TDrawItemEvent OnDrawItem;
    void paint(QPainter *Painter, const QStyleOptionViewItem &Option, const QModelIndex &Index) const override;
    QSize sizeHint(const QStyleOptionViewItem &Option, const QModelIndex &Index) const override;

private:
    int FItemHeight;
};

// A drop-down list whose lines and closed box are drawn by OnDrawItem (the closed box shows the current line,
// Index -1 when none, drawn as selected while the box has the focus).
class TOwnerDrawComboBox : public QComboBox {
    Q_OBJECT
public:
    TOwnerDrawComboBox(QWidget *Parent, int ItemHeight);
    TDrawItemEvent OnDrawItem;
    TOwnerDrawDelegate *Delegate() const { return FDelegate; }

protected:
    void paintEvent(QPaintEvent *Event) override;

private:
    TOwnerDrawDelegate *FDelegate;
};
