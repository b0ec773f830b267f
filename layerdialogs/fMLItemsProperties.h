// The properties of several layers of one kind (points, lines, areas, texts, binary rasters, colour rasters, grids
// or map sheets) in one dialog: a tree of pages on the left (tvSel) and a page stack without tabs (pgSet). Every
// page shows what the layers share; where they differ it keeps each layer's own value (a grayed box, or the first
// radio button of a group), and OK writes back only what the user set.
#pragma once

#include "layerdialogs/uMLIPForm.h"
#include "layerdialogs/uMLIPTools.h"

#include <QList>
#include <QMap>
#include <QPair>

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

// Help contexts of the dialog and its pages.
enum : qint32 {
    hcMLIPItems = 15210,
    hcMLIPItemsCommon = 15211,
    hcMLIPItemsColor = 15212,
    hcMLIPItemsSymbol = 15213,
    hcMLIPItemsSelected = 15214,
    hcMLIPItemsPoints = 15215,
    hcMLIPItemsLines = 15216,
    hcMLIPItemsAreas = 15217,
    hcMLIPItemsTransp = 15218,
    hcMLIPItemsGrids = 15219,
    hcMLIPItemsMapSheets = 15220,
    hcMLIPItemsRasColor = 15221,
    hcMLIPItemsRasEdge = 15222,
};

class TMLPrp_Vector : public TMLIPForm {
    Q_OBJECT
public:
    explicit TMLPrp_Vector(QWidget *Owner);
    ~TMLPrp_Vector() override;

    // ---- fields
    // The layers to edit, in the legend's order (owned by the caller).
    QList<TMapLegendItem_ *> Layers;
    ILayerDialogsHost *Application = nullptr;
    // 1 points, 2 lines, 3 areas (4, 5, 6 alike) in the vector dialogs; 0 otherwise.
    qint32 GeometryKind = 0;
    // The kind of a dialog that is not a vector dialog.
    bool Grid = false, MapSheet = false, BinaryRaster = false, ColorRaster = false, Texts = false;
    // The gamma chosen on the colour raster page.
    double Gamma = 1.0;

    // ---- frame
    QTreeWidget *tvSel;
    QStackedWidget *pgSet;
    QPushButton *btOK, *btCancel, *btRefresh, *btReset, *btHelp;

    // ---- options page
    QWidget *tsCommon;
    QLabel *laLayer, *imCommon, *laScale, *imScale;
    QFrame *bLayer, *bScale;
    QCheckBox *cbVisible, *cbLocatable, *cbMinScale, *cbMaxScale;
    QSpinBox *seMinScale, *seMaxScale;

    // ---- transparency page
    QWidget *tsTransp;
    QLabel *laTransp, *imTransp, *laTranspVal, *laMinTr, *laMaxTr;
    QFrame *bTransp;
    QRadioButton *rbTransp1, *rbTransp2;
    QSlider *tbTransp;
    QLineEdit *eTransp;
    QSpinBox *udTransp;

    // ---- colour page
    QWidget *tsColor;
    QLabel *laColor, *imColor, *laColorTrf, *laColorVal, *laColEx, *laColDb;
    QFrame *bColor;
    QRadioButton *rbColor1, *rbColor2, *rbColor3, *rbColor4, *rbColor5;
    TOwnerDrawComboBox *cbColorTrf;
    QWidget *tbColor;
    QToolButton *tbColTrfNew, *tbColTrfWiz, *tbColTrfEdit, *tbColTrfPrev;
    QCheckBox *cbColSym;
    QStackedWidget *nbCol;
    TColorDownButton *btColorVal;
    QLineEdit *eColEx, *eColDB;
    QPushButton *btColEx;

    // ---- symbol page
    QWidget *tsSymbol;
    QLabel *laSymbol, *imSymbol, *laSymTrf, *laSym, *laSymNum, *laSymEx, *laSymDb;
    QFrame *bSymbol;
    QRadioButton *rbSymbol1, *rbSymbol2, *rbSymbol3, *rbSymbol4, *rbSymbol5;
    TOwnerDrawComboBox *cbSymTrf;
    QWidget *tbSym;
    QToolButton *tbSymTrfNew, *tbSymTrfWiz, *tbSymTrfEdit, *tbSymTrfPrev;
    QCheckBox *cbTranspSym;
    QStackedWidget *nbSym;
    TOwnerDrawComboBox *cbSym;
    QSpinBox *seSymNum;
    QToolButton *TBXItem5;
    QLineEdit *eSymEx, *eSymDB;
    QPushButton *Button4;

    // ---- text-style page
    QWidget *tsStyle;
    QLabel *laStyle, *imStyle, *laStyleTrfs, *laStyleVal, *laStyleNum;
    QFrame *bStyle;
    QRadioButton *rbTStyle1, *rbTStyle2, *rbTStyle3;
    TOwnerDrawComboBox *cbStyleTrfs, *cbStyleVal;
    QSpinBox *seStyleNum;
    QCheckBox *cbTranspText;

    // ---- points page
    QWidget *tsPoints;
    QLabel *laPAngle, *imPAngle, *laPAngleVal;
    QFrame *bPAngle;
    QRadioButton *rbPAngle1, *rbPAngle2, *rbPAngle3;
    QLineEdit *ePAngle;

    // ---- lines page
    QWidget *tsLines;
    QLabel *laLine1, *imLine1, *laLine2, *imLine2, *laLine3, *imLine3, *laColLin1Val, *laColLin2Val, *laColLin3Val,
        *laSymValLin1, *laSymValLin2;
    QFrame *bLine1, *bLine2, *bLine3;
    QCheckBox *cbLin1, *cbLin2, *cbLin3;
    TColorDownButton *btColLin1Val, *btColLin2Val, *btColLin3Val;
    TOwnerDrawComboBox *cbSymValLin1, *cbSymValLin2;
    QToolButton *TBXItem1, *TBXItem2;

    // ---- area pages
    QWidget *tsAreas, *tsAreas2, *Panel1, *Panel2;
    QLabel *laEdge, *imEdge, *laEdgeCol, *imEdgeC, *laEdgeC, *laEdgeSym, *imEdgeS, *laEdgeSVal;
    QFrame *bEdge, *bEdgeCol, *bEdgeSym;
    QCheckBox *cbShowEdge;
    QRadioButton *rbEdgeC1, *rbEdgeC2, *rbEdgeS1, *rbEdgeS2;
    TColorDownButton *btEdgeC;
    TOwnerDrawComboBox *cbEdgeSVal;
    QToolButton *TBXItem3;
    QLabel *laAreaP, *imAPoint, *laAreaPColor, *imAPointC, *laAreaPC, *laAreaPSym, *laAreaPS;
    QFrame *bAreaP;
    QCheckBox *cbAreaP;
    QRadioButton *rbAreaPC1, *rbAreaPC2, *rbAreaPS1, *rbAreaPS2;
    TColorDownButton *btAreaPC;
    TOwnerDrawComboBox *cbAreaPS;
    QToolButton *TBXItem4;

    // ---- selection page
    QWidget *tsSelected;
    QLabel *laSelect, *imSelect, *laSelectType, *laSel, *laUnSel, *laSelCol, *laSelSym, *laUnSelCol, *laUnSelSym;
    QFrame *bSelect, *bSel, *bUnSel;
    QCheckBox *cbSel, *cbSelUseCol, *cbSelUseSym, *cbUnselUseCol, *cbUnselUseSym;
    QComboBox *cbSelect;
    TColorDownButton *btSel, *btUnSel;
    TOwnerDrawComboBox *cbSelSym, *cbUnSelSym;

    // ---- grid page
    QWidget *tsGrids;
    QLabel *laGrid, *imGrid, *laGridC, *imGridColor, *laGridS, *imGridSymbol, *laGridV, *imGridSize;
    QFrame *bGrid, *bGridC, *bGridS, *bGridV;
    QRadioButton *rbGrid1, *rbGrid2, *rbGrid3;
    QCheckBox *cbGUseColor, *cbGUseSymbol, *cbGUseSize;
    TColorDownButton *btGColor;
    TOwnerDrawComboBox *cbGSymbol;
    QToolButton *TBXItem6;
    QLineEdit *eGSize;

    // ---- map-sheet page
    QWidget *tsMapSheets;
    QLabel *laMS1, *imMS1, *laMS1C, *laMS1S, *laMS2, *imMS2, *laMS2C, *laMS2S;
    QFrame *bMS1, *bMS2;
    TColorDownButton *btMS1C, *btMS2C;
    QCheckBox *cbMS1SetC, *cbMS1SetS, *cbMS2SetC, *cbMS2SetS;
    TOwnerDrawComboBox *cbMS1S, *cbMS2S;
    QToolButton *TBXItem7, *TBXItem8;

    // ---- raster pages
    QWidget *tsColRasColor, *tsColRasEdge;
    QLabel *laRasterC, *imRaster, *laColorR, *laRasterG, *laRasGamma, *laRasterE, *imRasterE, *laRasE, *laRasEC,
        *laRasES;
    QFrame *bRasterC, *bRasterG, *bRasterE;
    QRadioButton *rbRasC0, *rbRasC1, *rbRasC2, *rbRasE0, *rbRasE1, *rbRasE2, *rbRasE3;
    TColorDownButton *btColorR, *cbRasEC;
    QCheckBox *cbSetRasGamma, *cbSetRasEC, *cbSetRasES;
    QSlider *tbRasGamma;
    QPushButton *btRasG1;
    TOwnerDrawComboBox *cbRasES;
    QToolButton *TBXItem9;

    // ---- TMLIPForm
    ILayerDialogsHost *App() const override { return Application; }
    qint32 GeometrySubtype() const override { return GeometryKind; }
    void ShowPage(QWidget *Page) override;

    // ---- the frame (13.130)
    void SetCaptions();
    void SetVectorCaptions();
    void SetRasterCaptions();
    void SetLooksCaptions();
    void SetPageIcons();
    // The merge and page tree of the dialog's kind (also run by Reset).
    void BuildPages();
    // The checks of OK and Refresh; false keeps the dialog open.
    bool FormCloseQuery(int ModalResult);
    // Writes what the user set to every layer, in the order of the kind.
    void ApplyPages();
    void RestoreLooks();
    void SaveLooks();
    void btResetClick();
    void ShowHelp();
    void tvSelGetSelectedIndex();
    QWidget *ActivePage() const;
    qint32 PageHelpContext(QWidget *Page) const;
    QTreeWidgetItem *AddNode(const QString &Key, const QString &Image, QWidget *Page, const QString &Text = {});
    void LayoutSectionHeaders();
    // The layers' main entries' property merged (reads that fail count as differing).
    OleVariant Merge(const char *Name) const;
    // The same over one view entry of each layer (layers without that entry are left out).
    OleVariant MergeOf(ComPtr<IViewEntry> TMapLegendItem_::*Entry, const char *Name) const;
    // A three-state box: checked, unchecked, or grayed (allowing grayed only then) by a merged flag.
    void BuildOptionsPage();
    void ApplyOptions(TMapLegendItem_ *Layer);
    void UpdateScaleControls();
    void BuildTransparencyPage(const OleVariant &Merged);
    void tsTranspShow();
    void tbTranspChange();
    void udTranspChange(int Value);
    // The symbol preview of a symbol list's chosen entry, when the preview window is open.
    void FollowSymbolPreview(QComboBox *Combo);

    // ---- colour, symbol and text-style pages (13.131)
    void FillTransferLists();
    void BuildColorPage();
    void BuildSymbolPage();
    void BuildStylePage();
    bool ValidateSymbolPage();
    void ApplyColorPage(TMapLegendItem_ *Layer);
    void ApplySymbolPage(TMapLegendItem_ *Layer);
    // The colour and symbol sources as the pages show them, and as they were preset from the layers' common mode.
    TShownSource ShownColorSource() const;
    TShownSource ShownSymbolSource() const;
    TShownSource PresetColorSource, PresetSymbolSource;
    void ApplyStylePage(TMapLegendItem_ *Layer);
    void ShowColorMode();
    void ShowSymbolMode();
    void ShowStyleMode();
    void cbSymTrfChange();
    void cbStyleTrfsChange();
    void cbSymChange();
    void seSymNumChange();
    void seStyleNumChange();
    // The expression text of a layer's colour or symbol value; false when it is no expression handler.
    bool LayerExpressionText(const OleVariant &Value, QString &Text) const;
    // Merges the source of a colour or symbol (mode and value, expressions by their texts).
    void MergeSource(const char *ModeName, const char *ValueName, mlip::TMergedValue &Mode, mlip::TMergedValue &Value,
                     QString &Expression) const;
    // Merges a transfer property by the identity of the transfer object; nil when the layers differ or have none.
    ComPtr<IUnknown> MergeTransfer(const char *Name) const;
    // Shows the layers' common transfer (its list index, -1 when not listed; Shared: the layers have one); false
    // when the layers keep their own transfers.
    bool ShowCommonTransfer(QComboBox *Combo, int Index, bool Shared);

    // ---- points, lines, areas and selection pages (13.132)
    void FillSymbolLists();
    void BuildPointsPage();
    void BuildLinesPage();
    void BuildAreaPages();
    void BuildSelectionPage();
    bool ValidatePointsPage();
    void ApplyPointsPage(TMapLegendItem_ *Layer);
    void ApplyLinesPage(TMapLegendItem_ *Layer);
    void ApplyAreaPages(TMapLegendItem_ *Layer);
    void ApplySelectionPage(TMapLegendItem_ *Layer);
    void ShowAngleMode();
    void ShowLineControls();
    void ShowEdgeControls();
    void ShowAreaPointControls();
    void ShowSelectionControls();
    qint32 AngleUnit() const;

    // ---- raster, grid and map-sheet pages (13.133)
    TRasterEdgeControls RasterEdgeControls() const
    {
        return {rbRasE0, rbRasE1, rbRasE2, rbRasE3, cbSetRasEC, cbRasEC, cbSetRasES, cbRasES};
    }
    TScaleControls ScaleControls() const { return {cbVisible, cbLocatable, cbMinScale, seMinScale, cbMaxScale, seMaxScale}; }
    void BuildRasterPages();
    void BuildGridPage();
    void BuildMapSheetPage();
    bool ValidateGridPage();
    void ApplyRasterPages(TMapLegendItem_ *Layer);
    void ApplyGridPage(TMapLegendItem_ *Layer);
    void ApplyMapSheetPage(TMapLegendItem_ *Layer);
    void ShowRasterControls();
    void ShowGridControls();
    void tbRasGammaChange();

    // The section headers (label, bevel) in the order they are laid out.
    QList<QPair<QLabel *, QFrame *>> SectionHeaders;
    QMap<QWidget *, qint32> HelpContexts;

protected:
    void keyPressEvent(QKeyEvent *Event) override;
    void done(int Result) override;

private:
    void CreateFrame();
    void CreateOptionsPage();
    void CreateTransparencyPage();
    void CreateColorPage();
    void CreateSymbolPage();
    void CreateStylePage();
    void CreatePointsPage();
    void CreateLinesPage();
    void CreateAreaPages();
    void CreateSelectionPage();
    void CreateGridPage();
    void CreateMapSheetPage();
    void CreateRasterPages();
    void CreateMembers();
    QWidget *AddPage(const char *Name, qint32 HelpContext);
    // A section header of a page, laid out with the others.
    void AddSection(QWidget *Page, QLabel *&Label, QLabel *&Icon, QFrame *&Bevel, const char *LabelName,
                    const char *IconName, const char *BevelName, int Y);
    bool FClosing = false;
    bool FGammaLoading = false;
};

// The entries: true after OK (modal result 1) or Refresh (100); Refresh shows btRefresh on entry and is true on
// return exactly after Refresh.
bool VectorLayersPropertiesByDialog(QWidget *Owner, ILayerDialogsHost *Application, const QList<TMapLegendItem_ *> &Layers,
                                    bool &Refresh, qint32 GeometryKind);
bool PointLayersPropertiesByDialog(QWidget *Owner, ILayerDialogsHost *Application, const QList<TMapLegendItem_ *> &Layers,
                                   bool &Refresh);
bool LineLayersPropertiesByDialog(QWidget *Owner, ILayerDialogsHost *Application, const QList<TMapLegendItem_ *> &Layers,
                                  bool &Refresh);
bool AreaLayersPropertiesByDialog(QWidget *Owner, ILayerDialogsHost *Application, const QList<TMapLegendItem_ *> &Layers,
                                  bool &Refresh);
bool TextLayersPropertiesByDialog(QWidget *Owner, ILayerDialogsHost *Application, const QList<TMapLegendItem_ *> &Layers,
                                  bool &Refresh);
bool GridLayersPropertiesByDialog(QWidget *Owner, ILayerDialogsHost *Application, const QList<TMapLegendItem_ *> &Layers,
                                  bool &Refresh);
bool MapSheetLayersPropertiesByDialog(QWidget *Owner, ILayerDialogsHost *Application,
                                      const QList<TMapLegendItem_ *> &Layers, bool &Refresh);
bool BinaryRasterLayersPropertiesByDialog(QWidget *Owner, ILayerDialogsHost *Application,
                                          const QList<TMapLegendItem_ *> &Layers, bool &Refresh);
bool ColorRasterLayersPropertiesByDialog(QWidget *Owner, ILayerDialogsHost *Application,
                                         const QList<TMapLegendItem_ *> &Layers, bool &Refresh);

// Makes the dialog the legend's entry for the properties of several layers (at program start).
void RegisterLayerItemsDialogs();
