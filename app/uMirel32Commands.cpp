// The application's menus, popup menus and toolbars built from the project's XML, the commands its actions run
// through the kernel, and the enabled and checked states of the actions.
#include "app/fMain.h"
#include <QScopeGuard>
#include "outside/uXMLRead.h"
#include "app/uMirel32.h"
#include "foundation/uHTMLHelpHook.h"
#include "foundation/uDockObjects.h"
#include "foundation/fGetTemplate.h"
#include "mapwindows/uWindows.h"
#include "foundation/uActions.h"
#include "foundation/uClassesEx.h"
#include "mapwindows/uDBWindows.h"
#include "mapwindows/uMapWindows.h"
#include "foundation/uConvertTools.h"
#include "foundation/uImages.h"
#include "foundation/uPopupMenus.h"
#include "foundation/uToolBars.h"
#include "platform/uPlatformLog.h"
#include "platform/uSysUtils.h"
#include "outside/uMRCoClasses.h"
#include "platform/uModalRunner.h"
#include "platform/uRegistry.h"
#include "project/uMRProject.h"
#include "project/uMRFileList.h"
#include "project/uViewPorts.h"
#include "colour/fColorLists.h"
#include "colour/uColorLists.h"
#include "project/uCategories.h"
#include "project/uColorSymbolSett.h"
#include "projectdef/uProjectDef.h"
#include "project/fSubcategoryDialogs.h"
#include "automation/uDataTreeAuto.h"
#include "datatree/uDataTree.h"
#include "legend/uMapLegend.h"
#include "mapwindows/uMapWindow.h"
#include "outside/uMREditExecIntf.h"
#include "transfers/uSymbolLibs.h"

#include <QDockWidget>
#include <QDomDocument>
#include <QFile>
#include <QStringDecoder>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QMenuBar>
#include <QTimer>
#include <QKeySequence>
#include <QToolBar>

namespace {

const QString CRLF = QStringLiteral("\r\n");

// Passes right-button presses on a toolbar to the application.
class TToolDockMouseFilter : public QObject {
public:
    // The application is the filter's QObject parent as well as its target, so the filter is
    // destroyed with the application. LoadToolbarsFromXML relies on this too: it looks for an
    // existing filter among the application's children before it makes one.
    explicit TToolDockMouseFilter(TMirel32_ *Application) : QObject(Application), FApplication(Application) {}

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        // A press that showed the toolbars popup is not passed on to the main form (which would show its own).
        if (Event->type() == QEvent::MouseButtonPress)
            if (auto *widget = qobject_cast<QWidget *>(Watched)) {
                // The cast rests on the type test above: a MouseButtonPress event is a
                // QMouseEvent. The result goes straight back to Qt, where true ends the delivery
                // of the press and false lets the toolbar handle it as usual.
                const auto *mouse = static_cast<QMouseEvent *>(Event);
                return FApplication->OnToolDockMouseDown(widget, mouse->button(), mouse->modifiers(),
                                                         mouse->globalPosition().toPoint());
            }
        return false;
    }

private:
    TMirel32_ *FApplication;
};

// The list codes of the dynamic lists and the names the XML uses for them.
struct TListCode {
    const char *Name;
    // Negative, because the code is kept in a menu item's tag, where 0 stands for no list and an
    // ordinary item holds the address of its action.
    qint32 Code;
};
// The codes form the unbroken range -1 to -5, and FillListMenu recognises a list item by exactly
// that range. A new list needs an entry and a larger array size here, a wider range there, and a
// branch in FillOneListMenu.
const TListCode ListCodes[5] = {
    {"linkedFiles", -1}, {"projects", -2}, {"toolBars", -3}, {"viewPorts", -4}, {"windows", -5},
};

// Compares the names exactly, with case: "projects" gives -2, "Projects" gives 0.
// LoadMenuItemFromXML takes 0 as an unknown list and refuses the item.
qint32 ListCodeOf(const QString &Name)
{
    for (const TListCode &l : ListCodes)
        if (Name == QLatin1String(l.Name))
            return l.Code;
    return 0;
}

// A missing attribute and an empty one both come back as an empty string, so the callers cannot
// tell them apart and treat both as not given.
QString Attribute(const QDomElement &Element, const char *Name)
{
    return Element.attribute(QLatin1String(Name));
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Loading the menus

bool TMirel32_::LoadMainMenuFromXML(const QDomElement &Element)
{
    TMainF *mainForm = MainForm();
    if (!mainForm || Element.isNull())
        return false;
    // Counts every child node, comments and text included, so the logged number is a position in
    // the XML and not the number of submenus.
    int i = 0;
    for (QDomNode child = Element.firstChild(); !child.isNull(); child = child.nextSibling(), ++i) {
        Log(LOG_INFORMATION, 0, QStringLiteral("loadMainMenu: ") + QString::number(i));
        if (child.isElement() && child.nodeName() == QLatin1String("Submenu"))
            LoadSubmenuFromXML(child.toElement(), nullptr, true);
    }
    // Tells whether the menu bar holds anything, not whether this element added something: after a
    // first MainMenu element has filled the bar, an empty second one still gives true.
    return !mainForm->MainMenuBar->actions().isEmpty();
}

// Takes down what an earlier environment built and then adds the project's own actions; building
// the menus again is left to the caller. Menu items carry the address of their action in their
// tag, so the items leave the menus before the project's actions leave the registry.
void TMirel32_::BeginEnvironment(const QList<QDomElement> &ProjectActionElements)
{
    // ReportUnknownAction logs a name once until this set is emptied, so each new environment
    // reports its unknown actions afresh.
    UnknownActions.clear();
    // The menus: every submenu belongs to the menu bar (also those of popups); the popups stay (legends and
    // windows hold them) and lose their items. They go later, as a menu may be the one whose click got here.
    if (TMainF *mainForm = MainForm()) {
        for (QAction *item : mainForm->MainMenuBar->actions())
            mainForm->MainMenuBar->removeAction(item);
        for (QMenu *menu : mainForm->MainMenuBar->findChildren<QMenu *>(Qt::FindDirectChildrenOnly)) {
            // The menu lives on until the event loop runs its deferred deletion; hiding its item
            // at once keeps it from showing in the meantime.
            menu->menuAction()->setVisible(false);
            menu->deleteLater();
        }
    }
    if (PopupMenuList)
        for (int i = 0; i < PopupMenuList->Count(); ++i)
            if (TPopupMenuEx *popup = PopupMenuList->GetItem(i))
                for (QAction *item : popup->actions()) {
                    popup->removeAction(item);
                    // Only items the popup itself owns are deleted. The item of a submenu is owned
                    // by its QMenu, which hangs under the menu bar and goes with the menus above.
                    if (item->parent() == popup)
                        item->deleteLater();
                }
    // The toolbars built from XML; the main menu's bar and the custom toolbars stay.
    if (ToolBars)
        for (int i = ToolBars->Count() - 1; i >= 0; --i)
            if (TToolBarItem *bar = ToolBars->GetItem(i);
                bar && !bar->IsMainMenu && ToolBars->Names(i).startsWith(TOOLBAR_NAME_PREFIX, Qt::CaseInsensitive))
                ToolBars->Delete(i);
    TActions_ *actions = Actions();
    if (!actions)
        return;
    for (TAction_ *action : std::as_const(ProjectActions)) {
        // LastAction is a plain pointer, so it is cleared before the action it names is taken out
        // of the registry.
        if (LastAction == action)
            LastAction = nullptr;
        actions->RemoveAction(action);
    }
    ProjectActions.clear();
    // The project's own actions; a name the standard environment has already keeps the standard action.
    for (const QDomElement &section : ProjectActionElements)
        for (QDomElement e = section.firstChildElement(QStringLiteral("Action")); !e.isNull();
             e = e.nextSiblingElement(QStringLiteral("Action"))) {
            const QString name = e.attribute(QStringLiteral("Name"));
            // An action without a name is skipped here too and logged with the same text, only
            // with nothing after the colon.
            if (name.isEmpty() || actions->FindAction(name)) {
                Log(LOG_WARNING, 0, QStringLiteral("loadActions - the action is defined already: ") + name);
                continue;
            }
            // Just the actions that were really made are remembered. ProjectActions is the list
            // the next BeginEnvironment removes, so a standard action must not get into it.
            if (TAction_ *action = actions->AddAction(e))
                ProjectActions << action;
        }
    // Images and texts are assigned over the whole registry, which is needed only when an action
    // was added; the standard ones got theirs in LoadStandardEnvironment.
    if (!ProjectActions.isEmpty()) {
        actions->AssignImages(ImageCatalogue.get());
        actions->Localize(LanguageManager().get());
    }
}

void TMirel32_::ReportUnknownAction(const QString &Name)
{
    if (UnknownActions.contains(Name))
        return;
    // An action of another language or program version is left out of the menus on purpose.
    if (ActionList && ActionList->LeftOut(Name))
        return;
    // Recorded only after the test for actions left out on purpose, so the set holds just the
    // names that were really logged.
    UnknownActions.insert(Name);
    Log(LOG_WARNING, 0, QStringLiteral("loadMenus - unknown action: ") + Name);
}

// Finds or makes the popup that the element describes and appends the element's items to it. Name
// decides if it is given; otherwise the pair of Window and Filter does. Several elements for one
// popup therefore add up, and an element with neither Name nor Window is refused.
bool TMirel32_::LoadPopupMenusFromXML(const QDomElement &Element)
{
    // An element without children is turned away before the search, so it does not leave an empty
    // popup in the list.
    if (Element.isNull() || !Element.hasChildNodes() || !ImageCatalogue || !PopupMenuList)
        return false;
    const QString name = Attribute(Element, "Name");
    const QString window = Attribute(Element, "Window");
    const QString filter = Attribute(Element, "Filter");
    const auto newPopup = [this](const QString &Name) {
        auto *created = new TPopupMenuEx(MainForm());
        created->setObjectName(Name);
        PopupMenuList->Add(created);
        return created;
    };
    TPopupMenuEx *popup = nullptr;
    if (!name.isEmpty()) {
        const int index = PopupMenuList->IndexOfName(name);
        popup = index >= 0 ? PopupMenuList->GetItem(index) : nullptr;
        if (!popup)
            popup = newPopup(name);
    } else if (!window.isEmpty()) {
        popup = PopupMenuList->FindPopup(window, filter);
        if (!popup) {
            // The popup is named after its window kind, so popups of one window that differ only
            // in their filter share a name. ShowPopupMenuByName gathers popups by name and then
            // puts each Filter to the context object.
            popup = newPopup(window);
            popup->Filter = filter;
        }
    } else {
        return false;
    }
    LoadSubmenuFromXML(Element, popup, true);
    return true;
}

// Walks the XML depth first. A PopupMenu node pours its children into the given Parent; a Submenu
// node makes a QMenu of its own and hangs it under Parent or, without one, on the menu bar. False
// means that the node is of another kind or that the submenu's own item was refused.
bool TMirel32_::LoadSubmenuFromXML(const QDomElement &Node, QMenu *Parent, bool KeepImage)
{
    const QString nodeName = Node.nodeName();
    if (nodeName != QLatin1String("Submenu") && nodeName != QLatin1String("PopupMenu"))
        return false;
    TMainF *mainForm = MainForm();
    QMenu *target = nullptr;
    bool dropped = false;
    if (nodeName == QLatin1String("PopupMenu")) {
        Log(LOG_INFORMATION, 0, QStringLiteral("loadSubMenu: PopupMenu"));
        target = Parent;
    } else {
        // The menu bar owns each submenu, also one that appears inside a popup or another submenu.
        // BeginEnvironment depends on it: it finds the menus to discard as direct children of the
        // bar.
        auto *submenu = new QMenu(mainForm ? static_cast<QWidget *>(mainForm->MainMenuBar) : nullptr);
        QAction *item = submenu->menuAction();
        // KeepChecked is true because this item only opens a menu; the check state of an action it
        // names is not copied to it.
        if (LoadMenuItemFromXML(item, Node, true, KeepImage)) {
            submenu->setTitle(item->text());
            // The lists are filled each time the submenu opens, so windows, projects and the like
            // are up to date. For a submenu without list items FillListMenu finds no codes and
            // changes nothing.
            QObject::connect(submenu, &QMenu::aboutToShow, this, [this, submenu] { FillListMenu(submenu); });
            if (Parent)
                Parent->addMenu(submenu);
            else if (mainForm)
                mainForm->MainMenuBar->addMenu(submenu);
            Log(LOG_INFORMATION, 0, QStringLiteral("loadSubMenu: item = ") + item->text());
            target = submenu;
        } else {
            // The item goes with it, as a QMenu owns its menuAction.
            delete submenu;
            dropped = true;
        }
    }
    for (QDomNode child = Node.firstChild(); !child.isNull(); child = child.nextSibling()) {
        if (!child.isElement())
            continue;
        const QString name = child.nodeName();
        if (name == QLatin1String("Submenu")) {
            // A refused submenu does not take its nested submenus with it: they are loaded without
            // a parent and so land on the menu bar itself. Its plain items and separators are
            // skipped.
            LoadSubmenuFromXML(child.toElement(), dropped ? nullptr : target, false);
        } else if (dropped || !target) {
            continue;
        } else if (name == QLatin1String("Separator")) {
            target->addSeparator();
        } else if (name == QLatin1String("Item")) {
            // The menu is the item's QObject parent, and that is more than ownership:
            // BeginEnvironment deletes a popup's items only if the popup is their parent.
            auto *item = new QAction(target);
            if (LoadMenuItemFromXML(item, child.toElement(), false, false))
                target->addAction(item);
            else
                delete item;
        }
    }
    return !dropped;
}

// Turns one XML node into one of four kinds of item: a separator, an item bound to an action, a
// placeholder for a dynamic list, or the plain caption of a submenu. False means that the node
// fits none of them, or names an unknown action or list, and the caller deletes the item.
bool TMirel32_::LoadMenuItemFromXML(QAction *Item, const QDomElement &Node, bool KeepChecked, bool KeepImage)
{
    TActions_ *actions = Actions();
    if (!actions || !Item)
        return false;
    // Starts at 0, neither an action nor a list, which is what the item keeps if it turns out to
    // be a plain submenu caption.
    SetControlTag(Item, 0);
    const QString window = Attribute(Node, "Window");
    if (!window.isEmpty())
        AddToControlGroup(Item, window);
    if (Node.nodeName() == QLatin1String("Separator")) {
        Item->setText(QStringLiteral("-"));
        Item->setSeparator(true);
        return true;
    }
    QString caption = Attribute(Node, "Caption");
    // A caption may be a wrapped language key; the raw caption is passed along as the fallback
    // text.
    if (IsLangKeyText(caption))
        caption = GetLangText(UnwrapLangKey(caption), caption);
    qint32 helpId = 0;
    const QString helpText = Attribute(Node, "HelpID");
    // A number that cannot be converted counts as no help topic, whatever the converter left in
    // helpId.
    if (!helpText.isEmpty() && Converter && Converter->TextToInteger(helpText, helpId) != DC_OK)
        helpId = 0;
    SetControlHelpContext(Item, helpId);
    if (!caption.isEmpty())
        Item->setText(caption);

    const QString actionName = Attribute(Node, "Action");
    QString list = Attribute(Node, "List");
    TAction_ *action = nullptr;
    if (!actionName.isEmpty()) {
        action = actions->FindAction(actionName);
        if (!action) {
            ReportUnknownAction(actionName);
            return false;
        }
        // A list named by the action wins over the List attribute of the node.
        if (!action->List.isEmpty())
            list = action->List;
    }
    if (action && action->List.isEmpty()) {
        // A caption in the XML takes precedence over the action's own, so one action can read
        // differently in different menus.
        if (caption.isEmpty())
            Item->setText(action->Caption);
        if (!KeepImage) {
            // The catalogue's picture comes first, then the picture the kernel draws, and
            // otherwise the item is cleared of any image. An owner-drawn list holds its one
            // picture at index 0, which is why that index is fixed.
            if (action->ImageObject && action->ImageObject->Owner && action->ImageObject->ImageIndex >= 0)
                SetControlImageIndex(Item, action->ImageObject->ImageIndex,
                                     &action->ImageObject->Owner->SmallImages);
            else if (action->OwnerDrawImage)
                SetControlImageIndex(Item, 0, &action->OwnerDrawImage->Images);
            else
                SetControlImageIndex(Item, -1, nullptr);
        }
        if (!KeepChecked) {
            // An action in a group is checkable even if it is no check box by itself, so the
            // chosen member of the group can be marked.
            if (action->CheckBox || !action->Group.isEmpty())
                Item->setCheckable(true);
            Item->setChecked(action->Checked);
        }
        SetControlShortCut(Item, action->ShortCut);
        SetControlHint(Item, action->GetHint());
        SetControlDisplayMode(Item, action->Style);
        // Replaces the help number read from the node's HelpID above, also when the action's own
        // is 0.
        SetControlHelpContext(Item, action->HelpID);
        // The tag has three uses: the address of an action, a list code from -1 to -5, or the
        // complement of an index for an item from the kernel. The address is not an owning
        // reference, so the action has to stay alive as long as the item can be used.
        SetControlTag(Item, reinterpret_cast<qintptr>(action));
        Item->setObjectName(action->Name);
        Item->setEnabled(action->Enabled);
        // Qt emits triggered for a click or a call of trigger() but not for setChecked, so
        // bringing the check states up to date does not run commands.
        QObject::connect(Item, &QAction::triggered, this, [this, Item] { OnPopupItemClick(Item); });
        // Makes the item known to the action; UpdateOwnerDrawImage goes through these linked
        // controls to give them a newly drawn picture.
        action->AppendLinked(Item);
        return true;
    }
    if (list.isEmpty())
        return Node.nodeName() == QLatin1String("Submenu"); // a submenu may be a plain caption
    const qint32 code = ListCodeOf(list);
    if (code == 0)
        return false;
    // The text stands in only until the menu is opened. List="projects" gives the text
    // "<projects>" and the tag -2, and FillOneListMenu then finds the place by that tag and puts
    // the real entries there.
    Item->setText(QLatin1Char('<') + list + QLatin1Char('>'));
    SetControlTag(Item, code);
    if (action)
        SetControlHelpContext(Item, action->HelpID);
    return true;
}

bool TMirel32_::LoadToolbarsFromXML(const QDomElement &Element)
{
    Log(LOG_INFORMATION, 3, QStringLiteral("loadToolbarsFromXML"));
    if (!ToolBars)
        return false;
    bool result = false;
    try {
        // A null element loads nothing and the result stays false, but the mouse filter and the
        // registration of the main menu bar below are still dealt with.
        if (!Element.isNull())
            result = ToolBars->LoadFromXML(Element);
        // The filter has no meta-object of its own, so findChild would take any child: it is told by its type.
        TToolDockMouseFilter *filter = nullptr;
        for (QObject *child : children())
            if ((filter = dynamic_cast<TToolDockMouseFilter *>(child)))
                break;
        if (!filter)
            filter = new TToolDockMouseFilter(this);
        for (int i = 0; i < ToolBars->Count(); ++i)
            if (TToolBarItem *item = ToolBars->GetItem(i); item && item->Toolbar && !item->IsMainMenu) {
                // Toolbars that survived an earlier load already have the filter; taking it off
                // first leaves one registration, so a press is handled once.
                item->Toolbar->removeEventFilter(filter);
                item->Toolbar->installEventFilter(filter);
            }
        TMainF *mainForm = MainForm();
        // The main menu's bar is registered once, however often toolbars are loaded. Its
        // IsMainMenu mark keeps it from being deleted in BeginEnvironment and from appearing in
        // the toolbar list of FillOneListMenu.
        if (mainForm && ToolBars->IndexOfToolbar(mainForm->TBMainMenu) < 0) {
            const int index = ToolBars->Register(mainForm->TBMainMenu, QString());
            if (index >= 0)
                ToolBars->GetItem(index)->IsMainMenu = true;
        }
    } catch (...) {
        // Loading the toolbars swallows exceptions on purpose: the result is the loader's, and the toolbars built so
        // far stay.
    }
    return result;
}

// Works from the inside out: the nested submenus are judged before the one that holds them, so a
// submenu whose only content is hidden submenus is hidden as well. The item that opens Menu itself
// is left to the caller.
void TMirel32_::HideEmptySubmenus(QMenu *Menu)
{
    if (!Menu)
        return;
    for (QAction *item : Menu->actions()) {
        QMenu *sub = item->menu();
        if (!sub)
            continue;
        HideEmptySubmenus(sub);
        bool anyShown = false;
        // Separators do not count, so a submenu left with nothing but separators is treated as
        // empty.
        for (QAction *child : sub->actions())
            if (child->isVisible() && !child->isSeparator()) {
                anyShown = true;
                break;
            }
        // A list placeholder is filled when the submenu opens: it counts as shown.
        if (!anyShown)
            item->setVisible(false);
    }
}

// Does for the top level what HideEmptySubmenus does below it; a QMenuBar is no QMenu, so it
// cannot be handed to that method. It has to run after the menus are complete, or a submenu still
// waiting for its items would be hidden.
void TMirel32_::HideEmptyMainSubmenus()
{
    TMainF *mainForm = MainForm();
    if (!mainForm)
        return;
    for (QAction *item : mainForm->MainMenuBar->actions()) {
        QMenu *sub = item->menu();
        if (!sub)
            continue;
        HideEmptySubmenus(sub);
        bool anyShown = false;
        for (QAction *child : sub->actions())
            anyShown = anyShown || (child->isVisible() && !child->isSeparator());
        if (!anyShown)
            item->setVisible(false);
    }
}

// Runs whenever a submenu is about to show and before a popup is put together or shown.
void TMirel32_::FillListMenu(QMenu *Menu)
{
    if (!Menu)
        return;
    // Every list the menu holds is filled (the File menu holds the linked files and the recent projects).
    QList<qint32> codes;
    for (QAction *item : Menu->actions()) {
        const qintptr tag = ControlTag(item);
        // The lower bound keeps out tags that are no list codes. A code is taken once although
        // many items may carry it: after a list has been filled, each of its entries has the code.
        if (tag < 0 && tag >= -5 && !codes.contains(qint32(tag)))
            codes << qint32(tag);
    }
    // The codes are collected first because filling replaces items of the very menu that was
    // searched.
    for (const qint32 code : std::as_const(codes))
        FillOneListMenu(Menu, code);
}

// Replaces the run of items tagged with Code by fresh entries at the same place. With Open,
// <projects>, Exit the placeholder is at index 1 and the item after it is Exit; two projects give
// Open, first, second, Exit. The entries carry the code again, so the next opening finds and
// replaces them in the same way.
void TMirel32_::FillOneListMenu(QMenu *Menu, qint32 Code)
{
    try {
        QList<QAction *> items = Menu->actions();
        for (int i = 0; i < items.size(); ++i) {
            if (ControlTag(items.at(i)) != Code)
                continue;
            const qint32 code = Code;
            const qint32 help = ControlHelpContext(items.at(i));
            QAction *before = nullptr;
            // Looks for the first item behind the run, which marks where the new entries go. If
            // the list ends the menu it stays null, and QWidget::insertAction then appends.
            for (int j = i; j < items.size(); ++j)
                if (ControlTag(items.at(j)) != code) {
                    before = items.at(j);
                    break;
                }
            for (QAction *old : items)
                if (ControlTag(old) == code) {
                    Menu->removeAction(old);
                    // Deferred deletion keeps an old entry alive until control is back in the
                    // event loop, so a click still being handled can finish with it.
                    old->deleteLater();
                }
            QList<QAction *> entries;
            const auto add = [&](const QString &Caption) {
                auto *entry = new QAction(Caption, Menu);
                // Names the entry "_0", "_1" and so on by its place in the list, counted before it
                // is appended. Each entry can thus be traced back to its element, as long as no
                // element is skipped.
                entry->setObjectName(QStringLiteral("_") + QString::number(entries.size()));
                SetControlTag(entry, code);
                SetControlHelpContext(entry, help);
                entries.append(entry);
                return entry;
            };
            if (code == -2 && Options) {
                const QString current = Project ? Project->FileName : QString();
                TClosedData_ *closed = Options->Common()->ClosedData();
                for (int p = 0, n = 0; closed && p < closed->Count(); ++p) {
                    const QString path = closed->Strings(p);
                    // The open project is not offered. Because of this gap the hot keys count the
                    // entries shown, while the names count the stored list: with a, current, c the
                    // entry for c has the second hot key but the name "_2".
                    if (path.compare(current, Qt::CaseInsensitive) == 0)
                        continue;
                    QAction *entry = add(QStringLiteral("&") + TClosedData_::HotKeyChar(n++) + QStringLiteral("   ")
                                         + path);
                    // The name carries the entry's index in the recent-projects list.
                    entry->setObjectName(QStringLiteral("_") + QString::number(p));
                    QObject::connect(entry, &QAction::triggered, this, [this, entry] { RecentProjectMenuClick(entry); });
                }
                if (entries.isEmpty() && closed && closed->Count() > 0) {
                    // Only the current project: no entry at all.
                    for (QAction *e : std::as_const(entries))
                        Menu->insertAction(before, e);
                    return;
                }
            } else if (code == -3 && ToolBars) {
                for (int t = 0; t < ToolBars->Count(); ++t) {
                    TToolBarItem *bar = ToolBars->GetItem(t);
                    if (!bar || bar->IsMainMenu || !bar->Toolbar)
                        continue;
                    // The entry can outlive the toolbar, for example when a new environment
                    // deletes it; the guarded pointer then turns null and the click does nothing.
                    QPointer<QToolBar> toolbar = bar->Toolbar;
                    // A toolbar without a caption (one a project or the kernel made) is listed by its name.
                    const QString title = toolbar->windowTitle().trimmed();
                    QAction *entry = add(title.isEmpty() ? bar->Name() : title);
                    entry->setCheckable(true);
                    // isHidden tells whether the toolbar itself was hidden. isVisible would also
                    // be false while the main window is not shown, and the check mark would be
                    // wrong.
                    entry->setChecked(!toolbar->isHidden());
                    QObject::connect(entry, &QAction::triggered, this, [toolbar](bool Checked) {
                        if (toolbar)
                            toolbar->setVisible(Checked);
                    });
                }
            } else if (code == -1 && Project && Project->LinkedFiles()) {
                TMRFileList_ *files = Project->LinkedFiles();
                for (int f = 0; f < files->Count(); ++f) {
                    const TMRFileItem_ *file = files->GetItem(f);
                    QAction *entry = add(QFileInfo(file->FileName).fileName());
                    SetControlImageIndex(entry, file->ShellInfo.IconIndex, files->SmallImages);
                    QObject::connect(entry, &QAction::triggered, this, [this, entry] { LinkedFileMenuClick(entry); });
                }
            } else if (code == -4 && Project && Project->NamedViewPorts()) {
                TNamedViewPorts_ *ports = Project->NamedViewPorts();
                const ComPtr<IMRCSManager> cs = Kernel() ? Kernel()->csManager() : nullptr;
                for (int v = 0; v < ports->Count(); ++v) {
                    const TViewPort_ *port = ports->GetItem(v);
                    QString system = cs ? cs->csName(port->CoordSys) : QString();
                    // Without a coordinate system manager, or for a system it has no name for, the
                    // caption shows the number of the system instead.
                    if (system.isEmpty())
                        system = QString::number(port->CoordSys);
                    add(port->Description + QStringLiteral("  (1:") + FormatFloat(QStringLiteral("#,##0"), port->Scale)
                        + QStringLiteral(" - ") + system + QStringLiteral(")"));
                    QAction *entry = entries.last();
                    QObject::connect(entry, &QAction::triggered, this, [this, entry] { ViewPortMenuClick(entry); });
                }
            } else if (code == -5 && VariantList) {
                QWidget *active = ActiveMDIForm();
                for (int w = 0; w < VariantList->Count(); ++w) {
                    const TVariantListItem *entry = VariantList->GetItem(w);
                    QAction *item = add(VariantList->Strings(w));
                    qint32 image = -1;
                    try {
                        // Data that is no number, or that fails to convert, leaves -1: the window
                        // is still listed, just without a picture.
                        image = entry->Data.IsNumeric() ? entry->Data.AsInteger() : -1;
                    } catch (...) {
                        DebugLogException(QStringLiteral("TMirel32_.FillListMenu - window image"));
                    }
                    if (ImageCatalogue)
                        SetControlImageIndex(item, image, &ImageCatalogue->SmallImages);
                    QWidget *form = WindowListForm(entry->Value);
                    item->setCheckable(true);
                    // Entries whose id belongs to no map or database window have no form here and
                    // are shown unchecked.
                    item->setChecked(form && form == active);
                    // The id is captured and not the form: the window may be closed while the
                    // entry still exists, and ShowListedWindow looks the form up again at the
                    // click.
                    const OleVariant id = entry->Value;
                    QObject::connect(item, &QAction::triggered, this, [this, id] { ShowListedWindow(id); });
                }
            }
            if (entries.isEmpty()) {
                // An empty list is shown as one disabled entry. It gets the list code like the
                // others, so the next opening finds the place again.
                QAction *empty = add(GetLangText(QStringLiteral("miEmpty"), QStringLiteral("(empty)")));
                empty->setEnabled(false);
            }
            // Inserting each entry before the same following item keeps them in list order.
            for (QAction *e : std::as_const(entries))
                Menu->insertAction(before, e);
            // The whole run was replaced in one go, and items is now out of date, so the search
            // must not go on.
            return;
        }
    } catch (...) {
        // An error while the entries are collected is only logged, so the menu can still open with
        // its other items.
        DebugLogException(QStringLiteral("TMirel32_.FillOneListMenu"));
    }
}

QWidget *TMirel32_::ActiveMDIForm()
{
    TMainF *mainForm = MainForm();
    QMdiSubWindow *sub = mainForm ? mainForm->MDIClient->activeSubWindow() : nullptr;
    return sub ? sub->widget() : nullptr;
}

// Finds the form by working out the list id of each open window anew and comparing it, map windows
// first and then database windows. Null means that the window has been closed, or that the id
// belongs to a panel.
QWidget *TMirel32_::WindowListForm(const OleVariant &Id)
{
    for (int i = 0; MapWindows && i < MapWindows->Count(); ++i) {
        TMapWindow_ *window = MapWindows->Items(i);
        if (OleVariant(WindowListId(window)) == Id)
            return window->Form;
    }
    for (int i = 0; DBWindows && i < DBWindows->Count(); ++i) {
        TDBWindow_ *window = DBWindows->Items(i);
        if (OleVariant(WindowListId(window)) == Id)
            return window->Form;
    }
    return nullptr;
}

void TMirel32_::ShowListedWindow(const OleVariant &Id)
{
    TMainF *mainForm = MainForm();
    if (!mainForm)
        return;
    if (QWidget *form = WindowListForm(Id)) {
        for (QMdiSubWindow *sub : mainForm->MDIClient->subWindowList())
            if (sub->widget() == form) {
                // showNormal comes before the activation because the window may be minimised, and
                // activating alone would leave it so. The search goes by form because it is the
                // sub-window, not the form inside it, that the MDI area activates.
                sub->showNormal();
                mainForm->MDIClient->setActiveSubWindow(sub);
                return;
            }
        // Reached by a form that is not inside the MDI area; as a window of its own it is shown
        // and raised directly.
        form->show();
        form->raise();
        return;
    }
    // The data tree and the message list appear in the window list but are dock panels, so
    // WindowListForm does not find them and they are compared here.
    if (OleVariant(WindowListId(DataTree.get())) == Id)
        mainForm->tbDataTree->show();
    else if (OleVariant(WindowListId(MessageList.get())) == Id)
        mainForm->tbMessageList->show();
}

// ---------------------------------------------------------------------------------------------------------------
// Popup menus

TPopupMenuEx *TMirel32_::GetWindowPopupMenu(const QString &WindowKind)
{
    // Asks for the popup registered with an empty filter; the ones that depend on an object are
    // reached through ShowPopupMenuByName.
    return PopupMenuList ? PopupMenuList->FindPopup(WindowKind, QString()) : nullptr;
}

// Puts one popup together from all the popups of that name that the context object accepts, and
// shows it at the screen position X, Y. Without a Context no stored items are taken over, but
// ShowPopupMenu still lets the kernel add its own.
void TMirel32_::ShowPopupMenuByName(const QString &Name, qint32 X, qint32 Y, const ComPtr<IDispatch> &Context,
                                    const OleVariant &ContextValue)
{
    if (!PopupMenuList)
        return;
    QList<TPopupMenuEx *> popups;
    PopupMenuList->CollectByName(Name, popups);
    if (popups.isEmpty())
        return;
    // The previous composite is kept until the next one is wanted, since its items may still be
    // clicked after this method returns. Deleting it takes along the kernel items it owns; the
    // shared items belong to their source popups and survive.
    delete LastPopup.data();
    auto *popup = new TPopupMenuEx(MainForm());
    // Tells ShowPopupMenu not to fill the lists again: the list entries belong to the sources and
    // are filled below.
    popup->IsComposite = true;
    popup->setObjectName(Name);
    LastPopup = popup;
    if (Context) {
        // An object that filters its popups leaves out those whose filter text it answers 0.
        const ComPtr<IMRMenuFilter> filter = Context.query<IMRMenuFilter>();
        for (TPopupMenuEx *source : std::as_const(popups)) {
            qint32 wanted = 1;
            // Only a successful answer of 0 leaves the popup out. If the call fails, or the object
            // has no such interface, the popup is included.
            if (filter && SUCCEEDED(filter->TestCondition(OleVariant(source->Filter), wanted)) && wanted == 0)
                continue;
            FillListMenu(source); // its list items (windows, projects, ...) as they are now
            // The same QAction objects are put into the composite, not copies, so whatever
            // ShowPopupMenu does to their visibility or state applies to the source popup too.
            for (QAction *item : source->actions())
                popup->addAction(item);
        }
    }
    ShowPopupMenu(popup, X, Y, ContextValue);
}

// Brings a popup back to the state before it was last shown, by dropping the context and the items
// the kernel added.
void TMirel32_::ClearPopupMenu(TPopupMenuEx *Popup)
{
    if (!Popup)
        return;
    Popup->Data = OleVariant();
    SetControlTag(Popup, 0);
    // The three tests belong together. List entries have negative tags as well but lack the
    // KernelItem mark, and items shared from another popup have another parent; neither may be
    // deleted here.
    for (QAction *item : Popup->actions())
        if (ControlTag(item) < 0 && item->parent() == Popup && item->property("KernelItem").toBool()) {
            Popup->removeAction(item);
            delete item;
        }
}

void TMirel32_::ShowPopupMenu(TPopupMenuEx *Popup, qint32 X, qint32 Y, const OleVariant &Context)
{
    if (!Enabled() || !Popup)
        return;
    // Must come before the lists are filled. The kernel's items carry the tags -1, -2, -3 and so
    // on, the same numbers as the list codes, and FillListMenu would take leftovers of the last
    // showing for list entries.
    ClearPopupMenu(Popup);
    // Its list items (windows, projects, ...) as they are now, as the main menu's submenus fill theirs; a composite
    // popup shares its sources' items, which were filled when it was put together.
    if (!Popup->IsComposite)
        FillListMenu(Popup);
    Popup->Data = Context;
    // Numbers this showing. The number goes to the kernel with the request, is stored as the
    // popup's tag below, and is handed back by OnPopupItemClick together with the clicked item.
    const qint32 counter = ++PopupCounter;
    OleVariant result(qint32(-1));
    OleVariant captions, images, flags;
    qint32 cont = 1;
    try {
        if (KernelIntf)
            OleCheck(KernelIntf->popupMenu(Context, X, Y, result, captions, images, flags, counter, cont));
    } catch (const std::exception &e) {
        // A failing kernel does not stop the popup: it is shown with the application's own items.
        Log(LOG_ERROR, 0, QStringLiteral("popupMenu - error: ") + ExceptionMessage(e));
    }
    if (result.BaseType() == VT_I4 && cont != 0)
        AddKernelPopupItems(Popup, captions, images, flags);
    // The kernel's answer is the lowest CommandID to show; -1 sets no limit. With a limit of 5 an
    // action numbered 3 is hidden and those numbered 5 and 7 are shown, as is an action with the
    // CommandID -1.
    qint32 limit = -1;
    try {
        limit = result.IsNumeric() ? qint32(result.AsInteger()) : -1;
    } catch (...) {
        DebugLogException(QStringLiteral("TMirel32_.ShowPopupMenu - item limit"));
    }
    // While a command is running the user may want a short menu. All items with an action and all
    // submenus are then hidden, which leaves mainly what the kernel added for that command.
    const bool shortMenu = Options && Options->Edit()->ShortContextMenu() && ActiveCommandLevel() >= 0;
    const qint32 level = ActiveCommandLevel();
    for (QAction *item : Popup->actions()) {
        TAction_ *action = ActionOfControl(item);
        if (!action) {
            if (shortMenu && item->menu())
                item->setVisible(false);
            continue;
        }
        const bool visible = !shortMenu && (action->CommandID == -1 || action->CommandID >= limit);
        item->setVisible(visible);
        if (visible) {
            // Each action is evaluated in its own try block, so one failing state query does not
            // leave the rest stale.
            try {
                UpdateChecked(action);
                UpdateEnabled(action, level);
            } catch (...) {
                DebugLogException(QStringLiteral("TMirel32_.ShowPopupMenu - action state"));
            }
        }
    }
    SetControlTag(Popup, counter);
    // A popup with nothing visible is not opened at all.
    if (VisibleItemCount(Popup) > 0) {
        HideEmptySubmenus(Popup);
        // popup() returns at once and does not wait for a choice. The context and the counter
        // therefore stay in the popup for the click, and are cleared only when it is next shown.
        Popup->popup(QPoint(X, Y));
    }
}

void TMirel32_::AddKernelPopupItems(TPopupMenuEx *Popup, const OleVariant &Captions, const OleVariant &Images,
                                    const OleVariant &Flags)
{
    // Three arrays of one non-zero length: texts, texts and unsigned 32-bit numbers; any other shape adds nothing.
    if (!Captions.IsArray() || !Images.IsArray() || !Flags.IsArray() || Captions.BaseType() != VT_BSTR
        || Images.BaseType() != VT_BSTR || Flags.BaseType() != VT_UI4)
        return;
    const qint32 n = Captions.ElementCount();
    // The three arrays are read in step, so unequal lengths are rejected before the first element
    // is taken.
    if (n <= 0 || Images.ElementCount() != n || Flags.ElementCount() != n)
        return;
    const auto translate = [this](const QString &Text) {
        return IsLangKeyText(Text) ? GetLangText(UnwrapLangKey(Text), Text) : Text;
    };
    for (qint32 i = 0; i < n; ++i) {
        const QString caption = Captions.GetElement(i).AsString();
        const QString image = Images.GetElement(i).AsString();
        const quint32 flag = quint32(Flags.GetElement(i).AsInteger());
        auto *item = new QAction(Popup);
        // A caption may have two parts divided by a tab: "Delete\tRemoves the object" shows Delete
        // and uses the rest as the hint. The image text is built the same way, as the image name
        // and then the shortcut. Each part of the caption is translated by itself.
        const qsizetype tab = caption.indexOf(QLatin1Char('\t'));
        const QString text = translate(tab < 0 ? caption : caption.left(tab));
        if (text == QLatin1String("-")) {
            item->setSeparator(true);
        } else {
            item->setText(text);
            if (tab >= 0) {
                const QString hint = translate(caption.mid(tab + 1));
                // Both halves around the bar get the same text, as the kernel sends only one.
                SetControlHint(item, hint + QLatin1Char('|') + hint);
            }
            const qsizetype imageTab = image.indexOf(QLatin1Char('\t'));
            const QString imageName = imageTab < 0 ? image : image.left(imageTab);
            const qint32 index = ImageCatalogue ? ImageCatalogue->GetImageIndex(imageName) : -1;
            SetControlImageIndex(item, index, ImageCatalogue ? &ImageCatalogue->SmallImages : nullptr);
            if (imageTab >= 0)
                item->setShortcut(QKeySequence(image.mid(imageTab + 1)));
            // Bit 1 enables the item, bit 2 makes it checkable and checked, bit 4 makes it
            // checkable with a group number of its own. So 3 is an enabled, checked item and 4 a
            // disabled, unchecked one that has a group.
            item->setEnabled((flag & 1) != 0);
            if (flag & 2 || flag & 4)
                item->setCheckable(true);
            item->setChecked((flag & 2) != 0);
            if (flag & 4 && ActionList)
                item->setProperty("GroupIndex", ActionList->Groups.NextGroupIndex());
            QObject::connect(item, &QAction::triggered, this, [this, item] { OnPopupItemClick(item); });
        }
        // The complement of the index is negative for each index, 0 included: 0 gives -1 and 2
        // gives -3. Separators are numbered too, so a tag always leads back to the item's position
        // in the kernel's arrays.
        SetControlTag(item, ~qintptr(i));
        // Tells the item from list entries with the same negative tags; both OnPopupItemClick and
        // ClearPopupMenu depend on this mark.
        item->setProperty("KernelItem", true);
        Popup->addAction(item);
    }
}

// Handles the clicks of menu items of both origins. The kernel's own items go back to the kernel,
// the others run the action stored in their tag.
void TMirel32_::OnPopupItemClick(QAction *Item)
{
    if (!Item)
        return;
    auto *popup = qobject_cast<TPopupMenuEx *>(Item->parent());
    const qintptr tag = ControlTag(Item);
    if (popup && tag < 0 && Item->property("KernelItem").toBool()) {
        // ~tag undoes the complement made in AddKernelPopupItems, so -3 becomes index 2 again.
        // With it go the context and the number of the showing, both kept in the popup since
        // ShowPopupMenu.
        if (KernelIntf)
            KernelIntf->popupItemClick(popup->Data, qint32(~tag), qint32(ControlTag(popup)));
        return;
    }
    if (TAction_ *action = ActionOfControl(Item))
        RunAction(action);
}

void TMirel32_::OnToolbarItemClick(QAction *Item)
{
    if (TAction_ *action = ActionOfControl(Item))
        RunAction(action);
}

// ---------------------------------------------------------------------------------------------------------------
// Commands and action states

void TMirel32_::RunAction(TAction_ *Action)
{
    // Runs an action's command in the kernel and shows any error to the user. Null is accepted: it
    // clears LastAction and does nothing else.
    if (Action)
        Log(LOG_INFORMATION, 0, QStringLiteral("Start action: ") + Action->Name);
    TActions_ *actions = Actions();
    if (!actions)
        return;
    LastAction = Action;
    if (!Action || Action->Command.isEmpty())
        return;
    const QString command = Action->Command;
    const QString message = FormatMessage(GetLangText(QStringLiteral("msErrorInCommand"),
                                                      QStringLiteral("Error in command %s")),
                                          {command});
    try {
        // The group's selection is moved before the command runs, so that the command meets the
        // new choice already marked.
        if (!Action->Group.isEmpty())
            actions->SelectGroupAction(Action);
        qint32 result = 0;
        // Two kinds of failure are told apart. A failed call makes OleCheck throw and ends in the
        // handler below; a call that worked but returns a result other than 0 is an error of the
        // command itself, whose text the kernel keeps.
        OleCheck(KernelIntf->executeCommand(command, 0, result));
        if (result == 0) {
            // Only the action that ran is evaluated here; the others get their states from
            // UpdateActions.
            UpdateChecked(Action);
            UpdateEnabled(Action, ActiveCommandLevel());
        } else {
            QString error;
            KernelIntf->lastErrorText(error);
            ShowMsg(16, 0, message + CRLF + error, GetLangText(QStringLiteral("txError"), QStringLiteral("Error")),
                    QString());
        }
    } catch (const std::exception &e) {
        ShowMsg(16, 0, message + CRLF + ExceptionMessage(e),
                GetLangText(QStringLiteral("txError"), QStringLiteral("Error")), QString());
    }
}

// Runs a command by its name, without an action and so without any check or enabled state to
// update. It returns the command's own result, where 0 is success, or 1 if the call itself failed;
// in both error cases the user has already been shown a message.
qint32 TMirel32_::RunCommand(const QString &Name)
{
    const QString message = FormatMessage(GetLangText(QStringLiteral("msErrorInCommand"),
                                                      QStringLiteral("Error in command %s")),
                                          {Name});
    try {
        qint32 result = 0;
        OleCheck(KernelIntf->executeCommand(Name, 0, result));
        if (result != 0) {
            QString error;
            KernelIntf->lastErrorText(error);
            ShowMsg(16, 0, message + CRLF + error, GetLangText(QStringLiteral("txError"), QStringLiteral("Error")),
                    QString());
        }
        return result;
    } catch (const std::exception &e) {
        ShowMsg(16, 0, message + CRLF + ExceptionMessage(e),
                GetLangText(QStringLiteral("txError"), QStringLiteral("Error")), QString());
        return 1;
    }
}

void TMirel32_::UpdateChecked(TAction_ *Action)
{
    if (!Action || Action->Command.isEmpty() || !Action->CheckBox || !KernelIntf)
        return;
    // Refreshing the kernel's objects for the active window is done once per pass over the
    // actions. Within a pass the first call sets the flag and the later ones skip the refresh;
    // outside a pass ActionsPass is false, so the flag stays false and each call refreshes.
    if (!ActiveWindowObjectsFresh) {
        RefreshKernelObjects(QStringLiteral("mapWindows.activeMapWindow"));
        ActiveWindowObjectsFresh = ActionsPass;
    }
    // Here 0 means checked. Starting from 1 gives an unchecked action if the kernel leaves the
    // value alone.
    qint32 state = 1;
    OleCheck(KernelIntf->commandChecked(Action->Command, state));
    Action->SetChecked(state == 0);
}

void TMirel32_::UpdateEnabled(TAction_ *Action, qint32 Level)
{
    if (!Action)
        return;
    // An action without a command has nothing to ask the kernel about and is simply available.
    if (Action->Command.isEmpty()) {
        Action->SetEnabled(true);
        return;
    }
    try {
        qint32 state = 1;
        OleCheck(KernelIntf->commandEnabled(Action->Command, state));
        // The value 1 means disabled, and it is also the starting value, so an action the kernel
        // says nothing about is disabled.
        bool enabled = state != 1;
        if (Level >= 0)
            enabled = enabled && (Action->CommandID == -1 || Level <= Action->CommandID);
        Action->SetEnabled(enabled);
    } catch (const std::exception &e) {
        // The error goes to the log and the action keeps the enabled state it had, so the pass
        // over the other actions can go on.
        WriteLog(LOG_ERROR, 0,
                 QStringLiteral("SetEnableAction: ") + Action->Command + QStringLiteral(" error: ") + ExceptionMessage(e),
                 Source, 0, 0);
    }
}

// Gives the level of the running command, or -1 if there is no kernel, the query fails or no
// command is active. UpdateEnabled and ShowPopupMenu take any negative value as no command
// running.
qint32 TMirel32_::ActiveCommandLevel()
{
    if (!KernelIntf)
        return -1;
    qint32 index = -1;
    if (FAILED(KernelIntf->activeCommand(index)) || index < 0)
        return -1;
    qint32 level = -1;
    KernelIntf->activeCommandLevel(level);
    return level;
}

void TMirel32_::UpdateActions()
{
    TActions_ *actions = Actions();
    // ActionsUpdated makes repeated calls cheap: whoever changes something that affects the states
    // clears it, and the next call does the work.
    if (ActionsUpdated || Closing || Loading || !Enabled() || !actions)
        return;
    // Serves as a lock for the length of the pass. The kernel is called for each action, and a
    // call that leads back here or to UpdateActionsByName returns at once.
    Loading = true;
    const qint32 level = ActiveCommandLevel();
    ActionsPass = true;
    // Ends the pass on every way out, including the early return below. A flag left set would make
    // later calls of UpdateChecked skip their refresh and ask about the wrong window.
    const auto ended = qScopeGuard([this] { ActionsPass = ActiveWindowObjectsFresh = false; });
    for (int i = 0; i < actions->GetCount(); ++i) {
        if (Closing) {
            Loading = false;
            return;
        }
        try {
            TAction_ *action = actions->GetAction(i);
            UpdateChecked(action);
            UpdateEnabled(action, level);
        } catch (...) {
            DebugLogException(QStringLiteral("TMirel32_.UpdateActions"));
        }
    }
    Loading = false;
    // Set only after a complete pass; one broken off by closing leaves the states marked as stale.
    ActionsUpdated = true;
}

// Evaluates just the named actions, regardless of ActionsUpdated and without changing it: a full
// pass that is still due remains due.
void TMirel32_::UpdateActionsByName(const QStringList &Names)
{
    TActions_ *actions = Actions();
    if (Names.isEmpty() || Closing || Loading || !Enabled() || !actions)
        return;
    const qint32 level = ActiveCommandLevel();
    ActionsPass = true;
    const auto ended = qScopeGuard([this] { ActionsPass = ActiveWindowObjectsFresh = false; });
    int matched = 0;
    // Stops as soon as as many actions have matched as names were given, which counts on action
    // names being unique. A name that is not registered makes the loop run to the end.
    for (int i = 0; i < actions->GetCount() && matched < Names.size() && !Closing; ++i) {
        TAction_ *action = actions->GetAction(i);
        if (!Names.contains(action->Name))
            continue;
        ++matched;
        try {
            UpdateChecked(action);
            UpdateEnabled(action, level);
        } catch (...) {
            DebugLogException(QStringLiteral("TMirel32_.UpdateActionsByName"));
        }
    }
}

// Switches the whole user interface on or off. Bit 1 chooses on, bit 2 includes the cursor: 2
// disables with the hourglass, 3 enables and takes it away again, 0 and 1 do the same without
// touching the cursor. As the cursor is pushed and popped, a call with 2 needs a matching one with
// 3.
void TMirel32_::EnableApplication(qint32 Flags)
{
    TMainF *mainForm = MainForm();
    const auto setControls = [this, mainForm](bool Value) {
        if (!mainForm)
            return;
        if (ToolBars)
            for (int i = 0; i < ToolBars->Count(); ++i)
                if (TToolBarItem *item = ToolBars->GetItem(i); item && item->Toolbar)
                    item->Toolbar->setEnabled(Value);
        mainForm->MainMenuBar->setEnabled(Value);
        for (QDockWidget *dock : mainForm->findChildren<QDockWidget *>(Qt::FindDirectChildrenOnly))
            dock->setEnabled(Value);
    };
    if (Flags & 1) {
        UIState = Flags;
        setControls(true);
        // The stored flags and the cleared ActionsUpdated have to come before UpdateActions, which
        // does nothing while Enabled() is false or the states count as current. This pass is what
        // brings back the states that disabling wiped out.
        ActionsUpdated = false;
        UpdateActions();
        if (Flags & 2)
            PopCursor();
    } else {
        if (Flags & 2)
            PushCursor(crHourGlass);
        // The actions are switched off directly, without asking the kernel. Their former states
        // are not saved but worked out anew on enabling.
        if (TActions_ *actions = Actions())
            for (int i = 0; i < actions->GetCount(); ++i)
                actions->GetAction(i)->SetEnabled(false);
        setControls(false);
        UIState = Flags;
    }
}

// ---------------------------------------------------------------------------------------------------------------
// The standard environment

void TMirel32_::RegisterApplicationCommands()
{
    // Makes the application's own functions known to the kernel as commands, so that menus,
    // toolbars and RunCommand reach them by name in the same way as the kernel's commands.
    const ComPtr<IMRCommandManager> manager = KernelIntf ? KernelIntf->commandManager() : nullptr;
    if (!manager)
        return;
    const auto add = [&manager](const QString &Name, std::function<void()> Run, std::function<bool()> Checked = {},
                                std::function<bool()> Enabled = {}) {
        TKernelCommand command;
        command.Name = Name;
        // The wrapped function returns nothing, so the command reports 0, success, once it has
        // run. A function that can fail therefore has to tell the user itself.
        command.Execute = [Run](qint32, QString &) {
            Run();
            return 0;
        };
        command.Checked = std::move(Checked);
        command.Enabled = std::move(Enabled);
        manager->registerCommand(command);
    };
    add(QStringLiteral("tileHorizontal"), [this] { tileHorizontal(); });
    add(QStringLiteral("tileVertical"), [this] { tileVertical(); });
    add(QStringLiteral("cascade"), [this] { cascade(); });
    add(QStringLiteral("arrangeIcons"), [this] { arrangeIcons(); });
    // Goes through close(), so the main form's close handling can still refuse.
    add(QStringLiteral("exit"), [this] {
        if (TMainF *mainForm = MainForm())
            mainForm->close();
    });
    // Project lifecycle.
    add(QStringLiteral("newProject"), [this] { PostOpenProject(QString(), true); });
    // Chooses a template and passes its file on with the flag true, which asks for a new project;
    // openProject passes false for an existing one. An index outside the template list, as after a
    // cancelled dialog, does nothing.
    add(QStringLiteral("newProjectByTemplate"), [this] {
        if (!Templates)
            return;
        TTemplateDialogContext context;
        context.Templates = Templates.get();
        context.LanguageManager = LanguageManager().get();
        context.AddMessage = [this](quint32 Type, int Style, const QString &Text, const QString &Caption,
                                    const QString &More) { return ShowMsg(Type, Style, Text, Caption, More); };
        const int index = ChooseTemplate(GetMainForm(), context);
        if (index >= 0 && index < Templates->Count())
            PostOpenProject(Templates->Items(index)->FileName, true);
    });
    add(QStringLiteral("openProject"), [this] {
        QString name;
        if (ChooseProjectFile(false, name))
            PostOpenProject(name, false);
    });
    add(QStringLiteral("saveProject"), [this] { SaveCurrentProject(); });
    add(QStringLiteral("saveProjectAs"), [this] { SaveCurrentProjectAs(); });
    // Closes the project the way an open of another one does: a running command refuses it, a modified project
    // is asked about; the program then waits without a project until one is opened or made.
    add(QStringLiteral("closeProject"), [this] {
        // The states are refreshed only if the project was really closed; otherwise nothing has
        // changed.
        if (CloseCurrentProject())
            UpdateActions();
    }, {}, [this] { return Project != nullptr; });
    // The event viewer over this run's log file.
    add(QStringLiteral("showLogFile"), [this] { ShowEventViewer(); });
    add(QStringLiteral("editUserToolbar"), [this] { EditUserToolbar(); });
    // The project's own windows and dialogs, each reached from a menu of the standard environment.
    const auto projectOpen = [this] { return Project != nullptr; };
    // The enabled test and the command run at different times, so the project is checked again
    // when the command is carried out.
    add(QStringLiteral("setProjectPropertiesByDialog"), [this] {
        if (Project)
            Project->SetPropertiesByDialog();
    }, {}, projectOpen);
    add(QStringLiteral("showLinkedFiles"), [this] {
        if (Project)
            Project->ShowLinkedFiles();
    }, {}, projectOpen);
    add(QStringLiteral("editProjectDef"), [this] {
        if (Project)
            Project->EditProjectDef();
    }, {}, projectOpen);
    add(QStringLiteral("editCategories"), [this] { EditCategoriesByDialog(); }, {}, projectOpen);
    add(QStringLiteral("showExpressList"), [this] {
        QString text;
        QString name;
        ShowExpressList(0, nullptr, OleVariant(), QString(), text, name);
    }, {}, projectOpen);
    add(QStringLiteral("showColorTransfersWindow"), [this] { ShowColorTransfersWindow(); }, {}, projectOpen);
    add(QStringLiteral("showSymbolTransfersWindow"), [this] { ShowSymbolTransfersWindow(); }, {}, projectOpen);
    add(QStringLiteral("showStyleTransfersWindow"), [this] { ShowStyleTransfersWindow(); }, {}, projectOpen);
    add(QStringLiteral("showSymbolLibsWindow"), [this] { ShowSymbolLibsWindow(); }, {}, projectOpen);
    add(QStringLiteral("showStyleLibsWindow"), [this] { ShowStyleLibsWindow(); }, {}, projectOpen);
    // The colour lists window previews a list's first colours; a list made, edited or deleted there marks the
    // project modified, a look without a change does not.
    add(QStringLiteral("showColorLists"), [this] {
        TColorLists_ *lists = Project ? Project->ColorLists() : nullptr;
        if (!lists)
            return;
        // Writes the lists to XML without indentation, so that two states can be compared as plain
        // text. This catches a change of any kind that SaveToXML writes.
        const auto snapshot = [lists] {
            QDomDocument document;
            QDomElement root = document.createElement(QStringLiteral("ColorLists"));
            document.appendChild(root);
            lists->SaveToXML(root, false);
            return document.toString(-1);
        };
        const QString before = snapshot();
        PickColorListByDialog(MainForm(), lists, LanguageManager().get(), 16);
        // The order of the tests matters: the second snapshot reads lists, which belongs to the
        // project, so the project has to be there first.
        if (Project && snapshot() != before)
            MarkProjectModified();
    }, {}, projectOpen);
    add(QStringLiteral("systemOptions"), [this] {
        if (Options)
            Options->EditByDialog(0);
    });
    // Opening data: a dialog chooses the sources (needs an open project).
    for (const QString &name : OpenDataCommandNames())
        add(name, [this, name] { OpenDataByDialog(name); }, {}, [this] { return Project && DataTree; });
    // The contents of the help folder next to the program; enabled while that folder exists.
    add(QStringLiteral("help"), [this] {
        if (HelpHook)
            HelpHook->ShowContents();
    }, {}, [this] { return HelpHook && QFileInfo(HelpHook->HelpFile).isDir(); });
    RegisterAboutCommands();
    RegisterKDGCommands();
    // The legend manager of the active map window.
    add(QStringLiteral("setMapLegendItemsByDialog"), [this] {
        if (TMapWindow_ *window = ActiveMapWindow(); window && window->Legend)
            window->Legend->ShowLegendManager();
    }, {}, [this] { return ActiveMapWindow() != nullptr; });
    RegisterMapWindowCommands();
    RegisterLegendCommands();
    // From here on the commands need the main form's panels and actions. Without a main form the
    // method ends, and those commands are not registered.
    TMainF *mainForm = MainForm();
    if (!mainForm)
        return;
    // A panel command works on what the user sees: it brings a panel that is not showing (hidden, or a page behind
    // another in its group) into view, and hides one that shows.
    const auto panel = [&](const QString &Name, QDockWidget *Dock) {
        // The command stays registered with the kernel and may outlast the panel, so it holds a
        // guarded pointer and tests it at each use.
        QPointer<QDockWidget> dock = Dock;
        add(Name, [this, dock] {
            if (!dock)
                return;
            // A panel the dock manager knows is switched by the manager, which also knows about
            // groups; any other dock is simply shown or hidden.
            if (DockManager && DockManager->Panels->FindByControl(dock))
                DockManager->TogglePanel(1, dock);
            else
                dock->setVisible(dock->isHidden());
        }, [this, dock] {
            if (!dock)
                return false;
            if (DockManager && DockManager->Panels->FindByControl(dock))
                return DockManager->IsPanelShowing(dock);
            return !dock->isHidden();
        });
    };
    panel(QStringLiteral("showDataTree"), mainForm->tbDataTree);
    panel(QStringLiteral("showCategories"), mainForm->tbCategories);
    panel(QStringLiteral("showMessageList"), mainForm->tbMessageList);
    panel(QStringLiteral("showSnapPanel"), mainForm->tbSnap);
    panel(QStringLiteral("showLinParamsPanel"), mainForm->tbLinParams);
    panel(QStringLiteral("showEditParamsPanel"), mainForm->tbEditParams);
    add(QStringLiteral("setAeroMirelByDialog"), [this] { EditAeroMirelByDialog(); });
    add(QStringLiteral("messageListClear"), [mainForm] { mainForm->acMessageListClear->trigger(); });
    add(QStringLiteral("messageListToClipboard"), [mainForm] { mainForm->acMessageListToClipboard->trigger(); });
    RegisterServiceCommands();
}

bool TMirel32_::LoadStandardEnvironment()
{
    // Builds the interface from the XML in an order each step needs: images, actions, their
    // pictures, texts and command data, then menus and toolbars. LoadMenuItemFromXML copies
    // caption, image and state from the actions, so they have to be finished before the first menu
    // is read.
    if (!XMLDocument)
        return false;
    const QDomElement root = XMLDocument->documentElement();
    if (root.isNull())
        return false;
    try {
        if (!ImageCatalogue) {
            ImageCatalogue = std::make_unique<TImageList_>();
            ImageCatalogue->SetPathResolver(KernelIntf ? KernelIntf->substPathManager() : nullptr);
        }
        // Finds Image elements at any depth of the document, whereas the Actions sections below
        // are read only directly under the root.
        ImageCatalogue->LoadFromNodeList(root.elementsByTagName(QStringLiteral("Image")));
        if (!ActionList)
            ActionList = std::make_unique<TActions_>(ActionsApplication());
        QList<QDomNode> actionNodes;
        for (QDomElement e = root.firstChildElement(QStringLiteral("Actions")); !e.isNull();
             e = e.nextSiblingElement(QStringLiteral("Actions")))
            actionNodes.append(e);
        ActionList->LoadFromXML(actionNodes, {});
        ActionList->AssignImages(ImageCatalogue.get());
        ActionList->Localize(LanguageManager().get());
        if (KernelIntf)
            ActionList->ResolveCommands(KernelIntf->commandList().get());
        // If there is no Menu element this is a null element, which has no children, so both loops
        // end without doing anything.
        const QDomElement menu = root.firstChildElement(QStringLiteral("Menu"));
        for (QDomElement m = menu.firstChildElement(QStringLiteral("MainMenu")); !m.isNull();
             m = m.nextSiblingElement(QStringLiteral("MainMenu")))
            LoadMainMenuFromXML(m);
        for (QDomElement p = menu.firstChildElement(QStringLiteral("PopupMenus")); !p.isNull();
             p = p.nextSiblingElement(QStringLiteral("PopupMenus")))
            for (QDomElement popup = p.firstChildElement(QStringLiteral("PopupMenu")); !popup.isNull();
                 popup = popup.nextSiblingElement(QStringLiteral("PopupMenu")))
                LoadPopupMenusFromXML(popup);
        if (StatusBar)
            StatusBar->OnPanelDblClick = [this](QObject *, int Index) { OnStatusPanelDblClick(Index); };
        if (ToolBars) {
            ToolBars->OnItemClick = [this](QAction *Item) { OnToolbarItemClick(Item); };
            LoadToolbarsFromXML(root.firstChildElement(QStringLiteral("ToolBars")));
        }
        // Runs after all MainMenu elements have been read, since one of them may still have added
        // to the menu bar.
        HideEmptyMainSubmenus();
        ActionsUpdated = false;
        // The states are evaluated again on the next idle pass after they became stale. The timer runs only while
        // they are stale or a pass is owed (started when the event loop is about to sleep), so that a program left
        // alone sleeps.
        if (!ActionsIdleTimer) {
            ActionsIdleTimer = new QTimer(this);
            ActionsIdleTimer->setObjectName(QStringLiteral("ActionsIdleTimer"));
            ActionsIdleTimer->setInterval(100);
            QObject::connect(ActionsIdleTimer, &QTimer::timeout, this, [this] {
                if (!ActionsUpdated)
                    UpdateActions();
                if (FIdleOwed)
                    RunIdlePass();
                // Both conditions are read again after the work above, because that work can fail
                // to finish: UpdateActions returns without setting ActionsUpdated while the
                // program is loading or disabled, and the timer then tries again 100 ms later.
                if (ActionsUpdated && !FIdleOwed)
                    ActionsIdleTimer->stop();
            });
            ActionsIdleTimer->start();
        }
    } catch (const std::exception &e) {
        // What was built before the error stays in place; the caller learns from false that the
        // environment is incomplete.
        Log(LOG_ERROR, 0, QStringLiteral("standard environment - error: ") + ExceptionMessage(e));
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Toolbar layout

void TMirel32_::SaveToolBarsToRegistry()
{
    try {
        if (ToolBars)
            ToolBars->SaveLayoutToRegistry(HKEY_CURRENT_USER, TOOLBARS_KEY);
        TMainF *mainForm = MainForm();
        // The visibility of the main menu bar is written only with a project open, while the
        // layout of the toolbars above is saved in any case.
        if (Project && mainForm) {
            TRegistry reg;
            if (reg.OpenKey(TOOLBARS_KEY, true))
                reg.WriteBool(QStringLiteral("MainMenuVisible"), !mainForm->TBMainMenu->isHidden());
        }
    } catch (...) {
        // Registry errors while the toolbar layout is saved are swallowed: the next start shows the layout it finds.
    }
}

void TMirel32_::LoadToolBarsFromRegistry()
{
    try {
        if (ToolBars)
            ToolBars->LoadLayoutFromRegistry(HKEY_CURRENT_USER, TOOLBARS_KEY);
        TMainF *mainForm = MainForm();
        TRegistry reg;
        // The key is opened without being created, and a missing value leaves the main menu bar as
        // it is. So a first start, with nothing saved yet, does not hide it.
        if (mainForm && reg.OpenKey(TOOLBARS_KEY, false) && reg.ValueExists(QStringLiteral("MainMenuVisible")))
            mainForm->TBMainMenu->setVisible(reg.ReadBool(QStringLiteral("MainMenuVisible")));
    } catch (...) {
        // Registry errors while the toolbar layout is loaded are swallowed: the toolbars keep the layout they have.
    }
}

// Returns 0 when the layout was written, 1 when the user cancelled the dialog and E_FAIL when the
// file could not be opened or something threw.
qint32 TMirel32_::ExportToolbarsPosition()
{
    try {
        TFileDialogCall call;
        call.Kind = TFileDialogCall::Save;
        call.Filter = QStringLiteral("xml|*.xml");
        call.OverwritePrompt = true;
        if (!ExecuteFileDialog(call))
            return 1;
        QString fileName = call.FileName;
        // Only a name without any suffix is completed: "layout" becomes "layout.xml", while
        // "layout.txt" is kept as typed.
        if (QFileInfo(fileName).suffix().isEmpty())
            fileName += QStringLiteral(".xml");
        QDomDocument document;
        // ImportToolbarsPosition looks for an element of this name, so the two have to stay the
        // same.
        QDomElement root = document.createElement(QStringLiteral("ToolBars"));
        document.appendChild(root);
        if (ToolBars)
            ToolBars->SaveLayoutToXML(root);
        QFile file(fileName);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return E_FAIL;
        file.write(document.toByteArray());
        // Closed before the next step, because Normalize reads and rewrites the same file by its
        // name and needs the complete content on disk.
        file.close();
        qint32 ignored = 0;
        CoXMLNormalize::Create()->Normalize(fileName, fileName, ignored);
        return 0;
    } catch (...) {
        return E_FAIL;
    }
}

// Reads a layout saved by ExportToolbarsPosition. It returns 0 when the layout was applied, 1 when
// the user cancelled or the file holds no usable layout, and E_FAIL on an exception.
qint32 TMirel32_::ImportToolbarsPosition()
{
    try {
        TFileDialogCall call;
        call.Kind = TFileDialogCall::Open;
        call.Filter = QStringLiteral("xml|*.xml");
        call.FileMustExist = true;
        if (!ExecuteFileDialog(call))
            return 1;
        QFile file(call.FileName);
        QByteArray content;
        if (file.open(QIODevice::ReadOnly))
            content = file.readAll();
        QDomDocument document;
        QString reason;
        int line = 0, column = 0;
        if (!ReadXMLDocument(document, content, &reason, &line, &column)) {
            // A file that holds no text (a picture, a program, a damaged file) is named, not printed.
            const bool utf16 = content.startsWith("\xFF\xFE") || content.startsWith("\xFE\xFF");
            QStringDecoder utf8(QStringDecoder::Utf8);
            // Turning the decoder's result into a QString is what performs the decoding; hasError
            // has a meaning only after that.
            const QString decoded = utf8.decode(content);
            // A zero byte or invalid UTF-8 marks content that is no text. Files with a UTF-16 byte
            // order mark are exempt, since that encoding is full of zero bytes for ordinary Latin
            // text.
            if (!utf16 && (content.contains('\0') || utf8.hasError())) {
                MessageBox(nullptr,
                           GetLangText(QStringLiteral("msFileNotText"),
                                       QStringLiteral("The file %s cannot be read: it holds no text."))
                               .replace(QStringLiteral("%s"), call.FileName),
                           QString(), MB_OK | MB_ICONERROR);
                return 1;
            }
            Q_UNUSED(decoded);
            const QList<QByteArray> lines = content.split('\n');
            QString source;
            qint64 filePos = 0;
            // The parser's line counts from 1 and may be 0 or lie behind the last line; then the
            // source text stays empty and the position 0.
            if (line >= 1 && line <= lines.size()) {
                source = QString::fromUtf8(lines.at(line - 1)).trimmed();
                for (int i = 0; i < line - 1; ++i)
                    filePos += lines.at(i).size() + 1;
                filePos += column;
            }
            MessageBox(nullptr,
                       reason + CRLF + QStringLiteral("srcText: ") + source + CRLF + QStringLiteral("line: ")
                           + QString::number(line) + CRLF + QStringLiteral("linePos: ") + QString::number(column)
                           + CRLF + QStringLiteral("filePos:") + QString::number(filePos),
                       QString(), MB_OK | MB_ICONERROR);
            return 1;
        }
        const QDomNodeList toolbars = document.elementsByTagName(QStringLiteral("ToolBars"));
        if (toolbars.isEmpty() || !ToolBars)
            return 1;
        // If the file has several ToolBars elements, the first one is applied.
        ToolBars->LoadLayoutFromXML(toolbars.at(0));
        return 0;
    } catch (...) {
        return E_FAIL;
    }
}

// Opens the toolbars popup for a right click without Shift, Ctrl or Alt. True tells the event
// filter to swallow the press; in all other cases it travels on.
bool TMirel32_::OnToolDockMouseDown(QWidget *Dock, Qt::MouseButton Button, Qt::KeyboardModifiers Shift,
                                    const QPoint &Global)
{
    Q_UNUSED(Dock);
    if (Button != Qt::RightButton || (Shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)))
        return false;
    TPopupMenuEx *popup = GetWindowPopupMenu(QStringLiteral("windowToolBars"));
    // With no such popup, or an empty one, the press is left to the widgets behind the toolbar.
    if (!popup || popup->actions().isEmpty())
        return false;
    ShowPopupMenu(popup, Global.x(), Global.y(), OleVariant());
    return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Action images the kernel changes or draws

void TMirel32_::UpdateOwnerChangeImage(const QString &Id)
{
    TActions_ *actions = Actions();
    if (!actions || !ImageCatalogue || !KernelIntf)
        return;
    for (int i = 0; i < actions->GetCount(); ++i) {
        TAction_ *action = actions->GetAction(i);
        if (action->OwnerChangeImage && action->OwnerChangeImage->ID == Id)
            KernelIntf->changeImage(Id);
    }
}

void TMirel32_::UpdateOwnerDrawImage(const QString &Id)
{
    TActions_ *actions = Actions();
    if (!actions || !KernelIntf)
        return;
    for (int i = 0; i < actions->GetCount(); ++i) {
        TAction_ *action = actions->GetAction(i);
        if (!action->OwnerDrawImage || action->OwnerDrawImage->ID != Id)
            continue;
        TImageList &images = action->OwnerDrawImage->Images;
        // The kernel draws over the previous picture, not on an empty one. Only if there is none
        // yet is a transparent image of the list's size made.
        QImage bitmap = images.Count() > 0 ? images.Image(0) : QImage();
        if (bitmap.isNull()) {
            bitmap = QImage(images.Size(), QImage::Format_ARGB32_Premultiplied);
            bitmap.fill(Qt::transparent);
        }
        {
            // The inner block ends the painter before the bitmap is used again; a QImage should
            // not be handed on while a painter is still active on it.
            QPainter painter(&bitmap);
            KernelIntf->drawImage(Id, &painter, images.Width(), images.Height());
        }
        // The list is emptied first so that the new picture is always at index 0, the index the
        // linked controls and LoadMenuItemFromXML use.
        images.Clear();
        images.Add(bitmap);
        // The controls are given the image again because they do not notice by themselves that the
        // content of the list has changed.
        for (QObject *control : action->LinkedControls())
            SetControlImageIndex(control, 0, &images);
    }
}

void TMirel32_::RefreshOwnerDrawImages()
{
    TActions_ *actions = Actions();
    if (!actions)
        return;
    QStringList ids;
    for (int i = 0; i < actions->GetCount(); ++i)
        if (const TAction_ *action = actions->GetAction(i); action->OwnerDrawImage)
            ids << action->OwnerDrawImage->ID;
    // UpdateOwnerDrawImage handles all actions with the given id, so an id shared by several
    // actions needs only one call.
    ids.removeDuplicates();
    for (const QString &id : std::as_const(ids))
        UpdateOwnerDrawImage(id);
}

void TMirel32_::OnStatusPanelDblClick(qint32 Panel)
{
    TActions_ *actions = Actions();
    // The panel numbers below are used only in layout mode 0, and both commands need an active map
    // window.
    if (!StatusBar || StatusBar->LayoutMode != 0 || !ActiveMapWindow() || !actions)
        return;
    const QString name = Panel == 2 ? QStringLiteral("setScale")
                         : Panel == 3 ? QStringLiteral("setCoordSysByDialog")
                                      : QString();
    if (name.isEmpty())
        return;
    TAction_ *action = actions->FindAction(name);
    // RunAction does not look at the enabled state, so it is tested here; otherwise a double click
    // could start what the menus show as unavailable.
    if (action && action->Enabled)
        RunAction(action);
}

// ---------------------------------------------------------------------------------------------------------------
// Edit tables of the map windows

namespace {

// The language key of a geometry kind's name (1 or 4 points, 2 or 5 lines, 3 or 6 areas); empty for others.
QString KindTextKey(qint32 Kind)
{
    // Also serves as the test for a valid kind: the callers take an empty key as a kind that has
    // no edit table.
    switch (Kind) {
    case 1: case 4: return QStringLiteral("txPoints");
    case 2: case 5: return QStringLiteral("txLines");
    case 3: case 6: return QStringLiteral("txAreas");
    default: return QString();
    }
}

} // namespace

void TMirel32_::ShowNoEditTable(qint32 Kind)
{
    const QString key = KindTextKey(Kind);
    if (key.isEmpty())
        return;
    ShowMsg(16, 0,
            FormatMessage(GetLangText(QStringLiteral("msNoEditTable"), QStringLiteral("There is no edit table of %s.")),
                          {GetLangText(key, key)}),
            GetLangText(QStringLiteral("txError"), QStringLiteral("Error")), QString());
}

bool TMirel32_::SetVisibleEditObject(qint32 Kind, bool ShowMessage)
{
    // Adds the edited table of the given kind to the legend of each map window that has one. The
    // result tells whether there is such a table, not whether a legend changed, and the windows
    // are not refreshed here.
    if (!ActiveMapWindow() || !DataTree || !DataTree->EditedItem || !MapWindows)
        return false;
    TDataItem_ *table = KindTextKey(Kind).isEmpty() ? nullptr : DataTree->GetEditedTable(Kind);
    if (!table) {
        if (ShowMessage)
            ShowNoEditTable(Kind);
        return false;
    }
    for (int i = 0; i < MapWindows->Count(); ++i)
        if (TMapWindow_ *window = MapWindows->Items(i); window->Legend)
            window->Legend->AddDataItem(table);
    return true;
}

HRESULT TMirel32_::SetVisibleEditObjectEx(qint32 Flags, qint32 Kind)
{
    // A finer version of SetVisibleEditObject. Bit 1 shows a message if there is no table, bit 2
    // limits the change to the active window, and bit 4 redraws. So 6 adds the table to the active
    // window and redraws it, without a message.
    TMapWindow_ *active = ActiveMapWindow();
    if (!active || !DataTree || !DataTree->EditedItem || !MapWindows)
        return E_INVALIDARG;
    TDataItem_ *table = KindTextKey(Kind).isEmpty() ? nullptr : DataTree->GetEditedTable(Kind);
    if (!table) {
        if (Flags & 1)
            ShowNoEditTable(Kind);
        return E_INVALIDARG;
    }
    QList<TMapWindow_ *> windows;
    if (Flags & 2)
        windows << active;
    else
        for (int i = 0; i < MapWindows->Count(); ++i)
            windows << MapWindows->Items(i);
    // The flag is tested last on purpose: the table has to be added in any case, and the test only
    // decides about the redraw. A window whose legend reports no addition is not redrawn.
    for (TMapWindow_ *window : std::as_const(windows))
        if (window->Legend && window->Legend->AddDataItem(table) && (Flags & 4))
            window->Refresh();
    return S_OK;
}

// ---------------------------------------------------------------------------------------------------------------
// New objects from a subcategory

bool TMirel32_::BlockTableNumber(const QString &Name, qint32 &Number)
{
    // Accepts a number alone or with one letter in front: "12" and "L12" both give 12. An empty
    // text, a lone letter or "LL12" is refused, and toInt refuses a number too large for 32 bits.
    const auto digits = [](const QString &Text) {
        if (Text.isEmpty())
            return false;
        for (const QChar c : Text)
            if (!c.isDigit())
                return false;
        return true;
    };
    QString text = Name.trimmed();
    if (!digits(text)) {
        if (text.size() < 2 || !text.at(0).isLetter() || !digits(text.mid(1)))
            return false;
        text = text.mid(1);
    }
    bool ok = false;
    Number = text.toInt(&ok);
    return ok;
}

// Looks among the databases that are ready for editing and returns the first match, or null. Given
// a bare file name that exists in two folders, it takes the one that comes first in the data tree.
TDataItem_ *TMirel32_::DatabaseForSubcategory(const QString &Database) const
{
    if (!DataTree)
        return nullptr;
    // A path names its file; a bare file name any folder's file of that name.
    const bool bare = !Database.contains(QLatin1Char('/')) && !Database.contains(QLatin1Char('\\'));
    QString wanted = Database;
    // Both sides are brought to forward slashes without "." and ".." parts, so that the same path
    // written differently compares as equal: "C:\\maps\\old\\..\\a.db" becomes "C:/maps/a.db". The
    // comparison itself ignores case.
    wanted = QDir::cleanPath(wanted.replace(QLatin1Char('\\'), QLatin1Char('/')));
    for (TDataItem_ *item : DataTree->Items) {
        if (!item->IsDatabase() || !item->ReadyForEdit())
            continue;
        const QString path = QDir::cleanPath(item->GetDatabasePath());
        const bool same = bare ? QFileInfo(path).fileName().compare(wanted, Qt::CaseInsensitive) == 0
                               : path.compare(wanted, Qt::CaseInsensitive) == 0;
        if (same)
            return item;
    }
    return nullptr;
}

// Makes a table through the editing server and makes it the edited item. Number is the table's
// number in a native block, or -1 for other databases, whose tables are made by Name.
bool TMirel32_::CreateEditTable(TDataItem_ *Database, qint32 Geometry, const QString &Name, qint32 Number)
{
    const ComPtr<IMirelEditExec> editor = DataTree ? DataTree->EditExecutor() : nullptr;
    if (!editor) {
        Log(16, 0, QStringLiteral("StartNewObject - error: no editing server for the table ") + Name);
        return false;
    }
    // Starts as a failure, so a server that leaves the value alone is not taken for a success.
    qint32 result = 1;
    HRESULT hr = E_FAIL;
    // A native block's table is made by its number: with the columns the project definition gives that table of
    // that block (names, types and sizes), else with the block's standard columns.
    OleVariant names, types, sizes;
    const TTableDef_ *definition = Number >= 0 && Project && Project->ProjectDef
                                       ? Project->ProjectDef->FindTableDef(FileNamePart(Database->GetDatabasePath()),
                                                                           Name, -1)
                                       : nullptr;
    if (definition && definition->GetColumnArrays(names, types, sizes))
        hr = editor->createBlockTable(Geometry, Number, names, types, sizes, result);
    else if (Number >= 0)
        hr = editor->createTable(Geometry, QString::number(Number), result);
    else
        hr = editor->createTable(Geometry, Name, result);
    if (FAILED(hr) || result != 0) {
        QString reason;
        editor->lastErrorText(reason);
        // If the server gives no reason, the message shows the name of the table, so that it is
        // not empty.
        ShowMsg(16, 0, reason.isEmpty() ? Name : reason,
                GetLangText(QStringLiteral("txError"), QStringLiteral("Error")), QString());
        return false;
    }
    // The data tree is told about the new table by its full name, database entry and table joined
    // by a dot. If it returns none the method still reports success, and StartNewObject searches
    // for the table itself.
    if (TDataItem_ *table = DataTree->AfterNewTable(Database->GetEntryName() + QLatin1Char('.') + Name))
        DataTree->SetEditedItem(table);
    return true;
}

void TMirel32_::StartNewObject(TSubcategory_ *Subcategory)
{
    // Leads from a chosen subcategory to a running drawing command, step by step: database, table,
    // legend, drawing defaults, action. Each step needs the one before it, and a step that cannot
    // be done ends the method, while what earlier steps changed stays changed.
    if (!Subcategory || !DataTree)
        return;
    // 1. The subcategory's own database becomes the edited one.
    if (!Subcategory->Database.isEmpty()) {
        TDataItem_ *database = DatabaseForSubcategory(Subcategory->Database);
        if (database && DataTree->EditedItem != database)
            database->Edit();
        // Edit() may not have had the wanted effect, so what counts is which item is the edited
        // one afterwards.
        if (!database || DataTree->EditedItem != database) {
            Log(48, 0, QStringLiteral("StartNewObject - the database of \"") + Subcategory->Name
                           + QStringLiteral("\" is not open for editing: ") + Subcategory->Database);
            ShowMsg(48, 0,
                    FormatMessage(GetLangText(QStringLiteral("msSubcategoryDataNotOpen"),
                                              QStringLiteral("The database \"%s\" of the subcategory \"%s\" is not open for editing.")),
                                  {QDir::toNativeSeparators(QString(Subcategory->Database).replace(QLatin1Char('\\'), QLatin1Char('/'))), Subcategory->Name}),
                    GetLangText(QStringLiteral("txWarning"), QStringLiteral("Warning")), QString());
            return;
        }
    }
    // 2.
    TDataItem_ *database = DataTree->EditedItem;
    if (!database) {
        Beep(0);
        ShowMsg(16, 0, GetLangText(QStringLiteral("msNoEditedData"), QStringLiteral("No data is being edited.")),
                GetLangText(QStringLiteral("txError"), QStringLiteral("Error")), QString());
        return;
    }
    // 3.
    const qint32 geometry = Subcategory->GetGeometryKind();
    // A subcategory without a geometry kind has nothing to draw. The tables of names further down
    // are indexed by the kind less one, so they need 1, 2 or 3; the kind 17, text, is handled
    // apart from them.
    if (geometry < 0)
        return;
    // 4. A native block's tables are named by their number.
    QString name = Subcategory->Table.trimmed();
    // Stays -1 outside native blocks, which tells CreateEditTable to make the table by name.
    qint32 number = -1;
    if (database->IsMirelBlock() && !name.isEmpty()) {
        if (!BlockTableNumber(name, number)) {
            ShowMsg(16, 0,
                    FormatMessage(GetLangText(QStringLiteral("msBadTableNameInBlock"),
                                              QStringLiteral("\"%s\" is no table name of a block.")),
                                  {Subcategory->Table}),
                    GetLangText(QStringLiteral("txError"), QStringLiteral("Error")), QString());
            return;
        }
        // Rebuilds the name from kind and number, so that different spellings such as "12" and
        // "L12" lead to the same table.
        name = FormatSymbolCode(geometry, number);
    }
    // 5. The editing server, whose commands draw the new objects, makes a missing table.
    const ComPtr<IMirelEditExec> editor = DataTree->EditExecutor();
    // Without a table name the edited table of that geometry is used, and none is created if it
    // does not exist. Only a named table is made when it is missing.
    TDataItem_ *table = name.isEmpty() ? DataTree->GetEditedTable(geometry) : database->FindTableByName(name);
    if (!table && !name.isEmpty()) {
        if (!editor || !CreateEditTable(database, geometry, name, number))
            return;
        table = database->FindTableByName(name);
    }
    if (!table)
        return;
    // 6.
    if (TMapWindow_ *window = ActiveMapWindow(); window && window->Legend && window->Legend->AddDataItem(table))
        window->Refresh();
    DataTree->SetEditedItem(table);
    // Only points, lines and areas have default settings; for text this whole block is skipped.
    if (TColorSymbolSett_ *setting = geometry <= 3 ? DefaultSetting(geometry) : nullptr) {
        setting->Color = qint32(Subcategory->Color);
        QString library = Subcategory->SymbolLibrary.isEmpty() ? QStringLiteral("STDLIB") : Subcategory->SymbolLibrary;
        // The library may be written with a path variable, so it is expanded before it is compared
        // with the files in the list.
        if (const ComPtr<ISubstPathManager> paths = KernelIntf ? KernelIntf->substPathManager() : nullptr)
            library = paths->expandPath(library);
        const int index = SymbolLibs() ? SymbolLibs()->IndexOfFile(library) : -1;
        // A symbol number has a meaning only within its library. If that library is not loaded,
        // the previous library and symbol are both kept and only the colour changes.
        if (index >= 0) {
            setting->SymbolLibrary = quint32(SymbolLibs()->GetItem(index)->ID);
            setting->Symbol = Subcategory->Symbol;
        }
        static const char *const images[] = {"imageDefaultPoint", "imageDefaultLine", "imageDefaultArea"};
        // Has the picture of the default symbol for this kind drawn again, so the controls that
        // show it follow the new setting.
        UpdateOwnerDrawImage(QString::fromLatin1(images[geometry - 1]));
        MarkProjectModified();
    }
    if (TMainF *mainForm = MainForm(); mainForm && mainForm->laCategories)
        mainForm->laCategories->setText(Subcategory->Name);
    static const char *const actions[] = {"newPoint", "newLine", "newArea"};
    const QString actionName = geometry == 17 ? QStringLiteral("newText") : QString::fromLatin1(actions[geometry - 1]);
    if (TActions_ *registry = Actions())
        if (TAction_ *action = registry->FindAction(actionName))
            RunAction(action);
    // 7. A line subcategory that sets the line-creation options.
    if (geometry == 2 && Subcategory->NemirelStored && Subcategory->SoloLineStored)
        ApplySubcategoryLineOptions(!Subcategory->Nemirel, Subcategory->SoloLine);
}

// Asks for a subcategory code and starts drawing with it. It returns 1 if there is no project, the
// input is cancelled or the code matches nothing, and otherwise 0, even if StartNewObject then
// stops with a message of its own.
qint32 TMirel32_::NewObjectByCodeOfKind(qint32 Kind)
{
    TCategories_ *categories = Project ? Project->Categories() : nullptr;
    if (!categories)
        return 1;
    const qint32 code = InputSubcategoryCode(MainForm(), categories, Kind, Converter.get(), LanguageManager().get());
    if (code < 0)
        return 1;
    QList<TSubcategory_ *> shared;
    categories->CollectSubcategoriesByCode(shared, code, Kind);
    if (shared.isEmpty())
        return 1;
    TSubcategory_ *chosen = shared.first();
    // Several subcategories may share a code. The user is asked only then; a single match is taken
    // directly.
    if (shared.size() > 1) {
        const int index = SelectSubcategoryByCode(MainForm(), code, shared, LanguageManager().get());
        if (index < 0 || index >= shared.size())
            return 1;
        chosen = shared.at(index);
    }
    StartNewObject(chosen);
    return 0;
}
