/*
 * Implements the symbol model's containers: lists own symbols, symbols own their cells, and cells
 * hold layers, or a picture with a shape. The base classes carry the shared reading, writing,
 * copying and flag handling, and reach the area, line and point variants through the virtual
 * CreateSymbol, CreateCell and XMLName. Public stream entry points wrap a file or COM stream in a
 * TSymStream and pass it to ReadFrom or WriteTo, which work down from list to symbol to cell; XML
 * takes the same path. Readers append to what is already there, so a caller wanting a fresh list
 * has to clear it first. Point lists additionally read two earlier binary layouts, 80000 and
 * 80001, whose fields come in a different order.
 */
#include "symbolmodel/uSymObjects8Symbols.h"

#include <QHash>

#include "foundation/uDOMUtils.h"
#include "foundation/uStringList.h"
#include "platform/uPlatformLog.h"
#include "symbolmodel/uSymObjects8Texts.h"

#include <algorithm>
#include <limits>

namespace {
const QString sOne = QStringLiteral("1");
const QString sCell = QStringLiteral("Cell");
const QString sSymbol = QStringLiteral("Symbol");

// The least bytes of a record of each kind, for the checks of the counts read.
constexpr quint32 MinCellRecord = 8; // kind and size
constexpr quint32 MinSymbolRecord = 12; // Id, the length of Description, cell count
// Five integers of 4 bytes each make 20; an empty Description adds nothing to its length.
constexpr quint32 MinSymbolRecordV80000 = 20; // cell count, two unused values, Id, the length of Description
// Kind, MinScale and MaxScale take 12 bytes, the two flags 2, the picture's length 4, the four
// frame singles 16 and SizeType 4, which makes 38.
constexpr quint32 MinCellRecordV80000 = 38; // the header values, the picture's length and the frame

// A false flag leaves no attribute. ReadXML sets a flag just for the text "1", so a missing
// attribute comes back as false.
void WriteFlag(TXmlOut &Element, const QString &Name, bool Value)
{
    if (Value) XMLSetText(Element, Name, sOne);
}
} // namespace

// ---------------------------------------------------------------------------------------------------------------
// TSymbolCell_

TSymbolCell_::TSymbolCell_(TSymbolItem_ *Owner)
    : Owner(Owner)
{
}

TSymbolCell_::~TSymbolCell_() = default;

quint32 TSymbolCell_::GetSize() const
{
    // Two booleans of 1 byte and three integers of 4 bytes, as WritePayload writes them. Kind is
    // not counted because it travels in the record header. A field added to the payload has to be
    // added here too, since WriteTo puts this number into the header.
    return 14;
}

// Owner is copied as well, so the copy points at the source's symbol until it is added to a symbol
// of its own, where CellAdded sets Owner again. The preview values keep what the target had.
void TSymbolCell_::Assign(const TSymbolCell_ &Source)
{
    Default = Source.Default;
    Draft = Source.Draft;
    Kind = Source.Kind;
    MinScale = Source.MinScale;
    MaxScale = Source.MaxScale;
    Owner = Source.Owner;
    SizeType = Source.SizeType;
}

void TSymbolCell_::SetPreviewInvalid(qint32 Value)
{
    PreviewInvalid = Value;
}

void TSymbolCell_::SetPreviewImage(qint32 Value)
{
    PreviewImage = Value;
}

// A plain cell has no parts that point back to it; cells with layers override this.
void TSymbolCell_::ReattachOwners() { }

// Goes through the owner because setting the flag here must clear it in the sibling cells. A cell
// without an owner does nothing, which ReadCellInto relies on.
void TSymbolCell_::SetAsDefault()
{
    if (Owner) Owner->SetDefaultCell(this);
}

void TSymbolCell_::SetAsDraft()
{
    if (Owner) Owner->SetDraftCell(this);
}

HRESULT TSymbolCell_::ReadFromStream(TFileStreamEx *Stream)
{
    if (!Stream) return E_UNEXPECTED;
    TSymFileStream s(Stream);
    return ReadFrom(s);
}

HRESULT TSymbolCell_::ReadFromIStream(IStream *Stream)
{
    if (!Stream) return E_UNEXPECTED;
    TSymComStream s(Stream);
    return ReadFrom(s);
}

HRESULT TSymbolCell_::ReadFromXML(const TXmlNode &Node)
{
    if (!NumberConverter) return SYM_E_NO_CONVERTER;
    return SymGuard([&] { return ReadXML(Node); });
}

HRESULT TSymbolCell_::WriteToStream(TFileStreamEx *Stream)
{
    if (!Stream) return E_UNEXPECTED;
    TSymFileStream s(Stream);
    return WriteTo(s);
}

HRESULT TSymbolCell_::WriteToIStream(IStream *Stream)
{
    if (!Stream) return E_UNEXPECTED;
    TSymComStream s(Stream);
    return WriteTo(s);
}

void TSymbolCell_::WriteToXML(const TXmlOut &Parent, TXmlOut &Node)
{
    Node = SymWriteXMLGuarded(Parent, [&] { return WriteXML(Parent); });
}

TXmlOut TSymbolCell_::WriteToXML(const TXmlOut &Parent)
{
    TXmlOut node;
    WriteToXML(Parent, node);
    return node;
}

// Expects the stream to stand behind the record header: the symbol has already read kind and size
// and stored the kind in the cell. WriteTo, in contrast, writes the header itself.
HRESULT TSymbolCell_::ReadFrom(TSymStream &Stream)
{
    return SymGuard([&] { return ReadPayload(Stream); });
}

HRESULT TSymbolCell_::WriteTo(TSymStream &Stream)
{
    return SymGuard([&] {
        // GetSize has to equal the number of bytes WritePayload produces, because a reader that
        // does not want the cell skips it by this value.
        WriteRecordHeader(Stream, Kind, GetSize());
        return WritePayload(Stream);
    });
}

HRESULT TSymbolCell_::ReadPayload(TSymStream &Stream)
{
    // The fields come in the same order as in WritePayload; changing one side alone shifts all
    // that follows.
    Default = Stream.ReadBoolean();
    Draft = Stream.ReadBoolean();
    MinScale = Stream.ReadInteger();
    MaxScale = Stream.ReadInteger();
    SizeType = Stream.ReadInteger();
    // With an owner set, this takes the flag away from the other cells at once. During the reading
    // of a symbol the owner is null, so the flag just stays in the field until the cell is
    // appended.
    if (Default) SetAsDefault();
    if (Draft) SetAsDraft();
    return S_OK;
}

HRESULT TSymbolCell_::WritePayload(TSymStream &Stream)
{
    Stream.WriteBoolean(Default);
    Stream.WriteBoolean(Draft);
    Stream.WriteInteger(MinScale);
    Stream.WriteInteger(MaxScale);
    Stream.WriteInteger(SizeType);
    return S_OK;
}

HRESULT TSymbolCell_::ReadXML(const TXmlNode &Node)
{
    // SizeType is checked before any field is assigned, so a node rejected for it leaves the cell
    // as it was.
    qint32 sizeType = 0;
    if (!XMLReadInteger(Node, QStringLiteral("SizeType"), sZero, sizeType) || sizeType < SIZE_TYPE_PAPER_MM
        || sizeType > SIZE_TYPE_PIXELS)
        return SYM_E_BAD_FORMAT;
    SizeType = sizeType;
    Default = GetAttributeText(Node, QStringLiteral("Default"), sZero) == sOne;
    Draft = GetAttributeText(Node, QStringLiteral("Draft"), sZero) == sOne;
    XMLReadInteger(Node, sKind, sZero, Kind);
    qint32 scale = 0;
    // A scale that is negative or does not read as a number is ignored and the cell keeps its
    // earlier value; it does not fail the cell.
    if (XMLReadInteger(Node, QStringLiteral("MinScale"), sZero, scale) && scale >= 0) MinScale = scale;
    if (XMLReadInteger(Node, QStringLiteral("MaxScale"), sZero, scale) && scale >= 0) MaxScale = scale;
    if (Default) SetAsDefault();
    if (Draft) SetAsDraft();
    return S_OK;
}

TXmlOut TSymbolCell_::WriteXML(const TXmlOut &Parent)
{
    TXmlOut element = XMLAppendElement(Parent, sCell);
    if (element.isNull()) return element;
    WriteFlag(element, QStringLiteral("Default"), Default);
    WriteFlag(element, QStringLiteral("Draft"), Draft);
    XMLSetInteger(element, sKind, Kind);
    // Zero values are left out of the XML; the reader passes sZero as the default text for these
    // attributes.
    if (MinScale != 0) XMLSetInteger(element, QStringLiteral("MinScale"), MinScale);
    if (MaxScale != 0) XMLSetInteger(element, QStringLiteral("MaxScale"), MaxScale);
    if (SizeType != 0) XMLSetInteger(element, QStringLiteral("SizeType"), SizeType);
    return element;
}

// ---------------------------------------------------------------------------------------------------------------
// TSymbolItem_

namespace {
// Reads a cell for Symbol with Read and appends it when it read. The cell reads without its owner and its flags
// take effect when it is appended, so that a cell that fails to read leaves the other cells' flags alone.
template<class F> void ReadCellInto(TSymbolItem_ &Symbol, std::unique_ptr<TSymbolCell_> Cell, F &&Read)
{
    // Without an owner, SetAsDefault and SetAsDraft have no effect while the cell reads.
    Cell->Owner = nullptr;
    if (Read(*Cell) != S_OK) return;
    // The plain pointer is taken before the move, since Cell is empty afterwards.
    TSymbolCell_ *cell = Cell.get();
    Symbol.Add(std::move(Cell));
    // The flags are tested after Add, which turns both on for the first cell of a symbol. If the
    // first cell is stored without Default and the second with it, the first becomes the default
    // on being appended, then SetDefaultCell for the second clears it again, so the stored choice
    // wins.
    if (cell->Default) Symbol.SetDefaultCell(cell);
    if (cell->Draft) Symbol.SetDraftCell(cell);
}
} // namespace

TSymbolItem_::TSymbolItem_(TSymbolList_ *Owner)
    : Owner(Owner)
{
}

TSymbolItem_::~TSymbolItem_() = default;

void TSymbolItem_::CheckIndex(qint32 Index) const
{
    SymList::CheckIndex(FItems, Index);
}

TSymbolCell_ *TSymbolItem_::GetCell(qint32 Index) const
{
    return SymList::Get(FItems, Index);
}

qint32 TSymbolItem_::IndexOf(const TSymbolCell_ *Cell) const
{
    return SymList::IndexOf(FItems, Cell);
}

// Has to run after the cell is in FItems: a count of 1 then means that this cell is alone, and it
// becomes both the default and the draft cell. Later cells keep their own flags, and those of the
// others are not touched.
void TSymbolItem_::CellAdded(TSymbolCell_ *Cell)
{
    Cell->Owner = this;
    if (Count() == 1) {
        Cell->Default = true;
        Cell->Draft = true;
    }
}

// Returns -1 for a null cell and leaves the list unchanged.
qint32 TSymbolItem_::Add(std::unique_ptr<TSymbolCell_> Cell)
{
    if (!Cell) return -1;
    TSymbolCell_ *cell = Cell.get();
    FItems.push_back(std::move(Cell));
    CellAdded(cell);
    return Count() - 1;
}

void TSymbolItem_::Insert(qint32 Index, std::unique_ptr<TSymbolCell_> Cell)
{
    // Index may equal Count(), which appends; other values must be existing positions. The check
    // comes before the null test, so a bad index is noticed even when there is nothing to insert.
    if (Index != Count()) CheckIndex(Index);
    if (!Cell) return;
    TSymbolCell_ *cell = Cell.get();
    FItems.insert(FItems.begin() + Index, std::move(Cell));
    CellAdded(cell);
}

void TSymbolItem_::Delete(qint32 Index)
{
    SymList::Delete(FItems, Index);
}

void TSymbolItem_::Move(qint32 CurIndex, qint32 NewIndex)
{
    SymList::Move(FItems, CurIndex, NewIndex);
}

void TSymbolItem_::Exchange(qint32 Index1, qint32 Index2)
{
    SymList::Exchange(FItems, Index1, Index2);
}

void TSymbolItem_::Clear()
{
    FItems.clear();
}

// The cell is freed when it is found, so the caller's pointer is dead after a result of true. A
// pointer that is not in the list gives false and changes nothing.
bool TSymbolItem_::DeleteCell(TSymbolCell_ *Cell)
{
    const qint32 index = IndexOf(Cell);
    if (index < 0) return false;
    Delete(index);
    return true;
}

// A single cell counts as the default whatever its flag says. Among several, the first flagged one
// is taken; null means an empty symbol or one where no cell is flagged. GetDraftCell has no such
// exception for a single cell and goes by the flag alone.
TSymbolCell_ *TSymbolItem_::GetDefaultCell() const
{
    if (FItems.size() == 1) return FItems.front().get();
    for (const auto &cell : FItems)
        if (cell->Default) return cell.get();
    return nullptr;
}

TSymbolCell_ *TSymbolItem_::GetDraftCell() const
{
    for (const auto &cell : FItems)
        if (cell->Draft) return cell.get();
    return nullptr;
}

// Clearing all flags first keeps at most one default cell. Null just clears them and leaves the
// symbol without a flagged default. Cell is not checked for being in this symbol.
void TSymbolItem_::SetDefaultCell(TSymbolCell_ *Cell)
{
    for (const auto &cell : FItems)
        cell->Default = false;
    if (Cell) Cell->Default = true;
}

void TSymbolItem_::SetDraftCell(TSymbolCell_ *Cell)
{
    for (const auto &cell : FItems)
        cell->Draft = false;
    if (Cell) Cell->Draft = true;
}

// Takes the first cell in list order whose range holds Scale, both ends included. With ranges
// 1000..5000 and 5000..0, a Scale of 5000 gives cell 0, while 20000 gives cell 1, because MaxScale
// 0 with a positive MinScale means no upper end. A cell with 0..0 matches no positive Scale and is
// reached just as the default. A Scale of 0 or less, or one that nothing matches, gives the
// default's index, or -1 when there is no default.
qint32 TSymbolItem_::FindCellByScale(qint32 Scale) const
{
    if (FItems.empty()) return -1;
    const qint32 byDefault = IndexOf(GetDefaultCell());
    if (Scale <= 0) return byDefault;
    for (size_t i = 0; i < FItems.size(); ++i) {
        const TSymbolCell_ &cell = *FItems[i];
        if (cell.MinScale <= Scale && (Scale <= cell.MaxScale || (cell.MaxScale == 0 && cell.MinScale > 0)))
            return qint32(i);
    }
    return byDefault;
}

// The value is kept in the symbol and also handed to the cells, which pass it on to their layers
// where they have them.
void TSymbolItem_::SetPreviewInvalid(qint32 Value)
{
    PreviewInvalid = Value;
    for (const auto &cell : FItems)
        cell->SetPreviewInvalid(Value);
}

void TSymbolItem_::SetPreviewImage(qint32 Value)
{
    PreviewImage = Value;
    for (const auto &cell : FItems)
        cell->SetPreviewImage(Value);
}

void TSymbolItem_::Assign(const TSymbolItem_ &Source)
{
    // Clear would otherwise destroy the cells that are about to be copied.
    if (&Source == this) return;
    try {
        Clear();
        // Id is not copied: the target keeps its own, so a copy within one list does not create a
        // duplicate by itself.
        Description = Source.Description;
        PreviewImage = Source.PreviewImage;
        for (const auto &source : Source.FItems) {
            auto cell = CreateCell();
            cell->Assign(*source);
            // Assign has taken over the source's back pointers, so the parts inside the cell are
            // linked to the copy before it goes into the list.
            cell->ReattachOwners();
            TSymbolCell_ *copy = cell.get();
            Add(std::move(cell));
            // The flags as they are in the source: appending the first copy must not make it a second default or
            // draft cell.
            copy->Default = source->Default;
            copy->Draft = source->Draft;
        }
    } catch (...) {
        // The copy ends here; the cells copied so far stay.
        DebugLogException(QStringLiteral("TSymbolItem_.Assign"));
    }
}

// Restores the chain of back pointers from the top down, first the cell to this symbol, then the
// parts of the cell to the cell.
void TSymbolItem_::ReattachOwners()
{
    for (const auto &cell : FItems) {
        cell->Owner = this;
        cell->ReattachOwners();
    }
}

quint32 TSymbolItem_::GetSize() const
{
    quint32 size = 0;
    for (const auto &cell : FItems)
        size += cell->GetSize();
    return size;
}

void TSymbolItem_::Scale(float Factor)
{
    for (const auto &cell : FItems)
        cell->Scale(Factor);
}

HRESULT TSymbolItem_::ReadFromStream(TFileStreamEx *Stream)
{
    if (!Stream) return E_UNEXPECTED;
    TSymFileStream s(Stream);
    return ReadFrom(s);
}

HRESULT TSymbolItem_::ReadFromIStream(IStream *Stream)
{
    if (!Stream) return E_UNEXPECTED;
    TSymComStream s(Stream);
    return ReadFrom(s);
}

HRESULT TSymbolItem_::WriteToStream(TFileStreamEx *Stream)
{
    if (!Stream) return E_UNEXPECTED;
    TSymFileStream s(Stream);
    return WriteTo(s);
}

HRESULT TSymbolItem_::WriteToIStream(IStream *Stream)
{
    if (!Stream) return E_UNEXPECTED;
    TSymComStream s(Stream);
    return WriteTo(s);
}

HRESULT TSymbolItem_::ReadIdentity(TSymStream &Stream)
{
    return SymGuard([&] {
        Id = Stream.ReadInteger();
        Description = Stream.ReadString();
        return S_OK;
    });
}

HRESULT TSymbolItem_::ReadFrom(TSymStream &Stream)
{
    return SymGuard([&] {
        HRESULT hr = ReadIdentity(Stream);
        if (hr != S_OK) return hr;
        // ReadCount gets the least size of a cell record, to check the stored count against it
        // before the loop relies on that count.
        const qint32 n = Stream.ReadCount(MinCellRecord);
        for (qint32 i = 0; i < n; ++i) {
            qint32 kind = 0;
            quint32 size = 0;
            ReadRecordHeader(Stream, kind, size);
            auto cell = CreateCell();
            // The kind is known from the header alone, as ReadPayload does not read it. The size
            // is not needed here because the payload is read in full.
            cell->Kind = kind;
            // A cell that does not read is dropped, and the symbol still reports S_OK.
            ReadCellInto(*this, std::move(cell), [&](TSymbolCell_ &c) { return c.ReadFrom(Stream); });
        }
        return S_OK;
    });
}

HRESULT TSymbolItem_::WriteTo(TSymStream &Stream)
{
    return SymGuard([&] {
        Stream.WriteInteger(Id);
        Stream.WriteString(Description);
        Stream.WriteInteger(Count());
        HRESULT result = S_OK;
        for (const auto &cell : FItems) {
            const HRESULT hr = cell->WriteTo(Stream);
            // The first failure is remembered, but the remaining cells are still written, because
            // the count ahead of them has already gone out.
            if (hr != S_OK && result == S_OK) result = hr;
        }
        return result;
    });
}

HRESULT TSymbolItem_::ReadIdentityXML(const TXmlNode &Node)
{
    // A missing Id reads as -1 and fails like a negative one. The symbol's fields are set after
    // this test, so a rejected node does not alter them.
    qint32 id = -1;
    if (!XMLReadInteger(Node, QStringLiteral("Id"), sMinusOne, id) || id < 0) return SYM_E_BAD_FORMAT;
    Id = id;
    Description = GetAttributeText(Node, QStringLiteral("Description"), QString());
    return S_OK;
}

HRESULT TSymbolItem_::ReadFromXML(const TXmlNode &Node)
{
    if (!NumberConverter) return SYM_E_NO_CONVERTER;
    return SymGuard([&] {
        HRESULT hr = ReadIdentityXML(Node);
        if (hr != S_OK) return hr;
        for (TXmlNode child = Node.firstChild(); !child.isNull(); child = child.nextSibling()) {
            if (child.nodeName() != sCell) continue;
            qint32 kind = -1;
            // A cell without a usable Kind is passed over before an object is made for it. The
            // value is not handed on, since the cell reads its own Kind attribute again in
            // ReadXML.
            if (!XMLReadInteger(child, sKind, sMinusOne, kind) || kind < 0) continue;
            ReadCellInto(*this, CreateCell(), [&](TSymbolCell_ &c) { return c.ReadFromXML(child); });
        }
        return S_OK;
    });
}

void TSymbolItem_::WriteToXML(const TXmlOut &Parent, TXmlOut &Node)
{
    Node = SymWriteXMLGuarded(Parent, [&] {
        TXmlOut element = XMLAppendElement(Parent, sSymbol);
        if (element.isNull()) return element;
        XMLSetText(element, QStringLiteral("Description"), Description);
        XMLSetInteger(element, QStringLiteral("Id"), Id);
        // One cell that cannot be written raises an exception and so ends the whole symbol, unlike
        // the binary WriteTo, which goes on with the next cell.
        for (const auto &cell : FItems)
            if (cell->WriteToXML(element).isNull()) throw Exception(QStringLiteral("Cannot write a cell"));
        return element;
    });
}

TXmlOut TSymbolItem_::WriteToXML(const TXmlOut &Parent)
{
    TXmlOut node;
    WriteToXML(Parent, node);
    return node;
}

// ---------------------------------------------------------------------------------------------------------------
// TSymbolList_

TSymbolList_::TSymbolList_() = default;
TSymbolList_::~TSymbolList_() = default;

void TSymbolList_::CheckIndex(qint32 Index) const
{
    SymList::CheckIndex(FItems, Index);
}

TSymbolItem_ *TSymbolList_::GetSymbol(qint32 Index) const
{
    return SymList::Get(FItems, Index);
}

qint32 TSymbolList_::IndexOf(const TSymbolItem_ *Symbol) const
{
    return SymList::IndexOf(FItems, Symbol);
}

// Accepts a symbol whose Id is already in the list; AddNewSymbol and AppendRead are the places
// that look for duplicates. A null symbol gives -1.
qint32 TSymbolList_::Add(std::unique_ptr<TSymbolItem_> Symbol)
{
    if (!Symbol) return -1;
    Symbol->Owner = this;
    FItems.push_back(std::move(Symbol));
    return Count() - 1;
}

void TSymbolList_::Insert(qint32 Index, std::unique_ptr<TSymbolItem_> Symbol)
{
    if (Index != Count()) CheckIndex(Index);
    if (!Symbol) return;
    Symbol->Owner = this;
    FItems.insert(FItems.begin() + Index, std::move(Symbol));
}

void TSymbolList_::Delete(qint32 Index)
{
    SymList::Delete(FItems, Index);
}

void TSymbolList_::Move(qint32 CurIndex, qint32 NewIndex)
{
    SymList::Move(FItems, CurIndex, NewIndex);
}

void TSymbolList_::Exchange(qint32 Index1, qint32 Index2)
{
    SymList::Exchange(FItems, Index1, Index2);
}

void TSymbolList_::Clear()
{
    FItems.clear();
}

bool TSymbolList_::DeleteSymbol(TSymbolItem_ *Symbol)
{
    const qint32 index = IndexOf(Symbol);
    if (index < 0) return false;
    Delete(index);
    return true;
}

qint32 TSymbolList_::IndexOfId(qint32 Id) const
{
    return IndexOfIdExcept(Id, nullptr);
}

// Except leaves one symbol out of the search, so that a caller can ask whether an Id is taken by
// another symbol than the one it belongs to. With null, the first match in list order is returned.
qint32 TSymbolList_::IndexOfIdExcept(qint32 Id, const TSymbolItem_ *Except) const
{
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i]->Id == Id && FItems[i].get() != Except) return qint32(i);
    return -1;
}

QList<qint32> TSymbolList_::DuplicateIds() const
{
    QHash<qint32, qint32> seen;
    QList<qint32> duplicates;
    // An Id is reported when its second occurrence is met, hence once however often it appears.
    // For the Ids 5, 7, 5, 5, 7 the result is 5, 7.
    for (const auto &item : FItems)
        if (++seen[item->Id] == 2)
            duplicates << item->Id;
    return duplicates;
}

qint32 TSymbolList_::GetNewId() const
{
    if (FItems.empty()) return SYM_FIRST_ID;
    constexpr qint64 maxId = std::numeric_limits<qint32>::max();
    // Starts from the last symbol in list order, not from the largest Id, and counts up past Ids
    // in use: for 5, 4 it tries 5, finds it taken and returns 6. The 64-bit sum keeps 2147483647 +
    // 1 from overflowing, so that the range test below can catch it.
    qint64 id = qint64(FItems.back()->Id) + 1;
    // An Id read from a file may be negative or the largest one; a new Id is never negative.
    if (id < 0 || id > maxId) id = SYM_FIRST_ID;
    while (IndexOfId(qint32(id)) >= 0)
        id = id == maxId ? 0 : id + 1;
    return qint32(id);
}

// The sort is stable, so symbols sharing an Id keep their order and IndexOfId still finds the same
// one of them. Sorting also changes which symbol is last, and with it the number from which
// GetNewId starts.
void TSymbolList_::SortById(bool Ascending)
{
    std::stable_sort(FItems.begin(), FItems.end(), [Ascending](const auto &a, const auto &b) {
        return Ascending ? a->Id < b->Id : a->Id > b->Id;
    });
}

void TSymbolList_::SetPreviewInvalid(qint32 Value)
{
    for (auto it = FItems.rbegin(); it != FItems.rend(); ++it)
        (*it)->SetPreviewInvalid(Value);
}

void TSymbolList_::SetPreviewImage(qint32 Value)
{
    for (auto it = FItems.rbegin(); it != FItems.rend(); ++it)
        (*it)->SetPreviewImage(Value);
}

// With SYM_CELL_DRAFT the draft cell is returned whatever the scale; if there is none, the search
// by scale is used as without the flag. The result is null for an unknown Id, for no matching cell
// and after an exception. The cell stays owned by its symbol.
TSymbolCell_ *TSymbolList_::GetSymbolCell(qint32 Flags, qint32 Id, qint32 Scale) const
{
    try {
        const qint32 index = IndexOfId(Id);
        if (index < 0) return nullptr;
        const TSymbolItem_ *symbol = FItems[size_t(index)].get();
        if (Flags & SYM_CELL_DRAFT) {
            if (TSymbolCell_ *draft = symbol->GetDraftCell()) return draft;
        }
        const qint32 cell = symbol->FindCellByScale(Scale);
        return cell < 0 ? nullptr : symbol->GetCell(cell);
    } catch (...) {
        return nullptr;
    }
}

HRESULT TSymbolList_::AddNewSymbol(const QString &Description, qint32 Id, qint32 &Index)
{
    return SymGuard([&] {
        // A negative Id asks for a new number. Index is set on success alone, so it keeps the
        // caller's value when the Id is already in use.
        const qint32 id = Id < 0 ? GetNewId() : Id;
        if (IndexOfId(id) >= 0) return SYM_E_DUPLICATE_ID;
        auto symbol = CreateSymbol();
        symbol->Id = id;
        symbol->Description = Description;
        Index = Add(std::move(symbol));
        return S_OK;
    });
}

// Collects the Ids already in the list for the length of a read, so that AppendRead can look each
// new one up in a hash set instead of scanning the list for every symbol. The object has to live
// as long as the reading loop. Symbols put in through Add meanwhile are not entered in the set.
TSymbolList_::TReadingIds::TReadingIds(TSymbolList_ &List)
    : FList(List)
{
    if (FList.FReadIds) return; // a read inside a read uses the outer set
    auto ids = std::make_unique<QSet<qint32>>();
    ids->reserve(qsizetype(FList.FItems.size()));
    for (const auto &item : FList.FItems)
        ids->insert(item->Id);
    FList.FReadIds = std::move(ids);
    FOwner = true;
}

TSymbolList_::TReadingIds::~TReadingIds()
{
    // An inner reader did not create the set and must leave it for the outer one that is still
    // running.
    if (FOwner) FList.FReadIds.reset();
}

HRESULT TSymbolList_::AppendRead(std::unique_ptr<TSymbolItem_> Symbol)
{
    const qint32 id = Symbol->Id;
    bool duplicate;
    if (FReadIds) {
        // The set does not grow when the Id was already in it, so comparing the sizes finds the
        // duplicate with a single insertion.
        const qsizetype before = FReadIds->size();
        FReadIds->insert(id);
        duplicate = FReadIds->size() == before;
    } else {
        duplicate = IndexOfId(id) >= 0;
    }
    // A symbol with a duplicate Id is kept all the same. SYM_E_DUPLICATE_ID is a notice to the
    // caller, not a sign that the symbol was refused.
    Add(std::move(Symbol));
    return duplicate ? SYM_E_DUPLICATE_ID : S_OK;
}

// The returned symbol belongs to the list. It can be non-null together with a Result of
// SYM_E_DUPLICATE_ID, so a caller should test the pointer to learn whether the symbol was added.
// It also works outside a list read, where AppendRead scans the list for the Id.
TSymbolItem_ *TSymbolList_::ReadSymbolFromXML(const TXmlNode &Node, HRESULT *Result)
{
    HRESULT hr = E_UNEXPECTED;
    TSymbolItem_ *symbol = nullptr;
    try {
        auto item = CreateSymbol();
        hr = item->ReadFromXML(Node);
        if (hr == S_OK) {
            symbol = item.get();
            hr = AppendRead(std::move(item));
        }
    } catch (...) {
        hr = E_UNEXPECTED;
        symbol = nullptr;
    }
    if (Result) *Result = hr;
    return symbol;
}

quint32 TSymbolList_::GetSize() const
{
    // The 4 bytes are the symbol count that WriteTo puts first.
    quint32 size = 4;
    for (const auto &symbol : FItems)
        size += symbol->GetSize();
    return size;
}

void TSymbolList_::Scale(float Factor)
{
    for (const auto &symbol : FItems)
        symbol->Scale(Factor);
}

HRESULT TSymbolList_::ReadFromStream(TFileStreamEx *Stream)
{
    if (!Stream) return E_UNEXPECTED;
    TSymFileStream s(Stream);
    return ReadFrom(s);
}

HRESULT TSymbolList_::ReadFromIStream(IStream *Stream)
{
    if (!Stream) return E_UNEXPECTED;
    TSymComStream s(Stream);
    return ReadFrom(s);
}

HRESULT TSymbolList_::WriteToStream(TFileStreamEx *Stream)
{
    if (!Stream) return E_UNEXPECTED;
    TSymFileStream s(Stream);
    return WriteTo(s);
}

HRESULT TSymbolList_::WriteToIStream(IStream *Stream)
{
    if (!Stream) return E_UNEXPECTED;
    TSymComStream s(Stream);
    return WriteTo(s);
}

HRESULT TSymbolList_::ReadFrom(TSymStream &Stream)
{
    return SymGuard([&] {
        HRESULT result = S_OK;
        const qint32 n = Stream.ReadCount(MinSymbolRecord);
        const TReadingIds ids(*this);
        for (qint32 i = 0; i < n; ++i) {
            auto symbol = CreateSymbol();
            // A symbol that does not read is left out without changing the result, so S_OK does
            // not prove that n symbols were added. Duplicates are reported, but the loop goes on.
            if (symbol->ReadFrom(Stream) != S_OK) continue;
            if (AppendRead(std::move(symbol)) != S_OK) result = SYM_E_DUPLICATE_ID;
        }
        return result;
    });
}

HRESULT TSymbolList_::WriteTo(TSymStream &Stream)
{
    return SymGuard([&] {
        Stream.WriteInteger(Count());
        HRESULT result = S_OK;
        for (const auto &symbol : FItems) {
            const HRESULT hr = symbol->WriteTo(Stream);
            if (hr != S_OK && result == S_OK) result = hr;
        }
        return result;
    });
}

HRESULT TSymbolList_::ReadFromXML(const TXmlNode &Node)
{
    if (!NumberConverter) return SYM_E_NO_CONVERTER;
    return SymGuard([&] {
        HRESULT result = S_OK;
        const TReadingIds ids(*this);
        for (TXmlNode child = Node.firstChild(); !child.isNull(); child = child.nextSibling()) {
            if (child.nodeName() != sSymbol) continue;
            HRESULT hr = S_OK;
            ReadSymbolFromXML(child, &hr);
            // Other failures of a symbol are passed over, as in the binary reader; just the
            // duplicate notice reaches the caller.
            if (hr == SYM_E_DUPLICATE_ID) result = hr;
        }
        return result;
    });
}

void TSymbolList_::WriteToXML(const TXmlOut &Parent, TXmlOut &Node)
{
    Node = SymWriteXMLGuarded(Parent, [&] {
        // The element's name comes from the derived list, which lets the three lists share this
        // method.
        TXmlOut element = XMLAppendElement(Parent, XMLName());
        if (element.isNull()) return element;
        for (const auto &symbol : FItems)
            if (symbol->WriteToXML(element).isNull()) throw Exception(QStringLiteral("Cannot write a symbol"));
        return element;
    });
}

TXmlOut TSymbolList_::WriteToXML(const TXmlOut &Parent)
{
    TXmlOut node;
    WriteToXML(Parent, node);
    return node;
}

// ---------------------------------------------------------------------------------------------------------------
// Areas

template<class TLayers>
TLayeredCell_<TLayers>::TLayeredCell_(TSymbolItem_ *Owner)
    : TSymbolCell_(Owner)
    , Layers(std::make_unique<TLayers>(this))
{
}

template<class TLayers>
TLayeredCell_<TLayers>::~TLayeredCell_() = default;

template<class TLayers>
quint32 TLayeredCell_<TLayers>::GetSize() const
{
    return TSymbolCell_::GetSize() + Layers->GetSize();
}

template<class TLayers>
void TLayeredCell_<TLayers>::Assign(const TSymbolCell_ &Source)
{
    TSymbolCell_::Assign(Source);
    // A source of another cell class gives its common fields and nothing more; the layers then
    // stay as they are.
    if (const auto *source = dynamic_cast<const TLayeredCell_ *>(&Source)) {
        if (source == this) return;
        Layers->Assign(*source->Layers);
        // The layers hold a pointer back to their cell, which must be this one and not the source.
        Layers->Owner = this;
    }
}

template<class TLayers>
void TLayeredCell_<TLayers>::Scale(float Factor)
{
    Layers->Scale(Factor);
}

template<class TLayers>
void TLayeredCell_<TLayers>::SetPreviewInvalid(qint32 Value)
{
    TSymbolCell_::SetPreviewInvalid(Value);
    Layers->SetPreviewInvalid(Value);
}

template<class TLayers>
void TLayeredCell_<TLayers>::SetPreviewImage(qint32 Value)
{
    TSymbolCell_::SetPreviewImage(Value);
    Layers->SetPreviewImage(Value);
}

// Called by the symbol after a copy, to point the layers at this cell and link the single layers
// again.
template<class TLayers>
void TLayeredCell_<TLayers>::ReattachOwners()
{
    Layers->Owner = this;
    Layers->RelinkLayers();
}

template<class TLayers>
HRESULT TLayeredCell_<TLayers>::ReadPayload(TSymStream &Stream)
{
    // The common fields come before the layers in the stream, so a failure here leaves no known
    // place to read the layers from.
    HRESULT hr = TSymbolCell_::ReadPayload(Stream);
    if (hr != S_OK) return hr;
    return Layers->ReadFrom(Stream);
}

template<class TLayers>
HRESULT TLayeredCell_<TLayers>::WritePayload(TSymStream &Stream)
{
    HRESULT hr = TSymbolCell_::WritePayload(Stream);
    if (hr != S_OK) return hr;
    return Layers->WriteTo(Stream);
}

template<class TLayers>
HRESULT TLayeredCell_<TLayers>::ReadXML(const TXmlNode &Node)
{
    HRESULT hr = TSymbolCell_::ReadXML(Node);
    if (hr != S_OK) return hr;
    // The layers are looked for in the cell's own node, matching WriteXML, which hands them the
    // cell's element as parent.
    return Layers->ReadFromXML(Node);
}

template<class TLayers>
TXmlOut TLayeredCell_<TLayers>::WriteXML(const TXmlOut &Parent)
{
    TXmlOut element = TSymbolCell_::WriteXML(Parent);
    if (element.isNull()) return element;
    TXmlOut result;
    Layers->WriteToXML(element, result);
    if (result.isNull()) throw Exception(QStringLiteral("Cannot write the layers of a cell"));
    return element;
}

// The member bodies of the template are defined here and not in a header, so these two
// instantiations are what other units link against. A cell with another layer class needs its own
// line here.
template class TLayeredCell_<TAreaLayers_>;
template class TLayeredCell_<TLineLayers_>;

TAreaCell_::TAreaCell_(TAreaItem_ *Owner)
    : TLayeredCell_(Owner)
{
}

TAreaItem_::TAreaItem_(TSymbolList_ *Owner)
    : TSymbolItem_(Owner)
{
}

// The cast is not checked at run time. It holds because CreateCell makes cells of this class; a
// cell of another class must not be put into an area symbol through Add or Insert. The same goes
// for the line and point variants.
TAreaCell_ *TAreaItem_::GetCell(qint32 Index) const
{
    return static_cast<TAreaCell_ *>(TSymbolItem_::GetCell(Index));
}

// The hook by which the shared readers and Assign get cells of the right class without knowing it.
std::unique_ptr<TSymbolCell_> TAreaItem_::CreateCell()
{
    return std::make_unique<TAreaCell_>(this);
}

TAreaList_::TAreaList_() = default;

TAreaItem_ *TAreaList_::GetSymbol(qint32 Index) const
{
    return static_cast<TAreaItem_ *>(TSymbolList_::GetSymbol(Index));
}

std::unique_ptr<TSymbolItem_> TAreaList_::CreateSymbol()
{
    return std::make_unique<TAreaItem_>(this);
}

QString TAreaList_::XMLName() const
{
    return QStringLiteral("Areas");
}

// ---------------------------------------------------------------------------------------------------------------
// Lines

TLineCell_::TLineCell_(TLineItem_ *Owner)
    : TLayeredCell_(Owner)
{
}

TLineItem_::TLineItem_(TSymbolList_ *Owner)
    : TSymbolItem_(Owner)
{
}

TLineCell_ *TLineItem_::GetCell(qint32 Index) const
{
    return static_cast<TLineCell_ *>(TSymbolItem_::GetCell(Index));
}

std::unique_ptr<TSymbolCell_> TLineItem_::CreateCell()
{
    return std::make_unique<TLineCell_>(this);
}

TLineList_::TLineList_() = default;

TLineItem_ *TLineList_::GetSymbol(qint32 Index) const
{
    return static_cast<TLineItem_ *>(TSymbolList_::GetSymbol(Index));
}

std::unique_ptr<TSymbolItem_> TLineList_::CreateSymbol()
{
    return std::make_unique<TLineItem_>(this);
}

QString TLineList_::XMLName() const
{
    return QStringLiteral("Lines");
}

// ---------------------------------------------------------------------------------------------------------------
// Points

TPointCell_::TPointCell_(TPointItem_ *Owner)
    : TSymbolCell_(Owner)
    , Data(std::make_unique<TDataElement_>())
    , Shape(std::make_unique<TShapeDef_>())
{
}

TPointCell_::~TPointCell_() = default;

void TPointCell_::GetKindName(QString &Name) const
{
    Name = ImageKindToName(Kind);
}

QString TPointCell_::GetKindName() const
{
    return ImageKindToName(Kind);
}

void TPointCell_::GetPictureSize(qint32 &Width, qint32 &Height) const
{
    PictureSizeOfBytes(Kind, Data->Bytes(), Width, Height);
}

quint32 TPointCell_::GetSize() const
{
    // The 12 bytes are BaseX, BaseY and ImageType, the 8 are SizeX and SizeY. Together with the 14
    // of the base cell that makes 34 bytes besides the picture and the shape.
    return TSymbolCell_::GetSize() + 12 + Data->GetSize() + Shape->GetSize() + 8;
}

void TPointCell_::Assign(const TSymbolCell_ &Source)
{
    TSymbolCell_::Assign(Source);
    if (const auto *source = dynamic_cast<const TPointCell_ *>(&Source)) {
        if (source == this) return;
        BaseX = source->BaseX;
        BaseY = source->BaseY;
        ImageType = source->ImageType;
        Data->Assign(*source->Data);
        Shape->Assign(*source->Shape);
        SizeX = source->SizeX;
        SizeY = source->SizeY;
    }
}

void TPointCell_::Scale(float Factor)
{
    BaseX *= Factor;
    BaseY *= Factor;
    SizeX *= Factor;
    SizeY *= Factor;
    Data->Scale(Factor);
    Shape->Scale(Factor);
}

HRESULT TPointCell_::ReadPayload(TSymStream &Stream)
{
    HRESULT hr = TSymbolCell_::ReadPayload(Stream);
    if (hr != S_OK) return hr;
    BaseX = Stream.ReadSingle();
    BaseY = Stream.ReadSingle();
    ImageType = Stream.ReadInteger();
    SizeX = Stream.ReadSingle();
    SizeY = Stream.ReadSingle();
    // A picture or shape that does not read fails the cell: what follows it in the stream cannot be trusted.
    hr = Data->ReadFrom(Stream);
    if (hr != S_OK) return hr;
    return Shape->ReadFrom(Stream);
}

// Picture and shape are both written whatever ImageType says, and ReadPayload expects both. The
// XML form differs: it holds just the one that ImageType selects.
HRESULT TPointCell_::WritePayload(TSymStream &Stream)
{
    HRESULT hr = TSymbolCell_::WritePayload(Stream);
    if (hr != S_OK) return hr;
    Stream.WriteSingle(BaseX);
    Stream.WriteSingle(BaseY);
    Stream.WriteInteger(ImageType);
    Stream.WriteSingle(SizeX);
    Stream.WriteSingle(SizeY);
    hr = Data->WriteTo(Stream);
    if (hr != S_OK) return hr;
    return Shape->WriteTo(Stream);
}

HRESULT TPointCell_::ReadXML(const TXmlNode &Node)
{
    HRESULT hr = TSymbolCell_::ReadXML(Node);
    if (hr != S_OK) return hr;
    XMLReadSingle(Node, QStringLiteral("BaseX"), sZero, BaseX);
    XMLReadSingle(Node, QStringLiteral("BaseY"), sZero, BaseY);
    XMLReadSingle(Node, QStringLiteral("SizeX"), sZero, SizeX);
    XMLReadSingle(Node, QStringLiteral("SizeY"), sZero, SizeY);
    qint32 imageType = 0;
    // An unreadable ImageType, and below a missing child element, is not an error: the cell reads
    // as S_OK and keeps the ImageType it had.
    if (!XMLReadInteger(Node, QStringLiteral("ImageType"), sZero, imageType)) return S_OK;
    if (imageType == POINT_IMAGE_PICTURE) {
        const TXmlNode child = FindChildNode(Node, QStringLiteral("Data"));
        if (child.isNull()) return S_OK;
        quint32 length = 0;
        // Length 0 counts as an empty picture just when the node has no text either; any other
        // combination goes to the picture's own reader.
        if (XMLReadCardinal(child, QStringLiteral("Length"), sZero, length) && length == 0
            && GetNodeText(child, true).isEmpty()) {
            // An empty picture, as a cell without one writes it.
            Data->Clear();
        } else {
            hr = Data->ReadFromXML(child);
            if (hr != S_OK) return hr;
        }
        // Set after the content has been read, so a picture that fails to read does not change the
        // type. The shape branch does the same.
        ImageType = imageType;
    } else if (imageType == POINT_IMAGE_SHAPE) {
        const TXmlNode child = FindChildNode(Node, QStringLiteral("Shape"));
        if (child.isNull()) return S_OK;
        hr = Shape->ReadFromXML(child);
        if (hr != S_OK) return hr;
        ImageType = imageType;
    }
    return S_OK;
}

TXmlOut TPointCell_::WriteXML(const TXmlOut &Parent)
{
    TXmlOut element = TSymbolCell_::WriteXML(Parent);
    if (element.isNull()) return element;
    // Both branches are cast to the common base because the conditional needs one type. Any
    // ImageType other than the picture writes the shape.
    TSymElement_ &content = ImageType == POINT_IMAGE_PICTURE ? static_cast<TSymElement_ &>(*Data)
                                                              : static_cast<TSymElement_ &>(*Shape);
    if (content.WriteToXML(element).isNull()) throw Exception(QStringLiteral("Cannot write the picture of a cell"));
    if (ImageType != 0) XMLSetInteger(element, QStringLiteral("ImageType"), ImageType);
    if (BaseX != 0) XMLSetSingle(element, QStringLiteral("BaseX"), BaseX);
    if (BaseY != 0) XMLSetSingle(element, QStringLiteral("BaseY"), BaseY);
    XMLSetSingle(element, QStringLiteral("SizeX"), SizeX);
    XMLSetSingle(element, QStringLiteral("SizeY"), SizeY);
    return element;
}

HRESULT TPointCell_::ReadFromStreamV80000(TFileStreamEx *Stream)
{
    if (!Stream) return E_UNEXPECTED;
    TSymFileStream s(Stream);
    return ReadFromV80000(s);
}

HRESULT TPointCell_::ReadFromStreamV80001(TFileStreamEx *Stream, qint32 Version)
{
    if (!Stream) return E_UNEXPECTED;
    TSymFileStream s(Stream);
    return ReadFromV80001(s, Version);
}

// In this layout the scales stand before the flags, the picture between the flags and the frame,
// and SizeType at the end. Kind is part of the record itself, as there is no header with kind and
// size. ImageType and the shape do not occur and keep the cell's values.
HRESULT TPointCell_::ReadFromV80000(TSymStream &Stream)
{
    return SymGuard([&] {
        Kind = Stream.ReadInteger();
        MinScale = Stream.ReadInteger();
        MaxScale = Stream.ReadInteger();
        Default = Stream.ReadBoolean();
        Draft = Stream.ReadBoolean();
        HRESULT hr = Data->ReadFrom(Stream);
        if (hr != S_OK) return hr;
        BaseX = Stream.ReadSingle();
        BaseY = Stream.ReadSingle();
        SizeX = Stream.ReadSingle();
        SizeY = Stream.ReadSingle();
        SizeType = Stream.ReadInteger();
        // Done last, so that a cell whose picture fails to read takes no flag away from others
        // even when it has an owner.
        if (Default) SetAsDefault();
        if (Draft) SetAsDraft();
        return S_OK;
    });
}

HRESULT TPointCell_::ReadFromV80001(TSymStream &Stream, qint32 Version)
{
    // Another version is turned away with S_FALSE before anything is read, so the stream stays
    // where it was.
    if (Version != SYM_VERSION_80001) return S_FALSE;
    return SymGuard([&] {
        HRESULT hr = TSymbolCell_::ReadPayload(Stream);
        if (hr != S_OK) return hr;
        // Here the frame comes before the picture and there is neither ImageType nor a shape.
        // Passing this record to the current ReadPayload would take the bytes of SizeX for
        // ImageType.
        BaseX = Stream.ReadSingle();
        BaseY = Stream.ReadSingle();
        SizeX = Stream.ReadSingle();
        SizeY = Stream.ReadSingle();
        return Data->ReadFrom(Stream);
    });
}

TPointItem_::TPointItem_(TSymbolList_ *Owner)
    : TSymbolItem_(Owner)
{
}

TPointCell_ *TPointItem_::GetCell(qint32 Index) const
{
    return static_cast<TPointCell_ *>(TSymbolItem_::GetCell(Index));
}

std::unique_ptr<TSymbolCell_> TPointItem_::CreateCell()
{
    return std::make_unique<TPointCell_>(this);
}

HRESULT TPointItem_::ReadFromStreamV80000(TFileStreamEx *Stream)
{
    if (!Stream) return E_UNEXPECTED;
    TSymFileStream s(Stream);
    return ReadFromV80000(s);
}

HRESULT TPointItem_::ReadFromStreamV80001(TFileStreamEx *Stream, qint32 Version)
{
    if (!Stream) return E_UNEXPECTED;
    TSymFileStream s(Stream);
    return ReadFromV80001(s, Version);
}

HRESULT TPointItem_::ReadFromV80000(TSymStream &Stream)
{
    return SymGuard([&] {
        const qint32 n = Stream.ReadCount(MinCellRecordV80000);
        // The unused values must still be read, as the fields behind them are found by position
        // alone.
        Stream.ReadInteger(); // not used
        Id = Stream.ReadInteger();
        Description = Stream.ReadString();
        Stream.ReadInteger(); // not used
        for (qint32 i = 0; i < n; ++i) {
            ReadCellInto(*this, CreateCell(), [&](TSymbolCell_ &c) {
                // The cast relies on CreateCell of this class, which makes a TPointCell_.
                return static_cast<TPointCell_ &>(c).ReadFromV80000(Stream);
            });
        }
        return S_OK;
    });
}

HRESULT TPointItem_::ReadFromV80001(TSymStream &Stream, qint32 Version)
{
    if (Version != SYM_VERSION_80001) return S_FALSE;
    return SymGuard([&] {
        HRESULT hr = ReadIdentity(Stream);
        if (hr != S_OK) return hr;
        const qint32 n = Stream.ReadCount(MinCellRecord);
        for (qint32 i = 0; i < n; ++i) {
            qint32 kind = 0;
            quint32 size = 0;
            ReadRecordHeader(Stream, kind, size);
            // Kinds outside this range are stepped over by the size from their header, which
            // leaves the stream at the next cell record.
            if (kind < IMAGE_KIND_WMF || kind > IMAGE_KIND_VXS) {
                Stream.Skip(size);
                continue;
            }
            auto cell = CreateCell();
            cell->Kind = kind;
            ReadCellInto(*this, std::move(cell), [&](TSymbolCell_ &c) {
                return static_cast<TPointCell_ &>(c).ReadFromV80001(Stream, Version);
            });
        }
        return S_OK;
    });
}

TPointList_::TPointList_() = default;

TPointItem_ *TPointList_::GetSymbol(qint32 Index) const
{
    return static_cast<TPointItem_ *>(TSymbolList_::GetSymbol(Index));
}

std::unique_ptr<TSymbolItem_> TPointList_::CreateSymbol()
{
    return std::make_unique<TPointItem_>(this);
}

QString TPointList_::XMLName() const
{
    return QStringLiteral("Points");
}

HRESULT TPointList_::ReadFromStreamV80000(TFileStreamEx *Stream)
{
    if (!Stream) return E_UNEXPECTED;
    TSymFileStream s(Stream);
    return ReadFromV80000(s);
}

HRESULT TPointList_::ReadFromStreamV80001(TFileStreamEx *Stream, qint32 Version)
{
    if (!Stream) return E_UNEXPECTED;
    TSymFileStream s(Stream);
    return ReadFromV80001(s, Version);
}

HRESULT TPointList_::ReadFromV80000(TSymStream &Stream)
{
    return SymGuard([&] {
        HRESULT result = S_OK;
        const qint32 n = Stream.ReadCount(MinSymbolRecordV80000);
        const TReadingIds ids(*this);
        for (qint32 i = 0; i < n; ++i) {
            // Made directly and not through CreateSymbol, whose result has the base type and would
            // need a cast to reach the reader of the earlier layout.
            auto symbol = std::make_unique<TPointItem_>(this);
            if (symbol->ReadFromV80000(Stream) != S_OK) continue;
            if (AppendRead(std::move(symbol)) != S_OK) result = SYM_E_DUPLICATE_ID;
        }
        return result;
    });
}

HRESULT TPointList_::ReadFromV80001(TSymStream &Stream, qint32 Version)
{
    if (Version != SYM_VERSION_80001) return S_FALSE;
    return SymGuard([&] {
        HRESULT result = S_OK;
        const qint32 n = Stream.ReadCount(MinSymbolRecord);
        const TReadingIds ids(*this);
        for (qint32 i = 0; i < n; ++i) {
            auto symbol = std::make_unique<TPointItem_>(this);
            // Version is passed down to the symbol and its cells, which test it again because they
            // can also be read on their own.
            if (symbol->ReadFromV80001(Stream, Version) != S_OK) continue;
            if (AppendRead(std::move(symbol)) != S_OK) result = SYM_E_DUPLICATE_ID;
        }
        return result;
    });
}
