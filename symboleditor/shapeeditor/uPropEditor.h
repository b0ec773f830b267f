// The property grid of the symbol editor's two windows: a narrow gutter at the left, a caption column and a value
// column, and a flat list of rows of three kinds (group headers, text values, choices). One row at a time is
// edited in place, in an edit box (text rows) or a drop-down list (choice rows), with an optional "..." button.
// The grid knows nothing of what it shows: its host fills the rows and decides, through OnValueChange, whether a
// typed or chosen value is taken, and what a row's button does (OnButtonClick).
//
// Host pattern:
//     grid->BeginUpdate(); grid->Clear();
//     FSizeRow = grid->Items().AddValueItem(caption, text, false, false, 0, -1);
//     FKindRow = grid->Items().AddListItem(caption, choices.join("\r\n"), selected, false, false, 0, -1);
//     grid->EndUpdate();
//     ...
//     if (grid->EditIndex() >= 0 && !grid->EndEdit(true)) { /* refused: stay in the row */ }
//
// Every pixel position of the grid comes from TPropGridMetrics, plain arithmetic that tests check without
// painting.
#pragma once

#include "foundation/uControlEvents.h"
#include "foundation/uImageList.h"
#include "foundation/uSysColors.h"
#include "platform/uTypes.h"

#include <QAbstractScrollArea>
#include <QFont>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QComboBox;
class QKeyEvent;
class QLineEdit;
class QToolButton;

// ---------------------------------------------------------------------------------------------------------------
// Rows

// Row kinds.
enum : qint32 {
    pkHeader = 1, // a group caption over both columns
    pkValue = 2, // a text value
    pkList = 3, // a choice from a list
};

class TPropertyList;

// One row; it owns nothing but its texts.
class TPropertyItem {
public:
    virtual ~TPropertyItem() = default;
    TPropertyItem(const TPropertyItem &) = delete;
    TPropertyItem &operator=(const TPropertyItem &) = delete;

    // The text of the value cell.
    virtual QString GetValueText() const = 0;

    qint32 ImageIndex = -1; // picture of the grid's Images in front of the value text; -1 none
    const qint32 Kind; // pkHeader, pkValue or pkList
    qint32 Indent = 0; // each level moves the caption 16 pixels to the right
    bool HasButton = false; // the "..." button shows while the row is edited
    QString Caption;
    TPropertyList *Owner = nullptr;
    bool ReadOnly = false; // the editor refuses typing (Enter or a double click still reach the button)

protected:
    explicit TPropertyItem(qint32 AKind)
        : Kind(AKind)
    {
    }
};

class THeaderProperty : public TPropertyItem {
public:
    THeaderProperty()
        : TPropertyItem(pkHeader)
    {
    }
    QString GetValueText() const override { return QString(); }
};

class TPropertyValueItem : public TPropertyItem {
public:
    TPropertyValueItem()
        : TPropertyItem(pkValue)
    {
    }
    QString GetValueText() const override { return Value; }
    // Stores Text and fires OnChange. The grid itself never calls it: a committed edit stores Value directly.
    void SetValue(const QString &Text);

    bool CaseSensitive = true; // a change of letter case alone counts as a change
    std::function<void(TPropertyItem *Sender)> OnChange;
    QString Value;
};

class TPropertyListItem : public TPropertyItem {
public:
    TPropertyListItem()
        : TPropertyItem(pkList)
    {
    }
    // The choice at ItemIndex; "" when ItemIndex is outside the choices.
    QString GetValueText() const override;

    qint32 ItemIndex = -1;
    QStringList Choices;
};

// The lines of Text as choices: separated by CR LF, LF or CR; a trailing line break adds no empty choice.
QStringList SplitChoices(const QString &Text);

// The rows of a grid; it owns them (deleting or clearing frees them). Every add answers the new row's index and
// then fires OnAdd.
class TPropertyList {
public:
    TPropertyList() = default;
    ~TPropertyList();
    TPropertyList(const TPropertyList &) = delete;
    TPropertyList &operator=(const TPropertyList &) = delete;

    int Count() const { return int(FItems.size()); }
    // Raises EListError ("List index out of bounds (%d)") for an index outside the rows.
    TPropertyItem *GetItem(int Index) const;
    // The row as a text row or a choice row; nullptr when it is of another kind (a bad index raises as GetItem).
    TPropertyValueItem *GetValueItem(int Index) const;
    TPropertyListItem *GetListItem(int Index) const;
    int IndexOf(const TPropertyItem *Item) const;

    int Add(std::unique_ptr<TPropertyItem> Item);
    int AddHeader(const QString &Caption);
    int AddValueItem(const QString &Caption, const QString &Value, bool HasButton, bool ReadOnly, qint32 Indent,
                     qint32 ImageIndex);
    // Choices: one text, one choice a line (see SplitChoices); Selected becomes the row's ItemIndex.
    int AddListItem(const QString &Caption, const QString &Choices, qint32 Selected, bool HasButton, bool ReadOnly,
                    qint32 Indent, qint32 ImageIndex);
    void Delete(int Index); // raises EListError for a bad index
    void Clear();

    // Changes whenever rows are deleted or cleared, so that whoever keeps an index can tell it went stale.
    quint64 Generation() const { return FGeneration; }

    std::function<void(TPropertyItem *Item, int Index)> OnAdd;

private:
    std::vector<std::unique_ptr<TPropertyItem>> FItems;
    quint64 FGeneration = 0;
};

// ---------------------------------------------------------------------------------------------------------------
// Geometry

// The nearest integer, halves going to the even neighbour.
int RoundHalfEven(double Value);
// Rows a wheel turn of Delta (eighths of a degree, 120 a notch) scrolls: -nearest(Delta / 120).
int PropGridWheelRows(int Delta);

// Where one row is painted (y0 = Top, y1 = Bottom; rectangles hold their last pixel, as QRect does).
struct TPropRowPaint {
    int Top = 0;
    int Bottom = 0;
    int CaptionX = 0; // GutterWidth + 16 * Indent
    QRect IndentFill; // gutter colour in front of an indented caption; null without indent
    QRect CaptionCell; // a header: the whole row right of the gutter
    QRect CaptionText; // the caption's text box (single line, vertically centred, clipped)
    QRect ValueCell; // null for a header
    QPoint ImageAt; // upper-left corner of the image (when the row shows one)
    QRect ValueText; // the value's text box (after the image when there is one)
    QRect DividerLine; // one pixel wide
    QRect BottomLine; // under an unselected row
    QRect SelectedTop; // the two lines of the selected row
    QRect SelectedBottom;
    QRect MarkerRect; // the selection marker's box in the gutter
};

// The grid's geometry for a size and a state. Width and Height are the control's outer size; ScrollBarWidth is
// the vertical bar's width, taken off the value column while not every row fits.
struct TPropGridMetrics {
    int Width = 0;
    int Height = 0;
    int GutterWidth = 16;
    int RowHeight = 20;
    double SplitRatio = 0.5;
    int Count = 0;
    int FirstRow = -1;
    int ScrollBarWidth = 0;

    // trunc(Height / RowHeight).
    int VisibleRowCount() const;
    // nearest((Width - GutterWidth) * SplitRatio), from the control's left edge.
    int DividerX() const;
    int ValueWidth() const;
    int CaptionX(int Indent) const;
    // trunc(Y / RowHeight) + FirstRow; -1 without rows or when that row does not exist. X plays no part.
    int RowAt(int Y) const;
    bool IsRowVisible(int Row) const;
    // The scroll range is 0 .. ScrollMax().
    int ScrollMax() const;
    // Row limited to at most Count - VisibleRowCount, then to at least 0.
    int ClampFirstRow(int Row) const;
    // FirstRow after the control took this size: -1 without rows, 0 when every row fits; otherwise moved up so
    // that no more than a row's height stays empty below the last row.
    int FirstRowAfterResize() const;
    // FirstRow that shows Row: unchanged when it is visible (or not a row), Row when it is above the window,
    // else the first row that puts it at the bottom.
    int FirstRowShowing(int Row) const;
    // How many rows from FirstRow are painted: the first always, a further one only when it fits whole.
    int PaintedRowCount() const;
    // The in-place editor and the "..." button of Row (which may be out of view).
    QRect EditorRect(int Row, bool HasButton) const;
    QRect ButtonRect(int Row) const;
    // X within a pixel of the divider.
    bool NearDivider(int X) const;
    // The split ratio for a divider dragged to X; false when the divider would come within 20 pixels (plus the
    // gutter's width) of the gutter or of the right edge.
    bool SplitRatioFor(int X, double &Ratio) const;
    // The layout of the row shown on screen line Line (0 the first).
    TPropRowPaint RowPaint(int Line, int Indent, bool Header, const QSize &Image) const;
};

// ---------------------------------------------------------------------------------------------------------------
// The in-place editor

enum TComboStyle {
    csSimple, // an edit box without list
    csDropDownList, // a list to choose from, no typing
};

// The grid's in-place editor, without border: an edit box (csSimple) or a drop-down list (csDropDownList), both
// real child widgets ("EditorEdit", "EditorCombo"), one shown at a time.
//
// Keys: in csSimple every key reaches OnKeyDown. In csDropDownList, Up and Down go to OnArrowKey and are swallowed
// while the list is closed; with the list open, or with Alt held, the list handles them itself; other keys reach
// OnKeyDown. After OnKeyDown a key that gives a character reaches OnKeyPress. A handler that sets Key to 0 (or the
// character to 0) swallows it. The wheel goes to OnWheel, never to the list, so it never changes a choice.
class TComboBoxEx : public QWidget {
    Q_OBJECT
public:
    explicit TComboBoxEx(QWidget *Parent = nullptr);

    TComboStyle Style() const { return FStyle; }
    void SetStyle(TComboStyle Value);
    QLineEdit *Edit() const { return FEdit; }
    QComboBox *Combo() const { return FCombo; }

    // csSimple: the edit's text; csDropDownList: the chosen item's text ("" with none).
    QString Text() const;
    // csDropDownList chooses the item with that text (none when there is no such item).
    void SetText(const QString &Value);
    QStringList Items() const;
    void SetItems(const QStringList &Value); // the choices of csDropDownList
    int ItemIndex() const; // -1 in csSimple or with no choice
    void SetItemIndex(int Value); // -1 for an index outside the choices
    void SelectAll();
    QString SelectedText() const;
    // Typing refused in the edit; the list does not open.
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool Value);
    bool DroppedDown() const;
    void SetFocus();
    bool EditorHasFocus() const;

    TKeyEvent OnArrowKey;
    TKeyEvent OnKeyDown;
    std::function<void(QObject *Sender, QChar &Key)> OnKeyPress;
    TControlNotifyEvent OnDblClick;
    std::function<void(QObject *Sender, int Rows)> OnWheel; // Rows: PropGridWheelRows of the turn

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;

private:
    TComboStyle FStyle = csSimple;
    QLineEdit *FEdit;
    QComboBox *FCombo;
    bool FReadOnly = false;

    bool KeyPressed(QKeyEvent *Event);
};

// ---------------------------------------------------------------------------------------------------------------
// The grid

// Offered when an edit is committed with a change: OldText is the row's text, NewText the edited text (a handler
// may rewrite it; the grid stores what the handler leaves), Accept starts true (false refuses the value).
using TPropValueChangeEvent
    = std::function<void(QObject *Sender, int Index, const QString &OldText, QString &NewText, bool &Accept)>;
// The "..." button of the row Index (the edited row); also Enter or a double click in a read-only row.
using TPropButtonClickEvent = std::function<void(QObject *Sender, int Index)>;

// A font with the colour its text is drawn in.
struct TGridFont {
    QFont Font;
    TColor Color = clWindowText;
};

class TPropertyEditor : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TPropertyEditor(QWidget *Owner = nullptr);
    ~TPropertyEditor() override;

    TPropertyList &Items() { return FItems; }
    const TPropertyList &Items() const { return FItems; }
    TImageList &Images() { return FImages; }
    TComboBoxEx *Editor() const { return FEditor; }
    QToolButton *Button() const { return FButton; }

    // Filling: BeginUpdate, Clear, the adds, EndUpdate. While Updating nothing is painted and the scroll range is
    // left alone.
    bool Updating() const { return FUpdating; }
    void BeginUpdate();
    void EndUpdate();
    // Recomputes the scroll range (a first row beyond the rows comes back to the last page) and repaints; nothing
    // while Updating.
    void UpdateView();
    // Repaints the whole grid (after a host changed rows through their fields or SetValue).
    void Invalidate();
    // Hides the editor and the button, frees the rows, empties Images. No edit is open afterwards; the selected
    // row and the first row stay (the host selects a row after refilling).
    void Clear();

    // Selects the row and opens its editor (none for a header) with the stored value, all of it selected; the
    // button shows when the row has one. Does not commit an open edit: callers use EndEdit first. Ignored for an
    // index outside the rows.
    void SelectItem(int Index);
    // Closes the editor. With Apply, a changed value is first offered to OnValueChange and stored when accepted;
    // when refused the editor stays open on its row with the typed text, all selected, and the result is false.
    bool EndEdit(bool Apply);
    // Puts Text into the open editor (a choice with that text for a choice row), then selects all of it and
    // focuses the editor as asked.
    void SetEditText(const QString &Text, bool SelectAll, bool Focus);
    // Chooses a choice in the editor; on an edited choice row it also becomes the row's ItemIndex.
    void SetEditItemIndex(int Index);

    void ScrollBy(int Delta);
    void MakeVisible(int Index);
    int RowAt(int Y) const;
    int VisibleRowCount() const;
    bool IsRowVisible(int Index) const;
    // Places the editor and the button on Row (also out of view); ignored for a row outside the rows.
    void PlaceEditor(int Row);
    // Moves the divider to X when it keeps its distance from the gutter and the right edge.
    void SetSplitPos(int X);

    int ItemIndex() const { return FItemIndex; }
    void SetItemIndex(int Value); // the highlighted row, without editor
    int EditIndex() const { return FEditIndex; }
    int FirstRow() const { return FFirstRow; }
    bool Splitting() const { return FSplitting; }
    TPropGridMetrics Metrics() const;

    double SplitRatio() const { return FSplitRatio; }
    void SetSplitRatio(double Value);
    int GutterWidth() const { return FGutterWidth; }
    void SetGutterWidth(int Value);
    int RowHeight() const { return FRowHeight; }
    void SetRowHeight(int Value);

    TColor CaptionColor() const { return FCaptionColor; }
    void SetCaptionColor(TColor Value);
    TColor HeaderColor() const { return FHeaderColor; }
    void SetHeaderColor(TColor Value);
    TColor GutterColor() const { return FGutterColor; }
    void SetGutterColor(TColor Value);
    TColor LineColor() const { return FLineColor; }
    void SetLineColor(TColor Value);
    TColor SelectedColor() const { return FSelectedColor; }
    void SetSelectedColor(TColor Value);
    TColor DividerColor() const { return FDividerColor; }
    void SetDividerColor(TColor Value);
    TColor ValueColor() const { return FValueColor; }
    void SetValueColor(TColor Value);
    // Copies of the control's font taken at construction; change them, then Invalidate.
    TGridFont &HeaderFont() { return FHeaderFont; }
    TGridFont &SelectedFont() { return FSelectedFont; }
    TGridFont &ValueFont() { return FValueFont; }

    TPropValueChangeEvent OnValueChange;
    TPropButtonClickEvent OnButtonClick;

protected:
    void paintEvent(QPaintEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseMoveEvent(QMouseEvent *Event) override;
    void mouseReleaseEvent(QMouseEvent *Event) override;
    void wheelEvent(QWheelEvent *Event) override;

private:
    TPropertyList FItems;
    TImageList FImages;
    TComboBoxEx *FEditor = nullptr;
    QToolButton *FButton = nullptr;

    bool FUpdating = true;
    bool FSplitting = false;
    double FSplitRatio = 0.5;
    int FEditIndex = -1;
    int FItemIndex = -1;
    int FFirstRow = -1;
    int FGutterWidth = 16;
    int FRowHeight = 20;
    TColor FCaptionColor = clWindow;
    TColor FHeaderColor = clMenu;
    TColor FGutterColor = RGB(255, 251, 240);
    TColor FLineColor = clWindow;
    TColor FSelectedColor = cl3DLight;
    TColor FDividerColor = cl3DLight;
    TColor FValueColor = clWindow;
    TGridFont FHeaderFont;
    TGridFont FSelectedFont;
    TGridFont FValueFont;

    bool FCommitting = false; // OnValueChange is running
    bool FEditorReloaded = false; // SelectItem loaded the editor since the commit began
    bool FSettingScrollBar = false; // the grid itself moves the scroll bar

    void ItemAdded(TPropertyItem *Item, int Index);
    void EditorKeyDown(QObject *Sender, int &Key, Qt::KeyboardModifiers Shift);
    void EditorKeyPress(QObject *Sender, QChar &Key);
    void EditorDblClick(QObject *Sender);
    void EditorWheel(QObject *Sender, int Rows);
    void ButtonClick();
    void ScrollBarMoved(int Value);
    // Up or Down from row From: commits, then selects and opens row To.
    void MoveTo(int From, int To);
    void SetFirstRow(int Row);
    void UpdateScrollRange();
    void FireButtonClick();
    TPropertyItem *RowOrNull(int Index) const;
    // Runs what a user's key, click or wheel turn started; an error raised by a host's handler is shown in the
    // standard error box instead of leaving the event.
    void Guarded(const std::function<void()> &Action);
};
