#include "fuzz/uFuzzTarget.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstring>

void FuzzFail(const char *What, const char *File, int Line)
{
    throw TFuzzFailure{std::string(File) + ":" + std::to_string(Line) + ": " + What};
}

int TFuzzModalHandler::Message(TMessageCall &Call)
{
    // A user who declines: "OK" to a notice, "No" to a question (neither saves nor reopens), never "Retry" (a
    // reader that asks again would ask for ever).
    for (const auto &[button, result] : {std::pair{int(mbOK), int(mrOk)}, std::pair{int(mbNo), int(mrNo)},
                                         std::pair{int(mbCancel), int(mrCancel)}, std::pair{int(mbYes), int(mrYes)},
                                         std::pair{int(mbIgnore), int(mrIgnore)}, std::pair{int(mbAbort), int(mrAbort)},
                                         std::pair{int(mbClose), int(mrClose)}})
        if (Call.Buttons & button)
            return Call.Answer = result;
    return Call.Answer = mrOk;
}

QString FuzzFolder()
{
    // In memory where the system has a memory file system: the targets write every input (and some of them a store
    // or a copy of it), which on a disk costs more than reading the input does.
    const QFileInfo memory(QStringLiteral("/dev/shm"));
    static const QString base = memory.isDir() && memory.isWritable() ? memory.filePath() : QDir::tempPath();
    static QTemporaryDir folder(base + QStringLiteral("/mirel-fuzz-XXXXXX"));
    return folder.path();
}

QString WriteFuzzFile(const QString &Name, const QByteArray &Bytes)
{
    const QString path = FuzzFolder() + QLatin1Char('/') + Name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(Bytes) != Bytes.size())
        FuzzFail("the input file cannot be written", __FILE__, __LINE__);
    return path;
}

bool FuzzFileHolds(const QString &Path, const QByteArray &Bytes)
{
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered) || file.size() != Bytes.size())
        return false;
    char piece[16384];
    for (qsizetype at = 0; at < Bytes.size();) {
        const qint64 n = file.read(piece, sizeof piece);
        if (n <= 0 || at + n > Bytes.size() || std::memcmp(piece, Bytes.constData() + at, size_t(n)) != 0)
            return false;
        at += n;
    }
    return file.read(piece, 1) == 0;
}
