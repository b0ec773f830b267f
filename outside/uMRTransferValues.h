// Typed values of the transfers: conversion to a value type, comparison, the immutable index that finds the entry
// of a value (tables by equal value, ranges by [lower, upper)), and the text form of values in "TransferTable".
#pragma once

#include "platform/uOleVariant.h"

#include <QHash>
#include <QString>
#include <vector>

// True for the value types a transfer takes: 0, 3, 5, 8, 11.
bool IsTransferValueType(qint32 valueType);
// The value in the value type (0: as it is). False for empty and null values and values that do not convert.
bool ConvertTransferValue(const OleVariant &value, qint32 valueType, OleVariant &out);
// Compares two values (b converted to a's type when they differ); texts case-sensitively. False when they cannot
// be compared.
bool CompareTransferValues(const OleVariant &a, const OleVariant &b, int &result);

// Finds the first entry (in the order they were added) that holds a value. Immutable once built.
class TTransferValueIndex {
public:
    // Entries: values (tables) or lower and upper bounds (ranges), already in the value type.
    void BuildTable(qint32 valueType, const std::vector<OleVariant> &values);
    void BuildRange(qint32 valueType, const std::vector<std::pair<OleVariant, OleVariant>> &bounds);
    // The entry's index, -1 when none holds the value.
    int Find(const OleVariant &value) const;

private:
    bool FRange = false;
    qint32 FValueType = 0;
    QHash<QString, int> FTable; // typed key -> first entry
    std::vector<OleVariant> FValues; // tables of unknown type
    struct TBound {
        OleVariant Lower, Upper;
        int Index;
    };
    std::vector<TBound> FBounds; // in entry order
    std::vector<TBound> FSorted; // by lower bound, when the intervals do not overlap
    bool FDisjoint = false;
};

// The key under which a typed value is found in a table.
QString TransferValueKey(const OleVariant &value);

// "TransferTable" value attributes: the type code and the text ("" for empty).
QString TransferValueText(const OleVariant &value);
// False for an unknown type code or a text that does not convert.
bool TransferValueFromText(qint32 vt, const QString &text, OleVariant &out);
