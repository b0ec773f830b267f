// A generated set of 100,000 areas (a grid of 8 x 8 squares in a GeoPackage made once per run) and a feature source
// that reads it, for the benchmarks of map windows drawing real data; and sets of any size kept between runs.
#pragma once

#include "outside/uMRDataMgr.h"
#include "outside/uOgrSource.h"

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cmath>
#include <stdexcept>

namespace bench {

inline QString AreaData()
{
    static QTemporaryDir dir;
    static QString path;
    if (!path.isEmpty())
        return path;
    InitGdal();
    path = dir.filePath("areas.gpkg");
    auto *driver = GetGDALDriverManager()->GetDriverByName("GPKG");
    GDALDataset *ds = driver->Create(path.toUtf8().constData(), 0, 0, 0, GDT_Unknown, nullptr);
    OGRLayer *layer = ds->CreateLayer("areas", nullptr, wkbPolygon, nullptr);
    ds->StartTransaction();
    for (int i = 0; i < 100000; ++i) {
        const double h = (i % 316) * 10.0, v = (i / 316) * 10.0;
        OGRFeature f(layer->GetLayerDefn());
        OGRPolygon poly;
        OGRLinearRing ring;
        ring.addPoint(h, v), ring.addPoint(h + 8, v), ring.addPoint(h + 8, v + 8), ring.addPoint(h, v + 8);
        ring.addPoint(h, v);
        poly.addRing(&ring);
        f.SetGeometry(&poly);
        if (layer->CreateFeature(&f) != OGRERR_NONE) {
            GDALClose(ds);
            throw std::runtime_error("the benchmark areas cannot be written");
        }
    }
    ds->CommitTransaction();
    GDALClose(ds);
    return path;
}

// The readers of the areas as the data manager gives them for a connected database (table ID 0).
inline ComPtr<IMRFeatureSource> AreaSource()
{
    TSourceTable t;
    t.Access = SourceAccessOf(QStringLiteral("MROgrPrv.DSO"), AreaData());
    t.LayerName = QStringLiteral("areas");
    return MakeFeatureSource({{0, t}});
}

// The folder the generated data stay in between runs.
inline QString CacheDir()
{
    const QString dir = QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../bench-cache"));
    QDir().mkpath(dir);
    return QDir::cleanPath(dir);
}

// count areas (8 m squares on a 10 m grid about Prague, in system 1001) on a grid of round(sqrt(count)) columns,
// written once into bench-cache/ beside the build's bin/ folder and read from there by later runs; the side of the
// grid in metres in side.
inline QString CachedAreas(int count, bool shapefile, double &side)
{
    const int columns = int(std::lround(std::sqrt(double(count))));
    side = (columns + 1) * 10.0;
    const QString name = QStringLiteral("areas%1").arg(count);
    const QString folder = shapefile ? CacheDir() + QStringLiteral("/") + name + QStringLiteral("_shp") : CacheDir();
    const QString path = folder + QStringLiteral("/") + name + (shapefile ? QStringLiteral(".shp") : QStringLiteral(".gpkg"));
    if (QFileInfo::exists(path))
        return path;
    InitGdal();
    // Written under another name first: a run stopped half way leaves nothing that looks finished.
    const QString part = shapefile ? folder + QStringLiteral(".part") : path + QStringLiteral(".part");
    if (shapefile) {
        QDir(part).removeRecursively();
        QDir().mkpath(part);
    } else {
        QFile::remove(part);
    }
    const QString target = shapefile ? part + QStringLiteral("/") + name + QStringLiteral(".shp") : part;
    auto *driver = GetGDALDriverManager()->GetDriverByName(shapefile ? "ESRI Shapefile" : "GPKG");
    GDALDataset *ds = driver->Create(target.toUtf8().constData(), 0, 0, 0, GDT_Unknown, nullptr);
    OGRLayer *layer = ds->CreateLayer(shapefile ? name.toUtf8().constData() : "areas", nullptr, wkbPolygon, nullptr);
    ds->StartTransaction();
    for (int i = 0; i < count; ++i) {
        const double h = 740000 + (i % columns) * 10.0, v = 1040000 + (i / columns) * 10.0;
        OGRLinearRing ring;
        ring.addPoint(h, v), ring.addPoint(h + 8, v), ring.addPoint(h + 8, v + 8), ring.addPoint(h, v + 8);
        ring.addPoint(h, v);
        OGRPolygon poly;
        poly.addRing(&ring);
        OGRFeature f(layer->GetLayerDefn());
        f.SetGeometry(&poly);
        if (layer->CreateFeature(&f) != OGRERR_NONE) {
            GDALClose(ds);
            throw std::runtime_error("the benchmark areas cannot be written");
        }
    }
    ds->CommitTransaction();
    GDALClose(ds);
    if (shapefile)
        QDir().rename(part, folder);
    else
        QFile::rename(part, path);
    return path;
}

} // namespace bench
