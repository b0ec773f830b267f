// A recording double of the map control for the map windows' tests: the same interfaces, a plain view geometry
// (orientation 4), every call recorded by name, and the events a test asks for raised to the advised sinks.
#pragma once

#include "outside/uMirOcxIntf.h"

#include <QMap>
#include <QStringList>

class TRecordingMapControl : public TComObject, public IMirOcxCtr, public IMirOcxOverlay, public IMirOcxSelection {
public:
    TRecordingMapControl(qint32 width = 960, qint32 height = 480) : Width(width), Height(height) {}

    // The calls in order, e.g. "SetExtent(1000,2000,1270,2540,1)", "Redraw(1)".
    QStringList Calls;
    QMap<qint32, OleVariant> Properties;
    qint32 Width, Height;
    double VMin = 0, HMin = 0, VSize = 1, HSize = 1;
    qint32 ScaleValue = 0; // Scale() answers it when not 0
    qint32 AbortAnswer = 0; // what the last TestAbortDraw got back
    // What SubObject answers, by upper-case name ("VIEWCOLL" ...).
    QMap<QString, ComPtr<IUnknown>> SubObjects;

    // Raises an event with its arguments to every sink (answers the arguments as the sinks left them).
    QList<OleVariant> Raise(qint32 dispId, QList<OleVariant> args = {});
    // BeforeDraw, one TestAbortDraw, AfterDraw.
    void RaiseDrawCycle();

    HRESULT GetProperty(qint32 dispId, OleVariant &value) override;
    HRESULT SetProperty(qint32 dispId, const OleVariant &value) override;
    ComPtr<IUnknown> SubObject(const QString &name) override;
    OleVariant Tag() override { return FTag; }
    void SetTag(const OleVariant &tag) override { FTag = tag; }
    HRESULT SetExtent(double vMin, double hMin, double vSize, double hSize, qint32 mode) override;
    HRESULT GetExtent(double &vMin, double &hMin, double &vSize, double &hSize) override;
    HRESULT Center(qint32 mode, double v, double h) override;
    HRESULT ZoomToScale(double scale, double v, double h) override;
    HRESULT FitAll() override;
    qint32 Scale() override;
    HRESULT PixelToMap(double x, double y, double &v, double &h) override;
    HRESULT PixelRectToExtent(const QRectF &pixels, double &vMin, double &hMin, double &vSize, double &hSize) override;
    bool ShownEntriesExtent(double &vMin, double &hMin, double &vSize, double &hSize) override;
    OleVariant CSCode() override { return FCSCode; }
    HRESULT SetCSCode(const OleVariant &code) override;
    HRESULT Redraw(qint32 mode) override;
    HRESULT EntriesChanged(qint32 code, const OleVariant &value) override;
    HRESULT Advise(const QString &iid, const ComPtr<IMirOcxEvents> &sink, qint32 &cookie) override;
    HRESULT Unadvise(qint32 cookie) override;

    // The overlay as last set (empty after ClearOverlay), its colour and width.
    QList<QList<QPointF>> Overlay;
    qint32 OverlayColor = -1, OverlayWidth = 0;
    HRESULT SetOverlay(const QList<QList<QPointF>> &polylines, qint32 color, qint32 width) override;
    HRESULT ClearOverlay() override;

    // The selected records by table ID (recorded as "SetSelectedRecords(table,n)", "ClearSelection(table)").
    QMap<qint32, QList<qint64>> Selected;
    HRESULT SetSelectedRecords(qint32 tableId, const QList<qint64> &records) override;
    QList<qint64> SelectedRecords(qint32 tableId) override { return Selected.value(tableId); }
    HRESULT ClearSelection(qint32 tableId) override;
    HRESULT HighlightedExtent(double &, double &, double &, double &) override { return E_FAIL; }

private:
    void RaiseView(qint32 dispId);
    OleVariant FTag, FCSCode = OleVariant(0);
    QMap<qint32, ComPtr<IMirOcxEvents>> FSinks;
    qint32 FNextCookie = 1;
};
