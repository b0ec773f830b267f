#include "automation/uDBWindowsAuto.h"

#include "app/uMirel32.h"
#include "mapwindows/uDBWindows.h"

namespace {
template<class F> HRESULT Guarded(bool Present, F &&Body)
{
    if (!Present) return E_UNEXPECTED;
    try {
        Body();
        return S_OK;
    } catch (const EOleError &e) {
        return e.ErrorCode();
    } catch (...) {
        return E_UNEXPECTED;
    }
}

// The twin of a window (with a reference of its own); nil for no window.
ComPtr<IDBWindow> TwinOf(TDBWindow_ *Window)
{
    return Window ? Window->Twin : ComPtr<IDBWindow>();
}
} // namespace

// ---------------------------------------------------------------------------------------------------------------
// TDBWindow

HRESULT TDBWindow::get_left(qint32 &Value)
{
    return Guarded(FWindow, [&] { Value = FWindow->GetLeft(); });
}
HRESULT TDBWindow::put_left(qint32 Value)
{
    return Guarded(FWindow, [&] { FWindow->SetLeft(Value); });
}
HRESULT TDBWindow::get_top(qint32 &Value)
{
    return Guarded(FWindow, [&] { Value = FWindow->GetTop(); });
}
HRESULT TDBWindow::put_top(qint32 Value)
{
    return Guarded(FWindow, [&] { FWindow->SetTop(Value); });
}
HRESULT TDBWindow::get_width(qint32 &Value)
{
    return Guarded(FWindow, [&] { Value = FWindow->GetWidth(); });
}
HRESULT TDBWindow::put_width(qint32 Value)
{
    return Guarded(FWindow, [&] { FWindow->SetWidth(Value); });
}
HRESULT TDBWindow::get_height(qint32 &Value)
{
    return Guarded(FWindow, [&] { Value = FWindow->GetHeight(); });
}
HRESULT TDBWindow::put_height(qint32 Value)
{
    return Guarded(FWindow, [&] { FWindow->SetHeight(Value); });
}
HRESULT TDBWindow::get_caption(QString &Value)
{
    return Guarded(FWindow, [&] { Value = FWindow->GetCaption(); });
}
HRESULT TDBWindow::put_caption(const QString &Value)
{
    return Guarded(FWindow, [&] { FWindow->SetCaption(Value); });
}
HRESULT TDBWindow::get_clientWidth(qint32 &Value)
{
    return Guarded(FWindow, [&] { Value = FWindow->GetClientWidth(); });
}
HRESULT TDBWindow::put_clientWidth(qint32 Value)
{
    return Guarded(FWindow, [&] { FWindow->SetClientWidth(Value); });
}
HRESULT TDBWindow::get_clientHeight(qint32 &Value)
{
    return Guarded(FWindow, [&] { Value = FWindow->GetClientHeight(); });
}
HRESULT TDBWindow::put_clientHeight(qint32 Value)
{
    return Guarded(FWindow, [&] { FWindow->SetClientHeight(Value); });
}
HRESULT TDBWindow::Grid(ComPtr<IUnknown> &Value)
{
    return Guarded(FWindow, [&] { Value = FWindow->Grid(); });
}

// ---------------------------------------------------------------------------------------------------------------
// TDBWindows

HRESULT TDBWindows::add(ComPtr<IDBWindow> &DBWindow)
{
    return Guarded(FList, [&] { DBWindow = TwinOf(FList->Add()); });
}

HRESULT TDBWindows::addByParentWindow(const ComPtr<IDBWindow> &ParentWindow, ComPtr<IDBWindow> &RetValue)
{
    return addByParentWindowEx2(ParentWindow, 0, 0, RetValue);
}

HRESULT TDBWindows::activeDBWindow(ComPtr<IDBWindow> &Value)
{
    return Guarded(FList, [&] { Value = TwinOf(FList->Application ? FList->Application->ActiveDBWindow() : nullptr); });
}

HRESULT TDBWindows::closeAll()
{
    return Guarded(FList, [&] { FList->CloseAll(); });
}

HRESULT TDBWindows::Count(qint32 &Value)
{
    return Guarded(FList, [&] { Value = FList->Count(); });
}

HRESULT TDBWindows::addByConnectionStr(const QString &ConnectionStr, const QString &TableName,
                                       ComPtr<IDBWindow> &RetValue)
{
    return Guarded(FList, [&] { RetValue = TwinOf(FList->AddByConnectionStr(ConnectionStr, TableName)); });
}

HRESULT TDBWindows::getDBWindowByIndex(qint32 Index, ComPtr<IDBWindow> &DBWindow)
{
    return Guarded(FList, [&] { DBWindow = TwinOf(FList->Items(Index)); });
}

HRESULT TDBWindows::addByCacheTableID(qint32 cacheTableID, ComPtr<IDBWindow> &RetValue)
{
    return Guarded(FList, [&] { RetValue = TwinOf(FList->AddByCacheTableID(cacheTableID)); });
}

HRESULT TDBWindows::addByParentWindowEx(const ComPtr<IDBWindow> &ParentWindow, qint32 params,
                                        ComPtr<IDBWindow> &RetValue)
{
    return addByParentWindowEx2(ParentWindow, params, 0, RetValue);
}

HRESULT TDBWindows::addByParentWindowEx2(const ComPtr<IDBWindow> &ParentWindow, qint32 params, qint32 Flags,
                                         ComPtr<IDBWindow> &RetValue)
{
    return Guarded(FList, [&] {
        RetValue = nullptr;
        TDBWindow_ *parent = FList->FindByInterface(ComPtr<IUnknown>(ParentWindow));
        if (parent) RetValue = TwinOf(FList->AddByParentWindowEx(parent, params, Flags));
    });
}
