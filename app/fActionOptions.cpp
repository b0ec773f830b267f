/*
 * Lets the user change toolbar visibility, theme, flat-menu style and hints, with each handler
 * writing its setting straight to the application object. The constructor builds and wires the
 * controls, Fill loads texts and current values, and EditToolbarOptions runs both before showing
 * the dialog. FFilling is shared by Fill and the change handlers: filling the theme box in code
 * emits the same signal as a user's choice, and the flag keeps that from being stored. Without an
 * application the dialog still opens, showing the text keys, and its change handlers do nothing.
 */
#include "app/fActionOptions.h"

#include "app/fEditShortCuts.h"
#include "app/uMirel32.h"
#include "foundation/uToolBars.h"
#include "platform/uModalRunner.h"
#include "platform/uPlatformLog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

TActionsOptionsF::TActionsOptionsF(QWidget *Owner, TMirel32_ *Application)
    : TFormEx(Owner ? Owner->window() : nullptr)
    , FApplication(Application)
{
    setObjectName(QStringLiteral("ActionsOptionsF"));
    // Returns the pointer with its own type, so a control is created, named and assigned in one
    // expression.
    const auto named = [](auto *w, const char *Name) {
        w->setObjectName(QLatin1String(Name));
        return w;
    };
    pcOptions = named(new QTabWidget(this), "pcOptions");
    // The two pages have no parent here; addTab below hands them to the tab widget, which then
    // owns them.
    tsToolBars = named(new QWidget, "tsToolBars");
    laToolBarsList = named(new QLabel(tsToolBars), "laToolBarsList");
    lbToolBars = named(new QListWidget(tsToolBars), "lbToolBars");
    tsOptions = named(new QWidget, "tsOptions");
    gbMenuStyles = named(new QGroupBox(tsOptions), "gbMenuStyles");
    cbWinXPStyle = named(new QCheckBox(gbMenuStyles), "cbWinXPStyle");
    laStylesList = named(new QLabel(gbMenuStyles), "laStylesList");
    cbStyles = named(new QComboBox(gbMenuStyles), "cbStyles");
    gbFlatMenu = named(new QGroupBox(tsOptions), "gbFlatMenu");
    // The three buttons exclude each other because they share the group box as parent.
    rbFlatMenu0 = named(new QRadioButton(gbFlatMenu), "rbFlatMenu0");
    rbFlatMenu1 = named(new QRadioButton(gbFlatMenu), "rbFlatMenu1");
    rbFlatMenu2 = named(new QRadioButton(gbFlatMenu), "rbFlatMenu2");
    gbFlatButtons = named(new QGroupBox(tsOptions), "gbFlatButtons");
    cbShowHints = named(new QCheckBox(gbFlatButtons), "cbShowHints");
    cbShowShortCuts = named(new QCheckBox(gbFlatButtons), "cbShowShortCuts");
    btShortCuts = named(new QPushButton(this), "btShortCuts");
    btClose = named(new QPushButton(this), "btClose");
    btHelp = named(new QPushButton(this), "btHelp");

    // A buddy takes the focus when the label's mnemonic key is pressed.
    laToolBarsList->setBuddy(lbToolBars);
    laStylesList->setBuddy(cbStyles);
    auto *toolbarsPage = new QVBoxLayout(tsToolBars);
    toolbarsPage->addWidget(laToolBarsList);
    toolbarsPage->addWidget(lbToolBars, 1);

    auto *styles = new QVBoxLayout(gbMenuStyles);
    styles->addWidget(cbWinXPStyle);
    styles->addWidget(laStylesList);
    styles->addWidget(cbStyles);
    auto *flat = new QVBoxLayout(gbFlatMenu);
    flat->addWidget(rbFlatMenu0);
    flat->addWidget(rbFlatMenu1);
    flat->addWidget(rbFlatMenu2);
    auto *hints = new QVBoxLayout(gbFlatButtons);
    hints->addWidget(cbShowHints);
    hints->addWidget(cbShowShortCuts);
    auto *optionsPage = new QVBoxLayout(tsOptions);
    optionsPage->addWidget(gbMenuStyles);
    optionsPage->addWidget(gbFlatMenu);
    optionsPage->addWidget(gbFlatButtons);
    optionsPage->addStretch(1);
    // Fill sets the tab texts by index, 0 for the toolbars and 1 for the options, so the order of
    // these two calls matters.
    pcOptions->addTab(tsToolBars, QString());
    pcOptions->addTab(tsOptions, QString());

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btShortCuts);
    buttons->addStretch(1);
    buttons->addWidget(btClose);
    buttons->addWidget(btHelp);
    auto *main = new QVBoxLayout(this);
    main->addWidget(pcOptions, 1);
    main->addLayout(buttons);
    // Push buttons in a dialog become the default one when they get the focus. Switching that off
    // for the other two keeps btClose the default.
    btClose->setDefault(true);
    btShortCuts->setAutoDefault(false);
    btHelp->setAutoDefault(false);
    resize(420, 440);

    connect(lbToolBars, &QListWidget::itemChanged, this, [this](QListWidgetItem *Item) { lbToolBarsClickCheck(Item); });
    // The clicked signal comes from the user only, not from setChecked, whereas
    // currentIndexChanged of the theme box also fires on changes made in code.
    connect(cbWinXPStyle, &QCheckBox::clicked, this, [this] { cbWinXPStyleClick(); });
    connect(cbStyles, &QComboBox::currentIndexChanged, this, [this] { cbStylesChange(); });
    connect(rbFlatMenu0, &QRadioButton::clicked, this, [this] { rbFlatMenuClick(0); });
    connect(rbFlatMenu1, &QRadioButton::clicked, this, [this] { rbFlatMenuClick(1); });
    connect(rbFlatMenu2, &QRadioButton::clicked, this, [this] { rbFlatMenuClick(2); });
    connect(cbShowHints, &QCheckBox::clicked, this, [this] { cbShowHintsClick(); });
    connect(cbShowShortCuts, &QCheckBox::clicked, this, [this] { cbShowShortCutsClick(); });
    connect(btShortCuts, &QPushButton::clicked, this, [this] { btShortCutsClick(); });
    connect(btHelp, &QPushButton::clicked, this, [this] { btHelpClick(); });
    // The changes are already stored by then, so closing needs no accepting result.
    connect(btClose, &QPushButton::clicked, this, [this] { SetModalResult(this, mrCancel); });
}

QString TActionsOptionsF::Text(const char *Key) const
{
    // The key stands in for the text when there is no application, so a control is never left
    // blank for that reason.
    return FApplication ? FApplication->GetLangText(QLatin1String(Key), QLatin1String(Key)) : QLatin1String(Key);
}

void TActionsOptionsF::Fill()
{
    // Raised before the first control is touched and lowered after the last, so that no handler
    // takes a loaded value for a user's change.
    FFilling = true;
    setWindowTitle(Text("caAOCaption"));
    btClose->setText(Text("btClose"));
    btHelp->setText(Text("btHelp"));
    btShortCuts->setText(Text("caAOShortCuts"));
    pcOptions->setTabText(0, Text("caAOToolBars"));
    pcOptions->setTabText(1, Text("caAOOptions"));
    laToolBarsList->setText(Text("caAOToolBarsList"));
    gbMenuStyles->setTitle(Text("caAOMenuStyles"));
    cbWinXPStyle->setText(Text("caAOWinXPStyle"));
    laStylesList->setText(Text("caAOStylesList"));
    gbFlatMenu->setTitle(Text("caAOFlatMenu"));
    rbFlatMenu0->setText(Text("caAOFlatMenu0"));
    rbFlatMenu1->setText(Text("caAOFlatMenu1"));
    rbFlatMenu2->setText(Text("caAOFlatMenu2"));
    gbFlatButtons->setTitle(Text("caAOFlatButtons"));
    cbShowHints->setText(Text("caAOShowHints"));
    cbShowShortCuts->setText(Text("caAOShowShortCuts"));
    pcOptions->setCurrentIndex(0);

    // The toolbars in the manager's order.
    lbToolBars->clear();
    // Row i of the list is item i of the manager. lbToolBarsClickCheck uses the row as the
    // manager's index, so the list must not be sorted or filtered.
    if (TToolBars *bars = FApplication ? FApplication->ToolBars.get() : nullptr) {
        for (int i = 0; i < bars->Count(); ++i) {
            TToolBarItem *item = bars->GetItem(i);
            // An item without a toolbar widget is listed under its name in the manager.
            auto *entry = new QListWidgetItem(item->Toolbar ? item->Toolbar->windowTitle() : bars->Names(i));
            entry->setFlags(entry->flags() | Qt::ItemIsUserCheckable);
            // The state is set before the entry joins the list, so it raises no itemChanged.
            entry->setCheckState(item->IsVisible() ? Qt::Checked : Qt::Unchecked);
            lbToolBars->addItem(entry);
        }
    }

    // Null without an application or options; the check boxes that read it then show unchecked.
    TSystemOptions_Common_ *common
        = FApplication && FApplication->Options ? FApplication->Options->Common() : nullptr;
    // The system's visual styles are always available here.
    cbWinXPStyle->setEnabled(common != nullptr);
    cbWinXPStyle->setChecked(common && common->GetEnableXPTheme());
    cbStyles->clear();
    TThemeSwitcher *switcher = FApplication && FApplication->Options ? FApplication->Options->ThemeSwitcher() : nullptr;
    if (switcher) {
        const QStringList themes = switcher->AvailableThemes();
        cbStyles->addItems(themes);
        int index = -1;
        // The stored theme name has priority; the switcher's current theme is used only when there
        // are no common options.
        const QString stored = common ? common->GetToolBarsTheme() : switcher->Theme();
        for (int i = 0; i < themes.size(); ++i)
            if (themes.at(i).compare(stored, Qt::CaseInsensitive) == 0)
                index = i;
        // A stored name that matches no theme leaves index at -1, and qMax turns that into 0, the
        // first theme. This affects the display only, as FFilling keeps it from being stored. An
        // empty list selects nothing.
        cbStyles->setCurrentIndex(themes.isEmpty() ? -1 : qMax(index, 0));
        // Only the low seven bits choose the button: 0x81 gives 1 and checks rbFlatMenu1. Any
        // result other than 1 or 2 checks rbFlatMenu0.
        const int flatStyle = switcher->FlatMenuStyle() & 0x7F;
        (flatStyle == 1 ? rbFlatMenu1 : flatStyle == 2 ? rbFlatMenu2 : rbFlatMenu0)->setChecked(true);
    } else {
        rbFlatMenu0->setChecked(true);
    }
    cbShowHints->setChecked(common && common->ToolBarsShowHint());
    cbShowShortCuts->setChecked(common && common->ShowShortCutInHint());
    FFilling = false;
}

void TActionsOptionsF::lbToolBarsClickCheck(QListWidgetItem *Item)
{
    if (FFilling || !Item)
        return;
    TToolBars *bars = FApplication ? FApplication->ToolBars.get() : nullptr;
    // The row is -1 for an item that is not in the list, and the manager's count is asked anew
    // because it may differ from the count at filling time.
    const int row = lbToolBars->row(Item);
    if (!bars || row < 0 || row >= bars->Count())
        return;
    bars->GetItem(row)->SetVisible(Item->checkState() == Qt::Checked);
}

void TActionsOptionsF::cbWinXPStyleClick()
{
    if (FFilling || !FApplication || !FApplication->Options)
        return;
    // The clicked signal arrives after the box has toggled, so isChecked already gives the new
    // state. The two hint handlers below rely on the same order.
    FApplication->Options->Common()->SetEnableXPTheme(cbWinXPStyle->isChecked());
}

void TActionsOptionsF::cbStylesChange()
{
    // The index is -1 when the box has no selection, for instance after it is cleared, and there
    // is no theme name to store then.
    if (FFilling || !FApplication || !FApplication->Options || cbStyles->currentIndex() < 0)
        return;
    // The exception ends here because Qt does not support exceptions passing through its signal
    // delivery. It is logged, and the box keeps the user's choice.
    try {
        FApplication->Options->Common()->SetToolBarsTheme(cbStyles->currentText());
    } catch (...) {
        DebugLogException(QStringLiteral("TActionsOptionsF.cbStylesChange"));
    }
}

// Style is 0, 1 or 2, fixed by the connections in the constructor, and matches the numbers Fill
// uses to check a button.
void TActionsOptionsF::rbFlatMenuClick(qint32 Style)
{
    if (FFilling || !FApplication || !FApplication->Options)
        return;
    try {
        FApplication->Options->Common()->SetFlatMenuStyle(Style);
    } catch (...) {
        DebugLogException(QStringLiteral("TActionsOptionsF.rbFlatMenuClick"));
    }
}

void TActionsOptionsF::cbShowHintsClick()
{
    if (FFilling || !FApplication || !FApplication->Options)
        return;
    FApplication->Options->Common()->SetToolBarsShowHint(cbShowHints->isChecked());
}

void TActionsOptionsF::cbShowShortCutsClick()
{
    if (FFilling || !FApplication || !FApplication->Options)
        return;
    FApplication->Options->Common()->SetShowShortCutInHint(cbShowShortCuts->isChecked());
}

void TActionsOptionsF::btShortCutsClick() { EditShortCuts(this, FApplication); }

void TActionsOptionsF::btHelpClick()
{
    // HelpContext is passed as it stands, 0 unless it has been set from outside. Without an
    // actions application the button does nothing.
    if (FApplication && FApplication->ActionsApplication())
        FApplication->ActionsApplication()->ShowHelpContext(HelpContext);
}

// The modal result is dropped, as there is nothing left to apply or undo when the dialog closes.
void EditToolbarOptions(QWidget *Owner, TMirel32_ *Application)
{
    TActionsOptionsF form(Owner, Application);
    form.Fill();
    ShowModal(&form);
}
