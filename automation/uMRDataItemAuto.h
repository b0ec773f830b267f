// The automation twin of a data-tree item (TMRDataItem, interface IMRDataItem): so far the members the map windows
// use. The internal item creates its twin and clears the twin's back reference before it goes; a twin whose item
// is gone answers E_UNEXPECTED.
#pragma once

#include "platform/uComObj.h"
#include "platform/uOleVariant.h"

class TDataItem_;

class IMRDataItem : public virtual IDispatch {
public:
    // The item's outside data entry as an object; empty for the project item and folders.
    virtual HRESULT Data(OleVariant &Value) = 0;
    // The item's caption.
    virtual HRESULT caption(QString &Value) = 0;
    // The internal item served (nil once it is gone).
    virtual TDataItem_ *DataItem() = 0;
};

class TMRDataItem : public TComObject, public IMRDataItem {
public:
    void SetDataItem(TDataItem_ *Item) { FItem = Item; }
    TDataItem_ *DataItem() override { return FItem; }
    HRESULT Data(OleVariant &Value) override;
    HRESULT caption(QString &Value) override;

private:
    TDataItem_ *FItem = nullptr;
};
