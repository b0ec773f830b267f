// A feature entry that only has a name: what the data tree's forms show of a database or a table.
#pragma once

#include "outside/uMRDataMgr.h"

class TNamedEntry : public TSimpleFeatureEntry {
public:
    explicit TNamedEntry(const QString &Name) { setName(Name); }
};
