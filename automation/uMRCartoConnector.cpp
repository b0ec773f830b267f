#include "automation/uMRCartoConnector.h"

#include "automation/uAutomationHost.h"
#include "automation/uMirel32Auto.h"
#include "automation/uMirelAtlas.h"
#include "mapwindows/uMapWindow.h"
#include "mapwindows/uMapWindows.h"
#include "outsidedraw/uMapDraw.h"
#include "project/uViewPorts.h"
#include "platform/uPlatformLog.h"
#include "platform/uSharedMemory.h"

#include <QPainter>
#include <QtEndian>

#include <cmath>
#include <cstring>
#include <limits>

namespace {
// The window a connector member names: a negative number the active map window, else the window of that number
// (or identifier).
TMapWindow_ *ConnectorWindow(qint32 MapWindowID)
{
    if (!RunningApplication())
        return nullptr;
    if (MapWindowID < 0)
        return RunningApplication()->ActiveMapWindow();
    return RunningApplication()->GetMapWindows() ? RunningApplication()->GetMapWindows()->FindByNumber(MapWindowID) : nullptr;
}

void LogConnector(const QString &Text)
{
    if (RunningApplication())
        RunningApplication()->Log(16, 0, QStringLiteral("IMRCartoConnector - error: ") + Text);
    else
        PlatformLog(16, QStringLiteral("IMRCartoConnector"), Text);
}
} // namespace

TAutoObjectFactory &TMRCartoConnector::ClassFactory()
{
    static TAutoObjectFactory factory("MRCartoConnector", [] { return new TMRCartoConnector; });
    return factory;
}

TMRCartoConnector::TMRCartoConnector()
    : TAutoObject(ClassFactory(), TSinkMode::Multi)
{
}

TMRCartoConnector::~TMRCartoConnector() = default;

bool TMRCartoConnector::HoldsBlock() const
{
    return FBlock && FBlock->IsOpen();
}

HRESULT TMRCartoConnector::drawMapWindowContent(qint32 Flags, qint32 mapWindowID, double HMin, double VMin,
                                                double HSize, double VSize, double scale, qint32 bmpWidth,
                                                qint32 bmpHeight, qint32 dpi, quint32 &fileSize, HRESULT &RetValue)
{
    RetValue = E_UNEXPECTED;
    return Guard([&] {
        TMapWindow_ *window = ConnectorWindow(mapWindowID);
        if (!window) {
            RetValue = CARTO_E_NOMAPWINDOW;
            return;
        }
        closeLastDrawFile();
        // A refusal is logged, and its reason goes with RetValue to the client.
        const auto refuse = [this](const QString &Why) {
            LogConnector(QStringLiteral("drawMapWindowContent: ") + Why);
            SetFailureReason(QStringLiteral("drawMapWindowContent: ") + Why);
        };
        // An extent with no area shows nothing (NaN is refused with it).
        if (!(HSize > 0) || !(VSize > 0)) {
            refuse(QStringLiteral("the extent %1 x %2 is empty; HSize and VSize must be above 0").arg(HSize).arg(VSize));
            return;
        }
        if (bmpWidth <= 0 || bmpHeight <= 0) {
            refuse(QStringLiteral("no bitmap of %1 x %2 pixels; the width and height must be above 0")
                       .arg(bmpWidth)
                       .arg(bmpHeight));
            return;
        }
        // The block holds a BMP file (54 bytes of headers, 4 bytes a pixel) after its length, within 2 GB.
        constexpr qint64 maxPixels = (qint64(std::numeric_limits<qint32>::max()) - 4 - 54) / 4;
        if (qint64(bmpWidth) * bmpHeight > maxPixels) {
            const qint64 side = qint64(std::sqrt(double(maxPixels)));
            refuse(QStringLiteral("a bitmap of %1 x %2 pixels is too large: the image block holds a BMP file of at "
                                  "most %3 pixels (2 GB at 4 bytes a pixel, %4 x %4 for a square)")
                       .arg(bmpWidth)
                       .arg(bmpHeight)
                       .arg(maxPixels)
                       .arg(side));
            return;
        }
        // A bitmap larger than memory allows is refused before any of it is touched.
        QString why;
        QImage bitmap = NewMapBitmap(bmpWidth, bmpHeight, Qt::white, why, QImage::Format_RGB32);
        if (bitmap.isNull()) {
            refuse(why);
            return;
        }
        qint32 drawn = 1;
        {
            QPainter painter(&bitmap);
            drawn = window->DrawToDC2(Flags, &painter, bitmap.size(), HMin, VMin, HSize, VSize, 0, 0, bmpWidth,
                                      bmpHeight, scale, dpi, dpi);
        }
        // A failed drawing is not published as a map.
        if (drawn != 0) {
            refuse(QStringLiteral("the map window was not drawn (result %1; the log names the cause)").arg(drawn));
            return;
        }
        const qint64 size = Bmp32Size(bitmap);
        if (size <= 0 || size > std::numeric_limits<qint32>::max() - 4)
            return;
        const qint32 n = qint32(size);
        fileSize = quint32(n) + 4;
        auto block = std::make_unique<TSharedMemory>();
        if (!block->CreateOrOpen(CARTO_BLOCK_NAME, n + 4) || block->Size() < n + 4) {
            // Another holder keeps a block of the name with its earlier size until it closes it.
            refuse(block->IsOpen() ? QStringLiteral("the block \"%1\" another holder keeps open has %2 bytes, fewer "
                                                    "than the %3 of this image")
                                         .arg(CARTO_BLOCK_NAME)
                                         .arg(block->Size())
                                         .arg(qint64(n) + 4)
                                   : block->ErrorString());
            return;
        }
        QString room;
        if (!BackSharedBytes(block->data(), block->Size(), room)) {
            refuse(QStringLiteral("a bitmap of %1 x %2 pixels is not published: %3").arg(bmpWidth).arg(bmpHeight).arg(room));
            return;
        }
        // The file is written straight into the block, after its length.
        quint32 length = 0;
        qToLittleEndian<quint32>(quint32(n), &length);
        if (!block->Write(0, &length, 4) || !WriteBmp32(bitmap, block->data() + 4, qint64(block->Size()) - 4)) {
            refuse(QStringLiteral("the BMP file could not be written into \"%1\"").arg(CARTO_BLOCK_NAME));
            return;
        }
        FBlock = std::move(block);
        RetValue = 0;
    });
}

HRESULT TMRCartoConnector::closeLastDrawFile()
{
    FBlock.reset();
    return S_OK;
}

HRESULT TMRCartoConnector::mapWindowViewPortInfo(qint32, qint32 mapWindowID, double &HMin, double &VMin,
                                                 double &hMax, double &vMax, double &azimuth, double &scale,
                                                 double &angle, qint32 &CoordSys, HRESULT &RetValue)
{
    RetValue = E_UNEXPECTED;
    return Guard([&] {
        TMapWindow_ *window = ConnectorWindow(mapWindowID);
        if (!window) {
            RetValue = CARTO_E_NOMAPWINDOW;
            return;
        }
        const std::unique_ptr<TViewPort_> view(window->GetCurrentViewPort());
        if (!view)
            return;
        HMin = view->HMin;
        VMin = view->VMin;
        // Clients read the width and height of the visible extent here, not its maximum corner.
        hMax = view->HSize;
        vMax = view->VSize;
        scale = window->Scale();
        angle = view->Angle;
        CoordSys = view->CoordSys;
        // Grid north: the direction towards a point 100 units up the map (down for the system whose axes point
        // south and west).
        const ComPtr<IMRCSManager> cs = RunningApplication() && RunningApplication()->Kernel() ? RunningApplication()->Kernel()->csManager()
                                                                           : ComPtr<IMRCSManager>();
        if (cs) {
            double bearing = 0, distance = 0;
            const double vB = CoordSys == 1001 ? VMin - 100 : VMin + 100;
            if (SUCCEEDED(cs->direction(CoordSys, CoordSys, 1, HMin, VMin, HMin, vB, bearing, distance)))
                azimuth = bearing;
        }
        RetValue = 0;
    });
}

const TDispatchBinding *TMRCartoConnector::DispatchBinding() const
{
    static const TDispatchBinding binding("IMRCartoConnector",
                                          {
                                              BindFunc<&IMRCartoConnector::drawMapWindowContent>(201),
                                              BindFunc<&IMRCartoConnector::closeLastDrawFile>(202),
                                              BindFunc<&IMRCartoConnector::mapWindowViewPortInfo>(203),
                                          });
    return &binding;
}
