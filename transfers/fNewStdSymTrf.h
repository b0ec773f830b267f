// The standard symbol transfer editor (TNewStdSymTrfF): per geometry kind a list of code ranges of libraries and
// a default symbol, written into a new standard transfer or back into an existing one; its range dialog
// (TNewStdSymTrfItemF) and the preview of the codes the ranges give (TPreviewNewStdTrfF). A range with first
// symbol F, last symbol L and delta D gives the codes F + D .. L + D, code c standing for symbol c - D.
//
// The text-style editor (fNewStdStyleTrf) is the same form in its style mode: one list of ranges of text-style
// libraries (kind 1) and one default style.
//
// Ranges and defaults of libraries that are not open stay as they were read: such a range is listed with its
// library's path and no samples, can be deleted but not edited, and is written back unchanged.
#pragma once

#include "foundation/uClassesEx.h"
#include "transfers/uTransferEditing.h"
#include "transfers/uTransfersHost.h"

#include <memory>
#include <vector>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QMenuBar;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QToolBar;
class QToolButton;
class QTreeWidget;
class TGetSymbolF;
class TGetTxtStyleFromLibF;
class TSampleComboBox;
class TSampleListView;
class TSpinEditEx;
class TSymbolTransferDraw;

// One range of the editor.
struct TStdTrfItem {
    qint32 Delta = 0;
    qint32 Kind = 1;
    qint32 First = 0;
    qint32 Last = 0;
    // Index in the library list; -1 for a library that is not open, kept by Path.
    qint32 LibIndex = -1;
    QString Path;
    qint32 StartCode() const { return First + Delta; }
    qint32 EndCode() const { return Last + Delta; }
};
// A range of text styles (always kind 1).
struct TStdStyleTrfItem : TStdTrfItem {
};

// One code of the preview: the sample at Index of Draw, and its code.
struct TPreviewStdTrfItem {
    TSymbolTransferDraw *Draw = nullptr;
    int Index = 0;
    qint32 Code = 0;
};
using TPreviewStyleStdTrfItem = TPreviewStdTrfItem;

class TPreviewStdTrfList {
public:
    // Appends one item per symbol of the range, from the library draw (nil: a library that is not open, nothing
    // added); nothing when First or Last is no symbol of the draw or Last lies before First.
    void AddRange(const TStdTrfItem &Row, TSymbolTransferDraw *Draw);
    int Count() const { return int(FItems.size()); }
    const TPreviewStdTrfItem &Item(int Index) const { return *FItems[size_t(Index)]; }
    void Clear() { FItems.clear(); }

private:
    std::vector<std::unique_ptr<TPreviewStdTrfItem>> FItems;
};
using TPreviewStyleStdTrfList = TPreviewStdTrfList;

class TNewStdSymTrfF : public TFormEx {
    Q_OBJECT
public:
    TNewStdSymTrfF(QWidget *Owner, ITransfersApplication *AApplication, bool Style = false);
    ~TNewStdSymTrfF() override;

    ITransfersApplication *Application = nullptr;
    TEditorLibraries Libraries;
    // New mode: the name and description of the transfer to make; edit mode: Index in the transfer list.
    bool NewMode = true;
    QString TransferName, TransferDescription;
    qint32 Index = -1;
    std::vector<std::unique_ptr<TStdTrfItem>> Rows[3];
    TSymbolRef Defaults[3];
    // The index of the transfer made in new mode; -1 while none has been made.
    int NewIndex = -1;
    TGetSymbolF *Picker = nullptr;
    TGetTxtStyleFromLibF *StylePicker = nullptr;

    QMenuBar *mmMain = nullptr;
    QMenu *miTrfItems = nullptr, *pmList = nullptr;
    QToolBar *tbMain = nullptr;
    QStackedWidget *nbKinds = nullptr;
    QTreeWidget *lvRanges[3] = {nullptr, nullptr, nullptr};
    QLabel *laNoRanges[3] = {nullptr, nullptr, nullptr};
    QLabel *laDefault[3] = {nullptr, nullptr, nullptr};
    QWidget *pDefault[3] = {nullptr, nullptr, nullptr};
    QPushButton *btDefault[3] = {nullptr, nullptr, nullptr};
    QPushButton *btOK = nullptr, *btCancel = nullptr;
    QAction *acAdd, *acEdit, *acDelete, *acPreview, *acPoints = nullptr, *acLines = nullptr, *acAreas = nullptr,
        *acSetDefSymbol, *acHelp;

    bool IsStyle() const { return FStyle; }
    int KindCount() const { return FStyle ? 1 : 3; }
    qint32 CurrentKind() const;
    void ShowKind(qint32 Kind);
    void SetCaptions();
    void ResetDefaultSymbols();
    // Reads the ranges and defaults of the transfer at Index (nothing without the standard interface).
    void LoadFromTransfer();
    void LoadKindRanges(const ComPtr<IStdSymbolTransfer> &Transfer, qint32 Kind);
    void AddRange(qint32 Kind, qint32 First, qint32 Last, qint32 Delta, qint32 LibIndex);
    void UpdateRange(qint32 Kind, TStdTrfItem *Row, qint32 First, qint32 Last, qint32 Delta, qint32 LibIndex);
    bool RangeFreeForNew(qint32 Kind, qint32 First, qint32 Last, qint32 Delta) const;
    bool RangeFreeForEdit(qint32 Kind, const TStdTrfItem *Row, qint32 First, qint32 Last, qint32 Delta) const;
    // The selected row of the page shown; nil when none.
    TStdTrfItem *SelectedRow() const;
    void UpdateActions();
    void UpdateListVisibility();
    // Edit mode: rewrites the transfer (its content put back and the failure raised when it fails halfway).
    void ApplyToTransfer();
    // New mode: makes the transfer and adds it to the list; the new index (-1 when the list refuses the name).
    int CreateTransfer();
    // The library draw of a row's kind; nil for a library that is not open.
    TSymbolTransferDraw *RowDraw(const TStdTrfItem &Row) const;
    // Builds the preview lists of the rows and shows them.
    void acPreviewExecute();
    void acAddExecute();
    void acEditExecute();
    void acDeleteExecute();
    void acSetDefSymbolExecute();
    void FormCloseQuery(bool &CanClose);
    int HelpTopic() const { return FStyle ? 3148 : 3045; }

protected:
    void FillRanges(const ComPtr<IStdSymbolTransfer> &Transfer);
    void AddListEntry(qint32 Kind, const TStdTrfItem &Row);
    void DrawRow(qint32 Kind, QPainter &Canvas, int Row, int Column, const QRect &Rect, qint32 State);
    void PaintDefault(qint32 Kind, QWidget *Box);
    QString Text(const char *Key, const char *BuiltIn) const;
    QString FormText(const char *Key, const char *BuiltIn) const;

private:
    bool FStyle;
};

// A new standard symbol transfer made from the ranges the user enters, added to the symbol transfer list under
// the name and description (type flags 128): its index, or -1 when the user cancelled.
int NewStdSymbolTransferByDialog(QWidget *Owner, ITransfersApplication *Application, const QString &Name,
                                 const QString &Description);
// Edits the standard symbol transfer at Index of the symbol transfer list: true when the user confirmed and the
// transfer was rewritten.
bool EditStdSymbolTransferByDialog(QWidget *Owner, ITransfersApplication *Application, qint32 Index);

// The runs of the editor shared with the style editor: new mode (the new index, -1 on Cancel) and edit mode (true
// when the transfer was rewritten). The style draws of the libraries are rendered again first.
int RunNewStdTransferEditor(TNewStdSymTrfF &Form, ITransfersApplication *Application, const QString &Name,
                            const QString &Description);
bool RunEditStdTransferEditor(TNewStdSymTrfF &Form, ITransfersApplication *Application, qint32 Index);
// Renders the style draw of every library again at the project's text scales.
void RebuildStyleDraws(const TEditorLibraries &Libraries);

// The range dialog.
class TNewStdSymTrfItemF : public TFormEx {
    Q_OBJECT
public:
    TNewStdSymTrfItemF(QWidget *Owner, ITransfersApplication *AApplication, TNewStdSymTrfF *AEditor, qint32 AKind,
                       TStdTrfItem *ARow);

    ITransfersApplication *Application = nullptr;
    TNewStdSymTrfF *Editor = nullptr;
    qint32 Kind = 1;
    // The edited row; nil for a new range.
    TStdTrfItem *Row = nullptr;
    // The library index the combos were filled for, and the chosen first and last symbol numbers.
    int LastLibrary = -1;
    qint32 First = -1, Last = -1;

    QLabel *laLibs = nullptr, *laStart = nullptr, *laEnd = nullptr, *laDelta = nullptr;
    QComboBox *cbLibs = nullptr;
    QToolButton *sbPreview = nullptr;
    TSampleComboBox *cbStart = nullptr, *cbEnd = nullptr;
    TSpinEditEx *seStart = nullptr, *seEnd = nullptr, *seDelta = nullptr;
    QPushButton *btOK = nullptr, *btCancel = nullptr, *btHelp = nullptr;

    bool IsStyle() const { return Editor && Editor->IsStyle(); }
    // Fills the combos and number boxes from the library chosen in the library box.
    void FillForLibrary();
    TSymbolTransferDraw *ChosenDraw() const;
    qint32 ChosenLibrary() const;
    void cbLibsChange();
    void cbChange(bool Start);
    void seChange(bool Start);
    void sbPreviewClick();
    void FormCloseQuery(bool &CanClose);

private:
    bool FSyncing = false;
    QString Text(const char *Key, const char *BuiltIn) const;
};

bool NewStdSymbolRangeByDialog(TNewStdSymTrfF *Editor, qint32 Kind, ITransfersApplication *Application);
bool EditStdSymbolRangeByDialog(TNewStdSymTrfF *Editor, qint32 Kind, ITransfersApplication *Application,
                                TStdTrfItem *Row);

// The preview of the codes: one page per kind (the style preview: one list).
class TPreviewNewStdTrfF : public TFormEx {
    Q_OBJECT
public:
    TPreviewNewStdTrfF(QWidget *Owner, ITransfersApplication *AApplication, bool Style = false);
    ITransfersApplication *Application = nullptr;
    const TPreviewStdTrfList *Lists[3] = {nullptr, nullptr, nullptr};
    QTabWidget *pgKinds = nullptr;
    TSampleListView *lbCodes[3] = {nullptr, nullptr, nullptr};
    QPushButton *btClose = nullptr, *btHelp = nullptr;
    void Prepare(const TPreviewStdTrfList *Points, const TPreviewStdTrfList *Lines, const TPreviewStdTrfList *Areas,
                 qint32 Kind);

private:
    bool FStyle;
};

void PreviewNewStdSymbolTransfer(QWidget *Owner, ITransfersApplication *Application, const TPreviewStdTrfList &Points,
                                 const TPreviewStdTrfList &Lines, const TPreviewStdTrfList &Areas, qint32 Kind);
