// Writing into edited databases: which sources take writes, the read/write lock of each database (feature
// readers hold it for reading while they move, writers for writing), and the journal of unsaved changes.
//
// Each write is one transaction of its own, visible to every reader at once; its inverse goes into the journal of
// the database (by its cache ID) and of the writer kind (the editing server, the annotation editor). Saving empties
// the journal; a database that is disconnected with a journal left is put back from it, last change first.
#pragma once

#include "outside/uMRDataMgrIntf.h"
#include "outside/uOgrSource.h"

#include <QMap>
#include <QReadWriteLock>
#include <QVariant>

// Writer kinds: each keeps its own journal of a database.
enum : qint32 { EDITJOURNAL_EDIT = 0, EDITJOURNAL_ANNOTATION = 1 };

// The lock of a source by the path GDAL opens (never freed: readers keep a pointer to it).
QReadWriteLock *EditSourceLock(const QString &openPath);

// Whether the database takes writes: native blocks, GeoPackage files, shapefile folders.
bool EditWritable(ITSimpleFeatureEntry *database);
// Why edits cannot be written into the database ("<path>: <reason>"); empty when they can.
QString EditReadOnlyReason(ITSimpleFeatureEntry *database);

// Creates a table in a writable database: a native block's by geometry code and number with its columns, a plain
// one of a GeoPackage or a shapefile folder by geometry code and name. Raises ESourceError (nothing created).
// Reconnects the database so that it holds the new table; answers the table's name.
QString EditCreateBlockTable(ITSimpleFeatureEntry *database, qint32 geometryCode, qint32 number,
                             const QList<TDataField> &columns);
QString EditCreatePlainTable(ITSimpleFeatureEntry *database, qint32 geometryCode, const QString &name);

// Writes one feature (WKT, values by column) into a table of the database as one transaction (through a writer
// kept open until the database is saved with disconnect, disconnected or compacted) and journals its
// inverse. A value that does not fit its column, a refused write: ESourceError, nothing written or journalled.
// Answers the new record number (feature id).
qint64 EditInsertFeature(ITSimpleFeatureEntry *database, qint32 journal, const QString &table, const QString &wkt,
                         const QMap<QString, QVariant> &values);

// The number of journalled changes of a database (by cache ID) and writer kind.
qint32 EditJournalCount(qint32 cacheId, qint32 journal);
// Makes the journalled changes permanent (journal emptied); compact: shapefiles repacked, GeoPackages vacuumed. A
// compaction that fails is logged (the changes are in the file already); a table the compaction would rewrite that
// cannot be read through (a changed shapefile, any table of a GeoPackage) stops it: ESourceError naming it, the file
// left as it was and the changes kept journalled.
void EditCommit(ITSimpleFeatureEntry *database, qint32 journal, bool compact);
// Lets go of the writer kept open for the database (its source is free for other programs then).
void EditReleaseWriter(ITSimpleFeatureEntry *database);
// Undoes every journalled change of the database (both writer kinds), last first, and empties the journals.
// Failures are logged; the rest is still undone.
void EditDiscard(ITSimpleFeatureEntry *database);
