/*
 * Lists the project's rasters, databases, map sheets and grids as flat rows and runs commands on
 * the selected ones. ShowDataManager sets the host, fills the list by walking the data tree, then
 * runs the dialog modally. Each row carries a bare pointer to its tree item, so code reads that
 * pointer back and checks that the item is still in the tree before using it. Selection changes
 * drive both the enabled state of the actions and the tree's SelectedInList, while name edits and
 * ticks go straight to the item. The FFilling flag, shared by the methods that write rows, keeps
 * their own writes from being handled as user edits.
 */
#include "datatree/fDataMgr.h"

#include "datatree/uDataTreeHost.h"
#include "datatree/fDataItemInfo.h"
#include "datatree/fSaveData.h"
#include "datatree/uDataTree.h"
#include "foundation/uHTMLHelpHook.h"
#include "legend/uMapLegend.h"
#include "mapwindows/uMapWindow.h"
#include "mapwindows/uMapWindows.h"
#include "platform/uModalRunner.h"
#include "platform/uSysUtils.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStyle>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The item pointer sits one role above Qt::UserRole, because AddRow stores the picture index in
// Qt::UserRole itself.
constexpr int ItemRole = Qt::UserRole + 1;

QString DatabaseTypeKey(qint32 Image)
{
    switch (Image) {
    case 10: return QStringLiteral("caDIMirelDB");
    case 11: return QStringLiteral("caDIDGNDB");
    case 12: return QStringLiteral("caDISHPDB");
    case 13: return QStringLiteral("caDIOGISDB");
    case 14: return QStringLiteral("caDIMapInfo");
    case 15: return QStringLiteral("caDIVYKDB");
    case 16: return QStringLiteral("caDIWMSServer");
    case 18: return QStringLiteral("caDIDWGDB");
    case 23: return QStringLiteral("caDIAtlasDMT");
    case 25: return QStringLiteral("caDIMDB");
    default: return {};
    }
}

// Reduces a comparison result to -1, 0 or 1, so CompareRows can negate it for descending order
// without overflow.
int Sign(int Value)
{
    return Value < 0 ? -1 : Value > 0 ? 1 : 0;
}

} // namespace

// Builds the widgets without their final texts: SetCaptions must follow once Application is set,
// and FillList supplies the rows. Child widgets and actions are parented to the dialog, which
// deletes them with itself.
TDataMgrF::TDataMgrF(QWidget *Owner)
    : TFormEx(Owner)
{
    setObjectName(QStringLiteral("DataMgrF"));
    resize(640, 400);
    SetHelpContext(this, 2115);
    // Adding the action to the dialog as well as to the menus lets its shortcut, such as Ctrl+A,
    // work while the dialog has the focus.
    const auto action = [this](const char *Name) {
        auto *a = new QAction(this);
        a->setObjectName(QString::fromLatin1(Name));
        addAction(a);
        return a;
    };
    // One QAction object serves the menu bar, the toolbar and the popup menu, so a single
    // setEnabled or setText in UpdateActions or SetCaptions changes every place it appears.
    acSetForEdit = action("acSetForEdit");
    acClose = action("acClose");
    acProperties = action("acProperties");
    acShowInActiveMW = action("acShowInActiveMW");
    acShowInAllMW = action("acShowInAllMW");
    acShowInNewMW = action("acShowInNewMW");
    acUndisplayInActiveMW = action("acUndisplayInActiveMW");
    acUndisplayInAllMW = action("acUndisplayInAllMW");
    acRemoveFromActiveMW = action("acRemoveFromActiveMW");
    acRemoveFromAllMW = action("acRemoveFromAllMW");
    acSelAll = action("acSelAll");
    acSelAll->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    acUnSellAll = action("acUnSellAll");
    acInvertSel = action("acInvertSel");

    TBXToolbar1 = new QMenuBar(this);
    TBXToolbar1->setObjectName(QStringLiteral("TBXToolbar1"));
    tbmData = TBXToolbar1->addMenu(QStringLiteral("Data"));
    tbmData->setObjectName(QStringLiteral("tbmData"));
    tbmData->addActions({acSetForEdit});
    tbmData->addSeparator();
    tbmData->addAction(acClose);
    tbmData->addSeparator();
    tbmData->addAction(acProperties);
    tbmView = TBXToolbar1->addMenu(QStringLiteral("Show"));
    tbmView->setObjectName(QStringLiteral("tbmView"));
    tbmView->addActions({acShowInActiveMW, acShowInAllMW, acShowInNewMW});
    tbmView->addSeparator();
    tbmView->addActions({acUndisplayInActiveMW, acUndisplayInAllMW});
    tbmView->addSeparator();
    tbmView->addActions({acRemoveFromActiveMW, acRemoveFromAllMW});

    tbMenu = new QToolBar(this);
    tbMenu->setObjectName(QStringLiteral("tbMenu"));
    tbMenu->setFloatable(false);
    tbMenu->setMovable(false);
    tbMenu->addAction(acSetForEdit);
    tbMenu->addSeparator();
    tbMenu->addAction(acClose);
    tbMenu->addSeparator();
    tbMenu->addAction(acProperties);
    tbMenu->addSeparator();
    tbMenu->addActions({acSelAll, acUnSellAll, acInvertSel});

    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    PopupMenu->addAction(acClose);
    PopupMenu->addSeparator();
    PopupMenu->addAction(acProperties);
    PopupMenu->addSeparator();
    tbmView2 = PopupMenu->addMenu(QStringLiteral("Show"));
    tbmView2->setObjectName(QStringLiteral("tbmView2"));
    tbmView2->addActions({acShowInActiveMW, acShowInNewMW, acShowInAllMW});
    tbmView2->addSeparator();
    tbmView2->addActions({acUndisplayInActiveMW, acUndisplayInAllMW});
    tbmView2->addSeparator();
    tbmView2->addActions({acRemoveFromActiveMW, acRemoveFromAllMW});
    PopupMenu->addSeparator();
    PopupMenu->addActions({acSelAll, acUnSellAll, acInvertSel});

    lvData = new QTreeWidget(this);
    lvData->setObjectName(QStringLiteral("lvData"));
    // The four columns are name, type, place in the project and place on disk. AddRow, the header
    // labels and the sort chains in CompareRows all rely on this order.
    lvData->setColumnCount(4);
    lvData->setRootIsDecorated(false);
    lvData->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvData->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvData->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    lvData->header()->setSectionsClickable(true);
    // Custom policy makes the list emit a signal instead of handling the right click itself. The
    // position arrives in viewport coordinates and is mapped to the screen for the popup.
    lvData->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(lvData, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &P) { PopupMenu->popup(lvData->viewport()->mapToGlobal(P)); });
    connect(lvData->header(), &QHeaderView::sectionClicked, this, [this](int C) { lvDataColumnClick(C); });
    // Besides refreshing the actions, this publishes the first selected item in row order, not
    // click order, as the tree's SelectedInList. An empty selection stores null there.
    connect(lvData, &QTreeWidget::itemSelectionChanged, this, [this] {
        UpdateActions();
        if (Application && Application->GetDataTree()) {
            const QList<TDataItem_ *> items = SelectedItems();
            Application->GetDataTree()->SelectedInList = items.isEmpty() ? nullptr : items.first();
        }
    });
    // Qt reports a renamed row and a clicked check box through the same signal, so the row is
    // compared with its item to tell them apart. A differing name means a rename; otherwise a tick
    // that disagrees with the connect status means a toggle. With an unchanged name, a tick on an
    // item of status 0 therefore reaches lvDataCheckClick.
    connect(lvData, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *Row, int Column) {
        // The order of the tests matters: Alive has to pass before the lines below call methods on
        // the item.
        if (FFilling || Column != 0 || !RowItem(Row) || !Alive(RowItem(Row)))
            return;
        if (Row->text(0) != RowItem(Row)->GetCaption())
            lvDataEdited(Row, Row->text(0));
        else if ((Row->checkState(0) == Qt::Checked) != (RowItem(Row)->GetConnectStatus() == 1))
            lvDataCheckClick(Row);
    });

    btClose = new QPushButton(QStringLiteral("Close"), this);
    btClose->setObjectName(QStringLiteral("btClose"));
    btHelp = new QPushButton(QStringLiteral("Help"), this);
    btHelp->setObjectName(QStringLiteral("btHelp"));
    im2 = new QLabel(this);
    im2->setObjectName(QStringLiteral("im2"));
    im2->setPixmap(style()->standardIcon(QStyle::SP_TitleBarNormalButton).pixmap(12, 12));
    // Ends the dialog, unlike the acClose action, which closes the selected data and leaves the
    // dialog open.
    connect(btClose, &QPushButton::clicked, this, [this] { SetModalResult(this, mrOk); });
    connect(btHelp, &QPushButton::clicked, this, [this] { ApplicationHelpContext(HelpContextOf(this)); });
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(btClose);
    bottom->addWidget(btHelp);
    bottom->addWidget(im2, 0, Qt::AlignBottom | Qt::AlignRight);
    auto *layout = new QVBoxLayout(this);
    layout->setMenuBar(TBXToolbar1);
    layout->addWidget(tbMenu);
    layout->addWidget(lvData, 1);
    layout->addLayout(bottom);

    connect(acClose, &QAction::triggered, this, [this] { acCloseExecute(); });
    connect(acProperties, &QAction::triggered, this, [this] { acPropertiesExecute(); });
    connect(acSetForEdit, &QAction::triggered, this, [this] { acSetForEditExecute(); });
    connect(acShowInActiveMW, &QAction::triggered, this, [this] { acShowInActiveMWExecute(); });
    connect(acShowInAllMW, &QAction::triggered, this, [this] { acShowInAllMWExecute(); });
    connect(acShowInNewMW, &QAction::triggered, this, [this] { acShowInNewMWExecute(); });
    connect(acUndisplayInActiveMW, &QAction::triggered, this, [this] { acUndisplayInActiveMWExecute(); });
    connect(acUndisplayInAllMW, &QAction::triggered, this, [this] { acUndisplayInAllMWExecute(); });
    connect(acRemoveFromActiveMW, &QAction::triggered, this, [this] { acRemoveFromActiveMWExecute(); });
    connect(acRemoveFromAllMW, &QAction::triggered, this, [this] { acRemoveFromAllMWExecute(); });
    connect(acSelAll, &QAction::triggered, this, [this] { acSelAllExecute(); });
    connect(acUnSellAll, &QAction::triggered, this, [this] { acUnSellAllExecute(); });
    connect(acInvertSel, &QAction::triggered, this, [this] { acInvertSelExecute(); });
}

// Looks up a language text by its key. Without an application the key itself is returned, so
// captions are never left empty for that reason.
QString TDataMgrF::Text(const char *Key) const
{
    return Application ? Application->GetLangText(QString::fromLatin1(Key), QString::fromLatin1(Key))
                       : QString::fromLatin1(Key);
}

// Needs Application to be set beforehand, since Text only reaches the language texts through it.
void TDataMgrF::SetCaptions()
{
    setWindowTitle(Text("caDataMgrCaption"));
    btClose->setText(Text("btClose"));
    btHelp->setText(Text("btHelp"));
    tbmData->setTitle(Text("miData"));
    tbmView->setTitle(Text("miPMDataShow"));
    tbmView2->setTitle(Text("miPMDataShow"));
    const struct {
        QAction *Action;
        const char *Key;
    } captions[] = {{acClose, "miCloseData"},
                    {acProperties, "miDataItemPropertiesByDialog"},
                    {acSetForEdit, "miSetEditData"},
                    {acShowInActiveMW, "miAddDataToActiveMapWindow"},
                    {acShowInAllMW, "miAddDataToAllMapWindows"},
                    {acShowInNewMW, "miAddDataToNewMapWindow"},
                    {acUndisplayInActiveMW, "miUndisplayDataInActiveMapWindow"},
                    {acUndisplayInAllMW, "miUndisplayDataInAllMapWindows"},
                    {acRemoveFromActiveMW, "miRemoveDataFromActiveMapWindow"},
                    {acRemoveFromAllMW, "miRemoveDataFromAllMapWindows"}};
    for (const auto &c : captions) {
        c.Action->setText(Text(c.Key));
        // The hint keys come from the caption key by swapping its two-letter prefix: "miCloseData"
        // loses "mi" and gives "shCloseData" and "lhCloseData". A new entry in the table must keep
        // a two-letter prefix for this to work.
        QString key = QString::fromLatin1(c.Key);
        const QString sh = QStringLiteral("sh") + key.mid(2), lh = QStringLiteral("lh") + key.mid(2);
        const QString hint = Text(sh.toLatin1().constData()) + QLatin1Char('|') + Text(lh.toLatin1().constData());
        // The part before the first bar becomes the tool tip and everything after it the status
        // tip, including further bars. The joined text is also kept as the "Hint" property.
        c.Action->setToolTip(hint.section(QLatin1Char('|'), 0, 0));
        c.Action->setStatusTip(hint.section(QLatin1Char('|'), 1));
        c.Action->setProperty("Hint", hint);
    }
    acSelAll->setText(Text("btSelectAll"));
    acUnSellAll->setText(Text("btUnselectAll"));
    acInvertSel->setText(Text("btInvertSelect"));
    lvData->setHeaderLabels({Text("txName"), Text("txType"), Text("caDIIPlaceInProject"), Text("caDIIPlaceonDisk")});
}

// Reads back the pointer stored by AddRow. It may belong to an item that has since left the tree,
// so callers check it with Alive or against the tree's Items before using it.
TDataItem_ *TDataMgrF::RowItem(const QTreeWidgetItem *Row)
{
    return Row ? static_cast<TDataItem_ *>(Row->data(0, ItemRole).value<void *>()) : nullptr;
}

// Adds a row only for the four kinds with a case. Any other kind returns before a row is created,
// so it leaves no trace in the list.
void TDataMgrF::AddRow(TDataItem_ *Item)
{
    qint32 image = 0;
    QString type;
    switch (Item->Kind) {
    case di_raster:
        image = 2;
        type = Text("caDIRaster");
        break;
    case di_database: {
        image = TDataTree_::GetEntryImageIndex(Item->Entry);
        const QString key = DatabaseTypeKey(image);
        type = key.isEmpty() ? QStringLiteral("???") : Text(key.toLatin1().constData());
        break;
    }
    case di_mapSheet:
        image = 8;
        type = Text("caDIMapSheet");
        break;
    case di_grid:
        image = 9;
        type = Text("caDIGrid");
        break;
    default:
        return;
    }
    auto *row = new QTreeWidgetItem(lvData, {Item->GetCaption(), type, Item->GetFullPath(), Item->GetSourcePath()});
    // The pointer goes through void* so that QVariant can hold it without a registered type.
    // RowItem must cast back to the same type, and the row does not own the item.
    row->setData(0, ItemRole, QVariant::fromValue(static_cast<void *>(Item)));
    row->setData(0, Qt::UserRole, image);
    row->setFlags(row->flags() | Qt::ItemIsEditable | Qt::ItemIsUserCheckable);
    // Only connect status 1 counts as connected; every other status shows an empty box. The
    // itemChanged handler and lvDataCheckClick use the same test, and the three must stay in step.
    row->setCheckState(0, Item->GetConnectStatus() == 1 ? Qt::Checked : Qt::Unchecked);
    if (Item->Tree && Item->Tree->TreeView && Item->Tree->TreeView->Images())
        row->setIcon(0, Item->Tree->TreeView->Images()->Icon(image));
    // The data being edited bold and blue, data ready for editing bold.
    QFont font = lvData->font();
    const bool edited = Item->Tree && Item->Tree->EditedItem == Item;
    font.setBold(edited || Item->ReadyForEdit());
    for (int c = 0; c < 4; ++c) {
        row->setFont(c, font);
        if (edited)
            row->setForeground(c, QColor(Qt::blue));
    }
}

// Visits the item before its children, depth first. Items that get no row are still descended
// into, so a database below an unlisted kind is found. A null item ends the call, which covers a
// tree without a project item.
void TDataMgrF::Walk(TDataItem_ *Item)
{
    if (!Item)
        return;
    AddRow(Item);
    for (int i = 0; i < Item->GetChildCount(); ++i)
        Walk(Item->GetChildItem(i));
}

// Rebuilds every row from the tree, so the previous selection is lost, while the sort order
// survives in SortKey. The flag is raised because setting texts, flags and check states in AddRow
// emits itemChanged.
void TDataMgrF::FillList()
{
    FFilling = true;
    lvData->clear();
    if (Application && Application->GetDataTree())
        Walk(Application->GetDataTree()->ProjectItem());
    SortList();
    FFilling = false;
}

// The size of Key is the column number plus one and its sign is the direction. Each chain starts
// with the chosen column and uses the others to break ties: key -2 compares type, then name, then
// the two paths, and negates the result. A key outside 1 to 4 makes all rows equal.
int TDataMgrF::CompareRows(const QTreeWidgetItem *A, const QTreeWidgetItem *B, qint32 Key)
{
    static const int chains[4][4] = {{0, 1, 2, 3}, {1, 0, 2, 3}, {2, 0, 1, 3}, {3, 0, 1, 2}};
    const int k = qAbs(Key);
    if (k < 1 || k > 4)
        return 0;
    int result = 0;
    for (int column : chains[k - 1]) {
        result = Sign(AnsiCompareText(A->text(column), B->text(column)));
        if (result != 0)
            break;
    }
    return Key < 0 ? -result : result;
}

// Takes the rows out, sorts them and puts them back, restoring the selection that removal clears.
// With all rows equal, the stable sort leaves them as they were.
void TDataMgrF::SortList()
{
    // The earlier value is restored at the end rather than false, because FillList calls this
    // while its own fill is still running.
    const bool filling = FFilling;
    FFilling = true;
    QList<QTreeWidgetItem *> rows;
    QList<QTreeWidgetItem *> selected = lvData->selectedItems();
    // Taking a row hands its ownership to this method without deleting it, so the pointers in both
    // lists stay valid until addTopLevelItems gives the rows back.
    while (lvData->topLevelItemCount() > 0)
        rows.append(lvData->takeTopLevelItem(0));
    const qint32 key = SortKey;
    std::stable_sort(rows.begin(), rows.end(),
                     [key](const QTreeWidgetItem *A, const QTreeWidgetItem *B) { return CompareRows(A, B, key) < 0; });
    lvData->addTopLevelItems(rows);
    for (QTreeWidgetItem *row : selected)
        row->setSelected(true);
    FFilling = filling;
}

void TDataMgrF::lvDataColumnClick(int Column)
{
    // Columns are numbered from one here because zero has no sign to carry the direction. With
    // SortKey 1, clicking column 0 gives -1 and clicking again gives 1, while clicking column 2
    // gives 3, ascending.
    SortKey = Column + 1 == qAbs(SortKey) ? -SortKey : Column + 1;
    SortList();
}

// Collects the selected items in the order of the rows and drops those no longer in the tree. The
// result can thus be empty although HasSelection is true.
QList<TDataItem_ *> TDataMgrF::SelectedItems() const
{
    QList<TDataItem_ *> items;
    for (int i = 0; i < lvData->topLevelItemCount(); ++i)
        if (lvData->topLevelItem(i)->isSelected())
            if (TDataItem_ *item = RowItem(lvData->topLevelItem(i)); item && Alive(item))
                items.append(item);
    return items;
}

bool TDataMgrF::Alive(const TDataItem_ *Item) const
{
    // An item that left the tree while the dialog was open keeps its row but is no longer acted on.
    return Application && Application->GetDataTree() && Application->GetDataTree()->Items.contains(Item);
}

bool TDataMgrF::HasSelection() const
{
    return !lvData->selectedItems().isEmpty();
}

// Null stands for both no application and no active window, so callers need to test only the
// window.
TMapWindow_ *TDataMgrF::ActiveWindow() const
{
    return Application ? Application->ActiveMapWindow() : nullptr;
}

// Returns zero when the application or its window list is missing. The commands for all windows
// rely on this: after a non-zero count they use GetMapWindows without testing it again.
int TDataMgrF::WindowCount() const
{
    return Application && Application->GetMapWindows() ? Application->GetMapWindows()->Count() : 0;
}

// Commands need a selection; those for the active window also need such a window, and those for
// all windows at least one. Showing in a new window asks for neither.
void TDataMgrF::UpdateActions()
{
    const bool selected = HasSelection();
    const bool active = selected && ActiveWindow();
    const bool any = selected && WindowCount() > 0;
    for (QAction *a : {acClose, acProperties, acShowInNewMW})
        a->setEnabled(selected);
    const QList<TDataItem_ *> items = SelectedItems();
    // Editing depends on the first selected item alone, the same one that is published in
    // SelectedInList.
    acSetForEdit->setEnabled(selected && !items.isEmpty() && items.first()->ReadyForEdit());
    for (QAction *a : {acShowInActiveMW, acUndisplayInActiveMW, acRemoveFromActiveMW})
        a->setEnabled(active);
    for (QAction *a : {acShowInAllMW, acUndisplayInAllMW, acRemoveFromAllMW})
        a->setEnabled(any);
    for (QAction *a : {acSelAll, acUnSellAll, acInvertSel})
        a->setEnabled(true);
}

// Writes the new name to the data entry, if it offers ITDataEntry, and to the tree item, and marks
// the project as modified. The row already shows the text, so it is not touched.
void TDataMgrF::lvDataEdited(QTreeWidgetItem *Row, const QString &Text)
{
    TDataItem_ *item = RowItem(Row);
    if (!item || !Alive(item))
        return;
    if (Application)
        Application->MarkProjectModified();
    if (const ComPtr<ITDataEntry> entry = item->Entry.query<ITDataEntry>())
        entry->setCaption(Text);
    item->SetCaption(Text);
}

void TDataMgrF::lvDataCheckClick(QTreeWidgetItem *Row)
{
    TDataItem_ *item = RowItem(Row);
    if (!item || !Alive(item))
        return;
    // The toggle may not lead to the state the user ticked, so the box is then set from the item's
    // actual status. The flag stops that correction from being handled as another click.
    item->Tree->ToggleNodeConnection(item->Node, true);
    const bool filling = FFilling;
    FFilling = true;
    Row->setCheckState(0, item->GetConnectStatus() == 1 ? Qt::Checked : Qt::Unchecked);
    FFilling = filling;
}

// Works on the first selected item only. The row is refreshed whatever the dialog returns, since
// rewriting unchanged texts does no harm; the list is not sorted again, so a renamed row keeps its
// place.
void TDataMgrF::acPropertiesExecute()
{
    const QList<TDataItem_ *> items = SelectedItems();
    if (items.isEmpty())
        return;
    TDataItem_ *item = items.first();
    ShowDataItemInfo(this, Application, item, 0);
    // The dialog may have renamed the item: its row shows its name and paths as they are now.
    if (!Alive(item))
        return;
    const bool filling = FFilling;
    FFilling = true;
    for (int i = 0; i < lvData->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = lvData->topLevelItem(i);
        if (RowItem(row) != item)
            continue;
        row->setText(0, item->GetCaption());
        row->setText(2, item->GetFullPath());
        row->setText(3, item->GetSourcePath());
    }
    FFilling = filling;
}

// Offers to save modified data first, then removes the selected items from the tree and their rows
// from the list. Until the removal loop starts, each early return leaves all data open.
void TDataMgrF::acCloseExecute()
{
    if (!HasSelection() || !Application || !Application->GetDataTree())
        return;
    TDataTree_ *tree = Application->GetDataTree();
    QList<TDataItem_ *> modified;
    for (TDataItem_ *item : SelectedItems())
        if (const ComPtr<ITDataEntry> entry = item->Entry.query<ITDataEntry>())
            if (entry->flags() & DATAFLAG_MODIFIED)
                modified.append(item);
    if (!modified.isEmpty()) {
        const ComPtr<IMRLanguageManager> lm = Application->LanguageManager();
        // A false result from the dialog abandons the whole close, including the selected items
        // that had no changes.
        if (!ShowSaveDataDialog(this, modified, lm.get()))
            return;
        // Closing what could not be saved would lose the changes: nothing is closed then.
        if (!modified.isEmpty() && !tree->SaveEditData(modified)) {
            Application->ShowMsg(MB_ICONERROR, 0, Text("msDataMgrSaveFailed"), QString(), QString());
            return;
        }
    }
    TMapWindows_ *windows = Application->GetMapWindows();
    // The legend and tree updates opened here are closed after the loop in reverse order, and no
    // path between them returns early. A new exit from the loop would have to keep these pairs
    // balanced.
    if (windows)
        windows->BeginLegendUpdate();
    tree->BeginUpdate();
    lvData->setUpdatesEnabled(false);
    FFilling = true;
    // Runs from the end because deleting a row moves the later ones up; going backwards, the
    // indexes still to be visited stay valid.
    for (int i = lvData->topLevelItemCount() - 1; i >= 0; --i) {
        QTreeWidgetItem *row = lvData->topLevelItem(i);
        if (!row->isSelected())
            continue;
        TDataItem_ *item = RowItem(row);
        // A refused removal keeps the item in the tree, and so its row in the list.
        if (item && tree->Items.contains(item) && !item->Remove())
            continue;
        // Deleting a row also takes it out of the list. A row whose item had already left the tree
        // skips Remove and is simply deleted here.
        delete row;
    }
    FFilling = false;
    lvData->setUpdatesEnabled(true);
    tree->EndUpdate();
    if (windows) {
        windows->EndLegendUpdate();
        // The windows are refreshed only after both update blocks have ended.
        windows->RefreshAfterCloseData();
    }
    UpdateActions();
}

// The host runs the command, and the list is then rebuilt so that the bold and blue marks follow
// the newly edited item. The rebuild also clears the selection.
void TDataMgrF::acSetForEditExecute()
{
    if (!HasSelection() || !Application)
        return;
    Application->RunCommand(QStringLiteral("setEditDataEx"));
    FillList();
}

void TDataMgrF::acShowInActiveMWExecute()
{
    TMapWindow_ *window = ActiveWindow();
    if (!HasSelection() || !window || !window->Legend)
        return;
    // The legend is given the item's Automation object, not the tree item itself. The window is
    // refreshed once after the loop rather than for each item.
    for (TDataItem_ *item : SelectedItems())
        window->Legend->AddData(item->Automation);
    window->Refresh();
}

// Unlike the single-window version, this passes the tree item itself, because AddDataItem of the
// window list takes that.
void TDataMgrF::acShowInAllMWExecute()
{
    if (!HasSelection() || WindowCount() == 0)
        return;
    for (TDataItem_ *item : SelectedItems())
        Application->GetMapWindows()->AddDataItem(item);
    Application->GetMapWindows()->RefreshAll();
}

void TDataMgrF::acShowInNewMWExecute()
{
    if (!HasSelection() || !Application || !Application->GetMapWindows())
        return;
    // The window is created before any data is added, and creation may yield null or a window
    // without a legend; in either case nothing is added.
    TMapWindow_ *window = Application->GetMapWindows()->Add(Application->GetMapWindows()->NextWindowNumber());
    if (!window || !window->Legend)
        return;
    for (TDataItem_ *item : SelectedItems())
        window->Legend->AddData(item->Automation);
    window->Refresh();
}

// Switches the data's visibility off in the legend, whereas the remove commands call RemoveData.
// Neither takes the item out of the data tree, so its row stays in the list.
void TDataMgrF::acUndisplayInActiveMWExecute()
{
    TMapWindow_ *window = ActiveWindow();
    if (!HasSelection() || !window || !window->Legend)
        return;
    for (TDataItem_ *item : SelectedItems())
        window->Legend->SetVisibleForData(item->Automation, false);
    window->Refresh();
}

void TDataMgrF::acUndisplayInAllMWExecute()
{
    if (!HasSelection() || WindowCount() == 0)
        return;
    for (TDataItem_ *item : SelectedItems())
        Application->GetMapWindows()->SetVisibleForData(item->Automation, false);
    Application->GetMapWindows()->RefreshAll();
}

void TDataMgrF::acRemoveFromActiveMWExecute()
{
    TMapWindow_ *window = ActiveWindow();
    if (!HasSelection() || !window || !window->Legend)
        return;
    for (TDataItem_ *item : SelectedItems())
        window->Legend->RemoveData(item->Automation);
    window->Refresh();
}

// Calls RemoveData on the window list for each item and refreshes all windows once at the end.
void TDataMgrF::acRemoveFromAllMWExecute()
{
    if (!HasSelection() || WindowCount() == 0)
        return;
    for (TDataItem_ *item : SelectedItems())
        Application->GetMapWindows()->RemoveData(item->Automation);
    Application->GetMapWindows()->RefreshAll();
}

void TDataMgrF::acSelAllExecute()
{
    lvData->selectAll();
}

void TDataMgrF::acUnSellAllExecute()
{
    // Painting is held back while the selection changes, so the list is redrawn once.
    lvData->setUpdatesEnabled(false);
    lvData->clearSelection();
    lvData->setUpdatesEnabled(true);
}

// Flips every row in place. Rows whose item has left the tree are flipped too, but SelectedItems
// filters them out when a command runs.
void TDataMgrF::acInvertSelExecute()
{
    lvData->setUpdatesEnabled(false);
    for (int i = 0; i < lvData->topLevelItemCount(); ++i)
        lvData->topLevelItem(i)->setSelected(!lvData->topLevelItem(i)->isSelected());
    lvData->setUpdatesEnabled(true);
}

void ShowDataManager(QWidget *Owner, IDataTreeHost *Application)
{
    TDataMgrF form(Owner);
    // The host must be set before the next calls, as the captions and the rows are both read
    // through it.
    form.Application = Application;
    form.SetCaptions();
    form.FillList();
    // No selection signal has arrived yet at this point, so the actions are given their initial
    // state explicitly; with nothing selected, only the three selection commands are enabled.
    form.UpdateActions();
    ShowModal(&form);
    // The list is gone: "Set for edit" outside the dialog takes the data tree's selection.
    if (Application && Application->GetDataTree())
        Application->GetDataTree()->SelectedInList = nullptr;
}
