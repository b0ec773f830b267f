// What a feature database and its readers tell beyond their interfaces of the data manager (asked with query).
#pragma once

#include "platform/uComObj.h"

#include <QString>
#include <QStringList>

#include <functional>

class QObject;

// What the last connect of a feature database found damaged in a source it still opened (one text per damage,
// the reader's reason): its tables hold what lies before the damage.
class IMRDamagedFiles : public virtual IUnknown {
public:
    virtual QStringList damagedFiles() = 0;
};

// A feature database whose source can be scanned on a thread of its own before it connects (a server that may be
// slow or never answer): the caller goes on answering its user, and the next connect takes what the scan found.
class IMRBackgroundScan : public virtual IUnknown {
public:
    // Starts the scan; false when there is nothing to scan so (a native block, a source that cannot be named).
    virtual bool scanInBackground() = 0;
    // Whether the scan started has ended (found its tables or failed); true when none was started.
    virtual bool backgroundScanDone() = 0;
    // How far the scan got: the percentage of the source read (-1: not known ahead), and the elements read so far.
    virtual qint32 backgroundScanProgress(qint64 &read) = 0;
    // Lets go of the scan: the next connect scans anew. A scan still running is told to stop and ends on its own
    // (a drawing's at its next elements, a server's when its request ends); nothing waits for it.
    virtual void forgetBackgroundScan() = 0;
};

// A feature database read from a server over the network (WFS, an address): its readers may wait as long as the
// server keeps silent, so the GUI thread leaves to the drawings what only such a reader could tell it.
class IMRRemoteSource : public virtual IUnknown {
public:
    virtual bool remoteSource() = 0;

    // What a table of a server's source answers of itself (its extent, its feature count), asked of the server on a
    // thread of its own (a background task) and kept with the source once answered; a failed answer is not kept,
    // the next ask tries again. Known: the answer; Failed: the table has none or the server failed; Waiting: the
    // server did not answer within the wait (Arrived then runs on Receiver's thread once it has answered or failed,
    // unless Receiver is gone by then). An ask while one is under way joins it.
    enum TAnswer { Known, Failed, Waiting };
    // The extent as hMin, vMin, hMax, vMax.
    virtual TAnswer tableExtent(qint32 tableId, int waitMs, double box[4], QObject *Receiver = nullptr,
                                std::function<void()> Arrived = {}) = 0;
    virtual TAnswer tableCount(qint32 tableId, int waitMs, qint64 &count, QObject *Receiver = nullptr,
                               std::function<void()> Arrived = {}) = 0;
};

// How long the GUI thread waits for a server's answer about a table before it goes on without it.
constexpr int REMOTE_ANSWER_WAIT_MS = 250;

// A reader whose geometries-only reading (IMRGeometryReader) still answers some columns as a reading of values
// does: a drawing's element colour kept with its geometries, a column the table does not have.
class IMRKeptValues : public virtual IUnknown {
public:
    virtual bool keptValue(const QString &column) = 0;
};
