#include "legend/uMapLegend.h"

TMapLegendItem_::TMapLegendItem_(TMapLegend_ *Legend, const QString &Caption, bool ShowInPreview)
    : Legend(Legend)
    , Caption(Caption)
    , FShowInPreview(ShowInPreview)
{
}

void TMapLegendItem_::SetShowInPreviewWindow(bool Flag)
{
    if (Flag == FShowInPreview)
        return;
    FShowInPreview = Flag;
    if (!Legend)
        return;
    if (Legend->OnModified)
        Legend->OnModified();
    if (Legend->OnInvalidatePreview)
        Legend->OnInvalidatePreview();
}

TMapLegendItem_ *TMapLegend_::GetItemByIndex(int Index) const
{
    return Index >= 0 && Index < Count() ? FItems[size_t(Index)].get() : nullptr;
}

TMapLegendItem_ *TMapLegend_::Add(const QString &Caption, bool ShowInPreview)
{
    FItems.push_back(std::make_unique<TMapLegendItem_>(this, Caption, ShowInPreview));
    return FItems.back().get();
}

void TMapLegend_::RefreshItemByNode(int Node)
{
    if (!GetItemByIndex(Node))
        return;
    ++NodeRefreshes;
    if (OnInvalidatePreview)
        OnInvalidatePreview();
}
