/*
 * Hands the painting of sample lines to callbacks. A delegate turns Qt's paint calls into
 * OnDrawItem with a row, a rectangle and state bits; the two lists and the combo box each create
 * their own. The virtual list runs on a model that knows just its row count, so its owner sets the
 * count and paints from its own data. The helpers that follow fill library boxes and symbol lists,
 * whose Qt::UserRole values lead from a line back to a library index or symbol number, and tie
 * dialog buttons to modal results.
 */
#include "transfers/uSampleLists.h"

#include "foundation/uDrawText.h"
#include "foundation/uSysColors.h"
#include "platform/uModalRunner.h"
#include "transfers/uSymbolLibs.h"

#include <QAbstractListModel>
#include <QAction>
#include <QDebug>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QLineEdit>
#include <QPainter>
#include <algorithm>
#include <limits>

namespace {

// A model of Count empty lines.
class TCountModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    int Count = 0;
    int rowCount(const QModelIndex &Parent) const override { return Parent.isValid() ? 0 : Count; }
    QVariant data(const QModelIndex &, int) const override { return {}; }
    // A model reset makes the attached view drop its current line and selection, so a row to be
    // kept has to be set again afterwards. A negative count becomes 0.
    void SetCount(int Value)
    {
        beginResetModel();
        Count = std::max(0, Value);
        endResetModel();
    }
};

} // namespace

TSampleDelegate::TSampleDelegate(QObject *Parent, int AItemHeight)
    : QStyledItemDelegate(Parent), ItemHeight(AItemHeight)
{
}

qint32 OwnerDrawState(const QStyleOptionViewItem &Option)
{
    qint32 state = 0;
    if (Option.state & QStyle::State_Selected)
        state |= odSelected;
    if (Option.state & QStyle::State_HasFocus)
        state |= odFocused;
    return state;
}

void TSampleDelegate::paint(QPainter *Painter, const QStyleOptionViewItem &Option, const QModelIndex &Index) const
{
    if (!OnDrawItem)
        return QStyledItemDelegate::paint(Painter, Option, Index);
    // The callback may change pen, brush or font; restoring keeps that away from the lines painted
    // next.
    Painter->save();
    OnDrawItem(*Painter, Index.row(), Option.rect, OwnerDrawState(Option));
    Painter->restore();
}

QSize TSampleDelegate::sizeHint(const QStyleOptionViewItem &Option, const QModelIndex &Index) const
{
    return QSize(QStyledItemDelegate::sizeHint(Option, Index).width(), ItemHeight);
}

TSampleListView::TSampleListView(QWidget *Parent, int ItemHeight)
    : QListView(Parent), FModel(new TCountModel(this)), FDelegate(new TSampleDelegate(this, ItemHeight))
{
    setModel(FModel);
    setItemDelegate(FDelegate);
    // Lets the view measure one line for the whole list; this holds because sizeHint gives one
    // height.
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
}

int TSampleListView::Count() const
{
    return static_cast<TCountModel *>(FModel)->Count;
}

void TSampleListView::SetCount(int Count)
{
    static_cast<TCountModel *>(FModel)->SetCount(Count);
}

void TSampleListView::SetItemHeight(int Height)
{
    FDelegate->ItemHeight = std::max(1, Height);
    // The lines were laid out with the old height, so the layout is redone.
    doItemsLayout();
}

int TSampleListView::CurrentRow() const
{
    return currentIndex().isValid() ? currentIndex().row() : -1;
}

void TSampleListView::SetCurrentRow(int Row)
{
    // A row outside the list clears the current line instead of going to the nearest: with 5
    // lines, row 5 gives none.
    setCurrentIndex(Row >= 0 && Row < Count() ? FModel->index(Row, 0) : QModelIndex());
}

TSampleListWidget::TSampleListWidget(QWidget *Parent, int ItemHeight)
    : QListWidget(Parent), FDelegate(new TSampleDelegate(this, ItemHeight))
{
    setItemDelegate(FDelegate);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
}

TSampleComboBox::TSampleComboBox(QWidget *Parent, int ItemHeight)
    : QComboBox(Parent), FDelegate(new TSampleDelegate(this, ItemHeight))
{
    setItemDelegate(FDelegate);
    setMinimumHeight(ItemHeight + 4);
}

void TSampleComboBox::SetItemHeight(int Height)
{
    FDelegate->ItemHeight = std::max(1, Height);
    setMinimumHeight(FDelegate->ItemHeight + 4);
    // The drop-down then shows three lines before it scrolls; the constructor leaves Qt's default.
    setMaxVisibleItems(3);
}

void TSampleComboBox::paintEvent(QPaintEvent *Event)
{
    QPainter canvas(this);
    const QRect r = rect().adjusted(1, 1, -1, -1);
    if (!isEnabled()) {
        canvas.fillRect(r, ColorToQColor(clBtnFace));
        canvas.setPen(ColorToQColor(clGrayText));
        DrawTextTruncatedCenter(canvas, r, DisabledText, QStringLiteral("..."));
        return;
    }
    canvas.fillRect(r, ColorToQColor(clWindow));
    // The last 20 pixels stay free of the sample: in a box 120 wide r ends at 118 and the sample
    // at 98.
    if (currentIndex() >= 0 && FDelegate->OnDrawItem)
        FDelegate->OnDrawItem(canvas, currentIndex(), r.adjusted(0, 0, -20, 0), odComboBoxEdit);
    canvas.setPen(ColorToQColor(cl3DDkShadow));
    // A one-pixel outline reaches one pixel past the rectangle's width and height, hence the
    // smaller rectangle.
    canvas.drawRect(rect().adjusted(0, 0, -1, -1));
    Q_UNUSED(Event);
}

TPaintBox::TPaintBox(QWidget *Parent) : QWidget(Parent) { }

void TPaintBox::paintEvent(QPaintEvent *)
{
    if (!OnPaint)
        return;
    QPainter canvas(this);
    OnPaint(canvas);
}

void TPaintBox::mouseDoubleClickEvent(QMouseEvent *Event)
{
    if (OnDblClick)
        OnDblClick();
    else
        QWidget::mouseDoubleClickEvent(Event);
}

TSpinEditEx::TSpinEditEx(QWidget *Parent) : QSpinBox(Parent)
{
    // QSpinBox starts with 0 to 99 and would clamp values outside it.
    setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    setValue(0);
}

// Reads the text by the widget's locale. A text such as 3000000000, beyond int, fails like one
// without a number, and Value then stays as it was.
bool TSpinEditEx::TypedValue(qint32 &Value) const
{
    bool ok = false;
    const int value = locale().toInt(lineEdit()->text().trimmed(), &ok);
    if (!ok)
        return false;
    Value = value;
    return true;
}

QAction *CreateFormAction(QWidget *Form, const char *Name, const QKeySequence &Key)
{
    auto *action = new QAction(Form);
    action->setObjectName(QLatin1String(Name));
    action->setShortcut(Key);
    action->setShortcutContext(Qt::WindowShortcut);
    Form->addAction(action);
    return action;
}

// A null list leaves the box empty with nothing chosen.
void FillLibraryBox(QComboBox *Box, const TObjectList *Libraries)
{
    Box->clear();
    if (Libraries)
        for (int i = 0; i < Libraries->Count(); ++i)
            Box->addItem(Libraries->GetItem(i)->Name, i);
    Box->setCurrentIndex(Box->count() > 0 ? 0 : -1);
}

void SelectLibraryBoxItem(QComboBox *Box, int LibIndex)
{
    const int item = Box->findData(LibIndex);
    Box->setCurrentIndex(item >= 0 ? item : (Box->count() > 0 ? 0 : -1));
}

void FillNumberedSampleList(QListWidget *List, const TSymbolTransferDraw *Draw, const QString &NoItems)
{
    List->setUpdatesEnabled(false);
    List->clear();
    const int n = Draw ? Draw->GetCount() : 0;
    for (int i = 0; i < n; ++i) {
        // Constructed with List, the item appends itself and belongs to the list.
        auto *item = new QListWidgetItem(QString::number(i), List);
        qint32 number = 0;
        try {
            number = Draw->GetItemValue(i).AsInteger();
        } catch (const Exception &e) {
            // The line stays, with value 0, so that rows go on matching the draw's positions.
            qDebug() << "FillNumberedSampleList: a sample without a number:" << e.Message();
        }
        item->setData(Qt::UserRole, number);
    }
    if (n == 0) {
        auto *item = new QListWidgetItem(NoItems, List);
        item->setData(Qt::UserRole, 0);
    }
    List->setCurrentRow(0);
    List->setUpdatesEnabled(true);
}

int RowOfNumber(const QListWidget *List, qint32 Number)
{
    for (int i = 0; i < List->count(); ++i)
        if (List->item(i)->data(Qt::UserRole).toInt() == Number)
            return i;
    return -1;
}

void ConnectOKButton(QDialog *Form, QPushButton *OK, std::function<void(bool &CanClose)> CloseQuery)
{
    QObject::connect(OK, &QPushButton::clicked, Form, [Form, CloseQuery] {
        // Starts as true: a check that leaves the flag alone lets the form close.
        bool canClose = true;
        CloseQuery(canClose);
        if (canClose)
            SetModalResult(Form, mrOk);
    });
}

QHBoxLayout *CreateButtonRow(QDialog *Form, QPushButton *&OK, QPushButton *&Cancel, QPushButton **Help)
{
    // The layout has no parent yet, so the caller must place it. Only Cancel is connected here; OK
    // gets its action from ConnectOKButton, and Help from the caller.
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    OK = NamedControl(new QPushButton(QStringLiteral("OK"), Form), "btOK");
    OK->setDefault(true);
    buttons->addWidget(OK);
    Cancel = NamedControl(new QPushButton(QStringLiteral("Cancel"), Form), "btCancel");
    // An auto-default button becomes the default one when it gets the focus; without it Enter
    // would not stay with OK.
    Cancel->setAutoDefault(false);
    buttons->addWidget(Cancel);
    if (Help) {
        *Help = NamedControl(new QPushButton(QStringLiteral("Help"), Form), "btHelp");
        (*Help)->setAutoDefault(false);
        buttons->addWidget(*Help);
    }
    QObject::connect(Cancel, &QPushButton::clicked, Form, [Form] { SetModalResult(Form, mrCancel); });
    return buttons;
}
