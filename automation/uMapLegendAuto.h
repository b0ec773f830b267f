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

class TMapLegend_;

// Automation twin of a legend (TMapLegend, interface IMapLegend); the legend hands itself over after creating it
// and clears the link before it goes.
class IMapLegend : public virtual IDispatch {
public:
    virtual TMapLegend_ *Legend() = 0;
};

class TMapLegend : public TComObject, public IMapLegend {
public:
    void SetLegend(TMapLegend_ *Legend) { FLegend = Legend; }
    TMapLegend_ *Legend() override { return FLegend; }

private:
    TMapLegend_ *FLegend = nullptr;
};
