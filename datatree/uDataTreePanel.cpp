// How the data panel's tree view looks and reacts: fonts by the state of the data, selection, dragging inside the
// tree, the state-icon click, the files dropped on the main window and the ".rak" to ".ras" conversion.
#include "datatree/uDataTree.h"

#include "datatree/uDataTreeHost.h"
#include "foundation/uImageList.h"
#include "mapwindows/uMapWindows.h"
#include "outside/uMRCoClasses.h"
#include "outside/uMREditExecStore.h"
#include "outside/uMRRasterIntf.h"
#include "platform/uModalRunner.h"
#include "platform/uPlatformLog.h"
#include "platform/uSysUtils.h"

#include <utility>
#include <QColor>
#include <QDir>
#include <QCursor>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFont>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QHelpEvent>
#include <QToolTip>

namespace {

const QString PANEL_LOG_SOURCE = QStringLiteral("ITDataTree");

// Null for a null node, for a node that is no TTreeNode, or for one whose Data is empty. The cast
// from Data is unchecked, so a TTreeNode of this tree must carry a TDataItem_ there or nothing.
TDataItem_ *ItemOf(const QTreeWidgetItem *Node)
{
    const auto *node = dynamic_cast<const TTreeNode *>(Node);
    return node ? static_cast<TDataItem_ *>(node->Data()) : nullptr;
}

// The first entry of the folder matching the wildcard; its existence and whether it is no folder.
bool HasFileMatching(const QDir &Folder, const QString &Pattern)
{
    // Qt matches the wildcard without regard to case here, so "*.tab" also finds ROADS.TAB.
    // Folders are listed together with files in name order, so a folder a.tab ahead of a file
    // b.tab gives false.
    const QFileInfoList found =
        Folder.entryInfoList({Pattern}, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                             QDir::Name | QDir::IgnoreCase);
    return !found.isEmpty() && !found.first().isDir();
}

// While SavingItems is set, the edited item is read from SavedEditedItem, otherwise from
// EditedItem. A database matches only as itself, while other kinds also match through their
// parent, so a table counts as edited when its database is the edited item. Item must not be null
// once something is being edited.
bool IsEditedEntry(const TDataTree_ &Tree, const TDataItem_ *Item)
{
    const TDataItem_ *edited = Tree.SavingItems ? Tree.SavedEditedItem : Tree.EditedItem;
    if (!edited)
        return false;
    if (Item == edited)
        return true;
    return Item->Kind != di_database && Item->GetParentItem() == edited;
}

// An entry that does not offer ITSimpleFeatureEntry counts as not read-only, so true means that
// the interface is there and reported DATAACCESS_READONLY.
bool IsReadOnly(const TDataItem_ *Item)
{
    const ComPtr<ITSimpleFeatureEntry> entry = Item->Entry.query<ITSimpleFeatureEntry>();
    return entry && entry->accessState() == DATAACCESS_READONLY;
}

bool IsChanged(const TDataItem_ *Item) { return Item->IsChanged(); }

// Draws each node with the font its data calls for.
class TDataTreeDelegate : public QStyledItemDelegate {
public:
    TDataTreeDelegate(TDataTree_ *Tree, QObject *Parent) : QStyledItemDelegate(Parent), FTree(Tree) {}

protected:
    void initStyleOption(QStyleOptionViewItem *Option, const QModelIndex &Index) const override
    {
        // The base class fills in the option first, since it would otherwise overwrite the font
        // and colours set below. During an update, or for a node of another class, its result
        // stands as it is.
        QStyledItemDelegate::initStyleOption(Option, Index);
        if (!FTree || !FTree->TreeView || FTree->UpdateCount > 0)
            return;
        auto *node = dynamic_cast<TTreeNode *>(FTree->TreeView->itemFromIndex(Index));
        if (!node)
            return;
        // A default QColor is invalid, which is how DrawItem says that the colour stays as the
        // palette has it. A valid colour goes into both text roles, because DrawItem has already
        // chosen the shade that fits the selected or unselected state.
        QColor colour;
        FTree->DrawItem(node, Option->state & QStyle::State_Selected, Option->font, colour);
        if (colour.isValid())
            Option->palette.setColor(QPalette::Text, colour), Option->palette.setColor(QPalette::HighlightedText, colour);
    }

    bool helpEvent(QHelpEvent *Event, QAbstractItemView *View, const QStyleOptionViewItem &Option,
                   const QModelIndex &Index) override
    {
        if (Event && Event->type() == QEvent::ToolTip && FTree && FTree->TreeView)
            if (auto *node = dynamic_cast<TTreeNode *>(FTree->TreeView->itemFromIndex(Index))) {
                const QString tip = FTree->ItemToolTip(node);
                if (!tip.isEmpty()) {
                    QToolTip::showText(Event->globalPos(), tip, View);
                    return true;
                }
            }
        return QStyledItemDelegate::helpEvent(Event, View, Option, Index);
    }

    // In-place editing of a caption (TDataItem_::EditText): the confirmed text becomes the item's caption.
    QWidget *createEditor(QWidget *Parent, const QStyleOptionViewItem &Option, const QModelIndex &Index) const override
    {
        QWidget *editor = QStyledItemDelegate::createEditor(Parent, Option, Index);
        // Remembers which node has its editor open; destroyEditor clears the mark again.
        if (FTree && FTree->TreeView)
            FTree->CaptionEditNode = dynamic_cast<TTreeNode *>(FTree->TreeView->itemFromIndex(Index));
        return editor;
    }
    void setModelData(QWidget *Editor, QAbstractItemModel *Model, const QModelIndex &Index) const override
    {
        // The new text goes through SetCaption and is not written to the model here, and unchanged
        // text does not touch the item. The standard behaviour is kept only where the editor is no
        // line edit or the node has no item.
        auto *line = qobject_cast<QLineEdit *>(Editor);
        TTreeNode *node = FTree && FTree->TreeView ? dynamic_cast<TTreeNode *>(FTree->TreeView->itemFromIndex(Index))
                                                   : nullptr;
        TDataItem_ *item = node ? FTree->FindByNode(node) : nullptr;
        if (!line || !item) {
            QStyledItemDelegate::setModelData(Editor, Model, Index);
            return;
        }
        if (line->text() != item->GetCaption())
            item->SetCaption(line->text());
    }
    void destroyEditor(QWidget *Editor, const QModelIndex &Index) const override
    {
        if (FTree && FTree->TreeView)
            if (QTreeWidgetItem *node = FTree->TreeView->itemFromIndex(Index)) {
                // The editable flag lasts for one edit: it is removed whether the edit was
                // confirmed or cancelled, so it has to be set again before the next one.
                // CaptionEditNode is cleared only if it still names this node.
                node->setFlags(node->flags() & ~Qt::ItemIsEditable);
                if (node == FTree->CaptionEditNode)
                    FTree->CaptionEditNode = nullptr;
            }
        QStyledItemDelegate::destroyEditor(Editor, Index);
    }

private:
    TDataTree_ *FTree;
};

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Kinds of paths

bool TDataTree_::HasMapInfoFiles(const QString &Folder)
{
    // Either pair is enough, .tab with .map or .mif with .mid, but both halves must be present.
    // The base names are not compared, so roads.tab beside rivers.map counts.
    const QDir dir(Folder);
    if (HasFileMatching(dir, QStringLiteral("*.tab")) && HasFileMatching(dir, QStringLiteral("*.map")))
        return true;
    return HasFileMatching(dir, QStringLiteral("*.mif")) && HasFileMatching(dir, QStringLiteral("*.mid"));
}

bool TDataTree_::HasShapeFiles(const QString &Folder) { return HasFileMatching(QDir(Folder), QStringLiteral("*.shp")); }

// Returns the code that OpenDataFiles switches on, or 255 when nothing fits. Folders and files are
// judged separately, and a path that is neither, such as a missing one, gives 255.
qint32 TDataTree_::GetPathDataKind(const QString &Path)
{
    const QFileInfo info(Path);
    const QString extension = info.suffix().toLower();
    // The order of the tests decides mixed folders: the "blk" suffix wins over the content, and
    // MapInfo files win over shapefiles. A folder with roads.tab, roads.map and lakes.shp gives
    // 14, not 12.
    if (info.isDir()) {
        if (extension == QLatin1String("blk"))
            return 10;
        if (HasMapInfoFiles(Path))
            return 14;
        if (HasShapeFiles(Path))
            return 12;
        return 255;
    }
    if (!info.isFile())
        return 255;
    // Compared with the lowercased suffix, so new entries must be in lower case. The suffix is the
    // part after the last dot: "map.old.TIF" is looked up as "tif".
    static const QStringList rasters = {"ras", "rak", "bmp", "tif", "tiff", "jpg", "jpeg", "gif", "pcx",
                                        "hrf", "sid", "cot", "rgb", "rle", "cit", "ecw"};
    if (extension == QLatin1String("dgn"))
        return 11;
    if (extension == QLatin1String("mdb"))
        return 25;
    if (extension == QLatin1String("dwg") || extension == QLatin1String("dxf"))
        return 18;
    if (extension == QLatin1String("vyk"))
        return 15;
    if (rasters.contains(extension))
        return 2;
    return 255;
}

// ---------------------------------------------------------------------------------------------------------------
// Dropped files

qint32 TDataTree_::GetDropDataKind(QString &Path)
{
    // Path is both input and output: when a shapefile part is recognised it is replaced by the
    // path of the .shp file, otherwise it stays unchanged. GetPathDataKind gives 255 for a single
    // .shp file, so such files get past this test and are handled below.
    const qint32 kind = GetPathDataKind(Path);
    if (kind != 255)
        return kind;
    // A shapefile dropped alone (or one of its companion files) opens as that shapefile.
    const QFileInfo info(Path);
    const QString extension = info.suffix().toLower();
    if (!info.isFile()
        || (extension != QLatin1String("shp") && extension != QLatin1String("shx") && extension != QLatin1String("dbf")))
        return 255;
    // The suffix is tried in three spellings because file names may be case-sensitive. Dropping
    // roads.v2.dbf looks for roads.v2.shp first, as completeBaseName removes only the last suffix.
    // Without a main file the companion is of no known kind.
    for (const char *shp : {"shp", "SHP", "Shp"}) {
        const QFileInfo main(info.dir().filePath(info.completeBaseName() + QLatin1Char('.') + QLatin1String(shp)));
        if (main.isFile()) {
            Path = main.filePath();
            return 12;
        }
    }
    return 255;
}

int TDataTree_::DropFiles(const QStringList &Paths) { return OpenDataFiles(Paths); }

// A negative Kind has the kind detected for each path; any other value is applied to all of them.
// The result counts the entries that were added to the tree, so it can be smaller than the number
// of paths.
int TDataTree_::OpenDataFiles(const QStringList &Paths, qint32 Kind, qint32 CSID)
{
    QList<ComPtr<IMRDataItem>> rasters;
    QList<ComPtr<IMRDataItem>> others;
    int taken = 0;
    // The loop works on a copy of each path, because GetDropDataKind may replace it with the path
    // of the main .shp file.
    for (QString path : Paths) {
        if (path.isEmpty())
            continue;
        ComPtr<IUnknown> entry;
        const bool exists = QFileInfo::exists(path);
        const qint32 kind = Kind < 0 ? GetDropDataKind(path) : Kind;
        // A missing path is sent to the message branch even when the caller gave a fixed Kind, so
        // no opener is called for it.
        switch (exists ? kind : 255) {
        case 2: OpenRaster(path, true, CSID, entry); break;
        case 10: OpenMirelBlock(path, true, CSID, entry); break;
        case 11: OpenDGNFile(path, true, QString(), entry); break;
        case 12: OpenShapeFile(0, path, true, entry); break;
        case 14: OpenMapInfoFolder(path, true, entry); break;
        case 15: OpenVYKFile(path, true, entry); break;
        case 18: OpenDWGFile(path, true, QString(), entry); break;
        case 25: OpenMDBFileByFormat(path, true, entry); break;
        default:
            // A path of no kind the program opens is named, and why.
            if (Application)
                Application->ShowMsg(
                    16, 0,
                    FormatMessage(LangText(QStringLiteral("msNoDataOpen"), QStringLiteral("%s")), {path})
                        + QStringLiteral("\r\n")
                        + (exists ? FormatMessage(LangText(QStringLiteral("msNoDataKind"),
                                                           QStringLiteral("%s is of no data kind that can be opened.")),
                                                  {QFileInfo(path).fileName()})
                                  : FormatMessage(LangText(QStringLiteral("msFileNotFound"),
                                                           QStringLiteral("%s does not exist.")),
                                                  {path})),
                    QStringLiteral("|txError|"), QString());
            continue;
        }
        // An opener that leaves the entry empty adds nothing, and the loop goes on with the next
        // path without a message from here.
        if (!entry)
            continue;
        if (TDataItem_ *item = AddDataEntry(entry, true, true)) {
            ++taken;
            (kind == 2 ? rasters : others).append(item->Automation);
        }
    }
    if (Application && Application->GetMapWindows()) {
        // Rasters go to the map windows as rasters, everything else as vector data; the last call refreshes.
        if (!rasters.isEmpty())
            Application->GetMapWindows()->ActionAfterOpenDataItems(1, rasters, others.isEmpty());
        if (!others.isEmpty())
            Application->GetMapWindows()->ActionAfterOpenDataItems(2, others, true);
    }
    return taken;
}

// ---------------------------------------------------------------------------------------------------------------
// The ".rak" to ".ras" conversion

void TDataTree_::ConvertRakToRas(const QString &RakPath, bool &Converted, QString &RasPath, qint32 CSID)
{
    // RasPath tells the outcomes apart: it stays empty on failure and holds the target after a
    // conversion or when the user keeps the existing file. Converted is written only in the latter
    // two cases, so the caller must give it a starting value.
    RasPath.clear();
    const QFileInfo info(RakPath);
    const QString target = info.dir().filePath(info.completeBaseName() + QStringLiteral(".ras"));
    if (QFileInfo::exists(target)) {
        const int answer = MessageBox(
            Application ? Application->GetMainForm() : nullptr,
            FormatMessage(LangText(QStringLiteral("msRewriteRasterQuery"), QStringLiteral("Overwrite %s?")), {target}),
            LangText(QStringLiteral("txWarning"), QStringLiteral("Warning")), MB_YESNO | MB_ICONWARNING);
        // Keeping the existing file still hands its path back, with Converted false, so the caller
        // can use the .ras file that is already there.
        if (answer == IDNO) {
            RasPath = target;
            Converted = false;
            return;
        }
    }
    if (Application)
        Application->WriteLog(64, 0, QStringLiteral("IMRRasterSubsidiaryOp"), PANEL_LOG_SOURCE, 1, 0);
    ComPtr<IMRRasterSubsidiaryOp> operation;
    try {
        operation = CoMRRasterSubsidiaryOp::Create();
        // Thrown into the handler just below, so that a missing server is logged in the same way
        // as a failed creation or a failed setKernel.
        if (!operation)
            throw Exception(QStringLiteral("the raster server is not available"));
        operation->setKernel(Application && Application->Kernel() ? ComPtr<IUnknown>(Application->Kernel())
                                                                   : ComPtr<IUnknown>());
    } catch (const std::exception &e) {
        // The program's own Exception carries its text as a QString; the text of other standard
        // exceptions is read as UTF-8.
        const auto *ex = dynamic_cast<const Exception *>(&e);
        if (Application)
            Application->WriteLog(16, 0,
                                  QStringLiteral("IMRRasterSubsidiaryOp - error: ")
                                      + (ex ? ex->Message() : QString::fromUtf8(e.what())),
                                  PANEL_LOG_SOURCE, 1, 0);
        return;
    }
    try {
        // Only a result of 1 counts as success. Any other value, or an exception, leaves RasPath
        // empty; the exception is logged and goes no further.
        if (operation->convert(RakPath, CSID) == 1) {
            RasPath = target;
            Converted = true;
        }
    } catch (...) {
        DebugLogException(QStringLiteral("TDataTree_.ConvertRakToRas"));
    }
}

// ---------------------------------------------------------------------------------------------------------------
// The tree view's handlers

namespace {
// Routes the viewport's drags and mouse presses to the tree's handlers.
class TPanelEventFilter : public QObject {
public:
    // Keeps a plain pointer to the tree and does not own it. The tree owns the filter through
    // PanelFilter.
    explicit TPanelEventFilter(TDataTree_ *Tree) : FTree(Tree) {}
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    TDataTree_ *FTree;
};
} // namespace

void TDataTree_::BindPanelEvents()
{
    if (!TreeView)
        return;
    // A view does not take ownership of its delegate, so the delegate gets the view as its parent
    // and is deleted with it.
    TreeView->setItemDelegate(new TDataTreeDelegate(this, TreeView));
    TreeView->setIndentation(22);
    // Neither click nor key opens a caption editor by itself; editing has to be started from code.
    TreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeView->setDragEnabled(true);
    TreeView->setAcceptDrops(true);
    TreeView->setDragDropMode(QAbstractItemView::DragDrop);
    // Qt must not move nodes on its own: drops inside the tree are carried out by DragDrop, which
    // keeps to the rules of DragOver.
    TreeView->setDefaultDropAction(Qt::IgnoreAction);
    // Opening or closing a branch counts as a change to the project, except while UpdateCount is
    // raised and the tree is being changed by the program.
    const auto modified = [this](QTreeWidgetItem *) {
        if (UpdateCount <= 0 && Application)
            Application->MarkProjectModified();
    };
    QObject::connect(TreeView, &QTreeWidget::itemExpanded, TreeView, modified);
    QObject::connect(TreeView, &QTreeWidget::itemCollapsed, TreeView, modified);
    QObject::connect(TreeView, &QTreeWidget::currentItemChanged, TreeView, [this] { SelectionChanged(); });
    // Makes up for the selection that SelectionChanged put off while the list was locked. The flag
    // is cleared before the call, so several changes during one lock are published once.
    QObject::connect(TreeView, &TTreeView::UpdatesResumed, TreeView, [this] {
        if (std::exchange(SelectionPending, false))
            SelectionChanged();
    });
    PanelFilter = std::make_unique<TPanelEventFilter>(this);
    // The same filter sits on the viewport and on the view, because mouse and drag events arrive
    // at the first and keys at the second. eventFilter tells them apart by the watched object.
    TreeView->viewport()->installEventFilter(PanelFilter.get());
    TreeView->installEventFilter(PanelFilter.get());
}

bool TPanelEventFilter::eventFilter(QObject *Watched, QEvent *Event)
{
    // Only the events handled below look at the view: the others come also while the view is being destroyed (its
    // hide and close), when it is no tree view any more.
    switch (Event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: break;
    default: return QObject::eventFilter(Watched, Event);
    }
    TTreeView *view = FTree->TreeView;
    if (!view || FTree->UpdateCount > 0)
        return QObject::eventFilter(Watched, Event);
    const auto nodeAt = [view](const QPoint &Point) { return dynamic_cast<TTreeNode *>(view->itemAt(Point)); };
    // Keys reach the tree view, the mouse and drops its viewport.
    if ((Watched == view) != (Event->type() == QEvent::KeyPress))
        return QObject::eventFilter(Watched, Event);
    switch (Event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *e = static_cast<QDragMoveEvent *>(Event);
        if (e->source() != view)
            return false; // files from outside go to the main form
        // The dragged item is fixed when the drag first enters. Leaving the view and coming back
        // does not pick it anew, since DragItem is then still set.
        if (Event->type() == QEvent::DragEnter && !FTree->DragItem)
            FTree->StartDrag();
        if (FTree->DragOver(nodeAt(e->position().toPoint())))
            e->acceptProposedAction();
        else
            e->ignore();
        // Returning true keeps the event from the tree widget, whose own drag handling would
        // otherwise decide about the drop as well.
        return true;
    }
    case QEvent::Drop: {
        auto *e = static_cast<QDropEvent *>(Event);
        if (e->source() != view)
            return false;
        FTree->DragDrop(nodeAt(e->position().toPoint()));
        // After a move action Qt's view removes the dragged rows itself. Reporting IgnoreAction
        // prevents that, as DragDrop has already put the node in its new place.
        e->setDropAction(Qt::IgnoreAction);
        e->accept();
        return true;
    }
    case QEvent::KeyPress:
        // The context-menu key, with any modifiers: the popup at the mouse cursor.
        if (static_cast<QKeyEvent *>(Event)->key() == Qt::Key_Menu) {
            FTree->ShowPopup(QCursor::pos());
            return true;
        }
        return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto *e = static_cast<QMouseEvent *>(Event);
        // The handler runs first and the event is then passed on, so the view still does its own
        // work for the press, such as preparing a drag.
        FTree->MouseDown(e->button(), e->position().toPoint(), Event->type() == QEvent::MouseButtonDblClick);
        return false;
    }
    default: return QObject::eventFilter(Watched, Event);
    }
}

// Font comes in as the view's font and is only adjusted; Colour stays invalid unless a state calls
// for one. An edited item takes precedence over one that is ready for editing, and for tables and
// annotation layers that in turn precedes the grey of a disconnected entry.
void TDataTree_::DrawItem(TTreeNode *Node, bool Selected, QFont &Font, QColor &Colour) const
{
    if (UpdateCount > 0 || !Node)
        return;
    const TDataItem_ *item = SavingItems && SavedEditedItem ? SavedEditedItem : ItemOf(Node);
    if (!item)
        return;
    try {
        const QColor editedColour = Selected ? QColor(0, 255, 255) : QColor(0, 0, 255);
        switch (item->Kind) {
        case di_database:
            if (IsEditedEntry(*this, item)) {
                Font.setBold(true);
                Colour = editedColour;
            } else if (item->ReadyForEdit()) {
                // A database that is ready for editing but read-only turns red and is not made
                // bold; ItemToolTip explains the same state in words.
                if (IsReadOnly(item))
                    Colour = QColor(255, 0, 0);
                else
                    Font.setBold(true);
            }
            break;
        case di_table:
        case di_AnotLayer:
            if (IsEditedEntry(*this, item)) {
                Font.setBold(true);
                Colour = editedColour;
            } else if (item->ReadyForEdit()) {
                Font.setBold(true);
            } else if (const ComPtr<ITDataEntry> entry = item->Entry.query<ITDataEntry>();
                       entry && !entry->connected()) {
                Font.setBold(false);
                Font.setUnderline(false);
                Colour = Selected ? QColor(192, 192, 192) : QColor(128, 128, 128);
            }
            break;
        default: break;
        }
        // Comes after the switch, so a change is underlined for items of every kind, including a
        // disconnected table whose underline was just switched off.
        if (IsChanged(item))
            Font.setUnderline(true);
    } catch (...) {
        // Drawing is never interrupted: an item whose state cannot be read is drawn plain.
    }
}

QString TDataTree_::ItemToolTip(TTreeNode *Node) const
{
    // Answers only for the nodes that DrawItem paints red: databases that are ready for editing,
    // read-only and not being edited. Other nodes get an empty string, and the delegate then falls
    // back to the standard tip.
    const TDataItem_ *item = Node ? ItemOf(Node) : nullptr;
    if (!item || item->Kind != di_database || IsEditedEntry(*this, item))
        return QString();
    try {
        if (!item->ReadyForEdit() || !IsReadOnly(item))
            return QString();
        // The query needs no check of its own, because IsReadOnly is true only if the entry offers
        // this interface.
        const QString reason = EditReadOnlyReason(item->Entry.query<ITSimpleFeatureEntry>().get());
        return FormatMessage(LangText(QStringLiteral("hnDataReadOnly"),
                                      QStringLiteral("Read-only: edits cannot be written here (%s).")),
                             {QDir::toNativeSeparators(reason)});
    } catch (...) {
        DebugLogException(QStringLiteral("TDataTree_.ItemToolTip"));
        return QString();
    }
}

void TDataTree_::SelectionChanged()
{
    if (UpdateCount > 0 || !TreeView || TreeView->isHidden() || !Application)
        return;
    // While the node list is locked (a project's tree being read places every new node through the selection)
    // only the last selection is published, when the list is unlocked.
    if (TreeView->UpdateDepth() > 0) {
        SelectionPending = true;
        return;
    }
    Application->RefreshKernelObjects(QStringLiteral("dataTree.selected"));
    Application->InvalidateActions();
    Application->UpdateActions();
}

void TDataTree_::StartDrag()
{
    if (UpdateCount > 0)
        return;
    // The dragged item is the selected one, not the one under the cursor. This works because
    // MouseDown selects the node on the press that comes before the drag.
    DragItem = GetSelectedItem();
}

bool TDataTree_::DragOver(TTreeNode *Target) const
{
    // The project item itself cannot be dragged, and no node can be dropped on itself or on empty
    // space.
    if (UpdateCount > 0 || !DragItem || !Target || DragItem == FProjectItem || Target == DragItem->Node)
        return false;
    const TDataItem_ *target = ItemOf(Target);
    TTreeNode *own = DragItem->Node;
    // What may be a target depends on the kind of the dragged item. Folders, rasters, map sheets
    // and grids need the project or a folder; a table needs its own database or another node of
    // that database. Acceptance does not promise a move: a database may be dropped over a table of
    // another database, but DragDrop then leaves the order as it is.
    switch (DragItem->Kind) {
    case di_folder:
    case di_raster:
    case di_mapSheet:
    case di_grid: return target && (target == FProjectItem || target->Kind == di_folder);
    case di_database: return Target->Parent() != own;
    case di_table: {
        TTreeNode *database = own ? own->Parent() : nullptr;
        return database && (Target == database || Target->Parent() == database);
    }
    case di_WMSLayer:
    case di_AnotDB:
    case di_AnotLayer:
        // Only over nodes of its own parent: moved elsewhere it would be lost at the next load and outlive its
        // server on the map.
        {
            TTreeNode *parent = own ? own->Parent() : nullptr;
            return parent && (Target == parent || Target->Parent() == parent);
        }
    default: return true;
    }
}

void TDataTree_::DragDrop(TTreeNode *Target)
{
    if (!DragItem)
        return;
    TDataItem_ *target = ItemOf(Target);
    TTreeNode *dragged = DragItem->Node;
    // The rules are checked again at the drop. With no valid target nothing is moved, but the
    // clean-up at the end still runs.
    if (UpdateCount <= 0 && Target && target && dragged && DragItem != FProjectItem && DragOver(Target)) {
        const auto moveFirst = [](TTreeNode *Node, QTreeWidgetItem *Parent) {
            // A node taken out of a tree widget loses its expanded state, so it is read before the
            // removal and restored once the node is back in the tree.
            const bool expanded = Node->isExpanded();
            if (QTreeWidgetItem *old = Node->parent())
                old->removeChild(Node);
            // The node becomes the first child, wherever among its siblings it was dropped. With
            // tables A, B and C, dragging C onto B gives C, A, B.
            Parent->insertChild(0, Node);
            if (expanded)
                Node->setExpanded(true);
        };
        if (TreeView)
            TreeView->BeginUpdate();
        if (target == FProjectItem || target->Kind == di_folder) {
            // A table never leaves its database for a folder or the project.
            if (DragItem->Kind != di_table)
                moveFirst(dragged, Target);
        } else if (target->Kind == di_database) {
            if (DragItem->Kind == di_table && dragged->Parent() == Target)
                moveFirst(dragged, Target);
        } else if (target->Kind == di_table) {
            if (DragItem->Kind == di_table && dragged->Parent() == Target->Parent() && dragged->Parent())
                moveFirst(dragged, dragged->Parent());
        } else if (dragged->Parent() == Target->Parent() && dragged->Parent()) {
            // layers and annotation items among the nodes of their own parent
            moveFirst(dragged, dragged->Parent());
        }
        if (TreeView)
            TreeView->EndUpdate();
    }
    const qint32 state = dragged ? dragged->StateIndex() : -1;
    if (dragged) {
        dragged->SetStateIndex(-1);
        dragged->SetStateIndex(state);
    }
    // Cleared after refused drops too: the filter calls StartDrag only when DragItem is null, so a
    // leftover item would be taken for the one dragged next.
    DragItem = nullptr;
    if (FProjectItem)
        UpdateStateIcons(FProjectItem->Node);
}

// Global is in screen coordinates. The tree's automation object is handed over twice, as an
// interface and wrapped in a variant.
void TDataTree_::ShowPopup(const QPoint &Global)
{
    if (!Application)
        return;
    const ComPtr<IDispatch> twin(Automation.get());
    Application->ShowPopupMenuByName(QStringLiteral("windowDataTree"), Global.x(), Global.y(), twin,
                                     OleVariant::FromDispatch(twin));
}

void TDataTree_::MouseDown(Qt::MouseButton Button, const QPoint &Point, bool DoubleClick)
{
    if (UpdateCount > 0 || !TreeView)
        return;
    auto *node = dynamic_cast<TTreeNode *>(TreeView->itemAt(Point));
    // A press on empty space passes null here. The selection is set before the popup and the
    // connection toggle, so both work with the clicked node.
    TreeView->SetSelected(node);
    if (Application)
        Application->InvalidateActions();
    if (Button == Qt::LeftButton && node) {
        // The state icon is the left part of the node's icon.
        const QRect rect = TreeView->visualItemRect(node);
        // Without state images the width is 0, and the test below then treats no click as a click
        // on the icon.
        const int stateWidth = TreeView->StateImages() ? TreeView->StateImages()->Size().width() : 0;
        // The sensitive strip is the icon's width plus 4 pixels. With the node's rectangle
        // starting at 44 and icons 16 wide, x from 44 to 63 counts.
        if (node->StateIndex() >= 0 && stateWidth > 0 && Point.x() >= rect.left() && Point.x() < rect.left() + stateWidth + 4) {
            TreeView->SetSelected(node);
            // A double click arrives as a press followed by a double-click event. Only the press
            // toggles, otherwise the second event would undo the first.
            if (!DoubleClick)
                ToggleNodeConnection(node, false);
        }
    }
    if (Button == Qt::RightButton)
        ShowPopup(TreeView->viewport()->mapToGlobal(Point));
    try {
        // Called explicitly because currentItemChanged is not sent when the clicked node is
        // already the current one.
        SelectionChanged();
    } catch (...) {
        // Publishing the selection at the end of a click swallows its failures: the click itself is done.
    }
}
