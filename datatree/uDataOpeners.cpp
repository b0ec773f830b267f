// The openers of the data tree: each turns one data source (a file, a folder, a database view, a WFS address or a
// WMS server) into a new entry at the front of the kernel's data collection. They hand the entry back; the callers
// make the tree item (AddDataEntry).
#include "datatree/fSelTab.h"
#include "datatree/uDataTree.h"

#include "datatree/uDataTreeHost.h"
#include "foundation/uStringTree.h"
#include "outside/uMRCoClasses.h"
#include "outside/uMRDBView.h"
#include "outside/uMRDataEntries.h"
#include "outside/uMRWms.h"
#include "outside/uMRWmsIntf.h"
#include "outside/uOgrSource.h"
#include "platform/uBackgroundTask.h"
#include "platform/uClock.h"
#include "platform/uComObj.h"
#include "platform/uCredentials.h"
#include "platform/uModalRunner.h"
#include "platform/uPlatformLog.h"
#include "platform/uSysUtils.h"
#include "project/uMRProject.h"
#include "project/uMRProjectSettings.h"
#include "projectdef/uProjectDef.h"

#include <QDir>
#include <QCoreApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLocale>
#include <QTimer>
#include <QFileInfo>
#include <QSet>
#include <QUrl>

namespace {

const QString LOG_SOURCE = QStringLiteral("ITDataTree");

// Notification codes of the openers.
enum : qint32 {
    NOTIFY_DGNOPENED = 43571,
    NOTIFY_DWGOPENED = 43572,
    NOTIFY_MAPINFOOPENED = 43573,
    NOTIFY_MDBOPENED = 43574,
    NOTIFY_BLOCKOPENED = 43575,
    NOTIFY_RASTEROPENED = 43576,
    NOTIFY_SHAPEFILEOPENED = 43577,
    NOTIFY_VIEWOPENED = 43584,
    NOTIFY_VYKOPENED = 43585,
    NOTIFY_WFSOPENED = 43586,
    NOTIFY_WMSOPENED = 43587,
    NOTIFY_ATLASOPENED = 43590,
};

void Log(const TDataTree_ &Tree, qint32 Level, qint32 Category, const QString &Text)
{
    if (Tree.Application)
        Tree.Application->WriteLog(Level, 0, Text, LOG_SOURCE, Category, 0);
}

QString Address(const void *Object) { return QString::number(quintptr(Object), 16).toUpper(); }

QString FormattedText(const TDataTree_ &Tree, const QString &Key, const QString &Argument)
{
    return FormatMessage(Tree.LangText(Key, Key + QStringLiteral(" %s")), {Argument});
}

void ShowWarning(const TDataTree_ &Tree, const QString &Key, const QString &Argument)
{
    if (Tree.Application)
        Tree.Application->ShowMsg(48, 0, FormattedText(Tree, Key, Argument),
                                  Tree.LangText(QStringLiteral("txWarning"), QStringLiteral("Warning")), QString());
}

// The data could not be opened: the message names it and, when the reader gave one, its reason.
void ShowError(const TDataTree_ &Tree, const QString &Argument, const QString &Reason = QString())
{
    if (Tree.Application)
        Tree.Application->ShowMsg(16, 0, Tree.OpenFailureText(Argument, Reason), QStringLiteral("|txError|"),
                                  QString());
}

void ShowError(const TDataTree_ &Tree, const QString &Argument, const std::exception &E)
{
    ShowError(Tree, Argument, ExceptionMessage(E));
}

// The options the openers read; none without an application or its options.
std::optional<TDataTreeOptions> CommonOptions(const TDataTree_ &Tree)
{
    return DataTreeOptionsOf(Tree.Application);
}

QString DatabaseCaption(const TDataTree_ &Tree, const QString &Path)
{
    const QString name = QFileInfo(Path).fileName();
    if (Tree.Application && Tree.Application->GetProject() && Tree.Application->GetProject()->ProjectDef)
        return Tree.Application->GetProject()->ProjectDef->GetDatabaseCaption(name);
    return name;
}

OleVariant KernelDataObject(const TDataTree_ &Tree)
{
    if (Tree.Application && Tree.Application->Kernel())
        if (const ComPtr<IMRKernelDataObject> object = Tree.Application->Kernel()->dataObject())
            return OleVariant(ComPtr<IDispatch>(object));
    return OleVariant();
}

ComPtr<IMRKernelDataObject> KernelData(const TDataTree_ &Tree)
{
    return Tree.Application && Tree.Application->Kernel() ? Tree.Application->Kernel()->dataObject()
                                                           : ComPtr<IMRKernelDataObject>();
}

qint32 ProjectDefaultCS(const TDataTree_ &Tree)
{
    if (Tree.Application && Tree.Application->GetProject() && Tree.Application->GetProject()->Settings())
        return Tree.Application->GetProject()->Settings()->DefaultCS();
    return 0;
}

ComPtr<IMRCSManager> OpenersCSManager(const TDataTree_ &Tree)
{
    return Tree.Application && Tree.Application->Kernel() ? Tree.Application->Kernel()->csManager()
                                                           : ComPtr<IMRCSManager>();
}

// An id that names a system (0 and -1 name none).
bool IsSystemId(qint32 Id) { return Id != 0 && Id != -1; }

// The name a message gives a system: its name with its definition, else its number.
QString SystemName(const TDataTree_ &Tree, qint32 Id)
{
    const ComPtr<IMRCSManager> cs = OpenersCSManager(Tree);
    const QString name = cs ? cs->displayName(Id) : QString();
    return name.isEmpty() ? QString::number(Id) : name;
}

// A warning of the message pane once for each key while the program runs.
void WarnOnce(const TDataTree_ &Tree, const QString &Key, const QString &Text)
{
    static QSet<QString> shown;
    if (!Tree.Application || shown.contains(Key))
        return;
    shown.insert(Key);
    Tree.Application->ShowMsg(48, 0, Text, Tree.LangText(QStringLiteral("txWarning"), QStringLiteral("Warning")),
                              QString());
}

// The hourglass and the status text of an opener, restored on every path.
class TBusyStatus {
public:
    TBusyStatus(const TDataTree_ &Tree, const QString &Text, bool Status = true) : FTree(Tree), FStatus(Status)
    {
        if (!FTree.Application)
            return;
        FTree.Application->PushCursor(-11);
        if (FStatus && FTree.Application->GetStatusBar())
            FTree.Application->GetStatusBar()->ShowStatusText(
                FormattedText(FTree, QStringLiteral("msRunningCommand"), Text));
    }
    ~TBusyStatus()
    {
        if (!FTree.Application)
            return;
        if (FStatus && FTree.Application->GetStatusBar())
            FTree.Application->GetStatusBar()->ClearStatusText();
        FTree.Application->PopCursor();
    }
    TBusyStatus(const TBusyStatus &) = delete;
    TBusyStatus &operator=(const TBusyStatus &) = delete;

private:
    const TDataTree_ &FTree;
    bool FStatus;
};

// What a feature-data opener does differently from the common sequence.
struct TFeatureOpener {
    QString AlreadyLog;                                  // "DWG is opened already: "
    QString WarnKey;                                     // "msDWGFileOpened"
    QString StatusKey;                                   // "msOpeningDGNFile"
    bool (TDataTree_::*IsOpen)(const QString &) const = nullptr;
    qint32 Code = 0;
    bool SetDbfDrive = true;
    bool SetCSID = false; // native blocks
    qint32 CSID = 0;
    QString EarlyProvider; // before the names
    bool FileNameCaption = false;
    // The source as the log names it, and as the status bar and the messages name it (empty: the path itself);
    // an address with a login names it without.
    QString LogPath, ShownPath;
    // Step 8: false ends the opener with no entry (its message shown).
    std::function<bool(ITSimpleFeatureEntry *Entry)> Properties;
    // Table selection instead of the plain connect.
    std::function<bool()> SelectTables;
    QString ConnectLog = QStringLiteral("ITSimpleFeatureEntry.connect: ");
    QString InsertLog = QStringLiteral("IMirel32.ITDataCollection.insert: ");
    bool InsertHex = false;
    bool FinishConnect = false;
    bool AssignCS = false;
    std::function<void()> AfterSuccess;
    // The source is read on a thread of its own while the program answers its user (a server's); Escape cancels.
    bool InBackground = false;
};

// Escape pressed anywhere in the program while it lives: the flag is set and the key goes no further.
class TEscapeCancels : public QObject {
public:
    explicit TEscapeCancels(bool &Cancelled) : FCancelled(Cancelled)
    {
        if (QCoreApplication::instance())
            QCoreApplication::instance()->installEventFilter(this);
    }
    ~TEscapeCancels() override
    {
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeEventFilter(this);
    }
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        if (Event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(Event)->key() == Qt::Key_Escape) {
            FCancelled = true;
            return true;
        }
        return QObject::eventFilter(Watched, Event);
    }

private:
    bool &FCancelled;
};

// Lets the entry's source be scanned on a thread while the program goes on answering (events, bus calls, the
// status bar's busy text with how far the reading got: Status names what is read); false when the user cancelled
// with Escape: the scan is told to stop, let go and ends on its own.
bool ScannedInBackground(TDataTree_ &Tree, ITSimpleFeatureEntry *Entry, const QString &Status)
{
    auto *scan = dynamic_cast<IMRBackgroundScan *>(Entry);
    if (!scan || !scan->scanInBackground())
        return true;
    bool cancelled = false;
    const TEscapeCancels escape(cancelled);
    Tree.ReadingInBackground = true;
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(15);
    QString shown;
    const auto showProgress = [&] {
        if (!Tree.Application || !Tree.Application->GetStatusBar())
            return;
        qint64 read = 0;
        const qint32 percent = scan->backgroundScanProgress(read);
        const QString text = percent >= 0
            ? FormatMessage(Tree.LangText(QStringLiteral("msReadPercent"), QStringLiteral("%s: %s%% read (Esc cancels)")),
                            {Status, QString::number(percent)})
            : read > 0 ? FormatMessage(Tree.LangText(QStringLiteral("msReadElements"),
                                                     QStringLiteral("%s: %s elements read (Esc cancels)")),
                                       {Status, QLocale().toString(read)})
                       : FormatMessage(Tree.LangText(QStringLiteral("msRunningCommandWithCancel"),
                                                     QStringLiteral("%s (Esc cancels)")),
                                       {Status});
        if (text != shown)
            Tree.Application->GetStatusBar()->ShowStatusText(shown = text);
    };
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (cancelled || Tree.CancelReading || scan->backgroundScanDone())
            loop.quit();
        else
            showProgress();
    });
    showProgress();
    poll.start();
    loop.exec();
    Tree.ReadingInBackground = false;
    cancelled = cancelled || Tree.CancelReading;
    Tree.CancelReading = false;
    if (cancelled)
        scan->forgetBackgroundScan();
    return !cancelled;
}

// Reads a WMS server's capabilities on a thread while the program goes on answering (its user, bus clients) and the
// caller waits for them in a local loop; a capabilities document the dialog read a moment ago for the same server
// is taken without asking again. False when Escape or the tree's cancel ended the wait (the read is let go and ends
// on its own); otherwise Error is empty and Caps read, or Error says why the server could not be read.
bool WmsCapabilitiesReadWaiting(TDataTree_ &Tree, const TWmsConnectParams &Params, TWmsCapabilities &Caps,
                                QString &Error)
{
    Error.clear();
    if (TWMSEntry::TakeKeptCapabilities(Params, Caps))
        return true;
    struct TRead {
        TWmsCapabilities Capabilities;
        QString Error;
    };
    const auto read = std::make_shared<TRead>();
    bool cancelled = false, done = false;
    const TEscapeCancels escape(cancelled);
    QObject receiver;
    const TBackgroundTaskPtr task = TBackgroundTask::Start(
        &receiver,
        [Params, read](const TBackgroundTask &Task) {
            try {
                read->Capabilities = TWMSEntry::ReadCapabilities(Params, Task.CancelCheck());
            } catch (const std::exception &e) {
                read->Error = ExceptionMessage(e);
            }
        },
        [&done] { done = true; });
    Tree.ReadingInBackground = true;
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(15);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (cancelled || Tree.CancelReading || done)
            loop.quit();
    });
    poll.start();
    loop.exec();
    Tree.ReadingInBackground = false;
    cancelled = !done && (cancelled || Tree.CancelReading);
    Tree.CancelReading = false;
    if (cancelled) {
        task->Cancel();
        return false;
    }
    Caps = std::move(read->Capabilities);
    Error = read->Error;
    return true;
}

} // namespace

// The end of every opener: the entry joins the front of the data collection. A failed insert drops the entry (the
// tree would otherwise show an entry the collection does not hold); nil then.
ComPtr<IUnknown> TDataTree_::InsertOpenedEntry(const ComPtr<ITDataEntry> &Entry, const QString &InsertLog,
                                               const QString &MessagePath)
{
    Log(*this, 64, 0, InsertLog + Address(static_cast<IUnknown *>(Entry.get())));
    const ComPtr<ITDataCollection> collection = GetDataCollection();
    HRESULT hr = E_FAIL;
    QString reason = QStringLiteral("no data collection");
    try {
        if (collection)
            hr = collection->insert(0, Entry);
        if (collection && FAILED(hr))
            reason = QStringLiteral("error 0x") + QString::number(quint32(hr), 16).toUpper();
    } catch (const std::exception &e) {
        hr = E_FAIL;
        reason = ExceptionMessage(e);
    }
    if (FAILED(hr)) {
        Log(*this, 16, 0, QStringLiteral("IMirel32.ITDataCollection.insert - error: ") + reason);
        try {
            if (Entry->connected())
                Entry->disconnect();
        } catch (...) {
            // Undoing the connection of an entry that could not be inserted: the insertion's failure is logged and
            // shown above, a failing disconnect adds nothing to it.
        }
        ShowError(*this, MessagePath);
        return {};
    }
    if (Application)
        Application->MarkProjectModified();
    return ComPtr<IUnknown>(static_cast<IUnknown *>(Entry.get()));
}

namespace {

// Text with every quotation of an address that carries a login (Path) named as Named, and any login of it left
// out; other text is returned as it is.
QString WithoutLoginIn(QString Text, const QString &Path, const QString &Named)
{
    if (Named == Path || Path.isEmpty())
        return Text;
    Text.replace(Path, Named);
    const QUrl address(Path);
    if (address.isValid() && !address.userName().isEmpty()) {
        const QString user = address.userName(QUrl::FullyEncoded);
        if (!address.password().isEmpty())
            Text.replace(user + QLatin1Char(':') + address.password(QUrl::FullyEncoded) + QLatin1Char('@'), QString());
        Text.replace(user + QLatin1Char('@'), QString());
    }
    return Text;
}

// The common sequence of the feature-data openers.
ComPtr<IUnknown> OpenFeatureData(TDataTree_ &Tree, const TFeatureOpener &O, const QString &Path, bool Connect)
{
    // A connection text given with its password ("PG:... password=...") is logged, shown and named without it;
    // the entry keeps the password apart (in the credential store).
    const QString cleanPath = WithoutPassword(Path);
    const QString logPath = O.LogPath.isEmpty() ? cleanPath : O.LogPath;
    const QString shownPath = O.ShownPath.isEmpty() ? cleanPath : O.ShownPath;
    if (O.IsOpen && (Tree.*O.IsOpen)(Path)) {
        Log(Tree, 48, 0, O.AlreadyLog + logPath);
        ShowWarning(Tree, O.WarnKey, shownPath);
        return {};
    }
    if (Tree.HasRestriction(dr_noOpenDatabase))
        return {};
    const TBusyStatus busy(Tree, FormattedText(Tree, O.StatusKey, shownPath));
    ComPtr<IUnknown> result;
    try {
        Log(Tree, 64, 1, QStringLiteral("ITSimpleFeatureEntry"));
        ComPtr<ITSimpleFeatureEntry> entry;
        try {
            entry = CoTSimpleFeatureEntry::Create();
            if (!entry)
                throw Exception(QStringLiteral("the data manager is not available"));
            if (O.SetDbfDrive)
                entry->setDbfTableDrive(CommonOptions(Tree) ? CommonOptions(Tree)->DriveForDBFTable : 0);
            if (O.SetCSID)
                entry->setCsID(O.CSID);
            entry->setStartValueA(1);
        } catch (const std::exception &e) {
            Log(Tree, 16, 1, QStringLiteral("ITSimpleFeatureEntry - error: ") + ExceptionMessage(e));
            return {};
        }
        if (!O.EarlyProvider.isEmpty())
            entry->setProvider(O.EarlyProvider);
        entry->setCaption(O.FileNameCaption ? QFileInfo(cleanPath).fileName() : DatabaseCaption(Tree, cleanPath));
        entry->setName(Tree.GetNewItemName(cleanPath));
        Log(Tree, 64, 4, QStringLiteral("ITSimpleFeatureEntry.itemPath: ") + logPath);
        entry->setItemPath(Path);
        entry->setStartValueB(-1);
        entry->setKernelDataObject(KernelDataObject(Tree));
        if (O.Properties && !O.Properties(entry.get()))
            return {};
        // (After the provider is known: a DGN file takes the project's DGN system.)
        Tree.AssumeProjectDefaultCS(ComPtr<ITDataEntry>(entry));
        if (Connect) {
            Log(Tree, 64, 0, O.ConnectLog + QStringLiteral("1"));
            try {
                if (O.SelectTables && O.SelectTables()) {
                    if (!Tree.SelectEntryTables(entry))
                        return {};
                } else {
                    if (O.InBackground && !ScannedInBackground(Tree, entry.get(), FormattedText(Tree, O.StatusKey, shownPath))) {
                        Log(Tree, 64, 0, QStringLiteral("ITSimpleFeatureEntry.connect - cancelled: ") + logPath);
                        return {};
                    }
                    entry->connect(1);
                    // Every table connected with the database is taken into the tree.
                    if (const ComPtr<ITSimpleFeatureTables> tables = entry->tables())
                        for (qint32 i = 0; i < tables->count(); ++i)
                            if (const ComPtr<ITSimpleFeatureTable> table = tables->item(i); table && table->connected())
                                table->setSelected(true);
                }
                if (O.FinishConnect)
                    entry->finishConnect();
                Tree.ReportDataSystems(ComPtr<IUnknown>(static_cast<IUnknown *>(entry.get())),
                                       O.SetCSID ? O.CSID : 0);
            } catch (const std::exception &e) {
                // The reader's reason may quote the address: it names it as the log and the messages do.
                const QString reason = WithoutPassword(WithoutLoginIn(ExceptionMessage(e), Path, logPath));
                Log(Tree, 16, 0, QStringLiteral("ITSimpleFeatureEntry.connect - error: ") + reason);
                ShowError(Tree, shownPath, reason);
                return {};
            }
        }
        result = Tree.InsertOpenedEntry(ComPtr<ITDataEntry>(entry), O.InsertLog + (O.InsertHex ? QStringLiteral("0x") : QString()), shownPath);
        if (result && O.AssignCS)
            Tree.AssignDefaultCS(result);
        if (result && O.AfterSuccess)
            O.AfterSuccess();
    } catch (...) {
        result = {};
    }
    if (result)
        Tree.Notify(O.Code, result);
    return result;
}

} // namespace

bool TDataTree_::SelectEntryTables(const ComPtr<ITSimpleFeatureEntry> &Entry)
{
    Entry->connect(0);
    const bool confirmed = ExecuteSelTab(Entry);
    const ComPtr<ITSimpleFeatureTables> tables = Entry->tables();
    if (!confirmed) {
        try {
            Entry->disconnect();
        } catch (...) {
            // Undoing the connection the user declined: nothing of the entry is used, so a failing disconnect changes
            // nothing.
        }
        return false;
    }
    if (tables) {
        for (qint32 i = 0; i < tables->count(); ++i)
            if (const ComPtr<ITSimpleFeatureTable> table = tables->item(i); table && table->selected())
                table->connect(0);
        for (qint32 i = tables->count() - 1; i >= 0; --i)
            if (const ComPtr<ITSimpleFeatureTable> table = tables->item(i); table && !table->selected())
                tables->Delete(i);
    }
    return true;
}

bool TDataTree_::ExecuteSelTab(const ComPtr<ITSimpleFeatureEntry> &Entry)
{
    return ShowSelectTablesDialog(Application ? Application->GetMainForm() : nullptr, Entry,
                                  Application ? Application->LanguageManager() : ComPtr<IMRLanguageManager>());
}

void TDataTree_::OpenDWGFile(const QString &Path, bool Connect, const QString &XMLParams, ComPtr<IUnknown> &Entry)
{
    TFeatureOpener o;
    o.AlreadyLog = QStringLiteral("DWG is opened already: ");
    o.WarnKey = QStringLiteral("msDWGFileOpened");
    o.StatusKey = QStringLiteral("msOpeningDWGFile");
    o.IsOpen = &TDataTree_::IsOpenDWG;
    o.Code = NOTIFY_DWGOPENED;
    o.InsertHex = true;
    // A drawing of many elements takes a while to read: it is read on a thread while the program answers.
    o.InBackground = true;
    o.Properties = [&](ITSimpleFeatureEntry *E) {
        E->setProvider(PROVIDER_DWG);
        E->setParameters(XMLParams);
        return true;
    };
    Entry = OpenFeatureData(*this, o, Path, Connect);
}

void TDataTree_::OpenAtlasDMT(const QString &Path, bool Connect, bool LoadGeom, ComPtr<IUnknown> &Entry)
{
    TFeatureOpener o;
    o.AlreadyLog = QStringLiteral("Atlas is opened already: ");
    o.WarnKey = QStringLiteral("msAtlasFileOpened");
    o.StatusKey = QStringLiteral("msOpeningAtlasFile");
    o.IsOpen = &TDataTree_::IsOpenAtlasDMT;
    o.Code = NOTIFY_ATLASOPENED;
    o.SetDbfDrive = false;
    o.InsertHex = true;
    o.Properties = [&](ITSimpleFeatureEntry *E) {
        E->setProvider(PROVIDER_ATLAS);
        E->setParameters(LoadGeom ? QStringLiteral("1") : QStringLiteral("0"));
        return true;
    };
    o.AfterSuccess = [this] { AtlasDMTOpen = true; };
    Entry = OpenFeatureData(*this, o, Path, Connect);
}

namespace {
TFeatureOpener DGNOpener(TDataTree_ &Tree, const QString &Path, const QString &XMLParams)
{
    TFeatureOpener o;
    o.AlreadyLog = QStringLiteral("DGN is opened already: ");
    o.WarnKey = QStringLiteral("msDGNFileOpened");
    o.StatusKey = QStringLiteral("msOpeningDGNFile");
    o.IsOpen = &TDataTree_::IsOpenDGN;
    o.Code = NOTIFY_DGNOPENED;
    o.InsertHex = true;
    o.InBackground = true;
    o.Properties = [&Tree, Path, XMLParams](ITSimpleFeatureEntry *E) {
        const ComPtr<IMRKernelDataObject> data = KernelData(Tree);
        const qint32 version = data ? data->dgnVersion(Path.left(1000)) : 0;
        if (version == 7) {
            E->setProvider(PROVIDER_DGN);
        } else {
            E->setProvider(PROVIDER_DGN8);
            E->setParameters(XMLParams);
        }
        return true;
    };
    return o;
}
} // namespace

void TDataTree_::OpenDGNFile(const QString &Path, bool Connect, const QString &XMLParams, ComPtr<IUnknown> &Entry)
{
    TFeatureOpener o = DGNOpener(*this, Path, XMLParams);
    o.ConnectLog = QStringLiteral("ITSimpleFeatureEntry.connect (DGN): ");
    o.InsertLog = QStringLiteral("IMirel32.ITDataCollection.insert (DGN): ");
    const bool open = IsOpenDGN(Path);
    Entry = OpenFeatureData(*this, o, Path, Connect);
    if (!open)
        Log(*this, 64, 0, QStringLiteral("OpenDGNFile: 0x") + Address(Entry.get()));
}

void TDataTree_::OpenDGNFileEx(qint32 Flags, const QString &Path, bool Connect, const QString &XMLParams,
                               ComPtr<IUnknown> &Entry)
{
    Entry = {};
    if (IsOpenDGN(Path))
        if (TDataItem_ *item = FindDGNItemByPath(Path)) {
            if (Flags & 1) {
                const ComPtr<ITDataEntry> entry = item->Entry.query<ITDataEntry>();
                if (entry && !entry->connected()) {
                    item->ConnectData(true);
                    Entry = item->Entry;
                }
            }
            if (!(Flags & 2)) {
                Log(*this, 48, 0, QStringLiteral("DGN is opened already: ") + Path);
                ShowWarning(*this, QStringLiteral("msDGNFileOpened"), Path);
            }
            return;
        }
    TFeatureOpener o = DGNOpener(*this, Path, XMLParams);
    o.IsOpen = nullptr; // open but without item: opened anew
    Entry = OpenFeatureData(*this, o, Path, Connect);
}

void TDataTree_::OpenMDBFile(const QString &Path, bool Connect, bool GeoMedia, ComPtr<IUnknown> &Entry)
{
    TFeatureOpener o;
    o.AlreadyLog = QStringLiteral("MDBFile is opened already: ");
    o.WarnKey = QStringLiteral("msMDBFileOpened");
    o.StatusKey = QStringLiteral("msOpeningMDBFile");
    o.IsOpen = &TDataTree_::IsOpenMDB;
    o.Code = NOTIFY_MDBOPENED;
    o.Properties = [GeoMedia](ITSimpleFeatureEntry *E) {
        if (GeoMedia)
            E->setProvider(PROVIDER_GEOMEDIA);
        return true;
    };
    o.SelectTables = [this, GeoMedia] {
        const std::optional<TDataTreeOptions> c = CommonOptions(*this);
        return c && (GeoMedia ? c->OpenGeomediaQuery : c->OpenOpenGISQuery);
    };
    Entry = OpenFeatureData(*this, o, Path, Connect);
}

void TDataTree_::OpenMDBFileByFormat(const QString &Path, bool Connect, ComPtr<IUnknown> &Entry)
{
    qint32 format = 0;
    TFeatureOpener o;
    o.AlreadyLog = QStringLiteral("MDBFile is opened already: ");
    o.WarnKey = QStringLiteral("msMDBFileOpened");
    o.StatusKey = QStringLiteral("msOpeningMDBFile");
    o.IsOpen = &TDataTree_::IsOpenMDB;
    o.Code = NOTIFY_MDBOPENED;
    o.Properties = [this, &format, Path](ITSimpleFeatureEntry *E) {
        const ComPtr<IMRKernelDataObject> data = KernelData(*this);
        format = data ? data->mdbFormat(Path.left(1000)) : 0;
        switch (format) {
        case 2: break;
        case 4: E->setProvider(PROVIDER_GEOMEDIA); break;
        case 15: E->setProvider(PROVIDER_MDBSHP); break;
        default:
            Log(*this, 16, 0, QStringLiteral("Open MDB - error: unsupported format"));
            ShowError(*this, Path);
            return false;
        }
        return true;
    };
    o.SelectTables = [this, &format] {
        const std::optional<TDataTreeOptions> c = CommonOptions(*this);
        return c && (format == 4 ? c->OpenGeomediaQuery : c->OpenOpenGISQuery);
    };
    Entry = OpenFeatureData(*this, o, Path, Connect);
}

void TDataTree_::OpenMapInfoFolder(const QString &Path, bool Connect, ComPtr<IUnknown> &Entry)
{
    TFeatureOpener o;
    o.AlreadyLog = QStringLiteral("MapInfo is opened already: ");
    o.WarnKey = QStringLiteral("msMapInfoOpened");
    o.StatusKey = QStringLiteral("msOpeningMapInfo");
    o.IsOpen = &TDataTree_::IsOpenMapInfo;
    o.Code = NOTIFY_MAPINFOOPENED;
    o.EarlyProvider = PROVIDER_OGR;
    o.FileNameCaption = true;
    o.SelectTables = [this] { return CommonOptions(*this) && CommonOptions(*this)->OpenMapInfoQuery; };
    Entry = OpenFeatureData(*this, o, Path, Connect);
}

void TDataTree_::OpenMirelBlock(const QString &Path, bool Connect, qint32 CSID, ComPtr<IUnknown> &Entry)
{
    TFeatureOpener o;
    o.AlreadyLog = QStringLiteral("block is opened already: ");
    o.WarnKey = QStringLiteral("msBlockOpened");
    o.StatusKey = QStringLiteral("msOpeningBlock");
    o.IsOpen = &TDataTree_::IsOpenBlock;
    o.Code = NOTIFY_BLOCKOPENED;
    o.SetCSID = true;
    o.CSID = CSID;
    o.FinishConnect = true;
    o.AssignCS = true;
    Entry = OpenFeatureData(*this, o, Path, Connect);
}

void TDataTree_::OpenShapeFile(qint32, const QString &Path, bool Connect, ComPtr<IUnknown> &Entry)
{
    TFeatureOpener o;
    o.AlreadyLog = QStringLiteral("shapefile is opened already: ");
    o.WarnKey = QStringLiteral("msShapeFileOpened");
    o.StatusKey = QStringLiteral("msOpeningShapeFile");
    o.IsOpen = &TDataTree_::IsOpenShapeFile;
    o.Code = NOTIFY_SHAPEFILEOPENED;
    o.EarlyProvider = PROVIDER_SHP;
    o.SelectTables = [this] { return CommonOptions(*this) && CommonOptions(*this)->OpenSHPQuery; };
    Entry = OpenFeatureData(*this, o, Path, Connect);
}

void TDataTree_::OpenVYKFile(const QString &Path, bool Connect, ComPtr<IUnknown> &Entry)
{
    TFeatureOpener o;
    o.AlreadyLog = QStringLiteral("VYKFile is opened already: ");
    o.WarnKey = QStringLiteral("msVYKFileOpened");
    o.StatusKey = QStringLiteral("msOpeningVYKFile");
    o.IsOpen = &TDataTree_::IsOpenVYK;
    o.Code = NOTIFY_VYKOPENED;
    o.EarlyProvider = PROVIDER_VYK;
    Entry = OpenFeatureData(*this, o, Path, Connect);
}

QString WFSAddressWithLogin(const QString &URL, const QString &User, const QString &Password)
{
    if (User.isEmpty())
        return URL;
    QUrl address(URL);
    address.setUserName(User);
    // A password given apart replaces one written into the address.
    if (!Password.isEmpty())
        address.setPassword(QString());
    const QString result = address.toString();
    if (!Password.isEmpty())
        CredentialStore().StoreSecret(PASSWORD_SERVICE, result, Password);
    return result;
}

QString AddressWithoutLogin(const QString &URL)
{
    const QUrl address(URL);
    if (!address.isValid() || (address.userName().isEmpty() && address.password().isEmpty()))
        return URL;
    return address.toString(QUrl::RemoveUserInfo);
}

void TDataTree_::OpenWFSData(const QString &URL, const QString &Params, bool Connect, ComPtr<IUnknown> &Entry)
{
    Entry = {};
    if (URL.isEmpty())
        return;
    TFeatureOpener o;
    o.StatusKey = QStringLiteral("msOpeningWFSData");
    o.Code = NOTIFY_WFSOPENED;
    o.FileNameCaption = false;
    o.AssignCS = true;
    o.InBackground = true;
    // A password written into the address stays in the entry's path only: the caption never shows it, and the
    // status, the messages and the log name the address without user and password.
    QUrl shown(URL);
    const bool hasPassword = shown.isValid() && !shown.password().isEmpty();
    if (hasPassword)
        shown.setPassword(QString());
    const QString caption = hasPassword ? shown.toString() : URL;
    o.LogPath = AddressWithoutLogin(URL);
    o.ShownPath = o.LogPath;
    o.Properties = [&](ITSimpleFeatureEntry *E) {
        E->setCaption(caption);
        E->setParameters(Params);
        E->setProvider(PROVIDER_WFS);
        return true;
    };
    Entry = OpenFeatureData(*this, o, URL, Connect);
}

void TDataTree_::OpenView(const ComPtr<IMRDBView> &View, const QString &, bool Connect,
                          ComPtr<IUnknown> &Entry)
{
    Entry = {};
    if (!View)
        return;
    try {
        const QString viewName = View->Name();
        const ComPtr<IMRDBViewConnection> connection = View->Connection();
        const QString source = connection ? connection->DataSource() : QString();
        const QString key = connection ? connection->KeyText() : QString();
        if (IsOpenView(source, key, viewName)) {
            Log(*this, 48, 0, QStringLiteral("view is opened already: ") + viewName);
            ShowWarning(*this, QStringLiteral("msViewOpened"), viewName);
            return;
        }
        if (HasRestriction(dr_noOpenDatabase))
            return;
        const TBusyStatus busy(*this, FormattedText(*this, QStringLiteral("msOpeningDatabase"), viewName));
        Log(*this, 64, 1, QStringLiteral("ITSimpleFeatureEntry"));
        ComPtr<ITSimpleFeatureEntry> entry;
        try {
            entry = CoTSimpleFeatureEntry::Create();
            if (!entry)
                throw Exception(QStringLiteral("the data manager is not available"));
            entry->setDbfTableDrive(CommonOptions(*this) ? CommonOptions(*this)->DriveForDBFTable : 0);
            entry->setStartValueA(1);
        } catch (const std::exception &e) {
            Log(*this, 16, 1, QStringLiteral("ITSimpleFeatureEntry - error: ") + ExceptionMessage(e));
            return;
        }
        switch (View->ProviderKind()) {
        case 4: entry->setProvider(PROVIDER_OCI); break;
        case 32: entry->setProvider(PROVIDER_GEOMEDIA); break;
        case 35: entry->setProvider(PROVIDER_POSTGIS); break;
        default: entry->setProvider(QString()); break;
        }
        entry->setCaption(viewName);
        entry->setName(GetNewItemName(viewName));
        Log(*this, 64, 4, QStringLiteral("ITSimpleFeatureEntry.itemPath: ") + source);
        entry->setItemPath(source);
        entry->setViewKey(key);
        entry->setViewName(viewName);
        entry->setStartValueB(-1);
        entry->setKernelDataObject(KernelDataObject(*this));
        AssumeProjectDefaultCS(ComPtr<ITDataEntry>(entry));
        if (Connect) {
            Log(*this, 64, 0, QStringLiteral("ITSimpleFeatureEntry.connect: 1"));
            try {
                entry->connect(1);
                ReportDataSystems(ComPtr<IUnknown>(static_cast<IUnknown *>(entry.get())), 0);
            } catch (const std::exception &e) {
                Log(*this, 16, 0, QStringLiteral("ITSimpleFeatureEntry.connect - error: ") + ExceptionMessage(e));
                ShowError(*this, viewName, e);
                return;
            }
        }
        Entry = InsertOpenedEntry(ComPtr<ITDataEntry>(entry), QStringLiteral("IMirel32.ITDataCollection.insert: "),
                                  viewName);
    } catch (const std::exception &e) {
        Log(*this, 16, 0, QStringLiteral("OpenView - error: ") + ExceptionMessage(e));
        Entry = {};
    }
    if (Entry)
        Notify(NOTIFY_VIEWOPENED, Entry);
}

void TDataTree_::OpenRaster(const QString &Path, bool Connect, qint32 CSID, ComPtr<IUnknown> &Entry)
{
    Entry = {};
    QString path = Path;
    const std::optional<TDataTreeOptions> common = CommonOptions(*this);
    bool decompress = common && common->DecompressRAK
                      && QFileInfo(path).suffix().compare(QStringLiteral("rak"), Qt::CaseInsensitive) == 0;
    if (decompress)
        path = path.left(path.size() - 4) + QStringLiteral(".ras");
    if (IsOpenRaster(path)) {
        Log(*this, 48, 0, QStringLiteral("raster is opened already: ") + path);
        ShowWarning(*this, QStringLiteral("msRasterOpened"), path);
        return;
    }
    // The system asked for stands for the file's when the file declares none; the project's default does without
    // one (an id the manager does not know is none).
    const ComPtr<IMRCSManager> manager = OpenersCSManager(*this);
    if (!IsSystemId(CSID) || (manager && manager->coordSystem(CSID).IsEmpty()))
        CSID = 0;
    if (decompress) {
        QString rasPath;
        ConvertRakToRas(Path, decompress, rasPath, CSID);
        path = rasPath;
        if (path.isEmpty() || !QFileInfo::exists(path))
            return;
    }
    if (HasRestriction(dr_noOpenRaster))
        return;
    try {
        Log(*this, 64, 1, QStringLiteral("ITRasterEntry"));
        ComPtr<ITRasterEntry> raster;
        try {
            raster = CoTRasterEntry::Create();
            if (!raster)
                throw Exception(QStringLiteral("the data manager is not available"));
        } catch (const std::exception &e) {
            Log(*this, 16, 1, QStringLiteral("ITRasterEntry - error: ") + ExceptionMessage(e));
            return;
        }
        raster->setCoordSystem(CSID);
        AssumeProjectDefaultCS(ComPtr<ITDataEntry>(raster));
        raster->setCaption(QFileInfo(path).fileName());
        raster->setName(GetNewItemName(path));
        if (OpenedRasters)
            OpenedRasters->AddKey(path, reinterpret_cast<void *>(quintptr(1)));
        // The system the entry takes unless its file declares one.
        const qint32 assumed = CSID ? CSID : raster->defaultCS();
        const qint32 orientation = manager ? manager->orientation(assumed) : 0;
        Log(*this, 64, 4, QStringLiteral("ITRasterEntry.coordOrientation: ") + QString::number(orientation));
        raster->setCoordOrientation(orientation);
        Log(*this, 64, 4, QStringLiteral("ITRasterEntry.coordSystem: ") + QString::number(assumed));
        Log(*this, 64, 4, QStringLiteral("ITRasterEntry.itemPath: ") + path);
        raster->setItemPath(path);
        // The entry reads a copy made now from the ".rak" file: the project keeps the ".rak" file as its source.
        raster->setDecompressed(decompress ? 1 : 0);
        Log(*this, 64, 0, QStringLiteral("ITRasterEntry.connect: 0"));
        if (Connect) {
            try {
                raster->connect(0);
            } catch (const std::exception &e) {
                Log(*this, 16, 0, QStringLiteral("ITRasterEntry.connect - error: ") + ExceptionMessage(e));
                ShowError(*this, path, e);
                return;
            }
            if (raster->coordSystem() != assumed) // the file's own system
                Log(*this, 64, 4, QStringLiteral("ITRasterEntry.coordSystem: ") + QString::number(raster->coordSystem()));
            ReportDataSystems(ComPtr<IUnknown>(static_cast<IUnknown *>(static_cast<ITDataEntry *>(raster.get()))), CSID);
        }
        Entry = InsertOpenedEntry(ComPtr<ITDataEntry>(raster), QStringLiteral("IMirel32.ITDataCollection.insert: 0x"),
                                  path);
    } catch (...) {
        Entry = {};
    }
    if (Entry)
        Notify(NOTIFY_RASTEROPENED, Entry);
}

void TDataTree_::OpenWMSServer(const QString &Address, bool UseHTTPAuth, const QString &UserName,
                               const QString &Password, const ComPtr<IUnknown> &WMSObject, const QString &DefFormat,
                               qint32 DefBkColor, qint32 DefFlags1, qint32 DefFlags2, ComPtr<IUnknown> &Entry)
{
    OpenWMSServer(Address, QString(), UseHTTPAuth, UserName, Password, WMSObject, DefFormat, DefBkColor, DefFlags1,
                  DefFlags2, Entry);
}

void TDataTree_::OpenWMSServer(const QString &Address, const QString &Version, bool UseHTTPAuth,
                               const QString &UserName, const QString &Password, const ComPtr<IUnknown> &WMSObject,
                               const QString &DefFormat, qint32 DefBkColor, qint32 DefFlags1, qint32 DefFlags2,
                               ComPtr<IUnknown> &Entry)
{
    Entry = {};
    // A read-only tree could not keep the server's item: its entry would vanish at the next load.
    if (HasRestriction(dr_readOnly))
        return;
    const TBusyStatus busy(*this, QString(), false);
    try {
        const ComPtr<ITWMSEntry> wms = CoTWMSEntry::Create();
        if (!wms)
            return;
        wms->setAddress(Address);
        if (!Version.isEmpty())
            wms->setVersion(Version);
        wms->setUseHTTPAuth(UseHTTPAuth);
        wms->setUserName(UserName);
        wms->setPassword(Password);
        wms->setWmsObject(WMSObject);
        // The name binds the server's layers in the map windows to it: two servers never share one.
        QString name = QString::number(GetTickCount());
        if (const ComPtr<ITDataCollection> collection = GetDataCollection())
            for (qint32 n = 1; collection->itemByName(name); ++n)
                name = QString::number(GetTickCount()) + QLatin1Char('_') + QString::number(n);
        wms->setName(name);
        wms->setCreationTick(GetTickCount());
        wms->setDefFormat(DefFormat);
        wms->setDefBkColor(TColor(DefBkColor));
        wms->setDefFlags1(DefFlags1);
        wms->setDefFlags2(DefFlags2);
        auto *own = dynamic_cast<TWMSEntry *>(wms.get());
        if (!own)
            return;
        const TWmsConnectParams params = own->ConnectParams();
        if (!IsWmsAddress(params.Address)) {
            wms->connect(1); // refused at once, naming the address
            return;
        }
        TWmsCapabilities caps;
        QString error;
        const ComPtr<ITDataCollection> asking = GetDataCollection();
        if (!WmsCapabilitiesReadWaiting(*this, params, caps, error)) {
            Log(*this, 16, 0, QStringLiteral("ITWMSEntry.connect - cancelled: ") + params.Address);
            return;
        }
        if (!error.isEmpty()) {
            Log(*this, 16, 0, QStringLiteral("ITWMSEntry.connect - error: %1: %2").arg(params.Address, error));
            ShowError(*this, params.Address, error);
            return;
        }
        // The project may have closed while the server was asked: the server then joins no collection.
        if (FDestroying || GetDataCollection().get() != asking.get())
            return;
        own->ConnectWith(caps);
        if (wms->connected()) {
            wms->setCaption(wms->serverCaption());
            const ComPtr<ITDataCollection> collection = GetDataCollection();
            if (collection && SUCCEEDED(collection->insert(0, ComPtr<ITDataEntry>(wms)))) {
                if (Application)
                    Application->MarkProjectModified();
                Entry = ComPtr<IUnknown>(static_cast<IUnknown *>(static_cast<ITDataEntry *>(wms.get())));
            } else {
                wms->disconnect();
            }
        }
    } catch (...) {
        Entry = {};
    }
    if (Entry)
        Notify(NOTIFY_WMSOPENED, Entry);
}

void TDataTree_::AddMirelBlockEx(qint32, const QString &Path, qint32 CSID, ComPtr<IMRDataItem> &Item)
{
    Item = {};
    if (TDataItem_ *item = FindBlockItemByPath(Path)) {
        const ComPtr<ITDataEntry> entry = item->Entry.query<ITDataEntry>();
        if (entry && !entry->connected()) {
            item->OpenData();
            UpdateStateIcons(FProjectItem ? FProjectItem->Node : nullptr);
            RepaintNodes();
        }
        Item = item->Automation;
        return;
    }
    ComPtr<IUnknown> entry;
    OpenMirelBlock(Path, true, CSID, entry);
    if (entry)
        if (TDataItem_ *item = AddDataEntry(entry, true, true))
            Item = item->Automation;
}

// ---- the application's openers that show the item

TDataItem_ *TDataTree_::OpenMirelBlock(const QString &Path, bool, ComPtr<IUnknown> &Entry, qint32 CS)
{
    Entry = {};
    TDataItem_ *item = FindBlockItemByPath(Path);
    if (!item)
        item = FindMirelBlock(Path);
    if (item) {
        Entry = item->Entry;
        return item;
    }
    if (!QFileInfo::exists(Path))
        return nullptr;
    OpenMirelBlock(Path, true, CS, Entry);
    item = Entry ? AddDataEntry(Entry, true, true) : nullptr;
    if (!item)
        Entry = {};
    return item;
}

TDataItem_ *TDataTree_::OpenRaster(const QString &Path, bool Show, ComPtr<IUnknown> &Entry, qint32 CS)
{
    Entry = {};
    if (TDataItem_ *item = FindBySourcePath(Path)) {
        Entry = item->Entry;
        return item;
    }
    if (!QFileInfo(Path).isFile() || !FProjectItem)
        return nullptr;
    OpenRaster(QFileInfo(Path).absoluteFilePath(), Show, CS, Entry);
    TDataItem_ *item = Entry ? AddDataEntry(Entry, true, true) : nullptr;
    if (!item)
        Entry = {};
    return item;
}

// ---------------------------------------------------------------------------------------------------------------
// The systems of opened data

void TDataTree_::AssumeProjectDefaultCS(const ComPtr<ITDataEntry> &Entry) const
{
    if (!Entry)
        return;
    // A DGN file that declares no system of its own is in the project's DGN system; any other source in the
    // project's default system.
    if (IsDGNEntry(ComPtr<IUnknown>(static_cast<IUnknown *>(Entry.get()))) && Application && Application->GetProject()
        && Application->GetProject()->Settings()) {
        const qint32 dgn = Application->GetProject()->Settings()->DefDGNCSiD();
        if (IsSystemId(dgn)) {
            Entry->setDefaultCS(dgn);
            return;
        }
    }
    Entry->setDefaultCS(ProjectDefaultCS(*this));
}

void TDataTree_::ReportDataSystems(const ComPtr<IUnknown> &Entry, qint32 Before)
{
    if (!Entry || !Application)
        return;
    const auto text = [this](const char *Key, const char *Fallback, const QStringList &Args) {
        return FormatMessage(LangText(QString::fromLatin1(Key), QString::fromLatin1(Fallback)), Args);
    };
    // Data declaring no system take the project's default when no system was given before.
    const auto isAssumed = [&](const ComPtr<IMRDeclaredSystem> &Declared) {
        return Declared && Declared->systemAssumed() && !IsSystemId(Before);
    };
    const auto assumed = [&](const ComPtr<IMRDeclaredSystem> &Declared, qint32 System, const QString &File) {
        if (!isAssumed(Declared) || File.isEmpty())
            return;
        WarnOnce(*this, QStringLiteral("assumed\n") + File,
                 text("msDataCoordSysAssumed",
                      "%s declares no coordinate system: its data are taken to be in %s, the project's default system.",
                      {QDir::toNativeSeparators(File), SystemName(*this, System)}));
    };
    if (const ComPtr<ITRasterEntry> raster = Entry.query<ITRasterEntry>()) {
        const ComPtr<IMRDeclaredSystem> declared = Entry.query<IMRDeclaredSystem>();
        const QString file = raster->itemPath();
        if (declared && declared->ownSystem() && IsSystemId(Before) && declared->ownSystem() != Before)
            WarnOnce(*this, QStringLiteral("own\n") + file,
                     text("msDataCoordSysOwn", "%s declares its own coordinate system %s, which is used in place of %s.",
                          {QDir::toNativeSeparators(file), SystemName(*this, declared->ownSystem()),
                           SystemName(*this, Before)}));
        assumed(declared, raster->coordSystem(), file);
        // The orientation goes with the system the raster took.
        if (const ComPtr<IMRCSManager> manager = OpenersCSManager(*this))
            raster->setCoordOrientation(manager->orientation(raster->coordSystem()));
        return;
    }
    const ComPtr<ITSimpleFeatureEntry> database = Entry.query<ITSimpleFeatureEntry>();
    if (!database)
        return;
    if (const ComPtr<ITSimpleFeatureTables> tables = database->tables())
        for (qint32 i = 0; i < tables->count(); ++i)
            if (const ComPtr<ITSimpleFeatureTable> table = tables->item(i); table && table->connected()) {
                // Only a table whose system is assumed is named (most declare theirs): its file is looked up then.
                const ComPtr<IMRDeclaredSystem> declared = table.query<IMRDeclaredSystem>();
                if (!isAssumed(declared))
                    continue;
                // The table's own file in a folder of files.
                QString file = table->sourceText1();
                if (QFileInfo(file).isDir()) {
                    const QDir folder(file);
                    file = folder.filePath(table->sourceText2());
                    for (const char *extension : {".shp", ".SHP", ".tab", ".TAB"})
                        if (QFileInfo::exists(file + QLatin1String(extension))) {
                            file += QLatin1String(extension);
                            break;
                        }
                }
                assumed(declared, table->csID(), file);
            }
    if (const ComPtr<IMRSkippedFiles> skipped = Entry.query<IMRSkippedFiles>()) {
        for (const QString &reason : skipped->skippedFiles())
            WarnOnce(*this, QStringLiteral("skipped\n") + database->itemPath() + QLatin1Char('\n') + reason,
                     text("msDataFileLeftOut", "Left out of %s, whose other files are open: %s",
                          {QDir::toNativeSeparators(database->itemPath()), reason}));
    }
    if (const ComPtr<IMRDamagedFiles> damaged = Entry.query<IMRDamagedFiles>()) {
        for (const QString &reason : damaged->damagedFiles())
            WarnOnce(*this, QStringLiteral("damaged\n") + database->itemPath() + QLatin1Char('\n') + reason,
                     text("msDataReadInPart", "%s is damaged and is read only in part: %s",
                          {QDir::toNativeSeparators(WithoutPassword(database->itemPath())), reason}));
    }
}

qint32 TDataTree_::RasterOwnSystem(const QString &Path)
{
    try {
        return ReadRasterFacts(Path).CsID;
    } catch (...) {
        // A file that cannot be read has no system of its own; its opener names why it cannot be opened.
        DebugLogException(QStringLiteral("RasterOwnSystem"));
        return 0;
    }
}
