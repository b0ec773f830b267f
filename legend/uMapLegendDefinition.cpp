// The look of a layer prescribed by the project definition of its table.
#include "legend/uMapLegend.h"

#include "legend/uLegendEntryValues.h"
#include "colour/uColorTransfers.h"
#include "outside/uMRFormixIntf.h"

#include "outside/uMRDataMgrIntf.h"
#include "platform/uComObj.h"
#include "platform/uSysUtils.h"
#include "project/uExpressionList.h"
#include "project/uMRProject.h"
#include "projectdef/uProjectDef.h"
#include "transfers/uSymbolLibs.h"
#include "transfers/uSymbolTransfers.h"

#include <QFileInfo>
#include <numbers>

using namespace legendentry;

namespace {

// Shows a translated message with one argument filled in. Without a host there is nobody to tell,
// and the call does nothing.
void Warn(ILegendHost *App, const char *Key, const QString &Argument)
{
    if (!App)
        return;
    const QString text = FormatMessage(App->GetLangText(QLatin1String(Key)), {Argument});
    App->ShowMsg(48, 0, text, App->GetLangText(QStringLiteral("txWarning"), QStringLiteral("Warning")), QString());
}

// A value that holds an object other than an expression handler is cleared first.
void ClearNonHandler(const ComPtr<IViewEntry> &Entry, const char *Name)
{
    // Plain values and handlers stay, so a handler from an earlier run survives and HandlerOf can
    // hand it on for reuse.
    const OleVariant value = Entry->getProperty(QLatin1String(Name));
    if (value.IsInterface() && !value.AsUnknown().query<IFormixHandler>())
        Set(Entry, Name, OleVariant::Null());
}

// The expression handler an entry's value already holds, else nil.
ComPtr<IFormixHandler> HandlerOf(const ComPtr<IViewEntry> &Entry, const char *Name)
{
    const OleVariant value = Entry->getProperty(QLatin1String(Name));
    return value.IsInterface() ? value.AsUnknown().query<IFormixHandler>() : ComPtr<IFormixHandler>();
}

// The callers treat the outcomes differently: ApplyQueriedValue warns on Failed but stays silent
// on NoExpression, while the descriptions only check for Ready.
enum class THandlerResult { NoExpression, Failed, Ready };

// Finds or adds the expression of a definition's text among the project's named expressions and aims a handler at
// the table with it: the handler the entry's value holds, else a new one. A handler whose expression does not parse
// against the table counts as failed. On success the handler carries the expression's ID.
THandlerResult PrepareHandler(ILegendHost *App, const ComPtr<IUnknown> &Data, const ComPtr<IViewEntry> &Entry,
                              const char *Name, const QString &Text, ComPtr<IFormixHandler> &Handler, bool ForTable)
{
    // A missing project or list ends as index -1, the same path as a text for which the list
    // returns no place. After that check both list and item can be used.
    TExpressionList_ *list = App->GetProject() ? App->GetProject()->Expressions1() : nullptr;
    const int index = list ? list->FindOrAddExpression(Text) : -1;
    if (index < 0)
        return THandlerResult::NoExpression;
    const TExpressionItem_ *item = list->GetItem(index);
    // A text that refers to a named expression is replaced by the expression stored under it;
    // other text goes to the handler as it stands.
    const QString expression = IsExpressionRef(Text) ? item->Expression : Text;
    // Handler goes into the prepare call already holding the entry's own handler, or null if there
    // is none, so an existing one can be aimed anew.
    Handler = HandlerOf(Entry, Name);
    const HRESULT prepared =
        ForTable
            ? PrepareFormixHandlerForTable(App->ProjectHost(), Data.query<ITSimpleFeatureTable>(), expression, Handler)
            : PrepareFormixHandlerForEntry(App->ProjectHost(), Data, expression, Handler);
    // The comparison is with S_OK itself, so another success code such as S_FALSE also counts as
    // failed.
    if (prepared != S_OK || !Handler)
        return THandlerResult::Failed;
    qint32 parsed = 0;
    if (SUCCEEDED(Handler->test(0, 0, parsed)) && parsed != 0)
        return THandlerResult::Failed;
    // The ID is set last, so a handler that was turned down above does not get the tag of this
    // expression.
    OleCheck(Handler->setTag(OleVariant(item->ID)));
    return THandlerResult::Ready;
}

// A value driven by a transfer and a query (colour, border colour, symbol, border symbol): clears a non-handler
// object, resolves the transfer by name and the expression, and writes mode, transfer and handler. False when the
// value was left as it was.
struct TQueriedValue {
    // Property names of one value on the entry, for example Mode1, Value1 and Transfer1 for the
    // colour, so that one routine serves all four kinds. MissingTransferKey is the message shown
    // when the transfer is not found.
    const char *Mode, *Value, *Transfer;
    const char *MissingTransferKey;
};

template<class TItem>
bool ApplyQueriedValue(ILegendHost *App, const ComPtr<IUnknown> &Data, const ComPtr<IViewEntry> &Entry,
                       const TQueriedValue &Names, const TItem *TransferItem, const QString &TransferName,
                       const QString &Query, qint32 Mode)
{
    ClearNonHandler(Entry, Names.Value);
    // Callers pass the result of ItemByName unchecked, so null means that no transfer has this
    // name. TransferName serves only the warning.
    if (!TransferItem) {
        Warn(App, Names.MissingTransferKey, TransferName);
        return false;
    }
    ComPtr<IFormixHandler> handler;
    // The handler must be ready before the first write below. Mode, transfer and value therefore
    // change together, and a failed query cannot leave a new mode beside an old transfer.
    switch (PrepareHandler(App, Data, Entry, Names.Value, Query, handler, false)) {
    case THandlerResult::NoExpression:
        return false;
    case THandlerResult::Failed:
        Warn(App, "msCreateQueryError", Query);
        return false;
    case THandlerResult::Ready:
        break;
    }
    SetI(Entry, Names.Mode, Mode);
    Set(Entry, Names.Transfer, Unknown(ComPtr<IUnknown>(TransferItem->Transfer)));
    Set(Entry, Names.Value, OleVariant::FromUnknown(ComPtr<IUnknown>(handler)));
    return true;
}

// Works for the colour, symbol and style lists alike, with the item type taken from the list. A
// null list and an unknown name both give nullptr.
template<class TList>
auto *ItemByName(TList *List, const QString &Name)
{
    const int index = List ? List->IndexOfName(Name) : -1;
    return index >= 0 ? List->GetItem(index) : nullptr;
}

// The library object of an open symbol or text-style library of that whole path, nil when it is not open.
ComPtr<ISymbolLibrary> OpenSymbolLibrary(ILegendHost *App, const QString &File)
{
    // A host without a symbol library list is treated like a library that is not open.
    const int index = App->SymbolLibs() ? App->SymbolLibs()->IndexOfFile(File) : -1;
    return index >= 0 ? GetSymLibLibrary(App->SymbolLibs()->GetItem(index)) : ComPtr<ISymbolLibrary>();
}
// Open is reported apart from the result, because a style library can be in the list and still
// yield no ISymbolLibrary. Callers can then tell "not open" from "open but without an object".
ComPtr<ISymbolLibrary> OpenStyleLibrary(ILegendHost *App, const QString &File, bool &Open)
{
    const int index = App->StyleLibs() ? App->StyleLibs()->IndexOfFile(File) : -1;
    Open = index >= 0;
    const ComPtr<ITTFTextStyleLibrary> library = Open ? GetStyleLibLibrary(App->StyleLibs()->GetItem(index))
                                                      : ComPtr<ITTFTextStyleLibrary>();
    return library ? ComPtr<IUnknown>(library).query<ISymbolLibrary>() : ComPtr<ISymbolLibrary>();
}

// The description entries the definition prescribes (the entries themselves are not created here).
void ApplyDefinedDescriptions(TMapLegendItem_ *Layer, ILegendHost *app, const TTableDef_ &Def,
                              const ComPtr<ITSimpleFeatureTable> &Data, const ComPtr<IViewEntry> &Entry)
{
    // Reached only from ApplyTableDefinition, when both colour and symbol are applied, the table
    // is not a text table and DescrCount is above 0.
    bool open = false;
    const ComPtr<ISymbolLibrary> library = OpenStyleLibrary(app, Def.DescrStyleLib, open);
    if (!open) {
        Warn(app, "msNotFoundStyleLibrary2", Def.DescrStyleLib);
        return;
    }
    // An open library without an object gives -1, as does a style that no standard transfer
    // covers. Either way the descriptions stay untouched, without a message.
    const int styleIndex =
        library ? app->StyleTransfers()->IndexOfStdTransferForSymbol(library.get(), 1, Def.DescrStyle) : -1;
    if (styleIndex < 0)
        return;
    const TSymbolTransfersItem *style = app->StyleTransfers()->GetItem(styleIndex);
    // The colour transfer of the descriptions: the first of the project's list, else the standard one.
    ComPtr<IUnknown> colourTransfer;
    if (app->ColorTransfers() && app->ColorTransfers()->Count() > 0)
        colourTransfer = ComPtr<IUnknown>(app->ColorTransfers()->GetItem(0)->Transfer);
    else
        colourTransfer = app->StdColorTransfer() ? ComPtr<IUnknown>(app->StdColorTransfer())
                                               : ComPtr<IUnknown>(app->DefaultColorTransfer());
    // entries and texts run in parallel: index i pairs a description entry with its text.
    const ComPtr<IViewEntry> entries[] = {Layer->DescriptionEntry, Layer->Description2Entry,
                                          Layer->Description3Entry};
    const QString *texts[] = {&Def.Description1, &Def.Description2, &Def.Description3};
    // Bounded by the three slots as well as by DescrCount: a count of 2 fills the first two
    // entries, and a count of 5 stops after the third.
    for (int i = 0; i < 3 && i < Def.DescrCount; ++i) {
        // A missing entry is skipped without ending the loop, so a later one is still filled.
        const ComPtr<IViewEntry> &d = entries[i];
        if (!d)
            continue;
        // The scale range is copied from the layer's own entry. ApplyTableDefinition writes the
        // defined scales there before it calls this function; called earlier, the descriptions
        // would take over the old range.
        Set(d, "MinScale", Entry->getProperty(QStringLiteral("MinScale")));
        Set(d, "MaxScale", Entry->getProperty(QStringLiteral("MaxScale")));
        SetI(d, "Shown", 1);
        // Only the first description has its shown state mirrored in the layer item.
        if (i == 0)
            Layer->DescriptionShown = true;
        SetI(d, "Mode4", smExpression);
        ClearNonHandler(d, "Value4");
        ComPtr<IFormixHandler> handler;
        // The last argument selects the table variant of the prepare call, unlike
        // ApplyQueriedValue, which prepares for the entry. PrepareHandler queries the table
        // interface back from the IUnknown passed here.
        if (PrepareHandler(app, ComPtr<IUnknown>(Data), d, "Value4", *texts[i], handler, true)
            == THandlerResult::Ready)
            Set(d, "Value4", OleVariant::FromUnknown(ComPtr<IUnknown>(handler)));
        // DescrShow 0 gives selection mode 0, 1 gives 4, and every other value gives 6.
        SetI(d, "SelectionMode", Def.DescrShow == 0 ? 0 : Def.DescrShow == 1 ? 4 : 6);
        Set(d, "Transfer1", Unknown(colourTransfer));
        SetI(d, "Mode1", smConstant);
        SetI(d, "Value1", Def.DescrColor);
        Set(d, "ColorFromSymbol", OleVariant(Def.DescrColorStyle != 0));
        Set(d, "Transparent", OleVariant(Def.DescrTrans));
        // The mode depends on whether the found style transfer is a standard one, so it must come
        // from the same item as Transfer2 below.
        SetI(d, "Mode2", ConstantSymbolMode(style->Standard));
        SetI(d, "Value2", Def.DescrStyle);
        Set(d, "Transfer2", Unknown(ComPtr<IUnknown>(style->Transfer)));
        SetI(d, "Mode6", TMapLegendItem_::DescriptionAlignment(Def.DescrPosition));
    }
}

} // namespace

qint32 TMapLegendItem_::DescriptionAlignment(qint32 Position)
{
    return DescrPositionToTextAlign(Position);
}

// Queried colours and symbols are written to the entry as soon as they are resolved. Constant ones
// are first collected in colour, symbol and library and written afterwards. The two flags limit
// only the main colour and symbol, and the descriptions, which need both; transparency, scales,
// borders and angle are applied on every call that finds a definition.
void TMapLegendItem_::ApplyTableDefinition(const ComPtr<ITSimpleFeatureTable> &Data, const ComPtr<IViewEntry> &Entry,
                                           bool ApplyColour, bool ApplySymbol)
{
    ILegendHost *app = Host();
    // The checks run from left to right, so the project is asked for its definition only once host
    // and project are known to exist.
    if (!Data || !Entry || !app || !app->GetProject() || !app->GetProject()->ProjectDef)
        return;
    const TProjectDef_ &project = *app->GetProject()->ProjectDef;
    const auto db = Data->database();
    // Definitions are looked up by bare file name, without the folder, together with table name
    // and geometry type. A table without a database searches with an empty file name.
    const QString file = db ? QFileInfo(db->itemPath()).fileName() : QString();
    const QString tableName = Data->name();
    const TTableDef_ *def = project.FindTableDef(file, tableName, Data->geometryType());
    if (!def)
        return;
    const ComPtr<IUnknown> data(Data);
    // -1 and an empty library mean "nothing constant to write". They stay that way when the
    // definition uses a query or prescribes nothing, and the block further down is then skipped.
    qint32 colour = -1, symbol = -1;
    QString library;

    // Colour
    if (ApplyColour) {
        // 1 prescribes a constant colour, 2 a transfer with a query. Other values leave the
        // entry's colour alone.
        if (def->ViewColorByDef == 1) {
            colour = def->Color;
        } else if (def->ViewColorByDef == 2) {
            // item may be null here. The mode is then worked out with false and never used,
            // because ApplyQueriedValue warns and returns before writing.
            const TColorTransferItem *item = ItemByName(app->ColorTransfers(), def->ColorTransfer);
            // A protected or a standard transfer maps colour codes; any other one gives colours of its own.
            const qint32 mode = ExpressionSourceMode(item && (item->Protected || item->Standard));
            // The flag changes only when the queried colour was really written; after a failure
            // the entry keeps its earlier setting.
            if (ApplyQueriedValue(app, data, Entry, {"Mode1", "Value1", "Transfer1", "msNotFoundColorTransfer"}, item,
                                  def->ColorTransfer, def->QueryC, mode))
                Set(Entry, "ColorFromSymbol", OleVariant(false));
        }
    }

    // Symbol (a text style for text tables)
    if (ApplySymbol) {
        if (def->ViewSymbolByDef == 1) {
            // The empty string and the -1 passed here are the fallbacks for a table without an
            // entry. The test on symbol and library below relies on them.
            library = project.GetTableSymbolLibrary(file, tableName, def->Geometry, QString());
            symbol = project.GetTableSymbol(file, tableName, def->Geometry, -1);
        } else if (def->ViewSymbolByDef == 2) {
            // Text tables look in the style transfers and take QueryS as a plain value with a
            // column mode. Other tables look in the symbol transfers and turn QueryS into an
            // expression handler.
            if (def->Text) {
                ClearNonHandler(Entry, "Value2");
                const TSymbolTransfersItem *item = ItemByName(app->StyleTransfers(), def->SymbolTransfer);
                if (!item) {
                    Warn(app, "msNotFoundStyleTransfer", def->SymbolTransfer);
                } else {
                    // This branch writes the properties itself, since ApplyQueriedValue would put
                    // a handler into Value2 where the query text is wanted.
                    SetI(Entry, "Mode2", ColumnSourceMode(item->Standard));
                    Set(Entry, "Value2", OleVariant(def->QueryS));
                    Set(Entry, "Value6", OleVariant(false));
                    Set(Entry, "Transfer2", Unknown(ComPtr<IUnknown>(item->Transfer)));
                }
            } else {
                // A queried symbol brings its own colour only if the definition leaves the colour
                // open (ViewColorByDef 0); otherwise the prescribed colour keeps precedence.
                const TSymbolTransfersItem *item = ItemByName(app->SymbolTransfers(), def->SymbolTransfer);
                if (ApplyQueriedValue(app, data, Entry, {"Mode2", "Value2", "Transfer2", "msNotFoundSymbolTransfer"},
                                      item, def->SymbolTransfer, def->QueryS, ExpressionSourceMode(item && item->Standard))
                    && def->ViewColorByDef == 0)
                    Set(Entry, "ColorFromSymbol", OleVariant(true));
            }
        }
    }

    // Constant colour and the defined symbol
    if (colour >= 0) {
        // Colour 0 is a valid constant, which is why the test is for 0 and above and not for
        // nonzero.
        SetI(Entry, "Mode1", smConstant);
        SetI(Entry, "Value1", colour);
        Set(Entry, "ColorFromSymbol", OleVariant(false));
    }
    // Both parts are needed: a symbol number means nothing without the library it belongs to.
    if (symbol >= 0 && !library.isEmpty()) {
        const bool text = Data->isTextTable();
        bool open = false;
        ComPtr<ISymbolLibrary> object;
        if (text) {
            object = OpenStyleLibrary(app, library, open);
        } else {
            object = OpenSymbolLibrary(app, library);
            // A symbol library counts as open only if it gave an object. A style library may be
            // open without one; it then goes on with index -1 and ends in the warning, whereas a
            // symbol library without an object is passed over silently.
            open = bool(object);
        }
        if (open) {
            TSymbolTransfersList *transfers = text ? app->StyleTransfers() : app->SymbolTransfers();
            // The entry's own geometry type narrows the search to transfers for that kind of
            // symbol.
            const qint32 kind = Entry->getProperty(QStringLiteral("GeometryType")).AsInteger();
            const int index = object ? transfers->IndexOfStdTransferForSymbol(object.get(), kind, symbol) : -1;
            if (index < 0) {
                Warn(app, "msNotFoundSymbolInTrf2", QString::number(symbol));
            } else {
                SetI(Entry, "Mode2", smConstant);
                SetI(Entry, "Value2", symbol);
                Set(Entry, "Transfer2", Unknown(ComPtr<IUnknown>(transfers->GetItem(index)->Transfer)));
                // With ViewColorByDef 0 the constant colour block was skipped and the symbol now
                // decides the colour. With ViewColorByDef 1 the false written there must stand, so
                // this line does not touch it.
                if (!text && def->ViewColorByDef == 0)
                    Set(Entry, "ColorFromSymbol", OleVariant(true));
            }
        }
    }

    // Always
    SetI(Entry, "Transparency", def->Transparency);
    SetI(Entry, "MinScale", def->MinScale);
    SetI(Entry, "MaxScale", def->MaxScale);
    SetI(Entry, "Locatable", def->Snappable ? 1 : 0);
    // The layer item keeps its own copy of the flag, so it must change together with the entry's
    // property.
    Locatable = def->Snappable;

    // Borders of areas
    if (def->Geometry == 3 || def->Geometry == 6) {
        // The border symbol is first reset to the constant -1. That value remains if ShowBorder is
        // off, or if no border symbol is prescribed or found; the branches below overwrite it on
        // success.
        SetI(Entry, "Mode4", smConstant);
        SetI(Entry, "Value4", -1);
        if (def->ShowBorder) {
            // The border colour follows the same codes as the main colour: 1 writes a constant, 2
            // resolves a transfer and a query.
            if (def->ViewBorderColorByDef == 1) {
                SetI(Entry, "Mode3", smConstant);
                SetI(Entry, "Value3", def->BorderColor);
            } else if (def->ViewBorderColorByDef == 2) {
                const TColorTransferItem *item = ItemByName(app->ColorTransfers(), def->BorderColorTrf);
                if (ApplyQueriedValue(app, data, Entry, {"Mode3", "Value3", "Transfer3", "msNotFoundColorTransfer"},
                                      item, def->BorderColorTrf, def->BorderColorQuery,
                                      ExpressionSourceMode(item && (item->Protected || item->Standard))))
                    Set(Entry, "ColorFromSymbol", OleVariant(false));
            }
            if (def->ViewBorderSymbolByDef == 1) {
                const QString borderLibrary = project.GetBorderSymbolLibrary(file, tableName, QString());
                const qint32 borderSymbol = project.GetBorderSymbol(file, tableName, -1);
                // The library is searched only if both a name and a symbol number are defined. One
                // that is not open is skipped without a message, and Value4 stays -1.
                const ComPtr<ISymbolLibrary> object =
                    !borderLibrary.isEmpty() && borderSymbol >= 0 ? OpenSymbolLibrary(app, borderLibrary)
                                                                   : ComPtr<ISymbolLibrary>();
                if (object) {
                    // Borders search with the fixed kind 2, while the main symbol searches with
                    // the entry's geometry type.
                    const int index =
                        app->SymbolTransfers()->IndexOfStdTransferForSymbol(object.get(), 2, borderSymbol);
                    if (index < 0) {
                        Warn(app, "msNotFoundSymbolInTrf2", QString::number(borderSymbol));
                    } else {
                        const TSymbolTransfersItem *item = app->SymbolTransfers()->GetItem(index);
                        SetI(Entry, "Mode4", ConstantSymbolMode(item->Standard));
                        SetI(Entry, "Value4", borderSymbol);
                        Set(Entry, "Transfer4", Unknown(ComPtr<IUnknown>(item->Transfer)));
                    }
                }
            } else if (def->ViewBorderSymbolByDef == 2) {
                // Value4 was set to -1 above, so no earlier handler is left to reuse and
                // PrepareHandler starts with an empty one.
                const TSymbolTransfersItem *item = ItemByName(app->SymbolTransfers(), def->BorderSymbolTrf);
                ApplyQueriedValue(app, data, Entry, {"Mode4", "Value4", "Transfer4", "msNotFoundSymbolTransfer"}, item,
                                  def->BorderSymbolTrf, def->BorderSymbolQuery,
                                  ExpressionSourceMode(item && item->Standard));
            }
        }
    }

    // Angle of points and texts
    if (def->Text || def->Geometry == 1 || def->Geometry == 4) {
        // The angle lives in Mode3 and Value3, which the border colour uses for areas. The
        // geometry codes tested here (1 and 4) do not overlap with those above (3 and 6).
        if (def->AngleKind == 0) {
            SetI(Entry, "Mode3", smColumn);
            // In column mode the value holds a column name: the fixed _ANGLE here, the defined
            // AngleDB for kind 2.
            Set(Entry, "Value3", OleVariant(QStringLiteral("_ANGLE")));
        } else if (def->AngleKind == 1) {
            // The unit decides how the defined angle is converted. An Angle of 90 is written as
            // about 1.571 for unit 0, as 90 for unit 1 and as about 1.414 for unit 2.
            const qint32 unit = app->AngleUnit();
            if (unit == 0)
                Set(Entry, "Value3", OleVariant(def->Angle * std::numbers::pi / 180));
            else if (unit == 1)
                Set(Entry, "Value3", OleVariant(def->Angle));
            else if (unit == 2)
                Set(Entry, "Value3", OleVariant(def->Angle * std::numbers::pi / 200));
            SetI(Entry, "Mode3", smConstant);
        } else if (def->AngleKind == 2) {
            SetI(Entry, "Mode3", smColumn);
            Set(Entry, "Value3", OleVariant(def->AngleDB));
        }
    }

    // Descriptions
    if (ApplyColour && ApplySymbol && !def->Text && def->DescrCount > 0)
        ApplyDefinedDescriptions(this, app, *def, Data, Entry);
}
