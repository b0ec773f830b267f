// The extra looks of area layers: the edge (a line symbol along the outline), the area point (a point symbol at the
// area's point) and the vertices (a point symbol at each vertex). Each look has an overview page with its switch and
// links, a colour page and a symbol page; the three are laid out alike and handled by the same routines.
#include "layerdialogs/fMLItemProperties70.h"

#include "app/uMirel32.h"
#include "foundation/FocusLabel.h"
#include "foundation/uImages.h"
#include "layerdialogs/uMLIPTools.h"
#include "layerdialogs/uMLIPWidgets.h"
#include "legend/uMapLegend.h"
#include "project/uMRProject.h"
#include "project/uMRProjectSettings.h"
#include "transfers/uSymbolLibs.h"
#include "transfers/uSymbolTransfers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeWidget>

using namespace mlip;

// The control names and caption keys of one look.
struct TAreaLookNames {
    // The three tables below fill this struct by position, so the order of the members is part of
    // the data. Nearly all of them are plain strings, and two swapped entries would still compile
    // and only give a control the wrong name. A new member has to be added at the same place in
    // all three tables.
    const char *Overview, *ColorPage, *SymbolPage;
    const char *laOverview, *imOverview, *bOverview, *Switch;
    const char *laCol2, *imCol2, *bCol2, *liColor, *laSym2, *imSym2, *bSym2, *liSymbol;
    const char *laColor, *imColor, *bColor, *rbC1, *rbC2, *rbC3, *laCTrfs, *ColorTrfs;
    const char *tbColNew, *tbColWizard, *tbColEdit, *tbColPrev, *nbC, *laC, *btColor, *laCDB, *ColorDB, *laCEx,
        *ColorEx, *btColorEx;
    const char *laSymbol, *imSymbol, *bSymbol, *rbS1, *rbS2, *rbS3, *laSymTrf, *SymbolTrfs;
    const char *tbSymNew, *tbSymWizard, *tbSymEdit, *tbSymPrev, *nbS, *laSVal, *SymbolValues, *SymbolPreview,
        *laSymNum, *SymbolNumber, *laSDB, *SymbolDB, *laSEx, *SymbolEx, *btSymbolEx;
    bool PlainTransferCombos; // the transfer combos are plain lists of names
    // One help context serves the overview, colour and symbol pages of a look alike.
    qint32 HelpContext;
    // Caption keys.
    const char *kOverview, *kSwitch, *kCol2, *kSym2, *kLiColor, *kLiSymbol, *kColor, *kSymbol, *kC, *kSVal, *kSDB;
    // Tree nodes: the texts of the root and its two children, the images of the root and the symbol child.
    const char *kNode, *kColorNode, *kSymbolNode, *RootImage, *SymbolImage;
};

namespace {

// The edge uses one caption key for both kCol2 and kColor, and one for both kSym2 and kSymbol, so
// a section on its overview page reads the same as the heading of the detail page it links to.
const TAreaLookNames EdgeNames{
    "tsAreaE", "tsAreaEC", "tsAreaES", "laEdge", "imEdge", "bEdge", "cbShowEdge", "laEdgeCol2", "imEdgeC2",
    "bEdgeCol2", "liAreaEC", "laEdgeSym2", "imEdgeS2", "bEdgeSym2", "liAreaES", "laEdgeCol", "imEdgeC", "bEdgeCol",
    "rbEdgeC1", "rbEdgeC2", "rbEdgeC3", "laEdgeCTrfs", "cbEdgeCTrfs", "tbEdgeColTrfNew", "tbEdgeColTrfWizard",
    "tbEdgeColTrfEdit", "tbEdgeColTrfPrev", "nbEdgeC", "laEdgeC", "btEdgeC", "laEdgeCDB", "cbEdgeCDB", "laEdgeCEx",
    "eEdgeCEx", "btEdgeColEx", "laEdgeSym", "imEdgeS", "bEdgeSym", "rbEdgeS1", "rbEdgeS2", "rbEdgeS3",
    "laEdgeSymTrf", "cbEdgeSymTrf", "tbEdgeSymTrfNew", "tbEdgeSymTrfWizard", "tbEdgeSymTrfEdit", "tbEdgeSymTrfPrev",
    "nbEdgeS", "laEdgeSVal", "cbEdgeSVal", "TBXItem5", "laEdgeSymNum", "seEdgeSymNum", "laEdgeSDB", "cbEdgeSDB",
    "laEdgeSEx", "eEdgeSEx", "btEdgeSymEx", false, hcMLIAreaEdge, "caMLIPAreaEdges", "caMLIPShowAreaEdge",
    "caMLIPDisplayVectorColorEdge", "caMLIPDisplayVectorSymPolygonEdge", "caMLIPAreaSetEdgeColor",
    "caMLIPAreaSetEdgeSymbol", "caMLIPDisplayVectorColorEdge", "caMLIPDisplayVectorSymPolygonEdge",
    "caMLIPDisplayVectorColorSet", "caMLIPDisplayVectorSymbolValue", "caMLIPDisplayVectorColorEdgeAttrib",
    "caMLIPAreasBorder", "caMLIPAreasBorderColor", "caMLIPAreasBorderSymbol", "_line", "_line"};

// Unlike the edge, the area point has separate keys for the overview sections (ending in 2) and
// the page headings (ending in 3).
const TAreaLookNames PointNames{
    "tsAreaP", "tsAreaPC", "tsAreaPS", "laAreaP", "imAreaP", "bAreaP", "cbAreaP", "laAreaPCol2", "imAreaPCol2",
    "bAreaPCol2", "liAreaPC", "laAreaPSym2", "imAreaPSym2", "bAreaPSym2", "liAreaPS", "laAreaPColor", "imAreaPC",
    "bAreaPColor", "rbAreaPC1", "rbAreaPC2", "rbAreaPC3", "laAreaPCTrfs", "cbAreaPColTrfs", "tbAreaPColTrfNew",
    "tbAreaPColTrfWizard", "tbAreaPColTrfEdit", "tbAreaPColTrfPrev", "nbAreaPC", "laAreaPC", "btAreaPC",
    "laAreaPCDB", "cbAreaPCDB", "laAreaPCEx", "eAreaPCEx", "btAreaPCEx", "laAreaPSym", "imAreaPS", "bAreaPSym",
    "rbAreaPS1", "rbAreaPS2", "rbAreaPS3", "laAreaPSymTrf", "cbAreaPSymTrf", "tbAreaPSymTrfNew",
    "tbAreaPSymTrfWizard", "tbAreaPSymTrfEdit", "tbAreaPSymTrfPrev", "nbAreaPS", "laAreaPS", "cbAreaPSVal",
    "TBXItem6", "laAreaPSymNum", "seAreaPSymNum", "laAreaPSDB", "cbAreaPSDB", "laAreaPSEx", "eAreaPSEx",
    "btAreaPSEx", false, hcMLIAreaPoint, "caMLIPAreaPoint", "caMLIPShowAreaPoint", "caMLIPAreasPointColor2",
    "caMLIPAreasPointSymbol2", "caMLIPAreasPointColor3", "caMLIPAreasPointSymbol3", "caMLIPAreaPointColor",
    "caMLIPAreaPointSymbol", "caMLIDLColor", "caMLIDLSymbol", "caMLIPDisplayVectorAttrib", "caMLIPAreasPoint",
    "caMLIPAreasPointColor", "caMLIPAreasPointSymbol", "_point", "_point"};

// This is the one table with PlainTransferCombos set, so CreateAreaLook builds its two transfer
// combos as ordinary QComboBox objects.
const TAreaLookNames VertexNames{
    "tsAreaV", "tsAreaVC", "tsAreaVS", "laAreaV", "imAreaV", "bAreaV", "cbAreaV", "laAreaVCol2", "imAreaVCol2",
    "bAreaVCol2", "liAreaVC", "laAreaVSym2", "imAreaVSym2", "bAreaVSym2", "liAreaVS", "laAreaVColor", "imAreaVC",
    "bAreaVColor", "rbAreaVC1", "rbAreaVC2", "rbAreaVC3", "laAreaVCTrfs", "cbAreaVColTrfs", "tbAreaVColTrfNew",
    "tbAreaVColTrfWizard", "tbAreaVColTrfEdit", "tbAreaVColTrfPrev", "nbAreaVC", "laAreaVC", "btAreaVC",
    "laAreaVCDB", "cbAreaVCDB", "laAreaVCEx", "eAreaVCEx", "btAreaVCEx", "laAreaVSym", "imAreaVS", "bAreaVSym",
    "rbAreaVS1", "rbAreaVS2", "rbAreaVS3", "laAreaVSymTrf", "cbAreaVSymTrf", "tbAreaVSymTrfNew",
    "tbAreaVSymTrfWizard", "tbAreaVSymTrfEdit", "tbAreaVSymTrfPrev", "nbAreaVS", "laAreaVS", "cbAreaVSVal",
    "TBXItem11", "laAreaVSymNum", "seAreaVSymNum", "laAreaVSDB", "cbAreaVSDB", "laAreaVSEx", "eAreaVSEx",
    "btAreaVSEx", true, hcMLIAreaVertex, "caMLIPAreaVertex", "caMLIPShowAreaVertex", "caMLIPAreasVertexColor2",
    "caMLIPAreasVertexSymbol2", "caMLIPAreasVertexColor3", "caMLIPAreasVertexSymbol3", "caMLIPAreaVertexColor",
    "caMLIPAreaVertexSymbol", "caMLIDLColor", "caMLIDLSymbol", "caMLIPDisplayVectorAttrib", "caMLIPAreasVertex",
    "caMLIPAreasVertexColor", "caMLIPAreasVertexSymbol", "_point", "_point"};

// Finds the table by the address of the look, not by its content. Look must therefore be a
// reference to one of the form's own members: a copy of AreaEdge would match neither test and get
// the vertex names.
const TAreaLookNames &NamesOf(const TMLItemProperties70F::TAreaLook &Look, const TMLItemProperties70F &Form)
{
    return &Look == &Form.AreaEdge ? EdgeNames : &Look == &Form.AreaPoint ? PointNames : VertexNames;
}

// The column type that ValidateAreaPages demands when the chosen colour transfer is Protected or
// the chosen symbol transfer is Standard.
constexpr qint32 ctAreaInteger = 3;

// The parent widget owns the new edit and deletes it, so callers keep the plain pointer only for
// access. The same holds for the two helpers below.
QLineEdit *NewEdit(QWidget *Parent, const char *Name, const QRect &Rect)
{
    auto *e = new QLineEdit(Parent);
    e->setObjectName(QLatin1String(Name));
    e->setGeometry(Rect);
    return e;
}

// The size is fixed to fit beside the expression edits: these end at x = 8 + 320 = 328, and the
// button starts at 330.
QPushButton *NewEllipsis(QWidget *Parent, const char *Name, int X, int Y)
{
    auto *b = new QPushButton(QStringLiteral("..."), Parent);
    b->setObjectName(QLatin1String(Name));
    b->setGeometry(X, Y, 23, 21);
    return b;
}

// The link is created without a text; SetAreaCaptions supplies it later. The width is a fixed 320
// pixels, as links are not among the labels resized there.
TFocusLabel *NewLink(QWidget *Parent, const char *Name, int X, int Y)
{
    auto *l = new TFocusLabel(Parent);
    l->setObjectName(QLatin1String(Name));
    l->setGeometry(X, Y, 320, 17);
    l->setCursor(Qt::PointingHandCursor);
    return l;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// The pages

void TMLItemProperties70F::CreateAreaPages()
{
    // Each look must be paired here with the same table that NamesOf returns for it, because
    // captions and tree nodes are later looked up through NamesOf.
    CreateAreaLook(AreaEdge, EdgeNames);
    CreateAreaLook(AreaPoint, PointNames);
    CreateAreaLook(AreaVertex, VertexNames);
}

// Creates the controls of one look, then connects their signals. It reads no layer data: captions
// come from SetAreaCaptions and values from BuildAreaPages, and both use the pointers stored here,
// so this has to run first.
void TMLItemProperties70F::CreateAreaLook(TAreaLook &L, const TAreaLookNames &N)
{
    // The overview page: the switch and the two links.
    L.Overview = AddPage(N.Overview, N.HelpContext);
    L.Overview->resize(385, 341);
    NewSection(L.Overview, L.laOverview, L.imOverview, L.bOverview, N.laOverview, N.imOverview, N.bOverview,
               N.laOverview, 4);
    L.Switch = new QCheckBox(L.Overview);
    L.Switch->setObjectName(QLatin1String(N.Switch));
    L.Switch->setGeometry(24, 28, 340, 17);
    NewSection(L.Overview, L.laCol2, L.imCol2, L.bCol2, N.laCol2, N.imCol2, N.bCol2, N.laCol2, 60);
    // The 16 pixel icon at x = 24 ends at 40, which leaves 4 pixels before the link at 44. It
    // stays blank until BuildAreaPages sets its image.
    L.imLiColor = new QLabel(L.Overview);
    L.imLiColor->setGeometry(24, 84, 16, 16);
    L.liColor = NewLink(L.Overview, N.liColor, 44, 84);
    NewSection(L.Overview, L.laSym2, L.imSym2, L.bSym2, N.laSym2, N.imSym2, N.bSym2, N.laSym2, 116);
    L.imLiSymbol = new QLabel(L.Overview);
    L.imLiSymbol->setGeometry(24, 140, 16, 16);
    L.liSymbol = NewLink(L.Overview, N.liSymbol, 44, 140);

    // The transfer combos of the vertex pages are plain lists; the others draw the transfer's kind beside its name.
    const auto transferCombo = [&N](QWidget *Parent, const char *Name) -> QComboBox * {
        if (!N.PlainTransferCombos)
            return NewCombo(Parent, Name, 16, QRect(24, 92, 250, 22));
        auto *c = new QComboBox(Parent);
        c->setObjectName(QLatin1String(Name));
        // Same rectangle as the drawn combo above, so both kinds end at x = 274, just before the
        // tool buttons that start at 278.
        c->setGeometry(24, 92, 250, 22);
        return c;
    };

    // The colour page.
    L.ColorPage = AddPage(N.ColorPage, N.HelpContext);
    L.ColorPage->resize(385, 341);
    NewSection(L.ColorPage, L.laColor, L.imColor, L.bColor, N.laColor, N.imColor, N.bColor, N.laColor, 4);
    L.rbC1 = NewRadio(L.ColorPage, N.rbC1, 24, 28);
    L.rbC2 = NewRadio(L.ColorPage, N.rbC2, 200, 28);
    L.rbC3 = NewRadio(L.ColorPage, N.rbC3, 24, 48);
    L.laCTrfs = NewLabel(L.ColorPage, N.laCTrfs, "Colour transfer", 24, 76);
    L.ColorTrfs = transferCombo(L.ColorPage, N.ColorTrfs);
    L.tbColNew = NewToolButton(L.ColorPage, N.tbColNew, 278, 92);
    L.tbColWizard = NewToolButton(L.ColorPage, N.tbColWizard, 301, 92);
    L.tbColEdit = NewToolButton(L.ColorPage, N.tbColEdit, 324, 92);
    L.tbColPrev = NewToolButton(L.ColorPage, N.tbColPrev, 352, 92);
    // The order in which the notebook pages are added matters: byVal, byDB and byExp become
    // indexes 0, 1 and 2. ShowLookControls selects them by these numbers, and ValidateAreaPages
    // passes 2 for the expression page.
    L.nbC = NewNotebook(L.ColorPage, N.nbC, QRect(16, 122, 361, 60));
    QWidget *byVal = NewNotebookPage(L.nbC, "byVal");
    L.laC = NewLabel(byVal, N.laC, "Colour", 8, 6);
    L.btColor = new TColorDownButton(byVal);
    L.btColor->setObjectName(QLatin1String(N.btColor));
    L.btColor->setGeometry(144, 2, 75, 23);
    QWidget *byDB = NewNotebookPage(L.nbC, "byDB");
    L.laCDB = NewLabel(byDB, N.laCDB, "Column", 8, 6);
    L.ColorDB = NewCombo(byDB, N.ColorDB, 16, QRect(144, 2, 209, 22));
    QWidget *byExp = NewNotebookPage(L.nbC, "byExp");
    L.laCEx = NewLabel(byExp, N.laCEx, "Expression", 8, 6);
    L.ColorEx = NewEdit(byExp, N.ColorEx, QRect(8, 22, 320, 21));
    L.btColorEx = NewEllipsis(byExp, N.btColorEx, 330, 22);

    // The symbol page.
    L.SymbolPage = AddPage(N.SymbolPage, N.HelpContext);
    L.SymbolPage->resize(385, 341);
    NewSection(L.SymbolPage, L.laSymbol, L.imSymbol, L.bSymbol, N.laSymbol, N.imSymbol, N.bSymbol, N.laSymbol, 4);
    L.rbS1 = NewRadio(L.SymbolPage, N.rbS1, 24, 28);
    L.rbS2 = NewRadio(L.SymbolPage, N.rbS2, 200, 28);
    L.rbS3 = NewRadio(L.SymbolPage, N.rbS3, 24, 48);
    L.laSymTrf = NewLabel(L.SymbolPage, N.laSymTrf, "Symbol transfer", 24, 76);
    L.SymbolTrfs = transferCombo(L.SymbolPage, N.SymbolTrfs);
    L.tbSymNew = NewToolButton(L.SymbolPage, N.tbSymNew, 278, 92);
    L.tbSymWizard = NewToolButton(L.SymbolPage, N.tbSymWizard, 301, 92);
    L.tbSymEdit = NewToolButton(L.SymbolPage, N.tbSymEdit, 324, 92);
    L.tbSymPrev = NewToolButton(L.SymbolPage, N.tbSymPrev, 352, 92);
    // Same page order as in the colour notebook, but 90 pixels high instead of 60, since the
    // symbol combo alone is 46 high and starts at y = 22.
    L.nbS = NewNotebook(L.SymbolPage, N.nbS, QRect(16, 122, 361, 90));
    QWidget *symVal = NewNotebookPage(L.nbS, "byVal");
    L.laSVal = NewLabel(symVal, N.laSVal, "Symbol", 8, 6);
    L.SymbolValues = NewCombo(symVal, N.SymbolValues, 40, QRect(8, 22, 183, 46));
    L.SymbolPreview = NewToolButton(symVal, N.SymbolPreview, 194, 34);
    L.laSymNum = NewLabel(symVal, N.laSymNum, "Number", 232, 6);
    L.SymbolNumber = new QSpinBox(symVal);
    L.SymbolNumber->setObjectName(QLatin1String(N.SymbolNumber));
    // With minimum and maximum both 0 the box can hold no other number until its range is widened.
    L.SymbolNumber->setRange(0, 0);
    L.SymbolNumber->setGeometry(232, 34, 101, 21);
    QWidget *symDB = NewNotebookPage(L.nbS, "byDB");
    L.laSDB = NewLabel(symDB, N.laSDB, "Column", 8, 6);
    L.SymbolDB = NewCombo(symDB, N.SymbolDB, 16, QRect(144, 2, 209, 22));
    QWidget *symExp = NewNotebookPage(L.nbS, "byExp");
    L.laSEx = NewLabel(symExp, N.laSEx, "Expression", 8, 6);
    L.SymbolEx = NewEdit(symExp, N.SymbolEx, QRect(8, 22, 320, 21));
    L.btSymbolEx = NewEllipsis(symExp, N.btSymbolEx, 330, 22);

    // The five headings join a list shared by the whole form, each label together with the b
    // control that NewSection made for it.
    SectionHeaders << qMakePair(L.laOverview, L.bOverview) << qMakePair(L.laColor, L.bColor)
                   << qMakePair(L.laSymbol, L.bSymbol) << qMakePair(L.laCol2, L.bCol2)
                   << qMakePair(L.laSym2, L.bSym2);

    // The handlers capture this pointer, not the struct, so they work on the live look. That is
    // valid because the looks are members of the form, which is also the context object of the
    // connections.
    TAreaLook *look = &L;
    // Only the edge starts switched on. BuildAreaPages replaces this state with the one stored in
    // the layer.
    L.Switch->setChecked(&L == &AreaEdge);
    // QCheckBox::clicked is emitted for user actions and not for setChecked. Code that sets the
    // switch or the radio buttons itself must call ShowLookControls afterwards, as BuildAreaPages
    // does at its end.
    connect(L.Switch, &QCheckBox::clicked, this, [this, look] { ShowLookControls(*look); });
    for (QRadioButton *r : {L.rbC1, L.rbC2, L.rbC3, L.rbS1, L.rbS2, L.rbS3})
        connect(r, &QRadioButton::clicked, this, [this, look] { ShowLookControls(*look); });
    // In contrast to clicked, currentIndexChanged is also emitted when code sets the index, which
    // is why BuildAreaPages blocks the signals of the combos while it fills them in.
    connect(L.SymbolTrfs, &QComboBox::currentIndexChanged, this, [this, look] { FillLookSymbolValues(*look, false); });
    // The vertex symbols also follow a change of the vertex colour transfer.
    if (&L == &AreaVertex)
        connect(L.ColorTrfs, &QComboBox::currentIndexChanged, this, [this] { FillVertexSymbolValues(false); });
    // The symbol list and the number box show the same choice, so each has a handler that receives
    // both controls. Qt emits neither signal when the new value equals the old one.
    connect(L.SymbolValues, &QComboBox::currentIndexChanged, this,
            [this, look] { SymbolValuesChanged(look->SymbolValues, look->SymbolNumber); });
    connect(L.SymbolNumber, &QSpinBox::valueChanged, this,
            [this, look] { SymbolNumberChanged(look->SymbolValues, look->SymbolNumber); });
    for (TFocusLabel *link : {L.liColor, L.liSymbol}) {
        // The target page is settled here once for each link and captured by the click handler, so
        // the handler needs no knowledge of the look.
        QWidget *page = link == L.liColor ? L.ColorPage : L.SymbolPage;
        link->OnClick = [this, page](QObject *) { LookLinkClick(page); };
        link->OnMouseEnter = [link](QObject *) { link->SetHot(true); };
        link->OnMouseLeave = [link](QObject *) { link->SetHot(false); };
    }
}

void TMLItemProperties70F::LookLinkClick(QWidget *Page)
{
    ShowPage(Page);
}

// Sets texts only and touches no values, so it can be repeated. It dereferences the controls of
// all three looks and therefore needs CreateAreaPages to have run.
void TMLItemProperties70F::SetAreaCaptions()
{
    for (TAreaLook *look : {&AreaEdge, &AreaPoint, &AreaVertex}) {
        TAreaLook &L = *look;
        const TAreaLookNames &N = NamesOf(L, *this);
        const auto text = [this](const char *Key) { return Text(QLatin1String(Key)); };
        L.laOverview->setText(text(N.kOverview));
        L.Switch->setText(text(N.kSwitch));
        L.laCol2->setText(text(N.kCol2));
        L.laSym2->setText(text(N.kSym2));
        L.liColor->setText(text(N.kLiColor));
        L.liSymbol->setText(text(N.kLiSymbol));
        L.laColor->setText(text(N.kColor));
        L.laSymbol->setText(text(N.kSymbol));
        L.laC->setText(text(N.kC));
        L.laSVal->setText(text(N.kSVal));
        L.laSDB->setText(text(N.kSDB));
        // The column label of the colour page has one key for all looks, while the one of the
        // symbol page comes from the table, because the edge uses a different key there.
        L.laCDB->setText(text("caMLIPDisplayVectorAttrib"));
        // The colour and the symbol page offer the same three sources (value, column, expression),
        // so each caption is set on a pair of radio buttons.
        for (QRadioButton *r : {L.rbC1, L.rbS1})
            r->setText(text("caMLIPDisplayColSymType0"));
        for (QRadioButton *r : {L.rbC2, L.rbS2})
            r->setText(text("caMLIPDisplayColSymType2"));
        for (QRadioButton *r : {L.rbC3, L.rbS3})
            r->setText(text("caMLIPDisplayColSymType8"));
        L.laCTrfs->setText(text("caMLIPDisplayVectorColorTransfer"));
        L.laSymTrf->setText(text("caMLIPDisplayVectorSymbolTransfer"));
        L.laSymNum->setText(text("caNSTISymbolID"));
        L.laCEx->setText(text("caMLIDescrValue3"));
        L.laSEx->setText(text("caMLIDescrValue3"));
        // The labels are placed at fixed positions without a layout, so nothing else would widen
        // them when a new text is longer than the old one.
        for (QLabel *l : {L.laC, L.laSVal, L.laSDB, L.laCDB, L.laCTrfs, L.laSymTrf, L.laSymNum, L.laCEx, L.laSEx})
            l->adjustSize();
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Building

void TMLItemProperties70F::BuildAreaPages()
{
    // Loads the three looks from the layer's entry. The order matters: first the transfers are
    // chosen, then the symbol list is filled from the chosen transfer, and only then can a stored
    // symbol be looked up in that list. The enabled states and notebook pages come last, once
    // switches and radio buttons are final.
    TMirel32_ *app = App();
    const ComPtr<IViewEntry> entry = Entry();
    TMRProjectSettings_ *settings = app && app->Project ? app->Project->Settings() : nullptr;
    // Without an open project or its settings, both defaults are 0.
    const qint32 defaultColor = settings ? settings->AreasColor() : 0;
    const qint32 defaultSymbol = settings ? settings->AreasSymbol() : 0;

    TImageList_ *images = app ? app->ImageList() : nullptr;
    const qint32 linkImage = ImageIndex(QStringLiteral("_link"));
    for (TAreaLook *look : {&AreaEdge, &AreaPoint, &AreaVertex}) {
        TAreaLook &L = *look;
        const TAreaLookNames &N = NamesOf(L, *this);
        // The tree: the overview node with the colour and symbol pages under it, each detail page keeping its node.
        QTreeWidgetItem *root = AddNode(nullptr, QLatin1String(N.kNode), QLatin1String(N.RootImage), L.Overview);
        QTreeWidgetItem *colorNode = AddNode(root, QLatin1String(N.kColorNode), QStringLiteral("_color"), L.ColorPage);
        QTreeWidgetItem *symbolNode =
            AddNode(root, QLatin1String(N.kSymbolNode), QLatin1String(N.SymbolImage), L.SymbolPage);
        // The node is stored as a void pointer, so whoever reads the property must take it out as
        // void * and cast it back to QTreeWidgetItem.
        L.ColorPage->setProperty("TagNode", QVariant::fromValue<void *>(colorNode));
        L.SymbolPage->setProperty("TagNode", QVariant::fromValue<void *>(symbolNode));
        SetPageIcon(L.imOverview, QLatin1String(N.RootImage));
        for (QLabel *icon : {L.imColor, L.imCol2})
            SetPageIcon(icon, QStringLiteral("_color"));
        for (QLabel *icon : {L.imSymbol, L.imSym2})
            SetPageIcon(icon, QLatin1String(N.SymbolImage));
        for (QLabel *icon : {L.imLiColor, L.imLiSymbol}) {
            // Without an image list, or with a negative index, the label stays blank; the
            // ImageIndex property is written in either case.
            if (images && linkImage >= 0)
                icon->setPixmap(images->SmallImages.Pixmap(linkImage));
            icon->setProperty("ImageIndex", linkImage);
        }

        // The look's transfers; without its own, those of the main colour and symbol.
        const OleVariant colorTransfer = Get(entry, L.ColorTransfer);
        const OleVariant symbolTransfer = Get(entry, L.SymbolTransfer);
        {
            // Without the blockers, each setCurrentIndex could start the refill handlers connected
            // in CreateAreaLook while the second combo still shows its old choice. The list is
            // refilled once after this block instead.
            const QSignalBlocker b1(L.ColorTrfs), b2(L.SymbolTrfs);
            const qint32 c = colorTransfer.IsInterface() && colorTransfer.AsUnknown()
                                 ? app->ColorTransfers->IndexOfTransfer(colorTransfer.AsUnknown())
                                 : -1;
            // The fallback copies a position, not a transfer, so the look's combo must list the
            // same transfers in the same order as the main one. With c = -1 and the main combo at
            // 2, the look's combo also goes to 2.
            L.ColorTrfs->setCurrentIndex(c >= 0 ? c : cbColTrfs->currentIndex());
            const qint32 s = symbolTransfer.IsInterface() && symbolTransfer.AsUnknown()
                                 ? app->SymbolTransfers->IndexOfTransfer(symbolTransfer.AsUnknown())
                                 : -1;
            L.SymbolTrfs->setCurrentIndex(s >= 0 ? s : cbSymTrfs->currentIndex());
        }
        FillLookSymbolValues(L, false);

        // Both pages start from the constant source. A mode that none of the cases below
        // recognises therefore leaves the first radio button checked.
        ClearRadios({L.rbC1, L.rbC2, L.rbC3, L.rbS1, L.rbS2, L.rbS3});
        L.rbC1->setChecked(true);
        L.rbS1->setChecked(true);
        const OleVariant colorMode = Get(entry, L.ColorMode);
        const OleVariant colorValue = Get(entry, L.ColorValue);
        const OleVariant symbolMode = Get(entry, L.SymbolMode);
        const OleVariant symbolValue = Get(entry, L.SymbolValue);
        // When both are false, the look is the area point. These flags decide how the switch is
        // read, since the looks store "off" in different places: a vertex symbol mode of -1 or an
        // empty one means off, while the area point is off when its symbol value is -1 or empty.
        // The edge is assumed on until its symbol value is examined further down.
        const bool edge = &L == &AreaEdge, vertex = &L == &AreaVertex;

        // The switch.
        if (edge)
            L.Switch->setChecked(true);
        else if (vertex)
            L.Switch->setChecked(IsInt32(symbolMode) ? IntValue(symbolMode) != -1
                                                     : !symbolMode.IsEmpty() && !symbolMode.IsNull());
        else
            L.Switch->setChecked(IsInt32(symbolValue, true) ? IntValue(symbolValue) != -1
                                                            : !symbolValue.IsEmpty() && !symbolValue.IsNull());

        // The colour source: a constant colour that is no integer shows the areas' default colour.
        const auto constantColor = [&] {
            L.rbC1->setChecked(true);
            L.btColor->SetColor(TColor(IsInt32(colorValue) ? IntValue(colorValue) : defaultColor));
        };
        if (IsInt32(colorMode)) {
            switch (IntValue(colorMode)) {
            case smConstant:
                constantColor();
                break;
            case smColumn:
            // Both column modes lead to the same radio button. The difference is not kept on the
            // page; ApplyAreaPages works it out again from the chosen transfer.
            case smColumnTransfer:
                L.rbC2->setChecked(true);
                SelectColumn(L.ColorDB, colorValue.IsString() ? colorValue.AsString() : QString());
                break;
            case smExpression:
            case smExpressionTransfer:
                L.rbC3->setChecked(true);
                // EntryExpressionText is the reading side of ApplyExpressionValue, which
                // ApplyAreaPages uses to store the text.
                L.ColorEx->setText(EntryExpressionText(colorValue));
                break;
            // The vertices arrive here when they were stored as switched off, with colour mode -1.
            // The colour button then keeps the colour it had.
            default:
                break;
            }
        } else if (vertex) {
            // Vertices without an integer colour mode count as off, whatever the symbol mode said
            // above.
            L.Switch->setChecked(false);
        } else {
            // For the edge and the area point a missing mode means a constant colour, so an entry
            // that holds no colour either shows the areas' default.
            constantColor();
        }

        // The symbol source. A constant symbol value: a number is looked up in the list (the edge falls back to the
        // first symbol); -1 or less switches the look off (the area point then shows the areas' default symbol).
        const auto constantSymbol = [&](bool ModeIsInteger) {
            // ModeIsInteger is false only for an area point without a stored mode. Then a text
            // value is not looked up, and a number of -1 or less does not touch the switch, which
            // was already cleared above.
            L.rbS1->setChecked(true);
            const bool number = IsInt32(symbolValue, true);
            // Starts from the position left by the list refill, so a value that fits neither
            // branch below changes nothing.
            int at = L.SymbolValues->currentIndex();
            if ((number && symbolValue.AsInt64() > -1) || (symbolValue.IsString() && ModeIsInteger)) {
                // Example: a stored symbol 7 that is not in the list gives -1. The edge then takes
                // position 0, while the area point and the vertices are left without a choice.
                at = SymbolPosition(L.SymbolValues, symbolValue);
                if (at < 0 && edge && L.SymbolValues->count() > 0)
                    at = 0;
            } else if (number || !ModeIsInteger) {
                // This is the stored form of a switched off edge: constant mode with the symbol
                // value -1.
                if (number && ModeIsInteger)
                    L.Switch->setChecked(false);
                if (!edge)
                    at = SymbolPosition(L.SymbolValues, OleVariant(defaultSymbol));
            }
            // The number box is not updated here; the loop at the end of the method calls
            // SymbolValuesChanged for that.
            const QSignalBlocker block(L.SymbolValues);
            L.SymbolValues->setCurrentIndex(at);
        };
        // The edge enters the switch even without an integer mode. The fallback -1 then leads to
        // the default case, which leaves its switch on and the constant source chosen.
        if (IsInt32(symbolMode) || edge) {
            switch (IntValue(symbolMode, -1)) {
            case smConstant:
            case smConstantOther:
                constantSymbol(true);
                break;
            case smColumn:
            case smColumnTransfer:
                L.rbS2->setChecked(true);
                SelectColumn(L.SymbolDB, symbolValue.IsString() ? symbolValue.AsString() : QString());
                break;
            case smExpression:
            case smExpressionTransfer:
                L.rbS3->setChecked(true);
                L.SymbolEx->setText(EntryExpressionText(symbolValue));
                break;
            default:
                // An unknown mode turns only the vertices off, since they mark "off" by the mode;
                // the other looks keep the state found so far.
                if (vertex)
                    L.Switch->setChecked(false);
                break;
            }
        } else if (vertex) {
            L.Switch->setChecked(false);
        } else {
            constantSymbol(false);
        }
    }
    for (TAreaLook *look : {&AreaEdge, &AreaPoint, &AreaVertex}) {
        // Nothing above triggered the click handlers, and the symbol combo was set with its
        // signals blocked. These two calls bring the enabled states, the notebook pages and the
        // number box in line with the loaded values.
        ShowLookControls(*look);
        SymbolValuesChanged(look->SymbolValues, look->SymbolNumber);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Control states

void TMLItemProperties70F::ShowLookControls(TAreaLook &L)
{
    // Brings both detail pages in line with the switch and the radio buttons. The overview page is
    // left out, so the switch itself stays usable when the look is off.
    const bool on = L.Switch->isChecked();
    for (QWidget *page : {L.ColorPage, L.SymbolPage})
        for (QWidget *control : page->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            control->setEnabled(on);
    // With neither the second nor the third radio button checked, the value page 0 is shown.
    L.nbC->setCurrentIndex(L.rbC2->isChecked() ? 1 : L.rbC3->isChecked() ? 2 : 0);
    L.nbS->setCurrentIndex(L.rbS2->isChecked() ? 1 : L.rbS3->isChecked() ? 2 : 0);
    // Comes after the loop because it handles the symbol edit button, a direct child of the page
    // that the loop has just enabled or disabled. True asks for the states only, whereas a change
    // of transfer passes false.
    FillLookSymbolValues(L, true);
}

// The look's Geometry picks which of the transfer's drawings supplies the symbols. Without a
// chosen transfer, both transfer and draw are passed on as null.
void TMLItemProperties70F::FillLookSymbolValues(TAreaLook &L, bool StateOnly)
{
    TSymbolTransfersItem *transfer = ChosenSymbolTransfer(L.SymbolTrfs);
    TSymbolTransferDraw *draw = transfer ? transfer->GetDraw(L.Geometry) : nullptr;
    FillSymbolChoice(transfer, draw, L.tbSymEdit, L.laSymNum, L.SymbolNumber, L.SymbolValues, L.Switch->isChecked(),
                     StateOnly);
}

// ---------------------------------------------------------------------------------------------------------------
// Checking

bool TMLItemProperties70F::ValidateAreaPages()
{
    // Stops at the first problem, going through edge, point and vertices in turn, and through
    // colour before symbol within a look. It changes nothing in the entry. A look that is switched
    // off is skipped, so its leftover settings cannot block the dialog.
    for (TAreaLook *look : {&AreaEdge, &AreaPoint, &AreaVertex}) {
        TAreaLook &L = *look;
        if (!L.Switch->isChecked())
            continue;
        // A look without a NoSymbolsText gets only the two tests for a missing column; the tests
        // of column types, expressions and constant symbols are left out for it.
        const bool checked = L.NoSymbolsText != nullptr;
        TColorTransferItem *colorTransfer = ChosenColorTransfer(L.ColorTrfs);
        TSymbolTransfersItem *symbolTransfer = ChosenSymbolTransfer(L.SymbolTrfs);
        if (L.rbC2->isChecked()) {
            // The type is compared only when a column is chosen, so that an empty choice falls
            // through to the next test and gets its own message. With a Protected transfer, a
            // column of type 3 passes and one of another type is refused.
            if (checked && colorTransfer && colorTransfer->Protected && L.ColorDB->currentIndex() >= 0
                && ChosenColumnType(L.ColorDB) != ctAreaInteger)
                return Refuse(Text(QStringLiteral("msMLIPNotValidColTrf")), L.ColorPage, L.ColorDB);
            // A column source needs a column: an empty column name would draw nothing.
            if (L.ColorDB->currentIndex() < 0)
                return Refuse(Text(QStringLiteral("msMLIPNoColumnSelected")), L.ColorPage, L.ColorDB);
        }
        // RefuseUnknownExpression returns true when it has refused, hence the reversed result. The
        // 2 is the index of the byExp page in the notebook.
        if (checked && L.rbC3->isChecked() && RefuseUnknownExpression(L.ColorEx, L.ColorPage, L.nbC, 2))
            return false;
        if (checked && L.rbS1->isChecked()) {
            // A constant symbol needs three things: a transfer with a drawing for this geometry,
            // at least one symbol in it, and a chosen one. The first two are tested in this order
            // because draw may be null.
            TSymbolTransferDraw *draw = symbolTransfer ? symbolTransfer->GetDraw(L.Geometry) : nullptr;
            if (!draw || draw->GetCount() == 0 || L.SymbolValues->currentIndex() < 0)
                return Refuse(Text(QLatin1String(L.NoSymbolsText)), L.SymbolPage, L.SymbolValues);
        }
        if (L.rbS2->isChecked()) {
            // Same rule as for the colour column, except that here Standard takes the place of
            // Protected.
            if (checked && symbolTransfer && symbolTransfer->Standard && L.SymbolDB->currentIndex() >= 0
                && ChosenColumnType(L.SymbolDB) != ctAreaInteger)
                return Refuse(Text(QStringLiteral("msMLIPNotValidSymTrf")), L.SymbolPage, L.SymbolDB);
            if (L.SymbolDB->currentIndex() < 0)
                return Refuse(Text(QStringLiteral("msMLIPNoColumnSelected")), L.SymbolPage, L.SymbolDB);
        }
        if (checked && L.rbS3->isChecked() && RefuseUnknownExpression(L.SymbolEx, L.SymbolPage, L.nbS, 2))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Applying

void TMLItemProperties70F::ApplyAreaPages()
{
    // Writes the three looks back to the entry. For each one the transfer is stored first and the
    // modes afterwards, because without a choice in the combo the mode depends on the transfer the
    // entry holds. There are no checks here of whether a column or expression fits;
    // ValidateAreaPages does those.
    const ComPtr<IViewEntry> entry = Entry();
    for (TAreaLook *look : {&AreaEdge, &AreaPoint, &AreaVertex}) {
        TAreaLook &L = *look;
        const bool vertex = &L == &AreaVertex;
        if (!L.Switch->isChecked()) {
            // A look switched off: the vertices by both modes -1, the others by the symbol -1 in mode 0; colours and
            // transfers stay.
            if (vertex) {
                // On the next load the symbol mode -1 clears the vertex switch in BuildAreaPages.
                PutInt(entry, L.ColorMode, -1);
                PutInt(entry, L.SymbolMode, -1);
            } else {
                // Both values are needed: BuildAreaPages recognises a switched off edge only by a
                // constant mode together with the symbol -1. The area point is recognised by the
                // -1 alone.
                PutInt(entry, L.SymbolMode, smConstant);
                PutInt(entry, L.SymbolValue, -1);
            }
            continue;
        }
        // A transfer combo without a choice keeps the look's transfer; the modes then follow that transfer.
        TColorTransferItem *colorTransfer = ChosenColorTransfer(L.ColorTrfs);
        if (colorTransfer && colorTransfer->Transfer)
            Put(entry, L.ColorTransfer, OleVariant::FromUnknown(ComPtr<IUnknown>(colorTransfer->Transfer)));
        // Decides between the plain and the Transfer variant of a mode. A Protected transfer gives
        // the plain one, and a Standard transfer does so only if the look has DirectForStandard.
        // For example, a transfer that is Standard but not Protected, in a look without that flag,
        // leads to smColumnTransfer.
        const bool colorDirect = colorTransfer
                                     ? colorTransfer->Protected || (L.DirectForStandard && colorTransfer->Standard)
                                     : IsStdColorTransfer(Get(entry, L.ColorTransfer).AsUnknown());
        if (L.rbC1->isChecked()) {
            // A constant colour has a single mode whatever the transfer, unlike a constant symbol,
            // which has two.
            PutInt(entry, L.ColorMode, smConstant);
            PutInt(entry, L.ColorValue, qint32(L.btColor->Color()));
        } else if (L.rbC2->isChecked()) {
            PutInt(entry, L.ColorMode, colorDirect ? smColumn : smColumnTransfer);
            // The column is stored by its name as a string, which is the form BuildAreaPages
            // expects when it selects the column again.
            Put(entry, L.ColorValue, OleVariant(L.ColorDB->currentText()));
        } else if (L.rbC3->isChecked()) {
            PutInt(entry, L.ColorMode, colorDirect ? smExpression : smExpressionTransfer);
            ApplyExpressionValue(entry, L.ColorValue, L.ColorEx->text());
        }

        TSymbolTransfersItem *symbolTransfer = ChosenSymbolTransfer(L.SymbolTrfs);
        if (symbolTransfer && symbolTransfer->Transfer)
            Put(entry, L.SymbolTransfer, OleVariant::FromUnknown(ComPtr<IUnknown>(symbolTransfer->Transfer)));
        // For symbols only Standard counts; neither Protected nor DirectForStandard plays a part
        // here.
        const bool symbolStandard = symbolTransfer ? symbolTransfer->Standard
                                                   : IsStdSymbolTransfer(Get(entry, L.SymbolTransfer).AsUnknown());
        if (L.rbS1->isChecked()) {
            // Both modes check the same radio button on loading. They tell a symbol of a standard
            // transfer from one of another transfer.
            PutInt(entry, L.SymbolMode, symbolStandard ? smConstant : smConstantOther);
            // A symbol combo without a choice leaves the stored symbol as it is.
            if (L.SymbolValues->currentIndex() >= 0)
                Put(entry, L.SymbolValue, SymbolComboValue(L.SymbolValues));
        } else if (L.rbS2->isChecked()) {
            PutInt(entry, L.SymbolMode, symbolStandard ? smColumn : smColumnTransfer);
            Put(entry, L.SymbolValue, OleVariant(L.SymbolDB->currentText()));
        } else if (L.rbS3->isChecked()) {
            // As with the column modes, the transfer alone decides the variant; the expression
            // text is stored the same way for both.
            PutInt(entry, L.SymbolMode, symbolStandard ? smExpression : smExpressionTransfer);
            ApplyExpressionValue(entry, L.SymbolValue, L.SymbolEx->text());
        }
    }
}
