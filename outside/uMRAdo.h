// Our implementation of the database access objects (uMRAdoIntf.h): connection strings parsed into a driver and
// options, Qt SQL for SQLite and PostgreSQL, GDAL/OGR for folders of DBF tables and MDB files, and the tables of
// the kernel's data collection. Every recordset reads through a cursor with random access by row, which the
// attribute grid reads from directly.
#pragma once

#include "outside/uComFactory.h"
#include "outside/uMRAdoIntf.h"
#include "outside/uMRDataMgrIntf.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

inline const QString PROGID_ADOCONNECTION = QStringLiteral("ADODB.Connection");
inline const QString PROGID_ADOCOMMAND = QStringLiteral("ADODB.Command");
inline const QString PROGID_ADORECORDSET = QStringLiteral("ADODB.Recordset");

// Registers the three ProgIDs (once).
void RegisterAdoClasses();

struct CoADOConnection {
    static ComPtr<IADOConnection> Create();
};
struct CoADOCommand {
    static ComPtr<IADOCommand> Create();
};
struct CoADORecordset {
    static ComPtr<IADORecordset> Create();
};

// ---------------------------------------------------------------------------------------------------------------
// Connection strings.

enum class TAdoDriver { Sqlite, Postgres, OgrDbf, OgrMdb, DataCollection };

struct TAdoConnectionInfo {
    TAdoDriver Driver = TAdoDriver::Sqlite;
    QString QtDriver;     // "QSQLITE", "QPSQL"; empty for the OGR drivers
    QString Provider;     // as written (or the ODBC driver's name)
    QString DataSource;   // the file (SQLite, MDB) or the folder (DBF)
    QString Host;
    qint32 Port = -1;
    QString Database;
    QString User;
    QString Password;
    QMap<QString, QString> Options; // every key (lower case) with its value
};

// Splits "key=value;key=value" (values may be quoted with '"' or '\'' (doubled inside) or braced); keys compare
// without regard to case. Raises EOleError naming the part: an unterminated quote, a part without "=", no
// provider, an unknown provider, no data source.
TAdoConnectionInfo ParseConnectionString(const QString &text);
// The string with the value of every password key ("Password", "Pwd") replaced by "***".
QString MaskConnectionString(const QString &text);
// An identifier quoted for SQL ("a""b" for a"b); with qualified, each part of "schema.table" separately.
QString QuoteIdentifier(const QString &name, bool qualified = false);

// ---------------------------------------------------------------------------------------------------------------
// Type helpers.

// The plain OLE DB type of an ADO field type: 205 -> 128, 200 -> 129, 202 -> 130; 0, 2..14, 16..21, 64, 72 and
// 128..135 unchanged; -1 for any other code.
qint32 NormalizeADOType(qint32 type);
// The variant type of a column's values: 5 for float and decimal types (numeric: scale > 0 or precision > 11),
// 7 dates, 8 texts, 11 booleans, 3 integers, 0 anything else.
qint32 DBTypeToVarType(qint32 type, qint32 precision, qint32 scale);

// ---------------------------------------------------------------------------------------------------------------
// Cursors: rows of a table or of a statement's result, by row number from 0.

struct TAdoFieldInfo {
    QString Name;
    qint32 Type = adVarWChar;
    qint32 Precision = 0;
    qint32 Scale = 0;
    qint32 Size = 0;
};

// Only the rows whose column equals the value (a child grid's relation).
struct TAdoRowFilter {
    QString Column;
    OleVariant Value;
    bool Active() const { return !Column.isEmpty(); }
};

class TAdoCursor {
public:
    virtual ~TAdoCursor() = default;
    QList<TAdoFieldInfo> Fields;
    // -1 when unknown (read to the end to learn it).
    virtual qint64 Count() = 0;
    // The rows read so far (a lower bound of the count).
    virtual qint64 Known() = 0;
    // Positions on a row; false past the end.
    virtual bool Fetch(qint64 row) = 0;
    // Of the row last fetched.
    virtual OleVariant Value(qint32 column) = 0;
    // The row's record number: the feature id, the integer key, or the row number from 1.
    virtual qint64 RecordNumber() = 0;
    virtual bool CanUpdate() { return false; }
    // Writes a column of the row last fetched; raises EOleError with the source's reason.
    virtual void Update(qint32 column, const OleVariant &value);
    qint32 FieldIndex(const QString &name) const; // without regard to case; -1 when none
};

// What a connection opens its tables and statements through.
class TAdoBackend {
public:
    virtual ~TAdoBackend() = default;
    // Name and type ("TABLE", "VIEW", "SYSTEM TABLE").
    virtual QList<std::pair<QString, QString>> Tables() = 0;
    virtual std::unique_ptr<TAdoCursor> OpenTable(const QString &table, bool writable, const TAdoRowFilter &filter) = 0;
    // A statement with its bound values; one that yields no rows answers null and the number of rows changed.
    virtual std::unique_ptr<TAdoCursor> Execute(const QString &sql, const QList<OleVariant> &params, qint64 &affected) = 0;
    // The longest a statement may run (seconds; 0: no limit), where the database can limit it.
    virtual void SetCommandTimeout(qint32) {}
};

struct TFoundTable;

// A cursor over a table of the data manager (a connected feature table); writable for GeoPackages, shapefiles
// and native blocks. Raises EOleError when the table cannot be read.
std::unique_ptr<TAdoCursor> OpenFeatureTableCursor(const ComPtr<ITSimpleFeatureTable> &table, bool writable,
                                                   const TAdoRowFilter &filter = {});

// Whether the connected feature table is read from a server (WFS, an address): its reads may wait on the network.
bool FeatureTableOnServer(const ComPtr<ITSimpleFeatureTable> &table);
// What a cursor of the table needs, taken on the table's thread, and the cursor made of it: the table's rows read
// whole by the cursor's thread (a server's table off the GUI thread), stopping early when Stop says so. Raises
// EOleError when the table cannot be read.
std::shared_ptr<const TFoundTable> FeatureTableToRead(const ComPtr<ITSimpleFeatureTable> &table);
// A cursor of the table's columns and no rows (what a grid shows while the rows are read).
std::unique_ptr<TAdoCursor> FeatureTableColumnsOnly(const std::shared_ptr<const TFoundTable> &toRead);
std::unique_ptr<TAdoCursor> ReadFeatureTableWhole(const std::shared_ptr<const TFoundTable> &toRead,
                                                  const std::function<bool()> &Stop);

// The kernel's connection: tables "database.table" of the data collection (held without a reference: the kernel
// owns both). Opened already. A table name without a database names the first table of that name.
ComPtr<IADOConnection> CreateDataCollectionConnection(ITDataCollection *collection);

// The backend and the cursor behind an ADO object of ours (null for objects of others).
std::shared_ptr<TAdoBackend> AdoBackendOf(IADOConnection *connection);
TAdoCursor *AdoCursorOf(IADORecordset *recordset);
// The cursor leaves the recordset (which closes) and goes to the caller.
std::unique_ptr<TAdoCursor> TakeAdoCursor(IADORecordset *recordset);
