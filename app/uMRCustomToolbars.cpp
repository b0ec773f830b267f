/*
 * Keeps the registered toolbars in the order they were added and owns them. Removal goes by key or
 * index, while ChangeEditText works on the newest entry alone, where it joins an item and a stored
 * text through their common number.
 */
#include "app/uMRCustomToolbars.h"

#include <QLineEdit>

void TMRCustomToolbar::AddItem(qint32 Number, QObject *Item)
{
    // Both lists must grow together, because ChangeEditText uses the index found in ItemNames to
    // read Items.
    ItemNames.append(QString::number(Number));
    Items.append(QPointer<QObject>(Item));
}

void TMRCustomToolbar::SetEditText(qint32 Number, const QString &Text)
{
    // Replacing in place keeps one record per number.
    for (TMREditText &record : EditTexts)
        if (record.Number == Number) {
            record.Text = Text;
            return;
        }
    EditTexts.append({Number, Text});
}

TMRCustomToolbar *TMRCustomToolbars::Items(int Index) const
{
    return Index >= 0 && Index < Count() ? FItems[size_t(Index)].get() : nullptr;
}

TMRCustomToolbar *TMRCustomToolbars::Add(std::unique_ptr<TMRCustomToolbar> Entry)
{
    if (!Entry)
        return nullptr;
    FItems.push_back(std::move(Entry));
    return FItems.back().get();
}

bool TMRCustomToolbars::RemoveByKey(qint32 Key)
{
    for (int i = 0; i < Count(); ++i)
        if (FItems[size_t(i)]->Key == Key) {
            Delete(i);
            return true;
        }
    return false;
}

void TMRCustomToolbars::Delete(int Index)
{
    if (Index >= 0 && Index < Count())
        FItems.erase(FItems.begin() + Index);
}

void TMRCustomToolbars::ChangeEditText(qint32 Number)
{
    if (FItems.empty())
        return;
    TMRCustomToolbar *entry = FItems.back().get();
    const int index = entry->ItemNames.indexOf(QString::number(Number));
    if (index < 0 || index >= entry->Items.size())
        return;
    const TMREditText *record = nullptr;
    for (const TMREditText &r : std::as_const(entry->EditTexts))
        if (r.Number == Number) {
            record = &r;
            break;
        }
    if (!record)
        return;
    // The cast gives null for an item that was destroyed meanwhile or is not a line edit, and the
    // text is then dropped.
    if (auto *edit = qobject_cast<QLineEdit *>(entry->Items.at(index).data()))
        edit->setText(record->Text);
}
