// The popup menus built from the project's menu definitions and the list that owns them. A popup is found by its
// name, or for the popups of a window kind by the pair of window kind and filter text; several popups may share a
// name and are then shown together. The popup's objectName is its definition's name (or its window kind).
#pragma once

#include "platform/uOleVariant.h"

#include <QList>
#include <QMenu>
#include <QPointer>
#include <QString>

class TPopupMenuEx : public QMenu {
    Q_OBJECT
public:
    explicit TPopupMenuEx(QWidget *Owner = nullptr);
    ~TPopupMenuEx() override;

    OleVariant Data;          // the context the popup was last shown for
    QString Filter;           // the filter text of the popup's definition
    bool IsComposite = false; // composed by the application from several popups of the same name
};

// The popup's first-level items that are visible and are no separators.
int VisibleItemCount(QMenu *Popup);

// Owns its popups: deleting an entry frees the popup. A popup that its Qt parent destroyed first stays in the list
// as a nil entry.
class TPopupMenuList {
public:
    TPopupMenuList() = default;
    ~TPopupMenuList();
    TPopupMenuList(const TPopupMenuList &) = delete;
    TPopupMenuList &operator=(const TPopupMenuList &) = delete;

    int Count() const { return int(FItems.size()); }
    TPopupMenuEx *GetItem(int Index) const;
    int Add(TPopupMenuEx *Popup); // takes ownership
    int IndexOf(const TPopupMenuEx *Popup) const;
    void Delete(int Index);
    void Clear();

    // Comparisons ignore case, by the user's locale.
    int IndexOfName(const QString &Name) const;
    TPopupMenuEx *FindPopup(const QString &Window, const QString &Filter) const;
    // Clears List and appends every popup of that name, in list order.
    void CollectByName(const QString &Name, QList<TPopupMenuEx *> &List) const;

private:
    QList<QPointer<TPopupMenuEx>> FItems;
};
