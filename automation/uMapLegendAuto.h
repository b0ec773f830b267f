// Automation twin of a legend layer (TMapLegendItem, interface IMapLegendItem). The layer creates it with a back
// reference and clears it before it goes; a twin whose layer is gone answers E_UNEXPECTED.
#pragma once

#include "platform/uComObj.h"

class TMapLegendItem_;

class IMapLegendItem : public virtual IDispatch {
public:
    virtual TMapLegendItem_ *Item() = 0;
};

class TMapLegendItem : public TComObject, public IMapLegendItem {
public:
    void SetItem(TMapLegendItem_ *Item) { FItem = Item; }
    TMapLegendItem_ *Item() override { return FItem; }

private:
    TMapLegendItem_ *FItem = nullptr;
};
