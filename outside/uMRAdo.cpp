/*
 * Offers ADO-style connections, commands and recordsets over SQLite, PostgreSQL, DBF folders, MDB
 * files and the tables of the kernel's data collection. A connection string is parsed into a
 * TAdoConnectionInfo, which selects a backend; the backend turns a table name or a statement into
 * a cursor, and a recordset owns that cursor and adds the current position with its BOF and EOF
 * flags. Cursors number rows from 0, and a Fetch must have succeeded before Value, RecordNumber or
 * Update is used. Connections, recordsets and SQL cursors share the backend, so a database stays
 * open until its last user is gone. Failures found here are raised as EOleError with an HRESULT.
 */
#include "outside/uMRAdo.h"

#include "outside/uMRDataMgr.h"
#include "outside/uMRSourceHints.h"
#include "outside/uOgrSource.h"
#include "platform/uPlatformLog.h"

#include <QAtomicInt>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlIndex>
#include <QSqlQuery>
#include <QSqlRecord>

#include <cpl_error.h>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <limits>
#include <map>
#include <optional>

namespace {

// Being noreturn, it may stand as the last statement of a function with a result, as in
// ParseConnectionString, CatalogName and MakeBackend.
[[noreturn]] void Raise(const QString &message, HRESULT code = E_FAIL)
{
    throw EOleError(message, code);
}

// Collects GDAL's last error of this thread while it lives, and keeps GDAL quiet.
class TGdalErrors {
public:
    // The reset matters as much as the quiet handler: it makes Last and Failed speak only of GDAL
    // calls made since this object was built. Handlers form a stack, so objects of this class must
    // end in the reverse order of their creation, which plain local variables ensure.
    TGdalErrors()
    {
        CPLPushErrorHandler(CPLQuietErrorHandler);
        CPLErrorReset();
    }
    ~TGdalErrors() { CPLPopErrorHandler(); }
    static QString Last()
    {
        const char *m = CPLGetLastErrorMsg();
        return m && *m ? QString::fromUtf8(m) : QString();
    }
    // Warnings do not count as a failure; only errors of class CE_Failure and above do.
    static bool Failed() { return CPLGetLastErrorType() >= CE_Failure; }
};

QByteArray U8(const QString &s)
{
    return s.toUtf8();
}

// ----------------------------------------------------------------------------------------------------------------
// Values.

OleVariant FromQVariant(const QVariant &v)
{
    // NULL is tested before the type, because a typed QVariant can be null too and would otherwise
    // turn into 0, an empty text or an invalid date.
    if (!v.isValid() || v.isNull())
        return OleVariant::Null();
    switch (v.metaType().id()) {
    case QMetaType::Bool: return OleVariant::FromBool(v.toBool());
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int: return OleVariant::FromI4(v.toInt());
    case QMetaType::UInt: return OleVariant::FromUI4(v.toUInt());
    case QMetaType::Long:
    case QMetaType::LongLong: return OleVariant::FromI8(v.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong: return OleVariant::FromUI8(v.toULongLong());
    case QMetaType::Float:
    case QMetaType::Double: return OleVariant::FromDouble(v.toDouble());
    // A date alone gets midnight as its time, since the OLE date type has no form for a date
    // without one.
    case QMetaType::QDate: return OleVariant::FromDateTime(QDateTime(v.toDate(), QTime(0, 0)));
    case QMetaType::QDateTime: return OleVariant::FromDateTime(v.toDateTime());
    // The day 1899-12-30 is day zero of OLE dates, so a time alone becomes a pure fraction of a
    // day: 06:00 is 0.25.
    case QMetaType::QTime: return OleVariant::FromDateTime(QDateTime(QDate(1899, 12, 30), v.toTime()));
    case QMetaType::QByteArray: return OleVariant::FromBytes(v.toByteArray());
    default: return OleVariant::FromString(v.toString());
    }
}

// Prepares a value for binding to a statement. Empty and Null both become an invalid QVariant,
// which Qt SQL binds as NULL. Unsigned 32-bit values are widened to 64 bits, because 4294967295
// does not fit an int.
QVariant ToQVariant(const OleVariant &v)
{
    if (v.IsEmpty() || v.IsNull())
        return QVariant();
    if (v.IsArray())
        return QVariant(v.ToBytes());
    switch (v.BaseType()) {
    case varBoolean: return QVariant(v.AsBoolean());
    case varShortInt:
    case varByte:
    case varSmallint:
    case varWord:
    case varInteger: return QVariant(v.AsInteger());
    case varLongWord: return QVariant(qlonglong(v.AsLongWord()));
    case varInt64:
    case varUInt64: return QVariant(qlonglong(v.AsInt64()));
    case varSingle:
    case varDouble:
    case varCurrency: return QVariant(v.AsDouble());
    case varDate: return QVariant(v.AsDateTime());
    default: return QVariant(v.AsString());
    }
}

// The type reported here has effects beyond its display: TSqlCursor::Value narrows integers of
// adInteger columns, and TSqlCursor::Update treats texts for columns other than adVarWChar
// differently. Types not listed are reported as text, which agrees with FromQVariant handing their
// values out as strings.
qint32 AdoTypeOf(const QMetaType &type)
{
    switch (type.id()) {
    case QMetaType::Bool: return adBoolean;
    case QMetaType::Short:
    case QMetaType::UShort: return adSmallInt;
    case QMetaType::Int: return adInteger;
    case QMetaType::UInt: return adUnsignedInt;
    case QMetaType::Long:
    case QMetaType::LongLong: return adBigInt;
    case QMetaType::ULong:
    case QMetaType::ULongLong: return adUnsignedBigInt;
    case QMetaType::Float: return adSingle;
    case QMetaType::Double: return adDouble;
    case QMetaType::QDate: return adDBDate;
    case QMetaType::QTime: return adDBTime;
    case QMetaType::QDateTime: return adDBTimeStamp;
    case QMetaType::QByteArray: return adLongVarBinary;
    default: return adVarWChar;
    }
}

// OGR's strings, and its list types as well, end in the default and are reported as wide text.
qint32 AdoTypeOf(OGRFieldType type)
{
    switch (type) {
    case OFTInteger: return adInteger;
    case OFTInteger64: return adBigInt;
    case OFTReal: return adDouble;
    case OFTDate: return adDBDate;
    case OFTTime: return adDBTime;
    case OFTDateTime: return adDBTimeStamp;
    case OFTBinary: return adLongVarBinary;
    default: return adVarWChar;
    }
}

// A DBF field's type as the DBF providers report it: character fields adChar, numeric fields (N and F) adNumeric.
qint32 DbfAdoTypeOf(OGRFieldType type)
{
    switch (type) {
    case OFTString: return adChar;
    // OGR splits DBF numbers into integer, 64-bit integer and real fields, while the caller sees
    // one type for all three. Width and decimals then tell them apart, which is why
    // TOgrLayerCursor fills Precision and Scale as well.
    case OFTInteger:
    case OFTInteger64:
    case OFTReal: return adNumeric;
    default: return AdoTypeOf(type);
    }
}

// Gives the bytes a value of a fixed-size type takes, for instance 16 for a timestamp. 0 means
// that the type has no fixed size in this list; that includes adNumeric and the text types, for
// which the cursors put in the column's length where they know it.
qint32 SizeOf(qint32 type)
{
    switch (type) {
    case adSmallInt: return 2;
    case adInteger:
    case adUnsignedInt:
    case adSingle: return 4;
    case adBigInt:
    case adUnsignedBigInt:
    case adDouble:
    case adDate: return 8;
    case adBoolean: return 2;
    case adDBDate: return 6;
    case adDBTime: return 6;
    case adDBTimeStamp: return 16;
    default: return 0;
    }
}

// Values of a filter and of a row match as SQL '=' would (NULL matches nothing).
bool SameValue(const OleVariant &a, const OleVariant &b)
{
    // This test comes first, so a filter for Null finds no row, not even rows that hold Null.
    if (a.IsNull() || a.IsEmpty() || b.IsNull() || b.IsEmpty())
        return false;
    try {
        // Two numbers are compared as doubles, so an integer 5 equals a real 5.0. As soon as one
        // side is no number both are compared as text and by exact case: a number 5 equals the
        // text "5" but not "05".
        if (a.IsNumeric() && b.IsNumeric())
            return a.AsDouble() == b.AsDouble();
        return VarToStr(a) == VarToStr(b);
    } catch (const Exception &) {
        // A value that cannot be converted counts as different, so one odd value does not end the
        // reading of a filtered table.
        return false;
    }
}

// ----------------------------------------------------------------------------------------------------------------
// Connection strings.

struct TPart {
    // Key is trimmed but keeps its spelling, which MaskConnectionString shows again;
    // ParseConnectionString lowers the case itself.
    QString Key, Value;
};

// Walks the text once and keeps the order of the parts. For example, Data Source=C:\d;Extended
// Properties="dBASE IV;HDR=Yes" gives two parts, the second with the value dBASE IV;HDR=Yes,
// because a semicolon inside quotes does not split. Malformed text raises E_INVALIDARG, which
// MaskConnectionString catches and ParseConnectionString passes on.
QList<TPart> SplitConnectionString(const QString &text)
{
    QList<TPart> parts;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        // key
        const qsizetype keyStart = i;
        while (i < n && text[i] != QLatin1Char('=') && text[i] != QLatin1Char(';'))
            ++i;
        const QString key = text.mid(keyStart, i - keyStart).trimmed();
        // A part without "=" is accepted only when it is blank, so doubled or trailing semicolons
        // do no harm, whereas a stray word is an error.
        if (i >= n || text[i] == QLatin1Char(';')) {
            if (!key.isEmpty())
                Raise(QStringLiteral("The connection string's part \"%1\" has no \"=\".").arg(key), E_INVALIDARG);
            ++i;
            continue;
        }
        if (key.isEmpty())
            Raise(QStringLiteral("The connection string has a value without a name."), E_INVALIDARG);
        ++i; // '='
        // Spaces are skipped before the quote test; otherwise a quote after a space would be read
        // as part of a plain value.
        while (i < n && text[i] == QLatin1Char(' '))
            ++i;
        QString value;
        if (i < n && (text[i] == QLatin1Char('"') || text[i] == QLatin1Char('\'') || text[i] == QLatin1Char('{'))) {
            const QChar open = text[i];
            // A brace is closed by the other brace, a quote by its own kind. So the other kind of
            // quote can stand inside unchanged: "it's" gives it's.
            const QChar close = open == QLatin1Char('{') ? QLatin1Char('}') : open;
            ++i;
            bool closed = false;
            while (i < n) {
                if (text[i] == close) {
                    // A doubled closing character stands for one such character and does not end
                    // the value: 'it''s' gives it's, and {a}}b} gives a}b.
                    if (i + 1 < n && text[i + 1] == close) {
                        value += close;
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                value += text[i++];
            }
            if (!closed)
                Raise(QStringLiteral("The connection string's part \"%1\" has an unterminated quote.").arg(key), E_INVALIDARG);
            // Whatever follows the closing quote up to the next semicolon is dropped. A quoted
            // value keeps its inner spaces, unlike a plain one, which is trimmed below.
            while (i < n && text[i] != QLatin1Char(';'))
                ++i;
        } else {
            const qsizetype valueStart = i;
            while (i < n && text[i] != QLatin1Char(';'))
                ++i;
            value = text.mid(valueStart, i - valueStart).trimmed();
        }
        // At the end of the text this steps one past its length, which the loop's condition i < n
        // allows for.
        ++i; // ';'
        parts.append({key, value});
    }
    return parts;
}

// The same two keys are read as the password in ParseConnectionString and are spelled out again in
// the expression of MaskConnectionString. A further name for the password has to be added in all
// three places, or it would be shown in plain text.
bool IsPasswordKey(const QString &key)
{
    const QString k = key.toLower();
    return k == QLatin1String("password") || k == QLatin1String("pwd");
}

} // namespace

// Provider decides first and Driver only when no provider is given or it is MSDASQL, the provider
// that passes on to an ODBC driver. For example, Provider=PostgreSQL;Host=h;Port=5433;Database=d
// gives the Postgres driver with QtDriver QPSQL, Host h, Port 5433 and Database d. Nothing is
// opened here; MakeBackend acts on the result.
TAdoConnectionInfo ParseConnectionString(const QString &text)
{
    TAdoConnectionInfo info;
    // Keys are stored in lower case, so the names passed to opt below must be written in lower
    // case as well.
    for (const TPart &p : SplitConnectionString(text))
        info.Options.insert(p.Key.toLower(), p.Value);
    // Returns the value of the first listed key that is present, even when that value is empty.
    // With "Data Source=;Database=x" the SQLite branch therefore gets the empty Data Source, and
    // needSource raises although Database has a value.
    const auto opt = [&](std::initializer_list<const char *> keys) {
        for (const char *k : keys) {
            const auto it = info.Options.constFind(QString::fromLatin1(k));
            if (it != info.Options.constEnd())
                return it.value();
        }
        return QString();
    };
    // The second argument serves only the message: it names the key the user is expected to give.
    const auto needSource = [&](const QString &value, const QString &part) {
        if (value.trimmed().isEmpty())
            Raise(QStringLiteral("The connection string names no data source (\"%1\").").arg(part), E_INVALIDARG);
        return value.trimmed();
    };
    const QString provider = opt({"provider"});
    const QString driver = opt({"driver"});
    info.User = opt({"user id", "uid", "user", "username"});
    info.Password = opt({"password", "pwd"});
    if (!provider.isEmpty() && provider.compare(QLatin1String("MSDASQL"), Qt::CaseInsensitive) != 0) {
        info.Provider = provider;
        const QString p = provider.toLower();
        if (p == QLatin1String("sqlite") || p == QLatin1String("sqlite3")) {
            info.Driver = TAdoDriver::Sqlite;
            info.QtDriver = QStringLiteral("QSQLITE");
            info.DataSource = needSource(opt({"data source", "database"}), QStringLiteral("Data Source"));
        } else if (p == QLatin1String("postgresql") || p == QLatin1String("pgsql") || p == QLatin1String("postgres")) {
            info.Driver = TAdoDriver::Postgres;
            info.QtDriver = QStringLiteral("QPSQL");
            // The host may stay empty; TSqlBackend then sets none and leaves the choice to the
            // PostgreSQL client.
            info.Host = opt({"host", "server", "data source"});
            info.Database = needSource(opt({"database", "initial catalog"}), QStringLiteral("Database"));
            const QString port = opt({"port"});
            // Without a port info.Port is left as it is, and TSqlBackend hands on only a port
            // above 0. A given one must lie between 1 and 65535, so 0, 70000 and "abc" all raise
            // here and not later as a failed connection.
            if (!port.isEmpty()) {
                bool ok = false;
                info.Port = port.toInt(&ok);
                if (!ok || info.Port <= 0 || info.Port > 65535)
                    Raise(QStringLiteral("The connection string's part \"Port\" is no port number: %1").arg(port), E_INVALIDARG);
            }
        } else if (p.startsWith(QLatin1String("microsoft.jet.oledb")) || p.startsWith(QLatin1String("microsoft.ace.oledb"))) {
            // These providers serve both folders of DBF files and MDB files. Only the word dbase
            // in Extended Properties tells the two apart, and with it whether Data Source has to
            // be a folder or a file, which TOgrBackend checks.
            info.DataSource = needSource(opt({"data source"}), QStringLiteral("Data Source"));
            if (opt({"extended properties"}).contains(QLatin1String("dbase"), Qt::CaseInsensitive))
                info.Driver = TAdoDriver::OgrDbf;
            else
                info.Driver = TAdoDriver::OgrMdb;
        } else {
            Raise(QStringLiteral("The connection string's provider \"%1\" is not supported.").arg(provider), E_INVALIDARG);
        }
        return info;
    }
    if (!driver.isEmpty()) {
        info.Provider = driver;
        const QString d = driver.toLower();
        // The order of these tests matters: a driver text that holds both "dbase" and "access"
        // must be taken as DBF, so "access" is tested last.
        if (d.contains(QLatin1String("dbase"))) {
            info.Driver = TAdoDriver::OgrDbf;
            info.DataSource = needSource(opt({"dbq", "defaultdir", "sourcedb"}), QStringLiteral("DBQ"));
        } else if (d.contains(QLatin1String("visual foxpro"))) {
            info.Driver = TAdoDriver::OgrDbf;
            info.DataSource = needSource(opt({"sourcedb", "dbq"}), QStringLiteral("SourceDB"));
        } else if (d.contains(QLatin1String("access"))) {
            info.Driver = TAdoDriver::OgrMdb;
            info.DataSource = needSource(opt({"dbq"}), QStringLiteral("DBQ"));
        } else {
            Raise(QStringLiteral("The connection string's driver \"%1\" is not supported.").arg(driver), E_INVALIDARG);
        }
        return info;
    }
    Raise(QStringLiteral("The connection string names no provider."), E_INVALIDARG);
}

// Makes a text fit for messages: "User=a;Pwd=b" becomes "User=a;Pwd=***". Quotes around values are
// not put back, so the result is for display and need not parse again.
QString MaskConnectionString(const QString &text)
{
    QList<TPart> parts;
    try {
        parts = SplitConnectionString(text);
    } catch (const Exception &) {
        // Unreadable: hide everything after a password key.
        static const QRegularExpression pw(QStringLiteral("((?:password|pwd)\\s*=).*"), QRegularExpression::CaseInsensitiveOption);
        QString masked = text;
        masked.replace(pw, QStringLiteral("\\1***"));
        return masked;
    }
    QStringList out;
    for (const TPart &p : parts)
        out << p.Key + QLatin1Char('=') + (IsPasswordKey(p.Key) ? QStringLiteral("***") : p.Value);
    return out.join(QLatin1Char(';'));
}

// With qualified set, each part between dots is quoted by itself: a.b becomes "a"."b". Without it
// a dot belongs to the name, which gives "a.b". Quotes inside a name are doubled in both cases, so
// a name cannot end its own quoting: x"y becomes "x""y".
QString QuoteIdentifier(const QString &name, bool qualified)
{
    const auto quote = [](QString s) { return QLatin1Char('"') + s.replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"'); };
    if (!qualified)
        return quote(name);
    QStringList parts = name.split(QLatin1Char('.'));
    for (QString &p : parts)
        p = quote(p);
    return parts.join(QLatin1Char('.'));
}

// Folds the long or variable-length form of three types onto its base type, lets the listed type
// numbers through unchanged and answers -1 for everything else. DBTypeToVarType knows only the
// base forms of the text types.
qint32 NormalizeADOType(qint32 type)
{
    switch (type) {
    case adLongVarBinary: return adBinary;
    case adVarChar: return adChar;
    case adVarWChar: return adWChar;
    default: break;
    }
    if (type == 0 || (type >= 2 && type <= 14) || (type >= 16 && type <= 21) || type == 64 || type == 72
        || (type >= 128 && type <= 135))
        return type;
    return -1;
}

// Expects a type that has been through NormalizeADOType: adVarWChar passed directly gives 0,
// whereas adWChar gives 8. 0 is the answer for every type without a mapping here.
qint32 DBTypeToVarType(qint32 type, qint32 precision, qint32 scale)
{
    // Only the low byte counts, so a precision of -1 is read as 255 and makes a numeric column a 5
    // below.
    precision &= 0xFF;
    scale &= 0xFF;
    switch (type) {
    case adSingle:
    case adDouble:
    case adDecimal: return 5;
    case adDate:
    case adDBDate: return 7;
    case adBSTR:
    case adChar:
    case adWChar: return 8;
    case adBoolean: return 11;
    // Whole numbers of at most 11 digits give 3, all others 5: precision 10 with scale 0 gives 3,
    // while precision 12 with scale 0 and precision 10 with scale 2 both give 5.
    case adNumeric: return (scale > 0 || precision > 11) ? 5 : 3;
    case adSmallInt:
    case adInteger: return 3;
    default: break;
    }
    if (type >= 16 && type <= 21)
        return 3;
    return 0;
}

// ----------------------------------------------------------------------------------------------------------------

void TAdoCursor::Update(qint32, const OleVariant &)
{
    // The writing cursors also call this version by name to refuse a change when they were opened
    // read-only.
    Raise(QStringLiteral("The records of this source cannot be changed."), E_ACCESSDENIED);
}

// Ignores case and answers the first match, so of two result columns with the same name only the
// first can be reached by name. -1 means that there is none.
qint32 TAdoCursor::FieldIndex(const QString &name) const
{
    for (qint32 i = 0; i < Fields.size(); ++i)
        if (Fields[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

namespace {

// ----------------------------------------------------------------------------------------------------------------
// A cursor of fixed rows (schemas).

class TMemoryCursor : public TAdoCursor {
public:
    QList<QList<OleVariant>> Rows;
    qint64 Count() override { return Rows.size(); }
    qint64 Known() override { return Rows.size(); }
    bool Fetch(qint64 row) override
    {
        if (row < 0 || row >= Rows.size())
            return false;
        FRow = row;
        return true;
    }
    // Needs a successful Fetch, because FRow starts at -1 and Rows.at checks nothing in a release
    // build. A row with fewer values than there are columns gives an empty variant for the rest.
    OleVariant Value(qint32 column) override { return Rows.at(FRow).value(column); }
    qint64 RecordNumber() override { return FRow + 1; }

private:
    qint64 FRow = -1;
};

// Rows read one after another from a source that reads forward only; those read are kept for random access.
class TForwardCursor : public TAdoCursor {
public:
    // The number of rows kept so far, which is not the size of the table until the end has been
    // reached.
    qint64 Known() override { return qint64(FRows.size()); }
    // Exact once the end has been reached. Before that a filtered cursor must answer -1, since the
    // count of the source would include the rows the filter drops. -1 makes
    // TAdoRecordset::MoveLast read to the end instead.
    qint64 Count() override
    {
        if (FAtEnd)
            return qint64(FRows.size());
        if (FFilterColumn >= 0)
            return -1;
        return CountHint();
    }
    // Rows already read are answered from FRows; otherwise the source is read until the wanted row
    // is there. With 3 rows kept, Fetch(5) reads on until three more have passed the filter. A
    // failed fetch past the end leaves FRow, and so the row that Value reads, where it was.
    bool Fetch(qint64 row) override
    {
        if (row < 0)
            return false;
        while (row >= qint64(FRows.size()) && !FAtEnd) {
            // Past a read that failed the source answers as if it ended: the failure stands for the rows after.
            if (FFailure)
                throw *FFailure;
            qint64 id = 0;
            QList<OleVariant> values;
            bool more = false;
            try {
                more = ReadNext(id, values);
            } catch (const EOleError &e) {
                // Only EOleError is remembered, so an override of ReadNext has to turn the
                // reader's own errors into that type; both overrides here do so through Raise.
                FFailure = e;
                throw;
            }
            if (!more) {
                FAtEnd = true;
                break;
            }
            // A dropped row gets no number: row n of the cursor is the n-th matching row. The
            // source's own number of each kept row is in FIds.
            if (FFilterColumn >= 0 && !SameValue(values.value(FFilterColumn), FFilter.Value))
                continue;
            // FIds and FRows grow together; the same index in both must mean the same row, because
            // RecordNumber and Update rely on it.
            FIds.push_back(id);
            FRows.push_back(std::move(values));
        }
        if (row >= qint64(FRows.size()))
            return false;
        FRow = row;
        return true;
    }
    OleVariant Value(qint32 column) override { return FRows.at(size_t(FRow)).value(column); }
    qint64 RecordNumber() override { return FIds.at(size_t(FRow)); }

protected:
    // Call it only after Fields is filled, since the column's name is resolved to an index here.
    // An unknown column raises, as otherwise the cursor would silently show every row.
    void SetFilter(const TAdoRowFilter &filter)
    {
        FFilter = filter;
        FFilterColumn = filter.Active() ? FieldIndex(filter.Column) : -1;
        if (filter.Active() && FFilterColumn < 0)
            Raise(QStringLiteral("The table has no column \"%1\".").arg(filter.Column));
    }
    // Answers false at the end of the source and raises EOleError when reading fails. The values
    // must come in the order of Fields, because Value and the filter find them by column index.
    virtual bool ReadNext(qint64 &id, QList<OleVariant> &values) = 0;
    virtual qint64 CountHint() { return -1; }
    std::vector<qint64> FIds;
    std::vector<QList<OleVariant>> FRows;
    qint64 FRow = -1;
    bool FAtEnd = false;
    TAdoRowFilter FFilter;
    qint32 FFilterColumn = -1;
    std::optional<EOleError> FFailure; // a read that failed
};

// Stores a value in the form the field's OGR type needs. Null and Empty clear the field. An empty
// text clears a number or date field too, but stays an empty text in a string field.
void SetOgrField(OGRFeature *feature, int index, const OleVariant &value)
{
    if (value.IsNull() || value.IsEmpty() || (value.IsString() && value.AsString().isEmpty()
                                                && feature->GetFieldDefnRef(index)->GetType() != OFTString)) {
        feature->SetFieldNull(index);
        return;
    }
    const OGRFieldType type = feature->GetFieldDefnRef(index)->GetType();
    try {
        switch (type) {
        case OFTInteger: feature->SetField(index, value.AsInteger()); break;
        case OFTInteger64: feature->SetField(index, GIntBig(value.AsInt64())); break;
        case OFTReal: feature->SetField(index, value.AsDouble()); break;
        case OFTDate:
        case OFTDateTime: {
            // Text for a date must be in ISO form such as 2001-02-03; other spellings raise a type
            // mismatch. OFTTime is not handled here but goes to OGR as text in the default branch.
            const QDateTime dt = value.IsString() ? QDateTime::fromString(value.AsString(), Qt::ISODate) : value.AsDateTime();
            if (!dt.isValid())
                Raise(QStringLiteral("\"%1\" is no date.").arg(VarToStr(value)), DISP_E_TYPEMISMATCH);
            // Seconds are passed without fractions, and the closing 0 tells OGR that the time zone
            // is unknown.
            feature->SetField(index, dt.date().year(), dt.date().month(), dt.date().day(), dt.time().hour(),
                              dt.time().minute(), float(dt.time().second()), 0);
            break;
        }
        default: feature->SetField(index, U8(VarToStr(value)).constData()); break;
        }
    } catch (const EOleError &) {
        // Passed on unchanged, so that the message about a wrong date is not replaced by the
        // general one of the next handler.
        throw;
    } catch (const Exception &) {
        Raise(QStringLiteral("\"%1\" is not a value of the column \"%2\".")
                  .arg(VarToStr(value), QString::fromUtf8(feature->GetFieldDefnRef(index)->GetNameRef())),
              DISP_E_TYPEMISMATCH);
    }
}

// Writes one column of one feature through a dataset opened for update.
void UpdateOgrFeature(const TSourceAccess &access, const QString &layerName, qint64 fid, const QString &column,
                      const OleVariant &value)
{
    // The dataset is opened for this one change and closed again, so nothing holds the source for
    // writing between two edits. The layer, the feature and the column are looked up anew, because
    // the source may have changed since the cursor read it.
    InitGdal();
    TGdalErrors errors;
    // Owns the bytes that the entries of drivers point to, so it has to live until GDALOpenEx
    // returns. The list ends with a null pointer, as GDAL expects, and an empty driver list is
    // passed as null so that GDAL tries all of its drivers.
    std::vector<QByteArray> names;
    std::vector<const char *> drivers;
    for (const QString &d : access.Drivers)
        names.push_back(U8(d));
    for (const QByteArray &d : names)
        drivers.push_back(d.constData());
    drivers.push_back(nullptr);
    GDALDataset *ds = GDALDataset::FromHandle(GDALOpenEx(U8(access.OpenPath).constData(), GDAL_OF_VECTOR | GDAL_OF_UPDATE,
                                                         access.Drivers.isEmpty() ? nullptr : drivers.data(), nullptr, nullptr));
    if (!ds) {
        QString reason = TGdalErrors::Last();
        // A connection text may hold the password; GDAL's message may repeat it.
        if (access.OpenPath != access.DisplayPath && reason.contains(QLatin1String("password"), Qt::CaseInsensitive))
            reason.clear();
        Raise(QStringLiteral("%1 cannot be opened for writing: %2").arg(access.DisplayPath, reason), E_ACCESSDENIED);
    }
    // From here on a failure is only noted, not raised, so that every path gets to the destruction
    // of the feature and the closing of the dataset below.
    QString failure;
    OGRLayer *layer = ds->GetLayerByName(U8(layerName).constData());
    OGRFeature *feature = layer ? layer->GetFeature(fid) : nullptr;
    if (!layer)
        failure = QStringLiteral("the table \"%1\" is gone").arg(layerName);
    else if (!feature)
        failure = QStringLiteral("the record %1 is gone").arg(fid);
    else {
        const int index = feature->GetFieldIndex(U8(column).constData());
        if (index < 0)
            failure = QStringLiteral("the column \"%1\" cannot be written").arg(column);
        else {
            try {
                // The value reaches the source only through SetFeature; until then just the
                // feature in memory has changed.
                SetOgrField(feature, index, value);
                if (layer->SetFeature(feature) != OGRERR_NONE)
                    failure = TGdalErrors::Last().isEmpty() ? QStringLiteral("the source refused the change") : TGdalErrors::Last();
            } catch (const Exception &e) {
                failure = e.Message();
            }
        }
    }
    // The feature goes before the dataset, because it refers to the field definitions of the
    // dataset's layer.
    if (feature)
        OGRFeature::DestroyFeature(feature);
    // Closing writes out what GDAL still holds back, so an error may show up only here. This is
    // why the last error is asked once more after it.
    GDALClose(GDALDataset::ToHandle(ds));
    ForgetOpenSources(access.OpenPath); // readers open the changed source anew
    if (failure.isEmpty() && TGdalErrors::Failed())
        failure = TGdalErrors::Last();
    if (!failure.isEmpty())
        Raise(failure, E_FAIL);
}

// GeoPackages (native blocks too), shapefiles and PostGIS tables can be written.
bool WritableFormat(const TSourceTable &table)
{
    // Decides by path and driver list alone, without opening anything. An empty driver list means
    // that any driver may be used, so the file's suffix or the files in the folder have to decide.
    const TSourceAccess &a = table.Access;
    const QFileInfo info(a.OpenPath);
    const QString ext = info.suffix().toLower();
    const bool any = a.Drivers.isEmpty();
    // PostGIS tables: OGR writes them by their key (the feature id).
    if (a.Drivers == QStringList{QStringLiteral("PostgreSQL")})
        return true;
    if (info.isFile())
        return (ext == QLatin1String("gpkg") && (any || a.Drivers.contains(QStringLiteral("GPKG"))))
            || (ext == QLatin1String("shp") && (any || a.Drivers.contains(QStringLiteral("ESRI Shapefile"))));
    // In a folder of shapefiles a layer counts as writable only if it has its own .shp file; a
    // table that is just a DBF there stays read-only.
    if (info.isDir() && (any || a.Drivers.contains(QStringLiteral("ESRI Shapefile"))))
        return QFileInfo::exists(a.OpenPath + QLatin1Char('/') + table.LayerName + QStringLiteral(".shp"));
    return false;
}

// A table of the data manager, read through a feature reader.
// The columns of a table found in its source, as a cursor gives them.
QList<TAdoFieldInfo> FoundTableFields(const TFoundTable &found)
{
    // The order of the columns fixes the column index used throughout the feature table cursor,
    // for values as well as for updates.
    QList<TAdoFieldInfo> fields;
    for (const TDataField &f : found.Fields) {
        TAdoFieldInfo info;
        info.Name = f.Name;
        // Text columns are reported as wide text, the same type the SQL cursors report for text.
        info.Type = f.Type == DBTYPE_STR ? adVarWChar : f.Type;
        info.Precision = f.Precision;
        info.Scale = f.Scale;
        info.Size = f.Size ? f.Size : SizeOf(info.Type);
        fields.append(info);
    }
    return fields;
}

// Works in one of two ways. If the reader says that feature numbers run without gaps, row n is
// feature FFirstId + n and rows are read on demand in blocks, of which only the ones used last are
// kept. Otherwise it reads forward as TForwardCursor does and keeps every row. It can change from
// the first way to the second, but not back, so each override that reads rows asks FDense first.
class TFeatureTableCursor : public TForwardCursor {
public:
    TFeatureTableCursor(const TFoundTable &found, bool writable, const TAdoRowFilter &filter)
        : FFound(found), FReader(MakeCom<TOgrFeatureReader>(found.Source))
    {
        // Fields has to be filled before SetFilter runs, since the filter's column is looked up in
        // it.
        Fields = FoundTableFields(found);
        // Being asked for writing is not enough: tables of CAD drawings and text tables are
        // refused, and the format must be one that UpdateOgrFeature can write.
        FWritable = writable && !found.Source.Access.Cad && !found.Source.TextTable && WritableFormat(found.Source);
        SetFilter(filter);
        // A table whose n-th row is read at once keeps only the blocks of rows read last; others keep what they read.
        if (FFilterColumn < 0) {
            try {
                // Also sets the first feature number and the number of rows, on which the block
                // arithmetic below rests.
                FDense = FReader->denseIds(FFirstId, FDenseCount);
            } catch (const ESourceError &e) {
                Raise(e.Message());
            }
        }
    }
    // Of a numbered table: the rows up to the last one read.
    qint64 Known() override { return FDense ? FReadTo : TForwardCursor::Known(); }
    qint64 Count() override { return FDense ? FDenseCount : TForwardCursor::Count(); }
    bool Fetch(qint64 row) override
    {
        if (!FDense)
            return TForwardCursor::Fetch(row);
        if (row < 0 || row >= FDenseCount)
            return false;
        // Row 200 lies in block 3, which starts at row 192, and is entry 8 of it.
        const qint64 block = row / kCursorBlock;
        auto it = FBlocks.find(block);
        if (it == FBlocks.end()) {
            // After a failed read the blocks still kept can be used, but no further block is
            // tried: the first failure is reported again.
            if (FFailure)
                throw *FFailure;
            std::optional<TCursorBlock> read = ReadBlock(block);
            if (!read) {
                // A number without a feature (a deleted record of a shapefile): the table is read one row after
                // another from now on.
                FDense = false;
                // FCurrent points into a block, so it must be cleared along with them. The reset
                // puts the reader before the first feature, and since no row has been kept yet,
                // the inherited Fetch reads from row 0 up to the wanted one.
                FBlocks.clear();
                FCurrent = nullptr;
                FReader->reset();
                return TForwardCursor::Fetch(row);
            }
            it = FBlocks.emplace(block, std::move(*read)).first;
            // The block read longest ago goes when there are too many.
            it->second.Used = ++FUse;
            if (FBlocks.size() > kCursorBlocks) {
                auto oldest = FBlocks.end();
                for (auto b = FBlocks.begin(); b != FBlocks.end(); ++b)
                    if (b != it && (oldest == FBlocks.end() || b->second.Used < oldest->second.Used))
                        oldest = b;
                // Erasing one entry of a std::map leaves the iterator to the new block valid. If
                // FCurrent pointed into the erased block, it is set anew before this method
                // answers true.
                FBlocks.erase(oldest);
            }
        }
        it->second.Used = ++FUse;
        const auto &rows = it->second.Rows;
        const qint64 at = row - block * kCursorBlock;
        if (at >= qint64(rows.size()))
            return false;
        FRow = row;
        // The pointer stays good while its block is kept; map entries do not move when others are
        // added.
        FCurrent = &it->second.Rows[size_t(at)];
        return true;
    }
    OleVariant Value(qint32 column) override
    {
        return FDense ? (FCurrent ? FCurrent->Values.value(column) : OleVariant()) : TForwardCursor::Value(column);
    }
    qint64 RecordNumber() override { return FDense ? (FCurrent ? FCurrent->Id : -1) : TForwardCursor::RecordNumber(); }
    bool CanUpdate() override { return FWritable; }
    // Writes through a second dataset, then puts the value read back into the kept row, so the
    // cursor shows what the source made of it, for instance a text cut to the column's width. The
    // other columns of the row are not read again.
    void Update(qint32 column, const OleVariant &value) override
    {
        // Raises and does not return, so the code below runs for writable tables only.
        if (!FWritable)
            TAdoCursor::Update(column, value);
        if (FRow < 0)
            Raise(QStringLiteral("There is no current record."));
        // The reader's statement must not hold the file while it is written.
        FReader->reset();
        // The reset has put the reader back before the first feature. The flag makes the next
        // ReadNext step over the features already taken; reading forward would otherwise deliver
        // them a second time.
        FResync = true;
        if (FDense) {
            if (!FCurrent)
                Raise(QStringLiteral("There is no current record."));
            // In the numbered way the feature number comes from the block's row; FIds and FRows
            // are empty then.
            UpdateOgrFeature(FFound.Source.Access, FFound.Source.LayerName, FCurrent->Id, Fields[column].Name, value);
            FCurrent->Values[column] = ReadBack(FCurrent->Id, column, value);
            return;
        }
        UpdateOgrFeature(FFound.Source.Access, FFound.Source.LayerName, FIds.at(size_t(FRow)), Fields[column].Name, value);
        // Read the written value back as the source keeps it.
        FRows[size_t(FRow)][column] = ReadBack(FIds.at(size_t(FRow)), column, value);
    }

protected:
    // A table that cannot be read on is an error of the recordset, never its end.
    bool ReadNext(qint64 &id, QList<OleVariant> &values) override
    {
        try {
            // Makes up for the reset in Update: with 100 features taken, next is called 100 times
            // without using the result, and the call after the loop yields the 101st.
            if (FResync) {
                FResync = false;
                for (qint64 i = 0; i < FConsumed; ++i)
                    if (!FReader->next())
                        return false;
            }
            if (!FReader->next())
                return false;
        } catch (const ESourceError &e) {
            Raise(e.Message());
        }
        // Counts features taken from the reader, including those the filter in Fetch drops
        // afterwards. FRows.size() would be too small for stepping over them again.
        ++FConsumed;
        id = FReader->recordNumber();
        values.reserve(Fields.size());
        for (const TAdoFieldInfo &f : std::as_const(Fields))
            values.append(FeatureValue(FReader->feature(), f.Name, FFound.Source.TextTable));
        return true;
    }
    qint64 CountHint() override
    {
        try {
            return FReader->featureCount();
        } catch (const ESourceError &e) {
            Raise(e.Message());
        }
    }

private:
    // 128 blocks of 64 rows keep at most 8192 rows in memory, however large the table is.
    static constexpr qint64 kCursorBlock = 64;
    static constexpr std::size_t kCursorBlocks = 128;
    struct TCursorRow {
        qint64 Id = -1;
        QList<OleVariant> Values;
    };
    struct TCursorBlock {
        std::vector<TCursorRow> Rows;
        quint64 Used = 0;
    };
    // The rows of a block, each read by its number; none when a number has no feature.
    std::optional<TCursorBlock> ReadBlock(qint64 block)
    {
        TCursorBlock result;
        // The last block may be shorter: of 150 rows block 2 holds rows 128 to 149, which is 22.
        const qint64 end = std::min(FDenseCount, (block + 1) * kCursorBlock);
        result.Rows.reserve(size_t(end - block * kCursorBlock));
        for (qint64 r = block * kCursorBlock; r < end; ++r) {
            bool found = false;
            try {
                found = FReader->seek(FFirstId + r);
            } catch (const ESourceError &e) {
                // Kept before it is thrown, so that a later Fetch outside the kept blocks reports
                // the same failure without asking the reader again.
                FFailure = EOleError(e.Message(), E_FAIL);
                throw *FFailure;
            }
            // Gives up the whole block, even the rows already read; Fetch then changes to reading
            // forward.
            if (!found)
                return std::nullopt;
            TCursorRow row;
            row.Id = FReader->recordNumber();
            row.Values.reserve(Fields.size());
            for (const TAdoFieldInfo &f : std::as_const(Fields))
                row.Values.append(FeatureValue(FReader->feature(), f.Name, FFound.Source.TextTable));
            result.Rows.push_back(std::move(row));
        }
        // The end of the furthest block read, not the number of rows read: fetching row 1000 of a
        // large table gives 1024, even if the blocks before it were never read.
        FReadTo = std::max(FReadTo, end);
        return result;
    }
    bool FDense = false;
    qint64 FFirstId = 0, FDenseCount = 0, FReadTo = 0;
    std::map<qint64, TCursorBlock> FBlocks;
    TCursorRow *FCurrent = nullptr;
    quint64 FUse = 0;

    OleVariant ReadBack(qint64 fid, qint32 column, const OleVariant &fallback)
    {
        // Opens the source anew, as UpdateOgrFeature has just closed its dataset and dropped the
        // kept ones. The change is already stored at this point, so a failure here must not look
        // like a failed update; the value as given is used instead.
        try {
            TGdalSource source(FFound.Source.Access);
            OGRLayer *layer = source.layer(FFound.Source.LayerName);
            if (!layer)
                return fallback;
            OGRFeature *f = layer->GetFeature(fid);
            if (!f)
                return fallback;
            const OleVariant v = FeatureValue(f, Fields[column].Name, false);
            OGRFeature::DestroyFeature(f);
            return v;
        } catch (const Exception &) {
            return fallback;
        }
    }
    // The cursor's own copy, so the record passed to the constructor may go while the cursor is
    // still reading.
    TFoundTable FFound;
    ComPtr<TOgrFeatureReader> FReader;
    bool FWritable = false;
    bool FResync = false;
    // Features taken from the reader since its first one, for stepping over them after a reset.
    qint64 FConsumed = 0;
};

// A layer of a GDAL dataset (a DBF table) or the result of a statement through OGR's SQL.
class TOgrLayerCursor : public TForwardCursor {
public:
    // DbfTypes: fields are typed as a DBF provider types them (character fields adChar, numeric fields adNumeric
    // with their width and decimals).
    TOgrLayerCursor(const TSourceAccess &access, const QString &tableOrSql, bool sql, const TAdoRowFilter &filter,
                    bool DbfTypes = false)
        : FSource(std::make_unique<TGdalSource>(access)), FPath(access.DisplayPath),
          FTable(sql ? QStringLiteral("(statement)") : tableOrSql)
    {
        TGdalErrors errors;
        if (sql) {
            // OGR answers null both for a statement that fails and for one that yields no rows.
            // Only the error text tells the two apart, which is why the error state is cleared
            // just before.
            FLayer = FSource->dataset()->ExecuteSQL(U8(tableOrSql).constData(), nullptr, nullptr);
            if (!FLayer) {
                const QString reason = TGdalErrors::Last();
                if (!reason.isEmpty())
                    Raise(reason);
                return; // a statement without rows
            }
            // Marks a layer that belongs to the statement and has to be released by the
            // destructor. A layer found by name belongs to the dataset and must not be released.
            FResult = true;
        } else {
            FLayer = FSource->layer(tableOrSql);
            // Callers may give the file's name, whereas OGR names the layer without the suffix:
            // roads.dbf is tried again as roads.
            if (!FLayer && tableOrSql.endsWith(QLatin1String(".dbf"), Qt::CaseInsensitive))
                FLayer = FSource->layer(tableOrSql.chopped(4));
            if (!FLayer)
                Raise(QStringLiteral("The table \"%1\" does not exist in %2.").arg(tableOrSql, access.DisplayPath));
        }
        // Makes reading start at the first feature, whatever was read from the layer before.
        FLayer->ResetReading();
        OGRFeatureDefn *defn = FLayer->GetLayerDefn();
        for (int i = 0; i < defn->GetFieldCount(); ++i) {
            OGRFieldDefn *f = defn->GetFieldDefn(i);
            TAdoFieldInfo info;
            info.Name = QString::fromUtf8(f->GetNameRef());
            info.Type = DbfTypes ? DbfAdoTypeOf(f->GetType()) : AdoTypeOf(f->GetType());
            // OGR calls the number of decimals the precision and the total number of digits the
            // width, so the two change names here: a DBF field of 10 digits with 2 decimals gives
            // Precision 10 and Scale 2.
            info.Precision = f->GetWidth();
            info.Scale = f->GetPrecision();
            info.Size = f->GetType() == OFTString ? f->GetWidth() : SizeOf(info.Type);
            Fields.append(info);
        }
        SetFilter(filter);
    }
    ~TOgrLayerCursor() override
    {
        // The result must be released while its dataset is open. That holds here, because the
        // members, FSource among them, are destroyed only after this body has run.
        if (FResult && FLayer)
            FSource->dataset()->ReleaseResultSet(FLayer);
    }
    // False only after a statement without rows. TOgrBackend::Execute then drops the cursor and
    // answers null.
    bool HasRows() const { return FLayer != nullptr; }

protected:
    bool ReadNext(qint64 &id, QList<OleVariant> &values) override
    {
        if (!FLayer)
            return false;
        // A table that cannot be read on is an error of the recordset, never its end.
        OGRFeature *f = nullptr;
        try {
            f = ReadNextFeature(FLayer, FPath, FTable);
        } catch (const ESourceError &e) {
            Raise(e.Message());
        }
        if (!f)
            return false;
        // Rows of a statement may have no feature number. They are then numbered by their place,
        // starting at 1, since FIds does not yet hold the row being read.
        id = f->GetFID() >= 0 ? qint64(f->GetFID()) : qint64(FIds.size()) + 1;
        values.reserve(Fields.size());
        for (const TAdoFieldInfo &field : std::as_const(Fields))
            values.append(FeatureValue(f, field.Name, false));
        OGRFeature::DestroyFeature(f);
        return true;
    }
    // A table is counted even if OGR has to read all of it for that. For a statement's result the
    // count is given only if OGR has it at hand; otherwise -1 leaves it to the reading itself.
    qint64 CountHint() override
    {
        if (!FLayer)
            return 0;
        if (FResult && !FLayer->TestCapability(OLCFastFeatureCount))
            return -1;
        return FLayer->GetFeatureCount(TRUE);
    }

private:
    std::unique_ptr<TGdalSource> FSource;
    QString FPath, FTable; // what a failed read names
    OGRLayer *FLayer = nullptr;
    bool FResult = false;
};

// ----------------------------------------------------------------------------------------------------------------
// Qt SQL.

// The PostgreSQL driver writes a table's name into text literals of its catalogue queries (the columns and the
// primary key), so a name with a single quote is not handed to them: such a table is read without its column
// details and key (read-only).
bool CatalogQueriesTake(const QSqlDatabase &Db, const QString &Table)
{
    return Db.driverName() != QLatin1String("QPSQL") || !Table.contains(QLatin1Char('\''));
}

QSqlIndex PrimaryIndex(const QSqlDatabase &Db, const QString &Table)
{
    // An empty index has two effects: OpenTable sorts by nothing, and TSqlCursor::SetTable makes
    // the table read-only.
    return CatalogQueriesTake(Db, Table) ? Db.primaryIndex(Table) : QSqlIndex();
}

// Owns one named Qt connection. The cursors it makes hold a shared pointer to it, taken with
// shared_from_this, so it must be created by make_shared, as MakeBackend does.
class TSqlBackend : public TAdoBackend, public std::enable_shared_from_this<TSqlBackend> {
public:
    TSqlBackend(const TAdoConnectionInfo &info, qint32 connectionTimeout)
    {
        // Qt finds connections by name, and adding a second one under the same name would replace
        // the first. The counter gives each backend a name of its own.
        static QAtomicInt counter;
        FName = QStringLiteral("mirel_ado_%1").arg(counter.fetchAndAddRelaxed(1));
        FPassword = info.Password;
        if (!QSqlDatabase::isDriverAvailable(info.QtDriver))
            Raise(QStringLiteral("The database driver %1 is not installed.").arg(info.QtDriver), REGDB_E_CLASSNOTREG);
        FDb = QSqlDatabase::addDatabase(info.QtDriver, FName);
        if (info.Driver == TAdoDriver::Sqlite) {
            FDb.setDatabaseName(info.DataSource);
            // The timeout is in seconds; SQLite wants milliseconds, so 15 becomes 15000, while
            // PostgreSQL's connect_timeout takes the seconds as they are. For SQLite it is the
            // time to wait for a locked file, not for a connection.
            if (connectionTimeout > 0)
                FDb.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(connectionTimeout * 1000));
        } else {
            if (!info.Host.isEmpty())
                FDb.setHostName(info.Host);
            if (info.Port > 0)
                FDb.setPort(info.Port);
            FDb.setDatabaseName(info.Database);
            FDb.setUserName(info.User);
            FDb.setPassword(info.Password);
            if (connectionTimeout > 0)
                FDb.setConnectOptions(QStringLiteral("connect_timeout=%1").arg(connectionTimeout));
        }
        if (!FDb.open())
            Raise(Clean(FDb.lastError().text()));
    }
    ~TSqlBackend() override
    {
        FDb.close();
        // The handle has to be given up before removeDatabase, as Qt expects no QSqlDatabase
        // object to use the connection any more. Queries are no concern here: each cursor holds
        // the backend, so this destructor runs only after the last of them is gone.
        FDb = QSqlDatabase();
        QSqlDatabase::removeDatabase(FName);
    }
    // A database's message without the password.
    QString Clean(QString text) const
    {
        // The test for an empty password is needed, because replacing an empty text would put ***
        // between all characters of the message.
        if (FPassword.size() >= 1)
            text.replace(FPassword, QStringLiteral("***"));
        return text.trimmed();
    }
    QSqlDatabase &Db() { return FDb; }

    QList<std::pair<QString, QString>> Tables() override
    {
        QList<std::pair<QString, QString>> result;
        for (const QString &t : FDb.tables(QSql::Tables))
            result.append({t, QStringLiteral("TABLE")});
        for (const QString &t : FDb.tables(QSql::Views))
            result.append({t, QStringLiteral("VIEW")});
        for (const QString &t : FDb.tables(QSql::SystemTables))
            result.append({t, QStringLiteral("SYSTEM TABLE")});
        return result;
    }
    std::unique_ptr<TAdoCursor> OpenTable(const QString &table, bool writable, const TAdoRowFilter &filter) override;
    std::unique_ptr<TAdoCursor> Execute(const QString &sql, const QList<OleVariant> &params, qint64 &affected) override;
    // The name of a table or view as the database's catalogue spells it: the same name, else the one that differs
    // only in case (PostgreSQL: with or without the schema "public"). A name the catalogue does not know raises, so
    // only names of existing tables reach a statement.
    QString CatalogName(const QString &table) const
    {
        // An exact match is looked for in the whole list before case is ignored. This way, if a
        // database has both Roads and roads, each can still be opened by its exact name.
        const QStringList names = FDb.tables(QSql::AllTables);
        if (names.contains(table))
            return table;
        const bool postgres = FDb.driverName() == QLatin1String("QPSQL");
        for (const QString &n : names)
            if (n.compare(table, Qt::CaseInsensitive) == 0
                || (postgres && (QStringLiteral("public.") + n).compare(table, Qt::CaseInsensitive) == 0))
                return n;
        Raise(QStringLiteral("The table \"%1\" does not exist.").arg(table), E_INVALIDARG);
    }
    // A catalogue name quoted as an identifier by the driver. The driver leaves a name that starts and ends with a
    // quote as it is; such a name is quoted once more, its quotes doubled.
    QString QuotedTable(const QString &name) const
    {
        const QSqlDriver *driver = FDb.driver();
        if (driver->isIdentifierEscaped(name, QSqlDriver::TableName))
            return QuoteIdentifier(name, false);
        return driver->escapeIdentifier(name, QSqlDriver::TableName);
    }
    void SetCommandTimeout(qint32 seconds) override
    {
        // Only PostgreSQL gets a limit. The server takes milliseconds, so 30 becomes 30000, and 0
        // switches the limit off. FTimeout changes only after the statement has succeeded; a
        // refused one is therefore tried again next time, while an unchanged value costs no round
        // trip.
        if (FDb.driverName() != QLatin1String("QPSQL") || seconds == FTimeout || seconds < 0)
            return;
        QSqlQuery q(FDb);
        if (q.exec(QStringLiteral("SET statement_timeout = %1").arg(qint64(seconds) * 1000)))
            FTimeout = seconds;
    }

private:
    qint32 FTimeout = 0;
    QString FName, FPassword;
    QSqlDatabase FDb;
};

// A cursor over a Qt query that can move both ways. It keeps the statement and its bound values,
// because an update runs them again to show the changed rows. Without a call of SetTable it is the
// result of a free statement: it has no key and cannot be written.
class TSqlCursor : public TAdoCursor {
public:
    TSqlCursor(std::shared_ptr<TSqlBackend> backend, QSqlQuery &&query, const QString &sql, const QList<QVariant> &binds)
        : FBackend(std::move(backend)), FQuery(std::move(query)), FSql(sql), FBinds(binds)
    {
        ReadFields(FQuery.record(), QSqlRecord());
    }
    // A whole table: keys, counts and updates.
    void SetTable(const QString &table, bool writable, const TAdoRowFilter &filter)
    {
        FTable = table;
        const QSqlRecord rec =
            CatalogQueriesTake(FBackend->Db(), table) ? FBackend->Db().record(table) : QSqlRecord();
        // The constructor has filled Fields from the result alone; they are built again with the
        // declared types of the table, so the old ones have to go first.
        Fields.clear();
        ReadFields(FQuery.record(), rec);
        const QSqlIndex keys = PrimaryIndex(FBackend->Db(), table);
        for (int i = 0; i < keys.count(); ++i) {
            // The key is kept as column indexes, since Update and RecordNumber read its values
            // from the current row of the query.
            const qint32 c = FieldIndex(keys.fieldName(i));
            if (c >= 0)
                FKeyColumns.append(c);
        }
        FFilter = filter;
        // Without a key an UPDATE could not name a single row, so such a table is read-only
        // whatever was asked for.
        FWritable = writable && !FKeyColumns.isEmpty();
    }
    qint64 Count() override
    {
        // FCount has three kinds of values: -2 for not asked yet, -1 for asked but unknown, and 0
        // or more for the count. The first is the only one that leads to a query.
        if (FCount >= -1)
            return FCount;
        if (FQuery.driver()->hasFeature(QSqlDriver::QuerySize) && FQuery.size() >= 0)
            FCount = FQuery.size();
        else if (!FTable.isEmpty()) {
            // For drivers that cannot tell the size of a result, such as SQLite's, a second
            // statement counts. It has to carry the same condition as the one built in OpenTable,
            // or the count would not fit the rows. A failure gives -1 and is not raised.
            QSqlQuery q(FBackend->Db());
            QString sql = QStringLiteral("SELECT COUNT(*) FROM ") + Escaped(FTable);
            if (FFilter.Active())
                sql += QStringLiteral(" WHERE ") + QuoteIdentifier(FFilter.Column) + QStringLiteral(" = ?");
            q.prepare(sql);
            if (FFilter.Active())
                q.addBindValue(ToQVariant(FFilter.Value));
            FCount = q.exec() && q.next() ? q.value(0).toLongLong() : -1;
        } else
            FCount = -1;
        return FCount;
    }
    qint64 Known() override { return FKnown; }
    bool Fetch(qint64 row) override
    {
        if (row < 0)
            return false;
        // Saves the driver a seek, as a recordset fetches its current row again for each value it
        // reads.
        if (row == FRow && FQuery.at() == row)
            return true;
        // QSqlQuery::seek takes an int, so higher row numbers count as not present instead of
        // wrapping around.
        if (row > std::numeric_limits<int>::max() || !FQuery.seek(int(row)))
            return false;
        FRow = row;
        FKnown = std::max(FKnown, row + 1);
        return true;
    }
    OleVariant Value(qint32 column) override
    {
        OleVariant v = FromQVariant(FQuery.value(column));
        // SQLite delivers its integers as 64-bit values even for a column reported as adInteger.
        // They are narrowed to match the reported type, but only if they fit: 7 becomes a 32-bit
        // value, 3000000000 stays as it is.
        if (Fields.value(column).Type == adInteger && (v.BaseType() == varInt64)) {
            const qint64 i = v.AsInt64();
            if (i >= std::numeric_limits<qint32>::min() && i <= std::numeric_limits<qint32>::max())
                v = OleVariant::FromI4(qint32(i));
        }
        return v;
    }
    qint64 RecordNumber() override
    {
        // A single key column whose value converts to a whole number serves as the record number.
        // With a compound key, a key that is no number or no key, it is the place of the row,
        // counted from 1.
        if (FKeyColumns.size() == 1) {
            bool ok = false;
            const qint64 key = FQuery.value(FKeyColumns[0]).toLongLong(&ok);
            if (ok)
                return key;
        }
        return FRow + 1;
    }
    bool CanUpdate() override { return FWritable; }
    void Update(qint32 column, const OleVariant &value) override
    {
        if (!FWritable)
            TAdoCursor::Update(column, value);
        // The query itself must still stand on the row, because the key values for the condition
        // are read from it below.
        if (FRow < 0 || FQuery.at() != FRow)
            Raise(QStringLiteral("There is no current record."));
        // Names are quoted into the text and values are only bound. With the key a and b, a change
        // of c gives UPDATE "t" SET "c" = ? WHERE "a" = ? AND "b" = ?.
        QString sql = QStringLiteral("UPDATE ") + Escaped(FTable) + QStringLiteral(" SET ") + QuoteIdentifier(Fields[column].Name)
            + QStringLiteral(" = ? WHERE ");
        QStringList conditions;
        for (qint32 k : std::as_const(FKeyColumns))
            conditions << QuoteIdentifier(Fields[k].Name) + QStringLiteral(" = ?");
        sql += conditions.join(QStringLiteral(" AND "));
        QVariant typed = ToQVariant(value);
        // An empty text becomes NULL in any column not reported as wide text, the same rule
        // SetOgrField follows for number and date fields.
        if (typed.isValid() && typed.metaType().id() == QMetaType::QString && Fields[column].Type != adVarWChar) {
            // Texts typed into a number or date column: the database converts them, or refuses with its reason.
            if (typed.toString().isEmpty())
                typed = QVariant();
        }
        QSqlQuery q(FBackend->Db());
        if (!q.prepare(sql))
            Raise(FBackend->Clean(q.lastError().text()));
        q.addBindValue(typed);
        // Bound in the order of the question marks: first the new value, then the keys in the
        // order used for the conditions. The keys come from the row as it was read, so a key
        // column can itself be changed.
        for (qint32 k : std::as_const(FKeyColumns))
            q.addBindValue(FQuery.value(k));
        if (!q.exec())
            Raise(FBackend->Clean(q.lastError().text()));
        // Read the rows again; the position stays.
        const qint64 row = FRow;
        // Qt's result does not show the change, so the statement runs again. The row number is
        // kept in a local variable, because Rerun sets FRow back to -1.
        Rerun();
        Fetch(row);
    }

private:
    QString Escaped(const QString &table) const { return FBackend->QuotedTable(table); }
    void ReadFields(const QSqlRecord &result, const QSqlRecord &table)
    {
        for (int i = 0; i < result.count(); ++i) {
            QSqlField f = result.field(i);
            // The result gives the names and the order of the columns. If the table has a column
            // of that name, its declared type and length are used, which can say more than the
            // result does.
            const int t = table.indexOf(f.name());
            if (t >= 0)
                f = table.field(t);
            TAdoFieldInfo info;
            info.Name = result.fieldName(i);
            info.Type = AdoTypeOf(f.metaType());
            // Qt gives -1 for an unknown length or precision; callers get 0 instead.
            info.Precision = std::max(0, f.length());
            info.Scale = std::max(0, f.precision());
            info.Size = info.Type == adVarWChar ? std::max(0, f.length()) : SizeOf(info.Type);
            Fields.append(info);
        }
    }
    void Rerun()
    {
        // Replaces the old query and runs the same statement with the same values, without a
        // prepare when there are none, as in TSqlBackend::Execute.
        FQuery = QSqlQuery(FBackend->Db());
        FQuery.setForwardOnly(false);
        bool ok;
        if (FBinds.isEmpty())
            ok = FQuery.exec(FSql);
        else {
            FQuery.prepare(FSql);
            for (const QVariant &b : std::as_const(FBinds))
                FQuery.addBindValue(b);
            ok = FQuery.exec();
        }
        if (!ok)
            Raise(FBackend->Clean(FQuery.lastError().text()));
        // Both have to be forgotten: a kept FRow could let Fetch take the new query as already
        // positioned, and the change may have moved a row into or out of the filter, so the count
        // is asked again.
        FRow = -1;
        FCount = -2;
    }

    // Declared before FQuery so that it is destroyed after it: the query must be gone before the
    // backend can close and remove its connection.
    std::shared_ptr<TSqlBackend> FBackend;
    QSqlQuery FQuery;
    QString FSql, FTable;
    QList<QVariant> FBinds;
    QList<qint32> FKeyColumns;
    TAdoRowFilter FFilter;
    bool FWritable = false;
    qint64 FRow = -1;
    qint64 FKnown = 0;
    qint64 FCount = -2; // -2: not asked yet
};

// Builds for example SELECT * FROM "roads" WHERE "id" = ? ORDER BY "id". The order by key is more
// than a nicety: Update runs the statement again and returns to the same row number, which works
// only if the rows come in the same order. A table without a key cannot be updated and so does
// without it.
std::unique_ptr<TAdoCursor> TSqlBackend::OpenTable(const QString &requested, bool writable, const TAdoRowFilter &filter)
{
    const QString table = CatalogName(requested);
    QString sql = QStringLiteral("SELECT * FROM ") + QuotedTable(table);
    QList<QVariant> binds;
    if (filter.Active()) {
        sql += QStringLiteral(" WHERE ") + QuoteIdentifier(filter.Column) + QStringLiteral(" = ?");
        binds << ToQVariant(filter.Value);
    }
    const QSqlIndex keys = PrimaryIndex(FDb, table);
    if (!keys.isEmpty()) {
        QStringList order;
        for (int i = 0; i < keys.count(); ++i)
            order << QuoteIdentifier(keys.fieldName(i));
        sql += QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", "));
    }
    QSqlQuery q(FDb);
    // Recordsets move backwards and to any position, so the query must not be forward-only. It has
    // to be set before the statement runs.
    q.setForwardOnly(false);
    if (!q.prepare(sql))
        Raise(Clean(q.lastError().text()));
    for (const QVariant &b : std::as_const(binds))
        q.addBindValue(b);
    if (!q.exec())
        Raise(Clean(q.lastError().text()));
    auto cursor = std::make_unique<TSqlCursor>(shared_from_this(), std::move(q), sql, binds);
    cursor->SetTable(table, writable, filter);
    return cursor;
}

// Answers null for a statement that yields no rows, such as an UPDATE; the callers turn that into
// a closed recordset or an error. A cursor it does return has no table set and is therefore
// read-only.
std::unique_ptr<TAdoCursor> TSqlBackend::Execute(const QString &sql, const QList<OleVariant> &params, qint64 &affected)
{
    QSqlQuery q(FDb);
    q.setForwardOnly(false);
    QList<QVariant> binds;
    if (params.isEmpty()) {
        // Run directly: statements such as CREATE or DROP cannot be prepared by every database.
        if (!q.exec(sql))
            Raise(Clean(q.lastError().text()));
    } else {
        if (!q.prepare(sql))
            Raise(Clean(q.lastError().text()));
        for (const OleVariant &p : params)
            binds << ToQVariant(p);
        for (const QVariant &b : std::as_const(binds))
            q.addBindValue(b);
        if (!q.exec())
            Raise(Clean(q.lastError().text()));
    }
    // Read before q is moved into the cursor.
    affected = q.numRowsAffected();
    if (!q.isSelect())
        return nullptr;
    return std::make_unique<TSqlCursor>(shared_from_this(), std::move(q), sql, binds);
}

// ----------------------------------------------------------------------------------------------------------------
// DBF folders and MDB files through OGR.

class TOgrBackend : public TAdoBackend {
public:
    // Checks the place before anything is opened, so that a wrong path gets a plain message: DBF
    // data needs a folder, whose files the shapefile driver offers as layers, and MDB data needs a
    // file.
    explicit TOgrBackend(const TAdoConnectionInfo &info)
    {
        InitGdal();
        // Open path and display path are the same here, because they are plain paths without a
        // password.
        FAccess.OpenPath = info.DataSource;
        FAccess.DisplayPath = info.DataSource;
        if (info.Driver == TAdoDriver::OgrDbf) {
            if (!QFileInfo(info.DataSource).isDir())
                Raise(QStringLiteral("The folder %1 does not exist.").arg(info.DataSource));
            FAccess.Drivers = {QStringLiteral("ESRI Shapefile")};
            FDbf = true;
        } else {
            // Either driver is enough. When both are missing, this message says what has to be
            // installed, where the failing open below would give only a general one.
            if (!GetGDALDriverManager()->GetDriverByName("PGeo") && !GetGDALDriverManager()->GetDriverByName("ODBC"))
                Raise(QStringLiteral("MDB files cannot be read: no ODBC driver for them (mdbtools) is installed."),
                      REGDB_E_CLASSNOTREG);
            if (!QFileInfo(info.DataSource).isFile())
                Raise(QStringLiteral("The file %1 does not exist.").arg(info.DataSource));
            FAccess.Drivers = {QStringLiteral("PGeo"), QStringLiteral("ODBC")};
        }
        TGdalSource probe(FAccess); // raises when the source cannot be read
    }
    QList<std::pair<QString, QString>> Tables() override
    {
        QList<std::pair<QString, QString>> result;
        TGdalSource source(FAccess);
        for (int i = 0; i < source.dataset()->GetLayerCount(); ++i)
            result.append({QString::fromUtf8(source.dataset()->GetLayer(i)->GetName()), QStringLiteral("TABLE")});
        // Sorted without regard to case, so the list does not depend on the order in which GDAL
        // delivers the layers.
        std::sort(result.begin(), result.end(), [](const auto &a, const auto &b) {
            return a.first.compare(b.first, Qt::CaseInsensitive) < 0;
        });
        return result;
    }
    // The wish to write is ignored: TOgrLayerCursor has no Update of its own, so a change ends in
    // the refusal of TAdoCursor::Update.
    std::unique_ptr<TAdoCursor> OpenTable(const QString &table, bool, const TAdoRowFilter &filter) override
    {
        return std::make_unique<TOgrLayerCursor>(FAccess, table, false, filter, FDbf);
    }
    std::unique_ptr<TAdoCursor> Execute(const QString &sql, const QList<OleVariant> &params, qint64 &affected) override
    {
        if (!params.isEmpty())
            Raise(QStringLiteral("Statements on DBF tables take no parameters."), E_INVALIDARG);
        // OGR reports no number of changed rows through this path, so the caller gets 0 for every
        // statement.
        affected = 0;
        auto cursor = std::make_unique<TOgrLayerCursor>(FAccess, sql, true, TAdoRowFilter(), FDbf);
        if (!cursor->HasRows())
            return nullptr;
        return cursor;
    }

private:
    TSourceAccess FAccess;
    bool FDbf = false;
};

// ----------------------------------------------------------------------------------------------------------------
// The kernel's data collection.

// "database.table"; a name without a database is looked for in every database, in collection order.
ComPtr<ITSimpleFeatureTable> FindCollectionTable(ITDataCollection *collection, const QString &name)
{
    // Splits at the first dot: "db.a.b" looks for the table a.b in the database db. If that finds
    // nothing, the whole name is tried in each database, so a table with a dot in its own name is
    // found as well. A name that begins with a dot goes straight to the second step.
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot > 0)
        if (const ComPtr<ITSimpleFeatureEntry> db = collection->itemByName(name.left(dot)).query<ITSimpleFeatureEntry>())
            if (ComPtr<ITSimpleFeatureTable> t = db->findTableByName(name.mid(dot + 1)))
                return t;
    for (qint32 i = 0; i < collection->count(); ++i)
        if (const ComPtr<ITSimpleFeatureEntry> db = collection->item(i).query<ITSimpleFeatureEntry>())
            if (ComPtr<ITSimpleFeatureTable> t = db->findTableByName(name))
                return t;
    return {};
}

class TCollectionBackend : public TAdoBackend {
public:
    explicit TCollectionBackend(ITDataCollection *collection) : FCollection(collection) {}
    QList<std::pair<QString, QString>> Tables() override
    {
        QList<std::pair<QString, QString>> result;
        for (qint32 i = 0; i < FCollection->count(); ++i) {
            const ComPtr<ITSimpleFeatureEntry> db = FCollection->item(i).query<ITSimpleFeatureEntry>();
            // Entries of the collection that are no databases, or are not connected, are passed
            // over. The names returned have the form database.table, which FindCollectionTable can
            // resolve for OpenTable.
            if (!db || !db->connected())
                continue;
            const ComPtr<ITSimpleFeatureTables> tables = db->tables();
            for (qint32 t = 0; tables && t < tables->count(); ++t)
                result.append({db->name() + QLatin1Char('.') + tables->item(t)->name(), QStringLiteral("TABLE")});
        }
        return result;
    }
    std::unique_ptr<TAdoCursor> OpenTable(const QString &table, bool writable, const TAdoRowFilter &filter) override
    {
        const ComPtr<ITSimpleFeatureTable> t = FindCollectionTable(FCollection, table);
        if (!t)
            Raise(QStringLiteral("The table \"%1\" is not open.").arg(table));
        return OpenFeatureTableCursor(t, writable, filter);
    }
    std::unique_ptr<TAdoCursor> Execute(const QString &, const QList<OleVariant> &, qint64 &) override
    {
        Raise(QStringLiteral("The connection of the open data opens tables only."), E_NOTIMPL);
    }

private:
    // Not owned: the collection has to live longer than this backend and every connection or
    // recordset that shares it.
    ITDataCollection *FCollection;
};

std::shared_ptr<TAdoBackend> MakeBackend(const TAdoConnectionInfo &info, qint32 timeout)
{
    // SQLite and PostgreSQL share one backend and differ only in how it opens the connection; DBF
    // and MDB share the OGR backend in the same way.
    switch (info.Driver) {
    case TAdoDriver::Sqlite:
    case TAdoDriver::Postgres: return std::make_shared<TSqlBackend>(info, timeout);
    case TAdoDriver::OgrDbf:
    case TAdoDriver::OgrMdb: return std::make_shared<TOgrBackend>(info);
    default: Raise(QStringLiteral("The connection string names no provider."), E_INVALIDARG);
    }
}

// ----------------------------------------------------------------------------------------------------------------
// The objects.

class TAdoConnection : public TComObject, public IADOConnection {
public:
    TAdoConnection() = default;
    // A connection made with a backend keeps it for life: Open and Close do nothing, so no client
    // can close the open data for the others.
    explicit TAdoConnection(std::shared_ptr<TAdoBackend> fixed) : FBackend(std::move(fixed)), FFixed(true) {}
    // Answers the text as it was set, password included. For messages and display there is
    // DisplayText.
    QString ConnectionString() override { return FText; }
    void SetConnectionString(const QString &text) override { FText = text; }
    qint32 ConnectionTimeout() override { return FConnectionTimeout; }
    void SetConnectionTimeout(qint32 seconds) override { FConnectionTimeout = seconds; }
    qint32 CommandTimeout() override { return FCommandTimeout; }
    void SetCommandTimeout(qint32 seconds) override { FCommandTimeout = seconds; }
    qint32 State() override { return FBackend ? adStateOpen : adStateClosed; }
    void Open(const QString &connectionString, const QString &userID, const QString &password, qint32) override
    {
        if (FFixed)
            return;
        if (FBackend)
            Raise(QStringLiteral("The connection is open already."), E_UNEXPECTED);
        if (!connectionString.isEmpty())
            FText = connectionString;
        // A user or password given as an argument replaces the one from the text for this opening
        // only. FText does not change, so a password passed this way does not appear in
        // ConnectionString.
        TAdoConnectionInfo info = ParseConnectionString(FText);
        if (!userID.isEmpty())
            info.User = userID;
        if (!password.isEmpty())
            info.Password = password;
        // Assigned only when the backend could be made. After a failure the connection is still
        // closed and Open may be called again.
        FBackend = MakeBackend(info, FConnectionTimeout);
    }
    // Gives up only this object's share. Recordsets opened through the connection hold the backend
    // themselves and can go on reading.
    void Close() override
    {
        if (!FFixed)
            FBackend.reset();
    }
    ComPtr<IADORecordset> OpenSchema(qint32 schema) override;
    ComPtr<IADORecordset> Execute(const QString &commandText, qint64 *recordsAffected) override;
    QString DisplayText() override { return MaskConnectionString(FText); }

    std::shared_ptr<TAdoBackend> Backend()
    {
        if (!FBackend)
            Raise(QStringLiteral("The connection is closed."), E_UNEXPECTED);
        return FBackend;
    }

private:
    QString FText;
    qint32 FConnectionTimeout = 15;
    qint32 FCommandTimeout = 30;
    std::shared_ptr<TAdoBackend> FBackend;
    bool FFixed = false;
};

class TAdoRecordset;

// A view of one column that holds no value of its own: each call asks the recordset's cursor, so
// the same field object follows the recordset from record to record. After the recordset is closed
// its calls raise.
class TAdoField : public TComObject, public IADOField {
public:
    TAdoField(TAdoRecordset *owner, qint32 index);
    QString Name() override;
    qint32 Type() override;
    qint32 Precision() override;
    qint32 NumericScale() override;
    qint32 DefinedSize() override;
    OleVariant Value() override;
    void SetValue(const OleVariant &value) override;

private:
    const TAdoFieldInfo &Info();
    // Keeps the recordset alive as long as the field exists; FOwner is the same object under its
    // own class and is used for the calls.
    ComPtr<IADORecordset> FOwnerRef;
    TAdoRecordset *FOwner;
    qint32 FIndex;
};

class TAdoFields : public TComObject, public IADOFields {
public:
    explicit TAdoFields(TAdoRecordset *owner);
    qint32 Count() override;
    ComPtr<IADOField> Item(const OleVariant &index) override;

private:
    ComPtr<IADORecordset> FOwnerRef;
    TAdoRecordset *FOwner;
};

// Keeps the position of the current record and leaves reading and writing to the cursor. FRow
// counts from 0; past the last record it keeps the row that could not be fetched, and before the
// first it is -1. A recordset made without a cursor is closed, and Open or Attach gives it one.
class TAdoRecordset : public TComObject, public IADORecordset {
public:
    TAdoRecordset() = default;
    TAdoRecordset(std::shared_ptr<TAdoBackend> backend, std::unique_ptr<TAdoCursor> cursor, const QString &source)
    {
        Attach(std::move(backend), std::move(cursor), source);
    }
    void Attach(std::shared_ptr<TAdoBackend> backend, std::unique_ptr<TAdoCursor> cursor, const QString &source)
    {
        FBackend = std::move(backend);
        FCursor = std::move(cursor);
        FSource = source;
        FRow = 0;
        // Moves to the first record at once, as ADO does. An empty result therefore has BOF and
        // EOF both set right after opening.
        FEOF = !FCursor->Fetch(0);
        FBOF = FEOF;
    }
    void Open(const OleVariant &source, const OleVariant &activeConnection, qint32 cursorType, qint32 lockType,
              qint32 options) override
    {
        if (FCursor)
            Raise(QStringLiteral("The recordset is open already."), E_UNEXPECTED);
        ComPtr<IADOConnection> connection;
        // Accepts a connection object or a connection string. With a string the recordset makes
        // and opens a connection of its own and holds it until it is closed.
        if (activeConnection.IsInterface())
            connection = activeConnection.AsUnknown().query<IADOConnection>();
        else if (activeConnection.IsString()) {
            connection = MakeCom<TAdoConnection>();
            connection->Open(activeConnection.AsString());
        }
        // Only connections of this implementation offer a backend. A foreign object and a missing
        // one both end in the same message.
        auto *ours = dynamic_cast<TAdoConnection *>(connection.get());
        if (!ours)
            Raise(QStringLiteral("The recordset has no connection."), E_INVALIDARG);
        const QString text = VarToStr(source);
        if (text.trimmed().isEmpty())
            Raise(QStringLiteral("The recordset has no source."), E_INVALIDARG);
        FConnection = connection;
        FCursorType = cursorType;
        FLockType = lockType;
        const std::shared_ptr<TAdoBackend> backend = ours->Backend();
        // Besides the read-only lock, an unspecified lock also means reading only. The cursor
        // still decides for itself whether the table can be written.
        const bool writable = lockType != adLockReadOnly && lockType != adLockUnspecified;
        std::unique_ptr<TAdoCursor> cursor;
        // Only the two table options treat the source as a table's name. Anything else,
        // unspecified included, is run as a statement, whose result cannot be written with the
        // cursors used here.
        if (options == adCmdTable || options == adCmdTableDirect)
            cursor = backend->OpenTable(text, writable, {});
        else {
            qint64 affected = 0;
            cursor = backend->Execute(text, {}, affected);
            if (!cursor)
                Raise(QStringLiteral("The statement yields no records."), E_FAIL);
        }
        Attach(backend, std::move(cursor), text);
    }
    void Close() override
    {
        // The cursor goes first, while the backend it reads from still exists.
        FCursor.reset();
        FBackend.reset();
        FConnection = nullptr;
    }
    qint32 State() override { return FCursor ? adStateOpen : adStateClosed; }
    QString Source() override { return FSource; }
    qint32 CursorType() override { return FCursorType; }
    qint32 LockType() override { return FLockType; }
    qint64 RecordCount() override { return Cursor()->Count(); }
    // A closed recordset reports both ends instead of raising, so a loop that runs until EOF
    // simply does not start on the result of a statement without rows.
    bool EOF_() override { return !FCursor || FEOF; }
    bool BOF_() override { return !FCursor || FBOF; }
    void MoveFirst() override { Go(0); }
    void MoveNext() override
    {
        // Moving past the last record is allowed once and sets EOF; only the next MoveNext raises.
        // From before the first record, where FRow is -1, the step leads to row 0.
        if (FEOF)
            Raise(QStringLiteral("Either BOF or EOF is True, or the current record has been deleted."), E_FAIL);
        Go(FRow + 1);
    }
    void MovePrevious() override
    {
        if (FBOF)
            Raise(QStringLiteral("Either BOF or EOF is True, or the current record has been deleted."), E_FAIL);
        // Stepping back from the first record sets BOF, and a further step raises. After a
        // MoveNext past the last of n records FRow is n, so one step back leads to row n - 1, the
        // last one.
        if (FRow == 0) {
            FBOF = true;
            FRow = -1;
            return;
        }
        Go(FRow - 1);
    }
    void MoveLast() override
    {
        TAdoCursor *c = Cursor();
        qint64 n = c->Count();
        // The cursor does not know its size, so the rest is read until a fetch fails. The search
        // begins after the rows already known. A large table is read completely by this.
        if (n < 0) {
            qint64 r = c->Known();
            while (c->Fetch(r))
                ++r;
            n = c->Known();
        }
        // An empty recordset goes to row 0, where the failing fetch sets EOF and BOF.
        Go(std::max<qint64>(0, n - 1));
    }
    // Counted from 1 for the client, while FRow counts from 0; outside the records the answer is
    // -1.
    qint64 AbsolutePosition() override { return (FEOF || FBOF) ? -1 : FRow + 1; }
    // Position 1 is row 0. 0 or less puts the recordset before the first record, and a position
    // past the end sets EOF; neither raises.
    void SetAbsolutePosition(qint64 position) override { Go(position - 1); }
    ComPtr<IADOFields> Fields() override
    {
        // Called only for its check: a closed recordset raises here and not later, when a field is
        // asked for.
        Cursor();
        return MakeCom<TAdoFields>(this);
    }
    bool Updatable() override { return FCursor && FCursor->CanUpdate() && FLockType != adLockReadOnly; }

    TAdoCursor *Cursor()
    {
        if (!FCursor)
            Raise(QStringLiteral("The recordset is closed."), E_UNEXPECTED);
        return FCursor.get();
    }
    TAdoCursor *CursorOrNull() { return FCursor.get(); }
    // Hands the cursor to the caller and leaves the recordset closed. The backend's share is given
    // up as well, which an SQL cursor can bear because it holds its own.
    std::unique_ptr<TAdoCursor> Take()
    {
        std::unique_ptr<TAdoCursor> c = std::move(FCursor);
        Close();
        return c;
    }
    // Positions the cursor on the current record.
    TAdoCursor *Current()
    {
        // The row is fetched again each time, because whoever got the cursor through AdoCursorOf
        // may have moved it. For a row that the cursor still holds this costs little.
        TAdoCursor *c = Cursor();
        if (FEOF || FBOF || !c->Fetch(FRow))
            Raise(QStringLiteral("Either BOF or EOF is True, or the current record has been deleted."), E_FAIL);
        return c;
    }

private:
    void Go(qint64 row)
    {
        TAdoCursor *c = Cursor();
        FBOF = false;
        if (row < 0) {
            FBOF = true;
            FRow = -1;
            return;
        }
        // FRow is set even if the fetch fails, as MovePrevious counts back from there. Failure at
        // row 0 means that there are no records at all, and only then is BOF set together with
        // EOF.
        FRow = row;
        FEOF = !c->Fetch(row);
        if (row == 0 && FEOF)
            FBOF = true;
    }

    ComPtr<IADOConnection> FConnection;
    std::shared_ptr<TAdoBackend> FBackend;
    std::unique_ptr<TAdoCursor> FCursor;
    QString FSource;
    qint32 FCursorType = adOpenForwardOnly;
    qint32 FLockType = adLockReadOnly;
    qint64 FRow = -1;
    bool FEOF = true, FBOF = true;
};

TAdoField::TAdoField(TAdoRecordset *owner, qint32 index) : FOwnerRef(owner), FOwner(owner), FIndex(index) {}
const TAdoFieldInfo &TAdoField::Info() { return FOwner->Cursor()->Fields.at(FIndex); }
QString TAdoField::Name() { return Info().Name; }
qint32 TAdoField::Type() { return Info().Type; }
qint32 TAdoField::Precision() { return Info().Precision; }
qint32 TAdoField::NumericScale() { return Info().Scale; }
qint32 TAdoField::DefinedSize() { return Info().Size; }
OleVariant TAdoField::Value() { return FOwner->Current()->Value(FIndex); }
void TAdoField::SetValue(const OleVariant &value)
{
    // Checked before the position, so a read-only recordset says so even when it has no current
    // record.
    if (!FOwner->Updatable())
        Raise(QStringLiteral("The recordset is read-only."), E_ACCESSDENIED);
    FOwner->Current()->Update(FIndex, value);
}

TAdoFields::TAdoFields(TAdoRecordset *owner) : FOwnerRef(owner), FOwner(owner) {}
qint32 TAdoFields::Count() { return qint32(FOwner->Cursor()->Fields.size()); }
ComPtr<IADOField> TAdoFields::Item(const OleVariant &index)
{
    TAdoCursor *c = FOwner->Cursor();
    qint32 i = -1;
    // A text is looked up as a name, anything else is taken as a number counted from 0. A value
    // that cannot become a number gets -1 and so the same "not found" error as an unknown name.
    if (index.IsString())
        i = c->FieldIndex(index.AsString());
    else {
        try {
            i = index.AsInteger();
        } catch (const Exception &) {
            i = -1;
        }
    }
    if (i < 0 || i >= c->Fields.size())
        Raise(QStringLiteral("Item cannot be found in the collection corresponding to the requested name or ordinal."),
              DISP_E_BADINDEX);
    return MakeCom<TAdoField>(FOwner, i);
}

ComPtr<IADORecordset> TAdoConnection::OpenSchema(qint32 schema)
{
    // Only the list of tables is offered. Its rows are collected completely at this point, so
    // tables created later do not appear in the recordset.
    if (schema != adSchemaTables)
        Raise(QStringLiteral("The schema %1 is not supported.").arg(schema), E_NOTIMPL);
    const std::shared_ptr<TAdoBackend> backend = Backend();
    auto cursor = std::make_unique<TMemoryCursor>();
    for (const char *name : {"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME", "TABLE_TYPE", "DESCRIPTION"}) {
        TAdoFieldInfo f;
        f.Name = QString::fromLatin1(name);
        cursor->Fields.append(f);
    }
    // The five values must follow the order of the column names above. Catalog, schema and
    // description stay Null, because Tables gives only a name and a type.
    for (const auto &[table, type] : backend->Tables())
        cursor->Rows.append({OleVariant::Null(), OleVariant::Null(), OleVariant::FromString(table),
                             OleVariant::FromString(type), OleVariant::Null()});
    return MakeCom<TAdoRecordset>(backend, std::move(cursor), QString());
}

ComPtr<IADORecordset> TAdoConnection::Execute(const QString &commandText, qint64 *recordsAffected)
{
    const std::shared_ptr<TAdoBackend> backend = Backend();
    // Set before each run, because the backend is shared and a command may have left its own limit
    // there.
    backend->SetCommandTimeout(FCommandTimeout);
    qint64 affected = 0;
    std::unique_ptr<TAdoCursor> cursor = backend->Execute(commandText, {}, affected);
    if (recordsAffected)
        *recordsAffected = affected;
    // A statement without rows gives a closed recordset, not null, so a caller can ask its State
    // without a test for null.
    if (!cursor)
        return MakeCom<TAdoRecordset>();
    // A recordset made this way keeps the default read-only lock, so its fields refuse changes
    // whatever the cursor could do.
    return MakeCom<TAdoRecordset>(backend, std::move(cursor), commandText);
}

// Bundles a text with its type, parameters and time limit and runs it through the connection's
// backend. Its own limit applies in place of the connection's. Parameters go only to statements;
// for a table command they are ignored and the number of affected rows stays 0.
class TAdoCommand : public TComObject, public IADOCommand {
public:
    ComPtr<IADOConnection> ActiveConnection() override { return FConnection; }
    void SetActiveConnection(const ComPtr<IADOConnection> &connection) override { FConnection = connection; }
    QString CommandText() override { return FText; }
    void SetCommandText(const QString &text) override { FText = text; }
    qint32 CommandTimeout() override { return FTimeout; }
    void SetCommandTimeout(qint32 seconds) override { FTimeout = seconds; }
    qint32 CommandType() override { return FType; }
    void SetCommandType(qint32 type) override { FType = type; }
    QList<OleVariant> Parameters() override { return FParams; }
    void SetParameters(const QList<OleVariant> &values) override { FParams = values; }
    void AppendParameter(const OleVariant &value) override { FParams.append(value); }
    ComPtr<IADORecordset> Execute(qint64 *recordsAffected) override
    {
        auto *ours = dynamic_cast<TAdoConnection *>(FConnection.get());
        if (!ours)
            Raise(QStringLiteral("The command has no connection."), E_INVALIDARG);
        const std::shared_ptr<TAdoBackend> backend = ours->Backend();
        backend->SetCommandTimeout(FTimeout);
        qint64 affected = 0;
        std::unique_ptr<TAdoCursor> cursor;
        if (FType == adCmdTable || FType == adCmdTableDirect)
            cursor = backend->OpenTable(FText, false, {});
        else
            cursor = backend->Execute(FText, FParams, affected);
        if (recordsAffected)
            *recordsAffected = affected;
        if (!cursor)
            return MakeCom<TAdoRecordset>();
        return MakeCom<TAdoRecordset>(backend, std::move(cursor), FText);
    }

private:
    ComPtr<IADOConnection> FConnection;
    QString FText;
    qint32 FTimeout = 30;
    qint32 FType = adCmdText;
    QList<OleVariant> FParams;
};

} // namespace

// ----------------------------------------------------------------------------------------------------------------

std::unique_ptr<TAdoCursor> OpenFeatureTableCursor(const ComPtr<ITSimpleFeatureTable> &table, bool writable,
                                                   const TAdoRowFilter &filter)
{
    // The record lives only for this call; the cursor takes a copy of it.
    const std::shared_ptr<const TFoundTable> found = FeatureTableToRead(table);
    try {
        return std::make_unique<TFeatureTableCursor>(*found, writable, filter);
    } catch (const ESourceError &e) {
        Raise(e.Message());
    }
}

bool FeatureTableOnServer(const ComPtr<ITSimpleFeatureTable> &table)
{
    // Answers false for a missing table, and also when asking fails, which is only logged. Callers
    // therefore need no handler, but false does not prove that the table is local.
    try {
        const ComPtr<ITSimpleFeatureEntry> database = table ? table->database() : ComPtr<ITSimpleFeatureEntry>();
        const ComPtr<IMRRemoteSource> remote =
            database ? database->dataSource().query<IMRRemoteSource>() : ComPtr<IMRRemoteSource>();
        return remote && remote->remoteSource();
    } catch (...) {
        DebugLogException(QStringLiteral("FeatureTableOnServer"));
        return false;
    }
}

std::shared_ptr<const TFoundTable> FeatureTableToRead(const ComPtr<ITSimpleFeatureTable> &table)
{
    auto *t = dynamic_cast<TSimpleFeatureTable *>(table.get());
    if (!t)
        Raise(QStringLiteral("The table cannot be read."), E_INVALIDARG);
    // A table that is not connected itself is still accepted if its database is; the error comes
    // only when neither is.
    if (!t->connected()) {
        const ComPtr<ITSimpleFeatureEntry> db = t->database();
        if (!db || !db->connected())
            Raise(QStringLiteral("The table \"%1\" is not connected.").arg(t->name()));
    }
    // A copy of the table's description. FeatureTableColumnsOnly and ReadFeatureTableWhole work
    // from it alone and do not ask the table object again.
    return std::make_shared<const TFoundTable>(t->Found());
}

std::unique_ptr<TAdoCursor> FeatureTableColumnsOnly(const std::shared_ptr<const TFoundTable> &toRead)
{
    // A cursor with columns and no rows, so that a caller can show a table's structure before any
    // data is read. Without a description it has no columns either.
    auto cursor = std::make_unique<TMemoryCursor>();
    if (toRead)
        cursor->Fields = FoundTableFields(*toRead);
    return cursor;
}

std::unique_ptr<TAdoCursor> ReadFeatureTableWhole(const std::shared_ptr<const TFoundTable> &toRead,
                                                  const std::function<bool()> &Stop)
{
    const TFoundTable *found = toRead.get();
    if (!found)
        Raise(QStringLiteral("The table cannot be read."), E_INVALIDARG);
    try {
        auto cursor = std::make_unique<TFeatureTableCursor>(*found, false, TAdoRowFilter{});
        // Fetches row after row until the end. Stop is asked after each row, and when it answers
        // true the part already read is dropped and the result is null, which a caller must tell
        // from an empty table. A table read in numbered blocks still keeps only its last 8192 rows
        // in memory; others keep all.
        for (qint64 row = 0; cursor->Fetch(row); ++row)
            if (Stop && Stop())
                return nullptr;
        return cursor;
    } catch (const ESourceError &e) {
        Raise(e.Message());
    }
}

ComPtr<IADOConnection> CreateDataCollectionConnection(ITDataCollection *collection)
{
    ComPtr<IADOConnection> c = MakeCom<TAdoConnection>(std::make_shared<TCollectionBackend>(collection));
    // Serves only for display. A connection with a fixed backend returns from Open at once and
    // does not parse this text, whose provider ParseConnectionString would refuse.
    c->SetConnectionString(QStringLiteral("Provider=MRKernel;Data Source=data collection"));
    return c;
}

std::shared_ptr<TAdoBackend> AdoBackendOf(IADOConnection *connection)
{
    // Null stands for a missing, foreign or closed connection. The state is asked first because
    // Backend would raise on a closed one.
    auto *c = dynamic_cast<TAdoConnection *>(connection);
    return c && c->State() == adStateOpen ? c->Backend() : nullptr;
}

TAdoCursor *AdoCursorOf(IADORecordset *recordset)
{
    // Lends the cursor only: it belongs to the recordset and is gone after its Close. Moving it
    // does not move the recordset, which fetches its own row again before reading.
    auto *r = dynamic_cast<TAdoRecordset *>(recordset);
    return r ? r->CursorOrNull() : nullptr;
}

std::unique_ptr<TAdoCursor> TakeAdoCursor(IADORecordset *recordset)
{
    auto *r = dynamic_cast<TAdoRecordset *>(recordset);
    return r ? r->Take() : nullptr;
}

void RegisterAdoClasses()
{
    // The three Create functions below call this first, so they need no registration at program
    // start; the flag makes the repeated calls cheap.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    RegisterComClass(PROGID_ADOCONNECTION, [] { return ComPtr<IUnknown>(static_cast<TComObject *>(new TAdoConnection)); });
    RegisterComClass(PROGID_ADOCOMMAND, [] { return ComPtr<IUnknown>(static_cast<TComObject *>(new TAdoCommand)); });
    RegisterComClass(PROGID_ADORECORDSET, [] { return ComPtr<IUnknown>(static_cast<TComObject *>(new TAdoRecordset)); });
}

ComPtr<IADOConnection> CoADOConnection::Create()
{
    RegisterAdoClasses();
    return CreateComObjectAs<IADOConnection>(PROGID_ADOCONNECTION);
}

ComPtr<IADOCommand> CoADOCommand::Create()
{
    RegisterAdoClasses();
    return CreateComObjectAs<IADOCommand>(PROGID_ADOCOMMAND);
}

ComPtr<IADORecordset> CoADORecordset::Create()
{
    RegisterAdoClasses();
    return CreateComObjectAs<IADORecordset>(PROGID_ADORECORDSET);
}
