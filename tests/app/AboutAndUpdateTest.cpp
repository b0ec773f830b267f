// The about box and the update notification over a started application (standard environment, recording kernel);
// the version service is a local server.
#include "StartedAppTest.h"

#include "app/fAbout.h"
#include "app/fMain.h"
#include "app/fNewVersion.h"
#include "app/fSplash.h"
#include "app/uMirel32.h"
#include "automation/uMirel32Auto.h"
#include "automation/uMirelPellin.h"
#include "foundation/uMessagesList.h"
#include "foundation/uMirelParams.h"
#include "outside/uComFactory.h"
#include "outside/uMRLanguageManager.h"
#include "platform/uClock.h"
#include "platform/uMessageBus.h"
#include "platform/uProgramInfo.h"
#include "support/ModalScript.h"
#include "support/TestUi.h"

#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDockWidget>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

namespace {

// A small HTTP server on 127.0.0.1: every request (head and body as received) is recorded and answered by Answer
// (an empty answer keeps the connection open without a word).
class TTestHttpServer : public QObject {
public:
    // Called afresh for each request, so a test can swap it between checks. An empty function
    // counts as an empty answer: the request is recorded and the client is left waiting.
    std::function<QByteArray(const QByteArray &Request)> Answer;
    // In order of arrival over all connections and not cleared between checks, so the tests
    // compare running totals.
    QList<QByteArray> Requests;

    // The server lives in the test's own thread and works by signals, so it accepts and answers
    // only while that thread processes events. A test that blocked instead would wait for an
    // answer that cannot be sent.
    TTestHttpServer()
    {
        // No port is given, so the system picks a free one, which Port() reads back.
        FServer.listen(QHostAddress::LocalHost);
        QObject::connect(&FServer, &QTcpServer::newConnection, this, [this] {
            // Takes every connection that is waiting, in case more than one has come in by the
            // time the signal is handled.
            while (QTcpSocket *socket = FServer.nextPendingConnection()) {
                // Owned by this object instead of FServer, so a connection outlives FServer and
                // goes when the QObject base deletes its children.
                socket->setParent(this);
                // One buffer per connection, because a request may arrive in several pieces and
                // two clients must not mix theirs.
                auto *buffer = new QByteArray;
                // No context object here on purpose: the connections that have this object as
                // receiver are cut before its children are deleted, and the buffer would then leak
                // with the last sockets.
                QObject::connect(socket, &QObject::destroyed, [buffer] { delete buffer; });
                QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
                    buffer->append(socket->readAll());
                    // A loop, since one read may bring more than one request on a connection kept
                    // open, as when a client repeats a request with a password.
                    while (buffer->contains("\r\n\r\n")) {
                        // The 4 counts the blank line's own characters, so they stay with the
                        // request. For "GET / HTTP/1.1\r\n\r\n" the index is 14 and the end 18;
                        // what follows remains in the buffer.
                        const int end = int(buffer->indexOf("\r\n\r\n")) + 4;
                        const QByteArray request = buffer->left(end);
                        buffer->remove(0, end);
                        // Recorded before the answer is made, so a test can see that a request
                        // came even when it is never answered.
                        Requests.append(request);
                        const QByteArray answer = Answer ? Answer(request) : QByteArray();
                        if (!answer.isEmpty())
                            socket->write(answer);
                    }
                });
            }
        });
    }

    quint16 Port() const { return FServer.serverPort(); }
    QString BaseAddress() const { return QStringLiteral("http://127.0.0.1:%1/").arg(Port()); }

    static QByteArray Ok(const QByteArray &Body)
    {
        // The length is counted in bytes of the encoded body, not in characters. It tells the
        // client where the body ends, as the socket is not closed here.
        return "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: "
               + QByteArray::number(Body.size()) + "\r\nConnection: close\r\n\r\n" + Body;
    }

    void Reply(const QByteArray &Body)
    {
        // The body is captured by value, so the answer stays valid after the caller's array is
        // gone, and it serves all requests until Answer is set again.
        Answer = [Body](const QByteArray &) { return Ok(Body); };
    }

private:
    // Declared last and so destroyed first: listening stops before Answer and Requests go.
    QTcpServer FServer;
};

// Starts the application without a version service, then points it at Server and sets a fixed
// program version, the language and both switches. Each test sets an answer, makes a ModalScript
// for the window and runs Check, then looks at the requests, the window's texts and the message
// pane.
class AboutAndUpdateTest : public StartedAppTest {
protected:
    TTestHttpServer Server;

    void SetUp() override
    {
        StartedAppTest::SetUp();
        // Removed before the start, so that an address from the surrounding environment is not
        // used while the application starts.
        qunsetenv("MIREL_UPDATE_URL");
        StartApp(LogArgument() + QStringLiteral("/empty \"\" _newProject"));
        // The update check speaks Czech only; the texts stay the English ones loaded at start.
        App->Options->SetLanguage(TSystemOptions_::LanguageIdOf(QStringLiteral("cs")));
        SetTestProgramVersion(7, 2, 3, 10);
        qputenv("MIREL_UPDATE_URL", Server.BaseAddress().toUtf8());
        // Both switches are on by default here; a test that needs one off sets it itself.
        Common()->SetUpdateInfo(1);
        Common()->SetUpgradeInfo(1);
        // Drops what was recorded so far, since the tests compare the whole list of opened
        // addresses.
        ModalScript::TakeShellOpened();
    }

    void TearDown() override
    {
        // Comes first, so that a check still running ends before its address, timeout and version
        // are changed under it.
        WaitForCheck();
        qunsetenv("MIREL_UPDATE_URL");
        // The timeout, like the address, version and clock, is not part of the fixture object; the
        // 200 set by the failure test would otherwise carry over to later tests.
        SetNewVersionTimeout(15000);
        ResetTestProgramVersion();
        ResetTestClock();
        StartedAppTest::TearDown();
    }

    TSystemOptions_Common_ *Common() { return App->Options->Common(); }

    // Processes events until the check ends, which also lets the local server do its part. After
    // ten seconds it gives up without failing, and the caller's expectations show what is missing.
    static void WaitForCheck()
    {
        QDeadlineTimer deadline(10000);
        while (NewVersionCheckRunning() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents leaves objects marked by deleteLater alone, so their deletion is sent
        // explicitly, before the next check or the teardown.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Runs a check and waits for its end.
    void Check(qint32 Flags)
    {
        // Flags is 1 for a check the user asks for and 0 for the automatic one. A window opens
        // within this function, so a test must make its ModalScript before the call.
        App->FindNewVersion(Flags);
        WaitForCheck();
    }

    // The newest message is at index 0, as the failure test relies on when it reads at(0) after
    // each check.
    QStringList PaneTexts() const
    {
        QStringList texts;
        for (int i = 0; i < App->MessageList->Count(); ++i)
            texts << App->MessageList->GetItem(i)->Text;
        return texts;
    }
};

// ---------------------------------------------------------------------------------------------------------------
// About box

TEST_F(AboutAndUpdateTest, AboutShowsTheVersionTheClocksYearAndOpensItsLinks)
{
    // A fixed year far from the present shows that the notice takes it from the program's clock
    // and not from a constant.
    SetTestClock(QDateTime(QDate(2031, 5, 1), QTime(10, 0)));
    QString version, notice, caption;
    // Runs while the box is open inside RunCommand. The texts are copied out because the form's
    // controls can no longer be read after it closes.
    ModalScript script([&](QDialog &form) {
        version = text(form, QStringLiteral("laVersion"));
        notice = text(form, QStringLiteral("Label5"));
        caption = text(form, QStringLiteral("laApp"));
        EXPECT_EQ(ScreenCursor(), crDefault);
        QTest::mouseClick(findControl(form, QStringLiteral("Label3")), Qt::LeftButton);
        QTest::mouseClick(findControl(form, QStringLiteral("Label4")), Qt::LeftButton);
        click(form, QStringLiteral("btOK"));
    });
    App->RunCommand(QStringLiteral("showAboutDlg"));
    EXPECT_EQ(script.formsShown(), QStringList{QStringLiteral("AboutF")});
    EXPECT_EQ(version, QStringLiteral("Mirel 7.2.3.10"));
    EXPECT_TRUE(notice.endsWith(QStringLiteral("2031"))) << notice.toStdString();
    EXPECT_EQ(caption, App->GetLangText(QStringLiteral("caMainWindowKV")));
    // The list keeps the order of the clicks, the web address first and the mail address second.
    EXPECT_EQ(ModalScript::TakeShellOpened(),
              (QStringList{App->GetLangText(QStringLiteral("txWWWKV")),
                           QStringLiteral("mailto:") + App->GetLangText(QStringLiteral("txEMailKV"))}));
    EXPECT_EQ(ScreenCursor(), crDefault);
}

TEST_F(AboutAndUpdateTest, AboutLinksOpenOnlyWebAndMailAddressesAndFallBackWithoutTexts)
{
    struct Case {
        const char *Name;
        QByteArray Texts; // language file lines
        QStringList Opened;
    };
    // A missing key and a refused address differ: without keys the built-in addresses open, while
    // a text that is there but is no plain web or mail address opens nothing and does not fall
    // back. The third case shows that a mail address with a query after "?" is refused too.
    const Case cases[] = {
        {"no address keys", "caMainWindowKV=Mirel\n",
         {MakerWebAddress, QStringLiteral("mailto:") + MakerMailAddress}},
        {"own addresses", "txWWWKV=https://maps.example.com/x\ntxEMailKV=team@maps.example.com\n",
         {QStringLiteral("https://maps.example.com/x"), QStringLiteral("mailto:team@maps.example.com")}},
        {"not web or mail", "txWWWKV=file:///etc/passwd\ntxEMailKV=a@b.c?attach=/etc/passwd\n", {}},
        {"a program", "txWWWKV=/usr/bin/xterm\ntxEMailKV=javascript:alert(1)\n", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        QFile file(Dir.filePath(QStringLiteral("about.en")));
        // Each case writes the same file name, so the lines of the case before must be cut off.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.Texts);
        // Closed before it is read, so that the buffered lines are on disk.
        file.close();
        // A new manager for each case, so that addresses loaded by one case cannot stand in for
        // keys missing in another.
        ComPtr<TMRLanguageManager> lm(new TMRLanguageManager);
        lm->addFromFile(file.fileName(), QStringLiteral("en"));
        ModalScript script([](QDialog &form) {
            QTest::mouseClick(findControl(form, QStringLiteral("Label3")), Qt::LeftButton);
            QTest::mouseClick(findControl(form, QStringLiteral("Label4")), Qt::LeftButton);
        });
        ShowAboutDialog(Main.get(), lm.get(), App.get());
        EXPECT_EQ(ModalScript::TakeShellOpened(), c.Opened);
    }
}

TEST_F(AboutAndUpdateTest, AboutGivesTheDefaultCursorBackWhenItRaises)
{
    // Set to something other than the default first; otherwise the last expectation would hold
    // even if the cursor were never touched.
    SetScreenCursor(crHourGlass);
    ModalScript script([](QDialog &) { throw std::runtime_error("closed badly"); });
    EXPECT_THROW(ShowAboutDialog(Main.get(), App->LanguageManager().get(), App.get()), std::runtime_error);
    EXPECT_EQ(ScreenCursor(), crDefault);
}

// ---------------------------------------------------------------------------------------------------------------
// Update notification

TEST_F(AboutAndUpdateTest, UpdateAndUpgradeAreOfferedByTheirOwnRules)
{
    struct Case {
        QByteArray Reply;
        bool Update;
        bool Upgrade;
    };
    const Case cases[] = {
        {"7|2|3|11|http://dl.example.org/u~7|2|0|0|http://dl.example.org/g", true, false},
        {"7|2|4|0|http://dl.example.org/u~6|0|0|0|x", true, false},
        {"7|3|0|0|http://dl.example.org/u~7|9|9|9|http://dl.example.org/g", false, false},
        {"7|2|3|10|http://dl.example.org/u~8|0|0|0|https://dl.example.org/g", false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Reply.toStdString());
        Server.Reply(c.Reply);
        bool updateEnabled = false, upgradeEnabled = false;
        QString current, update, upgrade;
        ModalScript script([&](QDialog &form) {
            current = text(form, QStringLiteral("laCurrentVersion"));
            update = text(form, QStringLiteral("laUpdateVersion"));
            upgrade = text(form, QStringLiteral("laUpgradeVersion"));
            updateEnabled = isEnabled(form, QStringLiteral("laUpdateVersion"));
            upgradeEnabled = isEnabled(form, QStringLiteral("laUpgradeVersion"));
            EXPECT_EQ(form.windowTitle(), QStringLiteral("Update a upgrade"));
            click(form, QStringLiteral("btClose"));
        });
        // A check asked for shows the window even when nothing is offered, as in the third case,
        // where both labels are disabled.
        Check(1);
        EXPECT_EQ(script.formsShown(), QStringList{QStringLiteral("NewVersionF")});
        EXPECT_EQ(current, QStringLiteral("7.2.3.10"));
        EXPECT_EQ(updateEnabled, c.Update);
        EXPECT_EQ(upgradeEnabled, c.Upgrade);
        // Compares in both directions: the offer must be there when expected and absent when not.
        EXPECT_EQ(update.startsWith(QStringLiteral("K dispozici je update na verzi ")), c.Update) << update.toStdString();
        if (!c.Update) {
            EXPECT_EQ(update, QStringLiteral("Žádný novější verze pro update není k dispozici."));
        }
        EXPECT_EQ(upgrade.startsWith(QStringLiteral("K dispozici je upgrade na verzi ")), c.Upgrade) << upgrade.toStdString();
    }
    // The request names the running version.
    ASSERT_FALSE(Server.Requests.isEmpty());
    const QByteArray request = Server.Requests.last();
    EXPECT_TRUE(request.startsWith("GET /tools/getremotevariant.php?mirelmajorversion=7&mirelminorversion=2"
                                   "&mirelrelease=3&mirelbuild=10 HTTP/1.1\r\n"))
        << request.toStdString();
    EXPECT_TRUE(request.contains("Accept: text/html, */*\r\n"));
    EXPECT_TRUE(PaneTexts().isEmpty());
}

TEST_F(AboutAndUpdateTest, RepliesOutsideTheFormatShowAndReportNothing)
{
    // Two or three parts split by "~" are accepted, so one and four mark the limits. The long
    // reply is 3 << 20, or 3145728, bytes. The last one gives its length of 21 because it begins
    // with a zero byte, at which a plain conversion from the literal would stop.
    const QByteArray replies[] = {
        "7|2|4|0|http://dl.example.org/u",                                    // one line
        "7|2|4|0|u~8|0|0|0|g~info~more",                                      // four lines
        "7|2|x|0|u~8|0|0|0|g",                                                // no number
        "7|2|0x4|0|u~8|0|0|0|g",                                              // no decimal number
        QByteArray(3 << 20, '~'),                                             // far too long
        QByteArray("\x00\xff\xfe|2|3|4|u~8|0|0|0|g", 21),                     // bytes
    };
    for (const QByteArray &reply : replies) {
        Server.Reply(reply);
        ModalScript script;
        Check(1);
        EXPECT_TRUE(script.formsShown().isEmpty());
    }
    // One request per reply, which proves that the silence comes from rejecting the replies and
    // not from checks that never ran.
    EXPECT_EQ(Server.Requests.size(), 6);
    EXPECT_TRUE(PaneTexts().isEmpty()) << PaneTexts().join(QLatin1Char('|')).toStdString();
}

TEST_F(AboutAndUpdateTest, LanguageAndSwitchesDecideWhetherAnythingIsRequested)
{
    Server.Reply("7|2|4|0|http://dl.example.org/u~8|0|0|0|http://dl.example.org/g");
    // Both switches 0: the automatic check asks nothing, one asked for does.
    Common()->SetUpdateInfo(0);
    // With both switches at 0 the automatic check sends no request at all, although the reply set
    // above would offer both an update and an upgrade.
    Common()->SetUpgradeInfo(0);
    Check(0);
    EXPECT_EQ(Server.Requests.size(), 0);
    {
        ModalScript script([](QDialog &form) {
            EXPECT_FALSE(isChecked(form, QStringLiteral("cbAutoUpdate")));
            EXPECT_FALSE(isChecked(form, QStringLiteral("cbAutoUpgrade")));
        });
        Check(1);
        EXPECT_EQ(Server.Requests.size(), 1);
    }
    // Only the switch of what is offered shows the window of the automatic check.
    Common()->SetUpgradeInfo(1);
    Server.Reply("7|2|4|0|http://dl.example.org/u~7|0|0|0|x");
    {
        ModalScript script;
        Check(0);
        EXPECT_TRUE(script.formsShown().isEmpty());
    }
    Server.Reply("7|2|4|0|http://dl.example.org/u~8|0|0|0|x");
    {
        ModalScript script([](QDialog &) {});
        Check(0);
        EXPECT_EQ(script.formsShown().size(), 1);
    }
    // One request from the check asked for and one from each of the two automatic checks,
    // including the one that showed nothing.
    EXPECT_EQ(Server.Requests.size(), 3);
    // In another language nothing is requested.
    App->Options->SetLanguage(TSystemOptions_::LanguageIdOf(QStringLiteral("en")));
    Check(1);
    // The automation call is tried as well, to show that the language rule holds on that way in
    // too. It does not wait, hence the separate wait below.
    Automation->findNewVersion(1);
    WaitForCheck();
    EXPECT_EQ(Server.Requests.size(), 3);
}

TEST_F(AboutAndUpdateTest, InformationLinksAndSwitchesOfTheWindow)
{
    // A third line of blanks keeps the information hidden.
    Server.Reply("7|2|4|0|http://dl.example.org/u~8|0|0|0|http://dl.example.org/g~   ");
    {
        ModalScript script([](QDialog &form) {
            EXPECT_FALSE(isVisible(form, QStringLiteral("laInfo")));
            EXPECT_FALSE(isVisible(form, QStringLiteral("Memo1")));
        });
        Check(1);
    }
    // Information shown; the links open the reply's web addresses; closing stores the switches.
    Server.Reply("7|2|4|0|https://dl.example.org/u~8|0|0|0|file:///etc/passwd~Nová verze je tu.");
    // Both links are clicked but only the update's address is opened, since the upgrade's is a
    // file address. Only one box is cleared, so the stored switches must end as 0 and 1, each from
    // its own box.
    ModalScript script([](QDialog &form) {
        EXPECT_TRUE(isVisible(form, QStringLiteral("Memo1")));
        EXPECT_EQ(findControl<QPlainTextEdit>(form, QStringLiteral("Memo1"))->toPlainText(),
                  QStringLiteral("Nová verze je tu."));
        QTest::mouseClick(findControl(form, QStringLiteral("laUpdateVersion")), Qt::LeftButton);
        QTest::mouseClick(findControl(form, QStringLiteral("laUpgradeVersion")), Qt::LeftButton);
        check(form, QStringLiteral("cbAutoUpdate"), false);
        click(form, QStringLiteral("btClose"));
    });
    Check(0);
    EXPECT_EQ(script.formsShown().size(), 1);
    EXPECT_EQ(ModalScript::TakeShellOpened(), QStringList{QStringLiteral("https://dl.example.org/u")});
    EXPECT_EQ(Common()->UpdateInfo(), 0);
    EXPECT_EQ(Common()->UpgradeInfo(), 1);
}

TEST_F(AboutAndUpdateTest, ConnectionFailuresGiveOneErrorLineAndNoWindow)
{
    // The start shared by all failure lines. After it comes ": " with a detail, or just ". " when
    // there is none, as for an empty body or a missing address.
    const QString prefix = QStringLiteral("Kontrola nové verze: chyba při připojení na internet");
    // One script spans all the failures below, so the final expectation covers every one of them.
    ModalScript script;
    // No body.
    Server.Answer = [](const QByteArray &) { return TTestHttpServer::Ok(QByteArray()); };
    Check(1);
    ASSERT_EQ(PaneTexts().size(), 1);
    EXPECT_EQ(PaneTexts().at(0), prefix + QStringLiteral(". "));
    // Compares bits 4 to 7 of the type only; 16 is 0x10, and the lower four bits may hold
    // anything.
    EXPECT_EQ(App->MessageList->GetItem(0)->MsgType & 0xF0, 16u);
    // An HTTP error.
    Server.Answer = [](const QByteArray &) {
        return QByteArray("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    };
    // An automatic check reports a failed connection too; only a missing address keeps it silent.
    Check(0);
    ASSERT_EQ(PaneTexts().size(), 2);
    EXPECT_TRUE(PaneTexts().at(0).startsWith(prefix + QStringLiteral(": "))) << PaneTexts().at(0).toStdString();
    // A server that never answers.
    SetNewVersionTimeout(200);
    Server.Answer = {};
    Check(1);
    ASSERT_EQ(PaneTexts().size(), 3);
    EXPECT_TRUE(PaneTexts().at(0).startsWith(prefix + QStringLiteral(": ")));
    // No server at all.
    quint16 closedPort = 0;
    {
        // Listens just long enough to learn a free port. The server is gone at the end of the
        // block, so a connection to that port is refused.
        QTcpServer gone;
        gone.listen(QHostAddress::LocalHost);
        closedPort = gone.serverPort();
    }
    qputenv("MIREL_UPDATE_URL", QStringLiteral("http://127.0.0.1:%1").arg(closedPort).toUtf8());
    Check(1);
    ASSERT_EQ(PaneTexts().size(), 4);
    EXPECT_TRUE(PaneTexts().at(0).startsWith(prefix + QStringLiteral(": ")));
    // No version service configured: a check asked for cannot connect, the automatic one says nothing.
    qunsetenv("MIREL_UPDATE_URL");
    Check(0);
    EXPECT_EQ(PaneTexts().size(), 4);
    Check(1);
    ASSERT_EQ(PaneTexts().size(), 5);
    EXPECT_EQ(PaneTexts().at(0), prefix + QStringLiteral(". "));
    EXPECT_TRUE(script.formsShown().isEmpty());
}

TEST_F(AboutAndUpdateTest, ClosingTheProgramDuringACheckEndsItQuietly)
{
    Server.Answer = {}; // never answers
    // Called directly and not through Check, which would wait for the end of the check that this
    // test has to interrupt.
    App->FindNewVersion(1);
    ASSERT_TRUE(NewVersionCheckRunning());
    App->FindNewVersion(0); // a second check while one runs sends nothing more
    QDeadlineTimer deadline(5000);
    // Waits until the request has reached the server, so that the program is closed while an
    // answer is outstanding and not before anything was sent.
    while (Server.Requests.isEmpty() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(Server.Requests.size(), 1);
    ModalScript script;
    // The application goes before the main window, with the check still open.
    App.reset();
    Main.reset();
    // Tested before events are processed again: destroying the objects must itself end the check.
    // The events processed next give anything left over a chance to show a window or send a
    // request.
    EXPECT_FALSE(NewVersionCheckRunning());
    QCoreApplication::processEvents();
    EXPECT_TRUE(script.formsShown().isEmpty());
    EXPECT_EQ(Server.Requests.size(), 1);
}

TEST_F(AboutAndUpdateTest, TheProxyOfTheInternetOptionsIsUsedWithTheStoredPassword)
{
    TTestHttpServer proxy;
    // Acts as a proxy that wants a password: a request without one gets a 407, and the client
    // repeats it with the credentials. That answer does not ask to close the connection, so the
    // repeat may come on the same socket.
    proxy.Answer = [](const QByteArray &Request) -> QByteArray {
        if (!Request.contains("Proxy-Authorization: Basic "))
            return "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"p\"\r\n"
                   "Content-Length: 0\r\n\r\n";
        return TTestHttpServer::Ok("7|2|3|10|x~7|0|0|0|y");
    };
    TSystemOptions_Internet *internet = App->Options->Internet();
    internet->SetProxyUse(true);
    internet->SetProxy(QStringLiteral("127.0.0.1"));
    internet->SetProxyPort(proxy.Port());
    internet->SetProxyAuth(true);
    internet->SetProxyUser(QStringLiteral("surveyor"));
    internet->SetProxyPassw(QStringLiteral("s3cret"));
    // The "invalid" domain is reserved and never resolves, so a reply can only have come through
    // the proxy.
    qputenv("MIREL_UPDATE_URL", "http://updates.example.invalid/base/");
    ModalScript script([](QDialog &) {});
    Check(1);
    EXPECT_EQ(script.formsShown().size(), 1);
    // The local version server must see nothing, which rules out a direct connection beside the
    // proxy.
    EXPECT_EQ(Server.Requests.size(), 0);
    ASSERT_FALSE(proxy.Requests.isEmpty());
    // The last request is the one with the password; an earlier one may have been turned away with
    // the 407.
    const QByteArray last = proxy.Requests.last();
    // A proxy is sent the full address in the request line, where a server gets only the path.
    EXPECT_TRUE(last.startsWith("GET http://updates.example.invalid/base/tools/getremotevariant.php?")) << last.toStdString();
    EXPECT_TRUE(last.contains("Proxy-Authorization: Basic " + QByteArray("surveyor:s3cret").toBase64()));
}

// ---------------------------------------------------------------------------------------------------------------
// Command line and cadastral connector

TEST_F(AboutAndUpdateTest, CommandLineParameters)
{
    QString text;
    EXPECT_EQ(Automation->get_cmdLine(text), S_OK);
    EXPECT_EQ(text, App->Params->CmdLine);
    EXPECT_TRUE(text.contains(QStringLiteral("/empty \"\"")));
    // The name is found regardless of case. The parameter is present with an empty value, so the
    // result is empty and not the default, which is given only for a parameter that is missing.
    EXPECT_EQ(Automation->getCmdLineParamValue(QStringLiteral("EMPTY"), QStringLiteral("default"), text), S_OK);
    EXPECT_EQ(text, QString());
    EXPECT_EQ(Automation->getCmdLineParamValue(QStringLiteral("missing"), QStringLiteral("default"), text), S_OK);
    EXPECT_EQ(text, QStringLiteral("default"));
}

TEST_F(AboutAndUpdateTest, CreatingTheConnectorTwiceKeepsOneAndMarksTheStatesStale)
{
    // Set to true first, so that the false expected below can only come from creating the
    // connector.
    App->ActionsUpdated = true;
    ASSERT_EQ(Automation->createMirelPellin(), S_OK);
    // A counted reference of the test's own: it keeps the first connector alive after the
    // application replaces it, so that its count can still be read.
    const ComPtr<IUnknown> first = App->CadastralConnector;
    ASSERT_TRUE(first);
    EXPECT_FALSE(App->ActionsUpdated);
    auto *connector = dynamic_cast<TMirelPellin *>(first.get());
    ASSERT_NE(connector, nullptr);
    EXPECT_EQ(connector->Application(), App.get());
    EXPECT_EQ(connector->EndSelectByRectangleMessage(),
              RegisterWindowMessage(QStringLiteral("MRPellin_EndSelectByRectangle")));
    // Taken while both the application and the test hold the connector; the plain pointer adds
    // nothing. Replacing it must lower the count by exactly one.
    const quint32 held = connector->RefCount();
    // Raised again because the first creation cleared it; the second must clear it on its own.
    App->ActionsUpdated = true;
    Automation->createMirelPellin();
    EXPECT_NE(App->CadastralConnector.get(), first.get());
    EXPECT_EQ(connector->RefCount(), held - 1); // the application let the first one go
    EXPECT_FALSE(App->ActionsUpdated);
    EXPECT_TRUE(App->AssignedPellinConnector());
    Automation->destroyMirelPellin();
    EXPECT_FALSE(App->AssignedPellinConnector());
}

} // namespace
