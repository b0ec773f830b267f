#include "colour/uColorLists.h"

#include "foundation/uConvertTools.h"
#include "platform/uSysUtils.h"

#include <QRandomGenerator>
#include <algorithm>
#include <cmath>

namespace {

const QString sColorList = QStringLiteral("ColorList");
const QString sItem = QStringLiteral("Item");
// The most colours a list read from a file may ask for.
constexpr qint32 MaxReadCount = 100000;

// Decimal integer; false for anything else.
bool AttrInt(const QDomElement &E, const QString &Name, const QString &Default, qint32 &Value)
{
    bool ok = false;
    const qint32 v = E.attribute(Name, Default).trimmed().toInt(&ok);
    if (ok)
        Value = v;
    return ok;
}

bool AttrFlag(const QDomElement &E, const QString &Name)
{
    return E.attribute(Name, QStringLiteral("0")) != QLatin1String("0");
}

// A colour attribute, only when present and not empty.
void ReadColor(const QDomElement &E, const QString &Name, TColor &Colour)
{
    const QString t = E.attribute(Name);
    if (!t.isEmpty())
        Colour = TextToColor(t);
}

int Round(long double Value) { return int(std::nearbyint(Value)); }

QString Num(double Value) { return QString::number(Value, 'g', 17); }

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Stops

bool TColorItem_::LoadFromXML(const QDomElement &Element)
{
    if (Element.tagName() != sItem)
        return false;
    return AttrInt(Element, QStringLiteral("Position"), QStringLiteral("0"), Position);
}

bool TColorItem_::SaveToXML(QDomElement Element)
{
    Element.setAttribute(QStringLiteral("Position"), QString::number(Position));
    Element.setAttribute(QStringLiteral("Kind"), QString::number(Kind));
    return true;
}

bool TColorChange_::LoadFromXML(const QDomElement &Element)
{
    if (!TColorItem_::LoadFromXML(Element))
        return false;
    ReadColor(Element, QStringLiteral("Color"), Color);
    return true;
}

bool TColorChange_::SaveToXML(QDomElement Element)
{
    TColorItem_::SaveToXML(Element);
    Element.setAttribute(QStringLiteral("Color"), ColorToHTML(Color));
    return true;
}

bool TColorBreak_::LoadFromXML(const QDomElement &Element)
{
    if (!TColorItem_::LoadFromXML(Element))
        return false;
    ReadColor(Element, QStringLiteral("LeftColor"), LeftColor);
    ReadColor(Element, QStringLiteral("RightColor"), RightColor);
    return true;
}

bool TColorBreak_::SaveToXML(QDomElement Element)
{
    TColorItem_::SaveToXML(Element);
    Element.setAttribute(QStringLiteral("LeftColor"), ColorToHTML(LeftColor));
    Element.setAttribute(QStringLiteral("RightColor"), ColorToHTML(RightColor));
    return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Common part of the lists

void TColorList_::SetName(const QString &Text)
{
    if (!AnsiSameText(Text, FName))
        FName = Text;
}

void TColorList_::SetDescription(const QString &Text)
{
    if (!AnsiSameText(Text, FDescription))
        FDescription = Text;
}

bool TColorList_::LoadFromXML(const QDomElement &Element)
{
    if (Element.tagName() != sColorList)
        return false;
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
    FElement.setAttribute(QStringLiteral("Kind"), QString::number(FKind));
    Parent.appendChild(FElement);
    return true;
}

void TColorList_::ReadStoredColors(const QDomElement &Element)
{
    for (QDomElement c = Element.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
        if (!c.hasAttribute(QStringLiteral("Color")))
            continue;
        try {
            FColors.append(TextToColor(c.attribute(QStringLiteral("Color"))));
        } catch (const std::exception &) {
        }
    }
}

void TColorList_::WriteStoredColors()
{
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
    FCount = 100;
    auto start = std::make_unique<TColorChange_>();
    start->Fixed = true;
    start->Color = clWhite;
    auto end = std::make_unique<TColorChange_>();
    end->Fixed = true;
    end->Position = 10000;
    end->Index = 100;
    start->Owner = this;
    end->Owner = this;
    FStops.push_back(std::move(start));
    FStops.push_back(std::move(end));
    Recalculate();
}

TColor TColorScale_::GetColor(int Index) const { return FOutput.at(Index); }

void TColorScale_::SetCount(qint32 Value)
{
    if (Value == FCount)
        return;
    FCount = std::max(Value, 0);
    Recalculate();
}

TColor TColorScale_::StartColor() const { return static_cast<TColorChange_ *>(FStops.front().get())->Color; }
TColor TColorScale_::EndColor() const { return static_cast<TColorChange_ *>(FStops.back().get())->Color; }

void TColorScale_::SetStartColor(TColor Colour)
{
    auto *s = static_cast<TColorChange_ *>(FStops.front().get());
    if (s->Color != Colour) {
        s->Color = Colour;
        Recalculate();
    }
}

void TColorScale_::SetEndColor(TColor Colour)
{
    auto *s = static_cast<TColorChange_ *>(FStops.back().get());
    if (s->Color != Colour) {
        s->Color = Colour;
        Recalculate();
    }
}

qint32 TColorScale_::PositionToIndex(qint32 Position) const
{
    return Round((static_cast<long double>(FCount) / 10000.0L) * Position);
}

bool TColorScale_::IsFreePosition(qint32 Position) const
{
    if (Position < 1 || Position > 9999)
        return false;
    return std::none_of(FStops.begin(), FStops.end(), [&](const auto &s) { return s->Position == Position; });
}

void TColorItem_::SetPosition(qint32 Value)
{
    if (Fixed)
        return;
    Value = std::clamp(Value, 1, 9999);
    if (Value == Position)
        return;
    Position = Value;
    if (Owner)
        Owner->ItemPositionChanged(this);
}

void TColorScale_::ItemPositionChanged(TColorItem_ *Item)
{
    Q_UNUSED(Item);
    std::stable_sort(FStops.begin() + 1, FStops.end() - 1,
                     [](const auto &a, const auto &b) { return a->Position < b->Position; });
    Recalculate();
}

int TColorScale_::AddStop(std::unique_ptr<TColorItem_> Stop)
{
    Stop->Owner = this;
    Stop->Index = PositionToIndex(Stop->Position);
    auto at = std::find_if(FStops.begin() + 1, FStops.end(),
                           [&](const auto &s) { return s->Position > Stop->Position; });
    at = FStops.insert(at, std::move(Stop));
    const int index = int(at - FStops.begin());
    Recalculate();
    return index;
}

int TColorScale_::AddColorChange(qint32 Position, TColor Colour)
{
    if (!IsFreePosition(Position))
        return -1;
    auto stop = std::make_unique<TColorChange_>();
    stop->Position = Position;
    stop->Color = Colour;
    return AddStop(std::move(stop));
}

int TColorScale_::AddColorBreak(qint32 Position, TColor LeftColour, TColor RightColour)
{
    if (!IsFreePosition(Position))
        return -1;
    auto stop = std::make_unique<TColorBreak_>();
    stop->Position = Position;
    stop->LeftColor = LeftColour;
    stop->RightColor = RightColour;
    return AddStop(std::move(stop));
}

void TColorScale_::Clear()
{
    FStops.erase(FStops.begin() + 1, FStops.end() - 1);
    Recalculate();
}

void TColorScale_::Interpolate(int From, int To)
{
    if (To - From < 1 || FOutput.isEmpty())
        return;
    const int d = To - From;
    From = std::max(From, 0);
    To = std::min(To, int(FOutput.size()) - 1);
    const TColor a = FOutput.at(From), b = FOutput.at(To);
    const double start[3] = {double(GetRValue(a)), double(GetGValue(a)), double(GetBValue(a))};
    const double end[3] = {double(GetRValue(b)), double(GetGValue(b)), double(GetBValue(b))};
    double acc[3], step[3];
    for (int c = 0; c < 3; ++c) {
        step[c] = (end[c] - start[c]) / d;
        acc[c] = start[c];
    }
    for (int k = From; k <= To; ++k) {
        FOutput[k] = RGB(Round(acc[0]), Round(acc[1]), Round(acc[2]));
        for (int c = 0; c < 3; ++c)
            acc[c] += step[c];
    }
}

void TColorScale_::Recalculate()
{
    FOutput = QList<TColor>(FCount, TColor(0));
    auto put = [&](int Index, TColor Colour) {
        if (Index >= 0 && Index < FCount)
            FOutput[Index] = Colour;
    };
    for (const auto &s : FStops) {
        s->Index = PositionToIndex(s->Position);
        if (s->Kind == 2) {
            const auto *b = static_cast<const TColorBreak_ *>(s.get());
            put(s->Index, b->LeftColor);
            put(s->Index + 1, b->RightColor);
        } else {
            put(s->Index, static_cast<const TColorChange_ *>(s.get())->Color);
        }
    }
    if (FCount <= 0)
        return;
    FOutput[0] = StartColor();
    FOutput[FCount - 1] = EndColor();
    int prev = 0;
    for (size_t i = 0; i + 1 < FStops.size(); ++i) {
        Interpolate(prev, FStops[i]->Index);
        prev = std::min(FStops[i]->Index + (FStops[i]->Kind == 2 ? 1 : 0), FCount - 1);
    }
    Interpolate(prev, FCount - 1);
}

bool TColorScale_::LoadFromXML(const QDomElement &Element)
{
    try {
        if (!TColorList_::LoadFromXML(Element))
            return false;
        FStops.erase(FStops.begin() + 1, FStops.end() - 1);
        TColor left = TextToColor(Element.attribute(QStringLiteral("LeftColor"), QStringLiteral("0")));
        TColor right = TextToColor(Element.attribute(QStringLiteral("RightColor"), QStringLiteral("0")));
        static_cast<TColorChange_ *>(FStops.front().get())->Color = left;
        static_cast<TColorChange_ *>(FStops.back().get())->Color = right;
        for (QDomElement c = Element.firstChildElement(sItem); !c.isNull(); c = c.nextSiblingElement(sItem)) {
            std::unique_ptr<TColorItem_> stop;
            const QString kind = c.attribute(QStringLiteral("Kind"));
            if (kind == QLatin1String("1"))
                stop = std::make_unique<TColorChange_>();
            else if (kind == QLatin1String("2"))
                stop = std::make_unique<TColorBreak_>();
            else
                continue;
            if (!stop->LoadFromXML(c))
                continue;
            stop->Owner = this;
            stop->Index = PositionToIndex(stop->Position);
            auto at = std::find_if(FStops.begin() + 1, FStops.end() - 1,
                                   [&](const auto &s) { return s->Position > stop->Position; });
            FStops.insert(at, std::move(stop));
        }
        Recalculate();
        return true;
    } catch (...) {
        Recalculate();
        return false;
    }
}

bool TColorScale_::SaveToXML(QDomElement Parent)
{
    SaveColors = false;
    TColorList_::SaveToXML(Parent);
    if (qint32(StartColor()) > 0)
        FElement.setAttribute(QStringLiteral("LeftColor"), ColorToHTML(StartColor()));
    if (qint32(EndColor()) > 0)
        FElement.setAttribute(QStringLiteral("RightColor"), ColorToHTML(EndColor()));
    QDomDocument doc = FElement.ownerDocument();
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
    if (Min > Max)
        return -1;
    FItems.append({Min, Max});
    return int(FItems.size()) - 1;
}

bool TRangeList_::Contains(double Value) const
{
    return std::any_of(FItems.begin(), FItems.end(), [&](const TRangeItem_ &r) { return r.Min <= Value && Value <= r.Max; });
}

bool TRangeList_::LoadFromXML(const QDomElement &Element)
{
    if (!Element.hasChildNodes())
        return false;
    const QString single = Element.attribute(QStringLiteral("SingleValue"), QStringLiteral("0"));
    SingleValue = !single.isEmpty() && single != QLatin1String("0");
    FItems.clear();
    for (QDomElement c = Element.firstChildElement(sItem); !c.isNull(); c = c.nextSiblingElement(sItem)) {
        double mn = 0, mx = 0;
        if (TryTextToFloat(c.attribute(QStringLiteral("Min")), mn) && TryTextToFloat(c.attribute(QStringLiteral("Max")), mx))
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
    if (H >= 360)
        H -= 360;
    else if (H < 0)
        H += 360;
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
    const double m2 = L <= 0.5 ? L * (1 + S) : L + S - L * S;
    const double m1 = 2 * L - m2;
    R = quint8(Round(255 * HueToValue(m1, m2, H + 120)));
    G = quint8(Round(255 * HueToValue(m1, m2, H)));
    B = quint8(Round(255 * HueToValue(m1, m2, H - 120)));
}

double RandomInRanges(const TRangeList_ &Ranges, double Bound)
{
    if (Ranges.SingleValue && Ranges.Count() > 0)
        return Ranges.GetItem(0).Min;
    if (Ranges.Count() == 0)
        return 0; // nothing could ever be drawn
    QRandomGenerator *rng = QRandomGenerator::global();
    const int whole = std::max(Round(Bound), 1);
    // Ranges that hold no value a draw can give (or hold it only by a vanishing chance) would never end the
    // redrawing: after many tries the first range's minimum is taken.
    for (int tries = 0; tries < 1000; ++tries) {
        const double v = Bound > 1 ? double(rng->bounded(whole)) : rng->generateDouble();
        if (Ranges.Contains(v))
            return v;
    }
    return Ranges.GetItem(0).Min;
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

void THLSRandomColors_::Adjust()
{
    while (FColors.size() > FCount)
        FColors.removeLast();
    while (FColors.size() < FCount) {
        const double h = RandomInRanges(HueRanges, 360);
        const double l = RandomInRanges(LightnessRanges, 1);
        const double s = RandomInRanges(SaturationRanges, 1);
        quint8 r, g, b;
        HLSToRGB(h, l, s, r, g, b);
        FColors.append(RGB(r, g, b));
    }
}

void THLSRandomColors_::SetCount(qint32 Value)
{
    if (Value == FCount)
        return;
    FCount = std::max(Value, 0);
    Adjust();
}

bool THLSRandomColors_::LoadFromXML(const QDomElement &Element)
{
    if (!TColorList_::LoadFromXML(Element))
        return false;
    FColors.clear();
    for (QDomElement c = Element.firstChildElement(QStringLiteral("Ranges")); !c.isNull();
         c = c.nextSiblingElement(QStringLiteral("Ranges"))) {
        const QString id = c.attribute(QStringLiteral("ID"));
        if (id == QLatin1String("H"))
            HueRanges.LoadFromXML(c);
        else if (id == QLatin1String("L"))
            LightnessRanges.LoadFromXML(c);
        else if (id == QLatin1String("S"))
            SaturationRanges.LoadFromXML(c);
    }
    if (SaveColors)
        ReadStoredColors(Element);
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
    WriteStoredColors();
    return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Random RGB colours

quint8 RandomByteInRange(quint8 Min, quint8 Max)
{
    if (Min >= Max)
        return Min;
    return quint8(QRandomGenerator::global()->bounded(int(Min), int(Max) + 1));
}

TColor TRandomColors_::RandomColor() const
{
    const quint8 r = RandomByteInRange(MinR, MaxR);
    quint8 g, b;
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
    const double w[3] = {0.299, 0.587, 0.114};
    const int p[3] = {GetRValue(Previous), GetGValue(Previous), GetBValue(Previous)};
    const int n[3] = {GetRValue(New), GetGValue(New), GetBValue(New)};
    const int span[3] = {MaxR - MinR, MaxG - MinG, MaxB - MinB};
    double d[3];
    for (int c = 0; c < 3; ++c) {
        d[c] = std::fabs((p[c] - n[c]) * w[c]);
        const double t = std::min(std::fabs(span[c] * w[c]) / 2, 20.0);
        if (d[c] >= t)
            return true;
    }
    const double lp = w[0] * p[0] + w[1] * p[1] + w[2] * p[2];
    const double ln = w[0] * n[0] + w[1] * n[1] + w[2] * n[2];
    return std::fabs(lp - ln) > 10 && std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) > 30;
}

void TRandomColors_::Adjust()
{
    while (FColors.size() > FCount)
        FColors.removeLast();
    while (FColors.size() < FCount) {
        TColor c = RandomColor();
        if (!FColors.isEmpty())
            for (int redraw = 0; redraw < 51 && !IsDistinct(FColors.last(), c); ++redraw)
                c = RandomColor();
        FColors.append(c);
    }
}

void TRandomColors_::SetCount(qint32 Value)
{
    if (Value == FCount)
        return;
    FCount = std::max(Value, 0);
    Adjust();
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
        const bool isMax = name[1] == 'a';
        if (!AttrInt(Element, QLatin1String(name), isMax ? QStringLiteral("255") : QStringLiteral("0"), v)) {
            ok = false;
            break;
        }
        *field = quint8(v & 0xFF);
    }
    if (ok)
        ok = AttrInt(Element, QStringLiteral("Options"), QStringLiteral("0"), Options);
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
    if (Options >= 1 && Options <= 3)
        FElement.setAttribute(QStringLiteral("Options"), QString::number(Options));
    WriteStoredColors();
    return true;
}

// ---------------------------------------------------------------------------------------------------------------
// The collection

int TColorLists_::IndexOfName(const QString &Name) const
{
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
    if (Element.tagName() != QLatin1String("ColorLists"))
        return;
    for (QDomElement c = Element.firstChildElement(sColorList); !c.isNull(); c = c.nextSiblingElement(sColorList)) {
        qint32 kind = 0;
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
        try {
            list->LoadFromXML(c);
        } catch (...) {
        }
        Add(std::move(list));
    }
}

void TColorLists_::SaveToXML(QDomElement Parent, bool SkipBuiltIn)
{
    QDomElement lists = Parent.ownerDocument().createElement(QStringLiteral("ColorLists"));
    Parent.appendChild(lists);
    for (const auto &l : FItems)
        if (!(SkipBuiltIn && l->BuiltIn))
            l->SaveToXML(lists);
}
