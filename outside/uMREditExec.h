// The map editing server: the object made by "MREditExec.MirelEditExec" and the state every such object attached
// to one kernel shares (TMirelEditCore, kept in the kernel's named-object store).
#pragma once

#include "outside/uMREditExecIntf.h"
#include "outside/uMRKernelIntf.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPointF>

class ITSimpleFeatureEntry;
class ITSimpleFeatureTable;
class IMRFeatureReader;
class IMirOcxCtr;

// The snap record (36 bytes) as the server reads it.
struct TSnapParams {
    double Distance = 6;  // pixels: the side of the square searched about the cursor
    qint32 Targets = 0x1F;
    qint32 Count = 3;
    qint32 DrawCount = 3;
    qint32 DrawFlags = 7; // 4: the user chooses among the candidates (Tab)
    qint32 On = 0;
    qint32 CoordMode = 0;
    // Reads a record; false (nothing changed) for one that is not a byte array of at least 36 bytes.
    bool Read(const OleVariant &record);
};

// The line-creation record (36 bytes).
struct TLineParams {
    double GeneralisationLimit = 0; // map units
    double ConnectionLimit = 0;     // map units
    double MinimumLength = 0;       // map units
    qint32 Method = 0;
    qint32 Flags = 0;
    qint32 MaxVertices = 128;
    bool Read(const OleVariant &record);
};

// The edit parameters of the property container ("EditSettings" nodes).
struct TEditParams {
    double ConstLength = 1000;
    qint32 ConstLengthFlags = 0;
    double ConstAngle = 0;
    qint32 ConstAngleFlags = 0;
    double AnglePoint = 0;
    bool AngleByLine = false;
    bool EditAngleByLine = false;
    bool BodyMode = false;
};

class TMirelEditCore : public TComObject, public IMirelEditExec, public IMRKernelListener {
public:
    explicit TMirelEditCore(IMirelKernel *kernel);
    ~TMirelEditCore() override;

    // The shared core of a kernel: the one in its named-object store, made and put there when missing.
    static ComPtr<TMirelEditCore> Of(IMirelKernel *kernel);

    HRESULT attach(const ComPtr<IMirelKernel> &kernel) override;
    HRESULT lastErrorText(QString &text) override;
    HRESULT createBlockTable(qint32 geometryCode, qint32 number, const OleVariant &names, const OleVariant &types,
                             const OleVariant &sizes, qint32 &result) override;
    HRESULT createTable(qint32 geometryCode, const QString &name, qint32 &result) override;
    HRESULT addPoint(double h, double v, qint64 &record) override;
    HRESULT addLine(const QList<QPointF> &points, qint64 &record) override;
    HRESULT addArea(const QList<QPointF> &points, qint64 &record) override;
    HRESULT addText(double h, double v, const QString &text, double angle, qint64 &record) override;
    HRESULT SaveData(qint32 flags, qint32 &result) override;
    HRESULT clearSelection() override;
    HRESULT selectionCount(qint32 &count) override;
    HRESULT selectByFilter(const QString &filter, qint32 mode1, qint32 mode2, qint32 mode3, qint32 mode4,
                           qint32 tableId, qint32 &count) override;
    HRESULT selectByRect(const OleVariant &rect, qint32 flag1, qint32 flag2, qint32 value1, qint32 value2) override;
    HRESULT selectionFirst(bool &found) override;
    HRESULT selectionNext(bool &found) override;
    HRESULT selectionTableId(qint32 &tableId) override;
    HRESULT selectionRecord(qint64 &record) override;
    HRESULT selectionNames(QStringList &names) override;
    HRESULT selectionValues(QList<OleVariant> &values) override;
    HRESULT selectionTypes(QList<qint32> &types) override;
    HRESULT showSelection(qint32 action, qint32 param) override;
    HRESULT setRectangleSink(const ComPtr<IMirelEditRectSink> &sink) override;

    // IMRKernelListener
    void namedEvent(const QString &name) override;
    void windowNotification(qint32 code, QList<OleVariant> &args) override;

    // State for the annotation editor and the tests.
    const TSnapParams &SnapParams() const { return FSnap; }
    const TLineParams &LineParams() const { return FLine; }
    const TEditParams &EditParams() const { return FEdit; }
    qint32 ObjectsColor() const { return FObjectsColor; }
    qint32 ObjectsWidth() const { return FObjectsWidth; }
    // The vertices of the object being created (map coordinates H, V).
    QList<QPointF> Vertices() const { return FVertices; }
    // The edited database (empty when none).
    ComPtr<ITSimpleFeatureEntry> EditedDatabase();
    // The edited table of a geometry group (1, 2, 3, 17) of the edited database; empty when none.
    ComPtr<ITSimpleFeatureTable> EditedTable(qint32 group);
    // The snap point for a pixel of a window's control (the pixel's own map point when nothing is caught).
    QPointF SnapAt(IMirOcxCtr *control, double x, double y);
    // After a write: the entry is marked modified (the first time the data tree is told), the windows redraw.
    void AfterWrite(ITSimpleFeatureEntry *db);
    // Forgets the cached snap readers (after writes).
    void DropReaders() { FReaders.clear(); }

private:
    IMirelKernel *FKernel; // the kernel owns the store that owns this core
    bool FRegistered = false;
    quint32 FListenerCookie = 0;
    QString FLastError;
    TSnapParams FSnap;
    TLineParams FLine;
    TEditParams FEdit;
    qint32 FObjectsColor = 0x008000, FObjectsWidth = 1;

    // The creation mode: 0 none, else the geometry group; 100 the rectangle tool.
    qint32 FMode = 0;
    HWND FModeWindow = 0;
    QList<QPointF> FVertices;
    QPointF FCursor;
    QList<QPointF> FChoices; // snap candidates near the cursor, nearest first (user choice)
    qint32 FChoice = 0;
    bool FRectStarted = false;
    QPointF FRectStart;
    ComPtr<IMirelEditRectSink> FRectSink;

    // Selection: (table ID, record number) in order; the walk's position.
    QList<QPair<qint32, qint64>> FSelection;
    qint32 FWalk = -1;
    QHash<qint32, ComPtr<IMRFeatureReader>> FReaders;

    HRESULT Fail(const QString &text, HRESULT code = E_FAIL);
    QString Text(const QString &key);
    void RegisterCommands();
    qint32 StartMode(qint32 group, QString &errorText);
    void EndMode();
    void CancelObject();
    void FinishObject();
    void AddVertex(const QPointF &p);
    void UpdateOverlay();
    ComPtr<IMirOcxCtr> ControlOf(HWND key);
    ComPtr<IMirOcxCtr> ActiveControl(HWND *key = nullptr);
    QList<ComPtr<ITSimpleFeatureTable>> ShownTables(IMirOcxCtr *control);
    ComPtr<ITSimpleFeatureTable> TableByID(qint32 tableId);
    ComPtr<IMRFeatureReader> ReaderOf(ITSimpleFeatureTable *table);
    // The window's point in the database's system.
    QPointF ToDatabase(IMirOcxCtr *control, ITSimpleFeatureEntry *db, QPointF p);
    QMap<QString, QVariant> NewObjectValues(ITSimpleFeatureTable *table, qint32 group, const QPointF &at);
    double AngleByLine(const QPointF &at);
    qint64 Write(qint32 group, const QString &wkt, const QPointF &at, const QMap<QString, QVariant> &extra);
    void ReadParamsFromClient();
    void ReadEditParams();
    void ReadRegistryOptions();
    void FinishRectangle(const QPointF &end);
};

// The object clients create; it forwards to its kernel's core (calls before attach answer E_UNEXPECTED).
class TMirelEditExec : public TComObject, public IMirelEditExec {
public:
    HRESULT attach(const ComPtr<IMirelKernel> &kernel) override;
    HRESULT lastErrorText(QString &text) override;
    HRESULT createBlockTable(qint32 geometryCode, qint32 number, const OleVariant &names, const OleVariant &types,
                             const OleVariant &sizes, qint32 &result) override;
    HRESULT createTable(qint32 geometryCode, const QString &name, qint32 &result) override;
    HRESULT addPoint(double h, double v, qint64 &record) override;
    HRESULT addLine(const QList<QPointF> &points, qint64 &record) override;
    HRESULT addArea(const QList<QPointF> &points, qint64 &record) override;
    HRESULT addText(double h, double v, const QString &text, double angle, qint64 &record) override;
    HRESULT SaveData(qint32 flags, qint32 &result) override;
    HRESULT clearSelection() override;
    HRESULT selectionCount(qint32 &count) override;
    HRESULT selectByFilter(const QString &filter, qint32 mode1, qint32 mode2, qint32 mode3, qint32 mode4,
                           qint32 tableId, qint32 &count) override;
    HRESULT selectByRect(const OleVariant &rect, qint32 flag1, qint32 flag2, qint32 value1, qint32 value2) override;
    HRESULT selectionFirst(bool &found) override;
    HRESULT selectionNext(bool &found) override;
    HRESULT selectionTableId(qint32 &tableId) override;
    HRESULT selectionRecord(qint64 &record) override;
    HRESULT selectionNames(QStringList &names) override;
    HRESULT selectionValues(QList<OleVariant> &values) override;
    HRESULT selectionTypes(QList<qint32> &types) override;
    HRESULT showSelection(qint32 action, qint32 param) override;
    HRESULT setRectangleSink(const ComPtr<IMirelEditRectSink> &sink) override;

    ComPtr<TMirelEditCore> Core() const { return FCore; }

private:
    ComPtr<IMirelKernel> FKernel;
    ComPtr<TMirelEditCore> FCore;
};
