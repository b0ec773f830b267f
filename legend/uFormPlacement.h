// A form's placement in the registry: under the base key path, in the subkey named like the form, the values
// "Maximized", "Minimized", "Left", "Top", "Width" and "Height" (client size).
#pragma once

#include "platform/uRegistry.h"

#include <QString>

class QWidget;

// True when the form's subkey exists; the placement is restored from it. A position off every screen is centred
// on the main form (on the screen without one).
bool LoadFormPlacement(HKEY RootKey, const QString &BaseKeyPath, QWidget *Form);
// True when the values were written.
bool SaveFormPlacement(HKEY RootKey, const QString &BaseKeyPath, QWidget *Form);

class QTreeWidgetItem;
// The captions of the node's ancestors from the top level down to the node itself, joined by Separator; the empty
// text for no node.
QString GetTreeNodePath(const QTreeWidgetItem *Node, const QString &Separator);
