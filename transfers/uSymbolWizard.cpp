#include "transfers/uSymbolWizard.h"

#include "foundation/uTransferRows.h"
#include "outside/uMRTransfers.h"
#include "transfers/uSymbolLibs.h"

TSymbolWizardValues::TSymbolWizardValues()
{
    for (TVariantList &list : FLists) {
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
        list.Clear();
        list.ValueType = ValueType;
        if (!Checked[kind - 1])
            continue;
        for (int i = 0; i < Values.List.Count(); ++i) {
            const TVariantListItem *from = Values.List.GetItem(i);
            QString name = from->Name;
            if (ValueType == WVT_BOOLEAN)
                name = from->Value.AsBoolean() ? TrueText : FalseText;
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
        const TWizardSymbol &symbol = sequence.at(k % sequence.size());
        list.GetItem(k)->Data1 = symbol.Library;
        list.GetItem(k)->Data2 = symbol.Position;
    }
}

bool TSymbolWizardValues::SymbolOf(const TSymbolLibsList *Libraries, qint32 Kind, const TWizardSymbol &Symbol,
                                   qint32 &Number, OleVariant &Library)
{
    if (!Libraries || Symbol.Library < 0 || Symbol.Library >= Libraries->Count())
        return false;
    const TSymbolLibsItem *entry = Libraries->GetItem(Symbol.Library);
    const TSymbolTransferDraw *draw = GetSymLibDraw(entry, Kind);
    if (!draw || Symbol.Position < 0 || Symbol.Position >= draw->GetCount())
        return false;
    Number = draw->GetItemValue(Symbol.Position).AsInteger();
    Library = LibraryVariant(entry->LibraryObject.get());
    return true;
}

void TSymbolWizardValues::SetDefaults(ISymbolTransfer *Transfer, const TSymbolLibsList *Libraries) const
{
    for (qint32 kind = 1; kind <= 3; ++kind) {
        qint32 number = 0;
        OleVariant library;
        if (SymbolOf(Libraries, kind, Defaults[kind - 1], number, library))
            OleCheck(Transfer->setDefaultSymbol(kind, number, library));
    }
}

namespace {
// The symbol of a row; raises when its library or position is gone.
void SymbolWizardRowSymbol(const TSymbolLibsList *Libraries, qint32 Kind, const TVariantListItem *Row, qint32 &Number,
                           OleVariant &Library)
{
    if (!TSymbolWizardValues::SymbolOf(Libraries, Kind, TWizardSymbol{Row->Data1, Row->Data2}, Number, Library))
        throw Exception(QStringLiteral("The symbol %1 of library %2 is not there.").arg(Row->Data2).arg(Row->Data1));
}
} // namespace

ComPtr<ITableSymbolTransferByVariant> TSymbolWizardValues::BuildTableTransfer(const TSymbolLibsList *Libraries) const
{
    const ComPtr<ITableSymbolTransferByVariant> transfer = CoTableSymbolTransferByVariant::Create();
    for (qint32 kind = 1; kind <= 3; ++kind)
        OleCheck(transfer->setValueType(kind, ValueType));
    SetDefaults(transfer.get(), Libraries);
    for (qint32 kind = 1; kind <= 3; ++kind) {
        const TVariantList &list = List(kind);
        for (int i = 0; i < list.Count(); ++i) {
            const TVariantListItem *row = list.GetItem(i);
            qint32 number = 0;
            OleVariant library;
            SymbolWizardRowSymbol(Libraries, kind, row, number, library);
            OleCheck(transfer->addRow(kind, row->Value, number, library));
            OleCheck(transfer->setDescription(kind, row->Value, row->Name));
        }
    }
    return transfer;
}

ComPtr<IRangeSymbolTransferByVariant> TSymbolWizardValues::BuildRangeTransfer(const TSymbolLibsList *Libraries) const
{
    const ComPtr<IRangeSymbolTransferByVariant> transfer = CoRangeSymbolTransferByVariant::Create();
    for (qint32 kind = 1; kind <= 3; ++kind)
        OleCheck(transfer->setValueType(kind, ValueType));
    SetDefaults(transfer.get(), Libraries);
    for (qint32 kind = 1; kind <= 3; ++kind) {
        const TVariantList &list = List(kind);
        for (int i = 0; i < list.Count(); ++i) {
            const TVariantListItem *row = list.GetItem(i);
            qint32 number = 0;
            OleVariant library;
            SymbolWizardRowSymbol(Libraries, kind, row, number, library);
            // An integer interval holds its upper bound: the transfer's upper bound is exclusive.
            const OleVariant upper =
                ValueType == WVT_INTEGER ? OleVariant(qint32(row->Value2.AsInteger() + 1)) : row->Value2;
            OleCheck(transfer->addRow(kind, row->Value, upper, number, library));
            OleCheck(transfer->setDescriptions(kind, row->Value, row->Text1, row->Text2));
        }
    }
    return transfer;
}

bool TSymbolWizardValues::FindIntervalFault(qint32 &Kind, int &Row, bool &Overlap) const
{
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
