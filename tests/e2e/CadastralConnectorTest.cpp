// The cadastral connector over a started application: the codes before a session, the filters it hands the editing
// server (recorded by a double), a real parcel block selected, read and highlighted through the real editing server,
// the rectangle selection's wait and its ends, and the end-of-rectangle message.
#include "../app/StartedAppTest.h"

#include "BusAppFixture.h"
#include "../automation/BusTestSupport.h"
#include "automation/uMirelPellin.h"
#include "automation/uDataTreeAuto.h"
#include "datatree/uDataTree.h"
#include "legend/uMapLegend.h"
#include "mapwindows/uMapWindow.h"
#include "mapwindows/uMapWindows.h"
#include "outside/uMREditExecIntf.h"
#include "outside/uMRKernelIntf.h"
#include "outside/uMirOcxIntf.h"
#include "outside/uMirelBlock.h"
#include "platform/uMessageBus.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>
#include <functional>
#include <limits>

namespace {

// An editing server that records the filters it is asked to select by; its selection is one record per filter.
class TRecordingEditServer : public TComObject, public IMirelEditExec {
public:
    // One entry per selectByFilter call, in step with Tables. The filter test empties this list
    // between its calls but leaves Tables alone, so after that the two no longer line up by index.
    QStringList Filters;
    QList<qint32> Tables;
    // Grows by one with each filter and goes back to 0 only in clearSelection. It does not depend
    // on what the filter says, so this double shows how filters are built, not what they match.
    qint32 Selected = 0;

    HRESULT attach(const ComPtr<IMirelKernel> &) override { return S_OK; }
    HRESULT lastErrorText(QString &text) override
    {
        // There is never any error text to fetch, even after one of the methods below has answered
        // with an error code.
        text.clear();
        return S_OK;
    }
    // Creating tables, adding shapes and saving answer E_NOTIMPL, so connector code that strayed
    // into them would get a failure instead of a pretended success.
    HRESULT createBlockTable(qint32, qint32, const OleVariant &, const OleVariant &, const OleVariant &,
                             qint32 &) override
    {
        return E_NOTIMPL;
    }
    HRESULT createTable(qint32, const QString &, qint32 &) override { return E_NOTIMPL; }
    HRESULT addPoint(double, double, qint64 &) override { return E_NOTIMPL; }
    HRESULT addLine(const QList<QPointF> &, qint64 &) override { return E_NOTIMPL; }
    HRESULT addArea(const QList<QPointF> &, qint64 &) override { return E_NOTIMPL; }
    HRESULT addText(double, double, const QString &, double, qint64 &) override { return E_NOTIMPL; }
    HRESULT SaveData(qint32, qint32 &) override { return E_NOTIMPL; }
    HRESULT clearSelection() override
    {
        Selected = 0;
        return S_OK;
    }
    HRESULT selectionCount(qint32 &count) override
    {
        count = Selected;
        return S_OK;
    }
    // The count handed back is the running total, not what this one filter added: two calls with
    // no clearSelection between them answer 1 and then 2.
    HRESULT selectByFilter(const QString &filter, qint32, qint32, qint32, qint32, qint32 tableId,
                           qint32 &count) override
    {
        Filters << filter;
        Tables << tableId;
        count = ++Selected;
        return S_OK;
    }
    HRESULT selectByRect(const OleVariant &, qint32, qint32, qint32, qint32) override
    {
        return MREDIT_E_NOTHINGSELECTED;
    }
    // Walking the selection ends at once, even while Selected is above 0. The readers of a current
    // record below therefore answer E_UNEXPECTED, because no record ever becomes current.
    HRESULT selectionFirst(bool &found) override
    {
        found = false;
        return S_OK;
    }
    HRESULT selectionNext(bool &found) override
    {
        found = false;
        return S_OK;
    }
    HRESULT selectionTableId(qint32 &) override { return E_UNEXPECTED; }
    HRESULT selectionRecord(qint64 &) override { return E_UNEXPECTED; }
    HRESULT selectionNames(QStringList &) override { return E_UNEXPECTED; }
    HRESULT selectionValues(QList<OleVariant> &) override { return E_UNEXPECTED; }
    HRESULT selectionTypes(QList<qint32> &) override { return E_UNEXPECTED; }
    HRESULT showSelection(qint32, qint32) override { return S_OK; }
    // Accepts the sink and drops it. The test of the sink's hand-over derives a server that
    // overrides this method to keep it.
    HRESULT setRectangleSink(const ComPtr<IMirelEditRectSink> &) override { return S_OK; }
};

// A parcel block in Folder (its name holds the kind's word): an area table with the text column "parc_c" and the
// numeric "katuz", one parcel per (area, number), opened in the data tree.
TDataItem_ *CadastralParcelBlock(TMirel32_ &App, const QString &Folder, const QList<QPair<qint32, QString>> &Parcels)
{
    CreateMirelBlock(Folder, {1001, QFileInfo(Folder).completeBaseName()});
    const QString table = CreateBlockTable(
        Folder, 'P', 3, {{QStringLiteral("parc_c"), DBTYPE_STR, 20}, {QStringLiteral("katuz"), DBTYPE_NUMERIC, 0}});
    QList<TBlockFeature> features;
    double x = 0;
    for (const auto &[area, number] : Parcels) {
        TBlockFeature f;
        // Each parcel is a 10 by 10 square and x moves on by 20, so the first spans 0 to 10, the
        // second 20 to 30, and neighbours never touch. Both place markers occur more than once,
        // and arg() fills every occurrence of its marker; the last point repeats the first to
        // close the ring.
        f.Wkt = QStringLiteral("POLYGON((%1 0,%2 0,%2 10,%1 10,%1 0))").arg(x).arg(x + 10);
        // The keys must be spelled like the columns given to CreateBlockTable above, since that is
        // all that ties a value to its column.
        f.Values[QStringLiteral("parc_c")] = number;
        f.Values[QStringLiteral("katuz")] = area;
        features << f;
        x += 20;
    }
    WriteBlockFeatures(Folder, table, features);
    ComPtr<IMRDataItem> item;
    // EXPECT and not ASSERT, because ASSERT can only be used in a function that returns void. A
    // failed opening leaves item empty and the caller gets null, which it has to check for itself.
    EXPECT_EQ(App.DataTree->Automation->addMirelBlock(Folder, -1, item), S_OK);
    return item ? App.DataTree->FindByDataItem(item) : nullptr;
}

// Gives each test a started application with no map window and one connector made by the
// application. No session is open yet and no editing server has been chosen: a test first picks
// the double or the real server and then calls initSession.
class CadastralConnectorTest : public StartedAppTest {
protected:
    // A counted reference of the test's own. It keeps the connector usable after
    // DestroyPellinConnector, which two of the tests rely on.
    ComPtr<TMirelPellin> Connector;

    void SetUp() override
    {
        StartedAppTest::SetUp();
        // Several tests expect the codes for a missing map window first and add windows themselves
        // later, so the start must not bring any.
        StartWithoutMapWindows();
        App->CreatePellinConnector();
        // A name that leads to no object, or to one of another class, makes the cast give null,
        // and the assertion below stops the setup there.
        Connector = ComPtr<TMirelPellin>(dynamic_cast<TMirelPellin *>(App->GetObjectByName(QStringLiteral("pellin")).get()));
        ASSERT_TRUE(Connector);
    }
    void TearDown() override
    {
        // The test's reference goes before the application is torn down, so the connector does not
        // outlive what it works on.
        Connector = nullptr;
        // The limit is static and so shared by every connector in the process. Setting it back to
        // ten minutes (600000 ms) here keeps a test's shortened limit from reaching the next test.
        TMirelPellin::RectangleWaitLimitMs = 10 * 60 * 1000;
        StartedAppTest::TearDown();
    }
    // Puts an editing server into the kernel's named-object store, as the project start does.
    void UseEditServer(const ComPtr<IMirelEditExec> &Server)
    {
        // The store is searched first and an entry already there gets the new value in place; only
        // a missing one is added. Repeated calls in one test thus swap the server instead of
        // piling up entries. An empty Server is stored as an empty reference, which is how a test
        // takes the server away.
        const ComPtr<IMRObjects> objects = App->Kernel()->objects();
        const OleVariant value = OleVariant::FromUnknown(ComPtr<IUnknown>(Server));
        const qint32 index = objects->indexOf(PROGID_MIRELEDITEXEC, QString());
        if (index >= 0)
            objects->setValue(index, value);
        else
            objects->add(PROGID_MIRELEDITEXEC, QString(), value);
    }
    // The real editing server attached to the application's kernel.
    void UseRealEditServer()
    {
        const ComPtr<IMirelEditExec> server = CoMirelEditExec::Create();
        // A failing ASSERT in a helper leaves only the helper. The test goes on, and its own check
        // of initSession is what stops it.
        ASSERT_EQ(server->attach(ComPtr<IMirelKernel>(App->Kernel())), S_OK);
    }
    TDataItem_ *ParcelBlock(const QString &Name, const QList<QPair<qint32, QString>> &Parcels)
    {
        return CadastralParcelBlock(*App, Dir.filePath(Name + QStringLiteral(".blk")), Parcels);
    }
    // The first table item below an item.
    static TDataItem_ *CadastralFirstTable(TDataItem_ *Item)
    {
        // Depth first: a child that is a table is returned before anything below it is looked at,
        // and a child's whole subtree is searched before its next sibling. A null item skips the
        // loop and gives null, so the recursive call and the callers may pass null.
        for (int i = 0; Item && i < Item->GetChildCount(); ++i) {
            TDataItem_ *child = Item->GetChildItem(i);
            if (child && child->IsTable())
                return child;
            if (TDataItem_ *below = CadastralFirstTable(child))
                return below;
        }
        return nullptr;
    }
    static qint32 OverlayCount(TMapWindow_ *Window)
    {
        // The highlights of a map window are counted through its control's "DynaColl" collection.
        // If that cannot be had the answer is -1, which matches neither the 0 nor the 1 the tests
        // expect.
        const ComPtr<IViewColl> coll = Window->Ocx()->SubObject(QStringLiteral("DynaColl")).query<IViewColl>();
        return coll ? coll->Count() : -1;
    }
};

} // namespace

// Each call gives two codes: the returned one says that the call itself went through and stays
// S_OK, while the out parameter carries the connector's own answer. The refusal must therefore be
// looked for in result.
TEST_F(CadastralConnectorTest, EveryMemberNeedsASession)
{
    HRESULT result = -1;
    qint32 count = -1, names = -1, data = -1;
    QString a, b;
    EXPECT_EQ(Connector->selectParcels(0, 1, QStringLiteral("1\t2"), count, result), S_OK);
    EXPECT_EQ(result, PELLIN_E_NOSESSION);
    EXPECT_EQ(Connector->selectParcelsByRectangle(0, count, result), S_OK);
    EXPECT_EQ(result, PELLIN_E_NOSESSION);
    EXPECT_EQ(Connector->clearInternalSelection(result), S_OK);
    EXPECT_EQ(result, PELLIN_E_NOSESSION);
    EXPECT_EQ(Connector->internalSelectionCount(count, result), S_OK);
    EXPECT_EQ(result, PELLIN_E_NOSESSION);
    EXPECT_EQ(Connector->zoomToInternalSelection(10, result), S_OK);
    EXPECT_EQ(result, PELLIN_E_NOSESSION);
    EXPECT_EQ(Connector->panToInternalSelection(result), S_OK);
    EXPECT_EQ(result, PELLIN_E_NOSESSION);
    EXPECT_EQ(Connector->highlightInternalSelection(1, result), S_OK);
    EXPECT_EQ(result, PELLIN_E_NOSESSION);
    EXPECT_EQ(Connector->highlightInternalSelection2(1, 255, 1, result), S_OK);
    EXPECT_EQ(result, PELLIN_E_NOSESSION);
    EXPECT_EQ(Connector->hideHighLight(result), S_OK);
    EXPECT_EQ(result, PELLIN_E_NOSESSION);
    EXPECT_EQ(Connector->initReadInternalSelection(0, names, data, result), S_OK);
    EXPECT_EQ(result, PELLIN_E_NOSESSION);
    EXPECT_EQ(Connector->readInternalSelection(0, a, b, result), S_OK);
    EXPECT_EQ(result, PELLIN_E_NOSESSION);
    // Without an editing server in the store there is no session (the program puts one there at its start).
    UseEditServer(ComPtr<IMirelEditExec>());
    EXPECT_EQ(Connector->initSession(0, result), S_OK);
    // Opening a session without a server has a code of its own, distinct from PELLIN_E_NOSESSION,
    // which the other members give when no session was opened.
    EXPECT_EQ(result, E_UNEXPECTED);

    // The end of a rectangle selection reaches a client window of this process as the registered message.
    QList<QPair<qint64, qint64>> heard;
    const quint32 message = Connector->EndSelectByRectangleMessage();
    // Registering a window message gives 0 on failure, and a handler comparing with 0 would take
    // WM_NULL for the awaited message.
    ASSERT_NE(message, 0u);
    const HWND client = AllocateHWnd([&](TMessage &M) {
        if (M.Msg == message)
            heard << qMakePair(qint64(M.WParam), qint64(M.LParam));
        return false;
    }, false);
    UseEditServer(ComPtr<IMirelEditExec>(new TRecordingEditServer));
    // The argument of initSession is the window to be told about the end of a rectangle selection,
    // passed as a 32-bit number. The calls with 0 elsewhere name no window.
    EXPECT_EQ(Connector->initSession(qint32(client), result), S_OK);
    EXPECT_EQ(result, 0);
    // The session is closed before the rectangle ends, yet the window must still hear of it. The
    // connector thus remembers the client window past endSession and reports PELLIN_E_NOSESSION in
    // the first message parameter, with a count of 0 in the second.
    EXPECT_EQ(Connector->endSession(), S_OK);
    EXPECT_EQ(Connector->endRectangleSelect2(0, OleVariant()), S_OK);
    EXPECT_TRUE(WaitUntil([&] { return !heard.isEmpty(); }, 5000));
    ASSERT_EQ(heard.size(), 1);
    // Only the low 32 bits are compared. A negative code can be widened with its sign or with
    // zeros: -1 becomes FFFFFFFFFFFFFFFF or 00000000FFFFFFFF, and both shrink back to FFFFFFFF.
    EXPECT_EQ(quint32(heard[0].first), quint32(PELLIN_E_NOSESSION));
    EXPECT_EQ(heard[0].second, 0);
    DeallocateHWnd(client);

    // A connector a client creates is bound to nothing.
    ComPtr<IUnknown> created;
    TAutoObjectFactory &factory = TMirelPellin::ClassFactory();
    // The factory belongs to the class and not to this test, so its state is noted and revoked
    // only if it was not announced before. The result of the creation is kept and checked after
    // that, so a failure cannot leave the factory announced.
    const bool announced = factory.Announced();
    factory.Announce();
    const HRESULT made = factory.CreateInstance(created);
    if (!announced)
        factory.Revoke();
    ASSERT_EQ(made, S_OK);
    const ComPtr<IMirelPellin> own = created.query<IMirelPellin>();
    // The recording server is still in the store at this point, so what fails here is not a
    // missing server: a connector that the application did not make has no way to it.
    EXPECT_EQ(own->initSession(0, result), S_OK);
    EXPECT_EQ(result, E_UNEXPECTED);
    EXPECT_EQ(own->selectParcels(0, 1, QStringLiteral("1\t2"), count, result), S_OK);
    EXPECT_EQ(result, PELLIN_E_NOSESSION);
}

// The first half checks the text built from a single line; the second half checks what
// selectParcels makes of whole inputs, through the filters that the double recorded. An empty
// filter in the table means that the line is refused.
TEST_F(CadastralConnectorTest, FiltersQuoteEveryValueAndSkipBadLines)
{
    struct TFilterCase {
        qint32 Kind;
        QString Line;
        QString Filter;
    };
    // In kind 0 the first field goes into the filter without quotes, so it has to be a whole
    // number: -7 passes, while 12a and "1) or (1=1" are refused. Quoted fields may hold anything,
    // with each apostrophe doubled, so 45'/6 becomes '45''/6'. Kinds 0 and 1 need two fields and
    // kind 2 needs three; 3 is no kind at all, so even a line of three fields gives nothing.
    const QList<TFilterCase> cases{
        {0, QStringLiteral("123\t45/6"), QStringLiteral("((@KATUZ = 123) and (@PARC_C = '45/6' ))")},
        {0, QStringLiteral("-7\t1"), QStringLiteral("((@KATUZ = -7) and (@PARC_C = '1' ))")},
        {0, QStringLiteral("123\t45'/6"), QStringLiteral("((@KATUZ = 123) and (@PARC_C = '45''/6' ))")},
        {0, QStringLiteral("1) or (1=1\t2"), QString()},
        {0, QStringLiteral("12a\t2"), QString()},
        {0, QStringLiteral("123"), QString()},
        {1, QStringLiteral("8'00\t5"), QStringLiteral("(@KATUZ = '8''00') and (@PARC_E = '5' )")},
        {1, QStringLiteral("800"), QString()},
        {2, QStringLiteral("a\tb\tc"), QStringLiteral("(@STVOREC = 'a') and (@KOD_DIELU = 'b') and (@PARCELA = 'c')")},
        {2, QStringLiteral("a\tb"), QString()},
        {3, QStringLiteral("a\tb\tc"), QString()},
    };
    // All cases share one source line, so the kind and the input are added to the message to show
    // which of them failed.
    for (const TFilterCase &c : cases)
        EXPECT_EQ(PellinParcelFilter(c.Kind, c.Line), c.Filter) << c.Kind << " " << qPrintable(c.Line);

    // Only a block for kind 0 is opened. That lets the kind 0 calls reach the server and leaves
    // kinds 1 and 2 without a table for the checks at the end.
    ASSERT_TRUE(ParcelBlock(QStringLiteral("c_parc"), {{123, QStringLiteral("45/6")}}));
    // The test keeps its own typed reference, because it reads the recorded filters after the
    // store has been handed the server under its interface.
    const ComPtr<TRecordingEditServer> server(new TRecordingEditServer);
    UseEditServer(ComPtr<IMirelEditExec>(server.get()));
    HRESULT result = -1;
    ASSERT_EQ(Connector->initSession(0, result), S_OK);
    ASSERT_EQ(result, 0);
    qint32 count = -1;
    EXPECT_EQ(Connector->selectParcels(0, 1, QStringLiteral("123\t45/6"), count, result), S_OK);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(server->Filters, QStringList{QStringLiteral("((@KATUZ = 123) and (@PARC_C = '45/6' ))")});
    // Two lines (any line break, tabs-only and empty lines between) make one filter of both terms.
    server->Filters.clear();
    EXPECT_EQ(Connector->selectParcels(0, 1, QStringLiteral("123\t45/6\r\n\t\t\r\n\r\n1\t2\n"), count, result), S_OK);
    EXPECT_EQ(server->Filters,
              QStringList{QStringLiteral(
                  "((@KATUZ = 123) and (@PARC_C = '45/6' )) or ((@KATUZ = 1) and (@PARC_C = '2' ))")});
    // Only bad lines: nothing to select by.
    server->Filters.clear();
    EXPECT_EQ(Connector->selectParcels(0, 1, QStringLiteral("\r\n"), count, result), S_OK);
    // 1 is not an error but the answer for an input that leaves nothing to select; the server is
    // not even asked.
    EXPECT_EQ(result, 1);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(server->Filters.isEmpty());
    // Unknown kinds; kinds without a block of their name.
    EXPECT_EQ(Connector->selectParcels(3, 1, QStringLiteral("a\tb\tc"), count, result), S_OK);
    EXPECT_EQ(result, E_INVALIDARG);
    EXPECT_EQ(Connector->selectParcels(1, 1, QStringLiteral("a\tb"), count, result), S_OK);
    EXPECT_EQ(result, PELLIN_E_NOTABLE);
    // "a\tb" is one field short for kind 2 and would give an empty filter, but the answer is the
    // missing table and not 1. The table is looked for before the lines are judged.
    EXPECT_EQ(Connector->selectParcels(2, 1, QStringLiteral("a\tb"), count, result), S_OK);
    EXPECT_EQ(result, PELLIN_E_NOTABLE);
    qint32 names = 0, data = 0;
    EXPECT_EQ(Connector->initReadInternalSelection(3, names, data, result), S_OK);
    // Both the kind and the selection are unfit here, and the test accepts whichever of the two is
    // reported.
    EXPECT_TRUE(result == E_INVALIDARG || result == PELLIN_E_NOTHINGSELECTED);
}

TEST_F(CadastralConnectorTest, AParcelIsSelectedReadAndHighlighted)
{
    // The second parcel differs in both area and number, so a count of 1 below shows that the
    // filter picked one record and not the whole table.
    TDataItem_ *block = ParcelBlock(QStringLiteral("c_parc"), {{123, QStringLiteral("45/6")}, {124, QStringLiteral("7")}});
    ASSERT_TRUE(block);
    TDataItem_ *table = CadastralFirstTable(block);
    ASSERT_TRUE(table);
    UseRealEditServer();
    HRESULT result = -1;
    ASSERT_EQ(Connector->initSession(0, result), S_OK);
    ASSERT_EQ(result, 0);

    qint32 count = -1;
    EXPECT_EQ(Connector->selectParcels(0, 1, QStringLiteral("123\t45/6"), count, result), S_OK);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(count, 1);
    // An apostrophe in the number selects nothing and breaks no filter.
    EXPECT_EQ(Connector->selectParcels(0, 0, QStringLiteral("123\t45'/6"), count, result), S_OK);
    EXPECT_EQ(result, 0);
    // The second argument was 0, which keeps the earlier selection: the line matched no parcel,
    // and the one selected before still counts. The same line with 1 starts from an empty
    // selection and so gives result 1 and count 0.
    EXPECT_EQ(count, 1);
    EXPECT_EQ(Connector->selectParcels(0, 1, QStringLiteral("123\t45'/6"), count, result), S_OK);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(count, 0);
    // The call before left the selection empty, so the parcel is selected again; everything below
    // reads and highlights it, hence the ASSERT on the count.
    EXPECT_EQ(Connector->selectParcels(0, 1, QStringLiteral("123\t45/6"), count, result), S_OK);
    ASSERT_EQ(count, 1);

    // Reading the selection.
    qint32 namesLength = 0, dataLength = 0;
    // Reading takes two steps: this call prepares the records of one kind and gives the text
    // lengths, then each readInternalSelection hands out one record until the answer is 1.
    EXPECT_EQ(Connector->initReadInternalSelection(0, namesLength, dataLength, result), S_OK);
    EXPECT_EQ(result, 0);
    QString names, data;
    EXPECT_EQ(Connector->readInternalSelection(0, names, data, result), S_OK);
    EXPECT_EQ(result, 0);
    // The lengths are one more than the characters in the text, so a names text of 10 characters
    // is announced as 11. A client that sizes buffers by them has room for a terminator.
    EXPECT_EQ(namesLength, names.size() + 1);
    EXPECT_EQ(dataLength, data.size() + 1);
    EXPECT_TRUE(names.contains(QStringLiteral("parc_c"), Qt::CaseInsensitive)) << qPrintable(names);
    const QString path = Dir.filePath(QStringLiteral("c_parc.blk"));
    // The data line opens with the path of the block the record came from, followed by a tab and
    // then the record's values.
    EXPECT_TRUE(data.startsWith(path + QLatin1Char('\t'))) << qPrintable(data);
    EXPECT_TRUE(data.contains(QStringLiteral("45/6"))) << qPrintable(data);
    EXPECT_TRUE(data.contains(QStringLiteral("123"))) << qPrintable(data);
    EXPECT_FALSE(data.contains(QStringLiteral("\r\n")));
    // One parcel was selected and it has been read, so the second read finds no more and answers
    // 1.
    EXPECT_EQ(Connector->readInternalSelection(0, names, data, result), S_OK);
    EXPECT_EQ(result, 1);

    // Highlighting: without a map window, then in each window that shows the table.
    EXPECT_EQ(Connector->hideHighLight(result), S_OK);
    // Session and selection are both in place by now, so the missing map window is the only reason
    // left for a refusal.
    EXPECT_EQ(result, PELLIN_E_NOWINDOW);
    EXPECT_EQ(Connector->highlightInternalSelection2(1, 255, 1, result), S_OK);
    EXPECT_EQ(result, PELLIN_E_NOWINDOW);
    // Two windows, of which only one gets the table into its legend. The overlay counts of 1 and 0
    // show that a window without the table is left alone.
    TMapWindow_ *showing = App->MapWindows->Add(0);
    TMapWindow_ *other = App->MapWindows->Add(0);
    ASSERT_TRUE(showing && other && showing->Legend);
    showing->Legend->AddDataItem(table);
    EXPECT_EQ(Connector->highlightInternalSelection2(1, 255, 1, result), S_OK);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(OverlayCount(showing), 1);
    EXPECT_EQ(OverlayCount(other), 0);
    // Only kind 1 chosen: nothing of kind 0 is highlighted.
    EXPECT_EQ(Connector->highlightInternalSelection2(2, 255, 1, result), S_OK);
    // The first argument is a set of bits, one per kind: 1 stands for kind 0, 2 for kind 1, and 7
    // for kinds 0 to 2. A new call also replaces the old highlight, since the overlay from the
    // call with 1 is gone although nothing hid it.
    EXPECT_EQ(OverlayCount(showing), 0);
    // Highlighted once more, so that hideHighLight has something to remove and the count of 0
    // below means something.
    EXPECT_EQ(Connector->highlightInternalSelection2(1, 255, 1, result), S_OK);
    EXPECT_EQ(Connector->hideHighLight(result), S_OK);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(OverlayCount(showing), 0);
    // The selection shown by the server in the active map window.
    showing->SetActive();
    EXPECT_EQ(Connector->zoomToInternalSelection(10, result), S_OK);
    EXPECT_EQ(result, 0);

    EXPECT_EQ(Connector->clearInternalSelection(result), S_OK);
    EXPECT_EQ(Connector->internalSelectionCount(count, result), S_OK);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(Connector->panToInternalSelection(result), S_OK);
    // A map window is active at this point, so the code speaks of the empty selection and not of a
    // missing window.
    EXPECT_EQ(result, PELLIN_E_NOTHINGSELECTED);
    qint32 namesLen = 0, dataLen = 0;
    EXPECT_EQ(Connector->initReadInternalSelection(0, namesLen, dataLen, result), S_OK);
    EXPECT_EQ(result, PELLIN_E_NOTHINGSELECTED);
}

// Two connectors the application made, one after the other: each answers by its own session, and the second's
// making, session and end change nothing of what the first answers.
TEST_F(CadastralConnectorTest, ASecondConnectorChangesNothingTheFirstAnswers)
{
    TDataItem_ *block = ParcelBlock(QStringLiteral("c_parc"), {{123, QStringLiteral("45/6")}, {124, QStringLiteral("7")}});
    // A block that failed to open comes in as null and goes out as null, so the assertion on the
    // table covers both.
    TDataItem_ *table = CadastralFirstTable(block);
    ASSERT_TRUE(table);
    UseRealEditServer();
    TMapWindow_ *window = App->MapWindows->Add(0);
    ASSERT_TRUE(window && window->Legend);
    window->Legend->AddDataItem(table);
    window->SetActive();
    // Lets the window's activation be worked off before the calls that depend on the active
    // window.
    QCoreApplication::processEvents();
    HRESULT result = -1;
    ASSERT_EQ(Connector->initSession(0, result), S_OK);
    ASSERT_EQ(result, 0);
    qint32 count = -1;
    ASSERT_EQ(Connector->selectParcels(0, 1, QStringLiteral("123\t45/6"), count, result), S_OK);
    ASSERT_EQ(count, 1);

    // A member's answer: its result code and, where it has one, the count or length it gives.
    struct TCall {
        const char *Name;
        // Takes the interface and not a fixed connector, so the same call can be put to either of
        // the two and the answers compared.
        std::function<QPair<HRESULT, qint32>(IMirelPellin &)> Run;
    };
    // The order matters: the highlight comes before the call that hides it, so a round ends with
    // no overlay left. No call changes the selection, which is why the round can be repeated and
    // must give the same answers. Each result starts at -1, so a member that leaves it unset does
    // not pass for a success.
    const QList<TCall> calls{
        {"internalSelectionCount",
         [](IMirelPellin &c) {
             HRESULT r = -1;
             qint32 n = -1;
             c.internalSelectionCount(n, r);
             return qMakePair(r, n);
         }},
        {"zoomToInternalSelection",
         [](IMirelPellin &c) {
             HRESULT r = -1;
             c.zoomToInternalSelection(10, r);
             return qMakePair(r, 0);
         }},
        {"panToInternalSelection",
         [](IMirelPellin &c) {
             HRESULT r = -1;
             c.panToInternalSelection(r);
             return qMakePair(r, 0);
         }},
        {"highlightInternalSelection2",
         [](IMirelPellin &c) {
             HRESULT r = -1;
             c.highlightInternalSelection2(1, 255, 1, r);
             return qMakePair(r, 0);
         }},
        {"hideHighLight",
         [](IMirelPellin &c) {
             HRESULT r = -1;
             c.hideHighLight(r);
             return qMakePair(r, 0);
         }},
        {"initReadInternalSelection",
         [](IMirelPellin &c) {
             HRESULT r = -1;
             qint32 names = -1, data = -1;
             c.initReadInternalSelection(0, names, data, r);
             return qMakePair(r, data);
         }},
    };
    // The answers come in the order of calls, so the same index in two lists means the same
    // member.
    const auto answers = [&](IMirelPellin &c) {
        QList<QPair<HRESULT, qint32>> all;
        for (const TCall &call : calls)
            all << call.Run(c);
        return all;
    };
    // The measure for all later rounds. Each code must be 0 here, or two equal failures would
    // later pass for an unchanged answer.
    const QList<QPair<HRESULT, qint32>> before = answers(*Connector);
    for (const auto &answer : before)
        EXPECT_EQ(answer.first, 0);

    // The second connector: the object path names it, it has no session of its own yet.
    App->CreatePellinConnector();
    // The name now leads to the newer connector; the comparison of the pointers below makes sure
    // the test does not hold the first one twice.
    const ComPtr<TMirelPellin> second(
        dynamic_cast<TMirelPellin *>(App->GetObjectByName(QStringLiteral("pellin")).get()));
    ASSERT_TRUE(second);
    ASSERT_NE(second.get(), Connector.get());
    // The second connector goes first on purpose: its refused calls, hiding the highlight among
    // them, have to leave the first one's answers as they were.
    const QList<QPair<HRESULT, qint32>> secondBefore = answers(*second);
    const QList<QPair<HRESULT, qint32>> firstWithSecond = answers(*Connector);
    for (int i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(calls[i].Name);
        EXPECT_EQ(secondBefore[i].first, PELLIN_E_NOSESSION);
        EXPECT_EQ(firstWithSecond[i], before[i]);
    }
    // The second's session and its end.
    ASSERT_EQ(second->initSession(0, result), S_OK);
    ASSERT_EQ(result, 0);
    // The second never selected anything itself. Its count and data length can only match because
    // it sees what the first one selected.
    const QList<QPair<HRESULT, qint32>> secondInSession = answers(*second);
    const QList<QPair<HRESULT, qint32>> firstMeanwhile = answers(*Connector);
    EXPECT_EQ(second->endSession(), S_OK);
    const QList<QPair<HRESULT, qint32>> firstAfter = answers(*Connector);
    for (int i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(calls[i].Name);
        EXPECT_EQ(secondInSession[i], before[i]); // one server, one selection
        EXPECT_EQ(firstMeanwhile[i], before[i]);
        EXPECT_EQ(firstAfter[i], before[i]);
    }
    // The application lets the newest go: the first still answers.
    App->DestroyPellinConnector();
    EXPECT_EQ(answers(*Connector), before);
    // Entry 0 is internalSelectionCount. The test's reference keeps the second connector callable,
    // but its session was ended above and stays ended.
    EXPECT_EQ(answers(*second)[0].first, PELLIN_E_NOSESSION);
}

// The server's rectangles go to the latest open session; a session's end hands them back to the one before.
TEST_F(CadastralConnectorTest, TheRectangleSinkReturnsToTheSessionBefore)
{
    // Adds just the memory of the last sink to the recording server, so the test can see whom the
    // server would call at any moment.
    class TSinkServer : public TRecordingEditServer {
    public:
        ComPtr<IMirelEditRectSink> Sink;
        HRESULT setRectangleSink(const ComPtr<IMirelEditRectSink> &sink) override
        {
            Sink = sink;
            return S_OK;
        }
    };
    const ComPtr<TSinkServer> server(new TSinkServer);
    UseEditServer(ComPtr<IMirelEditExec>(server.get()));
    HRESULT result = -1;
    ASSERT_EQ(Connector->initSession(0, result), S_OK);
    // A reference of its own, since the server's member is overwritten when the second session
    // opens. Holding it also keeps the object alive, so the pointer comparisons cannot be misled
    // by a new sink at the same address.
    const ComPtr<IMirelEditRectSink> firstSink = server->Sink;
    ASSERT_TRUE(firstSink);
    App->CreatePellinConnector();
    const ComPtr<TMirelPellin> second(
        dynamic_cast<TMirelPellin *>(App->GetObjectByName(QStringLiteral("pellin")).get()));
    ASSERT_TRUE(second);
    ASSERT_EQ(second->initSession(0, result), S_OK);
    EXPECT_NE(server->Sink.get(), firstSink.get());
    EXPECT_EQ(second->endSession(), S_OK);
    EXPECT_EQ(server->Sink.get(), firstSink.get());
    // The sessions end in the reverse order of their opening. With no earlier session left, the
    // server must end up without a sink.
    EXPECT_EQ(Connector->endSession(), S_OK);
    EXPECT_FALSE(server->Sink);
}

// selectParcelsByRectangle returns only when its wait is over and handles events meanwhile. What
// ends the wait is therefore queued with a zero timer before the call and runs inside it; queued
// after the call, it would come too late.
TEST_F(CadastralConnectorTest, TheRectangleWaitEndsOnAResultAWindowCloseOrItsLimit)
{
    UseRealEditServer();
    HRESULT result = -1;
    ASSERT_EQ(Connector->initSession(0, result), S_OK);
    qint32 count = -1;
    EXPECT_EQ(Connector->selectParcelsByRectangle(0, count, result), S_OK);
    // Without an active map window the wait does not start at all, so nothing had to be queued to
    // end it.
    EXPECT_EQ(result, PELLIN_E_NOACTIVEWINDOW);
    TMapWindow_ *window = App->MapWindows->Add(0);
    ASSERT_TRUE(window);
    window->SetActive();
    QCoreApplication::processEvents();
    ASSERT_EQ(App->ActiveMapWindow(), window);

    // A negative result ends nothing; a second wait meanwhile is refused; 0 is a cancel.
    HRESULT nested = -1;
    qint32 nestedCount = -1;
    // Runs inside the outer wait: the -1 leaves it running, the second call returns at once with
    // E_UNEXPECTED, and only then is the cancel queued. It gets a timer of its own so that it
    // arrives in a later turn of the event loop, after both earlier calls have shown that they do
    // not end the wait.
    QTimer::singleShot(0, [&] {
        Connector->endRectangleSelect(-1, OleVariant());
        Connector->selectParcelsByRectangle(0, nestedCount, nested);
        QTimer::singleShot(0, [&] { Connector->endRectangleSelect(0, OleVariant()); });
    });
    EXPECT_EQ(Connector->selectParcelsByRectangle(0, count, result), S_OK);
    EXPECT_EQ(nested, E_UNEXPECTED);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(Connector->WaitingForRectangle());

    // A rectangle that meets nothing.
    QTimer::singleShot(0, [&] {
        // The bounds 0 and 3 are both included, which makes four elements: 0, 10, 20 and 30.
        OleVariant rect = OleVariant::CreateArray(0, 3, varDouble);
        for (qint32 i = 0; i < 4; ++i)
            rect.PutElement(i, OleVariant(double(i * 10)));
        Connector->endRectangleSelect(1, rect);
    });
    EXPECT_EQ(Connector->selectParcelsByRectangle(0, count, result), S_OK);
    // No block is open in this test, so the rectangle has nothing to meet. This is an error code,
    // unlike the 1 for a cancel, so a client can tell an empty rectangle from a user who gave up.
    EXPECT_EQ(result, PELLIN_E_NOTHINGSELECTED);

    // The limit passes: a cancel.
    TMirelPellin::RectangleWaitLimitMs = 0;
    // Nothing is queued this time, so only the limit can end the wait.
    EXPECT_EQ(Connector->selectParcelsByRectangle(0, count, result), S_OK);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(count, 0);
    // Set back before the next wait; with a limit of 0 that one could end by itself and prove
    // nothing about the closing window.
    TMirelPellin::RectangleWaitLimitMs = 10 * 60 * 1000;

    // The active window closes while the wait runs: a cancel.
    QTimer::singleShot(0, [&] { window->Close(); });
    EXPECT_EQ(Connector->selectParcelsByRectangle(0, count, result), S_OK);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(count, 0);
    // Lets the closing of the window finish before the next one is added.
    SettleWindows();

    // The application lets the connector go while it waits: a cancel.
    TMapWindow_ *next = App->MapWindows->Add(0);
    // The previous window is closed, and without an active one the call would be refused instead
    // of waiting.
    ASSERT_TRUE(next);
    next->SetActive();
    QCoreApplication::processEvents();
    QTimer::singleShot(0, [&] { App->DestroyPellinConnector(); });
    // The connector is let go while one of its own members is still running. The test's reference
    // keeps the object alive until that member has returned.
    EXPECT_EQ(Connector->selectParcelsByRectangle(0, count, result), S_OK);
    EXPECT_EQ(result, 1);
}

// A client in another process has no window here: it hears the end of a rectangle selection as a bus signal on the
// connector's path.
namespace {
// Talks to the connector over the message bus as a separate client would, so answers come back as
// messages and codes as plain numbers inside them.
class CadastralBusTest : public BusClientsAppTest {
protected:
    TBusClient Client;

    // The interface defaults to the connector's own; calls to the application object have to name
    // theirs.
    QDBusMessage Call(const QString &Path, const QString &Member, const QVariantList &Args = {},
                      const QString &Interface = QStringLiteral("Mirel.IMirelPellin"))
    {
        return Client.Call(Path, Interface, Member, Args);
    }
    // The last value of an answer (RetValue); a bus error is a failure of the test.
    static qint32 Ret(const QDBusMessage &Reply)
    {
        if (Reply.type() != QDBusMessage::ReplyMessage) {
            ADD_FAILURE() << qPrintable(Reply.errorName()) << ": " << qPrintable(Reply.errorMessage());
            // No code expected in these tests equals this value, so the caller's comparison fails
            // as well and shows which call it was.
            return std::numeric_limits<qint32>::min();
        }
        // The out values come before the return code, so for internalSelectionCount the count is
        // argument 0 and the code is the last one.
        return Reply.arguments().value(Reply.arguments().size() - 1).toInt();
    }
};
} // namespace

TEST_F(CadastralBusTest, TheEndOfARectangleIsASignalOnTheConnectorsPath)
{
    App->CreatePellinConnector();
    const ComPtr<IUnknown> connector = App->GetObjectByName(QStringLiteral("pellin"));
    ASSERT_TRUE(connector);
    const QString path = Bridge->PathOf(connector, QStringLiteral(":test"));
    TBusClient client;
    // A bus signal is connected to a slot by its name. The ready-made trigger() slot of QAction
    // serves as the receiver, which spares the test a class with a slot of its own, and each
    // triggered() adds to heard.
    QAction receiver(nullptr);
    int heard = 0;
    QObject::connect(&receiver, &QAction::triggered, [&] { ++heard; });
    ASSERT_TRUE(client.Connection().connect(QString(), path, QStringLiteral("Mirel.Messages"),
                                            QStringLiteral("MRPellin_EndSelectByRectangle"), &receiver,
                                            SLOT(trigger())));
    // A full round trip after subscribing: once the answer is here, the bus has dealt with the
    // subscription sent before it, and the signal below cannot slip past.
    client.Server(QStringLiteral("ObjectCount"));
    // No session was opened; the end of the rectangle is announced all the same.
    EXPECT_EQ(connector.query<IMirelPellin>()->endRectangleSelect2(0, OleVariant()), S_OK);
    EXPECT_TRUE(WaitUntil([&] { return heard > 0; }, 20000)) << "no end-of-rectangle signal";
}

// The route a client takes: every object of the kernel's store made, then a session. The application's connector
// works after it (the editing server made by its class name is attached to the kernel); a connector the client
// creates itself is bound to nothing, and its session already fails. No success is followed by E_UNEXPECTED.
TEST_F(CadastralBusTest, TheSessionAfterUpdateObjectWorksOrFailsAtOnce)
{
    const QString application = QStringLiteral("/Mirel/Mirel32/1");
    ASSERT_EQ(Call(application, QStringLiteral("createMirelPellin"), {}, QStringLiteral("Mirel.IMirel32")).type(),
              QDBusMessage::ReplyMessage);
    // Each index from 0 to 31 must be answered with a reply and not a bus error, whatever the
    // kernel's store holds at it.
    for (qint32 index = 0; index < 32; ++index)
        ASSERT_EQ(Call(application, QStringLiteral("updateObject"), {index}, QStringLiteral("Mirel.IMirel32")).type(),
                  QDBusMessage::ReplyMessage)
            << index;
    const QString bound = PathIn(Client.Server(QStringLiteral("GetObjectByName"), {QStringLiteral("pellin")}));
    const QString own = PathIn(Client.Server(QStringLiteral("CreateObject"), {QStringLiteral("Mirel.MirelPellin")}));
    // Both connectors live under the same path prefix, so a client cannot tell from the path which
    // one is bound to the application; only the answer of initSession shows it.
    ASSERT_TRUE(bound.startsWith(QStringLiteral("/Mirel/MirelPellin/"))) << qPrintable(bound);
    ASSERT_TRUE(own.startsWith(QStringLiteral("/Mirel/MirelPellin/"))) << qPrintable(own);

    // The codes are turned into signed 32-bit numbers, the form in which Ret reads them from an
    // answer.
    const qint32 noSession = qint32(PELLIN_E_NOSESSION), empty = qint32(PELLIN_E_NOTHINGSELECTED);
    const struct {
        const char *What;
        QString Path;
        qint32 Session, Count, Read, Highlight;
    } routes[] = {
        {"the application's connector", bound, 0, 0, empty, empty},
        {"a connector the client created", own, qint32(E_UNEXPECTED), noSession, noSession, noSession},
    };
    for (const auto &r : routes) {
        // Has to come first in the round, since the three calls after it are answered by the
        // session it opened or failed to open.
        EXPECT_EQ(Ret(Call(r.Path, QStringLiteral("initSession"), {0})), r.Session) << r.What;
        const QDBusMessage count = Call(r.Path, QStringLiteral("internalSelectionCount"));
        EXPECT_EQ(Ret(count), r.Count) << r.What;
        // The count is checked only where the call is expected to succeed; next to an error code
        // it says nothing.
        if (r.Count == 0) {
            EXPECT_EQ(count.arguments().value(0).toInt(), 0) << r.What;
        }
        // 4 is not a valid kind, yet the bound connector reports the empty selection: that is
        // checked before the kind. The same call further down, with a parcel selected, gives
        // E_INVALIDARG.
        EXPECT_EQ(Ret(Call(r.Path, QStringLiteral("initReadInternalSelection"), {4})), r.Read) << r.What;
        EXPECT_EQ(Ret(Call(r.Path, QStringLiteral("highlightInternalSelection2"), {7, 255, 1})), r.Highlight)
            << r.What;
    }

    // The application's session is a real one: a parcel is selected, counted, read and highlighted.
    ASSERT_TRUE(CadastralParcelBlock(*App, Dir.filePath(QStringLiteral("c_parc.blk")), {{123, QStringLiteral("45/6")}}));
    // Uses the session opened in the loop above, which was never ended. The block was opened after
    // that session began, so blocks are looked up when a selection is made and not when the
    // session starts.
    EXPECT_EQ(Ret(Call(bound, QStringLiteral("selectParcels"), {0, 1, QStringLiteral("123\t45/6")})), 0);
    const QDBusMessage count = Call(bound, QStringLiteral("internalSelectionCount"));
    EXPECT_EQ(Ret(count), 0);
    EXPECT_EQ(count.arguments().value(0).toInt(), 1);
    EXPECT_EQ(Ret(Call(bound, QStringLiteral("initReadInternalSelection"), {4})), qint32(E_INVALIDARG));
    const QDBusMessage read = Call(bound, QStringLiteral("initReadInternalSelection"), {0});
    EXPECT_EQ(Ret(read), 0);
    // The length counts one place beyond the text, so a 1 would mean empty data; more than 1 means
    // the record has content.
    EXPECT_GT(read.arguments().value(1).toInt(), 1) << "the parcel's data";
    // Highlighting needs a map window, or the call below would answer PELLIN_E_NOWINDOW. The
    // selected parcel is what turns its answer from the empty selection's code in the loop above
    // into 0.
    ASSERT_GE(App->MapWindows->Count(), 1);
    EXPECT_EQ(Ret(Call(bound, QStringLiteral("highlightInternalSelection2"), {7, 255, 1})), 0);
}
