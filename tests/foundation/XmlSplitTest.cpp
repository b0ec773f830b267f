// The one-pass reader of large files: the DOM part reads as QDomDocument does, the light sections hold what their
// readers look at, and a text the DOM refuses is refused with the DOM's reason, line and column.
#include "foundation/uXmlNodes.h"
#include "outside/uXMLRead.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDomDocument>
#include <QTextStream>
#include <functional>
#include <memory>

namespace {

QString ElementText(const QDomElement &Element)
{
    QString text;
    QTextStream out(&text);
    Element.save(out, 0);
    return text;
}

QDomDocument Dom(const QByteArray &Data)
{
    QDomDocument doc;
    EXPECT_TRUE(ReadXMLDocument(doc, Data)) << Data.constData();
    return doc;
}

// Every element, attribute and first text of a light tree, in order.
void DumpLight(const TXmlNode &Node, QStringList &Out)
{
    Out << QStringLiteral("<") + Node.nodeName() + QStringLiteral("> text=[") + Node.text(false) + QLatin1Char(']');
    QDomDocument copy;
    const QDomNamedNodeMap attributes = Node.toDom(copy).attributes();
    for (int i = 0; i < attributes.count(); ++i)
        Out << QStringLiteral("  @") + attributes.item(i).nodeName() + QLatin1Char('=') + attributes.item(i).nodeValue()
                   + QLatin1Char('|') + Node.attribute(attributes.item(i).nodeName(), QStringLiteral("?"));
    for (TXmlNode c = Node.firstChild(); !c.isNull(); c = c.nextSibling())
        DumpLight(c, Out);
}

// Reads the text with the light sections read from the bytes (FromBytes) in up to Pieces pieces (0: as the program
// does), or through the stream reader; what was read, the DOM part and the light trees.
QStringList ReadSplit(const QByteArray &Data, const QStringList &Light, bool FromBytes, int Pieces, QString &Reason,
                      int &Line, int &Column)
{
    XmlSplitFromBytes = FromBytes;
    const TXmlSectionPieces before = XmlSectionPieces;
    if (Pieces > 0)
        XmlSectionPieces = {1, Pieces};
    TXmlSplitDocument split;
    const bool ok = ReadXmlSplit(Data, Light, split, &Reason, &Line, &Column);
    XmlSplitFromBytes = true;
    XmlSectionPieces = before;
    QStringList out{ok ? QStringLiteral("read") : QStringLiteral("refused")};
    out << ElementText(split.Dom.documentElement());
    for (const auto &light : split.Light)
        DumpLight(light->DocumentElement(), out);
    return out;
}

} // namespace

TEST(XmlSplit, TheDomPartIsTheDomsAndEachLightSectionHoldsItsElements)
{
    const struct {
        const char *Name;
        QByteArray Data;
        QStringList Light;
    } cases[] = {
        {"comments, CDATA, instructions, entities and blanks",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- head -->\n<P a=\"1\" b=\"&amp;&lt;&#x17E;\">\n"
         " <A>text &amp; more<![CDATA[ <raw> ]]><!--c--><?pi data?>tail</A>\n <B x=\"y\"/>  <C>  </C>"
         "<D><![CDATA[  ]]></D>\n <E>\xC5\x99<F/>after</E></P>",
         {}},
        {"light sections among DOM ones, in the file's order",
         "<P><A k=\"v\">t<E f=\"1\"><G>deep</G></E><E/></A><B n=\"2\"/><A/><C><A inner=\"1\"/></C></P>",
         {"A", "B"}},
        {"only the document element", "<P/>", {"P"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TXmlSplitDocument split;
        ASSERT_TRUE(ReadXmlSplit(c.Data, c.Light, split));
        QDomDocument whole = Dom(c.Data);
        QDomDocument expected = whole.cloneNode(true).toDocument();
        // A light section stands in the DOM as an empty element with its attributes.
        QStringList lightTexts;
        const QDomElement root = expected.documentElement();
        for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
            if (!c.Light.contains(e.tagName()))
                continue;
            lightTexts << ElementText(e);
            while (!e.firstChild().isNull())
                e.removeChild(e.firstChild());
        }
        EXPECT_EQ(ElementText(split.Dom.documentElement()), ElementText(root));
        ASSERT_EQ(int(split.Light.size()), int(lightTexts.size()));
        for (size_t i = 0; i < split.Light.size(); ++i) {
            QDomDocument copy;
            EXPECT_EQ(ElementText(split.Light[i]->DocumentElement().toDom(copy)), lightTexts[int(i)]);
        }
    }
    // A copy can leave out the children of a name; a DOM node's copy is the node itself.
    TXmlSplitDocument split;
    ASSERT_TRUE(ReadXmlSplit("<P><A k=\"v\"><E f=\"1\"/><G/><E/></A></P>", {"A"}, split));
    QDomDocument copy;
    EXPECT_EQ(ElementText(split.Light[0]->DocumentElement().toDom(copy, "E")), "<A k=\"v\">\n<G/>\n</A>\n");
    const QDomDocument whole = Dom("<P><A/></P>");
    EXPECT_TRUE(TXmlNode(whole.documentElement()).toDom(copy) == whole.documentElement());
}

TEST(XmlSplit, ATextTheDomRefusesIsRefusedWithTheDomsReasonLineAndColumn)
{
    QByteArray deepInSection = "<P><A>" + QByteArray("<a>").repeated(MaxXMLDepth) + QByteArray("</a>").repeated(MaxXMLDepth) + "</A></P>";
    const struct {
        const char *Name;
        QByteArray Data;
    } cases[] = {
        {"end tag mismatch", "<P>\n <A>\n <B></A>\n</P>"},
        {"mismatch inside a light section", "<P>\n <A><B>\n</A></P>"},
        {"unclosed", "<P>\n <A>\n"},
        {"empty", ""},
        {"blanks only", "  \n "},
        {"two document elements", "<P/><Q/>"},
        {"text outside", "x<P/>"},
        {"attribute twice", "<P a=\"1\" a=\"2\"/>"},
        {"attribute twice in a light section", "<P><A a=\"1\" a=\"2\"/></P>"},
        {"undeclared entity", "<P><B>&nope;</B></P>"},
        {"nested too deep inside a light section", deepInSection},
        {"nested too deep", QByteArray("<a>").repeated(MaxXMLDepth + 1) + QByteArray("</a>").repeated(MaxXMLDepth + 1)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        QDomDocument doc;
        QString domReason, reason;
        int domLine = 0, domColumn = 0, line = 0, column = 0;
        ASSERT_FALSE(ReadXMLDocument(doc, c.Data, &domReason, &domLine, &domColumn));
        TXmlSplitDocument split;
        EXPECT_FALSE(ReadXmlSplit(c.Data, {"A"}, split, &reason, &line, &column));
        EXPECT_EQ(reason, domReason);
        EXPECT_EQ(line, domLine);
        EXPECT_EQ(column, domColumn);
        EXPECT_TRUE(split.Dom.isNull());
        EXPECT_TRUE(split.Light.empty());
    }
    // At the limit the text is read, in a light section too.
    QByteArray atLimit = "<P><A>" + QByteArray("<a>").repeated(MaxXMLDepth - 2) + QByteArray("</a>").repeated(MaxXMLDepth - 2) + "</A></P>";
    TXmlSplitDocument split;
    EXPECT_TRUE(ReadXmlSplit(atLimit, {"A"}, split));
    EXPECT_TRUE(ReadXMLDocument(*std::make_unique<QDomDocument>(), atLimit));
}

// The light sections read straight from the bytes give what the stream reader gives, for every form of text; a
// text that path does not read (another encoding, a document type, a fault) goes the stream reader's way with its
// reason, line and column.
TEST(XmlSplit, ReadingFromTheBytesGivesWhatTheStreamReaderGives)
{
    const QByteArray deep = QByteArray("<a>").repeated(MaxXMLDepth - 1) + QByteArray("</a>").repeated(MaxXMLDepth - 1);
    const QByteArray cases[] = {
        "<P><A k=\"v\" j='w' e=\"\">first<E f=\"1\">deep text</E>second<E/></A><C x=\"1\">c</C><B/><A/></P>",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- head -->\n<P>\n <A  k = \"v\"\n  l=\"w\" >\n  <E/>\n </A>\n</P>\n",
        "<?xml version='1.0' encoding='utf-8'?><P><A v=\"&lt;&gt;&amp;&quot;&apos;&#65;&#x17E;&#x1F600;\"/><A>x</A></P>",
        "<P><A v=\"&#10;&#9;&#13;&#32;\" w=\"a&#xA;b\"/></P>",
        "<P><A v=\"\xC5\xBE\xC4\x8D \xF0\x9F\x98\x80\">\xC5\x99\xC3\xA1" "d <E/></A></P>",
        "<P><A>a &amp; b<E/></A><A>  &#32;  <E/></A><A>line\r\nbreak</A><A>\r\n  <E>t</E>\r\n</A></P>",
        "<P><A><!-- c --><E>t</E><![CDATA[ raw ]]><?pi x?></A></P>",
        "<P><A v=\"tab\there\" w=\"line\nbreak\"/></P>",
        "<P><A><E x:y=\"1\"/><ns:E/></A></P>",
        "<P><A>text ]] > ok</A></P>",
        "<!DOCTYPE P [<!ENTITY e \"x\">]><P><A>&e;</A></P>",
        "<?xml version=\"1.0\" encoding=\"windows-1250\"?><P><A v=\"\xE8\"/></P>",
        "\xEF\xBB\xBF<P><A v=\"1\"/></P>",
        "<P><A>" + deep + "</A></P>",
        "<P><A>" + deep + "<a/></A></P>",
        // Faults, in a light section and beside one.
        "<P>\n <A><B>\n</A></P>",
        "<P><A a=\"1\" a=\"2\"/></P>",
        "<P><A a=\"1\"b=\"2\"/></P>",
        "<P><A a=\"<\"/></P>",
        "<P><A>&nope;</A></P>",
        "<P><A>&#0;</A></P>",
        "<P><A>&#xD800;</A></P>",
        "<P><A>text ]]> no</A></P>",
        "<P><A>\x01</A></P>",
        "<P><A v=\"\x01\"/></P>",
        "<P><A>\xC5</A></P>",
        "<P><A v=\"\xFF\"/></P>",
        "<P><A>\xEF\xBF\xBF</A></P>",
        "<P><A><E></A></P>",
        "<P><A><1E/></A></P>",
        "<P><A/><C></P>",
        "<P><A></P>",
        "<P><A>",
        "<P><A/></P><Q/>",
        "<P><A v=\"1/></P>",
        "<P><A><E/></A></P>trailing",
    };
    // The common forms are read from the bytes.
    for (int i : {0, 1, 2, 4}) {
        TXmlSplitDocument split;
        EXPECT_TRUE(ReadXmlSplitFast(cases[i], {"A", "B"}, split)) << cases[i].constData();
    }
    for (const QByteArray &data : cases) {
        SCOPED_TRACE(data.constData());
        QString slowReason, fastReason;
        int slowLine = 0, slowColumn = 0, fastLine = 0, fastColumn = 0;
        const QStringList slow = ReadSplit(data, {"A", "B"}, false, 0, slowReason, slowLine, slowColumn);
        // The whole text into one light tree: from the bytes where it can be, as through the stream reader.
        {
            TXmlDocument fromBytes, fromStream;
            QBuffer buffer;
            buffer.setData(data);
            buffer.open(QIODevice::ReadOnly);
            const bool read = fromStream.Parse(&buffer, data.size());
            EXPECT_EQ(fromBytes.Parse(data), read);
            if (read) {
                QStringList bytesTree, streamTree;
                DumpLight(fromBytes.DocumentElement(), bytesTree);
                DumpLight(fromStream.DocumentElement(), streamTree);
                EXPECT_EQ(bytesTree, streamTree);
            }
        }
        // From the bytes, and with each light section cut into pieces wherever markup begins.
        for (int pieces : {0, 2, 3, 8}) {
            SCOPED_TRACE(pieces);
            const QStringList fast = ReadSplit(data, {"A", "B"}, true, pieces, fastReason, fastLine, fastColumn);
            EXPECT_EQ(fast, slow);
            EXPECT_EQ(fastReason, slowReason);
            EXPECT_EQ(fastLine, slowLine);
            EXPECT_EQ(fastColumn, slowColumn);
        }
    }
}

// A large section is read in pieces on threads of their own and put together: the same tree for every cut, also
// where a cut falls between an element's texts, inside a value, at an end tag, or where the section holds an element
// of its own name (the first end tag of that name is then not its end).
TEST(XmlSplit, ASectionReadInPiecesIsTheTreeReadInOne)
{
    QByteArray section = "<A k=\"1\">lead";
    for (int i = 0; i < 120; ++i) {
        section += "<L n=\"" + QByteArray::number(i) + "\" v=\"a &amp; b &#x17E; \xC5\x99\">";
        section += i % 3 ? "<V m=\"1\"/>\n  <V m='2'>t" + QByteArray::number(i) + "</V>" : "first<W/>second";
        if (i % 7 == 0)
            section += "<D><D><D>deep</D></D>after</D>";
        if (i % 11 == 0)
            section += "<A inner=\"" + QByteArray::number(i) + "\"><A/></A>";
        section += "</L>\n";
    }
    section += "tail</A>";
    const QByteArray whole = "<P><B x=\"1\"/>" + section + "<C/><A last=\"1\"/></P>";
    QString reason;
    int line = 0, column = 0;
    const QStringList slow = ReadSplit(whole, {"A", "B"}, false, 0, reason, line, column);
    ASSERT_EQ(slow.first(), QStringLiteral("read"));
    for (int pieces = 1; pieces <= 12; ++pieces) {
        SCOPED_TRACE(pieces);
        EXPECT_EQ(ReadSplit(whole, {"A", "B"}, true, pieces, reason, line, column), slow);
    }
    // A section that holds no element of its own name is read in pieces and put together (not read again in one).
    QByteArray plain = section;
    plain.replace("<A inner", "<Q inner").replace("<A/></A>", "<Q/></Q>");
    const QByteArray other = "<P>" + plain + "</P>";
    const QStringList one = ReadSplit(other, {"A"}, false, 0, reason, line, column);
    for (int pieces : {2, 5, 8}) {
        const int joined = XmlSectionsJoined;
        EXPECT_EQ(ReadSplit(other, {"A"}, true, pieces, reason, line, column), one);
        EXPECT_EQ(XmlSectionsJoined, joined + 1) << pieces;
    }
}
