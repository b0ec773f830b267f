// The commands behind the legend toolbar of each map window and the legend's popup menu. Each runs the member of the
// active map window's legend twin (or of its selected layer's twin), so the user and automation clients take the
// same path; their states follow the legend's selection, which re-evaluates them when it changes.
#include "app/uMirel32.h"

#include "automation/uMapLegendAuto.h"
#include "legend/uLayerDialogs.h"
#include "legend/uMapLegend.h"
#include "mapwindows/fMapWindow.h"
#include "mapwindows/uMapWindow.h"
#include "platform/uSysUtils.h"

#include <QCursor>
#include <QMenu>
#include <functional>

void TMirel32_::RegisterLegendCommands()
{
    const ComPtr<IMRCommandManager> manager = KernelIntf ? KernelIntf->commandManager() : nullptr;
    if (!manager)
        return;
    const auto activeLegend = [this]() -> TMapLegend_ * {
        TMapWindow_ *window = ActiveMapWindow();
        return window ? window->Legend.get() : nullptr;
    };
    // The selected layer of the active legend, when exactly one is selected.
    const auto singleSelected = [activeLegend]() -> TMapLegendItem_ * {
        TMapLegend_ *legend = activeLegend();
        if (!legend)
            return nullptr;
        const QList<TMapLegendItem_ *> layers = legend->SelectedItems();
        return layers.size() == 1 ? layers.first() : nullptr;
    };
    const auto anySelected = [activeLegend] {
        TMapLegend_ *legend = activeLegend();
        return legend && legend->SelectedCount() > 0;
    };
    const auto add = [&](const QString &Name, std::function<HRESULT()> Run, std::function<bool()> Enabled) {
        TKernelCommand command;
        command.Name = Name;
        command.Execute = [Run, Name](qint32, QString &ErrorText) -> qint32 {
            const HRESULT hr = Run();
            if (SUCCEEDED(hr))
                return 0;
            ErrorText = QStringLiteral("%1: %2").arg(Name, SysErrorMessage(hr));
            return hr;
        };
        command.Enabled = std::move(Enabled);
        manager->registerCommand(command);
    };
    // A member of the active legend's twin (nothing without one).
    const auto onLegend = [activeLegend](std::function<HRESULT(IMapLegend &)> Member) {
        return [activeLegend, Member]() -> HRESULT {
            TMapLegend_ *legend = activeLegend();
            return legend && legend->AutomationTwin ? Member(*legend->AutomationTwin) : S_OK;
        };
    };
    // A member of the selected layer's twin.
    const auto onSelected = [singleSelected](HRESULT (IMapLegendItem::*Member)()) {
        return [singleSelected, Member]() -> HRESULT {
            TMapLegendItem_ *layer = singleSelected();
            return layer && layer->AutomationTwin ? (layer->AutomationTwin.get()->*Member)() : S_OK;
        };
    };
    // A move of the one selected layer, enabled while it can move that way.
    const auto movable = [activeLegend, singleSelected](bool Up) {
        return [activeLegend, singleSelected, Up] {
            TMapLegend_ *legend = activeLegend();
            TMapLegendItem_ *layer = singleSelected();
            if (!legend || !layer || legend->Count() < 2)
                return false;
            const qint32 index = layer->Index();
            return Up ? index > 0 : index >= 0 && index < legend->Count() - 1;
        };
    };
    const auto retValue = [](HRESULT (IMapLegend::*Member)(HRESULT &)) {
        return [Member](IMapLegend &Legend) {
            HRESULT result = 0;
            return (Legend.*Member)(result);
        };
    };
    const auto visibleForSelection = [](qint32 Value) {
        return [Value](IMapLegend &Legend) {
            HRESULT result = 0;
            return Legend.setVisibleForSelection(Value, result);
        };
    };

    // The property dialogs come with the layer dialogs; without them the command stays disabled.
    add(QStringLiteral("legendSetSelectedPropertiesByDialog"),
        onLegend(retValue(&IMapLegend::setSelectedPropertiesByDialog)),
        [anySelected] { return anySelected() && TLayerDialogs::HasItemsDialogs(); });
    add(QStringLiteral("legendRemoveSelectedItems"), onLegend(retValue(&IMapLegend::removeSelectedItems)),
        anySelected);
    add(QStringLiteral("legendItemBringToFront"), onSelected(&IMapLegendItem::bringToFront), movable(true));
    add(QStringLiteral("legendItemMoveUp"), onSelected(&IMapLegendItem::moveUp), movable(true));
    add(QStringLiteral("legendItemMoveDown"), onSelected(&IMapLegendItem::moveDown), movable(false));
    add(QStringLiteral("legendItemSendToBack"), onSelected(&IMapLegendItem::sendToBack), movable(false));
    // The toolbar's order button opens its menu of the four moves under the mouse.
    add(QStringLiteral("legendItemOrder"),
        [this]() -> HRESULT {
            TMapWindow_ *window = ActiveMapWindow();
            TMapWindowF *form = window ? window->GetForm() : nullptr;
            QMenu *menu = form && form->tbMLIItemOrder ? form->tbMLIItemOrder->menu() : nullptr;
            if (menu)
                menu->popup(QCursor::pos());
            return S_OK;
        },
        [movable] { return movable(true)() || movable(false)(); });
    add(QStringLiteral("legendHideSelectedItems"), onLegend(visibleForSelection(0)), anySelected);
    add(QStringLiteral("legendDisplaySelectedItems"), onLegend(visibleForSelection(1)), anySelected);
    add(QStringLiteral("viewSelectedInLegendByDefaultSettings"),
        onLegend([](IMapLegend &Legend) { return Legend.viewByDefaultSettings(1); }), anySelected);
    add(QStringLiteral("viewSelectedByZnackyDBF"),
        onLegend([](IMapLegend &Legend) { return Legend.viewSelectedByZnackyDBF(); }), anySelected);
}
