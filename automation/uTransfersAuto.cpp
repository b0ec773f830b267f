/*
 * Answers automation calls on the colour, symbol and style transfer lists and their items by
 * passing each call to the list or item the twin refers back to. The members common to the lists
 * sit in one template, which finds an element and then asks an overloaded helper for that
 * element's twin under the wanted interface. Calls run inside GetValue or Guard, with Need testing
 * the back reference, so a twin whose list or item is gone answers with a failure code. The colour
 * list can also build table and range transfers from arrays: the arrays are checked first, then
 * the transfer is filled, and only then is it added. RegisterTransferTwins supplies the makers, so
 * it has to run before lists and items can get these twins.
 */
#include "automation/uTransfersAuto.h"

#include "outside/uMRTransfers.h"

#include <initializer_list>

namespace {

// The twins of items, as their interfaces (nil for no item or no twin).
ComPtr<IMRColorTransferItem> TransferItemTwin(const TColorTransferItem *Item, const IMRColorTransferItem *)
{
    return Item && Item->Automation ? Item->Automation.query<IMRColorTransferItem>() : ComPtr<IMRColorTransferItem>();
}
// Symbol and style items are the same class, so the item alone cannot tell which twin is wanted.
// The unnamed second parameter decides: its pointer type selects the overload and its value is not
// read.
ComPtr<IMRSymbolTransferItem> TransferItemTwin(const TSymbolTransfersItem *Item, const IMRSymbolTransferItem *)
{
    return Item && Item->SymbolAutomation ? Item->SymbolAutomation.query<IMRSymbolTransferItem>()
                                          : ComPtr<IMRSymbolTransferItem>();
}
// Reads StyleAutomation where the overload above reads SymbolAutomation; mixing up the two fields
// would look for a style interface on a symbol twin.
ComPtr<IMRStyleTransferItem> TransferItemTwin(const TSymbolTransfersItem *Item, const IMRStyleTransferItem *)
{
    return Item && Item->StyleAutomation ? Item->StyleAutomation.query<IMRStyleTransferItem>()
                                         : ComPtr<IMRStyleTransferItem>();
}

// The members the three lists share, on the list List of a twin (nil: the list is gone, E_UNEXPECTED).
template<class I, class TList> struct TTransferListMembers {
    // For positions that come from a search. A negative one means nothing was found and gives nil
    // here, before GetItem could treat it as a bad index.
    static ComPtr<I> At(const TList &List, int Index)
    {
        return Index < 0 ? ComPtr<I>() : TransferItemTwin(List.GetItem(Index), static_cast<const I *>(nullptr));
    }
    static HRESULT Count(const TAutoObject &Self, TList *List, qint32 &Value)
    {
        // Need is called inside the lambda, not before it, so that its failure for a list that is
        // gone comes back from GetValue as a result code.
        return Self.GetValue(Value, [&] { return qint32(Self.Need(List)->Count()); });
    }
    // A text by name, a VT_I4 by index (outside the list: the list's index failure), other types nil.
    static HRESULT Item(const TAutoObject &Self, TList *List, const OleVariant &Index, ComPtr<I> &Value)
    {
        return Self.GetValue(Value, [&] {
            const TList *list = Self.Need(List);
            // A name the list lacks gives nil, because the search result goes through At.
            if (Index.VType() == VT_BSTR)
                return At(*list, list->IndexOfName(Index.AsString()));
            // Goes to GetItem without the test in At, so a wrong index is a failure and not nil: a
            // VT_I4 of -1 fails, while an unknown name quietly gives nil.
            if (Index.VType() == VT_I4)
                return TransferItemTwin(list->GetItem(Index.AsInteger()), static_cast<const I *>(nullptr));
            return ComPtr<I>();
        });
    }
    static HRESULT ByID(const TAutoObject &Self, TList *List, qint32 ID, ComPtr<I> &Value)
    {
        // Two steps, ID to position and position to twin; a negative position ends as nil through
        // At.
        return Self.GetValue(Value, [&] { return At(*Self.Need(List), Self.Need(List)->IndexOfID(ID)); });
    }
    // The transfer is compared by identity, whatever interface of it the caller holds.
    static HRESULT ByTransfer(const TAutoObject &Self, TList *List, const ComPtr<IUnknown> &Transfer, ComPtr<I> &Value)
    {
        return Self.GetValue(Value, [&] { return At(*Self.Need(List), Self.Need(List)->IndexOfTransfer(Transfer)); });
    }
    static HRESULT Default(const TAutoObject &Self, TList *List, ComPtr<I> &Value)
    {
        // The default item is looked up at each call and not kept, so the answer follows the list;
        // a list without one gives nil, as the helper accepts a null item.
        return Self.GetValue(Value, [&] {
            return TransferItemTwin(Self.Need(List)->DefaultItem(), static_cast<const I *>(nullptr));
        });
    }
};

// The number of elements of a one-dimensional array.
qint32 TransferArrayLength(const OleVariant &Array)
{
    // Both bounds belong to the array: bounds 1 to 3 give 3 elements, and the bounds 0 to -1 of an
    // empty array give 0.
    return Array.HighBound() - Array.LowBound() + 1;
}

// Whether V is an array of one of the element types.
bool TransferArrayOf(const OleVariant &V, std::initializer_list<quint16> Types)
{
    // The array test comes first, because a single VT_I4 has a fitting element type too but no
    // bounds to read later.
    if (!V.IsArray())
        return false;
    for (quint16 t : Types)
        if (V.BaseType() == t)
            return true;
    return false;
}

// The element types accepted for values. TransferValueTypeCode relies on this list: its default
// case stands for VT_I4 and VT_UI4 alone only because other types were refused here. A type added
// here needs a case there and in TransferValueAt.
bool TransferValuesArray(const OleVariant &V)
{
    return TransferArrayOf(V, {VT_I4, VT_UI4, VT_R8, VT_BSTR});
}

// The element I counted from the array's lower bound.
OleVariant TransferElement(const OleVariant &Array, qint32 I)
{
    // Callers count from 0 whatever the bounds are: for an array with bounds 1 to 3, I = 0 reads
    // element 1. This lets arrays with different lower bounds be read side by side.
    return Array.GetElement(Array.LowBound() + I);
}

// The transfer server's value type for the values' element type: 3 integers, 5 doubles, 8 strings.
qint32 TransferValueTypeCode(const OleVariant &Values)
{
    switch (Values.BaseType()) {
    case VT_R8: return 5;
    case VT_BSTR: return 8;
    default: return 3;
    }
}

// Element I as a value of that value type.
OleVariant TransferValueAt(const OleVariant &Values, qint32 I)
{
    const OleVariant v = TransferElement(Values, I);
    // The type is taken from the array and not from the single element, so every value handed over
    // agrees with the type code given to setValueType for the same array.
    switch (TransferValueTypeCode(Values)) {
    case 5: return OleVariant::FromDouble(v.AsDouble());
    case 8: return OleVariant::FromString(v.AsString());
    // VT_UI4 elements leave as VT_I4 too, since both share code 3.
    default: return OleVariant::FromI4(v.AsInteger());
    }
}

TColor TransferColorAt(const OleVariant &Colors, qint32 I)
{
    // Colour arrays may hold VT_I4 or VT_UI4; both are read as an unsigned 32-bit number before
    // they become a TColor.
    return TColor(TransferElement(Colors, I).AsLongWord());
}

} // namespace

ComPtr<IMRColorTransferItem> ColorTransferItemTwin(const TColorTransferItem *Item)
{
    // The null pointer is only a tag that picks the colour overload; it is not dereferenced.
    return TransferItemTwin(Item, static_cast<const IMRColorTransferItem *>(nullptr));
}

// Only stores the makers. No factory or twin is built here, as each ClassFactory builds its
// factory at its first call.
void RegisterTransferTwins()
{
    TColorTransfersTwin::Maker = [](qint32) {
        return TMRColorTransfers::ClassFactory().CreateTwin().query<TColorTransfersTwin>();
    };
    TColorTransferItemTwin::Maker = [](qint32) {
        return TMRColorTransferItem::ClassFactory().CreateTwin().query<TColorTransferItemTwin>();
    };
    // Symbol and style lists share this one maker, and Kind tells them apart: 1 makes the style
    // twin, any other value the symbol twin. The item maker below must read Kind in the same way,
    // or a style list would hold items with symbol twins. The colour makers have a single class to
    // make and ignore the argument.
    TTransfersListTwin::Maker = [](qint32 Kind) {
        return (Kind == 1 ? TMRStyleTransfers::ClassFactory() : TMRSymbolTransfers::ClassFactory())
            .CreateTwin()
            .query<TTransfersListTwin>();
    };
    TTransferItemTwin::Maker = [](qint32 Kind) {
        return (Kind == 1 ? TMRStyleTransferItem::ClassFactory() : TMRSymbolTransferItem::ClassFactory())
            .CreateTwin()
            .query<TTransferItemTwin>();
    };
}

// ---------------------------------------------------------------------------------------------------------------
// TMRColorTransferItem

TAutoObjectFactory &TMRColorTransferItem::ClassFactory()
{
    // Built once, at the first call. The lambda must not run while the factory is still being
    // constructed: the object's constructor calls ClassFactory again and would enter the
    // unfinished static. The other ClassFactory methods follow the same pattern.
    static TAutoObjectFactory factory("MRColorTransferItem", [] { return new TMRColorTransferItem; });
    return factory;
}

TMRColorTransferItem::TMRColorTransferItem()
    : TAutoObject(ClassFactory(), TSinkMode::Multi)
{
}

HRESULT TMRColorTransferItem::get_Name(QString &Value)
{
    // Item is the back reference inherited from the twin base. It is tested at every call, because
    // the item may go between two calls while a caller still holds the twin.
    return GetValue(Value, [&] { return Need(Item)->Name; });
}

HRESULT TMRColorTransferItem::get_Description(QString &Value)
{
    return GetValue(Value, [&] { return Need(Item)->Description; });
}

HRESULT TMRColorTransferItem::put_Description(const QString &Value)
{
    return Guard([&] { Need(Item)->SetDescription(Value); });
}

HRESULT TMRColorTransferItem::get_transfer(ComPtr<IUnknown> &Value)
{
    // Handed out as plain IUnknown, so a caller has to query it for the colour transfer interface
    // it needs.
    return GetValue(Value, [&] { return ComPtr<IUnknown>(Need(Item)->Transfer); });
}

HRESULT TMRColorTransferItem::rename(const QString &NewName, HRESULT &RetValue)
{
    // Set before Guard, so a twin whose item is gone reports 1 as well as the failure. The two
    // results say different things: the returned code tells whether the item could be reached,
    // RetValue whether it took the name. A refused name is therefore no failure of the call
    // itself.
    RetValue = 1;
    return Guard([&] { RetValue = Need(Item)->Rename(NewName) ? 0 : 1; });
}

HRESULT TMRColorTransferItem::get_iD(qint32 &Value)
{
    return GetValue(Value, [&] { return Need(Item)->ID; });
}

// The numbers are the dispatch ids that late-bound callers use, so they must stay as they are. The
// getter and the putter of Description share id 3 because they form one property. The ids are not
// the same across the item interfaces: Description is 3 here, 2 for symbol items and 4 for style
// items. The table is static and serves every object of the class.
const TDispatchBinding *TMRColorTransferItem::DispatchBinding() const
{
    static const TDispatchBinding binding("IMRColorTransferItem",
                                          {
                                              BindGet<&IMRColorTransferItem::get_Name>(1),
                                              BindGet<&IMRColorTransferItem::get_Description>(3),
                                              BindPut<&IMRColorTransferItem::put_Description>(3),
                                              BindGet<&IMRColorTransferItem::get_transfer>(4),
                                              BindFunc<&IMRColorTransferItem::rename>(6),
                                              BindGet<&IMRColorTransferItem::get_iD>(2),
                                          });
    return &binding;
}

// ---------------------------------------------------------------------------------------------------------------
// TMRColorTransfers

namespace {
using TColorListMembers = TTransferListMembers<IMRColorTransferItem, TColorTransfersList>;
}

TAutoObjectFactory &TMRColorTransfers::ClassFactory()
{
    static TAutoObjectFactory factory("MRColorTransfers", [] { return new TMRColorTransfers; });
    return factory;
}

TMRColorTransfers::TMRColorTransfers()
    : TAutoObject(ClassFactory(), TSinkMode::Multi)
{
}

HRESULT TMRColorTransfers::get_Count(qint32 &Value)
{
    // Item is the twin's back reference to its list, while TColorListMembers::Item in get_Item is
    // the lookup of one element.
    return TColorListMembers::Count(*this, Item, Value);
}

HRESULT TMRColorTransfers::get_Item(const OleVariant &Index, ComPtr<IMRColorTransferItem> &Value)
{
    return TColorListMembers::Item(*this, Item, Index, Value);
}

// Despite its name it answers with the twin of the item found, not with a position; the same holds
// for indexOfTransfer and indexOfName.
HRESULT TMRColorTransfers::indexOfID(qint32 ID, ComPtr<IMRColorTransferItem> &RetValue)
{
    return TColorListMembers::ByID(*this, Item, ID, RetValue);
}

HRESULT TMRColorTransfers::indexOfTransfer(const ComPtr<IUnknown> &Transfer, ComPtr<IMRColorTransferItem> &RetValue)
{
    return TColorListMembers::ByTransfer(*this, Item, Transfer, RetValue);
}

HRESULT TMRColorTransfers::get_defaultItem(ComPtr<IMRColorTransferItem> &Value)
{
    return TColorListMembers::Default(*this, Item, Value);
}

HRESULT TMRColorTransfers::indexOfName(const QString &Name, ComPtr<IMRColorTransferItem> &RetValue)
{
    // Gives what get_Item gives for a text index, nil for an unknown name included, without the
    // caller having to wrap the name in a variant.
    return GetValue(RetValue, [&] { return TColorListMembers::At(*Need(Item), Need(Item)->IndexOfName(Name)); });
}

// Counts on its callers for three things: they have tested Item with Need, set Transfer to nil and
// set RetValue to E_INVALIDARG. It writes the two outputs only after the list has accepted the
// transfer.
void TMRColorTransfers::AddCreated(const QString &Name, const QString &Description,
                                   const ComPtr<IColorTransferByVariant> &Made, qint32 TypeBits,
                                   ComPtr<IMRColorTransferItem> &Transfer, HRESULT &RetValue)
{
    // A refused name leaves E_INVALIDARG; the made transfer goes with the last reference to it.
    const int index = Item->Add(Name, Description, ComPtr<IColorTransfer>(Made));
    if (index < 0)
        return;
    TColorTransferItem *item = Item->GetItem(index);
    // The item's flags mirror the bits the caller passes: TRF_BYVARIANT | TRF_TABLE sets ByVariant
    // and Table and clears Range, while the range method ends with Table cleared and Range set.
    item->ByVariant = (TypeBits & TRF_BYVARIANT) != 0;
    item->Table = (TypeBits & TRF_TABLE) != 0;
    item->Range = (TypeBits & TRF_RANGE) != 0;
    // An item without automation has no twin, so Transfer can be nil although the item was added;
    // RetValue 0 is the sign of success.
    Transfer = ColorTransferItemTwin(item);
    RetValue = 0;
}

HRESULT TMRColorTransfers::createTableTransfer(const QString &Name, const QString &Description,
                                               const OleVariant &Values, const OleVariant &Descriptions,
                                               const OleVariant &Colors, qint32 DefColor,
                                               ComPtr<IMRColorTransferItem> &Transfer, HRESULT &RetValue)
{
    // The outputs start as a refusal, so each early return below needs no code of its own. They
    // are set outside Guard so that they also hold when something in it fails.
    Transfer = nullptr;
    RetValue = E_INVALIDARG;
    return Guard([&] {
        // Called only for its test: it fails for a list that is gone, and the lines after it may
        // then use Item directly.
        Need(Item);
        // Tested before the arrays are read and a transfer is created, so a used name costs
        // little. Add can still refuse the name later.
        if (Item->IndexOfName(Name) >= 0)
            return;
        // The types have to be settled before the lengths, because the length is worked out from
        // array bounds.
        if (!TransferArrayOf(Colors, {VT_I4, VT_UI4}) || !TransferArrayOf(Descriptions, {VT_BSTR})
            || !TransferValuesArray(Values))
            return;
        // Only the lengths must agree, not the bounds: Values with bounds 0 to 2 and Colors with 1
        // to 3 both count 3 and fit together, while Descriptions with 0 to 1 count 2 and are
        // refused. Three empty arrays pass as well and make a table with no entries, only the
        // default colour.
        const qint32 count = TransferArrayLength(Values);
        if (TransferArrayLength(Colors) != count || TransferArrayLength(Descriptions) != count)
            return;
        const ComPtr<ITableColorTransferByVariant> made = CoTableColorTransferByVariant::Create();
        // The value type is set before the first entry, and the entries then come in that type:
        // for a VT_R8 array the code is 5 and TransferValueAt delivers doubles.
        OleCheck(made->setValueType(TransferValueTypeCode(Values)));
        for (qint32 i = 0; i < count; ++i) {
            // The value is the key of the entry: the description is attached by value, not by
            // position, so addEntry has to come first. Both calls get the same variant.
            const OleVariant value = TransferValueAt(Values, i);
            OleCheck(made->addEntry(value, TransferColorAt(Colors, i)));
            OleCheck(made->setDescription(value, TransferElement(Descriptions, i).AsString()));
        }
        made->setDefaultColor(TColor(DefColor));
        // The list is touched only here, after the transfer is complete, so a step that failed
        // above leaves the list as it was.
        AddCreated(Name, Description, ComPtr<IColorTransferByVariant>(made), TRF_BYVARIANT | TRF_TABLE, Transfer,
                   RetValue);
    });
}

// Works like createTableTransfer, with the same outputs and order of checks, but each entry has
// two bounds and two descriptions.
HRESULT TMRColorTransfers::createRangeTransfer(const QString &Name, const QString &Description,
                                               const OleVariant &Values1, const OleVariant &Values2,
                                               const OleVariant &Descriptions1, const OleVariant &Descriptions2,
                                               const OleVariant &Colors, qint32 DefColor,
                                               ComPtr<IMRColorTransferItem> &Transfer, HRESULT &RetValue)
{
    Transfer = nullptr;
    RetValue = E_INVALIDARG;
    return Guard([&] {
        Need(Item);
        if (Item->IndexOfName(Name) >= 0)
            return;
        // Values2 has no element test of its own: having the same variant type as Values1, which
        // was just accepted, makes it an array of the same elements. One type code, taken from
        // Values1, then serves both bounds.
        if (!TransferArrayOf(Colors, {VT_I4, VT_UI4}) || !TransferArrayOf(Descriptions1, {VT_BSTR})
            || !TransferArrayOf(Descriptions2, {VT_BSTR}) || !TransferValuesArray(Values1)
            || Values2.VType() != Values1.VType())
            return;
        const qint32 count = TransferArrayLength(Values1);
        if (TransferArrayLength(Colors) != count || TransferArrayLength(Descriptions1) != count
            || TransferArrayLength(Values2) != count || TransferArrayLength(Descriptions2) != count)
            return;
        const ComPtr<IRangeColorTransferByVariant> made = CoRangeColorTransferByVariant::Create();
        OleCheck(made->setValueType(TransferValueTypeCode(Values1)));
        for (qint32 i = 0; i < count; ++i) {
            // The lower bound names the range when the descriptions are set. With Values1 10, 20
            // and Values2 15, 25, the second pass adds the range 20 to 25 with the second colour
            // and then sets both its descriptions through 20.
            const OleVariant lower = TransferValueAt(Values1, i);
            OleCheck(made->addEntry(lower, TransferValueAt(Values2, i), TransferColorAt(Colors, i)));
            OleCheck(made->setDescriptions(lower, TransferElement(Descriptions1, i).AsString(),
                                           TransferElement(Descriptions2, i).AsString()));
        }
        made->setDefaultColor(TColor(DefColor));
        AddCreated(Name, Description, ComPtr<IColorTransferByVariant>(made), TRF_BYVARIANT | TRF_RANGE, Transfer,
                   RetValue);
    });
}

// Ids 1 to 4 and 201 mean the same in the three list interfaces; the other ids are particular to
// each, so 202 creates a table transfer here and is the standard item of the symbol list.
const TDispatchBinding *TMRColorTransfers::DispatchBinding() const
{
    static const TDispatchBinding binding("IMRColorTransfers",
                                          {
                                              BindGet<&IMRColorTransfers::get_Count>(1),
                                              BindGet<&IMRColorTransfers::get_Item>(2),
                                              BindFunc<&IMRColorTransfers::indexOfID>(3),
                                              BindFunc<&IMRColorTransfers::indexOfTransfer>(4),
                                              BindGet<&IMRColorTransfers::get_defaultItem>(201),
                                              BindFunc<&IMRColorTransfers::createTableTransfer>(202),
                                              BindFunc<&IMRColorTransfers::createRangeTransfer>(203),
                                              BindFunc<&IMRColorTransfers::indexOfName>(204),
                                          });
    return &binding;
}

// ---------------------------------------------------------------------------------------------------------------
// The symbol and style transfer items

TAutoObjectFactory &TMRSymbolTransferItem::ClassFactory()
{
    static TAutoObjectFactory factory("MRSymbolTransferItem", [] { return new TMRSymbolTransferItem; });
    return factory;
}

TMRSymbolTransferItem::TMRSymbolTransferItem()
    : TSymbolOrStyleItemAuto(ClassFactory())
{
}

HRESULT TMRSymbolTransferItem::get_areasIterator(ComPtr<IUnknown> &Value)
{
    // The member pointer tells the shared DrawIterator which of the item's draws to read; a
    // missing draw and a draw without an iterator both give nil.
    return DrawIterator(&TSymbolTransfersItem::AreasDraw, Value);
}

HRESULT TMRSymbolTransferItem::get_linesIterator(ComPtr<IUnknown> &Value)
{
    return DrawIterator(&TSymbolTransfersItem::LinesDraw, Value);
}

HRESULT TMRSymbolTransferItem::get_pointsIterator(ComPtr<IUnknown> &Value)
{
    return DrawIterator(&TSymbolTransfersItem::PointsDraw, Value);
}

// The ids differ from those of the colour and style items, so a caller cannot carry an id from one
// item interface to another: the item's ID is 5 here and 2 in the other two.
const TDispatchBinding *TMRSymbolTransferItem::DispatchBinding() const
{
    static const TDispatchBinding binding("IMRSymbolTransferItem",
                                          {
                                              BindGet<&IMRSymbolTransferItem::get_Name>(1),
                                              BindGet<&IMRSymbolTransferItem::get_Description>(2),
                                              BindPut<&IMRSymbolTransferItem::put_Description>(2),
                                              BindFunc<&IMRSymbolTransferItem::rename>(3),
                                              BindGet<&IMRSymbolTransferItem::get_transfer>(4),
                                              BindGet<&IMRSymbolTransferItem::get_iD>(5),
                                              BindGet<&IMRSymbolTransferItem::get_areasIterator>(6),
                                              BindGet<&IMRSymbolTransferItem::get_linesIterator>(7),
                                              BindGet<&IMRSymbolTransferItem::get_pointsIterator>(8),
                                          });
    return &binding;
}

TAutoObjectFactory &TMRStyleTransferItem::ClassFactory()
{
    static TAutoObjectFactory factory("MRStyleTransferItem", [] { return new TMRStyleTransferItem; });
    return factory;
}

TMRStyleTransferItem::TMRStyleTransferItem()
    : TSymbolOrStyleItemAuto(ClassFactory())
{
}

HRESULT TMRStyleTransferItem::get_iterator(ComPtr<IUnknown> &Value)
{
    // A style item keeps its one draw as its points draw.
    return DrawIterator(&TSymbolTransfersItem::PointsDraw, Value);
}

// Description is id 4 here for both getter and putter, and the single iterator has id 7, which is
// the lines iterator of a symbol item.
const TDispatchBinding *TMRStyleTransferItem::DispatchBinding() const
{
    static const TDispatchBinding binding("IMRStyleTransferItem",
                                          {
                                              BindGet<&IMRStyleTransferItem::get_Name>(1),
                                              BindGet<&IMRStyleTransferItem::get_Description>(4),
                                              BindPut<&IMRStyleTransferItem::put_Description>(4),
                                              BindFunc<&IMRStyleTransferItem::rename>(5),
                                              BindGet<&IMRStyleTransferItem::get_transfer>(6),
                                              BindGet<&IMRStyleTransferItem::get_iD>(2),
                                              BindGet<&IMRStyleTransferItem::get_iterator>(7),
                                          });
    return &binding;
}

// ---------------------------------------------------------------------------------------------------------------
// TMRSymbolTransfers, TMRStyleTransfers

namespace {
using TSymbolListMembers = TTransferListMembers<IMRSymbolTransferItem, TSymbolTransfersList>;
using TStyleListMembers = TTransferListMembers<IMRStyleTransferItem, TSymbolTransfersList>;
} // namespace

TAutoObjectFactory &TMRSymbolTransfers::ClassFactory()
{
    static TAutoObjectFactory factory("MRSymbolTransfers", [] { return new TMRSymbolTransfers; });
    return factory;
}

TMRSymbolTransfers::TMRSymbolTransfers()
    : TAutoObject(ClassFactory(), TSinkMode::Multi)
{
}

HRESULT TMRSymbolTransfers::get_Count(qint32 &Value)
{
    return TSymbolListMembers::Count(*this, Item, Value);
}

HRESULT TMRSymbolTransfers::get_Item(const OleVariant &Index, ComPtr<IMRSymbolTransferItem> &Value)
{
    return TSymbolListMembers::Item(*this, Item, Index, Value);
}

HRESULT TMRSymbolTransfers::indexOfID(qint32 ID, ComPtr<IMRSymbolTransferItem> &RetValue)
{
    return TSymbolListMembers::ByID(*this, Item, ID, RetValue);
}

HRESULT TMRSymbolTransfers::indexOfTransfer(const ComPtr<IUnknown> &Transfer, ComPtr<IMRSymbolTransferItem> &RetValue)
{
    return TSymbolListMembers::ByTransfer(*this, Item, Transfer, RetValue);
}

HRESULT TMRSymbolTransfers::get_defaultItem(ComPtr<IMRSymbolTransferItem> &Value)
{
    return TSymbolListMembers::Default(*this, Item, Value);
}

HRESULT TMRSymbolTransfers::get_standardItem(ComPtr<IMRSymbolTransferItem> &Value)
{
    return GetValue(Value, [&] {
        const TSymbolTransfersList *list = Need(Item);
        // Goes in list order and stops at the first hit: with protected items at 2 and 5, the twin
        // of item 2 is the answer.
        for (int i = 0; i < list->Count(); ++i)
            if (list->GetItem(i)->Protected)
                return TSymbolListMembers::At(*list, i);
        // Written out as an empty ComPtr and not as nullptr, because the returns of the lambda
        // must have one and the same type.
        return ComPtr<IMRSymbolTransferItem>();
    });
}

HRESULT TMRSymbolTransfers::addTransfer(qint32, const QString &Name, const QString &Descr,
                                        const ComPtr<IUnknown> &Transfer, ComPtr<IMRSymbolTransferItem> &RetValue)
{
    return GetValue(RetValue, [&] {
        TSymbolTransfersList *list = Need(Item);
        // A nil object is not queried. An object that lacks ISymbolTransfer ends up empty in the
        // same way, and both leave the list untouched.
        const ComPtr<ISymbolTransfer> transfer = Transfer ? Transfer.query<ISymbolTransfer>() : nullptr;
        if (!transfer)
            return ComPtr<IMRSymbolTransferItem>();
        // A refusal by AddTransfer comes back as a negative position, which At turns into nil. The
        // caller thus sees nil for a bad object and for a bad name alike, with no separate code as
        // the colour list's create methods give.
        return TSymbolListMembers::At(*list, list->AddTransfer(Name, Descr, false, transfer));
    });
}

const TDispatchBinding *TMRSymbolTransfers::DispatchBinding() const
{
    static const TDispatchBinding binding("IMRSymbolTransfers",
                                          {
                                              BindGet<&IMRSymbolTransfers::get_Count>(1),
                                              BindGet<&IMRSymbolTransfers::get_Item>(2),
                                              BindFunc<&IMRSymbolTransfers::indexOfID>(3),
                                              BindFunc<&IMRSymbolTransfers::indexOfTransfer>(4),
                                              BindGet<&IMRSymbolTransfers::get_defaultItem>(201),
                                              BindGet<&IMRSymbolTransfers::get_standardItem>(202),
                                              BindFunc<&IMRSymbolTransfers::addTransfer>(203),
                                          });
    return &binding;
}

// The style list is of the same class as the symbol list, so this twin must be the one made for
// Kind 1; its separate factory is what gives callers the style interface.
TAutoObjectFactory &TMRStyleTransfers::ClassFactory()
{
    static TAutoObjectFactory factory("MRStyleTransfers", [] { return new TMRStyleTransfers; });
    return factory;
}

TMRStyleTransfers::TMRStyleTransfers()
    : TAutoObject(ClassFactory(), TSinkMode::Multi)
{
}

HRESULT TMRStyleTransfers::get_Count(qint32 &Value)
{
    return TStyleListMembers::Count(*this, Item, Value);
}

HRESULT TMRStyleTransfers::get_Item(const OleVariant &Index, ComPtr<IMRStyleTransferItem> &Value)
{
    // The list type is shared with the symbol transfers; the interface in TStyleListMembers is
    // what leads the lookup to each item's style twin.
    return TStyleListMembers::Item(*this, Item, Index, Value);
}

HRESULT TMRStyleTransfers::indexOfID(qint32 ID, ComPtr<IMRStyleTransferItem> &RetValue)
{
    return TStyleListMembers::ByID(*this, Item, ID, RetValue);
}

HRESULT TMRStyleTransfers::indexOfTransfer(const ComPtr<IUnknown> &Transfer, ComPtr<IMRStyleTransferItem> &RetValue)
{
    return TStyleListMembers::ByTransfer(*this, Item, Transfer, RetValue);
}

HRESULT TMRStyleTransfers::get_defaultItem(ComPtr<IMRStyleTransferItem> &Value)
{
    return TStyleListMembers::Default(*this, Item, Value);
}

// Holds only the lookups common to the three lists. No adding member is bound, so callers cannot
// add a style transfer through this interface.
const TDispatchBinding *TMRStyleTransfers::DispatchBinding() const
{
    static const TDispatchBinding binding("IMRStyleTransfers",
                                          {
                                              BindGet<&IMRStyleTransfers::get_Count>(1),
                                              BindGet<&IMRStyleTransfers::get_Item>(2),
                                              BindFunc<&IMRStyleTransfers::indexOfID>(3),
                                              BindFunc<&IMRStyleTransfers::indexOfTransfer>(4),
                                              BindGet<&IMRStyleTransfers::get_defaultItem>(201),
                                          });
    return &binding;
}
