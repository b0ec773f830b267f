// The small base classes most lists and forms rest on: the form base TFormEx with three extra events, a string list
// with a descending, locale-aware sort, an owning list of named items (TObjectList), a list of named variant values
// (TVariantList), a cycling colour pool (TColorList) and one grid routine. Plain in-memory containers; none of them
// stores itself. Texts compare by the user's locale, case-sensitive or not per each list's flag.
#pragma once

#include "foundation/uStringList.h"
#include "platform/uOleVariant.h"
#include "platform/uTypes.h"

#include <QDialog>

class QTreeView;
#include <functional>
#include <memory>
#include <vector>

class QTableView;
class TStringGrid;

using TNotifyEvent = std::function<void(QObject *Sender)>;
// Sender and the key code (9 Tab, 13 Enter, 27 Esc, 37..40 the arrows).
using TDialogKeyEvent = std::function<void(QObject *Sender, int Key)>;

// ---------------------------------------------------------------------------------------------------------------
// Form base. OnDialogKeyPress fires after the form's own handling of a dialog key: Tab and the arrows that move the
// focus between controls, and Enter, Esc and the arrows that no control took. OnMouseHover and OnMouseLeave fire
// after the form's own handling of the mouse entering and leaving it.
class TFormEx : public QDialog {
    Q_OBJECT
public:
    explicit TFormEx(QWidget *Owner = nullptr, Qt::WindowFlags Flags = {});
    ~TFormEx() override;

    TDialogKeyEvent OnDialogKeyPress;
    TNotifyEvent OnMouseHover;
    TNotifyEvent OnMouseLeave;

protected:
    void keyPressEvent(QKeyEvent *Event) override;
    bool focusNextPrevChild(bool Next) override;
    void enterEvent(QEnterEvent *Event) override;
    void leaveEvent(QEvent *Event) override;
    // A field caption with an access key ("&Value:") on a label that names no control to focus shows its text
    // without the marker, as such a caption is shown elsewhere, instead of a literal "&".
    void showEvent(QShowEvent *Event) override;

private:
    friend class TDialogKeyWatch;
    int FPendingKey = 0; // the navigation key being delivered to one of the form's controls
    void DoDialogKey(int Key);
};

// ---------------------------------------------------------------------------------------------------------------
// String list with a descending sort.
class TStringListEx : public TStringList {
public:
    bool Descending = false;

    void Sort() override;
    // Sort, then every entry equal to its predecessor (per CaseSensitive) is deleted.
    void SortUnique();
};

// ---------------------------------------------------------------------------------------------------------------
// Named variant values: the strings are the names, each string's object the owned TVariantListItem.
class TVariantListItem {
public:
    QString Name;
    OleVariant Data;  // free data of the owner
    OleVariant Value;
    OleVariant Value2; // a second value (the upper bound of an interval)
    qint32 Data1 = 0, Data2 = 0, Data3 = 0; // free numbers of the owner
    QString Text1, Text2; // free texts of the owner
};

class TVariantList : public TStringListEx {
public:
    bool AllowDuplicates = false;
    qint32 ValueType = -1; // the variant type the owner says the values share; the list never reads it

    TVariantList() = default;
    ~TVariantList() override;

    TVariantListItem *GetItem(int Index) const;
    using TStringListEx::Add;
    // -1 and nothing added when the name is present and duplicates are not allowed.
    int Add(const QString &Name, const OleVariant &Value);
    void Clear() override;
    void Delete(int Index) override;
    // The first item whose Value compares equal by CompareVariants; -1 when none.
    int IndexOfValue(const OleVariant &Value) const;
    void SortByValue();
};

// ---------------------------------------------------------------------------------------------------------------
// Owning list of named items.
class TObjectItem {
public:
    TObjectItem() = default;
    virtual ~TObjectItem();
    TObjectItem(const TObjectItem &) = delete;
    TObjectItem &operator=(const TObjectItem &) = delete;

    OleVariant Obj;   // the object or value the item stands for
    OleVariant Data;  // free data of the owner
    QString Description;
    qint32 ID = 0;    // stamp given when the item was added
    QString Name;
    std::function<void(TObjectItem *Item)> OnChange; // set by the owning list to its ItemChanged

    void SetData(const OleVariant &Value);
    void SetName(const QString &Text);
    void SetDescription(const QString &Text);
};

class TObjectList {
public:
    using TItemEvent = std::function<void(TObjectItem *Item, int Index)>;
    using TDeletingEvent = std::function<void(TObjectItem *Item, int Index, bool &Allow)>;

    TObjectList() = default;
    virtual ~TObjectList();
    TObjectList(const TObjectList &) = delete;
    TObjectList &operator=(const TObjectList &) = delete;

    bool AllowDuplicates = false;
    bool CaseSensitive = false; // name lookups and Obj comparisons
    TItemEvent OnAdd;
    TDeletingEvent OnDeleting;
    TItemEvent OnItemChange;
    TItemEvent OnDelete;

    static qint32 NewID(); // the tick count
    // -1 when the name is present and duplicates are not allowed; else the new item's index.
    virtual int Add(const QString &Name, const QString &Description, const OleVariant &Obj);
    virtual void ItemChanged(TObjectItem *Item);
    int Count() const { return int(FItems.size()); }
    TObjectItem *GetItem(int Index) const;
    int IndexOf(const TObjectItem *Item) const;
    // Asks OnDeleting (which may veto), fires OnDelete, then frees the item.
    virtual void Delete(int Index);
    // Frees every item (no events).
    virtual void Clear();
    void Exchange(int Index1, int Index2);
    void Move(int CurIndex, int NewIndex);
    int IndexOfObj(const OleVariant &Value) const;
    int IndexOfID(qint32 ID) const;
    int IndexOfName(const QString &Name) const;
    // Clears Strings, then adds each item's Name with the item as the object.
    void FillStrings(TStringList &Strings) const;

protected:
    // The item Add creates; lists of derived items return theirs.
    virtual std::unique_ptr<TObjectItem> NewItem();
    // Appends an item made elsewhere (with its fields set) as Add does, without the duplicate check.
    int AppendItem(std::unique_ptr<TObjectItem> Item);

private:
    std::vector<std::unique_ptr<TObjectItem>> FItems;
    void CheckIndex(int Index) const;
};

// ---------------------------------------------------------------------------------------------------------------
// A pool of colours handed out in turn.
class TColorList {
public:
    TColorList() = default;

    qint32 Index = -1;     // the position last handed out
    TStringList Colors;    // the objects are the colours
    qint32 MinDistance = 0; // minimum RGB distance between neighbouring colours handed out

    static TColor MakeRGB(quint8 Red, quint8 Green, quint8 Blue);
    int AddColor(TColor Colour);
    void AddRGB(quint8 Red, quint8 Green, quint8 Blue);
    int IndexOfColor(TColor Colour) const;
    TColor ColorAt(int Index) const;
    static qint32 ColorDistance(TColor A, TColor B);
    // The next colour of the pool, skipping one that lies within MinDistance of its pool predecessor;
    // TColor(-1) for an empty pool.
    TColor GetNextColor();
};

// Scrolls the grid so that Row is its last fully visible row, when that needs scrolling down; a row beyond the
// last row is ignored.
void MakeGridRowVisible(QTableView *Grid, int Row);
void MakeGridRowVisible(TStringGrid *Grid, int Row);
// The number of rows fully visible from the grid's first visible row.
int GridVisibleRowCount(QTableView *Grid);
// Gives a report-style tree view grid lines (a line at each cell's right and bottom edge, in the palette role Line)
// and keeps its selected rows readable: an item style sheet replaces the style's own selection look, so the
// selected rows are drawn in the highlight colours here.
void SetReportGridLines(QTreeView *View, const QString &Line = QStringLiteral("midlight"));
