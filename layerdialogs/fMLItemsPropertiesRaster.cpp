// The raster, grid and map-sheet pages of the dialog over several layers: colour, gamma and edge of rasters, the
// display of grids and the two looks of map sheets, written back only where a box or button says so.
#include "layerdialogs/fMLItemsProperties.h"

#include "app/uMirel32.h"
#include "layerdialogs/uMLIPTools.h"
#include "layerdialogs/uMLIPWidgets.h"
#include "outsidedraw/uRasterTint.h"
#include "legend/uMapLegend.h"
#include "outside/uDataConvertIntf.h"
#include "project/uMRProject.h"
#include "project/uMRProjectSettings.h"
#include "transfers/uSymbolLibs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <cmath>

using namespace mlip;

// ---------------------------------------------------------------------------------------------------------------
// The pages

void TMLPrp_Vector::CreateRasterPages()
{
    tsColRasColor = AddPage("tsColRasColor", hcMLIPItemsRasColor);
    AddSection(tsColRasColor, laRasterC, imRaster, bRasterC, "laRasterC", "imRaster", "bRasterC", 4);
    // The three radio buttons share the page as parent, so Qt keeps them exclusive. rbRasC0 is the
    // choice that makes ApplyRasterPages leave Mode1 alone; rbRasC1 stands for a stored negative
    // value and rbRasC2 for the colour of btColorR.
    rbRasC0 = NewRadio(tsColRasColor, "rbRasC0", 24, 28);
    rbRasC1 = NewRadio(tsColRasColor, "rbRasC1", 24, 48);
    rbRasC2 = NewRadio(tsColRasColor, "rbRasC2", 24, 68);
    laColorR = NewLabel(tsColRasColor, "laColorR", "Colour", 190, 70);
    btColorR = NewColorButton(tsColRasColor, "btColorR", 260, 66);
    // The icon of this section is held in a local because AddSection wants a pointer to fill and
    // no later code here needs it.
    QLabel *imRasterG = nullptr;
    AddSection(tsColRasColor, laRasterG, imRasterG, bRasterG, "laRasterG", "imRasterG", "bRasterG", 104);
    cbSetRasGamma = NewCheck(tsColRasColor, "cbSetRasGamma", 24, 128);
    laRasGamma = NewLabel(tsColRasColor, "laRasGamma", "Gamma:", 24, 154);
    tbRasGamma = new QSlider(Qt::Horizontal, tsColRasColor);
    tbRasGamma->setObjectName(QStringLiteral("tbRasGamma"));
    // The range has to be set before the value, because a slider clamps its value to the range it
    // has at that moment.
    tbRasGamma->setRange(GammaMinPosition, GammaMaxPosition);
    tbRasGamma->setTickPosition(QSlider::NoTicks);
    tbRasGamma->setGeometry(24, 172, 250, 25);
    tbRasGamma->setValue(GammaOnePosition);
    btRasG1 = new QPushButton(QStringLiteral("1"), tsColRasColor);
    btRasG1->setObjectName(QStringLiteral("btRasG1"));
    btRasG1->setGeometry(280, 172, 60, 23);

    tsColRasEdge = AddPage("tsColRasEdge", hcMLIPItemsRasEdge);
    AddSection(tsColRasEdge, laRasterE, imRasterE, bRasterE, "laRasterE", "imRasterE", "bRasterE", 4);
    laRasE = NewLabel(tsColRasEdge, "laRasE", "Edge", 24, 28);
    rbRasE0 = NewRadio(tsColRasEdge, "rbRasE0", 24, 46);
    rbRasE1 = NewRadio(tsColRasEdge, "rbRasE1", 24, 66);
    rbRasE2 = NewRadio(tsColRasEdge, "rbRasE2", 24, 86);
    rbRasE3 = NewRadio(tsColRasEdge, "rbRasE3", 24, 106);
    cbSetRasEC = NewCheck(tsColRasEdge, "cbSetRasEC", 24, 136, 160);
    laRasEC = NewLabel(tsColRasEdge, "laRasEC", "Colour", 190, 137);
    cbRasEC = NewColorButton(tsColRasEdge, "cbRasEC", 260, 133);
    cbSetRasES = NewCheck(tsColRasEdge, "cbSetRasES", 24, 166, 160);
    laRasES = NewLabel(tsColRasEdge, "laRasES", "Symbol", 190, 167);
    cbRasES = NewCombo(tsColRasEdge, "cbRasES", 40, QRect(190, 184, 140, 46));
    TBXItem9 = NewToolButton(tsColRasEdge, "TBXItem9", 334, 196);

    // toggled also fires when code changes a button, so BuildRasterPages passes through
    // ShowRasterControls while it loads. The handler reads the whole state anew, which makes
    // repeated calls harmless.
    for (QAbstractButton *b : std::initializer_list<QAbstractButton *>{rbRasC0, rbRasC1, rbRasC2, cbSetRasGamma})
        connect(b, &QAbstractButton::toggled, this, [this] { ShowRasterControls(); });
    // This is connected after the start value was set, so creating the page does not run the
    // handler. Later calls of setValue from code do run it, which is why BuildRasterPages raises
    // FGammaLoading.
    connect(tbRasGamma, &QSlider::valueChanged, this, [this] { tbRasGammaChange(); });
    // Moving the bar is enough here: valueChanged then brings both Gamma and the caption up to
    // date through tbRasGammaChange.
    connect(btRasG1, &QPushButton::clicked, this, [this] { tbRasGamma->setValue(GammaOnePosition); });
}

void TMLPrp_Vector::CreateGridPage()
{
    tsGrids = AddPage("tsGrids", hcMLIPItemsGrids);
    AddSection(tsGrids, laGrid, imGrid, bGrid, "laGrid", "imGrid", "bGrid", 4);
    rbGrid1 = NewRadio(tsGrids, "rbGrid1", 24, 28);
    rbGrid2 = NewRadio(tsGrids, "rbGrid2", 24, 48);
    rbGrid3 = NewRadio(tsGrids, "rbGrid3", 24, 68);
    AddSection(tsGrids, laGridC, imGridColor, bGridC, "laGridC", "imGridColor", "bGridC", 96);
    cbGUseColor = NewCheck(tsGrids, "cbGUseColor", 24, 122, 160);
    btGColor = NewColorButton(tsGrids, "btGColor", 260, 118);
    AddSection(tsGrids, laGridS, imGridSymbol, bGridS, "laGridS", "imGridSymbol", "bGridS", 150);
    cbGUseSymbol = NewCheck(tsGrids, "cbGUseSymbol", 24, 176, 160);
    cbGSymbol = NewCombo(tsGrids, "cbGSymbol", 40, QRect(190, 172, 140, 46));
    TBXItem6 = NewToolButton(tsGrids, "TBXItem6", 334, 184);
    AddSection(tsGrids, laGridV, imGridSize, bGridV, "laGridV", "imGridSize", "bGridV", 228);
    cbGUseSize = NewCheck(tsGrids, "cbGUseSize", 24, 254, 160);
    // The text 100 stays only when BuildGridPage finds neither project settings nor a common size
    // to put in its place.
    eGSize = new QLineEdit(QStringLiteral("100"), tsGrids);
    eGSize->setObjectName(QStringLiteral("eGSize"));
    eGSize->setGeometry(190, 251, 140, 21);
    // No radio button is checked yet, and ShowGridControls runs only on a toggle, so the state it
    // would give is set by hand. ValidateGridPage also relies on eGSize starting disabled: a page
    // that was never filled passes its check.
    for (QWidget *w : std::initializer_list<QWidget *>{cbGUseSymbol, cbGSymbol, cbGUseSize, eGSize})
        w->setEnabled(false);
    // Changing the choice fires toggled twice, for the button that goes off and for the one that
    // comes on. ShowGridControls looks at the buttons themselves, so the last call leaves the
    // right state.
    for (QRadioButton *r : {rbGrid1, rbGrid2, rbGrid3})
        connect(r, &QRadioButton::toggled, this, [this] { ShowGridControls(); });
}

void TMLPrp_Vector::CreateMapSheetPage()
{
    tsMapSheets = AddPage("tsMapSheets", hcMLIPItemsMapSheets);
    // Both looks have the same layout, so one lambda builds them; it takes the member pointers by
    // reference in order to fill them. Positions count from Y: with Y = 168 the colour box lies at
    // 194, the symbol box at 244 and the symbol list at 262. The list of the first look, with Y =
    // 4, ends at 4 + 94 + 46 = 144 and so stays clear of the second.
    const auto look = [this](int Y, QLabel *&Label, QLabel *&Icon, QFrame *&Bevel, const char *LabelName,
                             const char *IconName, const char *BevelName, QLabel *&ColorLabel,
                             const char *ColorLabelName, TColorDownButton *&Color, const char *ColorName,
                             QCheckBox *&SetColor, const char *SetColorName, QLabel *&SymbolLabel,
                             const char *SymbolLabelName, TOwnerDrawComboBox *&Symbols, const char *SymbolsName,
                             QToolButton *&Preview, const char *PreviewName, QCheckBox *&SetSymbol,
                             const char *SetSymbolName) {
        AddSection(tsMapSheets, Label, Icon, Bevel, LabelName, IconName, BevelName, Y);
        SetColor = NewCheck(tsMapSheets, SetColorName, 24, Y + 26, 160);
        ColorLabel = NewLabel(tsMapSheets, ColorLabelName, "Colour", 44, Y + 48);
        Color = NewColorButton(tsMapSheets, ColorName, 190, Y + 44);
        SetSymbol = NewCheck(tsMapSheets, SetSymbolName, 24, Y + 76, 160);
        SymbolLabel = NewLabel(tsMapSheets, SymbolLabelName, "Symbol", 44, Y + 98);
        Symbols = NewCombo(tsMapSheets, SymbolsName, 40, QRect(190, Y + 94, 140, 46));
        Preview = NewToolButton(tsMapSheets, PreviewName, 334, Y + 106);
    };
    look(4, laMS1, imMS1, bMS1, "laMS1", "imMS1", "bMS1", laMS1C, "laMS1C", btMS1C, "btMS1C", cbMS1SetC, "cbMS1SetC",
         laMS1S, "laMS1S", cbMS1S, "cbMS1S", TBXItem7, "TBXItem7", cbMS1SetS, "cbMS1SetS");
    look(168, laMS2, imMS2, bMS2, "laMS2", "imMS2", "bMS2", laMS2C, "laMS2C", btMS2C, "btMS2C", cbMS2SetC,
         "cbMS2SetC", laMS2S, "laMS2S", cbMS2S, "cbMS2S", TBXItem8, "TBXItem8", cbMS2SetS, "cbMS2SetS");
}

// ---------------------------------------------------------------------------------------------------------------
// Raster pages

void TMLPrp_Vector::BuildRasterPages()
{
    // Without an application or an open project there are no settings, and the controls keep the
    // values they were created with.
    TMRProjectSettings_ *settings = Application && Application->Project ? Application->Project->Settings() : nullptr;
    // The project colour is only a preset for binary rasters; a common colour found in the layers
    // replaces it below.
    if (settings && BinaryRaster)
        btColorR->SetColor(TColor(settings->RasterBinColor()));
    // For binary rasters ApplyRasterPages writes neither gamma nor the value -1 of rbRasC1, so
    // these controls are switched off.
    for (QWidget *w : std::initializer_list<QWidget *>{rbRasC1, laRasterG, cbSetRasGamma, laRasGamma, tbRasGamma,
                                                        btRasG1})
        w->setEnabled(!BinaryRaster);

    // The merged value selects the radio button: -1 checks rbRasC1, 255 goes into the colour
    // button and checks rbRasC2, and a result that is no 32-bit integer checks rbRasC0, with which
    // applying leaves the colour of each layer as it is.
    const OleVariant color = Merge("Mode1");
    if (IsInt32(color) && color.AsInteger() < 0) {
        rbRasC1->setChecked(true);
    } else if (IsInt32(color)) {
        btColorR->SetColor(TColor(color.AsInteger()));
        rbRasC2->setChecked(true);
    } else {
        rbRasC0->setChecked(true);
    }
    if (ColorRaster) {
        BuildTransparencyPage(Merge("Value1"));
        const OleVariant gamma = Merge("Mode2");
        // A gamma that is not a finite number counts as no common value: the bar goes to 1.0 and
        // the box stays off, so the layers keep what they have unless the user checks it.
        const bool common = gamma.IsNumeric() && std::isfinite(gamma.AsDouble());
        Gamma = common ? gamma.AsDouble() : 1.0;
        cbSetRasGamma->setChecked(common);
    } else {
        Gamma = 1.0;
        cbSetRasGamma->setChecked(false);
    }
    {
        // The bar stands for the loaded gamma until the user moves it: an untouched common gamma is kept exactly.
        FGammaLoading = true;
        tbRasGamma->setValue(GammaPosition(Gamma));
        // setValue sends no signal when the bar already stands at that position, so the handler is
        // called directly to get the caption right in that case too.
        tbRasGammaChange();
        // The flag must be down again before the user can move the bar, otherwise tbRasGammaChange
        // would go on ignoring the new positions.
        FGammaLoading = false;
    }

    // The edge controls travel as one bundle, and ApplyRasterPages passes the same bundle to
    // ApplyRasterEdges, so loading and writing work on the same set.
    LoadRasterEdges(RasterEdgeControls(), Merge("Value2"), Merge("Mode3"), Merge("Value3"));
    // A button that already had its state sends no toggled, so the enabled states are set once
    // more at the end.
    ShowRasterControls();
}

void TMLPrp_Vector::ShowRasterControls()
{
    laColorR->setEnabled(rbRasC2->isChecked());
    btColorR->setEnabled(rbRasC2->isChecked());
    // The box can still be checked from code while it is disabled, so the kind of raster is tested
    // as well.
    const bool gamma = !BinaryRaster && cbSetRasGamma->isChecked();
    laRasGamma->setEnabled(gamma);
    tbRasGamma->setEnabled(gamma);
    btRasG1->setEnabled(gamma);
}

void TMLPrp_Vector::tbRasGammaChange()
{
    // While loading, Gamma already holds the exact value from the layers. Taking it back from the
    // bar would round it to the nearest position, and applying would then change layers the user
    // did not touch.
    if (!FGammaLoading)
        Gamma = GammaOfPosition(tbRasGamma->value());
    // The caption follows the position of the bar and not Gamma, so right after loading it can
    // differ slightly from the value that will be written.
    laRasGamma->setText(QStringLiteral("Gamma (") + FloatToFixedText(GammaOfPosition(tbRasGamma->value()), 2) +
                        QStringLiteral("): "));
}

void TMLPrp_Vector::ApplyRasterPages(TMapLegendItem_ *Layer)
{
    const ComPtr<IViewEntry> entry = Layer->MainEntry;
    // A colour of 0 is written as 1: 0 would mean no colour to the drawing.
    const auto colour = [this] {
        const qint32 c = qint32(btColorR->Color());
        return c == 0 ? 1 : c;
    };
    if (BinaryRaster) {
        // With binary rasters both choices write the colour of the button, also the one that means
        // -1 for the others. rbRasC0 writes nothing.
        if (rbRasC1->isChecked() || rbRasC2->isChecked())
            PutInt(entry, "Mode1", colour());
    } else {
        // -1 is the counterpart of the test for a negative value in BuildRasterPages, so the
        // choice is found again when the dialog is next opened.
        if (rbRasC1->isChecked())
            PutInt(entry, "Mode1", -1);
        else if (rbRasC2->isChecked())
            PutInt(entry, "Mode1", colour());
        if (rbTransp2->isChecked())
            PutInt(entry, "Value1", tbTransp->value());
        // The member is written and not the position of the bar, which keeps an untouched common
        // gamma exact.
        if (cbSetRasGamma->isChecked())
            Put(entry, "Mode2", OleVariant(Gamma));
    }
    ApplyRasterEdges(RasterEdgeControls(), entry);
}

// ---------------------------------------------------------------------------------------------------------------
// Grid page

void TMLPrp_Vector::BuildGridPage()
{
    TMRProjectSettings_ *settings = Application && Application->Project ? Application->Project->Settings() : nullptr;
    // The project settings come first as presets. The merged values of the layers are read
    // afterwards and overwrite them where they are usable, so this order must stay.
    if (settings) {
        btGColor->SetColor(TColor(settings->GridsColor()));
        const int position = SymbolPosition(cbGSymbol, OleVariant(settings->GridsSymbol()));
        // If the project symbol is not in the list, the first entry is taken; an empty list gets
        // -1, and ApplyGridPage then writes no symbol.
        cbGSymbol->setCurrentIndex(position >= 0 ? position : (cbGSymbol->count() > 0 ? 0 : -1));
        eGSize->setText(FormatFloat(QStringLiteral("#,##0.000"), settings->GridsSize()));
    }
    const OleVariant color = Merge("Value1");
    // Without a common integer the box stays off and the button keeps the project colour, ready
    // for a user who checks the box.
    cbGUseColor->setChecked(IsInt32(color));
    if (IsInt32(color))
        btGColor->SetColor(TColor(color.AsInteger()));
    const OleVariant mode = Merge("Mode2"), value = Merge("Value2");
    // Both boxes are cleared first because only the branch that fits the mode may check its own.
    cbGUseSymbol->setChecked(false);
    cbGUseSize->setChecked(false);
    // Mode2 says how Value2 is to be read: with 0 it is a symbol, with 1 a size. A Mode2 of 1 with
    // a Value2 of 50.0 thus checks rbGrid3 and cbGUseSize and shows 50 in the field. Other modes,
    // or none in common, lead to rbGrid1, which keeps the mode and value of each layer.
    if (IsInt32(mode) && mode.AsInteger() == 0) {
        rbGrid2->setChecked(true);
        const int position = IsInt32(value) ? SymbolPosition(cbGSymbol, value) : -1;
        // A symbol missing from the list leaves the box off, so the preset shown in its place is
        // not written to the layers by mistake.
        if (position >= 0) {
            cbGSymbol->setCurrentIndex(position);
            cbGUseSymbol->setChecked(true);
        }
    } else if (IsInt32(mode) && mode.AsInteger() == 1) {
        rbGrid3->setChecked(true);
        // Only a real double is taken as a size. If the layers share the mode but not the size,
        // the radio button is set and the field keeps its preset.
        if (value.VType() == varDouble) {
            eGSize->setText(FormatFloat(QStringLiteral("#,##0.000"), value.AsDouble()));
            cbGUseSize->setChecked(true);
        }
    } else {
        rbGrid1->setChecked(true);
    }
    ShowGridControls();
}

void TMLPrp_Vector::ShowGridControls()
{
    // Only the enabled state follows the radio buttons; the check marks stay when the choice
    // changes. A box can therefore be checked and disabled at once, which is why ApplyGridPage
    // tests the radio button together with the box.
    cbGUseSymbol->setEnabled(rbGrid2->isChecked());
    cbGSymbol->setEnabled(rbGrid2->isChecked());
    cbGUseSize->setEnabled(rbGrid3->isChecked());
    eGSize->setEnabled(rbGrid3->isChecked());
}

bool TMLPrp_Vector::ValidateGridPage()
{
    // The field is enabled only under rbGrid3, so a bad text left behind under another choice does
    // not hold up the dialog. Under rbGrid3 it is checked even while cbGUseSize is off.
    if (!eGSize->isEnabled())
        return true;
    IDataConvertMR *converter = Application ? Application->DataConverter() : nullptr;
    double size = 0;
    // The number is only tried here and then dropped; ApplyGridPage converts the text again.
    // Without a converter the input counts as refused.
    if (converter && converter->TextToDouble(eGSize->text(), size) == DC_OK && std::isfinite(size))
        return true;
    Refuse(FormatMessage(Text(QStringLiteral("msBadNumberValue")), {eGSize->text()}), tsGrids, eGSize);
    // Selecting the whole text lets the next key typed replace the refused value.
    eGSize->selectAll();
    return false;
}

void TMLPrp_Vector::ApplyGridPage(TMapLegendItem_ *Layer)
{
    const ComPtr<IViewEntry> entry = Layer->MainEntry;
    // A symbol list without a current entry writes neither the symbol nor the mode that would read the size as one.
    if (rbGrid2->isChecked() && cbGUseSymbol->isChecked() && cbGSymbol->currentIndex() >= 0) {
        // Mode and value are written as a pair, because BuildGridPage reads Value2 according to
        // Mode2 and a new mode over an old value would be misread.
        PutInt(entry, "Mode2", 0);
        Put(entry, "Value2", SymbolComboValue(cbGSymbol));
    } else if (rbGrid3->isChecked() && cbGUseSize->isChecked()) {
        IDataConvertMR *converter = Application ? Application->DataConverter() : nullptr;
        double size = 0;
        // The same test as in ValidateGridPage guards the pair: a text that does not convert
        // leaves both the mode and the size of the layer unchanged.
        if (converter && converter->TextToDouble(eGSize->text(), size) == DC_OK && std::isfinite(size)) {
            PutInt(entry, "Mode2", 1);
            Put(entry, "Value2", OleVariant(size));
        }
    }
    // The colour does not depend on the grid display, so it is written under rbGrid1 too.
    if (cbGUseColor->isChecked())
        PutInt(entry, "Value1", qint32(btGColor->Color()));
}

// ---------------------------------------------------------------------------------------------------------------
// Map-sheet page

void TMLPrp_Vector::BuildMapSheetPage()
{
    TMRProjectSettings_ *settings = Application && Application->Project ? Application->Project->Settings() : nullptr;
    // A project symbol that is not in the list leaves the combo box as it was, with no fallback to
    // the first entry as on the grid page.
    const auto preset = [this](QComboBox *Combo, qint32 Symbol) {
        const int position = SymbolPosition(Combo, OleVariant(Symbol));
        if (position >= 0)
            Combo->setCurrentIndex(position);
    };
    if (settings) {
        btMS1C->SetColor(TColor(settings->MapSheetsColor()));
        preset(cbMS1S, settings->MapSheetsSymbol());
        btMS2C->SetColor(TColor(settings->MapSheetsColorEx()));
        preset(cbMS2S, settings->MapSheetsSymbolEx());
    }
    const auto look = [this](const OleVariant &Color, const OleVariant &Symbol, QCheckBox *SetColor,
                             TColorDownButton *Button, QCheckBox *SetSymbol, QComboBox *Symbols) {
        // Each box is checked only when its own value is a common integer, so colour and symbol
        // can be kept or overwritten independently.
        SetColor->setChecked(IsInt32(Color));
        if (IsInt32(Color))
            Button->SetColor(TColor(Color.AsInteger()));
        SetSymbol->setChecked(IsInt32(Symbol));
        if (IsInt32(Symbol)) {
            // The signals of the list are held back until the end of this block, so loading a
            // value is not taken for a choice by the user.
            const QSignalBlocker block(Symbols);
            // A common symbol that the list lacks gives no current entry while its box stays
            // checked. ApplyMapSheetPage tests the index for this case and keeps the stored
            // symbol.
            Symbols->setCurrentIndex(SymbolPosition(Symbols, Symbol));
        }
    };
    look(Merge("Value1"), Merge("Value2"), cbMS1SetC, btMS1C, cbMS1SetS, cbMS1S);
    // The second look belongs to the layers of Supplement 1 only.
    TMergedValue color2, symbol2;
    bool second = false;
    for (TMapLegendItem_ *layer : std::as_const(Layers)) {
        if (layer->Supplement != 1)
            continue;
        second = true;
        // The pairs hold pointers, so Add and Fail act on the two variables outside the loop and
        // not on copies.
        for (auto [merged, name] : {std::pair{&color2, "Value3"}, std::pair{&symbol2, "Value4"}}) {
            try {
                merged->Add(Get(layer->MainEntry, name));
            } catch (const std::exception &e) {
                qDebug("TMLPrp_Vector.BuildMapSheetPage - error: %s", qPrintable(ExceptionMessage(e)));
                // A failed read spoils only this one value; the other value and the remaining
                // layers are still read.
                merged->Fail();
            }
        }
    }
    if (second) {
        look(color2.Value(), symbol2.Value(), cbMS2SetC, btMS2C, cbMS2SetS, cbMS2S);
    } else {
        // With no layer for the second look its boxes must be off, and the controls are disabled
        // just below.
        cbMS2SetC->setChecked(false);
        cbMS2SetS->setChecked(false);
    }
    // ApplyMapSheetPage reads this state back through cbMS2SetC, so it decides about writing as
    // well as about the display.
    for (QWidget *w : std::initializer_list<QWidget *>{laMS2, cbMS2SetC, cbMS2SetS, laMS2C, laMS2S, btMS2C, cbMS2S})
        w->setEnabled(second);
}

void TMLPrp_Vector::ApplyMapSheetPage(TMapLegendItem_ *Layer)
{
    const ComPtr<IViewEntry> entry = Layer->MainEntry;
    // The supplement is tested for each layer again because the selection can be mixed. With
    // supplements 0, 1 and 1, the first look goes to all three layers and Value3 and Value4 only
    // to the last two.
    if (Layer->Supplement == 1 && cbMS2SetC->isEnabled()) {
        if (cbMS2SetC->isChecked())
            PutInt(entry, "Value3", qint32(btMS2C->Color()));
        if (cbMS2SetS->isChecked() && cbMS2S->currentIndex() >= 0)
            Put(entry, "Value4", SymbolComboValue(cbMS2S));
    }
    if (cbMS1SetC->isChecked())
        PutInt(entry, "Value1", qint32(btMS1C->Color()));
    // An index of -1 means there is no symbol to take from the list, so the value of the layer
    // stays.
    if (cbMS1SetS->isChecked() && cbMS1S->currentIndex() >= 0)
        Put(entry, "Value2", SymbolComboValue(cbMS1S));
}

// ---------------------------------------------------------------------------------------------------------------
// Captions

void TMLPrp_Vector::SetRasterCaptions()
{
    const auto set = [this](QWidget *W, const QString &Key) { SetCaption(W, Key); };
    // The three blocks are independent, since a page gets its texts only if its kind of layer is
    // present. Both kinds of raster share the colour and edge pages and so their texts.
    if (BinaryRaster || ColorRaster) {
        laRasterC->setText(FormText(QStringLiteral("caMLIPRasterColor"), 5));
        rbRasC0->setText(FormText(QStringLiteral("caMLIPPreviousSet"), 2));
        rbRasE0->setText(FormText(QStringLiteral("caMLIPPreviousSet"), 2));
        rbRasC1->setText(FormText(QStringLiteral("caMLIPDisplayColSymType6"), 2));
        rbRasC2->setText(FormText(QStringLiteral("caMLIPDisplayColSymType0"), 2));
        set(laColorR, QStringLiteral("caMLIPDisplayVectorColorSet"));
        set(laRasEC, QStringLiteral("caMLIPDisplayVectorColorSet"));
        set(btRasG1, QStringLiteral("RasBtSetOneCa"));
        set(laRasterG, QStringLiteral("caMLIPRasterGamma"));
        set(cbSetRasGamma, QStringLiteral("caMLISetValue"));
        set(laRasterE, QStringLiteral("caMLIPRasterEdgeCaption"));
        set(laRasE, QStringLiteral("caMLIPRasterEdgeOptions"));
        set(rbRasE1, QStringLiteral("caMLIPRasterEdgeOptions0"));
        set(rbRasE2, QStringLiteral("caMLIPRasterEdgeOptions1"));
        set(rbRasE3, QStringLiteral("caMLIPRasterEdgeOptions2"));
        set(laRasES, QStringLiteral("caMLIPDisplayVectorSymbolValue"));
        set(cbSetRasEC, QStringLiteral("caMLISetColor"));
        set(cbSetRasES, QStringLiteral("caMLISetSymbol"));
    }
    if (Grid) {
        set(cbGUseColor, QStringLiteral("caMLISetColor"));
        set(cbGUseSymbol, QStringLiteral("caMLISetSymbol"));
        set(laGrid, QStringLiteral("caMLIGrid"));
        set(rbGrid1, QStringLiteral("caMLIPPreviousSet"));
        rbGrid2->setText(FormText(QStringLiteral("caMLIGridBySymbol"), 2));
        rbGrid3->setText(FormText(QStringLiteral("caMLIGridByLine"), 2));
        set(laGridC, QStringLiteral("caMLIGridColor"));
        set(laGridS, QStringLiteral("caMLIGridSymbol"));
        set(laGridV, QStringLiteral("caMLIGridSize"));
        set(cbGUseSize, QStringLiteral("caMLISetSize"));
    }
    if (MapSheet) {
        // The two looks use the same texts for their boxes; only the headings and labels below
        // tell them apart.
        for (QCheckBox *c : {cbMS1SetC, cbMS2SetC})
            set(c, QStringLiteral("caMLISetColor"));
        for (QCheckBox *c : {cbMS1SetS, cbMS2SetS})
            set(c, QStringLiteral("caMLISetSymbol"));
        set(laMS1, QStringLiteral("caMLIMapSheetH"));
        set(laMS1C, QStringLiteral("caMLIMapSheetHColor"));
        set(laMS1S, QStringLiteral("caMLIMapSheetHSymbol"));
        set(laMS2, QStringLiteral("caMLIMapSheetS"));
        set(laMS2C, QStringLiteral("caMLIMapSheetSColor"));
        set(laMS2S, QStringLiteral("caMLIMapSheetSSymbol"));
    }
}
