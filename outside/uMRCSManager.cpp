/*
 * Resolves coordinate systems by one integer id and builds names, transformations, bearings and
 * distances on them. An id comes from the built-in table, from a manager's own list, from an EPSG
 * code looked up in PROJ, or from a definition found in a file. Derived systems live in one
 * registry shared by the whole process, while each manager keeps its own list and asks the
 * registry only when that list has no answer. The registry's lock is not recursive, so code
 * holding it must not call another function that takes it.
 */
#include "outside/uMRCSManager.h"
#include "outside/uXMLRead.h"

#include "outside/fCoordSys.h"
#include "outside/uMRTransformation.h"
#include "platform/uMessageBus.h"
#include "platform/uModalRunner.h"

#include <proj.h>

#include <QCryptographicHash>
#include <QDomDocument>
#include <QFile>
#include <QMutex>
#include <QRegularExpression>
#include <cmath>
#include <limits>
#include <map>
#include <numbers>

const QList<TCoordSysDef> &BuiltInCoordSystems()
{
    static const QList<TCoordSysDef> table{
        {1001, QStringLiteral("S-JTSK / Krovak"), QStringLiteral("EPSG:5513"), false, 6, true},
        {1002, QStringLiteral("WGS 84 / Pseudo-Mercator"), QStringLiteral("EPSG:3857"), false, 4, false},
        {1003, QStringLiteral("ETRS89 / UTM zone 33N"), QStringLiteral("EPSG:25833"), false, 4, false},
        {1004, QStringLiteral("ETRS89 / UTM zone 34N"), QStringLiteral("EPSG:25834"), false, 4, false},
        {1005, QStringLiteral("ETRS89 / LAEA Europe"), QStringLiteral("EPSG:3035"), false, 4, false},
        {1006, QStringLiteral("S-JTSK / Krovak East North"), QStringLiteral("EPSG:5514"), false, 4, false},
        {2001, QStringLiteral("WGS 84"), QStringLiteral("EPSG:4326"), true, 4, false},
        {2002, QStringLiteral("ETRS89"), QStringLiteral("EPSG:4258"), true, 4, false},
        {2003, QStringLiteral("S-JTSK"), QStringLiteral("EPSG:4156"), true, 4, false},
    };
    return table;
}

namespace {

// The derived systems looked up so far, by EPSG code (an ID of 0: the library knows no such projected or
// geographic system).
struct TDerivedSystems {
    // Guards the context as well as the maps, since a PROJ context must not be used by two threads
    // at once.
    QMutex Lock;
    PJ_CONTEXT *Context = nullptr;
    std::map<qint32, TCoordSysDef> ByCode;
    // The systems made from files' own definitions, by id, and their ids by definition.
    std::map<qint32, TCoordSysDef> ByFileId;
    std::map<QString, qint32> FileIdOf;
};

TDerivedSystems &DerivedSystems()
{
    static TDerivedSystems *systems = new TDerivedSystems; // lives as long as the process
    return *systems;
}

// The library's context of the derived systems (under their lock).
PJ_CONTEXT *DerivedContext(TDerivedSystems &d)
{
    // Made on first use. With the network off, a lookup cannot wait for grid downloads, and failed
    // lookups print nothing.
    if (!d.Context) {
        d.Context = proj_context_create();
        proj_context_set_enable_network(d.Context, 0);
        proj_log_level(d.Context, PJ_LOG_NONE);
    }
    return d.Context;
}

// The derived system of an EPSG code (ID 0 when there is none).
TCoordSysDef DerivedOfEpsg(qint32 code)
{
    TDerivedSystems &d = DerivedSystems();
    QMutexLocker lock(&d.Lock);
    // Misses are stored as well, so an unknown code costs one search of the PROJ database and is
    // then answered from the map.
    const auto it = d.ByCode.find(code);
    if (it != d.ByCode.end())
        return it->second;
    DerivedContext(d);
    TCoordSysDef def;
    const QByteArray text = QByteArray::number(code);
    if (PJ *crs = proj_create_from_database(d.Context, "EPSG", text.constData(), PJ_CATEGORY_CRS, 0, nullptr)) {
        const PJ_TYPE type = proj_get_type(crs);
        const bool projected = type == PJ_TYPE_PROJECTED_CRS;
        const bool geographic = type == PJ_TYPE_GEOGRAPHIC_2D_CRS || type == PJ_TYPE_GEOGRAPHIC_3D_CRS;
        if (projected || geographic) {
            // The sign and the base keep the two kinds apart and let the code be read back from
            // the id: EPSG:32633, a projected system, becomes -32633, and EPSG:4269, a geographic
            // one, becomes DERIVED_GEOGRAPHIC_BASE + 4269. Other kinds, such as vertical systems,
            // keep an ID of 0.
            def.ID = projected ? -code : DERIVED_GEOGRAPHIC_BASE + code;
            def.Name = QString::fromUtf8(proj_get_name(crs));
            def.Definition = QStringLiteral("EPSG:%1").arg(code);
            def.Geographic = geographic;
            def.Orientation = 4; // drawn east and north, whatever the authority's axis order
        }
        proj_destroy(crs);
    }
    d.ByCode.emplace(code, def);
    return def;
}

} // namespace

qint32 CoordSysIdOfEpsg(qint32 code)
{
    if (code <= 0)
        return 0;
    // The built-in table goes first so that a system has one id: 5514 gives 1006 and not -5514.
    if (const qint32 id = CoordSysIdOfIdentifier(QStringLiteral("EPSG:%1").arg(code), BuiltInCoordSystems()))
        return id;
    // Codes beyond what the ids can tell apart from each other and from the files' own systems are not taken.
    if (code >= FILE_SYSTEM_BASE - DERIVED_GEOGRAPHIC_BASE)
        return 0;
    return DerivedOfEpsg(code).ID;
}

namespace {

// The horizontal system of a system the library made (the base of a bound system, the first part of a compound
// one); null when there is none. The caller destroys a result that differs from crs.
PJ *HorizontalOf(PJ_CONTEXT *context, PJ *crs)
{
    PJ *part = nullptr;
    switch (proj_get_type(crs)) {
    case PJ_TYPE_BOUND_CRS:
        part = proj_get_source_crs(context, crs);
        break;
    case PJ_TYPE_COMPOUND_CRS:
        part = proj_crs_get_sub_crs(context, crs, 0);
        break;
    case PJ_TYPE_PROJECTED_CRS:
    case PJ_TYPE_GEOGRAPHIC_2D_CRS:
    case PJ_TYPE_GEOGRAPHIC_3D_CRS:
        return crs;
    default:
        return nullptr;
    }
    if (!part)
        return nullptr;
    PJ *horizontal = HorizontalOf(context, part);
    if (horizontal != part)
        proj_destroy(part);
    return horizontal;
}

} // namespace

// Answers the id of a definition in any form PROJ can read, or 0 when it is empty, unreadable or
// unusable. Only usable systems are remembered, so a rejected text is examined again at each call.
// The name is set as soon as PROJ has read the text, even if the answer is then 0. The lock is
// held throughout because the context is shared.
qint32 CoordSysIdOfDefinition(const QString &definition, QString *name)
{
    const QString text = definition.trimmed();
    if (text.isEmpty())
        return 0;
    TDerivedSystems &d = DerivedSystems();
    QMutexLocker lock(&d.Lock);
    if (const auto known = d.FileIdOf.find(text); known != d.FileIdOf.end()) {
        if (name)
            *name = d.ByFileId[known->second].Name;
        return known->second;
    }
    PJ_CONTEXT *context = DerivedContext(d);
    PJ *crs = proj_create(context, text.toUtf8().constData());
    if (!crs)
        return 0;
    PJ *horizontal = HorizontalOf(context, crs);
    // The type is read now because the object is gone by the time def.Geographic is set.
    const PJ_TYPE type = horizontal ? proj_get_type(horizontal) : PJ_TYPE_UNKNOWN;
    TCoordSysDef def;
    def.Name = QString::fromUtf8(proj_get_name(crs) ? proj_get_name(crs) : "");
    if (name)
        *name = def.Name;
    // A system the library cannot transform from is of no use: its projection must be one the library has (one
    // it can write as its own definition), and it has to reach WGS 84.
    bool usable = horizontal != nullptr && proj_as_proj_string(context, horizontal, PJ_PROJ_5, nullptr) != nullptr;
    if (usable) {
        // The test uses the whole system, not just its horizontal part, so a bound system is tried
        // together with its own shift to WGS 84.
        PJ *wgs84 = proj_create(context, "EPSG:4326");
        PJ *op = wgs84 ? proj_create_crs_to_crs_from_pj(context, crs, wgs84, nullptr, nullptr) : nullptr;
        usable = op != nullptr;
        if (op)
            proj_destroy(op);
        if (wgs84)
            proj_destroy(wgs84);
    }
    // HorizontalOf may have returned crs itself, which would otherwise be destroyed twice.
    if (horizontal && horizontal != crs)
        proj_destroy(horizontal);
    proj_destroy(crs);
    if (!usable)
        return 0;
    def.Geographic = type != PJ_TYPE_PROJECTED_CRS;
    def.Definition = text;
    def.Orientation = 4;
    def.FromFile = true;
    // The id from the definition's text, the next free one when another definition has it already.
    const QByteArray digest = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1);
    // The first eight bytes of the digest form one number, high byte first, which is then reduced
    // to the range of offsets. The same text therefore leads to the same id in another run, unless
    // a collision moved it.
    quint64 n = 0;
    for (int i = 0; i < 8; ++i)
        n = (n << 8) | quint8(digest[i]);
    n %= quint64(FILE_SYSTEM_BASE);
    // Geographic systems count upwards from FILE_SYSTEM_BASE and projected ones downwards from its
    // negative: offset 5 gives FILE_SYSTEM_BASE + 5 or -FILE_SYSTEM_BASE - 5.
    const auto idOf = [&](quint64 k) { return def.Geographic ? FILE_SYSTEM_BASE + qint32(k) : -FILE_SYSTEM_BASE - qint32(k); };
    while (d.ByFileId.count(idOf(n)))
        n = (n + 1) % quint64(FILE_SYSTEM_BASE);
    def.ID = idOf(n);
    d.ByFileId.emplace(def.ID, def);
    d.FileIdOf.emplace(text, def.ID);
    return def.ID;
}

// Reads the kind of system from the range of the id. An EPSG id carries its code and can be
// resolved without an earlier lookup, but a file's id is known only after CoordSysIdOfDefinition
// has made it in this process. When the answer is false, def is left untouched.
bool DerivedCoordSys(qint32 id, TCoordSysDef &def)
{
    // The lowest qint32 has no positive counterpart, so it is turned away before anything negates
    // an id.
    if (id == std::numeric_limits<qint32>::min())
        return false;
    if (id >= FILE_SYSTEM_BASE || id <= -FILE_SYSTEM_BASE) {
        TDerivedSystems &d = DerivedSystems();
        QMutexLocker lock(&d.Lock);
        const auto it = d.ByFileId.find(id);
        if (it == d.ByFileId.end())
            return false;
        def = it->second;
        return true;
    }
    // Ids from -1 up to DERIVED_GEOGRAPHIC_BASE leave the code at 0 and are no derived systems.
    qint32 code = 0;
    if (id < -1)
        code = -id;
    else if (id > DERIVED_GEOGRAPHIC_BASE)
        code = id - DERIVED_GEOGRAPHIC_BASE;
    if (code <= 0)
        return false;
    const TCoordSysDef found = DerivedOfEpsg(code);
    // For example, -4326 asks for a projected system, but EPSG:4326 is geographic and its derived
    // id is DERIVED_GEOGRAPHIC_BASE + 4326.
    if (found.ID != id) // the code is of the other kind, or unknown
        return false;
    def = found;
    return true;
}

// Knows nothing of the systems a manager loaded from a document; TMRCSManager::FindSystem covers
// those.
bool KnownCoordSys(qint32 id, TCoordSysDef &def)
{
    for (const TCoordSysDef &d : BuiltInCoordSystems())
        if (d.ID == id) {
            def = d;
            return true;
        }
    return DerivedCoordSys(id, def);
}

qint32 EpsgOfCoordSys(qint32 id)
{
    TCoordSysDef def;
    if (!KnownCoordSys(id, def) || !def.Definition.startsWith(QLatin1String("EPSG:"), Qt::CaseInsensitive))
        return 0;
    // Takes the text after the prefix, so "EPSG:5514" gives 5514. Anything that is not wholly a
    // number, such as "EPSG:4326+5773", gives 0.
    return def.Definition.mid(5).toInt();
}

qint32 EpsgCodeOfIdentifier(const QString &identifier)
{
    // Upper case here is what lets the patterns below, written in capitals, match any spelling.
    QString text = identifier.trimmed().toUpper();
    // OGC's longitude/latitude WGS 84 is EPSG:4326 with the axes in the order this system uses anyway.
    if (text == QLatin1String("CRS:84") || text == QLatin1String("CRS84") || text.endsWith(QLatin1String(":CRS84"))
        || text.endsWith(QLatin1String("/CRS84")))
        return 4326;
    static const QRegularExpression plain(QStringLiteral("^EPSG:(\\d+)$"));
    // The version between the colons may be empty, so "urn:ogc:def:crs:EPSG::25833" gives 25833;
    // the address form below needs some version there.
    static const QRegularExpression urn(QStringLiteral("^URN:OGC:DEF:CRS:EPSG:[^:]*:(\\d+)$"));
    static const QRegularExpression uri(QStringLiteral("^HTTPS?://WWW\\.OPENGIS\\.NET/DEF/CRS/EPSG/[^/]+/(\\d+)$"));
    for (const QRegularExpression *re : {&plain, &urn, &uri}) {
        const QRegularExpressionMatch m = re->match(text);
        if (m.hasMatch()) {
            bool ok = false;
            const qint64 code = m.captured(1).toLongLong(&ok);
            // A number too long for 64 bits clears ok, and one that does not fit the id type is
            // refused, so both give 0 and not a wrapped code.
            return ok && code > 0 && code < std::numeric_limits<qint32>::max() ? qint32(code) : 0;
        }
    }
    return 0;
}

qint32 CoordSysIdOfIdentifier(const QString &identifier, const QList<TCoordSysDef> &systems)
{
    const qint32 code = EpsgCodeOfIdentifier(identifier);
    if (code == 0)
        return 0;
    // Rebuilding the text from the number makes all accepted spellings compare equal, leading
    // zeros included. The first system in the list with that definition wins.
    const QString definition = QStringLiteral("EPSG:%1").arg(code);
    for (const TCoordSysDef &d : systems)
        if (d.Definition.compare(definition, Qt::CaseInsensitive) == 0)
            return d.ID;
    return 0;
}

qint32 AnyCoordSysIdOfIdentifier(const QString &identifier)
{
    if (const qint32 id = CoordSysIdOfIdentifier(identifier, BuiltInCoordSystems()))
        return id;
    return CoordSysIdOfEpsg(EpsgCodeOfIdentifier(identifier));
}

// Tells whether the authority's first axis runs north or south: true for 4326 (latitude first) and
// 5513 (southing first), false for 3857. Unknown codes give false, and that answer is remembered
// too. It uses a context of its own, so it does not need the registry's lock.
bool EpsgAxisNorthFirst(qint32 code)
{
    if (code <= 0)
        return false;
    static QMutex lock;
    static std::map<qint32, bool> known;
    QMutexLocker locker(&lock);
    if (const auto it = known.find(code); it != known.end())
        return it->second;
    bool northFirst = false;
    PJ_CONTEXT *context = proj_context_create();
    proj_context_set_enable_network(context, 0);
    proj_log_level(context, PJ_LOG_NONE);
    const QByteArray text = QByteArray::number(code);
    if (PJ *crs = proj_create_from_database(context, "EPSG", text.constData(), PJ_CATEGORY_CRS, 0, nullptr)) {
        PJ *horizontal = crs;
        if (proj_get_type(crs) == PJ_TYPE_COMPOUND_CRS)
            horizontal = proj_crs_get_sub_crs(context, crs, 0);
        if (horizontal)
            if (PJ *cs = proj_crs_get_coordinate_system(context, horizontal)) {
                // The text belongs to cs, so it has to be compared before cs is destroyed.
                const char *direction = nullptr;
                if (proj_cs_get_axis_count(context, cs) >= 2
                    && proj_cs_get_axis_info(context, cs, 0, nullptr, nullptr, &direction, nullptr, nullptr, nullptr,
                                             nullptr)
                    && direction)
                    northFirst = qstricmp(direction, "north") == 0 || qstricmp(direction, "south") == 0;
                proj_destroy(cs);
            }
        if (horizontal && horizontal != crs)
            proj_destroy(horizontal);
        proj_destroy(crs);
    }
    proj_context_destroy(context);
    known.emplace(code, northFirst);
    return northFirst;
}

namespace {
class TMRCSCodeConverter : public TComObject, public IMRCSCodeConverter {
public:
    explicit TMRCSCodeConverter(TMRCSManager *manager) : FManager(manager) {}
    // Answers the id of a system, not an EPSG code. Only systems that the manager lists at this
    // moment are searched; an EPSG code nobody has looked up yet gives 0 and is not derived here.
    qint32 codeOf(const QString &identifier) override
    {
        QList<TCoordSysDef> systems;
        // ids returns its list with the registry's lock already released, which FindSystem needs
        // because it may take that lock itself.
        for (const qint32 id : FManager->ids()) {
            TCoordSysDef d;
            if (FManager->FindSystem(id, d))
                systems << d;
        }
        return CoordSysIdOfIdentifier(identifier, systems);
    }

private:
    ComPtr<TMRCSManager> FManager;
};

class TMRCoordManager : public TComObject, public IMRCoordManager {
public:
    explicit TMRCoordManager(TMRCSManager *manager) : FManager(manager) {}
    qint32 transformPoint(qint32 source, qint32 target, double &h, double &v) override
    {
        // The map control may ask from its drawing thread too.
        QMutexLocker lock(&FLock);
        // The order matters: from 1001 to 2001 and back are two entries, each with its own
        // transformation.
        const auto key = std::make_pair(source, target);
        auto it = FCache.find(key);
        if (it == FCache.end()) {
            // An unknown system raises EOleError here, before anything is stored, so a later call
            // with the same pair tries again.
            ComPtr<IMRPointTransformation> t =
                FManager->transformation(source, target).AsUnknown().query<IMRPointTransformation>();
            it = FCache.emplace(key, t).first;
        }
        // Still under the lock, so a cached transformation serves one thread at a time. The point
        // is replaced in place.
        return it->second->transform(h, v);
    }

private:
    ComPtr<TMRCSManager> FManager;
    QMutex FLock;
    std::map<std::pair<qint32, qint32>, ComPtr<IMRPointTransformation>> FCache;
};

// East and north of a point from its H and V by the orientation code.
void EastNorth(qint32 orientation, double h, double v, double &e, double &n)
{
    const bool hRight = orientation == 1 || orientation == 2 || orientation == 4 || orientation == 5;
    const bool vUp = orientation == 0 || orientation == 3 || orientation == 4 || orientation == 5;
    e = hRight ? h : -h;
    n = vUp ? v : -v;
}
} // namespace

// System 2001 shows as "WGS 84 [EPSG:4326]".
QString TMRCoordSys::displayName()
{
    // A file's own definition is too long to show: its name stands for it.
    return FDef.Definition.isEmpty() || FDef.FromFile ? FDef.Name : QStringLiteral("%1 [%2]").arg(FDef.Name, FDef.Definition);
}

TMRCSManager::TMRCSManager()
{
    for (const TCoordSysDef &d : BuiltInCoordSystems())
        FSystems.insert(d.ID, d);
}

OleVariant TMRCSManager::coordSystem(qint32 id)
{
    TCoordSysDef def;
    if (!FindSystem(id, def))
        return OleVariant();
    return OleVariant::FromUnknown(ComPtr<IUnknown>(new TMRCoordSys(def)));
}

QString TMRCSManager::csName(qint32 id)
{
    TCoordSysDef def;
    return FindSystem(id, def) ? def.Name : QString();
}

QString TMRCSManager::displayName(qint32 id)
{
    TCoordSysDef def;
    return FindSystem(id, def) ? TMRCoordSys(def).displayName() : QString();
}

qint32 TMRCSManager::orientation(qint32 id)
{
    TCoordSysDef def;
    // An unknown id gives 0, which is also a valid orientation (H to the left, V up), so the
    // result does not tell whether the system exists.
    return FindSystem(id, def) ? def.Orientation : 0;
}

// The derived part grows with each new lookup anywhere in the process, so two calls may give
// different lists.
QList<qint32> TMRCSManager::ids()
{
    QList<qint32> list = FSystems.keys();
    TDerivedSystems &d = DerivedSystems();
    QMutexLocker lock(&d.Lock);
    // Failed lookups are in the map with an ID of 0 and must not be listed.
    for (const auto &[code, def] : d.ByCode)
        if (def.ID != 0 && !FSystems.contains(def.ID))
            list << def.ID;
    for (const auto &[id, def] : d.ByFileId)
        list << id;
    return list;
}

bool TMRCSManager::FindSystem(qint32 id, TCoordSysDef &def) const
{
    // The manager's own list goes first, so a system loaded from a document takes precedence over
    // a derived one with the same id.
    const auto it = FSystems.constFind(id);
    if (it != FSystems.constEnd()) {
        def = *it;
        return true;
    }
    return DerivedCoordSys(id, def);
}

OleVariant TMRCSManager::transformation(qint32 from, qint32 to)
{
    TCoordSysDef source, target;
    // The source is checked first, so when both ids are unknown the message names the source.
    for (const auto &[id, def] : {std::pair{from, &source}, std::pair{to, &target}})
        if (!FindSystem(id, *def))
            throw EOleError(QStringLiteral("Unknown coordinate system %1").arg(id), E_INVALIDARG);
    return OleVariant::FromUnknown(ComPtr<IUnknown>(new TMRPointTransformation(source, target)));
}

OleVariant TMRCSManager::coordinateManager()
{
    return OleVariant::FromUnknown(ComPtr<IUnknown>(new TMRCoordManager(this)));
}

ComPtr<IMRCSCodeConverter> TMRCSManager::codeConverter()
{
    return ComPtr<IMRCSCodeConverter>(new TMRCSCodeConverter(this));
}

// Bearing and distance from A to B, both given in the source system and measured on the plane of
// the target. The bearing is in radians clockwise from north. The distance is in the target's
// units, which for a geographic target are degrees. Both results are 0 when the call fails.
HRESULT TMRCSManager::direction(qint32 source, qint32 target, qint32 mode, double hA, double vA, double hB,
                                double vB, double &bearing, double &distance)
{
    bearing = 0;
    distance = 0;
    TCoordSysDef s, t;
    if (mode != 1 || !FindSystem(source, s) || !FindSystem(target, t))
        return E_INVALIDARG;
    TMRPointTransformation trf(s, t);
    // The coordinates are the function's own copies, and from here on they hold values of the
    // target system.
    if (trf.transform(hA, vA) != 0 || trf.transform(hB, vB) != 0)
        return E_FAIL;
    double eA, nA, eB, nB;
    EastNorth(t.Orientation, hA, vA, eA, nA);
    EastNorth(t.Orientation, hB, vB, eB, nB);
    double de = eB - eA;
    const double dn = nB - nA;
    // Meridians draw together away from the equator, so a difference in longitude is scaled by the
    // cosine of the mean latitude: at 60 degrees, 2 degrees east count as 1.
    if (t.Geographic)
        de *= std::cos((nA + nB) / 2 * std::numbers::pi / 180);
    // East goes first so that the angle starts at north: due east gives pi/2. Due west gives
    // -pi/2, which the next step turns into 3*pi/2. Two equal points give 0.
    bearing = std::atan2(de, dn);
    if (bearing < 0)
        bearing += 2 * std::numbers::pi;
    distance = std::hypot(de, dn);
    return S_OK;
}

HRESULT TMRCSManager::highestIds(qint32 &first, qint32 &second)
{
    // With nothing in a range its start is returned, so the result plus one is an id above those
    // in use. The built-in systems alone give 1006 and 2003. Derived ids are not counted.
    first = 1000;
    second = 2000;
    for (const qint32 id : FSystems.keys()) {
        if (id > 1000 && id <= 2000)
            first = qMax(first, id);
        else if (id > 2000 && id <= 3000)
            second = qMax(second, id);
    }
    return S_OK;
}

HRESULT TMRCSManager::loadFromDocument(const QDomDocument &document)
{
    const QDomNodeList lists = document.elementsByTagName(QStringLiteral("UserCoordinateSystems"));
    for (int i = 0; i < lists.count(); ++i) {
        const QDomElement list = lists.at(i).toElement();
        for (QDomElement e = list.firstChildElement(QStringLiteral("CoordinateSystem")); !e.isNull();
             e = e.nextSiblingElement(QStringLiteral("CoordinateSystem"))) {
            bool ok = false;
            const qint32 id = e.attribute(QStringLiteral("ID")).trimmed().toInt(&ok);
            const QString name = e.attribute(QStringLiteral("Name"));
            // An entry without a positive whole ID or without a name is skipped, and the rest are
            // still loaded.
            if (!ok || id <= 0 || name.isEmpty())
                continue;
            TCoordSysDef d;
            d.ID = id;
            d.Name = name;
            d.Definition = e.attribute(QStringLiteral("Definition"));
            d.Geographic = e.attribute(QStringLiteral("Geographic")) == QLatin1String("1");
            // An ID already present is replaced, a built-in one included.
            FSystems.insert(id, d);
        }
    }
    return S_OK;
}

// The file's own ID comes first and is returned without checking that such a system exists.
// Otherwise the Definition decides, and 0 means that neither led to a system.
qint32 TMRCSManager::csIDFromFile(const QString &fileName)
{
    QFile file(fileName);
    // A description of one system is small; anything far larger is no such file.
    if (!file.open(QIODevice::ReadOnly) || file.size() > 1024 * 1024)
        return 0;
    QDomDocument document;
    if (!ReadXMLDocument(document, &file))
        return 0;
    const QDomElement root = document.documentElement();
    bool ok = false;
    const qint32 id = root.attribute(QStringLiteral("ID")).trimmed().toInt(&ok);
    if (ok && id > 0)
        return id;
    const QString definition = root.attribute(QStringLiteral("Definition")).trimmed();
    if (definition.isEmpty())
        return 0;
    // Searches the manager's list, user systems included, and accepts the URN and address
    // spellings. The step after it takes only the plain "EPSG:n" form to derive a system not in
    // the list.
    if (const qint32 known = CoordSysIdOfIdentifier(definition, FSystems.values()))
        return known;
    static const QRegularExpression epsg(QStringLiteral("^EPSG:(\\d+)$"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = epsg.match(definition);
    return m.hasMatch() ? CoordSysIdOfEpsg(m.captured(1).toInt()) : 0;
}

// A result of 0 means that nothing was chosen, be it a cancelled dialog or no manager, so the
// caller has to test for it before replacing its current id.
qint32 ChooseCoordSys(HWND owner, qint32 currentId, IMRCSManager *manager, IMRLanguageManager *language)
{
    if (!manager)
        return 0;
    TCoordSysF form(WidgetOfHandle(owner), manager, language, currentId);
    if (ShowModal(&form) != mrOk)
        return 0;
    return form.SelectedId();
}
