// The property grids of the project definition editor: the rows of a database, a table and a text table, their
// painting, the three shared in-place editors and the pickers that store a colour, symbol or text style at once.
#include "projectdef/fZnackyDBF.h"

#include "colour/fColSym.h"
#include "colour/uColorPalette.h"
#include "foundation/uDrawText.h"
#include "foundation/uStringGrid.h"
#include "foundation/uSysColors.h"
#include "platform/uModalRunner.h"
#include "platform/uPlatformLog.h"
#include "platform/uSysUtils.h"
#include "transfers/uSymbolLibs.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTreeWidget>

using F = TZnackyField;

namespace {

// The kinds of in-place control or dialog a row can open. None marks rows that cannot be edited,
// the next three share the controls eEdit, cbEdit and sEdit, and the pickers run a modal dialog
// instead of placing a control over the cell.
enum class TRowEditor { None, Edit, Combo, Spin, ColorPicker, SymbolPicker, StylePicker };

// Single source for how a row is edited: IsEditableRow asks it whether a row opens and OpenEditor
// asks it what to open. A field added here must also get a case in the code that loads and stores
// that kind of editor.
TRowEditor EditorOfField(F Field, const TTableDef_ *Table)
{
    switch (Field) {
    case F::Title:
    case F::Header: return TRowEditor::None;
    case F::DBName:
    case F::DBDescription:
    case F::Description:
    case F::QueryC:
    case F::QueryS:
    case F::Descr1:
    case F::Descr2:
    case F::Descr3:
    case F::Angle:
    case F::AngleDB:
    case F::BorderColorQuery:
    case F::BorderSymbolQuery:
    case F::StyleQuery: return TRowEditor::Edit;
    // The name row switches control with the table's NameIsNumber flag: a number gets the spin
    // box, anything else the text box. A null table, as for a selected database, falls back to the
    // text box.
    case F::Name: return Table && Table->NameIsNumber ? TRowEditor::Spin : TRowEditor::Edit;
    case F::Transparency:
    case F::MinScale:
    case F::MaxScale: return TRowEditor::Spin;
    case F::Color:
    case F::DescrColor:
    case F::BorderColor: return TRowEditor::ColorPicker;
    case F::SymbolLibrary:
    case F::Symbol:
    case F::BorderSymbolLbr:
    case F::BorderSymbol: return TRowEditor::SymbolPicker;
    case F::DescrStyleLib:
    case F::DescrStyle:
    case F::StyleLibrary:
    case F::Style: return TRowEditor::StylePicker;
    // Yes/no flags, view modes, counts, positions and transfer names end up here. An unlisted
    // field therefore becomes a combo row, whose list OpenEditor has to fill.
    default: return TRowEditor::Combo;
    }
}

// Must list the same fields as TransferNameOf, because OpenEditor dereferences that function's
// result without a null test once this one has said yes.
bool IsTransferField(F Field)
{
    return Field == F::ColorTransfer || Field == F::SymbolTransfer || Field == F::BorderColorTrf ||
           Field == F::BorderSymbolTrf || Field == F::StyleTransfer;
}

// A view mode 0..2, out-of-range values as 0.
int ViewIndex(qint32 Value)
{
    // For example, 2 stays 2, while -1 and 3 both become 0, the entry shown as "no".
    return Value >= 0 && Value <= 2 ? Value : 0;
}

// Maps a transfer row to the string in the table that holds the transfer's name, or null for other
// fields. The result points into the table, so a write through it changes the definition directly.
// The symbol row and the text style row share SymbolTransfer.
QString *TransferNameOf(F Field, TTableDef_ *Table)
{
    switch (Field) {
    case F::ColorTransfer: return &Table->ColorTransfer;
    case F::SymbolTransfer:
    case F::StyleTransfer: return &Table->SymbolTransfer;
    case F::BorderColorTrf: return &Table->BorderColorTrf;
    case F::BorderSymbolTrf: return &Table->BorderSymbolTrf;
    default: return nullptr;
    }
}

// Gives the string behind a plain text row, for loading in OpenEditor and storing in StoreEditor
// alike, so both ends use the same member. Name and Angle are left out on purpose of their types:
// they need conversion, and the callers test for them first.
QString *TextFieldOf(F Field, TDatabaseDef_ *Database, TTableDef_ *Table)
{
    // A database takes precedence: when one is passed, the table is not looked at and table fields
    // give null.
    if (Database) {
        switch (Field) {
        case F::DBName: return &Database->Name;
        case F::DBDescription: return &Database->Description;
        default: return nullptr;
        }
    }
    if (!Table)
        return nullptr;
    switch (Field) {
    case F::Description: return &Table->Description;
    case F::QueryC: return &Table->QueryC;
    case F::QueryS:
    // The style query of a text table lives in the same member as the symbol query of the other
    // tables.
    case F::StyleQuery: return &Table->QueryS;
    case F::Descr1: return &Table->Description1;
    case F::Descr2: return &Table->Description2;
    case F::Descr3: return &Table->Description3;
    case F::AngleDB: return &Table->AngleDB;
    case F::BorderColorQuery: return &Table->BorderColorQuery;
    case F::BorderSymbolQuery: return &Table->BorderSymbolQuery;
    default: return nullptr;
    }
}

// Returns the number behind a spin row together with its permitted range. For other fields it
// returns null and leaves Min and Max as the caller set them. The numeric table name is not
// covered here, since it is stored as a variant and handled by the callers.
qint32 *SpinFieldOf(F Field, TTableDef_ *Table, int &Min, int &Max)
{
    switch (Field) {
    case F::Transparency:
        Min = 0;
        Max = 100;
        return &Table->Transparency;
    case F::MinScale:
        Min = 0;
        Max = 99000000;
        return &Table->MinScale;
    case F::MaxScale:
        Min = 0;
        Max = 99000000;
        return &Table->MaxScale;
    default: return nullptr;
    }
}

// Used for both the painted cell and the initial editor text, so the user edits what the grid
// showed. Three decimals are kept: 12.5 becomes 12.500 with a point as decimal separator.
QString AngleText(double Angle)
{
    return FormatFloat(QStringLiteral("#,##0.000"), Angle);
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Rows

QList<TZnackyRow> TZnackyDBFF::DatabaseRows()
{
    // Six rows, matching the row count SetupGrids gives gDatabase. The position in the list is the
    // grid row, so a row added here needs a larger count there.
    return {{"txName", F::Title},       {"caZDBFDatabase", F::Header}, {"txName", F::DBName},
            {"txDescription", F::DBDescription}, {"caZDBFTables", F::Header}, {"caZDBFUnDefTables", F::DBUndefinedItems}};
}

// Builds the rows of a table that is not a text table. The first 39 rows, 0 to 38, are the same
// for each geometry, and the point or area rows are appended behind them. SetupGrids sets row
// heights by index, so inserting a row in the common part shifts the rows that need extra height.
QList<TZnackyRow> TZnackyDBFF::TableRows(qint32 Geometry)
{
    // Geometries 3 and 6 count as areas, 1 and 4 as points, and everything else is captioned as
    // lines.
    const bool area = Geometry == 3 || Geometry == 6;
    const bool point = Geometry == 1 || Geometry == 4;
    QList<TZnackyRow> rows = {
        {"txName", F::Title},
        {area ? "caZDBFTableAreas" : point ? "caZDBFTablePoints" : "caZDBFTableLines", F::Header},
        {"caZDBFTableNameKind", F::NameKind},
        {"txName", F::Name},
        {"txDescription", F::Description},
        {"txColor", F::Header},
        {"caZDBFTableUseColor", F::UseColor},
        {"txColor", F::Color},
        {"caZDBFTableViewColor", F::ViewColor},
        {"caZDBFColSymQuery", F::QueryC},
        {"caZDBFColSymTransfer", F::ColorTransfer},
        {"txSymbol", F::Header},
        {"caZDBFTableUseSymbol", F::UseSymbol},
        {"caZDBFTableSymLib", F::SymbolLibrary},
        {"txSymbol", F::Symbol},
        {"caZDBFTableViewSymbol", F::ViewSymbol},
        {"caZDBFColSymQuery", F::QueryS},
        {"caZDBFColSymTransfer", F::SymbolTransfer},
        {"caZDBFTableDisplay", F::Header},
        {"caZDBFTableTransparency", F::Transparency},
        {"caZDBFTableSnappable", F::Snappable},
        {"caZDBFTableMinScale", F::MinScale},
        {"caZDBFTableMaxScale", F::MaxScale},
        {"caZDBFColumns", F::Header},
        {"caZDBFUnDefColumns", F::UndefinedColumns},
        {"caZDBFDescrs", F::Header},
        {"caZDBFDescrsCount", F::DescrCount},
        {"caZDBFDescrsSelect", F::DescrShow},
        {"caZDBFDescrsExpression", F::Header},
        {"caZDBFDescrs01", F::Descr1},
        {"caZDBFDescrs02", F::Descr2},
        {"caZDBFDescrs03", F::Descr3},
        {"caZDBFDescrsView", F::Header},
        {"caZDBFDescrsColorStyle", F::DescrColorStyle},
        {"caZDBFDescrsColor", F::DescrColor},
        {"caZDBFDescrsTransparency", F::DescrTrans},
        {"caZDBFDescrsBasePoint", F::DescrPosition},
        {"caZDBFDescrsStyleLib", F::DescrStyleLib},
        {"caZDBFDescrsStyle", F::DescrStyle},
    };
    // Four more rows for points, which makes 39 + 4 = 43 in total.
    if (point)
        rows += QList<TZnackyRow>{{"caZDBFTableRotation", F::Header},
                                  {"caZDBFTableRotationKind", F::AngleKind},
                                  {"caZDBFTableRotationAngle", F::Angle},
                                  {"caZDBFTableRotationDB", F::AngleDB}};
    // Fourteen more rows for areas, seven for the border colour and seven for the border symbol,
    // which makes 39 + 14 = 53 in total.
    if (area)
        rows += QList<TZnackyRow>{{"caZDBFBorderColor", F::Header},
                                  {"caZDBFShowBorder", F::ShowBorder},
                                  {"caZDBFTableUseColor", F::UseBorderColor},
                                  {"txColor", F::BorderColor},
                                  {"caZDBFTableViewColor", F::ViewBorderColor},
                                  {"caZDBFColSymQuery", F::BorderColorQuery},
                                  {"caZDBFColSymTransfer", F::BorderColorTrf},
                                  {"caZDBFBorderSymbol", F::Header},
                                  {"caZDBFTableUseSymbol", F::UseBorderSymbol},
                                  {"caZDBFTableSymLib", F::BorderSymbolLbr},
                                  {"txSymbol", F::BorderSymbol},
                                  {"caZDBFTableViewSymbol", F::ViewBorderSymbol},
                                  {"caZDBFColSymQuery", F::BorderSymbolQuery},
                                  {"caZDBFColSymTransfer", F::BorderSymbolTrf}};
    return rows;
}

// The 25 rows of a text table. Colour sits at row 6 and the style at row 12, the two indices
// SetupGrids makes taller. Style library, style, query and transfer have their own field names but
// are stored in the symbol members of the table.
QList<TZnackyRow> TZnackyDBFF::TextRows()
{
    return {
        {"txName", F::Title},
        {"caZDBFTableTexts", F::Header},
        {"caZDBFTableNameKind", F::NameKind},
        {"txName", F::Name},
        {"txDescription", F::Description},
        {"txColor", F::Header},
        {"txColor", F::Color},
        {"caZDBFTableViewColor", F::ViewColor},
        {"caZDBFColSymQuery", F::QueryC},
        {"caZDBFColSymTransfer", F::ColorTransfer},
        {"caZDBFTableStyleLib", F::Header},
        {"caZDBFTableStyleLib", F::StyleLibrary},
        {"caZDBFTableStyle", F::Style},
        {"caZDBFTableViewStyle", F::ViewStyle},
        {"caZDBFColSymDBField", F::StyleQuery},
        {"caZDBFColSymTransfer", F::StyleTransfer},
        {"caZDBFTableDisplay", F::Header},
        {"caZDBFTableTransparency", F::Transparency},
        {"caZDBFTableSnappable", F::Snappable},
        {"caZDBFTableMinScale", F::MinScale},
        {"caZDBFTableMaxScale", F::MaxScale},
        {"caZDBFTableRotation", F::Header},
        {"caZDBFTableRotationKind", F::AngleKind},
        {"caZDBFTableRotationAngle", F::Angle},
        {"caZDBFTableRotationDB", F::AngleDB},
    };
}

// Translates grid rows to fields for painting, captions, values and editing. The list is rebuilt
// on each call from the current selection, so a row index has a meaning only together with the
// selected table.
QList<TZnackyRow> TZnackyDBFF::GridRows(const TStringGrid *Grid) const
{
    if (Grid == gDatabase)
        return DatabaseRows();
    if (Grid == gText)
        return TextRows();
    const TTableDef_ *table = SelectedTable();
    // Without a selected table, or with a text table selected, gTable falls back to the line
    // layout, which has just the 39 common rows.
    QList<TZnackyRow> rows = TableRows(table && !table->Text ? table->Geometry : 2);
    // Cuts the list to the rows the grid really has. With a row count of 39, an area table yields
    // rows 0 to 38 and its border rows are out of reach until the count is raised to 53.
    return rows.mid(0, Grid->RowCount());
}

// The grid that belongs to the current selection: a database first, then a table by its Text flag.
// It is null when neither is selected, which EndEdit has to allow for.
TStringGrid *TZnackyDBFF::ActiveGrid() const
{
    if (SelectedDatabase())
        return gDatabase;
    if (const TTableDef_ *table = SelectedTable())
        return table->Text ? gText : gTable;
    return nullptr;
}

// Prepares the three grids once with common settings and handlers. The handlers capture the grid
// pointer by value, so each one keeps its own grid after the loop variable has moved on.
void TZnackyDBFF::SetupGrids()
{
    for (TStringGrid *grid : {gDatabase, gTable, gText}) {
        grid->SetColCount(2);
        grid->SetFixedCols(0);
        grid->SetFixedRows(1);
        grid->SetDefaultColWidth(230);
        grid->SetDefaultRowHeight(18);
        grid->SetGridLineWidth(0);
        grid->SetOptions(goRowSelect | goColSizing);
        // DrawCell paints background, text and lines itself, so the grid's own drawing is switched
        // off.
        grid->DefaultDrawing = false;
        // The caption column gets three quarters of the value column. In whole numbers that is 230
        // / 4 = 57, times 3 = 171 pixels.
        grid->SetColWidths(0, grid->ColWidths(1) / 4 * 3);
        grid->OnDrawCell = [this, grid](QObject *, int ACol, int ARow, const QRect &Rect, int State) {
            DrawCell(grid, ACol, ARow, Rect, State);
        };
        grid->OnDblClick = [this, grid](QObject *) { GridDblClick(grid, grid->Row()); };
        grid->OnKeyDown = [this, grid](QObject *, int &Key, Qt::KeyboardModifiers) { GridKeyDown(grid, Key); };
    }
    // The counts equal the lengths of DatabaseRows, of the common part of TableRows and of
    // TextRows. They come before the row heights below, which address rows up to 38 and 12.
    gDatabase->SetRowCount(6);
    gTable->SetRowCount(39);
    gText->SetRowCount(25);
    // Rows 7, 14 and 34 are Color, Symbol and DescrColor, which show a swatch or a sample. Row 38,
    // DescrStyle, is taller still for its text sample. These indices follow the order in
    // TableRows.
    for (int row : {7, 14, 34})
        gTable->SetRowHeights(row, 27);
    gTable->SetRowHeights(38, 72);
    // The same for TextRows: row 6 is Color and row 12 is Style.
    gText->SetRowHeights(6, 27);
    gText->SetRowHeights(12, 72);
}

// ---------------------------------------------------------------------------------------------------------------
// Texts

QString TZnackyDBFF::CaptionText(const TStringGrid *Grid, int Row) const
{
    // A row beyond the list gives an empty caption rather than an access out of range.
    const QList<TZnackyRow> rows = GridRows(Grid);
    if (Row < 0 || Row >= rows.size())
        return QString();
    const TZnackyRow &row = rows.at(Row);
    // The caption of the name row depends on the table: a numeric name is captioned as a group.
    // That is why the Caption entry in the row list is not used for this field.
    if (row.Field == F::Name) {
        const TTableDef_ *table = SelectedTable();
        return Text(table && table->NameIsNumber ? QStringLiteral("caZDBFTableGroup") : QStringLiteral("txName"));
    }
    return Text(QLatin1String(row.Caption));
}

// Turns the stored library file into the name shown to the user. A missing application, a missing
// list and a file that is not in the list all end in the same "unknown library" text.
QString TZnackyDBFF::SymbolLibraryName(const QString &File) const
{
    TSymbolLibsList *libs = Application ? Application->SymbolLibs() : nullptr;
    // The index stays -1 when there is no list, so the item access below cannot meet a null list.
    const int index = libs ? libs->IndexOfFile(File) : -1;
    return index >= 0 ? libs->GetItem(index)->Name : Text(QStringLiteral("caZDBFUnknownLibrary"));
}

// Counterpart of SymbolLibraryName for text style libraries, with the same fallback text.
QString TZnackyDBFF::StyleLibraryName(const QString &File) const
{
    TStyleLibsList *libs = Application ? Application->StyleLibs() : nullptr;
    const TStyleLibsItem *entry = libs ? libs->ItemByFile(File) : nullptr;
    return entry ? entry->Name : Text(QStringLiteral("caZDBFUnknownLibrary"));
}

bool TZnackyDBFF::FindSymbolSample(qint32 Kind, const QString &File, qint32 Number, TSymbolTransferDraw *&Draw,
                                   int &Index) const
{
    // Looks the symbol up in two steps, first the library by its file, then the number within the
    // library's drawing list for this kind. Draw and Index may be used only when the result is
    // true: a known library with an unknown number leaves Draw set but Index at -1.
    TSymbolLibsList *libs = Application ? Application->SymbolLibs() : nullptr;
    const int entry = libs ? libs->IndexOfFile(File) : -1;
    Draw = entry >= 0 ? GetSymLibDraw(libs->GetItem(entry), Kind) : nullptr;
    Index = Draw ? Draw->IndexOfValue(Number) : -1;
    return Index >= 0;
}

// Same contract as FindSymbolSample, for text styles. A style library has one drawing list, so no
// kind is needed.
bool TZnackyDBFF::FindStyleSample(const QString &File, qint32 Number, TSymbolTransferDraw *&Draw, int &Index) const
{
    TStyleLibsList *libs = Application ? Application->StyleLibs() : nullptr;
    const TStyleLibsItem *entry = libs ? libs->ItemByFile(File) : nullptr;
    Draw = entry ? entry->Draw.get() : nullptr;
    Index = Draw ? Draw->IndexOfValue(Number) : -1;
    return Index >= 0;
}

// Shown in place of a symbol or style that cannot be found. The number is appended so that the
// stored value stays readable.
QString TZnackyDBFF::UnknownSymbolText(qint32 Number) const
{
    return Text(QStringLiteral("caZDBFUnknownSymbol")) + QStringLiteral("  ") + QString::number(Number);
}

QString TZnackyDBFF::CellText(const TStringGrid *Grid, int Row) const
{
    // Gives the value column as text, read straight from the selected definition and not from an
    // open editor. Headers, the title and rows out of range give an empty string.
    const QList<TZnackyRow> rows = GridRows(Grid);
    if (Row < 0 || Row >= rows.size())
        return QString();
    const F field = rows.at(Row).Field;
    auto yesNo = [this](bool Value) { return Text(Value ? QStringLiteral("txYes") : QStringLiteral("txNo")); };
    // Text of a view mode. Value 1 is "by value", 2 takes the key passed by the caller, and others
    // read as "no", which agrees with ViewIndex when the combo opens.
    auto viewText = [this](qint32 Value, const char *Second) {
        return Text(Value == 1   ? QStringLiteral("caZDBFColSymByValue")
                    : Value == 2 ? QLatin1String(Second)
                                 : QStringLiteral("txNo"));
    };
    if (Grid == gDatabase) {
        const TDatabaseDef_ *database = SelectedDatabase();
        if (!database)
            return QString();
        switch (field) {
        case F::DBName: return database->Name;
        case F::DBDescription: return database->Description;
        case F::DBUndefinedItems:
            return Text(database->UndefinedItems ? QStringLiteral("caZDBFUnDefTablesY")
                                                 : QStringLiteral("caZDBFUnDefTablesN"));
        default: return QString();
        }
    }
    const TTableDef_ *table = SelectedTable();
    if (!table)
        return QString();
    IMRLanguageManager *lm = LanguageManager.get();
    TSymbolTransferDraw *draw = nullptr;
    int index = -1;
    switch (field) {
    case F::NameKind:
        return Text(table->NameIsNumber ? QStringLiteral("caZDBFTableNameKind2") : QStringLiteral("caZDBFTableNameKind1"));
    case F::Name: return table->GetName();
    case F::Description: return table->Description;
    case F::UseColor: return yesNo(table->UseColor);
    case F::Color: return GetColorName(TColor(table->Color), lm);
    case F::ViewColor: return viewText(table->ViewColorByDef, "caZDBFColSymByQuery");
    case F::QueryC: return table->QueryC;
    case F::ColorTransfer: return table->ColorTransfer;
    case F::UseSymbol: return yesNo(table->UseSymbol);
    case F::SymbolLibrary: return SymbolLibraryName(table->SymbolLibrary);
    case F::Symbol:
        // The drawing list supplies the text of a known symbol. When the lookup fails, the draw
        // pointer is not touched and the unknown text with the number is shown.
        return FindSymbolSample(table->Geometry, table->SymbolLibrary, table->Symbol, draw, index)
                   ? draw->GetItemValueText(index)
                   : UnknownSymbolText(table->Symbol);
    case F::ViewSymbol: return viewText(table->ViewSymbolByDef, "caZDBFColSymByQuery");
    case F::QueryS:
    case F::StyleQuery: return table->QueryS;
    case F::SymbolTransfer:
    case F::StyleTransfer: return table->SymbolTransfer;
    case F::Transparency:
        return QString::number(table->Transparency) + (Grid == gText ? QStringLiteral("%") : QStringLiteral(" %"));
    case F::Snappable: return yesNo(table->Snappable);
    case F::MinScale: return QString::number(table->MinScale);
    case F::MaxScale: return QString::number(table->MaxScale);
    case F::UndefinedColumns:
        return Text(table->UndefinedItems ? QStringLiteral("caZDBFUnDefColumnsY") : QStringLiteral("caZDBFUnDefColumnsN"));
    case F::DescrCount: return QString::number(table->DescrCount);
    case F::DescrShow: return Text(QStringLiteral("caZDBFDescrsShow") + QString::number(table->DescrShow));
    // The cell shows what GetDescription returns, while the editor loads and stores Description1
    // to Description3 through TextFieldOf.
    case F::Descr1: return table->GetDescription(0);
    case F::Descr2: return table->GetDescription(1);
    case F::Descr3: return table->GetDescription(2);
    case F::DescrColorStyle: return yesNo(table->DescrColorStyle != 0);
    case F::DescrColor: return GetColorName(TColor(table->DescrColor), lm);
    case F::DescrTrans: return yesNo(table->DescrTrans);
    case F::DescrPosition: {
        // The stored position is the index into this array, running from bottom left (0) over the
        // middle (4) to top right (8). The combo list in OpenEditor must keep the same order, as
        // its index is stored unchanged.
        static const char *const keys[9] = {"caTextAlignBL", "caTextAlignBC", "caTextAlignBR",
                                            "caTextAlignML", "caTextAlignMC", "caTextAlignMR",
                                            "caTextAlignTL", "caTextAlignTC", "caTextAlignTR"};
        return table->DescrPosition >= 0 && table->DescrPosition <= 8 ? Text(QLatin1String(keys[table->DescrPosition]))
                                                                      : QString();
    }
    case F::DescrStyleLib: return StyleLibraryName(table->DescrStyleLib);
    case F::DescrStyle:
        return FindStyleSample(table->DescrStyleLib, table->DescrStyle, draw, index) ? draw->GetItemStyleName(index)
                                                                                      : UnknownSymbolText(table->DescrStyle);
    case F::AngleKind:
        // Kinds 1 and 2 pick their own key and other values use key 0, so a stored 5 reads like
        // kind 0.
        return Text(QStringLiteral("caZDBFTableRotationKind%1").arg(table->AngleKind == 1 || table->AngleKind == 2
                                                                        ? table->AngleKind
                                                                        : 0));
    case F::Angle: return AngleText(table->Angle);
    case F::AngleDB: return table->AngleDB;
    case F::ShowBorder: return yesNo(table->ShowBorder);
    case F::UseBorderColor: return yesNo(table->UseBorderColor);
    case F::BorderColor: return GetColorName(TColor(table->BorderColor), lm);
    case F::ViewBorderColor: return viewText(table->ViewBorderColorByDef, "caZDBFColSymByQuery");
    case F::BorderColorQuery: return table->BorderColorQuery;
    case F::BorderColorTrf: return table->BorderColorTrf;
    case F::UseBorderSymbol: return yesNo(table->UseBorderSymbol);
    case F::BorderSymbolLbr: return SymbolLibraryName(table->BorderSymbolLbr);
    case F::BorderSymbol:
        // Borders are looked up with kind 2, whatever the table's own geometry. RunPicker passes
        // the same 2 to the symbol dialog, so a picked border is found again here.
        return FindSymbolSample(2, table->BorderSymbolLbr, table->BorderSymbol, draw, index)
                   ? draw->GetItemValueText(index)
                   : UnknownSymbolText(table->BorderSymbol);
    case F::ViewBorderSymbol: return viewText(table->ViewBorderSymbolByDef, "caZDBFColSymByQuery");
    case F::BorderSymbolQuery: return table->BorderSymbolQuery;
    case F::BorderSymbolTrf: return table->BorderSymbolTrf;
    // Text tables keep their style library and style number in SymbolLibrary and Symbol, so these
    // must be resolved in the style libraries and not in the symbol libraries.
    case F::StyleLibrary: return StyleLibraryName(table->SymbolLibrary);
    case F::Style:
        return FindStyleSample(table->SymbolLibrary, table->Symbol, draw, index) ? draw->GetItemStyleName(index)
                                                                                  : UnknownSymbolText(table->Symbol);
    case F::ViewStyle: return viewText(table->ViewSymbolByDef, "caZDBFColSymByDBField");
    default: return QString();
    }
}

// Decides whether a double click or key may open a row. Both Start methods ask it before they call
// OpenEditor.
bool TZnackyDBFF::IsEditableRow(const TStringGrid *Grid, int Row) const
{
    const QList<TZnackyRow> rows = GridRows(Grid);
    // Row 0 is the fixed title row and is refused here already.
    if (Row < 1 || Row >= rows.size())
        return false;
    const TRowEditor editor = EditorOfField(rows.at(Row).Field, SelectedTable());
    if (editor == TRowEditor::None)
        return false;
    // The text-style picker lives in its own module; until it is there its rows stay closed.
    if (editor == TRowEditor::StylePicker)
        return bool(TProjectDefDialogs::SelectStyleByDialog);
    return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Painting

void TZnackyDBFF::DrawCell(TStringGrid *Grid, int ACol, int ARow, const QRect &Rect, int State)
{
    // Paints one cell in one of four ways: title or header, caption, sample or swatch, and plain
    // text. Without a canvas or outside the row list nothing is painted.
    QPainter *canvas = Grid->Canvas();
    if (!canvas)
        return;
    const QList<TZnackyRow> rows = GridRows(Grid);
    if (ARow < 0 || ARow >= rows.size())
        return;
    const F field = rows.at(ARow).Field;
    QPainter &c = *canvas;
    // Pen, brush and font are changed below, so each way out after this point has to call restore,
    // including the early one for headers.
    c.save();
    QFont font = Grid->font();
    const QColor face = ColorToQColor(clBtnFace);
    const QColor frame = ColorToQColor(clWindowFrame);
    const int indentI = QFontMetrics(font).horizontalAdvance(QLatin1Char('I'));
    const int indentW = QFontMetrics(font).horizontalAdvance(QLatin1Char('W'));
    const bool header = field == F::Header;
    if (field == F::Title || header) {
        // Headers are bold; the title row goes the same way with the normal font.
        font.setBold(header);
        c.setFont(font);
        c.fillRect(Rect, face);
        c.setPen(ColorToQColor(clWindowText));
        const QString text = field == F::Title ? Text(ACol == 0 ? QStringLiteral("txName") : QStringLiteral("txValue"))
                             : ACol == 0      ? CaptionText(Grid, ARow)
                                              : QString();
        DrawTextTruncated(c, Rect.adjusted(indentI, 0, 0, 0), text, QStringLiteral("..."));
        if (header) {
            c.setPen(frame);
            c.drawLine(Rect.bottomLeft(), Rect.bottomRight());
        }
        c.restore();
        return;
    }
    c.setFont(font);
    if (ACol == 0) {
        c.fillRect(Rect, face);
        c.setPen(ColorToQColor(clWindowText));
        DrawTextTruncated(c, Rect.adjusted(indentW, 0, 0, 0), CaptionText(Grid, ARow), QStringLiteral("..."));
    } else {
        // In the text grid plain cells keep the normal window colours even when their row is
        // selected. The sample branch below passes the selected state on for that grid too.
        const bool selected = (State & odsSelected) && Grid != gText;
        const QColor back = ColorToQColor(selected ? clHighlight : clWindow);
        const QColor fore = ColorToQColor(selected ? clHighlightText : clWindowText);
        const TTableDef_ *table = SelectedTable();
        TSymbolTransferDraw *draw = nullptr;
        int index = -1;
        bool sample = false;
        // Symbol and style rows first try to find a drawable sample. If that fails, sample stays
        // false and the cell is painted as text, where CellText supplies the unknown text with the
        // number.
        if (table && (field == F::Symbol || field == F::BorderSymbol))
            sample = field == F::Symbol ? FindSymbolSample(table->Geometry, table->SymbolLibrary, table->Symbol, draw, index)
                                        : FindSymbolSample(2, table->BorderSymbolLbr, table->BorderSymbol, draw, index);
        else if (table && (field == F::Style || field == F::DescrStyle))
            sample = field == F::Style ? FindStyleSample(table->SymbolLibrary, table->Symbol, draw, index)
                                       : FindStyleSample(table->DescrStyleLib, table->DescrStyle, draw, index);
        const bool colour = field == F::Color || field == F::DescrColor || field == F::BorderColor;
        if (sample) {
            DrawSymbolTransferItem(Grid, &c, index, Rect, State & odsSelected ? odSelected : 0, draw, false, false);
        } else if (colour && table) {
            const TColor value = TColor(field == F::Color        ? table->Color
                                        : field == F::DescrColor ? table->DescrColor
                                                                 : table->BorderColor);
            // A colour cell keeps the window background when selected, so the swatch is not seen
            // against the highlight colour.
            c.fillRect(Rect, ColorToQColor(clWindow));
            // The swatch starts 8 pixels inside the cell and ends 4 pixels before either the cell
            // edge or left + 84, whichever comes first. With a cell from 171 to 400 it runs from
            // 179 to min(400, 255) - 4 = 251; in a narrower column it shrinks with the cell.
            const QRect swatch(QPoint(Rect.left() + 8, Rect.top() + 6),
                               QPoint(qMin(Rect.right(), Rect.left() + 84) - 4, Rect.bottom() - 6));
            c.setPen(frame);
            c.setBrush(ColorToQColor(value));
            c.drawRect(swatch);
            c.setPen(ColorToQColor(clWindowText));
            DrawTextTruncatedRight(c, Rect.adjusted(0, 0, -32, 0), CellText(Grid, ARow), QStringLiteral("..."));
        } else {
            c.fillRect(Rect, back);
            c.setPen(fore);
            DrawTextTruncated(c, Rect.adjusted(indentW, 0, 0, 0), CellText(Grid, ARow), QStringLiteral("..."));
        }
    }
    // The grid has a line width of 0, so the separators are drawn here, last, on top of the cell's
    // background.
    c.setPen(frame);
    c.drawLine(Rect.bottomLeft(), Rect.bottomRight());
    c.drawLine(Rect.topRight(), Rect.bottomRight());
    c.restore();
}

// ---------------------------------------------------------------------------------------------------------------
// Editing a row

void TZnackyDBFF::GridDblClick(TStringGrid *Grid, int Row)
{
    // Opening a row switches the dialog to edit mode if it is not there yet.
    if (!Editing)
        acEditExecute();
    // Tested a second time because edit mode may not have been entered; no editor may open then.
    if (!Editing)
        return;
    if (Grid == gDatabase)
        StartDatabaseEdit(Row);
    else
        StartTableEdit(Row);
}

// Return, Enter and F2 act like a double click on the current row. Other keys are left untouched
// for the grid.
void TZnackyDBFF::GridKeyDown(TStringGrid *Grid, int &Key)
{
    if (Key != Qt::Key_Return && Key != Qt::Key_Enter && Key != Qt::Key_F2)
        return;
    Key = 0;
    // Every change goes through edit mode, so that Don't save and the checks of Save cover it.
    GridDblClick(Grid, Grid->Row());
}

// Ensures that a database is selected and that the row can be edited, which OpenEditor relies on
// when it reads the database.
void TZnackyDBFF::StartDatabaseEdit(int Row)
{
    if (!SelectedDatabase() || !IsEditableRow(gDatabase, Row))
        return;
    OpenEditor(gDatabase, Row);
}

// Table counterpart of StartDatabaseEdit. It picks the grid by the Text flag, so the row number
// must come from the grid that is in use for the selected table.
void TZnackyDBFF::StartTableEdit(int Row)
{
    const TTableDef_ *table = SelectedTable();
    if (!table)
        return;
    TStringGrid *grid = table->Text ? gText : gTable;
    if (!IsEditableRow(grid, Row))
        return;
    OpenEditor(grid, Row);
}

// Opens the editor for one row: it closes the previous one, loads the value into the matching
// control, lays that control over the cell and gives it the focus. Picker rows leave early and do
// not set EditRow. The fields are read without null tests, so call it through StartDatabaseEdit or
// StartTableEdit.
void TZnackyDBFF::OpenEditor(TStringGrid *Grid, int Row)
{
    if (!Grid)
        return;
    // The previous row is stored before anything is read for the new one. Otherwise, a change of
    // NameIsNumber still pending in the combo would open the name row with the wrong control.
    if (EditRow >= 0)
        EndEdit(true);
    const QList<TZnackyRow> rows = GridRows(Grid);
    if (Row < 0 || Row >= rows.size())
        return;
    const F field = rows.at(Row).Field;
    TDatabaseDef_ *database = SelectedDatabase();
    TTableDef_ *table = SelectedTable();
    const TRowEditor editor = EditorOfField(field, table);
    // A picker stores its result itself, so there is nothing to place over the cell and nothing
    // for StoreEditor to do later.
    if (editor == TRowEditor::ColorPicker || editor == TRowEditor::SymbolPicker || editor == TRowEditor::StylePicker) {
        RunPicker(field);
        return;
    }
    QWidget *control = nullptr;
    // Drops the index remembered from an earlier combo; the combo branch sets it again.
    FEditStartIndex = -1;
    if (editor == TRowEditor::Edit) {
        QString text;
        // Name and Angle need conversion to text and come first; the remaining text rows are read
        // through TextFieldOf.
        if (field == F::Name)
            text = table->GetName();
        else if (field == F::Angle)
            text = AngleText(table->Angle);
        else if (QString *value = TextFieldOf(field, database, table))
            text = *value;
        eEdit->setText(text);
        control = eEdit;
    } else if (editor == TRowEditor::Spin) {
        int low = 0, high = 0;
        qint32 value = 0;
        // A numeric name is edited in the range 0 to 1000000, starting from the table's cache ID.
        if (field == F::Name) {
            low = 0;
            high = 1000000;
            value = table->GetCacheTableID();
        } else if (qint32 *number = SpinFieldOf(field, table, low, high)) {
            value = *number;
        }
        // The range has to be set before the value, because a spin box clamps to the range in
        // force. After editing Transparency (0 to 100), a scale of 25000 would otherwise be cut to
        // 100.
        sEdit->setRange(low, high);
        sEdit->setValue(value);
        control = sEdit;
    } else if (editor == TRowEditor::Combo) {
        // keys holds text keys that are translated when the list is filled; literal holds entries
        // shown as they are, such as numbers and transfer names. A field uses one or the other.
        QStringList keys;
        QStringList literal;
        int index = 0;
        // The order of the entries is a contract with StoreEditor: fields opened with yesFirst are
        // stored as index == 0, those opened with noFirst as index 1 or not 0. Moving a field from
        // one to the other needs the same change there.
        auto yesFirst = [&](bool Value) {
            keys = {QStringLiteral("txYes"), QStringLiteral("txNo")};
            index = Value ? 0 : 1;
        };
        auto noFirst = [&](bool Value) {
            keys = {QStringLiteral("txNo"), QStringLiteral("txYes")};
            index = Value ? 1 : 0;
        };
        // Here the index is the stored mode itself: 0 for no, 1 for by value, 2 for the entry
        // given by the caller.
        auto view = [&](qint32 Value, const QString &Second) {
            keys = {QStringLiteral("txNo"), QStringLiteral("caZDBFColSymByValue"), Second};
            index = ViewIndex(Value);
        };
        switch (field) {
        case F::DBUndefinedItems:
            keys = {QStringLiteral("caZDBFUnDefTablesY"), QStringLiteral("caZDBFUnDefTablesN")};
            index = database->UndefinedItems ? 0 : 1;
            break;
        case F::NameKind:
            // Number comes first, so index 0 means NameIsNumber, as StoreEditor expects.
            keys = {QStringLiteral("caZDBFTableNameKind2"), QStringLiteral("caZDBFTableNameKind1")};
            index = table->NameIsNumber ? 0 : 1;
            break;
        case F::UseColor: yesFirst(table->UseColor); break;
        case F::UseSymbol: yesFirst(table->UseSymbol); break;
        case F::UseBorderSymbol: yesFirst(table->UseBorderSymbol); break;
        case F::Snappable: noFirst(table->Snappable); break;
        case F::DescrColorStyle: noFirst(table->DescrColorStyle != 0); break;
        case F::DescrTrans: noFirst(table->DescrTrans); break;
        case F::ShowBorder: noFirst(table->ShowBorder); break;
        case F::UseBorderColor: noFirst(table->UseBorderColor); break;
        case F::ViewColor: view(table->ViewColorByDef, QStringLiteral("caZDBFColSymByQuery")); break;
        case F::ViewSymbol: view(table->ViewSymbolByDef, QStringLiteral("caZDBFColSymByQuery")); break;
        case F::ViewBorderColor: view(table->ViewBorderColorByDef, QStringLiteral("caZDBFColSymByQuery")); break;
        case F::ViewBorderSymbol: view(table->ViewBorderSymbolByDef, QStringLiteral("caZDBFColSymByQuery")); break;
        case F::ViewStyle: view(table->ViewSymbolByDef, QStringLiteral("caZDBFColSymByDBField")); break;
        case F::UndefinedColumns:
            keys = {QStringLiteral("caZDBFUnDefColumnsY"), QStringLiteral("caZDBFUnDefColumnsN")};
            index = table->UndefinedItems ? 0 : 1;
            break;
        case F::DescrCount:
            literal = {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")};
            // Entry and value coincide, so the count is used as index directly. A count outside 0
            // to 3 is caught below and leaves the combo without a choice.
            index = table->DescrCount;
            break;
        case F::DescrShow:
            keys = {QStringLiteral("caZDBFDescrsShow0"), QStringLiteral("caZDBFDescrsShow1"),
                    QStringLiteral("caZDBFDescrsShow2")};
            index = table->DescrShow;
            break;
        case F::DescrPosition:
            // Same order as the array in CellText, since the index is the stored position.
            keys = {QStringLiteral("caTextAlignBL"), QStringLiteral("caTextAlignBC"), QStringLiteral("caTextAlignBR"),
                    QStringLiteral("caTextAlignML"), QStringLiteral("caTextAlignMC"), QStringLiteral("caTextAlignMR"),
                    QStringLiteral("caTextAlignTL"), QStringLiteral("caTextAlignTC"), QStringLiteral("caTextAlignTR")};
            index = table->DescrPosition;
            break;
        case F::AngleKind:
            keys = {QStringLiteral("caZDBFTableRotationKind0"), QStringLiteral("caZDBFTableRotationKind1"),
                    QStringLiteral("caZDBFTableRotationKind2")};
            index = ViewIndex(table->AngleKind);
            break;
        default:
            if (IsTransferField(field) && Application) {
                // An empty first item stands for no transfer.
                literal = QStringList{QString()};
                // The list of names follows the field: colours for table and border colour, styles
                // for text tables, symbols for the two remaining fields.
                literal += field == F::ColorTransfer || field == F::BorderColorTrf ? Application->ColorTransferNames()
                           : field == F::StyleTransfer                            ? Application->StyleTransferNames()
                                                                                  : Application->SymbolTransferNames();
                // Cannot be null here, as IsTransferField and TransferNameOf cover the same five
                // fields.
                const QString current = *TransferNameOf(field, table);
                index = 0;
                // Starts at 1 to skip the empty item and ignores case: with the list "", "Rivers",
                // "roads", a stored "Roads" selects index 2. A name that is no longer listed shows
                // the empty item, but stays stored unless the user chooses another entry.
                for (int i = 1; i < literal.size(); ++i)
                    if (AnsiSameText(literal.at(i), current)) {
                        index = i;
                        break;
                    }
            }
            break;
        }
        cbEdit->clear();
        for (const QString &key : keys)
            cbEdit->addItem(Text(key));
        cbEdit->addItems(literal);
        // An index outside the list selects nothing (-1) instead of a wrong entry. StoreEditor
        // ignores -1, so an unusual stored value survives opening and closing the row.
        cbEdit->setCurrentIndex(index >= 0 && index < cbEdit->count() ? index : -1);
        // Read back from the combo after the range check, so that StoreEditor compares with what
        // was really selected.
        FEditStartIndex = cbEdit->currentIndex();
        control = cbEdit;
    }
    if (!control)
        return;
    Grid->FocusCell(1, Row);
    const QRect cell = Grid->CellRect(1, Row);
    // The cell rectangle is in viewport coordinates and is converted to those of pg, in which the
    // control is placed. Qt requires pg to be an ancestor of the viewport for this. The extra
    // pixel keeps the cell's edge visible.
    const QPoint at = Grid->viewport()->mapTo(pg, cell.topLeft()) + QPoint(1, 1);
    control->setGeometry(at.x(), at.y(), Grid->ColWidths(1), Grid->DefaultRowHeight());
    // Field, editor and row are set before the control is shown and focused, because the event
    // filter reads them as soon as focus events arrive.
    FEditField = field;
    FEditor = control;
    EditRow = Row;
    control->show();
    control->raise();
    if (control == eEdit)
        eEdit->selectAll();
    if (control == sEdit)
        sEdit->selectAll();
    // Comes last: the resulting FocusIn sets CommitOnExit, so that leaving the editor stores the
    // value by default.
    control->setFocus();
}

// Runs the dialog for a colour, symbol or style row and writes the choice straight into the
// selected table. It bypasses StoreEditor, and a cancelled dialog changes nothing.
void TZnackyDBFF::RunPicker(F Field)
{
    TTableDef_ *table = SelectedTable();
    if (!table || !Application)
        return;
    IColSymApplication *pickers = Application->ColSymApplication();
    bool changed = false;
    switch (Field) {
    case F::Color:
    case F::DescrColor:
    case F::BorderColor: {
        if (!pickers)
            return;
        // A reference to the right member, so that one piece of code reads the start colour and
        // stores the result for all three colour rows.
        qint32 &value = Field == F::Color ? table->Color : Field == F::DescrColor ? table->DescrColor : table->BorderColor;
        const qint32 chosen = PickColorByDialog(this, pickers, TColor(value));
        // A negative result means that no colour was chosen.
        if (chosen >= 0) {
            value = chosen;
            changed = true;
        }
        break;
    }
    case F::SymbolLibrary:
    case F::Symbol:
    case F::BorderSymbolLbr:
    case F::BorderSymbol: {
        if (!pickers)
            return;
        const bool border = Field == F::BorderSymbolLbr || Field == F::BorderSymbol;
        // The dialog works on copies of number and file, which are written back together after a
        // confirmed choice. The library row and the symbol row open the same dialog, so number and
        // library stay a matching pair.
        qint32 symbol = border ? table->BorderSymbol : table->Symbol;
        QString file = border ? table->BorderSymbolLbr : table->SymbolLibrary;
        if (PickSymbolByDialog(this, pickers, border ? 2 : table->Geometry, symbol, file)) {
            (border ? table->BorderSymbol : table->Symbol) = symbol;
            (border ? table->BorderSymbolLbr : table->SymbolLibrary) = file;
            changed = true;
        }
        break;
    }
    case F::DescrStyleLib:
    case F::DescrStyle:
    case F::StyleLibrary:
    case F::Style: {
        if (!TProjectDefDialogs::SelectStyleByDialog)
            return;
        // Tells the style of the descriptions from the text table's own style, which is kept in
        // Symbol and SymbolLibrary.
        const bool label = Field == F::DescrStyleLib || Field == F::DescrStyle;
        qint32 style = label ? table->DescrStyle : table->Symbol;
        QString file = label ? table->DescrStyleLib : table->SymbolLibrary;
        if (TProjectDefDialogs::SelectStyleByDialog(this, Application, style, file)) {
            (label ? table->DescrStyle : table->Symbol) = style;
            (label ? table->DescrStyleLib : table->SymbolLibrary) = file;
            changed = true;
        }
        break;
    }
    default: break;
    }
    // The grid paints from the table, so a changed member becomes visible with the next painting.
    if (changed)
        RepaintGrid();
}

// Moves the content of the open control into the definition. FEditor decides how to read it and
// FEditField where it goes; EditRow plays no part, as EndEdit has cleared it by now.
void TZnackyDBFF::StoreEditor()
{
    TDatabaseDef_ *database = SelectedDatabase();
    TTableDef_ *table = SelectedTable();
    if (!database && !table)
        return;
    const F field = FEditField;
    if (FEditor == eEdit) {
        const QString text = eEdit->text();
        if (field == F::Name && table) {
            // A text name is stored as a string variant, the numeric one further down as an
            // integer variant.
            table->Name = OleVariant::FromString(text);
        } else if (field == F::Angle && table) {
            double value = 0;
            // The application's converter is preferred for reading the number; TryStrToFloat steps
            // in when there is none.
            const ComPtr<IDataConvertMR> converter = Application ? Application->DataConverter() : nullptr;
            const bool read = converter ? converter->TextToDouble(text, value) == DC_OK : TryStrToFloat(text, value);
            // Unreadable input is reported and the old angle stays. EndEdit then goes on to close
            // the editor, so the typed text is not kept.
            if (!read) {
                MessageBox(this, FormatMessage(Text(QStringLiteral("msBadNumberValue")), {text}), QString(),
                           MB_ICONERROR);
                return;
            }
            table->Angle = value;
        } else if (QString *value = TextFieldOf(field, database, table)) {
            *value = text;
        }
        return;
    }
    if (FEditor == sEdit && table) {
        // Makes the spin box take over text that was typed but not yet turned into a value.
        sEdit->interpretText();
        int low = 0, high = 0;
        // The numeric name is not known to SpinFieldOf and is stored here. The other numbers are
        // bounded once more by the range of their field.
        if (field == F::Name)
            table->Name = OleVariant::FromI4(sEdit->value());
        else if (qint32 *number = SpinFieldOf(field, table, low, high))
            *number = qBound(low, sEdit->value(), high);
        return;
    }
    if (FEditor != cbEdit)
        return;
    const int index = cbEdit->currentIndex();
    // A list closed as it was opened stores nothing.
    if (index < 0 || index == FEditStartIndex)
        return;
    // The one combo row of a database; everything after it needs a table.
    if (field == F::DBUndefinedItems && database) {
        database->UndefinedItems = index == 0;
        return;
    }
    if (!table)
        return;
    // Inverse of the list building in OpenEditor: entries with yes first compare with 0, the
    // others with 1 or not 0, and modes, counts and positions take the index as it is.
    switch (field) {
    case F::NameKind: table->SetNameIsNumber(index == 0); break;
    case F::UseColor: table->UseColor = index == 0; break;
    case F::UseSymbol: table->UseSymbol = index == 0; break;
    case F::UseBorderSymbol: table->UseBorderSymbol = index == 0; break;
    case F::UndefinedColumns: table->UndefinedItems = index == 0; break;
    case F::Snappable: table->Snappable = index != 0; break;
    case F::DescrColorStyle: table->DescrColorStyle = index; break;
    case F::DescrTrans: table->DescrTrans = index == 1; break;
    case F::ShowBorder: table->ShowBorder = index == 1; break;
    case F::UseBorderColor: table->UseBorderColor = index == 1; break;
    case F::ViewColor: table->ViewColorByDef = index; break;
    case F::ViewSymbol:
    // Symbol and style view modes share one member, so both rows are stored alike.
    case F::ViewStyle: table->ViewSymbolByDef = index; break;
    case F::ViewBorderColor: table->ViewBorderColorByDef = index; break;
    case F::ViewBorderSymbol: table->ViewBorderSymbolByDef = index; break;
    case F::DescrCount: table->DescrCount = index; break;
    case F::DescrShow: table->DescrShow = index; break;
    case F::DescrPosition: table->DescrPosition = index; break;
    case F::AngleKind: table->AngleKind = index; break;
    default:
        // Transfers are stored by name and not by index. Choosing the empty first item stores an
        // empty name, which means no transfer.
        if (QString *name = TransferNameOf(field, table))
            *name = cbEdit->currentText();
        break;
    }
}

// The single way to close an editor, with or without storing. It may be called when none is open
// and then does nothing.
void TZnackyDBFF::EndEdit(bool Store)
{
    if (EditRow < 0)
        return;
    // Cleared first: hiding the editor takes its focus, which must not close it again.
    EditRow = -1;
    if (Store)
        StoreEditor();
    // Reset after StoreEditor, which needs it to know the control to read.
    FEditor = nullptr;
    // The three controls are shared by the grids, so hiding them all needs no knowledge of which
    // one was open.
    for (QWidget *w : {static_cast<QWidget *>(eEdit), static_cast<QWidget *>(cbEdit), static_cast<QWidget *>(sEdit)})
        w->hide();
    if (TStringGrid *grid = ActiveGrid()) {
        // While the dialog is closing, the focus is not pulled back into the grid.
        if (!FClosing)
            grid->setFocus();
        grid->viewport()->update();
    }
}

// Both this and EndTableEdit close the one shared editor; there is no separate state for databases
// and tables.
void TZnackyDBFF::EndDatabaseEdit(bool Store)
{
    EndEdit(Store);
}

void TZnackyDBFF::EndTableEdit(bool Store)
{
    EndEdit(Store);
}

// Opens the expression manager for the text being edited. It applies to the colour and symbol
// queries and the three descriptions of tables that are not text tables; in other rows the double
// click has no effect.
void TZnackyDBFF::eEditDblClick()
{
    TTableDef_ *table = SelectedTable();
    if (!table || table->Text || EditRow < 0 || !Application)
        return;
    if (FEditField != F::QueryC && FEditField != F::QueryS && FEditField != F::Descr1 && FEditField != F::Descr2 &&
        FEditField != F::Descr3)
        return;
    // The manager starts from the value stored in the table, not from the text typed so far. The
    // five fields admitted above all have an entry in TextFieldOf, so the pointer is valid.
    const QString stored = *TextFieldOf(FEditField, nullptr, table);
    QString expression;
    // The manager is modal: the editor must not close while it has the focus.
    const bool commit = CommitOnExit;
    CommitOnExit = false;
    const int row = EditRow;
    // With EditRow at -1, the focus loss caused by the modal window is ignored by the event
    // filter, and EndEdit would return at once.
    EditRow = -1;
    const bool picked = Application->ShowExpressList(this, stored, expression);
    // Row and commit flag are put back, so the editor carries on as if it had not been left.
    EditRow = row;
    CommitOnExit = commit;
    // The result goes into the editor, not into the table. It is stored when the edit ends, and
    // Escape still discards it.
    if (picked)
        eEdit->setText(expression);
    if (eEdit->isVisible())
        eEdit->setFocus();
}

// Watches the shared editors to end an edit on focus loss, Enter or Escape. Once the dialog is
// closing, events pass straight to the base class and nothing is stored from here.
bool TZnackyDBFF::eventFilter(QObject *Watched, QEvent *Event)
{
    if (FClosing)
        return QDialog::eventFilter(Watched, Event);
    // A spin box contains a line edit of its own, which may be the watched object, so it is
    // treated as part of the editor.
    QWidget *inner = sEdit->findChild<QLineEdit *>();
    const bool isEditor = Watched == eEdit || Watched == cbEdit || Watched == sEdit || (inner && Watched == inner);
    if (!isEditor)
        return QDialog::eventFilter(Watched, Event);
    switch (Event->type()) {
    // Leaving an editor stores by default; Escape clears this flag, and the next focus gain sets
    // it again.
    case QEvent::FocusIn: CommitOnExit = true; break;
    case QEvent::FocusOut: {
        const auto *focus = static_cast<QFocusEvent *>(Event);
        // Opening the combo's list also takes the focus but must not end the edit. A negative row
        // means that EndEdit is already at work or the expression manager is open.
        if (focus->reason() == Qt::PopupFocusReason || EditRow < 0)
            break;
        // Focus that moved to the editor itself or to one of its children, such as the spin box's
        // line edit, has not left the edit.
        QWidget *now = QApplication::focusWidget();
        if (now && FEditor && (now == FEditor || FEditor->isAncestorOf(now)))
            break;
        EndEdit(CommitOnExit);
        break;
    }
    case QEvent::KeyPress: {
        const auto *key = static_cast<QKeyEvent *>(Event);
        if (EditRow < 0)
            break;
        // Returning true consumes the key, so that Enter does not travel on to the dialog, where
        // it could press a default button.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            EndEdit(true);
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            // Escape closes the row without storing. The key is consumed here as well, since
            // QDialog would otherwise take it as a wish to close the whole dialog.
            CommitOnExit = false;
            EndEdit(false);
            return true;
        }
        break;
    }
    case QEvent::MouseButtonDblClick:
        // The text box gives up its normal double click, which selects a word, in favour of the
        // expression manager.
        if (Watched == eEdit) {
            eEditDblClick();
            return true;
        }
        break;
    default: break;
    }
    return QDialog::eventFilter(Watched, Event);
}
