// The light output tree written in the file's form: the same bytes as the DOM written by XMLDocumentBytes (the
// attributes in the file's order, the layout and the escapes), for elements written into it, DOM elements copied
// into it, elements of another tree written out into it, and parts that stand in a DOM document.
#include "foundation/uDOMUtils.h"
#include "foundation/uXmlNodes.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Builds the same content into a DOM document and into a light tree (through the one interface) and answers both
// texts: the DOM's through XMLDocumentBytes, the light one as the part of a DOM document that holds only its
// parent chain.
struct TBothTexts {
    QByteArray Dom, Light;
};

TBothTexts BothTexts(const std::function<void(const TXmlOut &Parent)> &Build)
{
    TBothTexts texts;
    {
        QDomDocument doc;
        QDomElement root = doc.createElement(QStringLiteral("Project"));
        doc.appendChild(root);
        QDomElement window = doc.createElement(QStringLiteral("MapWindow"));
        root.appendChild(window);
        QDomElement legend = doc.createElement(QStringLiteral("MapLegend"));
        window.appendChild(legend);
        Build(TXmlOut(legend));
        texts.Dom = XMLDocumentBytes(doc, 1);
    }
    {
        QDomDocument doc;
        QDomElement root = doc.createElement(QStringLiteral("Project"));
        doc.appendChild(root);
        QDomElement window = doc.createElement(QStringLiteral("MapWindow"));
        root.appendChild(window);
        TXmlSplices splices(1);
        const TXmlOut legend = splices.Add(window, QStringLiteral("MapLegend"));
        Build(legend);
        texts.Light = XMLDocumentBytes(doc, 1, &splices);
    }
    return texts;
}

// Values that the file's text has to escape, or to carry as they are.
const QString kAwkward[] = {
    QStringLiteral("plain"),
    QString(),
    QStringLiteral("a < b && c > d"),
    QStringLiteral("quote \" and apostrophe '"),
    QStringLiteral("line\nbreak\ttab\rreturn"),
    QStringLiteral(u"P\u0159\u00ed\u0161ern\u00ed \u20ac"),
    QString::fromUtf8("\xF0\x9F\x97\xBA map"),
    QStringLiteral("]]> end"),
    QStringLiteral("]]]>> x]> ]]>]]>"),
    QStringLiteral("\r\n\t<&\"> all"),
    QStringLiteral("control \x01 char"),
    QString(QChar(0xD800)) + QStringLiteral(" lone surrogate"),
};

} // namespace

TEST(XmlOutTest, ElementsWrittenIntoTheLightTreeGiveTheDomsBytes)
{
    const TBothTexts texts = BothTexts([](const TXmlOut &legend) {
        // Attributes set in an order unlike the file's, listed ones and others that follow by name.
        legend.setAttribute(QStringLiteral("Visible_LT"), QString());
        legend.setAttribute(QStringLiteral("zExtra"), QStringLiteral("1"));
        legend.setAttribute(QStringLiteral("CurrentDock"), QStringLiteral("3"));
        legend.setAttribute(QStringLiteral("Width"), QStringLiteral("120"));
        legend.setAttribute(QStringLiteral("aExtra"), QStringLiteral("2"));
        int n = 0;
        for (const QString &value : kAwkward) {
            const TXmlOut item = legend.createElement(QStringLiteral("MapLegendItem"));
            legend.appendChild(item);
            item.setAttribute(QStringLiteral("Type"), QString::number(n));
            item.setAttribute(QStringLiteral("Description"), value);
            item.setAttribute(QStringLiteral("Data"), QStringLiteral("T%1").arg(n));
            item.setAttribute(QStringLiteral("Parent"), QStringLiteral("db"));
            const TXmlOut entry = item.createElement(QStringLiteral("ViewEntry"));
            item.appendChild(entry);
            AppendVariantElement(entry, QStringLiteral("Name"), OleVariant(value));
            AppendVariantElement(entry, QStringLiteral("Width"), OleVariant(2.5));
            AppendVariantElement(entry, QStringLiteral("Shown"), OleVariant(true));
            // A reference: a typed element that holds its text too, set again afterwards.
            const TXmlOut reference = AppendVariantElement(entry, QStringLiteral("ColorTrf"), OleVariant(value));
            reference.setText(value);
            reference.setAttribute(QStringLiteral("dtv"), QStringLiteral("8"));
            if (!value.isEmpty())
                reference.setText(value + QStringLiteral("!"));
            // An empty element, and one removed again.
            const TXmlOut empty = item.createElement(QStringLiteral("Select"));
            item.appendChild(empty);
            const TXmlOut gone = item.createElement(QStringLiteral("Gone"));
            item.appendChild(gone);
            item.removeChild(gone);
            ++n;
        }
    });
    EXPECT_FALSE(texts.Dom.isEmpty());
    EXPECT_EQ(texts.Light.toStdString(), texts.Dom.toStdString());
}

TEST(XmlOutTest, CopiedDomElementsAndElementsWrittenOutKeepTheirBytes)
{
    // A stored element as read from a file: comments, character data, mixed text and attributes of any name.
    QDomDocument stored;
    ASSERT_TRUE(stored.setContent(QByteArrayLiteral(
        "<MapLegendItem Zeta=\"1\" Data=\"t\" Parent=\"db\" Type=\"2\" Description=\"a &amp; b\">"
        "<!-- a note --><ViewEntry><Kind dtv=\"3\" Value=\"1\"/><Future Unknown=\"x\" dtv=\"17\" Value=\"?\">"
        "<Deeper A=\"&lt;\">text &gt; here</Deeper></Future><![CDATA[raw <data>]]></ViewEntry>"
        "<Select/></MapLegendItem>")));
    const QDomElement item = stored.documentElement();
    const TBothTexts texts = BothTexts([&](const TXmlOut &legend) {
        legend.appendDom(item);
        // A layer written into a tree of its own and written out into the legend at once.
        if (legend.isLight()) {
            TXmlOutDocument scratch;
            const TXmlOut holder = scratch.CreateElement(QStringLiteral("MapLegend"));
            const TXmlOut layer = holder.createElement(QStringLiteral("MapLegendItem"));
            holder.appendChild(layer);
            layer.setAttribute(QStringLiteral("Type"), QStringLiteral("1"));
            layer.setAttribute(QStringLiteral("Data"), QStringLiteral("x\ny"));
            AppendVariantElement(layer, QStringLiteral("Kind"), OleVariant(qint32(4)));
            EXPECT_TRUE(legend.appendWritten(layer));
        } else {
            const TXmlOut layer = legend.createElement(QStringLiteral("MapLegendItem"));
            legend.appendChild(layer);
            layer.setAttribute(QStringLiteral("Data"), QStringLiteral("x\ny"));
            layer.setAttribute(QStringLiteral("Type"), QStringLiteral("1"));
            AppendVariantElement(layer, QStringLiteral("Kind"), OleVariant(qint32(4)));
        }
        legend.setAttribute(QStringLiteral("CurrentDock"), QStringLiteral("0"));
    });
    EXPECT_EQ(texts.Light.toStdString(), texts.Dom.toStdString());
    EXPECT_TRUE(texts.Light.contains("<!-- a note -->"));
    EXPECT_TRUE(texts.Light.contains("<![CDATA[raw <data>]]>"));
}

TEST(XmlOutTest, PartsStandWhereTheyWereAddedAndOtherInstructionsStay)
{
    QDomDocument doc;
    QDomElement root = doc.createElement(QStringLiteral("Project"));
    doc.appendChild(root);
    TXmlSplices splices(1);
    QDomElement windows = doc.createElement(QStringLiteral("MapWindows"));
    root.appendChild(windows);
    for (int i = 0; i < 2; ++i) {
        QDomElement window = doc.createElement(QStringLiteral("MapWindow"));
        windows.appendChild(window);
        window.setAttribute(QStringLiteral("ID"), QString::number(i));
        window.appendChild(doc.createElement(QStringLiteral("Position")));
        const TXmlOut legend = splices.Add(window, QStringLiteral("MapLegend"));
        legend.setAttribute(QStringLiteral("CurrentDock"), QString::number(i));
        window.appendChild(doc.createElement(QStringLiteral("PreviewWindow")));
    }
    // An instruction of another target is text of the file like any other.
    root.appendChild(doc.createProcessingInstruction(QStringLiteral("other"), QStringLiteral("1")));
    const QByteArray text = XMLDocumentBytes(doc, 1, &splices);
    EXPECT_EQ(text.toStdString(), "<Project>\n"
                                  " <MapWindows>\n"
                                  "  <MapWindow ID=\"0\">\n"
                                  "   <Position/>\n"
                                  "   <MapLegend CurrentDock=\"0\"/>\n"
                                  "   <PreviewWindow/>\n"
                                  "  </MapWindow>\n"
                                  "  <MapWindow ID=\"1\">\n"
                                  "   <Position/>\n"
                                  "   <MapLegend CurrentDock=\"1\"/>\n"
                                  "   <PreviewWindow/>\n"
                                  "  </MapWindow>\n"
                                  " </MapWindows>\n"
                                  "<?other 1?>\n"
                                  "</Project>\n");
    // Without the parts the instructions are written as they stand.
    EXPECT_TRUE(XMLDocumentBytes(doc, 1).contains("<?mirel-light 0?>"));
}

// Siblings with the same attributes, some with an order of their own and some without (the order of any child of
// their parent): each is written in its own order, however they follow one another.
TEST(XmlOutTest, SiblingsWithTheSameAttributesKeepEachTheirOwnOrder)
{
    const QString names[] = {QStringLiteral("First"), QStringLiteral("MapLegendItem"), QStringLiteral("Second"),
                             QStringLiteral("Third"), QStringLiteral("MapLegendItem"), QStringLiteral("MapLegendItem"),
                             QStringLiteral("Fourth")};
    const TBothTexts texts = BothTexts([&names](const TXmlOut &legend) {
        for (const QString &name : names) {
            const TXmlOut e = legend.createElement(name);
            legend.appendChild(e);
            for (const char *attribute : {"Type", "Description", "Data", "Parent"})
                e.setAttribute(QLatin1String(attribute), QLatin1String(attribute).toString().toLower());
        }
    });
    EXPECT_EQ(texts.Light.toStdString(), texts.Dom.toStdString());
    // The two kinds are written in different orders (else the case would show nothing).
    const auto attributesOf = [&texts](const char *Name) {
        const qsizetype at = texts.Dom.indexOf(QByteArray("<") + Name + ' ');
        return at < 0 ? QByteArray() : texts.Dom.mid(at + qsizetype(qstrlen(Name)) + 1,
                                                     texts.Dom.indexOf('>', at) - at - qsizetype(qstrlen(Name)) - 1);
    };
    EXPECT_NE(attributesOf("First"), attributesOf("MapLegendItem"));
    EXPECT_EQ(attributesOf("First"), attributesOf("Fourth"));
}
