// Categories text import: the tool file's grammar, the definitions' keys, the mapping lists (filling, applying,
// sorting) and their XML file with its errors.
#include "project/uImportCatTxt.h"

#include "platform/uCodePage.h"

#include <QDomDocument>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Splits at LF and drops empty lines, as the file reader does, but keeps a line of blanks, which
// one of the tests needs.
QStringList Lines(const char *Text)
{
    QStringList lines;
    for (const QString &line : QString::fromUtf8(Text).split(QLatin1Char('\n')))
        if (!line.isEmpty())
            lines << line;
    return lines;
}

// "Category: name kind table | name kind table ..." per category.
QString Describe(const TCategories_ &Categories)
{
    QStringList out;
    for (int c = 0; c < Categories.Count(); ++c) {
        const TSubcategories_ *cat = Categories.GetItem(c);
        QStringList subs;
        for (int s = 0; s < cat->Count(); ++s) {
            const TSubcategory_ *sub = cat->GetItem(s);
            // Kind is printed as its number: 0 for a point, 1 for a line and 3 for a text. A line
            // definition thus reads "Highway 1 L0001".
            subs << QStringLiteral("%1 %2 %3").arg(sub->Name).arg(sub->Kind).arg(sub->Table);
        }
        out << cat->Name + QStringLiteral(": ") + subs.join(QStringLiteral(" | "));
    }
    return out.join(QLatin1Char('\n'));
}

// Opened without the Text flag, so line breaks and odd bytes reach the disk unchanged. The file is
// closed when the function returns, before a test reads it.
void WriteFile(const QString &Name, const QByteArray &Data)
{
    QFile file(Name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(Data);
}

// An untabbed line opens a category only if a layer line follows it. "Not a category" and the last
// line therefore open none, and Path, which comes after the former, still belongs to Roads. Orphan
// has no category yet and is dropped; so are the line without a bar and Tree, whose keyword has a
// capital letter. The word of the layer line, in contrast, is accepted in either case.
const char *ToolFile = "\tOrphan | placesymbol; co=1\n"
                       "Roads\n"
                       "\tVRSTVA 5\n"
                       "\tHighway | mline; co=3; st=0; wt=2\n"
                       "\tLabel | text; co=3\n"
                       "Not a category\n"
                       "\tno bar mline\n"
                       "\tTree | Placesymbol; cn=TREE\n"
                       "\tPath | mline text; co=4; st=1; wt=0\n"
                       "Buildings\n"
                       "\tvrstva 6\n"
                       "\tHouse | placesymbol; CO=7; cn=HOUSE\n"
                       "\tMarker | point\n"
                       "\tName | text\n"
                       "\tWall | mline; co = 7 ; Cn=X; st=2; wt=1; wt=3\n"
                       "Trailing line\n";

} // namespace

TEST(ImportCatTxtTest, ToolFileGivesCategoriesWithNumberedTables)
{
    TCategories_ categories(nullptr);
    // Parsing replaces the content of the list: this entry must be gone afterwards, and the
    // numbering must start at 1.
    categories.Add(QStringLiteral("stale"));
    ParseCategoriesText(Lines(ToolFile), categories);
    // The digits count categories, not layers: the layers are 5 and 6, but the tables end in 0001
    // and 0002. The letter follows the kind: B for points, L for lines, T for texts. All
    // definitions of one kind in a category share a table, as Highway and Path do.
    EXPECT_EQ(Describe(categories).toStdString(),
              "Roads: Highway 1 L0001 | Label 3 T0001 | Path 1 L0001\n"
              "Buildings: House 0 B0002 | Marker 0 B0002 | Name 3 T0002 | Wall 1 L0002");

    const TSubcategory_ *road = categories.GetItem(0)->GetItem(0);
    EXPECT_EQ(road->ImportColor, QStringLiteral("3"));
    EXPECT_EQ(road->ImportStyle, QStringLiteral("0"));
    EXPECT_EQ(road->ImportWeight, QStringLiteral("2"));
    const TSubcategory_ *house = categories.GetItem(1)->GetItem(0);
    // The file has "CO=7" here and "co = 7 " for Wall: keys match in either case, and blanks
    // around key and value are dropped.
    EXPECT_EQ(house->ImportColor, QStringLiteral("7"));
    EXPECT_EQ(house->ImportCell, QStringLiteral("HOUSE"));
    const TSubcategory_ *wall = categories.GetItem(1)->GetItem(3);
    EXPECT_EQ(wall->ImportColor, QStringLiteral("7"));
    EXPECT_TRUE(wall->ImportCell.isEmpty()) << "a cell name in a line is ignored";
    EXPECT_EQ(wall->ImportWeight, QStringLiteral("3")) << "the last pair wins";
}

TEST(ImportCatTxtTest, ToolLineParsing)
{
    // A definition needs a name, a bar and a known keyword. Keywords are case-sensitive, unlike
    // the keys after them, so Cap fails. When both mline and text appear, the line wins. The last
    // case has a keyword and a colour but only blanks for a name, which is enough to refuse it.
    struct Case {
        const char *Line;
        bool Parsed;
        qint32 Kind;
        const char *Name;
    } cases[] = {
        {"Well | placesymbol", true, 0, "Well"},
        {"  Road  |  mline  ", true, 1, "Road"},
        {"Note|text", true, 3, "Note"},
        {"Spot | point", true, 0, "Spot"},
        {"Both | mline text", true, 1, "Both"},
        {"Cap | Placesymbol", false, 0, ""},
        {"Area | shape", false, 0, ""},
        {"no bar placesymbol", false, 0, ""},
        {"", false, 0, ""},
        {" | ", false, 0, ""},
        {"\t | mline; co=200", false, 0, ""},
    };
    for (const Case &c : cases) {
        // A new object for each case: a refused line must leave the kind at 0 and the name empty,
        // and a reused object could still hold the values of the case before.
        TSubcategory_ sub(nullptr);
        EXPECT_EQ(sub.ParseTextLine(QString::fromUtf8(c.Line)), c.Parsed) << c.Line;
        EXPECT_EQ(sub.Kind, c.Kind) << c.Line;
        EXPECT_EQ(sub.Name, QString::fromUtf8(c.Name)) << c.Line;
    }
}

TEST(ImportCatTxtTest, TextFileIsReadInTheCodePageWithoutEmptyLines)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("tools.txt"));
    // "Cesty" with a c-caron, a byte the code page leaves as is, CR LF and lone LF breaks, empty lines.
    WriteFile(name, ToCodePage(QStringLiteral("\u010cesty\r\n\r\n\tvrstva 1\n\tK\u0159\u00ed\u017e | point\r\n\n"),
                               1250));
    QStringList lines;
    QString error;
    // The code page is a setting outside this test, so the old value is kept and put back after
    // the read.
    const int saved = CurrentCodePage();
    SetCurrentCodePage(1250);
    ASSERT_TRUE(ReadCategoriesTextFile(name, lines, error)) << error.toStdString();
    SetCurrentCodePage(saved);
    // The leading tab must survive the reading, because the parser tells definitions and layer
    // lines from category names by it.
    EXPECT_EQ(lines, (QStringList{QStringLiteral("\u010cesty"), QStringLiteral("\tvrstva 1"),
                                  QStringLiteral("\tK\u0159\u00ed\u017e | point")}));

    // The list still holds the three lines of the first read, so the check after this one shows
    // that a failed read empties it.
    EXPECT_FALSE(ReadCategoriesTextFile(dir.filePath(QStringLiteral("missing.txt")), lines, error));
    EXPECT_TRUE(lines.isEmpty());
}

// A file that starts with the UTF-8 byte-order mark is read as UTF-8 whatever the code page, the mark dropped; the
// same bytes without the mark are read in the code page; a marked file that is no UTF-8 is refused naming the file.
TEST(ImportCatTxtTest, ByteOrderMarkedFileIsReadAsUtf8)
{
    QTemporaryDir dir;
    const QString utf8Text = QStringLiteral("Komunikace\r\n\tvrstva 1\n\tD\u00e1lnice \u010c\u0159 | mline; co=3\r\n");
    struct Case {
        const char *File;
        QByteArray Bytes;
        bool Read;
        QStringList Lines;
    };
    const QByteArray bom("\xEF\xBB\xBF", 3);
    // In the third case a-acute is the two UTF-8 bytes C3 A1, which code page 1250 reads as two
    // letters, hence four characters for a word of three. A file with nothing but the mark is a
    // valid empty file. In the last case E1 would have to be followed by continuation bytes in
    // UTF-8, but a plain "l" comes next, so the read fails rather than falling back to the code
    // page.
    const QList<Case> cases = {
        {"bom.txt", bom + utf8Text.toUtf8(), true,
         {QStringLiteral("Komunikace"), QStringLiteral("\tvrstva 1"),
          QStringLiteral("\tD\u00e1lnice \u010c\u0159 | mline; co=3")}},
        {"nobom.txt", ToCodePage(utf8Text, 1250), true,
         {QStringLiteral("Komunikace"), QStringLiteral("\tvrstva 1"),
          QStringLiteral("\tD\u00e1lnice \u010c\u0159 | mline; co=3")}},
        // UTF-8 bytes without the mark stay in the code page, as before.
        {"utf8nobom.txt", QStringLiteral("D\u00e1l").toUtf8(), true, {QStringLiteral("D\u0102\u02c7l")}},
        {"onlybom.txt", bom, true, {}},
        {"badbom.txt", bom + QByteArray("D\xe1lnice\r\n"), false, {}},
    };
    const int saved = CurrentCodePage();
    SetCurrentCodePage(1250);
    for (const Case &c : cases) {
        const QString name = dir.filePath(QString::fromLatin1(c.File));
        WriteFile(name, c.Bytes);
        // Both are new for each case, so no lines or message can carry over from the case before.
        QStringList lines;
        QString error;
        EXPECT_EQ(ReadCategoriesTextFile(name, lines, error), c.Read) << c.File;
        EXPECT_EQ(lines, c.Lines) << c.File;
        if (!c.Read)
            EXPECT_TRUE(error.contains(name)) << error.toStdString();
    }
    SetCurrentCodePage(saved);
}

// Control characters (but the tab) cannot stand in the project file the categories are saved in: the import
// drops them, so that the saved project opens again.
TEST(ImportCatTxtTest, ControlCharactersOfTheTextFileDoNotReachTheProjectFile)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("tools.txt"));
    // An array rather than a pointer, so that sizeof counts past the zero byte inside "Ro\0ad".
    // The escapes end where intended because the letters after them are not digits of their base:
    // "t" after \x0f and "a" after \0.
    static const char text[] = "Ces\x0fty\x01\r\n\tvrstva 1\n\tRo\0ad | mline; co=3\x1b\n";
    // The length is passed because QByteArray would otherwise stop at the embedded zero.
    // Subtracting 1 leaves out the terminator of the literal.
    WriteFile(name, QByteArray(text, sizeof text - 1));
    QStringList lines;
    QString error;
    ASSERT_TRUE(ReadCategoriesTextFile(name, lines, error)) << error.toStdString();
    EXPECT_EQ(lines, (QStringList{QStringLiteral("Cesty"), QStringLiteral("\tvrstva 1"),
                                  QStringLiteral("\tRoad | mline; co=3")}));
    TCategories_ categories(nullptr);
    ParseCategoriesText(lines, categories);
    // XML 1.0 allows no control characters except tab, CR and LF. Writing the categories out and
    // parsing the text again would therefore fail if one had come through the import.
    QDomDocument doc;
    QDomElement root = doc.createElement(QStringLiteral("Project"));
    doc.appendChild(root);
    categories.SaveToXML(root);
    QDomDocument back;
    // Depending on the Qt release, setContent returns a bool or a result object that converts only
    // explicitly; the cast suits both.
    EXPECT_TRUE(bool(back.setContent(doc.toByteArray())));
}

// The project file drops a category or subcategory without a name at the next open (with a category, all its
// subcategories): the import makes none, so that what it adds is what the saved project gives back. A line of
// blanks before a layer line is skipped and the current category stays.
TEST(ImportCatTxtTest, UnnamedCategoriesAndSubcategoriesAreNotImported)
{
    TCategories_ categories(nullptr);
    // The blank line stands where a category name would, right before a layer line. Taken as a
    // category it would have no name and would swallow Path. Since it is skipped, Path joins Roads
    // and its table stays L0001.
    ParseCategoriesText(Lines("Roads\n\tvrstva 1\n\t | mline; co=200; st=7\n\tHighway | mline\n"
                              "   \n\tvrstva 2\n\tPath | mline\n\t  | placesymbol; cn=X\n"),
                        categories);
    const QString imported = Describe(categories);
    EXPECT_EQ(imported.toStdString(), "Roads: Highway 1 L0001 | Path 1 L0001");

    QDomDocument doc;
    QDomElement root = doc.createElement(QStringLiteral("Project"));
    doc.appendChild(root);
    categories.SaveToXML(root);
    TCategories_ back(nullptr);
    // SaveToXML adds a Categories element under the node it is given, while LoadFromXML expects
    // that element itself, so it is looked up first.
    ASSERT_TRUE(back.LoadFromXML(root.firstChildElement(QStringLiteral("Categories"))));
    // Names, kinds and tables must all come back, which would not hold if the import had made an
    // unnamed entry that loading drops.
    EXPECT_EQ(Describe(back), imported);
}

TEST(ImportCatTxtTest, ColorIndexes)
{
    // Red goes into the low byte and blue into the third, so 255 is red and 16711680, which is
    // 0xFF0000, is blue.
    auto rgb = [](int R, int G, int B) { return TColor(R | G << 8 | B << 16); };
    // Text that is no number and numbers outside the palette give black, as do 0 and 255. In most
    // other cases a full channel loses 15 for each block of 16 indexes: 16 and 24 have 255 - 15 =
    // 240, 32 has 225, and 247, in block 15, has 255 - 225 = 30. The greys of 9 and 254 stand
    // apart from this.
    struct Case {
        const char *Index;
        TColor Color;
    } cases[] = {
        {"3", 255},         {"1", 16711680},          {"0", 0},
        {"255", 0},         {"300", 0},               {"-4", 0},
        {"red", 0},         {"", 0},                  {"9", rgb(192, 192, 192)},
        {"254", rgb(192, 192, 192)}, {"6", rgb(255, 127, 0)}, {"16", rgb(240, 240, 240)},
        {"24", rgb(240, 240, 240)},  {"23", rgb(0, 240, 240)}, {"32", rgb(225, 225, 225)},
        {"246", rgb(30, 52, 0)},     {"247", rgb(0, 30, 30)},  {"253", rgb(30, 0, 30)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ColorIndexToRGB(QString::fromUtf8(c.Index)), c.Color) << c.Index;
}

TEST(ImportCatTxtTest, SortsByNumbersAndSurviveKeysThatAreNoNumbers)
{
    const auto ids = [](const TColorRecs_ &List) {
        QStringList list;
        for (int i = 0; i < List.Count(); ++i)
            list << List.GetItem(i)->ID;
        return list;
    };
    TColorRecs_ colors;
    // Sorted as text these would come out as 10, 100, 9, so the expected order shows that the keys
    // are compared as numbers.
    for (const char *id : {"10", "9", "100"})
        colors.AddID(QString::fromUtf8(id));
    colors.Sort();
    EXPECT_EQ(ids(colors), QStringList({"9", "10", "100"}));

    TPointRecs_ points;
    // Compared by character code, "C" would come before "b"; the expected A, b, C needs a
    // comparison that ignores case.
    for (const char *id : {"b", "A", "C"})
        points.AddID(QString::fromUtf8(id));
    points.Sort();
    EXPECT_EQ(points.GetItem(0)->ID + points.GetItem(1)->ID + points.GetItem(2)->ID, QStringLiteral("AbC"));

    TLineRecs_ lines;
    // Style decides first and width breaks the tie, both as numbers: 2/5 goes before 2/10, though
    // as text "10" is less than "5".
    for (auto [s, w] : {std::pair{"3", "1"}, {"2", "10"}, {"2", "5"}})
        lines.AddStyle(QString::fromUtf8(s), QString::fromUtf8(w));
    lines.Sort();
    QStringList keys;
    for (int i = 0; i < lines.Count(); ++i)
        keys << lines.GetItem(i)->Style + QLatin1Char('/') + lines.GetItem(i)->Width;
    EXPECT_EQ(keys.join(QLatin1Char(',')), QStringLiteral("2/5,2/10,3/1"));

    // A key that is no number compares as -1 both ways: the rows keep some order, none is lost.
    TColorRec_ x, nine;
    x.ID = QStringLiteral("x");
    nine.ID = QStringLiteral("9");
    // Here each record counts as less than the other, which is no strict weak ordering. std::sort
    // demands one of its comparison, so keep this in mind when changing how the lists are sorted.
    EXPECT_EQ(CompareColorRecs(x, nine), -1);
    EXPECT_EQ(CompareColorRecs(nine, x), -1);
    TLineRec_ a, b;
    // With equal styles the result depends on the widths, of which "z" is no number.
    a.Style = b.Style = QStringLiteral("2");
    a.Width = QStringLiteral("z");
    b.Width = QStringLiteral("5");
    EXPECT_EQ(CompareLineRecs(a, b), -1);
    EXPECT_EQ(CompareLineRecs(b, a), -1);
    TColorRecs_ mixed;
    for (const char *id : {"10", "x", "9", "", "100", "B", "3", "y", "7"})
        mixed.AddID(QString::fromUtf8(id));
    mixed.Sort();
    QStringList sorted = ids(mixed);
    // The order of such a mixed list is not fixed by the test. Sorting the IDs as text first makes
    // the comparison ask only whether all nine are still there.
    sorted.sort();
    EXPECT_EQ(sorted, QStringList({"", "10", "100", "3", "7", "9", "B", "x", "y"}));
}

TEST(ImportCatTxtTest, ListsAreFilledOncePerKeyAndAppliedByKind)
{
    TCategories_ categories(nullptr);
    // The layer line has no number here and still opens the category. A and B share colour index
    // 3, C and E have no colour, and B and E share style 1 with width 2, so each list meets a
    // repeated or an empty key.
    ParseCategoriesText(Lines("Cat\n\tvrstva\n"
                              "\tA | placesymbol; co=3\n"
                              "\tB | mline; CO=3; st=1; wt=2\n"
                              "\tC | text\n"
                              "\tD | placesymbol; co=5; cn=Well\n"
                              "\tE | mline; st=1; wt=2\n"),
                        categories);
    TColorRecs_ colors;
    TPointRecs_ points;
    TLineRecs_ lines;
    colors.FillFromCategories(categories);
    points.FillFromCategories(categories);
    lines.FillFromCategories(categories);
    ASSERT_EQ(colors.Count(), 3); // "3", "", "5"
    // Only point definitions count: A brings the empty key and D brings Well. The text C has no
    // cell either but adds nothing.
    ASSERT_EQ(points.Count(), 2); // "", "Well"
    ASSERT_EQ(lines.Count(), 1);  // (1, 2)
    // A new row starts with the palette colour of its index, which for 3 is 255.
    EXPECT_EQ(colors.GetItem(colors.IndexOfID(QStringLiteral("3")))->Color, TColor(255));

    // The rows are changed directly, as a user would do in the dialog, and only then applied to
    // the definitions, which look up their row by key.
    colors.GetItem(colors.IndexOfID(QStringLiteral("3")))->Color = 0x123456;
    TPointRec_ *empty = points.GetItem(points.IndexOfID(QString()));
    empty->Symbol = 41;
    empty->SymbolLibrary = QStringLiteral("/libs/a.msl");
    TLineRec_ *line = lines.GetItem(lines.IndexOfStyle(QStringLiteral("1"), QStringLiteral("2")));
    line->Symbol = 7;
    colors.ApplyToCategories(categories);
    points.ApplyToCategories(categories);
    lines.ApplyToCategories(categories);

    TSubcategories_ *cat = categories.GetItem(0);
    EXPECT_EQ(cat->GetItem(0)->Color, TColor(0x123456));
    EXPECT_EQ(cat->GetItem(1)->Color, TColor(0x123456)) << "one row for one index";
    EXPECT_EQ(cat->GetItem(0)->Symbol, 41) << "a point without a cell takes the empty row";
    EXPECT_EQ(cat->GetItem(0)->SymbolLibrary, QStringLiteral("/libs/a.msl"));
    // C has the same empty cell name as A, so only its kind keeps it from taking symbol 41.
    EXPECT_EQ(cat->GetItem(2)->Symbol, 0) << "a text never takes a point row";
    EXPECT_EQ(cat->GetItem(1)->Symbol, 7);
    EXPECT_EQ(cat->GetItem(4)->Symbol, 7);
    // Just the symbol of the line row was changed, so the library applied with it is the default
    // one.
    EXPECT_EQ(cat->GetItem(4)->SymbolLibrary, STDLIB_NAME);
}

// Holds one row in each of the three mapping lists, with values that differ from the defaults, so
// that a lost or overwritten row shows. State turns all three into one string, which lets a test
// compare everything at once before and after a load.
class ImportMappingsTest : public testing::Test {
protected:
    QTemporaryDir Dir;
    TColorRecs_ Colors;
    TLineRecs_ LineRecs;
    TPointRecs_ Points;

    void SetUp() override
    {
        // AddID returns the index of the row for the key, which can go straight to GetItem.
        Colors.GetItem(Colors.AddID(QStringLiteral("3")))->Color = 255;
        LineRecs.GetItem(LineRecs.AddStyle(QStringLiteral("0"), QStringLiteral("2")))->Symbol = 12;
        TPointRec_ *p = Points.GetItem(Points.AddID(QStringLiteral("TREE")));
        // A negative symbol number, to check that the sign survives being saved and loaded.
        p->Symbol = -5;
        p->SymbolLibrary = QStringLiteral("/libs/t.msl");
    }
    QString Path(const char *Name) const { return Dir.filePath(QString::fromUtf8(Name)); }
    QString State() const { return StateOf(Colors, LineRecs, Points); }
    // Static and given its lists, so that a test can also describe lists other than the fixture's.
    // The fixture's own rows read "C 3=255; L 0/2=12 STDLIB; P TREE=-5 /libs/t.msl".
    static QString StateOf(const TColorRecs_ &Colors, const TLineRecs_ &LineRecs, const TPointRecs_ &Points)
    {
        QStringList out;
        for (int i = 0; i < Colors.Count(); ++i)
            out << QStringLiteral("C %1=%2").arg(Colors.GetItem(i)->ID).arg(Colors.GetItem(i)->Color);
        for (int i = 0; i < LineRecs.Count(); ++i)
            out << QStringLiteral("L %1/%2=%3 %4")
                       .arg(LineRecs.GetItem(i)->Style, LineRecs.GetItem(i)->Width)
                       .arg(LineRecs.GetItem(i)->Symbol)
                       .arg(LineRecs.GetItem(i)->SymbolLibrary);
        for (int i = 0; i < Points.Count(); ++i)
            out << QStringLiteral("P %1=%2 %3")
                       .arg(Points.GetItem(i)->ID)
                       .arg(Points.GetItem(i)->Symbol)
                       .arg(Points.GetItem(i)->SymbolLibrary);
        return out.join(QStringLiteral("; "));
    }
};

TEST_F(ImportMappingsTest, SavedFileHoldsTheThreeListsInOrderAndMergesBack)
{
    const QString name = Path("map.xml");
    QString error;
    ASSERT_TRUE(SaveImportMappings(name, Colors, LineRecs, Points, error)) << error.toStdString();
    // The file is first read as plain XML, without the loader, so that a change of element names
    // or order made alike in saving and loading would still be noticed.
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QDomDocument doc;
    ASSERT_TRUE(bool(doc.setContent(file.readAll())));
    QDomElement root = doc.documentElement();
    EXPECT_EQ(root.tagName(), QStringLiteral("Items"));
    QStringList children;
    for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        children << e.tagName();
    EXPECT_EQ(children, (QStringList{"Colors", "Lines", "Points"}));
    const QDomElement point = root.firstChildElement(QStringLiteral("Points")).firstChildElement();
    EXPECT_EQ(point.tagName(), QStringLiteral("Point"));
    EXPECT_EQ(point.attribute(QStringLiteral("Symbol")), QStringLiteral("-5"));

    // Loaded into lists of another file: known keys take the values, unknown ones become rows.
    TColorRecs_ colors;
    // Left empty, so the line row 0/2 has to be created by the load.
    TLineRecs_ lines;
    TPointRecs_ points;
    colors.AddID(QStringLiteral("3"));
    // Matches TREE of the file in spite of the case: the row takes the symbol and library but
    // keeps its own spelling. WELL is not in the file and stays at the defaults.
    points.AddID(QStringLiteral("tree"));
    points.AddID(QStringLiteral("WELL"));
    ASSERT_TRUE(LoadImportMappings(name, colors, lines, points, error)) << error.toStdString();
    EXPECT_EQ(StateOf(colors, lines, points).toStdString(), "C 3=255; L 0/2=12 STDLIB; P tree=-5 /libs/t.msl; P WELL=0 STDLIB");
}

TEST_F(ImportMappingsTest, BadFilesChangeNothing)
{
    const QString before = State();
    // The break comes only on the second line, after a complete row that would set colour 3 to 9.
    // The unchanged state therefore shows that no row is applied before the whole file has parsed.
    WriteFile(Path("broken.xml"), "<Items><Colors><Color Color=\"9\" ID=\"3\"/></Colors>\n<Points>");
    // Well-formed XML with another root counts as loaded: there is nothing in it to merge, and
    // that is no error.
    WriteFile(Path("other.xml"), "<Project><Layer Color=\"1\"/></Project>");
    WriteFile(Path("odd.xml"), "<Items><Colors><Color Color=\"red\" ID=\"3\"/><Color ID=\"4\"/></Colors>"
                               "<Points><Point ID=\"TREE\" Symbol=\"x\"/></Points></Items>");
    struct Case {
        const char *File;
        bool Loaded;
        const char *ErrorHas;
    } cases[] = {
        {"missing.xml", false, "missing.xml"},
        {"broken.xml", false, "line: "},
        {"other.xml", true, ""},
    };
    for (const Case &c : cases) {
        QString error;
        EXPECT_EQ(LoadImportMappings(Path(c.File), Colors, LineRecs, Points, error), c.Loaded) << c.File;
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.ErrorHas))) << error.toStdString();
        // All cases load into the same lists, so the state is compared after each file and not
        // just once at the end.
        EXPECT_EQ(State(), before) << c.File;
    }
    // A colour that does not convert and a symbol that does not convert skip their rows; a missing colour is -1.
    QString error;
    ASSERT_TRUE(LoadImportMappings(Path("odd.xml"), Colors, LineRecs, Points, error));
    // Colour 3 keeps 255 because "red" does not convert, and TREE keeps -5 because "x" does not.
    // Index 4 becomes a new row whose -1, held in an unsigned 32-bit colour, prints as 4294967295.
    EXPECT_EQ(State().toStdString(), "C 3=255; C 4=4294967295; L 0/2=12 STDLIB; P TREE=-5 /libs/t.msl");

    // Saving does not create missing folders: it fails, and the message names the file.
    EXPECT_FALSE(SaveImportMappings(Path("no/such/folder/map.xml"), Colors, LineRecs, Points, error));
    EXPECT_TRUE(error.contains(QStringLiteral("map.xml")));
}
