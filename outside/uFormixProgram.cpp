/*
 * Compiles an expression text into a flat list of instructions and runs that list on a stack of
 * values. The lexer cuts the text into tokens, the recursive-descent parser checks types and emits
 * instructions in postfix order, and Evaluate then works through them for one record, asking it
 * for columns and measures. Trouble with the text is reported once, at compile time, with a code
 * and position; trouble with values at run time, such as division by zero or types that do not
 * fit, becomes Null instead of an error. The value conversions at the top link this to variants,
 * and the operator and message tables supply the texts shown to users.
 */
#include "outside/uFormixProgram.h"

#include "platform/uClock.h"
#include "platform/uSysUtils.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <cmath>
#include <limits>

// ---------------------------------------------------------------------------------------------------------------
// Values

TFormixValue TFormixValue::Integer(qint64 v)
{
    TFormixValue r;
    r.Type = TFormixType::Integer;
    r.I = v;
    return r;
}

// NaN and infinity become Null here, so an overflowing multiplication or power cannot travel on as
// a number.
TFormixValue TFormixValue::Double(double v)
{
    TFormixValue r;
    if (std::isfinite(v)) {
        r.Type = TFormixType::Double;
        r.D = v;
    }
    return r;
}

TFormixValue TFormixValue::Text(const QString &v)
{
    TFormixValue r;
    r.Type = TFormixType::Text;
    r.S = v;
    return r;
}

TFormixValue TFormixValue::Boolean(bool v)
{
    TFormixValue r;
    r.Type = TFormixType::Boolean;
    r.I = v ? 1 : 0;
    return r;
}

// Built through Double, so a day count that is not finite gives Null, not a broken date.
TFormixValue TFormixValue::Date(double oleDate)
{
    TFormixValue r = Double(oleDate);
    if (!r.IsNull())
        r.Type = TFormixType::Date;
    return r;
}

// Variants that hold an array, an interface or something that fails to convert become Null, so one
// odd column value does not stop the evaluation.
TFormixValue FormixValueOf(const OleVariant &v)
{
    try {
        switch (v.BaseType()) {
        case varEmpty:
        case varNull: return {};
        case varSmallint:
        case varInteger:
        case varShortInt:
        case varByte:
        case varWord:
        case varLongWord:
        case varInt64: return TFormixValue::Integer(v.AsInt64());
        case varUInt64: {
            const quint64 u = quint64(v.AsInt64());
            return u > quint64(std::numeric_limits<qint64>::max()) ? TFormixValue::Double(double(u))
                                                                    : TFormixValue::Integer(qint64(u));
        }
        case varSingle:
        case varDouble:
        case varCurrency: return TFormixValue::Double(v.AsDouble());
        case varDate: return TFormixValue::Date(v.AsDate());
        case varBoolean: return TFormixValue::Boolean(v.AsBoolean());
        case varOleStr: return TFormixValue::Text(v.AsString());
        default:
            // Checked before the text conversion, which is meant for the remaining simple types.
            if (v.IsArray() || v.IsInterface())
                return {};
            return TFormixValue::Text(v.AsString());
        }
    } catch (const std::exception &) {
        return {};
    }
}

// Picks the narrowest integer variant that holds the value: 2147483647 goes out as 32 bits,
// 2147483648 as 64 bits.
OleVariant FormixToVariant(const TFormixValue &v)
{
    switch (v.Type) {
    case TFormixType::Integer:
        if (v.I >= std::numeric_limits<qint32>::min() && v.I <= std::numeric_limits<qint32>::max())
            return OleVariant::FromI4(qint32(v.I));
        return OleVariant::FromI8(v.I);
    case TFormixType::Double: return OleVariant::FromDouble(v.D);
    case TFormixType::Text: return OleVariant::FromString(v.S);
    case TFormixType::Boolean: return OleVariant::FromBool(v.I != 0);
    case TFormixType::Date: return OleVariant::FromDate(v.D);
    default: return OleVariant::Null();
    }
}

// Doubles, booleans and dates take the variant's own text conversion, so they read the same as
// elsewhere in variants. Null and a failed conversion both give an empty text.
QString FormixToText(const TFormixValue &v)
{
    switch (v.Type) {
    case TFormixType::Null: return QString();
    case TFormixType::Integer: return QString::number(v.I);
    case TFormixType::Text: return v.S;
    default:
        try {
            return FormixToVariant(v).AsString();
        } catch (const std::exception &) {
            return QString();
        }
    }
}

qint32 FormixResultKind(TFormixType type)
{
    switch (type) {
    case TFormixType::Integer: return 1;
    case TFormixType::Double: return 2;
    case TFormixType::Text:
    case TFormixType::Date: return 4;
    case TFormixType::Boolean: return 8;
    default: return 0;
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Operators and messages

QList<TFormixOperator> FormixOperators(qint32 group)
{
    // The list is built anew on each call. Name is what gets typed, Key looks up the translated
    // description and English stands in when there is none. An unknown group gives an empty list,
    // which the handler turns into E_INVALIDARG.
    switch (group) {
    case 1:
        return {
            {"+", "msFormixOpAdd", "Addition; a date and a number: the date that many days later"},
            {"-", "msFormixOpSub", "Subtraction; two dates: the days between them"},
            {"*", "msFormixOpMul", "Multiplication"},
            {"/", "msFormixOpDiv", "Division; division by zero gives null"},
            {"mod", "msFormixOpMod", "Remainder of a division"},
            {"abs()", "msFormixOpAbs", "Absolute value"},
            {"round()", "msFormixOpRound", "Rounds to a whole number; round(x, 2) to two decimals"},
            {"trunc()", "msFormixOpTrunc", "The whole part of a number"},
            {"sqrt()", "msFormixOpSqrt", "Square root"},
        };
    case 2:
        return {
            {"=", "msFormixOpEq", "Equal"},
            {"<>", "msFormixOpNe", "Not equal"},
            {"<", "msFormixOpLt", "Less than"},
            {">", "msFormixOpGt", "Greater than"},
            {"<=", "msFormixOpLe", "Less than or equal"},
            {">=", "msFormixOpGe", "Greater than or equal"},
            {"and", "msFormixOpAnd", "Both conditions hold"},
            {"or", "msFormixOpOr", "At least one condition holds"},
            {"not", "msFormixOpNot", "The condition does not hold"},
            {"like", "msFormixOpLike", "The text matches a pattern: % any characters, _ one character"},
            {"in", "msFormixOpIn", "The value is one of a list: @A in (1, 2, 3)"},
            {"between", "msFormixOpBetween", "The value lies in a range: @A between 1 and 5"},
            {"is null", "msFormixOpIsNull", "The value is missing (is not null: it is present)"},
        };
    case 3:
        return {
            {"||", "msFormixOpConcat", "Joins two texts"},
            {"upper()", "msFormixOpUpper", "The text in capitals"},
            {"lower()", "msFormixOpLower", "The text in small letters"},
            {"trim()", "msFormixOpTrim", "The text without leading and trailing blanks"},
            {"len()", "msFormixOpLen", "The number of characters of a text"},
            {"substr()", "msFormixOpSubstr", "Part of a text: substr(text, start from 1, count)"},
            {"pos()", "msFormixOpPos", "Where a part occurs in a text: pos(text, part); 0 when it does not"},
            {"str()", "msFormixOpStr", "A value as text"},
            {"val()", "msFormixOpVal", "A text as a number; null when it is none"},
        };
    case 4:
        return {
            {"date()", "msFormixOpDate", "A date: date(year, month, day) or date('2024-12-31')"},
            {"today", "msFormixOpToday", "Today's date"},
            {"year()", "msFormixOpYear", "The year of a date"},
            {"month()", "msFormixOpMonth", "The month of a date (1 to 12)"},
            {"day()", "msFormixOpDay", "The day of a date in its month"},
        };
    case 5:
        return {
            {"area", "msFormixOpArea", "The area of the record's geometry"},
            {"length", "msFormixOpLength", "The length of the record's lines, or the perimeter of its areas"},
            {"x", "msFormixOpX", "The x coordinate of the record's point, or of the centre of its geometry"},
            {"y", "msFormixOpY", "The y coordinate of the record's point, or of the centre of its geometry"},
        };
    case 6:
        return {
            {"iif()", "msFormixOpIif", "iif(condition, value when it holds, value otherwise)"},
            {"nvl()", "msFormixOpNvl", "nvl(value, replacement when the value is null)"},
            {"min()", "msFormixOpMin", "The smallest of the values given"},
            {"max()", "msFormixOpMax", "The largest of the values given"},
            {"case", "msFormixOpCase", "case when condition then value ... else value end"},
            {"when", "msFormixOpWhen", "A condition of a case form"},
            {"then", "msFormixOpThen", "The value of a case form when its condition holds"},
            {"else", "msFormixOpElse", "The value of a case form when no condition holds"},
            {"end", "msFormixOpEnd", "Ends a case form"},
        };
    default: return {};
    }
}

// The %s places are filled in order from the Args of the error, so a message and the Fail or
// SetError calls with its code must agree in number and order. FORMIX_E_ARGUMENTS, for example,
// takes the function name and then the count.
const QList<TFormixMessage> &FormixMessages()
{
    static const QList<TFormixMessage> messages = {
        {FORMIX_E_EMPTY, "msFormixErrEmpty", "The expression is empty."},
        {FORMIX_E_CHAR, "msFormixErrChar", "The character %s cannot stand in an expression."},
        {FORMIX_E_TEXT, "msFormixErrText", "The text that starts here has no closing quote."},
        {FORMIX_E_NUMBER, "msFormixErrNumber", "%s is not a valid number."},
        {FORMIX_E_SYNTAX, "msFormixErrSyntax", "%s cannot stand here."},
        {FORMIX_E_BRACKET, "msFormixErrBracket", "The bracket %s has no partner."},
        {FORMIX_E_NESTING, "msFormixErrNesting", "The expression is nested more than %s levels deep."},
        {FORMIX_E_COLUMN, "msFormixErrColumn", "The table has no column %s."},
        {FORMIX_E_TABLE, "msFormixErrTable", "%s is a column of another table; only the expression's own table can be used."},
        {FORMIX_E_NOTABLE, "msFormixErrNoTable", "The column %s cannot be used: the expression has no table."},
        {FORMIX_E_MODEL, "msFormixErrModel", "The column %s of a data model cannot be read."},
        {FORMIX_E_NAME, "msFormixErrName", "%s is no function or keyword of the language; columns are written as @NAME."},
        {FORMIX_E_ARGUMENTS, "msFormixErrArguments", "The function %s does not take %s arguments."},
        {FORMIX_E_TYPE, "msFormixErrType", "The operands of %s are of types it cannot take."},
        {FORMIX_E_END, "msFormixErrEnd", "The expression ends too early."},
        {FORMIX_E_NOTREADY, "msFormixErrNotReady", "The table %s cannot be read: %s"},
        {FORMIX_E_RECORD, "msFormixErrRecord", "The table has no record number %s."},
        {FORMIX_E_NOTBEGUN, "msFormixErrNotBegun", "The evaluation has not begun."},
        {FORMIX_E_NOEVALTABLE, "msFormixErrNoEvalTable", "The expression has no table to be evaluated over."},
    };
    return messages;
}

// ---------------------------------------------------------------------------------------------------------------
// The machine

namespace {

// The instruction codes. Operands lie on the stack already; A and B carry what the code needs
// besides, such as a constant index, a column slot or a count of operands.
enum TOp : quint8 {
    opConst, opColumn, opMeasure, opNeg, opAdd, opSub, opMul, opDiv, opMod, opConcat, opCompare, opLike, opNot, opAnd,
    opOr, opIsNull, opBetween, opIn, opCall, opCase,
};

// The order must match the comparisons array in ParsePredicate, whose index is emitted as the
// operand of opCompare.
enum TCompare : qint32 { cmpEq, cmpNe, cmpLt, cmpGt, cmpLe, cmpGe };

// fnArea to fnY have to stay next to each other and in this order, because ParseFunction computes
// an index from their distance to fnArea.
enum TFunc : qint32 {
    fnAbs, fnRound, fnTrunc, fnSqrt, fnUpper, fnLower, fnTrim, fnLen, fnSubstr, fnPos, fnStr, fnVal, fnDate, fnToday,
    fnYear, fnMonth, fnDay, fnArea, fnLength, fnX, fnY, fnIif, fnNvl, fnMin, fnMax,
};

struct TFuncDef {
    const char *Name;
    TFunc Id;
    qint32 MinArgs, MaxArgs; // MaxArgs -1: any number
};

// The argument limits are checked while compiling, so CallFunction can index its arguments without
// counting them again. A name added here also needs a type rule in ParseFunction and a case in
// CallFunction.
const TFuncDef Functions[] = {
    {"abs", fnAbs, 1, 1},       {"round", fnRound, 1, 2},   {"trunc", fnTrunc, 1, 1},   {"sqrt", fnSqrt, 1, 1},
    {"upper", fnUpper, 1, 1},   {"lower", fnLower, 1, 1},   {"trim", fnTrim, 1, 1},     {"len", fnLen, 1, 1},
    {"substr", fnSubstr, 2, 3}, {"pos", fnPos, 2, 2},       {"str", fnStr, 1, 1},       {"val", fnVal, 1, 1},
    {"date", fnDate, 1, 3},     {"today", fnToday, 0, 0},   {"year", fnYear, 1, 1},     {"month", fnMonth, 1, 1},
    {"day", fnDay, 1, 1},       {"area", fnArea, 0, 0},     {"length", fnLength, 0, 0}, {"x", fnX, 0, 0},
    {"y", fnY, 0, 0},           {"iif", fnIif, 3, 3},       {"nvl", fnNvl, 2, 2},       {"min", fnMin, 1, -1},
    {"max", fnMax, 1, -1},
};

// Expects the name in small letters, as the lexer delivers identifiers.
const TFuncDef *FindFunction(const QString &lowerName)
{
    for (const TFuncDef &f : Functions)
        if (lowerName == QLatin1String(f.Name))
            return &f;
    return nullptr;
}

bool IsNumber(const TFormixValue &v) { return v.Type == TFormixType::Integer || v.Type == TFormixType::Double; }
double NumberOf(const TFormixValue &v) { return v.Type == TFormixType::Integer ? double(v.I) : v.D; }

// -1, 0, 1; 2 when the values cannot be compared (also for a null).
int Compare(const TFormixValue &a, const TFormixValue &b)
{
    // Two integers are compared as such, since going through double would make large neighbours
    // such as 2^53 and 2^53 + 1 equal.
    if (a.Type == TFormixType::Integer && b.Type == TFormixType::Integer)
        return a.I < b.I ? -1 : a.I > b.I ? 1 : 0;
    if (IsNumber(a) && IsNumber(b)) {
        const double x = NumberOf(a), y = NumberOf(b);
        return x < y ? -1 : x > y ? 1 : 0;
    }
    // Different types other than two numbers have no order, so a text never equals a number here:
    // '5' = 5 gives Null.
    if (a.Type != b.Type || a.IsNull())
        return 2;
    switch (a.Type) {
    case TFormixType::Text: {
        // Case counts, and the order is by character code, not by the rules of a language: 'Z'
        // comes before 'a'.
        const int c = a.S.compare(b.S);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    case TFormixType::Date: return a.D < b.D ? -1 : a.D > b.D ? 1 : 0;
    case TFormixType::Boolean: return a.I < b.I ? -1 : a.I > b.I ? 1 : 0;
    default: return 2;
    }
}

// The pattern of like: % any run of characters, _ one character; without recursion.
bool Like(const QString &text, const QString &pattern)
{
    // starP remembers the last % seen and starT the text position up to which it has swallowed
    // characters. With no % seen yet, starP is -1 and the first mismatch ends the match.
    qsizetype t = 0, p = 0, starP = -1, starT = 0;
    const qsizetype tn = text.size(), pn = pattern.size();
    while (t < tn) {
        // Tested before the literal comparison; otherwise a % in the text would match the % of the
        // pattern as a plain character.
        if (p < pn && pattern[p] == QLatin1Char('%')) {
            starP = p++;
            starT = t;
        } else if (p < pn && (pattern[p] == QLatin1Char('_') || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (starP >= 0) {
            // Goes back to the last % and lets it swallow one more character. For 'abcb' like '%b'
            // the b at index 1 matches too early, the % then takes "ab" and "abc", and the last b
            // ends the match. Earlier % signs need no second try.
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    // The text is used up, so what is left of the pattern may consist of % signs only, which match
    // nothing.
    while (p < pn && pattern[p] == QLatin1Char('%'))
        ++p;
    return p == pn;
}

// Computes with the types the values really have, whatever the compiler expected. Null operands,
// unfit types and integer overflow all give Null.
TFormixValue Arithmetic(quint8 op, const TFormixValue &a, const TFormixValue &b)
{
    if (a.IsNull() || b.IsNull())
        return {};
    // Dates: date + days, days + date, date - days, date - date.
    if (a.Type == TFormixType::Date || b.Type == TFormixType::Date) {
        if (op == opAdd && a.Type == TFormixType::Date && IsNumber(b))
            return TFormixValue::Date(a.D + NumberOf(b));
        if (op == opAdd && b.Type == TFormixType::Date && IsNumber(a))
            return TFormixValue::Date(b.D + NumberOf(a));
        if (op == opSub && a.Type == TFormixType::Date && IsNumber(b))
            return TFormixValue::Date(a.D - NumberOf(b));
        if (op == opSub && a.Type == TFormixType::Date && b.Type == TFormixType::Date)
            return TFormixValue::Double(a.D - b.D);
        // What remains with a date has no meaning, such as a product or a number minus a date.
        return {};
    }
    if (!IsNumber(a) || !IsNumber(b))
        return {};
    // Integers stay integers for all but division, which leaves this switch and continues with
    // doubles: 7 / 2 gives 3.5. An overflowing sum, difference or product is Null and does not
    // fall back to a rounded double.
    if (a.Type == TFormixType::Integer && b.Type == TFormixType::Integer) {
        qint64 r = 0;
        switch (op) {
        case opAdd: return __builtin_add_overflow(a.I, b.I, &r) ? TFormixValue() : TFormixValue::Integer(r);
        case opSub: return __builtin_sub_overflow(a.I, b.I, &r) ? TFormixValue() : TFormixValue::Integer(r);
        case opMul: return __builtin_mul_overflow(a.I, b.I, &r) ? TFormixValue() : TFormixValue::Integer(r);
        case opMod:
            if (b.I == 0)
                return {};
            // The smallest 64-bit integer modulo -1 overflows in the processor although the
            // remainder is 0, so that divisor is answered directly. The sign follows the left
            // operand: -7 mod 3 gives -1.
            return TFormixValue::Integer(b.I == -1 ? 0 : a.I % b.I);
        default: break;
        }
    }
    const double x = NumberOf(a), y = NumberOf(b);
    switch (op) {
    case opAdd: return TFormixValue::Double(x + y);
    case opSub: return TFormixValue::Double(x - y);
    case opMul: return TFormixValue::Double(x * y);
    case opDiv: return y == 0 ? TFormixValue() : TFormixValue::Double(x / y);
    case opMod: return y == 0 ? TFormixValue() : TFormixValue::Double(std::fmod(x, y));
    default: return {};
    }
}

// A double as a 64-bit integer; false when it does not fit.
bool ToInt64(double d, qint64 &out)
{
    // The upper bound is 2^63, which is one more than the largest integer and so must fail; the
    // lower bound -2^63 itself fits. Converting a value outside the range would be undefined.
    if (!std::isfinite(d) || d >= 9.2233720368547758e18 || d < -9.2233720368547758e18)
        return false;
    out = qint64(d);
    return true;
}

// An integer argument (a double is cut); false for null or any other type.
bool IntArg(const TFormixValue &v, qint64 &out)
{
    if (v.Type == TFormixType::Integer) {
        out = v.I;
        return true;
    }
    if (v.Type == TFormixType::Double)
        return ToInt64(std::trunc(v.D), out);
    return false;
}

TFormixValue DateOf(const QDate &date)
{
    // An impossible day, such as 30 February, reaches this point as an invalid QDate and turns
    // into Null.
    if (!date.isValid())
        return {};
    return TFormixValue::Date(DateTimeToOleDate(QDateTime(date, QTime(0, 0))));
}

// Drops the time of day; the callers check the type first, since D means a day count only in a
// date.
QDate DatePart(const TFormixValue &v) { return OleDateToDateTime(v.D).date(); }

// args points at argc values on the evaluator's stack and is null for a call without arguments.
// The functions that treat nulls in their own way are answered first, then one check covers the
// rest. area, length, x and y do not come here, as they are compiled to opMeasure.
TFormixValue CallFunction(qint32 fn, const TFormixValue *args, qint32 argc)
{
    // iif and nvl take nulls; min and max skip them; every other function gives null for a null argument.
    switch (fn) {
    // A condition that is Null counts as not met and selects the third argument.
    case fnIif: return args[0].Type == TFormixType::Boolean && args[0].I ? args[1] : args[2];
    case fnNvl: return args[0].IsNull() ? args[1] : args[0];
    case fnMin:
    case fnMax: {
        // Points at the best value so far; it stays null when the arguments were all Null, which
        // makes the result Null. For min(3, null, 1) it moves from 3 to 1.
        const TFormixValue *best = nullptr;
        for (qint32 i = 0; i < argc; ++i) {
            if (args[i].IsNull())
                continue;
            if (!best) {
                best = &args[i];
                continue;
            }
            const int c = Compare(args[i], *best);
            // One pair that cannot be compared spoils the whole result, because no smallest or
            // largest value can be named then.
            if (c == 2)
                return {};
            if ((fn == fnMin && c < 0) || (fn == fnMax && c > 0))
                best = &args[i];
        }
        return best ? *best : TFormixValue();
    }
    // Answered before a reference to args[0] is formed, since today has no arguments.
    case fnToday: return DateOf(Now().date());
    default: break;
    }
    for (qint32 i = 0; i < argc; ++i)
        if (args[i].IsNull())
            return {};
    const TFormixValue &a = args[0];
    switch (fn) {
    case fnAbs:
        if (a.Type == TFormixType::Integer)
            return a.I == std::numeric_limits<qint64>::min() ? TFormixValue() : TFormixValue::Integer(std::abs(a.I));
        return a.Type == TFormixType::Double ? TFormixValue::Double(std::fabs(a.D)) : TFormixValue();
    case fnRound: {
        if (!IsNumber(a))
            return {};
        if (argc == 1) {
            if (a.Type == TFormixType::Integer)
                return a;
            qint64 r = 0;
            // Halves go away from zero: 2.5 gives 3 and -2.5 gives -3. A rounded value that does
            // not fit 64 bits is Null.
            return ToInt64(std::round(a.D), r) ? TFormixValue::Integer(r) : TFormixValue();
        }
        qint64 digits = 0;
        if (!IntArg(args[1], digits) || digits < -15 || digits > 15)
            return {};
        // Shifts the wanted digit to the unit place and back. round(1234, -2) uses 0.01: 12.34
        // rounds to 12 and gives 1200. The result stays a Double even for an integer argument, as
        // ParseFunction declares it.
        const double f = std::pow(10.0, double(digits));
        return TFormixValue::Double(std::round(NumberOf(a) * f) / f);
    }
    case fnTrunc: {
        if (a.Type == TFormixType::Integer)
            return a;
        qint64 r = 0;
        return a.Type == TFormixType::Double && ToInt64(std::trunc(a.D), r) ? TFormixValue::Integer(r) : TFormixValue();
    }
    case fnSqrt: return IsNumber(a) && NumberOf(a) >= 0 ? TFormixValue::Double(std::sqrt(NumberOf(a))) : TFormixValue();
    case fnUpper: return a.Type == TFormixType::Text ? TFormixValue::Text(a.S.toUpper()) : TFormixValue();
    case fnLower: return a.Type == TFormixType::Text ? TFormixValue::Text(a.S.toLower()) : TFormixValue();
    case fnTrim: return a.Type == TFormixType::Text ? TFormixValue::Text(a.S.trimmed()) : TFormixValue();
    // Counts the 16-bit units of the string, so a character outside the basic plane counts as two.
    case fnLen: return a.Type == TFormixType::Text ? TFormixValue::Integer(a.S.size()) : TFormixValue();
    case fnSubstr: {
        // Without a third argument the count stays at this large default and means the rest of the
        // text.
        qint64 start = 0, count = std::numeric_limits<qint32>::max();
        if (a.Type != TFormixType::Text || !IntArg(args[1], start) || (argc == 3 && !IntArg(args[2], count)))
            return {};
        if (start < 1) {
            // Positions before the first character use up part of the count: substr('abcdef', -1,
            // 3) covers -1, 0 and 1, so the count drops from 3 to 1 and the result is 'a'.
            count = count - (1 - start) < 0 ? 0 : count - (1 - start);
            start = 1;
        }
        if (count <= 0 || start > a.S.size())
            return TFormixValue::Text(QString());
        // Limiting the count to the text's size keeps it in range of qsizetype without changing
        // the result.
        return TFormixValue::Text(a.S.mid(qsizetype(start - 1), qsizetype(std::min<qint64>(count, a.S.size()))));
    }
    case fnPos:
        if (a.Type != TFormixType::Text || args[1].Type != TFormixType::Text)
            return {};
        // indexOf gives -1 for no match, so adding 1 yields both the position from 1 and the 0 for
        // not found. Case counts.
        return TFormixValue::Integer(a.S.indexOf(args[1].S) + 1);
    case fnStr: return TFormixValue::Text(FormixToText(a));
    case fnVal: {
        if (a.Type != TFormixType::Text)
            return IsNumber(a) ? TFormixValue::Double(NumberOf(a)) : TFormixValue();
        // A text is tried with a decimal point first and with commas replaced second, so "3,5"
        // gives 3.5. That also means "1,234" reads as 1.234 and not as a thousand.
        QString t = a.S.trimmed();
        bool ok = false;
        double d = t.toDouble(&ok);
        if (!ok) {
            t.replace(QLatin1Char(','), QLatin1Char('.'));
            d = t.toDouble(&ok);
        }
        return ok ? TFormixValue::Double(d) : TFormixValue();
    }
    case fnDate: {
        if (argc == 1) {
            if (a.Type == TFormixType::Date)
                return a;
            if (a.Type != TFormixType::Text)
                return {};
            const QString t = a.S.trimmed();
            QDate d = QDate::fromString(t, Qt::ISODate);
            if (!d.isValid()) {
                const QDateTime dt = QDateTime::fromString(t, Qt::ISODate);
                if (dt.isValid())
                    return TFormixValue::Date(DateTimeToOleDate(dt));
            }
            return DateOf(d);
        }
        qint64 y = 0, m = 0, d = 0;
        // The ranges are checked on 64-bit values, since the casts to int below would cut large
        // numbers to something that looks valid. Whether the day exists in that month is left to
        // QDate and DateOf.
        if (argc != 3 || !IntArg(args[0], y) || !IntArg(args[1], m) || !IntArg(args[2], d) || y < -9999 ||
            y > 9999 || m < 1 || m > 12 || d < 1 || d > 31)
            return {};
        return DateOf(QDate(int(y), int(m), int(d)));
    }
    case fnYear:
    case fnMonth:
    case fnDay: {
        if (a.Type != TFormixType::Date)
            return {};
        const QDate d = DatePart(a);
        if (!d.isValid())
            return {};
        return TFormixValue::Integer(fn == fnYear ? d.year() : fn == fnMonth ? d.month() : d.day());
    }
    default: return {};
    }
}

// A value of the declared type where the value is a number of another kind (an integer where the form gives
// doubles).
void Conform(TFormixValue &v, TFormixType type)
{
    // The value follows the type the compiler promised: iif(true, 1, 2.5) is declared Double, so
    // the chosen 1 is handed out as 1.0. Other mismatches are left as they are.
    if (type == TFormixType::Double && v.Type == TFormixType::Integer) {
        v.Type = TFormixType::Double;
        v.D = double(v.I);
    }
}

} // namespace

// Runs the instructions from first to last without jumps, operands ahead of their operator. For 1
// + 2 * 3 the stack grows to 1, 2, 3; opMul leaves 1, 6 and opAdd leaves 7. It follows that both
// branches of iif and every value of a case are computed before one is picked, which does no harm
// as a failing branch is just Null.
TFormixValue TFormixProgram::Evaluate(IFormixRecord &record) const
{
    try {
        std::vector<TFormixValue> st;
        // The compiler tracked the greatest depth, so the stack does not have to grow during the
        // run.
        st.reserve(size_t(FMaxStack) + 1);
        for (const TInstr &in : FCode) {
            switch (in.Op) {
            case opConst: st.push_back(FConstants[size_t(in.A)]); break;
            case opColumn: st.push_back(record.Column(in.A)); break;
            case opMeasure: {
                double v = 0;
                // A record without a geometry has no measure, which gives Null and not 0.
                st.push_back(record.Measure(TFormixMeasure(in.A), v) ? TFormixValue::Double(v) : TFormixValue());
                break;
            }
            case opNeg: {
                TFormixValue &v = st.back();
                if (v.Type == TFormixType::Integer)
                    v = v.I == std::numeric_limits<qint64>::min() ? TFormixValue() : TFormixValue::Integer(-v.I);
                else if (v.Type == TFormixType::Double)
                    v.D = -v.D;
                else
                    v = TFormixValue();
                break;
            }
            case opAdd:
            case opSub:
            case opMul:
            case opDiv:
            case opMod: {
                // Computed into a local first, because both operands are still read from the
                // stack.
                TFormixValue r = Arithmetic(in.Op, st[st.size() - 2], st.back());
                st.pop_back();
                st.back() = std::move(r);
                break;
            }
            case opConcat: {
                TFormixValue &a = st[st.size() - 2];
                const TFormixValue &b = st.back();
                // Null is checked here since FormixToText would turn it into an empty text and
                // hide the missing value.
                if (a.IsNull() || b.IsNull())
                    a = TFormixValue();
                else
                    a = TFormixValue::Text(FormixToText(a) + FormixToText(b));
                st.pop_back();
                break;
            }
            case opCompare: {
                const int c = Compare(st[st.size() - 2], st.back());
                st.pop_back();
                // Not comparable means unknown: null = null is Null, not true, and is null has to
                // be used to test for it.
                if (c == 2) {
                    st.back() = TFormixValue();
                    break;
                }
                bool r = false;
                switch (in.A) {
                case cmpEq: r = c == 0; break;
                case cmpNe: r = c != 0; break;
                case cmpLt: r = c < 0; break;
                case cmpGt: r = c > 0; break;
                case cmpLe: r = c <= 0; break;
                default: r = c >= 0; break;
                }
                st.back() = TFormixValue::Boolean(r);
                break;
            }
            case opLike: {
                TFormixValue &a = st[st.size() - 2];
                const TFormixValue &b = st.back();
                if (a.Type == TFormixType::Text && b.Type == TFormixType::Text)
                    a = TFormixValue::Boolean(Like(a.S, b.S));
                else
                    a = TFormixValue();
                st.pop_back();
                break;
            }
            case opNot: {
                TFormixValue &v = st.back();
                // Not of unknown stays unknown.
                v = v.Type == TFormixType::Boolean ? TFormixValue::Boolean(!v.I) : TFormixValue();
                break;
            }
            case opAnd:
            case opOr: {
                const TFormixValue &a = st[st.size() - 2], &b = st.back();
                // Three-valued: 0 false, 1 true, 2 unknown.
                const int x = a.Type == TFormixType::Boolean ? int(a.I != 0) : 2;
                const int y = b.Type == TFormixType::Boolean ? int(b.I != 0) : 2;
                TFormixValue r;
                if (in.Op == opAnd) {
                    // One false decides an and, whatever the other side is: null and false gives
                    // false, while null and true stays Null. The or branch mirrors this with true.
                    if (x == 0 || y == 0)
                        r = TFormixValue::Boolean(false);
                    else if (x == 1 && y == 1)
                        r = TFormixValue::Boolean(true);
                } else {
                    if (x == 1 || y == 1)
                        r = TFormixValue::Boolean(true);
                    else if (x == 0 && y == 0)
                        r = TFormixValue::Boolean(false);
                }
                st.pop_back();
                st.back() = r;
                break;
            }
            case opIsNull: {
                const bool isNull = st.back().IsNull();
                // A is 1 for is not null. This test gives a Boolean for Null as well, unlike the
                // comparisons.
                st.back() = TFormixValue::Boolean(in.A ? !isNull : isNull);
                break;
            }
            case opBetween: {
                const size_t n = st.size();
                // The stack holds the value, the lower and the upper bound in that order. For 5
                // between 1 and 3 the first comparison gives -1 and the second 1, so the result is
                // false.
                const int lo = Compare(st[n - 2], st[n - 3]), hi = Compare(st[n - 3], st[n - 1]);
                TFormixValue r;
                // If one bound cannot be compared the result is Null, even when the other bound
                // alone would rule the value out.
                if (lo != 2 && hi != 2)
                    r = TFormixValue::Boolean(lo <= 0 && hi <= 0);
                st.resize(n - 2);
                st.back() = r;
                break;
            }
            case opIn: {
                // The A list values lie on top and the value looked for directly below them.
                const size_t first = st.size() - size_t(in.A);
                const TFormixValue &x = st[first - 1];
                TFormixValue r;
                if (!x.IsNull()) {
                    bool unknown = false, found = false;
                    for (size_t i = first; i < st.size() && !found; ++i) {
                        const int c = Compare(x, st[i]);
                        found = c == 0;
                        unknown = unknown || c == 2;
                    }
                    // A hit wins over unknown entries, but a miss is certain only when each entry
                    // could be compared: 1 in (1, null) is true, 2 in (1, null) is Null.
                    if (found || !unknown)
                        r = TFormixValue::Boolean(found);
                }
                st.resize(first);
                st.back() = r;
                break;
            }
            case opCall: {
                // The arguments lie in order on top of the stack. With none, first equals the
                // stack size and must not be used as an index, hence the null pointer.
                const size_t first = st.size() - size_t(in.B);
                TFormixValue r = CallFunction(in.A, in.B ? &st[first] : nullptr, in.B);
                Conform(r, TFormixType(in.Type));
                // The result is appended after the arguments are removed, which also works for a
                // call without arguments, where there is no old value to overwrite.
                st.resize(first);
                st.push_back(std::move(r));
                break;
            }
            case opCase: {
                // A pairs of condition and value, then the value of else when B is 1.
                const size_t first = st.size() - size_t(2 * in.A + in.B);
                // Starts with the value of else, or Null without one; the first condition that is
                // true replaces it. Null conditions are passed over.
                TFormixValue r = in.B ? st.back() : TFormixValue();
                for (qint32 i = 0; i < in.A; ++i) {
                    const TFormixValue &c = st[first + size_t(2 * i)];
                    if (c.Type == TFormixType::Boolean && c.I) {
                        r = st[first + size_t(2 * i + 1)];
                        break;
                    }
                }
                Conform(r, TFormixType(in.Type));
                st.resize(first);
                st.push_back(std::move(r));
                break;
            }
            default: return {};
            }
        }
        TFormixValue r = st.empty() ? TFormixValue() : std::move(st.back());
        // Covers a program whose result comes straight from a column, such as one declared Double
        // whose reader delivers an integer.
        Conform(r, FResultType);
        return r;
    } catch (...) {
        // Whatever the record throws while a column or geometry is read ends as Null, so callers
        // need no handler of their own.
        return {};
    }
}

// ---------------------------------------------------------------------------------------------------------------
// The compiler: a lexer, then a recursive-descent parser that emits the program as it goes and checks the types.

namespace {

enum class TTok : quint8 { End, Number, Text, Column, Ident, Op, LParen, RParen, Comma };

struct TToken {
    TTok Kind = TTok::End;
    qint32 Pos = 0, Len = 0; // 0-based
    QString Str;             // Ident: in small letters; Op: the operator
    TFormixValue Value;      // Number, Text
    TFormixColumnRef Ref;    // Column
};

// Thrown out of the parser once the error is filled in.
struct TCompileFailure {};

bool IsDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }
bool IsNameChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

// The type tests accept Null and Any because their real type shows only at run time, where
// Arithmetic, Compare and CallFunction give Null for values that do not fit.
bool NumLike(TFormixType t)
{
    return t == TFormixType::Integer || t == TFormixType::Double || t == TFormixType::Null || t == TFormixType::Any;
}
// The types that cannot be judged while compiling: the literal null and a column without a known
// type.
bool Loose(TFormixType t) { return t == TFormixType::Null || t == TFormixType::Any; }
bool TextLike(TFormixType t) { return t == TFormixType::Text || Loose(t); }
bool BoolLike(TFormixType t) { return t == TFormixType::Boolean || Loose(t); }
bool DateLike(TFormixType t) { return t == TFormixType::Date || Loose(t); }
bool Numeric(TFormixType t) { return t == TFormixType::Integer || t == TFormixType::Double; }

// Mirrors what Compare can order, so a comparison that could never give an answer is refused as a
// type error instead of being Null for each record.
bool Comparable(TFormixType a, TFormixType b)
{
    return Loose(a) || Loose(b) || (Numeric(a) && Numeric(b)) || a == b;
}

// The type of a form that gives either of two values; false when they do not go together.
bool Unify(TFormixType a, TFormixType b, TFormixType &out)
{
    // The tests go from exact to loose. Integer and Double give Double, Null and Text give Text,
    // Any and Date give Any, and Text with Date fails. Null is tested before Any, so Any with Null
    // stays Any.
    if (a == b || b == TFormixType::Null)
        out = a;
    else if (a == TFormixType::Null)
        out = b;
    else if (a == TFormixType::Any || b == TFormixType::Any)
        out = TFormixType::Any;
    else if (Numeric(a) && Numeric(b))
        out = TFormixType::Double;
    else
        return false;
    return true;
}

// Any wins over Double and Double over the rest, since one Any operand leaves the result open.
// Integer with Null gives Integer, so a null literal does not change a whole-number expression.
TFormixType NumResult(TFormixType a, TFormixType b, bool integer)
{
    if (a == TFormixType::Any || b == TFormixType::Any)
        return TFormixType::Any;
    if (a == TFormixType::Double || b == TFormixType::Double)
        return TFormixType::Double;
    if (a == TFormixType::Null && b == TFormixType::Null)
        return TFormixType::Null;
    return integer ? TFormixType::Integer : TFormixType::Double;
}

// Words with a place in the grammar. Where a value is expected, those that cannot begin one are a
// syntax error rather than an unknown function.
const char *const Keywords[] = {"and", "or", "not", "like", "in", "between", "is", "null", "true", "false", "mod",
                                "case", "when", "then", "else", "end"};

bool IsKeyword(const QString &word)
{
    for (const char *k : Keywords)
        if (word == QLatin1String(k))
            return true;
    return false;
}

} // namespace

// Used once per text: the token position, the column error and the stack depth run forward and are
// not reset. Each parse method emits the code for its part, which leaves one value on the stack,
// and returns the type of that value. The methods call each other from weak to strong binding: or,
// and, not, comparisons, ||, plus and minus, times and division, sign, single values.
class TFormixCompiler {
public:
    TFormixCompiler(const QString &text, const TFormixSchema &schema, TFormixError &error)
        : FText(text), FSchema(schema), FError(error), FProgram(std::make_shared<TFormixProgram>())
    {
    }

    TFormixProgramPtr Run()
    {
        // Wipes the error of an earlier compilation, so a successful one leaves S_OK behind.
        FError = TFormixError();
        try {
            Lex();
            // The lexer ends its list with an End token, so a single token means a text that is
            // empty or blank.
            if (FTokens.size() == 1)
                Fail(FORMIX_E_EMPTY, 0, 0);
            const TFormixType type = ParseExpr();
            // The parser stops at the first token it has no use for; with '1 2' that is the 2, and
            // it is reported here.
            if (Cur().Kind != TTok::End)
                Unexpected();
            // Checked last, when the syntax has proved correct. The program exists by now but
            // refers to a column that was not resolved, so it is not handed out.
            if (FColumnError.Code != S_OK) {
                FError = FColumnError;
                return {};
            }
            FProgram->FText = FText;
            FProgram->FResultType = type;
            FProgram->FMaxStack = FMaxStack;
            return FProgram;
        } catch (const TCompileFailure &) {
            return {};
        }
    }

private:
    // Nesting guard of the recursive forms.
    struct TNest {
        TNest(TFormixCompiler &c, const TToken &at) : C(c)
        {
            // Protects the program stack against deep recursion, as in a long row of opening
            // brackets. Each ParseExpr, not, sign and case counts one level, which covers brackets
            // and function arguments as well.
            if (++C.FNesting > FORMIX_MAX_NESTING)
                C.Fail(FORMIX_E_NESTING, at.Pos, std::max(at.Len, 1), {QString::number(FORMIX_MAX_NESTING)});
        }
        ~TNest() { --C.FNesting; }
        TFormixCompiler &C;
    };

    [[noreturn]] void Fail(HRESULT code, qint32 pos, qint32 len, const QStringList &args = {})
    {
        // A column that could not be resolved weighs more than the type errors it may cause.
        if (code == FORMIX_E_TYPE && FColumnError.Code != S_OK) {
            // A failed column counts as Any, which can cause a type error of its own: in 'a' +
            // @NONE the missing column is the message that helps, not the operands of the plus.
            FError = FColumnError;
            throw TCompileFailure();
        }
        FError.Code = code;
        // Tokens count from 0, errors from 1: for "1 + $" the sign stands at index 4 and is
        // reported at position 5.
        FError.Position = pos + 1;
        FError.Length = len;
        FError.Args = args;
        throw TCompileFailure();
    }

    QString Excerpt(qint32 pos, qint32 len) const
    {
        QString t = FText.mid(pos, len);
        // Keeps a long token, such as a big text, from filling the whole message.
        if (t.size() > 40)
            t = t.left(40) + QStringLiteral("...");
        return t;
    }

    // --- lexer

    void Lex()
    {
        const QString &s = FText;
        const qint32 n = qint32(s.size());
        qint32 i = 0;
        for (;;) {
            while (i < n && s[i].isSpace())
                ++i;
            TToken t;
            t.Pos = i;
            // The End token lies just past the last character, so an expression that stops too
            // early is reported at its end.
            if (i >= n) {
                FTokens.push_back(std::move(t));
                return;
            }
            const QChar c = s[i];
            qint32 j = i + 1;
            if (c == QLatin1Char('\'')) {
                QString v;
                bool closed = false;
                while (j < n) {
                    if (s[j] == QLatin1Char('\'')) {
                        // Two quotes in a row stand for one quote inside the text: 'it''s' gives
                        // it's.
                        if (j + 1 < n && s[j + 1] == QLatin1Char('\'')) {
                            v += QLatin1Char('\'');
                            j += 2;
                            continue;
                        }
                        closed = true;
                        ++j;
                        break;
                    }
                    v += s[j++];
                }
                if (!closed)
                    Fail(FORMIX_E_TEXT, i, n - i);
                t.Kind = TTok::Text;
                t.Value = TFormixValue::Text(v);
            } else if (IsDigit(c) || (c == QLatin1Char('.') && j < n && IsDigit(s[j]))) {
                j = i;
                bool isFloat = false;
                while (j < n && IsDigit(s[j]))
                    ++j;
                if (j < n && s[j] == QLatin1Char('.')) {
                    isFloat = true;
                    ++j;
                    while (j < n && IsDigit(s[j]))
                        ++j;
                }
                if (j < n && (s[j] == QLatin1Char('e') || s[j] == QLatin1Char('E'))) {
                    // Looks ahead before accepting an exponent: 2e5 and 2e-5 have digits there,
                    // while in 2e the letter is left for the check below, which refuses the
                    // number.
                    qint32 k = j + 1;
                    if (k < n && (s[k] == QLatin1Char('+') || s[k] == QLatin1Char('-')))
                        ++k;
                    if (k < n && IsDigit(s[k])) {
                        isFloat = true;
                        j = k;
                        while (j < n && IsDigit(s[j]))
                            ++j;
                    }
                }
                // Letters or dots stuck to a number make the whole run one bad number, so 12abc or
                // 1.2.3 is marked as a unit and not cut into a number and something else.
                if (j < n && (IsNameChar(s[j]) || s[j] == QLatin1Char('.'))) {
                    while (j < n && (IsNameChar(s[j]) || s[j] == QLatin1Char('.')))
                        ++j;
                    Fail(FORMIX_E_NUMBER, i, j - i, {Excerpt(i, j - i)});
                }
                const QString number = s.mid(i, j - i);
                bool ok = false;
                if (!isFloat) {
                    const qint64 v = number.toLongLong(&ok);
                    if (ok)
                        t.Value = TFormixValue::Integer(v);
                }
                // Also reached by whole numbers too large for 64 bits: 99999999999999999999
                // becomes a Double. One beyond the range of double is an error.
                if (!ok) {
                    const double d = number.toDouble(&ok);
                    if (!ok || !std::isfinite(d))
                        Fail(FORMIX_E_NUMBER, i, j - i, {Excerpt(i, j - i)});
                    t.Value = TFormixValue::Double(d);
                }
                t.Kind = TTok::Number;
            } else if (c == QLatin1Char('@')) {
                LexColumn(t, j);
            } else if (c.isLetter() || c == QLatin1Char('_')) {
                while (j < n && IsNameChar(s[j]))
                    ++j;
                t.Kind = TTok::Ident;
                // Small letters make keywords and function names independent of case; the spelling
                // in the text can still be had through Pos and Len.
                t.Str = s.mid(i, j - i).toLower();
            } else {
                // Tried before the single characters, or <= would fall apart into < and =. A lone
                // ! or | matches neither group and is reported as a character that cannot stand
                // there.
                static const char *const twoChar[] = {"<>", "<=", ">=", "!=", "||"};
                t.Kind = TTok::Op;
                for (const char *op : twoChar)
                    if (j < n && c == QLatin1Char(op[0]) && s[j] == QLatin1Char(op[1])) {
                        t.Str = QLatin1String(op);
                        ++j;
                        break;
                    }
                if (t.Str.isEmpty()) {
                    switch (c.unicode()) {
                    case '(': t.Kind = TTok::LParen; break;
                    case ')': t.Kind = TTok::RParen; break;
                    case ',': t.Kind = TTok::Comma; break;
                    case '+': case '-': case '*': case '/': case '%': case '=': case '<': case '>':
                        t.Str = QString(c);
                        break;
                    default: Fail(FORMIX_E_CHAR, i, 1, {QString(c)});
                    }
                }
            }
            // Taken from j, which each branch has moved past its token, LexColumn by reference.
            t.Len = j - i;
            i = j;
            FTokens.push_back(std::move(t));
        }
    }

    // "@NAME", "@table.NAME", "@(model)table.NAME"; j is just after the "@".
    void LexColumn(TToken &t, qint32 &j)
    {
        // Resolves nothing yet: it only splits the reference into model, table and name, and the
        // schema judges them when the parser comes to the column.
        const QString &s = FText;
        const qint32 n = qint32(s.size()), i = t.Pos;
        TFormixColumnRef &ref = t.Ref;
        if (j < n && s[j] == QLatin1Char('(')) {
            const qint32 close = qint32(s.indexOf(QLatin1Char(')'), j + 1));
            if (close < 0)
                Fail(FORMIX_E_BRACKET, j, 1, {QStringLiteral("(")});
            ref.Model = s.mid(j + 1, close - j - 1).trimmed();
            // The table may hold dots itself ("database.table"): the name follows the last one.
            j = close + 1;
            const qint32 a = j;
            qint32 lastDot = -1;
            while (j < n && (IsNameChar(s[j]) || s[j] == QLatin1Char('.'))) {
                if (s[j] == QLatin1Char('.'))
                    lastDot = j;
                ++j;
            }
            // Refuses a reference without a dot, with nothing before its last dot or with nothing
            // after it. From "@(m)db.roads.ID" the table is "db.roads" and the name "ID".
            if (lastDot <= a || lastDot == j - 1)
                Fail(FORMIX_E_SYNTAX, i, j - i, {Excerpt(i, j - i)});
            ref.Table = s.mid(a, lastDot - a);
            ref.Name = s.mid(lastDot + 1, j - lastDot - 1);
        } else {
            const qint32 a = j;
            while (j < n && IsNameChar(s[j]))
                ++j;
            if (j == a)
                Fail(FORMIX_E_SYNTAX, i, 1, {QStringLiteral("@")});
            ref.Name = s.mid(a, j - a);
            // The dot is taken only when a name follows. What was read as the column name so far
            // then turns out to be the table, so "@roads.ID" moves "roads" over.
            if (j + 1 < n && s[j] == QLatin1Char('.') && IsNameChar(s[j + 1])) {
                ref.Table = ref.Name;
                const qint32 b = ++j;
                while (j < n && IsNameChar(s[j]))
                    ++j;
                ref.Name = s.mid(b, j - b);
            }
        }
        ref.Text = s.mid(i, j - i);
        t.Kind = TTok::Column;
    }

    // --- parser

    const TToken &Cur() const { return FTokens[FPos]; }
    // Clamped to the End token, so looking ahead is allowed from the last position.
    const TToken &Peek() const { return FTokens[std::min(FPos + 1, FTokens.size() - 1)]; }
    // Stays on the End token once it is reached, so the current token exists even after an error
    // at the end of the text. The token list no longer changes, and references to earlier tokens
    // stay valid.
    void Next()
    {
        if (FPos + 1 < FTokens.size())
            ++FPos;
    }
    bool IsOp(const char *op) const { return Cur().Kind == TTok::Op && Cur().Str == QLatin1String(op); }
    bool IsWord(const char *w) const { return Cur().Kind == TTok::Ident && Cur().Str == QLatin1String(w); }

    // Picks the most telling message: the end of the text, a closing bracket without a partner, or
    // else the token itself.
    [[noreturn]] void Unexpected()
    {
        const TToken &t = Cur();
        if (t.Kind == TTok::End)
            Fail(FORMIX_E_END, t.Pos, 0);
        if (t.Kind == TTok::RParen)
            Fail(FORMIX_E_BRACKET, t.Pos, 1, {QStringLiteral(")")});
        Fail(FORMIX_E_SYNTAX, t.Pos, t.Len, {Excerpt(t.Pos, t.Len)});
    }
    [[noreturn]] void TypeError(qint32 pos, qint32 len) { Fail(FORMIX_E_TYPE, pos, len, {Excerpt(pos, len)}); }

    // delta is the net change of the stack, results minus operands: 1 for a constant, -1 for a
    // binary operator. A wrong delta would falsify FMaxStack, which Evaluate uses to reserve its
    // stack.
    void Emit(quint8 op, qint32 a, qint32 b, qint32 delta, TFormixType type = TFormixType::Null)
    {
        TFormixProgram::TInstr in;
        in.Op = op;
        in.Type = quint8(type);
        in.A = a;
        in.B = b;
        FProgram->FCode.push_back(in);
        FStack += delta;
        FMaxStack = std::max(FMaxStack, FStack);
    }
    void EmitConst(const TFormixValue &v)
    {
        FProgram->FConstants.push_back(v);
        Emit(opConst, qint32(FProgram->FConstants.size() - 1), 0, 1);
    }

    // The entry for a whole expression, and also for brackets, arguments, list entries and the
    // parts of a case. The loops here and below work from left to right, with the operator emitted
    // after its right operand. Both sides must be conditions, so 1 or 2 is a type error.
    TFormixType ParseExpr()
    {
        TNest nest(*this, Cur());
        TFormixType a = ParseAnd();
        while (IsWord("or")) {
            const qint32 pos = Cur().Pos, len = Cur().Len;
            Next();
            const TFormixType b = ParseAnd();
            if (!BoolLike(a) || !BoolLike(b))
                TypeError(pos, len);
            Emit(opOr, 0, 0, -1);
            a = TFormixType::Boolean;
        }
        return a;
    }

    TFormixType ParseAnd()
    {
        TFormixType a = ParseNot();
        while (IsWord("and")) {
            const qint32 pos = Cur().Pos, len = Cur().Len;
            Next();
            const TFormixType b = ParseNot();
            if (!BoolLike(a) || !BoolLike(b))
                TypeError(pos, len);
            Emit(opAnd, 0, 0, -1);
            a = TFormixType::Boolean;
        }
        return a;
    }

    TFormixType ParseNot()
    {
        if (!IsWord("not"))
            return ParsePredicate();
        // Binds weaker than a comparison: not @A = 1 negates the whole comparison. It calls itself
        // for not not, and each not counts as a level.
        TNest nest(*this, Cur());
        const qint32 pos = Cur().Pos, len = Cur().Len;
        Next();
        if (!BoolLike(ParseNot()))
            TypeError(pos, len);
        Emit(opNot, 0, 0, 0);
        return TFormixType::Boolean;
    }

    // Takes at most one comparison or test after its operand, so in 1 < 2 < 3 the second sign is
    // left over and reported as unexpected.
    TFormixType ParsePredicate()
    {
        const TFormixType a = ParseConcat();
        static const char *const comparisons[] = {"=", "<>", "<", ">", "<=", ">="};
        if (Cur().Kind == TTok::Op) {
            for (qint32 k = 0; k < 6; ++k) {
                // Both spellings of not equal give the same operand, since != is not in the array.
                if (!IsOp(comparisons[k]) && !(k == cmpNe && IsOp("!=")))
                    continue;
                const qint32 pos = Cur().Pos, len = Cur().Len;
                Next();
                if (!Comparable(a, ParseConcat()))
                    TypeError(pos, len);
                Emit(opCompare, k, 0, -1);
                return TFormixType::Boolean;
            }
        }
        bool negate = false;
        // A not after an operand is taken only when like, in or between follows. Otherwise it is
        // left in place and the caller reports it.
        if (IsWord("not") && Peek().Kind == TTok::Ident &&
            (Peek().Str == QLatin1String("like") || Peek().Str == QLatin1String("in") ||
             Peek().Str == QLatin1String("between"))) {
            negate = true;
            Next();
        }
        const qint32 pos = Cur().Pos, len = Cur().Len;
        if (IsWord("like")) {
            Next();
            if (!TextLike(a) || !TextLike(ParseConcat()))
                TypeError(pos, len);
            Emit(opLike, 0, 0, -1);
        } else if (IsWord("in")) {
            Next();
            if (Cur().Kind != TTok::LParen)
                Unexpected();
            const qint32 parenPos = Cur().Pos;
            Next();
            qint32 count = 0;
            for (;;) {
                // Entries are full expressions, each checked against the value on the left, so
                // columns and calls may stand in the list. An empty list fails inside ParseExpr at
                // the closing bracket.
                if (!Comparable(a, ParseExpr()))
                    TypeError(pos, len);
                ++count;
                if (Cur().Kind == TTok::Comma) {
                    Next();
                    continue;
                }
                if (Cur().Kind == TTok::RParen)
                    break;
                // A text that ends inside the list is blamed on the bracket left open, whose place
                // was kept for this.
                if (Cur().Kind == TTok::End)
                    Fail(FORMIX_E_BRACKET, parenPos, 1, {QStringLiteral("(")});
                Unexpected();
            }
            Next();
            // The value and count entries are replaced by one result, a net change of -count.
            Emit(opIn, count, 0, -count);
        } else if (IsWord("between")) {
            Next();
            const TFormixType lo = ParseConcat();
            // The bounds are parsed below the level of and, so this and is still there to be
            // found. In @A between 1 and 5 and @B = 2 the second and joins two conditions.
            if (!IsWord("and"))
                Unexpected();
            Next();
            const TFormixType hi = ParseConcat();
            if (!Comparable(a, lo) || !Comparable(a, hi))
                TypeError(pos, len);
            Emit(opBetween, 0, 0, -2);
        } else if (IsWord("is")) {
            Next();
            bool isNot = false;
            if (IsWord("not")) {
                isNot = true;
                Next();
            }
            if (!IsWord("null"))
                Unexpected();
            Next();
            Emit(opIsNull, isNot ? 1 : 0, 0, 0);
            return TFormixType::Boolean;
        } else {
            return a;
        }
        // The negated forms are the plain test followed by opNot, so an unknown result stays Null
        // either way.
        if (negate)
            Emit(opNot, 0, 0, 0);
        return TFormixType::Boolean;
    }

    // Operands of all types are taken, since each is written as text at run time. It binds weaker
    // than plus: 'a' || 1 + 2 gives 'a3'.
    TFormixType ParseConcat()
    {
        TFormixType a = ParseAdditive();
        while (IsOp("||")) {
            Next();
            ParseAdditive();
            Emit(opConcat, 0, 0, -1);
            a = TFormixType::Text;
        }
        return a;
    }

    TFormixType ParseAdditive()
    {
        TFormixType a = ParseMult();
        while (IsOp("+") || IsOp("-")) {
            const bool add = IsOp("+");
            const qint32 pos = Cur().Pos, len = Cur().Len;
            Next();
            const TFormixType b = ParseMult();
            TFormixType r;
            // An untyped column may turn out to be a number or a date, so its sum stays open and
            // Arithmetic decides for each record.
            if ((a == TFormixType::Any && (NumLike(b) || b == TFormixType::Date)) ||
                (b == TFormixType::Any && (NumLike(a) || a == TFormixType::Date))) {
                r = TFormixType::Any; // a number, a date or a count of days
            } else if (a == TFormixType::Date || b == TFormixType::Date) {
                // Same rules as in Arithmetic: a date plus days in either order, a date minus
                // days, and two dates subtracted, which gives a number. Two dates added, or a
                // number minus a date, is a type error.
                if (add && a == TFormixType::Date && NumLike(b))
                    r = TFormixType::Date;
                else if (add && b == TFormixType::Date && NumLike(a))
                    r = TFormixType::Date;
                else if (!add && a == TFormixType::Date && b == TFormixType::Date)
                    r = TFormixType::Double;
                else if (!add && a == TFormixType::Date && NumLike(b))
                    r = TFormixType::Date;
                else
                    TypeError(pos, len);
            } else if (NumLike(a) && NumLike(b)) {
                r = NumResult(a, b, true);
            } else {
                TypeError(pos, len);
            }
            Emit(add ? opAdd : opSub, 0, 0, -1);
            a = r;
        }
        return a;
    }

    TFormixType ParseMult()
    {
        TFormixType a = ParseUnary();
        for (;;) {
            quint8 op;
            if (IsOp("*"))
                op = opMul;
            else if (IsOp("/"))
                op = opDiv;
            else if (IsOp("%") || IsWord("mod"))
                op = opMod;
            else
                return a;
            const qint32 pos = Cur().Pos, len = Cur().Len;
            Next();
            const TFormixType b = ParseUnary();
            if (!NumLike(a) || !NumLike(b))
                TypeError(pos, len);
            Emit(op, 0, 0, -1);
            // Division is done in doubles, so even 6 / 2 is declared Double. Products and
            // remainders of integers stay Integer.
            a = op == opDiv ? (a == TFormixType::Null && b == TFormixType::Null ? TFormixType::Null : TFormixType::Double)
                            : NumResult(a, b, true);
        }
    }

    TFormixType ParseUnary()
    {
        // Signs bind tighter than * and /, and calling itself allows a row of them, as in 2 * --3.
        if (!IsOp("-") && !IsOp("+"))
            return ParsePrimary();
        TNest nest(*this, Cur());
        const bool negate = IsOp("-");
        const qint32 pos = Cur().Pos, len = Cur().Len;
        Next();
        const TFormixType t = ParseUnary();
        if (!NumLike(t))
            TypeError(pos, len);
        // A plus sign checks the type but needs no instruction. The minus is applied at run time,
        // so -9223372036854775808 starts as a number too large for an integer and ends as a
        // Double.
        if (negate)
            Emit(opNeg, 0, 0, 0);
        return t;
    }

    TFormixType ParsePrimary()
    {
        const TToken &t = Cur();
        switch (t.Kind) {
        case TTok::Number:
        case TTok::Text: {
            const TFormixType type = t.Value.Type;
            EmitConst(t.Value);
            Next();
            return type;
        }
        case TTok::Column: return ParseColumn();
        case TTok::LParen: {
            const qint32 parenPos = t.Pos; // ParseExpr counts the level
            Next();
            const TFormixType type = ParseExpr();
            if (Cur().Kind == TTok::End)
                Fail(FORMIX_E_BRACKET, parenPos, 1, {QStringLiteral("(")});
            if (Cur().Kind != TTok::RParen)
                Unexpected();
            Next();
            return type;
        }
        case TTok::Ident:
            // null, true, false and case are keywords too, so they have to be handled before the
            // keyword check that refuses the others.
            if (t.Str == QLatin1String("null")) {
                EmitConst(TFormixValue());
                Next();
                return TFormixType::Null;
            }
            if (t.Str == QLatin1String("true") || t.Str == QLatin1String("false")) {
                EmitConst(TFormixValue::Boolean(t.Str == QLatin1String("true")));
                Next();
                return TFormixType::Boolean;
            }
            if (t.Str == QLatin1String("case"))
                return ParseCase();
            if (IsKeyword(t.Str))
                Unexpected();
            return ParseFunction();
        default: Unexpected();
        }
    }

    // Asks the schema once per occurrence for the type and the proper name of the column.
    TFormixType ParseColumn()
    {
        const TToken &t = Cur();
        TFormixType type = TFormixType::Any;
        QString name;
        const HRESULT hr = FSchema ? FSchema(t.Ref, type, name) : FORMIX_E_NOTABLE;
        if (FAILED(hr)) {
            // Reported once the whole text has parsed: an error of the syntax after it comes first.
            if (FColumnError.Code == S_OK) {
                FColumnError.Code = hr;
                FColumnError.Position = t.Pos + 1;
                FColumnError.Length = t.Len;
                FColumnError.Args = QStringList{t.Ref.Text};
            }
            // Parsing goes on with the most tolerant type, so that an error of the syntax further
            // on can still be found.
            type = TFormixType::Any;
            name = t.Ref.Text;
        }
        // The same column used twice shares a slot, so the list of columns holds each name once.
        // The key is the name the schema returned, not the spelling in the text.
        qint32 slot = FSlots.value(name, -1);
        if (slot < 0) {
            slot = qint32(FProgram->FColumns.size());
            FProgram->FColumns << name;
            FSlots.insert(name, slot);
        }
        Emit(opColumn, slot, 0, 1);
        Next();
        return type;
    }

    TFormixType ParseCase()
    {
        TNest nest(*this, Cur());
        Next();
        qint32 pairs = 0;
        // Starts as Null, which Unify lets any first value replace; after that the values must go
        // together, so integers with a double make the whole form Double.
        TFormixType type = TFormixType::Null;
        while (IsWord("when")) {
            const qint32 whenPos = Cur().Pos, whenLen = Cur().Len;
            Next();
            if (!BoolLike(ParseExpr()))
                TypeError(whenPos, whenLen);
            if (!IsWord("then"))
                Unexpected();
            const qint32 thenPos = Cur().Pos, thenLen = Cur().Len;
            Next();
            if (!Unify(type, ParseExpr(), type))
                TypeError(thenPos, thenLen);
            ++pairs;
        }
        // At least one when is required; a value between case and when is not part of the language
        // and fails here as well.
        if (pairs == 0)
            Unexpected();
        qint32 hasElse = 0;
        if (IsWord("else")) {
            const qint32 elsePos = Cur().Pos, elseLen = Cur().Len;
            Next();
            if (!Unify(type, ParseExpr(), type))
                TypeError(elsePos, elseLen);
            hasElse = 1;
        }
        if (!IsWord("end"))
            Unexpected();
        Next();
        // Takes two values per pair and the one of else off the stack and leaves one: two pairs
        // with else give 1 - 5 = -4. The type goes along so that Conform can adapt the chosen
        // value.
        Emit(opCase, pairs, hasElse, 1 - (2 * pairs + hasElse), type);
        return type;
    }

    TFormixType ParseFunction()
    {
        const TToken &t = Cur();
        const qint32 pos = t.Pos, len = t.Len;
        // Kept in the user's spelling for the message, as the token holds the name in small
        // letters.
        const QString name = FText.mid(pos, len);
        const TFuncDef *fn = FindFunction(t.Str);
        if (!fn)
            Fail(FORMIX_E_NAME, pos, len, {Excerpt(pos, len)});
        Next();
        std::vector<TFormixType> args;
        // Brackets are optional for a function without arguments, so today and today() are the
        // same. For abs the missing brackets mean 0 arguments and fail the count below.
        if (Cur().Kind == TTok::LParen) {
            const qint32 parenPos = Cur().Pos;
            Next();
            if (Cur().Kind != TTok::RParen) {
                for (;;) {
                    args.push_back(ParseExpr());
                    if (Cur().Kind == TTok::Comma) {
                        Next();
                        continue;
                    }
                    if (Cur().Kind == TTok::RParen)
                        break;
                    if (Cur().Kind == TTok::End)
                        Fail(FORMIX_E_BRACKET, parenPos, 1, {QStringLiteral("(")});
                    Unexpected();
                }
            }
            Next();
        }
        const qint32 argc = qint32(args.size());
        // date takes one argument or three; the limits of the table alone would let two pass.
        if (argc < fn->MinArgs || (fn->MaxArgs >= 0 && argc > fn->MaxArgs) || (fn->Id == fnDate && argc == 2))
            Fail(FORMIX_E_ARGUMENTS, pos, len, {name, QString::number(argc)});
        const auto arg = [&args](qint32 i) { return args[size_t(i)]; };
        const auto check = [&](bool ok) {
            if (!ok)
                TypeError(pos, len);
        };
        TFormixType type = TFormixType::Null;
        switch (fn->Id) {
        case fnAbs:
            check(NumLike(arg(0)));
            // abs(null) is Null in any case, but declaring Integer gives the form around it a
            // number to work with.
            type = arg(0) == TFormixType::Null ? TFormixType::Integer : arg(0);
            break;
        case fnRound:
            check(NumLike(arg(0)) && (argc == 1 || NumLike(arg(1))));
            // Rounding to a whole number gives an Integer, rounding to decimals a Double even when
            // the decimals are 0, just as CallFunction returns them.
            type = argc == 1 ? TFormixType::Integer : TFormixType::Double;
            break;
        case fnTrunc: check(NumLike(arg(0))); type = TFormixType::Integer; break;
        case fnSqrt: check(NumLike(arg(0))); type = TFormixType::Double; break;
        case fnUpper:
        case fnLower:
        case fnTrim: check(TextLike(arg(0))); type = TFormixType::Text; break;
        case fnLen: check(TextLike(arg(0))); type = TFormixType::Integer; break;
        case fnSubstr:
            check(TextLike(arg(0)) && NumLike(arg(1)) && (argc == 2 || NumLike(arg(2))));
            type = TFormixType::Text;
            break;
        case fnPos: check(TextLike(arg(0)) && TextLike(arg(1))); type = TFormixType::Integer; break;
        case fnStr: type = TFormixType::Text; break;
        case fnVal: check(TextLike(arg(0)) || NumLike(arg(0))); type = TFormixType::Double; break;
        case fnDate:
            if (argc == 1)
                check(TextLike(arg(0)) || DateLike(arg(0)));
            else
                check(NumLike(arg(0)) && NumLike(arg(1)) && NumLike(arg(2)));
            type = TFormixType::Date;
            break;
        case fnToday: type = TFormixType::Date; break;
        case fnYear:
        case fnMonth:
        case fnDay: check(DateLike(arg(0))); type = TFormixType::Integer; break;
        case fnArea:
        case fnLength:
        case fnX:
        case fnY: {
            static const TFormixMeasure measures[] = {TFormixMeasure::Area, TFormixMeasure::Length, TFormixMeasure::X,
                                                      TFormixMeasure::Y};
            // Marks the program as one that needs the geometry of a record, besides its columns.
            FProgram->FUsesGeometry = true;
            // The record answers measures, not CallFunction, so these names get their own
            // instruction and return before the general call below.
            Emit(opMeasure, qint32(measures[fn->Id - fnArea]), 0, 1);
            return TFormixType::Double;
        }
        case fnIif: check(BoolLike(arg(0)) && Unify(arg(1), arg(2), type)); break;
        case fnNvl: check(Unify(arg(0), arg(1), type)); break;
        case fnMin:
        case fnMax:
            type = arg(0);
            // Checks each further argument against the type found so far and widens it: min(1,
            // 2.5) becomes Double, while min(1, 'a') is a type error.
            for (qint32 i = 1; i < argc; ++i)
                check(Comparable(type, arg(i)) && Unify(type, arg(i), type));
            break;
        }
        // Replaces argc arguments by one result, which for a function without arguments is a plain
        // push. The declared type lets Conform turn an integer result into a double where needed.
        Emit(opCall, fn->Id, argc, 1 - argc, type);
        return type;
    }

    QString FText;
    // Held by reference like the error below, so both must outlive the compiler; Compile meets
    // this by creating and running it in a single statement.
    const TFormixSchema &FSchema;
    TFormixError &FError;
    TFormixError FColumnError; // the first column that could not be resolved
    std::shared_ptr<TFormixProgram> FProgram;
    std::vector<TToken> FTokens;
    QHash<QString, qint32> FSlots; // column name -> slot
    size_t FPos = 0;
    qint32 FNesting = 0;
    qint32 FStack = 0, FMaxStack = 0;
};

// An empty pointer means failure, with the reason in error; on success error is reset. The program
// keeps no link to the schema, so it can be used after the schema is gone.
TFormixProgramPtr TFormixProgram::Compile(const QString &text, const TFormixSchema &schema, TFormixError &error)
{
    return TFormixCompiler(text, schema, error).Run();
}
