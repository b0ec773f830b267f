// The project definition ("ProjectDef": databases, tables, columns and their restrictions): any bytes as the XML
// that holds it, read as the project reads its section (a refusal clears it). What was read writes a "ProjectDef"
// that reads back and writes the same again, and the lookups of the legend and the data tree answer over it.
#include "fuzz/uFuzzTarget.h"
#include "fuzz/uFuzzXml.h"
#include "projectdef/uProjectDef.h"

#include <QDomDocument>

namespace projectdef_fuzz {

QString Written(const TProjectDef_ &Def)
{
    QDomDocument doc;
    QDomElement root = doc.createElement(QStringLiteral("Project"));
    doc.appendChild(root);
    Def.SaveToXML(root, nullptr);
    return doc.toString(1);
}

bool Read(TProjectDef_ &Def, const QDomElement &Element)
{
    bool read = false;
    try {
        read = Def.LoadFromXML(Element, nullptr);
    } catch (const std::exception &) {
        // Logged by the project; the definition is cleared.
    }
    if (!read)
        Def.Clear();
    return read;
}

void Setup() {}

void Run(const QByteArray &Input)
{
    if (Input.size() > 1 << 20)
        return;
    QDomDocument doc;
    const QDomElement section = FuzzSection(doc, Input, QStringLiteral("ProjectDef"));
    if (section.isNull())
        return;
    TProjectDef_ def;
    if (!Read(def, section)) {
        FUZZ_CHECK(def.Count() == 0);
        return;
    }
    const QString first = Written(def);
    QDomDocument written;
    FUZZ_CHECK(bool(written.setContent(first)));
    TProjectDef_ again;
    FUZZ_CHECK(Read(again, written.documentElement().firstChildElement(QStringLiteral("ProjectDef"))));
    FUZZ_CHECK(Written(again) == first);
    for (const QString &name : {QStringLiteral("roads.shp"), QStringLiteral("data.gpkg")}) {
        (void)def.IndexOfDatabase(name);
        for (qint32 kind : {0, 1, 2, 3, 17})
            (void)def.FindTableDef(name, QStringLiteral("roads"), kind);
    }
}

} // namespace projectdef_fuzz

extern const TFuzzTarget FuzzProjectDef{"projectdef", projectdef_fuzz::Setup, projectdef_fuzz::Run};
