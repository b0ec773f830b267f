// The data collection's element in the project file.
#include "outside/uMRDataEntries.h"
#include "outside/uMRKernelIntf.h"
#include "outside/uSubstPathManager.h"
#include "outside/uMRWms.h"

#include <QDebug>

#include <cmath>

namespace {

const QString ELEM_COLLECTION = QStringLiteral("DataList");
const QString ELEM_ENTRY = QStringLiteral("Entry");
const QString ELEM_TABLE = QStringLiteral("Table");
const QString ELEM_WMSLAYER = QStringLiteral("Layer");

// Gives the form in which a path goes into the project file. URLs and "PG:" connection texts (in
// either case, so "pg:" too) name no file and stay as they are, as does every path when there is
// no path manager.
QString StoredPath(ISubstPathManager *paths, const QString &path)
{
    if (!paths || path.isEmpty() || path.contains(QLatin1String("://"))
        || path.startsWith(QLatin1String("PG:"), Qt::CaseInsensitive))
        return path;
    return paths->substitutePath(path);
}

// 17 significant digits are enough for a double to read back as exactly the same value, and the
// decimal point is a dot in every locale. 0.1 is written as 0.10000000000000001.
QString Number(double v)
{
    return QString::number(v, 'g', 17);
}

// Reads attributes of one element; the first that is missing where needed or not a number makes it unreadable.
class TAttrReader {
public:
    explicit TAttrReader(const QDomElement &e)
        : E(e)
    {
    }
    // A missing attribute is no error and gives the fallback. One that is present but no whole
    // number, such as "1.5" or an empty text, records an error and gives the fallback as well, so
    // the result alone does not show the failure.
    qint32 Int(const QString &name, qint32 fallback = 0)
    {
        if (!E.hasAttribute(name)) return fallback;
        bool ok = false;
        const qint32 v = E.attribute(name).trimmed().toInt(&ok);
        if (!ok) Bad(name);
        return ok ? v : fallback;
    }
    double Double(const QString &name, double fallback = 0)
    {
        if (!E.hasAttribute(name)) return fallback;
        bool ok = false;
        const double v = E.attribute(name).trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(v)) Bad(name);
        return ok && std::isfinite(v) ? v : fallback;
    }
    // Trimming serves only the test: a required text of blanks counts as missing, but the text is
    // returned with its blanks.
    QString Text(const QString &name, bool required = false)
    {
        if (required && E.attribute(name).trimmed().isEmpty()) Missing(name);
        return E.attribute(name);
    }
    // Empty while all is well. Only the first problem is stored, so a caller can read every
    // attribute and test this once at the end.
    QString Error;

private:
    void Bad(const QString &name)
    {
        if (Error.isEmpty())
            Error = QStringLiteral("the attribute \"%1\" holds no number (\"%2\")").arg(name, E.attribute(name));
    }
    void Missing(const QString &name)
    {
        if (Error.isEmpty()) Error = QStringLiteral("the attribute \"%1\" is missing").arg(name);
    }
    const QDomElement E;
};

// The attributes and child elements this version reads in an entry of that kind.
const QSet<QString> &KnownEntryAttributes(qint32 Kind)
{
    // An attribute that saveToXML writes must be listed here, above all one it leaves out at its
    // default. If Decompressed were not listed, a value of 1 from the file would be kept as an
    // extra and would come back on saving after the entry was reset to 0.
    static const QSet<QString> common = {"Kind", "Name", "Caption", "CsID", "Flags", "Connected"};
    static const QMap<qint32, QSet<QString>> own = {
        {DATAENTRY_DATABASE, common + QSet<QString>{"Provider", "ItemPath", "Parameters", "ViewName", "ViewKey"}},
        {DATAENTRY_RASTER, common + QSet<QString>{"ItemPath", "Orientation", "Decompressed"}},
        {DATAENTRY_GRID, common + QSet<QString>{"HOrigin", "VOrigin", "HDistance", "VDistance"}},
        {DATAENTRY_MAPSHEET, common + QSet<QString>{"Series", "Subtype", "Scale"}},
        {DATAENTRY_WMSSERVER, common + QSet<QString>{"Address", "UseHTTPAuth", "UserName", "Version", "DefFormat",
                                                     "DefBkColor", "DefFlags1", "DefFlags2"}}};
    const auto found = own.constFind(Kind);
    return found == own.constEnd() ? common : *found;
}
// For the other kinds the name is empty and matches no tag, so each of their child elements counts
// as unknown and is kept.
QString KnownEntryChild(qint32 Kind)
{
    return Kind == DATAENTRY_DATABASE ? ELEM_TABLE : Kind == DATAENTRY_WMSSERVER ? ELEM_WMSLAYER : QString();
}

} // namespace

// Replaces node by a new element that is not yet part of the document's tree; inserting it is left
// to the caller. Entries are written in the order of FItems and the unread ones follow after them,
// so an unread entry may change its place among the others.
HRESULT TDataCollection::saveToXML(QDomDocument &doc, QDomElement &node, qint32, ISubstPathManager *paths)
{
    node = doc.createElement(ELEM_COLLECTION);
    for (const auto &entry : FItems) {
        QDomElement e = doc.createElement(ELEM_ENTRY);
        e.setAttribute(QStringLiteral("Kind"), entry->entryType());
        e.setAttribute(QStringLiteral("Name"), entry->name());
        e.setAttribute(QStringLiteral("Caption"), entry->caption());
        e.setAttribute(QStringLiteral("CsID"), entry->csID());
        e.setAttribute(QStringLiteral("Flags"), entry->flags());
        // Written from the present state, but read back through setReconnect: in the file it says
        // that the entry should be connected again.
        e.setAttribute(QStringLiteral("Connected"), entry->connected() ? 1 : 0);
        if (auto db = entry.query<ITSimpleFeatureEntry>()) {
            // The item path holds no password: the setter moved any into the credential store.
            e.setAttribute(QStringLiteral("Provider"), db->provider());
            e.setAttribute(QStringLiteral("ItemPath"), StoredPath(paths, db->itemPath()));
            if (!db->parameters().isEmpty()) e.setAttribute(QStringLiteral("Parameters"), db->parameters());
            // The key is saved only together with a view name; a key alone is dropped.
            if (!db->viewName().isEmpty()) {
                e.setAttribute(QStringLiteral("ViewName"), db->viewName());
                e.setAttribute(QStringLiteral("ViewKey"), db->viewKey());
            }
            QStringList names;
            // The table names come from the class and not from the interface, so another
            // implementation of the interface is saved without tables.
            if (auto *own = dynamic_cast<TSimpleFeatureEntry *>(db.get())) names = own->TableNamesToKeep();
            for (const QString &n : names) {
                QDomElement t = doc.createElement(ELEM_TABLE);
                t.setAttribute(QStringLiteral("Name"), n);
                e.appendChild(t);
            }
        } else if (auto raster = entry.query<ITRasterEntry>()) {
            e.setAttribute(QStringLiteral("ItemPath"), StoredPath(paths, raster->itemPath()));
            e.setAttribute(QStringLiteral("Orientation"), raster->coordOrientation());
            // Left out when 0, which is also what ReadXML takes for a missing attribute.
            if (raster->decompressed() != 0) e.setAttribute(QStringLiteral("Decompressed"), raster->decompressed());
        } else if (auto grid = entry.query<ITGridEntry>()) {
            e.setAttribute(QStringLiteral("HOrigin"), Number(grid->hOrigin()));
            e.setAttribute(QStringLiteral("VOrigin"), Number(grid->vOrigin()));
            e.setAttribute(QStringLiteral("HDistance"), Number(grid->hDistance()));
            e.setAttribute(QStringLiteral("VDistance"), Number(grid->vDistance()));
        } else if (auto sheet = entry.query<ITMapSheetEntry>()) {
            e.setAttribute(QStringLiteral("Series"), sheet->seriesName());
            e.setAttribute(QStringLiteral("Subtype"), sheet->subtype());
            e.setAttribute(QStringLiteral("Scale"), sheet->scaleNumber());
        } else if (auto wms = entry.query<ITWMSEntry>()) {
            // The password stays in the credential store (keyed by address and user).
            e.setAttribute(QStringLiteral("Address"), wms->address());
            e.setAttribute(QStringLiteral("UseHTTPAuth"), wms->useHTTPAuth() ? 1 : 0);
            e.setAttribute(QStringLiteral("UserName"), wms->userName());
            // The first version of the list is not written. ReadXML then does not call setVersion,
            // and the new entry keeps the version it was created with.
            if (wms->version() != WMS_VERSIONS.first())
                e.setAttribute(QStringLiteral("Version"), wms->version());
            e.setAttribute(QStringLiteral("DefFormat"), wms->defFormat());
            e.setAttribute(QStringLiteral("DefBkColor"), qint64(wms->defBkColor()));
            e.setAttribute(QStringLiteral("DefFlags1"), wms->defFlags1());
            e.setAttribute(QStringLiteral("DefFlags2"), wms->defFlags2());
            // The layers shown from the server, connected again when the project opens.
            if (auto *own = dynamic_cast<TWMSEntry *>(wms.get()))
                for (const QString &n : own->ConnectedLayerNames()) {
                    QDomElement l = doc.createElement(ELEM_WMSLAYER);
                    l.setAttribute(QStringLiteral("Name"), n);
                    e.appendChild(l);
                }
        } else {
            qWarning().noquote()
                << QStringLiteral("Data collection: the entry \"%1\" is of a kind not saved").arg(entry->name());
            // Skips the append at the end of the loop, so neither the entry nor its extras reach
            // the file.
            continue;
        }
        // What the file held for the entry that this version does not know goes back with it.
        if (const auto extra = FKeptExtras.constFind(entry.get()); extra != FKeptExtras.constEnd()) {
            // A node belongs to one document, so a deep copy is made for doc. The loop below
            // empties that copy, while the kept element stays whole for the next save.
            const QDomElement copy = doc.importNode(*extra, true).toElement();
            // Works on the copy only, so the kept element still fits FKeptReadFolder when the
            // project is saved again.
            RebaseKeptPaths(copy, FKeptReadFolder, paths);
            // What was written above wins: a kept attribute is added only where the entry has none
            // of that name.
            const QDomNamedNodeMap attributes = copy.attributes();
            for (int i = 0; i < attributes.count(); ++i) {
                const QDomAttr a = attributes.item(i).toAttr();
                if (!e.hasAttribute(a.name()))
                    e.setAttribute(a.name(), a.value());
            }
            // appendChild moves the node out of the copy, so the next child becomes the first one
            // and the loop ends when none is left.
            while (!copy.firstChild().isNull())
                e.appendChild(copy.firstChild());
        }
        node.appendChild(e);
    }
    // The entries this version could not read, as the file held them.
    for (const QDomElement &kept : std::as_const(FKeptEntries)) {
        const QDomNode copy = doc.importNode(kept, true);
        RebaseKeptPaths(copy, FKeptReadFolder, paths);
        node.appendChild(copy);
    }
    return S_OK;
}

// Replaces the present entries by those of the element.
HRESULT TDataCollection::loadFromXML(QDomDocument &, const QDomElement &node, ISubstPathManager *paths)
{
    return ReadXML(node, paths, false);
}

// Adds the element's entries behind the present ones.
HRESULT TDataCollection::AppendFromXML(const QDomElement &node, ISubstPathManager *paths)
{
    return ReadXML(node, paths, true);
}

// The way back from StoredPath. It makes no exception for URLs or "PG:" texts: whatever is not
// empty goes through expandPath when there is a path manager.
QString TDataCollection::ExpandedItemPath(ISubstPathManager *paths, const QString &stored)
{
    if (!paths || stored.isEmpty()) return stored;
    return paths->expandPath(stored);
}

// Works in two steps: all entries are first read into local lists, and only then is the collection
// changed. A wrong tag name therefore fails with the collection untouched. A single unreadable
// entry does not fail the call; it is kept as XML and the result is still S_OK.
HRESULT TDataCollection::ReadXML(const QDomElement &node, ISubstPathManager *paths, bool append)
{
    if (node.tagName() != ELEM_COLLECTION) return E_INVALIDARG;
    std::vector<ComPtr<ITDataEntry>> items;
    // The kept elements gather in a document of their own, so the collection's kept data stay as
    // they are until reading is done.
    QDomDocument keptDocument;
    QList<QDomElement> keptEntries;
    // The raw pointers stay valid because items holds the entries, and moving those into FItems
    // later does not change the objects' addresses.
    QList<std::pair<const ITDataEntry *, QDomElement>> keptExtras;
    QStringList keptUnread, keptUnknown;
    // Visits elements only; comments and loose text between the entries are not kept.
    for (QDomElement e = node.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        if (e.tagName() != ELEM_ENTRY) {
            keptEntries << keptDocument.importNode(e, true).toElement();
            keptUnread << QStringLiteral("%1: an element this version does not know").arg(e.tagName());
            continue;
        }
        TAttrReader a(e);
        const qint32 kind = a.Int(QStringLiteral("Kind"), -1);
        const QString stored = e.attribute(QStringLiteral("ItemPath"));
        ComPtr<ITDataEntry> entry;
        switch (kind) {
        case DATAENTRY_DATABASE: {
            ComPtr<TSimpleFeatureEntry> db(new TSimpleFeatureEntry);
            // Called only for its check: a missing path is recorded as an error, while the path
            // itself is taken from stored.
            a.Text(QStringLiteral("ItemPath"), true);
            db->setProvider(e.attribute(QStringLiteral("Provider")));
            db->setItemPath(TDataCollection::ExpandedItemPath(paths, stored));
            db->setParameters(e.attribute(QStringLiteral("Parameters")));
            db->setViewName(e.attribute(QStringLiteral("ViewName")));
            db->setViewKey(e.attribute(QStringLiteral("ViewKey")));
            QStringList names;
            for (QDomElement t = e.firstChildElement(ELEM_TABLE); !t.isNull(); t = t.nextSiblingElement(ELEM_TABLE))
                if (!t.attribute(QStringLiteral("Name")).isEmpty()) names << t.attribute(QStringLiteral("Name"));
            db->SetChosenTables(names);
            // entry must keep the object alive beyond this block, where db goes out of scope. The
            // other cases follow the same pattern.
            entry = ComPtr<ITDataEntry>(static_cast<ITSimpleFeatureEntry *>(db.get()));
            break;
        }
        case DATAENTRY_RASTER: {
            ComPtr<TRasterEntry> r(new TRasterEntry);
            a.Text(QStringLiteral("ItemPath"), true);
            r->setItemPath(TDataCollection::ExpandedItemPath(paths, stored));
            r->setCoordOrientation(a.Int(QStringLiteral("Orientation")));
            r->setDecompressed(a.Int(QStringLiteral("Decompressed")));
            entry = ComPtr<ITDataEntry>(static_cast<ITRasterEntry *>(r.get()));
            break;
        }
        case DATAENTRY_GRID: {
            ComPtr<TGridEntry> g(new TGridEntry);
            g->setHOrigin(a.Double(QStringLiteral("HOrigin")));
            g->setVOrigin(a.Double(QStringLiteral("VOrigin")));
            // A missing distance becomes 100, a missing origin 0.
            g->setHDistance(a.Double(QStringLiteral("HDistance"), 100));
            g->setVDistance(a.Double(QStringLiteral("VDistance"), 100));
            // Tested only when the numbers could be read, so that an earlier reason is not
            // replaced. A distance of "0" ends here, whereas "abc" has its error already and left
            // 100 in the entry.
            if (a.Error.isEmpty() && (g->hDistance() <= 0 || g->vDistance() <= 0))
                a.Error = QStringLiteral("the grid's cell distances must be positive");
            entry = ComPtr<ITDataEntry>(static_cast<ITGridEntry *>(g.get()));
            break;
        }
        case DATAENTRY_MAPSHEET: {
            ComPtr<TMapSheetEntry> m(new TMapSheetEntry);
            m->setSeriesName(a.Text(QStringLiteral("Series"), true));
            m->setSubtype(e.attribute(QStringLiteral("Subtype")));
            m->setScaleNumber(a.Int(QStringLiteral("Scale")));
            entry = ComPtr<ITDataEntry>(static_cast<ITMapSheetEntry *>(m.get()));
            break;
        }
        case DATAENTRY_WMSSERVER: {
            ComPtr<TWMSEntry> w(new TWMSEntry);
            w->setAddress(a.Text(QStringLiteral("Address"), true));
            w->setUseHTTPAuth(a.Int(QStringLiteral("UseHTTPAuth")) != 0);
            w->setUserName(e.attribute(QStringLiteral("UserName")));
            // The setter is called only when the file has the attribute; otherwise the entry's own
            // default stands. For the format below an empty text counts as missing too.
            if (e.hasAttribute(QStringLiteral("Version")))
                w->setVersion(e.attribute(QStringLiteral("Version")));
            if (!e.attribute(QStringLiteral("DefFormat")).isEmpty())
                w->setDefFormat(e.attribute(QStringLiteral("DefFormat")));
            // Read as a double because Int stops at 2147483647, while a double holds every 32-bit
            // value exactly. The default 0xFFFFFF is 16777215.
            w->setDefBkColor(TColor(a.Double(QStringLiteral("DefBkColor"), 0xFFFFFF)));
            w->setDefFlags1(a.Int(QStringLiteral("DefFlags1")));
            w->setDefFlags2(a.Int(QStringLiteral("DefFlags2")));
            QStringList layers;
            for (QDomElement l = e.firstChildElement(ELEM_WMSLAYER); !l.isNull(); l = l.nextSiblingElement(ELEM_WMSLAYER))
                if (!l.attribute(QStringLiteral("Name")).isEmpty()) layers << l.attribute(QStringLiteral("Name"));
            w->SetLayersToConnect(layers);
            entry = ComPtr<ITDataEntry>(static_cast<ITWMSEntry *>(w.get()));
            break;
        }
        // A kind that is no number has its error already, and that reason stays. In either case
        // entry remains null.
        default:
            if (a.Error.isEmpty())
                a.Error = QStringLiteral("the kind \"%1\" is not known").arg(e.attribute(QStringLiteral("Kind")));
        }
        // These three are read before the error test, so that a bad number in one of them also
        // leaves the whole entry unread instead of loading it with a fallback.
        const qint32 cs = a.Int(QStringLiteral("CsID"));
        const qint32 flags = a.Int(QStringLiteral("Flags"));
        const qint32 connected = a.Int(QStringLiteral("Connected"));
        if (!a.Error.isEmpty() || !entry) {
            // Kept as it stands and written back: a later version's kind, or a value this one cannot take.
            qWarning().noquote() << QStringLiteral("Data collection: the entry \"%1\" (%2) is kept unread: %3")
                                        .arg(e.attribute(QStringLiteral("Name")), stored, a.Error);
            keptEntries << keptDocument.importNode(e, true).toElement();
            keptUnread << QStringLiteral("%1: %2").arg(e.attribute(QStringLiteral("Name")), a.Error);
            continue;
        }
        {
            // Collects what this version does not know in an element that serves only as a
            // container; saveToXML moves its contents into the entry it writes. An entry with an
            // unknown attribute Foo and an unknown child Bar is noted as "Foo, <Bar>".
            const QSet<QString> &known = KnownEntryAttributes(kind);
            const QString knownChild = KnownEntryChild(kind);
            QDomElement extra = keptDocument.createElement(ELEM_ENTRY);
            QStringList names;
            const QDomNamedNodeMap attributes = e.attributes();
            for (int i = 0; i < attributes.count(); ++i) {
                const QDomAttr attribute = attributes.item(i).toAttr();
                if (!known.contains(attribute.name())) {
                    extra.setAttribute(attribute.name(), attribute.value());
                    names << attribute.name();
                }
            }
            for (QDomElement child = e.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
                if (child.tagName() != knownChild) {
                    extra.appendChild(keptDocument.importNode(child, true));
                    names << QLatin1Char('<') + child.tagName() + QLatin1Char('>');
                }
            if (!names.isEmpty()) {
                // The key must be the ITDataEntry pointer, since saveToXML looks the extras up by
                // the same pointer.
                keptExtras.append({entry.get(), extra});
                keptUnknown << QStringLiteral("%1: %2").arg(e.attribute(QStringLiteral("Name")),
                                                           names.join(QStringLiteral(", ")));
            }
        }
        entry->setName(e.attribute(QStringLiteral("Name")));
        entry->setCaption(e.attribute(QStringLiteral("Caption")));
        // Without the attribute the entry keeps its own coordinate system, whereas missing flags
        // are set to 0.
        if (e.hasAttribute(QStringLiteral("CsID"))) entry->setCsID(cs);
        entry->setFlags(flags);
        entry->setReconnect(connected != 0);
        items.push_back(entry);
    }
    // From here on the collection changes. Nothing below returns an error, so the old entries go
    // only once the new ones are complete.
    if (!append)
        clear();
    // One folder serves all kept elements, so blocks that are appended must be read with the same
    // project folder.
    FKeptReadFolder = SubstFolderOf(paths, SUBSTPATH_PROJECTFOLDER);
    for (auto &entry : items) {
        // Must come before the move, after which the local pointer no longer holds the entry.
        Index(entry.get());
        FItems.push_back(std::move(entry));
    }
    // The kept elements move into the collection's own document (they may come from several blocks).
    for (const QDomElement &kept : std::as_const(keptEntries))
        FKeptEntries << FKeptDocument.importNode(kept, true).toElement();
    // FKeptExtras does not own its keys. Code that takes an entry out of FItems must drop its key
    // too, or a new entry at the same address would receive the wrong extras.
    for (const auto &[entry, extra] : std::as_const(keptExtras))
        FKeptExtras.insert(entry, FKeptDocument.importNode(extra, true).toElement());
    FKeptUnread << keptUnread;
    FKeptUnknown << keptUnknown;
    return S_OK;
}
