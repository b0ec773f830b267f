// The element "ProjectDef": what each attribute writes and under which condition, what a reader assumes for a
// missing or bad attribute, typed values, file names through the substitute-path manager, and round trips.
#include "ProjectDefTestSupport.h"
#include "support/XmlCompare.h"

#include "outside/uSubstPathManager.h"
#include "platform/uProgramInfo.h"

#include <QDomDocument>
#include <gtest/gtest.h>

namespace {

// Checks how a definition is written to XML and read back. Helpers parse a text, write a single
// table or read one, so a test can look at one direction alone or chain both. The first tests
// cover attributes, columns and typed values, the middle ones bad input and library paths. The
// later ones follow content that cannot be read: it is kept, named in notes and written back.
// Round trips compare canonical forms of two documents, the second made from a definition read out
// of the first.
QDomElement Parse(QDomDocument &Doc, const QString &Xml)
{
    EXPECT_TRUE(Doc.setContent(Xml)) << Xml.toStdString();
    return Doc.documentElement();
}

// One table written on its own.
QDomElement WriteTable(const TTableDef_ &Table, QDomDocument &Doc, ISubstPathManager *Paths = nullptr)
{
    // Doc must be empty, since it can hold one root element only; callers that write a table again
    // use another document.
    QDomElement root = Doc.createElement(QStringLiteral("ProjectDef"));
    Doc.appendChild(root);
    Table.SaveToXML(root, Paths);
    return root.firstChildElement();
}

// The document exists only during the call, while the returned table belongs to the caller.
std::unique_ptr<TTableDef_> ReadTable(const QString &Xml, ISubstPathManager *Paths = nullptr,
                                      const QString &BasePath = QString())
{
    QDomDocument doc;
    return TTableDef_::CreateFromXML(Parse(doc, Xml), Paths, BasePath);
}

QStringList AttributeNames(const QDomElement &Element)
{
    QStringList names;
    for (int i = 0; i < Element.attributes().count(); ++i)
        names << Element.attributes().item(i).nodeName();
    // QDom keeps attributes in no particular order, so the names are sorted before they are
    // compared with a list.
    names.sort();
    return names;
}

} // namespace

// A numbered table is stored by its formatted name, with Type 1 marking it as numbered. Geometry 2
// gives the letter L and 12 is padded to four digits, L0012.
TEST(ProjectDefXML, NumberedTableNameAndFlags)
{
    TTableDef_ table(2, false, OleVariant::FromI4(12));
    table.Snappable = false;
    // The standard library is recognised in any letter case and left out of the file. The reader
    // then supplies the upper-case STDLIB.
    table.SymbolLibrary = QStringLiteral("stdlib");
    QDomDocument doc;
    const QDomElement e = WriteTable(table, doc);
    EXPECT_EQ(e.attribute("Name"), "L0012");
    EXPECT_EQ(e.attribute("Type"), "1");
    EXPECT_EQ(e.attribute("Snappable"), "0");
    EXPECT_FALSE(e.hasAttribute("SymbolLibrary"));
    EXPECT_FALSE(e.hasAttribute("DescrColorStyle")) << "1 is what a reader assumes";
    EXPECT_FALSE(e.hasAttribute("BorderColor")) << "only areas write their borders";

    const std::unique_ptr<TTableDef_> back = TTableDef_::CreateFromXML(e, nullptr, QString());
    // After reading, Name holds the text L0012 and no longer the integer 12. The number is
    // recovered through GetNumber and GetCacheTableID, so code must not expect an integer in Name.
    EXPECT_EQ(back->Name, OleVariant::FromString("L0012"));
    EXPECT_TRUE(back->NameIsNumber);
    EXPECT_EQ(back->GetCacheTableID(), 12);
    EXPECT_EQ(back->GetNumber(), 12);
    EXPECT_EQ(back->GetName(), "L0012");
    EXPECT_FALSE(back->Snappable);
    EXPECT_EQ(back->SymbolLibrary, "STDLIB");
    EXPECT_EQ(back->DescrColorStyle, 1);
    // An absent attribute reads as snappable, so the writer has to store the 0 for a table that is
    // not.
    EXPECT_TRUE(ReadTable("<TableDef Name=\"a\" Geometry=\"2\"/>")->Snappable);

    // The value 0 differs from the 1 that a reader assumes, so it must be written; leaving it out
    // would turn it into 1.
    table.DescrColorStyle = 0;
    QDomDocument doc0;
    EXPECT_EQ(WriteTable(table, doc0).attribute("DescrColorStyle"), "0");
}

TEST(ProjectDefXML, WriteConditionsByKind)
{
    // An area table with Create's defaults writes its border block; a text table no label attributes.
    QDomDocument areaDoc;
    const QDomElement area = WriteTable(TTableDef_(3, false, OleVariant::FromI4(1)), areaDoc);
    EXPECT_EQ(AttributeNames(area),
              QStringList({"BorderColor", "BorderColorQuery", "BorderColorTrf", "BorderSymbol", "BorderSymbolLbr",
                           "BorderSymbolQuery", "BorderSymbolTrf", "DescrColor", "DescrStyle", "DescrStyleLib",
                           "Geometry", "Name", "Symbol", "Type", "UndefinedItems", "UseColor", "UseSymbol",
                           "ViewBorderColorByDef", "ViewBorderSymbolByDef", "ViewColorByDef", "ViewSymbolByDef"}));
    // The border library is written even as STDLIB, whereas SymbolLibrary with that value is
    // absent from the list above.
    EXPECT_EQ(area.attribute("BorderSymbolLbr"), "STDLIB") << "written as it is";

    TTableDef_ text(1, true, OleVariant::FromI4(3));
    text.Description1 = QStringLiteral("ignored for text tables");
    // As a signed number this is -16777215. The file holds 4278190081, and reading must bring that
    // back to the same 32 bits without failing on the range.
    text.Color = qint32(0xFF000001u);
    QDomDocument textDoc;
    const QDomElement t = WriteTable(text, textDoc);
    EXPECT_EQ(t.attribute("Text"), "1");
    EXPECT_EQ(t.attribute("Name"), "T0003");
    EXPECT_EQ(t.attribute("Color"), "4278190081") << "colours as unsigned numbers";
    for (const char *name : {"Description1", "DescrColor", "DescrStyle", "DescrStyleLib"})
        EXPECT_FALSE(t.hasAttribute(name)) << name;
    // The description set above was not written for a text table, so it comes back empty.
    const std::unique_ptr<TTableDef_> back = TTableDef_::CreateFromXML(t, nullptr, QString());
    EXPECT_TRUE(back->Text);
    EXPECT_EQ(back->Color, qint32(0xFF000001u));
    EXPECT_TRUE(back->Description1.isEmpty());
}

TEST(ProjectDefXML, AngleIsWrittenShortAndBothFormsRead)
{
    TTableDef_ points(1, false, OleVariant::FromI4(1));
    // 12.3 has no exact binary form. The writer gives the short text, and reading that text must
    // produce the identical double, hence the exact comparison below.
    points.Angle = 12.3;
    QDomDocument doc;
    const QDomElement e = WriteTable(points, doc);
    EXPECT_EQ(e.attribute("Angle"), "12.3");
    EXPECT_EQ(TTableDef_::CreateFromXML(e, nullptr, QString())->Angle, 12.3);
    // The longer text with more digits is read in full and not rounded to 12.3.
    EXPECT_DOUBLE_EQ(ReadTable("<TableDef Name=\"a\" Geometry=\"4\" Angle=\"12.3000001907349\"/>")->Angle,
                     12.3000001907349);
    // The attribute is present, yet for a line table it is ignored and AngleKind stays 0.
    EXPECT_EQ(ReadTable("<TableDef Name=\"a\" Geometry=\"2\" Angle=\"5\" AngleKind=\"1\"/>")->AngleKind, 0)
        << "rotation is read for point tables only";
}

TEST(ProjectDefXML, ColumnSizesAndRestrictionChildren)
{
    // The sizes surround the limits of a byte: 128 would come back as -128 if it were read as
    // signed, and 255 is the largest that fits.
    for (qint32 size : {0, 1, 127, 128, 255}) {
        TTableDef_ table(2, false, OleVariant::FromI4(1));
        table.Append(MakeColumn(QStringLiteral("N"), 131, 18, size));
        QDomDocument doc;
        const std::unique_ptr<TTableDef_> back = TTableDef_::CreateFromXML(WriteTable(table, doc), nullptr, {});
        ASSERT_EQ(back->Count(), 1);
        EXPECT_EQ(back->GetColumn(0)->Size, size);
    }

    // Column A offers two restrictions, of which the first is used. The column without a type is
    // not made, the lower-case columndef is accepted, and the unknown element Other does not
    // become a column.
    const std::unique_ptr<TTableDef_> table = ReadTable(
        "<TableDef Name=\"t\" Geometry=\"1\">"
        "<ColumnDef Name=\"A\" Type=\"3\" Precision=\"4\" Size=\"0\">"
        "<ValuesDef><ValueDef Precision=\"0\" Type=\"3\" Scale=\"0\"><Value dtv=\"3\" Value=\"5\"/></ValueDef></ValuesDef>"
        "<IntervalsDef><IntervalDef/></IntervalsDef></ColumnDef>"
        "<ColumnDef Name=\"NoType\" Precision=\"4\" Size=\"0\"/>"
        "<columndef Name=\"B\" Type=\"129\" Precision=\"10\" Size=\"0\"><expressdef Expression=\"x\"/></columndef>"
        "<Other Name=\"C\"/></TableDef>");
    ASSERT_EQ(table->Count(), 2) << "the column without a type is dropped";
    EXPECT_EQ(table->GetColumn(0)->GetRestrictionKind(), 3) << "the values only";
    // The restriction takes its column type from the column that holds it, as ValuesDef does not
    // state one.
    EXPECT_EQ(table->GetColumn(0)->Restriction->ColumnType, 3);
    EXPECT_EQ(table->GetColumn(1)->GetRestrictionKind(), 4) << "names compared ignoring case";

    QDomDocument doc;
    TProjectDef_ def;
    // At the top level the rules differ from those inside a table: a column without a type stays,
    // though without its name, and a lower-case columndef is not taken.
    EXPECT_TRUE(def.LoadFromXML(Parse(doc, "<ProjectDef><ColumnDef Name=\"Free\" Precision=\"1\" Size=\"0\"/>"
                                           "<ColumnDef Name=\"Ok\" Type=\"3\" Precision=\"4\" Size=\"0\"/>"
                                           "<columndef Name=\"lower\" Type=\"3\" Precision=\"4\" Size=\"0\"/>"
                                           "</ProjectDef>"),
                                nullptr));
    ASSERT_EQ(def.Count(), 2) << "free columns stay, the definition's children are named exactly";
    EXPECT_TRUE(def.AsColumnDef(0)->Name.isEmpty()) << "nameless";
    EXPECT_EQ(def.AsColumnDef(1)->Name, "Ok");
}

TEST(ProjectDefXML, IntervalEndsAndTypedValues)
{
    TColumnIntervalsDef_ list(2);
    list.CaseSensitive = true;
    // -32768 is the smallest 16-bit value, so a reader that goes through a narrower or unsigned
    // type would lose it.
    AddAllowedInterval(list, 2, OleVariant::FromI2(-32768), OleVariant::FromI2(5));
    list.GetInterval(0)->LeftClosed = true;
    list.GetInterval(0)->LeftIsMin = true;
    QDomDocument doc;
    QDomElement root = doc.createElement("ColumnDef");
    doc.appendChild(root);
    list.SaveToXML(root);
    // The path runs from ColumnDef through IntervalsDef and IntervalDef to LeftValue. The flags
    // belong to the end they describe, not to the interval.
    const QDomElement left = root.firstChildElement().firstChildElement().firstChildElement("LeftValue");
    EXPECT_FALSE(left.attribute("Closed").isEmpty());
    EXPECT_FALSE(left.attribute("Min").isEmpty());
    const std::unique_ptr<TColumnIntervalsDef_> back = TColumnIntervalsDef_::CreateFromXML(root.firstChildElement());
    ASSERT_EQ(back->Count(), 1);
    const TColumnIntervalDef_ *interval = back->GetInterval(0);
    EXPECT_TRUE(back->CaseSensitive);
    EXPECT_TRUE(interval->LeftClosed && interval->LeftIsMin);
    // The flags of the right end were not set, so they must not pick up those of the left one.
    EXPECT_FALSE(interval->RightClosed || interval->RightIsMax);
    EXPECT_EQ(interval->LeftValue, OleVariant::FromI2(-32768));
    EXPECT_EQ(interval->RightValue, OleVariant::FromI2(5));

    // Every scalar type the restrictions hold comes back in its own type.
    const OleVariant values[] = {
        OleVariant::FromI2(-7),        OleVariant::FromI4(-70000),      OleVariant::FromSingle(12.3f),
        OleVariant::FromDouble(0.1),   OleVariant::FromCurrencyValue(12.5), OleVariant::FromString("a b"),
        OleVariant::FromBool(true),    OleVariant::FromBool(false),     OleVariant::FromI1(-5),
        OleVariant::FromUI1(200),      OleVariant::FromUI2(60000),      OleVariant::FromUI4(4000000000u),
        OleVariant::FromI8(-9000000000000000000LL),
    };
    // The comparison covers the type as well as the value. 200, 60000 and 4000000000 exceed the
    // signed range of their size and would change if they were read as signed numbers.
    for (const OleVariant &v : values) {
        QDomDocument d;
        QDomElement parent = d.createElement("ValueDef");
        d.appendChild(parent);
        const QDomElement e = AppendTypedValueElement(parent, "Value", v);
        OleVariant read;
        ASSERT_TRUE(ReadTypedValueElement(e, read)) << v.DebugText().toStdString();
        EXPECT_EQ(read, v) << v.DebugText().toStdString();
    }
    QDomDocument bad;
    // The marker shows that a failed read leaves the output alone.
    OleVariant untouched = OleVariant::FromI4(1);
    // The cases are an unknown type, a type that is not a number, no type, 256 for a byte that
    // ends at 255, and a fraction for a 64-bit integer.
    for (const char *xml : {"<Value dtv=\"99\" Value=\"1\"/>", "<Value dtv=\"x\" Value=\"1\"/>", "<Value Value=\"1\"/>",
                            "<Value dtv=\"17\" Value=\"256\"/>", "<Value dtv=\"20\" Value=\"1.5\"/>"}) {
        EXPECT_FALSE(ReadTypedValueElement(Parse(bad, xml), untouched)) << xml;
        EXPECT_EQ(untouched, OleVariant::FromI4(1));
    }
}

TEST(ProjectDefXML, BadInputReadsAsDefaults)
{
    QDomDocument doc;
    TProjectDef_ def;
    // The root element is matched exactly: projectdef in lower case is refused and nothing is
    // added. A null element is refused as well.
    EXPECT_FALSE(def.LoadFromXML(Parse(doc, "<projectdef><TableDef Name=\"a\" Geometry=\"1\"/></projectdef>"),
                                 nullptr));
    EXPECT_EQ(def.Count(), 0);
    EXPECT_FALSE(def.LoadFromXML(QDomElement(), nullptr));

    // Two of these items become part of the definition: the table ok and the nameless database.
    // Tables without a name, with an empty name or with an unreadable geometry do not.
    EXPECT_TRUE(def.LoadFromXML(
        Parse(doc, "<ProjectDef>"
                   "<TableDef Geometry=\"1\"/>"
                   "<TableDef Name=\"\" Geometry=\"1\"/>"
                   "<TableDef Name=\"g\" Geometry=\"x\"/>"
                   "<TableDef Name=\"ok\" Geometry=\"3\" Type=\"x\" Color=\"red\" Symbol=\"\" DescrColorStyle=\"bad\""
                   " DescrStyle=\"?\" ViewColorByDef=\"no\" MinScale=\"-\" ShowBorder=\"\" UseBorderColor=\"0\""
                   " UndefinedItems=\"\" Snappable=\"false\"><Unknown/>text</TableDef>"
                   "<DetabaseDef UndefinedItems=\"0\"><tabledef Name=\"low\" Geometry=\"2\"/>"
                   "<TableDef Name=\"\" Geometry=\"2\"/></DetabaseDef>"
                   "<Whatever/>"
                   "</ProjectDef>"),
        nullptr));
    ASSERT_EQ(def.Count(), 2);
    const TTableDef_ *ok = def.AsTableDef(0);
    ASSERT_NE(ok, nullptr);
    // Type is not a number here, so the table counts as named rather than numbered.
    EXPECT_FALSE(ok->NameIsNumber);
    EXPECT_EQ(ok->Color, 0);
    // Unreadable attributes fall back to their own defaults, which are not all zero:
    // DescrColorStyle gives 1 while Color and DescrStyle give 0.
    EXPECT_EQ(ok->DescrColorStyle, 1);
    EXPECT_EQ(ok->DescrStyle, 0);
    EXPECT_EQ(ok->ViewColorByDef, 0);
    // Two rules for flags meet here. Snappable is false only for the text 0, so even the word
    // false reads as true, while ShowBorder and UseBorderColor go by whether the text is empty.
    EXPECT_TRUE(ok->Snappable) << "only \"0\" reads not snappable";
    EXPECT_FALSE(ok->ShowBorder);
    EXPECT_TRUE(ok->UseBorderColor) << "any non-empty text is true";
    EXPECT_FALSE(ok->UndefinedItems);
    // The attribute is missing, so the path is built from the program folder at run time and
    // cannot be a fixed text in the test.
    EXPECT_EQ(ok->DescrStyleLib, ProgramFolder() + QStringLiteral("/STANDARD.TTS"));
    const TDatabaseDef_ *db = def.AsDatabaseDef(1);
    ASSERT_NE(db, nullptr);
    // A database may lack a name, while a table without one is not made.
    EXPECT_TRUE(db->Name.isEmpty());
    EXPECT_TRUE(db->UndefinedItems) << "\"0\" is a non-empty text";
    // Inside a database the lower-case tabledef is accepted, and the table with the empty name is
    // left out.
    ASSERT_EQ(db->Count(), 1);
    EXPECT_EQ(db->GetTable(0)->GetName(), "low");

    // Items are appended to those the definition holds.
    EXPECT_TRUE(def.LoadFromXML(Parse(doc, "<ProjectDef><DetabaseDef Name=\"b.mdb\"/></ProjectDef>"), nullptr));
    // The two items from the previous load stay and the new database becomes item 2.
    EXPECT_EQ(def.Count(), 3);
    EXPECT_FALSE(def.AsDatabaseDef(2)->UndefinedItems) << "false when the attribute is absent";

    // A value or interval that does not read is kept with what it read.
    const std::unique_ptr<TColumnValuesDef_> values = TColumnValuesDef_::CreateFromXML(
        Parse(doc, "<ValuesDef CaseSensitive=\"\"><ValueDef Type=\"3\"><Value dtv=\"77\" Value=\"1\"/></ValueDef>"
                   "<valuedef Type=\"x\" Precision=\"4\"/></ValuesDef>"));
    EXPECT_FALSE(values->CaseSensitive);
    // Both values stay in the list although neither reads whole: the first keeps its type with an
    // empty value, the second its precision.
    ASSERT_EQ(values->Count(), 2);
    EXPECT_EQ(values->GetValue(0)->Type, 3);
    EXPECT_TRUE(values->GetValue(0)->Value.IsEmpty());
    EXPECT_EQ(values->GetValue(1)->Precision, 4);
    TColumnIntervalDef_ interval;
    // The left end declares an integer but holds x. Reading stops there and reports failure,
    // although the right end by itself would be readable.
    EXPECT_FALSE(interval.LoadFromXML(Parse(doc, "<IntervalDef><LeftValue dtv=\"3\" Value=\"x\"/>"
                                                 "<RightValue dtv=\"3\" Value=\"5\"/></IntervalDef>")));
    EXPECT_TRUE(interval.RightValue.IsEmpty()) << "the right end is not read after a failed left one";
}

TEST(ProjectDefXML, LibraryFilesGoThroughSubstitutePaths)
{
    ComPtr<TSubstPathManager> paths(new TSubstPathManager);
    // Paths under this folder are written with the placeholder %Libs% in place of the folder.
    ASSERT_EQ(paths->registerPath(QStringLiteral("Libs"), QStringLiteral("/data/libs")), S_OK);
    TTableDef_ table(1, false, OleVariant::FromI4(1));
    // With the registered folder this becomes %Libs%/points.sli in the file.
    table.SymbolLibrary = QStringLiteral("/data/libs/points.sli");
    table.DescrStyleLib = QStringLiteral("/data/libs/labels.tts");
    // The border library is set now but not written for geometry 1. It appears once the geometry
    // is changed to an area below.
    table.BorderSymbolLbr = QStringLiteral("/data/libs/b.sli");
    QDomDocument doc;
    QDomElement e = WriteTable(table, doc, paths.get());
    EXPECT_EQ(e.attribute("SymbolLibrary"), "%Libs%/points.sli");
    EXPECT_EQ(e.attribute("DescrStyleLib"), "%Libs%/labels.tts");
    // An area table's border library is a file like the others.
    table.Geometry = 3;
    QDomDocument areaDoc;
    const QDomElement area = WriteTable(table, areaDoc, paths.get());
    EXPECT_EQ(area.attribute("BorderSymbolLbr"), "%Libs%/b.sli");
    // The same name now stands for another folder. The file already written contains just the
    // placeholder, so reading it gives paths under /moved/libs.
    paths->registerPath(QStringLiteral("Libs"), QStringLiteral("/moved/libs"));
    const std::unique_ptr<TTableDef_> back = TTableDef_::CreateFromXML(area, paths.get(), QStringLiteral("/p/t.xml"));
    EXPECT_EQ(back->SymbolLibrary, "/moved/libs/points.sli");
    EXPECT_EQ(back->DescrStyleLib, "/moved/libs/labels.tts");
    EXPECT_EQ(back->BorderSymbolLbr, "/moved/libs/b.sli");
    // The base path handed to the reader is kept in the table.
    EXPECT_EQ(back->BasePath, "/p/t.xml");
    // "STDLIB" is neither stored nor expanded; a table that stores no border library has the definition's default,
    // one that stores an empty one keeps it.
    const struct {
        // For each input, Symbols is the expected symbol library and Border the expected border
        // library. The border keeps stdlib as spelled, and an empty text stays empty instead of
        // becoming the default.
        const char *Xml;
        const char *Symbols, *Border;
    } cases[] = {
        {"<TableDef Name=\"a\" Geometry=\"1\" SymbolLibrary=\"STDLIB\"/>", "STDLIB", "STDLIB"},
        {"<TableDef Name=\"a\" Geometry=\"1\" Text=\"1\" SymbolLibrary=\"%Libs%/s.tts\"/>", "/moved/libs/s.tts",
         "STDLIB"},
        {"<TableDef Name=\"a\" Geometry=\"3\"/>", "STDLIB", "STDLIB"},
        {"<TableDef Name=\"a\" Geometry=\"3\" BorderSymbolLbr=\"stdlib\"/>", "STDLIB", "stdlib"},
        {"<TableDef Name=\"a\" Geometry=\"6\" BorderSymbolLbr=\"\"/>", "STDLIB", ""},
    };
    for (const auto &c : cases) {
        // No base path is passed, so %Libs% has to be expanded by the path manager alone.
        const std::unique_ptr<TTableDef_> read = ReadTable(c.Xml, paths.get());
        EXPECT_EQ(read->SymbolLibrary, QLatin1String(c.Symbols)) << c.Xml;
        EXPECT_EQ(read->BorderSymbolLbr, QLatin1String(c.Border)) << c.Xml;
    }
}

// What the definition cannot read is kept: unknown attributes and elements at every level, a table without a name
// or with a bad geometry, a column without a type, with a bad precision or a size beyond a byte, a second
// restriction. Written back as read, each element named once in the notes; a second reading of what was written
// gives the same document.
TEST(ProjectDefXML, WhatCannotBeReadIsWrittenBackAndNamedOnce)
{
    const QString xml = QStringLiteral(
        "<ProjectDef Version=\"9\">"
        "<DetabaseDef Name=\"a.mdb\" Owner=\"x\">"
        "<TableDef Name=\"roads\" Geometry=\"2\" Future=\"1\">"
        "<ColumnDef Name=\"A\" Type=\"3\" Precision=\"4\" Size=\"0\" Unit=\"m\">"
        "<ValuesDef><ValueDef Precision=\"0\" Type=\"3\" Scale=\"0\"><Value dtv=\"3\" Value=\"5\"/></ValueDef></ValuesDef>"
        "<IntervalsDef><IntervalDef/></IntervalsDef></ColumnDef>"
        "<ColumnDef Name=\"NoType\" Precision=\"4\" Size=\"0\"/>"
        "<ColumnDef Name=\"BadPrec\" Type=\"3\" Precision=\"abc\" Size=\"0\"/>"
        "<ColumnDef Name=\"Wide\" Type=\"5\" Precision=\"2\" Size=\"300\"/>"
        "<Style Kind=\"new\"><Part/></Style>"
        "</TableDef>"
        "<TableDef Geometry=\"1\"/>"
        "</DetabaseDef>"
        "<TableDef Name=\"g\" Geometry=\"abc\"/>"
        "<Whatever Name=\"w\">text</Whatever>"
        "</ProjectDef>");
    QDomDocument doc;
    TProjectDef_ def;
    ASSERT_TRUE(def.LoadFromXML(Parse(doc, xml), nullptr));
    // Only the database becomes an item. The table with the bad geometry and the unknown element
    // are kept as unread content and do not shift the indexes of the items.
    ASSERT_EQ(def.Count(), 1);
    const TTableDef_ *roads = def.AsDatabaseDef(0)->GetTable(0);
    ASSERT_EQ(roads->Count(), 1) << "the columns that do not read are kept, not made";
    // Kind 3 is the list of values; the IntervalsDef after it is the second restriction and goes
    // to the unread content.
    EXPECT_EQ(roads->GetColumn(0)->GetRestrictionKind(), 3);
    // There is one note per owner, outermost first. Attributes are named plainly and elements in
    // angle brackets with their name where they have one; a column is identified through its
    // table, as in roads.A.
    EXPECT_EQ(def.UnreadNotes,
              (QStringList{"ProjectDef: Version, <TableDef g>, <Whatever w>",
                           "DetabaseDef a.mdb: Owner, <TableDef>",
                           "TableDef roads: Future, <ColumnDef NoType>, <ColumnDef BadPrec>, <ColumnDef Wide>, <Style>",
                           "ColumnDef roads.A: Unit, <IntervalsDef>"}));

    QDomDocument first;
    const QDomElement written = WriteDefinition(def, first);
    // An indent of -1 adds no line breaks or spaces, so the texts below can be found as continuous
    // pieces.
    const QString text = first.toString(-1);
    for (const char *kept : {"Version=\"9\"", "Owner=\"x\"", "Future=\"1\"", "Unit=\"m\"", "<IntervalsDef>",
                             "Name=\"NoType\"", "Precision=\"abc\"", "Size=\"300\"", "<Style Kind=\"new\">", "<Part/>",
                             "<TableDef Geometry=\"1\"/>", "Geometry=\"abc\"", "<Whatever Name=\"w\">text</Whatever>"})
        EXPECT_TRUE(text.contains(QLatin1String(kept))) << kept << "\n" << text.toStdString();

    // The editor's copies keep it too.
    TTableDef_ copy;
    copy.Assign(*roads);
    EXPECT_EQ(copy.Unread.Names(), roads->Unread.Names());

    // The second pass reads what the first one wrote. Equal documents show that kept content is
    // neither lost nor doubled when it passes through again.
    TProjectDef_ again;
    ASSERT_TRUE(again.LoadFromXML(written, nullptr));
    QDomDocument second;
    EXPECT_EQ(CanonicalXml(WriteDefinition(again, second)), CanonicalXml(written));
}

TEST(ProjectDefXML, ARestrictionThatDoesNotReadWholeIsKeptAsReadAndNamed)
{
    // Each restriction below holds something this version cannot read or does not know: it is not the column's
    // restriction, it is written back as read and named once. A readable restriction after it is kept as well.
    const char *const unreadable[] = {
        "<ValuesDef><ValueDef Type=\"2\"><Value dtv=\"2\" Value=\"99999\"/></ValueDef></ValuesDef>",
        "<ValuesDef><ValueDef Type=\"3\"><Value dtv=\"3\" Value=\"5\"/></ValueDef>"
        "<ValueDef Type=\"3\"><Value dtv=\"3\" Value=\"abc\"/></ValueDef></ValuesDef>",
        "<ValuesDef><ValueDef Type=\"x\"><Value dtv=\"3\" Value=\"5\"/></ValueDef></ValuesDef>",
        "<ValuesDef><ValueDef Type=\"131\" Scale=\"300\"><Value dtv=\"3\" Value=\"5\"/></ValueDef></ValuesDef>",
        "<ValuesDef><ValueDef Type=\"3\"/></ValuesDef>",
        "<ValuesDef><ValueDef Type=\"3\"><Value dtv=\"3\" Value=\"5\"/><Value dtv=\"3\" Value=\"6\"/></ValueDef>"
        "</ValuesDef>",
        "<ValuesDef><ValueDef Type=\"3\" Unit=\"m\"><Value dtv=\"3\" Value=\"5\"/></ValueDef></ValuesDef>",
        "<ValuesDef Sorted=\"1\"><ValueDef Type=\"3\"><Value dtv=\"3\" Value=\"5\"/></ValueDef></ValuesDef>",
        "<ValuesDef><ValueDef Type=\"3\"><Value dtv=\"3\" Value=\"5\"/></ValueDef><Note>n</Note></ValuesDef>",
        "<IntervalsDef><IntervalDef Type=\"3\"><LeftValue dtv=\"3\" Value=\"1\"/></IntervalDef></IntervalsDef>",
        "<IntervalsDef><IntervalDef Type=\"3\"><LeftValue dtv=\"3\" Value=\"1\"/>"
        "<RightValue dtv=\"3\" Value=\"z\"/></IntervalDef></IntervalsDef>",
        "<ExpressDef Expression=\"[A] &gt; 1\" Language=\"sql\"/>",
        "<ExpressDef Expression=\"[A] &gt; 1\"><Part/></ExpressDef>",
    };
    // This one reads without trouble by itself, which makes it possible to see whether it gets
    // used in place of the unreadable one before it.
    const QString readable = QStringLiteral("<ExpressDef Expression=\"[B]\"/>");
    // The inputs fail for different reasons: 99999 does not fit a 16-bit value, a scale of 300
    // does not fit a byte, a value or interval end is missing or doubled, or an unknown attribute
    // or element is present. One bad item makes the whole restriction unread, even beside a good
    // one.
    for (const char *restriction : unreadable) {
        SCOPED_TRACE(restriction);
        const QString xml = QStringLiteral("<ProjectDef><TableDef Name=\"t\" Geometry=\"1\">"
                                           "<ColumnDef Name=\"A\" Type=\"3\" Precision=\"4\" Size=\"0\">%1%2</ColumnDef>"
                                           "</TableDef></ProjectDef>")
                                .arg(QLatin1String(restriction), readable);
        QDomDocument doc;
        TProjectDef_ def;
        ASSERT_TRUE(def.LoadFromXML(Parse(doc, xml), nullptr));
        ASSERT_EQ(def.Count(), 1);
        const TColumnDef_ *column = def.AsTableDef(0)->GetColumn(0);
        ASSERT_TRUE(column);
        // Kind 1 means no restriction. The readable expression behind must not step in, as the
        // column would then be checked by a rule that was second in the file.
        EXPECT_EQ(column->GetRestrictionKind(), 1) << "no restriction in use";
        QDomDocument own;
        // The expected note needs the tag of the current case, so the restriction is parsed alone
        // in its own document. For an ExpressDef case the note names that tag twice.
        const QString tag = Parse(own, QLatin1String(restriction)).tagName();
        EXPECT_EQ(def.UnreadNotes, QStringList{QStringLiteral("ColumnDef t.A: <%1>, <ExpressDef>").arg(tag)});

        // Written back as read, and read again the same way.
        QDomDocument first;
        const QDomElement written = WriteDefinition(def, first);
        // From ProjectDef the first child is the table and its first child the column.
        const QDomElement columnElement = written.firstChildElement().firstChildElement();
        // The order of the kept elements matters: the unreadable restriction has to come out first
        // and the readable one last, or the next reading would choose between them differently.
        EXPECT_EQ(CanonicalXml(columnElement.firstChildElement()), CanonicalXml(QString::fromLatin1(restriction)));
        EXPECT_EQ(CanonicalXml(columnElement.lastChildElement()), CanonicalXml(readable));
        TProjectDef_ again;
        ASSERT_TRUE(again.LoadFromXML(written, nullptr));
        QDomDocument second;
        EXPECT_EQ(CanonicalXml(WriteDefinition(again, second)), CanonicalXml(written));
    }

    // What this version writes reads whole, items named in any case included.
    TTableDef_ table(1, false, OleVariant::FromI4(1));
    auto values = std::make_unique<TColumnValuesDef_>(131);
    values->CaseSensitive = true;
    for (double v : {2.5, 3.75}) {
        AddAllowedValue(*values, OleVariant::FromDouble(v), 131, 10);
        // The scale is set on the value just appended, before the list is moved into the column.
        // 255 is the largest value a byte holds, in contrast to the 300 refused above.
        values->GetValue(values->Count() - 1)->Scale = 255;
    }
    std::unique_ptr<TColumnDef_> valued = MakeColumn(QStringLiteral("V"), 131, 10, 2);
    valued->Restriction = std::move(values);
    table.Append(std::move(valued));
    auto intervals = std::make_unique<TColumnIntervalsDef_>(3);
    AddAllowedInterval(*intervals, 3, OleVariant::FromI4(1), OleVariant::FromI4(9));
    AddAllowedInterval(*intervals, 3, OleVariant::FromI4(20), OleVariant::FromI4(30));
    // Left and right flags are set differently, and only on the first interval, so that a written
    // flag cannot be mistaken for an unread attribute on either end.
    intervals->GetInterval(0)->LeftIsMin = true;
    intervals->GetInterval(0)->RightClosed = true;
    std::unique_ptr<TColumnDef_> ranged = MakeColumn(QStringLiteral("R"), 3, 4);
    ranged->Restriction = std::move(intervals);
    table.Append(std::move(ranged));
    auto expression = std::make_unique<TColumnExpressionDef_>(3);
    expression->Expression = QStringLiteral("[R] > 1");
    std::unique_ptr<TColumnDef_> checked = MakeColumn(QStringLiteral("E"), 3, 4);
    checked->Restriction = std::move(expression);
    table.Append(std::move(checked));
    QDomDocument doc;
    QDomElement tableElement = WriteTable(table, doc);
    // The path goes from the table through its first column and the ValuesDef to the first
    // ValueDef. Renaming it to lower case must not make the list count as unread.
    tableElement.firstChildElement().firstChildElement().firstChildElement().setTagName(QStringLiteral("valuedef"));
    const std::unique_ptr<TTableDef_> back = TTableDef_::CreateFromXML(tableElement, nullptr, {});
    ASSERT_EQ(back->Count(), 3);
    // Kinds 3, 2 and 4 are values, intervals and expression, in the order in which the columns
    // were appended.
    EXPECT_EQ(back->GetColumn(0)->GetRestrictionKind(), 3);
    EXPECT_EQ(back->GetColumn(1)->GetRestrictionKind(), 2);
    EXPECT_EQ(back->GetColumn(2)->GetRestrictionKind(), 4);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(back->GetColumn(i)->Unread.IsEmpty()) << i;
}

TEST(ProjectDefXML, WholeDefinitionRoundTrip)
{
    TProjectDef_ def;
    FillFullDefinition(def);
    QDomDocument first;
    const QDomElement written = WriteDefinition(def, first);
    // The element is spelled DetabaseDef in the file format. The reader expects the same spelling,
    // so it must not be changed on one side.
    EXPECT_EQ(written.firstChildElement().tagName(), "DetabaseDef");

    TProjectDef_ back;
    ASSERT_TRUE(back.LoadFromXML(written, nullptr));
    ASSERT_EQ(back.Count(), def.Count());
    QDomDocument second;
    // Comparing documents covers the attributes that are written. The checks that follow look at
    // the restored objects, since a loss common to both passes would leave the documents equal.
    EXPECT_EQ(CanonicalXml(WriteDefinition(back, second)), CanonicalXml(written));
    const TTableDef_ *roads = back.AsDatabaseDef(0)->GetTable(0);
    EXPECT_EQ(roads->GetName(), "L0012");
    ASSERT_EQ(roads->Count(), 4);
    // Column 2 is Width. LeftIsMin shows as Min in place of the stored 0, 12.5 appears with two
    // decimals, and the round bracket marks the open right end.
    EXPECT_EQ(roads->GetColumn(2)->Restriction->GetDisplayText(nullptr), "<Min..12.50)");
    // A value far below the stored left end 0 is valid because the interval has no lower bound.
    EXPECT_TRUE(roads->GetColumn(2)->Restriction->IsValidValue(OleVariant::FromDouble(-999.99)));
    EXPECT_TRUE(roads->GetColumn(1)->Restriction->CheckValue(OleVariant::FromString("road")));
    // Differs from the allowed road in one capital letter, so it is refused only if CaseSensitive
    // was restored.
    EXPECT_FALSE(roads->GetColumn(1)->Restriction->CheckValue(OleVariant::FromString("Road")));
    // The free column was added last and must still be the last item after reading.
    EXPECT_EQ(back.AsColumnDef(back.Count() - 1)->Name, "FREE");
}
