/*
 * Exercises the XML normalizer on real files: layout of the rewritten document, refusal of bad or
 * over-deep input, and preservation of an eight-bit encoding. Each test writes its input bytes
 * into its own temporary directory, passes paths to Normalize, then reads the raw bytes back, so
 * differences in spacing, line ends or encoding show up. Failures are expected as EOleError, after
 * which the target must still hold its former bytes. Tests that count or list the directory depend
 * on nothing else having been written there.
 */
#include "outside/uMRCoClasses.h"
#include "outside/uXMLNormalize.h"
#include "outside/uXMLRead.h"
#include "platform/uCodePage.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
class XMLNormalize : public testing::Test {
protected:
    std::unique_ptr<QTemporaryDir> FDir =
        std::make_unique<QTemporaryDir>(TestTempFolder() + QStringLiteral("/xmlnorm-XXXXXX"));
    ComPtr<IXMLNormalize> FNorm = CoXMLNormalize::Create();

    // The QFile is closed by its destructor on return, so the bytes are on disk before the caller
    // uses the path. Writing an existing name replaces its content.
    QString Write(const char *name, const QByteArray &bytes)
    {
        const QString path = FDir->filePath(QString::fromLatin1(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    static QByteArray Read(const QString &path)
    {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }
    // Hidden files are listed too, so a leftover temporary file with a dot name would also be
    // noticed.
    QStringList Files() const { return QDir(FDir->path()).entryList(QDir::Files | QDir::Hidden); }
};
} // namespace

TEST_F(XMLNormalize, RewritesInPlaceWithStableIndentation)
{
    const QString path = Write("lib.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                          "<!-- library -->\n"
                                          "<SymbolLibrary Name=\"Std\"   Version=\"2\"><Symbols>\n\n"
                                          "      <Symbol ID=\"1\" Name=\"a &amp; b\"><Caption>  Road  </Caption><Data><![CDATA[x<y]]></Data></Symbol>\n"
                                          "<Symbol ID=\"2\"/></Symbols>\n<?keep this?></SymbolLibrary>");
    // Starts at a nonzero value so that the check for 0 proves Normalize sets it.
    qint32 ignored = 5;
    FNorm->Normalize(path, path, ignored);
    EXPECT_EQ(ignored, 0);
    // Whitespace between elements gives way to two spaces per level, while the padding inside
    // Caption, the CDATA section and the escaped ampersand must survive unchanged.
    const QByteArray expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                "<!-- library -->\n"
                                "<SymbolLibrary Name=\"Std\" Version=\"2\">\n"
                                "  <Symbols>\n"
                                "    <Symbol ID=\"1\" Name=\"a &amp; b\">\n"
                                "      <Caption>  Road  </Caption>\n"
                                "      <Data><![CDATA[x<y]]></Data>\n"
                                "    </Symbol>\n"
                                "    <Symbol ID=\"2\"/>\n"
                                "  </Symbols>\n"
                                "  <?keep this?>\n"
                                "</SymbolLibrary>\n";
    EXPECT_EQ(Read(path), expected);
    // Normalising the result again changes nothing, and no temporary file is left behind.
    FNorm->Normalize(path, path, ignored);
    EXPECT_EQ(Read(path), expected);
    EXPECT_EQ(Files(), QStringList{QStringLiteral("lib.xml")});
}

TEST_F(XMLNormalize, TruncatedOrMissingInputFailsAndLeavesTheFileAlone)
{
    const QByteArray truncated = "<?xml version=\"1.0\"?>\n<SymbolLibrary><Symbols><Symbol ID=\"1\"";
    const QString path = Write("broken.xml", truncated);
    qint32 ignored = 0;
    try {
        FNorm->Normalize(path, path, ignored);
        FAIL() << "no error";
    } catch (const EOleError &e) {
        EXPECT_TRUE(e.Message().contains(path));
        EXPECT_TRUE(e.Message().contains(QStringLiteral("line 2")));
        EXPECT_TRUE(FAILED(e.ErrorCode()));
    }
    EXPECT_EQ(Read(path), truncated);
    // A valid file serves as the target of the next three failing calls, to show that a bad source
    // doesn't cost an existing target its content.
    const QString other = Write("other.xml", "<a/>");
    EXPECT_THROW(FNorm->Normalize(path, other, ignored), EOleError);
    EXPECT_EQ(Read(other), QByteArray("<a/>"));
    EXPECT_THROW(FNorm->Normalize(FDir->filePath(QStringLiteral("none.xml")), other, ignored), EOleError);
    EXPECT_THROW(FNorm->Normalize(Write("empty.xml", ""), other, ignored), EOleError);
    // Broken, other and empty remain; the missing source must not have been created, nor a
    // temporary file left.
    EXPECT_EQ(Files().size(), 3);
}

TEST_F(XMLNormalize, ADocumentNestedTooDeeplyIsRefusedAndLeftAlone)
{
    // The depth counts elements: nested(2) gives <a><a></a></a>.
    const auto nested = [](int depth) { return QByteArray("<a>").repeated(depth) + QByteArray("</a>").repeated(depth); };
    qint32 ignored = 0;
    // The limit itself is still accepted; the loop below starts one level above it.
    const QString fits = Write("fits.xml", nested(MaxXMLDepth));
    FNorm->Normalize(fits, fits, ignored);
    QDomDocument doc;
    EXPECT_TRUE(doc.setContent(Read(fits)));

    // 200,000 levels: refused at once, with the reason, and the file stays as it was.
    for (const int depth : {MaxXMLDepth + 1, 200000}) {
        const QByteArray deep = nested(depth);
        const QString path = Write("deep.xml", deep);
        try {
            FNorm->Normalize(path, path, ignored);
            FAIL() << "no error at depth " << depth;
        } catch (const EOleError &e) {
            EXPECT_TRUE(e.Message().contains(path));
            EXPECT_TRUE(e.Message().contains(XMLTooDeepReason())) << e.Message().toStdString();
        }
        EXPECT_EQ(Read(path), deep);
    }
}

TEST_F(XMLNormalize, KeepsAnEightBitEncodingAndWritesToAnotherPath)
{
    // "Řeka" and a character the code page lacks (given as a reference).
    QByteArray input = "<?xml version=\"1.0\" encoding=\"windows-1250\"?><Lib Name=\"";
    // Appended as code page bytes, since a plain literal would not carry them: the first letter is
    // the single byte 0xD8 here but two bytes in UTF-8.
    input += ToCodePage(QStringLiteral("\u0158eka"), 1250);
    input += "\"><T>&#x263A;</T></Lib>";
    const QString in = Write("in.xml", input);
    const QString out = FDir->filePath(QStringLiteral("out.xml"));
    qint32 ignored = 0;
    FNorm->Normalize(in, out, ignored);
    EXPECT_EQ(Read(in), input);
    const QByteArray written = Read(out);
    EXPECT_TRUE(written.startsWith("<?xml version=\"1.0\" encoding=\"windows-1250\"?>\n<Lib"));
    EXPECT_TRUE(written.contains(ToCodePage(QStringLiteral("\u0158eka"), 1250)));
    // The reference comes back in decimal: hexadecimal 263A is 9786.
    EXPECT_TRUE(written.contains("<T>&#9786;</T>"));
    // Still well-formed and read back with the same content.
    QDomDocument doc;
    // Decoded to a string first, so the parser does not have to support the declared code page.
    ASSERT_TRUE(bool(doc.setContent(FromCodePage(written, 1250))));
    EXPECT_EQ(doc.documentElement().attribute(QStringLiteral("Name")), QStringLiteral("\u0158eka"));
    EXPECT_EQ(doc.documentElement().firstChildElement().text(), QStringLiteral("\u263A"));
}
