// A map control of 1024 x 768 pixels in the window system 1001 with a coordinate-system manager, showing the areas
// of one file (a GeoPackage's table "areas", or a shapefile) in a plain blue, for the benchmarks that redraw it.
#pragma once

#include "outside/uMRCSManager.h"
#include "outside/uMRDataMgr.h"
#include "outside/uOgrSource.h"
#include "outsidedraw/uMirOcxCtr.h"
#include "outsidedraw/uOutsideDraw.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QImage>

namespace bench {

struct TBenchControl {
    // cs: the system of the file's coordinates.
    explicit TBenchControl(const QString &path, qint32 cs = 1001)
    {
        RegisterOutsideDrawServers();
        Cs = ComPtr<TMRCSManager>(new TMRCSManager);
        Ctr.resize(1024, 768);
        Ctr.SetPpi(96);
        C = Ctr.Control();
        C->SetProperty(MIRDISPID_CSMGR, OleVariant::FromUnknown(ComPtr<IUnknown>(static_cast<IMRCSManager *>(Cs.get()))));
        C->SetCSCode(OleVariant(1001));
        C->SetProperty(MIRDISPID_FITVISIBLE, OleVariant(1));
        C->SetProperty(MIRDISPID_AUTOREFRESH, OleVariant(0));
        const ComPtr<IViewColl> coll = C->SubObject("ViewColl").query<IViewColl>();
        TSourceTable t;
        t.Access = SourceAccessOf(QStringLiteral("MROgrPrv.DSO"), path);
        // A shapefile's table is named after its file.
        t.LayerName = path.endsWith(QLatin1String(".shp")) ? QFileInfo(path).completeBaseName() : QStringLiteral("areas");
        auto e = CoViewEntry::Create();
        e->setProperty("Kind", OleVariant(VIEWKIND_VECTOR));
        e->setProperty("DataEntry", OleVariant::FromUnknown(ComPtr<IUnknown>(MakeFeatureSource({{0, t}}))));
        e->setProperty("Mode1", OleVariant(0));
        e->setProperty("Value1", OleVariant(qint32(0x0000FF)));
        e->setProperty("CSID", OleVariant(cs));
        coll->Add(-1, e);
    }
    // Redraws and waits for the finished frame.
    void Draw()
    {
        C->Redraw(1);
        while (Ctr.Drawing())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    // Coloured pixels of the last frame (a frame that draws nothing would be measured for nothing).
    qint64 Coloured() const
    {
        const QImage image = Ctr.Bitmap();
        qint64 n = 0;
        for (int y = 0; y < image.height(); ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x)
                n += (line[x] & 0xFFFFFF) != 0xFFFFFF;
        }
        return n;
    }
    ComPtr<TMRCSManager> Cs;
    TMirOcxCtr Ctr;
    IMirOcxCtr *C = nullptr;
};

} // namespace bench
