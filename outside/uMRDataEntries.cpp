/*
 * Backs the entries for rasters, grids, map sheets and annotation tables, and reads what a raster
 * entry must know about its file. Raster, grid and sheet entries give out a data source only while
 * connected. ReadRasterFacts answers from a cache by path while the raster's files look unchanged,
 * and otherwise opens the file with GDAL. TRasterEntry::ReadAhead can start that read early;
 * connect() then collects its result or reads by itself. The cache is shared, so each access to it
 * takes one lock. An annotation database holds its layers, which point back to it until it is
 * destroyed.
 */
#include "outside/uMRDataEntries.h"

#include "outside/uMRCSManager.h"
#include "outside/uMapSheets.h"
#include "outside/uOgrSource.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <mutex>
#include <vector>

#include <cpl_error.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>

namespace {

// The world files GDAL reads beside a raster: "name.tfw" style (first and last letter of the extension + "w"),
// extension + "w", and ".wld".
QStringList WorldFileCandidates(const QString &path)
{
    const QFileInfo info(path);
    const QString ext = info.suffix();
    // completeBaseName() cuts only the last extension, so "plan.1.tif" looks for "plan.1.tfw".
    const QString base = info.path() + QLatin1Char('/') + info.completeBaseName() + QLatin1Char('.');
    QStringList list;
    if (ext.size() >= 2) {
        // For "map.tif" the list is map.tfw, map.TFW, map.tifw, map.tifW, map.wld and map.WLD.
        // Both cases are listed for file systems that tell them apart.
        list << base + ext.left(1) + ext.right(1) + QLatin1Char('w');
        list << base + ext.left(1).toUpper() + ext.right(1).toUpper() + QLatin1Char('W');
    }
    list << base + ext + QLatin1Char('w') << base + ext + QLatin1Char('W');
    list << base + QStringLiteral("wld") << base + QStringLiteral("WLD");
    return list;
}

// A world file beside the raster must hold six numbers.
void CheckWorldFile(const QString &raster)
{
    // Only the first candidate that exists is checked, and a raster without a world file passes.
    for (const QString &candidate : WorldFileCandidates(raster)) {
        if (!QFileInfo::exists(candidate)) continue;
        QFile f(candidate);
        if (!f.open(QIODevice::ReadOnly)) FailSource(candidate, QStringLiteral("the world file cannot be read"));
        // Six numbers fit well within the first 4096 bytes, so a large file that merely has such a
        // name is not read whole.
        const QStringList parts
            = QString::fromLatin1(f.read(4096)).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        bool ok = parts.size() >= 6;
        for (int i = 0; ok && i < 6; ++i)
            parts[i].toDouble(&ok);
        if (!ok) FailSource(candidate, QStringLiteral("the world file does not hold six numbers"));
        return;
    }
}

// Answers from its own copy of the facts and holds no file open, so it stays usable after the
// entry is disconnected or changed.
class TRaster : public TComObject, public IRaster {
public:
    explicit TRaster(const TRasterFacts &facts)
        : F(facts)
    {
    }
    qint16 rasterType() override { return F.Type; }
    qint32 width() override { return F.Width; }
    qint32 height() override { return F.Height; }
    void extent(double &hMin, double &vMin, double &hMax, double &vMax) override
    {
        hMin = F.HMin;
        vMin = F.VMin;
        hMax = F.HMax;
        vMax = F.VMax;
    }
    bool georeferenced() override { return F.Georeferenced; }
    qint32 overviewCount() override { return F.Overviews; }
    QString information() override
    {
        // Indexed by raster type; the blank names keep "colour" at index 5. The clamp below keeps
        // an unexpected type inside the table.
        static const char *types[] = {"bi-level", "grey", "palette", "", "", "colour"};
        QStringList lines;
        lines << QStringLiteral("File: %1").arg(F.Path);
        lines << QStringLiteral("Format: %1").arg(F.Driver);
        lines << QStringLiteral("Size: %1 x %2 pixels, %3 band(s)").arg(F.Width).arg(F.Height).arg(F.Bands);
        lines << QStringLiteral("Type: %1").arg(QString::fromLatin1(types[qBound<int>(0, F.Type, 5)]));
        if (F.Georeferenced)
            lines << QStringLiteral("Extent: %1, %2 - %3, %4")
                         .arg(F.HMin, 0, 'f', 3)
                         .arg(F.VMin, 0, 'f', 3)
                         .arg(F.HMax, 0, 'f', 3)
                         .arg(F.VMax, 0, 'f', 3);
        else
            lines << QStringLiteral("No georeference: the raster lies at its pixel grid (1 unit per pixel from 0, 0)");
        return lines.join(QLatin1Char('\n'));
    }

private:
    const TRasterFacts F;
};

} // namespace

bool IsReadableRasterExtension(const QString &extension)
{
    static const QStringList list {QStringLiteral("tif"), QStringLiteral("tiff"), QStringLiteral("bmp"),
                                   QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                   QStringLiteral("gif"), QStringLiteral("rgb")};
    return list.contains(extension.toLower());
}

bool IsUnreadableRasterExtension(const QString &extension)
{
    static const QStringList list {QStringLiteral("ras"), QStringLiteral("rak"), QStringLiteral("pcx"),
                                   QStringLiteral("hrf"), QStringLiteral("sid"), QStringLiteral("cot"),
                                   QStringLiteral("cit"), QStringLiteral("rle"), QStringLiteral("ecw")};
    return list.contains(extension.toLower());
}

qint16 RasterTypeOf(GDALDataset *ds)
{
    // A null dataset or one without bands counts as grey.
    GDALRasterBand *band = ds && ds->GetRasterCount() > 0 ? ds->GetRasterBand(1) : nullptr;
    if (!band)
        return RASTERTYPE_GREY;
    const char *nbits = band->GetMetadataItem("NBITS", "IMAGE_STRUCTURE");
    // The palette decides before the bit depth: a one-bit image in red and white is a palette
    // raster, not a bi-level one.
    if (GDALColorTable *ct = band->GetColorTable()) {
        // Two entries, black and white (files padding their palette to 256 entries fill the rest with black).
        bool bilevel = ct->GetColorEntryCount() >= 2;
        if (bilevel) {
            const GDALColorEntry *a = ct->GetColorEntry(0);
            const GDALColorEntry *b = ct->GetColorEntry(1);
            const auto black = [](const GDALColorEntry *e) { return e->c1 == 0 && e->c2 == 0 && e->c3 == 0; };
            const auto white = [](const GDALColorEntry *e) { return e->c1 == 255 && e->c2 == 255 && e->c3 == 255; };
            // Either order of black and white will do. Black, white and 254 more black entries are
            // bi-level; a single red one among them makes the raster a palette one.
            bilevel = (black(a) && white(b)) || (white(a) && black(b));
            for (int i = 2; bilevel && i < ct->GetColorEntryCount(); ++i)
                bilevel = black(ct->GetColorEntry(i));
        }
        return bilevel ? RASTERTYPE_BILEVEL : RASTERTYPE_PALETTE;
    }
    if (nbits && QByteArray(nbits) == "1")
        return RASTERTYPE_BILEVEL;
    // Without a palette the number of bands decides: one or two are grey, three or more colour.
    return ds->GetRasterCount() >= 3 ? RASTERTYPE_COLOUR : RASTERTYPE_GREY;
}

namespace {

TRasterFacts ReadRasterFactsFromFile(const QString &path)
{
    const QString ext = QFileInfo(path).suffix().toLower();
    // Known formats without a reader are tested first only to give them a clearer message; the
    // next test would refuse them as well.
    if (IsUnreadableRasterExtension(ext))
        FailSource(path, QStringLiteral("the raster format \"%1\" has no reader here").arg(ext.toUpper()));
    if (!IsReadableRasterExtension(ext))
        FailSource(path, QStringLiteral("\"%1\" is no raster format this system reads").arg(ext));
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile()) FailSource(path, QStringLiteral("the file does not exist"));
    if (info.size() == 0) FailSource(path, QStringLiteral("the file is empty"));
    // Done before GDAL opens the raster, so that a broken world file is reported under its own
    // name.
    CheckWorldFile(path);
    InitGdal();
    TQuietGdal quiet;
    // GDAL may try only these drivers. The extension is not compared with the driver that accepts
    // the file, so a PNG named ".tif" is still read as PNG.
    const char *drivers[] = {"GTiff", "BMP", "JPEG", "PNG", "GIF", "SGI", nullptr};
    GDALDataset *ds = GDALDataset::FromHandle(
        GDALOpenEx(path.toUtf8().constData(), GDAL_OF_RASTER | GDAL_OF_READONLY, drivers, nullptr, nullptr));
    // The code below relies on FailSource() not returning, as it goes on to use ds.
    if (!ds) {
        const char *m = CPLGetLastErrorMsg();
        FailSource(path, m && *m ? QString::fromUtf8(m) : QStringLiteral("the raster is damaged or in no format read here"));
    }
    TRasterFacts facts;
    facts.Path = path;
    facts.Driver = QString::fromUtf8(ds->GetDriver()->GetDescription());
    facts.Width = ds->GetRasterXSize();
    facts.Height = ds->GetRasterYSize();
    facts.Bands = ds->GetRasterCount();
    if (facts.Bands < 1 || facts.Width < 1 || facts.Height < 1) {
        // The dataset is a plain pointer, so each failure after opening has to close it before
        // FailSource() leaves the function.
        GDALClose(GDALDataset::ToHandle(ds));
        FailSource(path, QStringLiteral("the raster holds no image"));
    }
    GDALRasterBand *band = ds->GetRasterBand(1);
    // A GeoTIFF that ends before its last block (a copy cut short) opens but would draw nothing: its last block
    // is read once here (a single block of more than 64 MB is not checked).
    if (facts.Driver == QLatin1String("GTiff")) {
        GDALRasterBand *last = ds->GetRasterBand(facts.Bands);
        int bx = 0, by = 0;
        last->GetBlockSize(&bx, &by);
        // Calculated in 64 bits, since the product of block width, height and sample size can
        // exceed an int.
        const qint64 bytes = qint64(bx) * by * GDALGetDataTypeSizeBytes(last->GetRasterDataType());
        if (bx > 0 && by > 0 && bytes > 0 && bytes <= (qint64(64) << 20)) {
            std::vector<GByte> block(static_cast<size_t>(bytes));
            // Clears older messages, so that the reason reported below comes from this read.
            CPLErrorReset();
            // Rounds up to the number of blocks and takes the last index: a width of 1000 with
            // blocks of 256 gives 1255 / 256 = 4 blocks, so column 3. ReadBlock() fills a whole
            // block even at the edge, hence the full-size buffer.
            if (last->ReadBlock((facts.Width + bx - 1) / bx - 1, (facts.Height + by - 1) / by - 1, block.data())
                != CE_None) {
                const QString reason = QString::fromUtf8(CPLGetLastErrorMsg());
                GDALClose(GDALDataset::ToHandle(ds));
                FailSource(path, QStringLiteral("the raster is damaged or cut short")
                               + (reason.isEmpty() ? QString() : QStringLiteral(" (") + reason + QLatin1Char(')')));
            }
        }
    }
    facts.Overviews = band->GetOverviewCount();
    facts.Type = RasterTypeOf(ds);
    double gt[6];
    // The identity transform is GDAL's default for a raster without georeference, so it counts as
    // none even when the call succeeds.
    facts.Georeferenced = ds->GetGeoTransform(gt) == CE_None
        && !(gt[0] == 0 && gt[1] == 1 && gt[2] == 0 && gt[3] == 0 && gt[4] == 0 && gt[5] == 1);
    // An image turned or sheared by its georeference is drawn through the warper; its box holds its four corners.
    if (facts.Georeferenced) {
        const double w = facts.Width, h = facts.Height;
        // A pixel corner lies at x = gt[0] + column * gt[1] + row * gt[2], and y follows likewise
        // from gt[3] to gt[5]. With 1000, 2, 0, 5000, 0, -2 and 100 x 50 pixels the box is 1000,
        // 4900 - 1200, 5000. Rows usually run downwards, so the smallest and largest values must
        // be searched for even without a turn.
        const double xs[4] = {gt[0], gt[0] + w * gt[1], gt[0] + h * gt[2], gt[0] + w * gt[1] + h * gt[2]};
        const double ys[4] = {gt[3], gt[3] + w * gt[4], gt[3] + h * gt[5], gt[3] + w * gt[4] + h * gt[5]};
        facts.HMin = *std::min_element(xs, xs + 4);
        facts.HMax = *std::max_element(xs, xs + 4);
        facts.VMin = *std::min_element(ys, ys + 4);
        facts.VMax = *std::max_element(ys, ys + 4);
    } else {
        facts.HMax = facts.Width;
        facts.VMax = facts.Height;
    }
    // The reference system belongs to the dataset, so all that is needed of it is taken before the
    // dataset is closed.
    if (const OGRSpatialReference *srs = ds->GetSpatialRef()) {
        facts.Epsg = EpsgOf(srs);
        const TDeclaredSystem declared = DeclaredSystemOf(srs);
        facts.CsID = declared.Id;
        facts.UnknownSystem = declared.Unreadable;
    }
    GDALClose(GDALDataset::ToHandle(ds));
    return facts;
}

// The state of a raster's files: the raster and every file beside it that shares its name up to the extension (the
// world, overview and auxiliary files GDAL reads with it), each with its size and modification time.
struct TRasterFileState {
    struct TFile {
        QString Name;
        qint64 Size = 0;
        qint64 ModifiedNs = 0;
        bool operator==(const TFile &) const = default;
    };
    QList<TFile> Files;
    // Every time older than the file system's time step before the facts were read: a later change cannot leave
    // the same time behind.
    bool Settled = false;
    // Settled is left out on purpose: it depends on when the state was taken, not on the files.
    bool operator==(const TRasterFileState &o) const { return Files == o.Files; }
};

TRasterFileState RasterFileState(const QString &path)
{
    TRasterFileState state;
    const QFileInfo info(path);
    const QDir dir = info.absoluteDir();
    // For "map.tif" this also finds "map.tfw", "map.tif.ovr" and "map.aux.xml". Sorting by name
    // gives two states the same order, which comparing the lists needs.
    QStringList names = dir.entryList({info.completeBaseName() + QStringLiteral(".*")}, QDir::Files | QDir::Hidden,
                                      QDir::Name);
    // Also met when the name holds wildcard signs: "map[1].tif" is not found by its own pattern.
    // The empty state returned is not settled, so the raster is read without the cache.
    if (!names.contains(info.fileName()))
        return {};
    // Taken before the file times are read, so a change made during the loop cannot pass as old.
    const auto now = std::filesystem::file_time_type::clock::now();
    state.Settled = true;
    for (const QString &name : std::as_const(names)) {
        std::error_code error;
        const std::filesystem::path file = QFile::encodeName(dir.filePath(name)).toStdString();
        // The error code forms do not throw; a file that vanishes meanwhile gives an unsettled
        // state instead of an error.
        const auto size = std::filesystem::file_size(file, error);
        if (error)
            return {};
        const auto modified = std::filesystem::last_write_time(file, error);
        if (error)
            return {};
        const qint64 ns = std::chrono::duration_cast<std::chrono::nanoseconds>(modified.time_since_epoch()).count();
        // A file system that keeps whole seconds may give a change within the same second the same time.
        const auto step = ns % 1'000'000'000 ? std::chrono::milliseconds(100) : std::chrono::milliseconds(2000);
        // One recent file unsettles the whole set. A file stamped with a whole second must be more
        // than 2 s old, any other more than 0.1 s; a time in the future never settles.
        state.Settled = state.Settled && modified + step < now;
        state.Files.append({name, qint64(size), ns});
    }
    return state;
}

// The facts read from rasters, by path, kept while the raster's files stay as they were: opening a GeoTIFF reads
// its system through the projection library's database, and a project opens its rasters again at each open.
struct TKnownRaster {
    TRasterFileState State;
    TRasterFacts Facts;
};
// Guards KnownRasters. It is held for a lookup or an insert but not while a raster is read, so a
// slow file does not hold up other rasters.
std::mutex KnownRastersLock;
QHash<QString, TKnownRaster> KnownRasters;
constexpr qsizetype MaxKnownRasters = 1024;

} // namespace

TRasterFacts ReadRasterFacts(const QString &path)
{
    // The state is taken before the read and compared with a second one after it; facts stored
    // under a state taken only afterwards could belong to older contents. Two threads may both
    // miss and read the same raster, in which case the later insert replaces the earlier one.
    const TRasterFileState before = RasterFileState(path);
    if (before.Settled) {
        const std::lock_guard lock(KnownRastersLock);
        if (const auto known = KnownRasters.constFind(path); known != KnownRasters.constEnd() && known->State == before)
            return known->Facts;
    }
    TRasterFacts facts = ReadRasterFactsFromFile(path);
    // Kept only when the files did not change while they were read; a raster that cannot be read is read again.
    if (before.Settled && RasterFileState(path) == before) {
        const std::lock_guard lock(KnownRastersLock);
        // At the limit the whole cache is dropped, with no order of use kept; the only cost is
        // reading rasters again.
        if (KnownRasters.size() >= MaxKnownRasters)
            KnownRasters.clear();
        KnownRasters.insert(path, {before, facts});
    }
    return facts;
}

// ---------------------------------------------------------------------------------------------------------------

ComPtr<IUnknown> TRasterEntry::dataSource()
{
    if (!FConnected) return {};
    // Each call makes a new object with a copy of the current facts.
    return ComPtr<IUnknown>(static_cast<IRaster *>(new TRaster(FFacts)));
}

// Shared by the entry and the task, so either may let go of it first. Promise must be declared
// before Facts, because members are initialised in that order and Facts comes from it.
struct TRasterEntry::TReadAhead {
    QString Path;
    std::promise<TRasterFacts> Promise;
    std::future<TRasterFacts> Facts = Promise.get_future();
};

void TRasterEntry::ReadAhead()
{
    auto ahead = std::make_shared<TReadAhead>();
    ahead->Path = FItemPath;
    // The task captures the shared state and not the entry, so the entry may be destroyed or given
    // another path while the read runs.
    const bool started = TSimpleFeatureEntry::RunAhead([ahead] {
        try {
            ahead->Promise.set_value(ReadRasterFacts(ahead->Path));
        } catch (...) {
            // Carries a failure over to connect(), where get() throws it again.
            ahead->Promise.set_exception(std::current_exception());
        }
    });
    // If the task was not started nothing would ever fulfil the promise, so it is dropped and
    // connect() reads the raster itself.
    FReadAhead = started ? ahead : nullptr;
}

void TRasterEntry::connect(qint32)
{
    // Taken out at once, so a result serves one connect() only; a later one goes through
    // ReadRasterFacts() again.
    const std::shared_ptr<TReadAhead> ahead = std::exchange(FReadAhead, nullptr);
    try {
        // A result for another path is ignored, as the entry's path may have changed since. get()
        // waits if the read is still running. When this throws, FFacts and FConnected keep their
        // former values.
        FFacts = ahead && ahead->Path == FItemPath ? ahead->Facts.get() : ReadRasterFacts(FItemPath);
    } catch (const ESourceError &e) {
        throw EOleError(e.Message(), E_FAIL);
    }
    FAssumed = false;
    // The raster's own system comes first, then one already set on the entry, then the default.
    // The default is taken only when the entry has 0 or -1 and the raster names no system that
    // could not be read; FAssumed then marks it as a guess.
    if (FFacts.CsID) {
        FCsID = FFacts.CsID;
    } else if ((FCsID == 0 || FCsID == -1) && FFacts.UnknownSystem.isEmpty() && FDefaultCS != 0 && FDefaultCS != -1) {
        FCsID = FDefaultCS;
        FAssumed = true;
    }
    FConnected = true;
}

void TRasterEntry::disconnect()
{
    // The facts stay; only the flag keeps dataSource() from giving them out.
    FConnected = false;
}

// ---------------------------------------------------------------------------------------------------------------

ComPtr<IUnknown> TGridEntry::dataSource()
{
    if (!FConnected) return {};
    // Unlike a raster, a grid entry is its own data source and hands out itself.
    return ComPtr<IUnknown>(static_cast<ITGridEntry *>(this));
}

// ---------------------------------------------------------------------------------------------------------------

ComPtr<IUnknown> TMapSheetEntry::dataSource()
{
    if (!FConnected) return {};
    return ComPtr<IUnknown>(static_cast<ITMapSheetEntry *>(this));
}

void TMapSheetEntry::setSeriesName(const QString &name)
{
    FSeries = name;
    // The system depends on series and scale together, so both setters look it up and their order
    // does not matter.
    DefaultCs();
}

void TMapSheetEntry::setScaleNumber(qint32 scale)
{
    FScale = scale;
    DefaultCs();
}

void TMapSheetEntry::DefaultCs()
{
    // Once FCsSet is true the lookup no longer overwrites the system. When nothing matches yet,
    // for instance while the scale is still to come, FCsID stays as it is.
    if (FCsSet) return;
    if (const TMapSheetSeries *s = FindMapSheetSeries(FSeries, FScale)) FCsID = s->CsID;
}

void TMapSheetEntry::connect(qint32)
{
    // The setters accept a series and scale that do not match; here the pair must exist, or the
    // entry stays unconnected.
    if (!FindMapSheetSeries(FSeries, FScale))
        throw EOleError(QStringLiteral("%1: the series \"%2\" has no sheets at 1:%3").arg(FName, FSeries).arg(FScale),
                        E_INVALIDARG);
    DefaultCs();
    FConnected = true;
}

// ---------------------------------------------------------------------------------------------------------------

namespace {

class TAnnotationCount : public TComObject, public IMRAnnotationCount {
public:
    TAnnotationCount(QMap<qint32, qint32> counts, qint32 csId)
        : FCounts(std::move(counts))
        , FCsID(csId)
    {
    }
    // -1 means that the layer is not known here, as opposed to 0 for a layer without objects.
    qint32 objectCount(qint32 layerId) override { return FCounts.value(layerId, -1); }
    qint32 csID() override { return FCsID; }

private:
    const QMap<qint32, qint32> FCounts;
    const qint32 FCsID;
};

} // namespace

TAnnotationLayer::TAnnotationLayer(TAnnotationDatabase *database, const TFoundTable &found)
    : FDatabase(database)
    , FFound(found)
    , FLayerID(NextTableID())
{
    FName = found.Name;
    FCaption = found.Caption;
    FConnected = true;
}

ComPtr<IUnknown> TAnnotationLayer::dataSource()
{
    // A layer can outlive its database, so the pointer is tested first.
    return FDatabase ? FDatabase->dataSource() : ComPtr<IUnknown>();
}

ComPtr<ITAnnotationDatabase> TAnnotationLayer::database()
{
    return ComPtr<ITAnnotationDatabase>(FDatabase);
}

TAnnotationDatabase::TAnnotationDatabase(const QString &blockFolder, const QList<TFoundTable> &layers, qint32 csId)
    : FPath(blockFolder)
{
    // The folder's last part becomes the name, so the path must not end in a slash: fileName()
    // would then be empty.
    FName = QFileInfo(blockFolder).fileName();
    FCaption = FName;
    FCsID = csId;
    FConnected = true;
    for (const TFoundTable &t : layers) {
        ComPtr<TAnnotationLayer> layer(new TAnnotationLayer(this, t));
        layer->setCsID(csId);
        FLayers.push_back(layer);
    }
}

TAnnotationDatabase::~TAnnotationDatabase()
{
    // Callers may still hold layers at this point; they are detached so that none keeps pointing
    // to the destroyed database.
    for (auto &l : FLayers)
        l->Detach();
}

ComPtr<IUnknown> TAnnotationDatabase::dataSource()
{
    // Made afresh at each call from the counts the layers were found with, without counting
    // objects again. The key is the layer's ID, not its index in the list.
    QMap<qint32, qint32> counts;
    for (const auto &l : FLayers)
        counts.insert(l->layerID(), qint32(l->Found().Count));
    return ComPtr<IUnknown>(static_cast<IMRAnnotationCount *>(new TAnnotationCount(counts, FCsID)));
}

ComPtr<ITAnnotationLayer> TAnnotationDatabase::layer(qint32 index)
{
    if (index < 0 || index >= layerCount()) return {};
    return ComPtr<ITAnnotationLayer>(FLayers[size_t(index)].get());
}
