// The owner-drawn line list TCustomUniList (fixed line height, own vertical and horizontal scrolling, a name hint)
// and on it the tree view TUniTreeView, which shows the node tree of uNodes.h line by line: tree lines, plus and
// minus buttons, check boxes with a greyed state, images from an image list or a bitmap copy per node, single or
// multiple selection. Everything is painted by the control itself.
//
// The arithmetic of the controls (page lines, first line, the hit areas of a line, the tree lines and the
// horizontal places of a line's parts) is in the plain functions below, which the controls use.
#pragma once

#include "foundation/HintShadow.h"
#include "foundation/uControlEvents.h"
#include "foundation/uImageList.h"
#include "foundation/uNodes.h"
#include "platform/uTypes.h"

#include <QAbstractScrollArea>
#include <QLine>
#include <QList>
#include <QRect>
#include <functional>
#include <memory>

// ---------------------------------------------------------------------------------------------------------------
// Line list arithmetic

// Client height div ItemHeight (0 for an item height below 1).
int UniListPageLines(int ClientHeight, int ItemHeight);
// FirstLine as SetFirstLine clamps it: 0 ... Count - PageLines + 1.
int UniListClampFirstLine(int Line, int Count, int PageLines);
// FirstLine as scrolling (wheel, scroll bar) clamps it: 0 ... Count - PageLines.
int UniListClampScrollLine(int Line, int Count, int PageLines);
// The first line after the current line was made visible: the current line itself when it is above the page;
// when it is on the page's last line or below, the line that makes it the last-but-one line of the page (with a
// page of one line or none, the current line itself); otherwise FirstLine unchanged. Not yet clamped.
int UniListFirstLineFor(int ItemIndex, int FirstLine, int PageLines);
// The line at client Y.
int UniListLineAt(int Y, int ItemHeight, int FirstLine);
// Whether the vertical bar is shown.
bool UniListVScrollNeeded(int Count, int PageLines);

// ---------------------------------------------------------------------------------------------------------------
// Tree view arithmetic

// Parts of a line for GetNodeRect.
enum : int {
    unpText = 0,   // from the text's left edge to the client width
    unpButton = 2, // the 13 x 13 plus/minus box centred on the node's tree column (only with children)
    unpCheck = 4,  // the 13 x 13 check box centred on the next column
    unpLine = 5,   // the whole line, 0 to the client width
};

constexpr int UniTreeBoxSize = 13;

// The area of Part for Node on a line whose upper edge is Top (horizontal positions without the horizontal
// scroll offset). A null QRect when the part does not exist (a button for a node without children).
QRect UniTreeNodeRect(const TNodePoint &Node, int Part, int Top, int ItemHeight, int TreeWidth, int ClientWidth);

// The tree lines of Node shown on visible line Line (upper edge Top): the lines of the ancestors' columns and the
// node's own connector. Each QLine runs over pixels from p1 to p2, both included.
QList<QLine> UniTreeLines(const TNodePoint &Node, int Line, int Top, int ItemHeight, int TreeWidth, bool ShowRoot);

// Where the parts of a line are painted.
struct TUniTreeLineLayout {
    QRect Button;          // the button picture's box; null when no button is drawn
    int ButtonPicture = -1;
    QRect CheckBox;        // the check picture's box; null without check box
    int CheckPicture = -1; // 2 unchecked, 3 checked, 4 unchecked greyed, 5 checked greyed
    QPoint ImageAt;        // upper-left corner of the node image (when ImageIndex >= 0)
    int ImageIndex = -1;
    QRect BitmapRect;      // the box the bitmap copy is stretched into; null when no bitmap is drawn
    int TextX = 0;         // left edge of the text
};

struct TUniTreeLayoutParams {
    int ItemHeight = 13;
    int TreeWidth = 16;
    int OffsetTree = 0;
    int OffsetCheck = 0;
    int OffsetImg = 0;
    int OffsetText = 0;
    bool ShowButtons = true;
};

// The layout of Node's line. ImageIndex is the node image after OnNodeGetImage (-1 none, also when the view has no
// image list), ImageWidth the image list's width.
TUniTreeLineLayout UniTreeLineLayout(const TNodePoint &Node, int Top, const TUniTreeLayoutParams &Params,
                                     int ImageIndex, int ImageWidth);

// ---------------------------------------------------------------------------------------------------------------
// TCustomUniList

class TCustomUniList : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TCustomUniList(QWidget *Owner = nullptr);
    ~TCustomUniList() override;

    TBorderStyle Border() const { return FBorder; }
    void SetBorder(TBorderStyle Value);
    int ItemIndex() const { return FItemIndex; }
    // Nothing when Count is 0 or Index (also once clamped to 0 ... Count - 1) is the current line; otherwise it
    // becomes the current line, is scrolled into view, the control repaints and OnClick fires.
    virtual void SetItemIndex(int Index);
    int Count() const { return FCount; }
    void SetCount(int Value);
    int ItemHeight() const { return FItemHeight; }
    void SetItemHeight(int Value);
    // Client height div ItemHeight, from the control's size of the moment (also while it is hidden).
    int PageLines() const;
    int FirstLine() const { return FFirstLine; }
    void SetFirstLine(int Line);
    bool VScrollShown() const { return FVScrollShown; }
    bool ShowHintW() const { return FShowHintW; }
    void SetShowHintW(bool Value);
    THintWindow *HintWindow() const { return FHintWindow; }
    int HScrollPos() const { return FHScrollPos; }
    bool HVisible() const { return FHVisible; }
    void SetHVisible(bool Value);
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    TColor FontColor() const { return FFontColor; }
    void SetFontColor(TColor Value);
    void MakeCurrentVisible();
    // The client area (the lines): the control less its border and the shown scroll bars.
    int ClientWidth() const;
    int ClientHeight() const;

    // The painter while the control paints (for the drawing events), else nullptr.
    QPainter *Canvas() const { return FCanvas; }

    // Draws line Index into Rect (State always 0) in a bare list; the tree view paints its lines itself.
    std::function<void(QWidget *Control, int Index, const QRect &Rect, int State)> OnDrawItem;
    TControlNotifyEvent OnMouseEnter;
    TControlNotifyEvent OnMouseLeave;
    TControlNotifyEvent OnClick;
    TControlNotifyEvent OnDblClick;
    TControlNotifyEvent OnEnter;
    TControlNotifyEvent OnExit;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TMouseMoveEvent OnMouseMove;
    TKeyEvent OnKeyDown;

    QSize sizeHint() const override { return QSize(121, 97); }

protected:
    // The hint text for client point (X, Y) and where it is shown (client coordinates); empty for no hint.
    virtual QString GetHintText(int X, int Y, QPoint &Pos);
    // After every scroll of the lines.
    virtual void Scrolled() {}
    // Paints line Index into Rect (the painter's origin already shifted by HScrollPos).
    virtual void DrawLine(QPainter &Canvas, int Index, const QRect &Rect);
    // The left button went down (Double for the second press of a double click); X already counted with
    // HScrollPos. The list's handling: the line becomes current, the control takes the focus, the hint hides.
    virtual void LeftMouseDown(int X, int Y, bool Double);
    // Navigation keys (after OnKeyDown); true when the key was handled.
    virtual bool NavigationKey(int Key, Qt::KeyboardModifiers Shift);
    // Modifiers of the input event being handled (none outside input handling).
    Qt::KeyboardModifiers ShiftState() const { return FShift; }
    void SetCurrentLineQuiet(int Line); // sets the current line without any event
    void HideHint();
    void UpdateVScroll();

    void paintEvent(QPaintEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseDoubleClickEvent(QMouseEvent *Event) override;
    void mouseMoveEvent(QMouseEvent *Event) override;
    void mouseReleaseEvent(QMouseEvent *Event) override;
    void wheelEvent(QWheelEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;
    void focusInEvent(QFocusEvent *Event) override;
    void focusOutEvent(QFocusEvent *Event) override;
    void enterEvent(QEnterEvent *Event) override;
    void leaveEvent(QEvent *Event) override;
    void scrollContentsBy(int Dx, int Dy) override;
    bool viewportEvent(QEvent *Event) override;
    bool event(QEvent *Event) override;

private:
    TBorderStyle FBorder = bsSingle;
    int FItemIndex = -1;
    int FCount = 0;
    int FItemHeight = 13;
    int FFirstLine = 0;
    bool FVScrollShown = false;
    THintWindow *FHintWindow = nullptr;
    bool FShowHintW = false;
    int FHScrollPos = 0;
    bool FHVisible = false;
    TColor FColor;
    TColor FFontColor;
    QPainter *FCanvas = nullptr;
    Qt::KeyboardModifiers FShift = Qt::NoModifier;
    int FWheelRest = 0;
    bool FSyncing = false;

    void SyncHScroll();
    void MouseDown(QMouseEvent *Event, bool Double);
};

// ---------------------------------------------------------------------------------------------------------------
// TCustomUniTreeView

enum TUniTreeOption : int {
    utoCheckBoxFocus = 0x01,    // a click on a check box also makes its line current
    utoDrawGrid = 0x02,         // a horizontal line under every line
    utoExpandHide = 0x04,       // GoToNode of a node on no visible line first expands its ancestors
    utoAlwaysBlue = 0x08,       // selected nodes in the highlight colours also without the focus
    utoDrawFocusRect = 0x10,    // the current line gets a focus rectangle
    utoCheckBoxReadOnly = 0x20, // check boxes do not react to clicks
};
using TUniTreeOptions = int;

class TCustomUniTreeView;

using TGetDrawText = std::function<void(TCustomUniTreeView *Sender, TNodePoint *aNode, QString &aText)>;
using TBeforeDrawText = std::function<void(TCustomUniTreeView *Sender, QPainter *Canvas, int Index, int State)>;
using TBeforeDrawNode =
    std::function<void(TCustomUniTreeView *Sender, QPainter *Canvas, TNodePoint *aNode, int Index, int State)>;
using TBeforeSetLineEvent = std::function<void(TCustomUniTreeView *Sender, int Index, bool &Accept)>;
using TNodeLinearChange = std::function<void(TCustomUniTreeView *Sender, int Index, int State)>;
using TNodeClickCheck =
    std::function<void(TCustomUniTreeView *Sender, TNodePoint *aNode, bool &aChecked, bool &aCheckEnabled)>;
using TNodeSelEvent = std::function<void(TCustomUniTreeView *Sender, TNodePoint *aNode, bool &aSelect)>;
using TNodeGetImage = std::function<void(TCustomUniTreeView *Sender, TNodePoint *aNode, int &ImageIndex)>;
using TNodeClickEvent = std::function<void(TCustomUniTreeView *Sender, TNodePoint *aNode)>;

class TCustomUniTreeView : public TCustomUniList {
    Q_OBJECT
public:
    explicit TCustomUniTreeView(QWidget *Owner = nullptr);
    ~TCustomUniTreeView() override;

    // A double click on a line toggles its node.
    bool ExpandOnDblClick = true;
    // Pictures 0 plus, 1 minus, 2 unchecked, 3 checked, 4 unchecked greyed, 5 checked greyed (13 x 13).
    TImageList *CheckImages() const { return FCheckImages.get(); }
    // The line where a Shift range of a multiple selection starts (-1 none).
    int Anchor = -1;

    TRootNodePoint *Root() const { return FRoot.get(); }
    bool MultiSelect() const { return FMultiSelect; }
    void SetMultiSelect(bool Value) { FMultiSelect = Value; }
    bool ShowLines() const { return FShowLines; }
    void SetShowLines(bool Value);
    bool ShowButtons() const { return FShowButtons; }
    void SetShowButtons(bool Value);
    bool ShowRoot() const { return FShowRoot; }
    void SetShowRoot(bool Value);
    TColor LineColor() const { return FLineColor; }
    void SetLineColor(TColor Value);
    int TreeWidth() const { return FTreeWidth; }
    void SetTreeWidth(int Value);
    // The node images (not owned); an owner that frees the list sets Images to nullptr first.
    TImageList *Images() const { return FImages; }
    void SetImages(TImageList *Value);
    TUniTreeOptions Options() const { return FOptions; }
    void SetOptions(TUniTreeOptions Value);
    int OffsetTree() const { return FOffsetTree; }
    void SetOffsetTree(int Value);
    int OffsetCheck() const { return FOffsetCheck; }
    void SetOffsetCheck(int Value);
    int OffsetImg() const { return FOffsetImg; }
    void SetOffsetImg(int Value);
    int OffsetText() const { return FOffsetText; }
    void SetOffsetText(int Value);

    TGetDrawText OnGetDrawText;
    TBeforeDrawText OnBeforeDrawText;
    TBeforeDrawNode OnBeforeDrawNode;
    TBeforeSetLineEvent OnBeforeSetLine;
    TNodeLinearChange OnLinearChange;
    TNodeClickCheck OnNodeClickCheck;
    TNodeSelEvent OnNodeSelect;
    TNodeGetImage OnNodeGetImage;
    // Drawn after the line's own parts, Rect from the text start to the line's right edge.
    std::function<void(QWidget *Control, int Index, const QRect &Rect, int State)> OnDrawNode;
    // The node's bitmap is to be supplied (through SetValues).
    TNodeClickEvent OnSetBitmap;
    // A node was expanded (outside an update of the tree); the handler may rebuild its children.
    TNodeClickEvent OnNodeExpanded;
    // The hint of a node's line; an empty text leaves the line its usual hint (its name when it is cut off).
    std::function<QString(TNodePoint *Node)> OnGetNodeHint;

    void BeginUpdate();
    void EndUpdate();
    TNodePoint *GetFocusedNode() const;
    // The node on client row Y; nullptr outside the visible lines.
    TNodePoint *GetNodeAt(int Y) const;
    void GoToNode(TNodePoint *Node);
    // False for a line outside the page or without node; Rect in client coordinates without the horizontal
    // scroll offset.
    bool GetNodeRect(int Line, QRect &Rect, int Part) const;
    void SetItemIndex(int Index) override;

protected:
    QString GetHintText(int X, int Y, QPoint &Pos) override;
    void DrawLine(QPainter &Canvas, int Index, const QRect &Rect) override;
    void LeftMouseDown(int X, int Y, bool Double) override;
    bool NavigationKey(int Key, Qt::KeyboardModifiers Shift) override;

private:
    std::unique_ptr<TRootNodePoint> FRoot;
    std::unique_ptr<TImageList> FCheckImages;
    TImageList *FImages = nullptr;
    bool FMultiSelect = false;
    bool FShowLines = true;
    bool FShowButtons = true;
    bool FShowRoot = true;
    TColor FLineColor;
    int FTreeWidth = 16;
    TUniTreeOptions FOptions = 0;
    int FOffsetTree = 0;
    int FOffsetCheck = 0;
    int FOffsetImg = 0;
    int FOffsetText = 0;

    void RootLinearChange(int Index, int State);
    void RootEndUpdate();
    void RootNodeChange(TNodePoint *Node, int Line, int What);
    TUniTreeLayoutParams LayoutParams() const;
    void DrawBitmap(QPainter &Canvas, const TNodePoint &Node, const QRect &Box);
};

class TUniTreeView : public TCustomUniTreeView {
    Q_OBJECT
public:
    explicit TUniTreeView(QWidget *Owner = nullptr)
        : TCustomUniTreeView(Owner)
    {
    }
};

// The pictures of CheckImages, drawn once.
QImage UniTreeCheckPicture(int Index);
