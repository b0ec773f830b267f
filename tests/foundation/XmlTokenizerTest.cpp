/*
 * Checks the XML tokenizer token by token, the nesting limit it shares with the DOM reader, and
 * the helpers that decode character references and encode entities. Tokenize runs a parser over a
 * byte array and collects the result code and the tokens that the OnToken handler receives. Tests
 * that need the parser's state afterwards, such as ErrorPos, Encoding or TagStack, hand in a
 * parser or call Parse themselves. Result 0 means the text was accepted, an xpe code says why it
 * was refused, and option 1 lets the text end anywhere.
 */
#include "foundation/uXMLParser.h"
#include "outside/uXMLRead.h"
#include "platform/uCodePage.h"

#include <QDomDocument>

#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {
// Context is the state the tokenizer enters with the token, not the one it was found in: the '<'
// of a start tag comes with xcElementName, and the '>' that ends the tag with xcBetween.
struct TToken {
    QString Text;
    int Context;
    int Token;
    bool operator==(const TToken &o) const { return Text == o.Text && Context == o.Context && Token == o.Token; }
};

// GoogleTest finds this printer by argument-dependent lookup, so it must stay in the namespace of
// TToken; without it a failed comparison would not show the fields in readable form.
void PrintTo(const TToken &t, std::ostream *os)
{
    *os << "{\"" << t.Text.toStdString() << "\", " << t.Context << ", " << t.Token << "}";
}

struct TRun {
    qint32 Result = 0;
    QList<TToken> Tokens;
};

// A caller that wants the parser's counters, error position or encoding after the run hands it in
// as use; otherwise a local one serves. The handler refers to the local run, so it is good for
// this call only, and each call sets a new one.
TRun Tokenize(const QByteArray &text, quint8 options = 0, TXMLParserEx *use = nullptr)
{
    TXMLParserEx own;
    TXMLParserEx &parser = use ? *use : own;
    parser.Options = options;
    TRun run;
    parser.OnToken = [&run](TXMLParserEx &, const QString &t, int context, int token) {
        run.Tokens.append({t, context, token});
    };
    run.Result = parser.Parse(text);
    return run;
}

// The range test relies on the xpe codes lying between xpeTextOutsideRoot and xpeTooDeep; a code
// added beyond either end would count as unknown here.
bool IsKnownResult(qint32 r)
{
    return r == 0 || (r >= xpeTextOutsideRoot && r <= xpeTooDeep);
}
} // namespace

TEST(XmlTokenizer, ChecksWellFormednessWithItsErrorCodes)
{
    // Some rows pin rules that differ from plain XML: a tab between attributes is xpeBadName, a
    // '>' in text is xpeBadCharacter, and DOCTYPE may be in lower case. An empty or blank text is
    // accepted, while a declaration or comment without an element gives xpeNoRoot.
    struct TCase {
        const char *Text;
        qint32 Error;
    } cases[] = {
        {"", 0},
        {" \r\n ", 0},
        {"<a/>", 0},
        {"<a x = \"1\"/>", 0},
        {"<a x='say \"hi\"'/>", 0},
        {"\xEF\xBB\xBF<a/>", 0},
        {"<!DOCTYPE a [<!ELEMENT a ANY>]><a/>", 0},
        {"<!doctype a><a>t</a>", 0},
        {"<a><![CDATA[<x>]]><!-- c --><?pi x=\"1\"?></a>", 0},
        {"<?xml version=\"1.0\"?>", xpeNoRoot},
        {"<!-- only a comment -->", xpeNoRoot},
        {"x<a/>", xpeTextOutsideRoot},
        {"<a/> x", xpeTextOutsideRoot},
        {"<1a/>", xpeBadName},
        {"<a x=\"1\"\ty=\"2\"/>", xpeBadName},
        {"<a / >", xpeBadName},
        {"< a/>", xpeBlankAfterOpen},
        {"<? xml v=\"1\"?>", xpeBlankAfterOpen},
        {"<a>", xpeUnexpectedEnd},
        {"<a x=\"1", xpeUnexpectedEnd},
        {"<a><!-- x", xpeUnexpectedEnd},
        {"<a><![CDATA[x", xpeUnexpectedEnd},
        {"<!DOCTYPE a [ <!ENTITY", xpeUnexpectedEnd},
        {"<a>text", xpeUnexpectedEnd},
        {"<a x/>", xpeEqualsMissing},
        {"<a x=1/>", xpeQuoteMissing},
        {"<a x=\"<\"/>", xpeBadCharacter},
        {"<a>x>y</a>", xpeBadCharacter},
        {"<?xml version=\"it's\"?><a/>", xpeBadCharacter},
        {"<?xml?>", xpeEmptyDeclaration},
        {"<a/><b/>", xpeSecondRoot},
        {"<a></a x>", xpeEndTagNotClosed},
        {"<a><b></a>", xpeEndTagMismatch},
        {"<a></A>", xpeEndTagMismatch},
    };
    for (const TCase &c : cases) {
        EXPECT_EQ(Tokenize(QByteArray(c.Text)).Result, c.Error) << c.Text;
    }
    // A zero byte ends the text.
    EXPECT_EQ(Tokenize(QByteArray("<a/>\0<b/>", 9)).Result, 0);
    // Both zero-byte texts need their length spelled out, since a QByteArray made from the bare
    // literal would stop at the zero. Here the zero comes while the element is open, hence the
    // unexpected end.
    EXPECT_EQ(Tokenize(QByteArray("<a>\0</a>", 8)).Result, xpeUnexpectedEnd);
}

TEST(XmlNesting, DocumentsDeeperThanTheLimitAreRefusedByEveryReader)
{
    const auto nested = [](int Depth) {
        return QByteArray("<a>").repeated(Depth) + QByteArray("</a>").repeated(Depth);
    };
    // At the limit every reader takes the document; one level deeper each refuses it, saying where.
    EXPECT_EQ(Tokenize(nested(MaxXMLDepth)).Result, 0);
    TXMLParserEx parser;
    EXPECT_EQ(Tokenize(nested(MaxXMLDepth + 1), 0, &parser).Result, xpeTooDeep);
    // Each start tag takes 3 bytes, so the first tag over the limit has its '<' at offset 3 *
    // MaxXMLDepth and its name, where the error is placed, one byte further.
    EXPECT_EQ(parser.ErrorPos, 3 * MaxXMLDepth + 1);
    QDomDocument doc;
    EXPECT_TRUE(ReadXMLDocument(doc, nested(MaxXMLDepth)));
    QString reason;
    int line = 0, column = 0;
    EXPECT_FALSE(ReadXMLDocument(doc, nested(MaxXMLDepth + 1), &reason, &line, &column));
    EXPECT_EQ(reason, XMLTooDeepReason());
    EXPECT_EQ(line, 1);
    // Columns count from 1, so this is the '>' of the first tag that is too deep, two characters
    // after the '<' that ErrorPos would put at offset 3 * MaxXMLDepth.
    EXPECT_EQ(column, 3 * (MaxXMLDepth + 1));
    // The successful read above had filled doc, so this shows that a refusal leaves no earlier
    // content behind.
    EXPECT_TRUE(doc.isNull());

    // A file nested 200,000 levels deep is refused as quickly as it is read once.
    const QByteArray deep = nested(200000);
    EXPECT_EQ(Tokenize(deep).Result, xpeTooDeep);
    EXPECT_FALSE(ReadXMLDocument(doc, deep, &reason));
    EXPECT_EQ(reason, XMLTooDeepReason());
    // Elements an entity of the text makes (as character references, so the text itself holds few '<') count as
    // well: such a document is refused or read no deeper than the limit.
    const QByteArray entity = "<!DOCTYPE r [<!ENTITY e \"" + QByteArray("&#60;a>").repeated(MaxXMLDepth + 8) +
                              QByteArray("&#60;/a>").repeated(MaxXMLDepth + 8) + "\">]><r>&e;</r>";
    if (ReadXMLDocument(doc, entity)) {
        int depth = 0;
        // Following first children is enough, because the entity's elements form a single chain
        // under r, which itself counts as level 1.
        for (QDomElement e = doc.documentElement(); !e.isNull(); e = e.firstChildElement())
            ++depth;
        EXPECT_LE(depth, MaxXMLDepth);
    }
    // A text that is not well-formed is left to the parser to report.
    EXPECT_TRUE(XMLDepthWithinLimit("<a><b></a>"));
    EXPECT_FALSE(ReadXMLDocument(doc, "<a><b></a>", &reason));
    EXPECT_NE(reason, XMLTooDeepReason());
}

TEST(XmlTokenizer, ReportsWhereTheErrorIs)
{
    TXMLParserEx parser;
    EXPECT_EQ(parser.Parse("<a><b></a>"), xpeEndTagMismatch);
    EXPECT_EQ(parser.ErrorPos, 8); // the name of the end tag
    TXMLParserEx second;
    EXPECT_EQ(second.Parse("<a/><b/>"), xpeSecondRoot);
    EXPECT_EQ(second.ErrorPos, 4); // the '<' of the second root
    TXMLParserEx quote;
    EXPECT_EQ(quote.Parse("<a x=1/>"), xpeQuoteMissing);
    // Offsets 0 to 4 hold "<a x=", so 5 is the '1' that stands where the quote should open.
    EXPECT_EQ(quote.ErrorPos, 5);
}

TEST(XmlTokenizer, ReportsEveryTokenWithItsText)
{
    const QByteArray text = "<?xml version=\"1.0\"?>\r\n<!DOCTYPE r>\n<r a=\"1\" b='x y'>  Hello \r\n  world  "
                            "<!-- note --><e/><![CDATA[ raw ]]></r>";
    const TRun run = Tokenize(text);
    ASSERT_EQ(run.Result, 0);
    // Blanks between markup give no token, and an end tag comes whole as one xtElementClose, the
    // same kind as "/>". Comments and CDATA keep their blanks, while the text "  Hello \r\n  world
    // " is cut to "Hello world".
    const QList<TToken> expected = {
        {"<?", xcDeclName, xtMarkupOpen},     {"xml", xcDeclaration, xtName},
        {"version", xcDeclaration, xtAttrName}, {"1.0", xcDeclaration, xtAttrValue},
        {"?>", xcBetween, xtTagClose},        {"<!DOCTYPE r>", xcBetween, xtDoctype},
        {"<", xcElementName, xtMarkupOpen},   {"r", xcStartTag, xtName},
        {"a", xcStartTag, xtAttrName},        {"1", xcStartTag, xtAttrValue},
        {"b", xcStartTag, xtAttrName},        {"x y", xcStartTag, xtAttrValue},
        {">", xcBetween, xtTagClose},         {"Hello world", xcBetween, xtText},
        {" note ", xcBetween, xtComment},     {"<", xcElementName, xtMarkupOpen},
        {"e", xcStartTag, xtName},            {"/>", xcBetween, xtElementClose},
        {" raw ", xcBetween, xtCData},        {"</r>", xcBetween, xtElementClose},
    };
    EXPECT_EQ(run.Tokens, expected);
}

TEST(XmlTokenizer, NormalisesTextTokensButKeepsTabs)
{
    const TRun run = Tokenize("<a> \t one \r\n\r\n two  \t three\n</a>");
    ASSERT_EQ(run.Result, 0);
    ASSERT_EQ(run.Tokens.size(), 5);
    EXPECT_EQ(run.Tokens[3].Token, xtText);
    // Blanks at both ends go, tabs included. Inside, a run of spaces and line ends becomes one
    // space, but a tab stays and splits the run: two spaces, tab, space come out as space, tab,
    // space.
    EXPECT_EQ(run.Tokens[3].Text, QStringLiteral("one two \t three"));
}

TEST(XmlTokenizer, KeepsItsCountersAndTagStack)
{
    TXMLParserEx parser;
    ASSERT_EQ(parser.Parse("<a><b/><c>t</c></a>"), 0);
    // The self-closing b counts as an element too, though it leaves nothing on the stack.
    EXPECT_EQ(parser.ElementCount, 3);
    EXPECT_EQ(parser.OpenTags, 0);
    EXPECT_EQ(parser.ContentDepth, 0);
    EXPECT_TRUE(parser.TagStack.isEmpty());

    // A parse that fails at the end of the text keeps its state, so the tags still open can be
    // read from TagStack, outermost first.
    TXMLParserEx open;
    EXPECT_EQ(open.Parse("<a><b x=\"1\"><c>"), xpeUnexpectedEnd);
    EXPECT_EQ(open.TagStack, QByteArrayList({"a", "b", "c"}));
    EXPECT_EQ(open.OpenTags, 3);
    EXPECT_EQ(open.ContentDepth, 3);
}

TEST(XmlTokenizer, FragmentModeAcceptsTheEndAnywhere)
{
    // The name is reported even though no character after it marks its end.
    const TRun run = Tokenize("<a", 1);
    EXPECT_EQ(run.Result, 0);
    ASSERT_EQ(run.Tokens.size(), 2);
    EXPECT_EQ(run.Tokens[1], (TToken{"a", xcStartTag, xtName}));
    EXPECT_EQ(Tokenize("<a x=\"unfinished", 1).Result, 0);
    EXPECT_EQ(Tokenize("<a><b>text", 1).Result, 0);
    EXPECT_EQ(Tokenize("<a x=\"1\" y", 1).Result, 0);
    // Errors other than the end of the text stay errors.
    EXPECT_EQ(Tokenize("<a x=1", 1).Result, xpeQuoteMissing);
}

TEST(XmlTokenizer, TextCodingFollowsTheDeclaration)
{
    // Without a declaration the bytes are 8-bit text of the code page (0xE8 is c with caron in Windows-1250).
    const TRun ansi = Tokenize("<a v=\"\xE8\">\xE8</a>");
    ASSERT_EQ(ansi.Result, 0);
    // The tokens before it are '<', a and v, so index 3 is the attribute value; after the '>'
    // index 5 is the text.
    EXPECT_EQ(ansi.Tokens[3].Text, QString(QChar(0x010D)));
    EXPECT_EQ(ansi.Tokens[5].Text, QString(QChar(0x010D)));

    // A UTF-8 byte order mark alone does not switch the coding.
    TXMLParserEx bom;
    const TRun withBom = Tokenize("\xEF\xBB\xBF<a>\xC4\x8D</a>", 0, &bom);
    ASSERT_EQ(withBom.Result, 0);
    EXPECT_EQ(bom.Encoding, xeAnsi);

    TXMLParserEx utf8;
    const TRun run = Tokenize("<?xml version=\"1.0\" Encoding=\"UTF-8\"?><a v=\"\xC5\xA1\">\xC4\x8D</a>", 0, &utf8);
    ASSERT_EQ(run.Result, 0);
    EXPECT_EQ(utf8.Encoding, xeUtf8);
    // The attribute v was read later, yet the name kept is the one from the declaration, in its
    // own spelling; the coding was recognised despite the capital E.
    EXPECT_EQ(utf8.LastAttrName, QStringLiteral("Encoding"));
    // Counting from the end skips the declaration's tokens: the last four are the value, '>', the
    // text and the end tag.
    EXPECT_EQ(run.Tokens.at(run.Tokens.size() - 4).Text, QString(QChar(0x0161)));
    EXPECT_EQ(run.Tokens.at(run.Tokens.size() - 2).Text, QString(QChar(0x010D)));
}

TEST(XmlTokenizer, AnyBytesEndWithAResult)
{
    const QByteArray doc = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE r [<!ENTITY e \"x\">]>\n"
                           "<r a=\"1\" b='2'><!-- c --><x y=\"&amp;\">t\xC4\x8D</x><![CDATA[<>]]><z/></r>\n";
    ASSERT_EQ(Tokenize(doc).Result, 0);
    // Every truncation, in both modes.
    for (qsizetype n = 0; n < doc.size(); ++n)
        for (quint8 options : {quint8(0), quint8(1)}) {
            const qint32 r = Tokenize(doc.left(n), options).Result;
            EXPECT_TRUE(IsKnownResult(r)) << n;
            // Up to 3 bytes there is nothing but a whole or partial byte order mark, and the text
            // one byte short lacks only its final line end, so neither has to be refused. Every
            // cut between them leaves the document incomplete.
            if (options == 0 && n > 3 && n < doc.size() - 1) {
                EXPECT_NE(r, 0) << "a truncated document was accepted at " << n;
            }
        }
    // Every byte replaced by each of the characters that matter to the tokenizer, and random bytes.
    const QByteArray specials("<>/?!=\"' \t\r\n-[]\0\xEF", 17);
    for (qsizetype i = 0; i < doc.size(); ++i)
        for (char c : specials) {
            QByteArray mutated = doc;
            mutated[i] = c;
            EXPECT_TRUE(IsKnownResult(Tokenize(mutated).Result)) << i;
        }
    // The fixed seed gives the same byte strings on each run, so a failure can be repeated.
    QRandomGenerator random(20240601);
    for (int round = 0; round < 2000; ++round) {
        QByteArray bytes(random.bounded(1, 64), '\0');
        // About one byte in four also gets bit 0x40, which turns some markup characters into
        // letters, such as '!' (0x21) into 'a' (0x61), so that names can occur as well.
        for (char &b : bytes)
            b = specials.at(random.bounded(int(specials.size()))) | (random.bounded(4) == 0 ? 0x40 : 0);
        // Odd rounds run in fragment mode. The bytes are printed as hex because they may hold
        // zeros and control characters.
        EXPECT_TRUE(IsKnownResult(Tokenize(bytes, quint8(round & 1)).Result)) << bytes.toHex().constData();
    }
}

TEST(XmlTextCoding, DecodeCharRefsDecodesEveryReference)
{
    // A well-formed reference becomes its character, or a space if Windows-1250 lacks it. A broken
    // one, or one to character 0, loses only its '&' and the rest stays as text. Named entities
    // such as &amp; are left alone.
    struct TCase {
        const char16_t *Text;
        const char16_t *Expected;
    } cases[] = {
        {u"&#65;", u"A"},
        {u"a&#353;b", u"a\u0161b"},
        {u"&#269;", u"\u010D"},
        {u"&#x10D;&#X10d;", u"\u010D\u010D"},
        {u"&#8364;", u"\u20AC"},
        {u"&#0065;", u"A"},
        {u"&#192;", u" "},        // not in Windows-1250
        {u"&#99999999999;", u" "}, // beyond every character
        {u"&#x1F600;", u" "},
        {u"&#0;", u"#0;"},
        {u"&#;", u"#;"},
        {u"&#x;", u"#x;"},
        {u"&#abc;", u"#abc;"},
        {u"&#65", u"#65"},
        {u"&#38;#65;", u"&#65;"}, // a decoded '&' starts nothing
        {u"&&#65;", u"&A"},
        {u"x &amp; y", u"x &amp; y"},
        {u"", u""},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(DecodeCharRefs(QString::fromUtf16(c.Text)), QString::fromUtf16(c.Expected))
            << QString::fromUtf16(c.Text).toStdString();
}

TEST(XmlTextCoding, UnicodeToCp1250CoversTheWholeCodePage)
{
    EXPECT_EQ(UnicodeToCp1250(352), QString(QChar(0x0160)));
    EXPECT_EQ(UnicodeToCp1250(353), QString(QChar(0x0161)));
    EXPECT_EQ(UnicodeToCp1250(269), QString(QChar(0x010D)));
    EXPECT_EQ(UnicodeToCp1250(356), QString(QChar(0x0164)));
    EXPECT_EQ(UnicodeToCp1250(729), QString(QChar(0x02D9)));
    EXPECT_EQ(UnicodeToCp1250('A'), QStringLiteral("A"));
    // Each upper byte goes to Unicode through CodePageChar and must come back as the same
    // character, which checks the two tables against each other.
    for (int b = 0x80; b <= 0xFF; ++b) {
        const QChar c = CodePageChar(quint8(b), 1250);
        EXPECT_EQ(UnicodeToCp1250(c.unicode()), QString(c)) << b;
    }
    // The argument is a Unicode number, not a code page byte: 255 is refused, although byte 0xFF
    // exists in Windows-1250 and stands for U+02D9, tested above as 729.
    for (int code : {255, 192, 0x0416, 0xFFFF, 0x10000, 0, -1})
        EXPECT_EQ(UnicodeToCp1250(code), QStringLiteral(" ")) << code;
}

TEST(XmlTextCoding, EncodeEntitiesUsesTheWritersEntities)
{
    EXPECT_EQ(EncodeEntities(QStringLiteral("A|B")), QStringLiteral("A&brvbar;B"));
    // The '&' of an entity just written is not encoded again, and the apostrophe passes unchanged.
    EXPECT_EQ(EncodeEntities(QString::fromUtf16(u"\"&<>|\u00A9'x")),
              QStringLiteral("&quot;&amp;&lt;&gt;&brvbar;&copy;'x"));
}
