/*
 * Holds the project's named expressions, hands out their IDs, and resolves references of the form
 * ">name<" for Formix handlers. Items are found by ID, name or text with linear searches. IDs of
 * deleted items are retired, and a cached set of taken IDs, valid while FTakenFor equals Count(),
 * spares a rescan for each new item; the methods that add or remove items keep that cache in step.
 * Renames are found by comparing a snapshot of names by ID with the edited list. The last part
 * prepares a handler for an entry, a table or a model, and reports exceptions as HRESULT values.
 */
#include "project/uExpressionList.h"

#include "project/uProjectDataTree.h"
#include "foundation/uConvertTools.h"
#include "foundation/uDOMUtils.h"

#include <vector>

namespace {

const QString elExpression = QStringLiteral("Expression");

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// TExpressionItem_

void TExpressionItem_::Assign(const TExpressionItem_ &Source)
{
    // The ID is copied as well, so a copy in another list answers to the same handler tags.
    Description = Source.Description;
    Expression = Source.Expression;
    Name = Source.Name;
    ID = Source.ID;
}

bool TExpressionItem_::SaveToXML(const TXmlOut &Parent) const
{
    // Exceptions end here as false, so the list's SaveToXML can go on with the next item.
    try {
        if (Parent.isNull())
            return false;
        const TXmlOut element = Parent.createElement(elExpression);
        if (element.isNull() || !Parent.appendChild(element))
            return false;
        element.setAttribute(QStringLiteral("Name"), Name);
        element.setAttribute(QStringLiteral("Expression"), Expression);
        element.setAttribute(QStringLiteral("ID"), QString::number(ID));
        // LoadItemFromXML reads a missing description as empty, so nothing is lost by leaving it
        // out.
        if (!Description.isEmpty())
            element.setAttribute(QStringLiteral("Description"), Description);
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

// ---------------------------------------------------------------------------------------------------------------
// TExpressionList_

int TExpressionList_::Add(const QString &Name, const QString &Expression, const QString &Description)
{
    auto item = std::make_unique<TExpressionItem_>();
    item->Name = Name;
    item->Expression = Expression;
    item->Description = Description;
    // The ID must be set before Append, which records it in the cache of taken IDs.
    item->ID = NextFreeID();
    return Append(std::move(item));
}

int TExpressionList_::Append(std::unique_ptr<TExpressionItem_> Item)
{
    // Count and ID are read before the move: afterwards Item is null, and NoteAdded needs the old
    // count to tell whether the cache was valid.
    const int before = Count();
    const qint32 id = Item->ID;
    const int index = TOwningList::Append(std::move(Item));
    NoteAdded(id, before);
    return index;
}

void TExpressionList_::Insert(int Index, std::unique_ptr<TExpressionItem_> Item)
{
    // As in Append; the position does not matter to the cache, which knows IDs and the count
    // alone.
    const int before = Count();
    const qint32 id = Item->ID;
    TOwningList::Insert(Index, std::move(Item));
    NoteAdded(id, before);
}

// Passes ownership to the caller. Unlike Delete it does not retire the ID; FTakenFor becomes -1,
// which no count equals, so the next request for an ID rebuilds the set.
std::unique_ptr<TExpressionItem_> TExpressionList_::Extract(int Index)
{
    // The item's ID is free again (unless another item has it too).
    FTakenFor = -1;
    return TOwningList::Extract(Index);
}

int TExpressionList_::FindOrAddExpression(const QString &Text)
{
    // A reference such as ">Area<" is looked up by name and gives -1 when no item has it; it is
    // not added as an expression. Other text reuses the first item with the same expression, or
    // else becomes a new unnamed item.
    if (IsExpressionRef(Text))
        return IndexOfName(StripExpressionRef(Text));
    const int index = IndexOfExpression(Text);
    if (index >= 0)
        return index;
    return Add(QString(), Text, QString());
}

int TExpressionList_::LoadItemFromXML(const TXmlNode &Element)
{
    try {
        auto item = std::make_unique<TExpressionItem_>();
        item->Name = Element.attribute(QStringLiteral("Name"), QString());
        item->Expression = Element.attribute(QStringLiteral("Expression"), QString());
        qint32 id = 0;
        // A missing or unreadable ID becomes 0, a value NextFreeID does not hand out because it
        // counts from 1. IDs are kept as read, so a file can bring in duplicates.
        if (!TryStrToInt(Element.attribute(QStringLiteral("ID"), QStringLiteral("0")), id))
            id = 0;
        item->ID = id;
        item->Description = Element.attribute(QStringLiteral("Description"), QString());
        return Append(std::move(item));
    } catch (const std::exception &) {
        return -1;
    }
}

void TExpressionList_::Assign(const TExpressionList_ &Other)
{
    // Without this test Clear would empty the source before it is copied.
    if (&Other == this)
        return;
    Clear();
    for (int i = 0; i < Other.Count(); ++i) {
        auto item = std::make_unique<TExpressionItem_>();
        item->Assign(*Other.GetItem(i));
        Append(std::move(item));
    }
    // Clear has already retired this list's former IDs; the other list's retired ones join them,
    // so Add reuses neither. The cached set lacks the IDs united here and is therefore discarded.
    FRetiredIDs.unite(Other.FRetiredIDs);
    FTakenFor = -1;
}

void TExpressionList_::Pack()
{
    // Runs backwards because Delete shifts the items behind it. The removed items' IDs become
    // retired.
    for (int i = Count() - 1; i >= 0; --i) {
        const TExpressionItem_ *item = GetItem(i);
        if (item->Name.isEmpty() && item->Expression.isEmpty() && item->Description.isEmpty())
            Delete(i);
    }
}

QString TExpressionList_::MakeUniqueName(const QString &BaseName) const
{
    const QString base = StripTrailingNumber(BaseName);
    if (IndexOfName(base) < 0)
        return base;
    // With the base "Area" and the names "Area" and "area 2" taken, n = 2 is refused and the
    // result is "Area 3". The comparison ignores case, as references do.
    for (qint64 n = 2;; ++n) {
        const QString name = base + QLatin1Char(' ') + QString::number(n);
        if (IndexOfName(name) < 0)
            return name;
    }
}

int TExpressionList_::IndexOfID(qint32 ID) const
{
    // With duplicate IDs the first item wins.
    for (int i = 0; i < Count(); ++i)
        if (GetItem(i)->ID == ID)
            return i;
    return -1;
}

int TExpressionList_::IndexOfName(const QString &Name) const
{
    // An empty Name matches the first unnamed item.
    for (int i = 0; i < Count(); ++i)
        if (AnsiSameText(GetItem(i)->Name, Name))
            return i;
    return -1;
}

int TExpressionList_::IndexOfExpression(const QString &Text) const
{
    for (int i = 0; i < Count(); ++i)
        if (AnsiSameText(GetItem(i)->Expression, Text))
            return i;
    return -1;
}

int TExpressionList_::IndexOfNameExceptID(const QString &Name, qint32 ID) const
{
    // Lets a name be checked against the other items while the item with this ID keeps it.
    for (int i = 0; i < Count(); ++i) {
        const TExpressionItem_ *item = GetItem(i);
        if (item->ID != ID && AnsiSameText(item->Name, Name))
            return i;
    }
    return -1;
}

void TExpressionList_::EnsureTakenIDs() const
{
    // The count is the sole sign that the cache is current, so code that changes IDs without
    // changing the count must reset FTakenFor, as Assign does.
    if (FTakenFor == Count())
        return;
    FTakenIDs = FRetiredIDs;
    for (int i = 0; i < Count(); ++i)
        FTakenIDs.insert(GetItem(i)->ID);
    // With IDs 1, 2 and 4 present or retired, the lowest free one is 3.
    FLowestFreeID = 1;
    while (FTakenIDs.contains(FLowestFreeID))
        ++FLowestFreeID;
    FTakenFor = Count();
}

void TExpressionList_::NoteAdded(qint32 ID, int CountBefore)
{
    if (FTakenFor != CountBefore)
        return; // the note is rebuilt when it is next asked for
    // Adding an ID can only raise the lowest free one, so the search goes on from its present
    // value. With 1, 2 and 4 taken, adding 3 moves it from 3 to 5. Loading a long list thus needs
    // no rescan for each item.
    FTakenIDs.insert(ID);
    while (FTakenIDs.contains(FLowestFreeID))
        ++FLowestFreeID;
    FTakenFor = Count();
}

qint32 TExpressionList_::NextFreeID() const
{
    // The ID is not reserved: until an item with it is added, a second call gives the same number.
    EnsureTakenIDs();
    return FLowestFreeID;
}

int TExpressionList_::LoadFromXML(const TXmlNode &Element)
{
    // Items are appended to those already in the list. One that cannot be read is skipped and the
    // result is still 1; 0 means that walking the nodes itself raised.
    try {
        for (TXmlNode node = Element.firstChild(); !node.isNull(); node = node.nextSibling())
            if (node.isElement() && node.nodeName() == elExpression)
                LoadItemFromXML(node);
        return 1;
    } catch (const std::exception &) {
        return 0;
    }
}

int TExpressionList_::SaveToXML(const TXmlOut &Element) const
{
    // A failed item sets the result to 0, but the items after it are still written.
    int result = 1;
    for (int i = 0; i < Count(); ++i)
        if (!GetItem(i)->SaveToXML(Element))
            result = 0;
    return result;
}

void TExpressionList_::Delete(int Index)
{
    // The ID stays taken, as a retired one.
    const bool kept = FTakenFor == Count();
    // The ID is read before the item is destroyed.
    FRetiredIDs.insert(GetItem(Index)->ID);
    TOwningList::Delete(Index);
    // The deleted ID was in the cached set and stays taken as a retired one, so the set is still
    // right and just the count is renewed. With IDs 1 to 3, deleting 2 leaves 4 as the next free
    // ID.
    if (kept)
        FTakenFor = Count();
}

void TExpressionList_::Clear()
{
    // Works as Delete does: the IDs move to the retired set, so a valid cache remains valid for a
    // count of 0.
    const bool kept = FTakenFor == Count();
    for (int i = 0; i < Count(); ++i)
        FRetiredIDs.insert(GetItem(i)->ID);
    TOwningList::Clear();
    if (kept)
        FTakenFor = 0;
}

// ---------------------------------------------------------------------------------------------------------------
// References

QHash<qint32, QString> ExpressionNamesByID(const TExpressionList_ &List)
{
    // Taken before an edit, this is the Before argument of ExpressionRenames. Unnamed items are
    // left out, and of several named items with one ID the last is kept.
    QHash<qint32, QString> names;
    for (int i = 0; i < List.Count(); ++i)
        if (const TExpressionItem_ *item = List.GetItem(i); !item->Name.isEmpty())
            names.insert(item->ID, item->Name);
    return names;
}

TExpressionRenames ExpressionRenames(const QHash<qint32, QString> &Before, const TExpressionList_ &After)
{
    // How many items had each name (linear: a list may hold tens of thousands of expressions).
    QHash<QString, int> holders;
    // Names are folded because references match without regard to case: "Area" and "AREA" count as
    // two holders of one name.
    for (const QString &name : Before)
        ++holders[name.toCaseFolded()];
    TExpressionRenames renames;
    for (int i = 0; i < After.Count(); ++i) {
        const TExpressionItem_ *item = After.GetItem(i);
        const auto old = Before.constFind(item->ID);
        // Skips items that are new, now unnamed or unchanged, and old names that several items
        // shared, since a reference to such a name does not tell which item was meant. If ID 1
        // goes from "Area" to "Size", the pair is ("Area", "Size"); a change of case alone also
        // counts as a rename.
        if (old == Before.cend() || item->Name.isEmpty() || old.value() == item->Name ||
            holders.value(old.value().toCaseFolded()) > 1)
            continue;
        renames.append({old.value(), item->Name});
    }
    return renames;
}

bool RenamedExpression(const TExpressionRenames &Renames, QString &Name)
{
    if (Name.isEmpty())
        return false;
    for (const auto &[from, to] : Renames)
        if (AnsiSameText(from, Name)) {
            // Returning after the first match keeps swapped names right: with A to B and B to A,
            // the name A becomes B and is not turned back.
            Name = to;
            return true;
        }
    return false;
}

bool IsExpressionRef(const QString &Text)
{
    // "><" passes too, as a reference to the empty name.
    return Text.size() >= 2 && Text.startsWith(QLatin1Char('>')) && Text.endsWith(QLatin1Char('<'));
}

QString StripExpressionRef(const QString &Text)
{
    // Each mark is removed on its own and at most once, so ">Area" gives "Area" and ">>A<" gives
    // ">A". Text shorter than two characters is returned unchanged.
    if (Text.size() < 2)
        return Text;
    QString s = Text;
    if (s.startsWith(QLatin1Char('>')))
        s.remove(0, 1);
    if (s.endsWith(QLatin1Char('<')))
        s.chop(1);
    return s;
}

namespace {

// The index of the item the handler's tag names (-1 when none); raises for a tag that is no number.
int TaggedIndex(const TExpressionList_ &List, IFormixHandler *Handler)
{
    OleVariant tag;
    OleCheck(Handler->tag(tag));
    return List.IndexOfID(tag.AsInteger());
}

QString HandlerText(IFormixHandler *Handler)
{
    QString text;
    OleCheck(Handler->expression(text));
    return text;
}

} // namespace

QString GetHandlerExpressionRef(const TExpressionList_ &List, IFormixHandler *Handler)
{
    if (!Handler)
        return {};
    // An item that is missing or unnamed cannot be referred to, so the handler's own text is
    // given. A handler call that fails raises through OleCheck.
    const int index = TaggedIndex(List, Handler);
    if (index >= 0 && !List.GetItem(index)->Name.isEmpty())
        return QLatin1Char('>') + List.GetItem(index)->Name + QLatin1Char('<');
    return HandlerText(Handler);
}

QString GetHandlerExpressionRefOrText(const TExpressionList_ *List, IFormixHandler *Handler)
{
    if (!List || !Handler)
        return {};
    const int index = TaggedIndex(*List, Handler);
    if (index >= 0) {
        const TExpressionItem_ *item = List->GetItem(index);
        if (!item->Name.isEmpty())
            return QLatin1Char('>') + item->Name + QLatin1Char('<');
        // Here an unnamed item answers with its expression from the list, where
        // GetHandlerExpressionRef would give the handler's text.
        return item->Expression;
    }
    return HandlerText(Handler);
}

// ---------------------------------------------------------------------------------------------------------------
// Handler preparations

namespace {

// Creates the handler on first use, with the kernel as its context.
void EnsureHandler(IProjectHost *Application, ComPtr<IFormixHandler> &Handler)
{
    // A handler passed in again is reused with the context it already has.
    if (Handler)
        return;
    Handler = CoFormixHandler::Create();
    IMirelKernel *kernel = Application ? Application->Kernel() : nullptr;
    OleCheck(Handler->setContext(ComPtr<IDispatch>(kernel)));
}

ComPtr<IUnknown> ModelsOf(IProjectHost *Application)
{
    return Application ? Application->GetModels() : ComPtr<IUnknown>();
}

} // namespace

HRESULT PrepareFormixHandlerForEntry(IProjectHost *Application, const ComPtr<IUnknown> &Data, const QString &Text,
                                     ComPtr<IFormixHandler> &Handler)
{
    // OleCheck turns a failed call into an exception, which ends the sequence and becomes
    // E_UNEXPECTED. The handler may by then have some of the new settings, so it should be used
    // only after S_OK.
    try {
        EnsureHandler(Application, Handler);
        OleCheck(Handler->setExpression(Text));
        OleCheck(Handler->setModels(ModelsOf(Application)));
        if (!Data) {
            // The table is cleared explicitly because a reused handler may still hold the one from
            // an earlier call.
            OleCheck(Handler->setTable(nullptr));
        } else if (ComPtr<ITSimpleFeatureTable> table = Data.query<ITSimpleFeatureTable>()) {
            OleCheck(Handler->setTable(ComPtr<IDispatch>(table)));
        } else if (Data.query<ITSimpleFeatureEntry>()) {
            OleCheck(Handler->setTable(nullptr));
        }
        return S_OK;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

HRESULT TryPrepareFormixHandlerForEntry(IProjectHost *Application, const ComPtr<IUnknown> &Data,
                                        const QString &Text, ComPtr<IFormixHandler> &Handler)
{
    try {
        return PrepareFormixHandlerForEntry(Application, Data, Text, Handler);
    } catch (...) {
        return E_UNEXPECTED;
    }
}

HRESULT PrepareFormixHandlerForDataItem(IProjectHost *Application, IProjectDataItem *Item, const QString &Text,
                                        ComPtr<IFormixHandler> &Handler)
{
    try {
        // A null Item passes null data on, which prepares the handler without a table.
        return PrepareFormixHandlerForEntry(Application, Item ? Item->GetEntry() : ComPtr<IUnknown>(), Text, Handler);
    } catch (...) {
        return E_UNEXPECTED;
    }
}

HRESULT PrepareFormixHandlerForTable(IProjectHost *Application, const ComPtr<ITSimpleFeatureTable> &Table,
                                     const QString &Text, ComPtr<IFormixHandler> &Handler)
{
    try {
        // The exception is caught below, so the caller sees a null table as E_UNEXPECTED.
        if (!Table)
            throw Exception(QStringLiteral("PrepareFormixHandlerForTable: no table"));
        const QString name = Table->cacheName();
        IProjectDataTree *tree = Application ? Application->ProjectDataTree() : nullptr;
        IProjectDataItem *item = tree ? tree->FindTable(name) : nullptr;
        // S_FALSE means the project has no data item for the table's cache name, and the handler
        // has not been touched. It counts as a success code in COM, so callers must compare with
        // S_OK to know that the handler is ready.
        if (!item)
            return S_FALSE;
        return PrepareFormixHandlerForDataItem(Application, item, Text, Handler);
    } catch (...) {
        return E_UNEXPECTED;
    }
}

HRESULT PrepareFormixHandlerForExtTable(IProjectHost *Application, const ComPtr<IUnknown> &Table,
                                        const QString &Text, ComPtr<IFormixHandler> &Handler)
{
    try {
        EnsureHandler(Application, Handler);
        OleCheck(Handler->setExpression(Text));
        // The table goes straight to the handler without a search in the project's data tree, and
        // the models are not set.
        OleCheck(Handler->setExternalTable(Table));
        return S_OK;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

HRESULT PrepareFormixHandlerForModel(IProjectHost *Application, const QString &ModelName, qint32 ModelNode,
                                     ComPtr<IFormixHandler> &Handler, const QString &Text)
{
    try {
        // The model is chosen by name and node; the handler's table is left as it was.
        EnsureHandler(Application, Handler);
        OleCheck(Handler->setExpression(Text));
        OleCheck(Handler->setModels(ModelsOf(Application)));
        OleCheck(Handler->setModelName(ModelName));
        OleCheck(Handler->setModelNode(ModelNode));
        return S_OK;
    } catch (...) {
        return E_UNEXPECTED;
    }
}
