#include "platform/uFontPreload.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <fontconfig/fontconfig.h>
#include <system_error>

namespace {
Q_LOGGING_CATEGORY(lcFontPreload, "mirel.platform.fonts")

// The font library preload that exists, for WaitForFontLibraryPreload.
std::mutex RunningLibraryLock;
TFontLibraryPreload *RunningLibrary = nullptr;
} // namespace

TFontLibraryPreload::TFontLibraryPreload()
{
    try {
        // The library keeps one configuration for the process: the platform's font database finds it read (a
        // second reader at the same time would read it again and drop its copy, so the database preload waits).
        FThread = std::thread([]() { FcInit(); });
    } catch (const std::system_error &e) {
        // No thread to spare: the font database starts the library when it is first read.
        qCDebug(lcFontPreload) << "font library started with the font database:" << e.what();
    }
    const std::lock_guard<std::mutex> lock(RunningLibraryLock);
    RunningLibrary = this;
}

TFontLibraryPreload::~TFontLibraryPreload()
{
    {
        const std::lock_guard<std::mutex> lock(RunningLibraryLock);
        if (RunningLibrary == this)
            RunningLibrary = nullptr;
    }
    Wait();
}

void WaitForFontLibraryPreload()
{
    const std::lock_guard<std::mutex> lock(RunningLibraryLock);
    if (RunningLibrary)
        RunningLibrary->Wait();
}

void TFontLibraryPreload::Wait()
{
    const std::lock_guard<std::mutex> lock(FWaiting);
    if (FThread.joinable())
        FThread.join();
}

TFontDatabasePreload::TFontDatabasePreload(TFontLibraryPreload *Library)
{
    // Without an application object the font database cannot be read at all (the first text would fail the same).
    if (!qGuiApp)
        return;
    try {
        FThread = std::thread([this, Library]() {
            if (Library)
                Library->Wait();
            FFamilies = int(QFontDatabase::families().size());
        });
    } catch (const std::system_error &e) {
        // No thread to spare: the first text reads the database, as it would without this.
        qCDebug(lcFontPreload) << "font database read on the main thread:" << e.what();
    }
}

TFontDatabasePreload::~TFontDatabasePreload()
{
    Wait();
}

int TFontDatabasePreload::Wait()
{
    if (FThread.joinable())
        FThread.join();
    return FFamilies;
}
