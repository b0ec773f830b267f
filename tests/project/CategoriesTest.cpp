// Categories of new objects: reading malformed elements, the section's round trip with its paths, the table
// display names, the lookups and copying.
#include "ProjectTestSupport.h"
#include "support/XmlCompare.h"

#include "project/uCategories.h"
#include "projectdef/uLegacyColorCode.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

// A host whose application has a project with a template and whose kernel knows the project folder.
struct TCategoriesHost : TTestProjectHost {
    TMRProject_ ProjectObject;
    TMRProject_ *GetProject() override { return &ProjectObject; }
    TCategoriesHost()
    {
        // Lets a path in a file start with %_ProjectFolder%, so "%_ProjectFolder%/roads.gdb"
        // stands for "/home/u/maps/roads.gdb".
        KernelObject->substPathManager()->registerPath(QStringLiteral("_ProjectFolder"),
                                                       QStringLiteral("/home/u/maps"));
    }
};

QDomElement ParseRoot(QDomDocument &Doc, const QString &Xml)
{
    // EXPECT instead of ASSERT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(bool(Doc.setContent(Xml))) << Xml.toStdString();
    return Doc.documentElement();
}

// "Categories" written by the list, as text.
QString SavedText(const TCategories_ &Categories)
{
    QDomDocument doc;
    // SaveToXML adds the "Categories" element below the element it is given, so a root is made for
    // it. Expected texts therefore need the same Project root.
    QDomElement root = doc.createElement(QStringLiteral("Project"));
    doc.appendChild(root);
    Categories.SaveToXML(root);
    return CanonicalXml(doc);
}

class CategoriesTest : public ProjectTest {
protected:
    // Declared before Categories, which is given its address; members are destroyed in reverse
    // order, so the host outlives the list.
    TCategoriesHost Host;
    TCategories_ Categories{&Host};

    // Reads one subcategory element inside one category.
    TSubcategory_ *ReadOne(const QString &SubcategoryXml)
    {
        QDomDocument doc;
        const QDomElement root = ParseRoot(
            doc, QStringLiteral("<Categories><Category Name=\"C\">%1</Category></Categories>").arg(SubcategoryXml));
        // Reading appends, so the list is emptied first. This also ends the life of a subcategory
        // returned by an earlier call.
        Categories.Clear();
        EXPECT_TRUE(Categories.LoadFromXML(root));
        // An element dropped while reading gives nullptr, which the caller has to check.
        if (Categories.Count() != 1 || Categories.GetItem(0)->Count() != 1)
            return nullptr;
        return Categories.GetItem(0)->GetItem(0);
    }
};

} // namespace

TEST_F(CategoriesTest, MalformedAttributesKeepTheNewValues)
{
    // The first case keeps the low 16 bits of the shortcut: 70000 - 65536 = 4464. Texts that are
    // no whole number, such as "abc" or "1.5", leave a field at the value of a new subcategory.
    struct TCase {
        const char *Xml;
        std::function<void(const TSubcategory_ &)> Check;
    } cases[] = {
        {R"(<Subcategory Name="a" ShortCut="70000"/>)", [](auto &s) { EXPECT_EQ(s.ShortCut, 4464); }},
        {R"(<Subcategory Name="a" Code="abc" Color="abc" Kind="x" Symbol="1.5"/>)",
         [](auto &s) {
             EXPECT_EQ(s.Code, -1);
             EXPECT_EQ(s.Color, 0u);
             EXPECT_EQ(s.Kind, 0);
             EXPECT_EQ(s.Symbol, 0);
         }},
        {R"(<Subcategory Name="a" Code="12" Color="-2147483633" Kind="1" Symbol="7"/>)",
         [](auto &s) {
             EXPECT_EQ(s.Code, 12);
             // -2147483633 is -2147483648 + 15, which as an unsigned 32-bit value is 0x8000000F.
             EXPECT_EQ(s.Color, 0x8000000Fu); // a system colour keeps its negative value
             EXPECT_EQ(s.Kind, 1);
             EXPECT_EQ(s.Symbol, 7);
         }},
        {R"(<Subcategory Name="a" SoloLine="true" Nemirel="1"/>)",
         [](auto &s) {
             // "true" does not count as set, while "1" does. The attribute was present all the
             // same, so it is remembered as stored and separate from its value.
             EXPECT_FALSE(s.SoloLine);
             EXPECT_TRUE(s.SoloLineStored);
             EXPECT_TRUE(s.Nemirel);
             EXPECT_TRUE(s.NemirelStored);
         }},
        {R"(<Subcategory Name="a"/>)",
         [](auto &s) {
             EXPECT_EQ(s.SymbolLibrary, QStringLiteral("STDLIB")); // no library: the standard one
             EXPECT_TRUE(s.Database.isEmpty());
             EXPECT_FALSE(s.SoloLine || s.SoloLineStored || s.Nemirel || s.NemirelStored);
             EXPECT_EQ(s.Code, -1);
         }},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Xml);
        TSubcategory_ *s = ReadOne(QString::fromUtf8(c.Xml));
        // Stops the test before the null pointer would be used below.
        ASSERT_NE(s, nullptr);
        c.Check(*s);
    }
}

TEST_F(CategoriesTest, ElementsWithoutNameOrInOtherCaseAreDroppedAndReadingAppends)
{
    // Element names are matched with their case, so "category" and "subcategory" are passed over.
    // A category without a name is dropped together with its contents, which is why "orphan"
    // appears nowhere.
    QDomDocument doc;
    const QDomElement root = ParseRoot(doc, QStringLiteral(R"(<Categories>
        <Category Name="Roads">
            <Subcategory Name="Highway" Kind="1"/>
            <Subcategory Kind="1"/>
            <Subcategory Name="" Kind="1"/>
            <subcategory Name="lower" Kind="1"/>
        </Category>
        <Category><Subcategory Name="orphan"/></Category>
        <category Name="lower"/>
        <Category Name="Empty"/>
        <Other Name="x"/>
    </Categories>)"));
    ASSERT_TRUE(Categories.LoadFromXML(root));
    ASSERT_EQ(Categories.Count(), 2);
    EXPECT_EQ(Categories.GetItem(0)->Name, QStringLiteral("Roads"));
    ASSERT_EQ(Categories.GetItem(0)->Count(), 1);
    EXPECT_EQ(Categories.GetItem(0)->GetItem(0)->Name, QStringLiteral("Highway"));
    EXPECT_EQ(Categories.GetItem(0)->GetItem(0)->Owner, Categories.GetItem(0));
    // A category without subcategories is kept.
    EXPECT_EQ(Categories.GetItem(1)->Name, QStringLiteral("Empty"));
    EXPECT_EQ(Categories.GetItem(1)->Count(), 0);
    EXPECT_THROW(Categories.SaveToXML(QDomElement()), Exception); // nowhere to write: not a silent success

    ASSERT_TRUE(Categories.LoadFromXML(root));
    // The second read adds the same two categories again, without merging equal names, so index 2
    // is Roads once more.
    EXPECT_EQ(Categories.Count(), 4);
    EXPECT_EQ(Categories.GetItem(2)->Name, QStringLiteral("Roads"));
}

TEST_F(CategoriesTest, SectionSurvivesWriteAndReadWithItsPaths)
{
    QTemporaryDir templateDir;
    ASSERT_TRUE(templateDir.isValid());
    const QString library = templateDir.filePath(QStringLiteral("own.sli"));
    // Opening for writing creates the empty file, and the temporary QFile closes it at the end of
    // the statement.
    QFile(library).open(QIODevice::WriteOnly);
    // The folder of this path is what counts for the library; the template file itself is not
    // created.
    Host.ProjectObject.Template = templateDir.filePath(QStringLiteral("base.xml"));

    // The three subcategories cover the ways the line options can occur: Highway has both, Well
    // neither and Label just Nemirel. Writing must give back the same set, so an absent option may
    // not turn into "0".
    const QString fixture = QStringLiteral(
        R"(<Project><Categories>)"
        R"(<Category Name="Roads">)"
        R"(<Subcategory Code="5" Color="255" Kind="1" Name="Highway" ShortCut="16456" Symbol="3" SymbolLibrary="STDLIB" Table="12" Database="%_ProjectFolder%/roads.gdb" SoloLine="1" Nemirel="0"/>)"
        R"(<Subcategory Code="-1" Color="-2147483633" Kind="0" Name="Well" ShortCut="0" Symbol="0" SymbolLibrary="STDLIB" Table="B0007"/>)"
        R"(</Category>)"
        R"(<Category Name="Texts"><Subcategory Code="9" Color="0" Kind="3" Name="Label" ShortCut="0" Symbol="1" SymbolLibrary="/opt/lib/std.sli" Table="" Nemirel="1"/></Category>)"
        R"(</Categories></Project>)");
    QDomDocument doc;
    ParseRoot(doc, fixture);
    ASSERT_TRUE(Categories.LoadFromXML(doc.elementsByTagName(QStringLiteral("Categories")).item(0).toElement()));
    const TSubcategory_ *highway = Categories.GetItem(0)->GetItem(0);
    // The folder name is expanded in memory. The comparison with the fixture below then shows that
    // writing folds the path back to %_ProjectFolder%.
    EXPECT_EQ(highway->Database, QStringLiteral("/home/u/maps/roads.gdb"));
    EXPECT_TRUE(highway->SoloLine);
    EXPECT_EQ(highway->ShortCut, 16456);
    EXPECT_EQ(SavedText(Categories), CanonicalXml(fixture));

    // A library beside the template is read against it.
    ReadOne(QStringLiteral(R"(<Subcategory Name="a" SymbolLibrary="own.sli"/>)"));
    // ReadOne cleared the list, so highway must not be used after it.
    EXPECT_EQ(Categories.GetItem(0)->GetItem(0)->SymbolLibrary, library);
}

TEST_F(CategoriesTest, NewSubcategoriesDefineBothLineOptions)
{
    const int c = Categories.Add(QStringLiteral("New"));
    // A subcategory made in code writes SoloLine="0" and Nemirel="0", whereas one read without
    // these attributes writes neither.
    Categories.GetItem(c)->AddSubcategory(2, QStringLiteral("Park"), QStringLiteral("P0001"));
    EXPECT_EQ(SavedText(Categories),
              CanonicalXml(QStringLiteral(R"(<Project><Categories><Category Name="New">)"
                             R"(<Subcategory Code="-1" Color="0" Kind="2" Name="Park" ShortCut="0" Symbol="0" SymbolLibrary="STDLIB" Table="P0001" SoloLine="0" Nemirel="0"/>)"
                             R"(</Category></Categories></Project>)")));
}

TEST_F(CategoriesTest, CopiesKeepEveryValueAndWhichLineOptionsAreDefined)
{
    TSubcategory_ *read = ReadOne(QStringLiteral(
        R"(<Subcategory Code="4" Color="16" Kind="1" Name="Fence" ShortCut="65" Symbol="2" SymbolLibrary="/l/a.sli" Table="L0004" Database="/d/x.gdb" SoloLine="1"/>)"));
    ASSERT_NE(read, nullptr);
    // ImportColor is the one field set here that a copy does not take over; it is checked to be
    // empty below.
    read->ImportColor = QStringLiteral("work");

    TCategories_ copy(&Host);
    copy.CopyFrom(Categories);
    // The second copy lands at index 1, where the checks below look.
    copy.CopyFrom(Categories); // appends
    ASSERT_EQ(copy.Count(), 2);
    const TSubcategory_ *c = copy.GetItem(1)->GetItem(0);
    // Owners have to point into the copy, since the originals are destroyed further down.
    EXPECT_EQ(c->Owner, copy.GetItem(1));
    EXPECT_EQ(copy.GetItem(1)->Owner, &copy);
    EXPECT_TRUE(c->ImportColor.isEmpty());
    EXPECT_TRUE(c->SoloLineStored);
    EXPECT_FALSE(c->NemirelStored);
    // Destroys the source, including the subcategory behind read. The text compared at the end
    // therefore comes from what the copy holds itself.
    Categories.Clear();
    Categories.CopyFrom(copy);
    // Copying back brought two equal categories, and one is removed to match the expected text.
    Categories.Delete(1);
    EXPECT_EQ(SavedText(Categories),
              CanonicalXml(QStringLiteral(R"(<Project><Categories><Category Name="C">)"
                             R"(<Subcategory Code="4" Color="16" Kind="1" Name="Fence" ShortCut="65" Symbol="2" SymbolLibrary="/l/a.sli" Table="L0004" Database="/d/x.gdb" SoloLine="1"/>)"
                             R"(</Category></Categories></Project>)")));
}

TEST_F(CategoriesTest, TableDisplayNamesAndNumberedTables)
{
    // Kinds 0 to 3 give the letters B, L, P and T, followed by the number filled to four digits:
    // kind 1 with "12" shows L0012, and longer numbers are shown in full. A text that is no 32-bit
    // number, such as "1a" or 99999999999, is shown as it stands.
    struct TCase {
        qint32 Kind;
        const char *Table;
        const char *Shown;
    } cases[] = {
        {0, "7", "B0007"},   {1, "12", "L0012"}, {2, "12345", "P12345"}, {3, "12", "T0012"},
        {0, "B0007", "B0007"}, {0, "-", "-"},    {0, "99999999999", "99999999999"}, {0, "", ""},
        {1, "1a", "1a"},
    };
    TSubcategories_ category(&Categories);
    for (const TCase &c : cases) {
        TSubcategory_ s(&category);
        s.Kind = c.Kind;
        s.Table = QString::fromUtf8(c.Table);
        EXPECT_EQ(s.GetTableDisplayName(), QString::fromUtf8(c.Shown)) << c.Kind << " " << c.Table;
    }
    // The opposite direction stores the lettered name itself. A kind outside 0 to 3, here 9, falls
    // back to the letter B.
    struct TNumber {
        qint32 Kind, Number;
        const char *Table;
    } numbers[] = {{1, 3, "L0003"}, {2, 12, "P0012"}, {3, 123456, "T123456"}, {0, 7, "B0007"}, {9, 1, "B0001"}};
    for (const TNumber &n : numbers) {
        TSubcategory_ s(&category);
        s.Kind = n.Kind;
        s.SetTableFromNumber(n.Number);
        EXPECT_EQ(s.Table, QString::fromUtf8(n.Table));
    }
}

TEST_F(CategoriesTest, LookupsTakeTheFirstMatchInOrder)
{
    QDomDocument doc;
    ASSERT_TRUE(Categories.LoadFromXML(ParseRoot(doc, QStringLiteral(R"(<Categories>
        <Category Name="Points"><Subcategory Name="P" Code="5" Kind="0" ShortCut="65" Table="7" Color="8" Symbol="3"/></Category>
        <Category Name="Lines">
            <Subcategory Name="L1" Code="5" Kind="1" ShortCut="65" Table="roads" Color="255" Symbol="3"/>
            <Subcategory Name="L2" Code="5" Kind="1" Table="Roads" Color="15" Symbol="3"/>
            <Subcategory Name="T" Code="6" Kind="3" Table="12" Color="255" Symbol="4"/>
        </Category>
    </Categories>)"))));
    // Turns a failed lookup into "none", so a null result can be compared like a name.
    auto name = [](const TSubcategory_ *s) { return s ? s->Name : QStringLiteral("none"); };

    // Kind -1 accepts every kind, so P wins as the first with code 5 although L1 and L2 carry it
    // too.
    EXPECT_EQ(name(Categories.FindSubcategoryByCode(5, -1)), QStringLiteral("P"));
    EXPECT_EQ(name(Categories.FindSubcategoryByCode(5, 1)), QStringLiteral("L1"));
    EXPECT_EQ(name(Categories.FindSubcategoryByCode(5, 2)), QStringLiteral("none"));
    // Starts with a null entry to show that matches are appended. The result 4 is the length of
    // the list: that entry plus P, L1 and L2.
    QList<TSubcategory_ *> found{nullptr};
    EXPECT_EQ(Categories.CollectSubcategoriesByCode(found, 5, -7), 4); // appends, kind negative = any
    EXPECT_EQ(name(found.at(3)), QStringLiteral("L2"));
    EXPECT_EQ(name(Categories.FindSubcategoryByShortCut(65)), QStringLiteral("P"));
    EXPECT_EQ(name(Categories.FindSubcategoryByShortCut(66)), QStringLiteral("none"));
    // Case is ignored but the whole name has to match, so "Line" is not found.
    EXPECT_EQ(Categories.IndexOfName(QStringLiteral("LINES")), 1);
    EXPECT_EQ(Categories.IndexOfName(QStringLiteral("Line")), -1);

    // ByDisplayName compares the shown name, so "B0007" finds the table stored as "7"; otherwise
    // the stored text is compared, ignoring case. NameOnly skips colour and symbol. By stored name
    // the colour must be equal: 8 does not find L2 with 15. By shown name equal legacy codes are
    // enough: 8 and 15 both give 1 after the shift by 3, while 16 gives 2.
    struct TCase {
        const char *Table;
        TColor Color;
        qint32 Symbol;
        bool ByDisplayName, NameOnly;
        const char *Found;
    } cases[] = {
        {"B0007", 0, 0, true, true, "P"},
        {"7", 0, 0, false, true, "P"},
        {"ROADS", 0, 0, false, true, "L1"},
        {"roads", 15, 3, false, false, "L2"},   // exact colour
        {"roads", 8, 3, false, false, "none"},
        {"b0007", 15, 3, true, false, "P"},     // 8 and 15 share their legacy code
        {"B0007", 16, 3, true, false, "none"},
        {"B0007", 8, 4, true, false, "none"},   // symbol differs
        {"T0012", 0, 4, true, false, "T"},      // texts: colour not compared
    };
    for (const TCase &c : cases)
        EXPECT_EQ(name(Categories.FindSubcategoryByTable(QString::fromUtf8(c.Table), c.Color, c.Symbol,
                                                         c.ByDisplayName, c.NameOnly)),
                  QString::fromUtf8(c.Found))
            << c.Table << " " << c.Color << " " << c.ByDisplayName << c.NameOnly;
}

TEST(LegacyColorCodes, FixedColoursAndFifteenBitValues)
{
    // Some colours have a fixed code from 0 to 15. The others keep five bits of each channel, with
    // red in the lowest byte of the colour but the highest bits of the code, and are negated:
    // 0xF8F8F8 gives 31 * 1024 + 31 * 32 + 31 = 32767, so -32767. When nothing is left, as for
    // 0x070707, the result is -1 and not 0, which is the code of 0xC0C0C0.
    struct TCase {
        TColor Color;
        qint32 Code;
    } cases[] = {
        {0x000000, 13}, {0xC0C0C0, 0},  {0x0000FF, 11}, {0xFFFFFF, 15}, {0x0080BF, 6},
        {0x000008, -1024},   // red 8 >> 3 = 1, shifted by 10
        {0x000800, -32},     // green
        {0x080000, -1},      // blue 8 >> 3 = 1, negated
        {0x070707, -1},      // nothing left after the shifts
        {0xF8F8F8, -32767},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(LegacyColorCode(c.Color), c.Code) << std::hex << c.Color;
}
