// The data tree in the project file: the element "DataTree" with the arrangement of the tree as nested "DataItem"
// elements, followed by the data collection's own element "DataList". Loading restores the collection, reconnects
// and checks its entries, rebuilds the tree and removes the entries that no item names.
#include "datatree/uDataTree.h"

#include "app/uMirel32.h"
#include "outside/uMRKernelIntf.h"
#include "outside/uXMLMirelIntf.h"
#include "platform/uSysUtils.h"
#include "project/uMRProject.h"

#include <QFileInfo>

namespace {

// Marked also while the project loads: the next save writes the cleaned list.
void MarkProjectChanged(TMirel32_ *Application)
{
    if (Application && Application->Project)
        Application->Project->MarkChanged();
}

const QString SOURCE_ITEM = QStringLiteral("ITDataItem");
const QString SOURCE_TREE = QStringLiteral("ITDataTree");
const QString SOURCE_UPDATE = QStringLiteral("UIDataTree");

QString MessageOf(const std::exception &E)
{
    if (const auto *e = dynamic_cast<const Exception *>(&E))
        return e->Message();
    return QString::fromUtf8(E.what());
}

qint32 IntAttribute(const QDomElement &Element, const QString &Name)
{
    bool ok = false;
    const qint32 value = Element.attribute(Name).toInt(&ok);
    return ok ? value : 0;
}

QList<QDomElement> ChildElements(const QDomElement &Element, const QString &Name)
{
    QList<QDomElement> result;
    for (QDomElement child = Element.firstChildElement(Name); !child.isNull(); child = child.nextSiblingElement(Name))
        result.append(child);
    return result;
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

bool TDataTree_::SaveToXML(QDomDocument &Document, QDomElement &Parent)
{
    if (Document.isNull() || Parent.isNull())
        return false;
    try {
        QDomElement tree = Document.createElement(QStringLiteral("DataTree"));
        Parent.appendChild(tree);
        // A tree that could not be written would make the next load drop every entry: reported, not hidden.
        if (!SaveItemsToXML(Document, tree) && FProjectItem && FProjectItem->HasChildren()) {
            WriteLog(16, SOURCE_ITEM, QStringLiteral("Save To XML: DataTree - an item could not be written"));
            return false;
        }
        const ComPtr<ITDataCollection> collection = GetDataCollection();
        SyncDatabaseCS(collection);
        const ComPtr<IXMLMirel> xml = collection ? collection.query<IXMLMirel>() : nullptr;
        if (!xml)
            return false;
        QDomElement list;
        const HRESULT hr = xml->saveToXML(Document, list, 0, SubstPaths().get());
        if (FAILED(hr) || list.isNull()) {
            WriteLog(16, SOURCE_ITEM, QStringLiteral("Save To XML: DataCollection - IXMLMirel not assigned"));
            return false;
        }
        tree.appendChild(list);
        WriteLog(64, SOURCE_ITEM, QStringLiteral("Save To XML: DataCollection - child count: ")
                                      + QString::number(list.childNodes().count()));
        WriteLog(64, SOURCE_ITEM, QStringLiteral("Save To XML: DataTree - Count: ") + QString::number(Items.size()));
        return true;
    } catch (const std::exception &e) {
        WriteLog(16, SOURCE_ITEM, QStringLiteral("Save To XML: ") + MessageOf(e));
        return false;
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Loading

bool TDataItem_::LoadFromXML(const QDomElement &Element, bool WithChildren)
{
    if (Element.isNull())
        return false;
    try {
        Kind = IntAttribute(Element, QStringLiteral("Type"));
        SetCaption(Element.attribute(QStringLiteral("Name")));
        if (WithChildren) {
            const ComPtr<ITDataCollection> collection = Tree->GetDataCollection();
            for (const QDomElement &child : ChildElements(Element, QStringLiteral("DataItem"))) {
                const qint32 type = IntAttribute(child, QStringLiteral("Type"));
                if (Tree->TreeView && Node)
                    Tree->TreeView->SetSelected(Node);
                const QString name = child.attribute(QStringLiteral("Name"));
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
                TDataItem_ *item = Tree->AddDataEntry(ComPtr<IUnknown>(static_cast<IUnknown *>(entry.get())), true,
                                                      true);
                entry->setUsageMark(1);
                if (!item)
                    continue;
                if (item->Kind == di_database) {
                    item->LoadTablePropertiesFromXML(child);
                    if (item->Node)
                        item->Node->setExpanded(child.attribute(QStringLiteral("Expanded")) != QStringLiteral("0"));
                }
            }
        }
        if (Node)
            Node->setExpanded(Element.attribute(QStringLiteral("Expanded")) != QStringLiteral("0"));
    } catch (...) {
    }
    return true;
}

void TDataItem_::LoadTablePropertiesFromXML(const QDomElement &Element)
{
    if (Kind == di_database) {
        const QList<QDomElement> children = ChildElements(Element, QStringLiteral("DataItem"));
        for (int i = 0; i < children.size(); ++i) {
            const QString name = children[i].attribute(QStringLiteral("Name"));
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
        const QDomElement props = Element.firstChildElement(QStringLiteral("Properties"));
        if (props.isNull() || !PropertyContainer.IsInterface())
            return;
        if (const ComPtr<IXMLMirel> xml = PropertyContainer.AsUnknown().query<IXMLMirel>()) {
            QDomDocument document = props.ownerDocument();
            xml->loadFromXML(document, props, Tree->SubstPaths().get());
        }
    }
}

void TDataTree_::DropMissingEntry(const ComPtr<ITDataCollection> &Collection, qint32 Index, const QString &Key,
                                  const QString &Path)
{
    Collection->Delete(Index);
    const QString text = FormatMessage(LangText(Key, Key + QStringLiteral(" %s")), {Path});
    WriteLog(16, SOURCE_TREE, QStringLiteral("LoadFromXML: ") + text);
    if (Application)
        Application->ShowMsg(16, 0, text, QStringLiteral("|txError|"), QString());
}

void TDataTree_::UpdateDataCollectionAfterLoad(const ComPtr<ITDataCollection> &Collection)
{
    if (!Collection)
        return;
    for (qint32 i = Collection->count() - 1; i >= 0; --i) {
        const ComPtr<ITDataEntry> entry = Collection->item(i);
        if (!entry)
            continue;
        const qint32 count = Collection->count();
        entry->setFlags(entry->flags() & ~(DATAFLAG_MODIFIED | DATAFLAG_SHPFOREDIT));
        if (const ComPtr<ITRasterEntry> raster = entry.query<ITRasterEntry>()) {
            if (!QFileInfo(raster->itemPath()).isFile())
                DropMissingEntry(Collection, i, QStringLiteral("msFileNotExists"), raster->itemPath());
        } else if (const ComPtr<ITSimpleFeatureEntry> feature = entry.query<ITSimpleFeatureEntry>()) {
            feature->setStartValueB(-1);
            feature->setStartValueA(1);
            const QString path = feature->itemPath();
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
            if (need == 1 && !QFileInfo(path).isFile())
                DropMissingEntry(Collection, i, QStringLiteral("msFileNotExists"), path);
            else if (need == 2 && !QFileInfo(path).isDir())
                DropMissingEntry(Collection, i, QStringLiteral("msFolderNotExist"), path);
        }
        if (Collection->count() != count) {
            MarkProjectChanged(Application);
            continue;
        }
        if (!entry->reconnect())
            continue;
        try {
            if (entry.query<ITRasterEntry>()) {
                entry->connect(0);
            } else if (const ComPtr<ITSimpleFeatureEntry> feature = entry.query<ITSimpleFeatureEntry>()) {
                if (IsMirelBlock(ComPtr<IUnknown>(static_cast<IUnknown *>(entry.get())))) {
                    entry->connect(1);
                    // Its tables get their items as after any other reconnection.
                    const ComPtr<ITSimpleFeatureTables> tables = feature->tables();
                    for (qint32 t = 0; tables && t < tables->count(); ++t)
                        tables->item(t)->setSelected(true);
                } else {
                    ComPtr<ITSimpleFeatureTables> tables = feature->tables();
                    for (qint32 t = 0; tables && t < tables->count(); ++t)
                        tables->item(t)->setSelected(false);
                    entry->connect(0);
                    tables = feature->tables();
                    for (qint32 t = 0; tables && t < tables->count(); ++t) {
                        const ComPtr<ITSimpleFeatureTable> table = tables->item(t);
                        if (table->selected()) {
                            table->setSelected(false);
                            continue;
                        }
                        // A table that fails to connect stays in its database as an unconnected item.
                        try {
                            table->connect(0);
                        } catch (const std::exception &e) {
                            WriteLog(16, SOURCE_UPDATE,
                                     QStringLiteral("UpdateDataCollectionAfterLoad Error: ") + MessageOf(e));
                        }
                        table->setSelected(true);
                    }
                }
            } else {
                entry->connect(1);
            }
        } catch (const std::exception &e) {
            WriteLog(16, SOURCE_UPDATE, QStringLiteral("UpdateDataCollectionAfterLoad Error: ") + MessageOf(e));
        }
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

bool TDataTree_::LoadFromXML(const QDomElement &Element)
{
    bool result = false;
    bool rootRead = false;
    const ComPtr<ITDataCollection> collection = GetDataCollection();
    if (!Element.isNull() && Element.tagName() == QStringLiteral("DataTree")) {
        const QDomElement list = Element.firstChildElement(QStringLiteral("DataList"));
        if (!list.isNull()) {
            if (const ComPtr<IXMLMirel> xml = collection ? collection.query<IXMLMirel>() : nullptr) {
                QDomDocument document = list.ownerDocument();
                xml->loadFromXML(document, list, SubstPaths().get());
            }
            UpdateDataCollectionAfterLoad(collection);
            const QDomElement root = Element.firstChildElement(QStringLiteral("DataItem"));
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
        UpdateStateIcons(nullptr);
    }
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
            }
            collection->Delete(i);
            MarkProjectChanged(Application);
        }
    }
    return result;
}

ComPtr<ISubstPathManager> TDataTree_::SubstPaths() const
{
    IMirelKernel *kernel = Application ? Application->Kernel() : nullptr;
    return kernel ? kernel->substPathManager() : nullptr;
}
