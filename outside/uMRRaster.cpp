/*
 * Opens a raster through GDAL, hands out its rows as packed bytes and builds its pyramid levels.
 * Opening collects the facts, the palette and the black value; openLevel then narrows the reading
 * to one level and a window in that level's pixels, and ReadRow counts its rows and columns from
 * that window. Row readers hold the raster object and pass their calls on to it, so they follow
 * whatever level and window are open at the time. A failure leaves its reason in the status text
 * and a code in the result.
 */
#include "outside/uMRRaster.h"

#include "outside/uComFactory.h"
#include "outside/uMRDataEntries.h"
#include "outside/uOgrSource.h"
#include "platform/uPlatformLog.h"

#include <QFileInfo>

#include <cpl_error.h>
#include <gdal_priv.h>

#include <algorithm>

namespace {

} // namespace

// OpenFile fills the public fields directly, as the interface has no setters for them. FEntries is
// a flat run of four-byte records, a pixel value and its three colour components, hence the
// division by 4 in count.
class TMRRasterPalette : public TComObject, public IMRRasterPalette {
public:
    qint32 mode() override { return FMode; }
    void setMode(qint32 mode) override { FMode = mode; }
    QByteArray colorMap() override { return FColorMap; }
    QByteArray entries() override { return FEntries; }
    qint32 count() override { return qint32(FEntries.size() / 4); }

    qint32 FMode = 0;
    QByteArray FColorMap;
    QByteArray FEntries;
};

// Stops at the first factor whose level fits 256 pixels, rounding sizes up. For 1000 x 600 pixels,
// factor 2 leaves 500 and factor 4 leaves 250, so the list is 2, 4. A raster of 256 pixels or less
// gets an empty list. The 64-bit type keeps the sum and the doubling from overflowing.
QList<int> PyramidFactors(qint32 width, qint32 height)
{
    QList<int> factors;
    const qint64 larger = std::max(width, height);
    for (qint64 f = 2; larger > 256 && f <= (qint64(1) << 30); f *= 2) {
        factors << int(f);
        if ((larger + f - 1) / f <= 256)
            break;
    }
    return factors;
}

TMRRaster::TMRRaster() = default;

TMRRaster::~TMRRaster()
{
    close();
}

// Stores the reason and passes the code through, so that callers can fail in one return statement.
HRESULT TMRRaster::Failed(const QString &reason, HRESULT code)
{
    FStatus = reason.isEmpty() ? QStringLiteral("%1: the operation failed").arg(FFileName) : reason;
    return code;
}

HRESULT TMRRaster::OpenFile(const QString &name)
{
    // The old dataset goes first, so after a failed opening none is open. An empty name means the
    // file name already set, which close does not clear.
    close();
    if (!name.isEmpty())
        FFileName = name;
    TRasterFacts facts;
    // ReadRasterFacts reports failure by an exception; it is turned into a result code here, as
    // the callers test with FAILED.
    try {
        facts = ReadRasterFacts(FFileName);
    } catch (const Exception &e) {
        return Failed(e.Message());
    }
    TQuietGdal quiet;
    FDataset = GDALDataset::FromHandle(
        GDALOpenEx(FFileName.toUtf8().constData(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr));
    if (!FDataset) {
        const QString m = TQuietGdal::Message();
        return Failed(QStringLiteral("%1: %2").arg(FFileName, m.isEmpty() ? QStringLiteral("the raster cannot be opened") : m));
    }
    FWidth = facts.Width;
    FHeight = facts.Height;
    FType = facts.Type;
    FLevel = 0;
    FWindow = QRect(0, 0, FWidth, FHeight);
    GDALRasterBand *band = FDataset->GetRasterBand(1);
    int hasNoData = 0;
    band->GetNoDataValue(&hasNoData);
    // Tells only whether the band has a no-data value, not which value it is.
    FBackground = hasNoData ? 1 : 0;

    // Each opening makes a new palette, so one handed out earlier keeps the contents of its own
    // raster.
    FPalette = MakeCom<TMRRasterPalette>();
    FPalette->FColorMap.resize(256);
    for (int i = 0; i < 256; ++i)
        FPalette->FColorMap[i] = char(i);
    // Pixels of this value become 0 bits in ReadRow; the other value becomes 1 bits.
    FBlackValue = 0;
    if (const GDALColorTable *ct = band->GetColorTable()) {
        const int n = std::min(256, ct->GetColorEntryCount());
        for (int i = 0; i < n; ++i) {
            const GDALColorEntry *e = ct->GetColorEntry(i);
            FPalette->FEntries.append(char(i)).append(char(e->c1)).append(char(e->c2)).append(char(e->c3));
        }
        // Only entry 0 is examined: if it is pure black the black value is 0, otherwise 1. A table
        // that begins with white therefore gives 1.
        if (FType == MRRASTER_BILEVEL && n >= 2) {
            const GDALColorEntry *e = ct->GetColorEntry(0);
            FBlackValue = (e->c1 == 0 && e->c2 == 0 && e->c3 == 0) ? 0 : 1;
        }
    } else if (FType == MRRASTER_BILEVEL) {
        FPalette->FEntries = QByteArray("\x00\x00\x00\x00\x01\xff\xff\xff", 8);
    }
    FStatus = QStringLiteral("OK");
    return S_OK;
}

HRESULT TMRRaster::open(const QString &name, qint32, qint32 mode)
{
    // An unknown mode also closes the raster that was open, just as a failed opening would.
    if (mode != RASTEROPEN_INFO && mode != RASTEROPEN_LEVEL) {
        close();
        return Failed(QStringLiteral("%1: the open mode %2 is not known (2 or 8)").arg(name.isEmpty() ? FFileName : name).arg(mode),
                      E_INVALIDARG);
    }
    return OpenFile(name);
}

HRESULT TMRRaster::openLevel(const QString &name, qint32 level, qint32 mode, const QRect &window)
{
    // An open dataset is used again when the name is empty or the same; only an opening by this
    // call checks the mode.
    if (!FDataset || (!name.isEmpty() && name != FFileName)) {
        const HRESULT hr = open(name, 1, mode);
        if (FAILED(hr))
            return hr;
    }
    if (level < 0 || level > pyramidLevels())
        return Failed(QStringLiteral("%1: the raster has no pyramid level %2 (it has %3)").arg(FFileName).arg(level).arg(pyramidLevels()),
                      E_INVALIDARG);
    // Level 0 is the band itself and level n is GDAL's overview n - 1. The window is checked
    // against the size of that level, not of the full raster, and a refused window leaves the
    // level and window as they were.
    GDALRasterBand *band = FDataset->GetRasterBand(1);
    if (level > 0)
        band = band->GetOverview(level - 1);
    const QRect bounds(0, 0, band->GetXSize(), band->GetYSize());
    if (!window.isValid() || !bounds.contains(window))
        return Failed(QStringLiteral("%1: the window (%2, %3, %4, %5) does not lie inside the level's %6 x %7 pixels")
                          .arg(FFileName)
                          .arg(window.left()).arg(window.top()).arg(window.right()).arg(window.bottom())
                          .arg(bounds.width()).arg(bounds.height()),
                      E_INVALIDARG);
    FLevel = level;
    FWindow = window;
    FStatus = QStringLiteral("OK");
    return S_OK;
}

HRESULT TMRRaster::close()
{
    if (FDataset) {
        GDALClose(GDALDataset::ToHandle(FDataset));
        FDataset = nullptr;
    }
    // The empty window makes rowBufferSize answer 0. Size, type and palette stay readable after
    // closing.
    FLevel = 0;
    FWindow = QRect();
    return S_OK;
}

qint32 TMRRaster::pyramidLevels()
{
    return FDataset ? FDataset->GetRasterBand(1)->GetOverviewCount() : 0;
}

ComPtr<IMRRasterPalette> TMRRaster::palette()
{
    if (!FPalette)
        FPalette = MakeCom<TMRRasterPalette>();
    return ComPtr<IMRRasterPalette>(FPalette);
}

qint32 TMRRaster::rowBufferSize()
{
    // Bytes for a full row of the window: 10 pixels take 2 bytes bi-level (rounded up), 30 in
    // colour and 10 otherwise.
    const qint32 w = FWindow.width();
    if (!FDataset || w <= 0)
        return 0;
    if (FType == MRRASTER_BILEVEL)
        return (w + 7) / 8;
    return FType == MRRASTER_COLOUR ? w * 3 : w;
}

HRESULT TMRRaster::ReadRow(qint32 row, qint32 firstColumn, qint32 lastColumn, QByteArray &buffer)
{
    if (!FDataset)
        return Failed(QStringLiteral("%1: the raster is not open").arg(FFileName), E_UNEXPECTED);
    if (row < 0 || row >= FWindow.height())
        return Failed(QStringLiteral("%1: row %2 lies outside the open window (rows 0 to %3)").arg(FFileName).arg(row).arg(FWindow.height() - 1),
                      E_INVALIDARG);
    if (firstColumn < 0 || lastColumn < firstColumn || lastColumn >= FWindow.width())
        return Failed(QStringLiteral("%1: columns %2 to %3 lie outside the open window (columns 0 to %4)")
                          .arg(FFileName).arg(firstColumn).arg(lastColumn).arg(FWindow.width() - 1),
                      E_INVALIDARG);
    // Both column bounds are inclusive, so columns 3 to 12 are 10 pixels. The caller must size the
    // buffer beforehand; it is never enlarged here, and bytes past the needed ones are left alone.
    const qint32 n = lastColumn - firstColumn + 1;
    const qint64 needed = FType == MRRASTER_BILEVEL ? (n + 7) / 8 : FType == MRRASTER_COLOUR ? qint64(n) * 3 : n;
    if (buffer.size() < needed)
        return Failed(QStringLiteral("%1: the buffer holds %2 bytes, the row needs %3").arg(FFileName).arg(buffer.size()).arg(needed),
                      E_INVALIDARG);
    // Overviews belong to a band, so the open level has to be picked for each band separately.
    const auto bandAt = [&](int b) {
        GDALRasterBand *band = FDataset->GetRasterBand(b);
        return FLevel > 0 ? band->GetOverview(FLevel - 1) : band;
    };
    const int x = FWindow.x() + firstColumn, y = FWindow.y() + row;
    TQuietGdal quiet;
    auto *out = reinterpret_cast<GByte *>(buffer.data());
    // The bands are interleaved by a pixel spacing of 3 and a start offset of b: pixel 2 of the
    // second band lands at byte 2 * 3 + 1 = 7.
    if (FType == MRRASTER_COLOUR) {
        for (int b = 0; b < 3; ++b) {
            if (bandAt(b + 1)->RasterIO(GF_Read, x, y, n, 1, out + b, n, 1, GDT_Byte, 3, 0) != CE_None)
                return Failed(QStringLiteral("%1: row %2 cannot be read: %3").arg(FFileName).arg(row).arg(TQuietGdal::Message()));
        }
    } else {
        std::vector<GByte> values(static_cast<size_t>(n));
        if (bandAt(1)->RasterIO(GF_Read, x, y, n, 1, values.data(), n, 1, GDT_Byte, 0, 0) != CE_None)
            return Failed(QStringLiteral("%1: row %2 cannot be read: %3").arg(FFileName).arg(row).arg(TQuietGdal::Message()));
        if (FType == MRRASTER_BILEVEL) {
            // The bits are only ever set below, so old contents must be cleared first. Bits run
            // from the highest down, starting at firstColumn: with columns 3 to 12, column 3 is
            // bit 0x80 of byte 0 and column 11 (i = 8) is bit 0x80 of byte 1.
            std::fill(out, out + needed, GByte(0));
            for (qint32 i = 0; i < n; ++i)
                if (values[size_t(i)] != FBlackValue)
                    out[i / 8] |= GByte(0x80 >> (i % 8));
        } else {
            std::copy(values.begin(), values.end(), out);
        }
    }
    FStatus = QStringLiteral("OK");
    return S_OK;
}

namespace {
// GDAL calls this between steps and stops the building on FALSE. An empty function never stops it.
int CPL_STDCALL PyramidProgress(double, const char *, void *data)
{
    const auto *aborted = static_cast<const std::function<bool()> *>(data);
    return (*aborted && (*aborted)()) ? FALSE : TRUE;
}
} // namespace

HRESULT TMRRaster::buildPyramids(const std::function<bool()> &aborted)
{
    // OpenFile goes back to level 0 and the whole raster, so the caller's view is noted before it
    // and put back at the end.
    const bool wasOpen = FDataset != nullptr;
    const QRect window = FWindow;
    const qint32 level = FLevel;
    HRESULT hr = OpenFile(FFileName);
    if (FAILED(hr))
        return hr;
    const QList<int> factors = PyramidFactors(FWidth, FHeight);
    // Levels kept inside the file itself are used as they are (the file is never rewritten).
    const bool inside = pyramidLevels() > 0 && !QFileInfo::exists(FFileName + QStringLiteral(".ovr"));
    // Bi-level and palette pixels are numbers of colours, so their levels take the nearest pixel:
    // averaging the indices 2 and 4 would give 3, an unrelated colour.
    if (!factors.isEmpty() && !inside) {
        // The raster's own file is never rewritten: the levels go into an overview file beside it.
        const char *resampling = (FType == MRRASTER_BILEVEL || FType == MRRASTER_PALETTE) ? "NEAREST" : "AVERAGE";
        std::vector<int> list(factors.begin(), factors.end());
        // PyramidProgress gets the address of this copy, which has to live until BuildOverviews
        // returns.
        std::function<bool()> check = aborted;
        TQuietGdal quiet;
        const CPLErr err = FDataset->BuildOverviews(resampling, int(list.size()), list.data(), 0, nullptr, PyramidProgress,
                                                    &check, nullptr);
        if (err != CE_None) {
            const QString m = TQuietGdal::Message();
            close();
            return Failed(QStringLiteral("%1: the pyramids cannot be built: %2")
                              .arg(FFileName, m.isEmpty() ? QStringLiteral("the building was stopped") : m));
        }
        // Reopen so that the new levels are seen.
        hr = OpenFile(FFileName);
        if (FAILED(hr))
            return hr;
    }
    // A raster that was closed on entry is closed again; one that was open on the whole of level 0
    // already is as it was.
    if (!wasOpen)
        close();
    else if (level > 0 || window != FWindow)
        openLevel(FFileName, level, RASTEROPEN_LEVEL, window);
    FStatus = QStringLiteral("OK");
    return S_OK;
}

ComPtr<IMRRowReader> TMRRaster::rowReader()
{
    auto reader = MakeCom<TMRRowReader>();
    reader->setRaster(ComPtr<IMRRaster>(this));
    return ComPtr<IMRRowReader>(reader);
}

HRESULT TMRRowReader::readRow(qint32 row, qint32 firstColumn, qint32 lastColumn, QByteArray &buffer)
{
    // ReadRow is no part of the IMRRaster interface, so only a TMRRaster can serve; no raster or
    // another implementation gives E_POINTER.
    auto *raster = dynamic_cast<TMRRaster *>(FRaster.get());
    if (!raster)
        return E_POINTER;
    return raster->ReadRow(row, firstColumn, lastColumn, buffer);
}

qint32 TMRRasterSubsidiaryOp::convert(const QString &rakPath, qint32 csId)
{
    // The suffix alone picks the reason that is logged, in either case of letters; the file is not
    // opened, and the result is 0 for both reasons.
    const QString reason = QFileInfo(rakPath).suffix().compare(QLatin1String("rak"), Qt::CaseInsensitive) == 0
        ? QStringLiteral("no reader for the \".rak\" format exists on this system")
        : QStringLiteral("the file is no \".rak\" raster");
    PlatformLog(16, QStringLiteral("IMRRasterSubsidiaryOp"),
                QStringLiteral("%1 (system %2) is not converted: %3").arg(rakPath).arg(csId).arg(reason));
    return 0;
}
