// The application's side of the project file's "MapWindows" section: the map windows collection reads and writes it.
#include "app/uMirel32.h"

#include "app/fMain.h"
#include "app/uGuardedStep.h"
#include "mapwindows/uMapWindows.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <algorithm>

bool TMirel32_::ReadMapWindows(const QList<TXmlNode> &Elements)
{
    if (!MapWindows)
        return false;
    MapWindows->LoadFromXML(Elements);
    return true;
}

bool TMirel32_::WriteMapWindows(QDomDocument &Document, QDomElement &Root)
{
    if (!MapWindows)
        return false;
    // A window that cannot be written is logged by the collection; the others are in the section.
    MapWindows->SaveToXML(Document, Root);
    return true;
}

void TMirel32_::ActivateMarkedWindows()
{
    if (MapWindows)
        MapWindows->ActivateMarkedWindows();
}

void TMirel32_::FitWindowsIntoClientArea()
{
    TMainF *mainForm = MainForm();
    QMdiArea *area = mainForm ? mainForm->MDIClient : nullptr;
    if (!area || !area->isVisible())
        return;
    // A window placed for a larger main window (or another screen) is moved and, when it must be, made smaller, so
    // that all of it (its legend too) shows in the main window's client area.
    const QSize room = area->viewport()->size();
    if (room.width() < 100 || room.height() < 100)
        return;
    for (QMdiSubWindow *sub : area->subWindowList()) {
        if (!sub->isVisible() || sub->isMaximized() || sub->isMinimized())
            continue;
        QRect place = sub->geometry();
        place.setWidth(std::min(place.width(), room.width()));
        place.setHeight(std::min(place.height(), room.height()));
        place.moveLeft(std::clamp(place.left(), 0, room.width() - place.width()));
        place.moveTop(std::clamp(place.top(), 0, room.height() - place.height()));
        if (place == sub->geometry())
            continue;
        const bool smaller = place.width() < sub->width() || place.height() < sub->height();
        sub->setGeometry(place);
        // The view the file stored shows whole in the smaller window, as it does when the file is opened again.
        if (smaller && MapWindows)
            for (int i = 0; i < MapWindows->Count(); ++i)
                if (TMapWindow_ *map = MapWindows->Items(i); map && map->Frame() == sub)
                    Guarded([map] { map->ShowCurrentViewPortWhole(); });
    }
}
