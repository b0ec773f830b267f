// Automation twins of the attribute-table windows: the collection (TDBWindows, interface IDBWindows) and one window
// (TDBWindow, interface IDBWindow, which begins with the window members of IWindow and adds the window's grid; both
// interfaces in mapwindows/uDBWindowsIntf.h). The internal objects make them through the makers
// RegisterDBWindowTwins sets, with a back reference they clear before they go; a twin whose object is gone answers
// E_UNEXPECTED. Opening members report that nothing was opened as a nil window with S_OK.
#pragma once

#include "automation/uWindowAuto.h"
#include "mapwindows/uDBWindowsIntf.h"

class TDBWindow_;
class TDBWindows_;
class IMRDataItem;

class TDBWindow : public TWindow, public IDBWindow {
public:
    TDBWindow();
    static TAutoObjectFactory &ClassFactory();
    void SetWindow(TDBWindow_ *Window) override { FWindow = Window; }
    TDBWindow_ *DBWindow() override { return FWindow; }
    HRESULT get_Grid(ComPtr<IUnknown> &Value) override;

    const TDispatchBinding *DispatchBinding() const override;

protected:
    // The members of IWindow are answered through the attribute-table window.
    TWindow_ *WindowForMembers() const override;

private:
    TDBWindow_ *FWindow = nullptr;
};

class TDBWindows : public TAutoObject, public IDBWindows {
public:
    TDBWindows();
    static TAutoObjectFactory &ClassFactory();
    void SetDBWindows(TDBWindows_ *List) override { FList = List; }
    TDBWindows_ *DBWindows() override { return FList; }
    HRESULT add(ComPtr<IDBWindow> &DBWindow) override;
    HRESULT addByDataItem(const ComPtr<IMRDataItem> &DataItem, ComPtr<IDBWindow> &RetValue) override;
    HRESULT addByParentWindow(const ComPtr<IDBWindow> &ParentWindow, ComPtr<IDBWindow> &RetValue) override;
    HRESULT get_activeDBWindow(ComPtr<IDBWindow> &Value) override;
    HRESULT closeAll() override;
    HRESULT get_Count(qint32 &Value) override;
    HRESULT addByConnectionStr(const QString &ConnectionStr, const QString &TableName,
                               ComPtr<IDBWindow> &RetValue) override;
    HRESULT getDBWindowByIndex(qint32 Index, ComPtr<IDBWindow> &DBWindow) override;
    HRESULT addByCacheTableID(qint32 cacheTableID, ComPtr<IDBWindow> &RetValue) override;
    HRESULT addByParentWindowEx(const ComPtr<IDBWindow> &ParentWindow, qint32 params,
                                ComPtr<IDBWindow> &RetValue) override;
    HRESULT addByParentWindowEx2(const ComPtr<IDBWindow> &ParentWindow, qint32 params, qint32 Flags,
                                 ComPtr<IDBWindow> &RetValue) override;

    const TDispatchBinding *DispatchBinding() const override;

private:
    TDBWindows_ *FList = nullptr;
};

// Sets the makers the attribute-table windows and their collection create their twins with (TDBWindow_::TwinMaker,
// TDBWindows_::TwinMaker). The application calls it before it makes the collection.
void RegisterDBWindowTwins();
