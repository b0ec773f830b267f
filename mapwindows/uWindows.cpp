/*
 * Ties a form to a window object and keeps the lists a program needs around its windows. The
 * form's close and resize reach TWindow_ through callbacks or an event filter, and go on to its
 * OnClose and OnResize handlers; closing also takes the window off its owner's list. Size, place
 * and state are read and set on the outer frame, which for a form in an MDI area is its subwindow.
 * Beside this stand named groups of widgets and actions that are shown or hidden together, and a
 * register of client numbers without duplicates.
 */
#include "mapwindows/uWindows.h"

#include <QAction>
#include <QEvent>
#include <QMainWindow>
#include <QMdiSubWindow>

// ---------------------------------------------------------------------------------------------------------------
// TWindow_

TWindow_::TWindow_(TWindows_ *Owner, QWidget *Form)
    : Form(Form)
{
    // A form that is a TFormEvents reports through its callbacks; another form is watched through
    // eventFilter.
    if (Form) {
        if (auto *events = dynamic_cast<TFormEvents *>(Form)) {
            events->OnFormClose = [this] { FormClose(); };
            events->OnFormResize = [this] { FormResize(); };
        } else {
            Form->installEventFilter(this);
        }
    }
    // Owner means the parameter here. The member of that name is set inside Add, and the flags
    // value 0 leaves Flags as it was.
    if (Owner)
        Owner->Add(QString(), this, 0);
}

TWindow_::~TWindow_()
{
    // The callbacks capture this object, so a form that outlives it must be detached first.
    if (Form) {
        if (auto *events = dynamic_cast<TFormEvents *>(Form.data())) {
            events->OnFormClose = nullptr;
            events->OnFormResize = nullptr;
        } else {
            Form->removeEventFilter(this);
        }
    }
}

bool TWindow_::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == Form && Event->type() == QEvent::Resize)
        FormResize();
    // The event is only observed; the base class result lets the form handle it as usual.
    return QObject::eventFilter(Watched, Event);
}

void TWindow_::DoClose()
{
    // The handler runs before the removal, so it can still find the window in its owner's list.
    if (OnClose)
        OnClose(this);
    if (Owner)
        Owner->Remove(this);
}

void TWindow_::DoSetCaption(const QString &Text)
{
    if (Form)
        Form->setWindowTitle(Text);
}

void TWindow_::FormClose() { DoClose(); }

void TWindow_::FormResize()
{
    if (OnResize)
        OnResize(this);
}

QString TWindow_::GetCaption() const { return Form ? Form->windowTitle() : QString(); }
qint32 TWindow_::GetClientHeight() const
{
    if (!Form)
        return 0;
    // For a main window the client area is the central widget, which leaves out menu, tool bars,
    // status bar and docked panels.
    if (auto *main = qobject_cast<QMainWindow *>(Form.data()); main && main->centralWidget())
        return main->centralWidget()->height();
    return Form->height();
}
qint32 TWindow_::GetClientWidth() const
{
    if (!Form)
        return 0;
    if (auto *main = qobject_cast<QMainWindow *>(Form.data()); main && main->centralWidget())
        return main->centralWidget()->width();
    return Form->width();
}
QWidget *TWindow_::Frame() const
{
    if (!Form)
        return nullptr;
    // In an MDI area the form's parent is the subwindow that carries the title bar, so moving or
    // resizing the form itself would not move the window the user sees.
    if (auto *sub = qobject_cast<QMdiSubWindow *>(Form->parentWidget()))
        return sub;
    return Form;
}

qint32 TWindow_::GetHeight() const { return Form ? Frame()->frameGeometry().height() : 0; }
qint32 TWindow_::GetLeft() const { return Form ? Frame()->frameGeometry().left() : 0; }
qint32 TWindow_::GetTop() const { return Form ? Frame()->frameGeometry().top() : 0; }
qint32 TWindow_::GetWidth() const { return Form ? Frame()->frameGeometry().width() : 0; }
qint32 TWindow_::GetWindowState() const
{
    if (!Form)
        return 0;
    const Qt::WindowStates state = Frame()->windowState();
    // Minimized is tested first, so a frame with both flags set answers 1.
    if (state & Qt::WindowMinimized)
        return 1;
    if (state & Qt::WindowMaximized)
        return 2;
    return 0;
}

void TWindow_::SetClientHeight(qint32 Value)
{
    // The difference between frame and client height is kept: with a frame of 400, a client height
    // of 360 and a Value of 500, the frame becomes 400 - 360 + 500 = 540.
    if (QWidget *f = Frame())
        f->resize(f->width(), f->height() - GetClientHeight() + Value);
}
void TWindow_::SetClientWidth(qint32 Value)
{
    if (QWidget *f = Frame())
        f->resize(f->width() - GetClientWidth() + Value, f->height());
}
void TWindow_::SetHeight(qint32 Value)
{
    if (QWidget *f = Frame())
        f->resize(f->width(), Value);
}
void TWindow_::SetLeft(qint32 Value)
{
    if (QWidget *f = Frame())
        f->move(Value, f->pos().y());
}
void TWindow_::SetTop(qint32 Value)
{
    if (QWidget *f = Frame())
        f->move(f->pos().x(), Value);
}
void TWindow_::SetWidth(qint32 Value)
{
    if (QWidget *f = Frame())
        f->resize(Value, f->height());
}
void TWindow_::SetWindowState(qint32 Value)
{
    QWidget *f = Frame();
    if (!f)
        return;
    // Flags other than minimized and maximized are kept. A value other than 1 or 2 clears both,
    // which restores the normal state.
    switch (Value) {
    case 1:
        f->setWindowState((f->windowState() & ~Qt::WindowMaximized) | Qt::WindowMinimized);
        break;
    case 2:
        f->setWindowState((f->windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
        break;
    default:
        f->setWindowState(f->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
        break;
    }
}

void TWindow_::SetCaption(const QString &Text)
{
    DoSetCaption(Text);
    // The handler also runs when there is no form or the text is unchanged.
    if (OnCaptionChanged)
        OnCaptionChanged(this);
}

// ---------------------------------------------------------------------------------------------------------------
// TWindows_

TWindows_::TWindows_(TMirel32_ *Application)
    : Application(Application)
{
}

void TWindows_::Add(const QString &Name, TWindow_ *Window, qint32 Flags)
{
    FList.AddObject(Name, Window);
    Window->Owner = this;
    if (Flags != 0)
        Window->Flags = Flags;
}

void TWindows_::Remove(const TWindow_ *Window)
{
    // A window that is not in the list is ignored, so a repeated removal does no harm.
    const int index = FList.IndexOfObject(Window);
    if (index >= 0)
        FList.Delete(index);
}

// ---------------------------------------------------------------------------------------------------------------
// Control groups

void TControls_::RemoveComponent(const QObject *Component)
{
    for (auto it = Components.begin(); it != Components.end(); ++it)
        if (it->data() == Component) {
            // Erasing invalidates the iterator, so the loop must end here; just the first matching
            // entry goes.
            Components.erase(it);
            return;
        }
}

void TControls_::SetVisible(bool Value)
{
    for (const QPointer<QObject> &component : Components) {
        // The entry's object has been destroyed since it was added.
        if (!component)
            continue;
        try {
            if (auto *widget = qobject_cast<QWidget *>(component.data()))
                widget->setVisible(Value);
            else if (auto *action = qobject_cast<QAction *>(component.data()))
                action->setVisible(Value);
        } catch (...) {
            // An entry that cannot be shown or hidden is ignored; the next entry follows.
        }
    }
}

TControlsList_::TControlsList_(bool CaseSensitive) { FNames.SetCaseSensitive(CaseSensitive); }

TControlsList_::~TControlsList_() { Clear(); }

TControls_ *TControlsList_::GetGroup(const QString &Name)
{
    const int index = FNames.IndexOf(Name);
    if (index >= 0)
        return GetItem(index);
    // An unknown name creates an empty group, so the caller always gets one. The list owns it, and
    // the pointer holds until Clear or RemoveGroup.
    auto *group = new TControls_(Name);
    FNames.AddObject(Name, group);
    return group;
}

void TControlsList_::Clear()
{
    // The groups are freed before the names go, because the name list is the way to reach them.
    for (int i = 0; i < FNames.Count(); ++i)
        delete GetItem(i);
    FNames.Clear();
}

void TControlsList_::RemoveGroup(TControls_ *Group)
{
    // The entry goes before the group is freed, so the list keeps no dangling pointer. A group
    // that is not listed is freed all the same.
    const int index = FNames.IndexOfObject(Group);
    if (index >= 0)
        FNames.Delete(index);
    delete Group;
}

void TControlsList_::RemoveComponent(const QObject *Component)
{
    for (int i = 0; i < FNames.Count(); ++i)
        GetItem(i)->RemoveComponent(Component);
}

// ---------------------------------------------------------------------------------------------------------------
// TUserClients_

qint32 TUserClients_::Register(quint32 Client)
{
    // Answers 1 and adds nothing when the client is already registered, otherwise 0; one
    // Unregister therefore suffices however often a client registered.
    if (std::find(FClients.begin(), FClients.end(), Client) != FClients.end())
        return 1;
    FClients.push_back(Client);
    return 0;
}

qint32 TUserClients_::Unregister(quint32 Client)
{
    const auto it = std::find(FClients.begin(), FClients.end(), Client);
    // An unknown client answers 1 and leaves the list unchanged.
    if (it == FClients.end())
        return 1;
    FClients.erase(it);
    return 0;
}
