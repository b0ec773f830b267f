// Helpers over the XML DOM that every reader and writer of the system's XML files uses: child lookup by name,
// attribute texts with a default, numbers in attributes with '.' as the decimal separator whatever the locale,
// typed-value elements that keep a variant with its type; and the converters between mouse buttons / keyboard
// modifiers and the key-state flags (1 left, 2 right, 4 Shift, 8 Ctrl, 16 middle) that the kernel and the map
// control expect. A null node is accepted everywhere and gives the result for "nothing found".
#pragma once

#include "platform/uOleVariant.h"

#include <QDomDocument>
#include <QDomElement>
#include <QDomNode>
#include <QString>
#include <Qt>

// Key-state flags.
int MouseButtonToKeyFlags(Qt::MouseButton button);
int ShiftStateToKeyFlags(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons = Qt::NoButton);
Qt::MouseButton KeyFlagsToMouseButton(int flags);
void KeyFlagsToShiftState(int flags, Qt::KeyboardModifiers &modifiers, Qt::MouseButtons &buttons);
void NudgeMouseCursor();

bool HasChildNode(const QDomNode &node, const QString &name);
void FindChildNode(const QDomNode &node, const QString &name, QDomNode &child);
QDomNode FindChildNode(const QDomNode &node, const QString &name);
void GetAttributeText(const QDomNode &node, const QString &name, const QString &def, QString &text);
QString GetAttributeText(const QDomNode &node, const QString &name, const QString &def = QString());
void GetAttributeNode(const QDomNode &node, const QString &name, QDomAttr &attr);
double GetAttributeFloat(const QDomNode &node, const QString &name, double def);
void SetAttributeFloat(QDomAttr attr, float x);
// The same on an element: creates or replaces the attribute.
void SetAttributeFloat(QDomElement element, const QString &name, float x);
void GetNodeText(const QDomNode &node, bool trim, QString &text);
QString GetNodeText(const QDomNode &node, bool trim);
bool IsNoneText(const QString &text);

void AppendVariantElement(QDomDocument doc, QDomNode parent, const QString &name, QDomElement &element,
                          const OleVariant &value);
bool ReadVariantElement(const QDomElement &element, OleVariant &v);
