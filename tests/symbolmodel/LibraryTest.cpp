// The symbol library and its two files: header and versions, round trips of every kind, the XML document element,
// missing, foreign, truncated and corrupted files.
#include "SymLibraryTestUtil.h"
#include "SymListTestUtil.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

namespace {

// Only joins the path; nothing is created. Tests that use one name for several cases rely on
// WriteAll truncating the earlier content.
QString TempPath(const QString &name)
{
    return QDir(TestTempFolder()).filePath(name);
}

// Returns an empty array when the file can't be opened, so an unreadable file and an empty one
// look the same here. That is why comparisons of two saved files come after both saves were
// asserted to be S_OK.
QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QByteArray();
    return file.readAll();
}

// The fatal assertions need a function that returns void. When one fails it ends only this helper,
// and the calling test goes on with its next line.
void WriteAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// The binary form of the three lists: equal bytes mean equal objects, field by field.
QByteArray ListBytes(TSymbolLibrary_ &lib)
{
    return FileBytesOf(*lib.Points) + FileBytesOf(*lib.Lines) + FileBytesOf(*lib.Areas);
}

// Uses EXPECT and not ASSERT because a function with a return value can't hold a fatal assertion.
// If the write fails, the test is marked failed and whatever the document holds is still returned.
QString XmlOf(TSymbolLibrary_ &lib)
{
    QDomDocument doc;
    EXPECT_TRUE(lib.WriteToXMLDocument(doc));
    return doc.toString(1);
}

// Length-prefixed: four bytes holding 8, then the eight letters, 12 bytes together. The version
// follows at offset 12 and the lists start at offset 16; the tests that cut or patch files count
// on these offsets.
const QByteArray Magic = B().Str("MRSYMLIB");

} // namespace

// The tests share two globals that outlive a library object: LibraryVersion, which a load sets
// from the file, and NumberConverter, which an XML load needs. Tests set either one on purpose
// before a call to see whether the call changes it.
class Library : public SymModelTest { };

TEST_F(Library, AnEmptyLibraryIsTwentyEightBytes)
{
    TSymbolLibrary_ lib;
    const QString path = TempPath("empty.sli");
    ASSERT_EQ(lib.SaveToFile(path), S_OK);
    const QByteArray bytes = ReadAll(path);
    // 12 bytes of length and magic, 4 of version, then three list counts of 4 bytes each: 12 + 4 +
    // 12 = 28. The version 80005 is 0x00013885, stored low byte first as 85 38 01 00.
    EXPECT_EQ(bytes, B().I(8).Bytes("MRSYMLIB").Hex("85380100").I(0).I(0).I(0).data());
    EXPECT_EQ(bytes.size(), 28);

    // A value that differs from the file's, so the check for 80005 below can pass only if the load
    // itself set it.
    LibraryVersion = SYM_VERSION_80002;
    TSymbolLibrary_ back;
    symlib::AddFullSymbols(back, 1);
    EXPECT_EQ(back.LoadFromFile(path), S_OK);
    EXPECT_TRUE(back.IsEmpty()) << "loading clears what was there";
    EXPECT_EQ(LibraryVersion, SYM_VERSION_80005);
}

TEST_F(Library, HeadersThatAreNotReadGiveErrorsAndAnEmptyLibrary)
{
    // The result tells how far the header was read. Anything that fails at the magic gives
    // SYM_E_BAD_FORMAT; once the magic matches, a version that is absent or outside 80000 to 80005
    // gives E_UNEXPECTED. The cases 79999 and 80006 lie just outside both ends.
    struct TCase {
        const char *Name;
        QByteArray Bytes;
        HRESULT Result;
    } cases[] = {
        {"lower-case magic", B().Str("mrsymlib").I(80005).I(0).I(0).I(0), SYM_E_BAD_FORMAT},
        {"magic of another length", B().Str("MRSYMLIB1").I(80005).I(0).I(0).I(0), SYM_E_BAD_FORMAT},
        {"empty file", QByteArray(), SYM_E_BAD_FORMAT},
        {"a few bytes", QByteArray("MRS"), SYM_E_BAD_FORMAT},
        {"huge magic length", B().I(0x7FFFFFFF).Bytes("MRSYMLIB"), SYM_E_BAD_FORMAT},
        {"no version", Magic, E_UNEXPECTED},
        {"version 80006", B().Bytes(Magic).I(80006).I(0).I(0).I(0), E_UNEXPECTED},
        {"version 79999", B().Bytes(Magic).I(79999).I(0), E_UNEXPECTED},
        {"negative version", B().Bytes(Magic).I(-80005).I(0).I(0).I(0), E_UNEXPECTED},
    };
    const QString path = TempPath("header.sli");
    for (const TCase &c : cases) {
        WriteAll(path, c.Bytes);
        // None of the files carries 80003, so a load that stored a rejected version, or reset the
        // global to the newest one, would show.
        LibraryVersion = SYM_VERSION_80003;
        TSymbolLibrary_ lib;
        // Filled first, so that IsEmpty proves the failed load cleared the library and did not
        // merely leave an empty one alone.
        symlib::AddFullSymbols(lib, 1);
        EXPECT_EQ(lib.LoadFromFile(path), c.Result) << c.Name;
        EXPECT_TRUE(lib.IsEmpty()) << c.Name;
        EXPECT_EQ(LibraryVersion, SYM_VERSION_80003) << c.Name << ": an unread version leaves the layout version";
    }
}

TEST_F(Library, AMissingFileLeavesTheLibraryAsItWas)
{
    // The two endings send Load down the binary and the XML path, which must agree: a file that
    // isn't there is reported before anything is cleared. No test may write these two names, or
    // the case would no longer be about a missing file.
    for (const QString &name : {QStringLiteral("missing.sli"), QStringLiteral("missing.xml")}) {
        TSymbolLibrary_ lib;
        symlib::AddFullSymbols(lib, 1);
        const QByteArray before = ListBytes(lib);
        EXPECT_EQ(lib.Load(TempPath(name)), SYM_E_FILE_NOT_FOUND) << name.toStdString();
        EXPECT_EQ(ListBytes(lib), before);
    }
    EXPECT_FALSE(NumberConverter) << "the XML load released the converter";

    // A folder exists but is no file.
    TSymbolLibrary_ lib;
    symlib::AddFullSymbols(lib, 1);
    // Unlike a missing file, a path that exists but can't be read as a file counts as a failed
    // load, and that empties the library.
    EXPECT_EQ(lib.LoadFromFile(TestTempFolder()), E_UNEXPECTED);
    EXPECT_TRUE(lib.IsEmpty());
}

TEST_F(Library, EveryKindSurvivesTheBinaryFile)
{
    TSymbolLibrary_ lib;
    // The two Id bases are far enough apart to keep the Ids distinct. Overlapping Ids in a list
    // would make the load below return SYM_E_DUPLICATE_ID where S_OK is asserted.
    symlib::AddFullSymbols(lib, 1001);
    symlib::AddFullSymbols(lib, 2001);
    const QString path = TempPath("full.sli");
    ASSERT_EQ(lib.SaveToFile(path), S_OK);
    const QByteArray file = ReadAll(path);
    EXPECT_EQ(file.left(16), B().Bytes(Magic).I(80005).data());
    EXPECT_EQ(file.mid(16), ListBytes(lib));

    // The lists have to be read in the layout of the version in the file, not in whatever layout
    // an earlier load left behind. With 80002 still in force the newest layout would be misread.
    LibraryVersion = SYM_VERSION_80002;
    TSymbolLibrary_ back;
    ASSERT_EQ(back.LoadFromFile(path), S_OK);
    EXPECT_EQ(ListBytes(back), ListBytes(lib));
    // Compared in a second form as well, so that a field missing from the binary writer and reader
    // alike can still show up as a difference in the XML.
    EXPECT_EQ(XmlOf(back), XmlOf(lib));

    // A few fields looked at directly: the border's start cap is kept, the shape of a picture cell too.
    const TShapeDef_ &shape = *back.Points->GetSymbol(1)->GetCell(0)->Shape;
    ASSERT_EQ(shape.Elements->Count(), 5);
    EXPECT_EQ(shape.Elements->GetElement(0)->Border->LineStartCap, 2);
    EXPECT_EQ(shape.Elements->GetElement(0)->Border->LineJoin, 1);
    EXPECT_EQ(back.Points->GetSymbol(0)->GetCell(0)->Shape->Elements->Count(), 5);
    EXPECT_EQ(back.Points->GetSymbol(0)->Description, QStringLiteral("Picture \u010d"));
    EXPECT_EQ(back.Lines->GetSymbol(0)->GetCell(0)->Layers->Count(), 9);
    EXPECT_EQ(back.Areas->GetSymbol(1)->GetCell(0)->Layers->Count(), 5);

    // Saving again gives the same file.
    const QString again = TempPath("again.sli");
    ASSERT_EQ(back.SaveToFile(again), S_OK);
    EXPECT_EQ(ReadAll(again), file);
}

TEST_F(Library, EveryKindSurvivesTheXmlFile)
{
    TSymbolLibrary_ lib;
    symlib::AddFullSymbols(lib, 1001, true);
    auto *solid = dynamic_cast<TAreaSolidLayer_ *>(lib.Areas->GetSymbol(0)->GetCell(0)->Layers->GetLayer(0));
    ASSERT_TRUE(solid);
    // All 32 bits set, the value that tells a signed from an unsigned writer: unsigned it reads
    // 4294967295, signed it would read -1.
    solid->Color = 0xFFFFFFFFu;
    const QString path = TempPath("full.xml");
    // Cleared so that the save has nothing to fall back on. LoadFromXML below then has to obtain a
    // converter by itself, and must leave the global empty again.
    NumberConverter = nullptr;
    ASSERT_EQ(lib.SaveToXML(path), S_OK) << "writing needs no converter";

    TSymbolLibrary_ back;
    ASSERT_EQ(back.LoadFromXML(path), S_OK);
    EXPECT_FALSE(NumberConverter) << "released after the load";
    EXPECT_EQ(ListBytes(back), ListBytes(lib));
    EXPECT_EQ(XmlOf(back), XmlOf(lib));

    // The file: "Library" with the three lists in order; colours unsigned.
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(ReadAll(path)));
    const QDomElement root = doc.documentElement();
    EXPECT_EQ(root.tagName(), QStringLiteral("Library"));
    EXPECT_EQ(ChildNames(root), (QStringList {"Points", "Lines", "Areas"}));
    // Each step takes the first child of that name, which leads to the solid layer whose colour
    // was changed above.
    const QDomElement layer = root.firstChildElement("Areas").firstChildElement("Symbol").firstChildElement("Cell")
                                  .firstChildElement("Layer");
    EXPECT_EQ(layer.attribute("Kind"), "1");
    EXPECT_EQ(layer.attribute("Color"), "4294967295") << "opaque white as an unsigned number";

    // After the load the model's XML readers have no converter.
    TPointList_ list;
    // Called directly on a list, without LoadFromXML around it to supply the converter, the reader
    // must refuse with its own error code.
    EXPECT_EQ(list.ReadFromXML(FindChildNode(root, "Points")), SYM_E_NO_CONVERTER);
}

TEST_F(Library, XmlDocumentElementAndListOrder)
{
    const QString white = QStringLiteral("4294967295");
    const QString symbols = QStringLiteral(
        "<Symbol Id=\"1\"><Cell Kind=\"0\"><Layer Kind=\"1\" Color=\"%1\"/></Cell></Symbol>").arg(white);
    // The three numbers are the list sizes expected after the load. Each case starts from a filled
    // library, so a 0 also shows that the old symbols are gone. Lists are found by name directly
    // below the root, whatever the root is called and in whatever order they come. Names are
    // case-sensitive: in the second case the lower-case symbol element is passed over, leaving 1
    // point.
    struct TCase {
        const char *Name;
        QString Xml;
        HRESULT Result;
        qint32 Points, Lines, Areas;
    } cases[] = {
        {"another root name",
         "<Library2><Points><Symbol Id=\"5\"/></Points><Lines><Symbol Id=\"6\"/></Lines><Areas>" + symbols
             + "</Areas></Library2>",
         S_OK, 1, 1, 1},
        {"lists in another order", "<Library><Areas>" + symbols + "</Areas><Lines/><Points><Symbol Id=\"2\"/>"
                                   "<symbol Id=\"3\"/></Points></Library>",
         S_OK, 1, 0, 1},
        {"lists one level deeper", "<Library><Wrap><Points><Symbol Id=\"2\"/></Points></Wrap></Library>", S_OK, 0, 0, 0},
        {"no lists", "<Library/>", S_OK, 0, 0, 0},
        {"the second list of a name is not read",
         "<Library><Points><Symbol Id=\"2\"/></Points><Points><Symbol Id=\"3\"/><Symbol Id=\"4\"/></Points></Library>",
         S_OK, 1, 0, 0},
        {"a symbol without Id is dropped", "<Library><Points><Symbol/><Symbol Id=\"x\"/><Symbol Id=\"7\"/></Points></Library>",
         S_OK, 1, 0, 0},
        {"duplicate Ids are kept and told", "<Library><Lines><Symbol Id=\"7\"/><Symbol Id=\"7\"/></Lines></Library>",
         SYM_E_DUPLICATE_ID, 0, 2, 0},
        {"nested deeper than any library", "<Library><Points>" + QString("<x>").repeated(300) +
                                               QString("</x>").repeated(300) + "</Points></Library>",
         E_UNEXPECTED, 0, 0, 0},
        {"not well-formed", "<Library><Points><Symbol Id=\"7\"></Points></Library>", E_UNEXPECTED, 0, 0, 0},
        {"truncated", "<Library><Points><Symbol Id=\"7\"/>", E_UNEXPECTED, 0, 0, 0},
        {"no document element", "", E_UNEXPECTED, 0, 0, 0},
        {"not XML", "MRSYMLIB", E_UNEXPECTED, 0, 0, 0},
    };
    const QString path = TempPath("order.xml");
    for (const TCase &c : cases) {
        WriteAll(path, c.Xml.toUtf8());
        TSymbolLibrary_ lib;
        symlib::AddFullSymbols(lib, 100);
        // A duplicate Id is a report and not a failure: the code differs from S_OK, yet both line
        // symbols are in the list. After E_UNEXPECTED all three counts are 0.
        EXPECT_EQ(lib.LoadFromXML(path), c.Result) << c.Name;
        EXPECT_EQ(lib.Points->Count(), c.Points) << c.Name;
        EXPECT_EQ(lib.Lines->Count(), c.Lines) << c.Name;
        EXPECT_EQ(lib.Areas->Count(), c.Areas) << c.Name;
        EXPECT_FALSE(NumberConverter) << c.Name;
    }
    // The solid layer read its opaque white.
    WriteAll(path, cases[0].Xml.toUtf8());
    TSymbolLibrary_ lib;
    ASSERT_EQ(lib.LoadFromXML(path), S_OK);
    const auto *solid = dynamic_cast<TAreaSolidLayer_ *>(lib.Areas->GetSymbol(0)->GetCell(0)->Layers->GetLayer(0));
    ASSERT_TRUE(solid);
    EXPECT_EQ(solid->Color, 0xFFFFFFFFu);
}

TEST_F(Library, XmlThatIsNotWellFormedGivesAnErrorAndAnEmptyLibrary)
{
    // Each text breaks one rule of well-formed XML: a forbidden character in an attribute name,
    // the same in an element name, a name that starts with a digit, an attribute given twice, and
    // an entity that was never declared. The lists and Ids are otherwise usable, so only the
    // syntax can cause the error.
    const char *cases[] = {
        "<Library><Points><Symbol I@d=\"7\"/></Points></Library>",
        "<Library><Points><Sym@bol Id=\"7\"/></Points></Library>",
        "<Library><Points><Symbol Id=\"7\" 1st=\"x\"/></Points></Library>",
        "<Library><Points><Symbol Id=\"7\" Id=\"8\"/></Points></Library>",
        "<Library><Points><Symbol Id=\"7\">&undeclared;</Symbol></Points></Library>",
    };
    const QString path = TempPath("bad-names.xml");
    for (const char *xml : cases) {
        WriteAll(path, QByteArray(xml));
        TSymbolLibrary_ lib;
        symlib::AddFullSymbols(lib, 100);
        // 0x8000FFFF is the number behind E_UNEXPECTED, spelled out here so that the value itself
        // is pinned down.
        EXPECT_EQ(lib.LoadFromXML(path), HRESULT(0x8000FFFF)) << xml;
        EXPECT_TRUE(lib.IsEmpty()) << xml;
    }
    // Names of other scripts are names.
    WriteAll(path, QString::fromUtf8("<Library \xC4\x8Dislo=\"1\"><Points><Symbol Id=\"7\"/></Points></Library>").toUtf8());
    TSymbolLibrary_ lib;
    EXPECT_EQ(lib.LoadFromXML(path), S_OK);
    EXPECT_EQ(lib.Points->Count(), 1);
}

TEST_F(Library, TheXmlFileReadsAsItsDomDocumentDoes)
{
    // The file is read in one pass without a DOM; the model must be the one the DOM document gives.
    TSymbolLibrary_ full;
    symlib::AddFullSymbols(full, 1, true);
    const QString saved = TempPath("full-for-dom.xml");
    ASSERT_EQ(full.SaveToXML(saved), S_OK);
    QByteArray written = ReadAll(saved);
    // Comments, CDATA, blank texts, entities and a declaration around and inside the elements.
    QByteArray decorated = written;
    // Text directly inside a list must not disturb the symbols after it, whether it is blank or
    // CDATA.
    decorated.replace("<Points>", "<!-- points --><Points>\n  <![CDATA[ not read ]]>\n");
    // The trailing space in the pattern limits the match to opening tags that have attributes;
    // closing tags stay untouched. An instruction thus stands before each such symbol.
    decorated.replace("<Symbol ", "<?note x?>\n<Symbol ");
    // An XML declaration is allowed only at the very start of a document, so this goes in front of
    // everything else, with the document type between it and the root.
    decorated.prepend("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE Library>\n");
    for (const QByteArray &bytes : {written, decorated}) {
        const QString path = TempPath("dom-compare.xml");
        WriteAll(path, bytes);
        TSymbolLibrary_ streamed;
        ASSERT_EQ(streamed.LoadFromXML(path), S_OK);
        TSymbolLibrary_ fromDom;
        QDomDocument document;
        ASSERT_TRUE(document.setContent(bytes));
        // ReadFromXMLDocument doesn't bring its own converter as LoadFromXML does, so the caller
        // has to set one first. It is released right after, which lets the next round's
        // LoadFromXML start without one again.
        NumberConverter = CoDataConvertMR::Create();
        ASSERT_EQ(fromDom.ReadFromXMLDocument(document), S_OK);
        NumberConverter = nullptr;
        const QString a = TempPath("streamed.sli");
        const QString b = TempPath("dom.sli");
        ASSERT_EQ(streamed.SaveToFile(a), S_OK);
        ASSERT_EQ(fromDom.SaveToFile(b), S_OK);
        EXPECT_EQ(ReadAll(a), ReadAll(b));
        // Guards against two libraries that are equal only because both are empty. The sample has
        // two points, one line and one area.
        EXPECT_EQ(streamed.Points->Count() + streamed.Lines->Count() + streamed.Areas->Count(), 4);
    }
}

TEST_F(Library, CommittedFilesReadAndWriteBackByteForByte)
{
    // Binary files written by earlier builds (the fuzz seeds) read and are written again unchanged; the XML ones
    // read to the library that their binary twin holds.
    const QString corpus = QStringLiteral(MIREL_SOURCE_DIR "/fuzz/corpus");
    const QStringList binaries = QDir(corpus + QStringLiteral("/symlibrary")).entryList({QStringLiteral("*.sli")});
    // entryList gives an empty list for a folder that isn't there, and the loop would then pass
    // without testing anything.
    ASSERT_GE(binaries.size(), 3);
    for (const QString &name : binaries) {
        SCOPED_TRACE(name.toStdString());
        const QString path = corpus + QStringLiteral("/symlibrary/") + name;
        TSymbolLibrary_ lib;
        ASSERT_EQ(lib.LoadFromFile(path), S_OK);
        // The copy goes to the temporary folder, so the committed files are only read.
        const QString again = TempPath(QStringLiteral("again-") + name);
        ASSERT_EQ(lib.SaveToFile(again), S_OK);
        // Holds only for files in the newest layout, since saving writes version 80005 whatever
        // version was loaded. An older file added to this folder would load but fail here.
        EXPECT_EQ(ReadAll(again), ReadAll(path));
    }
    TSymbolLibrary_ fromXml;
    ASSERT_EQ(fromXml.LoadFromXML(corpus + QStringLiteral("/xmltokenizer/every-element-library.xml")), S_OK);
    const QString written = TempPath(QStringLiteral("from-xml.sli"));
    ASSERT_EQ(fromXml.SaveToFile(written), S_OK);
    EXPECT_EQ(ReadAll(written), ReadAll(corpus + QStringLiteral("/symlibrary/every-element-xml-subset.sli")));
}

TEST_F(Library, TheSavedXmlFileIsWhatItsDomDocumentWrites)
{
    // The file is written from a light tree; its bytes are the DOM document's, attribute order and escapes included,
    // for every element kind, for texts that need escapes and for the committed libraries.
    TSymbolLibrary_ full;
    symlib::AddFullSymbols(full, 1, true);
    symlib::AddFullSymbols(full, 100, false);
    qint32 index = 0;
    // The description mixes markup characters, both kinds of quotes, tab, line feed, carriage
    // return, the CDATA end mark, an accented letter and a character outside the 16-bit range.
    // Each may need its own treatment in an attribute, and the two writers must agree on all of
    // them.
    ASSERT_EQ(full.Areas->AddNewSymbol(QStringLiteral("a & b <c> \"d\" 'e'\tf\ng\rh ]]> \u00e9\U0001F600"), 500,
                  index), S_OK);
    // A null string as description, to see that both writers treat an absent text alike.
    ASSERT_EQ(full.Lines->AddNewSymbol(QString(), 501, index), S_OK);
    TSymbolLibrary_ fromXml;
    ASSERT_EQ(fromXml.LoadFromXML(QStringLiteral(MIREL_SOURCE_DIR "/fuzz/corpus/xmltokenizer/every-element-library.xml")),
              S_OK);
    for (TSymbolLibrary_ *lib : {&full, &fromXml}) {
        const QString path = TempPath(QStringLiteral("light.xml"));
        ASSERT_EQ(lib->SaveToXML(path), S_OK);
        QDomDocument doc;
        ASSERT_TRUE(lib->WriteToXMLDocument(doc));
        // The indent of 1 is part of the comparison: SaveToXML must use the same one to give equal
        // bytes.
        const QByteArray expected = doc.toByteArray(1);
        // Makes sure a library of real size is compared and not two bare root elements.
        ASSERT_GT(expected.size(), 1000);
        EXPECT_EQ(ReadAll(path), expected);
    }
}

TEST_F(Library, AnEmptyTextureOrPictureSurvivesTheXmlFile)
{
    TSymbolLibrary_ lib;
    qint32 index = 0;
    ASSERT_EQ(lib.Areas->AddNewSymbol(QStringLiteral("Empty texture"), 1, index), S_OK);
    TAreaItem_ *area = lib.Areas->GetSymbol(index);
    auto cell = area->CreateCell();
    // The cell is completed through this reference while the local pointer still owns it; the move
    // into the symbol comes last.
    auto &ac = static_cast<TAreaCell_ &>(*cell);
    // The layer gets no image, so the save has to write a texture without data and the load must
    // not drop the layer for that.
    ac.Layers->Add(CreateAreaLayer(AREA_LAYER_TEXTURE, ac.Layers.get()));
    area->Add(std::move(cell));
    ASSERT_EQ(lib.Points->AddNewSymbol(QStringLiteral("Empty picture"), 2, index), S_OK);
    TPointItem_ *point = lib.Points->GetSymbol(index);
    auto pcell = point->CreateCell();
    static_cast<TPointCell_ &>(*pcell).ImageType = POINT_IMAGE_PICTURE;
    point->Add(std::move(pcell));

    const QString path = TempPath("empty-pictures.xml");
    ASSERT_EQ(lib.SaveToXML(path), S_OK);
    TSymbolLibrary_ back;
    ASSERT_EQ(back.LoadFromXML(path), S_OK);
    ASSERT_EQ(back.Areas->Count(), 1);
    ASSERT_EQ(back.Areas->GetSymbol(0)->Count(), 1);
    // The layer count is the point of the test: a reader that treats missing image data as a
    // broken element would give 0. The asserted counts also keep the indexed access from reaching
    // into an empty list.
    ASSERT_EQ(back.Areas->GetSymbol(0)->GetCell(0)->Layers->Count(), 1);
    ASSERT_EQ(back.Points->Count(), 1);
    ASSERT_EQ(back.Points->GetSymbol(0)->Count(), 1);
    const QString again = TempPath("empty-pictures-again.sli");
    const QString first = TempPath("empty-pictures.sli");
    ASSERT_EQ(lib.SaveToFile(first), S_OK);
    ASSERT_EQ(back.SaveToFile(again), S_OK);
    EXPECT_EQ(ReadAll(again), ReadAll(first));
}

TEST_F(Library, WithoutNumberConverterAnXmlLoadChangesNothing)
{
    const QString path = TempPath("noconv.xml");
    WriteAll(path, "<Library><Points><Symbol Id=\"9\"/></Points></Library>");
    // Replaces the factory of the converter class with one that hands out a null pointer, so
    // LoadFromXML can't get a converter.
    TComClassOverride noConverter(PROGID_DATACONVERTMR, [] { return ComPtr<IUnknown>(); });
    TSymbolLibrary_ lib;
    symlib::AddFullSymbols(lib, 1);
    const QByteArray before = ListBytes(lib);
    // The same code as for malformed XML, but a different effect: here the library keeps its
    // content. The converter must therefore be obtained before the old symbols are cleared, and
    // moving that step later would break this.
    EXPECT_EQ(lib.LoadFromXML(path), E_UNEXPECTED);
    EXPECT_EQ(ListBytes(lib), before);
    EXPECT_FALSE(NumberConverter);
}

TEST_F(Library, FileFormByName)
{
    // Only the ending of the file name counts, in any letter case and with its dot. A folder
    // called dir.xml, an inner .xml before .bak, and the bare word xml don't qualify.
    EXPECT_TRUE(TSymbolLibrary_::IsXMLFileName("a/b.xml"));
    EXPECT_TRUE(TSymbolLibrary_::IsXMLFileName("C:\\lib\\B.XmL"));
    EXPECT_FALSE(TSymbolLibrary_::IsXMLFileName("b.xml.bak"));
    EXPECT_FALSE(TSymbolLibrary_::IsXMLFileName("b.sli"));
    EXPECT_FALSE(TSymbolLibrary_::IsXMLFileName("dir.xml/b"));
    EXPECT_FALSE(TSymbolLibrary_::IsXMLFileName("xml"));

    TSymbolLibrary_ lib;
    symlib::AddFullSymbols(lib, 1, true);
    const QString xml = TempPath("form.XML");
    const QString sli = TempPath("form.xml.bak");
    ASSERT_EQ(lib.Save(xml), S_OK);
    ASSERT_EQ(lib.Save(sli), S_OK);
    // The XML form starts right with the root element, with no declaration in front, while the
    // binary form starts with the length-prefixed magic. Save thus follows the name just as Load
    // does.
    EXPECT_TRUE(ReadAll(xml).startsWith("<Library"));
    EXPECT_TRUE(ReadAll(sli).startsWith(Magic));
    TSymbolLibrary_ a, b;
    EXPECT_EQ(a.Load(xml), S_OK);
    EXPECT_EQ(b.Load(sli), S_OK);
    EXPECT_EQ(ListBytes(a), ListBytes(b));
}

TEST_F(Library, OlderVersionsLoadAndSaveAsTheNewest)
{
    // Version 80000: the point list alone, in its own layout; one symbol of two picture cells.
    const B v80000 = B().Bytes(Magic).I(80000)
                         .I(1)
                         .I(2).I(0).I(1005).Str("Old").I(0)
                         .I(3).I(0).I(5000).Byte(1).Byte(0).U(3).Bytes("BMP").F(1).F(2).F(6).F(7).I(1)
                         .I(5).I(5000).I(0).Byte(0).Byte(1).U(2).Bytes("PN").F(0).F(0).F(4).F(4).I(0);
    // Version 80003: no SegmentDraw, no ColorEx of the pen.
    const B v80003 = B().Bytes(Magic).I(80003)
                         .I(0)
                         .I(1).I(1001).Str("L").I(1)
                         .I(0).U(0).Byte(1).Byte(1).I(0).I(0).I(3)
                         .I(1)
                         .I(1).U(24).F(0.5f).I(2).I(1).I(0).U(0xFF00FF00u).F(3)
                         .I(0);
    // In the second text the layer announces 24 bytes, six fields of four: 0.5, 2, 1, 0, the
    // colour 0xFF00FF00 and the width 3. Adding a field of a later version there would make the
    // size wrong for 80003.
    const QString path = TempPath("old.sli");

    WriteAll(path, v80000);
    TSymbolLibrary_ lib;
    ASSERT_EQ(lib.LoadFromFile(path), S_OK);
    EXPECT_EQ(LibraryVersion, SYM_VERSION_80000);
    ASSERT_EQ(lib.Points->Count(), 1);
    // The data of version 80000 ends after the points. The loader must not look for the other two
    // lists, or it would run into the end of the file and fail.
    EXPECT_EQ(lib.Lines->Count(), 0);
    EXPECT_EQ(lib.Areas->Count(), 0);
    const TPointItem_ *symbol = lib.Points->GetSymbol(0);
    ASSERT_EQ(symbol->Count(), 2);
    EXPECT_EQ(symbol->GetCell(0)->ImageType, POINT_IMAGE_PICTURE);
    EXPECT_EQ(symbol->GetCell(1)->Data->Bytes(), "PN");
    EXPECT_EQ(symbol->GetCell(1)->Shape->Elements->Count(), 0);

    WriteAll(path, v80003);
    // Loaded into the same object on purpose: the symbol from the first file has to vanish, and
    // the layout has to switch from 80000 to 80003.
    ASSERT_EQ(lib.LoadFromFile(path), S_OK);
    EXPECT_EQ(LibraryVersion, SYM_VERSION_80003);
    EXPECT_EQ(lib.Points->Count(), 0);
    ASSERT_EQ(lib.Lines->Count(), 1);
    const TLineCell_ *cell = lib.Lines->GetSymbol(0)->GetCell(0);
    ASSERT_EQ(cell->Layers->Count(), 1);
    const auto *layer = dynamic_cast<const TSolidLineLayer_ *>(cell->Layers->GetLayer(0));
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->Distance, 0.5f);
    // Fields that the older layout doesn't have must come out as 0 and not take bytes from the
    // field that follows.
    EXPECT_EQ(layer->SegmentDraw, 0);
    EXPECT_EQ(layer->LineElement->ColorEx, 0u);
    EXPECT_EQ(layer->LineElement->Width, 3.0f);
    EXPECT_EQ(layer->LineElement->Color, 0xFF00FF00u);

    ASSERT_EQ(lib.SaveToFile(path), S_OK);
    EXPECT_EQ(LibraryVersion, SYM_VERSION_80003) << "writing does not change the layout version";
    TSymbolLibrary_ back;
    ASSERT_EQ(back.LoadFromFile(path), S_OK);
    // Offset 12 is just behind the magic. The file says 80005 although LibraryVersion was still
    // 80003 during the save, so the writer doesn't take its version from that global.
    EXPECT_EQ(ReadAll(path).mid(12, 4), B().I(80005).data());
    EXPECT_EQ(ListBytes(back), ListBytes(lib));
}

TEST_F(Library, DuplicateIdsAndUnknownLayersAreNoDamage)
{
    // Two line symbols with Id 1001 (both kept, reported), and an area layer of kind 999 skipped by its size.
    const B file = B().Bytes(Magic).I(80005)
                       .I(0)
                       .I(2).I(1001).Str("a").I(0).I(1001).Str("b").I(0)
                       .I(1).I(7).Str("c").I(1)
                       .I(0).U(0).Byte(1).Byte(1).I(0).I(0).I(0)
                       .I(2).I(999).U(16).Bytes(QByteArray(16, 'z'))
                       .I(1).U(8).U(0xFF123456u).U(0);
    const QString path = TempPath("dup.sli");
    WriteAll(path, file);
    TSymbolLibrary_ lib;
    // The code is returned at the end of the load, not at the second 1001. Callers must not treat
    // it like the other errors, because the library is filled.
    EXPECT_EQ(lib.LoadFromFile(path), SYM_E_DUPLICATE_ID);
    EXPECT_EQ(lib.Lines->Count(), 2);
    ASSERT_EQ(lib.Areas->Count(), 1) << "the list after the one with the duplicate is read";
    const TAreaCell_ *cell = lib.Areas->GetSymbol(0)->GetCell(0);
    // The file announces two layers. The one of kind 999 is passed over by its 16 bytes, and the
    // solid one behind it moves up to index 0. Skipping one byte more or less would misread the
    // next kind.
    ASSERT_EQ(cell->Layers->Count(), 1);
    EXPECT_EQ(cell->Layers->GetLayer(0)->Kind, AREA_LAYER_SOLID);
}

TEST_F(Library, TruncatedAndCorruptedBinaryFilesFailAsAWhole)
{
    TSymbolLibrary_ full;
    symlib::AddFullSymbols(full, 1001);
    const QString path = TempPath("damaged.sli");
    ASSERT_EQ(full.SaveToFile(path), S_OK);
    const QByteArray bytes = ReadAll(path);

    // Every cut before the end (read from memory; a few through the file).
    for (qsizetype cut = 0; cut < bytes.size(); ++cut) {
        TSymbolLibrary_ lib;
        HRESULT hr = E_FAIL;
        if (cut % 1000 == 0) {
            WriteAll(path, bytes.left(cut));
            hr = lib.LoadFromFile(path);
        } else {
            QByteArray data = bytes.left(cut);
            QBuffer buffer(&data);
            buffer.open(QIODevice::ReadOnly);
            TFileStreamEx stream(&buffer);
            hr = lib.ReadFromStream(&stream);
        }
        // Two codes are possible because a cut inside the first 12 bytes spoils the magic, while
        // any later one breaks the version or the lists.
        EXPECT_TRUE(hr == E_UNEXPECTED || hr == SYM_E_BAD_FORMAT) << "cut at " << cut << ": " << hr;
        EXPECT_TRUE(lib.IsEmpty()) << "cut at " << cut;
        // One bad cut is enough to know; going on could print a message for every remaining
        // length.
        if (HasFailure()) break;
    }

    // Counts and lengths that do not fit: a failed load, never a huge allocation.
    const qsizetype pointCount = 16;
    struct TCase {
        const char *Name;
        qsizetype At;
        QByteArray Value;
    } cases[] = {
        {"negative symbol count", pointCount, B().I(-1)},
        {"huge symbol count", pointCount, B().I(0x7FFFFFFF)},
        {"huge description", pointCount + 8, B().I(0x7FFFFFF0)},
        {"negative description", pointCount + 8, B().I(-5)},
        {"huge cell count", pointCount + 12 + 9, B().I(0x40000000)}, // after Id and "Picture \u010d"
        {"huge picture", pointCount + 12 + 9 + 4 + 8 + 14 + 20, B().U(0x7FFFFFF0)},
    };
    for (const TCase &c : cases) {
        QByteArray damaged = bytes;
        // Replaces four bytes by four, so everything behind the damaged field stays in place and
        // only the one number is wrong.
        damaged.replace(c.At, c.Value.size(), c.Value);
        WriteAll(path, damaged);
        TSymbolLibrary_ lib;
        EXPECT_EQ(lib.LoadFromFile(path), E_UNEXPECTED) << c.Name;
        EXPECT_TRUE(lib.IsEmpty()) << c.Name;
    }

    // Random damage: any result, never a crash; a failed load is empty.
    QRandomGenerator random(8);
    for (int round = 0; round < 300; ++round) {
        QByteArray damaged = bytes;
        // Between 1 and 4 bytes, as bounded(4) gives 0 to 3. Positions may coincide and a new
        // value may equal the old one.
        const int changes = 1 + random.bounded(4);
        for (int k = 0; k < changes; ++k)
            damaged[random.bounded(int(damaged.size()))] = char(random.bounded(256));
        WriteAll(path, damaged);
        TSymbolLibrary_ lib;
        const HRESULT hr = lib.LoadFromFile(path);
        EXPECT_TRUE(hr == S_OK || hr == SYM_E_DUPLICATE_ID || hr == E_UNEXPECTED || hr == SYM_E_BAD_FORMAT) << hr;
        // Success is a proper outcome too, for instance when only a colour was hit, and a changed
        // Id may become a duplicate. Both leave symbols in place, so emptiness is asked for only
        // after the two failure codes.
        if (hr == E_UNEXPECTED || hr == SYM_E_BAD_FORMAT) {
            EXPECT_TRUE(lib.IsEmpty()) << "round " << round;
        }
        if (HasFailure()) break;
    }
}

TEST_F(Library, DamagedXmlFilesGiveErrorsOrDropTheirElements)
{
    TSymbolLibrary_ full;
    symlib::AddFullSymbols(full, 1001, true);
    const QString path = TempPath("damaged.xml");
    ASSERT_EQ(full.SaveToXML(path), S_OK);
    const QByteArray text = ReadAll(path);

    // Cut anywhere inside the document element: not well-formed.
    for (qsizetype cut = 0; cut + 10 < text.size(); cut += text.size() / 150 + 1) {
        WriteAll(path, text.left(cut));
        TSymbolLibrary_ lib;
        EXPECT_EQ(lib.LoadFromXML(path), E_UNEXPECTED) << "cut at " << cut;
        EXPECT_TRUE(lib.IsEmpty()) << "cut at " << cut;
        if (HasFailure()) break;
    }

    // Values that do not convert keep their defaults; elements without what they need are dropped.
    QByteArray bad = text;
    // A width of 4 becomes x4, which is no number. This costs only the value: the element that
    // carries it stays.
    bad.replace("Width=\"", "Width=\"x");
    // This is the Id of the second point symbol, and an Id below zero isn't accepted. The whole
    // symbol goes, leaving one of two.
    bad.replace("Id=\"1002\"", "Id=\"-4\"");
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(bad));
    const QDomNodeList layers = doc.elementsByTagName("Layer");
    for (int i = 0; i < layers.count(); ++i) {
        QDomElement layer = layers.item(i).toElement();
        // Kind numbers are changed in the DOM because a text replacement would also hit the Kind
        // attributes of cells and other elements.
        if (layer.attribute("Kind") == "1") layer.setAttribute("Kind", "77");
    }
    WriteAll(path, doc.toByteArray());
    TSymbolLibrary_ lib;
    // Dropped elements don't turn the load into an error; only the counts below reveal them.
    EXPECT_EQ(lib.LoadFromXML(path), S_OK);
    EXPECT_EQ(lib.Points->Count(), 1) << "the symbol with the negative Id is dropped";
    ASSERT_EQ(lib.Lines->Count(), 1);
    EXPECT_EQ(lib.Lines->GetSymbol(0)->GetCell(0)->Layers->Count(), 8) << "the layer of kind 77 is dropped";
    ASSERT_EQ(lib.Areas->Count(), 1);
    EXPECT_EQ(lib.Areas->GetSymbol(0)->GetCell(0)->Layers->Count(), 4);
}

TEST_F(Library, SavesThatFailLeaveTheOldFile)
{
    TSymbolLibrary_ lib;
    symlib::AddFullSymbols(lib, 1, true);
    EXPECT_EQ(lib.SaveToFile(TempPath("no/such/folder/lib.sli")), E_UNEXPECTED);
    EXPECT_EQ(lib.SaveToXML(TempPath("no/such/folder/lib.xml")), E_UNEXPECTED);
    EXPECT_EQ(lib.SaveToFile(TestTempFolder()), E_UNEXPECTED) << "a folder cannot become a file";

    // A stream that takes only part of the library: the write is reported as failed.
    TLimitedDevice device(20);
    TFileStreamEx stream(&device);
    // WriteToStream has to notice a short write on any of its fields, since the device accepts the
    // beginning of the library.
    EXPECT_EQ(lib.WriteToStream(&stream), E_UNEXPECTED);

    // A file that cannot be replaced stays as it was (not checkable where permissions do not hold, as for root).
    QTemporaryDir dir(TempPath("locked-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("kept.sli");
    WriteAll(path, "old content");
    // Takes away the right to create or rename entries in the folder, while kept.sli itself stays
    // writable. The save is expected to fail because it must put a new file in the folder and not
    // write over the old one in place.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
    QFile probe(dir.filePath("probe"));
    // Permissions are tried out and not assumed: when the probe can be created, the lock has no
    // effect for this user and the checks are skipped.
    const bool locked = !probe.open(QIODevice::WriteOnly);
    probe.close();
    if (locked) {
        EXPECT_EQ(lib.SaveToFile(path), E_UNEXPECTED);
        EXPECT_EQ(lib.SaveToXML(path), E_UNEXPECTED);
        EXPECT_EQ(ReadAll(path), "old content");
    }
    // Needed on both paths, as QTemporaryDir can't delete its content from a folder without write
    // permission. The checks above are EXPECT and not ASSERT so that this line is reached even
    // when they fail.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}
