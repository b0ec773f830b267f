// INI path lists (the "Blocks" and "Rasters" sections another program hands the data tree): any bytes as the INI
// file, reduced to paths as the data tree does before it opens them. Every path comes from one line of its
// section, holds no line break and is no longer than its line.
#include "datatree/uDataTree.h"
#include "fuzz/uFuzzTarget.h"

namespace inipaths_fuzz {

void Setup() {}

void Run(const QByteArray &Input)
{
    if (Input.size() > 1 << 20)
        return;
    const QString file = WriteFuzzFile(QStringLiteral("paths.ini"), Input);
    const QString text = QString::fromUtf8(Input);
    for (const QString &section : {QStringLiteral("Blocks"), QStringLiteral("Rasters")}) {
        const QStringList paths = TDataTree_::IniPathList(file, section);
        FUZZ_CHECK(paths.size() <= text.count(QLatin1Char('\n')) + text.count(QLatin1Char('\r')) + 1);
        for (const QString &path : paths) {
            FUZZ_CHECK(!path.contains(QLatin1Char('\n')));
            FUZZ_CHECK(path.size() <= text.size());
        }
    }
}

} // namespace inipaths_fuzz

extern const TFuzzTarget FuzzIniPaths{"inipaths", inipaths_fuzz::Setup, inipaths_fuzz::Run};
