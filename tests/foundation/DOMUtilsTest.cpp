/*
 * Checks the XML helper functions on small documents held in memory: finding children and
 * attributes, turning numbers and variants into text and back, and writing a document with its
 * attributes in a set order. Parse makes a document from literal XML, while TDoc starts an empty
 * one and passes values to AppendVariantElement, so that a test can look at the element made and
 * read it back. Two tests repeat their checks under TCommaLocale, which changes the separators in
 * the shared FormatSettings for as long as it lives. Code under test must therefore neither depend
 * on those separators nor leave them changed.
 */
#include "foundation/uDOMUtils.h"
#include "outside/uComFactory.h"
#include "platform/uSysUtils.h"

#include <QDomDocument>
#include <QTextStream>
#include <gtest/gtest.h>

namespace {
// A locale with ',' as the decimal separator and '.' for thousands.
struct TCommaLocale {
    // Writes straight into the shared settings, so the comma is in force for all code that reads
    // them until this object is destroyed.
    TCommaLocale()
    {
        FormatSettings().DecimalSeparator = QLatin1Char(',');
        FormatSettings().ThousandSeparator = QLatin1Char('.');
    }
    // Calls the common reset instead of putting back values saved by the constructor, so these
    // objects are not made for nesting.
    ~TCommaLocale() { UseTestFormatSettings(); }
};

// A bad document is reported with EXPECT because ASSERT cannot be used in a function that returns
// a value; the caller goes on with whatever was parsed. The returned copy shares its node tree
// with the local document, so returning it is cheap.
QDomDocument Parse(const QString &xml)
{
    QDomDocument doc;
    EXPECT_TRUE(doc.setContent(xml)) << xml.toStdString();
    return doc;
}

// Doc and Root are handles to one node tree, so an element appended through Root is also part of
// Doc.
struct TDoc {
    QDomDocument Doc;
    QDomElement Root;
    TDoc()
    {
        // createElement only makes the node; it joins the tree with appendChild.
        Root = Doc.createElement(QStringLiteral("Root"));
        Doc.appendChild(Root);
    }
    // The element starts as a null handle and is filled through the reference parameter. An
    // exception from AppendVariantElement passes on to the test.
    QDomElement Append(const QString &name, const OleVariant &value)
    {
        QDomElement e;
        AppendVariantElement(Doc, Root, name, e, value);
        return e;
    }
};
} // namespace

TEST(KeyFlags, ConvertBetweenButtonsShiftStateAndFlags)
{
    EXPECT_EQ(MouseButtonToKeyFlags(Qt::LeftButton), 1);
    EXPECT_EQ(MouseButtonToKeyFlags(Qt::RightButton), 2);
    EXPECT_EQ(MouseButtonToKeyFlags(Qt::MiddleButton), 16);
    // This button has no flag of its own, so the result is the same 0 as for no button at all.
    EXPECT_EQ(MouseButtonToKeyFlags(Qt::BackButton), 0);
    // Shift counts 4 and the left button 1, which makes 5; Alt has no flag and drops out.
    EXPECT_EQ(ShiftStateToKeyFlags(Qt::ShiftModifier | Qt::AltModifier, Qt::LeftButton), 5);
    EXPECT_EQ(ShiftStateToKeyFlags(Qt::ControlModifier, Qt::RightButton | Qt::MiddleButton), 8 + 2 + 16);
    EXPECT_EQ(ShiftStateToKeyFlags(Qt::NoModifier), 0);
    // One button has to be picked when several flags are set: middle goes before right and right
    // before left, so 19 gives the middle button and 3 the right one. Left is also the answer for
    // 0, so it does not prove that a button was down.
    EXPECT_EQ(KeyFlagsToMouseButton(16 + 2 + 1), Qt::MiddleButton);
    EXPECT_EQ(KeyFlagsToMouseButton(2 + 1), Qt::RightButton);
    EXPECT_EQ(KeyFlagsToMouseButton(0), Qt::LeftButton);
    // Goes through each combination of the five flags, 0 to 31. For instance 13 (8 + 4 + 1) must
    // split into Ctrl, Shift and the left button and add up to 13 again; a lost or swapped bit
    // would show here.
    for (int flags = 0; flags < 32; ++flags) {
        Qt::KeyboardModifiers modifiers;
        Qt::MouseButtons buttons;
        KeyFlagsToShiftState(flags, modifiers, buttons);
        EXPECT_EQ(ShiftStateToKeyFlags(modifiers, buttons), flags);
    }
    NudgeMouseCursor(); // puts the cursor back where it was
}

TEST(DOMUtils, FindsChildrenAndAttributes)
{
    // Item and item differ only in case and the empty Item comes first, so a lookup that ignored
    // case would return the wrong element.
    const QDomDocument doc =
        Parse(QStringLiteral("<r a=\"1\" e=\"\"><Item/>text<!--c--><item k=\"v\">  x y \n</item>"
                             "<c><![CDATA[cdata]]>plain</c></r>"));
    const QDomElement r = doc.documentElement();
    EXPECT_TRUE(HasChildNode(r, QStringLiteral("item")));
    EXPECT_FALSE(HasChildNode(r, QStringLiteral("ITEM")));
    EXPECT_FALSE(HasChildNode(QDomNode(), QStringLiteral("item")));
    QDomNode child;
    FindChildNode(r, QStringLiteral("item"), child);
    EXPECT_EQ(GetAttributeText(child, QStringLiteral("k")), QStringLiteral("v"));
    // child still holds the element found above, so the null result shows that a failed lookup
    // clears its output instead of leaving the old node.
    FindChildNode(r, QStringLiteral("iTem"), child);
    EXPECT_TRUE(child.isNull());
    // In the DOM a text node carries the name #text, so the same lookup by name finds it too.
    EXPECT_EQ(FindChildNode(r, QStringLiteral("#text")).nodeValue(), QStringLiteral("text"));

    // Starts with a value that is neither the default nor an attribute's text, so that a call
    // which leaves the output alone is noticed.
    QString text = QStringLiteral("old");
    GetAttributeText(r, QStringLiteral("missing"), QString(), text);
    EXPECT_TRUE(text.isEmpty());
    GetAttributeText(r, QStringLiteral("missing"), QStringLiteral("def"), text);
    EXPECT_EQ(text, QStringLiteral("def"));
    // The default stands in for an absent attribute only; one that is there with an empty value
    // gives the empty text.
    GetAttributeText(r, QStringLiteral("e"), QStringLiteral("def"), text);
    EXPECT_EQ(text, QString()); // present but empty
    EXPECT_EQ(GetAttributeText(r, QStringLiteral("A"), QStringLiteral("def")), QStringLiteral("def"));
    EXPECT_EQ(GetAttributeText(QDomNode(), QStringLiteral("a"), QStringLiteral("def")), QStringLiteral("def"));
    // A text node has no attributes and is treated like an element without the one asked for.
    EXPECT_EQ(GetAttributeText(FindChildNode(r, QStringLiteral("#text")), QStringLiteral("a"), QStringLiteral("d")),
              QStringLiteral("d"));

    QDomAttr attr;
    GetAttributeNode(r, QStringLiteral("a"), attr);
    EXPECT_EQ(attr.value(), QStringLiteral("1"));
    // attr holds the attribute a from the call before and must become null on a miss.
    GetAttributeNode(r, QStringLiteral("none"), attr);
    EXPECT_TRUE(attr.isNull());

    const QDomNode item = FindChildNode(r, QStringLiteral("item"));
    // The flag chooses trimming: without it the text comes as stored, with it the blanks and the
    // line break at both ends go while the blank between x and y stays.
    EXPECT_EQ(GetNodeText(item, false), QStringLiteral("  x y \n"));
    EXPECT_EQ(GetNodeText(item, true), QStringLiteral("x y"));
    EXPECT_EQ(GetNodeText(FindChildNode(r, QStringLiteral("c")), false), QStringLiteral("plain")); // not the CDATA
    EXPECT_EQ(GetNodeText(FindChildNode(r, QStringLiteral("Item")), false), QString());
    EXPECT_TRUE(IsNoneText(QStringLiteral("none")));
    EXPECT_FALSE(IsNoneText(QStringLiteral("None")));
}

TEST(DOMUtils, AttributeNumbersUseTheDotInAnyLocale)
{
    const QDomDocument doc = Parse(QStringLiteral(
        "<r dot=\"2.5\" comma=\"2,5\" empty=\"\" word=\"abc\" exp=\"-1.5E3\" blank=\" 7 \" grouped=\"1.234,5\"/>"));
    const QDomElement r = doc.documentElement();
    // Round 0 runs under the test settings and round 1 under the comma settings. The same expected
    // numbers in both show that the XML format does not follow the locale.
    for (int round = 0; round < 2; ++round) {
        // Declared inside the loop so that the comma settings end with their round.
        std::unique_ptr<TCommaLocale> comma;
        if (round == 1)
            comma = std::make_unique<TCommaLocale>();
        const QChar separator = FormatSettings().DecimalSeparator;
        // No attribute holds -1, so getting this default back means the text was missing or
        // refused.
        EXPECT_DOUBLE_EQ(GetAttributeFloat(r, QStringLiteral("dot"), -1), 2.5) << round;
        EXPECT_DOUBLE_EQ(GetAttributeFloat(r, QStringLiteral("comma"), -1), -1) << round;
        // Under the comma settings "1.234,5" would be a proper way to write 1234.5, yet it is
        // refused in both rounds.
        EXPECT_DOUBLE_EQ(GetAttributeFloat(r, QStringLiteral("grouped"), -1), -1) << round;
        EXPECT_DOUBLE_EQ(GetAttributeFloat(r, QStringLiteral("empty"), -1), -1) << round;
        EXPECT_DOUBLE_EQ(GetAttributeFloat(r, QStringLiteral("word"), -1), -1) << round;
        EXPECT_DOUBLE_EQ(GetAttributeFloat(r, QStringLiteral("missing"), -1), -1) << round;
        EXPECT_DOUBLE_EQ(GetAttributeFloat(r, QStringLiteral("exp"), -1), -1500) << round;
        EXPECT_DOUBLE_EQ(GetAttributeFloat(r, QStringLiteral("blank"), -1), 7) << round;
        EXPECT_DOUBLE_EQ(GetAttributeFloat(QDomNode(), QStringLiteral("dot"), -1), -1) << round;

        QDomDocument out;
        QDomElement e = out.createElement(QStringLiteral("e"));
        out.appendChild(e);
        // The overload below takes an attribute node, so the attribute has to exist before its
        // value can be replaced.
        e.setAttribute(QStringLiteral("w"), QStringLiteral("x"));
        SetAttributeFloat(e.attributeNode(QStringLiteral("w")), 0.1f);
        // 0.1f is not exactly 0.1; widened to a double and written with 15 significant digits it
        // gives this text. The -2.5 below is exact in binary and stays short.
        EXPECT_EQ(e.attribute(QStringLiteral("w")), QStringLiteral("0.100000001490116")) << round;
        // This overload takes the element and a name, and adds the attribute if it is not there
        // yet.
        SetAttributeFloat(e, QStringLiteral("h"), -2.5f);
        EXPECT_EQ(e.attribute(QStringLiteral("h")), QStringLiteral("-2.5")) << round;
        EXPECT_EQ(FormatSettings().DecimalSeparator, separator) << "the separator was not restored";
    }
}

TEST(DOMUtils, VariantElementsRoundTrip)
{
    for (int round = 0; round < 2; ++round) {
        std::unique_ptr<TCommaLocale> comma;
        if (round == 1)
            comma = std::make_unique<TCommaLocale>();
        // A new document for each round keeps the elements of the first out of the second.
        TDoc d;
        const QDomElement width = d.Append(QStringLiteral("Width"), OleVariant(2.5));
        EXPECT_EQ(width.tagName(), QStringLiteral("Width"));
        // Nodes compare by identity, not by content, so this shows that the element hangs below
        // Root itself.
        EXPECT_EQ(width.parentNode(), d.Root);
        EXPECT_EQ(width.attributes().count(), 2);
        // dtv holds the number of the variant's type: 5 is a double, 4 a single, 3 an integer and
        // 11 a boolean.
        EXPECT_EQ(width.attribute(QStringLiteral("dtv")), QStringLiteral("5"));
        EXPECT_EQ(width.attribute(QStringLiteral("Value")), QStringLiteral("2.5"));
        // The DOM writes the attributes in an order of its own.
        QString xml;
        QTextStream stream(&xml);
        // An indent of -1 writes no line breaks or blanks between tags, which makes a comparison
        // with a literal possible.
        width.save(stream, -1);
        EXPECT_TRUE(xml == QLatin1String("<Width dtv=\"5\" Value=\"2.5\"/>")
                    || xml == QLatin1String("<Width Value=\"2.5\" dtv=\"5\"/>"))
            << xml.toStdString();

        const struct {
            OleVariant Value;
            const char *Text;
        } values[] = {
            {OleVariant::FromI4(-42), "-42"},
            {OleVariant(-1.25e-7), "-1.25E-7"},
            {OleVariant(1234567.5), "1234567.5"},
            {OleVariant(QStringLiteral("a \"b\" <c>")), "a \"b\" <c>"},
            {OleVariant(QString()), ""},
            {OleVariant(true), "True"},
            {OleVariant(false), "False"},
        };
        for (const auto &v : values) {
            const QDomElement e = d.Append(QStringLiteral("V"), v.Value);
            EXPECT_EQ(e.attribute(QStringLiteral("Value")), QLatin1String(v.Text)) << round;
            // Starts with a text that no row of the table has, so a read that answers true without
            // storing anything fails the comparison.
            OleVariant back = OleVariant(QStringLiteral("unchanged"));
            EXPECT_TRUE(ReadVariantElement(e, back)) << v.Text;
            EXPECT_EQ(back, v.Value) << v.Text << " " << back.DebugText().toStdString();
        }
        OleVariant back;
        EXPECT_TRUE(ReadVariantElement(width, back));
        EXPECT_EQ(back, OleVariant(2.5));

        // Singles are written but not read back.
        const QDomElement single = d.Append(QStringLiteral("S"), OleVariant(0.1f));
        EXPECT_EQ(single.attribute(QStringLiteral("dtv")), QStringLiteral("4"));
        EXPECT_EQ(single.attribute(QStringLiteral("Value")), QStringLiteral("0.100000001490116"));
        // The refused read below must leave this 7 as it is.
        OleVariant kept = OleVariant(7);
        EXPECT_FALSE(ReadVariantElement(single, kept));
        EXPECT_EQ(kept, OleVariant(7));
        // Checked after both writing and reading: either may need the dot for a moment, but the
        // separators of the round must be in place afterwards.
        EXPECT_EQ(FormatSettings().DecimalSeparator, round ? QLatin1Char(',') : QLatin1Char('.'));
        EXPECT_EQ(FormatSettings().ThousandSeparator, round ? QLatin1Char('.') : QLatin1Char(','));
    }
}

TEST(DOMUtils, ReadVariantElementRefusesWhatItCannotRead)
{
    // Each of the first elements fails for one reason: an unsupported type, no dtv, a dtv that is
    // not a number, a fraction or 9999999999 as a 32-bit integer, and a decimal comma.
    const QDomDocument doc = Parse(QStringLiteral(
        "<r><date dtv=\"7\" Value=\"01.02.2020\"/><nodtv Value=\"1\"/><badtype dtv=\"x\" Value=\"1\"/>"
        "<badint dtv=\"3\" Value=\"1.5\"/><bigint dtv=\"3\" Value=\"9999999999\"/><baddouble dtv=\"5\" Value=\"2,5\"/>"
        "<emptybool dtv=\"11\" Value=\"\"/><yes dtv=\"11\" Value=\"-1\"/><no dtv=\"11\" Value=\"FALSE\"/>"
        "<hex dtv=\"$3\" Value=\"$FF\"/></r>"));
    const QDomElement r = doc.documentElement();
    // "missing" is not in the document; its lookup gives a null node, which toElement turns into a
    // null element, and that is refused as well.
    for (const char *name : {"date", "nodtv", "badtype", "badint", "bigint", "baddouble", "missing"}) {
        OleVariant v = OleVariant(QStringLiteral("unchanged"));
        EXPECT_FALSE(ReadVariantElement(FindChildNode(r, QLatin1String(name)).toElement(), v)) << name;
        EXPECT_EQ(v, OleVariant(QStringLiteral("unchanged"))) << name;
    }
    OleVariant v;
    // An empty boolean counts as read and gives false, unlike the unreadable numbers above.
    EXPECT_TRUE(ReadVariantElement(FindChildNode(r, QStringLiteral("emptybool")).toElement(), v));
    EXPECT_EQ(v, OleVariant(false));
    EXPECT_TRUE(ReadVariantElement(FindChildNode(r, QStringLiteral("yes")).toElement(), v));
    EXPECT_EQ(v, OleVariant(true));
    EXPECT_TRUE(ReadVariantElement(FindChildNode(r, QStringLiteral("no")).toElement(), v));
    EXPECT_EQ(v, OleVariant(false));
    // A leading $ marks hexadecimal in both attributes: $3 is the integer type and $FF gives 255.
    EXPECT_TRUE(ReadVariantElement(FindChildNode(r, QStringLiteral("hex")).toElement(), v));
    EXPECT_EQ(v, OleVariant::FromI4(255));

    // Without the number converter nothing can be read.
    TComClassOverride noConverter(PROGID_DATACONVERTMR, TComCreator());
    // This element was read without trouble above, so the refusal below comes from the empty
    // creator registered for the converter. The reads that need the converter have to stay above
    // that point.
    const QDomElement yes = FindChildNode(r, QStringLiteral("yes")).toElement();
    v = OleVariant(1);
    EXPECT_FALSE(ReadVariantElement(yes, v));
    EXPECT_EQ(v, OleVariant(1));
}

TEST(DOMUtils, AppendVariantElementRefusesWhatXmlCannotHold)
{
    TDoc d;
    QDomElement e;
    // An XML name cannot contain a blank, start with a digit or be empty.
    EXPECT_THROW(AppendVariantElement(d.Doc, d.Root, QStringLiteral("my layer"), e, OleVariant(1)), Exception);
    EXPECT_THROW(AppendVariantElement(d.Doc, d.Root, QStringLiteral("1st"), e, OleVariant(1)), Exception);
    EXPECT_THROW(AppendVariantElement(d.Doc, d.Root, QString(), e, OleVariant(1)), Exception);
    // The name is valid here, so the exception comes from the null parent.
    EXPECT_THROW(AppendVariantElement(d.Doc, QDomNode(), QStringLiteral("ok"), e, OleVariant(1)), Exception);
    // A value without a text (an array) leaves the document as it was.
    EXPECT_THROW(AppendVariantElement(d.Doc, d.Root, QStringLiteral("arr"), e,
                                      OleVariant::CreateArray(0, 1, varInteger)),
                 Exception);
    EXPECT_FALSE(d.Root.hasChildNodes());
    // Letters beyond ASCII are allowed in XML names, as are the underscore, the hyphen and a digit
    // after the start.
    AppendVariantElement(d.Doc, d.Root, QString::fromUtf16(u"\u010Cesk\u00FD_n\u00E1zev-2"), e, OleVariant(1));
    EXPECT_EQ(d.Root.childNodes().count(), 1);
}

TEST(DOMUtils, DocumentBytesHoldTheAttributesInTheirFormatsOrder)
{
    QDomDocument doc;
    doc.appendChild(doc.createProcessingInstruction(QStringLiteral("xml"), QStringLiteral("version=\"1.0\"")));
    QDomElement root = doc.createElement(QStringLiteral("Project"));
    doc.appendChild(root);
    // Gives each attribute its own name in lower case as the value, so HSize becomes HSize="hsize"
    // and the expected lines can be read off the name lists. Caption instead gets quotes, angle
    // brackets, an ampersand and a line break to exercise the escaping.
    const auto element = [&](QDomNode parent, const QString &name, const QStringList &attributes) {
        QDomElement e = doc.createElement(name);
        for (const QString &a : attributes)
            e.setAttribute(a, a == QLatin1String("Caption") ? QStringLiteral("a \"b\" <c> & d\ne") : a.toLower());
        parent.appendChild(e);
        return e;
    };
    // Set in a scrambled order: the file takes the element's own order, then the others by name.
    for (const char *a : {"Updated", "Zeta", "Created", "Alpha"})
        root.setAttribute(QLatin1String(a), QStringLiteral("1"));
    // Quotes and angle brackets inside a comment, and the tag-like CDATA further down, must pass
    // through untouched while the attributes of real tags are put in order.
    root.appendChild(doc.createComment(QStringLiteral(" <kept> \"as\" it is ")));
    QDomElement windows = element(root, QStringLiteral("MapWindows"), {});
    QDomElement window = element(windows, QStringLiteral("MapWindow"),
                                 {"ScrollbarVisible", "ID", "Caption", "Extra", "CoordSys", "BcgColor", "RelScale"});
    element(window, QStringLiteral("ViewPort"), {"CoordSys", "HSize", "VSize", "HMin", "VMin"});
    QDomElement ports = element(root, QStringLiteral("ViewPorts"), {});
    element(ports, QStringLiteral("ViewPort"), {"Angle", "VMin", "HMin", "Description"});
    QDomElement value = element(root, QStringLiteral("Width"), {"Value", "dtv"});
    value.appendChild(doc.createCDATASection(QStringLiteral("<x a=\"1\" b=\"2\"/>")));
    // No order is known for this name, so the attributes go by name with capitals first: C, a, b.
    element(root, QStringLiteral("Unlisted"), {"b", "C", "a"});

    const QString text = QString::fromUtf8(XMLDocumentBytes(doc, 1));
    EXPECT_TRUE(text.contains(QStringLiteral("<Project Created=\"1\" Updated=\"1\" Alpha=\"1\" Zeta=\"1\">")))
        << text.toStdString();
    // The line break has to be written as a character reference, because an XML reader turns a raw
    // one inside an attribute into a blank. Extra is not in the element's own order and goes last.
    EXPECT_TRUE(text.contains(QStringLiteral(
        "<MapWindow Caption=\"a &quot;b&quot; &lt;c> &amp; d&#xa;e\" BcgColor=\"bcgcolor\" RelScale=\"relscale\" "
        "CoordSys=\"coordsys\" ID=\"id\" ScrollbarVisible=\"scrollbarvisible\" Extra=\"extra\">")))
        << text.toStdString();
    // The same element name in two places, in the order of each.
    EXPECT_TRUE(text.contains(
        QStringLiteral("<ViewPort VMin=\"vmin\" HMin=\"hmin\" VSize=\"vsize\" HSize=\"hsize\" CoordSys=\"coordsys\"/>")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(
        QStringLiteral("<ViewPort Description=\"description\" HMin=\"hmin\" VMin=\"vmin\" Angle=\"angle\"/>")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("<Width dtv=\"dtv\" Value=\"value\"><![CDATA[<x a=\"1\" b=\"2\"/>]]>")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("<Unlisted C=\"c\" a=\"a\" b=\"b\"/>"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("<!-- <kept> \"as\" it is -->"))) << text.toStdString();
    // Only the order changed: the same length, and read back the same document.
    EXPECT_EQ(text.size(), QString::fromUtf8(doc.toByteArray(1)).size());
    QDomDocument back;
    ASSERT_TRUE(bool(back.setContent(text)));
    // Compares lengths only, since the DOM may write the attributes of the two documents in
    // different orders.
    EXPECT_EQ(back.toByteArray(1).size(), doc.toByteArray(1).size());
    EXPECT_EQ(back.documentElement().firstChildElement(QStringLiteral("MapWindows")).firstChildElement()
                  .attribute(QStringLiteral("Caption")),
              QStringLiteral("a \"b\" <c> & d\ne"));
    // Written again after reading, the same bytes (the reader writes the declaration in its own quotes).
    const QByteArray again = XMLDocumentBytes(back, 1);
    // Both sides are cut at their first line break, which leaves the declaration out of the
    // comparison.
    EXPECT_EQ(again.mid(again.indexOf('\n')), text.toUtf8().mid(text.toUtf8().indexOf('\n')));
}
