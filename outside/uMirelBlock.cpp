/*
 * Creates, describes, fills and scans a block, which is a ".blk" folder holding one GeoPackage. A
 * small key/value table inside it keeps the coordinate system and caption; the other tables are
 * recognised by name, a letter for the kind of geometry and four digits. Changes to an existing
 * block go through TBlockWriter and one transaction, while readers share an open block that the
 * writer drops when it closes. A block must be created before tables can be added, and a table
 * before features can. Failures leave through FailSource as exceptions, which the catch blocks use
 * to undo partial work.
 */
#include "outside/uMirelBlock.h"

#include "outside/uMRCSManager.h"
#include "outside/uOgrSource.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cpl_error.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

namespace {

// GDAL keeps just its latest error, so this has to be called straight after the failing call.
// Callers build their message before the exception starts, hence before a rollback or close can
// replace the text.
QString LastGdalMessage()
{
    const char *m = CPLGetLastErrorMsg();
    return m && *m ? QString::fromUtf8(m) : QStringLiteral("unknown reason");
}

// A block's GeoPackage opened for writing; closed with the object.
class TBlockWriter {
public:
    // Opens an existing block and never creates one. If it throws, the destructor does not run,
    // which leaves nothing open because FDs is still null at both failures.
    explicit TBlockWriter(const QString &folder)
        : FFolder(folder)
    {
        InitGdal();
        const QString gpkg = BlockGeoPackagePath(folder);
        if (!QFileInfo::exists(gpkg))
            FailSource(folder, QStringLiteral("the block holds no GeoPackage (%1)").arg(BLOCK_GEOPACKAGE));
        // Limits the opening to the GeoPackage driver, so a file of another format is refused
        // whatever its name.
        const char *drivers[] = {"GPKG", nullptr};
        FDs = GDALDataset::FromHandle(
            GDALOpenEx(gpkg.toUtf8().constData(), GDAL_OF_VECTOR | GDAL_OF_UPDATE, drivers, nullptr, nullptr));
        if (!FDs) FailSource(folder, QStringLiteral("the block cannot be opened for writing: %1").arg(LastGdalMessage()));
    }
    ~TBlockWriter()
    {
        // Closing comes first, because it writes out what is pending; a reader that reopened
        // earlier could see the old state.
        if (FDs) GDALClose(GDALDataset::ToHandle(FDs));
        ForgetOpenSources(BlockGeoPackagePath(FFolder)); // readers open the changed block anew
    }
    GDALDataset *ds() const { return FDs; }
    const QString &folder() const { return FFolder; }

private:
    QString FFolder;
    GDALDataset *FDs = nullptr;
};

// The OLE DB types a column definition names beyond the common ones.
enum : qint32 {
    BLOCKTYPE_I2 = 2, BLOCKTYPE_R4 = 4, BLOCKTYPE_DATE = 7, BLOCKTYPE_I1 = 16, BLOCKTYPE_UI1 = 17, BLOCKTYPE_UI2 = 18,
    BLOCKTYPE_UI4 = 19, BLOCKTYPE_UI8 = 21,
};

// Picks the narrowest OGR type that holds the values: an unsigned 32-bit column reaches
// 4294967295, beyond OFTInteger, and so becomes OFTInteger64. Types not listed are stored as text.
OGRFieldType OgrTypeOf(qint32 type)
{
    switch (type) {
    case DBTYPE_I4:
    case DBTYPE_BOOL:
    case BLOCKTYPE_I2:
    case BLOCKTYPE_I1:
    case BLOCKTYPE_UI1:
    case BLOCKTYPE_UI2:
        return OFTInteger;
    case DBTYPE_I8:
    case BLOCKTYPE_UI4:
    case BLOCKTYPE_UI8:
        return OFTInteger64;
    case DBTYPE_R8:
    case BLOCKTYPE_R4:
    case DBTYPE_NUMERIC:
        return OFTReal;
    case DBTYPE_DBDATE:
        return OFTDate;
    case DBTYPE_DBTIME:
        return OFTTime;
    case DBTYPE_DBTIMESTAMP:
    case BLOCKTYPE_DATE:
        return OFTDateTime;
    case DBTYPE_BYTES:
        return OFTBinary;
    default:
        return OFTString;
    }
}

// The subtype narrows the storage within the OGR type. BLOCKTYPE_UI2 gets none, since its values
// up to 65535 do not fit OFSTInt16. A size of 0 leaves the width unlimited.
void AddField(OGRLayer *layer, const TBlockColumn &c, const QString &folder)
{
    OGRFieldDefn defn(c.Name.toUtf8().constData(), OgrTypeOf(c.Type));
    if (c.Type == DBTYPE_BOOL)
        defn.SetSubType(OFSTBoolean);
    else if (c.Type == BLOCKTYPE_I2 || c.Type == BLOCKTYPE_I1)
        defn.SetSubType(OFSTInt16);
    else if (c.Type == BLOCKTYPE_R4)
        defn.SetSubType(OFSTFloat32);
    if (c.Size > 0 && defn.GetType() == OFTString) defn.SetWidth(c.Size);
    // A NUMERIC column's size holds its digits (low 16 bits) and its decimal places (above them).
    if (c.Size > 0 && c.Type == DBTYPE_NUMERIC) {
        // For example, 10 digits with 2 decimals arrive as (2 << 16) | 10 = 131082, giving width
        // 10 and precision 2.
        defn.SetWidth(c.Size & 0xFFFF);
        defn.SetPrecision((c.Size >> 16) & 0xFF);
    }
    if (layer->CreateField(&defn) != OGRERR_NONE)
        FailSource(folder, QStringLiteral("the column \"%1\" cannot be created: %2").arg(c.Name, LastGdalMessage()));
}

// Makes the key/value table if it is absent, then rewrites its content. It does not protect itself
// against a half-finished write: WriteBlockInfo wraps it in a transaction, and CreateMirelBlock
// throws the whole temporary file away. A new key has to be added here and in ReadBlockInfo.
void WriteInfo(GDALDataset *ds, const TBlockInfo &info, const QString &folder)
{
    OGRLayer *meta = ds->GetLayerByName(BLOCK_METATABLE.toUtf8().constData());
    if (!meta) {
        meta = ds->CreateLayer(BLOCK_METATABLE.toUtf8().constData(), nullptr, wkbNone, nullptr);
        if (!meta) FailSource(folder, QStringLiteral("the block's own table cannot be created: %1").arg(LastGdalMessage()));
        AddField(meta, {QStringLiteral("key"), DBTYPE_STR, 32}, folder);
        AddField(meta, {QStringLiteral("value"), DBTYPE_STR, 0}, folder);
    }
    const QList<std::pair<QString, QString>> values
        = {{QStringLiteral("csid"), QString::number(info.CsID)}, {QStringLiteral("caption"), info.Caption}};
    // Replace the rows of the keys written (all of them: a table that cannot be read through is not written).
    meta->ResetReading();
    // The ids are collected first so that no row is deleted while the layer is still being read.
    // Rows of unknown keys go too.
    QList<GIntBig> old;
    while (OGRFeature *f = ReadNextFeature(meta, folder, BLOCK_METATABLE)) {
        old << f->GetFID();
        OGRFeature::DestroyFeature(f);
    }
    for (GIntBig fid : old)
        if (meta->DeleteFeature(fid) != OGRERR_NONE)
            FailSource(folder, QStringLiteral("the block's own table cannot be written: %1").arg(LastGdalMessage()));
    for (const auto &[key, value] : values) {
        OGRFeature f(meta->GetLayerDefn());
        f.SetField("key", key.toUtf8().constData());
        f.SetField("value", value.toUtf8().constData());
        if (meta->CreateFeature(&f) != OGRERR_NONE)
            FailSource(folder, QStringLiteral("the block's own table cannot be written: %1").arg(LastGdalMessage()));
    }
}

} // namespace

// Looks at the name alone, not at the disk. Trailing slashes are dropped first, so "data/x.BLK//"
// passes.
bool IsBlockPath(const QString &path)
{
    QString p = QDir::fromNativeSeparators(path);
    while (p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p.endsWith(QLatin1String(".blk"), Qt::CaseInsensitive);
}

QString BlockGeoPackagePath(const QString &blockFolder)
{
    return QDir(blockFolder).filePath(BLOCK_GEOPACKAGE);
}

// ('p', 12) gives "P0012". Four is a minimum width, so a number above 9999 would yield a name that
// IsSymbolCodeName refuses; CreateBlockTable checks the range beforehand.
QString FormatSymbolCode(QChar geometryCode, qint32 number)
{
    return QStringLiteral("%1%2").arg(geometryCode.toUpper()).arg(number, 4, 10, QLatin1Char('0'));
}

// Case matters here: "P0012" matches, "p0012" does not. Names starting with A are left to
// IsAnnotationName, so no table passes both tests.
bool IsSymbolCodeName(const QString &name)
{
    static const QRegularExpression re(QStringLiteral("^[BLPT][0-9]{4}$"));
    return re.match(name).hasMatch();
}

bool IsAnnotationName(const QString &name)
{
    static const QRegularExpression re(QStringLiteral("^A[0-9]{4}$"));
    return re.match(name).hasMatch();
}

// Builds the GeoPackage beside its final place and renames it at the end, so a file under the
// final name is a complete one. An existing block is never overwritten, but a folder without a
// GeoPackage is accepted and filled.
void CreateMirelBlock(const QString &folder, const TBlockInfo &info)
{
    InitGdal();
    TQuietGdal quiet;
    if (!IsBlockPath(folder)) FailSource(folder, QStringLiteral("a block folder's name ends in \".blk\""));
    const QString gpkg = BlockGeoPackagePath(folder);
    if (QFileInfo::exists(gpkg)) FailSource(folder, QStringLiteral("the folder holds a block already"));
    // Remembered before the folder is made, because the clean-up may delete the folder with its
    // content only if this call created it.
    const bool madeFolder = !QFileInfo::exists(folder);
    if (madeFolder && !QDir().mkpath(folder)) FailSource(folder, QStringLiteral("the folder cannot be created"));
    // Written under a temporary name, renamed when complete.
    const QString temp = gpkg + QStringLiteral(".new");
    // Clears a leftover of an interrupted run.
    QFile::remove(temp);
    auto cleanUp = [&] {
        QFile::remove(temp);
        if (madeFolder) QDir(folder).removeRecursively();
    };
    try {
        GDALDriver *driver = GetGDALDriverManager()->GetDriverByName("GPKG");
        if (!driver) FailSource(folder, QStringLiteral("no GeoPackage writer is installed"));
        const char *options[] = {"VERSION=1.2", nullptr};
        GDALDataset *ds = driver->Create(temp.toUtf8().constData(), 0, 0, 0, GDT_Unknown, const_cast<char **>(options));
        if (!ds) FailSource(folder, QStringLiteral("the GeoPackage cannot be created: %1").arg(LastGdalMessage()));
        // The inner try closes the dataset before the outer handler removes the file; some systems
        // refuse to delete a file that is still open.
        try {
            WriteInfo(ds, info, folder);
        } catch (...) {
            GDALClose(GDALDataset::ToHandle(ds));
            throw;
        }
        // Has to come before the rename, as closing completes the file and releases it.
        GDALClose(GDALDataset::ToHandle(ds));
        if (!QFile::rename(temp, gpkg)) FailSource(folder, QStringLiteral("the GeoPackage cannot be put in place"));
    } catch (...) {
        cleanUp();
        throw;
    }
}

// Fails when the GeoPackage is missing, but a block without the key/value table simply gives the
// defaults of TBlockInfo. A missing key likewise leaves its default, and unknown keys are ignored.
TBlockInfo ReadBlockInfo(const QString &folder)
{
    InitGdal();
    TQuietGdal quiet;
    if (!QFileInfo::exists(BlockGeoPackagePath(folder)))
        FailSource(folder, QStringLiteral("the block holds no GeoPackage (%1)").arg(BLOCK_GEOPACKAGE));
    TSourceAccess access;
    access.OpenPath = BlockGeoPackagePath(folder);
    access.DisplayPath = folder;
    access.Drivers = {QStringLiteral("GPKG")};
    // The scan and the tables' readers that follow take the same open block.
    TGdalSource source(access, true);
    TBlockInfo info;
    OGRLayer *meta = source.layer(BLOCK_METATABLE);
    if (!meta) return info;
    meta->ResetReading();
    while (OGRFeature *f = ReadNextFeature(meta, folder, BLOCK_METATABLE)) {
        const QString key = QString::fromUtf8(f->GetFieldAsString("key"));
        const QString value = QString::fromUtf8(f->GetFieldAsString("value"));
        // Text that is no number gives 0.
        if (key == QLatin1String("csid"))
            info.CsID = value.toInt();
        else if (key == QLatin1String("caption"))
            info.Caption = value;
        // The caller owns each feature read and has to destroy it.
        OGRFeature::DestroyFeature(f);
    }
    return info;
}

// The old rows are deleted and the new ones inserted in one transaction, so a failure in between
// keeps the previous info. The writer is declared after quiet and is therefore closed while quiet
// is still in force.
void WriteBlockInfo(const QString &folder, const TBlockInfo &info)
{
    TQuietGdal quiet;
    TBlockWriter w(folder);
    if (w.ds()->StartTransaction() != OGRERR_NONE)
        FailSource(folder, QStringLiteral("the block cannot be written: %1").arg(LastGdalMessage()));
    try {
        WriteInfo(w.ds(), info, folder);
    } catch (...) {
        w.ds()->RollbackTransaction();
        throw;
    }
    if (w.ds()->CommitTransaction() != OGRERR_NONE)
        FailSource(folder, QStringLiteral("the block cannot be written: %1").arg(LastGdalMessage()));
}

// Returns the name of the new table, such as "L0042" for 'l' and 42. Arguments and columns are
// checked before the block is opened for writing, so a bad definition leaves it untouched.
QString CreateBlockTable(const QString &folder, QChar geometryCode, qint32 number, const QList<TBlockColumn> &columns)
{
    TQuietGdal quiet;
    const QChar code = geometryCode.toUpper();
    if (number < 0 || number > 9999)
        FailSource(folder, QStringLiteral("the table number %1 is outside 0 to 9999").arg(number));
    OGRwkbGeometryType type;
    QList<TBlockColumn> all;
    switch (code.unicode()) {
    case 'B':
        type = wkbPoint;
        break;
    case 'L':
        type = wkbLineString;
        break;
    case 'P':
        type = wkbPolygon;
        break;
    case 'T':
        type = wkbPoint;
        // Text tables start with these standard columns; size 0 leaves _TEXT without a length
        // limit.
        all = {{QStringLiteral("_TEXT"), DBTYPE_STR, 0},
               {QStringLiteral("_ANGLE"), DBTYPE_R8, 0},
               {QStringLiteral("_COLOR"), DBTYPE_I4, 0},
               {QStringLiteral("_TXTSTYLE"), DBTYPE_I4, 0},
               {QStringLiteral("_JUST"), DBTYPE_I4, 0}};
        break;
    case 'A':
        type = wkbPoint;
        all = {{QStringLiteral("_TEXT"), DBTYPE_STR, 0},
               {QStringLiteral("_ANGLE"), DBTYPE_R8, 0},
               {QStringLiteral("_HEIGHT"), DBTYPE_R8, 0},
               {QStringLiteral("_TXTSTYLE"), DBTYPE_I4, 0}};
        break;
    default:
        FailSource(folder, QStringLiteral("\"%1\" is no geometry code (B, L, P, T or A)").arg(geometryCode));
    }
    // A given column of a standard column's name is that standard column (a definition may list them); two given
    // columns of one name are refused.
    const qsizetype standard = all.size();
    // Names are compared with the standard columns and those already accepted. In a T table
    // indices 0 to 4 are standard: a given "_angle" matches index 1 and is passed over, keeping
    // the standard type, while "Name" lands at index 5 and a later "NAME" is refused. B, L and P
    // tables have no standard columns, so every repeat is refused.
    for (const TBlockColumn &c : columns) {
        if (c.Name.trimmed().isEmpty()) FailSource(folder, QStringLiteral("a column has no name"));
        qsizetype same = -1;
        for (qsizetype i = 0; i < all.size() && same < 0; ++i)
            if (all[i].Name.compare(c.Name, Qt::CaseInsensitive) == 0) same = i;
        if (same >= 0 && same < standard) continue;
        if (same >= 0) FailSource(folder, QStringLiteral("the column \"%1\" is named twice").arg(c.Name));
        all << c;
    }
    const QString name = FormatSymbolCode(code, number);
    // The new layer takes its coordinate system from the block's info, which is read before the
    // writer opens the file.
    const TBlockInfo info = ReadBlockInfo(folder);
    TBlockWriter w(folder);
    if (w.ds()->GetLayerByName(name.toUtf8().constData()))
        FailSource(folder, QStringLiteral("the table \"%1\" exists already").arg(name));
    OGRSpatialReference srs;
    const qint32 epsg = EpsgOfCoordSys(info.CsID);
    // A system without an EPSG code, or one that cannot be imported, does not stop the creation;
    // the layer then carries no reference.
    const bool haveSrs = epsg && srs.importFromEPSG(epsg) == OGRERR_NONE;
    // Keeps coordinates in x, y order even where the EPSG definition puts latitude first.
    if (haveSrs) srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    if (w.ds()->StartTransaction() != OGRERR_NONE)
        FailSource(folder, QStringLiteral("the block cannot be written: %1").arg(LastGdalMessage()));
    // Layer and columns stand or fall together: if the third column fails, the rollback removes
    // the table as well.
    try {
        OGRLayer *layer = w.ds()->CreateLayer(name.toUtf8().constData(), haveSrs ? &srs : nullptr, type, nullptr);
        if (!layer) FailSource(folder, QStringLiteral("the table \"%1\" cannot be created: %2").arg(name, LastGdalMessage()));
        for (const TBlockColumn &c : all)
            AddField(layer, c, folder);
    } catch (...) {
        w.ds()->RollbackTransaction();
        throw;
    }
    if (w.ds()->CommitTransaction() != OGRERR_NONE)
        FailSource(folder, QStringLiteral("the table \"%1\" cannot be created: %2").arg(name, LastGdalMessage()));
    return name;
}

// Appends to an existing table, leaving its rows as they are. All features share one transaction,
// so one bad geometry or unknown column means that none of them is stored.
void WriteBlockFeatures(const QString &folder, const QString &table, const QList<TBlockFeature> &features)
{
    TQuietGdal quiet;
    if (!IsSymbolCodeName(table) && !IsAnnotationName(table))
        FailSource(folder, QStringLiteral("\"%1\" is no table name of a block").arg(table));
    TBlockWriter w(folder);
    OGRLayer *layer = w.ds()->GetLayerByName(table.toUtf8().constData());
    if (!layer) FailSource(folder, QStringLiteral("the table \"%1\" does not exist").arg(table));
    if (w.ds()->StartTransaction() != OGRERR_NONE)
        FailSource(folder, QStringLiteral("the block cannot be written: %1").arg(LastGdalMessage()));
    try {
        OGRFeatureDefn *defn = layer->GetLayerDefn();
        for (const TBlockFeature &bf : features) {
            OGRFeature f(defn);
            // An empty Wkt writes a row without geometry.
            if (!bf.Wkt.isEmpty()) {
                OGRGeometry *g = nullptr;
                const QByteArray wkt = bf.Wkt.toUtf8();
                if (OGRGeometryFactory::createFromWkt(wkt.constData(), layer->GetSpatialRef(), &g) != OGRERR_NONE || !g)
                    FailSource(folder, QStringLiteral("%1: the geometry \"%2\" cannot be read").arg(table, bf.Wkt.left(60)));
                // Flattening drops the Z and M marks, so a POINT Z is accepted in a point table. A
                // MULTIPOLYGON is still refused in a polygon table.
                const OGRwkbGeometryType want = wkbFlatten(layer->GetGeomType());
                if (wkbFlatten(g->getGeometryType()) != want) {
                    // Nothing owns g yet, so it has to be freed before the exception leaves.
                    delete g;
                    FailSource(folder,
                         QStringLiteral("%1: the geometry \"%2\" is not of the table's kind")
                             .arg(table, bf.Wkt.left(60)));
                }
                // Hands g over to the feature, which frees it from here on.
                f.SetGeometryDirectly(g);
            }
            for (auto it = bf.Values.cbegin(); it != bf.Values.cend(); ++it) {
                const int i = defn->GetFieldIndex(it.key().toUtf8().constData());
                if (i < 0) FailSource(folder, QStringLiteral("%1: no column \"%2\"").arg(table, it.key()));
                const QVariant &v = it.value();
                // Null is tested first, because a null number would otherwise be written as 0.
                // Values that are not numbers go in as text, which OGR converts to the field's
                // type.
                if (v.isNull())
                    f.SetFieldNull(i);
                else if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
                    f.SetField(i, v.toDouble());
                else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::UInt || v.typeId() == QMetaType::Bool)
                    f.SetField(i, v.toInt());
                else if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::ULongLong)
                    f.SetField(i, GIntBig(v.toLongLong()));
                else
                    f.SetField(i, v.toString().toUtf8().constData());
            }
            if (layer->CreateFeature(&f) != OGRERR_NONE)
                FailSource(folder, QStringLiteral("%1: a feature cannot be written: %2").arg(table, LastGdalMessage()));
        }
    } catch (...) {
        w.ds()->RollbackTransaction();
        throw;
    }
    if (w.ds()->CommitTransaction() != OGRERR_NONE)
        FailSource(folder, QStringLiteral("%1: the features cannot be written: %2").arg(table, LastGdalMessage()));
}

// Sorts the tables of a block into symbol tables, annotations and skipped ones by their names. A
// table with a foreign name is reported in Skipped rather than failing the scan; the block's own
// table is left out silently.
TBlockScan ScanBlock(const QString &folder)
{
    const QFileInfo dir(folder);
    if (!dir.exists() || !dir.isDir()) FailSource(folder, QStringLiteral("the block folder does not exist"));
    TBlockScan scan;
    scan.Info = ReadBlockInfo(folder);
    TSourceAccess access;
    access.OpenPath = BlockGeoPackagePath(folder);
    access.DisplayPath = folder;
    access.Drivers = {QStringLiteral("GPKG")};
    // The block's info was read from the open block kept for its readers: the scan takes the same one.
    for (TFoundTable t : ScanSource(access, nullptr, true)) {
        if (t.Name.compare(BLOCK_METATABLE, Qt::CaseInsensitive) == 0) continue;
        // Tested before the symbol codes, whose pattern has no A and would send annotations to
        // Skipped.
        if (IsAnnotationName(t.Name)) {
            t.GeometryType = GEOMTYPE_POINT;
            scan.Annotations << t;
            continue;
        }
        if (!IsSymbolCodeName(t.Name)) {
            scan.Skipped << QStringLiteral("%1: the table \"%2\" is no symbol code; skipped").arg(folder, t.Name);
            continue;
        }
        // The letter decides the geometry type, replacing whatever the scan found in the file. No
        // default is needed, as IsSymbolCodeName lets only these four letters through.
        switch (t.Name.at(0).unicode()) {
        case 'B':
        case 'T':
            t.GeometryType = GEOMTYPE_POINT;
            break;
        case 'L':
            t.GeometryType = GEOMTYPE_LINE;
            break;
        case 'P':
            t.GeometryType = GEOMTYPE_AREA;
            break;
        }
        // B and T tables both hold points; this flag is what tells them apart afterwards.
        t.Source.TextTable = t.Name.startsWith(QLatin1Char('T'));
        scan.Tables << t;
    }
    return scan;
}
