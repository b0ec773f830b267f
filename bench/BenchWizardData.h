// The data of the transfer wizards' benchmarks: a GeoPackage with one table "big" of Rows rows whose integer column
// V holds (i * 7919) mod 1000, written with GDAL, and a connected data entry on it.
#pragma once

#include "outside/uMRCoClasses.h"
#include "outside/uMRDataMgr.h"

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

namespace bench {

inline ComPtr<ITSimpleFeatureEntry> MakeBigValueTable(const QString &Path, int Rows)
{
    GDALAllRegister();
    GDALDataset *ds = GetGDALDriverManager()->GetDriverByName("GPKG")->Create(Path.toUtf8().constData(), 0, 0, 0,
                                                                           GDT_Unknown, nullptr);
    OGRLayer *l = ds->CreateLayer("big", nullptr, wkbNone, nullptr);
    OGRFieldDefn v("V", OFTInteger);
    l->CreateField(&v);
    // One statement of the database fills the rows; a feature at a time through the driver took many minutes on
    // the shared machine.
    const QByteArray fill = QByteArrayLiteral("INSERT INTO big (V) WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL "
                                              "SELECT i + 1 FROM n WHERE i < ")
        + QByteArray::number(Rows - 1) + QByteArrayLiteral(") SELECT (i * 7919) % 1000 FROM n");
    ds->ExecuteSQL(fill.constData(), nullptr, nullptr);
    GDALClose(ds);
    ComPtr<ITSimpleFeatureEntry> entry = CoTSimpleFeatureEntry::Create();
    entry->setProvider(PROVIDER_OGR);
    entry->setItemPath(Path);
    entry->setName(QStringLiteral("big"));
    entry->connect(1);
    return entry;
}

} // namespace bench
