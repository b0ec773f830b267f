// The raster server over GDAL: the raster object, its palette and row reader, pyramid building and the raster
// subsidiary operation.
#pragma once

#include "outside/uMRRasterIntf.h"

#include <memory>

class GDALDataset;

class TMRRasterPalette;

class TMRRaster : public TComObject, public IMRRaster {
public:
    TMRRaster();
    ~TMRRaster() override;

    QString fileName() override { return FFileName; }
    void setFileName(const QString &name) override { FFileName = name; }
    HRESULT open(const QString &name, qint32 flag, qint32 mode) override;
    HRESULT openLevel(const QString &name, qint32 level, qint32 mode, const QRect &window) override;
    qint32 openState() override { return FDataset ? 1 : 0; }
    HRESULT close() override;
    qint32 pyramidLevels() override;
    qint32 width() override { return FWidth; }
    qint32 height() override { return FHeight; }
    qint16 rasterType() override { return FType; }
    ComPtr<IMRRasterPalette> palette() override;
    qint32 background() override { return FBackground; }
    qint32 rowBufferSize() override;
    QString statusText() override { return FStatus; }
    HRESULT buildPyramids(const std::function<bool()> &aborted) override;
    ComPtr<IMRRowReader> rowReader() override;

    // Reads a row of the open window into buffer (see IMRRowReader::readRow).
    HRESULT ReadRow(qint32 row, qint32 firstColumn, qint32 lastColumn, QByteArray &buffer);

private:
    HRESULT Failed(const QString &reason, HRESULT code = E_FAIL);
    HRESULT OpenFile(const QString &name);

    QString FFileName, FStatus = QStringLiteral("OK");
    GDALDataset *FDataset = nullptr;
    qint32 FWidth = 0, FHeight = 0;
    qint16 FType = MRRASTER_GREY;
    qint32 FBackground = 0;
    qint32 FLevel = 0;   // the open pyramid level (0: full resolution)
    QRect FWindow;       // the open window in that level's pixels
    qint32 FBlackValue = 0; // the bi-level value drawn black
    ComPtr<TMRRasterPalette> FPalette;
};

class TMRRowReader : public TComObject, public IMRRowReader {
public:
    void setRaster(const ComPtr<IMRRaster> &raster) override { FRaster = raster; }
    HRESULT readRow(qint32 row, qint32 firstColumn, qint32 lastColumn, QByteArray &buffer) override;

private:
    ComPtr<IMRRaster> FRaster;
};

// The overview factors of a raster's pyramid: 2, 4, 8 ... up to the first level that fits 256 pixels both ways.
QList<int> PyramidFactors(qint32 width, qint32 height);

class TMRRasterSubsidiaryOp : public TComObject, public IMRRasterSubsidiaryOp {
public:
    void setKernel(const ComPtr<IUnknown> &kernel) override { FKernel = kernel; }
    qint32 convert(const QString &rakPath, qint32 csId) override;

private:
    ComPtr<IUnknown> FKernel;
};

