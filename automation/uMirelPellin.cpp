/*
 * Finds land parcels in the loaded map tables for a client program, selects them through the
 * kernel's editing server, and shows or reads back that selection. initSession must succeed first:
 * it takes the server from the kernel's named objects and hooks a sink for its rectangles, and
 * without it the selecting, showing and reading members answer PELLIN_E_NOSESSION. The selection
 * itself lives in the server; a connector holds only its candidate tables, the last rectangle and
 * the text prepared for reading. Reading takes two steps, initReadInternalSelection to build the
 * text and readInternalSelection to fetch it. Connectors know each other through a shared list,
 * which decides whose sink the server calls.
 */
#include "automation/uMirelPellin.h"

#include "automation/uAutoOutcome.h"
#include "automation/uAutomationHost.h"
#include "automation/uBusBridge.h"
#include "legend/uMapGeometry.h"
#include "datatree/uDataTree.h"
#include "legend/uMapLegend.h"
#include "mapwindows/uMapWindow.h"
#include "mapwindows/uMapWindows.h"
#include "outside/uMRCoClasses.h"
#include "outside/uMRDataMgrIntf.h"
#include "outside/uMREditExecIntf.h"
#include "outside/uMRKernelIntf.h"
#include "outside/uMirOcxIntf.h"
#include "outsidedraw/uMirOcxCtr.h"
#include "platform/uMessageBus.h"
#include "platform/uPlatformLog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QTimer>

namespace {

const QString PellinLogSource = QStringLiteral("IMirelPellin");
// selectParcelsByRectangle looks this name up in the kernel's command list before it starts
// anything, so the text must match the registered command exactly.
const QString PellinRectangleCommand = QStringLiteral("vyberParcelObdelnikem");

// What makes a table a candidate of a parcel kind: the word in the block's file name and the columns with their
// OLE DB types.
struct TPellinKind {
    // Must be in lower case: RebuildCandidates lowers the file name, not this word, before it
    // searches for it.
    const char *FileWord;
    std::vector<std::pair<const char *, qint32>> Columns;
};

const TPellinKind &PellinKind(qint32 Kind)
{
    // The type of katuz agrees with the filters of PellinParcelFilter: kind 0 compares it as a
    // bare number, kind 1 as quoted text. A change of a column's type here needs the same change
    // there.
    static const TPellinKind kinds[3] = {
        {"c_parc", {{"parc_c", DBTYPE_STR}, {"katuz", DBTYPE_NUMERIC}}},
        {"parc_e", {{"parc_e", DBTYPE_STR}, {"katuz", DBTYPE_STR}}},
        {"lpis", {{"stvorec", DBTYPE_STR}, {"kod_dielu", DBTYPE_STR}, {"parcela", DBTYPE_STR}}},
    };
    // There is no range check here; a kind that comes from a client must pass PellinKnownKind
    // first.
    return kinds[Kind];
}

// Whether a column of that OLE DB type serves as one of that kind's columns. A numeric column (131) is any
// number: native blocks keep numbers as integers or doubles, which their data sets report as such.
bool PellinColumnFits(qint32 Wanted, qint32 Type)
{
    // Only a wanted numeric column is lenient. An integer katuz (DBTYPE_I4) therefore serves kind
    // 0, while the same column fails kind 1, which wants DBTYPE_STR exactly.
    if (Wanted == DBTYPE_NUMERIC)
        return Type == DBTYPE_NUMERIC || Type == DBTYPE_I4 || Type == DBTYPE_I8 || Type == DBTYPE_R8;
    return Type == Wanted;
}

// The kind indexes fixed arrays of three after a cast to size_t, where -1 would become a huge
// index, so members test a client's kind with this before they use it.
bool PellinKnownKind(qint32 Kind)
{
    return Kind >= 0 && Kind <= 2;
}

// A text value inside apostrophes for the expression handler: apostrophes in it are doubled, so the value can end
// no literal.
QString PellinQuoted(const QString &Value)
{
    // For example 45'a becomes '45''a', which is one literal holding the single apostrophe again.
    QString v = Value;
    v.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + v + QLatin1Char('\'');
}

// The lines of a text: carriage return, line feed or both end a line; empty lines are left out.
QStringList PellinLines(const QString &Data)
{
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = Data.split(breaks);
    // Only wholly empty lines go. A line of one space stays, but it has no tab and so
    // PellinParcelFilter turns it into no filter.
    lines.removeAll(QString());
    return lines;
}

// Runs a member's body: RetValue is what it answers, E_UNEXPECTED (logged) for an exception.
template<class F> HRESULT PellinOutcome(const char *Member, HRESULT &RetValue, F &&Body)
{
    // The caller gets S_OK from the call itself whatever happens, so a client must read RetValue
    // to learn whether the member worked. A failed OleCheck in a body ends up there as well.
    RetValueOutcome(PellinLogSource, Member, RetValue, std::forward<F>(Body));
    return S_OK;
}

// The overlay collection of a map control (its second view collection); nil when it has none.
ComPtr<IViewColl> PellinOverlay(TMapWindow_ &Window)
{
    const ComPtr<IMirOcxCtr> ocx = Window.Ocx();
    const ComPtr<IUnknown> sub = ocx ? ocx->SubObject(QStringLiteral("DynaColl")) : ComPtr<IUnknown>();
    return sub ? sub.query<IViewColl>() : ComPtr<IViewColl>();
}

// Removing from the end keeps the remaining indexes valid, and the count is read anew each time. A
// failed removal throws, so it cannot keep the loop turning.
void PellinClearOverlay(TMapWindow_ &Window)
{
    if (const ComPtr<IViewColl> overlay = PellinOverlay(Window))
        while (overlay->Count() > 0)
            OleCheck(overlay->Remove(OleVariant(overlay->Count() - 1)));
}

// The rectangle tool reports to the connector through the editing server.
class TPellinRectSink : public TComObject, public IMirelEditRectSink {
public:
    explicit TPellinRectSink(TMirelPellin *Connector)
        : FConnector(Connector)
    {
    }
    void endRectangleSelect(qint32 result, const OleVariant &rect) override
    {
        // After Unlink a late rectangle from the server is dropped here instead of reaching a
        // connector that has ended its session.
        if (FConnector)
            FConnector->endRectangleSelect(result, rect);
    }
    void Unlink() { FConnector = nullptr; }

private:
    // Not owned and not counted: the connector holds the sink, and a counted reference back would
    // keep both alive for good. endSession must call Unlink, since another holder may keep the
    // sink longer than the connector lives.
    TMirelPellin *FConnector;
};

} // namespace

// Turns one client line into a filter term, or into an empty string when the line does not fit the
// kind; selectParcels skips such lines without an error. Kinds 1 and 2 ignore fields beyond those
// they need and do not trim the ones they use.
QString PellinParcelFilter(qint32 Kind, const QString &Line)
{
    const QStringList parts = Line.split(QLatin1Char('\t'));
    switch (Kind) {
    case 0: {
        // The text before the first tab is the area (written as a number: it must be an integer), the rest the
        // parcel number.
        const qsizetype tab = Line.indexOf(QLatin1Char('\t'));
        if (tab < 0)
            return QString();
        const QString area = Line.left(tab).trimmed();
        static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
        // The area goes into the filter without quotes, so this test is what keeps other text out
        // of the expression.
        if (!integer.match(area).hasMatch())
            return QString();
        // The line "860123", tab, "45/2" gives ((@KATUZ = 860123) and (@PARC_C = '45/2' )). The
        // outer brackets are needed because selectParcels joins the terms of many lines with "or".
        return QStringLiteral("((@KATUZ = ") + area + QStringLiteral(") and (@PARC_C = ")
               + PellinQuoted(Line.mid(tab + 1)) + QStringLiteral(" ))");
    }
    case 1:
        if (parts.size() < 2)
            return QString();
        // No outer brackets here or in kind 2: each of these filters is run on its own and never
        // joined with another.
        return QStringLiteral("(@KATUZ = ") + PellinQuoted(parts[0]) + QStringLiteral(") and (@PARC_E = ")
               + PellinQuoted(parts[1]) + QStringLiteral(" )");
    case 2:
        if (parts.size() < 3)
            return QString();
        return QStringLiteral("(@STVOREC = ") + PellinQuoted(parts[0]) + QStringLiteral(") and (@KOD_DIELU = ")
               + PellinQuoted(parts[1]) + QStringLiteral(") and (@PARCELA = ") + PellinQuoted(parts[2])
               + QStringLiteral(")");
    default:
        return QString();
    }
}

TAutoObjectFactory &TMirelPellin::ClassFactory()
{
    // Made on the first call and shared afterwards; the constructor hands the same factory to the
    // base class.
    static TAutoObjectFactory factory("MirelPellin", [] { return new TMirelPellin; });
    return factory;
}

TMirelPellin::TMirelPellin()
    : TAutoObject(ClassFactory(), TSinkMode::Multi)
{
    Living().append(this);
}

TMirelPellin::~TMirelPellin()
{
    // The session ends while the connector is still listed; endSession passes over the connector
    // itself when it looks for another to take the server's rectangles.
    endSession();
    Living().removeAll(this);
}

// Holds plain pointers, which is why the destructor must remove its own. The order matters:
// initSession moves its connector to the end, and endSession takes the last match as the latest
// session.
QList<TMirelPellin *> &TMirelPellin::Living()
{
    static QList<TMirelPellin *> connectors;
    return connectors;
}

void TMirelPellin::UnbindAll(IAutomationHost *Application)
{
    if (!Application)
        return;
    // The loop runs over a copy, and each pointer is looked up in the real list before use, so a
    // connector that goes away meanwhile is neither skipped over nor touched.
    for (TMirelPellin *connector : QList<TMirelPellin *>(Living()))
        if (Living().contains(connector) && connector->FApplication == Application)
            connector->SetApplication(nullptr);
}

// Unbinding also ends a running rectangle wait, because the wait's loop works on the application's
// windows and kernel. The session stays open, but members that need the application then find
// none.
void TMirelPellin::SetApplication(IAutomationHost *Application)
{
    FApplication = Application;
    if (Application)
        FEndSelectByRectangle = RegisterWindowMessage(QStringLiteral("MRPellin_EndSelectByRectangle"));
    else
        CancelRectangleWait();
}

// ---------------------------------------------------------------------------------------------------------------
// Session

HRESULT TMirelPellin::initSession(qint32 MWHandle, HRESULT &RetValue)
{
    // Set before the body runs, so each early return below leaves the client with E_UNEXPECTED;
    // only the last step sets 0.
    RetValue = E_UNEXPECTED;
    return Guard([&] {
        // A second initSession starts afresh: the old sink is unlinked and prepared texts are
        // dropped, even if the new session is then refused.
        endSession();
        const auto refuse = [](const QString &Why) {
            PlatformLog(16, PellinLogSource, QStringLiteral("initSession - error: ") + Why);
        };
        IMirelKernel *kernel = FApplication ? FApplication->Kernel() : nullptr;
        const ComPtr<IMRObjects> objects = kernel ? kernel->objects() : ComPtr<IMRObjects>();
        if (!objects) {
            refuse(FApplication ? QStringLiteral("the kernel has no named-object store")
                                : QStringLiteral("the connector is not bound to the application"));
            return;
        }
        const qint32 index = objects->indexOf(PROGID_MIRELEDITEXEC, QString());
        OleVariant value;
        // The store can hold values of other sorts, so an index alone is not enough: the value
        // must be an interface and not nil before it is queried.
        if (index < 0 || FAILED(objects->getValue(index, value)) || !value.IsInterface() || !value.AsUnknown()) {
            refuse(QStringLiteral("the kernel holds no editing server \"%1\"").arg(PROGID_MIRELEDITEXEC));
            return;
        }
        const ComPtr<IMirelEditExec> editing = value.AsUnknown().query<IMirelEditExec>();
        if (!editing) {
            refuse(QStringLiteral("the kernel's object \"%1\" is no editing server").arg(PROGID_MIRELEDITEXEC));
            return;
        }
        // A server made by its class name alone (the application's updateObject) serves once it is attached to the
        // kernel; one that answers nothing even then gives no session rather than a session whose every call fails.
        qint32 count = 0;
        // The count itself is not used; the call only tests whether the server answers. If it
        // fails, the server is attached to the kernel and asked once more.
        if (FAILED(editing->selectionCount(count))) {
            const HRESULT attached = editing->attach(ComPtr<IMirelKernel>(kernel));
            const HRESULT answer = SUCCEEDED(attached) ? editing->selectionCount(count) : attached;
            if (FAILED(answer)) {
                refuse(QStringLiteral("the editing server \"%1\" does not answer (%2)")
                           .arg(PROGID_MIRELEDITEXEC, SysErrorMessage(answer)));
                return;
            }
        }
        // The members are filled only after all the checks, so a refused initSession leaves
        // FEditing nil and the connector plainly without a session.
        FEditing = editing;
        FRectSink = ComPtr<IMirelEditRectSink>(new TPellinRectSink(this));
        FEditing->setRectangleSink(FRectSink);
        // The latest session hears the server's rectangles; it is last among the sessions.
        Living().removeAll(this);
        Living().append(this);
        // endRectangleSelect2 later posts its result to this window.
        FClientWindow = MWHandle;
        for (QList<TCandidate> &c : FCandidates)
            c.clear();
        RetValue = 0;
    });
}

HRESULT TMirelPellin::endSession()
{
    return Guard([&] {
        // A selectParcelsByRectangle may be waiting further up the stack. Its loop is told to quit
        // first, and it then finds FEditing nil and answers 1.
        CancelRectangleWait();
        if (FEditing && FRectSink) {
            // The server's rectangles go back to the latest other session on the same server, if one is open: a
            // connector's end never takes them from another.
            TMirelPellin *other = nullptr;
            // There is no break on purpose: the last match wins, which is the most recently opened
            // session. With A opened before B on one server, ending B gives the rectangles to A,
            // and ending A leaves them with B.
            for (TMirelPellin *connector : Living())
                if (connector != this && connector->FEditing == FEditing && connector->FRectSink)
                    other = connector;
            // Must come before FEditing is cleared below; with no other session the server gets a
            // nil sink.
            FEditing->setRectangleSink(other ? other->FRectSink : ComPtr<IMirelEditRectSink>());
        }
        if (auto *sink = dynamic_cast<TPellinRectSink *>(FRectSink.get()))
            sink->Unlink();
        FRectSink = nullptr;
        FEditing = nullptr;
        for (qint32 kind = 0; kind < 3; ++kind) {
            FNames[size_t(kind)].clear();
            FData[size_t(kind)].clear();
            FCandidates[size_t(kind)].clear();
        }
    });
}

// ---------------------------------------------------------------------------------------------------------------
// Candidate tables

void TMirelPellin::RebuildCandidates(qint32 Kind)
{
    // The list is built anew before each use because tables can be opened or closed between calls.
    // Without an application or data collection it stays empty, which selectParcels reports as
    // PELLIN_E_NOTABLE.
    QList<TCandidate> &candidates = FCandidates[size_t(Kind)];
    candidates.clear();
    const ComPtr<ITDataCollection> collection = FApplication ? FApplication->DataCollection() : nullptr;
    if (!collection)
        return;
    const TPellinKind &kind = PellinKind(Kind);
    for (qint32 i = 0; i < collection->count(); ++i) {
        const ComPtr<ITDataEntry> entry = collection->item(i);
        if (!entry || !TDataTree_::IsMirelBlock(ComPtr<IUnknown>(entry)))
            continue;
        const ComPtr<ITSimpleFeatureEntry> block = entry.query<ITSimpleFeatureEntry>();
        const QString path = block->itemPath();
        QString fileName = path;
        fileName.replace(QLatin1Char('\\'), QLatin1Char('/'));
        while (fileName.endsWith(QLatin1Char('/')))
            fileName.chop(1);
        fileName = QFileInfo(fileName).fileName().toLower();
        if (!fileName.contains(QLatin1String(kind.FileWord)))
            continue;
        const ComPtr<ITSimpleFeatureTables> tables = block->tables();
        for (qint32 t = 0; tables && t < tables->count(); ++t) {
            const ComPtr<ITSimpleFeatureTable> table = tables->item(t);
            if (!table || table->geometryType() != 3)
                continue;
            try {
                const ComPtr<ITDataSet> data = CoTDataSet::Create();
                data->open(table);
                bool all = true;
                for (const auto &[name, type] : kind.Columns) {
                    const qint32 index = data->fieldIndex(QLatin1String(name));
                    // A missing column gives a negative index, and the order of the tests keeps
                    // field from being asked for it. One miss rules the table out.
                    all = all && index >= 0 && PellinColumnFits(type, data->field(index).Type);
                }
                data->close();
                // The path is kept as the block gives it, not in the lowered form used for
                // matching, because initReadInternalSelection writes it at the start of each data
                // line.
                if (all)
                    candidates << TCandidate(path, table->tableID());
            } catch (const Exception &e) {
                // A table that cannot be read is no candidate.
                PlatformLog(64, PellinLogSource,
                            QStringLiteral("candidate tables - %1 skipped: %2").arg(table->name(), e.Message()));
            }
        }
    }
}

// The answer points into the candidate list, so it holds only until RebuildCandidates or
// endSession changes that list. Nil means the table is not of this kind.
const TMirelPellin::TCandidate *TMirelPellin::CandidateOf(qint32 Kind, qint32 TableID) const
{
    for (const TCandidate &c : FCandidates[size_t(Kind)])
        if (c.second == TableID)
            return &c;
    return nullptr;
}

qint32 TMirelPellin::SelectionCount()
{
    qint32 count = 0;
    // Needs an open session; callers test FEditing first. A failing server throws here, which the
    // calling member turns into its RetValue.
    OleCheck(FEditing->selectionCount(count));
    return count;
}

// ---------------------------------------------------------------------------------------------------------------
// Selecting

HRESULT TMirelPellin::selectParcels(qint32 Flag, qint32 clear, const QString &Data, qint32 &selCount,
                                    HRESULT &RetValue)
{
    selCount = 0;
    return PellinOutcome("selectParcels", RetValue, [&]() -> HRESULT {
        if (!FEditing)
            return PELLIN_E_NOSESSION;
        if (!PellinKnownKind(Flag))
            return E_INVALIDARG;
        // The refusals come before the selection is cleared, so a call with a bad kind or without
        // a fitting table leaves the earlier selection as it was.
        RebuildCandidates(Flag);
        if (FCandidates[size_t(Flag)].isEmpty())
            return PELLIN_E_NOTABLE;
        const QStringList lines = PellinLines(Data);
        if (clear != 0)
            OleCheck(FEditing->clearSelection());
        QStringList filters;
        if (Flag == 0) {
            // One filter of every line's term.
            QStringList terms;
            // Kind 0 makes a single filter however many lines there are. Three good lines and two
            // candidate tables mean two server calls here, but six for kinds 1 and 2, which run a
            // filter per line.
            for (const QString &line : lines)
                if (const QString term = PellinParcelFilter(0, line); !term.isEmpty())
                    terms << term;
            if (!terms.isEmpty())
                filters << terms.join(QStringLiteral(" or "));
        } else {
            for (const QString &line : lines)
                if (const QString filter = PellinParcelFilter(Flag, line); !filter.isEmpty())
                    filters << filter;
        }
        for (const QString &filter : filters)
            for (const TCandidate &c : FCandidates[size_t(Flag)]) {
                qint32 count = 0;
                // The count of a single call is not used; the total is asked for once after all of
                // them.
                OleCheck(FEditing->selectByFilter(filter, 1, 0, 0, 0, c.second, count));
            }
        // This is the size of the whole selection, so with clear 0 it includes records selected
        // earlier. RetValue 1 means that nothing is selected at the end, not that the call failed.
        selCount = SelectionCount();
        return selCount >= 1 ? 0 : 1;
    });
}

HRESULT TMirelPellin::SelectByRect(const OleVariant &Rect, qint32 Flags)
{
    // Bits 0 and 1 of Flags each become a separate 0 or 1 argument: Flags 3 sets both, Flags 2
    // only the second. The caller must have tested FEditing.
    const HRESULT hr = FEditing->selectByRect(Rect, (Flags & 1) ? 1 : 0, (Flags & 2) ? 1 : 0, 1, 1);
    if (hr == MREDIT_E_NOTHINGSELECTED)
        return PELLIN_E_NOTHINGSELECTED;
    // Other failures throw, so a normal return is either 0 or PELLIN_E_NOTHINGSELECTED.
    OleCheck(hr);
    return 0;
}

HRESULT TMirelPellin::selectParcelsByRectangle(qint32 Flags, qint32 &selCount, HRESULT &RetValue)
{
    selCount = 0;
    return PellinOutcome("selectParcelsByRectangle", RetValue, [&]() -> HRESULT {
        if (!FEditing)
            return PELLIN_E_NOSESSION;
        // One wait at a time.
        if (FWaitLoop)
            return E_UNEXPECTED;
        FRectResult = -1;
        TMapWindow_ *active = FApplication ? FApplication->ActiveMapWindow() : nullptr;
        if (!active)
            return PELLIN_E_NOACTIVEWINDOW;
        IMirelKernel *kernel = FApplication->Kernel();
        const ComPtr<IMRCommandList> commands = kernel ? kernel->commandList() : ComPtr<IMRCommandList>();
        if (!commands || commands->indexOf(PellinRectangleCommand) < 0)
            return PELLIN_E_NOCOMMAND;
        // A rectangle tool still running from before (its client ended it by a call of its own) ends first, so that
        // its cancel does not answer this wait.
        if (const ComPtr<IMRCommandExecutor> executor = kernel->commandExecutor())
            executor->endCommands(0, 1);
        // Set again because ending the old tool can report a result through the sink, and that
        // result would look like the answer to this wait.
        FRectResult = -1;
        if (QWidget *main = FApplication->GetMainForm()) {
            main->raise();
            main->activateWindow();
        }
        if (QWidget *control = active->MapOcx())
            control->setFocus();
        // The wait: messages are processed (further calls come in, among them endRectangleSelect) until a result
        // of 0 or more arrives, the window or the program closes, or the limit passes.
        const QPointer<TMapWindow_> window(active);
        const ComPtr<IUnknown> self(static_cast<IMirelPellin *>(this)); // the connector lives through the wait
        QEventLoop loop;
        FWaitLoop = &loop;
        QElapsedTimer waited;
        waited.start();
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
            // Checked every 50 ms, since none of these conditions wakes the loop by itself.
            // FApplication turns nil when the connector is unbound during the wait.
            if (!window || window->Closing || !FApplication || waited.elapsed() >= RectangleWaitLimitMs)
                loop.quit();
        });
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &loop, &QEventLoop::quit);
        watch.start(50);
        qint32 ran = 0;
        const HRESULT started = kernel->executeCommand(PellinRectangleCommand, 0, ran);
        // The command may deliver its rectangle before it returns. A quit sent to a loop that is
        // not yet running is lost, so entering the loop then would wait for a result that has
        // already come.
        if (SUCCEEDED(started) && FRectResult < 0 && FWaitLoop)
            loop.exec();
        // The loop is a local object, so the pointer is cleared before OleCheck below can throw
        // and leave it pointing at a dead loop.
        FWaitLoop = nullptr;
        watch.stop();
        OleCheck(started);
        if (FRectResult < 0) {
            // Nothing came: a cancel. The rectangle tool that still waits is ended.
            PlatformLog(64, PellinLogSource, QStringLiteral("selectParcelsByRectangle - the wait ended without a rectangle"));
            // The application is tested again because it may have been unbound during the wait.
            if (FApplication && FApplication->Kernel())
                if (const ComPtr<IMRCommandExecutor> executor = FApplication->Kernel()->commandExecutor())
                    executor->endCommands(0, 1);
            FRectResult = 0;
        }
        // The session may have ended during the wait, so FEditing is tested again. RetValue 1
        // stands for a cancelled or missing rectangle.
        if (FRectResult == 0 || !FEditing)
            return 1;
        if (const HRESULT hr = SelectByRect(FRect, Flags); hr != 0)
            return hr;
        selCount = SelectionCount();
        return 0;
    });
}

void TMirelPellin::CancelRectangleWait()
{
    // Only asks the loop to stop. FRectResult stays negative, so the waiting member goes on to
    // treat it as a cancel.
    if (FWaitLoop)
        FWaitLoop->quit();
}

// Reached both from the server's sink and from a client's own call. The result and rectangle are
// stored before the loop is told to quit, so the waiting member finds them when it resumes. A
// negative result is stored but leaves the wait running.
HRESULT TMirelPellin::endRectangleSelect(qint32 selRectResult, const OleVariant &GeoRect)
{
    return Guard([&] {
        FRectResult = selRectResult;
        FRect = GeoRect;
        if (selRectResult >= 0 && FWaitLoop)
            FWaitLoop->quit();
    });
}

HRESULT TMirelPellin::endRectangleSelect2(qint32 Flags, const OleVariant &GeoRect)
{
    return Guard([&] {
        // This stays the answer without a session, so the client is still notified then, with a
        // count of 0.
        HRESULT code = PELLIN_E_NOSESSION;
        qint32 count = 0;
        if (FEditing) {
            RetValueOutcome(PellinLogSource, "endRectangleSelect2", code, [&] { return SelectByRect(GeoRect, Flags); });
            if (code == 0)
                count = SelectionCount();
        }
        // A client window of this process gets the message; a client in another process hears the bus signal.
        const HWND client = HWND(quint32(FClientWindow));
        // The result travels as the first parameter and the count as the second: four selected
        // records arrive as 0 and 4. Posting does not wait for the client to handle the message.
        if (FEndSelectByRectangle && client && IsWindow(client))
            PostMessage(client, FEndSelectByRectangle, WPARAM(quint32(code)), LPARAM(count));
        if (TBusBridge *bridge = AutomationBridge())
            bridge->EmitSignal(ComPtr<IUnknown>(static_cast<IMirelPellin *>(this)), QStringLiteral("Messages"),
                               QStringLiteral("MRPellin_EndSelectByRectangle"), {qint32(code), count});
    });
}

// ---------------------------------------------------------------------------------------------------------------
// The selection

HRESULT TMirelPellin::clearInternalSelection(HRESULT &RetValue)
{
    return PellinOutcome("clearInternalSelection", RetValue, [&]() -> HRESULT {
        if (!FEditing)
            return PELLIN_E_NOSESSION;
        OleCheck(FEditing->clearSelection());
        return 0;
    });
}

HRESULT TMirelPellin::internalSelectionCount(qint32 &selCount, HRESULT &RetValue)
{
    selCount = 0;
    return PellinOutcome("internalSelectionCount", RetValue, [&]() -> HRESULT {
        if (!FEditing)
            return PELLIN_E_NOSESSION;
        selCount = SelectionCount();
        return 0;
    });
}

// Shared by the zoom, pan and highlight members, which differ only in the action and its
// parameter. The tests run in a fixed order, so with several things missing the client hears of
// the session first, then the window, then the selection.
HRESULT TMirelPellin::ShowSelection(qint32 Action, qint32 Param)
{
    if (!FEditing)
        return PELLIN_E_NOSESSION;
    if (!FApplication || !FApplication->ActiveMapWindow())
        return PELLIN_E_NOACTIVEWINDOW;
    if (SelectionCount() < 1)
        return PELLIN_E_NOTHINGSELECTED;
    const HRESULT hr = FEditing->showSelection(Action, Param);
    // The server can give this answer although the count above was positive, so it is mapped to
    // the connector's own code instead of throwing.
    if (hr == MREDIT_E_NOTHINGSELECTED)
        return PELLIN_E_NOTHINGSELECTED;
    OleCheck(hr);
    return 0;
}

HRESULT TMirelPellin::zoomToInternalSelection(qint32 overlap, HRESULT &RetValue)
{
    return PellinOutcome("zoomToInternalSelection", RetValue, [&] { return ShowSelection(EDITSHOW_ZOOM, overlap); });
}

HRESULT TMirelPellin::panToInternalSelection(HRESULT &RetValue)
{
    return PellinOutcome("panToInternalSelection", RetValue, [&] { return ShowSelection(EDITSHOW_PAN, 0); });
}

HRESULT TMirelPellin::highlightInternalSelection(qint32 allSelection, HRESULT &RetValue)
{
    return PellinOutcome("highlightInternalSelection", RetValue, [&] {
        return ShowSelection(allSelection != 0 ? EDITSHOW_HIGHLIGHTALL : EDITSHOW_HIGHLIGHTCURRENT, 0);
    });
}

// Unlike highlightInternalSelection, this draws by itself: it collects the selected records by
// table and adds a view entry to the overlay for each layer showing such a table, in all map
// windows. Flags is a set of bits here, not a kind: 5 takes kinds 0 and 2.
HRESULT TMirelPellin::highlightInternalSelection2(qint32 Flags, qint32 Color, qint32 Symbol, HRESULT &RetValue)
{
    return PellinOutcome("highlightInternalSelection2", RetValue, [&]() -> HRESULT {
        if (!FEditing)
            return PELLIN_E_NOSESSION;
        if (SelectionCount() < 1)
            return PELLIN_E_NOTHINGSELECTED;
        TMapWindows_ *windows = FApplication ? FApplication->GetMapWindows() : nullptr;
        if (!windows || windows->Count() == 0)
            return PELLIN_E_NOWINDOW;
        // The selected records of the chosen kinds' tables, by table.
        for (qint32 kind = 0; kind < 3; ++kind)
            if (Flags & (1 << kind))
                RebuildCandidates(kind);
        QMap<qint32, QList<qint64>> records;
        bool found = false;
        // The server walks its selection one record at a time; found turns false after the last,
        // and the other selection calls refer to the record the walk stands on.
        OleCheck(FEditing->selectionFirst(found));
        while (found) {
            qint32 tableId = 0;
            OleCheck(FEditing->selectionTableId(tableId));
            for (qint32 kind = 0; kind < 3; ++kind)
                if ((Flags & (1 << kind)) && CandidateOf(kind, tableId)) {
                    qint64 record = 0;
                    OleCheck(FEditing->selectionRecord(record));
                    if (!records[tableId].contains(record))
                        records[tableId] << record;
                    // The first matching kind settles the record; a table that fitted two chosen
                    // kinds would otherwise be handled twice.
                    break;
                }
            OleCheck(FEditing->selectionNext(found));
        }
        // FApplication needs no new test: windows came from it and is not nil.
        IMirelKernel *kernel = FApplication->Kernel();
        const ComPtr<IMRCSManager> cs = kernel ? kernel->csManager() : ComPtr<IMRCSManager>();
        for (int i = 0; i < windows->Count(); ++i) {
            TMapWindow_ *window = windows->Items(i);
            const ComPtr<IViewColl> overlay = PellinOverlay(*window);
            if (!overlay)
                continue;
            // Cleared before the layers are looked at, so a window that shows none of the chosen
            // tables still loses its earlier highlight.
            PellinClearOverlay(*window);
            if (!window->Legend)
                continue;
            for (int l = 0; l < window->Legend->Count(); ++l) {
                TMapLegendItem_ *layer = window->Legend->GetItemByIndex(l);
                const ComPtr<ITSimpleFeatureTable> table = layer && layer->DataEntry
                                                               ? layer->DataEntry.query<ITSimpleFeatureTable>()
                                                               : ComPtr<ITSimpleFeatureTable>();
                if (!table || !records.contains(table->tableID()))
                    continue;
                // The table's chosen records drawn with the constant colour and symbol above the map.
                const ComPtr<IViewEntry> entry = CoViewEntry::Create();
                OleCheck(entry->setProperty(QStringLiteral("Kind"), OleVariant(qint32(VIEWKIND_VECTOR))));
                OleCheck(entry->setProperty(QStringLiteral("Shown"), OleVariant(qint32(1))));
                OleCheck(entry->setProperty(QStringLiteral("Locatable"), OleVariant(qint32(0))));
                OleCheck(entry->setProperty(QStringLiteral("MinScale"), OleVariant(qint32(0))));
                OleCheck(entry->setProperty(QStringLiteral("MaxScale"), OleVariant(qint32(0))));
                OleCheck(entry->setProperty(QStringLiteral("GeometryType"), OleVariant(table->geometryType())));
                OleCheck(entry->setProperty(QStringLiteral("TableName"), OleVariant(table->name())));
                OleCheck(entry->setProperty(QStringLiteral("TableID"), OleVariant(table->tableID())));
                OleCheck(entry->setProperty(QStringLiteral("DataEntry"), OleVariant(ComPtr<IUnknown>(table))));
                OleCheck(entry->setProperty(QStringLiteral("Mode1"), OleVariant(qint32(smConstant))));
                OleCheck(entry->setProperty(QStringLiteral("Mode2"), OleVariant(qint32(smConstant))));
                OleCheck(entry->setProperty(QStringLiteral("Value1"), OleVariant(Color)));
                OleCheck(entry->setProperty(QStringLiteral("Value2"), OleVariant(Symbol)));
                OleCheck(entry->setProperty(QStringLiteral("CSID"), OleVariant(table->csID())));
                // A transformation is set only when the table and the window use different
                // coordinate systems and one between them was found.
                if (cs && table->csID() != window->CoordSys) {
                    const OleVariant trf = TransformationBetween(cs.get(), table->csID(), window->CoordSys);
                    if (trf.IsInterface())
                        OleCheck(entry->setProperty(QStringLiteral("Transformation"), trf));
                }
                // The filter limits the entry to the selected records; without it the whole table
                // would be drawn in the highlight colour.
                entry->setRecordFilter(records.value(table->tableID()));
                OleCheck(overlay->Add(-1, entry));
            }
        }
        windows->RefreshAll();
        return 0;
    });
}

HRESULT TMirelPellin::hideHighLight(HRESULT &RetValue)
{
    return PellinOutcome("hideHighLight", RetValue, [&]() -> HRESULT {
        if (!FEditing)
            return PELLIN_E_NOSESSION;
        TMapWindows_ *windows = FApplication ? FApplication->GetMapWindows() : nullptr;
        if (!windows || windows->Count() == 0)
            return PELLIN_E_NOWINDOW;
        // Empties each overlay completely, not just the entries added by
        // highlightInternalSelection2. The server's selection is untouched, so it can be
        // highlighted again.
        for (int i = 0; i < windows->Count(); ++i)
            PellinClearOverlay(*windows->Items(i));
        windows->RefreshAll();
        return 0;
    });
}

// ---------------------------------------------------------------------------------------------------------------
// Reading the selection

HRESULT TMirelPellin::initReadInternalSelection(qint32 Flags, qint32 &namesLength, qint32 &dataLength,
                                                HRESULT &RetValue)
{
    // Both lengths are zeroed first, so a refused call never leaves old values with the client.
    namesLength = dataLength = 0;
    return PellinOutcome("initReadInternalSelection", RetValue, [&]() -> HRESULT {
        if (!FEditing)
            return PELLIN_E_NOSESSION;
        if (SelectionCount() < 1)
            return PELLIN_E_NOTHINGSELECTED;
        // Here Flags is a single kind from 0 to 2, not the set of bits that
        // highlightInternalSelection2 takes.
        if (!PellinKnownKind(Flags))
            return E_INVALIDARG;
        QString &names = FNames[size_t(Flags)];
        QString &data = FData[size_t(Flags)];
        names.clear();
        data.clear();
        RebuildCandidates(Flags);
        QStringList lines;
        bool found = false;
        OleCheck(FEditing->selectionFirst(found));
        while (found) {
            qint32 tableId = 0;
            OleCheck(FEditing->selectionTableId(tableId));
            if (const TCandidate *candidate = CandidateOf(Flags, tableId)) {
                QStringList columns;
                OleCheck(FEditing->selectionNames(columns));
                // The names are taken from a matching record while none are stored yet, normally
                // the first one. Columns without a name are left out.
                if (names.isEmpty()) {
                    QStringList named = columns;
                    named.removeAll(QString());
                    names = named.join(QStringLiteral("\r\n"));
                    // One more than the characters of the text: "katuz", a line break and "parc_c"
                    // make 13 characters and the length 14. The data length is counted the same
                    // way, but is 0 when there is no data.
                    namesLength = qint32(names.size()) + 1;
                }
                QList<OleVariant> values;
                QList<qint32> types;
                OleCheck(FEditing->selectionValues(values));
                OleCheck(FEditing->selectionTypes(types));
                // The values of every column but the geometry (type 17), separated by tabs.
                QStringList texts;
                for (qsizetype c = 0; c < values.size(); ++c)
                    if (types.value(c) != 17)
                        texts << VarToStr(values[c]);
                // The block's path is the first field, so the column values start at the second. A
                // path P with the values 860123, a geometry and 45/2 gives P, 860123 and 45/2
                // between tabs.
                lines << candidate->first + QLatin1Char('\t') + texts.join(QLatin1Char('\t'));
            }
            OleCheck(FEditing->selectionNext(found));
        }
        data = lines.join(QStringLiteral("\r\n"));
        dataLength = data.isEmpty() ? 0 : qint32(data.size()) + 1;
        return 0;
    });
}

// Returns the text as it was when initReadInternalSelection ran, even if the selection has changed
// since. The names are handed over only together with data; without data both stay empty and
// RetValue is 1.
HRESULT TMirelPellin::readInternalSelection(qint32 Flags, QString &Names, QString &Data, HRESULT &RetValue)
{
    Names.clear();
    Data.clear();
    return PellinOutcome("readInternalSelection", RetValue, [&]() -> HRESULT {
        if (!FEditing)
            return PELLIN_E_NOSESSION;
        if (!PellinKnownKind(Flags))
            return E_INVALIDARG;
        QString &names = FNames[size_t(Flags)];
        QString &data = FData[size_t(Flags)];
        const HRESULT result = data.isEmpty() ? 1 : 0;
        if (result == 0) {
            Names = names;
            Data = data;
        }
        // The text can be fetched once: a second call for the same kind answers 1 until
        // initReadInternalSelection has run again. Texts prepared for other kinds are kept.
        names.clear();
        data.clear();
        return result;
    });
}

const TDispatchBinding *TMirelPellin::DispatchBinding() const
{
    // Built on the first call and shared by all connectors. The members use each number from 201
    // to 215 once, though not in the order listed, so a new member needs a number outside that
    // range.
    static const TDispatchBinding binding("IMirelPellin",
                                          {
                                              BindFunc<&IMirelPellin::initSession>(203),
                                              BindFunc<&IMirelPellin::endSession>(204),
                                              BindFunc<&IMirelPellin::selectParcels>(201),
                                              BindFunc<&IMirelPellin::selectParcelsByRectangle>(205),
                                              BindFunc<&IMirelPellin::endRectangleSelect>(202),
                                              BindFunc<&IMirelPellin::endRectangleSelect2>(215),
                                              BindFunc<&IMirelPellin::clearInternalSelection>(206),
                                              BindFunc<&IMirelPellin::internalSelectionCount>(211),
                                              BindFunc<&IMirelPellin::zoomToInternalSelection>(207),
                                              BindFunc<&IMirelPellin::panToInternalSelection>(208),
                                              BindFunc<&IMirelPellin::highlightInternalSelection>(212),
                                              BindFunc<&IMirelPellin::highlightInternalSelection2>(213),
                                              BindFunc<&IMirelPellin::hideHighLight>(214),
                                              BindFunc<&IMirelPellin::initReadInternalSelection>(210),
                                              BindFunc<&IMirelPellin::readInternalSelection>(209),
                                          });
    return &binding;
}
