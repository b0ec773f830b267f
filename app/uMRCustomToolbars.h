// The custom toolbars that outside commands register with the application. Each entry is one toolbar: its items
// by number, the key by which the entry is removed, and the texts its edit boxes take when an outside program
// announces a new text.
#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class QObject;

struct TMREditText {
    qint32 Number = 0;
    QString Text;
};

class TMRCustomToolbar {
public:
    // One text per item: the item's number in decimal; Items holds the toolbar item at the same index.
    QStringList ItemNames;
    QList<QPointer<QObject>> Items;
    qint32 Key = 0;
    QList<TMREditText> EditTexts;

    // Registers a toolbar item (a button, an edit box ...) under its number.
    void AddItem(qint32 Number, QObject *Item);
    void SetEditText(qint32 Number, const QString &Text);
};

class TMRCustomToolbars {
public:
    int Count() const { return int(FItems.size()); }
    // Nil for an index outside the list.
    TMRCustomToolbar *Items(int Index) const;
    // Takes the entry over and appends it.
    TMRCustomToolbar *Add(std::unique_ptr<TMRCustomToolbar> Entry);
    // Deletes the first entry with that key; false when there is none.
    bool RemoveByKey(qint32 Key);
    void Delete(int Index);
    void Clear() { FItems.clear(); }
    // The edit box numbered Number of the last entry takes that entry's text for the number; nothing when the
    // list is empty or the entry has no such item or text.
    void ChangeEditText(qint32 Number);

private:
    std::vector<std::unique_ptr<TMRCustomToolbar>> FItems;
};
