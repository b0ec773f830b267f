// The automation interfaces of the attribute-table windows: one window (IDBWindow, which begins with the window
// members of IWindow and adds the window's grid) and the collection (IDBWindows). The automation's twin classes
// implement them; a window and the collection make their twins through the makers the automation registers
// (TDBWindow_::TwinMaker, TDBWindows_::TwinMaker) and link them with SetWindow / SetDBWindows. A twin whose object is
// gone answers E_UNEXPECTED; opening members report that nothing was opened as a nil window with S_OK.
#pragma once

#include "mapwindows/uWindowIntf.h"

class TDBWindow_;
class TDBWindows_;
class IMRDataItem;

class IDBWindow : public virtual IWindow {
public:
    static constexpr const char *InterfaceName = "IDBWindow";
    // The window's grid control; nil when the window has none.
    virtual HRESULT get_Grid(ComPtr<IUnknown> &Value) = 0;
    virtual TDBWindow_ *DBWindow() = 0;
    // Links the twin to its window (nil: the window is gone).
    virtual void SetWindow(TDBWindow_ *Window) = 0;
};

class IDBWindows : public virtual IDispatch {
public:
    static constexpr const char *InterfaceName = "IDBWindows";
    virtual HRESULT add(ComPtr<IDBWindow> &DBWindow) = 0;
    // A window on the data item's table; nil when the item is not in the data tree or is no table.
    virtual HRESULT addByDataItem(const ComPtr<IMRDataItem> &DataItem, ComPtr<IDBWindow> &RetValue) = 0;
    // A child window on the related table of a window of this collection; nil for another window.
    virtual HRESULT addByParentWindow(const ComPtr<IDBWindow> &ParentWindow, ComPtr<IDBWindow> &RetValue) = 0;
    virtual HRESULT get_activeDBWindow(ComPtr<IDBWindow> &Value) = 0;
    virtual HRESULT closeAll() = 0;
    virtual HRESULT get_Count(qint32 &Value) = 0;
    // A window on a table of a database reached by a connection string (the table name is quoted as an
    // identifier, the password is never logged); nil when none was opened.
    virtual HRESULT addByConnectionStr(const QString &ConnectionStr, const QString &TableName,
                                       ComPtr<IDBWindow> &RetValue)
        = 0;
    // Nil for an index outside 0 to Count - 1.
    virtual HRESULT getDBWindowByIndex(qint32 Index, ComPtr<IDBWindow> &DBWindow) = 0;
    virtual HRESULT addByCacheTableID(qint32 cacheTableID, ComPtr<IDBWindow> &RetValue) = 0;
    virtual HRESULT addByParentWindowEx(const ComPtr<IDBWindow> &ParentWindow, qint32 params,
                                        ComPtr<IDBWindow> &RetValue)
        = 0;
    virtual HRESULT addByParentWindowEx2(const ComPtr<IDBWindow> &ParentWindow, qint32 params, qint32 Flags,
                                         ComPtr<IDBWindow> &RetValue)
        = 0;
    virtual TDBWindows_ *DBWindows() = 0;
    // Links the twin to its collection (nil: the collection is gone).
    virtual void SetDBWindows(TDBWindows_ *List) = 0;
};
