// The string grid whose cells are edited in one of three ways, chosen per cell by the form: a plain text editor
// (style 0), a text editor with an ellipsis button that calls the form (1), or a text editor with a drop-down pick
// list that the form fills (2). The grid also reports column-width and row-height changes, lets the form veto
// showing the editor and forwards the in-place editor's focus and change events.
//
// The editor's text area, button dots and the pick list's size and place are the plain functions below.
#pragma once

#include "foundation/uStringGrid.h"

#include <QListWidget>
#include <QMenu>
#include <QPointer>

// Edit styles.
enum : int {
    esSimple = 0,
    esEllipsis = 1,
    esPickList = 2,
};

// The text area of an editor of Size: (2, 2, width - 2, height) less ButtonWidth at the right (at the left for
// right-to-left text) while a button style is active.
QRect InplaceEditTextRect(const QSize &Size, int ButtonWidth, bool ButtonShown, bool RightToLeft);
// The button area of an editor of Size.
QRect InplaceEditButtonRect(const QSize &Size, int ButtonWidth, bool RightToLeft);
// The three square dots of the ellipsis button in Button: each ButtonWidth / 8 pixels (1 when that is 0), two
// dot widths apart, shifted by one pixel while Pressed.
QList<QRect> EllipsisButtonDots(const QRect &Button, int ButtonWidth, bool Pressed);
// The height of a pick list of Count items of ItemHeight: all items show.
int PickListHeight(int Count, int ItemHeight);
// Where the pick list of ListSize opens for an editor at EditorRect (screen coordinates): just below it, or just
// above it when it would pass the bottom of Screen.
QPoint PickListPosition(const QRect &EditorRect, const QSize &ListSize, const QRect &Screen);

class TInplaceEditListEx;

// The pick list: a top-level list that never takes the focus, with incremental search.
class TPopupListbox : public QListWidget {
    Q_OBJECT
public:
    explicit TPopupListbox(TInplaceEditListEx *Editor);

    // The height of one item: the font's line height, at least 11.
    int ItemHeight() const;
    QString SearchText() const { return FSearchText; }

protected:
    void keyPressEvent(QKeyEvent *Event) override;
    void mouseReleaseEvent(QMouseEvent *Event) override;

private:
    TInplaceEditListEx *FEditor;
    QString FSearchText;
    quint32 FSearchTime = 0;
    bool FSearchStarted = false;
};

class TStringGridEx;

class TInplaceEditListEx : public TInplaceEdit {
    Q_OBJECT
public:
    explicit TInplaceEditListEx(TStringGridEx *Grid);
    ~TInplaceEditListEx() override;

    int EditStyle() const { return FEditStyle; }
    int ButtonWidth() const { return FButtonWidth; }
    void SetButtonWidth(int Value);
    // The pick list while the style is 2, else nullptr.
    TPopupListbox *ActiveList() const { return FActiveList; }
    TPopupListbox *PickList() const { return FPickList; }
    bool PickListLoaded() const { return FPickListLoaded; }
    bool ListVisible() const { return FListVisible; }
    bool Pressed() const { return FPressed; }
    bool Tracking() const { return FTracking; }

    void UpdateContents() override;
    void HideEditor() override;
    // Asks the grid for the items once per cell; loaded when it gave some.
    void LoadPickList();
    void DropDown();
    void CloseUp(bool Accept);
    // The ellipsis button: the grid's OnEditBtnClick.
    void EditButtonClick();
    QRect ButtonRect() const;

protected:
    void paintEvent(QPaintEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseMoveEvent(QMouseEvent *Event) override;
    void mouseReleaseEvent(QMouseEvent *Event) override;
    void mouseDoubleClickEvent(QMouseEvent *Event) override;
    void focusInEvent(QFocusEvent *Event) override;
    void focusOutEvent(QFocusEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    TStringGridEx *FGridEx;
    int FEditStyle = esSimple;
    int FButtonWidth;
    TPopupListbox *FPickList;
    TPopupListbox *FActiveList = nullptr;
    bool FPickListLoaded = false;
    bool FListVisible = false;
    bool FPressed = false;
    bool FTracking = false;
    bool FListDrag = false; // the mouse went from the button onto the dropped list

    bool DropDownKey(QKeyEvent *Event);
    void UpdateTextMargins();
    void Changed();
    bool OverButton(const QPoint &Pos) const;
};

class TStringGridEx : public TStringGrid {
    Q_OBJECT
public:
    explicit TStringGridEx(QWidget *Owner = nullptr);
    ~TStringGridEx() override;

    // Shown on a right click inside the in-place editor; nullptr once that menu is freed.
    QMenu *InplacePopup() const { return FInplacePopup; }
    void SetInplacePopup(QMenu *Value) { FInplacePopup = Value; }

    TControlNotifyEvent OnColWidthsChanged;
    TControlNotifyEvent OnRowHeightsChanged;
    std::function<void(QObject *Sender, bool &CanShow)> OnEditShow;
    std::function<void(int ACol, int ARow, QStringList &Items)> OnGetPickList;
    std::function<void(QObject *Sender, int ACol, int ARow, int &Style)> OnGetEditStyle;
    TControlNotifyEvent OnEditBtnClick;
    std::function<void(QObject *Sender, int ACol, int ARow, bool &CanSelect)> OnSelectCell;
    TControlNotifyEvent OnInplaceEnter;
    TControlNotifyEvent OnInplaceExit;
    TControlNotifyEvent OnInplaceChange;

    // The selection becomes columns 0 to ColCount - 1 of Row.
    void SelectRow(int Row);
    TInplaceEditListEx *InplaceEditorEx() const { return static_cast<TInplaceEditListEx *>(InplaceEditor()); }

    int GetEditStyle(int ACol, int ARow) override;
    bool CanEditShow() override;
    bool SelectCell(int ACol, int ARow) override;
    void ColWidthsChanged() override;
    void RowHeightsChanged() override;
    void EditorEntered() override;
    void EditorExited() override;

protected:
    TInplaceEdit *CreateEditor() override;
    void BeforeVScroll() override;

private:
    QPointer<QMenu> FInplacePopup;
};
