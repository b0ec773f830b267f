/*
 * Lets the user tick the tables of a database entry and, on OK, writes the ticks to the tables'
 * selected marks. ShowSelectTablesDialog builds TSelTabF, whose constructor adds the rows, and
 * calls ApplySelection after an OK; until then the ticks live in the rows alone. The buttons
 * change those ticks by geometry picture, by theme or from an XML file. Themes are read on the
 * first click of btThema and chosen in a second dialog, which answers through the themes' Selected
 * flags. Recent files are loaded from the registry by the constructor and saved by the destructor.
 */
#include "datatree/fSelTab.h"
#include "outside/uOgrSource.h"
#include "outside/uXMLRead.h"

#include "platform/uModalRunner.h"
#include "platform/uPlatformLog.h"
#include "platform/uRegistry.h"

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <QApplication>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QDir>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// ImageRole holds the row's picture from TableImage, TableRole the table's index in the entry. The
// index is stored because FillTables skips null tables, so a row's position can differ from it.
constexpr int ImageRole = Qt::UserRole + 1;
constexpr int TableRole = Qt::UserRole + 2;

QPushButton *Button(QWidget *Parent, const char *Name, const QString &Caption)
{
    auto *button = new QPushButton(Caption, Parent);
    button->setObjectName(QString::fromLatin1(Name));
    return button;
}

QTreeWidget *CheckList(QWidget *Parent)
{
    auto *list = new QTreeWidget(Parent);
    list->setObjectName(QStringLiteral("lvTables"));
    list->setColumnCount(1);
    list->setHeaderHidden(true);
    list->setRootIsDecorated(false);
    return list;
}

void SetTicked(QTreeWidgetItem *Row, bool Ticked) { Row->setCheckState(0, Ticked ? Qt::Checked : Qt::Unchecked); }
bool Ticked(const QTreeWidgetItem *Row) { return Row->checkState(0) == Qt::Checked; }

// The picture of a table: 0 points, 1 lines, 2 areas, 3 texts; -1 for other geometry.
int TableImage(const ComPtr<ITSimpleFeatureTable> &Table)
{
    // Types 4, 5 and 6 share the pictures of 1, 2 and 3: type 5 gives 1, as type 2 does. Point
    // types alone are asked whether they hold texts.
    switch (Table->geometryType()) {
    case 1:
    case 4: {
        bool text = false;
        try {
            text = Table->isTextTable();
        } catch (...) {
            // A table that cannot answer counts as points, so one bad table does not stop
            // FillTables.
            DebugLogException(QStringLiteral("TableImage - text table"));
        }
        return text ? 3 : 0;
    }
    case 2:
    case 5: return 1;
    case 3:
    case 6: return 2;
    default: return -1;
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Themes

TEsriThema *TEsriThemas::Add(qint32 ID, const QString &Name)
{
    auto thema = std::make_unique<TEsriThema>();
    thema->ID = ID;
    thema->Name = Name;
    // The list holds pointers, not the themes themselves, so the returned address stays valid when
    // later additions make the vector grow.
    FItems.push_back(std::move(thema));
    return FItems.back().get();
}

int TEsriThemas::IndexOfID(qint32 ID) const
{
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->ID == ID)
            return i;
    // With duplicate IDs the first theme wins; -1 means no theme has the ID.
    return -1;
}

bool TEsriThemas::FindTable(const QString &TableName, int &ThemaIndex, int &Position) const
{
    // The name is escaped so that characters such as "." or "$" match literally, and anchored so
    // that the whole name must match: "Roads" finds "ROADS" but not "Roads_old". The search stops
    // at the first theme that holds it, even if a later one does too.
    for (int i = 0; i < Count(); ++i)
        if (const int at = int(Items(i)->indexOf(QRegularExpression(
                QRegularExpression::anchoredPattern(QRegularExpression::escape(TableName)),
                QRegularExpression::CaseInsensitiveOption)));
            at >= 0) {
            ThemaIndex = i;
            Position = at;
            return true;
        }
    ThemaIndex = -1;
    Position = -1;
    return false;
}

void TEsriThemas::ReadFromEntry(const ComPtr<ITSimpleFeatureEntry> &Entry)
{
    // The entry lists its datasets as "ID=Name".
    try {
        for (const QString &line : Entry->featureDatasets()) {
            bool ok = false;
            // Text before the first "=" must be a whole number, otherwise the line is skipped. The
            // rest is the name, further "=" included: "12=A=B" gives ID 12 and name "A=B".
            const qint32 id = line.section(QLatin1Char('='), 0, 0).toInt(&ok);
            if (ok)
                Add(id, line.section(QLatin1Char('='), 1));
        }
    } catch (...) {
        // Themes added before the failure stay in the list.
        DebugLogException(QStringLiteral("TEsriThemas.ReadFromEntry"));
    }
}

void TEsriThemas::ReadFromFile(const QString &FileName)
{
    GDALAllRegister();
    TQuietGdal quiet;
    // Asks the driver to list system tables too, which are usually hidden; the two GDB_ tables
    // below are looked up by name among the layers. The null ends the option list.
    const char *options[] = {"LIST_ALL_TABLES=YES", nullptr};
    // The dataset is closed by the unique_ptr on every return. The layers fetched from it belong
    // to it and must not be deleted or used after it.
    std::unique_ptr<GDALDataset> ds(GDALDataset::FromHandle(GDALOpenEx(
        FileName.toUtf8().constData(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, options, nullptr)));
    if (!ds) {
        // No reader for the file: it has no themes.
        PlatformLog(64, QStringLiteral("TEsriThemas"),
                    QStringLiteral("ReadFromFile - %1 not read: %2").arg(FileName, TQuietGdal::Message()));
        return;
    }
    OGRLayer *datasets = ds->GetLayerByName("GDB_FeatureDataset");
    OGRLayer *classes = ds->GetLayerByName("GDB_ObjectClasses");
    if (!datasets || !classes)
        return;
    // Gives -1 for a column that does not exist; the callers then leave without reading the rows.
    const auto field = [](OGRLayer *Layer, const char *Name) {
        return Layer->GetLayerDefn()->GetFieldIndex(Name);
    };
    const int idField = field(datasets, "ID"), nameField = field(datasets, "Name");
    if (idField < 0 || nameField < 0)
        return;
    // Themes come first, because the pass over the classes below looks up each DatasetID among
    // them. A class met before its theme would be dropped.
    datasets->ResetReading();
    for (auto &feature : *datasets)
        Add(feature->GetFieldAsInteger(idField), QString::fromUtf8(feature->GetFieldAsString(nameField)));
    if (Count() == 0)
        return;
    const int datasetField = field(classes, "DatasetID"), classField = field(classes, "Name");
    if (datasetField < 0 || classField < 0)
        return;
    classes->ResetReading();
    for (auto &feature : *classes) {
        // A class outside any feature dataset has no DatasetID. Read as an integer, a null gives 0
        // and could put the class under a theme whose ID is 0.
        if (!feature->IsFieldSetAndNotNull(datasetField))
            continue;
        // With a theme of ID 3 at index 0, a class whose DatasetID is 3 has its name appended to
        // Items(0). An ID without a theme is ignored.
        const int index = IndexOfID(feature->GetFieldAsInteger(datasetField));
        if (index >= 0)
            Items(index)->append(QString::fromUtf8(feature->GetFieldAsString(classField)));
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Recent files

int TRecentFilesList::AddFile(const QString &FileName)
{
    // An empty name, a folder or a missing file leaves the list unchanged.
    if (FileName.isEmpty() || !QFileInfo(FileName).isFile())
        return -1;
    // Older entries of the same file go first, compared without case, so the file moves to the
    // front in its newest spelling. Running from the end keeps the remaining indexes valid while
    // rows are removed.
    for (int i = size() - 1; i >= 0; --i)
        if (at(i).compare(FileName, Qt::CaseInsensitive) == 0)
            removeAt(i);
    prepend(FileName);
    // With the default Limit of 9, a tenth file pushes out the oldest one. Adding a file again
    // drops nothing, as its old entry has already gone.
    while (size() > Limit)
        removeLast();
    return 0;
}

void TRecentFilesList::LoadFromRegistry(const QString &Key)
{
    try {
        TRegistry reg(true);
        if (!reg.OpenKeyReadOnly(Key))
            return;
        const qint32 count = reg.ValueExists(QStringLiteral("count")) ? reg.ReadInteger(QStringLiteral("count")) : 0;
        // Read from the oldest to the newest, because AddFile puts each file at the front: a count
        // of 3 adds 2, 1, 0 and ends with 0 first. Files that no longer exist drop out here,
        // through AddFile's check.
        for (qint32 i = count - 1; i >= 0; --i)
            if (reg.ValueExists(QString::number(i)))
                AddFile(reg.ReadString(QString::number(i)));
    } catch (...) {
        DebugLogException(QStringLiteral("TRecentFilesList.LoadFromRegistry"));
    }
}

void TRecentFilesList::SaveToRegistry(const QString &Key) const
{
    try {
        TRegistry reg;
        if (!reg.OpenKey(Key, true))
            return;
        // LoadFromRegistry reads just the values numbered below count, so higher numbers left from
        // a longer list do no harm and are not deleted here.
        reg.WriteInteger(QStringLiteral("count"), qint32(size()));
        for (int i = 0; i < size(); ++i)
            reg.WriteString(QString::number(i), at(i));
    } catch (...) {
        DebugLogException(QStringLiteral("TRecentFilesList.SaveToRegistry"));
    }
}

// ---------------------------------------------------------------------------------------------------------------
// TSelTabF

TSelTabF::TSelTabF(QWidget *Owner, const ComPtr<ITSimpleFeatureEntry> &Entry,
                   const ComPtr<IMRLanguageManager> &Language)
    : QDialog(Owner), FEntry(Entry), FLanguage(Language)
{
    setObjectName(QStringLiteral("SelTabF"));
    setWindowTitle(QStringLiteral("Select tables"));
    laTable = new QLabel(this);
    laTable->setObjectName(QStringLiteral("laTable"));
    lvTables = CheckList(this);
    btSelAll = Button(this, "btSelAll", QStringLiteral("Select all"));
    btUnselAll = Button(this, "btUnselAll", QStringLiteral("Unselect all"));
    btInvert = Button(this, "btInvert", QStringLiteral("Invert"));
    btPoints = Button(this, "btPoints", QStringLiteral("Points"));
    btLines = Button(this, "btLines", QStringLiteral("Lines"));
    btAreas = Button(this, "btAreas", QStringLiteral("Areas"));
    btTexts = Button(this, "btTexts", QStringLiteral("Texts"));
    btExport = Button(this, "btExport", QStringLiteral("Export..."));
    btImport = Button(this, "btImport", QStringLiteral("Import..."));
    btThema = Button(this, "btThema", QStringLiteral("Themes..."));
    btOK = Button(this, "btOK", QStringLiteral("OK"));
    btCancel = Button(this, "btCancel", QStringLiteral("Cancel"));
    btImport2 = new QToolButton(this);
    btImport2->setObjectName(QStringLiteral("btImport2"));
    btImport2->setArrowType(Qt::DownArrow);
    pmFiles = new QMenu(this);
    pmFiles->setObjectName(QStringLiteral("pmFiles"));

    auto *buttons = new QVBoxLayout;
    for (QPushButton *b : {btSelAll, btUnselAll, btInvert, btPoints, btLines, btAreas, btTexts, btExport})
        buttons->addWidget(b);
    auto *import = new QHBoxLayout;
    import->addWidget(btImport);
    import->addWidget(btImport2);
    buttons->addLayout(import);
    buttons->addWidget(btThema);
    buttons->addStretch();
    auto *body = new QHBoxLayout;
    auto *left = new QVBoxLayout;
    left->addWidget(laTable);
    left->addWidget(lvTables);
    body->addLayout(left, 1);
    body->addLayout(buttons);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(btOK);
    bottom->addWidget(btCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(body);
    layout->addLayout(bottom);

    // Runs Change on every row with repainting switched off, so a long list is redrawn once. The
    // click handlers below copy this local function, since they run long after the constructor has
    // returned.
    const auto all = [this](auto Change) {
        lvTables->setUpdatesEnabled(false);
        for (int i = 0; i < lvTables->topLevelItemCount(); ++i)
            Change(lvTables->topLevelItem(i));
        lvTables->setUpdatesEnabled(true);
    };
    connect(btSelAll, &QPushButton::clicked, this, [all] { all([](QTreeWidgetItem *r) { SetTicked(r, true); }); });
    connect(btUnselAll, &QPushButton::clicked, this,
            [all] { all([](QTreeWidgetItem *r) { SetTicked(r, false); }); });
    connect(btInvert, &QPushButton::clicked, this,
            [all] { all([](QTreeWidgetItem *r) { SetTicked(r, !Ticked(r)); }); });
    // The numbers are the pictures TableImage gives: 0 points, 1 lines, 2 areas, 3 texts.
    connect(btPoints, &QPushButton::clicked, this, [this] { TickByImage(0); });
    connect(btLines, &QPushButton::clicked, this, [this] { TickByImage(1); });
    connect(btAreas, &QPushButton::clicked, this, [this] { TickByImage(2); });
    connect(btTexts, &QPushButton::clicked, this, [this] { TickByImage(3); });
    connect(btThema, &QPushButton::clicked, this, [this] { btThemaClick(); });
    connect(btExport, &QPushButton::clicked, this, [this] { btExportClick(); });
    connect(btImport, &QPushButton::clicked, this, [this] { btImportClick(); });
    connect(btImport2, &QToolButton::clicked, this, [this] {
        // Rebuilt before each showing, as exports and imports change the list meanwhile. The menu
        // opens under btImport, not under the arrow that was clicked.
        BuildFilesMenu();
        pmFiles->popup(btImport->mapToGlobal(QPoint(0, btImport->height())));
    });
    connect(btOK, &QPushButton::clicked, this, [this] { btOKClick(); });
    connect(btCancel, &QPushButton::clicked, this, [this] { SetModalResult(this, mrCancel); });

    // Must exist before a button can be clicked: the export, import and menu code use it without a
    // null check.
    RecentFiles = std::make_unique<TRecentFilesList>();
    RecentFiles->LoadFromRegistry(MDB_TEMPLATES_KEY);

    // Themes are offered for this provider alone; for another one, or without an entry, the button
    // is hidden.
    btThema->setVisible(FEntry && FEntry->provider().compare(PROVIDER_MDBSHP, Qt::CaseInsensitive) == 0);
    if (FLanguage)
        SetCaptions();
    FillTables();
}

// The recent list is saved however the dialog was closed, so files exported or imported before a
// Cancel are remembered too.
TSelTabF::~TSelTabF()
{
    Themas.reset();
    if (RecentFiles)
        RecentFiles->SaveToRegistry(MDB_TEMPLATES_KEY);
}

// The fallback serves when there is no language manager; with one, its answer is used as it comes.
QString TSelTabF::Text(const QString &Key, const QString &Fallback) const
{
    return FLanguage ? FLanguage->getText(Key) : Fallback;
}

void TSelTabF::SetCaptions()
{
    if (!FLanguage)
        return;
    setWindowTitle(FLanguage->getText(QStringLiteral("msSelTableCaption")));
    // The text keys often differ from the object names: btSelAll takes its text from
    // "btSelectAll". A new button needs an entry here, or it keeps its built-in caption.
    const QList<QPair<QPushButton *, const char *>> captions = {
        {btOK, "btOK"},
        {btCancel, "btCancel"},
        {btSelAll, "btSelectAll"},
        {btUnselAll, "btUnselectAll"},
        {btInvert, "btInvertSelect"},
        {btPoints, "btSelTablePoints"},
        {btLines, "btSelTableLines"},
        {btAreas, "btSelTableAreas"},
        {btTexts, "btSelTableTexts"},
        {btExport, "btSelTableExport"},
        {btImport, "btSelTableImport"},
        {btThema, "btSelTableThema"},
    };
    for (const auto &[button, key] : captions)
        button->setText(FLanguage->getText(QString::fromLatin1(key)));
}

void TSelTabF::FillTables()
{
    lvTables->setUpdatesEnabled(false);
    try {
        // Without an entry the pointer is null, the loop does not run and the list stays empty.
        const ComPtr<ITSimpleFeatureTables> tables = FEntry ? FEntry->tables() : ComPtr<ITSimpleFeatureTables>();
        for (qint32 i = 0; tables && i < tables->count(); ++i) {
            const ComPtr<ITSimpleFeatureTable> table = tables->item(i);
            if (!table)
                continue;
            auto *row = new QTreeWidgetItem(lvTables, {table->name()});
            row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
            // Rows start ticked whatever the table's selected mark says, so an OK without changes
            // selects every listed table.
            SetTicked(row, true);
            row->setData(0, ImageRole, TableImage(table));
            // Stores the index in the entry, not the row's position: if table 1 is null, table 2
            // becomes row 1 but keeps the index 2 that ApplySelection needs.
            row->setData(0, TableRole, i);
        }
        if (FEntry)
            laTable->setText(FEntry->itemPath());
    } catch (...) {
        // A failure while filling ends the filling silently: the rows added so far stay.
    }
    // Stands after the catch so that painting is switched on again after a failure as well.
    lvTables->setUpdatesEnabled(true);
}

int TSelTabF::RowImage(const QTreeWidgetItem *Row) { return Row->data(0, ImageRole).toInt(); }

// Replaces the ticks instead of adding to them: choosing lines unticks points, areas and texts.
// Rows with picture -1 are unticked by all four geometry buttons.
void TSelTabF::TickByImage(int Image)
{
    for (int i = 0; i < lvTables->topLevelItemCount(); ++i)
        SetTicked(lvTables->topLevelItem(i), RowImage(lvTables->topLevelItem(i)) == Image);
}

// Writes both answers, so an unticked table loses a mark it had before. The tables are fetched
// anew and found by stored index, so their order must not have changed since FillTables.
void TSelTabF::ApplySelection()
{
    const ComPtr<ITSimpleFeatureTables> tables = FEntry ? FEntry->tables() : ComPtr<ITSimpleFeatureTables>();
    if (!tables)
        return;
    for (int i = 0; i < lvTables->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *row = lvTables->topLevelItem(i);
        if (const ComPtr<ITSimpleFeatureTable> table = tables->item(row->data(0, TableRole).toInt()))
            table->setSelected(Ticked(row));
    }
}

// One ticked row is enough to close with mrOk. With none, the message appears, the dialog stays
// open and the focus returns to the list.
void TSelTabF::btOKClick()
{
    for (int i = 0; i < lvTables->topLevelItemCount(); ++i)
        if (Ticked(lvTables->topLevelItem(i))) {
            SetModalResult(this, mrOk);
            return;
        }
    MessageBox(this, Text(QStringLiteral("msSelTableNoSelectedTable"), QStringLiteral("Table not selected.")),
               QString(), MB_ICONERROR);
    lvTables->setFocus();
}

void TSelTabF::btThemaClick()
{
    // Read once per dialog, as the list is kept for later clicks. A connected entry supplies its
    // datasets itself; otherwise its path is opened as a file.
    if (!Themas) {
        Themas = std::make_unique<TEsriThemas>();
        if (FEntry && FEntry->connected())
            Themas->ReadFromEntry(FEntry);
        else if (FEntry)
            Themas->ReadFromFile(FEntry->itemPath());
        // When nothing was found the button is switched off, so the message below comes up just
        // once.
        btThema->setEnabled(Themas->Count() > 0);
    }
    if (Themas->Count() == 0) {
        MessageBox(this, Text(QStringLiteral("msSelTableNoThema"), QStringLiteral("No themes found.")), QString(),
                   MB_ICONERROR);
        return;
    }
    // A Cancel leaves the table ticks as they were.
    if (!ShowSelectThemesDialog(this, FLanguage, *Themas))
        return;
    for (int i = 0; i < lvTables->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = lvTables->topLevelItem(i);
        int thema = -1, position = -1;
        // A table found in no theme is unticked. FindTable must come first: it sets the index, and
        // when it fails the && keeps Items from being called with -1.
        SetTicked(row, Themas->FindTable(row->text(0), thema, position) && Themas->Items(thema)->Selected);
    }
}

void TSelTabF::ExportSelection(const QString &FileName)
{
    const QFileInfo info(FileName);
    // The last extension is replaced, or ".xml" added if there is none: "set.old.txt" becomes
    // "set.old.xml" and "set" becomes "set.xml". The file written can therefore differ from the
    // name given.
    const QString path = info.dir().filePath(info.completeBaseName() + QStringLiteral(".xml"));
    QDomDocument document;
    QDomElement root = document.createElement(QStringLiteral("Project"));
    document.appendChild(root);
    for (int i = 0; i < lvTables->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *row = lvTables->topLevelItem(i);
        if (!Ticked(row))
            continue;
        // Each ticked row becomes a TableDef element under Project: a ticked line table "Roads"
        // gets Table "Roads" and Type "1". ImportSelection reads these same names, so both must
        // change together.
        QDomElement def = document.createElement(QStringLiteral("TableDef"));
        def.setAttribute(QStringLiteral("Table"), row->text(0));
        def.setAttribute(QStringLiteral("Type"), QString::number(RowImage(row)));
        root.appendChild(def);
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        MessageBox(this, file.errorString() + QStringLiteral(": ") + path, QString(), MB_ICONERROR);
        return;
    }
    file.write(document.toByteArray());
    file.close();
    // Comes after writing, since AddFile accepts just an existing file. If opening fails, the
    // return above leaves the recent list alone.
    RecentFiles->AddFile(path);
}

void TSelTabF::btExportClick()
{
    TFileDialogCall call;
    call.Kind = TFileDialogCall::Save;
    call.Filter = QStringLiteral("*.xml|*.xml");
    if (ExecuteFileDialog(call))
        ExportSelection(call.FileName);
}

void TSelTabF::btImportClick()
{
    TFileDialogCall call;
    call.Kind = TFileDialogCall::Open;
    call.Filter = QStringLiteral("*.xml|*.xml");
    if (!ExecuteFileDialog(call))
        return;
    ImportSelection(call.FileName);
    RecentFiles->AddFile(call.FileName);
}

// Reads the file whole, parses it, collects the usable TableDef entries and then sets each row's
// tick from them. A file that cannot be read or parsed is reported before a row is touched, so the
// ticks stay.
void TSelTabF::ImportSelection(const QString &FileName)
{
    QFile file(FileName);
    QDomDocument document;
    QByteArray data;
    if (file.open(QIODevice::ReadOnly))
        data = file.readAll();
    QString error;
    int line = 0, column = 0;
    // If the file did not open, the parser is not called and line stays 0, which the report below
    // relies on.
    const bool parsed = file.isOpen() && ReadXMLDocument(document, data, &error, &line, &column);
    if (!parsed) {
        const QString reason = file.isOpen() ? error : file.errorString();
        // The file position of the fault: the offset of its line plus its column.
        qint64 filePos = -1;
        if (line > 0) {
            qint64 offset = 0;
            for (int l = 1; l < line && offset >= 0; ++l)
                offset = data.indexOf('\n', offset) + 1 > 0 ? data.indexOf('\n', offset) + 1 : -1;
            filePos = offset >= 0 ? offset + column : -1;
        }
        const QStringList lines = {reason,
                                   QStringLiteral("srcText: ") + QString::fromUtf8(data.split('\n').value(line - 1)),
                                   QStringLiteral("line: ") + QString::number(line),
                                   QStringLiteral("linePos: ") + QString::number(column),
                                   QStringLiteral("filePos:") + QString::number(filePos)};
        MessageBox(nullptr, lines.join(QStringLiteral("\r\n")), QString(), MB_ICONERROR);
        return;
    }
    QList<QPair<QString, int>> wanted;
    const QDomNodeList defs = document.elementsByTagName(QStringLiteral("TableDef"));
    for (int i = 0; i < defs.count(); ++i) {
        const QDomElement def = defs.at(i).toElement();
        bool ok = false;
        // A missing Type reads as -1. Such an entry, like one with a Type that is no number or is
        // negative, or with no table name, is passed over below.
        const int type = def.attribute(QStringLiteral("Type"), QStringLiteral("-1")).toInt(&ok);
        const QString table = def.attribute(QStringLiteral("Table"));
        if (ok && type >= 0 && !table.isEmpty())
            wanted.append({table, type});
    }
    for (int i = 0; i < lvTables->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = lvTables->topLevelItem(i);
        bool tick = false;
        // The first entry with the row's name, compared without case, decides alone. An entry
        // "roads" with Type 1 ticks a row "Roads" with picture 1 but not one with picture 2, and a
        // later "roads" entry is not looked at.
        for (const auto &[table, type] : wanted)
            if (table.compare(row->text(0), Qt::CaseInsensitive) == 0) {
                tick = type == RowImage(row);
                break;
            }
        // Rows the file does not name are unticked, so an import replaces the earlier choice.
        // Names without a row have no effect.
        SetTicked(row, tick);
    }
}

void TSelTabF::BuildFilesMenu()
{
    pmFiles->clear();
    if (RecentFiles->isEmpty()) {
        // A disabled entry shows that the list is empty; it cannot be chosen.
        QAction *empty = pmFiles->addAction(Text(QStringLiteral("caEmptyMenuItem"), QStringLiteral("(empty)")));
        empty->setEnabled(false);
        return;
    }
    // Each action keeps its own copy of the path, as it runs after the loop has ended. Choosing
    // one imports the file without calling AddFile, so the order of the list stays.
    for (const QString &path : *RecentFiles)
        pmFiles->addAction(path, this, [this, path] { ImportSelection(path); });
}

// ---------------------------------------------------------------------------------------------------------------
// TEsriThemaF

TEsriThemaF::TEsriThemaF(QWidget *Owner, const ComPtr<IMRLanguageManager> &Language) : QDialog(Owner)
{
    setObjectName(QStringLiteral("EsriThemaF"));
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    lvTables = CheckList(this);
    btOK = Button(this, "btOK", QStringLiteral("OK"));
    btCancel = Button(this, "btCancel", QStringLiteral("Cancel"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(lvTables);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(btOK);
    bottom->addWidget(btCancel);
    layout->addLayout(bottom);
    connect(btOK, &QPushButton::clicked, this, [this] { SetModalResult(this, mrOk); });
    connect(btCancel, &QPushButton::clicked, this, [this] { SetModalResult(this, mrCancel); });
    // Without a language manager the buttons keep their English captions, while the title and
    // label have no text. The list is filled by ShowSelectThemesDialog, not here.
    if (Language) {
        setWindowTitle(Language->getText(QStringLiteral("caSelTableThemas")));
        Label1->setText(Language->getText(QStringLiteral("caSelTableThemas")));
        btOK->setText(Language->getText(QStringLiteral("btOK")));
        btCancel->setText(Language->getText(QStringLiteral("btCancel")));
    }
}

bool ShowSelectThemesDialog(QWidget *Owner, const ComPtr<IMRLanguageManager> &Language, TEsriThemas &Themas)
{
    TEsriThemaF form(Owner, Language);
    for (int i = 0; i < Themas.Count(); ++i) {
        // Earlier choices are cleared before the dialog opens, so no theme starts ticked and after
        // a Cancel every Selected is false.
        Themas.Items(i)->Selected = false;
        auto *row = new QTreeWidgetItem(form.lvTables, {Themas.Items(i)->Name});
        row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
        SetTicked(row, false);
    }
    if (ShowModal(&form) != mrOk)
        return false;
    // Row i stands for theme i, because the rows were added in that order and the list is not
    // sorted. Sorting it would give the answers to the wrong themes.
    for (int i = 0; i < Themas.Count(); ++i)
        Themas.Items(i)->Selected = Ticked(form.lvTables->topLevelItem(i));
    return true;
}

bool ShowSelectTablesDialog(QWidget *Owner, const ComPtr<ITSimpleFeatureEntry> &Entry,
                            const ComPtr<IMRLanguageManager> &Language)
{
    // Shown while the constructor fills the table list, which can take time.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    bool result = false;
    try {
        TSelTabF form(Owner, Entry, Language);
        // Override cursors stack: the arrow lies over the wait cursor while the user works, and
        // taking it off brings the wait cursor back for ApplySelection.
        QApplication::setOverrideCursor(Qt::ArrowCursor);
        result = ShowModal(&form) == mrOk;
        QApplication::restoreOverrideCursor();
        // Must run while form still exists, since the ticks are kept in its rows.
        if (result)
            form.ApplySelection();
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
    return result;
}
