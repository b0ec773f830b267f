// The frame of the dialog over several layers: the nine entries, the page tree, the merge of the layers' values,
// the options and transparency pages, the checks of OK and Refresh, the order of the write-back, the saved copies of
// the layers' looks, Reset, Help and the captions.
#include "layerdialogs/fMLItemsProperties.h"

#include "foundation/uFormPlacement.h"
#include "foundation/uHTMLHelpHook.h"
#include "foundation/uImages.h"
#include "foundation/uLogLevels.h"
#include "layerdialogs/uLayerDialogsHost.h"
#include "layerdialogs/uMLIPTools.h"
#include "layerdialogs/uMLIPWidgets.h"
#include "legend/uLayerDialogs.h"
#include "legend/uMapLegend.h"
#include "platform/uModalRunner.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QFontMetrics>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTreeWidget>
#include <limits>

using namespace mlip;

namespace {

// Pushed while the form is built and its lists are filled; the matching pop comes before the
// dialog is shown.
constexpr qint32 CursorHourGlassOfItems = -11;

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Merged values

void mlip::TMergedValue::Add(const OleVariant &Value)
{
    // The first value is taken as it stands, even an empty one. FStarted is needed because an
    // empty FValue alone could not tell "nothing added yet" from "values differ".
    if (!FStarted) {
        FStarted = true;
        FValue = Value;
        return;
    }
    // Empty after the start is final: 30, 50, 30 gives empty at the second value, and the third
    // must not bring 30 back.
    if (FValue.IsEmpty())
        return;
    // The variant type counts too, so the same number held as an integer in one layer and as a
    // double in another is treated as differing.
    if (FValue.VType() != Value.VType() || FValue != Value)
        FValue = OleVariant();
}

// Marks the merge as started as well as empty. Without FStarted the next Add would take its value
// as the first one and hide the failure.
void mlip::TMergedValue::Fail()
{
    FStarted = true;
    FValue = OleVariant();
}

bool mlip::TMergedValue::IsInt() const
{
    return IsInt32(FValue);
}

// Returns -1 when there is no common integer. A caller for whom -1 could be a real value has to
// ask IsInt first.
qint32 mlip::TMergedValue::Int() const
{
    return IsInt() ? FValue.AsInteger() : -1;
}

// Here -1 itself stands for "differing" and needs no extra flag: 5, 7 gives -1, and a following 5
// differs from -1 and leaves it at -1. Values merged this way must therefore not use -1 as a
// meaning of their own.
void mlip::TMergedInt::Add(qint32 Value)
{
    if (!FStarted) {
        FStarted = true;
        FValue = Value;
    } else if (FValue != Value) {
        FValue = -1;
    }
}

// Looks at the main entries alone; the entries for selected and unselected looks go through
// MergeOf with their own member pointer.
OleVariant TMLPrp_Vector::Merge(const char *Name) const
{
    return MergeOf(&TMapLegendItem_::MainEntry, Name);
}

// The member pointer chooses which entry of the layers is read, so one loop serves the main,
// selected and unselected looks. A layer without that entry is passed over and does not make the
// result differ.
OleVariant TMLPrp_Vector::MergeOf(ComPtr<IViewEntry> TMapLegendItem_::*Entry, const char *Name) const
{
    TMergedValue merged;
    for (TMapLegendItem_ *layer : Layers) {
        const ComPtr<IViewEntry> &entry = layer->*Entry;
        if (!entry)
            continue;
        // The catch sits inside the loop so that one unreadable layer does not end the merge with
        // an exception; Fail then keeps the result empty whatever the remaining layers hold.
        try {
            merged.Add(Get(entry, Name));
        } catch (const std::exception &e) {
            // A value that cannot be read differs from the others: the layers keep theirs.
            qDebug("TMLPrp_Vector.Merge %s - error: %s", Name, qPrintable(ExceptionMessage(e)));
            merged.Fail();
        }
    }
    return merged.Value();
}

// ---------------------------------------------------------------------------------------------------------------
// The form

TMLPrp_Vector::TMLPrp_Vector(QWidget *Owner)
    : TMLIPForm(Owner ? Owner->window() : nullptr)
{
    setObjectName(QStringLiteral("MLPrp_Vector"));
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(11);
    setFont(f);
    setFixedSize(561, 408);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // Has to come first, because AddPage puts the pages into pgSet. The pages of all kinds are
    // created here, since the flags for the kind are set on the form after construction;
    // BuildPages later decides which of them get a tree node.
    CreateFrame();
    CreateOptionsPage();
    CreateColorPage();
    CreateSymbolPage();
    CreateTransparencyPage();
    CreateSelectionPage();
    CreatePointsPage();
    CreateLinesPage();
    CreateAreaPages();
    CreateGridPage();
    CreateMapSheetPage();
    CreateRasterPages();
    CreateStylePage();
    CreateMembers();
    // The first page is active, the colour buttons show no colour list, Refresh closes with 100.
    pgSet->setCurrentWidget(tsCommon);
    for (const TColorButtonMember &m : ColorButtonMembers)
        m.Button->ShowColorList = false;
    btColorR->ShowColorList = false;
    // The click handler reads this property back. The same 100 is tested in FormCloseQuery and
    // RunItemsDialog, so the three places must change together.
    btRefresh->setProperty("ModalResult", 100);
    // RunItemsDialog shows the button again when its caller asked for it.
    btRefresh->hide();
}

TMLPrp_Vector::~TMLPrp_Vector() = default;

void TMLPrp_Vector::CreateFrame()
{
    tvSel = new QTreeWidget(this);
    tvSel->setObjectName(QStringLiteral("tvSel"));
    tvSel->setGeometry(8, 8, 177, 354);
    tvSel->setHeaderHidden(true);
    tvSel->setRootIsDecorated(false);
    tvSel->setIndentation(19);
    tvSel->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvSel->setIconSize(QSize(16, 16));
    pgSet = new QStackedWidget(this);
    // Connected before the first page is added, so it also runs when that page becomes current,
    // still without controls. Later it runs whenever another page comes up.
    connect(pgSet, &QStackedWidget::currentChanged, this, [this](int Index) { FitHandPlacedLabels(pgSet->widget(Index)); });
    pgSet->setObjectName(QStringLiteral("pgSet"));
    pgSet->setGeometry(191, 5, 370, 357);

    // The buttons share one row at fixed places, which works because the form has a fixed size.
    // Auto-default is off so that a focused Reset or Help does not take over Enter from OK, the
    // default button.
    const auto button = [this](const char *Name, const char *Caption, int X) {
        auto *b = new QPushButton(QLatin1String(Caption), this);
        b->setObjectName(QLatin1String(Name));
        b->setGeometry(X, 375, 75, 25);
        b->setAutoDefault(false);
        return b;
    };
    btReset = button("btReset", "&Reset", 8);
    btRefresh = button("btRefresh", "Refresh", 245);
    btOK = button("btOK", "OK", 325);
    btOK->setDefault(true);
    btCancel = button("btCancel", "Cancel", 405);
    btHelp = button("btHelp", "Help", 485);

    connect(tvSel, &QTreeWidget::currentItemChanged, this, [this] { tvSelGetSelectedIndex(); });
    // The checks run before the modal result is set; when one fails the dialog stays open with the
    // user's input. Cancel below skips them.
    connect(btOK, &QPushButton::clicked, this, [this] {
        if (FormCloseQuery(mrOk))
            SetModalResult(this, mrOk);
    });
    connect(btRefresh, &QPushButton::clicked, this, [this] {
        const int result = btRefresh->property("ModalResult").toInt();
        if (FormCloseQuery(result))
            SetModalResult(this, result);
    });
    connect(btCancel, &QPushButton::clicked, this, [this] { SetModalResult(this, mrCancel); });
    connect(btReset, &QPushButton::clicked, this, [this] { btResetClick(); });
    connect(btHelp, &QPushButton::clicked, this, [this] { ShowHelp(); });
}

// The help context is kept twice: in HelpContexts, where PageHelpContext looks it up for F1 and
// the Help button, and on the page widget itself. The page belongs to pgSet, which deletes it.
QWidget *TMLPrp_Vector::AddPage(const char *Name, qint32 HelpContext)
{
    auto *page = new QWidget(pgSet);
    page->setObjectName(QLatin1String(Name));
    page->resize(370, 357);
    pgSet->addWidget(page);
    HelpContexts.insert(page, HelpContext);
    SetHelpContext(page, HelpContext);
    return page;
}

// Creates the header through NewSection, which fills the three references, and remembers label and
// bevel. LayoutSectionHeaders goes through that list, so a header made without this method would
// not get its bevel fitted to the caption.
void TMLPrp_Vector::AddSection(QWidget *Page, QLabel *&Label, QLabel *&Icon, QFrame *&Bevel, const char *LabelName,
                               const char *IconName, const char *BevelName, int Y)
{
    NewSection(Page, Label, Icon, Bevel, LabelName, IconName, BevelName, "", Y);
    SectionHeaders << qMakePair(Label, Bevel);
}

void TMLPrp_Vector::CreateOptionsPage()
{
    tsCommon = AddPage("tsCommon", hcMLIPItemsCommon);
    AddSection(tsCommon, laLayer, imCommon, bLayer, "laLayer", "imCommon", "bLayer", 4);
    cbVisible = NewCheck(tsCommon, "cbVisible", 24, 30);
    cbLocatable = NewCheck(tsCommon, "cbLocatable", 24, 52);
    AddSection(tsCommon, laScale, imScale, bScale, "laScale", "imScale", "bScale", 84);
    cbMinScale = NewCheck(tsCommon, "cbMinScale", 24, 112, 200);
    cbMaxScale = NewCheck(tsCommon, "cbMaxScale", 24, 140, 200);
    const auto spin = [this](const char *Name, int Y) {
        auto *s = new QSpinBox(tsCommon);
        s->setObjectName(QLatin1String(Name));
        // 0 is allowed and means no limit to the check in FormCloseQuery, which compares the two
        // scales just when both are above 0.
        s->setRange(0, std::numeric_limits<qint32>::max());
        s->setGeometry(230, Y, 110, 21);
        return s;
    };
    seMinScale = spin("seMinScale", 110);
    seMaxScale = spin("seMaxScale", 138);
    // stateChanged also reports the grayed state, which a plain toggle signal would not tell apart
    // from a tick.
    for (QCheckBox *box : {cbMinScale, cbMaxScale})
        connect(box, &QCheckBox::stateChanged, this, [this] { UpdateScaleControls(); });
}

// Slider, spin box and read-only edit show one number. The slider holds the value that ApplyPages
// writes, and rbTransp2 decides whether it is written at all.
void TMLPrp_Vector::CreateTransparencyPage()
{
    tsTransp = AddPage("tsTransp", hcMLIPItemsTransp);
    AddSection(tsTransp, laTransp, imTransp, bTransp, "laTransp", "imTransp", "bTransp", 4);
    rbTransp1 = NewRadio(tsTransp, "rbTransp1", 24, 30);
    rbTransp1->setGeometry(24, 30, 330, 17);
    rbTransp2 = NewRadio(tsTransp, "rbTransp2", 24, 52);
    rbTransp2->setGeometry(24, 52, 330, 17);
    tbTransp = new QSlider(Qt::Horizontal, tsTransp);
    tbTransp->setObjectName(QStringLiteral("tbTransp"));
    tbTransp->setRange(0, 100);
    tbTransp->setPageStep(10);
    tbTransp->setGeometry(24, 78, 330, 33);
    laMinTr = NewLabel(tsTransp, "laMinTr", "0%", 24, 114);
    laMaxTr = NewLabel(tsTransp, "laMaxTr", "100%", 250, 114);
    laMaxTr->setAlignment(Qt::AlignRight);
    laMaxTr->setGeometry(200, 114, 154, 16);
    laTranspVal = NewLabel(tsTransp, "laTranspVal", "Transparency", 24, 144);
    eTransp = new QLineEdit(QStringLiteral("0"), tsTransp);
    eTransp->setObjectName(QStringLiteral("eTransp"));
    eTransp->setReadOnly(true);
    eTransp->setGeometry(160, 141, 41, 21);
    udTransp = new QSpinBox(tsTransp);
    udTransp->setObjectName(QStringLiteral("udTransp"));
    udTransp->setRange(0, 100);
    udTransp->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    // At 17 pixels wide the spin box offers little more than its arrows; the number is read in
    // eTransp directly to its left.
    udTransp->setGeometry(201, 141, 17, 21);
    connect(tbTransp, &QSlider::valueChanged, this, [this] { tbTranspChange(); });
    connect(udTransp, qOverload<int>(&QSpinBox::valueChanged), this, [this](int Value) { udTranspChange(Value); });
}

// ---------------------------------------------------------------------------------------------------------------
// The entries

namespace {

// Points, lines and areas share Vector and are told apart by GeometryKind, while the other kinds
// each set a flag of their own on the form.
enum class TItemsKind { Vector, Text, Grid, MapSheet, BinaryRaster, ColorRaster };

// Runs the dialog from construction to write-back and returns true once the values are written.
// Refresh works both ways: on entry it says whether to offer the Refresh button, on return whether
// the user closed with it.
bool RunItemsDialog(QWidget *Owner, ILayerDialogsHost *Application, const QList<TMapLegendItem_ *> &Layers, bool &Refresh,
                    TItemsKind Kind, qint32 GeometryKind)
{
    // The request is saved before Refresh is cleared, so the early exits below already leave it
    // false.
    const bool showRefresh = Refresh;
    Refresh = false;
    if (Layers.isEmpty())
        return false;
    // Vector and text layers have their looks restored from saved copies before the dialog; for
    // the other kinds no copies are touched.
    const bool looks = Kind == TItemsKind::Vector || Kind == TItemsKind::Text;
    std::unique_ptr<TMLPrp_Vector> form;
    bool cursorPushed = false;
    // The flag makes a second call harmless: the cursor is popped before the dialog appears, and
    // the catch block calls this again if showing or applying then throws.
    const auto popCursor = [&] {
        if (cursorPushed && Application)
            Application->PopCursor();
        cursorPushed = false;
    };
    try {
        form = std::make_unique<TMLPrp_Vector>(Owner);
        form->Application = Application;
        form->Layers = Layers;
        if (Application) {
            Application->PushCursor(CursorHourGlassOfItems);
            cursorPushed = true;
        }
        form->pgSet->hide();
        // These flags must be set before captions, icons and pages are made, because all of those
        // choose what to do by them.
        switch (Kind) {
        case TItemsKind::Vector:
            // Kinds 4 to 6 are folded onto 1 to 3: 5 becomes 2, a line, while 2 stays 2. The rest
            // of the form compares with 1, 2 and 3.
            form->GeometryKind = GeometryKind > 3 ? GeometryKind - 3 : GeometryKind;
            break;
        case TItemsKind::Text:
            form->Texts = true;
            break;
        case TItemsKind::Grid:
            form->Grid = true;
            break;
        case TItemsKind::MapSheet:
            form->MapSheet = true;
            break;
        case TItemsKind::BinaryRaster:
            form->BinaryRaster = true;
            break;
        case TItemsKind::ColorRaster:
            form->ColorRaster = true;
            break;
        }
        switch (Kind) {
        case TItemsKind::Vector:
            form->RestoreLooks();
            form->SetCaptions();
            form->SetPageIcons();
            form->FillTransferLists();
            form->FillSymbolLists();
            break;
        case TItemsKind::Text:
            form->SetCaptions();
            form->SetPageIcons();
            form->RestoreLooks();
            form->FillTransferLists();
            break;
        default:
            form->SetCaptions();
            form->SetPageIcons();
            form->FillSymbolLists();
            break;
        }
        // Comes after the looks are restored, because it merges the values from the layers'
        // entries and would otherwise show those of the look in use at the opening.
        form->BuildPages();
        form->pgSet->show();
        form->btRefresh->setVisible(showRefresh);
        // Popped before the modal loop, so the user does not work under the wait cursor.
        popCursor();
        const int result = ShowModal(form.get());
        if (result != mrOk && result != 100) {
            // The looks restored at the opening are shown again as they were.
            if (looks)
                form->SaveLooks();
            return false;
        }
        // Set before the values are written, which is why the catch block below clears it again
        // when the write fails.
        Refresh = result == 100;
        // A failing write must still end with SaveLooks, or the layers would stay in the look
        // restored at the opening. The exception is then passed on to the outer handler, which
        // logs and shows it.
        try {
            form->ApplyPages();
        } catch (...) {
            if (looks)
                form->SaveLooks();
            throw;
        }
        if (looks)
            form->SaveLooks();
        return true;
    } catch (const std::exception &e) {
        popCursor();
        // The layers written before the failure keep what was written.
        const QString text = ExceptionMessage(e);
        // Without a host there is no log, and the message box alone reports the error.
        if (Application)
            Application->WriteLog(LOG_ERROR, 0, QStringLiteral("TMLPrp_Vector - error: ") + text,
                                  QStringLiteral("TMLPrp_Vector"), 0, 0);
        MessageBox(Owner, text, QString(), MB_ICONERROR);
        Refresh = false;
        return false;
    }
}

} // namespace

// Takes the geometry kind from the caller; the three entries below fix it to 1 for points, 2 for
// lines and 3 for areas.
bool VectorLayersPropertiesByDialog(QWidget *Owner, ILayerDialogsHost *Application, const QList<TMapLegendItem_ *> &Layers,
                                    bool &Refresh, qint32 GeometryKind)
{
    return RunItemsDialog(Owner, Application, Layers, Refresh, TItemsKind::Vector, GeometryKind);
}

bool PointLayersPropertiesByDialog(QWidget *Owner, ILayerDialogsHost *Application, const QList<TMapLegendItem_ *> &Layers,
                                   bool &Refresh)
{
    return VectorLayersPropertiesByDialog(Owner, Application, Layers, Refresh, 1);
}

bool LineLayersPropertiesByDialog(QWidget *Owner, ILayerDialogsHost *Application, const QList<TMapLegendItem_ *> &Layers,
                                  bool &Refresh)
{
    return VectorLayersPropertiesByDialog(Owner, Application, Layers, Refresh, 2);
}

bool AreaLayersPropertiesByDialog(QWidget *Owner, ILayerDialogsHost *Application, const QList<TMapLegendItem_ *> &Layers,
                                  bool &Refresh)
{
    return VectorLayersPropertiesByDialog(Owner, Application, Layers, Refresh, 3);
}

// The geometry kind stays 0 for texts, so the form recognises them by its Texts flag and shows a
// style page in place of a symbol page.
bool TextLayersPropertiesByDialog(QWidget *Owner, ILayerDialogsHost *Application, const QList<TMapLegendItem_ *> &Layers,
                                  bool &Refresh)
{
    return RunItemsDialog(Owner, Application, Layers, Refresh, TItemsKind::Text, 0);
}

bool GridLayersPropertiesByDialog(QWidget *Owner, ILayerDialogsHost *Application, const QList<TMapLegendItem_ *> &Layers,
                                  bool &Refresh)
{
    return RunItemsDialog(Owner, Application, Layers, Refresh, TItemsKind::Grid, 0);
}

bool MapSheetLayersPropertiesByDialog(QWidget *Owner, ILayerDialogsHost *Application,
                                      const QList<TMapLegendItem_ *> &Layers, bool &Refresh)
{
    return RunItemsDialog(Owner, Application, Layers, Refresh, TItemsKind::MapSheet, 0);
}

bool BinaryRasterLayersPropertiesByDialog(QWidget *Owner, ILayerDialogsHost *Application,
                                          const QList<TMapLegendItem_ *> &Layers, bool &Refresh)
{
    return RunItemsDialog(Owner, Application, Layers, Refresh, TItemsKind::BinaryRaster, 0);
}

// Differs from the binary raster entry in the tree icon and in having a transparency page.
bool ColorRasterLayersPropertiesByDialog(QWidget *Owner, ILayerDialogsHost *Application,
                                         const QList<TMapLegendItem_ *> &Layers, bool &Refresh)
{
    return RunItemsDialog(Owner, Application, Layers, Refresh, TItemsKind::ColorRaster, 0);
}

// ---------------------------------------------------------------------------------------------------------------
// Saved copies of the looks

void TMLPrp_Vector::RestoreLooks()
{
    // Has to run before BuildPages reads the layers. Once the dialog has closed, SaveLooks is its
    // counterpart, after Cancel as well as after OK.
    for (TMapLegendItem_ *layer : std::as_const(Layers))
        layer->RestoreLookFromCopy();
}

void TMLPrp_Vector::SaveLooks()
{
    // The copies are taken before the unselected look is put on. In the reverse order a copy could
    // hold the unselected look, and the next RestoreLooks would bring that back as the normal one.
    for (TMapLegendItem_ *layer : std::as_const(Layers))
        layer->SaveViewEntryCopy();
    // Layers in selection mode 7 show their unselected look again.
    for (TMapLegendItem_ *layer : std::as_const(Layers))
        layer->ApplyUnselectedLook();
}

// ---------------------------------------------------------------------------------------------------------------
// The page tree

QTreeWidgetItem *TMLPrp_Vector::AddNode(const QString &Key, const QString &Image, QWidget *Page,
                                        const QString &Caption)
{
    // Nodes go to the top level in the order of the calls. A ready Caption wins over the text
    // found by Key, so a caller that has one can pass an empty Key.
    auto *node = new QTreeWidgetItem(tvSel);
    node->setText(0, Caption.isEmpty() ? Text(Key) : Caption);
    const qint32 image = ImageIndex(Image);
    node->setData(0, Qt::UserRole + 1, image);
    TImageList_ *images = Application ? Application->ImageList() : nullptr;
    // Without a host or with a negative image index the node simply has no icon.
    if (images && image >= 0)
        node->setIcon(0, images->SmallImages.Icon(image));
    // The page pointer ties node and page together: tvSelGetSelectedIndex follows it from node to
    // page, FindTreeNodeByData the other way.
    SetTreeNodeData(node, Page);
    return node;
}

// Rebuilds the tree for the kind and loads the pages from the layers. It serves both the opening
// and Reset, so it must not rely on an empty tree or untouched controls.
void TMLPrp_Vector::BuildPages()
{
    tvSel->setUpdatesEnabled(false);
    // Clearing the tree and choosing a node would otherwise call tvSelGetSelectedIndex halfway
    // through the build. As that slot stays silent, the first page is set by hand at the end.
    const QSignalBlocker block(tvSel);
    tvSel->clear();
    BuildOptionsPage();
    QTreeWidgetItem *first = AddNode(QStringLiteral("caMLIPOptions"), QStringLiteral("_visible"), tsCommon);
    if (GeometryKind != 0 || Texts) {
        AddNode(QStringLiteral("caMLIPDisplayVectorColor"), QStringLiteral("_color"), tsColor);
        BuildColorPage();
        if (Texts) {
            AddNode(QStringLiteral("caMLIPDisplayTextStyle"), QStringLiteral("_text"), tsStyle);
            BuildStylePage();
        } else {
            // With kinds folded to 1 to 3, whatever is neither point nor line is an area.
            const QString image = GeometryKind == 1   ? QStringLiteral("_point")
                                  : GeometryKind == 2 ? QStringLiteral("_line")
                                                      : QStringLiteral("_area");
            AddNode(QStringLiteral("caMLIPDisplayVectorSymbol"), image, tsSymbol);
            BuildSymbolPage();
            if (GeometryKind == 1) {
                AddNode(QStringLiteral("caMLIPPointsOther"), QStringLiteral("_editPoint"), tsPoints);
                BuildPointsPage();
            } else if (GeometryKind == 2) {
                AddNode(QStringLiteral("caMLIPLinesOther"), QStringLiteral("_editLine"), tsLines);
                BuildLinesPage();
            } else {
                // Areas get two nodes, border and point, but both pages are filled by the single
                // BuildAreaPages call.
                AddNode(QStringLiteral("caMLIPAreasBorder"), QStringLiteral("_line"), tsAreas);
                AddNode(QStringLiteral("caMLIPAreasPoint"), QStringLiteral("_point"), tsAreas2);
                BuildAreaPages();
            }
        }
        AddNode(QStringLiteral("caMLISelect"), QStringLiteral("_cursor"), tsSelected);
        BuildSelectionPage();
        AddNode(QStringLiteral("caMLITransparency"), QStringLiteral("_transparency"), tsTransp);
        BuildTransparencyPage(Merge("Transparency"));
    } else if (Grid) {
        AddNode(QStringLiteral("caMLIGrid"), QStringLiteral("_grid"), tsGrids);
        BuildGridPage();
    } else if (MapSheet) {
        AddNode(QStringLiteral("caMLIMapSheet"), QStringLiteral("_mapSheet"), tsMapSheets);
        BuildMapSheetPage();
    } else {
        // The key is empty because the caption comes ready from FormText.
        AddNode(QString(), BinaryRaster ? QStringLiteral("_raster_bin") : QStringLiteral("_raster_color"),
                tsColRasColor, FormText(QStringLiteral("txRaster"), 5));
        AddNode(QStringLiteral("caMLIPRasterEdgeCaption"), QStringLiteral("_line"), tsColRasEdge);
        if (ColorRaster)
            AddNode(QStringLiteral("caMLITransparency"), QStringLiteral("_transparency"), tsTransp);
        BuildRasterPages();
    }
    tvSel->setCurrentItem(first);
    pgSet->setCurrentWidget(tsCommon);
    tvSel->setUpdatesEnabled(true);
}

void TMLPrp_Vector::tvSelGetSelectedIndex()
{
    QTreeWidgetItem *node = tvSel->currentItem();
    if (!node)
        return;
    auto *page = static_cast<QWidget *>(TreeNodeData(node));
    // A node without a page hands the selection to its first child. Setting it fires
    // currentItemChanged and enters this slot again for the child, so this call returns at once.
    if (!page && node->childCount() > 0) {
        tvSel->setCurrentItem(node->child(0));
        return;
    }
    if (page && pgSet->indexOf(page) >= 0) {
        pgSet->setCurrentWidget(page);
        if (page == tsTransp)
            tsTranspShow();
    }
}

// The way from page to tree, used when a failed check has to bring its page up. A null page or one
// outside the stack is ignored.
void TMLPrp_Vector::ShowPage(QWidget *Page)
{
    if (!Page || pgSet->indexOf(Page) < 0)
        return;
    pgSet->setCurrentWidget(Page);
    if (Page == tsTransp)
        tsTranspShow();
    if (QTreeWidgetItem *node = FindTreeNodeByData(tvSel, Page, true); node && tvSel->currentItem() != node) {
        // The page is already current, so the slot need not run again for the matching node.
        const QSignalBlocker block(tvSel);
        tvSel->setCurrentItem(node);
    }
}

QWidget *TMLPrp_Vector::ActivePage() const
{
    return pgSet->currentWidget();
}

// Gives 0 for a page that was not made by AddPage.
qint32 TMLPrp_Vector::PageHelpContext(QWidget *Page) const
{
    return HelpContexts.value(Page, 0);
}

// ---------------------------------------------------------------------------------------------------------------
// Options page

void TMLPrp_Vector::BuildOptionsPage()
{
    // The same condition stands in ApplyOptions, and the two must agree, or a box would be written
    // that was not loaded. All layers of one dialog are of one kind, so the function passed on
    // ignores its layer.
    const bool locatable = GeometryKind != 0 || Texts || Grid;
    LoadScaleRange(ScaleControls(), Layers, [locatable](const TMapLegendItem_ *) { return locatable; });
    // Called directly because a box whose state did not change while loading sends no signal.
    UpdateScaleControls();
}

void TMLPrp_Vector::UpdateScaleControls()
{
    // Just a full tick opens the field; a grayed box, standing for differing layers, gives it the
    // same look as an empty one.
    SetEditLook(seMinScale, cbMinScale->checkState() == Qt::Checked);
    SetEditLook(seMaxScale, cbMaxScale->checkState() == Qt::Checked);
}

void TMLPrp_Vector::ApplyOptions(TMapLegendItem_ *Layer)
{
    ApplyScaleRange(ScaleControls(), Layer, GeometryKind != 0 || Texts || Grid);
}

// ---------------------------------------------------------------------------------------------------------------
// Transparency page

void TMLPrp_Vector::BuildTransparencyPage(const OleVariant &Merged)
{
    // A common integer is brought into 0 to 100, so 130 shows as 100. Anything else selects
    // rbTransp1, and the layers keep their own values whatever the slider shows.
    if (IsInt32(Merged)) {
        const qint32 value = qBound(0, Merged.AsInteger(), 100);
        rbTransp2->setChecked(true);
        // All three controls are set explicitly, since setValue with an unchanged number emits no
        // signal and would not pass it on.
        tbTransp->setValue(value);
        udTransp->setValue(value);
        eTransp->setText(QString::number(value));
    } else {
        rbTransp1->setChecked(true);
    }
}

// Run from both ways to this page, the tree and ShowPage.
void TMLPrp_Vector::tsTranspShow()
{
    tbTransp->setTickPosition(QSlider::TicksBelow);
    tbTransp->setTickInterval(10);
}

void TMLPrp_Vector::tbTranspChange()
{
    eTransp->setText(QString::number(tbTransp->value()));
    // The spin box follows silently; otherwise it would send the same number straight back to the
    // slider.
    const QSignalBlocker block(udTransp);
    udTransp->setValue(tbTransp->value());
}

// Moves the slider and leaves the rest to its signal: an arrow click from 40 to 41 sets the slider
// to 41, and tbTranspChange then writes 41 into eTransp.
void TMLPrp_Vector::udTranspChange(int Value)
{
    tbTransp->setValue(Value);
}

// ---------------------------------------------------------------------------------------------------------------
// Checking and applying

bool TMLPrp_Vector::FormCloseQuery(int ModalResult)
{
    if (ModalResult != mrOk && ModalResult != 100)
        return true;
    // The scales are compared when both boxes are fully ticked and both values are above 0.
    // Minimum 5000 with maximum 5000 is refused, while 5000 with 0 passes. A grayed box leaves the
    // layers' own limits in place, so there is nothing to compare.
    if (cbMinScale->checkState() == Qt::Checked && cbMaxScale->checkState() == Qt::Checked
        && seMinScale->value() >= seMaxScale->value() && seMinScale->value() > 0 && seMaxScale->value() > 0) {
        Beep();
        // The page must be visible before one of its fields can take the focus.
        ShowPage(tsCommon);
        MessageBox(this, Text(QStringLiteral("msMLIPNotValidMinMaxScale")), QString(), MB_ICONERROR);
        seMinScale->selectAll();
        seMaxScale->selectAll();
        seMinScale->setFocus();
        return false;
    }
    if (GeometryKind != 0) {
        if (!ValidateSymbolPage())
            return false;
        if (GeometryKind == 1 && !ValidatePointsPage())
            return false;
    }
    if (Grid && !ValidateGridPage())
        return false;
    return true;
}

// Vector and text layers are written in three passes: options, colour, symbol or style and
// transparency for all layers, then the selection page for all, then the pages of the geometry
// kind. An exception stops it midway, leaving earlier writes in place.
void TMLPrp_Vector::ApplyPages()
{
    if (GeometryKind != 0 || Texts) {
        for (TMapLegendItem_ *layer : std::as_const(Layers)) {
            ApplyOptions(layer);
            ApplyColorPage(layer);
            if (Texts)
                ApplyStylePage(layer);
            else
                ApplySymbolPage(layer);
            // With rbTransp1 checked nothing is written and differing transparencies survive OK.
            if (rbTransp2->isChecked()) {
                const qint32 transparency = tbTransp->value();
                PutInt(layer->MainEntry, "Transparency", transparency);
                // The selected and unselected looks, where a layer has them, get the same
                // transparency, so the main look does not stand apart from them.
                if (layer->SelectEntry)
                    PutInt(layer->SelectEntry, "Transparency", transparency);
                if (layer->UnSelectEntry)
                    PutInt(layer->UnSelectEntry, "Transparency", transparency);
            }
        }
        for (TMapLegendItem_ *layer : std::as_const(Layers))
            ApplySelectionPage(layer);
        // Texts have geometry kind 0 and pass through this loop unchanged.
        for (TMapLegendItem_ *layer : std::as_const(Layers)) {
            if (GeometryKind == 1)
                ApplyPointsPage(layer);
            else if (GeometryKind == 2)
                ApplyLinesPage(layer);
            else if (GeometryKind == 3)
                ApplyAreaPages(layer);
        }
        return;
    }
    for (TMapLegendItem_ *layer : std::as_const(Layers)) {
        ApplyOptions(layer);
        if (Grid)
            ApplyGridPage(layer);
        else if (MapSheet)
            ApplyMapSheetPage(layer);
        else
            ApplyRasterPages(layer);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Reset, Help, closing

void TMLPrp_Vector::btResetClick()
{
    tvSel->setUpdatesEnabled(false);
    QWidget *page = ActivePage();
    qint32 firstVisible = -1;
    // BuildPages deletes the nodes, so the scroll position is kept as the number of the top
    // visible node, not as a pointer. The page pointer can be kept, because the pages outlive the
    // rebuild.
    QList<QTreeWidgetItem *> nodes;
    for (QTreeWidgetItemIterator it(tvSel); *it; ++it)
        nodes << *it;
    if (!nodes.isEmpty()) {
        QTreeWidgetItem *top = tvSel->itemAt(QPoint(1, 1));
        firstVisible = top ? qint32(nodes.indexOf(top)) : 0;
    }
    BuildPages();
    if (QTreeWidgetItem *node = FindTreeNodeByData(tvSel, page, true)) {
        const QSignalBlocker block(tvSel);
        tvSel->setCurrentItem(node);
    }
    // BuildPages has gone back to the first page, and the blocked tree signal does not switch it,
    // so the remembered page is set here.
    if (page && pgSet->indexOf(page) >= 0)
        pgSet->setCurrentWidget(page);
    // The kind has not changed, so the rebuilt tree has the same nodes in the same order and the
    // number still finds the right one.
    if (firstVisible >= 0) {
        qint32 i = 0;
        for (QTreeWidgetItemIterator it(tvSel); *it; ++it, ++i)
            if (i == firstVisible) {
                tvSel->scrollToItem(*it, QAbstractItemView::PositionAtTop);
                break;
            }
    }
    tvSel->setUpdatesEnabled(true);
}

void TMLPrp_Vector::ShowHelp()
{
    QWidget *page = ActivePage();
    ApplicationHelpContext(page ? PageHelpContext(page) : hcMLIPItems);
}

void TMLPrp_Vector::keyPressEvent(QKeyEvent *Event)
{
    if (Event->key() == Qt::Key_F1) {
        ShowHelp();
        Event->accept();
        return;
    }
    TMLIPForm::keyPressEvent(Event);
}

void TMLPrp_Vector::done(int Result)
{
    // The flag keeps a nested call, arriving while the preview is closing, from closing it a
    // second time. It is cleared at the end so that the form can be shown and closed again.
    if (!FClosing) {
        FClosing = true;
        if (Application)
            Application->CloseSymbolPreview();
    }
    TMLIPForm::done(Result);
    FClosing = false;
}

void TMLPrp_Vector::FollowSymbolPreview(QComboBox *Combo)
{
    // An open preview follows the combo box, but changing the symbol does not open one.
    if (Application && Application->IsSymbolPreviewVisible())
        PreviewComboSymbol(Combo);
}

// ---------------------------------------------------------------------------------------------------------------
// Captions

void TMLPrp_Vector::SetCaptions()
{
    const auto set = [this](QWidget *W, const char *Key) { SetCaption(W, QLatin1String(Key)); };
    setWindowTitle(Text(QStringLiteral("caMLIPCaption")));
    set(btOK, "btOK");
    set(btCancel, "btCancel");
    set(btHelp, "btHelp");
    set(btRefresh, "btRefresh");
    set(btReset, "btResetValues");
    set(laLayer, "caMLIPLayer");
    set(cbVisible, "caMLIPVisibleItem");
    set(cbLocatable, "caMLIPLocatable");
    set(laScale, "caMLIPMinMaxScale");
    set(cbMinScale, "caMLIPUseMinScale");
    set(cbMaxScale, "caMLIPUseMaxScale");
    // The transparency page exists for these kinds, and SetPageIcons and BuildPages go by the same
    // choice.
    if (GeometryKind != 0 || Texts || ColorRaster) {
        set(laTransp, "caMLITransparency");
        rbTransp1->setText(FormText(QStringLiteral("caMLIPPreviousSet"), 2));
        set(rbTransp2, "caMLIPSetBySet");
        set(laMinTr, "caMinTransparency");
        set(laMaxTr, "caMaxTransparency");
        set(laTranspVal, "caActTransparency");
    }
    if (GeometryKind != 0 || Texts)
        SetVectorCaptions();
    if (Grid || MapSheet || BinaryRaster || ColorRaster)
        SetRasterCaptions();
    // Must follow the captions, because the bevels start where the label texts end.
    LayoutSectionHeaders();
}

void TMLPrp_Vector::LayoutSectionHeaders()
{
    const int w = QFontMetrics(font()).horizontalAdvance(QLatin1Char('i'));
    for (const auto &[label, bevel] : std::as_const(SectionHeaders)) {
        label->adjustSize();
        const int left = label->x();
        const int width = label->width();
        // The bevel fills the row up to a right margin equal to the left one. With left 24, label
        // width 60, gap 3 and page width 370 it starts at 87 and is 259 wide, ending at 346, which
        // is 370 less 24. The width of tsCommon serves for all sections, since AddPage gives the
        // pages one size.
        bevel->setGeometry(left + width + w, bevel->y(), tsCommon->width() - 2 * left - width - w, bevel->height());
    }
}

// Sets icons just for the pages the current kind uses, so the kind flags must be set beforehand.
// Areas need four more than points and lines, for their border and point sections.
void TMLPrp_Vector::SetPageIcons()
{
    SetPageIcon(imCommon, QStringLiteral("_visible"));
    SetPageIcon(imScale, QStringLiteral("_scale"));
    if (GeometryKind != 0 || Texts) {
        SetPageIcon(imColor, QStringLiteral("_color"));
        SetPageIcon(imSelect, QStringLiteral("_cursor"));
        if (Texts)
            SetPageIcon(imStyle, QStringLiteral("_text"));
        else
            SetPageIcon(imSymbol, GeometryKind == 1   ? QStringLiteral("_point")
                                  : GeometryKind == 2 ? QStringLiteral("_line")
                                                      : QStringLiteral("_area"));
        if (GeometryKind == 3) {
            SetPageIcon(imEdgeC, QStringLiteral("_color"));
            SetPageIcon(imAPointC, QStringLiteral("_color"));
            SetPageIcon(imEdgeS, QStringLiteral("_line"));
            SetPageIcon(imAPoint, QStringLiteral("_point"));
        }
    }
    if (GeometryKind != 0 || Texts || ColorRaster)
        SetPageIcon(imTransp, QStringLiteral("_transparency"));
    if (Grid) {
        SetPageIcon(imGrid, QStringLiteral("_grid"));
        SetPageIcon(imGridColor, QStringLiteral("_color"));
        SetPageIcon(imGridSymbol, QStringLiteral("_point"));
        SetPageIcon(imGridSize, QStringLiteral("_size"));
    }
    if (MapSheet) {
        SetPageIcon(imMS1, QStringLiteral("_mapSheet"));
        SetPageIcon(imMS2, QStringLiteral("_mapSheet"));
    }
    if (BinaryRaster || ColorRaster) {
        SetPageIcon(imRaster, QStringLiteral("_color"));
        SetPageIcon(imRasterE, QStringLiteral("_line"));
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Registration

void RegisterLayerItemsDialogs()
{
    // Fills the function slot through which other code opens these dialogs without knowing the
    // form. It has to be called before the slot is first used.
    TLayerDialogs::TMLPrp_Vector = [](int Kind, QWidget *Form, ILayerDialogsHost *Application,
                                      const QList<TMapLegendItem_ *> &Layers, bool &Refresh) {
        switch (Kind) {
        case mlpPoints:
            return PointLayersPropertiesByDialog(Form, Application, Layers, Refresh);
        case mlpLines:
            return LineLayersPropertiesByDialog(Form, Application, Layers, Refresh);
        case mlpAreas:
            return AreaLayersPropertiesByDialog(Form, Application, Layers, Refresh);
        case mlpBinRasters:
            return BinaryRasterLayersPropertiesByDialog(Form, Application, Layers, Refresh);
        case mlpColorRasters:
            return ColorRasterLayersPropertiesByDialog(Form, Application, Layers, Refresh);
        case mlpMapSheets:
            return MapSheetLayersPropertiesByDialog(Form, Application, Layers, Refresh);
        case mlpGrids:
            return GridLayersPropertiesByDialog(Form, Application, Layers, Refresh);
        case mlpTexts:
            return TextLayersPropertiesByDialog(Form, Application, Layers, Refresh);
        default:
            // An unknown kind opens nothing and answers as a cancelled dialog does, with Refresh
            // cleared.
            Refresh = false;
            return false;
        }
    };
}
