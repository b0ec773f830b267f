// What the readers tell about a source: GDAL's reasons without the place in its code and a server's exception
// report as its text; connection texts and addresses shown without their passwords; the DGN version told by a
// file's first bytes.
#include "outside/uOgrSource.h"
#include "support/TestEnvironment.h"

#include <cpl_error.h>

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(SourceMessages, GdalsReasonWithoutThePlaceInItsCodeAndAServersReportAsItsText)
{
    const struct {
        const char *Raised, *Told;
    } cases[] = {
        {"./ogr/ogrsf_frmts/dxf/ogrdxflayer.cpp, 3367: Unexpected end of file", "Unexpected end of file"},
        {"/build/gdal/ogr/ogrsf_frmts/gml/gmlreader.cpp(412): unclosed token", "unclosed token"},
        {"XML parsing of GML file failed : unclosed token at line 19, column 21",
         "XML parsing of GML file failed : unclosed token at line 19, column 21"},
        {"Error returned by server : <?xml version=\"1.0\"?><ows:ExceptionReport version=\"1.1.0\"><ows:Exception "
         "exceptionCode=\"InvalidParameterValue\"><ows:ExceptionText>Unknown type &quot;t:roads&quot;</ows:ExceptionText>"
         "</ows:Exception></ows:ExceptionReport>",
         "Error returned by server: Unknown type \"t:roads\""},
        {"<ServiceExceptionReport><ServiceException code=\"x\">\n  Layer not found\n</ServiceException></ServiceExceptionReport>",
         "Layer not found"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Raised);
        TQuietGdal quiet;
        CPLError(CE_Failure, CPLE_AppDefined, "%s", c.Raised);
        EXPECT_EQ(TQuietGdal::Message(), QString::fromUtf8(c.Told));
    }
}

TEST(SourceMessages, PasswordsAreLeftOutOfWhatIsShown)
{
    const struct {
        const char *Given, *Shown;
    } cases[] = {
        {"PG:host=db dbname=gis user=anna password=Tajne", "PG:host=db dbname=gis user=anna"},
        {"PG:host=db password='a b\\'c' dbname=gis", "PG:host=db dbname=gis"},
        {"addMapInfoFolder - Path:PG:dbname=gis password=x7", "addMapInfoFolder - Path:PG:dbname=gis"},
        {"https://anna:p%40ss@example.org/wfs?x=1", "https://anna@example.org/wfs?x=1"},
        {"addWFSData - URL: http://bob:secret@127.0.0.1:9/wfs", "addWFSData - URL: http://bob@127.0.0.1:9/wfs"},
        {"/data/password=1/roads.shp", "/data/password=1/roads.shp"},
        {"http://anna@example.org/wfs", "http://anna@example.org/wfs"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(WithoutPassword(QString::fromUtf8(c.Given)), QString::fromUtf8(c.Shown)) << c.Given;

    // GDAL's reason keeps the server's words and loses the secret the open path held.
    TSourceAccess access;
    access.OpenPath = QStringLiteral("PG:host=db dbname=gis password='Tajne-77'");
    access.DisplayPath = QStringLiteral("PG:host=db dbname=gis");
    access.Password = QStringLiteral("Tajne-77");
    EXPECT_EQ(WithoutSecret(QStringLiteral("PG:host=db dbname=gis password='Tajne-77': FATAL: password authentication "
                                           "failed for user \"anna\" (Tajne-77)"),
                            access),
              QStringLiteral("PG:host=db dbname=gis: FATAL: password authentication failed for user \"anna\" (***)"));
}

TEST(SourceMessages, DgnVersionByTheFirstBytes)
{
    QTemporaryDir dir(TestTempFolder() + QStringLiteral("/dgn-version-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    const struct {
        const char *Name;
        QByteArray Head;
        qint32 Version;
    } cases[] = {
        {"2D design file", QByteArray("\x08\x09\xFE\x02", 4) + QByteArray(1532, '\0'), 7},
        {"3D design file", QByteArray("\xC8\x09\xFE\x02", 4) + QByteArray(1532, '\0'), 7},
        {"compound file", QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(504, '\0'), 8},
        {"another header element", QByteArray("\x48\x09\xFE\x02", 4) + QByteArray(60, '\0'), 0},
        {"text", QByteArray("LINE 0 0 10 10\n"), 0},
        {"empty", QByteArray(), 0},
    };
    for (const auto &c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.Name) + QStringLiteral(".dgn"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.Head);
        f.close();
        EXPECT_EQ(DgnFileVersion(path), c.Version) << c.Name;
    }
    EXPECT_EQ(DgnFileVersion(dir.filePath(QStringLiteral("missing.dgn"))), 0);
}
