/*
 * Supplies the dialog base class, list classes and grid scrolling helpers shared by the program's
 * windows. The dialog reports Tab, Enter, Escape and arrow keys by two routes: an application-wide
 * filter notes a navigation key before a control gets it, and the form reports it when that
 * control passes the focus on, while keys that reach the form unused are reported from its own key
 * handler. The lists add sorting, duplicate removal, owned items and change events to plain
 * storage, and a colour list hands out its colours in a cycle. The grid helpers work out which top
 * row brings a given row into view.
 */
#include "foundation/uClassesEx.h"

#include "foundation/uStringGrid.h"

#include "foundation/uVariantTools.h"
#include "platform/uClock.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QTreeView>
#include <QTableView>
#include <cmath>

// ---------------------------------------------------------------------------------------------------------------
// TFormEx

namespace {
// The code of a dialog key; 0 for any other key.
int DialogKeyCode(const QKeyEvent *e)
{
    // Shift is not tested, so Shift+Tab, which Qt delivers as Key_Backtab, gives 9 just as Tab
    // does; the direction is not passed to the handler.
    if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return 0;
    switch (e->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    default: return 0;
    }
}

bool IsNavigationKey(int code)
{
    return code == 9 || (code >= 37 && code <= 40);
}
} // namespace

// Watches key presses on their way to the controls of a TFormEx, so that the form knows which key made a control
// hand the focus on (the controls call the form's focusNextPrevChild for Tab and, buttons, for the arrows).
class TDialogKeyWatch : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject *obj, QEvent *ev) override
    {
        // The filter answers false on every path, so it only observes and the control still gets
        // its key.
        if (ev->type() != QEvent::KeyPress && ev->type() != QEvent::KeyRelease)
            return false;
        auto *w = qobject_cast<QWidget *>(obj);
        if (!w)
            return false;
        auto *form = qobject_cast<TFormEx *>(w->window());
        if (!form)
            return false;
        // A release counts as code 0. It clears a key that a control used up itself, such as an
        // arrow in an edit field, so that a later focus change made by code is not reported as a
        // key press.
        const int code = ev->type() == QEvent::KeyPress ? DialogKeyCode(static_cast<QKeyEvent *>(ev)) : 0;
        // Enter and Escape are not kept, because they do not move the focus; the form reports them
        // from keyPressEvent.
        form->FPendingKey = IsNavigationKey(code) ? code : 0;
        return false;
    }
};

TFormEx::TFormEx(QWidget *Owner, Qt::WindowFlags Flags)
    : QDialog(Owner, Flags)
{
    // One filter serves all forms. It belongs to the application object and dies with it; the
    // QPointer then turns null, so a form made under a new application object installs a fresh
    // one.
    static QPointer<TDialogKeyWatch> watch;
    if (!watch && qApp) {
        watch = new TDialogKeyWatch(qApp);
        qApp->installEventFilter(watch);
    }
}

TFormEx::~TFormEx() = default;

void TFormEx::DoDialogKey(int Key)
{
    if (OnDialogKeyPress)
        OnDialogKeyPress(this, Key);
}

void TFormEx::keyPressEvent(QKeyEvent *Event)
{
    // The base class acts first, so Escape has already rejected the dialog, and Enter has already
    // clicked a default button, when the handler hears of the key.
    QDialog::keyPressEvent(Event);
    // An arrow that arrives here is reported below; left pending, it would be reported again at
    // the next focus change.
    FPendingKey = 0;
    // Tab was reported where it asked for the next control (focusNextPrevChild), even when there was none.
    const int code = DialogKeyCode(Event);
    if (code && code != 9)
        DoDialogKey(code);
}

bool TFormEx::focusNextPrevChild(bool Next)
{
    // The focus moves before the report, so the handler finds it on the new control. The key is
    // reported even when the result is false.
    const bool r = QDialog::focusNextPrevChild(Next);
    // The exchange empties the pending key before the handler runs, so a focus change made by the
    // handler does not report the same key again.
    if (const int code = std::exchange(FPendingKey, 0))
        DoDialogKey(code);
    return r;
}

void TFormEx::enterEvent(QEnterEvent *Event)
{
    QDialog::enterEvent(Event);
    if (OnMouseHover)
        OnMouseHover(this);
}

void TFormEx::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    for (QLabel *label : findChildren<QLabel *>()) {
        // Qt shows '&' as a shortcut underline only in a label with a buddy; without one the
        // character itself would be drawn. Rich text is left alone because there '&' begins an
        // entity such as "&lt;".
        if (label->buddy() || label->textFormat() == Qt::RichText)
            continue;
        const QString text = label->text();
        // Only captions of the form "&Name:" are rewritten, here to "Name:"; a text without a
        // closing colon keeps its ampersand.
        if (!text.trimmed().endsWith(QLatin1Char(':')) || !text.contains(QLatin1Char('&')))
            continue;
        QString shown;
        shown.reserve(text.size());
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text.at(i) != QLatin1Char('&')) {
                shown.append(text.at(i));
            } else if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('&')) {
                shown.append(QLatin1Char('&')); // "&&" stands for one ampersand
                ++i;
            }
        }
        label->setText(shown);
    }
}

void TFormEx::leaveEvent(QEvent *Event)
{
    QDialog::leaveEvent(Event);
    if (OnMouseLeave)
        OnMouseLeave(this);
}

// ---------------------------------------------------------------------------------------------------------------
// TStringListEx

void TStringListEx::Sort()
{
    // The base Sort is used only for ascending order without regard to case. Descending order
    // negates the comparison, so entries that compare equal still give 0.
    if (Descending) {
        const bool cs = CaseSensitive();
        CustomSort([cs](TStringList &list, int a, int b) {
            const QString &sa = list.Strings(a);
            const QString &sb = list.Strings(b);
            return -(cs ? AnsiCompareStr(sa, sb) : AnsiCompareText(sa, sb));
        });
    } else if (CaseSensitive()) {
        CustomSort([](TStringList &list, int a, int b) { return AnsiCompareStr(list.Strings(a), list.Strings(b)); });
    } else {
        TStringList::Sort();
    }
}

void TStringListEx::SortUnique()
{
    Sort();
    // The first of each run of equal entries moves up behind the last one kept, in order; the repeats gather at
    // the end and are deleted from there. Deleting each repeat where it stood moved the rest of the list every
    // time, which made a long list with many repeats (a column's values) quadratic.
    int kept = 0;
    // For a, a, b, b, c: b at 2 is exchanged with 1 (a, b, a, b, c), then c at 4 with 2 (a, b, c,
    // b, a). kept ends at 2, and entries 4 and 3 are deleted. An empty list passes through both
    // loops untouched.
    for (int i = 1; i < Count(); ++i) {
        if (CompareStrings(Strings(i), Strings(kept)) == 0)
            continue;
        if (++kept != i)
            Exchange(kept, i);
    }
    for (int i = Count() - 1; i > kept; --i)
        Delete(i);
}

// ---------------------------------------------------------------------------------------------------------------
// TVariantList

TVariantList::~TVariantList()
{
    // The list owns its TVariantListItem objects, so they are freed here while the entries that
    // point to them still exist.
    TVariantList::Clear();
}

TVariantListItem *TVariantList::GetItem(int Index) const
{
    return static_cast<TVariantListItem *>(Objects(Index));
}

int TVariantList::Add(const QString &Name, const OleVariant &Value)
{
    if (!AllowDuplicates && IndexOf(Name) >= 0)
        return -1;
    // The smart pointer keeps the item until the list has accepted it, so each early return below
    // frees it.
    auto item = std::make_unique<TVariantListItem>();
    item->Name = Name;
    item->Value = Value;
    const int before = Count();
    const int index = AddObject(Name, item.get());
    // A sorted list that ignores duplicates may keep its own entry and refuse this one.
    if (index < 0 || Count() == before)
        return -1;
    // From here on the list entry holds the only owning pointer, and Clear or Delete must free it.
    item.release();
    return index;
}

void TVariantList::Clear()
{
    for (int i = Count() - 1; i >= 0; --i) {
        delete GetItem(i);
        // The slot is emptied right after the delete, so the base class never meets a pointer to a
        // freed item.
        PutObject(i, nullptr);
    }
    TStringListEx::Clear();
}

void TVariantList::Delete(int Index)
{
    delete GetItem(Index);
    PutObject(Index, nullptr);
    TStringListEx::Delete(Index);
}

int TVariantList::IndexOfValue(const OleVariant &Value) const
{
    for (int i = 0; i < Count(); ++i) {
        // An entry without an item is skipped, so it does not match even an empty Value.
        const TVariantListItem *item = GetItem(i);
        if (item && CompareVariants(item->Value, Value, CaseSensitive()) == 0)
            return i;
    }
    return -1;
}

void TVariantList::SortByValue()
{
    const bool cs = CaseSensitive();
    const bool desc = Descending;
    CustomSort([cs, desc](TStringList &list, int a, int b) {
        const auto *ia = static_cast<const TVariantListItem *>(list.Objects(a));
        const auto *ib = static_cast<const TVariantListItem *>(list.Objects(b));
        const OleVariant empty;
        // An entry without an item is ordered as an empty variant. Names play no part, not even
        // between equal values.
        const int c = CompareVariants(ia ? ia->Value : empty, ib ? ib->Value : empty, cs);
        return desc ? -c : c;
    });
}

// ---------------------------------------------------------------------------------------------------------------
// TObjectItem, TObjectList

TObjectItem::~TObjectItem() = default;

void TObjectItem::SetData(const OleVariant &Value)
{
    // OnChange fires on every call, even when the value is the same; code that writes the field
    // directly notifies nobody.
    Data = Value;
    if (OnChange)
        OnChange(this);
}

void TObjectItem::SetName(const QString &Text)
{
    Name = Text;
    if (OnChange)
        OnChange(this);
}

void TObjectItem::SetDescription(const QString &Text)
{
    Description = Text;
    if (OnChange)
        OnChange(this);
}

TObjectList::~TObjectList() = default;

qint32 TObjectList::NewID()
{
    return qint32(GetTickCount());
}

std::unique_ptr<TObjectItem> TObjectList::NewItem()
{
    return std::make_unique<TObjectItem>();
}

int TObjectList::Add(const QString &Name, const QString &Description, const OleVariant &Obj)
{
    if (!AllowDuplicates && IndexOfName(Name) >= 0)
        return -1;
    std::unique_ptr<TObjectItem> item = NewItem();
    // The fields are filled directly, before AppendItem connects OnChange, so a new item raises
    // OnAdd but no change event.
    item->Obj = Obj;
    item->Description = Description;
    item->Name = Name;
    return AppendItem(std::move(item));
}

int TObjectList::AppendItem(std::unique_ptr<TObjectItem> Item)
{
    // The plain pointer is taken first because Item is empty once it has been moved into the list.
    TObjectItem *item = Item.get();
    item->OnChange = [this](TObjectItem *changed) { ItemChanged(changed); };
    item->ID = NewID();
    FItems.push_back(std::move(Item));
    const int index = Count() - 1;
    if (OnAdd)
        OnAdd(item, index);
    return index;
}

void TObjectList::ItemChanged(TObjectItem *Item)
{
    // The index is searched for at each change, since Exchange, Move and Delete can shift an item
    // after it was added.
    if (OnItemChange)
        OnItemChange(Item, IndexOf(Item));
}

void TObjectList::CheckIndex(int Index) const
{
    if (Index < 0 || Index >= Count())
        RaiseListIndexError(Index);
}

TObjectItem *TObjectList::GetItem(int Index) const
{
    CheckIndex(Index);
    return FItems[size_t(Index)].get();
}

int TObjectList::IndexOf(const TObjectItem *Item) const
{
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].get() == Item)
            return int(i);
    return -1;
}

void TObjectList::Delete(int Index)
{
    TObjectItem *item = GetItem(Index);
    // OnDeleting may veto by clearing allow; nothing has changed by then. OnDelete follows while
    // the item is still alive and in the list, so its handler can read it.
    if (OnDeleting) {
        bool allow = true;
        OnDeleting(item, Index, allow);
        if (!allow)
            return;
    }
    if (OnDelete)
        OnDelete(item, Index);
    // The handlers may have moved the item; it is removed wherever it is now.
    const int at = IndexOf(item);
    // When the OnDelete handler has already removed the item, the search gives -1 and nothing more
    // is erased.
    if (at >= 0)
        FItems.erase(FItems.begin() + at);
}

void TObjectList::Clear()
{
    // All items are freed at once, without asking OnDeleting or calling OnDelete.
    FItems.clear();
}

void TObjectList::Exchange(int Index1, int Index2)
{
    CheckIndex(Index1);
    CheckIndex(Index2);
    std::swap(FItems[size_t(Index1)], FItems[size_t(Index2)]);
}

void TObjectList::Move(int CurIndex, int NewIndex)
{
    if (CurIndex == NewIndex)
        return;
    // Both indexes are checked before anything is taken out, so a bad one leaves the list whole.
    // Equal indexes return earlier, unchecked.
    CheckIndex(CurIndex);
    CheckIndex(NewIndex);
    std::unique_ptr<TObjectItem> item = std::move(FItems[size_t(CurIndex)]);
    FItems.erase(FItems.begin() + CurIndex);
    // NewIndex is the position in the finished list: moving 0 to 2 in A, B, C, D leaves B, C, D
    // after the erase and B, C, A, D after the insert.
    FItems.insert(FItems.begin() + NewIndex, std::move(item));
}

int TObjectList::IndexOfObj(const OleVariant &Value) const
{
    for (int i = 0; i < Count(); ++i)
        if (VariantsEqual(FItems[size_t(i)]->Obj, Value, CaseSensitive))
            return i;
    return -1;
}

int TObjectList::IndexOfID(qint32 ID) const
{
    for (int i = 0; i < Count(); ++i)
        if (FItems[size_t(i)]->ID == ID)
            return i;
    return -1;
}

int TObjectList::IndexOfName(const QString &Name) const
{
    for (int i = 0; i < Count(); ++i) {
        const QString &n = FItems[size_t(i)]->Name;
        if ((CaseSensitive ? AnsiCompareStr(n, Name) : AnsiCompareText(n, Name)) == 0)
            return i;
    }
    return -1;
}

void TObjectList::FillStrings(TStringList &Strings) const
{
    Strings.Clear();
    // The strings receive borrowed pointers, which are valid only while this list keeps the items.
    for (const auto &item : FItems)
        Strings.AddObject(item->Name, item.get());
}

// ---------------------------------------------------------------------------------------------------------------
// TColorList

TColor TColorList::MakeRGB(quint8 Red, quint8 Green, quint8 Blue)
{
    return RGB(Red, Green, Blue);
}

int TColorList::AddColor(TColor Colour)
{
    // The colour value itself is stored in the object slot of an empty string. It is not an
    // address and must never be dereferenced or freed; ColorAt casts it back.
    return Colors.AddObject(QString(), reinterpret_cast<void *>(quintptr(Colour)));
}

void TColorList::AddRGB(quint8 Red, quint8 Green, quint8 Blue)
{
    AddColor(MakeRGB(Red, Green, Blue));
}

int TColorList::IndexOfColor(TColor Colour) const
{
    return Colors.IndexOfObject(reinterpret_cast<void *>(quintptr(Colour)));
}

TColor TColorList::ColorAt(int Index) const
{
    return TColor(reinterpret_cast<quintptr>(Colors.Objects(Index)));
}

qint32 TColorList::ColorDistance(TColor A, TColor B)
{
    // Both values are turned into plain RGB first, so that system colours can be compared. The
    // result is the straight-line distance: 5 between black and (3, 4, 0), 442 between black and
    // white.
    const TColor a = ColorToRGB(A);
    const TColor b = ColorToRGB(B);
    const double dr = double(GetRValue(a)) - GetRValue(b);
    const double dg = double(GetGValue(a)) - GetGValue(b);
    const double db = double(GetBValue(a)) - GetBValue(b);
    return qint32(std::nearbyint(std::sqrt(dr * dr + dg * dg + db * db)));
}

TColor TColorList::GetNextColor()
{
    const int n = Colors.Count();
    if (n == 0)
        return TColor(-1);
    auto advance = [this, n] {
        // After the last colour the cycle starts again at 0. An Index of -1 makes the first call
        // return colour 0.
        Index = (Index + 1 >= n || Index + 1 < 0) ? 0 : Index + 1;
        return ColorAt(Index);
    };
    // With two colours each is the other's predecessor at the same distance, so skipping could not
    // help.
    if (MinDistance <= 0 || n <= 2)
        return advance();
    // One full turn at most: when every colour lies within MinDistance of its predecessor, the colour after the
    // turn is taken as it is.
    for (int tries = 0; tries < n; ++tries) {
        const TColor candidate = advance();
        // The predecessor is the neighbour in the list, not the colour last handed out. With
        // black, (10, 0, 0) and white, MinDistance 50 and Index 0, the second colour is only 10
        // from black and is skipped, and white is returned.
        const TColor previous = ColorAt(Index == 0 ? n - 1 : Index - 1);
        if (ColorDistance(candidate, previous) >= MinDistance)
            return candidate;
    }
    return advance();
}

// ---------------------------------------------------------------------------------------------------------------
// Grid

void MakeGridRowVisible(TStringGrid *Grid, int Row)
{
    // Fixed rows do not scroll, so they and rows outside the grid are ignored.
    if (!Grid || Row < Grid->FixedRows() || Row >= Grid->RowCount())
        return;
    if (Row < Grid->TopRow()) {
        Grid->SetTopRow(Row);
        return;
    }
    const TGridAxis rows = Grid->RowAxis();
    if (rows.LastFullyVisible(Grid->TopRow(), Grid->ViewHeight()) >= Row)
        return;
    // The first row from which Row is the last wholly visible one.
    int top = Row;
    // Going up from Row finds the smallest scroll that shows it whole. With equal rows of which
    // five fit, Row 12 gives top 8, since from 7 the last whole row is 11. A row taller than the
    // view stays at the top itself.
    while (top > Grid->FixedRows() && rows.LastFullyVisible(top - 1, Grid->ViewHeight()) >= Row)
        --top;
    Grid->SetTopRow(top);
}

int GridVisibleRowCount(QTableView *Grid)
{
    if (!Grid || !Grid->model())
        return 0;
    const int rows = Grid->model()->rowCount(Grid->rootIndex());
    const int height = Grid->viewport()->height();
    int row = Grid->rowAt(0);
    // rowAt gives -1 when no row lies at the top edge; counting then starts at row 0.
    if (row < 0)
        row = 0;
    int used = 0;
    int count = 0;
    for (; row < rows; ++row) {
        if (Grid->isRowHidden(row))
            continue;
        used += Grid->rowHeight(row);
        // Only rows that fit whole count: in a height of 100, rows of 30 add up to 30, 60, 90 and
        // 120, which gives 3. Hidden rows take no space and are not counted.
        if (used > height)
            break;
        ++count;
    }
    return count;
}

void SetReportGridLines(QTreeView *View, const QString &Line)
{
    if (!View)
        return;
    // Line is the name of a palette role and fills both %1 places. The call replaces any style
    // sheet set on the view itself before, and the selection colours are stated along with the
    // borders so that selected items keep the palette's highlight.
    View->setStyleSheet(QStringLiteral("QTreeView::item { border-right: 1px solid palette(%1); "
                                       "border-bottom: 1px solid palette(%1); }"
                                       "QTreeView::item:selected { background: palette(highlight); "
                                       "color: palette(highlighted-text); }")
                            .arg(Line));
}

void MakeGridRowVisible(QTableView *Grid, int Row)
{
    if (!Grid || !Grid->model() || Row >= Grid->model()->rowCount(Grid->rootIndex()))
        return;
    // Row becomes the last whole row of the view: with five visible rows, Row 12 gives top 8.
    const int top = Row - GridVisibleRowCount(Grid) + 1;
    if (top < 0)
        return;
    QScrollBar *bar = Grid->verticalScrollBar();
    // The scroll bar counts rows in per-item mode and pixels otherwise, so the same top row needs
    // a different value in each.
    if (Grid->verticalScrollMode() == QAbstractItemView::ScrollPerItem)
        bar->setValue(Grid->verticalHeader()->visualIndex(top));
    else
        bar->setValue(Grid->verticalHeader()->sectionPosition(top));
}
