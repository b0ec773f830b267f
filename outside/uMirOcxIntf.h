// The map control: its view collection and view entries, the view transformation and the control's events.
// Map coordinates are H (horizontal) and V (vertical); an extent is (VMin, HMin, VSize, HSize) in the window's
// coordinate system, and operations take V before H.
#pragma once

#include "platform/uComObj.h"
#include "platform/uOleVariant.h"
#include "platform/uTypes.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

class QPainter;

// Properties of the control by DISPID.
enum : qint32 {
    MIRDISPID_HWND = -515,
    MIRDISPID_BACKCOLOR = -501,
    MIRDISPID_COORDORI = 1,
    MIRDISPID_SCROLLBAR = 2,
    MIRDISPID_CURSOR = 3,
    MIRDISPID_DRAWMTD = 8,
    MIRDISPID_BITMWIDTH = 9,
    MIRDISPID_BITMHEIGHT = 10,
    MIRDISPID_RELSCALE = 12,
    MIRDISPID_VIEWCOLL = 13,
    MIRDISPID_COORDMGR = 14,
    MIRDISPID_KERNEL = 31,
    MIRDISPID_AUTOREFRESH = 32,
    MIRDISPID_VIEWCOLL2 = 33,
    MIRDISPID_VIEWTRF = 35,
    MIRDISPID_RASTERMGR = 36,
    MIRDISPID_BITMAP = 38,
    MIRDISPID_FITVISIBLE = 41,
    MIRDISPID_CSMGR = 43,
    MIRDISPID_EXTFLGS = 44,
    MIRDISPID_ROTATIONDEG = 55,
};

// Events of the control.
enum : qint32 {
    MIREVENT_AFTERDRAW = 1,        // hDC, X1, Y1, X2, Y2
    MIREVENT_BEFOREDRAW = 2,       // hDC, X1, Y1, X2, Y2
    MIREVENT_TESTABORTDRAW = 6,    // hDC, Abort (by reference: set it to 1 to stop)
    MIREVENT_BEFORECHANGEVIEW = 8, // VMin, HMin, VSize, HSize
    MIREVENT_AFTERCHANGEVIEW = 9,  // VMin, HMin, VSize, HSize
    MIREVENT_AFTERSCROLL = 13,     // Flags, XPos, YPos
    MIREVENT_DBLCLICK = -601,      // Button, Shift, X, Y
    MIREVENT_MOUSEDOWN = -605,     // Button, Shift, X, Y
    MIREVENT_MOUSEMOVE = -606,     // Button, Shift, X, Y
    MIREVENT_MOUSEUP = -607,       // Button, Shift, X, Y
};

// MK_ flags of the mouse events' Shift argument.
enum : qint32 { MK_LBUTTON = 1, MK_RBUTTON = 2, MK_SHIFT = 4, MK_CONTROL = 8, MK_MBUTTON = 16 };

// The one rule for the Button argument of a mouse event, from the control's events through the map windows to the
// kernel's mouse notifications and the tools that listen to them: the button is its key-state flag (left
// MK_LBUTTON, right MK_RBUTTON, middle MK_MBUTTON; any other button 0). Reading flags back, the middle wins over
// the right and the right over the left; flags that name no button (0, Shift or Ctrl alone) read as the left
// button.
inline qint32 KeyFlagOfButton(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton: return MK_LBUTTON;
    case Qt::RightButton: return MK_RBUTTON;
    case Qt::MiddleButton: return MK_MBUTTON;
    default: return 0;
    }
}

inline Qt::MouseButton ButtonOfKeyFlags(qint32 flags)
{
    if (flags & MK_MBUTTON) return Qt::MiddleButton;
    if (flags & MK_RBUTTON) return Qt::RightButton;
    return Qt::LeftButton;
}

// Codes of the entries-changed notification.
enum : qint32 {
    MIRCHANGE_SHARED = 1,
    MIRCHANGE_RELEASE = 2,
    MIRCHANGE_ORDER = 4,
    MIRCHANGE_CS = 16,
    MIRCHANGE_REMOVED = qint32(0x80000002),
};

// View entry kinds.
enum : qint32 {
    VIEWKIND_RASTER = 1,
    VIEWKIND_VECTOR = 2,
    VIEWKIND_MAPSHEET = 3,
    VIEWKIND_TEXT = 4,
    VIEWKIND_GRID = 5,
    VIEWKIND_WMS = 6,
    VIEWKIND_ANNOTATION = 7,
    VIEWKIND_ATLAS = 8, // atlas tables: kept, drawn by nothing here
};

// Where a look of a view entry takes its value from (Mode1 to Mode8 beside Value1 to Value8): the colour, symbol
// or text style of the features, and the edge, area-point and vertex looks of areas. The value is a constant, a
// column name or an expression handler; a column's or an expression's value is the colour or number itself
// ("directly": with the program's protected colour transfer or a standard symbol or style transfer, which number
// their items) or the key the transfer looks up. A constant symbol or style (smConstant with a standard transfer,
// smConstantOther with any other) is the value of one of the transfer's items, the value its rendered list gives
// for the item the user picked, and is looked up through the transfer in both modes (IsConstantSource).
enum TSourceMode : qint32 {
    smConstant = 0,
    smColumn = 1,             // a column used directly
    smExpression = 2,         // an expression used directly
    smConstantOther = 6,      // a constant symbol or style of another transfer than a standard one
    smColumnTransfer = 7,     // a column through the transfer
    smExpressionTransfer = 8, // an expression through the transfer
};

inline bool IsSourceMode(qint32 Mode)
{
    return Mode == smConstant || Mode == smColumn || Mode == smExpression || Mode == smConstantOther ||
           Mode == smColumnTransfer || Mode == smExpressionTransfer;
}
inline bool IsConstantSource(qint32 Mode) { return Mode == smConstant || Mode == smConstantOther; }
inline bool IsColumnSource(qint32 Mode) { return Mode == smColumn || Mode == smColumnTransfer; }
inline bool IsExpressionSource(qint32 Mode) { return Mode == smExpression || Mode == smExpressionTransfer; }
// A column's or expression's value is looked up through the transfer (otherwise it is the colour or number).
inline bool SourceThroughTransfer(qint32 Mode) { return Mode == smColumnTransfer || Mode == smExpressionTransfer; }
// The modes a dialog or setter writes: Direct when the chosen transfer is the protected colour transfer or a
// standard symbol or style transfer.
inline TSourceMode ColumnSourceMode(bool Direct) { return Direct ? smColumn : smColumnTransfer; }
inline TSourceMode ExpressionSourceMode(bool Direct) { return Direct ? smExpression : smExpressionTransfer; }
inline TSourceMode ConstantSymbolMode(bool Standard) { return Standard ? smConstant : smConstantOther; }

// The interface id of the control's event interface (the connection point's).
inline const QString DIID_IMirOcxEvents = QStringLiteral("{6B1D3A52-8E2F-4C4B-9A51-0D2E7F4C3B10}");

// A sink of the control's events; the control calls it on the GUI thread. Arguments passed by reference (the
// Abort of event 6) are written back into args.
class IMirOcxEvents : public virtual IUnknown {
public:
    virtual void Invoke(qint32 dispId, QList<OleVariant> &args) = 0;
};

// A view entry: a property bag of named properties. Setting a property to a VARIANT of the wrong type answers
// DISP_E_TYPEMISMATCH and marks the entry invalid (it draws nothing until set right).
class IViewEntry : public virtual IDispatch {
public:
    virtual OleVariant getProperty(const QString &name) = 0;
    virtual HRESULT setProperty(const QString &name, const OleVariant &value) = 0;
    // The record numbers a selection or highlight entry draws (empty: no filter).
    virtual QList<qint64> recordFilter() = 0;
    virtual void setRecordFilter(const QList<qint64> &records) = 0;
};

class IViewColl : public virtual IDispatch {
public:
    virtual qint32 Count() = 0;
    // By index from 0 (an ordinal VARIANT) or by name (a string: the entry's "Name" without regard to case).
    virtual ComPtr<IViewEntry> Item(const OleVariant &index) = 0;
    virtual HRESULT Remove(const OleVariant &index) = 0;
    // Inserts before position; -1 or 1000000 (or anything past the end) appends.
    virtual HRESULT Add(qint32 position, const ComPtr<IViewEntry> &entry) = 0;
    // Late-bound calls by name: "Count", "Item" (index), "MoveEntry" (index, delta: -1 up, 1 down).
    virtual HRESULT Invoke(const QString &name, const QList<OleVariant> &args, OleVariant &result) = 0;
    using IDispatch::Invoke;
};

// The view transformation: the view's extent and its device.
class IViewTrf : public virtual IDispatch {
public:
    // The scale for a pixels-per-inch value (projected: metres; geographic: 9e-6 degrees per metre).
    virtual qint32 GetScale(double ppi) = 0;
    virtual qint32 csCode() = 0;
    virtual void setCsCode(qint32 code) = 0;
    virtual qint32 coordOri() = 0;
    virtual void setCoordOri(qint32 ori) = 0;
    // Set-up for a device of width x height pixels showing the extent (E_INVALIDARG for sizes <= 0 or NaN).
    virtual HRESULT SetupDevice(double vMin, double hMin, double vSize, double hSize, qint32 width, qint32 height) = 0;
    virtual qint32 deviceWidth() = 0;
    virtual qint32 deviceHeight() = 0;
    // The map extent shown on the device.
    virtual void mapExtent(double &vMin, double &hMin, double &vSize, double &hSize) = 0;
    // Extent to pixel rectangle and back (E_INVALIDARG on a device of size 0).
    virtual HRESULT ExtentToPixels(double vMin, double hMin, double vSize, double hSize, QRectF &pixels) = 0;
    virtual HRESULT PixelsToExtent(const QRectF &pixels, double &vMin, double &hMin, double &vSize, double &hSize) = 0;
    // Map point to screen point ("TrfGeoScr") and back.
    virtual HRESULT TrfGeoScr(double v, double h, double &x, double &y) = 0;
    virtual HRESULT TrfScrGeo(double x, double y, double &v, double &h) = 0;
    // Converts a rectangle of the control's basic system into the window's system (in place). The basic system
    // is the window's own, so the rectangle stays as it is.
    virtual HRESULT ChangeBasicToGeoRect(double &vMin, double &hMin, double &vSize, double &hSize)
    {
        return S_OK;
    }
    // The view's turn in degrees counter-clockwise about the device's centre (0: upright).
    virtual double rotation() { return 0; }
    virtual void setRotation(double degrees) { Q_UNUSED(degrees); }
    // Late-bound: "CSID" (get with no argument, set with one), "TrfGeoScr" (V, H -> array X, Y).
    virtual HRESULT Invoke(const QString &name, const QList<OleVariant> &args, OleVariant &result) = 0;
    using IDispatch::Invoke;
};

// The raster manager: one cache of open rasters shared by every control.
class IRasterMgr : public virtual IDispatch {
public:
    virtual qint32 openCount() = 0;
    virtual void clearCache() = 0;
};

class IMirOcxCtr : public virtual IDispatch {
public:
    // Properties by DISPID (E_INVALIDARG for an unknown one, DISP_E_TYPEMISMATCH for a wrong type).
    virtual HRESULT GetProperty(qint32 dispId, OleVariant &value) = 0;
    virtual HRESULT SetProperty(qint32 dispId, const OleVariant &value) = 0;
    // Sub-objects by name: "ViewTrf", "ViewColl", "CoordMgr", "CacheExe", "DynaColl", "RasterMgr", "CSTools".
    virtual ComPtr<IUnknown> SubObject(const QString &name) = 0;
    virtual OleVariant Tag() = 0;
    virtual void SetTag(const OleVariant &tag) = 0;

    // E_INVALIDARG for a size <= 0 or NaN; the view stays unchanged then.
    virtual HRESULT SetExtent(double vMin, double hMin, double vSize, double hSize, qint32 mode) = 0;
    virtual HRESULT GetExtent(double &vMin, double &hMin, double &vSize, double &hSize) = 0;
    virtual HRESULT Center(qint32 mode, double v, double h) = 0;
    virtual HRESULT ZoomToScale(double scale, double v, double h) = 0;
    virtual HRESULT FitAll() = 0;
    virtual qint32 Scale() = 0;
    virtual HRESULT PixelToMap(double x, double y, double &v, double &h) = 0;
    virtual HRESULT PixelRectToExtent(const QRectF &pixels, double &vMin, double &hMin, double &vSize, double &hSize) = 0;
    // The union of the shown entries' extents; false when there is none.
    virtual bool ShownEntriesExtent(double &vMin, double &hMin, double &vSize, double &hSize) = 0;
    virtual OleVariant CSCode() = 0;
    virtual HRESULT SetCSCode(const OleVariant &code) = 0;
    // 1 starts a redraw (cancelling a running one), 0 ends a running one.
    virtual HRESULT Redraw(qint32 mode) = 0;
    // True from the BeforeDraw event of a drawing to its AfterDraw event.
    virtual bool IsDrawing() { return false; }
    virtual HRESULT EntriesChanged(qint32 code, const OleVariant &value) = 0;

    // The connection point of the event interface DIID_IMirOcxEvents.
    virtual HRESULT Advise(const QString &iid, const ComPtr<IMirOcxEvents> &sink, qint32 &cookie) = 0;
    virtual HRESULT Unadvise(qint32 cookie) = 0;

    // Drawing into an outside device context (a painter), synchronously: the collections at the map scale
    // 1:scale about the centre (centreV, centreH), at the device's resolution, into the rectangle of the device
    // with the origin (i1, i2) and the size i3 x i4 (i5, i6: the drawing's width and height once more, as the
    // callers pass them). Kind and request number are the caller's. E_POINTER without an active painter,
    // E_INVALIDARG for a scale <= 0 or an empty rectangle.
    virtual HRESULT DrawToDC(qint32 kind, qint32 requestNumber, QPainter *dc, double centreV, double centreH,
                             double scale, qint32 i1, qint32 i2, qint32 i3, qint32 i4, qint32 i5, qint32 i6)
    {
        return E_NOTIMPL;
    }
    // The visible rectangle: the union of the shown entries' extents in the control's basic system; E_FAIL when
    // no entry is shown.
    virtual HRESULT GetVisibleRect(double &vMin, double &hMin, double &vSize, double &hSize)
    {
        return ShownEntriesExtent(vMin, hMin, vSize, hSize) ? S_OK : E_FAIL;
    }
};

// The selections the control draws and the highlighted objects. The control keeps the selected records of each
// table it shows (by the table's ID: the entry's TableID or its feature table's); the editing server and the
// attribute grid set them. A main entry's SelectionEntry draws its table's selection above it (SelectionMode 1 and
// 3: the Select entry over the selected records; 2 and 5: the UnSelect entry over the records not selected, while
// the table has a selection; 3 and 5 leave those records out of the main entry); entries of the second collection
// and entries with a record filter are the highlighted objects.
class IMirOcxSelection : public virtual IUnknown {
public:
    // Replaces the selected records of a table (an empty list clears it); redraws when AutoRefresh is on.
    virtual HRESULT SetSelectedRecords(qint32 tableId, const QList<qint64> &records) = 0;
    virtual QList<qint64> SelectedRecords(qint32 tableId) = 0;
    // Clears the selection of a table, or of every table for -1.
    virtual HRESULT ClearSelection(qint32 tableId) = 0;
    // The extent of the highlighted objects: the records of the shown entries of the second collection and of the
    // shown entries with a record filter (sizes 0 for one point). E_FAIL when nothing is highlighted.
    virtual HRESULT HighlightedExtent(double &vMin, double &hMin, double &vSize, double &hSize) = 0;
};


// ---------------------------------------------------------------------------------------------------------------
// The overlay: lines the control draws over its map without redrawing it (the rubber band of the editing modes).
// Points are pixels of the control.
class IMirOcxOverlay : public virtual IUnknown {
public:
    // Replaces the overlay by these polylines in the colour (0x00BBGGRR) and width (pixels, at least 1).
    virtual HRESULT SetOverlay(const QList<QList<QPointF>> &polylines, qint32 color, qint32 width) = 0;
    virtual HRESULT ClearOverlay() = 0;
};
