// The shape editor window: a modal window in which a vector shape is drawn and edited on a private copy. It holds
// the paper with the editing items, the tree of the elements, the property grid, the colour table, the tool,
// element, order and zoom commands with their pop-up menus, and the OK, Cancel and Help buttons. The caller's
// shape changes only on OK.
//
// The implementation is split by subject:
//   fEditShape.cpp       the window's parts, entry, settings, texts, loading, zoom and view values, colour table
//   fEditShapeProps.cpp  the property rows of the shape and of its elements, their checks and buttons
//   fEditShapeCmds.cpp   the commands, their enabling, the element tree, the paper's events, pop-ups
#pragma once

#include "foundation/uClassesEx.h"
#include "foundation/uImageList.h"
#include "outside/uDataConvertIntf.h"
#include "outside/uMRLanguageIntf.h"
#include "platform/uComObj.h"
#include "platform/uTypes.h"

#include <QHash>
#include <QString>
#include <functional>
#include <memory>

class QAction;
class QRect;
class QComboBox;
class QDockWidget;
class QLabel;
class QMainWindow;
class QMenu;
class QPushButton;
class QScrollArea;
class QToolBar;
class QWidget;
class TColorTable;
class TEditShapeItem_;
class TEditShapeList_;
class TNodePoint;
class TPaper_;
class TPropertyEditor;
class TShapeDef_;
class TUniTreeView;

class TEditShapeF : public TFormEx {
    Q_OBJECT
public:
    explicit TEditShapeF(QWidget *Owner = nullptr);
    ~TEditShapeF() override;

    // Components
    QMainWindow *FHost; // carries the menu bar, the toolbars and the dock panels
    QToolBar *tbMenu, *tbElement, *tbOrder, *tbZoom;
    QMenu *meTools, *meElement, *meZoom, *meOrder;
    QDockWidget *tbElements, *tbProperties;
    QLabel *paSelectedObject;
    TUniTreeView *tvElements;
    QScrollArea *sbPaper;
    TColorTable *clrTable;
    QComboBox *teZoom, *teScale, *teRelScale;
    QLabel *laZoom, *tbScale, *laRelScale;
    QAction *laZoomAct, *teZoomAct, *tbScaleAct, *teScaleAct, *laRelScaleAct, *teRelScaleAct;
    QLabel *laX, *laY;
    QPushButton *btOK, *btCancel, *btHelp;
    QMenu *tbObjectPopup, *tbLinePopup, *tbBorderPopup, *tbBasePoint;
    QWidget *TBXToolPalette1;
    QAction *tbELineClose, *tbELineOpen, *tbEFill, *tbEPictEdit, *tbLLineOpen, *tbLLineClose;
    QAction *acESelect, *acELine, *acERect, *acEEllipse, *acEArc, *acEPicture, *acEDelete, *acEBringToFront, *acEMoveUp,
        *acEMoveDown, *acESendToBack, *acEBorder, *acEFill, *acEPictEdit, *acELineClose, *acELineOpen, *acELInsertB,
        *acELInsertA, *acELDelete, *acELCoordDlg, *acZoomIn, *acZoomOut;
    TImageList imTree;

    // Fields
    TPaper_ *FPaper = nullptr;
    TPropertyEditor *FPropEditor = nullptr;
    std::unique_ptr<TShapeDef_> FShape;
    void *FPropObject = nullptr;
    bool FLockSelect = false;
    bool FValueRejected = false;
    ComPtr<IMRLanguageManager> FLanguage;
    ComPtr<IDataConvertMR> FDataConvert;
    qint32 FSizeType = 0;
    qint32 FZoom = 100;
    qint32 FRelScale = 1000;
    bool FPointShape = false;
    TColor FSelectColor = 0;
    quint32 FTreeColor = 0xFFFDFDFDu;
    int FSavedCursor = 0;
    QHash<const TEditShapeItem_ *, int> FImageIndex; // the item's element image in imTree

    // Row positions of the current fill (-1 when the fill made no such row)
    int FShapeWidthRow = -1, FShapeHeightRow = -1, FBaseXRow = -1, FBaseYRow = -1;
    int FOffsetRow = -1, FDistanceRow = -1, FPositionRow = -1, FBreakRow = -1;
    int FAltDrawRow = -1, FAltColorRow = -1, FAltColorExRow = -1, FMinWidthRow = -1, FMinHeightRow = -1;
    int FBorderKindRow = -1, FBorderColorRow = -1, FBorderColorExRow = -1, FBorderWidthRow = -1;
    int FFillKindRow = -1, FFillColorRow = -1, FFillColorExRow = -1;
    int FRectXRow = -1, FRectYRow = -1, FRectWidthRow = -1, FRectHeightRow = -1;
    int FArcXRow = -1, FArcYRow = -1, FArcWidthRow = -1, FArcHeightRow = -1;
    int FStartAngleRow = -1, FSweepAngleRow = -1, FEllipseClosedRow = -1, FLineClosedRow = -1;
    int FPictureRow = -1, FRotateAngleRow = -1;

    TEditShapeList_ *Items() const;

    // Window
    void ApplyLanguage();
    void LoadShape(const TShapeDef_ &Shape);
    void StoreShape(TShapeDef_ &Shape) const;
    void ShowScaleControls();
    void SetViewScales(qint32 Zoom, qint32 Scale, qint32 RelScale);
    void CenterPaper();
    void ShapeChanged();
    void RepaintPaper();
    bool CheckLines();
    void LoadSettings();
    void SaveSettings();
    void acZoomInExecute();
    void acZoomOutExecute();
    void teZoomItemClick();
    void teScaleItemClick();
    void teRelScaleItemClick();
    // Typed text of a combo: false refuses it; on success the text is rewritten.
    bool teZoomAcceptText(QString &Text);
    bool teScaleAcceptText(QString &Text);
    bool teRelScaleAcceptText(QString &Text);
    void clrTableMouseDown(Qt::MouseButton Button, int X, int Y);

    // Properties
    void ShowShapeProperties();
    void ShowElementProperties(TEditShapeItem_ *Item);
    void PropValueChange(int Index, const QString &OldText, QString &NewText, bool &Accept);
    void PropButtonClick(int Index);
    bool EndPropEdit();
    bool CheckNumber(const QString &Text, double &Value);
    bool CheckInteger(const QString &Text, qint32 &Value);

    // Commands and tree
    void UpdateActions();
    void ShowProperties();
    void SetPropObject(void *Obj);
    QString GetObjectCaption() const;
    TNodePoint *FindElementNode(const TEditShapeItem_ *Item) const;
    TNodePoint *BackgroundNode() const;
    void TreeBeforeSetLine(int NewLine, bool &Allow);
    void tvElementsNodeSelect();
    void tvElementsDrawNode(int Line, const QRect &Rect);
    void FormKeyDown(int Key, Qt::KeyboardModifiers Shift);
    void TBXToolPalette1CellClick(int Col, int Row);
    void ElementChangedRefresh(TEditShapeItem_ *Item);
    void RedrawElementImage(TEditShapeItem_ *Item);
    TEditShapeItem_ *SelectedItem() const;
    void ContextMenu(int X, int Y, qint32 Kind);
    // Runs a command; an error it raises is shown in the standard error box.
    static void Guard(const std::function<void()> &Action);

protected:
    void done(int Result) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    void closeEvent(QCloseEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;

private:
    void CreateActions();
    void CreateLayout();
    void FillColorTable();
    void BindPaper();
    void ToolAction(qint32 State);
    void DeleteSelected();
    void OrderAction(int Kind);
    void ShowPropertiesKeepRow();
    void RefuseValue(int Index, bool &Accept);
    void ShowValueError(const QString &Key, const QString &Text);
    void ShapeValueChange(int Index, QString &NewText, bool &Accept);
    void ElementValueChange(TEditShapeItem_ *Item, int Index, QString &NewText, bool &Accept);
    void ShapeButtonClick(int Index);
    void ElementButtonClick(TEditShapeItem_ *Item, int Index);
    void AddRotateRows(TEditShapeItem_ *Item);
    QString Text(const QString &Key) const;
    void ResetRows();
    bool ComboAccept(QComboBox *Combo, QString &Text, qint32 Low, qint32 High, int Which);
    void ComboItemClick(QComboBox *Combo, qint32 Low, qint32 High, int Which);
    bool FClosingSaved = false;
    const void *FLastKey = nullptr;
    quint64 FLastKeyStamp = 0;
};

// Shows the window modally on a copy of Shape; on OK Shape takes the edited shape and the result is true.
// ZoomOrScale is the caller's zoom percentage for size type 0, else its scale number.
bool EditShapeDef(QWidget *Owner, TShapeDef_ *Shape, qint32 SizeType, qint32 ZoomOrScale, qint32 RelScale,
                  IMRLanguageManager *Language, bool PointShape);

// The 113 colours of the colour table (red in the low byte), the last one the cell that removes a colour.
QList<TColor> ShapeEditorPalette();
// Registry key of the window's settings.
extern const QString ShapeEditKey;
