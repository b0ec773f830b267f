// A help viewer that only records what it was asked to show; the test main installs one for every test.
#pragma once

#include "platform/uHelpViewer.h"
#include "support/RecordingHelpViewer.h"

#include <QList>
#include <QString>

class TRecordingHelpViewer : public IHelpViewer {
public:
    struct TCall {
        QString HelpFile;
        int Topic = -1;  // -1 for a page call
        QString Page;
    };
    bool ShowTopic(const QString &helpFile, int topic) override;
    bool ShowPage(const QString &helpFile, const QString &page) override;
    QList<TCall> Calls;
};
