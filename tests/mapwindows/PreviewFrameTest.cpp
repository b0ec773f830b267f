// The raster preview frame: output size and step, pixel conversion of every raster type, the open modes of
// pyramid rasters, aborting, failures (nothing left open), real GeoTIFFs through the raster server, zooming, dragging
// and the helper routines.
#include "mapwindows/fAbortNM.h"
#include "mapwindows/uPreviewFrame.h"
#include "outside/uMRRaster.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QWheelEvent>
#include <functional>
#include <gtest/gtest.h>

#include <gdal_priv.h>

namespace {

// A raster object double: its size, type, pyramid levels, colour map and palette are set by the test, its rows come
// from a function, and every open, close and read is recorded.
class TFakeRaster : public TComObject, public IMRRaster, public IMRRasterPalette, public IMRRowReader {
public:
    // The defaults make a picture that loads as it stands: 8 is a multiple of 4, so the width is
    // not cut, and a single row is read at step 1.
    qint32 Width = 8, Height = 1, Levels = 0, Background = 0;
    qint16 Type = MRRASTER_GREY;
    // With the identity map a grey value comes out as the same grey, so a test that leaves it
    // alone can compare output with the bytes it fed in.
    QByteArray ColorMap = Identity();
    // Four bytes an entry, in the order index, red, green, blue. EntryCount is set apart from
    // this, so a test can make the two disagree.
    QByteArray Entries;
    qint32 EntryCount = 0;
    qint32 Mode = 0;
    bool FailOpen = false;
    // Compared with source rows, not output rows. Where the picture is reduced, the value must be
    // a multiple of the step, or the row is skipped and nothing fails.
    qint32 FailRow = -1;        // readRow answers E_FAIL for this row
    qint32 BadStatusRow = -1;   // readRow succeeds, but the status text is not "OK"
    // When empty, readRow delivers zero bytes.
    std::function<QByteArray(qint32 Row, qint32 Bytes)> Rows; // the row's bytes
    std::function<void(qint32 Row)> OnRead;
    QStringList Calls;
    QList<qint32> RowsRead;
    qint32 Open = 0;
    // The area of the last open call. For openLevel it is the window the caller passed, so the row
    // size follows the level and not the full raster.
    QRect Window;

    static QByteArray Identity()
    {
        QByteArray map(256, 0);
        for (int i = 0; i < 256; ++i)
            map[i] = char(i);
        return map;
    }

    QString fileName() override { return FName; }
    void setFileName(const QString &name) override { FName = name; }
    HRESULT open(const QString &, qint32, qint32 mode) override
    {
        // Recorded before the failure is decided, so a refused open still appears in Calls.
        Calls << QStringLiteral("open(%1)").arg(mode);
        if (FailOpen) {
            FStatus = QStringLiteral("cannot open");
            return E_FAIL;
        }
        Open = 1;
        Window = QRect(0, 0, Width, Height);
        return S_OK;
    }
    HRESULT openLevel(const QString &, qint32 level, qint32 mode, const QRect &window) override
    {
        // QRect's right and bottom are the last column and row inside the window, so a window of
        // 1000 x 800 pixels is recorded as 999,799.
        Calls << QStringLiteral("openLevel(%1,%2,%3,%4)").arg(level).arg(mode).arg(window.right()).arg(window.bottom());
        Open = 1;
        Window = window;
        return S_OK;
    }
    qint32 openState() override { return Open; }
    HRESULT close() override
    {
        Open = 0;
        return S_OK;
    }
    qint32 pyramidLevels() override { return Levels; }
    qint32 width() override { return Width; }
    qint32 height() override { return Height; }
    qint16 rasterType() override { return Type; }
    // The same object answers as raster, palette and row reader. One Calls list therefore holds
    // the order of calls across all three interfaces.
    ComPtr<IMRRasterPalette> palette() override { return ComPtr<IMRRasterPalette>(this); }
    qint32 background() override { return Background; }
    qint32 rowBufferSize() override
    {
        const qint32 w = Window.width();
        // Bi-level rows pack eight pixels into a byte, rounded up: 16 pixels take (16 + 7) / 8 = 2
        // bytes and 17 would take 3. Colour rows take three bytes a pixel, the others one.
        return Type == MRRASTER_BILEVEL ? (w + 7) / 8 : Type == MRRASTER_COLOUR ? w * 3 : w;
    }
    QString statusText() override { return FStatus; }
    HRESULT buildPyramids(const std::function<bool()> &) override { return E_NOTIMPL; }
    ComPtr<IMRRowReader> rowReader() override { return ComPtr<IMRRowReader>(this); }

    qint32 mode() override { return Mode; }
    void setMode(qint32 mode) override
    {
        Mode = mode;
        Calls << QStringLiteral("mode(%1)").arg(mode);
    }
    QByteArray colorMap() override
    {
        // The mode in force is part of the recorded text, which lets a test prove that the map was
        // read while the mode was switched and not before or after.
        Calls << QStringLiteral("colorMap@%1").arg(Mode);
        return ColorMap;
    }
    QByteArray entries() override
    {
        Calls << QStringLiteral("entries@%1").arg(Mode);
        return Entries;
    }
    qint32 count() override { return EntryCount; }

    void setRaster(const ComPtr<IMRRaster> &) override {}
    HRESULT readRow(qint32 row, qint32 first, qint32 last, QByteArray &buffer) override
    {
        // Noted before the failure checks, so the failing row counts as read.
        RowsRead << row;
        // Set anew for each row. The bad status below therefore belongs to its own row and does
        // not linger into the next read.
        FStatus = QStringLiteral("OK");
        if (row == FailRow)
            return E_FAIL;
        if (row == BadStatusRow)
            FStatus = QStringLiteral("read error");
        EXPECT_EQ(first, 0);
        const qint32 n = last - first + 1;
        const qint32 bytes = Type == MRRASTER_BILEVEL ? (n + 7) / 8 : Type == MRRASTER_COLOUR ? n * 3 : n;
        // Refused before the copy, because the copy below trusts the buffer to hold the whole row.
        if (buffer.size() < bytes)
            return E_INVALIDARG;
        const QByteArray data = Rows ? Rows(row, bytes) : QByteArray(bytes, '\0');
        // A test row shorter than the request fills just the start of the buffer, and the
        // remaining bytes keep what the caller had there.
        std::copy(data.begin(), data.begin() + std::min<qsizetype>(bytes, data.size()), buffer.begin());
        // Runs after the row is in the buffer. A test that aborts from here still expects this row
        // in the picture.
        if (OnRead)
            OnRead(row);
        return S_OK;
    }

private:
    QString FName;
    QString FStatus = QStringLiteral("OK");
};

// What one load hands back. The sizes start at -1, a value no load is expected to give, so a width
// of 0 in a test must have been written by the load itself.
struct TLoad {
    bool Result = false;
    qint32 Width = -1, Height = -1;
    QByteArray Pixels;
    std::unique_ptr<QImage> Bitmap;
    std::array<quint8, 256> ColorMap{};
};

// Tests with several cases put a new raster in place of the old one but keep the same Frame, so
// each later case also runs on a frame that has already been used.
class PreviewFrameTest : public testing::Test {
protected:
    TPreviewFrame Frame;
    ComPtr<TFakeRaster> Raster{new TFakeRaster};

    TLoad Load(const QString &File = QStringLiteral("r.tif"), qint32 BoxWidth = 300, qint32 BoxHeight = 300)
    {
        TLoad l;
        // The double is passed twice, as the raster to open and as the reader of its rows.
        l.Result = Frame.LoadRasterPreview(File, ComPtr<IMRRaster>(Raster), ComPtr<IMRRowReader>(Raster), l.ColorMap,
                                           BoxWidth, BoxHeight, l.Bitmap, l.Width, l.Height, l.Pixels);
        return l;
    }

    static QColor PixelAt(const TLoad &L, int X, int Y)
    {
        // The pixels lie row after row with no gap. A width that is a multiple of 4 makes 3 *
        // width a multiple of 4 too, so the rows also match the 32-bit alignment of QImage lines.
        // The product is taken in 64 bits.
        const auto *p = reinterpret_cast<const quint8 *>(L.Pixels.constData()) + (qint64(Y) * L.Width + X) * 3;
        return QColor(p[2], p[1], p[0]); // blue, green, red
    }

    // Failures leave nothing behind: no pixels, the raster and the progress window closed.
    void ExpectCleanFailure(const TLoad &L, const char *What)
    {
        EXPECT_FALSE(L.Result) << What;
        EXPECT_TRUE(L.Pixels.isEmpty()) << What;
        EXPECT_EQ(Raster->Open, 0) << What;
        EXPECT_EQ(ProgressWindow(), nullptr) << What;
    }
};

// ---------------------------------------------------------------------------------------------------------------
// Output size and step

TEST_F(PreviewFrameTest, OutputSizeAndStep)
{
    struct Case {
        qint32 RasterWidth, RasterHeight, BoxWidth, BoxHeight;
        qint32 Width, Height, Step;
    };
    // The larger of the two ratios sets the step. For 900 x 3000 in 300 x 300 the height decides:
    // trunc(3000 / 300) + 1 = 11, which gives 3000 / 11 = 272 rows and 900 / 11 = 81 columns, cut
    // to 80.
    for (const Case c : {Case{200, 100, 300, 300, 200, 100, 1}, // fits: full size
                         Case{1000, 800, 300, 300, 248, 200, 4}, // trunc(1000 / 300) + 1, 250 down to 248
                         Case{301, 200, 301, 300, 300, 200, 1}, // 301 becomes 300
                         Case{900, 3000, 300, 300, 80, 272, 11}}) {
        // A new double starts with empty Calls and RowsRead, which the checks below count from the
        // beginning.
        Raster = ComPtr<TFakeRaster>(new TFakeRaster);
        Raster->Width = c.RasterWidth;
        Raster->Height = c.RasterHeight;
        const TLoad l = Load(QStringLiteral("r.tif"), c.BoxWidth, c.BoxHeight);
        ASSERT_TRUE(l.Result) << c.RasterWidth;
        EXPECT_EQ(l.Width, c.Width) << c.RasterWidth;
        EXPECT_EQ(l.Height, c.Height) << c.RasterWidth;
        EXPECT_EQ(l.Pixels.size(), qint64(c.Width) * c.Height * 3);
        ASSERT_TRUE(l.Bitmap);
        EXPECT_EQ(l.Bitmap->size(), QSize(c.Width, c.Height));
        EXPECT_EQ(l.Bitmap->format(), QImage::Format_BGR888);
        // Stops here on a mismatch, so that the access to the second element below cannot run past
        // the list.
        ASSERT_EQ(Raster->RowsRead.size(), c.Height) << c.RasterWidth;
        // Reading starts at source row 0, so the second row read is the step itself.
        EXPECT_EQ(Raster->RowsRead.at(1), c.Step);
        EXPECT_EQ(Raster->Calls.first(), QStringLiteral("open(2)"));
        EXPECT_EQ(Raster->Open, 0) << "closed after the load";
        EXPECT_EQ(ProgressWindow(), nullptr);
    }
}

TEST_F(PreviewFrameTest, WidthsBelowFourBecomeZeroAndTheLoadFails)
{
    // Cutting down to a multiple of 4 leaves nothing of these widths: 3 - 3 % 4 = 0.
    for (qint32 w : {1, 2, 3}) {
        Raster = ComPtr<TFakeRaster>(new TFakeRaster);
        Raster->Width = w;
        Raster->Height = 5;
        const TLoad l = Load();
        // The width is written even though the load fails, so a caller sees 0 here and not its
        // former value.
        EXPECT_EQ(l.Width, 0) << w;
        ExpectCleanFailure(l, "narrow");
        // The load gives up before it asks for the first row.
        EXPECT_TRUE(Raster->RowsRead.isEmpty());
    }
}

TEST_F(PreviewFrameTest, OpenModesOfPyramidRasters)
{
    struct Case {
        const char *File;
        qint32 Levels;
        QStringList Calls;
        qint32 RowsRead;
    };
    // Two opens are expected for each raster: the first in mode 2, the second for the reading
    // itself. Pyramid levels change the second one, except for a ".RAK" file.
    const QStringList plain{QStringLiteral("open(2)"), QStringLiteral("open(2)")};
    // Without levels: step 14, 284 x 228.
    for (const Case &c : {Case{"a.tif", 0, plain, 228}, Case{"a.tif", 2, {"open(2)", "open(8)"}, 228},
                          Case{"a.RAK", 2, plain, 228},
                          // Level 2 (1000 x 800 pixels) of a ".sid" still gives round(1000 / 300) = 3; the level's
                          // last row and column are dropped: step 3, 333 x 266 (332 wide).
                          Case{"a.sid", 2, {"open(2)", "openLevel(2,8,999,799)"}, 266}}) {
        Raster = ComPtr<TFakeRaster>(new TFakeRaster);
        Raster->Width = 4000;
        Raster->Height = 3200;
        Raster->Levels = c.Levels;
        const TLoad l = Load(QString::fromLatin1(c.File));
        ASSERT_TRUE(l.Result) << c.File;
        // Just the first two entries are compared, because the switching of the palette mode and
        // the reading of the colour map are recorded in the same list.
        EXPECT_EQ(Raster->Calls.mid(0, 2), c.Calls) << c.File;
        EXPECT_EQ(Raster->RowsRead.size(), c.RowsRead) << c.File;
        if (QByteArray(c.File) == "a.sid") {
            EXPECT_EQ(l.Width, 332);
            EXPECT_EQ(l.Height, 266);
            // Row numbers count in the opened level. The last of the 266 rows is 265 * 3 = 795,
            // inside the level's 800 rows, where the full raster has 3200.
            EXPECT_EQ(Raster->RowsRead.last(), 265 * 3);
        }
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Pixels

TEST_F(PreviewFrameTest, BiLevelPixelsTestTheirOwnBit)
{
    Raster->Type = MRRASTER_BILEVEL;
    Raster->Width = 16;
    // 0xEF is 1110 1111 in binary. Counted from the highest bit, the fourth one is clear, so pixel
    // 3 is the black one. The second byte shows that the bit position starts again after eight
    // pixels.
    Raster->Rows = [](qint32, qint32) { return QByteArray("\xEF\xFF", 2); };
    const TLoad l = Load();
    ASSERT_TRUE(l.Result);
    ASSERT_EQ(l.Width, 16);
    for (int x = 0; x < 16; ++x)
        EXPECT_EQ(PixelAt(l, x, 0), x == 3 ? QColor(Qt::black) : QColor(Qt::white)) << x;
}

TEST_F(PreviewFrameTest, GreyPixelsGoThroughTheColourMapAndTheBackgroundStaysWhite)
{
    // Both grey types must give the same picture. The inverted map makes a mapped value differ
    // from the raw one: 10 becomes 245 and 128 becomes 127.
    for (const qint16 type : {MRRASTER_GREY, MRRASTER_GREY2}) {
        Raster = ComPtr<TFakeRaster>(new TFakeRaster);
        Raster->Type = type;
        Raster->Background = 1;
        for (int i = 0; i < 256; ++i)
            Raster->ColorMap[i] = char(255 - i);
        // The length is given because the data begins with a zero byte, which would end a plain C
        // string at once. The 255 would come out as 0, black, if the map were applied to it.
        Raster->Rows = [](qint32, qint32) { return QByteArray("\x00\x0A\xFF\x80\x00\x00\x00\x00", 8); };
        const TLoad l = Load();
        ASSERT_TRUE(l.Result);
        EXPECT_EQ(PixelAt(l, 0, 0), QColor(255, 255, 255));
        EXPECT_EQ(PixelAt(l, 1, 0), QColor(245, 245, 245));
        EXPECT_EQ(PixelAt(l, 2, 0), QColor(Qt::white)) << "255 with the background flag";
        EXPECT_EQ(PixelAt(l, 3, 0), QColor(127, 127, 127));
        EXPECT_EQ(quint8(l.ColorMap[10]), 245) << "the caller's colour map";
        // One entry in the filtered list means the map is read once for the load, and "@1" that
        // the mode was 1 at that moment.
        EXPECT_EQ(Raster->Calls.filter(QStringLiteral("colorMap")), QStringList{QStringLiteral("colorMap@1")});
        EXPECT_EQ(Raster->Mode, 0) << "the palette mode is restored";
    }
}

TEST_F(PreviewFrameTest, PalettePixelsTakeTheirEntrysColour)
{
    for (const qint16 type : {MRRASTER_PALETTE, MRRASTER_PALETTE2}) {
        Raster = ComPtr<TFakeRaster>(new TFakeRaster);
        Raster->Type = type;
        Raster->Background = 1;
        // Entries stored out of order: each goes to its own index; a red of 0 becomes 1.
        Raster->Entries = QByteArray("\x02\x00\x20\x30" "\x01\x10\x11\x12", 8);
        // The count tells how many four-byte entries to take from the 8 bytes above.
        Raster->EntryCount = 2;
        // A palette pixel is looked up twice: the colour map turns the raster value into an entry
        // number, then the entry gives the colour. Value 5 goes to entry 2 and so to (1, 0x20,
        // 0x30).
        Raster->ColorMap[5] = 2; // value 5 -> entry 2
        Raster->ColorMap[6] = 1;
        Raster->Rows = [](qint32, qint32) { return QByteArray("\x05\x06\xFF\x00\x00\x00\x00\x00", 8); };
        const TLoad l = Load();
        ASSERT_TRUE(l.Result);
        EXPECT_EQ(PixelAt(l, 0, 0), QColor(1, 0x20, 0x30));
        EXPECT_EQ(PixelAt(l, 1, 0), QColor(0x10, 0x11, 0x12));
        EXPECT_EQ(PixelAt(l, 2, 0), QColor(Qt::white));
        EXPECT_EQ(PixelAt(l, 3, 0), QColor(0, 0, 0)) << "value 0 -> entry 0, empty";
        ASSERT_TRUE(Frame.Palette);
        // Entry n starts at byte 4 * n with its own index, so byte 8 is the index of entry 2.
        EXPECT_EQ(Frame.Palette[8], 2);
        EXPECT_EQ(Raster->Calls.filter(QStringLiteral("entries")), QStringList{QStringLiteral("entries@1")});
        EXPECT_EQ(Raster->Mode, 0);
    }
}

TEST_F(PreviewFrameTest, ColourPixelsAreStoredBlueGreenRed)
{
    Raster->Type = MRRASTER_COLOUR;
    Raster->Background = 1;
    Raster->Rows = [](qint32, qint32 Bytes) {
        QByteArray row(Bytes, '\x7F');
        // The first two pixels are replaced and the rest stays 0x7F. The second pixel has a zero
        // first byte but nonzero others, which shows that the first byte alone decides on the
        // background.
        row.replace(0, 6, QByteArray("\x10\x20\x30\x00\x40\x50", 6));
        return row;
    };
    const TLoad l = Load();
    ASSERT_TRUE(l.Result);
    EXPECT_EQ(PixelAt(l, 0, 0), QColor(0x10, 0x20, 0x30));
    EXPECT_EQ(PixelAt(l, 1, 0), QColor(Qt::white)) << "a first byte of 0 is the background";
    // The source gives red, green, blue and the output holds them in reverse, as Format_BGR888
    // needs.
    EXPECT_EQ(l.Pixels.left(3), QByteArray("\x30\x20\x10", 3));
    // Colour rasters need no lookup table, so the frame holds none after the load.
    EXPECT_FALSE(Frame.Palette);
}

// ---------------------------------------------------------------------------------------------------------------
// Abort and failures

TEST_F(PreviewFrameTest, ProgressAbortDuringTheLoadGivesAPartialPictureAndTrue)
{
    // 1000 x 800 in the 300 box is read at step 4, which gives 248 x 200 output pixels.
    Raster->Width = 1000;
    Raster->Height = 800;
    // Black differs from the white of rows that were not read, so the picture itself shows where
    // the reading stopped.
    Raster->Rows = [](qint32, qint32 Bytes) { return QByteArray(Bytes, '\0'); }; // black
    Raster->OnRead = [](qint32 Row) {
        // ASSERT leaves just this callback, not the test. It keeps the next line from using a null
        // window.
        ASSERT_NE(ProgressWindow(), nullptr);
        EXPECT_FALSE(ProgressWindow()->isVisible()) << "the progress window runs hidden";
        // The abort comes while source row 40 is being read. That is output row 40 / 4 = 10, which
        // is still stored, and the load stops before row 44.
        if (Row == 40)
            ProgressAbort();
    };
    const TLoad l = Load();
    ASSERT_TRUE(l.Result);
    EXPECT_EQ(Raster->RowsRead.size(), 11) << "rows 0, 4, ... 40";
    EXPECT_EQ(PixelAt(l, 5, 10), QColor(Qt::black));
    EXPECT_EQ(PixelAt(l, 5, 11), QColor(Qt::white)) << "the unread rows stay white";
    EXPECT_EQ(PixelAt(l, 247, 199), QColor(Qt::white));
    EXPECT_EQ(ProgressWindow(), nullptr);
    EXPECT_EQ(Raster->Open, 0);
}

TEST_F(PreviewFrameTest, FailuresLeaveNothingOpen)
{
    struct Case {
        const char *Name;
        std::function<void(TFakeRaster &)> Set;
        // Cases that leave this out get the normal box. The last one sets it to 0.
        qint32 BoxWidth = 300;
    };
    // FailRow must be a row that is really read: 600 pixels in a box of 300 give step 3, so row 6
    // is the third one. A map of 512 bytes is twice the 256 that the caller's array holds.
    const Case cases[] = {
        {"open fails", [](TFakeRaster &r) { r.FailOpen = true; }},
        {"reader fails", [](TFakeRaster &r) { r.Height = 600; r.Width = 600; r.FailRow = 6; }},
        {"status not OK", [](TFakeRaster &r) { r.Height = 20; r.BadStatusRow = 3; }},
        {"palette raster, reader fails",
         [](TFakeRaster &r) {
             r.Type = MRRASTER_PALETTE;
             r.Entries = QByteArray(8, '\x01');
             r.EntryCount = 2;
             r.Height = 4;
             r.FailRow = 2;
         }},
        {"unsupported type", [](TFakeRaster &r) { r.Type = 6; }},
        {"colour map too large", [](TFakeRaster &r) { r.ColorMap = QByteArray(512, '\0'); }},
        {"palette too large",
         [](TFakeRaster &r) {
             // 257 entries of four bytes make 1028 bytes, one entry more than a table indexed by a
             // single byte can hold.
             r.Type = MRRASTER_PALETTE;
             r.Entries = QByteArray(1028, '\0');
             r.EntryCount = 257;
         }},
        {"box without area", [](TFakeRaster &) {}, 0},
    };
    for (const Case &c : cases) {
        Raster = ComPtr<TFakeRaster>(new TFakeRaster);
        c.Set(*Raster);
        const TLoad l = Load(QStringLiteral("r.tif"), c.BoxWidth, 300);
        ExpectCleanFailure(l, c.Name);
        EXPECT_FALSE(l.Bitmap) << c.Name;
        // The palette case with a failing reader matters most here: its entries are usable, yet
        // the frame must not keep a table from a load that failed.
        EXPECT_FALSE(Frame.Palette) << c.Name;
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Real files through the raster server

class PreviewFrameFileTest : public testing::Test {
protected:
    TPreviewFrame Frame;
    QString Folder = TestTempFolder() + QStringLiteral("/preview");

    void SetUp() override
    {
        // mkpath also succeeds when the folder exists, so each test may call it.
        QDir().mkpath(Folder);
        GDALAllRegister();
    }

    // A grey GeoTIFF whose pixel (x, y) is (x + y) mod 256.
    QString GreyTiff(int Width, int Height)
    {
        // The size is part of the name, so files of different sizes do not overwrite one another.
        const QString path = Folder + QStringLiteral("/grey%1x%2.tif").arg(Width).arg(Height);
        GDALDriver *driver = GetGDALDriverManager()->GetDriverByName("GTiff");
        GDALDataset *ds = driver->Create(path.toUtf8().constData(), Width, Height, 1, GDT_Byte, nullptr);
        std::vector<GByte> row(static_cast<size_t>(Width));
        for (int y = 0; y < Height; ++y) {
            for (int x = 0; x < Width; ++x)
                row[size_t(x)] = GByte((x + y) % 256);
            EXPECT_EQ(ds->GetRasterBand(1)->RasterIO(GF_Write, 0, y, Width, 1, row.data(), Width, 1, GDT_Byte, 0, 0),
                      CE_None);
        }
        // Closing writes out what GDAL still holds in memory. Until then the file may be
        // incomplete for the reader.
        GDALClose(ds);
        return path;
    }

    bool Load(const QString &File, TLoad &L)
    {
        // A raster of its own for each load. Its open state is checked after successful and failed
        // loads alike.
        ComPtr<TMRRaster> raster = MakeCom<TMRRaster>();
        L.Result = Frame.LoadRasterPreview(File, ComPtr<IMRRaster>(raster), raster->rowReader(), L.ColorMap, 300, 300,
                                           L.Bitmap, L.Width, L.Height, L.Pixels);
        EXPECT_EQ(raster->openState(), 0);
        EXPECT_EQ(ProgressWindow(), nullptr);
        return L.Result;
    }
};

TEST_F(PreviewFrameFileTest, GreyGeoTiffIsReadDownSampledAndShown)
{
    TLoad l;
    ASSERT_TRUE(Load(GreyTiff(640, 480), l));
    // trunc(640 / 300) + 1 = 3, and 640 / 3 = 213 and 480 / 3 = 160.
    EXPECT_EQ(l.Width, 212); // step 3: 213 down to a multiple of 4
    EXPECT_EQ(l.Height, 160);
    // Output (10, 20) is source (30, 60).
    const auto *p = reinterpret_cast<const quint8 *>(l.Pixels.constData()) + (20 * 212 + 10) * 3;
    // The source value is 30 + 60 = 90. A grey pixel carries it in all three bytes.
    EXPECT_EQ(p[0], 90);
    EXPECT_EQ(p[1], 90);
    EXPECT_EQ(p[2], 90);

    ASSERT_TRUE(Frame.ShowPreviewBitmap(*l.Bitmap, l.Width, l.Pixels, l.Height));
    EXPECT_EQ(Frame.Image->Bitmap().size(), QSize(212, 160));
    EXPECT_EQ(Frame.Image->Bitmap().pixelColor(10, 20), QColor(90, 90, 90));
    EXPECT_TRUE(Frame.Image->LinearFilter);
    // A buffer too short for the picture is refused.
    EXPECT_FALSE(Frame.ShowPreviewBitmap(*l.Bitmap, l.Width, l.Pixels.left(100), l.Height));
}

TEST_F(PreviewFrameFileTest, MissingAndNonRasterFilesFail)
{
    const QString text = Folder + QStringLiteral("/notes.tif");
    QFile file(text);
    // An existing file without raster content must fail in the same way as a path that leads
    // nowhere.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("this is no raster\n");
    file.close();
    for (const QString &path : {Folder + QStringLiteral("/missing.tif"), text}) {
        TLoad l;
        EXPECT_FALSE(Load(path, l)) << path.toStdString();
        EXPECT_TRUE(l.Pixels.isEmpty());
        EXPECT_FALSE(l.Bitmap);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Zoom and drag

TEST_F(PreviewFrameTest, ZoomLevelsGiveTheirScales)
{
    struct Case {
        qint32 Level;
        float Scale;
    };
    // Two straight lines meet at level 50. Below it the scale is 0.02 * level - 0.03, so 25 gives
    // 0.47; from 50 on it is 0.06 * level - 2, so 50 gives 1, 75 gives 2.5 and 100 gives 4.
    for (const Case c : {Case{50, 1.0f}, Case{100, 4.0f}, Case{2, 0.01f}, Case{25, 0.47f}, Case{75, 2.5f}}) {
        Frame.ZoomLevel = c.Level;
        Frame.ApplyZoom();
        EXPECT_NEAR(Frame.Image->Scale(), c.Scale, 1e-5) << c.Level;
    }
    // The lower line would give 0.02 - 0.03 = -0.01 here, which is no usable scale. The expected
    // 2.5 is left over from level 75, the last case of the loop, so the order of the cases
    // matters.
    Frame.ZoomLevel = 1;
    Frame.ApplyZoom();
    EXPECT_NEAR(Frame.Image->Scale(), 2.5f, 1e-5) << "level 1 keeps the scale";
}

TEST_F(PreviewFrameTest, WheelStepsStayWithinOneToHundred)
{
    bool handled = false;
    struct Case {
        qint32 From, Delta, To;
    };
    // Turning forward lowers the level: 120 takes 2 off and 240 takes 3, while 40 is too little to
    // count. Results outside the range stop at its ends, as 99 with -120 stops at 100.
    for (const Case c : {Case{50, 120, 48}, Case{50, -120, 52}, Case{50, 240, 47}, Case{50, 40, 50},
                         Case{0, 120, 1}, Case{2, 360, 1}, Case{99, -120, 100}, Case{100, -1200, 100}}) {
        Frame.ZoomLevel = c.From;
        Frame.FrameMouseWheel(&Frame, Qt::NoModifier, c.Delta, QPoint(), handled);
        EXPECT_EQ(Frame.ZoomLevel, c.To) << c.From << " " << c.Delta;
    }
    // A real wheel event over the image view zooms too.
    Frame.ZoomLevel = 50;
    // The second QPoint is the angle delta; 120 is one notch of a usual wheel.
    QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(Frame.Image->viewport(), &wheel);
    EXPECT_EQ(Frame.ZoomLevel, 48);
    EXPECT_NEAR(Frame.Image->Scale(), 0.93f, 1e-5) << "0.02 * 48 - 0.03";
}

TEST_F(PreviewFrameTest, DraggingWithTheLeftButtonScrollsTheView)
{
    // Larger than the 200 x 150 window below in both directions, so there is room to scroll.
    QImage picture(1000, 800, QImage::Format_BGR888);
    picture.fill(Qt::gray);
    Frame.Image->SetBitmap(picture);
    Frame.resize(200, 150);
    Frame.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&Frame));
    QWidget *view = Frame.Image->viewport();
    // Offsets are compared with this position, so the test does not depend on where the view
    // starts.
    const QPoint start = Frame.Image->ScrollPos();

    // Another button must not start a drag, so the move that follows leaves the view in place.
    QTest::mousePress(view, Qt::RightButton, {}, QPoint(50, 50));
    QTest::mouseMove(view, QPoint(20, 30));
    EXPECT_FALSE(Frame.Dragging);
    EXPECT_EQ(Frame.Image->ScrollPos(), start);
    QTest::mouseRelease(view, Qt::RightButton, {}, QPoint(20, 30));

    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_TRUE(Frame.Dragging);
    EXPECT_EQ(view->cursor().shape(), Qt::SizeAllCursor);
    QTest::mouseMove(view, QPoint(40, 45));
    // From the press at (50, 50) to (30, 30) the mouse went 20 left and 20 up, and the view
    // scrolls 20 right and down, so the picture follows the hand. The intermediate move to (40,
    // 45) must not add to the total.
    Frame.ImageMouseMove(Qt::NoModifier, 30, 30);
    EXPECT_EQ(Frame.Image->ScrollPos(), start + QPoint(20, 20));
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(30, 30));
    EXPECT_FALSE(Frame.Dragging);
    EXPECT_EQ(view->cursor().shape(), Qt::ArrowCursor);
    Frame.ImageMouseMove(Qt::NoModifier, 0, 0);
    EXPECT_EQ(Frame.Image->ScrollPos(), start + QPoint(20, 20)) << "no drag after the button is up";
}

// ---------------------------------------------------------------------------------------------------------------
// Helpers

TEST(PreviewFrameHelpers, HasFileExtComparesInUpperCase)
{
    EXPECT_TRUE(HasFileExt(QStringLiteral("/data/a.sid"), QStringLiteral(".SID")));
    // The two sides differ in case in both directions, and the name holds an earlier dot: the last
    // part alone is the extension.
    EXPECT_TRUE(HasFileExt(QStringLiteral("a.b.Rak"), QStringLiteral(".rak")));
    // A dot in a folder's name does not count.
    EXPECT_FALSE(HasFileExt(QStringLiteral("/x.sid/a"), QStringLiteral(".SID")));
    EXPECT_FALSE(HasFileExt(QStringLiteral("a.sidx"), QStringLiteral(".SID")));
}

TEST(PreviewFrameHelpers, BuildPalette256PlacesEntriesByTheirOwnIndex)
{
    // Entries 3, 0 and 255, out of order, with both ends of the table among them. The length is
    // given because the data contains zero bytes.
    const QByteArray entries("\x03\x00\x05\x06" "\x00\x07\x08\x09" "\xFF\x0A\x0B\x0C", 12);
    std::unique_ptr<quint8[]> table = BuildPalette256(entries, 3, true);
    ASSERT_TRUE(table);
    // Entry 3 starts at byte 12. Its red of 0 has become 1 because the flag is set.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(table.get()) + 12, 4), QByteArray("\x03\x01\x05\x06", 4));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(table.get()), 4), QByteArray("\x00\x07\x08\x09", 4));
    EXPECT_EQ(table[255 * 4 + 1], 0x0A);
    EXPECT_EQ(table[4], 0) << "entries the source does not give stay zero";
    // Without the flag a zero red stays; count 257 is 1; count 0 (256) takes no more than the source holds.
    EXPECT_EQ(BuildPalette256(entries, 3, false)[13], 0);
    // The count is taken as one byte, 257 - 256 = 1, so entry 3 is placed and the entry for index
    // 0 is not.
    EXPECT_EQ(BuildPalette256(entries, 257, false)[4 * 3 + 2], 5);
    EXPECT_EQ(BuildPalette256(entries, 257, false)[0 * 4 + 1], 0) << "only the first entry";
    EXPECT_EQ(BuildPalette256(entries, 0, false)[255 * 4 + 3], 0x0C);
}

TEST(PreviewFrameHelpers, SwapPaletteModeAnswersTheFormerMode)
{
    ComPtr<TFakeRaster> raster(new TFakeRaster);
    raster->Mode = 4;
    EXPECT_EQ(SwapPaletteMode(ComPtr<IMRRaster>(raster), 1), 4);
    EXPECT_EQ(raster->Mode, 1);
    // Without a raster there is no mode to change, and the answer is 0.
    EXPECT_EQ(SwapPaletteMode(ComPtr<IMRRaster>(), 1), 0);
}

} // namespace
