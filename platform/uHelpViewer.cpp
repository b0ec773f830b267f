/*
 * Keeps the process's current help viewer, which starts as one that opens help through ShellOpen.
 * SetHelpViewer exchanges it, and HelpViewer() lends it without giving up ownership.
 */
#include "platform/uHelpViewer.h"
#include "platform/uShell.h"

#include <QDir>
#include <QFileInfo>

namespace {
// Opens the help file itself (a file, or a folder's index page) with the desktop's handler.
class TDefaultHelpViewer : public IHelpViewer {
public:
    // The topic number is not used: a file opens as a whole, a folder at its index page.
    bool ShowTopic(const QString &helpFile, int) override { return ShowPage(helpFile, QString()); }
    bool ShowPage(const QString &helpFile, const QString &page) override
    {
        const QFileInfo fi(helpFile);
        if (fi.isDir()) {
            const QString target = QDir(helpFile).filePath(page.isEmpty() ? QStringLiteral("index.html") : page);
            return ShellOpen(target);
        }
        return ShellOpen(helpFile);
    }
};

std::unique_ptr<IHelpViewer> &Viewer()
{
    static std::unique_ptr<IHelpViewer> viewer = std::make_unique<TDefaultHelpViewer>();
    return viewer;
}
} // namespace

IHelpViewer *HelpViewer()
{
    return Viewer().get();
}

std::unique_ptr<IHelpViewer> SetHelpViewer(std::unique_ptr<IHelpViewer> viewer)
{
    if (!viewer)
        viewer = std::make_unique<TDefaultHelpViewer>();
    // After the swap the parameter holds the previous viewer, which the caller now owns and can
    // put back later.
    std::swap(Viewer(), viewer);
    return viewer;
}
