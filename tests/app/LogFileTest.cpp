/*
 * Exercises the log writer against real files in a temporary folder, from choosing the run's file
 * through to the bytes of the finished lines. The fixture hands one options object to the writer
 * by pointer, so a change to the options takes effect in writes that follow. A test sets the
 * options, has the writer choose its file, then writes and compares the return value with what is
 * on disk. The clock is pinned, which lets whole lines be compared byte for byte.
 */
#include "AppTestSupport.h"

#include "app/uLogFile.h"
#include "automation/uSystemOptions.h"
#include "platform/uClock.h"
#include "platform/uProgramInfo.h"

#include <QFile>
#include <QFileInfo>

namespace {
// A file that can't be opened yields a marker text, so a failed comparison tells a missing file
// from an empty one.
QByteArray ReadAll(const QString &FileName)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly)) return QByteArray("<missing>");
    return file.readAll();
}

class LogFile : public AppTest {
protected:
    TSystemOptions_ Options;
    // Holds the address of Options, so Options has to be declared first: members are built in
    // order and destroyed in reverse.
    TLogWriter Writer {&Options};
    QString FileName;

    void SetUp() override
    {
        AppTest::SetUp();
        SetTestClock(QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9)));
        // The running test's name becomes the file name, which keeps the tests from sharing a log.
        FileName = TestTempFolder() + QStringLiteral("/logs/")
            + QString::fromLatin1(testing::UnitTest::GetInstance()->current_test_info()->name())
            + QStringLiteral(".log");
        // The folder must exist beforehand, since a write into a missing folder is expected to
        // fail.
        QDir().mkpath(QFileInfo(FileName).path());
        QFile::remove(FileName);
    }
    void TearDown() override
    {
        ResetTestClock();
        AppTest::TearDown();
    }
};
} // namespace

TEST_F(LogFile, WritesTheStartLineOfTheApplication)
{
    Options.Common()->ApplyLogFileParameter(FileName);
    Writer.ChooseRunLogFile(FileName, QString());
    EXPECT_EQ(Writer.RunLogFile(), FileName);
    EXPECT_TRUE(Writer.WriteLog(64, 0, QStringLiteral("start application"), QStringLiteral("IMirel32"), -1, 0));
    AdvanceTestClock(61000);
    EXPECT_TRUE(
        Writer.WriteLog(16, 3, QStringLiteral("open project - error: gone"), QStringLiteral("IMirelKernel"), 0, 4));
    // After level, date, time, source and text come the fifth, second and sixth arguments, in that
    // order: the second call passes 3, 0 and 4 and ends in 0, 3, 4. The 61000 ms step moves
    // 07:08:09 to 07:09:10.
    EXPECT_EQ(ReadAll(FileName),
              QByteArray("64\t05.03.2024\t07:08:09\tIMirel32\tstart application\t-1\t0\t0\r\n"
                         "16\t05.03.2024\t07:09:10\tIMirelKernel\topen project - error: gone\t0"
                         "\t3\t4\r\n"));
}

TEST_F(LogFile, TheLevelMaskDecidesWhatIsWritten)
{
    Options.Common()->SetCreateLogFile(true);
    Options.Common()->SetAutoPlaceLogFile(false);
    Options.Common()->SetLogFilePath(FileName);
    Writer.ChooseRunLogFile(QString(), QString());
    ASSERT_EQ(Writer.RunLogFile(), FileName);
    struct TCase {
        qint32 Mask;
        qint32 Level;
        bool Written;
    };
    // A line is written when its level shares a bit with the mask, or when the level is 0. Level
    // 48 (32 + 16) passes mask 16 because 48 & 16 is 16, while 64 & 48 is 0 and is refused.
    const TCase cases[] = {
        {48, 64, false}, {48, 16, true},  {48, 48, true},  {48, 32, true}, {48, 0, true},
        {16, 48, true},  {16, 64, false}, {112, 64, true}, {0, 16, false}, {0, 0, true},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "mask " << c.Mask << " level " << c.Level);
        Options.Common()->SetLogFileEvents(c.Mask);
        // Removing the file first makes its existence afterwards depend on this case alone.
        QFile::remove(FileName);
        EXPECT_EQ(Writer.WriteLog(c.Level, 0, QStringLiteral("text"), QStringLiteral("source"), 0, 0), c.Written);
        EXPECT_EQ(QFileInfo::exists(FileName), c.Written);
    }
    // Switching the option off stops the writing at once.
    Options.Common()->SetCreateLogFile(false);
    // Level 0 passes even mask 0, so the refusal can come only from the option, which is consulted
    // at the write without choosing the file again.
    EXPECT_FALSE(Writer.WriteLog(0, 0, QStringLiteral("text"), QStringLiteral("source"), 0, 0));
}

TEST_F(LogFile, NoOptionAndNoParameterWritesNothing)
{
    Writer.ChooseRunLogFile(QString(), QString());
    EXPECT_TRUE(Writer.RunLogFile().isEmpty());
    EXPECT_FALSE(Writer.WriteLog(16, 0, QStringLiteral("text"), QStringLiteral("source"), 0, 0));
    TLogWriter withoutOptions;
    withoutOptions.SetRunLogFile(FileName);
    // The path is usable and level 0 isn't masked, so having no options object is what stops this
    // write.
    EXPECT_FALSE(withoutOptions.WriteLog(0, 0, QStringLiteral("text"), QStringLiteral("source"), 0, 0));
    EXPECT_FALSE(QFileInfo::exists(FileName));
}

TEST_F(LogFile, FieldsCannotForgeLines)
{
    Options.Common()->ApplyLogFileParameter(FileName);
    Writer.ChooseRunLogFile(FileName, QString());
    EXPECT_TRUE(Writer.WriteLog(64, 0, QStringLiteral("one\r\n16\t01.01.2000\tline"), QStringLiteral("src\tX"), 0, 0));
    const QByteArray content = ReadAll(FileName);
    // One line feed and seven tabs mean a single record of eight fields. CR, LF and tab each turn
    // into one space, hence the two spaces after "one".
    EXPECT_EQ(content.count('\n'), 1);
    EXPECT_EQ(content.count('\t'), 7);
    EXPECT_TRUE(content.contains("src X\tone  16 01.01.2000 line\t0"));
}

// Every letter of a text comes back from the file, also those no single-byte code page holds (a path of a user's
// folder in Czech and Japanese).
TEST_F(LogFile, TextIsWrittenInUtf8)
{
    Options.Common()->ApplyLogFileParameter(FileName);
    Writer.ChooseRunLogFile(FileName, QString());
    const QString texts[] = {
        QStringLiteral("Příliš žluťoučký kůň"),
        QStringLiteral("open project /home/u/Složka 東京/plán.xml"),
        QStringLiteral("Ελληνικά и кириллица"),
    };
    for (const QString &text : texts)
        EXPECT_TRUE(Writer.WriteLog(64, 0, text, QStringLiteral("IMirel32 – ") + text.left(3), 0, 0));
    const QByteArray bytes = ReadAll(FileName);
    // None of the texts contains a question mark, so one in the file would be a replacement for a
    // letter lost in conversion.
    EXPECT_FALSE(bytes.contains('?'));
    const QStringList lines = QString::fromUtf8(bytes).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const QStringList fields = lines.at(i).split(QLatin1Char('\t'));
        ASSERT_EQ(fields.size(), 8) << i;
        EXPECT_EQ(fields.at(3), QStringLiteral("IMirel32 – ") + texts[i].left(3));
        EXPECT_EQ(fields.at(4), texts[i]);
    }
}

TEST_F(LogFile, AFileThatCannotBeWrittenLosesTheLineQuietly)
{
    // This folder is never created, so opening the file fails and the caller learns of it only
    // through the false result.
    Options.Common()->ApplyLogFileParameter(TestTempFolder() + QStringLiteral("/no/such/folder/x.log"));
    Writer.ChooseRunLogFile(Options.Common()->LogFilePath(), QString());
    EXPECT_FALSE(Writer.WriteLog(16, 0, QStringLiteral("text"), QStringLiteral("source"), 0, 0));
}

TEST_F(LogFile, ChoosingTheRunsLogFile)
{
    // The parameter: logging on, the existing file emptied, and the next start without it logs to the same file.
    QFile old(FileName);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old line\r\n");
    old.close();
    Writer.ChooseRunLogFile(FileName, QString());
    EXPECT_FALSE(QFileInfo::exists(FileName));
    EXPECT_TRUE(Options.Common()->CreateLogFile());
    // 112 is 64 + 32 + 16, so each non-zero level used in these tests gets through.
    EXPECT_EQ(Options.Common()->LogFileEvents(), 112);

    // A second writer on the same options plays the next start: it gets no parameter, so the path
    // must come from what the first one stored.
    TLogWriter next(&Options);
    next.ChooseRunLogFile(QString(), QString());
    EXPECT_EQ(next.RunLogFile(), FileName);

    // The two names understood at every start.
    Options.Common()->SetLogFilePath(QStringLiteral("_USERDATA"));
    next.ChooseRunLogFile(QString(), QString());
    EXPECT_EQ(next.RunLogFile(), TSystemOptions_::UserDataFolder() + QStringLiteral("/Mirel.Log"));
    next.ChooseRunLogFile(QStringLiteral("_exeName"), QString());
    EXPECT_EQ(next.RunLogFile(), ProgramLogFileName());
    // The option now holds the resolved path, not the name that was passed in.
    EXPECT_EQ(Options.Common()->LogFilePath(), ProgramLogFileName());
    EXPECT_EQ(QFileInfo(ProgramLogFileName()).path(), QFileInfo(ProgramFileName()).path());

    // Placed automatically: beside the program.
    Options.Common()->SetAutoPlaceLogFile(true);
    next.ChooseRunLogFile(QString(), QString());
    EXPECT_EQ(next.RunLogFile(), ProgramLogFileName());
}

TEST_F(LogFile, AnExistingFileIsKeptUnlessAskedToClear)
{
    Options.Common()->SetCreateLogFile(true);
    Options.Common()->SetAutoPlaceLogFile(false);
    Options.Common()->SetLogFilePath(FileName);
    Options.Common()->SetClearLogFile(false);
    QFile old(FileName);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old line\r\n");
    old.close();
    Writer.ChooseRunLogFile(QString(), QString());
    EXPECT_TRUE(QFileInfo::exists(FileName));
    // The second argument asks for clearing for this run and wins over the option set to false
    // above; left empty, it lets the option decide.
    Writer.ChooseRunLogFile(QString(), QStringLiteral("1"));
    EXPECT_FALSE(QFileInfo::exists(FileName));
}
