// The help viewer: opens a topic of a help file. The program's viewer is installed by the help hook; tests record.
#pragma once

#include <QString>
#include <functional>
#include <memory>

class IHelpViewer {
public:
    virtual ~IHelpViewer() = default;
    // Opens topic (a context number) of the help file; 0 opens the contents. False when nothing could be shown.
    virtual bool ShowTopic(const QString &helpFile, int topic) = 0;
    // Opens a named page (path inside the help file), or the contents when empty.
    virtual bool ShowPage(const QString &helpFile, const QString &page) = 0;
};

// The installed viewer; by default one that opens the help file's contents page with the desktop's handler.
IHelpViewer *HelpViewer();
// Installs a viewer (the previous one is returned to the caller, who may keep or drop it).
std::unique_ptr<IHelpViewer> SetHelpViewer(std::unique_ptr<IHelpViewer> viewer);
