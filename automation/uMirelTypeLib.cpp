/*
 * Implements lookups over the in-memory type library and writes the library out as XML. Interfaces
 * name their base by text, so each member search looks through an interface's own list first and
 * then recurses into the base found through MirelTypeLib(). The lookups return pointers into the
 * description's own vectors, so these vectors must not change while a result is in use. The text
 * helpers turn enumerators and GUIDs into the spellings that TypeLibXml puts into its attributes.
 */
#include "automation/uMirelTypeLib.h"

#include <QXmlStreamWriter>

int TMemberDesc::ArgumentCount() const
{
    // With parameters in, in, retval this gives 3 - 1 = 2; without a retval at the end it is the
    // full size.
    return int(Params.size()) - (RetVal() ? 1 : 0);
}

const TParamDesc *TMemberDesc::RetVal() const
{
    // Only the last parameter is examined, so a RetVal placed earlier would count as an ordinary
    // argument. The empty test must come first because back() on an empty vector is undefined.
    return !Params.empty() && Params.back().Dir == TParamDir::RetVal ? &Params.back() : nullptr;
}

const TInterfaceDesc *TInterfaceDesc::BaseInterface() const
{
    // A base name that the library does not hold, such as "IDispatch", gives nullptr, and that
    // ends every recursion over the bases. The base names must therefore never form a cycle.
    return Base ? MirelTypeLib().FindInterface(QLatin1String(Base)) : nullptr;
}

std::vector<const TMemberDesc *> TInterfaceDesc::AllMembers() const
{
    std::vector<const TMemberDesc *> result;
    // The base's list is complete, with its own bases in front, before the members of this
    // interface are appended.
    if (const TInterfaceDesc *base = BaseInterface())
        result = base->AllMembers();
    // Iterating by reference matters: the stored addresses must be those of the elements in
    // Members, not of a loop copy.
    for (const TMemberDesc &member : Members)
        result.push_back(&member);
    return result;
}

const TMemberDesc *TInterfaceDesc::FindMember(qint32 DispID, TInvokeKind Kind) const
{
    // The id alone is not enough, since a property's get and put can share one id and differ only
    // in kind. An own member hides a base member with the same id and kind.
    for (const TMemberDesc &member : Members)
        if (member.DispID == DispID && member.Kind == Kind)
            return &member;
    const TInterfaceDesc *base = BaseInterface();
    return base ? base->FindMember(DispID, Kind) : nullptr;
}

bool TInterfaceDesc::FindDispID(const QString &Name, qint32 &DispID) const
{
    // The first name match wins whatever its kind, so a caller still needs the kind to pick the
    // member through FindMember. DispID stays untouched when nothing matches.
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
    // Members are compared by address, so Member must point into the library, as the results of
    // FindMember and AllMembers do; a copy of a description finds no owner.
    for (const TMemberDesc &member : Members)
        if (&member == Member)
            return this;
    const TInterfaceDesc *base = BaseInterface();
    return base ? base->Owner(Member) : nullptr;
}

const TInterfaceDesc *TTypeLibDesc::FindInterface(const QString &Name) const
{
    // The comparison is exact in case, unlike that of member names and ProgIDs.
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
    // Only the caller's text is trimmed, so " mirel.mirel32 " finds "Mirel.Mirel32".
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
    // These two kinds are written as the name the reference carries, so Type.Name has to be set
    // for them.
    case TVarKind::Enum: return QString::fromLatin1(Type.Name);
    }
    // Reached only by a value outside the enumeration.
    return QString();
}

QString InvokeKindText(TInvokeKind Kind)
{
    switch (Kind) {
    case TInvokeKind::PropertyGet: return QStringLiteral("get");
    case TInvokeKind::PropertyPut: return QStringLiteral("put");
    // Func leaves the switch for the shared return, which also serves as the fallback for an
    // unknown value.
    case TInvokeKind::Func: break;
    }
    return QStringLiteral("func");
}

QString ParamDirText(TParamDir Dir)
{
    switch (Dir) {
    case TParamDir::Out: return QStringLiteral("out");
    case TParamDir::InOut: return QStringLiteral("inout");
    case TParamDir::RetVal: return QStringLiteral("retval");
    case TParamDir::In: break;
    }
    return QStringLiteral("in");
}

QString InstancingText(TInstancing Instancing)
{
    switch (Instancing) {
    case TInstancing::SingleInstance: return QStringLiteral("single");
    case TInstancing::MultiInstance: return QStringLiteral("multi");
    case TInstancing::Internal: break;
    }
    return QStringLiteral("internal");
}

QString GuidText(const QUuid &Id)
{
    // Upper-casing changes only the hex digits, as braces and hyphens have no case.
    return Id.toString(QUuid::WithBraces).toUpper();
}

QString TypeLibXml(const TTypeLibDesc &Lib)
{
    QString text;
    // The writer appends to text through the pointer, so text must outlive it and is complete only
    // after the document is ended.
    QXmlStreamWriter xml(&text);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(1);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("library"));
    xml.writeAttribute(QStringLiteral("name"), QLatin1String(Lib.Name));
    xml.writeAttribute(QStringLiteral("helpString"), QLatin1String(Lib.HelpString));
    xml.writeAttribute(QStringLiteral("libid"), GuidText(Lib.LIBID));
    xml.writeAttribute(QStringLiteral("version"), Lib.VersionText());
    xml.writeAttribute(QStringLiteral("lcid"), QString::number(Lib.LCID));
    for (const TCoClassDesc &c : Lib.CoClasses) {
        // An empty element takes the attributes that follow and is closed by the writer at the
        // next element, so it has no writeEndElement of its own. Adding one here would close
        // "library" too early.
        xml.writeEmptyElement(QStringLiteral("coclass"));
        xml.writeAttribute(QStringLiteral("name"), QLatin1String(c.Name));
        xml.writeAttribute(QStringLiteral("clsid"), GuidText(c.CLSID));
        xml.writeAttribute(QStringLiteral("progId"), QLatin1String(c.ProgID));
        xml.writeAttribute(QStringLiteral("default"), QLatin1String(c.DefaultInterface));
        xml.writeAttribute(QStringLiteral("events"), QLatin1String(c.EventsInterface));
        xml.writeAttribute(QStringLiteral("instancing"), InstancingText(c.Instancing));
        xml.writeAttribute(QStringLiteral("helpString"), QLatin1String(c.HelpString));
        xml.writeAttribute(QStringLiteral("class"), QLatin1String(c.ClassName));
    }
    for (const TInterfaceDesc &intf : Lib.Interfaces) {
        xml.writeStartElement(QStringLiteral("interface"));
        xml.writeAttribute(QStringLiteral("name"), QLatin1String(intf.Name));
        xml.writeAttribute(QStringLiteral("iid"), GuidText(intf.IID));
        // Writes the base only when it resolves within the library; a resolved base also
        // guarantees that intf.Base is not null.
        if (intf.BaseInterface())
            xml.writeAttribute(QStringLiteral("base"), QLatin1String(intf.Base));
        xml.writeAttribute(QStringLiteral("dual"), intf.IsDispInterface() ? QStringLiteral("0") : QStringLiteral("1"));
        xml.writeAttribute(QStringLiteral("helpString"), QLatin1String(intf.HelpString));
        // Inherited members are left out, so a reader collects them by following the "base"
        // attribute.
        for (const TMemberDesc &member : intf.Members) {
            xml.writeStartElement(QStringLiteral("member"));
            xml.writeAttribute(QStringLiteral("name"), QLatin1String(member.Name));
            xml.writeAttribute(QStringLiteral("dispId"), QString::number(member.DispID));
            xml.writeAttribute(QStringLiteral("kind"), InvokeKindText(member.Kind));
            for (const TParamDesc &param : member.Params) {
                xml.writeEmptyElement(QStringLiteral("param"));
                xml.writeAttribute(QStringLiteral("name"), QLatin1String(param.Name));
                xml.writeAttribute(QStringLiteral("type"), TypeRefText(param.Type));
                xml.writeAttribute(QStringLiteral("dir"), ParamDirText(param.Dir));
                // Tests the pointer, not the text: a default of "0" is written, and only nullptr
                // omits the attribute.
                if (param.Default)
                    xml.writeAttribute(QStringLiteral("default"), QLatin1String(param.Default));
            }
            // Closes "member"; its parameters were empty elements and needed no end.
            xml.writeEndElement();
        }
        xml.writeEndElement();
    }
    for (const TEnumDesc &e : Lib.Enums) {
        xml.writeStartElement(QStringLiteral("enum"));
        xml.writeAttribute(QStringLiteral("name"), QLatin1String(e.Name));
        xml.writeAttribute(QStringLiteral("guid"), GuidText(e.GUID));
        for (const TEnumValue &v : e.Values) {
            xml.writeEmptyElement(QStringLiteral("value"));
            xml.writeAttribute(QStringLiteral("name"), QLatin1String(v.Name));
            xml.writeAttribute(QStringLiteral("value"), QString::number(v.Value));
        }
        xml.writeEndElement();
    }
    // Closes "library", the one element still open after the loops.
    xml.writeEndElement();
    xml.writeEndDocument();
    return text;
}
