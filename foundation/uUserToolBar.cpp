/*
 * Loads and saves a list of action names, either as subkeys of a registry key or as elements of a
 * project document. The registry load appends to the list while the document load replaces it, so
 * running the document load second lets a project's own list win.
 */
#include "foundation/uUserToolBar.h"

#include "platform/uRegistry.h"

#include <QDomElement>
#include <QDomNodeList>

void LoadUserToolBarFromRegistry(TUserToolbarList &List, qint32 &Choice)
{
    Choice = utsRegistry;
    TRegistry reg(true);
    if (!reg.OpenKeyReadOnly(USERTOOLBAR_KEY))
        return;
    List.append(reg.GetKeyNames());
}

void LoadUserToolBarFromXML(const QDomDocument &Document, TUserToolbarList &List, qint32 &Found)
{
    const QDomNode userToolBar = Document.elementsByTagName(QStringLiteral("UserToolBar")).item(0);
    if (userToolBar.isNull() || !userToolBar.hasChildNodes())
        return;
    // Cleared only after the element proved to have children. If none of them has a name, the list
    // ends up empty and Found is still set.
    List.clear();
    Found = utsProject;
    for (QDomNode child = userToolBar.firstChild(); !child.isNull(); child = child.nextSibling()) {
        const QString name = child.isElement() ? child.toElement().attribute(QStringLiteral("Name")) : QString();
        if (!name.isEmpty())
            List.append(name);
    }
}

void SaveUserToolBar(QDomDocument *Document, const TUserToolbarList &List, qint32 Choice)
{
    if (Choice == utsProject) {
        if (!Document)
            return;
        // With no such element, item(0) is a null node and toElement() a null element, so the
        // isNull test covers both.
        QDomElement userToolBar = Document->elementsByTagName(QStringLiteral("UserToolBar")).item(0).toElement();
        if (userToolBar.isNull()) {
            QDomElement project = Document->elementsByTagName(QStringLiteral("Project")).item(0).toElement();
            if (project.isNull())
                return;
            userToolBar = Document->createElement(QStringLiteral("UserToolBar"));
            project.appendChild(userToolBar);
        }
        for (const QString &name : List) {
            QDomElement action = Document->createElement(QStringLiteral("Action"));
            action.setAttribute(QStringLiteral("Name"), name);
            userToolBar.appendChild(action);
        }
        return;
    }
    if (Choice != utsRegistry)
        return;
    TRegistry reg;
    // Deleting first removes the subkeys of actions no longer in the list; creating keys alone
    // would only add to them.
    try {
        reg.DeleteKey(USERTOOLBAR_KEY);
    } catch (const Exception &) {
        // A key that cannot be deleted is written over; the list written next is what counts.
    }
    reg.CreateKey(USERTOOLBAR_KEY);
    for (const QString &name : List)
        if (IsSafeKeyName(name))
            reg.CreateKey(USERTOOLBAR_KEY + QLatin1Char('\\') + name);
    reg.CloseKey();
}
