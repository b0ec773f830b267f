// The default views of the layers: the look each kind of layer starts with, from the project's display defaults,
// the reserved columns of the table, the application's default transfers and the map windows' layer palette.
#include "legend/uMapLegend.h"

#include "legend/uLegendEntryValues.h"
#include "legend/uMapGeometry.h"
#include "colour/uColorTransfers.h"
#include "transfers/uSymbolTransfers.h"
#include "outside/uMRDataMgrIntf.h"
#include "outside/uMRTransferIntf.h"
#include "outside/uMRWmsIntf.h"
#include "platform/uComObj.h"
#include "project/uMRProject.h"
#include "project/uMRProjectSettings.h"

#include <cmath>

// Gives a code for the kind of database a table comes from; empty until it is assigned. The
// builder reads an empty or throwing hook as 0, which leads to the generic looks.
std::function<qint32(const ComPtr<ITSimpleFeatureTable> &)> TMapLegendItem_::DatabaseKindCode;

using namespace legendentry;

namespace {

void SetS(const ComPtr<IViewEntry> &Entry, const char *Name, const char *Value)
{
    Set(Entry, Name, OleVariant(QString::fromLatin1(Value)));
}
qint32 GetI(const ComPtr<IViewEntry> &Entry, const char *Name)
{
    return Entry->getProperty(QLatin1String(Name)).AsInteger();
}
qint32 NextColor(TMapLegend_ *Legend)
{
    return Legend && Legend->MapWindow ? qint32(Legend->MapWindow->NextLayerColor()) : 0;
}

// The display defaults of the project; a fresh set when there is no project.
const TMRProjectSettings_ &SettingsOf(ILegendHost *App)
{
    // A static object, so the returned reference stays valid after the call; TBuilder keeps it for
    // its whole run.
    static TMRProjectSettings_ fallback;
    return App && App->GetProject() && App->GetProject()->Settings() ? *App->GetProject()->Settings() : fallback;
}

// The application's standard colour and symbol transfers; without them the first item of the list with the standard
// flag, else the project's default transfer.
ComPtr<IUnknown> StandardColorTransfer(ILegendHost *App)
{
    if (!App)
        return {};
    if (App->StdColorTransfer())
        return ComPtr<IUnknown>(App->StdColorTransfer());
    // A flagged item without a transfer is skipped, so the search can still reach a later one.
    for (int i = 0; App->ColorTransfers() && i < App->ColorTransfers()->Count(); ++i)
        if (App->ColorTransfers()->GetItem(i)->Standard && App->ColorTransfers()->GetItem(i)->Transfer)
            return ComPtr<IUnknown>(App->ColorTransfers()->GetItem(i)->Transfer);
    return ComPtr<IUnknown>(App->DefaultColorTransfer());
}
ComPtr<IUnknown> StandardSymbolTransfer(ILegendHost *App)
{
    if (!App)
        return {};
    if (App->StdSymbolTransfer())
        return ComPtr<IUnknown>(App->StdSymbolTransfer());
    for (int i = 0; App->SymbolTransfers() && i < App->SymbolTransfers()->Count(); ++i)
        if (App->SymbolTransfers()->GetItem(i)->Standard && App->SymbolTransfers()->GetItem(i)->Transfer)
            return ComPtr<IUnknown>(App->SymbolTransfers()->GetItem(i)->Transfer);
    return ComPtr<IUnknown>(App->DefaultSymbolTransfer());
}

// The common start of the grid and map-sheet looks: the data, the scale range up to MaxScale, the project's default
// colour transfer and the standard symbol transfer.
void BindSheetLook(const ComPtr<IViewEntry> &M, const ComPtr<IUnknown> &Data, ILegendHost *App, qint32 MaxScale)
{
    if (Data)
        Set(M, "DataEntry", Unknown(Data));
    SetI(M, "MinScale", 0);
    SetI(M, "MaxScale", MaxScale);
    Set(M, "Transfer1", App ? Unknown(ComPtr<IUnknown>(App->DefaultColorTransfer())) : OleVariant());
    Set(M, "Transfer2", Unknown(StandardSymbolTransfer(App)));
}

// Whether a column's values are used directly through a transfer (the program's protected colour transfer, a
// standard symbol or style transfer, or none at all) rather than looked up in it.
bool DirectColourTransfer(ILegendHost *App, const ComPtr<IUnknown> &Transfer)
{
    if (!Transfer)
        return true;
    const TColorTransfersList *list = App ? App->ColorTransfers() : nullptr;
    const int index = list ? list->IndexOfTransfer(Transfer) : -1;
    // A transfer in the application's list is judged by its flags alone; the interface test is for
    // those the list does not know. The answer decides, through ColumnSourceMode, how column
    // values are read.
    if (index >= 0)
        return list->GetItem(index)->Protected || list->GetItem(index)->Standard;
    return bool(Transfer.query<IMirelColorTransfer>());
}

// The list must suit the transfer: callers pass the style list for text tables and the symbol list
// otherwise.
bool DirectSymbolTransfer(TSymbolTransfersList *List, const ComPtr<IUnknown> &Transfer)
{
    if (!Transfer)
        return true;
    const int index = List ? List->IndexOfTransfer(Transfer) : -1;
    if (index >= 0)
        return List->GetItem(index)->Standard;
    return bool(Transfer.query<IStdSymbolTransfer>());
}

// Decides what a negative colour setting means; a setting of 0 or more is a constant colour under
// each rule.
enum TColumnRule {
    crPalette, // a negative setting takes the next palette colour
    crColumn,  // a negative setting takes the reserved column
    crPlain,   // the setting as it is
};

// One row per kind of source, so that a single TBuilder serves them all and the differences stay
// data. The rows below are filled by position: a member added or moved here needs the same change
// in each row.
struct TBuilderRules {
    TMRViewFormat Format;
    qint32 Type;
    TColumnRule Colour;    // colour of points, lines, areas
    bool SymbolColumn;     // a negative symbol gives "_SYMBOL"
    bool PointAngleColumn; // points always take "_ANGLE"
    const char *BorderColumn; // border colour column for a negative Edges_Color (nil: palette)
    bool BorderSymbolColumn;
    bool BorderColumnsIfPresent; // the border columns only when the table has them
    bool AreasNotLocatable;
    bool ColorFromSymbolAlways;
    bool Descriptions;
    bool KDGReset;
    bool TableDefinition;
};

// Builds one layer's default look in one Run: the main entry first, then the selection entries
// derived from it, and the saved copy last. The helpers work on M, which Run sets, and on the
// transfers Binding has written, so they cannot be used before that.
class TBuilder {
public:
    // Members are initialised in the order of their declaration, so App must stay declared before
    // S, which is computed from it.
    TBuilder(TMapLegendItem_ *Layer, const TBuilderRules &Rules)
        : L(Layer)
        , R(Rules)
        , App(Layer->Host())
        , S(SettingsOf(App))
    {
    }

    // A missing data item or a failing query counts as "no column", so the look falls back to a
    // constant instead of ending the build.
    bool HasColumn(const char *Name) const
    {
        ILegendDataItem *item = L->GetDataTreeItem();
        try {
            return item && item->HasColumn(QString::fromLatin1(Name));
        } catch (...) {
            return false;
        }
    }

    qint32 Colour(qint32 Setting) const { return Setting < 0 ? NextColor(L->Legend) : Setting; }

    // A colour or symbol value with the builder's rule for a negative setting.
    // A column of the data through the entry's colour (symbol) transfer: used directly or looked up in it.
    qint32 ColourColumnMode() const { return ColumnSourceMode(DirectColourTransfer(App, ObjectOf(M, "Transfer1"))); }
    // Reads Transfer2 back from the entry, so Binding must have run. Text must be set as well,
    // since it picks the list in which the transfer is searched.
    qint32 SymbolColumnMode() const
    {
        TSymbolTransfersList *list = App ? (Text ? App->StyleTransfers() : App->SymbolTransfers()) : nullptr;
        return ColumnSourceMode(DirectSymbolTransfer(list, ObjectOf(M, "Transfer2")));
    }
    static ComPtr<IUnknown> ObjectOf(const ComPtr<IViewEntry> &Entry, const char *Name)
    {
        const OleVariant v = Get(Entry, Name);
        return v.IsInterface() ? v.AsUnknown() : ComPtr<IUnknown>();
    }
    // A setting of -1 gives the column "_COLOR" with DGNRules, but a constant from the palette
    // with SHPRules. A setting of 255 gives the constant 255 with both.
    void ColourOrColumn(const char *Mode, const char *Value, qint32 Setting, const char *Column)
    {
        if (Setting < 0 && R.Colour == crColumn) {
            SetI(M, Mode, ColourColumnMode());
            SetS(M, Value, Column);
        } else {
            SetI(M, Mode, smConstant);
            SetI(M, Value, Colour(Setting));
        }
    }
    // Symbols have no palette: a negative setting without the column rule is written unchanged as
    // the constant.
    void SymbolOrColumn(qint32 Setting)
    {
        if (Setting < 0 && R.SymbolColumn) {
            SetI(M, "Mode2", SymbolColumnMode());
            SetS(M, "Value2", "_SYMBOL");
        } else {
            SetI(M, "Mode2", smConstant);
            SetI(M, "Value2", Setting);
        }
    }

    // Returns false for a layer without a feature table or main entry; Locatable, and for a
    // shapefile Type, have been set by then. The order below matters: transfers before geometry,
    // since the column modes depend on them, and the complete main entry before the selection
    // entries.
    bool Run()
    {
        if (R.Format == vfShapeFile)
            L->Type = 3;
        L->Locatable = true;
        const auto table = L->DataEntry ? L->DataEntry.query<ITSimpleFeatureTable>() : ComPtr<ITSimpleFeatureTable>();
        if (!table || !L->MainEntry)
            return false;
        M = L->MainEntry;
        const bool shapefile = R.Format == vfShapeFile;
        // A shapefile open for editing may show free tails, and its areas are not locatable. If
        // its database cannot be asked, it counts as not for editing.
        bool forEdit = false;
        if (shapefile) {
            try {
                const auto db = table->database();
                forEdit = db && (db->flags() & DATAFLAG_SHPFOREDIT);
            } catch (...) {
                forEdit = false;
            }
        }
        const bool text = !shapefile && table->isTextTable();
        // Must be set before TextDefaults runs, because SymbolColumnMode depends on it.
        Text = text;
        const qint32 geometry = table->geometryType();
        if (text) {
            TextDefaults(table);
        } else {
            L->Type = R.Type;
            Binding(table, App ? ComPtr<IUnknown>(App->DefaultSymbolTransfer()) : ComPtr<IUnknown>());
            Geometry(table, geometry, forEdit);
            // Points take their own colour unless the rules say otherwise, lines and areas the
            // symbol's: geometry 4 gives false under DWGRules and true under BlockRules.
            Set(M, "ColorFromSymbol", OleVariant(R.ColorFromSymbolAlways || !(geometry == 1 || geometry == 4)));
            Set(M, "Transparent", OleVariant(true));
            if (R.KDGReset) {
                SetI(M, "KDGNumber", -1);
                SetI(M, "KDGShown", 0);
                Set(M, "KDGObject", OleVariant());
            }
        }
        const qint32 cs = table->csID();
        const qint32 window = L->Legend && L->Legend->MapWindow ? L->Legend->MapWindow->LegendCSID() : 0;
        const ComPtr<IMRCSManager> csm = App && App->Kernel() ? App->Kernel()->csManager() : ComPtr<IMRCSManager>();
        // Data of no known system (0, -1 or an id the manager does not know) are drawn untransformed.
        Set(M, "Transformation", TransformationBetween(csm.get(), cs, window));
        SetI(M, "CSID", cs);
        if (R.Descriptions && !text)
            L->CreateDescriptionEntries(L->DataEntry);
        // Copies the main entry, so it has to follow the writes above. The first argument is true
        // for text tables of point geometry, which get selection colours but no symbols.
        Selection(text && (geometry == 1 || geometry == 4), geometry);
        // Runs after the defaults, so anything it writes to M replaces them.
        if (R.TableDefinition)
            L->ApplyTableDefinition(table, M, true, true);
        // Taken last, so that the saved entry holds the finished look.
        CopyViewEntryDisplay(M, L->SavedEntry);
        return true;
    }

private:
    // Must run before the column mode helpers, which read both transfers back. The caller picks
    // Transfer2: the default symbol transfer, or the default style transfer for a text table.
    void Binding(const ComPtr<ITSimpleFeatureTable> &Table, const ComPtr<IUnknown> &Transfer2)
    {
        SetI(M, "MinScale", 0);
        SetI(M, "MaxScale", 0);
        Set(M, "DataEntry", Unknown(ComPtr<IUnknown>(Table)));
        Set(M, "TableName", OleVariant(Table->name()));
        Set(M, "SourceText1", OleVariant(Table->sourceText1()));
        Set(M, "SourceText2", OleVariant(Table->sourceText2()));
        Set(M, "Transfer1", App ? Unknown(ComPtr<IUnknown>(App->DefaultColorTransfer())) : OleVariant());
        Set(M, "Transfer2", Unknown(Transfer2));
        SetI(M, "TableID", Table->tableID());
    }

    // The same properties mean different things by geometry: Mode3 and Value3 are the angle for
    // points, the bits of the extras and the free tails' colour for lines, and the border colour
    // for areas. Code that reads an entry must know its geometry first. A code outside 1 to 6
    // writes nothing.
    void Geometry(const ComPtr<ITSimpleFeatureTable> &Table, qint32 Geometry, bool ForEdit)
    {
        const TMRViewFormat f = R.Format;
        if (Geometry == 1 || Geometry == 4) {
            ColourOrColumn("Mode1", "Value1", S.ViewValue(f, vgPoints, 0), "_COLOR");
            SymbolOrColumn(S.ViewValue(f, vgPoints, 1));
            // Angle 0 is the fallback; the branches below replace it when there is an angle column
            // to use.
            SetI(M, "Mode3", smConstant);
            SetI(M, "Value3", 0);
            if (R.PointAngleColumn) {
                SetI(M, "Mode3", smColumn);
                SetS(M, "Value3", "_ANGLE");
            } else if (f == vfOpenGis && DatabaseKind(Table) == 15) {
                // "_ANGLE" wins when the table has both columns.
                if (HasColumn("_ANGLE")) {
                    SetI(M, "Mode3", smColumn);
                    SetS(M, "Value3", "_ANGLE");
                } else if (HasColumn("SYMBOLROTATION")) {
                    SetI(M, "Mode3", smColumn);
                    SetS(M, "Value3", "SYMBOLROTATION");
                }
            }
            SetI(M, "Transparency", S.ViewValue(f, vgPoints, 2));
        } else if (Geometry == 2 || Geometry == 5) {
            ColourOrColumn("Mode1", "Value1", S.ViewValue(f, vgLines, 0), "_COLOR");
            SymbolOrColumn(S.ViewValue(f, vgLines, 1));
            // Free tails of a shapefile are shown only when it is open for editing.
            const bool tails = S.FreeTails_Show() && (f != vfShapeFile || ForEdit);
            // The sum is the bit field that SetOtherSet changes later: free tails and vertexes
            // without direction lines give 1 + 4 = 5.
            SetI(M, "Mode3", (tails ? 1 : 0) + (S.DirectionLines_Show() ? 2 : 0) + (S.Vertexes_Show() ? 4 : 0));
            SetI(M, "Value3", S.FreeTails_Color());
            SetI(M, "Mode4", S.FreeTails_Symbol());
            SetI(M, "Value4", S.DirectionLines_Color());
            SetI(M, "Value5", S.Vertexes_Color());
            SetI(M, "Value6", S.Vertexes_Symbol());
            SetI(M, "Transparency", S.ViewValue(f, vgLines, 2));
        } else if (Geometry == 3 || Geometry == 6) {
            // Both the entry's property and the layer's field have to change, as Run has already
            // set the field to true.
            if (R.AreasNotLocatable || (f == vfShapeFile && ForEdit)) {
                SetI(M, "Locatable", 0);
                L->Locatable = false;
            }
            ColourOrColumn("Mode1", "Value1", S.ViewValue(f, vgAreas, 0), "_COLOR");
            SymbolOrColumn(S.ViewValue(f, vgAreas, 1));
            const qint32 edgesShow = S.ViewValue(f, vgAreas, 3);
            const qint32 edgeColour = S.ViewValue(f, vgAreas, 4);
            const qint32 edgeSymbol = S.ViewValue(f, vgAreas, 5);
            // A negative border colour takes the rules' column, else 0 where the columns are
            // optional, else the palette. With -1, DGNRules give "_BORCOL", VYKRules give 0 if the
            // table lacks that column, and SHPRules take the next palette colour.
            if (edgeColour < 0 && R.BorderColumn &&
                (!R.BorderColumnsIfPresent || HasColumn(R.BorderColumn))) {
                SetI(M, "Mode3", ColourColumnMode());
                SetS(M, "Value3", R.BorderColumn);
            } else if (edgeColour < 0 && R.BorderColumnsIfPresent) {
                SetI(M, "Mode3", smConstant);
                SetI(M, "Value3", 0);
            } else {
                SetI(M, "Mode3", smConstant);
                // Rules with a border column arrive here with a setting of 0 or more, since the
                // branches above take the negative ones; without a column, Colour still has to
                // resolve a negative setting.
                SetI(M, "Value3", R.BorderColumn ? edgeColour : Colour(edgeColour));
            }
            if (f == vfShapeFile) {
                const bool edit = L->Host() && L->Host()->IsSHPForEditEntry(L->DataEntry);
                SetI(M, "Mode4", smConstant);
                // For a shapefile the setting says where the border shows: 0 nowhere, 1 in files
                // not for editing, 2 in files for editing, 3 in both. With setting 1 and symbol 5,
                // a file for editing gets -1, no border, and another one gets 5.
                switch (edgesShow) {
                case 0: SetI(M, "Value4", -1); break;
                case 1: SetI(M, "Value4", edit ? -1 : edgeSymbol); break;
                case 2: SetI(M, "Value4", edit ? edgeSymbol : -1); break;
                case 3: SetI(M, "Value4", edgeSymbol); break;
                default: break;
                }
            } else if (!edgesShow) {
                // Other formats read the setting as plain on or off.
                SetI(M, "Mode4", smConstant);
                SetI(M, "Value4", -1);
            } else if (edgeSymbol < 0 && R.BorderSymbolColumn &&
                       (!R.BorderColumnsIfPresent || HasColumn("_BORSYM"))) {
                SetI(M, "Mode4", SymbolColumnMode());
                SetS(M, "Value4", "_BORSYM");
            } else if (edgeSymbol < 0 && R.BorderColumnsIfPresent) {
                // The table has no "_BORSYM". A 0 is written because the negative setting itself
                // would mean no border.
                SetI(M, "Mode4", smConstant);
                SetI(M, "Value4", 0);
            } else {
                SetI(M, "Mode4", smConstant);
                SetI(M, "Value4", edgeSymbol);
            }
            SetI(M, "Value5", S.AreasColor());
            // -1 again stands for not shown.
            SetI(M, "Value6", S.AreasShow() ? S.AreasSymbol() : -1);
            SetI(M, "Transparency", S.ViewValue(f, vgAreas, 2));
        }
    }

    qint32 DatabaseKind(const ComPtr<ITSimpleFeatureTable> &Table) const
    {
        try {
            return TMapLegendItem_::DatabaseKindCode ? TMapLegendItem_::DatabaseKindCode(Table) : 0;
        } catch (...) {
            return 0;
        }
    }

    // A text table's look: its colour, style and angle each a constant or a column (the columns of colour and style
    // through the entry's transfers, used directly or looked up), its texts from a column.
    void TextRow(bool ColourColumn, const OleVariant &Value1, bool StyleColumn, const OleVariant &Value2,
                 bool AngleColumn, const OleVariant &Value3, const char *TextColumn, bool FromData,
                 bool ColorFromSymbol, qint32 Mode5, const OleVariant &Mode6)
    {
        // The flags say how the value beside each is read: with true, Value1 is a column name,
        // with false a number.
        SetI(M, "Mode1", ColourColumn ? ColourColumnMode() : qint32(smConstant));
        Set(M, "Value1", Value1);
        SetI(M, "Mode2", StyleColumn ? SymbolColumnMode() : qint32(smConstant));
        Set(M, "Value2", Value2);
        SetI(M, "Mode3", AngleColumn ? smColumn : smConstant);
        Set(M, "Value3", Value3);
        SetI(M, "Mode4", smColumn);
        SetS(M, "Value4", TextColumn);
        Set(M, "ColorFromSymbol", OleVariant(ColorFromSymbol));
        Set(M, "Transparent", OleVariant(true));
        Set(M, "Value5", OleVariant(false));
        Set(M, "Value6", OleVariant(FromData));
        SetI(M, "Mode5", Mode5);
        // Takes a number or a column name: the call with "_JUST" passes 1 for Mode5, the others
        // pass 0 and a constant.
        Set(M, "Mode6", Mode6);
        L->DataTextStyle = FromData;
    }

    // The format decides first: blocks also have a style column, other file formats use the
    // constant style 0, and databases are told apart by their kind.
    void TextDefaults(const ComPtr<ITSimpleFeatureTable> &Table)
    {
        L->Type = 2;
        Binding(Table, App ? ComPtr<IUnknown>(App->DefaultStyleTransfer()) : ComPtr<IUnknown>());
        const OleVariant colour(QStringLiteral("_COLOR")), angle(QStringLiteral("_ANGLE"));
        const OleVariant zero(qint32(0)), middleLeft(qint32(24));
        if (R.Format == vfMirelBlock) {
            TextRow(true, colour, true, OleVariant(QStringLiteral("_TXTSTYLE")), true, angle, "_TEXT", true, true, 0,
                    middleLeft);
            return;
        }
        if (R.Format != vfOpenGis) {
            TextRow(true, colour, false, zero, true, angle, "_TEXT", true, false, 0, middleLeft);
            return;
        }
        const OleVariant one(qint32(1));
        const qint32 kind = DatabaseKind(Table);
        if (kind == 13 || kind == 10) {
            TextRow(true, colour, false, one, true, angle, "_TEXT", true, false, 0, middleLeft);
        } else if (kind == 15) {
            // "_ANGLE" is preferred, then "SYMBOLROTATION"; without either the angle is the
            // constant 0.
            const bool a = HasColumn("_ANGLE"), r = !a && HasColumn("SYMBOLROTATION");
            TextRow(false, zero, false, one, a || r, a ? angle : r ? OleVariant(QStringLiteral("SYMBOLROTATION")) : zero,
                    "_TEXT", true, false, 0, middleLeft);
        } else if (kind == 7) {
            const bool c = HasColumn("TCOLOR");
            TextRow(c, c ? OleVariant(QStringLiteral("TCOLOR")) : zero, false, one, true,
                    OleVariant(QStringLiteral("TXTD")), "TEXTINHALT", true, false, 0, middleLeft);
        } else if (kind == 3 || kind == 4) {
            // These kinds take the alignment from the column "_JUST" instead of the constant 24.
            TextRow(false, zero, false, one, true, angle, "_TEXT", false, false, 1, OleVariant(QStringLiteral("_JUST")));
        } else {
            // Any other kind ends here, also the 0 of an unknown one: colour, style and angle are
            // constants and the text comes from "TEXT_".
            TextRow(false, zero, false, one, false, zero, "TEXT_", false, false, 0, middleLeft);
        }
    }

    // Prepares the looks of selected and unselected objects as full copies of the main entry.
    // Their own modes, 4 and 6, and the cleared link are written after the copy, so that neither
    // entry points on to another one.
    void Selection(bool TextPoints, qint32 Geometry)
    {
        SetI(M, "SelectionMode", 0);
        const ComPtr<IViewEntry> sel = L->SelectEntry, unsel = L->UnSelectEntry;
        if (sel)
            CopyViewEntryFull(M, sel);
        if (unsel)
            CopyViewEntryFull(M, unsel);
        if (sel) {
            SetI(sel, "SelectionMode", 4);
            Set(sel, "SelectionEntry", OleVariant());
        }
        if (unsel) {
            SetI(unsel, "SelectionMode", 6);
            Set(unsel, "SelectionEntry", OleVariant());
        }
        qint32 show = 0, colour = 0, colourEx = 0, symbol = 0, symbolEx = 0;
        bool symbols = true;
        // Tested before plain points, because these texts have geometry 1 or 4 too. Text tables of
        // other geometry take the line or area settings.
        if (TextPoints) {
            show = S.SelectTextsShow(), colour = S.SelectTextsColor(), colourEx = S.SelectTextsColorEx();
            symbols = false;
        } else if (Geometry == 1 || Geometry == 4) {
            show = S.SelectPointsShow(), colour = S.SelectPointsColor(), colourEx = S.SelectPointsColorEx();
            symbol = S.SelectPointsSymbol(), symbolEx = S.SelectPointsSymbolEx();
        } else if (Geometry == 2 || Geometry == 5) {
            show = S.SelectLinesShow(), colour = S.SelectLinesColor(), colourEx = S.SelectLinesColorEx();
            symbol = S.SelectLinesSymbol(), symbolEx = S.SelectLinesSymbolEx();
        } else if (Geometry == 3 || Geometry == 6) {
            show = S.SelectAreasShow(), colour = S.SelectAreasColor(), colourEx = S.SelectAreasColorEx();
            symbol = S.SelectAreasSymbol(), symbolEx = S.SelectAreasSymbolEx();
        } else {
            // Other geometries keep mode 0, so this just clears the link.
            return LinkSelection();
        }
        // Must be written before LinkSelection, which reads the mode back.
        SetI(M, "SelectionMode", show);
        L->SetSelectionColor(sel, colour);
        L->SetSelectionColor(unsel, colourEx);
        if (symbols) {
            L->SetSelectionSymbol(sel, symbol);
            L->SetSelectionSymbol(unsel, symbolEx);
        }
        LinkSelection();
    }

    void LinkSelection()
    {
        // Modes 0, 4 and 6 use no other entry, 1 and 3 use the selected one, 2 and 5 the
        // unselected one. SetSelSet pairs them the same way, so change both together.
        switch (GetI(M, "SelectionMode")) {
        case 0: case 4: case 6: Set(M, "SelectionEntry", OleVariant()); break;
        case 1: case 3: Set(M, "SelectionEntry", Unknown(ComPtr<IUnknown>(L->SelectEntry))); break;
        case 2: case 5: Set(M, "SelectionEntry", Unknown(ComPtr<IUnknown>(L->UnSelectEntry))); break;
        default: break;
        }
    }

    TMapLegendItem_ *L;
    // A reference, so the row must outlive the builder; the rows below are constants that do.
    const TBuilderRules &R;
    bool Text = false; // a text table: its symbol transfer is a style transfer
    ILegendHost *App;
    const TMRProjectSettings_ &S;
    ComPtr<IViewEntry> M;
};

//                                 format       type colour   symCol angle  border    borSym ifPres noLoc  cfsAll descr  kdg    def
const TBuilderRules DatabaseRules{vfOpenGis,    8, crPalette, false, false, nullptr,  false, false, false, false, false, false, true};
const TBuilderRules DGNRules{vfDGN,             7, crColumn,  true,  true,  "_BORCOL", true, false, false, true,  false, false, true};
const TBuilderRules MapInfoRules{vfMapInfo,     9, crColumn,  true,  true,  nullptr,  false, false, false, false, false, false, false};
const TBuilderRules DWGRules{vfMirelBlock,      1, crColumn,  true,  true,  "_COLOR", false, false, true,  false, true,  false, true};
// Differs from DWGRules in two points: ColorFromSymbol is on for points too, and the KDG values
// are reset.
const TBuilderRules BlockRules{vfMirelBlock,    1, crColumn,  true,  true,  "_COLOR", false, false, true,  true,  true,  true,  true};
// The one row with optional border columns: with negative settings, a table lacking "_BORCOL" or
// "_BORSYM" gets 0 instead.
const TBuilderRules VYKRules{vfVYK,            10, crColumn,  true,  true,  "_BORCOL", true, true,  false, false, false, false, true};
const TBuilderRules SHPRules{vfShapeFile,       3, crPalette, false, false, nullptr,  false, false, false, false, false, false, true};

// Turns an exception into false. The partly filled main entry stays unless ReleaseOnFailure is
// set; a plain false from Run does not release it either.
bool RunBuilder(TMapLegendItem_ *Layer, const TBuilderRules &Rules, bool ReleaseOnFailure = false)
{
    try {
        return TBuilder(Layer, Rules).Run();
    } catch (...) {
        if (ReleaseOnFailure)
            Layer->MainEntry = {};
        return false;
    }
}

} // namespace

bool TMapLegendItem_::BuildDatabaseTableView() { return RunBuilder(this, DatabaseRules); }
bool TMapLegendItem_::BuildDGNView() { return RunBuilder(this, DGNRules); }
bool TMapLegendItem_::BuildMapInfoView() { return RunBuilder(this, MapInfoRules); }
bool TMapLegendItem_::BuildDWGView() { return RunBuilder(this, DWGRules); }
bool TMapLegendItem_::BuildMirelBlockView() { return RunBuilder(this, BlockRules); }
bool TMapLegendItem_::BuildVYKView() { return RunBuilder(this, VYKRules, true); }
bool TMapLegendItem_::BuildSHPView() { return RunBuilder(this, SHPRules); }

// A negative colour makes the selection follow the layer: mode, value and transfer are copied
// together, since a number or column name is read through its transfer. Otherwise the colour is a
// constant of the standard transfer, whatever the main entry uses.
void TMapLegendItem_::SetSelectionColor(const ComPtr<IViewEntry> &Entry, qint32 Color)
{
    if (!Entry || !MainEntry)
        return;
    if (Color < 0) {
        for (const char *name : {"Mode1", "Value1", "Transfer1"})
            Set(Entry, name, MainEntry->getProperty(QLatin1String(name)));
        return;
    }
    ILegendHost *app = Host();
    SetI(Entry, "Mode1", smConstant);
    SetI(Entry, "Value1", Color);
    Set(Entry, "Transfer1", Unknown(StandardColorTransfer(app)));
}

// The same rule for symbols: -1 follows the main entry, 5 becomes the constant symbol 5 of the
// standard symbol transfer.
void TMapLegendItem_::SetSelectionSymbol(const ComPtr<IViewEntry> &Entry, qint32 Symbol)
{
    if (!Entry || !MainEntry)
        return;
    if (Symbol < 0) {
        for (const char *name : {"Mode2", "Value2", "Transfer2"})
            Set(Entry, name, MainEntry->getProperty(QLatin1String(name)));
        return;
    }
    ILegendHost *app = Host();
    SetI(Entry, "Mode2", smConstant);
    SetI(Entry, "Value2", Symbol);
    Set(Entry, "Transfer2", Unknown(StandardSymbolTransfer(app)));
}

// ---------------------------------------------------------------------------------------------------------------
// Rasters, grids, map sheets and WMS layers

qint32 TMapLegendItem_::GridMaxScaleFor(double HDistance, double VDistance, qint32 Factor, qint32 CSID)
{
    // The smaller distance decides: factor 10 with distances 100 and 50 gives 500. In the default
    // rounding mode nearbyint takes halves to the even number, so 2.5 gives 2.
    const double d = std::min(HDistance, VDistance);
    double s = std::nearbyint(double(Factor) * d);
    // Computed afresh from the unrounded product: factor 10 and distance 0.0009 give 0.009 /
    // 0.000009 = 1000, where the first rule has already rounded to 0.
    if (CSID > 2000)
        s = std::nearbyint(double(Factor) * d / 0.000009);
    return qint32(s);
}

// The CSID is read from the main entry, so it must be there before BuildGridView asks for the
// scale. Without an entry 0 is used, which takes the first rule of GridMaxScaleFor.
qint32 TMapLegendItem_::GridDefaultMaxScale() const
{
    const auto grid = DataEntry ? DataEntry.query<ITGridEntry>() : ComPtr<ITGridEntry>();
    if (!grid)
        return 0;
    const qint32 cs = MainEntry ? GetI(MainEntry, "CSID") : 0;
    return GridMaxScaleFor(grid->hDistance(), grid->vDistance(), SettingsOf(Host()).GridsMaxScale(), cs);
}

// A scale number of 1000 and a setting of 5 give 5000; data that is not a map sheet gives 0.
qint32 TMapLegendItem_::MapSheetDefaultMaxScale() const
{
    const auto sheet = DataEntry ? DataEntry.query<ITMapSheetEntry>() : ComPtr<ITMapSheetEntry>();
    return sheet ? sheet->scaleNumber() * SettingsOf(Host()).MapSheetsMaxScale() : 0;
}

// A raster entry uses the shared property names for values of its own: Mode3, for instance, holds
// the edge colour. Type and Locatable are set even when there is no entry and the result is false.
bool TMapLegendItem_::BuildRasterView()
{
    try {
        Type = 6;
        Locatable = false;
        if (!MainEntry)
            return false;
        const TMRProjectSettings_ &s = SettingsOf(Host());
        ILegendHost *app = Host();
        const ComPtr<IViewEntry> m = MainEntry;
        if (DataEntry)
            Set(m, "DataEntry", Unknown(DataEntry));
        SetI(m, "MinScale", s.MinScale());
        SetI(m, "MaxScale", s.MaxScale());
        SetI(m, "Mode1", Supplement == 0 ? s.RasterBinColor() : -1);
        SetI(m, "Value1", 0);
        SetI(m, "Mode2", 1);
        SetI(m, "Value2", s.RasterEdge());
        SetI(m, "Mode3", s.RasterEdgeColor());
        SetI(m, "Value3", s.RasterEdgeSymbol());
        // The transparent colour needs both a nonzero Supplement and the project's setting;
        // otherwise neither property is written.
        if (Supplement != 0 && s.RasterTransparency()) {
            SetI(m, "TransparentColor", s.RasterTransparencyColor());
            SetI(m, "KDGNumber", 1);
        }
        Set(m, "Transfer2", app ? Unknown(ComPtr<IUnknown>(app->DefaultStyleTransfer())) : OleVariant());
        SetI(m, "Value5", 0);
        SetI(m, "Value6", 0);
        Set(m, "Mode5", OleVariant(false));
        SetI(m, "Mode6", 16);
        Set(m, "Transparency", OleVariant(true));
        // In a raster entry this holds the layer's description text and SelectionEntry a number,
        // not a mode and a linked entry as in a feature layer.
        Set(m, "SelectionMode", OleVariant(Description));
        SetI(m, "SelectionEntry", 30);
        SetI(m, "HaloShown", 1);
        SetI(m, "HaloColor", 0xFFFFFF);
        Set(m, "DescriptionEntry1", OleVariant(1.0));
        return true;
    } catch (...) {
        // An entry that could not be filled completely is dropped, so that no half-built look
        // stays in the layer.
        MainEntry = {};
        return false;
    }
}

bool TMapLegendItem_::BuildGridView()
{
    try {
        Type = 4;
        Locatable = false;
        if (!MainEntry)
            return false;
        const TMRProjectSettings_ &s = SettingsOf(Host());
        ILegendHost *app = Host();
        const ComPtr<IViewEntry> m = MainEntry;
        BindSheetLook(m, DataEntry, app, GridDefaultMaxScale());
        SetI(m, "Mode1", smConstant);
        SetI(m, "Value1", s.GridsColor() < 0 ? NextColor(Legend) : s.GridsColor());
        SetI(m, "Mode2", s.GridsType());
        // Value2 changes its meaning with the type in Mode2: a symbol number for type 0, otherwise
        // a size.
        if (s.GridsType() == 0)
            SetI(m, "Value2", s.GridsSymbol());
        else
            Set(m, "Value2", OleVariant(s.GridsSize()));
        SetI(m, "Mode3", smConstant);
        SetI(m, "Value3", 0);
        Set(m, "ColorFromSymbol", OleVariant(false));
        Set(m, "Transparent", OleVariant(false));
        return true;
    } catch (...) {
        MainEntry = {};
        return false;
    }
}

bool TMapLegendItem_::BuildMapSheetView()
{
    try {
        Type = 5;
        Locatable = false;
        // The data is checked before the first write, so unsuitable data leaves the entry as it
        // was; an exception later on drops it.
        if (!MainEntry || !DataEntry || !DataEntry.query<ITMapSheetEntry>())
            return false;
        const TMRProjectSettings_ &s = SettingsOf(Host());
        ILegendHost *app = Host();
        const ComPtr<IViewEntry> m = MainEntry;
        BindSheetLook(m, DataEntry, app, MapSheetDefaultMaxScale());
        SetI(m, "Mode1", smConstant);
        SetI(m, "Value1", s.MapSheetsColor() < 0 ? NextColor(Legend) : s.MapSheetsColor());
        SetI(m, "Mode2", smConstant);
        SetI(m, "Value2", s.MapSheetsSymbol());
        SetI(m, "Mode3", smConstant);
        // The second of two colour and symbol pairs. Each negative colour setting asks the palette
        // separately.
        SetI(m, "Value3", s.MapSheetsColorEx() < 0 ? NextColor(Legend) : s.MapSheetsColorEx());
        SetI(m, "Mode4", smConstant);
        SetI(m, "Value4", s.MapSheetsSymbolEx());
        Set(m, "ColorFromSymbol", OleVariant(true));
        Set(m, "Transparent", OleVariant(true));
        return true;
    } catch (...) {
        MainEntry = {};
        return false;
    }
}

bool TMapLegendItem_::BuildWMSLayerView()
{
    try {
        Type = 11;
        Locatable = false;
        if (!MainEntry || !DataEntry || !DataEntry.query<ITWMSLayer>())
            return false;
        ILegendHost *app = Host();
        const ComPtr<IViewEntry> m = MainEntry;
        if (DataEntry)
            Set(m, "DataEntry", Unknown(DataEntry));
        SetI(m, "MinScale", 0);
        SetI(m, "MaxScale", 0);
        // The layer takes the map window's coordinate system, 0 without a window, and the
        // transformation is asked for from that system to itself.
        const qint32 cs = Legend && Legend->MapWindow ? Legend->MapWindow->LegendCSID() : 0;
        SetI(m, "CSID", cs);
        const ComPtr<IMRCSManager> csm = app && app->Kernel() ? app->Kernel()->csManager() : ComPtr<IMRCSManager>();
        Set(m, "Transformation", TransformationBetween(csm.get(), cs, cs));
        // Mode1 holds the kernel object here, not a mode; it is empty without a host or kernel.
        Set(m, "Mode1", app && app->Kernel() ? Unknown(ComPtr<IUnknown>(app->Kernel())) : OleVariant());
        return true;
    } catch (...) {
        MainEntry = {};
        return false;
    }
}
