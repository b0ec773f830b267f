// The attribute-table windows: TDBWindow_ shows the records of one table in the attribute grid of its form, with a
// view entry (SelectionEntry) that the grid fills with the selected records so that a map window draws them;
// TDBWindowChild_ shows the records related to the current record of a parent window; TDBWindows_ is the
// application's collection of them, with the openers, the maintenance walks and the "DBWindows" element of the
// project file.
//
// A window lives from its creation to its form's destruction: closing the form frees it, the form's destruction
// frees the window object, and the window's destructor takes it out of the collection. The collection does not own
// its windows.
#pragma once

#include "mapwindows/uWindows.h"
#include "mapwindows/fDBWindow.h"
#include "mapwindows/uDBWindowsIntf.h"
#include "outside/uMirOcxIntf.h"
#include "platform/uMessageBus.h"

#include <QDomDocument>
#include <QDomElement>
#include <QList>
#include <QPointer>
#include <functional>

class IMapWindowsHost;
class TDBWindows_;
class IMapWindowsDataItem;

// The text of the record counts panel: two blanks, the first count, "/" and the second, with thousands separators.
QString RecordCountsText(qint64 First, qint64 Second);

class TDBWindow_ : public TWindow_ {
    Q_OBJECT
public:
    // A primary window: its form in the main form's MDI area (a window of its own without one). When a creation
    // step raises, the failure is logged as "IDBWindow - error: ", the half-built window goes with its form and the
    // result is nil.
    static TDBWindow_ *Create(IMapWindowsHost *Application);
    ~TDBWindow_() override;

    // ---- fields
    // The automation twin, made by TwinMaker, which the automation sets (RegisterDBWindowTwins); without it the
    // window has no twin.
    ComPtr<IDBWindow> Twin;
    static inline std::function<ComPtr<IDBWindow>()> TwinMaker;
    ComPtr<IViewEntry> SelectionEntry;
    bool Closing = false;
    // Read maximised from a project: maximised again, in front, once every window of the project is read (the main
    // form's area gives the state to each window it activates while one is maximised).
    bool MaximiseAfterLoad = false;
    HWND WindowHandle = 0;
    IMapWindowsHost *Application = nullptr;
    // The collection that lists the window (nil once it left it).
    TDBWindows_ *Collection = nullptr;

    // ---- members
    TDBWindowF *GetForm() const;
    // The grid's object-model face; nil when the form has no grid.
    ComPtr<IUnknown> Grid() const;
    TMRActiveDBGrid *GridControl() const;
    TMRActiveDBNavigator *Navigator() const;
    // The data-tree table item whose name the grid shows; nil when none.
    IMapWindowsDataItem *DataItem() const;
    void Close();
    void SetActive();
    virtual bool IsChildWindow() const { return false; }
    void DoSetCaption(const QString &Text) override;
    // Fills SelectionEntry from a table item and points the status bar at it.
    void BindSelectionEntry(IMapWindowsDataItem *Item);
    // Hands the grid's navigator link value to the navigator.
    void LinkNavigator();
    // Tells the kernel's registry entry of the window the data entry of the shown table.
    void UpdateRegistryEntry();

    // ---- the "DBWindow" element
    // False when the window was written but failed; a window that shows no data-tree table writes nothing, unless
    // it was read for a table of a source that did not open: then StoredElement, the element as read, goes back.
    QDomElement StoredElement;
    // The project folder of the file StoredElement was read from: its paths are stored again for the file written.
    QString StoredReadFolder;
    void KeepStoredElement(const QDomElement &Element);
    bool SaveToXML(QDomDocument &Document, QDomElement &Parent);
    void LoadFromXML(const QDomElement &Element);

    // ---- handlers of the form's and the grid's events
    void FormActivate();
    void FormDeactivate();
    void FormCloseQuery(bool &CanClose);
    void FormClose();
    void GridStartDrawObjects(TMRActiveDBGrid *Sender);
    void GridPostEdit(TMRActiveDBGrid *Sender);
    void GridStartEditMode(TMRActiveDBGrid *Sender);
    void GridEndEditMode(TMRActiveDBGrid *Sender) { }
    void GridChangeRecsCounts(TMRActiveDBGrid *Sender);

    static inline const QString LogSource = QStringLiteral("IDBWindow");

protected:
    TDBWindow_(IMapWindowsHost *Application, TDBWindowF *Form);
    // The creation steps; Child: the child form's differences (flags bit 0 hides the combo box).
    void Construct(bool Child, qint32 Flags);
    void Trace(const QString &Text, qint32 Category = 0);
    void LogError(const QString &Text);
    void MarkModified();
    // Creates the window through Make, runs Construct, and on failure logs, frees and answers nil.
    template<class W, class F> static W *CreateWith(IMapWindowsHost *Application, F &&Make, bool Child, qint32 Flags);

private:
    bool FDestroyed = false;
    ComPtr<IUnknown> FGrid;
};

class TDBWindowChild_ : public TDBWindow_ {
    Q_OBJECT
public:
    // A child window (flags bit 0: without the relation combo box); nil when a creation step raised.
    static TDBWindowChild_ *Create(IMapWindowsHost *Application, qint32 Flags);
    bool IsChildWindow() const override { return true; }
    TDBWindowChildF *ChildForm() const;

private:
    TDBWindowChild_(IMapWindowsHost *Application, TDBWindowChildF *Form);
    friend class TDBWindow_;
};

class TDBWindows_ {
public:
    explicit TDBWindows_(IMapWindowsHost *Application);
    ~TDBWindows_();
    TDBWindows_(const TDBWindows_ &) = delete;
    TDBWindows_ &operator=(const TDBWindows_ &) = delete;

    // The automation twin, made by TwinMaker, which the automation sets (RegisterDBWindowTwins); without it the
    // collection has no twin.
    ComPtr<IDBWindows> Twin;
    static inline std::function<ComPtr<IDBWindows>()> TwinMaker;
    IMapWindowsHost *Application = nullptr;

    int Count() const { return int(FWindows.size()); }
    // Nil for an index outside the list.
    TDBWindow_ *Items(int Index) const { return Index >= 0 && Index < Count() ? FWindows.at(Index) : nullptr; }
    int IndexOf(const TDBWindow_ *Window) const { return int(FWindows.indexOf(const_cast<TDBWindow_ *>(Window))); }

    // ---- openers
    TDBWindow_ *Add();
    TDBWindow_ *AddByConnectionStr(const QString &ConnectionStr, const QString &TableName);
    TDBWindow_ *AddByDataItem(IMapWindowsDataItem *Item);
    TDBWindow_ *AddByCacheTableID(qint32 TableID);
    TDBWindow_ *AddByParentWindow(TDBWindow_ *Parent);
    TDBWindow_ *AddByParentWindowEx(TDBWindow_ *Parent, qint32 Relation, qint32 Flags);
    TDBWindow_ *AddByRecordset(const QString &Caption, const OleVariant &Recordset);

    // ---- finders
    TDBWindow_ *FindByInterface(const ComPtr<IUnknown> &Intf) const;
    TDBWindow_ *FindByForm(const QWidget *Form) const;
    // The caption for a new window on Base: Base, or Base with the next free number in parentheses.
    QString MakeUniqueCaption(const QString &Base) const;

    // ---- maintenance
    void CloseAll();
    void CloseForTable(IMapWindowsDataItem *Item);
    void UpdateReadOnlyStates();
    void UpdateSelectionTransformations(const ComPtr<IMirOcxCtr> &MapControl, qint32 Code);
    void DetachMapControl(const ComPtr<IMirOcxCtr> &MapControl);
    void FlushGrids();
    void Remove(TDBWindow_ *Window);
    // Frees now the windows that were closed and whose forms were to go later (a project that closes takes all of
    // its windows with it; the collection's end does the same).
    void FreeClosedWindows();

    // ---- the "DBWindows" element
    void LoadFromXML(const QList<QDomElement> &Nodes);
    bool SaveToXML(QDomDocument &Document, QDomElement &Parent);
    void ActivateMarkedWindows();

    // Announces a new primary window to the kernel.
    void AnnounceNewPrimaryWindow();

private:
    friend class TDBWindow_;
    // A new window joins the list and the application's window list; the project is marked modified.
    void Append(TDBWindow_ *Window);
    void Log(qint32 Level, const QString &Text);
    QList<TDBWindow_ *> FWindows;
    // Windows that left the list at their close; their forms free them later unless FreeClosedWindows does.
    QList<QPointer<TDBWindow_>> FClosed;
};
