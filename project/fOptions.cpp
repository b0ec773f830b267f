/*
 * Runs the modal options window of a project: a tree of keys, and beside it either the values of
 * the chosen key or the page that orders the map layers. ShowProjectOptions builds the item tree
 * from the kernel's property container, fills the widgets and shows the window. Tree nodes, list
 * rows and the view root only point at items that OptionsTree owns, so they are emptied before
 * that tree is replaced. Choosing a node refills the list, and choosing a row refills the value
 * menu. An edit changes the item in memory and sets Modified; acSaveExecute then writes the items
 * to the container, from which the project settings are reloaded after OK.
 */
#include "project/fOptions.h"

#include "colour/fColSym.h"
#include "foundation/uConvertTools.h"
#include "foundation/uFormPlacement.h"
#include "foundation/uHTMLHelpHook.h"
#include "foundation/uImageList.h"
#include "foundation/uImages.h"
#include "platform/uCodePage.h"
#include "platform/uMessageBus.h"
#include "platform/uModalRunner.h"
#include "platform/uRegistry.h"
#include "platform/uSysUtils.h"
#include "project/fGetDouble.h"
#include "project/fGetTransparency.h"
#include "project/uMRProject.h"
#include "project/uMRProjectSettings.h"
#include "project/uProjectHost.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// In tvPrp and lvPrp this role holds a TOptionsItem_ pointer as void *, which the row does not
// own; in lvLayersOrder it holds the layer's number as an int.
constexpr int OptionItemRole = Qt::UserRole + 1;

// An empty value and one that cannot be converted both read as 0, so the display and menu code can
// call this on a value of another type without handling exceptions. The three readers below follow
// the same pattern with their own defaults.
qint32 IntOf(const OleVariant &Value)
{
    try {
        return Value.IsEmpty() ? 0 : Value.AsInteger();
    } catch (...) {
        return 0;
    }
}

double DoubleOf(const OleVariant &Value)
{
    try {
        return Value.IsEmpty() ? 0 : Value.AsDouble();
    } catch (...) {
        return 0;
    }
}

QString StringOf(const OleVariant &Value)
{
    try {
        return Value.IsEmpty() ? QString() : Value.AsString();
    } catch (...) {
        return QString();
    }
}

bool BoolOf(const OleVariant &Value)
{
    try {
        return Value.IsEmpty() ? false : Value.AsBoolean();
    } catch (...) {
        return false;
    }
}

// The kinds in these four groups hold either a colour or symbol number, 0 or greater, or a
// negative number that selects the alternative named by AlternativeKey. Kinds 5, 6, 15 and 16 hold
// a colour or symbol too but are left out, because they have no alternative.
bool IsColorOrAlt(qint32 Kind) { return Kind == 7 || Kind == 8 || Kind == 23; }
bool IsLineOrAlt(qint32 Kind) { return Kind == 9 || Kind == 12 || Kind == 35; }
bool IsAreaOrAlt(qint32 Kind) { return Kind == 10 || Kind == 13 || Kind == 36; }
bool IsPointOrAlt(qint32 Kind) { return Kind == 11 || Kind == 14 || Kind == 37; }
bool HasAlternative(qint32 Kind)
{
    return IsColorOrAlt(Kind) || IsLineOrAlt(Kind) || IsAreaOrAlt(Kind) || IsPointOrAlt(Kind);
}

// The geometry kind of a symbol value: 1 points, 2 lines, 3 areas; 0 for other kinds.
int SymbolGeometry(qint32 Kind)
{
    if (Kind == 6 || IsLineOrAlt(Kind))
        return 2;
    if (Kind == 15 || IsAreaOrAlt(Kind))
        return 3;
    if (Kind == 16 || IsPointOrAlt(Kind))
        return 1;
    // ValueMenuClick relies on this 0: for a kind with an alternative it means that a colour, not
    // a symbol, has to be picked.
    return 0;
}

// Meant for kinds that pass HasAlternative. Kinds 7, 35, 36 and 37 share one text and 8 to 11
// another; what is left of those kinds, 12, 13, 14 and 23, falls through to the last one.
QString AlternativeKey(qint32 Kind)
{
    if (Kind == 7 || Kind == 35 || Kind == 36 || Kind == 37)
        return QStringLiteral("caMLIPDisplayColSymType6");
    if (Kind >= 8 && Kind <= 11)
        return QStringLiteral("caMLIPDisplayColSymType3");
    return QStringLiteral("caMLIPDisplayColSymType7");
}

// Keys with a fixed list of choices: the prefix of the choice texts and the values.
struct TChoices {
    QString Prefix;
    // Both bounds are included. A lower bound of -1 adds the ByMirel choice in front of the
    // numbered ones.
    int First;
    int Last;
};

// Returns false and leaves Choices untouched for a kind without a fixed list, so callers may use
// Choices only after true. A new kind with a fixed list needs a line here and language texts under
// its prefix; ValueText and FillValueMenu then pick it up without further change.
bool ChoicesOf(qint32 Kind, TChoices &Choices)
{
    switch (Kind) {
    case 4: Choices = {QStringLiteral("kd_RasterEdge"), 0, 2}; return true;
    case 17: Choices = {QStringLiteral("kd_GridType"), 0, 1}; return true;
    case 24: Choices = {QStringLiteral("kd_SelectType"), 0, 7}; return true;
    case 25: Choices = {QStringLiteral("kd_LU_"), 0, 1}; return true;
    case 32: Choices = {QStringLiteral("kd_AU_"), 0, 3}; return true;
    case 38: Choices = {QStringLiteral("kd_SFAreasEdgeShow"), 0, 3}; return true;
    case 49: Choices = {QStringLiteral("kd_Data3DNew"), -1, 1}; return true;
    case 50: Choices = {QStringLiteral("kd_Data3DOpen"), -1, 2}; return true;
    default: return false;
    }
}

// For kind 49 the values -1, 0 and 1 give kd_Data3DNewByMirel, kd_Data3DNew0 and kd_Data3DNew1.
QString ChoiceKey(const TChoices &Choices, qint32 Value)
{
    if (Value < 0)
        return Choices.Prefix + QStringLiteral("ByMirel");
    return Choices.Prefix + QString::number(Value);
}

// True for kinds that are set from the popup menu instead of a dialog. No kind is in both this set
// and that of HasEdit; keep it so, since FillValueMenu tests HasEdit first and would not offer the
// choices of a kind found in both.
bool HasChoices(qint32 Kind)
{
    TChoices c;
    return Kind == 3 || Kind == 40 || HasAlternative(Kind) || ChoicesOf(Kind, c);
}

bool HasEdit(qint32 Kind)
{
    switch (Kind) {
    case 1: case 5: case 6: case 15: case 16: case 18: case 19: case 20: case 21: case 22: case 33: case 34:
    case 39: case 41: case 48: case 51:
        return true;
    default:
        return false;
    }
}

qint32 AnsiCodePageNumber() { return CurrentCodePage(); }
qint32 OemCodePageNumber() { return ::OemCodePage(); }

// Both tables are indexed by the layer's number less one and must keep the same order: layer 4
// takes entry 3, which is txMapSheets here and _mapSheet below.
const char *const LayerTexts[10] = {"txPoints", "txTexts",     "txGrids", "txMapSheets", "txLines",
                                    "txAnotDBS", "txAreas",    "txWMSLayers", "txBinRasters", "txRasters"};
const char *const LayerImages[10] = {"_point", "_text",       "_grid",  "_mapSheet",   "_line",
                                     "_anotLayer", "_area",   "_globe", "_raster_bin", "_raster_color"};

} // namespace

// Creates the widgets only, without captions or content. The caller still has to set OptionsTree
// and call BuildTree and Localize before showing the window, as ShowProjectOptions does.
TOptionsF::TOptionsF(QWidget *Owner, IProjectHost *Application, TMRProjectSettings_ *ASettings,
                     const QString &ATitle)
    : TFormEx(Owner), Settings(ASettings), Title(ATitle), App(Application)
{
    setObjectName(QStringLiteral("TOptionsF"));
    SetHelpContext(this, OptionsHelpContext);
    FormCreate();
}

// The view root refers to items of the options tree without owning them: empty its list before it goes.
static void DropViewRoot(std::unique_ptr<TOptionsItem_> &ViewRoot)
{
    if (ViewRoot)
        ViewRoot->Children.Clear();
    ViewRoot.reset();
}

TOptionsF::~TOptionsF()
{
    // The view root borrows its children from OptionsTree, so it goes first, while those items
    // still exist.
    DropViewRoot(ViewRoot);
    OptionsTree.reset();
}

// Falls back to the key itself when there is no host or no language manager, so a caption is then
// the raw key instead of blank.
QString TOptionsF::Text(const QString &Key) const
{
    if (App)
        if (ComPtr<IMRLanguageManager> lm = App->LanguageManager())
            return lm->getText(Key);
    return Key;
}

// Builds menu, toolbar, tree, the two pages and the buttons, and connects them. Captions stay
// empty until Localize, and the item commands stay hidden until a row is chosen.
void TOptionsF::FormCreate()
{
    auto *layout = new QVBoxLayout(this);
    TBToolbar1 = new QMenuBar(this);
    TBToolbar1->setObjectName(QStringLiteral("TBToolbar1"));
    TBToolbar1->setNativeMenuBar(false);
    layout->setMenuBar(TBToolbar1);

    // Makes a command owned by the window and bound to a member function. The same QAction can
    // then sit in the menu and the toolbar, so that enabling or renaming it once changes both.
    auto action = [this](const char *Name, void (TOptionsF::*Handler)()) {
        auto *a = new QAction(this);
        a->setObjectName(QLatin1String(Name));
        connect(a, &QAction::triggered, this, [this, Handler] { (this->*Handler)(); });
        return a;
    };
    acUp = action("acUp", &TOptionsF::acUpExecute);
    acSave = action("acSave", &TOptionsF::acSaveExecute);
    acExit = action("acExit", &TOptionsF::acExitExecute);
    acReset = action("acReset", &TOptionsF::acResetExecute);
    acSaveAsDefault = action("acSaveAsDefault", &TOptionsF::acSaveAsDefaultExecute);
    // Both start disabled: tvPrpChange enables acUp once a node below the root is current, and
    // SetModified enables acSave with the first change.
    acUp->setEnabled(false);
    acSave->setEnabled(false);

    // One menu serves as the context menu of a row, as the list of choices popped up by EditValue
    // and as the source of tbSubValue. FillValueMenu rebuilds it for a given row, and
    // ValueMenuClick carries out the entry chosen.
    tbValues = new QMenu(this);
    tbValues->setObjectName(QStringLiteral("tbValues"));
    connect(tbValues, &QMenu::triggered, this, [this](QAction *a) { ValueMenuClick(a); });

    TBItem = TBToolbar1->addMenu(QString());
    TBItem->setObjectName(QStringLiteral("TBItem"));
    TBItem->addAction(acUp);
    tbSubValue = new QMenu(TBItem);
    tbSubValue->setObjectName(QStringLiteral("tbSubValue"));
    // The submenu shows the items of the value menu.
    connect(tbSubValue, &QMenu::aboutToShow, this, [this] {
        // The submenu only borrows the actions, which tbValues owns. They are taken over anew at
        // each opening because FillValueMenu replaces them whenever another row is chosen.
        tbSubValue->clear();
        tbSubValue->addActions(tbValues->actions());
    });
    TBItem->addMenu(tbSubValue);
    tbOpen = TBItem->addAction(QString());
    tbOpen->setObjectName(QStringLiteral("tbOpen"));
    connect(tbOpen, &QAction::triggered, this, [this] { tbEditClick(); });
    tbEdit = TBItem->addAction(QString());
    tbEdit->setObjectName(QStringLiteral("tbEdit"));
    connect(tbEdit, &QAction::triggered, this, [this] { tbEditClick(); });
    tbAllSame = TBItem->addAction(QString());
    tbAllSame->setObjectName(QStringLiteral("tbAllSame"));
    connect(tbAllSame, &QAction::triggered, this, [this] { tbAllSameClick(); });
    TBItem->addAction(acExit);
    // Visibility and enabling are handled apart: FillValueMenu shows the commands that fit the
    // kind of item, and lvPrpSelectItem enables them while a row is selected.
    for (QAction *a : {tbSubValue->menuAction(), tbOpen, tbEdit, tbAllSame}) {
        a->setVisible(false);
        a->setEnabled(false);
    }

    TBToolbar2 = new QToolBar(this);
    TBToolbar2->setObjectName(QStringLiteral("TBToolbar2"));
    TBToolbar2->addAction(acUp);
    TBToolbar2->addAction(acReset);
    layout->addWidget(TBToolbar2);

    auto *splitter = new QSplitter(this);
    tvPrp = new QTreeWidget(splitter);
    tvPrp->setObjectName(QStringLiteral("tvPrp"));
    tvPrp->setHeaderHidden(true);
    tvPrp->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Filling the list hangs on this signal, so moving the current node from code, as OpenKey and
    // acUpExecute do, is enough to show the other key.
    connect(tvPrp, &QTreeWidget::currentItemChanged, this, [this] { tvPrpChange(); });

    pgPrp = new QStackedWidget(splitter);
    pgPrp->setObjectName(QStringLiteral("pgPrp"));
    tsValues = new QWidget(pgPrp);
    tsValues->setObjectName(QStringLiteral("tsValues"));
    auto *vl = new QVBoxLayout(tsValues);
    vl->setContentsMargins(0, 0, 0, 0);
    lvPrp = new QTreeWidget(tsValues);
    lvPrp->setObjectName(QStringLiteral("lvPrp"));
    lvPrp->setColumnCount(2);
    lvPrp->setRootIsDecorated(false);
    lvPrp->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvPrp->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Without this policy the widget would not send customContextMenuRequested, which is handled
    // below.
    lvPrp->setContextMenuPolicy(Qt::CustomContextMenu);
    vl->addWidget(lvPrp);
    connect(lvPrp, &QTreeWidget::itemSelectionChanged, this, [this] { lvPrpSelectItem(); });
    connect(lvPrp, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *Row) {
        EditItem(Row ? static_cast<TOptionsItem_ *>(Row->data(0, OptionItemRole).value<void *>()) : nullptr, Row);
    });
    connect(lvPrp, &QWidget::customContextMenuRequested, this, [this](const QPoint &P) {
        if (QTreeWidgetItem *row = lvPrp->itemAt(P)) {
            // The menu is filled for the row under the pointer. The point is in viewport
            // coordinates, which suits itemAt and is also why the viewport does the mapping to the
            // screen.
            FillValueMenu(static_cast<TOptionsItem_ *>(row->data(0, OptionItemRole).value<void *>()), row);
            // Kinds with neither an editor nor choices leave the menu empty, and then nothing is
            // popped up.
            if (!tbValues->isEmpty())
                tbValues->popup(lvPrp->viewport()->mapToGlobal(P));
        }
    });
    pgPrp->addWidget(tsValues);

    tsLayersOrder = new QWidget(pgPrp);
    tsLayersOrder->setObjectName(QStringLiteral("tsLayersOrder"));
    auto *ll = new QVBoxLayout(tsLayersOrder);
    laLayersOrder = new QLabel(tsLayersOrder);
    laLayersOrder->setObjectName(QStringLiteral("laLayersOrder"));
    ll->addWidget(laLayersOrder);
    rbLO1 = new QRadioButton(tsLayersOrder);
    rbLO1->setObjectName(QStringLiteral("rbLO1"));
    rbLO2 = new QRadioButton(tsLayersOrder);
    rbLO2->setObjectName(QStringLiteral("rbLO2"));
    rbLO2->setChecked(true);
    ll->addWidget(rbLO1);
    ll->addWidget(rbLO2);
    laLOItems = new QLabel(tsLayersOrder);
    laLOItems->setObjectName(QStringLiteral("laLOItems"));
    ll->addWidget(laLOItems);
    auto *moves = new QToolBar(tsLayersOrder);
    // The four move buttons only differ in name and handler. They start with no text; Localize
    // gives them arrows and hints.
    auto tool = [&](const char *Name, void (TOptionsF::*Handler)()) {
        auto *b = new QToolButton(moves);
        b->setObjectName(QLatin1String(Name));
        moves->addWidget(b);
        connect(b, &QToolButton::clicked, this, [this, Handler] { (this->*Handler)(); });
        return b;
    };
    tbUA = tool("tbUA", &TOptionsF::tbUAClick);
    tbU1 = tool("tbU1", &TOptionsF::tbU1Click);
    tbD1 = tool("tbD1", &TOptionsF::tbD1Click);
    tbDA = tool("tbDA", &TOptionsF::tbDAClick);
    ll->addWidget(moves);
    lvLayersOrder = new QListWidget(tsLayersOrder);
    lvLayersOrder->setObjectName(QStringLiteral("lvLayersOrder"));
    ll->addWidget(lvLayersOrder);
    connect(lvLayersOrder, &QListWidget::currentRowChanged, this, [this] { UpdateLayersButtons(); });
    // Connected to clicked and not to toggled: setChecked does not emit clicked, so
    // ShowLayersOrderPage can set the buttons from the stored value without marking the options as
    // modified. Both buttons share one handler, which reads the state of rbLO2.
    connect(rbLO1, &QRadioButton::clicked, this, [this] { rbLO1Click(); });
    connect(rbLO2, &QRadioButton::clicked, this, [this] { rbLO1Click(); });
    pgPrp->addWidget(tsLayersOrder);
    splitter->setStretchFactor(1, 1);
    layout->addWidget(splitter, 1);

    auto *bottom = new QHBoxLayout;
    auto button = [&](const char *Name) {
        auto *b = new QPushButton(this);
        b->setObjectName(QLatin1String(Name));
        // Push buttons in a dialog are otherwise auto-default and would take over the Enter key
        // when focused; with this off, btOK stays the default button.
        b->setAutoDefault(false);
        bottom->addWidget(b);
        return b;
    };
    btSaveAsDefault = button("btSaveAsDefault");
    // Goes through the action, so the button and the command share one handler.
    connect(btSaveAsDefault, &QPushButton::clicked, acSaveAsDefault, &QAction::trigger);
    bottom->addStretch(1);
    btOK = button("btOK");
    btOK->setDefault(true);
    btCancel = button("btCancel");
    btHelp = button("btHelp");
    connect(btOK, &QPushButton::clicked, this, [this] { SetModalResult(this, mrOk); });
    connect(btCancel, &QPushButton::clicked, this, [this] { SetModalResult(this, mrCancel); });
    connect(btHelp, &QPushButton::clicked, this, [this] { btHelpClick(); });
    layout->addLayout(bottom);
    sbStatus = new QStatusBar(this);
    sbStatus->setObjectName(QStringLiteral("sbStatus"));
    sbStatus->setSizeGripEnabled(true);
    layout->addWidget(sbStatus);
    resize(640, 480);
}

// Sets the texts of the fixed widgets. Tree nodes and list rows are not touched here, as
// AddTreeNode and AddRow fetch their own texts when they create them.
void TOptionsF::Localize()
{
    setWindowTitle(FormatMessage(Text(QStringLiteral("caOF_OptionsForProject")), {Title}));
    lvPrp->setHeaderLabels({Text(QStringLiteral("txItem")), Text(QStringLiteral("txValue"))});
    TBItem->setTitle(Text(QStringLiteral("miOF_Item")));
    tbSubValue->setTitle(Text(QStringLiteral("miOF_Values")));
    tbOpen->setText(Text(QStringLiteral("miOpen")));
    tbEdit->setText(Text(QStringLiteral("miEdit")));
    tbAllSame->setText(Text(QStringLiteral("miAllSame")));
    laLayersOrder->setText(Text(QStringLiteral("caOF_LO_LayersOrder")));
    rbLO1->setText(Text(QStringLiteral("caOF_LO_Use0")));
    rbLO2->setText(Text(QStringLiteral("caOF_LO_Use1")));
    laLOItems->setText(Text(QStringLiteral("caOF_LO_Order")));
    auto texts = [this](QAction *A, const char *Caption, const char *Short, const char *Long) {
        A->setText(Text(QLatin1String(Caption)));
        A->setToolTip(Text(QLatin1String(Short)));
        A->setStatusTip(Text(QLatin1String(Long)));
    };
    texts(acSave, "miOF_SaveOptions", "shOF_SaveOptions", "lhOF_SaveOptions");
    texts(acUp, "miOF_UpFolder", "shOF_UpFolder", "lhOF_UpFolder");
    texts(acExit, "miOF_Exit", "shOF_Exit", "lhOF_Exit");
    texts(acReset, "btResetValues", "shOF_ResetOptions", "lhOF_ResetOptions");
    texts(acSaveAsDefault, "miOF_SaveAsDefault", "shOF_SaveAsDefault", "lhOF_SaveAsDefault");
    btSaveAsDefault->setText(acSaveAsDefault->text());
    tbUA->setToolTip(Text(QStringLiteral("shLegendItemBringToFront")));
    tbU1->setToolTip(Text(QStringLiteral("shLegendItemMoveUp")));
    tbD1->setToolTip(Text(QStringLiteral("shLegendItemMoveDown")));
    tbDA->setToolTip(Text(QStringLiteral("shLegendItemSendToBack")));
    tbUA->setText(QStringLiteral("<<"));
    tbU1->setText(QStringLiteral("<"));
    tbD1->setText(QStringLiteral(">"));
    tbDA->setText(QStringLiteral(">>"));
    btOK->setText(Text(QStringLiteral("btOK")));
    btCancel->setText(Text(QStringLiteral("btCancel")));
    btHelp->setText(Text(QStringLiteral("btHelp")));
}

// A null Item stands for the root and gets the project image. An item outside the project whose
// image name is empty or not in the list gets _window instead. Without a host or image list the
// icon stays null, which Qt draws as no icon.
QIcon TOptionsF::ImageOf(const TOptionsItem_ *Item) const
{
    QIcon icon;
    TImageList_ *images = App ? App->Images() : nullptr;
    if (!images)
        return icon;
    QString name = Item ? Item->Icon : QStringLiteral("_project");
    if ((name.isEmpty() || images->GetImageIndex(name) < 0) && Item && !Item->InProject)
        name = QStringLiteral("_window");
    images->GetIcon(name, icon);
    return icon;
}

// Rebuilds the tree widget from OptionsTree and makes the root current. With no OptionsTree the
// root stands alone. The old nodes and the old view root are dropped first, because they point at
// items.
void TOptionsF::BuildTree()
{
    tvPrp->clear();
    DropViewRoot(ViewRoot);
    // An artificial key that stands for the whole project. Being a key and in the project, with
    // its borrowed children, it lets ShowKey and acSaveExecute treat the top level like any other
    // key.
    ViewRoot = std::make_unique<TOptionsItem_>(nullptr);
    ViewRoot->IsKey = true;
    ViewRoot->InProject = true;
    RootNode = new QTreeWidgetItem(tvPrp);
    RootNode->setText(0, Title);
    RootNode->setIcon(0, ImageOf(nullptr));
    RootNode->setData(0, OptionItemRole, QVariant::fromValue<void *>(ViewRoot.get()));
    if (OptionsTree) {
        // Two passes fix the order: first the children of the project keys, lifted one level so
        // that the project keys themselves do not appear, then the other keys as they are. A
        // project key with children A and B beside a key C thus gives A, B, C under the root.
        for (int i = 0; i < OptionsTree->Count(); ++i) {
            TOptionsItem_ *key = OptionsTree->GetItem(i);
            if (key->IsProjectKey)
                for (int j = 0; j < key->Count(); ++j)
                    ViewRoot->Children.AddObject(key->Children.Strings(j), key->GetItem(j));
        }
        for (int i = 0; i < OptionsTree->Count(); ++i) {
            TOptionsItem_ *key = OptionsTree->GetItem(i);
            if (!key->IsProjectKey)
                ViewRoot->Children.AddObject(key->Name, key);
        }
    }
    for (int i = 0; i < ViewRoot->Count(); ++i)
        AddTreeNode(ViewRoot->GetItem(i), RootNode);
    tvPrp->expandAll();
    tvPrp->setCurrentItem(RootNode);
    tvPrp->scrollToItem(RootNode);
}

// Adds a node for a key and, by recursion, for the keys below it. Values get no node, since they
// appear as rows of lvPrp once their key is chosen.
void TOptionsF::AddTreeNode(TOptionsItem_ *Item, QTreeWidgetItem *Parent)
{
    if (!Item->IsKey)
        return;
    auto *node = new QTreeWidgetItem(Parent);
    node->setText(0, Text(UnwrapLangKey(Item->Caption)));
    node->setIcon(0, ImageOf(Item));
    node->setData(0, OptionItemRole, QVariant::fromValue<void *>(Item));
    for (int i = 0; i < Item->Count(); ++i)
        AddTreeNode(Item->GetItem(i), node);
}

TOptionsItem_ *TOptionsF::ItemOf(const QTreeWidgetItem *Row)
{
    return Row ? static_cast<TOptionsItem_ *>(Row->data(0, OptionItemRole).value<void *>()) : nullptr;
}

TOptionsItem_ *TOptionsF::SelectedKey() const
{
    QTreeWidgetItem *node = tvPrp->currentItem();
    return node ? static_cast<TOptionsItem_ *>(node->data(0, OptionItemRole).value<void *>()) : nullptr;
}

// The one place that changes Modified, so that acSave is enabled exactly when there is something
// to write back.
void TOptionsF::SetModified(bool Value)
{
    Modified = Value;
    acSave->setEnabled(Value);
}

// Gives the text of the value column. An unknown kind, or a number outside the fixed choices of
// its kind, gives an empty text instead of an error.
QString TOptionsF::ValueText(const TOptionsItem_ *Item) const
{
    const qint32 kind = Item->Kind;
    const OleVariant &v = Item->Value;
    TChoices choices;
    if (ChoicesOf(kind, choices)) {
        const qint32 n = IntOf(v);
        if (n < choices.First || n > choices.Last)
            return QString();
        return Text(ChoiceKey(choices, n));
    }
    // Handled before the switch, so the colour and symbol cases below see only 0 or greater for
    // kinds with an alternative. For example, kind 9 with -1 shows the alternative's text in angle
    // brackets, while kind 9 with 12 shows 12.
    if (HasAlternative(kind) && IntOf(v) < 0) {
        QString alt = AlternativeKey(kind);
        if (App)
            if (ComPtr<IMRLanguageManager> lm = App->LanguageManager())
                alt = lm->getFormText(alt, 5);
        return QStringLiteral("<") + alt + QStringLiteral(">");
    }
    switch (kind) {
    case 1: {
        ComPtr<IMRCSManager> cs = App ? App->CSManager() : ComPtr<IMRCSManager>();
        return cs ? cs->csName(IntOf(v)) : QString();
    }
    case 3:
        return Text(BoolOf(v) ? QStringLiteral("txTrue") : QStringLiteral("txFalse"));
    case 5: case 7: case 8: case 23:
        return GetColorName(TColor(IntOf(v)), App ? App->LanguageManager().get() : nullptr);
    case 6: case 15: case 16: case 9: case 12: case 35: case 10: case 13: case 36: case 11: case 14: case 37:
        // The symbol transfers are not at hand here: the item's number stands for its sample.
        return QString::number(IntOf(v));
    case 19:
        return FormatFloat(QStringLiteral("#,##0.000"), DoubleOf(v)) + QStringLiteral(" m");
    case 21: case 41:
        return QStringLiteral("1 : ") + FormatFloat(QStringLiteral("#,##0"), IntOf(v));
    case 22: case 48:
        return QString::number(IntOf(v)) + QStringLiteral("%");
    case 33:
        return QString::number(IntOf(v));
    case 34:
        return StringOf(v);
    case 39:
        return QString::number(IntOf(v)) + QStringLiteral("x");
    case 40:
        // Only 1 means the ANSI code page; any other number, also one that could not be read,
        // shows the OEM code page. FillValueMenu marks its two choices by the same test.
        return QString::number(IntOf(v) == 1 ? AnsiCodePageNumber() : OemCodePageNumber());
    case 51:
        return FormatFloat(QStringLiteral("#,##0.000"), DoubleOf(v));
    default:
        return QString();
    }
}

void TOptionsF::AddRow(TOptionsItem_ *Item)
{
    auto *row = new QTreeWidgetItem(lvPrp);
    row->setText(0, Text(UnwrapLangKey(Item->Caption)));
    row->setIcon(0, ImageOf(Item));
    row->setData(0, OptionItemRole, QVariant::fromValue<void *>(Item));
    SetRowText(row, Item);
}

// Called when a row is created and again after each change of its value, so the text and the
// colour sample cannot drift apart.
void TOptionsF::SetRowText(QTreeWidgetItem *Row, TOptionsItem_ *Item)
{
    Row->setText(1, Item->IsKey ? Text(QStringLiteral("kd_Folder")) : ValueText(Item));
    const qint32 kind = Item->Kind;
    // Negative numbers get no sample: for kinds with an alternative they do not stand for a
    // colour.
    if (!Item->IsKey && (kind == 5 || IsColorOrAlt(kind)) && IntOf(Item->Value) >= 0) {
        const qint32 c = IntOf(Item->Value);
        QPixmap swatch(16, 16);
        // The red part is in the lowest byte, then green, then blue, the reverse of Qt's packed
        // order, hence the split by hand. The value 255 gives pure red, and 16711680, which is
        // 0xFF0000, gives pure blue.
        swatch.fill(QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
        Row->setIcon(1, QIcon(swatch));
    } else {
        // Clears a sample left from before, for instance when a colour has just been changed to
        // its alternative.
        Row->setIcon(1, QIcon());
    }
}

// Runs after every change of the current node and is called directly after a reset, where the
// signals of the tree are blocked.
void TOptionsF::tvPrpChange()
{
    ShowKey();
    acUp->setEnabled(tvPrp->currentItem() && tvPrp->currentItem() != RootNode);
    UpdateStatus();
}

void TOptionsF::UpdateStatus()
{
    const QString text = GetTreeNodePath(tvPrp->currentItem(), QStringLiteral("\\"));
    // The path is cut in the middle, so that its start and its end stay readable. It may take the
    // width of the bar less 20 pixels, but at least 40: a bar of 640 leaves 620. The tooltip keeps
    // the full path.
    sbStatus->showMessage(sbStatus->fontMetrics().elidedText(text, Qt::ElideMiddle, qMax(sbStatus->width() - 20, 40)));
    sbStatus->setToolTip(text);
}

// Fills the right side for the current node in one of four ways: nothing without a node, one row
// for a key outside the project, a page of its own or an empty list for a key with a tag, and
// otherwise the key's children.
void TOptionsF::ShowKey()
{
    lvPrp->clear();
    // Clearing the list has deleted the rows, so the remembered row must not be used again. With
    // no row left, lvPrpSelectItem then disables the item commands.
    CurrentItem = nullptr;
    CurrentRow = nullptr;
    lvPrpSelectItem();
    TOptionsItem_ *key = SelectedKey();
    if (!key)
        return;
    if (!key->InProject) {
        pgPrp->setCurrentWidget(tsValues);
        // The key is listed as its own single row. EditItem and FillValueMenu recognise this case
        // by the item being the selected key, and then run its command instead of opening it.
        AddRow(key);
        return;
    }
    if (!key->Tag.isEmpty()) {
        tbSubValue->menuAction()->setVisible(false);
        if (key->Tag.compare(QStringLiteral("kd_layersOrder"), Qt::CaseInsensitive) == 0)
            ShowLayersOrderPage(key);
        else
            pgPrp->setCurrentWidget(tsValues);
        return;
    }
    pgPrp->setCurrentWidget(tsValues);
    // Two passes put the subkeys before the values, whatever their order in the item.
    for (int i = 0; i < key->Count(); ++i)
        if (key->GetItem(i)->IsKey)
            AddRow(key->GetItem(i));
    for (int i = 0; i < key->Count(); ++i)
        if (!key->GetItem(i)->IsKey)
            AddRow(key->GetItem(i));
}

// The current row may be unselected, so both are checked. For a selected row the menu is refilled
// at once, because that also decides which of the item commands are visible and sets CurrentItem
// for them.
void TOptionsF::lvPrpSelectItem()
{
    QTreeWidgetItem *row = lvPrp->currentItem();
    const bool selected = row && row->isSelected();
    for (QAction *a : {tbOpen, tbSubValue->menuAction(), tbEdit, tbAllSame})
        a->setEnabled(selected);
    if (selected)
        FillValueMenu(static_cast<TOptionsItem_ *>(row->data(0, OptionItemRole).value<void *>()), row);
}

// Adds a plain choice that carries its value as data. It gets no "command" property, and by this
// ValueMenuClick knows that the data is to be stored as the new value. Without a Name the caption
// serves as object name.
void TOptionsF::AddChoice(const QString &Caption, qint32 Value, bool Checked, const QString &Name)
{
    QAction *a = tbValues->addAction(Caption);
    a->setObjectName(Name.isEmpty() ? Caption : Name);
    a->setCheckable(true);
    a->setChecked(Checked);
    a->setData(Value);
    if (Checked)
        tbValues->setDefaultAction(a);
}

// Rebuilds the value menu for one row and remembers item and row for ValueMenuClick. A null Item
// just empties the menu. The default action is what a double click on the row would do, or, for
// choices, the present value.
void TOptionsF::FillValueMenu(TOptionsItem_ *Item, QTreeWidgetItem *Row)
{
    tbValues->clear();
    CurrentItem = Item;
    CurrentRow = Row;
    if (!Item)
        return;
    auto command = [this](const char *Key) {
        QAction *a = tbValues->addAction(Text(QLatin1String(Key)));
        a->setObjectName(QLatin1String(Key));
        // The language key doubles as the command's identifier, so the test in ValueMenuClick does
        // not depend on the translated caption.
        a->setProperty("command", QLatin1String(Key));
        return a;
    };
    if (Item->IsKey) {
        tbAllSame->setVisible(false);
        tbSubValue->menuAction()->setVisible(false);
        // A key is normally opened in the tree. Only a key outside the project that is already the
        // selected one, and so listed as its own row, offers editing, which runs its command.
        if (Item->InProject || Item != SelectedKey()) {
            tbValues->setDefaultAction(command("miOpen"));
            tbOpen->setVisible(true);
            tbEdit->setVisible(false);
        } else {
            tbValues->setDefaultAction(command("miEdit"));
            tbEdit->setVisible(true);
            tbOpen->setVisible(false);
        }
        return;
    }
    const qint32 kind = Item->Kind;
    if (kind == 1) {
        tbEdit->setVisible(true);
        tbAllSame->setVisible(true);
        tbSubValue->menuAction()->setVisible(false);
        tbValues->setDefaultAction(command("miEdit"));
        command("miAllSame");
        return;
    }
    if (HasEdit(kind)) {
        tbEdit->setVisible(true);
        tbAllSame->setVisible(false);
        tbSubValue->menuAction()->setVisible(false);
        tbValues->setDefaultAction(command("miEdit"));
        return;
    }
    if (!HasChoices(kind))
        return;
    tbEdit->setVisible(false);
    tbAllSame->setVisible(false);
    tbSubValue->menuAction()->setVisible(true);
    const qint32 n = IntOf(Item->Value);
    TChoices choices;
    if (kind == 3) {
        const bool b = BoolOf(Item->Value);
        AddChoice(Text(QStringLiteral("txTrue")), 1, b, QStringLiteral("txTrue"));
        AddChoice(Text(QStringLiteral("txFalse")), 0, !b, QStringLiteral("txFalse"));
    } else if (kind == 40) {
        AddChoice(QString::number(AnsiCodePageNumber()), 1, n == 1);
        AddChoice(QString::number(OemCodePageNumber()), 0, n != 1);
    } else if (ChoicesOf(kind, choices)) {
        for (int i = choices.First; i <= choices.Last; ++i) {
            const QString key = ChoiceKey(choices, i);
            AddChoice(Text(key), i, n == i, key);
        }
    } else {
        const QString alt = AlternativeKey(kind);
        AddChoice(ValueText(Item).isEmpty() || n >= 0 ? QStringLiteral("<") + Text(alt) + QStringLiteral(">")
                                                       : ValueText(Item),
                  -1, n == -1, alt);
        QAction *more = tbValues->addAction(Text(QStringLiteral("caMLIPDisplayColSymType0")) + QStringLiteral("..."));
        more->setObjectName(QStringLiteral("caMLIPDisplayColSymType0"));
        more->setCheckable(true);
        more->setChecked(n != -1);
        // The number the dialog starts from: the present colour or symbol, or 0 when the
        // alternative is set.
        more->setData(n >= 0 ? n : 0);
        more->setProperty("command", QStringLiteral("more"));
        if (n != -1)
            tbValues->setDefaultAction(more);
    }
}

// Changes the item in memory, redraws its row and marks the options as modified. Nothing reaches
// the property container before acSaveExecute. Row may be null, and then only the item changes.
void TOptionsF::SetValue(TOptionsItem_ *Item, QTreeWidgetItem *Row, const OleVariant &Value)
{
    Item->Value = Value;
    if (Row)
        SetRowText(Row, Item);
    lvPrp->viewport()->update();
    SetModified(true);
}

// Runs the kernel command named by the key's tag, which does its own editing. Such a command
// changes the container directly and not the items here, so the container's changed flag is the
// only sign of it: the flag is cleared before the call and read after it. A failed call or a
// result other than 0 leaves Modified as it was.
void TOptionsF::RunKeyCommand(TOptionsItem_ *Key)
{
    IMirelKernel *kernel = App ? App->Kernel() : nullptr;
    if (!kernel || Key->Tag.isEmpty())
        return;
    ComPtr<IPropCon> propCon = kernel->propertyContainer();
    if (propCon)
        propCon->setChanged(false);
    qint32 result = 0;
    if (FAILED(kernel->executeCommand(Key->Tag, 0, result)) || result != 0)
        return;
    if (propCon && propCon->changed())
        SetModified(true);
}

// Looks among the direct children of the current node only, which is enough because the rows for
// keys in the list are children of that node. Making the child current refills the list through
// tvPrpChange, so the row that led here is gone afterwards.
void TOptionsF::OpenKey(TOptionsItem_ *Key)
{
    QTreeWidgetItem *node = tvPrp->currentItem();
    if (!node)
        return;
    for (int i = 0; i < node->childCount(); ++i)
        if (node->child(i)->data(0, OptionItemRole).value<void *>() == Key) {
            tvPrp->setCurrentItem(node->child(i));
            tvPrp->scrollToItem(node->child(i));
            return;
        }
}

void TOptionsF::ValueMenuClick(QAction *Action)
{
    // Copied first, because the work below can reset the members: opening a key refills the list,
    // and ShowKey then clears both.
    TOptionsItem_ *item = CurrentItem;
    QTreeWidgetItem *row = CurrentRow;
    if (!item || !row || !Action)
        return;
    const QString command = Action->property("command").toString();
    if (command == QLatin1String("miOpen")) {
        OpenKey(item);
    } else if (command == QLatin1String("miEdit")) {
        if (item->IsKey && item == SelectedKey())
            RunKeyCommand(item);
        else if (!item->IsKey)
            EditValue(item, row, QPoint());
    } else if (command == QLatin1String("miAllSame")) {
        SetAllSame();
    } else if (command == QLatin1String("more")) {
        const qint32 start = Action->data().toInt();
        const int geometry = SymbolGeometry(item->Kind);
        // The start number is passed to the dialog by reference and stored only when the dialog
        // returns true, so a cancelled choice changes nothing.
        if (geometry == 0) {
            TColor color = start;
            if (App && App->SelectColorByDialog(this, color))
                SetValue(item, row, OleVariant(qint32(color)));
        } else {
            qint32 symbol = start;
            if (App && App->SelectSymbolByDialog(this, geometry, symbol))
                SetValue(item, row, OleVariant(symbol));
        }
    } else {
        const qint32 value = Action->data().toInt();
        // Kind 3 is stored as a boolean and not as 0 or 1, which keeps the type that ValueText
        // reads through BoolOf.
        SetValue(item, row, item->Kind == 3 ? OleVariant(value != 0) : OleVariant(value));
    }
    // The choice is used up. A later tbAllSameClick finds CurrentItem null and takes the selected
    // row again.
    CurrentItem = nullptr;
    CurrentRow = nullptr;
}

// Edits a value by the dialog that fits its kind, or pops up the menu for kinds with choices. Each
// dialog works on a local copy, and SetValue is called only after it succeeds, so cancelling
// leaves both the item and Modified alone. Keys are ignored.
void TOptionsF::EditValue(TOptionsItem_ *Item, QTreeWidgetItem *Row, const QPoint &Point)
{
    if (!Item || Item->IsKey)
        return;
    ComPtr<IMRLanguageManager> lm = App ? App->LanguageManager() : ComPtr<IMRLanguageManager>();
    const qint32 kind = Item->Kind;
    switch (kind) {
    case 1: {
        IMirelKernel *kernel = App ? App->Kernel() : nullptr;
        qint32 id = 0;
        // The id starts at 0 and is accepted only from 1 up, so a call that succeeds without
        // setting an id does not overwrite the present coordinate system.
        if (kernel && SUCCEEDED(kernel->coordSysDialog(WidgetHandle(this), IntOf(Item->Value), id)) && id >= 1)
            SetValue(Item, Row, OleVariant(id));
        return;
    }
    case 5: {
        TColor color = IntOf(Item->Value);
        if (App && App->SelectColorByDialog(this, color))
            SetValue(Item, Row, OleVariant(qint32(color)));
        return;
    }
    case 6: case 15: case 16: {
        qint32 symbol = IntOf(Item->Value);
        if (App && App->SelectSymbolByDialog(this, SymbolGeometry(kind), symbol))
            SetValue(Item, Row, OleVariant(symbol));
        return;
    }
    case 19: case 51: {
        double v = DoubleOf(Item->Value);
        // Both kinds ask for a decimal number; they differ in their texts and in the flag after
        // the 3, which is true only for kind 19.
        const bool ok = kind == 19
            ? GetDoubleByDialog(this, v, Text(QStringLiteral("caOF_SetGridSizeCaption")),
                                Text(QStringLiteral("caOF_SetGridSizeValue")), 3, true, lm.get())
            : GetDoubleByDialog(this, v, Text(QStringLiteral("caOF_ETrfParamCaption")),
                                Text(QStringLiteral("caOF_ETrfParamValue")), 3, false, lm.get());
        if (ok)
            SetValue(Item, Row, OleVariant(v));
        return;
    }
    case 21: case 33: case 39: case 41: case 48: {
        // These kinds share one integer dialog and differ only in the texts, the Positive flag and
        // the limits. Kind 33, for example, passes 0 and 9, and kind 41 goes up to 2147483647, the
        // largest qint32.
        struct { const char *Caption, *Prompt; bool Positive; qint32 Min, Max; } e;
        switch (kind) {
        case 21: e = {"caOF_SetRelScaleCaption", "caOF_SetRelScaleValue", true, 1, 0}; break;
        case 33: e = {"caOF_SetDecPlacesCaption", "caOF_SetDecPlacesValue", false, 0, 9}; break;
        case 39: e = {"caOF_SetPositiveIntKoefC", "caOF_SetPositiveIntKoefV", false, 0, 1000000}; break;
        case 41: e = {"caOF_MinMaxScaleCaption", "caOF_MinMaxScaleValue", false, 0, 2147483647}; break;
        default: e = {"caOF_Oversize", "caOF_OversizeValue", false, 0, 9999}; break;
        }
        qint32 v = IntOf(Item->Value);
        if (GetIntegerByDialog(this, v, Text(QLatin1String(e.Caption)), Text(QLatin1String(e.Prompt)), e.Positive,
                               lm.get(), e.Min, e.Max))
            SetValue(Item, Row, OleVariant(v));
        return;
    }
    case 22: {
        qint32 v = IntOf(Item->Value);
        if (GetTransparencyByDialog(this, v, lm.get()))
            SetValue(Item, Row, OleVariant(v));
        return;
    }
    case 34: {
        TFileDialogCall call;
        call.Kind = TFileDialogCall::Folder;
        call.Title = Text(QStringLiteral("caSysOSubstPathsSelect"));
        call.InitialDir = StringOf(Item->Value);
        call.FileName = call.InitialDir;
        if (ExecuteFileDialog(call))
            SetValue(Item, Row, OleVariant(call.FileName));
        return;
    }
    default:
        if (HasChoices(kind)) {
            // popup returns at once and the choice arrives later through ValueMenuClick, so the
            // item and row have to be remembered here first. A null Point places the menu under
            // the row, otherwise it opens at Point; both are in viewport coordinates.
            FillValueMenu(Item, Row);
            QRect r = Row ? lvPrp->visualItemRect(Row) : QRect();
            tbValues->popup(lvPrp->viewport()->mapToGlobal(Point.isNull() ? r.bottomLeft() : Point));
        }
        return;
    }
}

// The common way in for a double click, which passes the item, and for the menu commands, which
// pass null and mean the current row. In the second case the menu is refilled too, so that
// CurrentItem matches the row being edited.
void TOptionsF::EditItem(TOptionsItem_ *Item, QTreeWidgetItem *Row)
{
    if (!Item) {
        Row = lvPrp->currentItem();
        if (!Row)
            return;
        Item = static_cast<TOptionsItem_ *>(Row->data(0, OptionItemRole).value<void *>());
        FillValueMenu(Item, Row);
    }
    if (!Item)
        return;
    if (!Item->IsKey)
        EditValue(Item, Row, QPoint());
    else if (Item == SelectedKey() && !Item->InProject)
        RunKeyCommand(Item);
    else
        OpenKey(Item);
}

void TOptionsF::tbEditClick() { EditItem(nullptr, nullptr); }

void TOptionsF::tbAllSameClick()
{
    if (!CurrentItem)
        lvPrpSelectItem();
    SetAllSame();
}

// Copies the coordinate system of the current item to the other rows of kind 1 in the list. Only
// the rows of the key now shown are reached; values under other keys keep theirs. The command is
// offered for kind 1 alone, so the number read here is a coordinate system.
void TOptionsF::SetAllSame()
{
    if (!CurrentItem)
        return;
    const qint32 id = IntOf(CurrentItem->Value);
    for (int i = 0; i < lvPrp->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = lvPrp->topLevelItem(i);
        auto *item = static_cast<TOptionsItem_ *>(row->data(0, OptionItemRole).value<void *>());
        if (item && !item->IsKey && item->Kind == 1) {
            item->Value = OleVariant(id);
            SetRowText(row, item);
        }
    }
    lvPrp->viewport()->update();
    SetModified(true);
}

// Fills the page from two values of the key, the order itself and the switch that says whether it
// is used. If either is absent, it returns before touching the page or the remembered values.
void TOptionsF::ShowLayersOrderPage(TOptionsItem_ *Key)
{
    TOptionsItem_ *order = nullptr, *use = nullptr;
    for (int i = 0; i < Key->Count(); ++i) {
        TOptionsItem_ *v = Key->GetItem(i);
        if (v->IsKey)
            continue;
        if (v->Tag.compare(QStringLiteral("kd_layersOrder"), Qt::CaseInsensitive) == 0)
            order = v;
        else if (v->Tag.compare(QStringLiteral("kd_UseLayersOrder"), Qt::CaseInsensitive) == 0)
            use = v;
    }
    if (!order || !use)
        return;
    lvLayersOrder->clear();
    pgPrp->setCurrentWidget(tsLayersOrder);
    FLayersOrderValue = order;
    FUseLayersOrderValue = use;
    TLayersOrder kinds{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    try {
        // Text that cannot be decoded, whether reported by false or by an exception, gives way to
        // the default order, so the list still gets its ten rows. The stored value itself stays as
        // it is until a row is moved.
        if (!DecodeLayersOrder(StringOf(order->Value), kinds))
            DecodeLayersOrder(OPTIONS_DEFAULT_LAYERS_ORDER, kinds);
    } catch (...) {
        DecodeLayersOrder(OPTIONS_DEFAULT_LAYERS_ORDER, kinds);
    }
    TImageList_ *images = App ? App->Images() : nullptr;
    for (quint8 k : kinds) {
        auto *row = new QListWidgetItem(lvLayersOrder);
        row->setData(OptionItemRole, int(k));
        // A number outside 1 to 10 would read past the tables; such a row keeps its number but
        // gets no text or icon.
        if (k >= 1 && k <= 10) {
            row->setText(Text(QLatin1String(LayerTexts[k - 1])));
            QIcon icon;
            if (images && images->GetIcon(QLatin1String(LayerImages[k - 1]), icon))
                row->setIcon(icon);
        }
    }
    const bool used = BoolOf(use->Value);
    rbLO2->setChecked(used);
    rbLO1->setChecked(!used);
    UpdateLayersButtons();
}

// The list is usable only while the custom order is switched on, and the move buttons also need a
// current row. Called whenever either of these may have changed.
void TOptionsF::UpdateLayersButtons()
{
    const bool on = rbLO2->isChecked();
    lvLayersOrder->setEnabled(on);
    laLOItems->setEnabled(on);
    const bool moves = on && lvLayersOrder->currentRow() >= 0;
    for (QToolButton *b : {tbUA, tbU1, tbD1, tbDA})
        b->setEnabled(moves);
}

void TOptionsF::rbLO1Click()
{
    UpdateLayersButtons();
    if (FUseLayersOrderValue)
        FUseLayersOrderValue->Value = OleVariant(rbLO2->isChecked());
    SetModified(true);
}

// Moves the current layer: 0 to the top, 1 one up, 2 one down, any other number to the bottom. The
// list is then encoded again and stored if the order differs.
void TOptionsF::MoveLayer(int How)
{
    const int index = lvLayersOrder->currentRow();
    if (index < 0 || !FLayersOrderValue)
        return;
    const int count = lvLayersOrder->count();
    // Targets are insert positions counted before the old row is deleted, so one down is index +
    // 2. Row 3 moved down is copied to 5, old row 3 is deleted and the copy ends at 4. Moved up,
    // it is copied to 2, which pushes the old row to 4, and that one is deleted.
    int target = How == 0 ? 0 : How == 1 ? index - 1 : How == 2 ? index + 2 : count;
    target = qBound(0, target, count);
    // Insert a copy at the target and delete the row: a target past the row counts one less after the deletion.
    QListWidgetItem *copy = lvLayersOrder->item(index)->clone();
    lvLayersOrder->insertItem(target, copy);
    // takeItem only detaches the row from the list and hands it over, so it has to be deleted
    // here.
    delete lvLayersOrder->takeItem(target <= index ? index + 1 : index);
    lvLayersOrder->setCurrentItem(copy);
    TLayersOrder kinds{};
    // The limit of 10 keeps the loop within the fixed size of the layer order.
    for (int i = 0; i < lvLayersOrder->count() && i < 10; ++i)
        kinds[i] = quint8(lvLayersOrder->item(i)->data(OptionItemRole).toInt());
    const QString order = EncodeLayersOrder(kinds);
    // The first row up or the last row down: the order stays as it was.
    if (StringOf(FLayersOrderValue->Value) == order)
        return;
    FLayersOrderValue->Value = OleVariant(order);
    SetModified(true);
}

void TOptionsF::btHelpClick() { ApplicationHelpContext(HelpContextOf(this)); }

void TOptionsF::acUpExecute()
{
    if (QTreeWidgetItem *node = tvPrp->currentItem())
        if (node->parent())
            tvPrp->setCurrentItem(node->parent());
}

// Writes the items of the project back to the property container; keys outside the project are
// skipped. Without a container it returns early and Modified stays set, so the edits still count
// as unsaved.
void TOptionsF::acSaveExecute()
{
    if (!Modified || !ViewRoot)
        return;
    ComPtr<IPropCon> propCon;
    if (App && App->Kernel())
        propCon = App->Kernel()->propertyContainer();
    if (!propCon)
        return;
    for (int i = 0; i < ViewRoot->Count(); ++i)
        if (ViewRoot->GetItem(i)->InProject)
            TOptionsItem_::WriteBack(ViewRoot->GetItem(i), propCon.get());
    SetModified(false);
}

void TOptionsF::acExitExecute() { SetModalResult(this, mrCancel); }

namespace {
// Counts nodes from the top in tree order, parents before their children, whether or not they are
// expanded: the root is 0 and its first child 1. A null or unknown node gives -1, for which NodeAt
// in turn gives null.
int AbsoluteIndex(QTreeWidget *Tree, QTreeWidgetItem *Node)
{
    int index = 0;
    for (QTreeWidgetItemIterator it(Tree); *it; ++it, ++index)
        if (*it == Node)
            return index;
    return -1;
}

QTreeWidgetItem *NodeAt(QTreeWidget *Tree, int Index)
{
    int index = 0;
    for (QTreeWidgetItemIterator it(Tree); *it; ++it, ++index)
        if (index == Index)
            return *it;
    return nullptr;
}
} // namespace

// Throws away the edits not yet written and builds the tree anew from the property container,
// keeping the place in the tree. Nodes do not survive this, so the selected and the topmost node
// are remembered by position. If a position no longer exists, the root set by BuildTree stays
// current.
void TOptionsF::acResetExecute()
{
    const int selected = AbsoluteIndex(tvPrp, tvPrp->currentItem());
    const int top = AbsoluteIndex(tvPrp, tvPrp->itemAt(0, 0));
    const bool modified = Modified;
    // Keeps tvPrpChange from running while nodes and items are being replaced; the direct call
    // after unblock makes up for it.
    QSignalBlocker block(tvPrp);
    tvPrp->clear();
    DropViewRoot(ViewRoot);
    // These point into the old OptionsTree and must be cleared before it is freed.
    // ShowLayersOrderPage sets them again if the layers key is still the selected one.
    FLayersOrderValue = FUseLayersOrderValue = nullptr;
    CurrentItem = nullptr;
    CurrentRow = nullptr;
    lvPrp->clear();
    OptionsTree.reset();
    ComPtr<IPropCon> propCon;
    if (App && App->Kernel())
        propCon = App->Kernel()->propertyContainer();
    if (propCon)
        OptionsTree = BuildOptionsTree(propCon.get());
    BuildTree();
    if (QTreeWidgetItem *node = NodeAt(tvPrp, selected))
        tvPrp->setCurrentItem(node);
    if (QTreeWidgetItem *node = NodeAt(tvPrp, top))
        tvPrp->scrollToItem(node, QAbstractItemView::PositionAtTop);
    block.unblock();
    tvPrpChange();
    // The flag is carried over, not cleared: a command run by RunKeyCommand may already have
    // changed the container, and ShowProjectOptions needs Modified to know that the settings must
    // be reloaded after OK.
    SetModified(modified);
}

// Only notes the wish and closes the window as OK does. ShowProjectOptions writes the defaults
// once the edits have reached the settings.
void TOptionsF::acSaveAsDefaultExecute()
{
    SaveAsDefault = true;
    SetModalResult(this, mrOk);
}

// Returns false if the window was left by anything but OK or saving as default, and true
// otherwise, also when nothing was changed.
bool ShowProjectOptions(IProjectHost *Application, TMRProjectSettings_ *Settings, const QString &Title)
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    TOptionsF form(Application ? Application->GetMainForm() : nullptr, Application, Settings, Title);
    ComPtr<IPropCon> propCon;
    if (Application && Application->Kernel())
        propCon = Application->Kernel()->propertyContainer();
    try {
        if (propCon)
            form.OptionsTree = BuildOptionsTree(propCon.get());
        form.BuildTree();
        form.Localize();
        form.tvPrpChange();
    } catch (...) {
        // Override cursors form a stack, so the one set above has to be taken off on this path as
        // well as on the normal one, or the wait cursor would stay.
        QGuiApplication::restoreOverrideCursor();
        throw;
    }
    form.SaveAsDefault = false;
    QGuiApplication::restoreOverrideCursor();
    if (ShowModal(&form) != mrOk)
        return false;
    // Read before acSaveExecute, which clears Modified after writing.
    const bool changed = form.Modified;
    form.acSaveExecute();
    // Nothing written back and no foreign command that changed the container: the settings are as they were.
    if (!changed && !form.SaveAsDefault)
        return true;
    if (Settings) {
        // The settings are reloaded from the container as a whole, between BeginUpdate and
        // EndUpdate, so the edits just written back and changes made by a key's command are picked
        // up together.
        Settings->BeginUpdate();
        if (propCon)
            Settings->LoadFromPropCon(propCon.get());
        Settings->EndUpdate();
        // Comes after the reload, so that the defaults contain the values just confirmed and not
        // the earlier ones.
        if (form.SaveAsDefault)
            Settings->SaveToRegistry(HKEY_CURRENT_USER,
                                     QStringLiteral("Software\\Mirel Software\\Mirel 2001\\DefaultProject"));
    }
    return true;
}
