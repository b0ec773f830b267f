// The WMS server dialog against a server on 127.0.0.1: the capabilities are read on a thread while the dialog goes
// on answering (a busy bar shows it), Cancel ends the wait at once, the addresses read are offered again.
#include "datatree/fAddWMS.h"
#include "outside/uMRWms.h"
#include "platform/uRegistry.h"
#include "support/DataFixtures.h"
#include "support/LocalWmsServer.h"
#include "support/ModalScript.h"
#include "support/TestUi.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCompleter>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

namespace {

class WMSDialogTest : public testing::Test {
protected:
    void SetUp() override
    {
        TRegistry reg;
        reg.DeleteKey(QStringLiteral("\\") + QString::fromLatin1(WMSHistoryKey));
    }
};

} // namespace

TEST_F(WMSDialogTest, ASilentServerLeavesTheDialogAnsweringAndCancelEndsTheReadAtOnce)
{
    TLocalWmsServer server;
    ASSERT_NE(server.Port(), 0);
    server.SetMode(TWmsServe::Silent, TWmsServe::Normal);
    const THttpTimeout timeout(120); // far longer than the test: only Cancel ends the read
    ModalScript script;
    TAddWMSF form(nullptr, nullptr, nullptr);
    form.SetCaptions();
    form.eAddress->setText(server.Address());
    TPostedProbe probe;
    bool busyShown = false, readingSeen = false, typed = false;
    // While the read waits: an event posted meanwhile is handled, typing reaches the dialog, then Cancel.
    QTimer::singleShot(0, &form, [&] {
        QCoreApplication::postEvent(&probe, new QEvent(QEvent::User));
    });
    QTimer::singleShot(0, &form, [&] {
        waitUntil([&] { return !server.LastQuery(QStringLiteral("GetCapabilities")).isEmpty(); });
        readingSeen = form.Reading();
        busyShown = form.pbReading->isVisibleTo(&form);
        form.eUser->setText(QStringLiteral("typed meanwhile"));
        typed = form.eUser->text() == QLatin1String("typed meanwhile");
        form.btCancel->click();
    });
    EXPECT_FALSE(form.btConnectClick());
    EXPECT_TRUE(probe.Handled) << "the GUI thread went on answering";
    EXPECT_TRUE(readingSeen);
    EXPECT_TRUE(busyShown);
    EXPECT_TRUE(typed);
    EXPECT_FALSE(form.Reading());
    EXPECT_FALSE(form.pbReading->isVisibleTo(&form));
    EXPECT_EQ(form.tvLayers->topLevelItemCount(), 0);
    EXPECT_TRUE(script.messages().isEmpty()) << "a cancelled read is no failure";
    EXPECT_EQ(form.result(), mrCancel);
    EXPECT_TRUE(form.History().isEmpty());
}

TEST_F(WMSDialogTest, TheServerReadIsListedAndItsAddressOfferedNextTime)
{
    TLocalWmsServer server;
    ASSERT_NE(server.Port(), 0);
    ModalScript script;
    const QString other = QStringLiteral("http://127.0.0.1:%1/other?").arg(server.Port());
    {
        TAddWMSF form(nullptr, nullptr, nullptr);
        form.LoadHistory();
        EXPECT_TRUE(form.History().isEmpty());
        for (const QString &address : {other, server.Address()}) {
            form.eAddress->setText(address);
            EXPECT_TRUE(form.btConnectClick());
        }
        EXPECT_FALSE(form.Reading());
        ASSERT_EQ(form.tvLayers->topLevelItemCount(), 1);
        EXPECT_EQ(form.tvLayers->topLevelItem(0)->text(0), QStringLiteral("Base map"));
        EXPECT_EQ(form.laServer->text(), QStringLiteral("Local test maps"));
    }
    // Each address once, the last read first; a damaged count reads what is there.
    TAddWMSF again(nullptr, nullptr, nullptr);
    again.LoadHistory();
    EXPECT_EQ(again.History(), (QStringList{server.Address(), other}));
    ASSERT_NE(again.eAddress->completer(), nullptr);
    EXPECT_EQ(again.eAddress->completer()->model()->rowCount(), 2);
    EXPECT_TRUE(again.eAddress->text().isEmpty()) << "nothing is filled in unasked";
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(QString::fromLatin1(WMSHistoryKey), false));
        reg.WriteInteger(QStringLiteral("Count"), 999999);
    }
    TAddWMSF damaged(nullptr, nullptr, nullptr);
    damaged.LoadHistory();
    EXPECT_EQ(damaged.History(), (QStringList{server.Address(), other}));
}
