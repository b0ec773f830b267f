// The controls the pickers and previews of symbols and styles show their samples in: a list whose lines are all
// drawn by one routine (a virtual list has only a count, a list of entries has texts and values), and a number
// box whose typed text its owner reads itself; and the few steps their forms share.
#pragma once

#include "foundation/uClassesEx.h"

#include <QComboBox>
#include <QListView>
#include <QListWidget>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <functional>

class QAbstractListModel;
class QAction;
class QDialog;
class QKeySequence;
class QLineEdit;
class QHBoxLayout;
class QPushButton;
class TSymbolTransferDraw;

// Paints line Index into Rect; State holds odSelected and odFocused (uSymbolLibs.h).
using TSampleDrawEvent = std::function<void(QPainter &Canvas, int Index, const QRect &Rect, qint32 State)>;

// The odSelected and odFocused bits of an item's painting state.
qint32 OwnerDrawState(const QStyleOptionViewItem &Option);

// Lines of one fixed height, each painted by OnDrawItem.
class TSampleDelegate : public QStyledItemDelegate {
public:
    TSampleDelegate(QObject *Parent, int ItemHeight);
    TSampleDrawEvent OnDrawItem;
    int ItemHeight;
    void paint(QPainter *Painter, const QStyleOptionViewItem &Option, const QModelIndex &Index) const override;
    QSize sizeHint(const QStyleOptionViewItem &Option, const QModelIndex &Index) const override;
};

// A virtual owner-drawn list: only its count is set; every line is painted by OnDrawItem.
class TSampleListView : public QListView {
    Q_OBJECT
public:
    TSampleListView(QWidget *Parent, int ItemHeight);
    TSampleDelegate *Delegate() const { return FDelegate; }
    int Count() const;
    void SetCount(int Count);
    void SetItemHeight(int Height);
    // The current line; -1 when none.
    int CurrentRow() const;
    void SetCurrentRow(int Row);

private:
    QAbstractListModel *FModel;
    TSampleDelegate *FDelegate;
};

// An owner-drawn list of entries (text and value), every line painted by OnDrawItem.
class TSampleListWidget : public QListWidget {
    Q_OBJECT
public:
    TSampleListWidget(QWidget *Parent, int ItemHeight);
    TSampleDelegate *Delegate() const { return FDelegate; }

private:
    TSampleDelegate *FDelegate;
};

// A drop-down list whose lines and edit part are painted by OnDrawItem (the edit part with odComboBoxEdit), and
// which, while disabled, shows DisabledText centred in the grey text colour.
class TSampleComboBox : public QComboBox {
    Q_OBJECT
public:
    TSampleComboBox(QWidget *Parent, int ItemHeight);
    TSampleDelegate *Delegate() const { return FDelegate; }
    QString DisabledText;
    void SetItemHeight(int Height);

protected:
    void paintEvent(QPaintEvent *Event) override;

private:
    TSampleDelegate *FDelegate;
};

// A box painted by its owner (OnPaint); a double click runs OnDblClick.
class TPaintBox : public QWidget {
    Q_OBJECT
public:
    explicit TPaintBox(QWidget *Parent);
    std::function<void(QPainter &Canvas)> OnPaint;
    std::function<void()> OnDblClick;

protected:
    void paintEvent(QPaintEvent *Event) override;
    void mouseDoubleClickEvent(QMouseEvent *Event) override;
};

// A spin edit whose typed text can be read before it becomes a value (a text that is no number included).
class TSpinEditEx : public QSpinBox {
    Q_OBJECT
public:
    explicit TSpinEditEx(QWidget *Parent);
    using QAbstractSpinBox::lineEdit;
    // The typed text as an integer; false when it is none.
    bool TypedValue(qint32 &Value) const;
};

// The control with its objectName set.
template<class W> W *NamedControl(W *Widget, const char *Name)
{
    Widget->setObjectName(QString::fromLatin1(Name));
    return Widget;
}

// A command of the form, named, with its shortcut working anywhere in the form's window.
QAction *CreateFormAction(QWidget *Form, const char *Name, const QKeySequence &Key);
// One library box item per entry of a library list (text: its name; value: its index); the first one chosen.
void FillLibraryBox(QComboBox *Box, const TObjectList *Libraries);
// Chooses the library box item whose value is LibIndex, the first item when none has it.
void SelectLibraryBoxItem(QComboBox *Box, int LibIndex);
// One line per item of the draw (text: its position; value: its symbol number), or, when the draw has none, the one
// line NoItems (value 0); the first line chosen.
void FillNumberedSampleList(QListWidget *List, const TSymbolTransferDraw *Draw, const QString &NoItems);
// The first line whose value (Qt::UserRole) is Number; -1 when none.
int RowOfNumber(const QListWidget *List, qint32 Number);
// OK runs the close check; only when it allows closing does the form end with mrOk.
void ConnectOKButton(QDialog *Form, QPushButton *OK, std::function<void(bool &CanClose)> CloseQuery);
// The right-aligned OK (default), Cancel (ends with mrCancel) and, when Help is given, Help buttons of a form.
QHBoxLayout *CreateButtonRow(QDialog *Form, QPushButton *&OK, QPushButton *&Cancel, QPushButton **Help);
