// The properties dialog of one legend item: a tree of pages on the left (tvP) and a page stack without tabs on the
// right (pgP). Which pages the tree offers depends on the kind of the layer's main view entry. Nothing reaches the
// layer before OK or Refresh; transfers made or edited through the transfer buttons change the project at once.
#pragma once

#include "foundation/ButtonsEx.h"
#include "foundation/uClassesEx.h"
#include "foundation/uOwnerDraw.h"
#include "outside/uMRDataMgrIntf.h"
#include "outside/uMRLanguageIntf.h"
#include "outside/uMirOcxIntf.h"
#include "layerdialogs/uMLIPForm.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QMap>
#include <QPair>
#include <array>
#include <memory>
#include <functional>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QStackedWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TFocusLabel;
struct TAreaLookNames;
class TImageList;
class TMapLegendItem_;
class ILayerDialogsHost;
class TSymbolTransferDraw;
class TSymbolTransfersItem;
class TColorTransferItem;
class TPreviewFrame;
class IMRRaster;
class IMRRowReader;

// Help contexts of the pages.
enum : qint32 {
    hcMLIOptions = 15101,
    hcMLIColor = 15102,
    hcMLISymbol = 15103,
    hcMLISelect = 15104,
    hcMLIPoint = 15105,
    hcMLILine = 15106,
    hcMLIAreaEdge = 15107,
    hcMLIAreaPoint = 15114,
    hcMLIAreaVertex = 15118,
    hcMLITransparency = 15108,
    hcMLIMapSheet = 15109,
    hcMLIGrid = 15110,
    hcMLIKDG = 15116,
    hcMLIRaster = 15111,
    hcMLIRasterPreview = 15112,
    hcMLIRasterEdge = 15113,
    hcMLIRasterDescription = 115113,
    hcMLITextStyle = 15114,
    hcMLIDescription = 15115,
};

class TMLItemProperties70F : public TMLIPForm {
    Q_OBJECT
public:
    explicit TMLItemProperties70F(QWidget *Owner);
    ~TMLItemProperties70F() override;

    // ---- fields of the frame
    TMapLegendItem_ *MLItem = nullptr;
    qint32 StartPage = 0;
    bool FirstActivation = true;
    // Image index of the page-less atlas node; -2 while there is none.
    qint32 AtlasNodeImage = -2;
    // The data manager's data set that lists the layer's columns.
    ComPtr<ITDataSet> DataSet;
    // The root node of the description pages (set by the description pages).
    QTreeWidgetItem *DescrNode = nullptr;

    // ---- frame controls
    QTreeWidget *tvP;
    QStackedWidget *pgP;
    QPushButton *btReset, *btRefresh, *btOK, *btCancel, *btHelp;
    QFrame *bButtons;

    // ---- options page
    QWidget *tsOptions;
    QLabel *laLayer, *imLayer;
    // The label of eDescr.
    QLabel *eDescrLabel;
    QFrame *bLayer;
    QLineEdit *eDescr;
    QCheckBox *cbVisible, *cbLocatable;
    QLabel *laScale, *imScale;
    QFrame *bScale;
    QCheckBox *cbMinScale, *cbMaxScale;
    QSpinBox *seMinScale, *seMaxScale;
    QLabel *laPreviewW, *imPreviewW;
    QFrame *bPreviewW;
    QCheckBox *cbPreviewW;

    // ---- transparency page
    QWidget *tsTransparency;
    QLabel *laTransparency, *imTransparency, *laMinTransparency, *laMaxTransparency, *laActTransparency, *laPercent;
    QFrame *bTransparency;
    QSlider *tbTransparency;
    QLineEdit *eTransparency;
    QSpinBox *udTransparency;

    // ---- grid page
    QWidget *tsGrid;
    QLabel *laGrid, *imGrid, *laGridC, *laGridST, *laGridS, *laGridV;
    QFrame *bGrid;
    TColorDownButton *btGridC;
    QRadioButton *rbGrid1, *rbGrid2;
    QStackedWidget *nbGrid;
    QComboBox *cbGridST;
    TOwnerDrawComboBox *cbGridS;
    QToolButton *TBXItem9;
    QLineEdit *eGridV;

    // ---- map sheet page
    QWidget *tsMapSheet;
    QLabel *laMS1, *imMS1, *laMS1C, *laMS1S, *laMS2, *imMS2, *laMS2C, *laMS2S;
    QFrame *bMS1, *bMS2;
    TColorDownButton *btMS1C, *btMS2C;
    TOwnerDrawComboBox *cbMS1S, *cbMS2S;
    QToolButton *TBXItem7, *TBXItem8;

    // ---- cartodiagram page
    QWidget *tsKDG;
    QLabel *laKDG, *imKDG, *laKDGList;
    QFrame *bKDG;
    QCheckBox *cbKDGVisble, *cbKDGLeg;
    TOwnerDrawComboBox *cbKDGList;
    // Pictures of the cartodiagram types.
    std::unique_ptr<TImageList> ilKDG;

    // ---- colour page
    QWidget *tsColor;
    QLabel *laColor, *imColor, *laColTrfs, *laColVal, *laColDb, *laColEx;
    QFrame *bColor;
    QRadioButton *rbCol1, *rbCol2, *rbCol3, *rbCol4;
    TOwnerDrawComboBox *cbColTrfs;
    QToolButton *tbColTrfNew, *tbColTrfWiz, *tbColTrfEdit, *tbColTrfPrev;
    QStackedWidget *nbCol;
    TColorDownButton *btColVal;
    TOwnerDrawComboBox *cbColDB;
    QLineEdit *eColEx;
    QPushButton *btColEx;
    QCheckBox *cbColSym, *cbColOther;

    // ---- symbol page
    QWidget *tsSymbol;
    QLabel *laSymbol, *imSymbol, *laSymTrfs, *laSymVal, *laSymNum, *laSymDb, *laSymEx;
    QFrame *bSymbol;
    QRadioButton *rbSym1, *rbSym2, *rbSym3, *rbSym4;
    TOwnerDrawComboBox *cbSymTrfs;
    QToolButton *tbSymTrfNew, *tbSymTrfWiz, *tbSymTrfEdit, *tbSymTrfPrev;
    QStackedWidget *nbSym;
    TOwnerDrawComboBox *cbSymVal;
    QSpinBox *seSymNum;
    QToolButton *tbPreview1;
    TOwnerDrawComboBox *cbSymDB;
    QLineEdit *eSymEx;
    QPushButton *Button4;
    QCheckBox *cbTranspSym, *cbSymOther;

    // ---- selection page
    QWidget *tsSelect;
    QLabel *laSelect, *imSelect, *laSelectType, *laSel, *imSel, *laUnSel, *imUnSel, *laSelCol, *laSelSym, *laUnSelCol,
        *laUnSelSym;
    QFrame *bSelect, *bSel, *bUnSel;
    QComboBox *cbSelect;
    QCheckBox *cbSelUseCol, *cbSelUseSym, *cbUnselUseCol, *cbUnselUseSym;
    TColorDownButton *btSel, *btUnSel;
    TOwnerDrawComboBox *cbSelSym, *cbUnSelSym;
    QToolButton *TBXItem1, *TBXItem2;

    // ---- point page
    QWidget *tsPoint;
    QLabel *laPoint, *imPoint, *laAngle, *laAngleDB;
    QFrame *bPoint;
    QRadioButton *rbPAngle1, *rbPAngle2, *rbPAngle3;
    QStackedWidget *nbAngle;
    QLineEdit *eAngle;
    TOwnerDrawComboBox *cbAngle;

    // ---- line page
    QWidget *tsLine;
    QLabel *laLine1, *imLine1, *laLine2, *imLine2, *laLine3, *imLine3, *laColLin1Val, *laColLin2Val, *laColLin3Val,
        *laSymValLin1, *laSymValLin2;
    QFrame *bLine1, *bLine2, *bLine3;
    QCheckBox *cbLin1, *cbLin2, *cbLin3;
    TColorDownButton *btColLin1Val, *btColLin2Val, *btColLin3Val;
    TOwnerDrawComboBox *cbSymValLin1, *cbSymValLin2;
    QToolButton *TBXItem3, *TBXItem4;

    // ---- area pages: the edge, the area point and the vertices, each with an overview page holding its switch and
    // links, a colour page and a symbol page laid out alike.
    struct TAreaLook {
        // The view-entry properties of the look.
        const char *ColorMode, *ColorValue, *SymbolMode, *SymbolValue, *ColorTransfer, *SymbolTransfer;
        qint32 Geometry;            // of the symbols offered: 2 lines, 1 points
        bool DirectForStandard;     // a standard colour transfer also gives the direct colour modes (the edge)
        const char *NoSymbolsText;  // the message of an empty symbol choice; nil: the look is not checked
        QWidget *Overview = nullptr, *ColorPage = nullptr, *SymbolPage = nullptr;
        QLabel *laOverview = nullptr, *imOverview = nullptr, *laCol2 = nullptr, *imCol2 = nullptr;
        QLabel *laSym2 = nullptr, *imSym2 = nullptr;
        QFrame *bOverview = nullptr, *bCol2 = nullptr, *bSym2 = nullptr;
        QCheckBox *Switch = nullptr;
        TFocusLabel *liColor = nullptr, *liSymbol = nullptr;
        QLabel *imLiColor = nullptr, *imLiSymbol = nullptr; // the links' images
        QLabel *laColor = nullptr, *imColor = nullptr, *laSymbol = nullptr, *imSymbol = nullptr;
        QFrame *bColor = nullptr, *bSymbol = nullptr;
        QRadioButton *rbC1 = nullptr, *rbC2 = nullptr, *rbC3 = nullptr;
        QRadioButton *rbS1 = nullptr, *rbS2 = nullptr, *rbS3 = nullptr;
        QLabel *laCTrfs = nullptr, *laC = nullptr, *laCDB = nullptr, *laCEx = nullptr;
        QLabel *laSymTrf = nullptr, *laSVal = nullptr, *laSymNum = nullptr, *laSDB = nullptr, *laSEx = nullptr;
        QComboBox *ColorTrfs = nullptr, *SymbolTrfs = nullptr;
        QToolButton *tbColNew = nullptr, *tbColWizard = nullptr, *tbColEdit = nullptr, *tbColPrev = nullptr;
        QToolButton *tbSymNew = nullptr, *tbSymWizard = nullptr, *tbSymEdit = nullptr, *tbSymPrev = nullptr;
        QStackedWidget *nbC = nullptr, *nbS = nullptr;
        TColorDownButton *btColor = nullptr;
        TOwnerDrawComboBox *ColorDB = nullptr, *SymbolDB = nullptr, *SymbolValues = nullptr;
        QLineEdit *ColorEx = nullptr, *SymbolEx = nullptr;
        QPushButton *btColorEx = nullptr, *btSymbolEx = nullptr;
        QSpinBox *SymbolNumber = nullptr;
        QToolButton *SymbolPreview = nullptr;
    };
    TAreaLook AreaEdge{"Mode3", "Value3", "Mode4", "Value4", "Transfer3", "Transfer4", 2, true, "msNoSelectLinesInTransfer"};
    TAreaLook AreaPoint{"Mode5", "Value5", "Mode6", "Value6", "Transfer5", "Transfer6", 1, false,
                        "msNoSelectPointsInTransfer"};
    TAreaLook AreaVertex{"Mode7", "Value7", "Mode8", "Value8", "Transfer7", "Transfer8", 1, false, nullptr};
    // The controls by their names.
    QWidget *&tsAreaE = AreaEdge.Overview, *&tsAreaEC = AreaEdge.ColorPage, *&tsAreaES = AreaEdge.SymbolPage;
    QWidget *&tsAreaP = AreaPoint.Overview, *&tsAreaPC = AreaPoint.ColorPage, *&tsAreaPS = AreaPoint.SymbolPage;
    QWidget *&tsAreaV = AreaVertex.Overview, *&tsAreaVC = AreaVertex.ColorPage, *&tsAreaVS = AreaVertex.SymbolPage;
    QCheckBox *&cbShowEdge = AreaEdge.Switch, *&cbAreaP = AreaPoint.Switch, *&cbAreaV = AreaVertex.Switch;
    TFocusLabel *&liAreaEC = AreaEdge.liColor, *&liAreaES = AreaEdge.liSymbol, *&liAreaPC = AreaPoint.liColor,
                *&liAreaPS = AreaPoint.liSymbol, *&liAreaVC = AreaVertex.liColor, *&liAreaVS = AreaVertex.liSymbol;
    QRadioButton *&rbEdgeC1 = AreaEdge.rbC1, *&rbEdgeC2 = AreaEdge.rbC2, *&rbEdgeC3 = AreaEdge.rbC3,
                 *&rbEdgeS1 = AreaEdge.rbS1, *&rbEdgeS2 = AreaEdge.rbS2, *&rbEdgeS3 = AreaEdge.rbS3;
    QRadioButton *&rbAreaPC1 = AreaPoint.rbC1, *&rbAreaPC2 = AreaPoint.rbC2, *&rbAreaPC3 = AreaPoint.rbC3,
                 *&rbAreaPS1 = AreaPoint.rbS1, *&rbAreaPS2 = AreaPoint.rbS2, *&rbAreaPS3 = AreaPoint.rbS3;
    QRadioButton *&rbAreaVC1 = AreaVertex.rbC1, *&rbAreaVC2 = AreaVertex.rbC2, *&rbAreaVC3 = AreaVertex.rbC3,
                 *&rbAreaVS1 = AreaVertex.rbS1, *&rbAreaVS2 = AreaVertex.rbS2, *&rbAreaVS3 = AreaVertex.rbS3;
    QComboBox *&cbEdgeCTrfs = AreaEdge.ColorTrfs, *&cbEdgeSymTrf = AreaEdge.SymbolTrfs,
              *&cbAreaPColTrfs = AreaPoint.ColorTrfs, *&cbAreaPSymTrf = AreaPoint.SymbolTrfs,
              *&cbAreaVColTrfs = AreaVertex.ColorTrfs, *&cbAreaVSymTrf = AreaVertex.SymbolTrfs;
    QStackedWidget *&nbEdgeC = AreaEdge.nbC, *&nbEdgeS = AreaEdge.nbS, *&nbAreaPC = AreaPoint.nbC,
                   *&nbAreaPS = AreaPoint.nbS, *&nbAreaVC = AreaVertex.nbC, *&nbAreaVS = AreaVertex.nbS;
    TColorDownButton *&btEdgeC = AreaEdge.btColor, *&btAreaPC = AreaPoint.btColor, *&btAreaVC = AreaVertex.btColor;
    TOwnerDrawComboBox *&cbEdgeCDB = AreaEdge.ColorDB, *&cbEdgeSDB = AreaEdge.SymbolDB,
                       *&cbEdgeSVal = AreaEdge.SymbolValues, *&cbAreaPCDB = AreaPoint.ColorDB,
                       *&cbAreaPSDB = AreaPoint.SymbolDB, *&cbAreaPSVal = AreaPoint.SymbolValues,
                       *&cbAreaVCDB = AreaVertex.ColorDB, *&cbAreaVSDB = AreaVertex.SymbolDB,
                       *&cbAreaVSVal = AreaVertex.SymbolValues;
    QLineEdit *&eEdgeCEx = AreaEdge.ColorEx, *&eEdgeSEx = AreaEdge.SymbolEx, *&eAreaPCEx = AreaPoint.ColorEx,
              *&eAreaPSEx = AreaPoint.SymbolEx, *&eAreaVCEx = AreaVertex.ColorEx, *&eAreaVSEx = AreaVertex.SymbolEx;
    QSpinBox *&seEdgeSymNum = AreaEdge.SymbolNumber, *&seAreaPSymNum = AreaPoint.SymbolNumber,
             *&seAreaVSymNum = AreaVertex.SymbolNumber;
    QLabel *&laEdgeSymNum = AreaEdge.laSymNum, *&laAreaPSymNum = AreaPoint.laSymNum,
           *&laAreaVSymNum = AreaVertex.laSymNum;

    // ---- raster pages: colour and gamma, edge, description and its style, halo, preview
    QWidget *tsRaster;
    QLabel *laRasterC, *imRaster, *laColorR, *laRasterG, *laRasGamma, *laRasterF, *laRasterT;
    QFrame *bRasterC, *bRasterG, *bRasterF, *bRasterT;
    QRadioButton *rbRasC1, *rbRasC2;
    TColorDownButton *btColorR;
    QSlider *tbRasGamma;
    QPushButton *btRasG1;
    // c1Panel .. c10Panel: the tint at ten luminances.
    std::array<QFrame *, 10> GammaSwatches{};
    QComboBox *cbRasFilter;
    QCheckBox *cbRasTr;
    QWidget *tsRasterE;
    QLabel *laRasterE, *imRasterE, *laRasE, *laRasEC, *laRasES;
    QFrame *bRasterE;
    QRadioButton *rbRasE1, *rbRasE2, *rbRasE3;
    TColorDownButton *cbRasEC;
    TOwnerDrawComboBox *cbRasES;
    QToolButton *TBXItem10;
    QWidget *tsRasterD;
    QLabel *laRasterD, *imRasterD, *laRasterDT, *laRasterDC, *imRasterDC, *laRasterDCB;
    QFrame *bRasterD;
    QCheckBox *cbRasterDV, *cbRasterDC;
    QLineEdit *eRasterD;
    TColorDownButton *btRasterDC;
    QWidget *tsRasterDS;
    QLabel *laRasterDS, *imRasterDS, *laRasterDTr, *laRasterDVal, *laRasterDN, *laRasterDA;
    TOwnerDrawComboBox *cbRasterDTr, *cbRasterDVal, *cbRasterA;
    QSpinBox *seRasterDN;
    QCheckBox *cbRasterDT;
    QWidget *tsDescrOther;
    QLabel *laTextOther, *imTextOther, *laColHalo, *laSizeHalo;
    QFrame *bTextOther;
    QCheckBox *cbVisibleHalo;
    TColorDownButton *btColHalo;
    QLineEdit *eSizeHalo;
    QWidget *tsRasterP;
    QLabel *laRasterP, *imRasterP;
    QFrame *bRasterP;
    TPreviewFrame *PreviewFrame1;
    // The pictures of the nine text alignments.
    std::unique_ptr<TImageList> imAlign;

    // ---- raster state
    // The raster object of the main entry (its reader gives the preview) and its pixel kind (-1 unknown).
    ComPtr<IMRRaster> RasterObject;
    qint16 RasterKind = -1;
    // The gamma loaded from the entry (1.0 when it holds none).
    double Gamma = 1.0;
    // The screen shows more than 256 colours: the preview is offered.
    bool DeepDisplay = true;
    // The gamma was set by the user (the track bar moved, or reset by an action) since the pages were loaded.
    bool GammaTouched = false;
    // The raster pages are being loaded (their changes are no user's).
    bool RasterLoading = false;
    bool PreviewUpToDate = false;
    bool PreviewBusy = false;
    ComPtr<IMRRowReader> RasterReader;
    QByteArray PixelBuffer;
    qint32 PreviewWidth = 0, PreviewHeight = 0;
    std::unique_ptr<QImage> PreviewBitmap;
    std::array<quint8, 256> IndexTable{};
    // The screen's bits per pixel (tests put another answer here).
    static inline std::function<qint32()> ScreenDepth;

    // ---- text style page
    QWidget *tsTextStyle;
    QLabel *laTextStyle, *imTextStyle, *laStyleTrfs, *laStyleVal, *laStyleNum, *laStyleDB;
    QFrame *bTextStyle;
    QRadioButton *rbTStyle1, *rbTStyle2, *rbTStyle3;
    TOwnerDrawComboBox *cbStyleTrfs, *cbStyleVal, *cbStyleDB;
    QStackedWidget *nbStyle;
    QSpinBox *seStyleNum;
    QCheckBox *cbTranspText;

    // ---- description pages
    QWidget *tsDescr;
    QLabel *laDescr, *imDescr, *laDescrText, *laDesText, *laDescrTextDB, *laDesText2, *laDescrTextDB2, *laDesText3,
        *laDescrTextDB3;
    QFrame *bDescr, *bDescrText;
    QCheckBox *cbShowDes, *cbDescr2, *cbDescr3;
    QRadioButton *rbDescSel1, *rbDescSel2, *rbDescSel3;
    QRadioButton *rbDes1, *rbDes2, *rbDes1_2, *rbDes2_2, *rbDes1_3, *rbDes2_3;
    QStackedWidget *nbDescr, *nbDescr2, *nbDescr3;
    QLineEdit *eDesText, *eDesText2, *eDesText3;
    QPushButton *Button1, *Button2, *Button3;
    TOwnerDrawComboBox *cbDescrText, *cbDescrText2, *cbDescrText3;
    QWidget *tsDescrCol;
    QLabel *laDescrCol, *imDescrCol, *laDescrColTrfs, *laDescrColor, *laDescrColDb;
    QFrame *bDescrCol;
    QRadioButton *rbDescrCol1, *rbDescrCol2;
    TOwnerDrawComboBox *cbDescrColTrfs, *cbDescrColDb;
    QWidget *TBToolbar3;
    QToolButton *tbDescrColTrfNew, *tbDescrColTrfWiz, *tbDescrColTrfEdit, *tbDescrColTrfPrev;
    QStackedWidget *nbDescrCol;
    TColorDownButton *btDescrColor;
    QCheckBox *cbDescrColUseStyle;
    QWidget *tsDescrStyle;
    QLabel *laDescrStyle, *imDescrStyle, *laDStyleTrfs, *laDStyleVal, *laDStyleNum, *laDStyleDB, *laDesrAlign;
    QFrame *bDescrStyle;
    QRadioButton *rbDescrStyle1, *rbDescrStyle2;
    TOwnerDrawComboBox *cbDStyleTrfs, *cbDStyleVal, *cbDStyleDB, *cbDesrAlign;
    QStackedWidget *nbDescrStyle;
    QSpinBox *seDStyleNum;
    QCheckBox *cbDTransp;
    // The description entries the pages were loaded from (the third one made when missing).
    ComPtr<IViewEntry> DescrEntries[3];

    // ---- the frame (13.101)
    void SetCaptions();
    void BuildPageTree();
    // Applies every page to the layer, in order (after OK or Refresh).
    void ApplyPages();
    void ShowHelp();
    void SyncTreeToPage();
    void LayoutSectionHeaders();
    // The checks of OK and Refresh; false keeps the dialog open.
    bool FormCloseQuery(int ModalResult);
    void FormActivate();
    void FormClose();
    void tvPClick();
    void tvPGetSelectedIndex();
    void btResetClick();
    void btHelpClick() { ShowHelp(); }
    // Makes a page active (the tree follows through SyncTreeToPage when the page keeps its node).
    void ShowPage(QWidget *Page) override;
    QWidget *ActivePage() const;
    // The node that shows a page (nil when none).
    QTreeWidgetItem *NodeOfPage(QWidget *Page) const;
    qint32 PageHelpContext(QWidget *Page) const;

    // ---- the common pages (13.102)
    void LoadOptionsPage();
    void ApplyOptionsPage();
    void UpdateScaleControls();
    void BuildAnnotationPage();
    void ApplyAnnotationPage();
    void BuildAtlasNode();
    void ShowAtlasSettings();
    void BuildGridPage();
    bool ValidateGridPage();
    void ApplyGridPage();
    void ShowGridMode();
    void FillGridSymbols();
    void BuildMapSheetPage();
    void ApplyMapSheetPage();
    void BuildKDGPage();
    void ApplyKDGPage();
    // Adds the transparency node and loads its controls from an entry's transparency property.
    void AddTransparencyNode(const ComPtr<IViewEntry> &Entry);
    // Name: the entry's transparency property (rasters keep theirs in Value1).
    void LoadTransparency(const ComPtr<IViewEntry> &Entry, const char *Name = "Transparency");
    void tsTransparencyShow();
    void tbTransparencyChange();
    void udTransparencyChangingEx(int Value);
    void cbKDGListDrawItem(QPainter &Canvas, int Index, const QRect &Rect, bool Selected);
    // Marks the raster preview out of date (the raster pages keep it).
    std::function<void()> OnRasterPreviewOutdated;

    // ---- the page control families (13.103)
    void FillCombos();
    // The column combos: all of them, and the numeric ones (integer and floating-point columns only).
    QList<QComboBox *> ColumnCombos, NumericColumnCombos;
    void FillColumnCombos();
    void cbColDBDrawItem(QComboBox *Combo, QPainter &Canvas, int Index, const QRect &Rect, bool Selected);
    // The type code of the chosen column of a column combo (0 when none is chosen).
    qint32 ChosenColumnType(QComboBox *Combo) const;

    // ---- the vector colour and symbol pages (13.110)
    void BuildVectorPages();
    bool ValidateVectorPages();
    void ApplyVectorPages();
    void ShowColorMode();
    void ShowSymbolMode();
    void FillSymbolValues();
    void rbCol1Click();
    void rbCol2Click();
    void rbSym1Click() { ShowSymbolMode(); }
    void cbSymTrfsChange() { FillSymbolValues(); }
    void cbSymValChange();
    void seSymNumChange();
    // Writes an expression edit's text as a value of the layer's entry (handler tagged with the expression's ID).
    using TMLIPForm::ApplyExpressionValue;
    void ApplyExpressionValue(const ComPtr<IViewEntry> &Entry, const char *ValueName, const QString &Text)
    {
        TMLIPForm::ApplyExpressionValue(MLItem, Entry, ValueName, Text);
    }
    // The symbol draw of a symbol transfer item for the layer's geometry (nil when none).
    TSymbolTransferDraw *GeometryDraw(const TSymbolTransfersItem *Item) const;

    // ---- the selection page (13.111)
    void BuildSelectPage();
    void ApplySelectPage();
    void SetSelectCaptions();
    void cbSelSymClick();
    void cbUnSelSymClick();

    // ---- the point and line pages (13.112)
    void BuildPointPage();
    void BuildLinePage();
    bool ValidatePointPage();
    void ApplyPointPage();
    void ApplyLinePage();
    void SetPointCaptions();
    void SetLineCaptions();
    void ShowAngleMode();
    void rbPAngle1Click() { ShowAngleMode(); }
    // The layer's data has the native angle column (native blocks, DGN and VYK).
    bool NativeAngleAllowed() const;
    // Free line ends can be shown (a shapefile open for editing, a native block, data ready for editing).
    bool FreeEndsAllowed() const;
    // The unit angles are shown and typed in: the AngleUnit option (0 degrees, 1 radians, 2 grads).
    qint32 AngleUnit() const;

    // ---- the area pages (13.113)
    void BuildAreaPages();
    bool ValidateAreaPages();
    void ApplyAreaPages();
    void SetAreaCaptions();
    void ShowEdgeControls() { ShowLookControls(AreaEdge); }
    void ShowAreaPointControls() { ShowLookControls(AreaPoint); }
    void ShowVertexControls() { ShowLookControls(AreaVertex); }
    void FillEdgeSymbolValues(bool StateOnly) { FillLookSymbolValues(AreaEdge, StateOnly); }
    void FillAreaPointSymbolValues(bool StateOnly) { FillLookSymbolValues(AreaPoint, StateOnly); }
    void FillVertexSymbolValues(bool StateOnly) { FillLookSymbolValues(AreaVertex, StateOnly); }
    void ShowLookControls(TAreaLook &Look);
    void FillLookSymbolValues(TAreaLook &Look, bool StateOnly);
    // The look's overview link: its colour or symbol page shown with its tree node.
    void LookLinkClick(QWidget *Page);

    // ---- the raster pages
    void BuildRasterPages();
    void ApplyRasterPages();
    void SetRasterCaptions();
    void FillRasterDescrTransfers();
    void FillRasterDescrStyles();
    void ShowRasterDescrStyleNumber();
    void ShowRasterColorMode();
    void rbRasC1Click();
    void btColorRClick();
    void tbRasGammaChange();
    void btRasG1Click();
    void cbRasESClick();
    void seRasterDNChange();
    void btRasterDCClick();
    void cbDesrAlignDrawItem(QComboBox *Combo, QPainter &Canvas, int Index, const QRect &Rect, bool Selected);
    // The raster is bi-level (pixel kind 0; without a raster object: the legend item says so).
    bool BinaryRaster() const;
    // The raster file of the main entry.
    QString RasterFileName() const;
    // Fills an alignment combo with the nine alignments; the code of each item is its data.
    void FillAlignmentItems(QComboBox *Combo);
    // The item of an alignment code (0 when none carries it).
    static int AlignmentPosition(const QComboBox *Combo, qint32 Code);

    // ---- raster tint, gamma and preview
    double GetGamma() const;
    void SetGammaPosition(double Value);
    void DrawGammaSwatches();
    bool GetRasterReader();
    void RecolorPreview();
    void tsRasterPShow();
    void tsRasterPHide();
    void FormMouseWheel(QObject *Sender, Qt::KeyboardModifiers Shift, int WheelDelta, const QPoint &MousePos,
                        bool &Handled);
    void MarkPreviewOutdated() { PreviewUpToDate = false; }
    // While the preview is read: stops the read and keeps Action until the read has ended (after the actions that
    // came before it); true when deferred.
    bool DeferWhilePreviewReads(std::function<void()> Action);

    // ---- the text style pages
    void BuildTextPages();
    bool ValidateTextPages();
    void ApplyTextPages();
    void SetTextStyleCaptions();
    void FillTextStyles();
    void ShowTextStyleMode();
    void ShowTextStyleNumber();
    void rbTStyle1Click() { ShowTextStyleMode(); }
    void cbStyleTrfsChange() { FillTextStyles(); }
    void cbStyleValChange() { ShowTextStyleNumber(); }
    void seStyleNumChange();
    // The layer's data is a text table of the own data blocks.
    bool OwnBlockTextTable() const;
    // The colour page loaded from and written to the main entry (shared by vector and text layers).
    void LoadColorPage();
    void ApplyColorPage();
    // The colour and symbol sources as the pages show them, and as they were loaded.
    TShownSource ShownColorSource() const;
    TShownSource ShownSymbolSource() const;
    TShownSource LoadedColorSource, LoadedSymbolSource;
    // The main entry's transparency and, when the layer has them, its selection entries'.
    void ApplyTransparencyPage();

    // ---- the description pages
    void BuildDescriptionPages();
    bool ValidateDescriptionPages();
    // The column choices of the description pages in use: false (refused) when one has none.
    bool ValidateDescriptionColumns();
    void ApplyDescriptionPages();
    void SetDescriptionCaptions();
    void ShowDescrControls();
    void ShowDescr2Controls();
    void ShowDescr3Controls();
    void ShowDescrTextMode();
    void ShowDescrColorMode();
    void ShowDescrStyleMode();
    void FillDescrStyles();
    void ShowDescrStyleNumber();
    void cbShowDesClick() { ShowDescrControls(); }
    void rbDes1Click() { ShowDescrTextMode(); }
    void rbDes1_2Click() { ShowDescr2Controls(); }
    void rbDes1_3Click() { ShowDescr3Controls(); }
    void rbDescrCol1Click() { ShowDescrColorMode(); }
    void rbDescrStyle1Click() { ShowDescrStyleMode(); }
    void cbDStyleTrfsChange() { FillDescrStyles(); }
    void cbDStyleValChange() { ShowDescrStyleNumber(); }
    void seDStyleNumChange();

    // The style samples are rendered at the map window's rounded scale and relative scale.
    void StyleSampleScales(qint32 &Scale, qint32 &RelScale) const override;
    // Refuses a reference to a named expression the project does not have: its page and notebook page shown, the
    // edit focused with its text selected. True when the edit holds such a reference.
    bool RefuseUnknownExpression(QLineEdit *Edit, QWidget *Page, QStackedWidget *Notebook, int NotebookPage);

    // ---- helpers
    ILayerDialogsHost *App() const override;
    TMapLegendItem_ *FamilyLayer() const override { return MLItem; }
    ComPtr<IViewEntry> Entry() const;
    qint32 EntryKind() const;
    qint32 GeometrySubtype() const override;
    // The vector layer has the cartodiagram page.
    bool HasKDGPage() const;
    // A tree node with a language text, an image and its page.
    QTreeWidgetItem *AddNode(QTreeWidgetItem *Parent, const QString &Key, const QString &Image, QWidget *Page);

    // The section headers in the order they are laid out (label, bevel); pages that come later append theirs.
    QList<QPair<QLabel *, QFrame *>> SectionHeaders;
    // Pages with their help contexts.
    QMap<QWidget *, qint32> HelpContexts;

protected:
    void showEvent(QShowEvent *Event) override;
    void closeEvent(QCloseEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;
    void wheelEvent(QWheelEvent *Event) override;
    void done(int Result) override;

private:
    bool FClosing = false;
    // Actions that came while the preview was read, in their order; they run when the read has ended.
    QList<std::function<void()>> FPendingActions;
    // The page shown before the current one (the preview page hears when it is left).
    QWidget *FShownPage = nullptr;
    void PageChanged();
    void CreateFrame();
    void CreateOptionsPage();
    void CreateTransparencyPage();
    void CreateGridPage();
    void CreateMapSheetPage();
    void CreateKDGPage();
    void CreateSelectPage();
    void CreatePointPage();
    void CreateLinePage();
    void CreateAreaPages();
    void CreateAreaLook(TAreaLook &Look, const TAreaLookNames &Names);
    void CreateColorPage();
    void CreateSymbolPage();
    void CreateRasterPages();
    void CreateTextStylePage();
    void CreateDescriptionPages();
    void CreateMembers();
    QWidget *AddPage(const char *Name, qint32 HelpContext);
    void FormCreate();
    void FormDestroy();
};

// The dialog on one layer: true after OK (modal result 1) or Refresh (100), Refresh true exactly for Refresh.
bool EditMLItemPropertiesByDialog(QWidget *Owner, TMapLegendItem_ *MLItem, bool &Refresh, qint32 StartPage);

// Makes the dialogs the legend's entries for the properties of one layer and of several layers (at program start).
void RegisterLayerDialogs();
