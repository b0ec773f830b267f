// WMS over GDAL: the capabilities are fetched with GDAL's HTTP client (size limit, timeout, authentication) and
// read here; the pictures come from GDAL's WMS driver, one GetMap per view.
#pragma once

#include "outside/uMRDataMgr.h"
#include "outside/uMRWmsIntf.h"

#include <QMutex>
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

// The address with the request's parameters appended.
QString WmsRequestUrl(const QString &address, const QString &query);

// Only http:// and https:// addresses are asked (no local files or other protocols through the HTTP client).
bool IsWmsAddress(const QString &address);

// The account of a server's password in the credential store (service PASSWORD_SERVICE).
QString WmsCredentialAccount(const QString &address, const QString &userName);

class TWMSEntry;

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

private:
    void ReadPassword();
    QStringList FLayersToConnect;
    TWmsServerStatePtr FState;
    TWmsCapabilities FCapabilities;
    ComPtr<IUnknown> FWmsObject;
    ComPtr<class TWMSLayerList> FLayers;
    ComPtr<IUnknown> FSource;
};

// Fetches a document over HTTP with GDAL's client: the answer's bytes, or Exception with the reason (HTTP failure,
// timeout, a document longer than limit). userPwd "user:password" authenticates (basic) when not empty.
QByteArray WmsFetch(const QString &url, const QString &userPwd, qint64 limit);

// The seconds a WMS request may take (GDAL_HTTP_TIMEOUT, 30 by default).
qint32 WmsTimeoutSeconds();
