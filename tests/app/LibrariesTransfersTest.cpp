// The libraries and transfers of the application: the standard objects of every project, opening libraries, the
// list handlers, the project file's library and transfer sections, the style libraries of a style transfer and the
// reload after the symbol editor saved a library.
#include "StartedAppTest.h"

#include "app/fMain.h"
#include "app/fSplash.h"
#include "app/uMirel32.h"
#include "automation/uMirel32Auto.h"
#include "foundation/uMessagesList.h"
#include "foundation/uMirelParams.h"
#include "outside/uComFactory.h"
#include "outside/uMRTransfers.h"
#include "outside/uXMLMirelIntf.h"
#include "platform/uGlyphorShare.h"
#include "platform/uMessageBus.h"
#include "platform/uSharedMemory.h"
#include "platform/uProgramInfo.h"
#include "project/uMRProject.h"
#include "support/ModalScript.h"
#include "support/SymbolLibraryFixtures.h"
#include "support/TestUi.h"
#include "symbolmodel/uSymObjects8.h"
#include "transfers/fGetSymbol.h"
#include "transfers/fPreviewStyleTrf.h"
#include "transfers/fPreviewSymTrf.h"
#include "transfers/fTransferLists.h"
#include "transfers/uSampleLists.h"

#include <QDir>
#include <QDockWidget>
#include <QPainter>
#include <QFile>
#include <QTemporaryDir>

namespace {

class LibrariesTransfersTest : public StartedAppTest {
protected:
    void SetUp() override
    {
        StartedAppTest::SetUp();
        StartApp(QStringLiteral("_newProject"));
    }

    // A library file of the symbol model with points First..Last (and one line and one area).
    QString LibraryFile(const QString &Name, qint32 First, qint32 Last, const QString &Folder = QString())
    {
        TSymbolLibrary_ library;
        qint32 index = -1;
        for (qint32 n = First; n <= Last; ++n)
            library.Points->AddNewSymbol(QStringLiteral("P%1").arg(n), n, index);
        library.Lines->AddNewSymbol(QStringLiteral("L"), 7, index);
        library.Areas->AddNewSymbol(QStringLiteral("A"), 9, index);
        const QString path = QDir(Folder.isEmpty() ? Dir.path() : Folder).filePath(Name);
        EXPECT_EQ(library.Save(path), S_OK);
        return path;
    }

    QStringList Messages() const
    {
        QStringList list;
        for (int i = 0; i < App->MessageList->Count(); ++i)
            list << App->MessageList->GetItem(i)->Text;
        return list;
    }

    QString Text(const QString &Key) { return App->GetLangText(Key); }

    // The resident size of the process in KiB (0 where it cannot be read).
    static qint64 ResidentKiB()
    {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return 0;
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("VmRSS:"))
                return line.mid(6).trimmed().split(' ').value(0).toLongLong();
        return 0;
    }

    static QList<QDomElement> Elements(const QString &Xml, const QString &Name)
    {
        QDomDocument doc;
        doc.setContent(Xml);
        QList<QDomElement> list;
        const QDomNodeList nodes = doc.elementsByTagName(Name);
        for (int i = 0; i < nodes.count(); ++i)
            list << nodes.item(i).toElement();
        return list;
    }

    // The first and last code of the standard transfer's ranges of a kind on a library.
    static std::pair<qint32, qint32> RangeOf(const ComPtr<ISymbolTransfer> &Transfer, qint32 Kind, ISymbolLibrary *Lib)
    {
        ComPtr<ITransferItems> items;
        EXPECT_EQ(Transfer->items(Kind, items), S_OK);
        for (qint32 i = 0; items && i < items->count(); ++i) {
            TTransferItem item;
            items->item(i, item);
            if (item.Library.get() == Lib)
                return {item.Value.AsInteger(), item.Value2.AsInteger()};
        }
        return {0, -1};
    }
};

TEST_F(LibrariesTransfersTest, EveryProjectHasItsStandardLibrariesAndTransfers)
{
    auto check = [&] {
        ASSERT_EQ(App->ColorTransfers->Count(), 1);
        EXPECT_EQ(App->ColorTransfers->GetItem(0)->GetFlags(), 0x51);
        EXPECT_EQ(App->ColorTransfers->GetItem(0)->Name, QStringLiteral("MirelColorTransfer"));
        ASSERT_EQ(App->SymbolTransfers->Count(), 1);
        EXPECT_EQ(App->SymbolTransfers->GetItem(0)->GetFlags(), 0xC1);
        ASSERT_EQ(App->StyleTransfers->Count(), 1);
        EXPECT_EQ(App->StyleTransfers->GetItem(0)->GetFlags(), 0xC1);
        ASSERT_EQ(App->SymbolLibs()->Count(), 1);
        TSymbolLibsItem *std = App->SymbolLibs()->GetItem(0);
        EXPECT_EQ(std->FileName, QStringLiteral("STDLIB"));
        EXPECT_EQ(std->Flags, 0x41);
        EXPECT_EQ(App->DefaultSymbolLibIndex(), 0);
        // Samples of every kind of the standard library, 80 x 24 each.
        for (qint32 kind = 1; kind <= 3; ++kind) {
            const TSymbolTransferDraw *draw = GetSymLibDraw(std, kind);
            ASSERT_NE(draw, nullptr);
            EXPECT_EQ(draw->GetCount(), 16);
            ASSERT_EQ(draw->Images.size(), 16);
            EXPECT_EQ(draw->Images.first().size(), QSize(80, 24));
        }
        ASSERT_EQ(App->StyleLibs->Count(), 1);
        EXPECT_EQ(App->StyleLibs->GetItem(0)->Flags, 0x41);
        ASSERT_NE(App->StyleLibs->GetItem(0)->Draw, nullptr);
        EXPECT_EQ(App->StyleLibs->GetItem(0)->Draw->GetCount(), 10);
        EXPECT_EQ(App->StyleTransfers->GetItem(0)->PointsDraw->GetCount(), 10);
        EXPECT_EQ(App->SymbolTransfers->GetItem(0)->PointsDraw->GetCount(), 16);
        // The standard transfer's default symbols: points 0, lines 0, areas 1 of the standard library.
        qint32 number = -1;
        OleVariant library;
        ASSERT_EQ(App->StdSymbolTransfer->getDefaultSymbol(3, number, library), S_OK);
        EXPECT_EQ(number, 1);
        // Each window shows its list's one row.
        for (TTransferListWindowF *w : std::initializer_list<TTransferListWindowF *>{
                 App->ColorTransfersWindow.get(), App->SymbolLibsWindow.get(), App->StyleLibsWindow.get(),
                 App->SymbolTransfersWindow.get(), App->StyleTransfersWindow.get()}) {
            ASSERT_NE(w, nullptr);
            EXPECT_EQ(w->RowCount(), 1) << w->objectName().toStdString();
        }
        EXPECT_EQ(App->SymbolLibsWindow->RowTexts(0).mid(2, 3), QStringList({"16", "16", "16"}));
    };
    check();
    // Closing empties the lists; the next project has its own standard objects again.
    ASSERT_TRUE(App->CloseCurrentProject());
    EXPECT_EQ(App->SymbolLibs()->Count(), 0);
    EXPECT_EQ(App->StdSymbolTransfer, nullptr);
    ASSERT_TRUE(OpenAsProgram(Dir.filePath(QStringLiteral("gone.xml"))));
    check();
}

TEST_F(LibrariesTransfersTest, OpeningLibrariesAndMakingTheirTransfers)
{
    const QString file = LibraryFile(QStringLiteral("roads.xml"), 3, 8);
    const int index = App->OpenSymbolLibrary(file, QStringLiteral("Roads"), QString());
    ASSERT_EQ(index, 1);
    EXPECT_EQ(GetSymLibDraw(App->SymbolLibs()->GetItem(index), 1)->GetCount(), 6);
    EXPECT_EQ(App->SymbolLibsWindow->RowTexts(1).mid(0, 5), QStringList({"Roads", "", "6", "1", "1"}));
    QString text = QStringLiteral("ROADS.xml");
    EXPECT_EQ(App->findSymbolLibByFileName(text), S_OK);
    EXPECT_EQ(text, file);
    text = QStringLiteral("other.xml");
    EXPECT_EQ(App->findSymbolLibByFileName(text), S_FALSE);
    EXPECT_EQ(text, QStringLiteral("other.xml"));
    // A second library of the same name, and a file that is no library: not opened, the message names the file.
    EXPECT_EQ(App->OpenSymbolLibrary(file, QStringLiteral("Roads"), QString()), -1);
    const QString junk = Dir.filePath(QStringLiteral("junk.sym"));
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("no library");
    f.close();
    EXPECT_EQ(App->OpenSymbolLibrary(junk, QStringLiteral("Junk"), QString()), -1);
    EXPECT_EQ(App->SymbolLibs()->Count(), 2);
    EXPECT_EQ(App->SymbolLibsWindow->RowCount(), 2);
    EXPECT_TRUE(Messages().contains(FormatMessage(Text(QStringLiteral("msNoLibraryOpen")), {junk})));

    // A transfer for the library under a name in use: "(2)", standard and table, following the library.
    const QString name = App->SymbolTransfers->GetItem(0)->Name;
    const int t = App->NewSymbolTransferForLibrary(index, name, QStringLiteral("made"), true, true);
    ASSERT_EQ(t, 1);
    TSymbolTransfersItem *item = App->SymbolTransfers->GetItem(t);
    EXPECT_EQ(item->Name, name + QStringLiteral("(2)"));
    EXPECT_EQ(item->GetFlags(), 0x91);
    EXPECT_TRUE(item->AutoUpdate);
    EXPECT_EQ(item->Path, file);
    EXPECT_EQ(App->DefaultSymbolTransfer(), item->Transfer);
    EXPECT_EQ(RangeOf(item->Transfer, 1, App->SymbolLibs()->GetItem(index)->LibraryObject.get()),
              std::make_pair(3, 8));
    EXPECT_EQ(RangeOf(item->Transfer, 1, App->StdSymbolLibrary.get()), std::make_pair(0, 15));
    EXPECT_EQ(App->SymbolTransfersWindow->RowCount(), 2);

    // Drawing and the samples of a symbol through the automation members: the first library holding it.
    const QString more = LibraryFile(QStringLiteral("more.xml"), 20, 25);
    ASSERT_EQ(App->OpenSymbolLibrary(more, QStringLiteral("More"), QString()), 2);
    QImage image(40, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    EXPECT_EQ(App->drawSymbol(0, 1, painter, 40, 40, 5, 0), S_OK);
    EXPECT_EQ(App->drawSymbol(0, 1, painter, 40, 40, 99, 0), S_FALSE);
    painter.end();
    int ink = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ink += image.pixel(x, y) != qRgb(255, 255, 255);
    EXPECT_GT(ink, 0);
    QList<QImage> images;
    qint32 width = 0, height = 0;
    OleVariant ids;
    ASSERT_EQ(App->getSymbolImages(0, 4, 25, images, width, height, ids), S_OK);
    EXPECT_EQ(images.size(), 6);
    EXPECT_EQ(QSize(width, height), QSize(80, 24));
    EXPECT_EQ(ids.ElementCount(), 6);
    EXPECT_EQ(ids.GetElement(5).AsInteger(), 25);
    EXPECT_EQ(App->getSymbolImages(0, 4, 99, images, width, height, ids), S_FALSE);

    // The standard library cannot be removed; another library can, which changes the project.
    App->Project->SetChanged(false);
    App->SymbolLibs()->Delete(0);
    EXPECT_EQ(App->SymbolLibs()->Count(), 3);
    EXPECT_FALSE(App->Project->Changed());
    App->SymbolLibs()->Delete(2);
    EXPECT_EQ(App->SymbolLibs()->Count(), 2);
    EXPECT_EQ(App->SymbolLibsWindow->RowCount(), 2);
    EXPECT_TRUE(App->Project->Changed());

    // The style library of a file that does not open is not kept.
    EXPECT_EQ(App->OpenStyleLibrary(Dir.filePath(QStringLiteral("none.tts")), QStringLiteral("None"), QString()), -1);
    EXPECT_EQ(App->StyleLibs->Count(), 1);
    EXPECT_EQ(App->StyleLibsWindow->RowCount(), 1);
    EXPECT_TRUE(Messages().contains(FormatMessage(Text(QStringLiteral("msNoLibraryOpen")),
                                                  {Dir.filePath(QStringLiteral("none.tts"))})));
}

TEST_F(LibrariesTransfersTest, TheLibraryWindowOpensALibraryWithItsStandardTransfer)
{
    const QString file = LibraryFile(QStringLiteral("roads.xml"), 3, 8);
    ModalScript script([&](QDialog &form) {
        setText(form, QStringLiteral("eFile"), file);
        setText(form, QStringLiteral("eName"), QStringLiteral("Roads"));
        setText(form, QStringLiteral("eTrfName"), QStringLiteral("Roads transfer"));
        click(form, QStringLiteral("btOK"));
    });
    App->SymbolLibsWindow->acOpen->trigger();
    // The library and its standard transfer (the new default) reach both windows through the lists' events.
    ASSERT_EQ(App->SymbolLibs()->Count(), 2);
    EXPECT_EQ(App->SymbolLibsWindow->RowTexts(1).mid(0, 5), QStringList({"Roads", "", "6", "1", "1"}));
    ASSERT_EQ(App->SymbolTransfers->Count(), 2);
    TSymbolTransfersItem *item = App->SymbolTransfers->GetItem(1);
    EXPECT_EQ(item->Name, QStringLiteral("Roads transfer"));
    EXPECT_TRUE(item->Default);
    EXPECT_EQ(App->SymbolTransfersWindow->RowTexts(1).at(0), QStringLiteral("Roads transfer"));
    EXPECT_TRUE(App->SymbolTransfersWindow->RowFont(1).bold());

    // The library cannot be closed while its transfer uses it.
    ModalScript refused;
    App->SymbolLibsWindow->lvLibs->setCurrentItem(App->SymbolLibsWindow->lvLibs->topLevelItem(1));
    App->SymbolLibsWindow->acDelete->trigger();
    ASSERT_EQ(refused.messages().size(), 1);
    EXPECT_EQ(refused.messages().at(0).Text, FormatMessage(Text(QStringLiteral("msSymbolLibsNoDelete")), {"Roads"}));
    EXPECT_EQ(App->SymbolLibs()->Count(), 2);
}

TEST_F(LibrariesTransfersTest, DeletingTransfersKeepsADefault)
{
    ModalScript script;
    const int before = App->MessageList->Count();
    // The standard transfers are protected.
    App->SymbolTransfers->Delete(0);
    App->StyleTransfers->Delete(0);
    App->ColorTransfers->Delete(0);
    EXPECT_EQ(App->SymbolTransfers->Count(), 1);
    EXPECT_EQ(App->StyleTransfers->Count(), 1);
    EXPECT_EQ(App->ColorTransfers->Count(), 1);
    EXPECT_EQ(App->MessageList->Count(), before);

    struct TCase {
        TSymbolTransfersList *List;
        TSymbolTransfersF *Window;
        ComPtr<IStdSymbolTransfer> Standard;
    } cases[] = {{App->SymbolTransfers.get(), App->SymbolTransfersWindow.get(), App->StdSymbolTransfer},
                 {App->StyleTransfers.get(), App->StyleTransfersWindow.get(), App->StdStyleTransfer}};
    int beeps = 0;
    for (const TCase &c : cases) {
        const int index = c.List->AddTransfer(QStringLiteral("Roads"), QString(), false,
                                              ComPtr<ISymbolTransfer>(CoTableSymbolTransferByVariant::Create()));
        ASSERT_EQ(index, 1);
        c.List->GetItem(index)->SetFlags(0x13);
        EXPECT_FALSE(c.List->GetItem(0)->Default);
        EXPECT_EQ(c.Window->RowCount(), 2);
        c.List->Delete(index);
        ASSERT_EQ(c.List->Count(), 1);
        EXPECT_TRUE(c.List->GetItem(0)->Default);
        EXPECT_EQ(c.Window->RowCount(), 1);
        EXPECT_GT(script.beeps(), beeps);
        beeps = script.beeps();
        EXPECT_TRUE(Messages().contains(
            FormatMessage(Text(QStringLiteral("msDeleteImpSymTransferInfo")), {c.List->GetItem(0)->Name})));
    }
    EXPECT_TRUE(App->Project->Changed());

    // Closing a project whose default colour transfer is another one asks nothing and shows nothing.
    const int index = App->ColorTransfers->Add(QStringLiteral("Soils"), QString(),
                                               ComPtr<IColorTransfer>(CoTableColorTransferByVariant::Create()));
    App->ColorTransfers->GetItem(index)->SetFlags(0x11);
    const int shown = App->MessageList->Count();
    App->Project->SetChanged(false);
    ASSERT_TRUE(App->CloseCurrentProject());
    EXPECT_EQ(App->MessageList->Count(), shown);
    EXPECT_EQ(App->ColorTransfers->Count(), 0);
}

TEST_F(LibrariesTransfersTest, LibrarySectionsFollowTheProjectFolder)
{
    const QString folderA = Dir.filePath(QStringLiteral("a")), folderB = Dir.filePath(QStringLiteral("b"));
    QDir().mkpath(folderA);
    QDir().mkpath(folderB);
    const QString lib = LibraryFile(QStringLiteral("roads.XML"), 1, 4, folderA);
    ASSERT_TRUE(App->Project->SaveAs(folderA + QStringLiteral("/p.xml"))); // "_ProjectFolder" names folder a
    // ".XML" in capitals goes to the server of the ".sli" and ".xml" files, another extension to the user server.
    QStringList servers;
    auto server = [&](const QString &ProgID, const QString &Real) {
        return std::make_unique<TComClassOverride>(ProgID, [&servers, ProgID, Real] {
            servers << ProgID;
            return CreateComObject(Real);
        });
    };
    const QString userLib = LibraryFile(QStringLiteral("user.lib"), 1, 2);
    {
        auto user = server(PROGID_USRSYMBOLLIBRARY, PROGID_MRSYMBOLLIB8);
        ASSERT_GE(App->OpenSymbolLibrary(userLib, QStringLiteral("User"), QString()), 0);
        App->SymbolLibs()->Delete(1);
    }
    int index = -1;
    {
        auto lib8 = server(PROGID_MRSYMBOLLIB8, PROGID_USRSYMBOLLIBRARY);
        index = App->OpenSymbolLibrary(lib, QStringLiteral("Roads"), QStringLiteral("main roads"));
    }
    EXPECT_EQ(servers, QStringList({PROGID_USRSYMBOLLIBRARY, PROGID_MRSYMBOLLIB8}));
    ASSERT_GE(index, 0);
    const qint32 id = App->SymbolLibs()->GetItem(index)->ID;
    ASSERT_TRUE(App->Project->SaveAs(folderA + QStringLiteral("/p.xml")));
    QFile saved(folderA + QStringLiteral("/p.xml"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray content = saved.readAll();
    EXPECT_TRUE(content.contains("Source=\"%_ProjectFolder%/roads.XML\"")) << content.toStdString();
    EXPECT_TRUE(content.contains("Source=\"STDLIB\""));
    // The project and its library moved to folder b: the library opens from there, with its stored ID.
    ASSERT_TRUE(QFile::copy(folderA + QStringLiteral("/p.xml"), folderB + QStringLiteral("/p.xml")));
    ASSERT_TRUE(QFile::rename(lib, folderB + QStringLiteral("/roads.XML")));
    ASSERT_TRUE(OpenAsProgram(folderB + QStringLiteral("/p.xml")));
    ASSERT_EQ(App->SymbolLibs()->Count(), 2);
    EXPECT_EQ(App->SymbolLibs()->GetItem(1)->FileName, folderB + QStringLiteral("/roads.XML"));
    EXPECT_EQ(App->SymbolLibs()->GetItem(1)->Description, QStringLiteral("main roads"));
    EXPECT_EQ(App->SymbolLibs()->GetItem(1)->ID, id);
    EXPECT_EQ(App->StyleLibs->Count(), 1); // the standard text-style library is not opened twice
    EXPECT_FALSE(App->Project->Changed());

    // "stdlib" opens nothing (the standard library takes its ID); a missing file shows the Source as stored, is
    // kept as read and the load goes on; an ID that is no number keeps the entry's own.
    const QString other = LibraryFile(QStringLiteral("other.sli"), 1, 2);
    const QString xml = QStringLiteral("<Project><SymbolLibraryes>"
                                       "<SymbolLibrary Name=\"S\" Source=\"stdlib\" ID=\"5\"/>"
                                       "<SymbolLibrary Name=\"Gone\" Source=\"%_ProjectFolder%/gone.sli\" ID=\"6\"/>"
                                       "<SymbolLibrary Source=\"%1\"/>"
                                       "<SymbolLibrary Name=\"Other\" Source=\"%1\" ID=\"x12\"/>"
                                       "</SymbolLibraryes></Project>")
                            .arg(other);
    EXPECT_TRUE(App->LoadSymbolLibrariesFromXML(Elements(xml, QStringLiteral("SymbolLibrary"))));
    ASSERT_EQ(App->SymbolLibs()->Count(), 3);
    EXPECT_EQ(App->SymbolLibs()->GetItem(2)->Name, QStringLiteral("Other"));
    EXPECT_NE(App->SymbolLibs()->GetItem(2)->ID, 12);
    EXPECT_NE(App->SymbolLibs()->GetItem(2)->ID, 0);
    EXPECT_EQ(App->SymbolLibs()->GetItem(0)->ID, 5);
    EXPECT_TRUE(Messages().contains(
        FormatMessage(Text(QStringLiteral("msLibraryKept")), {QStringLiteral("%_ProjectFolder%/gone.sli")})));
    ASSERT_EQ(App->KeptSymbolLibraries.size(), 1);
    EXPECT_EQ(App->KeptSymbolLibraries[0].Element.attribute(QStringLiteral("Name")), QStringLiteral("Gone"));
}

// A colour transfer whose content cannot be written.
class TBrokenColorTransfer : public TComObject, public IColorTransfer, public IXMLMirel {
public:
    TColor colorOf(const OleVariant &) override { return 0; }
    TColorResolverPtr colorResolver() override { return {}; }
    qint32 transferID() override { return 777; }
    HRESULT saveToXML(QDomDocument &, QDomElement &, qint32, ISubstPathManager *) override { return E_FAIL; }
    HRESULT loadFromXML(QDomDocument &, const QDomElement &, ISubstPathManager *) override { return E_FAIL; }
};

TEST_F(LibrariesTransfersTest, TransferSectionsKeepEveryTransfer)
{
    const QString lib = LibraryFile(QStringLiteral("roads.sli"), 2, 5);
    const int libIndex = App->OpenSymbolLibrary(lib, QStringLiteral("Roads"), QString());
    ASSERT_GE(libIndex, 0);
    // Colour transfers: a table and a range, with their identities.
    ComPtr<ITableColorTransferByVariant> table = CoTableColorTransferByVariant::Create();
    ASSERT_EQ(table->setValueType(8), S_OK);
    ASSERT_EQ(table->addEntry(OleVariant(QStringLiteral("A")), 0xFF), S_OK);
    ComPtr<IRangeColorTransferByVariant> range = CoRangeColorTransferByVariant::Create();
    ASSERT_EQ(range->setValueType(5), S_OK);
    ASSERT_EQ(App->ColorTransfers->Add(QStringLiteral("Soils"), QStringLiteral("by kind"), ComPtr<IColorTransfer>(table)), 1);
    ASSERT_EQ(App->ColorTransfers->Add(QStringLiteral("Heights"), QString(), ComPtr<IColorTransfer>(range)), 2);
    App->ColorTransfers->GetItem(1)->SetFlags(0x12);
    App->ColorTransfers->GetItem(2)->SetFlags(0x23);
    App->ColorTransfers->GetItem(0)->SetName(QStringLiteral("Standard colours"));
    App->ColorTransfers->GetItem(0)->Colors = {0x0000FF, 0x00FF00};
    // Symbol transfers: a table by strings, a range by doubles, two standard ones (auto-update on and off).
    ComPtr<ITableSymbolTransferByVariant> symTable = CoTableSymbolTransferByVariant::Create();
    ASSERT_EQ(symTable->setValueType(1, 8), S_OK);
    ComPtr<IRangeSymbolTransferByVariant> symRange = CoRangeSymbolTransferByVariant::Create();
    ASSERT_EQ(symRange->setValueType(2, 5), S_OK);
    ASSERT_EQ(App->SymbolTransfers->AddTransfer(QStringLiteral("Kinds"), QStringLiteral("k"), false,
                                                ComPtr<ISymbolTransfer>(symTable)), 1);
    ASSERT_EQ(App->SymbolTransfers->AddTransfer(QStringLiteral("Widths"), QString(), false,
                                                ComPtr<ISymbolTransfer>(symRange)), 2);
    App->SymbolTransfers->GetItem(1)->SetFlags(0x12);
    App->SymbolTransfers->GetItem(2)->SetFlags(0x22);
    ASSERT_EQ(App->NewSymbolTransferForLibrary(libIndex, QStringLiteral("Roads"), QString(), false, false), 3);
    ASSERT_EQ(App->NewSymbolTransferForLibrary(libIndex, QStringLiteral("Roads"), QString(), false, false), 4);
    App->SymbolTransfers->GetItem(4)->AutoUpdate = false;
    App->SymbolTransfers->GetItem(0)->Rename(QStringLiteral("My symbols"));
    App->StyleTransfers->GetItem(0)->Rename(QStringLiteral("My styles"));
    ASSERT_EQ(App->NewStyleTransferForLibrary(0, QStringLiteral("Labels"), QString(), false), 1);

    struct TSnapshot {
        QString Name, Description, Path;
        qint32 Type, ID, ValueType;
        bool AutoUpdate;
        bool operator==(const TSnapshot &) const = default;
    };
    auto snapshot = [&](TSymbolTransfersList *list) {
        QList<TSnapshot> s;
        for (int i = 0; i < list->Count(); ++i) {
            const TSymbolTransfersItem *item = list->GetItem(i);
            s.append({item->Name, item->Description, item->Path, item->GetFlags(), item->ID, item->ValueType,
                      item->AutoUpdate});
        }
        return s;
    };
    auto colours = [&] {
        QList<TSnapshot> s;
        for (int i = 0; i < App->ColorTransfers->Count(); ++i) {
            const TColorTransferItem *item = App->ColorTransfers->GetItem(i);
            s.append({item->Name, item->Description, QString(), item->GetFlags(), item->ID, 0, false});
        }
        return s;
    };
    const QList<TSnapshot> symbols = snapshot(App->SymbolTransfers.get());
    const QList<TSnapshot> styles = snapshot(App->StyleTransfers.get());
    const QList<TSnapshot> colourItems = colours();
    EXPECT_EQ(symbols.at(2).ValueType, 5);
    EXPECT_EQ(symbols.at(1).ValueType, 8);

    // Saved and read twice (the second time by a project that was read itself): the same transfers.
    const QString file = Dir.filePath(QStringLiteral("p.xml"));
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(App->Project->SaveAs(file));
        ASSERT_TRUE(OpenAsProgram(file));
        EXPECT_EQ(snapshot(App->SymbolTransfers.get()), symbols);
        EXPECT_EQ(snapshot(App->StyleTransfers.get()), styles);
        EXPECT_EQ(colours(), colourItems);
    }
    // A transfer made after the reading gets an identity no item of its list has.
    const int made = App->SymbolTransfers->AddTransfer(QStringLiteral("New"), QString(), false,
                                                       ComPtr<ISymbolTransfer>(CoStdSymbolTransfer::Create()));
    EXPECT_EQ(App->SymbolTransfers->IndexOfID(App->SymbolTransfers->GetItem(made)->ID), made);
    App->SymbolTransfers->Delete(made);
    EXPECT_EQ(App->ColorTransfers->GetItem(0)->Colors, QList<TColor>({0x0000FF, 0x00FF00}));
    EXPECT_EQ(App->DefaultColorTransfer(), App->ColorTransfers->GetItem(2)->Transfer);
    // The standard transfers read back are bound to the library opened from the file.
    EXPECT_EQ(RangeOf(App->SymbolTransfers->GetItem(3)->Transfer, 1, App->SymbolLibs()->GetItem(1)->LibraryObject.get()),
              std::make_pair(2, 5));
    EXPECT_EQ(App->SymbolTransfers->GetItem(3)->PointsDraw->GetCount(), 4);

    // Skipped: a colour transfer of no kind, a symbol transfer of a name in use, empty and malformed colours.
    const QString xml = QStringLiteral(
        "<Project><ColorTransfers><MirelColorTransfer ID=\"x\"><Item Color=\"\"/><Item Color=\"bad\"/>"
        "<Item Color=\"#010203\"/></MirelColorTransfer>"
        "<ColorTransfer Name=\"NoKind\" Type=\"2\"><TransferTable/></ColorTransfer>"
        "<ColorTransfer Name=\"NoTable\" Type=\"16\"/></ColorTransfers>"
        "<SymbolTransfers><SymbolTransfer Name=\"KINDS\" Type=\"16\"><TransferTable/></SymbolTransfer>"
        "<SymbolTransfer Name=\"Odd\" Type=\"1\"><TransferTable/></SymbolTransfer></SymbolTransfers></Project>");
    const qint32 stdId = App->ColorTransfers->GetItem(0)->ID;
    const int colourCount = App->ColorTransfers->Count(), symbolCount = App->SymbolTransfers->Count();
    EXPECT_TRUE(App->LoadColorTransfersFromXML(Elements(xml, QStringLiteral("ColorTransfers"))));
    EXPECT_TRUE(App->LoadSymbolTransfersFromXML(Elements(xml, QStringLiteral("SymbolTransfers"))));
    EXPECT_FALSE(App->LoadStyleTransfersFromXML({}));
    EXPECT_EQ(App->ColorTransfers->Count(), colourCount);
    EXPECT_EQ(App->SymbolTransfers->Count(), symbolCount);
    EXPECT_EQ(App->ColorTransfers->GetItem(0)->ID, stdId);
    EXPECT_EQ(App->ColorTransfers->GetItem(0)->Colors.size(), 3);
    EXPECT_EQ(App->ColorTransfers->GetItem(0)->Colors.last(), TColor(0x030201));

    // A transfer that cannot write itself: the section is cut short, the saver answers false and logs why.
    ASSERT_GE(App->ColorTransfers->Add(QStringLiteral("Broken"), QString(),
                                       ComPtr<IColorTransfer>(new TBrokenColorTransfer)), 0);
    QDomDocument doc;
    QDomElement root = doc.createElement(QStringLiteral("Project"));
    doc.appendChild(root);
    EXPECT_FALSE(App->SaveColorTransfersToXML(doc, root));
    EXPECT_EQ(root.elementsByTagName(QStringLiteral("ColorTransfers")).count(), 1);
    EXPECT_TRUE(App->SaveSymbolTransfersToXML(doc, root));
    EXPECT_FALSE(App->SaveStyleTransfersToXML(doc, QDomElement()));
}

TEST_F(LibrariesTransfersTest, StyleLibrariesOfAStyleTransfer)
{
    // A style transfer over the standard text-style library and over a library that is not open.
    const QString tts = Dir.filePath(QStringLiteral("extra.tts"));
    QFile f(tts);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<TextStyles><Style Number=\"20\" Font=\"Serif\" Height=\"2\"/></TextStyles>");
    f.close();
    ComPtr<ISymbolLibrary> extra = CreateComObjectAs<ISymbolLibrary>(PROGID_TTFTEXTSTYLELIBRARY);
    ASSERT_EQ(extra->open(tts, 0), S_OK);
    ComPtr<IStdSymbolTransfer> transfer = CoStdSymbolTransfer::Create();
    ASSERT_EQ(transfer->addRange(1, 1, 10, 0, LibraryVariant(App->StdStyleLibrary.get())), S_OK);
    ASSERT_EQ(transfer->addRange(1, 20, 20, 0, LibraryVariant(extra.get())), S_OK);
    const int index = App->StyleTransfers->AddTransfer(QStringLiteral("Labels"), QString(), false,
                                                       ComPtr<ISymbolTransfer>(transfer));
    ASSERT_GE(index, 0);
    const ComPtr<IUnknown> twin(App->StyleTransfers->GetItem(index)->StyleAutomation);
    OleVariant libs;
    qint32 count = -1;
    ASSERT_EQ(App->FindStyleLibsInStyleTrf(0, twin, libs, count), S_OK);
    EXPECT_EQ(count, 2);
    ASSERT_TRUE(libs.IsArray());
    EXPECT_EQ(libs.ElementCount(), 2);
    EXPECT_EQ(libs.GetElement(0).AsInteger(), 0);
    EXPECT_EQ(libs.GetElement(1).AsInteger(), -1);
    ASSERT_EQ(App->FindStyleLibsInStyleTrf(1, twin, libs, count), S_OK);
    EXPECT_EQ(libs.VType(), varInteger);
    EXPECT_EQ(libs.AsInteger(), 0);

    // A style transfer without ranges, with Flags 1: nothing to give, the output untouched.
    const int empty = App->StyleTransfers->AddTransfer(QStringLiteral("Empty"), QString(), false,
                                                       ComPtr<ISymbolTransfer>(CoStdSymbolTransfer::Create()));
    OleVariant untouched(QStringLiteral("as it was"));
    ASSERT_EQ(App->FindStyleLibsInStyleTrf(1, ComPtr<IUnknown>(App->StyleTransfers->GetItem(empty)->StyleAutomation),
                                           untouched, count),
              S_OK);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(untouched.AsString(), QStringLiteral("as it was"));
    // The kernel's diagnostic call answers through the log and changes nothing.
    App->FindStyleLibsInStyleTrf();
    EXPECT_EQ(App->StyleTransfers->Count(), 3);
    // Not a style transfer's twin.
    EXPECT_EQ(App->FindStyleLibsInStyleTrf(0, ComPtr<IUnknown>(transfer), libs, count), S_FALSE);
    EXPECT_EQ(count, 0);
}

TEST_F(LibrariesTransfersTest, SavedLibraryIsReloadedAndItsTransfersFollow)
{
    const QString lib = LibraryFile(QStringLiteral("roads.xml"), 1, 3);
    const int index = App->OpenSymbolLibrary(lib, QStringLiteral("Roads"), QString());
    ASSERT_GE(index, 0);
    const int following = App->NewSymbolTransferForLibrary(index, QStringLiteral("Roads"), QString(), true, false);
    const int fixed = App->NewSymbolTransferForLibrary(index, QStringLiteral("Fixed"), QString(), false, false);
    App->SymbolTransfers->GetItem(fixed)->AutoUpdate = false;
    ISymbolLibrary *object = App->SymbolLibs()->GetItem(index)->LibraryObject.get();

    EXPECT_FALSE(App->ReloadSymbolLibraryFile(Dir.filePath(QStringLiteral("other.xml"))));
    EXPECT_EQ(GetSymLibDraw(App->SymbolLibs()->GetItem(index), 1)->GetCount(), 3);

    LibraryFile(QStringLiteral("roads.xml"), 2, 9); // the symbol editor saved it again
    EXPECT_TRUE(App->ReloadSymbolLibraryFile(lib));
    EXPECT_EQ(GetSymLibDraw(App->SymbolLibs()->GetItem(index), 1)->GetCount(), 8);
    EXPECT_EQ(App->SymbolLibsWindow->RowTexts(index).at(2), QStringLiteral("8"));
    EXPECT_EQ(RangeOf(App->SymbolTransfers->GetItem(following)->Transfer, 1, object), std::make_pair(2, 9));
    EXPECT_EQ(RangeOf(App->SymbolTransfers->GetItem(following)->Transfer, 1, App->StdSymbolLibrary.get()),
              std::make_pair(0, 15));
    EXPECT_EQ(RangeOf(App->SymbolTransfers->GetItem(fixed)->Transfer, 1, object), std::make_pair(1, 3));
}

// The symbol editor saves the library whose preview is open in the library window: each save notice (also two in a
// row, also one for a damaged file) leaves the preview with live samples of the library as it is on disk, painted
// and read from the dialog itself. The reload leaves the project unmodified.
TEST_F(LibrariesTransfersTest, AnOpenPreviewShowsTheLibraryTheEditorSavedMeanwhile)
{
    const QString lib = LibraryFile(QStringLiteral("parks.xml"), 1, 3);
    const int index = App->OpenSymbolLibrary(lib, QStringLiteral("Parks"), QString());
    ASSERT_GE(index, 0);
    App->Project->SetChanged(false);
    auto saveNotice = [&] {
        ASSERT_TRUE(App->SymEditorMapping->WriteZString(GlyphorSharePathBytes(lib), 0));
        SendMessage(ApplicationHandle(), RegisterWindowMessage(GlyphorShareMessageSaveName), 0, 0);
    };
    // Points First..Last named "Q<n>" and nothing else.
    auto saveOnlyPoints = [&](qint32 First, qint32 Last) {
        TSymbolLibrary_ library;
        qint32 at = -1;
        for (qint32 n = First; n <= Last; ++n)
            library.Points->AddNewSymbol(QStringLiteral("Q%1").arg(n), n, at);
        ASSERT_EQ(library.Save(lib), S_OK);
    };
    // What the page of a kind lists: "number name" per row, read from the dialog's own samples after a paint.
    auto rows = [](QDialog &Form, const char *List, qint32 Kind) {
        auto &preview = static_cast<TPreviewSymTrfF &>(Form);
        auto *list = findControl<TSampleListView>(Form, QString::fromLatin1(List));
        list->grab();
        const TSymbolTransferDraw *draw = Kind == 1 ? preview.PointsDraw.get() : preview.LinesDraw.get();
        QStringList texts;
        for (int i = 0; i < list->Count(); ++i)
            texts << draw->GetItemValueText(i) + QLatin1Char(' ') + draw->GetItemSymbolName(i);
        return texts;
    };
    bool shown = false;
    ModalScript script([&](QDialog &form) {
        shown = true;
        auto *pages = findControl<QTabWidget>(form, QStringLiteral("pgSym"));
        EXPECT_EQ(rows(form, "lbPoints", 1), QStringList({"1 P1", "2 P2", "3 P3"}));
        EXPECT_EQ(rows(form, "lbLines", 2), QStringList({"7 L"}));
        pages->setCurrentIndex(1);

        saveOnlyPoints(40, 41);
        saveNotice();
        form.grab();
        EXPECT_EQ(rows(form, "lbPoints", 1), QStringList({"40 Q40", "41 Q41"}));
        EXPECT_EQ(rows(form, "lbLines", 2), QStringList());
        EXPECT_FALSE(pages->isTabVisible(1));
        EXPECT_EQ(pages->currentIndex(), 0);

        saveOnlyPoints(5, 5); // saved again at once
        saveNotice();
        EXPECT_EQ(rows(form, "lbPoints", 1), QStringList({"5 Q5"}));

        QFile damaged(lib);
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
        damaged.write("<SymbolLibrary><Points><Symbol");
        damaged.close();
        const int messagesBefore = App->MessageList->Count();
        saveNotice();
        EXPECT_EQ(rows(form, "lbPoints", 1), QStringList({"5 Q5"}));
        EXPECT_EQ(App->MessageList->Count(), messagesBefore + 1);
        EXPECT_TRUE(Messages().constLast().contains(lib)) << Messages().constLast().toStdString();
        click(form, QStringLiteral("btClose"));
    });
    App->SymbolLibsWindow->lvLibs->setCurrentItem(App->SymbolLibsWindow->lvLibs->topLevelItem(index));
    App->SymbolLibsWindow->acPreview->trigger();
    ASSERT_TRUE(shown);
    EXPECT_EQ(App->SymbolLibs()->GetItem(index)->FileName, lib);
    EXPECT_EQ(App->SymbolLibsWindow->RowTexts(index).mid(2, 3), QStringList({"1", "0", "0"}));
    EXPECT_FALSE(App->Project->Changed());
}

// The text-style library's preview open in the library window while the library is read again (twice in a row) and
// the application told, as a client does through the entry's change: the preview lists the styles as they are now,
// painted and read from the dialog itself; the library closed meanwhile leaves the preview its samples.
TEST_F(LibrariesTransfersTest, AnOpenStylePreviewFollowsItsLibraryAndOutlivesItsClose)
{
    const QString tts = Dir.filePath(QStringLiteral("labels.tts"));
    auto writeStyles = [&](const QList<std::pair<int, QString>> &Styles) {
        QFile file(tts);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("<TextStyles>");
        for (const auto &[number, name] : Styles)
            file.write(QStringLiteral("<Style Number=\"%1\" Name=\"%2\" Font=\"Serif\" Height=\"2\"/>")
                           .arg(number)
                           .arg(name)
                           .toUtf8());
        file.write("</TextStyles>");
    };
    writeStyles({{1, QStringLiteral("Roads")}, {2, QStringLiteral("Rivers")}});
    const int index = App->OpenStyleLibrary(tts, QStringLiteral("Labels"), QString());
    ASSERT_GE(index, 0);
    const ComPtr<ISymbolLibrary> library = App->StyleLibs->GetItem(index)->Obj.AsUnknown().query<ISymbolLibrary>();
    ASSERT_TRUE(library);
    auto changed = [&](const QList<std::pair<int, QString>> &Styles) {
        writeStyles(Styles);
        ASSERT_EQ(library->reload(), S_OK);
        App->StyleLibs->GetItem(index)->Changed(1);
    };
    // "number name" per row, read from the dialog's own samples after a paint.
    auto rows = [](QDialog &Form) {
        auto &preview = static_cast<TPreviewStyleTrfF &>(Form);
        auto *list = findControl<TSampleListView>(Form, QStringLiteral("lbStyles"));
        list->grab();
        QStringList texts;
        for (int i = 0; i < list->Count(); ++i)
            texts << preview.Draw->GetItemValueText(i) + QLatin1Char(' ') + preview.Draw->GetItemStyleName(i);
        return texts;
    };
    bool shown = false;
    ModalScript script([&](QDialog &form) {
        shown = true;
        EXPECT_EQ(rows(form), QStringList({"1 Roads", "2 Rivers"}));
        changed({{5, QStringLiteral("Canals")}});
        form.grab();
        EXPECT_EQ(rows(form), QStringList({"5 Canals"}));
        changed({{5, QStringLiteral("Canals")}, {6, QStringLiteral("Lakes")}}); // again at once
        EXPECT_EQ(rows(form), QStringList({"5 Canals", "6 Lakes"}));
        EXPECT_EQ(App->StyleLibsWindow->RowTexts(index).at(2), QStringLiteral("2"));

        App->StyleLibs->Delete(index);
        form.grab();
        EXPECT_EQ(rows(form), QStringList({"5 Canals", "6 Lakes"}));
        click(form, QStringLiteral("btClose"));
    });
    App->StyleLibsWindow->lvLibs->setCurrentItem(App->StyleLibsWindow->lvLibs->topLevelItem(index));
    App->StyleLibsWindow->acPreview->trigger();
    ASSERT_TRUE(shown);
    EXPECT_EQ(App->StyleLibs->IndexOfFile(tts), -1);
}

// A library costs by its symbols: two lines numbered 1001 and 201000 make two items in the library's samples, its
// window's row and its preview, and its open takes little memory.
TEST_F(LibrariesTransfersTest, ALibraryOfFewSymbolsOverAWideSpanOfNumbersHoldsOneItemPerSymbol)
{
    TSymbolLibrary_ library;
    qint32 at = -1;
    library.Lines->AddNewSymbol(QStringLiteral("Near"), 1001, at);
    library.Lines->AddNewSymbol(QStringLiteral("Far"), 201000, at);
    const QString lib = Dir.filePath(QStringLiteral("wide.xml"));
    ASSERT_EQ(library.Save(lib), S_OK);
    const qint64 before = ResidentKiB();
    const int index = App->OpenSymbolLibrary(lib, QStringLiteral("Wide"), QString());
    const qint64 grown = ResidentKiB() - before;
    ASSERT_GE(index, 0);
    EXPECT_LT(grown, 10 * 1024) << grown << " KiB";
    EXPECT_EQ(App->SymbolLibsWindow->RowTexts(index).mid(2, 3), QStringList({"0", "2", "0"}));
    const TSymbolTransferDraw *lines = GetSymLibDraw(App->SymbolLibs()->GetItem(index), 2);
    ASSERT_EQ(lines->GetCount(), 2);
    EXPECT_EQ(lines->GetItemValue(1).AsInteger(), 201000);
    EXPECT_EQ(lines->IndexOfValue(201000), 1);
    ModalScript script([&](QDialog &form) {
        EXPECT_EQ(findControl<TSampleListView>(form, QStringLiteral("lbLines"))->Count(), 2);
        click(form, QStringLiteral("btClose"));
    });
    EXPECT_TRUE(PreviewSymbolLibrary(nullptr, App->TransfersApplication(), App->SymbolLibs()->GetItem(index), 3052,
                                     -1, nullptr));
    // The library's standard transfer keeps the whole range of codes.
    const int transfer = App->NewSymbolTransferForLibrary(index, QStringLiteral("Wide"), QString(), false, false);
    ASSERT_GE(transfer, 0);
    const ComPtr<IStdSymbolTransfer> std =
        App->SymbolTransfers->GetItem(transfer)->Transfer.query<IStdSymbolTransfer>();
    qint32 number = 0;
    OleVariant owner;
    EXPECT_EQ(std->symbolOfCode(2, 150000, number, owner), S_OK);
    EXPECT_EQ(number, 150000);
    EXPECT_EQ(App->SymbolTransfers->GetItem(transfer)->LinesDraw->GetCount(), 2);
}

// The symbol editor's save notice through the application's message: the path as the editor writes it into the
// shared mapping names the library to reload, also in a folder whose name no single-byte code page holds.
TEST_F(LibrariesTransfersTest, TheEditorsSaveNoticeReloadsALibraryInAFolderOfAnyName)
{
    const QString folder = Dir.filePath(QStringLiteral("knihovny \u5e93 \u0436"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString lib = LibraryFile(QStringLiteral("\u010d\u00e1ry.xml"), 1, 3, folder);
    const int index = App->OpenSymbolLibrary(lib, QStringLiteral("Lines"), QString());
    ASSERT_GE(index, 0);
    ASSERT_EQ(GetSymLibDraw(App->SymbolLibs()->GetItem(index), 1)->GetCount(), 3);

    LibraryFile(QStringLiteral("\u010d\u00e1ry.xml"), 1, 7, folder); // the editor saved it again
    ASSERT_NE(App->SymEditorMapping, nullptr);
    const QByteArray bytes = GlyphorSharePathBytes(lib);
    ASSERT_FALSE(bytes.isEmpty());
    ASSERT_TRUE(App->SymEditorMapping->WriteZString(bytes, 0));
    SendMessage(ApplicationHandle(), RegisterWindowMessage(GlyphorShareMessageSaveName), 0, 0);
    EXPECT_EQ(GetSymLibDraw(App->SymbolLibs()->GetItem(index), 1)->GetCount(), 7);
    EXPECT_EQ(App->SymbolLibsWindow->RowTexts(index).at(2), QStringLiteral("7"));
}

// The symbol editor saved a library whose symbol it drew larger: after its save notice the program's symbol chooser
// shows the larger drawing (the samples of the library's old content are not taken for the new).
TEST_F(LibrariesTransfersTest, ASymbolTheEditorDrewAnewShowsInTheChooserAfterItsSaveNotice)
{
    const QString lib = Dir.filePath(QStringLiteral("wells.xml"));
    ASSERT_EQ(SaveCircleSymbolLibrary(lib, 1, 1.0f), S_OK);
    const int index = App->OpenSymbolLibrary(lib, QStringLiteral("Wells"), QString());
    ASSERT_GE(index, 0);
    // The dark pixels of the chooser's list of points of the library, as the screen shows them.
    auto darkPixels = [&] {
        TGetSymbolF picker(nullptr);
        picker.Init(App->TransfersApplication());
        int dark = -1;
        qint32 library = index, position = 0;
        ModalScript script([&dark](QDialog &form) {
            const QImage shown = form.findChild<QWidget *>(QStringLiteral("lbSymP"))->grab().toImage();
            dark = 0;
            for (int y = 0; y < shown.height(); ++y)
                for (int x = 0; x < shown.width(); ++x)
                    dark += qGray(shown.pixel(x, y)) < 64 ? 1 : 0;
            click(form, "btCancel");
        });
        picker.SelectPointSymbol(library, position);
        return dark;
    };
    const int before = darkPixels();
    ASSERT_GT(before, 0);

    ASSERT_EQ(SaveCircleSymbolLibrary(lib, 1, 3.5f), S_OK); // the editor saved it again
    ASSERT_NE(App->SymEditorMapping, nullptr);
    ASSERT_TRUE(App->SymEditorMapping->WriteZString(GlyphorSharePathBytes(lib), 0));
    SendMessage(ApplicationHandle(), RegisterWindowMessage(GlyphorShareMessageSaveName), 0, 0);
    const int after = darkPixels();
    EXPECT_GT(after, before + 20);
}

} // namespace

TEST_F(LibrariesTransfersTest, TransfersTheReaderCannotReadStayInTheProjectAtTheirPlace)
{
    ComPtr<ITableSymbolTransferByVariant> kinds = CoTableSymbolTransferByVariant::Create();
    ASSERT_EQ(kinds->setValueType(1, 8), S_OK);
    ASSERT_EQ(App->SymbolTransfers->AddTransfer(QStringLiteral("Kinds"), QString(), false,
                                                ComPtr<ISymbolTransfer>(kinds)), 1);
    App->SymbolTransfers->GetItem(1)->SetFlags(0x12);
    ComPtr<ITableColorTransferByVariant> soils = CoTableColorTransferByVariant::Create();
    ASSERT_EQ(soils->setValueType(8), S_OK);
    ASSERT_EQ(App->ColorTransfers->Add(QStringLiteral("Soils"), QString(), ComPtr<IColorTransfer>(soils)), 1);
    App->ColorTransfers->GetItem(1)->SetFlags(0x12);
    const QString file = Dir.filePath(QStringLiteral("p.xml"));
    ASSERT_TRUE(App->Project->SaveAs(file));

    // Before each known transfer, one of a kind no reader knows, one without its table and one whose name the list
    // has already.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(f.readAll()));
    f.close();
    const auto insert = [&](const char *Section, const char *Tag, const QString &Before) {
        QDomElement section = doc.documentElement().firstChildElement(QLatin1String(Section));
        QDomElement known;
        for (QDomElement e = section.firstChildElement(QLatin1String(Tag)); !e.isNull();
             e = e.nextSiblingElement(QLatin1String(Tag)))
            if (e.attribute(QStringLiteral("Name")) == Before)
                known = e;
        ASSERT_FALSE(known.isNull()) << Section;
        QDomElement future = known.cloneNode(true).toElement();
        future.setAttribute(QStringLiteral("Name"), QStringLiteral("Future"));
        future.setAttribute(QStringLiteral("Type"), QStringLiteral("4096"));
        QDomElement bare = doc.createElement(QLatin1String(Tag));
        bare.setAttribute(QStringLiteral("Name"), QStringLiteral("Bare"));
        bare.setAttribute(QStringLiteral("Type"), QStringLiteral("18"));
        QDomElement twin = known.cloneNode(true).toElement();
        section.insertBefore(future, known);
        section.insertBefore(bare, known);
        section.insertBefore(twin, known);
    };
    insert("SymbolTransfers", "SymbolTransfer", QStringLiteral("Kinds"));
    insert("ColorTransfers", "ColorTransfer", QStringLiteral("Soils"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(doc.toByteArray(1));
    f.close();
    // Each section as the names of its elements, in their order.
    const auto names = [&file](const char *Section) {
        QFile in(file);
        in.open(QIODevice::ReadOnly);
        QDomDocument d;
        d.setContent(in.readAll());
        QStringList list;
        for (QDomElement e = d.documentElement().firstChildElement(QLatin1String(Section)).firstChildElement();
             !e.isNull(); e = e.nextSiblingElement())
            list << e.attribute(QStringLiteral("Name")) + QLatin1Char('/') + e.attribute(QStringLiteral("Type"));
        return list;
    };
    const QStringList symbols = names("SymbolTransfers"), colours = names("ColorTransfers");
    ASSERT_EQ(symbols.size(), 5) << symbols.join(' ').toStdString();

    const int before = App->MessageList->Count();
    ASSERT_TRUE(OpenAsProgram(file));
    // The transfers after them are read; each one kept is named once.
    EXPECT_GE(App->SymbolTransfers->IndexOfName(QStringLiteral("Kinds")), 0);
    EXPECT_GE(App->ColorTransfers->IndexOfName(QStringLiteral("Soils")), 0);
    const QStringList messages = Messages().mid(0, App->MessageList->Count() - before);
    for (const char *name : {"Future", "Bare"})
        EXPECT_EQ(messages.filter(QLatin1String(name)).size(), 2) << name << messages.join('\n').toStdString();
    EXPECT_EQ(messages.filter(QStringLiteral("Kinds")).size(), 1) << messages.join('\n').toStdString();
    EXPECT_EQ(messages.filter(QStringLiteral("Soils")).size(), 1) << messages.join('\n').toStdString();
    // Saved: every element at its place.
    ASSERT_TRUE(App->Project->Save());
    EXPECT_EQ(names("SymbolTransfers"), symbols);
    EXPECT_EQ(names("ColorTransfers"), colours);
}
