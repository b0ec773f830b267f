// A connected shapefile database for the data tree's tests: the test shapefiles made in a folder of their own below
// Root, every table selected, put at the front of the application's data collection and added to the tree (under
// the tree's selected item) with the caption Caption.
#pragma once

#include "app/uMirel32.h"
#include "datatree/uDataTree.h"
#include "outside/uMRCoClasses.h"
#include "support/DataFixtures.h"

#include <QDir>

inline TDataItem_ *AddShapeDatabase(TMirel32_ &App, const QString &Root, const QString &Caption)
{
    TDataTree_ *tree = App.DataTree.get();
    const QString sub = QDir(Root).filePath(Caption);
    QDir().mkpath(sub);
    const QString folder = TTestDataBuilder(sub).ShapeFolder();
    ComPtr<ITSimpleFeatureEntry> entry = CoTSimpleFeatureEntry::Create();
    entry->setProvider(PROVIDER_SHP);
    entry->setItemPath(folder);
    entry->setName(tree->GetNewItemName(folder) + Caption);
    entry->setCaption(Caption);
    entry->connect(1);
    for (qint32 i = 0; i < entry->tables()->count(); ++i)
        entry->tables()->item(i)->setSelected(true);
    App.DataCollection()->insert(0, ComPtr<ITDataEntry>(entry));
    return tree->AddDataEntry(ComPtr<IUnknown>(entry), true, true);
}
