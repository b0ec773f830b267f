// The mapping file of the categories text import ("Items" with "Colors", "Lines" and "Points"): any bytes read as
// the import reads it. A refused file leaves the lists as they were; a file that reads writes the lists it gave,
// and what was written reads back to the same lists.
#include "fuzz/uFuzzTarget.h"
#include "fuzz/uFuzzXml.h"
#include "project/uImportCatTxt.h"

#include <QDomDocument>

namespace importmappings_fuzz {

void Setup() {}

void Run(const QByteArray &Input)
{
    if (Input.size() > 1 << 20)
        return;
    const QString file = WriteFuzzFile(QStringLiteral("mappings-in.xml"), Input);
    TColorRecs_ colors;
    TLineRecs_ lines;
    TPointRecs_ points;
    colors.AddID(QStringLiteral("1"));
    const QString before = FuzzMappingsXml(colors, lines, points);
    QString error;
    if (!LoadImportMappings(file, colors, lines, points, error)) {
        FUZZ_CHECK(!error.isEmpty());
        FUZZ_CHECK(FuzzMappingsXml(colors, lines, points) == before);
        return;
    }
    const QString saved = FuzzFolder() + QStringLiteral("/mappings-out.xml");
    FUZZ_CHECK(SaveImportMappings(saved, colors, lines, points, error));
    TColorRecs_ colors2;
    TLineRecs_ lines2;
    TPointRecs_ points2;
    FUZZ_CHECK(LoadImportMappings(saved, colors2, lines2, points2, error));
    FUZZ_CHECK(FuzzMappingsXml(colors2, lines2, points2) == FuzzMappingsXml(colors, lines, points));
    colors.Sort();
    lines.Sort();
    points.Sort();
}

} // namespace importmappings_fuzz

extern const TFuzzTarget FuzzImportMappings{"importmappings", importmappings_fuzz::Setup, importmappings_fuzz::Run};
