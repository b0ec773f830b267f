// The answers of a WFS server: any bytes as its capabilities, its DescribeFeatureType schema or its GetFeature
// collection, read as the program reads a WFS server: the data manager's entry of the WFS provider connects to the
// address (the server's feature types become its tables), and each table is read as the map and the attribute grid
// read it (a reader over the data source object: extent, count, every feature's geometry and values; the data set
// of the attribute grid). The input is one of the three answers, the other two the answers of a small sound server
// (one feature type, two points). Whatever comes, a failure is an Exception with its reason and nothing is read past
// it. The answer comes in where the network's reply does (GDAL's HTTP layer), without a server and its round trips;
// the WFS tests read a server on the loopback.
#include "fuzz/uFuzzTarget.h"
#include "outside/uMRCoClasses.h"
#include "outside/uMRDataMgr.h"
#include "outside/uOgrSource.h"

#include <cpl_conv.h>
#include <cpl_http.h>
#include <cpl_vsi.h>
#include <ogr_geometry.h>

#include <cmath>
#include <cstring>

namespace wfsanswer_fuzz {

const QString Address = QStringLiteral("http://127.0.0.1:9/wfs?");
bool Answering = false;

enum TAsked { Capabilities, Schema, Features, Other };

// The input's place among the answers and its bytes; the requests asked.
TAsked FuzzedAnswer = Capabilities;
QByteArray Fuzzed;
int Requests = 0;

QByteArray SoundCapabilities()
{
    return R"(<?xml version="1.0"?>
<wfs:WFS_Capabilities version="1.1.0" xmlns:wfs="http://www.opengis.net/wfs" xmlns:ows="http://www.opengis.net/ows">
<FeatureTypeList><FeatureType xmlns:t="http://example.org/t"><Name>t:towns</Name><Title>Towns</Title>
<DefaultSRS>urn:ogc:def:crs:EPSG::4326</DefaultSRS><ows:WGS84BoundingBox><ows:LowerCorner>14 49</ows:LowerCorner>
<ows:UpperCorner>17 51</ows:UpperCorner></ows:WGS84BoundingBox></FeatureType></FeatureTypeList></wfs:WFS_Capabilities>)";
}

QByteArray SoundSchema()
{
    return R"(<?xml version="1.0"?>
<xsd:schema xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:gml="http://www.opengis.net/gml"
 xmlns:t="http://example.org/t" targetNamespace="http://example.org/t" elementFormDefault="qualified">
<xsd:complexType name="townsType"><xsd:complexContent><xsd:extension base="gml:AbstractFeatureType"><xsd:sequence>
<xsd:element name="NAME" type="xsd:string"/><xsd:element name="geom" type="gml:PointPropertyType"/>
</xsd:sequence></xsd:extension></xsd:complexContent></xsd:complexType>
<xsd:element name="towns" type="t:townsType" substitutionGroup="gml:_Feature"/></xsd:schema>)";
}

QByteArray SoundFeatures()
{
    return R"(<?xml version="1.0"?>
<wfs:FeatureCollection xmlns:wfs="http://www.opengis.net/wfs" xmlns:gml="http://www.opengis.net/gml"
 xmlns:t="http://example.org/t" numberOfFeatures="2">
<gml:featureMember><t:towns gml:id="towns.1"><t:NAME>Praha</t:NAME><t:geom><gml:Point srsName="urn:ogc:def:crs:EPSG::4326">
<gml:pos>50.09 14.42</gml:pos></gml:Point></t:geom></t:towns></gml:featureMember>
<gml:featureMember><t:towns gml:id="towns.2"><t:NAME>Brno</t:NAME><t:geom><gml:Point srsName="urn:ogc:def:crs:EPSG::4326">
<gml:pos>49.2 16.61</gml:pos></gml:Point></t:geom></t:towns></gml:featureMember></wfs:FeatureCollection>)";
}

TAsked AskedFor(const QByteArray &Url)
{
    const QByteArray lower = Url.toLower();
    if (lower.contains("request=getcapabilities"))
        return Capabilities;
    if (lower.contains("request=describefeaturetype"))
        return Schema;
    if (lower.contains("request=getfeature"))
        return Features;
    return Other;
}

// The server's side of GDAL's HTTP layer: the answer to each request as a transfer hands it over, within the size
// the fetch allows; a request of anything else (a schema named in a document, say) finds nothing.
CPLHTTPResult *AnswerRequest(const char *Url, CSLConstList Options, GDALProgressFunc, void *, CPLHTTPFetchWriteFunc,
                             void *, void *)
{
    auto *result = static_cast<CPLHTTPResult *>(CPLCalloc(1, sizeof(CPLHTTPResult)));
    if (CSLFetchNameValue(Options, "CLOSE_PERSISTENT"))
        return result;
    ++Requests;
    const TAsked asked = AskedFor(QByteArray(Url));
    QByteArray answer;
    if (asked == FuzzedAnswer)
        answer = Fuzzed;
    else if (asked == Capabilities)
        answer = SoundCapabilities();
    else if (asked == Schema)
        answer = SoundSchema();
    else if (asked == Features)
        answer = SoundFeatures();
    if (asked == Other) {
        result->nStatus = 404;
        result->pszErrBuf = CPLStrdup("HTTP error code : 404");
        return result;
    }
    result->pszContentType = CPLStrdup(asked == Schema ? "text/xml; subtype=gml/3.1.1" : "text/xml");
    qsizetype size = answer.size();
    if (const char *limit = CSLFetchNameValue(Options, "MAX_FILE_SIZE"); limit && size > QByteArray(limit).toLongLong()) {
        size = QByteArray(limit).toLongLong();
        result->pszErrBuf = CPLStrdup("Maximum file size reached");
    }
    if (size > 0) {
        result->pabyData = static_cast<GByte *>(CPLMalloc(size_t(size) + 1));
        memcpy(result->pabyData, answer.constData(), size_t(size));
        result->pabyData[size] = 0;
        result->nDataLen = int(size);
        result->nDataAlloc = int(size) + 1;
    }
    return result;
}

void Setup()
{
    InitGdal();
    // For every thread: a source may be scanned on a thread of its own.
    CPLHTTPSetFetchCallback(AnswerRequest, nullptr);
    Answering = true;
}

void Teardown()
{
    if (std::exchange(Answering, false))
        CPLHTTPSetFetchCallback(nullptr, nullptr);
}

// Reads a table as the map and the attribute grid do; the rows the attribute grid read (-1: its read failed, an
// Exception with its reason).
qint64 ReadTable(const ComPtr<ITSimpleFeatureEntry> &Entry, const ComPtr<ITSimpleFeatureTable> &Table)
{
    FUZZ_CHECK(!Table->name().isEmpty());
    const ComPtr<IMRFeatureSource> source = Entry->dataSource().query<IMRFeatureSource>();
    if (source) {
        try {
            const ComPtr<IMRFeatureReader> reader = source->openReader(Table->tableID());
            FUZZ_CHECK(reader);
            double h1 = 0, v1 = 0, h2 = 0, v2 = 0;
            if (reader->extent(h1, v1, h2, v2))
                FUZZ_CHECK(!(h1 > h2) && !(v1 > v2));
            const qint64 count = reader->featureCount();
            FUZZ_CHECK(count >= -1);
            const QStringList columns = reader->columns();
            reader->reset();
            qint64 read = 0;
            while (reader->next() && read < 100000) {
                ++read;
                if (const OGRGeometry *geometry = reader->geometry())
                    (void)geometry->IsEmpty();
                for (const QString &column : columns)
                    (void)reader->value(column);
            }
        } catch (const Exception &e) {
            FUZZ_CHECK(!e.Message().isEmpty());
        }
    }
    const ComPtr<ITDataSet> ds = CoTDataSet::Create();
    try {
        ds->open(Table);
        const qint32 fields = ds->fieldCount();
        FUZZ_CHECK(fields >= 0);
        qint64 rows = 0;
        for (bool more = ds->first(); more && rows < 100000; more = ds->next()) {
            ++rows;
            FUZZ_CHECK(ds->recordNumber() == rows);
            for (qint32 i = 0; i < fields; ++i)
                (void)ds->asText(ds->field(i).Name);
        }
        ds->close();
        return rows;
    } catch (const Exception &e) {
        FUZZ_CHECK(!e.Message().isEmpty());
    }
    return -1;
}

void Run(const QByteArray &Input)
{
    if (Input.isEmpty() || Input.size() > 1 << 20)
        return;
    // The first byte chooses the answer the rest of the input is.
    FuzzedAnswer = TAsked(quint8(Input[0]) % 3);
    Fuzzed = Input.mid(1);
    Requests = 0;
    // The sound server's own answer reads as its two towns.
    const bool sound = Fuzzed == (FuzzedAnswer == Capabilities ? SoundCapabilities()
                                  : FuzzedAnswer == Schema    ? SoundSchema()
                                                              : SoundFeatures());
    const ComPtr<ITSimpleFeatureEntry> wfs = CoTSimpleFeatureEntry::Create();
    wfs->setProvider(PROVIDER_WFS);
    wfs->setItemPath(Address);
    TFuzzModalHandler dialogs;
    IModalHandler *previous = SetModalHandler(&dialogs);
    try {
        wfs->connect(1);
    } catch (const Exception &e) {
        FUZZ_CHECK(!e.Message().isEmpty());
    }
    FUZZ_CHECK(!sound || wfs->connected());
    if (wfs->connected()) {
        FUZZ_CHECK(Requests >= 1);
        const ComPtr<ITSimpleFeatureTables> tables = wfs->tables();
        FUZZ_CHECK(!sound || (tables && tables->count() == 1));
        for (qint32 i = 0; tables && i < tables->count() && i < 8; ++i)
            if (const ComPtr<ITSimpleFeatureTable> table = tables->item(i)) {
                const qint64 rows = ReadTable(wfs, table);
                FUZZ_CHECK(!sound || rows == 2);
            }
        try {
            wfs->disconnect();
        } catch (const Exception &e) {
            FUZZ_CHECK(!e.Message().isEmpty());
        }
    }
    SetModalHandler(previous);
}

} // namespace wfsanswer_fuzz

extern const TFuzzTarget FuzzWfsAnswer{"wfsanswer", wfsanswer_fuzz::Setup, wfsanswer_fuzz::Run, wfsanswer_fuzz::Teardown};
