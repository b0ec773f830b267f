/*
 * Turns the values collected by the wizard into a table or range transfer. Distribute copies the
 * rows to the lists of the checked geometry kinds, AssignSymbols gives rows and defaults a symbol
 * as a library index and a position, and the build methods resolve these pairs to symbol numbers
 * and libraries for a new transfer. As the pairs are mere indexes, the library list and its draws
 * must keep their order between assigning and building. The builders do not call
 * FindIntervalFault, so interval rows are to be tested before BuildRangeTransfer.
 */
#include "transfers/uSymbolWizard.h"

#include "foundation/uTransferRows.h"
#include "outside/uMRTransfers.h"
#include "transfers/uSymbolLibs.h"

TSymbolWizardValues::TSymbolWizardValues()
{
    for (TVariantList &list : FLists) {
        // Rows are added under their names, and names can repeat: Boolean rows, for instance,
        // share two texts.
        list.AllowDuplicates = true;
        list.SetCaseSensitive(false);
    }
}

void TSymbolWizardValues::Distribute(const TWizardValues &Values, qint32 AValueType, const QString &FalseText,
                                     const QString &TrueText)
{
    ValueType = AValueType;
    for (qint32 kind = 1; kind <= 3; ++kind) {
        TVariantList &list = List(kind);
        // Clearing comes before the test of Checked, so a kind that is no longer chosen loses its
        // rows from an earlier run. The builders go through all three kinds and would otherwise
        // add them.
        list.Clear();
        list.ValueType = ValueType;
        if (!Checked[kind - 1])
            continue;
        for (int i = 0; i < Values.List.Count(); ++i) {
            const TVariantListItem *from = Values.List.GetItem(i);
            QString name = from->Name;
            if (ValueType == WVT_BOOLEAN)
                name = from->Value.AsBoolean() ? TrueText : FalseText;
            // Data1 and Data2 are not copied here; AssignSymbols sets them.
            TVariantListItem *row = list.GetItem(list.Add(name, from->Value));
            row->Value2 = from->Value2;
            row->Text1 = from->Text1;
            row->Text2 = from->Text2;
        }
    }
}

QList<TWizardSymbol> TSymbolWizardValues::SymbolSequence(const TSymbolLibsList *Libraries, const QList<int> &Order,
                                                         qint32 Kind)
{
    QList<TWizardSymbol> sequence;
    for (int library : Order) {
        // Indexes outside the list are skipped. With Order {2, 0}, where library 2 has three
        // symbols and library 0 has two, the sequence is (2,0), (2,1), (2,2), (0,0), (0,1).
        if (!Libraries || library < 0 || library >= Libraries->Count())
            continue;
        const TSymbolTransferDraw *draw = GetSymLibDraw(Libraries->GetItem(library), Kind);
        for (int i = 0; draw && i < draw->GetCount(); ++i)
            sequence << TWizardSymbol{library, i};
    }
    return sequence;
}

void TSymbolWizardValues::AssignSymbols(qint32 Kind, const TSymbolLibsList *Libraries, const QList<int> &Order,
                                        qint32 StdLibIndex)
{
    TVariantList &list = List(Kind);
    const QList<TWizardSymbol> sequence = list.Count() ? SymbolSequence(Libraries, Order, Kind) : QList<TWizardSymbol>();
    if (sequence.isEmpty()) {
        Defaults[Kind - 1] = TWizardSymbol{StdLibIndex, 0};
        return;
    }
    Defaults[Kind - 1] = sequence.first();
    for (int k = 0; k < list.Count(); ++k) {
        // The symbols repeat when there are more rows than symbols: five rows over three symbols
        // get symbols 0, 1, 2, 0, 1.
        const TWizardSymbol &symbol = sequence.at(k % sequence.size());
        list.GetItem(k)->Data1 = symbol.Library;
        list.GetItem(k)->Data2 = symbol.Position;
    }
}

bool TSymbolWizardValues::SymbolOf(const TSymbolLibsList *Libraries, qint32 Kind, const TWizardSymbol &Symbol,
                                   qint32 &Number, OleVariant &Library)
{
    // Number and Library are written only when both indexes are valid; on false they keep what the
    // caller put in.
    if (!Libraries || Symbol.Library < 0 || Symbol.Library >= Libraries->Count())
        return false;
    const TSymbolLibsItem *entry = Libraries->GetItem(Symbol.Library);
    const TSymbolTransferDraw *draw = GetSymLibDraw(entry, Kind);
    if (!draw || Symbol.Position < 0 || Symbol.Position >= draw->GetCount())
        return false;
    // The position is not the number: in a draw with the values 10, 20, 30, position 1 gives
    // number 20.
    Number = draw->GetItemValue(Symbol.Position).AsInteger();
    Library = LibraryVariant(entry->LibraryObject.get());
    return true;
}

namespace {
// Makes the transfer, sets its value type for every kind and its defaults, and hands each row of every kind with
// its symbol number and library to AddRow. A row whose library or position is gone raises.
template<class TTransfer, class TAddRow>
ComPtr<TTransfer> SymbolWizardBuild(const TSymbolWizardValues &Values, const TSymbolLibsList *Libraries,
                                    ComPtr<TTransfer> Transfer, TAddRow AddRow)
{
    // The value type and default of each kind are set before the first row is added, also for a
    // kind without rows.
    for (qint32 kind = 1; kind <= 3; ++kind) {
        OleCheck(Transfer->setValueType(kind, Values.ValueType));
        qint32 number = 0;
        OleVariant library;
        // A default that cannot be resolved is left out and the build goes on, unlike a row's
        // symbol below.
        if (TSymbolWizardValues::SymbolOf(Libraries, kind, Values.Defaults[kind - 1], number, library))
            OleCheck(Transfer->setDefaultSymbol(kind, number, library));
    }
    for (qint32 kind = 1; kind <= 3; ++kind) {
        const TVariantList &list = Values.List(kind);
        for (int i = 0; i < list.Count(); ++i) {
            const TVariantListItem *row = list.GetItem(i);
            qint32 number = 0;
            OleVariant library;
            // Raising here gives up the whole transfer: the caller gets none, and the partly
            // filled one is released with its ComPtr.
            if (!TSymbolWizardValues::SymbolOf(Libraries, kind, TWizardSymbol{row->Data1, row->Data2}, number,
                                               library))
                throw Exception(
                    QStringLiteral("The symbol %1 of library %2 is not there.").arg(row->Data2).arg(row->Data1));
            AddRow(Transfer.get(), kind, row, number, library);
        }
    }
    return Transfer;
}
} // namespace

ComPtr<ITableSymbolTransferByVariant> TSymbolWizardValues::BuildTableTransfer(const TSymbolLibsList *Libraries) const
{
    return SymbolWizardBuild(*this, Libraries, CoTableSymbolTransferByVariant::Create(),
                             [](ITableSymbolTransferByVariant *Transfer, qint32 Kind, const TVariantListItem *Row,
                                qint32 Number, const OleVariant &Library) {
                                 OleCheck(Transfer->addRow(Kind, Row->Value, Number, Library));
                                 // The description is attached by the row's value, so the row is
                                 // added first.
                                 OleCheck(Transfer->setDescription(Kind, Row->Value, Row->Name));
                             });
}

ComPtr<IRangeSymbolTransferByVariant> TSymbolWizardValues::BuildRangeTransfer(const TSymbolLibsList *Libraries) const
{
    // For integers the interval 1..5 is handed over as 1 to 6 and its neighbour 6..9 as 6 to 10,
    // so 5 still belongs to the first and no gap is left. Other value types keep their upper bound
    // as it is.
    const bool integers = ValueType == WVT_INTEGER;
    return SymbolWizardBuild(*this, Libraries, CoRangeSymbolTransferByVariant::Create(),
                             [integers](IRangeSymbolTransferByVariant *Transfer, qint32 Kind,
                                        const TVariantListItem *Row, qint32 Number, const OleVariant &Library) {
                                 // An integer interval holds its upper bound: the transfer's upper bound is exclusive.
                                 const OleVariant upper =
                                     integers ? OleVariant(qint32(Row->Value2.AsInteger() + 1)) : Row->Value2;
                                 OleCheck(Transfer->addRow(Kind, Row->Value, upper, Number, Library));
                                 // The lower bound tells which row the two descriptions belong to.
                                 OleCheck(Transfer->setDescriptions(Kind, Row->Value, Row->Text1, Row->Text2));
                             });
}

bool TSymbolWizardValues::FindIntervalFault(qint32 &Kind, int &Row, bool &Overlap) const
{
    // Reversed intervals are looked for in all kinds before any overlap is. With an overlap in
    // kind 1 and a reversed interval in kind 3, kind 3 is reported. The outputs are written only
    // when a fault is found.
    for (qint32 kind = 1; kind <= 3; ++kind) {
        const int row = FindReversedInterval(List(kind), ValueType);
        if (row >= 0) {
            Kind = kind;
            Row = row;
            Overlap = false;
            return true;
        }
    }
    for (qint32 kind = 1; kind <= 3; ++kind) {
        const int row = FindOverlappingInterval(List(kind), ValueType);
        if (row >= 0) {
            Kind = kind;
            Row = row;
            Overlap = true;
            return true;
        }
    }
    return false;
}
