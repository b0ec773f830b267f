/*
 * Runs a map window: entries with case-free named properties, ordered collections of them, the
 * view's geometry, and the widget with the control interface over it. StartDraw, on the GUI
 * thread, ends the running drawing, copies the entries into snapshots and queues a job; a pool
 * thread paints them into an image of its own, and FinishDraw, queued back to the GUI thread,
 * makes that image the window's bitmap. The two threads meet in TDrawJob under its Lock, and a
 * generation number turns away the finish of a drawing already replaced. Scrolling reuses the
 * bitmap while it still covers the client.
 */
#include "outsidedraw/uMirOcxCtr.h"

#include <cstring>

#include <QThread>
#include "outsidedraw/uMapPrint.h"

#include "outside/uComFactory.h"
#include "outsidedraw/uMapDrawText.h"
#include "outsidedraw/uSymbolLibraries.h"
#include "outside/uFormixHandler.h"
#include "outside/uMRKernelIntf.h"
#include "outside/uMRSourceHints.h"
#include "outside/uMRTransformation.h"
#include "platform/uBackgroundTask.h"
#include "platform/uMessageBus.h"
#include "platform/uPlatformLog.h"
#include "platform/uSysUtils.h"

#include <gdal.h>
#include <ogr_geometry.h>

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QScopeGuard>
#include <QPointer>
#include <QScrollBar>
#include <QScreen>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <tuple>
#include <typeinfo>

namespace {

// A boolean counts as a number throughout this file, so a flag such as Shown may be stored as true
// or as 1. A text made of digits does not count.
bool IsNumberOrBoolean(const OleVariant &v) { return v.IsNumeric() || VarType(v) == varBoolean; }

// What a property name's case-free form says about the values it takes.
enum : quint32 {
    // Single bits, since one name may carry several: SELECTIONMODE is numeric (1) and of a
    // raster's label (16), which makes 17, and MODE1 is 1 + 32 = 33. SetValue tests the bits that
    // depend on the entry's kind first, so that they win over the general ones.
    pnNumeric = 1,        // numbers (or booleans) only
    pnObject = 2,         // an object (or nothing)
    pnDataEntry = 4,      // an object, a text or nothing
    pnText = 8,           // a text or nothing
    pnRasterLabel = 16,   // of a raster entry's label: anything but an object
    pnWmsKernel = 32,     // of a WMS entry: the kernel object, a number or nothing
    pnKind = 64,          // the entry's kind
};

// Takes the upper-case form of a name. A name that is not listed gets 0, and SetValue then accepts
// a value of whatever type for it. The table is built once, on the first call; C++ makes that
// initialisation of a local static thread-safe, and afterwards it is just read.
quint32 PropertyNameFlags(const QString &key)
{
    static const QHash<QString, quint32> flags = [] {
        QHash<QString, quint32> f;
        for (const char *name :
             {"KIND", "TYPE", "TABLEID", "GEOMETRYTYPE", "COLOR", "SYMBOL", "SHOW", "SHOWN", "LOCATABLE",
              "TRANSPARENCY", "TRANSPARENT", "TRANSPARENTCOLOR", "CSID", "MODE1", "MODE2", "MODE3", "MODE4",
              "MINSCALE", "MAXSCALE", "COLORFROMSYMBOL", "SELECTIONMODE", "POINTS", "LINES", "AREAS", "TEXTS",
              "KDGSHOWN", "KDGNUMBER", "EDGES_SHOW", "EDGES_COLOR", "EDGES_SYMBOL", "VERTEXES_SHOW",
              "VERTEXES_COLOR", "VERTEXES_SYMBOL", "FREETAILS_SHOW", "FREETAILS_SYMBOL", "DIRECTIONLINES_SHOW",
              "COLOREX", "SYMBOLEX"})
            f[QLatin1String(name)] |= pnNumeric;
        for (const char *name : {"TRANSFER1", "TRANSFER2", "TRANSFORMATION", "KDGOBJECT", "SELECTIONENTRY",
                                 "SELECTENTRY", "UNSELECTENTRY", "MAINENTRY", "SAVEDENTRY"})
            f[QLatin1String(name)] |= pnObject;
        f[QStringLiteral("DATAENTRY")] |= pnDataEntry;
        for (const char *name : {"NAME", "TABLENAME", "SOURCETEXT1", "SOURCETEXT2", "ANGLEDB"})
            f[QLatin1String(name)] |= pnText;
        // Added with |= to what the loops above gave. DESCRIPTIONENTRY1 gets this bit alone, so
        // outside a raster entry its value is not checked.
        for (const char *name : {"SELECTIONMODE", "SELECTIONENTRY", "DESCRIPTIONENTRY1"})
            f[QLatin1String(name)] |= pnRasterLabel;
        f[QStringLiteral("MODE1")] |= pnWmsKernel;
        f[QStringLiteral("KIND")] |= pnKind;
        return f;
    }();
    return flags.value(key);
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------

// A property name's case-free (upper-case) form, made once for the whole program: entries compare names by it.
class TViewEntry::TName {
public:
    // A TName is filled under the lock of the names' table before its pointer is given out and is
    // not changed afterwards, so threads share it without locking. There is one per key, which
    // lets properties be compared by pointer; the text itself decides the order of an entry's
    // properties.
    QString Key;
    // The pn bits of the key, worked out once so that setting a property needs no lookup of the
    // table again.
    quint32 Flags = 0;
    quint32 Number = 0; // in the order the names were first met
};

namespace {

// The boxes of the selected features of a server's table, read on a thread: what the server has answered within
// WaitMs, kept for the next ask of the same records (a Zoom to highlighted asked again once the server has
// answered); nothing while it has not. A few recent asks are kept.
struct TServerBoxesAsk {
    // Guards Done and Boxes, which the reading thread writes and the asking threads read. It is
    // apart from the lock of the list of asks, so waiting for one server does not hold up a search
    // for another ask.
    std::mutex Lock;
    std::condition_variable Answered;
    // Set together with Boxes when the reading has ended, however it ended: after an exception
    // Boxes is empty, and waiting callers go on instead of sitting out their time.
    bool Done = false;
    std::vector<OGREnvelope> Boxes;
    TBackgroundTaskPtr Task;
};

// The first ask for a set of records starts a background read of the table; a later one with the
// same key joins it or finds its answer. No value means not answered yet, while an empty vector
// means answered with no boxes, so callers must tell the two apart.
std::optional<std::vector<OGREnvelope>> ServerSelectionBoxes(const ComPtr<IMRFeatureSource> &Source, qint32 TableID,
                                                             const QSet<qint64> &Records, int WaitMs)
{
    using TKey = std::tuple<const void *, qint32, QList<qint64>>;
    static std::mutex asksLock;
    static std::vector<std::pair<TKey, std::shared_ptr<TServerBoxesAsk>>> asks; // the newest last
    // A QSet has no fixed order, so the records are sorted before they go into the key: {7, 3} and
    // {3, 7} find the same ask.
    QList<qint64> sorted(Records.begin(), Records.end());
    std::sort(sorted.begin(), sorted.end());
    const TKey key{Source.get(), TableID, sorted};
    std::shared_ptr<TServerBoxesAsk> ask;
    {
        const std::lock_guard lock(asksLock);
        const auto kept = std::find_if(asks.begin(), asks.end(), [&](const auto &a) { return a.first == key; });
        if (kept != asks.end()) {
            ask = kept->second;
        } else {
            ask = std::make_shared<TServerBoxesAsk>();
            asks.emplace_back(key, ask);
            // The ask that was started first goes first; a hit does not move an ask towards the
            // end of the list. Those who still wait for a dropped ask hold it by their own shared
            // pointer, and so does its reading task.
            if (asks.size() > 16)
                asks.erase(asks.begin());
            ask->Task = TBackgroundTask::Start(
                nullptr,
                [ask, Source, TableID, Records](const TBackgroundTask &Task) {
                    std::vector<OGREnvelope> boxes;
                    try {
                        if (const auto reader = Source->openReader(TableID))
                            while (!Task.Cancelled() && reader->next()) {
                                // The geometry is fetched just for the records asked for; the
                                // others are passed over by their number. Empty geometries give no
                                // box, as their envelope would say nothing about a place.
                                const OGRGeometry *g = Records.contains(reader->recordNumber()) ? reader->geometry() : nullptr;
                                if (!g || g->IsEmpty())
                                    continue;
                                OGREnvelope box;
                                g->getEnvelope(&box);
                                boxes.push_back(box);
                            }
                    } catch (...) {
                        DebugLogException(QStringLiteral("TViewTrf - a server's selection extent"));
                        boxes.clear();
                    }
                    // The boxes are gathered without the lock and moved in at the end, so a
                    // waiting caller sees either nothing or the finished list. Done must change
                    // under the lock, or a caller between its test and its wait could miss the
                    // notification.
                    const std::lock_guard lock(ask->Lock);
                    ask->Boxes = std::move(boxes);
                    ask->Done = true;
                    ask->Answered.notify_all();
                },
                nullptr);
        }
    }
    // The list's lock has been released by now. A WaitMs of 0 or less just looks whether the
    // answer is there; an ask already answered returns at once because the condition is tested
    // before waiting.
    std::unique_lock lock(ask->Lock);
    ask->Answered.wait_for(lock, std::chrono::milliseconds(std::max(0, WaitMs)), [&] { return ask->Done; });
    if (!ask->Done)
        return std::nullopt;
    return ask->Boxes;
}

} // namespace

namespace {
// Source of the serial numbers of entries. The constructor takes ++, so the first entry gets 1;
// atomic because entries may be made on different threads. TallyDrawing and FWholeChecked know an
// entry by this number instead of its address, which another entry could get later.
std::atomic<quint64> GViewEntrySerials{0};

// Every name's case-free form, kept while the program runs (names are few; one made up at run time costs its text).
struct TViewEntryNames {
    // Guards ByKey and the making of new names. NameOf takes it just for spellings the calling
    // thread has not met.
    QMutex Lock;
    // Holds pointers instead of the names themselves, so a TName keeps its address when the hash
    // grows; properties, the thread caches and function statics keep such pointers.
    QHash<QString, TViewEntry::TName *> ByKey;
};

TViewEntryNames &ViewEntryNames()
{
    static TViewEntryNames *names = new TViewEntryNames; // used by entries that outlive the statics
    return *names;
}
} // namespace

// Two steps: the thread's own cache by exact spelling, without a lock, then the shared table by
// upper-case key. "Shown" and "SHOWN" are two spellings in the cache but lead to the same TName,
// which is what makes property names case-free.
const TViewEntry::TName *TViewEntry::NameOf(const QString &name)
{
    // Each thread keeps the names it saw in the spellings it saw them.
    thread_local QHash<QString, const TName *> seen;
    const auto found = seen.constFind(name);
    if (found != seen.constEnd())
        return *found;
    const QString key = name.toUpper();
    const TName *id;
    {
        TViewEntryNames &names = ViewEntryNames();
        const QMutexLocker lock(&names.Lock);
        // The subscript inserts a null slot for a new key, so the size read for Number already
        // counts it: the first name gets 1, the second 2. The reference is used up before the lock
        // is released, as a later insertion may move the slots.
        TName *&slot = names.ByKey[key];
        if (!slot) {
            slot = new TName;
            slot->Key = key;
            slot->Flags = PropertyNameFlags(key);
            slot->Number = quint32(names.ByKey.size());
        }
        id = slot;
    }
    if (seen.size() < 4096) // spellings made up at run time do not fill the memory
        seen.insert(name, id);
    return id;
}

const QString &TViewEntry::KeyOf(const TName *id)
{
    return id->Key;
}

// Finds a property by its TName's address. With the index on, the search starts at the name's
// number modulo kSlots and steps on until it meets the property or an empty slot; null means the
// entry has none. Without the index the properties are searched one after the other.
const TViewEntry::TProperty *TViewEntry::Find(const TName *id) const
{
    if (FIndexed) {
        // The loop has no other end than a hit or an empty slot, so at least one slot must stay
        // empty. IndexProperty sees to it by giving the index up once there are more than
        // kIndexedMost properties, which therefore has to be below kSlots.
        for (size_t i = id->Number % kSlots;; i = (i + 1) % kSlots) {
            const TProperty *p = FSlots[i];
            if (!p || p->Id == id)
                return p;
        }
    }
    for (const auto &p : FProperties)
        if (p->Id == id)
            return p.get();
    return nullptr;
}

// Puts one property into the index, at the first free slot from its number on. It must be called
// after the property is in FProperties, since the size tested here has to include it. The slots
// hold plain pointers; FProperties owns the objects through unique_ptr, so shifting its elements
// leaves the pointers valid.
void TViewEntry::IndexProperty(TProperty *Property)
{
    if (!FIndexed)
        return;
    if (FProperties.size() > kIndexedMost) {
        // The slots are left as they are; with FIndexed off Find does not look at them.
        FIndexed = false;
        return;
    }
    size_t i = Property->Id->Number % kSlots;
    while (FSlots[i])
        i = (i + 1) % kSlots;
    FSlots[i] = Property;
}

// Builds the index anew from FProperties. To be called whenever that vector is replaced as a
// whole, because the old slots then point to deleted properties. It can also switch an index on
// again that had been given up for too many properties.
void TViewEntry::IndexAll()
{
    FSlots.fill(nullptr);
    FIndexed = FProperties.size() <= kIndexedMost;
    if (FIndexed)
        for (const auto &p : FProperties)
            IndexProperty(p.get());
}

// The reference holds until the thread's next call: an insertion may rehash the table, and once
// the table is full, other is overwritten. SetProperty can pass its parts on because SetValue
// itself works by TName and calls no literal lookup.
const TViewEntry::TLiteral &TViewEntry::LiteralOf(const char *name)
{
    // The names the code spells out (each a literal at one address) are looked up once per thread; a hit is checked
    // against the text, so a buffer reused for another name is looked up anew.
    thread_local QHash<const char *, TLiteral> literals;
    thread_local TLiteral other;
    const auto found = literals.constFind(name);
    if (found != literals.constEnd() && std::strcmp(found->Bytes.constData(), name) == 0)
        return *found;
    TLiteral literal;
    literal.Bytes = QByteArray(name);
    literal.Spelling = QString::fromLatin1(literal.Bytes);
    literal.Id = NameOf(literal.Spelling);
    // A full table takes no new address but still renews one it holds, since insert then
    // overwrites the old entry and the size stays at 4096.
    if (literals.size() >= 4096 && found == literals.constEnd()) {
        other = literal;
        return other;
    }
    return *literals.insert(name, literal);
}

const TViewEntry::TProperty *TViewEntry::Find(const char *name) const
{
    return Find(LiteralOf(name).Id);
}

// The entry as a TViewEntry when its class is exactly that one; null for a foreign implementation
// and also for a class derived from TViewEntry, which the cast alone would let through.
TViewEntry *TViewEntry::Plain(IViewEntry *entry)
{
    auto *own = InterfaceCast<TViewEntry>(entry);
    return own && typeid(*own) == typeid(TViewEntry) ? own : nullptr;
}

OleVariant TViewEntry::Property(const char *name) const
{
    return ValueOf(name);
}

// Hands on the spelling kept with the literal. Strings copied from it share their characters, so
// setting the same property again by the same literal passes SetValue's comparison of addresses
// without comparing text.
HRESULT TViewEntry::SetProperty(const char *name, const OleVariant &value)
{
    const TLiteral &literal = LiteralOf(name);
    return SetValue(literal.Id, literal.Spelling, value);
}

// An absent property and one that holds an empty value look alike here. Where the difference
// matters, as for DataObject in Snapshot, Find is asked.
OleVariant TViewEntry::ValueOf(const char *name) const
{
    const TProperty *p = Find(name);
    return p ? p->Value : OleVariant();
}

// Kind and Shown exist from the start. They are pushed in the order of their keys (KIND before
// SHOWN), since SetValue's binary search relies on FProperties being sorted. FKind repeats the
// value of Kind as a plain number.
TViewEntry::TViewEntry() : FKind(VIEWKIND_VECTOR), FSerial(++GViewEntrySerials)
{
    static const TName *kind = NameOf(QStringLiteral("Kind")), *shown = NameOf(QStringLiteral("Shown"));
    FProperties.reserve(40); // about as many as a layer's entry holds
    FProperties.push_back(std::make_unique<TProperty>(TProperty{kind, QStringLiteral("Kind"), OleVariant(VIEWKIND_VECTOR)}));
    FProperties.push_back(std::make_unique<TProperty>(TProperty{shown, QStringLiteral("Shown"), OleVariant(true)}));
    IndexAll();
}

// The names come in the order of their upper-case keys, not in the order they were set, and in the
// spelling last used for setting them.
QStringList TViewEntry::PropertyNames() const
{
    QStringList names;
    names.reserve(qsizetype(FProperties.size()));
    for (const auto &p : FProperties)
        names << p->Name;
    return names;
}

OleVariant TViewEntry::getProperty(const QString &name)
{
    const TProperty *p = Find(name);
    return p ? p->Value : OleVariant();
}

HRESULT TViewEntry::setProperty(const QString &name, const OleVariant &value)
{
    return SetValue(NameOf(name), name, value);
}

// The single way a value gets into an entry by name: check, bookkeeping, then replace or insert.
// The check depends on FKind at the moment of the call, so Kind has to be set before a raster
// takes a text as SelectionMode; values already held are not checked again when Kind changes. For
// example Mode1 takes an object in a WMS entry, while in a vector entry the same object gives
// DISP_E_TYPEMISMATCH.
HRESULT TViewEntry::SetValue(const TName *id, const QString &name, const OleVariant &value)
{
    const quint32 flags = id->Flags;
    bool ok = true;
    // A raster entry's label keeps its text in SelectionMode, its alignment in SelectionEntry and its halo size in
    // DescriptionEntry1; a WMS entry holds the kernel object in Mode1.
    if ((flags & pnRasterLabel) && FKind == VIEWKIND_RASTER)
        ok = !value.IsInterface();
    else if ((flags & pnWmsKernel) && FKind == VIEWKIND_WMS)
        ok = IsNumberOrBoolean(value) || value.IsInterface() || value.IsEmpty() || value.IsNull();
    else if (flags & pnNumeric)
        ok = IsNumberOrBoolean(value);
    else if (flags & pnObject)
        ok = value.IsEmpty() || value.IsNull() || value.IsInterface();
    else if (flags & pnDataEntry)
        ok = value.IsEmpty() || value.IsNull() || value.IsInterface() || value.IsString();
    else if (flags & pnText)
        ok = value.IsString() || value.IsEmpty();
    // A refused value changes nothing but this list: the property keeps its former value, or stays
    // absent. The key is entered once and leaves the list as soon as a fitting value is set.
    if (!ok) {
        if (!FBadProperties.contains(id->Key))
            FBadProperties << id->Key;
        return DISP_E_TYPEMISMATCH;
    }
    if (!FBadProperties.isEmpty())
        FBadProperties.removeOne(id->Key);
    if (!FReportedModes.isEmpty())
        FReportedModes.removeOne(id->Key); // a mode set anew is reported anew
    // FKind follows the property here, before the value is stored below. When the number cannot be
    // read as an integer FKind becomes 0, but the value itself is stored all the same and the call
    // succeeds.
    if (flags & pnKind) {
        try {
            FKind = value.AsInteger();
        } catch (const std::exception &) {
            FKind = 0; // a number outside the kinds: no kind checks its properties
            PlatformLog(64, QStringLiteral("MapControl"), QStringLiteral("A view entry's kind is no kind: %1")
                                                              .arg(value.DebugText()));
        }
    }
    // The object is not const in this method, so casting away the const that Find adds is allowed.
    // The value is replaced in place: neither the order of the properties nor the index changes.
    if (auto *p = const_cast<TProperty *>(Find(id))) {
        p->Value = value;
        // Mostly the same text (the name's literal or the spelling read before): no letters compared then.
        const bool sameLetters = p->Name.constData() == name.constData() && p->Name.size() == name.size();
        // The property takes over the latest spelling, which PropertyNames then returns. Assigning
        // is skipped for equal text so that the string already held stays shared.
        if (!sameLetters && p->Name != name)
            p->Name = name;
        return S_OK;
    }
    // An entry read from a file gets its properties in their order: each after the last.
    const auto at = FProperties.empty() || FProperties.back()->Id->Key < id->Key
                        ? FProperties.end()
                        : std::lower_bound(FProperties.begin(), FProperties.end(), id->Key,
                                           [](const auto &p, const QString &key) { return p->Id->Key < key; });
    // In a fresh entry with Kind and Shown, "Transparency" is appended, as TRANSPARENCY comes
    // after SHOWN, while "Color" is found by the binary search to belong in front. The index entry
    // has to come after the insertion, because IndexProperty counts the properties.
    TProperty *added = FProperties.insert(at, std::make_unique<TProperty>(TProperty{id, name, value}))->get();
    IndexProperty(added);
    return S_OK;
}

// Copies the named properties through SetValue, with its checks. A name that is missing or empty
// in Source is passed over, except where this entry holds an object under it: that object is let
// go by setting the empty value. The first refused value ends the copying, and what was copied
// before it stays.
HRESULT TViewEntry::CopyProperties(const TViewEntry &Source, const QList<std::pair<const TName *, QString>> &Names)
{
    for (const auto &[id, name] : Names) {
        const TProperty *from = Source.Find(id);
        if (!from || from->Value.IsEmpty()) {
            const TProperty *own = Find(id);
            if (!own || !own->Value.IsInterface())
                continue;
        }
        // Copied first: Source may be this entry.
        const OleVariant value = from ? from->Value : OleVariant();
        const HRESULT hr = SetValue(id, name, value);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

// Makes this entry's properties equal to Source's, each as an object of its own, without running
// the checks again; the list of refused names is therefore taken over too. The serial and the
// record filter stay this entry's. Reported modes are forgotten, so a bad mode is told once more
// for this entry.
void TViewEntry::TakeAllProperties(const TViewEntry &Source)
{
    if (&Source == this)
        return;
    std::vector<std::unique_ptr<TProperty>> copy;
    copy.reserve(std::max(Source.FProperties.size(), FProperties.capacity()));
    for (const auto &p : Source.FProperties)
        copy.push_back(std::make_unique<TProperty>(*p));
    // This deletes the old properties and leaves the index pointing at them, so IndexAll must
    // follow before the next Find.
    FProperties = std::move(copy);
    IndexAll();
    FKind = Source.FKind;
    FBadProperties = Source.FBadProperties;
    FReportedModes.clear();
}

// Like the other IntOf and DoubleOf overloads, gives the fallback both for a missing property and
// for one that holds no number, so a text "5" gives the fallback and not 5.
qint32 TViewEntry::IntOf(const QString &name, qint32 fallback) const
{
    const TProperty *p = Find(name);
    return p && IsNumberOrBoolean(p->Value) ? p->Value.AsInteger() : fallback;
}

qint32 TViewEntry::IntOf(const TName *id, qint32 fallback) const
{
    const TProperty *p = Find(id);
    return p && IsNumberOrBoolean(p->Value) ? p->Value.AsInteger() : fallback;
}

qint32 TViewEntry::IntOf(const char *name, qint32 fallback) const
{
    const TProperty *p = Find(name);
    return p && IsNumberOrBoolean(p->Value) ? p->Value.AsInteger() : fallback;
}

double TViewEntry::DoubleOf(const QString &name, double fallback) const
{
    const TProperty *p = Find(name);
    return p && IsNumberOrBoolean(p->Value) ? p->Value.AsDouble() : fallback;
}

double TViewEntry::DoubleOf(const char *name, double fallback) const
{
    const TProperty *p = Find(name);
    return p && IsNumberOrBoolean(p->Value) ? p->Value.AsDouble() : fallback;
}

// Copies what a drawing needs out of the entry, so that the drawing thread need not read its
// properties. The fields common to the kinds come first; raster and WMS entries then return from
// their own blocks, and kinds other than vector return with the common part. Valid turns false for
// missing data.
TEntrySnapshot TViewEntry::Snapshot() const
{
    TEntrySnapshot s;
    // A missing Kind, or one that is no number, does not match a kind by accident of the last
    // value: the property itself is read here, not FKind.
    s.Kind = IntOf("Kind");
    s.Serial = FSerial;
    s.Valid = Valid();
    {
        const OleVariant table = ValueOf("TABLENAME");
        s.Name = table.IsString() && !table.AsString().isEmpty() ? table.AsString() : ValueOf("NAME").AsString();
    }
    s.Transparency = IntOf("Transparency");
    s.Transparent = IntOf("Transparent") != 0;
    // A set, as the drawing asks record by record whether one belongs to the filter. An empty set
    // stands for no filter, not for no records; SelectionSnapshot builds on that.
    s.Records = QSet<qint64>(FRecords.begin(), FRecords.end());
    const OleVariant data = ValueOf("DATAENTRY");
    const OleVariant value1 = ValueOf("VALUE1");
    if (s.Kind == VIEWKIND_RASTER) {
        // A raster's transparency is Value1 (Transparency belongs to its label). Mode1 is the colour of a bi-level
        // raster's set pixels, or the tint of another raster (0 or -1: its own colours), Mode2 the tint's gamma
        // (empty: 1). The transparent colour is left out while KDGNumber is on.
        s.Transparency = IsNumberOrBoolean(value1) ? value1.AsInteger() : 0;
        const qint32 mode1 = IntOf("Mode1", -1);
        s.RasterColor = TColor(std::max(mode1, 0));
        const double gamma = DoubleOf("Mode2", 1.0);
        // Zero, a negative number, infinity and NaN fall back to 1.0; a Mode2 of 0.5 is kept.
        s.Gamma = std::isfinite(gamma) && gamma > 0 ? gamma : 1.0;
        // Both conditions are needed: TransparentColor must hold a number and KDGNumber must not
        // be 0. The default of 0xFFFFFF below therefore does not make a colour transparent by
        // itself.
        s.UseTransparentColor = IsNumberOrBoolean(ValueOf("TRANSPARENTCOLOR")) && IntOf("KDGNumber", 0) != 0;
        s.TransparentColor = TColor(IntOf("TransparentColor", 0xFFFFFF));
        s.RasterFilter = std::clamp(IntOf("RasterFilter", 0), 0, 7);
        // The edge: Value2 its mode, Mode3 its colour, Value3 its line symbol of the standard library (-1 draws no
        // edge; a number the library lacks a thin line).
        const OleVariant value3 = ValueOf("VALUE3");
        const bool noLine = IsNumberOrBoolean(value3) && value3.AsInteger() == -1;
        const qint32 edge = IntOf("Value2", 0);
        // Values outside 0 to 2 mean no edge, as does a line symbol of -1: a Value2 of 3 gives 0,
        // and a Value2 of 1 with a Value3 of -1 gives 0 as well.
        s.EdgeMode = noLine || edge < 0 || edge > 2 ? 0 : edge;
        s.EdgeColor = TColor(IntOf("Mode3", 0));
        if (s.EdgeMode != 0 && IsNumberOrBoolean(value3) && value3.AsInteger() >= 0) {
            const TSymbolLibrarySnapshotPtr standard = StandardSymbolLibrarySnapshot();
            if (standard && standard->HasSymbol(GEOMETRY_LINE, value3.AsInteger())) {
                s.EdgeLibrary = standard;
                s.EdgeSymbol = value3.AsInteger();
            }
        }
        // The data are either a path as text or a raster object. An object gives its path and,
        // through its data source, the raster's type; when there is no such source and the object
        // is not connected, or the object is no raster entry, the snapshot is not valid.
        if (data.IsString()) {
            s.RasterPath = data.AsString();
        } else if (data.IsInterface()) {
            const auto raster = data.AsUnknown().query<ITRasterEntry>();
            if (raster) {
                s.RasterPath = raster->itemPath();
                if (const auto r = raster->dataSource().query<IRaster>())
                    s.RasterType = r->rasterType();
                else if (!raster->connected())
                    s.Valid = false;
            } else {
                s.Valid = false;
            }
        } else {
            s.Valid = false;
        }
        s.Transparent = false;
        return s;
    }
    if (s.Kind == VIEWKIND_WMS) {
        // The layer's data source object (DataObject), or the layer itself.
        const OleVariant object = Find("DATAOBJECT") ? ValueOf("DATAOBJECT") : data;
        if (object.IsInterface()) {
            const ComPtr<IUnknown> unk = object.AsUnknown();
            // The object may be the map itself or a layer that leads to one through its data
            // source. With neither, WmsMap stays null and the line after makes the snapshot
            // invalid.
            s.WmsMap = unk.query<IMRWmsMap>();
            if (!s.WmsMap)
                if (const auto layer = unk.query<ITWMSLayer>())
                    s.WmsMap = layer->dataSource().query<IMRWmsMap>();
        }
        s.Valid = s.Valid && s.WmsMap;
        return s;
    }
    if (s.Kind != VIEWKIND_VECTOR)
        return s;
    // The data: a feature table of a connected database, or a feature source with the entry's TableID.
    if (data.IsInterface()) {
        const ComPtr<IUnknown> unk = data.AsUnknown();
        if (const auto table = unk.query<ITSimpleFeatureTable>()) {
            // A table without a database leaves Source empty, so the entry ends up not valid
            // although it has an object and a TableID.
            if (const auto db = table->database())
                s.Source = db->dataSource().query<IMRFeatureSource>();
            s.TableID = table->tableID();
        } else if (const auto source = unk.query<IMRFeatureSource>()) {
            s.Source = source;
            s.TableID = IntOf("TableID");
        }
    }
    // The looks are still taken without a source, because a selection's entry often has no data of
    // its own: SelectionSnapshot then lends it the main entry's source and works out Valid anew
    // from the colour found here. SnapshotLooks can turn Valid off but does not turn it on.
    if (!s.Source)
        s.Valid = false;
    SnapshotLooks(s);
    return s;
}

// ---------------------------------------------------------------------------------------------------------------

qint32 TViewColl::IndexOf(const OleVariant &index)
{
    // A text is a name, compared without regard to case, and the first entry with it wins; "2" as
    // a text is looked up as a name too. A number is a position counted from 0. What cannot be
    // found or read gives -1, which the callers turn into null or DISP_E_BADINDEX.
    if (index.IsString()) {
        for (qint32 i = 0; i < FEntries.size(); ++i)
            if (FEntries[i]->getProperty("Name").AsString().compare(index.AsString(), Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }
    if (!index.IsNumeric())
        return -1;
    const qint32 i = index.AsInteger();
    return i >= 0 && i < FEntries.size() ? i : -1;
}

ComPtr<IViewEntry> TViewColl::Item(const OleVariant &index)
{
    const qint32 i = IndexOf(index);
    return i < 0 ? ComPtr<IViewEntry>() : FEntries[i];
}

// The entry is taken out before OnChanged is called, so a drawing started from there no longer
// contains it.
HRESULT TViewColl::Remove(const OleVariant &index)
{
    const qint32 i = IndexOf(index);
    if (i < 0)
        return DISP_E_BADINDEX;
    FEntries.removeAt(i);
    if (OnChanged)
        OnChanged(MIRCHANGE_REMOVED);
    return S_OK;
}

// Position counts from 0; a negative one, or one at or past the end, appends. Unlike Remove and
// MoveEntry this calls no OnChanged, so whoever adds entries has to ask for the redraw.
HRESULT TViewColl::Add(qint32 position, const ComPtr<IViewEntry> &entry)
{
    if (!entry)
        return E_INVALIDARG;
    if (position < 0 || position >= FEntries.size())
        FEntries.append(entry);
    else
        FEntries.insert(position, entry);
    return S_OK;
}

// Calls by name, without regard to case. Arguments are checked for number and type before the
// collection is touched, so a failed call leaves the order as it was.
HRESULT TViewColl::Invoke(const QString &name, const QList<OleVariant> &args, OleVariant &result)
{
    if (name.compare("Count", Qt::CaseInsensitive) == 0) {
        result = OleVariant(Count());
        return S_OK;
    }
    if (name.compare("Item", Qt::CaseInsensitive) == 0) {
        if (args.size() != 1)
            return DISP_E_BADPARAMCOUNT;
        const auto e = Item(args[0]);
        if (!e)
            return DISP_E_BADINDEX;
        result = OleVariant::FromDispatch(ComPtr<IDispatch>(e));
        return S_OK;
    }
    if (name.compare("MoveEntry", Qt::CaseInsensitive) == 0) {
        if (args.size() != 2)
            return DISP_E_BADPARAMCOUNT;
        if (!args[1].IsNumeric())
            return DISP_E_TYPEMISMATCH;
        const qint32 i = IndexOf(args[0]);
        if (i < 0)
            return DISP_E_BADINDEX;
        // A move past either end stops at that end.
        const qint32 j = qBound(qint32(0), qint32(i + qint64(args[1].AsInteger())), qint32(FEntries.size() - 1));
        // With five entries, moving the one at 1 by 10 gives place 4, and by -10 place 0. When the
        // entry is already there nothing is moved and no redraw is caused.
        if (j == i)
            return S_OK;
        FEntries.move(i, j);
        if (OnChanged)
            OnChanged(MIRCHANGE_ORDER);
        return S_OK;
    }
    return DISP_E_UNKNOWNNAME;
}

// ---------------------------------------------------------------------------------------------------------------

HRESULT TViewTrf::SetupDevice(double vMin, double hMin, double vSize, double hSize, qint32 width, qint32 height)
{
    // The new size and extent are tried on a copy, so an extent that SetExtent refuses leaves the
    // view as it was, including its width and height.
    TViewGeometry v = FView;
    v.Width = width;
    v.Height = height;
    if (!v.SetExtent(vMin, hMin, vSize, hSize, true))
        return E_INVALIDARG;
    FView = v;
    return S_OK;
}

void TViewTrf::mapExtent(double &vMin, double &hMin, double &vSize, double &hSize)
{
    vMin = FView.VMin;
    hMin = FView.HMin;
    vSize = FView.VSize;
    hSize = FView.HSize;
}

// One infinite or NaN part makes the sum not finite, so a single test covers the four numbers. The
// rectangle is normalised because a growing map coordinate may run towards smaller pixels, as with
// a vertical axis that points up.
HRESULT TViewTrf::ExtentToPixels(double vMin, double hMin, double vSize, double hSize, QRectF &pixels)
{
    if (!FView.HasClient() || !std::isfinite(vMin + hMin + vSize + hSize))
        return E_INVALIDARG;
    pixels = QRectF(FView.MapToPixel(vMin, hMin), FView.MapToPixel(vMin + vSize, hMin + hSize)).normalized();
    return S_OK;
}

HRESULT TViewTrf::PixelsToExtent(const QRectF &pixels, double &vMin, double &hMin, double &vSize, double &hSize)
{
    if (!FView.HasClient())
        return E_INVALIDARG;
    // The box of the rectangle's four corners (a turned view turns the rectangle in the map).
    const QPointF corners[4] = {pixels.topLeft(), pixels.topRight(), pixels.bottomLeft(), pixels.bottomRight()};
    double v1 = 0, h1 = 0, v2 = 0, h2 = 0;
    for (int i = 0; i < 4; ++i) {
        double v, h;
        FView.PixelToMap(corners[i].x(), corners[i].y(), v, h);
        // The first corner sets both ends of each range and the other three widen them, so no
        // start value can slip into the box.
        v1 = i ? std::min(v1, v) : v, v2 = i ? std::max(v2, v) : v;
        h1 = i ? std::min(h1, h) : h, h2 = i ? std::max(h2, h) : h;
    }
    vMin = v1;
    hMin = h1;
    vSize = v2 - v1;
    hSize = h2 - h1;
    return S_OK;
}

HRESULT TViewTrf::TrfGeoScr(double v, double h, double &x, double &y)
{
    if (!FView.HasClient())
        return E_INVALIDARG;
    const QPointF p = FView.MapToPixel(v, h);
    x = p.x();
    y = p.y();
    return S_OK;
}

HRESULT TViewTrf::TrfScrGeo(double x, double y, double &v, double &h)
{
    if (!FView.HasClient())
        return E_INVALIDARG;
    FView.PixelToMap(x, y, v, h);
    return S_OK;
}

// CSID without arguments reads the code, with one it sets it; the axes' orientation is left alone
// here, unlike in the control's SetCSCode. TrfGeoScr takes v before h and returns an array of two
// doubles, x at index 0 and y at index 1.
HRESULT TViewTrf::Invoke(const QString &name, const QList<OleVariant> &args, OleVariant &result)
{
    if (name.compare("CSID", Qt::CaseInsensitive) == 0) {
        if (args.isEmpty()) {
            result = OleVariant(FView.CSCode);
            return S_OK;
        }
        if (!args[0].IsNumeric())
            return DISP_E_TYPEMISMATCH;
        FView.CSCode = args[0].AsInteger();
        return S_OK;
    }
    if (name.compare("TrfGeoScr", Qt::CaseInsensitive) == 0) {
        if (args.size() != 2)
            return DISP_E_BADPARAMCOUNT;
        if (!args[0].IsNumeric() || !args[1].IsNumeric())
            return DISP_E_TYPEMISMATCH;
        // Both are filled when TrfGeoScr succeeds; without a client area it fails before writing
        // them, and the early return keeps them from being read.
        double x, y;
        const HRESULT hr = TrfGeoScr(args[0].AsDouble(), args[1].AsDouble(), x, y);
        if (hr != S_OK)
            return hr;
        OleVariant arr = OleVariant::CreateArray(0, 1, varDouble);
        arr.PutElement(0, OleVariant(x));
        arr.PutElement(1, OleVariant(y));
        result = arr;
        return S_OK;
    }
    return DISP_E_UNKNOWNNAME;
}

// ---------------------------------------------------------------------------------------------------------------

class TMirOcxControl : public TComObject, public IMirOcxCtr, public IMirOcxSelection, public IMirOcxOverlay {
public:
    explicit TMirOcxControl(TMirOcxCtr *widget) : W(widget) {}
    // Becomes null by itself when the widget is destroyed. References to this object held
    // elsewhere can outlive the window, which is why the interface methods test W first and answer
    // E_UNEXPECTED or an empty value. EntryTransformation has no test of its own and relies on its
    // callers'.
    QPointer<TMirOcxCtr> W;

    // The points are client pixels: paintEvent draws them last, over the map and without
    // transforming them, so they do not move with the map when the view changes. The new lines
    // replace the former ones, and a width below 1 becomes 1.
    HRESULT SetOverlay(const QList<QList<QPointF>> &polylines, qint32 color, qint32 width) override
    {
        if (!W)
            return E_UNEXPECTED;
        W->FOverlay = polylines;
        W->FOverlayColor = color;
        W->FOverlayWidth = qMax(1, width);
        W->update();
        return S_OK;
    }
    HRESULT ClearOverlay() override
    {
        if (!W)
            return E_UNEXPECTED;
        W->FOverlay.clear();
        W->update();
        return S_OK;
    }

    // Reads a property by its dispatch number; an unknown number gives DISP_E_MEMBERNOTFOUND and
    // leaves value untouched. Objects come back as the window's own, not as copies.
    HRESULT GetProperty(qint32 dispId, OleVariant &value) override
    {
        if (!W)
            return E_UNEXPECTED;
        auto &v = W->FTrf->View();
        switch (dispId) {
        case MIRDISPID_HWND: value = OleVariant(qint32(WidgetHandle(W))); return S_OK;
        case MIRDISPID_BACKCOLOR: value = OleVariant(qint32(W->FBackColor)); return S_OK;
        case MIRDISPID_COORDORI: value = OleVariant(v.CoordOri); return S_OK;
        case MIRDISPID_SCROLLBAR: value = OleVariant(W->ScrollBar); return S_OK;
        case MIRDISPID_CURSOR: value = OleVariant(W->FCursor); return S_OK;
        case MIRDISPID_DRAWMTD: value = OleVariant(W->DrawMtd); return S_OK;
        // The bitmap is at least as large as the client: with a set width of 0 and a window 800
        // pixels wide this gives 800. StartDraw applies the same rule when it sizes the bitmap.
        case MIRDISPID_BITMWIDTH: value = OleVariant(std::max(W->FBitmWidth, W->width())); return S_OK;
        case MIRDISPID_BITMHEIGHT: value = OleVariant(std::max(W->FBitmHeight, W->height())); return S_OK;
        case MIRDISPID_RELSCALE: value = OleVariant(W->RelScale); return S_OK;
        case MIRDISPID_VIEWCOLL: value = OleVariant::FromDispatch(ComPtr<IDispatch>(W->FColl)); return S_OK;
        case MIRDISPID_VIEWCOLL2: value = OleVariant::FromDispatch(ComPtr<IDispatch>(W->FColl2)); return S_OK;
        case MIRDISPID_COORDMGR: value = W->FCoordMgr; return S_OK;
        case MIRDISPID_KERNEL: value = W->FKernel; return S_OK;
        case MIRDISPID_AUTOREFRESH: value = OleVariant(W->FAutoRefresh); return S_OK;
        case MIRDISPID_VIEWTRF: value = OleVariant::FromDispatch(ComPtr<IDispatch>(W->FTrf)); return S_OK;
        case MIRDISPID_RASTERMGR: value = OleVariant::FromDispatch(ComPtr<IDispatch>(W->FRasterMgr)); return S_OK;
        case MIRDISPID_BITMAP: value = OleVariant(qint32(WidgetHandle(W))); return S_OK;
        case MIRDISPID_FITVISIBLE: value = OleVariant(W->FFitVisible); return S_OK;
        case MIRDISPID_CSMGR: value = W->FCSMgr; return S_OK;
        case MIRDISPID_EXTFLGS: value = OleVariant(W->FExtFlgs); return S_OK;
        case MIRDISPID_ROTATIONDEG: value = OleVariant(W->FRotation); return S_OK;
        default: return DISP_E_MEMBERNOTFOUND;
        }
    }

    // Works in two rounds. Managers and the kernel are stored as given, without a check of their
    // type, and the read-only numbers are turned away; what remains takes a number or a boolean,
    // which is tested once before the second switch. Except for the back colour and the scroll
    // bars a new value shows with the next drawing.
    HRESULT SetProperty(qint32 dispId, const OleVariant &value) override
    {
        if (!W)
            return E_UNEXPECTED;
        switch (dispId) {
        case MIRDISPID_COORDMGR: W->FCoordMgr = value; return S_OK;
        case MIRDISPID_KERNEL: W->FKernel = value; return S_OK;
        case MIRDISPID_CSMGR: W->FCSMgr = value; return S_OK;
        case MIRDISPID_VIEWCOLL:
        case MIRDISPID_VIEWCOLL2:
        case MIRDISPID_VIEWTRF:
        case MIRDISPID_RASTERMGR:
        case MIRDISPID_HWND:
        case MIRDISPID_BITMAP:
            return DISP_E_BADVARTYPE; // read-only
        default: break;
        }
        if (!IsNumberOrBoolean(value))
            return DISP_E_TYPEMISMATCH;
        auto &v = W->FTrf->View();
        switch (dispId) {
        case MIRDISPID_BACKCOLOR: W->SetBackColor(TColor(value.AsInteger())); return S_OK;
        case MIRDISPID_COORDORI: v.CoordOri = value.AsInteger(); return S_OK;
        case MIRDISPID_SCROLLBAR: W->ScrollBar = value.AsInteger(); W->SyncScrollBars(); return S_OK;
        case MIRDISPID_CURSOR: W->FCursor = value.AsInteger(); return S_OK;
        case MIRDISPID_DRAWMTD: W->DrawMtd = value.AsInteger(); return S_OK;
        case MIRDISPID_RELSCALE: W->RelScale = value.AsInteger(); return S_OK;
        case MIRDISPID_AUTOREFRESH: W->FAutoRefresh = value.AsInteger(); return S_OK;
        case MIRDISPID_FITVISIBLE: W->FFitVisible = value.AsInteger(); return S_OK;
        case MIRDISPID_EXTFLGS: W->FExtFlgs = value.AsInteger(); return S_OK;
        // Full turns are dropped and the sign stays: 450 becomes 90 and -450 becomes -90. The
        // angle is kept both for reading back and in the view that is drawn with. No drawing
        // starts here, but BitmapCovers refuses the old bitmap from now on, so a scroll will draw
        // anew.
        case MIRDISPID_ROTATIONDEG: {
            const double deg = value.AsDouble();
            if (!std::isfinite(deg))
                return E_INVALIDARG;
            W->FRotation = std::fmod(deg, 360.0);
            v.Rotation = W->FRotation;
            return S_OK;
        }
        // The size is kept within 0 to 32767; 0 means a bitmap of the client's width. The bars are
        // brought up to date at once, though the bitmap gets its new size with the next drawing.
        case MIRDISPID_BITMWIDTH: W->FBitmWidth = std::clamp(value.AsInteger(), 0, 32767); W->SyncScrollBars(); return S_OK;
        case MIRDISPID_BITMHEIGHT: W->FBitmHeight = std::clamp(value.AsInteger(), 0, 32767); W->SyncScrollBars(); return S_OK;
        default: return DISP_E_MEMBERNOTFOUND;
        }
    }

    // Gives the window's parts by name, without regard to case. The names do not follow those of
    // the properties: DYNACOLL is the second collection, CSTOOLS the coordinate-system manager and
    // CACHEEXE the kernel. Null for an unknown name or for a manager that has not been set.
    ComPtr<IUnknown> SubObject(const QString &name) override
    {
        if (!W)
            return {};
        const QString n = name.toUpper();
        if (n == "VIEWTRF")
            return W->FTrf;
        if (n == "VIEWCOLL")
            return W->FColl;
        if (n == "DYNACOLL")
            return W->FColl2;
        if (n == "RASTERMGR")
            return W->FRasterMgr;
        if (n == "COORDMGR")
            return W->FCoordMgr.IsInterface() ? W->FCoordMgr.AsUnknown() : ComPtr<IUnknown>();
        if (n == "CSTOOLS")
            return W->FCSMgr.IsInterface() ? W->FCSMgr.AsUnknown() : ComPtr<IUnknown>();
        if (n == "CACHEEXE")
            return W->FKernel.IsInterface() ? W->FKernel.AsUnknown() : ComPtr<IUnknown>();
        return {};
    }

    OleVariant Tag() override { return W ? W->FTag : OleVariant(); }
    void SetTag(const OleVariant &tag) override
    {
        if (W)
            W->FTag = tag;
    }

    // SyncClient comes first, so that the extent is fitted to the window's present size and not to
    // the one it had at the last drawing. The work is done on a copy and handed to ChangeView,
    // which raises the events; a mode of 1 also draws.
    HRESULT SetExtent(double vMin, double hMin, double vSize, double hSize, qint32 mode) override
    {
        if (!W)
            return E_UNEXPECTED;
        W->SyncClient();
        TViewGeometry v = W->FTrf->View();
        if (!v.SetExtent(vMin, hMin, vSize, hSize, W->FFitVisible != 0))
            return E_INVALIDARG;
        return W->ChangeView(v, mode);
    }

    HRESULT GetExtent(double &vMin, double &hMin, double &vSize, double &hSize) override
    {
        if (!W)
            return E_UNEXPECTED;
        W->FTrf->mapExtent(vMin, hMin, vSize, hSize);
        return S_OK;
    }

    // Moves the view and keeps its size in map units, hence its scale. A view 400 units wide
    // centred on h = 1000 gets HMin = 800.
    HRESULT Center(qint32 mode, double v, double h) override
    {
        if (!W)
            return E_UNEXPECTED;
        W->SyncClient();
        TViewGeometry g = W->FTrf->View();
        if (!g.HasClient() || !std::isfinite(v) || !std::isfinite(h))
            return E_INVALIDARG;
        g.VMin = v - g.VSize / 2;
        g.HMin = h - g.HSize / 2;
        return W->ChangeView(g, mode);
    }

    // Keeps the client's pixels and changes the map units per pixel. If the scale gives 0.5 units
    // per pixel, a client of 800 pixels shows 400 units, and with the centre at h = 1000 HMin
    // becomes 800. It draws in every case where the view is accepted.
    HRESULT ZoomToScale(double scale, double v, double h) override
    {
        if (!W)
            return E_UNEXPECTED;
        W->SyncClient();
        TViewGeometry g = W->FTrf->View();
        if (!g.HasClient() || !std::isfinite(scale) || scale <= 0 || !std::isfinite(v) || !std::isfinite(h))
            return E_INVALIDARG;
        const double u = g.UnitsPerPixelOfScale(scale);
        g.HSize = u * g.Width;
        g.VSize = u * g.Height;
        g.HMin = h - g.HSize / 2;
        g.VMin = v - g.VSize / 2;
        return W->ChangeView(g, 1);
    }

    // Shows what ShownEntriesExtent finds. S_FALSE means that nothing gave an extent and the view
    // was left alone, which is not an error.
    HRESULT FitAll() override
    {
        double vMin, hMin, vSize, hSize;
        if (!W)
            return E_UNEXPECTED;
        // A new fit ends the waiting of an earlier one, whose late answer would otherwise fit the
        // view again.
        W->FFitAwaited.reset();
        const bool any = ShownEntriesExtent(vMin, hMin, vSize, hSize);
        // A server that has not answered its layer's extent yet: the fit is made of what is known, and made again
        // when the answer comes, unless the view was moved in the meantime.
        const auto awaitAnswer = qScopeGuard([this] {
            // The guard runs at each return from here on, after ChangeView has set the new view.
            // So what is remembered is the view this fit left behind, and RemoteExtentArrived can
            // tell by comparing whether it was moved since.
            if (W && W->FExtentAwaited)
                W->FFitAwaited = W->FTrf->View();
        });
        if (!any)
            return S_FALSE; // nothing shown: the view stays
        // A single point or a line along an axis gets an extent about it.
        if (vSize <= 0)
            vSize = std::max(hSize, 1.0), vMin -= vSize / 2;
        // The height has been mended above, so vSize is greater than 0 here. A point at v 50, h 20
        // first gets vSize 1 and vMin 49.5, then hSize 1 and hMin 19.5. A line along h that is 100
        // long gets a height of 100 about it.
        if (hSize <= 0)
            hSize = std::max(vSize, 1.0), hMin -= hSize / 2;
        W->SyncClient();
        TViewGeometry g = W->FTrf->View();
        if (!g.SetExtent(vMin, hMin, vSize, hSize, true))
            return E_INVALIDARG;
        return W->ChangeView(g, 1);
    }

    // The scale for the window's present size; 0 when the widget is gone.
    qint32 Scale() override
    {
        if (!W)
            return 0;
        W->SyncClient();
        return W->FTrf->View().Scale();
    }

    HRESULT PixelToMap(double x, double y, double &v, double &h) override
    {
        if (!W)
            return E_UNEXPECTED;
        W->SyncClient();
        return W->FTrf->TrfScrGeo(x, y, v, h);
    }

    HRESULT PixelRectToExtent(const QRectF &pixels, double &vMin, double &hMin, double &vSize, double &hSize) override
    {
        if (!W)
            return E_UNEXPECTED;
        W->SyncClient();
        return W->FTrf->PixelsToExtent(pixels, vMin, hMin, vSize, hSize);
    }

    // Unites the extents of the shown entries of both collections in the window's system. MinScale
    // and MaxScale are not looked at, so a layer the present scale hides still counts. The four
    // results are written when something was found; on false they stay as the caller left them.
    bool ShownEntriesExtent(double &vMin, double &hMin, double &vSize, double &hSize) override
    {
        if (!W)
            return false;
        // Set again below for each server that has not answered; FitAll reads it right after this
        // call to decide whether a later answer should repeat the fit.
        W->FExtentAwaited = false;
        // The servers' layers share one short wait for their answers.
        QElapsedTimer serversAsked;
        serversAsked.start();
        bool any = false;
        double h1 = 0, v1 = 0, h2 = 0, v2 = 0;
        auto uniteBox = [&](double a1, double b1, double a2, double b2) {
            // The first box is taken as it is. Starting from zeros and widening would pull the
            // point 0, 0 into the extent.
            if (!any) {
                h1 = a1, v1 = b1, h2 = a2, v2 = b2;
                any = true;
            } else {
                h1 = std::min(h1, a1), v1 = std::min(v1, b1), h2 = std::max(h2, a2), v2 = std::max(v2, b2);
            }
        };
        for (const auto *coll : {W->FColl.get(), W->FColl2.get()}) {
            for (const auto &item : coll->Entries()) {
                auto *entry = dynamic_cast<TViewEntry *>(item.get());
                if (!entry || !entry->Shown())
                    continue;
                TEntrySnapshot s = entry->Snapshot();
                if (s.Kind == VIEWKIND_TEXT)
                    BuildEntryExtras(*entry, s, W->RelScale); // a text table's data
                // An entry that could not be drawn must not widen the view either.
                if (!s.Valid)
                    continue;
                try {
                    // An entry in another system reaches the window's through its transformation: the entry's own,
                    // or the coordinate-system manager's when it names only its system.
                    ComPtr<IMRPointTransformation> trf = EntryTransformation(*entry);
                    // Used when there is no transformation or one that can be asked just point by
                    // point. Without a transformation the box goes in unchanged.
                    auto unite = [&](double a1, double b1, double a2, double b2) {
                        if (!trf) {
                            uniteBox(a1, b1, a2, b2);
                            return;
                        }
                        // The edges of the box, sampled, so that curved images of its sides are covered.
                        constexpr int steps = 8;
                        for (int i = 0; i <= steps; ++i) {
                            const double t = double(i) / steps;
                            const double hs[4] = {a1 + t * (a2 - a1), a1 + t * (a2 - a1), a1, a2};
                            const double vs[4] = {b1, b2, b1 + t * (b2 - b1), b1 + t * (b2 - b1)};
                            for (int k = 0; k < 4; ++k) {
                                double h = hs[k], v = vs[k];
                                // Points the transformation refuses or sends to infinity are left
                                // out one by one, so a box that reaches beyond the system's range
                                // still counts with the rest of its 36 samples.
                                if (trf->transform(h, v) == 0 && std::isfinite(h) && std::isfinite(v))
                                    uniteBox(h, v, h, v);
                            }
                        }
                    };
                    double a1, b1, a2, b2;
                    const ComPtr<IMRRemoteSource> remote =
                        s.Source ? s.Source.query<IMRRemoteSource>() : ComPtr<IMRRemoteSource>();
                    if ((s.Kind == VIEWKIND_VECTOR || s.Kind == VIEWKIND_TEXT) && remote && remote->remoteSource()) {
                        // A server's table: its extent as the server answered it (asked once, on a thread of its
                        // own); one not answered in time is left out, and its arrival tells the control.
                        double box[4];
                        TMirOcxCtr *control = W;
                        // What is left of the time all servers share. Once it has been used up the
                        // wait is 0, and the remaining servers count just when their answer is
                        // already there, so many silent servers do not add up their waits.
                        const int wait = int(std::max<qint64>(0, REMOTE_ANSWER_WAIT_MS - serversAsked.elapsed()));
                        const auto answer = remote->tableExtent(s.TableID, wait, box, control,
                                                                [control] { control->RemoteExtentArrived(); });
                        if (answer == IMRRemoteSource::Waiting) {
                            // The layer is missing from this extent. The mark lets FitAll keep the
                            // view for comparison and fit again when the answer comes.
                            W->FExtentAwaited = true;
                            qDebug() << "MapControl: the extent of" << s.Name << "is not answered yet by its server";
                        } else if (answer == IMRRemoteSource::Known) {
                            const TEntryTransformation t =
                                trf ? SnapshotTransformation(*entry, W->FTrf->View().CSCode, W->CSManager().get())
                                    : TEntryTransformation();
                            // Three cases: a transformation of the program's own gives the part of
                            // the box that can be drawn, a foreign one is sampled along the edges
                            // by unite, and an identity or none at all goes through unite as well.
                            if (t.Transform.IsSet() && !t.Transform.IsIdentity() && !t.Foreign) {
                                if (DrawableBoxOf(t.Transform, box, a1, b1, a2, b2))
                                    uniteBox(a1, b1, a2, b2);
                            } else {
                                unite(box[0], box[1], box[2], box[3]);
                            }
                        }
                    } else if ((s.Kind == VIEWKIND_VECTOR || s.Kind == VIEWKIND_TEXT) && s.Source) {
                        const auto reader = s.Source->openReader(s.TableID);
                        // Through the coordinate-system manager: only what can be drawn in the window's system,
                        // not the far features' meaningless images.
                        const TEntryTransformation t =
                            trf ? SnapshotTransformation(*entry, W->FTrf->View().CSCode, W->CSManager().get())
                                : TEntryTransformation();
                        // A table that cannot be opened adds nothing; the other entries go on.
                        if (!reader)
                            continue;
                        if (t.Transform.IsSet() && !t.Transform.IsIdentity() && !t.Foreign) {
                            if (DrawableExtentOf(t.Transform, *reader, a1, b1, a2, b2))
                                uniteBox(a1, b1, a2, b2);
                        } else if (reader->extent(a1, b1, a2, b2)) {
                            unite(a1, b1, a2, b2);
                        }
                    } else if (s.Kind == VIEWKIND_RASTER) {
                        auto *ds = static_cast<GDALDatasetH>(TRasterCache::Instance().Dataset(s.RasterPath));
                        if (ds) {
                            double gt[6];
                            // A raster without a place in the map is laid out in its own pixels,
                            // with its lower left corner at 0, 0: one of 200 x 100 pixels covers h
                            // from 0 to 200 and v from 0 to 100.
                            const int w = GDALGetRasterXSize(ds), h = GDALGetRasterYSize(ds);
                            if (GDALGetGeoTransform(ds, gt) != CE_None)
                                gt[0] = 0, gt[1] = 1, gt[3] = h, gt[5] = -1;
                            const double xa = gt[0], xb = gt[0] + w * gt[1];
                            const double ya = gt[3], yb = gt[3] + h * gt[5];
                            // The sign of the pixel height decides which end of the raster is the
                            // lower one; with the usual negative height yb is below ya. The
                            // minimum and maximum put the box in order for either sign.
                            unite(std::min(xa, xb), std::min(ya, yb), std::max(xa, xb), std::max(ya, yb));
                        }
                    }
                } catch (...) {
                    // The exception ends this entry's part alone; boxes united before it stay
                    // counted.
                    DebugLogException(QStringLiteral("TViewTrf - raster extent"));
                }
            }
        }
        if (!any)
            return false;
        vMin = v1;
        hMin = h1;
        vSize = v2 - v1;
        hSize = h2 - h1;
        return true;
    }

    // The transformation of an entry's coordinates into the window's system; null when they need none.
    ComPtr<IMRPointTransformation> EntryTransformation(TViewEntry &entry)
    {
        return EntryPointTransformation(entry, W->FTrf->View().CSCode, W->CSManager().get());
    }

    // Replaces the table's selection. An empty list removes the table's key instead of storing an
    // empty set, so that FSelected being empty means that nothing is selected, as ClearSelection
    // assumes. With FAutoRefresh on the map is drawn again.
    HRESULT SetSelectedRecords(qint32 tableId, const QList<qint64> &records) override
    {
        if (!W)
            return E_UNEXPECTED;
        if (records.isEmpty())
            W->FSelected.remove(tableId);
        else
            W->FSelected[tableId] = QSet<qint64>(records.begin(), records.end());
        return W->FAutoRefresh ? W->StartDraw() : S_OK;
    }

    QList<qint64> SelectedRecords(qint32 tableId) override
    {
        if (!W)
            return {};
        QList<qint64> list = W->FSelected.value(tableId).values();
        // The set gives its values in no fixed order; sorting makes equal selections come back as
        // equal lists.
        std::sort(list.begin(), list.end());
        return list;
    }

    // A tableId of -1 clears the selections of all tables. The map is drawn again just when
    // something was selected before, so clearing twice costs one drawing.
    HRESULT ClearSelection(qint32 tableId) override
    {
        if (!W)
            return E_UNEXPECTED;
        const bool changed = tableId == -1 ? !W->FSelected.isEmpty() : W->FSelected.remove(tableId) > 0;
        if (tableId == -1)
            W->FSelected.clear();
        return changed && W->FAutoRefresh ? W->StartDraw() : S_OK;
    }

    // The extent of what is highlighted, judged by the entries' record filters and not by
    // FSelected. An entry of the second collection without a filter counts with its whole extent.
    // On failure the results are not written.
    HRESULT HighlightedExtent(double &vMin, double &hMin, double &vSize, double &hSize) override
    {
        if (!W)
            return E_UNEXPECTED;
        bool any = false;
        double h1 = 0, v1 = 0, h2 = 0, v2 = 0;
        auto unite = [&](const ComPtr<IMRPointTransformation> &trf, double a1, double b1, double a2, double b2) {
            if (trf) {
                if (trf->transform(a1, b1) != 0 || trf->transform(a2, b2) != 0)
                    return;
                std::tie(a1, a2) = std::minmax(a1, a2);
                std::tie(b1, b2) = std::minmax(b1, b2);
            }
            // The sum is not finite as soon as one side of the box is not, and such a box is left
            // out: a NaN would spoil the comparisons that follow.
            if (!std::isfinite(a1 + b1 + a2 + b2))
                return;
            if (!any)
                h1 = a1, v1 = b1, h2 = a2, v2 = b2, any = true;
            else
                h1 = std::min(h1, a1), v1 = std::min(v1, b1), h2 = std::max(h2, a2), v2 = std::max(v2, b2);
        };
        for (const auto *coll : {W->FColl.get(), W->FColl2.get()}) {
            for (const auto &item : coll->Entries()) {
                auto *entry = dynamic_cast<TViewEntry *>(item.get());
                if (!entry || !entry->Shown())
                    continue;
                const QList<qint64> filter = entry->recordFilter();
                if (coll == W->FColl.get() && filter.isEmpty())
                    continue; // a main entry without a filter highlights nothing
                TEntrySnapshot s = entry->Snapshot();
                if (s.Kind == VIEWKIND_TEXT)
                    BuildEntryExtras(*entry, s, W->RelScale);
                // Rasters and WMS maps have no feature source and add nothing here.
                if (!s.Source)
                    continue;
                try {
                    const ComPtr<IMRPointTransformation> trf = EntryTransformation(*entry);
                    if (const ComPtr<IMRRemoteSource> remote = s.Source.query<IMRRemoteSource>();
                        remote && remote->remoteSource()) {
                        // A server's table: as far as its server has answered in a moment (its extent, or the
                        // boxes of the selected features).
                        if (double box[4]; filter.isEmpty()) {
                            // Waiting and failing are treated alike: without a known extent the
                            // table is left out, and unlike in ShownEntriesExtent no later call is
                            // asked for.
                            if (remote->tableExtent(s.TableID, REMOTE_ANSWER_WAIT_MS, box) == IMRRemoteSource::Known)
                                unite(trf, box[0], box[1], box[2], box[3]);
                        } else if (const auto boxes =
                                       ServerSelectionBoxes(s.Source, s.TableID, s.Records, REMOTE_ANSWER_WAIT_MS)) {
                            for (const OGREnvelope &box : *boxes)
                                unite(trf, box.MinX, box.MinY, box.MaxX, box.MaxY);
                        }
                        continue;
                    }
                    const auto reader = s.Source->openReader(s.TableID);
                    if (!reader)
                        continue;
                    double a1, b1, a2, b2;
                    if (filter.isEmpty()) {
                        if (reader->extent(a1, b1, a2, b2))
                            unite(trf, a1, b1, a2, b2);
                        continue;
                    }
                    // The boxes count once the table was read through: one that cannot be read on counts for
                    // nothing, as one that cannot be opened.
                    std::vector<OGREnvelope> boxes;
                    // Without an index of records the table is read from its start to its end, and
                    // the geometry is fetched for the filter's records alone.
                    while (reader->next()) {
                        const OGRGeometry *g = s.Records.contains(reader->recordNumber()) ? reader->geometry() : nullptr;
                        if (!g || g->IsEmpty())
                            continue;
                        OGREnvelope box;
                        g->getEnvelope(&box);
                        boxes.push_back(box);
                    }
                    for (const OGREnvelope &box : boxes)
                        unite(trf, box.MinX, box.MinY, box.MaxX, box.MaxY);
                } catch (...) {
                    DebugLogException(QStringLiteral("TViewTrf - selection extent"));
                }
            }
        }
        if (!any)
            return E_FAIL; // nothing highlighted: no extent (not a point at 0, 0)
        vMin = v1;
        hMin = h1;
        vSize = v2 - v1;
        hSize = h2 - h1;
        return S_OK;
    }

    OleVariant CSCode() override { return W ? OleVariant(W->FTrf->View().CSCode) : OleVariant(); }
    // Changes the system's code and the axes, not the numbers of the extent, which the caller has
    // to set anew for the other system. It starts no drawing; EntriesChanged with MIRCHANGE_CS
    // does that when FAutoRefresh is on.
    HRESULT SetCSCode(const OleVariant &code) override
    {
        if (!W)
            return E_UNEXPECTED;
        if (!code.IsNumeric())
            return DISP_E_TYPEMISMATCH;
        TViewGeometry &view = W->FTrf->View();
        view.CSCode = code.AsInteger();
        // The orientation of the axes follows the system (a system the manager does not know keeps it).
        if (const auto csm = W->CSManager())
            if (const OleVariant system = csm->coordSystem(view.CSCode); system.IsInterface())
                if (const auto cs = system.AsUnknown().query<IMRCoordSys>())
                    view.CoordOri = cs->orientation();
        return S_OK;
    }

    bool IsDrawing() override { return W && W->Drawing(); }

    // Mode 0 stops the running drawing and finishes it at once; each other mode starts a new one.
    HRESULT Redraw(qint32 mode) override
    {
        if (!W)
            return E_UNEXPECTED;
        if (mode == 0) {
            W->StopDraw();
            return S_OK;
        }
        return W->StartDraw();
    }

    // Turns a change of the entries into a drawing, depending on FAutoRefresh. MIRCHANGE_REMOVED
    // and MIRCHANGE_ORDER are the codes TViewColl passes to its OnChanged. MIRCHANGE_RELEASE stops
    // the drawing, whatever FAutoRefresh says.
    HRESULT EntriesChanged(qint32 code, const OleVariant &) override
    {
        if (!W)
            return E_UNEXPECTED;
        switch (code) {
        case MIRCHANGE_CS:
        case MIRCHANGE_REMOVED:
        case MIRCHANGE_ORDER:
            if (W->FAutoRefresh)
                return W->StartDraw();
            return S_OK;
        case MIRCHANGE_SHARED:
            return S_OK;
        case MIRCHANGE_RELEASE:
            W->StopDraw();
            return S_OK;
        default:
            return E_INVALIDARG;
        }
    }

    // Enters a sink for the window's events and gives out a cookie that counts up, so a cookie
    // already given back does not come to mean another sink. FSinks holds a reference until
    // Unadvise is called with that cookie.
    HRESULT Advise(const QString &iid, const ComPtr<IMirOcxEvents> &sink, qint32 &cookie) override
    {
        if (!W)
            return E_UNEXPECTED;
        if (iid.compare(DIID_IMirOcxEvents, Qt::CaseInsensitive) != 0)
            return E_NOINTERFACE;
        if (!sink)
            return E_POINTER;
        cookie = W->FNextCookie++;
        W->FSinks.insert(cookie, sink);
        return S_OK;
    }

    HRESULT Unadvise(qint32 cookie) override
    {
        if (!W || !W->FSinks.remove(cookie))
            return E_INVALIDARG;
        return S_OK;
    }

    // Draws the window's entries and selection into a foreign painter, on the calling thread and
    // without touching the window's bitmap or its running drawing. i1 and i2 are the target's left
    // and top, i3 and i4 its width and height. Ppi is left at 0, so the painter's device decides
    // the resolution.
    HRESULT DrawToDC(qint32, qint32, QPainter *dc, double centreV, double centreH, double scale, qint32 i1,
                     qint32 i2, qint32 i3, qint32 i4, qint32, qint32) override
    {
        if (!W)
            return E_UNEXPECTED;
        if (!dc)
            return E_POINTER;
        const TViewGeometry &view = W->FTrf->View();
        TMapPrintView request;
        request.CentreV = centreV;
        request.CentreH = centreH;
        request.Scale = scale;
        request.Target = QRect(i1, i2, i3, i4);
        request.CoordOri = view.CoordOri;
        request.CSCode = view.CSCode;
        request.Rotation = view.Rotation;
        // A reference scale of 1 or less means none, the same rule as in StartDraw, so that
        // symbols come out alike on both ways.
        request.RelScale = W->RelScale > 1 ? W->RelScale : 0;
        // At the control's own (rounded) scale, its own pixel size: the control's picture.
        request.UnitsPerPixel = view.UnitsPerPixel();
        return DrawViewCollections(*dc, request, W->FColl.get(), W->FColl2.get(), {}, &W->FSelected,
                                   W->CSManager().get());
    }
};

// ---------------------------------------------------------------------------------------------------------------

TMirOcxCtr::TMirOcxCtr(QWidget *Owner)
    : QWidget(Owner)
{
    FControl = new TMirOcxControl(this);
    // This reference keeps the control object alive as long as the widget; FControl beside it is a
    // plain pointer for calls. Others may hold further references and let the object live on after
    // the widget.
    FControlRef = ComPtr<IUnknown>(static_cast<IMirOcxCtr *>(FControl));
    FColl = MakeCom<TViewColl>();
    FColl2 = MakeCom<TViewColl>();
    FTrf = MakeCom<TViewTrf>();
    FRasterMgr = MakeCom<TRasterMgr>();
    // A device that reports no resolution counts as 96 pixels per inch; scales are worked out from
    // this number, so it must not be 0.
    FTrf->View().Ppi = logicalDpiX() > 0 ? logicalDpiX() : 96;
    FTrf->View().Width = width();
    FTrf->View().Height = height();
    // Qt then does not clear the widget before painting, which avoids flicker but obliges
    // paintEvent to fill the whole area, as its fillRect does.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    // While a drawing runs the sinks are asked about twenty times a second whether to stop it.
    // StartDraw starts the timer and FinishDraw stops it.
    FAbortTimer.setInterval(50);
    connect(&FAbortTimer, &QTimer::timeout, this, &TMirOcxCtr::TestAbort);
    // Takes scroll messages sent to the window's handle the same way as its own scroll bars. False
    // hands a message back as not handled.
    SetWindowHandler(WidgetHandle(this), [this](TMessage &m) {
        if (m.Msg != WM_HSCROLL && m.Msg != WM_VSCROLL)
            return false;
        return Scroll(m.Msg == WM_VSCROLL, quint32(m.WParam));
    });
    FProgressTimer.setInterval(250);
    connect(&FProgressTimer, &QTimer::timeout, this, [this] {
        if (DrawMtd != 1 || !FProgress)
            return;
        // The worker puts a new image there under the same lock. Assigning a QImage shares the
        // pixels instead of copying them, so the lock is held briefly.
        QMutexLocker lock(&FProgress->Lock);
        if (!FProgress->Image.isNull()) {
            FProgressImage = FProgress->Image;
            update();
        }
    });
}

// After JoinDraw the worker no longer reaches this object: it has finished, was taken out of the
// queue, or has had its Owner cleared. FinishDraw is not called, so no event goes out from a
// window being destroyed.
TMirOcxCtr::~TMirOcxCtr()
{
    CancelDraw();
    JoinDraw();
}

namespace {
QThreadPool *MakeDrawPool()
{
    auto *pool = new QThreadPool; // lives until the program ends: controls may outlive the statics
    pool->setExpiryTimeout(30000);
    pool->setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
    return pool;
}
} // namespace

namespace {
// The drawings let go while they still wait for their data: DrawPool takes a thread more for each, so that they
// keep no other window from drawing.
void CountLetGoDrawing(int change)
{
    // The count and the pool's limit change under one lock, so that of two threads the later count
    // also sets the later limit. On a machine with 8 threads two drawings let go raise the limit
    // to 10, and it falls back to 8 as they end.
    static std::mutex lock;
    static int count = 0;
    const std::lock_guard guard(lock);
    count += change;
    TMirOcxCtr::DrawPool().setMaxThreadCount(std::max(1, QThread::idealThreadCount()) + count);
}
} // namespace

QThreadPool &TMirOcxCtr::DrawPool()
{
    // A project of hundreds of map windows keeps no threads of its own per window: the windows' drawings wait in
    // turn, so that no more sources are open at once than there are threads.
    static QThreadPool *pool = MakeDrawPool();
    return *pool;
}

QThreadPool &TMirOcxCtr::BandPool()
{
    // Apart from DrawPool: a drawing that waits for its bands never waits for a thread another drawing holds.
    static QThreadPool *pool = MakeDrawPool();
    return *pool;
}

// Parts the window from its drawing; afterwards FJob is null. There are three ways out: the task
// had not begun and is taken from the queue, it finishes while this waits, or it was cancelled and
// runs on for more than 80 ms and is let go. Without a cancel the wait has no limit, so a caller
// that wants out must call CancelDraw first.
void TMirOcxCtr::JoinDraw()
{
    if (!FJob)
        return;
    std::unique_lock lock(FJob->Lock);
    // A drawing still waiting for its turn is taken out of the queue. (Its task is deleted only after it has set
    // Finished, so while Finished is not set, FQueued is this drawing's task.)
    if (!FJob->Finished && FQueued && DrawPool().tryTake(FQueued)) {
        // A task taken back is no longer the pool's to delete. Finished is set here in its place,
        // so the wait below returns at once.
        delete FQueued;
        FJob->Finished = true;
        FDone = true;
    }
    // From here on the pool may delete the task, so the pointer must not be used again.
    FQueued = nullptr;
    const auto finished = [job = FJob.get()] { return job->Finished; };
    if (!FJob->Cancel) {
        FJob->Done.wait(lock, finished);
    } else if (!FJob->Done.wait_for(lock, std::chrono::milliseconds(80), finished)) {
        // Cancelled and still running: it waits for something it cannot be taken out of (a server that does not
        // answer). The window does not wait with it: the drawing is let go and ends on its own, into its own image.
        FJob->Owner = nullptr;
        // Set under the job's lock together with clearing Owner. The worker reads both under the
        // same lock when it ends: either it had finished before, or it sees LetGo, touches no
        // window and takes back the extra thread counted below.
        FJob->LetGo = true;
        lock.unlock();
        CountLetGoDrawing(1);
        qDebug("MapControl: a cancelled drawing still reading its data is left to end on its own");
        // What it had shown so far (DrawMtd 1) stands for its bitmap; the bitmap itself stays the worker's.
        QImage shown;
        if (FProgress) {
            QMutexLocker progressLock(&FProgress->Lock);
            shown = FProgress->Image;
        }
        // The worker goes on writing into the image it holds, so the window must not show or copy
        // that one. Without a progress image FWorkImage becomes null and FinishDraw keeps the
        // former bitmap.
        FWorkImage = shown.isNull() ? nullptr : std::make_shared<QImage>(std::move(shown));
        FDone = true;
        FJob.reset();
        return;
    }
    // The mutex belongs to the job, and dropping the last reference to the job while it is locked
    // would destroy a locked mutex. The worker holds a reference of its own until its function
    // ends.
    lock.unlock();
    FJob.reset();
}

// Called when a server has answered an extent that was awaited. If the view is still the one the
// last fit left, the fit is made again, now with the new extent; FitAll starts another wait by
// itself if further servers are still silent.
void TMirOcxCtr::RemoteExtentArrived()
{
    if (!FFitAwaited)
        return;
    // Emptied before use, so one wait leads to one fit. The numbers below may be compared for
    // equality because an untouched view still holds the very values copied from it, with no
    // arithmetic in between.
    const TViewGeometry left = *std::exchange(FFitAwaited, std::nullopt);
    const TViewGeometry &now = FTrf->View();
    if (now.VMin != left.VMin || now.HMin != left.HMin || now.VSize != left.VSize || now.HSize != left.HSize
        || now.CSCode != left.CSCode || now.Rotation != left.Rotation) {
        qDebug("MapControl: a server's extent came after the view was moved: the view stays");
        return;
    }
    FControl->FitAll();
}

// Asks for the end but does not wait for it. FCancel is the window's own note, read when the
// drawing is finished; the job's Cancel is what the worker sees, as it may not read the window.
void TMirOcxCtr::CancelDraw()
{
    FCancel = true;
    if (FJob)
        FJob->Cancel = true;
}

// Stops a running drawing, since a drawing takes its thread count when it starts. 0 or less means
// as many as the machine offers. BandPool is shared by the windows, so it is widened here but not
// narrowed: a count of 12 takes a pool of 8 threads to 11.
void TMirOcxCtr::SetDrawThreads(qint32 count)
{
    StopDraw();
    FDrawThreadCount = std::max(count, 0);
    if (count - 1 > BandPool().maxThreadCount())
        BandPool().setMaxThreadCount(count - 1);
}

qint32 TMirOcxCtr::DrawThreads() const
{
    return FDrawThreadCount > 0 ? FDrawThreadCount : std::max(1, QThread::idealThreadCount());
}

IMirOcxCtr *TMirOcxCtr::Control() const { return FControl; }

// Repaints at once, but the bitmap keeps the colour it was drawn on; the new one is under the map
// from the next StartDraw on.
void TMirOcxCtr::SetBackColor(TColor Value)
{
    FBackColor = Value;
    update();
}

// The arguments go by reference to one sink after the other, so a sink can answer through them and
// a later sink sees the change. TestAbort reads its answer that way.
void TMirOcxCtr::Fire(qint32 dispId, QList<OleVariant> &args)
{
    const auto sinks = FSinks; // a sink may unadvise while called
    for (const auto &sink : sinks)
        sink->Invoke(dispId, args);
}

// Sends the extent as it stands at the call, in the order VMin, HMin, VSize, HSize. Called before
// the assignment in ChangeView it thus tells the old view, and after it the new one.
void TMirOcxCtr::FireView(qint32 dispId)
{
    const TViewGeometry &v = FTrf->View();
    QList<OleVariant> args{OleVariant(v.VMin), OleVariant(v.HMin), OleVariant(v.VSize), OleVariant(v.HSize)};
    Fire(dispId, args);
}

// The way by which the control's methods and the scrolling set a new view, so that both events go
// out around the change. The arguments of the first event are not read back, so a sink cannot
// refuse the change. Without mode 1 the caller has to see to the repainting itself.
HRESULT TMirOcxCtr::ChangeView(const TViewGeometry &view, qint32 mode)
{
    FireView(MIREVENT_BEFORECHANGEVIEW);
    FTrf->View() = view;
    FireView(MIREVENT_AFTERCHANGEVIEW);
    if (mode == 1)
        return StartDraw();
    return S_OK;
}

// The low word of request is the scroll code and the high word a position, as in the window
// messages. False means that nothing was scrolled: no client area, no bitmap for a thumb position,
// or a code not handled here.
bool TMirOcxCtr::Scroll(bool vertical, quint32 request)
{
    SyncClient();
    TViewGeometry g = FTrf->View();
    if (!g.HasClient())
        return false;
    const qint32 client = vertical ? g.Height : g.Width;
    qint32 pixels;
    switch (request & 0xFFFF) {
        // A line is a tenth of the client, 80 pixels of 800, and at least 1, so that a client
        // under 10 pixels still moves. A page is the whole client.
        case SB_LINEUP: pixels = -std::max(1, client / 10); break;
        case SB_LINEDOWN: pixels = std::max(1, client / 10); break;
        case SB_PAGEUP: pixels = -client; break;
        case SB_PAGEDOWN: pixels = client; break;
        case 4: // SB_THUMBPOSITION, SB_THUMBTRACK: the client's position in the bitmap (high word)
        case 5: {
            if (FBitmap.isNull())
                return false;
            // The thumb names a place in the bitmap, while the rest of the method needs a
            // distance: with the client at 250 and the thumb at 300 the view moves by 50 pixels.
            const QPointF at = BitmapOffset();
            pixels = qint32(request >> 16) - qint32(std::lround(vertical ? at.y() : at.x()));
            break;
        }
        default: return false;
    }
    // The new centre is the map point under the moved centre pixel, so that every CoordOri scrolls the same way.
    double v, h;
    g.PixelToMap(g.Width / 2.0 + (vertical ? 0 : pixels), g.Height / 2.0 + (vertical ? pixels : 0), v, h);
    g.VMin = v - g.VSize / 2;
    g.HMin = h - g.HSize / 2;
    (vertical ? FScrollY : FScrollX) += pixels;
    // While the bitmap reaches, the client only shows another part of it.
    const bool covered = !FBeforeDrawRaised && BitmapCovers(g);
    // When the bitmap reaches, the view changes without a drawing and the window is just repainted
    // with the bitmap shifted. While a drawing is under way this is not tried, since that drawing
    // was laid about the former centre and would replace the bitmap; a new one is started instead.
    ChangeView(g, covered ? 0 : 1);
    if (covered) {
        SyncScrollBars();
        update();
    }
    // The first argument is 1 for horizontal and 2 for vertical, followed by the pixels scrolled
    // so far in both directions, added up over the window's life.
    QList<OleVariant> args{OleVariant(qint32(vertical ? 2 : 1)), OleVariant(FScrollX), OleVariant(FScrollY)};
    Fire(MIREVENT_AFTERSCROLL, args);
    return true;
}

// Prepares a drawing on the GUI thread and queues it; S_OK says that it was queued, not that it is
// done. S_FALSE means no client area and E_OUTOFMEMORY a bitmap that does not fit even at the
// client's size. Both leave before MIREVENT_BEFOREDRAW, so no MIREVENT_AFTERDRAW is owed for them.
HRESULT TMirOcxCtr::StartDraw()
{
    // One window has one job at a time. Stopping the old one also finishes it, so its closing
    // event goes out before the new one's opening event.
    StopDraw();
    SyncClient();
    const TViewGeometry client = FTrf->View();
    if (!client.HasClient())
        return S_FALSE;
    // What the entries need, taken here on the GUI thread.
    TEntrySnapshots entries = DrawingSnapshots(client.Scale());
    // Must come before the task is made: the task takes a copy of the snapshots, and the copies
    // share the tallies set here, through which the counts come back to ReportLeftOut.
    TallyDrawing(entries);
    // The bitmap: BitmWidth x BitmHeight (at least the client) about the view's centre, at the view's scale.
    TViewGeometry view = client;
    {
        // The bitmap grows evenly about the view's centre at the same units per pixel: with a
        // client 800 wide and a bitmap of 2000, 600 pixels lie on either side.
        const double u = client.UnitsPerPixel(), hc = client.HMin + client.HSize / 2, vc = client.VMin + client.VSize / 2;
        view.Width = std::max(FBitmWidth, client.Width);
        view.Height = std::max(FBitmHeight, client.Height);
        view.HSize = u * view.Width;
        view.VSize = u * view.Height;
        view.HMin = hc - view.HSize / 2;
        view.VMin = vc - view.VSize / 2;
    }
    view.RelScale = RelScale > 1 ? RelScale : 0; // 1 or less: no reference scale
    view.Paper = FBackColor;
    // A bitmap larger than memory allows is refused: the client's own size is drawn instead, and the user is told.
    // (Told once for a size: every pan would repeat it.) The bitmap itself is made when the drawing's turn comes, so
    // that the windows waiting for theirs hold none.
    QString why;
    bool fits = MapBitmapFits(view.Width, view.Height, why);
    const QSize asked(view.Width, view.Height);
    // A size that fits forgets the refused one, so a refusal after it is logged again.
    if (fits)
        FRefusedBitmap = QSize();
    if (!fits && (view.Width > client.Width || view.Height > client.Height)) {
        if (FRefusedBitmap != asked)
            PlatformLog(16, QStringLiteral("MapControl"),
                        QStringLiteral("map bitmap - error: %1 The map is drawn at the window's size, %2 x %3 pixels.")
                            .arg(why)
                            .arg(client.Width)
                            .arg(client.Height));
        FRefusedBitmap = asked;
        // Taking the client's view overwrites the two fields set above, so they have to be set
        // once more.
        view = client;
        view.RelScale = RelScale > 1 ? RelScale : 0;
        view.Paper = FBackColor;
        fits = MapBitmapFits(view.Width, view.Height, why);
    }
    if (!fits) {
        PlatformLog(16, QStringLiteral("MapControl"), QStringLiteral("map bitmap - error: ") + why);
        return E_OUTOFMEMORY;
    }
    // Kept for the progress image in paintEvent and for FinishDraw, which need to know what part
    // of the map the picture shows even if the view has moved meanwhile.
    FWorkView = view;
    // The number travels with the finishing call. When a newer drawing has raised it by the time
    // that call arrives, FinishDraw knows it is late and does nothing.
    const quint64 generation = ++FGeneration;
    // Empty for now; the worker puts the real bitmap into it. Window and worker each hold it, so
    // it survives whichever lets go first.
    auto image = std::make_shared<QImage>();
    FWorkImage = image;
    const QColor paper = ColorToQColor(FBackColor);
    FCancel = false;
    FDone = false;
    QList<OleVariant> args{OleVariant(0), OleVariant(0), OleVariant(0), OleVariant(client.Width),
                           OleVariant(client.Height)};
    // FinishDraw sends the closing event while this is set and clears it, which keeps the opening
    // and closing events in pairs.
    FBeforeDrawRaised = true;
    Fire(MIREVENT_BEFOREDRAW, args);
    FAbortTimer.start();
    FProgressTimer.start();
    auto progress = std::make_shared<TProgress>();
    FProgress = progress;
    FProgressImage = QImage();
    const bool progressive = DrawMtd == 1;
    // Progressive drawing copies the bitmap while it is drawn: it draws on one thread.
    const qint32 threads = progressive ? 1 : DrawThreads();
    auto job = std::make_shared<TDrawJob>();
    job->Owner = this;
    FJob = job;
    // The worker reads the control through the job only: once let go (JoinDraw), the control may be gone.
    FQueued = QRunnable::create([image, view, paper, entries, generation, progress, progressive, threads, job] {
        QString why;
        // A drawing cancelled while it waited makes no bitmap, and with the image still null
        // nothing is drawn below; the task then just reports its end.
        if (!job->Cancel)
            *image = NewMapBitmap(view.Width, view.Height, paper, why);
        if (!job->Cancel && image->isNull())
            PlatformLog(16, QStringLiteral("MapControl"), QStringLiteral("map bitmap - error: ") + why);
        QElapsedTimer shown;
        shown.start();
        auto aborted = [&] {
            // The drawing calls this often, and a copy of the bitmap is made at most four times a
            // second. It is copied before the lock is taken, so the GUI thread waits merely for
            // the move of a finished image.
            if (progressive && shown.elapsed() >= 250) {
                QImage copy = image->copy();
                QMutexLocker lock(&progress->Lock);
                progress->Image = std::move(copy);
                shown.restart();
            }
            return job->Cancel.load();
        };
        try {
            // A turned view through the painter's transform (on this thread).
            if (!image->isNull())
                DrawEntries(*image, view, entries, aborted,
                        TDrawThreads{&BandPool(), threads, [job] { return job->Cancel.load(); }});
        } catch (const std::exception &e) {
            PlatformLog(16, QStringLiteral("MapControl"), QStringLiteral("drawing - error: ") + QString::fromUtf8(e.what()));
        } catch (...) {
            PlatformLog(16, QStringLiteral("MapControl"), QStringLiteral("drawing - error"));
        }
        // Reached after exceptions as well, since they are caught above. Without Finished a
        // JoinDraw that has not cancelled would wait without end.
        std::unique_lock lock(job->Lock);
        job->Finished = true;
        // The window has stopped waiting and may be gone, so nobody is told; the task takes back
        // the extra thread it was granted. The lock is released first because the counting takes a
        // lock of its own.
        if (job->LetGo) {
            lock.unlock();
            CountLetGoDrawing(-1);
            return;
        }
        // Owner is read under the job's lock, and the window's destructor passes through JoinDraw,
        // which takes the same lock. So while the lock is held here, a window that is still set
        // still exists.
        if (TMirOcxCtr *owner = job->Owner) {
            owner->FDone = true;
            // Dropped by Qt when the control is destroyed before it runs.
            QMetaObject::invokeMethod(owner, [owner, generation] { owner->FinishDraw(generation); },
                                      Qt::QueuedConnection);
        }
        job->Done.notify_all();
    });
    DrawPool().start(FQueued, NextTurn());
    return S_OK;
}

// Ends the drawing and finishes it right here instead of waiting for the queued call. That call
// may still arrive later; it then finds another generation or the opening event already answered,
// and returns.
void TMirOcxCtr::StopDraw()
{
    if (!FJob)
        return;
    CancelDraw();
    JoinDraw();
    FinishDraw(FGeneration);
}

// Runs on the GUI thread, from the queued call of the worker or directly from StopDraw and
// TestAbort. It takes over the picture, clears what belonged to the drawing and sends the closing
// event last, when the window is ready for a new drawing that a sink may start.
void TMirOcxCtr::FinishDraw(quint64 generation)
{
    if (generation != FGeneration || !FBeforeDrawRaised)
        return; // a newer drawing replaced this one, or it has been finished
    // On the queued way the worker has already set Finished, so this returns without a real wait
    // and drops the job.
    JoinDraw();
    FAbortTimer.stop();
    FProgressTimer.stop();
    FBeforeDrawRaised = false;
    // With DrawMtd 1 also what was drawn up to the cancel.
    if (FWorkImage && !FWorkImage->isNull() && (!FCancel || DrawMtd == 1)) {
        // A cancelled drawing leaves the former bitmap in place unless DrawMtd is 1. FBitmapView
        // has to change with the bitmap, since offsets and scrolling are worked out from the pair.
        FBitmap = *FWorkImage;
        FBitmapView = FWorkView;
        SyncScrollBars();
    }
    // After a cancel the tallies cover part of the features, and a message made of them would
    // mislead.
    if (!FCancel)
        ReportLeftOut();
    FTallied.clear();
    FWorkImage.reset();
    FProgress.reset();
    FProgressImage = QImage();
    update();
    const TViewGeometry &v = FTrf->View();
    QList<OleVariant> args{OleVariant(0), OleVariant(0), OleVariant(0), OleVariant(v.Width), OleVariant(v.Height)};
    Fire(MIREVENT_AFTERDRAW, args);
}

// Asks the sinks whether to stop, on each tick of the abort timer. The second argument goes out as
// 0, and a sink that wants the end sets it to something else; as with StopDraw the drawing is then
// finished at once.
void TMirOcxCtr::TestAbort()
{
    if (FDone || FCancel)
        return;
    QList<OleVariant> args{OleVariant(0), OleVariant(0)};
    Fire(MIREVENT_TESTABORTDRAW, args);
    if (args.size() > 1 && args[1].IsNumeric() && args[1].AsInteger() != 0) {
        CancelDraw();
        JoinDraw();
        FinishDraw(FGeneration);
    }
}

int TMirOcxCtr::NextTurn()
{
    // The drawing asked for last goes first: the window the user works in now, not the hundreds a project's open
    // asked for before.
    static std::atomic<int> turns{0};
    // A higher number goes first in the pool, and numbers grow with each request. At the largest
    // integer the count starts again from 0 so that it does not overflow.
    int turn = ++turns;
    if (turn == std::numeric_limits<int>::max())
        turns = turn = 0;
    return turn;
}

void TMirOcxCtr::paintEvent(QPaintEvent *)
{
    // A window on the screen whose drawing still waits for its turn goes before those nobody sees.
    if (FJob && FQueued) {
        std::lock_guard lock(FJob->Lock);
        // tryTake succeeds just for a task that has not begun. Holding the job's lock keeps the
        // worker from setting Finished meanwhile, so the pointer still names a living task.
        // Starting it again with a fresh turn moves it ahead of those queued before.
        if (!FJob->Finished && DrawPool().tryTake(FQueued))
            DrawPool().start(FQueued, NextTurn());
    }
    QPainter p(this);
    p.fillRect(rect(), ColorToQColor(FBackColor));
    const TViewGeometry &client = FTrf->View();
    // Where the client's top left pixel lies in a drawn picture, found by way of the map point
    // under it. An offset of 600, 0 means the picture starts 600 pixels to the left of the client,
    // so it is painted at the negative offset.
    const auto offsetIn = [&client](const TViewGeometry &drawn) {
        double v, h;
        client.PixelToMap(0, 0, v, h);
        return drawn.MapToPixel(v, h);
    };
    // The picture in the making is placed by the view it is drawn for, the finished bitmap by its
    // own. So a view changed since the drawing began still shows both in their right place.
    if (DrawMtd == 1 && !FProgressImage.isNull())
        p.drawImage(-offsetIn(FWorkView), FProgressImage);
    else if (!FBitmap.isNull())
        p.drawImage(-BitmapOffset(), FBitmap);
    if (!FOverlay.isEmpty()) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(ColorToQColor(TColor(FOverlayColor)), FOverlayWidth));
        for (const QList<QPointF> &line : FOverlay)
            p.drawPolyline(line.constData(), int(line.size()));
    }
}

void TMirOcxCtr::resizeEvent(QResizeEvent *)
{
    SyncClient();
    SyncScrollBars();
}

// Brings the view's size up to the widget's. Methods that work with pixels call it first, since
// the widget may have been resized before a resize event reached it.
void TMirOcxCtr::SyncClient()
{
    TViewGeometry v = FTrf->View();
    if (v.Width == width() && v.Height == height())
        return;
    // Centre and units per pixel are read before the size changes, as they depend on the old one.
    // At 0.5 units per pixel a client that grows from 800 to 1000 pixels shows 500 units instead
    // of 400, with the same centre.
    const bool had = v.HasClient();
    const double hc = v.HMin + v.HSize / 2, vc = v.VMin + v.VSize / 2, u = v.UnitsPerPixel();
    v.Width = width();
    v.Height = height();
    if (had && v.HasClient()) { // the scale stays, the centre stays
        v.HSize = u * v.Width;
        v.VSize = u * v.Height;
        v.HMin = hc - v.HSize / 2;
        v.VMin = vc - v.VSize / 2;
    } else if (v.HasClient()) {
        // The window had no client area until now, so there is no scale to keep: the extent it was
        // given is fitted to the first real size.
        v.SetExtent(v.VMin, v.HMin, v.VSize, v.HSize, FFitVisible != 0);
    }
    FTrf->View() = v;
}

// The first argument is the button that caused the event, the second the buttons and keys held at
// that time as MK flags; Qt leaves a button just released out of the held ones. Fractions of a
// pixel are cut off.
void TMirOcxCtr::FireMouse(qint32 dispId, QMouseEvent *e)
{
    const qint32 button = KeyFlagOfButton(e->button());
    qint32 shift = 0;
    const auto b = e->buttons();
    if (b & Qt::LeftButton) shift |= MK_LBUTTON;
    if (b & Qt::RightButton) shift |= MK_RBUTTON;
    if (b & Qt::MiddleButton) shift |= MK_MBUTTON;
    if (e->modifiers() & Qt::ShiftModifier) shift |= MK_SHIFT;
    if (e->modifiers() & Qt::ControlModifier) shift |= MK_CONTROL;
    const QPointF p = e->position();
    QList<OleVariant> args{OleVariant(button), OleVariant(shift), OleVariant(qint32(p.x())), OleVariant(qint32(p.y()))};
    Fire(dispId, args);
}

void TMirOcxCtr::mousePressEvent(QMouseEvent *e) { FireMouse(MIREVENT_MOUSEDOWN, e); }
void TMirOcxCtr::mouseReleaseEvent(QMouseEvent *e) { FireMouse(MIREVENT_MOUSEUP, e); }
void TMirOcxCtr::mouseMoveEvent(QMouseEvent *e) { FireMouse(MIREVENT_MOUSEMOVE, e); }
void TMirOcxCtr::mouseDoubleClickEvent(QMouseEvent *e) { FireMouse(MIREVENT_DBLCLICK, e); }

// ---------------------------------------------------------------------------------------------------------------
// The snapshots of a drawing, the selections and the bitmap larger than the client

namespace {

// The selection of a main entry drawn by its SelectionEntry: SelectionMode 1 and 3 draw the selected records with
// it, 2 and 5 the others (while the table has a selection); 3 and 5 also leave those records out of the main entry.
// main is changed for 3 and 5; false when there is nothing to draw.
bool SelectionSnapshot(TViewEntry &entry, TEntrySnapshot &main, const QSet<qint64> &selected, qint32 relScale,
                       TEntrySnapshot &out, qint32 windowCS, IMRCSManager *csm)
{
    // Works from the main entry's snapshot and its own entry, and fails early without changing
    // main when there is no selection, a mode outside the four, no linked entry, or an entry
    // linked to itself.
    const qint32 mode = entry.IntOf("SelectionMode", 0);
    if (selected.isEmpty() || (mode != 1 && mode != 2 && mode != 3 && mode != 5))
        return false;
    const OleVariant link = entry.getProperty("SelectionEntry");
    auto *look = link.IsInterface() && link.AsUnknown() ? dynamic_cast<TViewEntry *>(link.AsUnknown().get()) : nullptr;
    if (!look || look == &entry)
        return false;
    const bool ofSelected = mode == 1 || mode == 3;
    // The records each draws, within the main entry's own filter.
    const QSet<qint64> filter = main.ExcludeRecords ? QSet<qint64>() : main.Records;
    QSet<qint64> drawnBySelection, keptByMain;
    bool selectionExcludes = false, mainExcludes = false;
    // Without a filter the sets can merely be said by leaving records out. With 3 and 5 selected,
    // mode 3 gives the selection {3, 5} and the main entry everything but these; mode 5 turns it
    // round.
    if (filter.isEmpty()) {
        drawnBySelection = selected;
        selectionExcludes = !ofSelected;
        keptByMain = selected;
        mainExcludes = ofSelected;
    } else {
        // With the filter {1, 3, 5} and the selection {3, 5, 9}, mode 3 draws {3, 5} by the
        // selection and keeps {1} in the main entry; mode 5 draws {1} and keeps {3, 5}. Record 9
        // is outside the filter and is drawn by neither.
        drawnBySelection = ofSelected ? (filter & selected) : (filter - selected);
        keptByMain = filter - drawnBySelection;
    }
    out = look->Snapshot();
    BuildEntryExtras(*look, out, relScale);
    if (!out.Source) { // a look without data of its own draws the main entry's, in their system
        out.Source = main.Source;
        out.TableID = main.TableID;
        out.Name = main.Name;
        out.Transformation = main.Transformation;
        // The look's own snapshot was not valid for lack of a source, so Valid is put together
        // anew from what still counts: the look's entry, the main entry's data and, for a vector
        // look, a colour.
        out.Valid = look->Valid() && main.Valid && (out.Kind != VIEWKIND_VECTOR || out.Color.IsSet());
    } else {
        out.Transformation = SnapshotTransformation(*look, windowCS, csm);
    }
    out.Records = drawnBySelection;
    out.ExcludeRecords = selectionExcludes;
    if (mode == 3 || mode == 5) {
        // An empty set of records would mean no filter and draw the whole table, so a main entry
        // with nothing left is switched off instead.
        if (!mainExcludes && keptByMain.isEmpty())
            main.Valid = false; // every record of the filter is drawn by the selection
        main.Records = keptByMain;
        main.ExcludeRecords = mainExcludes;
    }
    // For the same reason an empty set must not be drawn as a selection. A set of records to leave
    // out is not empty here and has the rest of the table to draw.
    return selectionExcludes || !drawnBySelection.isEmpty();
}

} // namespace

ComPtr<IMRPointTransformation> EntryPointTransformation(IViewEntry &entry, qint32 windowCS, IMRCSManager *csm)
{
    const auto pointTransformation = [](const OleVariant &v) {
        return v.IsInterface() && v.AsUnknown() ? v.AsUnknown().query<IMRPointTransformation>()
                                                : ComPtr<IMRPointTransformation>();
    };
    // The entry's own transformation comes first; its CSID is used when it has none. Null is
    // returned when no change of coordinates is needed and also when none could be made.
    ComPtr<IMRPointTransformation> t = pointTransformation(entry.getProperty(QStringLiteral("Transformation")));
    const OleVariant own = entry.getProperty(QStringLiteral("CSID"));
    const qint32 entryCS = IsNumberOrBoolean(own) ? own.AsInteger() : 0;
    try {
        if (t) {
            // Made for another system than the window's (the window changed its system since): made anew.
            if (csm && windowCS != 0 && t->targetID() != windowCS && t->sourceID() != 0)
                if (const auto made = pointTransformation(csm->transformation(t->sourceID(), windowCS)))
                    t = made;
        } else if (csm && entryCS != 0 && entryCS != -1 && windowCS != 0 && entryCS != windowCS) {
            // A CSID of 0, which also stands for a missing one, and one of -1 ask for no
            // transformation, nor does a window without a system. Such data are drawn with their
            // coordinates as they are.
            t = pointTransformation(csm->transformation(entryCS, windowCS));
        }
    } catch (const std::exception &e) {
        // A system the manager does not know: the data are drawn as they are.
        PlatformLog(64, QStringLiteral("MapControl"),
                    QStringLiteral("No transformation for the entry \"%1\": %2")
                        .arg(entry.getProperty(QStringLiteral("TableName")).AsString(), QString::fromUtf8(e.what())));
    }
    // A transformation from a system into itself counts as none, which spares the callers a call
    // for each point.
    if (t && t->sourceID() == t->targetID())
        return {};
    return t;
}

// Puts the transformation into a form a snapshot can carry: the program's own kind by its
// Transform, another implementation as an interface in Foreign. Callers treat the two differently,
// and a result with neither set means the coordinates are used as they are.
TEntryTransformation SnapshotTransformation(IViewEntry &entry, qint32 windowCS, IMRCSManager *csm)
{
    TEntryTransformation result;
    const ComPtr<IMRPointTransformation> t = EntryPointTransformation(entry, windowCS, csm);
    if (!t)
        return result;
    if (const auto *own = dynamic_cast<TMRPointTransformation *>(t.get()))
        result.Transform = own->Transform();
    else
        result.Foreign = t;
    return result;
}

// The order of the list is the order of drawing, lowest first: each entry of the first collection
// directly followed by its selection, then the labels of all these entries, then the second
// collection. It reads live entries, so it belongs on the thread that owns them.
TEntrySnapshots CollectDrawingSnapshots(IViewColl *coll, IViewColl *coll2, qint32 scale, qint32 RelScale,
                                        const QMap<qint32, QSet<qint64>> &selected, qint32 windowCS,
                                        IMRCSManager *csm)
{
    const auto visible = [scale](TViewEntry *entry) {
        if (!entry || !entry->Shown())
            return false;
        // Both bounds belong to the range, and 0 or a missing property sets none. With MinScale
        // 1000 and MaxScale 50000 an entry shows at 1000 and at 50000 but not at 999.
        const qint32 minScale = entry->IntOf("MinScale"), maxScale = entry->IntOf("MaxScale");
        return !((minScale > 0 && scale < minScale) || (maxScale > 0 && scale > maxScale));
    };
    const auto entriesOf = [](IViewColl *c) {
        QList<ComPtr<IViewEntry>> list;
        if (!c)
            return list;
        // The program's own collection hands over its list at once; another implementation is read
        // through Count and Item. The list holds references, so entries stay alive during the
        // collecting.
        if (auto *own = dynamic_cast<TViewColl *>(c))
            return own->Entries();
        const qint32 count = c->Count();
        for (qint32 i = 0; i < count; ++i)
            list.append(c->Item(OleVariant(i)));
        return list;
    };
    TEntrySnapshots entries, labels;
    for (const auto &item : entriesOf(coll)) {
        auto *entry = dynamic_cast<TViewEntry *>(item.get());
        if (!visible(entry))
            continue;
        TEntrySnapshot s = entry->Snapshot();
        BuildEntryExtras(*entry, s, RelScale);
        s.Transformation = SnapshotTransformation(*entry, windowCS, csm);
        TEntrySnapshot selection;
        // Has to run before s is appended, since in modes 3 and 5 it changes which records the
        // main entry draws. The selection is looked up by TableID, so entries that show the same
        // table share it.
        const bool withSelection = (s.Kind == VIEWKIND_VECTOR || s.Kind == VIEWKIND_TEXT) &&
                                   SelectionSnapshot(*entry, s, selected.value(s.TableID), RelScale, selection,
                                                     windowCS, csm);
        entries.append(s);
        if (withSelection)
            entries.append(selection);
        if (s.Kind != VIEWKIND_VECTOR)
            continue;
        // The labels: the description entries over the main entry's data, above every entry.
        TEntrySnapshot data = s;
        // In modes 3 and 5 the snapshot's records were narrowed to what the main entry still
        // draws. The labels start from the entry's own filter again.
        if (withSelection && (entry->IntOf("SelectionMode") == 3 || entry->IntOf("SelectionMode") == 5)) {
            const QList<qint64> filter = entry->recordFilter();
            data.Records = QSet<qint64>(filter.begin(), filter.end());
            data.ExcludeRecords = false;
        }
        for (const char *name : {"DescriptionEntry1", "DescriptionEntry2", "DescriptionEntry3"}) {
            const OleVariant d = entry->getProperty(name);
            auto *description = d.IsInterface() && d.AsUnknown() ? dynamic_cast<TViewEntry *>(d.AsUnknown().get())
                                                                 : nullptr;
            // An entry linked to itself as its description is passed over, and descriptions have
            // scale bounds of their own. They are drawn with the main entry's data, but an invalid
            // description entry still makes its label invalid.
            if (description && description != entry && visible(description)) {
                labels.append(DescriptionSnapshot(*description, data, RelScale));
                labels.last().Valid = labels.last().Valid && description->Valid();
            }
        }
    }
    entries += labels;
    // The second collection above everything.
    for (const auto &item : entriesOf(coll2)) {
        // Entries of the second collection take no part in the selection and have no labels drawn
        // from their description entries.
        auto *entry = dynamic_cast<TViewEntry *>(item.get());
        if (!visible(entry))
            continue;
        TEntrySnapshot s = entry->Snapshot();
        BuildEntryExtras(*entry, s, RelScale);
        s.Transformation = SnapshotTransformation(*entry, windowCS, csm);
        entries.append(s);
    }
    return entries;
}

TEntrySnapshots TMirOcxCtr::DrawingSnapshots(qint32 scale)
{
    return CollectDrawingSnapshots(FColl.get(), FColl2.get(), scale, RelScale, FSelected, FTrf->View().CSCode,
                                   CSManager().get());
}

// Gives one snapshot of each main vector or raster entry a tally, in which the drawing counts what
// it leaves out. Looks of selections and the second collection get none unless they are entries of
// the first collection too. FTallied keeps copies that share the tallies with the worker.
void TMirOcxCtr::TallyDrawing(TEntrySnapshots &entries)
{
    FTallied.clear();
    QSet<quint64> main;
    for (const auto &item : FColl->Entries())
        if (auto *entry = dynamic_cast<TViewEntry *>(item.get()))
            main.insert(entry->Serial());
    QSet<quint64> tallied;
    for (TEntrySnapshot &e : entries) {
        const bool vector = e.Kind == VIEWKIND_VECTOR && e.Source, raster = e.Kind == VIEWKIND_RASTER;
        if (!(vector || raster) || !main.contains(e.Serial) || tallied.contains(e.Serial))
            continue;
        tallied.insert(e.Serial);
        e.Tally = std::make_shared<TDrawTally>();
        // True until ReportLeftOut has dealt with the entry once in this window; a cancelled
        // drawing does not count, as it is not reported.
        e.Tally->CheckWhole = !FWholeChecked.contains(e.Serial);
        FTallied.append(e);
    }
}

// Turns the tallies of a completed drawing into messages for the log and the kernel's message
// pane. For each entry it first settles whether nothing at all is drawn or just some features are
// missing, words it, and then speaks up when the words or the features differ from the last time.
void TMirOcxCtr::ReportLeftOut()
{
    const ComPtr<IMirelKernel> kernel =
        FKernel.IsInterface() && FKernel.AsUnknown() ? FKernel.AsUnknown().query<IMirelKernel>() : ComPtr<IMirelKernel>();
    const ComPtr<IMRLanguageManager> texts = kernel ? kernel->languageManager() : ComPtr<IMRLanguageManager>();
    // The wording comes from the language manager where it knows the key, and from the English
    // text given here where there is no manager or no such key.
    const auto text = [&](const char *key, const char *fallback) {
        const QString k = QString::fromLatin1(key);
        return texts && texts->hasText(k) ? texts->getText(k) : QString::fromLatin1(fallback);
    };
    const ComPtr<IMRCSManager> csm = CSManager();
    const qint32 cs = FWorkView.CSCode;
    QString system = csm ? csm->displayName(cs) : QString();
    if (system.isEmpty())
        system = QString::number(cs);
    // The reason is worded for its subject: the features left out (one, several, or all the layer holds).
    enum TSubject { Several, One, All };
    const auto why = [&](TDrawTally::TReason reason, TSubject subject) {
        static const char *const keys[3][3] = {
            {"msDrawFarOutside", "msDrawFarOutsideOne", "msDrawFarOutsideAll"},
            {"msDrawTooLarge", "msDrawTooLargeOne", "msDrawTooLargeAll"},
            {"msDrawNoImage", "msDrawNoImageOne", "msDrawNoImageAll"}};
        static const char *const fallbacks[3][3] = {
            {"they lie far outside the area of use of the map's coordinate system %s",
             "it lies far outside the area of use of the map's coordinate system %s",
             "its features lie far outside the area of use of the map's coordinate system %s"},
            {"their coordinates lie too far from the map to be drawn",
             "its coordinates lie too far from the map to be drawn",
             "the coordinates of its features lie too far from the map to be drawn"},
            {"they cannot be transformed into the map's coordinate system %s",
             "it cannot be transformed into the map's coordinate system %s",
             "its features cannot be transformed into the map's coordinate system %s"}};
        // The row is the reason and the column the subject, in both tables alike, so a new reason
        // needs a row in each of them in the same place. The wording for TooLarge names no system
        // and is therefore returned without being formatted.
        const int row = reason == TDrawTally::FarOutside ? 0 : reason == TDrawTally::TooLarge ? 1 : 2;
        const QString wording = text(keys[row][subject], fallbacks[row][subject]);
        return reason == TDrawTally::TooLarge ? wording : FormatMessage(wording, {system});
    };
    // Each layer's message (its data in the map's system, whichever window draws it) is given when it differs from
    // the last one the layer gave: again once a view leaves out other features, not for every frame that leaves out
    // the same (nor for the frames that leave out none).
    static std::map<std::tuple<const void *, qint32, QString, qint32>, QString> last;
    for (const TEntrySnapshot &e : std::as_const(FTallied)) {
        // From now on drawings of this entry in this window go without the whole check.
        FWholeChecked.insert(e.Serial);
        const TDrawTally &t = *e.Tally;
        QString message;
        bool nothing = false;
        if (e.Kind == VIEWKIND_RASTER) {
            const QString reason = t.UnplacedReason();
            if (!reason.isEmpty())
                message = FormatMessage(text("msDrawRasterUnplaced", "The raster \"%s\" cannot be placed in the map: %s."),
                                        {QDir::toNativeSeparators(e.RasterPath), reason});
            nothing = !message.isEmpty();
        } else {
            TDrawTally::TReason reason = TDrawTally::NoImage;
            nothing = t.Nothing(reason);
            if (!nothing && !t.AnyDrawn() && t.Total() > 0) {
                // Nothing drawn: the layer says "nothing" only when every feature it holds was left out (the others
                // may merely lie outside the view).
                qint64 count = t.FeatureCount();
                const ComPtr<IMRRemoteSource> remote = e.Source.query<IMRRemoteSource>();
                // A count below 0 means that it is not known from the drawing. For a server's
                // table a wait of 0 takes an answer that is already there and otherwise leaves the
                // count unknown.
                if (count < 0 && remote && remote->remoteSource()) {
                    // Not waited for here: the server may keep the window waiting as long as it keeps silent. A count
                    // it has answered (asked on a thread of its own) is taken.
                    if (remote->tableCount(e.TableID, 0, count) != IMRRemoteSource::Known) {
                        count = -1;
                        qDebug() << "MapControl: the features of" << e.Name << "are not counted yet (a server's source)";
                    }
                } else if (count < 0) {
                    try {
                        if (const auto reader = e.Source->openReader(e.TableID))
                            count = reader->featureCount();
                    } catch (...) {
                        DebugLogException(QStringLiteral("TMirOcxCtr - features counted"));
                    }
                }
                // A table of 40 features with 40 left out draws nothing; with 25 left out the
                // other 15 may lie outside the view, and just the 25 are reported. With an unknown
                // count nothing is claimed about the whole layer.
                if (count >= 0 && t.Total() >= count) {
                    nothing = true;
                    // The first reason that occurs, in this order, stands for the whole layer,
                    // even when several do.
                    for (const auto r : {TDrawTally::NoImage, TDrawTally::FarOutside, TDrawTally::TooLarge})
                        if (t.Count(r) > 0) {
                            reason = r;
                            break;
                        }
                }
            }
            if (nothing) {
                message = FormatMessage(text("msDrawLayerNothing", "Nothing of the layer \"%s\" is drawn: %s."),
                                        {e.Name, why(reason, All)});
            } else if (t.Total() > 0) {
                QStringList parts;
                // One sentence for each reason that occurs: one feature without an image and three
                // too far away give two sentences, the first in the singular and the second in the
                // plural.
                for (const auto r : {TDrawTally::NoImage, TDrawTally::FarOutside, TDrawTally::TooLarge})
                    if (const qint64 n = t.Count(r)) {
                        const QString wording =
                            n == 1 ? text("msDrawFeatureLeftOut", "%s feature of the layer \"%s\" is not drawn: %s.")
                                   : text("msDrawFeaturesLeftOut", "%s features of the layer \"%s\" are not drawn: %s.");
                        parts << FormatMessage(wording, {QString::number(n), e.Name, why(r, n == 1 ? One : Several)});
                    }
                message = parts.join(QLatin1Char(' '));
            }
        }
        // Rasters have no source here and are told apart by their path. The system is part of the
        // key, so the same layer is reported anew after the map has changed its system.
        const auto layer = std::make_tuple(static_cast<const void *>(e.Source.get()), e.TableID, e.RasterPath, cs);
        if (message.isEmpty())
            continue;
        // (The same words may name other features; "nothing" names them all.)
        const QString told = nothing ? message : message + QLatin1Char('\n') + QString::number(t.Signature());
        // For features left out one by one the text compared carries the tally's signature as
        // well, so the same number of other features is told again. The subscript gives an empty
        // string for a layer not met before, which differs from a message.
        QString &before = last[layer];
        if (told == before)
            continue;
        before = told;
        if (nothing) // features left out one by one are in the drawing's own log line
            PlatformLog(48, QStringLiteral("MapControl"), message);
        // Without a kernel there is no message pane, and features left out one by one are then not
        // reported by this method.
        if (kernel) {
            // The application's message pane (kernel event 18: type, style, text, caption, more).
            QList<OleVariant> args{OleVariant(48), OleVariant(0), OleVariant(message),
                                   OleVariant(text("txWarning", "Warning")), OleVariant(QString())};
            kernel->raiseEvent(18, args);
        }
    }
}

// Null when no manager was set, or when the object set is not of this interface. The callers pass
// that null on, and entries then keep their own transformations.
ComPtr<IMRCSManager> TMirOcxCtr::CSManager() const
{
    return FCSMgr.IsInterface() && FCSMgr.AsUnknown() ? FCSMgr.AsUnknown().query<IMRCSManager>()
                                                      : ComPtr<IMRCSManager>();
}

// The client's top left corner in the bitmap's pixels, by way of the map point there. A client of
// 800 in the middle of a bitmap of 2000 gives x = 600. Without a bitmap or a client area it is 0,
// 0.
QPointF TMirOcxCtr::BitmapOffset() const
{
    const TViewGeometry &client = FTrf->View();
    if (FBitmap.isNull() || !client.HasClient())
        return {};
    double v, h;
    client.PixelToMap(0, 0, v, h);
    return FBitmapView.MapToPixel(v, h);
}

// The part of the bitmap the window shows. A bitmap of the client's size is returned as it is;
// from a larger one the client's piece is cut out at the offset rounded to whole pixels.
QImage TMirOcxCtr::ClientImage() const
{
    const TViewGeometry &client = FTrf->View();
    if (FBitmap.isNull() || FBitmap.size() == QSize(client.Width, client.Height))
        return FBitmap;
    const QPointF at = BitmapOffset();
    return FBitmap.copy(QRect(QPoint(qint32(std::lround(at.x())), qint32(std::lround(at.y()))),
                              QSize(client.Width, client.Height)));
}

// Whether the window can show this view from the bitmap it has. Orientation, rotation and system
// must be the same and the scale equal but for rounding, since the bitmap can be shifted and not
// redrawn. A view with a changed scale therefore leads to a new drawing.
bool TMirOcxCtr::BitmapCovers(const TViewGeometry &view) const
{
    const TViewGeometry &b = FBitmapView;
    if (FBitmap.isNull() || !view.HasClient() || FBitmap.size() != QSize(b.Width, b.Height) ||
        view.CoordOri != b.CoordOri || view.Rotation != b.Rotation || view.CSCode != b.CSCode ||
        std::abs(view.UnitsPerPixel() - b.UnitsPerPixel()) > 1e-9 * std::abs(b.UnitsPerPixel()))
        return false;
    double v, h;
    view.PixelToMap(0, 0, v, h);
    const QPointF at = b.MapToPixel(v, h);
    // Half a pixel is allowed on each side for rounding. A client 800 wide in a bitmap of 2000 is
    // covered for offsets from 0 to 1200; a bitmap of just the client's size covers no view moved
    // by a whole pixel.
    return at.x() >= -0.5 && at.y() >= -0.5 && at.x() + view.Width <= b.Width + 0.5 &&
           at.y() + view.Height <= b.Height + 0.5;
}

void TMirOcxCtr::SyncScrollBars()
{
    // Scroll bars while the bitmap is larger than the client: their position is the client's place in it.
    const bool wide = ScrollBar == 1 && std::max(FBitmWidth, width()) > width();
    const bool tall = ScrollBar == 1 && std::max(FBitmHeight, height()) > height();
    // The bars are made when they are first needed and afterwards hidden instead of deleted, so
    // this leaves early as long as there are none and none is wanted.
    if (!wide && !tall && !FHScroll)
        return;
    if (!FHScroll) {
        FHScroll = new QScrollBar(Qt::Horizontal, this);
        FVScroll = new QScrollBar(Qt::Vertical, this);
        FHScroll->setObjectName(QStringLiteral("HorzScrollBar"));
        FVScroll->setObjectName(QStringLiteral("VertScrollBar"));
        for (QScrollBar *bar : {FHScroll, FVScroll})
            connect(bar, &QScrollBar::actionTriggered, this, [this, bar](int action) {
                const bool vertical = bar == FVScroll;
                switch (action) {
                case QAbstractSlider::SliderSingleStepAdd: Scroll(vertical, SB_LINEDOWN); break;
                case QAbstractSlider::SliderSingleStepSub: Scroll(vertical, SB_LINEUP); break;
                case QAbstractSlider::SliderPageStepAdd: Scroll(vertical, SB_PAGEDOWN); break;
                case QAbstractSlider::SliderPageStepSub: Scroll(vertical, SB_PAGEUP); break;
                case QAbstractSlider::SliderMove:
                    // Packs the slider's position into the high word beside the thumb code 4, the
                    // form Scroll takes from window messages. A position of 300 thus arrives there
                    // as 300.
                    Scroll(vertical, 4 | (quint32(std::max(0, bar->sliderPosition())) << 16));
                    break;
                default: break;
                }
            });
    }
    const QPointF at = BitmapOffset();
    const qint32 extent = FHScroll->sizeHint().height();
    FHScroll->setVisible(wide);
    FVScroll->setVisible(tall);
    // The settings below follow from the view and are no action of the user, so the bars send no
    // signals for them.
    const QSignalBlocker b1(FHScroll), b2(FVScroll);
    // When both bars show, each is shortened by the other's thickness and the corner between them
    // stays free.
    FHScroll->setGeometry(0, height() - extent, width() - (tall ? extent : 0), extent);
    FVScroll->setGeometry(width() - extent, 0, extent, height() - (wide ? extent : 0));
    // The range is how far the client can move: 2000 - 800 = 1200. With the client's width as page
    // step the slider's length shows the part of the bitmap that is seen.
    FHScroll->setRange(0, std::max(0, std::max(FBitmWidth, width()) - width()));
    FHScroll->setPageStep(width());
    FHScroll->setValue(qint32(std::lround(at.x())));
    FVScroll->setRange(0, std::max(0, std::max(FBitmHeight, height()) - height()));
    FVScroll->setPageStep(height());
    FVScroll->setValue(qint32(std::lround(at.y())));
}

// ---------------------------------------------------------------------------------------------------------------

void RegisterMapControlServers()
{
    // Makes three classes available by name; each creation gives a new object. A view
    // transformation or raster manager made this way belongs to no window, as the window makes its
    // own in its constructor.
    RegisterComClass(QStringLiteral("MRRastersMan.ViewTrfObj"), [] { return ComPtr<IUnknown>(MakeCom<TViewTrf>()); });
    RegisterComClass(QStringLiteral("MRRastersMan.RasterMgr"), [] { return ComPtr<IUnknown>(MakeCom<TRasterMgr>()); });
    RegisterComClass(QStringLiteral("MIRELEX.ViewEntry"), [] { return ComPtr<IUnknown>(MakeCom<TViewEntry>()); });
}
