// Small helpers the map, attribute-table, zoom and preview windows share.
#pragma once

#include "mapwindows/uMapWindowsHost.h"
#include "platform/uComObj.h"
#include "platform/uOleVariant.h"
#include "platform/uTypes.h"

#include <QGuiApplication>
#include <QScreen>

namespace windowhelpers {

// A window handle as the kernel's and the map control's calls take it.
inline OleVariant HandleArg(HWND Handle)
{
    return OleVariant(qint32(Handle));
}

inline QMdiArea *MdiArea(IMapWindowsHost *Application)
{
    return Application ? Application->GetMdiArea() : nullptr;
}

// The logical resolution of the primary screen; 96 without a screen.
inline double ScreenPpi()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->logicalDotsPerInch() : 96.0;
}

// The object of an interface value as a T; nil for any other value or an object without T.
template<class T>
ComPtr<T> ObjectIn(const OleVariant &V)
{
    if (!V.IsInterface())
        return {};
    const ComPtr<IUnknown> unknown = V.AsUnknown();
    return unknown ? unknown.query<T>() : ComPtr<T>();
}

} // namespace windowhelpers
