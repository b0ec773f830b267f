// The raster server: raster objects over GDAL files of every type, their rows, palettes and pyramids, the refusals
// of bad input, the subsidiary operation and the raster information dialog.
#include "outside/uMRCoClasses.h"
#include "outside/uMRRaster.h"
#include "outside/uMRRasterDialogs.h"
#include "platform/uPlatformLog.h"
#include "support/ModalScript.h"
#include "support/TestEnvironment.h"
#include "support/TestUi.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <gdal_priv.h>
#include <ogr_spatialref.h>

namespace {

enum class TKind { Bilevel, Grey, Palette, Rgb };

class RasterServer : public testing::Test {
protected:
    void SetUp() override
    {
        FDir = std::make_unique<QTemporaryDir>(TestTempFolder() + QStringLiteral("/raster-XXXXXX"));
        ASSERT_TRUE(FDir->isValid());
        InitGdal();
    }
    QString Path(const QString &name) const { return FDir->filePath(name); }

    // A GeoTIFF of the kind, width x height, 1 m cells from (1000, 2000) down, in EPSG:5514. Pixel (x, y) holds
    // (x + y) % 256 (grey, palette), x % 3 == 0 black (bi-level: value 0 black, 1 white) or (x, y, 7) (RGB).
    QString Write(TKind kind, int width, int height, const QString &name)
    {
        const QString path = Path(name);
        auto *driver = GetGDALDriverManager()->GetDriverByName("GTiff");
        char **options = nullptr;
        if (kind == TKind::Bilevel)
            options = CSLSetNameValue(options, "NBITS", "1");
        std::unique_ptr<GDALDataset> ds(driver->Create(path.toUtf8().constData(), width, height, kind == TKind::Rgb ? 3 : 1,
                                                       GDT_Byte, options));
        CSLDestroy(options);
        double gt[6] = {1000, 1, 0, 2000, 0, -1};
        ds->SetGeoTransform(gt);
        OGRSpatialReference srs;
        srs.importFromEPSG(5514);
        ds->SetSpatialRef(&srs);
        if (kind == TKind::Palette) {
            GDALColorTable ct;
            for (int i = 0; i < 256; ++i) {
                GDALColorEntry e{short(i), short(255 - i), short(i / 2), 255};
                ct.SetColorEntry(i, &e);
            }
            ds->GetRasterBand(1)->SetColorTable(&ct);
        }
        std::vector<GByte> row(size_t(width) * 3);
        for (int y = 0; y < height; ++y)
            for (int b = 0; b < ds->GetRasterCount(); ++b) {
                for (int x = 0; x < width; ++x)
                    row[size_t(x)] = kind == TKind::Bilevel ? GByte(x % 3 == 0 ? 0 : 1)
                        : kind == TKind::Rgb                ? GByte(b == 0 ? x : b == 1 ? y : 7)
                                                            : GByte((x + y) % 256);
                EXPECT_EQ(ds->GetRasterBand(b + 1)->RasterIO(GF_Write, 0, y, width, 1, row.data(), width, 1, GDT_Byte, 0, 0),
                          CE_None);
            }
        return path;
    }

    std::unique_ptr<QTemporaryDir> FDir;
};

QByteArray Row(const ComPtr<IMRRaster> &raster, qint32 row, qint32 last = -1)
{
    QByteArray buffer(raster->rowBufferSize(), '\x55');
    const HRESULT hr = raster->rowReader()->readRow(row, 0, last < 0 ? raster->width() - 1 : last, buffer);
    EXPECT_EQ(hr, S_OK) << raster->statusText().toStdString();
    return buffer;
}

} // namespace

TEST_F(RasterServer, EveryTypeOpensWithItsRowsAndPalette)
{
    struct TCase {
        TKind Kind;
        qint16 Type;
        qint32 RowBytes;
    };
    const TCase cases[] = {{TKind::Bilevel, MRRASTER_BILEVEL, 3}, // 20 pixels: 3 bytes
                           {TKind::Grey, MRRASTER_GREY, 20},
                           {TKind::Palette, MRRASTER_PALETTE, 20},
                           {TKind::Rgb, MRRASTER_COLOUR, 60}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(int(c.Type));
        const QString path = Write(c.Kind, 20, 16, QStringLiteral("r%1.tif").arg(c.Type));
        ComPtr<IMRRaster> raster = CoMRRaster::Create();
        raster->setFileName(path);
        EXPECT_EQ(raster->open(path, 1, RASTEROPEN_INFO), S_OK);
        EXPECT_EQ(raster->openState(), 1);
        EXPECT_EQ(raster->statusText(), QStringLiteral("OK"));
        EXPECT_EQ(raster->rasterType(), c.Type);
        EXPECT_EQ(raster->width(), 20);
        EXPECT_EQ(raster->height(), 16);
        EXPECT_EQ(raster->pyramidLevels(), 0);
        EXPECT_EQ(raster->rowBufferSize(), c.RowBytes);
        EXPECT_EQ(raster->palette()->colorMap().size(), 256);
        const QByteArray row = Row(raster, 10);
        switch (c.Kind) {
        case TKind::Bilevel:
            // Pixels 0, 3, 6 ... black (clear bits), the others white, highest bit first.
            EXPECT_EQ(quint8(row[0]), 0b01101101);
            EXPECT_EQ(quint8(row[1]), 0b10110110);
            EXPECT_EQ(quint8(row[2]) & 0xF0, 0b11010000);
            break;
        case TKind::Grey:
        case TKind::Palette:
            for (int x = 0; x < 20; ++x)
                EXPECT_EQ(quint8(row[x]), (x + 10) % 256) << x;
            break;
        case TKind::Rgb:
            EXPECT_EQ(row.mid(3 * 4, 3), QByteArray("\x04\x0a\x07", 3));
            break;
        }
        if (c.Kind == TKind::Palette) {
            ComPtr<IMRRasterPalette> p = raster->palette();
            EXPECT_EQ(p->count(), 256);
            EXPECT_EQ(quint8(p->entries()[4 * 40]), 40);
            // Entry 40: index, red, green, blue.
            EXPECT_EQ(quint8(p->entries()[4 * 40 + 1]), 40);
            EXPECT_EQ(quint8(p->entries()[4 * 40 + 2]), 255 - 40);
            EXPECT_EQ(quint8(p->entries()[4 * 40 + 3]), 20);
            p->setMode(1);
            EXPECT_EQ(p->mode(), 1);
        }
        EXPECT_EQ(raster->close(), S_OK);
        EXPECT_EQ(raster->openState(), 0);
    }
}

TEST_F(RasterServer, PyramidsUntilALevelFits256PixelsAndLevelWindows)
{
    EXPECT_EQ(PyramidFactors(2000, 1600), (QList<int>{2, 4, 8}));
    EXPECT_EQ(PyramidFactors(256, 100), QList<int>{});
    EXPECT_EQ(PyramidFactors(257, 10), QList<int>{2});
    const QString path = Write(TKind::Grey, 2000, 1600, QStringLiteral("big.tif"));
    ComPtr<IMRRaster> raster = CoMRRaster::Create();
    raster->setFileName(path);
    ASSERT_EQ(raster->buildPyramids({}), S_OK) << raster->statusText().toStdString();
    ASSERT_EQ(raster->open(path, 1, RASTEROPEN_LEVEL), S_OK);
    EXPECT_EQ(raster->pyramidLevels(), 3);
    // The last level over its whole window: 250 x 200 pixels.
    ASSERT_EQ(raster->openLevel(path, 3, RASTEROPEN_LEVEL, QRect(QPoint(0, 0), QPoint(249, 199))), S_OK);
    EXPECT_EQ(raster->rowBufferSize(), 250);
    EXPECT_EQ(raster->width(), 2000); // the raster's own size stays
    Row(raster, 199, 249);
    // A window of level 1 starting inside: its row 0 is the level's row 5 from column 10.
    ASSERT_EQ(raster->openLevel(path, 1, RASTEROPEN_LEVEL, QRect(10, 5, 100, 20)), S_OK);
    const QByteArray row = Row(raster, 0, 99);
    EXPECT_EQ(row.size(), 100);
    // The source pixels averaged by 2 x 2: (x + y) of the centre.
    EXPECT_NEAR(quint8(row[0]), (2 * 10 + 2 * 5 + 1) % 256, 1);
}

TEST_F(RasterServer, BadInputIsRefusedWithAReason)
{
    ComPtr<IMRRaster> raster = CoMRRaster::Create();
    const QString missing = Path(QStringLiteral("missing.tif"));
    EXPECT_NE(raster->open(missing, 1, RASTEROPEN_INFO), S_OK);
    EXPECT_EQ(raster->openState(), 0);
    EXPECT_TRUE(raster->statusText().contains(missing)) << raster->statusText().toStdString();

    QFile text(Path(QStringLiteral("notes.tif")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("just some words, no picture\n");
    text.close();
    EXPECT_NE(raster->open(text.fileName(), 1, RASTEROPEN_INFO), S_OK);
    EXPECT_EQ(raster->openState(), 0);
    EXPECT_TRUE(raster->statusText().contains(QStringLiteral("notes.tif")));

    const QString grey = Write(TKind::Grey, 20, 16, QStringLiteral("g.tif"));
    ASSERT_EQ(raster->open(grey, 1, RASTEROPEN_INFO), S_OK);
    EXPECT_EQ(raster->openLevel(grey, 0, RASTEROPEN_LEVEL, QRect(15, 0, 10, 4)), E_INVALIDARG);
    EXPECT_TRUE(raster->statusText().contains(QStringLiteral("window"))) << raster->statusText().toStdString();
    EXPECT_EQ(raster->openLevel(grey, 1, RASTEROPEN_LEVEL, QRect(0, 0, 4, 4)), E_INVALIDARG);

    ComPtr<IMRRowReader> reader = raster->rowReader();
    QByteArray buffer(20, 'x');
    EXPECT_EQ(reader->readRow(16, 0, 19, buffer), E_INVALIDARG);
    EXPECT_TRUE(raster->statusText().contains(QStringLiteral("row 16"))) << raster->statusText().toStdString();
    EXPECT_EQ(reader->readRow(-1, 0, 19, buffer), E_INVALIDARG);
    EXPECT_EQ(reader->readRow(0, 0, 20, buffer), E_INVALIDARG);
    QByteArray small(19, 'x');
    EXPECT_EQ(reader->readRow(0, 0, 19, small), E_INVALIDARG);
    EXPECT_EQ(small, QByteArray(19, 'x')); // nothing written
    EXPECT_TRUE(raster->statusText().contains(QStringLiteral("buffer"))) << raster->statusText().toStdString();
    EXPECT_EQ(reader->readRow(0, 0, 19, buffer), S_OK);
    EXPECT_EQ(raster->statusText(), QStringLiteral("OK"));
    EXPECT_EQ(raster->open(grey, 1, 5), E_INVALIDARG);
}

TEST_F(RasterServer, SubsidiaryOperationAnswersNoConversionAndLogsWhy)
{
    QStringList log;
    SetPlatformLogSink([&](int level, const QString &source, const QString &text) {
        log << QStringLiteral("%1 %2 %3").arg(level).arg(source, text);
    });
    ComPtr<IMRRasterSubsidiaryOp> op = CoMRRasterSubsidiaryOp::Create();
    op->setKernel(nullptr);
    EXPECT_EQ(op->convert(Path(QStringLiteral("map.rak")), 1001), 0);
    SetPlatformLogSink({});
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].contains(QStringLiteral("IMRRasterSubsidiaryOp"))) << log[0].toStdString();
    EXPECT_TRUE(log[0].contains(QStringLiteral("map.rak")));
    EXPECT_TRUE(log[0].contains(QStringLiteral("no reader")));
}

TEST_F(RasterServer, InformationDialogShowsTheRastersProperties)
{
    const QString path = Write(TKind::Palette, 20, 16, QStringLiteral("info.tif"));
    ComPtr<IMRRasterDialogs> dialogs = CoMRRasterDialogs::Create();
    dialogs->setKernel(nullptr);
    QStringList rows;
    ModalScript script([&](QDialog &form) {
        auto *list = findControl<QTreeWidget>(form, QStringLiteral("lvInfo"));
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            rows << list->topLevelItem(i)->text(0) + QLatin1Char('=') + list->topLevelItem(i)->text(1);
        click(form, QStringLiteral("btOK"));
    });
    EXPECT_EQ(dialogs->showRasterInfo(path, 0, 4), S_OK);
    EXPECT_TRUE(rows.contains(QStringLiteral("txRISize=20 x 16"))) << rows.join('\n').toStdString();
    EXPECT_TRUE(rows.contains(QStringLiteral("txRIType=palette")));
    EXPECT_TRUE(rows.contains(QStringLiteral("txRIBands=1")));
    EXPECT_TRUE(rows.contains(QStringLiteral("txRIPixelSize=1 x 1")));
    EXPECT_TRUE(rows.contains(QStringLiteral("txRIExtent=1000.000, 1984.000 - 1020.000, 2000.000")));
    EXPECT_TRUE(rows.contains(QStringLiteral("txRIOverviews=0")));
    EXPECT_TRUE(rows.filter(QStringLiteral("txRISystem=")).value(0).contains(QStringLiteral("EPSG:5514")));

    // A file that is no raster: an error message, no dialog.
    ModalScript errors;
    EXPECT_EQ(dialogs->showRasterInfo(Path(QStringLiteral("none.tif")), 0, 4), E_FAIL);
    ASSERT_EQ(errors.messages().size(), 1);
    EXPECT_TRUE(errors.messages()[0].Text.contains(QStringLiteral("none.tif")));
}
