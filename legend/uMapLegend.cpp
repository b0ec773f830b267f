#include "legend/uMapLegend.h"

#include "datatree/uDataTree.h"
#include "mapwindows/uMapWindow.h"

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

void TMapLegend_::SetCaption(const QString &Caption)
{
    if (Panel)
        Panel->setWindowTitle(Caption);
}

void TMapLegend_::ToggleForFullScreen(qint32 Flag)
{
    if (Flag != 0)
        return;
    FHiddenForFullScreen = !FHiddenForFullScreen;
    if (Panel)
        Panel->setVisible(!FHiddenForFullScreen);
}

bool TMapLegend_::LoadFromXML(const QDomElement &Element)
{
    for (QDomElement e = Element.firstChildElement(QStringLiteral("Layer")); !e.isNull();
         e = e.nextSiblingElement(QStringLiteral("Layer")))
        Add(e.attribute(QStringLiteral("Caption")), e.attribute(QStringLiteral("ShowInPreview"), QStringLiteral("1")) != QStringLiteral("0"));
    return true;
}

bool TMapLegend_::SaveToXML(QDomDocument &Document, QDomElement &Parent) const
{
    QDomElement legend = Document.createElement(QStringLiteral("MapLegend"));
    for (const auto &item : FItems) {
        QDomElement e = Document.createElement(QStringLiteral("Layer"));
        e.setAttribute(QStringLiteral("Caption"), item->Caption);
        e.setAttribute(QStringLiteral("ShowInPreview"), item->ShowInPreview() ? 1 : 0);
        legend.appendChild(e);
    }
    Parent.appendChild(legend);
    return true;
}

void TMapLegend_::CopyFrom(const TMapLegend_ *Other)
{
    if (!Other || Other == this)
        return;
    FItems.clear();
    for (const auto &item : Other->FItems) {
        TMapLegendItem_ *copy = Add(item->Caption, item->ShowInPreview());
        copy->DataItem = item->DataItem;
    }
    if (Panel && Other->Panel)
        Panel->setVisible(!Other->Panel->isHidden());
}

TMapLegendItem_ *TMapLegend_::ItemByData(const TDataItem_ *Item) const
{
    for (const auto &item : FItems)
        if (Item && item->DataItem == Item)
            return item.get();
    return nullptr;
}

TMapLegendItem_ *TMapLegend_::AddDataItem(TDataItem_ *Item)
{
    if (!Item)
        return nullptr;
    if (TMapLegendItem_ *found = ItemByData(Item))
        return found;
    TMapLegendItem_ *item = Add(Item->GetEntryName());
    item->DataItem = Item;
    CreateLayerEntries(item);
    // A layer whose data gave no view entry in the window's control is not kept.
    if (!item->MainEntry && MapWindow && MapWindow->Ocx()) {
        FItems.pop_back();
        return nullptr;
    }
    if (OnModified)
        OnModified();
    return item;
}

void TMapLegend_::RenameData(TDataItem_ *Item, const QString &OldName, const QString &NewName)
{
    for (const auto &item : FItems)
        if (item->DataItem == Item && item->Caption == OldName)
            item->Caption = NewName;
}
