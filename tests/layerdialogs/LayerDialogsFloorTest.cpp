// The layer dialogs on their own floor: they reach the application only through the host the legend hands them
// (a double here), on layers whose view entries keep what is set on them.
#include "foundation/uFormPlacement.h"
#include "layerdialogs/fLegendMgr.h"
#include "layerdialogs/fMLItemsMinMaxScale.h"
#include "legend/uLayerDialogs.h"
#include "legend/uMapLegend.h"
#include "support/LayerDialogsDoubles.h"
#include "support/LegendDoubles.h"
#include "support/LegendManagerRows.h"
#include "support/ModalScript.h"
#include "platform/uRegistry.h"
#include "support/TestUi.h"

#include <QAction>
#include <QSpinBox>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <memory>

namespace {

class LayerDialogsFloorTest : public ::testing::Test {
protected:
    TTestLayerDialogsHost Host;
    TTestLegendHost LegendHost;
    TTestLegendWindow Window;
    std::unique_ptr<TMapLegend_> Legend;
    // A (points), B (lines), C (areas) from the top, each shown, locatable and without a scale range.
    QList<TMapLegendItem_ *> Layers;
    QList<ComPtr<TTestViewEntry>> Entries;

    void SetUp() override
    {
        LegendHost.DialogsHost = &Host;
        Window.Host = &LegendHost;
        Legend = std::make_unique<TMapLegend_>(&Window);
        const std::pair<const char *, qint32> layers[] = {{"A", 1}, {"B", 2}, {"C", 3}};
        for (const auto &[name, geometry] : layers) {
            TMapLegendItem_ *layer = Legend->Add(QLatin1String(name));
            ComPtr<TTestViewEntry> entry(new TTestViewEntry);
            entry->setProperty(QStringLiteral("Kind"), OleVariant(qint32(VIEWKIND_VECTOR)));
            entry->setProperty(QStringLiteral("GeometryType"), OleVariant(geometry));
            for (const char *property : {"Shown", "Locatable"})
                entry->setProperty(QLatin1String(property), OleVariant(qint32(1)));
            for (const char *property : {"MinScale", "MaxScale"})
                entry->setProperty(QLatin1String(property), OleVariant(qint32(0)));
            layer->MainEntry = ComPtr<IViewEntry>(entry.get());
            layer->Locatable = true;
            Layers << layer;
            Entries << entry;
        }
        RegisterLegendManager();
    }

    void TearDown() override
    {
        Legend.reset();
        TLayerDialogs::TLegendMgrF = nullptr;
        TLayerDialogs::TMLItemsMinMaxScaleF = nullptr;
        TLayerDialogs::TMLItemsRasterEdgesF = nullptr;
    }

    qint32 Value(int Layer, const char *Name) const
    {
        return Entries[Layer]->getProperty(QLatin1String(Name)).AsInteger();
    }

    // The scale dialog's answer: the minimum scale 5000 and the layers hidden, confirmed or cancelled.
    static void AnswerScaleDialog(QDialog &D, bool Confirm)
    {
        check(D, QStringLiteral("cbMinScale"));
        findControl<QSpinBox>(D, QStringLiteral("seMinScale"))->setValue(5000);
        check(D, QStringLiteral("cbVisible"), false);
        click(D, Confirm ? QStringLiteral("btOK") : QStringLiteral("btCancel"));
    }
};

} // namespace

TEST_F(LayerDialogsFloorTest, ScaleDialogChangesTheLayersOnlyWhenConfirmed)
{
    for (const bool confirm : {false, true}) {
        SCOPED_TRACE(confirm ? "confirmed" : "cancelled");
        Host.Calls.clear();
        ModalScript script([confirm](QDialog &D) {
            // The dialog shows what the two layers share.
            EXPECT_TRUE(isChecked(D, QStringLiteral("cbVisible")));
            EXPECT_TRUE(isChecked(D, QStringLiteral("cbLocatable")));
            EXPECT_FALSE(isChecked(D, QStringLiteral("cbMinScale")));
            AnswerScaleDialog(D, confirm);
        });
        EXPECT_EQ(ItemsMinMaxScaleByDialog(nullptr, &Host, {Layers[0], Layers[1]}), confirm);
        for (int i : {0, 1}) {
            EXPECT_EQ(Value(i, "MinScale"), confirm ? 5000 : 0) << i;
            EXPECT_EQ(Value(i, "Shown"), confirm ? 0 : 1) << i;
            EXPECT_EQ(Value(i, "Locatable"), confirm ? 0 : 1) << i;
        }
        // The layer not handed to the dialog keeps its look.
        EXPECT_EQ(Value(2, "MinScale"), 0);
        EXPECT_EQ(Value(2, "Shown"), 1);
        // The wait cursor is shown while the dialog fills and taken away before it shows.
        EXPECT_EQ(Host.Calls, QStringList({QStringLiteral("PushCursor -11"), QStringLiteral("PopCursor")}));
        EXPECT_TRUE(Host.Cursors.isEmpty());
        EXPECT_EQ(Host.Unbalanced, 0);
    }
    // The dialog leaves marking the project to whoever opened it.
    EXPECT_EQ(Host.Modified, 0);
}

TEST_F(LayerDialogsFloorTest, ManagerHandsTheLegendsApplicationToTheScaleDialog)
{
    for (const bool confirm : {false, true}) {
        SCOPED_TRACE(confirm ? "confirmed" : "cancelled");
        Host.Calls.clear();
        Host.Modified = 0;
        ModalScript script;
        script.form([](QDialog &D) {
            auto &f = static_cast<TLegendMgrF &>(D);
            // Points and lines: no dialog of one kind takes both, so the scale dialog opens.
            SelectManagerRows(f, QStringLiteral("AB"));
            f.acProperties->trigger();
            click(f, QStringLiteral("btClose"));
        });
        script.form([confirm](QDialog &D) { AnswerScaleDialog(D, confirm); });
        EXPECT_TRUE(LegendManagerByDialog(nullptr, Legend.get()));
        EXPECT_EQ(script.formsShown().size(), 2);
        EXPECT_EQ(Value(0, "MinScale"), confirm ? 5000 : 0);
        EXPECT_EQ(Value(1, "Shown"), confirm ? 0 : 1);
        EXPECT_EQ(Value(2, "MinScale"), 0);
        EXPECT_EQ(Host.Modified, confirm ? 1 : 0);
        // The manager's cursor, then the scale dialog's; none is left shown.
        EXPECT_EQ(Host.Calls, QStringList({QStringLiteral("PushCursor -11"), QStringLiteral("PopCursor"),
                                           QStringLiteral("PushCursor -11"), QStringLiteral("PopCursor")}));
        EXPECT_TRUE(Host.Cursors.isEmpty());
        EXPECT_EQ(Host.Unbalanced, 0);
    }
}

TEST_F(LayerDialogsFloorTest, ManagerCommandsChangeTheLegendAndReportToTheHost)
{
    ModalScript script([](QDialog &D) {
        auto &f = static_cast<TLegendMgrF &>(D);
        SelectManagerRows(f, QStringLiteral("B"));
        f.acNotVisible->trigger();
        SelectManagerRows(f, QStringLiteral("C"));
        f.acDelete->trigger();
        // Renaming a row renames its layer; an empty name is refused.
        f.lvItems->topLevelItem(0)->setText(0, QStringLiteral("Roads"));
        f.lvItems->topLevelItem(1)->setText(0, QString());
        click(f, QStringLiteral("btRefresh"));
    });
    EXPECT_TRUE(LegendManagerByDialog(nullptr, Legend.get()));
    EXPECT_EQ(LegendDescriptions(*Legend), QStringLiteral("RoadsB"));
    EXPECT_EQ(Value(1, "Shown"), 0);
    EXPECT_EQ(Value(0, "Shown"), 1);
    // One mark for hiding, one for deleting.
    EXPECT_EQ(Host.Modified, 2);
    EXPECT_TRUE(Host.Cursors.isEmpty());
    EXPECT_EQ(Host.Unbalanced, 0);
    // The manager's log goes through the host; refreshing asks the map window to redraw.
    const QString line = QStringLiteral("64 IMapWindow setMapLegendItemsByDialog - ");
    for (const char *text : {"create dialog", "items count: 3", "show dialog", "close dialog", "refresh"})
        EXPECT_TRUE(Host.Logged.contains(line + QLatin1String(text))) << text;
    EXPECT_EQ(Host.Logged.last(), line + QStringLiteral("refresh"));
    EXPECT_TRUE(Window.Calls.contains(QStringLiteral("Refresh")));
    EXPECT_TRUE(Window.Calls.contains(QStringLiteral("InvalidatePreview")));
}

TEST_F(LayerDialogsFloorTest, ManagerWorksWhenTheLegendHasNoApplication)
{
    LegendHost.DialogsHost = nullptr;
    ASSERT_EQ(Legend->GetApplication(), nullptr);
    ModalScript script([](QDialog &D) {
        auto &f = static_cast<TLegendMgrF &>(D);
        EXPECT_EQ(f.lvItems->topLevelItemCount(), 3);
        SelectManagerRows(f, QStringLiteral("A"));
        f.acDelete->trigger();
        click(f, QStringLiteral("btClose"));
    });
    EXPECT_TRUE(LegendManagerByDialog(nullptr, Legend.get()));
    EXPECT_EQ(LegendDescriptions(*Legend), QStringLiteral("BC"));
    EXPECT_TRUE(Host.Calls.isEmpty());
    EXPECT_TRUE(Host.Logged.isEmpty());
    EXPECT_EQ(Host.Modified, 0);
}

TEST_F(LayerDialogsFloorTest, AtTheFirstOpeningTheManagerShowsTheWholeNames)
{
    // Layer names as a project gives them: the database, a dot and the table.
    const QString longest = QStringLiteral("cadastre_2024_parcels.gpkg.parcels_with_owners_and_areas");
    Layers[0]->Description = longest;
    Layers[1]->Description = QStringLiteral("roads.gpkg.roads");
    // No placement stored yet (another test may have closed the manager before).
    TRegistry().DeleteKey(FormPlacementKey + QStringLiteral("\\LegendMgrF"));
    ModalScript script([&longest](QDialog &D) {
        auto &f = static_cast<TLegendMgrF &>(D);
        // No placement is stored yet: every text of the first two columns fits its column.
        for (int column : {0, 1})
            for (int row = 0; row < f.lvItems->topLevelItemCount(); ++row) {
                const QString text = f.lvItems->topLevelItem(row)->text(column);
                const int room = f.lvItems->columnWidth(column) - f.lvItems->iconSize().width() - 8;
                EXPECT_GE(room, f.lvItems->fontMetrics().horizontalAdvance(text)) << text.toStdString();
            }
        EXPECT_EQ(f.lvItems->topLevelItem(0)->text(0), longest);
        click(f, QStringLiteral("btClose"));
    });
    EXPECT_TRUE(LegendManagerByDialog(nullptr, Legend.get()));
}
