// Restrictions of a column's values in the project definition: a list of allowed values, a list of allowed
// intervals, or an expression. Each value and each interval bound is a variant carrying its own data type, length
// and decimal places; the lists check values against them, convert them when the column's type changes and give
// the texts the editor shows. Their XML elements are "ValuesDef", "IntervalsDef" and "ExpressDef".
//
// Data types are the OLE DB type codes: 2 I2, 3 I4, 4 R4, 5 R8, 7 DATE, 11 BOOL, 14 DECIMAL, 16 I1, 17 UI1,
// 18 UI2, 19 UI4, 20 I8, 129 STR, 130 WSTR, 131 NUMERIC, 133 DBDATE, 134 DBTIME; any other code is kept as it is.
#pragma once

#include "platform/uOleVariant.h"
#include "foundation/uOwningList.h"

#include <QDomElement>
#include <QString>
#include <memory>

class IDataConvertMR;
class IMRLanguageManager;

// The smallest and the largest value of a data type, Empty for a type without numeric bounds. NUMERIC with
// precision p (one byte) and scale s: 0 digits gives the bounds of I4; otherwise p nines with the last s of them
// after the decimal separator, an 8-byte float when s > 0, else a 64-bit integer. NUMERIC with scale 0 and more
// than 18 digits does not fit and raises EConvertError.
OleVariant MinValueOfType(qint32 Type, qint32 Precision, qint32 Scale);
OleVariant MaxValueOfType(qint32 Type, qint32 Precision, qint32 Scale);

// The text of one value of a column of the data type: integers with thousands separators, floats by
// FloatToNumberText, NUMERIC with exactly Scale decimals, BOOL as the language's "txTrue"/"txFalse" (else
// "True"/"False"), texts as they are; other types give the empty text.
QString ValueDisplayText(const OleVariant &Value, qint32 Type, qint32 Scale, IMRLanguageManager *LanguageManager);

// Reads a typed value element ("dtv" and "Value") back into the variant type it was written with: 3, 5, 8 and 11
// as the foundation reads them, and the other scalar types the restrictions produce (2, 4, 6, 16-20) here. False,
// with the value untouched, for another type or a text that is no number of it.
bool ReadTypedValueElement(const QDomElement &Element, OleVariant &Value);
// Appends a typed value element; numbers of every type are written with '.' as the decimal separator.
QDomElement AppendTypedValueElement(QDomElement Parent, const QString &Name, const OleVariant &Value);

// One item of a restriction list.
class TColumnRestrictDef_ {
public:
    virtual ~TColumnRestrictDef_() = default;
    // Reads the item's element; true when every attribute and value was read.
    virtual bool LoadFromXML(const QDomElement &Element) { return true; }
    // Appends the item's element to Parent.
    virtual void SaveToXML(QDomElement Parent) const { }
};

// One allowed value.
class TColumnValueDef_ : public TColumnRestrictDef_ {
public:
    // The elements of a value and of its list.
    static inline const QString ElementName = QStringLiteral("ValueDef");
    static inline const QString ListElementName = QStringLiteral("ValuesDef");
    OleVariant Value;
    // Text length or total digits; decimal places (one byte); the data type.
    qint32 Precision = 0;
    quint8 Scale = 0;
    qint32 Type = 0;

    static std::unique_ptr<TColumnValueDef_> CreateFromXML(const QDomElement &Element);
    void Assign(const TColumnValueDef_ &Other);
    // The default value of Type: 0 (one byte) for integers, 0 (currency) for floats and DECIMAL, false, the empty
    // text, and for NUMERIC 0 as currency beyond 15 integer digits, else as one byte. Other types keep the value.
    void SetDefaultValue();
    // Converts the value to another data type. False, with the value and Type unchanged, when the conversion is
    // not possible, the result lies outside the new type's bounds, a text does not convert or no converter is
    // given where a text needs one. Setting the first type (Type 0) takes the default value. Raises EConvertError
    // for NUMERIC bounds beyond 18 digits.
    bool ChangeType(qint32 NewType, IDataConvertMR *Converter, IMRLanguageManager *LanguageManager);
    // A typed text into the value by Type; false, with the value unchanged, when the converter refuses it.
    bool SetFromText(const QString &Text, IDataConvertMR *Converter);
    QString GetDisplayText(IMRLanguageManager *LanguageManager) const;
    // Equal in type and value; two texts are compared without their trailing blanks, ignoring case unless
    // CaseSensitive.
    bool Matches(const OleVariant &Other, bool CaseSensitive) const;

    bool LoadFromXML(const QDomElement &Element) override;
    void SaveToXML(QDomElement Parent) const override;
};

// One allowed interval; each end is either a value or the type's extreme, closed or open.
class TColumnIntervalDef_ : public TColumnRestrictDef_ {
public:
    static inline const QString ElementName = QStringLiteral("IntervalDef");
    static inline const QString ListElementName = QStringLiteral("IntervalsDef");
    bool LeftClosed = false;
    bool LeftIsMin = false;
    OleVariant LeftValue;
    bool RightClosed = false;
    bool RightIsMax = false;
    OleVariant RightValue;
    qint32 Precision = 0;
    qint32 Type = 0;
    quint8 Scale = 0;

    static std::unique_ptr<TColumnIntervalDef_> CreateFromXML(const QDomElement &Element);
    void Assign(const TColumnIntervalDef_ &Other);
    bool SetType(qint32 NewType);
    // The default ends of Type: 0..1 for integers and short NUMERIC, false..1 for BOOL, "A".."B" for texts,
    // 0..10000 (currency) for floats, DECIMAL and long NUMERIC; the flags stay.
    void SetDefaultValues();
    // Setting a flag is refused (false) unless that end's own value is a number, a date or a truth value.
    bool SetLeftIsMin(bool Flag);
    bool SetRightIsMax(bool Flag);
    // The effective ends: the type's extreme under LeftIsMin / RightIsMax for numeric types, else the value.
    OleVariant GetLeftValue() const;
    OleVariant GetRightValue() const;
    // "Min" / "Max" for an extreme end, else the end's value as text.
    QString GetLeftText(IMRLanguageManager *LanguageManager) const;
    QString GetRightText(IMRLanguageManager *LanguageManager) const;
    // "<1..10>", "(Min..5>", "<A..B)".
    QString GetDisplayText(IMRLanguageManager *LanguageManager) const;
    bool Contains(const OleVariant &Value, bool CaseSensitive) const;

    bool LoadFromXML(const QDomElement &Element) override;
    void SaveToXML(QDomElement Parent) const override;
};

// The restriction of a column: its items and the data type of the column it belongs to. The base allows every
// value.
class TColumRestrictsDef_ : public TOwningList<TColumnRestrictDef_> {
public:
    explicit TColumRestrictsDef_(qint32 ColumnType) : ColumnType(ColumnType) { }
    qint32 ColumnType;

    // A new empty restriction of the same class for a column of that type.
    virtual std::unique_ptr<TColumRestrictsDef_> CreateSameKind(qint32 ColumnType) const = 0;
    // Copies the flags and items of a restriction of the same class (another class changes nothing); ColumnType
    // stays.
    virtual void Assign(const TColumRestrictsDef_ &Other) { }
    void AssignTo(TColumRestrictsDef_ &Other) const { Other.Assign(*this); }
    virtual bool LoadFromXML(const QDomElement &Element) { return true; }
    virtual void SaveToXML(QDomElement Parent) const { }
    virtual QString GetDisplayText(IMRLanguageManager *LanguageManager) const { return QString(); }
    // The value as it is.
    virtual bool IsValidValue(const OleVariant &Value) const { return true; }
    // A text is first converted to ColumnType (a text that does not convert is refused), then tested.
    virtual bool CheckValue(const OleVariant &Value) const { return true; }
};

// True when a column of that database type can hold the value: a number of its range for the integer types, a
// number for the other numeric types, a boolean, a text, a date for theirs; never Empty, NULL, an array or an
// object. A type this check does not know (0 among them) holds every value.
bool ColumnTypeHolds(qint32 ColumnType, const OleVariant &Value);

// A list of allowed values or intervals: CaseSensitive governs every text comparison of its checks; a value is
// allowed when the column's type can hold it and one item allows it, searching from the first; an empty list
// allows nothing.
template<class TItem>
class TColumnItemsDef_ : public TColumRestrictsDef_ {
public:
    using TColumRestrictsDef_::TColumRestrictsDef_;
    bool CaseSensitive = false;

    // Copies CaseSensitive and new copies of the items of a list of the same class.
    void Assign(const TColumRestrictsDef_ &Other) override;
    bool LoadFromXML(const QDomElement &Element) override;
    void SaveToXML(QDomElement Parent) const override;
    // The items' texts joined with ", ".
    QString GetDisplayText(IMRLanguageManager *LanguageManager) const override;
    bool IsValidValue(const OleVariant &Value) const override;
    bool CheckValue(const OleVariant &Value) const override;

protected:
    TItem *Item(int Index) const { return static_cast<TItem *>(GetItem(Index)); }
};

class TColumnValuesDef_ : public TColumnItemsDef_<TColumnValueDef_> {
public:
    using TColumnItemsDef_::TColumnItemsDef_;
    static std::unique_ptr<TColumnValuesDef_> CreateFromXML(const QDomElement &Element);
    TColumnValueDef_ *GetValue(int Index) const { return Item(Index); }
    std::unique_ptr<TColumRestrictsDef_> CreateSameKind(qint32 ColumnType) const override;
    // Converts every value, the last first; a value that does not convert is deleted. False when any was.
    bool ChangeType(qint32 NewType, IDataConvertMR *Converter, IMRLanguageManager *LanguageManager);
    void SetPrecisionScale(qint32 Precision, quint8 Scale);
};

class TColumnIntervalsDef_ : public TColumnItemsDef_<TColumnIntervalDef_> {
public:
    using TColumnItemsDef_::TColumnItemsDef_;
    static std::unique_ptr<TColumnIntervalsDef_> CreateFromXML(const QDomElement &Element);
    TColumnIntervalDef_ *GetInterval(int Index) const { return Item(Index); }
    std::unique_ptr<TColumRestrictsDef_> CreateSameKind(qint32 ColumnType) const override;
};

// An expression; inside the program it allows every value.
class TColumnExpressionDef_ : public TColumRestrictsDef_ {
public:
    using TColumRestrictsDef_::TColumRestrictsDef_;
    QString Expression;

    static std::unique_ptr<TColumnExpressionDef_> CreateFromXML(const QDomElement &Element);
    std::unique_ptr<TColumRestrictsDef_> CreateSameKind(qint32 ColumnType) const override;
    void Assign(const TColumRestrictsDef_ &Other) override;
    bool LoadFromXML(const QDomElement &Element) override;
    void SaveToXML(QDomElement Parent) const override;
    QString GetDisplayText(IMRLanguageManager *LanguageManager) const override { return Expression; }
};
