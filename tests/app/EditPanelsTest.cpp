// The snap, line-creation and edit-parameter panels: the records they build and read, their checks, the
// property container's "EditSettings" and the commands that tell the kernel.
#include "RunningAppFixture.h"

#include "outside/uMREventIntf.h"
#include "platform/uSysUtils.h"

#include "foundation/uDockObjects.h"

#include <QCheckBox>
#include <QDockWidget>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QtEndian>
#include <cmath>

namespace {

// The tests act on the running form's own controls and read the outcome from the byte records App
// builds, the property container, the message list, or Runs, the count of commands that reached
// the kernel. A check on Runs matters wherever a save may be refused, because the panel looks the
// same whether or not the kernel was told.
class EditPanelsTest : public RunningAppTest {
protected:
    TMainF &Form() { return *Main; }

    void SetUp() override
    {
        RunningAppTest::SetUp();
        // Tests look these names up in Runs, where a name with no entry reads as 0. That is why a
        // refused save can be checked with a plain comparison to 0.
        CountCommands({QStringLiteral("saveSnapParams"), QStringLiteral("saveCreateLineParams"),
                       QStringLiteral("writeEditParams")});
    }

    // The records are little-endian byte arrays, so values are picked by byte offset. Reading them
    // this way depends neither on the host's byte order nor on the alignment of the buffer.
    static double D(const QByteArray &B, int Offset) { return qFromLittleEndian<double>(B.constData() + Offset); }
    static qint32 I(const QByteArray &B, int Offset) { return qFromLittleEndian<qint32>(B.constData() + Offset); }

    QByteArray Snap()
    {
        // Asking for the record is more than a read: it also updates App->SnapRadius and the
        // distance that Esc later puts back, both taken from the panel.
        const OleVariant v = App->SnapParams();
        // 8209 is 0x2011, the Automation type VT_ARRAY (0x2000) combined with VT_UI1 (0x11), an
        // array of bytes.
        EXPECT_EQ(v.VType(), 8209);
        return v.ToBytes();
    }

    // A record of Size bytes with the values at their offsets.
    static OleVariant Record(int Size, const QList<std::pair<int, qint32>> &Ints, double First = 0)
    {
        // Offsets that the caller does not list stay zero, so a test names just the fields it is
        // about.
        QByteArray bytes(Size, '\0');
        if (Size >= 8)
            qToLittleEndian(First, bytes.data());
        // A value that would run past the end is dropped, which lets the helper build truncated
        // records. With Size 32 an integer at 28 still fits (28 + 4 = 32), one at 32 does not.
        for (const auto &[offset, value] : Ints)
            if (offset + 4 <= Size)
                qToLittleEndian(value, bytes.data() + offset);
        return OleVariant::FromBytes(bytes);
    }

    // The value of the property container at a node, or NaN when the node or value is absent.
    double PropDouble(const QString &Node, const QString &Name)
    {
        const ComPtr<IPropCon> pc = App->PropertyContainer();
        qint32 key = 0;
        // With false a node that was never stored yields no key and the answer is NaN. The test
        // that stores an angle itself passes true here.
        if (pc->openKey(Node, false, key) != PC_OK)
            return std::nan("");
        bool exists = false;
        double value = std::nan("");
        // Existence is asked first so that an absent value stays NaN and cannot be mistaken for a
        // stored number.
        pc->valueExists(key, Name, exists);
        if (exists)
            pc->readDouble(key, Name, 0, value);
        // Each key that was opened has to be released; the early return above holds none.
        pc->releaseKey(key);
        return value;
    }
};

// The 36-byte record is a double at 0 followed by seven integers from 8 to 32. The integer at 24
// repeats the double, rounded.
TEST_F(EditPanelsTest, SnapRecordFromThePanel)
{
    // The default state.
    EXPECT_FALSE(isChecked(Form(), "cbSnap"));
    for (const char *name : {"rbSnap2", "rbSnap4", "cbSnap01", "cbSnap02", "cbSnap03", "cbSnap04", "cbSnap05",
                             "cbSnap13", "cbSnap14"})
        EXPECT_TRUE(isChecked(Form(), name)) << name;
    EXPECT_EQ(text(Form(), "eSnap"), QStringLiteral("3"));

    setText(Form(), "eSnap", QStringLiteral("-2"));
    QByteArray r = Snap();
    ASSERT_EQ(r.size(), 36);
    // The sign is dropped and the distance doubled: "-2" becomes 2 * 2 = 4.0.
    EXPECT_EQ(D(r, 0), 4.0);
    EXPECT_EQ(App->SnapRadius, 4.0);
    // The five checked target boxes together give 0x1F. Bits do not follow the numbers in the box
    // names: cbSnap05, the line bodies, is 0x04, as the client record in RecordsFromClients shows.
    EXPECT_EQ(I(r, 8), 0x01 | 0x02 | 0x04 | 0x08 | 0x10);
    EXPECT_EQ(I(r, 12), 3);
    EXPECT_EQ(I(r, 16), 3);
    EXPECT_EQ(I(r, 20), 1 | 2 | 4);
    EXPECT_EQ(I(r, 24), 4);
    EXPECT_EQ(I(r, 28), 0);
    EXPECT_EQ(I(r, 32), 0);
    // Halves go to the even neighbour.
    setText(Form(), "eSnap", QStringLiteral("1.25"));
    // 1.25 doubled is 2.5, which goes to 2 and not to 3.
    EXPECT_EQ(I(Snap(), 24), 2);
    setText(Form(), "eSnap", QStringLiteral("abc"));
    r = Snap();
    // Text that is no number counts as a distance of 3, giving 6.0. The 1.25 entered just before
    // is not reused.
    EXPECT_EQ(D(r, 0), 6.0);
    EXPECT_EQ(I(r, 24), 6);
}

TEST_F(EditPanelsTest, BadNumbersNeverReachTheKernel)
{
    App->MessageList->Clear();
    setText(Form(), "eSnap", QStringLiteral("abc"));
    App->SaveSnapParams();
    EXPECT_EQ(Runs.value(QStringLiteral("saveSnapParams")), 0);
    ASSERT_GE(App->MessageList->Count(), 1);
    // Item 0 is read after each failed save and holds the latest message, so the index stays 0
    // further down although more messages have been added.
    const TMessageItem_ *item = App->MessageList->GetItem(0);
    EXPECT_EQ(item->Text, FormatMessage(Text(QStringLiteral("msBadNumberValue")), {QStringLiteral("\"abc\"")}));
    EXPECT_EQ(item->Caption, Text(QStringLiteral("txError")));
    // After a refusal the panel is visible and the bad text selected, ready to be typed over.
    EXPECT_EQ(Form().eSnap->selectedText(), QStringLiteral("abc"));
    EXPECT_FALSE(Form().tbSnap->isHidden());

    // The line-creation fields are checked in order; the first bad one is named.
    setText(Form(), "eLinP01", QStringLiteral("1"));
    setText(Form(), "eLinP02", QStringLiteral("x1"));
    setText(Form(), "eLinP03", QStringLiteral("y2"));
    App->SaveCreateLineParams();
    EXPECT_EQ(Runs.value(QStringLiteral("saveCreateLineParams")), 0);
    EXPECT_EQ(App->MessageList->GetItem(0)->Text,
              FormatMessage(Text(QStringLiteral("msBadNumberValue")), {QStringLiteral("\"x1\"")}));

    // A bad edit parameter opens its page.
    setText(Form(), "ed1", QStringLiteral("5"));
    setText(Form(), "ed2", QStringLiteral("zz"));
    // All fields are checked before anything is written: ed1 holds a valid 5, yet the bad ed2
    // keeps the length out of the container too, hence the NaN below.
    App->SaveEditParams();
    EXPECT_EQ(Runs.value(QStringLiteral("writeEditParams")), 0);
    EXPECT_EQ(Form().pcEditParams->currentWidget(), Form().tsLAngle);
    EXPECT_TRUE(std::isnan(PropDouble(QStringLiteral("EditSettings\\EditLine\\ConstLength"), QStringLiteral("Length"))));

    // Valid values run each command once.
    setText(Form(), "eSnap", QStringLiteral("2.5"));
    App->SaveSnapParams();
    setText(Form(), "eLinP02", QStringLiteral("2"));
    setText(Form(), "eLinP03", QStringLiteral("3"));
    App->SaveCreateLineParams();
    // Runs is not cleared in between, so a total of 1 also confirms that the refused saves added
    // nothing.
    EXPECT_EQ(Runs.value(QStringLiteral("saveSnapParams")), 1);
    EXPECT_EQ(Runs.value(QStringLiteral("saveCreateLineParams")), 1);
}

TEST_F(EditPanelsTest, PanelRulesBetweenCheckBoxes)
{
    Runs.clear();
    check(Form(), "cbSnap05", false);
    EXPECT_EQ(Runs.value(QStringLiteral("saveSnapParams")), 1);
    EXPECT_FALSE(isEnabled(Form(), "cbSnap06"));
    EXPECT_FALSE(isEnabled(Form(), "cbSnap12"));
    // A perpendicular target without line bodies is not sent.
    Form().cbSnap06->setChecked(true);
    EXPECT_EQ(I(Snap(), 8) & 0x20, 0);
    check(Form(), "cbSnap05", true);
    EXPECT_TRUE(isEnabled(Form(), "cbSnap06"));
    // cbSnap06 and cbSnap12 exclude each other: checking one clears the other, in both directions.
    check(Form(), "cbSnap12", true);
    EXPECT_FALSE(isChecked(Form(), "cbSnap06"));
    check(Form(), "cbSnap06", true);
    EXPECT_FALSE(isChecked(Form(), "cbSnap12"));
    EXPECT_EQ(I(Snap(), 8) & 0x20, 0x20);
    // Unchecking line bodies takes the two with it.
    check(Form(), "cbSnap05", false);
    EXPECT_FALSE(isChecked(Form(), "cbSnap06"));
    EXPECT_FALSE(isChecked(Form(), "cbSnap12"));

    // Saving line parameters is refused while a field is not a number, so the three fields are
    // made valid before the runs are counted.
    for (const char *name : {"eLinP01", "eLinP02", "eLinP03"})
        setText(Form(), name, QStringLiteral("1"));
    check(Form(), "cbLinP1", true);
    check(Form(), "cbLinP2", true);
    check(Form(), "cbLinP3", true);
    check(Form(), "cbLinP1", false);
    EXPECT_FALSE(isChecked(Form(), "cbLinP2"));
    EXPECT_FALSE(isChecked(Form(), "cbLinP3"));
    // Three checks and one uncheck make four saves. The clearing of cbLinP2 and cbLinP3 that
    // follows from unchecking cbLinP1 adds no further run.
    EXPECT_EQ(Runs.value(QStringLiteral("saveCreateLineParams")), 4);

    // Esc puts the kept snap distance back; Enter saves.
    setText(Form(), "eSnap", QStringLiteral("7"));
    // Building the record is what keeps the 7. The 9 typed next is never put into a record, so Esc
    // goes back to 7.
    App->SnapParams();
    setText(Form(), "eSnap", QStringLiteral("9"));
    pressKey(Form(), "eSnap", Qt::Key_Escape);
    EXPECT_EQ(text(Form(), "eSnap"), QStringLiteral("7.000"));
    // The check boxes above have already run this command, so the test compares with the count
    // just before Enter.
    const int saves = Runs.value(QStringLiteral("saveSnapParams"));
    pressKey(Form(), "eSnap", Qt::Key_Return);
    EXPECT_EQ(Runs.value(QStringLiteral("saveSnapParams")), saves + 1);
}

// Client records take the opposite path to Snap(): bytes go into the controls. Whatever a record
// holds, filling the panel must not run the save commands, or the kernel would be told of its
// clients' own changes again.
TEST_F(EditPanelsTest, RecordsFromClients)
{
    // A full snap record.
    App->ReadSnapParams(0, Record(36, {{8, 0x04 | 0x20 | 0x8000}, {12, 7}, {16, 5}, {20, 1}, {28, 1}, {32, 2}},
                                  2468.0));
    // The panel shows half the record's double: 2468 / 2 = 1234, with a thousands separator and
    // three decimals.
    EXPECT_EQ(text(Form(), "eSnap"), QStringLiteral("1,234.000"));
    EXPECT_EQ(App->SnapRadius, 2468.0);
    EXPECT_EQ(Form().seSnapCount->value(), 7);
    EXPECT_EQ(Form().seSnapDraw->value(), 5);
    EXPECT_TRUE(isChecked(Form(), "cbSnap"));
    EXPECT_TRUE(isChecked(Form(), "rbSnap1"));
    EXPECT_TRUE(isChecked(Form(), "cbSnap13"));
    EXPECT_FALSE(isChecked(Form(), "cbSnap14"));
    EXPECT_TRUE(isChecked(Form(), "cbSnap05"));
    EXPECT_TRUE(isChecked(Form(), "cbSnap06"));
    EXPECT_TRUE(isChecked(Form(), "cbSnap15"));
    EXPECT_FALSE(isChecked(Form(), "cbSnap01"));
    // The integer at 32 picks the coordinate mode button: 0 is rbSnap4, 1 is rbSnap3 and 2 is
    // rbSnap5.
    EXPECT_TRUE(isChecked(Form(), "rbSnap5"));
    // Perpendicular without line bodies is left unchecked.
    App->ReadSnapParams(0, Record(36, {{8, 0x20}, {12, 3}, {16, 3}, {32, 1}}, 2.0));
    EXPECT_FALSE(isChecked(Form(), "cbSnap06"));
    EXPECT_FALSE(isEnabled(Form(), "cbSnap06"));
    EXPECT_TRUE(isChecked(Form(), "rbSnap3"));
    // 32 bytes: coordinate mode 0.
    App->ReadSnapParams(0, Record(32, {{12, 3}, {16, 3}}, 2.0));
    EXPECT_TRUE(isChecked(Form(), "rbSnap4"));

    // Records that change nothing: too short, or not a byte array.
    App->ReadSnapParams(0, Record(36, {{12, 3}, {16, 3}, {32, 1}}, 2.0));
    const QByteArray before = Snap();
    App->ReadSnapParams(0, Record(20, {{12, 9}}, 50.0));
    App->ReadSnapParams(0, OleVariant::FromString(QStringLiteral("record")));
    App->ReadSnapParams(0, OleVariant::FromI4(1));
    EXPECT_EQ(Snap(), before);

    setText(Form(), "eLinP01", QStringLiteral("1"));
    const QByteArray lineBefore = App->CreateLineParams().ToBytes();
    // 30 bytes are too few for a line record, so its 99.0 must not reach eLinP01.
    App->ReadCreateLineParams(0, Record(30, {{24, 1}}, 99.0));
    App->ReadCreateLineParams(0, OleVariant::FromDouble(1));
    EXPECT_EQ(App->CreateLineParams().ToBytes(), lineBefore);

    // A line record round trip; a method out of range selects index 2.
    QByteArray line(36, '\0');
    qToLittleEndian(1234.5, line.data());
    qToLittleEndian(0.25, line.data() + 8);
    qToLittleEndian(3.0, line.data() + 16);
    qToLittleEndian(qint32(4), line.data() + 24);
    qToLittleEndian(qint32(5), line.data() + 28);
    qToLittleEndian(qint32(300), line.data() + 32);
    App->ReadCreateLineParams(0, OleVariant::FromBytes(line));
    EXPECT_EQ(text(Form(), "eLinP01"), QStringLiteral("1,234.500000"));
    EXPECT_TRUE(isChecked(Form(), "cbLinP1"));
    EXPECT_FALSE(isChecked(Form(), "cbLinP2"));
    EXPECT_TRUE(isChecked(Form(), "cbLinP3"));
    // The comparison is byte for byte, so the formatted text, with its separator, must parse back
    // to exactly the number it came from.
    EXPECT_EQ(App->CreateLineParams().ToBytes(), line);
    EXPECT_EQ(App->LineParams[0], 1234.5);
    qToLittleEndian(qint32(17), line.data() + 24);
    App->ReadCreateLineParams(0, OleVariant::FromBytes(line));
    EXPECT_EQ(Form().cbLinP04->currentIndex(), 2);
    // Reading does not announce anything to the kernel.
    EXPECT_EQ(Runs.value(QStringLiteral("saveCreateLineParams")), 0);
    EXPECT_EQ(Runs.value(QStringLiteral("saveSnapParams")), 0);
}

TEST_F(EditPanelsTest, EditParametersThroughThePropertyContainer)
{
    // Nothing stored: the defaults.
    App->ReadEditParams();
    EXPECT_EQ(text(Form(), "ed1"), QStringLiteral("1000"));
    EXPECT_EQ(text(Form(), "ed2"), QStringLiteral("0"));
    EXPECT_EQ(text(Form(), "ed3"), QStringLiteral("0"));
    for (const char *name : {"rb1", "rb3", "rb5", "rb7", "rbb1", "rbb4"})
        EXPECT_TRUE(isChecked(Form(), name)) << name;

    // A constant angle of pi shown in grads.
    App->Options->Common()->SetAngleUnit(2);
    const ComPtr<IPropCon> pc = App->PropertyContainer();
    qint32 key = 0;
    ASSERT_EQ(pc->openKey(QStringLiteral("EditSettings\\EditLine\\ConstAngle"), true, key), PC_OK);
    pc->writeDouble(key, QStringLiteral("Angle"), M_PI, {});
    // One integer, 37 here, carries several controls of the page; it comes back as ch4, ch5 and
    // ch12 checked with rb5 selected.
    pc->writeInteger(key, QStringLiteral("Set"), 1 | 4 | 0x20, {});
    pc->releaseKey(key);
    App->ReadEditParams();
    EXPECT_EQ(text(Form(), "ed2"), QStringLiteral("200.00"));
    EXPECT_TRUE(isChecked(Form(), "rbb3"));
    EXPECT_TRUE(isChecked(Form(), "ch4"));
    EXPECT_TRUE(isChecked(Form(), "ch5"));
    EXPECT_TRUE(isChecked(Form(), "rb5"));
    EXPECT_TRUE(isChecked(Form(), "ch12"));

    // The new-point angle goes by its own unit buttons, whatever the line angle's show.
    Runs.clear();
    // Switching the unit button leaves the text of ed2 alone, so its "200.00" is now read as
    // degrees and saved as 200 * pi / 180. In ed3, 100 grads by rbb6 are pi / 2.
    Form().rbb1->setChecked(true);
    Form().rbb6->setChecked(true);
    setText(Form(), "ed3", QStringLiteral("100"));
    setText(Form(), "ed1", QStringLiteral("25.5"));
    Form().ch2->setChecked(true);
    Form().rb1->setChecked(true);
    Form().ch5->setChecked(false);
    App->SaveEditParams();
    EXPECT_EQ(Runs.value(QStringLiteral("writeEditParams")), 1);
    EXPECT_DOUBLE_EQ(PropDouble(QStringLiteral("EditSettings\\NewPoints"), QStringLiteral("AnglePoint")), M_PI / 2);
    EXPECT_DOUBLE_EQ(PropDouble(QStringLiteral("EditSettings\\EditLine\\ConstAngle"), QStringLiteral("Angle")),
                     200 * M_PI / 180);
    EXPECT_EQ(PropDouble(QStringLiteral("EditSettings\\EditLine\\ConstLength"), QStringLiteral("Length")), 25.5);
    // Esc in ed3 converts the kept angle by rbb4 to rbb6.
    setText(Form(), "ed3", QStringLiteral("1"));
    pressKey(Form(), "ed3", Qt::Key_Escape);
    EXPECT_EQ(text(Form(), "ed3"), QStringLiteral("100.00"));

    // Saved, then read back: the panel as it was (units by the option).
    Form().ch2->setChecked(false);
    Form().ch1->setChecked(false);
    App->ReadEditParams();
    EXPECT_EQ(text(Form(), "ed1"), QStringLiteral("25.5"));
    EXPECT_TRUE(isChecked(Form(), "ch2"));
    EXPECT_TRUE(isChecked(Form(), "rb1"));
    EXPECT_FALSE(isChecked(Form(), "ch5"));
    EXPECT_EQ(text(Form(), "ed3"), QStringLiteral("100.00"));
    EXPECT_TRUE(isChecked(Form(), "rbb6"));

    // Kernel event 12 refills the panel.
    setText(Form(), "ed1", QStringLiteral("1"));
    App->KernelEvent(OleVariant::FromI4(12), OleVariant(), OleVariant(), OleVariant());
    EXPECT_EQ(text(Form(), "ed1"), QStringLiteral("25.5"));
}

TEST_F(EditPanelsTest, ContradictingSidesAreRefused)
{
    struct Case {
        std::vector<const char *> Checked;
        const char *Key;
    };
    // By default rb1, rb3, rb5 and rb7 are selected. Each row moves one button of its pair off
    // that default, which sets the sides of length and angle against each other, and names the
    // text expected in the second line of the message.
    const Case cases[] = {
        {{"ch2", "ch5", "rb1", "rb6"}, "msEDTPRPEditRL"},
        {{"ch2", "ch5", "rb2", "rb5"}, "msEDTPRPEditLR"},
        {{"ch3", "ch6", "rb3", "rb8"}, "msEDTPRPInsRL"},
        {{"ch3", "ch6", "rb4", "rb7"}, "msEDTPRPInsLR"},
    };
    for (const Case &c : cases) {
        App->ReadEditParams();
        // The node is deleted after the panel has been read, so the NaN below shows that the
        // refused save wrote nothing.
        App->PropertyContainer()->deleteKey(QStringLiteral("EditSettings"));
        for (const char *name : c.Checked)
            findControl<QAbstractButton>(Form(), QString::fromLatin1(name))->setChecked(true);
        Runs.clear();
        App->SaveEditParams();
        EXPECT_EQ(Runs.value(QStringLiteral("writeEditParams")), 0) << c.Key;
        EXPECT_EQ(App->MessageList->GetItem(0)->Text,
                  Text(QStringLiteral("msEDTPRPFailLenAng")) + QStringLiteral("\r\n")
                      + Text(QString::fromLatin1(c.Key)));
        EXPECT_TRUE(std::isnan(PropDouble(QStringLiteral("EditSettings\\EditLine\\ConstLength"),
                                          QStringLiteral("Length"))));
        // Qt ignores setChecked(false) on the selected button of an exclusive radio group. This
        // therefore clears the ch boxes; a leftover rb choice does no harm, as each row sets both
        // of its own buttons.
        for (const char *name : c.Checked)
            findControl<QAbstractButton>(Form(), QString::fromLatin1(name))->setChecked(false);
    }
}

TEST_F(EditPanelsTest, PanelCommandsToggleThePanels)
{
    qint32 result = -1;
    // The command toggles, so the test compares with the state found here and does not assume that
    // the panel starts hidden or shown.
    const bool before = App->DockManager->IsPanelShowing(Form().tbSnap);
    ASSERT_EQ(RecKernel->executeCommand(QStringLiteral("showSnapPanel"), 0, result), S_OK);
    EXPECT_NE(App->DockManager->IsPanelShowing(Form().tbSnap), before);
    for (const char *name : {"showLinParamsPanel", "showEditParamsPanel", "setAeroMirelByDialog"}) {
        qint32 state = 1;
        // S_OK shows that the kernel knows the command. The state it reports is not checked.
        EXPECT_EQ(RecKernel->commandEnabled(QString::fromLatin1(name), state), S_OK) << name;
    }
    ASSERT_NE(App->Actions()->FindAction(QStringLiteral("setAeroMirelByDialog")), nullptr);
}

} // namespace
