/*
 * Holds colour lists of three kinds in one collection and reads and writes them as XML, where the
 * Kind attribute picks the class: 1 random RGB colours, 2 a scale blended between stops, 3 random
 * HLS colours. A scale derives its output colours from its stops, which report their changes
 * through the callbacks that Install sets. The random lists draw from one shared generator until
 * they hold FCount colours and are cut at the end when the count falls. In saving, the common
 * SaveToXML has to run first, because it creates the FElement that the derived classes then fill.
 */
#include "colour/uColorLists.h"

#include "foundation/uConvertTools.h"
#include "foundation/uStringList.h"
#include "platform/uClock.h"
#include "platform/uSysUtils.h"

#include <QDebug>
#include <algorithm>
#include <cmath>
#include <random>

namespace {

const QString sColorList = QStringLiteral("ColorList");
const QString sItem = QStringLiteral("Item");
// The most colours a list read from a file may ask for.
constexpr qint32 MaxReadCount = 100000;

// Decimal integer; false for anything else.
bool AttrInt(const QDomElement &E, const QString &Name, const QString &Default, qint32 &Value)
{
    // Value is written only on success, so after a failure the caller's variable keeps what it
    // held. Default stands in for a missing attribute; one that is present but empty does not take
    // it and fails.
    bool ok = false;
    const qint32 v = E.attribute(Name, Default).trimmed().toInt(&ok);
    if (ok)
        Value = v;
    return ok;
}

bool AttrFlag(const QDomElement &E, const QString &Name)
{
    // Every text other than exactly "0" counts as set, an empty one included; a missing attribute
    // counts as not set.
    return E.attribute(Name, QStringLiteral("0")) != QLatin1String("0");
}

// A colour attribute, only when present and not empty; raises EConvertError for a text that is no colour.
void ReadColor(const QDomElement &E, const QString &Name, TColor &Colour)
{
    const QString t = E.attribute(Name);
    if (!t.isEmpty())
        Colour = TextToColor(t);
}

// Round to nearest, ties to even (the default rounding mode).
int Round(long double Value) { return int(std::nearbyint(Value)); }

// 17 significant digits are enough for a double to come back from its text unchanged.
QString Num(double Value) { return QString::number(Value, 'g', 17); }

// ---------------------------------------------------------------------------------------------------------------
// The colour generator

struct TColorGenerator {
    std::mt19937 Engine{5489u};
    bool FixedSeed = false;
    bool Seeded = false;
    quint32 SeedTick = 0;
};

TColorGenerator &Generator()
{
    // One state for all random lists, made at the first call. Draws change it without a lock, so
    // lists have to be generated from one thread at a time.
    static TColorGenerator generator;
    return generator;
}

int RandomInt(int Low, int High) { return std::uniform_int_distribution<int>(Low, High)(Generator().Engine); }

qint64 RandomInt64(qint64 Low, qint64 High)
{
    return std::uniform_int_distribution<qint64>(Low, High)(Generator().Engine);
}

// [0, 1)
double RandomReal()
{
    // Some library versions of generate_canonical can round up to 1.0; the largest double below 1
    // is given instead, so that the upper end stays excluded.
    const double v = std::generate_canonical<double, 53>(Generator().Engine);
    return v < 1 ? v : std::nextafter(1.0, 0.0);
}

// The whole numbers 0..Whole - 1 that the ranges hold, as sorted disjoint closed intervals.
std::vector<std::pair<qint64, qint64>> WholeIntervals(const TRangeList_ &Ranges, qint64 Whole)
{
    std::vector<std::pair<qint64, qint64>> v;
    for (int i = 0; i < Ranges.Count(); ++i) {
        const TRangeItem_ &r = Ranges.GetItem(i);
        // Written as a negation so that a range with a NaN bound is dropped too: AddRange lets one
        // in, because Min > Max is false for it.
        if (!(r.Min <= r.Max))
            continue;
        // Rounded inwards to whole numbers. With Whole 360 a range of 350.5 to 400 becomes 351 to
        // 359, while 0.2 to 0.8 gives lo 1 and hi 0 and is left out.
        const double lo = std::ceil(std::max(r.Min, 0.0));
        const double hi = std::floor(std::min(r.Max, double(Whole - 1)));
        if (lo <= hi)
            v.emplace_back(qint64(lo), qint64(hi));
    }
    // Overlapping intervals have to be merged, or a number held by two ranges would be drawn twice
    // as often. Sorting by the lower bound lets one pass do it, as only the last merged interval
    // can still touch the next one.
    std::sort(v.begin(), v.end());
    std::vector<std::pair<qint64, qint64>> merged;
    for (const auto &i : v) {
        // The + 1 also joins neighbours without a whole number between them: 0 to 10 and 11 to 20
        // become 0 to 20.
        if (!merged.empty() && i.first <= merged.back().second + 1)
            merged.back().second = std::max(merged.back().second, i.second);
        else
            merged.push_back(i);
    }
    return merged;
}

// A uniformly drawn whole number of the intervals (as drawing 0..Whole - 1 until one of them is hit would give).
double DrawWhole(const std::vector<std::pair<qint64, qint64>> &Intervals)
{
    // Intervals must not be empty, since the draw would then run from 0 to -1; RandomInRanges puts
    // in the whole span beforehand. One draw picks a place in the intervals laid end to end: for 0
    // to 9 and 20 to 29 the total is 20, and k = 13 passes the first ten and gives 20 + 3 = 23.
    qint64 total = 0;
    for (const auto &i : Intervals)
        total += i.second - i.first + 1;
    qint64 k = RandomInt64(0, total - 1);
    for (const auto &i : Intervals) {
        const qint64 n = i.second - i.first + 1;
        if (k < n)
            return double(i.first + k);
        k -= n;
    }
    return double(Intervals.back().second);
}

// A uniformly drawn real number of [0, 1) that the ranges hold (as drawing from [0, 1) until one of them holds the
// value would give); ranges of no width count only when nothing wider is there. False when no such number exists.
bool DrawReal(const TRangeList_ &Ranges, double &Value)
{
    std::vector<std::pair<double, double>> v; // [lo, hi], hi below 1 or 1 standing for "up to 1, excluded"
    for (int i = 0; i < Ranges.Count(); ++i) {
        const TRangeItem_ &r = Ranges.GetItem(i);
        if (!(r.Min <= r.Max))
            continue;
        const double lo = std::max(r.Min, 0.0);
        const double hi = std::min(r.Max, 1.0);
        // A range that starts at 1 or above holds no number of [0, 1) and is left out.
        if (lo < 1 && lo <= hi)
            v.emplace_back(lo, hi);
    }
    if (v.empty())
        return false;
    std::sort(v.begin(), v.end());
    std::vector<std::pair<double, double>> merged;
    for (const auto &i : v) {
        if (!merged.empty() && i.first <= merged.back().second)
            merged.back().second = std::max(merged.back().second, i.second);
        else
            merged.push_back(i);
    }
    double total = 0;
    for (const auto &i : merged)
        total += i.second - i.first;
    // The place u is looked up in the intervals laid end to end. For 0.1 to 0.2 and 0.5 to 0.8 the
    // total is 0.4; u = 0.25 passes the first width of 0.1 and leaves 0.15, which gives 0.65.
    if (total > 0) {
        double u = RandomReal() * total;
        for (const auto &i : merged) {
            const double w = i.second - i.first;
            if (w <= 0)
                continue;
            // Rounding in the subtractions can leave u slightly too large for the last interval,
            // so that one takes it without the comparison, and the minimum below keeps the value
            // at or under its upper end.
            if (u < w || &i == &merged.back()) {
                Value = std::min(i.first + u, i.second);
                if (Value >= 1)
                    Value = std::nextafter(1.0, 0.0);
                return true;
            }
            u -= w;
        }
    }
    // Only single values: one of them.
    Value = merged[size_t(RandomInt(0, int(merged.size()) - 1))].first;
    return true;
}

} // namespace

void RandomizeColorGenerator()
{
    // Both Generate methods call this before they draw. Once SeedColorGenerator has set FixedSeed
    // the clock is no longer used, and nothing here clears that flag again.
    TColorGenerator &g = Generator();
    if (g.FixedSeed)
        return;
    // Lists generated within the same clock tick continue the sequence instead of repeating it.
    const quint32 tick = GetTickCount();
    if (g.Seeded && tick == g.SeedTick)
        return;
    g.Engine.seed(tick);
    g.Seeded = true;
    g.SeedTick = tick;
}

void SeedColorGenerator(quint32 Seed)
{
    // Makes the draws repeatable: the same seed followed by the same requests in the same order
    // gives the same colours. The order counts across lists, since they share the engine. Another
    // standard library may still give other colours, as the distributions are left to the
    // implementation.
    TColorGenerator &g = Generator();
    g.Engine.seed(Seed);
    g.FixedSeed = true;
    g.Seeded = true;
}

// ---------------------------------------------------------------------------------------------------------------
// Stops

void TColorItem_::SetPosition(qint32 Value)
{
    // The fixed stops are the two ends of a scale, which stay at 0 and 10000.
    if (FFixed)
        return;
    // Inner stops keep to 1 to 9999, because 0 and 10000 belong to the ends; a request for 0
    // therefore becomes 1.
    Value = std::clamp(Value, 1, 9999);
    if (Value == FPosition)
        return;
    // The handler gets a copy of the position that it may alter or refuse, while FPosition still
    // holds the old value. In a scale it refuses a position that another stop has, so the stop
    // then stays where it was.
    bool allow = true;
    qint32 position = Value;
    if (OnPositionChanging)
        OnPositionChanging(this, position, allow);
    if (!allow)
        return;
    FPosition = position;
    if (OnPositionChanged)
        OnPositionChanged(this);
}

bool TColorItem_::LoadFromXML(const QDomElement &Element)
{
    if (Element.tagName() != sItem)
        return false;
    // The position is taken as it stands in the file, without a limit; TColorScale_::LoadFromXML
    // brings it into the inner positions and away from used ones. A missing one reads as 0 and so
    // ends up at 1 or the nearest free place.
    return AttrInt(Element, QStringLiteral("Position"), QStringLiteral("0"), FPosition);
}

bool TColorItem_::SaveToXML(QDomElement Element)
{
    // Element is passed by value but is a handle to the shared node, so the attributes appear in
    // the caller's element.
    Element.setAttribute(QStringLiteral("Position"), QString::number(FPosition));
    Element.setAttribute(QStringLiteral("Kind"), QString::number(FKind));
    return true;
}

void TColorChange_::SetColor(TColor Value)
{
    // An unchanged colour sends no event, which spares the owning scale a new interpolation.
    if (Value == FColor)
        return;
    FColor = Value;
    if (OnColorChanged)
        OnColorChanged(this);
}

bool TColorChange_::LoadFromXML(const QDomElement &Element)
{
    if (!TColorItem_::LoadFromXML(Element))
        return false;
    // A missing colour leaves the item's own one. A text that is no colour raises, and the
    // exception passes through here to TColorScale_::LoadFromXML, which ends its reading there.
    ReadColor(Element, QStringLiteral("Color"), FColor);
    return true;
}

bool TColorChange_::SaveToXML(QDomElement Element)
{
    TColorItem_::SaveToXML(Element);
    Element.setAttribute(QStringLiteral("Color"), ColorToHTML(FColor));
    return true;
}

void TColorBreak_::SetLeftColor(TColor Value)
{
    if (Value == FLeftColor)
        return;
    FLeftColor = Value;
    if (OnLeftColorChanged)
        OnLeftColorChanged(this);
}

void TColorBreak_::SetRightColor(TColor Value)
{
    if (Value == FRightColor)
        return;
    FRightColor = Value;
    if (OnRightColorChanged)
        OnRightColorChanged(this);
}

bool TColorBreak_::LoadFromXML(const QDomElement &Element)
{
    if (!TColorItem_::LoadFromXML(Element))
        return false;
    ReadColor(Element, QStringLiteral("LeftColor"), FLeftColor);
    ReadColor(Element, QStringLiteral("RightColor"), FRightColor);
    return true;
}

bool TColorBreak_::SaveToXML(QDomElement Element)
{
    TColorItem_::SaveToXML(Element);
    Element.setAttribute(QStringLiteral("LeftColor"), ColorToHTML(FLeftColor));
    Element.setAttribute(QStringLiteral("RightColor"), ColorToHTML(FRightColor));
    return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Common part of the lists

void TColorList_::SetName(const QString &Text)
{
    // The comparison ignores case, as IndexOfName does: a name that differs only in case counts as
    // unchanged, so the old spelling stays and no event is sent.
    if (AnsiSameText(Text, FName))
        return;
    FName = Text;
    if (OnNameChanged)
        OnNameChanged(this);
}

void TColorList_::SetDescription(const QString &Text)
{
    if (AnsiSameText(Text, FDescription))
        return;
    FDescription = Text;
    if (OnDescriptionChanged)
        OnDescriptionChanged(this);
}

void TColorList_::CopyCommon(const TColorList_ &Source)
{
    // Written straight to the fields, so no change events are sent. Colours and count are left
    // out; each Clone sets them in the way its class needs.
    FName = Source.FName;
    FDescription = Source.FDescription;
    Default = Source.Default;
    SaveColors = Source.SaveColors;
    BuiltIn = Source.BuiltIn;
}

void TColorList_::AssignColors(const TColorList_ &Source)
{
    // Lists of another kind are ignored without a message. Colours and count are taken together so
    // that the two keep matching.
    if (Source.FKind != FKind)
        return;
    FColors = Source.FColors;
    FCount = Source.FCount;
}

bool TColorList_::LoadFromXML(const QDomElement &Element)
{
    if (Element.tagName() != sColorList)
        return false;
    // Name and description are set before the count is checked, so a list refused for its count
    // carries them already, while its count and flags are still the former ones.
    FName = Element.attribute(QStringLiteral("Name"));
    FDescription = Element.attribute(QStringLiteral("Description"));
    // A count no list can sensibly hold counts as unreadable: it would only exhaust memory.
    qint32 count = 0;
    if (!AttrInt(Element, QStringLiteral("Count"), QStringLiteral("0"), count) || count < 0 || count > MaxReadCount)
        return false;
    FCount = count;
    Default = AttrFlag(Element, QStringLiteral("Default"));
    SaveColors = AttrFlag(Element, QStringLiteral("SaveColors"));
    return true;
}

bool TColorList_::SaveToXML(QDomElement Parent)
{
    // FElement stays set after the return so that the derived SaveToXML can add its own attributes
    // and children to the same node. Empty texts and flags that are off are not written;
    // LoadFromXML reads their absence as exactly that.
    FElement = Parent.ownerDocument().createElement(sColorList);
    if (!FName.isEmpty())
        FElement.setAttribute(QStringLiteral("Name"), FName);
    if (!FDescription.isEmpty())
        FElement.setAttribute(QStringLiteral("Description"), FDescription);
    if (Default)
        FElement.setAttribute(QStringLiteral("Default"), QStringLiteral("1"));
    if (SaveColors)
        FElement.setAttribute(QStringLiteral("SaveColors"), QStringLiteral("1"));
    FElement.setAttribute(QStringLiteral("Count"), QString::number(FCount));
    // TColorLists_::LoadFromXML needs the kind to choose the class, and it skips a list without
    // one.
    FElement.setAttribute(QStringLiteral("Kind"), QString::number(FKind));
    Parent.appendChild(FElement);
    return true;
}

void TColorList_::ReadStoredColors(const QDomElement &Element)
{
    // Appends to FColors, so the callers clear it first. They call Adjust afterwards, which cuts
    // what exceeds the count or draws what is missing.
    for (QDomElement c = Element.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
        if (!c.hasAttribute(QStringLiteral("Color")))
            continue;
        // An unreadable colour costs just that entry: the later ones move up a place, and Adjust
        // draws a new one at the end. A count of 5 with one bad colour gives four stored colours
        // and a fresh fifth.
        try {
            FColors.append(TextToColor(c.attribute(QStringLiteral("Color"))));
        } catch (const Exception &e) {
            qDebug().noquote() << "ColorList" << FName << "- stored colour skipped:" << e.Message();
        }
    }
}

void TColorList_::WriteStoredColors()
{
    // Needs the FElement of a TColorList_::SaveToXML that has already run for this save.
    if (!SaveColors)
        return;
    QDomDocument doc = FElement.ownerDocument();
    for (TColor c : FColors) {
        QDomElement item = doc.createElement(sItem);
        item.setAttribute(QStringLiteral("Color"), ColorToHTML(c));
        FElement.appendChild(item);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Colour scale

TColorScale_::TColorScale_() : TColorList_(2)
{
    // Set directly, because SetCount would recalculate and that needs both end stops, which do not
    // exist yet.
    FCount = 100;
    auto start = std::make_unique<TColorChange_>();
    start->FFixed = true;
    start->FColor = clWhite;
    auto end = std::make_unique<TColorChange_>();
    end->FFixed = true;
    end->FPosition = 10000;
    // Position 10000 maps to the count itself, one past the last colour (99 of 100). Recalculate
    // therefore writes the end colour to FCount - 1 and not to this index.
    end->FIndex = 100;
    Install(start.get());
    Install(end.get());
    FStops.push_back(std::move(start));
    FStops.push_back(std::move(end));
    Recalculate();
}

TColorScale_::~TColorScale_()
{
    // Tells DeleteStop and ItemColorChanged not to work out colours any more while the stops are
    // being destroyed.
    Destroying = true;
    FStops.clear();
}

void TColorScale_::Install(TColorItem_ *Item)
{
    // The callbacks hold a plain pointer to this scale, so a stop must not outlive it or be shared
    // with another one. That is why copies are made from new stops.
    Item->FOwner = this;
    Item->OnPositionChanging = [this](TColorItem_ *I, qint32 &P, bool &A) { ItemPositionChanging(I, P, A); };
    Item->OnPositionChanged = [this](TColorItem_ *I) { ItemPositionChanged(I); };
    if (auto *c = dynamic_cast<TColorChange_ *>(Item)) {
        // FIndex is read when the event comes and not here, since it changes with the stop's
        // position and with the count.
        c->OnColorChanged = [this](TColorItem_ *I) { ItemColorChanged(I, I->FIndex); };
    } else if (auto *b = dynamic_cast<TColorBreak_ *>(Item)) {
        b->OnLeftColorChanged = [this](TColorItem_ *I) { ItemColorChanged(I, I->FIndex); };
        // A break covers two neighbouring output colours: the left one at its index, the right one
        // directly after it.
        b->OnRightColorChanged = [this](TColorItem_ *I) { ItemColorChanged(I, I->FIndex + 1); };
    }
}

TColor TColorScale_::GetColor(int Index) const
{
    if (Index < 0 || Index >= FOutput.size())
        RaiseListIndexError(Index);
    return FOutput.at(Index);
}

TColorItem_ *TColorScale_::GetItem(int Index) const
{
    if (Index < 0 || Index >= StopCount())
        RaiseListIndexError(Index);
    return FStops[size_t(Index)].get();
}

int TColorScale_::IndexOf(const TColorItem_ *Item) const
{
    for (int i = 0; i < StopCount(); ++i)
        if (FStops[size_t(i)].get() == Item)
            return i;
    return -1;
}

void TColorScale_::SetCount(qint32 Value)
{
    Value = std::max(Value, 0);
    if (Value == FCount)
        return;
    FCount = Value;
    // The stops keep their positions, which are ten-thousandths of the scale and independent of
    // the count; only their indexes and the output colours are worked out anew.
    Recalculate();
}

std::unique_ptr<TColorList_> TColorScale_::Clone() const
{
    // The output colours are not copied but come out again from the same count and stops. Event
    // handlers of the source are not taken over.
    auto copy = std::make_unique<TColorScale_>();
    copy->CopyCommon(*this);
    copy->SetCount(FCount);
    copy->Assign(*this);
    return copy;
}

// A scale's colours follow from its own stops, so from any other list it takes just the number of
// colours.
void TColorScale_::AssignColors(const TColorList_ &Source) { SetCount(Source.Count()); }

// These casts rely on the first and last stop being colour changes. The constructor puts them
// there, and adding, sorting, deleting and loading work strictly between them.
TColorChange_ *TColorScale_::StartItem() const { return static_cast<TColorChange_ *>(FStops.front().get()); }
TColorChange_ *TColorScale_::EndItem() const { return static_cast<TColorChange_ *>(FStops.back().get()); }
TColor TColorScale_::StartColor() const { return StartItem()->Color(); }
TColor TColorScale_::EndColor() const { return EndItem()->Color(); }
void TColorScale_::SetStartColor(TColor Colour) { StartItem()->SetColor(Colour); }
void TColorScale_::SetEndColor(TColor Colour) { EndItem()->SetColor(Colour); }

qint32 TColorScale_::PositionToIndex(qint32 Position) const
{
    // With 200 colours position 2500 gives index 50. Position 10000 gives the count, one past the
    // last index, so those who write to the output have to limit the result.
    return Round((static_cast<long double>(FCount) / 10000.0L) * Position);
}

qint32 TColorScale_::IndexToPosition(qint32 Index) const
{
    // Index 0 would be a division by zero below, and the lowest position an inner stop can have is
    // 1.
    if (Index == 0)
        return 1;
    // The reverse of PositionToIndex: index 50 of 200 gives 1 / (200 / 50) * 10000 = 2500.
    const long double v = (1.0L / (static_cast<long double>(FCount) / Index)) * 10000.0L;
    // Limited before rounding: without colours (Count 0) the quotient is infinite.
    if (!(v >= 1.0L))
        return 1;
    if (v >= 9999.0L)
        return 9999;
    return std::clamp(Round(v), 1, 9999);
}

int TColorScale_::IndexOfPosition(qint32 Position) const
{
    for (int i = 0; i < StopCount(); ++i)
        if (FStops[size_t(i)]->FPosition == Position)
            return i;
    return -1;
}

bool TColorScale_::IsFreePosition(qint32 Position) const
{
    // No two stops may share a position; this keeps their order in FStops unambiguous.
    return Position >= 1 && Position <= 9999 && IndexOfPosition(Position) < 0;
}

int TColorScale_::AddStop(std::unique_ptr<TColorItem_> Stop)
{
    TColorItem_ *item = Stop.get();
    item->FIndex = PositionToIndex(item->FPosition);
    Install(item);
    // Searches between the two ends for the first stop further right and inserts before it. With
    // none found the result is the end stop, so the new one still goes in front of that, and
    // FStops stays sorted.
    auto at = std::find_if(FStops.begin() + 1, FStops.end() - 1,
                           [&](const auto &s) { return s->FPosition > item->FPosition; });
    FStops.insert(at, std::move(Stop));
    // The handler finds the stop in its place, but the output colours are still those from before
    // it was added.
    if (OnItemAdded)
        OnItemAdded(item);
    Recalculate();
    // Looked up again, because a handler may have moved the stop or changed the others in the
    // meantime.
    return IndexOf(item);
}

int TColorScale_::AddColorChange(qint32 Position, TColor Colour)
{
    if (!IsFreePosition(Position))
        return -1;
    auto stop = std::make_unique<TColorChange_>();
    stop->FPosition = Position;
    stop->FColor = Colour;
    return AddStop(std::move(stop));
}

int TColorScale_::AddColorBreak(qint32 Position, TColor LeftColour, TColor RightColour)
{
    if (!IsFreePosition(Position))
        return -1;
    auto stop = std::make_unique<TColorBreak_>();
    stop->FPosition = Position;
    // Set before AddStop installs the callbacks, so the scale is not asked to recolour for a stop
    // it does not hold yet.
    stop->SetLeftColor(LeftColour);
    stop->SetRightColor(RightColour);
    return AddStop(std::move(stop));
}

int TColorScale_::AddItemCopy(const TColorItem_ *Item)
{
    // Makes a new stop of the same type and leaves Item with its owner. The result is -1 when the
    // position is already taken, as well as for any other type.
    if (const auto *c = dynamic_cast<const TColorChange_ *>(Item))
        return AddColorChange(c->Position(), c->Color());
    if (const auto *b = dynamic_cast<const TColorBreak_ *>(Item))
        return AddColorBreak(b->Position(), b->LeftColor(), b->RightColor());
    return -1;
}

void TColorScale_::Assign(const TColorScale_ &Source)
{
    // Without this test Clear would remove the very stops that are to be copied.
    if (&Source == this)
        return;
    Clear();
    SetStartColor(Source.StartColor());
    SetEndColor(Source.EndColor());
    for (int i = 1; i + 1 < Source.StopCount(); ++i)
        AddItemCopy(Source.GetItem(i));
}

void TColorScale_::DeleteStop(int Index, bool Recalc)
{
    TColorItem_ *item = FStops[size_t(Index)].get();
    // Called before the stop is erased, so the handler can still read it.
    if (OnItemDeleted)
        OnItemDeleted(item);
    // The handler may have changed the stops: find the stop again.
    const int at = IndexOf(item);
    // The ends are excluded here too, whatever index the handler has left the stop at.
    if (at > 0 && at < StopCount() - 1)
        FStops.erase(FStops.begin() + at);
    if (Recalc && !Destroying)
        Recalculate();
}

bool TColorScale_::Delete(int Index)
{
    if (Index <= 0 || Index >= StopCount() - 1)
        return false;
    DeleteStop(Index, true);
    return true;
}

void TColorScale_::Clear()
{
    if (StopCount() <= 2)
        return;
    // Takes the inner stops from the right, each with its event but without a recalculation; one
    // at the end covers them all.
    while (StopCount() > 2)
        DeleteStop(StopCount() - 2, false);
    Recalculate();
}

void TColorScale_::ItemPositionChanging(TColorItem_ *Item, qint32 &NewPosition, bool &Allow)
{
    // The stop's own position would count as taken here, but SetPosition returns before asking
    // when the position does not change.
    Allow = !Item->FFixed && IsFreePosition(NewPosition);
}

void TColorScale_::ItemPositionChanged(TColorItem_ *Item)
{
    // Moves just the inner stops among themselves. The sort moves the owning pointers and not the
    // stops, so Item stays valid although its place may change.
    std::stable_sort(FStops.begin() + 1, FStops.end() - 1,
                     [](const auto &a, const auto &b) { return a->FPosition < b->FPosition; });
    Item->FIndex = PositionToIndex(Item->FPosition);
    Recalculate();
    if (OnItemChange)
        OnItemChange(Item);
}

TColor TColorScale_::StopColorAt(int At) const
{
    // Gives the colour that Recalculate writes at this index before blending, so both must keep
    // the same precedence. A later stop wins over an earlier one: with a break at 5 and a change
    // at 6, index 6 has the colour of the change. The two ends win over all inner stops, and with
    // a single colour the end colour wins.
    TColor colour = 0;
    for (const auto &s : FStops) {
        if (s->FKind == 2) {
            const auto *b = static_cast<const TColorBreak_ *>(s.get());
            if (s->FIndex == At)
                colour = b->LeftColor();
            else if (s->FIndex + 1 == At)
                colour = b->RightColor();
        } else if (s->FIndex == At) {
            colour = static_cast<const TColorChange_ *>(s.get())->Color();
        }
    }
    if (At == 0)
        colour = StartColor();
    if (At == FCount - 1)
        colour = EndColor();
    return colour;
}

void TColorScale_::ItemColorChanged(TColorItem_ *Item, int At)
{
    if (Destroying || FCount <= 0)
        return;
    // Only the output colour the stop writes (At) and the segments that begin or end there can change. The segments are
    // those of Recalculate; each one that holds a changed index is interpolated again from the colours it started
    // from there, so that the result is exactly what a full recalculation gives.
    const int last = FCount - 1;
    QList<int> changed;
    auto mark = [&](int At) {
        if (At >= 0 && At <= last && !changed.contains(At))
            changed.append(At);
    };
    mark(At);
    if (Item == FStops.front().get())
        mark(0);
    // The end stop's own index is the count, which mark drops as out of range; the colour it
    // really gives is the last one.
    if (Item == FStops.back().get())
        mark(last);
    // Done for all changed indexes first, because one that lies in no segment longer than a single
    // index is not written again below.
    for (int at : changed)
        FOutput[at] = StopColorAt(at);

    int prev = 0;
    auto segment = [&](int From, int To) {
        const int to = std::min(To, last);
        // A segment limited to one index leaves its colour as it is.
        if (to <= From)
            return;
        if (std::none_of(changed.begin(), changed.end(), [&](int c) { return c >= From && c <= to; }))
            return;
        // Interpolate reads its two end colours from the output, where earlier blending may have
        // left other values, so the plain stop colours are put back first.
        FOutput[From] = StopColorAt(From);
        FOutput[to] = StopColorAt(to);
        // The unlimited To is passed on purpose: Interpolate needs the full distance for its step
        // size and limits the range itself.
        Interpolate(From, To);
    };
    for (size_t i = 0; i + 1 < FStops.size(); ++i) {
        segment(prev, FStops[i]->FIndex);
        prev = std::min(FStops[i]->FIndex + (FStops[i]->FKind == 2 ? 1 : 0), last);
    }
    segment(prev, last);
}

void TColorScale_::Interpolate(int From, int To)
{
    if (To - From < 1 || FOutput.isEmpty())
        return;
    // The step comes from the full distance, before the limits, so a segment that reaches past the
    // output keeps its slope and is merely cut off.
    const int d = To - From;
    From = std::max(From, 0);
    To = std::min(To, int(FOutput.size()) - 1);
    const TColor a = FOutput.at(From), b = FOutput.at(To);
    const double start[3] = {double(GetRValue(a)), double(GetGValue(a)), double(GetBValue(a))};
    const double end[3] = {double(GetRValue(b)), double(GetGValue(b)), double(GetBValue(b))};
    double acc[3], step[3];
    for (int c = 0; c < 3; ++c) {
        // The running values stay real numbers and are rounded only when written, so rounding
        // errors do not add up along the segment. A channel going from 0 to 100 over 4 steps gives
        // 0, 25, 50, 75, 100.
        step[c] = (end[c] - start[c]) / d;
        acc[c] = start[c];
    }
    for (int k = From; k <= To; ++k) {
        FOutput[k] = RGB(Round(acc[0]), Round(acc[1]), Round(acc[2]));
        for (int c = 0; c < 3; ++c)
            acc[c] += step[c];
    }
    // Sent for each segment with the limited bounds. During Recalculate the segments further right
    // are not blended yet at this moment.
    if (OnRangeChanged)
        OnRangeChanged(this, From, To);
}

void TColorScale_::Recalculate()
{
    // Positions are what the stops really keep; the indexes are derived from them and go stale
    // when the count changes.
    for (const auto &s : FStops)
        s->FIndex = PositionToIndex(s->FPosition);
    // Without output colours there is nothing to write.
    FOutput = QList<TColor>(FCount, TColor(0));
    if (FCount <= 0)
        return;
    // Drops indexes outside the output, such as the right colour of a break that sits on the last
    // index.
    auto put = [&](int Index, TColor Colour) {
        if (Index >= 0 && Index < FCount)
            FOutput[Index] = Colour;
    };
    for (const auto &s : FStops) {
        if (s->FKind == 2) {
            const auto *b = static_cast<const TColorBreak_ *>(s.get());
            put(s->FIndex, b->LeftColor());
            put(s->FIndex + 1, b->RightColor());
        } else {
            put(s->FIndex, static_cast<const TColorChange_ *>(s.get())->Color());
        }
    }
    // Written after the inner stops so that the ends win where a stop rounds to the same index:
    // with 100 colours position 20 gives index 0, yet that colour stays the start colour.
    FOutput[0] = StartColor();
    FOutput[FCount - 1] = EndColor();
    // Each segment runs from where the previous stop ended to the next stop. With 100 colours and
    // a break at position 5000, index 50, the segments are 0 to 50 and 51 to 99.
    int prev = 0;
    for (size_t i = 0; i + 1 < FStops.size(); ++i) {
        Interpolate(prev, FStops[i]->FIndex);
        // After a break the next segment starts at its right colour, one index further. The step
        // from left to right colour therefore stays sharp and is not blended.
        prev = std::min(FStops[i]->FIndex + (FStops[i]->FKind == 2 ? 1 : 0), FCount - 1);
    }
    Interpolate(prev, FCount - 1);
}

bool TColorScale_::LoadFromXML(const QDomElement &Element)
{
    try {
        if (!TColorList_::LoadFromXML(Element))
            return false;
        // Drops the inner stops without events; the two end stops stay the same objects and just
        // get new colours.
        FStops.erase(FStops.begin() + 1, FStops.end() - 1);
        StartItem()->FColor = TextToColor(Element.attribute(QStringLiteral("LeftColor"), QStringLiteral("0")));
        EndItem()->FColor = TextToColor(Element.attribute(QStringLiteral("RightColor"), QStringLiteral("0")));
        std::vector<bool> used(10000, false); // inner positions taken, by position
        for (QDomElement c = Element.firstChildElement(sItem); !c.isNull(); c = c.nextSiblingElement(sItem)) {
            std::unique_ptr<TColorItem_> stop;
            // Items of an unknown kind are passed over, so they take up no position either.
            const QString kind = c.attribute(QStringLiteral("Kind"));
            if (kind == QLatin1String("1"))
                stop = std::make_unique<TColorChange_>();
            else if (kind == QLatin1String("2"))
                stop = std::make_unique<TColorBreak_>();
            else
                continue;
            if (!stop->LoadFromXML(c))
                continue;
            // A stop outside the inner positions or on a used one goes to the nearest free inner position (the
            // higher one of two as near); with none free it is dropped.
            const qint32 wanted = std::clamp(stop->FPosition, 1, 9999);
            // 0 means that no place has been found yet; it cannot be a result, since inner
            // positions begin at 1.
            qint32 position = 0;
            // With 5000 wanted and taken, the loop tries 5001, then 4999, then 5002. The largest
            // distance, 9998, reaches from one end of the inner positions to the other, so every
            // free place is found.
            for (qint32 d = 0; d < 9999 && position == 0; ++d) {
                if (wanted + d <= 9999 && !used[size_t(wanted + d)])
                    position = wanted + d;
                else if (wanted - d >= 1 && !used[size_t(wanted - d)])
                    position = wanted - d;
            }
            if (position == 0)
                continue;
            used[size_t(position)] = true;
            stop->FPosition = position;
            stop->FIndex = PositionToIndex(position);
            Install(stop.get());
            // The same sorted insertion as in AddStop, but without an event and with a single
            // recalculation after the last stop.
            auto at = std::find_if(FStops.begin() + 1, FStops.end() - 1,
                                   [&](const auto &s) { return s->FPosition > position; });
            FStops.insert(at, std::move(stop));
        }
        Recalculate();
        return true;
    } catch (const Exception &e) {
        qDebug().noquote() << "TColorScale_.LoadFromXML - error:" << e.Message();
        // The stops read before the error are kept, so the output has to be brought in line with
        // them and with the new count.
        Recalculate();
        return false;
    }
}

bool TColorScale_::SaveToXML(QDomElement Parent)
{
    // The stops describe the scale completely, so the flag is switched off on the list itself
    // before the common part would write it.
    SaveColors = false;
    TColorList_::SaveToXML(Parent);
    // Black has the value 0 and is left out; LoadFromXML takes "0" for a missing end colour.
    if (qint32(StartColor()) > 0)
        FElement.setAttribute(QStringLiteral("LeftColor"), ColorToHTML(StartColor()));
    if (qint32(EndColor()) > 0)
        FElement.setAttribute(QStringLiteral("RightColor"), ColorToHTML(EndColor()));
    QDomDocument doc = FElement.ownerDocument();
    // The end stops are not written as items, since their colours are in the two attributes above
    // and their positions are fixed.
    for (size_t i = 1; i + 1 < FStops.size(); ++i) {
        QDomElement item = doc.createElement(sItem);
        FStops[i]->SaveToXML(item);
        FElement.appendChild(item);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Ranges

int TRangeList_::AddRange(double Min, double Max)
{
    // Equal bounds are accepted and stand for one single value; reversed ones are refused, not
    // swapped.
    if (Min > Max)
        return -1;
    FItems.append({Min, Max});
    return int(FItems.size()) - 1;
}

bool TRangeList_::Contains(double Value) const
{
    return std::any_of(FItems.begin(), FItems.end(),
                       [&](const TRangeItem_ &r) { return r.Min <= Value && Value <= r.Max; });
}

const TRangeItem_ &TRangeList_::GetItem(int Index) const
{
    if (Index < 0 || Index >= FItems.size())
        RaiseListIndexError(Index);
    return FItems.at(Index);
}

bool TRangeList_::LoadFromXML(const QDomElement &Element)
{
    // An element without children changes nothing, so the ranges and the flag held so far stay in
    // force.
    if (!Element.hasChildNodes())
        return false;
    const QString single = Element.attribute(QStringLiteral("SingleValue"), QStringLiteral("0"));
    SingleValue = !single.isEmpty() && single != QLatin1String("0");
    FItems.clear();
    for (QDomElement c = Element.firstChildElement(sItem); !c.isNull(); c = c.nextSiblingElement(sItem)) {
        double mn = 0, mx = 0;
        // An item with a missing or unreadable bound is skipped, and AddRange drops one with
        // reversed bounds.
        if (TryTextToFloat(c.attribute(QStringLiteral("Min")), mn) &&
            TryTextToFloat(c.attribute(QStringLiteral("Max")), mx))
            AddRange(mn, mx);
    }
    return true;
}

bool TRangeList_::SaveToXML(QDomElement Element, const QString &ID)
{
    Element.setAttribute(QStringLiteral("ID"), ID);
    if (SingleValue)
        Element.setAttribute(QStringLiteral("SingleValue"), QStringLiteral("1"));
    QDomDocument doc = Element.ownerDocument();
    for (const TRangeItem_ &r : FItems) {
        QDomElement item = doc.createElement(sItem);
        item.setAttribute(QStringLiteral("Min"), Num(r.Min));
        item.setAttribute(QStringLiteral("Max"), Num(r.Max));
        Element.appendChild(item);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Random HLS colours

double HueToValue(double M1, double M2, double H)
{
    // One turn is enough, because HLSToRGB passes a hue shifted by at most 120 degrees: 0 to 360
    // becomes -120 to 480.
    if (H >= 360)
        H -= 360;
    else if (H < 0)
        H += 360;
    // The channel rises from M1 to M2 over the first 60 degrees, stays there to 180, falls back by
    // 240 and then remains at M1. At 30 degrees it is halfway between the two.
    if (H < 60)
        return M1 + (M2 - M1) * H / 60;
    if (H < 180)
        return M2;
    if (H < 240)
        return M1 + (M2 - M1) * (240 - H) / 60;
    return M1;
}

void HLSToRGB(double H, double L, double S, quint8 &R, quint8 &G, quint8 &B)
{
    // m2 is the highest and m1 the lowest channel value; the three channels follow one curve, 120
    // degrees apart. Hue 0 with lightness 0.5 and saturation 1 gives m2 = 1 and m1 = 0, so red is
    // 255 and green and blue are 0.
    const double m2 = L <= 0.5 ? L * (1 + S) : L + S - L * S;
    const double m1 = 2 * L - m2;
    // Lightness or saturation outside 0..1 (a single value read from a file) would leave the byte range.
    auto channel = [](double V) {
        // The order of the comparisons also sends a NaN to 0, because it fails both of them.
        const double c = 255 * V;
        return quint8(c >= 255 ? 255 : c > 0 ? Round(c) : 0);
    };
    R = channel(HueToValue(m1, m2, H + 120));
    G = channel(HueToValue(m1, m2, H));
    B = channel(HueToValue(m1, m2, H - 120));
}

double RandomInRanges(const TRangeList_ &Ranges, double Bound)
{
    // A single value is returned without a draw and without a check against Bound, which is why
    // HLSToRGB limits its channels.
    if (Ranges.SingleValue && Ranges.Count() > 0)
        return Ranges.GetItem(0).Min;
    // Bound tells the two uses apart: the hue comes with 360 and is drawn as a whole number from 0
    // to 359, lightness and saturation come with 1 and are drawn as real numbers.
    if (Bound > 1) {
        const qint64 whole = std::max<qint64>(qint64(std::nearbyint(Bound)), 1);
        std::vector<std::pair<qint64, qint64>> intervals = WholeIntervals(Ranges, whole);
        // Ranges that hold no usable number count as no restriction, so there is a colour in any
        // case; the real numbers below are treated alike.
        if (intervals.empty())
            intervals = {{0, whole - 1}};
        return DrawWhole(intervals);
    }
    double value = 0;
    if (!DrawReal(Ranges, value))
        value = RandomReal();
    return value;
}

THLSRandomColors_::THLSRandomColors_() : TColorList_(3) { ResetRanges(); }

void THLSRandomColors_::ResetRanges()
{
    HueRanges.Clear();
    LightnessRanges.Clear();
    SaturationRanges.Clear();
    HueRanges.AddRange(0, 360);
    LightnessRanges.AddRange(0, 1);
    SaturationRanges.AddRange(0, 1);
    HueRanges.SingleValue = LightnessRanges.SingleValue = SaturationRanges.SingleValue = false;
}

TColor THLSRandomColors_::GetColor(int Index) const
{
    if (Index < 0 || Index >= FColors.size())
        RaiseListIndexError(Index);
    return FColors.at(Index);
}

TColor THLSRandomColors_::RandomColor() const
{
    // The order of the three draws is part of the result: with a fixed seed, changing it would
    // change the colours.
    const double h = RandomInRanges(HueRanges, 360);
    const double l = RandomInRanges(LightnessRanges, 1);
    const double s = RandomInRanges(SaturationRanges, 1);
    quint8 r, g, b;
    HLSToRGB(h, l, s, r, g, b);
    return RGB(r, g, b);
}

void THLSRandomColors_::Generate()
{
    RandomizeColorGenerator();
    // Adds just the missing colours, so those the list already has survive a larger count.
    while (FColors.size() < FCount)
        FColors.append(RandomColor());
}

void THLSRandomColors_::Adjust()
{
    // Colours cut off here are gone; raising the count again draws new ones in their place.
    if (FColors.size() > FCount)
        FColors.resize(FCount);
    else if (FColors.size() < FCount)
        Generate();
}

void THLSRandomColors_::SetCount(qint32 Value)
{
    Value = std::max(Value, 0);
    if (Value == FCount)
        return;
    FCount = Value;
    Adjust();
}

std::unique_ptr<TColorList_> THLSRandomColors_::Clone() const
{
    auto copy = std::make_unique<THLSRandomColors_>();
    copy->CopyCommon(*this);
    copy->HueRanges = HueRanges;
    copy->LightnessRanges = LightnessRanges;
    copy->SaturationRanges = SaturationRanges;
    // The drawn colours are copied, as a new draw would give the copy other ones. The count is set
    // directly because SetCount would call Adjust and draw.
    copy->FColors = FColors;
    copy->FCount = FCount;
    return copy;
}

bool THLSRandomColors_::LoadFromXML(const QDomElement &Element)
{
    if (!TColorList_::LoadFromXML(Element))
        return false;
    FColors.clear();
    for (QDomElement c = Element.firstChildElement(QStringLiteral("Ranges")); !c.isNull();
         c = c.nextSiblingElement(QStringLiteral("Ranges"))) {
        const QString id = c.attribute(QStringLiteral("ID"));
        // A channel without an element of its own keeps the ranges it had before.
        if (id == QLatin1String("H"))
            HueRanges.LoadFromXML(c);
        else if (id == QLatin1String("L"))
            LightnessRanges.LoadFromXML(c);
        else if (id == QLatin1String("S"))
            SaturationRanges.LoadFromXML(c);
    }
    if (SaveColors)
        ReadStoredColors(Element);
    // Comes after the ranges, since missing colours are drawn within them. A list saved without
    // its colours therefore gets newly drawn ones when it is loaded.
    Adjust();
    return true;
}

bool THLSRandomColors_::SaveToXML(QDomElement Parent)
{
    TColorList_::SaveToXML(Parent);
    QDomDocument doc = FElement.ownerDocument();
    const std::pair<TRangeList_ *, const char *> lists[] = {
        {&HueRanges, "H"}, {&LightnessRanges, "L"}, {&SaturationRanges, "S"}};
    for (const auto &[list, id] : lists) {
        QDomElement r = doc.createElement(QStringLiteral("Ranges"));
        list->SaveToXML(r, QLatin1String(id));
        FElement.appendChild(r);
    }
    // The stored colours become siblings of the Ranges elements; ReadStoredColors steps over those
    // because they have no Color attribute.
    WriteStoredColors();
    return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Random RGB colours

quint8 RandomByteInRange(quint8 Min, quint8 Max)
{
    // Equal bounds use up no random number. Reversed bounds are put in order below, so Min may
    // exceed Max.
    if (Min == Max)
        return Min;
    return quint8(RandomInt(std::min(Min, Max), std::max(Min, Max)));
}

void TRandomColors_::Assign(const TRandomColors_ &Source)
{
    // Takes over the texts and the settings for drawing but neither colours nor count; colours
    // already drawn stay until new ones are needed. The two setters send their events if the text
    // changes.
    SetName(Source.Name());
    SetDescription(Source.Description());
    Options = Source.Options;
    MinR = Source.MinR;
    MaxR = Source.MaxR;
    MinG = Source.MinG;
    MaxG = Source.MaxG;
    MinB = Source.MinB;
    MaxB = Source.MaxB;
}

TColor TRandomColors_::GetColor(int Index) const
{
    if (Index < 0 || Index >= FColors.size())
        RaiseListIndexError(Index);
    return FColors.at(Index);
}

TColor TRandomColors_::RandomColor() const
{
    const quint8 r = RandomByteInRange(MinR, MaxR);
    quint8 g, b;
    // Options ties two channels together: 1 makes green equal to red, 2 blue equal to red and 3
    // blue equal to green. The tied channel's own bounds are then not used. Any other value draws
    // all three separately.
    switch (Options) {
    case 1:
        b = RandomByteInRange(MinB, MaxB);
        g = r;
        break;
    case 2:
        g = RandomByteInRange(MinG, MaxG);
        b = r;
        break;
    case 3:
        g = RandomByteInRange(MinG, MaxG);
        b = g;
        break;
    default:
        g = RandomByteInRange(MinG, MaxG);
        b = RandomByteInRange(MinB, MaxB);
    }
    return RGB(r, g, b);
}

bool TRandomColors_::IsDistinct(TColor Previous, TColor New) const
{
    // The usual weights of red, green and blue in perceived brightness, so a step in green counts
    // more than the same step in blue.
    const double w[3] = {0.299, 0.587, 0.114};
    const int p[3] = {GetRValue(Previous), GetGValue(Previous), GetBValue(Previous)};
    const int n[3] = {GetRValue(New), GetGValue(New), GetBValue(New)};
    const int span[3] = {MaxR - MinR, MaxG - MinG, MaxB - MinB};
    double d[3];
    bool distinct = false;
    for (int c = 0; c < 3; ++c) {
        d[c] = std::fabs((p[c] - n[c]) * w[c]);
        // One channel is enough if its weighted difference reaches half its weighted span, or 20
        // if that is less. With full bounds red has to differ by 67 and green by 35 for the 20;
        // blue has to differ by 128, as half its span is about 14.5.
        const double t = std::min(std::fabs(span[c] * w[c]) / 2, 20.0);
        if (d[c] >= t)
            distinct = true;
    }
    if (distinct)
        return true;
    const double lp = w[0] * p[0] + w[1] * p[1] + w[2] * p[2];
    const double ln = w[0] * n[0] + w[1] * n[1] + w[2] * n[2];
    // Here each channel is below its threshold and so below 20. Two channels alone reach a
    // distance of about 28 at most, so passing 30 takes a difference in all three, besides a
    // change in brightness of more than 10.
    return std::fabs(lp - ln) > 10 && std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) > 30;
}

TColor TRandomColors_::NewColor(std::optional<TColor> Previous) const
{
    TColor c = RandomColor();
    // Narrow bounds may hold no colour that is distinct enough, so after 51 redraws the last one
    // is taken as it is and the loop ends.
    if (Previous)
        for (int redraw = 0; redraw < 51 && !IsDistinct(*Previous, c); ++redraw)
            c = RandomColor();
    return c;
}

void TRandomColors_::Generate()
{
    RandomizeColorGenerator();
    // Each colour is compared with its direct predecessor alone, so similar colours can return
    // further on. A list that grows continues from its last existing colour.
    while (FColors.size() < FCount)
        FColors.append(NewColor(FColors.isEmpty() ? std::nullopt : std::optional<TColor>(FColors.last())));
}

void TRandomColors_::Adjust()
{
    if (FColors.size() > FCount)
        FColors.resize(FCount);
    else if (FColors.size() < FCount)
        Generate();
}

void TRandomColors_::SetCount(qint32 Value)
{
    Value = std::max(Value, 0);
    if (Value == FCount)
        return;
    FCount = Value;
    Adjust();
}

std::unique_ptr<TColorList_> TRandomColors_::Clone() const
{
    auto copy = std::make_unique<TRandomColors_>();
    copy->CopyCommon(*this);
    copy->Options = Options;
    copy->MinR = MinR;
    copy->MaxR = MaxR;
    copy->MinG = MinG;
    copy->MaxG = MaxG;
    copy->MinB = MinB;
    copy->MaxB = MaxB;
    // Copied as drawn, so that the copy shows the same colours; as in the HLS list the count is
    // set without Adjust.
    copy->FColors = FColors;
    copy->FCount = FCount;
    return copy;
}

bool TRandomColors_::LoadFromXML(const QDomElement &Element)
{
    if (!TColorList_::LoadFromXML(Element))
        return false;
    FColors.clear();
    if (SaveColors)
        ReadStoredColors(Element);
    bool ok = true;
    const std::pair<quint8 *, const char *> bounds[] = {{&MinR, "MinR"}, {&MaxR, "MaxR"}, {&MinG, "MinG"},
                                                        {&MaxG, "MaxG"}, {&MinB, "MinB"}, {&MaxB, "MaxB"}};
    for (const auto &[field, name] : bounds) {
        qint32 v = 0;
        // The second letter tells "Max" from "Min" and so picks the default, 255 or 0. SaveToXML
        // leaves out exactly these values, so the two must agree.
        const bool isMax = name[1] == 'a';
        // The first unreadable bound ends the reading: those before it are already taken over, the
        // rest and Options keep their values.
        if (!AttrInt(Element, QLatin1String(name), isMax ? QStringLiteral("255") : QStringLiteral("0"), v)) {
            ok = false;
            break;
        }
        *field = quint8(v & 0xFF);
    }
    if (ok)
        ok = AttrInt(Element, QStringLiteral("Options"), QStringLiteral("0"), Options);
    // Runs after a failure too, so that the list holds as many colours as its count says. It has
    // to follow the bounds, because missing colours are drawn with them.
    Adjust();
    return ok;
}

bool TRandomColors_::SaveToXML(QDomElement Parent)
{
    TColorList_::SaveToXML(Parent);
    auto put = [&](const char *Name, quint8 Value, quint8 Default) {
        if (Value != Default)
            FElement.setAttribute(QLatin1String(Name), QString::number(Value));
    };
    put("MinR", MinR, 0);
    put("MaxR", MaxR, 255);
    put("MinG", MinG, 0);
    put("MaxG", MaxG, 255);
    put("MinB", MinB, 0);
    put("MaxB", MaxB, 255);
    // Other values draw the channels separately just as 0 does, and 0 is what a missing attribute
    // reads as.
    if (Options >= 1 && Options <= 3)
        FElement.setAttribute(QStringLiteral("Options"), QString::number(Options));
    WriteStoredColors();
    return true;
}

// ---------------------------------------------------------------------------------------------------------------
// The collection

TColorList_ *TColorLists_::GetItem(int Index) const
{
    if (Index < 0 || Index >= Count())
        RaiseListIndexError(Index);
    return FItems[size_t(Index)].get();
}

void TColorLists_::Delete(int Index)
{
    if (Index < 0 || Index >= Count())
        RaiseListIndexError(Index);
    // The collection owns its lists, so this destroys the list, and pointers to it obtained from
    // GetItem are no longer valid.
    FItems.erase(FItems.begin() + Index);
}

int TColorLists_::IndexOf(const TColorList_ *List) const
{
    for (int i = 0; i < Count(); ++i)
        if (FItems[size_t(i)].get() == List)
            return i;
    return -1;
}

int TColorLists_::IndexOfName(const QString &Name) const
{
    // Ignores case and returns the first match; CheckColorListName relies on this to refuse
    // duplicates.
    for (int i = 0; i < Count(); ++i)
        if (AnsiSameText(FItems[size_t(i)]->Name(), Name))
            return i;
    return -1;
}

void TColorLists_::LoadFromNodeList(const QList<QDomElement> &Nodes)
{
    for (const QDomElement &e : Nodes)
        LoadFromXML(e);
}

void TColorLists_::LoadFromXML(const QDomElement &Element)
{
    // Any other element is ignored. The lists read are added to those already present, without a
    // check for equal names.
    if (Element.tagName() != QLatin1String("ColorLists"))
        return;
    for (QDomElement c = Element.firstChildElement(sColorList); !c.isNull(); c = c.nextSiblingElement(sColorList)) {
        qint32 kind = 0;
        // A missing kind reads as 0, which no class has, so such a list is skipped below.
        if (!AttrInt(c, QStringLiteral("Kind"), QStringLiteral("0"), kind))
            continue;
        std::unique_ptr<TColorList_> list;
        switch (kind) {
        case 1:
            list = std::make_unique<TRandomColors_>();
            break;
        case 2:
            list = std::make_unique<TColorScale_>();
            break;
        case 3:
            list = std::make_unique<THLSRandomColors_>();
            break;
        default:
            continue;
        }
        // The result of the reading is not used: a list that reports failure is added as well,
        // with whatever it has read so far and its defaults for the rest.
        try {
            list->LoadFromXML(c);
        } catch (const std::exception &e) {
            qDebug().noquote() << "TColorLists_.LoadFromXML - error:" << e.what();
        }
        Add(std::move(list));
    }
}

void TColorLists_::SaveToXML(QDomElement Parent, bool SkipBuiltIn)
{
    // The collection's element is written even if it ends up without lists, for instance when all
    // are built in and skipped.
    QDomElement lists = Parent.ownerDocument().createElement(QStringLiteral("ColorLists"));
    Parent.appendChild(lists);
    for (const auto &l : FItems) {
        if (SkipBuiltIn && l->BuiltIn)
            continue;
        // Caught per list, so that one failing list does not keep the others from being saved.
        try {
            l->SaveToXML(lists);
        } catch (const std::exception &e) {
            qDebug().noquote() << "TColorLists_.SaveToXML - error:" << e.what();
        }
    }
}
