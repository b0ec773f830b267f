// The log files of the event viewer: any bytes as a log file, read by the viewer as it reads the run's log or a file
// the user opens. Every line of the file is listed (newest first), a line the writer did not make as an unknown event
// shown whole, and with every type and category let through every line is shown. The same bytes also make the
// source and text of lines the log's writer writes: the viewer reads those back to the fields that were written.
#include "app/fLogFile.h"
#include "app/uLogFile.h"
#include "fuzz/uFuzzTarget.h"
#include "platform/uCodePage.h"

#include <QAbstractItemModel>
#include <QFile>
#include <QTableView>

namespace eventlog_fuzz {

TLogFileF *Viewer = nullptr;

void Setup()
{
    Viewer = new TLogFileF(nullptr);
    Viewer->TypeMask = 7;
    Viewer->CategoryMask = 0xFF;
}

void Teardown()
{
    delete std::exchange(Viewer, nullptr);
}

// The lines of the file as the viewer counts them: ended by LF, a CR before it dropped, empty ones skipped.
qsizetype LineCount(const QByteArray &Bytes)
{
    qsizetype count = 0;
    for (QByteArray line : Bytes.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        count += !line.isEmpty();
    }
    return count;
}

// The field as the writer writes it (one line, in UTF-8) and the viewer reads it back.
QString Written(QString Text)
{
    for (QChar &c : Text)
        if (c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            c = QLatin1Char(' ');
    return QString::fromUtf8(Text.toUtf8());
}

void Run(const QByteArray &Input)
{
    if (Input.size() > 1 << 20)
        return;
    const QString path = WriteFuzzFile(QStringLiteral("Mirel.Log"), Input);
    FUZZ_CHECK(Viewer->LoadLogFile(path));
    FUZZ_CHECK(Viewer->LineCount() == LineCount(Input));
    FUZZ_CHECK(Viewer->ShownCount() == Viewer->LineCount());
    const QAbstractItemModel *model = Viewer->lvLog->model();
    FUZZ_CHECK(model->rowCount() == Viewer->ShownCount());
    for (int row = 0; row < model->rowCount() && row < 64; ++row)
        for (int column = 0; column < model->columnCount(); ++column) {
            FUZZ_CHECK(model->data(model->index(row, column), Qt::DisplayRole).isValid());
            model->data(model->index(row, column), Qt::DecorationRole);
        }

    // Lines the writer makes from the bytes: two events, the second with the fields swapped.
    const QString text = FromCodePage(Input.left(4096));
    const QString source = text.left(text.size() / 2), message = text.mid(text.size() / 2);
    const qint32 levels[] = {0, 16, 32, 48, 64};
    const qint32 level = levels[Input.isEmpty() ? 0 : quint8(Input[0]) % 5];
    const qint32 category = Input.size() < 2 ? -1 : qint32(quint8(Input[1])) - 1;
    const QDateTime when(QDate(2024, 2, 29), QTime(23, 59, 58));
    QByteArray log;
    for (const auto &[s, t] : {std::pair{source, message}, std::pair{message, source}})
        log += FormatLogLine(level, when, when, s, t, category, 7, -7).toUtf8() + QByteArrayLiteral("\r\n");
    QFile::remove(path);
    FUZZ_CHECK(Viewer->LoadLogFile(WriteFuzzFile(QStringLiteral("Mirel.Log"), log)));
    FUZZ_CHECK(Viewer->LineCount() == 2 && Viewer->ShownCount() == 2);
    for (int row = 0; row < 2; ++row) {
        const TItemEx *item = Viewer->ShownItem(row);
        // Newest first: the second line written is the first row.
        const QString wantSource = Written(row == 0 ? message : source), wantText = Written(row == 0 ? source : message);
        FUZZ_CHECK(item && item->Level == level && item->Category == category);
        FUZZ_CHECK(item->Texts.size() == 5 && item->Texts[0] == QStringLiteral("29.02.2024")
                   && item->Texts[1] == QStringLiteral("23:59:58"));
        FUZZ_CHECK(item->Texts[2] == wantSource);
        FUZZ_CHECK(wantText.isEmpty() || item->Texts[3] == wantText);
    }
}

} // namespace eventlog_fuzz

extern const TFuzzTarget FuzzEventLog{"eventlog", eventlog_fuzz::Setup, eventlog_fuzz::Run, eventlog_fuzz::Teardown};
