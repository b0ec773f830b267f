/*
 * Shows a list of data items with tick boxes and reduces the caller's list to the ticked ones.
 * ShowSaveDataDialog adds a row for each item, ticks them all, sets the translated captions and
 * runs the form. Each row carries its item as an untyped pointer, which TickedItems casts back
 * after OK. The dialog saves nothing itself; that is left to the caller. A delegate of its own
 * draws the rows at a fixed height.
 */
#include "datatree/fSaveData.h"

#include "datatree/uDataTree.h"
#include "foundation/uHTMLHelpHook.h"
#include "platform/uModalRunner.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

constexpr int RowHeight = 16;

// The rows of lbItems: the list's brush, the tick box, then the text 4 pixels on, on one line, centred vertically.
class TSaveDataRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The width comes from the base class, so long paths still count towards the list's width;
    // only the height is fixed.
    QSize sizeHint(const QStyleOptionViewItem &Option, const QModelIndex &Index) const override
    {
        return {QStyledItemDelegate::sizeHint(Option, Index).width(), RowHeight};
    }

    // Draws the whole row without calling the base class, so anything the base would add, such as
    // a focus frame or an icon, does not appear. Handling of clicks on the tick box is not
    // overridden and stays with the base class.
    void paint(QPainter *Painter, const QStyleOptionViewItem &Option, const QModelIndex &Index) const override
    {
        const QWidget *list = Option.widget;
        const bool selected = Option.state & QStyle::State_Selected;
        Painter->fillRect(Option.rect, selected ? Option.palette.highlight() : Option.palette.base());
        QStyle *style = list ? list->style() : QApplication::style();
        QStyleOptionButton box;
        // The box takes the style's size but at most 14 pixels, so that it fits the row: 13 stays
        // 13, 20 becomes 14.
        const int side = std::min(RowHeight - 2, style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, list));
        box.rect = QRect(Option.rect.left() + 1, Option.rect.top() + (Option.rect.height() - side) / 2, side, side);
        box.state = QStyle::State_Enabled
                    | (Index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off);
        style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, Painter, list);
        // QRect::right() is the last pixel inside the box, hence the 1 before the gap of 4. With
        // the row at 0 and a side of 13 the box covers 1 to 13 and the text starts at 18. The
        // row's left edge is subtracted because adjusted() takes an offset, not a position.
        const QRect text = Option.rect.adjusted(box.rect.right() + 1 + 4 - Option.rect.left(), 0, 0, 0);
        Painter->setPen(selected ? Option.palette.highlightedText().color() : Option.palette.text().color());
        Painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, Index.data().toString());
    }
};

// Returns the widget with its own type, so that creating, naming and assigning fit in one
// expression.
template <class T>
T *Named(T *Widget, const char *Name)
{
    Widget->setObjectName(QString::fromLatin1(Name));
    return Widget;
}

} // namespace

TSaveDataF::TSaveDataF(QWidget *Owner)
    : TFormEx(Owner, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("SaveDataF"));
    setWindowTitle(QStringLiteral("Warning"));
    Image1 = Named(new QLabel(this), "Image1");
    laText = Named(new QLabel(QStringLiteral("The following data have been modified. Save them?"), this), "laText");
    laText->setWordWrap(true);
    laItems = Named(new QLabel(QStringLiteral("Modified data:"), this), "laItems");
    lbItems = Named(new QListWidget(this), "lbItems");
    // A view does not take ownership of its delegate; the list as parent is what deletes it.
    lbItems->setItemDelegate(new TSaveDataRowDelegate(lbItems));
    // Lets the list measure one row for all, which holds because the delegate gives every row the
    // same height.
    lbItems->setUniformItemSizes(true);
    btSelect = Named(new QPushButton(QStringLiteral("Select All"), this), "btSelect");
    btUnselect = Named(new QPushButton(QStringLiteral("UnSelect All"), this), "btUnselect");
    btOK = Named(new QPushButton(QStringLiteral("OK"), this), "btOK");
    btOK->setDefault(true);
    btCancel = Named(new QPushButton(QStringLiteral("Cancel"), this), "btCancel");
    btHelp = Named(new QPushButton(QStringLiteral("Help"), this), "btHelp");

    auto *top = new QHBoxLayout;
    top->addWidget(Image1, 0, Qt::AlignTop);
    top->addWidget(laText, 1);
    auto *selection = new QHBoxLayout;
    selection->addWidget(btSelect);
    selection->addWidget(btUnselect);
    selection->addStretch();
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton *b : {btOK, btCancel, btHelp})
        buttons->addWidget(b);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(laItems);
    layout->addWidget(lbItems, 1);
    layout->addLayout(selection);
    layout->addLayout(buttons);
    setFixedSize(440, 320);

    connect(btSelect, &QPushButton::clicked, this, [this] { btSelectClick(); });
    connect(btUnselect, &QPushButton::clicked, this, [this] { btUnselectClick(); });
    connect(btOK, &QPushButton::clicked, this, [this] { SetModalResult(this, mrOk); });
    connect(btCancel, &QPushButton::clicked, this, [this] { SetModalResult(this, mrCancel); });
    connect(btHelp, &QPushButton::clicked, this, [this] { btHelpClick(); });
    // Has to come after Image1 is created, since it sets that label's picture.
    FormCreate();
}

void TSaveDataF::FormCreate()
{
    Image1->setPixmap(QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
}

void TSaveDataF::btSelectClick()
{
    for (int i = 0; i < lbItems->count(); ++i)
        lbItems->item(i)->setCheckState(Qt::Checked);
}

void TSaveDataF::btUnselectClick()
{
    for (int i = 0; i < lbItems->count(); ++i)
        lbItems->item(i)->setCheckState(Qt::Unchecked);
}

void TSaveDataF::btHelpClick() { ApplicationHelpContext(0); }

// Giving the list as parent both appends the row and hands it over to the list. The row does not
// own the item, so the item must outlive its use through TickedItems. A nil item gives a row with
// no text and comes back as nil if ticked.
void TSaveDataF::AddItem(TDataItem_ *Item)
{
    auto *row = new QListWidgetItem(Item ? Item->GetFullPath() : QString(), lbItems);
    row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
    row->setCheckState(Qt::Unchecked);
    row->setData(Qt::UserRole, QVariant::fromValue(static_cast<void *>(Item)));
}

// The items come back in the order of the rows, which is the order in which they were added.
QList<TDataItem_ *> TSaveDataF::TickedItems() const
{
    QList<TDataItem_ *> items;
    for (int i = 0; i < lbItems->count(); ++i)
        if (lbItems->item(i)->checkState() == Qt::Checked)
            items.append(static_cast<TDataItem_ *>(lbItems->item(i)->data(Qt::UserRole).value<void *>()));
    return items;
}

// Items is both input and output. On OK it holds only the ticked items: of three with the second
// unticked, the first and third remain, and with none ticked it is empty, still with true. On
// cancel it is unchanged and the result is false, so the caller can tell "save nothing" from
// "cancelled".
bool ShowSaveDataDialog(QWidget *Owner, QList<TDataItem_ *> &Items, IMRLanguageManager *LanguageManager)
{
    TSaveDataF form(Owner);
    for (TDataItem_ *item : Items)
        form.AddItem(item);
    // AddItem leaves rows unticked, so this makes saving everything the starting choice.
    form.btSelectClick();
    // Without a language manager the constructor's English captions stay.
    if (LanguageManager) {
        const auto text = [LanguageManager](const char *Key) { return LanguageManager->getText(QString::fromLatin1(Key)); };
        form.setWindowTitle(text("txWarning"));
        form.btOK->setText(text("btOK"));
        form.btCancel->setText(text("btCancel"));
        form.btHelp->setText(text("btHelp"));
        form.laText->setText(text("caSaveDText"));
        form.laItems->setText(text("caSaveDItemsList"));
        form.btSelect->setText(text("btSaveDSelectAll"));
        form.btUnselect->setText(text("btSaveDDeselectAll"));
    }
    if (ShowModal(&form) != mrOk)
        return false;
    Items = form.TickedItems();
    return true;
}
