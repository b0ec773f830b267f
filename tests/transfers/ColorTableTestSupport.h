// The colour table of the transfer pickers ("cbColDef"), as the tests of its forms drive it.
#pragma once

#include "foundation/ColorTable.h"
#include "support/TestUi.h"

#include <QDialog>

inline TColorTable &ColorTableOf(QDialog &Form)
{
    return *findControl<TColorTable>(Form, QStringLiteral("cbColDef"));
}

// Selects the cell of the index (none for -1).
inline void SelectColorCell(QDialog &Form, int Index)
{
    TColorTable &table = ColorTableOf(Form);
    table.SetSelectedItem(Index < 0 ? nullptr : table.Items()->GetItem(Index));
}

// The index of the selected cell, -1 for none.
inline int SelectedColorCell(QDialog &Form)
{
    const TColorItem *item = ColorTableOf(Form).SelectedItem();
    return item ? item->Index() : -1;
}
