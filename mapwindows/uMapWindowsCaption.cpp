// The captions of the layers that show a data item follow the item's caption.
#include "legend/uMapLegend.h"
#include "mapwindows/uMapWindow.h"
#include "mapwindows/uMapWindows.h"

void TMapWindows_::DataCaptionChanged(ILegendDataItem *Item, const QString &OldCaption, const QString &NewCaption)
{
    if (!Item)
        return;
    for (int i = 0; i < Count(); ++i) {
        TMapWindow_ *window = Items(i);
        if (!window || !window->Legend)
            continue;
        for (int j = 0; j < window->Legend->Count(); ++j)
            if (TMapLegendItem_ *layer = window->Legend->GetItemByIndex(j);
                layer && layer->DataItem == Item && layer->Caption == OldCaption)
                layer->Caption = NewCaption;
    }
}
