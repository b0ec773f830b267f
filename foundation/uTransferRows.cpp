/*
 * Converts typed text into a variant of a transfer's value type and checks rows of lower and upper
 * bounds. The interval checks read the rows without changing them, order the bounds with
 * CompareVariants and answer an index in list order or -1. CompareVariants answers 0 for bounds of
 * different types, so such bounds count as equal here.
 */
#include "foundation/uTransferRows.h"

#include "foundation/uClassesEx.h"
#include "foundation/uConvertTools.h"
#include "foundation/uVariantTools.h"
#include "outside/uDataConvertIntf.h"

#include <QDebug>
#include <algorithm>
#include <vector>

// Every value type other than varInteger takes the double path. Value is assigned only on success,
// so a refused text leaves the caller's old value in place.
bool TransferTextToValue(IDataConvertMR *Converter, qint32 ValueType, const QString &Text, OleVariant &Value,
                         int Decimals)
{
    if (!Converter)
        return false;
    try {
        if (ValueType == varInteger) {
            qint32 v = 0;
            if (Converter->TextToInteger(Text, v) != DC_OK)
                return false;
            Value = OleVariant(int(v));
            return true;
        }
        double d = 0;
        if (Converter->TextToDouble(Text, d) != DC_OK)
            return false;
        // Decimals 0 still rounds, to a whole number; only a negative count leaves the number as
        // converted.
        Value = OleVariant(Decimals >= 0 ? RoundToDecimals(d, Decimals) : d);
        return true;
    } catch (const std::exception &e) {
        qDebug() << "TransferTextToValue - error:" << e.what();
        return false;
    }
}

int FindReversedInterval(const TVariantList &Rows, qint32 ValueType)
{
    // A double interval from 5 to 5 holds nothing, while the integer interval 5 to 5 still holds
    // the value 5.
    const bool emptyWhenEqual = ValueType == varDouble || ValueType == varOleStr;
    for (int i = 0; i < Rows.Count(); ++i) {
        const TVariantListItem *row = Rows.GetItem(i);
        const int c = CompareVariants(row->Value, row->Value2, true);
        if (c > 0 || (c == 0 && emptyWhenEqual))
            return i;
    }
    return -1;
}

int FindOverlappingInterval(const TVariantList &Rows, qint32 ValueType)
{
    // For doubles 0 to 5 and 5 to 10 only touch; as integers they share the 5 and overlap.
    const bool halfOpen = ValueType == varDouble;
    auto overlap = [halfOpen](const TVariantListItem *A, const TVariantListItem *B) {
        const int a = CompareVariants(A->Value, B->Value2, true);
        const int b = CompareVariants(B->Value, A->Value2, true);
        return halfOpen ? a < 0 && b < 0 : a <= 0 && b <= 0;
    };
    // Whether any two rows overlap: in the order of their lower bounds a row overlaps an earlier one exactly when
    // it overlaps the one of them that reaches highest.
    std::vector<const TVariantListItem *> rows;
    rows.reserve(size_t(Rows.Count()));
    for (int i = 0; i < Rows.Count(); ++i)
        rows.push_back(Rows.GetItem(i));
    // Only the pointers are sorted; Rows keeps its order, which the index answered below depends
    // on.
    std::stable_sort(rows.begin(), rows.end(), [](const TVariantListItem *A, const TVariantListItem *B) {
        return CompareVariants(A->Value, B->Value, true) < 0;
    });
    bool any = false;
    // Integer rows 1..3, 4..9, 8..12: the first two do not meet, highest moves to 4..9, and 8..12
    // then overlaps it. Without any overlap the slower search over all pairs is spared.
    for (size_t k = 1, highest = 0; k < rows.size() && !any; ++k) {
        any = overlap(rows[highest], rows[k]);
        if (CompareVariants(rows[k]->Value2, rows[highest]->Value2, true) > 0)
            highest = k;
    }
    // The overlap test gives the same answer with its arguments swapped, so a pair found in sorted
    // order is found again in list order.
    if (!any)
        return -1;
    // The first overlapping pair in list order names the row.
    for (int i = 0; i < Rows.Count(); ++i)
        for (int j = i + 1; j < Rows.Count(); ++j)
            if (overlap(Rows.GetItem(i), Rows.GetItem(j)))
                return i;
    return -1;
}
