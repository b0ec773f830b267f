// mirelctl: calls members of a running mirel32's automation objects over the session bus.
//
//     mirelctl PATH MEMBER [ARG...]     one call; prints each out value ("RetValue = I4 0")
//     mirelctl -                        calls from the standard input, one a line, on one connection
//     mirelctl --describe [NAME]        the type description: the library, or one coclass, interface or enumeration
//     mirelctl image atlas W H BITS FILE.png|FILE.bmp [SCALE]
//     mirelctl image carto ID HMIN VMIN HSIZE VSIZE SCALE W H DPI FILE.bmp|FILE.png
//                                       the map images of the shared blocks (mirelctl/uMirelCtlImage.cpp)
//
// PATH is an object path ("/Mirel/MR32EditOptions/1", "/Mirel" for the server) or a program path
// ("mapWindows.activeMapWindow"), which the server resolves first. MEMBER is a member's bus name: a method or
// getter by its name, a setter as "put_<name>". The arguments are read by the member's parameters in the type
// description (the server's Describe): integers, numbers, texts and booleans as they are written, objects as paths
// ("/" or "nil" for none), and a VARIANT with its type:
//
//     i4:5  r8:2.5  str:text  bool:1  empty  null  obj:/Mirel/…  bytes:00ff  i4[1,2]  str[a,b]
//     i1: i2: i8: ui1: ui2: ui4: ui8: r4: cy: date: error: unk:   i2[] i8[] ui2[] ui4[] ui8[] r8[] bool[] obj[] unk[]
//     var[i4:1,str:x] (elements of a variant array, each again with its type)
//
// A line of "mirelctl -" is "PATH MEMBER ARG..." or "name = PATH MEMBER ARG..."; the second keeps the call's last
// out value (an object's path) under the name, and "$name" stands for it in later lines' paths and arguments, so
// objects created on one line live on the next. Blank lines and lines starting with '#' are skipped; words may be
// written in double quotes. The first line that fails ends the run.
//
// Exit codes: 0 done; 1 the bus answered with an error (its name and text on the standard error); 2 bad usage.
// Calls wait as long as the member runs (a member may show a dialog).
#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <QVariant>
#include <optional>

// An error code as the tool prints it: "0x80070057".
QString HexCode(qint32 Code);

// One parameter of a member as the type description gives it.
struct TCtlParam {
    QString Name;
    QString Type;      // "I4", "BSTR", "VARIANT", "UNKNOWN", an interface or an enumeration name
    QString Direction; // "in", "out", "inout", "retval"
    QString Default;   // empty: none
    bool HasDefault = false;
    bool IsIn() const { return Direction == QLatin1String("in") || Direction == QLatin1String("inout"); }
    bool IsOut() const { return Direction != QLatin1String("in"); }
};

struct TCtlMember {
    QString Name;
    int DispID = 0;
    QString Kind; // "get", "put", "func"
    QList<TCtlParam> Params;
    // The member's name on the bus: a setter is "put_<name>".
    QString BusName() const;
};

struct TCtlInterface {
    QString Name;
    QString IID;
    QString Base; // empty: IDispatch
    QString HelpString;
    QList<TCtlMember> Members;
};

struct TCtlCoClass {
    QString Name, CLSID, ProgID, Default, Events, Instancing, HelpString;
};

struct TCtlEnum {
    QString Name, GUID;
    QList<QPair<QString, int>> Values;
};

// The type description as the server's Describe gives it.
class TCtlDescription {
public:
    // False with the reason when the text is no description.
    bool Load(const QString &Xml, QString &Error);

    QString LibraryName, LibraryHelp, LIBID, Version;
    QList<TCtlCoClass> CoClasses;
    QList<TCtlInterface> Interfaces;
    QList<TCtlEnum> Enums;

    const TCtlCoClass *FindCoClass(const QString &Name) const;
    const TCtlInterface *FindInterface(const QString &Name) const;
    const TCtlEnum *FindEnum(const QString &Name) const;
    // A member of an interface or its bases by its bus name; the interface that holds it in Owner.
    const TCtlMember *FindMember(const QString &Interface, const QString &BusName) const;
    // Every member of an interface, the bases' first.
    QList<const TCtlMember *> AllMembers(const QString &Interface) const;
    bool IsInterface(const QString &Type) const { return FindInterface(Type) != nullptr; }
    bool IsEnum(const QString &Type) const { return FindEnum(Type) != nullptr; }

    // The text of --describe: the whole library, or the coclass, interface or enumeration Name; false when no type
    // has that name.
    bool DescribeText(const QString &Name, QString &Text) const;
};

// Raised for bad usage: a member the object does not have, an argument that does not fit its parameter.
class ECtlUsage {
public:
    explicit ECtlUsage(QString Message) : Text(std::move(Message)) {}
    QString Text;
};

// Reads an argument for a parameter into its bus value ("i", "s", "o", "v" ...). Variables name objects ($name).
QVariant ParseCtlArgument(const QString &Text, const TCtlParam &Param, const TCtlDescription &Description,
                          const QHash<QString, QString> &Variables);
// A VARIANT argument in the typed syntax above, as the bus's "v" value.
QVariant ParseCtlVariant(const QString &Text, const QHash<QString, QString> &Variables);
// An out value as printed after "Name = ": the type and the value ("I4 0", "DISPATCH /Mirel/MapWindow/2",
// "BSTR text", "I4[] [1,2]").
QString FormatCtlValue(const QVariant &Value, const TCtlParam &Param, const TCtlDescription &Description);
// The raw text of a value that a variable keeps (an object's path, a number, a text).
QString CtlValueText(const QVariant &Value);
// Cuts a line of "mirelctl -" into words (blanks separate; double quotes keep blanks, \" and \\ inside them).
QStringList SplitCtlLine(const QString &Line, bool &Ok);

// The most rows of an atlas bitmap the program draws into (a header with more is refused; "image atlas" refuses
// such a height before it asks).
constexpr qint32 AtlasMaxRows = 32767;

// The client: one connection, the description read once, the variables of a script.
class TMirelCtl {
public:
    explicit TMirelCtl(const QDBusConnection &Connection, const QString &Service = QStringLiteral("Mirel.Mirel32"));
    virtual ~TMirelCtl() = default;

    // Runs the command line (without the program's name); answers the exit code.
    int Run(const QStringList &Arguments, QTextStream &Out, QTextStream &Err, QTextStream *In = nullptr);
    // One call; its out values are printed. Store (when not empty) keeps the last out value under that name.
    int Call(const QStringList &Words, QTextStream &Out, QTextStream &Err, const QString &Store = QString());
    // Every line of In (see above).
    int RunScript(QTextStream &In, QTextStream &Out, QTextStream &Err);

    const QHash<QString, QString> &Variables() const { return FVariables; }

    // "image atlas ..." and "image carto ..." (mirelctl/uMirelCtlImage.cpp).
    int Image(const QStringList &Arguments, QTextStream &Out, QTextStream &Err);

protected:
    // A bus call that waits as long as the member runs; false with the error printed (code 1). Every call of the
    // tool goes through here.
    virtual bool BusCall(const QString &Path, const QString &Interface, const QString &Member,
                         const QVariantList &Args, QVariantList &Reply, QTextStream &Err);

private:
    QDBusConnection FConnection;
    QString FService;
    std::optional<TCtlDescription> FDescription;
    QHash<QString, QString> FVariables;

    // The description (asked of the server on first use); nullptr with the error printed.
    const TCtlDescription *Description(QTextStream &Err, int &Code);
    // A new object of a class clients may create; false with the error printed.
    bool CreateServerObject(const QString &ProgID, QString &Path, QTextStream &Err);
    // Lets the server drop the object (an error is not reported).
    void ReleaseObject(const QString &Path);
    int AtlasImage(const QStringList &Arguments, QTextStream &Out, QTextStream &Err);
    int CartoImage(const QStringList &Arguments, QTextStream &Out, QTextStream &Err);
};

// "Usage: ..." for the standard error.
QString MirelCtlUsage();
