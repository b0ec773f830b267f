// What a feature database and its readers tell beyond their interfaces of the data manager (asked with query).
#pragma once

#include "platform/uComObj.h"

#include <QString>
#include <QStringList>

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
};

// A reader whose geometries-only reading (IMRGeometryReader) still answers some columns as a reading of values
// does: a drawing's element colour kept with its geometries, a column the table does not have.
class IMRKeptValues : public virtual IUnknown {
public:
    virtual bool keptValue(const QString &column) = 0;
};
