// The raster server: the raster object with its palette and row reader (reading a raster row by row, whole or one
// pyramid level over a pixel window), pyramid building, the raster subsidiary operation (conversion of compressed
// rasters), and the raster dialogs server with its snap object.
#pragma once

#include "platform/uComObj.h"
#include "platform/uOleVariant.h"
#include "platform/uTypes.h"

#include <QByteArray>
#include <QRect>
#include <QString>
#include <functional>

inline const QString PROGID_MRRASTER = QStringLiteral("MRPixbase.Raster");
inline const QString PROGID_MRROWREADER = QStringLiteral("MRPixbase.RowReader");
inline const QString PROGID_MRRASTERSUBSIDIARYOP = QStringLiteral("MRRasterDialogs.MRRasterSubsidiaryOp");
inline const QString PROGID_MRRASTERDIALOGS = QStringLiteral("MRRasterDialogs.MRRasterDialogs");
inline const QString PROGID_MRSNAPOBJECT = QStringLiteral("MRRasterDialogs.MRSnapObject");

// Open modes of the raster object.
enum : qint32 {
    RASTEROPEN_INFO = 2,  // the whole raster at full resolution
    RASTEROPEN_LEVEL = 8, // through its pyramid levels
};

// Types a raster object reports (3 and 4 are the grey and palette kinds of formats not read here).
enum : qint16 {
    MRRASTER_BILEVEL = 0,
    MRRASTER_GREY = 1,
    MRRASTER_PALETTE = 2,
    MRRASTER_GREY2 = 3,
    MRRASTER_PALETTE2 = 4,
    MRRASTER_COLOUR = 5,
};

// The palette of an open raster. The colour map turns a pixel value into a grey value (grey rasters) or an entry
// number (palette rasters); the entries are 4 bytes each: entry number, red, green, blue.
class IMRRasterPalette : public virtual IUnknown {
public:
    virtual qint32 mode() = 0;
    virtual void setMode(qint32 mode) = 0;
    virtual QByteArray colorMap() = 0; // 256 bytes
    virtual QByteArray entries() = 0;  // count * 4 bytes
    virtual qint32 count() = 0;
};

class IMRRowReader;

// A raster file read through its rows. Every operation sets the status text: "OK" or the reason of the failure.
class IMRRaster : public virtual IDispatch {
public:
    virtual QString fileName() = 0;
    virtual void setFileName(const QString &name) = 0;
    // Opens the file (flag 1) with mode 2 (the raster at full resolution) or 8 (the same, read through its
    // pyramids). Answers S_OK, or E_FAIL with open state 0 and the reason in the status text.
    virtual HRESULT open(const QString &name, qint32 flag, qint32 mode) = 0;
    // Opens pyramid level (0: full resolution, n: the n-th overview) over a window of that level's pixels.
    // E_INVALIDARG for a level the raster has not or a window that does not lie inside the level.
    virtual HRESULT openLevel(const QString &name, qint32 level, qint32 mode, const QRect &window) = 0;
    // 1 while open, 0 otherwise.
    virtual qint32 openState() = 0;
    virtual HRESULT close() = 0;
    // The number of pyramid levels (the raster's overviews).
    virtual qint32 pyramidLevels() = 0;
    // The raster's size at full resolution.
    virtual qint32 width() = 0;
    virtual qint32 height() = 0;
    virtual qint16 rasterType() = 0;
    virtual ComPtr<IMRRasterPalette> palette() = 0;
    // 1 when the raster marks a background value (its no-data value) that is not drawn.
    virtual qint32 background() = 0;
    // Bytes of one row of the open window: bi-level 8 pixels a byte, grey and palette one byte, colour three.
    virtual qint32 rowBufferSize() = 0;
    virtual QString statusText() = 0;
    // Builds the pyramid levels (overviews 2, 4, 8 ... until a level fits 256 pixels) beside the file. S_OK, or
    // E_FAIL with the reason in the status text; aborted() (may be empty) is asked between steps.
    virtual HRESULT buildPyramids(const std::function<bool()> &aborted) = 0;
    // The row reader of this raster.
    virtual ComPtr<IMRRowReader> rowReader() = 0;
};

// Reads rows of the window the raster has open.
class IMRRowReader : public virtual IUnknown {
public:
    virtual void setRaster(const ComPtr<IMRRaster> &raster) = 0;
    // Row (from 0) of the open window, columns first..last (first is 0 in every caller). The row goes into buffer,
    // which must already hold the row's bytes: a shorter buffer is refused (E_INVALIDARG, nothing written), as are
    // a row or column outside the window. Bi-level rows: 8 pixels a byte, highest bit first, a set bit white and a
    // clear bit black. Grey and palette rows: one byte a pixel. Colour rows: red, green, blue.
    virtual HRESULT readRow(qint32 row, qint32 firstColumn, qint32 lastColumn, QByteArray &buffer) = 0;
};

// The raster subsidiary operation: conversions of rasters the kernel asks for.
class IMRRasterSubsidiaryOp : public virtual IDispatch {
public:
    virtual void setKernel(const ComPtr<IUnknown> &kernel) = 0;
    // Converts a ".rak" raster into a ".ras" file beside it, in the given system. 1 when converted, else 0.
    virtual qint32 convert(const QString &rakPath, qint32 csId) = 0;
};

// The raster dialogs server.
class IMRRasterDialogs : public virtual IDispatch {
public:
    virtual void setKernel(const ComPtr<IUnknown> &kernel) = 0;
    // The raster information dialog for a raster file (modal, through the modal runner).
    virtual HRESULT showRasterInfo(const QString &itemPath, HWND owner, qint32 orientation) = 0;
    // The snap object of this server.
    virtual ComPtr<class IMRSnapObject> snapObject() = 0;
};

// The map window a snap is asked for answers its map control (the control itself may be passed as well).
class IMRMapControlHost : public virtual IUnknown {
public:
    virtual ComPtr<IUnknown> mapControl() = 0;
};

// Snapping to bi-level rasters.
class IMRSnapObject : public virtual IDispatch {
public:
    virtual void setKernel(const ComPtr<IUnknown> &kernel) = 0;
    // Map window (IMRMapControlHost or the map control), the point as an array of two doubles (H, V) and its H and
    // V by reference. Answers 1 after moving H and V to the centre of the nearest black pixel of a shown bi-level
    // raster within 5 screen pixels, else 0 with the point unchanged.
    virtual qint32 snap(const ComPtr<IUnknown> &mapWindow, const OleVariant &point, double &h, double &v) = 0;
};
