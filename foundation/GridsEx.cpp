/*
 * Gives the string grid a cell editor that can carry a button at its end: a drop-down list or an
 * ellipsis, depending on the style the grid's handler sets for the cell. TStringGridEx turns
 * virtual calls into optional handlers and creates the editor, whose UpdateContents sets it up for
 * a cell. DropDown shows the list and CloseUp hides it, with FListVisible as their shared state.
 * The list does not take the focus, so keys and drags reach it through the editor. The functions
 * at the start are plain geometry without state.
 */
#include "foundation/GridsEx.h"

#include "foundation/uPaintTools.h"
#include "foundation/uSysColors.h"
#include "platform/uClock.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QStyleOption>

// ---------------------------------------------------------------------------------------------------------------
// Arithmetic

QRect InplaceEditTextRect(const QSize &Size, int ButtonWidth, bool ButtonShown, bool RightToLeft)
{
    // (2, 2, width - 2, height) as edges; the right and bottom edge lie beyond the last pixel.
    int left = 2;
    // With a size of 100 x 20 and a button 16 wide the edges are 2 and 82, giving a rectangle at
    // (2, 2) of 80 x 18. Right to left they are 18 and 98. A control too narrow for its button
    // gets width 0, not a negative one.
    int right = Size.width() - 2;
    if (ButtonShown) {
        if (RightToLeft)
            left += ButtonWidth;
        else
            right -= ButtonWidth;
    }
    return QRect(left, 2, qMax(0, right - left), qMax(0, Size.height() - 2));
}

QRect InplaceEditButtonRect(const QSize &Size, int ButtonWidth, bool RightToLeft)
{
    if (RightToLeft)
        return QRect(0, 0, ButtonWidth, Size.height());
    return QRect(Size.width() - ButtonWidth, 0, ButtonWidth, Size.height());
}

QList<QRect> EllipsisButtonDots(const QRect &Button, int ButtonWidth, bool Pressed)
{
    // For the button (84, 0, 16, 20) and width 16, x is 91, y is 9 and w is 2, so the dots start
    // at 87, 91 and 95. Pressed, all three move one pixel right and down.
    const int x = Button.left() + Button.width() / 2 - 1 + (Pressed ? 1 : 0);
    const int y = Button.top() + Button.height() / 2 - 1 + (Pressed ? 1 : 0);
    const int w = qMax(1, ButtonWidth / 8);
    return {QRect(x - 2 * w, y, w, w), QRect(x, y, w, w), QRect(x + 2 * w, y, w, w)};
}

int PickListHeight(int Count, int ItemHeight)
{
    return Count * ItemHeight + 4;
}

QPoint PickListPosition(const QRect &EditorRect, const QSize &ListSize, const QRect &Screen)
{
    // QRect::bottom() is the last row inside, hence the + 1. With a screen ending at row 1079, an
    // editor on rows 1000 to 1019 and a list 84 high, 1020 + 84 passes 1080, so the list goes
    // above the editor, at 916.
    QPoint at(EditorRect.left(), EditorRect.bottom() + 1);
    if (at.y() + ListSize.height() > Screen.bottom() + 1)
        at.setY(EditorRect.top() - ListSize.height());
    return at;
}

// ---------------------------------------------------------------------------------------------------------------
// TPopupListbox

TPopupListbox::TPopupListbox(TInplaceEditListEx *Editor)
    : QListWidget(nullptr)
    , FEditor(Editor)
{
    // The list must not take the focus when shown or clicked: the editor would lose it, and its
    // focusOutEvent closes the list.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    setUniformItemSizes(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::SingleSelection);
}

int TPopupListbox::ItemHeight() const
{
    return qMax(11, fontMetrics().height());
}

// Keys arrive here from DropDownKey, which the editor calls. Printable characters build a search
// text that selects the first item starting with it; without a match the selection stays. Typing b
// and then e within two seconds looks for "be".
void TPopupListbox::keyPressEvent(QKeyEvent *Event)
{
    const int key = Event->key();
    if (key == Qt::Key_Backspace || key == Qt::Key_Escape) {
        FSearchText.clear();
        Event->accept();
        return;
    }
    const QString text = Event->text();
    if (text.size() == 1 && text.at(0).unicode() >= 32 && text.at(0).isPrint()
        && !(Event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        const quint32 now = GetTickCount();
        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFF00 to 0x100 it
        // gives 0x200, or 512 ms. FSearchStarted covers the first key, when there is no earlier
        // time.
        if (FSearchStarted && now - FSearchTime > 2000)
            FSearchText.clear();
        FSearchTime = now;
        FSearchStarted = true;
        if (FSearchText.size() < 32)
            FSearchText += text;
        for (int i = 0; i < count(); ++i) {
            if (item(i)->text().startsWith(FSearchText, Qt::CaseInsensitive)) {
                setCurrentRow(i);
                break;
            }
        }
        Event->accept();
        return;
    }
    QListWidget::keyPressEvent(Event);
}

void TPopupListbox::mouseReleaseEvent(QMouseEvent *Event)
{
    QListWidget::mouseReleaseEvent(Event);
    const bool inside = rect().contains(Event->position().toPoint());
    if (inside) {
        if (QListWidgetItem *at = itemAt(viewport()->mapFrom(this, Event->position().toPoint())))
            setCurrentItem(at);
    }
    FEditor->CloseUp(inside);
}

// ---------------------------------------------------------------------------------------------------------------
// TInplaceEditListEx

TInplaceEditListEx::TInplaceEditListEx(TStringGridEx *Grid)
    : TInplaceEdit(Grid)
    , FGridEx(Grid)
    , FButtonWidth(SystemScrollBarWidth())
    , FPickList(new TPopupListbox(this))
{
    setMouseTracking(true);
}

TInplaceEditListEx::~TInplaceEditListEx()
{
    qApp->removeEventFilter(this);
    // The list was created without a parent, so the editor has to free it.
    delete FPickList;
}

void TInplaceEditListEx::SetButtonWidth(int Value)
{
    FButtonWidth = qMax(0, Value);
    UpdateTextMargins();
    update();
}

QRect TInplaceEditListEx::ButtonRect() const
{
    return InplaceEditButtonRect(size(), FButtonWidth, layoutDirection() == Qt::RightToLeft);
}

bool TInplaceEditListEx::OverButton(const QPoint &Pos) const
{
    return FEditStyle != esSimple && ButtonRect().contains(Pos);
}

void TInplaceEditListEx::UpdateTextMargins()
{
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRect text = InplaceEditTextRect(size(), FButtonWidth, FEditStyle != esSimple, rtl);
    // QRect::right() is the last column inside, so one more is taken off. For width 100 and text
    // columns 2 to 81 the right margin is 100 - 81 - 1 = 18: the button's 16 and the 2 beside it.
    setTextMargins(text.left(), text.top(), qMax(0, width() - text.right() - 1),
                   qMax(0, height() - text.bottom() - 1));
}

void TInplaceEditListEx::resizeEvent(QResizeEvent *Event)
{
    TInplaceEdit::resizeEvent(Event);
    UpdateTextMargins();
}

void TInplaceEditListEx::UpdateContents()
{
    // Must come before FActiveList changes: CloseUp does nothing unless the active list is the
    // pick list, so the old cell's list would stay on screen.
    CloseUp(false);
    FEditStyle = Grid()->GetEditStyle(EditCol(), EditRow());
    if (FEditStyle == esPickList) {
        FActiveList = FPickList;
        FPickListLoaded = false;
    } else {
        FActiveList = nullptr;
    }
    FPressed = false;
    FTracking = false;
    UpdateTextMargins();
    TInplaceEdit::UpdateContents();
    update();
}

void TInplaceEditListEx::HideEditor()
{
    CloseUp(false);
    FPressed = false;
    FTracking = false;
}

// Called after the editor's key presses and its mouse presses, moves and releases, whether or not
// the text changed, so a handler that cares has to compare the text itself. Nothing is sent once
// the grid is being destroyed.
void TInplaceEditListEx::Changed()
{
    if (!FGridEx->Destroying() && FGridEx->OnInplaceChange)
        FGridEx->OnInplaceChange(FGridEx);
}

void TInplaceEditListEx::LoadPickList()
{
    if (!FActiveList || FPickListLoaded)
        return;
    QStringList items;
    if (FGridEx->OnGetPickList)
        FGridEx->OnGetPickList(EditCol(), EditRow(), items);
    FPickList->clear();
    FPickList->addItems(items);
    const int h = FPickList->ItemHeight();
    for (int i = 0; i < FPickList->count(); ++i)
        FPickList->item(i)->setSizeHint(QSize(0, h));
    // An empty list does not count as loaded, so the handler is asked again at the next attempt.
    FPickListLoaded = FPickList->count() > 0;
}

void TInplaceEditListEx::DropDown()
{
    if (FListVisible || !FActiveList)
        return;
    // The font comes before LoadPickList, which takes the row height from it.
    FPickList->setFont(font());
    FPickList->setPalette(palette());
    LoadPickList();
    if (FPickList->count() == 0)
        return;
    const int h = PickListHeight(FPickList->count(), FPickList->ItemHeight());
    int row = -1;
    if (!text().isEmpty())
        for (int i = 0; i < FPickList->count(); ++i)
            if (FPickList->item(i)->text().compare(text(), Qt::CaseInsensitive) == 0) {
                row = i;
                break;
            }
    // With no item equal to the text nothing is selected, and unless the user then picks one,
    // CloseUp(true) leaves the text alone.
    FPickList->setCurrentRow(row);
    if (row < 0)
        FPickList->clearSelection();
    // The list is as wide as the editor, wider when an item needs it.
    int widest = 0;
    for (int i = 0; i < FPickList->count(); ++i)
        widest = qMax(widest, FPickList->fontMetrics().horizontalAdvance(FPickList->item(i)->text()));
    const int frame = 2 * FPickList->frameWidth();
    const int w = qMax(width(), widest + frame + 8);
    const QRect editor(mapToGlobal(QPoint(0, 0)), size());
    QRect screenRect(0, 0, 1 << 20, 1 << 20);
    if (const QScreen *s = screen())
        screenRect = s->availableGeometry();
    FPickList->setGeometry(QRect(PickListPosition(editor, QSize(w, h), screenRect), QSize(w, h)));
    FPickList->show();
    FListVisible = true;
    // The filter sits on the whole application only while the list is open, to see presses on
    // other controls; CloseUp removes it.
    qApp->installEventFilter(this);
}

// Calling this with no open list does nothing, so callers need not check. The value goes to the
// editor and the grid only when it is accepted, selected and different from the present text.
void TInplaceEditListEx::CloseUp(bool Accept)
{
    if (!FListVisible || FActiveList != FPickList)
        return;
    qApp->removeEventFilter(this);
    FListDrag = false;
    QString value;
    bool chosen = false;
    if (QListWidgetItem *item = FPickList->currentItem(); item && item->isSelected()) {
        value = item->text();
        chosen = true;
    }
    FPickList->hide();
    FListVisible = false;
    if (Accept && chosen && value != text()) {
        setText(value);
        // Set after the text, because QLineEdit clears the flag in setText.
        setModified(true);
        Grid()->SetEditText(EditCol(), EditRow(), value);
    }
}

void TInplaceEditListEx::EditButtonClick()
{
    if (FGridEx->OnEditBtnClick)
        FGridEx->OnEditBtnClick(FGridEx);
}

// True when the key was used up. Enter accepts and Escape drops the choice only while the list is
// open; otherwise the key goes on to the editor. Alt with Up or Down opens the list, or closes it
// and accepts.
bool TInplaceEditListEx::DropDownKey(QKeyEvent *Event)
{
    const int key = Event->key();
    const bool alt = Event->modifiers() & Qt::AltModifier;
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        if (FListVisible && !alt) {
            CloseUp(key != Qt::Key_Escape);
            return true;
        }
        return false;
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (alt) {
            if (FListVisible)
                CloseUp(true);
            else
                DropDown();
            return true;
        }
        break;
    default:
        break;
    }
    if (FListVisible) {
        // The list has no focus, so remaining keys are sent to it as a copy, and typing searches
        // the list instead of changing the editor's text.
        QKeyEvent copy(Event->type(), Event->key(), Event->modifiers(), Event->text(), Event->isAutoRepeat());
        QCoreApplication::sendEvent(FPickList, &copy);
        return true;
    }
    return false;
}

void TInplaceEditListEx::keyPressEvent(QKeyEvent *Event)
{
    const bool ctrlEnter = (Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter)
        && (Event->modifiers() & Qt::ControlModifier);
    if (FEditStyle == esPickList && DropDownKey(Event)) {
        Event->accept();
    } else if (FEditStyle == esEllipsis && ctrlEnter) {
        // The button is clicked and the key inserts nothing.
        EditButtonClick();
        Event->accept();
    } else {
        TInplaceEdit::keyPressEvent(Event);
    }
    Changed();
}

void TInplaceEditListEx::mousePressEvent(QMouseEvent *Event)
{
    const QPoint pos = Event->position().toPoint();
    if (Event->button() == Qt::LeftButton && OverButton(pos)) {
        // A second press on the button closes the list. The event filter leaves presses on the
        // editor alone for this; if it closed the list first, this press would open it again.
        if (FListVisible) {
            CloseUp(false);
        } else {
            FTracking = true;
            FPressed = true;
            update();
            if (FActiveList)
                DropDown();
        }
        Event->accept();
    } else if (Event->button() == Qt::RightButton && FGridEx->InplacePopup()) {
        Event->accept();
        FGridEx->InplacePopup()->popup(Event->globalPosition().toPoint());
    } else {
        TInplaceEdit::mousePressEvent(Event);
    }
    Changed();
}

void TInplaceEditListEx::mouseMoveEvent(QMouseEvent *Event)
{
    const QPoint pos = Event->position().toPoint();
    // The mouse stays with the editor while a button is held, so the list, a separate window, is
    // tested in global coordinates.
    const QPoint global = Event->globalPosition().toPoint();
    auto pressListAt = [&] {
        const QPoint local = FPickList->viewport()->mapFromGlobal(global);
        if (QListWidgetItem *item = FPickList->itemAt(local))
            FPickList->setCurrentItem(item);
    };
    if (FTracking && FListVisible && FPickList->geometry().contains(global)) {
        // Dragging from the button into the list: the list takes over and the item under the mouse is chosen.
        FTracking = false;
        FPressed = false;
        FListDrag = true;
        update();
        pressListAt();
    } else if (FListDrag) {
        if (FPickList->geometry().contains(global))
            pressListAt();
    } else if (FTracking) {
        // Dragging off the button lets it up and dragging back presses it again; a release outside
        // then clicks nothing.
        const bool over = ButtonRect().contains(pos);
        if (over != FPressed) {
            FPressed = over;
            update();
        }
    } else {
        TInplaceEdit::mouseMoveEvent(Event);
    }
    if (OverButton(pos))
        setCursor(Qt::ArrowCursor);
    else
        setCursor(Qt::IBeamCursor);
    Changed();
}

void TInplaceEditListEx::mouseReleaseEvent(QMouseEvent *Event)
{
    if (FListDrag) {
        FListDrag = false;
        CloseUp(FPickList->geometry().contains(Event->globalPosition().toPoint()));
    } else if (FTracking) {
        const bool wasPressed = FPressed;
        FTracking = false;
        FPressed = false;
        update();
        if (Event->button() == Qt::LeftButton && wasPressed && FEditStyle == esEllipsis)
            EditButtonClick();
    } else {
        TInplaceEdit::mouseReleaseEvent(Event);
    }
    Changed();
}

void TInplaceEditListEx::mouseDoubleClickEvent(QMouseEvent *Event)
{
    // The presses have already worked the button, so a double click there must not also step to
    // the next item or click again.
    if (OverButton(Event->position().toPoint())) {
        Event->accept();
        return;
    }
    if (FEditStyle == esSimple || FGridEx->OnDblClick) {
        TInplaceEdit::mouseDoubleClickEvent(Event);
        FGridEx->DblClick();
        return;
    }
    if (FEditStyle == esPickList) {
        LoadPickList();
        const int count = FPickList->count();
        if (count == 0)
            return;
        // The item shown in the editor counts as the selected one; the list's own selection only when the
        // text is none of the items.
        int current = FPickList->currentRow();
        for (int i = 0; i < count; ++i)
            if (FPickList->item(i)->text().compare(text(), Qt::CaseInsensitive) == 0) {
                current = i;
                break;
            }
        // Steps to the next item and wraps: with 3 items, 1 gives 2 and 2 gives 0. No current item
        // (-1) gives 0.
        const int next = current + 1 >= count ? 0 : current + 1;
        FPickList->setCurrentRow(next);
        setText(FPickList->item(next)->text());
        setModified(true);
        Grid()->SetEditText(EditCol(), EditRow(), text());
        selectAll();
    } else if (FEditStyle == esEllipsis) {
        EditButtonClick();
    }
}

void TInplaceEditListEx::focusInEvent(QFocusEvent *Event)
{
    TInplaceEdit::focusInEvent(Event);
}

void TInplaceEditListEx::focusOutEvent(QFocusEvent *Event)
{
    CloseUp(false);
    TInplaceEdit::focusOutEvent(Event);
}

bool TInplaceEditListEx::eventFilter(QObject *Watched, QEvent *Event)
{
    // A press on any other control than the editor or its list closes the list without accepting.
    if (FListVisible && Event->type() == QEvent::MouseButtonPress) {
        auto *w = qobject_cast<QWidget *>(Watched);
        if (w && w != this && w != FPickList && !FPickList->isAncestorOf(w) && !isAncestorOf(w))
            CloseUp(false);
    }
    return TInplaceEdit::eventFilter(Watched, Event);
}

void TInplaceEditListEx::paintEvent(QPaintEvent *Event)
{
    TInplaceEdit::paintEvent(Event);
    if (FEditStyle == esSimple || FButtonWidth <= 0)
        return;
    QPainter p(this);
    const QRect button = ButtonRect();
    if (FEditStyle == esEllipsis) {
        FillColorRect(p, button, clBtnFace);
        if (FPressed)
            FrameRect(p, button, clBtnShadow);
        else
            DrawEdge(p, button, edgeRaised);
        for (const QRect &dot : EllipsisButtonDots(button, FButtonWidth, FPressed))
            p.fillRect(dot, Qt::black);
        return;
    }
    QStyleOptionButton panel;
    panel.initFrom(this);
    panel.rect = button;
    panel.state |= FPressed ? QStyle::State_Sunken : QStyle::State_Raised;
    if (!FActiveList)
        panel.state &= ~QStyle::State_Enabled;
    style()->drawPrimitive(QStyle::PE_PanelButtonCommand, &panel, &p, this);
    QStyleOption arrow;
    arrow.initFrom(this);
    arrow.rect = button.adjusted(3, 3, -3, -3).translated(FPressed ? 1 : 0, FPressed ? 1 : 0);
    if (!FActiveList)
        arrow.state &= ~QStyle::State_Enabled;
    style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, &p, this);
}

// ---------------------------------------------------------------------------------------------------------------
// TStringGridEx

TStringGridEx::TStringGridEx(QWidget *Owner)
    : TStringGrid(Owner)
{
}

TStringGridEx::~TStringGridEx()
{
    // Done here and not left to the base class: the editor uses handlers of this class through
    // FGridEx, and they are gone once this destructor has finished.
    DestroyEditor();
}

void TStringGridEx::SelectRow(int Row)
{
    TGridRect r;
    r.Left = 0;
    r.Top = Row;
    r.Right = ColCount() - 1;
    r.Bottom = Row;
    SetSelection(r);
}

int TStringGridEx::GetEditStyle(int ACol, int ARow)
{
    int style = esSimple;
    // Without a handler the cell stays esSimple and its editor shows no button.
    if (OnGetEditStyle)
        OnGetEditStyle(this, ACol, ARow, style);
    return style;
}

bool TStringGridEx::CanEditShow()
{
    bool can = TStringGrid::CanEditShow();
    // The handler runs even when the base class refuses, and it has the last word. SelectCell
    // works the same way.
    if (OnEditShow)
        OnEditShow(this, can);
    return can;
}

bool TStringGridEx::SelectCell(int ACol, int ARow)
{
    bool can = TStringGrid::SelectCell(ACol, ARow);
    if (OnSelectCell)
        OnSelectCell(this, ACol, ARow, can);
    return can;
}

void TStringGridEx::ColWidthsChanged()
{
    TStringGrid::ColWidthsChanged();
    if (OnColWidthsChanged)
        OnColWidthsChanged(this);
}

void TStringGridEx::RowHeightsChanged()
{
    TStringGrid::RowHeightsChanged();
    if (OnRowHeightsChanged)
        OnRowHeightsChanged(this);
}

void TStringGridEx::EditorEntered()
{
    if (OnInplaceEnter)
        OnInplaceEnter(this);
}

void TStringGridEx::EditorExited()
{
    if (OnInplaceExit)
        OnInplaceExit(this);
}

TInplaceEdit *TStringGridEx::CreateEditor()
{
    return new TInplaceEditListEx(this);
}

void TStringGridEx::BeforeVScroll()
{
    // Hidden before the rows move, as the editor would no longer sit over its cell.
    HideEditor();
}
