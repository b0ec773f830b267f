// A feature source opened for the tests of app/ as the program's openers leave it.
#pragma once

#include "app/uMirel32.h"
#include "datatree/uDataTree.h"
#include "outside/uMRCoClasses.h"

// The source (a native block, a shapefile folder ...) of that provider as a connected entry of the application's
// data collection with every table selected, and its new data-tree item.
inline TDataItem_ *AddFeatureSource(TMirel32_ &App, const QString &Provider, const QString &Path, const QString &Name)
{
    ComPtr<ITSimpleFeatureEntry> entry = CoTSimpleFeatureEntry::Create();
    entry->setProvider(Provider);
    entry->setItemPath(Path);
    entry->setName(Name);
    entry->connect(1);
    for (qint32 i = 0; i < entry->tables()->count(); ++i)
        entry->tables()->item(i)->setSelected(true);
    App.DataCollection()->insert(0, ComPtr<ITDataEntry>(entry));
    return App.DataTree->AddDataEntry(ComPtr<IUnknown>(entry), true, true);
}
