// The Formix expression language: the parser, which turns an expression text into an immutable compiled form
// (a program for a small stack machine), and the evaluation of that form against one record.
//
// The language:
// - columns: "@NAME", "@table.NAME" and "@(model)table.NAME"; numbers (123, 1.5, 2e3); texts in single quotes
//   ('' stands for one quote inside); null, true, false;
// - arithmetic: + - * / mod, unary - and +; comparisons = <> (also !=) < > <= >=; and, or, not; like (% any run,
//   _ one character), in (list), between .. and .., is [not] null; not like / not in / not between; || joins texts;
// - functions by group (see FormixOperators): abs round trunc sqrt; upper lower trim len substr pos str val; date
//   today year month day; area length x y (the geometry of the record); iif nvl min max and case when .. then ..
//   else .. end.
// Null propagates through operators and functions (and, or and not use three-valued logic); division by zero, an
// integer overflow and a value a function cannot take give null.
//
// The compiled form holds no reference to a table or a handler: one form may be evaluated by several threads at
// once, each with its own record. Parsing never recurses deeper than FORMIX_MAX_NESTING levels and evaluation
// does not recurse at all, so no input exhausts the stack.
#pragma once

#include "platform/uComObj.h"
#include "platform/uOleVariant.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

// Result codes of the parser and the handler (the handler's last error code).
constexpr HRESULT FORMIX_E_EMPTY = MakeHResult(0x80045001);     // no expression
constexpr HRESULT FORMIX_E_CHAR = MakeHResult(0x80045002);      // a character the language does not know
constexpr HRESULT FORMIX_E_TEXT = MakeHResult(0x80045003);      // a text without its closing quote
constexpr HRESULT FORMIX_E_NUMBER = MakeHResult(0x80045004);    // a malformed number
constexpr HRESULT FORMIX_E_SYNTAX = MakeHResult(0x80045005);    // a token where it cannot stand
constexpr HRESULT FORMIX_E_BRACKET = MakeHResult(0x80045006);   // a bracket without its partner
constexpr HRESULT FORMIX_E_NESTING = MakeHResult(0x80045007);   // nested deeper than FORMIX_MAX_NESTING
constexpr HRESULT FORMIX_E_COLUMN = MakeHResult(0x80045008);    // a column the table does not have
constexpr HRESULT FORMIX_E_TABLE = MakeHResult(0x80045009);     // a column of another table
constexpr HRESULT FORMIX_E_NOTABLE = MakeHResult(0x8004500A);   // a column, but no table
constexpr HRESULT FORMIX_E_MODEL = MakeHResult(0x8004500B);     // a column of a data model
constexpr HRESULT FORMIX_E_NAME = MakeHResult(0x8004500C);      // an unknown name or function
constexpr HRESULT FORMIX_E_ARGUMENTS = MakeHResult(0x8004500D); // a function with the wrong number of arguments
constexpr HRESULT FORMIX_E_TYPE = MakeHResult(0x8004500E);      // operands of types the operator cannot take
constexpr HRESULT FORMIX_E_END = MakeHResult(0x8004500F);       // the text ends where more must follow
constexpr HRESULT FORMIX_E_NOTREADY = MakeHResult(0x80045010);  // evaluation over a table that cannot be read
constexpr HRESULT FORMIX_E_RECORD = MakeHResult(0x80045011);    // no record of that number
constexpr HRESULT FORMIX_E_NOTBEGUN = MakeHResult(0x80045012);  // evaluate before begin
constexpr HRESULT FORMIX_E_NOEVALTABLE = MakeHResult(0x80045013); // evaluation without a table

// Brackets, function calls, unary operators and case forms nest at most this deep.
constexpr qint32 FORMIX_MAX_NESTING = 128;

// Value types. Any is the type of a column whose type is not known (an outside table).
enum class TFormixType : quint8 { Null, Integer, Double, Text, Boolean, Date, Any };

// A value: Integer and Boolean in I (0 / 1), Double and Date (an OLE date) in D, Text in S.
struct TFormixValue {
    TFormixType Type = TFormixType::Null;
    qint64 I = 0;
    double D = 0;
    QString S;

    bool IsNull() const { return Type == TFormixType::Null; }
    static TFormixValue Integer(qint64 v);
    static TFormixValue Double(double v); // null when not finite
    static TFormixValue Text(const QString &v);
    static TFormixValue Boolean(bool v);
    static TFormixValue Date(double oleDate);
};

// Conversions between values and variants: Empty and Null give null; integers Integer; single, double and currency
// Double; dates Date; booleans Boolean; anything else its text. Back: Integer as a 32-bit integer when it fits.
TFormixValue FormixValueOf(const OleVariant &v);
OleVariant FormixToVariant(const TFormixValue &v);
// The text of a value ("" for null).
QString FormixToText(const TFormixValue &v);

// The result kind of a type: 1 integer, 2 double, 4 text (also dates), 8 boolean; 0 when not known.
qint32 FormixResultKind(TFormixType type);

// What the geometry functions measure.
enum class TFormixMeasure : quint8 { Area, Length, X, Y };

// One record as the evaluation sees it.
class IFormixRecord {
public:
    virtual ~IFormixRecord() = default;
    // The value of the program's column of that slot (an index into TFormixProgram::Columns).
    virtual TFormixValue Column(qint32 slot) = 0;
    // A measure of the record's geometry; false when it has none.
    virtual bool Measure(TFormixMeasure what, double &value) = 0;
};

// A column reference as written: "@(Model)Table.Name".
struct TFormixColumnRef {
    QString Model, Table, Name;
    QString Text; // the reference as written
};

// Resolves a column reference while parsing: S_OK with its type and the name to read it by, or one of
// FORMIX_E_COLUMN, FORMIX_E_TABLE, FORMIX_E_NOTABLE, FORMIX_E_MODEL.
using TFormixSchema = std::function<HRESULT(const TFormixColumnRef &ref, TFormixType &type, QString &name)>;

// A parse error: the code, the 1-based position and the length of the part of the text at fault, and the texts
// the message names (the token, the column ...).
struct TFormixError {
    HRESULT Code = S_OK;
    qint32 Position = 0;
    qint32 Length = 0;
    QStringList Args;
};

class TFormixProgram;
using TFormixProgramPtr = std::shared_ptr<const TFormixProgram>;

class TFormixProgram {
public:
    // Parses a text; empty with the error filled in when it does not parse.
    static TFormixProgramPtr Compile(const QString &text, const TFormixSchema &schema, TFormixError &error);

    const QString &Text() const { return FText; }
    TFormixType ResultType() const { return FResultType; }
    qint32 ResultKind() const { return FormixResultKind(FResultType); }
    // The columns the program reads, by slot: the names to read them by.
    const QStringList &Columns() const { return FColumns; }
    bool UsesGeometry() const { return FUsesGeometry; }

    // The value of the expression for one record. Never raises; safe to call from several threads at once.
    TFormixValue Evaluate(IFormixRecord &record) const;

    struct TInstr {
        quint8 Op = 0;
        quint8 Type = 0; // the declared type of a call or a case form
        qint32 A = 0; // constant index, slot, function or count
        qint32 B = 0;
    };

private:
    friend class TFormixCompiler;
    QString FText;
    TFormixType FResultType = TFormixType::Null;
    QStringList FColumns;
    bool FUsesGeometry = false;
    std::vector<TInstr> FCode;
    std::vector<TFormixValue> FConstants;
    qint32 FMaxStack = 0;
};

// The operators and functions of a group (1 arithmetic, 2 relations and logic, 3 texts, 4 dates, 5 geometry of the
// record, 6 conditional and set forms): the name as it is inserted into a text and the language key of its
// description, with the English description. Empty for any other group.
struct TFormixOperator {
    const char *Name;
    const char *Key;
    const char *English;
};
QList<TFormixOperator> FormixOperators(qint32 group);

// The language key and the English text of the message of an error code (texts with %s for the error's Args).
struct TFormixMessage {
    HRESULT Code;
    const char *Key;
    const char *English;
};
const QList<TFormixMessage> &FormixMessages();
