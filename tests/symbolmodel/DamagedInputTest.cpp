// Damaged binary input gives an error result, never a crash, a huge allocation or a silently kept value; a write
// that cannot be completed is an error.
#include "SymTestUtil.h"

namespace {
// Puts one element of each of the five listed kinds into a shape, with a solid border and fill set
// on each, so that a single payload runs through border, fill, vertex and picture records. Every
// call builds a new object with the same content, which lets the tests below write one and read
// into another.
std::unique_ptr<TSymElement_> FullShape()
{
    auto shape = std::make_unique<TShapeDef_>();
    const qint32 kinds[] = {SHAPE_KIND_LINE, SHAPE_KIND_RECT, SHAPE_KIND_ELLIPSE, SHAPE_KIND_ARC, SHAPE_KIND_PICTURE};
    for (qint32 kind : kinds) {
        auto e = CreateShapeElement(kind, shape->Elements.get());
        e->SetSolidBorder(0xFF00FF00u, 1);
        e->SetSolidFill(0xFF0000FFu);
        // The casts pick out the kinds that have vertices or picture bytes; the other elements
        // keep only their border and fill.
        if (auto *line = dynamic_cast<TShapeLineElement_ *>(e.get())) line->SetVertex(2, {1, 2});
        if (auto *pic = dynamic_cast<TShapePictureElement_ *>(e.get())) pic->Data->SetBytes("picture");
        shape->Elements->Add(std::move(e));
    }
    return shape;
}
} // namespace

class DamagedInput : public SymModelTest { };

TEST_F(DamagedInput, EveryTruncationOfAPayloadFails)
{
    // Each payload read in full succeeds; cut anywhere before its end it fails in both binary forms.
    std::vector<std::pair<const char *, std::function<std::unique_ptr<TSymElement_>()>>> makers = {
        {"shape", [] { return FullShape(); }},
        {"texture",
         [] {
             auto t = std::make_unique<TTextureElement_>();
             t->SetBytes("abc");
             return t;
         }},
        {"border", [] { return std::make_unique<TBorderSolidLineDef_>(nullptr); }},
        {"fill", [] { return std::make_unique<TFillSolidDef_>(nullptr); }},
    };
    for (const auto &[name, make] : makers) {
        auto source = make();
        // Border and fill definitions go through Payload() before they are read back, while shape
        // and texture bytes are read back just as they were written.
        const bool framed = dynamic_cast<TBorderDef_ *>(source.get()) || dynamic_cast<TFillDef_ *>(source.get());
        const QByteArray file = framed ? Payload(FileBytes(*source)) : FileBytes(*source);
        const QByteArray com = framed ? Payload(ComBytes(*source)) : ComBytes(*source);
        // Reading the uncut bytes first shows that they are complete, so a failure in the loops
        // below comes from the cut alone.
        auto whole = make();
        EXPECT_EQ(ReadFileBytes(*whole, file), S_OK) << name;
        EXPECT_EQ(ReadComBytes(*whole, com), S_OK) << name;
        // The cut runs from 0, an empty input, to one byte less than the whole. The texture with
        // "abc" takes 4 + 3 + 28 = 35 bytes, so it is tried with 0 to 34 of them.
        for (qsizetype cut = 0; cut < file.size(); ++cut) {
            // A new target for each cut keeps values from an earlier partial read out of the
            // result.
            auto target = make();
            EXPECT_EQ(ReadFileBytes(*target, file.left(cut)), E_UNEXPECTED) << name << " file form cut at " << cut;
        }
        // The IStream form gets a loop of its own because its length is taken from its own bytes,
        // not from the file form.
        for (qsizetype cut = 0; cut < com.size(); ++cut) {
            auto target = make();
            EXPECT_EQ(ReadComBytes(*target, com.left(cut)), E_UNEXPECTED) << name << " IStream form cut at " << cut;
        }
    }
}

TEST_F(DamagedInput, LengthsAndCountsAreCheckedBeforeAnythingIsAllocated)
{
    // One damaged input: Make builds the target, Data is what it reads, and Check looks at what
    // the failed read left behind. The counts and lengths promise more than the data holds. For
    // example, a vertex count of 2 needs 16 bytes at two floats a vertex, but only 8 follow;
    // 0x7FFFFFFF vertices would need about 16 GB.
    struct TCase {
        const char *Name;
        std::function<std::unique_ptr<TSymElement_>()> Make;
        QByteArray Data;
        std::function<void(TSymElement_ &)> Check;
    } cases[] = {
        {"huge vertex count", [] { return std::make_unique<TShapeLineElement_>(nullptr); },
         B().Bytes(PlainBase()).Byte(1).I(0x7FFFFFFF).F(1).F(2),
         [](TSymElement_ &e) { EXPECT_EQ(static_cast<TShapeLineElement_ &>(e).GetVertexCount(), 0); }},
        {"negative vertex count", [] { return std::make_unique<TShapeLineElement_>(nullptr); },
         B().Bytes(PlainBase()).Byte(1).I(-3).F(1).F(2),
         [](TSymElement_ &e) { EXPECT_EQ(static_cast<TShapeLineElement_ &>(e).GetVertexCount(), 0); }},
        {"vertex count one beyond the data", [] { return std::make_unique<TShapeLineElement_>(nullptr); },
         B().Bytes(PlainBase()).Byte(1).I(2).F(1).F(2),
         [](TSymElement_ &e) { EXPECT_EQ(static_cast<TShapeLineElement_ &>(e).GetVertexCount(), 0); }},
        {"huge data length",
         [] {
             // The block starts with "old" so that Check can tell a refused length from a cleared
             // block: 0xFFFFFFF0 is refused with three bytes behind it, and the earlier bytes
             // stay.
             auto d = std::make_unique<TDataElement_>();
             d->SetBytes("old");
             return d;
         },
         B().U(0xFFFFFFF0u).Bytes("abc"),
         [](TSymElement_ &e) { EXPECT_EQ(static_cast<TDataElement_ &>(e).Bytes(), "old"); }},
        {"huge element count", [] { return std::make_unique<TShapeDef_>(); }, B().I(0x10000000).I(1).U(16),
         [](TSymElement_ &e) { EXPECT_EQ(static_cast<TShapeDef_ &>(e).Elements->Count(), 0); }},
        {"negative element count", [] { return std::make_unique<TShapeDef_>(); },
         B().I(-1).F(0).F(0).I(0).F(5).F(5).F(0).I(0).F(5).Byte(1).U(0).F(2).F(2).U(0),
         [](TSymElement_ &e) { EXPECT_EQ(static_cast<TShapeDef_ &>(e).Elements->Count(), 0); }},
        {"unknown element kind sized beyond the end", [] { return std::make_unique<TShapeDef_>(); },
         B().I(1).I(4).U(0x7FFFFFFF).I(0), [](TSymElement_ &) {}},
        {"unknown border kind sized beyond the end", [] { return std::make_unique<TShapeRectElement_>(nullptr); },
         B().F(0).F(0).F(0).I(1).I(2).U(1000).I(0).I(0),
         [](TSymElement_ &e) { EXPECT_FALSE(static_cast<TShapeRectElement_ &>(e).Border); }},
        {"border record cut short", [] { return std::make_unique<TShapeRectElement_>(nullptr); },
         B().F(7).F(0).F(0).I(1).I(1).U(24).I(0),
         [](TSymElement_ &e) {
             // The border record announces 24 bytes and only 4 follow, so no border is kept. The
             // angle of 7 is the first float of the data, ahead of that record.
             EXPECT_FALSE(static_cast<TShapeRectElement_ &>(e).Border);
             EXPECT_EQ(static_cast<TShapeRectElement_ &>(e).RotateAngle, 7) << "values read before stay";
         }},
        {"picture bytes beyond the end", [] { return std::make_unique<TShapePictureElement_>(nullptr); },
         B().Bytes(PlainBase()).F(1).F(2).F(3).F(4).U(100).Bytes("abc"),
         [](TSymElement_ &e) { EXPECT_EQ(static_cast<TShapePictureElement_ &>(e).Data->Length(), 0u); }},
    };
    for (const auto &c : cases) {
        auto fromFile = c.Make();
        EXPECT_EQ(ReadFileBytes(*fromFile, c.Data), E_UNEXPECTED) << c.Name;
        c.Check(*fromFile);
        // The second form needs a new target, because the failed file read may already have
        // changed the first one.
        auto fromCom = c.Make();
        EXPECT_EQ(ReadComBytes(*fromCom, c.Data), E_UNEXPECTED) << c.Name;
        c.Check(*fromCom);
    }
}

TEST_F(DamagedInput, AFailedElementIsDroppedAndTheShapeReportsTheDamage)
{
    // The second element's vertex count runs past the end: it is dropped, and the shape's own fields are missing.
    TShapeRectElement_ rect(nullptr);
    // Two elements are announced: a whole rectangle record as FileBytes writes it, then a record
    // of kind 0 and size 100 whose vertex count of 1000 is the last value, with no vertex behind
    // it.
    const QByteArray data = B().I(2).Bytes(FileBytes(rect)).I(0).U(100).Bytes(PlainBase()).Byte(0).I(1000);
    TShapeDef_ shape;
    EXPECT_EQ(ReadFileBytes(shape, data), E_UNEXPECTED);
    // An ASSERT, because the next line uses element 0 and must not run on an empty list.
    ASSERT_EQ(shape.Elements->Count(), 1);
    EXPECT_EQ(shape.Elements->GetElement(0)->Kind, SHAPE_KIND_RECT);
}

TEST_F(DamagedInput, AShortWriteIsAnError)
{
    auto shape = FullShape();
    // The file form's size sets the capacities for both forms, so the IStream checks rely on that
    // form being no shorter than the file form.
    const qint64 full = FileBytes(*shape).size();
    // Capacity 0 has no room for the first byte, 3 ends inside the four-byte element count, half
    // ends somewhere among the records, and full - 1 lacks just the last byte of the file form.
    for (qint64 capacity : {qint64(0), qint64(3), full / 2, full - 1}) {
        ComPtr<IStream> stream(new TMemoryComStream(QByteArray(), capacity));
        EXPECT_EQ(shape->WriteToIStream(stream.get()), E_UNEXPECTED) << capacity;

        // The device is declared before the stream that holds its address, so it is destroyed
        // after it.
        TLimitedDevice device(capacity);
        TFileStreamEx s(&device);
        EXPECT_EQ(shape->WriteToStream(&s), E_UNEXPECTED) << capacity;
    }
    // Room for exactly the needed number of bytes is enough, which shows that the failures above
    // come from the limit and not from the shape.
    ComPtr<IStream> roomy(new TMemoryComStream(QByteArray(), ComBytes(*shape).size()));
    EXPECT_EQ(shape->WriteToIStream(roomy.get()), S_OK);
}
