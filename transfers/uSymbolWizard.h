// The values behind the symbol transfer wizard's grid pages: one list of rows per geometry kind (1 points, 2 lines,
// 3 areas), the default symbol of each kind, the symbols the rows get from the chosen libraries, and the outside
// table or range transfer built from the lists.
//
// A row: Value (a table row's value or an interval's lower bound), Value2 (the upper bound), Name (a table row's
// description), Text1 and Text2 (an interval's descriptions), Data1 (the index of the row's library in the symbol
// library list) and Data2 (the symbol's position in that library's draw of the row's kind).
#pragma once

#include "colour/uTransferWizard.h"
#include "foundation/uClassesEx.h"
#include "outside/uMRTransferIntf.h"

#include <QList>

class TSymbolLibsList;

// A symbol of a library: the library's index in the symbol library list and the position in its draw of a kind.
struct TWizardSymbol {
    qint32 Library = 0;
    qint32 Position = 0;
    bool operator==(const TWizardSymbol &Other) const = default;
};

class TSymbolWizardValues {
public:
    TSymbolWizardValues();

    // Whether each kind is chosen (index Kind - 1).
    bool Checked[3] = {true, true, true};
    qint32 ValueType = -1;
    TWizardSymbol Defaults[3];

    TVariantList &List(qint32 Kind) { return FLists[Kind - 1]; }
    const TVariantList &List(qint32 Kind) const { return FLists[Kind - 1]; }
    // The rows of the collected values (or the split intervals) copied to the list of each checked kind; the other
    // lists are emptied. Boolean rows take FalseText and TrueText as their descriptions.
    void Distribute(const TWizardValues &Values, qint32 AValueType, const QString &FalseText = QString(),
                    const QString &TrueText = QString());
    // The symbols of a kind over the libraries in Order (indexes in the library list, the checked ones in the
    // order of the library page): each library's positions 0.. of its draw of the kind.
    static QList<TWizardSymbol> SymbolSequence(const TSymbolLibsList *Libraries, const QList<int> &Order, qint32 Kind);
    // The default symbol of the kind becomes the first of the sequence and row k gets symbol k mod the sequence's
    // length; a kind without rows (or without any symbol) gets position 0 of the standard library as default.
    void AssignSymbols(qint32 Kind, const TSymbolLibsList *Libraries, const QList<int> &Order, qint32 StdLibIndex);
    // The symbol number and library variant of a symbol; false when the library or position is not there.
    static bool SymbolOf(const TSymbolLibsList *Libraries, qint32 Kind, const TWizardSymbol &Symbol, qint32 &Number,
                         OleVariant &Library);
    // The outside transfers of the lists: default symbols and rows of every kind (an integer interval's upper bound
    // handed over plus 1). A failure of the transfer server raises.
    ComPtr<ITableSymbolTransferByVariant> BuildTableTransfer(const TSymbolLibsList *Libraries) const;
    ComPtr<IRangeSymbolTransferByVariant> BuildRangeTransfer(const TSymbolLibsList *Libraries) const;
    // The first faulty interval over the kinds in order: Kind and Row of it, and Overlap telling an overlap (the
    // earlier row) from a reversed or empty interval; false when all are sound.
    bool FindIntervalFault(qint32 &Kind, int &Row, bool &Overlap) const;

private:
    TVariantList FLists[3];
};
