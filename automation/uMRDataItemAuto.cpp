/*
 * Reads a data-tree item's entry and caption for clients, emptying the output first so that a
 * failure leaves no stale value.
 */
#include "automation/uMRDataItemAuto.h"

#include "datatree/uDataTree.h"

HRESULT TMRDataItem::Data(OleVariant &Value)
{
    Value = OleVariant();
    if (!FItem)
        return E_UNEXPECTED;
    if (FItem->Entry)
        Value = OleVariant::FromUnknown(FItem->Entry);
    return S_OK;
}

HRESULT TMRDataItem::caption(QString &Value)
{
    Value.clear();
    if (!FItem)
        return E_UNEXPECTED;
    Value = FItem->GetCaption();
    return S_OK;
}
