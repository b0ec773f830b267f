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
#include <QDomNodeList>
#include <QList>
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
// The nodes of a node list, in order.
QList<QDomNode> NodeListItems(const QDomNodeList &Nodes);
bool IsNoneText(const QString &text);
// The text without the characters no XML file can hold (control characters other than tab, line feed and carriage
// return, U+FFFE and U+FFFF): a text read from another kind of file that goes into the project file, which would
// not open again with one of them in it.
QString XMLStorableText(QString text);

// Appends a new element named Name to Parent (an element or the document itself) and answers it; raises Exception
// for a parent outside a document.
QDomElement AppendChildElement(QDomNode Parent, const QString &Name);
// Appends to parent an element named name with the attributes "dtv" (the variant type number) and "Value" (singles
// and doubles with '.', every other type by the general variant-to-text conversion): a double 2.5 named Width is
// <Width dtv="5" Value="2.5"/>. Raises Exception for a name that is no XML name, a null parent, or a value without
// a text (arrays, interfaces); the document is then left as it was.
void AppendVariantElement(QDomDocument doc, QDomNode parent, const QString &name, QDomElement &element,
                          const OleVariant &value);
// The same on either kind of output node (see foundation/uXmlNodes.h); answers the element.
class TXmlOut;
TXmlOut AppendVariantElement(const TXmlOut &Parent, const QString &Name, const OleVariant &Value);
// Reads back 32-bit integers (dtv 3), doubles (5, with '.'), strings (8) and booleans (11: false for "" or "False"
// in any case). False, with v unchanged, for any other type, a text the number converter refuses, or when the
// converter cannot be created. Never raises.
bool ReadVariantElement(const QDomElement &element, OleVariant &v);
// The same with a number converter the caller made (for many elements in a row); false without one. The element
// may be a DOM element or an element of a light tree (foundation/uXmlNodes.h); plain numbers ("-12", "2.5") are
// read without the converter, to the number it reads from them.
class IDataConvertMR;
class TXmlNode;
bool ReadVariantElement(const TXmlNode &element, OleVariant &v, IDataConvertMR *converter);

// The text of a document as the system writes its XML files: the serialiser's text (indent blanks per level) with
// the attributes of every element in one fixed order, the order its file format lists them in (XMLAttributeOrderTable),
// the rest by name, so that the same document gives the same bytes on every run.
QByteArray XMLDocumentBytes(const QDomDocument &doc, int indent);
// The same with the parts a light writer wrote (TXmlSplices) in place of their instructions.
class TXmlSplices;
class QIODevice;
QByteArray XMLDocumentBytes(const QDomDocument &doc, int indent, const TXmlSplices *Splices);
// The same text written to Device in blocks as it is made; false when a write failed.
bool XMLDocumentWrite(const QDomDocument &doc, int indent, const TXmlSplices *Splices, QIODevice *Device);
// One element as XMLDocumentBytes writes it into a file where it stands Depth elements deep (0: the document
// element) inside a parent named ParentName.
QByteArray XMLElementBytes(const QDomElement &Element, int Depth, const QString &ParentName, int Indent);
// The order XMLDocumentBytes writes the attributes of an element named Name inside an element named Parent in
// (Parent empty for the document element), and whether an attribute named A comes before one named B in it.
const QStringList &XMLAttributeOrder(const QString &Parent, const QString &Name);
bool XMLAttributeBefore(const QStringList &Order, QStringView A, QStringView B);
// Whether the order of an element named Name may be its own (the table names it, alone or inside some parent); the
// order of any other element is that of its parent's children (or everyone's), whatever its name.
bool XMLAttributeOrderMayBeOwn(const QString &Name);

// The attribute orders by element name: pairs of an element name and its attributes separated by blanks.
struct TXMLAttributeOrder {
    const char *Element;
    const char *Attributes;
};
const QList<TXMLAttributeOrder> &XMLAttributeOrderTable();
