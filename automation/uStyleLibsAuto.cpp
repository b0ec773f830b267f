#include "automation/uStyleLibsAuto.h"

namespace {

ComPtr<IMRStyleLibsItem> StyleLibsEntryTwin(const TStyleLibsItem *Entry)
{
    return Entry && Entry->Automation ? Entry->Automation.query<IMRStyleLibsItem>() : ComPtr<IMRStyleLibsItem>();
}

} // namespace

void RegisterStyleLibsTwins()
{
    TEntryTwin<TStyleLibsList>::Maker = [](qint32) {
        return TMRStyleLibs::ClassFactory().CreateTwin().query<TEntryTwin<TStyleLibsList>>();
    };
    TStyleLibsItemTwin::Maker = [](qint32) {
        return TMRStyleLibsItem::ClassFactory().CreateTwin().query<TStyleLibsItemTwin>();
    };
}

// ---------------------------------------------------------------------------------------------------------------
// TMRStyleLibsItem

TAutoObjectFactory &TMRStyleLibsItem::ClassFactory()
{
    static TAutoObjectFactory factory("MRStyleLibsItem", [] { return new TMRStyleLibsItem; });
    return factory;
}

TMRStyleLibsItem::TMRStyleLibsItem()
    : TAutoObject(ClassFactory(), TSinkMode::Multi)
{
}

HRESULT TMRStyleLibsItem::get_StyleLibrary(ComPtr<IUnknown> &Value)
{
    return GetValue(Value, [&] {
        const OleVariant &library = Need(Item)->Obj;
        return library.IsInterface() ? library.AsUnknown() : ComPtr<IUnknown>();
    });
}

HRESULT TMRStyleLibsItem::get_Name(QString &Value)
{
    return GetValue(Value, [&] { return Need(Item)->Name; });
}

HRESULT TMRStyleLibsItem::change(qint32 Flags)
{
    return Guard([&] { Need(Item)->Changed(Flags); });
}

const TDispatchBinding *TMRStyleLibsItem::DispatchBinding() const
{
    static const TDispatchBinding binding("IMRStyleLibsItem", {
                                                                  BindGet<&IMRStyleLibsItem::get_StyleLibrary>(1),
                                                                  BindGet<&IMRStyleLibsItem::get_Name>(2),
                                                                  BindFunc<&IMRStyleLibsItem::change>(3),
                                                              });
    return &binding;
}

// ---------------------------------------------------------------------------------------------------------------
// TMRStyleLibs

TAutoObjectFactory &TMRStyleLibs::ClassFactory()
{
    static TAutoObjectFactory factory("MRStyleLibs", [] { return new TMRStyleLibs; });
    return factory;
}

TMRStyleLibs::TMRStyleLibs()
    : TAutoObject(ClassFactory(), TSinkMode::Multi)
{
}

HRESULT TMRStyleLibs::get_Count(qint32 &Value)
{
    return GetValue(Value, [&] { return qint32(Need(Item)->Count()); });
}

HRESULT TMRStyleLibs::get_Item(const OleVariant &Index, ComPtr<IMRStyleLibsItem> &Value)
{
    return GetValue(Value, [&] { return StyleLibsEntryTwin(Need(Item)->Item(Index)); });
}

HRESULT TMRStyleLibs::indexOfLibrary(const ComPtr<IUnknown> &StyleLibrary, ComPtr<IMRStyleLibsItem> &RetValue)
{
    return GetValue(RetValue, [&] {
        const TStyleLibsList *list = Need(Item);
        const int index = list->IndexOfLibrary(StyleLibrary.get());
        return index < 0 ? ComPtr<IMRStyleLibsItem>() : StyleLibsEntryTwin(list->GetItem(index));
    });
}

HRESULT TMRStyleLibs::getStyleName(qint32, const QString &, qint32, QString &StyleName, HRESULT &RetValue)
{
    StyleName.clear();
    RetValue = E_NOTIMPL;
    return Guard([&] { Need(Item); });
}

const TDispatchBinding *TMRStyleLibs::DispatchBinding() const
{
    static const TDispatchBinding binding("IMRStyleLibs", {
                                                              BindGet<&IMRStyleLibs::get_Count>(1),
                                                              BindGet<&IMRStyleLibs::get_Item>(2),
                                                              BindFunc<&IMRStyleLibs::indexOfLibrary>(3),
                                                              BindFunc<&IMRStyleLibs::getStyleName>(201),
                                                          });
    return &binding;
}
