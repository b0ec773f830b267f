#include "platform/uSpooler.h"

#include <QLibrary>
#include <mutex>

namespace {

std::function<bool(QString &)> &SpoolerAnswer()
{
    static std::function<bool(QString &)> answer;
    return answer;
}

// The print service's client library, loaded on first use (the print engine has it loaded already when it sent a
// job); its last-status calls report on the calling thread's last request.
struct TSpoolerLibrary {
    using TLastError = int (*)();
    using TLastErrorString = const char *(*)();
    TLastError LastError = nullptr;
    TLastErrorString LastErrorString = nullptr;
};

const TSpoolerLibrary &Spooler()
{
    static TSpoolerLibrary library;
    static std::once_flag once;
    std::call_once(once, [] {
        QLibrary lib(QStringLiteral("cups"), 2);
        if (!lib.load())
            return;
        library.LastError = reinterpret_cast<TSpoolerLibrary::TLastError>(lib.resolve("cupsLastError"));
        library.LastErrorString =
            reinterpret_cast<TSpoolerLibrary::TLastErrorString>(lib.resolve("cupsLastErrorString"));
    });
    return library;
}

// Status codes from this one on are the client's and the server's errors; those below are successes and notices.
constexpr int FirstRefusal = 0x0400;

} // namespace

bool SpoolerAcceptedLastJob(QString &Why)
{
    Why.clear();
    if (const auto &answer = SpoolerAnswer())
        return answer(Why);
    const TSpoolerLibrary &lib = Spooler();
    if (!lib.LastError)
        return true;
    const int status = lib.LastError();
    if (status < FirstRefusal)
        return true;
    const char *text = lib.LastErrorString ? lib.LastErrorString() : nullptr;
    Why = text && *text ? QString::fromLocal8Bit(text) : QStringLiteral("status 0x%1").arg(status, 4, 16, QLatin1Char('0'));
    return false;
}

void SetSpoolerAnswer(std::function<bool(QString &Why)> Answer)
{
    SpoolerAnswer() = std::move(Answer);
}
