// XML text in a canonical form for comparing written sections: the DOM keeps attributes in a hash, so their
// written order is not the order in which they were set. Elements keep their order; each element's attributes
// are listed sorted by name; text nodes are kept.
#pragma once

#include <QDomDocument>
#include <QDomElement>
#include <QDomNamedNodeMap>
#include <QStringList>

inline QString CanonicalXml(const QDomNode &Node)
{
    if (Node.isText())
        return Node.nodeValue();
    if (Node.isDocument())
        return CanonicalXml(Node.toDocument().documentElement());
    if (!Node.isElement())
        return {};
    const QDomElement element = Node.toElement();
    QStringList attributes;
    const QDomNamedNodeMap map = element.attributes();
    for (int i = 0; i < map.count(); ++i)
        attributes << QStringLiteral("%1=\"%2\"").arg(map.item(i).nodeName(), map.item(i).nodeValue());
    attributes.sort();
    QString text = QLatin1Char('<') + element.tagName();
    for (const QString &a : attributes)
        text += QLatin1Char(' ') + a;
    QString children;
    for (QDomNode child = element.firstChild(); !child.isNull(); child = child.nextSibling())
        children += CanonicalXml(child);
    if (children.isEmpty())
        return text + QStringLiteral("/>");
    return text + QLatin1Char('>') + children + QStringLiteral("</") + element.tagName() + QLatin1Char('>');
}

// The canonical form of an XML text.
inline QString CanonicalXml(const QString &Xml)
{
    QDomDocument doc;
    if (!doc.setContent(Xml))
        return QStringLiteral("<unreadable XML>");
    return CanonicalXml(doc);
}
