// The stream, value and geometry primitives of the symbol model.
#include "SymTestUtil.h"

#include "platform/uCodePage.h"
#include "platform/uSysUtils.h"

#include <QTemporaryDir>
#include <cmath>

namespace {
// Runs body on a stream over memory and returns what it wrote. The declaration order matters: the
// stream uses the buffer and the buffer uses data, and destruction in reverse order lets each
// outlive its user.
QByteArray WriteWithFileStream(const std::function<void(TFileStreamEx &)> &body)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadWrite);
    TFileStreamEx stream(&buffer);
    body(stream);
    return data;
}
} // namespace

TEST(FileStreamEx, WritesValuesLittleEndianAndStringsWithTheirLength)
{
    const QByteArray bytes = WriteWithFileStream([](TFileStreamEx &s) {
        s.WriteString(QStringLiteral("ab"));
        s.WriteString(QString());
        s.WriteInteger(-2);
        s.WriteCardinal(0xFF000000u);
        s.WriteSingle(2.5f);
        s.WriteByte(7);
        s.WriteBoolean(true);
    });
    // In order: length 2 and "ab", length 0 for the null string, -2 as fe ff ff ff, the cardinal
    // with its high byte last, 2.5 (0x40200000) as 00 00 20 40, then one byte each for 7 and true.
    EXPECT_EQ(bytes.toHex(' '), QByteArray("02 00 00 00 61 62 00 00 00 00 fe ff ff ff 00 00 00 ff 00 00 20 40 07 01"));
}

TEST(FileStreamEx, StringsTravelInTheCodePage)
{
    // 'č' is one byte (0xE8) in the default code page; the text comes back the same.
    const QString text = QString::fromUtf8("Čeština č");
    // The stored length counts code page bytes, not UTF-8 bytes. The nine characters of this text
    // take 4 + 9 = 13 bytes; in UTF-8 the three accented letters would need two bytes each, giving
    // 16.
    const QByteArray bytes = WriteWithFileStream([&](TFileStreamEx &s) { s.WriteString(text); });
    EXPECT_EQ(bytes, B().Str(ToCodePage(text)).data());
    EXPECT_EQ(bytes.size(), 4 + text.size());

    // QBuffer needs a QByteArray it may modify, hence the copy of the const one.
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    TFileStreamEx stream(&buffer);
    QString back;
    stream.ReadString(back);
    EXPECT_EQ(back, text);
}

TEST(FileStreamEx, ReadsEveryValueAndAnyNonZeroByteAsTrue)
{
    // The stream carries no type marks, so the reads below must follow exactly this order. The two
    // last bytes, 2 and 0, are the booleans.
    QByteArray data = B().Str("xyz").I(-7).U(4294967295u).F(0.5f).Byte(2).Byte(0);
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    TFileStreamEx s(&buffer);
    QString text;
    qint32 i = 0;
    quint32 u = 0;
    float f = 0;
    // Each starts with the opposite of the value expected, so a read that did nothing would be
    // caught.
    bool b1 = false, b2 = true;
    s.ReadString(text);
    s.ReadInteger(i);
    s.ReadCardinal(u);
    s.ReadSingle(f);
    s.ReadBoolean(b1);
    s.ReadBoolean(b2);
    EXPECT_EQ(text, QStringLiteral("xyz"));
    EXPECT_EQ(i, -7);
    EXPECT_EQ(u, 4294967295u);
    EXPECT_EQ(f, 0.5f);
    EXPECT_TRUE(b1);
    EXPECT_FALSE(b2);
    // Nothing left over means that each read took exactly the width of its value, including one
    // byte for each boolean.
    EXPECT_EQ(s.Remaining(), 0);
}

TEST(FileStreamEx, DamagedInputRaisesInsteadOfReadingGarbage)
{
    struct TCase {
        const char *Name;
        QByteArray Data;
        // Gets a stream over a copy of Data and must let the exception escape, because the loop
        // below is what expects it.
        std::function<void(TFileStreamEx &)> Read;
    } cases[] = {
        {"4-byte read at the end", B().Byte(1).Byte(2),
         [](TFileStreamEx &s) {
             // Two bytes are present where four are needed. The value is examined inside the
             // handler and the exception is then rethrown; without the rethrow the outer check
             // would see no error.
             qint32 v = 99;
             try {
                 s.ReadInteger(v);
             } catch (...) {
                 EXPECT_EQ(v, 99) << "the target stays as it was";
                 throw;
             }
         }},
        {"single at the end", B(),
         [](TFileStreamEx &s) {
             // Left uninitialised because the read is expected to throw before the value is used.
             float f;
             s.ReadSingle(f);
         }},
        {"byte at the end", B(),
         [](TFileStreamEx &s) {
             quint8 b;
             s.ReadByte(b);
         }},
        {"negative string length", B().I(-1),
         [](TFileStreamEx &s) {
             QString t;
             s.ReadString(t);
         }},
        {"string longer than the file", B().I(5).Bytes("abc"),
         [](TFileStreamEx &s) {
             // The length says 5 and three bytes follow, so it has to be compared with what
             // remains in the stream.
             QString t;
             s.ReadString(t);
         }},
        {"huge string length", B().I(0x7FFFFFFF).Bytes("abc"),
         [](TFileStreamEx &s) {
             QString t;
             try {
                 s.ReadString(t);
             } catch (...) {
                 // The buffer still has its size of 255, so the length was refused before any
                 // attempt to make room for two gigabytes.
                 EXPECT_EQ(s.BufferSize(), 255) << "nothing was allocated for the damaged length";
                 throw;
             }
         }},
    };
    for (auto &c : cases) {
        QByteArray data = c.Data;
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        TFileStreamEx s(&buffer);
        EXPECT_THROW(c.Read(s), EReadError) << c.Name;
    }
}

TEST(FileStreamEx, AShortWriteIsAnError)
{
    // Room for 6 bytes: the first integer takes 4, the second finds space for 2 and must raise an
    // error instead of being cut silently. The string, 4 bytes of length and 3 of text, does not
    // fit either.
    TLimitedDevice device(6);
    TFileStreamEx s(&device);
    s.WriteInteger(1);
    EXPECT_THROW(s.WriteInteger(2), EWriteError);
    EXPECT_THROW(s.WriteString(QStringLiteral("abc")), EWriteError);
}

TEST(FileStreamEx, OpensAndCreatesFilesByName)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("lib.sli"));
    // Has to come before the file is created below: opening a missing file for reading raises an
    // error and does not create it.
    EXPECT_THROW(TFileStreamEx(name, fmOpenRead | fmShareDenyWrite), EFOpenError);
    {
        // The inner scope destroys the writing stream, and so ends its hold on the file, before
        // the same name is opened again for reading.
        TFileStreamEx s(name, fmCreate);
        s.WriteString(QStringLiteral("MRSYMLIB"));
        s.WriteInteger(80005);
    }
    TFileStreamEx s(name, fmOpenRead | fmShareDenyWrite);
    // 4 bytes of length, 8 of text and 4 of version.
    EXPECT_EQ(s.Size(), 16);
    QString magic;
    qint32 version = 0;
    s.ReadString(magic);
    s.ReadInteger(version);
    EXPECT_EQ(magic, QStringLiteral("MRSYMLIB"));
    EXPECT_EQ(version, 80005);
    EXPECT_EQ(s.FileName(), name);
}

TEST(IStreamRoutines, BooleansAreFourBytesAndStringsMatchTheFileForm)
{
    // The plain pointer is kept to reach Data(), which IStream does not offer; it is valid as long
    // as the ComPtr holds the object.
    auto *mem = new TMemoryComStream();
    ComPtr<IStream> stream(mem);
    EXPECT_EQ(IStreamWriteBoolean(stream.get(), true), S_OK);
    EXPECT_EQ(IStreamWriteBoolean(stream.get(), false), S_OK);
    EXPECT_EQ(IStreamWriteString(stream.get(), QStringLiteral("ab")), S_OK);
    EXPECT_EQ(IStreamWriteString(stream.get(), QString()), S_OK);
    EXPECT_EQ(IStreamWriteSingle(stream.get(), 2.5f), S_OK);
    EXPECT_EQ(IStreamWriteCardinal(stream.get(), 0xFF000000u), S_OK);
    // The first eight bytes are the two booleans, four bytes each where the file stream writes
    // one. The strings, the single and the cardinal have the same bytes as in the file form.
    EXPECT_EQ(mem->Data().toHex(' '),
              QByteArray("01 00 00 00 00 00 00 00 02 00 00 00 61 62 00 00 00 00 00 00 20 40 00 00 00 ff"));
}

TEST(IStreamRoutines, ReadTheValuesBack)
{
    // Read in this order: the boolean, a string of length -1, the string "abc", the single, the
    // cardinal and the integer. The length -1 marks a difference between the two forms: it is an
    // empty text here, while TFileStreamEx raises EReadError for it.
    ComPtr<IStream> s = CreateMemoryStream(B().I(2).I(-1).I(3).Bytes("abc").F(1.5f).U(7).I(0));
    bool b = false;
    QString text = QStringLiteral("old");
    float f = 0;
    quint32 u = 0;
    // Starts away from 0 because 0 is the value to be read.
    qint32 i = -5;
    EXPECT_EQ(IStreamReadBoolean(s.get(), b), S_OK);
    EXPECT_TRUE(b) << "any non-zero value is true";
    EXPECT_EQ(IStreamReadString(s.get(), text), S_OK);
    EXPECT_EQ(text, QString()) << "a length of -1 gives the empty text";
    EXPECT_EQ(IStreamReadString(s.get(), text), S_OK);
    EXPECT_EQ(text, QStringLiteral("abc"));
    EXPECT_EQ(IStreamReadSingle(s.get(), f), S_OK);
    EXPECT_EQ(f, 1.5f);
    EXPECT_EQ(IStreamReadCardinal(s.get(), u), S_OK);
    EXPECT_EQ(u, 7u);
    EXPECT_EQ(IStreamReadInteger(s.get(), i), S_OK);
    EXPECT_EQ(i, 0);
}

TEST(IStreamRoutines, ShortReadsAndWritesFail)
{
    // Starts as true while the two bytes present are 0, so taking the incomplete value would turn
    // it to false.
    bool b = true;
    ComPtr<IStream> s = CreateMemoryStream(B().Byte(0).Byte(0));
    EXPECT_NE(IStreamReadBoolean(s.get(), b), S_OK);
    EXPECT_TRUE(b) << "the value stays as it was";

    qint32 i = 42;
    s = CreateMemoryStream(QByteArray());
    EXPECT_NE(IStreamReadInteger(s.get(), i), S_OK);
    EXPECT_EQ(i, 42);

    QString text = QStringLiteral("old");
    // As with the file stream, a length far beyond the data is refused; here the failure is a
    // result code and the old text stays.
    s = CreateMemoryStream(B().I(0x7FFFFFFF).Bytes("ab"));
    EXPECT_NE(IStreamReadString(s.get(), text), S_OK);
    EXPECT_EQ(text, QStringLiteral("old"));

    // Limited to 6 bytes like the device in AShortWriteIsAnError: the first integer fits and the
    // second does not.
    ComPtr<IStream> full(new TMemoryComStream(QByteArray(), 6));
    EXPECT_EQ(IStreamWriteInteger(full.get(), 1), S_OK);
    EXPECT_NE(IStreamWriteInteger(full.get(), 2), S_OK);
    EXPECT_NE(IStreamWriteString(full.get(), QStringLiteral("xyz")), S_OK);
}

TEST(ValueRoutines, PictureKindsByExtension)
{
    // Kind 0 means that no known extension was found. Case does not matter, the last dot decides
    // ("x.png.bak" gives 0), and a dot inside a folder name does not count, whether the path uses
    // a backslash or a slash. After a drive colon the name starts anew, so "C:.gif" still has the
    // extension .gif.
    struct TCase {
        const char *Name;
        qint32 Kind;
    } cases[] = {
        {"C:\\Pics\\Logo.JPEG", 4},
        {"C:\\Pics.jpg\\Logo", 0},
        {"Logo", 0},
        {"a.wmf", 1},
        {"a.EMF", 2},
        {"a.bmp", 3},
        {"a.jpg", 4},
        {"a.Png", 5},
        {"a.gif", 6},
        {"a.vxs", 7},
        {"a.tif", 0},
        {"/pics.png/logo", 0},
        {"C:logo.gif", 6},
        {"C:.gif", 6},
        {"x.png.bak", 0},
        {"", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ImageKindFromFileName(QString::fromLatin1(c.Name)), c.Kind) << c.Name;

    // Both tables are indexed by kind. Entries 0 and 8 lie just outside the known kinds 1 to 7 and
    // give the same placeholder.
    const char *extensions[] = {".~~~", ".wmf", ".emf", ".bmp", ".jpg", ".png", ".gif", ".vxs", ".~~~"};
    const char *names[] = {"???", "WMF", "EMF", "BMP", "JPG", "PNG", "GIF", "VXS", "???"};
    for (int kind = 0; kind <= 8; ++kind) {
        EXPECT_EQ(ImageKindToExtension(kind), QLatin1String(extensions[kind])) << kind;
        EXPECT_EQ(ImageKindToName(kind), QLatin1String(names[kind])) << kind;
    }
    EXPECT_EQ(ImageKindToName(-1), QStringLiteral("???"));
}

TEST(ValueRoutines, DashCapsAndHexText)
{
    // Pairs of dash cap and list index. The valid caps 0, 2 and 3 are not consecutive, so 1 gives
    // -1 just like the values outside the range.
    const int caps[][2] = {{0, 0}, {2, 1}, {3, 2}, {1, -1}, {-1, -1}, {4, -1}};
    for (const auto &c : caps)
        EXPECT_EQ(DashCapToIndex(c[0]), c[1]) << c[0];

    const quint8 bytes[] = {0x0A, 0x1B, 0xFF};
    QString text = QStringLiteral("old");
    BytesToHex(bytes, 3, text);
    EXPECT_EQ(text, QStringLiteral("0A1BFF"));
    // A count of 0 must clear the text left by the previous call, not leave it alone.
    BytesToHex(bytes, 0, text);
    EXPECT_EQ(text, QString());
    BytesToHex(bytes, -1, text);
    EXPECT_EQ(text, QString());
}

TEST(Geometry, AnglesDistancesAndMidPoints)
{
    const float pi = float(M_PI);
    // Two equal points have no direction; the result is fixed at -pi/2, which the 2Pi variant
    // turns into 3pi/2 by adding a full turn.
    EXPECT_FLOAT_EQ(VectorAngle(0, 0, 0, 0), -pi / 2);
    EXPECT_FLOAT_EQ(VectorAngle2Pi(0, 0, 0, 0), 3 * pi / 2);
    EXPECT_FLOAT_EQ(VectorAngle2Pi(0, 0, -1, 0), pi);
    EXPECT_FLOAT_EQ(VectorAngle2Pi(0, 0, 0, 5), pi / 2);
    EXPECT_FLOAT_EQ(VectorAngle(0, 0, 1, -1), -pi / 4);
    // The same vector as in the line above: -pi/4 + 2pi = 7pi/4. VectorAngle can return negative
    // angles, the 2Pi variant stays positive here.
    EXPECT_FLOAT_EQ(VectorAngle2Pi(0, 0, 1, -1), 7 * pi / 4);
    EXPECT_DOUBLE_EQ(VectorAngleD({0, 0}, {0, -2}), 3 * M_PI / 2);
    EXPECT_DOUBLE_EQ(VectorAngleD({1, 1}, {0, 1}), M_PI);
    EXPECT_FLOAT_EQ(PointDistance(1, 1, 4, 5), 5);

    TPointI m;
    // Half of -3 is -1.5 and becomes -1, so the division cuts towards zero; rounding down would
    // give -2.
    MidPoint({0, 0}, {-3, -3}, m);
    EXPECT_EQ(m.X, -1);
    EXPECT_EQ(m.Y, -1);
    MidPoint({0, 0}, {3, 3}, m);
    EXPECT_EQ(m.X, 1);
    EXPECT_EQ(m.Y, 1);
    float x = 0, y = 0;
    MidPointF(x, y, 1, 2, 2, 5);
    EXPECT_FLOAT_EQ(x, 1.5f);
    EXPECT_FLOAT_EQ(y, 3.5f);

    float dist = 0;
    EXPECT_FLOAT_EQ(PolarOfPoint(dist, 0, 3, 0, 0), pi / 2) << "angle of the vector from B to A";
    EXPECT_FLOAT_EQ(dist, 3);
    PolarPointRounded(x, y, 2.5f, 0, 10.25f, 1);
    EXPECT_FLOAT_EQ(x, 12.25f) << "the offset 2.5 rounds to the even 2 and is added to the unrounded centre";
    EXPECT_FLOAT_EQ(y, 1);
}

TEST(Geometry, RotationTurnsAboutTheCentreByDeltaPlusPi)
{
    const float pi = float(M_PI);
    // Centre, point, Delta, expected point. Delta includes an extra pi, so pi itself means no turn
    // and 2pi half a turn. In the last row the offset (1, 0) becomes (-1, 0), and added to the
    // centre (1, 1) this gives (0, 1).
    struct TCase {
        float CX, CY, PX, PY, Delta, X, Y;
    } cases[] = {
        {0, 0, 10, 0, pi / 2 + pi, 0, 10}, // a quarter turn
        {0, 0, 2.5f, 0, pi, 2, 0}, // offsets rounded, halves to even
        {0, 0, 3.4f, 0, pi, 3, 0},         {2, 3, 2, 1, pi / 2 + pi, 4, 3}, // (0, -2) from the centre turns to (2, 0)
        {5, 5, 5, 5, 1.0f, 5, 5}, // the centre itself
        {1, 1, 2, 1, 2 * pi, -0.0f, 1}, // Delta 2pi: half a turn
    };
    for (const auto &c : cases) {
        float x = -99, y = -99;
        RotatePointRounded(x, y, c.CX, c.CY, c.PX, c.PY, c.Delta);
        EXPECT_FLOAT_EQ(x, c.X) << c.PX << "," << c.PY << " delta " << c.Delta;
        EXPECT_FLOAT_EQ(y, c.Y) << c.PX << "," << c.PY << " delta " << c.Delta;
    }
    TPointD r;
    // This variant does not round: the offset (2, 0) turns by a quarter to (0, 2), giving (1, 3).
    // The tolerance is needed because pi, and with it the sine and cosine, is not exact in a
    // double.
    RotatePointD({1, 1}, {3, 1}, r, M_PI / 2 + M_PI);
    EXPECT_NEAR(r.X, 1, 1e-12);
    EXPECT_NEAR(r.Y, 3, 1e-12);
}

class XmlRoutines : public SymModelTest { };

TEST_F(XmlRoutines, SetNodeTextReplacesTheFirstTextChildOrAppendsOne)
{
    QDomDocument doc;
    QDomElement e = TXmlDoc::Parse(doc, QStringLiteral("<Data><Sub/>old<Sub/>second</Data>"));
    EXPECT_EQ(SetNodeText(QStringLiteral("new"), e), S_OK);
    // An indent of -1 makes Qt add no whitespace, so the text can be compared exactly. "second" is
    // untouched and the new text stands where "old" stood.
    EXPECT_EQ(doc.toString(-1).trimmed(), QStringLiteral("<Data><Sub/>new<Sub/>second</Data>"));

    QDomElement empty = TXmlDoc::Parse(doc, QStringLiteral("<Data/>"));
    EXPECT_EQ(SetNodeText(QStringLiteral("00AB"), empty), S_OK);
    EXPECT_EQ(GetNodeText(empty, false), QStringLiteral("00AB"));
    EXPECT_NE(SetNodeText(QStringLiteral("x"), QDomNode()), S_OK);
}

TEST_F(XmlRoutines, SingleArraysAsItemChildren)
{
    QDomDocument doc;
    // Four children with four outcomes: 1 is taken, the lower-case "item" is ignored, an Item
    // without Value counts as 0, and the unreadable "x" is skipped. That leaves 1 and 0.
    QDomElement e = TXmlDoc::Parse(
        doc, QStringLiteral("<Dash><Item Value=\"1\"/><item Value=\"2\"/><Item/><Item Value=\"x\"/></Dash>"));
    // Longer than the result, so the read has to shrink the array and not just overwrite its first
    // values.
    std::vector<float> values = {9, 9, 9, 9, 9};
    EXPECT_EQ(ReadSingleArrayXML(e, values), S_OK);
    EXPECT_EQ(values, (std::vector<float> {1, 0}));

    QDomElement none = TXmlDoc::Parse(doc, QStringLiteral("<Dash><Other Value=\"1\"/></Dash>"));
    values = {7, 8};
    EXPECT_EQ(ReadSingleArrayXML(none, values), S_OK);
    EXPECT_EQ(values, (std::vector<float> {7, 8})) << "no accepted item keeps the array";

    TXmlDoc out;
    QDomElement list;
    // 0.1f is written with 15 significant digits, more than a float needs to come back with the
    // same bits, as the read below confirms.
    WriteSingleArrayXML(out.Root, {0.1f, 2.5f}, QStringLiteral("Compound"), list);
    ASSERT_FALSE(list.isNull());
    EXPECT_EQ(list.nodeName(), QStringLiteral("Compound"));
    EXPECT_EQ(
        out.Doc.toString(-1).trimmed(),
        QStringLiteral("<Root><Compound><Item Value=\"0.100000001490116\"/><Item Value=\"2.5\"/></Compound></Root>"));
    values.clear();
    EXPECT_EQ(ReadSingleArrayXML(list, values), S_OK);
    EXPECT_EQ(values, (std::vector<float> {0.1f, 2.5f}));

    NumberConverter = nullptr;
    EXPECT_EQ(ReadSingleArrayXML(e, values), SYM_E_NO_CONVERTER);
}

TEST_F(XmlRoutines, RealsUseADotWhateverTheLocale)
{
    // Separators opposite to the ones XML uses. Writing by the user's settings would give
    // "0,1...", and reading by them would take the dot for a thousands mark.
    FormatSettings().DecimalSeparator = QLatin1Char(',');
    FormatSettings().ThousandSeparator = QLatin1Char('.');
    TXmlDoc out;
    QDomElement e = XMLAppendElement(out.Root, QStringLiteral("E"));
    XMLSetSingle(e, QStringLiteral("A"), 0.1f);
    XMLSetSingle(e, QStringLiteral("B"), 2.5f);
    XMLSetSingle(e, QStringLiteral("C"), -1234.5f);
    XMLSetCardinal(e, QStringLiteral("D"), 0xFF000000u);
    EXPECT_EQ(e.attribute(QStringLiteral("A")), QStringLiteral("0.100000001490116"));
    EXPECT_EQ(e.attribute(QStringLiteral("B")), QStringLiteral("2.5"));
    EXPECT_EQ(e.attribute(QStringLiteral("C")), QStringLiteral("-1234.5"));
    EXPECT_EQ(e.attribute(QStringLiteral("D")), QStringLiteral("4278190080"));
    float a = 0, c = 0;
    EXPECT_TRUE(XMLReadSingle(e, QStringLiteral("A"), QStringLiteral("0"), a));
    EXPECT_TRUE(XMLReadSingle(e, QStringLiteral("C"), QStringLiteral("0"), c));
    EXPECT_EQ(a, 0.1f);
    EXPECT_EQ(c, -1234.5f);
    // Reading and writing must leave the user's settings as they were, even if they change them
    // for a moment.
    EXPECT_EQ(FormatSettings().DecimalSeparator, QLatin1Char(','));
    EXPECT_EQ(FormatSettings().ThousandSeparator, QLatin1Char('.'));
    // Ends the change of separators made above, so that later tests do not start with it. The
    // checks before it do not abort the test, so this line is reached even after a failed one.
    UseTestFormatSettings();
}

// Numbers in the plain form the writers give are read directly, every other text through the converter: both
// give what the converter alone gives (integers in the user's format, reals with a '.'), in a locale that writes
// reals with a comma and groups thousands with a dot.
TEST_F(XmlRoutines, NumbersReadAsTheConverterReadsThem)
{
    // No expected results are listed, because the converter itself is the reference. The texts
    // probe the limits of both integer types, signs, blanks, hexadecimal, grouping, exponents
    // beyond the range of a double, incomplete numbers and a digit outside ASCII.
    const char *texts[] = {"0", "12", "-7", "007", "-0", "+5", " 3", "4 ", "$1F", "-$10", "1,234", "1,23",
                           "123456789", "999999999", "1234567890", "2147483647", "-2147483648", "2147483648",
                           "-2147483649", "4294967295", "4294967296", "-1", "1.5", ".5", "5.", "-0.25e-3",
                           "1E5", "2e+3", "1e", "1e400", "-1e400", "1e-400", "0.100000001490116",
                           "-1234.5", "1.5.2", "abc", "", "-", ".", "1x", "\xd9\xa3", "12345678901234567890.5",
                           "0000000000000000000000000000000000000000001", "3.4028234663852886e38"};
    // Runs parse with the separators exchanged and puts the old ones back before returning. It is
    // needed for reals alone; the integer calls below use the converter under the user's settings.
    const auto reference = [](const auto &parse) {
        // The converter as the readers call it for reals: '.' for the decimals, ',' for the thousands.
        const QChar decimal = FormatSettings().DecimalSeparator, thousand = FormatSettings().ThousandSeparator;
        FormatSettings().DecimalSeparator = QLatin1Char('.');
        FormatSettings().ThousandSeparator = QLatin1Char(',');
        const auto result = parse();
        FormatSettings().DecimalSeparator = decimal;
        FormatSettings().ThousandSeparator = thousand;
        return result;
    };
    FormatSettings().DecimalSeparator = QLatin1Char(',');
    FormatSettings().ThousandSeparator = QLatin1Char('.');
    for (const char *t : texts) {
        const QString text = QString::fromUtf8(t);
        // Both sides start from 11, a value that none of the texts stands for, so an untouched
        // result can be recognised.
        qint32 i = 11, iRef = 11;
        quint32 c = 11, cRef = 11;
        double d = 11, dRef = 11;
        const bool iOk = SymTextToInt(text, i), cOk = SymTextToCard(text, c), dOk = SymTextToDouble(text, d);
        // The converter reports success as 0, while the SymTextTo functions return true.
        const bool iRefOk = NumberConverter->TextToInteger(text, iRef) == 0;
        const bool cRefOk = NumberConverter->TextToCardinal(text, cRef) == 0;
        const bool dRefOk = reference([&] { return NumberConverter->TextToDouble(text, dRef) == 0; });
        EXPECT_EQ(iOk, iRefOk) << t;
        EXPECT_EQ(cOk, cRefOk) << t;
        EXPECT_EQ(dOk, dRefOk) << t;
        // Values are compared only when both sides accepted the text; whether they agree on
        // accepting it has been checked above.
        if (iOk && iRefOk) {
            EXPECT_EQ(i, iRef) << t;
        }
        if (cOk && cRefOk) {
            EXPECT_EQ(c, cRef) << t;
        }
        if (dOk && dRefOk) {
            EXPECT_EQ(d, dRef) << t;
            // -0.0 equals 0.0 in a comparison, so the sign of a text such as "-0" needs a check of
            // its own.
            EXPECT_EQ(std::signbit(d), std::signbit(dRef)) << t;
        }
        if (!iOk) {
            EXPECT_EQ(i, 11) << t << ": a refused text leaves the value";
        }
    }
    UseTestFormatSettings();
    // Without a converter nothing is read, not even a plain number.
    NumberConverter = nullptr;
    // Even "5", which is otherwise read directly, must be refused here, and the 3 must stay.
    qint32 i = 3;
    EXPECT_FALSE(SymTextToInt(QStringLiteral("5"), i));
    EXPECT_EQ(i, 3);
}
