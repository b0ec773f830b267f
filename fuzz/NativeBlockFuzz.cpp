// Native blocks: any bytes as the GeoPackage of a block folder (a user can hand any SQLite file as a block). The
// block is scanned and every table read, all of it and through a rectangle, as the data manager and the map read
// it; a block that cannot be read is refused with an error naming it. Reading never changes the file. A block that
// reads takes the block's writers: its own values written anew and a feature appended to a copy leave every table
// and feature that was there (a write that fails leaves the copy as it was). The copy is read back once after both
// writes: every read of a block is a few opens of its database, the most of what an input costs.
#include "fuzz/uFuzzTarget.h"
#include "outside/uMirelBlock.h"

#include <QDir>
#include <QFile>
#include <ogr_geometry.h>

namespace nativeblock_fuzz {

// A table as read: its features' ids, geometries (as text) and values, in the reader's order.
struct TTableRead {
    QString Name;
    qint64 Count = 0; // features read (at most MaxFeatures)
    QStringList Features;
    bool operator==(const TTableRead &) const = default;
};

constexpr int MaxFeatures = 200;

QString FeatureText(TOgrFeatureReader &Reader, const QStringList &Columns)
{
    QString text = QString::number(Reader.recordNumber());
    if (const OGRGeometry *g = Reader.geometry()) {
        char *wkt = nullptr;
        g->exportToWkt(&wkt);
        text += QLatin1Char('|') + QString::fromUtf8(wkt ? wkt : "");
        CPLFree(wkt);
    }
    for (const QString &c : Columns)
        text += QLatin1Char('|') + Reader.value(c).DebugText();
    return text;
}

TTableRead ReadTable(const TFoundTable &Table)
{
    TTableRead read;
    read.Name = Table.Name;
    const ComPtr<TOgrFeatureReader> reader = MakeCom<TOgrFeatureReader>(Table.Source);
    const QStringList columns = reader->columns();
    QSet<qint64> all;
    for (int n = 0; n < MaxFeatures && reader->next(); ++n) {
        read.Features << FeatureText(*reader, columns);
        all.insert(reader->recordNumber());
    }
    read.Count = read.Features.size();
    const bool complete = !reader->next();
    double h1 = 0, v1 = 0, h2 = 0, v2 = 0;
    if (reader->extent(h1, v1, h2, v2)) {
        // Through a rectangle (the spatial index or the R-tree): only features the table holds.
        reader->setSpatialFilter(h1, v1, h2, v2);
        for (int n = 0; n < MaxFeatures && reader->next(); ++n)
            FUZZ_CHECK(!complete || all.contains(reader->recordNumber()));
        reader->clearSpatialFilter();
    }
    return read;
}

// Every table of the block as read; ESourceError when the block or a table cannot be read.
QList<TTableRead> ReadBlock(const QString &Folder, TBlockInfo &Info)
{
    const TBlockScan scan = ScanBlock(Folder);
    Info = scan.Info;
    QList<TTableRead> tables;
    for (const QList<TFoundTable> *list : {&scan.Tables, &scan.Annotations})
        for (const TFoundTable &t : *list) {
            FUZZ_CHECK(IsSymbolCodeName(t.Name) || IsAnnotationName(t.Name));
            tables << ReadTable(t);
        }
    return tables;
}

// A point, a line or an area that a table of the code takes.
QString WktOf(QChar Code)
{
    switch (Code.unicode()) {
    case 'L': return QStringLiteral("LINESTRING (0 0,1 1)");
    case 'P': return QStringLiteral("POLYGON ((0 0,1 0,1 1,0 0))");
    default: return QStringLiteral("POINT (0.5 0.5)");
    }
}

void Setup() {}

void Run(const QByteArray &Input)
{
    if (Input.size() > 1 << 20)
        return;
    const QString folder = FuzzFolder() + QStringLiteral("/input.blk");
    QDir().mkpath(folder);
    const QString gpkg = BlockGeoPackagePath(folder);
    ForgetOpenSources(gpkg);
    QFile::remove(gpkg + QStringLiteral("-journal"));
    WriteFuzzFile(QStringLiteral("input.blk/") + BLOCK_GEOPACKAGE, Input);
    TBlockInfo info;
    QList<TTableRead> tables;
    try {
        tables = ReadBlock(folder, info);
    } catch (const ESourceError &e) {
        FUZZ_CHECK(e.Message().contains(folder));
        FUZZ_CHECK(FuzzFileHolds(gpkg, Input));
        return;
    }
    ForgetOpenSources(gpkg);
    FUZZ_CHECK(FuzzFileHolds(gpkg, Input));

    // The writers on a copy of the block.
    const QString copy = FuzzFolder() + QStringLiteral("/copy.blk");
    const QString copyGpkg = BlockGeoPackagePath(copy);
    QDir(copy).removeRecursively();
    QDir().mkpath(copy);
    ForgetOpenSources(copyGpkg);
    WriteFuzzFile(QStringLiteral("copy.blk/") + BLOCK_GEOPACKAGE, Input);
    const TBlockInfo written{info.CsID + 1, info.Caption + QStringLiteral(" (copy)")};
    TBlockInfo infoAfter;
    try {
        WriteBlockInfo(copy, written);
    } catch (const ESourceError &e) {
        FUZZ_CHECK(e.Message().contains(copy));
        FUZZ_CHECK(ReadBlock(copy, infoAfter) == tables);
        FUZZ_CHECK(infoAfter.CsID == info.CsID && infoAfter.Caption == info.Caption);
        ForgetOpenSources(copyGpkg);
        return;
    }
    // A feature appended to the first table, then the block read once for both writes: its values as written, one
    // more feature in that table, the others as they were (a write that fails leaves the copy as it was).
    bool appended = false;
    if (!tables.isEmpty() && IsSymbolCodeName(tables.first().Name)) {
        const QString name = tables.first().Name;
        try {
            WriteBlockFeatures(copy, name, {TBlockFeature{WktOf(name.at(0)), {}}});
            appended = true;
        } catch (const ESourceError &e) {
            FUZZ_CHECK(e.Message().contains(copy));
        }
    }
    const QList<TTableRead> after = ReadBlock(copy, infoAfter);
    FUZZ_CHECK(infoAfter.CsID == written.CsID && infoAfter.Caption == written.Caption);
    FUZZ_CHECK(after.size() == tables.size());
    for (qsizetype i = 0; i < tables.size(); ++i) {
        const bool grown = appended && i == 0 && tables[i].Count < MaxFeatures;
        FUZZ_CHECK(after[i].Name == tables[i].Name && after[i].Count == tables[i].Count + (grown ? 1 : 0));
        FUZZ_CHECK(after[i].Features.mid(0, tables[i].Features.size()) == tables[i].Features);
    }
    ForgetOpenSources(copyGpkg);
}

} // namespace nativeblock_fuzz

extern const TFuzzTarget FuzzNativeBlock{"nativeblock", nativeblock_fuzz::Setup, nativeblock_fuzz::Run};
