/*
 * Shows the records of a table in an editable grid. A Qt table model reads rows on demand through
 * a single cursor, translates shown rows to source rows after a sort, and holds the edits of one
 * row until they are posted. The view opens that cursor from a connection, a feature table, a
 * server read or a recordset, and passes the selected records on to a map. A grid may follow the
 * current row of a parent grid through a shared column. The navigator finds its grid by link
 * number. Fields describing the source are replaced once the new cursor is open.
 */
#include "outside/uMRActiveDBGrid.h"

#include "outside/uMRDataMgr.h"
#include "platform/uClipboard.h"
#include "platform/uModalRunner.h"
#include "platform/uPlatformLog.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QClipboard>
#include <QCollator>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>

#include <charconv>
#include <optional>

namespace {

// Rows added per fetchMore while the source's count is unknown.
constexpr int kFetchBlock = 256;

// The live grids by link number. The constructor adds a grid and the destructor removes it, so a
// link whose grid is gone finds nothing.
QMap<qint32, TMRActiveDBGrid *> &Grids()
{
    static QMap<qint32, TMRActiveDBGrid *> grids;
    return grids;
}

// Numbers start at 1 and are not handed out again, so an old link cannot reach a newer grid.
qint32 NextLinkID()
{
    static qint32 next = 0;
    return ++next;
}

QString DisplayText(const OleVariant &v)
{
    return TMRGridModel::Text(v);
}

// A value's place in a sort: empty values first, then numbers and dates by their values, then texts.
struct TGridSortKey {
    // The kind is compared before the values, so an empty value precedes a number and a number
    // precedes a text when ascending.
    int Kind = 0; // 0 empty, 1 number or date, 2 text
    long double Number = 0;
    // Optional because QCollatorSortKey has no default constructor. It is filled exactly when Kind
    // is 2, and the comparison relies on that when it dereferences it.
    std::optional<QCollatorSortKey> Text;
};

} // namespace

// ----------------------------------------------------------------------------------------------------------------

QString TMRGridModel::Text(const OleVariant &v)
{
    if (v.IsNull() || v.IsEmpty())
        return QString();
    try {
        if (v.BaseType() == varDouble || v.BaseType() == varSingle) {
            // The shortest digits that read back as the same value, in plain notation where that is no longer.
            char buffer[64];
            // A single is written as a float: widened to a double, 0.1 would show as
            // 0.10000000149011612.
            const auto written = v.BaseType() == varSingle
                                     ? std::to_chars(buffer, buffer + sizeof buffer, float(v.AsDouble()))
                                     : std::to_chars(buffer, buffer + sizeof buffer, v.AsDouble());
            return QString::fromLatin1(buffer, written.ptr - buffer);
        }
        if (v.BaseType() == varDate) {
            const QDateTime dt = v.AsDateTime();
            // A date at midnight shows without a time: 2024-05-01, but 2024-05-01T13:30:00 with
            // one.
            return dt.time() == QTime(0, 0) ? dt.date().toString(Qt::ISODate) : dt.toString(Qt::ISODate);
        }
        if (v.IsArray())
            return QStringLiteral("(binary)");
        return VarToStr(v);
    } catch (const Exception &) {
        // The views call this while painting, so a value that cannot be converted is logged and
        // shown blank instead of raising.
        DebugLogException(QStringLiteral("TMRGridModel.Text"));
        return QString();
    }
}

qint64 TMRGridModel::SourceRow(qint64 row) const
{
    // An empty FOrder means the source's own order. With FOrder {2, 0, 1}, shown row 0 reads
    // source row 2; a row outside the order is returned as it came.
    return FOrder.empty() || row < 0 || row >= qint64(FOrder.size()) ? row : FOrder[size_t(row)];
}

void TMRGridModel::sort(int column, Qt::SortOrder order)
{
    // Reads one key per source row, sorts the row numbers by those keys and publishes the result
    // as FOrder. The cursor's data is not moved.
    if (!FCursor)
        return;
    QString error;
    // A waiting edit is tied to its shown row, so it has to be posted before rows change places.
    // If that fails, the present order stays.
    if (Editing() && !Post(error))
        return;
    // Column -1 is Qt's request for the unsorted order. It also arrives when the header's
    // indicator is reset after a new cursor; FOrder is empty by then and nothing happens.
    if (column < 0 || column >= columnCount()) {
        if (FOrder.empty())
            return;
        beginResetModel();
        FOrder.clear();
        FSortColumn = -1;
        endResetModel();
        return;
    }
    // May append rows to the model when the count was unknown, so it must finish before the layout
    // change begins.
    const qint64 count = CountAll();
    if (count < 0)
        return; // a table that cannot be read to its end keeps its order
    QCollator collator;
    std::vector<TGridSortKey> keys(static_cast<std::size_t>(count));
    // Here r is a source row and goes straight to the cursor. Value() would map it through the
    // order of an earlier sort.
    for (qint64 r = 0; r < count; ++r) {
        OleVariant v;
        try {
            if (FCursor->Fetch(r))
                v = FCursor->Value(column);
        } catch (const Exception &) {
            // Nothing of the model's order has been touched yet, so giving up here leaves the grid
            // as it was.
            ReadFailed();
            return;
        }
        TGridSortKey &k = keys[size_t(r)];
        // The key keeps Kind 0; a row that could not be fetched also ends here, as its value
        // stayed empty.
        if (v.IsNull() || v.IsEmpty())
            continue;
        try {
            if (v.BaseType() == varDate) {
                k.Kind = 1;
                // Dates share Kind 1 with numbers and compare by milliseconds since the epoch.
                k.Number = (long double)v.AsDateTime().toMSecsSinceEpoch();
            } else if (v.IsOrdinal() || v.BaseType() == varBoolean) {
                k.Kind = 1;
                // A signed 64-bit integer cannot hold unsigned values above 9223372036854775807,
                // so these take the way through their text.
                k.Number = v.BaseType() == varUInt64 ? (long double)VarToStr(v).toULongLong() : (long double)v.AsInt64();
            } else if (v.IsNumeric()) {
                k.Kind = 1;
                k.Number = v.AsDouble();
            } else {
                k.Kind = 2;
                // The collation key is computed once per row, which spares collating both texts
                // again at every comparison.
                k.Text = collator.sortKey(Text(v));
            }
        } catch (const Exception &) {
            DebugLogException(QStringLiteral("TMRGridModel.sort"));
            // A value whose conversion failed still gets a place, among the texts.
            k.Kind = 2;
            k.Text = collator.sortKey(Text(v));
        }
    }
    std::vector<qint64> rows(static_cast<std::size_t>(count));
    for (qint64 r = 0; r < count; ++r)
        rows[size_t(r)] = r;
    // Compares two source rows by their keys. Equal keys, including two empty values, are less in
    // neither direction, as the sort requires.
    const auto less = [&keys](qint64 a, qint64 b) {
        const TGridSortKey &x = keys[size_t(a)], &y = keys[size_t(b)];
        if (x.Kind != y.Kind)
            return x.Kind < y.Kind;
        if (x.Kind == 1)
            return x.Number < y.Number;
        if (x.Kind == 2)
            return x.Text->compare(*y.Text) < 0;
        return false;
    };
    // Values 5, empty, 3 have kinds 1, 0, 1 and give the rows {1, 2, 0} ascending.
    if (order == Qt::AscendingOrder)
        std::stable_sort(rows.begin(), rows.end(), less);
    else
        std::stable_sort(rows.begin(), rows.end(), [&less](qint64 a, qint64 b) { return less(b, a); });
    // Qt expects this signal before persistent indexes are collected, because views may create
    // some in answer to it.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Indexes the view keeps (the current cell, the selection) stay on their records.
    const QModelIndexList before = persistentIndexList();
    // The inverse of rows, from source row to shown row: rows {1, 2, 0} give shownOf {2, 0, 1}.
    std::vector<qint64> shownOf(static_cast<std::size_t>(count));
    for (qint64 r = 0; r < count; ++r)
        shownOf[size_t(rows[size_t(r)])] = r;
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex &i : before) {
        // This must use the old FOrder, so the new order is stored only after the loop.
        const qint64 source = SourceRow(i.row());
        // An index without a source row becomes invalid but still takes its place: the lists
        // before and after must match entry by entry.
        after << (source >= 0 && source < count ? index(int(shownOf[size_t(source)]), i.column()) : QModelIndex());
    }
    FOrder = std::move(rows);
    FSortColumn = column;
    FSortOrder = order;
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

TMRGridModel::TMRGridModel(QObject *parent) : QAbstractTableModel(parent) {}
TMRGridModel::~TMRGridModel() = default;

// To be called from within a catch block, since it takes the text of the exception being handled.
// It records the first failure only; further ones stay silent until another cursor is set.
void TMRGridModel::ReadFailed() const
{
    if (!FReadError.isEmpty())
        return;
    const QString text = CurrentExceptionText();
    FReadError = text;
    // Reads fail inside const calls such as data(), often during painting, where a modal message
    // must not open. The queued call delivers the text after the current event.
    if (OnReadError)
        QMetaObject::invokeMethod(
            const_cast<TMRGridModel *>(this),
            [this, text] {
                // Tested again because the grid's destructor may have cleared the callback while
                // the call was waiting.
                if (OnReadError)
                    OnReadError(text);
            },
            Qt::QueuedConnection);
}

qint64 TMRGridModel::CursorCount() const
{
    // Zero without a cursor; a negative result means the count is unknown and the rows are to be
    // found by reading on.
    if (!FCursor)
        return 0;
    try {
        return FCursor->Count();
    } catch (const Exception &) {
        // The rows are then read as they are shown, up to the failure.
        ReadFailed();
        return -1;
    }
}

void TMRGridModel::SetCursor(std::unique_ptr<TAdoCursor> cursor)
{
    // Takes ownership of the cursor; null leaves an empty grid without columns. Waiting edits are
    // dropped, not posted, so a caller that wants them must post first. The pointer is read here
    // because the move below empties the parameter.
    TAdoCursor *raw = cursor.get();
    beginResetModel();
    FOrder.clear();
    FSortColumn = -1;
    // The previously owned cursor is destroyed here, between the two reset calls, while views do
    // not read the model.
    FOwned = std::move(cursor);
    FKeep = nullptr;
    FCursor = raw;
    FEditRow = -1;
    FPending.clear();
    // Cleared before the count is asked for, so that a failure of the new source is reported and
    // not taken for a repeat.
    FReadError.clear();
    FCount = CursorCount();
    FShown = FCount >= 0 ? FCount : 0;
    // The reset has to be closed first, because fetchMore inserts rows and Qt does not allow that
    // inside a reset.
    endResetModel();
    // A source that cannot tell its count shows its first rows at once.
    fetchMore(QModelIndex());
}

void TMRGridModel::SetBorrowedCursor(TAdoCursor *cursor, ComPtr<IUnknown> keep)
{
    // Works like SetCursor for a cursor that belongs to another object. The model does not delete
    // it; the reference in FKeep has to keep its owner alive for as long as FCursor is in use.
    beginResetModel();
    FOrder.clear();
    FSortColumn = -1;
    FOwned.reset();
    FKeep = std::move(keep);
    FCursor = cursor;
    FEditRow = -1;
    FPending.clear();
    FReadError.clear();
    FCount = CursorCount();
    FShown = FCount >= 0 ? FCount : 0;
    endResetModel();
    // A source that cannot tell its count shows its first rows at once.
    fetchMore(QModelIndex());
}

// With a null cursor the count is 0, which also ends the fetchMore that follows.
void TMRGridModel::Clear() { SetCursor(nullptr); }

int TMRGridModel::rowCount(const QModelIndex &parent) const
{
    // Qt numbers rows with int, so a larger table is cut off at the greatest int.
    return parent.isValid() ? 0 : int(std::min<qint64>(FShown, std::numeric_limits<int>::max()));
}

int TMRGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() || !FCursor ? 0 : int(FCursor->Fields.size());
}

OleVariant TMRGridModel::Value(qint64 row, qint32 column) const
{
    // Takes a shown row. Returns an empty variant for a missing cursor, column or record and for a
    // failed read.
    if (!FCursor || column < 0 || column >= FCursor->Fields.size())
        return OleVariant();
    // An edit that is not posted yet hides the stored value, so cells, copies and following grids
    // see what was typed.
    if (row == FEditRow && FPending.contains(column))
        return FPending.value(column);
    try {
        // The one cursor stands on one record at a time, so every read fetches its row first and
        // does not rely on an earlier position.
        if (!FCursor->Fetch(SourceRow(row)))
            return OleVariant();
        return FCursor->Value(column);
    } catch (const Exception &) {
        ReadFailed();
        return OleVariant();
    }
}

qint64 TMRGridModel::RecordNumber(qint64 row) const
{
    try {
        // The source's own number of the record, which a sort does not change. -1 stands for no
        // cursor, no such row or a failed read.
        return FCursor && FCursor->Fetch(SourceRow(row)) ? FCursor->RecordNumber() : -1;
    } catch (const Exception &) {
        ReadFailed();
        return -1;
    }
}

QVariant TMRGridModel::data(const QModelIndex &index, int role) const
{
    // The editor receives the same text as the cell, which lets setData compare text with text to
    // see whether anything changed.
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();
    return DisplayText(Value(index.row(), index.column()));
}

QVariant TMRGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The first click on a column sorts it ascending.
    if (role == Qt::InitialSortOrderRole && orientation == Qt::Horizontal)
        return int(Qt::AscendingOrder);
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Horizontal)
        return FCursor && section < FCursor->Fields.size() ? QVariant(FCursor->Fields[section].Name) : QVariant();
    // The row being edited is marked with a star; the others show their position from 1, so row 0
    // reads "1".
    return section == FEditRow ? QStringLiteral("*") : QString::number(section + 1);
}

Qt::ItemFlags TMRGridModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // Needs all of these at once: a grid not set read-only, a cursor, and a source that accepts
    // updates.
    if (index.isValid() && !ReadOnly && FCursor && FCursor->CanUpdate())
        f |= Qt::ItemIsEditable;
    return f;
}

bool TMRGridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Keeps the new value in FPending; the source is not written before Post.
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    if (FEditRow >= 0 && FEditRow != index.row())
        return false; // the waiting edit of another row must be posted or cancelled first
    // Only the first change can be dismissed as no change. Once a row is being edited, a value
    // typed back to the stored one must still replace what was pending.
    const bool starting = FEditRow < 0;
    if (DisplayText(Value(index.row(), index.column())) == value.toString() && starting)
        return true; // nothing changed
    FEditRow = index.row();
    FPending.insert(index.column(), OleVariant::FromString(value.toString()));
    // Called after the edit is recorded, so that a listener already finds the edit under way.
    if (starting && OnStartEdit)
        OnStartEdit();
    emit dataChanged(index, index);
    // Redraws the row's header for the star.
    emit headerDataChanged(Qt::Vertical, index.row(), index.row());
    return true;
}

bool TMRGridModel::Post(QString &error)
{
    // Writes the waiting columns one at a time, in column order. With columns 1, 3 and 5 waiting
    // and 3 refused, 1 is written, 3 and 5 keep waiting, and the next Post starts again at 3.
    if (FEditRow < 0)
        return true;
    const qint64 row = FEditRow;
    try {
        while (!FPending.isEmpty()) {
            const qint32 column = FPending.firstKey();
            // Fetched again for every column, since the update goes to the record the cursor
            // stands on.
            if (!FCursor->Fetch(SourceRow(row)))
                throw Exception(QStringLiteral("The record is gone."));
            FCursor->Update(column, FPending.first());
            // Removed only after the update succeeded; an exception leaves the value in the map
            // for another try.
            FPending.remove(column);
        }
    } catch (const Exception &e) {
        error = e.Message();
        return false;
    }
    // The edit ends only once every column is written. After a failure the row remains the edit
    // row.
    FEditRow = -1;
    emit dataChanged(index(int(row), 0), index(int(row), columnCount() - 1));
    emit headerDataChanged(Qt::Vertical, int(row), int(row));
    return true;
}

void TMRGridModel::CancelEdits()
{
    if (FEditRow < 0)
        return;
    const qint64 row = FEditRow;
    FEditRow = -1;
    FPending.clear();
    // The cells are read again, now from the cursor, because no pending value hides it any more.
    emit dataChanged(index(int(row), 0), index(int(row), columnCount() - 1));
    emit headerDataChanged(Qt::Vertical, int(row), int(row));
}

bool TMRGridModel::canFetchMore(const QModelIndex &parent) const
{
    // Once the count is known, all rows are already shown and there is nothing to fetch.
    if (parent.isValid() || !FCursor || FCount >= 0)
        return false;
    try {
        // Whether another row exists is found by fetching the one after the last shown.
        return FCursor->Fetch(FShown);
    } catch (const Exception &) {
        ReadFailed();
        return false;
    }
}

void TMRGridModel::fetchMore(const QModelIndex &parent)
{
    if (parent.isValid() || !FCursor || FCount >= 0)
        return;
    // With 256 of 300 rows shown, r runs from 256 to 300, rows 256 to 299 are inserted and FShown
    // becomes 300.
    qint64 r = FShown;
    try {
        while (r < FShown + kFetchBlock && FCursor->Fetch(r))
            ++r;
    } catch (const Exception &) {
        DebugLogException(QStringLiteral("TMRGridModel.fetchMore"));
        // No return here: the rows read before the failure are still inserted below.
        ReadFailed();
    }
    // beginInsertRows takes an inclusive range, which cannot describe zero rows.
    if (r == FShown)
        return;
    beginInsertRows(QModelIndex(), int(FShown), int(r - 1));
    FShown = r;
    endInsertRows();
}

qint64 TMRGridModel::CountAll()
{
    // Makes the count definite by reading to the end when the source does not tell it. Returns -1
    // when a read fails; the rows found up to there are shown all the same.
    if (!FCursor)
        return 0;
    if (FCount >= 0)
        return FCount;
    qint64 r = FShown;
    bool failed = false;
    try {
        while (FCursor->Fetch(r))
            ++r;
    } catch (const Exception &) {
        DebugLogException(QStringLiteral("TMRGridModel.CountAll"));
        ReadFailed();
        failed = true;
    }
    if (r > FShown) {
        beginInsertRows(QModelIndex(), int(FShown), int(r - 1));
        FShown = r;
        endInsertRows();
    }
    // The rows before a failed read are no count of the table.
    if (failed)
        return -1;
    // From now on canFetchMore answers no and later calls return at once.
    FCount = FShown;
    return FCount;
}

// ----------------------------------------------------------------------------------------------------------------

TMRActiveDBGrid::TMRActiveDBGrid(QWidget *parent) : QTableView(parent), FModel(new TMRGridModel(this)), FLinkID(NextLinkID())
{
    setObjectName(QStringLiteral("Grid"));
    Grids().insert(FLinkID, this);
    setModel(FModel);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    // Fixed row heights: the view never measures the rows it does not show.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // A click on a column's header sorts by it, a second one reverses the order (no column is sorted at first).
    horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    // Enabling sorting sorts at once by the header's indicator, so the indicator has to stand at
    // -1 before this line.
    setSortingEnabled(true);
    // Connected after setModel, because that call gives the view a new selection model.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { SelectionChanged(); });
    FModel->OnStartEdit = [this] {
        if (OnStartEditMode)
            OnStartEditMode(this);
        if (OnStateChange)
            OnStateChange(this);
    };
    FModel->OnReadError = [this](const QString &text) { ShowError(text); };
}

TMRActiveDBGrid::~TMRActiveDBGrid()
{
    // The model is a child object and outlives this destructor body. Its callbacks capture the
    // grid, so they are cleared before the grid is gone.
    StopServerRead();
    Grids().remove(FLinkID);
    FModel->OnStartEdit = nullptr;
    FModel->OnReadError = nullptr;
}

TMRActiveDBGrid *TMRActiveDBGrid::FindByLink(qint32 link)
{
    return Grids().value(link, nullptr);
}

void TMRActiveDBGrid::ShowError(const QString &text)
{
    MessageDlg(text, TMsgDlgType::mtError, mbOK);
}

void TMRActiveDBGrid::Changed()
{
    if (OnChangeRecsCounts)
        OnChangeRecsCounts(this);
    if (OnStateChange)
        OnStateChange(this);
}

void TMRActiveDBGrid::Reopen(std::unique_ptr<TAdoCursor> cursor)
{
    // Common end of most openings: the model takes the cursor and the owner is told. The cursor
    // goes in before the header is reset, so that the resulting sort(-1) finds no order to undo.
    FModel->ReadOnly = FReadOnly;
    FModel->SetCursor(std::move(cursor));
    horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    Changed();
    // A model reset clears the selection without a selectionChanged signal, so the map has to be
    // told here.
    if (FShowing)
        ApplySelection();
}

void TMRActiveDBGrid::SetTableName(const QString &name)
{
    FTableName = name;
    // Table name and connection text may be set in either order; the table opens when both are
    // present, and again on each later change.
    if (!FConnectionStr.isEmpty())
        OpenByConnection();
}

void TMRActiveDBGrid::SetConnectionStr(const QString &text)
{
    FConnectionStr = text;
    if (!FTableName.isEmpty())
        OpenByConnection();
}

void TMRActiveDBGrid::OpenByConnection()
{
    StopServerRead();
    try {
        ComPtr<IADOConnection> connection = CoADOConnection::Create();
        connection->SetConnectionString(FConnectionStr);
        connection->Open();
        std::shared_ptr<TAdoBackend> backend = AdoBackendOf(connection.get());
        // Everything is opened into local variables first. If the connection or the table fails,
        // the fields and the rows on show stay as they were.
        std::unique_ptr<TAdoCursor> cursor = backend->OpenTable(FTableName, true, {});
        FTable = nullptr;
        FRecordset = nullptr;
        FConnection = connection;
        FBackend = backend;
        Reopen(std::move(cursor));
    } catch (const Exception &e) {
        ShowError(e.Message());
    }
}

void TMRActiveDBGrid::BindDataEntry(const ComPtr<ITDataEntry> &entry)
{
    const ComPtr<ITSimpleFeatureTable> table = entry.query<ITSimpleFeatureTable>();
    // Raised before anything is changed, so a refused entry leaves the present table bound.
    if (!table)
        throw EOleError(QStringLiteral("The grid shows tables only."), E_INVALIDARG);
    StopServerRead();
    if (FeatureTableOnServer(table)) {
        BindServerTable(table);
        return;
    }
    // Opened before TakeTable: an exception leaves the grid's earlier source in its fields.
    std::unique_ptr<TAdoCursor> cursor = OpenFeatureTableCursor(table, true);
    TakeTable(table);
    Reopen(std::move(cursor));
}

void TMRActiveDBGrid::TakeTable(const ComPtr<ITSimpleFeatureTable> &table)
{
    FTable = table;
    FRecordset = nullptr;
    FConnection = nullptr;
    FBackend.reset();
    // A key that is already set is kept; only an empty one is taken from the table.
    if (FTableKey.isEmpty())
        FTableKey = table->cacheName();
}

void TMRActiveDBGrid::StopServerRead()
{
    if (FServerRead)
        FServerRead->Cancel();
    FServerRead.reset();
}

void TMRActiveDBGrid::BindServerTable(const ComPtr<ITSimpleFeatureTable> &table)
{
    // A server's table is read whole on a thread: the grid shows its columns at once and its rows once the server
    // has sent them, so a server that does not answer holds this grid and nothing else of the program.
    const std::shared_ptr<const TFoundTable> toRead = FeatureTableToRead(table);
    TakeTable(table);
    // An interim cursor with the columns only; the finished read replaces it.
    Reopen(FeatureTableColumnsOnly(toRead));
    struct TRead {
        std::unique_ptr<TAdoCursor> Cursor;
        QString Error;
    };
    // Carries the result from the reading thread to the closing function. Both hold a reference,
    // and the thread writes here and does not touch the grid.
    const auto read = std::make_shared<TRead>();
    FServerRead = TBackgroundTask::Start(
        this,
        [toRead, read](const TBackgroundTask &task) {
            try {
                // The cancel check goes along so that StopServerRead can end a long read.
                read->Cursor = ReadFeatureTableWhole(toRead, task.CancelCheck());
            } catch (const Exception &e) {
                read->Error = e.Message();
            } catch (...) {
                DebugLogException(QStringLiteral("TMRActiveDBGrid.BindServerTable"));
                read->Error = QStringLiteral("The table could not be read.");
            }
        },
        [this, read, table] {
            FServerRead.reset();
            // The grid may have been bound to something else while the read ran; rows that arrive
            // late are then dropped.
            if (FTable.get() != table.get())
                return;
            // With neither a cursor nor an error text, the grid keeps showing the columns alone.
            if (read->Cursor)
                Reopen(std::move(read->Cursor));
            else if (!read->Error.isEmpty())
                ShowError(read->Error);
        });
}

void TMRActiveDBGrid::BindRecordset(const OleVariant &recordset)
{
    StopServerRead();
    const ComPtr<IADORecordset> rs = recordset.IsInterface() ? recordset.AsUnknown().query<IADORecordset>() : nullptr;
    TAdoCursor *cursor = rs ? AdoCursorOf(rs.get()) : nullptr;
    // A value that is no interface, or an interface that is no recordset with a cursor, ends here
    // with the present binding still in its fields.
    if (!cursor)
        throw EOleError(QStringLiteral("Unassigned Recordset"), E_INVALIDARG);
    FTable = nullptr;
    FConnection = nullptr;
    FBackend.reset();
    FRecordset = rs;
    // A recordset that cannot be updated makes the grid read-only whatever FReadOnly says.
    FModel->ReadOnly = FReadOnly || !rs->Updatable();
    // The cursor belongs to the recordset, so it is borrowed and the recordset is passed as the
    // object that keeps it alive.
    FModel->SetBorrowedCursor(cursor, ComPtr<IUnknown>(rs));
    horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    Changed();
}

void TMRActiveDBGrid::SetReadOnly(bool readOnly)
{
    FReadOnly = readOnly;
    // Turning read-only on discards a waiting edit; it is not posted.
    if (readOnly && FModel->Editing()) {
        FModel->CancelEdits();
        if (OnEndEditMode)
            OnEndEditMode(this);
    }
    // Turning read-only off does not override a recordset that refuses updates.
    FModel->ReadOnly = readOnly || (FRecordset && !FRecordset->Updatable());
    Changed();
}

// ----------------------------------------------------------------------------------------------------------------
// The selection.

OleVariant TMRActiveDBGrid::SelectionMapControl() const
{
    return FMapControl ? OleVariant(ComPtr<IUnknown>(FMapControl)) : OleVariant();
}

void TMRActiveDBGrid::SetSelectionMapControl(const OleVariant &control)
{
    // A value that is no interface gives null, which takes the map away; ApplySelection then does
    // nothing.
    FMapControl = control.IsInterface() ? control.AsUnknown().query<IMirOcxCtr>() : nullptr;
    if (FShowing)
        ApplySelection();
}

void TMRActiveDBGrid::SetSelectionViewEntry(const OleVariant &entry)
{
    FViewEntry = entry.IsInterface() ? entry.AsUnknown().query<IViewEntry>() : nullptr;
    if (FShowing)
        ApplySelection();
}

QList<qint64> TMRActiveDBGrid::SelectedRecords() const
{
    QList<qint64> records;
    QModelIndexList rows = selectionModel()->selectedRows();
    // Qt does not promise an order for selected rows, so they are put in the order shown.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    for (const QModelIndex &i : rows) {
        // The map needs record numbers, not row positions, which a sort changes. Rows that cannot
        // be read are left out.
        const qint64 n = FModel->RecordNumber(i.row());
        if (n >= 0)
            records << n;
    }
    return records;
}

void TMRActiveDBGrid::ShowSelection()
{
    // Set before the callback, so that a map or view entry handed over inside it is applied by its
    // setter at once.
    FShowing = true;
    // The owner chooses the map (it may choose another one each time) and hands it over.
    if (OnStartDrawObjects)
        OnStartDrawObjects(this);
    // Covers a callback that leaves the map and the entry as they were.
    if (FMapControl && FViewEntry)
        ApplySelection();
}

void TMRActiveDBGrid::StopShowSelection()
{
    if (!FShowing)
        return;
    FShowing = false;
    if (FViewEntry) {
        FViewEntry->setRecordFilter({});
        // Lifting the filter alone would bring all records into view, so the entry is also
        // switched off.
        FViewEntry->setProperty(QStringLiteral("Shown"), OleVariant::FromI4(0));
    }
    if (FMapControl) {
        // The map's store files selections by table id, so it is used only when the map offers one
        // and the grid is bound to a feature table.
        if (const ComPtr<IMirOcxSelection> store = FMapControl.query<IMirOcxSelection>(); store && FTable)
            store->SetSelectedRecords(FTable->tableID(), {});
        FMapControl->Redraw(1);
    }
}

void TMRActiveDBGrid::ApplySelection()
{
    if (!FMapControl || !FViewEntry)
        return;
    const QList<qint64> records = SelectedRecords();
    FViewEntry->setRecordFilter(records);
    // An empty filter would draw every record: with nothing selected the entry draws nothing.
    FViewEntry->setProperty(QStringLiteral("Shown"), OleVariant::FromI4(records.isEmpty() ? 0 : 1));
    // Other sources have no table id; for them only the entry's filter changes.
    if (const ComPtr<IMirOcxSelection> store = FMapControl.query<IMirOcxSelection>(); store && FTable)
        store->SetSelectedRecords(FTable->tableID(), records);
    FMapControl->Redraw(1);
}

void TMRActiveDBGrid::SelectionChanged()
{
    Changed();
    if (FShowing)
        ApplySelection();
}

// ----------------------------------------------------------------------------------------------------------------
// Relations.

namespace {
struct TSibling {
    QString Name;
    QStringList Columns;
};
} // namespace

QStringList TMRActiveDBGrid::Relations()
{
    // Lists, as "Table.Column", the columns of other tables in the same database that share a name
    // with a column of this grid. For fields ID and CITY and a table Roads with Id and Name, the
    // result is "Roads.Id".
    TAdoCursor *cursor = FModel->Cursor();
    if (!cursor)
        return {};
    // Gathered before the comparison, so each table is looked at once and not once per field.
    QList<TSibling> siblings;
    if (FTable) {
        const ComPtr<ITSimpleFeatureEntry> db = FTable->database();
        const ComPtr<ITSimpleFeatureTables> tables = db ? db->tables() : nullptr;
        for (qint32 i = 0; tables && i < tables->count(); ++i) {
            const ComPtr<ITSimpleFeatureTable> t = tables->item(i);
            auto *impl = dynamic_cast<TSimpleFeatureTable *>(t.get());
            if (!impl || SameObject(t.get(), FTable.get()))
                continue;
            TSibling s{t->name(), {}};
            for (const TDataField &f : impl->Found().Fields)
                s.Columns << f.Name;
            siblings << s;
        }
    } else if (FBackend) {
        for (const auto &[name, type] : FBackend->Tables()) {
            if (type == QLatin1String("SYSTEM TABLE") || name.compare(FTableName, Qt::CaseInsensitive) == 0)
                continue;
            // A table that cannot be opened is logged and skipped, so it does not cost the
            // relations of the others.
            try {
                TSibling s{name, {}};
                const std::unique_ptr<TAdoCursor> other = FBackend->OpenTable(name, false, {});
                for (const TAdoFieldInfo &f : std::as_const(other->Fields))
                    s.Columns << f.Name;
                siblings << s;
            } catch (const Exception &) {
                DebugLogException(QStringLiteral("TMRActiveDBGrid.Relations - table skipped"));
            }
        }
    }
    QStringList relations;
    // Ordered by this grid's fields, then by table. FRelation is an index into this list, and the
    // combo box shows it in the same order.
    for (const TAdoFieldInfo &f : std::as_const(cursor->Fields))
        for (const TSibling &s : std::as_const(siblings))
            for (const QString &c : s.Columns)
                if (c.compare(f.Name, Qt::CaseInsensitive) == 0)
                    relations << s.Name + QLatin1Char('.') + c;
    return relations;
}

std::unique_ptr<TAdoCursor> TMRActiveDBGrid::OpenSibling(const QString &table, const TAdoRowFilter &filter)
{
    // The feature table's database comes before the connection. A grid on a recordset has neither
    // and raises.
    if (FTable) {
        const ComPtr<ITSimpleFeatureEntry> db = FTable->database();
        const ComPtr<ITSimpleFeatureTable> t = db ? db->findTableByName(table) : nullptr;
        if (!t)
            throw EOleError(QStringLiteral("The table \"%1\" is not open.").arg(table), E_FAIL);
        return OpenFeatureTableCursor(t, true, filter);
    }
    if (FBackend)
        return FBackend->OpenTable(table, true, filter);
    throw EOleError(QStringLiteral("This grid's records have no related tables."), E_FAIL);
}

void TMRActiveDBGrid::OpenRelated(TMRActiveDBGrid *child, TMRActiveDBGrid *parent, TMRComboBoxX *combo, qint32 relation)
{
    // Makes the child follow the given parent, or this grid when none is given. A missing child,
    // or this grid as its own child, is ignored.
    if (!child || child == this)
        return;
    TMRActiveDBGrid *p = parent ? parent : this;
    child->FParentGrid = p;
    child->FKernel = FKernel;
    child->FRelations = p->Relations();
    // With 3 relations, 7 becomes 2 and -4 becomes 0. Without relations it is -1, which
    // FollowParent answers with an empty grid.
    child->FRelation = child->FRelations.isEmpty() ? -1 : std::clamp<qint32>(relation, 0, qint32(child->FRelations.size()) - 1);
    // A second call for the same child must not list it twice, or each row change would reopen it
    // twice.
    if (!p->FChildren.contains(child))
        p->FChildren << child;
    child->FCombo = combo;
    if (combo) {
        combo->clear();
        combo->addItems(child->FRelations);
        combo->setCurrentIndex(child->FRelation);
        // The combo box may outlive the child grid, so its callback holds a guarded pointer.
        QPointer<TMRActiveDBGrid> guard(child);
        combo->OnRelationChosen = [guard](qint32 r) {
            if (guard)
                guard->ChildRelationChanged(r);
        };
    }
    child->FollowParent();
}

void TMRActiveDBGrid::ChildRelationChanged(qint32 relation)
{
    if (relation < 0 || relation >= FRelations.size())
        return;
    FRelation = relation;
    FollowParent();
}

void TMRActiveDBGrid::FollowParent()
{
    TMRActiveDBGrid *parent = FParentGrid;
    // Opens the rows of the related table that match the parent's current value in the shared
    // column. Without a parent or a usable relation, the grid is emptied.
    if (!parent || FRelation < 0 || FRelation >= FRelations.size()) {
        FModel->Clear();
        Changed();
        return;
    }
    const QString relation = FRelations[FRelation];
    // Split at the last dot, since the table name may contain dots itself: "dbo.Roads.ID" gives
    // "dbo.Roads" and "ID".
    const qsizetype dot = relation.lastIndexOf(QLatin1Char('.'));
    const QString table = relation.left(dot);
    const QString column = relation.mid(dot + 1);
    // Stays Null when the parent has no cursor or no current row.
    OleVariant value = OleVariant::Null();
    const qint64 row = parent->CurrentRow();
    if (TAdoCursor *pc = parent->FModel->Cursor(); pc && row >= 0)
        value = parent->FModel->Value(row, pc->FieldIndex(column));
    try {
        // Opened before the fields are changed; when it fails, the grid is emptied so that it does
        // not show rows of another parent record.
        std::unique_ptr<TAdoCursor> cursor = parent->OpenSibling(table, {column, value});
        FTableName = table;
        FBackend = parent->FBackend;
        FTable = nullptr;
        if (parent->FTable)
            if (const ComPtr<ITSimpleFeatureEntry> db = parent->FTable->database()) {
                FTable = db->findTableByName(table);
                FTableKey = db->name() + QLatin1Char('.') + table;
            }
        Reopen(std::move(cursor));
    } catch (const Exception &e) {
        FModel->Clear();
        Changed();
        ShowError(e.Message());
    }
}

void TMRActiveDBGrid::SortBy(int column, Qt::SortOrder order)
{
    // Goes through the view, so that the header's indicator and the model's order agree.
    sortByColumn(column, order);
}

QString TMRActiveDBGrid::SelectedRowsText() const
{
    const int columns = FModel->columnCount();
    // One line of column names, then one line per selected row, with cells parted by tabs. Empty
    // when there are no columns.
    if (columns == 0)
        return QString();
    // A tab or a line break inside a value would start another cell.
    const auto cell = [](QString text) {
        for (QChar &c : text)
            if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
                c = QLatin1Char(' ');
        return text;
    };
    QStringList line;
    for (int c = 0; c < columns; ++c)
        line << cell(FModel->headerData(c, Qt::Horizontal).toString());
    QString text = line.join(QLatin1Char('\t')) + QLatin1Char('\n');
    QList<int> rows;
    for (const QModelIndex &i : selectionModel()->selectedRows())
        rows << i.row();
    // With nothing selected the current row stands in.
    if (rows.isEmpty() && currentIndex().isValid())
        rows << currentIndex().row();
    std::sort(rows.begin(), rows.end());
    for (const int r : std::as_const(rows)) {
        line.clear();
        for (int c = 0; c < columns; ++c)
            line << cell(TMRGridModel::Text(FModel->Value(r, c)));
        text += line.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    return text;
}

void TMRActiveDBGrid::CopySelectedRows()
{
    // A clipboard that did not take the rows is said: a paste would give something else than the user copied.
    if (PutTextOnClipboard(SelectedRowsText()))
        return;
    // The translated message needs a kernel, its language manager and the key; lacking any of
    // them, the English text is used.
    const ComPtr<IMRLanguageManager> texts = FKernel ? FKernel->languageManager() : ComPtr<IMRLanguageManager>();
    const QString key = QStringLiteral("msGridRowsNotCopied");
    ShowError(texts && texts->hasText(key)
                  ? texts->getText(key)
                  : QStringLiteral("The rows could not be copied: the clipboard did not take them."));
}

void TMRActiveDBGrid::keyPressEvent(QKeyEvent *event)
{
    // While a cell editor is open, the key belongs to the editor. Otherwise it is caught here,
    // because Qt's own handling would copy the current cell only.
    if (event == QKeySequence::Copy && state() != QAbstractItemView::EditingState) {
        CopySelectedRows();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void TMRActiveDBGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    // Leaving the edited row posts it, while moving within the row does not. If the post fails the
    // edit goes on waiting, and setData refuses other rows until it is posted or cancelled.
    if (FModel->Editing() && current.row() != FModel->EditRow())
        Post();
    // Following grids open a new cursor each time, so a move to another column of the same row
    // leaves them alone. Children already destroyed are null here.
    if (current.row() != previous.row())
        for (const QPointer<TMRActiveDBGrid> &child : std::as_const(FChildren))
            if (child)
                child->FollowParent();
    if (OnStateChange)
        OnStateChange(this);
}

// ----------------------------------------------------------------------------------------------------------------
// Navigation and editing.

qint64 TMRActiveDBGrid::CurrentRow() const
{
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.row() : -1;
}

qint64 TMRActiveDBGrid::RecsCount1() const
{
    TAdoCursor *c = FModel->Cursor();
    // Asks the cursor and not the model, whose row count covers only the rows loaded so far.
    if (!c)
        return 0;
    try {
        return c->Count();
    } catch (const Exception &e) {
        // Unknown: the grid tells the failed read itself.
        qDebug().noquote() << QStringLiteral("TMRActiveDBGrid.RecsCount1 - error: %1").arg(e.Message());
        return -1;
    }
}

qint64 TMRActiveDBGrid::RecsCount2() const
{
    return selectionModel()->selectedRows().size();
}

namespace {
void GoTo(TMRActiveDBGrid *grid, qint64 row)
{
    // A row outside the loaded range is ignored, which makes Prior on the first row and Next on
    // the last do nothing.
    if (row < 0 || row >= grid->model()->rowCount())
        return;
    // The current column is kept; without a current cell it is -1, which becomes 0.
    const qint32 column = std::max(0, grid->currentIndex().column());
    const QModelIndex index = grid->model()->index(int(row), column);
    grid->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    grid->scrollTo(index);
}
} // namespace

void TMRActiveDBGrid::First() { GoTo(this, 0); }
void TMRActiveDBGrid::Prior() { GoTo(this, CurrentRow() - 1); }
void TMRActiveDBGrid::Next()
{
    const qint64 next = CurrentRow() + 1;
    // When the next row is not loaded yet, blocks are added until it is or the source ends.
    // Without a current row, next is 0.
    while (next >= FModel->rowCount() && FModel->canFetchMore(QModelIndex()))
        FModel->fetchMore(QModelIndex());
    GoTo(this, next);
}
void TMRActiveDBGrid::Last()
{
    // Loads the remaining rows first. After a failed read the jump goes to the last row that could
    // be read.
    FModel->CountAll();
    GoTo(this, FModel->rowCount() - 1);
}

void TMRActiveDBGrid::Edit()
{
    if (currentIndex().isValid())
        edit(currentIndex());
}

bool TMRActiveDBGrid::Post()
{
    // True also when there was nothing to post. On failure the message is shown, the edit stays
    // open and none of the callbacks run.
    if (!FModel->Editing())
        return true;
    QString error;
    if (!FModel->Post(error)) {
        ShowError(error);
        return false;
    }
    if (OnPostEdit)
        OnPostEdit(this);
    if (OnEndEditMode)
        OnEndEditMode(this);
    if (OnStateChange)
        OnStateChange(this);
    return true;
}

void TMRActiveDBGrid::Cancel()
{
    if (!FModel->Editing())
        return;
    FModel->CancelEdits();
    if (OnEndEditMode)
        OnEndEditMode(this);
    if (OnStateChange)
        OnStateChange(this);
}

void TMRActiveDBGrid::Refresh()
{
    // A refused post stops the refresh, because reopening would drop the typed values.
    if (FModel->Editing() && !Post())
        return;
    try {
        // Tested first: a following grid may have FTable or FBackend too, but reopening from those
        // would lose the filter on the parent's value.
        if (FParentGrid)
            FollowParent();
        else if (FTable)
            Reopen(OpenFeatureTableCursor(FTable, true));
        else if (FBackend)
            Reopen(FBackend->OpenTable(FTableName, true, {}));
    } catch (const Exception &e) {
        ShowError(e.Message());
    }
}

void TMRActiveDBGrid::Flush()
{
    if (FModel->Editing())
        Post();
}

qint32 TMRActiveDBGrid::CanClose()
{
    // 0 only when an edit is waiting and could not be posted; otherwise 1.
    return FModel->Editing() && !Post() ? 0 : 1;
}

void TMRActiveDBGrid::Close()
{
    Flush();
    // The cursor is released before the connection and backend it may have been opened from.
    FModel->Clear();
    FTable = nullptr;
    FRecordset = nullptr;
    FConnection = nullptr;
    FBackend.reset();
    Changed();
}

// ----------------------------------------------------------------------------------------------------------------

TMRActiveDBNavigator::TMRActiveDBNavigator(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("DBNavigator"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const auto button = [&](const char *name, const QString &text, void (TMRActiveDBGrid::*action)()) {
        auto *b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(text);
        layout->addWidget(b);
        // The grid is looked up at each click, so the button does nothing to a grid that is gone.
        connect(b, &QToolButton::clicked, this, [this, action] {
            if (TMRActiveDBGrid *grid = Grid())
                (grid->*action)();
            UpdateButtons();
        });
        return b;
    };
    nbFirst = button("nbFirst", QStringLiteral("|<"), &TMRActiveDBGrid::First);
    nbPrior = button("nbPrior", QStringLiteral("<"), &TMRActiveDBGrid::Prior);
    nbNext = button("nbNext", QStringLiteral(">"), &TMRActiveDBGrid::Next);
    nbLast = button("nbLast", QStringLiteral(">|"), &TMRActiveDBGrid::Last);
    nbEdit = button("nbEdit", QStringLiteral("\u270E"), &TMRActiveDBGrid::Edit);
    // Built by hand because Post returns bool and does not match the void member pointer the
    // helper takes.
    nbPost = new QToolButton(this);
    nbPost->setObjectName(QStringLiteral("nbPost"));
    nbPost->setText(QStringLiteral("\u2713"));
    layout->addWidget(nbPost);
    connect(nbPost, &QToolButton::clicked, this, [this] {
        if (TMRActiveDBGrid *grid = Grid())
            grid->Post();
        UpdateButtons();
    });
    nbCancel = button("nbCancel", QStringLiteral("\u2715"), &TMRActiveDBGrid::Cancel);
    nbRefresh = button("nbRefresh", QStringLiteral("\u21BB"), &TMRActiveDBGrid::Refresh);
    layout->addStretch();
    UpdateButtons();
}

void TMRActiveDBNavigator::SetLink(qint32 link)
{
    FLink = link;
    // The grid must exist already for its callback to be set. A grid has one OnStateChange, so
    // setting it replaces whoever listened before.
    if (TMRActiveDBGrid *grid = Grid()) {
        QPointer<TMRActiveDBNavigator> guard(this);
        grid->OnStateChange = [guard](TMRActiveDBGrid *) {
            if (guard)
                guard->UpdateButtons();
        };
    }
    UpdateButtons();
}

TMRActiveDBGrid *TMRActiveDBNavigator::Grid() const
{
    return TMRActiveDBGrid::FindByLink(FLink);
}

void TMRActiveDBNavigator::UpdateButtons()
{
    TMRActiveDBGrid *grid = Grid();
    const bool rows = grid && grid->model()->rowCount() > 0;
    const qint64 row = grid ? grid->CurrentRow() : -1;
    const bool editing = grid && grid->Model()->Editing();
    // The editable flag does not depend on the row or column, so the first cell answers for the
    // whole table; it needs at least one row to exist.
    const bool writable = rows && (grid->Model()->flags(grid->model()->index(0, 0)) & Qt::ItemIsEditable);
    // Without a current row, which is -1, First is enabled while Prior is not.
    nbFirst->setEnabled(rows && row != 0);
    nbPrior->setEnabled(rows && row > 0);
    // Stays enabled on the last loaded row, since more rows may be fetched.
    nbNext->setEnabled(rows);
    nbLast->setEnabled(rows);
    nbEdit->setEnabled(writable && !editing);
    nbPost->setEnabled(editing);
    nbCancel->setEnabled(editing);
    nbRefresh->setEnabled(grid != nullptr);
}

// ----------------------------------------------------------------------------------------------------------------

TMRComboBoxX::TMRComboBoxX(QWidget *parent) : QComboBox(parent)
{
    setObjectName(QStringLiteral("ComboBox"));
    // Qt sends activated for the user's choice only, so filling the box in OpenRelated does not
    // reopen the child grid through this callback.
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (OnRelationChosen)
            OnRelationChosen(index);
    });
}
