// The window automation objects: TWindow (interface IWindow, events IWindowEvents), the base of every window that
// clients reach (the application, a map window, an attribute-table window), and THint (interface IHint), a small
// object over one window control.
//
// TWindow answers position, size and caption of the form of an internal window (TWindow_). Linked through SetWindow
// it also hooks the window's resize callback and fires onResize to every sink of its IWindowEvents point; a class
// derived from it (the application object) keeps that point beside the point of its own event interface, and
// clients find both through FindConnectionPoint. Map and attribute-table windows answer IWindow through their own
// back reference and hook no resize.
#pragma once

#include "automation/uAutoObject.h"
#include "mapwindows/uWindowIntf.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class TWindow_;

// The dispatch id of IWindowEvents.onResize.
constexpr qint32 DISPID_IWindowEvents_onResize = 1;

class TWindow : public TAutoObject, public virtual IWindow {
public:
    // An object of the coclass Window (the program makes none; its class is the base of the window twins).
    TWindow();
    static TAutoObjectFactory &ClassFactory();

    // Links the internal window: stores it and sets its resize callback to this object's FireOnResize, so that only
    // the most recently linked object of a window hears its resizes. Nil unlinks (the callback is dropped).
    void SetWindow(TWindow_ *Window);
    TWindow_ *Window() const;
    // Fires IWindowEvents.onResize to every sink of the object's IWindowEvents point.
    void FireOnResize();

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

    const TDispatchBinding *DispatchBinding() const override;
    // The members of IWindow, for the bindings of the interfaces derived from it.
    static const TDispatchBinding &WindowBinding();

protected:
    TWindow(TAutoObjectFactory &Factory, TSinkMode SinkMode);
    ~TWindow() override;
    // The internal window that answers the members of IWindow: the linked one, unless a class keeps its own back
    // reference. Nil: the members fail with E_UNEXPECTED.
    virtual TWindow_ *WindowForMembers() const { return Window(); }
    // The point of the own event interface and, for a class derived from TWindow, the IWindowEvents point.
    void Initialize() override;

private:
    // Nil once the window is gone, also when its owner did not unlink it.
    QPointer<QObject> FWindow;

    template<class F> HRESULT WithWindow(F &&Body);
};

class IHint : public virtual IDispatch {
public:
    static constexpr const char *InterfaceName = "IHint";
    // Colour of the control (a Windows colour value), its place, size and text.
    virtual HRESULT get_Color(qint32 &Value) = 0;
    virtual HRESULT put_Color(qint32 Value) = 0;
    virtual HRESULT get_left(qint32 &Value) = 0;
    virtual HRESULT put_left(qint32 Value) = 0;
    virtual HRESULT get_top(qint32 &Value) = 0;
    virtual HRESULT put_top(qint32 Value) = 0;
    virtual HRESULT get_height(qint32 &Value) = 0;
    virtual HRESULT put_height(qint32 Value) = 0;
    virtual HRESULT get_width(qint32 &Value) = 0;
    virtual HRESULT put_width(qint32 Value) = 0;
    virtual HRESULT get_caption(QString &Value) = 0;
    virtual HRESULT put_caption(const QString &Value) = 0;
};

// The program creates no hint and hands none out; the class stands ready for the coclass Hint. Its control is
// owned by the object. The setters of colour, place and size change the control only when the value differs.
class THint : public TAutoObject, public IHint {
public:
    THint();
    static TAutoObjectFactory &ClassFactory();

    // Takes the control (freed with the object); the previous one is freed.
    void SetControl(QLabel *Control);
    QLabel *Control() const;

    HRESULT get_Color(qint32 &Value) override;
    HRESULT put_Color(qint32 Value) override;
    HRESULT get_left(qint32 &Value) override;
    HRESULT put_left(qint32 Value) override;
    HRESULT get_top(qint32 &Value) override;
    HRESULT put_top(qint32 Value) override;
    HRESULT get_height(qint32 &Value) override;
    HRESULT put_height(qint32 Value) override;
    HRESULT get_width(qint32 &Value) override;
    HRESULT put_width(qint32 Value) override;
    HRESULT get_caption(QString &Value) override;
    HRESULT put_caption(const QString &Value) override;

    const TDispatchBinding *DispatchBinding() const override;

protected:
    ~THint() override;

private:
    QPointer<QLabel> FControl;
};
