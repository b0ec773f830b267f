// The main window of the symbol editor: one open symbol library, its point, line and area lists on three list
// tabs, open cells on edit tabs, the property panel, toolbars in the four tool areas and the library commands.
//
// The implementation is split by subject:
//   fMain.cpp            the window's parts, start-up, settings, caption, language reload and closing
//   fMainTexts.cpp       the texts of the window (ApplyLanguage)
//   fMainLibrary.cpp     new, open, save, save as, close and the save notice to the main program
//   fMainSymbolList.cpp  the symbol list export
//   fMainPanel.cpp       the property panel: ending the grid's edit, showing an object, number checks
//   fMainProps.cpp       the rows of symbols and cells
//   fMainPointCell.cpp   the rows of point cells and the commands of the point cell page
//   fMainTrees.cpp       the symbol trees of the three list tabs, their thumbnails and the tab switch
//   fMainSymbols.cpp     the symbol commands: new, duplicate, delete and the sorts; the options command
//   fMainEditTabs.cpp    the caption of the shown object, the action states, the cell commands and edit tabs
//   fMainCellPages.cpp   the cell edit pages, their previews and the view zoom and scales
//   fMainLayers.cpp      the layer commands and the layer lists of line and area cells
//
// Every command runs guarded: an error it raises is shown in the standard error box.
#pragma once

#include "foundation/uImageList.h"
#include "outside/uDataConvertIntf.h"
#include "outside/uMRLanguageIntf.h"
#include "platform/uComObj.h"
#include "platform/uModalRunner.h"
#include "symboleditor/mainwindow/uEditObjects.h"
#include "symboleditor/mainwindow/uGLRImages.h"

#include <QColor>
#include <QMainWindow>
#include <QString>
#include <functional>
#include <memory>

class QAction;
class QCloseEvent;
class QComboBox;
class QDockWidget;
class QHeaderView;
class QLabel;
class QLineEdit;
class QSplitter;
class TPaintBox;
class QMenu;
class QMenuBar;
class QRadioButton;
class QStackedWidget;
class QStatusBar;
class QTabBar;
class QToolBar;
class QToolButton;
class QWidget;
class TCustomUniTreeView;
class TNodePoint;
class TSymbolItem_;
class TSymbolCell_;
class TPointCell_;
class TLineCell_;
class TAreaCell_;
class TSymbolLayer_;
class TLineLayer_;
class TAreaLayer_;
class THatchElement_;
class TSymbolList_;
class TGLROptions_;
class TPropertyEditor;
class TSharedMemory;
class TSymbolLibrary_;
class TToolBars;
class TUniTreeView;
class TMainToolBarsHost;
class TMainF;

// A part of the main window made when it is first reached (the zoom boxes and the cell pages' contents, shown only
// with a cell tab): the member
// reads as the part's pointer, and reading it makes the part first, with the parts made together with it. Peek()
// answers the pointer without making it (null until made). Not copyable: a copy would not see the part made later.
template <class T>
class TLazyPart {
public:
    using TMaker = void (TMainF::*)();
    TLazyPart(TMainF *Form, TMaker Maker)
        : FForm(Form)
        , FMaker(Maker)
    {
    }
    TLazyPart(const TLazyPart &) = delete;
    TLazyPart &operator=(const TLazyPart &) = delete;
    T *Get() const
    {
        if (!FPart)
            (FForm->*FMaker)();
        return FPart;
    }
    operator T *() const { return Get(); }
    T *operator->() const { return Get(); }
    T *Peek() const { return FPart; }
    // For the maker.
    void Set(T *Part) { FPart = Part; }

private:
    TMainF *FForm;
    TMaker FMaker;
    T *FPart = nullptr;
};

// What the window reads before it is built: the language manager with the texts of the stored language, and the
// editor's options. Neither needs the window nor the application object, so a program may read them on another
// thread while it makes its application object.
struct TMainTexts {
    ComPtr<IMRLanguageManager> Language;
    std::unique_ptr<TGLROptions_> Options;
    // Why the settings store could not be read (it names the store); empty when it could.
    QString StoreError;
};
// Reads them from the language files in Folder's "languages" folder (Folder is the program's folder). Raises when
// the language manager cannot be created or reports a failure.
TMainTexts ReadMainTexts(const QString &Folder);

// The name a library is saved under from the save dialog's choice: a name ending in ".sli" or ".xml" (any case)
// stays and is written in that form; any other gets the extension of the filter chosen (1 ".sli", 2 ".xml").
QString LibraryFileNameForFilter(const QString &FileName, int FilterIndex);

class TMainF : public QMainWindow {
    Q_OBJECT
public:
    // Builds the window and runs FormCreate. Raises when the language manager cannot be created or reports a
    // failure: the editor does not start without its texts.
    explicit TMainF(QWidget *Parent = nullptr);
    // The same with the texts read beforehand (ReadMainTexts).
    explicit TMainF(TMainTexts Texts, QWidget *Parent = nullptr);
    ~TMainF() override;

    // ---- Operations used by the other parts of the editor
    void InitRowColors();
    // The window's place, the toolbars' and the property panel's layout.
    void LoadSettings();
    void SaveSettings();
    // Tells the user that the settings store cannot be read or written (Error names it) and is left as it is.
    void ShowStoreError(const QString &Error);
    void SetFileName(const QString &FileName);
    void ReloadLanguage();
    void ApplyLanguage();
    bool QuerySave();
    bool SaveLibrary();
    void NotifySaved();
    void BeginLibraryChange();
    void EndLibraryChange();
    // Ends the property grid's in-place edit; false (the row selected again with its editor open) when the typed
    // value was refused.
    bool EndPropEdit();
    // After a refused value: the row is selected again with the refused text in its editor.
    void ReselectRefusedRow();
    void FillTrees();
    void ShowProperties(const TPropObject &Obj);
    void UpdateActions(int TabIndex);
    QString GetObjectCaption() const;
    // Marks the previews of the shown object and of its owners for redrawing and repaints what shows them.
    void RefreshSelected(bool Invalidate);

    // ---- Property panel
    // The two conversions of typed numbers; false (after the message) when the text is not a number.
    bool CheckNumber(const QString &Text, double &Value);
    bool CheckInteger(const QString &Text, qint32 &Value);
    // The pattern texts of a layer's dash values and stripes ("" for a layer without them).
    void FormatDashPattern(const TSymbolLayer_ *Layer, QString &Text) const;
    void FormatCompound(const TSymbolLayer_ *Layer, QString &Text) const;
    void ShowSymbolProperties(TSymbolItem_ *Symbol);
    void ShowCellProperties(TSymbolCell_ *Cell);
    void ShowPointCellProperties(TPointCell_ *Cell);
    void ShowLineCellProperties(TLineCell_ *Cell) { (void)Cell; }
    void ShowAreaCellProperties(TAreaCell_ *Cell) { (void)Cell; }
    void ShowLayerProperties(TSymbolLayer_ *Layer);
    void ShowLineLayerProperties(TLineLayer_ *Layer);
    void ShowAreaLayerProperties(TSymbolLayer_ *Layer);
    void SymbolValueChange(TSymbolItem_ *Symbol, int Index, const QString &OldText, QString &NewText, bool &Accept);
    void CellValueChange(TSymbolCell_ *Cell, int Index, const QString &OldText, QString &NewText, bool &Accept);
    void PointCellValueChange(TPointCell_ *Cell, int Index, const QString &OldText, QString &NewText, bool &Accept);
    void LineCellValueChange(TLineCell_ *, int, const QString &, QString &, bool &) {}
    void AreaCellValueChange(TAreaCell_ *, int, const QString &, QString &, bool &) {}
    void LayerValueChange(TSymbolLayer_ *Layer, int Index, const QString &OldText, QString &NewText, bool &Accept);
    void LineLayerValueChange(TLineLayer_ *Layer, int Index, const QString &OldText, QString &NewText,
                              bool &Accept);
    void AreaLayerValueChange(TAreaLayer_ *Layer, int Index, const QString &OldText, QString &NewText,
                              bool &Accept);
    void CellButtonClick(TSymbolCell_ *Cell, int Index);
    void PointCellButtonClick(TPointCell_ *Cell, int Index);
    void LayerButtonClick(TSymbolLayer_ *Layer, int Index);
    void LineLayerButtonClick(TLineLayer_ *Layer, int Index);
    void AreaLayerButtonClick(TAreaLayer_ *Layer, int Index);

    // ---- Symbol trees
    void FillPointTree(bool Lock);
    void FillLineTree(bool Lock);
    void FillAreaTree(bool Lock);
    TNodePoint *AddPointNode(TSymbolItem_ *Symbol);
    TNodePoint *AddLineNode(TSymbolItem_ *Symbol);
    TNodePoint *AddAreaNode(TSymbolItem_ *Symbol);
    void UpdatePointThumb(TSymbolItem_ *Symbol);
    void UpdateLineThumb(TSymbolItem_ *Symbol);
    void UpdateAreaThumb(TSymbolItem_ *Symbol);
    void UpdatePointCellThumb(TSymbolCell_ *Cell);
    void UpdateLineCellThumb(TSymbolCell_ *Cell);
    void UpdateAreaCellThumb(TSymbolCell_ *Cell);
    void InvalidatePointThumbs();
    void InvalidateLineThumbs();
    void InvalidateAreaThumbs();
    void ShowListPage(int TabIndex);
    void tsSymbolsGetImageIndex(int TabIndex, int &ImageIndex);

    // ---- Symbol commands
    void NewPointSymbol();
    void NewLineSymbol();
    void NewAreaSymbol();
    void SortPoints(bool Ascending);
    void SortLines(bool Ascending);
    void SortAreas(bool Ascending);
    void RenumberEditTabs();
    // Closes the edit tab of a cell (nothing when the cell has none).
    void CloseEditTab(TSymbolCell_ *Cell);

    // ---- Cell commands and edit tabs
    void acCellNewExecute();
    void acCellDuplicateExecute();
    void acCellDeleteExecute();
    void acCellSetDefaultExecute();
    void acCellSetDraftExecute();
    void acCellEditExecute();
    void acCellCloseEditExecute();
    void sbCloseTabClick();
    void sbMoreTabClick();
    void ActivateEditTab(TEditTab_ *Tab);
    void ActivatePointTab(TPointEditTab_ *Tab);
    void ActivateLineTab(TLineEditTab_ *Tab);
    void ActivateAreaTab(TAreaEditTab_ *Tab);
    void RememberLayer(TEditTab_ *Tab);
    void MoreTabClick(QObject *Sender);
    // The tab at the current position of tsSymbols; null on a list tab.
    TEditTab_ *CurrentEditTab() const;
    // The tab's view values become the current ones, in the fields and in the combos' texts.
    void SetViewScalesOfTab(const TEditTab_ *Tab);

    // ---- View zoom and scales
    void SetViewScales(qint32 Zoom, qint32 Scale, qint32 RelScale);
    void teZoomAcceptText(QObject *Sender, QString &NewText, bool &Accept);
    void teScaleAcceptText(QObject *Sender, QString &NewText, bool &Accept);
    void teRelScaleAcceptText(QObject *Sender, QString &NewText, bool &Accept);
    void teZoomItemClick(QObject *Sender);
    void teScaleItemClick(QObject *Sender);
    void teRelScaleItemClick(QObject *Sender);
    void acZoomInExecute();
    void acZoomOutExecute();

    // ---- Cell edit pages
    void ShowPointCellTab();
    void ShowLineCellTab();
    void ShowAreaCellTab();
    void SetLineSizeTypeView(qint32 SizeType);
    void SetAreaSizeTypeView(qint32 SizeType);
    void PaintPointCell();
    void PaintLineCell();
    void PaintAreaCell();
    bool ApplyCellScales();
    bool ApplyAreaMinScale(bool Apply);
    bool ApplyAreaMaxScale(bool Apply);
    bool ApplyLineMinScale(bool Apply);
    bool ApplyLineMaxScale(bool Apply);
    TLineCell_ *GetEditedLineCell() const;
    TAreaCell_ *GetEditedAreaCell() const;
    void rbLSizeType0Click();
    void rbASizeType0Change();
    void eLMinScaleKeyDown(int Key);
    void eLMaxScaleKeyDown(int Key);
    void eAMinScaleKeyDown(int Key);
    void eAMaxScaleKeyDown(int Key);

    // ---- Point cell commands (fMainPointCell.cpp)
    void acPointTLExecute();
    void acPointTCExecute();
    void acPointTRExecute();
    void acPointMLExecute();
    void acPointMCExecute();
    void acPointMRExecute();
    void acPointBLExecute();
    void acPointBCExecute();
    void acPointBRExecute();
    // Row 0, 1, 2 (upper, middle, lower) and column 0, 1, 2 (left, centre, right) of the base-point palette.
    void TBXToolPalette1CellClick(int Col, int Row);
    void acPointWidthExecute();
    void acPointHeightExecute();
    void acOpenPictureExecute();
    void acExportPictureExecute();
    void btPSaveImageClick();
    void acPointEditExecute();
    void pmPointCellPopup();
    // The grid rows of the base point and of the size show the shown point cell's values again.
    void PointBasePointChanged();
    void PointSizeChanged();
    // The 3 x 3 base-point palette of tbPointBasePoint.
    QWidget *TBXToolPalette1 = nullptr;

    // ---- Layer commands and layer lists
    void acALayerSolidExecute();
    void acALayerHatchExecute();
    void acALayerTextureExecute();
    void acALayerSolidLExecute();
    void acALayerDashLExecute();
    void acLLayerSolidExecute();
    void acLLayerDashExecute();
    void acLLayerSolidMultiExecute();
    void acLLayerDashMultiExecute();
    void acLLayerHatchExecute();
    void acLLayerHatchDashExecute();
    void acLLayerHatchMultiExecute();
    void acLLayerHatchDashMultiExecute();
    void acLLayerElementsExecute();
    void acLayerNewExecute() {}
    void acLayerDupExecute();
    void acLayerDelExecute();
    void acBringToFrontExecute();
    void acMoveUpExecute();
    void acMoveDownExecute();
    void acSendToBackExecute();
    TNodePoint *AddLineLayerNode(TSymbolLayer_ *Layer, TLayerEditTab_ *Tab);
    TNodePoint *AddAreaLayerNode(TSymbolLayer_ *Layer, TLayerEditTab_ *Tab);
    void DrawLineLayerImage(TSymbolLayer_ *Layer, TLayerEditTab_ *Tab);
    void DrawAreaLayerImage(TSymbolLayer_ *Layer, TLayerEditTab_ *Tab);
    void UpdateLineLayerImage();
    void UpdateAreaLayerImage();
    void UpdateLineLayerImages();
    void UpdateAreaLayerImages();
    // The texts of a layer row's columns (the line list has four, the area list five).
    QStringList LineLayerColumns(const TSymbolLayer_ *Layer) const;
    QStringList AreaLayerColumns(const TSymbolLayer_ *Layer) const;

    // ---- State
    TSymbolLibrary_ *Library() const { return FLibrary.get(); }
    QString FileName() const { return FFileName; }
    bool Modified() const { return FModified; }
    // The commands and property changes that alter the library mark it modified.
    void SetModified(bool Value) { FModified = Value; }
    bool LockUpdate() const { return FLockUpdate; }
    const TPropObject &PropObject() const { return FPropObject; }
    IMRLanguageManager *Language() const { return FLanguage.get(); }
    IDataConvertMR *DataConvert() const { return FDataConvert.get(); }
    TGLROptions_ *Options() const { return FOptions.get(); }
    TPropertyEditor *PropEditor() const { return FPropEditor; }
    TEditItems_ *EditItems() const { return FEditItems.get(); }
    TSharedMemory *ShareMap() const { return FShareMap.get(); }
    TToolBars *ToolBars() const { return FToolBars.get(); }
    QColor GroupColor() const { return FGroupColor; }
    QColor SelectColor() const { return FSelectColor; }
    qint32 Zoom() const { return FZoom; }
    qint32 Scale() const { return FScale; }
    qint32 RelScale() const { return FRelScale; }
    TImageList &AreaImages() { return *FAreaImages; }
    TImageList &LineImages() { return *FLineImages; }
    TImageList &PointImages() { return *FPointImages; }

    // ---- Window parts (objectName = member name)
    QToolBar *tbMainMenu, *tbLibrary, *tbTools, *tbSymbol, *tbCell, *tbLayer, *tbMoveLayer, *tbZoom;
    QMenuBar *MainMenuBar;
    QMenu *tmLibrary, *tmEdit, *tmTools, *tmWindows;
    // The zoom and scale boxes of tbZoom, made when first reached (they show only with a cell tab).
    TLazyPart<QComboBox> teZoom {this, &TMainF::MakeZoomBoxes}, teScale {this, &TMainF::MakeZoomBoxes},
        teRelScale {this, &TMainF::MakeZoomBoxes};
    TLazyPart<QLabel> laZoom {this, &TMainF::MakeZoomBoxes}, tbScale {this, &TMainF::MakeZoomBoxes},
        laRelScale {this, &TMainF::MakeZoomBoxes};
    QDockWidget *tbProperties;
    QLabel *paSelectedObject;
    QStatusBar *sBar;
    QLabel *paHeader;
    QToolButton *sbCloseTab, *sbMoreTab;
    QStackedWidget *pgLib;
    QWidget *tsPoints, *tsLInes, *tsAreas, *tsEditPoint, *tsEditLine, *tsEditArea;
    QHeaderView *hcPoints, *hcLines, *hcAreas;
    TUniTreeView *tvPoints, *tvLines, *tvAreas;
    QTabBar *tsSymbols;
    // The contents of the three cell pages (tsEditPoint, tsEditLine, tsEditArea), made together when first reached.
    TLazyPart<QHeaderView> hcLayerL {this, &TMainF::MakeCellPages}, hcLayerA {this, &TMainF::MakeCellPages};
    TLazyPart<TUniTreeView> tvLineL {this, &TMainF::MakeCellPages}, tvAreaL {this, &TMainF::MakeCellPages};
    // Point cell page.
    TLazyPart<TPaintBox> pbPointC {this, &TMainF::MakeCellPages};
    TLazyPart<QLabel> laPBasePoint {this, &TMainF::MakeCellPages};
    TLazyPart<QToolButton> btPTL {this, &TMainF::MakeCellPages}, btPTC {this, &TMainF::MakeCellPages},
        btPTR {this, &TMainF::MakeCellPages}, btPML {this, &TMainF::MakeCellPages},
        btPMC {this, &TMainF::MakeCellPages}, btPMR {this, &TMainF::MakeCellPages},
        btPBL {this, &TMainF::MakeCellPages}, btPBC {this, &TMainF::MakeCellPages},
        btPBR {this, &TMainF::MakeCellPages};
    // Line and area cell pages.
    TLazyPart<QLabel> laLayerCell {this, &TMainF::MakeCellPages}, laLSizeType {this, &TMainF::MakeCellPages},
        laLScale {this, &TMainF::MakeCellPages}, laLMinScale {this, &TMainF::MakeCellPages},
        laLMaxScale {this, &TMainF::MakeCellPages};
    TLazyPart<QRadioButton> rbLSizeType0 {this, &TMainF::MakeCellPages},
        rbLSizeType1 {this, &TMainF::MakeCellPages}, rbLSizeType2 {this, &TMainF::MakeCellPages};
    TLazyPart<QLabel> laAreaCell {this, &TMainF::MakeCellPages}, laASizeType {this, &TMainF::MakeCellPages},
        laAScale {this, &TMainF::MakeCellPages}, laAMinScale {this, &TMainF::MakeCellPages},
        laAMaxScale {this, &TMainF::MakeCellPages};
    TLazyPart<QRadioButton> rbASizeType0 {this, &TMainF::MakeCellPages},
        rbASizeType1 {this, &TMainF::MakeCellPages}, rbASizeType2 {this, &TMainF::MakeCellPages};
    TLazyPart<QLineEdit> eLMinScale {this, &TMainF::MakeCellPages}, eLMaxScale {this, &TMainF::MakeCellPages},
        eAMinScale {this, &TMainF::MakeCellPages}, eAMaxScale {this, &TMainF::MakeCellPages};
    TLazyPart<QSplitter> Splitter1 {this, &TMainF::MakeCellPages}, Splitter2 {this, &TMainF::MakeCellPages};
    TLazyPart<TPaintBox> pbLineC {this, &TMainF::MakeCellPages}, pbAreaC {this, &TMainF::MakeCellPages};
    // Popup menus.
    QMenu *pmSymbolList, *pmEditItems, *pmEditCell, *pmPointCell, *pmLNewLayer, *pmANewLayer, *pmMoreTabs;
    QAction *mePoints, *meLines, *meAreas;
    QToolButton *miLayerNew;
    QMenu *miLayerNew2, *tbPointBasePoint;
    // Image lists (the main pictures are drawn when first shown).
    TMainIcons imList;
    TImageList imCh, imMenu, imBasePoint; // imBasePoint: through BasePointImages
    // File dialogs (filters set before each use).
    TFileDialogCall OpenD, SaveD, SaveD2;

    // ---- Actions (acList)
    QAction *acNewLib, *acOpenLib, *acSaveLib, *acSaveAsLib, *acClose, *acOptions, *acSymbolList;
    QAction *acNewSymbol, *acDuplicateSymbol, *acDeleteSymbol, *acSortUpSymbol, *acSortDownSymbol;
    QAction *acZoomIn, *acZoomOut, *acRefresh;
    QAction *acCellNew, *acCellDuplicate, *acCellEdit, *acCellDelete, *acCellSetDefault, *acCellSetDraft,
        *acCellCloseEdit;
    QAction *acLayerNew, *acLayerDup, *acLayerDel, *acBringToFront, *acMoveUp, *acMoveDown, *acSendToBack;
    QAction *acLLayerSolid, *acLLayerDash, *acLLayerSolidMulti, *acLLayerDashMulti, *acLLayerHatch,
        *acLLayerHatchDash, *acLLayerHatchMulti, *acLLayerHatchDashMulti, *acLLayerElements;
    QAction *acALayerSolid, *acALayerHatch, *acALayerTexture, *acALayerSolidL, *acALayerDashL;
    QAction *acOpenPicture, *acExportPicture, *acPointWidth, *acPointHeight, *acPointEdit;
    QAction *acPointTL, *acPointTC, *acPointTR, *acPointML, *acPointMC, *acPointMR, *acPointBL, *acPointBC,
        *acPointBR;

    // ---- Action handlers
    void acNewLibExecute();
    void acOpenLibExecute();
    void acSaveLibExecute();
    void acSaveAsLibExecute();
    void acCloseExecute();
    void acSymbolListExecute();
    void acRefreshExecute() {}
    void acNewSymbolExecute();
    void acDuplicateSymbolExecute();
    void acDeleteSymbolExecute();
    void acSortUpSymbolExecute();
    void acSortDownSymbolExecute();
    void acOptionsExecute();

    // ---- Event handlers
    void FormCloseQuery(bool &CanClose);
    void FormClose();
    void PropValueChange(QObject *Sender, int Index, const QString &OldText, QString &NewText, bool &Accept);
    void PropButtonClick(QObject *Sender, int Index);
    void TreeBeforeSetLine(TCustomUniTreeView *Sender, int Index, bool &Accept);
    void AppHint(const QString &Hint);
    void tsSymbolsChange(int NewTab);
    void tvPointsMouseDown(bool Double);

    // The menu a control shows on a right click (tests and the later parts read it back).
    static QMenu *PopupMenuOf(const QWidget *Control);
    // Runs a command: an error it raises goes to the standard error box.
    static void Guarded(const std::function<void()> &Action);

protected:
    void closeEvent(QCloseEvent *Event) override;
    // Enter and Escape of the scale fields.
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    // The hints of actions and controls reach the status bar through AppHint.
    bool event(QEvent *Event) override;

private:
    // Grid rows the property panel recognises (filled by the panel's parts).
    int FSymbolIdRow = -1, FSymbolDescriptionRow = -1;
    int FCellSizeTypeRow = -1, FCellMinScaleRow = -1, FCellMaxScaleRow = -1;
    // Rows of line layers and of area layers (each handler also checks the layer's kind).
    int FLineDistanceRow = -1, FLineSegmentDrawRow = -1, FLineWidthRow = -1, FLineColorRow = -1,
        FLineColorExRow = -1, FLineStartCapRow = -1, FLineEndCapRow = -1, FLineJoinRow = -1, FLineDashCapRow = -1,
        FLineDashOffsetRow = -1, FLineDashRow = -1, FLineCompoundRow = -1, FLineBcgColorRow = -1,
        FLineBcgColorExRow = -1, FLineFrgColorRow = -1, FLineFrgColorExRow = -1, FLineHatchRow = -1,
        FLineShapeWidthRow = -1, FLineShapeHeightRow = -1, FLineBaseXRow = -1, FLineBaseYRow = -1,
        FLineShapeOffsetRow = -1, FLineShapeDistanceRow = -1, FLinePositionRow = -1, FLineBreakRow = -1,
        FLineElementsRow = -1, FLineAltDrawRow = -1, FLineAltColorRow = -1, FLineMinWidthRow = -1,
        FLineMinHeightRow = -1;
    int FAreaColorRow = -1, FAreaColorExRow = -1, FAreaFrgColorRow = -1, FAreaFrgColorExRow = -1,
        FAreaHatchRow = -1, FAreaTextureRow = -1, FAreaTextureWidthRow = -1, FAreaTextureHeightRow = -1,
        FAreaTextureAngleRow = -1, FAreaWrapModeRow = -1, FAreaWidthRow = -1, FAreaDistanceRow = -1,
        FAreaOffsetRow = -1, FAreaAngleRow = -1, FAreaDashOffsetRow = -1, FAreaDashCapRow = -1, FAreaDashRow = -1;
    int FTabIndex = 0; // the tab shown before a change of tsSymbols (a refused change goes back to it)
    bool FRevertingTab = false;

    bool FValueRejected = false;
    bool FLockUpdate = false;
    // Whether the library has unsaved changes; every change of it shows in the window's caption.
    class TModifiedFlag {
    public:
        explicit TModifiedFlag(TMainF *Owner) : FOwner(Owner) {}
        TModifiedFlag &operator=(bool Value)
        {
            if (Value != FValue) {
                FValue = Value;
                FOwner->UpdateCaption();
            }
            return *this;
        }
        operator bool() const { return FValue; }

    private:
        TMainF *FOwner;
        bool FValue = false;
    };
    TModifiedFlag FModified{this};
    // The caption of the library's name (SetFileName), with "*" in front while it has unsaved changes.
    void UpdateCaption();
    ComPtr<IDataConvertMR> FDataConvert;
    std::unique_ptr<TEditItems_> FEditItems;
    QString FFileName;
    std::unique_ptr<TImageList> FAreaImages, FLineImages, FPointImages;
    QColor FGroupColor, FSelectColor;
    std::unique_ptr<TSymbolLibrary_> FLibrary;
    ComPtr<IMRLanguageManager> FLanguage;
    std::unique_ptr<TGLROptions_> FOptions;
    TPropertyEditor *FPropEditor = nullptr;
    qint32 FRelScale = 1000, FScale = 5000, FZoom = 100;
    TPropObject FPropObject;
    std::unique_ptr<TSharedMemory> FShareMap;

    std::unique_ptr<TMainToolBarsHost> FToolBarsHost;
    std::unique_ptr<TToolBars> FToolBars;
    QList<QAction *> FZoomItems; // the combo boxes and labels of tbZoom, hidden until the view values show
    QMenu *FEditMenuSource = nullptr; // the popup whose items tmEdit shows
    bool FClosed = false;
    QString FStoreError; // the settings store could not be read at the start
    bool FInPaint = false; // a preview box is being painted: its picture is drawn, not scheduled
    bool FCellPagesMade = false;
    // Grid rows of the shown point cell (fMainPointCell.cpp); -1 when not shown.
    int FPointWidthRow = -1, FPointHeightRow = -1, FPointBaseXRow = -1, FPointBaseYRow = -1;
    int FPointImageTypeRow = -1, FPointPictureRow = -1, FPointShapeRow = -1;
    void ConnectPointCommands();
    void SetPointBasePoint(int Position);
    void FitPointSize(bool Width);
    // Writes Text into a value row of the grid when it exists.
    void SetPointRowText(int Row, const QString &Text);

    void CreateComponents();
    void CreateActions();
    void CreateMenusAndToolbars();
    void CreatePages();
    // Makes the zoom and scale boxes of tbZoom (hidden, with their texts and handlers); once.
    void MakeZoomBoxes();
    // Makes the contents of the three cell pages with their texts, handlers and menus; once.
    void MakeCellPages();
    // The texts of the cell pages (a part of ApplyLanguage).
    void ApplyCellPageTexts();
    // A tree's row changes ask TreeBeforeSetLine first.
    void HookTreeBeforeSetLine(TUniTreeView *Tree);
    void FormCreate();
    void FormDestroy();
    QAction *NewAction(const char *Name, int Image, bool Enabled);
    // The nine base-point pictures, drawn on first use.
    TImageList &BasePointImages();
    QString Text(const QString &Key) const;
    // tmEdit and tmWindows show the items of a popup menu.
    void LinkMenu(QMenu *Target, QMenu *Source);
    void LinkEditMenu(QMenu *Source);
    void ConnectSymbolTrees();
    // The tree, list and thumbnails of a kind (0 points, 1 lines, 2 areas).
    TUniTreeView *KindTree(int Kind) const;
    TSymbolList_ *KindList(int Kind) const;
    TImageList &KindImages(int Kind) const;
    void FillKindTree(int Kind, bool Lock);
    // Appends the lines of one symbol. Drawn: its thumbnails are drawn now; otherwise when their lines are first
    // painted.
    TNodePoint *AddKindNode(int Kind, TSymbolItem_ *Symbol, bool Drawn = true);
    void UpdateKindThumb(int Kind, TSymbolItem_ *Symbol);
    void UpdateKindCellThumb(int Kind, TSymbolCell_ *Cell);
    void InvalidateKindThumbs(int Kind);
    void DrawTreeNode(int Kind, int Line, const QRect &Rect);
    void SortKind(int Kind, bool Ascending);
    void NewKindSymbol(int Kind);
    // Refuses a value in the grid: Accept false, the row reselected, FValueRejected set.
    void RefuseValue(int Index, bool &Accept);
    void ShowValueError(const QString &Key, const QString &Text);
    // Layer rows: a colour row's text and swatch, a hatch row's style and sample, a text row's value; the grid
    // reopening its current row; the end of an accepted change (previews, the layer list, FModified).
    void SetLayerRowColor(int Row, quint32 Color);
    void SetLayerRowHatch(int Row, const THatchElement_ *Hatch);
    void SetLayerRowText(int Row, const QString &Text);
    void LayerRowsUpdated();
    void LayerChangeAccepted(bool Line);
    void SavePanelLayout();
    void LoadPanelLayout();
    // The point list after a library change: the grid shows the recorded object again.
    void RebuildProperties();
    void ConnectCellPages();
    void ConnectZoomBoxes();
    // The combo's text as it was last accepted (a refused typed text goes back to it).
    void SetComboText(QComboBox *Combo, qint32 Value);
    void ComboAcceptText(QComboBox *Combo, int Which);
    void ComboItemClick(QComboBox *Combo, int Which);
    void StepZoom(bool In);
    bool ApplyScaleField(QLineEdit *Field, TSymbolCell_ *Cell, bool Max, bool Apply);
    void SizeTypeChosen(bool Line);
    void SetSizeTypeView(bool Line, qint32 SizeType, bool Buttons = true);
    void PaintLayeredCell(bool Line);
    void ShowLayeredCellTab(bool Line);
    void DrawLayerImage(TSymbolLayer_ *Layer, TLayerEditTab_ *Tab, bool Line);
    TNodePoint *AddLayerNode(TSymbolLayer_ *Layer, TLayerEditTab_ *Tab, bool Line);
    void UpdateLayerImages(bool Line);
    void NewLayer(bool Line, qint32 Kind);
    void MoveLayer(int Command);
    void DrawLayerNode(bool Line, int Index, const QRect &Rect);
};
