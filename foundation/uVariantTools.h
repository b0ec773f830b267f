// Lists in and out of variant arrays (for the automation interface and the outside servers), variant comparison
// and truth, text to a variant of a column data type, and a variant rendered for display. No function raises for a
// variant of an unexpected type: list conversions return -1, comparisons 0 or false.
//
// Arrays built here are one-dimensional with lower bound 0. Interface arrays hold their own references (the
// ComPtr elements), so neither the caller nor the list has to hand references over by hand.
#pragma once

#include "platform/uOleVariant.h"

#include <QList>
#include <QString>
#include <QStringList>

class TStringList;

// Lists to variants
int StringsToVariant(const QStringList &Strings, OleVariant &V);       // empty list: V cleared, 0
int StringsToVariant(const TStringList &Strings, OleVariant &V);
int IntListToVariant(const QList<qint32> &List, OleVariant &V, bool Unsigned); // empty list: V unchanged, 0
int InterfaceListToVariant(const QList<ComPtr<IUnknown>> &List, OleVariant &V); // empty list: V unchanged, 0

// Variants to lists (the list is cleared first); -1 for any other variant type
int VariantToStrings(const OleVariant &V, QStringList &Strings);
int VariantToStrings(const OleVariant &V, TStringList &Strings);
int VariantToIntList(const OleVariant &V, QList<qint32> &List);
int VariantToInterfaceList(const OleVariant &V, QList<ComPtr<IUnknown>> &List);

// Comparison
bool SameTypeVariantsEqual(const OleVariant &A, const OleVariant &B);
bool VariantsEqual(const OleVariant &A, const OleVariant &B, bool CaseSensitive);
// -1, 0 or 1; variants of different types compare as 0.
int CompareVariants(const OleVariant &A, const OleVariant &B, bool CaseSensitive);
// The same, but numbers of different numeric types compare by value.
int CompareVariantsNumeric(const OleVariant &A, const OleVariant &B, bool CaseSensitive);

// Truth and display
bool VariantToBool(const OleVariant &V);
QString VariantToDisplayText(const OleVariant &V, const QString &TrueText, const QString &FalseText);

// A text for a column of a data type (the database type numbers: 2, 3, 16-20 integers; 4, 5, 131 floats;
// 11 boolean; 129, 130 texts). False, and V unchanged, for a malformed text or another type.
bool TextToDBTypeVariant(const QString &Text, int DataType, OleVariant &V);

// The object's reference count while this call holds its own reference for the argument.
qint32 InterfaceRefCount(ComPtr<IUnknown> I);
