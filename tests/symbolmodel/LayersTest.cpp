// Area and line layers and their lists: records, versions, unknown and damaged records, XML, extents, scaling and
// copies.
#include "SymListTestUtil.h"

namespace {

// The solid pen's payload with the given width, every other field at its default.
B SolidPen(float width = 0, bool withColorEx = true)
{
    // Five four-byte values make 20 bytes, and ColorEx brings them to 24. The older versions are
    // read without ColorEx, which is where their record sizes come from: 4 + 20 = 24 for version
    // 80003 and 8 + 20 = 28 for version 80004.
    B b = B().I(0).I(2).I(0).U(Black).F(width);
    if (withColorEx) b.U(0);
    return b;
}

// Sets non-default values on whatever pen it is given. The casts are separate tests and not an
// else chain, so a pen that matches several of them gets the values of each; a later match
// overwrites an earlier one where both set the same field.
void FillPen(TSimpleLineElement_ &pen)
{
    pen.LineEndCap = 2;
    pen.LineJoin = 1;
    if (auto *solid = dynamic_cast<TSolidLineElement_ *>(&pen)) {
        solid->Color = 0x8000FF00u;
        solid->ColorEx = 2;
        solid->Width = 0.75f;
    }
    if (auto *hatched = dynamic_cast<THatchLineElement_ *>(&pen)) {
        hatched->Width = 1.25f;
        hatched->Hatch->FrgColor = 0xFF0000FFu;
        hatched->Hatch->SetHatch(4);
    }
    if (auto *p = dynamic_cast<TCustomDashLineElement_ *>(&pen)) {
        p->Dash = {3, 1};
        p->DashOffset = 0.5f;
    }
    if (auto *p = dynamic_cast<THatchDashLineElement_ *>(&pen)) p->Dash = {2, 2};
    if (auto *p = dynamic_cast<THatchDashCompoundLineElement_ *>(&pen)) {
        p->Dash = {2, 2};
        p->Compound = {0, 0.4f, 0.6f, 1};
    }
    if (auto *p = dynamic_cast<TCompoundLineElement_ *>(&pen)) p->Compound = {0, 0.5f};
    if (auto *p = dynamic_cast<TCompoundDashLineElement_ *>(&pen)) p->Compound = {0.1f, 0.9f};
    if (auto *p = dynamic_cast<THatchCompoundLineElement_ *>(&pen)) p->Compound = {0, 1};
}

// An area layer of the kind with every value away from its default.
std::unique_ptr<TAreaLayer_> FullAreaLayer(qint32 kind, TAreaLayers_ *owner)
{
    auto layer = CreateAreaLayer(kind, owner);
    // One branch is enough for a layer here, unlike in FillPen. Layers drawn with lines share the
    // last branch and leave the differences between their pens to FillPen.
    if (auto *solid = dynamic_cast<TAreaSolidLayer_ *>(layer.get())) {
        solid->Color = 0x7F102030u;
        solid->ColorEx = 1;
    } else if (auto *hatch = dynamic_cast<TAreaHatchLayer_ *>(layer.get())) {
        hatch->Hatch->SetHatch(9);
        hatch->Hatch->BcgColor = 0x00FFFFFFu;
        hatch->Hatch->FrgColorEx = 3;
    } else if (auto *texture = dynamic_cast<TAreaTextureLayer_ *>(layer.get())) {
        // The escape ends before the P, which is no hex digit, so this is four bytes. They need
        // not form a picture, since the tests using this layer compare bytes and do not decode
        // them.
        texture->Texture->SetBytes("\x89PNG");
        texture->Texture->Kind = IMAGE_KIND_PNG;
        texture->Texture->SizeX = 4;
        texture->Texture->SizeY = 2;
        texture->Texture->Angle = 15;
    } else if (auto *lines = dynamic_cast<TAreaLinesLayer_ *>(layer.get())) {
        lines->Angle = 45;
        lines->Distance = 2.5f;
        lines->Offset = -1;
        FillPen(*lines->Pen);
    }
    return layer;
}

// Builds a line layer of the given kind with non-default values, the counterpart of FullAreaLayer.
// The negative Distance also shows whether the sign survives reading and writing.
std::unique_ptr<TLineLayer_> FullLineLayer(qint32 kind, TLineLayers_ *owner)
{
    auto layer = CreateLineLayer(kind, owner);
    layer->Distance = -1.5f;
    layer->SegmentDraw = 3;
    // GetPen may return null, so a pen is filled only where the layer has one; a shape layer gets
    // its content from the branch below.
    if (TSimpleLineElement_ *pen = layer->GetPen()) FillPen(*pen);
    if (auto *shape = dynamic_cast<TShapeLineLayer_ *>(layer.get())) {
        shape->Shape->Width = 7;
        shape->Shape->Distance = 12;
        auto rect = CreateShapeElement(SHAPE_KIND_RECT, shape->Shape->Elements.get());
        // The static casts hold because the element was created as a rectangle just above. The
        // values are set before the move, which leaves "rect" empty.
        static_cast<TShapeRectElement_ &>(*rect).Width = 3;
        static_cast<TShapeRectElement_ &>(*rect).Height = 2;
        shape->Shape->Elements->Add(std::move(rect));
    }
    return layer;
}

// These two tables drive the size, round trip and failed write tests through FillAreaList and
// FillLineList, so a new layer kind is covered there once it is added here.
const qint32 AreaKinds[] = {AREA_LAYER_SOLID, AREA_LAYER_HATCH, AREA_LAYER_TEXTURE, AREA_LAYER_SOLIDLINES,
                            AREA_LAYER_DASHLINES};
const qint32 LineKinds[] = {LINE_LAYER_SOLID,
                            LINE_LAYER_DASH,
                            LINE_LAYER_HATCH,
                            LINE_LAYER_HATCHDASH,
                            LINE_LAYER_COMPOUND_SOLID,
                            LINE_LAYER_COMPOUND_DASH,
                            LINE_LAYER_HATCH_COMPOUND,
                            LINE_LAYER_HATCH_DASH_COMPOUND,
                            LINE_LAYER_SHAPE};

void FillAreaList(TAreaLayers_ &list)
{
    // The layer is created with the list as its owner and then added to that same list; the two
    // must agree.
    for (qint32 kind : AreaKinds)
        list.Add(FullAreaLayer(kind, &list));
}

void FillLineList(TLineLayers_ &list)
{
    for (qint32 kind : LineKinds)
        list.Add(FullLineLayer(kind, &list));
}

QDomElement Parse(QDomDocument &doc, const QString &xml)
{
    return TXmlDoc::Parse(doc, xml);
}

// Gives the kinds in list order, so that one comparison shows which layers were kept, which were
// dropped and whether the order held.
std::vector<qint32> KindsOf(const TSymbolLayers_ &list)
{
    std::vector<qint32> kinds;
    for (qint32 i = 0; i < list.Count(); ++i)
        kinds.push_back(list.GetLayer(i)->Kind);
    return kinds;
}
} // namespace

class Layers : public SymModelTest { };

TEST_F(Layers, RecordsAndSizes)
{
    // A solid line layer: kind, size 32, Distance, SegmentDraw, the pen's 24 bytes: 40 bytes in all.
    TSolidLineLayer_ solid(nullptr);
    solid.Distance = 1.5f;
    solid.SegmentDraw = 2;
    const QByteArray record = B().I(1).U(32).F(1.5f).I(2).Bytes(SolidPen());
    EXPECT_EQ(solid.GetSize(), 32u);
    EXPECT_EQ(FileBytesOf(solid), record);
    EXPECT_EQ(ComBytesOf(solid), record);
    EXPECT_EQ(record.size(), 40);

    // Two solid area layers: 4 + 2 x (8 + 8) = 36 bytes.
    TAreaLayers_ areas(nullptr);
    auto a = std::make_unique<TAreaSolidLayer_>(&areas);
    a->Color = 0xFF112233u;
    areas.Add(std::move(a));
    areas.Add(std::make_unique<TAreaSolidLayer_>(&areas));
    EXPECT_EQ(areas.GetSize(), 36u);
    EXPECT_EQ(FileBytesOf(areas), B().I(2).I(1).U(8).U(0xFF112233u).U(0).I(1).U(8).U(0).U(0).data());

    TAreaSolidLinesLayer_ lines(nullptr);
    lines.Angle = 90;
    lines.Distance = 2;
    // The size of 36 is three floats, 12 bytes, plus the pen's 24. Like the other record sizes it
    // leaves out the 8 bytes of kind and size in front.
    EXPECT_EQ(FileBytesOf(lines), B().I(4).U(36).F(90).F(2).F(0).Bytes(SolidPen()).data());

    // Every kind writes exactly its size after the kind and size fields, nested records included.
    TAreaLayers_ allAreas(nullptr);
    FillAreaList(allAreas);
    TLineLayers_ allLines(nullptr);
    FillLineList(allLines);
    // The casts give both pointers the base type; a braced list of two different pointer types has
    // no common type for the loop to use.
    for (TSymbolLayers_ *list : {static_cast<TSymbolLayers_ *>(&allAreas), static_cast<TSymbolLayers_ *>(&allLines)}) {
        for (qint32 i = 0; i < list->Count(); ++i) {
            TSymbolLayer_ *layer = list->GetLayer(i);
            const QByteArray bytes = FileBytesOf(*layer);
            EXPECT_EQ(quint32(bytes.size()), 8 + layer->GetSize()) << "kind " << layer->Kind;
        }
        // Unlike a layer's size, the list's size is the whole of what is written: the count and
        // the records with their 8-byte heads.
        EXPECT_EQ(quint32(FileBytesOf(*list).size()), list->GetSize());
    }

    // An empty list: the count alone, no XML child, extents 0.
    TLineLayers_ empty(nullptr);
    EXPECT_EQ(FileBytesOf(empty), B().I(0).data());
    EXPECT_EQ(ComBytesOf(empty), B().I(0).data());
    EXPECT_EQ(empty.GetSize(), 4u);
    EXPECT_EQ(empty.GetExtentX(), 0.0f);
    EXPECT_EQ(empty.GetExtentY(), 0.0f);
    TXmlDoc out;
    QDomNode result;
    empty.WriteToXML(out.Root, result);
    // Without layers the result is the parent node itself, the same node that a filled list gives
    // back in the next test.
    EXPECT_EQ(result, QDomNode(out.Root));
    EXPECT_FALSE(out.Root.hasChildNodes());
}

TEST_F(Layers, EveryKindSurvivesEachForm)
{
    TAreaLayers_ areas(nullptr);
    FillAreaList(areas);
    TLineLayers_ lines(nullptr);
    FillLineList(lines);
    for (TSymbolLayers_ *source : {static_cast<TSymbolLayers_ *>(&areas), static_cast<TSymbolLayers_ *>(&lines)}) {
        // Comparing addresses tells which of the two lists this pass is working on.
        const bool isArea = source == &areas;
        // The return type is spelled out because the two branches make pointers to different
        // classes, which the lambda could not deduce as one type.
        auto fresh = [&]() -> std::unique_ptr<TSymbolLayers_> {
            if (isArea) return std::make_unique<TAreaLayers_>(nullptr);
            return std::make_unique<TLineLayers_>(nullptr);
        };
        // The file form of the source is the measure for the three round trips: whichever form a
        // copy was read from, it must write these same bytes.
        const QByteArray file = FileBytesOf(*source);
        for (bool com : {false, true}) {
            auto back = fresh();
            EXPECT_EQ(ReadBytesOf(*back, BytesOf(*source, com), com), S_OK) << isArea << com;
            EXPECT_EQ(KindsOf(*back), KindsOf(*source));
            EXPECT_EQ(FileBytesOf(*back), file) << isArea << com;
            // The layers that were read must point to the list that read them, not to the source
            // or to null.
            for (qint32 i = 0; i < back->Count(); ++i)
                EXPECT_EQ(back->GetLayer(i)->Owner, back.get());
        }
        TXmlDoc out;
        // The layer elements are written straight under the element passed in, so a parent of its
        // own keeps the count and the later read to this list alone.
        QDomElement cell = out.Doc.createElement("Cell");
        out.Root.appendChild(cell);
        QDomNode result;
        source->WriteToXML(cell, result);
        EXPECT_EQ(result, QDomNode(cell));
        EXPECT_EQ(cell.childNodes().count(), source->Count());
        auto back = fresh();
        EXPECT_EQ(back->ReadFromXML(cell), S_OK);
        EXPECT_EQ(FileBytesOf(*back), file) << isArea << XmlText(cell);
    }
}

TEST_F(Layers, OlderVersions)
{
    for (bool com : {false, true}) {
        // 80003: a line layer is Distance and the pen (without ColorEx); SegmentDraw stays 0.
        LibraryVersion = SYM_VERSION_80003;
        TLineLayers_ lines(nullptr);
        // The first record is 24 bytes, a Distance and the 20-byte pen. The second is a dashed pen
        // with 12 more bytes, two integers and a float, so 4 + 20 + 12 = 36.
        EXPECT_EQ(ReadBytesOf(lines, B().I(2).I(1).U(24).F(2.5f).Bytes(SolidPen(1, false))
                                          .I(2).U(36).F(-1).Bytes(SolidPen(3, false)).I(0).I(0).F(0),
                              com),
                  S_OK);
        ASSERT_EQ(lines.Count(), 2) << com;
        EXPECT_EQ(lines.GetLayer(0)->Distance, 2.5f);
        EXPECT_EQ(lines.GetLayer(0)->SegmentDraw, 0);
        EXPECT_EQ(static_cast<TSolidLineLayer_ *>(lines.GetLayer(0))->LineElement->Width, 1.0f);
        EXPECT_EQ(lines.GetLayer(1)->Distance, -1.0f);

        // 80004: SegmentDraw is there, a solid area layer holds its colour only.
        LibraryVersion = SYM_VERSION_80004;
        TLineLayers_ withSegment(nullptr);
        // With SegmentDraw the same pen needs 4 + 4 + 20 = 28 bytes.
        EXPECT_EQ(ReadBytesOf(withSegment, B().I(1).I(1).U(28).F(0).I(5).Bytes(SolidPen(1, false)), com), S_OK);
        ASSERT_EQ(withSegment.Count(), 1);
        EXPECT_EQ(withSegment.GetLayer(0)->SegmentDraw, 5);
        TAreaLayers_ areas(nullptr);
        EXPECT_EQ(ReadBytesOf(areas, B().I(2).I(1).U(4).U(0xFF00FF00u).I(1).U(4).U(0xFF0000FFu), com), S_OK);
        ASSERT_EQ(areas.Count(), 2);
        EXPECT_EQ(static_cast<TAreaSolidLayer_ *>(areas.GetLayer(1))->Color, 0xFF0000FFu);
        // The record ends after the colour, so ColorEx has nothing to read and must be 0.
        EXPECT_EQ(static_cast<TAreaSolidLayer_ *>(areas.GetLayer(1))->ColorEx, 0u);
    }
}

TEST_F(Layers, UnknownAndDamagedRecords)
{
    // Whole records placed around the damaged ones. If a skip ended at the wrong byte, the record
    // after it would be misread and its kind would be missing from the result. The area record
    // takes 8 + 8 bytes, the line record 8 + 32.
    const B areaSolid = B().I(1).U(8).U(0xFF00FF00u).U(0);
    const B lineSolid = B().I(1).U(32).F(1).I(0).Bytes(SolidPen());
    struct TCase {
        const char *Name;
        bool Area;
        QByteArray Data;
        // S_OK also covers lists that lost a layer: a known kind whose read fails is dropped
        // without an error for the list. The result is E_UNEXPECTED when a layer count cannot be
        // right or when an unknown kind's size points beyond the end, since there is then no next
        // record to go to.
        HRESULT Result;
        // The kinds left in the list after the read, in order. In the failed pen case the size
        // field says 44 but only 40 bytes lie before the next record; going by the size after the
        // failure would land four bytes inside that record and lose it.
        std::vector<qint32> Kinds;
    } cases[] = {
        {"area kind 9 of 12 bytes is skipped", true,
         B().I(3).Bytes(areaSolid).I(9).U(12).Bytes("twelve bytes").Bytes(areaSolid), S_OK, {1, 1}},
        {"area kind 0 and -1 are skipped", true, B().I(3).I(0).U(1).Byte(7).I(-1).U(0).Bytes(areaSolid), S_OK, {1}},
        {"line kind 6 of 12 bytes is skipped", false,
         B().I(3).Bytes(lineSolid).I(6).U(12).Bytes("twelve bytes").Bytes(lineSolid), S_OK, {1, 1}},
        {"line kind 999 of 16 bytes is skipped", false, B().I(2).I(999).U(16).Bytes("sixteen bytes!!!").Bytes(lineSolid),
         S_OK, {1}},
        {"unknown kind sized beyond the end", false, B().I(2).Bytes(lineSolid).I(6).U(1000).Bytes("short"),
         E_UNEXPECTED, {1}},
        {"huge layer count", true, B().I(0x10000000).Bytes(areaSolid), E_UNEXPECTED, {}},
        {"negative layer count", true, B().I(-1).Bytes(areaSolid), E_UNEXPECTED, {}},
        // The dashed pen's count is negative: that layer is dropped and the next record is read from where its
        // read stopped.
        {"a layer whose pen fails is dropped", false,
         B().I(2).I(2).U(44).F(0).I(0).Bytes(SolidPen()).I(0).I(-1).Bytes(lineSolid), S_OK, {1}},
        // The texture's byte count runs past the end: the texture layer is dropped, not kept half read.
        {"a texture that fails drops its layer", true, B().I(2).I(3).U(40).U(1000).Bytes(areaSolid), S_OK, {1}},
        // A record cut short is a failed record, dropped like any other.
        {"a record cut short", false, B().I(2).Bytes(lineSolid).I(1).U(32).F(1).I(0).I(0), S_OK, {1}},
    };
    for (const auto &c : cases) {
        for (bool com : {false, true}) {
            // Each form gets a new list, so layers from the file read cannot stand in for layers
            // the IStream read missed.
            std::unique_ptr<TSymbolLayers_> list;
            if (c.Area)
                list = std::make_unique<TAreaLayers_>(nullptr);
            else
                list = std::make_unique<TLineLayers_>(nullptr);
            EXPECT_EQ(ReadBytesOf(*list, c.Data, com), c.Result) << c.Name << (com ? " (IStream)" : " (file)");
            EXPECT_EQ(KindsOf(*list), c.Kinds) << c.Name << (com ? " (IStream)" : " (file)");
        }
    }
}

TEST_F(Layers, XmlOfTheKinds)
{
    TXmlDoc out;
    // A solid area layer in opaque black writes no colour; a transparent one writes 0.
    TAreaSolidLayer_ black(nullptr);
    black.Color = Black;
    QDomElement node = black.WriteToXML(out.Root);
    EXPECT_EQ(node.nodeName(), "Layer");
    EXPECT_EQ(AttributeNames(node), QStringList({"Kind"}));
    EXPECT_EQ(node.attribute("Kind"), "1");
    // A new layer starts with colour 0, so the Black expected below can only come from the default
    // for a missing attribute. That is also why a transparent layer has to write its "0": left
    // out, it would read back as opaque black.
    TAreaSolidLayer_ back(nullptr);
    EXPECT_EQ(back.ReadFromXML(node), S_OK);
    EXPECT_EQ(back.Color, Black);
    TAreaSolidLayer_ clear(nullptr);
    EXPECT_EQ(clear.WriteToXML(out.Root).attribute("Color"), "0");

    // Zero values are left out: a lines layer and a line layer write only their kind and their pen.
    TAreaDashLinesLayer_ lines(nullptr);
    node = lines.WriteToXML(out.Root);
    EXPECT_EQ(AttributeNames(node), QStringList({"Kind"}));
    EXPECT_EQ(ChildNames(node), QStringList({"LineElement"}));
    TCustomDashLineLayer_ line(nullptr);
    node = line.WriteToXML(out.Root);
    EXPECT_EQ(AttributeNames(node), QStringList({"Kind"}));
    EXPECT_EQ(node.attribute("Kind"), "2");
    TShapeLineLayer_ shape(nullptr);
    EXPECT_EQ(ChildNames(shape.WriteToXML(out.Root)), QStringList({"Shape"}));
    TCustomDashLineLayer_ lineBack(nullptr);
    // Both values are set first because the XML in "node" has neither attribute; the read must put
    // them back to 0 and not leave them as they are.
    lineBack.Distance = 4;
    lineBack.SegmentDraw = 1;
    EXPECT_EQ(lineBack.ReadFromXML(node), S_OK);
    EXPECT_EQ(lineBack.Distance, 0.0f);
    EXPECT_EQ(lineBack.SegmentDraw, 0);

    // Comes last, because the reads above need the global converter.
    NumberConverter = nullptr;
    EXPECT_EQ(lineBack.ReadFromXML(node), SYM_E_NO_CONVERTER);
    TLineLayers_ noConverter(nullptr);
    // A list skips single layers it cannot read, but a missing converter must be reported instead
    // of giving an empty list with S_OK.
    EXPECT_EQ(noConverter.ReadFromXML(out.Root), SYM_E_NO_CONVERTER);
}

TEST_F(Layers, XmlListsSkipWhatTheyCannotRead)
{
    const QString pen = "<LineElement Width=\"1\"/>";
    QDomDocument doc;
    TLineLayers_ lines(nullptr);
    // Only the last two layers can be read. The ones before them have no kind, an unknown kind or
    // one that is not a number, lack the pen they need, or are named "layer" in lower case, which
    // does not match. The loose text at the end is passed over as well.
    const QString lineXml = "<Cell>"
                            "<Layer>" + pen + "</Layer>"
                            "<Layer Kind=\"0\">" + pen + "</Layer>"
                            "<Layer Kind=\"-3\">" + pen + "</Layer>"
                            "<Layer Kind=\"5\">" + pen + "</Layer>"
                            "<Layer Kind=\"514\">" + pen + "</Layer>"
                            "<Layer Kind=\"abc\">" + pen + "</Layer>"
                            "<Layer Kind=\"1\"/>"
                            "<layer Kind=\"1\">" + pen + "</layer>"
                            "<Layer Kind=\"257\" Distance=\"2\">"
                            "<LineElement><Compound><Item Value=\"0\"/><Item Value=\"1\"/></Compound></LineElement>"
                            "</Layer>"
                            "<Layer Kind=\"513\"><Shape Width=\"6\"/></Layer>"
                            "text"
                            "</Cell>";
    EXPECT_EQ(lines.ReadFromXML(Parse(doc, lineXml)), S_OK);
    // The two kinds are 257 and 513 in the XML, kept in document order; the skipped neighbours do
    // not turn the result into an error.
    EXPECT_EQ(KindsOf(lines), std::vector<qint32>({LINE_LAYER_COMPOUND_SOLID, LINE_LAYER_SHAPE}));
    EXPECT_EQ(lines.GetLayer(0)->Distance, 2.0f);
    EXPECT_EQ(static_cast<TShapeLineLayer_ *>(lines.GetLayer(1))->Shape->Width, 6.0f);

    TAreaLayers_ areas(nullptr);
    // Kinds 2, 3 and 4 without the child element they need are dropped, and so is the unknown kind
    // 6. The second layer of kind 2 has its "Hatch" child, and kind 1 needs no child, so these two
    // stay.
    const QString areaXml = "<Cell>"
                            "<Layer Kind=\"2\"/>"
                            "<Layer Kind=\"3\"/>"
                            "<Layer Kind=\"4\"/>"
                            "<Layer Kind=\"6\"/>"
                            "<Layer Kind=\"2\"><Hatch Hatch=\"5\"/></Layer>"
                            "<Layer Kind=\"1\" Color=\"x\"/>"
                            "</Cell>";
    EXPECT_EQ(areas.ReadFromXML(Parse(doc, areaXml)), S_OK);
    EXPECT_EQ(KindsOf(areas), std::vector<qint32>({AREA_LAYER_HATCH, AREA_LAYER_SOLID}));
    EXPECT_EQ(static_cast<TAreaHatchLayer_ *>(areas.GetLayer(0))->Hatch->GetHatch(), 5);
    // A colour that is present but unreadable differs from a missing one: the first leaves the 0
    // of the new layer, the second reads as opaque black.
    EXPECT_EQ(static_cast<TAreaSolidLayer_ *>(areas.GetLayer(1))->Color, 0u)
        << "a colour that does not convert leaves the new layer's";
}

TEST_F(Layers, ExtentsAndScaling)
{
    TAreaLayers_ areas(nullptr);
    auto a = std::make_unique<TAreaSolidLinesLayer_>(&areas);
    a->Distance = 1;
    auto b = std::make_unique<TAreaDashLinesLayer_>(&areas);
    b->Distance = 1;
    b->Pen->Width = 0.5f;
    areas.Add(std::move(a));
    areas.Add(std::move(b));
    auto t = std::make_unique<TAreaTextureLayer_>(&areas);
    t->Texture->SizeX = 10;
    t->Texture->SizeY = 4;
    areas.Add(std::move(t));
    areas.Add(std::make_unique<TAreaSolidLayer_>(&areas));
    // The list adds up the extents of its layers. The first lines layer gives 2 x (1 + 0) = 2, the
    // second 2 x (1 + 0.5) = 3, the texture its own width of 10 and the solid layer nothing: 15 in
    // all. In Y the texture counts with its height of 4, which makes 9.
    EXPECT_EQ(areas.GetExtentX(), 2.0f + 3.0f + 10.0f);
    EXPECT_EQ(areas.GetExtentY(), 2.0f + 3.0f + 4.0f);

    TCustomDashLineLayer_ dash(nullptr);
    dash.Distance = -3;
    dash.LineElement->Width = 1.5f;
    // The extent is positive although the distance is negative, and it is the same in both
    // directions.
    EXPECT_EQ(dash.GetExtentY(), 6.0f);
    EXPECT_EQ(dash.GetExtentX(), 6.0f);
    TSolidLineLayer_ solid(nullptr);
    solid.Distance = 5;
    solid.LineElement->Width = 2;
    // Twice the pen width of 2; the distance of 5 adds nothing for this kind.
    EXPECT_EQ(solid.GetExtentY(), 4.0f);
    TCompoundSolidLineLayer_ compound(nullptr);
    compound.LineElement->Width = 2;
    // The compound layer reports 0 even though its pen has a width, so an extent of 0 does not
    // mean that a layer has no pen width.
    EXPECT_EQ(compound.GetExtentY(), 0.0f);

    TAreaDashLinesLayer_ lines(nullptr);
    lines.Angle = 30;
    lines.Distance = 2;
    lines.Offset = 1;
    // DashPen() gives the same pen as Pen under its dashed type: the width set here as 1 is read
    // through Pen as 2 after scaling.
    lines.DashPen()->Width = 1;
    lines.DashPen()->Dash = {4, 2};
    // Scaling reaches the layer's lengths and goes on into its pen, where the width and the dash
    // lengths double as well. The angle is not a length and stays.
    lines.Scale(2);
    EXPECT_EQ(lines.Angle, 30.0f);
    EXPECT_EQ(lines.Distance, 4.0f);
    EXPECT_EQ(lines.Offset, 2.0f);
    EXPECT_EQ(lines.Pen->Width, 2.0f);
    EXPECT_EQ(lines.DashPen()->Dash, TSingleArray_({8, 4}));

    dash.SegmentDraw = 7;
    dash.LineElement->Dash = {1, 1};
    // The sign of the distance is kept, -3 to -6, and SegmentDraw is not a length, so it stays at
    // 7.
    dash.Scale(2);
    EXPECT_EQ(dash.Distance, -6.0f);
    EXPECT_EQ(dash.LineElement->Width, 3.0f);
    EXPECT_EQ(dash.LineElement->Dash, TSingleArray_({2, 2}));
    EXPECT_EQ(dash.SegmentDraw, 7);
}

TEST_F(Layers, CopiesAndOwners)
{
    TLineLayers_ source(nullptr);
    // The order matters further down: the shape layer has index 1, and a static cast there relies
    // on it.
    for (qint32 kind : {LINE_LAYER_SOLID, LINE_LAYER_SHAPE, LINE_LAYER_HATCH_DASH_COMPOUND})
        source.Add(FullLineLayer(kind, &source));
    // Taken before the copy is made and changed, so that a later comparison shows whether anything
    // reached the source.
    const QByteArray before = FileBytesOf(source);
    TLineLayers_ copy(nullptr);
    // The target already holds a layer, so equal kinds after Assign show that it replaces the
    // content and does not append to it.
    copy.Add(FullLineLayer(LINE_LAYER_DASH, &copy));
    copy.Assign(source);
    EXPECT_EQ(KindsOf(copy), KindsOf(source));
    EXPECT_EQ(FileBytesOf(copy), before) << "SegmentDraw and every pen and shape value included";
    for (qint32 i = 0; i < copy.Count(); ++i) {
        EXPECT_EQ(copy.GetLayer(i)->Owner, &copy);
        EXPECT_EQ(copy.GetLayer(i)->GetIndex(), i);
    }
    // Changes the copy at two depths, in the layers' own values and in the elements inside the
    // nested shape; a part shared with the source would show up in the source's bytes.
    copy.Scale(2);
    static_cast<TShapeLineLayer_ *>(copy.GetLayer(1))->Shape->Elements->Clear();
    EXPECT_EQ(FileBytesOf(source), before) << "the copy has parts of its own";

    // Deleting.
    TSymbolLayer_ *second = copy.GetLayer(1);
    EXPECT_EQ(copy.DeleteLayer(second), S_OK);
    EXPECT_EQ(copy.Count(), 2);
    // A layer of another list is not found, which gives S_FALSE and leaves the count alone.
    EXPECT_EQ(copy.DeleteLayer(source.GetLayer(0)), S_FALSE);
    EXPECT_EQ(copy.Count(), 2);

    TSolidLineLayer_ loose(nullptr);
    EXPECT_EQ(loose.GetIndex(), -1);
    // This layer names "source" as its owner but was never added to it, so the index must come
    // from looking through the list and not from the owner being set.
    TSolidLineLayer_ elsewhere(&source);
    EXPECT_EQ(elsewhere.GetIndex(), -1) << "a list that does not hold the layer";

    // The preview state reaches every layer.
    copy.SetPreviewInvalid(1);
    copy.SetPreviewImage(4);
    for (qint32 i = 0; i < copy.Count(); ++i) {
        EXPECT_EQ(copy.GetLayer(i)->PreviewInvalid, 1);
        EXPECT_EQ(copy.GetLayer(i)->PreviewImage, 4);
    }
}

TEST_F(Layers, AFailedWriteIsReported)
{
    TLineLayers_ lines(nullptr);
    FillLineList(lines);
    TAreaLayers_ areas(nullptr);
    FillAreaList(areas);
    for (TSymbolLayers_ *list : {static_cast<TSymbolLayers_ *>(&lines), static_cast<TSymbolLayers_ *>(&areas)}) {
        // As in the damaged input tests, the file form's size serves both forms, so the IStream
        // form must not be the shorter one.
        const qint64 full = FileBytesOf(*list).size();
        // Capacity 10 ends inside the first record's size field: the count takes bytes 0 to 3, the
        // kind 4 to 7 and the size 8 to 11. Capacity 0 fails on the count, and full - 1 on the
        // last byte of the file form.
        for (qint64 capacity : {qint64(0), qint64(10), full / 2, full - 1}) {
            // Declared before the stream that points to it, so that it is destroyed later.
            TLimitedDevice device(capacity);
            TFileStreamEx s(&device);
            EXPECT_EQ(list->WriteToStream(&s), E_UNEXPECTED) << capacity;
            ComPtr<IStream> stream(new TMemoryComStream(QByteArray(), capacity));
            EXPECT_EQ(list->WriteToIStream(stream.get()), E_UNEXPECTED) << capacity;
        }
    }
}
