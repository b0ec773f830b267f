/*
 * Holds three small in-memory stores: a list of values addressed by position, a map of variables
 * addressed by name, and two 3D settings kept beside the memory figures. Users of the list take a
 * position from add or look it up by name and link, then pass it to the accessors, which answer
 * DISP_E_BADINDEX outside the list. Names are matched without regard to case in both stores.
 */
#include "outside/uMRObjects.h"
#include "outside/uOgrSource.h"

// Name and link must both match. With duplicates the first one added is found; -1, which the
// accessors reject, means none.
qint32 TMRObjects::indexOf(const QString &name, const QString &link)
{
    for (size_t i = 0; i < FEntries.size(); ++i)
        if (FEntries[i].Name.compare(name, Qt::CaseInsensitive) == 0 &&
            FEntries[i].Link.compare(link, Qt::CaseInsensitive) == 0)
            return qint32(i);
    return -1;
}

HRESULT TMRObjects::getValue(qint32 index, OleVariant &value)
{
    if (!Valid(index))
        return DISP_E_BADINDEX;
    value = FEntries[size_t(index)].Value;
    return S_OK;
}

HRESULT TMRObjects::setValue(qint32 index, const OleVariant &value)
{
    if (!Valid(index))
        return DISP_E_BADINDEX;
    FEntries[size_t(index)].Value = value;
    return S_OK;
}

HRESULT TMRObjects::getName(qint32 index, QString &name)
{
    if (!Valid(index))
        return DISP_E_BADINDEX;
    name = FEntries[size_t(index)].Name;
    return S_OK;
}

HRESULT TMRObjects::getLink(qint32 index, QString &link)
{
    if (!Valid(index))
        return DISP_E_BADINDEX;
    link = FEntries[size_t(index)].Link;
    return S_OK;
}

// Only the value goes; the entry keeps its place, so the positions of the others do not shift.
HRESULT TMRObjects::clearValue(qint32 index)
{
    if (!Valid(index))
        return DISP_E_BADINDEX;
    FEntries[size_t(index)].Value = OleVariant();
    return S_OK;
}

qint32 TMRObjects::add(const QString &name, const QString &link, const OleVariant &value)
{
    FEntries.push_back(TEntry{name, link, value});
    return qint32(FEntries.size()) - 1;
}

void TMRObjects::ClearValues()
{
    for (TEntry &e : FEntries)
        e.Value = OleVariant();
}

// ---------------------------------------------------------------------------------------------------------------

OleVariant TMRVars::value(const QString &name)
{
    // An unknown name gives an empty OleVariant, just like a variable set to one; exists tells the
    // two apart.
    const auto it = FVars.constFind(name.toLower());
    return it == FVars.constEnd() ? OleVariant() : it->second;
}

// Setting "Scale" and then "SCALE" leaves one variable with the second value, still listed under
// its first spelling "Scale".
void TMRVars::setValue(const QString &name, const OleVariant &value)
{
    auto it = FVars.find(name.toLower());
    if (it == FVars.end())
        FVars.insert(name.toLower(), {name, value});
    else
        it->second = value;
}

bool TMRVars::exists(const QString &name)
{
    return FVars.contains(name.toLower());
}

void TMRVars::remove(const QString &name)
{
    FVars.remove(name.toLower());
}

// The spellings come in the order of their lower-case keys, not in the order of setting.
QStringList TMRVars::names()
{
    QStringList list;
    for (const auto &v : FVars)
        list << v.first;
    return list;
}

// ---------------------------------------------------------------------------------------------------------------

// ---------------------------------------------------------------------------------------------------------------

HRESULT TMRCache::memoryUse(qint64 &limit, qint64 &used)
{
    // The data the program keeps in memory for its drawings: the kept geometries of the tables shown.
    KeptGeometryUse(limit, used);
    return S_OK;
}

HRESULT TMRCache::clearMemory()
{
    return S_OK;
}

HRESULT TMRCache::setData3D(qint32 kind, qint32 value)
{
    // An unknown kind fails here and changes neither field, whereas data3D answers 0 for it.
    if (kind == 1)
        FData3DNew = value;
    else if (kind == 2)
        FData3DOpen = value;
    else
        return E_INVALIDARG;
    return S_OK;
}

qint32 TMRCache::data3D(qint32 kind)
{
    return kind == 1 ? FData3DNew : kind == 2 ? FData3DOpen : 0;
}
