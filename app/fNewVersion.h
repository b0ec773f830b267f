// The update notification: asks the maker's version service which versions are available, compares them with the
// running program's version and, when there is something to tell, shows TNewVersionF with links to the download
// pages. Its texts are fixed Czech texts (the check runs only while the user interface is Czech).
//
// The version service's base address is the environment variable MIREL_UPDATE_URL (an http or https address);
// without it nothing is requested. The request runs while the event loop goes on, limited to 15 seconds; the window
// shows when the reply has come.
#pragma once

#include "foundation/uClassesEx.h"

#include <QPointer>
#include <QString>

class QCheckBox;
class QLabel;
class QNetworkAccessManager;
class QNetworkReply;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class TLinkLabel;
class TMirel32_;

// One version: four numbers and the address of its download page.
struct TVersionRecord {
    qint32 Major = 0;
    qint32 Minor = 0;
    qint32 Release = 0;
    qint32 Build = 0;
    QString Address;
    // "major.minor.release.build"
    QString Text() const;
};

// The reply's bytes as text: UTF-8 when they are, else the configured code page.
QString VersionReplyText(const QByteArray &Body);
// The reply of the version service: every "~" is a line break; two or three lines (update, upgrade, information
// text). A version line without exactly five "|"-separated fields leaves its version at 0.0.0.0 with no address.
// False when the reply does not have two or three lines or a number is no decimal integer.
bool ParseVersionReply(const QString &Reply, TVersionRecord &Update, TVersionRecord &Upgrade, QString &Info);
// Same major and minor, and a higher release, or the same release and a higher build.
bool IsUpdateAvailable(const TVersionRecord &Current, const TVersionRecord &Update);
// A higher major version.
bool IsUpgradeAvailable(const TVersionRecord &Current, const TVersionRecord &Upgrade);
// The running program's version.
TVersionRecord RunningVersion();

// The base address of the version service (MIREL_UPDATE_URL when it is an http or https address), else empty.
QString VersionServiceAddress();
// How long a request may take before it counts as a failed connection (15 seconds; tests shorten it).
void SetNewVersionTimeout(int Milliseconds);
int NewVersionTimeout();
// Whether a check is waiting for its reply.
bool NewVersionCheckRunning();

class TNewVersionF : public TFormEx {
    Q_OBJECT
public:
    explicit TNewVersionF(QWidget *Owner, TMirel32_ *Application);
    ~TNewVersionF() override;

    QLabel *laCurrentVersionD;
    QLabel *laCurrentVersion;
    QLabel *laUpdateVersionD;
    TLinkLabel *laUpdateVersion;
    QLabel *laUpgradeVersionD;
    TLinkLabel *laUpgradeVersion;
    QLabel *laInfo;
    QPlainTextEdit *Memo1;
    QCheckBox *cbAutoUpdate;
    QCheckBox *cbAutoUpgrade;
    QPushButton *btClose;
    QNetworkAccessManager *http;

    // The addresses of the offered versions (empty: nothing to open).
    QString UpdateAddress;
    QString UpgradeAddress;

    // 0 the automatic check; any other value a check the user asked for.
    qint32 Flags = 0;

    // Sets the boxes from the options, the proxy, and sends the request. False when nothing was requested (the
    // form is then done).
    bool StartCheck();
    // The reply text as the window handles it (without a request): decides, fills and shows the window.
    void HandleReply(const QString &Reply);

    void laUpdateVersionClick();
    void laUpgradeVersionClick();
    // The two switches of the options from the boxes.
    void StoreOptions();

private:
    QPointer<TMirel32_> FApplication;
    QPointer<QNetworkReply> FReply;
    QTimer *FTimer;
    bool FTimedOut = false;
    bool FTooLarge = false;

    void ConfigureProxy();
    void ReplyFinished();
    void AddError(const QString &Text);
};

// Builds the window owned by Owner, performs the check, shows the window when there is something to tell and
// frees it. The check ends after the reply came; the answer is false in every case. A check asked for while one
// is running makes the running one a check asked for.
bool CheckForNewVersion(qint32 Flags, QWidget *Owner, TMirel32_ *Application);
