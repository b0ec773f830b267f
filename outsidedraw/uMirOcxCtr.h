// The map control: a widget that draws its view collections into the map bitmap on a worker thread, with the
// view transformation, the raster manager and the events of the control's connection point.
#pragma once

#include "outside/uMRKernelIntf.h"
#include "outside/uMirOcxIntf.h"
#include "outside/uXMLMirelIntf.h"
#include "foundation/uXmlNodes.h"
#include "outsidedraw/uMapDraw.h"

#include <QImage>
#include <QMutex>
#include <QMap>
#include <QTimer>
#include <QWidget>
#include <array>
#include <atomic>
#include <cmath>
#include <memory>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <QThreadPool>
#include <vector>

class TViewColl;
class TViewTrf;

// A view entry: a bag of named properties (names compared without regard to case). It saves itself as the element
// "ViewEntry" (IXMLMirel, see uViewEntryXML.cpp).
class TViewEntry : public TComObject, public IViewEntry, public IXMLMirel {
public:
    TViewEntry();
    OleVariant getProperty(const QString &name) override;
    HRESULT setProperty(const QString &name, const OleVariant &value) override;
    QList<qint64> recordFilter() override { return FRecords; }
    void setRecordFilter(const QList<qint64> &records) override { FRecords = records; }

    // Shown unless "Shown" or "Show" is 0.
    bool Shown() const { return IntOf("Shown", 1) != 0 && IntOf("Show", 1) != 0; }
    // The entry's properties were all of the right type.
    bool Valid() const { return FBadProperties.isEmpty(); }
    qint32 IntOf(const QString &name, qint32 fallback = 0) const;
    qint32 IntOf(const char *name, qint32 fallback = 0) const;
    // The names of the properties the entry holds, as they were set.
    QStringList PropertyNames() const;
    double DoubleOf(const QString &name, double fallback = 0) const;
    double DoubleOf(const char *name, double fallback = 0) const;
    // What the drawing of the entry needs (GUI thread).
    TEntrySnapshot Snapshot() const;
    // The looks of a vector entry: its colour and symbol, point angles, area borders, line ends, vertices and area
    // points.
    void SnapshotLooks(TEntrySnapshot &s) const;
    // The source mode in a mode property (fallback when it is not set). A mode outside TSourceMode (a number
    // outside the table, a text) reads as smConstant, outside is set, and the message log names the entry, the
    // property and how the look is drawn (drawn, e.g. "in the colour 255") once (until the property is set again).
    qint32 SourceModeOf(const QString &name, qint32 fallback, bool *outside = nullptr,
                        const QString &drawn = QString()) const;

    // The entry's number, unique while the program runs.
    quint64 Serial() const { return FSerial; }

    // A property name made ready for repeated use (its case-free form looked up once).
    class TName;
    static const TName *NameOf(const QString &name);
    // A ready name's upper-case form.
    static const QString &KeyOf(const TName *id);
    // The entry itself when it is a view entry of this class only (none that changes how properties are set or
    // read), for the quick paths below; else null.
    static TViewEntry *Plain(IViewEntry *entry);
    // The property named by a name spelled out in the code (a literal), without making a text of the name.
    OleVariant Property(const char *name) const;
    HRESULT SetProperty(const char *name, const OleVariant &value);
    // Copies the named properties of Source the way setProperty takes them one by one: a property Source does not
    // hold is copied only over an object of this entry. Names holds pairs of a ready name and the spelling it is set
    // with. Stops at the first value this entry refuses and returns its error.
    HRESULT CopyProperties(const TViewEntry &Source, const QList<std::pair<const TName *, QString>> &Names);
    // Makes this entry's properties a copy of all of Source's (names, spellings, values, the kind and the record of
    // values of the wrong type), as setting them one by one on a new entry does; its serial and record filter stay.
    void TakeAllProperties(const TViewEntry &Source);

    // Persistence: one typed value element per property; transfers by their IDs, the transformation by its systems.
    HRESULT saveToXML(QDomDocument &doc, QDomElement &node, qint32 flags, ISubstPathManager *paths) override;
    HRESULT loadFromXML(QDomDocument &doc, const QDomElement &node, ISubstPathManager *paths) override;
    // The same element appended to Parent, a DOM node or an element of a light output tree; null when it cannot be.
    TXmlOut WriteXml(const TXmlOut &Parent, ISubstPathManager *paths);
    // Reads the properties from Node, a "ViewEntry" element of the DOM or of a light tree, as loadFromXML does.
    HRESULT ReadXml(const TXmlNode &Node, ISubstPathManager *paths);
    // How a loaded entry finds the objects its element names (set by the application: its transfer lists and its
    // coordinate-system manager). Without them those properties stay as they were.
    static std::function<ComPtr<IUnknown>(qint32 transferId)> TransferLookup;
    static std::function<ComPtr<IUnknown>(qint32 sourceId, qint32 targetId)> TransformationLookup;

private:
    // One property: its name's case-free form, the name as it was set, and its value. The entry keeps them in the
    // order of the case-free names (the order they are written in).
    struct TProperty {
        const TName *Id;
        QString Name;
        OleVariant Value;
    };
    // Each one a block of its own: small blocks come quickly from the allocator's caches, while a block of all of
    // them (a few kilobytes) is slow to come by once the heap holds many freed blocks of such sizes.
    std::vector<std::unique_ptr<TProperty>> FProperties;
    // The properties by their names' numbers (open addressing, a free slot ends a search), so that a lookup does
    // not walk the list; an entry of more properties than the table serves walks it instead.
    static constexpr size_t kSlots = 64, kIndexedMost = 48;
    std::array<TProperty *, kSlots> FSlots{};
    bool FIndexed = true;
    void IndexProperty(TProperty *Property);
    void IndexAll();
    // The kind (the number in "Kind"), which decides how some properties are checked.
    qint32 FKind;
    // The upper-case names of the properties last set with a value of the wrong type.
    QStringList FBadProperties;
    QList<qint64> FRecords;
    quint64 FSerial;
    void WriteXmlContent(const TXmlOut &node, ISubstPathManager *paths);
    mutable QStringList FReportedModes; // mode properties whose value outside the table was logged (upper case)

    const TProperty *Find(const TName *id) const;
    qint32 IntOf(const TName *id, qint32 fallback) const;
    const TProperty *Find(const QString &name) const { return Find(NameOf(name)); }
    const TProperty *Find(const char *name) const;
    // A literal's ready name and its spelling as a text (made once per thread).
    struct TLiteral {
        const TName *Id = nullptr;
        QString Spelling;
        QByteArray Bytes; // the spelling as the code gave it
    };
    static const TLiteral &LiteralOf(const char *name);
    OleVariant ValueOf(const char *name) const;
    HRESULT SetValue(const TName *id, const QString &name, const OleVariant &value);
};

// Creator of view entries (ProgID "MIRELEX.ViewEntry").
struct CoViewEntry {
    static ComPtr<IViewEntry> Create() { return ComPtr<IViewEntry>(MakeCom<TViewEntry>()); }
};

class TViewColl : public TComObject, public IViewColl {
public:
    qint32 Count() override { return qint32(FEntries.size()); }
    ComPtr<IViewEntry> Item(const OleVariant &index) override;
    HRESULT Remove(const OleVariant &index) override;
    HRESULT Add(qint32 position, const ComPtr<IViewEntry> &entry) override;
    HRESULT Invoke(const QString &name, const QList<OleVariant> &args, OleVariant &result) override;
    const QList<ComPtr<IViewEntry>> &Entries() const { return FEntries; }
    // Called after an order change or a removal.
    std::function<void(qint32 code)> OnChanged;

private:
    qint32 IndexOf(const OleVariant &index);
    QList<ComPtr<IViewEntry>> FEntries;
};

class TViewTrf : public TComObject, public IViewTrf {
public:
    qint32 GetScale(double ppi) override { return FView.ScaleFor(ppi); }
    qint32 csCode() override { return FView.CSCode; }
    void setCsCode(qint32 code) override { FView.CSCode = code; }
    qint32 coordOri() override { return FView.CoordOri; }
    void setCoordOri(qint32 ori) override { FView.CoordOri = ori; }
    double rotation() override { return FView.Rotation; }
    void setRotation(double degrees) override { FView.Rotation = std::isfinite(degrees) ? std::fmod(degrees, 360.0) : 0; }
    HRESULT SetupDevice(double vMin, double hMin, double vSize, double hSize, qint32 width, qint32 height) override;
    qint32 deviceWidth() override { return FView.Width; }
    qint32 deviceHeight() override { return FView.Height; }
    void mapExtent(double &vMin, double &hMin, double &vSize, double &hSize) override;
    HRESULT ExtentToPixels(double vMin, double hMin, double vSize, double hSize, QRectF &pixels) override;
    HRESULT PixelsToExtent(const QRectF &pixels, double &vMin, double &hMin, double &vSize, double &hSize) override;
    HRESULT TrfGeoScr(double v, double h, double &x, double &y) override;
    HRESULT TrfScrGeo(double x, double y, double &v, double &h) override;
    HRESULT Invoke(const QString &name, const QList<OleVariant> &args, OleVariant &result) override;

    TViewGeometry &View() { return FView; }

private:
    TViewGeometry FView;
};

class TRasterMgr : public TComObject, public IRasterMgr {
public:
    qint32 openCount() override { return TRasterCache::Instance().OpenCount(); }
    void clearCache() override { TRasterCache::Instance().Clear(); }
};

// The control object (one per widget); its widget owns it.
class TMirOcxCtr : public QWidget {
    Q_OBJECT
public:
    explicit TMirOcxCtr(QWidget *Owner = nullptr);
    ~TMirOcxCtr() override;

    // The control's automation interface.
    IMirOcxCtr *Control() const;

    // Display properties the map window's dialogs read and write.
    TColor BackColor() const { return FBackColor; }
    void SetBackColor(TColor Value);
    qint32 RelScale = 1;
    qint32 DrawMtd = 0;
    qint32 ScrollBar = 1;

    // The map bitmap (the last finished or, with DrawMtd 1, the running drawing). It is BitmWidth x BitmHeight
    // (at least the client) about the view's centre as it was drawn.
    QImage Bitmap() const { return FBitmap; }
    // What the client shows: the part of the bitmap under it (or the bitmap when it is the client's size).
    QImage ClientImage() const;
    // Where the client's upper-left corner lies in the bitmap.
    QPointF BitmapOffset() const;
    bool Drawing() const { return FBeforeDrawRaised; }
    // Pixels per inch of the view (the screen's by default).
    void SetPpi(double ppi) { FTrf->View().Ppi = ppi; }
    // The threads a drawing uses at once (0: as many as the machine has cores). Every control draws on the
    // program's drawing threads (DrawPool: as many drawings at once as the machine has cores, each helped by the
    // bands' threads, BandPool); a thread idle for half a minute ends.
    void SetDrawThreads(qint32 count);
    qint32 DrawThreads() const;
    static QThreadPool &DrawPool();
    static QThreadPool &BandPool();

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void mouseMoveEvent(QMouseEvent *) override;
    void mouseDoubleClickEvent(QMouseEvent *) override;

private:
    friend class TMirOcxControl;
    void Fire(qint32 dispId, QList<OleVariant> &args);
    void FireMouse(qint32 dispId, QMouseEvent *e);
    void FireView(qint32 dispId);
    // Takes the client size into the view (the scale and the centre stay).
    void SyncClient();
    HRESULT ChangeView(const TViewGeometry &view, qint32 mode);
    // A scroll request (WM_HSCROLL or WM_VSCROLL with an SB_ line or page code) moves the view by a line (a tenth of
    // the client) or a page (the client) and raises AfterScroll (Flags 1 horizontal or 2 vertical, XPos, YPos: the
    // scroll positions, the pixels moved right and down in all). False for other requests.
    bool Scroll(bool vertical, quint32 request);
    qint32 FScrollX = 0, FScrollY = 0;
    // Selections and the bitmap (uMirOcxCtr.cpp, the part after the drawing).
    QMap<qint32, QSet<qint64>> FSelected; // the selected records by table ID
    qint32 FBitmWidth = 0, FBitmHeight = 0; // asked for; 0: the client's
    QSize FRefusedBitmap; // the bitmap size last refused for want of memory (told once)
    TViewGeometry FBitmapView;              // the geometry the bitmap was drawn with
    TViewGeometry FWorkView;
    // The snapshots of the collections in drawing order: entries, their selections, the labels, the second
    // collection.
    TEntrySnapshots DrawingSnapshots(qint32 scale);
    // The coordinate-system manager the control was given (property 43); null without one.
    ComPtr<IMRCSManager> CSManager() const;
    // Whether the client fits inside the drawn bitmap.
    bool BitmapCovers(const TViewGeometry &view) const;
    void SyncScrollBars();
    class QScrollBar *FHScroll = nullptr, *FVScroll = nullptr;
    HRESULT StartDraw();
    void StopDraw();
    void FinishDraw(quint64 generation);
    void TestAbort();

    class TMirOcxControl *FControl = nullptr;
    // The overlay over the map (IMirOcxOverlay): pixel polylines, their colour and width.
    QList<QList<QPointF>> FOverlay;
    qint32 FOverlayColor = 0x008000, FOverlayWidth = 1;
    ComPtr<IUnknown> FControlRef;
    TColor FBackColor = 0xFFFFFF;
    ComPtr<TViewColl> FColl, FColl2;
    ComPtr<TViewTrf> FTrf;
    ComPtr<TRasterMgr> FRasterMgr;
    OleVariant FTag;
    qint32 FAutoRefresh = 1, FFitVisible = 1, FExtFlgs = 0, FCursor = 0;
    double FRotation = 0;
    OleVariant FKernel, FCoordMgr, FCSMgr;
    QMap<qint32, ComPtr<IMirOcxEvents>> FSinks;
    qint32 FNextCookie = 1;

    // Drawing.
    QImage FBitmap;
    std::shared_ptr<QImage> FWorkImage; // written by the worker only
    // With DrawMtd 1 the worker copies its bitmap here every 250 ms; the GUI thread shows the copy.
    struct TProgress {
        QMutex Lock;
        QImage Image;
    };
    std::shared_ptr<TProgress> FProgress;
    QImage FProgressImage;
    // The running drawing on the pool's threads; waited for by JoinDraw. The worker touches nothing of the control
    // but through Owner, under Lock: a cancelled drawing that does not end within a short grace (a read of a
    // server that does not answer) is let go, Owner is cleared, and it ends later on its own, writing only into
    // what it holds (its image, its snapshots and their sources).
    struct TDrawJob {
        std::mutex Lock;
        std::condition_variable Done;
        bool Finished = false;
        std::atomic<bool> Cancel{false};
        TMirOcxCtr *Owner = nullptr; // null once let go
        bool LetGo = false;          // let go while running: DrawPool has a thread more until it ends
    };
    std::shared_ptr<TDrawJob> FJob;
    QRunnable *FQueued = nullptr; // the running drawing's task while it may still wait in DrawPool's queue
    qint32 FDrawThreadCount = 0;  // 0: as many as the machine has cores
    // The place in DrawPool's queue of a drawing asked for now: before every one asked for earlier.
    static int NextTurn();
    // Waits for the drawing to end; a cancelled one still running after a short grace is let go.
    void JoinDraw();
    // Cancels the running drawing (FCancel and its job's own flag).
    void CancelDraw();
    std::atomic<bool> FCancel{false};
    std::atomic<bool> FDone{true};
    // What the running drawing leaves out of each layer (main vector entries), and the layers whose data were
    // looked at as a whole.
    QList<TEntrySnapshot> FTallied;
    QSet<quint64> FWholeChecked;
    // Counts the features the running drawing leaves out of the main entries.
    void TallyDrawing(TEntrySnapshots &entries);
    // Names in the message pane (through the kernel) what the finished drawing left out.
    void ReportLeftOut();
    // "Whole map" made while the extent of a server's layer was not answered: the view it left. The answer's
    // arrival fits the whole map again as long as the view is still that one (the user has not moved it).
    std::optional<TViewGeometry> FFitAwaited;
    bool FExtentAwaited = false; // the last ShownEntriesExtent went on without a server's extent
    void RemoteExtentArrived();
    quint64 FGeneration = 0;
    QTimer FAbortTimer;
    QTimer FProgressTimer;
    bool FBeforeDrawRaised = false;
};

// Registers "MRRastersMan.ViewTrfObj", "MRRastersMan.RasterMgr" and "MIRELEX.ViewEntry".
void RegisterMapControlServers();

// The snapshots of two collections in drawing order: the first collection's entries, each followed by its
// selection entry over the selected records (by table ID), then the labels of its description entries, then the
// second collection. Entries hidden or outside their scale range at the scale are left out. Either may be null.
// Each snapshot holds its entry's transformation into the window's system windowCS (see EntryPointTransformation).
TEntrySnapshots CollectDrawingSnapshots(IViewColl *coll, IViewColl *coll2, qint32 scale, qint32 relScale,
                                        const QMap<qint32, QSet<qint64>> &selected, qint32 windowCS = 0,
                                        IMRCSManager *csm = nullptr);

// The transformation of an entry's coordinates into the window's system windowCS: the entry's own
// ("Transformation"), made anew by the manager when it leads into another system than the window's; else, when the
// entry names a known system ("CSID") other than the window's, the manager's. Null when the coordinates need none
// (the same system, or data of no known system, which are drawn as they are). windowCS 0 or no manager: the entry's
// own as it is.
ComPtr<IMRPointTransformation> EntryPointTransformation(IViewEntry &entry, qint32 windowCS, IMRCSManager *csm);
// The same as the drawing takes it.
TEntryTransformation SnapshotTransformation(IViewEntry &entry, qint32 windowCS, IMRCSManager *csm);
