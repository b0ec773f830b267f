// Cells, symbols and symbol lists: the cell header, default and draft cells, the choice of a cell by scale, Ids,
// copies, the three forms of the area, line and point lists, the older point layouts and damaged input.
#include "SymListTestUtil.h"

#include <QImage>

namespace {

// The payload of a new shape definition.
B NewShapePayload()
{
    // The first number is the element count, 0 here. The whole payload takes 53 bytes, which is
    // the shape's share in the cell size of 91 expected below.
    return B().I(0).F(0).F(0).I(0).F(5).F(5).F(0).I(0).F(5).Byte(1).U(Black).F(2).F(2).U(0);
}

// A line cell with a solid and a dashed layer.
std::unique_ptr<TLineCell_> MakeLineCell(TLineItem_ *owner, float width)
{
    // The layers are given cell->Layers.get() as owner. That pointer stays valid when the cell is
    // returned and moved into a symbol, since moving the unique_ptr does not move the object it
    // holds.
    auto cell = std::make_unique<TLineCell_>(owner);
    auto solid = std::make_unique<TSolidLineLayer_>(cell->Layers.get());
    solid->LineElement->Width = width;
    solid->LineElement->Color = 0xFF336699u;
    cell->Layers->Add(std::move(solid));
    auto dash = std::make_unique<TCustomDashLineLayer_>(cell->Layers.get());
    dash->Distance = 1;
    dash->LineElement->Dash = {2, 1};
    cell->Layers->Add(std::move(dash));
    return cell;
}

// A line symbol of three cells for the scale ranges (0, 0), (500, 2000) and (100, 0).
TLineItem_ *AddLineSymbol(TLineList_ &list, qint32 id)
{
    qint32 index = -1;
    // EXPECT is used because ASSERT can stand only in functions that return void. GetSymbol then
    // needs the index written by a successful call, so callers pass an Id that is still free in
    // the list.
    EXPECT_EQ(list.AddNewSymbol(QStringLiteral("Road %1").arg(id), id, index), S_OK);
    TLineItem_ *symbol = list.GetSymbol(index);
    const qint32 ranges[][2] = {{0, 0}, {500, 2000}, {100, 0}};
    float width = 1;
    for (const auto &range : ranges) {
        // The solid layers get the widths 1, 2 and 3 in cell order, which the scaling test counts
        // on.
        auto cell = MakeLineCell(symbol, width++);
        cell->MinScale = range[0];
        cell->MaxScale = range[1];
        cell->SizeType = SIZE_TYPE_GROUND_M;
        symbol->Add(std::move(cell));
    }
    return symbol;
}

// Adds an area symbol of two cells, each with a solid and a hatch layer. Colour, hatch and
// MaxScale (1000 and 2000) depend on the cell number, so a reader that mixes up the cells gives
// different bytes. The list owns the symbol that is returned.
TAreaItem_ *AddAreaSymbol(TAreaList_ &list, qint32 id)
{
    qint32 index = -1;
    EXPECT_EQ(list.AddNewSymbol(QStringLiteral("Forest"), id, index), S_OK);
    TAreaItem_ *symbol = list.GetSymbol(index);
    for (int i = 0; i < 2; ++i) {
        auto cell = std::make_unique<TAreaCell_>(symbol);
        auto solid = std::make_unique<TAreaSolidLayer_>(cell->Layers.get());
        solid->Color = 0xFF00A000u + quint32(i);
        cell->Layers->Add(std::move(solid));
        auto hatch = std::make_unique<TAreaHatchLayer_>(cell->Layers.get());
        hatch->Hatch->SetHatch(i + 3);
        cell->Layers->Add(std::move(hatch));
        cell->MaxScale = 1000 * (i + 1);
        symbol->Add(std::move(cell));
    }
    return symbol;
}

// Adds a point symbol with a picture cell and then a shape cell. The picture cell keeps its
// default shape and the shape cell its empty picture; the XML form drops the part a cell does not
// use, so the comparison of bytes after an XML round trip holds only as long as these stay at
// their defaults.
TPointItem_ *AddPointSymbol(TPointList_ &list, qint32 id)
{
    qint32 index = -1;
    EXPECT_EQ(list.AddNewSymbol(QStringLiteral("Well"), id, index), S_OK);
    TPointItem_ *symbol = list.GetSymbol(index);
    auto picture = std::make_unique<TPointCell_>(symbol);
    picture->Kind = IMAGE_KIND_BMP;
    picture->Data->SetBytes("BM-picture");
    picture->BaseX = 1.5f;
    picture->SizeX = 8;
    symbol->Add(std::move(picture));
    auto shape = std::make_unique<TPointCell_>(symbol);
    shape->ImageType = POINT_IMAGE_SHAPE;
    shape->Shape->Width = 3;
    auto ellipse = CreateShapeElement(SHAPE_KIND_ELLIPSE, shape->Shape->Elements.get());
    // The cast is valid because the element was created with SHAPE_KIND_ELLIPSE.
    static_cast<TShapeEllipseElement_ &>(*ellipse).Width = 2;
    shape->Shape->Elements->Add(std::move(ellipse));
    shape->MinScale = 10000;
    symbol->Add(std::move(shape));
    return symbol;
}

// Opens a file stream over fixed bytes and keeps it open after the read, for tests that call the
// reader of one old layout directly and then ask for Position or Remaining. Buffer points at Data
// and Stream at Buffer, so the members must stay in this order: they are built from the top down
// and destroyed from the bottom up.
struct TFileOnBytes {
    QByteArray Data;
    QBuffer Buffer;
    std::unique_ptr<TFileStreamEx> Stream;
    explicit TFileOnBytes(const QByteArray &bytes)
        : Data(bytes)
        , Buffer(&Data)
    {
        Buffer.open(QIODevice::ReadOnly);
        Stream = std::make_unique<TFileStreamEx>(&Buffer);
    }
};

// Collects the Default flag of each cell in cell order, so that one comparison shows both which
// cell has the flag and that no second cell has it.
std::vector<bool> Defaults(const TSymbolItem_ &s)
{
    std::vector<bool> flags;
    for (qint32 i = 0; i < s.Count(); ++i)
        flags.push_back(s.GetCell(i)->Default);
    return flags;
}

// The same for the Draft flag, which moves independently of Default.
std::vector<bool> Drafts(const TSymbolItem_ &s)
{
    std::vector<bool> flags;
    for (qint32 i = 0; i < s.Count(); ++i)
        flags.push_back(s.GetCell(i)->Draft);
    return flags;
}

// Gives the Ids in list order, with repeated ones kept, so that the tests can check sorting,
// deletion and duplicates.
std::vector<qint32> Ids(const TSymbolList_ &list)
{
    std::vector<qint32> ids;
    for (qint32 i = 0; i < list.Count(); ++i)
        ids.push_back(list.GetSymbol(i)->Id);
    return ids;
}
} // namespace

// The base fixture creates the converter and sets the newest layout before each test. A test may
// therefore set NumberConverter to null and leave it so without affecting the next one.
class Cells : public SymModelTest { };

TEST_F(Cells, HeaderInEachForm)
{
    // Every header value 0: 22 bytes of header, then the layer count; in XML the single attribute "Kind".
    TAreaCell_ plain(nullptr);
    // The size 18 counts what comes after it: two flags of 1 byte, three numbers of 4 bytes and
    // the layer count of 4, so 2 + 12 + 4.
    EXPECT_EQ(FileBytesOf(plain), B().I(0).U(18).Byte(0).Byte(0).I(0).I(0).I(0).I(0).data());
    // With flags of 4 bytes, 24 bytes follow the size here, although it still says 18. The size
    // value describes the file form.
    EXPECT_EQ(ComBytesOf(plain), B().I(0).U(18).I(0).I(0).I(0).I(0).I(0).I(0).data())
        << "4-byte flags in an IStream, the same size value";
    TXmlDoc out;
    QDomElement node = plain.WriteToXML(out.Root);
    EXPECT_EQ(XmlString(node), "<Cell Kind=\"0\"/>");

    TLineCell_ full(nullptr);
    full.Default = true;
    full.Draft = true;
    full.Kind = 7;
    full.MinScale = 500;
    full.MaxScale = 2000;
    full.SizeType = SIZE_TYPE_PIXELS;
    // After kind and size come Default, Draft, MinScale, MaxScale and SizeType. Each number is
    // different, so two swapped fields would show.
    EXPECT_EQ(FileBytesOf(full), B().I(7).U(18).Byte(1).Byte(1).I(500).I(2000).I(3).I(0).data());
    node = full.WriteToXML(out.Root);
    // All six attributes appear because each value differs from its default; the plain cell above
    // wrote only Kind.
    EXPECT_EQ(AttributeNames(node), QStringList({"Default", "Draft", "Kind", "MaxScale", "MinScale", "SizeType"}));
    EXPECT_EQ(node.attribute("Default"), "1");
    EXPECT_EQ(node.attribute("MinScale"), "500");
    EXPECT_EQ(node.attribute("SizeType"), "3");
    for (bool com : {false, true}) {
        TLineCell_ back(nullptr);
        // The first 8 bytes, kind and size, are cut off because the cell's binary reader expects
        // them to be consumed already. Kind stays 0 in the cell read back, so the comparison below
        // leaves these bytes out too.
        EXPECT_EQ(ReadBytesOf(back, BytesOf(full, com).mid(8), com), S_OK);
        EXPECT_EQ(FileBytesOf(back).mid(8), FileBytesOf(full).mid(8)) << com;
    }
    TLineCell_ fromXml(nullptr);
    fromXml.Kind = 7; // the kind is read by the symbol in the binary forms, by the cell in XML
    EXPECT_EQ(fromXml.ReadFromXML(node), S_OK);
    EXPECT_EQ(FileBytesOf(fromXml), FileBytesOf(full));

    // A new point cell: the frame 5 x 5, no picture, a 5 x 5 shape.
    TPointCell_ point(nullptr);
    EXPECT_EQ(point.GetKindName(), "???");
    // 91 is made up of 14 header bytes, six values of 4 bytes for the picture part and the 53
    // bytes of the shape. The picture adds nothing, as it has no bytes yet.
    EXPECT_EQ(point.GetSize(), 91u);
    EXPECT_EQ(FileBytesOf(point), B().I(0).U(91).Byte(0).Byte(0).I(0).I(0).I(0).F(0).F(0).I(0).F(5).F(5).U(0)
                                      .Bytes(NewShapePayload())
                                      .data());
}

TEST_F(Cells, XmlHeaderReading)
{
    // The cases show three rules. A SizeType outside 0 to 3 or not a number fails the read and
    // changes nothing. A missing attribute resets its field to the default. An unusable MinScale
    // or Kind is passed over and the old value stays: "-5" and "x" leave 50 and 9. Default is set
    // only by the exact text "1", so "true" and "01" count as false.
    struct TCase {
        const char *Xml;
        HRESULT Result;
        bool Default;
        qint32 SizeType, MinScale, Kind;
    } cases[] = {
        {"<Cell SizeType=\"4\" Kind=\"2\"/>", SYM_E_BAD_FORMAT, false, 1, 50, 9},
        {"<Cell SizeType=\"-1\"/>", SYM_E_BAD_FORMAT, false, 1, 50, 9},
        {"<Cell SizeType=\"abc\"/>", SYM_E_BAD_FORMAT, false, 1, 50, 9},
        // A missing attribute takes the value of its default text.
        {"<Cell SizeType=\"3\" Kind=\"2\"/>", S_OK, false, 3, 0, 2},
        {"<Cell Default=\"true\"/>", S_OK, false, 0, 0, 0},
        {"<Cell Default=\"01\"/>", S_OK, false, 0, 0, 0},
        {"<Cell Default=\"1\"/>", S_OK, true, 0, 0, 0},
        {"<Cell MinScale=\"-5\" Kind=\"x\"/>", S_OK, false, 0, 50, 9},
        {"<Cell MinScale=\"2500\"/>", S_OK, false, 0, 2500, 0},
    };
    QDomDocument doc;
    for (const auto &c : cases) {
        TAreaCell_ cell(nullptr);
        // These values differ from the defaults, so that a field that was kept can be told from
        // one that was reset to 0.
        cell.SizeType = 1;
        cell.MinScale = 50;
        cell.Kind = 9;
        EXPECT_EQ(cell.ReadFromXML(TXmlDoc::Parse(doc, c.Xml)), c.Result) << c.Xml;
        EXPECT_EQ(cell.Default, c.Default) << c.Xml;
        EXPECT_EQ(cell.SizeType, c.SizeType) << c.Xml;
        EXPECT_EQ(cell.MinScale, c.MinScale) << c.Xml;
        EXPECT_EQ(cell.Kind, c.Kind) << c.Xml;
    }
    // Without a converter the read is refused before any field changes, even for Default.
    NumberConverter = nullptr;
    TAreaCell_ cell(nullptr);
    EXPECT_EQ(cell.ReadFromXML(TXmlDoc::Parse(doc, "<Cell Default=\"1\"/>")), SYM_E_NO_CONVERTER);
    EXPECT_FALSE(cell.Default);
}

TEST_F(Cells, ReadingADefaultCellMovesTheFlag)
{
    TLineList_ list;
    TLineItem_ *symbol = AddLineSymbol(list, 1001);
    EXPECT_EQ(Defaults(*symbol), std::vector<bool>({true, false, false})) << "the first cell added";
    EXPECT_EQ(Drafts(*symbol), std::vector<bool>({true, false, false}));

    QDomDocument doc;
    // The read has to reach the other cells through the owner: setting a flag on the third cell
    // clears it on the first, so one cell at most has each flag.
    TLineCell_ *third = symbol->GetCell(2);
    EXPECT_EQ(third->ReadFromXML(TXmlDoc::Parse(doc, "<Cell Default=\"1\" Draft=\"1\"/>")), S_OK);
    EXPECT_EQ(Defaults(*symbol), std::vector<bool>({false, false, true}));
    EXPECT_EQ(Drafts(*symbol), std::vector<bool>({false, false, true}));

    // A cell without an owner has no other cells to update and simply takes the flag.
    TLineCell_ loose(nullptr);
    EXPECT_EQ(loose.ReadFromXML(TXmlDoc::Parse(doc, "<Cell Default=\"1\"/>")), S_OK);
    EXPECT_TRUE(loose.Default);

    // Binary: two cells, the second flagged default, end with the second as the only default cell.
    TLineItem_ read(nullptr);
    const B cell0 = B().I(0).U(18).Byte(0).Byte(0).I(0).I(0).I(0).I(0);
    const B cell1 = B().I(0).U(18).Byte(1).Byte(0).I(0).I(0).I(0).I(0);
    // The symbol's bytes are its Id 5, the Description, the cell count and then the cells, each
    // with kind and size.
    EXPECT_EQ(ReadFileBytesOf(read, B().I(5).Str("x").I(2).Bytes(cell0).Bytes(cell1)), S_OK);
    EXPECT_EQ(Defaults(read), std::vector<bool>({false, true}));
    // Neither cell is stored as draft, yet the first one has the flag: the first cell added
    // receives both flags, and only a later cell that is stored with a flag takes it away.
    EXPECT_EQ(Drafts(read), std::vector<bool>({true, false}));

    // A cell that fails to read leaves the flags of the others alone.
    TLineItem_ damaged(nullptr);
    // The cell size of 30 is right (14 + 4 + 12), but its only layer announces 8 bytes and just 4
    // follow. The cell fails after its own flags, both set, have been read, which is the moment
    // when they could wrongly reach the first cell.
    const B failing = B().I(0).U(30).Byte(1).Byte(1).I(0).I(0).I(0).I(1).I(6).U(8).I(0);
    // A cell that cannot be read is dropped without failing the symbol, so the result is still
    // S_OK.
    EXPECT_EQ(ReadFileBytesOf(damaged, B().I(5).Str("x").I(2).Bytes(cell0).Bytes(failing)), S_OK);
    ASSERT_EQ(damaged.Count(), 1);
    EXPECT_EQ(Defaults(damaged), std::vector<bool>({true}));
    EXPECT_EQ(Drafts(damaged), std::vector<bool>({true}));
}

TEST_F(Cells, PointCellsInXml)
{
    TXmlDoc out;
    // A new cell: a "Data" child and the frame.
    TPointCell_ fresh(nullptr);
    QDomElement node = fresh.WriteToXML(out.Root);
    EXPECT_EQ(ChildNames(node), QStringList({"Data"}));
    // The frame is written although 5 x 5 is what a new cell has, so a reader does not depend on
    // that default.
    EXPECT_EQ(AttributeNames(node), QStringList({"Kind", "SizeX", "SizeY"}));
    EXPECT_EQ(node.attribute("SizeX"), "5");
    TPointCell_ freshBack(nullptr);
    // Moves the width away from 5, so that the comparison below succeeds only if the reader really
    // sets SizeX.
    freshBack.SizeX = 1;
    EXPECT_EQ(freshBack.ReadFromXML(node), S_OK) << "an empty picture reads as one";
    EXPECT_EQ(FileBytesOf(freshBack), FileBytesOf(fresh));

    // A shape cell keeps its shape, not its picture.
    TPointCell_ shape(nullptr);
    shape.ImageType = POINT_IMAGE_SHAPE;
    shape.Data->SetBytes("lost in XML");
    shape.Shape->Height = 9;
    shape.BaseY = -2;
    node = shape.WriteToXML(out.Root);
    EXPECT_EQ(ChildNames(node), QStringList({"Shape"}));
    EXPECT_EQ(node.attribute("ImageType"), "1");
    EXPECT_EQ(node.attribute("BaseY"), "-2");
    TPointCell_ shapeBack(nullptr);
    EXPECT_EQ(shapeBack.ReadFromXML(node), S_OK);
    EXPECT_EQ(shapeBack.ImageType, POINT_IMAGE_SHAPE);
    EXPECT_EQ(shapeBack.Data->Length(), 0u);
    EXPECT_EQ(shapeBack.Shape->Height, 9.0f);

    QDomDocument doc;
    // ImageType becomes 1 only if the attribute says "1" and a Shape child exists; in the other
    // cases the cell falls back to a picture and still reads well. For Data, Length must equal the
    // number of bytes in the hex text: "00AB" holds two, so 2 passes while 3 fails.
    struct TCase {
        const char *Xml;
        HRESULT Result;
        qint32 ImageType;
    } cases[] = {
        {"<Cell ImageType=\"2\" SizeX=\"3\"><Data Length=\"1\">00</Data><Shape/></Cell>", S_OK, 0},
        {"<Cell ImageType=\"1\"/>", S_OK, 0},
        {"<Cell ImageType=\"x\"><Shape/></Cell>", S_OK, 0},
        {"<Cell ImageType=\"1\"><Shape/></Cell>", S_OK, 1},
        {"<Cell><Data Length=\"2\">00AB</Data></Cell>", S_OK, 0},
        // A picture that is there but damaged fails the cell.
        {"<Cell><Data Length=\"3\">00AB</Data></Cell>", E_UNEXPECTED, 0},
        {"<Cell><Data Length=\"0\">00</Data></Cell>", E_UNEXPECTED, 0},
    };
    for (const auto &c : cases) {
        TPointCell_ cell(nullptr);
        EXPECT_EQ(cell.ReadFromXML(TXmlDoc::Parse(doc, c.Xml)), c.Result) << c.Xml;
        EXPECT_EQ(cell.ImageType, c.ImageType) << c.Xml;
    }
}

TEST_F(Cells, PointCellOperations)
{
    TPointCell_ cell(nullptr);
    cell.BaseX = 1;
    cell.BaseY = -2;
    cell.SizeX = 3;
    cell.SizeY = 4;
    cell.MinScale = 100;
    cell.Shape->Width = 6;
    // Scaling multiplies the base point, the frame and the shape by 2. MinScale stays at 100,
    // because it is a map scale and not a length.
    cell.Scale(2);
    EXPECT_EQ(cell.BaseX, 2.0f);
    EXPECT_EQ(cell.BaseY, -4.0f);
    EXPECT_EQ(cell.SizeX, 6.0f);
    EXPECT_EQ(cell.SizeY, 8.0f);
    EXPECT_EQ(cell.Shape->Width, 12.0f);
    EXPECT_EQ(cell.MinScale, 100);

    // The sides are unequal so that an exchange of width and height would be noticed.
    QImage image(48, 32, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    cell.Data->SetBytes(png);
    cell.Kind = ImageKindFromFileName("pin.png");
    EXPECT_EQ(cell.GetKindName(), "PNG");
    qint32 w = -1, h = -1;
    cell.GetPictureSize(w, h);
    EXPECT_EQ(w, 48);
    EXPECT_EQ(h, 32);
    TPointCell_ empty(nullptr);
    // Both variables still hold 48 and 32 from the call before, so the zeros expected next prove
    // that the call writes them for a cell without a picture.
    empty.GetPictureSize(w, h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);

    TPointCell_ copy(nullptr);
    copy.Assign(cell);
    EXPECT_EQ(FileBytesOf(copy), FileBytesOf(cell));
    // Changing the copy's shape must not touch the source: Assign copies the shape instead of
    // sharing it.
    copy.Shape->Width = 1;
    EXPECT_EQ(cell.Shape->Width, 12.0f);
}

class Symbols : public SymModelTest { };

TEST_F(Symbols, CellByScale)
{
    TLineList_ list;
    TLineItem_ *symbol = AddLineSymbol(list, 1001);
    // 1000 lies within both 500 to 2000 and 100 upwards; the earlier cell wins. 5000 is past 2000,
    // so the third cell is taken, whose MaxScale of 0 means no upper limit. The first cell, with
    // both limits 0, is not matched by scale at all and is found only as the default.
    EXPECT_EQ(symbol->FindCellByScale(1000), 1);
    EXPECT_EQ(symbol->FindCellByScale(5000), 2);
    EXPECT_EQ(symbol->FindCellByScale(50), 0) << "the default cell";
    // A scale of 0 or below fits no range and leads to the default cell as well.
    EXPECT_EQ(symbol->FindCellByScale(0), 0);
    EXPECT_EQ(symbol->FindCellByScale(-7), 0);
    symbol->SetDefaultCell(symbol->GetCell(1));
    EXPECT_EQ(symbol->FindCellByScale(50), 1);
    symbol->SetDefaultCell(nullptr);
    EXPECT_EQ(symbol->FindCellByScale(50), -1) << "several cells and none flagged";
    EXPECT_EQ(symbol->GetDefaultCell(), nullptr);

    TLineItem_ empty(nullptr);
    EXPECT_EQ(empty.FindCellByScale(1000), -1);
    empty.Add(std::make_unique<TLineCell_>(&empty));
    // Clears the flag that the first cell receives when it is added. A single cell then still
    // counts as the default, unlike several cells without a flag.
    empty.GetCell(0)->Default = false;
    EXPECT_EQ(empty.GetDefaultCell(), empty.GetCell(0)) << "the only cell, whatever its flag";

    // The list's query: the draft cell when asked for and there is one, otherwise the scale rule.
    symbol->SetDraftCell(symbol->GetCell(2));
    EXPECT_EQ(list.GetSymbolCell(SYM_CELL_DRAFT, 1001, 1000), symbol->GetCell(2));
    EXPECT_EQ(list.GetSymbolCell(0, 1001, 1000), symbol->GetCell(1));
    symbol->SetDraftCell(nullptr);
    EXPECT_EQ(list.GetSymbolCell(SYM_CELL_DRAFT, 1001, 1000), symbol->GetCell(1));
    EXPECT_EQ(list.GetSymbolCell(0, 4711, 1000), nullptr);
    // At scale 50 no range fits, and the default flag was cleared above, so there is no cell to
    // answer with.
    EXPECT_EQ(list.GetSymbolCell(0, 1001, 50), nullptr);
}

TEST_F(Symbols, Ids)
{
    TLineList_ list;
    EXPECT_EQ(list.GetNewId(), 1001);
    qint32 index = -1;
    // An Id of -1 asks the list to choose one; in an empty list that is 1001.
    EXPECT_EQ(list.AddNewSymbol("first", -1, index), S_OK);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(list.GetSymbol(0)->Id, 1001);
    EXPECT_EQ(list.GetSymbol(0)->Description, "first");
    EXPECT_EQ(list.GetSymbol(0)->Owner, &list);
    EXPECT_EQ(list.GetSymbol(0)->Count(), 0);
    index = -1;
    EXPECT_EQ(list.AddNewSymbol("again", 1001, index), SYM_E_DUPLICATE_ID);
    EXPECT_EQ(index, -1) << "Index is not written";
    EXPECT_EQ(list.Count(), 1);

    // The last symbol has Id 7, so the search starts at 8, finds 8 and 9 in use and ends at 10.
    TAreaList_ areas;
    for (qint32 id : {8, 9, 7})
        EXPECT_EQ(areas.AddNewSymbol("", id, index), S_OK);
    EXPECT_EQ(areas.GetNewId(), 10) << "from the last symbol's Id upwards";
    EXPECT_EQ(areas.AddNewSymbol("", -1, index), S_OK);
    EXPECT_EQ(areas.GetSymbol(index)->Id, 10);
    EXPECT_EQ(areas.IndexOfId(9), 1);
    // The symbol passed in is left out of the search, so a symbol does not collide with its own
    // Id; with null, nothing is left out.
    EXPECT_EQ(areas.IndexOfIdExcept(9, areas.GetSymbol(1)), -1);
    EXPECT_EQ(areas.IndexOfIdExcept(9, nullptr), 1);

    // Ids from a file may be anything; a new Id is never negative and never overflows.
    TPointList_ points;
    // Add takes a finished symbol and does not check its Id, which is how this test gets values
    // that AddNewSymbol would not produce.
    points.Add(std::make_unique<TPointItem_>(nullptr));
    points.GetSymbol(0)->Id = -5;
    EXPECT_EQ(points.GetNewId(), 1001);
    // One more than the largest number would overflow, so the choice starts again at 1001.
    points.GetSymbol(0)->Id = std::numeric_limits<qint32>::max();
    EXPECT_EQ(points.GetNewId(), 1001);
    // The symbol was created without an owner; Add made the list its owner.
    EXPECT_EQ(points.GetSymbol(0)->Owner, &points);

    TLineList_ sorted;
    for (qint32 id : {1003, 1001, 1002})
        sorted.AddNewSymbol("", id, index);
    sorted.SortById(true);
    EXPECT_EQ(Ids(sorted), std::vector<qint32>({1001, 1002, 1003}));
    sorted.SortById(false);
    EXPECT_EQ(Ids(sorted), std::vector<qint32>({1003, 1002, 1001}));

    // In descending order position 1 holds 1002, so 1003 and 1001 remain. The next call passes a
    // symbol of another list, which is refused and changes nothing.
    EXPECT_TRUE(sorted.DeleteSymbol(sorted.GetSymbol(1)));
    EXPECT_FALSE(sorted.DeleteSymbol(list.GetSymbol(0)));
    EXPECT_EQ(Ids(sorted), std::vector<qint32>({1003, 1001}));
}

TEST_F(Symbols, SymbolXmlNeedsAValidId)
{
    QDomDocument doc;
    for (const char *xml : {"<Symbol Description=\"a\"/>", "<Symbol Id=\"abc\"/>", "<Symbol Id=\"-3\"/>"}) {
        TAreaItem_ symbol(nullptr);
        // The preset values show that a bad or missing Id is found before anything is assigned.
        symbol.Id = 77;
        symbol.Description = "kept";
        EXPECT_EQ(symbol.ReadFromXML(TXmlDoc::Parse(doc, xml)), SYM_E_BAD_FORMAT) << xml;
        EXPECT_EQ(symbol.Id, 77);
        EXPECT_EQ(symbol.Description, "kept");
    }
    TAreaItem_ symbol(nullptr);
    // 0 is the smallest valid Id. The missing Description reads as an empty text and is no error.
    EXPECT_EQ(symbol.ReadFromXML(TXmlDoc::Parse(doc, "<Symbol Id=\"0\"/>")), S_OK);
    EXPECT_EQ(symbol.Id, 0);
    EXPECT_EQ(symbol.Description, "");

    // Cells: only "Cell" children whose "Kind" is 0 or more.
    TLineItem_ cells(nullptr);
    // Of the seven children two remain. Kind is negative, unreadable or missing in the first
    // three, the fourth has a lower-case name, and the sixth fails on its SizeType of 9. None of
    // this fails the symbol.
    EXPECT_EQ(cells.ReadFromXML(TXmlDoc::Parse(doc, "<Symbol Id=\"5\">"
                                                    "<Cell Kind=\"-1\"/><Cell Kind=\"x\"/><Cell/>"
                                                    "<cell Kind=\"0\"/><Cell Kind=\"0\" MinScale=\"1\"/>"
                                                    "<Cell Kind=\"4\" SizeType=\"9\"/>"
                                                    "<Cell Kind=\"3\" MinScale=\"2\"/></Symbol>")),
              S_OK);
    ASSERT_EQ(cells.Count(), 2);
    EXPECT_EQ(cells.GetCell(0)->MinScale, 1);
    EXPECT_EQ(cells.GetCell(1)->Kind, 3);
}

TEST_F(Symbols, CopiesKeepTheSourceFlagsAndPointAtThemselves)
{
    TLineList_ list;
    TLineItem_ *source = AddLineSymbol(list, 1001);
    // Moves both flags off the first cell. A copy that merely added the cells one by one would
    // flag its own first cell, and the checks below would catch that.
    source->SetDefaultCell(source->GetCell(2));
    source->SetDraftCell(source->GetCell(1));
    source->PreviewImage = 6;
    const QByteArray sourceBytes = FileBytesOf(*source);

    qint32 index = -1;
    ASSERT_EQ(list.AddNewSymbol("", -1, index), S_OK);
    TLineItem_ *copy = list.GetSymbol(index);
    copy->Assign(*source);
    copy->ReattachOwners();
    EXPECT_EQ(copy->Id, 1002) << "the Id is not copied";
    EXPECT_EQ(copy->Description, source->Description);
    EXPECT_EQ(copy->PreviewImage, 6);
    EXPECT_EQ(Defaults(*copy), std::vector<bool>({false, false, true})) << "one default cell, the source's";
    EXPECT_EQ(Drafts(*copy), std::vector<bool>({false, true, false}));
    EXPECT_EQ(copy->GetDefaultCell(), copy->GetCell(2));
    // The Id takes the first 4 bytes of the symbol's file form, so leaving them out compares
    // everything else.
    EXPECT_EQ(FileBytesOf(*copy).mid(4), sourceBytes.mid(4)) << "equal after the Id";
    for (qint32 c = 0; c < copy->Count(); ++c) {
        TLineCell_ *cell = copy->GetCell(c);
        EXPECT_EQ(cell->Owner, copy);
        EXPECT_EQ(cell->Layers->Owner, cell);
        for (qint32 l = 0; l < cell->Layers->Count(); ++l) {
            EXPECT_EQ(cell->Layers->GetLayer(l)->Owner, cell->Layers.get());
            EXPECT_EQ(cell->Layers->GetLayer(l)->GetIndex(), l);
        }
    }
    // Scaling the copy changes line widths deep inside its layers; the source's bytes stay the
    // same only if no layer is shared.
    copy->Scale(3);
    EXPECT_EQ(FileBytesOf(*source), sourceBytes);

    // An area symbol and a point symbol copy the same way.
    TAreaList_ areas;
    TAreaItem_ *area = AddAreaSymbol(areas, 1);
    area->SetDefaultCell(area->GetCell(1));
    // This copy names the list as its owner but is never added to it, so the list does not own it
    // and the test destroys it.
    TAreaItem_ areaCopy(&areas);
    areaCopy.Assign(*area);
    EXPECT_EQ(Defaults(areaCopy), std::vector<bool>({false, true}));
    EXPECT_EQ(FileBytesOf(areaCopy).mid(4), FileBytesOf(*area).mid(4));
    EXPECT_EQ(areaCopy.GetCell(0)->Layers->GetLayer(0)->Owner, areaCopy.GetCell(0)->Layers.get());
    TPointList_ points;
    TPointItem_ *point = AddPointSymbol(points, 1);
    TPointItem_ pointCopy(&points);
    pointCopy.Assign(*point);
    EXPECT_EQ(FileBytesOf(pointCopy).mid(4), FileBytesOf(*point).mid(4));

    // Duplicating a cell: the copy's layers are its own; its owner is the symbol it is appended to.
    auto dup = std::make_unique<TLineCell_>(nullptr);
    dup->Assign(*source->GetCell(0));
    EXPECT_EQ(dup->Owner, source);
    EXPECT_EQ(dup->Layers->Owner, dup.get());
    EXPECT_FALSE(dup->Default);
    // Add empties dup, so the plain pointer is taken first to reach the cell afterwards.
    TLineCell_ *added = dup.get();
    source->Add(std::move(dup));
    added->ReattachOwners();
    EXPECT_EQ(added->Layers->GetLayer(1)->Owner, added->Layers.get());
    // The appended cell does not take the default flag, as the symbol already has cells.
    EXPECT_EQ(Defaults(*source), std::vector<bool>({false, false, true, false}));
}

TEST_F(Symbols, PreviewStateAndScaleReachEveryPart)
{
    TLineList_ list;
    AddLineSymbol(list, 1);
    AddLineSymbol(list, 2);
    // One call on the list has to pass through symbols and cells down to the layers; the loops
    // below check each of these levels.
    list.SetPreviewInvalid(1);
    list.SetPreviewImage(3);
    list.Scale(2);
    for (qint32 s = 0; s < list.Count(); ++s) {
        TLineItem_ *symbol = list.GetSymbol(s);
        EXPECT_EQ(symbol->PreviewInvalid, 1);
        EXPECT_EQ(symbol->PreviewImage, 3);
        for (qint32 c = 0; c < symbol->Count(); ++c) {
            TLineCell_ *cell = symbol->GetCell(c);
            EXPECT_EQ(cell->PreviewImage, 3);
            EXPECT_EQ(cell->Layers->GetLayer(0)->PreviewInvalid, 1);
            EXPECT_EQ(cell->Layers->GetLayer(1)->PreviewImage, 3);
            // AddLineSymbol gave the cells the widths 1, 2 and 3, so after doubling they are 2, 4
            // and 6.
            EXPECT_EQ(static_cast<TSolidLineLayer_ *>(cell->Layers->GetLayer(0))->LineElement->Width, 2.0f * (c + 1));
        }
    }
    EXPECT_EQ(list.GetSymbol(0)->GetCell(1)->MinScale, 500) << "map scales are not lengths";
}

class SymbolLists : public SymModelTest { };

TEST_F(SymbolLists, EveryListSurvivesEachForm)
{
    TAreaList_ areas;
    AddAreaSymbol(areas, 2001);
    AddAreaSymbol(areas, 2002);
    TLineList_ lines;
    AddLineSymbol(lines, 1001);
    lines.GetSymbol(0)->GetCell(1)->Kind = 77; // kept as read, whatever it means
    TPointList_ points;
    AddPointSymbol(points, 1);
    AddPointSymbol(points, 2)->GetCell(0)->SizeType = SIZE_TYPE_REFERENCE_MM;

    // Each list comes with a function that makes an empty list of the same class, since the loop
    // sees only the base class and needs a fresh target for each read.
    const std::pair<TSymbolList_ *, std::function<std::unique_ptr<TSymbolList_>()>> lists[] = {
        {&areas, [] { return std::make_unique<TAreaList_>(); }},
        {&lines, [] { return std::make_unique<TLineList_>(); }},
        {&points, [] { return std::make_unique<TPointList_>(); }},
    };
    for (const auto &[source, fresh] : lists) {
        // The file form serves as the yardstick for all three forms: whatever the list was read
        // from, writing it out again must give exactly these bytes.
        const QByteArray file = FileBytesOf(*source);
        for (bool com : {false, true}) {
            auto back = fresh();
            EXPECT_EQ(ReadBytesOf(*back, BytesOf(*source, com), com), S_OK) << source->XMLName().toStdString() << com;
            EXPECT_EQ(FileBytesOf(*back), file) << source->XMLName().toStdString() << com;
            // Bytes cannot show owner pointers, so these are checked one by one on the lists that
            // were read.
            for (qint32 s = 0; s < back->Count(); ++s) {
                EXPECT_EQ(back->GetSymbol(s)->Owner, back.get());
                for (qint32 c = 0; c < back->GetSymbol(s)->Count(); ++c)
                    EXPECT_EQ(back->GetSymbol(s)->GetCell(c)->Owner, back->GetSymbol(s));
            }
        }
        TXmlDoc out;
        QDomElement node = source->WriteToXML(out.Root);
        ASSERT_FALSE(node.isNull());
        EXPECT_EQ(node.nodeName(), source->XMLName());
        auto back = fresh();
        EXPECT_EQ(back->ReadFromXML(node), S_OK);
        // XML keeps what the cells show: a shape cell loses its unused picture, a picture cell its unused shape.
        EXPECT_EQ(FileBytesOf(*back), file) << XmlText(node);
    }
}

TEST_F(SymbolLists, XmlTree)
{
    TLineList_ lines;
    TLineItem_ *symbol = AddLineSymbol(lines, 1001);
    symbol->Description = "Road";
    TXmlDoc out;
    QDomElement node = lines.WriteToXML(out.Root);
    EXPECT_EQ(node.nodeName(), "Lines");
    EXPECT_EQ(ChildNames(node), QStringList({"Symbol"}));
    QDomElement sym = node.firstChildElement();
    EXPECT_EQ(AttributeNames(sym), QStringList({"Description", "Id"}));
    EXPECT_EQ(sym.attribute("Id"), "1001");
    EXPECT_EQ(sym.attribute("Description"), "Road");
    EXPECT_EQ(ChildNames(sym), QStringList({"Cell", "Cell", "Cell"}));
    EXPECT_EQ(ChildNames(sym.firstChildElement()), QStringList({"Layer", "Layer"}));

    TLineList_ empty;
    // An empty list is just its symbol count, 4 bytes of 0, and in XML an element without
    // children.
    EXPECT_EQ(FileBytesOf(empty), B().I(0).data());
    EXPECT_EQ(XmlString(empty.WriteToXML(out.Root)), "<Lines/>");

    // Only "Symbol" children are symbols; a symbol with a bad Id is dropped and reading goes on.
    QDomDocument doc;
    TPointList_ points;
    EXPECT_EQ(points.ReadFromXML(TXmlDoc::Parse(doc, "<Points><symbol Id=\"1\"/><Symbol Id=\"x\"/>"
                                                     "<Symbol Id=\"2\"/><Other Id=\"3\"/></Points>")),
              S_OK);
    EXPECT_EQ(Ids(points), std::vector<qint32>({2}));

    // A missing converter fails the whole list at once, unlike a bad Id, which costs a single
    // symbol.
    NumberConverter = nullptr;
    TPointList_ none;
    EXPECT_EQ(none.ReadFromXML(TXmlDoc::Parse(doc, "<Points><Symbol Id=\"2\"/></Points>")), SYM_E_NO_CONVERTER);
    EXPECT_EQ(none.Count(), 0);
}

TEST_F(SymbolLists, DuplicateIdsAreKeptAndReported)
{
    TLineList_ lines;
    AddLineSymbol(lines, 1001);
    // AddNewSymbol would refuse the second 1001, so the twin is added directly and given its Id
    // afterwards.
    lines.Add(std::make_unique<TLineItem_>(nullptr));
    lines.GetSymbol(1)->Id = 1001;
    lines.GetSymbol(1)->Description = "twin";
    for (bool com : {false, true}) {
        TLineList_ back;
        // The error code comes with a complete list: both symbols are there, so a caller must not
        // take this result to mean that nothing was loaded.
        EXPECT_EQ(ReadBytesOf(back, BytesOf(lines, com), com), SYM_E_DUPLICATE_ID) << com;
        EXPECT_EQ(Ids(back), std::vector<qint32>({1001, 1001})) << "nothing is lost";
        EXPECT_EQ(back.GetSymbol(1)->Description, "twin");
    }
    TXmlDoc out;
    QDomElement node = lines.WriteToXML(out.Root);
    TLineList_ back;
    EXPECT_EQ(back.ReadFromXML(node), SYM_E_DUPLICATE_ID);
    EXPECT_EQ(Ids(back), std::vector<qint32>({1001, 1001}));

    HRESULT hr = S_OK;
    // Reads one symbol into a list that already holds two with its Id. It is added all the same,
    // and the duplicate is reported through hr next to the returned pointer.
    TSymbolItem_ *again = back.ReadSymbolFromXML(node.firstChildElement("Symbol"), &hr);
    EXPECT_EQ(hr, SYM_E_DUPLICATE_ID);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(back.Count(), 3);
    QDomDocument doc;
    // A symbol that cannot be read gives null and leaves the list at three symbols.
    EXPECT_EQ(back.ReadSymbolFromXML(TXmlDoc::Parse(doc, "<Symbol Id=\"-1\"/>"), &hr), nullptr);
    EXPECT_EQ(hr, SYM_E_BAD_FORMAT);
    EXPECT_EQ(back.Count(), 3);
    EXPECT_NE(back.ReadSymbolFromXML(TXmlDoc::Parse(doc, "<Symbol Id=\"5\"/>"), &hr), nullptr);
    // The result concerns the symbol just read: Id 5 is new, so the duplicates already in the list
    // do not matter.
    EXPECT_EQ(hr, S_OK);

    // The older point layouts report them too.
    const B v80001 = B().I(2).I(7).Str("a").I(0).I(7).Str("b").I(0);
    TPointList_ points;
    TFileOnBytes file(v80001);
    EXPECT_EQ(points.ReadFromStreamV80001(file.Stream.get(), SYM_VERSION_80001), SYM_E_DUPLICATE_ID);
    EXPECT_EQ(Ids(points), std::vector<qint32>({7, 7}));
}

TEST_F(SymbolLists, OlderPointLayouts)
{
    // 80000: per symbol the cell count, an unused value, Id, Description, another unused value, then the cells
    // without kind and size.
    const B v80000 = B()
                         .I(1)
                         .I(2).I(99).I(1005).Str("Old").I(98)
                         .I(3).I(0).I(5000).Byte(0).Byte(0).U(3).Bytes("BMP").F(1).F(2).F(6).F(7).I(1)
                         .I(4).I(5000).I(0).Byte(1).Byte(0).U(2).Bytes("JP").F(0).F(0).F(4).F(4).I(0);
    TPointList_ old;
    // Each cell here is Kind, MinScale, MaxScale, the Default and Draft bytes, the picture with
    // its length, base point, frame and SizeType. There is no cell size, so a reader can find the
    // next cell only by reading the current one through to its end.
    TFileOnBytes file0(v80000);
    EXPECT_EQ(old.ReadFromStreamV80000(file0.Stream.get()), S_OK);
    EXPECT_EQ(file0.Stream->Remaining(), 0);
    ASSERT_EQ(old.Count(), 1);
    TPointItem_ *symbol = old.GetSymbol(0);
    EXPECT_EQ(symbol->Id, 1005);
    EXPECT_EQ(symbol->Description, "Old");
    ASSERT_EQ(symbol->Count(), 2);
    TPointCell_ *first = symbol->GetCell(0);
    EXPECT_EQ(first->Kind, IMAGE_KIND_BMP);
    EXPECT_EQ(first->MaxScale, 5000);
    EXPECT_EQ(first->Data->Bytes(), "BMP");
    EXPECT_EQ(first->BaseY, 2.0f);
    EXPECT_EQ(first->SizeY, 7.0f);
    EXPECT_EQ(first->SizeType, 1);
    EXPECT_EQ(first->ImageType, POINT_IMAGE_PICTURE);
    // This layout has no shape, so the cell keeps the 5 x 5 shape it was created with.
    EXPECT_EQ(first->Shape->Width, 5.0f);
    EXPECT_EQ(Defaults(*symbol), std::vector<bool>({false, true})) << "the second cell's flag moved the default";
    EXPECT_EQ(symbol->GetCell(1)->Data->Bytes(), "JP");

    // 80001: cells of a kind other than 1 to 7 are skipped by their size.
    const B cell = B().Byte(0).Byte(1).I(10).I(20).I(2).F(1).F(2).F(3).F(4).U(1).Bytes("P");
    const B v80001 = B()
                         .I(1)
                         .I(1001).Str("New").I(4)
                         .I(9).U(40).Bytes(QByteArray(40, 'x'))
                         .I(5).U(quint32(cell.size())).Bytes(cell)
                         .I(0).U(30).Bytes(QByteArray(30, 'y'))
                         .I(7).U(quint32(cell.size())).Bytes(cell);
    TPointList_ newer;
    // The cell count of 4 includes the kinds 9 and 0. Their 40 and 30 filler bytes must be passed
    // over exactly, or the cells of kind 5 and 7 after them could not be read.
    TFileOnBytes file1(v80001);
    EXPECT_EQ(newer.ReadFromStreamV80001(file1.Stream.get(), SYM_VERSION_80001), S_OK);
    EXPECT_EQ(file1.Stream->Remaining(), 0);
    ASSERT_EQ(newer.Count(), 1);
    ASSERT_EQ(newer.GetSymbol(0)->Count(), 2);
    TPointCell_ *read = newer.GetSymbol(0)->GetCell(0);
    EXPECT_EQ(read->Kind, IMAGE_KIND_PNG);
    EXPECT_EQ(read->MinScale, 10);
    EXPECT_EQ(read->SizeType, 2);
    EXPECT_EQ(read->SizeY, 4.0f);
    EXPECT_EQ(read->Data->Bytes(), "P");
    EXPECT_EQ(newer.GetSymbol(0)->GetCell(1)->Kind, IMAGE_KIND_VXS);
    // Both cells are stored as draft. Each one takes the flag when it is read, so the last one
    // keeps it.
    EXPECT_EQ(Drafts(*newer.GetSymbol(0)), std::vector<bool>({false, true}));

    TFileOnBytes other(v80001);
    EXPECT_EQ(newer.ReadFromStreamV80001(other.Stream.get(), SYM_VERSION_80002), S_FALSE);
    EXPECT_EQ(other.Stream->Position(), 0) << "nothing is read for another version";

    // A picture whose byte count runs past the end fails its cell in the old layouts as well, before anything of
    // it is taken: the next cell is read from there and kept.
    const B damaged = B().I(1).I(2).I(0).I(3).Str("D").I(0)
                          .I(3).I(0).I(0).Byte(0).Byte(0).U(1000)
                          .I(4).I(0).I(0).Byte(0).Byte(0).U(4).Bytes("JPEG").F(0).F(0).F(1).F(1).I(0);
    TPointList_ broken;
    // The damaged cell ends right after its count of 1000, so the next cell starts exactly where
    // the failed read stops; without cell sizes there is no other way to find it.
    TFileOnBytes file2(damaged);
    EXPECT_EQ(broken.ReadFromStreamV80000(file2.Stream.get()), S_OK);
    ASSERT_EQ(broken.Count(), 1);
    ASSERT_EQ(broken.GetSymbol(0)->Count(), 1);
    EXPECT_EQ(broken.GetSymbol(0)->GetCell(0)->Kind, IMAGE_KIND_JPG);
    EXPECT_EQ(broken.GetSymbol(0)->GetCell(0)->Data->Bytes(), "JPEG");
}

TEST_F(SymbolLists, PointCellsCheckTheirPictureAndShape)
{
    // The first cell's shape holds a negative element count: the cell is dropped, the next cell is read.
    const B goodCell = B().I(0).U(91).Byte(0).Byte(0).I(0).I(0).I(0).F(0).F(0).I(0).F(5).F(5).U(0)
                           .Bytes(NewShapePayload());
    const B badShape = B().I(0).U(91).Byte(1).Byte(1).I(0).I(0).I(0).F(0).F(0).I(0).F(5).F(5).U(0).I(-1);
    // The bad cell announces 91 bytes but has only 42, and the good cell follows directly. Reading
    // therefore goes on from where the shape failed and not from where the announced size would
    // end.
    const QByteArray data = B().I(1).I(3).Str("P").I(2).Bytes(badShape).Bytes(goodCell);
    TPointList_ points;
    EXPECT_EQ(ReadFileBytesOf(points, data), S_OK);
    ASSERT_EQ(points.Count(), 1);
    EXPECT_EQ(points.GetSymbol(0)->Count(), 1);
    // A picture whose byte count runs past the end drops its cell in both forms.
    TPointCell_ cell(nullptr);
    for (bool com : {false, true}) {
        QByteArray bytes = BytesOf(cell, com).mid(8);
        // Finds the picture's byte count, which stands just before the shape. In the file form
        // that is 91 - 53 - 4 = 34. The IStream form stores the shape's boolean in 4 bytes instead
        // of 1, 3 more than GetSize counts, so there it is 100 - 53 - 4 - 3 = 40.
        const qsizetype dataAt = bytes.size() - qsizetype(cell.Shape->GetSize()) - 4 - (com ? 3 : 0);
        bytes.replace(dataAt, 4, B().U(5000).data());
        TPointCell_ back(nullptr);
        EXPECT_EQ(ReadBytesOf(back, bytes, com), E_UNEXPECTED) << com;
    }
}

TEST_F(SymbolLists, DamagedCountsAndShortWrites)
{
    // Each case promises far more data than follows, or a negative amount. The counts must not be
    // trusted for reserving memory or for looping.
    struct TCase {
        const char *Name;
        QByteArray Data;
    } cases[] = {
        {"huge symbol count", B().I(0x20000000).I(1).Str("x").I(0)},
        {"negative symbol count", B().I(-1)},
        {"huge cell count", B().I(1).I(1).Str("x").I(0x10000000).I(0).U(18)},
        {"negative cell count", B().I(1).I(1).Str("x").I(-4)},
        {"description beyond the end", B().I(1).I(1).I(1000).Bytes("abc")},
    };
    for (const auto &c : cases) {
        for (bool com : {false, true}) {
            TAreaList_ list;
            const HRESULT hr = ReadBytesOf(list, c.Data, com);
            // Both an error and a quiet S_OK are accepted, as a symbol that cannot be read may
            // simply be dropped; what matters is that no half-read symbol stays in the list.
            EXPECT_TRUE(hr == E_UNEXPECTED || (hr == S_OK && list.Count() == 0)) << c.Name << com;
            EXPECT_EQ(list.Count(), 0) << c.Name << com;
        }
    }

    // Cut anywhere, a list never reads back whole.
    TLineList_ lines;
    AddLineSymbol(lines, 1);
    AddLineSymbol(lines, 2);
    const QByteArray full = FileBytesOf(lines);
    for (qsizetype cut = 0; cut < full.size(); ++cut) {
        TLineList_ back;
        const HRESULT hr = ReadFileBytesOf(back, full.left(cut));
        // A shortened list may still read with S_OK when only its damaged cells are dropped, so
        // the test rules out just the combination of S_OK and unchanged content.
        EXPECT_TRUE(hr != S_OK || FileBytesOf(back) != full) << cut;
    }

    // The limits run from no room at all to one byte too few, so a failure at the very last write
    // has to be reported too.
    for (qint64 capacity : {qint64(0), qint64(20), qint64(full.size() / 2), qint64(full.size() - 1)}) {
        TLimitedDevice device(capacity);
        TFileStreamEx s(&device);
        EXPECT_EQ(lines.WriteToStream(&s), E_UNEXPECTED) << capacity;
        // The IStream form is longer than the file form because of its 4-byte flags, so a capacity
        // too small for the file form is too small here as well.
        ComPtr<IStream> stream(new TMemoryComStream(QByteArray(), capacity));
        EXPECT_EQ(lines.WriteToIStream(stream.get()), E_UNEXPECTED) << capacity;
    }
}
