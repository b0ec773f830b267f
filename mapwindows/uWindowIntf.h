// The automation interface every window twin answers (IWindow): place, size and caption of an internal window's
// form. The map windows' and attribute-table windows' interfaces begin with it; the automation's twin classes
// implement it.
#pragma once

#include "platform/uComObj.h"

#include <QString>

class IWindow : public virtual IDispatch {
public:
    static constexpr const char *InterfaceName = "IWindow";
    // Place and outer size of the form, its caption and its client size; 0 (the empty text) without a form.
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
};
