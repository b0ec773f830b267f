// The selection looks page of vector layers, the rotation page of point layers and the page of the extra looks of
// line layers (free ends, vertices and direction marks).
#include "layerdialogs/fMLItemProperties70.h"

#include "app/uMirel32.h"
#include "datatree/uDataTree.h"
#include "foundation/uConvertTools.h"
#include "layerdialogs/uMLIPTools.h"
#include "layerdialogs/uMLIPWidgets.h"
#include "legend/uMapLegend.h"
#include "outside/uDataConvertIntf.h"
#include "platform/uModalRunner.h"
#include "project/uMRProject.h"
#include "project/uMRProjectSettings.h"
#include "transfers/uSymbolLibs.h"
#include "transfers/uSymbolTransfers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStackedWidget>
#include <QToolButton>

#include <cmath>

using namespace mlip;

namespace {

// Selection display types of the dialog; 7 is stored as 1 with the legend item's Supplement value 1.
constexpr int SelectTypeCount = 8;
// Legend item Supplement values of the selection looks.
enum : qint32 {
    // Apart from spType7, a set bit means that the look has no value of its own and was given the
    // main entry's, so its box must show unticked. The bits add up: type 7 with an own symbol for
    // the selection and nothing else of its own gives 1 + 2 + 8 + 16 = 27.
    spType7 = 1,
    spSelColor = 2,
    spSelSymbol = 4,
    spUnselColor = 8,
    spUnselSymbol = 16,
};

// Line look flags of a line entry.
enum : qint32 { llFreeEnds = 1, llDirection = 2, llVertices = 4 };

// Radians to degrees and grads, and back.
constexpr double RadToDeg = 57.295779513082320877;
// A full circle is 400 grads, so one radian is 200 divided by pi grads. Angles are stored in
// radians: BuildPointPage multiplies by the first two factors to show them and ApplyPointPage by
// the last two to store them, so both pairs must stay inverses of each other.
constexpr double RadToGrad = 63.661977236758134305;
constexpr double DegToRad = 0.017453292519943295769;
constexpr double GradToRad = 0.015707963267948966192;

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// The pages

void TMLItemProperties70F::CreateSelectPage()
{
    // Creates the controls without any layer data. SetSelectCaptions later replaces the English
    // texts and fills the display list, and BuildSelectPage fills the two symbol combos, because
    // their symbols depend on the geometry of the layer.
    tsSelect = AddPage("tsSelect", hcMLISelect);
    tsSelect->resize(385, 341);
    NewSection(tsSelect, laSelect, imSelect, bSelect, "laSelect", "imSelect", "bSelect", "Selection", 4);
    laSelectType = NewLabel(tsSelect, "laSelectType", "Display", 24, 28);
    cbSelect = new QComboBox(tsSelect);
    cbSelect->setObjectName(QStringLiteral("cbSelect"));
    cbSelect->setGeometry(24, 44, 330, 22);
    NewSection(tsSelect, laSel, imSel, bSel, "laSel", "imSel", "bSel", "Selected", 76);
    cbSelUseCol = NewCheck(tsSelect, "cbSelUseCol", 24, 98, 150);
    laSelCol = NewLabel(tsSelect, "laSelCol", "Colour", 190, 100);
    btSel = NewColorButton(tsSelect, "btSel", 270, 96);
    cbSelUseSym = NewCheck(tsSelect, "cbSelUseSym", 24, 128, 150);
    laSelSym = NewLabel(tsSelect, "laSelSym", "Symbol", 24, 148);
    cbSelSym = NewCombo(tsSelect, "cbSelSym", 40, QRect(24, 164, 183, 46));
    TBXItem1 = NewToolButton(tsSelect, "TBXItem1", 210, 176);
    NewSection(tsSelect, laUnSel, imUnSel, bUnSel, "laUnSel", "imUnSel", "bUnSel", "Unselected", 216);
    cbUnselUseCol = NewCheck(tsSelect, "cbUnselUseCol", 24, 238, 150);
    laUnSelCol = NewLabel(tsSelect, "laUnSelCol", "Colour", 190, 240);
    btUnSel = NewColorButton(tsSelect, "btUnSel", 270, 236);
    cbUnselUseSym = NewCheck(tsSelect, "cbUnselUseSym", 24, 266, 150);
    laUnSelSym = NewLabel(tsSelect, "laUnSelSym", "Symbol", 24, 284);
    cbUnSelSym = NewCombo(tsSelect, "cbUnSelSym", 40, QRect(24, 298, 183, 40));
    TBXItem2 = NewToolButton(tsSelect, "TBXItem2", 210, 306);
    SectionHeaders << qMakePair(laSelect, bSelect) << qMakePair(laSel, bSel) << qMakePair(laUnSel, bUnSel);

    // Qt sends activated for a choice made by the user and not for setCurrentIndex, so loading the
    // page does not set off the symbol preview.
    connect(cbSelSym, &QComboBox::activated, this, [this] { cbSelSymClick(); });
    connect(cbUnSelSym, &QComboBox::activated, this, [this] { cbUnSelSymClick(); });
}

void TMLItemProperties70F::CreatePointPage()
{
    tsPoint = AddPage("tsPoint", hcMLIPoint);
    tsPoint->resize(385, 341);
    NewSection(tsPoint, laPoint, imPoint, bPoint, "laPoint", "imPoint", "bPoint", "Rotation", 4);
    SectionHeaders << qMakePair(laPoint, bPoint);
    rbPAngle1 = NewRadio(tsPoint, "rbPAngle1", 24, 28);
    rbPAngle2 = NewRadio(tsPoint, "rbPAngle2", 200, 28);
    rbPAngle3 = NewRadio(tsPoint, "rbPAngle3", 24, 48);
    // The order in which the three pages are added gives them the indexes that ShowAngleMode uses:
    // 0 for a fixed angle, 1 for a column, 2 for the native angle, whose page has no controls
    // because there is nothing to enter.
    nbAngle = new QStackedWidget(tsPoint);
    nbAngle->setObjectName(QStringLiteral("nbAngle"));
    nbAngle->setGeometry(16, 76, 361, 60);
    auto *byVal = new QWidget(nbAngle);
    byVal->setObjectName(QStringLiteral("byVal"));
    nbAngle->addWidget(byVal);
    laAngle = NewLabel(byVal, "laAngle", "Angle", 8, 6);
    eAngle = new QLineEdit(QStringLiteral("0"), byVal);
    eAngle->setObjectName(QStringLiteral("eAngle"));
    eAngle->setGeometry(144, 2, 121, 21);
    auto *byDB = new QWidget(nbAngle);
    byDB->setObjectName(QStringLiteral("byDB"));
    nbAngle->addWidget(byDB);
    laAngleDB = NewLabel(byDB, "laAngleDB", "Column", 8, 6);
    cbAngle = NewCombo(byDB, "cbAngle", 16, QRect(144, 2, 209, 22));
    auto *byMirel = new QWidget(nbAngle);
    byMirel->setObjectName(QStringLiteral("byMirel"));
    nbAngle->addWidget(byMirel);

    // The three buttons share one handler. clicked is not sent by setChecked, so code that checks
    // a button itself must also call ShowAngleMode, as BuildPointPage does.
    for (QRadioButton *r : {rbPAngle1, rbPAngle2, rbPAngle3})
        connect(r, &QRadioButton::clicked, this, [this] { rbPAngle1Click(); });
}

void TMLItemProperties70F::CreateLinePage()
{
    // Free ends and vertices have a colour and a symbol each, while direction marks have a colour
    // and no symbol. BuildLinePage and ApplyLinePage follow the same split, so a new control here
    // needs its counterpart in both.
    tsLine = AddPage("tsLine", hcMLILine);
    tsLine->resize(385, 341);
    NewSection(tsLine, laLine1, imLine1, bLine1, "laLine1", "imLine1", "bLine1", "Free ends", 4);
    cbLin1 = NewCheck(tsLine, "cbLin1", 24, 26, 150);
    laColLin1Val = NewLabel(tsLine, "laColLin1Val", "Colour", 190, 28);
    btColLin1Val = NewColorButton(tsLine, "btColLin1Val", 270, 24);
    laSymValLin1 = NewLabel(tsLine, "laSymValLin1", "Symbol", 24, 52);
    cbSymValLin1 = NewCombo(tsLine, "cbSymValLin1", 40, QRect(24, 68, 183, 46));
    TBXItem3 = NewToolButton(tsLine, "TBXItem3", 210, 80);
    NewSection(tsLine, laLine2, imLine2, bLine2, "laLine2", "imLine2", "bLine2", "Vertices", 124);
    cbLin2 = NewCheck(tsLine, "cbLin2", 24, 146, 150);
    laColLin2Val = NewLabel(tsLine, "laColLin2Val", "Colour", 190, 148);
    btColLin2Val = NewColorButton(tsLine, "btColLin2Val", 270, 144);
    laSymValLin2 = NewLabel(tsLine, "laSymValLin2", "Symbol", 24, 172);
    cbSymValLin2 = NewCombo(tsLine, "cbSymValLin2", 40, QRect(24, 188, 183, 46));
    TBXItem4 = NewToolButton(tsLine, "TBXItem4", 210, 200);
    NewSection(tsLine, laLine3, imLine3, bLine3, "laLine3", "imLine3", "bLine3", "Direction", 244);
    cbLin3 = NewCheck(tsLine, "cbLin3", 24, 266, 150);
    laColLin3Val = NewLabel(tsLine, "laColLin3Val", "Colour", 190, 268);
    btColLin3Val = NewColorButton(tsLine, "btColLin3Val", 270, 264);
    SectionHeaders << qMakePair(laLine1, bLine1) << qMakePair(laLine2, bLine2) << qMakePair(laLine3, bLine3);
}

// ---------------------------------------------------------------------------------------------------------------
// Captions

void TMLItemProperties70F::SetSelectCaptions()
{
    laSelect->setText(Text(QStringLiteral("caMLISelect")));
    laSelectType->setText(Text(QStringLiteral("caMLISelectType")));
    laSel->setText(Text(QStringLiteral("caMLISelColSym")));
    laUnSel->setText(Text(QStringLiteral("caMLIUnselColSym")));
    cbSelUseCol->setText(Text(QStringLiteral("caMLISelUseColor")));
    cbSelUseSym->setText(Text(QStringLiteral("caMLISelUseSymbol")));
    laSelCol->setText(Text(QStringLiteral("caMLISelColor")));
    laSelSym->setText(Text(QStringLiteral("caMLISelSymbol")));
    cbUnselUseCol->setText(Text(QStringLiteral("caMLIUnselUseColor")));
    cbUnselUseSym->setText(Text(QStringLiteral("caMLIUnselUseSymbol")));
    laUnSelCol->setText(Text(QStringLiteral("caMLIUnselColor")));
    laUnSelSym->setText(Text(QStringLiteral("caMLIUnselSymbol")));
    // Clearing and refilling changes the current index several times; the blocker keeps these
    // steps from reaching whatever is connected to the combo.
    const QSignalBlocker block(cbSelect);
    cbSelect->clear();
    // The position in the list is the display type itself, 0 to 7. BuildSelectPage checks the
    // stored type against the number of items and picks index 7 directly, so this list must be
    // filled before that page is loaded.
    for (int i = 0; i < SelectTypeCount; ++i)
        cbSelect->addItem(Text(QStringLiteral("kd_SelectType%1").arg(i)));
    cbSelect->setCurrentIndex(0);
}

void TMLItemProperties70F::SetPointCaptions()
{
    laPoint->setText(Text(QStringLiteral("caMLIPDisplayVectorPntAngleType")));
    rbPAngle1->setText(Text(QStringLiteral("caMLIPDisplayColSymType0")));
    rbPAngle2->setText(Text(QStringLiteral("caMLIPDisplayColSymType2")));
    rbPAngle3->setText(Text(QStringLiteral("caMLIPDisplayColSymType3")));
    laAngleDB->setText(Text(QStringLiteral("caMLIPDisplayVectorAttrib")));
    // The caption names the unit in which eAngle is read and written. Unit 1 takes the second key
    // and unit 2 the third; any other value, including the 0 that AngleUnit returns without
    // options, takes the first.
    const qint32 unit = AngleUnit();
    const QString unitKey = unit == 1   ? QStringLiteral("caSysOAngleUnit2")
                            : unit == 2 ? QStringLiteral("caSysOAngleUnit3")
                                        : QStringLiteral("caSysOAngleUnit1");
    laAngle->setText(Text(QStringLiteral("caMLIPDisplayColSymAngle")) + QStringLiteral(" [")
                     + RemoveAccelChar(Text(unitKey)) + QLatin1Char(']'));
    // The length of the text depends on the language and the unit, so the label is resized to it,
    // or a longer text would be cut off.
    laAngle->adjustSize();
}

void TMLItemProperties70F::SetLineCaptions()
{
    laLine1->setText(Text(QStringLiteral("caMLIDLVolneKonce")));
    laLine2->setText(Text(QStringLiteral("caMLIDLLomoveBody")));
    laLine3->setText(Text(QStringLiteral("caMLIDLSmer")));
    for (QCheckBox *c : {cbLin1, cbLin2, cbLin3})
        c->setText(Text(QStringLiteral("caMLIDLVisible")));
    for (QLabel *l : {laColLin1Val, laColLin2Val, laColLin3Val})
        l->setText(Text(QStringLiteral("caMLIDLColor")));
    for (QLabel *l : {laSymValLin1, laSymValLin2})
        l->setText(Text(QStringLiteral("caMLIDLSymbol")));
}

// ---------------------------------------------------------------------------------------------------------------
// The selection looks

void TMLItemProperties70F::BuildSelectPage()
{
    // Loads the page in a fixed order: project defaults, symbol lists, display type, the selected
    // look, the unselected look and last the type 7 correction. The later steps build on values
    // that the earlier ones leave behind.
    TMirel32_ *app = App();
    AddNode(nullptr, QStringLiteral("caMLISelect"), QStringLiteral("_cursor"), tsSelect);
    SetPageIcon(imSelect, QStringLiteral("_cursor"));

    // The project's selection defaults and the standard symbol transfer's symbols of the layer's geometry.
    const qint32 subtype = GeometrySubtype();
    // Texts have colours only: the symbol choices are off and their colours default to the text selection colours.
    const bool texts = EntryKind() == VIEWKIND_TEXT;
    TMRProjectSettings_ *settings = app && app->Project ? app->Project->Settings() : nullptr;
    // The plain colour is the default of the selected look and the Ex colour that of the
    // unselected one. There is a single default symbol for both. Without a project these stay 0.
    qint32 defaultColor = 0, defaultSymbol = 0, defaultColorEx = 0;
    if (settings) {
        if (texts) {
            defaultColor = settings->SelectTextsColor();
            defaultColorEx = settings->SelectTextsColorEx();
        } else if (subtype == 1 || subtype == 4) {
            // Geometry subtypes 1 and 4 use the point settings, 2 and 5 the line settings, and
            // whatever is left falls through to the area settings. Texts are tested first, so
            // their subtype does not matter.
            defaultColor = settings->SelectPointsColor();
            defaultSymbol = settings->SelectPointsSymbol();
            defaultColorEx = settings->SelectPointsColorEx();
        } else if (subtype == 2 || subtype == 5) {
            defaultColor = settings->SelectLinesColor();
            defaultSymbol = settings->SelectLinesSymbol();
            defaultColorEx = settings->SelectLinesColorEx();
        } else {
            defaultColor = settings->SelectAreasColor();
            defaultSymbol = settings->SelectAreasSymbol();
            defaultColorEx = settings->SelectAreasColorEx();
        }
    }
    TSymbolTransfersItem *standard = app ? app->SymbolTransfers->GetItem(app->StdSymbolTransferIndex) : nullptr;
    TSymbolTransferDraw *draw = GeometryDraw(standard);
    SetSymbolComboDraw(cbSelSym, draw, true);
    SetSymbolComboDraw(cbUnSelSym, draw, true);
    // This index is captured by reference in loadLook below and changes as looks are loaded. It
    // starts on the project's default symbol.
    int position = SymbolPosition(cbSelSym, OleVariant(defaultSymbol));

    const ComPtr<IViewEntry> entry = Entry();
    const ComPtr<IViewEntry> selected = MLItem->SelectEntry;
    const ComPtr<IViewEntry> unselected = MLItem->UnSelectEntry;
    const qint32 supplement = MLItem->Supplement;
    {
        const QSignalBlocker block(cbSelect);
        // A missing or out-of-range mode gives -1, which shows an empty choice instead of a wrong
        // type. A layer of type 7 shows type 1 at this point, until the Supplement bit is looked
        // at further down.
        const qint32 type = GetInt(entry, "SelectionMode", -1);
        cbSelect->setCurrentIndex(type >= 0 && type < cbSelect->count() ? type : -1);
    }
    // A look has its own colour when its entry holds a constant colour and the legend item does not say the colour
    // was taken from the main entry; likewise for the symbol. Without an own symbol a combo stays where the previous
    // one stands (the selection's on the project's default, the unselection's on the selection's symbol).
    const auto loadLook = [&](const ComPtr<IViewEntry> &Look, QCheckBox *OwnColor, TColorDownButton *Button,
                              qint32 ColorBit, qint32 DefaultColor, QCheckBox *OwnSymbol, QComboBox *Symbols,
                              qint32 SymbolBit) {
        // The Supplement bit has to be tested as well as the mode, because a look that follows the
        // main entry holds a copy of its values. If the main entry has a constant red, the copy
        // has Mode1 0 and red too, and without the bit it would pass for an own colour.
        const bool ownColor = Look && GetInt(Look, "Mode1", -1) == 0 && (supplement & ColorBit) == 0;
        OwnColor->setChecked(ownColor);
        Button->SetColor(TColor(ownColor ? GetInt(Look, "Value1") : DefaultColor));
        if (texts)
            return;
        const bool ownSymbol = Look && GetInt(Look, "Mode2", -1) == 0 && (supplement & SymbolBit) == 0;
        OwnSymbol->setChecked(ownSymbol);
        // Overwrites the shared position, so that a following look without an own symbol shows the
        // symbol found here.
        if (ownSymbol)
            position = SymbolPosition(Symbols, Get(Look, "Value2"));
        const QSignalBlocker block(Symbols);
        Symbols->setCurrentIndex(position);
    };
    // The selected look must be loaded first: the unselected one takes over the position it
    // leaves. With an own symbol at index 5 for the selection and none for the unselection, both
    // combos end on 5.
    loadLook(selected, cbSelUseCol, btSel, spSelColor, defaultColor, cbSelUseSym, cbSelSym, spSelSymbol);
    loadLook(unselected, cbUnselUseCol, btUnSel, spUnselColor, defaultColorEx, cbUnselUseSym, cbUnSelSym,
             spUnselSymbol);
    // The entry itself cannot tell type 7 from type 1, so this bit decides and has to be applied
    // after the SelectionMode was shown.
    if (supplement & spType7) {
        const QSignalBlocker block(cbSelect);
        cbSelect->setCurrentIndex(7);
    }
    // Sets the state both ways, so the symbol controls come back to life when the page is loaded
    // for a layer that is not a text layer.
    for (QWidget *w : std::initializer_list<QWidget *>{laSelSym, cbSelUseSym, cbSelSym, laUnSelSym, cbUnselUseSym,
                                                         cbUnSelSym})
        w->setEnabled(!texts);
    // loadLook leaves the symbol combos untouched for texts, so they would otherwise keep whatever
    // item they stood on.
    if (texts) {
        for (QComboBox *c : {static_cast<QComboBox *>(cbSelSym), static_cast<QComboBox *>(cbUnSelSym)}) {
            const QSignalBlocker block(c);
            c->setCurrentIndex(-1);
        }
    }
}

void TMLItemProperties70F::ApplySelectPage()
{
    // Writes the page back in steps: copy the main entry's settings into both looks, store the
    // display type, then lay the own symbols and colours over the copy. For each value that is not
    // own, a Supplement bit is collected, from which BuildSelectPage later restores the boxes.
    TMirel32_ *app = App();
    const ComPtr<IViewEntry> entry = Entry();
    const ComPtr<IViewEntry> selected = MLItem->SelectEntry;
    const ComPtr<IViewEntry> unselected = MLItem->UnSelectEntry;
    // Both looks start from the main entry's display settings; an own symbol left without a choice keeps the symbol
    // its look had.
    const OleVariant selectedSymbol = selected ? Get(selected, "Value2") : OleVariant();
    const OleVariant unselectedSymbol = unselected ? Get(unselected, "Value2") : OleVariant();
    // Both Value2 symbols have to be read before these copies, since the copies give the looks the
    // main entry's settings and the old symbols are still needed as a fallback below.
    CopyViewEntryToSelectionEntry(entry, selected);
    CopyViewEntryToSelectionEntry(entry, unselected);

    const qint32 type = cbSelect->currentIndex();
    WriteSelectionMode(entry, type, selected, unselected);
    // The bits are gathered from zero and not added to the old Supplement, so ticking a box clears
    // the bit that an earlier OK had set.
    qint32 supplement = type == 7 ? spType7 : 0;

    // An own symbol or colour is a constant that belongs to the standard transfer, so that
    // transfer is stored beside it. Without a standard transfer an empty variant is stored.
    const OleVariant stdSymbols =
        app && app->StdSymbolTransfer ? OleVariant::FromUnknown(ComPtr<IUnknown>(app->StdSymbolTransfer)) : OleVariant();
    const OleVariant stdColors =
        app && app->StdColorTransfer ? OleVariant::FromUnknown(ComPtr<IUnknown>(app->StdColorTransfer)) : OleVariant();
    const auto symbol = [&](const ComPtr<IViewEntry> &Look, QCheckBox *Own, QComboBox *Combo, qint32 Bit,
                            const OleVariant &Stored) {
        // A look that does not exist gets neither values nor a bit.
        if (!Look)
            return;
        if (Own->isChecked()) {
            PutInt(Look, "Mode2", 0);
            Put(Look, "Value2", Combo->currentIndex() >= 0 ? SymbolComboValue(Combo) : Stored);
            Put(Look, "Transfer2", stdSymbols);
        } else {
            // Mode, value and transfer are taken over together, because a value has a meaning only
            // with its mode and transfer.
            for (const char *name : {"Mode2", "Value2", "Transfer2"})
                Put(Look, name, Get(entry, name));
            supplement |= Bit;
        }
    };
    const auto color = [&](const ComPtr<IViewEntry> &Look, QCheckBox *Own, TColorDownButton *Button, qint32 Bit) {
        if (!Look)
            return;
        if (Own->isChecked()) {
            PutInt(Look, "Mode1", 0);
            PutInt(Look, "Value1", qint32(Button->Color()));
            // An own colour has to switch this off, because the copy of the main entry may have
            // left it on.
            Put(Look, "ColorFromSymbol", OleVariant(false));
            Put(Look, "Transfer1", stdColors);
        } else {
            Put(Look, "Mode1", Get(entry, "Mode1"));
            Put(Look, "Value1", Get(entry, "Value1"));
            // This one comes from the check box and not from the entry, so the look follows what
            // the dialog shows now.
            Put(Look, "ColorFromSymbol", OleVariant(cbColSym->isChecked()));
            Put(Look, "Transfer1", Get(entry, "Transfer1"));
            supplement |= Bit;
        }
    };
    // Texts have no symbols: their selection looks keep what the copy of the main entry gave them.
    if (EntryKind() != VIEWKIND_TEXT) {
        symbol(selected, cbSelUseSym, cbSelSym, spSelSymbol, selectedSymbol);
        symbol(unselected, cbUnselUseSym, cbUnSelSym, spUnselSymbol, unselectedSymbol);
    }
    // Colours are written for texts too, while their symbol bits stay clear. A text layer of type
    // 0 with no own colours therefore ends with a Supplement of 2 + 8 = 10.
    color(selected, cbSelUseCol, btSel, spSelColor);
    color(unselected, cbUnselUseCol, btUnSel, spUnselColor);
    MLItem->Supplement = supplement;
}

void TMLItemProperties70F::cbSelSymClick()
{
    // Updates the preview only if it is already visible; picking a symbol does not open it.
    TMirel32_ *app = App();
    if (app && app->IsSymbolPreviewVisible())
        PreviewComboSymbol(cbSelSym);
}

void TMLItemProperties70F::cbUnSelSymClick()
{
    TMirel32_ *app = App();
    if (app && app->IsSymbolPreviewVisible())
        PreviewComboSymbol(cbUnSelSym);
}

// ---------------------------------------------------------------------------------------------------------------
// Points: the rotation angle

bool TMLItemProperties70F::NativeAngleAllowed() const
{
    // The native angle is offered for just these three kinds of data. Without a legend item or a
    // data tree item the answer is no, which disables rbPAngle3 and makes BuildPointPage read the
    // _ANGLE marker as an ordinary column name.
    TDataItem_ *item = MLItem ? static_cast<TDataItem_ *>(MLItem->GetDataTreeItem()) : nullptr;
    return item && (item->IsMirelBlock() || item->IsDGN() || item->IsVYK());
}

qint32 TMLItemProperties70F::AngleUnit() const
{
    // The callers treat 0 as degrees and 2 as grads and leave radians unconverted for other
    // values. Without an application or options the unit is therefore degrees.
    TMirel32_ *app = App();
    return app && app->Options ? app->Options->Common()->AngleUnit() : 0;
}

void TMLItemProperties70F::BuildPointPage()
{
    // Text layers set their texts' angle on this page.
    AddNode(nullptr, EntryKind() == VIEWKIND_TEXT ? QStringLiteral("caMLIPTextOther") : QStringLiteral("caMLIPPointsOther"),
            QStringLiteral("_editPoint"), tsPoint);
    SetPageIcon(imPoint, QStringLiteral("_editPoint"));
    const bool native = NativeAngleAllowed();
    rbPAngle3->setEnabled(native);
    // Starting with no button checked matters for entries whose Mode3 is neither 0 nor 1: the page
    // then shows no choice, ValidatePointPage lets it pass and ApplyPointPage leaves the entry as
    // it is.
    ClearRadios({rbPAngle1, rbPAngle2, rbPAngle3});
    const ComPtr<IViewEntry> entry = Entry();
    // The meaning of Value3 depends on Mode3: a number in radians for 0, a column name or the
    // _ANGLE marker for 1.
    const OleVariant value = Get(entry, "Value3");
    switch (GetInt(entry, "Mode3", -1)) {
    case 0: {
        eAngle->setText(QStringLiteral("0"));
        if (value.IsNumeric() && std::isfinite(value.AsDouble())) {
            const qint32 unit = AngleUnit();
            // A stored 1.5708 shows as about 90 with unit 0 and about 100 with unit 2, and stays
            // 1.5708 with unit 1.
            const double shown = value.AsDouble() * (unit == 0 ? RadToDeg : unit == 2 ? RadToGrad : 1.0);
            TMirel32_ *app = App();
            QString text;
            IDataConvertMR *converter = app ? app->DataConverter() : nullptr;
            if (converter && converter->NumberToText(shown, 3, text) == DC_OK)
                eAngle->setText(text);
            else
                eAngle->setText(FormatFloat(QStringLiteral("#,##0.000"), shown));
        }
        rbPAngle1->setChecked(true);
        break;
    }
    case 1:
        // The native angle has no mode of its own; it is stored as a column with this special
        // name. It has to be tested before the column case, and case does not matter in the
        // comparison.
        if (native && value.IsString() && AnsiSameText(value.AsString(), QStringLiteral("_ANGLE"))) {
            rbPAngle3->setChecked(true);
        } else {
            rbPAngle2->setChecked(true);
            SelectColumn(cbAngle, value.IsString() ? value.AsString() : QString());
        }
        break;
    default:
        break;
    }
    // Checking the buttons from code does not run their click handler, so the matching page of the
    // stack has to be brought up here.
    ShowAngleMode();
}

void TMLItemProperties70F::ShowAngleMode()
{
    // With no button checked this falls to page 0, the fixed angle.
    nbAngle->setCurrentIndex(rbPAngle2->isChecked() ? 1 : rbPAngle3->isChecked() ? 2 : 0);
}

bool TMLItemProperties70F::ValidatePointPage()
{
    // Checks just the mode that is chosen, so a bad number left in eAngle does not block OK when
    // the angle comes from a column.
    TMirel32_ *app = App();
    if (rbPAngle1->isChecked()) {
        IDataConvertMR *converter = app ? app->DataConverter() : nullptr;
        double angle = 0;
        // Infinity and NaN are refused even if the converter accepts their text, and so is every
        // text when there is no converter.
        if (!converter || converter->TextToDouble(eAngle->text(), angle) != DC_OK || !std::isfinite(angle)) {
            Refuse(FormatMessage(Text(QStringLiteral("msBadNumberValue")), {eAngle->text()}), tsPoint, eAngle);
            nbAngle->setCurrentIndex(0);
            eAngle->selectAll();
            return false;
        }
    }
    // ApplyPointPage stores the text of the current item as the column name, so a column must have
    // been picked.
    if (rbPAngle2->isChecked() && cbAngle->currentIndex() < 0)
        return Refuse(FormatMessage(Text(QStringLiteral("msMLIPNotSelectDB")), {eAngle->text()}), tsPoint, cbAngle);
    return true;
}

void TMLItemProperties70F::ApplyPointPage()
{
    TMirel32_ *app = App();
    const ComPtr<IViewEntry> entry = Entry();
    if (rbPAngle1->isChecked()) {
        IDataConvertMR *converter = app ? app->DataConverter() : nullptr;
        double angle = 0;
        // A text the converter refuses leaves the stored angle as it is.
        if (converter && converter->TextToDouble(eAngle->text(), angle) == DC_OK && std::isfinite(angle)) {
            // The reverse of the conversion in BuildPointPage: 90 typed with unit 0 is stored as
            // about 1.5708, and so is 100 with unit 2. With unit 1 the number is stored as typed.
            const qint32 unit = AngleUnit();
            if (unit == 0)
                angle *= DegToRad;
            else if (unit == 2)
                angle *= GradToRad;
            Put(entry, "Value3", OleVariant(angle));
        }
        // The mode is set even if the number was not accepted, so the layer still changes to a
        // fixed angle.
        PutInt(entry, "Mode3", 0);
    } else if (rbPAngle2->isChecked()) {
        PutInt(entry, "Mode3", 1);
        Put(entry, "Value3", OleVariant(cbAngle->currentText()));
    } else if (rbPAngle3->isChecked()) {
        // Same mode as a column, so the marker alone tells the two apart. It must match the text
        // that BuildPointPage looks for.
        PutInt(entry, "Mode3", 1);
        Put(entry, "Value3", OleVariant(QStringLiteral("_ANGLE")));
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Lines: free ends, vertices and direction marks

bool TMLItemProperties70F::FreeEndsAllowed() const
{
    // Free ends are offered if the parent item is a shape file open for editing, or the item
    // itself is a Mirel block or ready for editing. Both the load and the apply ask this again, so
    // the controls and the stored flags follow the same rule.
    TDataItem_ *item = MLItem ? static_cast<TDataItem_ *>(MLItem->GetDataTreeItem()) : nullptr;
    if (!item)
        return false;
    const TDataItem_ *parent = item->GetParentItem();
    return (parent && parent->IsSHPForEdit()) || item->IsMirelBlock() || item->ReadyForEdit();
}

void TMLItemProperties70F::BuildLinePage()
{
    AddNode(nullptr, QStringLiteral("caMLIPLinesOther"), QStringLiteral("_editLine"), tsLine);
    for (QLabel *icon : {imLine1, imLine2, imLine3})
        SetPageIcon(icon, QStringLiteral("_editLine"));
    const ComPtr<IViewEntry> entry = Entry();
    const bool freeEnds = FreeEndsAllowed();
    for (QWidget *w : std::initializer_list<QWidget *>{cbLin1, laColLin1Val, laSymValLin1, btColLin1Val, cbSymValLin1})
        w->setEnabled(freeEnds);
    // For lines Mode3 is a set of flags, unlike for points, where it is the angle mode. A value of
    // 5, for instance, means free ends (1) and vertices (4) without direction marks.
    const qint32 flags = GetInt(entry, "Mode3");
    // The free-end controls are not loaded when the look is not allowed, so their state says
    // nothing then. ApplyLinePage therefore tests FreeEndsAllowed besides the check box.
    if (freeEnds) {
        cbLin1->setChecked((flags & llFreeEnds) != 0);
        // The entry fields do not run in step with the sections: free ends use Value3 and Mode4,
        // vertices Value5 and Value6, and direction marks Value4. ApplyLinePage uses the same
        // pairs.
        btColLin1Val->SetColor(TColor(GetInt(entry, "Value3")));
        SelectSymbolComboValue(cbSymValLin1, Get(entry, "Mode4"));
    }
    cbLin2->setChecked((flags & llVertices) != 0);
    btColLin2Val->SetColor(TColor(GetInt(entry, "Value5")));
    SelectSymbolComboValue(cbSymValLin2, Get(entry, "Value6"));
    cbLin3->setChecked((flags & llDirection) != 0);
    btColLin3Val->SetColor(TColor(GetInt(entry, "Value4")));
}

void TMLItemProperties70F::ApplyLinePage()
{
    TMirel32_ *app = App();
    const ComPtr<IViewEntry> entry = Entry();
    // The flags have to be cleared first, because addFlag can only add bits. With vertices and
    // direction ticked the value goes from 0 to 4 and then to 6; a look left unticked loses its
    // bit.
    PutInt(entry, "Mode3", 0);
    // One colour transfer and one symbol transfer serve the looks together, so they are stored
    // once and not per look.
    Put(entry, "Transfer3",
        app && app->StdColorTransfer ? OleVariant::FromUnknown(ComPtr<IUnknown>(app->StdColorTransfer)) : OleVariant());
    Put(entry, "Transfer4",
        app && app->StdSymbolTransfer ? OleVariant::FromUnknown(ComPtr<IUnknown>(app->StdSymbolTransfer))
                                      : OleVariant());
    // Each look adds its bit to the flags as the entry holds them; a look switched off keeps its colour and symbol.
    const auto addFlag = [&entry](qint32 Bit) { PutInt(entry, "Mode3", GetInt(entry, "Mode3") | Bit); };
    const auto putSymbol = [&](const char *Name, QComboBox *Combo) {
        // A combo without a choice leaves the stored symbol as it is.
        if (Combo->currentIndex() >= 0)
            Put(entry, Name, SymbolComboValue(Combo));
    };
    // If free ends are no longer allowed for the layer, their bit stays cleared, but the stored
    // colour and symbol are not touched.
    if (FreeEndsAllowed() && cbLin1->isChecked()) {
        addFlag(llFreeEnds);
        PutInt(entry, "Value3", qint32(btColLin1Val->Color()));
        putSymbol("Mode4", cbSymValLin1);
    }
    if (cbLin2->isChecked()) {
        addFlag(llVertices);
        PutInt(entry, "Value5", qint32(btColLin2Val->Color()));
        putSymbol("Value6", cbSymValLin2);
    }
    if (cbLin3->isChecked()) {
        addFlag(llDirection);
        PutInt(entry, "Value4", qint32(btColLin3Val->Color()));
    }
}
