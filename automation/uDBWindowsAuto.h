// Automation twins of the attribute-table windows: the collection (TDBWindows, interface IDBWindows) and one window
// (TDBWindow, interface IDBWindow, which begins with the window members of IWindow and adds the window's grid). The
// internal objects create them with a back reference and clear it before they go; a twin whose object is gone
// answers E_UNEXPECTED. Opening members report that nothing was opened as a nil window with S_OK.
#pragma once

#include "platform/uComObj.h"
#include "platform/uOleVariant.h"

class TDBWindow_;
class TDBWindows_;

class IDBWindow : public virtual IDispatch {
public:
    // The members of IWindow: position, size and caption of the window's form.
    virtual HRESULT get_left(qint32 &Value) = 0;
    virtual HRESULT put_left(qint32 Value) = 0;
    virtual HRESULT get_top(qint32 &Value) = 0;
    virtual HRESULT put_top(qint32 Value) = 0;
    virtual HRESULT get_width(qint32 &Value) = 0;
    virtual HRESULT put_width(qint32 Value) = 0;
    virtual HRESULT get_height(qint32 &Value) = 0;
    virtual HRESULT put_height(qint32 Value) = 0;
    virtual HRESULT get_caption(QString &Value) = 0;
    virtual HRESULT put_caption(const QString &Value) = 0;
    virtual HRESULT get_clientWidth(qint32 &Value) = 0;
    virtual HRESULT put_clientWidth(qint32 Value) = 0;
    virtual HRESULT get_clientHeight(qint32 &Value) = 0;
    virtual HRESULT put_clientHeight(qint32 Value) = 0;
    // The window's grid control; nil when the window has none.
    virtual HRESULT Grid(ComPtr<IUnknown> &Value) = 0;
    virtual TDBWindow_ *DBWindow() = 0;
};

class IDBWindows : public virtual IDispatch {
public:
    virtual HRESULT add(ComPtr<IDBWindow> &DBWindow) = 0;
    virtual HRESULT addByParentWindow(const ComPtr<IDBWindow> &ParentWindow, ComPtr<IDBWindow> &RetValue) = 0;
    virtual HRESULT activeDBWindow(ComPtr<IDBWindow> &Value) = 0;
    virtual HRESULT closeAll() = 0;
    virtual HRESULT Count(qint32 &Value) = 0;
    virtual HRESULT addByConnectionStr(const QString &ConnectionStr, const QString &TableName,
                                       ComPtr<IDBWindow> &RetValue)
        = 0;
    virtual HRESULT getDBWindowByIndex(qint32 Index, ComPtr<IDBWindow> &DBWindow) = 0;
    virtual HRESULT addByCacheTableID(qint32 cacheTableID, ComPtr<IDBWindow> &RetValue) = 0;
    virtual HRESULT addByParentWindowEx(const ComPtr<IDBWindow> &ParentWindow, qint32 params,
                                        ComPtr<IDBWindow> &RetValue)
        = 0;
    virtual HRESULT addByParentWindowEx2(const ComPtr<IDBWindow> &ParentWindow, qint32 params, qint32 Flags,
                                         ComPtr<IDBWindow> &RetValue)
        = 0;
    virtual TDBWindows_ *DBWindows() = 0;
};

class TDBWindow : public TComObject, public IDBWindow {
public:
    void SetWindow(TDBWindow_ *Window) { FWindow = Window; }
    TDBWindow_ *DBWindow() override { return FWindow; }
    HRESULT get_left(qint32 &Value) override;
    HRESULT put_left(qint32 Value) override;
    HRESULT get_top(qint32 &Value) override;
    HRESULT put_top(qint32 Value) override;
    HRESULT get_width(qint32 &Value) override;
    HRESULT put_width(qint32 Value) override;
    HRESULT get_height(qint32 &Value) override;
    HRESULT put_height(qint32 Value) override;
    HRESULT get_caption(QString &Value) override;
    HRESULT put_caption(const QString &Value) override;
    HRESULT get_clientWidth(qint32 &Value) override;
    HRESULT put_clientWidth(qint32 Value) override;
    HRESULT get_clientHeight(qint32 &Value) override;
    HRESULT put_clientHeight(qint32 Value) override;
    HRESULT Grid(ComPtr<IUnknown> &Value) override;

private:
    TDBWindow_ *FWindow = nullptr;
};

class TDBWindows : public TComObject, public IDBWindows {
public:
    void SetDBWindows(TDBWindows_ *List) { FList = List; }
    TDBWindows_ *DBWindows() override { return FList; }
    HRESULT add(ComPtr<IDBWindow> &DBWindow) override;
    HRESULT addByParentWindow(const ComPtr<IDBWindow> &ParentWindow, ComPtr<IDBWindow> &RetValue) override;
    HRESULT activeDBWindow(ComPtr<IDBWindow> &Value) override;
    HRESULT closeAll() override;
    HRESULT Count(qint32 &Value) override;
    HRESULT addByConnectionStr(const QString &ConnectionStr, const QString &TableName,
                               ComPtr<IDBWindow> &RetValue) override;
    HRESULT getDBWindowByIndex(qint32 Index, ComPtr<IDBWindow> &DBWindow) override;
    HRESULT addByCacheTableID(qint32 cacheTableID, ComPtr<IDBWindow> &RetValue) override;
    HRESULT addByParentWindowEx(const ComPtr<IDBWindow> &ParentWindow, qint32 params,
                                ComPtr<IDBWindow> &RetValue) override;
    HRESULT addByParentWindowEx2(const ComPtr<IDBWindow> &ParentWindow, qint32 params, qint32 Flags,
                                 ComPtr<IDBWindow> &RetValue) override;

private:
    TDBWindows_ *FList = nullptr;
};
