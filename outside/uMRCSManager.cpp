#include "outside/uMRCSManager.h"

#include "outside/fCoordSys.h"
#include "platform/uMessageBus.h"
#include "platform/uModalRunner.h"

const QList<TCoordSysDef> &BuiltInCoordSystems()
{
    static const QList<TCoordSysDef> table{
        {1001, QStringLiteral("S-JTSK / Krovak East North"), QStringLiteral("EPSG:5514"), false, 0},
        {1002, QStringLiteral("WGS 84 / Pseudo-Mercator"), QStringLiteral("EPSG:3857"), false, 0},
        {1003, QStringLiteral("ETRS89 / UTM zone 33N"), QStringLiteral("EPSG:25833"), false, 0},
        {1004, QStringLiteral("ETRS89 / UTM zone 34N"), QStringLiteral("EPSG:25834"), false, 0},
        {1005, QStringLiteral("ETRS89 / LAEA Europe"), QStringLiteral("EPSG:3035"), false, 0},
        {2001, QStringLiteral("WGS 84"), QStringLiteral("EPSG:4326"), true, 0},
        {2002, QStringLiteral("ETRS89"), QStringLiteral("EPSG:4258"), true, 0},
        {2003, QStringLiteral("S-JTSK"), QStringLiteral("EPSG:4156"), true, 0},
    };
    return table;
}

QString TMRCoordSys::displayName()
{
    return FDef.Definition.isEmpty() ? FDef.Name : QStringLiteral("%1 [%2]").arg(FDef.Name, FDef.Definition);
}

TMRCSManager::TMRCSManager()
{
    for (const TCoordSysDef &d : BuiltInCoordSystems())
        FSystems.insert(d.ID, d);
}

OleVariant TMRCSManager::coordSystem(qint32 id)
{
    const auto it = FSystems.constFind(id);
    if (it == FSystems.constEnd())
        return OleVariant();
    return OleVariant::FromUnknown(ComPtr<IUnknown>(new TMRCoordSys(*it)));
}

QString TMRCSManager::csName(qint32 id)
{
    return FSystems.value(id).Name;
}

QString TMRCSManager::displayName(qint32 id)
{
    const auto it = FSystems.constFind(id);
    if (it == FSystems.constEnd())
        return QString();
    return TMRCoordSys(*it).displayName();
}

qint32 TMRCSManager::orientation(qint32 id)
{
    return FSystems.value(id).Orientation;
}

HRESULT TMRCSManager::highestIds(qint32 &first, qint32 &second)
{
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
            if (!ok || id <= 0 || name.isEmpty())
                continue;
            TCoordSysDef d;
            d.ID = id;
            d.Name = name;
            d.Definition = e.attribute(QStringLiteral("Definition"));
            d.Geographic = e.attribute(QStringLiteral("Geographic")) == QLatin1String("1");
            FSystems.insert(id, d);
        }
    }
    return S_OK;
}

qint32 ChooseCoordSys(HWND owner, qint32 currentId, IMRCSManager *manager, IMRLanguageManager *language)
{
    if (!manager)
        return 0;
    TCoordSysF form(WidgetOfHandle(owner), manager, language, currentId);
    if (ShowModal(&form) != mrOk)
        return 0;
    return form.SelectedId();
}
