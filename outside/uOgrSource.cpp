#include "outside/uOgrSource.h"
#include "outside/uMREditExecStore.h"

#include <QReadLocker>
#include <QSet>
#include <QWriteLocker>
#include "outside/uMRTransfers.h"

#include "outside/uMRCSManager.h"
#include "outside/uMirelBlock.h"
#include "platform/uCredentials.h"

#include <QDir>
#include <QFile>
#include <QDateTime>
#include <QDebug>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QUrl>

#include <cpl_conv.h>
#include <cpl_error.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <cmath>
#include <chrono>
#include <cstring>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <condition_variable>
#include <deque>
#include <optional>
#include <set>
#include <thread>
#include <filesystem>
#include <map>
#include <string>
#include <mutex>

void FailSource(const QString &Path, const QString &Reason)
{
    throw ESourceError(QStringLiteral("%1: %2").arg(Path, Reason));
}

TQuietGdal::TQuietGdal()
{
    CPLPushErrorHandler(CPLQuietErrorHandler);
    CPLErrorReset();
}

TQuietGdal::~TQuietGdal()
{
    CPLPopErrorHandler();
}

QString TQuietGdal::Message()
{
    const char *m = CPLGetLastErrorMsg();
    if (!m || !*m)
        return QString();
    // Some readers put the place in their own code before the reason ("./ogr/.../ogrdxflayer.cpp, 3367: ..."):
    // the user is told the reason only.
    static const QRegularExpression place(QStringLiteral("(^|\\s)[\\w./\\\\-]*\\.(?:cpp|cxx|cc|c|h)\\s*[,:(]\\s*(?:line\\s*)?\\d+\\)?\\s*:\\s*"));
    QString text = QString::fromUtf8(m).replace(place, QStringLiteral("\\1")).trimmed();
    // A server's exception report quoted whole: its texts, not its XML.
    if (text.contains(QLatin1String("ExceptionReport")) || text.contains(QLatin1String("ServiceException"))) {
        static const QRegularExpression exceptionText(
            QStringLiteral("<(?:[\\w-]+:)?(?:ExceptionText|ServiceException)\\b[^>]*>(.*?)</(?:[\\w-]+:)?(?:ExceptionText|ServiceException)>"),
            QRegularExpression::DotMatchesEverythingOption);
        QStringList texts;
        for (auto it = exceptionText.globalMatch(text); it.hasNext();)
            texts << it.next().captured(1).simplified();
        texts.removeAll(QString());
        const qsizetype xml = text.indexOf(QLatin1Char('<'));
        if (!texts.isEmpty() && xml >= 0) {
            QString before = text.left(xml).trimmed();
            if (before.endsWith(QLatin1Char(':')))
                before = before.chopped(1).trimmed();
            text = (before.isEmpty() ? QString() : before + QStringLiteral(": ")) + texts.join(QStringLiteral("; "));
            text.replace(QLatin1String("&lt;"), QLatin1String("<")).replace(QLatin1String("&gt;"), QLatin1String(">"))
                .replace(QLatin1String("&quot;"), QLatin1String("\"")).replace(QLatin1String("&amp;"), QLatin1String("&"));
        }
    }
    return text;
}

namespace {

// A read that failed, as ESourceError naming the table and GDAL's reason.
[[noreturn]] void FailRead(const QString &path, const QString &table)
{
    const QString reason = TQuietGdal::Message();
    FailSource(path, QStringLiteral("the table \"%1\" cannot be read: %2")
                         .arg(table, reason.isEmpty() ? QStringLiteral("the read failed") : reason));
}

} // namespace

OGRFeature *ReadNextFeature(OGRLayer *layer, const QString &path, const QString &table)
{
    // A failure the driver reports while it answers no feature is the read's own (an earlier one was cleared).
    CPLErrorReset();
    OGRFeature *feature = layer->GetNextFeature();
    if (!feature && CPLGetLastErrorType() >= CE_Failure)
        FailRead(path, table);
    return feature;
}

OGRFeature *ReadFeatureById(OGRLayer *layer, qint64 fid, const QString &path, const QString &table)
{
    CPLErrorReset();
    OGRFeature *feature = layer->GetFeature(GIntBig(fid));
    if (!feature && CPLGetLastErrorType() >= CE_Failure)
        FailRead(path, table);
    return feature;
}

namespace {

// The count of a layer's features (its filters apply). GDAL answers none when its count fails, without always
// saying why (an SQL count over a damaged GeoPackage): the features are then counted by reading them, which fails
// with the driver's reason (ESourceError) or gives the count. Reading restarts afterwards.
qint64 CountFeatures(OGRLayer *layer, const QString &path, const QString &table)
{
    CPLErrorReset();
    const GIntBig count = layer->GetFeatureCount(TRUE);
    if (count >= 0)
        return count;
    if (CPLGetLastErrorType() >= CE_Failure)
        FailRead(path, table);
    layer->ResetReading();
    const auto rewind = qScopeGuard([layer] { layer->ResetReading(); });
    qint64 n = 0;
    while (OGRFeature *feature = ReadNextFeature(layer, path, table)) {
        ++n;
        OGRFeature::DestroyFeature(feature);
    }
    return n;
}

QString Tr(const char *text)
{
    return QString::fromUtf8(text);
}

bool SameText(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QByteArray Utf8(const QString &s)
{
    return s.toUtf8();
}

qint32 GeometryTypeOf(OGRwkbGeometryType type)
{
    switch (wkbFlatten(type)) {
    case wkbPoint: return GEOMTYPE_POINT;
    case wkbLineString:
    case wkbCircularString:
    case wkbCompoundCurve: return GEOMTYPE_LINE;
    case wkbPolygon:
    case wkbCurvePolygon:
    case wkbTriangle: return GEOMTYPE_AREA;
    case wkbMultiPoint: return GEOMTYPE_MULTIPOINT;
    case wkbMultiLineString:
    case wkbMultiCurve: return GEOMTYPE_MULTILINE;
    case wkbMultiPolygon:
    case wkbMultiSurface:
    case wkbPolyhedralSurface:
    case wkbTIN: return GEOMTYPE_MULTIAREA;
    default: return GEOMTYPE_NONE;
    }
}

// The CAD kind of a feature: 1 points, 2 lines, 3 areas, 4 texts; 0 without geometry.
qint32 CadKindOf(OGRFeature *feature)
{
    const OGRGeometry *g = feature->GetGeometryRef();
    if (!g)
        return 0;
    const qint32 type = GeometryTypeOf(g->getGeometryType());
    if (type == GEOMTYPE_POINT || type == GEOMTYPE_MULTIPOINT) {
        const int text = feature->GetFieldIndex("Text");
        if (text >= 0 && feature->IsFieldSetAndNotNull(text) && *feature->GetFieldAsString(text))
            return 4;
        return 1;
    }
    if (type == GEOMTYPE_LINE || type == GEOMTYPE_MULTILINE)
        return 2;
    if (type == GEOMTYPE_AREA || type == GEOMTYPE_MULTIAREA)
        return 3;
    // Collections: by their first member.
    if (const OGRGeometryCollection *c = dynamic_cast<const OGRGeometryCollection *>(g); c && c->getNumGeometries()) {
        const qint32 t = GeometryTypeOf(c->getGeometryRef(0)->getGeometryType());
        return t == GEOMTYPE_POINT ? 1 : t == GEOMTYPE_LINE ? 2 : t == GEOMTYPE_AREA ? 3 : 0;
    }
    return 0;
}

TDataField FieldOf(const OGRFieldDefn *d)
{
    TDataField f;
    f.Name = QString::fromUtf8(d->GetNameRef());
    const int width = d->GetWidth();
    switch (d->GetType()) {
    case OFTInteger:
        if (d->GetSubType() == OFSTBoolean) {
            // A logical column (GeoPackage, GeoJSON ...): its values are true and false.
            f.Type = DBTYPE_BOOL;
            f.Precision = 1;
            f.Size = 2;
            break;
        }
        f.Type = DBTYPE_I4;
        f.Precision = width > 0 ? width : 10;
        f.Size = 4;
        break;
    case OFTInteger64:
        f.Type = DBTYPE_I8;
        f.Precision = width > 0 ? width : 19;
        f.Size = 8;
        break;
    case OFTReal:
        if (width > 0) {
            // A DBF numeric column keeps its declared width and decimals.
            f.Type = DBTYPE_NUMERIC;
            f.Precision = width;
            f.Scale = d->GetPrecision();
            f.Size = 19;
        } else {
            f.Type = DBTYPE_R8;
            f.Precision = 15;
            f.Size = 8;
        }
        break;
    case OFTDate:
        f.Type = DBTYPE_DBDATE;
        f.Size = 6;
        break;
    case OFTTime:
        f.Type = DBTYPE_DBTIME;
        f.Size = 6;
        break;
    case OFTDateTime:
        f.Type = DBTYPE_DBTIMESTAMP;
        f.Size = 16;
        break;
    case OFTBinary:
        f.Type = DBTYPE_BYTES;
        f.Size = width;
        break;
    default:
        f.Type = DBTYPE_STR;
        f.Size = width;
        break;
    }
    return f;
}

// The text columns a text table offers besides its own.
void AddTextColumns(QList<TDataField> &fields)
{
    const auto has = [&](const QString &name) {
        for (const TDataField &f : fields)
            if (SameText(f.Name, name))
                return true;
        return false;
    };
    if (!has(QStringLiteral("_TEXT")))
        fields << TDataField{QStringLiteral("_TEXT"), DBTYPE_STR, 0, 0, 255};
    if (!has(QStringLiteral("_ANGLE")))
        fields << TDataField{QStringLiteral("_ANGLE"), DBTYPE_R8, 15, 0, 8};
    if (!has(QStringLiteral("_COLOR")))
        fields << TDataField{QStringLiteral("_COLOR"), DBTYPE_I4, 10, 0, 4};
}

// Whether a projection file's text defines a coordinate system. The answers are remembered by the text: a folder's
// shapefiles, and the next scan of it, mostly repeat one definition, and reading one asks the projection library's
// database for the names it uses (the first reading in a process takes tens of milliseconds), so the scans of one
// text wait for the one reading it. Only texts written out as a definition (a keyword and its brackets) are
// remembered, those read as none as well; any other text (a file name, a code) is read every time.
bool ProjectionTextDefinesSystem(const QByteArray &text)
{
    static std::mutex lock;
    static std::condition_variable read;
    static QHash<QByteArray, bool> known;
    static QSet<QByteArray> reading;
    constexpr qsizetype maxKnown = 1024;
    // A keyword of letters, digits and underscores, then its bracket.
    const qsizetype bracket = text.indexOf('[');
    const bool definition = bracket > 0 && std::isalpha(static_cast<unsigned char>(text.at(0)))
        && std::all_of(text.cbegin(), text.cbegin() + bracket,
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
    if (definition) {
        std::unique_lock guard(lock);
        read.wait(guard, [&] { return !reading.contains(text); });
        if (const auto found = known.constFind(text); found != known.constEnd())
            return *found;
        reading.insert(text);
    }
    bool defines = false;
    bool finished = false;
    // The waiting scans go on however the reading ends; an answer is kept only when the reading ended.
    const auto done = qScopeGuard([&] {
        if (!definition)
            return;
        const std::lock_guard guard(lock);
        reading.remove(text);
        if (finished) {
            if (known.size() >= maxKnown)
                known.clear();
            known.insert(text, defines);
        }
        read.notify_all();
    });
    OGRSpatialReference srs;
    TQuietGdal quiet;
    defines = !text.isEmpty() && srs.SetFromUserInput(text.constData()) == OGRERR_NONE;
    finished = true;
    return defines;
}

// A shapefile's header must promise exactly the bytes the file has, and a projection file beside it (its name
// compared without regard to case) must define a system. folderFiles, when given, are the names of the files of
// the shapefile's folder, listed once for all of its shapefiles.
void CheckShapefile(const QString &shp, const QStringList *folderFiles = nullptr)
{
    QFile f(shp);
    if (!f.open(QIODevice::ReadOnly))
        FailSource(shp, Tr("the file cannot be read: ") + f.errorString());
    const QByteArray header = f.read(100);
    if (header.size() < 100)
        FailSource(shp, Tr("the file is truncated (its header is incomplete)"));
    const auto be32 = [&](int at) {
        return (quint32(quint8(header[at])) << 24) | (quint32(quint8(header[at + 1])) << 16)
            | (quint32(quint8(header[at + 2])) << 8) | quint32(quint8(header[at + 3]));
    };
    if (be32(0) != 9994)
        FailSource(shp, Tr("the file is no shapefile"));
    const qint64 declared = qint64(be32(24)) * 2;
    if (declared != f.size())
        FailSource(shp, Tr("the file is truncated or damaged (its header gives %1 bytes, the file has %2)")
                      .arg(declared)
                      .arg(f.size()));
    const QFileInfo info(shp);
    const QDir dir = info.absoluteDir();
    const QString prjName = info.completeBaseName() + QStringLiteral(".prj");
    const QStringList listed = folderFiles ? QStringList() : dir.entryList(QDir::Files);
    for (const QString &name : folderFiles ? *folderFiles : listed) {
        if (name.compare(prjName, Qt::CaseInsensitive) != 0)
            continue;
        QFile p(dir.filePath(name));
        if (!p.open(QIODevice::ReadOnly))
            FailSource(p.fileName(), Tr("the projection file cannot be read: ") + p.errorString());
        QByteArray text = p.readAll();
        // A byte order mark before the text, as some editors save it: the driver reads the file without it.
        if (text.startsWith("\xEF\xBB\xBF"))
            text.remove(0, 3);
        if (!ProjectionTextDefinesSystem(text.trimmed()))
            FailSource(p.fileName(), Tr("the projection file holds no coordinate system definition"));
    }
}

bool IsOleCompoundFile(const QByteArray &head)
{
    static const QByteArray ole("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    return head.startsWith(ole);
}

} // namespace

namespace {

// The EPSG code the projection library identifies a definition with (90 % confidence at least); 0 when none.
qint32 IdentifiedEpsg(OGRSpatialReference &copy, const char *name)
{
    if (copy.AutoIdentifyEPSG() == OGRERR_NONE)
        if (const char *code = copy.GetAuthorityCode(name))
            return QByteArray(code).toInt();
    int count = 0;
    int *confidence = nullptr;
    OGRSpatialReferenceH *matches = OSRFindMatches(OGRSpatialReference::ToHandle(&copy), nullptr, &count, &confidence);
    qint32 result = 0;
    for (int i = 0; i < count && !result; ++i)
        if (confidence[i] >= 90)
            if (const char *code = OSRGetAuthorityCode(matches[i], nullptr))
                result = QByteArray(code).toInt();
    OSRFreeSRSArray(matches);
    CPLFree(confidence);
    return result;
}

} // namespace

qint32 EpsgOf(const OGRSpatialReference *srs)
{
    if (!srs)
        return 0;
    OGRSpatialReference copy(*srs);
    const char *name = copy.IsProjected() ? "PROJCS" : copy.IsGeographic() ? "GEOGCS" : nullptr;
    if (const char *code = copy.GetAuthorityCode(name); code && SameText(QString::fromLatin1(copy.GetAuthorityName(name)), QStringLiteral("EPSG")))
        return QByteArray(code).toInt();
    // Identifying a definition searches the projection library's database; a source's tables (and the next scan of
    // it) mostly repeat one definition, so what a definition was identified as is remembered.
    QByteArray definition;
    {
        char *wkt = nullptr;
        const char *options[] = {"FORMAT=WKT2_2019", "MULTILINE=NO", nullptr};
        TQuietGdal quiet;
        if (copy.exportToWkt(&wkt, options) == OGRERR_NONE && wkt)
            definition = wkt;
        CPLFree(wkt);
    }
    static std::mutex knownLock;
    static QHash<QByteArray, qint32> known;
    if (!definition.isEmpty()) {
        std::lock_guard lock(knownLock);
        if (const auto it = known.constFind(definition); it != known.constEnd())
            return *it;
    }
    const qint32 identified = IdentifiedEpsg(copy, name);
    if (!definition.isEmpty()) {
        std::lock_guard lock(knownLock);
        if (known.size() >= 256)
            known.clear();
        known.insert(definition, identified);
    }
    return identified;
}


TDeclaredSystem DeclaredSystemOf(const OGRSpatialReference *srs)
{
    // No system: none given, a local one (no place on the earth), or the "undefined" systems a GeoPackage gives
    // tables without one.
    TDeclaredSystem declared;
    if (!srs || srs->IsEmpty() || srs->IsLocal())
        return declared;
    const char *name = srs->GetName();
    const QString text = name ? QString::fromUtf8(name) : QString();
    if (text.startsWith(QLatin1String("Undefined "), Qt::CaseInsensitive) && text.endsWith(QLatin1String(" SRS")))
        return declared;
    declared.Id = CoordSysIdOfEpsg(EpsgOf(srs));
    if (declared.Id)
        return declared;
    // No code stands for it: the system of its own definition.
    char *wkt = nullptr;
    const char *options[] = {"FORMAT=WKT2_2019", "MULTILINE=NO", nullptr};
    QString definition;
    {
        TQuietGdal quiet;
        if (srs->exportToWkt(&wkt, options) == OGRERR_NONE && wkt)
            definition = QString::fromUtf8(wkt);
    }
    CPLFree(wkt);
    QString own;
    declared.Id = definition.isEmpty() ? 0 : CoordSysIdOfDefinition(definition, &own);
    if (!declared.Id)
        declared.Unreadable = !text.isEmpty() ? text : !own.isEmpty() ? own : QStringLiteral("?");
    return declared;
}

// ---------------------------------------------------------------------------------------------------------------

namespace {
const QRegularExpression &PgPassword()
{
    static const QRegularExpression re(QStringLiteral("(^|\\s|:)password\\s*=\\s*('(?:[^'\\\\]|\\\\.)*'|\\S*)"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

const QRegularExpression &UrlUserInfo()
{
    static const QRegularExpression re(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*://)([^/@:]*)(?::([^/@]*))?@"));
    return re;
}
// The account of a PostGIS connection text in the credential store: the text without "PG:", blanks folded.
QString PgAccount(const QString &text)
{
    return (text.startsWith(QLatin1String("PG:"), Qt::CaseInsensitive) ? text.mid(3) : text).simplified();
}
} // namespace

namespace {
// A connection text or address split into the text without its password and the password ("" when it holds none).
struct TPasswordSplit {
    QString Cleaned;
    QString Password;
    bool Found = false;
    bool Pg = false;
};

TPasswordSplit SplitPassword(const QString &path)
{
    TPasswordSplit split;
    split.Cleaned = path;
    split.Pg = path.startsWith(QLatin1String("PG:"), Qt::CaseInsensitive) || path.contains(QLatin1String("dbname="));
    if (split.Pg) {
        const QRegularExpressionMatch m = PgPassword().match(path);
        if (m.hasMatch()) {
            split.Found = true;
            QString password = m.captured(2);
            if (password.startsWith(QLatin1Char('\'')) && password.endsWith(QLatin1Char('\'')) && password.size() >= 2) {
                password = password.mid(1, password.size() - 2);
                password.replace(QLatin1String("\\'"), QLatin1String("'")).replace(QLatin1String("\\\\"), QLatin1String("\\"));
            }
            split.Password = password;
            split.Cleaned = (path.left(m.capturedStart(0)) + m.captured(1) + path.mid(m.capturedEnd(0))).simplified();
        }
    } else {
        const QRegularExpressionMatch m = UrlUserInfo().match(path);
        if (m.hasMatch() && m.capturedStart(3) >= 0) {
            split.Found = true;
            split.Password = QUrl::fromPercentEncoding(m.captured(3).toUtf8());
            split.Cleaned = m.captured(1) + m.captured(2) + QLatin1Char('@') + path.mid(m.capturedEnd(0));
        }
    }
    return split;
}
} // namespace

QString KeepPasswordApart(const QString &path)
{
    const TPasswordSplit split = SplitPassword(path);
    if (split.Found && !split.Password.isEmpty())
        CredentialStore().StoreSecret(PASSWORD_SERVICE, split.Pg ? PgAccount(split.Cleaned) : split.Cleaned, split.Password);
    return split.Cleaned;
}

QString WithoutPassword(const QString &text)
{
    // An address with a user and password anywhere in the text keeps the user only.
    static const QRegularExpression login(QStringLiteral("([A-Za-z][A-Za-z0-9+.-]*://[^/@:\\s]*):[^/@\\s]*@"));
    QString cleaned = SplitPassword(text).Cleaned;
    cleaned.replace(login, QStringLiteral("\\1@"));
    return cleaned;
}

namespace {
struct TPasswordAsking {
    std::mutex Lock;
    TPasswordAsker Asker;
    QSet<QString> Asked; // the accounts asked for in this run
};
TPasswordAsking &PasswordAsking()
{
    static TPasswordAsking asking;
    return asking;
}
} // namespace

void SetPasswordAsker(TPasswordAsker asker)
{
    const std::lock_guard lock(PasswordAsking().Lock);
    PasswordAsking().Asker = std::move(asker);
}

QString PasswordAccountOf(const QString &provider, const QString &itemPath)
{
    if (SameText(provider, PROVIDER_POSTGIS)
        || (SameText(provider, PROVIDER_OGR) && itemPath.startsWith(QLatin1String("PG:"), Qt::CaseInsensitive)))
        return PgAccount(itemPath);
    const QRegularExpressionMatch m = UrlUserInfo().match(
        itemPath.startsWith(QLatin1String("WFS:"), Qt::CaseInsensitive) ? itemPath.mid(4) : itemPath);
    return m.hasMatch() ? itemPath : QString();
}

bool AskConnectionPassword(const QString &provider, const QString &itemPath)
{
    const bool pg = SameText(provider, PROVIDER_POSTGIS)
                    || (SameText(provider, PROVIDER_OGR) && itemPath.startsWith(QLatin1String("PG:"), Qt::CaseInsensitive));
    if (!pg)
        return false;
    const QString account = PgAccount(itemPath);
    TPasswordAsker asker;
    {
        const std::lock_guard lock(PasswordAsking().Lock);
        if (!PasswordAsking().Asker || PasswordAsking().Asked.contains(account))
            return false;
        PasswordAsking().Asked.insert(account);
        asker = PasswordAsking().Asker;
    }
    QString password;
    if (!asker(QStringLiteral("PG:") + account, password) || password.isEmpty())
        return false;
    return CredentialStore().StoreSecret(PASSWORD_SERVICE, account, password);
}

THttpAuthScope::THttpAuthScope(const TSourceAccess &access)
{
    if (access.HttpUserPwd.isEmpty())
        return;
    // Scopes nest (a reader's call inside a scan): each gives back what it found.
    const char *userPwd = CPLGetThreadLocalConfigOption("GDAL_HTTP_USERPWD", nullptr);
    const char *auth = CPLGetThreadLocalConfigOption("GDAL_HTTP_AUTH", nullptr);
    FSavedUserPwd = userPwd ? QByteArray(userPwd) : QByteArray();
    FSavedAuth = auth ? QByteArray(auth) : QByteArray();
    CPLSetThreadLocalConfigOption("GDAL_HTTP_USERPWD", access.HttpUserPwd.toUtf8().constData());
    CPLSetThreadLocalConfigOption("GDAL_HTTP_AUTH", "BASIC");
    FSet = true;
}

THttpAuthScope::~THttpAuthScope()
{
    if (!FSet)
        return;
    CPLSetThreadLocalConfigOption("GDAL_HTTP_USERPWD", FSavedUserPwd.isNull() ? nullptr : FSavedUserPwd.constData());
    CPLSetThreadLocalConfigOption("GDAL_HTTP_AUTH", FSavedAuth.isNull() ? nullptr : FSavedAuth.constData());
}

void InitGdal()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Offline: no network for projection grids, nothing fetched while a source is read.
        CPLSetConfigOption("PROJ_NETWORK", "OFF");
        OSRSetPROJEnableNetwork(FALSE);
        CPLSetConfigOption("GDAL_HTTP_TIMEOUT", "30");
        // Sources are never written: no side files (.aux.xml) either.
        CPLSetConfigOption("GDAL_PAM_ENABLED", "NO");
        GDALAllRegister();
    });
}

TSourceAccess SourceAccessOf(const QString &provider, const QString &itemPath)
{
    InitGdal();
    TSourceAccess access;
    access.OpenPath = itemPath;
    access.DisplayPath = itemPath;
    const auto noReader = [&](const QString &format) -> TSourceAccess {
        FailSource(itemPath, Tr("%1 data cannot be read: this system has no reader for that format").arg(format));
    };
    const QString ext = QFileInfo(itemPath).suffix().toLower();
    if (SameText(provider, PROVIDER_SHP)) {
        access.Drivers = {QStringLiteral("ESRI Shapefile")};
    } else if (SameText(provider, PROVIDER_OGR) && !itemPath.startsWith(QLatin1String("PG:"), Qt::CaseInsensitive)) {
        if (QFileInfo(itemPath).isDir()) {
            // A MapInfo folder, unless it holds shapefiles only.
            access.Drivers = {QStringLiteral("MapInfo File"), QStringLiteral("ESRI Shapefile")};
        }
    } else if (SameText(provider, PROVIDER_DGN) || SameText(provider, PROVIDER_DGN8)) {
        // Either DGN provider reads a DGN 7 file (2D or 3D); only a real version-8 file (a compound file) is
        // refused, and a file that is neither is handed to the DGN reader, which names what is wrong with it.
        const qint32 version = DgnFileVersion(itemPath);
        if (version == 8)
            return noReader(Tr("DGN version 8"));
        access.Drivers = {QStringLiteral("DGN")};
        access.Cad = true;
        access.CadLayerField = QStringLiteral("Level");
    } else if (SameText(provider, PROVIDER_DWG)) {
        access.Cad = true;
        access.CadLayerField = QStringLiteral("Layer");
        if (ext == QLatin1String("dwg")) {
            if (!GetGDALDriverManager()->GetDriverByName("CAD"))
                return noReader(Tr("DWG"));
            access.Drivers = {QStringLiteral("CAD")};
        } else {
            access.Drivers = {QStringLiteral("DXF")};
        }
    } else if (SameText(provider, PROVIDER_POSTGIS)
               || (SameText(provider, PROVIDER_OGR) && itemPath.startsWith(QLatin1String("PG:"), Qt::CaseInsensitive))) {
        // The connection text never holds the password; the credential store does (for the OGR provider's
        // connection texts too).
        QString text = PgAccount(itemPath);
        access.DisplayPath = QStringLiteral("PG:") + text;
        QString password;
        if (CredentialStore().ReadSecret(PASSWORD_SERVICE, text, password) && !password.isEmpty()) {
            access.Password = password;
            QString quoted = password;
            quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('\''), QLatin1String("\\'"));
            text += QStringLiteral(" password='%1'").arg(quoted);
        }
        access.OpenPath = QStringLiteral("PG:") + text;
        access.Drivers = {QStringLiteral("PostgreSQL")};
    } else if (SameText(provider, PROVIDER_WFS)) {
        QString url = itemPath;
        if (url.startsWith(QLatin1String("WFS:"), Qt::CaseInsensitive))
            url = url.mid(4);
        access.DisplayPath = url;
        // The user goes with the requests, not in the address; the password comes from the credential store.
        const QRegularExpressionMatch m = UrlUserInfo().match(url);
        if (m.hasMatch()) {
            QString password;
            CredentialStore().ReadSecret(PASSWORD_SERVICE, url, password);
            access.HttpUserPwd = QUrl::fromPercentEncoding(m.captured(2).toUtf8()) + QLatin1Char(':') + password;
            url = m.captured(1) + url.mid(m.capturedEnd(0));
        }
        access.OpenPath = QStringLiteral("WFS:") + url;
        access.Drivers = {QStringLiteral("WFS")};
    } else if (SameText(provider, PROVIDER_MIREL) || SameText(provider, PROVIDER_MDBSHP)) {
        if (ext != QLatin1String("mdb")) {
            // A native block: the GeoPackage inside its folder.
            access.OpenPath = BlockGeoPackagePath(itemPath);
            access.Drivers = {QStringLiteral("GPKG")};
            return access;
        }
        if (!GetGDALDriverManager()->GetDriverByName("PGeo") && !GetGDALDriverManager()->GetDriverByName("ODBC"))
            return noReader(Tr("MDB"));
        access.Drivers = {QStringLiteral("PGeo"), QStringLiteral("ODBC")};
    } else if (SameText(provider, PROVIDER_OCI)) {
        return noReader(Tr("Oracle view"));
    } else if (SameText(provider, PROVIDER_VYK)) {
        return noReader(Tr("VYK"));
    } else if (SameText(provider, PROVIDER_ATLAS)) {
        return noReader(Tr("Atlas DMT"));
    } else if (SameText(provider, PROVIDER_GEOMEDIA)) {
        return noReader(Tr("GeoMedia"));
    } else {
        FailSource(itemPath, Tr("the data provider \"%1\" is not known").arg(provider));
    }
    return access;
}

// ---------------------------------------------------------------------------------------------------------------

// ---------------------------------------------------------------------------------------------------------------
// Sources kept open between readers

bool IsLocalSource(const TSourceAccess &access)
{
    const QString &p = access.OpenPath;
    return !p.isEmpty() && !p.startsWith(QLatin1String("PG:"), Qt::CaseInsensitive) &&
           !p.startsWith(QLatin1String("WFS:"), Qt::CaseInsensitive) && !p.contains(QLatin1String("://")) &&
           access.HttpUserPwd.isEmpty();
}

namespace {

// The size and time of a source's file, as a kept source was opened over it, and the name of the table a file of
// a source of many tables belongs to (its name without extensions, lower case: "t01" of "t01.shp").
struct TFileStamp {
    QString Path;
    qint64 Size = -1;
    qint64 Time = 0;
    QString Table;
    bool operator==(const TFileStamp &o) const { return Path == o.Path && Size == o.Size && Time == o.Time; }
};

TFileStamp StampOfFile(const QString &path)
{
    // The file's own time as the system keeps it (no time zone: each reader of a source asks, many times a frame).
    TFileStamp stamp;
    stamp.Path = path;
    std::error_code error;
    const std::filesystem::path file(QFile::encodeName(path).toStdString());
    const auto status = std::filesystem::status(file, error);
    if (!error && std::filesystem::exists(status)) {
        stamp.Size = std::filesystem::is_regular_file(status) ? qint64(std::filesystem::file_size(file, error)) : 0;
        stamp.Time = qint64(std::filesystem::last_write_time(file, error).time_since_epoch().count());
    }
    return stamp;
}

// A GeoPackage (an SQLite database) that keeps a write-ahead log: its readers would make the log and its index
// beside it. Read without them ("immutable") while no other program writes it, which its log beside it shows.
bool IsWriteAheadDatabase(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray header = f.read(20);
    return header.size() == 20 && header.startsWith("SQLite format 3") && header[18] == 2 && header[19] == 2;
}

QList<TFileStamp> StampOfDataset(GDALDataset *ds, const QString &openPath)
{
    // A write-ahead log that comes or goes changes what the source holds.
    QList<TFileStamp> stamps{StampOfFile(openPath), StampOfFile(openPath + QStringLiteral("-wal"))};
    char **files = ds->GetFileList();
    for (char **f = files; f && *f; ++f) {
        const QString path = QString::fromUtf8(*f);
        if (path != openPath) {
            stamps << StampOfFile(path);
            stamps.back().Table = QFileInfo(path).completeBaseName().toLower();
        }
    }
    CSLDestroy(files);
    return stamps;
}

// Whether the files still are as stamped. A reader of one table of a source of many files (a folder of shapefiles)
// checks the source's own (a table added or removed changes the folder) and its table's, not every table's: each
// table's reader checks its own files as it comes.
bool StampHolds(const QList<TFileStamp> &stamps, const QString &table)
{
    const QString own = table.toLower();
    const bool ofTable = !own.isEmpty() && std::any_of(stamps.begin() + std::min<qsizetype>(2, stamps.size()),
                                                       stamps.end(), [&](const TFileStamp &s) { return s.Table == own; });
    for (qsizetype i = 0; i < stamps.size(); ++i)
        if ((i < 2 || !ofTable || stamps[i].Table == own) && !(StampOfFile(stamps[i].Path) == stamps[i]))
            return false;
    return true;
}

QString PathKey(const QString &openPath)
{
    return QDir::cleanPath(QFileInfo(openPath).absoluteFilePath());
}

// Idle datasets kept per source (path and drivers); at most this many of one source, and of all.
constexpr std::size_t KEPT_PER_SOURCE = 16;
constexpr std::size_t KEPT_IN_ALL = 256;

class TKeptSources {
public:
    struct TIdle {
        GDALDataset *Dataset = nullptr;
        quint64 Generation = 0;
    };
    struct TState {
        QString PathKey;
        quint64 Generation = 0;
        QList<TFileStamp> Stamp; // of the files as the open datasets found them; empty: none open
        std::vector<TIdle> Idle;
        std::map<QString, std::shared_ptr<const TBoxIndex>> Indexes; // in-memory indexes by layer
        std::map<QString, std::shared_ptr<const TLayerGeometries>> Geometries; // kept geometries by table
    };

    static TKeptSources &Instance()
    {
        static TKeptSources *kept = new TKeptSources; // never destroyed: GDAL may be gone at exit
        return *kept;
    }

    // An idle dataset of the source that is still current, else null; its generation in generation. The reader
    // reads table (empty: any).
    GDALDataset *Take(const QString &key, const QString &openPath, const QString &table, quint64 &generation)
    {
        std::vector<GDALDataset *> stale;
        GDALDataset *found = nullptr;
        {
            std::lock_guard lock(FLock);
            TState &state = StateOf(key, openPath);
            if (!state.Stamp.isEmpty() && !StampHolds(state.Stamp, table))
                Invalidate(state, stale);
            while (!state.Idle.empty() && !found) {
                const TIdle idle = state.Idle.back();
                state.Idle.pop_back();
                --FIdleCount;
                if (idle.Generation == state.Generation)
                    found = idle.Dataset;
                else
                    stale.push_back(idle.Dataset);
            }
            generation = state.Generation;
        }
        Close(stale);
        return found;
    }
    // Records a dataset just opened for the source.
    void Opened(const QString &key, const QString &openPath, GDALDataset *ds, quint64 generation)
    {
        // The stamp is taken only while the source has none: asking a dataset for its files makes GDAL read and
        // match each layer's system (of a folder of shapefiles: of every file), which a reader of one table of it
        // does not otherwise pay.
        {
            std::lock_guard lock(FLock);
            ++FOpened;
            const TState &state = StateOf(key, openPath);
            if (state.Generation != generation || !state.Stamp.isEmpty())
                return;
        }
        const QList<TFileStamp> stamp = StampOfDataset(ds, openPath); // outside the lock: it reads the disk
        std::lock_guard lock(FLock);
        TState &state = StateOf(key, openPath);
        if (state.Generation == generation && state.Stamp.isEmpty())
            state.Stamp = stamp;
    }
    // Hands a dataset back: kept while it is current and there is room, else closed.
    void Give(const QString &key, GDALDataset *ds, quint64 generation)
    {
        std::vector<GDALDataset *> closed;
        {
            std::lock_guard lock(FLock);
            auto it = FStates.find(key);
            if (it != FStates.end() && it->second.Generation == generation &&
                it->second.Idle.size() < KEPT_PER_SOURCE && FIdleCount < KEPT_IN_ALL) {
                it->second.Idle.push_back({ds, generation});
                ++FIdleCount;
            } else {
                closed.push_back(ds);
            }
        }
        Close(closed);
    }
    void Forget(const QString &openPath)
    {
        const QString path = PathKey(openPath);
        std::vector<GDALDataset *> stale;
        {
            std::lock_guard lock(FLock);
            for (auto &[key, state] : FStates)
                if (state.PathKey == path)
                    Invalidate(state, stale);
        }
        Close(stale);
    }
    // What a table of the source keeps in memory (its index, its geometries; in of the state) while the source
    // stays current, made by make on the first call. One reader makes it; the others (the bands of one drawing)
    // wait for it instead of reading the table as well.
    template<class T>
    std::shared_ptr<const T> Kept(std::map<QString, std::shared_ptr<const T>> TState::*in, const QString &key,
                                  const QString &table, quint64 generation,
                                  const std::function<std::shared_ptr<const T>()> &make)
    {
        std::lock_guard building(FBuildLock);
        {
            std::lock_guard lock(FLock);
            auto it = FStates.find(key);
            if (it != FStates.end() && it->second.Generation == generation)
                if (auto found = (it->second.*in).find(table); found != (it->second.*in).end())
                    return found->second;
        }
        std::shared_ptr<const T> made = make(); // outside the lock: it reads the whole table
        std::lock_guard lock(FLock);
        auto it = FStates.find(key);
        if (made && it != FStates.end() && it->second.Generation == generation)
            (it->second.*in).emplace(table, made);
        return made;
    }
    // Keeps what a maker of another table made for this one (a drawing's tables are made in one pass).
    template<class T>
    void Put(std::map<QString, std::shared_ptr<const T>> TState::*in, const QString &key, const QString &table,
             quint64 generation, const std::shared_ptr<const T> &made)
    {
        std::lock_guard lock(FLock);
        auto it = FStates.find(key);
        if (made && it != FStates.end() && it->second.Generation == generation)
            (it->second.*in).emplace(table, made);
    }
    // What a table of the source keeps already (null: nothing, or the source is no longer current).
    std::shared_ptr<const TLayerGeometries> Find(const QString &key, const QString &table, quint64 generation)
    {
        std::lock_guard lock(FLock);
        auto it = FStates.find(key);
        if (it == FStates.end() || it->second.Generation != generation)
            return nullptr;
        const auto found = it->second.Geometries.find(table);
        return found == it->second.Geometries.end() ? nullptr : found->second;
    }
    // Whether the source as opened (generation) is still current: its files unchanged as far as known.
    bool Current(const QString &key, quint64 generation)
    {
        std::lock_guard lock(FLock);
        auto it = FStates.find(key);
        return it != FStates.end() && it->second.Generation == generation;
    }
    qint64 OpenedCount()
    {
        std::lock_guard lock(FLock);
        return FOpened;
    }

private:
    TState &StateOf(const QString &key, const QString &openPath)
    {
        TState &state = FStates[key];
        if (state.PathKey.isEmpty())
            state.PathKey = PathKey(openPath);
        return state;
    }
    void Invalidate(TState &state, std::vector<GDALDataset *> &stale)
    {
        for (const TIdle &idle : state.Idle)
            stale.push_back(idle.Dataset);
        FIdleCount -= state.Idle.size();
        state.Idle.clear();
        state.Indexes.clear();
        state.Geometries.clear();
        state.Stamp.clear();
        ++state.Generation;
    }
    static void Close(const std::vector<GDALDataset *> &datasets)
    {
        for (GDALDataset *ds : datasets)
            GDALClose(GDALDataset::ToHandle(ds));
    }

    std::mutex FLock;
    std::mutex FBuildLock;
    std::map<QString, TState> FStates;
    std::size_t FIdleCount = 0;
    qint64 FOpened = 0;
};

} // namespace

// What a kept source hands back.
struct TKeptSource {
    QString Key;
    quint64 Generation = 0;
};

void ForgetOpenSources(const QString &openPath)
{
    if (!openPath.isEmpty())
        TKeptSources::Instance().Forget(openPath);
}

qint64 KeptSourceOpenCount()
{
    return TKeptSources::Instance().OpenedCount();
}

namespace {

// The system the shapefile driver gives each layer of a source the readers keep open, read without searching the
// projection database for the definition that matches the projection file best. The driver reads it at the first
// listing of the source's files or the first feature read; the readers draw and select in the system the source's
// scan found (ScanSource, which opens a source of its own), and the layers' own is of no use to them. Without this,
// every new open of a shapefile searched the database again.
void ReadShapefileSystemsPlainly(GDALDataset *ds)
{
    if (!ds->GetDriver() || QLatin1String(ds->GetDriver()->GetDescription()) != QLatin1String("ESRI Shapefile"))
        return;
    const char *option = "USE_OSR_FIND_MATCHES";
    const char *before = CPLGetThreadLocalConfigOption(option, nullptr);
    const QByteArray saved = before ? QByteArray(before) : QByteArray();
    CPLSetThreadLocalConfigOption(option, "NO");
    const auto restore = qScopeGuard([&] { CPLSetThreadLocalConfigOption(option, before ? saved.constData() : nullptr); });
    for (int i = 0; i < ds->GetLayerCount(); ++i)
        if (OGRLayer *layer = ds->GetLayer(i))
            layer->GetSpatialRef();
}

} // namespace

QString WithoutSecret(QString text, const TSourceAccess &access)
{
    if (access.OpenPath != access.DisplayPath)
        text.replace(access.OpenPath, access.DisplayPath);
    text = WithoutPassword(text);
    if (text.contains(QLatin1String("password"), Qt::CaseInsensitive)) {
        static const QRegularExpression assignment(QStringLiteral("\\bpassword\\s*=\\s*('(?:[^'\\\\]|\\\\.)*'|\\S*)"),
                                                   QRegularExpression::CaseInsensitiveOption);
        text.replace(assignment, QStringLiteral("password=***"));
    }
    // A password quoted on its own; a very short one is left alone, it would hide letters of the reason.
    for (const QString &secret : {access.Password, access.HttpUserPwd.section(QLatin1Char(':'), 1)})
        if (secret.size() >= 4)
            text.replace(secret, QStringLiteral("***"));
    return text;
}

namespace {
// A GML file GDAL opens though it met damage (a file cut short): GDAL's reader stops at the damage before handing
// over the features it parsed in the same block, so the features before the damage are read from a copy in memory
// that ends after the last whole feature and closes the collection. Null when there is no whole feature (or the
// copy does not open either).
GDALDataset *OpenGmlBeforeDamage(const QString &path)
{
    QFile file(path);
    if (file.size() > (qint64(1) << 30) || !file.open(QIODevice::ReadOnly))
        return nullptr;
    const QByteArray bytes = file.readAll();
    // The collection's element: the first that is no declaration, instruction or comment.
    static const QRegularExpression rootTag(QStringLiteral("<([A-Za-z_][\\w.\\-]*(?::[A-Za-z_][\\w.\\-]*)?)[\\s>/]"));
    const QRegularExpressionMatch root = rootTag.match(QString::fromUtf8(bytes.left(65536)));
    if (!root.hasMatch())
        return nullptr;
    // The end of the last whole member ("</gml:featureMember>", "</wfs:member>" ...).
    qsizetype end = -1;
    for (const QByteArray &name : {QByteArray("featureMember>"), QByteArray("member>")}) {
        qsizetype at = bytes.size();
        while ((at = bytes.lastIndexOf(name, at - 1)) > 0) {
            const qsizetype lt = bytes.lastIndexOf('<', at);
            const QByteArray between = lt >= 0 ? bytes.mid(lt + 1, at - lt - 1) : QByteArray();
            if (between.startsWith('/') && !between.contains('>') && !between.contains(' ')) {
                end = std::max(end, at + name.size());
                break;
            }
        }
    }
    if (end <= 0)
        return nullptr;
    const QByteArray copy = bytes.left(end) + "\n</" + root.captured(1).toUtf8() + ">\n";
    static std::atomic<int> copies{0};
    const QByteArray name = "/vsimem/mirel-read-before-damage/" + QByteArray::number(++copies) + "/"
                            + QFileInfo(path).completeBaseName().toUtf8() + ".gml";
    auto *buffer = static_cast<GByte *>(CPLMalloc(size_t(copy.size())));
    std::memcpy(buffer, copy.constData(), size_t(copy.size()));
    VSIFCloseL(VSIFileFromMemBuffer(name.constData(), buffer, vsi_l_offset(copy.size()), TRUE));
    const char *const drivers[] = {"GML", nullptr};
    GDALDataset *ds = GDALDataset::FromHandle(
        GDALOpenEx(name.constData(), GDAL_OF_VECTOR | GDAL_OF_READONLY, drivers, nullptr, nullptr));
    if (!ds || ds->GetLayerCount() == 0) {
        if (ds)
            GDALClose(GDALDataset::ToHandle(ds));
        VSIUnlink(name.constData());
        return nullptr;
    }
    return ds;
}
} // namespace

TGdalSource::TGdalSource(const TSourceAccess &access, bool kept, const QString &table)
{
    InitGdal();
    TQuietGdal quiet;
    if (kept && IsLocalSource(access)) {
        FKept = std::make_unique<TKeptSource>();
        FKept->Key = PathKey(access.OpenPath) + QLatin1Char('\n') + access.Drivers.join(QLatin1Char(','));
        FDataset = TKeptSources::Instance().Take(FKept->Key, access.OpenPath, table, FKept->Generation);
        if (FDataset)
            return;
    }
    QList<QByteArray> drivers;
    for (const QString &d : access.Drivers)
        drivers << Utf8(d);
    std::vector<const char *> allowed;
    for (const QByteArray &d : drivers)
        if (GetGDALDriverManager()->GetDriverByName(d.constData()))
            allowed.push_back(d.constData());
    if (!access.Drivers.isEmpty() && allowed.empty())
        FailSource(access.DisplayPath, Tr("no reader for this format is installed"));
    allowed.push_back(nullptr);
    const QByteArray path = Utf8(access.OpenPath);
    THttpAuthScope auth(access);
    // Nothing is written beside the data while they are read.
    const bool immutable = IsLocalSource(access) && IsWriteAheadDatabase(access.OpenPath)
                           && !QFileInfo::exists(access.OpenPath + QStringLiteral("-wal"));
    const char *const immutableOptions[] = {"IMMUTABLE=YES", nullptr};
    FDataset = GDALDataset::FromHandle(GDALOpenEx(path.constData(), GDAL_OF_VECTOR | GDAL_OF_READONLY,
                                                  access.Drivers.isEmpty() ? nullptr : allowed.data(),
                                                  immutable ? immutableOptions : nullptr, nullptr));
    if (!FDataset) {
        QString reason = TQuietGdal::Message();
        // A connection text may hold the password; GDAL's message may repeat it: the server's reason is kept, the
        // password never.
        reason = WithoutSecret(reason, access);
        FailSource(access.DisplayPath, reason.isEmpty() ? Tr("the source is in no format this system reads, or it is damaged") : reason);
    }
    if (CPLGetLastErrorType() >= CE_Failure) {
        FOpenProblem = WithoutSecret(TQuietGdal::Message(), access);
        if (IsLocalSource(access) && FDataset->GetDriver()
            && EQUAL(FDataset->GetDriver()->GetDescription(), "GML"))
            if (GDALDataset *before = OpenGmlBeforeDamage(access.OpenPath)) {
                GDALClose(GDALDataset::ToHandle(FDataset));
                FDataset = before;
            }
    }
    if (FKept) {
        ReadShapefileSystemsPlainly(FDataset);
        TKeptSources::Instance().Opened(FKept->Key, access.OpenPath, FDataset, FKept->Generation);
    }
}

TGdalSource::~TGdalSource()
{
    if (!FDataset)
        return;
    if (!FKept) {
        GDALClose(GDALDataset::ToHandle(FDataset));
        return;
    }
    // The next user finds the layers as a new dataset has them.
    for (OGRLayer *layer : std::as_const(FUsedLayers)) {
        layer->SetSpatialFilter(nullptr);
        layer->SetAttributeFilter(nullptr);
        layer->SetIgnoredFields(nullptr);
        layer->ResetReading();
    }
    TKeptSources::Instance().Give(FKept->Key, FDataset, FKept->Generation);
}

OGRLayer *TGdalSource::layer(const QString &name) const
{
    OGRLayer *layer = FDataset->GetLayerByName(Utf8(name).constData());
    if (layer && FKept && !FUsedLayers.contains(layer))
        FUsedLayers << layer;
    return layer;
}

std::shared_ptr<const TBoxIndex> TGdalSource::LayerIndex(const QString &layerName,
                                                         const std::function<std::shared_ptr<const TBoxIndex>()> &make)
{
    if (!FKept)
        return make();
    return TKeptSources::Instance().Kept(&TKeptSources::TState::Indexes, FKept->Key, layerName, FKept->Generation, make);
}

void TGdalSource::PutLayerGeometries(const QString &key, const std::shared_ptr<const TLayerGeometries> &made)
{
    if (FKept)
        TKeptSources::Instance().Put(&TKeptSources::TState::Geometries, FKept->Key, key, FKept->Generation, made);
}

std::shared_ptr<const TLayerGeometries> TGdalSource::FindLayerGeometries(const QString &key) const
{
    return FKept ? TKeptSources::Instance().Find(FKept->Key, key, FKept->Generation) : nullptr;
}

bool TGdalSource::Current() const
{
    return FKept && TKeptSources::Instance().Current(FKept->Key, FKept->Generation);
}

QString TGdalSource::KeptKey() const
{
    return FKept ? FKept->Key : QString();
}

std::shared_ptr<const TLayerGeometries> TGdalSource::LayerGeometries(
    const QString &key, const std::function<std::shared_ptr<const TLayerGeometries>()> &make)
{
    if (!FKept)
        return nullptr;
    return TKeptSources::Instance().Kept(&TKeptSources::TState::Geometries, FKept->Key, key, FKept->Generation, make);
}

// ---------------------------------------------------------------------------------------------------------------
// Kept geometries

namespace {

std::atomic<qint64> KeptGeometryBytes{0};

} // namespace

TLayerGeometries::TLayerGeometries() = default;

TLayerGeometries::~TLayerGeometries()
{
    KeptGeometryBytes -= Bytes;
}

namespace {
// The flags of a kept ring's point count: it starts a new part (a polygon of several, a line or a point of
// several); its last point, the same as its first, is not kept.
constexpr quint32 RING_NEW_PART = 0x80000000u, RING_CLOSED = 0x40000000u, RING_POINTS = 0x3FFFFFFFu;
// Coordinates are kept in blocks of this many numbers (a feature of more gets a block of its own).
constexpr std::size_t KEPT_BLOCK = 1 << 16;
constexpr quint8 KEPT_WHOLE = 255;
} // namespace

struct TGeometryScratch {
    OGRPoint Point;
    OGRLineString Line;
    OGRPolygon Polygon;
    OGRMultiPoint MultiPoint;
    OGRMultiLineString MultiLine;
    OGRMultiPolygon MultiPolygon;
};

std::unique_ptr<TGeometryScratch, void (*)(TGeometryScratch *)> MakeGeometryScratch()
{
    return {new TGeometryScratch, [](TGeometryScratch *s) { delete s; }};
}

void TLayerGeometries::Expect(qint64 count)
{
    if (count <= 0 || count > qint64(RING_POINTS))
        return;
    const auto n = std::size_t(count);
    Boxes.reserve(n);
    FKinds.reserve(n);
    FFirstRing.reserve(n + 1);
    FCoordinates.reserve(n);
    FRings.reserve(n);
}

double *TLayerGeometries::Coordinates(std::size_t count)
{
    if (count > FBlockLeft) {
        const std::size_t size = std::max(count, KEPT_BLOCK);
        if (!Reserve(qint64(size * sizeof(double))))
            return nullptr;
        FBlocks.emplace_back(new double[size]);
        FFree = FBlocks.back().get();
        FBlockLeft = size;
    }
    return FFree;
}

bool TLayerGeometries::Add(const TBoxIndex::TBox &box, OGRGeometry *geometry)
{
    std::unique_ptr<OGRGeometry> g(geometry);
    if (FFirstRing.empty())
        FFirstRing.push_back(0);
    if (FRings.size() > RING_POINTS || Boxes.size() >= RING_POINTS)
        return false;
    quint8 kind = 0;
    // The rings (lines, points) of a compact one, with whether each starts a part.
    struct TRing {
        const OGRSimpleCurve *Curve;
        const OGRPoint *Point;
        bool NewPart;
    };
    thread_local std::vector<TRing> rings;
    rings.clear();
    if (g) {
        const OGRwkbGeometryType flat = wkbFlatten(g->getGeometryType());
        bool plain = !g->IsEmpty() && g->getCoordinateDimension() == 2 && !g->IsMeasured() && flat >= wkbPoint
                     && flat <= wkbMultiPolygon;
        const auto polygon = [&](const OGRPolygon *p) {
            if (p->IsEmpty())
                plain = false;
            for (int r = 0; plain && r <= p->getNumInteriorRings(); ++r) {
                const OGRLinearRing *ring = r == 0 ? p->getExteriorRing() : p->getInteriorRing(r - 1);
                if (!ring || ring->getNumPoints() == 0)
                    plain = false;
                else
                    rings.push_back({ring, nullptr, r == 0});
            }
        };
        if (plain) {
            switch (flat) {
            case wkbPoint:
                rings.push_back({nullptr, g->toPoint(), true});
                break;
            case wkbLineString:
                rings.push_back({g->toLineString(), nullptr, true});
                break;
            case wkbPolygon:
                polygon(g->toPolygon());
                break;
            case wkbMultiPoint:
                for (const OGRPoint *p : *g->toMultiPoint()) {
                    if (p->IsEmpty())
                        plain = false;
                    rings.push_back({nullptr, p, true});
                }
                break;
            case wkbMultiLineString:
                for (const OGRLineString *l : *g->toMultiLineString()) {
                    if (l->IsEmpty())
                        plain = false;
                    rings.push_back({l, nullptr, true});
                }
                break;
            default:
                for (const OGRPolygon *p : *g->toMultiPolygon())
                    if (plain)
                        polygon(p);
                break;
            }
        }
        kind = plain ? quint8(flat) : KEPT_WHOLE;
    }
    qint64 bytes = qint64(sizeof(TBoxIndex::TBox) + sizeof(quint8) + sizeof(quint32) + sizeof(const double *));
    const double *first = nullptr;
    if (kind == KEPT_WHOLE) {
        bytes += 2 * qint64(g->WkbSize()) + 96;
    } else if (kind != 0) {
        std::size_t numbers = 0;
        for (const TRing &r : rings)
            numbers += r.Point ? 2 : 2 * std::size_t(r.Curve->getNumPoints());
        bytes += qint64(rings.size() * sizeof(quint32));
        if (numbers > 2 * std::size_t(RING_POINTS))
            return false;
        if (!Reserve(bytes))
            return false;
        double *xy = Coordinates(numbers);
        if (!xy) {
            KeptGeometryBytes -= bytes;
            Bytes -= bytes;
            return false;
        }
        first = xy;
        for (const TRing &r : rings) {
            quint32 count = 1;
            if (r.Point) {
                *xy++ = r.Point->getX();
                *xy++ = r.Point->getY();
            } else {
                const int n = r.Curve->getNumPoints();
                r.Curve->getPoints(reinterpret_cast<OGRRawPoint *>(xy), nullptr);
                count = quint32(n);
                // A closed ring keeps its last point once, as its first.
                if (n >= 3 && xy[0] == xy[2 * (n - 1)] && xy[1] == xy[2 * (n - 1) + 1])
                    count = quint32(n - 1) | RING_CLOSED;
                xy += 2 * (count & RING_POINTS);
            }
            FRings.push_back(count | (r.NewPart ? RING_NEW_PART : 0));
        }
        FBlockLeft -= std::size_t(xy - first);
        FFree = xy;
        bytes = 0; // taken
    }
    if (bytes && !Reserve(bytes))
        return false;
    Boxes.push_back(box);
    FKinds.push_back(kind);
    FCoordinates.push_back(first);
    FFirstRing.push_back(quint32(FRings.size()));
    if (kind == KEPT_WHOLE)
        FWhole.emplace_back(quint32(Boxes.size() - 1), std::move(g));
    return true;
}

namespace {

// Sets a line's points from kept coordinates (its last one again when the ring is closed).
void SetKeptPoints(OGRSimpleCurve &curve, quint32 ring, const double *&xy)
{
    const int n = int(ring & RING_POINTS);
    curve.setPoints(n, reinterpret_cast<const OGRRawPoint *>(xy));
    if (ring & RING_CLOSED)
        curve.addPoint(xy[0], xy[1]);
    xy += 2 * n;
}

// A collection (or a polygon's rings) of exactly count members, the members it has kept for their room.
template<class TCollection, class TMember>
void KeepMembers(TCollection &c, int count)
{
    while (c.getNumGeometries() > count)
        c.removeGeometry(c.getNumGeometries() - 1, TRUE);
    while (c.getNumGeometries() < count)
        c.addGeometryDirectly(new TMember);
}

void SetKeptPolygon(OGRPolygon &p, const quint32 *ring, const quint32 *end, const double *&xy)
{
    const int count = int(end - ring);
    int have = p.getExteriorRing() ? p.getNumInteriorRings() + 1 : 0;
    while (have > count)
        p.removeRing(--have, true);
    while (have < count) {
        p.addRingDirectly(new OGRLinearRing);
        ++have;
    }
    for (int r = 0; r < count; ++r)
        SetKeptPoints(r == 0 ? *p.getExteriorRing() : *p.getInteriorRing(r - 1), ring[r], xy);
}

} // namespace

const OGRGeometry *TLayerGeometries::Geometry(std::size_t i, TGeometryScratch &s) const
{
    const quint8 kind = FKinds[i];
    if (kind == 0)
        return nullptr;
    if (kind == KEPT_WHOLE) {
        const auto it = std::lower_bound(FWhole.begin(), FWhole.end(), quint32(i),
                                         [](const auto &w, quint32 at) { return w.first < at; });
        return it != FWhole.end() && it->first == i ? it->second.get() : nullptr;
    }
    const quint32 *ring = FRings.data() + FFirstRing[i], *end = FRings.data() + FFirstRing[i + 1];
    const double *xy = FCoordinates[i];
    switch (kind) {
    case wkbPoint:
        s.Point.setX(xy[0]);
        s.Point.setY(xy[1]);
        return &s.Point;
    case wkbLineString:
        SetKeptPoints(s.Line, *ring, xy);
        return &s.Line;
    case wkbPolygon:
        SetKeptPolygon(s.Polygon, ring, end, xy);
        return &s.Polygon;
    case wkbMultiPoint: {
        const int n = int(end - ring);
        KeepMembers<OGRMultiPoint, OGRPoint>(s.MultiPoint, n);
        for (int k = 0; k < n; ++k, xy += 2) {
            OGRPoint *p = s.MultiPoint.getGeometryRef(k);
            p->setX(xy[0]);
            p->setY(xy[1]);
        }
        return &s.MultiPoint;
    }
    case wkbMultiLineString: {
        const int n = int(end - ring);
        KeepMembers<OGRMultiLineString, OGRLineString>(s.MultiLine, n);
        for (int k = 0; k < n; ++k)
            SetKeptPoints(*s.MultiLine.getGeometryRef(k), ring[k], xy);
        return &s.MultiLine;
    }
    default: {
        int parts = 0;
        for (const quint32 *r = ring; r < end; ++r)
            parts += (*r & RING_NEW_PART) != 0;
        KeepMembers<OGRMultiPolygon, OGRPolygon>(s.MultiPolygon, parts);
        const quint32 *r = ring;
        for (int k = 0; k < parts; ++k) {
            const quint32 *next = r + 1;
            while (next < end && !(*next & RING_NEW_PART))
                ++next;
            SetKeptPolygon(*s.MultiPolygon.getGeometryRef(k), r, next, xy);
            r = next;
        }
        return &s.MultiPolygon;
    }
    }
}

void TLayerGeometries::Drop()
{
    std::vector<TBoxIndex::TBox>().swap(Boxes);
    std::vector<QByteArray>().swap(Styles);
    std::vector<quint8>().swap(FKinds);
    std::vector<quint32>().swap(FFirstRing);
    std::vector<quint32>().swap(FRings);
    std::vector<const double *>().swap(FCoordinates);
    std::vector<std::unique_ptr<double[]>>().swap(FBlocks);
    FBlockLeft = 0;
    FFree = nullptr;
    FWhole.clear();
    FWhole.shrink_to_fit();
    KeptGeometryBytes -= Bytes;
    Bytes = 0;
}

qint64 TLayerGeometries::Room()
{
    // What all kept geometries may take: an eighth of the memory available when a table's are made, at most 1 GB.
    static constexpr qint64 MOST = qint64(1) << 30;
    const qint64 available = AvailableMemory();
    return (available < 0 ? MOST / 4 : std::min(MOST, available / 8)) - KeptGeometryBytes.load();
}

void KeptGeometryUse(qint64 &limit, qint64 &used)
{
    used = KeptGeometryBytes.load();
    limit = std::max<qint64>(TLayerGeometries::Room() + used, 1);
}

bool TLayerGeometries::Reserve(qint64 bytes)
{
    if (Bytes == 0)
        Limit = Room() + KeptGeometryBytes.load();
    if (KeptGeometryBytes.load() + bytes > Limit)
        return false;
    KeptGeometryBytes += bytes;
    Bytes += bytes;
    return true;
}

// ---------------------------------------------------------------------------------------------------------------
// In-memory spatial index

namespace {

// The cell of a coordinate along one side of the grid: the first or the last one for a coordinate beyond the grid,
// the first for one that is no number.
int GridCell(double v, double origin, double size, int count)
{
    const double c = std::floor((v - origin) / size);
    return c >= 0 ? (c < count ? int(c) : count - 1) : 0;
}

bool FiniteBox(const TBoxIndex::TBox &b)
{
    return std::isfinite(b.MinX) && std::isfinite(b.MinY) && std::isfinite(b.MaxX) && std::isfinite(b.MaxY);
}

} // namespace

TBoxIndex::TBoxIndex(std::vector<TBox> boxes)
    : FBoxes(std::move(boxes))
{
    if (FBoxes.empty())
        return;
    // The grid spans the boxes of finite coordinates; a box with a coordinate that is no number or infinite (a
    // damaged geometry) has no place in it and is met by every query, as a scan of every box would meet it.
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    bool any = false;
    for (const TBox &b : FBoxes) {
        if (!FiniteBox(b))
            continue;
        if (!any) {
            x1 = b.MinX, y1 = b.MinY, x2 = b.MaxX, y2 = b.MaxY;
            any = true;
        }
        x1 = std::min(x1, b.MinX), y1 = std::min(y1, b.MinY);
        x2 = std::max(x2, b.MaxX), y2 = std::max(y2, b.MaxY);
    }
    // About four boxes a cell.
    const int side = std::clamp(int(std::sqrt(double(FBoxes.size()) / 4)), 1, 1024);
    FNX = FNY = side;
    FX0 = x1, FY0 = y1;
    FCellW = x2 > x1 ? (x2 - x1) / FNX : 1;
    FCellH = y2 > y1 ? (y2 - y1) / FNY : 1;
    FCells.resize(size_t(FNX) * FNY);
    for (qint32 i = 0; i < qint32(FBoxes.size()); ++i) {
        const TBox &b = FBoxes[size_t(i)];
        if (!FiniteBox(b)) {
            FLarge.push_back(i);
            continue;
        }
        const int cx1 = GridCell(b.MinX, FX0, FCellW, FNX), cx2 = GridCell(b.MaxX, FX0, FCellW, FNX);
        const int cy1 = GridCell(b.MinY, FY0, FCellH, FNY), cy2 = GridCell(b.MaxY, FY0, FCellH, FNY);
        if (cx2 < cx1 || cy2 < cy1 || qint64(cx2 - cx1 + 1) * (cy2 - cy1 + 1) > 64) {
            FLarge.push_back(i);
            continue;
        }
        for (int cy = cy1; cy <= cy2; ++cy)
            for (int cx = cx1; cx <= cx2; ++cx)
                FCells[size_t(cy) * FNX + cx].push_back(i);
    }
}

std::vector<qint64> TBoxIndex::Query(double minX, double minY, double maxX, double maxY) const
{
    std::vector<qint64> fids;
    if (FBoxes.empty())
        return fids;
    const auto meets = [&](const TBox &b) {
        return b.MaxX >= minX && b.MinX <= maxX && b.MaxY >= minY && b.MinY <= maxY;
    };
    if (maxX >= FX0 && maxY >= FY0 && minX <= FX0 + FCellW * FNX && minY <= FY0 + FCellH * FNY) {
        const int cx1 = GridCell(minX, FX0, FCellW, FNX), cx2 = GridCell(maxX, FX0, FCellW, FNX);
        const int cy1 = GridCell(minY, FY0, FCellH, FNY), cy2 = GridCell(maxY, FY0, FCellH, FNY);
        for (int cy = cy1; cy <= cy2; ++cy)
            for (int cx = cx1; cx <= cx2; ++cx)
                for (const qint32 i : FCells[size_t(cy) * FNX + cx])
                    if (meets(FBoxes[size_t(i)]))
                        fids.push_back(FBoxes[size_t(i)].Fid);
    }
    for (const qint32 i : FLarge)
        if (meets(FBoxes[size_t(i)]))
            fids.push_back(FBoxes[size_t(i)].Fid);
    std::sort(fids.begin(), fids.end());
    fids.erase(std::unique(fids.begin(), fids.end()), fids.end());
    return fids;
}

// ---------------------------------------------------------------------------------------------------------------

namespace {

// The tables of a GeoPackage whose geometry names a system (srs_id) that the file does not define, with that id.
// Raises ESourceError naming path when the GeoPackage's own tables cannot be read.
QMap<QString, qint64> UndefinedGeoPackageSystems(GDALDataset *ds, const QString &path)
{
    QMap<QString, qint64> undefined;
    if (!ds->GetDriver() || QLatin1String(ds->GetDriver()->GetDescription()) != QLatin1String("GPKG"))
        return undefined;
    TQuietGdal quiet;
    OGRLayer *rows = ds->ExecuteSQL("SELECT table_name, srs_id FROM gpkg_geometry_columns WHERE srs_id NOT IN "
                                    "(SELECT srs_id FROM gpkg_spatial_ref_sys)",
                                    nullptr, nullptr);
    if (!rows)
        return undefined;
    const auto release = qScopeGuard([&] { ds->ReleaseResultSet(rows); });
    while (OGRFeature *row = ReadNextFeature(rows, path, QStringLiteral("gpkg_geometry_columns"))) {
        undefined.insert(QString::fromUtf8(row->GetFieldAsString(0)).toLower(), row->GetFieldAsInteger64(1));
        OGRFeature::DestroyFeature(row);
    }
    return undefined;
}

// What a layer's system reads as: its EPSG code and the system it declares.
struct TLayerSystems {
    qint32 Epsg = 0;
    TDeclaredSystem Declared;
};

// The answers by the text of a shapefile's projection file. The driver searches the EPSG database for the text of
// every shapefile it opens (a costly search), and a project's folders commonly hold the same text many times; the
// same text gives the same answer within one run.
// A text being identified by one thread is waited for by the others (sources scanned at once), not identified
// again by each.
std::mutex ShapeSystemsLock;
std::condition_variable ShapeSystemsFound;
QHash<QByteArray, TLayerSystems> ShapeSystems;
QSet<QByteArray> ShapeSystemsPending;
constexpr qsizetype MaxShapeSystems = 4096;

// The text of the projection file of a layer of a shapefile source on disk, found as the driver finds it (beside
// the layer's .shp, ".prj" before ".PRJ"); null when the layer is not such a file or has no projection file.
QByteArray ShapefileProjectionText(GDALDataset *ds, const TSourceAccess &access, const QString &layerName)
{
    if (!ds->GetDriver() || QLatin1String(ds->GetDriver()->GetDescription()) != QLatin1String("ESRI Shapefile"))
        return {};
    const QFileInfo open(access.OpenPath);
    QString base;
    if (open.isDir()) {
        const QDir dir(access.OpenPath);
        for (const QString &suffix : {QStringLiteral(".shp"), QStringLiteral(".SHP")})
            if (QFileInfo(dir.filePath(layerName + suffix)).isFile()) {
                base = dir.filePath(layerName);
                break;
            }
    } else if (open.isFile() && open.completeBaseName() == layerName
               && open.suffix().compare(QLatin1String("shp"), Qt::CaseInsensitive) == 0) {
        base = open.dir().filePath(layerName);
    }
    if (base.isEmpty())
        return {};
    for (const QString &suffix : {QStringLiteral(".prj"), QStringLiteral(".PRJ")}) {
        QFile prj(base + suffix);
        if (prj.open(QIODevice::ReadOnly)) {
            const QByteArray text = prj.readAll();
            return text.isNull() ? QByteArray("") : text;
        }
    }
    return {};
}

// The layer's systems; those of a shapefile from the answers by its projection file's text when it was met before.
TLayerSystems LayerSystemsOf(GDALDataset *ds, OGRLayer *layer, const TSourceAccess &access, const QString &layerName)
{
    const QByteArray key = ShapefileProjectionText(ds, access, layerName);
    if (!key.isNull()) {
        std::unique_lock<std::mutex> lock(ShapeSystemsLock);
        ShapeSystemsFound.wait(lock, [&] { return !ShapeSystemsPending.contains(key); });
        if (const auto found = ShapeSystems.constFind(key); found != ShapeSystems.constEnd())
            return *found;
        ShapeSystemsPending.insert(key);
    }
    // The waiting threads go on whatever happens here.
    const auto finish = [&](const TLayerSystems *systems) {
        if (key.isNull())
            return;
        const std::lock_guard<std::mutex> lock(ShapeSystemsLock);
        ShapeSystemsPending.remove(key);
        if (systems) {
            if (ShapeSystems.size() >= MaxShapeSystems)
                ShapeSystems.clear();
            ShapeSystems.insert(key, *systems);
        }
        ShapeSystemsFound.notify_all();
    };
    TLayerSystems systems;
    try {
        systems.Epsg = EpsgOf(layer->GetSpatialRef());
        systems.Declared = DeclaredSystemOf(layer->GetSpatialRef());
    } catch (...) {
        finish(nullptr);
        throw;
    }
    finish(&systems);
    return systems;
}

} // namespace

namespace {
// Whether a DGN 7 file holds its end-of-design mark (two FF bytes) after its last element: a file cut short does not.
bool DgnEndsWhole(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return true;
    const QByteArray bytes = f.readAll();
    qsizetype at = 0;
    while (at + 4 <= bytes.size()) {
        if (quint8(bytes[at]) == 0xFF && quint8(bytes[at + 1]) == 0xFF)
            return true;
        // Each element: its type and level, then the count of the 16-bit words that follow.
        const qsizetype words = quint8(bytes[at + 2]) | (quint8(bytes[at + 3]) << 8);
        at += 4 + words * 2;
    }
    return at + 2 <= bytes.size() && quint8(bytes[at]) == 0xFF && quint8(bytes[at + 1]) == 0xFF;
}
} // namespace

QList<TFoundTable> ScanSource(const TSourceAccess &access, QStringList *skipped, bool keepOpen, QStringList *damaged,
                              TScanProgress *progress)
{
    QSet<QString> skippedLayers; // of a folder of shapefiles: the files left out, by layer name
    const bool connection = access.OpenPath.startsWith(QLatin1String("PG:"), Qt::CaseInsensitive)
        || access.OpenPath.startsWith(QLatin1String("WFS:"), Qt::CaseInsensitive);
    const bool remote = access.OpenPath.startsWith(QLatin1String("WFS:"), Qt::CaseInsensitive)
        || access.OpenPath.contains(QLatin1String("://"));
    const bool shapefiles = access.Drivers == QStringList{QStringLiteral("ESRI Shapefile")};
    if (!connection) {
        const QFileInfo info(access.OpenPath);
        if (access.OpenPath.isEmpty() || !info.exists())
            FailSource(access.DisplayPath, Tr("the file or folder does not exist"));
        if (info.isDir()) {
            const QDir dir(access.OpenPath);
            // The folder is listed once: its shapefiles and their projection files are found in that list.
            const QStringList files = dir.entryList(QDir::Files);
            if (files.isEmpty())
                FailSource(access.DisplayPath, Tr("the folder is empty"));
            if (shapefiles) {
                QStringList shps;
                for (const QString &name : files)
                    if (name.endsWith(QLatin1String(".shp"), Qt::CaseInsensitive))
                        shps << name;
                if (shps.isEmpty())
                    FailSource(access.DisplayPath, Tr("the folder holds no shapefiles"));
                // A file that cannot be read leaves the folder's other files readable.
                QStringList reasons;
                for (const QString &shp : shps) {
                    try {
                        CheckShapefile(dir.filePath(shp), &files);
                    } catch (const ESourceError &e) {
                        skippedLayers.insert(QFileInfo(shp).completeBaseName().toLower());
                        reasons << e.Message();
                    }
                }
                if (skippedLayers.size() == shps.size())
                    FailSource(access.DisplayPath, reasons.join(QStringLiteral("; ")));
                if (skipped)
                    *skipped << reasons;
            }
        } else if (shapefiles) {
            if (info.suffix().compare(QLatin1String("shp"), Qt::CaseInsensitive) != 0)
                FailSource(access.DisplayPath, Tr("the file is no shapefile (.shp)"));
            CheckShapefile(access.OpenPath);
        } else if (info.size() == 0) {
            FailSource(access.DisplayPath, Tr("the file is empty"));
        } else if (info.suffix().compare(QLatin1String("gpkg"), Qt::CaseInsensitive) == 0) {
            QFile f(access.OpenPath);
            if (!f.open(QIODevice::ReadOnly) || !f.read(16).startsWith("SQLite format 3"))
                FailSource(access.DisplayPath, Tr("the file is no GeoPackage (it holds no SQLite database)"));
        }
    }

    THttpAuthScope auth(access);
    // A kept source's shapefile layers read their systems without the projection database's search for the best
    // match (ReadShapefileSystemsPlainly), which once made keeping a project's 150 folders open six times as slow.
    TGdalSource source(access, keepOpen);
    GDALDataset *ds = source.dataset();
    if (damaged && !source.OpenProblem().isEmpty())
        *damaged << source.OpenProblem();
    TQuietGdal quiet;
    QList<TFoundTable> tables;
    if (ds->GetLayerCount() == 0)
        FailSource(access.DisplayPath, Tr("the source holds no tables"));
    const QMap<QString, qint64> undefinedSystems = UndefinedGeoPackageSystems(ds, access.DisplayPath);
    for (int i = 0; i < ds->GetLayerCount(); ++i) {
        OGRLayer *layer = ds->GetLayer(i);
        const QString layerName = QString::fromUtf8(layer->GetName());
        if (skippedLayers.contains(layerName.toLower()))
            continue;
        OGRFeatureDefn *defn = layer->GetLayerDefn();
        QList<TDataField> fields;
        for (int f = 0; f < defn->GetFieldCount(); ++f)
            fields << FieldOf(defn->GetFieldDefn(f));
        const TLayerSystems systems = LayerSystemsOf(ds, layer, access, layerName);
        const qint32 epsg = systems.Epsg;
        TDeclaredSystem declared = systems.Declared;
        if (const auto undefined = undefinedSystems.constFind(layerName.toLower()); undefined != undefinedSystems.constEnd())
            declared = {0, Tr("srs_id %1, which the GeoPackage does not define").arg(*undefined)};
        if (!access.Cad) {
            TFoundTable t;
            t.Source.Access = access;
            t.Source.LayerName = layerName;
            t.Name = layerName;
            t.Caption = layerName;
            t.Epsg = epsg;
            t.CsID = declared.Id;
            t.UnknownSystem = declared.Unreadable;
            t.Fields = fields;
            t.GeometryType = GeometryTypeOf(layer->GetGeomType());
            if (t.GeometryType == GEOMTYPE_NONE && defn->GetGeomFieldCount() > 0) {
                // A layer of any geometry: by its first feature that has one.
                layer->ResetReading();
                const auto rewind = qScopeGuard([&] { layer->ResetReading(); });
                while (OGRFeature *feature = ReadNextFeature(layer, access.DisplayPath, layerName)) {
                    const OGRGeometry *g = feature->GetGeometryRef();
                    const qint32 type = g ? GeometryTypeOf(g->getGeometryType()) : GEOMTYPE_NONE;
                    OGRFeature::DestroyFeature(feature);
                    if (type != GEOMTYPE_NONE) {
                        t.GeometryType = type;
                        break;
                    }
                }
            }
            // A server's table is not counted here: the count is a request of its own that a slow or silent server
            // holds, and connecting needs only the server's description of its tables.
            t.Count = remote ? -1 : CountFeatures(layer, access.DisplayPath, layerName);
            tables << t;
            continue;
        }
        // Drawings: one table per layer (level) and kind of element, in the order met.
        const QByteArray layerField = Utf8(access.CadLayerField);
        QMap<QString, qint32> index; // layer + kind -> position in tables
        std::map<std::pair<qint32, std::string>, qint32> met; // the same by the layer's text as the file has it
        const int layerFieldIndex = defn->GetFieldIndex(layerField.constData());
        // The whole count, where the reader knows it without a pass of its own (a DGN's element index), for the
        // progress shown.
        const GIntBig whole = progress ? layer->GetFeatureCount(FALSE) : -1;
        qint64 read = 0;
        layer->ResetReading();
        CPLErrorReset();
        while (OGRFeature *feature = layer->GetNextFeature()) {
            if (progress && (++read & 1023) == 0) {
                progress->Read = read;
                if (whole > 0)
                    progress->Percent = qint32(std::min<GIntBig>(99, read * 100 / whole));
                if (progress->Cancelled) {
                    OGRFeature::DestroyFeature(feature);
                    layer->ResetReading();
                    FailSource(access.DisplayPath, Tr("the reading was cancelled"));
                }
            }
            const qint32 kind = CadKindOf(feature);
            const std::string raw = layerFieldIndex >= 0 ? feature->GetFieldAsString(layerFieldIndex) : "";
            OGRFeature::DestroyFeature(feature);
            if (kind == 0)
                continue;
            if (const auto known = met.find({kind, raw}); known != met.end()) {
                ++tables[known->second].Count;
                continue;
            }
            const QString value = QString::fromStdString(raw);
            const QString key = value + QLatin1Char('\n') + QString::number(kind);
            auto it = index.find(key);
            if (it == index.end()) {
                static const char *suffix[] = {"", "_P", "_L", "_A", "_T"};
                TFoundTable t;
                t.Source.Access = access;
                t.Source.LayerName = layerName;
                t.Source.CadValue = value;
                t.Source.CadKind = kind;
                t.Source.TextTable = kind == 4;
                t.Name = value + QString::fromLatin1(suffix[kind]);
                t.Caption = value;
                t.Epsg = epsg;
                t.CsID = declared.Id;
                t.UnknownSystem = declared.Unreadable;
                t.Fields = fields;
                if (kind == 4)
                    AddTextColumns(t.Fields);
                t.GeometryType = kind == 4 ? GEOMTYPE_POINT : kind;
                it = index.insert(key, qint32(tables.size()));
                tables << t;
            }
            met.emplace(std::pair{kind, raw}, *it);
            ++tables[*it].Count;
        }
        if (CPLGetLastErrorType() >= CE_Failure)
            FailSource(access.DisplayPath, Tr("the drawing cannot be read: %1").arg(TQuietGdal::Message()));
        if (damaged && access.CadLayerField == QLatin1String("Level") && !DgnEndsWhole(access.OpenPath))
            *damaged << Tr("its elements do not end in the end-of-design mark: the file is cut short or damaged, and "
                           "only the elements before the damage are read");
    }
    return tables;
}

// ---------------------------------------------------------------------------------------------------------------

namespace {
// How many feature readers are open (drawing frames read through them).
std::atomic<qint64> ReadersOpen{0};
} // namespace

TOgrFeatureReader::TOgrFeatureReader(const TSourceTable &table)
    : FTable(table), FEditLock(EditSourceLock(table.Access.OpenPath)), FSource(table.Access, true, table.LayerName),
      FScratch(MakeGeometryScratch())
{
    ++ReadersOpen;
    auto opened = qScopeGuard([] { --ReadersOpen; }); // a reader that fails to open is not counted
    THttpAuthScope auth(FTable.Access);
    FLayer = FSource.layer(table.LayerName);
    if (!FLayer)
        FailSource(table.Access.DisplayPath, Tr("the table \"%1\" does not exist").arg(table.LayerName));
    FLayer->ResetReading();
    opened.dismiss();
}

TOgrFeatureReader::~TOgrFeatureReader()
{
    --ReadersOpen;
    if (FFeature)
        OGRFeature::DestroyFeature(FFeature);
    ReleaseOrdered();
}

void TOgrFeatureReader::ReleaseOrdered()
{
    QReadLocker editLock(FEditLock);
    if (FOrdered)
        FSource.dataset()->ReleaseResultSet(FOrdered);
    FOrdered = nullptr;
}

void TOgrFeatureReader::FindRtree()
{
    GDALDataset *ds = FSource.dataset();
    if (!ds->GetDriver() || QLatin1String(ds->GetDriver()->GetDescription()) != QLatin1String("GPKG") ||
        !*FLayer->GetFIDColumn() || !*FLayer->GetGeometryColumn())
        return;
    const QString rtree = QStringLiteral("rtree_%1_%2").arg(QString::fromUtf8(FLayer->GetName()),
                                                           QString::fromUtf8(FLayer->GetGeometryColumn()));
    QString literal = rtree;
    literal.replace(QLatin1Char('\''), QLatin1String("''"));
    TQuietGdal quiet;
    if (OGRLayer *found = ds->ExecuteSQL(
            Utf8(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = '%1'").arg(literal))
                .constData(),
            nullptr, nullptr)) {
        if (OGRFeature *row = found->GetNextFeature()) {
            FRtree = rtree;
            OGRFeature::DestroyFeature(row);
        }
        ds->ReleaseResultSet(found);
    }
}

namespace {

// The file of a shapefile layer and its spatial index file; empty when the layer is no shapefile's.
QString ShapefileOf(GDALDataset *ds, const QString &openPath, const QString &layerName)
{
    if (!ds->GetDriver() || QLatin1String(ds->GetDriver()->GetDescription()) != QLatin1String("ESRI Shapefile"))
        return QString();
    const QFileInfo open(openPath);
    if (!open.isDir())
        return open.suffix().compare(QLatin1String("shp"), Qt::CaseInsensitive) == 0 ? open.absoluteFilePath()
                                                                                    : QString();
    const QDir dir(openPath);
    for (const char *ext : {".shp", ".SHP"})
        if (const QString path = dir.filePath(layerName + QLatin1String(ext)); QFileInfo::exists(path))
            return path;
    return QString();
}

// Whether a shapefile has an index GDAL uses (its own .qix, or .sbn).
bool HasShapefileIndex(const QString &shp)
{
    const QString base = shp.left(shp.size() - 4);
    for (const char *ext : {".qix", ".QIX", ".sbn", ".SBN"})
        if (QFileInfo::exists(base + QLatin1String(ext)))
            return true;
    return false;
}

// The boxes of every feature of a layer; raises ESourceError (path, table) when the layer cannot be read through.
std::shared_ptr<const TBoxIndex> ReadBoxIndex(OGRLayer *layer, const QString &path, const QString &table)
{
    std::vector<TBoxIndex::TBox> boxes;
    OGRFeatureDefn *defn = layer->GetLayerDefn();
    QList<QByteArray> names;
    for (int i = 0; i < defn->GetFieldCount(); ++i)
        names << QByteArray(defn->GetFieldDefn(i)->GetNameRef());
    names << QByteArray("OGR_STYLE");
    std::vector<const char *> ignored;
    for (const QByteArray &n : names)
        ignored.push_back(n.constData());
    ignored.push_back(nullptr);
    layer->SetSpatialFilter(nullptr);
    layer->SetIgnoredFields(ignored.data());
    layer->ResetReading();
    const auto restore = qScopeGuard([layer] {
        layer->SetIgnoredFields(nullptr);
        layer->ResetReading();
    });
    while (OGRFeature *feature = ReadNextFeature(layer, path, table)) {
        if (const OGRGeometry *g = feature->GetGeometryRef(); g && !g->IsEmpty()) {
            OGREnvelope e;
            g->getEnvelope(&e);
            boxes.push_back({e.MinX, e.MinY, e.MaxX, e.MaxY, qint64(feature->GetFID())});
        }
        OGRFeature::DestroyFeature(feature);
    }
    return std::make_shared<const TBoxIndex>(std::move(boxes));
}

} // namespace

void TOgrFeatureReader::IndexShapefile()
{
    // Nothing is written beside the user's data: a shapefile without an index file of its own gets one in memory,
    // made once and kept with the open source for every reader of it.
    const QString shp = ShapefileOf(FSource.dataset(), FTable.Access.OpenPath, FTable.LayerName);
    if (shp.isEmpty() || HasShapefileIndex(shp))
        return;
    QReadLocker editLock(FEditLock);
    FIndex = FSource.LayerIndex(FTable.LayerName,
                                [this] { return ReadBoxIndex(FLayer, FTable.Access.DisplayPath, FTable.LayerName); });
}

bool TOgrFeatureReader::MeetsFilter(OGRFeature *feature) const
{
    return MeetsFilter(feature->GetGeometryRef());
}

bool TOgrFeatureReader::MeetsFilter(const OGRGeometry *g) const
{
    if (!g || g->IsEmpty())
        return false;
    OGREnvelope e;
    g->getEnvelope(&e);
    // A box with a coordinate that is no number or infinite (a damaged geometry) is met: the drawing tells it and
    // counts it.
    if (!std::isfinite(e.MinX) || !std::isfinite(e.MinY) || !std::isfinite(e.MaxX) || !std::isfinite(e.MaxY))
        return true;
    if (e.MaxX < FFilter[0] || e.MinX > FFilter[2] || e.MaxY < FFilter[1] || e.MinY > FFilter[3])
        return false;
    if (e.MinX >= FFilter[0] && e.MaxX <= FFilter[2] && e.MinY >= FFilter[1] && e.MaxY <= FFilter[3])
        return true;
    if (wkbFlatten(g->getGeometryType()) == wkbPoint)
        return true;
    OGRLinearRing ring;
    ring.addPoint(FFilter[0], FFilter[1]);
    ring.addPoint(FFilter[2], FFilter[1]);
    ring.addPoint(FFilter[2], FFilter[3]);
    ring.addPoint(FFilter[0], FFilter[3]);
    ring.addPoint(FFilter[0], FFilter[1]);
    OGRPolygon rect;
    rect.addRing(&ring);
    TQuietGdal quiet;
    return g->Intersects(&rect);
}

void TOgrFeatureReader::setSpatialFilter(double hMin, double vMin, double hMax, double vMax)
{
    THttpAuthScope auth(FTable.Access);
    if (!FIndexed) {
        // (A table that cannot be read through for its index is looked at again by the next rectangle.)
        IndexShapefile();
        QReadLocker editLock(FEditLock);
        FindRtree();
        FIndexed = true;
    }
    ReleaseOrdered();
    FUseIndex = bool(FIndex);
    FFilter[0] = qMin(hMin, hMax), FFilter[1] = qMin(vMin, vMax);
    FFilter[2] = qMax(hMin, hMax), FFilter[3] = qMax(vMin, vMax);
    FFiltered = true;
    if (FKept) { // the kept geometries answer it
        FUseIndex = false;
        reset();
        return;
    }
    // A rectangle that holds the table's whole extent (a full view): the table read straight through, each feature
    // still tested against the rectangle, in the same order as through an index and at file speed.
    OGREnvelope all;
    FWhole = FLayer->GetExtent(&all, FALSE) == OGRERR_NONE && all.MinX >= FFilter[0] && all.MaxX <= FFilter[2] &&
             all.MinY >= FFilter[1] && all.MaxY <= FFilter[3];
    if (FWhole) {
        FUseIndex = false;
        FCandidates.clear();
        FLayer->SetSpatialFilter(nullptr);
    } else if (FUseIndex) {
        FLayer->SetSpatialFilter(nullptr);
        FCandidates = FIndex->Query(FFilter[0], FFilter[1], FFilter[2], FFilter[3]);
    } else if (!FRtree.isEmpty()) {
        // Through the R-tree, in the table's order whatever the rectangle (the driver's own filter gives the
        // R-tree's order, or the table's when the rectangle holds the whole table): a part of a view gets its
        // features in the order the whole view has them.
        const auto name = [](const char *n) { return QString::fromUtf8(n).replace(QLatin1Char('"'), QLatin1String("\"\"")); };
        const QString sql =
            QStringLiteral("SELECT * FROM \"%1\" WHERE \"%2\" IN (SELECT id FROM \"%3\" WHERE maxx >= %4 AND minx <= %5 "
                           "AND maxy >= %6 AND miny <= %7)")
                .arg(name(FLayer->GetName()), name(FLayer->GetFIDColumn()), name(Utf8(FRtree).constData()))
                .arg(FFilter[0], 0, 'g', 17).arg(FFilter[2], 0, 'g', 17).arg(FFilter[1], 0, 'g', 17).arg(FFilter[3], 0, 'g', 17);
        FLayer->SetSpatialFilter(nullptr);
        TQuietGdal quiet;
        QReadLocker editLock(FEditLock); // the query starts reading
        FOrdered = FSource.dataset()->ExecuteSQL(Utf8(sql).constData(), nullptr, nullptr);
        if (!FOrdered) // the driver's own filter then
            FLayer->SetSpatialFilterRect(FFilter[0], FFilter[1], FFilter[2], FFilter[3]);
    } else {
        FLayer->SetSpatialFilterRect(qMin(hMin, hMax), qMin(vMin, vMax), qMax(hMin, hMax), qMax(vMin, vMax));
    }
    reset();
}

void TOgrFeatureReader::clearSpatialFilter()
{
    THttpAuthScope auth(FTable.Access);
    FUseIndex = false;
    FWhole = false;
    FFiltered = false;
    ReleaseOrdered();
    FCandidates.clear();
    FLayer->SetSpatialFilter(nullptr);
    reset();
}

void TOgrFeatureReader::reset()
{
    QReadLocker editLock(FEditLock);
    THttpAuthScope auth(FTable.Access);
    if (FFeature) {
        OGRFeature::DestroyFeature(FFeature);
        FFeature = nullptr;
    }
    FNextCandidate = 0;
    FKeptAt = 0;
    FOnKept = false;
    FFailure.clear();
    FLayer->ResetReading();
    if (FOrdered)
        FOrdered->ResetReading();
}

void TOgrFeatureReader::setGeometryOnly(bool on)
{
    FKept = on ? ReadGeometries(FKeepNow) : nullptr;
    if (FKept && (FKept->TooLarge || !FKept->Failure.isEmpty()))
        FKept = nullptr;
    // The rectangle asked so far now applies to what is read.
    if (FFiltered && !FKept)
        setSpatialFilter(FFilter[0], FFilter[1], FFilter[2], FFilter[3]);
    else
        reset();
}

namespace {
// The key of a table's kept geometries among those of its source.
QString KeptGeometriesKey(const QString &layer, qint32 cadKind, const QString &cadField, const QString &cadValue)
{
    return layer + QLatin1Char('\n') + QString::number(cadKind) + QLatin1Char('\n') + cadField + QLatin1Char('\n') + cadValue;
}
} // namespace

namespace {

// Reads the whole of a table's layer to keep its geometries: a drawing's tables (one per layer or level and kind of
// element, sharing one layer of the file) all of them in one pass, those of the others put with the source. stop:
// asked now and then, ends the reading with nothing kept (null: never); editLock: held for each feature read
// (null: the caller holds it).
std::shared_ptr<const TLayerGeometries> MakeKeptGeometries(TGdalSource &source, OGRLayer *layer,
                                                           const TSourceTable &table, const QString &key,
                                                           const QString &tableName,
                                                           const std::function<bool()> &stop,
                                                           QReadWriteLock *editLock)
{
    const bool drawing = table.CadKind != 0;
    const QByteArray cadField = Utf8(table.Access.CadLayerField);
    std::map<QString, std::shared_ptr<TLayerGeometries>> tables;
    auto own = std::make_shared<TLayerGeometries>();
    tables.emplace(key, own);
    const auto everyTable = [&](const std::function<void(TLayerGeometries &)> &f) {
        for (auto &[k, kept] : tables)
            f(*kept);
    };
    // A table that cannot fit (a feature takes 60 bytes at the least) is not read for it at all.
    const GIntBig count = layer->GetFeatureCount(FALSE);
    if (count > 0 && qint64(count) * 60 > TLayerGeometries::Room()) {
        own->TooLarge = true;
        return own;
    }
    if (!drawing)
        own->Expect(count);
    layer->SetSpatialFilter(nullptr);
    layer->ResetReading();
    const auto rewind = qScopeGuard([layer] { layer->ResetReading(); });
    // A table that cannot be read to its end keeps none, and says why.
    QString failure;
    const auto read = [&]() -> OGRFeature * {
        try {
            std::optional<QReadLocker> locked;
            if (editLock)
                locked.emplace(editLock);
            return ReadNextFeature(layer, table.Access.DisplayPath, tableName);
        } catch (const ESourceError &e) {
            failure = e.Message();
            qDebug().noquote() << QStringLiteral("TOgrFeatureReader.ReadGeometries - none kept, the file is read: %1")
                                      .arg(e.Message());
            return nullptr;
        }
    };
    bool tooLarge = false, stopped = false;
    // The tables met so far by kind and the layer's (level's) text as the file has it: the key is made once.
    std::map<std::pair<qint32, std::string>, TLayerGeometries *> met;
    const int cadFieldIndex = drawing ? layer->GetLayerDefn()->GetFieldIndex(cadField.constData()) : -1;
    qint64 n = 0;
    while (OGRFeature *feature = read()) {
        if (stop && ++n % 1024 == 0 && stop()) {
            OGRFeature::DestroyFeature(feature);
            stopped = true;
            break;
        }
        TLayerGeometries *kept = nullptr;
        if (!drawing) {
            kept = own.get();
        } else if (const qint32 kind = CadKindOf(feature)) {
            const char *value = cadFieldIndex >= 0 ? feature->GetFieldAsString(cadFieldIndex) : "";
            auto m = met.find({kind, std::string(value)});
            if (m == met.end()) {
                const QString k = KeptGeometriesKey(table.LayerName, kind, table.Access.CadLayerField,
                                                    QString::fromUtf8(value));
                auto it = tables.find(k);
                if (it == tables.end())
                    it = tables.emplace(k, std::make_shared<TLayerGeometries>()).first;
                m = met.emplace(std::pair{kind, std::string(value)}, it->second.get()).first;
            }
            kept = m->second;
        }
        if (kept && !tooLarge) {
            OGRGeometry *g = feature->StealGeometry();
            TBoxIndex::TBox box{0, 0, 0, 0, qint64(feature->GetFID())};
            if (g && !g->IsEmpty()) {
                OGREnvelope e;
                g->getEnvelope(&e);
                box = {e.MinX, e.MinY, e.MaxX, e.MaxY, box.Fid};
            }
            const char *style = drawing ? feature->GetStyleString() : nullptr;
            if (kept->Add(box, g)) {
                if (drawing)
                    kept->Styles.emplace_back(style ? QByteArray(style) : QByteArray());
            } else {
                tooLarge = true;
            }
        }
        OGRFeature::DestroyFeature(feature);
    }
    if (stopped)
        return nullptr;
    if (tooLarge || !failure.isEmpty()) { // what was kept is given back; the note stays
        everyTable([&](TLayerGeometries &kept) {
            kept.TooLarge = tooLarge;
            kept.Failure = failure;
            kept.Drop();
        });
    }
    for (const auto &[k, kept] : tables)
        if (k != key)
            source.PutLayerGeometries(k, kept);
    return own;
}

// The readings that keep a table's geometries on a thread of their own, one after another, for the views of a part
// whose frames read only what they show: the frames after them take the kept geometries. Each reads with a handle
// of its own on the source and keeps nothing once the source's files changed, were written or let go.
class TGeometryFills {
public:
    static TGeometryFills &Instance()
    {
        static TGeometryFills fills;
        return fills;
    }
    ~TGeometryFills()
    {
        {
            std::lock_guard lock(FLock);
            FStop = true;
            FQueue.clear();
        }
        FWake.notify_all();
        if (FThread.joinable())
            FThread.join();
    }
    // Queues the reading of a table unless one of it (fillKey: the source's and the table's) waits or runs.
    void Start(const QString &fillKey, const TSourceTable &table, const QString &key)
    {
        std::lock_guard lock(FLock);
        if (FStop || !FBusy.insert(fillKey).second)
            return;
        FQueue.push_back({fillKey, table, key});
        if (!FThread.joinable())
            FThread = std::thread([this] {
                // The lowest priority: the frames' own readings and drawings go first.
                setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), 19);
                Run();
            });
        FWake.notify_all();
    }
    // Waits while a reading of the table waits or runs.
    void WaitFor(const QString &fillKey)
    {
        std::unique_lock lock(FLock);
        FDone.wait(lock, [&] { return !FBusy.count(fillKey); });
    }
    bool WaitAll(int ms)
    {
        std::unique_lock lock(FLock);
        return FDone.wait_for(lock, std::chrono::milliseconds(ms), [&] { return FBusy.empty(); });
    }
    qint64 Pending()
    {
        std::lock_guard lock(FLock);
        return qint64(FBusy.size());
    }

private:
    struct TJob {
        QString FillKey;
        TSourceTable Table;
        QString Key;
    };
    void Run()
    {
        for (;;) {
            TJob job;
            {
                std::unique_lock lock(FLock);
                FWake.wait(lock, [&] { return FStop || !FQueue.empty(); });
                if (FStop)
                    return;
                job = std::move(FQueue.front());
                FQueue.pop_front();
            }
            // The frames' readings first: the keeping waits while readers of the sources are open (a frame
            // drawing), for a second at the most.
            for (int waited = 0; waited < 200 && ReadersOpen.load() > 0 && !FStop; ++waited)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            Fill(job);
            {
                std::lock_guard lock(FLock);
                FBusy.erase(job.FillKey);
            }
            FDone.notify_all();
        }
    }
    void Fill(const TJob &job)
    {
        try {
            TGdalSource source(job.Table.Access, true, job.Table.LayerName);
            OGRLayer *layer = source.layer(job.Table.LayerName);
            if (!layer || source.FindLayerGeometries(job.Key))
                return;
            const auto made = MakeKeptGeometries(
                source, layer, job.Table, job.Key, job.Table.LayerName,
                [&] { return FStop.load() || !source.Current(); }, EditSourceLock(job.Table.Access.OpenPath));
            if (made)
                source.PutLayerGeometries(job.Key, made);
        } catch (const std::exception &e) {
            qDebug().noquote() << QStringLiteral("TGeometryFills.Fill - %1: none kept: %2")
                                      .arg(job.Table.LayerName, ExceptionMessage(e));
        }
    }

    std::mutex FLock;
    std::condition_variable FWake, FDone;
    std::deque<TJob> FQueue;
    std::set<QString> FBusy; // waiting or running
    std::atomic<bool> FStop{false};
    std::thread FThread;
};

} // namespace

qint64 GeometryFillsPending()
{
    return TGeometryFills::Instance().Pending();
}

bool WaitForGeometryFills(int ms)
{
    return TGeometryFills::Instance().WaitAll(ms);
}

std::shared_ptr<const TLayerGeometries> TOgrFeatureReader::ReadGeometries(bool readNow)
{
    const QString key = KeptGeometriesKey(FTable.LayerName, FTable.CadKind, FTable.Access.CadLayerField, FTable.CadValue);
    const QString fillKey = FSource.KeptKey() + QLatin1Char('\n') + key;
    // A plain table's geometries are kept by a reading of the whole table: one that reads all of it anyway keeps
    // them as it goes; for one of a part a thread of its own reads them, and this one reads what it is asked for.
    // A drawing's tables are made in their one pass over the file whenever asked.
    if (!readNow && FTable.CadKind == 0) {
        if (auto found = FSource.FindLayerGeometries(key))
            return found;
        if (!FSource.KeptKey().isEmpty())
            TGeometryFills::Instance().Start(fillKey, FTable, key);
        return nullptr;
    }
    if (FTable.CadKind == 0 && !FSource.KeptKey().isEmpty())
        TGeometryFills::Instance().WaitFor(fillKey); // a reading begun already keeps them
    return FSource.LayerGeometries(key, [this, &key] {
        QReadLocker editLock(FEditLock);
        THttpAuthScope auth(FTable.Access);
        return std::shared_ptr<const TLayerGeometries>(
            MakeKeptGeometries(FSource, FLayer, FTable, key, TableName(), nullptr, nullptr));
    });
}

bool TOgrFeatureReader::NextKept()
{
    const std::size_t n = FKept->Size();
    while (FKeptAt < n) {
        const std::size_t i = FKeptAt++;
        if (FFiltered) {
            const TBoxIndex::TBox &b = FKept->Boxes[i];
            if (b.MaxX < FFilter[0] || b.MinX > FFilter[2] || b.MaxY < FFilter[1] || b.MinY > FFilter[3])
                continue;
        }
        FKeptGeometry = FKept->Geometry(i, *FScratch);
        if (FFiltered && !MeetsFilter(FKeptGeometry))
            continue;
        FOnKept = true;
        return true;
    }
    FOnKept = false;
    FKeptGeometry = nullptr;
    return false;
}

bool TOgrFeatureReader::Accepts(OGRFeature *feature) const
{
    if (FTable.CadKind == 0)
        return true;
    if (CadKindOf(feature) != FTable.CadKind)
        return false;
    return QString::fromUtf8(feature->GetFieldAsString(Utf8(FTable.Access.CadLayerField).constData())) == FTable.CadValue;
}

QString TOgrFeatureReader::TableName() const
{
    return FTable.CadKind == 0 ? FTable.LayerName : FTable.CadValue;
}

bool TOgrFeatureReader::next()
{
    QReadLocker editLock(FEditLock);
    THttpAuthScope auth(FTable.Access);
    if (FFeature) {
        OGRFeature::DestroyFeature(FFeature);
        FFeature = nullptr;
    }
    // After a failed read the driver answers the end: the failure stands until reading restarts.
    if (!FFailure.isEmpty())
        throw ESourceError(FFailure);
    try {
        return Next();
    } catch (const ESourceError &e) {
        FFailure = e.Message();
        throw;
    }
}

bool TOgrFeatureReader::Next()
{
    const QString &path = FTable.Access.DisplayPath;
    if (FKept)
        return NextKept();
    if (FWhole) {
        while (OGRFeature *feature = ReadNextFeature(FLayer, path, TableName())) {
            if (Accepts(feature) && MeetsFilter(feature)) {
                FFeature = feature;
                return true;
            }
            OGRFeature::DestroyFeature(feature);
        }
        return false;
    }
    if (FUseIndex) {
        // The features whose boxes meet the rectangle, in the table's order.
        while (FNextCandidate < FCandidates.size()) {
            OGRFeature *feature = ReadFeatureById(FLayer, FCandidates[FNextCandidate++], path, TableName());
            if (feature && Accepts(feature) && MeetsFilter(feature)) {
                FFeature = feature;
                return true;
            }
            if (feature)
                OGRFeature::DestroyFeature(feature);
        }
        return false;
    }
    if (FOrdered) {
        while (OGRFeature *feature = ReadNextFeature(FOrdered, path, TableName())) {
            if (Accepts(feature) && MeetsFilter(feature)) {
                FFeature = feature;
                return true;
            }
            OGRFeature::DestroyFeature(feature);
        }
        return false;
    }
    while (OGRFeature *feature = ReadNextFeature(FLayer, path, TableName())) {
        if (Accepts(feature)) {
            FFeature = feature;
            return true;
        }
        OGRFeature::DestroyFeature(feature);
    }
    return false;
}

bool TOgrFeatureReader::seek(qint64 recordNumber)
{
    QReadLocker editLock(FEditLock);
    THttpAuthScope auth(FTable.Access);
    FOnKept = false;
    if (FFeature) {
        OGRFeature::DestroyFeature(FFeature);
        FFeature = nullptr;
    }
    if (recordNumber < 0)
        return false;
    OGRFeature *feature = ReadFeatureById(FLayer, recordNumber, FTable.Access.DisplayPath, TableName());
    if (feature && !Accepts(feature)) {
        OGRFeature::DestroyFeature(feature);
        feature = nullptr;
    }
    FFeature = feature;
    return FFeature != nullptr;
}

bool TOgrFeatureReader::denseIds(qint64 &first, qint64 &count)
{
    QReadLocker editLock(FEditLock);
    THttpAuthScope auth(FTable.Access);
    if (FTable.CadKind != 0 || FTable.TextTable || FUseIndex || FOrdered || FKept || FLayer->GetSpatialFilter())
        return false;
    GDALDriver *driver = FSource.dataset()->GetDriver();
    const QByteArray name = driver ? QByteArray(driver->GetDescription()) : QByteArray();
    try {
        if (name == "ESRI Shapefile") {
            first = 0;
            count = CountFeatures(FLayer, FTable.Access.DisplayPath, TableName());
            return count >= 0;
        }
        if (name != "GPKG" || !*FLayer->GetFIDColumn())
            return false;
        // The keys' range against the table's count, both answered by SQLite without reading the rows.
        const QByteArray key = QByteArray(FLayer->GetFIDColumn()).replace('"', "\"\"");
        const QByteArray table = QByteArray(FLayer->GetName()).replace('"', "\"\"");
        const QByteArray sql = "SELECT MIN(\"" + key + "\"), MAX(\"" + key + "\") FROM \"" + table + "\"";
        OGRLayer *result = FSource.dataset()->ExecuteSQL(sql.constData(), nullptr, nullptr);
        if (!result)
            return false;
        bool dense = false;
        if (OGRFeature *f = result->GetNextFeature()) {
            count = CountFeatures(FLayer, FTable.Access.DisplayPath, TableName());
            if (f->IsFieldSetAndNotNull(0) && f->IsFieldSetAndNotNull(1)) {
                first = f->GetFieldAsInteger64(0);
                dense = count >= 0 && f->GetFieldAsInteger64(1) - first + 1 == count;
            } else {
                first = 1;
                dense = count == 0;
            }
            OGRFeature::DestroyFeature(f);
        }
        FSource.dataset()->ReleaseResultSet(result);
        return dense;
    } catch (const ESourceError &e) {
        // The rows are then read one after another, and the failure shows there.
        qDebug().noquote() << "TOgrFeatureReader.denseIds:" << e.Message();
        return false;
    }
}

qint64 TOgrFeatureReader::recordNumber()
{
    if (FOnKept)
        return FKept->Boxes[FKeptAt - 1].Fid;
    return FFeature ? qint64(FFeature->GetFID()) : -1;
}

const OGRGeometry *TOgrFeatureReader::geometry()
{
    if (FOnKept)
        return FKeptGeometry;
    return FFeature ? FFeature->GetGeometryRef() : nullptr;
}

OleVariant TOgrFeatureReader::value(const QString &column)
{
    if (FOnKept && FKept && FKeptAt > 0 && FKeptAt <= FKept->Styles.size())
        return StyleValue(FKept->Styles[FKeptAt - 1].constData(), column);
    return FFeature ? FeatureValue(FFeature, column, FTable.TextTable) : OleVariant();
}

bool TOgrFeatureReader::keptValue(const QString &column)
{
    // A drawing's element tables keep their elements' styles with the geometries; a column that is no field of the
    // table answers Empty either way. (A text table's columns come from its elements' texts.)
    if (FTable.CadKind == 0 || FTable.TextTable)
        return false;
    if (SameText(column, QStringLiteral("_COLOR")) || SameText(column, QStringLiteral("_FILLED"))
        || SameText(column, QStringLiteral("_WIDTH")) || SameText(column, QStringLiteral("_PEN")))
        return true;
    return FLayer->GetLayerDefn()->GetFieldIndex(Utf8(column).constData()) < 0;
}

QStringList TOgrFeatureReader::columns()
{
    THttpAuthScope auth(FTable.Access);
    QStringList list;
    OGRFeatureDefn *defn = FLayer->GetLayerDefn();
    for (int i = 0; i < defn->GetFieldCount(); ++i)
        list << QString::fromUtf8(defn->GetFieldDefn(i)->GetNameRef());
    if (FTable.TextTable) {
        QList<TDataField> fields;
        for (const QString &n : list)
            fields << TDataField{n};
        AddTextColumns(fields);
        for (qsizetype i = list.size(); i < fields.size(); ++i)
            list << fields[i].Name;
    }
    return list;
}

bool TOgrFeatureReader::extent(double &hMin, double &vMin, double &hMax, double &vMax)
{
    THttpAuthScope auth(FTable.Access);
    OGREnvelope env;
    bool have = false;
    if (FTable.CadKind == 0) {
        CPLErrorReset();
        have = FLayer->GetExtent(&env, TRUE) == OGRERR_NONE;
        if (!have && CPLGetLastErrorType() >= CE_Failure)
            FailRead(FTable.Access.DisplayPath, TableName());
    } else if (const auto kept = ReadGeometries(); kept && !kept->TooLarge && kept->Failure.isEmpty()) {
        // A drawing's table whose geometries are kept (made for all its tables in one pass): the union of their boxes.
        for (std::size_t i = 0; i < kept->Size(); ++i) {
            if (!kept->HasGeometry(i))
                continue;
            if (const OGRGeometry *g = kept->Geometry(i, *FScratch); !g || g->IsEmpty())
                continue;
            const TBoxIndex::TBox &b = kept->Boxes[i];
            OGREnvelope e;
            e.MinX = b.MinX, e.MinY = b.MinY, e.MaxX = b.MaxX, e.MaxY = b.MaxY;
            if (have)
                env.Merge(e);
            else
                env = e;
            have = true;
        }
    } else {
        // A drawing's table: the union of its own elements. The rectangle asked stays, however the reading ends.
        std::unique_ptr<OGRGeometry> filter(FLayer->GetSpatialFilter() ? FLayer->GetSpatialFilter()->clone() : nullptr);
        FLayer->SetSpatialFilter(nullptr);
        {
            const auto restore = qScopeGuard([&] { FLayer->SetSpatialFilter(filter.get()); });
            reset();
            while (next())
                if (const OGRGeometry *g = geometry()) {
                    OGREnvelope e;
                    g->getEnvelope(&e);
                    if (have)
                        env.Merge(e);
                    else
                        env = e;
                    have = true;
                }
        }
        reset(); // with the rectangle put back
    }
    if (!have)
        return false;
    hMin = env.MinX;
    vMin = env.MinY;
    hMax = env.MaxX;
    vMax = env.MaxY;
    return true;
}

qint64 TOgrFeatureReader::featureCount()
{
    THttpAuthScope auth(FTable.Access);
    if (FTable.CadKind == 0 && !FUseIndex && !FOrdered)
        return CountFeatures(FLayer, FTable.Access.DisplayPath, TableName());
    const bool filtered = FLayer->GetSpatialFilter() || FUseIndex || FOrdered || FFiltered;
    if (FCount < 0 && !filtered && FTable.CadKind != 0)
        if (const auto kept = ReadGeometries(); kept && !kept->TooLarge && kept->Failure.isEmpty())
            FCount = qint64(kept->Boxes.size());
    if (FCount < 0 || filtered) {
        qint64 n = 0;
        reset();
        while (next())
            ++n;
        reset();
        if (filtered)
            return n;
        FCount = n;
    }
    return FCount;
}

// ---------------------------------------------------------------------------------------------------------------

OleVariant StyleValue(const char *styleString, const QString &column)
{
    // A drawing's element colour, from its own style: the fill of an area (BRUSH), else its pen (PEN) or symbol
    // (SYMBOL), as a code of the standard colour transfer; none for an element without one. A hollow brush (GDAL's
    // brush 1, a MapInfo pattern 1) fills nothing: the element's colour is its pen's; "_FILLED" tells whether its
    // brush fills (empty for an element without a brush).
    const bool colourColumn = SameText(column, QStringLiteral("_COLOR"));
    const bool widthColumn = SameText(column, QStringLiteral("_WIDTH"));
    if ((!colourColumn && !widthColumn && !SameText(column, QStringLiteral("_FILLED"))
         && !SameText(column, QStringLiteral("_PEN")))
        || !styleString || !*styleString)
        return OleVariant();
    const QString style = QString::fromUtf8(styleString);
    if (SameText(column, QStringLiteral("_PEN"))) {
        // The pen as the style gives it (read with StylePen).
        static const QRegularExpression pen(QStringLiteral("PEN\\([^)]*\\)"));
        const QRegularExpressionMatch m = pen.match(style);
        return m.hasMatch() ? OleVariant::FromString(m.captured(0)) : OleVariant();
    }
    if (widthColumn) {
        // "_WIDTH": the pen's width in pixels of 1/96 inch (a DGN element's weight as GDAL gives it).
        static const QRegularExpression width(QStringLiteral("PEN\\([^)]*\\bw:([0-9.]+)(px|pt|mm)\\b"));
        const QRegularExpressionMatch m = width.match(style);
        if (!m.hasMatch())
            return OleVariant();
        const double w = m.captured(1).toDouble();
        const QString unit = m.captured(2);
        return OleVariant::FromDouble(unit == QLatin1String("pt") ? w * 96 / 72 : unit == QLatin1String("mm") ? w * 96 / 25.4 : w);
    }
    static const QRegularExpression brush(QStringLiteral("BRUSH\\(([^)]*)\\)"));
    static const QRegularExpression hollowBrush(QStringLiteral("\\bid:\"[^\"]*\\bogr-brush-1\\b"));
    const QRegularExpressionMatch brushMatch = brush.match(style);
    const bool hollow = brushMatch.hasMatch() && hollowBrush.match(brushMatch.captured(1)).hasMatch();
    if (!colourColumn)
        return brushMatch.hasMatch() ? OleVariant::FromBool(!hollow) : OleVariant();
    static const QRegularExpression colours[] = {
        QRegularExpression(QStringLiteral("BRUSH\\([^)]*\\bfc:#([0-9A-Fa-f]{6})")),
        QRegularExpression(QStringLiteral("PEN\\([^)]*\\bc:#([0-9A-Fa-f]{6})")),
        QRegularExpression(QStringLiteral("SYMBOL\\([^)]*\\bc:#([0-9A-Fa-f]{6})"))};
    for (const QRegularExpression &colour : colours) {
        if (hollow && &colour == &colours[0])
            continue;
        const QRegularExpressionMatch m = colour.match(style);
        if (!m.hasMatch())
            continue;
        const quint32 rgb = m.captured(1).toUInt(nullptr, 16);
        const quint32 bgr = ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
        return OleVariant::FromI4(MirelColorCode(bgr));
    }
    return OleVariant();
}

namespace {
// A length of a style string in pixels of 1/96 inch ("2px", "1.5pt", "0.3mm"; a number alone is in pixels).
double StyleLengthPx(double value, const QString &unit)
{
    return unit == QLatin1String("pt") ? value * 96 / 72 : unit == QLatin1String("mm") ? value * 96 / 25.4 : value;
}
} // namespace

bool StylePen(const QString &style, TStylePen &pen)
{
    static const QRegularExpression tool(QStringLiteral("PEN\\(([^)]*)\\)"));
    const QRegularExpressionMatch m = tool.match(style);
    if (!m.hasMatch())
        return false;
    const QString params = m.captured(1);
    pen = TStylePen();
    static const QRegularExpression colour(QStringLiteral("(?:^|,)\\s*c:#([0-9A-Fa-f]{6})"));
    if (const QRegularExpressionMatch c = colour.match(params); c.hasMatch())
        pen.Rgb = c.captured(1).toUInt(nullptr, 16);
    static const QRegularExpression width(QStringLiteral("(?:^|,)\\s*w:([0-9.]+)(px|pt|mm|g)?"));
    if (const QRegularExpressionMatch w = width.match(params); w.hasMatch() && w.captured(2) != QLatin1String("g"))
        pen.Width = std::max(StyleLengthPx(w.captured(1).toDouble(), w.captured(2)), 0.0);
    // The kind of line by GDAL's pen names: 1 the null pen, 2 dashes, 3 short dashes, 4 long dashes, 5 dots,
    // 6 dash and dot, 7 dash and two dots; a pattern the style states ("p:") goes before them.
    static const QRegularExpression named(QStringLiteral("\\bogr-pen-([0-9]+)\\b"));
    const qint32 kind = named.match(params).hasMatch() ? named.match(params).captured(1).toInt() : 0;
    pen.None = kind == 1;
    static const QRegularExpression pattern(QStringLiteral("(?:^|,)\\s*p:\"([^\"]*)\""));
    if (const QRegularExpressionMatch p = pattern.match(params); p.hasMatch()) {
        static const QRegularExpression length(QStringLiteral("([0-9.]+)\\s*(px|pt|mm|g)?"));
        for (auto it = length.globalMatch(p.captured(1)); it.hasNext();) {
            const QRegularExpressionMatch l = it.next();
            pen.Dashes << StyleLengthPx(l.captured(1).toDouble(), l.captured(2));
        }
        // A pattern of no dash (or of an odd count of lengths) draws a solid line.
        if (pen.Dashes.size() % 2 != 0 || std::all_of(pen.Dashes.begin(), pen.Dashes.end(), [](double d) { return d <= 0; }))
            pen.Dashes.clear();
    }
    if (pen.Dashes.isEmpty() && kind >= 2 && kind <= 7) {
        const double w = std::max(pen.Width, 1.0);
        static const QList<double> kinds[] = {{4, 3}, {2, 2}, {8, 3}, {1, 2}, {4, 2, 1, 2}, {4, 2, 1, 2, 1, 2}};
        for (const double d : kinds[kind - 2])
            pen.Dashes << d * w;
    }
    return true;
}

OleVariant FeatureValue(OGRFeature *feature, const QString &column, bool textTable)
{
    const QByteArray name = Utf8(column);
    const int i = feature->GetFieldIndex(name.constData());
    if (i < 0) {
        if (!textTable) {
            return StyleValue(feature->GetStyleString(), column);
        }
        // The text columns of a text table, from the element's text and label style.
        const QString style = QString::fromUtf8(feature->GetStyleString() ? feature->GetStyleString() : "");
        if (SameText(column, QStringLiteral("_TEXT"))) {
            const int t = feature->GetFieldIndex("Text");
            return OleVariant::FromString(t >= 0 ? QString::fromUtf8(feature->GetFieldAsString(t)) : QString());
        }
        if (SameText(column, QStringLiteral("_HEIGHT"))) {
            // The stored height, when the label states it in ground units ("s:50g"): map units.
            static const QRegularExpression height(QStringLiteral("LABEL\\([^)]*\\bs:([0-9.]+)g\\b"));
            const QRegularExpressionMatch m = height.match(style);
            return m.hasMatch() ? OleVariant::FromDouble(m.captured(1).toDouble()) : OleVariant();
        }
        if (SameText(column, QStringLiteral("_ANGLE"))) {
            static const QRegularExpression angle(QStringLiteral("LABEL\\([^)]*\\ba:(-?[0-9.]+)"));
            const QRegularExpressionMatch m = angle.match(style);
            return OleVariant::FromDouble(m.hasMatch() ? m.captured(1).toDouble() : 0.0);
        }
        if (SameText(column, QStringLiteral("_COLOR"))) {
            static const QRegularExpression colour(QStringLiteral("LABEL\\([^)]*\\bc:#([0-9A-Fa-f]{6})"));
            const QRegularExpressionMatch m = colour.match(style);
            quint32 rgb = m.hasMatch() ? m.captured(1).toUInt(nullptr, 16) : 0;
            const quint32 bgr = ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
            return OleVariant::FromI4(MirelColorCode(bgr));
        }
        return OleVariant();
    }
    if (!feature->IsFieldSetAndNotNull(i))
        return OleVariant::Null();
    switch (feature->GetFieldDefnRef(i)->GetType()) {
    case OFTInteger:
        if (feature->GetFieldDefnRef(i)->GetSubType() == OFSTBoolean)
            return OleVariant(feature->GetFieldAsInteger(i) != 0);
        return OleVariant::FromI4(feature->GetFieldAsInteger(i));
    case OFTInteger64: return OleVariant::FromI8(feature->GetFieldAsInteger64(i));
    case OFTReal: return OleVariant::FromDouble(feature->GetFieldAsDouble(i));
    case OFTDate:
    case OFTDateTime: {
        int y, mo, d, h, mi, tz;
        float s;
        feature->GetFieldAsDateTime(i, &y, &mo, &d, &h, &mi, &s, &tz);
        const QDateTime dt(QDate(y, mo, d), QTime(h, mi, int(s), int((s - int(s)) * 1000)));
        return OleVariant::FromDateTime(dt);
    }
    case OFTBinary: {
        int size = 0;
        const GByte *bytes = feature->GetFieldAsBinary(i, &size);
        return OleVariant::FromBytes(QByteArray(reinterpret_cast<const char *>(bytes), size));
    }
    default: return OleVariant::FromString(QString::fromUtf8(feature->GetFieldAsString(i)));
    }
}

qint32 DgnFileVersion(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray head = f.read(8);
    if (IsOleCompoundFile(head))
        return 8;
    // A DGN 7 file starts with its design-file header element: type 9 at level 8, complex bits clear; a 3D file
    // has the header's 3D bit (0x40) and its "deleted" bit (0x80) set in the first byte: C8.
    if (head.size() >= 4 && (quint8(head[0]) == 0x08 || quint8(head[0]) == 0xC8) && quint8(head[1]) == 0x09
        && quint8(head[2]) == 0xFE && quint8(head[3]) == 0x02)
        return 7;
    return 0;
}

qint32 MdbFileFormat(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray head = f.read(32);
    if (head.mid(4, 15) != QByteArray("Standard Jet DB") && head.mid(4, 15) != QByteArray("Standard ACE DB"))
        return 0;
    f.close();
    // The tables tell the kind; they are readable only through the MDB driver.
    InitGdal();
    TSourceAccess access;
    access.OpenPath = path;
    access.DisplayPath = path;
    access.Drivers = {QStringLiteral("PGeo"), QStringLiteral("ODBC")};
    try {
        TGdalSource source(access);
        QStringList names;
        for (int i = 0; i < source.dataset()->GetLayerCount(); ++i)
            names << QString::fromUtf8(source.dataset()->GetLayer(i)->GetName()).toUpper();
        if (names.contains(QStringLiteral("GALIASTABLE")) || names.contains(QStringLiteral("GFEATURES")))
            return 4;
        if (names.contains(QStringLiteral("GDB_GEOMCOLUMNS")))
            return 15;
        return 2;
    } catch (const ESourceError &) {
        return 0;
    }
}
