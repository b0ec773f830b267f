// The one-pass reader of large files: the DOM part reads as QDomDocument does, the light sections hold what their
// readers look at, and a text the DOM refuses is refused with the DOM's reason, line and column.
#include "foundation/uXmlNodes.h"
#include "outside/uXMLRead.h"

#include <gtest/gtest.h>

#include <QDomDocument>
#include <QTextStream>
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
