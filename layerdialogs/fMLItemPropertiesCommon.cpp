// The pages every kind of layer shares: options, transparency, grid, map sheet, cartodiagram, and the annotation
// and atlas nodes.
#include "layerdialogs/fMLItemProperties70.h"

#include "app/uMirel32.h"
#include "datatree/uDataTree.h"
#include "foundation/uImageList.h"
#include "layerdialogs/uMLIPTools.h"
#include "layerdialogs/uMLIPWidgets.h"
#include "legend/uMapLegend.h"
#include "outside/uDataConvertIntf.h"
#include "outside/uMRDataMgrIntf.h"
#include "outside/uMRKDGIntf.h"
#include "outside/uSketchcomIntf.h"
#include "platform/uModalRunner.h"
#include "project/uKDGList.h"
#include "project/uMRProject.h"
#include "transfers/uSymbolTransfers.h"

#include <QApplication>
#include <QDockWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <cmath>

using namespace mlip;

namespace {

// The event code that ApplyOptionsPage hands to the kernel's notify call, together with the view
// entry, the layer's DataEntry and 1 or 0 for the new visibility.
constexpr qint32 KERNEL_EVENT_LAYER_SHOWN = 43696;

} // namespace

// A section header of a page, laid out with the others after the captions are set.
static void AddSection(TMLItemProperties70F *Form, QWidget *Page, QLabel *&Label, QLabel *&Icon, QFrame *&Bevel,
                       const char *LabelName, const char *IconName, const char *BevelName, const char *Caption, int Y)
{
    NewSection(Page, Label, Icon, Bevel, LabelName, IconName, BevelName, Caption, Y);
    // Has to follow NewSection: Label and Bevel are references to the form's own pointers, and the
    // list stores the pointer values as they are at this moment, so adding them earlier would
    // record pointers not yet set.
    Form->SectionHeaders << qMakePair(Label, Bevel);
}

// ---------------------------------------------------------------------------------------------------------------
// Options

void TMLItemProperties70F::CreateOptionsPage()
{
    tsOptions = AddPage("tsOptions", hcMLIOptions);
    tsOptions->resize(385, 341);
    AddSection(this, tsOptions, laLayer, imLayer, bLayer, "laLayer", "imLayer", "bLayer", "Layer", 4);
    eDescrLabel = NewLabel(tsOptions, "eDescrLabel", "Description", 24, 26);
    eDescr = new QLineEdit(tsOptions);
    eDescr->setObjectName(QStringLiteral("eDescr"));
    eDescr->setGeometry(24, 42, 345, 21);
    eDescrLabel->setBuddy(eDescr);
    cbVisible = new QCheckBox(QStringLiteral("Visible"), tsOptions);
    cbVisible->setObjectName(QStringLiteral("cbVisible"));
    cbVisible->setGeometry(24, 70, 340, 17);
    cbLocatable = new QCheckBox(QStringLiteral("Locatable"), tsOptions);
    cbLocatable->setObjectName(QStringLiteral("cbLocatable"));
    cbLocatable->setGeometry(24, 90, 340, 17);

    AddSection(this, tsOptions, laScale, imScale, bScale, "laScale", "imScale", "bScale", "Scale range", 118);
    cbMinScale = new QCheckBox(QStringLiteral("Minimum scale"), tsOptions);
    cbMinScale->setObjectName(QStringLiteral("cbMinScale"));
    cbMinScale->setGeometry(24, 142, 200, 17);
    seMinScale = new QSpinBox(tsOptions);
    seMinScale->setObjectName(QStringLiteral("seMinScale"));
    // QSpinBox clamps to its range, and its default maximum of 99 would cut a stored scale such as
    // 5000 down to 99. The same wide range is set for the maximum scale below.
    seMinScale->setRange(0, 999999999);
    seMinScale->setGeometry(240, 140, 121, 21);
    cbMaxScale = new QCheckBox(QStringLiteral("Maximum scale"), tsOptions);
    cbMaxScale->setObjectName(QStringLiteral("cbMaxScale"));
    cbMaxScale->setGeometry(24, 168, 200, 17);
    seMaxScale = new QSpinBox(tsOptions);
    seMaxScale->setObjectName(QStringLiteral("seMaxScale"));
    seMaxScale->setRange(0, 999999999);
    seMaxScale->setGeometry(240, 166, 121, 21);

    AddSection(this, tsOptions, laPreviewW, imPreviewW, bPreviewW, "laPreviewW", "imPreviewW", "bPreviewW",
               "Overview window", 198);
    cbPreviewW = new QCheckBox(QStringLiteral("Show in the overview window"), tsOptions);
    cbPreviewW->setObjectName(QStringLiteral("cbPreviewW"));
    cbPreviewW->setGeometry(24, 222, 340, 17);

    // The clicked signal comes from user action and not from setChecked, so code that sets these
    // boxes itself has to call UpdateScaleControls afterwards, as LoadOptionsPage does.
    connect(cbMinScale, &QCheckBox::clicked, this, [this] { UpdateScaleControls(); });
    connect(cbMaxScale, &QCheckBox::clicked, this, [this] { UpdateScaleControls(); });
}

// Fills the page from two sources: description, locatable and overview flag come from MLItem,
// visibility and the scale limits from the view entry. ApplyOptionsPage sends the values back
// along the same split, except that visibility goes through MLItem.
void TMLItemProperties70F::LoadOptionsPage()
{
    const ComPtr<IViewEntry> entry = Entry();
    eDescr->setText(MLItem->Description);
    cbVisible->setChecked(GetInt(entry, "Shown") == 1);
    // The annotation, atlas and map sheet builders disable this box, so they have to run after
    // this load; in the reverse order the box would become usable again for those layers.
    cbLocatable->setEnabled(true);
    cbLocatable->setChecked(MLItem->Locatable);
    const qint32 minScale = GetInt(entry, "MinScale");
    const qint32 maxScale = GetInt(entry, "MaxScale");
    // A limit of 0 means no limit. A stored 5000 ticks the box and shows 5000; a stored 0 leaves
    // the box clear and the number field greyed by UpdateScaleControls.
    cbMinScale->setChecked(minScale > 0);
    seMinScale->setValue(minScale);
    cbMaxScale->setChecked(maxScale > 0);
    seMaxScale->setValue(maxScale);
    UpdateScaleControls();
    cbPreviewW->setChecked(MLItem->ShowInPreviewWin);
}

void TMLItemProperties70F::UpdateScaleControls()
{
    SetEditLook(seMinScale, cbMinScale->isChecked());
    SetEditLook(seMaxScale, cbMaxScale->isChecked());
}

// Writes the page back without validating anything. The boxes are read by their checked state even
// when they are disabled, which is why the builders that disable cbLocatable also decide what it
// holds.
void TMLItemProperties70F::ApplyOptionsPage()
{
    const ComPtr<IViewEntry> entry = Entry();
    MLItem->SetDescription(eDescr->text());
    const bool visible = cbVisible->isChecked();
    // Compared before SetVisible below, while MLItem still holds the old state. The kernel is told
    // only about a real change, and it is told before the layer itself is switched.
    if (visible != MLItem->Visible()) {
        TMirel32_ *app = App();
        if (app && app->Kernel())
            OleCheck(app->Kernel()->notify(KERNEL_EVENT_LAYER_SHOWN, ComPtr<IUnknown>(entry),
                                           OleVariant::FromUnknown(MLItem->DataEntry), OleVariant(qint32(visible ? 1 : 0)),
                                           OleVariant(qint32(0))));
    }
    MLItem->SetVisible(visible);
    MLItem->SetLocatable(cbLocatable->isChecked());
    // A cleared box stores 0, so the number left in the field is dropped. Ticking the box with 0
    // in the field also stores 0, and the next load shows the box clear again.
    PutInt(entry, "MinScale", cbMinScale->isChecked() ? seMinScale->value() : 0);
    PutInt(entry, "MaxScale", cbMaxScale->isChecked() ? seMaxScale->value() : 0);
    MLItem->SetShowInPreviewWindow(cbPreviewW->isChecked());
}

// ---------------------------------------------------------------------------------------------------------------
// Transparency

void TMLItemProperties70F::CreateTransparencyPage()
{
    tsTransparency = AddPage("tsTransparency", hcMLITransparency);
    tsTransparency->resize(385, 341);
    AddSection(this, tsTransparency, laTransparency, imTransparency, bTransparency, "laTransparency",
               "imTransparency", "bTransparency", "Transparency", 4);
    tbTransparency = new QSlider(Qt::Horizontal, tsTransparency);
    tbTransparency->setObjectName(QStringLiteral("tbTransparency"));
    tbTransparency->setRange(0, 100);
    tbTransparency->setPageStep(10);
    tbTransparency->setTickPosition(QSlider::NoTicks);
    tbTransparency->setGeometry(24, 30, 345, 33);
    laMinTransparency = NewLabel(tsTransparency, "laMinTransparency", "0%", 24, 66);
    laMaxTransparency = NewLabel(tsTransparency, "laMaxTransparency", "100%", 250, 66);
    laMaxTransparency->setAlignment(Qt::AlignRight);
    laMaxTransparency->setGeometry(200, 66, 169, 16);
    laActTransparency = NewLabel(tsTransparency, "laActTransparency", "Transparency", 24, 98);
    eTransparency = new QLineEdit(QStringLiteral("0"), tsTransparency);
    eTransparency->setObjectName(QStringLiteral("eTransparency"));
    eTransparency->setReadOnly(true);
    eTransparency->setGeometry(160, 95, 41, 21);
    udTransparency = new QSpinBox(tsTransparency);
    udTransparency->setObjectName(QStringLiteral("udTransparency"));
    udTransparency->setRange(0, 100);
    udTransparency->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    // At 17 pixels wide the spin box has room for little more than its arrows; the number is shown
    // by the read-only eTransparency placed directly to its left.
    udTransparency->setGeometry(201, 95, 17, 21);
    laPercent = NewLabel(tsTransparency, "laPercent", "%", 222, 98);

    // Slider and spin box drive each other through these two connections. The loop ends because
    // tbTransparencyChange blocks the spin box's signals while it copies the value, and because a
    // Qt control emits nothing when it is set to the value it already has.
    connect(tbTransparency, &QSlider::valueChanged, this, [this] { tbTransparencyChange(); });
    connect(udTransparency, &QSpinBox::valueChanged, this, [this](int Value) { udTransparencyChangingEx(Value); });
}

// CreateTransparencyPage makes the slider without ticks, so they appear once this has run. Running
// it again changes nothing.
void TMLItemProperties70F::tsTransparencyShow()
{
    // Ticks at 0, 10, ..., 100.
    tbTransparency->setTickInterval(10);
    tbTransparency->setTickPosition(QSlider::TicksBelow);
}

// Brings the text, the SelEnd property and the spin box in line with the slider. Dragging to 40
// sets the text to 40, moves the spin box silently to 40 and reports the preview as outdated once.
void TMLItemProperties70F::tbTransparencyChange()
{
    const int position = tbTransparency->value();
    eTransparency->setText(QString::number(position));
    // QSlider has no property of this name, so Qt keeps it as a dynamic one. Every place here that
    // moves the slider from code or reacts to its movement updates it too, and new ones should do
    // the same.
    tbTransparency->setProperty("SelEnd", position);
    // The values are already equal when the change began in the spin box. Otherwise the signals
    // are blocked, as udTransparencyChangingEx would set the slider and report the preview a
    // second time.
    if (udTransparency->value() != position) {
        const QSignalBlocker block(udTransparency);
        udTransparency->setValue(position);
    }
    if (OnRasterPreviewOutdated)
        OnRasterPreviewOutdated();
}

void TMLItemProperties70F::udTransparencyChangingEx(int Value)
{
    // Moving the slider runs tbTransparencyChange before this call returns. Stepping from 40 to 41
    // therefore calls OnRasterPreviewOutdated there and once more below, so a handler has to cope
    // with repeated calls for one step.
    tbTransparency->setValue(Value);
    tbTransparency->setProperty("SelEnd", Value);
    eTransparency->setText(QString::number(Value));
    if (OnRasterPreviewOutdated)
        OnRasterPreviewOutdated();
}

// Shows the transparency stored under Name in Source. If the value is not a 32-bit integer, the
// controls stay as they were, so a missing value does not reset them to 0.
void TMLItemProperties70F::LoadTransparency(const ComPtr<IViewEntry> &Source, const char *Name)
{
    const OleVariant value = Get(Source, Name);
    if (!IsInt32(value))
        return;
    const qint32 t = value.AsInteger();
    // Loading is not an edit: with both signals blocked, OnRasterPreviewOutdated is not called.
    // The change handlers do not run either, so the property and the text have to be set by hand
    // here.
    const QSignalBlocker b1(tbTransparency), b2(udTransparency);
    tbTransparency->setValue(t);
    // Read back from the slider because setValue clamps to the range 0 to 100: a stored 120 gives
    // a position, and so a SelEnd, of 100.
    tbTransparency->setProperty("SelEnd", tbTransparency->value());
    udTransparency->setValue(t);
    eTransparency->setText(QString::number(t));
}

void TMLItemProperties70F::AddTransparencyNode(const ComPtr<IViewEntry> &Source)
{
    AddNode(nullptr, QStringLiteral("caMLITransparency"), QStringLiteral("_transparency"), tsTransparency);
    SetPageIcon(imTransparency, QStringLiteral("_transparency"));
    LoadTransparency(Source);
}

// ---------------------------------------------------------------------------------------------------------------
// Annotation and atlas

void TMLItemProperties70F::BuildAnnotationPage()
{
    // Clearing the box matters as much as disabling it: ApplyOptionsPage stores its checked state
    // regardless, so an annotation layer is written as not locatable.
    cbLocatable->setChecked(false);
    cbLocatable->setEnabled(false);
    AddTransparencyNode(Entry());
}

// Takes the value from the slider, whose range keeps it between 0 and 100. The spin box follows
// the slider, so either control could have set it.
void TMLItemProperties70F::ApplyAnnotationPage()
{
    PutInt(Entry(), "Transparency", tbTransparency->value());
}

void TMLItemProperties70F::BuildAtlasNode()
{
    cbLocatable->setChecked(false);
    cbLocatable->setEnabled(false);
    // The node gets a null page, as there is no atlas page in this dialog; the settings are shown
    // by ShowAtlasSettings through a separate server.
    QTreeWidgetItem *node = AddNode(nullptr, QStringLiteral("caMLIAtlasSettings"), QStringLiteral("_atlasDMT"), nullptr);
    AtlasNodeImage = node->data(0, Qt::UserRole + 1).toInt();
}

void TMLItemProperties70F::ShowAtlasSettings()
{
    const ComPtr<ISkProgSvr> server = CoSkProgSvr::Create();
    // Without a server the call is skipped, yet the dialog still takes the focus back. The call
    // stands outside the try below, so an exception from it reaches the caller.
    if (server) {
        OleVariant result;
        OleCheck(server->Invoke(29, {OleVariant(qint32(0))}, result));
    }
    try {
        // Handles the events already queued before the dialog asks for activation. Other slots of
        // this dialog can run inside this call, so no state should be carried across it.
        QApplication::processEvents();
        activateWindow();
        setFocus();
    } catch (const std::exception &) {
        // Handing the focus back is a courtesy; nothing depends on it.
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Grid

void TMLItemProperties70F::CreateGridPage()
{
    tsGrid = AddPage("tsGrid", hcMLIGrid);
    tsGrid->resize(385, 341);
    AddSection(this, tsGrid, laGrid, imGrid, bGrid, "laGrid", "imGrid", "bGrid", "Grid", 4);
    laGridC = NewLabel(tsGrid, "laGridC", "Colour", 24, 32);
    btGridC = NewColorButton(tsGrid, "btGridC", 160, 28);
    rbGrid1 = new QRadioButton(QStringLiteral("By symbol"), tsGrid);
    rbGrid1->setObjectName(QStringLiteral("rbGrid1"));
    rbGrid1->setGeometry(24, 60, 160, 17);
    rbGrid1->setChecked(true);
    rbGrid2 = new QRadioButton(QStringLiteral("By line"), tsGrid);
    rbGrid2->setObjectName(QStringLiteral("rbGrid2"));
    rbGrid2->setGeometry(190, 60, 160, 17);
    nbGrid = new QStackedWidget(tsGrid);
    nbGrid->setObjectName(QStringLiteral("nbGrid"));
    nbGrid->setGeometry(16, 84, 361, 120);
    // The order in which the two pages are added fixes their index: Znacka becomes 0 and Krizek 1,
    // and ShowGridMode selects them by these numbers.
    auto *znacka = new QWidget(nbGrid);
    znacka->setObjectName(QStringLiteral("Znacka"));
    nbGrid->addWidget(znacka);
    laGridST = NewLabel(znacka, "laGridST", "Symbol transfer", 8, 6);
    cbGridST = new QComboBox(znacka);
    cbGridST->setObjectName(QStringLiteral("cbGridST"));
    cbGridST->setGeometry(144, 2, 209, 21);
    laGridS = NewLabel(znacka, "laGridS", "Symbol", 8, 36);
    cbGridS = new TOwnerDrawComboBox(znacka, 40);
    cbGridS->setObjectName(QStringLiteral("cbGridS"));
    cbGridS->setGeometry(144, 32, 183, 46);
    TBXItem9 = NewToolButton(znacka, "TBXItem9", 330, 44);
    auto *krizek = new QWidget(nbGrid);
    krizek->setObjectName(QStringLiteral("Krizek"));
    nbGrid->addWidget(krizek);
    laGridV = NewLabel(krizek, "laGridV", "Spacing", 8, 6);
    // This default remains for a grid stored in symbol mode, since BuildGridPage replaces the text
    // only in line mode. Switching such a layer to lines therefore starts at 100.
    eGridV = new QLineEdit(QStringLiteral("100"), krizek);
    eGridV->setObjectName(QStringLiteral("eGridV"));
    eGridV->setGeometry(144, 2, 121, 21);

    // One connection is enough: the two buttons share a parent and exclude each other, so choosing
    // rbGrid2 also toggles rbGrid1.
    connect(rbGrid1, &QRadioButton::toggled, this, [this] { ShowGridMode(); });
    connect(cbGridST, &QComboBox::currentIndexChanged, this, [this] { FillGridSymbols(); });
}

// Loads the grid look in a fixed order: the transfers first, then the symbols of the chosen
// transfer, and last the stored symbol or spacing. Value2 has two meanings, a symbol when Mode2 is
// 0 and a line spacing otherwise, so the mode has to be read before it.
void TMLItemProperties70F::BuildGridPage()
{
    TMirel32_ *app = App();
    const ComPtr<IViewEntry> entry = Entry();
    {
        // Filling the combo would otherwise run FillGridSymbols for intermediate selections; it is
        // called once after this block instead.
        const QSignalBlocker block(cbGridST);
        cbGridST->clear();
        TSymbolTransfersList *list = app ? app->SymbolTransfers.get() : nullptr;
        for (int i = 0; list && i < list->Count(); ++i) {
            TSymbolTransfersItem *item = list->GetItem(i);
            // The combo holds bare pointers to the list's items, so those items have to outlive
            // its content. Transfers that are not standard are left out, and combo rows therefore
            // do not match list positions.
            if (item->Standard)
                cbGridST->addItem(item->Name, QVariant::fromValue<void *>(item));
        }
        AddNode(nullptr, QStringLiteral("caMLIGrid"), QStringLiteral("_grid"), tsGrid);
        SetPageIcon(imGrid, QStringLiteral("_grid"));
        const OleVariant transfer = Get(entry, "Transfer2");
        int found = -1;
        if (transfer.IsInterface() && list) {
            // The stored transfer is looked up in the full list and then searched for in the combo
            // by pointer. A transfer that is not standard is not found there, and found stays -1.
            const int index = list->IndexOfTransfer(transfer.AsUnknown());
            TSymbolTransfersItem *item = list->GetItem(index);
            for (int i = 0; item && i < cbGridST->count(); ++i)
                if (cbGridST->itemData(i).value<void *>() == item)
                    found = i;
        }
        // Also needed for -1: Qt selects the first row when an empty combo is filled, and
        // ApplyGridPage would then replace the stored transfer with one nobody chose.
        cbGridST->setCurrentIndex(found);
    }
    // Has to come before SelectSymbolComboValue, which picks from the symbols that this call puts
    // into cbGridS.
    FillGridSymbols();
    btGridC->SetColor(TColor(GetInt(entry, "Value1")));
    if (GetInt(entry, "Mode2") != 0) {
        rbGrid2->setChecked(true);
        const OleVariant spacing = Get(entry, "Value2");
        // A value that is not numeric becomes 0, which ValidateGridPage refuses, so the user has
        // to enter a spacing before the page can be accepted.
        const double value = spacing.IsNumeric() ? spacing.AsDouble() : 0;
        eGridV->setText(FormatFloat(QStringLiteral("#,##0.000"), value));
    } else {
        rbGrid1->setChecked(true);
        SelectSymbolComboValue(cbGridS, Get(entry, "Value2"));
    }
    // Called directly because toggled is not emitted when rbGrid1 was already checked, as it is
    // after CreateGridPage.
    ShowGridMode();
}

void TMLItemProperties70F::ShowGridMode()
{
    nbGrid->setCurrentIndex(rbGrid1->isChecked() ? 0 : 1);
}

// With no transfer chosen, currentData is an invalid variant that converts to a null pointer, and
// the symbol combo is given a null drawing source.
void TMLItemProperties70F::FillGridSymbols()
{
    auto *item = static_cast<TSymbolTransfersItem *>(cbGridST->currentData().value<void *>());
    SetSymbolComboDraw(cbGridS, item ? item->PointsDraw.get() : nullptr);
}

// Checks the mode that is switched on and ignores the fields of the other one. ApplyGridPage
// relies on this having passed, as it writes without asking the user anything.
bool TMLItemProperties70F::ValidateGridPage()
{
    if (rbGrid2->isChecked()) {
        TMirel32_ *app = App();
        IDataConvertMR *converter = app ? app->DataConverter() : nullptr;
        double value = 0;
        const QString text = eGridV->text();
        // The tests run left to right, so the converter is used only when there is one, and value
        // is judged only after a successful conversion. Entries such as abc, 0 or -5 are refused,
        // and so is any text when no converter is available.
        if (!converter || converter->TextToDouble(text, value) != DC_OK || !std::isfinite(value) || value <= 0) {
            Beep();
            eGridV->selectAll();
            // The grid page is brought to the front before the message, so the user sees the field
            // concerned; a field on a hidden page could not take the focus afterwards.
            ShowPage(tsGrid);
            MessageBox(this, FormatMessage(Text(QStringLiteral("msBadPlusNumberValue")), {text}), QString(),
                       MB_ICONERROR);
            eGridV->setFocus();
            return false;
        }
        return true;
    }
    if (cbGridS->currentIndex() < 0)
        return Refuse(Text(QStringLiteral("msNoPointsInTransfer")), tsGrid, cbGridS);
    return true;
}

// Stores the values under the same names that BuildGridPage reads. Mode2 and Value2 have to be
// written as a pair, since the mode decides whether the next load treats Value2 as a symbol or as
// a number.
void TMLItemProperties70F::ApplyGridPage()
{
    const ComPtr<IViewEntry> entry = Entry();
    PutInt(entry, "Value1", qint32(btGridC->Color()));
    if (rbGrid1->isChecked()) {
        auto *item = static_cast<TSymbolTransfersItem *>(cbGridST->currentData().value<void *>());
        // Without a chosen standard transfer the entry keeps the one it has.
        if (item && item->Transfer)
            Put(entry, "Transfer2", OleVariant::FromUnknown(ComPtr<IUnknown>(item->Transfer)));
        PutInt(entry, "Mode2", 0);
        if (cbGridS->currentIndex() >= 0)
            Put(entry, "Value2", SymbolComboValue(cbGridS));
    } else {
        PutInt(entry, "Mode2", 1);
        double value = 0;
        TMirel32_ *app = App();
        if (app && app->DataConverter())
            app->DataConverter()->TextToDouble(eGridV->text(), value);
        Put(entry, "Value2", OleVariant(double(value)));
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Map sheet

void TMLItemProperties70F::CreateMapSheetPage()
{
    tsMapSheet = AddPage("tsMapSheet", hcMLIMapSheet);
    tsMapSheet->resize(385, 341);
    AddSection(this, tsMapSheet, laMS1, imMS1, bMS1, "laMS1", "imMS1", "bMS1", "Sheet", 4);
    laMS1C = NewLabel(tsMapSheet, "laMS1C", "Colour", 24, 32);
    btMS1C = NewColorButton(tsMapSheet, "btMS1C", 160, 28);
    laMS1S = NewLabel(tsMapSheet, "laMS1S", "Symbol", 24, 64);
    cbMS1S = new TOwnerDrawComboBox(tsMapSheet, 40);
    cbMS1S->setObjectName(QStringLiteral("cbMS1S"));
    cbMS1S->setGeometry(160, 58, 183, 46);
    TBXItem7 = NewToolButton(tsMapSheet, "TBXItem7", 346, 70);
    AddSection(this, tsMapSheet, laMS2, imMS2, bMS2, "laMS2", "imMS2", "bMS2", "Subsheet", 120);
    laMS2C = NewLabel(tsMapSheet, "laMS2C", "Colour", 24, 148);
    btMS2C = NewColorButton(tsMapSheet, "btMS2C", 160, 144);
    laMS2S = NewLabel(tsMapSheet, "laMS2S", "Symbol", 24, 180);
    cbMS2S = new TOwnerDrawComboBox(tsMapSheet, 40);
    cbMS2S->setObjectName(QStringLiteral("cbMS2S"));
    cbMS2S->setGeometry(160, 174, 183, 46);
    TBXItem8 = NewToolButton(tsMapSheet, "TBXItem8", 346, 186);
}

void TMLItemProperties70F::BuildMapSheetPage()
{
    const ComPtr<IViewEntry> entry = Entry();
    // Disabled without being cleared, unlike for annotations and atlases: ApplyOptionsPage then
    // writes back the locatable state that was loaded.
    cbLocatable->setEnabled(false);
    AddNode(nullptr, QStringLiteral("caMLIMapSheet"), QStringLiteral("_mapSheet"), tsMapSheet);
    SetPageIcon(imMS1, QStringLiteral("_mapSheet"));
    SetPageIcon(imMS2, QStringLiteral("_mapSheet"));
    btMS1C->SetColor(TColor(GetInt(entry, "Value1")));
    SelectSymbolComboValue(cbMS1S, Get(entry, "Value2"));
    btMS2C->SetColor(TColor(GetInt(entry, "Value3")));
    SelectSymbolComboValue(cbMS2S, Get(entry, "Value4"));

    // The subsheet section stays enabled when the layer has no data item or its entry is not a map
    // sheet entry; only a known series name can switch it off.
    bool second = true;
    // The cast is unchecked, so the layer's tree item has to be a TDataItem_ or null.
    TDataItem_ *item = static_cast<TDataItem_ *>(MLItem->GetDataTreeItem());
    const ComPtr<ITMapSheetEntry> sheets =
        item && item->Entry ? item->Entry.query<ITMapSheetEntry>() : ComPtr<ITMapSheetEntry>();
    if (sheets) {
        const QString name = sheets->seriesName();
        // The whole name has to match, in any case: CADASTRAL2500 enables the section, while
        // Cadastral5000 disables it.
        second = name.compare(QStringLiteral("Cadastral"), Qt::CaseInsensitive) == 0
                 || name.compare(QStringLiteral("Cadastral2500"), Qt::CaseInsensitive) == 0;
    }
    // The casts give the list one element type; with labels, a button and a combo mixed, the
    // compiler could not deduce it.
    for (QWidget *w : {static_cast<QWidget *>(laMS2), static_cast<QWidget *>(laMS2C), static_cast<QWidget *>(btMS2C),
                       static_cast<QWidget *>(laMS2S), static_cast<QWidget *>(cbMS2S)})
        w->setEnabled(second);
}

// Writes two looks, Value1 and Value2 for the sheet and Value3 and Value4 for the subsheet. While
// the second section is disabled the user cannot change it, so its controls still hold what
// BuildMapSheetPage loaded.
void TMLItemProperties70F::ApplyMapSheetPage()
{
    const ComPtr<IViewEntry> entry = Entry();
    cbLocatable->setEnabled(false);
    PutInt(entry, "Value1", qint32(btMS1C->Color()));
    // A symbol combo without a choice leaves the stored symbol as it is.
    if (cbMS1S->currentIndex() >= 0)
        Put(entry, "Value2", SymbolComboValue(cbMS1S));
    // The second look is written also while its section is disabled.
    PutInt(entry, "Value3", qint32(btMS2C->Color()));
    if (cbMS2S->currentIndex() >= 0)
        Put(entry, "Value4", SymbolComboValue(cbMS2S));
}

// ---------------------------------------------------------------------------------------------------------------
// Cartodiagram

void TMLItemProperties70F::CreateKDGPage()
{
    tsKDG = AddPage("tsKDG", hcMLIKDG);
    tsKDG->resize(385, 341);
    AddSection(this, tsKDG, laKDG, imKDG, bKDG, "laKDG", "imKDG", "bKDG", "Cartodiagram", 4);
    cbKDGVisble = new QCheckBox(QStringLiteral("Show a cartodiagram"), tsKDG);
    cbKDGVisble->setObjectName(QStringLiteral("cbKDGVisble"));
    cbKDGVisble->setGeometry(24, 30, 340, 17);
    laKDGList = NewLabel(tsKDG, "laKDGList", "Cartodiagram", 24, 58);
    cbKDGList = new TOwnerDrawComboBox(tsKDG, 20);
    cbKDGList->setObjectName(QStringLiteral("cbKDGList"));
    cbKDGList->setGeometry(24, 74, 345, 26);
    cbKDGList->OnDrawItem = [this](QPainter &Canvas, int Index, const QRect &Rect, bool Selected) {
        cbKDGListDrawItem(Canvas, Index, Rect, Selected);
    };
    cbKDGLeg = new QCheckBox(QStringLiteral("Show in the legend"), tsKDG);
    cbKDGLeg->setObjectName(QStringLiteral("cbKDGLeg"));
    cbKDGLeg->setGeometry(24, 110, 340, 17);
    // One picture per cartodiagram type: a pie, bars, and their 3D forms.
    ilKDG = std::make_unique<TImageList>(16, 16);
    // The position in ilKDG is the cartodiagram type, as cbKDGListDrawItem passes type() straight
    // to Pixmap. A new type needs its picture at the matching index.
    for (int type = 0; type < 7; ++type) {
        QImage image(16, 16, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::black);
        // Types 1, 3 and 5 get bars, while 0, 2, 4 and 6 get a pie; type 6 differs by its white
        // third sector.
        if (type == 1 || type == 3 || type == 5) {
            p.setBrush(QColor(200, 60, 60));
            p.drawRect(2, 6, 3, 8);
            p.setBrush(QColor(60, 160, 60));
            p.drawRect(6, 3, 3, 11);
            p.setBrush(QColor(60, 60, 200));
            p.drawRect(10, 8, 3, 6);
        } else {
            p.setBrush(QColor(200, 60, 60));
            // Qt counts pie angles in sixteenths of a degree. The sectors start at 0, 120 and 270
            // degrees and span 120, 150 and 90, which closes the circle at 360.
            p.drawPie(QRect(1, 1, 14, 14), 0, 120 * 16);
            p.setBrush(QColor(60, 160, 60));
            p.drawPie(QRect(1, 1, 14, 14), 120 * 16, 150 * 16);
            p.setBrush(type == 6 ? QColor(Qt::white) : QColor(60, 60, 200));
            p.drawPie(QRect(1, 1, 14, 14), 270 * 16, 90 * 16);
        }
        p.end();
        ilKDG->Add(image);
    }
}

void TMLItemProperties70F::BuildKDGPage()
{
    const ComPtr<IViewEntry> entry = Entry();
    AddNode(nullptr, QStringLiteral("caMLIKDG"), QStringLiteral("_kdg"), tsKDG);
    SetPageIcon(imKDG, QStringLiteral("_kdg"));
    TMirel32_ *app = App();
    TKDGList_ *list = app && app->Project ? app->Project->KDGList() : nullptr;
    {
        const QSignalBlocker block(cbKDGList);
        cbKDGList->clear();
        // Each row carries its position in the project's list as data; the number given as text is
        // not what the user sees, because cbKDGListDrawItem paints the name.
        for (int i = 0; list && i < list->Count(); ++i)
            cbKDGList->addItem(QString::number(i), i);
        cbKDGList->setCurrentIndex(-1);
    }
    cbKDGVisble->setChecked(false);
    const OleVariant id = Get(entry, "KDGNumber");
    const OleVariant shown = Get(entry, "KDGShown");
    const OleVariant definition = Get(entry, "KDGObject");
    // All the conditions have to hold: an id of 0 or more, a shown flag other than 0 and a stored
    // definition object. Otherwise the box stays clear and no row is selected.
    if (IsInt32(id, true) && IntValue(id) > -1 && IsInt32(shown, true) && IntValue(shown) != 0
        && definition.IsInterface()) {
        const ComPtr<IMRKDGDef> def =
            definition.AsUnknown() ? definition.AsUnknown().query<IMRKDGDef>() : ComPtr<IMRKDGDef>();
        // Searched by id, because the position in the project's list may differ from one session
        // to the next. If the project no longer has that id, the layer is shown as having no
        // cartodiagram.
        const int position = def && list ? list->IndexOfID(def->kdgId()) : -1;
        if (position >= 0) {
            cbKDGVisble->setChecked(true);
            // The list position serves directly as the row number, since the rows were added one
            // for one in list order.
            cbKDGList->setCurrentIndex(position);
            cbKDGLeg->setChecked(def->active() != 0);
        }
    }
}

void TMLItemProperties70F::cbKDGListDrawItem(QPainter &Canvas, int Index, const QRect &Rect, bool Selected)
{
    Canvas.fillRect(Rect, QApplication::palette().color(Selected ? QPalette::Highlight : QPalette::Base));
    TMirel32_ *app = App();
    TKDGList_ *list = app && app->Project ? app->Project->KDGList() : nullptr;
    // The position is checked against the current list on every draw, as the rows are not
    // refreshed when the project's list changes. A row without a definition shows just its
    // background.
    const int position = Index >= 0 ? cbKDGList->itemData(Index).toInt() : -1;
    TKDGItem_ *item = list && position >= 0 && position < list->Count() ? list->GetItem(position) : nullptr;
    if (!item || !item->Definition)
        return;
    Canvas.drawPixmap(Rect.left() + 4, Rect.top() + 2, ilKDG->Pixmap(item->Definition->type()));
    Canvas.setPen(QApplication::palette().color(Selected ? QPalette::HighlightedText : QPalette::Text));
    // The text starts 26 pixels from the left edge, 16 for the picture and 10 for the gaps. In a
    // row 345 pixels wide starting at 0, right() is 344 and the text gets 318.
    const QRect text(Rect.left() + ilKDG->Width() + 10, Rect.top(), Rect.right() - (Rect.left() + ilKDG->Width() + 10),
                     Rect.height());
    Canvas.drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, item->Definition->name());
}

// Drops the layer's old definition first and rebuilds it from the project's list if one is wanted.
// A ticked box with no usable row chosen is stored like a cleared one.
void TMLItemProperties70F::ApplyKDGPage()
{
    const ComPtr<IViewEntry> entry = Entry();
    MLItem->ClearKDGDefinition();
    TMirel32_ *app = App();
    TKDGList_ *list = app && app->Project ? app->Project->KDGList() : nullptr;
    const int position = cbKDGList->currentIndex() >= 0 ? cbKDGList->currentData().toInt() : -1;
    TKDGItem_ *item = list && position >= 0 && position < list->Count() ? list->GetItem(position) : nullptr;
    if (cbKDGVisble->isChecked() && item && item->Definition) {
        MLItem->CreateKDGDefinition();
        // The layer works on a definition of its own, filled from the project's. The legend flag
        // can therefore be set here without touching the project's definition.
        const ComPtr<IMRKDGDef> def = MLItem->KDGDefinition;
        qint32 result = 0;
        OleCheck(def->assign(0, item->Definition.get(), result));
        // The id is what BuildKDGPage searches for, so it has to equal the project's id or the
        // choice would not be found again.
        def->setKdgId(item->Definition->kdgId());
        def->setActive(cbKDGLeg->isChecked() ? 1 : 0);
        PutInt(entry, "KDGNumber", def->kdgId());
        PutInt(entry, "KDGShown", 1);
        Put(entry, "KDGObject", OleVariant::FromUnknown(ComPtr<IUnknown>(def)));
        MLItem->PrepareKDGExpressions();
    } else {
        // These three values together mean no cartodiagram, and each of them alone is enough for
        // BuildKDGPage to leave the box clear.
        PutInt(entry, "KDGNumber", -1);
        PutInt(entry, "KDGShown", 0);
        Put(entry, "KDGObject", OleVariant());
    }
}
