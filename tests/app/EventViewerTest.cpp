/*
 * Checks the event log viewer from the log file to the rows on screen. A test writes a log with
 * TLogWriter or by hand, sets up a ModalScript and then opens the viewer, whose call blocks until
 * the script has dealt with the form; the script therefore has to exist first, and its results are
 * compared after the call returns. The filter lives in the registry under EventViewerKey and
 * carries over from one viewer to the next. Its value names are crossed: EventType holds the
 * categories and EventCategory the types.
 */
#include "AppTestSupport.h"

#include "app/fLogFile.h"
#include "app/fLogFileOptions.h"
#include "app/uLogFile.h"
#include "outside/uMRCoClasses.h"
#include "outside/uMRLanguageIntf.h"
#include "platform/uClock.h"
#include "platform/uCodePage.h"
#include "platform/uProgramInfo.h"
#include "support/ModalScript.h"
#include "support/TestUi.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QTableView>

namespace {
// The rows of the viewer's list: caption, date, time, source, text, category text.
QStringList Rows(TLogFileF &Form)
{
    // The rows come from the model attached to the view, so they are the filtered list in the
    // order shown, with cells joined by "|" to compare a row as one string.
    QStringList rows;
    QAbstractItemModel *model = Form.lvLog->model();
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < model->columnCount(); ++c)
            cells << model->data(model->index(r, c)).toString();
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

QStringList Levels(TLogFileF &Form)
{
    // The numeric level sits under Qt::UserRole in the first column. Reading it there keeps the
    // filter tests independent of captions and language.
    QStringList levels;
    QAbstractItemModel *model = Form.lvLog->model();
    for (int r = 0; r < model->rowCount(); ++r)
        levels << model->data(model->index(r, 0), Qt::UserRole).toString();
    return levels;
}

class EventViewer : public AppTest {
protected:
    QString FileName;

    void SetUp() override
    {
        AppTest::SetUp();
        FileName = TestTempFolder() + QStringLiteral("/viewer.log");
        // A leftover file would add its lines to the count, so each test starts without one.
        QFile::remove(FileName);
    }

    // Lines as the writer writes them, one per level or category given.
    void WriteLines(const QList<std::pair<qint32, qint32>> &LevelsAndCategories)
    {
        TSystemOptions_ options;
        options.Common()->ApplyLogFileParameter(FileName);
        TLogWriter writer(&options);
        writer.SetRunLogFile(FileName);
        // A fixed clock makes the date and time cells predictable. It moves on by 1000 ms per
        // line, so line n is stamped 10:00:0n and newest first has one possible order.
        SetTestClock(QDateTime(QDate(2024, 3, 5), QTime(10, 0, 0)));
        int n = 0;
        for (const auto &[level, category] : LevelsAndCategories) {
            ASSERT_TRUE(
                writer.WriteLog(level, 7, QStringLiteral("text %1").arg(n++), QStringLiteral("IMirel32"), category, 8));
            AdvanceTestClock(1000);
        }
        ResetTestClock();
    }

    static void WriteFilter(qint32 EventType, qint32 EventCategory)
    {
        WriteValues(HKEY_CURRENT_USER, EventViewerKey, [&](TRegistry &reg) {
            reg.WriteInteger(QStringLiteral("EventType"), EventType);
            reg.WriteInteger(QStringLiteral("EventCategory"), EventCategory);
        });
    }
};
} // namespace

TEST_F(EventViewer, ShowsTheWritersLinesNewestFirst)
{
    // The levels 64, 48, 16 and 0 appear as Information, Warning, Error and Unknown. The
    // categories -1, 0, 1 and 2 appear as Unknown, Call Method, Create Object and Destroy Object.
    WriteLines({{64, -1}, {48, 0}, {16, 1}, {0, 2}});
    QStringList rows;
    QString count;
    ModalScript script([&](QDialog &form) {
        auto &viewer = dynamic_cast<TLogFileF &>(form);
        rows = Rows(viewer);
        count = viewer.sBarPanel->text();
    });
    // No language manager is passed, so the English texts above are the viewer's own. 255 and 7
    // are the category and type masks to start with, and closing the viewer stores them.
    ShowEventLog(nullptr, FileName, nullptr, EventViewerKey, 255, 7);
    EXPECT_EQ(rows,
              QStringList({
                  "Unknown|05.03.2024|10:00:03|IMirel32|text 3|Destroy Object",
                  "Error|05.03.2024|10:00:02|IMirel32|text 2|Create Object",
                  "Warning|05.03.2024|10:00:01|IMirel32|text 1|Call Method",
                  "Information|05.03.2024|10:00:00|IMirel32|text 0|Unknown",
              }));
    EXPECT_EQ(count, QStringLiteral("Count: 4"));
    // The filter is stored when the viewer closes: EventType holds the category mask, EventCategory the type mask.
    TRegistry reg(true);
    ASSERT_TRUE(reg.OpenKeyReadOnly(EventViewerKey));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("EventType")), 255);
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("EventCategory")), 7);
}

TEST_F(EventViewer, TextsComeFromTheLanguageManager)
{
    ComPtr<IMRLanguageManager> lm = CoMRLanguageManager::Create();
    // At least one language file must load, or the comparisons with getText would prove nothing.
    ASSERT_GE(lm->addFromFolder(ProgramFolder() + QStringLiteral("/languages"), QStringLiteral("*.en")), 1);
    WriteLines({{16, 6}});
    ModalScript script([&](QDialog &form) {
        auto &viewer = dynamic_cast<TLogFileF &>(form);
        EXPECT_EQ(viewer.windowTitle(), lm->getText(QStringLiteral("caEventLogViewerCaption")));
        EXPECT_EQ(viewer.lvLog->model()->headerData(4, Qt::Horizontal).toString(),
                  lm->getText(QStringLiteral("caELVHeaderDecription")));
        EXPECT_EQ(viewer.acFilter->text(), lm->getText(QStringLiteral("miELVFilterLogFile")));
        EXPECT_EQ(Rows(viewer),
                  QStringList {lm->getText(QStringLiteral("caELVErrorEvent")) + "|05.03.2024|10:00:00|IMirel32|text 0|"
                               + lm->getText(QStringLiteral("caELVOnEvent"))});
        EXPECT_TRUE(viewer.sBarPanel->text().startsWith(lm->getText(QStringLiteral("txItemsCount"))));
        EXPECT_TRUE(viewer.sBarPanel->text().endsWith(QLatin1String(" 1")));
        // The label and the number are joined by a single colon, also when the text comes from the
        // language manager.
        EXPECT_FALSE(viewer.sBarPanel->text().contains(QLatin1String("::")));
    });
    ShowEventLog(nullptr, FileName, lm.get(), EventViewerKey, 127, 7);
}

TEST_F(EventViewer, TheStoredFilterHidesWhatItsMasksExclude)
{
    // Levels 64, 48, 16 and 32; then level-0 lines of categories 0, 1, 6 and -1.
    WriteLines({{64, 0}, {48, 0}, {16, 0}, {32, 0}, {0, 0}, {0, 1}, {0, 6}, {0, -1}});
    struct TCase {
        qint32 EventType; // the category mask
        qint32 EventCategory; // the stored type mask
        QStringList Levels; // newest first
    };
    // The type mask acts on levels 16, 48 and 64; levels 0 and 32 are listed even with mask 0. It
    // is no plain bit test on the level: 48 contains bit 16, yet that row hides level 16. The
    // category mask acts on level-0 lines alone: with 0x40 | 0x80 the lines of category 0 and
    // levels 16 to 64 remain.
    const TCase cases[] = {
        {0xFF, 112, {"0", "0", "0", "0", "32", "16", "48", "64"}},
        {0xFF, 80, {"0", "0", "0", "0", "32", "16", "64"}},
        {0xFF, 48, {"0", "0", "0", "0", "32", "48"}},
        {0xFF, 16, {"0", "0", "0", "0", "32", "16"}},
        {0xFF, 0, {"0", "0", "0", "0", "32"}},
        {0x01, 7, {"0", "32", "16", "48", "64"}}, // only call-method lines of level 0
        {0x40 | 0x80, 7, {"0", "0", "32", "16", "48", "64"}}, // unknown (-1) and event
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "EventType " << c.EventType << " EventCategory " << c.EventCategory);
        WriteFilter(c.EventType, c.EventCategory);
        QStringList levels;
        ModalScript script([&](QDialog &form) { levels = Levels(dynamic_cast<TLogFileF &>(form)); });
        // The stored pair takes precedence over the 127 and 7 passed here, otherwise each case
        // would give the same list.
        ShowEventLog(nullptr, FileName, nullptr, EventViewerKey, 127, 7);
        EXPECT_EQ(levels, c.Levels);
    }
}

TEST_F(EventViewer, TheFilterDialogChangesWhatIsShown)
{
    WriteLines({{64, 0}, {48, 0}, {16, 0}, {0, 3}});
    QStringList before, after;
    ModalScript script;
    // Two forms are scripted in the order they open. The filter dialog comes up inside trigger(),
    // which returns once that dialog has closed, so the second Levels call sees the new filter.
    script.form([&](QDialog &form) {
        auto &viewer = dynamic_cast<TLogFileF &>(form);
        before = Levels(viewer);
        viewer.acFilter->trigger();
        after = Levels(viewer);
        viewer.acExit->trigger();
    });
    script.form([](QDialog &form) {
        EXPECT_TRUE(isChecked(form, "cbInformation"));
        EXPECT_TRUE(isChecked(form, "cbInitObject"));
        // The starting category mask 127 lacks 0x80, the event bit.
        EXPECT_FALSE(isChecked(form, "cbEvent"));
        check(form, "cbInformation", false);
        check(form, "cbInitObject", false);
        click(form, "btOK");
    });
    ShowEventLog(nullptr, FileName, nullptr, EventViewerKey, 127, 7);
    EXPECT_EQ(before, QStringList({"0", "16", "48", "64"}));
    // Level 64 goes with cbInformation. The level-0 line has category 3, whose bit is 0x08, and
    // goes with cbInitObject.
    EXPECT_EQ(after, QStringList({"16", "48"}));
    TRegistry reg(true);
    ASSERT_TRUE(reg.OpenKeyReadOnly(EventViewerKey));
    // 127 without 0x08 is 119, and the type mask 7 without Information (1) is 6.
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("EventType")), 127 & ~0x08);
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("EventCategory")), 6);
}

TEST_F(EventViewer, TheFilterDialogReadsEveryBoxBackOnlyOnOK)
{
    // 5 is Information (1) plus Error (4); 0x81 is call method (0x01) plus event (0x80).
    qint32 types = 5;
    qint32 categories = 0x81;
    {
        ModalScript script([](QDialog &form) {
            EXPECT_TRUE(isChecked(form, "cbInformation"));
            EXPECT_FALSE(isChecked(form, "cbWarning"));
            EXPECT_TRUE(isChecked(form, "cbError"));
            EXPECT_TRUE(isChecked(form, "cbCallMethod"));
            EXPECT_TRUE(isChecked(form, "cbEvent"));
            EXPECT_FALSE(isChecked(form, "cbOther"));
            check(form, "cbWarning");
            click(form, "btCancel");
        });
        EXPECT_FALSE(EditEventLogFilterByDialog(nullptr, types, categories, nullptr));
        // cbWarning was checked before Cancel and would have made this 7.
        EXPECT_EQ(types, 5);
    }
    // The order is that of the mask bits, so boxes[bit] belongs to 1 << bit. For the last two the
    // bit is not the category number: cbOther (0x40) stands for -1 and cbEvent (0x80) for category
    // 6.
    const char *const boxes[] = {"cbCallMethod",    "cbCreateObject",  "cbDestroyObject", "cbInitObject",
                                 "cbSetProperties", "cbGetProperties", "cbOther",         "cbEvent"};
    for (int bit = 0; bit < 8; ++bit) {
        SCOPED_TRACE(boxes[bit]);
        qint32 t = 0, c = 0;
        ModalScript script([&](QDialog &form) {
            check(form, boxes[bit]);
            check(form, "cbWarning");
            click(form, "btOK");
        });
        EXPECT_TRUE(EditEventLogFilterByDialog(nullptr, t, c, nullptr));
        // Warning is the type bit 2. It is checked in each pass, which shows that types and
        // categories come back separately.
        EXPECT_EQ(t, 2);
        EXPECT_EQ(c, 1 << bit);
    }
}

// The viewer shows the writer's UTF-8 lines letter for letter, and a line of a file an earlier release wrote in the
// code page as that code page gives it.
TEST_F(EventViewer, ShowsUtf8LinesAndLinesInTheCodePage)
{
    {
        // The inner block ends the writer's life before the test opens the same file to append to
        // it.
        TSystemOptions_ options;
        options.Common()->ApplyLogFileParameter(FileName);
        TLogWriter writer(&options);
        writer.SetRunLogFile(FileName);
        SetTestClock(QDateTime(QDate(2024, 3, 5), QTime(10, 0, 0)));
        ASSERT_TRUE(writer.WriteLog(64, 0, QStringLiteral("/data/Složka 東京/řeky.shp"), QStringLiteral("IMirel32"),
                                    0, 0));
        ResetTestClock();
    }
    QFile file(FileName);
    ASSERT_TRUE(file.open(QIODevice::Append));
    // The line has the writer's layout of tab-separated fields ending in CR LF. In code page 1250
    // the letter ř is the byte 0xF8, which cannot occur in UTF-8, so this line can be told from
    // the one before it.
    file.write(QByteArray("48\t05.03.2024\t10:00:01\tIMirel32\t") + ToCodePage(QStringLiteral("Příliš"), 1250)
               + QByteArray("\t0\t0\t0\r\n"));
    file.close();
    QStringList rows;
    ModalScript script([&](QDialog &form) { rows = Rows(dynamic_cast<TLogFileF &>(form)); });
    ShowEventLog(nullptr, FileName, nullptr, EventViewerKey, 255, 7);
    EXPECT_EQ(rows, QStringList({
                        QStringLiteral("Warning|05.03.2024|10:00:01|IMirel32|Příliš|Call Method"),
                        QStringLiteral("Information|05.03.2024|10:00:00|IMirel32|/data/Složka 東京/řeky.shp|Call Method"),
                    }));
}

TEST_F(EventViewer, LinesOfOtherWritersAreShownWhole)
{
    QFile file(FileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The first line is well formed but has an empty text, the second has no fields, the third is
    // blank and the last has a level that is no number.
    file.write("64\t05.03.2024\t10:00:00\tIMirel32\t\t0\t0\t0\r\n"
               "a line that is no log line\r\n"
               "\r\n"
               "x\t05.03.2024\t10:00:00\tsrc\ttext\t0\t0\t0\r\n");
    file.close();
    QStringList rows;
    ModalScript script([&](QDialog &form) { rows = Rows(dynamic_cast<TLogFileF &>(form)); });
    // With both masks 0 the Information line is hidden, while the two lines that cannot be parsed
    // are listed all the same. Their whole content goes into the text cell, with tabs turned into
    // spaces, and the blank line gives no row.
    ShowEventLog(nullptr, FileName, nullptr, EventViewerKey, 0, 0);
    EXPECT_EQ(rows,
              QStringList({
                  "Unknown||||x 05.03.2024 10:00:00 src text 0 0 0|Unknown",
                  "Unknown||||a line that is no log line|Unknown",
              }));
    // With every type shown, the empty text of the first line shows as unknown.
    WriteFilter(0xFF, 7);
    ModalScript again([&](QDialog &form) { rows = Rows(dynamic_cast<TLogFileF &>(form)); });
    ShowEventLog(nullptr, FileName, nullptr, EventViewerKey, 0, 0);
    // Stops the test before at(2) would go past the end of a shorter list.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows.at(2), QStringLiteral("Information|05.03.2024|10:00:00|IMirel32|Unknown|Call Method"));
}

TEST_F(EventViewer, AMissingFileLeavesTheListAsItWas)
{
    const QString missing = TestTempFolder() + QStringLiteral("/none.log");
    WriteLines({{16, 0}});
    // -1 is no possible count, so it would reveal that the script never ran.
    int shownAtFirst = -1;
    int shownAfter = -1;
    ModalScript script([&](QDialog &form) {
        auto &viewer = dynamic_cast<TLogFileF &>(form);
        shownAtFirst = viewer.ShownCount();
        EXPECT_EQ(viewer.sBarPanel->text(), QStringLiteral("Count: 0"));
        EXPECT_TRUE(viewer.LoadLogFile(FileName));
        // A failed load returns false and keeps the one row loaded just before.
        EXPECT_FALSE(viewer.LoadLogFile(missing));
        shownAfter = viewer.ShownCount();
    });
    ShowEventLog(nullptr, missing, nullptr, EventViewerKey, 127, 7);
    EXPECT_EQ(shownAtFirst, 0);
    EXPECT_EQ(shownAfter, 1);
}

TEST_F(EventViewer, TheOpenActionLoadsTheChosenFile)
{
    WriteLines({{16, 0}, {48, 0}});
    int shown = -1;
    ModalScript script([&](QDialog &form) {
        auto &viewer = dynamic_cast<TLogFileF &>(form);
        // The viewer opens on a file that does not exist, so the two rows counted later can come
        // from the chosen file alone.
        EXPECT_EQ(viewer.ShownCount(), 0);
        viewer.acOpen->trigger();
        shown = viewer.ShownCount();
    });
    // The answer to the file dialog must be queued before the viewer runs, because acOpen asks for
    // it from within the form's script.
    script.file(FileName);
    ShowEventLog(nullptr, TestTempFolder() + QStringLiteral("/none.log"), nullptr, EventViewerKey, 127, 7);
    EXPECT_EQ(shown, 2);
    ASSERT_EQ(script.fileDialogs().size(), 1);
    EXPECT_TRUE(script.fileDialogs().at(0).FileMustExist);
}

TEST_F(EventViewer, TheApplicationsViewerAsksForAFileWhenTheRunHasNone)
{
    ComPtr<IMRLanguageManager> lm = CoMRLanguageManager::Create();
    lm->addFromFolder(ProgramFolder() + QStringLiteral("/languages"), QStringLiteral("*.en"));
    {
        ModalScript script;
        script.cancelFile();
        // An empty file name makes the viewer ask for one. Cancelling ends the call with no form
        // shown.
        ShowEventViewer(nullptr, QString(), lm.get());
        ASSERT_EQ(script.fileDialogs().size(), 1);
        EXPECT_EQ(script.fileDialogs().at(0).Filter, lm->getText(QStringLiteral("ffAnyFile")));
        EXPECT_TRUE(script.formsShown().isEmpty());
    }
    WriteLines({{16, 0}});
    int shown = -1;
    // The first script has gone out of scope, so this one starts with no file dialogs recorded,
    // and the empty list below means that a given name is opened without asking.
    ModalScript script([&](QDialog &form) { shown = dynamic_cast<TLogFileF &>(form).ShownCount(); });
    ShowEventViewer(nullptr, FileName, lm.get());
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(script.fileDialogs().isEmpty());
}
