#include "platform/uFontPreload.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

// The main thread measures text while the preload reads the database: both see the same fonts, and the preload
// ends (its destructor waits) whatever the main thread did while it read.
TEST(FontDatabasePreload, ReadsTheFamiliesTheMainThreadMeasuresWith)
{
    int families = 0;
    {
        TFontDatabasePreload preload;
        EXPECT_GT(QFontMetrics(QApplication::font()).horizontalAdvance(QStringLiteral("\u016Ej")), 0);
        families = preload.Wait();
        EXPECT_EQ(preload.Wait(), families); // waiting again answers the same
    }
    EXPECT_EQ(families, QFontDatabase::families().size());
    // A preload dropped at once still waits for its thread.
    TFontDatabasePreload dropped;
}

// A database preload that goes on from the font library's start, made before it: the same families. The library's
// start may be waited for again and from another thread at the same time, and a dropped one waits for its thread.
TEST(FontDatabasePreload, GoesOnFromTheFontLibrarysStart)
{
    TFontLibraryPreload library;
    int families = 0;
    {
        TFontDatabasePreload preload(&library);
        std::thread other([&library]() { library.Wait(); });
        library.Wait();
        other.join();
        families = preload.Wait();
    }
    library.Wait();
    EXPECT_EQ(families, QFontDatabase::families().size());
    TFontLibraryPreload dropped;
}

// Waiting for the font library's start: with none begun it returns at once; with one running it returns once that
// start has ended (any thread, any number of times); once that preload is gone it no longer reaches it, even when a
// newer one went first.
TEST(FontLibraryPreload, WaitForTheRunningStartOnlyWhileItExists)
{
    WaitForFontLibraryPreload();
    {
        TFontLibraryPreload library;
        std::thread other([]() { WaitForFontLibraryPreload(); });
        WaitForFontLibraryPreload();
        other.join();
        WaitForFontLibraryPreload();
    }
    WaitForFontLibraryPreload();
    auto older = std::make_unique<TFontLibraryPreload>();
    {
        TFontLibraryPreload newer;
        WaitForFontLibraryPreload();
    }
    WaitForFontLibraryPreload();
    older.reset();
    WaitForFontLibraryPreload();
}
