// The rows of symbols (identifier and description) and of cells (size type and scale range), with their checks.
#include "symboleditor/mainwindow/fMain.h"

#include "symboleditor/mainwindow/uPropRows.h"
#include "symboleditor/shapeeditor/uPropEditor.h"
#include "symbolmodel/uSymObjects8Library.h"
#include "symbolmodel/uSymObjects8Symbols.h"

#include <QLabel>

namespace {

// The position of a key is the stored size type: CellValueChange writes the index of the matching
// choice into the cell. Reordering the list would change the meaning of cells already stored.
const QStringList SizeTypeKeys = {QStringLiteral("caSLPoEditKind0"), QStringLiteral("caSLPoEditKind1"),
                                  QStringLiteral("caSLPoEditKind2")};

} // namespace

// RebuildProperties clears the grid first, so the identifier is always row 0 and the description
// follows it. SymbolValueChange recognises both by the indexes recorded here.
void TMainF::ShowSymbolProperties(TSymbolItem_ *Symbol)
{
    TPropertyList &rows = FPropEditor->Items();
    FSymbolIdRow = rows.AddValueItem(PropText(FLanguage.get(), QStringLiteral("caGLRID")),
                                     PropNumberText(Symbol->Id, 10, 0), false, false, 0, -1);
    FSymbolDescriptionRow = rows.AddValueItem(PropText(FLanguage.get(), QStringLiteral("caGLRDescription")),
                                              Symbol->Description, false, false, 0, -1);
}

// The common rows come first and those of the cell's kind follow, so size type and scales have the
// same indexes for point, line and area cells.
void TMainF::ShowCellProperties(TSymbolCell_ *Cell)
{
    TPropertyList &rows = FPropEditor->Items();
    qint32 selected = 0;
    const QString choices = PropChoicesWithValue(FLanguage.get(), SizeTypeKeys, Cell->SizeType, selected);
    FCellSizeTypeRow = rows.AddListItem(PropText(FLanguage.get(), QStringLiteral("caSLPoEditKind")), choices, selected,
                                        false, false, 0, -1);
    FCellMinScaleRow = rows.AddValueItem(PropText(FLanguage.get(), QStringLiteral("caSLPoEditMinScale")),
                                         PropNumberText(Cell->MinScale, 15, 0), false, false, 0, -1);
    FCellMaxScaleRow = rows.AddValueItem(PropText(FLanguage.get(), QStringLiteral("caSLPoEditMaxScale")),
                                         PropNumberText(Cell->MaxScale, 15, 0), false, false, 0, -1);
    if (auto *point = dynamic_cast<TPointCell_ *>(Cell))
        ShowPointCellProperties(point);
    else if (auto *line = dynamic_cast<TLineCell_ *>(Cell))
        ShowLineCellProperties(line);
    else if (auto *area = dynamic_cast<TAreaCell_ *>(Cell))
        ShowAreaCellProperties(area);
}

// The identifier must be a whole number that no other symbol of the same kind uses. Both checks
// come before the first write, so a refused number leaves the symbol as it was. A description is
// taken as typed, even when empty.
void TMainF::SymbolValueChange(TSymbolItem_ *Symbol, int Index, const QString &OldText, QString &NewText,
                               bool &Accept)
{
    (void)OldText;
    if (Index == FSymbolIdRow) {
        qint32 id = 0;
        if (!CheckInteger(NewText, id)) {
            RefuseValue(Index, Accept);
            return;
        }
        // Points, lines and areas are numbered separately, so a point and a line may both have the
        // number 5. A symbol that is neither point nor line is looked up among the areas.
        const TSymbolList_ *list = dynamic_cast<TPointItem_ *>(Symbol) ? static_cast<TSymbolList_ *>(FLibrary->Points.get())
            : dynamic_cast<TLineItem_ *>(Symbol)                        ? static_cast<TSymbolList_ *>(FLibrary->Lines.get())
                                                                        : static_cast<TSymbolList_ *>(FLibrary->Areas.get());
        // The symbol itself is left out of the search; otherwise typing its own number again would
        // count as a duplicate.
        if (list->IndexOfIdExcept(id, Symbol) >= 0) {
            ShowValueError(QStringLiteral("msGLRDuplicateID"), NewText);
            // Row 0 is the identifier row, the first one added after the grid was cleared, and so
            // the same row as Index.
            RefuseValue(0, Accept);
            return;
        }
        Symbol->Id = id;
        // The number is shown in its plain form whatever way it was typed: $10 becomes 16.
        NewText = PropNumberText(id, 10, 0);
        FModified = true;
        RefreshSelected(true);
        paSelectedObject->setText(GetObjectCaption()); // the panel names the symbol by its new number
    } else if (Index == FSymbolDescriptionRow) {
        Symbol->Description = NewText;
        FModified = true;
        RefreshSelected(true);
    }
}

// Handles the rows common to all cells and then passes the same arguments on to the handler of the
// cell's kind. Nothing returns early, so each branch above must leave Index and the texts fit for
// that second handler.
void TMainF::CellValueChange(TSymbolCell_ *Cell, int Index, const QString &OldText, QString &NewText, bool &Accept)
{
    if (Index == FCellSizeTypeRow) {
        // Choosing the same entry again, in whatever case, does not mark the library as modified.
        if (NewText.compare(OldText, Qt::CaseInsensitive) != 0) {
            const int match = PropMatchChoice(FLanguage.get(), SizeTypeKeys, NewText);
            // A negative match means that no key names the text; the stored size type is then
            // kept.
            if (match >= 0)
                Cell->SizeType = match;
            RefreshSelected(true);
            FModified = true;
        }
    } else if (Index == FCellMinScaleRow || Index == FCellMaxScaleRow) {
        // Both scales are whole numbers from 0 upwards, and 0 itself is accepted. The value is
        // written only in the last branch, after both checks.
        qint32 value = 0;
        if (!CheckInteger(NewText, value)) {
            RefuseValue(Index, Accept);
        } else if (value < 0) {
            ShowValueError(QStringLiteral("msBadNonNegativeNumberValue"), NewText);
            RefuseValue(Index, Accept);
        } else {
            (Index == FCellMinScaleRow ? Cell->MinScale : Cell->MaxScale) = value;
            NewText = PropNumberText(value, 15, 0);
            RefreshSelected(true);
            FModified = true;
        }
    }
    // Tests the kinds in the same order as ShowCellProperties, so the handler belongs to the rows
    // that were built.
    if (auto *point = dynamic_cast<TPointCell_ *>(Cell))
        PointCellValueChange(point, Index, OldText, NewText, Accept);
    else if (auto *line = dynamic_cast<TLineCell_ *>(Cell))
        LineCellValueChange(line, Index, OldText, NewText, Accept);
    else if (auto *area = dynamic_cast<TAreaCell_ *>(Cell))
        AreaCellValueChange(area, Index, OldText, NewText, Accept);
}
