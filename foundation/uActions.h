// The action registry: every user command of mirel32 (a menu entry, a toolbar button, a popup entry, a tool button
// of a window) is an action read from the project's XML. An action carries the kernel command it runs, its caption,
// hints, picture, shortcut, check and enable state, and the controls that show it; every state change of an action
// is copied onto those controls. The registry finds actions by name, command and shortcut, keeps radio groups,
// applies the user's own shortcuts (kept in the registry or in the project file) and can offer every key that is
// some action's shortcut to the kernel before the key runs its command (the keyboard hook).
//
// Linked controls are QObjects of three kinds:
// - menu items: QActions (a submenu item is the QMenu's menuAction()),
// - toolbar items: QActions that lie in a QToolBar or are marked with MarkToolbarItem (an item with a drop-down
//   menu is a toolbar item with a drop-down arrow),
// - tool buttons: QAbstractButtons.
// What an action pushes onto them beyond Qt's own properties is kept in dynamic properties of the control, read
// and written through the Control... helpers below: "Tag" (the action, or a code of the menu builders), "ImageIndex",
// "HelpContext", "Hint" (short hint "|" long hint), "ShortCut" (the shortcut value) and "DisplayMode".
//
// Shortcut values (16 bits): the low 13 bits are the key code (the system's virtual-key codes: 'A' 65, F5 116,
// Del 46 ...), 0x2000 Shift, 0x4000 Ctrl, 0x8000 Alt; 0 is no shortcut. Values 1 to 20 (a bare Backspace, Tab,
// Enter, Shift, Ctrl, Alt, Pause, Caps Lock ...) are not valid shortcuts and are never put onto controls.
#pragma once

#include "foundation/uConvertTools.h" // scShift, scCtrl, scAlt
#include "foundation/uImageList.h"
#include "foundation/uStringList.h"
#include "foundation/uStringTree.h"
#include "outside/uMRKernelIntf.h"
#include "outside/uMRLanguageIntf.h"
#include "platform/uComObj.h"
#include "platform/uTypes.h"

#include <QDomElement>
#include <QSet>
#include <QDomNode>
#include <QDomNodeList>
#include <QKeySequence>
#include <QList>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QKeyEvent;
class TAction_;
class TActions_;
class TImage_;
class TImageList_;

// ---------------------------------------------------------------------------------------------------------------
// What the command framework (the registry, the keyboard hook and the command dialogs) needs of the application
// object. The application object implements it; tests hand a small stand-in.
class IActionsApplication {
public:
    virtual ~IActionsApplication() = default;
    // The kernel (nil when there is none).
    virtual ComPtr<IMirelKernel> Kernel() = 0;
    // The application window, handed to the kernel with every offered key.
    virtual HWND ApplicationHandle() = 0;
    // The action registry of the open project (nil when there is none).
    virtual TActions_ *Actions() = 0;
    // The language manager (nil when there is none).
    virtual ComPtr<IMRLanguageManager> LanguageManager() = 0;
    // The open project must be saved again (its file gets what the dialogs changed).
    virtual void MarkProjectModified() = 0;
    // Shows a topic of the program's help.
    virtual void ShowHelpContext(qint32 Context) = 0;
};

// ---------------------------------------------------------------------------------------------------------------
// Shortcut values.

// From a key code and a modifier set (Shift, Control and Alt count); 0 for a key code above 255.
int MakeShortCut(int Key, Qt::KeyboardModifiers Modifiers);
// 0, or above 20.
bool IsValidShortCut(int ShortCut);
// Neither Ctrl nor Alt, and the key (Shift ignored) is not one of F1 to F12. 0 counts as plain.
bool IsPlainShortCut(int ShortCut);
// The name of a key code: "BkSp", "Tab", "Enter", "Esc", "Space", "PgUp", "PgDn", "End", "Home", "Left", "Up",
// "Right", "Down", "Ins", "Del", digits and letters as themselves, the numeric pad's digits as "0" to "9", "F1" to
// "F24", and the names of the other keys of a standard keyboard ("Num +", ";", "Caps Lock" ...); empty when the key
// has no name.
QString KeyCodeName(int Key);
// "Shift+Ctrl+Alt+<key name>" with the modifiers in that order; empty for 0 and for a key without a name.
QString ShortCutToText(int ShortCut);
// Leading "Shift+", "Ctrl+" (or "^") and "Alt+" in any order and case, then a key name compared without regard to
// case (the first code from 8 upwards whose name matches, so a numeric-pad digit reads as the digit key); 0 when
// nothing matches or the key name is missing.
int TextToShortCut(const QString &Text);
// The key code of a Qt key (with the keypad modifier for the numeric pad); 0 when the key has no code.
int QtKeyToKeyCode(int QtKey, Qt::KeyboardModifiers Modifiers);
// The Qt key of a key code; 0 when there is none.
int KeyCodeToQtKey(int Key);
// The shortcut value of a key event (0 when its key has no code).
int KeyEventToShortCut(const QKeyEvent *Event);
// The key sequence Qt shows and matches; empty for 0, for a value that is not valid and for a key without a Qt key.
QKeySequence ShortCutToKeySequence(int ShortCut);

// ---------------------------------------------------------------------------------------------------------------
// Linked controls.

enum class TLinkedKind { lkNone, lkMenuItem, lkToolbarItem, lkToolButton };

TLinkedKind LinkedKind(const QObject *Control);
// Marks a QAction as a toolbar item before it is placed on a toolbar.
void MarkToolbarItem(QAction *Item);
// A menu item with a submenu, or a toolbar item with a drop-down arrow.
bool HasSubItems(const QObject *Control);

// The part of a hint before '|' (the whole hint when it has none) and the part after it (likewise).
QString GetShortHint(const QString &Hint);
QString GetLongHint(const QString &Hint);

void SetControlCaption(QObject *Control, const QString &Caption);
// Tooltip := the short hint, status tip := the long hint; the whole hint is kept in "Hint".
void SetControlHint(QObject *Control, const QString &Hint);
QString ControlHint(const QObject *Control);
void SetControlChecked(QObject *Control, bool Checked);
void SetControlEnabled(QObject *Control, bool Enabled);
void SetControlVisible(QObject *Control, bool Visible);
// Menu and toolbar items only: the value in "ShortCut" and, when valid, the key sequence.
void SetControlShortCut(QObject *Control, int ShortCut);
int ControlShortCut(const QObject *Control);
// The index in "ImageIndex" and the picture of that index of Images (none for -1 or without Images).
void SetControlImageIndex(QObject *Control, int Index, const TImageList *Images);
int ControlImageIndex(const QObject *Control); // -1 when none was set
void SetControlTag(QObject *Control, qintptr Tag);
qintptr ControlTag(const QObject *Control);
void SetControlHelpContext(QObject *Control, qint32 Context);
qint32 ControlHelpContext(const QObject *Control);
// Toolbar items: 0 default, 1 text only, 2 text only in menus (a picture on the toolbar), 3 picture and text; also
// applied to the item's button on every toolbar that shows it.
void SetControlDisplayMode(QObject *Control, int Mode);
int ControlDisplayMode(const QObject *Control);
// The action whose reference the control's Tag holds; nil when the Tag holds anything else or that action is gone.
TAction_ *ActionOfControl(const QObject *Control);

// ---------------------------------------------------------------------------------------------------------------
// One action.

// The identifier under which an outside server changes the action's picture.
class TOwnerChangeImageInfo_ {
public:
    explicit TOwnerChangeImageInfo_(const QString &ID) : ID(ID) {}
    QString ID;
};

// An outside server draws the action's picture into Images (which starts with two blank pictures).
class TOwnerDrawInfo_ {
public:
    TOwnerDrawInfo_(const QString &ID, int Width, int Height);
    QString ID;
    TImageList Images;
};

class TAction_ {
public:
    // Reads one "Action" element (the data converter of the running load converts HelpID and the owner-drawn
    // picture's size, see TActions_::LoadFromNodeList).
    explicit TAction_(const QDomElement &Element);
    ~TAction_();
    TAction_(const TAction_ &) = delete;
    TAction_ &operator=(const TAction_ &) = delete;

    QString Name;         // looked up case-sensitively
    QString Caption;      // may be a language key between two '|' until Localize
    QString Category;
    bool CheckBox = false;
    bool Checked = false;
    QString Command;      // the kernel command the action runs
    qint32 CommandID = -1;
    qint32 CommandIndex = -1;
    QString Group;        // radio group; empty for none
    qint32 HelpID = 0;
    QString Image;        // name of a picture of the image catalogue
    TImage_ *ImageObject = nullptr;
    QString Languages = QStringLiteral("all");
    QString List;         // a generated item list shown in the action's place ("toolBars" ...)
    QString ShortHint;
    QString LongHint;
    std::unique_ptr<TOwnerChangeImageInfo_> OwnerChangeImage;
    std::unique_ptr<TOwnerDrawInfo_> OwnerDrawImage;
    int ShortCut = 0;
    qint32 Style = 0;     // display mode of linked toolbar items, 0..3
    qint32 Version = 65;
    qint32 MaxVersion = 0;
    bool Enabled = false;
    bool Visible = true;
    bool UserChanged = false;
    qint32 Flag = 0;      // user changes; bit 0: the shortcut was changed by the user
    // The controls that show the action (not owned; a control that was destroyed drops out by itself).
    QList<QPointer<QObject>> Linked;
    std::function<void(TAction_ *Sender)> OnChange;

    // ShortHint + "|" + LongHint.
    QString GetHint() const;

    // Appends the control and copies the action's state onto it (by its kind).
    void LinkControl(QObject *Control);
    // Appends the control without copying anything (builders that set the control up themselves).
    void AppendLinked(QObject *Control);
    void UnlinkControl(QObject *Control);
    // The linked controls that still exist.
    QList<QObject *> LinkedControls() const;
    int LinkedCount() const { return int(LinkedControls().size()); }
    // For items not kept in Linked: caption, hint, shortcut and visible.
    void CopyToItem(QObject *Item) const;

    // Each setter changes the field and copies it onto the linked controls, then fires OnChange.
    void SetChecked(bool Value);        // nothing when unchanged
    void SetEnabled(bool Value);        // nothing when unchanged
    void ForceEnabled(bool Value);      // always
    void SetImage(TImage_ *Value);      // nil clears the picture
    void RefreshVisible();
    void RefreshLinkedHints();
    // The picture again on every linked control (after the catalogue's toolbar pictures changed size).
    void RefreshLinkedImages();

    // ShortCut := Value; a valid value goes to the linked menu and toolbar items; the hints are set again.
    void SetShortCut(int Value);
    void SetUserChanged(bool Value) { UserChanged = Value; }
    // The linked menu and toolbar items get Value, or the action's own ShortCut when Value is negative.
    void ApplyShortCutToLinked(int Value);
    // The element's "ShortCut" attribute (text form); unreadable or not valid: 0.
    void ApplyStandardShortCut(const QDomElement &Element);
    // Nothing when Flag is 0; else BaseKey\Name gets "Flag" and (bit 0) "ShortCut".
    void SaveUserChangeToRegistry(const QString &BaseKey) const;
    // Nothing without a node or when Flag is 0; else appends <Action Name Flag ShortCut/>.
    void SaveUserChangeToXML(QDomElement ParentNode) const;

private:
    void DoChange();
    void PushImage(QObject *Control) const;
};

// ---------------------------------------------------------------------------------------------------------------
// Radio groups and categories.

class TGroup_ {
public:
    explicit TGroup_(const QString &Name) : Name(Name) {}
    QString Name;
    QList<TAction_ *> Actions; // not owned
};

// Sorted by name, duplicates accepted; each string's object is its owned TGroup_.
class TGroupList_ : public TStringList {
public:
    TGroupList_();
    ~TGroupList_() override;

    TGroup_ *GetGroup(int Index) const { return static_cast<TGroup_ *>(Objects(Index)); }
    // Appends the action to the group of its Group (made when missing); the group's index, -1 without a Group.
    int AddAction(TAction_ *Action);
    // Linear and case-sensitive; -1 when none.
    int IndexOfGroup(const QString &Name) const;
    TGroup_ *FindGroup(const QString &Name) const;
    // -1, -2, -3 ...: a new radio-group index for menus and toolbars.
    int NextGroupIndex() { return FGroupIndex--; }
    void Clear() override;
    // Takes the action out of every group.
    void RemoveAction(TAction_ *Action);

private:
    int FGroupIndex = -1;
};

class TAcCategory {
public:
    explicit TAcCategory(const QString &Name) : Name(Name) {}
    QString Name;
    QList<TAction_ *> Actions; // not owned
    // By caption without its first '&', in the user's locale, ignoring case.
    void SortByCaption();
};

class TAcCategories {
public:
    TAcCategories() = default;
    TAcCategories(const TAcCategories &) = delete;
    TAcCategories &operator=(const TAcCategories &) = delete;

    int Count() const { return int(FItems.size()); }
    TAcCategory *GetItem(int Index) const { return FItems.at(size_t(Index)).get(); }
    int Add(std::unique_ptr<TAcCategory> Category);
    // Case-insensitive; nil when none.
    TAcCategory *Find(const QString &Name) const;
    TAcCategory *FindOrAdd(const QString &Name);
    void Delete(int Index);
    void Clear() { FItems.clear(); }
    // Categories by name, and the actions of each by caption.
    void SortAll();

private:
    std::vector<std::unique_ptr<TAcCategory>> FItems;
};

// ---------------------------------------------------------------------------------------------------------------
// The registry.

// Where the user's own shortcuts are kept (current user).
inline const QString USERCHANGEDACTIONS_KEY = QStringLiteral("Software\\Mirel Software\\Mirel 2001\\UserChangedActions");

class TActions_ {
public:
    // The new registry becomes the current one (the one the keyboard hook consults).
    explicit TActions_(IActionsApplication *Application = nullptr);
    ~TActions_();
    TActions_(const TActions_ &) = delete;
    TActions_ &operator=(const TActions_ &) = delete;

    // The name index (case-sensitive; a name added twice finds the later action).
    TStringTree Names;
    TGroupList_ Groups;
    // The current language code (compared in lower case).
    QString Language = QStringLiteral("en");
    IActionsApplication *Application = nullptr;
    qint32 ProgramVersion = 95;
    bool HookInstalled = false;
    // The user keeps the shortcut changes in the project file rather than in the registry.
    bool SaveUserChangesInProject = false;
    std::function<void(TAction_ *Sender)> OnChange;

    // The most recently created registry that still exists (nil when none).
    static TActions_ *Current();

    // Frees every action (last first) and empties the name index and the groups.
    void Clear();
    int GetCount() const { return int(FActions.size()); }
    // In loading order.
    TAction_ *GetAction(int Index) const { return FActions.at(size_t(Index)).get(); }
    TAction_ *FindAction(const QString &Name) const;
    // The first in loading order whose Command equals the text (case-sensitive); nil for an empty text.
    TAction_ *FindByCommand(const QString &Command) const;

    // Adds every "Action" node of the list that has a parent; true when the list is not empty.
    bool LoadFromNodeList(const QList<QDomNode> &Nodes);
    bool LoadFromNodeList(const QDomNodeList &Nodes);
    // The project's "Actions" elements: their children in order, "Standard" loading the standard actions at that
    // place and "Action" adding one; then the "UserChanged" sections. True when ProjectNodes is not empty.
    bool LoadFromXML(const QList<QDomNode> &ProjectNodes, const QList<QDomNode> &StandardNodes);
    bool LoadFromXML(const QDomNodeList &ProjectNodes, const QDomNodeList &StandardNodes);
    // Reads the element and keeps the action when its version and language filters admit it; nil when not kept.
    TAction_ *AddAction(const QDomElement &Element);
    // True for the name of an action AddAction left out for another program version or language: menus and
    // toolbars that name it leave it out without a word.
    bool LeftOut(const QString &Name) const { return FLeftOut.contains(Name); }
    // Frees the action: it leaves the name index, its group and the list (its controls keep no link to it).
    void RemoveAction(TAction_ *Action);

    void AssignImages(const TImageList_ *Images);
    void Localize(IMRLanguageManager *LanguageManager);
    void ResolveCommands(IMRCommandList *CommandList);

    // The linked menu items (without submenus) and toolbar items (without drop-down arrows) of the action's group
    // are checked for the action and unchecked for the others; the actions' Checked fields stay.
    void SelectGroupAction(TAction_ *Action);
    void UnlinkControl(QObject *Control);
    void CopyToItem(QObject *Item, const QString &Name) const;
    void RefreshVisible();
    void RefreshHints() {}

    // Shortcuts.
    // The first in loading order with that shortcut; nil for 0 or none.
    TAction_ *FindByShortCut(int ShortCut) const;
    // Flags bit 0: Shift is a mask 1 Ctrl, 2 Shift, 4 Alt; otherwise key-state flags (4 Shift, 8 Ctrl).
    // 0 and the action's command, or E_INVALIDARG when no action has the shortcut.
    HRESULT CommandNameByShortcut(qint32 Flags, qint32 Shift, qint32 Key, QString &Command) const;
    // E_INVALIDARG for an unknown command; 0 with Shift = Key = 0 for an action without a shortcut.
    HRESULT ShortcutForCommand(qint32 Flags, const QString &Command, qint32 &Shift, qint32 &Key) const;
    // Plain shortcuts off the linked items (an edit control wants the keys) and back.
    void SuspendPlainShortCuts();
    void RestoreShortCuts();

    // User changes.
    // One "Action" element of a project's "UserChanged" section.
    void ApplyUserChange(const QDomElement &Element);
    // Resets the shortcuts to those of the given (standard) "Action" elements.
    void LoadUserChangesFromXML(const QList<QDomNode> &Nodes);
    void LoadUserChangesFromXML(const QDomNodeList &Nodes);
    void LoadUserChangesFromRegistry();
    void SaveUserChangesToRegistry() const;
    void SaveUserChangesToXML(QDomElement UserChangedNode) const;

    // The keyboard hook: 1 when it was already installed for this registry, else installs it and answers 0.
    qint32 StartHookShortcuts();
    // 1 when it was not installed for this registry, else removes it and answers 0.
    qint32 StopHookShortcuts();

private:
    std::vector<std::unique_ptr<TAction_>> FActions;
    QSet<QString> FLeftOut;
    void DoActionChange(TAction_ *Action);
    bool LanguageAllows(const QString &Languages) const;
};

// Whether the process's keyboard hook is installed (by any registry).
bool ShortcutHookActive();
