// Cartodiagram definitions (the "KDG" elements of a project's "KDGList"): any bytes as the XML that holds them, read
// as the project reads its section. What was read writes a "KDGList" that reads back and writes the same again.
#include "fuzz/uFuzzTarget.h"
#include "fuzz/uFuzzXml.h"
#include "project/uKDGList.h"

#include <QDomDocument>

namespace cartodiagram_fuzz {

QString Written(const TKDGList_ &List)
{
    QDomDocument doc;
    QDomElement root = doc.createElement(QStringLiteral("Project"));
    doc.appendChild(root);
    FUZZ_CHECK(List.SaveToXML(root));
    return doc.toString(1);
}

void Setup() {}

void Run(const QByteArray &Input)
{
    if (Input.size() > 1 << 20)
        return;
    QDomDocument doc;
    const QDomElement section = FuzzSection(doc, Input, QStringLiteral("KDGList"));
    if (section.isNull())
        return;
    TKDGList_ list;
    list.LoadFromXML(section);
    const QString first = Written(list);
    QDomDocument written;
    FUZZ_CHECK(bool(written.setContent(first)));
    TKDGList_ again;
    FUZZ_CHECK(again.LoadFromXML(written.documentElement().firstChildElement(QStringLiteral("KDGList"))) == 1);
    FUZZ_CHECK(again.Count() == list.Count());
    FUZZ_CHECK(Written(again) == first);
    for (int i = 0; i < list.Count(); ++i)
        (void)list.IndexOfID(i);
    (void)list.NextFreeID();
}

} // namespace cartodiagram_fuzz

extern const TFuzzTarget FuzzCartodiagram{"cartodiagram", cartodiagram_fuzz::Setup, cartodiagram_fuzz::Run};
