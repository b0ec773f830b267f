// WMS servers over GDAL's WMS driver against a local server (a QTcpServer on 127.0.0.1 on its own thread): the
// capabilities, the layers and their boxes, kind-6 drawing in the map control, authentication with the password
// kept out of the project, refusals of bad capabilities, failing and silent servers; the WFS provider against the
// same server, a window whose WFS server holds its features and "Whole map" before and after such a server tells
// its extent; and the snap object over a bi-level raster shown in a map control.
#include "outside/uMRCoClasses.h"
#include "outside/uMRDataMgr.h"
#include "outside/uMRRasterDialogs.h"
#include "outside/uMRSourceHints.h"
#include "outside/uMRWms.h"
#include "outsidedraw/uMirOcxCtr.h"
#include "outsidedraw/uOutsideDraw.h"
#include "platform/uBackgroundTask.h"
#include "platform/uCredentials.h"
#include "platform/uPlatformLog.h"
#include "support/DataFixtures.h"
#include "support/LocalWmsServer.h"
#include "support/ModalScript.h"
#include "support/TestEnvironment.h"
#include "support/TestUi.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QMutex>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include <cpl_conv.h>
#include <gdal_priv.h>

#include <array>
#include <atomic>
#include <iostream>
#include <memory>

namespace {

using TServe = TWmsServe;
using TLocalServer = TLocalWmsServer;

// Collects the platform log while it lives (the drawing logs from its worker).
class TWmsLogCapture {
public:
    TWmsLogCapture()
    {
        SetPlatformLogSink([this](int level, const QString &source, const QString &text) {
            QMutexLocker lock(&FLock);
            FLines << QStringLiteral("%1 %2 %3").arg(level).arg(source, text);
        });
    }
    ~TWmsLogCapture() { SetPlatformLogSink({}); }
    QStringList Lines()
    {
        QMutexLocker lock(&FLock);
        return FLines;
    }

private:
    QMutex FLock;
    QStringList FLines;
};

// A map control of 400 x 300 pixels at 96 dpi; Draw waits until its drawing ended.
struct TMapFixture {
    TMapFixture()
    {
        RegisterOutsideDrawServers();
        Ctr.resize(400, 300);
        Ctr.SetPpi(96);
        C = Ctr.Control();
        C->SetProperty(MIRDISPID_COORDORI, OleVariant(4));
        Coll = C->SubObject("ViewColl").query<IViewColl>();
    }
    QImage Draw()
    {
        EXPECT_EQ(C->Redraw(1), S_OK);
        QElapsedTimer t;
        t.start();
        while (Ctr.Drawing() && t.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_FALSE(Ctr.Drawing());
        return Ctr.Bitmap();
    }
    ComPtr<IViewEntry> AddWms(const ComPtr<ITWMSLayer> &layer)
    {
        auto e = ComClassCreator("MIRELEX.ViewEntry")().query<IViewEntry>();
        e->setProperty("Kind", OleVariant(VIEWKIND_WMS));
        e->setProperty("DataObject", OleVariant(layer->dataSource()));
        e->setProperty("Shown", OleVariant(1));
        EXPECT_EQ(Coll->Add(-1, e), S_OK);
        return e;
    }
    TMirOcxCtr Ctr;
    IMirOcxCtr *C = nullptr;
    ComPtr<IViewColl> Coll;
};

ComPtr<ITWMSLayer> Layer(const ComPtr<ITWMSLayers> &list, qint32 index)
{
    return list ? list->item(index) : nullptr;
}

QRgb Centre(const QImage &image)
{
    return image.pixel(image.width() / 2, image.height() / 2) & 0xFFFFFF;
}

} // namespace

TEST(Wms, CapabilitiesGiveCaptionLayersSublayersAndBoxes)
{
    TLocalServer server;
    ASSERT_NE(server.Port(), 0);
    ComPtr<ITWMSEntry> wms = CoTWMSEntry::Create();
    wms->setAddress(server.Address());
    EXPECT_FALSE(wms->connected());
    wms->connect(1);
    EXPECT_TRUE(wms->connected());
    EXPECT_EQ(wms->entryType(), DATAENTRY_WMSSERVER);
    EXPECT_EQ(wms->serverCaption(), QStringLiteral("Local test maps"));
    EXPECT_EQ(wms->formats(), (QStringList{"image/png", "image/jpeg"}));
    EXPECT_EQ(wms->defFormat(), QStringLiteral("image/png"));
    EXPECT_TRUE(server.LastQuery(QStringLiteral("GetCapabilities")).value(QStringLiteral("VERSION")) == QStringLiteral("1.1.1"));
    ASSERT_EQ(wms->layers()->count(), 1);
    ComPtr<ITWMSLayer> base = Layer(wms->layers(), 0);
    EXPECT_EQ(base->title(), QStringLiteral("Base map"));
    EXPECT_EQ(base->name(), QStringLiteral("base"));
    EXPECT_EQ(base->server().get(), wms.get());
    ASSERT_EQ(base->sublayers()->count(), 1);
    ComPtr<ITWMSLayer> roads = Layer(base->sublayers(), 0);
    EXPECT_EQ(roads->title(), QStringLiteral("Roads"));
    EXPECT_EQ(roads->sublayers()->count(), 0);

    struct TBox {
        qint32 Kind;
        QString CS;
        double X1, Y1, X2, Y2;
    };
    const auto boxes = [](const ComPtr<ITWMSLayer> &l) {
        QList<TBox> list;
        for (qint32 i = 0; i < l->boundingBoxCount(); ++i) {
            TBox b;
            EXPECT_EQ(l->boundingBox(i, b.Kind, b.CS, b.X1, b.Y1, b.X2, b.Y2), S_OK);
            list << b;
        }
        return list;
    };
    const QList<TBox> b = boxes(base);
    ASSERT_EQ(b.size(), 3);
    EXPECT_EQ(b[0].CS, QStringLiteral("EPSG:4326"));
    EXPECT_EQ(b[0].Kind & 0xFFF, 1);
    EXPECT_EQ(b[1].CS, QStringLiteral("EPSG:5514"));
    EXPECT_DOUBLE_EQ(b[1].X1, -905000);
    EXPECT_DOUBLE_EQ(b[1].Y2, -935000);
    EXPECT_EQ(b[2].Kind, WMSBOX_LATLON);
    const QList<TBox> r = boxes(roads);
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r[0].CS, QStringLiteral("EPSG:5514"));
    EXPECT_EQ(r[0].Kind, WMSBOX_BOUNDINGBOX);
    qint32 kind;
    QString cs;
    double x;
    EXPECT_EQ(roads->boundingBox(1, kind, cs, x, x, x, x), DISP_E_BADINDEX);

    wms->disconnect();
    EXPECT_FALSE(wms->connected());
    EXPECT_EQ(wms->layers()->count(), 0);
    EXPECT_FALSE(base->server()); // the layers let go of their server
}

TEST(Wms, KindSixEntryDrawsTheServersPictureOfTheView)
{
    TLocalServer server;
    ASSERT_NE(server.Port(), 0);
    ComPtr<ITWMSEntry> wms = CoTWMSEntry::Create();
    wms->setAddress(server.Address());
    wms->connect(1);
    ComPtr<ITWMSLayer> base = Layer(wms->layers(), 0);
    TMapFixture f;
    f.C->SetCSCode(OleVariant(1006)); // S-JTSK / Krovak East North, offered by the layer
    ASSERT_EQ(f.C->SetExtent(-1100000, -700000, 60000, 80000, 0), S_OK);
    f.AddWms(base);
    const QImage image = f.Draw();
    EXPECT_EQ(Centre(image), qRgb(0, 128, 0) & 0xFFFFFF);
    EXPECT_EQ(image.pixel(2, 2) & 0xFFFFFF, qRgb(0, 128, 0) & 0xFFFFFF);
    // The server was asked in the window's system for the view's extent at the control's size.
    const QMap<QString, QString> q = server.LastQuery(QStringLiteral("GetMap"));
    EXPECT_EQ(q.value(QStringLiteral("SRS")), QStringLiteral("EPSG:5514"));
    EXPECT_EQ(q.value(QStringLiteral("LAYERS")), QStringLiteral("base"));
    EXPECT_EQ(q.value(QStringLiteral("WIDTH")), QStringLiteral("400"));
    EXPECT_EQ(q.value(QStringLiteral("HEIGHT")), QStringLiteral("300"));
    double vMin, hMin, vSize, hSize;
    f.C->GetExtent(vMin, hMin, vSize, hSize);
    const QStringList bbox = q.value(QStringLiteral("BBOX")).split(QLatin1Char(','));
    ASSERT_EQ(bbox.size(), 4);
    EXPECT_NEAR(bbox[0].toDouble(), hMin, 1e-3);
    EXPECT_NEAR(bbox[1].toDouble(), vMin, 1e-3);
    EXPECT_NEAR(bbox[2].toDouble(), hMin + hSize, 1e-3);
    EXPECT_NEAR(bbox[3].toDouble(), vMin + vSize, 1e-3);

    // The same view again: the layer's last picture, no new request.
    const qsizetype asked = server.Requests().size();
    EXPECT_EQ(Centre(f.Draw()), qRgb(0, 128, 0) & 0xFFFFFF);
    EXPECT_EQ(server.Requests().size(), asked);

    // A window in Web Mercator and a layer that offers S-JTSK and WGS 84 only (its box, its parent's systems):
    // asked in S-JTSK, the first it offers, the picture transformed.
    TMapFixture g;
    g.C->SetCSCode(OleVariant(1002));
    ASSERT_EQ(g.C->SetExtent(6360130.74, 1725452.11, 51580.4, 44527.8, 0), S_OK);
    // Its DataObject the layer itself.
    auto layerEntry = ComClassCreator("MIRELEX.ViewEntry")().query<IViewEntry>();
    layerEntry->setProperty("Kind", OleVariant(VIEWKIND_WMS));
    layerEntry->setProperty("DataObject", OleVariant(ComPtr<IUnknown>(Layer(Layer(wms->layers(), 0)->sublayers(), 0))));
    ASSERT_EQ(g.Coll->Add(-1, layerEntry), S_OK);
    EXPECT_EQ(Centre(g.Draw()), qRgb(0, 128, 0) & 0xFFFFFF);
    const QMap<QString, QString> t = server.LastQuery(QStringLiteral("GetMap"));
    EXPECT_EQ(t.value(QStringLiteral("SRS")), QStringLiteral("EPSG:5514"));
    EXPECT_EQ(t.value(QStringLiteral("LAYERS")), QStringLiteral("roads"));
}

TEST(Wms, AuthenticationSendsUserAndPasswordAndTheProjectKeepsNoPassword)
{
    TLocalServer server;
    ASSERT_NE(server.Port(), 0);
    ComPtr<ITWMSEntry> wms = CoTWMSEntry::Create();
    wms->setAddress(server.Address());
    wms->setUseHTTPAuth(true);
    wms->setUserName(QStringLiteral("anna"));
    wms->setPassword(QStringLiteral("S3cretPw"));
    wms->setDefBkColor(0x00FF00);
    wms->setDefFlags2(7);
    wms->connect(1);
    TMapFixture f;
    f.C->SetCSCode(OleVariant(1006));
    ASSERT_EQ(f.C->SetExtent(-1100000, -700000, 60000, 80000, 0), S_OK);
    f.AddWms(Layer(wms->layers(), 0));
    EXPECT_EQ(Centre(f.Draw()), qRgb(0, 128, 0) & 0xFFFFFF);
    const QString basic = QStringLiteral("Basic ") + QString::fromLatin1(QByteArray("anna:S3cretPw").toBase64());
    const QStringList requests = server.Requests();
    ASSERT_GE(requests.size(), 2);
    for (const QString &r : requests)
        EXPECT_TRUE(r.endsWith(basic)) << r.toStdString();

    // The saved collection holds the address and the user, never the password; a loaded entry finds it again.
    TDataCollection collection;
    ASSERT_EQ(collection.insert(0, ComPtr<ITDataEntry>(static_cast<ITDataEntry *>(wms.get()))), S_OK);
    QDomDocument doc;
    QDomElement node;
    ASSERT_EQ(collection.saveToXML(doc, node, 0, nullptr), S_OK);
    doc.appendChild(node);
    const QString text = doc.toString();
    EXPECT_FALSE(text.contains(QStringLiteral("S3cretPw"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("anna")));
    TDataCollection loaded;
    ASSERT_EQ(loaded.loadFromXML(doc, node, nullptr), S_OK);
    ASSERT_EQ(loaded.count(), 1);
    ComPtr<ITWMSEntry> back = loaded.item(0).query<ITWMSEntry>();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->address(), server.Address());
    EXPECT_TRUE(back->useHTTPAuth());
    EXPECT_EQ(back->userName(), QStringLiteral("anna"));
    EXPECT_EQ(back->password(), QStringLiteral("S3cretPw")); // from the credential store
    EXPECT_EQ(back->defBkColor(), TColor(0x00FF00));
    EXPECT_EQ(back->defFlags2(), 7);
    EXPECT_TRUE(back->reconnect());
    QString kept;
    EXPECT_TRUE(CredentialStore().ReadSecret(PASSWORD_SERVICE, WmsCredentialAccount(server.Address(), QStringLiteral("anna")), kept));
    back->setPassword(QString());
    EXPECT_FALSE(CredentialStore().ReadSecret(PASSWORD_SERVICE, WmsCredentialAccount(server.Address(), QStringLiteral("anna")), kept));

    // A password written into the address is taken out of it into the credential store.
    ComPtr<ITWMSEntry> inAddress = CoTWMSEntry::Create();
    inAddress->setAddress(QStringLiteral("http://eva:Pa%40ss@127.0.0.1:%1/wms?").arg(server.Port()));
    EXPECT_EQ(inAddress->address(), server.Address());
    EXPECT_EQ(inAddress->userName(), QStringLiteral("eva"));
    EXPECT_TRUE(inAddress->useHTTPAuth());
    EXPECT_EQ(inAddress->password(), QStringLiteral("Pa@ss"));
    inAddress->connect(1);
    EXPECT_TRUE(server.Requests().last().endsWith(QString::fromLatin1(QByteArray("eva:Pa@ss").toBase64())));
    inAddress->setPassword(QString());
    EXPECT_FALSE(CredentialStore().ReadSecret(PASSWORD_SERVICE, WmsCredentialAccount(server.Address(), QStringLiteral("anna")), kept));
}

TEST(Wms, InformationAndSettingsDialogsOnTheDataSources)
{
    TLocalServer server;
    ASSERT_NE(server.Port(), 0);
    ComPtr<ITWMSEntry> wms = CoTWMSEntry::Create();
    wms->setAddress(server.Address());
    wms->setUseHTTPAuth(true);
    wms->setUserName(QStringLiteral("anna"));
    wms->setPassword(QStringLiteral("OldSecret"));
    wms->connect(1);
    const auto rowsOf = [](QDialog &form) {
        QStringList rows;
        auto *list = findControl<QTreeWidget>(form, QStringLiteral("lvInfo"));
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            rows << list->topLevelItem(i)->text(0) + QLatin1Char('=') + list->topLevelItem(i)->text(1);
        return rows;
    };
    auto serverDialogs = wms->dataSource().query<IMRWMSServerDialogs>();
    ASSERT_TRUE(serverDialogs);
    QStringList rows;
    {
        ModalScript script([&](QDialog &form) {
            rows = rowsOf(form);
            click(form, QStringLiteral("btOK"));
        });
        EXPECT_EQ(serverDialogs->information(nullptr), S_OK);
    }
    EXPECT_TRUE(rows.contains(QStringLiteral("txWMSCaption=Local test maps"))) << rows.join('\n').toStdString();
    EXPECT_TRUE(rows.contains(QStringLiteral("txWMSAddress=") + server.Address()));
    EXPECT_TRUE(rows.filter(QStringLiteral("OldSecret")).isEmpty());

    // Settings: the kept password is never shown; what is typed replaces it, under the new user.
    {
        ModalScript script([&](QDialog &form) {
            EXPECT_EQ(text(form, QStringLiteral("ePassword")), QString());
            EXPECT_EQ(text(form, QStringLiteral("eUserName")), QStringLiteral("anna"));
            setText(form, QStringLiteral("cbFormat"), QStringLiteral("image/jpeg"));
            setText(form, QStringLiteral("eUserName"), QStringLiteral("bob"));
            setText(form, QStringLiteral("ePassword"), QStringLiteral("NewSecret"));
            click(form, QStringLiteral("btOK"));
        });
        EXPECT_EQ(serverDialogs->settings(nullptr), S_OK);
    }
    EXPECT_EQ(wms->defFormat(), QStringLiteral("image/jpeg"));
    EXPECT_EQ(wms->userName(), QStringLiteral("bob"));
    EXPECT_EQ(wms->password(), QStringLiteral("NewSecret"));
    QString kept;
    EXPECT_TRUE(CredentialStore().ReadSecret(PASSWORD_SERVICE, WmsCredentialAccount(server.Address(), QStringLiteral("bob")), kept));
    EXPECT_EQ(kept, QStringLiteral("NewSecret"));

    // A layer's information, and its settings are the server's (cancelled: nothing changes).
    ComPtr<ITWMSLayer> roads = Layer(Layer(wms->layers(), 0)->sublayers(), 0);
    auto layerDialogs = roads->dataSource().query<IMRWMSLayerDialogs>();
    ASSERT_TRUE(layerDialogs);
    {
        ModalScript script([&](QDialog &form) {
            rows = rowsOf(form);
            click(form, QStringLiteral("btOK"));
        });
        script.form([&](QDialog &form) { click(form, QStringLiteral("btCancel")); });
        EXPECT_EQ(layerDialogs->information(nullptr), S_OK);
        EXPECT_EQ(layerDialogs->settings(nullptr), S_FALSE);
    }
    EXPECT_TRUE(rows.contains(QStringLiteral("txWMSTitle=Roads")));
    EXPECT_TRUE(rows.contains(QStringLiteral("txWMSName=roads")));
    EXPECT_EQ(wms->userName(), QStringLiteral("bob"));
    CredentialStore().DeleteSecret(PASSWORD_SERVICE, WmsCredentialAccount(server.Address(), QStringLiteral("anna")));
    wms->setPassword(QString());
}

TEST(Wms, BadCapabilitiesAndSilentServersAreRefusedWithAClearError)
{
    TLocalServer server;
    ASSERT_NE(server.Port(), 0);
    struct TCase {
        TServe Mode;
        const char *Reason;
    };
    const TCase cases[] = {{TServe::NotXml, "not well-formed XML"},
                           {TServe::Truncated, "not well-formed XML"},
                           {TServe::Huge, "longer than"},
                           {TServe::Silent, "imed out"}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Reason);
        server.SetMode(c.Mode, TServe::Normal);
        const THttpTimeout timeout(c.Mode == TServe::Silent ? 1 : 30);
        TWmsLogCapture log;
        ComPtr<ITWMSEntry> wms = CoTWMSEntry::Create();
        wms->setAddress(server.Address());
        try {
            wms->connect(1);
            ADD_FAILURE() << "connected";
        } catch (const EOleError &e) {
            EXPECT_TRUE(e.Message().contains(QString::fromLatin1(c.Reason))) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(server.Address()));
        }
        EXPECT_FALSE(wms->connected());
        EXPECT_EQ(wms->layers()->count(), 0);
        EXPECT_EQ(log.Lines().size(), 1);
    }
    ComPtr<ITWMSEntry> local = CoTWMSEntry::Create();
    local->setAddress(QStringLiteral("file:///etc/hostname"));
    EXPECT_THROW(local->connect(1), EOleError);
    EXPECT_THROW(ParseWmsCapabilities("<ServiceExceptionReport><ServiceException>no</ServiceException></ServiceExceptionReport>"),
                 Exception);
    EXPECT_THROW(ParseWmsCapabilities("<html><body>hello</body></html>"), Exception);
}

TEST(Wms, FailingOrSilentGetMapLeavesTheLayerEmptyAndTheDrawingGoesOn)
{
    TLocalServer server;
    ASSERT_NE(server.Port(), 0);
    for (const TServe mode : {TServe::MapText, TServe::MapError, TServe::Silent}) {
        SCOPED_TRACE(int(mode));
        const THttpTimeout timeout(mode == TServe::Silent ? 1 : 30);
        server.SetMode(TServe::Normal, mode);
        ComPtr<ITWMSEntry> wms = CoTWMSEntry::Create();
        wms->setAddress(server.Address());
        wms->connect(1);
        TWmsLogCapture log;
        TMapFixture f;
        f.C->SetCSCode(OleVariant(1006));
        ASSERT_EQ(f.C->SetExtent(-1100000, -700000, 60000, 80000, 0), S_OK);
        f.AddWms(Layer(wms->layers(), 0));
        const QImage image = f.Draw();
        EXPECT_EQ(Centre(image), 0xFFFFFFu); // the background: no picture of the error
        auto map = Layer(wms->layers(), 0)->dataSource().query<IMRWmsMap>();
        ASSERT_TRUE(map);
        EXPECT_FALSE(map->lastError().isEmpty());
        const QStringList lines = log.Lines();
        ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
        EXPECT_TRUE(lines[0].contains(QStringLiteral("ITWMSLayer")));
    }
}

TEST(Wms, ACancelledDrawingDoesNotWaitForTheServer)
{
    TLocalServer server;
    ASSERT_NE(server.Port(), 0);
    ComPtr<ITWMSEntry> wms = CoTWMSEntry::Create();
    wms->setAddress(server.Address());
    wms->connect(1);
    server.SetMode(TServe::Normal, TServe::Silent);
    const THttpTimeout timeout(60);
    TMapFixture f;
    f.C->SetCSCode(OleVariant(1006));
    ASSERT_EQ(f.C->SetExtent(-1100000, -700000, 60000, 80000, 0), S_OK);
    f.AddWms(Layer(wms->layers(), 0));
    ASSERT_EQ(f.C->Redraw(1), S_OK);
    QElapsedTimer t;
    t.start();
    while (server.LastQuery(QStringLiteral("GetMap")).isEmpty() && t.elapsed() < 10000)
        QThread::msleep(10);
    EXPECT_TRUE(f.Ctr.Drawing());
    // The drawing ends at once; the request is left to finish on its own.
    EXPECT_EQ(f.C->Redraw(0), S_OK);
    EXPECT_FALSE(f.Ctr.Drawing());
    // It ends when the server goes away: the layer then reports why (logged, not drawn).
    TWmsLogCapture log;
    server.Stop();
    auto map = Layer(wms->layers(), 0)->dataSource().query<IMRWmsMap>();
    t.restart();
    while (log.Lines().isEmpty() && t.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_FALSE(map->lastError().isEmpty());
    EXPECT_EQ(log.Lines().size(), 1);
}

TEST(Wms, WfsProviderReadsAFeatureTypeOfTheSameServer)
{
    TLocalServer server;
    ASSERT_NE(server.Port(), 0);
    ComPtr<ITSimpleFeatureEntry> wfs = CoTSimpleFeatureEntry::Create();
    wfs->setProvider(PROVIDER_WFS);
    wfs->setItemPath(QStringLiteral("http://127.0.0.1:%1/wfs?").arg(server.Port()));
    wfs->connect(1);
    ComPtr<ITSimpleFeatureTable> towns = wfs->findTableByName(QStringLiteral("t:towns"));
    ASSERT_TRUE(towns);
    EXPECT_EQ(towns->geometryType(), GEOMTYPE_POINT);
    ComPtr<ITDataSet> ds = CoTDataSet::Create();
    ds->open(towns);
    QStringList names;
    for (bool more = ds->first(); more; more = ds->next())
        names << ds->asText(QStringLiteral("NAME"));
    EXPECT_EQ(names, (QStringList{"Praha", "Brno"}));
}

TEST(RasterSnap, PointSnapsToTheNearestBlackPixelWithinFiveScreenPixels)
{
    QTemporaryDir dir(TestTempFolder() + QStringLiteral("/snap-XXXXXX"));
    const QString path = dir.filePath(QStringLiteral("bilevel.tif"));
    {
        GDALAllRegister();
        char **options = CSLSetNameValue(nullptr, "NBITS", "1");
        std::unique_ptr<GDALDataset> ds(GetGDALDriverManager()->GetDriverByName("GTiff")->Create(
            path.toUtf8().constData(), 100, 100, 1, GDT_Byte, options));
        CSLDestroy(options);
        double gt[6] = {0, 1, 0, 100, 0, -1}; // 1 unit per pixel, upper-left at (0, 100)
        ds->SetGeoTransform(gt);
        std::vector<GByte> white(100 * 100, 1);
        white[size_t(40) * 100 + 50] = 0; // one black pixel: column 50, row 40 (H 50..51, V 59..60)
        ASSERT_EQ(ds->GetRasterBand(1)->RasterIO(GF_Write, 0, 0, 100, 100, white.data(), 100, 100, GDT_Byte, 0, 0), CE_None);
    }
    TMapFixture f;
    auto e = ComClassCreator("MIRELEX.ViewEntry")().query<IViewEntry>();
    e->setProperty("Kind", OleVariant(VIEWKIND_RASTER));
    e->setProperty("DataEntry", OleVariant(path));
    f.Coll->Add(-1, e);
    ASSERT_EQ(f.C->SetExtent(0, 0, 300, 400, 0), S_OK); // 1 unit per screen pixel
    f.Draw();

    ComPtr<IMRRasterDialogs> dialogs = CoMRRasterDialogs::Create();
    ComPtr<IMRSnapObject> snap = dialogs->snapObject();
    const ComPtr<IUnknown> window(f.C);
    // 3 screen pixels from the pixel's centre (50.5, 59.5).
    double h = 53.5, v = 59.5;
    OleVariant point = OleVariant::CreateArray(0, 1, varDouble);
    EXPECT_EQ(snap->snap(window, point, h, v), 1);
    EXPECT_DOUBLE_EQ(h, 50.5);
    EXPECT_DOUBLE_EQ(v, 59.5);
    // 8 screen pixels away: unchanged.
    h = 50.5;
    v = 67.5;
    EXPECT_EQ(snap->snap(window, point, h, v), 0);
    EXPECT_DOUBLE_EQ(h, 50.5);
    EXPECT_DOUBLE_EQ(v, 67.5);
    // A hidden raster does not snap.
    e->setProperty("Shown", OleVariant(0));
    h = 53.5;
    v = 59.5;
    EXPECT_EQ(snap->snap(window, point, h, v), 0);
}

namespace {

// A server of both versions whose root layer lists WGS 84 and Web Mercator, which its layer "counties" inherits (it
// has a geographic box only). Its pictures are what a server draws for the box it is asked, read in the axis order
// of the version and the system: red west of 15 degrees east, blue east of it.
QByteArray AxisCapabilities(const QString &version)
{
    const bool v130 = version == QLatin1String("1.3.0");
    const QString root = v130 ? QStringLiteral("WMS_Capabilities") : QStringLiteral("WMT_MS_Capabilities");
    const QString cs = v130 ? QStringLiteral("CRS") : QStringLiteral("SRS");
    const QString box = v130 ? QStringLiteral("<EX_GeographicBoundingBox><westBoundLongitude>12</westBoundLongitude>"
                                              "<eastBoundLongitude>19</eastBoundLongitude><southBoundLatitude>48.5"
                                              "</southBoundLatitude><northBoundLatitude>51.1</northBoundLatitude>"
                                              "</EX_GeographicBoundingBox>")
                             : QStringLiteral("<LatLonBoundingBox minx=\"12\" miny=\"48.5\" maxx=\"19\" maxy=\"51.1\"/>");
    return QStringLiteral("<?xml version=\"1.0\"?><%1 version=\"%2\"><Service><Title>Axes</Title></Service>"
                          "<Capability><Request><GetMap><Format>image/png</Format></GetMap></Request>"
                          "<Layer><Title>Root</Title><%3>EPSG:4326</%3><%3>EPSG:3857</%3>"
                          "<Layer><Name>counties</Name><Title>Counties</Title>%4</Layer></Layer></Capability></%1>")
        .arg(root, version, cs, box)
        .toUtf8();
}

QImage AxisPicture(const QMap<QString, QString> &query)
{
    const int w = query.value(QStringLiteral("WIDTH")).toInt(), h = query.value(QStringLiteral("HEIGHT")).toInt();
    QImage image(w, h, QImage::Format_RGB32);
    const QString version = query.value(QStringLiteral("VERSION"));
    const QString cs = query.value(version == QLatin1String("1.3.0") ? QStringLiteral("CRS") : QStringLiteral("SRS"));
    const QStringList box = query.value(QStringLiteral("BBOX")).split(QLatin1Char(','));
    if (box.size() != 4 || w <= 0 || h <= 0)
        return QImage();
    // The server reads the box as its standard says: 1.3.0 in EPSG:4326 latitude first.
    const bool latFirst = version == QLatin1String("1.3.0") && cs == QLatin1String("EPSG:4326");
    const double xMin = box[latFirst ? 1 : 0].toDouble(), xMax = box[latFirst ? 3 : 2].toDouble();
    const double split = cs == QLatin1String("EPSG:3857") ? 15 * 20037508.342789244 / 180 : 15;
    for (int x = 0; x < w; ++x) {
        const double east = xMin + (x + 0.5) * (xMax - xMin) / w;
        const QRgb c = east < split ? qRgb(255, 0, 0) : qRgb(0, 0, 255);
        for (int y = 0; y < h; ++y)
            image.setPixel(x, y, c);
    }
    return image;
}

} // namespace

TEST(Wms, BoxesGoInTheAxisOrderOfTheVersionAndTheSystemAndThePictureLandsInPlace)
{
    TLocalServer server;
    ASSERT_NE(server.Port(), 0);
    server.SetPainter(AxisPicture);
    struct TCase {
        const char *Version;
        qint32 WindowCS;        // the map window's system
        const char *AskedCS;    // the system the server is asked in (offered by the root layer)
        bool LatitudeFirst;     // the box sent latitude first
        double V1, H1, VSize, HSize; // the view: 14 to 16 degrees east around 50 north
    };
    const double mx = 20037508.342789244 / 180;
    const double my1 = 6274861.394, my2 = 6446275.841; // 49.0 and 50.0 north in Web Mercator
    const TCase cases[] = {
        {"1.1.1", 2001, "EPSG:4326", false, 49.5, 14, 1, 2},
        {"1.3.0", 2001, "EPSG:4326", true, 49.5, 14, 1, 2},
        {"1.1.1", 1002, "EPSG:3857", false, my1, 14 * mx, my2 - my1, 2 * mx},
        {"1.3.0", 1002, "EPSG:3857", false, my1, 14 * mx, my2 - my1, 2 * mx},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(std::string(c.Version) + " " + c.AskedCS);
        const QString version = QString::fromLatin1(c.Version);
        server.SetCapabilities(AxisCapabilities(version));
        ComPtr<ITWMSEntry> wms = CoTWMSEntry::Create();
        wms->setAddress(server.Address());
        wms->setVersion(version);
        wms->connect(1);
        ASSERT_EQ(wms->version(), version);
        ComPtr<ITWMSLayer> counties = Layer(Layer(wms->layers(), 0)->sublayers(), 0);
        ASSERT_TRUE(counties);
        EXPECT_EQ(counties->systems(), (QStringList{"EPSG:4326", "EPSG:3857"})) << "inherited from the root";
        TMapFixture f;
        f.C->SetCSCode(OleVariant(c.WindowCS));
        ASSERT_EQ(f.C->SetExtent(c.V1, c.H1, c.VSize, c.HSize, 0), S_OK);
        f.AddWms(counties);
        const QImage image = f.Draw();
        const QMap<QString, QString> q = server.LastQuery(QStringLiteral("GetMap"));
        EXPECT_EQ(q.value(version == QLatin1String("1.3.0") ? QStringLiteral("CRS") : QStringLiteral("SRS")),
                  QString::fromLatin1(c.AskedCS))
            << "the window's own system, which the layer inherits";
        const QStringList box = q.value(QStringLiteral("BBOX")).split(QLatin1Char(','));
        ASSERT_EQ(box.size(), 4);
        double vMin, hMin, vSize, hSize;
        f.C->GetExtent(vMin, hMin, vSize, hSize);
        const double tolerance = c.WindowCS == 2001 ? 1e-6 : 1e-2;
        EXPECT_NEAR(box[c.LatitudeFirst ? 1 : 0].toDouble(), hMin, tolerance);
        EXPECT_NEAR(box[c.LatitudeFirst ? 0 : 1].toDouble(), vMin, tolerance);
        EXPECT_NEAR(box[c.LatitudeFirst ? 3 : 2].toDouble(), hMin + hSize, tolerance);
        EXPECT_NEAR(box[c.LatitudeFirst ? 2 : 3].toDouble(), vMin + vSize, tolerance);
        // The picture lands in place: west of 15 degrees red, east of it blue.
        const int y = image.height() / 2;
        EXPECT_EQ(image.pixel(image.width() / 4, y) & 0xFFFFFF, 0xFF0000u);
        EXPECT_EQ(image.pixel(image.width() * 3 / 4, y) & 0xFFFFFF, 0x0000FFu);
    }
    // The rule itself, over systems PROJ orders either way.
    struct TOrder {
        const char *CS;
        const char *Version;
        bool LatitudeFirst;
    };
    const TOrder orders[] = {{"EPSG:4326", "1.3.0", true},  {"EPSG:4326", "1.1.1", false},
                             {"CRS:84", "1.3.0", false},    {"EPSG:4258", "1.3.0", true},
                             {"EPSG:3857", "1.3.0", false}, {"EPSG:3035", "1.3.0", true},
                             {"EPSG:5514", "1.3.0", false}, {"urn:ogc:def:crs:EPSG::4326", "1.3.0", true},
                             {"EPSG:32633", "1.3.0", false}, {"EPSG:999999", "1.3.0", false}};
    for (const TOrder &o : orders)
        EXPECT_EQ(WmsLatitudeFirst(QString::fromLatin1(o.CS), QString::fromLatin1(o.Version)), o.LatitudeFirst)
            << o.CS << " " << o.Version;
}

TEST(Wms, AFailedGetMapIsNamedOnceWithTheServersTextAndAgainWhenTheAnswerChanges)
{
    TLocalServer server;
    ASSERT_NE(server.Port(), 0);
    ComPtr<ITWMSEntry> wms = CoTWMSEntry::Create();
    wms->setAddress(server.Address());
    wms->connect(1);
    QStringList told;
    SetWmsFailureSink([&told](const QString &layer, const QString &address, const QString &reason) {
        told << layer + QStringLiteral(" | ") + address + QStringLiteral(" | ") + reason;
    });
    TMapFixture f;
    f.C->SetCSCode(OleVariant(1006));
    ASSERT_EQ(f.C->SetExtent(-1100000, -700000, 60000, 80000, 0), S_OK);
    f.AddWms(Layer(wms->layers(), 0));
    struct TCase {
        TServe Mode;
        const char *Said; // what the message carries of the server's answer
    };
    const TCase cases[] = {{TServe::MapException, "LayerNotDefined: Layer not known to this server"},
                           {TServe::MapText, "Error: the layer is not available"},
                           {TServe::MapError, "Internal error"}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Said);
        server.SetMode(TServe::Normal, c.Mode);
        told.clear();
        // Drawn twice over two views: the same answer is told once.
        for (const double shift : {0.0, 1000.0}) {
            ASSERT_EQ(f.C->SetExtent(-1100000 + shift, -700000, 60000, 80000, 0), S_OK);
            EXPECT_EQ(Centre(f.Draw()), 0xFFFFFFu);
            QCoreApplication::processEvents();
        }
        ASSERT_EQ(told.size(), 1) << told.join('\n').toStdString();
        EXPECT_TRUE(told[0].startsWith(QStringLiteral("base | ") + server.Address())) << told[0].toStdString();
        EXPECT_TRUE(told[0].contains(QString::fromLatin1(c.Said))) << told[0].toStdString();
    }
    // A picture between two failures of one answer: the second is told again.
    told.clear();
    server.SetMode(TServe::Normal, TServe::Normal);
    ASSERT_EQ(f.C->SetExtent(-1100000, -700000, 60000, 80000, 0), S_OK);
    EXPECT_EQ(Centre(f.Draw()), qRgb(0, 128, 0) & 0xFFFFFF);
    server.SetMode(TServe::Normal, TServe::MapError);
    ASSERT_EQ(f.C->SetExtent(-1100000, -700000, 60000, 81000, 0), S_OK);
    f.Draw();
    QCoreApplication::processEvents();
    EXPECT_EQ(told.size(), 1);
    SetWmsFailureSink({});
}

TEST(Wms, GetMapAnswersAreReadAsPicturesOrNamedByWhatTheServerSaid)
{
    const auto png = [](int w, int h, QColor colour) {
        QImage image(w, h, QImage::Format_ARGB32);
        image.fill(colour);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    };
    struct TCase {
        const char *Name;
        QByteArray Data;
        const char *Type;
        bool Picture;
        const char *Reason; // a part of the reason when no picture
    };
    const TCase cases[] = {
        {"png", png(40, 30, QColor(0, 128, 0)), "image/png", true, ""},
        {"png of another size", png(20, 15, QColor(0, 128, 0)), "image/png", true, ""},
        {"png with no type", png(40, 30, QColor(0, 128, 0)), "", true, ""},
        {"exception 1.1.1",
         "<ServiceExceptionReport><ServiceException code=\"InvalidSRS\">No such system</ServiceException>"
         "</ServiceExceptionReport>",
         "application/vnd.ogc.se_xml", false, "InvalidSRS: No such system"},
        {"exception 1.3.0 with a namespace",
         "<?xml version=\"1.0\"?><ogc:ServiceExceptionReport xmlns:ogc=\"http://www.opengis.net/ogc\">"
         "<ogc:ServiceException>Layer hidden</ogc:ServiceException></ogc:ServiceExceptionReport>",
         "text/xml", false, "Layer hidden"},
        {"html", "<html><body><h1>Bad gateway</h1></body></html>", "text/html", false, "Bad gateway"},
        {"binary garbage", QByteArray("\x01\x02\x03\x00\xff\xfe garbage", 14), "image/png", false, "no picture that can be read"},
        {"nothing", QByteArray(), "image/png", false, "answered nothing"},
        {"xml that is no exception", "<Other>hello</Other>", "text/xml", false, "hello"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        QImage image;
        QString reason;
        const bool read = ReadWmsMapAnswer(c.Data, QString::fromLatin1(c.Type), 40, 30, true, image, reason);
        EXPECT_EQ(read, c.Picture) << reason.toStdString();
        if (c.Picture) {
            EXPECT_EQ(image.size(), QSize(40, 30));
            EXPECT_EQ(image.pixel(20, 15) & 0xFFFFFF, qRgb(0, 128, 0) & 0xFFFFFF);
        } else {
            EXPECT_TRUE(image.isNull());
            EXPECT_TRUE(reason.contains(QString::fromLatin1(c.Reason))) << reason.toStdString();
        }
    }
}

TEST(Wms, AWfsServerHoldingItsFeaturesNeverHoldsTheWindow)
{
    // The server answers the capabilities and the schema, then keeps every GetFeature waiting (GDAL's read blocks
    // until its time-out, here a minute). The window's zooms and redraws let the waiting drawing go and return;
    // other windows draw; a window destroyed while its drawing waits leaves that drawing to end on its own.
    TLocalServer server;
    ASSERT_NE(server.Port(), 0);
    server.SetFeatures(TServe::Silent);
    ComPtr<ITSimpleFeatureEntry> wfs = CoTSimpleFeatureEntry::Create();
    wfs->setProvider(PROVIDER_WFS);
    wfs->setItemPath(QStringLiteral("http://127.0.0.1:%1/wfs?").arg(server.Port()));
    {
        const THttpTimeout connecting(1); // (the connect asks for no features: a bound for the schema only)
        wfs->connect(1);
    }
    ComPtr<ITSimpleFeatureTable> towns = wfs->findTableByName(QStringLiteral("t:towns"));
    ASSERT_TRUE(towns);
    ComPtr<ITWMSEntry> wms = CoTWMSEntry::Create();
    wms->setAddress(server.Address());
    wms->connect(1);
    const THttpTimeout timeout(60);
    const auto featureRequests = [&server] {
        return server.Requests().filter(QStringLiteral("getfeature"), Qt::CaseInsensitive).size();
    };

    auto held = std::make_unique<TMapFixture>();
    auto e = ComClassCreator("MIRELEX.ViewEntry")().query<IViewEntry>();
    e->setProperty("Kind", OleVariant(VIEWKIND_VECTOR));
    e->setProperty("DataEntry",
                   OleVariant::FromUnknown(ComPtr<IUnknown>(wfs->dataSource().query<IMRFeatureSource>())));
    e->setProperty("TableID", OleVariant(towns->tableID()));
    e->setProperty("Name", OleVariant(QStringLiteral("towns")));
    e->setProperty("Shown", OleVariant(1));
    e->setProperty("Mode1", OleVariant(qint32(smConstant)));
    e->setProperty("Value1", OleVariant(0x000000));
    ASSERT_EQ(held->Coll->Add(-1, e), S_OK);
    ASSERT_EQ(held->C->SetExtent(45, 10, 10, 10, 0), S_OK);
    ASSERT_EQ(held->C->Redraw(1), S_OK);
    QElapsedTimer t;
    t.start();
    const qint64 asked = featureRequests();
    while (featureRequests() == asked && t.elapsed() < 20000)
        QThread::msleep(10);
    ASSERT_GT(featureRequests(), asked);
    EXPECT_TRUE(held->Ctr.Drawing());

    // Zooms and redraws while the server holds: each call returns, and an event posted before it is answered,
    // long before the server's time-out (the bound leaves room for slow and instrumented builds).
    qint64 slowest = 0;
    for (int i = 0; i < 4; ++i) {
        bool answered = false;
        QTimer::singleShot(0, [&answered] { answered = true; });
        t.restart();
        ASSERT_EQ(i % 2 ? held->C->Redraw(1) : held->C->SetExtent(45 + i, 10 + i, 8, 8, 1), S_OK);
        while (!answered && t.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        EXPECT_TRUE(answered);
        slowest = std::max(slowest, t.elapsed());
    }
    EXPECT_LT(slowest, 5000);
    std::cout << "slowest zoom or redraw answered in " << slowest << " ms" << std::endl;
    EXPECT_TRUE(held->Ctr.Drawing());
    EXPECT_EQ(held->C->Redraw(0), S_OK); // cancelled: the window stops drawing at once
    EXPECT_FALSE(held->Ctr.Drawing());

    // Another window draws its layer while the held drawings wait.
    {
        TMapFixture other;
        other.C->SetCSCode(OleVariant(1006));
        ASSERT_EQ(other.C->SetExtent(-1100000, -700000, 60000, 80000, 0), S_OK);
        other.AddWms(Layer(wms->layers(), 0));
        EXPECT_EQ(Centre(other.Draw()), 0x008000u);
    }

    // The window goes while its latest drawing still waits for the server; then the server goes, and every
    // drawing let go ends on its own.
    ASSERT_EQ(held->C->Redraw(1), S_OK);
    held.reset();
    server.Stop();
    EXPECT_TRUE(TMirOcxCtr::DrawPool().waitForDone(60000));
    QCoreApplication::processEvents();
}

TEST(Wms, WholeMapGoesOnWithoutAWfsServersExtentAndFitsToItWhenItComes)
{
    // The server describes its towns without their box (so that only their features tell it) and holds every
    // GetFeature until it is released. Connecting asks it for no features; "Whole map" returns while it holds,
    // leaving the view; the extent answered later fits the view to the towns unless the user moved it meanwhile.
    QByteArray capabilities = TLocalServer::WfsCapabilities();
    const qsizetype boxFrom = capabilities.indexOf("<ows:WGS84BoundingBox>");
    const QByteArray boxEnd = "</ows:WGS84BoundingBox>";
    ASSERT_GT(boxFrom, 0);
    capabilities.remove(boxFrom, capabilities.indexOf(boxEnd) + boxEnd.size() - boxFrom);
    const THttpTimeout timeout(60);
    struct TCase {
        const char *Name;
        bool Moved;
    };
    for (const TCase &c : {TCase{"the view left as it was", false}, TCase{"the view moved meanwhile", true}}) {
        SCOPED_TRACE(c.Name);
        TLocalServer server; // one per case: no source kept open answers for the other
        ASSERT_NE(server.Port(), 0);
        server.SetWfsCapabilities(capabilities);
        server.HoldFeaturesFor(20000); // a call that waits for the server returns only then
        const auto featureRequests = [&server] {
            return server.Requests().filter(QStringLiteral("getfeature"), Qt::CaseInsensitive).size();
        };
        ComPtr<ITSimpleFeatureEntry> wfs = CoTSimpleFeatureEntry::Create();
        wfs->setProvider(PROVIDER_WFS);
        wfs->setItemPath(QStringLiteral("http://127.0.0.1:%1/wfs?").arg(server.Port()));
        wfs->connect(1);
        EXPECT_EQ(featureRequests(), 0) << "connecting asks for no features";
        EXPECT_FALSE(server.ReleasedAtDeadline());
        const ComPtr<ITSimpleFeatureTable> towns = wfs->findTableByName(QStringLiteral("t:towns"));
        ASSERT_TRUE(towns);
        const ComPtr<IMRFeatureSource> source = wfs->dataSource().query<IMRFeatureSource>();

        TMapFixture f;
        auto e = ComClassCreator("MIRELEX.ViewEntry")().query<IViewEntry>();
        e->setProperty("Kind", OleVariant(VIEWKIND_VECTOR));
        e->setProperty("DataEntry", OleVariant::FromUnknown(ComPtr<IUnknown>(source)));
        e->setProperty("TableID", OleVariant(towns->tableID()));
        e->setProperty("Name", OleVariant(QStringLiteral("towns")));
        e->setProperty("Shown", OleVariant(1));
        e->setProperty("Mode1", OleVariant(qint32(smConstant)));
        e->setProperty("Value1", OleVariant(0x000000));
        ASSERT_EQ(f.Coll->Add(-1, e), S_OK);
        ASSERT_EQ(f.C->SetExtent(0, 0, 10, 10, 0), S_OK);
        const auto view = [&f] {
            std::array<double, 4> v{};
            f.C->GetExtent(v[0], v[1], v[2], v[3]);
            return v;
        };
        const std::array<double, 4> before = view();

        bool answered = false, held = false;
        QTimer::singleShot(0, [&] { answered = true, held = !server.ReleasedAtDeadline(); });
        EXPECT_EQ(f.C->FitAll(), S_FALSE) << "no extent known yet";
        EXPECT_TRUE(waitUntil([&] { return answered; }, 30000));
        EXPECT_TRUE(held) << "answered while the server held its features";
        EXPECT_GT(featureRequests(), 0) << "the extent is asked of the server";
        EXPECT_EQ(view(), before);
        if (c.Moved)
            ASSERT_EQ(f.C->SetExtent(5, 5, 10, 10, 0), S_OK);
        const std::array<double, 4> left = view();

        server.SetFeatures(TServe::Normal);
        const ComPtr<IMRRemoteSource> remote = source.query<IMRRemoteSource>();
        ASSERT_TRUE(remote && remote->remoteSource());
        double box[4];
        ASSERT_TRUE(waitUntil([&] {
            return remote->tableExtent(towns->tableID(), 0, box) == IMRRemoteSource::Known
                   && TBackgroundTask::Running() == 0;
        }, 30000));
        EXPECT_NEAR(box[0], 14.42, 1e-9);
        EXPECT_NEAR(box[3], 50.09, 1e-9);
        if (c.Moved) {
            QCoreApplication::processEvents();
            EXPECT_EQ(view(), left) << "a view the user moved stays";
            continue;
        }
        // Fitted to Praha (14.42 E, 50.09 N) and Brno (16.61 E, 49.2 N).
        ASSERT_TRUE(waitUntil([&] { return view() != left; }));
        const std::array<double, 4> v = view(); // vMin, hMin, vSize, hSize
        EXPECT_LE(v[1], 14.42 + 1e-9);
        EXPECT_GE(v[1] + v[3], 16.61 - 1e-9);
        EXPECT_LE(v[0], 49.2 + 1e-9);
        EXPECT_GE(v[0] + v[2], 50.09 - 1e-9);
        EXPECT_LT(v[3], 5.0);
        // Asked again, the kept extent answers at once.
        ASSERT_EQ(f.C->SetExtent(0, 0, 10, 10, 0), S_OK);
        EXPECT_EQ(f.C->FitAll(), S_OK);
        EXPECT_EQ(view(), v);
        f.C->Redraw(0);
    }
}

TEST(Wms, TheExtentOfAWfsSelectionGoesOnWithoutItsServerAndIsTakenOnceItAnswered)
{
    // The towns are highlighted through a record filter while the server holds every GetFeature: the extent of
    // the highlighted objects answers at once (nothing known yet); once the server has answered, the boxes of the
    // selected towns are taken.
    const THttpTimeout timeout(60);
    TLocalServer server;
    ASSERT_NE(server.Port(), 0);
    ComPtr<ITSimpleFeatureEntry> wfs = CoTSimpleFeatureEntry::Create();
    wfs->setProvider(PROVIDER_WFS);
    wfs->setItemPath(QStringLiteral("http://127.0.0.1:%1/wfs?").arg(server.Port()));
    wfs->connect(1);
    const ComPtr<ITSimpleFeatureTable> towns = wfs->findTableByName(QStringLiteral("t:towns"));
    ASSERT_TRUE(towns);
    server.HoldFeaturesFor(20000); // a call that waits for the server returns only then

    TMapFixture f;
    auto e = ComClassCreator("MIRELEX.ViewEntry")().query<IViewEntry>();
    e->setProperty("Kind", OleVariant(VIEWKIND_VECTOR));
    e->setProperty("DataEntry", OleVariant::FromUnknown(ComPtr<IUnknown>(wfs->dataSource())));
    e->setProperty("TableID", OleVariant(towns->tableID()));
    e->setProperty("Shown", OleVariant(1));
    e->setProperty("Mode1", OleVariant(qint32(smConstant)));
    e->setProperty("Value1", OleVariant(0x000000));
    e->setRecordFilter({0, 1, 2}); // both towns, however the source numbers them
    ASSERT_EQ(f.Coll->Add(-1, e), S_OK);
    auto *selection = dynamic_cast<IMirOcxSelection *>(f.C);
    ASSERT_TRUE(selection);

    double v[4] = {0, 0, 0, 0};
    bool answered = false, held = false;
    QTimer::singleShot(0, [&] { answered = true, held = !server.ReleasedAtDeadline(); });
    EXPECT_EQ(selection->HighlightedExtent(v[0], v[1], v[2], v[3]), E_FAIL) << "nothing known yet";
    EXPECT_TRUE(waitUntil([&] { return answered; }, 30000));
    EXPECT_TRUE(held) << "answered while the server held its features";

    server.SetFeatures(TServe::Normal);
    ASSERT_TRUE(waitUntil([&] { return selection->HighlightedExtent(v[0], v[1], v[2], v[3]) == S_OK; }, 30000));
    // Praha (14.42 E, 50.09 N) and Brno (16.61 E, 49.2 N): vMin, hMin, vSize, hSize.
    EXPECT_NEAR(v[0], 49.2, 1e-9);
    EXPECT_NEAR(v[1], 14.42, 1e-9);
    EXPECT_NEAR(v[2], 50.09 - 49.2, 1e-9);
    EXPECT_NEAR(v[3], 16.61 - 14.42, 1e-9);
    ASSERT_TRUE(waitUntil([] { return TBackgroundTask::Running() == 0; }, 30000));
}
