/*
 * Tests how modal forms, message boxes and file or colour dialogs run when a script stands in for
 * the user. A ModalScript is set up first with steps and answers; the code under test then calls
 * ShowModal, MessageBox, MessageDlg or the Execute functions as usual, and the test checks both
 * the result and what the script recorded. The handler in force is set through SetModalHandler, so
 * a test that replaces it puts the former one back. The last test takes the handler away to reach
 * the program's own boxes inside a client's call.
 */
#include "platform/uModalRunner.h"
#include "platform/uClientCall.h"
#include "support/ModalScript.h"
#include "support/TestUi.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {
// A small form in the shape every dialog of the system has: a named edit and OK/Cancel; OK refuses an empty name.
class TNameF : public QDialog {
public:
    TNameF()
    {
        // The object names are a contract with the scripts: formsShown() reports the form's name,
        // and setText and click are given the names of the edit and the buttons.
        setObjectName(QStringLiteral("NameF"));
        eName = new QLineEdit(this);
        eName->setObjectName(QStringLiteral("eName"));
        btOK = new QPushButton(QStringLiteral("OK"), this);
        btOK->setObjectName(QStringLiteral("btOK"));
        btCancel = new QPushButton(QStringLiteral("Cancel"), this);
        btCancel->setObjectName(QStringLiteral("btCancel"));
        auto *l = new QVBoxLayout(this);
        l->addWidget(eName);
        l->addWidget(btOK);
        l->addWidget(btCancel);
        connect(btOK, &QPushButton::clicked, this, [this] { btOKClick(); });
        connect(btCancel, &QPushButton::clicked, this, [this] { SetModalResult(this, mrCancel); });
    }
    QLineEdit *eName;
    QPushButton *btOK, *btCancel;

private:
    void btOKClick()
    {
        // A name of blanks alone is refused too, but the trimming serves this check only: EditName
        // hands back the text as typed.
        if (eName->text().trimmed().isEmpty()) {
            Beep();
            MessageDlg(QStringLiteral("Enter a name."), TMsgDlgType::mtError, mbOK);
            eName->setFocus();
            // Returning without a modal result keeps the form open, so the name can be corrected
            // and OK clicked again.
            return;
        }
        SetModalResult(this, mrOk);
    }
};

// The form works on a copy of the text. The caller's string is assigned after mrOk and at no other
// point, so any other outcome returns false and leaves it as it was.
bool EditName(QString &name)
{
    TNameF form;
    form.eName->setText(name);
    if (ShowModal(&form) != mrOk)
        return false;
    name = form.eName->text();
    return true;
}
} // namespace

TEST(ModalRunner, ScriptDrivesAFormLikeAUser)
{
    QString name = QStringLiteral("old");
    // The steps run later, while ShowModal is showing the form inside EditName.
    ModalScript script([](QDialog &form) {
        setText(form, "eName", "");
        click(form, "btOK"); // refused: message box, form stays open
        EXPECT_TRUE(form.isVisible());
        setText(form, "eName", "Roads");
        click(form, "btOK");
    });
    EXPECT_TRUE(EditName(name));
    EXPECT_EQ(name, QStringLiteral("Roads"));
    // ASSERT and not EXPECT, because at(0) below needs the entry to exist.
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_EQ(script.messages().at(0).Text, QStringLiteral("Enter a name."));
    // The icon is recorded as a number whichever call made the box: mtError gives 16 here,
    // MB_ICONWARNING gives 48 in a later test.
    EXPECT_EQ(script.messages().at(0).Icon, 16);
    EXPECT_EQ(script.messages().at(0).Buttons, int(mbOK));
    EXPECT_EQ(script.beeps(), 1);
    EXPECT_EQ(script.formsShown(), QStringList{QStringLiteral("NameF")});
}

TEST(ModalRunner, CancelAndAnUnclosedFormLeaveTheModelAlone)
{
    QString name = QStringLiteral("old");
    ModalScript script;
    // One scripted form for each of the two EditName calls below. The second clicks no button, so
    // ShowModal must come back by itself with something other than mrOk.
    script.form([](QDialog &form) {
        setText(form, "eName", "changed");
        click(form, "btCancel");
    });
    script.form([](QDialog &form) { setText(form, "eName", "changed"); }); // the user closes the window
    EXPECT_FALSE(EditName(name));
    EXPECT_FALSE(EditName(name));
    EXPECT_EQ(name, QStringLiteral("old"));
}

TEST(ModalRunner, MessageBoxesAreAnsweredAndRecorded)
{
    ModalScript script;
    // One answer for three boxes: the first box takes it, the other two fall back to their default
    // buttons.
    script.answer(mrNo);
    EXPECT_EQ(MessageBox(nullptr, QStringLiteral("Save?"), QStringLiteral("Warning"),
                         MB_YESNOCANCEL | MB_ICONWARNING | MB_DEFBUTTON2),
              IDNO);
    // Without a queued answer the default button answers.
    EXPECT_EQ(MessageBox(nullptr, QStringLiteral("Go on?"), QString(), MB_YESNO | MB_DEFBUTTON2), IDNO);
    EXPECT_EQ(MessageDlg(QStringLiteral("Done."), TMsgDlgType::mtInformation, mbOK), mrOk);
    ASSERT_EQ(script.messages().size(), 3);
    const TMessageCall &first = script.messages().at(0);
    EXPECT_EQ(first.Title, QStringLiteral("Warning"));
    EXPECT_EQ(first.Icon, 48);
    EXPECT_EQ(first.Buttons, int(mbYesNoCancel));
    // The second of Yes, No and Cancel is No, so MB_DEFBUTTON2 is recorded as mrNo.
    EXPECT_EQ(first.DefaultButton, mrNo);
    EXPECT_EQ(first.Answer, mrNo);
    // MessageDlg was given no title, so the box takes one from its type.
    EXPECT_EQ(script.messages().at(2).Title, QStringLiteral("Information"));
}

TEST(ModalRunner, FileAndColourDialogsTakeQueuedAnswers)
{
    ModalScript script;
    // File answers are used in the order they were queued: the open dialog gets the path, the save
    // dialog the cancel.
    script.file(QStringLiteral("/tmp/a.xml")).cancelFile().color(clRed);
    TFileDialogCall open;
    open.Filter = QStringLiteral("Projects|*.xml");
    EXPECT_TRUE(ExecuteFileDialog(open));
    EXPECT_EQ(open.FileName, QStringLiteral("/tmp/a.xml"));
    TFileDialogCall save;
    save.Kind = TFileDialogCall::Save;
    EXPECT_FALSE(ExecuteFileDialog(save));
    TColorDialogCall colour;
    EXPECT_TRUE(ExecuteColorDialog(colour));
    EXPECT_EQ(colour.Color, clRed);
    EXPECT_FALSE(ExecuteColorDialog(colour)); // nothing queued: cancelled
    // The cancelled dialog is recorded as well.
    EXPECT_EQ(script.fileDialogs().size(), 2);
}

TEST(ModalRunner, AnAnswerThatIsNoButtonOfTheBoxIsReported)
{
    // Installs the handler directly, so that the answer that does not fit can be read from
    // Unexpected().
    TScriptedModalHandler handler;
    IModalHandler *previous = SetModalHandler(&handler);
    handler.AddAnswer(mrYes);
    MessageDlg(QStringLiteral("Only OK here"), TMsgDlgType::mtWarning, mbOK);
    // The former handler must be back before this one goes out of scope, or the program would keep
    // a pointer to a destroyed object.
    SetModalHandler(previous);
    EXPECT_EQ(handler.Unexpected().size(), 1);
}

TEST(ModalRunner, FileDialogFiltersShowEachMaskOnce)
{
    // Filter holds pairs of name and masks parted by "|", with several masks parted by ";". Shown
    // is one entry for each pair, its masks in parentheses and parted by blanks, with *.* turned
    // into *. For "Rasters (*.tif;*.tiff)" the masks in the name give way to the converted list,
    // so they appear once.
    const struct {
        const char *Filter;
        QStringList Shown;
    } cases[] = {
        {"Projects|*.xml|All files|*.*", {QStringLiteral("Projects (*.xml)"), QStringLiteral("All files (*)")}},
        // A name that shows its masks already (as the language texts often do) keeps them once.
        {"XML files (*.xml)|*.xml|All files (*.*)|*.*", {QStringLiteral("XML files (*.xml)"), QStringLiteral("All files (*)")}},
        {"Rasters (*.tif;*.tiff)|*.tif;*.tiff", {QStringLiteral("Rasters (*.tif *.tiff)")}},
        // Parentheses without masks are part of the name.
        {"Drawings (DXF)|*.dxf", {QStringLiteral("Drawings (DXF) (*.dxf)")}},
        {"*.xml|*.xml", {QStringLiteral("*.xml (*.xml)")}},
        {"", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(QtFileDialogFilters(QString::fromLatin1(c.Filter)), c.Shown) << c.Filter;
}

// During a client's call the program's own message boxes are not shown (nobody may be there to close them): each
// answers its default button at once, the question's as the box states it. Outside the call they are shown again.
TEST(ModalRunner, DuringAClientsCallTheRealBoxesAnswerTheirDefaultAtOnce)
{
    // The handler found here is kept and put back further down, before the ModalScript is created.
    IModalHandler *test = SetModalHandler(nullptr); // the program's own boxes
    struct Case {
        const char *Name;
        quint32 Flags;
        int Answer;
    };
    const Case cases[] = {
        {"yes, no: the second button", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, IDNO},
        {"yes, no, cancel: the first button", MB_YESNOCANCEL | MB_ICONWARNING, IDYES},
        {"an error: OK", MB_OK | MB_ICONERROR, IDOK},
    };
    {
        // Two scopes at once: InClientCall() is checked while both hold and again after both have
        // ended.
        const TClientCallScope call;
        const TClientCallScope nested;
        for (const Case &c : cases) {
            SCOPED_TRACE(c.Name);
            EXPECT_TRUE(InClientCall());
            EXPECT_EQ(MessageBox(nullptr, QStringLiteral("Asked of nobody"), QString(), c.Flags), c.Answer);
        }
    }
    EXPECT_FALSE(InClientCall());
    SetModalHandler(test);
    // A test's handler still sees every box, in a client's call too.
    ModalScript script;
    script.answer(mrYes);
    {
        // The default button would be No. The Yes that comes back shows that the script answered
        // and not the rule for a client's call.
        const TClientCallScope call;
        EXPECT_EQ(MessageBox(nullptr, QStringLiteral("Asked of the script"), QString(), MB_YESNO | MB_DEFBUTTON2),
                  IDYES);
    }
    EXPECT_EQ(script.messages().size(), 1);
}
