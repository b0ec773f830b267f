// Automation twins of the application's list of open text-style libraries (TMRStyleLibs) and of one entry
// (TMRStyleLibsItem). The list and each entry make their twins through the makers RegisterStyleLibsTwins sets and
// clear the twins' back references before they go; a twin whose entry is gone answers E_UNEXPECTED.
#pragma once

#include "automation/uAutoObject.h"
#include "transfers/uSymbolLibs.h"

class IMRStyleLibsItem : public virtual IDispatch {
public:
    static constexpr const char *InterfaceName = "IMRStyleLibsItem";
    virtual TStyleLibsItem *StyleLibsItem() = 0;

    virtual HRESULT get_StyleLibrary(ComPtr<IUnknown> &Value) = 0;
    virtual HRESULT get_Name(QString &Value) = 0;
    // The library changed: the entry's samples are made again; with Flags bit 0 the standard style transfers over
    // the library also clamp their ranges to its styles.
    virtual HRESULT change(qint32 Flags) = 0;
};

class IMRStyleLibs : public virtual IDispatch {
public:
    static constexpr const char *InterfaceName = "IMRStyleLibs";

    virtual HRESULT get_Count(qint32 &Value) = 0;
    // A text by name, a VT_I4 by index; nil for anything else, also for an index outside the list.
    virtual HRESULT get_Item(const OleVariant &Index, ComPtr<IMRStyleLibsItem> &Value) = 0;
    virtual HRESULT indexOfLibrary(const ComPtr<IUnknown> &StyleLibrary, ComPtr<IMRStyleLibsItem> &RetValue) = 0;
    // Not provided: an empty StyleName and E_NOTIMPL in RetValue.
    virtual HRESULT getStyleName(qint32 Flags, const QString &StyleLib, qint32 StyleID, QString &StyleName,
                                 HRESULT &RetValue) = 0;
};

class TMRStyleLibsItem : public TAutoObject, public IMRStyleLibsItem, public TStyleLibsItemTwin {
public:
    TMRStyleLibsItem();
    static TAutoObjectFactory &ClassFactory();
    const TDispatchBinding *DispatchBinding() const override;
    TStyleLibsItem *StyleLibsItem() override { return Item; }

    HRESULT get_StyleLibrary(ComPtr<IUnknown> &Value) override;
    HRESULT get_Name(QString &Value) override;
    HRESULT change(qint32 Flags) override;
};

class TMRStyleLibs : public TAutoObject, public IMRStyleLibs, public TEntryTwin<TStyleLibsList> {
public:
    TMRStyleLibs();
    static TAutoObjectFactory &ClassFactory();
    const TDispatchBinding *DispatchBinding() const override;

    HRESULT get_Count(qint32 &Value) override;
    HRESULT get_Item(const OleVariant &Index, ComPtr<IMRStyleLibsItem> &Value) override;
    HRESULT indexOfLibrary(const ComPtr<IUnknown> &StyleLibrary, ComPtr<IMRStyleLibsItem> &RetValue) override;
    HRESULT getStyleName(qint32 Flags, const QString &StyleLib, qint32 StyleID, QString &StyleName,
                         HRESULT &RetValue) override;
};

// Sets the makers through which the style-library list and its entries make their twins.
void RegisterStyleLibsTwins();
