#include "automation/uMirelTypeLib.h"

int TMemberDesc::ArgumentCount() const
{
    return int(Params.size()) - (RetVal() ? 1 : 0);
}

const TParamDesc *TMemberDesc::RetVal() const
{
    return !Params.empty() && Params.back().Dir == TParamDir::RetVal ? &Params.back() : nullptr;
}

const TInterfaceDesc *TInterfaceDesc::BaseInterface() const
{
    return Base ? MirelTypeLib().FindInterface(QLatin1String(Base)) : nullptr;
}

std::vector<const TMemberDesc *> TInterfaceDesc::AllMembers() const
{
    std::vector<const TMemberDesc *> result;
    if (const TInterfaceDesc *base = BaseInterface())
        result = base->AllMembers();
    for (const TMemberDesc &member : Members)
        result.push_back(&member);
    return result;
}

const TMemberDesc *TInterfaceDesc::FindMember(qint32 DispID, TInvokeKind Kind) const
{
    for (const TMemberDesc &member : Members)
        if (member.DispID == DispID && member.Kind == Kind)
            return &member;
    const TInterfaceDesc *base = BaseInterface();
    return base ? base->FindMember(DispID, Kind) : nullptr;
}

bool TInterfaceDesc::FindDispID(const QString &Name, qint32 &DispID) const
{
    for (const TMemberDesc &member : Members)
        if (Name.compare(QLatin1String(member.Name), Qt::CaseInsensitive) == 0) {
            DispID = member.DispID;
            return true;
        }
    const TInterfaceDesc *base = BaseInterface();
    return base && base->FindDispID(Name, DispID);
}

const TInterfaceDesc *TInterfaceDesc::Owner(const TMemberDesc *Member) const
{
    for (const TMemberDesc &member : Members)
        if (&member == Member)
            return this;
    const TInterfaceDesc *base = BaseInterface();
    return base ? base->Owner(Member) : nullptr;
}

const TInterfaceDesc *TTypeLibDesc::FindInterface(const QString &Name) const
{
    for (const TInterfaceDesc &intf : Interfaces)
        if (Name == QLatin1String(intf.Name))
            return &intf;
    return nullptr;
}

const TInterfaceDesc *TTypeLibDesc::FindInterface(const QUuid &IID) const
{
    for (const TInterfaceDesc &intf : Interfaces)
        if (intf.IID == IID)
            return &intf;
    return nullptr;
}

const TCoClassDesc *TTypeLibDesc::FindCoClass(const QString &Name) const
{
    for (const TCoClassDesc &coClass : CoClasses)
        if (Name == QLatin1String(coClass.Name))
            return &coClass;
    return nullptr;
}

const TCoClassDesc *TTypeLibDesc::FindCoClassByProgID(const QString &ProgID) const
{
    for (const TCoClassDesc &coClass : CoClasses)
        if (ProgID.trimmed().compare(QLatin1String(coClass.ProgID), Qt::CaseInsensitive) == 0)
            return &coClass;
    return nullptr;
}

const TEnumDesc *TTypeLibDesc::FindEnum(const QString &Name) const
{
    for (const TEnumDesc &e : Enums)
        if (Name == QLatin1String(e.Name))
            return &e;
    return nullptr;
}

QString TTypeLibDesc::VersionText() const
{
    return QStringLiteral("%1.%2").arg(MajorVersion).arg(MinorVersion);
}

QString TypeRefText(const TTypeRef &Type)
{
    switch (Type.Kind) {
    case TVarKind::I4: return QStringLiteral("I4");
    case TVarKind::UI4: return QStringLiteral("UI4");
    case TVarKind::R8: return QStringLiteral("R8");
    case TVarKind::BSTR: return QStringLiteral("BSTR");
    case TVarKind::BOOL: return QStringLiteral("BOOL");
    case TVarKind::VARIANT: return QStringLiteral("VARIANT");
    case TVarKind::UNKNOWN: return QStringLiteral("UNKNOWN");
    case TVarKind::HRESULT: return QStringLiteral("HRESULT");
    case TVarKind::Interface:
    case TVarKind::Enum: return QString::fromLatin1(Type.Name);
    }
    return QString();
}
