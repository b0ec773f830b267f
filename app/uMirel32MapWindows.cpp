// The application's side of the project file's "MapWindows" section: the map windows collection reads and writes it.
#include "app/uMirel32.h"

#include "mapwindows/uMapWindows.h"

bool TMirel32_::ReadMapWindows(const QList<QDomElement> &Elements)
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
