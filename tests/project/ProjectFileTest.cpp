// The project object and its file: open, both load stages, save, save as, close query, flags and identity.
#include "ProjectTestSupport.h"
#include "support/XmlCompare.h"

#include "colour/uColorLists.h"
#include "project/uViewPorts.h"
#include "project/uCategories.h"
#include "foundation/uDOMUtils.h"
#include "project/uExpressionList.h"
#include "project/uMRFileList.h"
#include "outside/uXMLRead.h"
#include "projectdef/uProjectDef.h"
#include "support/ModalScript.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <stdexcept>

namespace {

// A host with a standard environment, a project folder substitute and switches that make a writer or a stage-2
// step raise.
class TFileHost : public TTestProjectHost {
public:
    // The project receives a pointer to this member, so the host has to outlive the project. Its
    // main menu has a name of its own, stdMain, which lets a test see whether the standard menu or
    // the file's was read first.
    QDomDocument Std;
    QString Language = QStringLiteral("en");
    // Each switch breaks a different phase: this one throws from WriteProperties during a save,
    // RaiseInStage2 from RefreshCategories during LoadDataAndWindows, and RaiseInToolBars from
    // ReadToolBars during Open. They stay set until a test clears them.
    bool RaiseInWriter = false;
    bool RaiseInStage2 = false;
    bool RaiseInToolBars = false;
    // Both lists grow in the order of the calls and are not emptied by NewProject, so they show
    // what happened over a whole test and not just with the current project.
    QStringList Menus, Recent;

    TFileHost()
    {
        Std.setContent(QByteArrayLiteral("<Project><Commands><Command Name=\"std\"/></Commands>"
                                         "<MainMenu Name=\"stdMain\"/><PopupMenu Name=\"stdPopup\"/></Project>"));
    }
    QDomDocument *StandardDocument() override { return &Std; }
    // No language manager: the texts are the built-in ones.
    ComPtr<IMRLanguageManager> LanguageManager() override { return {}; }
    QString CurrentLanguageCode() override { return Language; }
    void PointProjectFolder(const QString &FileName, QString &Previous) override
    {
        // Registers the file's folder under the name that stored paths use as %_ProjectFolder%.
        // Previous is left as it was. The entry lives in the substitute path manager, not in the
        // project, so it stays in force when the project object is replaced.
        SubstPathManager()->registerPath(QStringLiteral("_ProjectFolder"), QFileInfo(FileName).absolutePath());
    }
    void AddRecentProject(const QString &FileName) override { Recent << FileName; }
    QStringList Errors;
    void ShowErrorMsg(const QString &, const QString &Text) override { Errors << Text; }
    QStringList Warnings;
    void ShowWarningMsg(const QString &, const QString &Text) override { Warnings << Text; }
    bool ReadMainMenu(const QDomElement &Element) override
    {
        Menus << Element.attribute(QStringLiteral("Name"));
        return true;
    }
    bool ReadToolBars(const QDomElement &) override
    {
        if (RaiseInToolBars)
            throw Exception(QStringLiteral("bad toolbar"));
        return true;
    }
    bool WriteProperties(QDomDocument &, QDomElement &) override
    {
        if (RaiseInWriter)
            throw Exception(QStringLiteral("writer broke"));
        // Nothing is added to the element here, yet the round trip test finds the file's own
        // Properties section in the saved file: the project carries that section over itself.
        return false;
    }
    void RefreshCategories() override
    {
        if (RaiseInStage2)
            throw Exception(QStringLiteral("reader broke"));
    }
};

// A file with every section, the file's own environment elements and an unknown root child.
const char *FullFile = R"(<Project Description="4162" Author="Eva" Created="abc" Updated="45000">
 <Images><Standard/><Image Name="own"/></Images>
 <Actions><Standard/><UserChanged><Action Name="a1" Flag="1"/></UserChanged></Actions>
 <Menu><MainMenu Name="fileMain"><Standard/><Item Name="m"/></MainMenu><PopupMenus><Standard/><PopupMenu Name="pp"/></PopupMenus></Menu>
 <Commands><Standard/><Command Name="own"/></Commands>
 <ToolBars><Standard/><ToolBar Name="tb"/></ToolBars>
 <DataTree><Source Path="x.shp" Kind="2"/></DataTree>
 <MapWindows><MapWindow Name="w1"><Legend/></MapWindow></MapWindows>
 <DBWindows><DBWindow Table="t"/></DBWindows>
 <Expressions1><Expression ID="1" Name="e1" Expression="A+1" Description=""/></Expressions1>
 <Expressions2/>
 <ColorTransfers><T a="1"/></ColorTransfers>
 <SymbolLibraryes><SymbolLibrary Name="s"/></SymbolLibraryes>
 <SymbolTransfers><T b="2"/></SymbolTransfers>
 <StyleLibraryes/>
 <StyleTransfers/>
 <Properties><Key Name="k"/></Properties>
 <UserToolBar><Button Name="b"/></UserToolBar>
 <ColorLists><ColorList Name="mine" Count="3" Kind="2" LeftColor="#102030" RightColor="#A0B0C0"><Item Position="5000" Kind="1" Color="#FF0000"/><Item Position="7000" Kind="2" LeftColor="#00FF00" RightColor="#0000FF"/></ColorList><ColorList Name="rgb" SaveColors="1" Count="2" Kind="1" MinR="10" Options="2"><Item Color="#010203"/><Item Color="#0A0B0C"/></ColorList><ColorList Name="hls" Count="0" Kind="3"><Ranges ID="H"><Item Min="0" Max="10"/><Item Min="350" Max="360"/></Ranges><Ranges ID="L" SingleValue="1"><Item Min="0.5" Max="0.5"/></Ranges><Ranges ID="S"><Item Min="0.25" Max="1"/></Ranges></ColorList></ColorLists>
 <ViewPorts><ViewPort Description="vp" CoordSys="1001" HMin="1" VMin="2" HSize="3" VSize="4" Scale="500" Angle="0"/></ViewPorts>
 <ProjectDef><DetabaseDef Name="roads.mdb" Description="Roads"><TableDef Name="L0012" Geometry="2" Type="1" Symbol="0" ViewColorByDef="0" ViewSymbolByDef="0" DescrColor="0" DescrStyle="1" DescrStyleLib="/styles/STANDARD.TTS"/></DetabaseDef></ProjectDef>
 <Extra keep="yes"><Child/></Extra>
</Project>)";

// The order in which a save writes the children of the root, whatever the order in the file that
// was read. All 24 are written even when the project has nothing for them: the full file has no
// KDGList, LinkedFiles, DefaultColorSymbol or Categories, but its saved copy does. Unknown
// children follow after these.
const QStringList SectionOrder = {
    "Images",          "Actions",        "Menu",           "Commands",   "ToolBars",   "DataTree",
    "MapWindows",      "DBWindows",      "DefaultColorSymbol", "Expressions1", "Expressions2", "KDGList",
    "ColorTransfers",  "SymbolLibraryes", "SymbolTransfers", "StyleLibraryes", "StyleTransfers", "Properties",
    "UserToolBar",     "ColorLists",     "ViewPorts",      "LinkedFiles", "ProjectDef", "Categories"};

// A file that cannot be opened gives the same empty result as an empty file. Two missing files
// would therefore compare equal, which is why the tests assert that a save succeeded before they
// compare its bytes.
QByteArray ReadAll(const QString &Path)
{
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Returns void because the ASSERT macros need it. A failed ASSERT here leaves only this helper,
// not the calling test. The file is closed, and so flushed, when f goes out of scope, so the
// caller can open it right away.
void WriteAll(const QString &Path, const QByteArray &Data)
{
    QFile f(Path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Data);
}

// Looks at direct children of the root only, and takes the first of that name. A missing section
// gives a null element, whose attributes read as empty, so it fails a comparison instead of
// crashing.
QDomElement FirstChild(const QDomDocument &Doc, const QString &Name)
{
    return Doc.documentElement().firstChildElement(Name);
}

QDomDocument Dom(const QByteArray &Data)
{
    QDomDocument doc;
    doc.setContent(Data);
    return doc;
}

// Lists elements in document order and keeps repeated names, so comparing the result with a list
// checks order, completeness and absence of duplicates at once. Comments and text between the
// elements are passed over.
QStringList RootChildren(const QDomDocument &Doc)
{
    QStringList names;
    for (QDomElement e = Doc.documentElement().firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        names << e.tagName();
    return names;
}

// Every test gets an empty temporary folder and an attached project that has opened nothing yet.
// Host comes before Project in the declarations because the project keeps working with the host it
// was attached to.
class ProjectFileTest : public ProjectTest {
protected:
    QTemporaryDir Dir;
    TFileHost Host;
    std::unique_ptr<TMRProject_> Project;

    void SetUp() override
    {
        ProjectTest::SetUp();
        ASSERT_TRUE(Dir.isValid());
        NewProject();
    }
    void TearDown() override
    {
        // WriteFault is static and would otherwise stay in force for the next test. The project is
        // then released by hand so that it is gone before the base class takes down its
        // surroundings.
        TMRProject_::WriteFault = nullptr;
        Project.reset();
        ProjectTest::TearDown();
    }
    void NewProject()
    {
        // The new project is constructed before the assignment destroys the old one, so both exist
        // for a moment. Pointers taken from the old project are invalid afterwards. The host and
        // everything it has recorded carry over to the new one.
        Project = std::make_unique<TMRProject_>();
        Project->AttachApplication(&Host);
    }
    QString Path(const QString &Name) const { return Dir.filePath(Name); }
    // Opens and loads both stages.
    bool OpenFull(const QString &File)
    {
        QString previous;
        // The folder has to be known before the file is read, since paths in the file may be
        // written relative to %_ProjectFolder%.
        Host.PointProjectFolder(File, previous);
        // The result is not used: Open also returns true for a file it has refused and replaced by
        // a new project. The second stage returns false in that case, so its result is the one
        // handed to the caller.
        Project->Open(File);
        return Project->LoadDataAndWindows();
    }
    // The full file with Part replaced by Lists and a section of its own (Before) ahead of the images, written as
    // Name and opened (both stages) into a new project.
    bool OpenFullWith(const QByteArray &Part, const QByteArray &Lists, const QByteArray &Before, const QString &Name)
    {
        QByteArray data(FullFile);
        // The replacement works on the raw text, so Part has to match the full file exactly, with
        // its attribute order, line break and indent. A Part that does not occur changes nothing
        // and raises no error here.
        data.replace(Part, Lists);
        // The full file has <Images> once, as its first section, so Before becomes the first child
        // of the root. An empty Before leaves the text as it is.
        data.replace("<Images>", Before + "<Images>");
        const QString file = Path(Name);
        WriteAll(file, data);
        NewProject();
        return OpenFull(file);
    }
};

} // namespace

// Each byte becomes two upper-case hex digits: A is 41 and b is 62, so "Ab" is stored as 4162. The
// attribute Description of the full file holds this form.
TEST(ProjectHexText, EncodesAndDecodes)
{
    EXPECT_EQ(TMRProject_::EncodeHexText("Ab"), "4162");
    EXPECT_EQ(TMRProject_::EncodeHexText(""), "");
    // Decoding goes pair by pair and ends at the first pair that is not two hex digits, keeping
    // what came before. So 4g62 gives nothing, 416 drops its half pair and gives A, and 41+2 and
    // 414 with a space also give A, although a lenient number parser might accept "+2" or "4 ".
    const struct {
        const char *Hex;
        const char *Text;
    } cases[] = {{"4162", "Ab"}, {"4g62", ""}, {"416", "A"}, {"", ""}, {"6162", "ab"}, {"41+2", "A"}, {"414 ", "A"}};
    for (const auto &c : cases)
        EXPECT_EQ(TMRProject_::DecodeHexText(c.Hex), QString::fromUtf8(c.Text)) << c.Hex;
    // Text the code page cannot hold goes as UTF-8 after a byte-order mark and comes back whole.
    const QString wide = QString::fromUtf8("Пётр ☃ 名前");
    const QString hex = TMRProject_::EncodeHexText(wide);
    EXPECT_TRUE(hex.startsWith("EFBBBF")) << hex.toStdString();
    EXPECT_EQ(TMRProject_::DecodeHexText(hex), wide);
}

// Opens the full file with both stages, adds two linked files, saves into a subfolder and compares
// section by section, then opens the copy with a new project. The subfolder matters: it changes
// the project folder between reading and writing.
TEST_F(ProjectFileTest, FullRoundTripKeepsEverySection)
{
    const QString file = Path("full.xml");
    WriteAll(file, FullFile);
    // A linked file in the project folder is stored through "_ProjectFolder".
    const QString linked = Path("linked.txt");
    WriteAll(linked, "x");
    ASSERT_TRUE(OpenFull(file));
    EXPECT_EQ(Project->FileName, file);
    EXPECT_TRUE(Project->Stage1Complete());
    EXPECT_EQ(Project->Description(), "Ab");
    EXPECT_EQ(Project->Author(), "Eva");
    // The file has Created="abc". Text that is no number reads as 0, and the save below writes
    // that 0 instead of the original text.
    EXPECT_EQ(Project->Created, 0);
    EXPECT_EQ(Project->Expressions1()->Count(), 1);
    EXPECT_EQ(Project->NamedViewPorts()->Count(), 1);
    // The file's colour lists follow the 17 built-in ones and are written back.
    ASSERT_EQ(Project->ColorLists()->Count(), 20);
    // The built-in lists take 0 to 16, so the file's first list is number 17, and its three lists
    // bring the count to 20. BuiltIn is what separates the two groups when saving: only lists
    // without it reach the file.
    EXPECT_EQ(Project->ColorLists()->GetItem(17)->Name(), "mine");
    EXPECT_FALSE(Project->ColorLists()->GetItem(17)->BuiltIn);
    // Standard menu first, then the file's.
    EXPECT_EQ(Host.Menus, QStringList({"stdMain", "fileMain"}));
    Project->LinkedFiles()->AddFile(linked);

    const QString out = Path("sub/copy.xml");
    QDir().mkpath(Path("sub"));
    const QString linked2 = Path("sub/l2.txt");
    WriteAll(linked2, "y");
    // The first linked file lies above the new project folder and this one inside it, so only this
    // one is expected to be stored through the substitute name.
    Project->LinkedFiles()->AddFile(linked2);
    Project->MarkChanged();
    ASSERT_TRUE(Project->SaveAs(out));
    EXPECT_FALSE(Project->Changed());
    EXPECT_EQ(Project->FileName, out);
    // Only the opening is recorded. Saving under a new name changes FileName but adds no entry to
    // the recent files.
    EXPECT_EQ(Host.Recent, QStringList{file});

    QDomDocument saved;
    ASSERT_TRUE(saved.setContent(ReadAll(out)));
    EXPECT_FALSE(ReadAll(out).startsWith("<?xml"));
    QStringList expected = SectionOrder;
    expected << "Extra";
    EXPECT_EQ(RootChildren(saved), expected);
    const QDomElement root = saved.documentElement();
    EXPECT_EQ(root.attribute("Created"), "0");
    EXPECT_EQ(root.attribute("Description"), "4162");
    EXPECT_EQ(root.attribute("Author"), "Eva");
    EXPECT_FALSE(root.hasAttribute("Template"));
    // A save replaces the 45000 from the file with today's day number, while Created above keeps
    // the value that was read.
    EXPECT_EQ(root.attribute("Updated").toInt(), TMRProject_::Today());

    QDomDocument original;
    ASSERT_TRUE(original.setContent(QByteArray(FullFile)));
    // Stand-in sections and the unknown child come back equal.
    for (const char *name : {"DataTree", "MapWindows", "DBWindows", "ProjectDef", "ColorLists", "ColorTransfers",
                             "SymbolLibraryes", "SymbolTransfers", "UserToolBar", "Properties", "Extra"})
        EXPECT_EQ(CanonicalXml(FirstChild(saved, name)), CanonicalXml(FirstChild(original, name))) << name;
    // The markers come first, the file's own elements after them.
    EXPECT_EQ(CanonicalXml(FirstChild(saved, "Images")), "<Images><Standard/><Image Name=\"own\"/></Images>");
    EXPECT_EQ(CanonicalXml(FirstChild(saved, "Commands")),
              "<Commands><Standard/><Command Name=\"own\"/></Commands>");
    // The main menu's own element is written without its Name, so the expected text is the
    // original with that attribute taken out. The items inside it have to be equal.
    EXPECT_EQ(CanonicalXml(FirstChild(saved, "Menu")),
              CanonicalXml(FirstChild(original, "Menu")).replace("<MainMenu Name=\"fileMain\">", "<MainMenu>"));
    EXPECT_TRUE(FirstChild(saved, "Actions").firstChildElement("UserChanged").firstChildElement("Action").attribute("Name") == "a1");
    // Linked files under the new folder are stored through the substitute name and read back as the same path.
    const QDomNodeList items = saved.elementsByTagName("LinkedFile");
    ASSERT_EQ(items.count(), 2);
    EXPECT_TRUE(items.item(1).toElement().attribute("FileName").startsWith("%_ProjectFolder%/")) << items.item(1).toElement().attribute("FileName").toStdString();

    // And back: the saved file opens to the same sections.
    NewProject();
    ASSERT_TRUE(OpenFull(out));
    ASSERT_EQ(Project->LinkedFiles()->Count(), 2);
    // With the folder now pointing at sub, %_ProjectFolder%/l2.txt gives sub/l2.txt. Had the path
    // been stored relative to the old folder, it would come back as sub/sub/l2.txt.
    EXPECT_EQ(Project->LinkedFiles()->GetItem(1)->FileName, linked2);
    EXPECT_EQ(Project->Description(), "Ab");
}

// The first save may differ in bytes from the hand-written input, as sections are reordered and
// absent ones added. So the bytes are compared between two successive saves, and the content with
// the input in canonical form. The last part repeats this with a project saved between its two
// load stages.
TEST_F(ProjectFileTest, AFileSavedAndOpenedAgainSavesTheSameBytesAndKeepsWhatNoReaderTakes)
{
    // The large sections (read from light trees) hold nested items; an unknown section holds what only a DOM keeps.
    QByteArray data(FullFile);
    data.replace("<DataTree><Source Path=\"x.shp\" Kind=\"2\"/></DataTree>",
                 "<DataTree Version=\"2\"><DataList><Entry Name=\"a\" Kind=\"2\"/><Entry Name=\"b\"/></DataList>"
                 "<DataItem Name=\"root\" Type=\"0\"><DataItem Name=\"a\" Type=\"2\"><Properties><P Value=\"x &amp; y\"/>"
                 "</Properties></DataItem></DataItem></DataTree>");
    data.replace("<MapWindows><MapWindow Name=\"w1\"><Legend/></MapWindow></MapWindows>",
                 "<MapWindows><MapWindow ID=\"1\"><Position Left=\"5\"/><MapLegend CurrentDock=\"3\"><MapLegendItem "
                 "Data=\"a\" Type=\"2\"><Entry><Shown>1</Shown></Entry></MapLegendItem></MapLegend></MapWindow>"
                 "<MapWindow ID=\"2\"/></MapWindows>");
    data.replace("<Extra keep=\"yes\"><Child/></Extra>",
                 "<Extra keep=\"yes\"><Child/></Extra>\n <Later a=\"1\"><!-- a note --><![CDATA[<raw> & more]]>"
                 "<?tool run?><Child>text</Child></Later>");
    const QString file = Path("light.xml");
    WriteAll(file, data);
    ASSERT_TRUE(OpenFull(file));
    // The document handed out after an open is the whole file's.
    EXPECT_EQ(CanonicalXml(Project->Document()), CanonicalXml(Dom(data)));
    const QString first = Path("first.xml"), second = Path("second.xml");
    ASSERT_TRUE(Project->SaveAs(first));
    NewProject();
    ASSERT_TRUE(OpenFull(first));
    ASSERT_TRUE(Project->SaveAs(second));
    EXPECT_EQ(ReadAll(second), ReadAll(first));
    const QDomDocument original = Dom(data), saved = Dom(ReadAll(second));
    for (const char *name : {"DataTree", "MapWindows", "Extra", "Later"})
        EXPECT_EQ(CanonicalXml(FirstChild(saved, name)), CanonicalXml(FirstChild(original, name))) << name;
    // Comments, CDATA and instructions of an unknown section are written back as they were.
    const QDomElement later = FirstChild(saved, "Later");
    // A comment, a CDATA section, an instruction and an element, in the order of the input. A
    // reader that kept only elements, or turned CDATA into plain text, would fail here or in the
    // lines below.
    ASSERT_EQ(later.childNodes().count(), 4);
    EXPECT_TRUE(later.childNodes().at(0).isComment());
    EXPECT_EQ(later.childNodes().at(1).toCDATASection().data(), "<raw> & more");
    EXPECT_EQ(later.childNodes().at(2).toProcessingInstruction().target(), "tool");
    // A save made before the data and windows were read still writes them as read, and every other section the
    // second stage reads (the lists are still empty in the model).
    NewProject();
    Project->Open(first);
    const QString early = Path("early.xml");
    // At this point only the first stage has run. The expression lists in memory are empty
    // although the file has entries, so a save built from memory alone would lose them; the loop
    // below checks that the file's sections are written instead.
    ASSERT_TRUE(Project->SaveAs(early));
    const QDomDocument earlyDoc = Dom(ReadAll(early)), firstDoc = Dom(ReadAll(first));
    for (const char *name : {"DataTree", "MapWindows", "DBWindows", "Expressions1", "Expressions2", "ViewPorts"})
        EXPECT_EQ(CanonicalXml(FirstChild(earlyDoc, name)), CanonicalXml(FirstChild(firstDoc, name))) << name;
    // The early save under another name must not use up what the second stage needs: the data
    // still loads from the project in hand and gives the one expression. Saving once more then
    // yields the bytes of the first save.
    ASSERT_TRUE(Project->LoadDataAndWindows());
    EXPECT_EQ(Project->Expressions1()->Count(), 1);
    const QString late = Path("late.xml");
    ASSERT_TRUE(Project->SaveAs(late));
    EXPECT_EQ(ReadAll(late), ReadAll(first));
}

// The expression lists as the file holds them: each item's four values, in the file's order, from the first list of
// each name in the file; then saved, opened and saved again to the same bytes.
TEST_F(ProjectFileTest, ExpressionListsReadAsTheFileHoldsThemAndSaveTheSameBytes)
{
    struct TCase {
        const char *Name;
        QByteArray Lists; // in place of the full file's two lists
        QStringList First, Second; // each item as "ID|Name|Expression|Description"
        QByteArray Before = {}; // a section of its own before all others
    };
    // The expected values show the defaults: a missing ID and one that is no number both read as
    // 0, and a missing Name, Expression or Description as empty text, so <Expression ID="x"
    // Name="c"/> becomes "0|c||". Only Expression elements count, and two lists of one name are
    // not merged. The first list is sought at any depth, as the last case shows.
    const TCase cases[] = {
        {"references, a missing ID and description",
         "<Expressions1><Expression ID=\"3\" Name=\"a\" Expression=\"[X] &lt; 2 &amp; &quot;q&quot;\" Description=\"d\"/>"
         "<Expression Name=\"b\" Expression=\"B\"/><Expression ID=\"x\" Name=\"c\"/></Expressions1>"
         "<Expressions2><Expression ID=\"7\" Name=\"z\" Expression=\"Z*2\" Description=\"zz\"/></Expressions2>",
         {"3|a|[X] < 2 & \"q\"|d", "0|b|B|", "0|c||"},
         {"7|z|Z*2|zz"}},
        {"comments, texts and elements that are no expression",
         "<Expressions1>\n  <!-- a note --> text <Other Name=\"o\"/><Expression ID=\"1\" Name=\"e\" Expression=\"E\">"
         "<Inner/></Expression></Expressions1><Expressions2></Expressions2>",
         {"1|e|E|"},
         {}},
        {"a line break and a tab in a value, CDATA around",
         "<Expressions1><Expression ID=\"2\" Name=\"n\" Expression=\"A&#10;B&#9;C\"/><![CDATA[raw]]></Expressions1>",
         {"2|n|A\nB\tC|"},
         {}},
        {"a second list of a name is not read",
         "<Expressions1><Expression ID=\"1\" Name=\"first\" Expression=\"F\"/></Expressions1>"
         "<Expressions1><Expression ID=\"2\" Name=\"second\" Expression=\"S\"/></Expressions1>"
         "<Expressions2><Expression ID=\"5\" Name=\"only\" Expression=\"O\"/></Expressions2><Expressions2/>",
         {"1|first|F|"},
         {"5|only|O|"}},
        {"a list inside another section earlier in the file is the file's first",
         "<Expressions1><Expression ID=\"9\" Name=\"outer\" Expression=\"O\"/></Expressions1>",
         {"4|inner|I|"},
         {},
         "<Earlier><Expressions1><Expression ID=\"4\" Name=\"inner\" Expression=\"I\"/></Expressions1></Earlier>"},
    };
    const auto items = [](const TExpressionList_ &List) {
        QStringList list;
        for (int i = 0; i < List.Count(); ++i) {
            const TExpressionItem_ *item = List.GetItem(i);
            // Name, Expression and Description go into one arg call, which replaces them in a
            // single pass. Chained calls would take a "%4" inside an expression for a placeholder.
            list << QStringLiteral("%1|%2|%3|%4").arg(item->ID).arg(item->Name, item->Expression, item->Description);
        }
        return list;
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(OpenFullWith("<Expressions1><Expression ID=\"1\" Name=\"e1\" Expression=\"A+1\" Description=\"\"/>"
                                 "</Expressions1>\n <Expressions2/>",
                                 c.Lists, c.Before, QStringLiteral("expressions.xml")));
        EXPECT_EQ(items(*Project->Expressions1()), c.First);
        EXPECT_EQ(items(*Project->Expressions2()), c.Second);
        const QString first = Path("expressions-first.xml"), second = Path("expressions-second.xml");
        ASSERT_TRUE(Project->SaveAs(first));
        NewProject();
        // An unknown section is written after the known ones. In the last case the project's own
        // list, which took over the inner entry, therefore comes first in this file, and the
        // second opening finds the same values as the first.
        ASSERT_TRUE(OpenFull(first));
        EXPECT_EQ(items(*Project->Expressions1()), c.First);
        EXPECT_EQ(items(*Project->Expressions2()), c.Second);
        ASSERT_TRUE(Project->SaveAs(second));
        EXPECT_EQ(ReadAll(second), ReadAll(first));
    }
}

// The categories, the named view ports and the linked files as the file holds them (awkward values, every element
// of a name in the file's order, parts the readers skip); each list written as its own writer writes it into a DOM,
// and saved, opened and saved again to the same bytes.
TEST_F(ProjectFileTest, CategoriesViewPortsAndLinkedFilesReadAsTheFileHoldsThemAndSaveTheSameBytes)
{
    struct TCase {
        const char *Name;
        // The full file has neither Categories nor LinkedFiles, so the cases put these lists in
        // the same place as the view ports and need no further replacement.
        QByteArray Lists; // in place of the full file's view ports
        QStringList Categories; // each category as "name:" and its subcategories' values
        QStringList ViewPorts; // each as "description|HMin|VMin|HSize|VSize|CoordSys|Scale|Angle"
        QStringList Files;
        QByteArray Before = {}; // a section of its own before all others
        // False where the file changes on its first save: a section of its own is written after the lists, so
        // that the lists it holds are read again after the project's own.
        bool Stable = true;
    };
    // Entries the readers skip are absent from the expected lists: a category, subcategory or
    // linked file with an empty name, and the view port with HMin="x" and no Angle. A subcategory
    // without attributes reads as Code -1 and library STDLIB, and Code="x" also gives -1. Element
    // names match regardless of case, as VIEWPORT shows. Numbers at the ends of the 32-bit range
    // have to come through unchanged.
    const TCase cases[] = {
        {"escapes, characters beyond ASCII and numbers at their limits",
         "<ViewPorts><ViewPort Description=\"\" HMin=\"-1E300\" VMin=\"999999999999999\" HSize=\"0.000001\" "
         "VSize=\"1E15\" CoordSys=\"-2147483648\" Scale=\"2147483647\" Angle=\"-0.5\"/>"
         "<ViewPort Description=\"&lt;v&gt; &amp; &quot;w&quot;&#9;\xC3\xA4\xE2\x82\xAC\" HMin=\"1\" VMin=\"2\" "
         "HSize=\"3\" VSize=\"4\" CoordSys=\"1001\" Scale=\"0\" Angle=\"0\"/>"
         "<ViewPort Description=\"not a number\" HMin=\"x\" VMin=\"2\" HSize=\"3\" VSize=\"4\" CoordSys=\"1\" "
         "Scale=\"1\"/></ViewPorts>"
         "<LinkedFiles><LinkedFile FileName=\"/nowhere/\xC3\xA4 &amp; &lt;b&gt;.txt\"/><LinkedFile FileName=\"\"/>"
         "</LinkedFiles>"
         "<Categories><Category Name=\"Wege &amp; &lt;Stege&gt; \xC3\x84\"><Subcategory Code=\"-2147483648\" "
         "Color=\"2147483647\" Kind=\"3\" Name=\"tab&#9;line&#10;end\" ShortCut=\"65535\" Symbol=\"-1\" "
         "SymbolLibrary=\"lib&amp;.sli\" Table=\"&quot;t&quot;\" Database=\"db.mdb\" SoloLine=\"1\" Nemirel=\"0\"/>"
         "<Subcategory Name=\"\" Code=\"1\"/><Subcategory Name=\"plain\"/></Category><Category Name=\"\"/>"
         "<Category Name=\"empty\"/></Categories>",
         {"Wege & <Stege> \xC3\x84:-2147483648,2147483647,3,tab\tline\nend,65535,-1,lib&.sli,\"t\",db.mdb,1/1,0/1;"
          "-1,0,0,plain,0,0,STDLIB,,,0/0,0/0",
          "empty:"},
         {"|-1E300|999999999999999|1E-6|1E15|-2147483648|2147483647|-0.5",
          "<v> & \"w\"\t\xC3\xA4\xE2\x82\xAC|1|2|3|4|1001|0|0"},
         {"/nowhere/\xC3\xA4 & <b>.txt"}},
        {"comments and texts in the lists, elements of other names",
         "<ViewPorts>\n  <!-- a note --> text <Other/><VIEWPORT Description=\"upper\" HMin=\"1\" VMin=\"2\" HSize=\"3\" "
         "VSize=\"4\" CoordSys=\"5\" Scale=\"6\" Angle=\"7\"/></ViewPorts>"
         "<Categories><!-- c --><Other Name=\"o\"/><Category Name=\"c\"><Subcategory Name=\"s\" Code=\"x\"/>"
         "</Category></Categories><LinkedFiles><Other FileName=\"/o\"/></LinkedFiles>",
         {"c:-1,0,0,s,0,0,STDLIB,,,0/0,0/0"},
         {"upper|1|2|3|4|5|6|7"},
         {}},
        {"lists inside another section earlier in the file: every view port and linked file, the first categories",
         "<ViewPorts><ViewPort Description=\"outer\" HMin=\"1\" VMin=\"2\" HSize=\"3\" VSize=\"4\" CoordSys=\"5\" "
         "Scale=\"6\" Angle=\"7\"/></ViewPorts><LinkedFiles><LinkedFile FileName=\"/outer\"/></LinkedFiles>"
         "<Categories><Category Name=\"outer\"/></Categories>",
         {"inner:"},
         {"inner|1|1|1|1|1|1|1", "outer|1|2|3|4|5|6|7"},
         {"/inner", "/outer"},
         "<Earlier><ViewPorts><ViewPort Description=\"inner\" HMin=\"1\" VMin=\"1\" HSize=\"1\" VSize=\"1\" "
         "CoordSys=\"1\" Scale=\"1\" Angle=\"1\"/></ViewPorts><LinkedFiles><LinkedFile FileName=\"/inner\"/>"
         "</LinkedFiles><Categories><Category Name=\"inner\"/></Categories></Earlier>",
         true},
    };
    // The lambdas capture this and look up Project when called, so after NewProject the same
    // lambda describes the new project.
    const auto categories = [this] {
        QStringList list;
        const TCategories_ *all = Project->Categories();
        for (int i = 0; i < all->Count(); ++i) {
            const TSubcategories_ *category = all->GetItem(i);
            QStringList items;
            for (int j = 0; j < category->Count(); ++j) {
                const TSubcategory_ *s = category->GetItem(j);
                // The last two pairs are value/stored, where stored tells whether the file had the
                // attribute. SoloLine="1" gives 1/1, Nemirel="0" gives 0/1 and an absent attribute
                // 0/0, so an explicit 0 stays distinct from none.
                items << QStringLiteral("%1,%2,%3,%4,%5,%6,%7,%8,%9")
                             .arg(s->Code)
                             .arg(qint32(s->Color))
                             .arg(s->Kind)
                             .arg(s->Name)
                             .arg(s->ShortCut)
                             .arg(s->Symbol)
                             .arg(s->SymbolLibrary, s->Table, s->Database) +
                             QStringLiteral(",%1/%2,%3/%4")
                                 .arg(int(s->SoloLine))
                                 .arg(int(s->SoloLineStored))
                                 .arg(int(s->Nemirel))
                                 .arg(int(s->NemirelStored));
            }
            list << category->Name + QLatin1Char(':') + items.join(QLatin1Char(';'));
        }
        return list;
    };
    const auto viewPorts = [this] {
        QStringList list;
        const TNamedViewPorts_ *all = Project->NamedViewPorts();
        for (int i = 0; i < all->Count(); ++i) {
            const TViewPort_ *v = all->GetItem(i);
            // FloatToStr puts the values into one short form, which need not be the file's
            // spelling: 0.000001 appears as 1E-6, while 999999999999999 keeps all its digits.
            list << QStringList{v->Description, FloatToStr(v->HMin), FloatToStr(v->VMin), FloatToStr(v->HSize),
                                FloatToStr(v->VSize), QString::number(v->CoordSys), QString::number(v->Scale),
                                FloatToStr(v->Angle)}
                        .join(QLatin1Char('|'));
        }
        return list;
    };
    const auto files = [this] {
        QStringList list;
        for (int i = 0; i < Project->LinkedFiles()->Count(); ++i)
            list << Project->LinkedFiles()->GetItem(i)->FileName;
        return list;
    };
    // Each list as its writer writes it into a DOM, in the file's form.
    const auto domBytes = [this](const std::function<void(QDomElement)> &Write, const QString &Name) {
        // Gives the list's own DOM writer a bare Project root and turns the resulting element into
        // text. The caller then looks for these bytes inside the saved file, so the file's writer
        // has to agree with the DOM writer down to indentation and escapes, not just in meaning.
        QDomDocument doc;
        QDomElement root = doc.createElement(QStringLiteral("Project"));
        doc.appendChild(root);
        Write(root);
        return XMLElementBytes(root.firstChildElement(Name), 1, QStringLiteral("Project"), 1);
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(OpenFullWith("<ViewPorts><ViewPort Description=\"vp\" CoordSys=\"1001\" HMin=\"1\" VMin=\"2\" "
                                 "HSize=\"3\" VSize=\"4\" Scale=\"500\" Angle=\"0\"/></ViewPorts>",
                                 c.Lists, c.Before, QStringLiteral("lists.xml")));
        EXPECT_EQ(categories(), c.Categories);
        EXPECT_EQ(viewPorts(), c.ViewPorts);
        EXPECT_EQ(files(), c.Files);
        const QString first = Path("lists-first.xml"), second = Path("lists-second.xml");
        // Saving comes right after the three comparisons, so the file is made from lists already
        // known to match the case.
        ASSERT_TRUE(Project->SaveAs(first));
        const QByteArray saved = ReadAll(first);
        EXPECT_TRUE(saved.contains(domBytes([this](QDomElement Root) { Project->Categories()->SaveToXML(Root); },
                                            QStringLiteral("Categories"))));
        EXPECT_TRUE(saved.contains(domBytes([this](QDomElement Root) { Project->NamedViewPorts()->SaveToXML(Root); },
                                            QStringLiteral("ViewPorts"))));
        EXPECT_TRUE(saved.contains(domBytes([this](QDomElement Root) { Project->LinkedFiles()->SaveToXML(Root); },
                                            QStringLiteral("LinkedFiles"))));
        if (!c.Stable)
            continue;
        NewProject();
        ASSERT_TRUE(OpenFull(first));
        EXPECT_EQ(categories(), c.Categories);
        EXPECT_EQ(viewPorts(), c.ViewPorts);
        EXPECT_EQ(files(), c.Files);
        ASSERT_TRUE(Project->SaveAs(second));
        EXPECT_EQ(ReadAll(second), saved);
    }
}

TEST_F(ProjectFileTest, AMalformedFileIsReportedWithTheParsersLineAndColumn)
{
    QByteArray inDataTree(FullFile);
    // Source is opened but not closed any more, so the parser notices the mismatch at the end tag
    // of DataTree.
    inDataTree.replace("<Source Path=\"x.shp\" Kind=\"2\"/>", "<Source Path=\"x.shp\" Kind=\"2\">");
    QByteArray inUnknown(FullFile);
    // A repeated attribute on one element breaks well-formedness, so even a section the project
    // does not know has to be parsed strictly.
    inUnknown.replace("<Child/>", "<Child a=\"1\" a=\"2\"/>");
    const struct {
        const char *Name;
        QByteArray Data;
    } cases[] = {{"in a section read whole", "<Project>\n <Commands>\n  <Standard/>\n</Project>"},
                 {"in a large section", inDataTree},
                 {"in an unknown section", inUnknown},
                 {"after the document element", QByteArray(FullFile) + "\n<Project/>"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        NewProject();
        const QString file = Path("malformed.xml");
        WriteAll(file, c.Data);
        QDomDocument doc;
        QString reason;
        int line = 0, column = 0;
        // The plain document reader serves as the reference: it must fail on the same bytes, and
        // its reason, line and column make up the expected message. That way the test holds no
        // positions of its own that would change with the full file.
        ASSERT_FALSE(ReadXMLDocument(doc, c.Data, &reason, &line, &column));
        // The script has to exist before Open, since it collects the message boxes shown while it
        // is alive.
        ModalScript script;
        Project->Open(file);
        EXPECT_EQ(Project->FileName, "<New Project>");
        ASSERT_EQ(script.messages().size(), 1);
        EXPECT_EQ(script.messages().at(0).Text, XMLParseErrorText(c.Data, reason, line, column));
    }
}

// Builds a definition in memory, writes it as canonical XML, and expects the same text from the
// definition read back after a save. Items are appended in a fixed order, and the checks at the
// end reach them by index.
TEST_F(ProjectFileTest, DefinitionSurvivesSaveAndOpen)
{
    // Two databases, free tables of every kind, columns with every kind of restriction and a free column.
    TProjectDef_ *def = Project->ProjectDef.get();
    ASSERT_NE(def, nullptr);
    TDatabaseDef_ *mdb = def->AddDatabase(QStringLiteral("*.mdb"));
    mdb->Description = QStringLiteral("Access");
    TDatabaseDef_ *blk = def->AddDatabase(QStringLiteral("city.blk"));
    blk->UndefinedItems = false;
    std::vector<TTableDef_ *> tables{mdb->AddTable(2, false, OleVariant::FromI4(12)),
                                     blk->AddTable(6, false, OleVariant::FromString("Parcels"))};
    // These seven tables follow the two databases at the top level and take the indexes 2 to 8.
    // Only kind 1 passes true for the second argument.
    for (qint32 kind : {1, 2, 3, 4, 5, 6, 17})
        tables.push_back(def->AddFreeTable(kind, kind == 1, OleVariant::FromI4(kind)));
    for (TTableDef_ *table : tables) {
        table->Transparency = 30;
        // Column and restriction change owner here: the restriction moves into the column and the
        // column into the table. A null restriction, as for Plain, gives a column without one.
        auto add = [&](const char *Name, qint32 Type, std::unique_ptr<TColumRestrictsDef_> Restriction) {
            auto column = std::make_unique<TColumnDef_>();
            column->Name = QLatin1String(Name);
            column->Type = Type;
            column->Precision = 10;
            column->Restriction = std::move(Restriction);
            table->Append(std::move(column));
        };
        add("Plain", 3, nullptr);
        auto values = std::make_unique<TColumnValuesDef_>(20);
        auto value = std::make_unique<TColumnValueDef_>();
        value->Type = 20;
        // This value is checked again at the end: after the round trip the restriction of column 1
        // must still accept 30000.
        value->Value = OleVariant::FromI8(30000);
        values->Append(std::move(value));
        add("Values", 20, std::move(values));
        auto intervals = std::make_unique<TColumnIntervalsDef_>(129);
        auto interval = std::make_unique<TColumnIntervalDef_>();
        interval->Type = 129;
        interval->LeftValue = OleVariant::FromString("A");
        interval->RightValue = OleVariant::FromString("M");
        interval->RightClosed = true;
        intervals->Append(std::move(interval));
        add("Intervals", 129, std::move(intervals));
        auto expression = std::make_unique<TColumnExpressionDef_>(5);
        expression->Expression = QStringLiteral("[Plain] > 0");
        add("Expression", 5, std::move(expression));
    }
    auto free = std::make_unique<TColumnDef_>();
    free->Name = QStringLiteral("FREE");
    free->Type = 3;
    // Appended to the definition itself and not to a table, which makes it a free column and the
    // last of the top-level items.
    def->Append(std::move(free));
    const auto written = [](const TProjectDef_ &Def) {
        QDomDocument doc;
        QDomElement root = doc.createElement("Project");
        doc.appendChild(root);
        Def.SaveToXML(root, nullptr);
        return CanonicalXml(root.firstChildElement());
    };
    // Kept as text, because def, the databases and the tables belong to the project that
    // NewProject destroys below.
    const QString before = written(*def);

    const QString file = Path("def.xml");
    ASSERT_TRUE(Project->SaveAs(file));
    NewProject();
    ASSERT_TRUE(OpenFull(file));
    // Two databases, seven free tables and one free column make 10.
    ASSERT_EQ(Project->ProjectDef->Count(), 10);
    EXPECT_EQ(written(*Project->ProjectDef), before);
    // The table was added with the number 12 and no name; its name is formed from that number with
    // padding to four digits.
    EXPECT_EQ(Project->ProjectDef->AsDatabaseDef(0)->GetTable(0)->GetName(), "L0012");
    EXPECT_EQ(Project->ProjectDef->AsTableDef(2)->GetColumn(1)->Restriction->IsValidValue(OleVariant::FromI8(30000)),
              true);
}

// A definition with what this version cannot read opens with one warning naming it, and the save writes it back.
TEST_F(ProjectFileTest, DefinitionKeepsWhatItCannotReadAndNamesItOnce)
{
    // Puts in three unreadable things at different levels: an attribute on the section, an element
    // inside it and an attribute on a table that is otherwise known. Only the opening part of the
    // section is replaced, so its end tags still fit.
    ASSERT_TRUE(OpenFullWith("<ProjectDef><DetabaseDef Name=\"roads.mdb\" Description=\"Roads\"><TableDef Name=\"L0012\"",
                             "<ProjectDef Version=\"9\"><Whatever Name=\"w\"/><DetabaseDef Name=\"roads.mdb\" "
                             "Description=\"Roads\"><TableDef Name=\"L0012\" Future=\"1\"",
                             "", QStringLiteral("unread.xml")));
    // All three findings have to share one warning, and each is named so that it can be found: the
    // element with its Name, the table's attribute with the table it belongs to.
    ASSERT_EQ(Host.Warnings.size(), 1) << Host.Warnings.join('\n').toStdString();
    for (const char *named : {"Version", "<Whatever w>", "TableDef L0012: Future"})
        EXPECT_TRUE(Host.Warnings.at(0).contains(QLatin1String(named))) << named << " " << Host.Warnings.at(0).toStdString();
    // Saves over the file just opened. Having been warned about must not stop the parts from being
    // written back.
    ASSERT_TRUE(Project->Save());
    QFile file(Path(QStringLiteral("unread.xml")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    for (const char *kept : {"Version=\"9\"", "<Whatever Name=\"w\"/>", "Future=\"1\""})
        EXPECT_TRUE(text.contains(kept)) << kept;
}

TEST_F(ProjectFileTest, NewProjectWritesOnlyMarkersAndNoBuiltInLists)
{
    // An empty file name asks for a new project: only the standard environment is read, so one
    // menu is recorded, and author and creation day are filled in.
    Project->Open(QString());
    EXPECT_EQ(Project->FileName, "<New Project>");
    EXPECT_EQ(Host.Menus, QStringList{"stdMain"});
    EXPECT_FALSE(Project->Author().isEmpty());
    EXPECT_EQ(Project->Created, TMRProject_::Today());
    // Without a file there is nothing to save to, so Save returns false. SaveAs supplies the name,
    // after which the same call at the end succeeds.
    EXPECT_FALSE(Project->Save());
    const QString out = Path("new.xml");
    ASSERT_TRUE(Project->SaveAs(out));
    QDomDocument saved;
    ASSERT_TRUE(saved.setContent(ReadAll(out)));
    EXPECT_EQ(RootChildren(saved), SectionOrder);
    EXPECT_EQ(CanonicalXml(FirstChild(saved, "Images")), "<Images><Standard/></Images>");
    EXPECT_EQ(CanonicalXml(FirstChild(saved, "ToolBars")), "<ToolBars><Standard/></ToolBars>");
    EXPECT_EQ(CanonicalXml(FirstChild(saved, "Menu")),
              "<Menu><MainMenu><Standard/></MainMenu><PopupMenus><Standard/></PopupMenus></Menu>");
    // The project holds the 17 built-in lists by now, but none of them belongs in the file, so the
    // section is written empty.
    EXPECT_EQ(CanonicalXml(FirstChild(saved, "ColorLists")), "<ColorLists/>");
    EXPECT_TRUE(Project->Save());
}

TEST_F(ProjectFileTest, TemplateProjectHasNoFile)
{
    const QString templ = Path("t.xml");
    WriteAll(templ, FullFile);
    // Reads the content of the file but does not take its name, so a later Save has no target and
    // cannot write over the template. Loading is already false afterwards, without a separate call
    // for the second stage.
    Project->NewFromTemplate(templ);
    EXPECT_EQ(Project->FileName, "<New Project>");
    EXPECT_EQ(Project->Template, templ);
    EXPECT_FALSE(Project->Loading());
    const QByteArray before = ReadAll(templ);
    EXPECT_FALSE(Project->Save());
    EXPECT_EQ(ReadAll(templ), before);
    ASSERT_TRUE(Project->SaveAs(Path("fromTemplate.xml")));
    QDomDocument saved;
    ASSERT_TRUE(saved.setContent(ReadAll(Path("fromTemplate.xml"))));
    // The attribute marks a project that came from a template; the round trip test checks that an
    // ordinary project does not get it.
    EXPECT_FALSE(saved.documentElement().attribute("Template").isEmpty());
}

TEST_F(ProjectFileTest, RefusedFilesGiveANewProjectAndStayUntouched)
{
    // Nested 200,000 elements deep: refused by its depth before the DOM reads it.
    QByteArray deep = "<Project><Commands><Standard/></Commands>";
    deep += QByteArray("<a>").repeated(200000) + QByteArray("</a>").repeated(200000) + "</Project>";
    // Refusals are reported in two ways. A file that does not parse brings up a message box with
    // the position, and ParseError is true. A well-formed file that is no project goes to the
    // host's ShowErrorMsg, and Lack holds the words that text must contain. Each case expects one
    // report from one of the two.
    const struct {
        const char *Name;
        QByteArray Data;
        bool ParseError;
        QStringList Lack; // what the message pane names as missing (a well-formed file that is no project)
    } cases[] = {
        {"lower-case root", "<project><Commands><Standard/></Commands><LinkedFiles/></project>", false,
         {"project", "Project"}},
        {"another XML document", "<Library><Points/></Library>", false, {"Library", "Project"}},
        {"no commands", "<Project Author=\"X\"><LinkedFiles><LinkedFile FileName=\"/a\"/></LinkedFiles></Project>",
         false, {"Commands"}},
        {"unparsable", "<Project>\n <Commands>\n</Project>", true, {}},
        {"truncated", QByteArray(FullFile).left(300), true, {}},
        {"empty", "", true, {}},
        {"nested too deep", deep, true, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        NewProject();
        Host.Errors.clear();
        const QString file = Path("refused.xml");
        WriteAll(file, c.Data);
        ModalScript script;
        // Open returns true even though the file is refused, because a new project has been set up
        // in its place. The refusal shows in the file name and in the absence of the file's author
        // and linked files.
        EXPECT_TRUE(Project->Open(file));
        EXPECT_EQ(Project->FileName, "<New Project>");
        EXPECT_TRUE(Project->Author() != "X");
        EXPECT_EQ(Project->LinkedFiles()->Count(), 0);
        EXPECT_FALSE(Project->Save());
        // A refused file has no second stage, so this returns false instead of loading anything.
        EXPECT_FALSE(Project->LoadDataAndWindows());
        EXPECT_EQ(ReadAll(file), c.Data);
        ASSERT_EQ(script.messages().size(), c.ParseError ? 1 : 0);
        if (c.ParseError) {
            const QString text = script.messages().at(0).Text;
            for (const char *part : {"\r\nsrcText: ", "\r\nline: ", "\r\nlinePos: ", "\r\nfilePos:"})
                EXPECT_TRUE(text.contains(part)) << text.toStdString();
            // Only the deep case is this large: its 200,000 opening tags alone take 600,000 bytes.
            if (c.Data.size() > 100000) {
                EXPECT_TRUE(text.startsWith(XMLTooDeepReason())) << text.toStdString();
            }
        }
        // A well-formed file that is no project says so once, naming the file and what it lacks.
        ASSERT_EQ(Host.Errors.size(), c.Lack.isEmpty() ? 0 : 1);
        for (const QString &lack : c.Lack) {
            EXPECT_TRUE(Host.Errors.at(0).contains(file));
            EXPECT_TRUE(Host.Errors.at(0).contains(lack)) << Host.Errors.at(0).toStdString();
        }
    }
}

// Commands is the one section a project file needs, as the refused file without it shows. With all
// others absent, both stages still finish and the loading state ends.
TEST_F(ProjectFileTest, CommandsOnlyFileLoads)
{
    const QString file = Path("cmd.xml");
    WriteAll(file, "<Project><Commands><Standard/></Commands></Project>");
    Project->Open(file);
    EXPECT_EQ(Project->FileName, file);
    EXPECT_TRUE(Project->LoadDataAndWindows());
    EXPECT_FALSE(Project->Loading());
}

TEST_F(ProjectFileTest, FailedSaveKeepsTheOldFile)
{
    const QString file = Path("keep.xml");
    WriteAll(file, FullFile);
    ASSERT_TRUE(OpenFull(file));
    // Sets the flag so that the test can see it survive: a failed save must leave the project
    // marked as changed.
    Project->MarkChanged();
    const QByteArray before = ReadAll(file);
    const struct {
        const char *Name;
        bool Writer;
    } cases[] = {{"writer raises", true}, {"write fails", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        Host.RaiseInWriter = c.Writer;
        // Exactly one fault is active in each case. The first clears WriteFault and lets the host
        // throw while the document is being built; the second lets building succeed and makes the
        // write itself report failure.
        TMRProject_::WriteFault = c.Writer ? std::function<bool()>() : [] { return true; };
        ModalScript script;
        Host.Calls.clear();
        EXPECT_FALSE(Project->Save());
        EXPECT_EQ(ReadAll(file), before);
        // The folder may hold nothing but the project file, so a failed save must not leave a
        // partial or temporary file behind.
        EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files), QStringList{"keep.xml"});
        EXPECT_TRUE(Project->Changed());
        ASSERT_EQ(script.messages().size(), 1);
        EXPECT_TRUE(script.messages().at(0).Text.contains(file));
        EXPECT_TRUE(Host.Calls.filter("SaveToFile - error: ").size() == 1) << Host.Calls.join("\n").toStdString();
        // The document in hand is still the file's.
        EXPECT_FALSE(FirstChild(Project->Document(), "DataTree").isNull());
    }
    // With both faults removed, the same project object saves normally, which shows that the two
    // failures left its state intact.
    Host.RaiseInWriter = false;
    TMRProject_::WriteFault = nullptr;
    EXPECT_TRUE(Project->Save());
    EXPECT_FALSE(Project->Changed());
}

TEST_F(ProjectFileTest, SaveOverAFileWhoseDataFailedToLoadIsRefused)
{
    const QString file = Path("broken.xml");
    WriteAll(file, FullFile);
    Project->Open(file);
    // The first stage has succeeded, so the project already bears the file's name when the second
    // stage throws.
    Host.RaiseInStage2 = true;
    EXPECT_THROW(Project->LoadDataAndWindows(), Exception);
    const QByteArray before = ReadAll(file);
    ModalScript script;
    // The project now holds only part of the file's data under the file's own name, so saving in
    // place is refused with one message. Saving under another name is allowed, since the file with
    // the full data remains.
    EXPECT_FALSE(Project->Save());
    EXPECT_EQ(ReadAll(file), before);
    EXPECT_EQ(script.messages().size(), 1);
    EXPECT_TRUE(Project->SaveAs(Path("elsewhere.xml")));
}

TEST_F(ProjectFileTest, StageOneLogsItsSteps)
{
    const QString file = Path("log.xml");
    WriteAll(file, FullFile);
    Project->Open(file);
    // The host's log also holds other entries; the loading steps are those that mention
    // IMRProject. The step name is what follows the third ", " of an entry, without the entry's
    // last character.
    const QStringList steps = Host.Calls.filter("IMRProject");
    QStringList names;
    for (const QString &s : steps)
        names << s.section(", ", 3).chopped(1);
    // This is the order of loading, not of the file: the symbol libraries are read before the
    // colour transfers, which stand ahead of them in the file. The data tree, windows and
    // expressions are missing because they belong to the second stage.
    EXPECT_EQ(names, QStringList({"loadProjectProperties", "loadImages", "loadAppendFiles", "loadActions", "loadMenus",
                                  "loadToolBars", "loadCommands", "loadSymbolLibraryes", "loadStyleLibraryes",
                                  "loadColorTransfers", "loadColorList", "loadSymbolTransfers", "loadStyleTransfers",
                                  "loadDefaultColorSymbols", "LoadUserToolBar"}));
}

TEST_F(ProjectFileTest, FailingSectionIsLoggedAndRaised)
{
    const QString file = Path("bad.xml");
    WriteAll(file, FullFile);
    Host.RaiseInToolBars = true;
    // The exception from the host is logged together with its text and then passed on to the
    // caller. Since the first stage did not finish, the second refuses to start.
    EXPECT_THROW(Project->Open(file), Exception);
    EXPECT_EQ(Host.Calls.filter("loadToolbars - error: bad toolbar").size(), 1) << Host.Calls.join("\n").toStdString();
    EXPECT_FALSE(Project->Stage1Complete());
    EXPECT_FALSE(Project->LoadDataAndWindows());
}

TEST_F(ProjectFileTest, CloseQuery)
{
    EXPECT_EQ(Project->CanCloseQuery().Close, true);
    // Loading has to end first, because SetChanged(true) has no effect while the project is
    // loading.
    Project->SetLoading(false);
    Project->SetChanged(true);
    // With 1 the changed project may close without a question and without a save; 0 below brings
    // the question back.
    Project->CloseQueryPar = 1;
    {
        ModalScript script;
        const auto a = Project->CanCloseQuery();
        EXPECT_TRUE(a.Close && !a.Save);
        EXPECT_TRUE(script.messages().isEmpty());
    }
    Project->CloseQueryPar = 0;
    // Yes closes and saves, No closes and drops the changes, Cancel does neither.
    const struct {
        int Answer;
        bool Close, Save;
    } cases[] = {{mrYes, true, true}, {mrNo, true, false}, {mrCancel, false, false}};
    for (const auto &c : cases) {
        ModalScript script;
        script.answer(c.Answer);
        const auto a = Project->CanCloseQuery();
        EXPECT_EQ(a.Close, c.Close);
        EXPECT_EQ(a.Save, c.Save);
        ASSERT_EQ(script.messages().size(), 1);
        EXPECT_EQ(script.messages().at(0).Icon, 48);
    }
}

// While a project is loading, SetChanged(true) is ignored but MarkChanged still sets the flag.
// Once loading has ended, setting an author counts as a change only if the text differs, and a
// difference in case alone is enough: "eva" to "Eva" sets the flag, "Eva" to "Eva" does not.
TEST_F(ProjectFileTest, FlagsAndAuthor)
{
    ASSERT_TRUE(Project->Loading());
    Project->SetChanged(true);
    EXPECT_FALSE(Project->Changed());
    Project->MarkChanged();
    EXPECT_TRUE(Project->Changed());
    Project->SetLoading(false);
    Project->SetChanged(false);
    Project->SetAuthor("eva");
    // Clears the flag again, so that only the next call can be what sets it.
    Project->SetChanged(false);
    Project->SetAuthor("Eva");
    EXPECT_TRUE(Project->Changed());
    EXPECT_EQ(Project->Author(), "Eva");
    Project->SetChanged(false);
    Project->SetAuthor("Eva");
    EXPECT_FALSE(Project->Changed());
}

TEST_F(ProjectFileTest, CheckDefaultCSIDsReplacesUnknownIds)
{
    for (const char *lang : {"cs", "en"}) {
        SCOPED_TRACE(lang);
        ClearRegistry();
        // The ids must be in the registry before NewProject, whose settings then hold them. The
        // two ASSERTs confirm that they were taken over unchanged, so the new values afterwards
        // come from CheckDefaultCSIDs.
        WriteValues("Software\\Mirel Software\\Mirel 2001\\DefaultProject\\CS", [](TRegistry &reg) {
            reg.WriteInteger("DefaultCS", 987654);
            reg.WriteInteger("DefaultShapeFileCS", 987654);
            reg.WriteInteger("DefaultGausBlockCS", 987654);
        });
        Host.Language = lang;
        NewProject();
        ASSERT_EQ(Project->Settings()->DefShapeFileCSiD(), 987654);
        ASSERT_EQ(Project->Settings()->DefaultCS(), 987654);
        Project->CheckDefaultCSIDs();
        EXPECT_EQ(Project->Settings()->DefShapeFileCSiD(), 1005);
        EXPECT_EQ(Project->Settings()->DefGaussBlockCSiD(), 1003);
        // Only the general default depends on the language: 1001 for cs and 1002 for en. The other
        // two get the same ids in both runs.
        EXPECT_EQ(Project->Settings()->DefaultCS(), QString(lang) == "cs" ? 1001 : 1002);
    }
}

TEST_F(ProjectFileTest, HostileFilesNeverCrashOrWrite)
{
    // Every cut of the full file, and a few hostile shapes.
    QList<QByteArray> inputs;
    const QByteArray full(FullFile);
    // Cuts after 0, 97, 194 bytes and so on, which end inside tags, names and values alike.
    for (int n = 0; n < full.size(); n += 97)
        inputs << full.left(n);
    // The added shapes are a long run of opening brackets, an entity declaration, a creation day
    // too large for 32 bits together with a description that is not hex, and numbers that are
    // negative or not numeric.
    inputs << QByteArray("<Project><Commands/>") + QByteArray(5000, '<') << QByteArray("<!DOCTYPE x [<!ENTITY a \"aaaa\">]><Project><Commands/></Project>")
           << QByteArray("<Project Created=\"99999999999999\" Description=\"zz\"><Commands/><DefaultColorSymbol><Area Color=\"x\"/></DefaultColorSymbol></Project>")
           << QByteArray("<Project><Commands/><Expressions1><Expression ID=\"-5\"/></Expressions1><ViewPorts><ViewPort Scale=\"q\"/></ViewPorts></Project>");
    const QString file = Path("hostile.xml");
    for (const QByteArray &data : inputs) {
        NewProject();
        WriteAll(file, data);
        ModalScript script;
        // An exception is an accepted outcome here, so it is swallowed. What counts is that the
        // process survives and that the input file keeps every byte, whichever stage gave up.
        try {
            Project->Open(file);
            Project->LoadDataAndWindows();
        } catch (const std::exception &) {
        }
        EXPECT_EQ(ReadAll(file), data);
    }
}
