// WMS over GDAL: the capabilities are fetched with GDAL's HTTP client (size limit, timeout, authentication) and
// read here; the pictures come from GDAL's WMS driver, one GetMap per view.
#pragma once

#include "outside/uMRDataMgr.h"
#include "outside/uMRWmsIntf.h"

#include <QImage>
#include <QMutex>
#include <functional>
#include <memory>

// What a server entry shares with the data source objects of its layers, which may draw on other threads.
struct TWmsServerState {
    QMutex Lock;
    QString Address, UserName, Password, Format = QStringLiteral("image/png"), Version = QStringLiteral("1.1.1");
    qint32 CSID = 0; // the system asked when the view's own is not offered (0: the first offered)
    bool UseHTTPAuth = false;
    TColor BkColor = 0xFFFFFF;
    qint32 Flags1 = 0, Flags2 = 0;
};
using TWmsServerStatePtr = std::shared_ptr<TWmsServerState>;

struct TWmsBox {
    qint32 Kind = WMSBOX_BOUNDINGBOX;
    QString CS;
    double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
};

// One layer of a capabilities document.
struct TWmsLayerInfo {
    QString Name, Title;
    QList<TWmsBox> Boxes;
    QStringList Systems; // the systems it is offered in (SRS / CRS), its ancestors' included
    QList<TWmsLayerInfo> Layers;
};

struct TWmsCapabilities {
    QString Version, Title;
    QStringList Formats;
    QList<TWmsLayerInfo> Layers;
};

// Reads a capabilities document (WMS 1.1.1 or 1.3.0); raises Exception with the reason for a document that is not
// XML, is cut short or is not WMS capabilities. Layers take the boxes of their parents when they have none.
TWmsCapabilities ParseWmsCapabilities(const QByteArray &document);

// True when a request of the version gives a box in the system latitude (northing) first: version 1.3.0 and a
// system whose EPSG definition orders its axes so. Version 1.1.1 and the OGC's "CRS:84" are longitude first.
bool WmsLatitudeFirst(const QString &cs, const QString &version);

// The address with the request's parameters appended.
QString WmsRequestUrl(const QString &address, const QString &query);

// Only http:// and https:// addresses are asked (no local files or other protocols through the HTTP client).
bool IsWmsAddress(const QString &address);

// The account of a server's password in the credential store (service PASSWORD_SERVICE).
QString WmsCredentialAccount(const QString &address, const QString &userName);

class TWMSEntry;

// What a server is asked with.
struct TWmsConnectParams {
    QString Address, Version, UserPwd;
};

class TWMSLayer : public TDataEntryImpl<ITWMSLayer> {
public:
    TWMSLayer(TWMSEntry *server, const TWmsServerStatePtr &state, const TWmsLayerInfo &info);
    ~TWMSLayer() override;
    qint32 entryType() override { return DATAENTRY_WMSLAYER; }
    ComPtr<IUnknown> dataSource() override;
    void connect(qint32) override { FConnected = true; }
    void disconnect() override { FConnected = false; }

    QString title() override { return FInfo.Title; }
    ComPtr<ITWMSLayers> sublayers() override;
    ComPtr<ITWMSEntry> server() override;
    qint32 boundingBoxCount() override { return qint32(FInfo.Boxes.size()); }
    QStringList systems() override { return FInfo.Systems; }
    HRESULT boundingBox(qint32 index, qint32 &kind, QString &csIdentifier, double &x1, double &y1, double &x2,
                        double &y2) override;

    void Detach();
    const TWmsLayerInfo &Info() const { return FInfo; }

private:
    TWMSEntry *FServer; // not owned: the server owns its layers
    TWmsLayerInfo FInfo;
    ComPtr<class TWMSLayerList> FSublayers;
    ComPtr<IUnknown> FSource;
};

class TWMSEntry : public TDataEntryImpl<ITWMSEntry> {
public:
    TWMSEntry();
    ~TWMSEntry() override;
    qint32 entryType() override { return DATAENTRY_WMSSERVER; }
    ComPtr<IUnknown> dataSource() override;
    void connect(qint32 mode) override;
    void disconnect() override;

    QString address() override;
    void setAddress(const QString &address) override;
    bool useHTTPAuth() override;
    void setUseHTTPAuth(bool use) override;
    QString userName() override;
    void setUserName(const QString &name) override;
    QString password() override;
    void setPassword(const QString &password) override;
    QString version() override;
    void setVersion(const QString &version) override;
    void setCsID(qint32 id) override;
    QString defFormat() override;
    void setDefFormat(const QString &format) override;
    TColor defBkColor() override;
    void setDefBkColor(TColor color) override;
    qint32 defFlags1() override;
    void setDefFlags1(qint32 flags) override;
    qint32 defFlags2() override;
    void setDefFlags2(qint32 flags) override;
    ComPtr<IUnknown> wmsObject() override { return FWmsObject; }
    void setWmsObject(const ComPtr<IUnknown> &object) override { FWmsObject = object; }
    QString serverCaption() override { return FCapabilities.Title; }
    QStringList formats() override { return FCapabilities.Formats; }
    ComPtr<ITWMSLayers> layers() override;

    const TWmsCapabilities &Capabilities() const { return FCapabilities; }
    const TWmsServerStatePtr &State() const { return FState; }
    // The names of the layers (sublayers too, depth first) that are connected: what the user chose to show.
    QStringList ConnectedLayerNames() const;
    // Layers to connect again when the server next connects (a stored project's choice); the list is used once.
    void SetLayersToConnect(const QStringList &Names) { FLayersToConnect = Names; }

    // Connecting in the background: the address, version and login as they stand (GUI thread) ...
    TWmsConnectParams ConnectParams() const;
    // ... the capabilities read on any thread (Exception with the reason; cancelled ends the request) ...
    static TWmsCapabilities ReadCapabilities(const TWmsConnectParams &params, const std::function<bool()> &cancelled);
    // ... and taken by the entry on the GUI thread: connected as connect() connects.
    void ConnectWith(const TWmsCapabilities &caps);
    // Capabilities read for these parameters, taken by the next connect() of an entry with the same ones (within
    // two minutes) in place of asking the server again.
    static void KeepCapabilities(const TWmsConnectParams &params, const TWmsCapabilities &caps);
    // The capabilities kept for these parameters, taken (true) or none kept.
    static bool TakeKeptCapabilities(const TWmsConnectParams &params, TWmsCapabilities &caps);
    // True while a background connect runs for the entry.
    bool connecting() override { return FConnecting; }
    void SetConnecting(bool connecting) { FConnecting = connecting; }

private:
    void ReadPassword();
    bool FConnecting = false;
    QStringList FLayersToConnect;
    TWmsServerStatePtr FState;
    TWmsCapabilities FCapabilities;
    ComPtr<IUnknown> FWmsObject;
    ComPtr<class TWMSLayerList> FLayers;
    ComPtr<IUnknown> FSource;
};

// One answer of a server over HTTP (GDAL's client): its bytes and content type, or the reason it failed (an HTTP
// error keeps what the server sent with it).
struct TWmsAnswer {
    QByteArray Data;
    QString ContentType;
    QString Error;          // empty when the server answered
    bool TooLong = false;   // longer than the limit: nothing kept
    bool Cancelled = false; // stopped by the caller's check
};
// Asks the address; userPwd "user:password" authenticates (basic) when not empty. cancelled, when given, is asked
// while the request waits (about once a second) and ends it when true.
TWmsAnswer WmsGet(const QString &url, const QString &userPwd, qint64 limit, const std::function<bool()> &cancelled = {});

// The same, the answer's bytes or Exception with the reason (HTTP failure, timeout, a document longer than limit,
// stopped).
QByteArray WmsFetch(const QString &url, const QString &userPwd, qint64 limit, const std::function<bool()> &cancelled = {});

// Reads the answer of a GetMap: the picture at width x height (a picture of another size is scaled to it), or false
// with the reason: the server's exception text, the text it sent in place of a picture, or a picture that cannot be
// read. opaque: the picture's transparency is dropped.
bool ReadWmsMapAnswer(const QByteArray &data, const QString &contentType, qint32 width, qint32 height, bool opaque,
                      QImage &image, QString &reason);

// Who hears of the pictures a layer could not get (the program's message pane): the layer's name, the server's
// address and the reason, on the GUI thread; once per failure, and again only when the reason changes (a picture
// in between counts as a change). A stopped request is no failure.
using TWmsFailureSink = std::function<void(const QString &layer, const QString &server, const QString &reason)>;
void SetWmsFailureSink(TWmsFailureSink sink);
void ReportWmsFailure(const QString &layer, const QString &server, const QString &reason);

// The seconds a WMS request may take (GDAL_HTTP_TIMEOUT, 30 by default).
qint32 WmsTimeoutSeconds();

constexpr qint32 WMS_DEFAULT_TIMEOUT = 30;
constexpr qint32 WMS_MAX_TIMEOUT = 3600;
// The registry key of the WMS settings (the server dialog's recent addresses, the timeout).
inline constexpr char WMS_SETTINGS_KEY[] = "Software\\Mirel Software\\Mirel 2001\\WMS";
// Reads the "Timeout" of the WMS settings, the seconds a request of a WMS or WFS server may take before it is given
// up (an integer or a text of digits, 1 to WMS_MAX_TIMEOUT; absent: WMS_DEFAULT_TIMEOUT, anything else logged and
// the default taken), and makes it the timeout of every request of GDAL's HTTP client: WMS capabilities and maps,
// WFS capabilities, schemas and features. Returns the seconds in force. The program calls it at its start.
qint32 ApplyWmsTimeoutSetting();
