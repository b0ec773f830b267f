/*
 * Notes each help request in Calls and reports success, without opening any help window.
 */
#include "support/RecordingHelpViewer.h"

bool TRecordingHelpViewer::ShowTopic(const QString &helpFile, int topic)
{
    Calls.append({helpFile, topic, {}});
    return true;
}

bool TRecordingHelpViewer::ShowPage(const QString &helpFile, const QString &page)
{
    Calls.append({helpFile, -1, page});
    return true;
}
