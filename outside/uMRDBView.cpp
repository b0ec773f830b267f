/*
 * Keeps a list of database views in memory and checks on request that a named view can be read
 * from PostGIS. A connection object only stores texts; PostGisConnectionString turns them into an
 * ADO connection string when a database is opened. PrepareView uses the view's own connection if
 * it has a data source, otherwise the shared database, and then runs a query that returns no rows.
 * OpenConnection and PrepareView answer non-zero on failure and leave the reason in the last
 * error, which both clear at their start. KernelDBViewDefs finds the list in the kernel's store or
 * puts one there, so that callers share it.
 */
#include "outside/uMRDBView.h"

#include "outside/uComFactory.h"
#include "outside/uMRAdo.h"

#include <QRegularExpression>
#include <vector>

namespace {

// A plain holder of settings: a change takes effect when the next connection string is built and
// does not touch a database that is already open.
class TMRDBViewConnection : public TComObject, public IMRDBViewConnection {
public:
    QString DataSource() override { return FDataSource; }
    void SetDataSource(const QString &text) override { FDataSource = text; }
    QString KeyText() override { return FKey; }
    void SetKeyText(const QString &text) override { FKey = text; }
    QString Text(qint32 index) override { return index >= 0 && index < 4 ? FTexts[index] : QString(); }
    void SetText(qint32 index, const QString &text) override
    {
        // An index outside 0 to 3 is ignored without an error, matching the empty text Text()
        // gives for it.
        if (index >= 0 && index < 4)
            FTexts[index] = text;
    }
    bool IntegratedSecurity() override { return FIntegrated; }
    void SetIntegratedSecurity(bool on) override { FIntegrated = on; }

private:
    QString FDataSource, FKey, FTexts[4];
    bool FIntegrated = false;
};

class TMRDBView : public TComObject, public IMRDBView {
public:
    TMRDBView(qint32 kind, const QString &name, qint32 provider) : FKind(kind), FName(name), FProvider(provider) {}
    qint32 Kind() override { return FKind; }
    QString Name() override { return FName; }
    void SetName(const QString &name) override { FName = name; }
    qint32 ProviderKind() override { return FProvider; }
    void SetProviderKind(qint32 kind) override { FProvider = kind; }
    ComPtr<IMRDBViewConnection> Connection() override { return FConnection; }
    QString Definition() override { return FDefinition; }
    void SetDefinition(const QString &definition) override { FDefinition = definition; }

private:
    qint32 FKind;
    QString FName;
    qint32 FProvider;
    QString FDefinition;
    // Created with the view, so PrepareView can use it without a null test; an empty data source,
    // not a null pointer, means that the view has no connection of its own.
    ComPtr<IMRDBViewConnection> FConnection = MakeCom<TMRDBViewConnection>();
};

// The driver a provider kind needs; empty for PostGIS, which this system reads.
QString MissingDriver(qint32 provider)
{
    switch (provider) {
    case DBVIEW_PROVIDER_POSTGIS: return QString();
    case DBVIEW_PROVIDER_ORACLE: return QStringLiteral("no Oracle driver is installed");
    case DBVIEW_PROVIDER_GEOMEDIA: return QStringLiteral("no GeoMedia driver is installed");
    // An unknown kind is refused in the same way as a missing driver: kind 7 gives a non-empty
    // text, and Open() stops on any non-empty text.
    default: return QStringLiteral("the provider kind %1 is not known").arg(provider);
    }
}

// Only names of letters, digits, '_' and '$', optionally "schema.table".
bool PlainTableName(const QString &text)
{
    // "roads" and "public.roads" match; "my roads", "1roads" and "a.b.c" do not. PrepareView puts
    // a name into its SQL only after this test.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$]*(\\.[A-Za-z_][A-Za-z0-9_$]*)?$"));
    return re.match(text).hasMatch();
}

class TMRDBViewDefs : public TComObject, public IMRDBViewDefs {
public:
    qint32 Count() override { return qint32(FViews.size()); }
    ComPtr<IMRDBView> Item(qint32 index) override
    {
        return index >= 0 && index < Count() ? FViews[size_t(index)] : nullptr;
    }
    qint32 IndexOf(const QString &name) override
    {
        // The first match wins. Add() accepts duplicates, so of "Roads" and "ROADS" the later one
        // can be reached by index only.
        for (qint32 i = 0; i < Count(); ++i)
            if (FViews[size_t(i)]->Name().compare(name, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }
    ComPtr<IMRDBView> Add(qint32 kind, const QString &name, qint32 providerKind) override
    {
        // Any kind other than DBVIEW_KIND_DEFINED is stored as DBVIEW_KIND_NAMED. The caller gets
        // the very view held in the list and can go on to set its definition and connection.
        ComPtr<IMRDBView> view = MakeCom<TMRDBView>(kind == DBVIEW_KIND_DEFINED ? DBVIEW_KIND_DEFINED : DBVIEW_KIND_NAMED,
                                                    name, providerKind);
        FViews.push_back(view);
        return view;
    }
    HRESULT Delete(qint32 index) override
    {
        if (index < 0 || index >= Count())
            return DISP_E_BADINDEX;
        // The views behind the deleted one move down by one, so indexes taken earlier no longer
        // fit.
        FViews.erase(FViews.begin() + index);
        return S_OK;
    }
    // Drops the views only; the shared connection, its provider kind and an open database stay.
    void Clear() override { FViews.clear(); }
    ComPtr<IMRDBViewConnection> Connection() override { return FConnection; }
    qint32 ProviderKind() override { return FProvider; }
    void SetProviderKind(qint32 kind) override { FProvider = kind; }
    QString LastError() override { return FLastError; }
    ComPtr<IADOConnection> DatabaseConnection() override { return FDatabase; }

    qint32 OpenConnection() override
    {
        FLastError.clear();
        // Each call opens anew and replaces the former database. When opening fails the former one
        // is gone too, because Open() then returns null.
        FDatabase = Open(FProvider, FConnection.get());
        return FDatabase ? 0 : 1;
    }

    qint32 PrepareView(const QString &name) override
    {
        FLastError.clear();
        const qint32 index = IndexOf(name);
        if (index < 0) {
            FLastError = QStringLiteral("There is no view \"%1\".").arg(name);
            return 1;
        }
        const ComPtr<IMRDBView> view = FViews[size_t(index)];
        ComPtr<IADOConnection> db;
        // A data source of the view's own comes first. Without one the shared database serves, but
        // only for the same provider kind: an Oracle view in a PostGIS list gets the missing
        // driver's text, and a PostGIS view in a GeoMedia list is told that it has no connection.
        if (!view->Connection()->DataSource().isEmpty())
            db = Open(view->ProviderKind(), view->Connection().get());
        else if (view->ProviderKind() != FProvider) {
            FLastError = MissingDriver(view->ProviderKind());
            if (FLastError.isEmpty())
                FLastError = QStringLiteral("The view \"%1\" has no connection.").arg(name);
            return 1;
        } else {
            // The shared database is opened at first need and then reused, so later changes to the
            // shared connection need a new OpenConnection() call. On failure that call has already
            // set the last error.
            if (!FDatabase && OpenConnection() != 0)
                return 1;
            db = FDatabase;
        }
        if (!db)
            return 1;
        // The view's rows must be readable: its statement, or its table, yields its columns.
        QString source = view->Definition().trimmed();
        // A view without a definition is taken to be the table or view of its own name.
        if (source.isEmpty())
            source = view->Name();
        QString sql;
        // LIMIT 0 makes the server check the statement and its columns without sending rows.
        // "select id from roads" becomes "SELECT * FROM (select id from roads) AS v LIMIT 0"; the
        // alias is there because PostgreSQL long required one for a subquery.
        if (source.startsWith(QLatin1String("select "), Qt::CaseInsensitive))
            sql = QStringLiteral("SELECT * FROM (") + source + QStringLiteral(") AS v LIMIT 0");
        else if (PlainTableName(source))
            sql = QStringLiteral("SELECT * FROM ") + QuoteIdentifier(source, true) + QStringLiteral(" LIMIT 0");
        else {
            FLastError = QStringLiteral("The view \"%1\" has neither a statement nor a table.").arg(name);
            return 1;
        }
        try {
            // The result is dropped; only whether the call throws matters here.
            db->Execute(sql);
        } catch (const Exception &e) {
            FLastError = e.Message();
            return 1;
        }
        return 0;
    }

private:
    ComPtr<IADOConnection> Open(qint32 provider, IMRDBViewConnection *connection)
    {
        const QString missing = MissingDriver(provider);
        if (!missing.isEmpty()) {
            FLastError = QStringLiteral("The view connection cannot be opened: %1.").arg(missing);
            return nullptr;
        }
        try {
            ComPtr<IADOConnection> db = CoADOConnection::Create();
            // Set before Open(), since that is the call the timeout limits.
            db->SetConnectionTimeout(60);
            db->Open(PostGisConnectionString(connection));
            return db;
        } catch (const Exception &e) {
            FLastError = e.Message();
            return nullptr;
        }
    }

    std::vector<ComPtr<IMRDBView>> FViews;
    ComPtr<IMRDBViewConnection> FConnection = MakeCom<TMRDBViewConnection>();
    qint32 FProvider = DBVIEW_PROVIDER_POSTGIS;
    ComPtr<IADOConnection> FDatabase;
    QString FLastError;
};

// "key=value" pairs of a libpq text (values may be quoted with '\'').
QMap<QString, QString> LibpqPairs(const QString &text)
{
    QMap<QString, QString> pairs;
    // Group 1 is the key, group 2 the whole value and group 3 the inside of a quoted value. Group
    // 3 is null for a bare value but only empty for '', which is how the two are told apart below.
    static const QRegularExpression re(QStringLiteral("([A-Za-z_]+)\\s*=\\s*('((?:[^'\\\\]|\\\\.)*)'|\\S*)"));
    for (QRegularExpressionMatchIterator it = re.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        QString value = m.captured(3).isNull() ? m.captured(2) : m.captured(3);
        if (!m.captured(3).isNull())
            value.replace(QLatin1String("\\'"), QLatin1String("'")).replace(QLatin1String("\\\\"), QLatin1String("\\"));
        // Keys are lowered to suit the lookups in PostGisConnectionString; of a repeated key the
        // last value stays.
        pairs.insert(m.captured(1).toLower(), value);
    }
    return pairs;
}

QString Quoted(QString value)
{
    // Quoting keeps a ';' in a value from ending its part, and an inner quote is doubled: a"b
    // becomes "a""b".
    return QLatin1Char('"') + value.replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

} // namespace

QString PostGisConnectionString(IMRDBViewConnection *connection)
{
    // The connection must not be null. "PG:host=db port=5432 dbname=gis" with the user text
    // "reader" gives Provider=PostgreSQL;Host="db";Port=5432;Database="gis";User ID="reader".
    QString source = connection->DataSource();
    if (source.startsWith(QLatin1String("PG:"), Qt::CaseInsensitive))
        source = source.mid(3);
    const QMap<QString, QString> pairs = LibpqPairs(source);
    QStringList parts{QStringLiteral("Provider=PostgreSQL")};
    if (pairs.isEmpty()) {
        // A plain host name, with the database as the key text.
        parts << QStringLiteral("Host=") + Quoted(source.trimmed());
        parts << QStringLiteral("Database=") + Quoted(connection->KeyText());
    } else {
        if (pairs.contains(QStringLiteral("host")))
            parts << QStringLiteral("Host=") + Quoted(pairs.value(QStringLiteral("host")));
        if (pairs.contains(QStringLiteral("port")))
            parts << QStringLiteral("Port=") + pairs.value(QStringLiteral("port"));
        // The key text stands in only when the pairs have no dbname at all.
        parts << QStringLiteral("Database=") + Quoted(pairs.value(QStringLiteral("dbname"), connection->KeyText()));
    }
    // The user and password texts take precedence over those in the data source, which fill in
    // only where the text is empty.
    QString user = connection->Text(0);
    if (user.isEmpty())
        user = pairs.value(QStringLiteral("user"));
    if (!user.isEmpty())
        parts << QStringLiteral("User ID=") + Quoted(user);
    QString password = connection->IntegratedSecurity() ? QString() : connection->Text(1);
    if (password.isEmpty())
        password = pairs.value(QStringLiteral("password"));
    if (!password.isEmpty())
        parts << QStringLiteral("Password=") + Quoted(password);
    return parts.join(QLatin1Char(';'));
}

void RegisterDBViewClasses()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    RegisterComClass(PROGID_DBVIEWDEF2, [] { return ComPtr<IUnknown>(static_cast<TComObject *>(new TMRDBViewDefs)); });
}

ComPtr<IMRDBViewDefs> CoMRDBViewDef2::Create()
{
    // Must come first, so that the ProgID is known when the object is created by it.
    RegisterDBViewClasses();
    return CreateComObjectAs<IMRDBViewDefs>(PROGID_DBVIEWDEF2);
}

ComPtr<IMRDBViewDefs> KernelDBViewDefs(IMirelKernel *kernel, bool create)
{
    const ComPtr<IMRObjects> objects = kernel ? kernel->objects() : nullptr;
    if (!objects)
        return nullptr;
    qint32 index = objects->indexOf(PROGID_DBVIEWDEF2, QString());
    // An entry whose value is not such a list does not count as found. With create it is
    // overwritten at the same index below, so no second entry of that name is added.
    if (index >= 0) {
        OleVariant value;
        if (SUCCEEDED(objects->getValue(index, value)) && value.IsInterface())
            if (ComPtr<IMRDBViewDefs> defs = value.AsUnknown().query<IMRDBViewDefs>())
                return defs;
    }
    if (!create)
        return nullptr;
    ComPtr<IMRDBViewDefs> defs = CoMRDBViewDef2::Create();
    if (index >= 0)
        objects->setValue(index, OleVariant(ComPtr<IUnknown>(defs)));
    else
        objects->add(PROGID_DBVIEWDEF2, QString(), OleVariant(ComPtr<IUnknown>(defs)));
    return defs;
}
