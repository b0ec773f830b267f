// The project definition editor (TZnackyDBFF): the project's data dictionary as a tree of databases, tables and
// column lists, edited item by item in three property grids and a column list, exported to and imported from an
// XML file of its own. The editor works on a copy of the definition (the tree's items) and hands it to the
// project's definition only when it is closed with OK.
//
// An item is changed in an explicit edit mode: Edit copies it into a backup, Save checks it and keeps it, Don't
// save and Reset bring the backup back. While an item is in edit mode the tree selection cannot change and only
// Cancel closes the dialog.
#pragma once

#include "outside/uDataConvertIntf.h"
#include "outside/uMRKernelIntf.h"
#include "outside/uMRLanguageIntf.h"
#include "projectdef/uProjectDef.h"

#include <QDialog>
#include <QStringList>
#include <QTreeWidgetItem>
#include <functional>
#include <memory>

class IColSymApplication;
class QAction;
class QComboBox;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QSizeGrip;
class QSpinBox;
class QSplitter;
class QStackedWidget;
class QToolBar;
class QTreeWidget;
class TStringGrid;
class TStyleLibsList;
class TSymbolLibsList;
class TSymbolTransferDraw;
class TZnackyDBFF;

// What the editor takes of the application.
class IZnackyDBFApplication {
public:
    virtual ~IZnackyDBFApplication() = default;
    // Null without one.
    virtual ComPtr<IMRLanguageManager> LanguageManager() = 0;
    // The current project's definition; nil without a project.
    virtual TProjectDef_ *ProjectDef() = 0;
    virtual void MarkProjectModified() = 0;
    // The colour and symbol pickers' view of the application; nil when they cannot be shown.
    virtual IColSymApplication *ColSymApplication() = 0;
    // The names of the project's colour, symbol and text-style transfers, in list order.
    virtual QStringList ColorTransferNames() = 0;
    virtual QStringList SymbolTransferNames() = 0;
    virtual QStringList StyleTransferNames() = 0;
    // The open symbol and text-style libraries; nil when there are none.
    virtual TSymbolLibsList *SymbolLibs() = 0;
    virtual TStyleLibsList *StyleLibs() = 0;
    // The text-to-number converter; empty without one.
    virtual ComPtr<IDataConvertMR> DataConverter() = 0;
    // The kernel's substitute-path manager; empty without one.
    virtual ComPtr<ISubstPathManager> SubstPathManager() = 0;
    // A line of the application's message list (type 16 error; show mode 0 as the options say).
    virtual void ShowMsg(quint32 Type, qint32 ShowMode, const QString &Text, const QString &Caption) = 0;
    // The project's named-expression manager on its first list, without a table, starting on Current: true with
    // the picked expression's text, false when the user cancelled.
    virtual bool ShowExpressList(QWidget *Owner, const QString &Current, QString &Expression) = 0;
    // The hourglass while the editor is built.
    virtual void PushCursor(qint32 Cursor) = 0;
    virtual void PopCursor() = 0;
    // The common option "DriveForDBFTable": how DBF tables are connected (0..3).
    virtual qint32 DriveForDBFTable() = 0;
};

// The dialogs of this folder that the editor opens (fNewDBItem, fImportZDBF, fGetStyleLib, fReadStyleLib,
// fGetStyle).
bool NewColumnDefByDialog(QWidget *Owner, IZnackyDBFApplication *Application, TColumnDef_ *Column,
                          qint32 Geometry, TColumnsDef_ *Columns);
bool EditColumnDefByDialog(QWidget *Owner, IZnackyDBFApplication *Application, TColumnDef_ *Column,
                           qint32 Geometry, TColumnsDef_ *Columns);
bool ImportZDBFByDialog(TZnackyDBFF *Editor, IZnackyDBFApplication *Application, QTreeWidgetItem *Root);
int SelectStyleLibByDialog(QWidget *Owner, IZnackyDBFApplication *Application);
bool ReadStyleLibByDialog(TZnackyDBFF *Editor, IZnackyDBFApplication *Application, int Index, QTreeWidgetItem *Root);
bool SelectStyleByDialog(QWidget *Owner, IZnackyDBFApplication *Application, qint32 &Style, QString &LibraryFile);

// The dialogs the editor opens that live in their own modules: the column dialog, the legacy symbol-key table
// import, the text-style library picker and reader, and the text-style picker. Each starts on its module's dialog;
// a test may replace it, and while one is cleared the commands and grid rows that open it are disabled.
struct TProjectDefDialogs {
    // The column dialog on a new or an existing column of a table of that geometry kind (Columns: the list the
    // column belongs to or joins); true on OK.
    using TColumnDialog = std::function<bool(QWidget *Owner, IZnackyDBFApplication *Application, TColumnDef_ *Column,
                                             qint32 Geometry, TColumnsDef_ *Columns)>;
    static inline TColumnDialog NewColumnDefByDialog = ::NewColumnDefByDialog;
    static inline TColumnDialog EditColumnDefByDialog = ::EditColumnDefByDialog;
    // Tables made from a legacy symbol-key table, added through TZnackyDBFF::AddTableNode under Root; true on OK.
    static inline std::function<bool(TZnackyDBFF *Editor, IZnackyDBFApplication *Application, QTreeWidgetItem *Root)>
        ImportZDBFByDialog = ::ImportZDBFByDialog;
    // The index of a text-style library picked from the application's list; -1 when cancelled.
    static inline std::function<int(QWidget *Owner, IZnackyDBFApplication *Application)> SelectStyleLibByDialog =
        ::SelectStyleLibByDialog;
    // Text tables made from the styles of library Index, added through TZnackyDBFF::AddTableNode under Root.
    static inline std::function<bool(TZnackyDBFF *Editor, IZnackyDBFApplication *Application, int Index,
                                     QTreeWidgetItem *Root)>
        ReadStyleLibByDialog = ::ReadStyleLibByDialog;
    // A text style picked starting on Style of the library file LibraryFile; true on OK with both updated.
    static inline std::function<bool(QWidget *Owner, IZnackyDBFApplication *Application, qint32 &Style,
                                     QString &LibraryFile)>
        SelectStyleByDialog = ::SelectStyleByDialog;
};

// A node of the editor's tree and the item it owns: a database (without its tables), a table (without its
// columns) or a column list. The root owns nothing.
class TZnackyDBFNode : public QTreeWidgetItem {
public:
    std::unique_ptr<TDatabaseDef_> Database;
    std::unique_ptr<TTableDef_> Table;
    std::unique_ptr<TColumnsDef_> Columns;
};

// The rows of the three grids (what a row shows and edits).
enum class TZnackyField {
    Title, Header, DBName, DBDescription, DBUndefinedItems, NameKind, Name, Description, UseColor, Color,
    ViewColor, QueryC, ColorTransfer, UseSymbol, SymbolLibrary, Symbol, ViewSymbol, QueryS, SymbolTransfer,
    Transparency, Snappable, MinScale, MaxScale, UndefinedColumns, DescrCount, DescrShow, Descr1, Descr2, Descr3,
    DescrColorStyle, DescrColor, DescrTrans, DescrPosition, DescrStyleLib, DescrStyle, AngleKind, Angle, AngleDB,
    ShowBorder, UseBorderColor, BorderColor, ViewBorderColor, BorderColorQuery, BorderColorTrf, UseBorderSymbol,
    BorderSymbolLbr, BorderSymbol, ViewBorderSymbol, BorderSymbolQuery, BorderSymbolTrf, StyleLibrary, Style,
    ViewStyle, StyleQuery, StyleTransfer,
};

struct TZnackyRow {
    const char *Caption; // language key
    TZnackyField Field;
};

class TZnackyDBFF : public QDialog {
    Q_OBJECT
public:
    TZnackyDBFF(QWidget *Owner, IZnackyDBFApplication *Application);
    ~TZnackyDBFF() override;

    IZnackyDBFApplication *Application = nullptr;
    ComPtr<IMRLanguageManager> LanguageManager;

    // Editor state.
    bool Editing = false;
    bool IsNewItem = false;
    int EditRow = -1;
    bool CommitOnExit = true;
    TZnackyDBFNode *RootNode = nullptr;
    std::unique_ptr<TDatabaseDef_> DatabaseBackup;
    std::unique_ptr<TTableDef_> TableBackup;
    std::unique_ptr<TColumnsDef_> ColumnsBackup;
    // The definition's free column definitions, kept aside while the tree holds the rest.
    TColumnsDef_ FreeColumns;

    // Controls.
    QMenuBar *tbMenu = nullptr;
    QMenu *meZDBF = nullptr, *meNew = nullptr, *meEdit = nullptr, *meSort = nullptr;
    QToolBar *tbNew = nullptr, *tbEdit = nullptr, *tbColumns = nullptr;
    QSplitter *Splitter1 = nullptr;
    QTreeWidget *tvTree = nullptr;
    QStackedWidget *pg = nullptr;
    QWidget *tsProject = nullptr, *tsDatabase = nullptr, *tsTable = nullptr, *tsColumns = nullptr,
            *tsText = nullptr;
    TStringGrid *gDatabase = nullptr, *gTable = nullptr, *gText = nullptr;
    QTreeWidget *lvCols = nullptr;
    QLineEdit *eEdit = nullptr;
    QComboBox *cbEdit = nullptr;
    QSpinBox *sEdit = nullptr;
    QPushButton *btOK = nullptr, *btCancel = nullptr, *btHelp = nullptr;
    QSizeGrip *im2 = nullptr;
    QAction *acNewDB = nullptr, *acNewPoint = nullptr, *acNewLine = nullptr, *acNewArea = nullptr,
            *acNewText = nullptr, *acNewColumn = nullptr, *acDelete = nullptr, *acEdit = nullptr,
            *acSave = nullptr, *acNoSave = nullptr, *acReset = nullptr, *acNewC = nullptr, *acEditC = nullptr,
            *acDelC = nullptr, *acImportFromXML = nullptr, *acExportToXML = nullptr, *acImportFromZDBF = nullptr,
            *acReadStyleLib = nullptr, *acHelp = nullptr, *acClose = nullptr;
    QAction *acSort[10] = {}; // acSort1Down, acSort1Up ... acSort5Up

    // ---- the tree (working copy)
    void Localize();
    // Replaces the tree by copies of the definition's databases and tables; its free columns are kept aside.
    void FillTree(const TProjectDef_ *Definition);
    TZnackyDBFNode *AddDatabaseNode(const TDatabaseDef_ &Source);
    // A node for a copy of the table (and a columns node for copies of its columns) under Parent (the root when
    // nil).
    TZnackyDBFNode *AddTableNode(const TTableDef_ &Source, QTreeWidgetItem *Parent);
    // Clears Target (the project's definition when nil) and hands it the tree's databases, tables and columns,
    // then copies of the kept free columns.
    void WriteBack(TProjectDef_ *Target = nullptr);
    // Deletes Node's children (last to first) and, unless OnlyChildren, the node itself, freeing their items.
    void DeleteNode(QTreeWidgetItem *Node, bool OnlyChildren);
    void NewTable(qint32 Geometry, bool TextTable);
    bool ValidateItem();
    void UpdateActions();
    QTreeWidgetItem *FindColumnsNode(QTreeWidgetItem *Node) const;
    QTreeWidgetItem *FindDatabaseNode(const QString &Name, const void *Skip) const;
    QTreeWidgetItem *FindTableNode(const QString &DisplayName, qint32 Geometry, QTreeWidgetItem *Parent,
                                   const void *Skip) const;
    void FillColumnList();
    void SetColumnItem(TColumnDef_ *Column, QTreeWidgetItem *Row);
    // Sorts every level of the tree by key 1..10 (odd: down, even: up).
    void SortTree(int Key);
    // The comparison of two nodes under sort key Key: negative, 0 or positive.
    static int CompareNodes(const QTreeWidgetItem *A, const QTreeWidgetItem *B, int Key);
    // The text of a table node: Description " (" display name ")", or the display name.
    static QString TableNodeText(const TTableDef_ &Table);
    void LoadWindowPos();
    void SaveWindowPos();

    // ---- selection
    TZnackyDBFNode *SelectedNode() const;
    bool RootSelected() const;
    TDatabaseDef_ *SelectedDatabase() const;
    TTableDef_ *SelectedTable() const;
    TColumnsDef_ *SelectedColumns() const;
    void tvTreeChange();

    // ---- commands
    void acNewDBExecute();
    void acNewColumnExecute();
    void acDeleteExecute();
    void acEditExecute();
    void acSaveExecute();
    void acNoSaveExecute();
    void acResetExecute();
    void acNewCExecute();
    void acEditCExecute();
    void acDelCExecute();
    void acImportFromZDBFExecute();
    void acReadStyleLibExecute();
    void acExportToXMLExecute();
    void acImportFromXMLExecute();

    // ---- the grids
    void SetupGrids();
    // The rows of a grid for the selected item (gTable: by the table's kind).
    QList<TZnackyRow> GridRows(const TStringGrid *Grid) const;
    static QList<TZnackyRow> DatabaseRows();
    static QList<TZnackyRow> TableRows(qint32 Geometry);
    static QList<TZnackyRow> TextRows();
    // The grid that shows the selected item; nil for the root and columns.
    TStringGrid *ActiveGrid() const;
    // The text a value cell shows (without swatches and samples).
    QString CellText(const TStringGrid *Grid, int Row) const;
    QString CaptionText(const TStringGrid *Grid, int Row) const;
    bool IsEditableRow(const TStringGrid *Grid, int Row) const;
    // Opens the row's in-place editor or runs its picker.
    void StartDatabaseEdit(int Row);
    void StartTableEdit(int Row);
    // Closes the open in-place editor, storing its value first when Store.
    void EndDatabaseEdit(bool Store);
    void EndTableEdit(bool Store);
    // A double click on a row, and Enter or F2 on a grid: edit mode first, then the row's editor.
    void GridDblClick(TStringGrid *Grid, int Row);
    void GridKeyDown(TStringGrid *Grid, int &Key);
    void eEditDblClick();
    // The name of the open library entry of a file, "caZDBFUnknownLibrary" when none.
    QString SymbolLibraryName(const QString &File) const;
    QString StyleLibraryName(const QString &File) const;
    // The sample of a symbol (kind 1..3) or style number in the library of File: the draw and its item; false when
    // the library, the draw or the item is missing.
    bool FindSymbolSample(qint32 Kind, const QString &File, qint32 Number, TSymbolTransferDraw *&Draw,
                          int &Index) const;
    bool FindStyleSample(const QString &File, qint32 Number, TSymbolTransferDraw *&Draw, int &Index) const;
    // "caZDBFUnknownSymbol", two blanks and the number.
    QString UnknownSymbolText(qint32 Number) const;

    QString Text(const QString &Key) const;

protected:
    void showEvent(QShowEvent *Event) override;
    void done(int Result) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    bool FShownOnce = false;
    bool FClosing = false;
    // Set while the editor itself moves the tree selection (allowed in edit mode).
    bool FSelecting = false;
    // The combo's item when the editor opened: a combo closed unchanged stores nothing.
    int FEditStartIndex = -1;
    TZnackyField FEditField = TZnackyField::Header;
    QWidget *FEditor = nullptr;
    void CreateControls();
    QAction *NewAction(const char *Name, const QKeySequence &Key = QKeySequence());
    void SetEditing(bool Value);
    void ShowPage(QWidget *Page);
    void SelectGridRow(TStringGrid *Grid, int Row);
    void RepaintGrid();
    void ExitEditor();
    void StoreEditor();
    void OpenEditor(TStringGrid *Grid, int Row);
    void RunPicker(TZnackyField Field);
    void EndEdit(bool Store);
    void DrawCell(TStringGrid *Grid, int ACol, int ARow, const QRect &Rect, int State);
    void ShowValidation(TStringGrid *Grid, int Row, const QString &Text);
    // A Yes/No question titled "txWarning" with the warning icon, No the default; true for Yes.
    bool AskWarning(const QString &Question);
    void ReportXMLError(const QString &Key, const QString &FileName);
};

// The editor over the application's current project's definition: on OK the working copy replaces the
// definition and the project is marked modified. True after OK.
bool EditProjectDefByDialog(QWidget *Owner, IZnackyDBFApplication *Application);

// The texts of the project definition editor: the language text of Key, the key itself without a language.
QString ZnackyText(IMRLanguageManager *LanguageManager, const QString &Key);
