// The frame of the layer properties dialog: the entry, the page tree, captions, the checks of OK and Refresh, the
// order in which the pages are written back, Reset and Help.
#include "layerdialogs/fMLItemProperties70.h"
#include "layerdialogs/fLegendMgr.h"

#include "foundation/uFormPlacement.h"
#include "foundation/uHTMLHelpHook.h"
#include "foundation/uImages.h"
#include "foundation/uLogLevels.h"
#include "layerdialogs/fMLItemsProperties.h"
#include "layerdialogs/uLayerDialogsHost.h"
#include "layerdialogs/uMLIPTools.h"
#include "legend/uLayerDialogs.h"
#include "legend/uMapLegend.h"
#include "mapwindows/uMapWindow.h"
#include "outside/uMRCoClasses.h"
#include "platform/uModalRunner.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QWheelEvent>
#include <QLabel>
#include <QLineEdit>
#include <QDockWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTreeWidget>

using namespace mlip;

namespace {

// Lets the user edit the view entry of one legend layer in a modal window and writes the result
// back only after OK or Refresh. EditMLItemPropertiesByDialog builds the form, gives it the layer,
// sets captions, fills the combos and builds the page tree in that order, since captions and tree
// depend on the kind read from the layer's entry. Tree and page stack drive each other through
// signals, with the tree's signals blocked wherever code moves the selection itself.
// FormCloseQuery can refuse to close, and ApplyPages runs after the modal loop while the form
// still exists.
constexpr qint32 CursorHourGlass = -11;

} // namespace

// CreateFrame comes first because AddPage puts its pages into pgP, and FormCreate last because it
// touches controls the other calls have made. MLItem is not set yet, so App() and Entry() are
// empty during the whole constructor, and nothing here may depend on the layer.
TMLItemProperties70F::TMLItemProperties70F(QWidget *Owner)
    : TMLIPForm(Owner ? Owner->window() : nullptr)
{
    setObjectName(QStringLiteral("MLItemProperties70F"));
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(11);
    setFont(f);
    // The controls are placed by fixed pixel positions, which is why the font is set in pixels and
    // the window cannot be resized.
    setFixedSize(576, 391);
    CreateFrame();
    CreateOptionsPage();
    CreateColorPage();
    CreateSymbolPage();
    CreatePointPage();
    CreateLinePage();
    CreateAreaPages();
    CreateSelectPage();
    CreateTransparencyPage();
    CreateMapSheetPage();
    CreateGridPage();
    CreateKDGPage();
    CreateRasterPages();
    CreateTextStylePage();
    CreateDescriptionPages();
    CreateMembers();
    FormCreate();
}

TMLItemProperties70F::~TMLItemProperties70F()
{
    FormDestroy();
}

void TMLItemProperties70F::CreateFrame()
{
    tvP = new QTreeWidget(this);
    tvP->setObjectName(QStringLiteral("tvP"));
    tvP->setGeometry(8, 8, 177, 345);
    tvP->setHeaderHidden(true);
    tvP->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvP->setMouseTracking(true); // hot tracking
    tvP->setIconSize(QSize(16, 16));
    pgP = new QStackedWidget(this);
    pgP->setObjectName(QStringLiteral("pgP"));
    // The stack ends flush with the window: 191 + 385 = 576.
    pgP->setGeometry(191, 5, 385, 341);

    const auto button = [this](const char *Name, const char *Caption, int X) {
        auto *b = new QPushButton(QLatin1String(Caption), this);
        b->setObjectName(QLatin1String(Name));
        b->setGeometry(X, 360, 75, 25);
        // In a dialog an auto-default button takes over Enter when it gets the focus. Switching
        // this off keeps Enter with btOK, the one set as default below.
        b->setAutoDefault(false);
        return b;
    };
    btReset = button("btReset", "&Reset", 8);
    btRefresh = button("btRefresh", "Refresh", 251);
    btOK = button("btOK", "OK", 331);
    btOK->setDefault(true);
    btCancel = button("btCancel", "Cancel", 411);
    btHelp = button("btHelp", "Help", 491);
    bButtons = new QFrame(this);
    bButtons->setObjectName(QStringLiteral("bButtons"));
    bButtons->setFrameShape(QFrame::HLine);
    bButtons->setFrameShadow(QFrame::Sunken);
    bButtons->setGeometry(191, 350, 377, 2);

    // Fires for mouse, keyboard and code alike, so code that moves the selection without wanting a
    // page change must block the signals of tvP.
    connect(tvP, &QTreeWidget::currentItemChanged, this, [this] { tvPGetSelectedIndex(); });
    // Slots run in the order they were connected: the labels of the new page are fitted before
    // PageChanged runs the raster page's show step. The first page added to the empty stack
    // becomes current at once, so both already run during construction.
    connect(pgP, &QStackedWidget::currentChanged, this, [this](int Index) { FitHandPlacedLabels(pgP->widget(Index)); });
    connect(pgP, &QStackedWidget::currentChanged, this, [this] { PageChanged(); });
    // A click on the node that is already current changes no current item, so the atlas settings
    // need this second signal to open again.
    connect(tvP, &QTreeWidget::itemClicked, this, [this] { tvPClick(); });
    // While the raster preview is read, OK, Refresh, Cancel and Reset first stop the read and act when it has
    // ended, so that the raster object is never released under the read.
    connect(btOK, &QPushButton::clicked, this, [this] {
        // The deferred action is the click itself, so the checks run again on the state the form
        // has when the read has ended.
        if (DeferWhilePreviewReads([this] { btOK->click(); }))
            return;
        // A refused check sets no modal result, so the dialog stays open with the user's input.
        if (FormCloseQuery(mrOk))
            SetModalResult(this, mrOk);
    });
    connect(btRefresh, &QPushButton::clicked, this, [this] {
        if (DeferWhilePreviewReads([this] { btRefresh->click(); }))
            return;
        // The result is the 100 that FormCreate stores on the button; it must stay equal to the
        // 100 tested in FormCloseQuery and in EditMLItemPropertiesByDialog.
        const int result = btRefresh->property("ModalResult").toInt();
        if (FormCloseQuery(result))
            SetModalResult(this, result);
    });
    connect(btCancel, &QPushButton::clicked, this, [this] {
        // Cancel sets its result without asking FormCloseQuery, so invalid input cannot hold the
        // window open.
        if (!DeferWhilePreviewReads([this] { SetModalResult(this, mrCancel); }))
            SetModalResult(this, mrCancel);
    });
    connect(btReset, &QPushButton::clicked, this, [this] {
        if (!DeferWhilePreviewReads([this] { btResetClick(); }))
            btResetClick();
    });
    connect(btHelp, &QPushButton::clicked, this, [this] { btHelpClick(); });
}

// Creates an empty page that belongs to pgP. The help context is kept twice: in HelpContexts for
// F1 through PageHelpContext, and on the widget itself.
QWidget *TMLItemProperties70F::AddPage(const char *Name, qint32 HelpContext)
{
    auto *page = new QWidget(pgP);
    page->setObjectName(QLatin1String(Name));
    pgP->addWidget(page);
    HelpContexts.insert(page, HelpContext);
    SetHelpContext(page, HelpContext);
    return page;
}

void TMLItemProperties70F::FormCreate()
{
    // -2 stands for "no atlas node": tvPClick does nothing while it holds this value.
    AtlasNodeImage = -2;
    pgP->setCurrentWidget(tsOptions);
    btRefresh->setProperty("ModalResult", 100);
    for (const TColorButtonMember &m : ColorButtonMembers)
        m.Button->ShowColorList = false;
    btColorR->ShowColorList = false;
    btRasterDC->ShowColorList = false;
    DataSet = CoTDataSet::Create();
    // Makes the first showEvent, and only that one, go to the requested start page.
    FirstActivation = true;
}

// Runs from the destructor body, so these objects go before the base class deletes the child
// widgets. The reader is let go before the raster object.
void TMLItemProperties70F::FormDestroy()
{
    DataSet = nullptr;
    RasterReader = nullptr;
    RasterObject = nullptr;
    PreviewBitmap.reset();
    PixelBuffer.clear();
}

// ---------------------------------------------------------------------------------------------------------------
// Helpers

ILayerDialogsHost *TMLItemProperties70F::App() const
{
    return MLItem ? MLItem->GetApplication() : nullptr;
}

ComPtr<IViewEntry> TMLItemProperties70F::Entry() const
{
    return MLItem ? MLItem->MainEntry : ComPtr<IViewEntry>();
}

// Read from the entry on each call and not cached. It decides the captions, the nodes, the checks
// and what is written back.
qint32 TMLItemProperties70F::EntryKind() const
{
    return GetInt(Entry(), "Kind");
}

qint32 TMLItemProperties70F::GeometrySubtype() const
{
    return GetInt(Entry(), "GeometryType");
}

// Looks at the subtype alone; both callers test for VIEWKIND_VECTOR first, and must, since other
// kinds can have a subtype too.
bool TMLItemProperties70F::HasKDGPage() const
{
    // Subtype 130 has no cartodiagram; subtypes outside 1..6 have the options and transparency pages only.
    const qint32 subtype = GeometrySubtype();
    return subtype >= 1 && subtype <= 6;
}

// Adds a node under Parent, or at the top level when Parent is nil. Page may be nil: such a node
// shows no page, and tvPClick looks at its image number instead.
QTreeWidgetItem *TMLItemProperties70F::AddNode(QTreeWidgetItem *Parent, const QString &Key, const QString &Image,
                                               QWidget *Page)
{
    auto *node = Parent ? new QTreeWidgetItem(Parent) : new QTreeWidgetItem(tvP);
    node->setText(0, Text(Key));
    const qint32 image = ImageIndex(Image);
    // Kept beside the icon because tvPClick recognises the atlas node by this number.
    node->setData(0, Qt::UserRole + 1, image);
    ILayerDialogsHost *app = App();
    TImageList_ *images = app ? app->ImageList() : nullptr;
    if (images && image >= 0)
        node->setIcon(0, images->SmallImages.Icon(image));
    SetTreeNodeData(node, Page);
    return node;
}

QWidget *TMLItemProperties70F::ActivePage() const
{
    return pgP->currentWidget();
}

// Takes the node from the page's TagNode property when there is one and searches the tree
// otherwise. The property holds a bare pointer, good only as long as that node is in the tree.
QTreeWidgetItem *TMLItemProperties70F::NodeOfPage(QWidget *Page) const
{
    const QVariant tag = Page ? Page->property("TagNode") : QVariant();
    if (tag.isValid())
        return static_cast<QTreeWidgetItem *>(tag.value<void *>());
    return Page ? FindTreeNodeByData(tvP, Page, true) : nullptr;
}

qint32 TMLItemProperties70F::PageHelpContext(QWidget *Page) const
{
    return HelpContexts.value(Page, 0);
}

// Shows a page from code and lets the tree follow. A nil page or one outside the stack is ignored.
void TMLItemProperties70F::ShowPage(QWidget *Page)
{
    if (!Page || pgP->indexOf(Page) < 0)
        return;
    pgP->setCurrentWidget(Page);
    // PageChanged handles the raster page only, so the transparency page needs this call wherever
    // a page is switched. Here it also runs when the page was already current.
    if (Page == tsTransparency)
        tsTransparencyShow();
    SyncTreeToPage();
}

void TMLItemProperties70F::PageChanged()
{
    QWidget *page = pgP->currentWidget();
    // currentChanged tells only the new page, so the one being left is remembered in FShownPage.
    // It is updated before the hide and show steps, so a page change started by them would compare
    // with the right page.
    QWidget *former = FShownPage;
    FShownPage = page;
    if (former == tsRasterP && page != tsRasterP)
        tsRasterPHide();
    if (page == tsRasterP && former != tsRasterP)
        tsRasterPShow();
}

// ---------------------------------------------------------------------------------------------------------------
// The entry

bool EditMLItemPropertiesByDialog(QWidget *Owner, TMapLegendItem_ *MLItem, bool &Refresh, qint32 StartPage)
{
    // Set before the early return, so that the caller gets a defined value on every path.
    Refresh = false;
    if (!MLItem || !MLItem->MainEntry)
        return false;
    ILayerDialogsHost *app = MLItem->GetApplication();
    std::unique_ptr<TMLItemProperties70F> form;
    // Remembers whether the hourglass is still on the host's cursor stack, so that each push gets
    // exactly one pop, also after an exception.
    bool cursorPushed = false;
    try {
        form = std::make_unique<TMLItemProperties70F>(Owner);
        form->pgP->hide();
        // Must precede the three calls below: they read kind and subtype through MLItem.
        form->MLItem = MLItem;
        if (app) {
            app->PushCursor(CursorHourGlass);
            cursorPushed = true;
        }
        form->SetCaptions();
        form->FillCombos();
        form->BuildPageTree();
        if (app && cursorPushed) {
            // Cleared before the pop: should PopCursor throw, the handler below does not pop a
            // second time.
            cursorPushed = false;
            app->PopCursor();
        }
        form->pgP->show();
        // Has to be set before ShowModal, because FormActivate reads it when the window is first
        // shown.
        form->StartPage = StartPage;
        const int result = ShowModal(form.get());
        // Two results accept the dialog: mrOk and the 100 of Refresh. Anything else counts as
        // cancel and leaves ApplyPages out.
        if (result != mrOk && result != 100) {
            Refresh = false;
            MLItem->SaveViewEntryCopy();
            return false;
        }
        if (MLItem->Legend && MLItem->Legend->MapWindow)
            MLItem->Legend->MapWindow->InvalidatePreview();
        // Both accepting results return true; Refresh alone tells them apart. OK gives true with
        // Refresh false, the Refresh button true with Refresh true.
        Refresh = result == 100;
        // Reads the controls, so it needs the form alive after the modal loop; the form is freed
        // when this function returns.
        form->ApplyPages();
        MLItem->SaveViewEntryCopy();
        MLItem->ApplyUnselectedLook();
        const OleVariant kdgShown = Get(MLItem->MainEntry, "KDGShown");
        // The notice goes out only when KDGShown holds an integer other than 0; a value of another
        // type is passed over.
        if (IsInt32(kdgShown, true) && IntValue(kdgShown) != 0)
            MLItem->NotifyMapChanged();
        return true;
    } catch (const std::exception &e) {
        // Only an exception between push and pop gets here with the flag set, for example one
        // thrown by BuildPageTree.
        if (app && cursorPushed)
            app->PopCursor();
        const QString text = ExceptionMessage(e);
        if (app)
            app->WriteLog(LOG_ERROR, 0, QStringLiteral("EditMLItemPropertiesByDialog - error: ") + text,
                          QStringLiteral("TMLItemProperties70F"), 0, 0);
        MessageBox(Owner, text, QString(), MB_ICONERROR);
        Refresh = false;
        return false;
    }
}

// Registers the other layer dialogs and stores the entry above in TLayerDialogs, through which it
// can be called without knowing this form. It has to run before the first such call.
void RegisterLayerDialogs()
{
    RegisterLayerItemsDialogs();
    RegisterLegendManager();
    TLayerDialogs::EditMLItemPropertiesByDialog = [](QWidget *Owner, TMapLegendItem_ *Layer, bool &Redraw, int Page) {
        return EditMLItemPropertiesByDialog(Owner, Layer, Redraw, Page);
    };
}

// ---------------------------------------------------------------------------------------------------------------
// Captions

void TMLItemProperties70F::SetCaptions()
{
    const auto set = [this](QWidget *W, const char *Key) { SetCaption(W, QLatin1String(Key)); };
    // The frame.
    set(btOK, "btOK");
    set(btCancel, "btCancel");
    set(btHelp, "btHelp");
    setWindowTitle(Text(QStringLiteral("caMLIPCaption")));
    set(btRefresh, "btRefresh");
    set(btReset, "btResetValues");
    // The options page.
    set(laLayer, "caMLIPLayer");
    set(eDescrLabel, "caMLIPDescription");
    set(cbVisible, "caMLIPVisibleItem");
    set(cbLocatable, "caMLIPLocatable");
    set(laScale, "caMLIPMinMaxScale");
    set(cbMinScale, "caMLIPUseMinScale");
    set(cbMaxScale, "caMLIPUseMaxScale");
    set(laPreviewW, "caMLIPreviewWindow");
    set(cbPreviewW, "caMLIShowInPreviewWindow");

    const qint32 kind = EntryKind();
    if (kind == VIEWKIND_VECTOR || kind == VIEWKIND_TEXT) {
        // Subtype 130 gets the captions for one fixed colour only: no transfer, attribute, symbol
        // or selection texts.
        if (kind == VIEWKIND_VECTOR && GeometrySubtype() == 130) {
            set(laColor, "caMLIPDisplayVectorColor");
            set(rbCol1, "caMLIPDisplayColSymType0");
            set(laColVal, "caMLIPDisplayVectorColorSet");
            set(cbColSym, "caMLIPUseColorFromSymLib");
        } else {
            set(laColor, "caMLIPDisplayVectorColor");
            set(rbCol1, "caMLIPDisplayColSymType0");
            set(rbCol2, "caMLIPDisplayColSymType2");
            set(rbCol3, "caMLIPDisplayColSymType3");
            set(rbCol4, "caMLIPDisplayColSymType8");
            set(cbColSym, "caMLIPUseColorFromSymLib");
            set(laColTrfs, "caMLIPDisplayVectorColorTransfer");
            set(laColVal, "caMLIPDisplayVectorColorSet");
            set(laColDb, "caMLIPDisplayVectorAttrib");
            set(cbColOther, "caMLIPShowOtherColorItem");
            set(laColEx, "caMLIDescrValue3");
            set(laSymbol, "caMLIPDisplayVectorSymbol");
            set(rbSym1, "caMLIPDisplayColSymType0");
            set(rbSym2, "caMLIPDisplayColSymType2");
            set(rbSym3, "caMLIPDisplayColSymType3");
            set(rbSym4, "caMLIPDisplayColSymType8");
            set(cbTranspSym, "caMLIPTransparentSymbol");
            set(laSymTrfs, "caMLIPDisplayVectorSymbolTransfer");
            set(laSymVal, "caMLIPDisplayVectorSymbolValue");
            set(laSymDb, "caMLIPDisplayVectorAttrib");
            set(laSymNum, "caNSTISymbolID");
            set(cbSymOther, "caMLIPShowOtherSymbolItem");
            set(laSymEx, "caMLIDescrValue3");
            const qint32 subtype = GeometrySubtype();
            // The subtypes go in pairs three apart: 1 and 4 are points, 2 and 5 lines, 3 and 6
            // areas. Any other subtype gets none of these captions. Text layers take this path
            // too.
            if (subtype == 1 || subtype == 4)
                SetPointCaptions();
            else if (subtype == 2 || subtype == 5)
                SetLineCaptions();
            else if (subtype == 3 || subtype == 6)
                SetAreaCaptions();
            SetSelectCaptions();
            // Text layers label their texts with description entries too.
            SetDescriptionCaptions();
            if (kind == VIEWKIND_VECTOR) {
                set(laKDG, "caMLIKDG");
                set(cbKDGVisble, "caMLIKDGVisible");
                set(laKDGList, "caMLIKDGList");
                set(cbKDGLeg, "caMLIKDGViewLegend");
            }
        }
    }
    if (kind == VIEWKIND_RASTER || kind == VIEWKIND_VECTOR || kind == VIEWKIND_TEXT || kind == VIEWKIND_ANNOTATION) {
        set(laTransparency, "caMLITransparency");
        set(laMinTransparency, "caMinTransparency");
        set(laMaxTransparency, "caMaxTransparency");
        set(laActTransparency, "caActTransparency");
    }
    if (kind == VIEWKIND_MAPSHEET) {
        set(laMS1, "caMLIMapSheetH");
        set(laMS1C, "caMLIMapSheetHColor");
        set(laMS1S, "caMLIMapSheetHSymbol");
        set(laMS2, "caMLIMapSheetS");
        set(laMS2C, "caMLIMapSheetSColor");
        set(laMS2S, "caMLIMapSheetSSymbol");
    }
    if (kind == VIEWKIND_RASTER)
        SetRasterCaptions();
    if (kind == VIEWKIND_TEXT)
        SetTextStyleCaptions();
    if (kind == VIEWKIND_GRID) {
        set(laGrid, "caMLIGrid");
        set(laGridC, "caMLIGridColor");
        set(rbGrid1, "caMLIGridBySymbol");
        set(rbGrid2, "caMLIGridByLine");
        set(laGridST, "caMLIPDisplayVectorSymbolTransfer");
        set(laGridS, "caMLIGridSymbol");
        set(laGridV, "caMLIGridSize");
    }
    // The hints of the transfer toolbars of the pages the kind shows.
    if (kind == VIEWKIND_VECTOR || kind == VIEWKIND_TEXT) {
        for (const TTransferMember &m : TransferMembers) {
            m.New->setToolTip(Text(QStringLiteral("shMLIPNewTransfer")));
            m.Wizard->setToolTip(Text(QStringLiteral("shMLIPNewTransferW")));
            m.Edit->setToolTip(Text(QStringLiteral("shMLIPEditTransfer")));
            m.Preview->setToolTip(Text(QStringLiteral("shMLIPPreviewTransfer")));
        }
    }
    // Comes last because it measures the captions set above.
    LayoutSectionHeaders();
}

// Draws each header's line from just behind its text to a right margin as wide as the left one.
// With a page 385 wide, a label at 8 that is 60 wide and an "i" of 3, the line starts at 71, is
// 306 wide and ends at 377 = 385 - 8.
void TMLItemProperties70F::LayoutSectionHeaders()
{
    const int w = QFontMetrics(font()).horizontalAdvance(QLatin1Char('i'));
    for (const auto &[label, bevel] : SectionHeaders) {
        if (!label || !bevel)
            continue;
        // The label takes the width of its new text here; without it the line would be placed by
        // the old width.
        label->adjustSize();
        const int left = label->x();
        const int width = label->width();
        bevel->setGeometry(w + left + width, bevel->y(), tsOptions->width() - 2 * left - width - w, bevel->height());
    }
}

// ---------------------------------------------------------------------------------------------------------------
// The page tree

void TMLItemProperties70F::BuildPageTree()
{
    tvP->setUpdatesEnabled(false);
    // Without the block, setCurrentItem below would run tvPGetSelectedIndex while the tree is half
    // built.
    const QSignalBlocker block(tvP);
    LoadOptionsPage();
    QTreeWidgetItem *root = AddNode(nullptr, QStringLiteral("caMLIPOptions"), QStringLiteral("_visible"), tsOptions);
    SetPageIcon(imLayer, QStringLiteral("_layers"));
    SetPageIcon(imScale, QStringLiteral("_scale"));
    SetPageIcon(imPreviewW, QStringLiteral("_window_Preview"));
    tvP->setCurrentItem(root);
    // The blocked tree does not switch the page, so it is done by hand. The signals of pgP stay
    // on: if Reset is pressed on the raster page, this runs its hide step.
    pgP->setCurrentWidget(tsOptions);

    const qint32 kind = EntryKind();
    switch (kind) {
    case VIEWKIND_RASTER:
        BuildRasterPages();
        break;
    case VIEWKIND_VECTOR:
        BuildVectorPages();
        break;
    case VIEWKIND_TEXT:
        BuildTextPages();
        break;
    case VIEWKIND_MAPSHEET:
        BuildMapSheetPage();
        break;
    case VIEWKIND_GRID:
        BuildGridPage();
        break;
    case VIEWKIND_ANNOTATION:
        BuildAnnotationPage();
        break;
    case VIEWKIND_ATLAS:
        BuildAtlasNode();
        break;
    default:
        // WMS layers have the options page only.
        break;
    }
    // Depends on the layer having a description entry, not on its kind. ApplyPages repeats this
    // condition and the next one, so a page that was not built is not written back.
    if (MLItem->DescriptionEntry)
        BuildDescriptionPages();
    if (kind == VIEWKIND_VECTOR && HasKDGPage())
        BuildKDGPage();
    tvP->expandAll();
    tvP->setUpdatesEnabled(true);
}

// Shows the page of the current node. A node without a page leaves the stack as it is; the call at
// the end then sets the selection by the page that is showing.
void TMLItemProperties70F::tvPGetSelectedIndex()
{
    QTreeWidgetItem *node = tvP->currentItem();
    if (!node)
        return;
    auto *page = static_cast<QWidget *>(TreeNodeData(node));
    if (page && pgP->indexOf(page) >= 0 && pgP->currentWidget() != page) {
        pgP->setCurrentWidget(page);
        if (page == tsTransparency)
            tsTransparencyShow();
    }
    SyncTreeToPage();
}

// Selects the node noted in the current page's TagNode; a page without one leaves the selection
// alone.
void TMLItemProperties70F::SyncTreeToPage()
{
    QWidget *page = ActivePage();
    const QVariant tag = page ? page->property("TagNode") : QVariant();
    if (!tag.isValid())
        return;
    auto *node = static_cast<QTreeWidgetItem *>(tag.value<void *>());
    if (node && tvP->currentItem() != node) {
        // Stops the circle of selection change, tvPGetSelectedIndex and back to this method.
        const QSignalBlocker block(tvP);
        tvP->setCurrentItem(node);
    }
}

// Only a node without a page can get past the first test, and only while an atlas node's image
// number is known.
void TMLItemProperties70F::tvPClick()
{
    QTreeWidgetItem *node = tvP->currentItem();
    if (!node || TreeNodeData(node) || AtlasNodeImage == -2)
        return;
    if (node->data(0, Qt::UserRole + 1).toInt() == AtlasNodeImage)
        ShowAtlasSettings();
}

void TMLItemProperties70F::FormActivate()
{
    if (!FirstActivation)
        return;
    FirstActivation = false;
    // Start page 1 asks for the description pages. If the layer has no such node, the dialog stays
    // on the options page.
    if (StartPage == 1 && DescrNode) {
        tvP->setCurrentItem(DescrNode);
        // Needed when DescrNode is already current, because no signal comes then. Otherwise the
        // page has been switched and this only confirms the selection.
        tvPGetSelectedIndex();
    }
}

// A window can get several show events; FirstActivation keeps a later one from taking the user
// back to the start page.
void TMLItemProperties70F::showEvent(QShowEvent *Event)
{
    TFormEx::showEvent(Event);
    FormActivate();
}

void TMLItemProperties70F::FormClose()
{
    if (ILayerDialogsHost *app = App())
        app->CloseSymbolPreview();
}

// The common end of the dialog: accept, reject and Esc arrive here as well as the buttons, so the
// wait for the preview read is repeated here.
void TMLItemProperties70F::done(int Result)
{
    if (DeferWhilePreviewReads([this, Result] { done(Result); }))
        return;
    // Keeps FormClose from running twice if closing leads back into done. The flag is cleared at
    // the end, so a form shown again closes normally.
    if (!FClosing) {
        FClosing = true;
        FormClose();
    }
    TFormEx::done(Result);
    FClosing = false;
}

void TMLItemProperties70F::closeEvent(QCloseEvent *Event)
{
    if (DeferWhilePreviewReads([this] { close(); })) {
        // The window stays open for now; close() is called again once the read has ended.
        Event->ignore();
        return;
    }
    TFormEx::closeEvent(Event);
}

void TMLItemProperties70F::wheelEvent(QWheelEvent *Event)
{
    bool handled = false;
    FormMouseWheel(this, Event->modifiers(), Event->angleDelta().y(), Event->position().toPoint(), handled);
    // A wheel turn that FormMouseWheel does not use goes on to the base class.
    if (handled)
        Event->accept();
    else
        TFormEx::wheelEvent(Event);
}

void TMLItemProperties70F::keyPressEvent(QKeyEvent *Event)
{
    if (Event->key() == Qt::Key_F1) {
        ShowHelp();
        Event->accept();
        return;
    }
    TFormEx::keyPressEvent(Event);
}

// Help follows the page being shown, not the tree node; a page without an entry in HelpContexts
// passes 0.
void TMLItemProperties70F::ShowHelp()
{
    ApplicationHelpContext(PageHelpContext(ActivePage()));
}

// ---------------------------------------------------------------------------------------------------------------
// Reset

void TMLItemProperties70F::btResetClick()
{
    tvP->setUpdatesEnabled(false);
    QWidget *page = ActivePage();
    qint32 firstVisible = -1;
    QList<QTreeWidgetItem *> nodes;
    // Collects the nodes in display order, each parent before its children. Clearing the tree
    // deletes them, so the top row is remembered by number and not by pointer: the fifth row on
    // top gives 4, and the new fifth row is scrolled there.
    for (QTreeWidgetItemIterator it(tvP); *it; ++it)
        nodes << *it;
    if (!nodes.isEmpty()) {
        QTreeWidgetItem *top = tvP->itemAt(QPoint(1, 1));
        firstVisible = top ? qint32(nodes.indexOf(top)) : 0;
    }
    {
        const QSignalBlocker block(tvP);
        tvP->clear();
        // The node has just been deleted with the tree; the pointer must not outlive it.
        DescrNode = nullptr;
    }
    BuildPageTree();
    // BuildPageTree leaves the options node selected. The old page is looked up in the new tree,
    // and if it has no node any more the options node stays selected.
    if (QTreeWidgetItem *node = FindTreeNodeByData(tvP, page, true)) {
        const QSignalBlocker block(tvP);
        tvP->setCurrentItem(node);
    }
    if (page && pgP->indexOf(page) >= 0)
        pgP->setCurrentWidget(page);
    if (firstVisible >= 0) {
        qint32 i = 0;
        // If the new tree has fewer rows than the old number, the loop ends without scrolling.
        for (QTreeWidgetItemIterator it(tvP); *it; ++it, ++i)
            if (i == firstVisible) {
                tvP->scrollToItem(*it, QAbstractItemView::PositionAtTop);
                break;
            }
    }
    tvP->setUpdatesEnabled(true);
}

// ---------------------------------------------------------------------------------------------------------------
// Closing and applying

bool TMLItemProperties70F::FormCloseQuery(int ModalResult)
{
    if (ModalResult != mrOk && ModalResult != 100)
        return true;
    try {
        // The limits are compared only when both are switched on and above 0. A minimum of 5000
        // with a maximum of 5000 is refused, because equal values fail too; a 0 in either field
        // passes.
        if (cbMinScale->isChecked() && cbMaxScale->isChecked() && seMinScale->value() >= seMaxScale->value()
            && seMinScale->value() > 0 && seMaxScale->value() > 0) {
            Beep();
            MessageBox(this, Text(QStringLiteral("msMLIPNotValidMinMaxScale")), QString(), MB_ICONERROR);
            seMinScale->selectAll();
            seMaxScale->selectAll();
            // The options page must be showing before setFocus, as a field on a hidden page cannot
            // take the focus.
            ShowPage(tsOptions);
            seMinScale->setFocus();
            return false;
        }
        const qint32 kind = EntryKind();
        // Subtype 130 passes without further checks. For the others the description pages are
        // looked at only when the vector pages are valid.
        if (kind == VIEWKIND_VECTOR)
            return GeometrySubtype() == 130
                   || (ValidateVectorPages() && (!MLItem->DescriptionEntry || ValidateDescriptionPages()));
        if (kind == VIEWKIND_TEXT)
            return ValidateTextPages();
        if (kind == VIEWKIND_GRID)
            return ValidateGridPage();
        // Raster, map sheet, annotation, atlas and unknown kinds have no check beyond the scales.
        return true;
    } catch (const std::exception &e) {
        MessageBox(this, ExceptionMessage(e), QString(), MB_ICONERROR);
        // A check that throws counts as failed, so the user keeps the open dialog and the input.
        return false;
    }
}

// Writes the pages to the entry, options first. The cases mirror those of BuildPageTree: a kind
// added there with editable pages needs its case here, or its input is lost.
void TMLItemProperties70F::ApplyPages()
{
    ApplyOptionsPage();
    const qint32 kind = EntryKind();
    switch (kind) {
    case VIEWKIND_RASTER:
        ApplyRasterPages();
        break;
    case VIEWKIND_VECTOR:
        ApplyVectorPages();
        break;
    case VIEWKIND_TEXT:
        ApplyTextPages();
        break;
    case VIEWKIND_MAPSHEET:
        ApplyMapSheetPage();
        break;
    case VIEWKIND_GRID:
        ApplyGridPage();
        break;
    case VIEWKIND_ANNOTATION:
        ApplyAnnotationPage();
        break;
    case VIEWKIND_ATLAS:
        // Follows ApplyOptionsPage on purpose in the order: an atlas layer ends up not locatable,
        // whatever the options page wrote.
        PutInt(Entry(), "Locatable", 0);
        break;
    default:
        break;
    }
    if (MLItem->DescriptionEntry)
        ApplyDescriptionPages();
    if (kind == VIEWKIND_VECTOR && HasKDGPage())
        ApplyKDGPage();
}
