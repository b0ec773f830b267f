/*
 * Builds and runs the modal dialog that shows the properties of one data tree item and lets its
 * name, and a project's author and description, be edited. ShowDataItemInfo hands the form its
 * host and item, sets the captions, has FillForItem fill the pages for the item's kind, then runs
 * the dialog and writes the edits back on OK. The fill methods append property rows and
 * FillForItem then puts the common rows in front of them, an order btGridClick counts on. While
 * the dialog is open its buttons reach the item through LiveItem, as the tree may drop the item
 * meanwhile.
 */
#include "datatree/fDataItemInfo.h"

#include "datatree/uDataTreeHost.h"
#include "foundation/uScreenCursors.h"
#include "platform/uClipboard.h"
#include "platform/uPlatformLog.h"
#include "projectdef/uDBTypeName.h"
#include "datatree/uDataDialogs.h"
#include "datatree/uDataTree.h"
#include "foundation/uHTMLHelpHook.h"
#include "outside/uMRCoClasses.h"
#include "outside/uMRDataMgr.h"
#include "outside/uMRDataMgrIntf.h"
#include "outside/uMRSourceHints.h"
#include "outside/uMRRasterIntf.h"
#include "outside/uMRWmsIntf.h"
#include "platform/uMessageBus.h"
#include "platform/uModalRunner.h"
#include "platform/uSysUtils.h"
#include "project/fOptions.h"
#include "project/uMRProject.h"

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Makes a flat, read-only list selected by whole rows. With ActionsContextMenu the view's context
// menu is built from the actions the caller adds to it, so a view needs tbCopy added to offer
// copying.
QTreeWidget *ReportView(QWidget *Parent, const char *Name, int Columns)
{
    auto *view = new QTreeWidget(Parent);
    view->setObjectName(QString::fromLatin1(Name));
    view->setColumnCount(Columns);
    view->setRootIsDecorated(false);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setContextMenuPolicy(Qt::ActionsContextMenu);
    return view;
}

// An explicitly hidden button stays hidden when its page is shown, so it appears only once the
// fill for a matching item kind calls setVisible(true).
QPushButton *HiddenButton(QWidget *Parent, const char *Name)
{
    auto *button = new QPushButton(Parent);
    button->setObjectName(QString::fromLatin1(Name));
    button->setVisible(false);
    return button;
}

// "%20.3f", trimmed, with the program's decimal separator.
QString Fixed3(double Value)
{
    QString text = QString::asprintf("%20.3f", Value).trimmed();
    // asprintf writes a point whatever the locale, so the separator is swapped afterwards: with a
    // comma as the separator, 1234.5 becomes "1234.500" and then "1234,500".
    text.replace(QLatin1Char('.'), FormatSettings().DecimalSeparator);
    return text;
}

// Counts the items on every level below Item, without Item itself: a folder holding one database
// with two tables gives 1 + 2 = 3. Null children are skipped.
int CountDescendants(const TDataItem_ *Item)
{
    int count = 0;
    for (int i = 0; i < Item->GetChildCount(); ++i)
        if (const TDataItem_ *child = Item->GetChildItem(i))
            count += 1 + CountDescendants(child);
    return count;
}

// The annotation count interface of an annotation database's data source; empty when it offers none.
ComPtr<IMRAnnotationCount> AnnotationCount(const ComPtr<ITAnnotationDatabase> &Database)
{
    // Callers pass the database on unchecked, straight from a query or a layer, so a null one has
    // to end here with an empty result.
    if (!Database)
        return {};
    const ComPtr<IUnknown> source = Database->dataSource();
    return source ? source.query<IMRAnnotationCount>() : ComPtr<IMRAnnotationCount>();
}

// The record count of a connected table; -1 when its data set cannot be opened. A server's table (WFS, an address)
// opens no data set here, which would wait for the server as long as it keeps silent: its count is the one the
// server answers in a moment (asked on a thread of its own, kept once answered), else -1.
qint64 RecordCount(const ComPtr<ITSimpleFeatureTable> &Table, ComPtr<ITDataSet> *Opened = nullptr)
{
    // An Exception while the table is read turns into -1, so one unreadable table does not stop
    // the filling of the whole list.
    try {
        const ComPtr<ITSimpleFeatureEntry> database = Table->database();
        const ComPtr<IMRRemoteSource> remote =
            database ? database->dataSource().query<IMRRemoteSource>() : ComPtr<IMRRemoteSource>();
        if (remote && remote->remoteSource()) {
            // Opened is left untouched on this path. FillTable sees the empty data set and takes
            // the fields from the table's own description instead.
            qint64 count = -1;
            return remote->tableCount(Table->tableID(), REMOTE_ANSWER_WAIT_MS, count) == IMRRemoteSource::Known ? count
                                                                                                              : -1;
        }
        ComPtr<ITDataSet> data = CoTDataSet::Create();
        data->open(Table);
        // Handed over before the records are counted: if recordCount fails, the caller gets -1 but
        // still has the open data set to list the fields from.
        if (Opened)
            *Opened = data;
        return data->recordCount();
    } catch (const Exception &) {
        return -1;
    }
}

// Turns the -1 of an unknown count into an empty cell, so that it cannot be taken for a table with
// 0 records.
QString CountText(qint64 Count)
{
    return Count < 0 ? QString() : QString::number(Count);
}

} // namespace

// Creates the controls of all item kinds at once; which pages and buttons are seen is settled
// later in FillForItem. The texts given here are placeholders that SetCaptions replaces for the
// most part.
TDataItemInfoF::TDataItemInfoF(QWidget *Owner)
    : TFormEx(Owner)
{
    setObjectName(QStringLiteral("DataItemInfoF"));
    resize(520, 460);
    tbCopy = new QAction(QStringLiteral("Copy"), this);
    tbCopy->setObjectName(QStringLiteral("tbCopy"));
    connect(tbCopy, &QAction::triggered, this, [this] { CopyPage(); });

    pgTables = new QTabWidget(this);
    pgTables->setObjectName(QStringLiteral("pgTables"));
    // The order of the calls below fixes the tab indexes: tsObecne is 0, tsDatabase 1 and tsTable
    // 2. PageText switches on these numbers, and hiding a tab does not shift them, so a new page
    // belongs at the end.
    const auto page = [this](const char *Name) {
        auto *w = new QWidget;
        w->setObjectName(QString::fromLatin1(Name));
        pgTables->addTab(w, QString::fromLatin1(Name));
        return w;
    };
    tsObecne = page("tsObecne");
    tsDatabase = page("tsDatabase");
    tsTable = page("tsTable");
    tsProject = page("tsProject");
    tsAnot = page("tsAnot");
    tsBlock = page("tsBlock");

    // General page.
    Image1 = new QLabel(tsObecne);
    Image1->setObjectName(QStringLiteral("Image1"));
    laName = new QLabel(QStringLiteral("Name:"), tsObecne);
    eName = new QLineEdit(tsObecne);
    eName->setObjectName(QStringLiteral("eName"));
    laName->setBuddy(eName);
    laProperties = new QLabel(tsObecne);
    laProperties->setObjectName(QStringLiteral("laProperties"));
    lvPrp = ReportView(tsObecne, "lvPrp", 2);
    lvPrp->addAction(tbCopy);
    // An item view gets its mouse events through the viewport, so the filter must sit there for
    // the middle-button double click to be seen. The loop at the end of the constructor installs
    // it once more, but Qt keeps one registration per filter object and the event is not handled
    // twice.
    lvPrp->viewport()->installEventFilter(this);
    btGrid = HiddenButton(tsObecne, "btGrid");
    btLinkedFiles = HiddenButton(tsObecne, "btLinkedFiles");
    btInfoWMS = HiddenButton(tsObecne, "btInfoWMS");
    btSetWMS = HiddenButton(tsObecne, "btSetWMS");
    btInfoProject = HiddenButton(tsObecne, "btInfoProject");
    btInfoRas = HiddenButton(tsObecne, "btInfoRas");
    {
        auto *header = new QHBoxLayout;
        header->addWidget(Image1);
        header->addWidget(laName);
        header->addWidget(eName, 1);
        auto *buttons = new QHBoxLayout;
        // Hidden buttons take no room in the layout, so those shown for the item's kind close up
        // at the left, before the stretch.
        for (QPushButton *b : {btGrid, btLinkedFiles, btInfoWMS, btSetWMS, btInfoProject, btInfoRas})
            buttons->addWidget(b);
        buttons->addStretch();
        auto *layout = new QVBoxLayout(tsObecne);
        layout->addLayout(header);
        layout->addWidget(laProperties);
        layout->addWidget(lvPrp, 1);
        layout->addLayout(buttons);
    }
    connect(btInfoRas, &QPushButton::clicked, this, [this] { btInfoRasClick(); });
    connect(btGrid, &QPushButton::clicked, this, [this] { btGridClick(); });
    connect(btInfoProject, &QPushButton::clicked, this, [this] { btInfoProjectClick(); });
    connect(btLinkedFiles, &QPushButton::clicked, this, [this] { btLinkedFilesClick(); });
    connect(btInfoWMS, &QPushButton::clicked, this, [this] { btInfoWMSClick(); });
    connect(btSetWMS, &QPushButton::clicked, this, [this] { btSetWMSClick(); });

    // Database page.
    laTables = new QLabel(tsDatabase);
    laTables->setObjectName(QStringLiteral("laTables"));
    tbCopy1 = new QToolButton(tsDatabase);
    tbCopy1->setObjectName(QStringLiteral("tbCopy1"));
    tbCopy1->setText(QStringLiteral("Copy"));
    tbInfo1 = new QToolButton(tsDatabase);
    tbInfo1->setObjectName(QStringLiteral("tbInfo1"));
    tbInfo1->setText(QStringLiteral("Info"));
    tbInfo1->setEnabled(false);
    lvItems = ReportView(tsDatabase, "lvItems", 4);
    lvItems->addAction(tbCopy);
    laSuma = new QLabel(tsDatabase);
    laSuma->setObjectName(QStringLiteral("laSuma"));
    lvSuma = ReportView(tsDatabase, "lvSuma", 3);
    lvSuma->addAction(tbCopy);
    {
        auto *bar = new QHBoxLayout;
        bar->addWidget(laTables, 1);
        bar->addWidget(tbCopy1);
        bar->addWidget(tbInfo1);
        auto *layout = new QVBoxLayout(tsDatabase);
        layout->addLayout(bar);
        layout->addWidget(lvItems, 2);
        layout->addWidget(laSuma);
        layout->addWidget(lvSuma, 1);
    }
    connect(tbCopy1, &QToolButton::clicked, this, [this] { CopyPage(); });
    connect(tbInfo1, &QToolButton::clicked, this, [this] { tbInfo1Click(); });
    // Info needs a selected row to work on, so the button follows the selection. It starts
    // disabled, as the list starts empty.
    connect(lvItems, &QTreeWidget::itemSelectionChanged, this,
            [this] { tbInfo1->setEnabled(!lvItems->selectedItems().isEmpty()); });
    connect(lvItems, &QTreeWidget::itemDoubleClicked, this, [this] { tbInfo1Click(); });

    // Table page.
    lvDBItems = ReportView(tsTable, "lvDBItems", 3);
    lvDBItems->addAction(tbCopy);
    (new QVBoxLayout(tsTable))->addWidget(lvDBItems);

    // Project page.
    laAuthor = new QLabel(QStringLiteral("Author:"), tsProject);
    eAuthor = new QLineEdit(tsProject);
    eAuthor->setObjectName(QStringLiteral("eAuthor"));
    laAuthor->setBuddy(eAuthor);
    eDescr = new QLabel(QStringLiteral("Description:"), tsProject);
    eDescr->setObjectName(QStringLiteral("eDescr"));
    meDescr = new QPlainTextEdit(tsProject);
    meDescr->setObjectName(QStringLiteral("meDescr"));
    {
        auto *layout = new QVBoxLayout(tsProject);
        layout->addWidget(laAuthor);
        layout->addWidget(eAuthor);
        layout->addWidget(eDescr);
        layout->addWidget(meDescr, 1);
    }

    // Annotation page.
    lvAnot = ReportView(tsAnot, "lvAnot", 2);
    lvAnot->addAction(tbCopy);
    (new QVBoxLayout(tsAnot))->addWidget(lvAnot);

    // Library page: never shown.
    lvLibs = ReportView(tsBlock, "lvLibs", 1);
    (new QVBoxLayout(tsBlock))->addWidget(lvLibs);
    acAddLib = new QAction(this);
    acAddLib->setObjectName(QStringLiteral("acAddLib"));
    acDeleteLib = new QAction(this);
    acDeleteLib->setObjectName(QStringLiteral("acDeleteLib"));
    acJoin = new QAction(this);
    acJoin->setObjectName(QStringLiteral("acJoin"));

    btOK = new QPushButton(QStringLiteral("OK"), this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btOK->setDefault(true);
    btCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    btHelp = new QPushButton(QStringLiteral("Help"), this);
    btHelp->setObjectName(QStringLiteral("btHelp"));
    // The buttons only end the modal run with their result. The edits are written to the item by
    // ShowDataItemInfo after the form has closed.
    connect(btOK, &QPushButton::clicked, this, [this] { SetModalResult(this, mrOk); });
    connect(btCancel, &QPushButton::clicked, this, [this] { SetModalResult(this, mrCancel); });
    // The help context is looked up at the click, because FillForItem sets it by the item's kind
    // after this connection is made.
    connect(btHelp, &QPushButton::clicked, this, [this] { ApplicationHelpContext(HelpContextOf(this)); });
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);
    buttons->addWidget(btHelp);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pgTables, 1);
    layout->addLayout(buttons);

    // The form previews the keys of its controls.
    for (QWidget *child : findChildren<QWidget *>())
        child->installEventFilter(this);

    // FormCreate.
    pgTables->setCurrentIndex(0);
    // FillForItem switches the visibility of the database, table, project and annotation pages but
    // does not touch this one, so hiding it once is enough.
    pgTables->setTabVisible(pgTables->indexOf(tsBlock), false);
    // These four rows stand for points, lines, areas and texts, in that order. SetCaptions names
    // them and FillDatabase adds to them by index, both without checking that the row exists, so
    // they must be made here first.
    for (int i = 0; i < 4; ++i) {
        auto *row = new QTreeWidgetItem(lvSuma);
        row->setText(1, QStringLiteral("0"));
        row->setText(2, QStringLiteral("0"));
    }
}

// Without a host or a language manager the key itself is returned, so the form still shows
// something and callers need no check.
QString TDataItemInfoF::Text(const char *Key) const
{
    const QString key = QString::fromLatin1(Key);
    if (Application)
        if (const ComPtr<IMRLanguageManager> lm = Application->LanguageManager())
            return lm->getText(key);
    return key;
}

// The name of a coordinate system, or an empty string when there is no host, kernel or system
// manager to ask. The property row is then still added, with an empty value.
QString TDataItemInfoF::CSName(qint32 ID) const
{
    if (!Application || !Application->Kernel())
        return {};
    const ComPtr<IMRCSManager> cs = Application->Kernel()->csManager();
    return cs ? cs->csName(ID) : QString();
}

// Shows a standard icon of the current style for the item's kind. An index outside the table,
// which holds 0 to 9, clears the picture instead of reading past its end; FillRaster's 6, for
// example, gives the hard disk icon.
void TDataItemInfoF::SetPicture(int Index)
{
    FPicture = Index;
    static const QStyle::StandardPixmap pictures[] = {
        QStyle::SP_DirIcon,         QStyle::SP_FileDialogDetailedView, QStyle::SP_FileIcon, QStyle::SP_FileIcon,
        QStyle::SP_FileIcon,        QStyle::SP_FileIcon,               QStyle::SP_DriveHDIcon, QStyle::SP_FileDialogListView,
        QStyle::SP_FileDialogInfoView, QStyle::SP_DriveNetIcon};
    if (Index >= 0 && Index < int(std::size(pictures)))
        Image1->setPixmap(style()->standardIcon(pictures[Index]).pixmap(32, 32));
    else
        Image1->clear();
}

void TDataItemInfoF::SetCaptions()
{
    setWindowTitle(Text("caDIICaption"));
    btOK->setText(Text("btOK"));
    btCancel->setText(Text("btCancel"));
    btHelp->setText(Text("btHelp"));
    tbCopy->setText(Text("miEditCopy"));
    pgTables->setTabText(pgTables->indexOf(tsObecne), Text("caDIIInfo"));
    laName->setText(Text("caName"));
    laProperties->setText(Text("shProperties"));
    lvPrp->setHeaderLabels({Text("txName"), Text("txValue")});
    pgTables->setTabText(pgTables->indexOf(tsDatabase), Text("txDatabase"));
    laTables->setText(Text("caDIITables"));
    lvItems->setHeaderLabels({Text("txName"), Text("txType"), Text("txCoordSys"), Text("caDIICount")});
    laSuma->setText(Text("caDIICountAll"));
    lvSuma->setHeaderLabels({Text("txType"), Text("caDIITablesCount"), Text("caDIICount")});
    // The order must match the row numbers FillDatabase adds to: 0 points, 1 lines, 2 areas, 3
    // texts. Swapping two names here would put the sums under the wrong type.
    const char *rows[] = {"txPoints", "txLines", "txAreas", "txTexts"};
    for (int i = 0; i < 4; ++i)
        lvSuma->topLevelItem(i)->setText(0, Text(rows[i]));
    pgTables->setTabText(pgTables->indexOf(tsTable), Text("caDIIDBStruct"));
    lvDBItems->setHeaderLabels({Text("txName"), Text("txType"), Text("caDIIItemLength")});
    pgTables->setTabText(pgTables->indexOf(tsProject), Text("caDIIMoreInfo"));
    laAuthor->setText(Text("caDIIAuthor"));
    eDescr->setText(Text("caDescription"));
    btInfoRas->setText(Text("caDIIRasterInfo"));
    btInfoProject->setText(Text("caDIIProjectSettings"));
    btLinkedFiles->setText(Text("caDIILinkedFiles"));
    btGrid->setText(Text("caDIIProjectSettings"));
    btInfoWMS->setText(Text("caDIIWMSInfo"));
    btSetWMS->setText(Text("caDIIWMSSettings"));
    pgTables->setTabText(pgTables->indexOf(tsAnot), Text("txAnotDBS"));
    lvAnot->setHeaderLabels({Text("caDIIAnotName"), Text("caDIIAnotCount")});
}

// Inserts the row at Index, or appends it when Index is negative or past the end. Either way lvPrp
// takes over the ownership of the new row.
void TDataItemInfoF::AddProperty(const QString &Caption, const QString &Value, int Index)
{
    auto *row = new QTreeWidgetItem({Caption, Value});
    if (Index < 0 || Index > lvPrp->topLevelItemCount())
        lvPrp->addTopLevelItem(row);
    else
        lvPrp->insertTopLevelItem(Index, row);
}

// The item if its tree still lists it, else null. The pointer is merely looked up in the list and
// not followed, so the test also holds for an item deleted while the dialog was open. Button
// handlers must ask here before they use Item.
TDataItem_ *TDataItemInfoF::LiveItem() const
{
    return Item && FTree && FTree->Items.contains(Item) ? Item : nullptr;
}

// Fills the form from Item, which must be set beforehand. The fill method for the kind appends its
// own rows, then the common rows are inserted at the top. Nothing is cleared first, so a second
// call on the same form would list things twice.
void TDataItemInfoF::FillForItem()
{
    if (!Item)
        return;
    // Remembered now, while the item is known to exist: LiveItem could not ask a removed item for
    // its tree.
    FTree = Item->Tree;
    eName->setText(Item->GetCaption());
    const qint32 kind = Item->Kind;
    pgTables->setTabVisible(pgTables->indexOf(tsDatabase), kind == di_database || kind == di_folderInDB);
    pgTables->setTabVisible(pgTables->indexOf(tsTable), kind == di_table);
    pgTables->setTabVisible(pgTables->indexOf(tsProject), kind == di_project);
    pgTables->setTabVisible(pgTables->indexOf(tsAnot), kind == di_AnotDB);
    btLinkedFiles->setVisible(kind == di_project);

    QString type;
    qint32 help = 0;
    switch (kind) {
    case di_project:
        help = 2211;
        FillProject();
        type = Text("caDIProject");
        break;
    case di_folder:
        help = 2212;
        SetPicture(0);
        type = Text("caDIFolder");
        break;
    case di_raster:
        help = 2215;
        FillRaster();
        type = Text("caDIRaster");
        break;
    case di_database: {
        help = 2213;
        FillDatabase(Item);
        const QString provider = Item->GetProvider();
        // The image index of the entry tells the database's format. Index 13 is shared by several
        // providers, so there the provider's name decides, compared without regard to case.
        switch (TDataTree_::GetEntryImageIndex(Item->Entry)) {
        case 10: type = Text("caDIMirelDB"); break;
        case 11: type = Text("caDIDGNDB"); break;
        case 12: type = Text("caDISHPDB"); break;
        case 13:
            type = Text(provider.compare(PROVIDER_GEOMEDIA, Qt::CaseInsensitive) == 0 ? "caDIGeomediaDB"
                        : provider.compare(PROVIDER_MDBSHP, Qt::CaseInsensitive) == 0 ? "caDIEsriDB"
                                                                                       : "caDIOGISDB");
            break;
        case 14: type = Text("caDIMapInfo"); break;
        case 15: type = Text("caDIVYKDB"); break;
        case 18: type = Text("caDIDWGDB"); break;
        default: type = QStringLiteral("???"); break;
        }
        break;
    }
    case di_table: {
        help = 2214;
        FillTable();
        // A text table of a Mirel block or a DGN is named as texts before its geometry is looked
        // at, since by geometry alone it could be listed as points. For the rest, two geometry
        // codes share a name, such as 1 and 4 for points; a code outside 1 to 6 leaves the type
        // empty.
        if (Item->IsTextTable() && (Item->IsMirelBlock() || Item->IsDGN()))
            type = Text("caDITexts");
        else
            switch (Item->GetGeometryType()) {
            case 1: case 4: type = Text("caDIPoints"); break;
            case 2: case 5: type = Text("caDILines"); break;
            case 3: case 6: type = Text("caDIAreas"); break;
            default: break;
            }
        break;
    }
    case di_mapSheet:
        help = 2216;
        FillMapSheet();
        type = Text("caDIMapSheet");
        break;
    case di_grid:
        help = 2217;
        FillGrid();
        type = Text("caDIGrid");
        break;
    // A server and a layer are treated alike apart from the type name. They have no fill method:
    // their details are shown by the dialogs of their data source, which the two buttons open
    // through WMSDialog.
    case di_WMSServer:
    case di_WMSLayer:
        help = 2218;
        SetPicture(9);
        btInfoWMS->setVisible(true);
        btSetWMS->setVisible(true);
        type = Text(kind == di_WMSServer ? "caDIWMSServer" : "caDIWMSLayer");
        break;
    case di_AnotDB:
        help = 2219;
        FillAnotDatabase();
        type = Text("caDIAnotDB");
        break;
    case di_AnotLayer:
        help = 2220;
        FillAnotLayer();
        type = Text("caDIAnotLayer");
        break;
    default:
        break;
    }
    // A kind without a case above leaves help at 0, and the form's help context is then not
    // touched.
    if (help)
        SetHelpContext(this, help);

    // The kind's own rows are already in the list, so fixed indexes push these common rows in
    // front of them: type at 0, descendant count at 1, place in the project at 2 and the internal
    // name at 3.
    AddProperty(Text("caDIIType"), type, 0);
    AddProperty(Text("caDIIItemsCount"), QString::number(CountDescendants(Item)), 1);
    AddProperty(Text("caDIIPlaceInProject"), Item->GetFullPath(), 2);
    if (const ComPtr<ITDataEntry> entry = Item->Entry.query<ITDataEntry>()) {
        QString name;
        if (kind == di_table) {
            TDataItem_ *parent = Item->GetParentItem();
            // The database is the table's parent, or the grandparent when the table lies in a
            // folder of the database. With "roads" as the database's entry name and "main" as the
            // table's, the row reads "roads.main" in both cases. A table placed elsewhere gets the
            // row with an empty name.
            TDataItem_ *database = !parent                          ? nullptr
                                   : parent->Kind == di_database    ? parent
                                   : parent->Kind == di_folderInDB ? parent->GetParentItem()
                                                                    : nullptr;
            if (database && database->Kind == di_database)
                name = database->GetEntryName() + QLatin1Char('.') + entry->name();
        } else {
            name = entry->name();
        }
        AddProperty(Text("caDIIInternalName"), name, 3);
    }
    pgTables->setCurrentIndex(0);
}

// The values come from the host's current project, not from the item. Without one the page keeps
// just the picture and btInfoProject stays hidden.
void TDataItemInfoF::FillProject()
{
    SetPicture(1);
    TMRProject_ *project = Application ? Application->GetProject() : nullptr;
    if (!project)
        return;
    // A project with no file name and one whose file is no longer on disk are both shown as not
    // saved.
    AddProperty(Text("caDIIPlaceonDisk"),
                !project->FileName.isEmpty() && QFileInfo::exists(project->FileName) ? project->FileName
                                                                                     : Text("caDIINoSave"));
    AddProperty(Text("caDIITemplate"), project->TemplateName.compare(QStringLiteral("_standard"), Qt::CaseInsensitive) == 0
                                           ? Text("caStandardTemplateName")
                                           : project->TemplateName);
    // Dates are kept as a number of days since 30 December 1899, so 2 is 1 January 1900 and 36526
    // is 1 January 2000. Values below 1 count as unknown.
    const auto date = [this](qint32 Day) {
        if (Day < 1)
            return Text("caDIIUnknownDate");
        return QLocale().toString(QDate(1899, 12, 30).addDays(Day), QLocale::ShortFormat);
    };
    AddProperty(Text("caDIICreated"), date(project->Created));
    AddProperty(Text("caDIIUpdated"), date(project->Updated));
    eAuthor->setText(project->Author());
    meDescr->setPlainText(project->Description());
    btInfoProject->setVisible(true);
}

void TDataItemInfoF::FillRaster()
{
    SetPicture(6);
    const ComPtr<ITRasterEntry> raster = Item->Entry.query<ITRasterEntry>();
    if (!raster)
        return;
    AddProperty(Text("caDIIPlaceonDisk"), raster->itemPath());
    AddProperty(Text("caDIICS"), CSName(raster->coordSystem()));
    // Shown last, after the entry was found, so an item without a raster entry does not offer a
    // dialog that would have nothing to show.
    btInfoRas->setVisible(true);
}

void TDataItemInfoF::FillGrid()
{
    SetPicture(7);
    const ComPtr<ITGridEntry> grid = Item->Entry.query<ITGridEntry>();
    if (!grid)
        return;
    // btGridClick rewrites the last four of these rows by position after the grid was changed. A
    // row added, removed or moved here needs the row number there changed too.
    AddProperty(Text("caDIICS"), CSName(grid->csID()));
    AddProperty(Text("caDIIHOrigin"), Fixed3(grid->hOrigin()));
    AddProperty(Text("caDIIVOrigin"), Fixed3(grid->vOrigin()));
    AddProperty(Text("caDIIHDistance"), Fixed3(grid->hDistance()));
    AddProperty(Text("caDIIVDistance"), Fixed3(grid->vDistance()));
    btGrid->setVisible(true);
}

void TDataItemInfoF::FillMapSheet()
{
    SetPicture(8);
    const ComPtr<ITMapSheetEntry> sheet = Item->Entry.query<ITMapSheetEntry>();
    if (!sheet)
        return;
    AddProperty(Text("caDIICS"), CSName(sheet->csID()));
    const QString series = sheet->seriesName();
    // The series name picks the captions below, compared without regard to case. A series that
    // matches none leaves both texts empty, and their rows are then left out.
    const auto is = [&series](const char *Name) {
        return series.compare(QString::fromLatin1(Name), Qt::CaseInsensitive) == 0;
    };
    QString type, subtype;
    if (is("JTSK")) {
        type = Text("caJTSK");
    } else if (is("Gauss")) {
        type = Text("caGauss");
    } else if (is("Base")) {
        type = Text("caBaseMap");
    } else if (is("Cadastral") || is("Cadastral2500")) {
        type = Text("caCadastral");
        // Only the first letter of the subtype matters, in either case: "g5" gives "G" and so
        // caCadastralG. Another letter or an empty subtype adds no subtype row.
        const QString first = sheet->subtype().left(1).toUpper();
        if (first == QLatin1String("G"))
            subtype = Text("caCadastralG");
        else if (first == QLatin1String("S"))
            subtype = Text("caCadastralS");
        else if (first == QLatin1String("H"))
            subtype = Text("caCadastralH");
    } else if (is("JTSK_LHP")) {
        type = Text("caLPHOPRL") + QLatin1Char(' ') + Text("caLHP");
    } else if (is("JTSK_OPRL")) {
        type = Text("caLPHOPRL") + QLatin1Char(' ') + Text("caOPRL");
    }
    if (!type.isEmpty())
        AddProperty(Text("caDIIMSType"), type);
    if (!subtype.isEmpty())
        AddProperty(Text("caDIIMSSubType"), subtype);
    AddProperty(Text("caDIIMSScaleNumber"),
                QStringLiteral("1:") + FormatFloat(QStringLiteral("#,##0"), sheet->scaleNumber()));
}

void TDataItemInfoF::FillAnotLayer()
{
    const ComPtr<ITAnnotationLayer> layer = Item->Entry.query<ITAnnotationLayer>();
    if (!layer)
        return;
    // The count and the coordinate system are both asked of the data source of the layer's
    // database. If that offers no counting, neither row is added.
    if (const ComPtr<IMRAnnotationCount> count = AnnotationCount(layer->database())) {
        AddProperty(Text("caDIICount"), QString::number(count->objectCount(layer->layerID())));
        AddProperty(Text("caDIICS"), CSName(count->csID()));
    }
}

void TDataItemInfoF::FillAnotDatabase()
{
    const ComPtr<ITAnnotationDatabase> database = Item->Entry.query<ITAnnotationDatabase>();
    const ComPtr<IMRAnnotationCount> count = AnnotationCount(database);
    // This covers a null database as well, since AnnotationCount gives nothing for one, so
    // database can be used below without a test of its own.
    if (!count)
        return;
    // Creating a row with lvAnot as its parent also adds it to the list, which then owns it; the
    // pointer need not be kept.
    for (qint32 i = 0; i < database->layerCount(); ++i)
        if (const ComPtr<ITAnnotationLayer> layer = database->layer(i))
            new QTreeWidgetItem(lvAnot, {layer->name(), QString::number(count->objectCount(layer->layerID()))});
}

// Adds the table's properties and lists its fields on the table page. A table that is not
// connected stops at once, so nothing is asked of its data source.
void TDataItemInfoF::FillTable()
{
    const ComPtr<ITSimpleFeatureTable> table = Item->Entry.query<ITSimpleFeatureTable>();
    if (!table || !table->connected())
        return;
    ComPtr<ITDataSet> data;
    // data stays empty for a server's table and when the data set could not be opened. That
    // decides further down where the fields come from, or that none are listed.
    const qint64 count = RecordCount(table, &data);
    const ComPtr<ITSimpleFeatureEntry> database = table->database();
    AddProperty(Text("caDIIPlaceonDisk"), database ? database->itemPath() : QString());
    AddProperty(Text("caDIICount"), CountText(count));
    AddProperty(Text("caDIICS"), CSName(table->csID()));
    AddProperty(Text("caDIIIDInChache"), QString::number(table->tableID()));
    // The status is shown as the bare number left after masking the flags with these two bits;
    // other flags the table carries do not show.
    AddProperty(Text("caDIIEditStatus"), QString::number(table->flags() & (DATAFLAG_1 | DATAFLAG_MODIFIED)));
    switch (table->geometryType()) {
    case 1: case 4: SetPicture(table->isTextTable() ? 5 : 4); break;
    case 2: case 5: SetPicture(3); break;
    case 3: case 6: SetPicture(2); break;
    default: break;
    }
    // The fields: the data set's, or those a server's table was described with.
    QList<TDataField> fields;
    if (data) {
        for (qint32 i = 0; i < data->fieldCount(); ++i)
            fields << data->field(i);
    } else if (const auto *own = dynamic_cast<const TSimpleFeatureTable *>(table.get()); own && Item->ServerTable()) {
        fields = own->Found().Fields;
    } else {
        // Neither source has fields to offer: the properties above stay and the structure list is
        // left empty.
        return;
    }
    IMRLanguageManager *lm = nullptr;
    // Holds the language manager for as long as the raw pointer lm is used in the loop; without it
    // the object could be released while the type names are being looked up. lm stays null when
    // there is no host.
    ComPtr<IMRLanguageManager> lmHolder;
    if (Application && (lmHolder = Application->LanguageManager()))
        lm = lmHolder.get();
    for (const TDataField &field : std::as_const(fields)) {
        if (field.Name.isEmpty())
            continue;
        const QString typeName = GetDBTypeName(lm, field.Type);
        // A numeric field shows precision and scale in place of a size: precision 10 and scale 2
        // give "10.2". Other types show their size alone.
        const QString length = field.Type == DBTYPE_NUMERIC
                                   ? QString::number(field.Precision) + QLatin1Char('.') + QString::number(field.Scale)
                                   : QString::number(field.Size);
        new QTreeWidgetItem(lvDBItems, {field.Name, typeName, length});
    }
}

// Lists the connected tables in lvItems and adds them up by type in lvSuma, then does the same for
// annotation layers, if the entry has them. Each table's records are counted on the way, which can
// open its data set; ShowDataItemInfo shows the wait cursor meanwhile.
void TDataItemInfoF::FillDatabase(TDataItem_ *Database)
{
    SetPicture(0);
    const ComPtr<ITSimpleFeatureEntry> entry = Database->Entry.query<ITSimpleFeatureEntry>();
    if (!entry)
        return;
    AddProperty(Text("caDIIPlaceonDisk"), entry->itemPath());
    AddProperty(Text("caDIIIDInChache"), QString::number(entry->cacheID()));
    const ComPtr<ITSimpleFeatureTables> tables = entry->tables();
    const qint32 tableCount = tables ? tables->count() : 0;
    // The running sums live in the cells themselves and are read back as numbers. A row at 2
    // tables and 150 records becomes 3 and 170 for a count of 20, but 3 and 150 for an unknown
    // count of -1: the table is counted, its records are not.
    const auto addToSum = [this](int Row, qint64 Count) {
        QTreeWidgetItem *sum = lvSuma->topLevelItem(Row);
        sum->setText(1, QString::number(sum->text(1).toLongLong() + 1));
        sum->setText(2, QString::number(sum->text(2).toLongLong() + qMax<qint64>(Count, 0)));
    };
    for (qint32 i = 0; i < tableCount; ++i) {
        const ComPtr<ITSimpleFeatureTable> table = tables->item(i);
        if (!table || !table->connected())
            continue;
        // The row is named by the table's own item: the child at the same index may be another after a drag.
        const TDataItem_ *tableItem = Database->FindTableByID(table->tableID());
        const qint64 count = RecordCount(table);
        QString type;
        // Stays -1 for a geometry type outside 1 to 6. Such a table is still listed, with an empty
        // type, but goes into no sum.
        int sumRow = -1;
        switch (table->geometryType()) {
        case 1: case 4:
            // Text tables are told apart here among those with point geometry, and go to the
            // fourth row instead of the first.
            sumRow = table->isTextTable() ? 3 : 0;
            type = Text(table->isTextTable() ? "txTexts" : "txPoints");
            break;
        case 2: case 5: sumRow = 1; type = Text("txLines"); break;
        case 3: case 6: sumRow = 2; type = Text("txAreas"); break;
        default: break;
        }
        auto *row = new QTreeWidgetItem(lvItems, {tableItem ? tableItem->GetCaption() : QString(), type,
                                                  CSName(table->csID()), CountText(count)});
        // tbInfo1Click finds the table again by this ID, so the row holds no pointer to an item
        // that may be removed while the dialog is open.
        row->setData(0, Qt::UserRole, table->tableID());
        if (sumRow >= 0)
            addToSum(sumRow, count);
    }
    if (const ComPtr<ITAnnotationOwner> owner = entry.query<ITAnnotationOwner>()) {
        const ComPtr<ITAnnotationDatabase> anot = owner->annotationDatabase();
        const ComPtr<IMRAnnotationCount> count = AnnotationCount(anot);
        if (anot && count && anot->layerCount() > 0) {
            qint64 sum = 0;
            qint32 layers = 0;
            for (qint32 i = 0; i < anot->layerCount(); ++i) {
                const ComPtr<ITAnnotationLayer> layer = anot->layer(i);
                if (!layer)
                    continue;
                const qint32 objects = count->objectCount(layer->layerID());
                auto *row = new QTreeWidgetItem(lvItems, {layer->name(), Text("txAnotDB"), CSName(count->csID()),
                                                          QString::number(objects)});
                // An annotation row has no table behind it, so it carries 0 where table rows carry
                // their ID.
                row->setData(0, Qt::UserRole, 0);
                sum += qMax(objects, 0);
                ++layers;
            }
            // Appended after the four fixed rows, so the row numbers addToSum works with stay as
            // they are. It is added just for a database that has annotation layers.
            new QTreeWidgetItem(lvSuma, {Text("txAnotDB"), QString::number(layers), QString::number(sum)});
        }
    }
    // The database is shown with the system of its first table. The entry's default is used when
    // there are no tables or the first one is null.
    qint32 cs = entry->defaultCS();
    if (tableCount > 0)
        if (const ComPtr<ITSimpleFeatureTable> first = tables->item(0))
            cs = first->csID();
    AddProperty(Text("caDIICS"), CSName(cs));
    AddProperty(Text("caDIICodePage"), QString::number(entry->codePage()));
}

// The current page as text: cells parted by tabs and rows by CR LF, which a spreadsheet can take
// over as columns and rows. The cases are the tab indexes in the order the constructor adds the
// pages.
QString TDataItemInfoF::PageText() const
{
    const QString crlf = QStringLiteral("\r\n");
    const QChar tab = QLatin1Char('\t');
    const auto rows = [&](QTreeWidget *View, int Cells) {
        QStringList lines;
        for (int i = 0; i < View->topLevelItemCount(); ++i) {
            QStringList cells;
            for (int c = 0; c < Cells; ++c)
                cells << View->topLevelItem(i)->text(c);
            lines << cells.join(tab);
        }
        return lines;
    };
    switch (pgTables->currentIndex()) {
    case 0: {
        QStringList lines = rows(lvPrp, 2);
        // The name stands in its own edit field and not in lvPrp, so it is put in front as a first
        // row, as it reads at that moment, edited or not.
        lines.prepend(Text("txName") + tab + eName->text());
        return lines.join(crlf);
    }
    case 1:
        // The two line ends in a row leave an empty line between the table list and the sums.
        return rows(lvItems, 4).join(crlf) + crlf + crlf + rows(lvSuma, 3).join(crlf);
    case 2:
        return rows(lvDBItems, 3).join(crlf);
    default:
        return {};
    }
}

// The one way to copy a page, shared by the context menu action, the button on the database page
// and Ctrl+C.
void TDataItemInfoF::CopyPage()
{
    // A clipboard that did not take the page is said: a paste would give something else than the user copied.
    if (!PutTextOnClipboard(PageText()))
        MessageDlg(Text("msInfoPageNotCopied"), TMsgDlgType::mtError, mbOK);
}

bool TDataItemInfoF::eventFilter(QObject *Watched, QEvent *Event)
{
    // The filter sits on the form's child controls and sees these keys before they do. Ctrl+C
    // therefore copies the whole page even while the cursor is in the name or description field,
    // and F1 opens the help from any of them. Returning true keeps the control from handling the
    // key as well.
    if (Event->type() == QEvent::KeyPress && Watched != this) {
        auto *key = static_cast<QKeyEvent *>(Event);
        if ((key->key() == Qt::Key_C && key->modifiers() == Qt::ControlModifier) ||
            (key->key() == Qt::Key_F1 && key->modifiers() == Qt::NoModifier)) {
            keyPressEvent(key);
            return true;
        }
    }
    // A middle-button double click on a selected property copies its value.
    if (Watched == lvPrp->viewport() && Event->type() == QEvent::MouseButtonDblClick &&
        static_cast<QMouseEvent *>(Event)->button() == Qt::MiddleButton) {
        // The current row need not be selected, so both are tested. The copying itself happens in
        // the last part of the condition, and the message follows only when it fails.
        if (QTreeWidgetItem *row = lvPrp->currentItem(); row && row->isSelected() && !PutTextOnClipboard(row->text(1)))
            MessageDlg(Text("msInfoPageNotCopied"), TMsgDlgType::mtError, mbOK);
        return true;
    }
    return TFormEx::eventFilter(Watched, Event);
}

// Reached directly when the form itself has the focus, and through eventFilter when a child
// control has it. Other keys go on to TFormEx.
void TDataItemInfoF::keyPressEvent(QKeyEvent *Event)
{
    if (Event->key() == Qt::Key_C && Event->modifiers() == Qt::ControlModifier) {
        CopyPage();
        Event->accept();
        return;
    }
    if (Event->key() == Qt::Key_F1 && Event->modifiers() == Qt::NoModifier) {
        ApplicationHelpContext(HelpContextOf(this));
        Event->accept();
        return;
    }
    TFormEx::keyPressEvent(Event);
}

void TDataItemInfoF::tbInfo1Click()
{
    // The current row can outlive its selection, so it is checked as well; a double click comes
    // here without passing the button's enabled state.
    QTreeWidgetItem *row = lvItems->currentItem();
    TDataItem_ *item = LiveItem();
    if (!row || !row->isSelected() || !item)
        return;
    try {
        // Opens a second dialog over this one for the table, on its structure page. The tab index
        // may be taken from this form, as the new one is built by the same constructor with the
        // same page order.
        if (TDataItem_ *table = item->FindTableByID(row->data(0, Qt::UserRole).toInt()))
            ShowDataItemInfo(this, Application, table, pgTables->indexOf(tsTable));
    } catch (...) {
        // A failure in the inner dialog is logged and goes no further, so this dialog stays open
        // and usable.
        DebugLogException(QStringLiteral("TDataItemInfoF.tbInfo1Click"));
    }
}

void TDataItemInfoF::btInfoRasClick()
{
    // LiveItem is asked first, so Item is not followed once the tree has dropped it; the empty
    // entry then ends the call.
    const ComPtr<ITRasterEntry> raster = LiveItem() ? Item->Entry.query<ITRasterEntry>() : ComPtr<ITRasterEntry>();
    if (!raster || !Application)
        return;
    Application->PushCursor(crHourGlass);
    ComPtr<IMRRasterDialogs> dialogs;
    try {
        dialogs = CoMRRasterDialogs::Create();
        dialogs->setKernel(ComPtr<IUnknown>(Application->Kernel()));
    } catch (...) {
        // The wait cursor must be taken back on this way out too, or it would stay on after the
        // exception has left. On the normal way it is popped before the raster dialog opens, so
        // the user does not work under an hourglass.
        Application->PopCursor();
        throw;
    }
    Application->PopCursor();
    dialogs->showRasterInfo(raster->itemPath(), WidgetHandle(this), raster->coordOrientation());
}

void TDataItemInfoF::btGridClick()
{
    const ComPtr<ITGridEntry> grid = LiveItem() ? Item->Entry.query<ITGridEntry>() : ComPtr<ITGridEntry>();
    if (!grid)
        return;
    // The dialog changes these copies, and they reach the grid only when it is accepted. They are
    // written at once, so a later Cancel in this form does not take them back.
    double h = grid->hOrigin(), v = grid->vOrigin(), hs = grid->hDistance(), vs = grid->vDistance();
    qint32 cs = grid->csID();
    bool byCursor = false;
    if (!ShowNewGridDialog(this, Application, h, v, hs, vs, cs, byCursor))
        return;
    grid->setHOrigin(h);
    grid->setVOrigin(v);
    grid->setHDistance(hs);
    grid->setVDistance(vs);
    // The grid is part of the project: a changed grid is a changed project.
    if (Application)
        Application->MarkProjectModified();
    const double values[] = {h, v, hs, vs};
    // FillForItem puts four rows in front: type, item count, place and internal name. The
    // coordinate system follows at 4, so the two origins and two distances stand at 5 to 8, in the
    // order of values.
    for (int i = 0; i < 4; ++i)
        if (QTreeWidgetItem *row = lvPrp->topLevelItem(5 + i))
            row->setText(1, Fixed3(values[i]));
}

void TDataItemInfoF::btInfoProjectClick()
{
    if (Application && Application->GetProject())
        ShowProjectOptions(Application->GetProjectHost(), Application->GetProject()->Settings(), Text("caDIIProjectSettings"));
}

void TDataItemInfoF::btLinkedFilesClick()
{
    if (Application && Application->GetProject())
        Application->GetProject()->ShowLinkedFiles();
}

// Opens the settings or the information dialog of the item's data source. The source is asked for
// the server's dialogs first and then for a layer's, so the same two buttons serve both kinds; a
// source with neither opens nothing.
void TDataItemInfoF::WMSDialog(bool Settings)
{
    const ComPtr<ITDataEntry> entry = LiveItem() ? Item->Entry.query<ITDataEntry>() : ComPtr<ITDataEntry>();
    const ComPtr<IUnknown> source = entry ? entry->dataSource() : ComPtr<IUnknown>();
    if (!source)
        return;
    const ComPtr<IUnknown> kernel = Application ? ComPtr<IUnknown>(Application->Kernel()) : ComPtr<IUnknown>();
    if (const auto server = source.query<IMRWMSServerDialogs>())
        Settings ? server->settings(kernel) : server->information(kernel);
    else if (const auto layer = source.query<IMRWMSLayerDialogs>())
        Settings ? layer->settings(kernel) : layer->information(kernel);
}

void TDataItemInfoF::btInfoWMSClick()
{
    WMSDialog(false);
}

void TDataItemInfoF::btSetWMSClick()
{
    WMSDialog(true);
}

// Returns true when the user pressed OK and the item still exists, in which case the edits have
// been written to it; false leaves name, author and description as they were.
bool ShowDataItemInfo(QWidget *Owner, IDataTreeHost *Application, TDataItem_ *Item, int PageIndex)
{
    if (!Item)
        return false;
    // Read before the dialog runs, because afterwards Item may be gone and must not be followed
    // until the tree has confirmed it.
    TDataTree_ *tree = Item->Tree;
    TDataItemInfoF form(Owner);
    // Both must be set before the calls below: SetCaptions gets its texts through Application, and
    // FillForItem does nothing without Item.
    form.Application = Application;
    form.Item = Item;
    if (Application)
        Application->PushCursor(crHourGlass);
    try {
        form.SetCaptions();
        form.FillForItem();
        // This has to come after FillForItem, which goes back to the first page at its end.
        form.pgTables->setCurrentIndex(PageIndex);
    } catch (...) {
        // Pops the cursor pushed above before the exception goes on, so pushes and pops stay
        // paired. On success it is popped before the dialog is shown.
        if (Application)
            Application->PopCursor();
        throw;
    }
    if (Application)
        Application->PopCursor();
    if (ShowModal(&form) != mrOk)
        return false;
    // The item may have been removed while the dialog was open.
    if (!tree || !tree->Items.contains(Item))
        return false;
    Item->SetCaption(form.eName->text());
    // The author and description fields are filled for a project alone. For other kinds they are
    // empty, and writing them back would wipe the project's texts.
    if (Item->Kind == di_project && Application && Application->GetProject()) {
        Application->GetProject()->SetAuthor(form.eAuthor->text());
        Application->GetProject()->SetDescription(form.meDescr->toPlainText());
    }
    return true;
}
