/*
 * Drives the small modal dialogs from inside their own event loop. A ModalScript is given its
 * callbacks before the blocking call is made; a callback reads the form's controls by name, edits
 * them and presses a button or key, which lets the call return. The test then checks the returned
 * bool and the text or flag it had passed by reference. Queued callbacks and dialog calls have to
 * match in number.
 */
#include "foundation/fGetString.h"
#include "foundation/fMemDlg.h"
#include "platform/uModalRunner.h"
#include "support/ModalScript.h"
#include "support/TestUi.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

TEST(SmallDialogs, GetStringByDialogReturnsTheEditedText)
{
    // Goes in as the initial text and comes back as the result, so the checks that follow build on
    // the value left by the step before.
    QString line = QStringLiteral("old");
    ModalScript script([](QDialog &form) {
        EXPECT_EQ(form.windowTitle(), QStringLiteral("New ViewPort"));
        EXPECT_EQ(text(form, "laText"), QStringLiteral("&Name"));
        EXPECT_EQ(text(form, "btOK"), QStringLiteral("OK"));
        EXPECT_EQ(text(form, "btCancel"), QStringLiteral("Cancel"));
        EXPECT_EQ(text(form, "eText"), QStringLiteral("old"));
        EXPECT_FALSE(isVisible(form, "btMore")); // no handler: no "..." button
        setText(form, "eText", "Roads");
        click(form, "btOK");
    });
    EXPECT_TRUE(GetStringByDialog(nullptr, QStringLiteral("New ViewPort"), QStringLiteral("&Name"),
                                  QStringLiteral("OK"), QStringLiteral("Cancel"), {}, line));
    EXPECT_EQ(line, QStringLiteral("Roads"));
    // A list of exactly one name also shows that no second form was opened.
    EXPECT_EQ(script.formsShown(), QStringList{QStringLiteral("GetStringF")});

    // Cancel, Escape and closing the window leave the text alone.
    script.form([](QDialog &form) {
        setText(form, "eText", "changed");
        click(form, "btCancel");
    });
    script.form([](QDialog &form) {
        setText(form, "eText", "changed");
        pressKey(form, "eText", Qt::Key_Escape);
    });
    // This callback presses nothing, so the dialog ends by being closed.
    script.form([](QDialog &form) { setText(form, "eText", "changed"); });
    // Three calls use up the three callbacks queued above.
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(GetStringByDialog(nullptr, QString(), QString(), QStringLiteral("OK"), QStringLiteral("Cancel"),
                                       {}, line));
    // All three callbacks typed "changed" first, so the old text shows that the edit is not copied
    // back on these ways out.
    EXPECT_EQ(line, QStringLiteral("Roads"));

    // Enter in the edit presses the default button OK.
    script.form([](QDialog &form) {
        setText(form, "eText", "entered");
        pressKey(form, "eText", Qt::Key_Return);
    });
    EXPECT_TRUE(GetStringByDialog(nullptr, QString(), QString(), QStringLiteral("OK"), QStringLiteral("Cancel"), {},
                                  line));
    EXPECT_EQ(line, QStringLiteral("entered"));
}

TEST(SmallDialogs, TheMoreButtonHandsTheTextToItsHandler)
{
    QString line = QStringLiteral("/data");
    QString seen;
    // Gets the text by reference: what it leaves in t is written back to the edit.
    auto more = [&seen](QString &t) {
        seen = t;
        t += QStringLiteral("/maps");
    };
    ModalScript script([](QDialog &form) {
        EXPECT_TRUE(isVisible(form, "btMore"));
        EXPECT_EQ(text(form, "btMore"), QStringLiteral("..."));
        // Replaces "/data" before the button is pressed, so that seen tells the current edit text
        // from the text the dialog was opened with.
        setText(form, "eText", "/home");
        click(form, "btMore");
        EXPECT_EQ(text(form, "eText"), QStringLiteral("/home/maps"));
        click(form, "btOK");
    });
    EXPECT_TRUE(GetStringByDialog(nullptr, QStringLiteral("Folder"), QStringLiteral("Folder"), QStringLiteral("OK"),
                                  QStringLiteral("Cancel"), more, line));
    EXPECT_EQ(seen, QStringLiteral("/home"));
    EXPECT_EQ(line, QStringLiteral("/home/maps"));
}

TEST(SmallDialogs, GetStringByDialogExValidatesAndPlaces)
{
    QWidget owner;
    owner.setGeometry(100, 100, 600, 400);
    QString line;
    QStringList asked;
    // Runs on OK with the edited text; false keeps the dialog open. Here it refuses "" with a
    // message and then accepts "Rivers".
    auto validate = [&asked](const QString &t) {
        asked << t;
        if (t.isEmpty()) {
            MessageDlg(QStringLiteral("Enter a caption."), TMsgDlgType::mtError, mbOK);
            return false;
        }
        return true;
    };
    ModalScript script([](QDialog &form) {
        EXPECT_EQ(form.pos(), QPoint(30, 40));
        click(form, "btOK"); // refused: the handler explains, the dialog stays
        EXPECT_TRUE(form.isVisible());
        setText(form, "eText", "Rivers");
        click(form, "btOK");
    });
    EXPECT_TRUE(GetStringByDialogEx(&owner, QStringLiteral("Caption"), QStringLiteral("Caption"), QStringLiteral("OK"),
                                    QStringLiteral("Cancel"), {}, validate, line, 30, 40));
    EXPECT_EQ(line, QStringLiteral("Rivers"));
    EXPECT_EQ(asked, (QStringList{QString(), QStringLiteral("Rivers")}));
    // An assertion, because at(0) below needs the entry to exist.
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_EQ(script.messages().at(0).Text, QStringLiteral("Enter a caption."));

    // Left -1 keeps the form where the system puts it: centred on its owner.
    script.form([&owner](QDialog &form) {
        // Qt sets WA_Moved once a widget is moved explicitly, so a clear flag means that no
        // position was forced on the form.
        EXPECT_FALSE(form.testAttribute(Qt::WA_Moved));
        EXPECT_EQ(form.parentWidget(), &owner);
        EXPECT_EQ(form.frameGeometry().center(), owner.frameGeometry().center());
        click(form, "btCancel");
    });
    // With a left of -1 the top of 40 has no effect either, as the centre check above shows.
    EXPECT_FALSE(GetStringByDialogEx(&owner, QString(), QString(), QStringLiteral("OK"), QStringLiteral("Cancel"), {},
                                     validate, line, -1, 40));
    EXPECT_EQ(line, QStringLiteral("Rivers"));
}

TEST(SmallDialogs, ShowRememberDialog)
{
    bool checked = false;
    ModalScript script([](QDialog &form) {
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Warning"));
        EXPECT_EQ(text(form, "laText"), QStringLiteral("Clear the cache?"));
        EXPECT_EQ(text(form, "cbCheck"), QStringLiteral("Do not ask again"));
        EXPECT_FALSE(isChecked(form, "cbCheck"));
        // Cancel is the default, so a bare Enter declines the question.
        EXPECT_TRUE(findControl<QPushButton>(form, "btCancel")->isDefault());
        EXPECT_FALSE(findControl<QPushButton>(form, "btOK")->isDefault());
        EXPECT_TRUE(findControl<QLabel>(form, "laText")->wordWrap());
        EXPECT_FALSE(findControl<QLabel>(form, "imIcon")->pixmap().isNull());
        check(form, "cbCheck");
        click(form, "btOK");
    });
    // Passes the same variable each time, so the answer of one call is the starting state of the
    // next.
    const auto ask = [&checked] {
        return ShowRememberDialog(nullptr, QStringLiteral("Yes"), QStringLiteral("No"), QStringLiteral("Warning"),
                                  QStringLiteral("Clear the cache?"), QStringLiteral("Do not ask again"), checked);
    };
    EXPECT_TRUE(ask());
    EXPECT_TRUE(checked);
    EXPECT_EQ(script.formsShown(), QStringList{QStringLiteral("MemDlgF")});

    // Cancel leaves the remembered answer as it was, whatever the box shows.
    script.form([](QDialog &form) {
        // The box opens ticked because the first call left checked at true.
        EXPECT_TRUE(isChecked(form, "cbCheck"));
        check(form, "cbCheck", false);
        click(form, "btCancel");
    });
    EXPECT_FALSE(ask());
    EXPECT_TRUE(checked);

    // Enter presses the default button, Cancel.
    script.form([](QDialog &form) { pressKey(form, "cbCheck", Qt::Key_Return); });
    EXPECT_FALSE(ask());
}
