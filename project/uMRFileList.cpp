/*
 * Holds the files linked to a project, reads and writes them as XML, and gives each one an icon
 * index and shell details. Loading builds an item with the list as its owner, expands the stored
 * path through the project host's path manager and hands the item to Append; saving substitutes
 * the path again on the way out. Items enter through Append and leave through Remove, and both end
 * in Notify, which fills in the shell details or deletes the item. The icons sit in one pair of
 * image lists shared by every file list in the process.
 */
#include "project/uMRFileList.h"

#include "foundation/uFileTools.h"
#include "foundation/uImageList.h"
#include "platform/uShell.h"
#include "platform/uSysUtils.h"
#include "foundation/uStringList.h"
#include "project/uMRProject.h"

#include <QApplication>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QStyle>

namespace {

// One index serves both image lists, so a picture must go into Small and Large together.
// IndexOfKey maps a MIME type name to that common index.
struct TSystemImages {
    TImageList Small{16, 16};
    TImageList Large{32, 32};
    QHash<QString, qint32> IndexOfKey;
};

// The static is built on the first call, so the pointers that each TMRFileList_ constructor takes
// from it stay valid while the program runs.
TSystemImages &SystemImages()
{
    static TSystemImages images;
    return images;
}

} // namespace

// Icons are cached by MIME type and not by file: if the first text/plain file got index 3, the
// next one gets 3 from the hash without asking the icon provider. A path that does not exist gives
// -1 and adds nothing.
qint32 TMRFileList_::SystemIconIndex(const QString &FileName)
{
    const QFileInfo info(FileName);
    if (!info.exists())
        return -1;
    QMimeDatabase mimes;
    const QMimeType mime = mimes.mimeTypeForFile(info);
    const QString key = info.isDir() ? QStringLiteral("inode/directory") : mime.name();
    TSystemImages &images = SystemImages();
    const auto found = images.IndexOfKey.constFind(key);
    if (found != images.IndexOfKey.constEnd())
        return *found;
    static QFileIconProvider provider;
    QIcon icon = provider.icon(info);
    // The fallbacks run from specific to general: the theme icon of the type, its generic icon
    // (files only), then the style's standard icon, which needs a running application.
    if (icon.isNull())
        icon = QIcon::fromTheme(info.isDir() ? QStringLiteral("folder") : mime.iconName());
    if (icon.isNull() && !info.isDir())
        icon = QIcon::fromTheme(mime.genericIconName());
    if (icon.isNull() && qApp)
        icon = QApplication::style()->standardIcon(info.isDir() ? QStyle::SP_DirIcon : QStyle::SP_FileIcon);
    QImage small = icon.pixmap(16, 16).toImage();
    QImage large = icon.pixmap(32, 32).toImage();
    // One missing size replaces both pictures, so each list still receives exactly one.
    if (small.isNull() || large.isNull()) {
        // Without any icon theme the file still gets a picture of its own index.
        small = QImage(16, 16, QImage::Format_ARGB32);
        small.fill(Qt::lightGray);
        large = QImage(32, 32, QImage::Format_ARGB32);
        large.fill(Qt::lightGray);
    }
    // Only the index in Small is kept; the Add to Large that follows keeps the two lists in step.
    const qint32 index = images.Small.Add(small);
    images.Large.Add(large);
    images.IndexOfKey.insert(key, index);
    return index;
}

// ---------------------------------------------------------------------------------------------------------------

TMRFileItem_::TMRFileItem_(TMRFileList_ *Owner) : Owner(Owner)
{
}

// Remove ends by deleting this item, so neither this method's caller nor any code after the call
// may touch the item again. An item without an owner is left alone.
void TMRFileItem_::Delete()
{
    if (Owner)
        Owner->Remove(this);
}

// On false FileName is unchanged. Without an owner there is no path manager to ask, and the stored
// text is taken as the path.
bool TMRFileItem_::LoadFromXML(const TXmlNode &Element)
{
    if (Element.isNull() || !Element.isElement() || Element.nodeName() != QLatin1String("LinkedFile"))
        return false;
    const QString stored = Element.attribute(QStringLiteral("FileName"), QString());
    if (stored.isEmpty())
        return false;
    FileName = Owner ? Owner->ExpandedPath(stored) : stored;
    return true;
}

void TMRFileItem_::SaveToXML(QDomElement &Parent) const
{
    SaveToXML(TXmlOut(Parent), Owner ? Owner->StoredPath(FileName) : FileName);
}

void TMRFileItem_::SaveToXML(const TXmlOut &Parent, const QString &Stored) const
{
    const TXmlOut element = Parent.createElement(QStringLiteral("LinkedFile"));
    Parent.appendChild(element);
    element.setAttribute(QStringLiteral("FileName"), Stored);
}

// Reads the disk once, so later changes to the file show only after another call. For an empty or
// missing path only the icon index is reset; the other details keep their previous values.
void TMRFileItem_::RefreshShellInfo()
{
    const QFileInfo info(FileName);
    if (FileName.isEmpty() || !info.exists()) {
        ShellInfo.IconIndex = -1;
        return;
    }
    SearchRec.Directory = info.isDir();
    SearchRec.Size = info.isDir() ? 0 : info.size();
    SearchRec.Time = info.lastModified();
    ShellInfo.IconIndex = TMRFileList_::SystemIconIndex(FileName);
    ShellInfo.DisplayName = info.fileName();
    ShellInfo.TypeName = QMimeDatabase().mimeTypeForFile(info).comment();
    Size = GetFileSizeByName(FileName);
}

bool TMRFileItem_::Open(QWidget *Parent)
{
    return ShellOpen(FileName);
}

// ---------------------------------------------------------------------------------------------------------------

TMRFileList_::TMRFileList_(TMRProject_ *Project)
    : Images(&SystemImages().Small), LargeImages(&SystemImages().Large), SmallImages(&SystemImages().Small),
      OwnerProject(Project)
{
}

TMRFileList_::~TMRFileList_() = default;

TMRFileItem_ *TMRFileList_::GetItem(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
    return FItems[size_t(Index)].get();
}

int TMRFileList_::IndexOf(const TMRFileItem_ *Item) const
{
    for (int i = 0; i < Count(); ++i)
        if (FItems[size_t(i)].get() == Item)
            return i;
    return -1;
}

// Takes ownership. The raw pointer is fetched first because Item is empty after the move. FileName
// must already be set, since Notify reads the file's details from it at once.
int TMRFileList_::Append(std::unique_ptr<TMRFileItem_> Item)
{
    TMRFileItem_ *item = Item.get();
    FItems.push_back(std::move(Item));
    Notify(item, TNotification::Added);
    return Count() - 1;
}

int TMRFileList_::AddFile(const QString &FileName)
{
    auto item = std::make_unique<TMRFileItem_>(this);
    item->FileName = FileName;
    return Append(std::move(item));
}

// The item is moved out before the erase, which would otherwise destroy it, and is already off the
// list when Notify receives ownership through release(). A pointer that is not in the list changes
// nothing.
void TMRFileList_::Remove(TMRFileItem_ *Item)
{
    const int index = IndexOf(Item);
    if (index < 0)
        return;
    std::unique_ptr<TMRFileItem_> taken = std::move(FItems[size_t(index)]);
    FItems.erase(FItems.begin() + index);
    Notify(taken.release(), TNotification::Deleted);
}

// Removing from the back moves no other items, and each one still passes through Notify.
void TMRFileList_::Clear()
{
    while (Count() > 0)
        Remove(FItems.back().get());
}

// Any action but Added deletes the item, so the caller must have given up ownership by then.
void TMRFileList_::Notify(TMRFileItem_ *Item, TNotification Action)
{
    if (Action == TNotification::Added)
        Item->RefreshShellInfo();
    else
        delete Item;
}

void TMRFileList_::LoadFromXML(const QDomNodeList &Elements)
{
    QList<QDomElement> list;
    // A node that is no element turns into a null element here, and the last overload skips it.
    for (int i = 0; i < Elements.count(); ++i)
        list << Elements.item(i).toElement();
    LoadFromXML(list);
}

void TMRFileList_::LoadFromXML(const QList<QDomElement> &Elements)
{
    QList<TXmlNode> nodes;
    for (const QDomElement &element : Elements)
        nodes << TXmlNode(element);
    LoadFromXML(nodes);
}

// Adds to the list without clearing it or looking for duplicates: two LinkedFiles elements with 2
// and 3 usable children add five items. Children without a file name are dropped.
void TMRFileList_::LoadFromXML(const QList<TXmlNode> &Elements)
{
    for (const TXmlNode &element : Elements) {
        if (element.isNull() || !element.isElement() || element.nodeName() != QLatin1String("LinkedFiles"))
            continue;
        for (TXmlNode child = element.firstChild(); !child.isNull(); child = child.nextSibling()) {
            if (!child.isElement() || child.nodeName() != QLatin1String("LinkedFile"))
                continue;
            auto item = std::make_unique<TMRFileItem_>(this);
            if (!item->LoadFromXML(child))
                continue;
            // A file that is not there stays in the list (and so in the file) and is named once.
            if (!QFileInfo::exists(item->FileName))
                ReportMissingFile(item->FileName);
            Append(std::move(item));
        }
    }
}

// Stays silent when there is no project or no host to report to.
void TMRFileList_::ReportMissingFile(const QString &FileName) const
{
    IProjectHost *host = OwnerProject ? OwnerProject->Application() : nullptr;
    if (!host)
        return;
    const QString text = FormatMessage(host->ProjectLangText(QStringLiteral("msLinkedFileMissing"),
                                                             QStringLiteral("The linked file %s is not there; it "
                                                                            "stays in the project's list.")),
                                       {FileName});
    host->WriteLog(48, 0, QStringLiteral("loadAppendFiles: ") + text, QStringLiteral("IMRProject"), 0, 0);
    host->ShowWarningMsg(host->ProjectLangText(QStringLiteral("txWarning"), QStringLiteral("Warning")), text);
}

// The LinkedFiles element is written even when the list is empty.
void TMRFileList_::SaveToXML(QDomElement &Parent) const
{
    QDomElement element = Parent.ownerDocument().createElement(QStringLiteral("LinkedFiles"));
    Parent.appendChild(element);
    SaveItemsToXML(element);
}

void TMRFileList_::SaveItemsToXML(const TXmlOut &Element) const
{
    // One path manager for all the items.
    const ComPtr<ISubstPathManager> paths = PathManager();
    for (const auto &item : FItems)
        item->SaveToXML(Element, paths ? paths->substitutePath(item->FileName) : item->FileName);
}

// The result is empty without a project or host, so callers test it and then use the path
// unchanged.
ComPtr<ISubstPathManager> TMRFileList_::PathManager() const
{
    IProjectHost *host = OwnerProject ? OwnerProject->Application() : nullptr;
    return host ? host->SubstPathManager() : ComPtr<ISubstPathManager>();
}

QString TMRFileList_::StoredPath(const QString &Path) const
{
    const ComPtr<ISubstPathManager> paths = PathManager();
    return paths ? paths->substitutePath(Path) : Path;
}

QString TMRFileList_::ExpandedPath(const QString &Stored) const
{
    const ComPtr<ISubstPathManager> paths = PathManager();
    return paths ? paths->expandPath(Stored) : Stored;
}
