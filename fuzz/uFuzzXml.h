// XML helpers the targets share: the section a target reads out of its input, and the mapping file of the
// categories text import as its lists write it.
#pragma once

#include "outside/uXMLRead.h"

#include <QDomDocument>
#include <QString>

// The input read as the program reads XML, and its element named Tag: the root when it is one, else the first
// element of that name below it. Null when the input is no XML or holds no such element.
inline QDomElement FuzzSection(QDomDocument &Doc, const QByteArray &Input, const QString &Tag)
{
    if (!ReadXMLDocument(Doc, Input))
        return {};
    const QDomElement root = Doc.documentElement();
    return root.tagName() == Tag ? root : Doc.elementsByTagName(Tag).item(0).toElement();
}

// The mapping file ("Items") as the lists write it.
template<class TColors, class TLines, class TPoints>
QString FuzzMappingsXml(const TColors &Colors, const TLines &Lines, const TPoints &Points)
{
    QDomDocument doc;
    QDomElement root = doc.createElement(QStringLiteral("Items"));
    doc.appendChild(root);
    Colors.SaveToXML(root);
    Lines.SaveToXML(root);
    Points.SaveToXML(root);
    return doc.toString(1);
}
