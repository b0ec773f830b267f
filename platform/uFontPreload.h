// The font database read on a thread of its own while a program builds its first window.
//
// Reading the system's fonts (the font library's configuration, its caches and the list of families) is the largest
// single step of a start, and the first text a window measures waits for it. Nothing else of the start needs it, so a
// program starts it here right after its application object and builds its window while it runs; the first
// measurement then finds the database read, or waits only for the rest of it. The font database serialises its own
// readers, so the main thread may ask it at any time.
//
// Most of that step is the font library reading its configuration files, which needs no application object: a
// TFontLibraryPreload made before the application object starts it while the application object is made, and the
// database preload given it goes on from there.
#pragma once

#include <mutex>
#include <thread>

class TFontLibraryPreload {
public:
    // Starts the font library's own start (its configuration and caches); needs no application object.
    TFontLibraryPreload();
    // Waits for it.
    ~TFontLibraryPreload();
    TFontLibraryPreload(const TFontLibraryPreload &) = delete;
    TFontLibraryPreload &operator=(const TFontLibraryPreload &) = delete;

    // Waits for the font library's start; any thread may wait, any number of times.
    void Wait();

private:
    std::mutex FWaiting;
    std::thread FThread;
};

// Waits for the font library's start begun by the last TFontLibraryPreload made, while it exists (else returns at once).
// A thread that reaches the font library while that start runs starts it a second time, from the beginning (the
// library keeps whichever copy is ready first): the window's first text measurement waits here instead.
void WaitForFontLibraryPreload();

class TFontDatabasePreload {
public:
    // Starts reading; the application object must exist and outlive this object. With Library, the thread first
    // waits for the font library's start (which must outlive this object too) instead of doing it itself.
    explicit TFontDatabasePreload(TFontLibraryPreload *Library = nullptr);
    // Waits for the reading to end (it must end before the application object goes).
    ~TFontDatabasePreload();
    TFontDatabasePreload(const TFontDatabasePreload &) = delete;
    TFontDatabasePreload &operator=(const TFontDatabasePreload &) = delete;

    // Waits for the reading; the number of font families it found.
    int Wait();

private:
    std::thread FThread;
    int FFamilies = 0;
};
