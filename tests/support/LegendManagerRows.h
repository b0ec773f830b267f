// Driving the legend manager's list as a user does, and reading the legend's order back.
#pragma once

#include "layerdialogs/fLegendMgr.h"
#include "legend/uMapLegend.h"

#include <QString>
#include <QTreeWidget>

// The descriptions of the legend's layers, first to last, run together ("ABC").
inline QString LegendDescriptions(const TMapLegend_ &Legend)
{
    QString names;
    for (int i = 0; i < Legend.Count(); ++i)
        names += Legend.GetItemByIndex(i)->Description;
    return names;
}

// Selects the manager's rows whose captions Names holds ("BD": the rows B and D), and no other.
inline void SelectManagerRows(TLegendMgrF &Form, const QString &Names)
{
    Form.lvItems->clearSelection();
    for (int i = 0; i < Form.lvItems->topLevelItemCount(); ++i)
        Form.lvItems->topLevelItem(i)->setSelected(Names.contains(Form.lvItems->topLevelItem(i)->text(0)));
}
