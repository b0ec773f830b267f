// A WMS (and WFS) on 127.0.0.1 for the tests: a fixed capabilities document (or one the test gives), PNG pictures
// of the size asked, and the failures a server can show (garbage, a document cut short or too long, silence).
#pragma once

#include <QBuffer>
#include <QDateTime>
#include <QElapsedTimer>
#include <QImage>
#include <QMap>
#include <QMutex>
#include <QPainter>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

// What the server answers.
// Held: the capabilities are answered once the mode is set to another (Normal: the document), until then the
// request waits.
enum class TWmsServe { Normal, NotXml, Truncated, Huge, Silent, MapText, MapError, MapException, Held };

// A WMS (and WFS) on 127.0.0.1 serving from its own thread, so that GDAL's blocking requests on the test's thread
// are answered. It records each request's first line and its Authorization header.
class TLocalWmsServer : public QThread {
public:
    // Returns only when run has published a port or reported that it can't listen, so Port and
    // Address can be used at once. A listening server has a nonzero port, which makes 0 the sign
    // for "not ready yet"; after a failed listen it stays 0.
    TLocalWmsServer()
    {
        start();
        while (FPort == 0 && !FFailed)
            QThread::msleep(5);
    }
    // run uses the members until it returns, and a QThread must not be destroyed while it runs, so
    // the thread is ended first.
    ~TLocalWmsServer() override { Stop(); }
    // Ends serving and closes the connections it kept open.
    void Stop()
    {
        // run looks at the flag between requests, so the request in hand is dealt with before wait
        // returns. Calling Stop again does no harm: wait returns at once for a thread that has
        // ended.
        FStop = true;
        wait();
    }
    quint16 Port() const { return FPort; }
    // Ends in "?", so a client can append its parameters directly.
    QString Address() const { return QStringLiteral("http://127.0.0.1:%1/wms?").arg(FPort); }
    void SetMode(TWmsServe caps, TWmsServe map)
    {
        // The two modes are independent and are read anew for each request, so a change counts
        // from the next request on. An idle server notices within about 50 ms that held requests
        // may go.
        FCaps = caps;
        FMap = map;
    }
    // How WFS GetFeature requests are answered: Normal (the two towns), Silent (never; the connection is kept open
    // until the server stops) or Held (answered once the mode is set to Normal).
    void SetFeatures(TWmsServe mode) { FFeatures = mode; }
    // Holds the GetFeature requests (Held) for at most ms: then they are answered as by SetFeatures(Normal), and
    // ReleasedAtDeadline tells so (a test's call that waited for the server instead of going on without it).
    void HoldFeaturesFor(int ms)
    {
        // The deadline and the cleared flag are stored before the mode, because the server thread
        // may act on Held as soon as it sees it. The time runs from this call, not from the
        // request: with ms = 2000, a request that comes after 500 ms waits about 1500 ms.
        FHeldUntil = QDateTime::currentMSecsSinceEpoch() + ms;
        FReleasedAtDeadline = false;
        FFeatures = TWmsServe::Held;
    }
    // Turns true when the deadline passes with the mode still Held, whether or not a request was
    // waiting then.
    bool ReleasedAtDeadline() const { return FReleasedAtDeadline; }
    // How the WFS GetCapabilities and DescribeFeatureType requests are answered: Normal, or Held (answered once
    // the mode is set to Normal again).
    void SetWfsDescriptions(TWmsServe mode) { FWfsDescriptions = mode; }
    // The WFS capabilities served (empty: the fixed one of WfsCapabilities()).
    void SetWfsCapabilities(const QByteArray &document)
    {
        // A description request that is already held keeps the body chosen when it came; a new
        // document reaches later requests only.
        QMutexLocker lock(&FLock);
        FWfsDocument = document;
    }
    // The capabilities document served (empty: the fixed one of Capabilities()).
    void SetCapabilities(const QByteArray &document)
    {
        // The document is read when the answer is made, so capabilities requests still held get
        // the one set last before their release.
        QMutexLocker lock(&FLock);
        FDocument = document;
    }
    // The picture a GetMap answers, from its query (upper-case keys; LAYERS, WIDTH, HEIGHT ...). Unset: the whole
    // picture green (0, 128, 0).
    void SetPainter(std::function<QImage(const QMap<QString, QString> &query)> painter)
    {
        // The painter is called on the server's thread: what it captures must live as long as the
        // server may call it, and must bear use from a second thread.
        QMutexLocker lock(&FLock);
        FPainter = std::move(painter);
    }
    // One entry for each request in order of arrival, as "GET /wms?... HTTP/1.1 | authorization".
    // Without the header the entry ends after the bar. The caller gets a copy, which later
    // requests don't change.
    QStringList Requests()
    {
        QMutexLocker lock(&FLock);
        return FRequests;
    }
    // The query parameters of the last request whose REQUEST is name (upper-case keys).
    QMap<QString, QString> LastQuery(const QString &name)
    {
        // Works on a copy, so the lock isn't held while the addresses are parsed, and goes from
        // the newest entry back.
        const QStringList requests = Requests();
        for (auto it = requests.crbegin(); it != requests.crend(); ++it) {
            const QString &r = *it;
            // The target is the second word of the entry: "GET /wms?REQUEST=GetMap HTTP/1.1 | "
            // gives "/wms?REQUEST=GetMap".
            const QString target = r.section(QLatin1Char(' '), 1, 1);
            // Keys that differ only in case fall together here, and the last one in the query
            // wins.
            QMap<QString, QString> q;
            for (const auto &[k, v] : QUrlQuery(QUrl(target).query()).queryItems(QUrl::FullyDecoded))
                q.insert(k.toUpper(), v);
            if (q.value(QStringLiteral("REQUEST")).compare(name, Qt::CaseInsensitive) == 0)
                return q;
        }
        // No such request: the empty map gives an empty string for any key, so a test sees a
        // missing request as missing values.
        return {};
    }

protected:
    void run() override
    {
        QTcpServer server;
        // Port 0 lets the system choose a free port, so several servers can run side by side.
        if (!server.listen(QHostAddress::LocalHost, 0)) {
            FFailed = true;
            return;
        }
        FPort = server.serverPort();
        // These own the sockets left unanswered; a socket dropped from them closes its connection.
        // They are declared after server and so destroyed before it, which matters because the
        // server is the sockets' parent and would otherwise delete them a second time.
        std::vector<std::unique_ptr<QTcpSocket>> silent, held, heldFeatures;
        // Here the body is kept with its socket, since a capabilities answer and a schema may wait
        // together.
        std::vector<std::pair<std::unique_ptr<QTcpSocket>, QByteArray>> heldDescriptions;
        // Sends one whole answer and closes the connection. This thread runs no event loop, so the
        // bytes move only during the blocking waits. Content-Length is the size of the body given,
        // so a document cut short still arrives as a complete HTTP answer.
        const auto send = [this](QTcpSocket *socket, const QByteArray &status, const QByteArray &type,
                                 const QByteArray &body) {
            socket->write("HTTP/1.1 " + status + "\r\nContent-Type: " + type
                          + "\r\nConnection: close\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n");
            socket->write(body);
            // Waits in steps of 100 ms, so that a client that reads slowly or has gone can't keep
            // the thread from stopping.
            while (socket->bytesToWrite() > 0 && socket->state() == QAbstractSocket::ConnectedState && !FStop)
                socket->waitForBytesWritten(100);
            socket->disconnectFromHost();
            // A socket may be disconnected already after the call above, and waitForDisconnected
            // must not be called on such a one.
            if (socket->state() != QAbstractSocket::UnconnectedState)
                socket->waitForDisconnected(1000);
        };
        while (!FStop) {
            // Each pass first releases what the test has let go since the last one, then takes a
            // new connection.
            if (!held.empty() && FCaps != TWmsServe::Held) {
                QByteArray document;
                {
                    QMutexLocker lock(&FLock);
                    document = FDocument.isEmpty() ? Capabilities() : FDocument;
                }
                // Only Normal sends the document. Any other mode leaves the loop without an
                // answer, and the clear below closes the connections.
                for (auto &socket : held)
                    if (FCaps == TWmsServe::Normal)
                        send(socket.get(), "200 OK", "text/xml", document);
                held.clear();
            }
            // Stands before the check of heldFeatures, so the requests are answered in the same
            // pass in which the deadline is found to be over. Setting FHeldUntil to 0 makes it act
            // once for each HoldFeaturesFor.
            if (FFeatures == TWmsServe::Held && FHeldUntil > 0 && QDateTime::currentMSecsSinceEpoch() >= FHeldUntil) {
                FHeldUntil = 0;
                FReleasedAtDeadline = true;
                FFeatures = TWmsServe::Normal;
            }
            if (!heldDescriptions.empty() && FWfsDescriptions != TWmsServe::Held) {
                for (auto &[socket, body] : heldDescriptions)
                    send(socket.get(), "200 OK", "text/xml", body);
                heldDescriptions.clear();
            }
            // Needs Normal, not just a mode other than Held: after a change to Silent the held
            // requests go on waiting.
            if (!heldFeatures.empty() && FFeatures == TWmsServe::Normal) {
                for (auto &socket : heldFeatures)
                    send(socket.get(), "200 OK", "text/xml", WfsFeatures());
                heldFeatures.clear();
            }
            // One wait may accept several connections at once: those already taken are served before waiting for
            // another, or they would sit in the queue until a later client happens to connect.
            if (!server.hasPendingConnections() && !server.waitForNewConnection(50))
                continue;
            // The unique_ptr takes the socket over from the server; it is deleted at the end of
            // the pass unless one of the lists above takes it.
            std::unique_ptr<QTcpSocket> socket(server.nextPendingConnection());
            if (!socket)
                continue;
            // Reads up to the blank line that ends the HTTP header, for at most 5 seconds, as the
            // header may come in pieces. What has come by then is used as it is.
            QByteArray request;
            QElapsedTimer t;
            t.start();
            while (!request.contains("\r\n\r\n") && t.elapsed() < 5000)
                if (socket->waitForReadyRead(100))
                    request += socket->readAll();
            const QList<QByteArray> lines = request.split('\n');
            QString auth;
            // The name is compared without regard to case, but the value is cut from the original
            // line, since credentials are case-sensitive. "authorization:" has 14 characters;
            // trimming removes the space after it and the carriage return.
            for (const QByteArray &l : lines)
                if (l.toLower().startsWith("authorization:"))
                    auth = QString::fromLatin1(l.mid(14).trimmed());
            const QString first = QString::fromLatin1(lines.value(0).trimmed());
            {
                // Recorded before any answer, so a client that has its answer finds the request in
                // Requests(), and silent and held requests are listed too.
                QMutexLocker lock(&FLock);
                FRequests << first + QStringLiteral(" | ") + auth;
            }
            // From here on only the request line decides, so the parameters must stand in the
            // address and not in a request body.
            const QString lower = first.toLower();
            QByteArray type = "text/xml", body, status = "200 OK";
            // A typename parameter marks WFS even where SERVICE is left out.
            const bool wfs = lower.contains(QLatin1String("service=wfs")) || lower.contains(QLatin1String("typename"));
            // "describefeaturetype" doesn't contain "getfeature", so the schema and the
            // capabilities are still answered while the features are silent or held.
            if (wfs && FFeatures == TWmsServe::Silent && lower.contains(QLatin1String("getfeature"))) {
                silent.push_back(std::move(socket));
                continue;
            }
            if (wfs && FFeatures == TWmsServe::Held && lower.contains(QLatin1String("getfeature"))) {
                heldFeatures.push_back(std::move(socket));
                continue;
            }
            QByteArray wfsDocument;
            {
                QMutexLocker lock(&FLock);
                wfsDocument = FWfsDocument;
            }
            if (wfs) {
                const bool description = lower.contains(QLatin1String("getcapabilities"))
                                         || lower.contains(QLatin1String("describefeaturetype"));
                // A WFS request that is neither of the two descriptions gets the features.
                body = lower.contains(QLatin1String("getcapabilities")) ? (wfsDocument.isEmpty() ? WfsCapabilities() : wfsDocument)
                    : lower.contains(QLatin1String("describefeaturetype")) ? WfsSchema()
                                                                           : WfsFeatures();
                if (description && FWfsDescriptions == TWmsServe::Held) {
                    heldDescriptions.emplace_back(std::move(socket), body);
                    continue;
                }
            } else if (lower.contains(QLatin1String("getcapabilities"))) {
                // Read once, so that a SetMode from the test's thread can't change the case
                // halfway through this answer.
                const TWmsServe mode = FCaps;
                if (mode == TWmsServe::Silent) {
                    silent.push_back(std::move(socket));
                    continue;
                }
                if (mode == TWmsServe::Held) {
                    held.push_back(std::move(socket));
                    continue;
                }
                QByteArray document;
                {
                    QMutexLocker lock(&FLock);
                    document = FDocument.isEmpty() ? Capabilities() : FDocument;
                }
                // Truncated sends the first half of the bytes, which leaves the XML unclosed. Huge
                // adds 70 MiB of spaces (73,400,320 bytes) after a complete document, so only its
                // size is unusual. The modes meant for maps send the document unchanged.
                body = mode == TWmsServe::NotXml    ? QByteArray("Service temporarily unavailable, try later.")
                    : mode == TWmsServe::Truncated ? document.left(document.size() / 2)
                    : mode == TWmsServe::Huge      ? document + QByteArray(70 * 1024 * 1024, ' ')
                                                : document;
            } else {
                // Whatever is neither WFS nor GetCapabilities is taken for a GetMap. The modes
                // that have no case below (Normal, NotXml, Truncated, Huge, Held) give the
                // picture.
                const TWmsServe mode = FMap;
                if (mode == TWmsServe::Silent) {
                    silent.push_back(std::move(socket));
                    continue;
                }
                if (mode == TWmsServe::MapText) {
                    type = "text/plain";
                    body = "Error: the layer is not available";
                } else if (mode == TWmsServe::MapException) {
                    // A WMS reports its errors in this form with status 200, so a client has to
                    // tell it from a picture by the type or the content.
                    type = "application/vnd.ogc.se_xml";
                    body = R"(<?xml version="1.0"?><ServiceExceptionReport version="1.1.1">)"
                           R"(<ServiceException code="LayerNotDefined">Layer not known to this server</ServiceException>)"
                           R"(</ServiceExceptionReport>)";
                } else if (mode == TWmsServe::MapError) {
                    status = "500 Internal Server Error";
                    type = "text/html";
                    body = "<html><body>Internal error</body></html>";
                } else {
                    const QUrlQuery q(QUrl(first.section(QLatin1Char(' '), 1, 1)).query());
                    QMap<QString, QString> upper;
                    for (const auto &[k, v] : q.queryItems())
                        upper.insert(k.toUpper(), v);
                    std::function<QImage(const QMap<QString, QString> &)> painter;
                    {
                        // Only the copying is locked. The painter runs without the lock, so it may
                        // take its time or call Requests() itself, which would otherwise lock the
                        // mutex twice.
                        QMutexLocker lock(&FLock);
                        painter = FPainter;
                    }
                    QImage image;
                    if (painter) {
                        image = painter(upper);
                    } else {
                        // WIDTH=256&HEIGHT=128 gives a picture of 256 x 128. A missing or
                        // unreadable size counts as 0, the image is then null and the body stays
                        // empty.
                        image = QImage(upper.value(QStringLiteral("WIDTH")).toInt(),
                                       upper.value(QStringLiteral("HEIGHT")).toInt(), QImage::Format_RGB32);
                        image.fill(QColor(0, 128, 0));
                    }
                    // The buffer writes straight into body, which send then passes on.
                    QBuffer buffer(&body);
                    buffer.open(QIODevice::WriteOnly);
                    image.save(&buffer, "PNG");
                    type = "image/png";
                }
            }
            // Requests are answered one after another; the next connection waits until this answer
            // is out.
            send(socket.get(), status, type, body);
        }
    }

public:
    // Both layers have names, so either can be asked for. The inner one states no SRS of its own
    // and inherits both from the outer one, as WMS provides; its EPSG:5514 box lies within the
    // outer box.
    static QByteArray Capabilities()
    {
        return R"(<?xml version="1.0" encoding="UTF-8"?>
<WMT_MS_Capabilities version="1.1.1">
<Service><Name>OGC:WMS</Name><Title>Local test maps</Title></Service>
<Capability>
<Request><GetCapabilities><Format>application/vnd.ogc.wms_xml</Format></GetCapabilities>
<GetMap><Format>image/png</Format><Format>image/jpeg</Format></GetMap></Request>
<Layer><Name>base</Name><Title>Base map</Title><SRS>EPSG:4326</SRS><SRS>EPSG:5514</SRS>
<LatLonBoundingBox minx="12" miny="48.5" maxx="19" maxy="51.1"/>
<BoundingBox SRS="EPSG:4326" minx="12" miny="48.5" maxx="19" maxy="51.1"/>
<BoundingBox SRS="EPSG:5514" minx="-905000" miny="-1230000" maxx="-430000" maxy="-935000"/>
<Layer><Name>roads</Name><Title>Roads</Title>
<BoundingBox SRS="EPSG:5514" minx="-800000" miny="-1200000" maxx="-500000" maxy="-950000"/></Layer>
</Layer></Capability></WMT_MS_Capabilities>)";
    }
    // The box is given as longitude, latitude (14 to 17 east, 49 to 51 north) and holds both towns
    // of WfsFeatures(). The type name t:towns and the namespace of t must stay the same in all
    // three WFS documents.
    static QByteArray WfsCapabilities()
    {
        return R"(<?xml version="1.0"?>
<wfs:WFS_Capabilities version="1.1.0" xmlns:wfs="http://www.opengis.net/wfs" xmlns:ows="http://www.opengis.net/ows">
<FeatureTypeList><FeatureType xmlns:t="http://example.org/t"><Name>t:towns</Name><Title>Towns</Title>
<DefaultSRS>urn:ogc:def:crs:EPSG::4326</DefaultSRS><ows:WGS84BoundingBox><ows:LowerCorner>14 49</ows:LowerCorner>
<ows:UpperCorner>17 51</ows:UpperCorner></ows:WGS84BoundingBox></FeatureType></FeatureTypeList></wfs:WFS_Capabilities>)";
    }
    // Describes what WfsFeatures() sends: a text NAME and a point geom. A field added there has to
    // be declared here too.
    static QByteArray WfsSchema()
    {
        return R"(<?xml version="1.0"?>
<xsd:schema xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:gml="http://www.opengis.net/gml"
 xmlns:t="http://example.org/t" targetNamespace="http://example.org/t" elementFormDefault="qualified">
<xsd:complexType name="townsType"><xsd:complexContent><xsd:extension base="gml:AbstractFeatureType"><xsd:sequence>
<xsd:element name="NAME" type="xsd:string"/><xsd:element name="geom" type="gml:PointPropertyType"/>
</xsd:sequence></xsd:extension></xsd:complexContent></xsd:complexType>
<xsd:element name="towns" type="t:townsType" substitutionGroup="gml:_Feature"/></xsd:schema>)";
    }
    // With the URN form of EPSG:4326 the latitude comes first: 50.09 14.42 is 50.09 north, 14.42
    // east, the reverse of the order in the capabilities' box.
    static QByteArray WfsFeatures()
    {
        return R"(<?xml version="1.0"?>
<wfs:FeatureCollection xmlns:wfs="http://www.opengis.net/wfs" xmlns:gml="http://www.opengis.net/gml"
 xmlns:t="http://example.org/t" numberOfFeatures="2">
<gml:featureMember><t:towns gml:id="towns.1"><t:NAME>Praha</t:NAME><t:geom><gml:Point srsName="urn:ogc:def:crs:EPSG::4326">
<gml:pos>50.09 14.42</gml:pos></gml:Point></t:geom></t:towns></gml:featureMember>
<gml:featureMember><t:towns gml:id="towns.2"><t:NAME>Brno</t:NAME><t:geom><gml:Point srsName="urn:ogc:def:crs:EPSG::4326">
<gml:pos>49.2 16.61</gml:pos></gml:Point></t:geom></t:towns></gml:featureMember></wfs:FeatureCollection>)";
    }

private:
    // The atomics are shared by the test's thread and the server's without the lock; each is read
    // and written by itself.
    std::atomic<quint16> FPort{0};
    std::atomic<bool> FFailed{false}, FStop{false}, FReleasedAtDeadline{false};
    // Milliseconds since the epoch; 0 means that no deadline is set.
    std::atomic<qint64> FHeldUntil{0};
    std::atomic<TWmsServe> FCaps{TWmsServe::Normal}, FMap{TWmsServe::Normal}, FFeatures{TWmsServe::Normal},
        FWfsDescriptions{TWmsServe::Normal};
    // Guards the four members below, which both threads use and which can't be atomic.
    QMutex FLock;
    QStringList FRequests;
    QByteArray FDocument, FWfsDocument;
    std::function<QImage(const QMap<QString, QString> &)> FPainter;
};

