// Borders, fills, shape elements, the element list and the shape definition in their three forms.
#include "SymTestUtil.h"

#include "foundation/uDOMUtils.h"

namespace {
// The order matters: the shape tests add elements in this sequence and then compare by index, for
// example the line at 0 and the rectangle at 1. Two of them also expect five elements in all, so a
// kind added here changes those numbers as well.
const qint32 AllKinds[] = {SHAPE_KIND_LINE, SHAPE_KIND_RECT, SHAPE_KIND_ELLIPSE, SHAPE_KIND_ARC, SHAPE_KIND_PICTURE};

// Reads a family record from file-form bytes as an owner does: kind and size, then the element's payload.
std::unique_ptr<TShapeElement_> ReadElementRecord(const QByteArray &bytes, bool com, HRESULT &hr)
{
    // The stream serves to peek at the kind. The payload is cut from the same bytes with mid(8),
    // which steps over the 4-byte kind and the 4-byte size; the size value itself is not looked
    // at.
    QDataStream in(bytes);
    // QDataStream reads big-endian unless told otherwise, so without this a stored kind of 1 would
    // come out as 0x01000000.
    in.setByteOrder(QDataStream::LittleEndian);
    qint32 kind = 0;
    in >> kind;
    // The kind has to be known before an object can exist, because the element's own reader starts
    // after the header. For a kind the factory does not make, the result is null and hr keeps the
    // value the caller gave it.
    auto e = CreateShapeElement(kind, nullptr);
    if (!e) return nullptr;
    hr = com ? ReadComBytes(*e, bytes.mid(8)) : ReadFileBytes(*e, bytes.mid(8));
    return e;
}
} // namespace

// Adds nothing to SymModelTest; the derived class gives its tests their group name.
class BordersAndFills : public SymModelTest { };

TEST_F(BordersAndFills, BinaryRecordsOfTheSolidKinds)
{
    // The three line-style fields get different values (3, 1, 2), so a writer or reader that swaps
    // two of them fails the comparison.
    TBorderSolidLineDef_ border(nullptr);
    border.LineEndCap = 3;
    border.LineJoin = 1;
    border.LineStartCap = 2;
    border.Color = 0xFF112233u;
    border.Width = 0.5f;
    border.ColorEx = 1;
    // Kind 1 and size 24, then six 4-byte fields: end cap, join, start cap, colour, width and
    // ColorEx. The size covers 6 * 4 = 24 bytes and leaves out the 8 bytes of kind and size.
    const QByteArray record = B().I(1).U(24).I(3).I(1).I(2).U(0xFF112233u).F(0.5f).U(1);
    EXPECT_EQ(FileBytes(border), record);
    EXPECT_EQ(ComBytes(border), record) << "no booleans: the IStream form is the same";
    // GetSize returns the payload size, the same number the record carries in its second field,
    // not the length of the whole record.
    EXPECT_EQ(border.GetSize(), 24u);

    TFillSolidDef_ fill(nullptr);
    fill.Color = 0x7F0000FFu;
    fill.ColorEx = 3;
    EXPECT_EQ(FileBytes(fill), B().I(1).U(8).U(0x7F0000FFu).U(3).data());
    EXPECT_EQ(fill.GetSize(), 8u);

    // Read back: end cap, join and start cap in that order. A file of an older writer holds the join twice; its
    // second copy becomes the start cap.
    TBorderSolidLineDef_ back(nullptr);
    EXPECT_EQ(ReadFileBytes(back, B().I(3).I(1).I(1).U(0xFF112233u).F(0.5f).U(1)), S_OK);
    EXPECT_EQ(back.LineEndCap, 3);
    EXPECT_EQ(back.LineJoin, 1);
    EXPECT_EQ(back.LineStartCap, 1);
    TBorderSolidLineDef_ fresh(nullptr);
    EXPECT_EQ(ReadFileBytes(fresh, Payload(record)), S_OK);
    EXPECT_EQ(fresh.LineStartCap, 2);
    EXPECT_EQ(fresh.LineEndCap, 3);
    EXPECT_EQ(fresh.LineJoin, 1);
    EXPECT_EQ(fresh.Color, 0xFF112233u);
    EXPECT_EQ(fresh.Width, 0.5f);
    EXPECT_EQ(fresh.ColorEx, 1u);
}

TEST_F(BordersAndFills, OlderVersionsHoldNoColorEx)
{
    // The payload bytes carry no version number, so the reader takes the layout from
    // LibraryVersion. It has to be set before the read.
    LibraryVersion = SYM_VERSION_80004;
    TBorderSolidLineDef_ border(nullptr);
    qint64 rest = -1;
    // Six 4-byte values are offered, 24 bytes, but this layout ends after the width. Five fields
    // take 20 bytes and the 0xDEAD stays unread, which gives the rest of 4.
    EXPECT_EQ(ReadFileBytes(border, B().I(0).I(1).I(1).U(0xFF0000FFu).F(1).U(0xDEAD), &rest), S_OK);
    EXPECT_EQ(rest, 4) << "a version-80004 border payload holds 20 bytes";
    EXPECT_EQ(border.ColorEx, 0u);
    TFillSolidDef_ fill(nullptr);
    // Here the colour alone is read, so 4 of the 8 bytes remain and the 5 does not reach ColorEx.
    EXPECT_EQ(ReadFileBytes(fill, B().U(0xFF0000FFu).U(5), &rest), S_OK);
    EXPECT_EQ(rest, 4);
    EXPECT_EQ(fill.ColorEx, 0u);
}

TEST_F(BordersAndFills, XmlAttributesAndDefaults)
{
    TBorderSolidLineDef_ border(nullptr);
    border.LineStartCap = 2;
    border.LineEndCap = 3;
    border.LineJoin = 1;
    border.Width = 0.1f;
    TXmlDoc out;
    QDomElement e = border.WriteToXML(out.Root);
    ASSERT_FALSE(e.isNull());
    EXPECT_EQ(e.nodeName(), QStringLiteral("Border"));
    // ColorEx is 0 on a new border and is therefore left out, while Color is written even at its
    // initial black. A missing Color would read back as white.
    EXPECT_EQ(AttributeNames(e), (QStringList {"Color", "Kind", "LineEndCap", "LineJoin", "LineStartCap", "Width"}));
    EXPECT_EQ(e.attribute("Kind"), "1");
    // Colours are written as unsigned decimals: 4278190080 is 0xFF000000, opaque black.
    EXPECT_EQ(e.attribute("Color"), "4278190080");
    // The float is widened to double and printed with 15 significant digits. 0.1f is not exactly
    // 0.1, so the extra digits show up, and they let the reader get the identical float back.
    EXPECT_EQ(e.attribute("Width"), "0.100000001490116");
    TBorderSolidLineDef_ back(nullptr);
    EXPECT_EQ(back.ReadFromXML(e), S_OK);
    EXPECT_EQ(back.LineStartCap, 2);
    EXPECT_EQ(back.LineEndCap, 3);
    EXPECT_EQ(back.LineJoin, 1);
    EXPECT_EQ(back.Width, 0.1f);
    EXPECT_EQ(back.Color, Black);

    border.ColorEx = 0xFFFFFFFFu;
    // All 32 bits set reads as -1 in a signed number. The reader has to accept the minus sign and
    // turn it back into 0xFFFFFFFF.
    e = border.WriteToXML(out.Root);
    EXPECT_EQ(e.attribute("ColorEx"), "-1") << "ColorEx is written as a signed number";
    EXPECT_EQ(back.ReadFromXML(e), S_OK);
    EXPECT_EQ(back.ColorEx, 0xFFFFFFFFu);

    // A missing colour reads as opaque white, although a new border or fill is black.
    QDomDocument doc;
    TFillSolidDef_ fill(nullptr);
    EXPECT_EQ(fill.ReadFromXML(TXmlDoc::Parse(doc, "<Fill Kind=\"1\"/>")), S_OK);
    EXPECT_EQ(fill.Color, White);
    // The object is reused on purpose: it still holds a width of 0.1 and a start cap of 2. The
    // unreadable Width keeps the old value, whereas the missing LineStartCap is reset to 0, so
    // absent and unreadable attributes follow different rules.
    EXPECT_EQ(back.ReadFromXML(TXmlDoc::Parse(doc, "<Border Kind=\"1\" Width=\"x\"/>")), S_OK);
    EXPECT_EQ(back.Color, White);
    EXPECT_EQ(back.Width, 0.1f) << "a text that does not convert leaves the field";
    EXPECT_EQ(back.LineStartCap, 0);

    TFillSolidDef_ solid(nullptr);
    // A new fill is black, yet Color must appear in the output, because a reader that finds none
    // assumes white.
    e = solid.WriteToXML(out.Root);
    EXPECT_EQ(AttributeNames(e), (QStringList {"Color", "Kind"}));
}

TEST_F(BordersAndFills, ScaleWidensOnlyTheBorder)
{
    TBorderSolidLineDef_ border(nullptr);
    border.Width = 0.4f;
    border.LineEndCap = 2;
    border.Scale(2.5f);
    // 0.4f * 2.5f need not give exactly 1, hence the comparison with a tolerance instead of
    // EXPECT_EQ.
    EXPECT_FLOAT_EQ(border.Width, 1.0f);
    EXPECT_EQ(border.LineEndCap, 2);
    EXPECT_EQ(border.Color, Black);
}

class ShapeElements : public SymModelTest { };

TEST_F(ShapeElements, CommonPartWithBorderAndFill)
{
    // The fields get mostly different values so that the expected bytes pin down the order in
    // which they are written.
    TShapeRectElement_ rect(nullptr);
    rect.RotateAngle = 30;
    rect.RotateX = 1;
    rect.RotateY = 2;
    rect.SetSolidBorder(0xFF00FF00u, 0.5f);
    rect.SetSolidFill(0x800000FFu);
    rect.AltColor = White;
    rect.MinHeight = 3;
    rect.MinWidth = 4;
    rect.AltColorEx = 2;
    rect.Height = 10;
    rect.X = 1;
    rect.Y = 2;
    rect.Width = 20;
    // 84 is the common part: 36 bytes without border and fill (rotation 12, two flags 8,
    // alternative drawing 16), plus 32 for the border record (8 header, 24 payload) and 16 for the
    // fill record (8 and 8). The other 16 are the four geometry floats, which makes the 100 in the
    // header.
    EXPECT_EQ(rect.GetSize(), 84u + 16u);
    // clang-format off
    const QByteArray expected = B()
        .I(1).U(100)                                                      // kind, payload size
        .F(30).F(1).F(2)                                                  // rotation
        .I(1).I(1).U(24).I(0).I(0).I(0).U(0xFF00FF00u).F(0.5f).U(0)       // border flag and record
        .I(1).I(1).U(8).U(0x800000FFu).U(0)                               // fill flag and record
        .U(White).F(3).F(4).U(2)                                          // alternative drawing
        .F(10).F(1).F(2).F(20);                                           // Height, X, Y, Width
    // clang-format on
    EXPECT_EQ(FileBytes(rect), expected);
    // A rectangle has no boolean field, so there is nothing for the IStream form to widen and both
    // forms match.
    EXPECT_EQ(ComBytes(rect), expected);
}

TEST_F(ShapeElements, PayloadsOfEachKind)
{
    TShapeLineElement_ line(nullptr);
    line.Closed = true;
    // Setting vertex 1 on an empty line also creates vertex 0 at (0, 0), so two vertices are
    // written.
    line.SetVertex(1, {3, 4});
    // 36 bytes of common part, 5 for the one-byte Closed and the 4-byte vertex count, and 16 for
    // two vertices of two floats each: 57 in all.
    EXPECT_EQ(FileBytes(line), B().I(0).U(36 + 5 + 16).Bytes(PlainBase()).Byte(1).I(2).F(0).F(0).F(3).F(4).data());
    // With Closed taking 4 bytes the payload is really 60 bytes long, though the header still says
    // 57. In this form the size field is not the number of bytes that follow when an element has a
    // boolean.
    EXPECT_EQ(ComBytes(line), B().I(0).U(57).Bytes(PlainBase()).I(1).I(2).F(0).F(0).F(3).F(4).data())
        << "the IStream form keeps the file form's size but widens the boolean";

    TShapeEllipseElement_ ellipse(nullptr);
    ellipse.Height = 2;
    ellipse.X = 5;
    // 61 is 36 for the common part, 1 for Closed and 24 for six floats. The 270 is the sweep angle
    // a new ellipse starts with.
    EXPECT_EQ(FileBytes(ellipse), B().I(2).U(61).Bytes(PlainBase()).Byte(1).F(2).F(0).F(270).F(5).F(0).F(0).data());
    // The three additional bytes are Closed grown from 1 byte to 4.
    EXPECT_EQ(ComBytes(ellipse).size(), FileBytes(ellipse).size() + 3);

    TShapeArcElement_ arc(nullptr);
    arc.Width = 6;
    // An arc has no Closed field, so its payload is 36 + 24 = 60 bytes. A new arc starts at 180
    // and sweeps 180.
    EXPECT_EQ(FileBytes(arc), B().I(3).U(60).Bytes(PlainBase()).F(0).F(180).F(180).F(0).F(0).F(6).data());

    TShapePictureElement_ pic(nullptr);
    pic.Width = 1;
    pic.Data->SetBytes("xyz");
    pic.ImageKind = 3;
    // After the common part come 16 bytes of geometry, 7 for the data (a 4-byte length of 3, then
    // the three bytes) and 4 for ImageKind, 63 in total.
    EXPECT_EQ(FileBytes(pic),
              B().I(257).U(36 + 16 + 7 + 4).Bytes(PlainBase()).F(0).F(0).F(0).F(1).U(3).Bytes("xyz").I(3).data());
}

TEST_F(ShapeElements, GetSizeCountsWhatTheWriterWrites)
{
    // GetSize and the writer have to agree, since the size in the header is what lets a reader
    // step over a record. The 8 added here are the kind and the size, which GetSize does not
    // count. Both a filled element and a newly made one are checked, because optional parts change
    // the length.
    for (qint32 kind : AllKinds) {
        auto full = MakeFullShapeElement(kind);
        EXPECT_EQ(quint32(FileBytes(*full).size()), 8 + full->GetSize()) << kind;
        auto plain = CreateShapeElement(kind, nullptr);
        EXPECT_EQ(quint32(FileBytes(*plain).size()), 8 + plain->GetSize()) << kind;
    }
}

TEST_F(ShapeElements, EveryKindRoundTripsThroughTheThreeForms)
{
    for (qint32 kind : AllKinds) {
        auto source = MakeFullShapeElement(kind);
        // The file form serves as the yardstick: whatever way an element was restored, it is
        // written out again and compared byte for byte, so the test needs no list of fields per
        // kind.
        const QByteArray file = FileBytes(*source);
        // Starting from a failure code means the S_OK check below passes only if the helper really
        // stores a result.
        HRESULT hr = E_FAIL;

        auto fromFile = ReadElementRecord(file, false, hr);
        ASSERT_TRUE(fromFile) << kind;
        EXPECT_EQ(hr, S_OK) << kind;
        EXPECT_EQ(FileBytes(*fromFile), file) << "file form, kind " << kind;

        auto fromCom = CreateShapeElement(kind, nullptr);
        // The object is created from the known kind here, so the reader gets the payload alone,
        // without kind and size.
        EXPECT_EQ(ReadComBytes(*fromCom, Payload(ComBytes(*source))), S_OK) << kind;
        EXPECT_EQ(FileBytes(*fromCom), file) << "IStream form, kind " << kind;

        TXmlDoc out;
        QDomElement node = source->WriteToXML(out.Root);
        ASSERT_FALSE(node.isNull()) << kind;
        EXPECT_EQ(node.nodeName(), QStringLiteral("Element"));
        auto fromXml = CreateShapeElement(kind, nullptr);
        EXPECT_EQ(fromXml->ReadFromXML(node), S_OK) << kind;
        // Comparing the binary form also shows that the floats survive their trip through decimal
        // text without a changed bit.
        EXPECT_EQ(FileBytes(*fromXml), file) << "XML form, kind " << kind;

        auto copy = CreateShapeElement(kind, nullptr);
        copy->Assign(*source);
        EXPECT_EQ(FileBytes(*copy), file) << "Assign, kind " << kind;
    }
}

TEST_F(ShapeElements, StartCapSurvivesEveryForm)
{
    TShapeLineElement_ line(nullptr);
    line.SetSolidBorder(Black, 1);
    // Three different values again, so a start cap that was filled from the join or from the end
    // cap would be noticed.
    line.Border->LineStartCap = 2;
    line.Border->LineEndCap = 3;
    line.Border->LineJoin = 1;
    HRESULT hr = E_FAIL;
    auto fromFile = ReadElementRecord(FileBytes(line), false, hr);
    ASSERT_TRUE(fromFile && fromFile->Border);
    EXPECT_EQ(fromFile->Border->LineStartCap, 2);
    EXPECT_EQ(fromFile->Border->LineEndCap, 3);
    EXPECT_EQ(fromFile->Border->LineJoin, 1);

    TXmlDoc out;
    TShapeLineElement_ fromXml(nullptr);
    EXPECT_EQ(fromXml.ReadFromXML(line.WriteToXML(out.Root)), S_OK);
    ASSERT_TRUE(fromXml.Border);
    EXPECT_EQ(fromXml.Border->LineStartCap, 2);
}

TEST_F(ShapeElements, VersionRulesForTheCommonPart)
{
    // A version-80002 payload ends after the fill flag; 80004 adds AltColor, MinHeight and MinWidth.
    struct TCase {
        qint32 Version;
        QByteArray Payload;
        quint32 AltColor;
        float MinWidth;
        quint32 AltColorEx;
    } cases[] = {
        {80002, B().F(0).F(0).F(0).I(0).I(0).F(1).F(2).F(3).F(4), Black, 2, 0},
        {80004, B().F(0).F(0).F(0).I(0).I(0).U(White).F(5).F(6).F(1).F(2).F(3).F(4), White, 6, 0},
        {80005, B().F(0).F(0).F(0).I(0).I(0).U(White).F(5).F(6).U(3).F(1).F(2).F(3).F(4), White, 6, 3},
    };
    // The last four floats are the geometry. Height 1 and Width 4 come out right only if the
    // reader consumed exactly the fields of that version: 20 bytes before the geometry for 80002,
    // 32 for 80004 and 36 for 80005.
    for (const auto &c : cases) {
        LibraryVersion = c.Version;
        // A new element per version matters: fields the payload lacks keep their initial values,
        // and the table expects those, such as black and a MinWidth of 2 for 80002.
        TShapeRectElement_ rect(nullptr);
        qint64 rest = -1;
        EXPECT_EQ(ReadFileBytes(rect, c.Payload, &rest), S_OK) << c.Version;
        EXPECT_EQ(rest, 0) << c.Version;
        EXPECT_EQ(rect.AltColor, c.AltColor) << c.Version;
        EXPECT_EQ(rect.MinWidth, c.MinWidth) << c.Version;
        EXPECT_EQ(rect.AltColorEx, c.AltColorEx) << c.Version;
        EXPECT_EQ(rect.Height, 1) << c.Version;
        EXPECT_EQ(rect.Width, 4) << c.Version;
    }
}

TEST_F(ShapeElements, UnknownBorderKindsAreSkippedAndOtherFlagsMeanNone)
{
    // Border record of kind 2 (12 payload bytes), then a solid fill.
    TShapeRectElement_ rect(nullptr);
    // clang-format off
    const QByteArray payload = B()
        .F(0).F(0).F(0)
        .I(1).I(2).U(12).I(7).I(7).I(7)                                   // border of kind 2: skipped
        .I(1).I(1).U(8).U(0xFF00FF00u).U(0)                               // solid fill
        .U(Black).F(2).F(2).U(0)
        .F(1).F(2).F(3).F(4);
    // clang-format on
    qint64 rest = -1;
    // The kind-2 border is stepped over by its size of 12, which is the three 7s. If the reader
    // stopped short, a 7 would be taken for the fill flag and the solid fill would be lost.
    EXPECT_EQ(ReadFileBytes(rect, payload, &rest), S_OK);
    EXPECT_EQ(rest, 0);
    EXPECT_FALSE(rect.Border);
    ASSERT_TRUE(rect.Fill);
    EXPECT_EQ(static_cast<TFillSolidDef_ *>(rect.Fill.get())->Color, 0xFF00FF00u);
    EXPECT_EQ(rect.Width, 4);

    // A border flag of 2 means no border and no record.
    TShapeRectElement_ other(nullptr);
    // The value after the 2 is already the fill flag. If the reader expected a border record
    // there, the later fields would shift; Y reading 3, the third geometry float, shows that they
    // do not.
    EXPECT_EQ(ReadFileBytes(other, B().F(0).F(0).F(0).I(2).I(0).U(Black).F(2).F(2).U(0).F(1).F(2).F(3).F(4), &rest),
              S_OK);
    EXPECT_EQ(rest, 0);
    EXPECT_FALSE(other.Border);
    EXPECT_EQ(other.Y, 3);
}

TEST_F(ShapeElements, NewElementsWriteOnlyTheirKindAndGeometry)
{
    struct TCase {
        qint32 Kind;
        QStringList Names;
    } cases[] = {
        {SHAPE_KIND_LINE, {"Closed", "Kind"}}, // a new line is open: "Closed" is "0"
        {SHAPE_KIND_RECT, {"Height", "Kind", "Width", "X", "Y"}},
        {SHAPE_KIND_ELLIPSE, {"Height", "Kind", "SweepAngle", "Width", "X", "Y"}},
        {SHAPE_KIND_ARC, {"Height", "Kind", "StartAngle", "SweepAngle", "Width", "X", "Y"}},
        {SHAPE_KIND_PICTURE, {"Height", "ImageKind", "Kind", "Width", "X", "Y"}},
    };
    // An attribute can be left out when its value equals what the reader assumes for a missing
    // one. That is why a new ellipse, which is closed, omits Closed while an open line writes it,
    // and why SweepAngle is present: a missing sweep reads as 0.
    for (const auto &c : cases) {
        TXmlDoc out;
        auto e = CreateShapeElement(c.Kind, nullptr);
        QDomElement node = e->WriteToXML(out.Root);
        EXPECT_EQ(AttributeNames(node), c.Names) << c.Kind;
        EXPECT_EQ(node.attribute("Kind"), QString::number(c.Kind));
    }
    TXmlDoc out;
    TShapeEllipseElement_ ellipse(nullptr);
    QDomElement node = ellipse.WriteToXML(out.Root);
    EXPECT_EQ(node.attribute("SweepAngle"), "270");
    TShapeEllipseElement_ back(nullptr);
    // Both fields start away from the expected result, so the checks show that missing attributes
    // reset Closed to true and StartAngle to 0 instead of leaving the old values.
    back.Closed = false;
    back.StartAngle = 5;
    EXPECT_EQ(back.ReadFromXML(node), S_OK);
    EXPECT_TRUE(back.Closed);
    EXPECT_EQ(back.StartAngle, 0);
    EXPECT_EQ(back.SweepAngle, 270);
}

TEST_F(ShapeElements, XmlFlagsVerticesAndAnglesAsWrittenByHand)
{
    QDomDocument doc;
    auto parse = [&](const char *xml) { return TXmlDoc::Parse(doc, QString::fromLatin1(xml)); };

    struct TClosedCase {
        const char *Xml;
        bool Closed;
    } closedCases[] = {
        {"<Element Kind=\"0\"/>", true},
        {"<Element Kind=\"0\" Closed=\"0\"/>", false},
        {"<Element Kind=\"0\" Closed=\"2\"/>", true},
        {"<Element Kind=\"0\" Closed=\"yes\"/>", false},
    };
    // A missing Closed means true, a number means true unless it is 0, and text that is not a
    // number means false. The last rule is a real assignment and not a field left alone, since a
    // new ellipse starts out closed.
    for (const auto &c : closedCases) {
        TShapeLineElement_ line(nullptr);
        EXPECT_EQ(line.ReadFromXML(parse(c.Xml)), S_OK);
        EXPECT_EQ(line.Closed, c.Closed) << c.Xml;
        TShapeEllipseElement_ ellipse(nullptr);
        // The same nodes carry Kind 0, yet the ellipse reads them: an element's reader does not
        // compare Kind with its own, choosing the class is the job of the list above it.
        EXPECT_EQ(ellipse.ReadFromXML(parse(c.Xml)), S_OK);
        EXPECT_EQ(ellipse.Closed, c.Closed) << c.Xml;
    }

    TShapeLineElement_ line(nullptr);
    // Four children give two vertices. A missing X counts as 0, an X that is not a number drops
    // the whole vertex, and the lower-case name does not match because XML names are
    // case-sensitive.
    EXPECT_EQ(line.ReadFromXML(parse("<Element Kind=\"0\"><Vertex Y=\"1\"/><Vertex X=\"a\" Y=\"2\"/>"
                                     "<vertex X=\"9\" Y=\"9\"/><Vertex X=\"3\" Y=\"4\"/></Element>")),
              S_OK);
    ASSERT_EQ(line.GetVertexCount(), 2);
    EXPECT_EQ(line.GetVertex(0).X, 0);
    EXPECT_EQ(line.GetVertex(0).Y, 1);
    EXPECT_EQ(line.GetVertex(1).X, 3);
    EXPECT_EQ(line.GetVertex(1).Y, 4);

    TShapeLineElement_ open(nullptr);
    open.Closed = false;
    TXmlDoc out;
    EXPECT_EQ(open.WriteToXML(out.Root).attribute("Closed"), "0");

    // A missing sweep reads 0, not the constructor's value; an arc's start of 0 is left out.
    TShapeArcElement_ arc(nullptr);
    EXPECT_EQ(arc.ReadFromXML(parse("<Element Kind=\"3\" StartAngle=\"10\"/>")), S_OK);
    EXPECT_EQ(arc.SweepAngle, 0);
    EXPECT_EQ(arc.StartAngle, 10);
    arc.StartAngle = 0;
    // 0 is what a reader assumes for a missing StartAngle, so leaving it out loses nothing. The
    // initial 180 differs from that and must be written, as the next check shows.
    EXPECT_FALSE(arc.WriteToXML(out.Root).hasAttribute("StartAngle"));
    TShapeArcElement_ fresh(nullptr);
    EXPECT_EQ(fresh.WriteToXML(out.Root).attribute("StartAngle"), "180");

    // Border and fill children of other kinds are ignored.
    TShapeRectElement_ rect(nullptr);
    EXPECT_EQ(rect.ReadFromXML(parse("<Element Kind=\"1\"><Border Kind=\"2\" Width=\"3\"/><Fill Kind=\"x\"/>"
                                     "</Element>")),
              S_OK);
    EXPECT_FALSE(rect.Border);
    EXPECT_FALSE(rect.Fill);
    // The same rectangle is read again, this time with a fill of kind 1, which is accepted.
    // 4294967295 is 0xFFFFFFFF, and the MinWidth that does not convert leaves the initial 2.
    EXPECT_EQ(rect.ReadFromXML(parse("<Element Kind=\"1\" RotateAngle=\"15\" AltColor=\"4294967295\" "
                                     "MinWidth=\"x\"><Fill Kind=\"1\"/></Element>")),
              S_OK);
    ASSERT_TRUE(rect.Fill);
    EXPECT_EQ(static_cast<TFillSolidDef_ *>(rect.Fill.get())->Color, White);
    EXPECT_EQ(rect.RotateAngle, 15);
    EXPECT_EQ(rect.AltColor, White);
    EXPECT_EQ(rect.MinWidth, 2);
}

TEST_F(ShapeElements, PictureXmlNeedsAKindAndItsData)
{
    QDomDocument doc;
    struct TCase {
        const char *Xml;
        qint32 ImageKind;
        QByteArray Bytes;
    } cases[] = {
        {"<Element Kind=\"257\" Width=\"4\" ImageKind=\"-1\"><Data Length=\"1\">FF</Data></Element>", 0, {}},
        {"<Element Kind=\"257\" Width=\"4\" ImageKind=\"png\"><Data Length=\"1\">FF</Data></Element>", 0, {}},
        {"<Element Kind=\"257\" Width=\"4\"><Data Length=\"1\">FF</Data></Element>", 0, {}},
        {"<Element Kind=\"257\" Width=\"4\" ImageKind=\"5\"/>", 0, {}},
        {"<Element Kind=\"257\" Width=\"4\" ImageKind=\"5\"><Sub><Data Length=\"1\">FF</Data></Sub></Element>", 0, {}},
        {"<Element Kind=\"257\" Width=\"4\" ImageKind=\"0\"><Data Length=\"1\">FF</Data></Element>", 0, "\xFF"},
        {"<Element Kind=\"257\" Width=\"4\" ImageKind=\"5\"><Data Length=\"2\">00AB</Data></Element>", 5,
         QByteArray("\x00\xAB", 2)},
    };
    // ImageKind and the data are taken together or not at all. A negative, unreadable or missing
    // ImageKind discards the data, and a missing Data child discards the ImageKind, so 5 becomes
    // 0. Data must be a direct child, and an ImageKind of 0 is valid. The read still succeeds in
    // these cases, and Width is kept.
    for (const auto &c : cases) {
        TShapePictureElement_ pic(nullptr);
        EXPECT_EQ(pic.ReadFromXML(TXmlDoc::Parse(doc, QString::fromLatin1(c.Xml))), S_OK) << c.Xml;
        EXPECT_EQ(pic.ImageKind, c.ImageKind) << c.Xml;
        EXPECT_EQ(pic.Data->Bytes(), c.Bytes) << c.Xml;
        EXPECT_EQ(pic.Width, 4) << c.Xml;
    }
    TShapePictureElement_ pic(nullptr);
    // Length 2 calls for four hex digits and the text has three. Damaged data is reported as an
    // error, unlike absent data, which is passed over.
    EXPECT_EQ(pic.ReadFromXML(TXmlDoc::Parse(doc,
                                             "<Element Kind=\"257\" ImageKind=\"5\"><Data Length=\"2\">00A"
                                             "</Data></Element>")),
              E_UNEXPECTED);
}

TEST_F(ShapeElements, AssignScaleAndGeometry)
{
    // Assign copies the vertices, the border and the fill into the element's own objects.
    auto source = MakeFullShapeElement(SHAPE_KIND_LINE);
    TShapeLineElement_ copy(nullptr);
    copy.Assign(*source);
    // Changes made to the copy must not show in the source. Shared vertices or a shared border
    // object would make the checks on the source fail.
    copy.SetVertex(0, {100, 100});
    copy.Border->LineEndCap = 0;
    auto *line = static_cast<TShapeLineElement_ *>(source.get());
    EXPECT_EQ(line->GetVertex(0).X, 1);
    EXPECT_EQ(line->Border->LineEndCap, 3);
    // The copied border has to point to its new element; an owner taken over from the source would
    // refer to an object with a different lifetime.
    EXPECT_EQ(copy.Border->Owner, &copy);
    TShapeLineElement_ bare(nullptr);
    // Assign replaces the previous content: the target loses its border and its vertices too,
    // rather than being merged with the source.
    copy.Assign(bare);
    EXPECT_FALSE(copy.Border) << "a source without border leaves the target without one";
    EXPECT_EQ(copy.GetVertexCount(), 0);

    auto pic = MakeFullShapeElement(SHAPE_KIND_PICTURE);
    TShapePictureElement_ picCopy(nullptr);
    picCopy.Assign(*pic);
    picCopy.Data->SetBytes("other");
    EXPECT_EQ(static_cast<TShapePictureElement_ *>(pic.get())->Data->Bytes(),
              QByteArray::fromHex("89504E470D0A1A0A00"));
    picCopy.Scale(3);
    // The width goes from 8 to 8 * 3 = 24, while the image bytes are not touched by scaling.
    EXPECT_EQ(picCopy.Width, 24);
    EXPECT_EQ(picCopy.Data->Bytes(), "other");

    TShapeRectElement_ rect(nullptr);
    rect.RotateAngle = 30;
    rect.RotateX = 1;
    rect.RotateY = 1;
    rect.Height = 1;
    rect.X = 1;
    rect.Y = 1;
    rect.Width = 3;
    // Scaling applies to lengths and positions, which include the rotation centre and the minimum
    // sizes (MinWidth goes from its initial 2 to 4). Angles stay as they are.
    rect.Scale(2);
    EXPECT_EQ(rect.RotateX, 2);
    EXPECT_EQ(rect.RotateY, 2);
    EXPECT_EQ(rect.MinWidth, 4);
    EXPECT_EQ(rect.RotateAngle, 30);
    EXPECT_EQ(rect.Height, 2);
    EXPECT_EQ(rect.Width, 6);

    TShapeArcElement_ arc(nullptr);
    arc.Height = 4;
    arc.X = 2;
    arc.Y = 6;
    arc.Width = 10;
    arc.SweepAngle = 90;
    arc.Scale(0.5f);
    EXPECT_EQ(arc.Height, 2);
    EXPECT_EQ(arc.X, 1);
    EXPECT_EQ(arc.Y, 3);
    EXPECT_EQ(arc.Width, 5);
    EXPECT_EQ(arc.StartAngle, 180);
    EXPECT_EQ(arc.SweepAngle, 90);

    TShapeLineElement_ neg(nullptr);
    float minX, minY, maxX, maxY;
    // With no vertices the result is an inverted range, the minimum at 3.4e38 and the maximum at
    // -3.4e38. Code that uses the bounds has to expect a minimum above the maximum for an empty
    // line.
    neg.GetBounds(minX, minY, maxX, maxY);
    EXPECT_EQ(minX, 3.4e38f);
    EXPECT_EQ(maxY, -3.4e38f);
    // All coordinates are negative, so a maximum that started its search at 0 would wrongly stay
    // 0.
    neg.SetVertex(0, {-4, -2});
    neg.SetVertex(1, {-1, -3});
    neg.GetBounds(minX, minY, maxX, maxY);
    EXPECT_EQ(minX, -4);
    EXPECT_EQ(maxX, -1);
    EXPECT_EQ(minY, -3);
    EXPECT_EQ(maxY, -2);
    // The centre is the middle of the bounds: (-4 + -1) / 2 = -2.5 for X and (-3 + -2) / 2 = -2.5
    // for Y.
    neg.ResetRotationCenter();
    EXPECT_EQ(neg.RotateX, -2.5f);
    EXPECT_EQ(neg.RotateY, -2.5f);
    // Writing past the end grows the list: from two vertices to six, with the gap filled by zeros.
    // Reading past the end throws instead, as index 6 does below.
    neg.SetVertex(5, {1, 1});
    EXPECT_EQ(neg.GetVertexCount(), 6);
    EXPECT_EQ(neg.GetVertex(3).X, 0);
    EXPECT_THROW(neg.GetVertex(6), EListError);

    // The rectangle and the ellipse are centred on (X, Y); a quarter turn swaps their extents.
    TShapeEllipseElement_ ellipse(nullptr);
    ellipse.X = 3;
    ellipse.Y = 7;
    ellipse.Width = 4;
    ellipse.Height = 2;
    ellipse.ResetRotationCenter();
    EXPECT_EQ(ellipse.RotateX, 3);
    EXPECT_EQ(ellipse.RotateY, 7);
    // Half the width of 4 on both sides of X = 3 gives 1 to 5, and half the height of 2 around Y =
    // 7 gives 6 to 8.
    ellipse.GetBounds(minX, minY, maxX, maxY);
    EXPECT_EQ(minX, 1);
    EXPECT_EQ(maxX, 5);
    EXPECT_EQ(minY, 6);
    EXPECT_EQ(maxY, 8);
    // The rotation centre was set to (3, 7) above, so the turn leaves the middle in place. X now
    // spans 3 - 1 to 3 + 1 and Y spans 7 - 2 to 7 + 2.
    ellipse.RotateAngle = 90;
    ellipse.GetBounds(minX, minY, maxX, maxY);
    EXPECT_EQ(minX, 2);
    EXPECT_EQ(maxX, 4);
    EXPECT_EQ(minY, 5);
    EXPECT_EQ(maxY, 9);
}

TEST_F(ShapeElements, SingleVertexDiffersBetweenTheBinaryForms)
{
    TShapeLineElement_ fromFile(nullptr);
    // A count of 1 in the file form still produces two vertices: the stored one, then a second at
    // (0, 0). The IStream reader below keeps the single vertex.
    EXPECT_EQ(ReadFileBytes(fromFile, B().Bytes(PlainBase()).Byte(0).I(1).F(3).F(4)), S_OK);
    ASSERT_EQ(fromFile.GetVertexCount(), 2);
    EXPECT_EQ(fromFile.GetVertex(0).X, 3);
    EXPECT_EQ(fromFile.GetVertex(0).Y, 4);
    EXPECT_EQ(fromFile.GetVertex(1).X, 0);

    TShapeLineElement_ fromCom(nullptr);
    EXPECT_EQ(ReadComBytes(fromCom, B().Bytes(PlainBase()).I(0).I(1).F(3).F(4)), S_OK);
    EXPECT_EQ(fromCom.GetVertexCount(), 1);

    // SetSolidBorder replaces a border with round caps by a plain one.
    fromCom.SetSolidBorder(Black, 1);
    fromCom.Border->LineEndCap = 2;
    fromCom.SetSolidBorder(White, 3);
    EXPECT_EQ(fromCom.Border->LineEndCap, 0);
    EXPECT_EQ(static_cast<TBorderSolidLineDef_ *>(fromCom.Border.get())->Color, White);
}

class ShapeDefinitions : public SymModelTest { };

TEST_F(ShapeDefinitions, BinaryPayloadAndUnknownKinds)
{
    TShapeDef_ shape;
    shape.Break = 2;
    shape.Position = 1;
    // The element is built with the list as its owner, and the list takes over the pointer.
    shape.Elements->Add(std::make_unique<TShapeRectElement_>(shape.Elements.get()));
    const QByteArray rect = FileBytes(*shape.Elements->GetElement(0));
    // The fields after the elements: eight of 4 bytes, the one-byte AltDraw, then colour, two
    // minimum sizes and AltColorEx, 49 bytes in all. Break is the 2 in third place and Position
    // the 1 in seventh.
    const QByteArray tail = B().F(0).F(0).I(2).F(5).F(5).F(0).I(1).F(5).Byte(1).U(Black).F(2).F(2).U(0);
    EXPECT_EQ(FileBytes(shape), B().I(1).Bytes(rect).Bytes(tail).data());
    // A shape has no kind and size in front, so its GetSize equals the full length, without the 8
    // bytes that have to be added for an element.
    EXPECT_EQ(quint32(FileBytes(shape).size()), shape.GetSize());
    const QByteArray com = B().I(1).Bytes(rect).F(0).F(0).I(2).F(5).F(5).F(0).I(1).F(5).I(1).U(Black).F(2).F(2).U(0);
    EXPECT_EQ(ComBytes(shape), com);

    // A record of kind 4 with 12 payload bytes is skipped; the next record is read.
    const QByteArray withUnknown = B().I(2).I(4).U(12).I(1).I(2).I(3).Bytes(rect).Bytes(tail);
    TShapeDef_ back;
    back.Elements->Add(std::make_unique<TShapeArcElement_>(back.Elements.get()));
    qint64 rest = -1;
    EXPECT_EQ(ReadFileBytes(back, withUnknown, &rest), S_OK);
    EXPECT_EQ(rest, 0);
    ASSERT_EQ(back.Elements->Count(), 2) << "read elements are appended to those present";
    EXPECT_EQ(back.Elements->GetElement(0)->Kind, SHAPE_KIND_ARC);
    EXPECT_EQ(back.Elements->GetElement(1)->Kind, SHAPE_KIND_RECT);
    EXPECT_EQ(back.Elements->GetElement(1)->Owner, back.Elements.get());
    EXPECT_EQ(back.Break, 2);
    EXPECT_EQ(back.Position, 1);

    TShapeDef_ fromCom;
    EXPECT_EQ(ReadComBytes(fromCom, com), S_OK);
    EXPECT_EQ(fromCom.Break, 2);
    EXPECT_EQ(fromCom.Elements->Count(), 1);
}

TEST_F(ShapeDefinitions, VersionRules)
{
    struct TCase {
        qint32 Version;
        int ExtraBytes;
        bool AltDraw;
        float MinWidth;
        quint32 AltColorEx;
    } cases[] = {{80002, 0, true, 2, 0}, {80004, 13, false, 9, 0}, {80005, 17, false, 9, 7}};
    // 13 bytes are AltDraw (1), AltColor, MinHeight and MinWidth (4 each); 17 adds the 4 of
    // AltColorEx. For 80002 none of them is present, and AltDraw and MinWidth keep their initial
    // true and 2.
    for (const auto &c : cases) {
        LibraryVersion = c.Version;
        B bytes;
        bytes.I(0).F(1).F(2).I(0).F(3).F(4).F(0).I(0).F(6);
        if (c.ExtraBytes >= 13) bytes.Byte(0).U(White).F(8).F(9);
        if (c.ExtraBytes >= 17) bytes.U(7);
        TShapeDef_ shape;
        shape.AltColorEx = 0;
        qint64 rest = -1;
        EXPECT_EQ(ReadFileBytes(shape, bytes, &rest), S_OK) << c.Version;
        EXPECT_EQ(rest, 0) << c.Version;
        EXPECT_EQ(shape.AltDraw, c.AltDraw) << c.Version;
        EXPECT_EQ(shape.MinWidth, c.MinWidth) << c.Version;
        EXPECT_EQ(shape.AltColorEx, c.AltColorEx) << c.Version;
        EXPECT_EQ(shape.Width, 6) << c.Version;
    }
}

TEST_F(ShapeDefinitions, XmlAttributesAndElements)
{
    TShapeDef_ fresh;
    TXmlDoc out;
    QDomElement node = fresh.WriteToXML(out.Root);
    ASSERT_FALSE(node.isNull());
    EXPECT_EQ(node.nodeName(), QStringLiteral("Shape"));
    // Distance is written even at its initial 5 because a missing one reads as 0.
    EXPECT_EQ(AttributeNames(node), (QStringList {"Distance", "Height", "Width"}));
    EXPECT_EQ(node.attribute("Distance"), "5");
    EXPECT_FALSE(node.hasChildNodes());
    TShapeDef_ back;
    // Set to the opposite first, to show that a missing AltDraw is read as true.
    back.AltDraw = false;
    EXPECT_EQ(back.ReadFromXML(node), S_OK);
    EXPECT_TRUE(back.AltDraw);
    EXPECT_EQ(FileBytes(back), FileBytes(fresh));

    // Every element kind in order, with AltDraw off; Break is not carried by XML.
    TShapeDef_ full;
    // Break stays at its initial value here: the comparison below uses the file form, which
    // contains Break, so another value would make it fail.
    full.AltDraw = false;
    full.BaseX = 1.5f;
    full.Offset = -2;
    full.Position = 3;
    full.AltColor = White;
    full.MinHeight = 1;
    full.AltColorEx = 1;
    for (qint32 kind : AllKinds)
        full.Elements->Add(MakeFullShapeElement(kind, full.Elements.get()));
    node = full.WriteToXML(out.Root);
    EXPECT_EQ(node.attribute("AltDraw"), "0");
    EXPECT_EQ(node.childNodes().count(), 5);
    TShapeDef_ fromXml;
    EXPECT_EQ(fromXml.ReadFromXML(node), S_OK);
    EXPECT_EQ(FileBytes(fromXml), FileBytes(full));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(fromXml.Elements->GetElement(i)->Kind, AllKinds[i]);

    QDomDocument doc;
    TShapeDef_ hand;
    // Of the five children one becomes an element. Kind 4 is unknown, the second has no Kind, the
    // third has one that is not a number, and the lower-case name does not match. They are passed
    // over without an error.
    EXPECT_EQ(hand.ReadFromXML(TXmlDoc::Parse(doc,
                                              "<Shape Height=\"7\"><Element Kind=\"4\"/><Element/>"
                                              "<Element Kind=\"x\"/><element Kind=\"1\"/>"
                                              "<Element Kind=\"2\" Width=\"3\"/></Shape>")),
              S_OK);
    EXPECT_EQ(hand.Distance, 0) << "a missing Distance reads 0";
    // Unlike Distance, a missing Width leaves the initial 5.
    EXPECT_EQ(hand.Width, 5);
    EXPECT_EQ(hand.Height, 7);
    ASSERT_EQ(hand.Elements->Count(), 1);
    EXPECT_EQ(hand.Elements->GetElement(0)->Kind, SHAPE_KIND_ELLIPSE);
}

TEST_F(ShapeDefinitions, ColourFlagsWrittenAsSignedNumbersReadBack)
{
    // "AltColorEx" is written as a signed number; a value with the high bit set must come back.
    TShapeDef_ shape;
    shape.AltColorEx = 0xFFFFFFFFu;
    auto rect = std::make_unique<TShapeRectElement_>(shape.Elements.get());
    // 0x80000001 is written as -2147483647. The low bit is set as well, so a conversion that
    // clamps to the smallest signed number would be caught.
    rect->AltColorEx = 0x80000001u;
    shape.Elements->Add(std::move(rect));
    TXmlDoc out;
    QDomElement node = shape.WriteToXML(out.Root);
    EXPECT_EQ(node.attribute("AltColorEx"), "-1");
    TShapeDef_ back;
    EXPECT_EQ(back.ReadFromXML(node), S_OK);
    EXPECT_EQ(back.AltColorEx, 0xFFFFFFFFu);
    ASSERT_EQ(back.Elements->Count(), 1);
    EXPECT_EQ(back.Elements->GetElement(0)->AltColorEx, 0x80000001u);
}

TEST_F(ShapeDefinitions, AssignScaleAndListOrder)
{
    TShapeDef_ source;
    for (qint32 kind : AllKinds)
        source.Elements->Add(MakeFullShapeElement(kind, source.Elements.get()));
    TShapeDef_ copy;
    // Besides equal content, the copied elements must name the copy's list as owner, and deleting
    // from the copy must leave the source's five in place.
    copy.Assign(source);
    ASSERT_EQ(copy.Elements->Count(), 5);
    EXPECT_EQ(FileBytes(copy), FileBytes(source));
    EXPECT_EQ(copy.Elements->GetElement(0)->Owner, copy.Elements.get());
    copy.Elements->Delete(0);
    EXPECT_EQ(source.Elements->Count(), 5);
    EXPECT_EQ(source.Elements->GetElement(0)->Kind, SHAPE_KIND_LINE);

    // After the deletion the order is rectangle, ellipse, arc, picture. Moving index 0 to 3 puts
    // the rectangle last, so the target index is its final position; index 4 is already out of
    // range.
    copy.Elements->Move(0, 3);
    EXPECT_EQ(copy.Elements->GetElement(3)->Kind, SHAPE_KIND_RECT);
    EXPECT_THROW(copy.Elements->GetElement(4), EListError);

    TShapeDef_ scaled;
    scaled.Elements->Add(std::make_unique<TShapeRectElement_>(scaled.Elements.get()));
    static_cast<TShapeRectElement_ *>(scaled.Elements->GetElement(0))->Width = 1;
    // The shape passes the factor on to its elements: its own 5 becomes 10, the minimum sizes go
    // from 2 to 4, and the rectangle's width from 1 to 2.
    scaled.Scale(2);
    EXPECT_EQ(scaled.Width, 10);
    EXPECT_EQ(scaled.Height, 10);
    EXPECT_EQ(scaled.Distance, 10);
    EXPECT_EQ(scaled.MinWidth, 4);
    EXPECT_EQ(scaled.MinHeight, 4);
    EXPECT_EQ(static_cast<TShapeRectElement_ *>(scaled.Elements->GetElement(0))->Width, 2);
}

TEST_F(ShapeDefinitions, XmlReadersNeedTheNumberConverter)
{
    QDomDocument doc;
    QDomElement node = TXmlDoc::Parse(doc, "<Shape Width=\"9\"><Element Kind=\"1\"/></Shape>");
    NumberConverter = nullptr;
    TShapeDef_ shape;
    // The converter is checked before anything is stored: Width keeps its initial 5 instead of 9
    // and no element is added, so a failed read leaves the shape as it was.
    EXPECT_EQ(shape.ReadFromXML(node), SYM_E_NO_CONVERTER);
    EXPECT_EQ(shape.Width, 5);
    EXPECT_EQ(shape.Elements->Count(), 0);
    TShapeRectElement_ rect(nullptr);
    EXPECT_EQ(rect.ReadFromXML(node.firstChildElement()), SYM_E_NO_CONVERTER);
    TBorderSolidLineDef_ border(nullptr);
    // The node is a Shape and not a Border, yet the error is the same one, since the missing
    // converter decides the result.
    EXPECT_EQ(border.ReadFromXML(node), SYM_E_NO_CONVERTER);
}
