// The internal windows of mirel32 and the application's registries around them.
//
// TWindow_ wraps one form (the main form for the application object, a map window's or an attribute-table
// window's form for theirs): it forwards size, position, caption and window state to the form and reports the
// form's close and resize. TWindows_ lists every internal window. TControlsList_ keeps named groups of controls
// that are shown only while a window of one kind is active, and TUserClients_ the clients registered through the
// automation interface.
#pragma once

#include "foundation/uStringList.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class TMirel32_;
class TWindows_;
class TWindow_;

// Forms wrapped by a TWindow_ report through these hooks: OnFormClose once the close was accepted, OnFormResize
// after every resize. A form without them still gets its resizes reported (TWindow_ watches it).
class TFormEvents {
public:
    virtual ~TFormEvents() = default;
    std::function<void()> OnFormClose;
    std::function<void()> OnFormResize;
};

using TWindowNotify = std::function<void(TWindow_ *Sender)>;

class TWindow_ : public QObject {
    Q_OBJECT
public:
    // Keeps the form and the owner; with an owner the window registers itself there under the empty name.
    TWindow_(TWindows_ *Owner, QWidget *Form);
    ~TWindow_() override;

    QPointer<QWidget> Form;
    qint32 Flags = 0;
    TWindowNotify OnCaptionChanged;
    TWindowNotify OnClose;
    TWindowNotify OnResize;
    TWindows_ *Owner = nullptr;

    // Listeners first, then the window leaves its list (so a listener still finds it there).
    virtual void DoClose();
    virtual void DoSetCaption(const QString &Text);

    void FormClose();
    virtual void FormResize();

    // The widget that holds the window's place, size and state: the MDI sub-window a child form sits in, else the
    // form itself; nullptr without a form.
    QWidget *Frame() const;
    // 0 (or the empty text) without a form. Place and size are the frame's (a child form's within the MDI area),
    // the client size the form's own. Window state: 0 normal, 1 minimised, 2 maximised.
    QString GetCaption() const;
    qint32 GetClientHeight() const;
    qint32 GetClientWidth() const;
    qint32 GetHeight() const;
    qint32 GetLeft() const;
    qint32 GetTop() const;
    qint32 GetWidth() const;
    qint32 GetWindowState() const;
    // Nothing without a form.
    void SetClientHeight(qint32 Value);
    void SetClientWidth(qint32 Value);
    void SetHeight(qint32 Value);
    void SetLeft(qint32 Value);
    void SetTop(qint32 Value);
    void SetWidth(qint32 Value);
    void SetWindowState(qint32 Value);
    void Maximize() { SetWindowState(2); }
    void Minimize() { SetWindowState(1); }
    void Restore() { SetWindowState(0); }
    void SetCaption(const QString &Text);

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;
};

// Every internal window; names need not be unique, the windows are not owned.
class TWindows_ {
public:
    explicit TWindows_(TMirel32_ *Application);
    TMirel32_ *Application = nullptr;

    int Count() const { return FList.Count(); }
    TWindow_ *GetWindow(int Index) const { return static_cast<TWindow_ *>(FList.Objects(Index)); }
    QString GetName(int Index) const { return FList.Strings(Index); }
    int IndexOf(const TWindow_ *Window) const { return FList.IndexOfObject(Window); }
    void Add(const QString &Name, TWindow_ *Window, qint32 Flags);
    // The first entry of the window; nothing when it is absent.
    void Remove(const TWindow_ *Window);

private:
    TStringList FList;
};

// The form class a control group belongs to.
enum class TGroupFormClass { None, MapWindow, DBWindow };

// A named group of components (controls, menu items, toolbar items).
class TControls_ {
public:
    explicit TControls_(const QString &Name)
        : Name(Name)
    {
    }
    QString Name;
    TGroupFormClass FormClass = TGroupFormClass::None;
    std::vector<QPointer<QObject>> Components;

    int Count() const { return int(Components.size()); }
    void Add(QObject *Component) { Components.emplace_back(Component); }
    // The first entry that holds the component.
    void RemoveComponent(const QObject *Component);
    // Visible := Value for every entry that is a widget or an action; a failing entry is skipped.
    void SetVisible(bool Value);
};

class TControlsList_ {
public:
    explicit TControlsList_(bool CaseSensitive = true);
    ~TControlsList_();
    TControlsList_(const TControlsList_ &) = delete;
    TControlsList_ &operator=(const TControlsList_ &) = delete;

    int Count() const { return FNames.Count(); }
    TControls_ *GetItem(int Index) const { return static_cast<TControls_ *>(FNames.Objects(Index)); }
    int IndexOf(const QString &Name) const { return FNames.IndexOf(Name); }
    // The group of that name, made empty (no form class) when there is none.
    TControls_ *GetGroup(const QString &Name);
    void Clear();
    void RemoveGroup(TControls_ *Group);
    void RemoveComponent(const QObject *Component);

private:
    TStringList FNames;
};

// Clients registered through the automation interface: plain numbers, never used as addresses.
class TUserClients_ {
public:
    explicit TUserClients_(TMirel32_ *Application)
        : Application(Application)
    {
    }
    TMirel32_ *Application = nullptr;

    int Count() const { return int(FClients.size()); }
    quint32 Items(int Index) const { return FClients.at(size_t(Index)); }
    // 0 when added, 1 when the client was listed already.
    qint32 Register(quint32 Client);
    // 0 when removed, 1 when it was not listed.
    qint32 Unregister(quint32 Client);
    // The main window closes; nothing to do.
    void NotifyClose() { }

private:
    std::vector<quint32> FClients;
};
