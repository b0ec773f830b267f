// Colour lists: random RGB lists, colour scales and random HLS lists, and the project's collection of them with
// its "ColorLists" XML form. Colours are 0x00BBGGRR values.
#pragma once

#include "platform/uTypes.h"

#include <QDomElement>
#include <QList>
#include <QString>
#include <memory>
#include <vector>

class TColorScale_;

// A stop of a colour scale (Kind 1 change, 2 break).
class TColorItem_ {
public:
    virtual ~TColorItem_() = default;
    qint32 Index = 0;
    qint32 Kind = 0;
    qint32 Position = 0;
    bool Fixed = false;
    TColorScale_ *Owner = nullptr; // the scale the stop belongs to
    // Moves the stop: ignored for a fixed stop; clamped to 1..9999; the owning scale re-sorts its stops and
    // recomputes its output colours.
    void SetPosition(qint32 Value);
    virtual bool LoadFromXML(const QDomElement &Element);
    virtual bool SaveToXML(QDomElement Element);
};

class TColorChange_ : public TColorItem_ {
public:
    TColorChange_() { Kind = 1; }
    TColor Color = 0;
    bool LoadFromXML(const QDomElement &Element) override;
    bool SaveToXML(QDomElement Element) override;
};

class TColorBreak_ : public TColorItem_ {
public:
    TColorBreak_() { Kind = 2; }
    TColor LeftColor = 0;
    TColor RightColor = 0;
    bool LoadFromXML(const QDomElement &Element) override;
    bool SaveToXML(QDomElement Element) override;
};

class TColorList_ {
public:
    virtual ~TColorList_() = default;
    qint32 Count() const { return FCount; }
    bool Default = false;
    qint32 Kind() const { return FKind; }
    bool SaveColors = false;
    bool BuiltIn = false;
    QString Name() const { return FName; }
    QString Description() const { return FDescription; }
    // Nothing when the text equals the current one ignoring case.
    void SetName(const QString &Text);
    void SetDescription(const QString &Text);

    virtual TColor GetColor(int Index) const = 0;
    virtual void SetCount(qint32 Value) = 0;
    virtual bool LoadFromXML(const QDomElement &Element);
    virtual bool SaveToXML(QDomElement Parent);

protected:
    explicit TColorList_(qint32 Kind) : FKind(Kind) {}
    qint32 FCount = 0;
    qint32 FKind;
    QString FName, FDescription;
    QDomElement FElement; // the element last written
    // Colours of the random lists.
    QList<TColor> FColors;
    void ReadStoredColors(const QDomElement &Element);
    void WriteStoredColors();
};

class TColorScale_ : public TColorList_ {
public:
    // 100 output colours, white start stop at 0, black end stop at 10000.
    TColorScale_();
    TColor GetColor(int Index) const override;
    void SetCount(qint32 Value) override;
    bool LoadFromXML(const QDomElement &Element) override;
    bool SaveToXML(QDomElement Parent) override;

    TColor StartColor() const;
    TColor EndColor() const;
    void SetStartColor(TColor Colour);
    void SetEndColor(TColor Colour);
    // Index of the new stop in the sorted stops, -1 when the position is not free.
    int AddColorChange(qint32 Position, TColor Colour);
    int AddColorBreak(qint32 Position, TColor LeftColour, TColor RightColour);
    // Removes the inner stops.
    void Clear();
    void Update() { Recalculate(); }
    int StopCount() const { return int(FStops.size()); }
    TColorItem_ *GetItem(int Index) const { return FStops.at(size_t(Index)).get(); }
    qint32 PositionToIndex(qint32 Position) const;
    bool IsFreePosition(qint32 Position) const;
    // A stop of the scale moved (TColorItem_::SetPosition).
    void ItemPositionChanged(TColorItem_ *Item);

private:
    std::vector<std::unique_ptr<TColorItem_>> FStops;
    QList<TColor> FOutput;
    int AddStop(std::unique_ptr<TColorItem_> Stop);
    void Interpolate(int From, int To);
    void Recalculate();
};

struct TRangeItem_ {
    double Min = 0;
    double Max = 0;
};

class TRangeList_ {
public:
    bool SingleValue = false;
    // The new index; -1 and nothing added when Min > Max.
    int AddRange(double Min, double Max);
    bool Contains(double Value) const;
    int Count() const { return int(FItems.size()); }
    const TRangeItem_ &GetItem(int Index) const { return FItems.at(Index); }
    void Clear() { FItems.clear(); }
    bool LoadFromXML(const QDomElement &Element);
    bool SaveToXML(QDomElement Element, const QString &ID);

private:
    QList<TRangeItem_> FItems;
};

class THLSRandomColors_ : public TColorList_ {
public:
    THLSRandomColors_();
    TRangeList_ HueRanges, LightnessRanges, SaturationRanges;
    void ResetRanges();
    TColor GetColor(int Index) const override { return FColors.at(Index); }
    void SetCount(qint32 Value) override;
    bool LoadFromXML(const QDomElement &Element) override;
    bool SaveToXML(QDomElement Parent) override;

private:
    void Adjust();
};

class TRandomColors_ : public TColorList_ {
public:
    TRandomColors_() : TColorList_(1) {}
    qint32 Options = 0;
    quint8 MinR = 0, MaxR = 255, MinG = 0, MaxG = 255, MinB = 0, MaxB = 255;
    TColor GetColor(int Index) const override { return FColors.at(Index); }
    void SetCount(qint32 Value) override;
    bool LoadFromXML(const QDomElement &Element) override;
    bool SaveToXML(QDomElement Parent) override;

private:
    void Adjust();
    TColor RandomColor() const;
    bool IsDistinct(TColor Previous, TColor New) const;
};

// Owning list of colour lists.
class TColorLists_ {
public:
    void Add(std::unique_ptr<TColorList_> List) { FItems.push_back(std::move(List)); }
    TColorList_ *GetItem(int Index) const { return FItems.at(size_t(Index)).get(); }
    int Count() const { return int(FItems.size()); }
    void Delete(int Index) { FItems.erase(FItems.begin() + Index); }
    int IndexOfName(const QString &Name) const;
    void LoadFromNodeList(const QList<QDomElement> &Nodes);
    void LoadFromXML(const QDomElement &Element);
    // Appends "ColorLists" (also when empty) with every list, the built-in ones left out when asked.
    void SaveToXML(QDomElement Parent, bool SkipBuiltIn);

private:
    std::vector<std::unique_ptr<TColorList_>> FItems;
};

void HLSToRGB(double H, double L, double S, quint8 &R, quint8 &G, quint8 &B);
double HueToValue(double M1, double M2, double H);
double RandomInRanges(const TRangeList_ &Ranges, double Bound);
quint8 RandomByteInRange(quint8 Min, quint8 Max);
