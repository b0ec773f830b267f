/*
 * Works out where a drop-down opens and runs a small palette window around a TColorTable. A choice
 * in the table arrives through its OnChangeSelect, goes on to OnSelect and closes the form.
 * Closing clears the selection, which can call that same handler again, so FClosing is set first.
 * Arrange reads the row count from the table, so the items must be filled in before it is called.
 */
#include "foundation/ColorForm.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPushButton>

QPoint ColorDropDownPosition(const QRect &ButtonRect, const QSize &FormSize, const QRect &Screen)
{
    QPoint at(ButtonRect.left(), ButtonRect.bottom() + 1);
    // QRect::right() is the last pixel inside, hence the + 1. On a screen from 0 to 1919, a form
    // 124 wide at x = 1850 would end at 1974 and moves to 1796.
    if (at.x() + FormSize.width() > Screen.right() + 1)
        at.setX(Screen.right() + 1 - FormSize.width());
    if (at.y() + FormSize.height() > Screen.bottom() + 1)
        at.setY(ButtonRect.top() - FormSize.height());
    return at;
}

TFormColor::TFormColor(QWidget *Owner)
    : QWidget(Owner, Qt::Popup | Qt::FramelessWindowHint)
    , Table(new TColorTable(this))
{
    setObjectName(QStringLiteral("FormColor"));
    setAttribute(Qt::WA_DeleteOnClose);
    Table->setObjectName(QStringLiteral("ColorTable"));
    Table->ReadOnly = true;
    Table->SetFlat(true);
    Table->SetColCount(5);
    Table->SetItemHeight(20);
    Table->OnChangeSelect = [this](QObject *, TColorItem *Item) {
        if (FClosing || !Item)
            return;
        if (OnSelect)
            OnSelect(this, Item);
        close();
    };
    resize(124, 100);
    Table->setGeometry(2, 2, width() - 4, 96);
}

void TFormColor::Arrange(const QString &MoreCaption)
{
    const TColorTableGeometry g = Table->Geometry();
    // The extra 4 matches the table's default ColSpace: 40 items make 8 rows and 164 pixels, and
    // (164 - 4) / 20 shows all 8 without a scroll bar.
    const int tableHeight = qMin(g.Rows(), 8) * Table->ItemHeight() + 4;
    Table->setGeometry(2, 2, width() - 4, tableHeight);
    if (MoreCaption.isEmpty()) {
        resize(width(), tableHeight + 4);
        return;
    }
    if (!btMore) {
        btMore = new QPushButton(this);
        btMore->setObjectName(QStringLiteral("btMore"));
        connect(btMore, &QPushButton::clicked, this, [this] {
            if (OnMore)
                OnMore(this);
            close();
        });
    }
    btMore->setText(MoreCaption);
    const int buttonHeight = btMore->sizeHint().height();
    btMore->setGeometry(2, 2 + tableHeight + 2, width() - 4, buttonHeight);
    resize(width(), tableHeight + buttonHeight + 6);
}

void TFormColor::keyPressEvent(QKeyEvent *Event)
{
    if (Event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(Event);
}

void TFormColor::closeEvent(QCloseEvent *Event)
{
    FClosing = true;
    Table->SetSelectedItem(nullptr);
    Table->SetFocusedItem(nullptr);
    QWidget::closeEvent(Event);
}
