// The type description of mirel32's automation server: the library "Mirel" with its coclasses, their dual and
// event interfaces (every member with its dispatch id, kind and parameters) and its enumerations.
//
// It is the one place where the names, ids and signatures of the automation classes are written down: late binding
// (GetIDsOfNames, Invoke) looks members up here, the bus bridge derives its signatures and introspection from it and
// the registration writes its keys from it. Every coclass, interface and enumeration has its own fixed GUID.
#pragma once

#include <QString>
#include <QUuid>
#include <QtGlobal>
#include <vector>

// The kinds of values that travel through automation members.
enum class TVarKind : quint8 {
    I4,        // 32-bit signed integer (also booleans, colours, window handles)
    UI4,       // 32-bit unsigned integer
    R8,        // double
    BSTR,      // text
    BOOL,      // VARIANT_BOOL
    VARIANT,   // any variant
    UNKNOWN,   // an outside interface (IUnknown)
    HRESULT,   // a result code (as an out parameter)
    Interface, // an interface of this library (TypeName)
    Enum,      // an enumeration of this library (TypeName), 32-bit
};

// The type of a parameter: a kind, and the interface or enumeration name for those two kinds.
struct TTypeRef {
    TVarKind Kind = TVarKind::VARIANT;
    const char *Name = nullptr;
};

enum class TParamDir : quint8 {
    In,
    Out,
    InOut,
    RetVal, // out, and the member's result; always the last parameter
};

struct TParamDesc {
    const char *Name = nullptr;
    TTypeRef Type;
    TParamDir Dir = TParamDir::In;
    const char *Default = nullptr; // the default value of an optional in-parameter, as written in the library

    bool IsIn() const { return Dir == TParamDir::In || Dir == TParamDir::InOut; }
    bool IsOut() const { return Dir != TParamDir::In; }
};

// The invoke kinds have the values of the dispatch flags that reach them.
enum class TInvokeKind : quint8 {
    Func = 1,
    PropertyGet = 2,
    PropertyPut = 4,
};

struct TMemberDesc {
    const char *Name = nullptr;
    qint32 DispID = 0;
    TInvokeKind Kind = TInvokeKind::Func;
    std::vector<TParamDesc> Params;

    // The parameter a caller passes (every one but the retval) and the retval, when there is one.
    int ArgumentCount() const;
    const TParamDesc *RetVal() const;
};

enum TInterfaceFlags : quint16 {
    ifDual = 0x0040,          // dual: vtable and IDispatch
    ifOleAutomation = 0x0100, // automation-compatible types only
    ifDispatchable = 0x1000,  // reachable through IDispatch
};

struct TInterfaceDesc {
    const char *Name = nullptr;
    QUuid IID;
    const char *Base = nullptr; // "IDispatch" or the name of another interface of the library
    quint16 Flags = 0;
    const char *HelpString = nullptr;
    std::vector<TMemberDesc> Members; // its own members, in the order of the interface

    bool IsDispInterface() const { return !(Flags & ifDual); }
    // The base interface of the library; nullptr when it derives from IDispatch.
    const TInterfaceDesc *BaseInterface() const;
    // Own members and those of the bases, the base's first.
    std::vector<const TMemberDesc *> AllMembers() const;
    // A member of this interface or its bases by dispatch id and kind.
    const TMemberDesc *FindMember(qint32 DispID, TInvokeKind Kind) const;
    // The dispatch id of a member name (compared without regard to case), searched here and in the bases; false
    // when none has it.
    bool FindDispID(const QString &Name, qint32 &DispID) const;
    // The interface (this or a base) that holds a member.
    const TInterfaceDesc *Owner(const TMemberDesc *Member) const;
};

enum class TInstancing : quint8 {
    Internal,       // not registered; objects reach clients only as results of members
    SingleInstance, // a client creation is served once by a running program
    MultiInstance,  // any number of client creations
};

struct TCoClassDesc {
    const char *Name = nullptr;
    QUuid CLSID;
    const char *ProgID = nullptr;           // "Mirel." and the name
    const char *DefaultInterface = nullptr; // dual
    const char *EventsInterface = nullptr;  // dispinterface (source)
    TInstancing Instancing = TInstancing::Internal;
    const char *HelpString = nullptr; // the class description in the registry too
    const char *ClassName = nullptr;  // the implementing class
};

struct TEnumValue {
    const char *Name = nullptr;
    qint32 Value = 0;
};

struct TEnumDesc {
    const char *Name = nullptr;
    QUuid GUID;
    std::vector<TEnumValue> Values;
};

struct TTypeLibDesc {
    const char *Name = nullptr;
    const char *HelpString = nullptr;
    QUuid LIBID;
    quint16 MajorVersion = 0;
    quint16 MinorVersion = 0;
    quint32 LCID = 0;
    std::vector<TCoClassDesc> CoClasses;
    std::vector<TInterfaceDesc> Interfaces; // default interfaces first, then the event interfaces
    std::vector<TEnumDesc> Enums;

    // Coclasses, interfaces and enumerations together.
    int TypeInfoCount() const { return int(CoClasses.size() + Interfaces.size() + Enums.size()); }
    const TInterfaceDesc *FindInterface(const QString &Name) const;
    const TInterfaceDesc *FindInterface(const QUuid &IID) const;
    const TCoClassDesc *FindCoClass(const QString &Name) const;
    // By ProgID, without regard to case.
    const TCoClassDesc *FindCoClassByProgID(const QString &ProgID) const;
    const TEnumDesc *FindEnum(const QString &Name) const;
    // "1.0"
    QString VersionText() const;
};

// The library of mirel32.
const TTypeLibDesc &MirelTypeLib();

// The text of a value kind as the library writes it ("I4", "BSTR", the interface or enumeration name).
QString TypeRefText(const TTypeRef &Type);

// The words of the XML form below for invoke kinds ("get", "put", "func"), parameter directions ("in", "out",
// "inout", "retval") and instancing ("internal", "single", "multi").
QString InvokeKindText(TInvokeKind Kind);
QString ParamDirText(TParamDir Dir);
QString InstancingText(TInstancing Instancing);

// The whole library as an XML document, for clients that learn the classes at run time:
//
//     <library name="Mirel" helpString="Mirel Library" libid="{...}" version="1.0" lcid="0">
//       <coclass name="Mirel32" clsid="{...}" progId="Mirel.Mirel32" default="IMirel32" events="IMirel32Events"
//                instancing="single" helpString="Mirel32 Object" class="TMirel32"/>
//       <interface name="IMirel32" iid="{...}" base="IWindow" dual="1" helpString="...">
//         <member name="close" dispId="12" kind="func">
//           <param name="Flags" type="I4" dir="in" default="0"/>
//         </member>
//       </interface>
//       <enum name="MRDataItemKind" guid="{...}"><value name="di_project" value="0"/></enum>
//     </library>
//
// Members are the interface's own ones, in their order; "base" is absent for interfaces that derive from IDispatch
// and "default" for parameters without a default value. GUIDs are written in upper case with braces.
QString TypeLibXml(const TTypeLibDesc &Lib);
// A GUID as the registry and the XML write it: "{6564CA43-4063-595F-8C5C-8DF63EE228F5}".
QString GuidText(const QUuid &Id);
