/*
 * Answers automation calls on a window and on a label by passing them to the Qt side, and sends
 * window resizes back as events. A window member runs through WithWindow, which asks
 * WindowForMembers for the target and hands it to a small lambda. Resizes travel the other way:
 * the window's OnResize callback looks up its listener in one table shared by the TWindow objects,
 * and that listener fires the event. The label object owns its control and works on it directly.
 * Static binding tables tie dispatch ids to the getters and setters of both.
 */
#include "automation/uWindowAuto.h"

#include "mapwindows/uWindows.h"
#include "platform/uTypes.h"

#include <QHash>
#include <QLabel>

// ---------------------------------------------------------------------------------------------------------------
// TWindow

TAutoObjectFactory &TWindow::ClassFactory()
{
    // The lambda is only stored here. The constructor it runs calls ClassFactory again, so no
    // object may be made while this static is still being initialised.
    static TAutoObjectFactory factory("Window", [] { return new TWindow; });
    return factory;
}

TWindow::TWindow()
    : TWindow(ClassFactory(), TSinkMode::Multi)
{
}

// Derived classes come in here with their own factory and sink mode; the resize point does not
// depend on either, since Initialize adds it separately.
TWindow::TWindow(TAutoObjectFactory &Factory, TSinkMode SinkMode)
    : TAutoObject(Factory, SinkMode)
{
}

TWindow::~TWindow()
{
    // Drops the table entry and the callback, so a window that outlives this object does not fire
    // into freed memory.
    SetWindow(nullptr);
}

void TWindow::Initialize()
{
    // The IID below comes from TWindow's own factory, not from the one given to the constructor,
    // so a derived object gets the same resize point.
    TAutoObject::Initialize();
    // The resize events go to a point of their own, which takes any number of sinks.
    AddConnectionPoint(TWindow::ClassFactory().EventsInterface().IID, TSinkMode::Multi);
}

namespace {
// The object that hears the resizes of each internal window: the one linked last.
QHash<const TWindow_ *, TWindow *> &ResizeListeners()
{
    static QHash<const TWindow_ *, TWindow *> listeners;
    return listeners;
}
} // namespace

TWindow_ *TWindow::Window() const
{
    // The cast holds because SetWindow is the only place that assigns FWindow, and it takes a
    // TWindow_.
    return static_cast<TWindow_ *>(FWindow.data());
}

void TWindow::SetWindow(TWindow_ *Window)
{
    // The hook is removed only while this object still holds it. If A and then B link the same
    // window, the table names B, so unlinking A leaves B's callback in place.
    if (TWindow_ *old = this->Window(); old && ResizeListeners().value(old) == this) {
        ResizeListeners().remove(old);
        old->OnResize = nullptr;
    }
    FWindow = Window;
    if (!Window) return;
    ResizeListeners().insert(Window, this);
    // FWindow clears itself when the window dies, so SetWindow could no longer find the entry by
    // then. Removing it here keeps a dead address from staying in the table as a key.
    QObject::connect(Window, &QObject::destroyed, [Window] { ResizeListeners().remove(Window); });
    // The callback captures no object and looks up the listener at each resize, so an entry that
    // is gone means no event.
    Window->OnResize = [](TWindow_ *Sender) {
        if (TWindow *listener = ResizeListeners().value(Sender)) listener->FireOnResize();
    };
}

void TWindow::FireOnResize()
{
    FireEvent(TWindow::ClassFactory().EventsInterface().IID, DISPID_IWindowEvents_onResize);
}

// Need checks the window before Body is entered, so the lambdas use their pointer without a test
// of their own. Guard turns a failure into the returned HRESULT.
template<class F> HRESULT TWindow::WithWindow(F &&Body)
{
    return Guard([&] { Body(Need(WindowForMembers())); });
}

HRESULT TWindow::get_left(qint32 &Value)
{
    // Set before the window is looked up, so the caller reads 0 and not an old value when the
    // member fails. The other getters of TWindow do the same.
    Value = 0;
    return WithWindow([&](TWindow_ *W) { Value = W->GetLeft(); });
}
HRESULT TWindow::put_left(qint32 Value)
{
    // The value goes to the window unchecked and uncompared, unlike in the place and size setters
    // of THint.
    return WithWindow([&](TWindow_ *W) { W->SetLeft(Value); });
}
HRESULT TWindow::get_top(qint32 &Value)
{
    Value = 0;
    return WithWindow([&](TWindow_ *W) { Value = W->GetTop(); });
}
HRESULT TWindow::put_top(qint32 Value)
{
    return WithWindow([&](TWindow_ *W) { W->SetTop(Value); });
}
HRESULT TWindow::get_width(qint32 &Value)
{
    Value = 0;
    return WithWindow([&](TWindow_ *W) { Value = W->GetWidth(); });
}
HRESULT TWindow::put_width(qint32 Value)
{
    return WithWindow([&](TWindow_ *W) { W->SetWidth(Value); });
}
HRESULT TWindow::get_height(qint32 &Value)
{
    Value = 0;
    return WithWindow([&](TWindow_ *W) { Value = W->GetHeight(); });
}
HRESULT TWindow::put_height(qint32 Value)
{
    return WithWindow([&](TWindow_ *W) { W->SetHeight(Value); });
}
HRESULT TWindow::get_caption(QString &Value)
{
    Value.clear();
    return WithWindow([&](TWindow_ *W) { Value = W->GetCaption(); });
}
HRESULT TWindow::put_caption(const QString &Value)
{
    return WithWindow([&](TWindow_ *W) { W->SetCaption(Value); });
}
HRESULT TWindow::get_clientWidth(qint32 &Value)
{
    Value = 0;
    return WithWindow([&](TWindow_ *W) { Value = W->GetClientWidth(); });
}
HRESULT TWindow::put_clientWidth(qint32 Value)
{
    return WithWindow([&](TWindow_ *W) { W->SetClientWidth(Value); });
}
HRESULT TWindow::get_clientHeight(qint32 &Value)
{
    Value = 0;
    return WithWindow([&](TWindow_ *W) { Value = W->GetClientHeight(); });
}
HRESULT TWindow::put_clientHeight(qint32 Value)
{
    return WithWindow([&](TWindow_ *W) { W->SetClientHeight(Value); });
}

const TDispatchBinding &TWindow::WindowBinding()
{
    // A getter and its setter share one id, and the access kind tells them apart. Clients may call
    // by number, so the ids must stay as they are.
    static const TDispatchBinding binding("IWindow",
                                          {
                                              BindGet<&IWindow::get_left>(1),
                                              BindPut<&IWindow::put_left>(1),
                                              BindGet<&IWindow::get_top>(2),
                                              BindPut<&IWindow::put_top>(2),
                                              BindGet<&IWindow::get_width>(3),
                                              BindPut<&IWindow::put_width>(3),
                                              BindGet<&IWindow::get_height>(4),
                                              BindPut<&IWindow::put_height>(4),
                                              BindGet<&IWindow::get_caption>(5),
                                              BindPut<&IWindow::put_caption>(5),
                                              BindGet<&IWindow::get_clientWidth>(6),
                                              BindPut<&IWindow::put_clientWidth>(6),
                                              BindGet<&IWindow::get_clientHeight>(7),
                                              BindPut<&IWindow::put_clientHeight>(7),
                                          });
    return binding;
}

const TDispatchBinding *TWindow::DispatchBinding() const
{
    return &WindowBinding();
}

// ---------------------------------------------------------------------------------------------------------------
// THint

TAutoObjectFactory &THint::ClassFactory()
{
    static TAutoObjectFactory factory("Hint", [] { return new THint; });
    return factory;
}

THint::THint()
    : TAutoObject(ClassFactory(), TSinkMode::Single)
{
}

THint::~THint()
{
    // The pointer is null if the control has already been destroyed, for instance by its parent
    // widget, and the delete then does nothing.
    delete FControl.data();
}

void THint::SetControl(QLabel *Control)
{
    // Passing the control already held must not free it, as it is stored and used again just
    // below.
    if (FControl != Control) delete FControl.data();
    FControl = Control;
    // Without this a label may not paint its background from the palette, and a colour set through
    // put_Color would not show.
    if (FControl) FControl->setAutoFillBackground(true);
}

QLabel *THint::Control() const
{
    return FControl;
}

HRESULT THint::get_Color(qint32 &Value)
{
    return GetValue(Value, [&] { return qint32(QColorToColor(Need(Control())->palette().color(QPalette::Window))); });
}
HRESULT THint::put_Color(qint32 Value)
{
    return Guard([&] {
        QLabel *control = Need(Control());
        // Converted first, so that the comparison below is made between two QColor values.
        const QColor color = ColorToQColor(TColor(Value));
        if (control->palette().color(QPalette::Window) == color) return;
        // The palette is changed as a copy and set back whole, which keeps its other colours.
        QPalette palette = control->palette();
        palette.setColor(QPalette::Window, color);
        control->setPalette(palette);
    });
}
HRESULT THint::get_left(qint32 &Value)
{
    return GetValue(Value, [&] { return Need(Control())->x(); });
}
HRESULT THint::put_left(qint32 Value)
{
    return Guard([&] {
        QLabel *control = Need(Control());
        // Only x changes: with the label at 10, 20, a value of 30 moves it to 30, 20, and a value
        // of 10 makes no call.
        if (control->x() != Value) control->move(Value, control->y());
    });
}
HRESULT THint::get_top(qint32 &Value)
{
    return GetValue(Value, [&] { return Need(Control())->y(); });
}
HRESULT THint::put_top(qint32 Value)
{
    return Guard([&] {
        QLabel *control = Need(Control());
        if (control->y() != Value) control->move(control->x(), Value);
    });
}
HRESULT THint::get_height(qint32 &Value)
{
    return GetValue(Value, [&] { return Need(Control())->height(); });
}
HRESULT THint::put_height(qint32 Value)
{
    return Guard([&] {
        QLabel *control = Need(Control());
        // Qt keeps the result within the control's minimum and maximum size, so the height read
        // back can differ from the value given.
        if (control->height() != Value) control->resize(control->width(), Value);
    });
}
HRESULT THint::get_width(qint32 &Value)
{
    return GetValue(Value, [&] { return Need(Control())->width(); });
}
HRESULT THint::put_width(qint32 Value)
{
    return Guard([&] {
        QLabel *control = Need(Control());
        if (control->width() != Value) control->resize(Value, control->height());
    });
}
HRESULT THint::get_caption(QString &Value)
{
    return GetValue(Value, [&] { return Need(Control())->text(); });
}
HRESULT THint::put_caption(const QString &Value)
{
    return Guard([&] { Need(Control())->setText(Value); });
}

const TDispatchBinding *THint::DispatchBinding() const
{
    // Ids 2 to 9 are not bound here. Height comes before width, 12 and 13, the reverse of the
    // order in IWindow, so the numbers cannot be carried over from one table to the other.
    static const TDispatchBinding binding("IHint",
                                          {
                                              BindGet<&IHint::get_Color>(1),
                                              BindPut<&IHint::put_Color>(1),
                                              BindGet<&IHint::get_left>(10),
                                              BindPut<&IHint::put_left>(10),
                                              BindGet<&IHint::get_top>(11),
                                              BindPut<&IHint::put_top>(11),
                                              BindGet<&IHint::get_height>(12),
                                              BindPut<&IHint::put_height>(12),
                                              BindGet<&IHint::get_width>(13),
                                              BindPut<&IHint::put_width>(13),
                                              BindGet<&IHint::get_caption>(14),
                                              BindPut<&IHint::put_caption>(14),
                                          });
    return &binding;
}
