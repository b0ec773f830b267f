// Colour lists: random RGB lists, colour scales and random HLS lists, and the project's collection of them with
// its "ColorLists" XML form. Colours are 0x00BBGGRR values.
//
// A colour scale interpolates its output colours between coloured stops: the fixed start and end stops and any
// number of inner stops at positions 1..9999 (ten-thousandths of the scale). The random lists draw their colours
// from one pseudo-random generator shared by every list: each generation reseeds it from the clock, unless
// SeedColorGenerator fixed its seed (tests and benchmarks).
#pragma once

#include "platform/uTypes.h"

#include <QDomElement>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TColorItem_;
class TColorList_;
class TColorScale_;

using TColorItemEvent = std::function<void(TColorItem_ *Item)>;
// A handler may refuse the move (Allow false) or change the position the stop goes to.
using TColorItemPositionEvent = std::function<void(TColorItem_ *Item, qint32 &NewPosition, bool &Allow)>;
using TColorListEvent = std::function<void(TColorList_ *List)>;
// Output colours FromIndex..ToIndex of the scale were written anew.
using TColorRangeEvent = std::function<void(TColorScale_ *Sender, int FromIndex, int ToIndex)>;

// ---------------------------------------------------------------------------------------------------------------
// Stops of a colour scale (Kind 1 change, 2 break). The owning scale installs its handlers on the events.

class TColorItem_ {
public:
    virtual ~TColorItem_() = default;
    TColorItem_(const TColorItem_ &) = delete;
    TColorItem_ &operator=(const TColorItem_ &) = delete;

    // The output colour index of the stop: PositionToIndex (Position) of the owning scale.
    qint32 Index() const { return FIndex; }
    qint32 Kind() const { return FKind; }
    // Ten-thousandths of the scale: 1..9999 for inner stops, 0 and 10000 for the fixed start and end stops.
    qint32 Position() const { return FPosition; }
    bool Fixed() const { return FFixed; }
    TColorScale_ *Owner() const { return FOwner; }

    TColorItemEvent OnPositionChanged;
    TColorItemPositionEvent OnPositionChanging;

    // Ignored for a fixed stop; otherwise clamps Value to 1..9999 and, when it differs from the position, asks
    // OnPositionChanging and moves the stop when allowed (the owning scale allows only free positions).
    void SetPosition(qint32 Value);
    virtual bool LoadFromXML(const QDomElement &Element);
    virtual bool SaveToXML(QDomElement Element);

protected:
    explicit TColorItem_(qint32 Kind) : FKind(Kind) {}

private:
    friend class TColorScale_;
    qint32 FIndex = 0;
    qint32 FKind;
    qint32 FPosition = 0;
    bool FFixed = false;
    TColorScale_ *FOwner = nullptr;
};

// A stop with one colour.
class TColorChange_ : public TColorItem_ {
public:
    TColorChange_() : TColorItem_(1) {}
    TColor Color() const { return FColor; }
    // Fires OnColorChanged when the colour differs.
    void SetColor(TColor Value);
    TColorItemEvent OnColorChanged;
    bool LoadFromXML(const QDomElement &Element) override;
    bool SaveToXML(QDomElement Element) override;

private:
    friend class TColorScale_;
    TColor FColor = 0;
};

// A stop with two colours: LeftColor up to and at the stop, RightColor from the next output index on.
class TColorBreak_ : public TColorItem_ {
public:
    TColorBreak_() : TColorItem_(2) {}
    TColor LeftColor() const { return FLeftColor; }
    TColor RightColor() const { return FRightColor; }
    void SetLeftColor(TColor Value);
    void SetRightColor(TColor Value);
    TColorItemEvent OnLeftColorChanged;
    TColorItemEvent OnRightColorChanged;
    bool LoadFromXML(const QDomElement &Element) override;
    bool SaveToXML(QDomElement Element) override;

private:
    TColor FLeftColor = 0;
    TColor FRightColor = 0;
};

// ---------------------------------------------------------------------------------------------------------------
// The lists

class TColorList_ {
public:
    virtual ~TColorList_() = default;
    TColorList_(const TColorList_ &) = delete;
    TColorList_ &operator=(const TColorList_ &) = delete;

    // The number of colours the list delivers.
    qint32 Count() const { return FCount; }
    bool Default = false;
    // 1 random RGB, 2 colour scale, 3 random HLS.
    qint32 Kind() const { return FKind; }
    // Whether the colours themselves are written (random lists only).
    bool SaveColors = false;
    // Made by the project itself: not written to the project file, never changed or deleted by the user.
    bool BuiltIn = false;
    QString Name() const { return FName; }
    QString Description() const { return FDescription; }
    // Store the text and fire the event, unless it equals the current text ignoring case.
    void SetName(const QString &Text);
    void SetDescription(const QString &Text);
    TColorListEvent OnDescriptionChanged;
    TColorListEvent OnNameChanged;
    // The element the list wrote last.
    QDomElement Element() const { return FElement; }

    // Colour Index, 0 <= Index < Count.
    virtual TColor GetColor(int Index) const = 0;
    // A new number of colours; the current one changes nothing.
    virtual void SetCount(qint32 Value) = 0;
    virtual bool LoadFromXML(const QDomElement &Element);
    virtual bool SaveToXML(QDomElement Parent);

    // A list of the same kind with the same name, description, flags, settings, count and colours.
    virtual std::unique_ptr<TColorList_> Clone() const = 0;
    // Takes the count and the colours of Source, a list of the same kind (a scale takes only the count: its colours
    // follow from its stops).
    virtual void AssignColors(const TColorList_ &Source);

protected:
    explicit TColorList_(qint32 Kind) : FKind(Kind) {}
    qint32 FCount = 0;
    qint32 FKind;
    QString FName, FDescription;
    QDomElement FElement;
    // The colours of the random lists.
    QList<TColor> FColors;
    void CopyCommon(const TColorList_ &Source);
    void ReadStoredColors(const QDomElement &Element);
    void WriteStoredColors();
};

class TColorScale_ : public TColorList_ {
public:
    // 100 output colours, a white start stop at 0 and a black end stop at 10000.
    TColorScale_();
    ~TColorScale_() override;

    TColor GetColor(int Index) const override;
    void SetCount(qint32 Value) override;
    bool LoadFromXML(const QDomElement &Element) override;
    bool SaveToXML(QDomElement Parent) override;
    std::unique_ptr<TColorList_> Clone() const override;
    void AssignColors(const TColorList_ &Source) override;

    // Set while the destructor frees the stops: nothing is recalculated or announced then.
    bool Destroying = false;

    // The stops, sorted by position: the start stop first, the end stop last.
    int StopCount() const { return int(FStops.size()); }
    TColorItem_ *GetItem(int Index) const;
    int IndexOf(const TColorItem_ *Item) const;
    // Deletes an inner stop: fires OnItemDeleted, frees it and recalculates. False for a fixed stop or a bad index.
    bool Delete(int Index);

    TColor StartColor() const;
    TColor EndColor() const;
    TColorChange_ *StartItem() const;
    TColorChange_ *EndItem() const;
    void SetStartColor(TColor Colour);
    void SetEndColor(TColor Colour);
    // The new stop's index among the stops; -1 and nothing added when the position is not free.
    int AddColorChange(qint32 Position, TColor Colour);
    int AddColorBreak(qint32 Position, TColor LeftColour, TColor RightColour);
    // A copy of a change or break stop (of any scale); -1 for anything else or a position that is not free here.
    int AddItemCopy(const TColorItem_ *Item);
    // The start and end colours and copies of the inner stops of Source; name, description, count and flags stay.
    void Assign(const TColorScale_ &Source);
    // Deletes the inner stops.
    void Clear();
    void Update() { Recalculate(); }

    qint32 PositionToIndex(qint32 Position) const;
    qint32 IndexToPosition(qint32 Index) const;
    // The index of the stop at Position, -1 when none.
    int IndexOfPosition(qint32 Position) const;
    // 1..9999 and no stop there.
    bool IsFreePosition(qint32 Position) const;

    TColorItemEvent OnItemDeleted;
    TColorItemEvent OnItemAdded;
    TColorRangeEvent OnRangeChanged;
    // A stop moved.
    TColorItemEvent OnItemChange;

private:
    std::vector<std::unique_ptr<TColorItem_>> FStops;
    QList<TColor> FOutput;
    void Install(TColorItem_ *Item);
    int AddStop(std::unique_ptr<TColorItem_> Stop);
    void DeleteStop(int Index, bool Recalc);
    void ItemPositionChanging(TColorItem_ *Item, qint32 &NewPosition, bool &Allow);
    void ItemPositionChanged(TColorItem_ *Item);
    // A colour of the stop changed: the one it writes at output index At.
    void ItemColorChanged(TColorItem_ *Item, int At);
    // The colour step 2 and 3 of the recalculation put at output index At before the segments are interpolated.
    TColor StopColorAt(int At) const;
    void Interpolate(int From, int To);
    void Recalculate();
};

struct TRangeItem_ {
    double Min = 0;
    double Max = 0;
};

class TRangeList_ {
public:
    // The list stands for the single value Min of its first range.
    bool SingleValue = false;
    // The new index; -1 and nothing added when Min > Max.
    int AddRange(double Min, double Max);
    // Min <= Value <= Max for some range.
    bool Contains(double Value) const;
    int Count() const { return int(FItems.size()); }
    const TRangeItem_ &GetItem(int Index) const;
    void Clear() { FItems.clear(); }
    // A "Ranges" element without children leaves the list as it was (and gives false).
    bool LoadFromXML(const QDomElement &Element);
    bool SaveToXML(QDomElement Element, const QString &ID);

private:
    QList<TRangeItem_> FItems;
};

class THLSRandomColors_ : public TColorList_ {
public:
    // The default ranges (hue 0..360 degrees, lightness and saturation 0..1), no colours.
    THLSRandomColors_();
    TRangeList_ HueRanges, LightnessRanges, SaturationRanges;
    // Back to the default ranges, none single-valued.
    void ResetRanges();
    TColor GetColor(int Index) const override;
    TColor GetItem(int Index) const { return GetColor(Index); }
    void SetCount(qint32 Value) override;
    bool LoadFromXML(const QDomElement &Element) override;
    bool SaveToXML(QDomElement Parent) override;
    std::unique_ptr<TColorList_> Clone() const override;

    // One colour of the ranges.
    TColor RandomColor() const;
    // Reseeds the generator and appends colours until the list holds Count.
    void Generate();

private:
    void Adjust();
};

class TRandomColors_ : public TColorList_ {
public:
    // Bounds 0..255, option 0, no colours.
    TRandomColors_() : TColorList_(1) {}
    // Channel coupling: 0 independent; 1 green = red; 2 blue = red; 3 blue = green.
    qint32 Options = 0;
    quint8 MinR = 0, MaxR = 255, MinG = 0, MaxG = 255, MinB = 0, MaxB = 255;
    // Name, description, option and bounds; not the colours and not the count.
    void Assign(const TRandomColors_ &Source);
    TColor GetColor(int Index) const override;
    TColor GetItem(int Index) const { return GetColor(Index); }
    void SetCount(qint32 Value) override;
    bool LoadFromXML(const QDomElement &Element) override;
    bool SaveToXML(QDomElement Parent) override;
    std::unique_ptr<TColorList_> Clone() const override;

    // One colour of the bounds and the option.
    TColor RandomColor() const;
    // Whether New differs enough from Previous to follow it.
    bool IsDistinct(TColor Previous, TColor New) const;
    // A colour distinct from Previous (when given): at most 51 redraws, the last taken untested.
    TColor NewColor(std::optional<TColor> Previous) const;
    // Reseeds the generator and appends colours until the list holds Count.
    void Generate();

private:
    void Adjust();
};

// Owning list of colour lists.
class TColorLists_ {
public:
    void Add(std::unique_ptr<TColorList_> List) { FItems.push_back(std::move(List)); }
    TColorList_ *GetItem(int Index) const;
    int Count() const { return int(FItems.size()); }
    // Frees the list.
    void Delete(int Index);
    int IndexOf(const TColorList_ *List) const;
    // The first list of that name ignoring case, -1 when none.
    int IndexOfName(const QString &Name) const;
    void LoadFromNodeList(const QList<QDomElement> &Nodes);
    // Appends the lists of a "ColorLists" element; every list read is kept, whatever its read reported.
    void LoadFromXML(const QDomElement &Element);
    // Appends "ColorLists" (also when empty) with every list, the built-in ones left out when asked.
    void SaveToXML(QDomElement Parent, bool SkipBuiltIn);

private:
    std::vector<std::unique_ptr<TColorList_>> FItems;
};

// H in degrees, L and S in 0..1; each channel rounded to nearest, ties to even.
void HLSToRGB(double H, double L, double S, quint8 &R, quint8 &G, quint8 &B);
double HueToValue(double M1, double M2, double H);
// A value of the ranges: for Bound > 1 a whole number 0..round(Bound) - 1, otherwise a real number in [0, 1).
// Ranges that admit no such value are drawn as the default range 0..Bound.
double RandomInRanges(const TRangeList_ &Ranges, double Bound);
// Min..Max, both included; bounds in the wrong order are taken in order.
quint8 RandomByteInRange(quint8 Min, quint8 Max);

// Reseeds the colour generator from the clock (when the clock moved since the last reseeding); nothing while a
// fixed seed is in force.
void RandomizeColorGenerator();
// Fixes the generator's seed: from now on the lists continue one reproducible sequence.
void SeedColorGenerator(quint32 Seed);
