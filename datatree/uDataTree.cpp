/*
 * Keeps the tree of a project's data: items for folders, rasters, feature databases with tables,
 * grids, map sheets and web map servers, tied both ways to the nodes of a tree view. An entry
 * comes in through AddDataEntry, which finds its item or makes one with a node; OpenData and
 * CloseData connect and disconnect it, and DeleteItem closes a subtree, takes it out of indexes
 * and collection and frees items before nodes. The order of Items decides between several hits,
 * while hashes by entry, name, ID and table ID speed the searches and must follow what comes, goes
 * or is renamed. Connection marks are worked out from the leaves up and wait while BeginUpdate
 * holds the tree.
 */
#include "datatree/uDataTree.h"

#include "datatree/uDataTreeHost.h"
#include "datatree/uDataDialogs.h"
#include "foundation/uConvertTools.h"
#include "foundation/uFormPlacement.h"
#include "foundation/uStringTree.h"
#include "legend/uMapLegend.h"
#include "mapwindows/uDBWindows.h"
#include "mapwindows/uMapWindow.h"
#include "mapwindows/uMapWindows.h"
#include "outside/uMRSourceHints.h"
#include "outside/uMRCoClasses.h"
#include "outside/uOgrSource.h"
#include "outside/uPropCon.h"
#include "platform/uModalRunner.h"
#include "platform/uClock.h"
#include "platform/uPlatformLog.h"
#include "platform/uSysUtils.h"
#include "project/uMRProject.h"
#include "project/uMRProjectSettings.h"
#include "foundation/uMirelStatusBar.h"
#include <QBrush>
#include "projectdef/uProjectDef.h"

#include <QDialog>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>
#include <QVarLengthArray>
#include <functional>

namespace {

const QString SourceItem = QStringLiteral("ITDataItem");
const QString SourceTree = QStringLiteral("ITDataTree");

// Whole texts compared without regard to case in the user's locale; printable ASCII texts take the quick way
// (the locale's collation answers the same for them).
bool SameName(const QString &A, const QString &B)
{
    return SameIndexText(A, B);
}

QString ProviderOf(const ComPtr<ITSimpleFeatureEntry> &Database)
{
    return Database ? Database->provider() : QString();
}

// Asks the entry for its feature database interface first, so an entry that does not answer it (a
// null one included) gives false whatever names are passed. The provider is compared as a whole
// text without regard to case; one hit is enough.
bool ProviderIs(const ComPtr<IUnknown> &Entry, std::initializer_list<const char *> Providers)
{
    const ComPtr<ITSimpleFeatureEntry> database = Entry.query<ITSimpleFeatureEntry>();
    if (!database)
        return false;
    const QString provider = database->provider();
    for (const char *p : Providers)
        if (SameName(provider, QString::fromLatin1(p)))
            return true;
    return false;
}

// The file name part of a path ("\" and "/" both separate).
QString FileNameOf(const QString &Path)
{
    // lastIndexOf gives -1 for a separator that does not occur, so a path without any has cut -1
    // and mid(0) returns it whole. "C:\data/roads.shp" has its last separator at 7 and gives
    // "roads.shp"; a path ending in a separator gives an empty name.
    const qsizetype cut = qMax(Path.lastIndexOf(QLatin1Char('/')), Path.lastIndexOf(QLatin1Char('\\')));
    return Path.mid(cut + 1);
}

// The extension of a path's file name from its last "." on; empty without one.
QString ExtensionOf(const QString &Path)
{
    // The search runs over the file name and not the whole path, so a dot in a folder name
    // ("maps.old/roads") is not taken for an extension. The dot stays in the result: "roads.shp"
    // gives ".shp", which is why callers compare with ".mdb" and ".ras".
    const QString name = FileNameOf(Path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot);
}

bool HasMdbExtension(const QString &Path) { return SameName(ExtensionOf(Path), QStringLiteral(".mdb")); }

// The bytes of a text in the current code page (a character it lacks counts as '?').
QByteArray AnsiBytes(const QString &Text) { return ToCodePage(Text); }

QString HexText(quint32 Value, int Digits)
{
    // Digits is a least width: short values are filled with zeros on the left, longer ones keep
    // all their digits. 10 with 4 digits gives "000A", 0x12345 with 4 digits stays "12345".
    return QString::number(Value, 16).toUpper().rightJustified(Digits, QLatin1Char('0'));
}

TDataItem_ *ItemOfNode(const QTreeWidgetItem *Node)
{
    // The node's data is a plain pointer that PlaceItem sets and the item's destructor clears.
    // Null comes back both for a null node and for a node that has no item, so callers that walk
    // the view must test the result.
    return Node ? static_cast<TDataItem_ *>(TreeNodeData(Node)) : nullptr;
}

// True when Node lies in the subtree of Root (Root included).
bool InSubtree(const QTreeWidgetItem *Node, const QTreeWidgetItem *Root)
{
    for (; Node; Node = Node->parent())
        if (Node == Root)
            return true;
    return false;
}

} // namespace

// Status 0 is not connected, 1 connected and -1 mixed; the marks 1, 2 and 3 stand for them in the
// view. Any other status also shows the mixed mark. StateIndexToConnectStatus must stay the
// inverse, as folder marks are computed by reading the children's marks back.
qint32 ConnectStatusToStateIndex(qint32 Status)
{
    switch (Status) {
    case 0: return 1;
    case 1: return 2;
    default: return 3;
    }
}

qint32 StateIndexToConnectStatus(qint32 StateIndex)
{
    // The mixed mark 3 goes back to -1, and so does -1, the index of a node without a mark. A
    // caller that needs the real status of an unmarked node has to ask its item instead, as
    // StatusOfChildMarks does.
    switch (StateIndex) {
    case 1: return 0;
    case 2: return 1;
    default: return -1;
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Short names

QString ShortenNamePart(const QString &Name, const QString &Extension)
{
    // Each byte is weighted with its place, counted from 2, so that the same letters in another
    // order give another sum: "AB" gives 2*65 + 3*66 = 328, "BA" gives 2*66 + 3*65 = 327. The
    // arithmetic is unsigned and wraps on very long texts.
    const auto sum = [](const QString &Text) {
        const QByteArray bytes = AnsiBytes(Text);
        quint32 result = 0;
        for (int i = 0; i < bytes.size(); ++i)
            result += quint32(i + 2) * quint8(bytes[i]);
        return result;
    };
    QString name = Name;
    QString extension = Extension;
    // The sum is taken over the whole original name and not the cut one, so that long names with
    // the same first three letters still differ. With a sum of four hex digits the result has
    // eight characters: three letters, "~" and the digits; a larger sum makes it longer.
    if (name.size() > 8)
        name = name.left(3) + QLatin1Char('~') + HexText(sum(Name), 4);
    // An extension of up to three characters stays as it is. "json" sums to 2*106 + 3*115 + 4*111
    // + 5*110 = 1551, which is 60F in hex, and becomes "js~60F": the width 1 passed to HexText is
    // a minimum and cuts nothing.
    if (extension.size() > 3)
        extension = extension.left(2) + QLatin1Char('~') + HexText(sum(Extension), 1);
    return name + QLatin1Char('.') + extension;
}

QString GetShortDataName(const QString &Path)
{
    // The system keeps no 8.3 names: an existing path is its own short form, a missing one has none.
    if (Path.isEmpty() || !QFileInfo::exists(Path))
        return {};
    // Splits at both kinds of separator, shortens the parts one by one and returns the last of
    // them, so the result is a name without folders. "/data/roads.shp" gives "roads.shp", as five
    // and three characters fit; a path that ends in a separator has an empty last part and gives
    // an empty name.
    const QStringList parts = Path.split(QRegularExpression(QStringLiteral("[\\\\/]")));
    QStringList rebuilt;
    for (const QString &part : parts) {
        const qsizetype dot = part.lastIndexOf(QLatin1Char('.'));
        const QString name = dot < 0 ? part : part.left(dot);
        const QString extension = dot < 0 ? QString() : part.mid(dot + 1);
        // The limits are the same as in ShortenNamePart: a name of nine or more characters, or an
        // extension of more than three, sends the part there, and that function then leaves alone
        // whichever half is short enough.
        if (name.size() >= 9 || extension.size() > 3)
            rebuilt << ShortenNamePart(name, extension);
        else
            rebuilt << (extension.isEmpty() ? name : name + QLatin1Char('.') + extension);
    }
    return rebuilt.isEmpty() ? QString() : rebuilt.last();
}

// ---------------------------------------------------------------------------------------------------------------
// TDataItem_

namespace {
// The last item ID given in this run.
qint32 LastDataItemID = 0;
} // namespace

// IDs are counted up from 1 for the whole run and not per tree, which leaves 0 free to mean "no
// item" in FindByID. The new item has neither node nor entry and is not in the tree's lists: the
// caller sets these, the entry first, and then calls AddItemToList.
TDataItem_::TDataItem_(qint32 Kind, TDataTree_ *Tree) : Kind(Kind), Tree(Tree), ID(++LastDataItemID)
{
    if (TwinMaker) {
        Automation = TwinMaker();
        Automation->SetDataItem(this);
    }
}

TDataItem_::~TDataItem_()
{
    // The item leaves the indexes while it still holds its entry, because UnindexItem reads it.
    // RemoveItem calls UnindexItem again, where the FIndexed flag ends the second call at once. An
    // item whose Tree was set to null beforehand, as FreeChildNodes does for a whole subtree,
    // skips this block.
    if (Tree) {
        Tree->UnindexItem(this);
        if (!Tree->FDestroying) {
            try {
                Tree->RemoveItem(this);
            } catch (...) {
                // The item is going away: a tree that cannot drop it has nobody left to tell, and a destructor must
                // not throw.
            }
        }
        // Done here again, as RemoveItem is skipped while the tree is being destroyed and may end
        // early on a failure; a pointer left in Items would be followed by the next search.
        // Removing an item that is no longer listed changes nothing.
        Tree->Items.removeAll(this);
        Tree->ForgetInMapWindows(this);
        if (Node && Tree->CaptionEditNode == Node)
            Tree->CaptionEditNode = nullptr;
        // std::ref lets the loop write to the tree's own fields; a plain list of pointers would
        // hold copies, and setting those to null would leave the fields pointing at the freed
        // item.
        for (TDataItem_ *&field : {std::ref(Tree->EditedItem), std::ref(Tree->DragItem),
                                   std::ref(Tree->SavedEditedItem), std::ref(Tree->SelectedInList)})
            if (field == this)
                field = nullptr;
    }
    // The node is touched only while it still names this item: it may have been given another one
    // or cleared before. The node itself is not deleted here; whoever frees the item also has to
    // see to the node, and must keep it alive until the destructor has run.
    if (Node && TreeNodeData(Node) == this)
        Node->SetData(nullptr);
    Entry = {};
    // The automation object is counted and can be held by others after the item is gone, so its
    // pointer back to the item is cleared before this reference is let go.
    if (Automation)
        Automation->SetDataItem(nullptr);
    Automation = {};
    PropertyContainer = OleVariant();
}

IProjectDataTree *TDataItem_::GetTree() const { return Tree; }

int TDataItem_::GetChildCount() const { return Node ? Node->childCount() : 0; }

// An index outside the children gives null, and so does a child node that carries no item. Loops
// over GetChildCount therefore have to test each result.
TDataItem_ *TDataItem_::GetChildItem(int Index) const
{
    if (!Node || Index < 0 || Index >= Node->childCount())
        return nullptr;
    return ItemOfNode(Node->child(Index));
}

TDataItem_ *TDataItem_::GetParentItem() const { return Node ? ItemOfNode(Node->parent()) : nullptr; }

QString TDataItem_::GetFullPath() const { return GetTreeNodePath(Node, QStringLiteral("\\")); }

TDataItem_ *TDataItem_::AddChild(qint32 ChildKind, const ComPtr<IUnknown> &ChildEntry)
{
    // Needs a node of its own to hang the child under, so an item that has not been placed yet
    // cannot take children. The entry is only shown: unlike PlaceNewEntryItem, this method does
    // not put it into the data collection.
    if (!Tree || !Tree->TreeView || !Node)
        return nullptr;
    auto *item = new TDataItem_(ChildKind, Tree);
    item->Entry = ChildEntry;
    QString caption;
    if (const ComPtr<ITDataEntry> entry = ChildEntry.query<ITDataEntry>())
        caption = entry->caption().isEmpty() ? entry->name() : entry->caption();
    TTreeNode *node = Tree->TreeView->AddNode(Node, caption);
    qint32 image = 0, selected = 1, state = -1;
    // State 1 is the "not connected" mark and -1 no mark at all. Tables carry none, as their
    // database shows the state for them; a folder starts with 1 because a folder without children
    // answers its status from its own mark.
    switch (ChildKind) {
    case di_table:
        image = selected = TDataTree_::GetTableImageIndex(ChildEntry);
        break;
    case di_raster: case di_database: case di_mapSheet: case di_grid:
        image = selected = TDataTree_::GetEntryImageIndex(ChildEntry);
        state = 1;
        break;
    default:
        state = ChildKind == di_folder ? 1 : -1;
        break;
    }
    // The entry was set before this point on purpose: IndexItem marks an item as indexed even when
    // it has no entry, so an entry that came later would not be found by name, table ID or object.
    Tree->PlaceItem(item, node, caption, image, selected, state);
    Tree->AddItemToList(item);
    return item;
}

QString TDataItem_::GetCaption() const
{
    if (ComPtr<ITDataEntry> entry = Entry.query<ITDataEntry>()) {
        const QString caption = entry->caption();
        return caption.isEmpty() ? entry->name() : caption;
    }
    return Node ? Node->text(0) : QString();
}

// A text that IsLangKeyText takes for a key is replaced by its translation, with the bare key as
// fallback when no language manager is there. Node and entry both get the resulting text. An item
// without an entry changes its node only, and the map windows hear nothing.
void TDataItem_::SetCaption(const QString &Text)
{
    QString text = Text;
    if (IsLangKeyText(Text) && Tree)
        text = Tree->LangText(UnwrapLangKey(Text), UnwrapLangKey(Text));
    // Read before the node changes, since DataCaptionChanged needs both texts and is called only
    // when they differ.
    const QString old = Node ? Node->text(0) : QString();
    if (Node)
        Node->setText(0, text);
    if (const ComPtr<ITDataEntry> entry = Entry.query<ITDataEntry>()) {
        entry->setCaption(text);
        if (old != text && Tree)
            if (TMapWindows_ *windows = Tree->MapWindows())
                windows->DataCaptionChanged(this, old, text);
    }
}

QString TDataItem_::GetEntryName() const
{
    if (ComPtr<ITDataEntry> entry = Entry.query<ITDataEntry>())
        return entry->name();
    return {};
}

namespace {
// A table stands for the database it belongs to, so the path, provider and DGN tests of an item
// give the same answer on a table as on its database item. Other entries give null.
ComPtr<ITSimpleFeatureEntry> DatabaseOf(const ComPtr<IUnknown> &Entry)
{
    if (ComPtr<ITSimpleFeatureEntry> database = Entry.query<ITSimpleFeatureEntry>())
        return database;
    if (ComPtr<ITSimpleFeatureTable> table = Entry.query<ITSimpleFeatureTable>())
        return table->database();
    return {};
}
} // namespace

QString TDataItem_::GetDatabasePath() const
{
    const ComPtr<ITSimpleFeatureEntry> database = DatabaseOf(Entry);
    return database ? database->itemPath() : QString();
}

// The interfaces are tried in turn and the first that answers decides. Tables give the path of
// their database and annotation layers that of their annotation database, so several items can
// answer one path; a search that wants the owner has to meet it before its children or test the
// kind.
QString TDataItem_::GetSourcePath() const
{
    if (const ComPtr<ITRasterEntry> raster = Entry.query<ITRasterEntry>())
        return raster->itemPath();
    if (const ComPtr<ITSimpleFeatureEntry> database = DatabaseOf(Entry))
        return database->itemPath();
    if (const ComPtr<ITAnnotationDatabase> annotation = Entry.query<ITAnnotationDatabase>())
        return annotation->itemPath();
    if (const ComPtr<ITAnnotationLayer> layer = Entry.query<ITAnnotationLayer>())
        if (const ComPtr<ITAnnotationDatabase> annotation = layer->database())
            return annotation->itemPath();
    return {};
}

bool TDataItem_::IsRaster() const { return bool(Entry.query<ITRasterEntry>()); }

QString TDataItem_::GetProvider() const { return ProviderOf(DatabaseOf(Entry)); }

bool TDataItem_::IsMirelBlock() const
{
    // Also answers for a table, through its database. The test is narrower than
    // TDataTree_::IsMirelBlock, which takes a bare entry and does not look at the server text: an
    // entry of that provider with a server text passes there and fails here.
    const ComPtr<ITSimpleFeatureEntry> database = DatabaseOf(Entry);
    return database && SameName(database->provider(), PROVIDER_MIREL) && !HasMdbExtension(database->itemPath())
           && database->serverText().isEmpty();
}

bool TDataItem_::IsDGN() const
{
    const QString provider = GetProvider();
    return SameName(provider, PROVIDER_DGN) || SameName(provider, PROVIDER_DGN8);
}

qint32 TDataItem_::GetGeometryType() const
{
    if (ComPtr<ITSimpleFeatureTable> table = Entry.query<ITSimpleFeatureTable>())
        return table->geometryType();
    return -1;
}

bool TDataItem_::IsTextTable() const
{
    ComPtr<ITSimpleFeatureTable> table = Entry.query<ITSimpleFeatureTable>();
    return table && table->isTextTable();
}

TDataItem_ *TDataItem_::FindTableByName(const QString &Name) const
{
    if (Kind != di_database)
        return nullptr;
    // The tree's index holds every item of that name, in every database (a folder of shapefiles each with its
    // "roads" gives as many): a database of a few tables is read in turn, by the names the index keeps.
    const int children = GetChildCount();
    // Both ways give the first child, in the order of the nodes, that has an entry of this name.
    // When NamesIndexed answers false, the stored names cannot be relied on, and the children's
    // entries are asked for their names one by one.
    const bool indexed = Tree && Node && Tree->NamesIndexed();
    if (indexed && children > FewTables)
        return FirstChildOf(Tree->FByName.Find(Name));
    for (int i = 0; i < children; ++i) {
        TDataItem_ *child = GetChildItem(i);
        if (!child || !child->Entry)
            continue;
        // UnindexItem clears FIndexedObject but leaves the old FIndexedName, so the object has to
        // be tested too; the name alone could match an item that has left the index.
        if (indexed ? child->FIndexedObject && SameName(child->FIndexedName, Name)
                    : SameName(child->GetEntryName(), Name))
            return child;
    }
    return nullptr;
}

TDataItem_ *TDataItem_::FindTableByID(qint32 ID) const
{
    if (Kind != di_database || !Tree)
        return nullptr;
    QList<TDataItem_ *> found;
    for (TDataItem_ *item : Tree->TablesOfID(ID))
        found.append(item);
    return FirstChildOf(found);
}

// Narrows hits from a tree-wide index to the direct children of this item. The hashes keep no
// useful order, so the lowest child index decides: hits at places 7, 2 and 5 give the one at 2.
// Items without a node or an entry are passed over.
TDataItem_ *TDataItem_::FirstChildOf(const QList<TDataItem_ *> &Items) const
{
    TDataItem_ *first = nullptr;
    int firstIndex = 0;
    for (TDataItem_ *item : Items) {
        if (!item->Node || item->Node->parent() != Node || !item->Entry)
            continue;
        const int index = Node->indexOfChild(item->Node);
        if (!first || index < firstIndex) {
            first = item;
            firstIndex = index;
        }
    }
    return first;
}

// Answers 1 for connected, 0 for not connected and -1 for mixed or unknown. Kinds with a
// connection of their own ask their entry, and a failure there counts as not connected; the
// others, such as folders and the project, are worked out from their children.
qint32 TDataItem_::GetConnectStatus() const
{
    switch (Kind) {
    case di_raster: case di_database: case di_table: case di_mapSheet: case di_grid: case di_WMSServer:
    case di_WMSLayer:
        try {
            const ComPtr<ITDataEntry> entry = Entry.query<ITDataEntry>();
            return entry && entry->connected() ? 1 : 0;
        } catch (...) {
            return 0;
        }
    default:
        break;
    }
    if (!Node)
        return -1;
    // Without children there is nothing to compute from, so the mark shown is read back: mark 1
    // gives 0, no mark gives -1. MarkSubtree leaves the mark of an empty project or folder alone,
    // which keeps this answer steady.
    if (Node->childCount() == 0)
        return StateIndexToConnectStatus(Node->StateIndex());
    // The first child sets the status and the first that differs ends the loop: children with 1,
    // 1, 0 give -1. A child that is itself mixed gives -1 and so makes the folder mixed, whichever
    // order the children have.
    qint32 status = 0;
    for (int i = 0; i < Node->childCount(); ++i) {
        const TDataItem_ *child = ItemOfNode(Node->child(i));
        const qint32 childStatus =
            child ? child->GetConnectStatus() : StateIndexToConnectStatus(Node->Child(i)->StateIndex());
        if (i == 0)
            status = childStatus;
        else if (childStatus != status)
            return -1;
    }
    return status;
}

void TDataItem_::EnsurePropertyContainer()
{
    if (PropertyContainer.IsEmpty())
        PropertyContainer = OleVariant(ComPtr<IUnknown>(static_cast<IPropCon *>(new TPropCon)));
}

// Connects the item's entry in the way its kind needs. Failures while connecting are caught in
// here and do not reach the caller, so a caller that must know the outcome asks the entry's
// connected() afterwards, as OpenDataInNode does. For a source asked on a thread, a return does
// not yet mean that it is connected.
void TDataItem_::OpenData()
{
    if (!Tree || Tree->HasRestriction(dr_readOnly))
        return;
    if (!Entry) {
        try {
            Tree->UpdateStateIcons(Node);
        } catch (...) {
            // Refreshing the state icons is best effort: its failures are ignored.
        }
        return;
    }
    // The waiting cursor and the status text set here are taken back at the end of the method. The
    // cases below therefore leave with break; a return between the two would keep the cursor
    // pushed.
    if (Tree->Application) {
        Tree->Application->PushCursor(-11);
        if (Tree->Application->GetStatusBar())
            Tree->Application->GetStatusBar()->ShowStatusText(
                FormatMessage(Tree->LangText(QStringLiteral("msOpeningData"), QStringLiteral("Opening data %s")),
                              {GetFullPath()}));
    }
    try {
        const ComPtr<ITDataEntry> entry = Entry.query<ITDataEntry>();
        switch (Kind) {
        case di_folder:
            Tree->UpdateStateIcons(Node);
            break;
        case di_raster:
            if (!Tree->HasRestriction(dr_noOpenRaster) && entry && !entry->connected()) {
                // Read before connecting, so that ReportDataSystems gets the value the entry had
                // until now; afterwards connect may have replaced it.
                const qint32 before = entry->csID();
                entry->connect(0);
                Tree->ReportDataSystems(Entry, before);
            }
            break;
        case di_mapSheet: case di_grid:
            if (entry && !entry->connected())
                entry->connect(0);
            break;
        case di_table:
            if (!Tree->HasRestriction(dr_noOpenDatabase) && entry && !entry->connected()) {
                const ComPtr<ITSimpleFeatureTable> table = Entry.query<ITSimpleFeatureTable>();
                // A table is opened by way of its database, which is connected first when it is
                // not yet. If that is done on a thread there is nothing to do for the table now,
                // and the case ends after the marks are refreshed.
                if (const ComPtr<ITSimpleFeatureEntry> database = table ? table->database() : nullptr)
                    if (!database->connected()) {
                        // A server's source is asked on a thread; its tables connect when it answers.
                        if (Tree->ConnectServerSourceInBackground(ComPtr<ITDataEntry>(database), true)) {
                            Tree->UpdateStateIcons(Node);
                            break;
                        }
                        database->connect(0);
                    }
                if (entry->connected()) {
                    try {
                        entry->connect(1);
                    } catch (...) {
                        DebugLogException(QStringLiteral("TDataItem_.OpenData - connecting the table"));
                    }
                }
            }
            Tree->UpdateStateIcons(Node);
            break;
        case di_WMSLayer:
            if (!Tree->HasRestriction(dr_noOpenDatabase) && entry && !entry->connected())
                entry->connect(1);
            Tree->UpdateStateIcons(Node);
            break;
        case di_WMSServer:
            // The server is asked on a thread: its layers come into the tree when it answers, a failure is named
            // in the message pane.
            if (!Tree->HasRestriction(dr_noOpenDatabase) && entry && !entry->connected())
                Tree->ConnectWmsInBackground(entry);
            break;
        case di_database: {
            const ComPtr<ITSimpleFeatureEntry> database = Entry.query<ITSimpleFeatureEntry>();
            if (Tree->HasRestriction(dr_noOpenDatabase) || !database || database->connected())
                break;
            // A server's source is asked on a thread: its tables come into the tree when it answers, a failure is
            // named in the message pane.
            if (Tree->ConnectServerSourceInBackground(ComPtr<ITDataEntry>(database), true))
                break;
            // The child nodes are thrown away and made again below, which loses the open state of
            // the node; it is kept here and put back after the tables have been added.
            const bool expanded = Node && Node->isExpanded();
            TMRProjectSettings_ *settings = Tree->Application && Tree->Application->GetProject()
                                                ? Tree->Application->GetProject()->Settings()
                                                : nullptr;
            // Pairs with BackDefCSiDs after the inner try. The inner catch takes any failure of
            // the connection itself, so the flow still comes to that call; moving the connection
            // out of the inner try would let a failure jump past it.
            if (settings)
                settings->SetDefCSiDs();
            try {
                TMRProjectSettings_::WriteDefCSiDToRegistry(database->defaultCS());
                // Clears the flag on the tables first, so that the loop after the connection sees
                // just the marks set in between: a table without the mark is connected and marked
                // there, a marked one loses its mark.
                if (const ComPtr<ITSimpleFeatureTables> tables = database->tables())
                    for (qint32 i = 0; i < tables->count(); ++i)
                        if (const auto table = tables->item(i))
                            table->setSelected(false);
                const qint32 before = database->csID();
                database->connect(0);
                // A table whose source has gone stays in the collection (the data manager keeps it, so the project
                // does) and shows as a grey unconnected item; its failure is logged once.
                const ComPtr<ITSimpleFeatureTables> tables = database->tables();
                for (qint32 i = 0; tables && i < tables->count(); ++i) {
                    const ComPtr<ITSimpleFeatureTable> table = tables->item(i);
                    if (!table)
                        continue;
                    if (!table->selected()) {
                        // Every table has a try of its own, so one whose source fails does not
                        // keep the tables after it from connecting.
                        try {
                            table->connect(0);
                        } catch (const std::exception &e) {
                            const auto *error = dynamic_cast<const Exception *>(&e);
                            Tree->WriteLog(16, SourceItem,
                                           QStringLiteral("Connect Table - error: ") + table->name() + QStringLiteral(": ")
                                               + (error ? error->Message() : QString::fromUtf8(e.what())));
                        }
                        // Set whether connect succeeded or failed. AddDataEntry shows the tables
                        // that are marked, so a table that could not connect is still listed when
                        // the same database is added to a tree later.
                        table->setSelected(true);
                    } else {
                        table->setSelected(false);
                    }
                }
                Tree->ReportDataSystems(Entry, before);
                // The old children go before the new ones come, as FreeChildNodes empties the node
                // completely. It also ends the editing of a table below this node, so pointers to
                // child items taken before the connection must not be used after it.
                Tree->FreeChildNodes(Node);
                for (qint32 i = 0; tables && i < tables->count(); ++i)
                    if (const auto table = tables->item(i))
                        Tree->AddTable(Node, table);
            } catch (...) {
                Tree->WriteLog(16, SourceItem, QStringLiteral("OpenDataInNode"));
            }
            // The registry defaults go back also when the connection failed.
            if (settings)
                settings->BackDefCSiDs();
            // Annotation layers are connected after the tables, because FreeChildNodes above would
            // have removed their nodes again. The annotation node is made only when there is at
            // least one layer.
            if (const ComPtr<ITAnnotationOwner> owner = Entry.query<ITAnnotationOwner>())
                if (const ComPtr<ITAnnotationDatabase> annotation = owner->annotationDatabase()) {
                    for (qint32 i = 0; i < annotation->layerCount(); ++i)
                        if (const auto layer = annotation->layer(i)) {
                            layer->connect(0);
                            layer->setSelected(true);
                        }
                    if (annotation->layerCount() > 0)
                        Tree->AddAnnotationDatabases(Node, annotation);
                }
            if (Node)
                Node->setExpanded(expanded);
            Tree->Notify(NOTIFY_DATABASECONNECTED, Entry);
            break;
        }
        default:
            break;
        }
    } catch (...) {
        try {
            Tree->UpdateStateIcons(Node);
        } catch (...) {
            // Refreshing the state icons is best effort: its failures are ignored.
        }
    }
    if (Tree->Application) {
        if (Tree->Application->GetStatusBar())
            Tree->Application->GetStatusBar()->ClearStatusText();
        Tree->Application->PopCursor();
    }
}

// Returns true when the item has no entry or its entry was disconnected just now. False covers the
// rest: no tree, a read-only tree, a restriction that forbids it, a disconnect that failed, and an
// entry that was not connected in the first place.
bool TDataItem_::CloseData()
{
    if (!Tree)
        return false;
    Tree->WriteLog(64, SourceItem, QStringLiteral("Begin CloseData"));
    bool result = false;
    if (!Tree->HasRestriction(dr_readOnly)) {
        // The three refusals concern the item itself: the edited item, a raster, and a database or
        // table. They return before anything is touched, so neither windows nor marks change.
        if ((this == Tree->EditedItem && Tree->HasRestriction(di_noCloseEditItem))
            || (IsRaster() && Tree->HasRestriction(dr_noCloseRaster))
            || ((Kind == di_database || Kind == di_table) && Tree->HasRestriction(dr_noCloseDatabase)))
            return false;
        CloseDataSteps(result);
    }
    Tree->UpdateStateIcons(Tree->ProjectItem() ? Tree->ProjectItem()->Node : nullptr);
    Tree->WriteLog(64, SourceItem, QStringLiteral("End CloseData"));
    return result;
}

// Works from the outside in: editing ends, the kernel is told, windows and legends let go of the
// data, then the tables and at last the entry itself are disconnected. The users of the data have
// to be gone before the connection is, or they would draw from a closed source.
void TDataItem_::CloseDataSteps(bool &Result)
{
    if (!Entry) {
        Result = true;
        return;
    }
    // Editing also ends when a table below the edited database is closed. Closing a folder above
    // it is not covered by this test; there CloseDataInNode comes down to the edited item and
    // closes it by a call of its own.
    if (Tree->EditedItem && (this == Tree->EditedItem || InSubtree(Node, Tree->EditedItem->Node)))
        Tree->Set_EditedDatabase(nullptr);
    Tree->Notify(NOTIFY_DATACLOSED, Entry);
    if (const ComPtr<ITSimpleFeatureEntry> database = Entry.query<ITSimpleFeatureEntry>()) {
        if (SameName(database->provider(), PROVIDER_ATLAS))
            Tree->AtlasDMTOpen = false;
        if (database->flags() & DATAFLAG_MODIFIED)
            database->setFlags(database->flags() & ~DATAFLAG_MODIFIED);
        // The tables of a database are not closed through CloseData, so their layers, their
        // database windows and the references of the remaining layers are dealt with here, before
        // the tables are disconnected. ForgetInMapWindows comes last, for layers that
        // RemoveClosedData has left in place.
        for (int i = 0; Node && i < Node->childCount(); ++i) {
            if (TDataItem_ *child = ItemOfNode(Node->child(i))) {
                if (TMapWindows_ *windows = Tree->MapWindows())
                    windows->RemoveClosedData(child->Automation);
                if (Tree->Application && Tree->Application->GetDBWindows())
                    Tree->Application->GetDBWindows()->CloseForTable(child);
                Tree->ForgetInMapWindows(child);
            }
            Node->Child(i)->SetStateIndex(1);
        }
        Tree->WriteLog(64, SourceItem, QStringLiteral("Begin Disconnect Tables "));
        if (const ComPtr<ITSimpleFeatureTables> tables = database->tables())
            for (qint32 i = 0; i < tables->count(); ++i) {
                // One try for each table: a table that fails to disconnect is logged and the rest
                // are still disconnected, as is the database afterwards.
                try {
                    if (const auto table = tables->item(i); table && table->connected())
                        table->disconnect();
                } catch (const std::exception &e) {
                    const auto *error = dynamic_cast<const Exception *>(&e);
                    Tree->WriteLog(16, SourceItem, QStringLiteral("Disconnect Table - error: ")
                                                       + (error ? error->Message() : QString::fromUtf8(e.what())));
                }
            }
        Tree->WriteLog(64, SourceItem, QStringLiteral("End Disconnect Tables "));
    }
    // The layers of a map server leave the legends in one bracket, so that the legends are not
    // rebuilt for each of them, and before the server is disconnected.
    if (const ComPtr<ITWMSEntry> server = Entry.query<ITWMSEntry>()) {
        TMapWindows_ *windows = Tree->MapWindows();
        if (windows)
            windows->BeginLegendUpdate();
        RemoveChildrenFromMapWindows();
        if (windows)
            windows->EndLegendUpdate();
        DisconnectWMSEntry(server);
    }
    const ComPtr<ITDataEntry> entry = Entry.query<ITDataEntry>();
    // The decompressed ".ras" copy of a ".rak" raster goes with the raster when the options say so.
    QString decompressedCopy;
    // The path is taken now, while the raster is still connected, and the file is deleted after
    // the disconnect at the end. The name stays empty unless the entry says it was decompressed
    // and the option asks for deletion, and an empty name deletes nothing.
    if (const ComPtr<ITRasterEntry> raster = Entry.query<ITRasterEntry>())
        if (const auto options = DataTreeOptionsOf(Tree->Application);
            entry && entry->decompressed() == 1 && options && options->DeleteAutoDecompressRAS)
            decompressedCopy = raster->itemPath();
    if (entry && entry->connected()) {
        try {
            if (TMapWindows_ *windows = Tree->MapWindows())
                windows->RemoveClosedData(Automation);
            Tree->ForgetInMapWindows(this);
            Tree->WriteLog(64, SourceItem, QStringLiteral("Begin Disconnect Data "));
            entry->disconnect();
            Tree->WriteLog(64, SourceItem, QStringLiteral("End Disconnect Data "));
            Tree->UpdateStateIcons(Node);
            Result = true;
        } catch (const std::exception &e) {
            const auto *error = dynamic_cast<const Exception *>(&e);
            Tree->WriteLog(16, SourceItem, QStringLiteral("Disconnect Db - error: ")
                                               + (error ? error->Message() : QString::fromUtf8(e.what())));
            Result = false;
        }
    }
    // Comes after the disconnect, as the raster would otherwise still be using the file. The
    // extension is checked once more, so that an entry whose path names its ".rak" source loses no
    // file.
    if (!decompressedCopy.isEmpty() && QFileInfo::exists(decompressedCopy)
        && SameName(ExtensionOf(decompressedCopy), QStringLiteral(".ras")))
        QFile::remove(decompressedCopy);
}

void TDataItem_::ConnectData(bool WholeSubtree)
{
    if (!Tree)
        return;
    // Holds the view's own lock and not that of TDataTree_::BeginUpdate: UpdateStateIcons does
    // nothing while the tree's count is above zero, and opening relies on it. The lock is given
    // back on a failure too, before the exception goes on to the caller.
    if (!Tree->HasRestriction(dr_readOnly)) {
        if (Tree->TreeView)
            Tree->TreeView->BeginUpdate();
        try {
            if (WholeSubtree) {
                Tree->OpenDataInNode(Node, nullptr);
            } else {
                OpenData();
                Tree->UpdateStateIcons(Node);
            }
        } catch (...) {
            if (Tree->TreeView)
                Tree->TreeView->EndUpdate();
            throw;
        }
        if (Tree->TreeView)
            Tree->TreeView->EndUpdate();
    }
    Tree->UpdateStateIcons(Tree->ProjectItem() ? Tree->ProjectItem()->Node : nullptr);
}

void TDataItem_::DisconnectData(bool WholeSubtree)
{
    if (!Tree)
        return;
    if (!Tree->HasRestriction(dr_readOnly)) {
        if (Tree->TreeView)
            Tree->TreeView->BeginUpdate();
        // The subtree goes through CloseDataInNode, a single item through CloseData, whose answer
        // is dropped here. A caller that has to know whether the data was really closed must call
        // CloseData itself.
        try {
            if (WholeSubtree)
                Tree->CloseDataInNode(Node);
            else
                CloseData();
        } catch (...) {
            if (Tree->TreeView)
                Tree->TreeView->EndUpdate();
            throw;
        }
        if (Tree->TreeView)
            Tree->TreeView->EndUpdate();
    }
    Tree->UpdateStateIcons(Tree->ProjectItem() ? Tree->ProjectItem()->Node : nullptr);
}

// False means that a restriction refused and nothing changed. After true the item has been
// deleted, along with its node and all below it, so the caller must not use it again; the project
// item is the exception, it loses its children and stays.
bool TDataItem_::Remove()
{
    if (!Tree || Tree->HasRestriction(dr_readOnly))
        return false;
    if ((Kind == di_database || Kind == di_table) && Tree->HasRestriction(dr_noCloseDatabase))
        return false;
    if (IsRaster() && Tree->HasRestriction(dr_noCloseRaster))
        return false;
    if (this == Tree->EditedItem && Tree->HasRestriction(dr_noChangeEditItem))
        return false;
    Tree->DeleteItem(this);
    return true;
}

// ---------------------------------------------------------------------------------------------------------------
// TDataTree_: construction and root

namespace {
// Asks the user for the password of a connection that needs one and has none kept (PasswordQueryF).
bool AskPasswordByDialog(const TDataTree_ &Tree, const QString &Shown, QString &Password)
{
    // The form lives on the stack and owns the widgets made below, which go with it at the end of
    // the function. The row of buttons gets its owner only when it is added to the outer layout.
    QDialog form(Tree.Application ? Tree.Application->GetMainForm() : nullptr);
    form.setObjectName(QStringLiteral("PasswordQueryF"));
    form.setWindowTitle(Tree.LangText(QStringLiteral("caPasswordQuery"), QStringLiteral("Password")));
    auto *prompt = new QLabel(Tree.LangText(QStringLiteral("msConnectionPassword"),
                                            QStringLiteral("The connection %s asks for a password:"))
                                  .replace(QStringLiteral("%s"), Shown),
                              &form);
    prompt->setObjectName(QStringLiteral("laPrompt"));
    prompt->setWordWrap(true);
    auto *password = new QLineEdit(&form);
    password->setObjectName(QStringLiteral("ePassword"));
    password->setEchoMode(QLineEdit::Password);
    auto *ok = new QPushButton(QStringLiteral("OK"), &form);
    ok->setObjectName(QStringLiteral("btOK"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(Tree.LangText(QStringLiteral("btCancel"), QStringLiteral("Cancel")), &form);
    cancel->setObjectName(QStringLiteral("btCancel"));
    QObject::connect(ok, &QPushButton::clicked, &form, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &form, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(&form);
    layout->addWidget(prompt);
    layout->addWidget(password);
    layout->addLayout(buttons);
    // An empty password counts as no answer, the same as Cancel: both return false, so the caller
    // cannot take an empty text for a password that was typed in.
    if (ShowModal(&form) != mrOk)
        return false;
    Password = password->text();
    return !Password.isEmpty();
}
} // namespace

// Works with or without an application: without one the tree makes a view of its own and shows
// fallback texts. The view must be there before CreateProjectItem, which adds the root node to it.
// The password asker captures this tree, so the destructor has to take it back.
TDataTree_::TDataTree_(IDataTreeHost *Application) : OpenedRasters(std::make_unique<TStringTree>()), Application(Application)
{
    // A connection whose password is not kept asks for it when it is connected.
    if (Application)
        SetPasswordAsker([this](const QString &Shown, QString &Password) { return AskPasswordByDialog(*this, Shown, Password); });
    if (Application) {
        Panel = Application->GetDataTreePanel();
        TreeView = Application->GetDataTreeView();
    }
    if (!TreeView) {
        FOwnView = std::make_unique<TTreeView>();
        FOwnView->setObjectName(QStringLiteral("tvData"));
        TreeView = FOwnView.get();
    }
    if (TwinMaker) {
        Automation = TwinMaker();
        Automation->SetDataTree(this);
    }
    if (Panel)
        Panel->setWindowTitle(LangText(QStringLiteral("caDataTree"), QStringLiteral("DataTree")));
    CreateProjectItem();
    BindPanelEvents();
}

TDataTree_::~TDataTree_()
{
    // Set first, as it changes what freeing does: items then leave the data collection alone and
    // no change of the edited database is reported to a listener while the tree is coming down.
    FDestroying = true;
    // Servers still connecting are let go; their answers find no tree.
    for (const TBackgroundTaskPtr &task : std::as_const(FWmsConnects))
        task->Cancel();
    for (const ComPtr<ITDataEntry> &entry : std::as_const(FSourceConnects))
        if (auto *scan = dynamic_cast<IMRBackgroundScan *>(entry.get()))
            scan->forgetBackgroundScan();
    FSourceConnects.clear();
    FSourcePoll = nullptr;
    FWmsReceiver.reset();
    if (Application)
        SetPasswordAsker({});
    // The watched entries can live longer than the tree, so the tree strikes itself off their
    // lists, or a later rename would call a destroyed object. With FWatched empty, UnindexItem
    // finds no count to lower for them and leaves their lists alone.
    for (auto it = FWatched.cbegin(); it != FWatched.cend(); ++it)
        it.key()->Watchers.removeOne(this);
    FWatched.clear();
    if (FProjectItem && FProjectItem->Node)
        FreeChildNodes(FProjectItem->Node);
    if (FProjectItem) {
        // The node is remembered before its item is deleted, since it can be reached only through
        // the item. The item goes first because its destructor still writes to the node.
        TTreeNode *root = FProjectItem->Node;
        delete FProjectItem;
        FProjectItem = nullptr;
        delete root;
    }
    if (Automation)
        Automation->SetDataTree(nullptr);
    Automation = {};
}

QString TDataTree_::Caption() const { return Panel ? Panel->windowTitle() : QString(); }

ComPtr<ITDataCollection> TDataTree_::GetDataCollection() const
{
    // A collection set on the tree itself goes before the one of the application. Without either
    // the result is null, and the callers here then leave out the collection's part of their work.
    if (Collection)
        return Collection;
    return Application ? Application->DataCollection() : ComPtr<ITDataCollection>();
}

QString TDataTree_::LangText(const QString &Key, const QString &Fallback) const
{
    // With a language manager its answer is returned as it is; Fallback is used when there is no
    // application or no manager, and not when a key has no translation.
    if (Application)
        if (const ComPtr<IMRLanguageManager> lm = Application->LanguageManager())
            return lm->getText(Key);
    return Fallback;
}

QString TDataTree_::OpenFailureText(const QString &Path, const QString &Reason) const
{
    if (Reason.trimmed().isEmpty())
        return FormatMessage(LangText(QStringLiteral("msNoDataOpen"), QStringLiteral("Cannot open the data %s.")),
                             {Path});
    // A reason often starts with the path that the message names anyway, so that part is cut: path
    // "/d/a.shp" and reason "/d/a.shp: no file" leave "no file". The 2 stands for the colon and
    // the space.
    QString reason = Reason.trimmed();
    if (!Path.isEmpty() && reason.startsWith(Path + QStringLiteral(": ")))
        reason = reason.mid(Path.size() + 2);
    return FormatMessage(LangText(QStringLiteral("msNoDataOpenReason"), QStringLiteral("Cannot open the data %s: %s")),
                         {Path, reason});
}

void TDataTree_::WriteLog(qint32 Level, const QString &Source, const QString &Text) const
{
    if (Application)
        Application->WriteLog(Level, 0, Text, Source, 0, 0);
}

void TDataTree_::Notify(qint32 Code, const ComPtr<IUnknown> &Entry) const
{
    if (Application && Application->Kernel())
        Application->Kernel()->notify(Code, Entry, OleVariant(qint32(0)), OleVariant(qint32(0)),
                                      OleVariant(qint32(0)));
}

void TDataTree_::CreateProjectItem()
{
    TTreeNode *node = TreeView->AddNode(nullptr, LangText(QStringLiteral("txProject"), QStringLiteral("Project")));
    FProjectItem = new TDataItem_(di_project, this);
    PlaceItem(FProjectItem, node, node->text(0), 7, 7, 1);
    AddItemToList(FProjectItem);
}

// Ties item and node in both directions, which the rest of the code relies on: the node's data
// leads to the item, Item->Node back to the node. The item is not listed here; AddItemToList is a
// separate step that the caller must take after setting the entry.
TTreeNode *TDataTree_::PlaceItem(TDataItem_ *Item, TTreeNode *Node, const QString &Text, qint32 Image,
                                 qint32 Selected, qint32 State)
{
    Node->setText(0, Text);
    Node->SetImageIndex(Image);
    Node->SetSelectedIndex(Selected);
    Node->SetStateIndex(State);
    Node->SetData(Item);
    Item->Node = Node;
    return Node;
}

// The selection decides where new data goes. A selected folder takes the node itself; for anything
// else that holds data the node is placed beside its topmost data item, since data items do not
// hold one another. With no selection, the project or a map server selected, it goes under the
// root.
TTreeNode *TDataTree_::NewItemNode()
{
    TTreeNode *root = FProjectItem ? FProjectItem->Node : nullptr;
    TTreeNode *selected = TreeView ? TreeView->Selected() : nullptr;
    TTreeNode *parent = root;
    if (selected) {
        const TDataItem_ *item = ItemOfNode(selected);
        if (!item) {
            parent = selected;
        } else {
            switch (item->Kind) {
            case di_folder:
                parent = selected;
                break;
            case di_raster: case di_database: case di_mapSheet: case di_grid:
                parent = selected->Parent();
                break;
            case di_table: case di_AnotDB:
                // A table lies one level below its database, so two steps up lead to the folder:
                // with "roads" selected in Project\Maps\city the new node lands in Maps. An
                // annotation layer lies one level deeper and needs three steps.
                parent = selected->Parent() ? selected->Parent()->Parent() : nullptr;
                break;
            case di_AnotLayer:
                parent = selected->Parent() && selected->Parent()->Parent() ? selected->Parent()->Parent()->Parent()
                                                                            : nullptr;
                break;
            default:
                parent = root;
                break;
            }
        }
    }
    return TreeView->AddNode(parent, QString());
}

// ---------------------------------------------------------------------------------------------------------------
// Adding data

void TDataTree_::SelectNewNode(TTreeNode *Node)
{
    TreeView->SetSelectedLater(Node);
}

// Adding an entry twice gives the item made the first time. The result is null when the tree is
// read-only, a restriction forbids the kind, or the entry answers none of the interfaces tried.
// The first interface that answers decides the kind, so the order of the tests matters for an
// entry that has several.
TDataItem_ *TDataTree_::AddDataEntry(const ComPtr<IUnknown> &Entry, bool UpdateIcons, bool Select)
{
    // The marks of the new item and of the folders above it are brought up to date in any case.
    Q_UNUSED(UpdateIcons);
    if (TDataItem_ *found = FindByEntry(Entry))
        return found;
    TDataItem_ *result = nullptr;
    const auto commonEnding = [&](TDataItem_ *Item) {
        if (Select)
            SelectNewNode(Item->Node);
        // The marks of the item and the folders above it follow below.
        AddItemToList(Item);
    };
    const auto connectedState = [](const ComPtr<IUnknown> &E) {
        const ComPtr<ITDataEntry> entry = E.query<ITDataEntry>();
        return entry && entry->connected() ? 2 : 1;
    };
    const auto captionOf = [](const ComPtr<IUnknown> &E) {
        const ComPtr<ITDataEntry> entry = E.query<ITDataEntry>();
        return entry ? entry->caption() : QString();
    };
    // Makes item and node but does not list the item: every branch that uses it has to end with
    // commonEnding or AddItemToList. The new node's parent is opened so that the item can be seen.
    const auto simple = [&](qint32 Kind, qint32 Image) {
        auto *item = new TDataItem_(Kind, this);
        item->Entry = Entry;
        TTreeNode *node = NewItemNode();
        PlaceItem(item, node, captionOf(Entry), Image, Image, connectedState(Entry));
        if (node->parent())
            node->parent()->setExpanded(true);
        return item;
    };
    try {
        if (Entry && !HasRestriction(dr_readOnly)) {
            if (Entry.query<ITRasterEntry>()) {
                if (!HasRestriction(dr_noOpenRaster)) {
                    result = simple(di_raster, 2);
                    commonEnding(result);
                }
            } else if (const ComPtr<ITSimpleFeatureEntry> database = Entry.query<ITSimpleFeatureEntry>()) {
                if (!HasRestriction(dr_noOpenDatabase)) {
                    result = simple(di_database, GetEntryImageIndex(Entry));
                    if (Select)
                        SelectNewNode(result->Node);
                    if (const ComPtr<ITSimpleFeatureTables> tables = database->tables())
                        for (qint32 i = 0; i < tables->count(); ++i)
                            if (const auto table = tables->item(i); table && table->selected())
                                AddTable(result->Node, table);
                    if (const ComPtr<ITAnnotationOwner> owner = Entry.query<ITAnnotationOwner>())
                        if (const auto annotation = owner->annotationDatabase(); annotation && annotation->layerCount() > 0)
                            AddAnnotationDatabases(result->Node, annotation);
                    if (const auto options = DataTreeOptionsOf(Application); options && options->ExpandDataFolder)
                        result->Node->setExpanded(true);
                    // The database is listed after its tables and so stands behind them in Items,
                    // the order by which FirstListed settles several hits for one name.
                    AddItemToList(result);
                }
            } else if (Entry.query<ITGridEntry>()) {
                result = simple(di_grid, 9);
                commonEnding(result);
            } else if (Entry.query<ITMapSheetEntry>()) {
                result = simple(di_mapSheet, 8);
                commonEnding(result);
            } else if (const ComPtr<ITWMSEntry> server = Entry.query<ITWMSEntry>()) {
                result = simple(di_WMSServer, 16);
                if (const ComPtr<ITWMSLayers> layers = server->layers())
                    for (qint32 i = 0; i < layers->count(); ++i)
                        AddWMSLayer(result->Node, layers->item(i));
                result->Node->setExpanded(true);
                commonEnding(result);
            }
        }
    } catch (const std::exception &e) {
        const auto *error = dynamic_cast<const Exception *>(&e);
        WriteLog(16, QStringLiteral("TDataTree_"), QStringLiteral("AddDataEntry - error: ")
                                                       + (error ? error->Message() : QString::fromUtf8(e.what())));
        // A failure after the item was made leaves it in the tree, so it is listed all the same;
        // otherwise its node would show an item that no search finds. The test keeps it from being
        // listed twice.
        if (result && !Items.contains(result))
            AddItemToList(result);
    }
    // The new item's marks and those of the folders above it: the rest of the tree is as it was.
    if (result && result->Node)
        UpdateStateIconsUpward(result->Node);
    else
        UpdateStateIcons(FProjectItem->Node);
    return result;
}

TDataItem_ *TDataTree_::AddTable(TTreeNode *ParentNode, const ComPtr<ITSimpleFeatureTable> &Table)
{
    // Makes a new item on each call without looking for one already there. Callers make sure of
    // that themselves: OpenData empties the node first, and RefreshDatabaseTables asks for the
    // name before.
    if (!ParentNode || !Table)
        return nullptr;
    auto *item = new TDataItem_(di_table, this);
    item->EnsurePropertyContainer();
    QString databaseFile;
    if (const ComPtr<ITSimpleFeatureEntry> database = Table->database())
        databaseFile = FileNameOf(database->itemPath());
    // A table without a caption gets one from the project definition, which sees the database's
    // file name, the table name and the geometry type, or its plain name without a definition. It
    // is stored in the table and read back, so that node and table show the same text.
    QString caption = Table->caption();
    if (caption.isEmpty()) {
        const qint32 geometry = Table->geometryType();
        TProjectDef_ *definition = Application && Application->GetProject() ? Application->GetProject()->ProjectDef.get() : nullptr;
        Table->setCaption(definition ? definition->GetTableCaption(databaseFile, Table->name(), geometry)
                                     : Table->name());
        caption = Table->caption();
    }
    TTreeNode *node = TreeView->AddNode(ParentNode, caption);
    qint32 image = -1;
    // Types 1 and 4, 2 and 5, 3 and 6 share a picture in pairs; a text table differs from other
    // tables of types 1 and 4 only. GetTableImageIndex, which AddChild uses, has no case for 129
    // and gives 0 instead of -1 for a type it does not list, so a new type has to go into both.
    switch (Table->geometryType()) {
    case 1: case 4: image = Table->isTextTable() ? 6 : 3; break;
    case 2: case 5: image = 4; break;
    case 3: case 6: image = 5; break;
    case 129: image = 23; break;
    default: break;
    }
    item->Entry = ComPtr<IUnknown>(static_cast<ITDataEntry *>(Table.get()));
    PlaceItem(item, node, caption, image, image, -1);
    // A table its connected database could not connect (its source has gone) shows grey.
    if (const ComPtr<ITSimpleFeatureEntry> database = Table->database(); database && database->connected() && !Table->connected())
        node->setForeground(0, QBrush(Qt::gray));
    AddItemToList(item);
    return item;
}

TDataItem_ *TDataTree_::AddWMSLayer(TTreeNode *ParentNode, const ComPtr<ITWMSLayer> &Layer)
{
    if (!ParentNode || !Layer)
        return nullptr;
    auto *item = new TDataItem_(di_WMSLayer, this);
    item->EnsurePropertyContainer();
    // The title replaces whatever caption the layer had. Sublayers are added below by the same
    // method under this layer's node, to any depth, and the layer itself is listed before them.
    Layer->setCaption(Layer->title());
    TTreeNode *node = TreeView->AddNode(ParentNode, Layer->caption());
    item->Entry = ComPtr<IUnknown>(static_cast<ITDataEntry *>(Layer.get()));
    PlaceItem(item, node, Layer->caption(), 17, 17, -1);
    AddItemToList(item);
    if (const ComPtr<ITWMSLayers> sublayers = Layer->sublayers())
        for (qint32 i = 0; i < sublayers->count(); ++i)
            AddWMSLayer(node, sublayers->item(i));
    return item;
}

void TDataTree_::AddAnnotationDatabases(TTreeNode *DatabaseNode, const ComPtr<ITAnnotationDatabase> &AnnotationDatabase)
{
    if (!DatabaseNode || !AnnotationDatabase)
        return;
    try {
        const QString key = QStringLiteral("|txAnotDBS|");
        auto *database = new TDataItem_(di_AnotDB, this);
        TTreeNode *node = TreeView->AddNode(DatabaseNode, key);
        // The node first shows the raw key. SetCaption follows after the entry has been set, so
        // that the translated text reaches the node and the annotation database together; called
        // earlier it would change the node only.
        PlaceItem(database, node, key, 0, 1, -1);
        database->Entry = ComPtr<IUnknown>(static_cast<ITDataEntry *>(AnnotationDatabase.get()));
        AnnotationDatabase->setCaption(key);
        database->SetCaption(key);
        AddItemToList(database);
        for (qint32 i = 0; i < AnnotationDatabase->layerCount(); ++i) {
            const ComPtr<ITAnnotationLayer> layer = AnnotationDatabase->layer(i);
            if (!layer)
                continue;
            const QString text = layer->caption().isEmpty() ? layer->name() : layer->caption();
            auto *item = new TDataItem_(di_AnotLayer, this);
            TTreeNode *layerNode = TreeView->AddNode(node, text);
            PlaceItem(item, layerNode, text, 20, 20, -1);
            item->Entry = ComPtr<IUnknown>(static_cast<ITDataEntry *>(layer.get()));
            layer->setCaption(text);
            item->SetCaption(text);
            AddItemToList(item);
        }
    } catch (...) {
        // Adding the annotation databases ends silently on a failure; what was added before stays.
    }
}

// Shows a layer that the edited database already holds; it does not create one in the data. Null
// comes back when nothing is edited, the database has no annotations, or no layer has this name.
TDataItem_ *TDataTree_::AddAnnotationLayer(const QString &LayerName)
{
    if (!EditedItem || !EditedItem->Node)
        return nullptr;
    try {
        const ComPtr<ITAnnotationOwner> owner = EditedItem->Entry.query<ITAnnotationOwner>();
        const ComPtr<ITAnnotationDatabase> annotation = owner ? owner->annotationDatabase() : nullptr;
        if (!annotation)
            return nullptr;
        const qint32 count = annotation->layerCount();
        TDataItem_ *databaseItem = nullptr;
        // A count of 1 is taken to mean that this is the first layer, so the node for the
        // annotations does not exist yet and is made here. With more layers that node is looked up
        // among the children of the edited item.
        if (count == 1) {
            const QString key = QStringLiteral("|txAnotDBS|");
            databaseItem = new TDataItem_(di_AnotDB, this);
            TTreeNode *node = TreeView->AddNode(EditedItem->Node, key);
            PlaceItem(databaseItem, node, key, 0, 1, -1);
            databaseItem->Entry = ComPtr<IUnknown>(static_cast<ITDataEntry *>(annotation.get()));
            annotation->setCaption(key);
            databaseItem->SetCaption(key);
            AddItemToList(databaseItem);
        } else {
            for (int i = 0; i < EditedItem->GetChildCount() && !databaseItem; ++i)
                if (TDataItem_ *child = EditedItem->GetChildItem(i); child && child->Entry.query<ITAnnotationDatabase>())
                    databaseItem = child;
        }
        ComPtr<ITAnnotationLayer> layer;
        // The loop runs to the end without a break, so of several layers with the same name the
        // last one is taken.
        for (qint32 i = 0; i < count; ++i)
            if (const auto candidate = annotation->layer(i); candidate && SameName(candidate->name(), LayerName))
                layer = candidate;
        if (!databaseItem || !layer)
            return nullptr;
        const QString text = layer->caption().isEmpty() ? layer->name() : layer->caption();
        auto *item = new TDataItem_(di_AnotLayer, this);
        TTreeNode *layerNode = TreeView->AddNode(databaseItem->Node, text);
        PlaceItem(item, layerNode, text, 20, 20, -1);
        item->Entry = ComPtr<IUnknown>(static_cast<ITDataEntry *>(layer.get()));
        layer->setCaption(text);
        item->SetCaption(text);
        AddItemToList(item);
        return item;
    } catch (...) {
        return nullptr;
    }
}

void TDataTree_::RefreshDatabaseTables(const ComPtr<IUnknown> &Entry)
{
    if (Application)
        Application->PushCursor(-11);
    try {
        TDataItem_ *item = FindByEntry(Entry);
        const ComPtr<ITSimpleFeatureEntry> database = Entry.query<ITSimpleFeatureEntry>();
        if (item && item->Node && database) {
            // Only adds: tables whose names are already below the item keep their items, and items
            // of tables that no longer exist are not removed. Running it again without a change in
            // the data adds nothing new.
            if (const ComPtr<ITSimpleFeatureTables> tables = database->tables())
                for (qint32 i = 0; i < tables->count(); ++i)
                    if (const auto table = tables->item(i); table && !item->FindTableByName(table->name()))
                        AddTable(item->Node, table);
            item->Node->setExpanded(true);
            // The iterator does not stop at the end of the subtree but goes on through the rest of
            // the view, so InSubtree ends the loop at the first node outside.
            QTreeWidgetItemIterator it(item->Node);
            for (; *it && InSubtree(*it, item->Node); ++it)
                (*it)->setExpanded(true);
        }
    } catch (...) {
        DebugLogException(QStringLiteral("TDataTree_.RefreshDatabaseTables"));
    }
    if (Application)
        Application->PopCursor();
}

TDataItem_ *TDataTree_::AddFolder(const QString &Caption)
{
    auto *item = new TDataItem_(di_folder, this);
    TTreeNode *node = NewItemNode();
    PlaceItem(item, node, Caption, 0, 1, 1);
    // Selecting the new folder has an effect on what follows: NewItemNode places the next item by
    // the selection, so data added right after this goes into the folder.
    TreeView->SetSelected(node);
    AddItemToList(item);
    if (node->parent())
        node->parent()->setExpanded(true);
    return item;
}

TDataItem_ *TDataTree_::CreateFolder()
{
    TDataItem_ *item = AddFolder(LangText(QStringLiteral("txNewFolder"), QStringLiteral("New folder")));
    if (item) {
        if (Panel)
            Panel->show();
        TreeView->setFocus();
        TreeView->SetSelected(item->Node);
        if (Application)
            Application->MarkProjectModified();
        else if (OnChange)
            OnChange(this);
        // The user names the new folder at once.
        item->ChangeCaption();
    }
    return item;
}

// Walks down the path, taking the folders that exist and making the missing ones. With "Maps"
// present, "Maps\City" finds Maps and makes City in it. A null Parent starts at the project; an
// empty path, or one that is a lone separator, gives null.
TDataItem_ *TDataTree_::ForceFolderPath(TDataItem_ *Parent, const QString &Path)
{
    if (Path.isEmpty())
        return nullptr;
    TDataItem_ *current = Parent ? Parent : FProjectItem;
    QString path = Path;
    const auto isSeparator = [](QChar c) { return c == QLatin1Char('\\') || c == QLatin1Char('/'); };
    if (!path.isEmpty() && isSeparator(path.front()))
        path.remove(0, 1);
    if (!path.isEmpty() && isSeparator(path.back()))
        path.chop(1);
    if (path.isEmpty())
        return nullptr;
    const QStringList parts = path.split(QRegularExpression(QStringLiteral("[\\\\/]")));
    for (const QString &part : parts) {
        // AddFolder takes no parent but goes by the selection, so the current level has to be
        // selected before each part; without this the folders would land wherever the user's
        // selection stands. As a side effect the last folder stays selected.
        TreeView->SetSelected(current->Node);
        if (TDataItem_ *child = FindChildByCaption(part, current)) {
            TreeView->SetSelected(child->Node);
            current = child;
        } else {
            current = AddFolder(part);
        }
    }
    return current;
}

// A new grid or map-sheet item takes its entry: the entry goes first into the data collection, the node shows the
// kind's picture under an expanded parent, and the kernel hears of it.
void TDataTree_::PlaceNewEntryItem(TDataItem_ *Item, TTreeNode *Node, const ComPtr<ITDataEntry> &Entry, qint32 Image,
                                   qint32 NotifyCode)
{
    if (const ComPtr<ITDataCollection> collection = GetDataCollection())
        collection->insert(0, Entry);
    Item->Entry = ComPtr<IUnknown>(Entry);
    Node->SetImageIndex(Image);
    Node->SetSelectedIndex(Image);
    if (Node->parent())
        Node->parent()->setExpanded(true);
    // Refreshes the folder that received the node. The item is listed afterwards, when its entry
    // is set and named, which IndexItem needs to file it under its name.
    UpdateStateIcons(Node->Parent());
    AddItemToList(Item);
    Notify(NotifyCode, Item->Entry);
}

TDataItem_ *TDataTree_::AddGrid(const QString &Caption, qint32 CSID, double HOrigin, double VOrigin, double HSize,
                                double VSize)
{
    if (HSize <= 0 || VSize <= 0)
        return nullptr;
    // The grid entry comes first: without it no item is made.
    ComPtr<ITGridEntry> grid;
    try {
        grid = CoTGridEntry::Create();
    } catch (...) {
        return nullptr;
    }
    if (!grid)
        return nullptr;
    TDataItem_ *item = nullptr;
    try {
        item = new TDataItem_(di_grid, this);
        TTreeNode *node = NewItemNode();
        node->setText(0, Caption);
        node->SetData(item);
        item->Node = node;
        grid->setCaption(Caption);
        // The name and the settings are put in before PlaceNewEntryItem, because the collection is
        // searched by name and IndexItem stores the name found at that moment. The tick count
        // serves to tell one grid from the next.
        grid->setName(QStringLiteral("G_") + QString::number(GetTickCount()));
        grid->setHOrigin(HOrigin);
        grid->setVOrigin(VOrigin);
        grid->setHDistance(HSize);
        grid->setVDistance(VSize);
        grid->setCsID(CSID);
        grid->connect(1);
        PlaceNewEntryItem(item, node, ComPtr<ITDataEntry>(grid), 9, NOTIFY_GRIDCREATED);
    } catch (...) {
        // After a failure the half-made item stays in the tree and is returned, listed so that it
        // can be found and deleted. AddMapSheetByParams does it the other way and takes everything
        // back.
        if (item && !Items.contains(item))
            AddItemToList(item);
    }
    return item;
}

// The origin and sizes come in pixels of the active map window and are turned into map units;
// without a window, or when a conversion fails, no grid is made.
TDataItem_ *TDataTree_::AddGridEx(const QString &Caption, qint32 CSID, double HOrigin, double VOrigin, double HSize,
                                  double VSize)
{
    TMapWindow_ *window = Application ? Application->ActiveMapWindow() : nullptr;
    const ComPtr<IMirOcxCtr> ocx = window ? window->Ocx() : nullptr;
    if (!ocx)
        return nullptr;
    double v = 0, h = 0, v0 = 0, h0 = 0, v1 = 0, h1 = 0;
    if (FAILED(ocx->PixelToMap(HOrigin, VOrigin, v, h)) || FAILED(ocx->PixelToMap(0, 0, v0, h0))
        || FAILED(ocx->PixelToMap(HSize, VSize, v1, h1)))
        return nullptr;
    // A size is the distance between the map positions of pixel (0, 0) and pixel (HSize, VSize):
    // where one pixel covers 2.5 units, 100 pixels give 250. The absolute value is needed because
    // a map axis can run against the pixel rows, and AddGrid refuses sizes of zero or less.
    return AddGrid(Caption, CSID, h, v, qAbs(h1 - h0), qAbs(v1 - v0));
}

bool TDataTree_::GetGridByDialog(double &HOrigin, double &VOrigin, double &HSize, double &VSize, qint32 &CSID,
                                 bool &ByCursor)
{
    return ShowNewGridDialog(Application ? Application->GetMainForm() : nullptr, Application, HOrigin, VOrigin,
                             HSize, VSize, CSID, ByCursor);
}

TDataItem_ *TDataTree_::AddMapSheetByParams(const QString &Description, const QString &SheetType,
                                            const QString &SheetSubtype, qint32 ScaleNumber)
{
    TDataItem_ *item = nullptr;
    ComPtr<ITMapSheetEntry> sheet;
    try {
        item = new TDataItem_(di_mapSheet, this);
        TTreeNode *node = NewItemNode();
        node->setText(0, Description);
        node->SetData(item);
        item->Node = node;
        sheet = CoTMapSheetEntry::Create();
        sheet->setCaption(Description);
        sheet->setName(QStringLiteral("MS_") + QString::number(GetTickCount()) + QLatin1Char('_') + SheetType);
        sheet->setSeriesName(SheetType);
        sheet->setSubtype(SheetSubtype);
        sheet->setScaleNumber(ScaleNumber);
        sheet->connect(1);
        PlaceNewEntryItem(item, node, ComPtr<ITDataEntry>(sheet), 8, NOTIFY_MAPSHEETCREATED);
        return item;
    } catch (...) {
        // The half-made item goes with its node; the new entry leaves the collection again.
        if (sheet)
            if (const ComPtr<ITDataCollection> collection = GetDataCollection()) {
                // The collection finds by name and another entry may bear the same one, so the
                // object found is compared with the new sheet before anything is deleted.
                const qint32 index = collection->indexOfName(sheet->name());
                if (index >= 0 && SameObject(collection->item(index).get(), sheet.get()))
                    collection->Delete(index);
            }
        if (item) {
            // With the entry gone, the item's destructor has nothing to look for in the
            // collection. The node is read before the item is freed and deleted after it, since
            // freeing an item clears the node's data but leaves the node in the view.
            item->Entry = {};
            TTreeNode *node = item->Node;
            FreeItem(item);
            delete node;
        }
        return nullptr;
    }
}

TDataItem_ *TDataTree_::AddMapSheetByDialog()
{
    QString description, series, subtype;
    qint32 scale = 0;
    if (!ShowMapSheetDialog(Application ? Application->GetMainForm() : nullptr,
                            Application ? Application->LanguageManager() : nullptr, description, series, subtype,
                            scale))
        return nullptr;
    return AddMapSheetByParams(description, series, subtype, scale);
}

// ---------------------------------------------------------------------------------------------------------------
// Images

qint32 TDataTree_::GetEntryImageIndex(const ComPtr<IUnknown> &Entry)
{
    // The order of the tests decides the picture. The flag for edited shapefiles is looked at
    // before most providers, so such a database shows 12 whatever its provider says; the ".mdb"
    // extension and the server text count only when no provider has matched. An entry that is none
    // of these kinds gives 0.
    if (!Entry)
        return 0;
    if (Entry.query<ITRasterEntry>())
        return 2;
    if (Entry.query<ITGridEntry>())
        return 9;
    if (Entry.query<ITMapSheetEntry>())
        return 8;
    const ComPtr<ITSimpleFeatureEntry> database = Entry.query<ITSimpleFeatureEntry>();
    if (!database)
        return 0;
    const QString provider = database->provider();
    const auto is = [&provider](const QString &P) { return SameName(provider, P); };
    if (is(PROVIDER_DGN) || is(QStringLiteral("MRDGN8.DSO")))
        return 11;
    if (database->flags() & DATAFLAG_SHPFOREDIT)
        return 12;
    if (is(PROVIDER_SHP))
        return 12;
    if (is(PROVIDER_GEOMEDIA) || is(PROVIDER_OCI) || is(PROVIDER_POSTGIS))
        return 13;
    if (is(PROVIDER_OGR))
        return 14;
    if (is(PROVIDER_VYK))
        return 15;
    if (is(PROVIDER_DWG))
        return 18;
    if (is(PROVIDER_ATLAS))
        return 23;
    if (HasMdbExtension(database->itemPath()))
        return 13;
    if (!database->serverText().isEmpty())
        return 13;
    return 10;
}

qint32 TDataTree_::GetTableImageIndex(const ComPtr<IUnknown> &Table)
{
    const ComPtr<ITSimpleFeatureTable> table = Table.query<ITSimpleFeatureTable>();
    if (!table)
        return 0;
    switch (table->geometryType()) {
    case 1: case 4: return table->isTextTable() ? 6 : 3;
    case 2: case 5: return 4;
    case 3: case 6: return 5;
    default: return 0;
    }
}

qint32 TDataTree_::TableGeometryGroup(const ComPtr<IUnknown> &Table)
{
    const ComPtr<ITSimpleFeatureTable> table = Table.query<ITSimpleFeatureTable>();
    if (!table)
        return 0;
    // Text tables form a group of their own, whatever geometry type they report; 17 is none of the
    // types the picture functions here tell apart.
    return table->isTextTable() ? 17 : table->geometryType();
}

// ---------------------------------------------------------------------------------------------------------------
// Queries and finders

TDataItem_ *TDataTree_::GetSelectedItem() const
{
    return TreeView ? ItemOfNode(TreeView->Selected()) : nullptr;
}

bool TDataTree_::IsChildNode(QTreeWidgetItem *Parent, QTreeWidgetItem *Node) const
{
    return Parent && Node && Parent->childCount() > 0 && Node->parent() == Parent;
}

// ---------------------------------------------------------------------------------------------------------------
// The indexes

void TDataTree_::AddItemToList(TDataItem_ *Item)
{
    // The place in Items matters: searches with several hits return the one listed first. Call
    // this once per item and after its entry is set, as IndexItem skips an item that is already
    // marked.
    Items.append(Item);
    IndexItem(Item);
}

void TDataTree_::IndexItem(TDataItem_ *Item)
{
    if (!Item || Item->FIndexed)
        return;
    Item->FIndexed = true;
    FByID.insert(Item->ID, Item);
    if (!Item->Entry)
        return;
    // The cast to void gives the address of the whole object, so two pointers to different
    // interfaces of one entry lead to the same key. Every lookup in FByEntry has to make its key
    // in the same way.
    const void *object = dynamic_cast<const void *>(Item->Entry.get());
    Item->FIndexedObject = object;
    FByEntry.insert(object, Item);
    const ComPtr<ITDataEntry> entry = Item->Entry.query<ITDataEntry>();
    // The name is kept in the item as it was filed. If the entry's name changes later, this copy
    // is still the right key for taking the item out of the index.
    Item->FIndexedName = entry ? entry->name() : QString();
    FByName.Insert(Item->FIndexedName, Item);
    if (const ComPtr<ITSimpleFeatureTable> table = Item->Entry.query<ITSimpleFeatureTable>()) {
        Item->FIndexedTableID = table->tableID();
        FByTableID.insert(Item->FIndexedTableID, Item);
    }
    // An entry that can tell of a new name gets this tree as its watcher once, however many items
    // share it; the count in FWatched says when the last one has gone. Entries that cannot tell
    // are counted, because while there are any the filed names may be out of date.
    if (auto *watched = dynamic_cast<TWatchedEntry *>(Item->Entry.get())) {
        if (FWatched[watched]++ == 0)
            watched->Watchers.append(this);
    } else {
        ++FUnwatchedNames;
    }
}

void TDataTree_::UnindexItem(TDataItem_ *Item)
{
    if (!Item || !Item->FIndexed)
        return;
    Item->FIndexed = false;
    // A name may become free now, so the sums that GetNewItemName remembers as taken are no longer
    // valid; the new number makes it drop them.
    ++FNamesGeneration;
    if (FByID.value(Item->ID) == Item)
        FByID.remove(Item->ID);
    if (!Item->FIndexedObject)
        return;
    // Key and item are given together, so that other items filed under the same entry or the same
    // name stay in the index.
    FByEntry.remove(Item->FIndexedObject, Item);
    FByName.Remove(Item->FIndexedName, Item);
    if (Item->FIndexedTableID != 0)
        FByTableID.remove(Item->FIndexedTableID, Item);
    Item->FIndexedObject = nullptr;
    Item->FIndexedTableID = 0;
    // The entry is still the item's own here (the item lets it go after this).
    auto *watched = Item->Entry ? dynamic_cast<TWatchedEntry *>(Item->Entry.get()) : nullptr;
    if (watched && FWatched.contains(watched)) {
        if (--FWatched[watched] == 0) {
            FWatched.remove(watched);
            watched->Watchers.removeOne(this);
        }
    } else if (!watched) {
        --FUnwatchedNames;
    }
}

// Object must be the address of the whole object, as IndexItem files it. Several items can show
// one entry and all of them are filed anew. The key to move from is the item's own stored name and
// not Old, which may differ from what was filed.
void TDataTree_::EntryRenamed(const void *Object, const QString &Old, const QString &New)
{
    ++FNamesGeneration;
    for (auto [it, end] = FByEntry.equal_range(Object); it != end; ++it) {
        TDataItem_ *item = it.value();
        FByName.Rename(item->FIndexedName, New, item);
        item->FIndexedName = New;
    }
    Q_UNUSED(Old);
}

TDataItem_ *TDataTree_::FirstListed(const QList<TDataItem_ *> &Found) const
{
    // The hashes return their hits in no useful order, so the list is walked and the first item
    // that is among them wins. This keeps the answer the same as that of a plain search through
    // Items; for none or one hit the walk is saved.
    if (Found.size() <= 1)
        return Found.isEmpty() ? nullptr : Found.first();
    const QSet<TDataItem_ *> found(Found.cbegin(), Found.cend());
    for (TDataItem_ *item : Items)
        if (found.contains(item))
            return item;
    return nullptr;
}

TDataItem_ *TDataTree_::FindByEntry(const ComPtr<IUnknown> &Entry) const
{
    if (!Entry)
        return nullptr;
    return FirstListed(FByEntry.values(dynamic_cast<const void *>(Entry.get())));
}

TDataItem_ *TDataTree_::FindByDataItem(const IMRDataItem *Item) const
{
    if (!Item)
        return nullptr;
    for (TDataItem_ *item : Items)
        if (item->Automation.get() == Item)
            return item;
    return nullptr;
}

TDataItem_ *TDataTree_::FindByNode(const QTreeWidgetItem *Node) const
{
    // Goes by the listed items and compares pointers without looking into the node, so a node that
    // carries no item of this tree simply gives null.
    if (!Node)
        return nullptr;
    for (TDataItem_ *item : Items)
        if (item->Node == Node)
            return item;
    return nullptr;
}

TDataItem_ *TDataTree_::FindByID(qint32 ID) const
{
    return ID == 0 ? nullptr : FByID.value(ID, nullptr);
}

TDataItem_ *TDataTree_::FindByName(const QString &Name) const
{
    if (NamesIndexed())
        return FirstListed(FByName.Find(Name));
    for (TDataItem_ *item : Items)
        if (item->Entry && SameName(item->GetEntryName(), Name))
            return item;
    return nullptr;
}

TDataItem_ *TDataTree_::FindDatabaseByName(const QString &Name) const
{
    if (NamesIndexed()) {
        QList<TDataItem_ *> databases;
        for (TDataItem_ *item : FByName.Find(Name))
            if (item->Kind == di_database && item->Entry.query<ITSimpleFeatureEntry>())
                databases.append(item);
        return FirstListed(databases);
    }
    for (TDataItem_ *item : Items)
        if (item->Kind == di_database && item->Entry.query<ITSimpleFeatureEntry>() && SameName(item->GetEntryName(), Name))
            return item;
    return nullptr;
}

TDataItem_ *TDataTree_::FindDatabaseByMask(qint32 Flags, const QString &Mask) const
{
    // Flags bit 0 (only databases valid for saving under a new name) takes effect with the saving operations.
    Q_UNUSED(Flags);
    const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(Mask),
                                QRegularExpression::CaseInsensitiveOption);
    for (TDataItem_ *item : Items) {
        if (item->Kind != di_database || !item->Entry.query<ITSimpleFeatureEntry>())
            continue;
        const QString name = item->GetEntryName();
        // The mask fits as a pattern for the whole name or as its ending: for "roads.shp" both
        // "*.shp" and ".shp" match, the second one by its ending. The case does not matter in
        // either test.
        if ((re.isValid() && re.match(name).hasMatch()) || name.endsWith(Mask, Qt::CaseInsensitive))
            return item;
    }
    return nullptr;
}

TDataItem_ *TDataTree_::FindDatabaseByCacheID(qint32 ID) const
{
    for (TDataItem_ *item : Items)
        if (item->Kind == di_database)
            if (const auto database = item->Entry.query<ITSimpleFeatureEntry>(); database && database->cacheID() == ID)
                return item;
    return nullptr;
}

QList<TDataItem_ *> TDataTree_::TablesOfID(qint32 TableID) const
{
    QList<TDataItem_ *> found;
    for (auto [it, end] = FByTableID.equal_range(TableID); it != end; ++it)
        // A table's ID is given when the table is made; one that answers another now is not taken.
        if (const auto table = it.value()->Entry.query<ITSimpleFeatureTable>(); table && table->tableID() == TableID)
            found.append(it.value());
    return found;
}

TDataItem_ *TDataTree_::FindTableByCacheID(qint32 ID) const
{
    // The table of the first database (in the order of Items) that holds one of that ID.
    TDataItem_ *first = nullptr;
    qsizetype firstPlace = 0;
    for (TDataItem_ *table : TablesOfID(ID)) {
        TDataItem_ *database = table->GetParentItem();
        if (!database || database->Kind != di_database || !database->Entry.query<ITSimpleFeatureEntry>())
            continue;
        // A database can hold several tables with this ID; just the first of them, by the order of
        // the nodes, may stand for it. Between databases the place in Items decides: with
        // databases at places 12 and 4, the table of the one at 4 is returned.
        if (database->FindTableByID(ID) != table)
            continue;
        const qsizetype place = Items.indexOf(database);
        if (place >= 0 && (!first || place < firstPlace)) {
            first = table;
            firstPlace = place;
        }
    }
    return first;
}

TDataItem_ *TDataTree_::IndexOfCacheTableID(qint32 TableID) const
{
    // Returns an item and no index, despite its name. In contrast to FindTableByCacheID it also
    // finds tables whose parent is not a database item, but only when no database holds a table
    // with the ID.
    const QList<TDataItem_ *> tables = TablesOfID(TableID);
    // The table of the first database (in the order of Items) that holds one of that ID.
    TDataItem_ *first = nullptr;
    qsizetype firstPlace = 0;
    for (TDataItem_ *table : tables) {
        TDataItem_ *database = table->GetParentItem();
        if (!database || database->Kind != di_database || database->FindTableByID(TableID) != table)
            continue;
        const qsizetype place = Items.indexOf(database);
        if (place >= 0 && (!first || place < firstPlace)) {
            first = table;
            firstPlace = place;
        }
    }
    if (first)
        return first;
    // Tables outside a database item (added by callers of their own) are found by their entries.
    for (TDataItem_ *item : Items)
        if (item->Kind == di_table && tables.contains(item))
            return item;
    return nullptr;
}

TDataItem_ *TDataTree_::FindBlockItemByPath(const QString &Path) const
{
    for (TDataItem_ *item : Items)
        if (item->IsMirelBlockDatabase() && SameName(item->GetDatabasePath(), Path))
            return item;
    return nullptr;
}

TDataItem_ *TDataTree_::FindDGNItemByPath(const QString &Path) const
{
    for (TDataItem_ *item : Items)
        if (item->Kind == di_database && item->IsDGN() && SameName(item->GetDatabasePath(), Path))
            return item;
    return nullptr;
}

TDataItem_ *TDataTree_::FindMirelBlock(const QString &Path) const
{
    // Searches the data collection and not the items, so the first block with this path decides.
    // If that entry has no item in this tree, the result is null.
    if (const ComPtr<ITDataCollection> collection = GetDataCollection())
        for (qint32 i = 0; i < collection->count(); ++i) {
            const ComPtr<IUnknown> entry(collection->item(i));
            if (IsMirelBlock(entry) && SameName(entry.query<ITSimpleFeatureEntry>()->itemPath(), Path))
                return FindByEntry(entry);
        }
    return nullptr;
}

ComPtr<ITRasterEntry> TDataTree_::FindRasterByName(const QString &Path) const
{
    if (const ComPtr<ITDataCollection> collection = GetDataCollection())
        for (const ComPtr<ITDataEntry> &entry : collection->itemsByPath(Path))
            if (const auto raster = ComPtr<IUnknown>(entry).query<ITRasterEntry>())
                return raster;
    return {};
}

TDataItem_ *TDataTree_::FindTable(const QString &Name) const
{
    // The first dot separates: "city.roads" is table "roads" in "city", and "a.b.c" is table "b.c"
    // in "a". A database whose own name contains a dot is therefore not reached this way. If the
    // name before the dot belongs to something other than a database, FindTableByName gives null.
    const qsizetype dot = Name.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return nullptr;
    TDataItem_ *database = FindByName(Name.left(dot));
    return database ? database->FindTableByName(Name.mid(dot + 1)) : nullptr;
}

TDataItem_ *TDataTree_::FindChildByCaption(const QString &Caption, TDataItem_ *Parent) const
{
    // Looks at the direct children only, and a null Parent means the project. Captions are
    // compared as shown, so a translated or edited caption counts and not the entry's name.
    const TDataItem_ *parent = Parent ? Parent : FProjectItem;
    for (int i = 0; parent && i < parent->GetChildCount(); ++i)
        if (TDataItem_ *child = parent->GetChildItem(i); child && SameName(child->GetCaption(), Caption))
            return child;
    return nullptr;
}

TDataItem_ *TDataTree_::FindBySourcePath(const QString &Path) const
{
    if (Path.isEmpty())
        return nullptr;
    // Both sides are made absolute before the comparison, so a relative path matches too, taken
    // from the current folder. Links are not followed: a file reached by way of a link counts as
    // another path. Tables are left out, as they would answer the path of their database.
    const QString wanted = QFileInfo(Path).absoluteFilePath();
    for (TDataItem_ *item : Items) {
        if (item->Kind != di_database && item->Kind != di_raster)
            continue;
        const QString path = item->GetSourcePath();
        if (!path.isEmpty() && QFileInfo(path).absoluteFilePath().compare(wanted, Qt::CaseInsensitive) == 0)
            return item;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// Removing

void TDataTree_::ForgetInMapWindows(TDataItem_ *Item)
{
    // A layer still holding an item that goes loses its reference to it (the layers of closed data have left the
    // legends before).
    if (!Application || !Application->GetMapWindows())
        return;
    for (int i = 0; i < Application->GetMapWindows()->Count(); ++i)
        if (TMapWindow_ *window = Application->GetMapWindows()->Items(i); window && window->Legend)
            for (int j = 0; j < window->Legend->Count(); ++j)
                if (TMapLegendItem_ *layer = window->Legend->GetItemByIndex(j); layer && layer->DataItem == Item)
                    layer->DataItem = nullptr;
}

void TDataTree_::ForgetInMapWindows(const QSet<TDataItem_ *> &Going)
{
    // Does for a whole set what the other form does for one item, in a single pass over the
    // layers. The cast looks into the object that a layer points to, so the items must still be
    // alive when this is called.
    if (Going.isEmpty() || !Application || !Application->GetMapWindows())
        return;
    for (int i = 0; i < Application->GetMapWindows()->Count(); ++i)
        if (TMapWindow_ *window = Application->GetMapWindows()->Items(i); window && window->Legend)
            for (int j = 0; j < window->Legend->Count(); ++j)
                if (TMapLegendItem_ *layer = window->Legend->GetItemByIndex(j);
                    layer && layer->DataItem && Going.contains(dynamic_cast<TDataItem_ *>(layer->DataItem)))
                    layer->DataItem = nullptr;
}

void TDataTree_::FreeChildNodes(TTreeNode *Node)
{
    if (!Node || Node->childCount() == 0)
        return;
    // The children leave the view at once: one removal of rows, not one for each, which would have the view's
    // model search and shift its rows again for every node.
    const QList<QTreeWidgetItem *> children = Node->takeChildren();
    QList<TDataItem_ *> going;
    // Serves as a stack: children are pushed in reverse and taken from the end, which gives the
    // order of the view from top to bottom without recursion, however deep the tree is.
    QList<QTreeWidgetItem *> pending(children.crbegin(), children.crend());
    while (!pending.isEmpty()) {
        QTreeWidgetItem *node = pending.takeLast();
        if (TDataItem_ *item = ItemOfNode(node))
            going.append(item);
        for (int i = node->childCount() - 1; i >= 0; --i)
            pending.append(node->child(i));
    }
    const QSet<TDataItem_ *> goingSet(going.cbegin(), going.cend());
    try {
        // Editing ends before any item is freed, and the listener is told while the items still
        // exist.
        if (!FDestroying && EditedItem && goingSet.contains(EditedItem)) {
            EditedItem = nullptr;
            if (OnEditedDatabaseChanged)
                OnEditedDatabaseChanged(nullptr);
        }
    } catch (const std::exception &e) {
        WriteLog(16, SourceTree, QStringLiteral("Remove_ - error:") + ExceptionMessage(e));
    }
    QSet<const void *> entries;
    for (TDataItem_ *item : going) {
        // Comes first for each item, since UnindexItem reads the entry, which is let go further
        // down. The keys of the entries are collected for the single pass over the collection.
        UnindexItem(item);
        if (item->Entry)
            entries.insert(dynamic_cast<const void *>(item->Entry.get()));
    }
    Items.removeIf([&goingSet](TDataItem_ *Item) { return goingSet.contains(Item); });
    // The entries of the items leave the collection, walked once from its end (so that taking every entry out
    // costs no shifting of the others).
    if (!FDestroying && !entries.isEmpty()) {
        try {
            if (const ComPtr<ITDataCollection> collection = GetDataCollection())
                for (qint32 i = collection->count() - 1; i >= 0 && !entries.isEmpty(); --i)
                    if (entries.remove(dynamic_cast<const void *>(collection->item(i).get())))
                        collection->Delete(i);
        } catch (const std::exception &e) {
            WriteLog(16, SourceTree, QStringLiteral("Remove_ - error:") + ExceptionMessage(e));
        }
    }
    // Has to stand before the loop that frees the items, because it looks into the objects that
    // the layers point to.
    ForgetInMapWindows(goingSet);
    for (TDataItem_ *&field : {std::ref(EditedItem), std::ref(DragItem), std::ref(SavedEditedItem),
                               std::ref(SelectedInList)})
        if (field && goingSet.contains(field))
            field = nullptr;
    // The nodes are detached but still exist here, and must: each item's destructor clears the
    // data of its node. They are deleted after this loop.
    for (TDataItem_ *item : going) {
        if (CaptionEditNode && item->Node == CaptionEditNode)
            CaptionEditNode = nullptr;
        // Everything the item's destructor would do with the tree is done above for all of them.
        item->Tree = nullptr;
        item->Entry = {};
        FreeItem(item);
    }
    // A detached node frees its children with it.
    qDeleteAll(children);
}

// Takes the item out of the tree's records and its entry out of the collection, but frees neither
// the item nor its node. A second call for the same item, as its destructor makes, finds nothing
// left to do, because the entry has been let go.
void TDataTree_::RemoveItem(TDataItem_ *Item)
{
    if (!Item)
        return;
    try {
        // Covers the edited item itself and anything below it, so that removing a table of the
        // edited database ends the editing as well.
        if (EditedItem && Item->Node && EditedItem->Node && InSubtree(Item->Node, EditedItem->Node)) {
            EditedItem = nullptr;
            if (OnEditedDatabaseChanged)
                OnEditedDatabaseChanged(nullptr);
        }
        // Stands before the entry is let go, as the index needs it to give back the watcher.
        UnindexItem(Item);
        Items.removeAll(Item);
        if (Item->Entry) {
            const QString name = Item->GetEntryName();
            if (const ComPtr<ITDataCollection> collection = GetDataCollection()) {
                const qint32 index = collection->indexOfName(name);
                // Only the item's own entry leaves the collection (a table of the same name as a database
                // leaves the database alone).
                if (index >= 0 && SameObject(collection->item(index).get(), Item->Entry.get()))
                    collection->Delete(index);
            }
            Item->Entry = {};
        }
    } catch (const std::exception &e) {
        const auto *error = dynamic_cast<const Exception *>(&e);
        WriteLog(16, SourceTree, QStringLiteral("Remove_ - error:") + (error ? error->Message() : QString::fromUtf8(e.what())));
    }
}

void TDataTree_::FreeItem(TDataItem_ *Item)
{
    try {
        delete Item;
    } catch (...) {
        // Freeing an item: a failure there has nobody left to tell, and freeing must not throw.
    }
}

void TDataTree_::DeleteChildren(TDataItem_ *Item)
{
    if (!Item)
        return;
    try {
        // Does more than its name says: the item itself leaves the list and the collection too,
        // unless it is the project. Its object and node stay for the caller; DeleteItem frees them
        // right after.
        if (Item != FProjectItem)
            RemoveItem(Item);
        FreeChildNodes(Item->Node);
    } catch (const std::exception &e) {
        const auto *error = dynamic_cast<const Exception *>(&e);
        WriteLog(16, SourceTree, QStringLiteral("DeleteItem - error:") + (error ? error->Message() : QString::fromUtf8(e.what())));
    }
}

void TDataTree_::DeleteItem(TDataItem_ *Item)
{
    if (!Item)
        return;
    if (Item == SavedEditedItem)
        SavedEditedItem = nullptr;
    // Node and next selection are settled before anything is deleted; afterwards the item is gone
    // and its neighbours could not be found from it. A node inside the subtree must not be chosen,
    // as it would be freed before it is selected.
    TTreeNode *node = Item->Node;
    // The node to select afterwards: the next visible one outside the deleted subtree, else the previous one,
    // else the parent; the root when the whole tree below it goes.
    QTreeWidgetItem *next = nullptr;
    if (node && TreeView && Item == FProjectItem) {
        next = node;
    } else if (node && TreeView) {
        for (QTreeWidgetItem *below = TreeView->itemBelow(node); below; below = TreeView->itemBelow(below))
            if (!InSubtree(below, node)) {
                next = below;
                break;
            }
        if (!next)
            next = TreeView->itemAbove(node);
        if (!next)
            next = node->parent();
        if (!next && Item == FProjectItem)
            next = node;
    }
    // The two flags tell the catch which locks are still held. Each is cleared just before its
    // lock is given back, so a failure inside EndUpdate does not lead to a second one for the same
    // lock.
    bool updating = false;
    bool legends = false;
    try {
        WriteLog(64, SourceItem, QStringLiteral("Begin Delete"));
        BeginUpdate();
        updating = true;
        WriteLog(64, SourceItem, QStringLiteral("MapWindows.BeginUpdateLegends"));
        if (Application && Application->GetMapWindows()) {
            Application->GetMapWindows()->BeginUpdate();
            legends = true;
        }
        WriteLog(64, SourceItem, QStringLiteral("DisconnectData"));
        // The whole subtree is closed while items, entries and nodes are still complete, because
        // layers and windows are found through them. Freeing comes after it.
        Item->DisconnectData(true);
        WriteLog(64, SourceItem, QStringLiteral("DeleteItem"));
        DeleteChildren(Item);
        if (Item != FProjectItem) {
            // For the project item only the children go; the item and its node stay for the life
            // of the tree. For the others the data is cleared, then the item freed, then the node,
            // as the item's destructor still reaches for its node.
            if (node)
                node->SetData(nullptr);
            FreeItem(Item);
            delete node;
        }
        if (Application)
            Application->MarkProjectModified();
        else if (OnChange)
            OnChange(this);
        if (legends) {
            legends = false;
            Application->GetMapWindows()->EndUpdate();
        }
        if (TreeView)
            TreeView->SetSelected(next);
        updating = false;
        EndUpdate();
        UpdateStateIcons(FProjectItem->Node);
        if (Application)
            Application->RefreshKernelObjects(QStringLiteral("dataTree.selected"));
        WriteLog(64, SourceItem, QStringLiteral("End Delete"));
    } catch (...) {
        if (legends)
            Application->GetMapWindows()->EndUpdate();
        if (updating)
            EndUpdate();
    }
}

bool TDataTree_::RemoveDataItem(const IMRDataItem *Item)
{
    TDataItem_ *item = FindByDataItem(Item);
    return item && item->Remove();
}

bool TDataTree_::RemoveAll()
{
    if (FProjectItem)
        FProjectItem->Remove();
    // Goes by way of Remove, so the restrictions hold here too. The answer is true also when
    // Remove refused, and so does not tell whether the tree is empty.
    return true;
}

void TDataTree_::RemoveBySourcePaths(const QStringList &Paths)
{
    for (const QString &path : Paths) {
        TDataItem_ *found = nullptr;
        // Each path starts a new walk, as the removal before it has changed the nodes, and the
        // item found is removed after its walk has ended. The walk meets a database before its
        // tables, which answer the same path, so the database is what gets removed. One item goes
        // for each path.
        QTreeWidgetItemIterator it(FProjectItem->Node);
        for (++it; *it && InSubtree(*it, FProjectItem->Node); ++it)
            if (TDataItem_ *item = ItemOfNode(*it); item && SameName(item->GetSourcePath(), path)) {
                found = item;
                break;
            }
        if (found)
            found->Remove();
    }
}

void TDataTree_::Clear()
{
    // The lists of data still waiting to be opened are emptied first, so that nothing of the old
    // project is opened in the cleared tree. The project item stays and gets its default caption
    // back.
    FNotOpened.clear();
    FWmsOpenLayers.clear();
    RemoveAll();
    if (FProjectItem)
        FProjectItem->SetCaption(LangText(QStringLiteral("txProject"), QStringLiteral("Project")));
}

// ---------------------------------------------------------------------------------------------------------------
// Connecting a subtree

void TDataTree_::OpenDataInNode(TTreeNode *Node, QList<TDataItem_ *> *NewlyConnected)
{
    // Opens the node's own item and then all below it. NewlyConnected, when given, receives the
    // items that were not connected before and are now; items that were connected already, failed,
    // or still wait for a server are not in it.
    if (!Node)
        return;
    const auto connectedOf = [](TDataItem_ *Item) {
        const ComPtr<ITDataEntry> entry = Item->Entry.query<ITDataEntry>();
        return entry && entry->connected();
    };
    if (TDataItem_ *item = ItemOfNode(Node)) {
        const bool tracked = NewlyConnected && item->Entry;
        const bool before = tracked && connectedOf(item);
        item->OpenData();
        if (tracked && !before && connectedOf(item))
            NewlyConnected->append(item);
        // A WMS server is asked on a thread: the nodes below it are those of its last connection. Its layers open
        // when it answers.
        // A server's feature source likewise: its tables open when it answers.
        const ComPtr<ITWMSEntry> wms =
            item->Kind == di_WMSServer ? item->Entry.query<ITWMSEntry>() : ComPtr<ITWMSEntry>();
        if ((wms && wms->connecting()) || (item->Kind == di_database && ServerSourceConnecting(item->Entry))) {
            const ComPtr<ITDataEntry> entry = item->Entry.query<ITDataEntry>();
            // An earlier request for the same source is replaced, so that its answer opens the
            // layers once. What is kept is whether the caller wanted a list and not the list
            // itself, which belongs to the caller and may be gone when the answer comes.
            FWmsOpenLayers.removeIf([&entry](const QPair<ComPtr<ITDataEntry>, bool> &p) {
                return SameObject(p.first.get(), entry.get());
            });
            FWmsOpenLayers.append({entry, NewlyConnected != nullptr});
            return;
        }
    }
    // The count is asked anew in each round and the children are read after OpenData, since
    // opening a database replaces its child nodes.
    for (int i = 0; i < Node->childCount(); ++i) {
        TTreeNode *child = Node->Child(i);
        // A child with children of its own goes through this method again. A leaf is opened right
        // here and not descended into, even if opening gives it children.
        if (child->childCount() > 0) {
            OpenDataInNode(child, NewlyConnected);
            continue;
        }
        TDataItem_ *item = ItemOfNode(child);
        if (!item)
            continue;
        try {
            if (NewlyConnected && item->Entry) {
                if (connectedOf(item))
                    continue;
                item->OpenData();
                if (connectedOf(item))
                    NewlyConnected->append(item);
            } else {
                item->OpenData();
            }
        } catch (...) {
            // A child that cannot be opened is skipped without a word; the others still open.
        }
    }
}

void TDataTree_::CloseDataInNode(TTreeNode *Node)
{
    if (!Node)
        return;
    TDataItem_ *item = ItemOfNode(Node);
    if (item)
        item->CloseData();
    // CloseData has already dealt with the tables of a database and the layers of a server, so
    // their children are not visited. This also holds when closing was refused: the tables then
    // stay connected together with their database.
    if (Node->childCount() > 0 && !(item && (item->Kind == di_database || item->Kind == di_WMSServer)))
        for (int i = 0; i < Node->childCount(); ++i)
            CloseDataInNode(Node->Child(i));
}

// ---------------------------------------------------------------------------------------------------------------
// Classification by entry

bool TDataTree_::IsAtlasDMTEntry(const ComPtr<IUnknown> &Entry) { return ProviderIs(Entry, {"MRAtlasPrv.DsoDmt"}); }

bool TDataTree_::IsDGNEntry(const ComPtr<IUnknown> &Entry) { return ProviderIs(Entry, {"MRDGN.DSO", "MRDGN8.DSO"}); }

bool TDataTree_::IsDWGEntry(const ComPtr<IUnknown> &Entry) { return ProviderIs(Entry, {"MRDWG.DSO"}); }

bool TDataTree_::IsMapInfoEntry(const ComPtr<IUnknown> &Entry) { return ProviderIs(Entry, {"MROGRPRV.DSO"}); }

bool TDataTree_::IsMDBEntry(const ComPtr<IUnknown> &Entry)
{
    const ComPtr<ITSimpleFeatureEntry> database = Entry.query<ITSimpleFeatureEntry>();
    return database && HasMdbExtension(database->itemPath());
}

bool TDataTree_::IsVYKEntry(const ComPtr<IUnknown> &Entry) { return ProviderIs(Entry, {"MRVYKPrv.DSOVYK"}); }

bool TDataTree_::IsShapeFileEntry(const ComPtr<IUnknown> &Entry) { return ProviderIs(Entry, {"MRSHP.DSO"}); }

bool TDataTree_::IsMirelBlock(const ComPtr<IUnknown> &Entry)
{
    const ComPtr<ITSimpleFeatureEntry> database = Entry.query<ITSimpleFeatureEntry>();
    return database && SameName(database->provider(), PROVIDER_MIREL) && !HasMdbExtension(database->itemPath());
}

bool TDataTree_::IsDBViewEntry(const ComPtr<IUnknown> &Entry)
{
    // PostGIS views count too, so that an open one is found and not opened twice.
    const ComPtr<ITSimpleFeatureEntry> database = Entry.query<ITSimpleFeatureEntry>();
    return database && ProviderIs(Entry, {"MRGDOPRV.DSO", "MROCIPRV.DSO", "MRPostGIS.DSOPost"})
           && !database->viewName().isEmpty();
}

bool TDataTree_::IsSHPForEditEntry(const ComPtr<IUnknown> &Entry)
{
    const ComPtr<ITDataEntry> entry = Entry.query<ITDataEntry>();
    if (!entry)
        return false;
    // A database answers from its own flags, a table from those of its database. Other entries
    // give false.
    if (Entry.query<ITSimpleFeatureEntry>())
        return (entry->flags() & DATAFLAG_SHPFOREDIT) != 0;
    if (const ComPtr<ITSimpleFeatureTable> table = Entry.query<ITSimpleFeatureTable>())
        if (const ComPtr<ITSimpleFeatureEntry> database = table->database())
            return (database->flags() & DATAFLAG_SHPFOREDIT) != 0;
    return false;
}

template <class Test, class Path>
bool TDataTree_::IsOpenBy(const QString &Wanted, Test &&IsKind, Path &&PathOf) const
{
    const ComPtr<ITDataCollection> collection = GetDataCollection();
    if (!collection)
        return false;
    // The collection finds its rasters and feature databases by path; the kind decides which path counts.
    for (const ComPtr<ITDataEntry> &found : collection->itemsByPath(Wanted)) {
        const ComPtr<IUnknown> entry(found);
        if (entry && IsKind(entry) && SameName(PathOf(entry), Wanted))
            return true;
    }
    return false;
}

namespace {
QString DatabasePathOf(const ComPtr<IUnknown> &Entry)
{
    const ComPtr<ITSimpleFeatureEntry> database = Entry.query<ITSimpleFeatureEntry>();
    return database ? database->itemPath() : QString();
}
} // namespace

bool TDataTree_::IsOpenAtlasDMT(const QString &Path) const { return IsOpenBy(Path, IsAtlasDMTEntry, DatabasePathOf); }
bool TDataTree_::IsOpenBlock(const QString &Path) const { return IsOpenBy(Path, IsMirelBlock, DatabasePathOf); }
bool TDataTree_::IsOpenDGN(const QString &Path) const { return IsOpenBy(Path, IsDGNEntry, DatabasePathOf); }
bool TDataTree_::IsOpenDWG(const QString &Path) const { return IsOpenBy(Path, IsDWGEntry, DatabasePathOf); }
bool TDataTree_::IsOpenMapInfo(const QString &Path) const { return IsOpenBy(Path, IsMapInfoEntry, DatabasePathOf); }
bool TDataTree_::IsOpenMDB(const QString &Path) const { return IsOpenBy(Path, IsMDBEntry, DatabasePathOf); }
bool TDataTree_::IsOpenShapeFile(const QString &Path) const { return IsOpenBy(Path, IsShapeFileEntry, DatabasePathOf); }
bool TDataTree_::IsOpenVYK(const QString &Path) const { return IsOpenBy(Path, IsVYKEntry, DatabasePathOf); }

bool TDataTree_::IsOpenRaster(const QString &Path) const
{
    // The path function uses the raster without testing it for null. That holds because IsOpenBy
    // asks the kind first and calls for the path only when it matched; the order of the two there
    // must not be turned round.
    return IsOpenBy(
        Path, [](const ComPtr<IUnknown> &E) { return bool(E.query<ITRasterEntry>()); },
        [](const ComPtr<IUnknown> &E) { return E.query<ITRasterEntry>()->itemPath(); });
}

bool TDataTree_::IsOpenView(const QString &DataSource, const QString &Key, const QString &ViewName) const
{
    const ComPtr<ITDataCollection> collection = GetDataCollection();
    if (!collection)
        return false;
    for (qint32 i = 0; i < collection->count(); ++i) {
        const ComPtr<IUnknown> entry(collection->item(i));
        if (!IsDBViewEntry(entry))
            continue;
        const ComPtr<ITSimpleFeatureEntry> database = entry.query<ITSimpleFeatureEntry>();
        // A view counts as open when key, source and view name all match without regard to case.
        // The whole collection is searched, as the same source can hold many open views.
        if (SameName(database->viewKey(), Key) && SameName(database->itemPath(), DataSource)
            && SameName(database->viewName(), ViewName))
            return true;
    }
    return false;
}

void TDataTree_::ListMirelBlocks(QStringList &List, QList<TDataItem_ *> &Objects) const
{
    for (TDataItem_ *item : Items)
        if (item->IsMirelBlockDatabase()) {
            List << item->GetDatabasePath();
            Objects << item;
        }
}

// Builds a name from a sum over the path and the short file name. For a missing path "AB" the
// short name is "DATA" and the sum 1*65 + 2*66 = 197, C5 in hex, which gives "000000C5_DATA"; if
// that is taken, "000000C6_DATA" is next. The name is not reserved: until an entry bears it,
// another call for the same path returns it again.
QString TDataTree_::GetNewItemName(const QString &Path) const
{
    QString shortName = GetShortDataName(Path);
    shortName = shortName.isEmpty() ? QStringLiteral("DATA") : FileNameOf(shortName);
    quint32 sum = 0;
    const QByteArray bytes = AnsiBytes(Path);
    for (int i = 0; i < bytes.size(); ++i)
        sum += quint32(i + 1) * quint8(bytes[i]);
    // These characters become "_" in the short name, so "roads.shp" ends as "roads_shp". This is
    // done before build captures the text, so all tries use the replaced form.
    for (const char c : {'\\', ' ', ':', '.'})
        shortName.replace(QLatin1Char(c), QLatin1Char('_'));
    // Uniqueness is tested on the name as it is used, after the cut to 32 characters, in the tree's index of names
    // (sums of paths lie close together, so a name may be tried many times). While the tree holds entries that do
    // not tell of a new name, their names are gathered once.
    const auto build = [&shortName](quint32 Sum) { return (HexText(Sum, 8) + QLatin1Char('_') + shortName).left(32); };
    TTextIndex<const TDataItem_ *> gathered;
    if (!NamesIndexed())
        for (const TDataItem_ *item : Items)
            if (item->Entry)
                gathered.Insert(item->GetEntryName(), item);
    const auto taken = [&](const QString &Name) {
        return NamesIndexed() ? !FByName.Find(Name).isEmpty() : gathered.Contains(Name);
    };
    // Names are only added while no item leaves and no entry is renamed: a sum found taken before is taken still,
    // and the search goes on from where it ended then. The sums passed now lead to the one found free.
    TTakenSums *marks = NamesIndexed() ? &FTakenSums[build(0).mid(9)] : nullptr;
    // The marks are filed by the part after the eight digits and the "_", at most 23 characters,
    // because short names that agree up to the cut compete for the same names. Marks of an older
    // generation are thrown away whole.
    if (marks && marks->Generation != FNamesGeneration)
        *marks = {FNamesGeneration, {}};
    QVarLengthArray<quint32, 16> passed;
    QString name;
    for (;;) {
        if (marks)
            if (const auto next = marks->Next.constFind(sum); next != marks->Next.constEnd()) {
                passed.append(sum);
                sum = *next;
                continue;
            }
        name = build(sum);
        if (!taken(name))
            break;
        passed.append(sum);
        ++sum;
    }
    if (marks)
        for (const quint32 passedSum : passed)
            marks->Next.insert(passedSum, sum);
    return name;
}

// ---------------------------------------------------------------------------------------------------------------
// Update lock and state icons

void TDataTree_::BeginUpdate()
{
    WriteLog(64, QStringLiteral("ITDataTree"), QStringLiteral("BeginUpdate ") + QString::number(UpdateCount));
    // Calls can be nested: only the outermost one locks the view, the others just raise the count.
    // While it is above zero, the state icons are not refreshed.
    if (UpdateCount == 0 && TreeView)
        TreeView->BeginUpdate();
    ++UpdateCount;
}

void TDataTree_::EndUpdate()
{
    // One call too many leaves the count at 0, and the view is unlocked only if it was locked by
    // this tree. With two BeginUpdate calls the first EndUpdate only lowers the count to 1; the
    // second unlocks the view and brings the marks up to date that were held back meanwhile.
    const bool locked = UpdateCount > 0;
    UpdateCount = std::max(UpdateCount - 1, 0);
    if (UpdateCount == 0) {
        if (locked && TreeView)
            TreeView->EndUpdate();
        if (FProjectItem)
            UpdateStateIcons(FProjectItem->Node);
    }
    WriteLog(64, QStringLiteral("ITDataTree"), QStringLiteral("EndUpdate ") + QString::number(UpdateCount));
}

namespace {
// Items whose node shows no connection mark.
bool ItemWithoutMark(const TDataItem_ *Item)
{
    return !Item || Item->Kind == di_table || Item->Kind == di_WMSLayer || Item->Kind == di_AnotDB
           || Item->Kind == di_AnotLayer;
}

// Items whose connection is their entry's own.
bool ItemOfOwnConnection(const TDataItem_ *Item)
{
    switch (Item->Kind) {
    case di_raster: case di_database: case di_table: case di_mapSheet: case di_grid: case di_WMSServer:
    case di_WMSLayer:
        return true;
    default:
        return false;
    }
}
} // namespace

// A folder's status from its children's marks, which are up to date (a marked child's own status is its mark; a
// child without mark answers its own).
qint32 TDataTree_::StatusOfChildMarks(TTreeNode *Node) const
{
    // Gives 0 for a node without children, the common status when all agree, and -1 as soon as one
    // differs. It reads one level and does not go deeper, so the marks of the children must have
    // been set before.
    qint32 status = 0;
    for (int i = 0; i < Node->childCount(); ++i) {
        TTreeNode *child = Node->Child(i);
        const TDataItem_ *childItem = ItemOfNode(child);
        const qint32 childStatus = childItem && ItemWithoutMark(childItem) ? childItem->GetConnectStatus()
                                                                            : StateIndexToConnectStatus(child->StateIndex());
        if (i == 0)
            status = childStatus;
        else if (childStatus != status)
            return -1;
    }
    return status;
}

void TDataTree_::UpdateStateIconsUpward(TTreeNode *Node)
{
    if (UpdateCount > 0 || !TreeView || TreeView->isHidden() || !FProjectItem || !Node)
        return;
    // The short way builds on the marks above the new node being right. When that is not known,
    // the whole tree is gone through once, which also makes them right for the next addition.
    if (!FMarksCurrent) {
        UpdateStateIcons(FProjectItem->Node);
        return;
    }
    MarkSubtree(Node);
    // The folders above the new node: each one's status changes only with that of its child on the way, so that a
    // folder of many children is not gone through again.
    const TDataItem_ *newItem = ItemOfNode(Node);
    // The value is not used on the first step, where the parent is handled by the branch for the
    // new node; from then on it holds the status that the child on the way had before.
    qint32 childOld = 0;
    qint32 childNew = newItem && ItemWithoutMark(newItem) ? newItem->GetConnectStatus()
                                                           : StateIndexToConnectStatus(Node->StateIndex());
    for (TTreeNode *node = Node->Parent(); node; node = node->Parent()) {
        const TDataItem_ *item = ItemOfNode(node);
        // Reached when the new node lies under a database, a server or a node without an item. The
        // status of those does not come from their children, so the stepwise way does not apply
        // and the whole tree is marked instead.
        if (ItemWithoutMark(item) || ItemOfOwnConnection(item)) {
            UpdateStateIcons(FProjectItem->Node);
            return;
        }
        const qint32 old = StateIndexToConnectStatus(node->StateIndex());
        qint32 now = old;
        // A folder with status 1 that receives an unconnected item goes to -1, since 1 and 0
        // differ; one that already was -1 stays so. If the node is the only child, the folder
        // simply takes over its status.
        if (node == Node->Parent()) {
            // The new node joins the others: the same status as theirs keeps the folder's, another one mixes it.
            now = node->childCount() == 1 ? StatusOfChildMarks(node) : (old == childNew ? old : -1);
        } else if (childNew == childOld) {
            return;
        } else {
            // A mixed child makes the folder mixed without a look at the others. Otherwise the
            // child has changed to 0 or 1, and its brothers have to be read again to see whether
            // all agree now.
            now = childNew == -1 ? -1 : StatusOfChildMarks(node);
        }
        node->SetStateIndex(ConnectStatusToStateIndex(now));
        childOld = old;
        childNew = now;
    }
}

void TDataTree_::UpdateStateIcons(TTreeNode *Node)
{
    if (UpdateCount > 0 || !TreeView || TreeView->isHidden() || !FProjectItem) {
        // Marks left as they were: the next addition goes through the whole tree.
        FMarksCurrent = false;
        return;
    }
    // Without a node only the project's mark is set. Its status is worked out by GetConnectStatus,
    // which asks the items below and does not need their marks, except for folders without
    // children.
    if (!Node) {
        if (FProjectItem->Node)
            FProjectItem->Node->SetStateIndex(ConnectStatusToStateIndex(FProjectItem->GetConnectStatus()));
        return;
    }
    MarkSubtree(Node);
    // The nodes above a subtree keep their marks: they are known to be right again after a pass over the whole tree.
    FMarksCurrent = Node == FProjectItem->Node;
}

void TDataTree_::MarkSubtree(TTreeNode *Node)
{
    // Children first, so that a folder's status is computed from states already refreshed.
    for (int i = 0; i < Node->childCount(); ++i)
        MarkSubtree(Node->Child(i));
    // A node without an item counts as one without a mark and is dealt with by the first branch,
    // so the item can be used in the branches after it without a test for null.
    const TDataItem_ *item = ItemOfNode(Node);
    if (ItemWithoutMark(item))
        Node->SetStateIndex(-1);
    else if ((item->Kind == di_project || item->Kind == di_folder) && Node->childCount() == 0)
        ; // an empty project or folder keeps its picture
    else
        Node->SetStateIndex(ConnectStatusToStateIndex(item->GetConnectStatus()));
}

// ---------------------------------------------------------------------------------------------------------------
// Services of the application


void TDataTree_::RepaintNodes()
{
    // The nodes are painted on the viewport of the scroll area, so that is what has to be updated.
    // The repaint is only requested here and happens later in the event loop.
    if (TreeView)
        TreeView->viewport()->update();
}
