// WMS servers and their layers in the data manager: the server entry (address, authentication, defaults, the
// layers its capabilities list), the layers with their bounding boxes, the dialogs on their data source objects,
// and the map picture a layer's data source object delivers for a view.
#pragma once

#include "outside/uMRDataMgrIntf.h"
#include "platform/uTypes.h"

#include <QImage>
#include <functional>

inline const QString PROGID_WMSENTRY = QStringLiteral("MRDataMgr2.TWMSEntry");

enum : qint32 {
    DATAENTRY_WMSSERVER = 6,
    DATAENTRY_WMSLAYER = 7,
};

// Kinds of a layer's bounding boxes: the low 12 bits are 1 for the boxes that count for the layer's extent.
enum : qint32 {
    WMSBOX_BOUNDINGBOX = 1,       // a BoundingBox of the layer in the system it names
    WMSBOX_LATLON = 0x1001,       // the layer's LatLonBoundingBox (WGS 84)
    WMSBOX_INHERITED = 0x2000,    // added to the kind of a box the layer takes from its parent
};

// The name of a layer that has no name of its own (it cannot be requested; only its sublayers can).
inline const QString WMS_NONAME_LAYER = QStringLiteral("@@@wms@@@");

// The largest capabilities document read (bytes); a longer one is refused.
constexpr qint64 WMS_CAPABILITIES_LIMIT = 64 * 1024 * 1024;

class ITWMSLayer;
class ITWMSEntry;

class ITWMSLayers : public virtual IUnknown {
public:
    virtual qint32 count() = 0;
    virtual ComPtr<ITWMSLayer> item(qint32 index) = 0; // empty out of range
};

class ITWMSEntry : public virtual ITDataEntry {
public:
    virtual QString address() = 0;
    virtual void setAddress(const QString &address) = 0;
    virtual bool useHTTPAuth() = 0;
    virtual void setUseHTTPAuth(bool use) = 0;
    virtual QString userName() = 0;
    virtual void setUserName(const QString &name) = 0;
    // The password lives in the credential store, keyed by address and user; never in the project file.
    virtual QString password() = 0;
    virtual void setPassword(const QString &password) = 0;
    // The WMS version asked for ("1.1.1", the default, or "1.3.0"); after connecting, the version the server
    // answered with when it is one of these.
    virtual QString version() = 0;
    virtual void setVersion(const QString &version) = 0;
    virtual QString defFormat() = 0; // "image/png" ...
    virtual void setDefFormat(const QString &format) = 0;
    virtual TColor defBkColor() = 0;
    virtual void setDefBkColor(TColor color) = 0;
    virtual qint32 defFlags1() = 0; // bit 0: transparent pictures
    virtual void setDefFlags1(qint32 flags) = 0;
    virtual qint32 defFlags2() = 0;
    virtual void setDefFlags2(qint32 flags) = 0;
    virtual ComPtr<IUnknown> wmsObject() = 0;
    virtual void setWmsObject(const ComPtr<IUnknown> &object) = 0;
    // The server's title from its capabilities (empty until connected).
    virtual QString serverCaption() = 0;
    // The formats GetMap offers (empty until connected).
    virtual QStringList formats() = 0;
    // The top layers of the capabilities (empty until connected).
    virtual ComPtr<ITWMSLayers> layers() = 0;
    // True while the server is being connected in the background (its layers come when it answers).
    virtual bool connecting() { return false; }
    // connect (ITDataEntry) reads the capabilities; it raises EOleError naming the address and the reason.
    // csID (ITDataEntry) is the system the layers are asked in when a view's own system is not one they offer
    // (0: the first they offer).
};

// The versions a server entry asks in.
inline const QStringList WMS_VERSIONS = {QStringLiteral("1.1.1"), QStringLiteral("1.3.0")};

class ITWMSLayer : public virtual ITDataEntry {
public:
    // name() (ITDataEntry) is the layer's WMS name, WMS_NONAME_LAYER when it has none.
    virtual QString title() = 0;
    virtual ComPtr<ITWMSLayers> sublayers() = 0;
    virtual ComPtr<ITWMSEntry> server() = 0; // empty once the server let go of its layers
    // The systems the layer is offered in ("EPSG:3857" ...), those it inherits from its parents included.
    virtual QStringList systems() { return {}; }
    virtual qint32 boundingBoxCount() = 0;
    // Box index from 0: kind (WMSBOX_...), the system's identifier ("EPSG:4326" ...) and the two corners.
    virtual HRESULT boundingBox(qint32 index, qint32 &kind, QString &csIdentifier, double &x1, double &y1, double &x2,
                                double &y2) = 0;
};

// The dialogs on the data source objects of a server and of a layer (the kernel as argument).
class IMRWMSServerDialogs : public virtual IUnknown {
public:
    virtual HRESULT information(const ComPtr<IUnknown> &kernel) = 0;
    virtual HRESULT settings(const ComPtr<IUnknown> &kernel) = 0;
};

class IMRWMSLayerDialogs : public virtual IUnknown {
public:
    virtual HRESULT information(const ComPtr<IUnknown> &kernel) = 0;
    virtual HRESULT settings(const ComPtr<IUnknown> &kernel) = 0;
};

// A view asked of a layer: its extent in a system (CS id), its size in pixels and the directions of its axes.
struct TWmsMapRequest {
    qint32 CSCode = 0;
    double HMin = 0, VMin = 0, HMax = 0, VMax = 0;
    qint32 Width = 0, Height = 0;
    bool HRight = true, VUp = true;
    bool operator==(const TWmsMapRequest &) const = default;
};

// The data source object of a layer draws through this.
class IMRWmsMap : public virtual IUnknown {
public:
    // The layer's picture of the view, Width x Height pixels, pixel (0, 0) at the view's upper left: asked in the
    // view's system when the layer offers it, else in the nearest system it offers and transformed. False and a
    // null image when the server failed, answered something that is no picture, did not answer in time, or the
    // request was stopped (aborted() true); the reason is logged. A request equal to the last one answers the last
    // picture without asking the server again. May be called from any thread.
    virtual bool getMap(const TWmsMapRequest &request, const std::function<bool()> &aborted, QImage &image) = 0;
    // The reason of the last failed getMap (empty after a success).
    virtual QString lastError() = 0;
    // The layer whose pictures these are (its boxes give its extent); empty once its server let go of it.
    virtual ComPtr<ITWMSLayer> wmsLayer() { return {}; }
};
