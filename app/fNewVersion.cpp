/*
 * Asks a version service over HTTP which versions exist and tells the user when one is newer than
 * the running program. CheckForNewVersion builds a TNewVersionF, sets its Flags and calls
 * StartCheck, which sends the request and returns at once. The reply, a timeout or an oversized
 * download all end in ReplyFinished, which passes a good body through VersionReplyText to
 * HandleReply; that parses it, compares versions and shows the window. RunningCheck, shared by the
 * free functions and the form, allows one waiting check at a time. The form deletes itself once
 * the reply is handled.
 */
#include "app/fNewVersion.h"

#include "app/fAbout.h"
#include "app/uMirel32.h"
#include "foundation/uSmallServices.h"
#include "platform/uCodePage.h"
#include "platform/uModalRunner.h"
#include "platform/uShell.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace {
// Milliseconds; read when StartCheck starts its timer, so a change affects the next check and not
// one already waiting.
int Timeout = 15000;
// A reply longer than this is no reply of the version service.
constexpr qint64 MaxReplySize = 1 << 20;
// The form that waits for a reply, or null. Being a QPointer it also becomes null when the form is
// destroyed early, for instance together with its owner, so a later check is not blocked.
QPointer<TNewVersionF> RunningCheck;

const QString MsgNoBody = QStringLiteral("Kontrola nové verze: chyba při připojení na internet. ");
const QString MsgError = QStringLiteral("Kontrola nové verze: chyba při připojení na internet: ");

bool DecimalField(const QString &Text, qint32 &Value)
{
    // The pattern lets through white space and a sign around plain digits, so " 12 " and "+5" pass
    // while "", "1.5" and "0x10" do not.
    static const QRegularExpression decimal(QStringLiteral("^\\s*[+-]?[0-9]+\\s*$"));
    if (!decimal.match(Text).hasMatch())
        return false;
    bool ok = false;
    // The pattern does not limit the length, so toInt still has to catch overflow: "3000000000"
    // matches but does not fit 32 bits and gives false.
    Value = Text.trimmed().toInt(&ok, 10);
    return ok;
}

bool ParseVersionLine(const QString &Line, TVersionRecord &Version)
{
    // Reset first, so a line that is refused or has another number of fields leaves no numbers of
    // an earlier parse behind.
    Version = TVersionRecord();
    const QStringList fields = Line.split(QLatin1Char('|'));
    if (fields.size() != 5)
        return true;
    TVersionRecord v;
    if (!DecimalField(fields.at(0), v.Major) || !DecimalField(fields.at(1), v.Minor)
        || !DecimalField(fields.at(2), v.Release) || !DecimalField(fields.at(3), v.Build))
        return false;
    v.Address = fields.at(4);
    Version = v;
    return true;
}

// Only web addresses of the reply are handed to the desktop.
void OpenReplyAddress(const QString &Address)
{
    if (IsWebLinkAddress(Address))
        ShellOpen(Address.trimmed());
}
} // namespace

QString VersionReplyText(const QByteArray &Body)
{
    // The body is complete, so it is decoded without state carried between calls. The decoder
    // works when its result is converted to QString; hasError is meaningful only after that
    // conversion, so text must stay a QString declared before the test.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(Body);
    if (!utf8.hasError())
        return text;
    return FromCodePage(Body);
}

QString TVersionRecord::Text() const
{
    return QStringLiteral("%1.%2.%3.%4").arg(Major).arg(Minor).arg(Release).arg(Build);
}

bool ParseVersionReply(const QString &Reply, TVersionRecord &Update, TVersionRecord &Upgrade, QString &Info)
{
    // The three results are cleared before anything can fail. After a false answer they may still
    // be partly filled, since the update line is parsed before the upgrade line, so callers must
    // not use them then.
    Update = TVersionRecord();
    Upgrade = TVersionRecord();
    Info.clear();
    QString text = Reply;
    text.replace(QLatin1Char('~'), QStringLiteral("\r\n"));
    // Lines end at CR, LF or CR LF; a break at the very end starts no further line.
    QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    // Drops one empty piece at the end: "a~b~" splits into three pieces and counts as two lines,
    // and an empty reply becomes no lines at all and is refused.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    if (lines.size() != 2 && lines.size() != 3)
        return false;
    if (!ParseVersionLine(lines.at(0), Update) || !ParseVersionLine(lines.at(1), Upgrade))
        return false;
    if (lines.size() == 3)
        Info = lines.at(2);
    return true;
}

bool IsUpdateAvailable(const TVersionRecord &Current, const TVersionRecord &Update)
{
    return Update.Major == Current.Major && Update.Minor == Current.Minor
           && (Current.Release < Update.Release
               || (Current.Release == Update.Release && Current.Build < Update.Build));
}

bool IsUpgradeAvailable(const TVersionRecord &Current, const TVersionRecord &Upgrade)
{
    // Minor, release and build do not count here. From 7.2 a version 8.0 is an upgrade, whereas
    // 7.3 is neither an upgrade nor an update.
    return Current.Major < Upgrade.Major;
}

TVersionRecord RunningVersion()
{
    TVersionRecord v;
    try {
        GetFileVersionParts(QString(), v.Major, v.Minor, v.Release, v.Build);
    } catch (...) {
        // An exception may come after some of the parts were written, so the whole record goes
        // back to 0.0.0.0. Compared with that, a version with major 1 or higher counts as an
        // upgrade.
        v = TVersionRecord();
    }
    return v;
}

QString VersionServiceAddress()
{
    const QString base = qEnvironmentVariable("MIREL_UPDATE_URL").trimmed();
    return IsWebLinkAddress(base) ? base : QString();
}

// Zero and negative values bring back the 15 second default, so the timer cannot be started with a
// useless interval.
void SetNewVersionTimeout(int Milliseconds) { Timeout = Milliseconds > 0 ? Milliseconds : 15000; }
int NewVersionTimeout() { return Timeout; }
bool NewVersionCheckRunning() { return !RunningCheck.isNull(); }

// ---------------------------------------------------------------------------------------------------------------
// Form

TNewVersionF::TNewVersionF(QWidget *Owner, TMirel32_ *Application)
    : TFormEx(Owner ? Owner->window() : nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
    , FApplication(Application)
{
    setObjectName(QStringLiteral("NewVersionF"));
    setWindowTitle(QStringLiteral("Update a upgrade"));
    const auto label = [this](const char *Name, const QString &Text) {
        auto *l = new QLabel(Text, this);
        l->setObjectName(QLatin1String(Name));
        return l;
    };
    laCurrentVersionD = label("laCurrentVersionD", QStringLiteral("Aktuální verze:"));
    laCurrentVersion = label("laCurrentVersion", QString());
    laUpdateVersionD = label("laUpdateVersionD", QStringLiteral("Nejnovější verze pro update:"));
    laUpdateVersion = new TLinkLabel(this);
    laUpdateVersion->setObjectName(QStringLiteral("laUpdateVersion"));
    laUpgradeVersionD = label("laUpgradeVersionD", QStringLiteral("Nejnovější verze pro upgrade:"));
    laUpgradeVersion = new TLinkLabel(this);
    laUpgradeVersion->setObjectName(QStringLiteral("laUpgradeVersion"));
    laInfo = label("laInfo", QStringLiteral("Další informace:"));
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setFrameShape(QFrame::NoFrame);
    QPalette memo = Memo1->palette();
    // The read-only text takes the button colour as its background, so that it looks like part of
    // the window and not like an input field.
    memo.setColor(QPalette::Base, memo.color(QPalette::Button));
    Memo1->setPalette(memo);
    cbAutoUpdate = new QCheckBox(QStringLiteral("Automaticky upozorňovat na update"), this);
    cbAutoUpdate->setObjectName(QStringLiteral("cbAutoUpdate"));
    cbAutoUpgrade = new QCheckBox(QStringLiteral("Automaticky upozorňovat na upgrade"), this);
    cbAutoUpgrade->setObjectName(QStringLiteral("cbAutoUpgrade"));
    btClose = new QPushButton(QStringLiteral("Zavřít"), this);
    btClose->setObjectName(QStringLiteral("btClose"));
    btClose->setDefault(true);
    http = new QNetworkAccessManager(this);
    http->setObjectName(QStringLiteral("http"));
    FTimer = new QTimer(this);
    FTimer->setSingleShot(true);
    for (TLinkLabel *link : {laUpdateVersion, laUpgradeVersion}) {
        QFont f = link->font();
        f.setUnderline(true);
        link->setFont(f);
        QPalette p = link->palette();
        p.setColor(QPalette::WindowText, QColor(Qt::blue));
        link->setPalette(p);
    }
    // The information part stays hidden until HandleReply finds text for it.
    laInfo->hide();
    Memo1->hide();

    auto *grid = new QGridLayout;
    grid->addWidget(laCurrentVersionD, 0, 0);
    grid->addWidget(laCurrentVersion, 0, 1);
    grid->addWidget(laUpdateVersionD, 1, 0);
    grid->addWidget(laUpdateVersion, 1, 1);
    grid->addWidget(laUpgradeVersionD, 2, 0);
    grid->addWidget(laUpgradeVersion, 2, 1);
    grid->setColumnStretch(1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btClose);
    auto *main = new QVBoxLayout(this);
    main->addLayout(grid);
    main->addWidget(laInfo);
    main->addWidget(Memo1, 1);
    main->addWidget(cbAutoUpdate);
    main->addWidget(cbAutoUpgrade);
    main->addLayout(buttons);
    resize(460, 260);

    laUpdateVersion->OnClick = [this] { laUpdateVersionClick(); };
    laUpgradeVersion->OnClick = [this] { laUpgradeVersionClick(); };
    connect(btClose, &QPushButton::clicked, this, [this] { SetModalResult(this, mrCancel); });
    connect(FTimer, &QTimer::timeout, this, [this] {
        // The flag must be set before abort, because abort emits finished and so runs
        // ReplyFinished, which reads the flag to choose its message.
        FTimedOut = true;
        if (FReply)
            FReply->abort();
    });
}

TNewVersionF::~TNewVersionF()
{
    if (FReply) {
        // Disconnected before abort: the finished signal would otherwise call ReplyFinished on a
        // form that is being destroyed.
        FReply->disconnect(this);
        FReply->abort();
    }
}

void TNewVersionF::laUpdateVersionClick()
{
    if (!UpdateAddress.isEmpty())
        OpenReplyAddress(UpdateAddress);
}

void TNewVersionF::laUpgradeVersionClick()
{
    if (!UpgradeAddress.isEmpty())
        OpenReplyAddress(UpgradeAddress);
}

void TNewVersionF::StoreOptions()
{
    // FApplication is a QPointer, so this also covers an application object that went away while
    // the window was open.
    if (!FApplication || !FApplication->Options)
        return;
    TSystemOptions_Common_ *common = FApplication->Options->Common();
    common->SetUpdateInfo(cbAutoUpdate->isChecked() ? 1 : 0);
    common->SetUpgradeInfo(cbAutoUpgrade->isChecked() ? 1 : 0);
}

void TNewVersionF::AddError(const QString &Text)
{
    if (FApplication)
        FApplication->ShowMsg(MB_ICONERROR, 1, Text, QString(), QString());
}

void TNewVersionF::ConfigureProxy()
{
    TSystemOptions_Internet *internet
        = FApplication && FApplication->Options ? FApplication->Options->Internet() : nullptr;
    if (!internet || !internet->ProxyUse()) {
        // Set explicitly, so that a proxy set for the whole application is not used when the
        // options say none.
        http->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        return;
    }
    // The port is limited before it is narrowed to 16 bits: 70000 becomes 65535, where a bare cast
    // would wrap it to 4464.
    QNetworkProxy proxy(QNetworkProxy::HttpProxy, internet->Proxy(), quint16(qBound(0, internet->ProxyPort(), 65535)));
    if (internet->ProxyAuth()) {
        proxy.setUser(internet->ProxyUser());
        // The password as the credential store keeps it.
        proxy.setPassword(internet->ProxyPassw());
    }
    http->setProxy(proxy);
}

bool TNewVersionF::StartCheck()
{
    // Flags must already be set by the caller, as the tests below decide by it whether an
    // automatic check is wanted and whether a failure is reported.
    if (!FApplication || !FApplication->Options)
        return false;
    TSystemOptions_Common_ *common = FApplication->Options->Common();
    // 1.
    if (Flags == 0 && common->UpdateInfo() == 0 && common->UpgradeInfo() == 0)
        return false;
    // 2.
    cbAutoUpdate->setChecked(common->UpdateInfo() != 0);
    // HandleReply later tests these boxes, not the options, to decide whether an automatic check
    // may show the window.
    cbAutoUpgrade->setChecked(common->UpgradeInfo() != 0);
    ConfigureProxy();
    // 3.
    const QString base = VersionServiceAddress();
    if (base.isEmpty()) {
        // No version service is configured: an automatic check says nothing, one asked for cannot connect.
        if (Flags != 0)
            AddError(MsgNoBody);
        return false;
    }
    const TVersionRecord current = RunningVersion();
    // The closing slash matters: resolving a relative address replaces what follows the last
    // slash, so a base path "/mirel" would lose "mirel" and "/mirel/" keeps it.
    QUrl url(base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/'));
    url = url.resolved(QUrl(QStringLiteral("tools/getremotevariant.php")));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("mirelmajorversion"), QString::number(current.Major));
    query.addQueryItem(QStringLiteral("mirelminorversion"), QString::number(current.Minor));
    query.addQueryItem(QStringLiteral("mirelrelease"), QString::number(current.Release));
    query.addQueryItem(QStringLiteral("mirelbuild"), QString::number(current.Build));
    url.setQuery(query);
    QNetworkRequest request(url);
    request.setRawHeader("Accept", "text/html, */*");
    request.setRawHeader("User-Agent", "Mozilla/3.0 (compatible; Mirel)");
    FReply = http->get(request);
    connect(FReply, &QNetworkReply::downloadProgress, this, [this](qint64 Received, qint64) {
        if (Received > MaxReplySize && FReply) {
            // Set before abort for the same reason as the timeout flag: ReplyFinished runs during
            // abort and then drops the reply silently.
            FTooLarge = true;
            FReply->abort();
        }
    });
    connect(FReply, &QNetworkReply::finished, this, [this] { ReplyFinished(); });
    FTimer->start(Timeout);
    return true;
}

void TNewVersionF::ReplyFinished()
{
    FTimer->stop();
    QNetworkReply *reply = FReply;
    // The member is cleared before anything else is done, so neither the timer nor the progress
    // handler can abort a reply that is already finished.
    FReply = nullptr;
    if (!reply)
        return;
    reply->deleteLater();
    // The check is over whatever happens now; the window goes when the reply is handled.
    RunningCheck = nullptr;
    // A guard object, so that the form is scheduled for deletion on each return below, and after
    // HandleReply only when its modal window has closed.
    struct TDone {
        TNewVersionF *Form;
        ~TDone() { Form->deleteLater(); }
    } done{this};
    if (FTooLarge)
        return; // no reply of the version service: nothing is shown, nothing is reported
    // Tested before the network error, because the abort made by the timer also leaves an error in
    // the reply and would be reported with another text.
    if (FTimedOut) {
        AddError(MsgError + QStringLiteral("Read timed out."));
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        AddError(MsgError + reply->errorString());
        return;
    }
    const QByteArray body = reply->readAll();
    if (body.isEmpty()) {
        AddError(MsgNoBody);
        return;
    }
    HandleReply(VersionReplyText(body));
}

void TNewVersionF::HandleReply(const QString &Reply)
{
    // 5.
    const TVersionRecord current = RunningVersion();
    laCurrentVersion->setText(current.Text());
    TVersionRecord update, upgrade;
    QString info;
    // A reply that cannot be parsed ends the check without a message, also for a check the user
    // asked for.
    if (!ParseVersionReply(Reply, update, upgrade, info))
        return;
    // 6.
    const bool updateAvailable = IsUpdateAvailable(current, update);
    const bool upgradeAvailable = IsUpgradeAvailable(current, upgrade);
    // 7.
    if (Flags == 0 && !(updateAvailable && cbAutoUpdate->isChecked())
        && !(upgradeAvailable && cbAutoUpgrade->isChecked()))
        return;
    // 8.
    laUpdateVersion->setEnabled(updateAvailable);
    if (updateAvailable) {
        laUpdateVersion->setText(QStringLiteral("K dispozici je update na verzi ") + update.Text());
        UpdateAddress = update.Address;
    } else {
        laUpdateVersion->setText(QStringLiteral("Žádný novější verze pro update není k dispozici."));
    }
    laUpgradeVersion->setEnabled(upgradeAvailable);
    if (upgradeAvailable) {
        laUpgradeVersion->setText(QStringLiteral("K dispozici je upgrade na verzi ") + upgrade.Text());
        UpgradeAddress = upgrade.Address;
    } else {
        laUpgradeVersion->setText(QStringLiteral("Žádný novější verze pro upgrade není k dispozici."));
    }
    // 9.
    const bool hasInfo = !info.trimmed().isEmpty();
    laInfo->setVisible(hasInfo);
    Memo1->setVisible(hasInfo);
    if (hasInfo)
        Memo1->setPlainText(info);
    // 10.
    if (QWidget *owner = parentWidget()) {
        const QPoint centre = owner->geometry().center();
        move(centre.x() - width() / 2, centre.y() - height() / 2);
    }
    ShowModal(this);
    // The two boxes are stored however the window was closed, since closing it is the only button
    // it has.
    StoreOptions();
}

bool CheckForNewVersion(qint32 Flags, QWidget *Owner, TMirel32_ *Application)
{
    if (RunningCheck) {
        // HandleReply reads Flags when the reply comes, so raising it here is enough to have the
        // result shown. A 0 is not passed on, as it would turn a check the user asked for into a
        // silent one.
        if (Flags != 0)
            RunningCheck->Flags = Flags;
        return false;
    }
    auto *form = new TNewVersionF(Owner, Application);
    form->Flags = Flags;
    if (!form->StartCheck()) {
        // Nothing was sent, so no reply will come to delete the form; it has to go here.
        delete form;
        return false;
    }
    RunningCheck = form;
    return false;
}
