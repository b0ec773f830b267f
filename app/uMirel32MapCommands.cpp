// The commands behind the map windows' toolbar items and the map menus, and the attribute windows' selection
// display. A map command runs the member of the same name of the active map window's automation twin, so the user
// and automation clients take the same path; without an active map window the commands are disabled.
#include "app/uMirel32.h"

#include "automation/uMapWindowAuto.h"
#include "legend/uMapLegend.h"
#include "mapwindows/uDBWindows.h"
#include "mapwindows/uMapWindows.h"
#include "platform/uSysUtils.h"

#include <functional>

namespace {

// The member of the twin that a command runs, and its result.
using TTwinMember = std::function<HRESULT(IMapWindow &Twin)>;

// The layer kinds of the visibility items: the word in the command names, the twin's switch and saver, and the
// legend's state of the kind.
struct TLayerKindCommands {
    const char *Kind;
    HRESULT (IMapWindow::*Set)(qint32, HRESULT &);
    HRESULT (IMapWindow::*Save)(HRESULT &);
    qint32 TMapLegend_::*State;
};

const TLayerKindCommands LayerKinds[] = {
    {"Points", &IMapWindow::setViewPoints, &IMapWindow::saveViewPointsAsDefault, &TMapLegend_::VisiblePoints},
    {"Texts", &IMapWindow::setViewTexts, &IMapWindow::saveViewTextsAsDefault, &TMapLegend_::VisibleTexts},
    {"Lines", &IMapWindow::setViewLines, &IMapWindow::saveViewLinesAsDefault, &TMapLegend_::VisibleLines},
    {"Areas", &IMapWindow::setViewAreas, &IMapWindow::saveViewAreasAsDefault, &TMapLegend_::VisibleAreas},
    {"BinRasters", &IMapWindow::setViewBinRasters, &IMapWindow::saveViewBinRastersAsDefault,
     &TMapLegend_::VisibleRastersB},
    {"ColorRasters", &IMapWindow::setViewColorRasters, &IMapWindow::saveViewColorRastersAsDefault,
     &TMapLegend_::VisibleRastersC},
    {"MapSheets", &IMapWindow::setViewMapSheets, &IMapWindow::saveViewMapSheetsAsDefault,
     &TMapLegend_::VisibleMapSheets},
    {"Grids", &IMapWindow::setViewGrids, &IMapWindow::saveViewGridsAsDefault, &TMapLegend_::VisibleGrids},
};

// The states the items "_N", "_Default" and "_Y" choose.
struct TKindState {
    const char *Suffix;
    qint32 Flag;
};
const TKindState KindStates[] = {{"_N", -1}, {"_Default", 0}, {"_Y", 1}};

} // namespace

void TMirel32_::RegisterMapWindowCommands()
{
    const ComPtr<IMRCommandManager> manager = KernelIntf ? KernelIntf->commandManager() : nullptr;
    if (!manager)
        return;
    const auto twinOfActive = [this]() -> ComPtr<IMapWindow> {
        TMapWindow_ *window = ActiveMapWindow();
        return window ? window->Twin : ComPtr<IMapWindow>();
    };
    const auto hasWindow = [this] { return ActiveMapWindow() != nullptr; };
    // A command on the active map window: its twin's member, whose failure comes back as the command's error.
    const auto add = [&](const QString &Name, TTwinMember Run, std::function<bool()> Checked = {},
                         std::function<bool()> Enabled = {}) {
        TKernelCommand command;
        command.Name = Name;
        command.Execute = [twinOfActive, Run, Name](qint32, QString &ErrorText) -> qint32 {
            const ComPtr<IMapWindow> twin = twinOfActive();
            if (!twin)
                return 0;
            const HRESULT hr = Run(*twin);
            if (SUCCEEDED(hr))
                return 0;
            ErrorText = QStringLiteral("%1: %2").arg(Name, SysErrorMessage(hr));
            return hr;
        };
        command.Checked = std::move(Checked);
        command.Enabled = Enabled ? std::move(Enabled) : std::function<bool()>(hasWindow);
        manager->registerCommand(command);
    };

    add(QStringLiteral("refresh"), [](IMapWindow &W) { return W.refresh(); });
    add(QStringLiteral("fitAll"), [](IMapWindow &W) { return W.fitAll(); });
    // One zoom step in or out about the centre of the map.
    add(QStringLiteral("zoomIn"), [](IMapWindow &W) { return W.zoomByCenter(1); });
    add(QStringLiteral("zoomOut"), [](IMapWindow &W) { return W.zoomByCenter(-1); });
    add(QStringLiteral("zoomToSelectedInLegend"), [](IMapWindow &W) { return W.zoomToSelectedInLegend(); });
    // The view history of the active window.
    const auto history = [this](bool Next) {
        TMapWindow_ *window = ActiveMapWindow();
        TViewPorts_ *views = window ? window->History.get() : nullptr;
        return views && (Next ? views->AvailableNext() : views->AvailablePrevious());
    };
    add(QStringLiteral("previousViewPort"), [](IMapWindow &W) {
        ComPtr<IViewPorts> views;
        const HRESULT hr = W.get_ViewPorts(views);
        return FAILED(hr) || !views ? hr : views->previous();
    }, {}, [history] { return history(false); });
    add(QStringLiteral("nextViewPort"), [](IMapWindow &W) {
        ComPtr<IViewPorts> views;
        const HRESULT hr = W.get_ViewPorts(views);
        return FAILED(hr) || !views ? hr : views->next();
    }, {}, [history] { return history(true); });
    add(QStringLiteral("setPropertiesByDialog"), [](IMapWindow &W) { return W.setPropertiesByDialog(); });
    add(QStringLiteral("setCoordSysByDialog"), [](IMapWindow &W) {
        qint32 changed = 0;
        return W.setCoordSysByDialog(changed);
    });
    add(QStringLiteral("addCurrentViewPortToList"), [](IMapWindow &W) { return W.addCurrentViewPortToList(); });
    add(QStringLiteral("printWindow"), [](IMapWindow &W) { return W.printWindow(); });
    // A copy of the window, drawn at once.
    add(QStringLiteral("duplicate"), [](IMapWindow &W) { return W.duplicate(1); });
    add(QStringLiteral("invertVisibleScrollBars"), [](IMapWindow &W) { return W.invertVisibleScrollBars(); },
        [this] {
            TMapWindow_ *window = ActiveMapWindow();
            return window && window->VisibleScrollBars();
        });
    add(QStringLiteral("visiblePreviewWindow"), [](IMapWindow &W) {
        qint32 shown = 0;
        const HRESULT hr = W.get_visiblePreviewWindow(shown);
        return FAILED(hr) ? hr : W.put_visiblePreviewWindow(shown ? 0 : 1);
    }, [this] {
        TMapWindow_ *window = ActiveMapWindow();
        return window && window->Preview && window->Preview->IsVisible();
    });

    // The visibility items of each layer kind: all hidden, each layer by its saved default, all shown (checked while
    // the active window's legend is in that state), and saving the present visibility as the layers' default.
    for (const TLayerKindCommands &kind : LayerKinds) {
        const QString word = QLatin1String(kind.Kind);
        for (const TKindState &state : KindStates) {
            const auto set = kind.Set;
            const qint32 flag = state.Flag;
            const auto stateOf = kind.State;
            add(QStringLiteral("setView") + word + QStringLiteral("InMW") + QLatin1String(state.Suffix),
                [set, flag](IMapWindow &W) {
                    HRESULT result = 0;
                    return (W.*set)(flag, result);
                },
                [this, stateOf, flag] {
                    TMapWindow_ *window = ActiveMapWindow();
                    return window && window->Legend && (*window->Legend).*stateOf == flag;
                });
        }
        const auto save = kind.Save;
        add(QStringLiteral("saveView") + word + QStringLiteral("AsDefault"), [save](IMapWindow &W) {
            HRESULT result = 0;
            return (W.*save)(result);
        });
    }

    // The selection of the active attribute window drawn in a map window (one is offered when there is none).
    TKernelCommand selection;
    selection.Name = QStringLiteral("showSelectionInMap");
    selection.Execute = [this](qint32, QString &) -> qint32 {
        TDBWindow_ *window = ActiveDBWindow();
        if (TMRActiveDBGrid *grid = window ? window->GridControl() : nullptr)
            grid->ShowSelection();
        return 0;
    };
    selection.Enabled = [this] {
        TDBWindow_ *window = ActiveDBWindow();
        return window && window->GridControl() && window->DataItem();
    };
    manager->registerCommand(selection);
}
