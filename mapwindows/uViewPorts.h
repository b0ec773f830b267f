// Map extents: TViewPort_ (one extent with its coordinate system, scale, angle and name), TViewPorts_ (the view
// history of one map window, at most 32 extents with a current position) and TNamedViewPorts_ (the project's
// named extents, saved in the project file as "ViewPorts").
#pragma once

#include "automation/uINamedViewPorts.h"
#include "outside/uDataConvertIntf.h"
#include "foundation/uOwningList.h"

#include <QDomElement>
#include <QDomNodeList>
#include <QString>
#include <functional>

class TViewPort_ {
public:
    // Every field zero; creates the automation twin.
    TViewPort_();
    ~TViewPort_();
    TViewPort_(const TViewPort_ &) = delete;
    TViewPort_ &operator=(const TViewPort_ &) = delete;

    double Angle = 0;
    QString Description; // the name of a named view port; empty in a history
    double HMin = 0;
    double VMin = 0;
    double HSize = 0;
    double VSize = 0;
    qint32 CoordSys = 0;
    qint32 Scale = 0;
    // The named list that holds the view port; nil in a history and outside a list.
    TNamedViewPorts_ *Owner = nullptr;

    ComPtr<INamedViewPort> Twin() const { return FTwin; }

private:
    ComPtr<TNamedViewPort> FTwin;
};

class TViewPorts_ {
public:
    static constexpr qint32 DefaultCapacity = 32;

    TViewPorts_() = default;
    TViewPorts_(const TViewPorts_ &) = delete;
    TViewPorts_ &operator=(const TViewPorts_ &) = delete;

    const qint32 Capacity = DefaultCapacity;

    int Count() const { return FItems.Count(); }
    // -1 in a new or cleared history.
    qint32 CurrentIndex() const { return FCurrentIndex; }
    // The view at the current index; nil when the index lies outside the list.
    TViewPort_ *Current() const;
    TViewPort_ *GetItem(int Index) const { return FItems.GetItem(Index); }
    bool AvailableNext() const;
    bool AvailablePrevious() const;
    // Steps to the next or previous view and yields it; nil, nothing changed, when there is none.
    TViewPort_ *Next();
    TViewPort_ *Previous();
    // Records a new view: the views after the current one go, the new one becomes current, and the oldest go
    // beyond the capacity.
    void Add(qint32 CoordSys, double HMin, double VMin, double HSize, double VSize, double Angle);
    void Clear();
    void CutAfterCurrent();
    void TrimToCapacity();
    void Delete(int Index);

private:
    TOwningList<TViewPort_> FItems;
    qint32 FCurrentIndex = -1;
};

class TNamedViewPorts_ : public TOwningList<TViewPort_> {
public:
    // Creates the automation twin.
    TNamedViewPorts_();
    ~TNamedViewPorts_() override;

    ComPtr<INamedViewPorts> Twin() const { return FTwin; }
    // Runs when a client changed the list or one of its view ports (the project marks itself modified).
    std::function<void()> OnChange;
    void Changed() const
    {
        if (OnChange)
            OnChange();
    }

    // Appends a new view port with these values (Name goes to Description) and answers it. No duplicate check.
    TViewPort_ *Add(const QString &Name, qint32 CoordSys, double HMin, double VMin, double HSize, double VSize,
                    qint32 Scale, double Angle);
    // Appends an existing view port, which the list owns from then on; answers it.
    TViewPort_ *AddItem(TViewPort_ *ViewPort);
    // Deletes (frees) the view port when it is in the list.
    void Remove(TViewPort_ *ViewPort);
    // The first item whose Description equals the name, case-sensitively; -1 when none.
    int IndexOf(const QString &Name) const;
    // Appends the view ports of the "ViewPort" children (matched without regard to case) of every node of the
    // list, in order. Elements that lack a required attribute or hold a value that does not convert are skipped.
    void LoadFromXML(const QDomNodeList &Nodes);
    // Appends a "ViewPorts" element with one "ViewPort" element per item.
    void SaveToXML(QDomElement Parent) const;
    // Appends the view ports of an exported file (every "ViewPorts" element of the document). False with the
    // reason when the file is no XML or the reading raised; the list is then as it was.
    bool ImportFromXML(const QByteArray &Data, QString &Reason);
    // Reads one "ViewPort" element; false, nothing added, when it was skipped.
    bool ReadViewPort(const QDomElement &Element);
    void WriteViewPort(int Index, QDomElement Parent) const;

private:
    ComPtr<TNamedViewPorts> FTwin;
    // Held only while LoadFromXML runs.
    ComPtr<IDataConvertMR> FConverter;

    bool TextToInteger(const QString &Text, qint32 &Value) const;
};
