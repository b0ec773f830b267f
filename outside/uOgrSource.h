// Reading feature sources with GDAL/OGR: which source a provider and path stand for, the checks made before a
// source is trusted, the tables found in it, and the readers. Every GDAL handle here is opened read-only and
// belongs to one object on one thread.
#pragma once

#include "outside/uMRDataMgrIntf.h"
#include "outside/uMRSourceHints.h"
#include "platform/uSysUtils.h"

#include <QByteArray>
#include <QList>
#include <functional>
#include <memory>
#include <vector>
#include <QString>
#include <QStringList>

#include <atomic>

class GDALDataset;
class OGRSpatialReference;
class QReadWriteLock;
class OGRFeature;
class OGRLayer;
class OGRGeometry;
struct TLayerGeometries;

// A source that cannot be read; the message names the source and the reason.
class ESourceError : public Exception {
public:
    using Exception::Exception;
};

// Throws the ESourceError "<path>: <reason>".
[[noreturn]] void FailSource(const QString &Path, const QString &Reason);

// The next feature of a layer: null at the table's end. A read that fails (GDAL gives no feature and reports a
// failure: a damaged page of a GeoPackage, a file that cannot be read on) is no end: it raises ESourceError
// "<path>: the table "<table>" cannot be read: <GDAL's reason>". GDAL keeps its errors per thread: call it on the
// thread that reads.
OGRFeature *ReadNextFeature(OGRLayer *layer, const QString &path, const QString &table);
// The feature of that id: null when the table has none; raises ESourceError as ReadNextFeature when the read failed.
OGRFeature *ReadFeatureById(OGRLayer *layer, qint64 fid, const QString &path, const QString &table);

// While it lives, GDAL's messages go to its last-error text (cleared first), not to the log.
class TQuietGdal {
public:
    TQuietGdal();
    ~TQuietGdal();
    TQuietGdal(const TQuietGdal &) = delete;
    TQuietGdal &operator=(const TQuietGdal &) = delete;
    // GDAL's last error text ("" when it gave none).
    static QString Message();
};

// What GDAL is asked to open for an entry.
struct TSourceAccess {
    QString OpenPath;          // what GDAL opens (file, folder, "PG:..." ...)
    QString DisplayPath;       // what messages name (never a password)
    QStringList Drivers;       // the drivers allowed (empty: any vector driver)
    bool Cad = false;          // one table per layer (level) and geometry kind; texts make text tables
    QString CadLayerField;     // "Layer" (DXF, DWG) or "Level" (DGN)
    QString HttpUserPwd;       // "user:password" of a WFS address whose user has a stored password
    QString Password;          // the stored password OpenPath holds (never shown)
};

// A text (GDAL's reason) with the source's open path named by its display path and no password of it.
QString WithoutSecret(QString text, const TSourceAccess &access);

// Moves a password written into a PostGIS connection text ("password=...") or an address ("https://user:pw@...")
// into the credential store (service PASSWORD_SERVICE, the cleaned text as account) and answers the text without
// it; other texts come back unchanged.
QString KeepPasswordApart(const QString &path);
// The text without the password a connection text or address holds (as KeepPasswordApart answers it, keeping
// nothing): what a log line or a message may show of it.
QString WithoutPassword(const QString &text);

// What asks the user for the password of a connection (shown: the connection without it); false when none was
// given. Set by the program's user interface; none: nobody is asked.
using TPasswordAsker = std::function<bool(const QString &shown, QString &password)>;
void SetPasswordAsker(TPasswordAsker asker);
// A PostgreSQL connection (of the PostGIS or the OGR provider) whose password is not kept: the asker is asked once in
// the run for it, and what it gives is kept as KeepPasswordApart keeps one; true when a password was given.
bool AskConnectionPassword(const QString &provider, const QString &itemPath);
// The account under which the credential store keeps the password of an entry's source (a PostgreSQL connection,
// an address with a user); empty for a source that has none.
QString PasswordAccountOf(const QString &provider, const QString &itemPath);

// While it lives, GDAL's HTTP requests of this thread authenticate with the source's user and password.
class THttpAuthScope {
public:
    explicit THttpAuthScope(const TSourceAccess &access);
    ~THttpAuthScope();
    THttpAuthScope(const THttpAuthScope &) = delete;
    THttpAuthScope &operator=(const THttpAuthScope &) = delete;

private:
    bool FSet = false;
    QByteArray FSavedUserPwd, FSavedAuth; // null when unset
};

// The table of a source: which layer and which part of it.
struct TSourceTable {
    TSourceAccess Access;
    QString LayerName;    // the OGR layer
    QString CadValue;     // CAD: the layer (level) the table holds
    qint32 CadKind = 0;   // CAD: 1 points, 2 lines, 3 areas, 4 texts
    bool TextTable = false;
};

// What a scan of a source found for one table.
struct TFoundTable {
    TSourceTable Source;
    QString Name;
    QString Caption;
    qint32 GeometryType = GEOMTYPE_NONE;
    qint32 Epsg = 0; // 0: the source names no system or none that has a code
    qint32 CsID = 0; // the id of the system the source declares (0: none, or one that cannot be read)
    QString UnknownSystem; // the name of a system the source declares that the projection library cannot read
    QList<TDataField> Fields;
    qint64 Count = 0; // -1: not counted (a server's table, counted when asked)
};

// The EPSG code a system definition stands for: its own authority code, else the code the projection library
// identifies it with (with 90 % confidence at least); 0 when none.
qint32 EpsgOf(const OGRSpatialReference *srs);
// The system a source declares: the id of its EPSG code, else of its own definition; or, when the projection
// library cannot read the definition, its name in Unreadable. Both empty: the source declares none.
struct TDeclaredSystem {
    qint32 Id = 0;
    QString Unreadable;
};
TDeclaredSystem DeclaredSystemOf(const OGRSpatialReference *srs);

// Registers GDAL's drivers once and sets it up for offline, quiet work.
void InitGdal();

// The source an entry of that provider (compared without regard to case) and path reads. Raises ESourceError for
// a provider this system has no reader for, naming the format and the path. itemPath of PostGIS is a connection
// text without password; the password comes from the credential store.
TSourceAccess SourceAccessOf(const QString &provider, const QString &itemPath);

// Checks and scans a source: the tables it holds with their columns, systems and counts. Raises ESourceError
// naming the path and the reason (missing path, empty folder, damaged file, unreadable projection file ...). In a
// folder of shapefiles a file that cannot be read is left out, named with its reason in skipped ("<file>:
// <reason>"), and the others are scanned; the folder fails only when none is left. keepOpen: the scan takes (and
// leaves) the source among those kept open between readers, for a source whose tables are read right after (a
// native block, the sources a project's open scans ahead); otherwise the scan opens its own.
// damaged: a source that opens though its reader met damage in it (a file cut short, garbage in it) gets the
// reason, without the reader's own source file and line; its tables hold what lies before the damage.
// progress: how far a drawing's pass over its elements got, read by another thread while the scan runs; its
// Cancelled set ends the scan with an ESourceError.
struct TScanProgress {
    std::atomic<bool> Cancelled{false};
    std::atomic<qint32> Percent{-1}; // -1: the whole count is not known ahead
    std::atomic<qint64> Read{0};     // the elements read so far
};
QList<TFoundTable> ScanSource(const TSourceAccess &access, QStringList *skipped = nullptr, bool keepOpen = false,
                              QStringList *damaged = nullptr, TScanProgress *progress = nullptr);

// Boxes of the features of a table and the query of those that meet a rectangle: the spatial index of a shapefile
// without an index file of its own (none is ever written beside the data).
class TBoxIndex {
public:
    struct TBox {
        double MinX, MinY, MaxX, MaxY;
        qint64 Fid;
    };
    explicit TBoxIndex(std::vector<TBox> boxes);
    // The ids of the features whose boxes meet the rectangle, ascending.
    std::vector<qint64> Query(double minX, double minY, double maxX, double maxY) const;
    qint64 Size() const { return qint64(FBoxes.size()); }

private:
    std::vector<TBox> FBoxes;
    double FX0 = 0, FY0 = 0, FCellW = 1, FCellH = 1;
    int FNX = 0, FNY = 0;
    std::vector<std::vector<qint32>> FCells; // box numbers by cell
    std::vector<qint32> FLarge;               // boxes over many cells, met by every query
};

// A GDAL dataset opened read-only for one user; closed with the object. A kept one (a source of local files) is
// taken from the sources kept open between users, or opened, and handed back to them at the end instead of being
// closed: one user at a time, with its layers' filters and reading reset.
class TGdalSource {
public:
    // Raises ESourceError naming the source when it cannot be opened. A kept source is taken from those kept open
    // (table: the table the reader reads, whose files are checked for changes; empty: every file of the source).
    explicit TGdalSource(const TSourceAccess &access, bool kept = false, const QString &table = QString());
    ~TGdalSource();
    TGdalSource(const TGdalSource &) = delete;
    TGdalSource &operator=(const TGdalSource &) = delete;
    GDALDataset *dataset() const { return FDataset; }
    // The failure GDAL reported while it still opened the source ("" when none): damage it read past.
    QString OpenProblem() const { return FOpenProblem; }
    OGRLayer *layer(const QString &name) const;
    // The in-memory spatial index of a layer kept with the open source, made by make on the first call (and again
    // once the source is opened anew); without a kept source make's index is not kept.
    std::shared_ptr<const TBoxIndex> LayerIndex(const QString &layerName,
                                                const std::function<std::shared_ptr<const TBoxIndex>()> &make);
    // The geometries of a table kept with the open source (key: the table), made by make on the first call (and
    // again once the source is opened anew); without a kept source none are made.
    std::shared_ptr<const TLayerGeometries> LayerGeometries(
        const QString &key, const std::function<std::shared_ptr<const TLayerGeometries>()> &make);
    // The geometries of a table kept already with the open source (null: none yet).
    std::shared_ptr<const TLayerGeometries> FindLayerGeometries(const QString &key) const;
    // A kept source: whether it is still the current one of its files (not changed, written or let go since).
    bool Current() const;
    // A kept source's key among those kept open ("": not kept).
    QString KeptKey() const;
    // Keeps the geometries of another table (key) made along with those a maker was asked for.
    void PutLayerGeometries(const QString &key, const std::shared_ptr<const TLayerGeometries> &made);

private:
    GDALDataset *FDataset = nullptr;
    QString FOpenProblem;
    std::unique_ptr<struct TKeptSource> FKept;
    mutable QList<OGRLayer *> FUsedLayers; // what is reset before a kept source goes back
};

// The sources of local files kept open between readers. Each is closed, and opened anew by the next reader, once a
// file of it changed on disk (size or time), once it was written through the edit functions, and once
// ForgetOpenSources names its path (a database that is disconnected).
void ForgetOpenSources(const QString &openPath);
// Whether a source is one of local files, not a server's or a connection's (those are not kept: each reader has its
// own connection).
bool IsLocalSource(const TSourceAccess &access);
// How many datasets the kept sources have opened so far in this process (tests and benchmarks).
qint64 KeptSourceOpenCount();

// A reader over one table, with its own handle on the source.
// The geometries of a table's features in the table's order with their record numbers, kept with its open source
// for the readers that read no values: a drawing's frames after the first take them from memory instead of the
// file. Bounded: all that are kept take at most an eighth of the memory available when they are made (and 1 GB).
// Kept compactly: the plain two-dimensional kinds (points, lines, areas and their multiples) as one list of
// coordinates with the rings' point counts, no object per feature; each is made again, into a reader's own
// scratch geometries, when it is read. Others (curves, collections, three dimensions, empty ones) are kept whole.
struct TLayerGeometries {
    std::vector<TBoxIndex::TBox> Boxes; // each feature's box and record number
    std::vector<QByteArray> Styles; // a drawing's tables: each element's style string (its colour, its brush)
    qint64 Bytes = 0;
    bool TooLarge = false; // more than the budget allows: none kept (and none made again while it stays open)
    // The table could not be read to its end (the reason): none kept, and none made again while it stays open; its
    // readers read the file, and fail where the damage is.
    QString Failure;
    TLayerGeometries();
    ~TLayerGeometries();
    TLayerGeometries(const TLayerGeometries &) = delete;
    TLayerGeometries &operator=(const TLayerGeometries &) = delete;
    // Room for the features to come (count: how many the table says it holds; negative: unknown).
    void Expect(qint64 count);
    // Keeps the next feature (its box, its geometry taken over, or null); false when the budget has no room left
    // (nothing kept of it then).
    bool Add(const TBoxIndex::TBox &box, OGRGeometry *geometry);
    std::size_t Size() const { return Boxes.size(); }
    // Whether feature i has a geometry (perhaps an empty one).
    bool HasGeometry(std::size_t i) const { return FKinds[i] != 0; }
    // The geometry of feature i (null: none), made in scratch: valid until the scratch makes the next one.
    const OGRGeometry *Geometry(std::size_t i, struct TGeometryScratch &scratch) const;
    // Gives back every geometry and the room they took.
    void Drop();
    // The room left for more (negative: none).
    static qint64 Room();

private:
    // Takes room from the budget; false when there is none left.
    bool Reserve(qint64 bytes);
    double *Coordinates(std::size_t count);
    qint64 Limit = 0;
    std::vector<quint8> FKinds;      // 0 none; the flat kind of a compact one; 255 kept whole
    std::vector<quint32> FFirstRing; // the feature's first ring in FRings (one more: the end of the last)
    std::vector<quint32> FRings;     // each ring's point count, with the flags of a new part and a closed ring
    std::vector<const double *> FCoordinates; // the feature's first coordinate
    std::vector<std::unique_ptr<double[]>> FBlocks;
    double *FFree = nullptr; // the first free number of the last block, FBlockLeft of them
    std::size_t FBlockLeft = 0;
    std::vector<std::pair<quint32, std::unique_ptr<OGRGeometry>>> FWhole; // by feature, ascending
};

// What the kept geometries of every table take now (used) and may take at most (limit), in bytes.
void KeptGeometryUse(qint64 &limit, qint64 &used);

// Scratch geometries a reader makes kept geometries in (opaque to its users).
struct TGeometryScratch;
std::unique_ptr<TGeometryScratch, void (*)(TGeometryScratch *)> MakeGeometryScratch();

// The background readings that keep a table's geometries for a view of a part: how many are waiting or running,
// and a wait for them all to end (false when they did not end within ms). For tests and benchmarks.
qint64 GeometryFillsPending();
bool WaitForGeometryFills(int ms);

// A reader that keeps the geometries of its table with the open source for the readings that read no values (asked
// of a reader with query): told, before setGeometryOnly, whether this reading may read the whole table to keep them
// (it reads all of it anyway), or answers only the geometries kept already and otherwise reads what it is asked for
// from the file while a thread of its own reads the whole table to keep them for the readings after it. Without
// being told it keeps them.
class IMRGeometryKeeping : public virtual IUnknown {
public:
    virtual void setKeepGeometries(bool now) = 0;
};

// A read that fails part-way raises ESourceError naming the source, the table and GDAL's reason (never the end of
// the table), from next() and from what reads the table through (featureCount, extent, setSpatialFilter, seek);
// next() raises it again until reading restarts (reset, or a new rectangle).
class TOgrFeatureReader : public TComObject,
                          public IMRFeatureReader,
                          public IMRFeatureSeek,
                          public IMRGeometryReader,
                          public IMRGeometryKeeping,
                          public IMRKeptValues {
public:
    // Raises ESourceError when the source or its layer cannot be opened.
    explicit TOgrFeatureReader(const TSourceTable &table);
    ~TOgrFeatureReader() override;

    void setSpatialFilter(double hMin, double vMin, double hMax, double vMax) override;
    void clearSpatialFilter() override;
    void reset() override;
    bool next() override;
    qint64 recordNumber() override;
    const OGRGeometry *geometry() override;
    OleVariant value(const QString &column) override;
    QStringList columns() override;
    bool extent(double &hMin, double &vMin, double &hMax, double &vMax) override;
    qint64 featureCount() override;
    bool seek(qint64 recordNumber) override;
    // Whether the table's features are numbered first, first + 1, ... (count of them, no gaps), so that the n-th
    // is read at once by seek(first + n): GeoPackage tables whose keys have no gaps and shapefiles (whose gaps,
    // deleted records, only show when seek finds none). False for what is read otherwise (drawings' tables).
    bool denseIds(qint64 &first, qint64 &count);
    void setGeometryOnly(bool on) override;
    void setKeepGeometries(bool now) override { FKeepNow = now; }
    bool keptValue(const QString &column) override;

    // The current feature (null when none, and while the kept geometries are read).
    OGRFeature *feature() const { return FFeature; }

private:
    bool Next();
    // The name messages give the table: its layer, or a drawing's layer (level) it holds.
    QString TableName() const;
    bool Accepts(OGRFeature *feature) const;
    // A shapefile layer without an index file of its own gets one in memory, kept with the open source, the first
    // time a rectangle is asked of it.
    void IndexShapefile();
    // With the index in memory or the R-tree: whether the feature meets the rectangle asked for.
    bool MeetsFilter(OGRFeature *feature) const;
    // A GeoPackage table's R-tree (FRtree; empty when it has none).
    void FindRtree();
    void ReleaseOrdered();

    TSourceTable FTable;
    QReadWriteLock *FEditLock; // the source's edit lock, held while reading moves
    TGdalSource FSource;
    OGRLayer *FLayer = nullptr;
    OGRFeature *FFeature = nullptr;
    qint64 FCount = -1;
    // The in-memory index, and while a rectangle is asked of it the features that may meet it.
    std::shared_ptr<const TBoxIndex> FIndex;
    bool FIndexed = false; // the layer was looked at for an index
    bool FUseIndex = false;
    bool FWhole = false; // the rectangle holds the table's extent: read straight through
    double FFilter[4] = {0, 0, 0, 0};
    std::vector<qint64> FCandidates;
    std::size_t FNextCandidate = 0;
    // A GeoPackage table read through its R-tree while a rectangle is asked of it (the features in the table's order).
    QString FRtree;
    OGRLayer *FOrdered = nullptr;
    // The geometries kept with the source, read while the caller reads no values (read now unless only those kept
    // already are asked for: null then when there are none).
    std::shared_ptr<const TLayerGeometries> ReadGeometries(bool readNow = true);
    bool FKeepNow = true;
    bool NextKept();
    bool MeetsFilter(const OGRGeometry *g) const;
    bool FFiltered = false; // a rectangle is asked (FFilter)
    std::shared_ptr<const TLayerGeometries> FKept; // null: the file is read
    std::unique_ptr<TGeometryScratch, void (*)(TGeometryScratch *)> FScratch;
    std::size_t FKeptAt = 0;
    bool FOnKept = false; // the current feature is FKeptAt - 1 of FKept
    const OGRGeometry *FKeptGeometry = nullptr; // its geometry, made in FScratch
    QString FFailure; // the failed read's message until reading restarts
};

// The value of a column of a feature, including the text columns "_TEXT", "_ANGLE" and "_COLOR" of text tables
// (from the feature's text and its label style). Null for NULL, Empty for an unknown column.
OleVariant FeatureValue(OGRFeature *feature, const QString &column, bool textTable);
// The value of a column a drawing's element takes from its style string ("_COLOR", "_FILLED", "_WIDTH", "_PEN";
// Empty for others).
OleVariant StyleValue(const char *style, const QString &column);

// An element's pen as its style string gives it (GDAL's PEN tool, the "_PEN" column: "PEN(...)"): the colour
// (0xRRGGBB), the width in pixels of 1/96 inch, the dashes and gaps in pixels of 1/96 inch (empty: a solid line);
// None: the null pen (a MapInfo pen of pattern 1), which draws nothing.
struct TStylePen {
    quint32 Rgb = 0;
    double Width = 1;
    QList<double> Dashes;
    bool None = false;
};
// False when the text holds no pen.
bool StylePen(const QString &style, TStylePen &pen);


// The DGN version of a file: 7 for a DGN 7 file, 8 for an OLE compound file, 0 otherwise.
qint32 DgnFileVersion(const QString &path);
// The kind of an MDB file: 2 plain, 4 GeoMedia, 15 MDB shapes, 0 when it cannot be read.
qint32 MdbFileFormat(const QString &path);
