// A generated set of 100,000 areas (a grid of 8 x 8 squares in a GeoPackage made once per run) and a feature source
// that reads it, for the benchmarks of map windows drawing real data.
#pragma once

#include "outside/uMRDataMgr.h"
#include "outside/uOgrSource.h"

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <QTemporaryDir>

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
        layer->CreateFeature(&f);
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

} // namespace bench
