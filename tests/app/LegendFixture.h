// A started application with one map window whose control has a real view collection and a fixed scale, and the
// real shapefiles of the test data in the data tree: the database "shp" with the tables "points", "lines" and
// "areas".
#pragma once

#include "StartedAppTest.h"

#include "datatree/uDataTree.h"
#include "foundation/UniList.h"
#include "foundation/uNodes.h"
#include "legend/uMapLegend.h"
#include "mapwindows/fMapWindow.h"
#include "mapwindows/uMapWindow.h"
#include "mapwindows/uMapWindows.h"
#include "outside/uMRCoClasses.h"
#include "outside/uMRDataEntries.h"
#include "outside/uMRDataMgr.h"
#include "outsidedraw/uMirOcxCtr.h"
#include "support/DataFixtures.h"
#include "support/RecordingMapControl.h"

#include <QCoreApplication>
#include <QFile>

class TLegendFixtureTrf : public TViewTrf {
public:
    qint32 Value = 10000;
    qint32 GetScale(double) override { return Value; }
};

class TLegendFixtureControl : public TRecordingMapControl {
public:
    TLegendFixtureControl()
    {
        Coll = MakeCom<TViewColl>();
        SubObjects[QStringLiteral("VIEWCOLL")] = ComPtr<IUnknown>(static_cast<IViewColl *>(Coll.get()));
        Trf = MakeCom<TLegendFixtureTrf>();
        Properties[MIRDISPID_VIEWTRF] =
            OleVariant::FromDispatch(ComPtr<IDispatch>(static_cast<IViewTrf *>(Trf.get())));
    }
    ComPtr<TViewColl> Coll;
    ComPtr<TLegendFixtureTrf> Trf;
};

inline qint32 EntryInt(const ComPtr<IViewEntry> &Entry, const char *Name)
{
    const OleVariant v = Entry->getProperty(QLatin1String(Name));
    return v.IsEmpty() || v.IsNull() || v.IsInterface() || v.IsString() ? 0 : v.AsInteger();
}

inline OleVariant IntArray(std::initializer_list<qint32> Values)
{
    OleVariant a = OleVariant::CreateArray(0, qint32(Values.size()) - 1, varInteger);
    qint32 i = 0;
    for (qint32 v : Values)
        a.PutElement(i++, OleVariant(v));
    return a;
}

// A started application (a new project) with one map window whose map control is a TControl of Width x Height
// pixels; Modified counts the legend's change notices.
template<class TControl, int Width = 640, int Height = 480>
class LegendWindowTest : public StartedAppTest {
protected:
    TMapWindow_ *Window = nullptr;
    TMapLegend_ *Legend = nullptr;
    int Modified = 0;

    void SetUp() override
    {
        StartedAppTest::SetUp();
        App.reset();
        TMapWindowF::ControlOverride = [](TMirOcxCtr *widget) -> ComPtr<IMirOcxCtr> {
            widget->setFixedSize(Width, Height);
            ComPtr<TControl> control(new TControl);
            control->Properties[MIRDISPID_HWND] = OleVariant(qint32(WidgetHandle(widget)));
            return ComPtr<IMirOcxCtr>(control.get());
        };
        StartApp(LogArgument() + QStringLiteral("_newProject"));
        App->Options->Common()->SetMapWindowCloseQuery(false);
        Window = NewWindow();
        ASSERT_NE(Window, nullptr);
        Legend = Window->Legend.get();
        Legend->OnModified = [this] { ++Modified; };
    }

    void TearDown() override
    {
        StartedAppTest::TearDown();
        TMapWindowF::ControlOverride = nullptr;
    }

    TMapWindow_ *NewWindow()
    {
        TMapWindow_ *w = App->MapWindows->Add(0);
        QCoreApplication::processEvents();
        return w;
    }

    TControl *Control(TMapWindow_ *W = nullptr) { return static_cast<TControl *>((W ? W : Window)->Ocx().get()); }
};

// With the real shapefiles of the test data in the data tree.
class LegendFixture : public LegendWindowTest<TLegendFixtureControl> {
protected:
    TDataItem_ *Database = nullptr;
    TDataItem_ *Points = nullptr, *Lines = nullptr, *Areas = nullptr;

    void SetUp() override
    {
        LegendWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        TTestDataBuilder builder(Dir.path());
        Database = OpenDatabase(builder.ShapeFolder(), QStringLiteral("shp"));
        ASSERT_NE(Database, nullptr);
        Points = Database->FindTableByName(QStringLiteral("points"));
        Lines = Database->FindTableByName(QStringLiteral("lines"));
        Areas = Database->FindTableByName(QStringLiteral("areas"));
        ASSERT_TRUE(Points && Lines && Areas);
    }

    // A connected shapefile database named Name with an item per table, opened as the data tree opens data: in
    // the data collection (so that a saved project reopens it) and in the tree.
    TDataItem_ *OpenDatabase(const QString &Folder, const QString &Name)
    {
        ComPtr<ITSimpleFeatureEntry> entry = CoTSimpleFeatureEntry::Create();
        entry->setProvider(PROVIDER_SHP);
        entry->setItemPath(Folder);
        entry->setName(Name);
        entry->setCaption(Name);
        entry->connect(1);
        for (qint32 i = 0; i < entry->tables()->count(); ++i)
            entry->tables()->item(i)->setSelected(true);
        EXPECT_EQ(App->DataCollection()->insert(0, ComPtr<ITDataEntry>(entry)), S_OK);
        return App->DataTree->AddDataEntry(ComPtr<IUnknown>(entry), true, false);
    }

    // Adds the layers in this order and puts them so that the first is the uppermost.
    QList<TMapLegendItem_ *> AddLayers(TMapLegend_ *L, const QList<TDataItem_ *> &Items)
    {
        QList<TMapLegendItem_ *> layers;
        for (TDataItem_ *item : Items) {
            L->AddDataItem(item);
            TMapLegendItem_ *layer = L->ItemByData(item);
            EXPECT_NE(layer, nullptr);
            layers << layer;
        }
        for (int i = 0; i < layers.size(); ++i)
            if (layers[i] && L->IndexOf(layers[i]) != i)
                layers[i]->MoveToIndex(i, false);
        return layers;
    }

    // The layers' data names; an unavailable layer (kept as read) as its caption in brackets.
    QStringList Order(TMapLegend_ *L) const
    {
        QStringList names;
        for (int i = 0; i < L->Count(); ++i) {
            const TMapLegendItem_ *layer = L->GetItemByIndex(i);
            names << (layer->Unavailable() ? QLatin1Char('(') + layer->Description + QLatin1Char(')')
                                           : layer->DataItem->GetEntryName());
        }
        return names;
    }

    QString LogText() const
    {
        QFile file(Dir.filePath(QStringLiteral("run.log")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
};
