// The data manager MRDataMgr2: its data entries. An entry of a whole data source is an `ITSimpleFeatureEntry`
// (a database), one of its tables an `ITSimpleFeatureTable`; both are `ITDataEntry`s.
#pragma once

#include "platform/uComObj.h"

#include <QString>

class ITDataEntry : public virtual IDispatch {
public:
    // The entry's name, unique among the open entries.
    virtual QString name() = 0;
    virtual void setName(const QString &value) = 0;
};

// A database: a data source with tables.
class ITSimpleFeatureEntry : public virtual ITDataEntry {
};

// One table of a database.
class ITSimpleFeatureTable : public virtual ITDataEntry {
public:
    // The cache name: the database's name, "." and the table's name.
    virtual QString cacheName() = 0;
};
