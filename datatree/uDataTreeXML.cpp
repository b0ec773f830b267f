// The data tree in the project file: the element "DataTree" with the arrangement of the tree as nested "DataItem"
// elements, followed by the data collection's own element "DataList". Loading restores the collection, reconnects
// and checks its entries, rebuilds the tree and removes the entries that no item names.
#include "datatree/uDataTree.h"

#include "datatree/uDataTreeHost.h"
#include "outside/uMRDataEntries.h"
#include "outside/uMRDataMgr.h"
#include "outside/uMRWms.h"
#include "mapwindows/uMapWindow.h"
#include "mapwindows/uMapWindows.h"

#include <QTimer>
#include "outside/uMRKernelIntf.h"
#include "outside/uSubstPathManager.h"
#include "outside/uXMLMirelIntf.h"
#include "platform/uCredentials.h"
#include "platform/uPlatformLog.h"
#include "platform/uRegistry.h"
#include "platform/uSysUtils.h"
#include "outside/uMRDBView.h"
#include "project/uMRProject.h"
#include "project/uMRProjectSettings.h"
#include "foundation/uMirelStatusBar.h"

#include <QBrush>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace {

// Marked also while the project loads: the next save writes the cleaned list.
void MarkProjectChanged(IDataTreeHost *Application)
{
    if (Application && Application->GetProject())
        Application->GetProject()->MarkChanged();
}

const QString XML_SOURCE_ITEM = QStringLiteral("ITDataItem");
const QString XML_SOURCE_TREE = QStringLiteral("ITDataTree");
const QString XML_SOURCE_UPDATE = QStringLiteral("UIDataTree");

qint32 IntAttribute(const TXmlNode &Element, const QString &Name)
{
    bool ok = false;
    const qint32 value = Element.attribute(Name, QString()).toInt(&ok);
    return ok ? value : 0;
}

QList<TXmlNode> ChildElements(const TXmlNode &Element, const QString &Name)
{
    QList<TXmlNode> result;
    for (TXmlNode child = Element.firstChild(); !child.isNull(); child = child.nextSibling())
        if (child.nodeName() == Name)
            result.append(child);
    return result;
}

// The entries of a data list of a light tree at most this many at a time in a DOM.
constexpr int DataListBlock = 1000;

// Reads the "DataList" element into the collection. The program's own collection reads a light element a block of
// entries at a time, each block copied into a DOM of its own, and appends each block after the first; what the
// list holds besides its entries comes with the first block. Any other collection reads the whole list at once.
void LoadDataList(const ComPtr<ITDataCollection> &Collection, const ComPtr<IXMLMirel> &Xml, const TXmlNode &List,
                  ISubstPathManager *Paths)
{
    auto *own = dynamic_cast<TDataCollection *>(Collection.get());
    if (!List.isLight() || !own) {
        QDomDocument document = KeptDomDocument();
        const QDomElement list = List.isLight() ? List.toDom(document) : List.domNode().toElement();
        QDomDocument owner = list.ownerDocument();
        Xml->loadFromXML(owner, list, Paths);
        return;
    }
    const QString entryName = QStringLiteral("Entry");
    bool first = true;
    TXmlNode next = List.firstChild();
    do {
        QDomDocument document = KeptDomDocument();
        QDomElement block = first ? List.toDom(document, entryName) : document.createElement(List.nodeName());
        for (int n = 0; !next.isNull() && n < DataListBlock; next = next.nextSibling()) {
            if (next.nodeName() != entryName)
                continue;
            block.appendChild(next.toDom(document));
            ++n;
        }
        if (first)
            own->loadFromXML(document, block, Paths);
        else
            own->AppendFromXML(block, Paths);
        first = false;
    } while (!next.isNull());
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Saving

bool TDataItem_::SaveToXML(QDomDocument &Document, QDomElement &Parent, bool WithChildren) const
{
    if (Document.isNull() || Parent.isNull())
        return false;
    bool result = false;
    try {
        if (!StoredElement.isNull() && Tree->KeptAsStored(Entry)) {
            Parent.appendChild(Document.importNode(StoredElement, true));
            return true;
        }
        QDomElement element = Document.createElement(QStringLiteral("DataItem"));
        Parent.appendChild(element);
        if (Kind == di_table && PropertyContainer.IsInterface()) {
            if (const ComPtr<IXMLMirel> xml = PropertyContainer.AsUnknown().query<IXMLMirel>()) {
                QDomElement props;
                if (SUCCEEDED(xml->saveToXML(Document, props, 0, Tree->SubstPaths().get())) && !props.isNull())
                    element.appendChild(props);
            }
        }
        element.setAttribute(QStringLiteral("Type"), QString::number(Kind));
        element.setAttribute(QStringLiteral("Name"), Kind > di_folder ? GetEntryName() : GetCaption());
        if (Node && !Node->isExpanded() && Node->childCount() > 0)
            element.setAttribute(QStringLiteral("Expanded"), QStringLiteral("0"));
        result = true;
        if (WithChildren) {
            for (int i = 0; i < GetChildCount(); ++i)
                if (const TDataItem_ *child = GetChildItem(i))
                    result = child->SaveToXML(Document, element, true);
        }
    } catch (...) {
        DebugLogException(QStringLiteral("TDataItem_.SaveToXML"));
    }
    return result;
}

bool TDataTree_::SaveItemsToXML(QDomDocument &Document, QDomElement &Element)
{
    return FProjectItem && FProjectItem->SaveToXML(Document, Element, true);
}

void TDataTree_::SyncDatabaseCS(const ComPtr<ITDataCollection> &Collection)
{
    if (!Collection)
        return;
    for (qint32 i = 0; i < Collection->count(); ++i) {
        const ComPtr<ITSimpleFeatureEntry> entry = Collection->item(i).query<ITSimpleFeatureEntry>();
        const ComPtr<ITSimpleFeatureTables> tables = entry ? entry->tables() : nullptr;
        if (!tables || tables->count() < 1)
            continue;
        if (const ComPtr<ITSimpleFeatureTable> first = tables->item(0))
            entry->setCsID(first->csID());
    }
}

namespace {
// Without a secret store that outlives the run, a saved source's password is not stored anywhere: said once in the
// run, when the first such source is saved.
void ReportPasswordsNotStored(TDataTree_ &Tree, const ComPtr<ITDataCollection> &Collection)
{
    static bool told = false;
    if (told || !Collection || CredentialStore().Persistent())
        return;
    for (qint32 i = 0; i < Collection->count(); ++i) {
        const ComPtr<ITSimpleFeatureEntry> entry = Collection->item(i).query<ITSimpleFeatureEntry>();
        if (!entry)
            continue;
        const QString account = PasswordAccountOf(entry->provider(), entry->itemPath());
        QString secret;
        if (account.isEmpty() || !CredentialStore().ReadSecret(PASSWORD_SERVICE, account, secret) || secret.isEmpty())
            continue;
        told = true;
        const QString text = FormatMessage(
            Tree.LangText(QStringLiteral("msPasswordNotStored"),
                          QStringLiteral("No secret store is available: the password of %s is not saved with the "
                                         "project and will be asked for when the source is connected again.")),
            {WithoutPassword(entry->itemPath())});
        Tree.WriteLog(48, XML_SOURCE_TREE, QStringLiteral("SaveToXML: ") + text);
        if (Tree.Application)
            Tree.Application->ShowMsg(48, 0, text, QStringLiteral("|txWarning|"), QString());
        return;
    }
}
} // namespace

bool TDataTree_::SaveToXML(QDomDocument &Document, QDomElement &Parent)
{
    if (Document.isNull() || Parent.isNull())
        return false;
    try {
        QDomElement tree = Document.createElement(QStringLiteral("DataTree"));
        Parent.appendChild(tree);
        // A tree that could not be written would make the next load drop every entry: reported, not hidden.
        if (!SaveItemsToXML(Document, tree) && FProjectItem && FProjectItem->HasChildren()) {
            WriteLog(16, XML_SOURCE_ITEM, QStringLiteral("Save To XML: DataTree - an item could not be written"));
            return false;
        }
        const ComPtr<ITDataCollection> collection = GetDataCollection();
        SyncDatabaseCS(collection);
        ReportPasswordsNotStored(*this, collection);
        const ComPtr<IXMLMirel> xml = collection ? collection.query<IXMLMirel>() : nullptr;
        if (!xml)
            return false;
        QDomElement list;
        const HRESULT hr = xml->saveToXML(Document, list, 0, SubstPaths().get());
        if (FAILED(hr) || list.isNull()) {
            WriteLog(16, XML_SOURCE_ITEM, QStringLiteral("Save To XML: DataCollection - IXMLMirel not assigned"));
            return false;
        }
        // A source kept as stored keeps its wish to be connected, so that it connects again once it is back.
        for (QDomElement e = list.firstChildElement(QStringLiteral("Entry")); !e.isNull();
             e = e.nextSiblingElement(QStringLiteral("Entry"))) {
            const ComPtr<ITDataEntry> entry = collection->itemByName(e.attribute(QStringLiteral("Name")));
            if (entry && entry->reconnect() && KeptAsStored(ComPtr<IUnknown>(static_cast<IUnknown *>(entry.get()))))
                e.setAttribute(QStringLiteral("Connected"), 1);
        }
        tree.appendChild(list);
        WriteLog(64, XML_SOURCE_ITEM, QStringLiteral("Save To XML: DataCollection - child count: ")
                                      + QString::number(list.childNodes().count()));
        WriteLog(64, XML_SOURCE_ITEM, QStringLiteral("Save To XML: DataTree - Count: ") + QString::number(Items.size()));
        return true;
    } catch (const std::exception &e) {
        WriteLog(16, XML_SOURCE_ITEM, QStringLiteral("Save To XML: ") + ExceptionMessage(e));
        return false;
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Loading

bool TDataItem_::LoadFromXML(const TXmlNode &Element, bool WithChildren)
{
    if (Element.isNull())
        return false;
    try {
        // The kind is the caller's (the project's item, or a folder it made for a folder's element): a root element
        // of another type would make the items below it the tree's own roots, which no save writes.
        if (IntAttribute(Element, QStringLiteral("Type")) != Kind)
            Tree->WriteLog(64, XML_SOURCE_ITEM, QStringLiteral("LoadFromXML - the type %1 of the item \"%2\" is read as %3")
                                                    .arg(Element.attribute(QStringLiteral("Type"), QString()),
                                                         Element.attribute(QStringLiteral("Name"), QString()))
                                                    .arg(Kind));
        SetCaption(Element.attribute(QStringLiteral("Name"), QString()));
        if (WithChildren) {
            const ComPtr<ITDataCollection> collection = Tree->GetDataCollection();
            for (const TXmlNode &child : ChildElements(Element, QStringLiteral("DataItem"))) {
                // A child that fails is logged; the children after it are read.
                try {
                    const qint32 type = IntAttribute(child, QStringLiteral("Type"));
                    if (Tree->TreeView && Node)
                        Tree->TreeView->SetSelected(Node);
                    const QString name = child.attribute(QStringLiteral("Name"), QString());
                    if (type == di_folder) {
                        if (TDataItem_ *folder = Tree->AddFolder(name))
                            folder->LoadFromXML(child, true);
                        continue;
                    }
                    if (name.isEmpty() || !collection)
                        continue;
                    const ComPtr<ITDataEntry> entry = collection->itemByName(name);
                    if (!entry)
                        continue;
                    TDataItem_ *item =
                        Tree->AddDataEntry(ComPtr<IUnknown>(static_cast<IUnknown *>(entry.get())), true, true);
                    entry->setUsageMark(1);
                    if (!item)
                        continue;
                    if (Tree->KeptAsStored(item->Entry)) {
                        // Written back as read while the source stays away; shown grey.
                        item->StoredElement = child.isLight() ? child.toDom(KeptDomDocument())
                                                              : child.domNode().cloneNode(true).toElement();
                        if (item->Node)
                            item->Node->setForeground(0, QBrush(Qt::gray));
                        continue;
                    }
                    if (item->Kind == di_database) {
                        item->LoadTablePropertiesFromXML(child);
                        if (item->Node)
                            item->Node->setExpanded(child.attribute(QStringLiteral("Expanded"), QString())
                                                    != QStringLiteral("0"));
                    }
                } catch (const std::exception &e) {
                    Tree->WriteLog(16, XML_SOURCE_ITEM, QStringLiteral("LoadFromXML - error: ") + ExceptionMessage(e));
                }
            }
        }
        if (Node)
            Node->setExpanded(Element.attribute(QStringLiteral("Expanded"), QString()) != QStringLiteral("0"));
    } catch (...) {
        DebugLogException(QStringLiteral("TDataItem_.LoadFromXML"));
    }
    return true;
}

void TDataItem_::LoadTablePropertiesFromXML(const TXmlNode &Element)
{
    if (Kind == di_database) {
        const QList<TXmlNode> children = ChildElements(Element, QStringLiteral("DataItem"));
        for (int i = 0; i < children.size(); ++i) {
            const QString name = children[i].attribute(QStringLiteral("Name"), QString());
            if (name.isEmpty())
                continue;
            TDataItem_ *child = GetChildItem(i);
            if (!child || child->GetEntryName().compare(name, Qt::CaseInsensitive) != 0)
                child = FindTableByName(name);
            if (child)
                child->LoadTablePropertiesFromXML(children[i]);
        }
    } else if (Kind == di_table && Node) {
        EnsurePropertyContainer();
        const TXmlNode node = Element.firstChildNamed(QStringLiteral("Properties"));
        if (node.isNull() || !PropertyContainer.IsInterface())
            return;
        if (const ComPtr<IXMLMirel> xml = PropertyContainer.AsUnknown().query<IXMLMirel>()) {
            const QDomElement props = node.toDom(KeptDomDocument());
            QDomDocument document = props.ownerDocument();
            xml->loadFromXML(document, props, Tree->SubstPaths().get());
        }
    }
}

void TDataTree_::ReportKeptDataListParts(const ComPtr<ITDataCollection> &Collection)
{
    const auto *own = Collection ? dynamic_cast<const TDataCollection *>(Collection.get()) : nullptr;
    if (!own)
        return;
    const std::pair<const char *, QStringList> parts[] = {
        {"msDataListKeptUnread", own->KeptUnread()}, {"msDataListKeptUnknown", own->KeptUnknown()}};
    for (const auto &[key, lines] : parts) {
        if (lines.isEmpty())
            continue;
        const QString english = qstrcmp(key, "msDataListKeptUnread") == 0
            ? QStringLiteral("The project's data list holds entries this version cannot read; they are kept and "
                             "written back unchanged: %s.")
            : QStringLiteral("The project's data list holds settings this version does not know; they are kept and "
                             "written back unchanged: %s.");
        const QString text = FormatMessage(LangText(QLatin1String(key), english), {lines.join(QStringLiteral("; "))});
        WriteLog(48, XML_SOURCE_TREE, QStringLiteral("LoadFromXML: ") + text);
        if (Application)
            Application->ShowMsg(48, 0, text, QStringLiteral("|txWarning|"), QString());
    }
}

void TDataTree_::ReportMissingEntry(const QString &Key, const QString &Path)
{
    const QString text = FormatMessage(LangText(Key, Key + QStringLiteral(" %s")), {Path});
    WriteLog(16, XML_SOURCE_TREE, QStringLiteral("LoadFromXML: ") + text);
    if (Application)
        Application->ShowMsg(16, 0, text, QStringLiteral("|txError|"), QString());
}

bool TDataTree_::KeptAsStored(const ComPtr<IUnknown> &Entry) const
{
    const ComPtr<ITDataEntry> entry = Entry ? Entry.query<ITDataEntry>() : ComPtr<ITDataEntry>();
    if (!entry || entry->connected())
        return false;
    for (const ComPtr<ITDataEntry> &e : FNotOpened)
        if (SameObject(e.get(), entry.get()))
            return true;
    return false;
}

namespace {

// The status texts while an entry is checked and connected: the status bar's running-command text and the splash.
// The status line and the splash's line that name each source as it is opened; the texts are looked up once for
// all the sources of an open.
class TOpeningStatus {
public:
    explicit TOpeningStatus(const TDataTree_ &Tree) : FApplication(Tree.Application)
    {
        if (!FApplication)
            return;
        FOpening = Tree.LangText(QStringLiteral("msOpeningData"), QStringLiteral("Opening data %s"));
        FRunning = Tree.LangText(QStringLiteral("msRunningCommand"), QStringLiteral("%s"));
        const ComPtr<IMRLanguageManager> language = FApplication->LanguageManager();
        FSplash = language ? language->getFormText(QStringLiteral("msOpeningData"), 4) : QStringLiteral("Opening data %s");
    }

    void Show(const QString &Path) const
    {
        if (!FApplication)
            return;
        if (FApplication->GetStatusBar())
            FApplication->GetStatusBar()->ShowStatusText(FormatMessage(FRunning, {FormatMessage(FOpening, {Path})}));
        FApplication->SetSplashStatus(FormatMessage(FSplash, {Path}));
    }

private:
    IDataTreeHost *FApplication;
    QString FOpening, FRunning, FSplash;
};

// The systems the format readers take from the registry while a database connects: each connect finds its own
// database's system in all six values, and after the last one they hold the project's again. A value is written
// only when it changes: consecutive databases of one system write nothing, and the project's values are put back
// once, when the connects are over (however they end). Nothing reads these values between two connects, and
// while the open's write batch lives no other program sees them before the end.
class TConnectSystems {
public:
    // The project's settings and the values of the first four when the connects began (the last two are the
    // settings' values when they are put back).
    TConnectSystems(const TMRProjectSettings_ *Settings, qint32 Default, qint32 DGN, qint32 Block, qint32 Shape)
        : FSettings(Settings), FProject{Default, DGN, Block, Shape}
    {
    }
    ~TConnectSystems()
    {
        try {
            if (FUsed)
                Put({FProject[0], FProject[1], FProject[2], FProject[3], FSettings->DefaultCSForRasters(),
                     FSettings->DefLaserScanCSiD()});
        } catch (...) {
            DebugLogException(QStringLiteral("TDataTree_.UpdateDataCollectionAfterLoad - putting the readers' systems back"));
        }
    }
    TConnectSystems(const TConnectSystems &) = delete;
    TConnectSystems &operator=(const TConnectSystems &) = delete;
    // The database's system in every value, before it connects.
    void Connecting(qint32 Id)
    {
        if (!FSettings)
            return;
        FUsed = true;
        Put({Id, Id, Id, Id, Id, Id});
    }

private:
    using TWriter = void (*)(qint32);
    static constexpr std::array<TWriter, 6> Writers{
        &TMRProjectSettings_::WriteRegDefaultCS,         &TMRProjectSettings_::WriteRegDefDGNCSiD,
        &TMRProjectSettings_::WriteRegDefGaussBlockCSiD, &TMRProjectSettings_::WriteRegDefShapeFileCSiD,
        &TMRProjectSettings_::WriteRegDefaultCSForRasters, &TMRProjectSettings_::WriteRegDefLaserScanCSiD};
    void Put(const std::array<qint32, 6> &Values)
    {
        for (size_t i = 0; i < Values.size(); ++i)
            if (FWritten[i] != Values[i]) {
                Writers[i](Values[i]);
                FWritten[i] = Values[i];
            }
    }
    const TMRProjectSettings_ *FSettings;
    bool FUsed = false;
    std::array<qint32, 4> FProject;
    std::array<std::optional<qint32>, 6> FWritten;
};

QString WithExtension(const QString &Path, const QString &Extension)
{
    const QFileInfo info(Path);
    const QString base = info.completeBaseName();
    const QString folder = Path.left(Path.size() - info.fileName().size());
    return folder + base + Extension;
}

} // namespace

namespace {
bool IsServerFeatureSource(const ComPtr<ITDataEntry> &Entry);

// Connects a source read back from the project with the tables it stored: the connect marks the stored tables
// selected, and those are connected one by one; a table that fails to connect stays in its database as an
// unconnected item (its reason in the log).
void ConnectWithStoredTables(const TDataTree_ &Tree, const ComPtr<ITDataEntry> &Entry, ITSimpleFeatureEntry *Feature)
{
    ComPtr<ITSimpleFeatureTables> tables = Feature->tables();
    for (qint32 t = 0; tables && t < tables->count(); ++t)
        tables->item(t)->setSelected(false);
    Entry->connect(0);
    tables = Feature->tables();
    for (qint32 t = 0; tables && t < tables->count(); ++t) {
        const ComPtr<ITSimpleFeatureTable> table = tables->item(t);
        if (table->selected()) {
            table->setSelected(false);
            continue;
        }
        try {
            table->connect(0);
        } catch (const std::exception &e) {
            Tree.WriteLog(16, XML_SOURCE_UPDATE, QStringLiteral("UpdateDataCollectionAfterLoad Error: ") + ExceptionMessage(e));
        }
        table->setSelected(true);
    }
}
} // namespace

void TDataTree_::UpdateDataCollectionAfterLoad(const ComPtr<ITDataCollection> &Collection)
{
    if (!Collection)
        return;
    TMRProjectSettings_ *settings =
        Application && Application->GetProject() ? Application->GetProject()->Settings() : nullptr;
    // The registry defaults the connections read; a database's own system is written there while it connects.
    const qint32 keptDefault = settings ? settings->DefaultCS() : 0;
    const qint32 keptDGN = settings ? settings->DefDGNCSiD() : 0;
    const qint32 keptBlock = settings ? settings->DefGaussBlockCSiD() : 0;
    const qint32 keptShape = settings ? settings->DefShapeFileCSiD() : 0;
    const auto options = DataTreeOptionsOf(Application);
    const bool decompressRAK = options && options->DecompressRAK;
    if (Application)
        Application->PushCursor(-11);
    // The systems written for each source and put back after it reach the registry's file once, at the end, and
    // only where they changed: the connections read them from memory.
    const TRegistryWriteBatch registryBatch;
    TConnectSystems systems(settings, keptDefault, keptDGN, keptBlock, keptShape);
    // The sources on disk that are to connect are scanned on threads at once, in the order the loop below
    // connects them; each connect then takes its own scan's result, so the messages, failures and the tree come
    // out as when each source is scanned by its connect.
    // Rasters whose file is read as it stands are read ahead the same way, in their place in that order.
    QList<ComPtr<TSimpleFeatureEntry>> scannedAhead;
    QList<ComPtr<TRasterEntry>> readAhead;
    for (qint32 i = Collection->count() - 1; i >= 0; --i) {
        const ComPtr<ITDataEntry> entry = Collection->item(i);
        if (!entry || !entry->reconnect())
            continue;
        // (A server's source is read on a thread of its own as it connects, below.)
        if (auto *feature = dynamic_cast<TSimpleFeatureEntry *>(entry.get());
            feature && feature->viewName().isEmpty() && !IsServerFeatureSource(entry)) {
            scannedAhead << ComPtr<TSimpleFeatureEntry>(feature);
            TSimpleFeatureEntry::ScanAhead({scannedAhead.last()});
        } else if (auto *raster = dynamic_cast<TRasterEntry *>(entry.get()); raster && raster->decompressed() != 1) {
            readAhead << ComPtr<TRasterEntry>(raster);
            raster->ReadAhead();
        }
    }
    // A scan no connect took (a source that did not connect after all) is let go, however the loop ends.
    const std::unique_ptr<void, std::function<void(void *)>> forgetScans(&scannedAhead, [&](void *) {
        for (const ComPtr<TSimpleFeatureEntry> &entry : scannedAhead)
            entry->ForgetScanAhead();
        for (const ComPtr<TRasterEntry> &entry : readAhead)
            entry->ForgetReadAhead();
        TSimpleFeatureEntry::ForgetSourcesScannedAhead();
    });
    bool viewsOpen = false;
    const TOpeningStatus openingStatus(*this);
    for (qint32 i = Collection->count() - 1; i >= 0; --i) {
        const ComPtr<ITDataEntry> entry = Collection->item(i);
        if (!entry)
            continue;
        const qint32 count = Collection->count();
        entry->setFlags(entry->flags() & ~(DATAFLAG_MODIFIED | DATAFLAG_SHPFOREDIT));
        QString path;
        // A source whose file or folder is gone stays as stored, unconnected, until it is there again.
        bool missing = false;
        if (const ComPtr<ITRasterEntry> raster = entry.query<ITRasterEntry>()) {
            path = raster->itemPath();
            if (raster->decompressed() == 1) {
                path = WithExtension(path, QStringLiteral(".rak"));
                raster->setItemPath(path);
            }
            if (!QFileInfo(path).isFile()) {
                ReportMissingEntry(QStringLiteral("msFileNotExists"), path);
                missing = true;
            } else if (raster->decompressed() == 1 && decompressRAK) {
                bool converted = true;
                QString rasPath;
                ConvertRakToRas(path, converted, rasPath, raster->coordSystem());
                if (!rasPath.isEmpty() && QFileInfo(rasPath).isFile()) {
                    raster->setDecompressed(converted ? 1 : 0);
                    raster->setItemPath(rasPath);
                    path = rasPath;
                } else {
                    WriteLog(16, XML_SOURCE_TREE, QStringLiteral("LoadFromXML: the raster could not be decompressed: ") + path);
                    Collection->Delete(i);
                }
            } else if (raster->decompressed() == 1) {
                raster->setDecompressed(0);
                const QFileInfo file(path);
                if (QFileInfo(raster->caption()).completeBaseName().compare(file.completeBaseName(), Qt::CaseInsensitive) == 0)
                    raster->setCaption(file.fileName());
            }
        } else if (const ComPtr<ITSimpleFeatureEntry> feature = entry.query<ITSimpleFeatureEntry>()) {
            feature->setStartValueB(-1);
            feature->setStartValueA(1);
            if (IMirelKernel *kernel = Application ? Application->Kernel() : nullptr)
                if (const ComPtr<IMRKernelDataObject> data = kernel->dataObject())
                    feature->setKernelDataObject(
                        OleVariant::FromUnknown(ComPtr<IUnknown>(static_cast<IUnknown *>(data.get()))));
            path = feature->itemPath();
            const QString provider = feature->provider();
            const auto is = [&](const QString &P) { return provider.compare(P, Qt::CaseInsensitive) == 0; };
            qint32 need = 0; // 1 a file, 2 a folder
            if (is(PROVIDER_MIREL) && feature->serverText().isEmpty() && feature->viewName().isEmpty())
                need = path.endsWith(QStringLiteral(".mdb"), Qt::CaseInsensitive) ? 1 : 2;
            else if (is(PROVIDER_SHP))
                // A folder of shapefiles; an entry of one ".shp" file names the file.
                need = path.endsWith(QStringLiteral(".shp"), Qt::CaseInsensitive) ? 1 : 2;
            else if (is(PROVIDER_DGN) || is(PROVIDER_DGN8) || is(PROVIDER_VYK))
                need = 1;
            else if (is(PROVIDER_ATLAS))
                AtlasDMTOpen = true;
            else if (is(PROVIDER_OGR) && QFileInfo(path).isAbsolute() && !QFileInfo::exists(path))
                need = 1; // a file or folder of the disk (not a connection or an address) that is gone
            if (need == 1 && !QFileInfo(path).isFile()) {
                ReportMissingEntry(QStringLiteral("msFileNotExists"), path);
                missing = true;
            } else if (need == 2 && !QFileInfo(path).isDir()) {
                ReportMissingEntry(QStringLiteral("msFolderNotExist"), path);
                missing = true;
            } else if ((is(PROVIDER_OCI) || is(PROVIDER_POSTGIS)) && !feature->viewName().isEmpty()) {
                // A database view: the stored definitions open their connection once, then prepare the view.
                const ComPtr<IMRDBViewDefs> views =
                    KernelDBViewDefs(Application ? Application->Kernel() : nullptr, false);
                if (views && views->Count() > 0) {
                    qint32 answer = 0;
                    if (!viewsOpen) {
                        answer = views->OpenConnection();
                        viewsOpen = answer == 0;
                    }
                    if (answer == 0)
                        answer = views->PrepareView(feature->viewName());
                    if (answer != 0) {
                        WriteLog(16, XML_SOURCE_TREE, QStringLiteral("cannot open dbview: ") + feature->viewKey());
                        Collection->Delete(i);
                    }
                }
            }
        } else {
            path = entry->caption();
        }
        openingStatus.Show(path);
        if (Collection->count() != count) {
            MarkProjectChanged(Application);
            continue;
        }
        if (missing) {
            FNotOpened << entry;
            continue;
        }
        if (!entry->reconnect())
            continue;
        const ComPtr<ITSimpleFeatureEntry> feature = entry.query<ITSimpleFeatureEntry>();
        if (feature)
            systems.Connecting(feature->csID());
        // Data that declare no system keep the one the project stored for them, else take the project's default.
        const qint32 stored = entry->csID();
        AssumeProjectDefaultCS(entry);
        if (stored != 0 && stored != -1)
            entry->setDefaultCS(stored);
        try {
            if (entry.query<ITRasterEntry>()) {
                entry->connect(0);
            } else if (feature && ConnectServerSourceInBackground(entry)) {
                // A server is asked on a thread: the project does not wait for it.
                continue;
            } else if (feature) {
                if (IsMirelBlock(ComPtr<IUnknown>(static_cast<IUnknown *>(entry.get())))) {
                    entry->connect(1);
                    // As the opener does: the tables connected with the block are taken into the tree.
                    if (const ComPtr<ITSimpleFeatureTables> tables = feature->tables())
                        for (qint32 t = 0; t < tables->count(); ++t)
                            if (const ComPtr<ITSimpleFeatureTable> table = tables->item(t); table && table->connected())
                                table->setSelected(true);
                    entry->finishConnect();
                } else {
                    ConnectWithStoredTables(*this, entry, feature.get());
                }
                if (const ComPtr<ITAnnotationOwner> owner = entry.query<ITAnnotationOwner>())
                    if (const ComPtr<ITAnnotationDatabase> annotation = owner->annotationDatabase())
                        for (qint32 l = 0; l < annotation->layerCount(); ++l)
                            if (const ComPtr<ITAnnotationLayer> layer = annotation->layer(l))
                                layer->connect(0);
            } else if (dynamic_cast<TWMSEntry *>(entry.get())) {
                // A server is asked on a thread: the project does not wait for it.
                ConnectWmsInBackground(entry);
                continue;
            } else {
                entry->connect(1);
            }
            ReportDataSystems(ComPtr<IUnknown>(static_cast<IUnknown *>(entry.get())), stored);
        } catch (const std::exception &e) {
            // The source stays in the project, unconnected; the message pane says once why it did not open.
            WriteLog(16, XML_SOURCE_UPDATE, QStringLiteral("UpdateDataCollectionAfterLoad Error: ") + ExceptionMessage(e));
            if (Application)
                Application->ShowMsg(16, 0, OpenFailureText(path, ExceptionMessage(e)), QStringLiteral("|txError|"),
                                     QString());
            if (!entry->connected())
                FNotOpened << entry;
        }
    }
    if (Application) {
        if (Application->GetStatusBar())
            Application->GetStatusBar()->ClearStatusText();
        Application->PopCursor();
    }
}

void TDataTree_::RestoreEditedDatabase()
{
    const ComPtr<ITDataCollection> collection = GetDataCollection();
    if (!collection)
        return;
    for (qint32 i = collection->count() - 1; i >= 0; --i) {
        const ComPtr<ITSimpleFeatureEntry> entry = collection->item(i).query<ITSimpleFeatureEntry>();
        if (entry && (entry->flags() & DATAFLAG_1)) {
            if (TDataItem_ *item = FindByEntry(ComPtr<IUnknown>(static_cast<IUnknown *>(entry.get()))))
                Set_EditedDatabase(item);
            return;
        }
    }
}

void TDataTree_::ScanSourcesAhead(const TXmlNode &Element, bool WorkingDirectoryRead, ISubstPathManager *Paths) const
{
    const TXmlNode list = Element.isNull() || Element.nodeName() != QLatin1String("DataTree")
                              ? TXmlNode()
                              : Element.firstChildNamed(QStringLiteral("DataList"));
    if (list.isNull()) {
        TSimpleFeatureEntry::ForgetSourcesScannedAhead(); // the scans of an earlier call
        return;
    }
    const ComPtr<ISubstPathManager> paths = Paths ? ComPtr<ISubstPathManager>(Paths) : SubstPaths();
    const QString entryName = QStringLiteral("Entry");
    const QString workingDirectory = QLatin1Char('%') + SUBSTPATH_WORKINGDIRECTORY + QLatin1Char('%');
    QList<std::pair<QString, QString>> sources;
    for (TXmlNode e = list.firstChild(); !e.isNull(); e = e.nextSibling()) {
        if (e.nodeName() != entryName || e.attribute(QStringLiteral("Kind"), QString()).toInt() != DATAENTRY_DATABASE
            || e.attribute(QStringLiteral("Connected"), QString()).toInt() == 0
            || !e.attribute(QStringLiteral("ViewName"), QString()).isEmpty())
            continue;
        const QString stored = e.attribute(QStringLiteral("ItemPath"), QString());
        // Until the project's settings are read, the working directory is the one before them.
        if (!WorkingDirectoryRead && stored.startsWith(workingDirectory, Qt::CaseInsensitive))
            continue;
        const QString path = TDataCollection::ExpandedItemPath(paths.get(), stored);
        // A relative path would be taken from the working folder of the moment.
        if (QFileInfo(path).isAbsolute())
            sources << std::pair(e.attribute(QStringLiteral("Provider"), QString()), path);
    }
    // The load connects the entries from the last to the first.
    std::reverse(sources.begin(), sources.end());
    TSimpleFeatureEntry::ScanSourcesAhead(sources);
}

bool TDataTree_::LoadFromXML(const TXmlNode &Element)
{
    bool result = false;
    bool rootRead = false;
    FNotOpened.clear();
    const ComPtr<ITDataCollection> collection = GetDataCollection();
    // The providers read the project's systems for DGN files, native blocks and shapefiles while the data load.
    TMRProjectSettings_ *settings =
        Application && Application->GetProject() ? Application->GetProject()->Settings() : nullptr;
    if (settings)
        settings->SetDefCSiDs();
    if (TreeView)
        TreeView->BeginUpdate();
    if (!Element.isNull() && Element.nodeName() == QStringLiteral("DataTree")) {
        const TXmlNode list = Element.firstChildNamed(QStringLiteral("DataList"));
        if (!list.isNull()) {
            if (const ComPtr<IXMLMirel> xml = collection ? collection.query<IXMLMirel>() : nullptr)
                LoadDataList(collection, xml, list, SubstPaths().get());
            ReportKeptDataListParts(collection);
            UpdateDataCollectionAfterLoad(collection);
            const TXmlNode root = Element.firstChildNamed(QStringLiteral("DataItem"));
            if (!root.isNull() && FProjectItem) {
                FProjectItem->LoadFromXML(root, true);
                rootRead = true;
                result = true;
            } else if (FProjectItem && collection) {
                // Without the arrangement every entry of the list gets an item under the root: nothing is lost.
                for (qint32 i = 0; i < collection->count(); ++i) {
                    const ComPtr<ITDataEntry> entry = collection->item(i);
                    if (TreeView)
                        TreeView->SetSelected(FProjectItem->Node);
                    AddDataEntry(ComPtr<IUnknown>(static_cast<IUnknown *>(entry.get())), true, true);
                }
                result = true;
            }
            RestoreEditedDatabase();
        }
        UpdateStateIcons(FProjectItem ? FProjectItem->Node : nullptr);
    }
    if (TreeView)
        TreeView->EndUpdate();
    // The clean-up removes unnamed entries only when the file held the arrangement that names them.
    if (collection) {
        for (qint32 i = collection->count() - 1; i >= 0; --i) {
            const ComPtr<ITDataEntry> entry = collection->item(i);
            if (!entry)
                continue;
            if (entry->usageMark() != 0 || !rootRead) {
                entry->setUsageMark(0);
                continue;
            }
            try {
                if (entry->connected())
                    entry->disconnect();
            } catch (...) {
                DebugLogException(QStringLiteral("TDataTree_.LoadFromXML - disconnecting an unused entry"));
            }
            collection->Delete(i);
            MarkProjectChanged(Application);
        }
    }
    if (settings)
        settings->BackDefCSiDs();
    return result;
}

ComPtr<ISubstPathManager> TDataTree_::SubstPaths() const
{
    IMirelKernel *kernel = Application ? Application->Kernel() : nullptr;
    return kernel ? kernel->substPathManager() : nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// WMS servers connected in the background

void TDataTree_::ConnectWmsInBackground(const ComPtr<ITDataEntry> &Entry)
{
    auto *wms = dynamic_cast<TWMSEntry *>(Entry.get());
    if (!wms || wms->connected() || wms->connecting())
        return;
    if (!FWmsReceiver)
        FWmsReceiver = std::make_unique<QObject>();
    struct TRead {
        TWmsCapabilities Capabilities;
        QString Error;
    };
    const auto read = std::make_shared<TRead>();
    const TWmsConnectParams params = wms->ConnectParams();
    wms->SetConnecting(true);
    // Saved as it was read while it connects (its layers and its wish to be connected).
    if (!KeptAsStored(ComPtr<IUnknown>(static_cast<IUnknown *>(Entry.get()))))
        FNotOpened << Entry;
    FWmsConnects.removeIf([](const TBackgroundTaskPtr &t) { return t->Finished(); });
    FWmsConnects << TBackgroundTask::Start(
        FWmsReceiver.get(),
        [params, read](const TBackgroundTask &Task) {
            try {
                // What the dialog read a moment ago for the same address is taken as it stands.
                if (!TWMSEntry::TakeKeptCapabilities(params, read->Capabilities))
                    read->Capabilities = TWMSEntry::ReadCapabilities(params, Task.CancelCheck());
            } catch (const std::exception &e) {
                read->Error = ExceptionMessage(e);
            }
        },
        [this, Entry, read] {
            auto *server = dynamic_cast<TWMSEntry *>(Entry.get());
            server->SetConnecting(false);
            // The project that asked may be gone: its entry then has no item.
            TDataItem_ *item = FindByEntry(ComPtr<IUnknown>(static_cast<IUnknown *>(Entry.get())));
            if (!item || FDestroying)
                return;
            const QString address = server->address();
            // A node opened whole opens the server's layers now that they are known.
            bool openLayers = false, handOn = false;
            for (qsizetype i = 0; i < FWmsOpenLayers.size(); ++i)
                if (SameObject(FWmsOpenLayers[i].first.get(), Entry.get())) {
                    openLayers = true;
                    handOn = FWmsOpenLayers.takeAt(i).second;
                    break;
                }
            if (!read->Error.isEmpty()) {
                WriteLog(16, XML_SOURCE_UPDATE,
                         QStringLiteral("UpdateDataCollectionAfterLoad Error: %1: %2").arg(address, read->Error));
                if (Application)
                    Application->ShowMsg(16, 0, OpenFailureText(address, read->Error), QStringLiteral("|txError|"),
                                         QString());
            } else {
                FNotOpened.removeIf([&Entry](const ComPtr<ITDataEntry> &e) { return SameObject(e.get(), Entry.get()); });
                server->ConnectWith(read->Capabilities);
                const bool expanded = item->Node && item->Node->isExpanded();
                FreeChildNodes(item->Node);
                if (const ComPtr<ITWMSLayers> layers = server->layers())
                    for (qint32 i = 0; i < layers->count(); ++i)
                        AddWMSLayer(item->Node, layers->item(i));
                if (item->Node)
                    item->Node->setExpanded(expanded);
                if (openLayers) {
                    QList<TDataItem_ *> connected;
                    BeginUpdate();
                    try {
                        OpenDataInNode(item->Node, handOn ? &connected : nullptr);
                        AddConnectedToMapWindows(&connected);
                    } catch (const std::exception &e) {
                        WriteLog(16, XML_SOURCE_UPDATE, QStringLiteral("OpenDataInNode: %1: %2").arg(address, ExceptionMessage(e)));
                    }
                    EndUpdate();
                }
                UpdateStateIcons(item->Node);
                RepaintNodes();
            }
            // The layers the map windows kept for the server come back now (or tell why they do not).
            ReviveKeptLayersAfterConnect();
        });
}

void TDataTree_::ReviveKeptLayersAfterConnect()
{
    TMapWindows_ *windows = Application ? Application->GetMapWindows() : nullptr;
    if (!windows || windows->ReviveKeptLayers().isEmpty())
        return;
    // A window in the middle of a drawing (this answer came while it waited for it) draws again after it.
    for (int i = 0; i < windows->Count(); ++i)
        if (TMapWindow_ *window = windows->Items(i); window && window->Drawing)
            RefreshAfterDrawing(window);
}

// ---------------------------------------------------------------------------------------------------------------
// Servers' feature sources connected in the background

namespace {
// A feature source read from a server: its requests may wait as long as the server keeps silent.
bool IsServerFeatureSource(const ComPtr<ITDataEntry> &Entry)
{
    const ComPtr<ITSimpleFeatureEntry> feature = Entry ? Entry.query<ITSimpleFeatureEntry>() : ComPtr<ITSimpleFeatureEntry>();
    if (!feature || !feature->viewName().isEmpty())
        return false;
    try {
        const TSourceAccess access = SourceAccessOf(feature->provider(), feature->itemPath());
        return access.OpenPath.startsWith(QLatin1String("WFS:"), Qt::CaseInsensitive)
               || access.OpenPath.contains(QLatin1String("://"));
    } catch (const std::exception &e) {
        // The connect names the same failure.
        DebugLogException(QStringLiteral("IsServerFeatureSource: ") + ExceptionMessage(e));
        return false;
    }
}
} // namespace

bool TDataTree_::ConnectServerSourceInBackground(const ComPtr<ITDataEntry> &Entry, bool Notified)
{
    if (!Entry || Entry->connected() || !IsServerFeatureSource(Entry))
        return false;
    if (ServerSourceConnecting(ComPtr<IUnknown>(static_cast<IUnknown *>(Entry.get()))))
        return true;
    auto *scan = dynamic_cast<IMRBackgroundScan *>(Entry.get());
    if (!scan || !scan->scanInBackground())
        return false;
    // Saved as it was read while it connects (its tables, their layers and its wish to be connected).
    if (!KeptAsStored(ComPtr<IUnknown>(static_cast<IUnknown *>(Entry.get()))))
        FNotOpened << Entry;
    FSourceConnects << Entry;
    if (Notified)
        FSourcesNotified << Entry;
    if (!FWmsReceiver)
        FWmsReceiver = std::make_unique<QObject>();
    if (!FSourcePoll) {
        FSourcePoll = new QTimer(FWmsReceiver.get());
        FSourcePoll->setInterval(20);
        QObject::connect(FSourcePoll, &QTimer::timeout, FWmsReceiver.get(), [this] {
            QList<ComPtr<ITDataEntry>> ended;
            for (qsizetype i = 0; i < FSourceConnects.size();) {
                auto *s = dynamic_cast<IMRBackgroundScan *>(FSourceConnects[i].get());
                if (!s || s->backgroundScanDone())
                    ended << FSourceConnects.takeAt(i);
                else
                    ++i;
            }
            if (FSourceConnects.isEmpty())
                FSourcePoll->stop();
            for (const ComPtr<ITDataEntry> &entry : std::as_const(ended))
                FinishServerSourceConnect(entry);
        });
    }
    FSourcePoll->start();
    return true;
}

bool TDataTree_::ServerSourceConnecting(const ComPtr<IUnknown> &Entry) const
{
    for (const ComPtr<ITDataEntry> &e : FSourceConnects)
        if (SameObject(e.get(), Entry.get()))
            return true;
    return false;
}

void TDataTree_::FinishServerSourceConnect(const ComPtr<ITDataEntry> &Entry)
{
    const ComPtr<IUnknown> unknown(static_cast<IUnknown *>(Entry.get()));
    const ComPtr<ITSimpleFeatureEntry> feature = Entry.query<ITSimpleFeatureEntry>();
    const bool notified = FSourcesNotified.removeIf([&Entry](const ComPtr<ITDataEntry> &e) {
        return SameObject(e.get(), Entry.get());
    }) > 0;
    // A node opened whole opens the source's tables now that they are known.
    bool openTables = false, handOn = false;
    for (qsizetype i = 0; i < FWmsOpenLayers.size(); ++i)
        if (SameObject(FWmsOpenLayers[i].first.get(), Entry.get())) {
            openTables = true;
            handOn = FWmsOpenLayers.takeAt(i).second;
            break;
        }
    // The project that asked may be gone: its entry then has no item.
    TDataItem_ *item = FDestroying ? nullptr : FindByEntry(unknown);
    if (!item || !feature || Entry->connected()) {
        if (auto *scan = dynamic_cast<IMRBackgroundScan *>(Entry.get()))
            scan->forgetBackgroundScan();
        return;
    }
    const QString shown = AddressWithoutLogin(WithoutPassword(feature->itemPath()));
    const qint32 before = Entry->csID();
    try {
        // The connect takes what the thread read: nothing is asked of the server here.
        ConnectWithStoredTables(*this, Entry, feature.get());
    } catch (const std::exception &e) {
        // The source stays as stored, unconnected; its layers stay in the windows and tell why.
        const QString reason = WithoutPassword(ExceptionMessage(e));
        WriteLog(16, XML_SOURCE_UPDATE, QStringLiteral("UpdateDataCollectionAfterLoad Error: %1: %2").arg(shown, reason));
        if (Application)
            Application->ShowMsg(16, 0, OpenFailureText(shown, reason), QStringLiteral("|txError|"), QString());
        UpdateStateIcons(item->Node);
        ReviveKeptLayersAfterConnect();
        return;
    }
    FNotOpened.removeIf([&Entry](const ComPtr<ITDataEntry> &e) { return SameObject(e.get(), Entry.get()); });
    ReportDataSystems(unknown, before);
    // The item gets its tables, with the properties the project stored for them.
    const QDomElement stored = std::exchange(item->StoredElement, QDomElement());
    const bool expanded = stored.isNull() ? item->Node && item->Node->isExpanded()
                                          : stored.attribute(QStringLiteral("Expanded")) != QStringLiteral("0");
    if (item->Node) {
        FreeChildNodes(item->Node);
        item->Node->setForeground(0, QBrush());
    }
    if (const ComPtr<ITSimpleFeatureTables> tables = feature->tables())
        for (qint32 t = 0; item->Node && t < tables->count(); ++t)
            if (const ComPtr<ITSimpleFeatureTable> table = tables->item(t); table && table->selected())
                AddTable(item->Node, table);
    if (!stored.isNull())
        item->LoadTablePropertiesFromXML(TXmlNode(stored));
    if (item->Node)
        item->Node->setExpanded(expanded);
    UpdateStateIcons(item->Node);
    RepaintNodes();
    if (notified)
        Notify(NOTIFY_DATABASECONNECTED, unknown);
    if (openTables && item->Node) {
        QList<TDataItem_ *> connected;
        BeginUpdate();
        try {
            for (int i = 0; i < item->GetChildCount(); ++i)
                if (TDataItem_ *table = item->GetChildItem(i)) {
                    // (Every table connecting now was unconnected while its source was.)
                    table->OpenData();
                    if (const ComPtr<ITDataEntry> e = table->Entry.query<ITDataEntry>(); handOn && e && e->connected())
                        connected << table;
                }
            AddConnectedToMapWindows(handOn ? &connected : nullptr);
        } catch (const std::exception &e) {
            WriteLog(16, XML_SOURCE_UPDATE, QStringLiteral("OpenDataInNode: %1: %2").arg(shown, ExceptionMessage(e)));
        }
        EndUpdate();
    }
    ReviveKeptLayersAfterConnect();
}

void TDataTree_::RefreshAfterDrawing(TMapWindow_ *Window)
{
    const QPointer<TMapWindow_> window(Window);
    QTimer::singleShot(50, FWmsReceiver.get(), [this, window] {
        if (!window || FDestroying)
            return;
        if (window->Drawing)
            RefreshAfterDrawing(window);
        else
            window->Refresh();
    });
}

int TDataTree_::WmsServersConnecting() const
{
    int running = 0;
    for (const TBackgroundTaskPtr &t : FWmsConnects)
        running += t->Finished() || t->Cancelled() ? 0 : 1;
    return running;
}
