// The raster pages of the layer properties dialog: the raster's colours (own colours, or a tint with a gamma and
// its swatches), the resampling filter and the transparent colour, the edge, the description with its style and
// halo, and the live preview that shows tint, gamma and transparency on a down-sampled copy of the raster.
#include "layerdialogs/fMLItemProperties70.h"

#include "app/uMirel32.h"
#include "foundation/uDrawText.h"
#include "foundation/uImageList.h"
#include "layerdialogs/uMLIPTools.h"
#include "layerdialogs/uMLIPWidgets.h"
#include "outsidedraw/uRasterTint.h"
#include "legend/uMapLegend.h"
#include "mapwindows/fAbortNM.h"
#include "mapwindows/uMapWindow.h"
#include "mapwindows/uPreviewFrame.h"
#include "outside/uDataConvertIntf.h"
#include "outside/uMRCoClasses.h"
#include "outside/uMRDataMgrIntf.h"
#include "outside/uMRRasterIntf.h"
#include "platform/uModalRunner.h"
#include "project/uMRProject.h"
#include "project/uMRProjectSettings.h"
#include "transfers/uSymbolLibs.h"
#include "transfers/uSymbolTransfers.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QScopeGuard>
#include <QToolButton>
#include <QTreeWidget>
#include <cmath>

using namespace mlip;

namespace {

constexpr qint32 CursorHourGlassOfRaster = -11;

// The alignments of descriptions: language key and Windows text-alignment flags, in the order of the lists.
struct TAlignment {
    const char *Key;
    // The code has two parts. Within mask 6, 0 is left, 2 is right and 6 is centre; within mask
    // 24, 0 is top, 8 is bottom and 24 is middle. Middle centre is therefore 24 + 6 = 30.
    qint32 Code;
};
// The alignment combo and the image list imAlign are both filled in this order, so one index
// serves for the text and the picture. Entries store the code and not the index.
constexpr TAlignment Alignments[9] = {
    {"caTextAlignBL", 8},  {"caTextAlignBC", 14}, {"caTextAlignBR", 10}, {"caTextAlignML", 24}, {"caTextAlignMC", 30},
    {"caTextAlignMR", 26}, {"caTextAlignTL", 0},  {"caTextAlignTC", 6},  {"caTextAlignTR", 2},
};

// The resampling filters, index = filter code.
constexpr const char *FilterKeys[8] = {"sfNone",   "sfBox",   "sfTriangle", "sfHermite",
                                       "sfBell",   "sfSpline", "sfLanczos3", "sfMitchell"};

// The luminances of the ten swatches.
constexpr double SwatchLuminances[10] = {20, 70, 120, 160, 190, 220, 250, 270, 300, 320};

// The picture of an alignment: a frame with a dot where the text is anchored.
QImage AlignmentPicture(qint32 Code)
{
    QImage picture(16, 16, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setPen(QColor(128, 128, 128));
    p.drawRect(1, 1, 13, 13);
    // Centre has to be tested before right, because 6 contains the bit 2; the same holds for 24
    // and 8 in the next line. Code 14 is 8 + 6, so the dot goes to x 7, y 12, the middle of the
    // lower edge.
    const int x = (Code & 6) == 6 ? 7 : (Code & 2) ? 12 : 2;
    const int y = (Code & 24) == 24 ? 7 : (Code & 8) ? 12 : 2;
    p.fillRect(x, y, 2, 2, Qt::black);
    return picture;
}

void SetSwatchColor(QFrame *Swatch, const QColor &Color)
{
    // The Window role is what shows, because the swatches are created with autoFillBackground. The
    // colour is also kept as a property, where it can be read without going through the palette.
    QPalette p = Swatch->palette();
    p.setColor(QPalette::Window, Color);
    Swatch->setPalette(p);
    Swatch->setProperty("Color", Color);
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// The pages

void TMLItemProperties70F::CreateRasterPages()
{
    // Builds the controls of the raster pages and connects them. The entry's values come later, in
    // BuildRasterPages, so handlers that react to changes made by code have to cope with that
    // load; each such case is noted where it is connected or handled.
    const auto section = [this](QWidget *Page, QLabel *&Label, QLabel *&Icon, QFrame *&Bevel, const char *LabelName,
                                const char *IconName, const char *BevelName, const char *Caption, int Y) {
        NewSection(Page, Label, Icon, Bevel, LabelName, IconName, BevelName, Caption, Y);
        SectionHeaders << qMakePair(Label, Bevel);
    };

    // Colours, gamma, filter and transparent colour.
    tsRaster = AddPage("tsRaster", hcMLIRaster);
    tsRaster->resize(385, 341);
    section(tsRaster, laRasterC, imRaster, bRasterC, "laRasterC", "imRaster", "bRasterC", "Raster colour", 4);
    rbRasC1 = NewRadio(tsRaster, "rbRasC1", 24, 26);
    rbRasC2 = NewRadio(tsRaster, "rbRasC2", 24, 46);
    laColorR = NewLabel(tsRaster, "laColorR", "Colour", 200, 48);
    btColorR = NewColorButton(tsRaster, "btColorR", 290, 44);
    // NewSection hands the icon back through a reference. BuildRasterPages sets no picture for
    // this section, so a local variable is enough.
    QLabel *imRasterG = nullptr;
    section(tsRaster, laRasterG, imRasterG, bRasterG, "laRasterG", "imRasterG", "bRasterG", "Gamma", 74);
    laRasGamma = NewLabel(tsRaster, "laRasGamma", "Gamma:", 24, 96);
    tbRasGamma = new QSlider(Qt::Horizontal, tsRaster);
    tbRasGamma->setObjectName(QStringLiteral("tbRasGamma"));
    tbRasGamma->setRange(GammaMinPosition, GammaMaxPosition);
    tbRasGamma->setValue(GammaMinPosition);
    tbRasGamma->setTickPosition(QSlider::NoTicks);
    tbRasGamma->setGeometry(120, 92, 170, 24);
    btRasG1 = new QPushButton(QStringLiteral("1.0"), tsRaster);
    btRasG1->setObjectName(QStringLiteral("btRasG1"));
    btRasG1->setGeometry(296, 92, 75, 23);
    // The swatches stand 34 pixels apart and are 30 wide, so the last one ends at 24 + 9 * 34 + 30
    // = 360, inside the page width of 385.
    for (int i = 0; i < 10; ++i) {
        auto *swatch = new QFrame(tsRaster);
        swatch->setObjectName(QStringLiteral("c%1Panel").arg(i + 1));
        swatch->setFrameShape(QFrame::Panel);
        swatch->setFrameShadow(QFrame::Sunken);
        swatch->setAutoFillBackground(true);
        swatch->setGeometry(24 + i * 34, 124, 30, 20);
        GammaSwatches[size_t(i)] = swatch;
    }
    QLabel *imRasterF = nullptr;
    NewSection(tsRaster, laRasterF, imRasterF, bRasterF, "laRasterF", "imRasterF", "bRasterF", "Filter", 154);
    cbRasFilter = new QComboBox(tsRaster);
    cbRasFilter->setObjectName(QStringLiteral("cbRasFilter"));
    cbRasFilter->setGeometry(24, 176, 200, 22);
    // The keys serve as first texts so that the list has its eight items from the start.
    // SetRasterCaptions changes just the texts, and the index stays the filter code.
    for (const char *key : FilterKeys)
        cbRasFilter->addItem(QLatin1String(key));
    QLabel *imRasterT = nullptr;
    NewSection(tsRaster, laRasterT, imRasterT, bRasterT, "laRasterT", "imRasterT", "bRasterT", "Transparency", 208);
    cbRasTr = NewCheck(tsRaster, "cbRasTr", 24, 230);
    SectionHeaders << qMakePair(laRasterF, bRasterF) << qMakePair(laRasterT, bRasterT);

    // The edge.
    tsRasterE = AddPage("tsRasterE", hcMLIRasterEdge);
    tsRasterE->resize(385, 341);
    section(tsRasterE, laRasterE, imRasterE, bRasterE, "laRasterE", "imRasterE", "bRasterE", "Edge", 4);
    laRasE = NewLabel(tsRasterE, "laRasE", "Options", 24, 28);
    rbRasE1 = NewRadio(tsRasterE, "rbRasE1", 24, 46);
    rbRasE2 = NewRadio(tsRasterE, "rbRasE2", 24, 66);
    rbRasE3 = NewRadio(tsRasterE, "rbRasE3", 24, 86);
    for (QRadioButton *r : {rbRasE1, rbRasE2, rbRasE3})
        r->setGeometry(r->x(), r->y(), 340, 17);
    // An entry with an edge option other than 0, 1 or 2 does not change the buttons on loading, so
    // this one is the choice that remains on a new page.
    rbRasE1->setChecked(true);
    laRasEC = NewLabel(tsRasterE, "laRasEC", "Colour", 24, 118);
    cbRasEC = NewColorButton(tsRasterE, "cbRasEC", 144, 114);
    laRasES = NewLabel(tsRasterE, "laRasES", "Symbol", 24, 148);
    cbRasES = NewCombo(tsRasterE, "cbRasES", 40, QRect(144, 144, 183, 46));
    TBXItem10 = NewToolButton(tsRasterE, "TBXItem10", 330, 156);

    // The description.
    tsRasterD = AddPage("tsRasterD", hcMLIRasterDescription);
    tsRasterD->resize(385, 341);
    section(tsRasterD, laRasterD, imRasterD, bRasterD, "laRasterD", "imRasterD", "bRasterD", "Description", 4);
    cbRasterDV = NewCheck(tsRasterD, "cbRasterDV", 24, 28);
    laRasterDT = NewLabel(tsRasterD, "laRasterDT", "Text", 24, 54);
    eRasterD = new QLineEdit(tsRasterD);
    eRasterD->setObjectName(QStringLiteral("eRasterD"));
    eRasterD->setGeometry(24, 70, 345, 21);
    imRasterDC = new QLabel(tsRasterD);
    imRasterDC->setObjectName(QStringLiteral("imRasterDC"));
    imRasterDC->setGeometry(4, 104, 16, 16);
    laRasterDC = NewLabel(tsRasterD, "laRasterDC", "Colour", 24, 105);
    laRasterDCB = NewLabel(tsRasterD, "laRasterDCB", "Colour", 24, 130);
    btRasterDC = NewColorButton(tsRasterD, "btRasterDC", 144, 126);
    cbRasterDC = NewCheck(tsRasterD, "cbRasterDC", 24, 158);

    tsRasterDS = AddPage("tsRasterDS", hcMLIRasterDescription);
    tsRasterDS->resize(385, 341);
    QFrame *bRasterDS = nullptr;
    NewSection(tsRasterDS, laRasterDS, imRasterDS, bRasterDS, "laRasterDS", "imRasterDS", "bRasterDS", "Style", 4);
    laRasterDTr = NewLabel(tsRasterDS, "laRasterDTr", "Style transfer", 24, 28);
    cbRasterDTr = NewCombo(tsRasterDS, "cbRasterDTr", 16, QRect(24, 44, 250, 22));
    laRasterDVal = NewLabel(tsRasterDS, "laRasterDVal", "Style", 24, 74);
    cbRasterDVal = NewCombo(tsRasterDS, "cbRasterDVal", 70, QRect(24, 90, 230, 76));
    cbRasterDVal->setMaxVisibleItems(3);
    laRasterDN = NewLabel(tsRasterDS, "laRasterDN", "Number", 268, 74);
    seRasterDN = new QSpinBox(tsRasterDS);
    seRasterDN->setObjectName(QStringLiteral("seRasterDN"));
    seRasterDN->setRange(0, 0);
    seRasterDN->setGeometry(268, 90, 101, 21);
    laRasterDA = NewLabel(tsRasterDS, "laRasterDA", "Alignment", 24, 178);
    cbRasterA = NewCombo(tsRasterDS, "cbRasterA", 16, QRect(24, 194, 230, 22));
    cbRasterDT = NewCheck(tsRasterDS, "cbRasterDT", 24, 226);

    // The halo of the description.
    tsDescrOther = AddPage("tsDescrOther", hcMLIDescription);
    tsDescrOther->resize(385, 341);
    section(tsDescrOther, laTextOther, imTextOther, bTextOther, "laTextOther", "imTextOther", "bTextOther", "Halo",
            4);
    cbVisibleHalo = NewCheck(tsDescrOther, "cbVisibleHalo", 24, 28);
    laColHalo = NewLabel(tsDescrOther, "laColHalo", "Colour", 24, 58);
    btColHalo = NewColorButton(tsDescrOther, "btColHalo", 144, 54);
    // This grey, like the size 1 below, is what the page offers when the layer has no visible
    // halo, since BuildRasterPages loads both values only for a halo that is shown.
    btColHalo->SetColor(0xC0C0C0);
    laSizeHalo = NewLabel(tsDescrOther, "laSizeHalo", "Size", 24, 88);
    eSizeHalo = new QLineEdit(QStringLiteral("1"), tsDescrOther);
    eSizeHalo->setObjectName(QStringLiteral("eSizeHalo"));
    eSizeHalo->setGeometry(144, 84, 75, 21);

    // The preview.
    tsRasterP = AddPage("tsRasterP", hcMLIRasterPreview);
    tsRasterP->resize(385, 341);
    section(tsRasterP, laRasterP, imRasterP, bRasterP, "laRasterP", "imRasterP", "bRasterP", "Preview", 4);
    PreviewFrame1 = new TPreviewFrame(tsRasterP);
    PreviewFrame1->setObjectName(QStringLiteral("PreviewFrame1"));
    PreviewFrame1->setGeometry(8, 26, 369, 307);

    imAlign = std::make_unique<TImageList>(16, 16);
    for (const TAlignment &a : Alignments)
        imAlign->Add(AlignmentPicture(a.Code));
    for (TOwnerDrawComboBox *combo : {cbRasterA}) {
        // combo is captured by value because the loop variable is gone by the time an item is
        // painted.
        combo->OnDrawItem = [this, combo](QPainter &Canvas, int Index, const QRect &Rect, bool Selected) {
            cbDesrAlignDrawItem(combo, Canvas, Index, Rect, Selected);
        };
    }
    cbRasterDTr->OnDrawItem = [this](QPainter &Canvas, int Index, const QRect &Rect, bool Selected) {
        const QPalette palette = QApplication::palette();
        Canvas.fillRect(Rect, palette.color(Selected ? QPalette::Highlight : QPalette::Base));
        Canvas.setPen(palette.color(Selected ? QPalette::HighlightedText : QPalette::Text));
        // Index is negative when the combo has no choice; then just the background is painted.
        if (Index >= 0)
            Canvas.drawText(Rect.adjusted(2, 0, 0, 0), Qt::AlignVCenter | Qt::TextSingleLine,
                            cbRasterDTr->itemText(Index));
    };
    cbRasterDVal->OnDrawItem = [this](QPainter &Canvas, int Index, const QRect &Rect, bool Selected) {
        cbSymValDrawItem(cbRasterDVal, Canvas, Index, Rect, Selected);
    };

    connect(rbRasC1, &QRadioButton::clicked, this, [this] { rbRasC1Click(); });
    connect(rbRasC2, &QRadioButton::clicked, this, [this] { rbRasC1Click(); });
    btColorR->OnClick = [this](QObject *) { btColorRClick(); };
    // valueChanged is also sent when code moves the slider. tbRasGammaChange therefore checks
    // RasterLoading before it counts the move as a change by the user.
    connect(tbRasGamma, &QSlider::valueChanged, this, [this] { tbRasGammaChange(); });
    connect(btRasG1, &QPushButton::clicked, this, [this] { btRasG1Click(); });
    // This signal comes for changes made by code as well. Code that selects several things at once
    // blocks it and calls the fill methods itself, in the order it needs.
    connect(cbRasterDTr, &QComboBox::currentIndexChanged, this, [this] { FillRasterDescrStyles(); });
    connect(cbRasterDVal, &QComboBox::currentIndexChanged, this, [this] { ShowRasterDescrStyleNumber(); });
    // The number and the style combo drive each other. seRasterDNChange breaks the circle by
    // blocking the combo's signals.
    connect(seRasterDN, &QSpinBox::valueChanged, this, [this] { seRasterDNChange(); });
    btRasterDC->OnClick = [this](QObject *) { btRasterDCClick(); };
    OnRasterPreviewOutdated = [this] { MarkPreviewOutdated(); };
}

void TMLItemProperties70F::SetRasterCaptions()
{
    TMirel32_ *app = App();
    const ComPtr<IMRLanguageManager> lm = app ? app->LanguageManager() : ComPtr<IMRLanguageManager>();
    const auto formText = [&](const char *Key, qint32 Form) {
        // Without a language manager the key itself is shown, so the controls still have a text.
        return lm ? lm->getFormText(QLatin1String(Key), Form) : QLatin1String(Key);
    };
    const auto set = [this](QWidget *W, const char *Key) { SetCaption(W, QLatin1String(Key)); };
    laRasterC->setText(formText("caMLIPRasterColor", 5));
    rbRasC1->setText(formText("caMLIPDisplayColSymType6", 2));
    rbRasC2->setText(formText("caMLIPDisplayColSymType0", 2));
    for (QRadioButton *r : {rbRasC1, rbRasC2})
        r->setGeometry(r->x(), r->y(), 170, 17);
    set(laColorR, "caMLIPDisplayVectorColor");
    set(laRasterG, "caMLIPRasterGamma");
    set(btRasG1, "RasBtSetOneCa");
    set(laRasterF, "caMLIPRasterFilter");
    set(laRasterT, "caMLIPRasterColorTransparency");
    set(cbRasTr, "caMLIPRasterColorTransparencyOnOff");
    {
        // Replacing the texts in place keeps the eight items and their filter codes. The choice is
        // put back at the end, so a change of captions does not change the filter.
        const QSignalBlocker block(cbRasFilter);
        const int chosen = cbRasFilter->currentIndex();
        for (int i = 0; i < cbRasFilter->count(); ++i)
            cbRasFilter->setItemText(i, Text(QLatin1String(FilterKeys[i])));
        cbRasFilter->setCurrentIndex(chosen);
    }
    set(laRasterE, "caMLIPRasterEdgeCaption");
    set(laRasE, "caMLIPRasterEdgeOptions");
    set(rbRasE1, "caMLIPRasterEdgeOptions0");
    set(rbRasE2, "caMLIPRasterEdgeOptions1");
    set(rbRasE3, "caMLIPRasterEdgeOptions2");
    set(laRasEC, "caMLIPDisplayVectorColor");
    set(laRasES, "caMLIPDisplayVectorSymbol");
    set(laRasterD, "caMLIDescription");
    set(cbRasterDV, "caMLIShowDescr");
    set(laRasterDT, "caMLIRastDescrText");
    set(laRasterDC, "caMLIDescriptionColor");
    set(laRasterDCB, "txColor");
    set(cbRasterDC, "caMLIPUseColorFromStyleLib");
    set(laRasterDS, "caMLIDescriptionStyle");
    set(laRasterDTr, "caMLIStyleTransfer");
    set(laRasterDVal, "caMLIStyleValue");
    set(laRasterDN, "caMLIStyleNumber");
    set(laRasterDA, "caMLITextAlign");
    set(cbRasterDT, "caMLIPTransparentSymbol");
    set(laTextOther, "caMLIHaloEffect");
    set(cbVisibleHalo, "caMLIHaloEffectVisible");
    set(laColHalo, "caMLIHaloEffectColor");
    set(laSizeHalo, "caMLIHaloEffectSize");
    set(laRasterP, "caMLIPRasterPreview");
    // The alignment list gets its items here, so the captions must be set before BuildRasterPages
    // looks for the stored alignment code in it.
    FillAlignmentItems(cbRasterA);
}

void TMLItemProperties70F::FillAlignmentItems(QComboBox *Combo)
{
    const QSignalBlocker block(Combo);
    // The choice has to be saved before clear, which drops it. On the first fill there is none,
    // the index is -1, and the list ends on its first item.
    const int chosen = Combo->currentIndex();
    Combo->clear();
    for (const TAlignment &a : Alignments)
        Combo->addItem(Text(QLatin1String(a.Key)), a.Code);
    Combo->setCurrentIndex(chosen >= 0 && chosen < Combo->count() ? chosen : 0);
}

int TMLItemProperties70F::AlignmentPosition(const QComboBox *Combo, qint32 Code)
{
    // An unknown code falls back to index 0, the entry for bottom left. This covers the -1 that
    // BuildRasterPages passes when the entry holds no alignment.
    const int at = Combo->findData(Code);
    return at >= 0 ? at : 0;
}

void TMLItemProperties70F::cbDesrAlignDrawItem(QComboBox *Combo, QPainter &Canvas, int Index, const QRect &Rect,
                                               bool Selected)
{
    const QPalette palette = QApplication::palette();
    Canvas.fillRect(Rect, palette.color(Selected ? QPalette::Highlight : QPalette::Base));
    if (Index < 0)
        return;
    // The text starts after the picture: 2 pixels of margin, 16 for the picture and 4 more put it
    // 22 pixels from the left edge.
    Canvas.drawImage(Rect.left() + 2, Rect.top() + 1, imAlign->Image(Index));
    Canvas.setPen(palette.color(Selected ? QPalette::HighlightedText : QPalette::Text));
    const QRect text(QPoint(Rect.left() + 2 + imAlign->Width() + 4, Rect.top()), Rect.bottomRight());
    DrawTextTruncated(Canvas, text, Combo->itemText(Index), QStringLiteral("..."));
}

// ---------------------------------------------------------------------------------------------------------------
// Building

bool TMLItemProperties70F::BinaryRaster() const
{
    // RasterKind is -1 while the kind is unknown. In that case the legend item decides: a
    // Supplement of 0 counts as binary. Without a legend item the raster is treated as a colour
    // raster.
    if (RasterKind >= 0)
        return RasterKind == pkBinary;
    return MLItem && MLItem->Supplement == 0;
}

QString TMLItemProperties70F::RasterFileName() const
{
    // Tries three places in turn: a DataEntry that is itself a string, the path of a raster entry
    // object, and the TableName. The result is empty if none of them gives a text.
    const ComPtr<IViewEntry> entry = Entry();
    const OleVariant data = Get(entry, "DataEntry");
    if (data.IsString())
        return data.AsString();
    if (data.IsInterface() && data.AsUnknown())
        if (const auto raster = data.AsUnknown().query<ITRasterEntry>())
            return raster->itemPath();
    const OleVariant table = Get(entry, "TableName");
    return table.IsString() ? table.AsString() : QString();
}

void TMLItemProperties70F::FillRasterDescrTransfers()
{
    TMirel32_ *app = App();
    TSymbolTransfersList *list = app ? app->StyleTransfers.get() : nullptr;
    // Signals are blocked, so the styles are not refilled for each change of the list.
    // BuildRasterPages calls FillRasterDescrStyles once the right transfer is selected.
    const QSignalBlocker block(cbRasterDTr);
    // The items hold bare pointers into the application's list and do not own them, so the combo
    // must be refilled when that list changes. They also keep the list's order, which lets
    // BuildRasterPages use a list index as a combo index.
    cbRasterDTr->clear();
    for (int i = 0; list && i < list->Count(); ++i)
        cbRasterDTr->addItem(list->GetItem(i)->Name, QVariant::fromValue<void *>(list->GetItem(i)));
    cbRasterDTr->setCurrentIndex(cbRasterDTr->count() > 0 ? 0 : -1);
}

void TMLItemProperties70F::BuildRasterPages()
{
    TMirel32_ *app = App();
    const ComPtr<IViewEntry> entry = Entry();
    cbLocatable->setEnabled(false);
    // While this is set, slider moves do not count as changes by the user. The scope guard resets
    // it on each way out, an exception included; otherwise later moves of the slider would not be
    // written back.
    RasterLoading = true;
    const auto loaded = qScopeGuard([this] { RasterLoading = false; });

    // The raster object: the data object itself when it reads rows, else the raster server on the layer's file.
    RasterReader = nullptr;
    RasterObject = nullptr;
    RasterKind = -1;
    // A raster that cannot be opened must not keep the dialog from showing. After an error there
    // is no RasterObject, the preview stays blank, and BinaryRaster falls back to the legend item
    // if the kind was not found.
    try {
        const OleVariant data = Get(entry, "DataObject");
        const ComPtr<IUnknown> object = data.IsInterface() ? data.AsUnknown() : ComPtr<IUnknown>();
        if (object) {
            RasterObject = object.query<IMRRaster>();
            if (const auto raster = object.query<IRaster>())
                RasterKind = raster->rasterType();
            if (!RasterObject)
                RasterObject = CoMRRaster::Create();
            // Opened for information only, just to learn the kind, and closed again at once. The
            // object itself is kept, because GetRasterReader asks it for a row reader when the
            // preview is first shown.
            if (RasterKind < 0 && RasterObject) {
                const QString file = RasterFileName();
                if (SUCCEEDED(RasterObject->open(file, 1, RASTEROPEN_INFO)))
                    RasterKind = RasterObject->rasterType();
                RasterObject->close();
            }
        }
    } catch (const std::exception &e) {
        qDebug("BuildRasterPages - error: %s", qPrintable(ExceptionMessage(e)));
        RasterObject = nullptr;
    }
    // Must follow the block above, since the answer depends on the RasterKind found there.
    const bool binary = BinaryRaster();
    TMRProjectSettings_ *settings = app && app->Project ? app->Project->Settings() : nullptr;
    // Stands until a tint in the entry replaces it further down. A binary raster without a stored
    // tint thus shows the project's colour.
    if (settings)
        btColorR->SetColor(TColor(settings->RasterBinColor()));

    // Colours.
    TMirel32_ *application = app;
    const ComPtr<IMRLanguageManager> lm = application ? application->LanguageManager() : ComPtr<IMRLanguageManager>();
    const QString image = binary ? QStringLiteral("_raster_bin") : QStringLiteral("_raster_color");
    QTreeWidgetItem *root = AddNode(nullptr, QString(), image, tsRaster);
    root->setText(0, lm ? lm->getFormText(QStringLiteral("txRaster"), 5) : QStringLiteral("txRaster"));
    SetPageIcon(imRaster, image);
    {
        const QSignalBlocker block(cbRasFilter);
        if (!binary) {
            cbRasFilter->setEnabled(true);
            const OleVariant filter = Get(entry, "RasterFilter");
            // A missing or unknown filter code becomes 0, the first filter in the list.
            const qint32 code = IsInt32(filter) ? filter.AsInteger() : 0;
            cbRasFilter->setCurrentIndex(code >= 0 && code < cbRasFilter->count() ? code : 0);
            const OleVariant transparent = Get(entry, "TransparentColor");
            const OleVariant on = Get(entry, "KDGNumber");
            // The box is usable only if the entry holds a transparent colour to switch. KDGNumber
            // is the on/off flag here, and ApplyRasterPages writes it back under the same
            // condition.
            cbRasTr->setEnabled(IsInt32(transparent));
            cbRasTr->setChecked(IsInt32(on) && on.AsInteger() != 0);
        } else {
            cbRasFilter->setEnabled(false);
            cbRasTr->setEnabled(false);
            cbRasFilter->setCurrentIndex(0);
        }
    }

    // The edge.
    AddNode(nullptr, QStringLiteral("caMLIPRasterEdgeCaption"), QStringLiteral("_line"), tsRasterE);
    SetPageIcon(imRasterE, QStringLiteral("_line"));
    // Raster entries put the general entry fields to other uses than vector entries do: here
    // Value2 is the edge option, Mode3 the edge colour and Value3 its symbol, and further down
    // SelectionMode even holds the description text. ApplyRasterPages must write the same fields.
    switch (GetInt(entry, "Value2", -1)) {
    case 0: rbRasE1->setChecked(true); break;
    case 1: rbRasE2->setChecked(true); break;
    case 2: rbRasE3->setChecked(true); break;
    default: break;
    }
    cbRasEC->SetColor(TColor(GetInt(entry, "Mode3")));
    SelectSymbolComboValue(cbRasES, Get(entry, "Value3"));

    // The depth comes from the ScreenDepth hook if one is set, otherwise from the primary screen,
    // and counts as 32 if there is no screen. The preview page is added only for more than 8 bits.
    DeepDisplay = (ScreenDepth ? ScreenDepth()
                               : (QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->depth() : 32))
                  > 8;

    // Transparency (colour rasters) or no gamma (binary rasters).
    if (!binary) {
        AddNode(nullptr, QStringLiteral("caMLITransparency"), QStringLiteral("_transparency"), tsTransparency);
        SetPageIcon(imTransparency, QStringLiteral("_transparency"));
        LoadTransparency(entry, "Value1");
    } else {
        // The disabled slider also stops DrawGammaSwatches, which returns at once in that state.
        for (QWidget *w : std::initializer_list<QWidget *>{laRasterG, laRasGamma, tbRasGamma, btRasG1})
            w->setEnabled(false);
    }

    // The description, its style and halo.
    SetPageIcon(imRasterD, QStringLiteral("_text"));
    SetPageIcon(imRasterDS, QStringLiteral("_text"));
    SetPageIcon(imRasterDC, QStringLiteral("_color"));
    QTreeWidgetItem *description = AddNode(nullptr, QString(), QStringLiteral("_text"), tsRasterD);
    description->setText(0, lm ? lm->getFormText(QStringLiteral("caMLIDescription"), 5)
                               : QStringLiteral("caMLIDescription"));
    const OleVariant shown = Get(entry, "Value5");
    // Exactly 1 means shown; another number or a value of another type leaves the box unticked.
    cbRasterDV->setChecked(IsInt32(shown) && shown.AsInteger() == 1);
    btRasterDC->SetColor(TColor(GetInt(entry, "Value6")));
    cbRasterDC->setChecked(GetBool(entry, "Mode5"));
    {
        const OleVariant text = Get(entry, "SelectionMode");
        // The text is taken only from a variant that can hold one; an empty, null or object value
        // gives an empty field.
        eRasterD->setText(text.IsEmpty() || text.IsNull() || text.IsInterface() ? QString() : text.AsString());
    }
    AddNode(description, QStringLiteral("caMLIPDisplayTextStyle"), QStringLiteral("_text"), tsRasterDS);
    {
        const OleVariant transfer = Get(entry, "Transfer2");
        // A transfer that the application does not know falls back to the first in the list, or to
        // no choice if the list is empty.
        const int at = app && transfer.IsInterface() ? app->StyleTransfers->IndexOfTransfer(transfer.AsUnknown()) : -1;
        const QSignalBlocker block(cbRasterDTr);
        cbRasterDTr->setCurrentIndex(at >= 0 ? at : (cbRasterDTr->count() > 0 ? 0 : -1));
    }
    // The styles belong to the chosen transfer, so they must be filled before the stored style is
    // selected from them below. The call is needed because the combo's signal was blocked above.
    FillRasterDescrStyles();
    {
        const QSignalBlocker block(cbRasterA);
        cbRasterA->setCurrentIndex(AlignmentPosition(cbRasterA, GetInt(entry, "SelectionEntry", -1)));
    }
    SelectSymbolComboValue(cbRasterDVal, Get(entry, "Mode6"));
    // Brings the number field in line with the style just selected.
    ShowRasterDescrStyleNumber();
    cbRasterDT->setChecked(GetBool(entry, "Transparency"));

    AddNode(description, QStringLiteral("caMLIHaloEffect"), QStringLiteral("_text"), tsDescrOther);
    SetPageIcon(imTextOther, QStringLiteral("_text"));
    cbVisibleHalo->setChecked(false);
    {
        const OleVariant haloShown = Get(entry, "HaloShown");
        const OleVariant haloColor = Get(entry, "HaloColor");
        // Colour and size are loaded only if the halo is on. Otherwise the box stays unticked and
        // the fields keep what they already show.
        if (IsInt32(haloShown) && IsInt32(haloColor) && haloShown.AsInteger() == 1) {
            cbVisibleHalo->setChecked(true);
            btColHalo->SetColor(TColor(haloColor.AsInteger()));
            const OleVariant size = Get(entry, "DescriptionEntry1");
            double value = 0;
            // The value is assigned inside the test, after the type was checked, so AsDouble is
            // not called on something that is not a number.
            if (size.IsNumeric() && std::isfinite(value = size.AsDouble())) {
                IDataConvertMR *converter = app ? app->DataConverter() : nullptr;
                QString text;
                if (converter && converter->NumberToText(value, 2, text) == DC_OK)
                    eSizeHalo->setText(text);
                else
                    eSizeHalo->setText(FloatToFixedText(value, 2));
            }
        }
    }

    // The preview.
    if (DeepDisplay && !binary) {
        AddNode(nullptr, QStringLiteral("caMLIPRasterPreview"), QStringLiteral("_preview"), tsRasterP);
        SetPageIcon(imRasterP, QStringLiteral("_preview"));
    }

    // The gamma and the colour mode.
    const OleVariant gamma = Get(entry, "Mode2");
    // The exact value is kept in Gamma, because the slider can only stand on whole positions.
    // Without a usable number the gamma is 1, which changes nothing.
    Gamma = gamma.IsNumeric() && std::isfinite(gamma.AsDouble()) ? gamma.AsDouble() : 1.0;
    const OleVariant color = Get(entry, "Mode1");
    // Mode1 holds the tint, and a negative value stands for the raster's own colours;
    // ApplyRasterPages writes -1 for them.
    if (IsInt32(color) && color.AsInteger() > -1) {
        rbRasC2->setChecked(true);
        btColorR->SetColor(TColor(color.AsInteger()));
        DrawGammaSwatches();
    } else {
        rbRasC1->setChecked(true);
    }
    // A binary raster has no colours of its own to show, so the tint is forced, even if the entry
    // says otherwise.
    if (binary) {
        rbRasC1->setEnabled(false);
        rbRasC2->setChecked(true);
    } else {
        rbRasC1->setEnabled(true);
    }
    DrawGammaSwatches();
    ShowRasterColorMode();
    // Has to come after ShowRasterColorMode, which puts the slider back to gamma 1 and would
    // otherwise wipe out the stored gamma.
    SetGammaPosition(Gamma);
    // Loading is finished, so both flags start afresh: nothing has been changed by the user, and
    // the preview must be read when its page is first shown.
    GammaTouched = false;
    PreviewUpToDate = false;
}

// ---------------------------------------------------------------------------------------------------------------
// Control states

void TMLItemProperties70F::ShowRasterColorMode()
{
    // Changing between own colours and tint starts again from gamma 1. If the slider really moves,
    // tbRasGammaChange runs and updates the label; if it already stands there, no signal is sent.
    tbRasGamma->setValue(GammaOnePosition);
    if (rbRasC1->isChecked()) {
        PreviewUpToDate = false;
        // Without a tint the swatches have nothing to show, so they take the colour of a button
        // and blend into the page.
        for (QFrame *swatch : GammaSwatches)
            SetSwatchColor(swatch, QApplication::palette().color(QPalette::Button));
        laColorR->setEnabled(false);
        btColorR->setEnabled(false);
    } else {
        DrawGammaSwatches();
        laColorR->setEnabled(true);
        btColorR->setEnabled(true);
    }
}

void TMLItemProperties70F::btColorRClick()
{
    TMirel32_ *app = App();
    if (!app)
        return;
    qint32 chosen = 0;
    // If the dialog is cancelled, colour, gamma and preview stay as they were.
    if (!app->SelectColorByDialog(app->StdColorTransferIndex, qint32(btColorR->Color()), chosen))
        return;
    btColorR->SetColor(TColor(chosen));
    tbRasGamma->setValue(GammaOnePosition);
    // Set by hand because setValue sends no signal if the slider already stands at gamma 1. A
    // stored gamma that is merely close to 1 would then survive the change of colour.
    GammaTouched = true;
    DrawGammaSwatches();
}

void TMLItemProperties70F::rbRasC1Click()
{
    ShowRasterColorMode();
    // A click on the button that is already checked also lands here, so it resets the gamma to 1
    // and counts as a change.
    GammaTouched = true;
}

void TMLItemProperties70F::tbRasGammaChange()
{
    // A position the user sets (or an action's reset) is written back on OK.
    if (!RasterLoading)
        GammaTouched = true;
    laRasGamma->setText(QStringLiteral("Gamma (") + FloatToFixedText(GetGamma(), 2) + QStringLiteral("): "));
    laRasGamma->adjustSize();
    PreviewUpToDate = false;
    // In the mode with own colours the swatches stay neutral, so they are redrawn only for a tint.
    if (rbRasC2->isChecked())
        DrawGammaSwatches();
}

void TMLItemProperties70F::btRasG1Click()
{
    tbRasGamma->setValue(GammaOnePosition);
    // The explicit flag covers the case in which the slider is already at this position and the
    // click moves nothing; gamma 1 is still written on OK.
    GammaTouched = true;
    PreviewUpToDate = false;
}

void TMLItemProperties70F::cbRasESClick()
{
    TMirel32_ *app = App();
    if (app && app->IsSymbolPreviewVisible())
        PreviewComboSymbol(cbRasES);
}

void TMLItemProperties70F::FillRasterDescrStyles()
{
    FillStyleChoice(cbRasterDTr, true, laRasterDN, seRasterDN, cbRasterDVal);
}

void TMLItemProperties70F::ShowRasterDescrStyleNumber()
{
    StyleValueChanged(cbRasterDVal, seRasterDN);
}

void TMLItemProperties70F::seRasterDNChange()
{
    // Without the blocker the combo's change would call ShowRasterDescrStyleNumber, which works on
    // the number field being edited.
    const QSignalBlocker block(cbRasterDVal);
    cbRasterDVal->setCurrentIndex(SymbolPosition(cbRasterDVal, OleVariant(qint32(seRasterDN->value()))));
}

void TMLItemProperties70F::btRasterDCClick()
{
    // The description colour is picked in the plain colour dialog, unlike the tint, which is
    // chosen from the standard colour transfer. Cancelling keeps the old colour.
    TColorDialogCall call;
    call.Color = btRasterDC->Color();
    if (ExecuteColorDialog(call))
        btRasterDC->SetColor(call.Color);
}

// ---------------------------------------------------------------------------------------------------------------
// Applying

void TMLItemProperties70F::ApplyRasterPages()
{
    // Writes the controls back to the fields from which BuildRasterPages read them. A value that
    // cannot be told from the controls, such as a combo without a choice, is left out, so the
    // entry keeps what it had.
    TMirel32_ *app = App();
    const ComPtr<IViewEntry> entry = Entry();
    const bool binary = BinaryRaster();

    // The edge.
    if (rbRasE1->isChecked())
        PutInt(entry, "Value2", 0);
    else if (rbRasE2->isChecked())
        PutInt(entry, "Value2", 1);
    else if (rbRasE3->isChecked())
        PutInt(entry, "Value2", 2);
    PutInt(entry, "Mode3", qint32(cbRasEC->Color()));
    // A line symbol left without a choice keeps the stored symbol.
    if (cbRasES->currentIndex() >= 0)
        Put(entry, "Value3", SymbolComboValue(cbRasES));

    // The colour: a tint is never black (0 stands for "no colour" to the drawing), a binary raster always has one.
    if (rbRasC1->isChecked() && !binary) {
        PutInt(entry, "Mode1", -1);
    } else {
        // Black is moved to the nearest value that is not 0: a colour of 0 becomes 1, which has a
        // red part of 1 and no green or blue. The eye cannot tell it from black.
        const qint32 color = rbRasC1->isChecked() ? 0 : qint32(btColorR->Color());
        PutInt(entry, "Mode1", color == 0 ? 1 : color);
    }

    // The description and its style; a project without style transfers keeps the stored transfer and style.
    TSymbolTransfersItem *style = ChosenSymbolTransfer(cbRasterDTr);
    if (style && style->Transfer)
        Put(entry, "Transfer2", OleVariant::FromUnknown(ComPtr<IUnknown>(style->Transfer)));
    PutInt(entry, "Value5", cbRasterDV->isChecked() ? 1 : 0);
    PutInt(entry, "Value6", qint32(btRasterDC->Color()));
    Put(entry, "Mode5", OleVariant(cbRasterDC->isChecked()));
    if (cbRasterDVal->currentIndex() >= 0)
        Put(entry, "Mode6", SymbolComboValue(cbRasterDVal));
    Put(entry, "Transparency", OleVariant(cbRasterDT->isChecked()));
    Put(entry, "SelectionMode", OleVariant(eRasterD->text()));
    // The code comes from the item's data, since the position in the list is not what entries
    // store.
    if (cbRasterA->currentIndex() >= 0)
        PutInt(entry, "SelectionEntry", cbRasterA->currentData().toInt());

    // The halo: a size the converter refuses keeps the stored size.
    PutInt(entry, "HaloShown", cbVisibleHalo->isChecked() ? 1 : 0);
    PutInt(entry, "HaloColor", qint32(btColHalo->Color()));
    {
        IDataConvertMR *converter = app ? app->DataConverter() : nullptr;
        double size = 0;
        if (converter && converter->TextToDouble(eSizeHalo->text(), size) == DC_OK && std::isfinite(size))
            Put(entry, "DescriptionEntry1", OleVariant(size));
    }

    // The gamma (written only when set in the dialog, so that an untouched dialog keeps the stored gamma exactly)
    // and the transparency (a binary raster has none).
    if (GammaTouched)
        Gamma = GetGamma();
    // Value1 is the transparency; for a binary raster it is set back to 0, whatever the slider
    // says.
    PutInt(entry, "Value1", binary ? 0 : tbTransparency->value());
    if (GammaTouched)
        Put(entry, "Mode2", OleVariant(Gamma));

    if (!binary) {
        // The index is the filter code. With no choice it would be -1, so it is raised to 0.
        PutInt(entry, "RasterFilter", std::max(0, cbRasFilter->currentIndex()));
        // A disabled box means that the entry had no transparent colour on loading; the stored
        // flag is then left alone.
        if (cbRasTr->isEnabled())
            PutInt(entry, "KDGNumber", cbRasTr->isChecked() ? 1 : 0);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Tint, gamma and preview

double TMLItemProperties70F::GetGamma() const
{
    // The slider works in positions, and GammaOfPosition turns them into a gamma; SetGammaPosition
    // goes the other way. The result can differ a little from a stored gamma, which is why
    // GammaTouched exists.
    return GammaOfPosition(tbRasGamma->value());
}

void TMLItemProperties70F::SetGammaPosition(double Value)
{
    // The track bar keeps the position within its range.
    tbRasGamma->setValue(GammaPosition(Value));
}

void TMLItemProperties70F::DrawGammaSwatches()
{
    // The slider is disabled for binary rasters, which have no gamma to show.
    if (!tbRasGamma->isEnabled())
        return;
    const double gamma = GetGamma();
    const TColor tint = btColorR->Color();
    double y0 = 0, cb = 0, cr = 0;
    // The colour holds red in its lowest byte, then green, then blue. Only the two chroma parts of
    // the tint are used: each swatch combines them with its own luminance, so the row shows the
    // tint from dark to light under the current gamma.
    RGBToYCbCr(tint & 0xFF, (tint >> 8) & 0xFF, (tint >> 16) & 0xFF, y0, cb, cr);
    for (size_t i = 0; i < GammaSwatches.size(); ++i)
        SetSwatchColor(GammaSwatches[i], ColorToQColor(TintColor(SwatchLuminances[i], cb, cr, gamma)));
    PreviewUpToDate = false;
}

bool TMLItemProperties70F::GetRasterReader()
{
    // The old reader is dropped first, so a failure leaves none behind. A false result makes
    // tsRasterPShow skip the read and show a blank preview.
    RasterReader = nullptr;
    if (!RasterObject)
        return false;
    try {
        RasterReader = RasterObject->rowReader();
    } catch (const std::exception &e) {
        qDebug("GetRasterReader - error: %s", qPrintable(ExceptionMessage(e)));
        RasterReader = nullptr;
    }
    return bool(RasterReader);
}

void TMLItemProperties70F::RecolorPreview()
{
    TMirel32_ *app = App();
    if (app)
        app->PushCursor(CursorHourGlassOfRaster);
    TRecolorSettings s;
    // The settings come from the controls and not from the entry, so the preview shows choices
    // that have not been applied yet.
    s.Tinted = rbRasC2->isChecked();
    s.Tint = btColorR->Color();
    s.Gamma = GetGamma();
    s.Transparency = tbTransparency->value();
    s.PixelKind = RasterObject ? RasterObject->rasterType() : RasterKind;
    // Works directly on PixelBuffer, which must hold freshly read pixels; a second run on the same
    // buffer would recolour pixels that are already recoloured.
    RecolorPreviewPixels(PixelBuffer, PreviewWidth, PreviewHeight, s);
    if (app)
        app->PopCursor();
}

void TMLItemProperties70F::tsRasterPShow()
{
    // Nothing is done if the picture is still valid or a read is running. The second test matters
    // because the page can be hidden and shown again during a read.
    if (PreviewUpToDate || PreviewBusy)
        return;
    PreviewBusy = true;
    bool ok = false;
    try {
        const bool reader = GetRasterReader();
        PixelBuffer.clear();
        const QString file = RasterFileName();
        TImgView *view = PreviewFrame1->Image;
        // The box to fit: the image view's area (the frame's, before the page was ever laid out).
        if (PreviewFrame1->layout())
            PreviewFrame1->layout()->activate();
        // Before the first layout the view may be no more than a pixel in size, and the raster
        // would be scaled down to nothing. The frame's own area is used instead.
        QSize box = view->viewport()->size();
        if (box.width() <= 1 || box.height() <= 1)
            box = PreviewFrame1->contentsRect().size();
        bool loaded = false;
        if (reader)
            loaded = PreviewFrame1->LoadRasterPreview(file, RasterObject, RasterReader, IndexTable, box.width(),
                                                      box.height(), PreviewBitmap, PreviewWidth, PreviewHeight,
                                                      PixelBuffer);
        if (loaded && PreviewBitmap) {
            // Recolouring has to come before the picture is shown, because ShowPreviewBitmap takes
            // the pixels from the same buffer.
            RecolorPreview();
            const qint16 kind = RasterObject ? RasterObject->rasterType() : RasterKind;
            if (kind == pkPalette || (kind == pkPalette2 && PreviewFrame1->Palette))
                PreviewFrame1->ReleasePalette();
            PreviewFrame1->ShowPreviewBitmap(*PreviewBitmap, PreviewWidth, PixelBuffer, PreviewHeight);
        } else {
            // A raster that cannot be read gives a blank preview.
            QImage blank(std::max(1, box.width()), std::max(1, box.height()), QImage::Format_RGB32);
            blank.fill(view->palette().color(QPalette::Base));
            view->SetBitmap(blank);
        }
        // A blank preview counts as done too, so an unreadable raster is not read again each time
        // the page is shown. After an exception the flag stays false and the next showing tries
        // again.
        ok = true;
    } catch (const std::exception &e) {
        qDebug("tsRasterPShow - error: %s", qPrintable(ExceptionMessage(e)));
    }
    // Reached after an exception as well, so the reader does not outlive the read and the page
    // does not stay locked. PreviewBusy must be cleared before the waiting actions run, or
    // DeferWhilePreviewReads would queue them again.
    RasterReader = nullptr;
    PreviewBusy = false;
    // Set before the waiting actions run, so an action that makes the preview outdated has the
    // last word.
    if (ok)
        PreviewUpToDate = true;
    // The actions that came during the read run now that it has ended.
    while (!FPendingActions.isEmpty() && !PreviewBusy) {
        // The action is taken off the list before it runs, so it cannot run twice if it starts
        // another preview. Actions run in the order they came, and the loop stops as long as a new
        // read is under way.
        const std::function<void()> action = FPendingActions.takeFirst();
        action();
    }
}

void TMLItemProperties70F::tsRasterPHide()
{
    // Nobody sees the result once the page is hidden, so a running read is asked to stop.
    if (PreviewBusy)
        ProgressAbort();
}

bool TMLItemProperties70F::DeferWhilePreviewReads(std::function<void()> Action)
{
    // False tells the caller to go on at once. True means that the action has been queued and the
    // caller must not carry it out itself; tsRasterPShow runs it after the read, which is aborted
    // here to shorten the wait.
    if (!PreviewBusy)
        return false;
    FPendingActions.append(std::move(Action));
    ProgressAbort();
    return true;
}

void TMLItemProperties70F::FormMouseWheel(QObject *Sender, Qt::KeyboardModifiers Shift, int WheelDelta,
                                          const QPoint &MousePos, bool &Handled)
{
    // The wheel is passed on only while the preview page is in front; on other pages Handled keeps
    // its value.
    if (pgP->currentWidget() == tsRasterP)
        PreviewFrame1->FrameMouseWheel(Sender, Shift, WheelDelta, MousePos, Handled);
}
