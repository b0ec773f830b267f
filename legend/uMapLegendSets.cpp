// The view option sets of a layer: client programs set a layer's look in one call, one set of integers per group
// (view, colour, symbol, line extras or area border, selection, descriptions). Each applier checks its set first;
// a set it cannot use changes nothing.
#include "legend/uMapLegend.h"

#include "legend/uLegendEntryValues.h"
#include "colour/uColorTransfers.h"
#include "foundation/uNodes.h"
#include "outside/uMRDataMgrIntf.h"
#include "outside/uMRFormixIntf.h"
#include "project/uExpressionList.h"
#include "project/uMRProject.h"
#include "transfers/uSymbolTransfers.h"

using namespace legendentry;

namespace {

// Only the two 32-bit integer types count. A 16-bit, floating-point or text variant makes ReadSet
// refuse the whole set; it is not converted.
bool IsIntegerType(quint16 Type)
{
    return Type == varInteger || Type == varLongWord;
}

// An unsigned value keeps its bit pattern, so the negative "leave as it is" values get through as
// well: 0xFFFFFFFF arrives as -1.
qint32 ToInt(const OleVariant &Value)
{
    return Value.BaseType() == varLongWord ? qint32(Value.AsLongWord()) : Value.AsInteger();
}

// The integers of a set: one integer or a one-dimensional array of 32-bit integers. False for any other variant.
bool ReadSet(const OleVariant &Set, QList<qint32> &Values, bool &IsArray)
{
    Values.clear();
    IsArray = Set.IsArray();
    if (!IsArray) {
        if (!IsIntegerType(Set.VType()))
            return false;
        Values << ToInt(Set);
        return true;
    }
    // The element type is tested once for the whole array, so an array of variants is refused even
    // when each of them holds an integer.
    if (!IsIntegerType(Set.ElementType()))
        return false;
    // The loop follows the array's own bounds: an array declared 1..6 still becomes Values[0] to
    // Values[5]. An empty array gives true with an empty list, so callers must check the size
    // before they index.
    for (qint32 i = Set.LowBound(); i <= Set.HighBound(); ++i)
        Values << ToInt(Set.GetElement(i));
    return true;
}

// An array set of at least Count elements.
bool ReadArray(const OleVariant &Set, QList<qint32> &Values, int Count)
{
    // A single integer is refused here whatever Count is, even 0. Surplus elements are accepted.
    bool isArray = false;
    return ReadSet(Set, Values, isArray) && isArray && Values.size() >= Count;
}

// Writes to an entry the layer may lack (a layer without data has none): nothing without one.
void SetIfEntry(const ComPtr<IViewEntry> &Entry, const char *Name, const OleVariant &Value)
{
    if (Entry)
        OleCheck(Entry->setProperty(QLatin1String(Name), Value));
}

void SetIntIfEntry(const ComPtr<IViewEntry> &Entry, const char *Name, qint32 Value)
{
    SetIfEntry(Entry, Name, OleVariant(Value));
}

// The application's standard item of a list: the item at its list index, else the first standard item, else the
// list's default.
template<class TList> auto StandardItem(TList *List, qint32 Index) -> decltype(List->GetItem(0))
{
    if (!List)
        return nullptr;
    // An index of -1 or past the end is no error: with four items, 3 returns the last one and 4
    // goes on to the search by flag.
    if (Index >= 0 && Index < List->Count())
        return List->GetItem(Index);
    for (int i = 0; i < List->Count(); ++i)
        if (List->GetItem(i)->Standard)
            return List->GetItem(i);
    return List->DefaultItem();
}

ComPtr<IUnknown> StandardColour(ILegendHost *App)
{
    const auto *item = App ? StandardItem(App->ColorTransfers(), App->StdColorTransferIndex()) : nullptr;
    return item ? ComPtr<IUnknown>(item->Transfer) : ComPtr<IUnknown>();
}

const TSymbolTransfersItem *StandardSymbols(ILegendHost *App)
{
    return App ? StandardItem(App->SymbolTransfers(), App->StdSymbolTransferIndex()) : nullptr;
}

// True when Number is among the values of the transfer item's rendered symbols of that geometry kind.
bool Renders(const TSymbolTransfersItem *Item, qint32 Kind, qint32 Number)
{
    const TSymbolTransferDraw *draw = Item ? Item->GetDraw(Kind) : nullptr;
    if (!draw)
        return false;
    for (int i = 0; i < draw->GetCount(); ++i) {
        const OleVariant v = draw->GetItemValue(i);
        if (v.IsNumeric() && v.AsInteger() == Number)
            return true;
    }
    return false;
}

// The symbol or style transfer an element chooses: -2 the list's default, -1 the application's standard, 0 or more
// that index. Below -2 nothing is chosen (Keep). Ok false for an index outside the list.
ComPtr<IUnknown> ChooseTransfer(TSymbolTransfersList *List, qint32 StdIndex, qint32 Element, bool &Keep, bool &Ok)
{
    // Callers look at Ok first, then at Keep: the empty pointer that comes with Keep means the
    // entry's transfer stays, not that it is cleared.
    Keep = Element < -2;
    Ok = true;
    if (Keep || !List)
        return {};
    const TSymbolTransfersItem *item = nullptr;
    if (Element == -2)
        item = List->DefaultItem();
    else if (Element == -1)
        item = StandardItem(List, StdIndex);
    else if (Element < List->Count())
        item = List->GetItem(Element);
    // An item without a transfer counts as not there, like an index past the end: in a list of 4,
    // element 4 leaves item null and Ok false.
    Ok = item && item->Transfer;
    return Ok ? ComPtr<IUnknown>(item->Transfer) : ComPtr<IUnknown>();
}

const TSymbolTransfersItem *ItemOfTransfer(TSymbolTransfersList *List, const OleVariant &Transfer)
{
    if (!List || !Transfer.IsInterface())
        return nullptr;
    const int index = List->IndexOfTransfer(Transfer.AsUnknown());
    return index >= 0 ? List->GetItem(index) : nullptr;
}

bool IsStandardItem(const TSymbolTransfersItem *Item)
{
    return Item && (Item->GetFlags() & TRF_STANDARD);
}

} // namespace

// Takes at least six integers: shown, locatable, minimum scale, maximum scale, preview window,
// transparency. A negative element leaves its property alone. {1, -1, 500, 10000, -1, 30} shows
// the layer, sets the scale range and transparency 30, and keeps the other two settings.
HRESULT TMapLegendItem_::SetViewSet(const OleVariant &ViewSet)
{
    QList<qint32> v;
    if (!MainEntry || !ReadArray(ViewSet, v, 6))
        return E_INVALIDARG;
    try {
        if (v[0] >= 0) {
            const bool shown = v[0] > 0;
            SetIntIfEntry(MainEntry, "Shown", shown ? 1 : 0);
            // The node's check mark shows what the map draws.
            NodeChecked = shown;
            if (Node)
                Node->SetChecked(shown);
        }
        if (v[1] >= 0)
            SetLocatable(v[1] > 0);
        if (v[2] >= 0)
            SetIntIfEntry(MainEntry, "MinScale", v[2]);
        if (v[3] >= 0)
            SetIntIfEntry(MainEntry, "MaxScale", v[3]);
        if (v[4] >= 0)
            SetShowInPreviewWindow(v[4] > 0);
        // A value above 100 is passed over without refusing the rest of the set. All three entries
        // get it, so that selected and unselected objects stay in step with the layer.
        if (v[5] >= 0 && v[5] <= 100)
            for (const ComPtr<IViewEntry> &e : {MainEntry, SelectEntry, UnSelectEntry})
                SetIntIfEntry(e, "Transparency", v[5]);
        SaveViewEntryCopy();
        return S_OK;
    } catch (...) {
        // Elements applied before the failing write keep their new values; nothing is rolled back
        // here.
        return E_UNEXPECTED;
    }
}

// Takes a colour alone, or an array of a colour and a flag for ColorFromSymbol. {255, 0} sets
// colour 255 and turns ColorFromSymbol off; the plain integer 255 sets the colour and leaves that
// property alone.
HRESULT TMapLegendItem_::SetColorSet(const OleVariant &ColorSet)
{
    QList<qint32> v;
    bool isArray = false;
    if (!MainEntry || !ReadSet(ColorSet, v, isArray) || (isArray && v.size() < 2))
        return E_INVALIDARG;
    try {
        const qint32 colour = v[0];
        const qint32 flag = isArray ? v[1] : -1;
        const qint32 kind = IntOf(MainEntry, "Kind");
        if (kind == VIEWKIND_VECTOR) {
            // Value1 can also hold a column name, so the mode must say constant for the number to
            // count as a colour.
            SetIntIfEntry(MainEntry, "Mode1", smConstant);
            SetIntIfEntry(MainEntry, "Value1", colour);
            if (flag >= 0)
                SetIfEntry(MainEntry, "ColorFromSymbol", OleVariant(flag != 0));
        } else if (kind == VIEWKIND_GRID) {
            SetIntIfEntry(MainEntry, "Mode1", smConstant);
            SetIntIfEntry(MainEntry, "Value1", colour);
        } else {
            return S_FALSE;
        }
        SaveViewEntryCopy();
        RefreshNode(true, true);
        return S_OK;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

// Sets a constant symbol, provided the entry's present Transfer2 can render it. The transfer is
// looked up in the application's list to reach its item, so one from elsewhere gives false, which
// SetSymbolSet reports as S_FALSE.
bool TMapLegendItem_::ApplySymbolNumber(qint32 Number)
{
    try {
        ILegendHost *app = Host();
        const TSymbolTransfersItem *item = app ? ItemOfTransfer(app->SymbolTransfers(), Get(MainEntry, "Transfer2"))
                                               : nullptr;
        if (!item)
            return false;
        SetIntIfEntry(MainEntry, "Mode2", ConstantSymbolMode(IsStandardItem(item)));
        const qint32 geometry = IntOf(MainEntry, "GeometryType");
        // Geometry codes come in pairs: 1 and 4 are points, 2 and 5 lines, 3 and 6 areas. Code 5
        // thus searches the symbols of kind 2. Any other code returns true without a number being
        // written.
        qint32 kind = 0;
        if (geometry == 1 || geometry == 4)
            kind = 1;
        else if (geometry == 2 || geometry == 5)
            kind = 2;
        else if (geometry == 3 || geometry == 6)
            kind = 3;
        else
            return true;
        if (!Renders(item, kind, Number))
            return false;
        SetIntIfEntry(MainEntry, "Value2", Number);
        return true;
    } catch (...) {
        return false;
    }
}

// Takes a symbol number alone, or an array of symbol number, transfer and transparency. {7, -3, 1}
// asks for symbol 7, keeps the transfer and turns Transparent on.
HRESULT TMapLegendItem_::SetSymbolSet(const OleVariant &SymbolSet)
{
    QList<qint32> v;
    bool isArray = false;
    if (!MainEntry || !ReadSet(SymbolSet, v, isArray) || (isArray && v.size() < 3))
        return E_INVALIDARG;
    try {
        if (IntOf(MainEntry, "Kind") != VIEWKIND_VECTOR)
            return S_FALSE;
        ILegendHost *app = Host();
        if (!isArray) {
            if (v[0] <= -1)
                return S_FALSE;
            if (!ApplySymbolNumber(v[0]))
                return S_FALSE;
        } else {
            bool keep = true, ok = true;
            const ComPtr<IUnknown> transfer =
                ChooseTransfer(app ? app->SymbolTransfers() : nullptr, app ? app->StdSymbolTransferIndex() : -1,
                               v[1], keep, ok);
            if (!ok)
                return E_INVALIDARG; // a transfer that is not there changes nothing
            if (v[0] >= 0 && !ApplySymbolNumber(v[0]))
                return S_FALSE;
            if (!keep)
                SetIfEntry(MainEntry, "Transfer2", Unknown(transfer));
            if (v[2] >= 0)
                SetIfEntry(MainEntry, "Transparent", OleVariant(v[2] > 0));
        }
        SaveViewEntryCopy();
        RefreshNode(true, true);
        return S_OK;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

HRESULT TMapLegendItem_::SetOtherSet(const OleVariant &OtherSet)
{
    QList<qint32> v;
    // Count 0 accepts an array of any length, because the size needed depends on the geometry read
    // below: exactly eight for lines, six or more for areas.
    if (!MainEntry || !ReadArray(OtherSet, v, 0))
        return E_INVALIDARG;
    try {
        if (IntOf(MainEntry, "Kind") != VIEWKIND_VECTOR)
            return S_FALSE;
        ILegendHost *app = Host();
        const TSymbolTransfersItem *standard = StandardSymbols(app);
        const qint32 geometry = IntOf(MainEntry, "GeometryType");
        // Elements for lines: show, colour and symbol of the free tails (0 to 2), the same for the
        // vertexes (3 to 5), then show and colour of the direction lines (6 and 7).
        if (geometry == 2 || geometry == 5) {
            if (v.size() != 8)
                return E_INVALIDARG;
            // Mode3 is a bit field here: 1 free tails, 2 direction lines, 4 vertexes. Starting
            // from the present bits lets a negative element keep its state. With 5 in the entry,
            // v[0] = 0, v[3] = -1 and v[6] = 1 clear bit 1, keep bit 4 and add bit 2, which gives
            // 6.
            qint32 bits = IntOf(MainEntry, "Mode3");
            const auto apply = [&](qint32 Element, qint32 Bit) {
                if (Element > 0)
                    bits |= Bit;
                else if (Element == 0)
                    bits &= ~Bit;
            };
            apply(v[0], 1);
            apply(v[3], 4);
            apply(v[6], 2);
            SetIntIfEntry(MainEntry, "Mode3", bits);
            SetIfEntry(MainEntry, "Transfer3", Unknown(StandardColour(app)));
            SetIfEntry(MainEntry, "Transfer4",
                       Unknown(standard ? ComPtr<IUnknown>(standard->Transfer) : ComPtr<IUnknown>()));
            // Colour and symbol are written whenever the bit is on after the merge, also when a
            // negative show element merely kept it on. The set must carry usable values even then.
            if (bits & 1) {
                SetIntIfEntry(MainEntry, "Value3", v[1]);
                // Mode4 holds the free tails' symbol number, not a mode. A number the standard
                // point symbols do not render is replaced by 1.
                SetIntIfEntry(MainEntry, "Mode4", Renders(standard, 1, v[2]) ? v[2] : 1);
            }
            if (bits & 4) {
                SetIntIfEntry(MainEntry, "Value5", v[4]);
                SetIntIfEntry(MainEntry, "Value6", Renders(standard, 1, v[5]) ? v[5] : 1);
            }
            if (bits & 2)
                SetIntIfEntry(MainEntry, "Value4", v[7]);
        } else if (geometry == 3 || geometry == 6) {
            // Elements for areas: show, colour and symbol of the border, then show, colour and
            // symbol for Value5 and Value6.
            if (v.size() < 6)
                return E_INVALIDARG;
            // A border symbol of -1 means no border, so switching it off leaves the colour in
            // Value3 untouched. A negative v[0] skips the border altogether.
            if (v[0] == 0) {
                SetIntIfEntry(MainEntry, "Mode4", smConstant);
                SetIntIfEntry(MainEntry, "Value4", -1);
            } else if (v[0] > 0) {
                SetIntIfEntry(MainEntry, "Mode3", smConstant);
                SetIntIfEntry(MainEntry, "Value3", v[1]);
                if (const TSymbolTransfersItem *item =
                        app ? ItemOfTransfer(app->SymbolTransfers(), Get(MainEntry, "Transfer2")) : nullptr) {
                    SetIntIfEntry(MainEntry, "Mode4", ConstantSymbolMode(IsStandardItem(item)));
                    // The border is drawn with line symbols, hence kind 2 although the layer has
                    // areas. An unknown number leaves the old border symbol in place.
                    if (Renders(item, 2, v[2]))
                        SetIntIfEntry(MainEntry, "Value4", v[2]);
                }
            }
            if (v[3] == 0) {
                SetIntIfEntry(MainEntry, "Value6", -1);
            } else {
                SetIntIfEntry(MainEntry, "Value5", v[4]);
                if (Renders(standard, 1, v[5]))
                    SetIntIfEntry(MainEntry, "Value6", v[5]);
            }
        } else {
            return S_FALSE;
        }
        SaveViewEntryCopy();
        RefreshNode(true, true);
        return S_OK;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

// A single integer picks a simple mode. The array of nine holds the mode, then colour, symbol,
// use-colour and use-symbol for the selected objects (1 to 4) and the same four for the unselected
// ones (5 to 8).
HRESULT TMapLegendItem_::SetSelSet(const OleVariant &SelSet)
{
    QList<qint32> v;
    bool isArray = false;
    if (!MainEntry || !ReadSet(SelSet, v, isArray))
        return E_INVALIDARG;
    try {
        if (!isArray) {
            // The single values 0, 1 and 2 become the modes 0, 4 and 6, which have no linked
            // entry, so the link is cleared.
            SetIfEntry(MainEntry, "SelectionEntry", OleVariant());
            if (v[0] == 0)
                SetIntIfEntry(MainEntry, "SelectionMode", 0);
            else if (v[0] == 1)
                SetIntIfEntry(MainEntry, "SelectionMode", 4);
            else if (v[0] == 2)
                SetIntIfEntry(MainEntry, "SelectionMode", 6);
            SaveViewEntryCopy();
            return S_OK;
        }
        // A wrong count or a mode outside 0..7 changes nothing.
        if (v.size() != 9 || v[0] < 0 || v[0] > 7)
            return E_INVALIDARG;
        ILegendHost *app = Host();
        if (SelectEntry) {
            // Both entries start from the main entry's display, so that what the set does not
            // mention follows the layer.
            CopyViewEntryDisplay(MainEntry, SelectEntry);
            SetIntIfEntry(SelectEntry, "SelectionMode", 4);
        }
        if (UnSelectEntry) {
            CopyViewEntryDisplay(MainEntry, UnSelectEntry);
            SetIntIfEntry(UnSelectEntry, "SelectionMode", 6);
        }
        const qint32 m = v[0];
        SetIntIfEntry(MainEntry, "SelectionMode", m);
        // The mode is read back, so the link follows what the entry holds, not what was asked for.
        const qint32 read = IntOf(MainEntry, "SelectionMode");
        const auto link = [&](const ComPtr<IViewEntry> &Entry) {
            SetIfEntry(MainEntry, "SelectionEntry", Unknown(ComPtr<IUnknown>(Entry)));
        };
        if (read == 1 || read == 3) {
            link(SelectEntry);
        } else if (read == 2 || read == 5) {
            link(UnSelectEntry);
        } else if (read == 7) {
            // Mode 7 is stored in the entry as 1; the lowest bit of Supplement, set below, then
            // tells the two apart.
            SetIntIfEntry(MainEntry, "SelectionMode", 1);
            link(SelectEntry);
        } else {
            link({});
        }
        // Supplement is rebuilt as bits: 1 for mode 7, 2 and 4 for a selected colour and symbol
        // that follow the main entry, 8 and 16 for the unselected ones. Mode 7 with v[4] and v[7]
        // zero and v[3] and v[8] nonzero gives 1 + 4 + 8 = 13. This must precede the calls below,
        // which add their bits.
        Supplement = m == 7 ? 1 : 0;
        const ComPtr<IUnknown> stdSymbols = [&] {
            const TSymbolTransfersItem *item = StandardSymbols(app);
            return item ? ComPtr<IUnknown>(item->Transfer) : ComPtr<IUnknown>();
        }();
        const ComPtr<IUnknown> stdColours = StandardColour(app);
        // A nonzero Use gives the entry a constant symbol of the standard transfer. Zero copies
        // mode, value and transfer from the main entry together, since a value is read through its
        // transfer, and notes that in Supplement.
        const auto symbol = [&](const ComPtr<IViewEntry> &Entry, qint32 Use, qint32 Value, qint32 Bit) {
            if (!Entry)
                return;
            if (Use != 0) {
                SetIntIfEntry(Entry, "Mode2", smConstant);
                SetIntIfEntry(Entry, "Value2", Value);
                SetIfEntry(Entry, "Transfer2", Unknown(stdSymbols));
            } else {
                for (const char *name : {"Mode2", "Value2", "Transfer2"})
                    SetIfEntry(Entry, name, Get(MainEntry, name));
                Supplement |= Bit;
            }
        };
        // Works like the symbol part, but an own colour also needs ColorFromSymbol off.
        const auto colour = [&](const ComPtr<IViewEntry> &Entry, qint32 Use, qint32 Value, qint32 Bit) {
            if (!Entry)
                return;
            if (Use != 0) {
                SetIntIfEntry(Entry, "Mode1", smConstant);
                SetIntIfEntry(Entry, "Value1", Value);
                SetIfEntry(Entry, "ColorFromSymbol", OleVariant(false));
                SetIfEntry(Entry, "Transfer1", Unknown(stdColours));
            } else {
                for (const char *name : {"Mode1", "Value1", "ColorFromSymbol", "Transfer1"})
                    SetIfEntry(Entry, name, Get(MainEntry, name));
                Supplement |= Bit;
            }
        };
        symbol(SelectEntry, v[4], v[2], 4);
        symbol(UnSelectEntry, v[8], v[6], 16);
        colour(SelectEntry, v[3], v[1], 2);
        colour(UnSelectEntry, v[7], v[5], 8);
        SaveViewEntryCopy();
        return S_OK;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

// The ten integers are show mode, text modes of the three descriptions (1 to 3), colour, colour
// from symbol, style transfer, style number, alignment and transparency. Texts and style transfer
// are examined before the first write, so a refusal leaves the entries untouched.
HRESULT TMapLegendItem_::SetDescrSet(const OleVariant &DescrSet, const OleVariant &Descrs)
{
    QList<qint32> v;
    if (!MainEntry || !DescriptionEntry || !ReadArray(DescrSet, v, 10))
        return E_INVALIDARG;
    QStringList texts;
    const bool textArray = Descrs.IsArray();
    if (Descrs.IsString())
        texts << Descrs.AsString();
    else if (textArray && (Descrs.ElementType() == varOleStr || Descrs.ElementType() == varVariant))
        for (qint32 i = Descrs.LowBound(); i <= Descrs.HighBound(); ++i) {
            const OleVariant t = Descrs.GetElement(i);
            if (!t.IsString())
                return E_INVALIDARG;
            texts << t.AsString();
        }
    else
        return E_INVALIDARG;
    ILegendHost *app = Host();
    bool keepStyle = true, styleOk = true;
    const ComPtr<IUnknown> style = ChooseTransfer(app ? app->StyleTransfers() : nullptr,
                                                  app ? app->StdStyleTransferIndex() : -1, v[6], keepStyle, styleOk);
    if (!styleOk)
        return E_INVALIDARG; // a transfer that is not there changes nothing
    try {
        QList<ComPtr<IViewEntry>> entries;
        for (const ComPtr<IViewEntry> &e : {DescriptionEntry, Description2Entry, Description3Entry})
            if (e)
                entries << e;
        const auto all = [&](const char *Name, const OleVariant &Value) {
            for (const ComPtr<IViewEntry> &e : entries)
                SetIfEntry(e, Name, Value);
        };
        all("MinScale", Get(MainEntry, "MinScale"));
        all("MaxScale", Get(MainEntry, "MaxScale"));
        // 0 hides all descriptions. 1, 2 and 3 show the first one and give them all selection mode
        // 0, 4 or 6: for v[0] = 2, modes[1] is 4. Any other value keeps the present state.
        if (v[0] == 0) {
            all("Shown", OleVariant(qint32(0)));
            DescriptionShown = false;
        } else if (v[0] >= 1 && v[0] <= 3) {
            SetIntIfEntry(DescriptionEntry, "Shown", 1);
            const qint32 modes[] = {0, 4, 6};
            all("SelectionMode", OleVariant(modes[v[0] - 1]));
            DescriptionShown = true;
        }
        const bool shown1 = IntOf(DescriptionEntry, "Shown") != 0;
        bool shown2 = false;
        // Each further description depends on the one before it: v[2] = 0 hides the second and,
        // whatever v[3] says, the third.
        if (Description2Entry) {
            shown2 = shown1 && v[2] > 0;
            SetIntIfEntry(Description2Entry, "Shown", shown2 ? 1 : 0);
        }
        if (Description3Entry)
            SetIntIfEntry(Description3Entry, "Shown", shown2 && v[3] > 0 ? 1 : 0);
        if (v[4] >= 0) {
            all("Mode1", OleVariant(qint32(smConstant)));
            all("Value1", OleVariant(v[4]));
        }
        if (v[5] >= 0)
            all("ColorFromSymbol", OleVariant(v[5] > 0));
        if (!keepStyle)
            all("Transfer2", Unknown(style));
        // The number is checked against the Transfer2 the first description holds now, so this
        // must stay after the write of the new style above.
        if (v[7] >= 0)
            if (const TSymbolTransfersItem *item =
                    app ? ItemOfTransfer(app->StyleTransfers(), Get(DescriptionEntry, "Transfer2")) : nullptr;
                item && Renders(item, 1, v[7])) {
                all("Mode2", OleVariant(qint32(ConstantSymbolMode(IsStandardItem(item)))));
                all("Value2", OleVariant(v[7]));
            }
        if (v[8] >= 0 && v[8] <= 8)
            all("Mode6", OleVariant(DescriptionAlignment(v[8])));
        if (v[9] >= 0)
            all("Transparent", OleVariant(v[9] > 0));

        // Writes a text and says how to read it: 1 as a constant, 2 as a column name, 3 as an
        // expression. Any other mode leaves Mode4 alone.
        const auto text = [&](const ComPtr<IViewEntry> &Entry, const QString &Text, qint32 Mode) {
            if (!Entry)
                return;
            SetIfEntry(Entry, "Value4", OleVariant(Text));
            if (Mode == 1) {
                SetIntIfEntry(Entry, "Mode4", smConstant);
            } else if (Mode == 2) {
                SetIntIfEntry(Entry, "Mode4", smColumn);
            } else if (Mode == 3) {
                SetIntIfEntry(Entry, "Mode4", smExpression);
                TExpressionList_ *list = app && app->GetProject() ? app->GetProject()->Expressions1() : nullptr;
                // The expression is found in the project's list or added to it. If that fails, the
                // plain text written above stays in Value4.
                const int index = list ? list->FindOrAddExpression(Text) : -1;
                if (index < 0)
                    return;
                const TExpressionItem_ *expression = list->GetItem(index);
                const auto table = DataEntry ? DataEntry.query<ITSimpleFeatureTable>() : ComPtr<ITSimpleFeatureTable>();
                ComPtr<IFormixHandler> handler;
                // A handler made for the layer's table replaces the text in Value4. Its tag
                // carries the expression's ID, which ties it to the project's list.
                if (PrepareFormixHandlerForTable(app->ProjectHost(), table, expression->Expression, handler) == 0 &&
                    handler) {
                    SetIfEntry(Entry, "Value4", OleVariant::FromUnknown(ComPtr<IUnknown>(handler)));
                    handler->setTag(OleVariant(expression->ID));
                }
            }
        };
        if (!texts.isEmpty())
            text(DescriptionEntry, texts[0], v[1]);
        if (textArray && texts.size() > 1 && v[2] > 0)
            text(Description2Entry, texts[1], v[2]);
        if (textArray && texts.size() > 2 && v[3] > 0)
            text(Description3Entry, texts[2], v[3]);
        return S_OK;
    } catch (...) {
        return E_UNEXPECTED;
    }
}
