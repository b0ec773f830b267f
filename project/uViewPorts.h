// Map extents: TViewPort_ (one extent with its coordinate system, scale, angle and name), TViewPorts_ (the view
// history of one map window, at most 32 extents with a current position) and TNamedViewPorts_ (the project's
// named extents, saved in the project file as "ViewPorts").
#pragma once

#include "platform/uComObj.h"
#include "outside/uDataConvertIntf.h"
#include "foundation/uOwningList.h"
#include "foundation/uXmlNodes.h"

#include <QDomElement>
#include <QDomNodeList>
#include <QString>
#include <functional>

// The automation twins of a view port and of the named list (INamedViewPort, INamedViewPorts). The automation
// implements them and sets the makers (TViewPort_::TwinMaker, TNamedViewPorts_::TwinMaker) when the program
// starts; without a maker a view port or list has no twin.
class TViewPort_;
class TNamedViewPorts_;

class INamedViewPort : public virtual IDispatch {
public:
    static constexpr const char *InterfaceName = "INamedViewPort";
    virtual HRESULT get_Name(QString &Value) = 0;
    virtual HRESULT put_Name(const QString &Value) = 0;
    virtual HRESULT get_VMin(double &Value) = 0;
    virtual HRESULT put_VMin(double Value) = 0;
    virtual HRESULT get_HMin(double &Value) = 0;
    virtual HRESULT put_HMin(double Value) = 0;
    virtual HRESULT get_VSize(double &Value) = 0;
    virtual HRESULT put_VSize(double Value) = 0;
    virtual HRESULT get_HSize(double &Value) = 0;
    virtual HRESULT put_HSize(double Value) = 0;
    virtual HRESULT get_scale(qint32 &Value) = 0;
    virtual HRESULT put_scale(qint32 Value) = 0;
    virtual HRESULT get_CSID(qint32 &Value) = 0;
    virtual HRESULT put_CSID(qint32 Value) = 0;
    // The view port the twin serves; nil once it is gone.
    virtual TViewPort_ *ViewPort() = 0;
    // Links the twin to its view port (nil: the view port goes).
    virtual void SetViewPort(TViewPort_ *ViewPort) = 0;
};

class INamedViewPorts : public virtual IDispatch {
public:
    static constexpr const char *InterfaceName = "INamedViewPorts";
    virtual HRESULT get_Count(qint32 &Value) = 0;
    // An index outside the list fails with the list-index error.
    virtual HRESULT get_Item(qint32 Index, ComPtr<INamedViewPort> &Value) = 0;
    // The first view port of that name (case-sensitive), -1 when none.
    virtual HRESULT indexOf(const QString &Name, qint32 &RetValue) = 0;
    // Appends a view port (angle 0) when no view port has the name and answers its twin; nil when the name exists.
    virtual HRESULT add(const QString &Name, double HMin, double VMin, double HSize, double VSize, qint32 scale,
                        qint32 CSID, ComPtr<INamedViewPort> &RetValue) = 0;
    virtual TNamedViewPorts_ *List() = 0;
    // Links the twin to its list (nil: the list goes).
    virtual void SetList(TNamedViewPorts_ *List) = 0;
};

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
    static inline std::function<ComPtr<INamedViewPort>()> TwinMaker;

private:
    ComPtr<INamedViewPort> FTwin;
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
    static inline std::function<ComPtr<INamedViewPorts>()> TwinMaker;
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
    // The same from nodes of a DOM or of light trees.
    void LoadFromXML(const QList<TXmlNode> &Nodes);
    // Appends a "ViewPorts" element with one "ViewPort" element per item.
    void SaveToXML(QDomElement Parent) const;
    // The "ViewPort" elements as the children of Element, a "ViewPorts" element made by the caller (a DOM element
    // or a light one).
    void SaveItemsToXML(const TXmlOut &Element) const;
    // Appends the view ports of an exported file (every "ViewPorts" element of the document). False with the
    // reason when the file is no XML or the reading raised; the list is then as it was.
    bool ImportFromXML(const QByteArray &Data, QString &Reason);
    // Reads one "ViewPort" element; false, nothing added, when it was skipped.
    bool ReadViewPort(const TXmlNode &Element);
    // The project file's "ViewPort" elements that could not be read, as the file held them (name and attributes),
    // from ReadKeptFromXML: written back among the items at their place (Before: the number of items before them),
    // so that a save loses none.
    struct TKeptViewPort {
        int Before = 0;
        QString Name;
        QList<std::pair<QString, QString>> Attributes;
    };
    const QList<TKeptViewPort> &KeptUnread() const { return FKeptUnread; }
    // LoadFromXML for the project's own file: an element that cannot be read is kept as read.
    void LoadKeepingFromXML(const QList<TXmlNode> &Nodes);
    void WriteViewPort(int Index, const TXmlOut &Parent) const;

private:
    ComPtr<INamedViewPorts> FTwin;
    // Held only while LoadFromXML runs.
    ComPtr<IDataConvertMR> FConverter;
    QList<TKeptViewPort> FKeptUnread;
    bool FKeeping = false;

    bool TextToInteger(const QString &Text, qint32 &Value) const;
};
