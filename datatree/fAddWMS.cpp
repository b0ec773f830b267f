/*
 * Lets the user pick layers, an image format and a coordinate system from a WMS server in a modal
 * dialog. btConnectClick reads the server's capabilities on a background task while a local event
 * loop keeps the dialog alive, then fills the layer tree and both lists. FReadAddress and
 * FReadVersion record what the tree was read from; FormCloseQuery compares them with the fields
 * and reads again when they differ. FRead and FReadLoop exist for the running read, so that
 * StopReading can end it from Cancel, from closing or from a new read. Choice collects the result
 * from the widgets, and addresses read successfully go into the registry history.
 */
#include "datatree/fAddWMS.h"

#include "outside/uMRCoClasses.h"
#include "outside/uMRCSManager.h"
#include "outside/uMRWms.h"
#include "platform/uModalRunner.h"
#include "platform/uPlatformLog.h"
#include "platform/uRegistry.h"
#include "platform/uSysUtils.h"

#include <QAction>
#include <QCompleter>
#include <QEventLoop>
#include <QProgressBar>
#include <QStyle>
#include <QStringListModel>

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

const char *const WMSHistoryKey = WMS_SETTINGS_KEY;

namespace {
// The role of a layer row that holds the layer's name (rows of layers without a name hold none).
constexpr int WMSLayerNameRole = Qt::UserRole + 1;

// The ids of the systems a layer offers (its boxes' first, then those it lists), in their order, each once.
void AddLayerSystems(const ComPtr<ITWMSLayer> &Layer, QList<qint32> &Systems)
{
    // Only the low twelve bits of kind decide whether this is a bounding box entry, so higher bits
    // do not matter. Systems is shared by all layers of one read, which makes the Contains test
    // remove repeats across layers as well as within one.
    for (qint32 i = 0; i < Layer->boundingBoxCount(); ++i) {
        qint32 kind = 0;
        QString cs;
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        if (FAILED(Layer->boundingBox(i, kind, cs, x1, y1, x2, y2)) || (kind & 0xFFF) != WMSBOX_BOUNDINGBOX)
            continue;
        const qint32 id = AnyCoordSysIdOfIdentifier(cs);
        if (id != 0 && id != -1 && !Systems.contains(id))
            Systems << id;
    }
    // The systems it lists, those it takes from its parents included.
    for (const QString &cs : Layer->systems()) {
        const qint32 id = AnyCoordSysIdOfIdentifier(cs);
        if (id != 0 && id != -1 && !Systems.contains(id))
            Systems << id;
    }
}
} // namespace

TAddWMSF::TAddWMSF(QWidget *Owner, IMRLanguageManager *LanguageManager, IMRCSManager *CSManager)
    : TFormEx(Owner), FLanguageManager(LanguageManager), FCSManager(CSManager)
{
    setObjectName(QStringLiteral("AddWMSF"));
    const auto label = [this](const char *Name, const char *Caption) {
        auto *l = new QLabel(QLatin1String(Caption), this);
        l->setObjectName(QLatin1String(Name));
        return l;
    };
    laAddress = label("laAddress", "&Address:");
    eAddress = new QLineEdit(this);
    eAddress->setObjectName(QStringLiteral("eAddress"));
    eAddress->setMinimumWidth(360);
    eAddress->setPlaceholderText(QStringLiteral("http://"));
    laAddress->setBuddy(eAddress);
    laVersion = label("laVersion", "&Version:");
    cbVersion = new QComboBox(this);
    cbVersion->setObjectName(QStringLiteral("cbVersion"));
    cbVersion->addItems(WMS_VERSIONS);
    laVersion->setBuddy(cbVersion);
    laUser = label("laUser", "&User:");
    eUser = new QLineEdit(this);
    eUser->setObjectName(QStringLiteral("eUser"));
    laUser->setBuddy(eUser);
    laPassword = label("laPassword", "&Password:");
    ePassword = new QLineEdit(this);
    ePassword->setObjectName(QStringLiteral("ePassword"));
    ePassword->setEchoMode(QLineEdit::Password);
    laPassword->setBuddy(ePassword);
    btConnect = new QPushButton(QStringLiteral("&Read layers"), this);
    btConnect->setObjectName(QStringLiteral("btConnect"));
    laServer = label("laServer", "");
    laServer->setWordWrap(true);
    pbReading = new QProgressBar(this);
    pbReading->setObjectName(QStringLiteral("pbReading"));
    pbReading->setRange(0, 0); // busy, no end known
    pbReading->setTextVisible(false);
    pbReading->setMaximumWidth(120);
    pbReading->hide();
    laLayers = label("laLayers", "&Layers:");
    tvLayers = new QTreeWidget(this);
    tvLayers->setObjectName(QStringLiteral("tvLayers"));
    tvLayers->setColumnCount(2);
    tvLayers->setHeaderLabels({QStringLiteral("Title"), QStringLiteral("Name")});
    tvLayers->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    tvLayers->setMinimumHeight(180);
    laLayers->setBuddy(tvLayers);
    laFormat = label("laFormat", "&Format:");
    cbFormat = new QComboBox(this);
    cbFormat->setObjectName(QStringLiteral("cbFormat"));
    laFormat->setBuddy(cbFormat);
    laCS = label("laCS", "&Coordinate system:");
    cbCS = new QComboBox(this);
    cbCS->setObjectName(QStringLiteral("cbCS"));
    laCS->setBuddy(cbCS);
    btOK = new QPushButton(QStringLiteral("OK"), this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));

    auto *server = new QFormLayout;
    server->addRow(laAddress, eAddress);
    server->addRow(laVersion, cbVersion);
    server->addRow(laUser, eUser);
    server->addRow(laPassword, ePassword);
    auto *connectRow = new QHBoxLayout;
    connectRow->addWidget(laServer, 1);
    connectRow->addWidget(pbReading);
    connectRow->addWidget(btConnect);
    auto *choice = new QFormLayout;
    choice->addRow(laFormat, cbFormat);
    choice->addRow(laCS, cbCS);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(server);
    layout->addLayout(connectRow);
    layout->addWidget(laLayers);
    layout->addWidget(tvLayers, 1);
    layout->addLayout(choice);
    layout->addLayout(buttons);
    // Enter in a field reads the layers first, since there is nothing to confirm before that.
    btConnect->setDefault(true);
    connect(btConnect, &QPushButton::clicked, this, [this] { btConnectClick(); });
    connect(btOK, &QPushButton::clicked, this, [this] { btOKClick(); });
    connect(btCancel, &QPushButton::clicked, this, [this] {
        StopReading();
        SetModalResult(this, mrCancel);
    });
    // The addresses read before, offered as the user types or from the field's list button.
    auto *completer = new QCompleter(new QStringListModel(this), this);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    // The popup shows the whole history whatever has been typed, instead of only the addresses
    // that begin with it.
    completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    eAddress->setCompleter(completer);
    QAction *history = eAddress->addAction(style()->standardIcon(QStyle::SP_ArrowDown), QLineEdit::TrailingPosition);
    history->setObjectName(QStringLiteral("acAddressHistory"));
    // The completer is a child of the dialog, as the action's receiver is, so the captured pointer
    // stays valid for as long as this can be called. The prefix is emptied before the popup opens
    // so that no earlier typing affects it.
    connect(history, &QAction::triggered, this, [completer] {
        completer->setCompletionPrefix(QString());
        completer->complete();
    });
}

// Reads the stored addresses into FHistory and the completer's list. Entries that are no plain
// text, are blank or repeat an earlier one in other letter case are skipped, so the list can be
// shorter than the stored count.
void TAddWMSF::LoadHistory()
{
    QStringList list;
    try {
        TRegistry reg(true);
        if (reg.OpenKeyReadOnly(QString::fromLatin1(WMSHistoryKey))) {
            qint32 count = 0;
            if (reg.GetDataType(QStringLiteral("Count")) == TRegDataType::rdInteger)
                count = qBound(0, reg.ReadInteger(QStringLiteral("Count")), MaxWMSHistory);
            for (qint32 i = 0; i < count; ++i) {
                const QString name = QStringLiteral("WMSServer") + QString::number(i);
                if (reg.GetDataType(name) != TRegDataType::rdString)
                    continue;
                const QString address = reg.ReadString(name).trimmed();
                if (!address.isEmpty() && !list.contains(address, Qt::CaseInsensitive))
                    list << address;
            }
        }
    } catch (const Exception &) {
        // A damaged store gives no history.
        DebugLogException(QStringLiteral("TAddWMSF.LoadHistory"));
    }
    // Set even after a failure, with whatever was read up to then.
    FHistory = list;
    if (auto *model = qobject_cast<QStringListModel *>(eAddress->completer()->model()))
        model->setStringList(FHistory);
}

// Moves Address to the front of the history. With A, B and C remembered, reading B gives B, A, C;
// the comparison ignores case and the newest spelling is kept. Beyond MaxWMSHistory the oldest
// entries fall off.
void TAddWMSF::SaveHistory(const QString &Address)
{
    QStringList list = FHistory;
    list.removeIf([&Address](const QString &a) { return a.compare(Address, Qt::CaseInsensitive) == 0; });
    list.prepend(Address);
    while (list.size() > MaxWMSHistory)
        list.removeLast();
    // The list in memory and the completer are updated before the registry is touched, so the
    // address is offered in this dialog even when it cannot be stored.
    FHistory = list;
    if (auto *model = qobject_cast<QStringListModel *>(eAddress->completer()->model()))
        model->setStringList(FHistory);
    try {
        TRegistry reg;
        if (!reg.OpenKey(QString::fromLatin1(WMSHistoryKey), true))
            return;
        // Entries numbered from Count upwards may remain from a longer list; LoadHistory stops at
        // Count and does not see them.
        reg.WriteInteger(QStringLiteral("Count"), qint32(list.size()));
        for (qint32 i = 0; i < list.size(); ++i)
            reg.WriteString(QStringLiteral("WMSServer") + QString::number(i), list[i]);
        reg.CloseKey();
    } catch (const Exception &) {
        // The history is a convenience.
        DebugLogException(QStringLiteral("TAddWMSF.SaveHistory"));
    }
}

// Asks the running task to cancel and ends the local loop without waiting for the task to finish.
// Does nothing when no read is running, so it may be called repeatedly.
void TAddWMSF::StopReading()
{
    if (FRead)
        FRead->Cancel();
    if (FReadLoop)
        FReadLoop->quit();
}

void TAddWMSF::done(int Result)
{
    // Closed while it reads: the read is let go at once.
    StopReading();
    TFormEx::done(Result);
}

// Falls back to the built-in English text when there is no language manager, when it returns an
// empty text, or when it returns the key itself.
QString TAddWMSF::Text(const char *Key, const char *BuiltIn) const
{
    const QString text = FLanguageManager ? FLanguageManager->getText(QLatin1String(Key)) : QString();
    return text.isEmpty() || text == QLatin1String(Key) ? QString::fromUtf8(BuiltIn) : text;
}

void TAddWMSF::SetCaptions()
{
    setWindowTitle(Text("caWMSAdd", "WMS server"));
    laAddress->setText(Text("caWMSAddAddress", "&Address:"));
    laVersion->setText(Text("caWMSAddVersion", "&Version:"));
    laUser->setText(Text("caWMSAddUser", "&User:"));
    laPassword->setText(Text("caWMSAddPassword", "&Password:"));
    btConnect->setText(Text("caWMSAddConnect", "&Read layers"));
    laLayers->setText(Text("caWMSAddLayers", "&Layers:"));
    tvLayers->setHeaderLabels({Text("caWMSAddLayerTitle", "Title"), Text("caWMSAddLayerName", "Name")});
    laFormat->setText(Text("caWMSAddFormat", "&Format:"));
    laCS->setText(Text("caWMSAddCS", "&Coordinate system:"));
    btOK->setText(Text("btOK", "OK"));
    btCancel->setText(Text("btCancel", "Cancel"));
}

void TAddWMSF::Refuse(const QString &Message, QWidget *Focus)
{
    MessageBox(this, Message, Text("txError", "Error"), MB_OK | MB_ICONERROR);
    if (Focus)
        Focus->setFocus();
}

// Adds a row for the layer and then, by recursion, rows for its sublayers beneath it, collecting
// the coordinate systems of the whole branch in Systems. A null layer adds nothing.
void TAddWMSF::AddLayer(QTreeWidgetItem *Parent, const ComPtr<ITWMSLayer> &Layer, QList<qint32> &Systems)
{
    if (!Layer)
        return;
    const QString name = Layer->name();
    // The placeholder name counts as no name too; otherwise it would be sent to the server as a
    // layer to show.
    const bool named = !name.isEmpty() && name.compare(WMS_NONAME_LAYER, Qt::CaseInsensitive) != 0;
    auto *row = Parent ? new QTreeWidgetItem(Parent) : new QTreeWidgetItem(tvLayers);
    row->setText(0, Layer->title().isEmpty() ? name : Layer->title());
    if (named) {
        row->setText(1, name);
        // Choice takes the name from this role and not from the visible text, so the columns can
        // change without affecting the result.
        row->setData(0, WMSLayerNameRole, name);
        row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
        row->setCheckState(0, Qt::Unchecked);
    } else {
        // A layer without a name cannot be asked for: only its sublayers can be chosen.
        row->setFlags(row->flags() & ~Qt::ItemIsUserCheckable);
    }
    AddLayerSystems(Layer, Systems);
    if (const ComPtr<ITWMSLayers> sublayers = Layer->sublayers())
        for (qint32 i = 0; i < sublayers->count(); ++i)
            AddLayer(row, sublayers->item(i), Systems);
}

// Reads the server named in the fields and fills the lists; true only when at least one layer row
// results. The lists and the record of the last read are cleared first, so after a failure the
// next OK tries again instead of accepting old layers.
bool TAddWMSF::btConnectClick()
{
    const QString address = eAddress->text().trimmed();
    const QString version = cbVersion->currentText();
    tvLayers->clear();
    cbFormat->clear();
    cbCS->clear();
    laServer->clear();
    FReadAddress.clear();
    FReadVersion.clear();
    if (address.isEmpty()) {
        Refuse(Text("msWMSAddNoAddress", "Write the address of the WMS server."), eAddress);
        return false;
    }
    // A read still running (a click on OK or the button again) is let go for this one.
    StopReading();
    const ComPtr<ITWMSEntry> entry = CoTWMSEntry::Create();
    // The raw pointer is only another view of the object; entry owns it and must outlive its use.
    auto *own = dynamic_cast<TWMSEntry *>(entry.get());
    if (!own)
        return false;
    entry->setAddress(address);
    entry->setVersion(version);
    entry->setUseHTTPAuth(!eUser->text().isEmpty());
    entry->setUserName(eUser->text());
    if (!ePassword->text().isEmpty())
        entry->setPassword(ePassword->text());
    // The task gets its own copy of the parameters, so it touches neither the entry nor the
    // widgets from its thread.
    const TWmsConnectParams params = own->ConnectParams();
    // Read on a thread; the dialog answers meanwhile (its own local loop) and Cancel ends the wait.
    struct TRead {
        TWmsCapabilities Capabilities;
        QString Error;
    };
    // Shared with the task because a cancelled read may still be running when this method has
    // returned; a local variable would be gone by then.
    const auto read = std::make_shared<TRead>();
    QEventLoop loop;
    FReadLoop = &loop;
    // The loop lives on this stack frame. The completion can arrive after a cancelled wait has
    // left it, and the guard is null by then.
    QPointer<QEventLoop> guard(&loop);
    const TBackgroundTaskPtr task = TBackgroundTask::Start(
        this,
        [params, read](const TBackgroundTask &Task) {
            // Errors are carried over as text, since an exception thrown on the task's thread
            // could not reach the code that waits here.
            try {
                read->Capabilities = TWMSEntry::ReadCapabilities(params, Task.CancelCheck());
            } catch (const std::exception &e) {
                read->Error = ExceptionMessage(e);
            }
        },
        [guard] {
            if (guard)
                guard->quit();
        });
    FRead = task;
    pbReading->show();
    laServer->setText(Text("txWMSAddReading", "Reading the server's layers..."));
    // OK stays enabled, so it can start a nested call of this method while the loop below runs;
    // that call stops this read first.
    btConnect->setEnabled(false);
    loop.exec();
    FReadLoop = nullptr;
    // A nested call may have replaced FRead, so only this call's own task is released.
    if (FRead == task)
        FRead.reset();
    pbReading->hide();
    laServer->clear();
    btConnect->setEnabled(true);
    // A cancelled read ends without a message and its result is dropped, as the user closed the
    // dialog or began another read.
    if (task->Cancelled())
        return false;
    if (!read->Error.isEmpty()) {
        const QString reason = QStringLiteral("%1: %2").arg(address, read->Error);
        PlatformLog(16, QStringLiteral("ITWMSEntry"), reason);
        Refuse(FormatMessage(Text("msWMSAddNotRead", "The WMS server could not be read: %s"), {reason}), eAddress);
        return false;
    }
    own->ConnectWith(read->Capabilities);
    // The opener connects an entry of the same address and login: it takes these capabilities.
    TWMSEntry::KeepCapabilities(params, read->Capabilities);
    // Reached only after a successful read, so mistyped addresses are not remembered; the address
    // stays in the history even if the dialog is then cancelled.
    SaveHistory(address);
    laServer->setText(entry->serverCaption());
    QList<qint32> systems;
    if (const ComPtr<ITWMSLayers> layers = entry->layers())
        for (qint32 i = 0; i < layers->count(); ++i)
            AddLayer(nullptr, layers->item(i), systems);
    tvLayers->expandAll();
    cbFormat->addItems(entry->formats());
    // findText returns -1 when the default format is not in the list; the first format is selected
    // then.
    cbFormat->setCurrentIndex(std::max(0, cbFormat->findText(entry->defFormat())));
    // The value 0 marks this entry. AddLayerSystems leaves out id 0, so no system of the server
    // can be confused with it.
    cbCS->addItem(Text("caWMSAddCSOfWindow", "The map window's own"), 0);
    for (const qint32 id : std::as_const(systems)) {
        const QString name = FCSManager ? FCSManager->displayName(id) : QString();
        cbCS->addItem(name.isEmpty() ? QString::number(id) : name, id);
    }
    // Set before the check for an empty tree: a server without layers counts as read, and OK on
    // the same address then asks for ticked layers without contacting it again.
    FReadAddress = address;
    FReadVersion = version;
    if (tvLayers->topLevelItemCount() == 0) {
        Refuse(Text("msWMSAddNoLayers", "The WMS server offers no layers."), eAddress);
        return false;
    }
    return true;
}

// Lets the dialog close only with a current list and at least one ticked layer. A new read builds
// unticked rows, so after a changed address or version the first OK refreshes the list and then
// asks the user to tick layers.
void TAddWMSF::FormCloseQuery(bool &CanClose)
{
    CanClose = false;
    // The list must be the one of the address and version as they stand: read again when they changed.
    if (FReadAddress.isEmpty() || FReadAddress != eAddress->text().trimmed() || FReadVersion != cbVersion->currentText())
        if (!btConnectClick())
            return;
    if (Choice().Layers.isEmpty()) {
        Refuse(Text("msWMSAddNoLayerChosen", "Tick the layers to show."), tvLayers);
        return;
    }
    CanClose = true;
}

void TAddWMSF::btOKClick()
{
    bool canClose = true;
    FormCloseQuery(canClose);
    if (canClose)
        SetModalResult(this, mrOk);
}

// Takes everything from the widgets as they stand. The iterator visits nested rows too, from top
// to bottom, which sets the order of Layers; ticking a parent does not add its sublayers, as each
// row counts for itself.
TWMSServerChoice TAddWMSF::Choice() const
{
    TWMSServerChoice choice;
    choice.Address = eAddress->text().trimmed();
    choice.Version = cbVersion->currentText();
    choice.User = eUser->text();
    choice.Password = ePassword->text();
    choice.Format = cbFormat->currentText();
    choice.CSID = cbCS->currentData().toInt();
    for (QTreeWidgetItemIterator it(tvLayers); *it; ++it)
        if ((*it)->checkState(0) == Qt::Checked && !(*it)->data(0, WMSLayerNameRole).toString().isEmpty())
            choice.Layers << (*it)->data(0, WMSLayerNameRole).toString();
    return choice;
}

// Only the address of the incoming Choice is put into the form; the other fields start at their
// defaults. Choice is replaced as a whole on OK and left as it was otherwise.
bool GetWMSServerByDialog(QWidget *Owner, IMRLanguageManager *LanguageManager, IMRCSManager *CSManager,
                          TWMSServerChoice &Choice)
{
    TAddWMSF form(Owner, LanguageManager, CSManager);
    form.SetCaptions();
    form.LoadHistory();
    if (!Choice.Address.isEmpty())
        form.eAddress->setText(Choice.Address);
    if (ShowModal(&form) != mrOk)
        return false;
    Choice = form.Choice();
    return true;
}
