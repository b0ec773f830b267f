// The point, line, area and selection pages of the dialog over several layers: the angle of point symbols, the
// three extra looks of lines, the edge and the area point of areas, and the looks of selected and unselected objects.
#include "layerdialogs/fMLItemsProperties.h"

#include "app/uMirel32.h"
#include "app/uSystemOptions.h"
#include "datatree/uDataTree.h"
#include "layerdialogs/uMLIPTools.h"
#include "layerdialogs/uMLIPWidgets.h"
#include "legend/uMapLegend.h"
#include "outside/uDataConvertIntf.h"
#include "project/uMRProject.h"
#include "project/uMRProjectSettings.h"
#include "transfers/uSymbolLibs.h"
#include "transfers/uSymbolTransfers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <cmath>
#include <functional>

using namespace mlip;

namespace {

// Bits of a layer's Supplement value kept by the selection page.
enum : qint32 { slType7 = 1, slSelColor = 2, slSelSymbol = 4, slUnselColor = 8, slUnselSymbol = 16 };
// Bits of the line looks' mask.
enum : qint32 { lmFreeEnds = 1, lmDirection = 2, lmBreakPoints = 4 };

// Angles are stored in radians; these factors turn them into the unit the user sees and back. A
// quarter turn, 1.5707963 radians, gives 90 with the first factor and 100 with the second. Each
// factor below undoes one above, so a changed constant needs its partner changed too.
constexpr double RadiansToDegrees = 57.295779513082320877;
constexpr double RadiansToGrads = 63.661977236758134305;
constexpr double DegreesToRadians = 0.017453292519943295769;
constexpr double GradsToRadians = 0.015707963267948966192;

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// The pages

void TMLPrp_Vector::CreatePointsPage()
{
    tsPoints = AddPage("tsPoints", hcMLIPItemsPoints);
    AddSection(tsPoints, laPAngle, imPAngle, bPAngle, "laPAngle", "imPAngle", "bPAngle", 4);
    // The three radio buttons share one parent, so Qt unchecks the others when one is chosen. The
    // first stands for leaving every layer's angle alone, the second for the angle field of Mirel
    // blocks, the third for the number in ePAngle.
    rbPAngle1 = NewRadio(tsPoints, "rbPAngle1", 24, 30);
    rbPAngle2 = NewRadio(tsPoints, "rbPAngle2", 24, 50);
    rbPAngle3 = NewRadio(tsPoints, "rbPAngle3", 24, 70);
    laPAngleVal = NewLabel(tsPoints, "laPAngleVal", "Angle", 44, 98);
    ePAngle = new QLineEdit(QStringLiteral("0"), tsPoints);
    ePAngle->setObjectName(QStringLiteral("ePAngle"));
    ePAngle->setGeometry(200, 95, 120, 21);
    // A change of choice emits toggled from the button that goes off and from the one that goes
    // on, so ShowAngleMode may run twice. That does no harm, since it only reads rbPAngle3. The
    // signal also comes from setChecked in code.
    for (QRadioButton *r : {rbPAngle1, rbPAngle2, rbPAngle3})
        connect(r, &QRadioButton::toggled, this, [this] { ShowAngleMode(); });
}

// The page has three similar blocks, 124 pixels apart. The lambda makes the part they share, and
// the first two blocks get a symbol list and a tool button after it. The third block, the
// direction look, has a colour only.
void TMLPrp_Vector::CreateLinesPage()
{
    tsLines = AddPage("tsLines", hcMLIPItemsLines);
    // The controls are passed as references to pointers because the lambda fills the dialog's own
    // members. Positions follow from Y: for Y = 128 the box lies at 152, the colour label at 153
    // and the colour button at 149.
    const auto look = [this](int Y, QLabel *&Label, QLabel *&Icon, QFrame *&Bevel, const char *LabelName,
                             const char *IconName, const char *BevelName, QCheckBox *&Box, const char *BoxName,
                             QLabel *&ColorLabel, const char *ColorLabelName, TColorDownButton *&Color,
                             const char *ColorName) {
        AddSection(tsLines, Label, Icon, Bevel, LabelName, IconName, BevelName, Y);
        Box = NewCheck(tsLines, BoxName, 24, Y + 24, 160);
        ColorLabel = NewLabel(tsLines, ColorLabelName, "Colour", 190, Y + 25);
        Color = NewColorButton(tsLines, ColorName, 260, Y + 21);
    };
    look(4, laLine1, imLine1, bLine1, "laLine1", "imLine1", "bLine1", cbLin1, "cbLin1", laColLin1Val, "laColLin1Val",
         btColLin1Val, "btColLin1Val");
    laSymValLin1 = NewLabel(tsLines, "laSymValLin1", "Symbol", 190, 56);
    cbSymValLin1 = NewCombo(tsLines, "cbSymValLin1", 40, QRect(190, 72, 140, 46));
    TBXItem1 = NewToolButton(tsLines, "TBXItem1", 334, 84);
    look(128, laLine2, imLine2, bLine2, "laLine2", "imLine2", "bLine2", cbLin2, "cbLin2", laColLin2Val,
         "laColLin2Val", btColLin2Val, "btColLin2Val");
    laSymValLin2 = NewLabel(tsLines, "laSymValLin2", "Symbol", 190, 180);
    cbSymValLin2 = NewCombo(tsLines, "cbSymValLin2", 40, QRect(190, 196, 140, 46));
    TBXItem2 = NewToolButton(tsLines, "TBXItem2", 334, 208);
    look(252, laLine3, imLine3, bLine3, "laLine3", "imLine3", "bLine3", cbLin3, "cbLin3", laColLin3Val,
         "laColLin3Val", btColLin3Val, "btColLin3Val");
    // The signal stateChanged also fires when BuildLinesPage sets a box, and on the change to and
    // from the grayed state, so the controls follow in each of these cases.
    for (QCheckBox *box : {cbLin1, cbLin2, cbLin3})
        connect(box, &QCheckBox::stateChanged, this, [this] { ShowLineControls(); });
}

void TMLPrp_Vector::CreateAreaPages()
{
    tsAreas = AddPage("tsAreas", hcMLIPItemsAreas);
    AddSection(tsAreas, laEdge, imEdge, bEdge, "laEdge", "imEdge", "bEdge", 4);
    cbShowEdge = NewCheck(tsAreas, "cbShowEdge", 24, 28);
    cbShowEdge->setChecked(true);
    AddSection(tsAreas, laEdgeCol, imEdgeC, bEdgeCol, "laEdgeCol", "imEdgeC", "bEdgeCol", 56);
    rbEdgeC1 = NewRadio(tsAreas, "rbEdgeC1", 24, 80);
    rbEdgeC2 = NewRadio(tsAreas, "rbEdgeC2", 24, 100);
    laEdgeC = NewLabel(tsAreas, "laEdgeC", "Colour", 190, 101);
    btEdgeC = NewColorButton(tsAreas, "btEdgeC", 260, 97);
    // The symbol radio buttons need a parent of their own. Qt makes radio buttons with the same
    // parent exclude each other, so directly on tsAreas a choice of symbol would clear the choice
    // of colour. Positions inside count from the panel: Y = 24 here is 152 on the page.
    Panel1 = new QWidget(tsAreas);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(0, 128, 370, 120);
    AddSection(Panel1, laEdgeSym, imEdgeS, bEdgeSym, "laEdgeSym", "imEdgeS", "bEdgeSym", 0);
    rbEdgeS1 = NewRadio(Panel1, "rbEdgeS1", 24, 24);
    rbEdgeS2 = NewRadio(Panel1, "rbEdgeS2", 24, 44);
    laEdgeSVal = NewLabel(Panel1, "laEdgeSVal", "Symbol", 190, 26);
    cbEdgeSVal = NewCombo(Panel1, "cbEdgeSVal", 40, QRect(190, 42, 140, 46));
    TBXItem3 = NewToolButton(Panel1, "TBXItem3", 334, 54);

    tsAreas2 = AddPage("tsAreas2", 0);
    AddSection(tsAreas2, laAreaP, imAPoint, bAreaP, "laAreaP", "imAPoint", "bAreaP", 4);
    cbAreaP = NewCheck(tsAreas2, "cbAreaP", 24, 28);
    // AddSection hands the bevel back through a reference, and the class has no member for this
    // one, so a local variable takes it. The same goes for the icon and bevel of the symbol
    // section below.
    QFrame *bAreaPColor = nullptr;
    AddSection(tsAreas2, laAreaPColor, imAPointC, bAreaPColor, "laAreaPColor", "imAPointC", "bAreaPColor", 56);
    rbAreaPC1 = NewRadio(tsAreas2, "rbAreaPC1", 24, 80);
    rbAreaPC2 = NewRadio(tsAreas2, "rbAreaPC2", 24, 100);
    laAreaPC = NewLabel(tsAreas2, "laAreaPC", "Colour", 190, 101);
    btAreaPC = NewColorButton(tsAreas2, "btAreaPC", 260, 97);
    // This panel separates the symbol choice from the colour choice in the same way as Panel1 does
    // on the first area page.
    Panel2 = new QWidget(tsAreas2);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setGeometry(0, 128, 370, 120);
    QLabel *imAreaPSym = nullptr;
    QFrame *bAreaPSym = nullptr;
    AddSection(Panel2, laAreaPSym, imAreaPSym, bAreaPSym, "laAreaPSym", "imAreaPSym", "bAreaPSym", 0);
    rbAreaPS1 = NewRadio(Panel2, "rbAreaPS1", 24, 24);
    rbAreaPS2 = NewRadio(Panel2, "rbAreaPS2", 24, 44);
    laAreaPS = NewLabel(Panel2, "laAreaPS", "Symbol", 190, 26);
    cbAreaPS = NewCombo(Panel2, "cbAreaPS", 40, QRect(190, 42, 140, 46));
    TBXItem4 = NewToolButton(Panel2, "TBXItem4", 334, 54);

    // The signal clicked comes from the user only, not from setChecked. Code that sets these
    // buttons must therefore call ShowEdgeControls itself, as BuildAreaPages does at its end. The
    // list's type is written out because check boxes and radio buttons have no common type to
    // deduce.
    for (QAbstractButton *b : std::initializer_list<QAbstractButton *>{cbShowEdge, rbEdgeC1, rbEdgeC2, rbEdgeS1,
                                                                        rbEdgeS2})
        connect(b, &QAbstractButton::clicked, this, [this] { ShowEdgeControls(); });
    for (QAbstractButton *b : std::initializer_list<QAbstractButton *>{cbAreaP, rbAreaPC1, rbAreaPC2, rbAreaPS1,
                                                                        rbAreaPS2})
        connect(b, &QAbstractButton::clicked, this, [this] { ShowAreaPointControls(); });
}

void TMLPrp_Vector::CreateSelectionPage()
{
    tsSelected = AddPage("tsSelected", hcMLIPItemsSelected);
    AddSection(tsSelected, laSelect, imSelect, bSelect, "laSelect", "imSelect", "bSelect", 4);
    cbSel = NewCheck(tsSelected, "cbSel", 24, 28);
    laSelectType = NewLabel(tsSelected, "laSelectType", "Selection", 24, 54);
    cbSelect = new QComboBox(tsSelected);
    cbSelect->setObjectName(QStringLiteral("cbSelect"));
    cbSelect->setGeometry(150, 50, 200, 22);
    // The two icons have no members in the class; the local pointers only satisfy AddSection's
    // reference parameters.
    QLabel *imSel = nullptr, *imUnSel = nullptr;
    AddSection(tsSelected, laSel, imSel, bSel, "laSel", "imSel", "bSel", 84);
    cbSelUseCol = NewCheck(tsSelected, "cbSelUseCol", 24, 108, 200);
    laSelCol = NewLabel(tsSelected, "laSelCol", "Colour", 44, 130);
    btSel = NewColorButton(tsSelected, "btSel", 150, 126);
    cbSelUseSym = NewCheck(tsSelected, "cbSelUseSym", 24, 156, 200);
    laSelSym = NewLabel(tsSelected, "laSelSym", "Symbol", 44, 178);
    cbSelSym = NewCombo(tsSelected, "cbSelSym", 27, QRect(150, 174, 180, 33));
    AddSection(tsSelected, laUnSel, imUnSel, bUnSel, "laUnSel", "imUnSel", "bUnSel", 214);
    cbUnselUseCol = NewCheck(tsSelected, "cbUnselUseCol", 24, 238, 200);
    laUnSelCol = NewLabel(tsSelected, "laUnSelCol", "Colour", 44, 260);
    btUnSel = NewColorButton(tsSelected, "btUnSel", 150, 256);
    cbUnselUseSym = NewCheck(tsSelected, "cbUnselUseSym", 24, 286, 200);
    laUnSelSym = NewLabel(tsSelected, "laUnSelSym", "Symbol", 44, 308);
    cbUnSelSym = NewCombo(tsSelected, "cbUnSelSym", 27, QRect(150, 304, 180, 33));
    // A checked box means that the look has a colour or symbol of its own. BuildSelectionPage
    // replaces this start state with the one merged from the layers.
    for (QCheckBox *c : {cbSelUseCol, cbSelUseSym, cbUnselUseCol, cbUnselUseSym})
        c->setChecked(true);
    connect(cbSel, &QCheckBox::stateChanged, this, [this] { ShowSelectionControls(); });
    // Connecting the signal does not run the handler, so the controls are brought in line with
    // cbSel once by hand.
    ShowSelectionControls();
}

// ---------------------------------------------------------------------------------------------------------------
// Lists and captions

void TMLPrp_Vector::FillSymbolLists()
{
    // The three drawers stay owned by the standard item; only raw pointers are passed on. Without
    // a host or without that item they are null, and the lists are still set up with null.
    TSymbolTransfersItem *standard =
        Application ? Application->SymbolTransfers->GetItem(Application->StdSymbolTransferIndex) : nullptr;
    TSymbolTransferDraw *points = standard ? standard->PointsDraw.get() : nullptr;
    TSymbolTransferDraw *lines = standard ? standard->LinesDraw.get() : nullptr;
    TSymbolTransferDraw *areas = standard ? standard->AreasDraw.get() : nullptr;
    // The kind of symbol follows what is drawn, not the layer: the extra looks of lines and the
    // area point take point symbols, while area edges, map sheets and raster edges take line
    // symbols. Text layers match no branch, and BuildSelectionPage hides their symbol lists. The
    // Build methods search these lists for the layers' symbols, so they have to be filled first.
    if (GeometryKind == 1) {
        SetSymbolComboDraw(cbSelSym, points, true);
        SetSymbolComboDraw(cbUnSelSym, points, true);
    } else if (GeometryKind == 2) {
        SetSymbolComboDraw(cbSymValLin1, points);
        SetSymbolComboDraw(cbSymValLin2, points);
        SetSymbolComboDraw(cbSelSym, lines, true);
        SetSymbolComboDraw(cbUnSelSym, lines, true);
    } else if (GeometryKind == 3) {
        SetSymbolComboDraw(cbEdgeSVal, lines);
        SetSymbolComboDraw(cbAreaPS, points);
        SetSymbolComboDraw(cbSelSym, areas, true);
        SetSymbolComboDraw(cbUnSelSym, areas, true);
    } else if (Grid) {
        SetSymbolComboDraw(cbGSymbol, points);
    } else if (MapSheet) {
        SetSymbolComboDraw(cbMS1S, lines);
        SetSymbolComboDraw(cbMS2S, lines);
    } else if (BinaryRaster || ColorRaster) {
        SetSymbolComboDraw(cbRasES, lines);
    }
}

// The unit of angles in the dialog: 0 is degrees, 1 is radians and 2 is grads, as the conversions
// in BuildPointsPage and ApplyPointsPage show. Without a host or its options the result is 0,
// degrees.
qint32 TMLPrp_Vector::AngleUnit() const
{
    return Application && Application->Options ? Application->Options->Common()->AngleUnit() : 0;
}

void TMLPrp_Vector::SetLooksCaptions()
{
    const auto set = [this](QWidget *W, const QString &Key) { SetCaption(W, Key); };
    set(laPAngle, QStringLiteral("caMLIPDisplayVectorPntAngleType"));
    set(rbPAngle1, QStringLiteral("caMLIPPreviousSet"));
    set(rbPAngle2, QStringLiteral("caMLIPSetByMirel"));
    set(rbPAngle3, QStringLiteral("caMLIPDisplayColSymType0"));
    const qint32 unit = AngleUnit();
    // The caption keys count from one while the unit counts from zero, so unit 0 takes the key
    // ending in 1 and unit 2 the key ending in 3.
    QString unitText = Text(unit == 1   ? QStringLiteral("caSysOAngleUnit2")
                            : unit == 2 ? QStringLiteral("caSysOAngleUnit3")
                                        : QStringLiteral("caSysOAngleUnit1"));
    // The caption may carry an ampersand that marks a shortcut key; inside the brackets of the
    // label it would have no meaning.
    unitText.remove(QLatin1Char('&'));
    laPAngleVal->setText(Text(QStringLiteral("caMLIPDisplayColSymAngle")) + QStringLiteral(" [") + unitText +
                         QLatin1Char(']'));
    set(laLine1, QStringLiteral("caMLIDLVolneKonce"));
    set(laLine2, QStringLiteral("caMLIDLLomoveBody"));
    set(laLine3, QStringLiteral("caMLIDLSmer"));
    for (QCheckBox *c : {cbLin1, cbLin2, cbLin3})
        set(c, QStringLiteral("caMLIDLVisible"));
    for (QLabel *l : {laColLin1Val, laColLin2Val, laColLin3Val})
        set(l, QStringLiteral("caMLIDLColor"));
    for (QLabel *l : {laSymValLin1, laSymValLin2})
        set(l, QStringLiteral("caMLIDLSymbol"));
    set(laEdge, QStringLiteral("caMLIPAreaEdges"));
    for (QRadioButton *r : {rbEdgeC1, rbEdgeS1, rbAreaPC1, rbAreaPS1})
        set(r, QStringLiteral("caMLIPPreviousSet"));
    for (QRadioButton *r : {rbEdgeC2, rbEdgeS2, rbAreaPC2, rbAreaPS2})
        set(r, QStringLiteral("caMLIPDisplayColSymType0"));
    set(cbShowEdge, QStringLiteral("caMLIPShowAreaEdge"));
    set(laEdgeCol, QStringLiteral("caMLIPDisplayVectorColorEdge"));
    set(laEdgeSym, QStringLiteral("caMLIPDisplayVectorSymPolygonEdge"));
    set(laEdgeC, QStringLiteral("caMLIPDisplayVectorColorSet"));
    set(laEdgeSVal, QStringLiteral("caMLIPDisplayVectorSymbolValue"));
    set(laAreaP, QStringLiteral("caMLIPAreaPoint"));
    set(cbAreaP, QStringLiteral("caMLIPShowAreaPoint"));
    set(laAreaPC, QStringLiteral("caMLIPAreaPointColor"));
    set(laAreaPS, QStringLiteral("caMLIPAreaPointSymbol"));
    laAreaPColor->setText(FormText(QStringLiteral("caMLIPAreaPointColor"), 5));
    laAreaPSym->setText(FormText(QStringLiteral("caMLIPAreaPointSymbol"), 5));
    set(laSelect, QStringLiteral("caMLISelect"));
    set(laSelectType, QStringLiteral("caMLISelectType"));
    cbSel->setText(FormText(QStringLiteral("caMLIPPreviousSet"), 4));
    set(laSel, QStringLiteral("caMLISelColSym"));
    set(laUnSel, QStringLiteral("caMLIUnselColSym"));
    set(cbSelUseCol, QStringLiteral("caMLISelUseColor"));
    set(cbSelUseSym, QStringLiteral("caMLISelUseSymbol"));
    set(laSelCol, QStringLiteral("caMLISelColor"));
    set(laSelSym, QStringLiteral("caMLISelSymbol"));
    set(cbUnselUseCol, QStringLiteral("caMLIUnselUseColor"));
    set(cbUnselUseSym, QStringLiteral("caMLIUnselUseSymbol"));
    set(laUnSelCol, QStringLiteral("caMLIUnselColor"));
    set(laUnSelSym, QStringLiteral("caMLIUnselSymbol"));
    // Clearing and filling the list changes its current entry several times; the blocker keeps
    // these changes from being signalled. The list ends up on entry 0, so this has to run before
    // BuildSelectionPage picks the layers' selection type.
    const QSignalBlocker block(cbSelect);
    cbSelect->clear();
    // An entry's position is the selection type itself: ApplySelectionPage takes currentIndex as
    // the type. Entry 7 is the special one that is stored as mode 1 plus the bit slType7, so
    // entries must not be reordered or inserted.
    for (int n = 0; n < 8; ++n)
        cbSelect->addItem(Text(QStringLiteral("kd_SelectType") + QString::number(n)));
    cbSelect->setCurrentIndex(0);
}

// ---------------------------------------------------------------------------------------------------------------
// Points

void TMLPrp_Vector::BuildPointsPage()
{
    // The angle from the block's field is offered only if every layer's data is a Mirel block. One
    // layer without a data item or with other data turns the button off, and so does an empty
    // layer list, for which the loop would otherwise leave the flag true.
    bool ownBlocks = !Layers.isEmpty();
    for (TMapLegendItem_ *layer : std::as_const(Layers)) {
        TDataItem_ *item = static_cast<TDataItem_ *>(layer->GetDataTreeItem());
        ownBlocks = ownBlocks && item && item->IsMirelBlock();
    }
    rbPAngle2->setEnabled(ownBlocks);
    const OleVariant mode = Merge("Mode3");
    const OleVariant value = Merge("Value3");
    // The first button is the fallback: differing layers, a missing value, a number that is not
    // finite or a field other than _ANGLE all leave it chosen, and ApplyPointsPage then writes
    // nothing.
    QRadioButton *chosen = rbPAngle1;
    ePAngle->setText(QStringLiteral("0"));
    if (IsInt32(mode) && !value.IsEmpty() && !value.IsNull()) {
        if (mode.AsInteger() == 0 && value.IsNumeric() && std::isfinite(value.AsDouble())) {
            const qint32 unit = AngleUnit();
            // The stored radians are converted for display. With unit 0 a value of 0.7853982 is
            // shown as about 45, with unit 2 as about 50, and with unit 1 unchanged.
            const double shown = value.AsDouble() * (unit == 0 ? RadiansToDegrees : unit == 2 ? RadiansToGrads : 1.0);
            ePAngle->setText(FormatFloat(QStringLiteral("#,##0.00000"), shown));
            chosen = rbPAngle3;
        } else if (mode.AsInteger() == 1 && ownBlocks && value.IsString()
                   && QString::compare(value.AsString(), QStringLiteral("_ANGLE"), Qt::CaseInsensitive) == 0) {
            chosen = rbPAngle2;
        }
    }
    chosen->setChecked(true);
    // If the chosen button was checked already, setChecked emits no signal, so the state of the
    // edit is refreshed here in any case.
    ShowAngleMode();
}

// Only the third choice uses the number. ValidatePointsPage goes by the enabled state of ePAngle
// to decide whether its text matters, so the two have to stay in step.
void TMLPrp_Vector::ShowAngleMode()
{
    laPAngleVal->setEnabled(rbPAngle3->isChecked());
    SetEditLook(ePAngle, rbPAngle3->isChecked());
}

bool TMLPrp_Vector::ValidatePointsPage()
{
    // A text left behind in a disabled edit is not checked, so it cannot keep the dialog open
    // while another choice is active.
    if (!ePAngle->isEnabled())
        return true;
    IDataConvertMR *converter = Application ? Application->DataConverter() : nullptr;
    double angle = 0;
    // The text is parsed with the host's converter, the same one that ApplyPointsPage uses, so
    // what passes here can be written there. Without a converter an enabled edit is refused, and
    // so are values that are not finite.
    if (converter && converter->TextToDouble(ePAngle->text(), angle) == DC_OK && std::isfinite(angle))
        return true;
    Refuse(FormatMessage(Text(QStringLiteral("msBadNumberValue")), {ePAngle->text()}), tsPoints, ePAngle);
    // With the whole text selected, the next key typed replaces the bad number.
    ePAngle->selectAll();
    return false;
}

// Writes the angle to one layer as a pair: Mode3 tells how Value3 is to be read, 0 for a number in
// radians and 1 for a field name. BuildPointsPage reads the same pair back. With the first button
// chosen neither is touched.
void TMLPrp_Vector::ApplyPointsPage(TMapLegendItem_ *Layer)
{
    const ComPtr<IViewEntry> entry = Layer->MainEntry;
    if (rbPAngle2->isChecked()) {
        PutInt(entry, "Mode3", 1);
        Put(entry, "Value3", OleVariant(QStringLiteral("_ANGLE")));
    } else if (rbPAngle3->isChecked()) {
        IDataConvertMR *converter = Application ? Application->DataConverter() : nullptr;
        double angle = 0;
        // The text is parsed again for each layer, and the return comes before the first write. A
        // failure therefore leaves Mode3 and Value3 as they were instead of changing one without
        // the other.
        if (!converter || converter->TextToDouble(ePAngle->text(), angle) != DC_OK || !std::isfinite(angle))
            return;
        // This reverses the conversion of BuildPointsPage: 90 typed with unit 0 becomes 1.5707963,
        // and 100 typed with unit 2 gives the same. With unit 1 the number is already in radians.
        const qint32 unit = AngleUnit();
        if (unit == 0)
            angle *= DegreesToRadians;
        else if (unit == 2)
            angle *= GradsToRadians;
        PutInt(entry, "Mode3", 0);
        Put(entry, "Value3", OleVariant(angle));
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Lines

void TMLPrp_Vector::BuildLinesPage()
{
    TMRProjectSettings_ *settings = Application && Application->Project ? Application->Project->Settings() : nullptr;
    TMergedInt bits[3];
    // The masks are in the order of the boxes, not of the bits: the second box is the break points
    // (4), the third the direction (2). A mask of 5 thus checks cbLin1 and cbLin2 and leaves
    // cbLin3 clear.
    const qint32 masks[3] = {lmFreeEnds, lmBreakPoints, lmDirection};
    bool integers = true;
    for (TMapLegendItem_ *layer : std::as_const(Layers)) {
        try {
            const OleVariant mask = Get(layer->MainEntry, "Mode3");
            // One layer whose mask is no integer, or cannot be read, is enough to gray all three
            // boxes, since its looks are unknown.
            integers = integers && IsInt32(mask);
            for (int i = 0; i < 3; ++i)
                bits[i].Add((IntValue(mask) & masks[i]) != 0 ? 1 : 0);
        } catch (const std::exception &e) {
            qDebug("TMLPrp_Vector.BuildLinesPage - error: %s", qPrintable(ExceptionMessage(e)));
            integers = false;
        }
    }
    QCheckBox *boxes[3] = {cbLin1, cbLin2, cbLin3};
    for (int i = 0; i < 3; ++i)
        SetTriState(boxes[i], integers ? bits[i].Value() : -1);
    // The result tells whether the layers agree on the colour. If they do not, the button shows
    // the project's default, so the user has a sensible start after checking the grayed box.
    const auto color = [&](const char *Name, TColorDownButton *Button, qint32 Default) {
        const OleVariant merged = Merge(Name);
        Button->SetColor(TColor(IsInt32(merged) ? merged.AsInteger() : Default));
        return IsInt32(merged);
    };
    const auto symbol = [&](const char *Name, QComboBox *Combo) {
        const OleVariant merged = Merge(Name);
        const int position = IsInt32(merged) ? SymbolPosition(Combo, merged) : -1;
        if (position >= 0) {
            const QSignalBlocker block(Combo);
            Combo->setCurrentIndex(position);
        }
        return IsInt32(merged);
    };
    // The single & is deliberate in effect: both sides must run, because each also presets its
    // control. With && a differing colour would leave the symbol list without its preset. In line
    // layers Mode4 holds the symbol of the free ends, not a mode.
    const bool common1 = color("Value3", btColLin1Val, settings ? settings->FreeTails_Color() : 0)
                         & symbol("Mode4", cbSymValLin1);
    const bool common2 = color("Value5", btColLin2Val, settings ? settings->Vertexes_Color() : 0)
                         & symbol("Value6", cbSymValLin2);
    const bool common3 = color("Value4", btColLin3Val, settings ? settings->DirectionLines_Color() : 0);
    // A look whose colour or symbol differs keeps each layer's look: its box is grayed.
    const bool commons[3] = {common1, common2, common3};
    // This has to come after the boxes were set from the mask, or the mask's state would replace
    // the gray. Layers that all show free ends, but in different colours, end up with cbLin1
    // grayed and keep their colours.
    for (int i = 0; i < 3; ++i)
        if (!commons[i])
            SetTriState(boxes[i], -1);
    ShowLineControls();
}

void TMLPrp_Vector::ShowLineControls()
{
    // The state is compared with Qt::Checked because isChecked is also true for a grayed box. A
    // grayed look keeps each layer's values, so its controls are disabled like those of an
    // unchecked one.
    const bool look1 = cbLin1->checkState() == Qt::Checked, look2 = cbLin2->checkState() == Qt::Checked;
    for (QWidget *w : std::initializer_list<QWidget *>{laColLin1Val, laSymValLin1, btColLin1Val, cbSymValLin1})
        w->setEnabled(look1);
    for (QWidget *w : std::initializer_list<QWidget *>{laColLin2Val, laSymValLin2, btColLin2Val, cbSymValLin2})
        w->setEnabled(look2);
    const bool look3 = cbLin3->checkState() == Qt::Checked;
    laColLin3Val->setEnabled(look3);
    btColLin3Val->setEnabled(look3);
}

void TMLPrp_Vector::ApplyLinesPage(TMapLegendItem_ *Layer)
{
    const ComPtr<IViewEntry> entry = Layer->MainEntry;
    const auto look = [&](QCheckBox *Box, qint32 Bit, const char *ColorName, TColorDownButton *Color,
                          const char *SymbolName, QComboBox *Symbols) {
        // A grayed box leaves colour, symbol and bit of this look untouched in the layer. Past
        // this point the box is either checked or unchecked, so isChecked below is unambiguous.
        if (Box->checkState() == Qt::PartiallyChecked)
            return;
        PutInt(entry, ColorName, qint32(Color->Color()));
        // A symbol list without a current entry writes no symbol.
        if (SymbolName && Symbols->currentIndex() >= 0)
            Put(entry, SymbolName, SymbolComboValue(Symbols));
        // Only this look's bit of the mask is changed.
        const qint32 mask = GetInt(entry, "Mode3");
        // The mask is read afresh for each look, since the call before may have changed it. The
        // bit is flipped only when it disagrees with the box: with mask 5 and cbLin2 unchecked, 5
        // ^ 4 leaves 1, the free ends alone.
        if (Box->isChecked() != ((mask & Bit) != 0))
            PutInt(entry, "Mode3", mask ^ Bit);
    };
    look(cbLin1, lmFreeEnds, "Value3", btColLin1Val, "Mode4", cbSymValLin1);
    look(cbLin3, lmDirection, "Value4", btColLin3Val, nullptr, nullptr);
    look(cbLin2, lmBreakPoints, "Value5", btColLin2Val, "Value6", cbSymValLin2);
}

// ---------------------------------------------------------------------------------------------------------------
// Areas

void TMLPrp_Vector::BuildAreaPages()
{
    TMRProjectSettings_ *settings = Application && Application->Project ? Application->Project->Settings() : nullptr;
    // Symbol numbers can be compared only within one symbol transfer. When the layers have no
    // common one, both show boxes are grayed below and the area point's symbol is not preset.
    const bool oneTransfer = MergeTransfer("Transfer2") != nullptr;
    TMergedInt edges, points;
    // A symbol of -1 means hidden, which is what ApplyAreaPages writes for an unchecked box.
    // Numbers above it, 0 included, and text values count as shown.
    const auto shows = [](const OleVariant &Symbol) {
        return (Symbol.IsNumeric() && Symbol.AsDouble() > -1) || Symbol.IsString();
    };
    for (TMapLegendItem_ *layer : std::as_const(Layers)) {
        try {
            edges.Add(shows(Get(layer->MainEntry, "Value4")) ? 1 : 0);
        } catch (const std::exception &e) {
            qDebug("TMLPrp_Vector.BuildAreaPages - error: %s", qPrintable(ExceptionMessage(e)));
            edges.Add(-1);
        }
        // The area point has its own try block, so a failed read of the edge does not lose the
        // point's state of the same layer.
        try {
            points.Add(shows(Get(layer->MainEntry, "Value6")) ? 1 : 0);
        } catch (const std::exception &e) {
            qDebug("TMLPrp_Vector.BuildAreaPages - error: %s", qPrintable(ExceptionMessage(e)));
            points.Add(-1);
        }
    }
    // The project's defaults go in first; the layers' common colour and symbol replace them
    // further down. Where the layers differ, the defaults remain as the offer for the user.
    btAreaPC->SetColor(TColor(settings ? settings->AreasColor() : 0));
    if (settings) {
        const int position = SymbolPosition(cbAreaPS, OleVariant(settings->AreasSymbol()));
        if (position >= 0)
            cbAreaPS->setCurrentIndex(position);
    }
    SetTriState(cbShowEdge, oneTransfer ? edges.Value() : -1);
    SetTriState(cbAreaP, oneTransfer ? points.Value() : -1);

    const OleVariant edgeColorMode = Merge("Mode3"), edgeColor = Merge("Value3");
    if (IsInt32(edgeColorMode) && IsInt32(edgeColor)) {
        btEdgeC->SetColor(TColor(edgeColor.AsInteger()));
        rbEdgeC2->setChecked(true);
    } else {
        rbEdgeC1->setChecked(true);
    }
    const OleVariant edgeSymbolMode = Merge("Mode4"), edgeSymbol = Merge("Value4");
    // The test for values above -1 keeps a hidden edge from being taken for a symbol; in that case
    // the first button is chosen.
    if (IsInt32(edgeSymbolMode) && IsInt32(edgeSymbol) && edgeSymbol.AsInteger() > -1) {
        rbEdgeS2->setChecked(true);
        const int position = SymbolPosition(cbEdgeSVal, edgeSymbol);
        if (position >= 0)
            cbEdgeSVal->setCurrentIndex(position);
    } else {
        rbEdgeS1->setChecked(true);
    }
    const OleVariant pointColorMode = Merge("Mode5"), pointColor = Merge("Value5");
    if (IsInt32(pointColorMode) && IsInt32(pointColor) && pointColorMode.AsInteger() == 0) {
        btAreaPC->SetColor(TColor(pointColor.AsInteger()));
        rbAreaPC2->setChecked(true);
    } else {
        rbAreaPC1->setChecked(true);
    }
    // The choice starts on keeping the layers' symbols. It moves to a common symbol only if that
    // symbol is found in the list, so the list never stands for a symbol it does not show. The
    // test of cbAreaP relies on its state having been set above.
    rbAreaPS1->setChecked(true);
    const OleVariant pointSymbolMode = Merge("Mode6"), pointSymbol = Merge("Value6");
    if (oneTransfer && cbAreaP->checkState() != Qt::PartiallyChecked && IsInt32(pointSymbolMode)
        && IsInt32(pointSymbol)) {
        const int position = SymbolPosition(cbAreaPS, pointSymbol);
        if (position >= 0) {
            cbAreaPS->setCurrentIndex(position);
            rbAreaPS2->setChecked(true);
        }
    }
    // The setChecked calls above emit no clicked signal, so the controls are updated explicitly.
    ShowEdgeControls();
    ShowAreaPointControls();
}

void TMLPrp_Vector::ShowEdgeControls()
{
    // A grayed box counts as off here, because ApplyAreaPages then writes nothing about the edge.
    // The colour and symbol controls need their own radio button as well.
    const bool on = cbShowEdge->checkState() == Qt::Checked;
    for (QWidget *w : std::initializer_list<QWidget *>{laEdgeCol, rbEdgeC1, rbEdgeC2, laEdgeSym, rbEdgeS1, rbEdgeS2})
        w->setEnabled(on);
    laEdgeC->setEnabled(on && rbEdgeC2->isChecked());
    btEdgeC->setEnabled(on && rbEdgeC2->isChecked());
    laEdgeSVal->setEnabled(on && rbEdgeS2->isChecked());
    cbEdgeSVal->setEnabled(on && rbEdgeS2->isChecked());
}

void TMLPrp_Vector::ShowAreaPointControls()
{
    const bool on = cbAreaP->checkState() == Qt::Checked;
    for (QWidget *w : std::initializer_list<QWidget *>{laAreaPColor, rbAreaPC1, rbAreaPC2, laAreaPSym, rbAreaPS1,
                                                        rbAreaPS2})
        w->setEnabled(on);
    laAreaPC->setEnabled(on && rbAreaPC2->isChecked());
    btAreaPC->setEnabled(on && rbAreaPC2->isChecked());
    laAreaPS->setEnabled(on && rbAreaPS2->isChecked());
    cbAreaPS->setEnabled(on && rbAreaPS2->isChecked());
}

void TMLPrp_Vector::ApplyAreaPages(TMapLegendItem_ *Layer)
{
    const ComPtr<IViewEntry> entry = Layer->MainEntry;
    // Grayed means that each layer keeps its edge. Otherwise a chosen colour is stored even if the
    // edge is being hidden, while the symbol depends on the box.
    if (cbShowEdge->checkState() != Qt::PartiallyChecked) {
        if (rbEdgeC2->isChecked()) {
            PutInt(entry, "Mode3", 0);
            PutInt(entry, "Value3", qint32(btEdgeC->Color()));
        }
        if (cbShowEdge->isChecked()) {
            // A symbol list without a current entry writes no symbol.
            if (rbEdgeS2->isChecked() && cbEdgeSVal->currentIndex() >= 0) {
                PutInt(entry, "Mode4", 0);
                Put(entry, "Value4", SymbolComboValue(cbEdgeSVal));
            }
        } else {
            // Hiding is stored as the constant symbol -1. It replaces the layer's former symbol,
            // and BuildAreaPages recognises it as an unchecked box.
            PutInt(entry, "Mode4", 0);
            PutInt(entry, "Value4", -1);
        }
    }
    // Unlike the edge, the area point gets its colour only while it is shown; an unchecked box
    // writes nothing but the symbol -1 and its mode.
    if (cbAreaP->checkState() != Qt::PartiallyChecked) {
        if (cbAreaP->isChecked()) {
            if (rbAreaPC2->isChecked()) {
                PutInt(entry, "Value5", qint32(btAreaPC->Color()));
                PutInt(entry, "Mode5", 0);
            }
            if (rbAreaPS2->isChecked() && cbAreaPS->currentIndex() >= 0) {
                Put(entry, "Value6", SymbolComboValue(cbAreaPS));
                PutInt(entry, "Mode6", 0);
            }
        } else {
            PutInt(entry, "Value6", -1);
            PutInt(entry, "Mode6", 0);
        }
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Selection looks

void TMLPrp_Vector::BuildSelectionPage()
{
    // The project's defaults by geometry (texts have none).
    TMRProjectSettings_ *settings = Application && Application->Project ? Application->Project->Settings() : nullptr;
    // These presets are what the page shows where the layers have no common look. The values
    // ending in Ex belong to unselected objects. The merged values are read afterwards and replace
    // them.
    if (settings && !Texts) {
        qint32 color = 0, symbol = 0, colorEx = 0, symbolEx = 0;
        if (GeometryKind == 1) {
            color = settings->SelectPointsColor();
            symbol = settings->SelectPointsSymbol();
            colorEx = settings->SelectPointsColorEx();
            symbolEx = settings->SelectPointsSymbolEx();
        } else if (GeometryKind == 2) {
            color = settings->SelectLinesColor();
            symbol = settings->SelectLinesSymbol();
            colorEx = settings->SelectLinesColorEx();
            symbolEx = settings->SelectLinesSymbolEx();
        } else {
            color = settings->SelectAreasColor();
            symbol = settings->SelectAreasSymbol();
            colorEx = settings->SelectAreasColorEx();
            symbolEx = settings->SelectAreasSymbolEx();
        }
        btSel->SetColor(TColor(color));
        btUnSel->SetColor(TColor(colorEx));
        const auto preset = [this](QComboBox *Combo, qint32 Symbol) {
            const int position = SymbolPosition(Combo, OleVariant(Symbol));
            const QSignalBlocker block(Combo);
            // A default symbol that is missing from the list falls back to the first entry; an
            // empty list gets -1, meaning no entry, which ApplySelectionPage respects by writing
            // no symbol.
            Combo->setCurrentIndex(position >= 0 ? position : (Combo->count() > 0 ? 0 : -1));
        };
        preset(cbSelSym, symbol);
        preset(cbUnSelSym, symbolEx);
    }

    const OleVariant mode = Merge("SelectionMode");
    // Each element merges one bit of Supplement over the layers, in the order of the sl constants.
    // A common Supplement of 9 (1 + 8) gives 1, 0, 0, 1, 0: selection type 7, and cbUnselUseCol
    // unchecked because unselected objects take the main entry's colour.
    TMergedInt bits[5];
    for (TMapLegendItem_ *layer : std::as_const(Layers))
        for (int i = 0; i < 5; ++i)
            bits[i].Add((layer->Supplement & (1 << i)) != 0 ? 1 : 0);
    // A use box is checked while the look has its own colour or symbol (its bit clear).
    const auto useBox = [](QCheckBox *Box, qint32 Bit) { SetTriState(Box, Bit < 0 ? -1 : Bit == 0 ? 1 : 0); };
    useBox(cbSelUseCol, bits[1].Value());
    useBox(cbSelUseSym, bits[2].Value());
    useBox(cbUnselUseCol, bits[3].Value());
    useBox(cbUnselUseSym, bits[4].Value());
    // The member pointer chooses between the looks of selected and unselected objects, so one
    // lambda serves both. Only a common constant, mode 0, is shown; with other or differing modes
    // the presets from the project stay. Texts stop before the symbol part.
    const auto look = [this](ComPtr<IViewEntry> TMapLegendItem_::*Which, TColorDownButton *Button, QComboBox *Symbols) {
        const OleVariant colorMode = MergeOf(Which, "Mode1"), color = MergeOf(Which, "Value1");
        if (IsInt32(colorMode) && IsInt32(color) && colorMode.AsInteger() == 0)
            Button->SetColor(TColor(color.AsInteger()));
        if (Texts)
            return;
        const OleVariant symbolMode = MergeOf(Which, "Mode2"), symbol = MergeOf(Which, "Value2");
        if (IsInt32(symbolMode) && IsInt32(symbol) && symbolMode.AsInteger() == 0) {
            const int position = SymbolPosition(Symbols, symbol);
            if (position >= 0) {
                const QSignalBlocker block(Symbols);
                Symbols->setCurrentIndex(position);
            }
        }
    };
    look(&TMapLegendItem_::SelectEntry, btSel, cbSelSym);
    look(&TMapLegendItem_::UnSelectEntry, btUnSel, cbUnSelSym);
    {
        // The signal is held back while the box is set; the call of ShowSelectionControls at the
        // end does its work.
        const QSignalBlocker block(cbSel);
        if (!IsInt32(mode) || bits[0].Value() < 0) {
            cbSel->setChecked(true);
        } else {
            cbSel->setChecked(false);
            // Type 7 has no mode number of its own: it is mode 1 with bit 0 of Supplement set.
            // Mode 1 thus selects entry 7 with the bit and entry 1 without it. A mode outside the
            // list selects no entry, and ApplySelectionPage then leaves the layer alone.
            const qint32 type = bits[0].Value() == 1 ? 7 : mode.AsInteger();
            cbSelect->setCurrentIndex(type >= 0 && type < cbSelect->count() ? type : -1);
        }
    }
    for (QWidget *w :
         std::initializer_list<QWidget *>{cbSelUseSym, laSelSym, cbSelSym, cbUnselUseSym, laUnSelSym, cbUnSelSym})
        w->setVisible(!Texts);
    ShowSelectionControls();
}

void TMLPrp_Vector::ShowSelectionControls()
{
    // Checked means that every layer keeps its selection looks, so everything except cbSel itself
    // is disabled. The use boxes have no influence here: a colour button stays enabled while its
    // use box is unchecked.
    const bool on = !cbSel->isChecked();
    for (QWidget *w : std::initializer_list<QWidget *>{laSelectType, cbSelect, laSel, cbSelUseCol, laSelCol, btSel,
                                                        cbSelUseSym, laSelSym, cbSelSym, laUnSel, cbUnselUseCol,
                                                        laUnSelCol, btUnSel, cbUnselUseSym, laUnSelSym, cbUnSelSym})
        w->setEnabled(on);
}

void TMLPrp_Vector::ApplySelectionPage(TMapLegendItem_ *Layer)
{
    if (cbSel->isChecked())
        return;
    const ComPtr<IViewEntry> entry = Layer->MainEntry;
    const ComPtr<IViewEntry> selected = Layer->SelectEntry, unselected = Layer->UnSelectEntry;
    const qint32 type = cbSelect->currentIndex();
    if (type < 0)
        return;
    if (!selected || !unselected) {
        // A layer without its look entries takes the selection mode only.
        PutInt(entry, "SelectionMode", type == 7 ? 1 : type);
        return;
    }
    // The copies give both looks the main entry's properties as a base. They have to come before
    // the colour and symbol groups, which would otherwise be overwritten by them.
    CopyViewEntryToSelectionEntry(entry, selected);
    CopyViewEntryToSelectionEntry(entry, unselected);
    WriteSelectionMode(entry, type, selected, unselected);
    // The former value is kept because grayed boxes take their bits from it, while the new value
    // is collected from zero. Type 7 with cbSelUseCol unchecked and cbUnselUseSym grayed over an
    // old 16 gives 1 + 2 + 16 = 19.
    const qint32 old = Layer->Supplement;
    qint32 supplement = type == 7 ? slType7 : 0;
    // Looks with their own symbol or colour refer to the standard transfers. If the host has none,
    // an empty value is written in their place.
    const OleVariant mainSymbols = Application && Application->StdSymbolTransfer
                                       ? OleVariant::FromUnknown(ComPtr<IUnknown>(Application->StdSymbolTransfer))
                                       : OleVariant();
    const OleVariant mainColors = Application && Application->StdColorTransfer
                                      ? OleVariant::FromUnknown(ComPtr<IUnknown>(Application->StdColorTransfer))
                                      : OleVariant();
    // One property group of a look: its own value (the box checked), the main entry's (unchecked, the bit set), or
    // as it was (grayed, the bit kept).
    const auto group = [&](const ComPtr<IViewEntry> &Look, QCheckBox *Own, qint32 Bit, const char *Mode,
                           const char *Value, const char *Transfer, const std::function<void()> &WriteOwn,
                           const OleVariant &OwnTransfer) {
        switch (Own->checkState()) {
        case Qt::Checked:
            PutInt(Look, Mode, 0);
            WriteOwn();
            Put(Look, Transfer, OwnTransfer);
            break;
        case Qt::Unchecked:
            // Taking over mode, value and transfer together keeps them consistent, since a value
            // has meaning only with its mode and transfer. The bit records the choice, so
            // BuildSelectionPage shows the box unchecked next time.
            for (const char *name : {Mode, Value, Transfer})
                Put(Look, name, Get(entry, name));
            supplement |= Bit;
            break;
        default:
            supplement |= old & Bit;
            break;
        }
    };
    const auto symbol = [&](const ComPtr<IViewEntry> &Look, QCheckBox *Own, QComboBox *Symbols, qint32 Bit) {
        // The inner lambda captures by reference, which is sound because group calls it before
        // returning and does not keep it.
        group(Look, Own, Bit, "Mode2", "Value2", "Transfer2", [&] {
            // A symbol list without a current entry writes no symbol.
            if (Symbols->currentIndex() >= 0)
                Put(Look, "Value2", SymbolComboValue(Symbols));
        }, mainSymbols);
    };
    const auto color = [&](const ComPtr<IViewEntry> &Look, QCheckBox *Own, TColorDownButton *Button, qint32 Bit) {
        group(Look, Own, Bit, "Mode1", "Value1", "Transfer1", [&] { PutInt(Look, "Value1", qint32(Button->Color())); },
              mainColors);
    };
    // Texts have no symbols: their looks keep what the copy of the main entry gave them.
    if (!Texts) {
        symbol(selected, cbSelUseSym, cbSelSym, slSelSymbol);
        symbol(unselected, cbUnselUseSym, cbUnSelSym, slUnselSymbol);
    }
    color(selected, cbSelUseCol, btSel, slSelColor);
    color(unselected, cbUnselUseCol, btUnSel, slUnselColor);
    // Supplement is assigned last, after the groups have added their bits; an earlier assignment
    // would miss them. If a write above throws, the layer keeps its former bits.
    Layer->Supplement = supplement;
}
