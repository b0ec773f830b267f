/*
 * Stands in for the map control by keeping the view extent, properties, overlay and selection in
 * plain members, with no drawing. Most operations first append their text to Calls, then change
 * those members and answer an HRESULT. Sinks enter through Advise, and Raise passes events to
 * them; SetExtent and Center use it to announce a view change before and after it happens. The
 * pixel conversions and Scale are computed from the same extent and the pixel size.
 */
#include "support/RecordingMapControl.h"

#include <cmath>

namespace {
// Twelve significant digits keep whole values short in expected texts: 1000.0 is written "1000".
QString Num(double v) { return QString::number(v, 'g', 12); }
} // namespace

QList<OleVariant> TRecordingMapControl::Raise(qint32 dispId, QList<OleVariant> args)
{
    // Iterates over a copy because a sink may advise or unadvise while it is being invoked, which
    // would change FSinks under the loop. A sink removed during the pass is still called in it.
    const auto sinks = FSinks;
    for (const auto &sink : sinks)
        sink->Invoke(dispId, args);
    return args;
}

void TRecordingMapControl::RaiseDrawCycle()
{
    const QList<OleVariant> rect{OleVariant(0), OleVariant(0), OleVariant(0), OleVariant(Width), OleVariant(Height)};
    Raise(MIREVENT_BEFOREDRAW, rect);
    // The second argument carries the sinks' answer. It starts at 0, so AbortAnswer is 0 when no
    // sink is advised.
    const QList<OleVariant> abort = Raise(MIREVENT_TESTABORTDRAW, {OleVariant(0), OleVariant(0)});
    AbortAnswer = abort.value(1).AsInteger();
    Raise(MIREVENT_AFTERDRAW, rect);
}

void TRecordingMapControl::RaiseView(qint32 dispId)
{
    Raise(dispId, {OleVariant(VMin), OleVariant(HMin), OleVariant(VSize), OleVariant(HSize)});
}

HRESULT TRecordingMapControl::GetProperty(qint32 dispId, OleVariant &value)
{
    Calls << QStringLiteral("GetProperty(%1)").arg(dispId);
    // An ID that was never set gives a default OleVariant, still with S_OK.
    value = Properties.value(dispId);
    return S_OK;
}

HRESULT TRecordingMapControl::SetProperty(qint32 dispId, const OleVariant &value)
{
    Calls << QStringLiteral("SetProperty(%1)").arg(dispId);
    Properties[dispId] = value;
    return S_OK;
}

ComPtr<IUnknown> TRecordingMapControl::SubObject(const QString &name)
{
    Calls << QStringLiteral("SubObject(%1)").arg(name);
    // The record keeps the name as passed, but the lookup uses upper case, so a key stored in
    // lower case is never found. Unknown names give a null pointer.
    return SubObjects.value(name.toUpper());
}

HRESULT TRecordingMapControl::SetExtent(double vMin, double hMin, double vSize, double hSize, qint32 mode)
{
    Calls << QStringLiteral("SetExtent(%1,%2,%3,%4,%5)").arg(Num(vMin), Num(hMin), Num(vSize), Num(hSize)).arg(mode);
    // Written as !(x > 0) so that NaN is refused too. One infinite or NaN term makes the whole sum
    // non-finite, so a single test covers all four. A refused call is already recorded but raises
    // no event.
    if (!(vSize > 0) || !(hSize > 0) || !std::isfinite(vMin + hMin + vSize + hSize) || Width <= 0 || Height <= 0)
        return E_INVALIDARG;
    // Must come before the assignment: sinks get the old extent here and the new one from the
    // second event.
    RaiseView(MIREVENT_BEFORECHANGEVIEW);
    VMin = vMin, HMin = hMin, VSize = vSize, HSize = hSize;
    RaiseView(MIREVENT_AFTERCHANGEVIEW);
    return S_OK;
}

HRESULT TRecordingMapControl::GetExtent(double &vMin, double &hMin, double &vSize, double &hSize)
{
    vMin = VMin, hMin = HMin, vSize = VSize, hSize = HSize;
    return S_OK;
}

HRESULT TRecordingMapControl::Center(qint32 mode, double v, double h)
{
    Calls << QStringLiteral("Center(%1,%2,%3)").arg(mode).arg(Num(v), Num(h));
    RaiseView(MIREVENT_BEFORECHANGEVIEW);
    // Keeps the size and moves the minimum corner: v = 100 with VSize = 40 gives VMin = 80.
    VMin = v - VSize / 2, HMin = h - HSize / 2;
    RaiseView(MIREVENT_AFTERCHANGEVIEW);
    return S_OK;
}

HRESULT TRecordingMapControl::ZoomToScale(double scale, double v, double h)
{
    Calls << QStringLiteral("ZoomToScale(%1,%2,%3)").arg(Num(scale), Num(v), Num(h));
    if (!(scale > 0))
        return E_INVALIDARG;
    // Leaves the extent alone and raises no view event. A scale below 0.5 rounds to 0, which
    // Scale() takes as not set.
    ScaleValue = qint32(std::lround(scale));
    return S_OK;
}

HRESULT TRecordingMapControl::FitAll()
{
    Calls << QStringLiteral("FitAll()");
    return S_OK;
}

qint32 TRecordingMapControl::Scale()
{
    if (ScaleValue != 0 || Width <= 0)
        return ScaleValue;
    // Metres per pixel over the pixel size at 96 dpi: HSize 254 across 960 pixels gives 1000. A
    // non-zero ScaleValue wins over this, even after a later SetExtent.
    return qint32(std::lround(HSize / Width / (0.0254 / 96)));
}

HRESULT TRecordingMapControl::PixelToMap(double x, double y, double &v, double &h)
{
    if (Width <= 0 || Height <= 0)
        return E_INVALIDARG;
    const double u = HSize / Width;
    h = HMin + x * u;
    // Pixel y grows downwards and v upwards, so y = Height maps to VMin. Both axes use the unit
    // taken from the width; VSize plays no part, and the top edge equals VMin + VSize only if the
    // extent has the window's proportions.
    v = VMin + (Height - y) * u;
    return S_OK;
}

HRESULT TRecordingMapControl::PixelRectToExtent(const QRectF &pixels, double &vMin, double &hMin, double &vSize,
                                                double &hSize)
{
    double v1, h1, v2, h2;
    // The bottom left pixel corner is the minimum corner on the map. The second conversion needs
    // no check, as it depends on the same size test.
    if (PixelToMap(pixels.left(), pixels.bottom(), v1, h1) != S_OK)
        return E_INVALIDARG;
    PixelToMap(pixels.right(), pixels.top(), v2, h2);
    vMin = v1, hMin = h1, vSize = v2 - v1, hSize = h2 - h1;
    return S_OK;
}

bool TRecordingMapControl::ShownEntriesExtent(double &vMin, double &hMin, double &vSize, double &hSize)
{
    return GetExtent(vMin, hMin, vSize, hSize) == S_OK;
}

HRESULT TRecordingMapControl::SetCSCode(const OleVariant &code)
{
    Calls << QStringLiteral("SetCSCode(%1)").arg(code.AsInteger());
    FCSCode = code;
    return S_OK;
}

HRESULT TRecordingMapControl::Redraw(qint32 mode)
{
    Calls << QStringLiteral("Redraw(%1)").arg(mode);
    return S_OK;
}

HRESULT TRecordingMapControl::EntriesChanged(qint32 code, const OleVariant &)
{
    Calls << QStringLiteral("EntriesChanged(%1)").arg(code);
    return S_OK;
}

HRESULT TRecordingMapControl::Advise(const QString &iid, const ComPtr<IMirOcxEvents> &sink, qint32 &cookie)
{
    if (iid.compare(DIID_IMirOcxEvents, Qt::CaseInsensitive) != 0)
        return E_NOINTERFACE;
    // Cookies start at 1 and are not reused after Unadvise.
    cookie = FNextCookie++;
    FSinks.insert(cookie, sink);
    return S_OK;
}

HRESULT TRecordingMapControl::Unadvise(qint32 cookie)
{
    return FSinks.remove(cookie) ? S_OK : E_INVALIDARG;
}

HRESULT TRecordingMapControl::SetOverlay(const QList<QList<QPointF>> &polylines, qint32 color, qint32 width)
{
    Calls << QStringLiteral("SetOverlay(%1,%2,%3)").arg(polylines.size()).arg(color).arg(width);
    Overlay = polylines;
    OverlayColor = color;
    OverlayWidth = width;
    return S_OK;
}

HRESULT TRecordingMapControl::ClearOverlay()
{
    Calls << QStringLiteral("ClearOverlay()");
    Overlay.clear();
    return S_OK;
}

HRESULT TRecordingMapControl::SetSelectedRecords(qint32 tableId, const QList<qint64> &records)
{
    Calls << QStringLiteral("SetSelectedRecords(%1,%2)").arg(tableId).arg(records.size());
    // An empty list removes the entry, so Selected holds only tables that have a selection.
    if (records.isEmpty())
        Selected.remove(tableId);
    else
        Selected[tableId] = records;
    return S_OK;
}

HRESULT TRecordingMapControl::ClearSelection(qint32 tableId)
{
    Calls << QStringLiteral("ClearSelection(%1)").arg(tableId);
    // -1 stands for all tables.
    if (tableId == -1)
        Selected.clear();
    else
        Selected.remove(tableId);
    return S_OK;
}
