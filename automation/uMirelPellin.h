// The cadastral connector (TMirelPellin, interface IMirelPellin): the automation object through which an outside
// cadastral application selects land parcels in the map by their cadastral identifiers or by a rectangle the user
// draws, reads the selected parcels' attributes, zooms and pans to them and highlights them in every map window.
// The application creates it on request and binds it to itself (object path "pellin"); a connector a client
// creates through the factory is bound to nothing and opens no editing connection.
//
// The selection belongs to the map editing server ("MREditExec.MirelEditExec" in the kernel's named-object store):
// the connector finds the parcel tables among the open native blocks, builds attribute filters for the server's
// expression handler (never SQL: every quoted value has its apostrophes doubled, an unquoted area must be an
// integer) and asks the server to select, report and show.
//
// Parcel kinds: 0 "c_parc" blocks (area tables with "parc_c" text and "katuz" numeric columns; a line is
// "area<TAB>number"), 1 "parc_e" blocks ("parc_e" and "katuz" texts; the same lines), 2 "lpis" blocks ("stvorec",
// "kod_dielu" and "parcela" texts; "square<TAB>code<TAB>parcel").
#pragma once

#include "automation/uAutoObject.h"

#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <array>

class IAutomationHost;
class IMirelEditExec;
class IMirelEditRectSink;
class QEventLoop;

constexpr HRESULT PELLIN_E_NOSESSION = HRESULT(0x88010004u);
constexpr HRESULT PELLIN_E_NOTABLE = HRESULT(0x88010006u);
constexpr HRESULT PELLIN_E_NOACTIVEWINDOW = HRESULT(0x88010007u);
constexpr HRESULT PELLIN_E_NOCOMMAND = HRESULT(0x88010008u);
constexpr HRESULT PELLIN_E_NOTHINGSELECTED = HRESULT(0x88010009u);
constexpr HRESULT PELLIN_E_NOWINDOW = HRESULT(0x88010010u);

class IMirelPellin : public virtual IDispatch {
public:
    static constexpr const char *InterfaceName = "IMirelPellin";
    // Takes the editing server from the kernel's named-object store (attaching it to the kernel when it does not
    // answer yet); RetValue 0, or E_UNEXPECTED, with the reason in the log, without one that answers.
    // MWHandle is the client's window that hears the end of a rectangle selection.
    virtual HRESULT initSession(qint32 MWHandle, HRESULT &RetValue) = 0;
    // Lets the editing server go and forgets the candidate tables and the read texts.
    virtual HRESULT endSession() = 0;
    // Selects the parcels of the lines of Data (kind Flag; the server's selection cleared first when clear is not
    // 0). selCount: the selection count; RetValue 0 with at least one, else 1; E_INVALIDARG for a kind other than
    // 0 to 2, PELLIN_E_NOTABLE without a table of that kind.
    virtual HRESULT selectParcels(qint32 Flag, qint32 clear, const QString &Data, qint32 &selCount,
                                  HRESULT &RetValue)
        = 0;
    // Runs the rectangle tool in the active map window and waits for endRectangleSelect; the wait ends as a cancel
    // (RetValue 1, selCount 0) when the active map window closes, the program closes or after RectangleWaitLimitMs;
    // a second wait while one runs answers E_UNEXPECTED.
    virtual HRESULT selectParcelsByRectangle(qint32 Flags, qint32 &selCount, HRESULT &RetValue) = 0;
    // Ends a waiting rectangle selection with a result of 0 (cancelled) or more; a negative result ends nothing.
    virtual HRESULT endRectangleSelect(qint32 selRectResult, const OleVariant &GeoRect) = 0;
    // Selects by the rectangle at once and tells the client window (a window of this process: the registered
    // message "MRPellin_EndSelectByRectangle"; always: the bus signal of the same name) the code and the count.
    virtual HRESULT endRectangleSelect2(qint32 Flags, const OleVariant &GeoRect) = 0;
    virtual HRESULT clearInternalSelection(HRESULT &RetValue) = 0;
    virtual HRESULT internalSelectionCount(qint32 &selCount, HRESULT &RetValue) = 0;
    virtual HRESULT zoomToInternalSelection(qint32 overlap, HRESULT &RetValue) = 0;
    virtual HRESULT panToInternalSelection(HRESULT &RetValue) = 0;
    virtual HRESULT highlightInternalSelection(qint32 allSelection, HRESULT &RetValue) = 0;
    // Highlights the selected parcels of the kinds whose bits are set in Flags in every map window that shows their
    // tables, with the constant colour and symbol.
    virtual HRESULT highlightInternalSelection2(qint32 Flags, qint32 Color, qint32 Symbol, HRESULT &RetValue) = 0;
    virtual HRESULT hideHighLight(HRESULT &RetValue) = 0;
    // Reads the selected parcels of a kind into its names text (the column names, CR LF between them) and data text
    // (a line per parcel: block path, tab, the values separated by tabs; CR LF between the lines).
    virtual HRESULT initReadInternalSelection(qint32 Flags, qint32 &namesLength, qint32 &dataLength,
                                              HRESULT &RetValue)
        = 0;
    // Hands the texts out (RetValue 0) or answers 1 when there is nothing; the texts are cleared either way.
    virtual HRESULT readInternalSelection(qint32 Flags, QString &Names, QString &Data, HRESULT &RetValue) = 0;
};

class TMirelPellin : public TAutoObject, public IMirelPellin {
public:
    TMirelPellin();
    static TAutoObjectFactory &ClassFactory();

    // Keeps the application object and registers the window message "MRPellin_EndSelectByRectangle". Nil unlinks
    // the connector (the application goes or lets it go): a waiting rectangle selection ends as cancelled.
    void SetApplication(IAutomationHost *Application);
    IAutomationHost *Application() const { return FApplication; }
    // The number of the registered message (0 until SetApplication).
    quint32 EndSelectByRectangleMessage() const { return FEndSelectByRectangle; }
    // How long a rectangle selection waits at most (10 minutes).
    static inline qint32 RectangleWaitLimitMs = 10 * 60 * 1000;
    // True while selectParcelsByRectangle waits.
    bool WaitingForRectangle() const { return FWaitLoop != nullptr; }
    // Unbinds every connector of this process bound to the application (the application goes).
    static void UnbindAll(IAutomationHost *Application);

    HRESULT initSession(qint32 MWHandle, HRESULT &RetValue) override;
    HRESULT endSession() override;
    HRESULT selectParcels(qint32 Flag, qint32 clear, const QString &Data, qint32 &selCount,
                          HRESULT &RetValue) override;
    HRESULT selectParcelsByRectangle(qint32 Flags, qint32 &selCount, HRESULT &RetValue) override;
    HRESULT endRectangleSelect(qint32 selRectResult, const OleVariant &GeoRect) override;
    HRESULT endRectangleSelect2(qint32 Flags, const OleVariant &GeoRect) override;
    HRESULT clearInternalSelection(HRESULT &RetValue) override;
    HRESULT internalSelectionCount(qint32 &selCount, HRESULT &RetValue) override;
    HRESULT zoomToInternalSelection(qint32 overlap, HRESULT &RetValue) override;
    HRESULT panToInternalSelection(HRESULT &RetValue) override;
    HRESULT highlightInternalSelection(qint32 allSelection, HRESULT &RetValue) override;
    HRESULT highlightInternalSelection2(qint32 Flags, qint32 Color, qint32 Symbol, HRESULT &RetValue) override;
    HRESULT hideHighLight(HRESULT &RetValue) override;
    HRESULT initReadInternalSelection(qint32 Flags, qint32 &namesLength, qint32 &dataLength,
                                      HRESULT &RetValue) override;
    HRESULT readInternalSelection(qint32 Flags, QString &Names, QString &Data, HRESULT &RetValue) override;

    const TDispatchBinding *DispatchBinding() const override;

protected:
    ~TMirelPellin() override;

private:
    // A candidate table of a parcel kind: the block's path and the table's ID.
    using TCandidate = QPair<QString, qint32>;

    IAutomationHost *FApplication = nullptr;
    quint32 FEndSelectByRectangle = 0;
    ComPtr<IMirelEditExec> FEditing;
    ComPtr<IMirelEditRectSink> FRectSink;
    qint32 FClientWindow = 0;
    qint32 FRectResult = 0;
    OleVariant FRect;
    QEventLoop *FWaitLoop = nullptr;
    std::array<QList<TCandidate>, 3> FCandidates;
    std::array<QString, 3> FNames, FData;

    // Rebuilds the candidate tables of a kind from the open native blocks.
    void RebuildCandidates(qint32 Kind);
    // The candidate of a table ID among a kind's; nil when it is none.
    const TCandidate *CandidateOf(qint32 Kind, qint32 TableID) const;
    qint32 SelectionCount();
    // Selects by a rectangle: 0, or PELLIN_E_NOTHINGSELECTED when the server found nothing.
    HRESULT SelectByRect(const OleVariant &Rect, qint32 Flags);
    // Shows the selection in the active map window with a view action of the server.
    HRESULT ShowSelection(qint32 Action, qint32 Param);
    // Ends a waiting rectangle selection as cancelled (its window or the program closes).
    void CancelRectangleWait();
    // The connectors of this process, in the order their sessions began (those without one at the end).
    static QList<TMirelPellin *> &Living();
};

// The filter of one line of parcel data of a kind for the editing server's expression handler; empty when the line
// does not make one (too few parts, an area that is no integer for kind 0, an unknown kind).
QString PellinParcelFilter(qint32 Kind, const QString &Line);
