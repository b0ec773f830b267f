/*
 * Keeps popups through QPointer, so an entry turns null when its popup is destroyed elsewhere.
 * Null entries keep their place and still count, so the indexes of the others don't shift, and the
 * name searches step over them. Searches run in list order and the first match wins.
 */
#include "foundation/uPopupMenus.h"

#include "foundation/uStringList.h"
#include "platform/uSysUtils.h"

#include <QAction>

TPopupMenuEx::TPopupMenuEx(QWidget *Owner)
    : QMenu(Owner)
{
}

TPopupMenuEx::~TPopupMenuEx() = default;

int VisibleItemCount(QMenu *Popup)
{
    if (!Popup)
        return 0;
    int n = 0;
    // An item whose text is just "-" counts as a separator too.
    for (QAction *a : Popup->actions())
        if (a->isVisible() && !a->isSeparator() && a->text() != QLatin1String("-"))
            ++n;
    return n;
}

TPopupMenuList::~TPopupMenuList()
{
    Clear();
}

TPopupMenuEx *TPopupMenuList::GetItem(int Index) const
{
    if (Index < 0 || Index >= FItems.size())
        RaiseListIndexError(Index);
    return FItems.at(Index).data();
}

int TPopupMenuList::Add(TPopupMenuEx *Popup)
{
    FItems.append(QPointer<TPopupMenuEx>(Popup));
    return int(FItems.size()) - 1;
}

int TPopupMenuList::IndexOf(const TPopupMenuEx *Popup) const
{
    // A null Popup matches the first entry whose popup is gone.
    for (int i = 0; i < FItems.size(); ++i)
        if (FItems.at(i).data() == Popup)
            return i;
    return -1;
}

void TPopupMenuList::Delete(int Index)
{
    // GetItem checks the index before anything changes; for a null entry only the removal has an
    // effect.
    TPopupMenuEx *popup = GetItem(Index);
    FItems.removeAt(Index);
    delete popup;
}

void TPopupMenuList::Clear()
{
    // The list is emptied before the first popup is freed. The copy still holds QPointers, so a
    // popup that dies along with an earlier one, or was added twice, is not freed again.
    const QList<QPointer<TPopupMenuEx>> items = std::exchange(FItems, {});
    for (const QPointer<TPopupMenuEx> &p : items)
        delete p.data();
}

int TPopupMenuList::IndexOfName(const QString &Name) const
{
    for (int i = 0; i < FItems.size(); ++i) {
        const TPopupMenuEx *p = FItems.at(i).data();
        if (p && AnsiSameText(p->objectName(), Name))
            return i;
    }
    return -1;
}

TPopupMenuEx *TPopupMenuList::FindPopup(const QString &Window, const QString &Filter) const
{
    for (const QPointer<TPopupMenuEx> &p : FItems)
        if (p && AnsiSameText(p->objectName(), Window) && AnsiSameText(p->Filter, Filter))
            return p.data();
    return nullptr;
}

void TPopupMenuList::CollectByName(const QString &Name, QList<TPopupMenuEx *> &List) const
{
    List.clear();
    for (const QPointer<TPopupMenuEx> &p : FItems)
        if (p && AnsiSameText(p->objectName(), Name))
            List.append(p.data());
}
