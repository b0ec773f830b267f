// The transfers exchange file: the envelope written around real transfers of the transfer server, its file names,
// and a table of small fixtures that the reader takes, skips or refuses.
#include "colour/uTransfersExchange.h"
#include "outside/uComFactory.h"
#include "outside/uMRTransfers.h"
#include "outside/uXMLMirelIntf.h"
#include "outsidedraw/uSymbolLibraries.h"
#include "platform/uSysUtils.h"
#include "support/TestEnvironment.h"
#include "transfers/uSymbolTransfers.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A small table with two values: 1 has a description, 2 has none, and a default colour covers the
// rest. The round trip thus meets both kinds of entry.
ComPtr<ITableColorTransferByVariant> ColorTable()
{
    const ComPtr<ITableColorTransferByVariant> t = CoTableColorTransferByVariant::Create();
    t->setValueType(3);
    t->addEntry(OleVariant(1), 0x0000FF);
    t->setDescription(OleVariant(1), QStringLiteral("one"));
    t->addEntry(OleVariant(2), 0x00FF00);
    t->setDefaultColor(0xABCDEF);
    return t;
}

// Turns a transfer into XML text so that two objects can be compared by content. The object must
// support IXMLMirel. The saved element is not yet part of the document, so it is appended before
// printing.
QString Saved(const ComPtr<IUnknown> &Transfer)
{
    QDomDocument doc;
    QDomElement e;
    EXPECT_EQ(Transfer.query<IXMLMirel>()->saveToXML(doc, e, 0, nullptr), S_OK);
    doc.appendChild(e);
    return doc.toString();
}

// The "TransferTable" element a colour table transfer writes, as text.
QString TableElement()
{
    QDomDocument doc;
    QDomElement e;
    ColorTable().query<IXMLMirel>()->saveToXML(doc, e, 0, nullptr);
    doc.appendChild(e);
    // An indent of -1 makes Qt add no whitespace, so the text can be set inside the fixtures below
    // as it is.
    return doc.toString(-1);
}

// Gives each test its own temporary folder, removed together with the fixture.
class TransfersExchange : public testing::Test {
protected:
    QTemporaryDir Dir{TestTempFolder() + QStringLiteral("/exchange-XXXXXX")};
    void SetUp() override
    {
        RegisterTransferServer();
        // A fatal failure in SetUp keeps the test body from running, so no test works with a
        // folder that could not be made.
        ASSERT_TRUE(Dir.isValid());
    }
    QString Path(const QString &Name) const { return Dir.filePath(Name); }
};

TEST_F(TransfersExchange, FileNamesFollowTheWindowsRules)
{
    // Colour and symbol files have their extension replaced by .xml, while a style file keeps the
    // one it has and gets .xml when there is none. A dot in a folder name is no extension, as
    // /d.x/b shows, and a.b.XML loses just its last part.
    struct {
        const char *Chosen;
        TExchangeKind Kind;
        const char *Written;
    } cases[] = {
        {"/d/a.txt", TExchangeKind::Color, "/d/a.xml"},  {"/d/a.txt", TExchangeKind::Symbol, "/d/a.xml"},
        {"/d/a.txt", TExchangeKind::Style, "/d/a.txt"},  {"/d/b", TExchangeKind::Color, "/d/b.xml"},
        {"/d/b", TExchangeKind::Style, "/d/b.xml"},      {"/d.x/b", TExchangeKind::Symbol, "/d.x/b.xml"},
        {"/d/a.b.XML", TExchangeKind::Color, "/d/a.b.xml"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ExchangeFileName(QString::fromLatin1(c.Chosen), c.Kind), QString::fromLatin1(c.Written)) << c.Chosen;
}

TEST_F(TransfersExchange, AColourTableTransferGoesOutAndComesBackEqual)
{
    const ComPtr<ITableColorTransferByVariant> table = ColorTable();
    // The fields of an entry are name, description, type, variant and the transfer itself.
    const TExchangeWriteResult written = WriteTransfersExchangeFile(
        Path(QStringLiteral("a.xml")), TExchangeKind::Color,
        {{QStringLiteral("Roads"), QString(), TRF_TABLE, 0, ComPtr<IUnknown>(table)}}, nullptr);
    EXPECT_EQ(written.Written, 1);
    EXPECT_TRUE(written.LeftOut.isEmpty());

    QFile file(Path(QStringLiteral("a.xml")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QDomDocument doc;
    // The explicit bool suits both forms of setContent: depending on the Qt release it returns a
    // bool or a result object that converts explicitly.
    ASSERT_TRUE(bool(doc.setContent(&file)));
    const QDomElement root = doc.documentElement();
    EXPECT_EQ(root.tagName(), QStringLiteral("ColorTransfers"));
    const QDomElement element = root.firstChildElement();
    EXPECT_EQ(element.tagName(), QStringLiteral("ColorTransfer"));
    EXPECT_EQ(element.attribute(QStringLiteral("Name")), QStringLiteral("Roads"));
    EXPECT_TRUE(element.hasAttribute(QStringLiteral("Description"))); // written also when empty
    // The type flags are written as a decimal number, here TRF_TABLE alone.
    EXPECT_EQ(element.attribute(QStringLiteral("Type")), QStringLiteral("16"));
    // This colour entry has variant 0 and gets no attribute; the symbol test below finds one for
    // variant 8.
    EXPECT_FALSE(element.hasAttribute(QStringLiteral("Variant")));
    // Name, Description, Type in this order.
    file.seek(0);
    // The order has to be checked in the raw text, because the DOM does not keep attributes in a
    // defined order. Parsing had read the file to its end, hence the rewind above.
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_LT(text.indexOf(QStringLiteral("Name=")), text.indexOf(QStringLiteral("Description=")));
    EXPECT_LT(text.indexOf(QStringLiteral("Description=")), text.indexOf(QStringLiteral("Type=")));
    EXPECT_EQ(element.firstChildElement().tagName(), QStringLiteral("TransferTable"));

    const QList<TExchangeTransfer> read =
        ReadTransfersExchangeFile(Path(QStringLiteral("a.xml")), TExchangeKind::Color, nullptr, nullptr);
    ASSERT_EQ(read.size(), 1);
    EXPECT_EQ(read[0].Name, QStringLiteral("Roads"));
    EXPECT_EQ(read[0].Type, TRF_TABLE);
    ASSERT_TRUE(read[0].Transfer.query<ITableColorTransferByVariant>());
    // The reader builds a new object, so equality is judged by what both write as XML, not by the
    // pointers.
    EXPECT_EQ(Saved(read[0].Transfer), Saved(ComPtr<IUnknown>(table)));
}

TEST_F(TransfersExchange, NothingToWriteLeavesNoFileAndAFailureLeavesTheOldFile)
{
    // An object that cannot write itself (no XML persistence) is named and nothing is written.
    const ComPtr<IUnknown> standard(CoTViewObjList::Create());
    TExchangeWriteResult result = WriteTransfersExchangeFile(
        Path(QStringLiteral("none.xml")), TExchangeKind::Color,
        {{QStringLiteral("Standard"), QString(), TRF_TABLE, 0, standard}}, nullptr);
    // Leaving a transfer out is no error: the call returns normally, reports the name in LeftOut
    // and does not create an empty envelope.
    EXPECT_EQ(result.Written, 0);
    EXPECT_EQ(result.LeftOut, QStringList({QStringLiteral("Standard")}));
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("none.xml"))));

    // A folder that does not exist: the failure raises and names the reason.
    EXPECT_THROW(WriteTransfersExchangeFile(Path(QStringLiteral("gone/x.xml")), TExchangeKind::Color,
                                            {{QStringLiteral("T"), QString(), TRF_TABLE, 0, ComPtr<IUnknown>(ColorTable())}},
                                            nullptr),
                 EExchangeFileError);

    // An existing file stays as it was when the new one cannot be written over it.
    const QString kept = Path(QStringLiteral("kept.xml"));
    {
        QFile f(kept);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    // Write permission is taken from the folder, not from the file. The failure expected below
    // therefore comes from not being able to create a new file beside the old one.
    QFile::setPermissions(Dir.path(), QFile::ReadOwner | QFile::ExeOwner);
    // Some accounts, such as root, can write despite the permissions; the failure cannot be
    // provoked there and the block is skipped.
    if (!QFileInfo(Dir.path()).isWritable()) {
        EXPECT_THROW(WriteTransfersExchangeFile(kept, TExchangeKind::Color,
                                                {{QStringLiteral("T"), QString(), TRF_TABLE, 0,
                                                  ComPtr<IUnknown>(ColorTable())}},
                                                nullptr),
                     EExchangeFileError);
        QFile f(kept);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("old"));
        // Besides the old content, the folder must hold no half-written leftover.
        EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files), QStringList({QStringLiteral("kept.xml")}));
    }
    // The permissions are given back so that the temporary folder can be removed at the end.
    QFile::setPermissions(Dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(TransfersExchange, TheReaderTakesSkipsOrRefusesEachFixture)
{
    const QString table = TableElement();
    // Wraps a body in the usual document element; the next helper builds one transfer element with
    // a chosen type and content.
    const auto doc = [](const QString &Body) {
        return (QStringLiteral("<ColorTransfers>") + Body + QStringLiteral("</ColorTransfers>")).toUtf8();
    };
    const auto element = [&](const QString &Type, const QString &Child) {
        return QStringLiteral("<ColorTransfer Name=\"N\" Description=\"D\" Type=\"%1\">%2</ColorTransfer>")
            .arg(Type, Child);
    };
    // Three outcomes are told apart. A fitting element is read, an element with an unusable type
    // or no direct TransferTable is skipped without an error, and damaged content raises. The type
    // also accepts hexadecimal: $10 is 16 and 0x11 is 17, both with the table bit 16 set. Type 32
    // chooses the range class, which cannot load a table's content and so raises.
    struct {
        const char *What;
        QByteArray Data;
        int Read;     // transfers read; -1: the reader raises
        bool Table;   // the class of the first one read
    } cases[] = {
        {"table", doc(element(QStringLiteral("16"), table)), 1, true},
        {"range class over a table's content", doc(element(QStringLiteral("32"), table)), -1, false},
        {"type 0", doc(element(QStringLiteral("0"), table)), 0, false},
        {"missing type", doc(QStringLiteral("<ColorTransfer Name=\"N\">") + table + QStringLiteral("</ColorTransfer>")),
         0, false},
        {"hexadecimal type", doc(element(QStringLiteral("$10"), table)), 1, true},
        {"0x type", doc(element(QStringLiteral("0x11"), table)), 1, true},
        {"garbage type", doc(element(QStringLiteral("ten"), table)), 0, false},
        {"standard only", doc(element(QStringLiteral("128"), table)), 0, false},
        {"no TransferTable", doc(element(QStringLiteral("16"), QStringLiteral("<Other/>"))), 0, false},
        {"TransferTable not direct",
         doc(element(QStringLiteral("16"), QStringLiteral("<Wrap>") + table + QStringLiteral("</Wrap>"))), 0, false},
        {"other document element",
         (QStringLiteral("<Whatever><x>") + element(QStringLiteral("16"), table) + QStringLiteral("</x></Whatever>"))
             .toUtf8(),
         1, true},
        {"symbol elements only",
         doc(QStringLiteral("<SymbolTransfer Name=\"S\" Type=\"16\">") + table + QStringLiteral("</SymbolTransfer>")), 0,
         false},
        {"damaged TransferTable",
         doc(element(QStringLiteral("16"), QStringLiteral("<TransferTable ValueType=\"x\"><Item/></TransferTable>"))), -1,
         false},
        {"no XML", QByteArray("this is no XML"), -1, false},
        {"unclosed", QByteArray("<ColorTransfers><ColorTransfer>"), -1, false},
        {"empty", QByteArray(), -1, false},
        {"too deep", QByteArray(), -1, false},
    };
    // A document nested 300 deep.
    QByteArray deep;
    for (int i = 0; i < 300; ++i)
        deep += "<a>";
    for (int i = 0; i < 300; ++i)
        deep += "</a>";
    // The nested document is put into the last case by position, so "too deep" must stay at the
    // end of the table. The text is well formed, so the refusal is about depth.
    cases[sizeof(cases) / sizeof(cases[0]) - 1].Data = deep;
    for (const auto &c : cases) {
        if (c.Read < 0) {
            // Damaged input has to raise EExchangeFileError; an empty list would look like a file
            // without transfers.
            EXPECT_THROW(ReadTransfersExchange(c.Data, TExchangeKind::Color, nullptr, nullptr), EExchangeFileError)
                << c.What;
            continue;
        }
        // Declared outside the macro, because EXPECT_NO_THROW runs its statement in a block of its
        // own.
        QList<TExchangeTransfer> read;
        EXPECT_NO_THROW(read = ReadTransfersExchange(c.Data, TExchangeKind::Color, nullptr, nullptr)) << c.What;
        // This has to be an ASSERT: a wrong count ends the test before read[0] could reach into an
        // empty list.
        ASSERT_EQ(read.size(), c.Read) << c.What;
        if (c.Read > 0) {
            EXPECT_EQ(bool(read[0].Transfer.query<ITableColorTransferByVariant>()), c.Table) << c.What;
        }
    }
}

TEST_F(TransfersExchange, HugeFilesAreRefusedBeforeParsing)
{
    const QString path = Path(QStringLiteral("huge.xml"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Resizing gives a file one byte over the limit without writing that much data from memory.
    ASSERT_TRUE(f.resize(MaxExchangeFileSize + 1));
    f.close();
    // The content is no XML and the parser would raise the same exception type. The message is
    // therefore checked for the limit, which shows that the size check refused the file.
    try {
        ReadTransfersExchangeFile(path, TExchangeKind::Color, nullptr, nullptr);
        FAIL() << "a huge file was read";
    } catch (const EExchangeFileError &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("64 MB")));
    }
    // A missing file is reported with the same exception type, so callers need one handler for
    // both.
    EXPECT_THROW(ReadTransfersExchangeFile(Path(QStringLiteral("missing.xml")), TExchangeKind::Color, nullptr, nullptr),
                 EExchangeFileError);
}

TEST_F(TransfersExchange, SymbolTransfersAreTakenOnlyWhenEveryLibraryIsOpen)
{
    // The library is created by ProgID in the next line, so its servers must be registered by
    // then.
    RegisterSymbolLibraryServers();
    const ComPtr<ISymbolLibrary> library = CreateComObjectAs<ISymbolLibrary>(PROGID_STDSYMBOLLIBRARY);
    ASSERT_EQ(library->open(QString(), 1), S_OK);
    const ComPtr<IStdSymbolTransfer> standard = CoStdSymbolTransfer::Create();
    // Both transfers refer to the same library object, this one through a range and the table
    // through its row. Whether they can be read back depends on that library being open.
    ASSERT_EQ(standard->addRange(1, 0, 5, 0, OleVariant(ComPtr<IDispatch>(library))), S_OK);
    const ComPtr<ITableSymbolTransferByVariant> table = CoTableSymbolTransferByVariant::Create();
    table->setValueType(1, 8);
    table->addRow(1, OleVariant(QStringLiteral("a")), 3, OleVariant(ComPtr<IDispatch>(library)));

    QDomDocument document;
    // The envelope is built in memory; no file is needed, and the bytes taken from it below serve
    // several reads.
    const TExchangeWriteResult result = BuildExchangeDocument(
        document, TExchangeKind::Symbol,
        {{QStringLiteral("Std"), QStringLiteral("d"), TRF_STANDARD | TRF_TABLE, 3, ComPtr<IUnknown>(standard)},
         {QStringLiteral("Tab"), QString(), TRF_TABLE, 8, ComPtr<IUnknown>(table)}},
        nullptr);
    ASSERT_EQ(result.Written, 2);
    const QDomElement second = document.documentElement().firstChildElement().nextSiblingElement();
    EXPECT_EQ(second.attribute(QStringLiteral("Variant")), QStringLiteral("8"));
    const QByteArray bytes = document.toByteArray();

    // Without the library open: both skipped (a transfer kept by its paths only is not imported).
    const ComPtr<ITViewObjList> none = CoTViewObjList::Create();
    EXPECT_TRUE(ReadTransfersExchange(bytes, TExchangeKind::Symbol, nullptr, none.get()).isEmpty());
    // A null list of open libraries counts the same as an empty one.
    EXPECT_TRUE(ReadTransfersExchange(bytes, TExchangeKind::Symbol, nullptr, nullptr).isEmpty());

    const ComPtr<ITViewObjList> open = CoTViewObjList::Create();
    const ComPtr<ITViewObjEntry> entry = CoTLibraryEntry::Create();
    entry->setObject(OleVariant(ComPtr<IDispatch>(library)));
    entry->setName(QStringLiteral("0"));
    // The list now holds the very library the transfers were built over, and the same bytes that
    // gave nothing before yield both transfers.
    open->add(0, entry.get());
    const QList<TExchangeTransfer> read = ReadTransfersExchange(bytes, TExchangeKind::Symbol, nullptr, open.get());
    // The count is asserted before the entries are used. They come back in the order written, with
    // the variants 3 and 8 they were given.
    ASSERT_EQ(read.size(), 2);
    EXPECT_TRUE(read[0].Transfer.query<IStdSymbolTransfer>());
    EXPECT_EQ(read[0].Variant, 3);
    EXPECT_TRUE(read[1].Transfer.query<ITableSymbolTransferByVariant>());
    EXPECT_EQ(read[1].Variant, 8);
    // The style reader takes only standard transfers; it finds no "StyleTransfer" element here.
    EXPECT_TRUE(ReadTransfersExchange(bytes, TExchangeKind::Style, nullptr, open.get()).isEmpty());
}

} // namespace
