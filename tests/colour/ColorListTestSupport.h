// What the colour tests share.
#pragma once

#include "colour/uColorLists.h"

#include <QList>

// The colours of a list, in order.
inline QList<TColor> Colors(const TColorList_ &List)
{
    QList<TColor> colours;
    for (int i = 0; i < List.Count(); ++i)
        colours << List.GetColor(i);
    return colours;
}
