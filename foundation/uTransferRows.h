// What the transfer editors share about their working rows (TVariantList entries: Value the value or lower bound,
// Value2 the upper bound of an interval): a typed number in the value type of a transfer, and the checks of
// interval rows before they are written back.
#pragma once

#include "platform/uOleVariant.h"

#include <QString>

class IDataConvertMR;
class TVariantList;

// The text as a value of the value type (3 integer or 5 double) through the converter, a double rounded to Decimals
// places when Decimals >= 0: false when the converter refuses the text or when there is no converter.
bool TransferTextToValue(IDataConvertMR *Converter, qint32 ValueType, const QString &Text, OleVariant &Value,
                         int Decimals = -1);

// The first row whose lower bound lies above its upper bound; for doubles and texts also one whose bounds are
// equal (such an interval holds nothing, the transfers refuse it). -1 when every row is sound.
int FindReversedInterval(const TVariantList &Rows, qint32 ValueType);

// Two rows overlap when their intervals share a value: doubles as the transfers hold them, [lower, upper);
// integers and texts as closed intervals. The earlier row (in list order) of the first overlapping pair; -1 when
// no two rows overlap.
int FindOverlappingInterval(const TVariantList &Rows, qint32 ValueType);
