// Native blocks: a folder whose name ends in ".blk" holding one GeoPackage ("block.gpkg") of our own layout.
//   - feature tables named by symbol code: "B0001" points, "L0012" lines, "P0003" areas, "T0004" texts (text
//     tables carry "_TEXT", "_ANGLE", "_COLOR", "_TXTSTYLE", "_JUST");
//   - annotation layers "A" + 4 digits (a position with "_TEXT", "_ANGLE", "_HEIGHT", "_TXTSTYLE");
//   - the table "mirel_block" (key, value) with the block's "csid" and "caption".
// Writing goes through a transaction (a new block through a temporary file), so that a failure leaves no partly
// written block behind.
#pragma once

#include "outside/uOgrSource.h"

#include <QMap>
#include <QVariant>

inline const QString BLOCK_GEOPACKAGE = QStringLiteral("block.gpkg");
inline const QString BLOCK_METATABLE = QStringLiteral("mirel_block");

// Whether a path names a block (its folder name ends in ".blk", without regard to case).
bool IsBlockPath(const QString &path);
// The GeoPackage of a block folder.
QString BlockGeoPackagePath(const QString &blockFolder);

// The symbol-code table name ("B0001", "L0012", "P0003", "T0004") of a geometry code (B, L, P, T) and number.
QString FormatSymbolCode(QChar geometryCode, qint32 number);
// Whether a table name is a symbol code (feature table) or an annotation layer name ("A0001").
bool IsSymbolCodeName(const QString &name);
bool IsAnnotationName(const QString &name);

struct TBlockInfo {
    qint32 CsID = 0;
    QString Caption;
};

// A column of a new table: name, DBTYPE_... type and size (text width; 0 for none).
struct TBlockColumn {
    QString Name;
    qint32 Type = DBTYPE_STR;
    qint32 Size = 0;
};

// A feature to write: its geometry as WKT (empty: none) and its values by column name.
struct TBlockFeature {
    QString Wkt;
    QMap<QString, QVariant> Values;
};

// Creates a new block folder with its GeoPackage; raises ESourceError when the folder holds a block already or
// the block cannot be written (nothing is left behind then).
void CreateMirelBlock(const QString &folder, const TBlockInfo &info);
TBlockInfo ReadBlockInfo(const QString &folder);
void WriteBlockInfo(const QString &folder, const TBlockInfo &info);
// Creates a table of geometry code 'B', 'L', 'P', 'T' (or 'A' for an annotation layer) and number; the columns
// of a text or annotation table are added by themselves. Raises ESourceError (the table exists, bad name ...).
QString CreateBlockTable(const QString &folder, QChar geometryCode, qint32 number, const QList<TBlockColumn> &columns);
// Appends features to a table, all or none.
void WriteBlockFeatures(const QString &folder, const QString &table, const QList<TBlockFeature> &features);

// The tables of a block with their system, text-table flag and geometry kind (annotation layers apart).
// Tables named outside the symbol-code pattern are skipped (logged with the path). Raises ESourceError for a
// folder without its GeoPackage or a damaged one.
struct TBlockScan {
    TBlockInfo Info;
    QList<TFoundTable> Tables;
    QList<TFoundTable> Annotations;
    QStringList Skipped; // what was left out and why, one line a table, for the caller to report
};
TBlockScan ScanBlock(const QString &folder);
