// The WFS server dialog driven by its controls: the history of addresses and the user name in the registry store,
// OK refused without an address, Cancel writing nothing, the password never stored.
#include "datatree/fAddWFS.h"
#include "outside/uMRCoClasses.h"
#include "platform/uProgramInfo.h"
#include "platform/uRegistry.h"
#include "support/ModalScript.h"
#include "support/TestUi.h"

#include <gtest/gtest.h>

#include <QComboBox>

namespace {

// Loads the English texts once, at the first call. The static pointer keeps the manager alive for
// the rest of the run, so the raw pointer the tests take with get() stays valid while a dialog is
// open.
ComPtr<IMRLanguageManager> Lang()
{
    static ComPtr<IMRLanguageManager> lm = [] {
        ComPtr<IMRLanguageManager> m = CoMRLanguageManager::Create();
        m->addFromFolder(ProgramFolder() + QStringLiteral("/languages"), QStringLiteral("*.en"));
        return m;
    }();
    return lm;
}

// Confirm and Offered each open the dialog once and end it with OK or Cancel. The registry key is
// all that passes from one opening to the next, so a test reads as a sequence of confirmed and
// cancelled dialogs.
class WFSDialogTest : public testing::Test {
protected:
    // Removes the history key so that no test sees the addresses or user of another.
    // DamagedHistoryGivesWhatIsReadable also calls it by hand between its cases.
    void SetUp() override
    {
        TRegistry reg;
        reg.DeleteKey(QStringLiteral("\\") + QString::fromLatin1(WFSHistoryKey));
    }

    // Confirms the dialog with an address (and a user and password when given); answers the result.
    bool Confirm(const QString &Url, const QString &User = QString(), const QString &Password = QStringLiteral("pw"))
    {
        QString url, user, password;
        // The script has to exist before the dialog opens, since GetWFSParamsByDialog returns only
        // once the form has closed.
        ModalScript script([&](QDialog &form) {
            setText(form, QStringLiteral("cbUrl"), Url);
            // With no User given the field is left as the dialog filled it, so a user stored
            // earlier is confirmed again rather than cleared.
            if (!User.isEmpty())
                setText(form, QStringLiteral("eUserID"), User);
            setText(form, QStringLiteral("ePassword"), Password);
            click(form, QStringLiteral("btOK"));
        });
        return GetWFSParamsByDialog(nullptr, Lang().get(), url, user, password);
    }

    // The addresses offered and the user shown at the next opening.
    QStringList Offered(QString *UserShown = nullptr, const QString &UserIn = QString())
    {
        QStringList items;
        QString url, user = UserIn, password;
        ModalScript script([&](QDialog &form) {
            auto *cb = findControl<QComboBox>(form, QStringLiteral("cbUrl"));
            for (int i = 0; i < cb->count(); ++i)
                items << cb->itemText(i);
            // Checked at each opening: addresses in the list must not put one into the edit field.
            EXPECT_TRUE(cb->currentText().isEmpty());
            if (UserShown)
                *UserShown = text(form, QStringLiteral("eUserID"));
            // Leaving by Cancel keeps the look free of side effects, so Offered can be called
            // repeatedly without changing the history.
            click(form, QStringLiteral("btCancel"));
        });
        EXPECT_FALSE(GetWFSParamsByDialog(nullptr, Lang().get(), url, user, password));
        return items;
    }

    // Gives each value under the history key as "name=value", for example "User=petr". A key that
    // does not exist gives an empty list, which is the state SetUp leaves.
    static QStringList StoredValues()
    {
        TRegistry reg(true);
        if (!reg.OpenKeyReadOnly(QString::fromLatin1(WFSHistoryKey)))
            return {};
        QStringList out;
        // The type is asked first because integers and strings have separate read calls; an
        // integer is turned into decimal text.
        for (const QString &name : reg.GetValueNames())
            out << name + QLatin1Char('=') +
                       (reg.GetDataType(name) == TRegDataType::rdInteger ? QString::number(reg.ReadInteger(name))
                                                                        : reg.ReadString(name));
        return out;
    }
};

} // namespace

TEST_F(WFSDialogTest, CaptionsAndTextsHandedBackOnlyOnOK)
{
    QString url = QStringLiteral("in-url"), user = QStringLiteral("anna"), password = QStringLiteral("in-pw");
    {
        ModalScript script([](QDialog &form) {
            EXPECT_EQ(form.windowTitle(), Lang()->getText(QStringLiteral("caWFSParams")));
            EXPECT_EQ(text(form, QStringLiteral("laWFS")), Lang()->getText(QStringLiteral("caWFSParamsServer")));
            EXPECT_EQ(text(form, QStringLiteral("laPassword")), Lang()->getText(QStringLiteral("caWFSParamPassword")));
            // The incoming address and password are not shown; the caller's user is.
            EXPECT_EQ(text(form, QStringLiteral("cbUrl")), QString());
            EXPECT_EQ(text(form, QStringLiteral("ePassword")), QString());
            EXPECT_EQ(text(form, QStringLiteral("eUserID")), QStringLiteral("anna"));
            // An address is typed before Cancel, so the unchanged url below shows that Cancel
            // dropped it, not that there was nothing to hand back.
            setText(form, QStringLiteral("cbUrl"), QStringLiteral("https://a.example.org/wfs"));
            click(form, QStringLiteral("btCancel"));
        });
        EXPECT_FALSE(GetWFSParamsByDialog(nullptr, Lang().get(), url, user, password));
    }
    EXPECT_EQ(url, QStringLiteral("in-url"));
    EXPECT_EQ(password, QStringLiteral("in-pw"));
    EXPECT_TRUE(StoredValues().isEmpty()) << "Cancel writes nothing";
    {
        // The url passed in still holds "in-url", yet the first OK is refused: what counts is the
        // text in the field, not the caller's value.
        ModalScript script([](QDialog &form) {
            click(form, QStringLiteral("btOK")); // no address: the form stays open
            EXPECT_TRUE(form.isVisible());
            setText(form, QStringLiteral("cbUrl"), QStringLiteral("https://a.example.org/wfs"));
            setText(form, QStringLiteral("eUserID"), QStringLiteral("petr"));
            setText(form, QStringLiteral("ePassword"), QStringLiteral("secret-pw"));
            click(form, QStringLiteral("btOK"));
        });
        EXPECT_TRUE(GetWFSParamsByDialog(nullptr, Lang().get(), url, user, password));
        // The refused OK must not raise a message box either.
        EXPECT_TRUE(script.messages().isEmpty());
    }
    EXPECT_EQ(url, QStringLiteral("https://a.example.org/wfs"));
    EXPECT_EQ(user, QStringLiteral("petr"));
    EXPECT_EQ(password, QStringLiteral("secret-pw"));
    const QStringList stored = StoredValues();
    // filter matches substrings, so the password would be found under whatever value name it was
    // written, or inside a longer text.
    EXPECT_EQ(stored.filter(QStringLiteral("secret-pw")), QStringList()) << stored.join(QLatin1Char(';')).toStdString();
    EXPECT_TRUE(stored.contains(QStringLiteral("User=petr")));
}

TEST_F(WFSDialogTest, HistoryKeepsNewestFirstWithoutCaseDuplicates)
{
    ASSERT_TRUE(Confirm(QStringLiteral("https://a.example.org")));
    ASSERT_TRUE(Confirm(QStringLiteral("https://b.example.org")));
    EXPECT_EQ(Offered(), QStringList({QStringLiteral("https://b.example.org"), QStringLiteral("https://a.example.org")}));
    // Confirmed again: first, the older copy gone.
    ASSERT_TRUE(Confirm(QStringLiteral("https://a.example.org")));
    EXPECT_EQ(Offered(), QStringList({QStringLiteral("https://a.example.org"), QStringLiteral("https://b.example.org")}));
    // Differing only in case: one address, the newer kept.
    ASSERT_TRUE(Confirm(QStringLiteral("HTTPS://B.example.org")));
    EXPECT_EQ(Offered(), QStringList({QStringLiteral("HTTPS://B.example.org"), QStringLiteral("https://a.example.org")}));
}

TEST_F(WFSDialogTest, StoredUserFillsOnlyAnEmptyUser)
{
    ASSERT_TRUE(Confirm(QStringLiteral("https://a.example.org"), QStringLiteral("stored")));
    QString shown;
    Offered(&shown);
    EXPECT_EQ(shown, QStringLiteral("stored"));
    // The stored user is still in the registry here, because Offered cancels; the caller's name
    // wins over it.
    Offered(&shown, QStringLiteral("caller"));
    EXPECT_EQ(shown, QStringLiteral("caller"));
}

TEST_F(WFSDialogTest, DamagedHistoryGivesWhatIsReadable)
{
    // Write puts raw values into the opened key, past the dialog; Expected is the list the dialog
    // must then offer.
    struct Case {
        const char *Name;
        std::function<void(TRegistry &)> Write;
        QStringList Expected;
    };
    const std::vector<Case> cases = {
        {"count of another type",
         [](TRegistry &r) {
             // A count stored as text counts as none, so "x" is not offered although its own value
             // is readable.
             r.WriteString(QStringLiteral("Count"), QStringLiteral("2"));
             r.WriteString(QStringLiteral("WFSServer0"), QStringLiteral("x"));
         },
         {}},
        {"absurd count",
         [](TRegistry &r) {
             // Only the two addresses present may come back, whatever the count claims.
             r.WriteInteger(QStringLiteral("Count"), 2000000000);
             r.WriteString(QStringLiteral("WFSServer0"), QStringLiteral("x"));
             r.WriteString(QStringLiteral("WFSServer1"), QStringLiteral("y"));
         },
         {QStringLiteral("x"), QStringLiteral("y")}},
        {"negative count", [](TRegistry &r) { r.WriteInteger(QStringLiteral("Count"), -5); }, {}},
        {"address and user of another type",
         [](TRegistry &r) {
             r.WriteInteger(QStringLiteral("Count"), 2);
             // An unreadable entry is skipped without ending the list: index 0 is dropped and "y"
             // at index 1 is still offered.
             r.WriteInteger(QStringLiteral("WFSServer0"), 7);
             r.WriteString(QStringLiteral("WFSServer1"), QStringLiteral("y"));
             r.WriteInteger(QStringLiteral("User"), 3);
         },
         {QStringLiteral("y")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        // The framework runs SetUp once per test, not per case; without this call the "WFSServer1"
        // of one case would remain for the next.
        SetUp();
        {
            TRegistry reg;
            // SetUp has just deleted the key, so it is created here. The enclosing block ends reg
            // before the dialog reads the values.
            ASSERT_TRUE(reg.OpenKey(QString::fromLatin1(WFSHistoryKey), true));
            c.Write(reg);
        }
        QString shown;
        EXPECT_EQ(Offered(&shown), c.Expected);
        // Holds in each case: the first three store no user, and the last stores an integer, which
        // must not appear as "3".
        EXPECT_EQ(shown, QString());
    }
}
