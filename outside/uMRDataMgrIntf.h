// The data manager: the entries of the kernel's data collection (feature databases and their tables), the
// read-only data set over a table, and the feature readers the map control and the attribute grid draw from.
//
// Entries are made by ProgID (CoTSimpleFeatureEntry, CoTDataSet in uMRCoClasses.h). Operations that can fail for
// a reason the user must read (connect, open, a read that fails part-way) raise EOleError whose message names the
// source and the reason. A table that cannot be read on (a damaged file) is never taken for its end.
#pragma once

#include "platform/uComObj.h"
#include "platform/uOleVariant.h"

#include <QList>
#include <QString>
#include <QStringList>

class OGRGeometry;
class ITSimpleFeatureEntry;
class ITSimpleFeatureTable;

// ---------------------------------------------------------------------------------------------------------------
// Every entry.

enum : qint32 {
    DATAENTRY_RASTER = 1,
    DATAENTRY_DATABASE = 2,
    DATAENTRY_TABLE = 3,
    DATAENTRY_MAPSHEET = 4,
    DATAENTRY_GRID = 5,
};

// Bits of flags.
enum : qint32 {
    DATAFLAG_1 = 1,
    DATAFLAG_MODIFIED = 2,
    DATAFLAG_SHPFOREDIT = 4, // a shapefile opened for editing
    DATAFLAG_8 = 8,
    DATAFLAG_16 = 16,
};

class ITDataEntry : public virtual IDispatch {
public:
    virtual QString name() = 0;
    virtual void setName(const QString &name) = 0;
    virtual QString caption() = 0;
    virtual void setCaption(const QString &caption) = 0;
    virtual qint32 csID() = 0;
    virtual void setCsID(qint32 id) = 0;
    virtual qint32 flags() = 0;
    virtual void setFlags(qint32 flags) = 0;
    virtual bool selected() = 0;
    virtual void setSelected(bool selected) = 0;
    virtual quint32 creationTick() = 0;
    virtual void setCreationTick(quint32 tick) = 0;
    // Set to 1 on the entries a loaded data tree names, back to 0 when the load is done.
    virtual qint32 usageMark() = 0;
    virtual void setUsageMark(qint32 mark) = 0;

    virtual qint32 entryType() = 0;
    virtual bool connected() = 0;
    // The modified bit of flags.
    virtual bool modified() = 0;
    virtual void setModified(bool modified) = 0;
    // Whether the collection wants the entry connected after a load.
    virtual bool reconnect() = 0;
    virtual void setReconnect(bool reconnect) = 0;
    virtual qint32 saveOption() = 0;
    virtual void setSaveOption(qint32 option) = 0;
    // The object that reads the entry's data (IMRFeatureSource for feature data); empty while not connected.
    virtual ComPtr<IUnknown> dataSource() = 0;
    // The system assumed for data that names none (0: none).
    virtual qint32 defaultCS() = 0;
    virtual void setDefaultCS(qint32 id) = 0;
    // 1 when a raster entry reads the decompressed ".ras" copy of a ".rak" file (the raster opener sets it).
    virtual qint32 decompressed() = 0;
    virtual void setDecompressed(qint32 value) = 0;

    // Mode 1 connects the entry with its tables, 0 the entry alone. Raises EOleError naming the source and the
    // reason; a failed connect leaves the entry as it was.
    virtual void connect(qint32 mode) = 0;
    virtual void disconnect() = 0;
    virtual void finishConnect() = 0;
};

// ---------------------------------------------------------------------------------------------------------------
// The kernel's data collection.

// The coordinate system a connected table or raster declares itself.
class IMRDeclaredSystem : public virtual IUnknown {
public:
    // The name of a declared system the projection library cannot read (the data are drawn as they are); empty
    // when the data declare none, or one that has an id.
    virtual QString unrecognisedSystem() = 0;
    // The id of the system the data declare (an EPSG code's, or one made from their own definition); 0 when they
    // declare none, or one that cannot be read.
    virtual qint32 ownSystem() = 0;
    // The data declare no system: their entry's default system (defaultCS) was taken for them at the last connect.
    virtual bool systemAssumed() = 0;
};

// What the last connect of a feature database left out: one text per file of it that could not be read ("<file>:
// <reason>"), the database's other files being connected.
class IMRSkippedFiles : public virtual IUnknown {
public:
    virtual QStringList skippedFiles() = 0;
};

class TWatchedEntry;

// What watches entries' names and paths (the data collections, the data tree): told of a new name or path of an
// entry it watches, with the object the entry is (SameObject), and of an entry going away.
class IEntryWatcher {
public:
    virtual void EntryRenamed(const void *Object, const QString &Old, const QString &New) = 0;
    virtual void EntryMoved(const void *Object, const QString &Old, const QString &New) = 0;
    virtual void EntryGone(TWatchedEntry *Entry) = 0;

protected:
    ~IEntryWatcher() = default;
};

// An entry that tells its watchers of a new name or path, so that their lookups by name or path stay right
// without going through every entry.
class TWatchedEntry {
public:
    TWatchedEntry() = default;
    TWatchedEntry(const TWatchedEntry &) = delete;
    TWatchedEntry &operator=(const TWatchedEntry &) = delete;
    virtual ~TWatchedEntry()
    {
        for (IEntryWatcher *watcher : QList<IEntryWatcher *>(Watchers))
            watcher->EntryGone(this);
    }
    // Not owned: each watcher takes itself off when it lets the entry go.
    QList<IEntryWatcher *> Watchers;

protected:
    void TellNewName(const QString &Old, const QString &New);
    void TellNewPath(const QString &Old, const QString &New);
};

class ITDataCollection : public virtual IUnknown {
public:
    virtual qint32 count() = 0;
    // Index from 0; empty out of range.
    virtual ComPtr<ITDataEntry> item(qint32 index) = 0;
    // Inserts before index (0 makes the entry first; count or more appends). E_INVALIDARG for an empty entry or
    // one that is in the collection already.
    virtual HRESULT insert(qint32 index, const ComPtr<ITDataEntry> &entry) = 0;
    // By name, compared without regard to case; empty / -1 when none.
    virtual ComPtr<ITDataEntry> itemByName(const QString &name) = 0;
    virtual qint32 indexOfName(const QString &name) = 0;
    // Removes the entry (disconnecting it first); DISP_E_BADINDEX out of range.
    virtual HRESULT Delete(qint32 index) = 0;
    virtual HRESULT clear() = 0;
    // The rasters and feature databases whose file or folder (itemPath) is that path, compared whole and without
    // regard to case, in the collection's order.
    virtual QList<ComPtr<ITDataEntry>> itemsByPath(const QString &path) = 0;
};

// ---------------------------------------------------------------------------------------------------------------
// Feature databases and tables.

// Provider ProgIDs (compared whole and without regard to case).
inline const QString PROVIDER_MIREL = QStringLiteral("MRMirel.DSO");
inline const QString PROVIDER_SHP = QStringLiteral("MRSHP.DSO");
inline const QString PROVIDER_DGN = QStringLiteral("MRDGN.DSO");
inline const QString PROVIDER_DGN8 = QStringLiteral("MRDgn8.DSO");
inline const QString PROVIDER_DWG = QStringLiteral("MRDWG.DSO");
inline const QString PROVIDER_GEOMEDIA = QStringLiteral("MRGDOPRV.DSO");
inline const QString PROVIDER_MDBSHP = QStringLiteral("MRMdbShp.DsoDBShp");
inline const QString PROVIDER_OGR = QStringLiteral("MROgrPrv.DSO");
inline const QString PROVIDER_OCI = QStringLiteral("MROciPrv.DSO");
inline const QString PROVIDER_POSTGIS = QStringLiteral("MRPostGIS.DSOPost");
inline const QString PROVIDER_VYK = QStringLiteral("MRVYKPrv.DSOVYK");
inline const QString PROVIDER_ATLAS = QStringLiteral("MRAtlasPrv.DsoDmt");
inline const QString PROVIDER_WFS = QStringLiteral("MRGMLPrv.DSO");

// Access states.
enum : qint32 { DATAACCESS_NONE = 0, DATAACCESS_READWRITE = 1, DATAACCESS_READONLY = 2 };

class ITSimpleFeatureTables : public virtual IUnknown {
public:
    virtual qint32 count() = 0;
    virtual ComPtr<ITSimpleFeatureTable> item(qint32 index) = 0; // empty out of range
    virtual HRESULT Delete(qint32 index) = 0;                   // DISP_E_BADINDEX out of range
};

class ITSimpleFeatureEntry : public virtual ITDataEntry {
public:
    // "MRMirel.DSO" while never written.
    virtual QString provider() = 0;
    virtual void setProvider(const QString &progId) = 0;
    // A file, a folder or a connection text, by provider. For PostGIS a libpq connection text without password
    // (the password lives in the credential store under PASSWORD_SERVICE and the text as account).
    virtual QString itemPath() = 0;
    virtual void setItemPath(const QString &path) = 0;
    virtual ComPtr<ITSimpleFeatureTables> tables() = 0;
    // The first table of that name (without regard to case); empty when none.
    virtual ComPtr<ITSimpleFeatureTable> findTableByName(const QString &name) = 0;
    virtual ComPtr<ITSimpleFeatureTable> findTableByID(qint32 tableId) = 0;

    // Settings the openers write.
    virtual QString parameters() = 0;
    virtual void setParameters(const QString &parameters) = 0;
    virtual OleVariant kernelDataObject() = 0;
    virtual void setKernelDataObject(const OleVariant &object) = 0;
    virtual qint32 dbfTableDrive() = 0;
    virtual void setDbfTableDrive(qint32 drive) = 0;
    virtual qint32 startValueA() = 0;
    virtual void setStartValueA(qint32 value) = 0;
    virtual qint32 startValueB() = 0;
    virtual void setStartValueB(qint32 value) = 0;
    // Database views.
    virtual QString viewName() = 0;
    virtual void setViewName(const QString &name) = 0;
    virtual QString viewKey() = 0;
    virtual void setViewKey(const QString &key) = 0;

    // A number of the database unique in the run, never reused.
    virtual qint32 cacheID() = 0;
    virtual QString serverText() = 0;
    virtual void setServerText(const QString &text) = 0;
    virtual qint32 accessState() = 0; // DATAACCESS_...; read-only sources answer 2 while connected
    virtual qint32 codePage() = 0;
    virtual void setCodePage(qint32 codePage) = 0;
    virtual QStringList featureDatasets() = 0;

    // Numbered values an outside caller keeps with the database (number 1: the database ID that the editing
    // command which loaded the database gave); Empty for a number never set.
    virtual OleVariant property(qint32 index) = 0;
    virtual void setProperty(qint32 index, const OleVariant &value) = 0;
};

// The service under which source passwords are kept in the credential store.
inline const QString PASSWORD_SERVICE = QStringLiteral("MRDataMgr2");

// Geometry types of tables.
enum : qint32 {
    GEOMTYPE_NONE = 0,
    GEOMTYPE_POINT = 1,
    GEOMTYPE_LINE = 2,
    GEOMTYPE_AREA = 3,
    GEOMTYPE_MULTIPOINT = 4,
    GEOMTYPE_MULTILINE = 5,
    GEOMTYPE_MULTIAREA = 6,
    GEOMTYPE_ATLAS = 129,
};

class ITSimpleFeatureTable : public virtual ITDataEntry {
public:
    virtual ComPtr<ITSimpleFeatureEntry> database() = 0; // empty once the database is gone
    virtual qint32 geometryType() = 0;
    // Unique in the collection and never reused in a run.
    virtual qint32 tableID() = 0;
    // The table holds texts (columns "_TEXT", "_ANGLE", "_COLOR").
    virtual bool isTextTable() = 0;
    // "database.table".
    virtual QString cacheName() = 0;
    // The identifying texts: the source path and the layer name (of a drawing: its layer or level with the kind).
    virtual QString sourceText1() = 0;
    virtual QString sourceText2() = 0;
};

// ---------------------------------------------------------------------------------------------------------------
// Data set: a read-only cursor over a table.

// OLE DB column types.
enum : qint32 {
    DBTYPE_I4 = 3,
    DBTYPE_R8 = 5,
    DBTYPE_BOOL = 11,
    DBTYPE_I8 = 20,
    DBTYPE_BYTES = 128,
    DBTYPE_STR = 129,
    DBTYPE_NUMERIC = 131,
    DBTYPE_DBDATE = 133,
    DBTYPE_DBTIME = 134,
    DBTYPE_DBTIMESTAMP = 135,
};

struct TDataField {
    QString Name;
    qint32 Type = DBTYPE_STR;
    qint32 Precision = 0;
    qint32 Scale = 0;
    qint32 Size = 0;
    bool operator==(const TDataField &) const = default;
};

class ITDataSet : public virtual IDispatch {
public:
    // Opens on a connected table; raises EOleError naming the table and the reason.
    virtual void open(const ComPtr<ITSimpleFeatureTable> &table) = 0;
    virtual void close() = 0;
    virtual qint64 recordCount() = 0;
    virtual qint32 fieldCount() = 0;
    virtual TDataField field(qint32 index) = 0; // raises EOleError out of range
    virtual qint32 fieldIndex(const QString &name) = 0; // without regard to case; -1 when none
    // Moves to the first record; false when there is none.
    virtual bool first() = 0;
    // Past the last record.
    virtual bool end() = 0;
    // first and next raise EOleError naming the table and the reason when the table cannot be read on (no record
    // is current then); open raises it for the first record.
    virtual bool next() = 0;
    // Values of the current record by column name (without regard to case); raise EOleError for an unknown name
    // or when no record is current. NULL values read 0, 0.0 and "".
    virtual qint64 asInteger(const QString &name) = 0;
    virtual double asDouble(const QString &name) = 0;
    virtual QString asText(const QString &name) = 0;
    virtual OleVariant value(const QString &name) = 0; // Null for NULL
    // The source's key of the current record (the feature id) and its number from 1 in reading order.
    virtual qint64 rowKey() = 0;
    virtual qint64 recordNumber() = 0;
};

// ---------------------------------------------------------------------------------------------------------------
// Feature reading for drawing and the attribute grid. A reader belongs to the thread that reads through it; each
// has its own handle on the source, never shared. A read that fails part-way (next, and what reads the table
// through: featureCount, extent, setSpatialFilter, seek) raises an Exception whose message names the source, the
// table and the reason; next raises it again until reading restarts. The end of a table is only ever its end.

class IMRFeatureReader : public virtual IUnknown {
public:
    // Only features whose geometry meets the rectangle; clearSpatialFilter reads all again. Both restart reading.
    virtual void setSpatialFilter(double hMin, double vMin, double hMax, double vMax) = 0;
    virtual void clearSpatialFilter() = 0;
    virtual void reset() = 0;
    // The next feature; false at the end.
    virtual bool next() = 0;
    // The current feature's id in the source (the record number of the attribute grid).
    virtual qint64 recordNumber() = 0;
    // The current feature's geometry (owned by the reader, valid until the next move); null when it has none.
    virtual const OGRGeometry *geometry() = 0;
    // An attribute of the current feature by column name (without regard to case): Null for NULL, Empty for an
    // unknown column.
    virtual OleVariant value(const QString &column) = 0;
    virtual QStringList columns() = 0;
    // The table's extent; false when it has none.
    virtual bool extent(double &hMin, double &vMin, double &hMax, double &vMax) = 0;
    virtual qint64 featureCount() = 0;
};

// A reader told that its caller reads no values of the features, only their geometries and record numbers (asked
// of a reader with query): it may answer the geometries it kept from an earlier reading of the same, unchanged
// table, and value() then answers Empty.
class IMRGeometryReader : public virtual IUnknown {
public:
    virtual void setGeometryOnly(bool on) = 0;
};

// A reader that moves to a record by its number directly (asked of a reader with query).
class IMRFeatureSeek : public virtual IUnknown {
public:
    // Makes the record of that number (the feature id) current; false when the table has none. Where next()
    // continues afterwards is not fixed.
    virtual bool seek(qint64 recordNumber) = 0;
};

// The data source object of a connected feature database.
class IMRFeatureSource : public virtual IUnknown {
public:
    // A new reader over a table of this database; raises EOleError when the source cannot be opened.
    virtual ComPtr<IMRFeatureReader> openReader(qint32 tableId) = 0;
    // Whether a drawing may read parts of a view through readers of their own at the same time: the data are local
    // (no server is asked once for every part) and a reader gives the features of any part in the order they have
    // in the whole. False unless the source says so.
    virtual bool drawnInParts() { return false; }
};

// ---------------------------------------------------------------------------------------------------------------
// The kernel's data object: what the openers ask before they create an entry.

class IMRKernelDataObject : public virtual IDispatch {
public:
    // Kind 0: the readiness of the cache of a database (its cache ID): non-zero while it is connected.
    virtual qint32 cacheReady(qint32 kind, qint32 id) = 0;
    // 7 for a DGN version 7 file, 8 for an OLE compound file, 0 when neither or unreadable.
    virtual qint32 dgnVersion(const QString &path) = 0;
    // 2 plain (OpenGIS) database, 4 GeoMedia, 15 MDB shapes; 0 when the file cannot be read.
    virtual qint32 mdbFormat(const QString &path) = 0;
};

// ---------------------------------------------------------------------------------------------------------------
// Annotation databases of native blocks: the annotation layers ("A" + 4 digits) of a block.

class ITAnnotationDatabase;

class ITAnnotationLayer : public virtual ITDataEntry {
public:
    virtual ComPtr<ITAnnotationDatabase> database() = 0; // empty once the database is gone
    virtual qint32 layerID() = 0;
};

class ITAnnotationDatabase : public virtual ITDataEntry {
public:
    // The block folder.
    virtual QString itemPath() = 0;
    virtual qint32 layerCount() = 0;
    virtual ComPtr<ITAnnotationLayer> layer(qint32 index) = 0; // empty out of range
};

// The data source object of an annotation database answers the object count of a layer and its data's system.
class IMRAnnotationCount : public virtual IUnknown {
public:
    virtual qint32 objectCount(qint32 layerId) = 0; // -1 for an unknown layer
    virtual qint32 csID() = 0;
};

// A feature entry that may hold an annotation database (native blocks).
class ITAnnotationOwner : public virtual IUnknown {
public:
    // Empty while not connected or when the block holds no annotation layers.
    virtual ComPtr<ITAnnotationDatabase> annotationDatabase() = 0;
};

// ---------------------------------------------------------------------------------------------------------------
// Rasters.

class ITRasterEntry : public virtual ITDataEntry {
public:
    // The raster file.
    virtual QString itemPath() = 0;
    virtual void setItemPath(const QString &path) = 0;
    // The raster's coordinate system (its CS id).
    virtual qint32 coordSystem() = 0;
    virtual void setCoordSystem(qint32 id) = 0;
    virtual qint32 coordOrientation() = 0;
    virtual void setCoordOrientation(qint32 orientation) = 0;
};

// Raster types.
enum : qint16 { RASTERTYPE_BILEVEL = 0, RASTERTYPE_GREY = 1, RASTERTYPE_PALETTE = 2, RASTERTYPE_COLOUR = 5 };

// The data source object of a connected raster.
class IRaster : public virtual IUnknown {
public:
    virtual qint16 rasterType() = 0;
    virtual qint32 width() = 0;
    virtual qint32 height() = 0;
    // The raster's extent in its system (without georeference: its pixel grid, 1 unit per pixel from 0, 0).
    virtual void extent(double &hMin, double &vMin, double &hMax, double &vMax) = 0;
    virtual bool georeferenced() = 0;
    // Lines describing the raster (size, type, bands, georeference).
    virtual QString information() = 0;
    // The overview levels GDAL has (0: none).
    virtual qint32 overviewCount() = 0;
};

// ---------------------------------------------------------------------------------------------------------------
// Grids and map sheets.

class ITGridEntry : public virtual ITDataEntry {
public:
    virtual double hOrigin() = 0;
    virtual void setHOrigin(double v) = 0;
    virtual double vOrigin() = 0;
    virtual void setVOrigin(double v) = 0;
    virtual double hDistance() = 0;
    virtual void setHDistance(double v) = 0;
    virtual double vDistance() = 0;
    virtual void setVDistance(double v) = 0;
};

class ITMapSheetEntry : public virtual ITDataEntry {
public:
    virtual QString seriesName() = 0;
    virtual void setSeriesName(const QString &name) = 0;
    virtual QString subtype() = 0;
    virtual void setSubtype(const QString &subtype) = 0;
    virtual qint32 scaleNumber() = 0;
    virtual void setScaleNumber(qint32 scale) = 0;
};
