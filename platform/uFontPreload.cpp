#include "platform/uFontPreload.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <system_error>

namespace {
Q_LOGGING_CATEGORY(lcFontPreload, "mirel.platform.fonts")
}

TFontDatabasePreload::TFontDatabasePreload()
{
    // Without an application object the font database cannot be read at all (the first text would fail the same).
    if (!qGuiApp)
        return;
    try {
        FThread = std::thread([this]() { FFamilies = int(QFontDatabase::families().size()); });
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
