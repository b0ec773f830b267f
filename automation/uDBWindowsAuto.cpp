/*
 * Lets automation callers open, find, count and close attribute-table windows through objects that
 * hold no window data themselves. A call on the collection checks its back pointer with Need
 * inside Guard, forwards to the internal list, and turns the internal window it gets back into
 * that window's twin. The single-window object adds its grid to what the general window twin
 * offers and supplies the window that the inherited members work on. The makers must be registered
 * before internal objects need twins, and a new twin is usable only once its back pointer has been
 * set.
 */
#include "automation/uDBWindowsAuto.h"

#include "automation/uDataTreeAuto.h"
#include "datatree/uDataTree.h"
#include "mapwindows/uDBWindows.h"
#include "mapwindows/uMapWindowsHost.h"

namespace {
// The twin of a window (with a reference of its own); nil for no window.
ComPtr<IDBWindow> DBWindowTwinOf(TDBWindow_ *Window)
{
    return Window ? Window->Twin : ComPtr<IDBWindow>();
}
} // namespace

// ---------------------------------------------------------------------------------------------------------------
// TDBWindow

void RegisterDBWindowTwins()
{
    // Both makers return a twin whose back pointer is still nil. Until SetWindow or SetDBWindows
    // is called on it, its members fail in Need.
    TDBWindow_::TwinMaker = [] { return ComPtr<IDBWindow>(new TDBWindow); };
    TDBWindows_::TwinMaker = [] { return ComPtr<IDBWindows>(new TDBWindows); };
}

TAutoObjectFactory &TDBWindow::ClassFactory()
{
    // The factory is built on the first call, and the constructor below hands the same one to the
    // base class. Keeping it static inside the function avoids depending on the initialization
    // order of other source files.
    static TAutoObjectFactory factory("DBWindow", [] { return new TDBWindow; });
    return factory;
}

TDBWindow::TDBWindow()
    : TWindow(ClassFactory(), TSinkMode::Single)
{
}

TWindow_ *TDBWindow::WindowForMembers() const
{
    return FWindow;
}

HRESULT TDBWindow::get_Grid(ComPtr<IUnknown> &Value)
{
    return GetValue(Value, [&] { return Need(FWindow)->Grid(); });
}

const TDispatchBinding *TDBWindow::DispatchBinding() const
{
    // The last argument chains the binding of the general window members, so this table lists only
    // what IDBWindow adds.
    static const TDispatchBinding binding("IDBWindow", {BindGet<&IDBWindow::get_Grid>(8)}, &WindowBinding());
    return &binding;
}

// ---------------------------------------------------------------------------------------------------------------
// TDBWindows

TAutoObjectFactory &TDBWindows::ClassFactory()
{
    static TAutoObjectFactory factory("DBWindows", [] { return new TDBWindows; });
    return factory;
}

TDBWindows::TDBWindows()
    : TAutoObject(ClassFactory(), TSinkMode::Single)
{
}

HRESULT TDBWindows::add(ComPtr<IDBWindow> &DBWindow)
{
    return Guard([&] {
        Need(FList);
        DBWindow = DBWindowTwinOf(FList->Add());
    });
}

HRESULT TDBWindows::addByDataItem(const ComPtr<IMRDataItem> &DataItem, ComPtr<IDBWindow> &RetValue)
{
    // Cleared before Guard, so the caller does not keep an old window if the call fails or finds
    // nothing.
    RetValue = nullptr;
    return Guard([&] {
        Need(FList);
        IMapWindowsDataTree *tree = FList->Application ? FList->Application->MapWindowsDataTree() : nullptr;
        // The condition groups as (tree && DataItem), so the tree is searched only when both
        // exist. A data item that the tree does not know leaves RetValue nil and the call still
        // succeeds.
        if (IMapWindowsDataItem *item = tree && DataItem ? tree->FindByDataItem(DataItem) : nullptr)
            RetValue = DBWindowTwinOf(FList->AddByDataItem(item));
    });
}

HRESULT TDBWindows::addByParentWindow(const ComPtr<IDBWindow> &ParentWindow, ComPtr<IDBWindow> &RetValue)
{
    // The three parent-window variants end in addByParentWindowEx2; this one passes 0 for both
    // params and Flags.
    return addByParentWindowEx2(ParentWindow, 0, 0, RetValue);
}

HRESULT TDBWindows::get_activeDBWindow(ComPtr<IDBWindow> &Value)
{
    return Guard([&] {
        Need(FList);
        Value = DBWindowTwinOf(FList->Application ? FList->Application->ActiveDBWindow() : nullptr);
    });
}

HRESULT TDBWindows::closeAll()
{
    return Guard([&] {
        Need(FList);
        FList->CloseAll();
    });
}

HRESULT TDBWindows::get_Count(qint32 &Value)
{
    return Guard([&] {
        Need(FList);
        Value = FList->Count();
    });
}

HRESULT TDBWindows::addByConnectionStr(const QString &ConnectionStr, const QString &TableName,
                                       ComPtr<IDBWindow> &RetValue)
{
    return Guard([&] {
        Need(FList);
        RetValue = DBWindowTwinOf(FList->AddByConnectionStr(ConnectionStr, TableName));
    });
}

HRESULT TDBWindows::getDBWindowByIndex(qint32 Index, ComPtr<IDBWindow> &DBWindow)
{
    return Guard([&] {
        Need(FList);
        DBWindow = DBWindowTwinOf(FList->Items(Index));
    });
}

HRESULT TDBWindows::addByCacheTableID(qint32 cacheTableID, ComPtr<IDBWindow> &RetValue)
{
    return Guard([&] {
        Need(FList);
        RetValue = DBWindowTwinOf(FList->AddByCacheTableID(cacheTableID));
    });
}

HRESULT TDBWindows::addByParentWindowEx(const ComPtr<IDBWindow> &ParentWindow, qint32 params,
                                        ComPtr<IDBWindow> &RetValue)
{
    return addByParentWindowEx2(ParentWindow, params, 0, RetValue);
}

HRESULT TDBWindows::addByParentWindowEx2(const ComPtr<IDBWindow> &ParentWindow, qint32 params, qint32 Flags,
                                         ComPtr<IDBWindow> &RetValue)
{
    return Guard([&] {
        Need(FList);
        RetValue = nullptr;
        // The caller holds a twin, while the list works with internal windows, so the interface is
        // first mapped back to its window. A parent that is not found opens nothing and leaves
        // RetValue nil.
        TDBWindow_ *parent = FList->FindByInterface(ComPtr<IUnknown>(ParentWindow));
        if (parent) RetValue = DBWindowTwinOf(FList->AddByParentWindowEx(parent, params, Flags));
    });
}

const TDispatchBinding *TDBWindows::DispatchBinding() const
{
    // The numbers are the dispatch ids that late-bound callers use, so an existing member must
    // keep its number. The table is static and is built once, on the first request.
    static const TDispatchBinding binding("IDBWindows",
                                          {
                                              BindFunc<&IDBWindows::add>(1),
                                              BindFunc<&IDBWindows::addByDataItem>(2),
                                              BindFunc<&IDBWindows::addByParentWindow>(3),
                                              BindGet<&IDBWindows::get_activeDBWindow>(4),
                                              BindFunc<&IDBWindows::closeAll>(5),
                                              BindGet<&IDBWindows::get_Count>(6),
                                              BindFunc<&IDBWindows::addByConnectionStr>(7),
                                              BindFunc<&IDBWindows::getDBWindowByIndex>(8),
                                              BindFunc<&IDBWindows::addByCacheTableID>(201),
                                              BindFunc<&IDBWindows::addByParentWindowEx>(202),
                                              BindFunc<&IDBWindows::addByParentWindowEx2>(203),
                                          });
    return &binding;
}
