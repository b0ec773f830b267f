// The user toolbar: the user's own ordered selection of actions, kept as a list of action names. The application
// keeps the list from start-up to shut-down together with the storage choice: 0 the current user's registry (the
// standard templates), 1 the open project file.
//
// Registry: key USERTOOLBAR_KEY with one empty subkey per action name.
// Project file: <UserToolBar> under <Project>, one <Action Name="..."/> per name in list order.
// The dialog that edits the list is fEditToolBar.h.
#pragma once

#include <QDomDocument>
#include <QString>
#include <QStringList>

// The action names of the user toolbar, in order.
using TUserToolbarList = QStringList;

inline const QString USERTOOLBAR_KEY = QStringLiteral("Software\\Mirel Software\\Mirel 2001\\USERTOOLBAR");

// Storage choices.
enum : qint32 { utsRegistry = 0, utsProject = 1 };

// Appends the subkey names of the registry key in the order the registry lists them (nothing when the key is
// missing); Choice := 0.
void LoadUserToolBarFromRegistry(TUserToolbarList &List, qint32 &Choice);
// The first <UserToolBar> of the document: when it has children, the list is replaced by the non-empty "Name"
// attributes of its children and Found := 1. Without the element, or with an empty one, List and Found stay.
void LoadUserToolBarFromXML(const QDomDocument &Document, TUserToolbarList &List, qint32 &Found);
// Choice 1: <Action> elements are appended to the document's first <UserToolBar> (made under the first <Project>
// when missing; nothing without either). Choice 0: the registry key is made afresh with one subkey per name (a
// name that holds '\' or is empty is left out); the document is not touched.
void SaveUserToolBar(QDomDocument *Document, const TUserToolbarList &List, qint32 Choice);
