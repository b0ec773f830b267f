// The attribute grid (TMRActiveDBGrid), its record navigator (TMRActiveDBNavigator) and the relation combo box
// (TMRComboBoxX). The grid shows the records of a feature table of the data manager, of a recordset, or of a
// table named with a connection string, through a lazy model that reads only the rows it shows. Its selected
// rows become the selected records of the table in a map control and the record filter of a view entry; a child
// grid shows the records of another table of the same database that share a column value with the parent's
// current record.
#pragma once

#include "outside/uMRAdo.h"
#include "outside/uMRKernelIntf.h"
#include "outside/uMirOcxIntf.h"
#include "platform/uBackgroundTask.h"

#include <QAbstractTableModel>
#include <QComboBox>
#include <QMap>
#include <QPointer>
#include <QTableView>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class TMRActiveDBGrid;
class TMRComboBoxX;

// The rows of a cursor; values are read when shown. Edits of the current row wait in the model until they are
// posted; a post the source refuses keeps them.
class TMRGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TMRGridModel(QObject *parent = nullptr);
    ~TMRGridModel() override;

    // Shows the rows of a cursor (owned), or of a cursor owned elsewhere (kept alive by keep).
    void SetCursor(std::unique_ptr<TAdoCursor> cursor);
    void SetBorrowedCursor(TAdoCursor *cursor, ComPtr<IUnknown> keep);
    void Clear();
    TAdoCursor *Cursor() const { return FCursor; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;
    // Orders the rows by a column's values: numbers as numbers, dates as dates, texts as the user's language
    // orders them, empty values first; column -1 gives back the source's order. Reads every row once; a waiting
    // edit is posted first (no sort when the source refuses it).
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    int SortColumn() const { return FSortColumn; }
    Qt::SortOrder SortOrder() const { return FSortOrder; }
    // The source's row of a shown row.
    qint64 SourceRow(qint64 row) const;
    // A value as the grid shows it: every digit its type holds (a double as the shortest text that reads back
    // as the same double).
    static QString Text(const OleVariant &value);

    bool ReadOnly = true;
    // The value of a shown row's column and its record number (-1 for a row that does not exist).
    OleVariant Value(qint64 row, qint32 column) const;
    qint64 RecordNumber(qint64 row) const;
    // Reads to the end: the exact number of rows.
    qint64 CountAll();

    // Editing.
    bool Editing() const { return FEditRow >= 0; }
    qint64 EditRow() const { return FEditRow; }
    // Writes the waiting edits; false with the source's reason (the edits stay).
    bool Post(QString &error);
    void CancelEdits();
    std::function<void()> OnStartEdit;
    // A read of the cursor that failed (a table that cannot be read on: its rows end there): told once a cursor,
    // after the model's call returned (never from inside the view's painting or fetching).
    std::function<void(const QString &text)> OnReadError;
    // The message of the cursor's failed read; empty while none failed.
    QString ReadError() const { return FReadError; }

private:
    // Keeps the failure of the read being handled and tells it once.
    void ReadFailed() const;
    // The cursor's count; -1 when it cannot tell it, or its reading failed.
    qint64 CursorCount() const;

    mutable QString FReadError;
    qint64 FShown = 0;      // rows announced to the view
    qint64 FCount = -1;     // the cursor's count when known
    TAdoCursor *FCursor = nullptr;
    std::unique_ptr<TAdoCursor> FOwned;
    ComPtr<IUnknown> FKeep;
    qint64 FEditRow = -1;
    QMap<qint32, OleVariant> FPending;
    // The source rows in the order shown (empty: the source's order).
    std::vector<qint64> FOrder;
    int FSortColumn = -1;
    Qt::SortOrder FSortOrder = Qt::AscendingOrder;
};

class TMRActiveDBGrid : public QTableView {
    Q_OBJECT
public:
    explicit TMRActiveDBGrid(QWidget *parent = nullptr);
    ~TMRActiveDBGrid() override;

    // The kernel object (the kernel's connection, language texts).
    void SetKernel(const ComPtr<IMirelKernel> &kernel) { FKernel = kernel; }
    ComPtr<IMirelKernel> Kernel() const { return FKernel; }

    // "database.table" of the shown table.
    QString TableKey() const { return FTableKey; }
    void SetTableKey(const QString &key) { FTableKey = key; }
    // A table and a connection string: the grid opens the table when both are set. Errors are shown.
    void SetTableName(const QString &name);
    void SetConnectionStr(const QString &text);
    QString TableName() const { return FTableName; }
    // Binds the grid to a feature table of the data manager, or to a recordset (a variant holding one).
    // Raise EOleError when the source cannot be read.
    void BindDataEntry(const ComPtr<ITDataEntry> &entry);
    void BindRecordset(const OleVariant &recordset);
    ComPtr<ITSimpleFeatureTable> DataTable() const { return FTable; }

    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool readOnly);

    // The map control that shows the selection and the view entry it fills (variants holding them, or empty).
    OleVariant SelectionMapControl() const;
    void SetSelectionMapControl(const OleVariant &control);
    void SetSelectionViewEntry(const OleVariant &entry);
    // Asks for the selection to be shown: raises OnStartDrawObjects (whose handler hands over the map control and
    // the view entry), then sets the entry's record filter and redraws the control. The filter follows the
    // selection until StopShowSelection.
    void ShowSelection();
    void StopShowSelection();

    // The number the navigator finds the grid by (also the link identifier of child grids).
    qint32 NavigatorLink() const { return FLinkID; }
    qint32 LinkID() const { return FLinkID; }
    static TMRActiveDBGrid *FindByLink(qint32 link);

    // Relations: "table.column" for every column this table shares by name with another table of its database.
    QStringList Relations();
    // Opens in child the records related to this grid's current record through relation n (-1: none); combo (may
    // be null) lists the relations and switches between them.
    void OpenRelated(TMRActiveDBGrid *child, TMRActiveDBGrid *parent, TMRComboBoxX *combo, qint32 relation = 0);
    TMRActiveDBGrid *ParentDBGrid() const { return FParentGrid; }
    qint32 Relation() const { return FRelation; }

    // Posts waiting edits (flush), closes the source.
    void Close();
    void Flush();
    // Non-zero when the grid may close (no edit that cannot be posted).
    qint32 CanClose();
    // Records of the source (-1 while unknown) and selected records.
    qint64 RecsCount1() const;
    qint64 RecsCount2() const;

    // Navigation and editing (the navigator's buttons).
    void First();
    void Prior();
    void Next();
    void Last();
    void Edit();
    bool Post();
    void Cancel();
    void Refresh();
    qint64 CurrentRow() const;
    // The selected rows' record numbers, in row order.
    QList<qint64> SelectedRecords() const;

    TMRGridModel *Model() const { return FModel; }

    std::function<void(TMRActiveDBGrid *)> OnChangeRecsCounts, OnEndEditMode, OnPostEdit, OnStartDrawObjects,
        OnStartEditMode;
    // Raised after the current record changed (the navigator updates its buttons).
    std::function<void(TMRActiveDBGrid *)> OnStateChange;

    // The selected rows (the current one when none is selected) as text: a line of the column names, then a line
    // a row, values separated by tabs. Ctrl+C puts it on the clipboard.
    QString SelectedRowsText() const;
    void CopySelectedRows();
    // Sorts by a column (a click on its header: a second click on it reverses the order).
    void SortBy(int column, Qt::SortOrder order);

protected:
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void Reopen(std::unique_ptr<TAdoCursor> cursor);
    void OpenByConnection();
    void SelectionChanged();
    void ApplySelection();
    void FollowParent();
    void ChildRelationChanged(qint32 relation);
    void Changed();
    void ShowError(const QString &text);
    std::unique_ptr<TAdoCursor> OpenSibling(const QString &table, const TAdoRowFilter &filter);

    TMRGridModel *FModel;
    // The read of a server's table under way (its rows come when the server has sent them).
    TBackgroundTaskPtr FServerRead;
    void StopServerRead();
    // The grid shows the table from now on (its rows to come).
    void TakeTable(const ComPtr<ITSimpleFeatureTable> &table);
    void BindServerTable(const ComPtr<ITSimpleFeatureTable> &table);
    ComPtr<IMirelKernel> FKernel;
    QString FTableKey, FTableName, FConnectionStr;
    ComPtr<ITSimpleFeatureTable> FTable;
    ComPtr<IADOConnection> FConnection;
    std::shared_ptr<TAdoBackend> FBackend;
    ComPtr<IADORecordset> FRecordset;
    bool FReadOnly = false;
    ComPtr<IMirOcxCtr> FMapControl;
    ComPtr<IViewEntry> FViewEntry;
    bool FShowing = false;
    qint32 FLinkID;
    QPointer<TMRActiveDBGrid> FParentGrid;
    QList<QPointer<TMRActiveDBGrid>> FChildren;
    QPointer<TMRComboBoxX> FCombo;
    qint32 FRelation = -1;
    QStringList FRelations;
};

class TMRActiveDBNavigator : public QWidget {
    Q_OBJECT
public:
    explicit TMRActiveDBNavigator(QWidget *parent = nullptr);
    void SetKernel(const ComPtr<IMirelKernel> &kernel) { FKernel = kernel; }
    // The grid's link value: the navigator works on that grid.
    qint32 Link() const { return FLink; }
    void SetLink(qint32 link);
    TMRActiveDBGrid *Grid() const;
    // Enables the buttons by the grid's state.
    void UpdateButtons();

    QToolButton *nbFirst, *nbPrior, *nbNext, *nbLast, *nbEdit, *nbPost, *nbCancel, *nbRefresh;

private:
    ComPtr<IMirelKernel> FKernel;
    qint32 FLink = 0;
};

// Lists the relations of a parent grid ("table.column"); choosing one shows it in the child grid.
class TMRComboBoxX : public QComboBox {
    Q_OBJECT
public:
    explicit TMRComboBoxX(QWidget *parent = nullptr);
    std::function<void(qint32 relation)> OnRelationChosen;
};
