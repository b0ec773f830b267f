// The legend in the project file: "MapLegend" inside the map window's element with one "MapLegendItem" per layer
// (the lowest layer first). Around the elements the view entries write themselves, the legend stores the data a
// layer shows, the layer's own flags, the links of the entries to the project's transfers, named expressions and
// cartodiagrams, and the state of the panel.
#include "legend/uMapLegend.h"

#include "legend/uLegendEntryValues.h"

#include "colour/uColorTransfers.h"
#include "foundation/UniList.h"
#include "foundation/uDOMUtils.h"
#include "foundation/uDockObjects.h"
#include "foundation/uNodes.h"
#include "foundation/uXmlNodes.h"
#include "outside/uMRDataMgrIntf.h"
#include "outside/uMRFormixIntf.h"
#include "outside/uMRKDGIntf.h"
#include "outside/uMRWmsIntf.h"
#include "outside/uXMLMirelIntf.h"
#include "outsidedraw/uMirOcxCtr.h"
#include "platform/uSysUtils.h"
#include "project/uExpressionList.h"
#include "project/uKDGList.h"
#include "project/uMRProject.h"
#include "transfers/uSymbolTransfers.h"

#include <algorithm>
#include <cmath>
#include <QDockWidget>
#include <QToolBar>

#include <limits>

namespace {

const QString LegendSource = QStringLiteral("TMapLegend_");

const QString ITEM_ELEMENT = QStringLiteral("MapLegendItem");
const QString ENTRY_ELEMENT = QStringLiteral("ViewEntry");

// The expression elements and the numbers of their Mode/Value pairs; the first two are written for every main
// entry, the rest only for areas.
const struct {
    const char *Element;
    int Pair;
} ExpressionRefs[] = {{"P02", 1}, {"P04", 2}, {"P06", 3}, {"P08", 4}, {"P11", 5}, {"P12", 6}, {"P34", 7}, {"P36", 8}};

// A number read from an attribute: Default when the attribute is missing, Invalid when its text is no number.
qint32 NumberAttribute(const TXmlNode &Element, const QString &Name, qint32 Default, qint32 Invalid)
{
    static const QString missing;
    QString keep;
    const QStringView text = Element.attributeView(Name, missing, keep);
    if (text.data() == missing.data() && !Element.hasAttribute(Name))
        return Default;
    bool ok = false;
    const qint32 value = text.trimmed().toInt(&ok);
    return ok ? value : Invalid;
}

// The direct child element of that name (case-sensitive); null when none.
TXmlNode ChildElement(const TXmlNode &Element, const QString &Name)
{
    return Element.isNull() ? TXmlNode() : Element.firstChildNamed(Name);
}

// An attribute's text compared with a text, without a copy of the attribute.
bool AttributeIs(const TXmlNode &Element, const QString &Name, const QString &Default, QLatin1StringView Text)
{
    QString keep;
    return Element.attributeView(Name, Default, keep) == Text;
}

// A mode is an integer of any width (the automation sets modes as bytes); a whole number read back as a float (the
// form such modes were once stored in) counts too.
bool IsIntegerVariant(const OleVariant &Value)
{
    if (Value.IsOrdinal())
        return true;
    return Value.IsFloat() && std::isfinite(Value.AsDouble()) && Value.AsDouble() == std::trunc(Value.AsDouble())
           && std::abs(Value.AsDouble()) < 2147483648.0;
}

bool IsObjectVariant(const OleVariant &Value)
{
    return Value.VType() == varDispatch || Value.VType() == varUnknown;
}

qint32 IntProperty(const ComPtr<IViewEntry> &Entry, const QString &Name)
{
    const OleVariant v = Entry->getProperty(Name);
    return v.IsEmpty() || v.IsNull() || v.IsInterface() || v.IsString() ? 0 : v.AsInteger();
}

// True when the data is a feature table of areas.
bool IsAreaTable(const ComPtr<IUnknown> &Data)
{
    const auto table = Data ? Data.query<ITSimpleFeatureTable>() : ComPtr<ITSimpleFeatureTable>();
    if (!table)
        return false;
    const qint32 geometry = table->geometryType();
    return geometry == 3 || geometry == 6;
}

// Sets the existing "dtv" of the reference children the entry wrote to the string type.
void MarkReferencesAsText(const TXmlOut &EntryElement)
{
    static const QString names[] = {QStringLiteral("ColorTrf"), QStringLiteral("SymbolTrf"),
                                    QStringLiteral("CSTransfObj")};
    static const QString dtv = QStringLiteral("dtv");
    for (const QString &name : names) {
        const TXmlOut child = EntryElement.firstChildNamed(name);
        if (!child.isNull() && child.hasAttribute(dtv))
            child.setAttribute(dtv, QStringLiteral("8"));
    }
}

// Replaces the content of a reference child by a text (its "Value" too, where the entry wrote one).
void SetElementText(const TXmlOut &Element, const QString &Text)
{
    if (Element.isLight()) {
        Element.setText(Text); // a reference child holds no elements
    } else {
        QDomElement e = Element;
        while (!e.firstChild().isNull())
            e.removeChild(e.firstChild());
        e.appendChild(e.ownerDocument().createTextNode(Text));
    }
    if (Element.hasAttribute(QStringLiteral("Value")))
        Element.setAttribute(QStringLiteral("Value"), Text);
}

// Writes each transfer reference the entry wrote as the number by which the project's transfer lists know the
// transfer (the number the file's transfer sections hold and the reading looks up), not the transfer object's own
// number of this run: after a project is read the two differ.
void WriteTransferIDs(ILegendHost *App, const ComPtr<IViewEntry> &Entry, const TXmlOut &EntryElement, bool Styles,
                      const QList<TMapLegendItem_::TKeptTransferRef> &Kept)
{
    if (!App || !Entry)
        return;
    for (int pair = 1; pair <= 4; ++pair) {
        const QString suffix = pair > 1 ? QString::number(pair) : QString();
        for (const bool colour : {true, false}) {
            const QString name = (colour ? QStringLiteral("ColorTrf") : QStringLiteral("SymbolTrf")) + suffix;
            TXmlOut child = EntryElement.firstChildNamed(name);
            const qint32 property = colour ? 2 * pair - 1 : 2 * pair;
            const OleVariant value = Entry->getProperty(QStringLiteral("Transfer%1").arg(property));
            const ComPtr<IUnknown> transfer = value.IsInterface() ? value.AsUnknown() : ComPtr<IUnknown>();
            // A stored reference that named no transfer is written back as read while the entry has the transfer
            // it was left with.
            const auto kept = std::find_if(Kept.begin(), Kept.end(), [&](const TMapLegendItem_::TKeptTransferRef &K) {
                return K.Entry == Entry.get() && K.Property == property && K.InPlace.get() == transfer.get();
            });
            if (kept != Kept.end()) {
                if (child.isNull()) {
                    child = EntryElement.createElement(name);
                    child.setAttribute(QStringLiteral("dtv"), QStringLiteral("8"));
                    child.setAttribute(QStringLiteral("Value"), kept->Text);
                    EntryElement.appendChild(child);
                }
                SetElementText(child, kept->Text);
                continue;
            }
            if (child.isNull())
                continue;
            qint32 id = -1;
            if (colour) {
                const int index = App->ColorTransfers()->IndexOfTransfer(transfer);
                if (index >= 0)
                    id = App->ColorTransfers()->GetItem(index)->ID;
            } else {
                TSymbolTransfersList *list = Styles ? App->StyleTransfers() : App->SymbolTransfers();
                const int index = list->IndexOfTransfer(transfer);
                if (index >= 0)
                    id = list->GetItem(index)->ID;
            }
            if (id >= 0)
                SetElementText(child, QString::number(quint32(id), 16).toUpper());
            else
                // A transfer of no list (a layer's own) cannot be found again by a number: the reading would take
                // whichever listed transfer has it.
                EntryElement.removeChild(child);
        }
    }
}

// Writes the ID of the handler held by the Mode/Value pair into the child of that name.
// A pair left without a handler because its stored ID named no expression writes that ID back (KeptID, -1: none).
void WriteHandlerID(const ComPtr<IViewEntry> &Entry, const TXmlOut &EntryElement, const char *Element, int Pair,
                    bool ModeTwoOnly, qint32 KeptID)
{
    const OleVariant mode = Entry->getProperty(QStringLiteral("Mode%1").arg(Pair));
    if (!IsIntegerVariant(mode))
        return;
    const qint32 m = mode.AsInteger();
    if (ModeTwoOnly ? m != 2 : (m != 2 && m != 8))
        return;
    const OleVariant value = Entry->getProperty(QStringLiteral("Value%1").arg(Pair));
    if (!IsObjectVariant(value) || !value.AsUnknown()) {
        if (KeptID < 0 || !(value.IsEmpty() || value.IsNull()))
            return;
        TXmlOut child = EntryElement.firstChildNamed(QLatin1String(Element));
        if (child.isNull()) {
            child = EntryElement.createElement(QLatin1String(Element));
            EntryElement.appendChild(child);
        }
        SetElementText(child, QString::number(KeptID));
        return;
    }
    const TXmlOut child = EntryElement.firstChildNamed(QLatin1String(Element));
    const auto handler = value.AsUnknown().query<IFormixHandler>();
    if (child.isNull() || !handler)
        return;
    OleVariant tag;
    if (FAILED(handler->tag(tag)) || tag.IsEmpty() || tag.IsNull() || !tag.IsNumeric())
        return;
    SetElementText(child, QString::number(tag.AsInteger()));
}

// Reads the ID in the child of that name and puts a handler of that named expression on the pair's value. The
// ID when the project holds no expression of it (the reference is then kept by the caller), else -1.
qint32 ReadHandlerID(ILegendHost *App, const ComPtr<IViewEntry> &Entry, const ComPtr<IUnknown> &TableOwner,
                     const TXmlNode &EntryElement, const char *Element, int Pair, bool ModeTwoOnly)
{
    const OleVariant mode = Entry->getProperty(QStringLiteral("Mode%1").arg(Pair));
    if (!IsIntegerVariant(mode))
        return -1;
    const qint32 m = mode.AsInteger();
    if (ModeTwoOnly ? m != 2 : (m != 2 && m != 8))
        return -1;
    const QString valueName = QStringLiteral("Value%1").arg(Pair);
    OleCheck(Entry->setProperty(valueName, OleVariant::Null()));
    const TXmlNode child = EntryElement.firstChildNamed(QLatin1String(Element));
    bool ok = false;
    const qint32 id = child.isNull() ? -1 : GetNodeText(child, true).toInt(&ok);
    if (!ok || id < 0 || !App || !App->GetProject())
        return -1;
    const TExpressionList_ *expressions = App->GetProject()->Expressions1();
    const int index = expressions ? expressions->IndexOfID(id) : -1;
    if (index < 0)
        return id;
    const TExpressionItem_ *expression = expressions->GetItem(index);
    const auto table = TableOwner ? TableOwner.query<ITSimpleFeatureTable>() : ComPtr<ITSimpleFeatureTable>();
    ComPtr<IFormixHandler> handler;
    if (PrepareFormixHandlerForTable(App->ProjectHost(), table, expression->Expression, handler) != 0 || !handler)
        return -1;
    handler->setTag(OleVariant(expression->ID));
    OleCheck(Entry->setProperty(valueName, OleVariant::FromUnknown(ComPtr<IUnknown>(handler))));
    return -1;
}

// The key of a kept expression reference: the entry and the element.
QString KeptRefKey(const ComPtr<IViewEntry> &Entry, const char *Element)
{
    return QString::number(quintptr(Entry.get()), 16) + QLatin1Char('/') + QLatin1String(Element);
}

// The form's dock the panel sits in: 1 left, 2 top, 3 right, 4 bottom; 0 floating or elsewhere.
qint32 CurrentDockOf(const TLegendFormParts &Form, QWidget *Panel)
{
    if (!Panel)
        return 0;
    if (const auto *dock = qobject_cast<QDockWidget *>(Panel); dock && dock->isFloating())
        return 0;
    QWidget *parent = Panel->parentWidget();
    if (parent && parent == Form.DockLeft)
        return 1;
    if (parent && parent == Form.DockTop)
        return 2;
    if (parent && parent == Form.DockRight)
        return 3;
    if (parent && parent == Form.DockBottom)
        return 4;
    return 0;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// The legend

bool TMapLegend_::SaveToXML(QDomDocument &Document, QDomElement &Parent) const
{
    // While a project file is written the legend, the largest part of it, goes through the light writer.
    if (TXmlSplices *splices = TXmlSplices::Active())
        return SaveToXML(splices->Add(Parent, QStringLiteral("MapLegend")));
    QDomElement legend = Document.createElement(QStringLiteral("MapLegend"));
    Parent.appendChild(legend);
    return SaveToXML(TXmlOut(legend));
}

bool TMapLegend_::SaveToXML(const TXmlOut &legend) const
{
    try {
        if (legend.isNull())
            return false;
        // The layers in file order (the last of the legend first); an unavailable one as the file had it. Into a
        // light tree each layer is written out as soon as it is made, so that only one layer's elements are held.
        for (int i = Count() - 1; i >= 0; --i) {
            TMapLegendItem_ *layer = GetItemByIndex(i);
            if (layer->Unavailable()) {
                legend.appendDom(layer->KeptElement);
            } else if (legend.isLight()) {
                TXmlOutDocument scratch;
                const TXmlOut holder = scratch.CreateElement(QStringLiteral("MapLegend"));
                layer->SaveToXML(holder);
                if (const TXmlOut item = holder.lastChild(); !item.isNull())
                    legend.appendWritten(item);
            } else {
                layer->SaveToXML(legend);
            }
        }
        const TLegendFormParts form = MapWindow ? MapWindow->LegendFormParts() : TLegendFormParts();
        if (auto *dock = qobject_cast<QDockWidget *>(Panel.data()))
            SavePanelPosToXML(legend, dock);
        legend.setAttribute(QStringLiteral("CurrentDock"), QString::number(CurrentDockOf(form, Panel.data())));
        if (FullScreenStatus != 0)
            legend.setAttribute(QStringLiteral("FullScreenStatus"), QString::number(FullScreenStatus));
        const std::pair<const char *, qint32> states[] = {
            {"VisibleAreas", VisibleAreas},       {"VisibleGrids", VisibleGrids},
            {"VisibleLines", VisibleLines},       {"VisibleMapSheets", VisibleMapSheets},
            {"VisiblePoints", VisiblePoints},     {"VisibleRastersB", VisibleRastersB},
            {"VisibleRastersC", VisibleRastersC}, {"VisibleTexts", VisibleTexts}};
        for (const auto &[name, value] : states)
            if (value != 0)
                legend.setAttribute(QLatin1String(name), QString::number(value));
        if (!GetVisibleToolBar())
            legend.setAttribute(QStringLiteral("Visible_ST"), QString());
        if (!GetVisibleLayersToolbar())
            legend.setAttribute(QStringLiteral("Visible_LT"), QString());
        return true;
    } catch (...) {
        return false;
    }
}

bool TMapLegend_::LoadFromXML(const TXmlNode &Node)
{
    // The legend's own element without its layers (a DOM element as it is). Each layer reads itself from its own
    // element, of the DOM or of the light tree the project file is read into; only an element kept for a layer
    // without its data is copied into a DOM.
    const QDomElement Element = Node.toDom(KeptDomDocument(), ITEM_ELEMENT);
    Loading = true;
    BeginUpdate();
    LoadIndex = std::make_unique<QHash<const ILegendDataItem *, TMapLegendItem_ *>>();
    for (int i = Count() - 1; i >= 0; --i)
        if (Items[i]->DataItem)
            LoadIndex->insert(Items[i]->DataItem, Items[i]); // the first in the list wins
    // Loading, the tree's repainting and the plain lookups come back on every path.
    struct TRestore {
        TMapLegend_ *Legend;
        ~TRestore()
        {
            Legend->LoadIndex.reset();
            Legend->Loading = false;
            Legend->EndUpdate();
        }
    } restore{this};

    QStringList kept;
    for (TXmlNode e = Node.firstChild(); !e.isNull(); e = e.nextSibling()) {
        if (!e.isElement() || e.nodeName() != ITEM_ELEMENT)
            continue;
        // A layer of data that is not open, or that gives no layer, stays as read: it shows greyed, draws nothing
        // and is written back unchanged. A failure inside one layer's element keeps only that element so.
        QString reason;
        try {
            if (!ShowsDataNotOpen(e)) {
                // A second element of data that has its layer only switches that layer on.
                const ILegendDataItem *data = DataOfElement(e);
                const bool second = data && ItemByData(data);
                if (LoadItemFromXML(e) || second)
                    continue;
            }
            reason = KeptLayerReason(e);
        } catch (const std::exception &x) {
            reason = ExceptionMessage(x);
            if (ILegendHost *app = Host())
                app->WriteLog(16, 0, QStringLiteral("LoadFromXML Error: ") + reason, LegendSource, 0, 0);
        }
        // A layer waiting for its WMS server to answer is no failure: the server names itself if it fails.
        if (TMapLegendItem_ *layer = AddKeptLayer(e, reason); layer && !WaitsForWmsServer(e))
            kept << layer->Description;
    }
    // The message pane names the settings of the layers that this version does not know (kept and written back).
    QStringList unknown;
    for (int i = 0; i < Count(); ++i)
        for (const QString &name : GetItemByIndex(i)->UnknownSettings)
            if (!unknown.contains(name))
                unknown << name;
    if (ILegendHost *app = Host(); app && !unknown.isEmpty()) {
        const QString text = FormatMessage(
            app->GetLangText(QStringLiteral("msLegendUnknownSettings"),
                             QStringLiteral("%s: the layers hold settings this version does not know; they are kept "
                                            "and written back unchanged: %s.")),
            {Panel ? Panel->windowTitle() : QString(), unknown.join(QStringLiteral(", "))});
        app->WriteLog(48, 0, QStringLiteral("LoadFromXML: ") + text, LegendSource, 0, 0);
        app->ShowMsg(48, 0, text, QStringLiteral("|txWarning|"), QString());
    }
    // The message pane names the layers that refer to named expressions the project does not hold (the references
    // are kept and written back), once.
    QStringList missingRefs;
    for (int i = 0; i < Count(); ++i) {
        const TMapLegendItem_ *layer = GetItemByIndex(i);
        QList<qint32> ids = layer->KeptExpressionRefs.values();
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        QStringList numbers;
        for (qint32 id : ids)
            numbers << QString::number(id);
        if (!numbers.isEmpty())
            missingRefs << QLatin1Char('"') + layer->Description + QStringLiteral("\" (") +
                               numbers.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    if (ILegendHost *app = Host(); app && !missingRefs.isEmpty()) {
        const QString text = FormatMessage(
            app->GetLangText(QStringLiteral("msLegendMissingExpressions"),
                             QStringLiteral("%s: layers refer to named expressions the project does not hold; the "
                                            "references are kept and written back: %s.")),
            {Panel ? Panel->windowTitle() : QString(), missingRefs.join(QStringLiteral(", "))});
        app->WriteLog(48, 0, QStringLiteral("LoadFromXML: ") + text, LegendSource, 0, 0);
        app->ShowMsg(48, 0, text, QStringLiteral("|txWarning|"), QString());
    }
    // The message pane names the window's layers kept so, once.
    if (ILegendHost *app = Host(); app && !kept.isEmpty()) {
        const QString text = FormatMessage(
            app->GetLangText(QStringLiteral("msLegendLayersKept"),
                             QStringLiteral("%s: layers whose data did not open stay in the legend, greyed, and are "
                                            "drawn once their data is there: %s.")),
            {Panel ? Panel->windowTitle() : QString(), QLatin1Char('"') + kept.join(QStringLiteral("\", \"")) +
                                                            QLatin1Char('"')});
        app->WriteLog(48, 0, QStringLiteral("LoadFromXML: ") + text, LegendSource, 0, 0);
        app->ShowMsg(48, 0, text, QStringLiteral("|txWarning|"), QString());
    }

    auto *dock = qobject_cast<QDockWidget *>(Panel.data());
    const qint32 currentDock = NumberAttribute(Element, QStringLiteral("CurrentDock"), 3, 3);
    if (dock && currentDock == 0) {
        dock->setFloating(true);
    } else if (dock && MapWindow) {
        MapWindow->DockLegendPanel(currentDock);
    }
    if (dock)
        LoadPanelPosFromXML(Element, dock);
    FullScreenStatus = NumberAttribute(Element, QStringLiteral("FullScreenStatus"), 0, 0);
    const std::pair<const char *, qint32 *> states[] = {
        {"VisibleAreas", &VisibleAreas},       {"VisibleGrids", &VisibleGrids},
        {"VisibleLines", &VisibleLines},       {"VisibleMapSheets", &VisibleMapSheets},
        {"VisiblePoints", &VisiblePoints},     {"VisibleRastersB", &VisibleRastersB},
        {"VisibleRastersC", &VisibleRastersC}, {"VisibleTexts", &VisibleTexts}};
    for (const auto &[name, state] : states)
        *state = NumberAttribute(Element, QLatin1String(name), 0, 0);
    SetVisibleToolBar(!Element.attribute(QStringLiteral("Visible_ST"), QStringLiteral("Y")).isEmpty());
    SetVisibleLayersToolbar(!Element.attribute(QStringLiteral("Visible_LT"), QStringLiteral("Y")).isEmpty());
    return true;
}

namespace {
// How a WMS server is named to the user: its address, else its caption.
QString WmsServerAddress(const ILegendDataItem *Server)
{
    const ComPtr<ITWMSEntry> entry =
        Server->GetEntry() ? Server->GetEntry().query<ITWMSEntry>() : ComPtr<ITWMSEntry>();
    const QString address = entry ? entry->address() : QString();
    return address.isEmpty() ? Server->GetCaption() : address;
}
} // namespace

bool TMapLegend_::ShowsDataNotOpen(const TXmlNode &Element) const
{
    const QString data = Element.attribute(QStringLiteral("Data"), QString());
    const QString parent = Element.attribute(QStringLiteral("Parent"), QString());
    ILegendHost *app = Host();
    if (!app || data.isEmpty())
        return false;
    if (!parent.isEmpty()) {
        ILegendDataItem *database = app->FindDatabaseByName(parent);
        const ComPtr<ITDataEntry> entry =
            database && database->GetEntry() ? database->GetEntry().query<ITDataEntry>() : ComPtr<ITDataEntry>();
        return entry && !entry->connected() && !database->FindTableByName(data);
    }
    const ILegendDataItem *item = app->FindDataByName(data);
    return item && app->KeptAsStored(item->GetEntry());
}

namespace {

// A value the main entry's element of a "MapLegendItem" stores (its typed element's "Value"); Default without it.
qint32 StoredEntryNumber(const TXmlNode &Element, const char *Name, qint32 Default)
{
    const TXmlNode value = ChildElement(ChildElement(Element, ENTRY_ELEMENT), QLatin1String(Name));
    bool ok = false;
    const qint32 number = value.attribute(QStringLiteral("Value"), QString()).trimmed().toInt(&ok);
    return ok ? number : Default;
}

// The node picture of a stored layer's kind (MLI_...); -1 when the element names none.
qint32 StoredLayerPicture(const TXmlNode &Element)
{
    switch (StoredEntryNumber(Element, "Kind", 0)) {
    case VIEWKIND_RASTER: return MLI_RAS_2;
    case VIEWKIND_VECTOR:
        switch (StoredEntryNumber(Element, "GeometryType", 0)) {
        case 1: case 4: return MLI_POINT;
        case 2: case 5: return MLI_LINE;
        case 3: case 6: return MLI_AREA;
        default: return MLI_MULTIGEOM;
        }
    case VIEWKIND_MAPSHEET: return MLI_MAPSHEET;
    case VIEWKIND_TEXT: return MLI_TEXT;
    case VIEWKIND_GRID: return MLI_GRID;
    case VIEWKIND_WMS: return MLI_WMS;
    case VIEWKIND_ANNOTATION: return MLI_ANOTLAYER;
    default: return -1;
    }
}

} // namespace

TMapLegendItem_ *TMapLegend_::AddKeptLayer(const TXmlNode &Element, const QString &Reason)
{
    auto *layer = new TMapLegendItem_(this);
    const QDomElement own = Element.toDom(KeptDomDocument());
    layer->KeptElement = Element.isLight() ? own : own.cloneNode(true).toElement();
    layer->KeptReason = Reason;
    layer->Description = Element.attribute(QStringLiteral("Description"), QString());
    if (layer->Description.isEmpty())
        layer->Description = Element.attribute(QStringLiteral("Data"), QString());
    layer->DefaultVisible = NumberAttribute(Element, QStringLiteral("DefaultVisible"), 1, 1);
    // The check mark the layer had, which the user cannot change while it waits for its data.
    layer->NodeChecked = StoredEntryNumber(Element, "Shown", 1) != 0;
    layer->NodeCheckEnabled = false;
    Items.insert(0, layer);
    InsertNode(layer, 0);
    if (layer->Node) {
        if (const qint32 picture = StoredLayerPicture(Element); picture >= 0) {
            const QImage image = Images ? Images->Image(picture) : LegendNodePicture(picture);
            layer->Node->SetValues(nvBitmap | nvShowBitmap, QString(), false, false, false, &image, true, -1, -1);
        }
    }
    return layer;
}

QString TMapLegend_::KeptLayerReason(const TXmlNode &Element) const
{
    ILegendHost *app = Host();
    const auto text = [app](const char *Key, const char *English, const QString &Argument) {
        const QString format = QLatin1String(English);
        return FormatMessage(app ? app->GetLangText(QLatin1String(Key), format) : format, {Argument});
    };
    const QString data = Element.attribute(QStringLiteral("Data"), QString());
    const ILegendDataItem *item = DataOfElement(Element);
    if (!item && WaitsForWmsServer(Element)) {
        const ILegendDataItem *server = WmsServerOfElement(Element);
        return text("shLegendLayerConnecting", "Connecting to the WMS server %s: the layer is drawn once it answers.",
                    WmsServerAddress(server));
    }
    if (!item && Element.hasAttribute(QStringLiteral("Server"))) {
        const ILegendDataItem *server = WmsServerOfElement(Element);
        const auto entry = server && server->GetEntry() ? server->GetEntry().query<ITDataEntry>() : ComPtr<ITDataEntry>();
        if (entry && !entry->connected())
            return text("shLegendLayerNotOpen", "The data of this layer did not open: %s", WmsServerAddress(server));
    }
    if (!item) {
        // A table of a database that did not open: the database names the file.
        const QString parent = Element.attribute(QStringLiteral("Parent"), QString());
        const ILegendDataItem *database = app && !parent.isEmpty() ? app->FindDatabaseByName(parent) : nullptr;
        const auto db = database && database->GetEntry() ? database->GetEntry().query<ITDataEntry>()
                                                          : ComPtr<ITDataEntry>();
        if (db && !db->connected() && app->ServerSourceConnecting(database->GetEntry()))
            return text("shLegendLayerServerConnecting",
                        "Connecting to the server %s: the layer is drawn once it answers.",
                        database->GetSourcePath().isEmpty() ? parent : database->GetSourcePath());
        if (db && !db->connected())
            return text("shLegendLayerNotOpen", "The data of this layer did not open: %s",
                        database->GetSourcePath().isEmpty() ? parent : database->GetSourcePath());
        return text("shLegendLayerNoData", "The project holds no data \"%s\" for this layer.",
                    parent.isEmpty() ? data : parent + QLatin1Char('.') + data);
    }
    const QString path = item->GetSourcePath().isEmpty() ? item->GetEntryName() : item->GetSourcePath();
    const auto entry = item->GetEntry() ? item->GetEntry().query<ITDataEntry>() : ComPtr<ITDataEntry>();
    if (!entry || !entry->connected() || (app && app->KeptAsStored(item->GetEntry())))
        return text("shLegendLayerNotOpen", "The data of this layer did not open: %s", path);
    return text("shLegendLayerNotMade", "No layer could be made of this data: %s", path);
}

QList<ILegendDataItem *> TMapLegend_::ReviveKeptLayers()
{
    QList<ILegendDataItem *> revived;
    for (int i = 0; i < Count(); ++i) {
        TMapLegendItem_ *kept = Items[i];
        if (!kept->Unavailable())
            continue;
        // A layer that stays kept tells why as things stand now (a server that was connecting has failed).
        if (!WaitsForWmsServer(kept->KeptElement) && Host())
            kept->KeptReason = KeptLayerReason(kept->KeptElement);
        if (ShowsDataNotOpen(kept->KeptElement))
            continue;
        ILegendDataItem *data = DataOfElement(kept->KeptElement);
        const auto entry = data && data->GetEntry() ? data->GetEntry().query<ITDataEntry>() : ComPtr<ITDataEntry>();
        // Data not open yet, or shown by a layer of its own already (which the element is not to switch on).
        if (!entry || !entry->connected() || ItemByData(data))
            continue;
        TMapLegendItem_ *layer = nullptr;
        Loading = true;
        BeginUpdate();
        try {
            layer = LoadItemFromXML(kept->KeptElement);
        } catch (const std::exception &x) {
            Log(16, QStringLiteral("LoadFromXML Error: ") + ExceptionMessage(x));
        }
        Loading = false;
        EndUpdate();
        if (!layer)
            continue;
        // The new layer came at the head of the legend; it takes the kept one's place.
        const qint32 place = IndexOf(kept) - 1;
        DeleteItem(kept);
        layer->MoveToIndex(place, false);
        revived << data;
    }
    if (!revived.isEmpty()) {
        InvalidatePreview();
        if (MapWindow)
            MapWindow->SetLegendChanged();
    }
    return revived;
}

QList<ILegendDataItem *> TMapLegend_::ReviveClosedLayers(const std::function<bool(const ILegendDataItem *)> &Wanted)
{
    QList<ILegendDataItem *> revived;
    // The layers of data closed and connected again, in the order they were in.
    for (qsizetype c = 0; c < ClosedLayers.size();) {
        const TClosedLayer closed = ClosedLayers[c];
        ILegendDataItem *data = DataOfElement(closed.Element);
        const auto entry = data && data->GetEntry() ? data->GetEntry().query<ITDataEntry>() : ComPtr<ITDataEntry>();
        const auto wanted = [&] {
            for (const ILegendDataItem *i = data; i; i = i->GetParentItem())
                if (Wanted(i))
                    return true;
            return false;
        };
        if (!entry || !entry->connected() || !wanted()) {
            ++c;
            continue;
        }
        ClosedLayers.removeAt(c);
        TMapLegendItem_ *layer = nullptr;
        Loading = true;
        BeginUpdate();
        try {
            layer = LoadItemFromXML(closed.Element);
        } catch (const std::exception &x) {
            Log(16, QStringLiteral("LoadFromXML Error: ") + ExceptionMessage(x));
        }
        Loading = false;
        EndUpdate();
        if (!layer)
            continue;
        // The new layer came at the head of the legend; it goes back to its place.
        layer->MoveToIndex(std::min(closed.Place, Count() - 1), false);
        if (!revived.contains(data))
            revived << data;
    }
    if (!revived.isEmpty()) {
        InvalidatePreview();
        if (MapWindow)
            MapWindow->SetLegendChanged();
    }
    return revived;
}

QString TMapLegend_::NodeHint(TNodePoint *Node) const
{
    const TMapLegendItem_ *layer = Node && Node->Level == 0 ? ItemOfNode(Node) : nullptr;
    return layer && layer->Unavailable() ? layer->KeptReason : QString();
}

bool TMapLegend_::NodeGreyed(TNodePoint *Node) const
{
    const TMapLegendItem_ *layer = Node && Node->Level == 0 ? ItemOfNode(Node) : nullptr;
    return layer && layer->Unavailable();
}

ILegendDataItem *TMapLegend_::WmsServerOfElement(const TXmlNode &Element) const
{
    const QString name = Element.attribute(QStringLiteral("Server"), QString());
    ILegendHost *app = Host();
    ILegendDataItem *server = app && !name.isEmpty() ? app->FindDataByName(name) : nullptr;
    return server && server->GetKind() == di_WMSServer ? server : nullptr;
}

ILegendDataItem *TMapLegend_::WmsLayerBelow(const ILegendDataItem *Server, const QString &Name)
{
    for (int i = 0; Server && i < Server->GetChildCount(); ++i) {
        ILegendDataItem *child = Server->GetChildItem(i);
        if (!child || child->GetKind() != di_WMSLayer)
            continue;
        if (child->GetEntryName() == Name)
            return child;
        if (ILegendDataItem *below = WmsLayerBelow(child, Name))
            return below;
    }
    return nullptr;
}

bool TMapLegend_::WaitsForWmsServer(const TXmlNode &Element) const
{
    const ILegendDataItem *server = WmsServerOfElement(Element);
    const ComPtr<ITWMSEntry> entry =
        server && server->GetEntry() ? server->GetEntry().query<ITWMSEntry>() : ComPtr<ITWMSEntry>();
    return entry && entry->connecting();
}

ILegendDataItem *TMapLegend_::DataOfElement(const TXmlNode &Element) const
{
    const QString data = Element.attribute(QStringLiteral("Data"), QString());
    const QString parent = Element.attribute(QStringLiteral("Parent"), QString());
    ILegendHost *app = Host();
    if (!app || data.isEmpty())
        return nullptr;
    // A WMS layer is found below its server: servers may have layers of one name.
    if (Element.hasAttribute(QStringLiteral("Server"))) {
        const ILegendDataItem *server = WmsServerOfElement(Element);
        return server ? WmsLayerBelow(server, data) : nullptr;
    }
    if (parent.isEmpty())
        return app->FindDataByName(data);
    ILegendDataItem *database = app->FindDatabaseByName(parent);
    return database ? database->FindTableByName(data) : nullptr;
}

TMapLegendItem_ *TMapLegend_::LoadItemFromXML(const TXmlNode &Element)
{
    if (NumberAttribute(Element, QStringLiteral("Type"), -1, -1) < 0)
        return nullptr;
    ILegendDataItem *item = DataOfElement(Element);
    if (!item)
        return nullptr;
    // Data with a layer already is only switched on by the adding; the element's settings are not read. While
    // loading, the new layer is placed at the head of the legend.
    if (!AddDataItem(item))
        return nullptr;
    TMapLegendItem_ *layer = ItemByData(item);
    if (!layer)
        return nullptr;
    layer->LoadFromXML(Element);
    layer->FixStandardSymbolTransfer();
    return layer;
}

// ---------------------------------------------------------------------------------------------------------------
// A layer

bool TMapLegendItem_::SaveToXML(const TXmlOut &Parent)
{
    try {
        const TXmlOut element = Parent.createElement(ITEM_ELEMENT);
        if (element.isNull() || !Parent.appendChild(element))
            return false;
        const auto attr = [&](const char *Name, const QString &Value) {
            element.setAttribute(QLatin1String(Name), Value);
        };
        if (DataItem && DataItem->GetKind() == di_table) {
            QString database;
            if (ILegendDataItem *p = DataItem->GetParentItem()) {
                if (p->GetKind() == di_database)
                    database = p->GetEntryName();
                else if (p->GetKind() == di_folderInDB && p->GetParentItem())
                    database = p->GetParentItem()->GetEntryName();
            }
            attr("Parent", database);
        }
        if (Node && Node->Expanded)
            attr("Expanded", QStringLiteral("1"));
        if (Supplement != 0)
            attr("Supplement", QString::number(Supplement));
        if (!ShowColItem)
            attr("ShowColItem", QStringLiteral("0"));
        if (!ShowSymItem)
            attr("ShowSymItem", QStringLiteral("0"));
        if (!ShowInPreviewWin)
            attr("ShowInPreviewWin", QStringLiteral("0"));
        attr("Locatable", Locatable ? QStringLiteral("1") : QStringLiteral("0"));
        if (DefaultVisible != 1)
            attr("DefaultVisible", QString::number(DefaultVisible));
        // A WMS layer names its server too: two servers may each have a layer of that name.
        if (DataItem && DataItem->GetKind() == di_WMSLayer) {
            const ILegendDataItem *server = DataItem->GetParentItem();
            while (server && server->GetKind() == di_WMSLayer)
                server = server->GetParentItem();
            if (server && server->GetKind() == di_WMSServer)
                attr("Server", server->GetEntryName());
        }
        attr("Data", DataItem ? DataItem->GetEntryName() : QString());
        attr("Description", Description);
        attr("Type", QString::number(Type));
        if (Node && Node->Count() > 0 && Node->GetChild(0)->Expanded) {
            attr("Expanded_0", QStringLiteral("1"));
            TNodePoint *first = Node->GetChild(0);
            if (first->Count() > 0 && first->GetChild(0)->Expanded)
                attr("Expanded_0_0", QStringLiteral("1"));
        }
        if (Node && Node->Count() > 1 && Node->GetChild(1)->Expanded) {
            attr("Expanded_1", QStringLiteral("1"));
            TNodePoint *second = Node->GetChild(1);
            if (second->Count() > 0 && second->GetChild(0)->Expanded)
                attr("Expanded_1_0", QStringLiteral("1"));
        }

        for (const auto &[name, value] : UnknownAttributes)
            if (!element.hasAttribute(name))
                element.setAttribute(name, value);

        ILegendHost *app = Host();
        const ComPtr<ISubstPathManager> paths = app ? app->SubstPathManager() : ComPtr<ISubstPathManager>();
        // An entry writes its own element into Host, which then gets the references as this legend writes them
        // (and whatever After adds); false when the entry cannot write itself.
        const auto writeEntry = [&](const ComPtr<IViewEntry> &Entry, const TXmlOut &Host, bool Styles,
                                    const std::function<void(const TXmlOut &)> &After) -> bool {
            const auto xml = Entry ? Entry.query<IXMLMirel>() : ComPtr<IXMLMirel>();
            if (!xml)
                return false;
            const auto finish = [&](const TXmlOut &Own) {
                MarkReferencesAsText(Own);
                WriteTransferIDs(app, Entry, Own, Styles || IsTextTable(), KeptTransferRefs);
                if (Entry.get() == MainEntry.get())
                    for (const TKeptMode &kept : std::as_const(KeptModes)) {
                        const TXmlOut child = Own.firstChildNamed(kept.Name);
                        if (child.isNull() || legendentry::IntOf(Entry, kept.Name.toLatin1().constData()) != -1)
                            continue;
                        if (!kept.Dtv.isEmpty())
                            child.setAttribute(QStringLiteral("dtv"), kept.Dtv);
                        child.setAttribute(QStringLiteral("Value"), kept.Text);
                    }
                if (After)
                    After(Own);
            };
            if (auto *entry = dynamic_cast<TViewEntry *>(Entry.get())) {
                const TXmlOut own = entry->WriteXml(Host, paths.get());
                if (own.isNull())
                    return false;
                finish(own);
                return true;
            }
            // Another kind of entry writes a DOM element: completed in a document of its own, then copied.
            QDomDocument document;
            QDomElement own;
            OleCheck(xml->saveToXML(document, own, 0, paths.get()));
            if (own.isNull())
                return false;
            document.appendChild(own);
            finish(TXmlOut(own));
            return Host.appendDom(own);
        };
        writeEntry(MainEntry, element, false, [this](const TXmlOut &Own) { WriteExpressionRefs(Own); });
        const std::pair<const char *, ComPtr<IViewEntry>> selections[] = {{"Select", SelectEntry},
                                                                           {"UnSelect", UnSelectEntry}};
        for (const auto &[name, entry] : selections) {
            if (!entry)
                continue;
            const TXmlOut host = element.createElement(QLatin1String(name));
            element.appendChild(host);
            writeEntry(entry, host, false, {});
        }
        const std::tuple<const char *, ComPtr<IViewEntry>, bool> descriptions[] = {
            {"Description", DescriptionEntry, DescriptionShown},
            {"Description2", Description2Entry, Description2Shown},
            {"Description3", Description3Entry, Description3Shown}};
        for (const auto &[name, entry, shown] : descriptions) {
            if (!entry)
                continue;
            const TXmlOut host = element.createElement(QLatin1String(name));
            element.appendChild(host);
            if (!entry.query<IXMLMirel>())
                continue;
            host.setAttribute(QStringLiteral("Visible"), shown ? QStringLiteral("1") : QStringLiteral("0"));
            // Named again for the lambda: clang before 16 cannot capture a structured binding.
            const ComPtr<IViewEntry> &described = entry;
            writeEntry(entry, host, true, [&](const TXmlOut &Own) { WriteDescriptionExpression(described, Own); });
        }
        for (const QDomElement &unknown : UnknownElements)
            element.appendDom(unknown);
        return true;
    } catch (...) {
        return false;
    }
}

void TMapLegendItem_::WriteExpressionRefs(const TXmlOut &EntryElement)
{
    if (!MainEntry)
        return;
    const bool areas = IsAreaTable(DataEntry);
    for (const auto &ref : ExpressionRefs)
        if (ref.Pair <= 2 || areas)
            WriteHandlerID(MainEntry, EntryElement, ref.Element, ref.Pair, false,
                           KeptExpressionRefs.value(KeptRefKey(MainEntry, ref.Element), -1));
}

void TMapLegendItem_::WriteDescriptionExpression(const ComPtr<IViewEntry> &Entry, const TXmlOut &EntryElement)
{
    if (Entry)
        WriteHandlerID(Entry, EntryElement, "P08", 4, true, KeptExpressionRefs.value(KeptRefKey(Entry, "P08"), -1));
}

void TMapLegendItem_::LoadFromXML(const TXmlNode &Element)
{
    // What a later version wrote that this one does not know is kept and written back.
    static const QSet<QString> knownAttributes = {
        QStringLiteral("Parent"),       QStringLiteral("Server"),       QStringLiteral("Expanded"),
        QStringLiteral("Supplement"),
        QStringLiteral("ShowColItem"),  QStringLiteral("ShowSymItem"),  QStringLiteral("ShowInPreviewWin"),
        QStringLiteral("Locatable"),    QStringLiteral("DefaultVisible"), QStringLiteral("Data"),
        QStringLiteral("Description"),  QStringLiteral("Type"),         QStringLiteral("Expanded_0"),
        QStringLiteral("Expanded_0_0"), QStringLiteral("Expanded_1"),   QStringLiteral("Expanded_1_0")};
    static const QSet<QString> knownElements = {ENTRY_ELEMENT,
                                                QStringLiteral("Select"),
                                                QStringLiteral("UnSelect"),
                                                QStringLiteral("Description"),
                                                QStringLiteral("Description2"),
                                                QStringLiteral("Description3")};
    UnknownAttributes.clear();
    UnknownElements.clear();
    UnknownSettings.clear();
    KeptTransferRefs.clear();
    KeptModes.clear();
    for (const auto &[name, value] : Element.attributes())
        if (!knownAttributes.contains(name)) {
            UnknownAttributes.append({name, value});
            UnknownSettings << name;
        }
    for (TXmlNode c = Element.firstChild(); !c.isNull(); c = c.nextSibling()) {
        if (!c.isElement())
            continue;
        const QString name = c.nodeName();
        if (knownElements.contains(name))
            continue;
        const QDomElement own = c.toDom(KeptDomDocument());
        UnknownElements << (c.isLight() ? own : own.cloneNode(true).toElement());
        UnknownSettings << name;
    }

    static const QString one = QStringLiteral("1");
    const auto flag = [&](const char *Name) { return AttributeIs(Element, QLatin1String(Name), one, QLatin1StringView("1")); };
    SetDescription(Element.attribute(QStringLiteral("Description"), QString()));
    ShowColItem = flag("ShowColItem");
    ShowSymItem = flag("ShowSymItem");
    ShowInPreviewWin = flag("ShowInPreviewWin");
    Locatable = flag("Locatable");
    DefaultVisible = NumberAttribute(Element, QStringLiteral("DefaultVisible"), 1, 1);

    const TXmlNode entryElement = ChildElement(Element, ENTRY_ELEMENT);
    if (entryElement.isNull() || !MainEntry)
        return;
    ILegendHost *app = Host();
    const ComPtr<ISubstPathManager> paths = app ? app->SubstPathManager() : ComPtr<ISubstPathManager>();
    // A temporary entry that reads itself from Host's "ViewEntry"; nil when it cannot.
    const auto readEntry = [&](const TXmlNode &Host) -> ComPtr<IViewEntry> {
        if (Host.isNull())
            return {};
        const ComPtr<TViewEntry> loaded = MakeCom<TViewEntry>();
        OleCheck(loaded->ReadXml(Host, paths.get()));
        return ComPtr<IViewEntry>(loaded);
    };
    const ComPtr<IViewEntry> loaded = readEntry(entryElement);
    if (!loaded)
        return;

    OleCheck(loaded->setProperty(QStringLiteral("Locatable"), OleVariant(Locatable)));
    const OleVariant locatable = loaded->getProperty(QStringLiteral("Locatable"));
    SetLocatable(!locatable.IsEmpty() && !locatable.IsNull() && locatable.AsBoolean());
    ReadTransferRefs(MainEntry, entryElement, false);
    CopyLoadedEntrySettings(loaded, MainEntry, false);
    // A colour or symbol mode the entry could not read (a text) is kept; the entry draws it as a mode outside the
    // table.
    for (const char *name : {"Mode1", "Mode2"}) {
        const TXmlNode child = ChildElement(entryElement, QLatin1String(name));
        if (child.isNull() || !loaded->getProperty(QLatin1String(name)).IsEmpty())
            continue;
        KeptModes.append({QLatin1String(name), child.attribute(QStringLiteral("dtv"), QString()),
                          child.attribute(QStringLiteral("Value"), GetNodeText(child, true))});
        OleCheck(MainEntry->setProperty(QLatin1String(name), OleVariant(qint32(-1))));
    }
    const qint32 kind = IntProperty(MainEntry, QStringLiteral("Kind"));
    if (kind < 7)
        ReadExpressionRefs(MainEntry, entryElement);
    if (kind == VIEWKIND_WMS && app && app->Kernel())
        OleCheck(MainEntry->setProperty(QStringLiteral("Mode1"),
                                        OleVariant::FromDispatch(ComPtr<IDispatch>(app->Kernel()))));
    if (kind == VIEWKIND_VECTOR)
        ReadKDG();

    // The selection entries.
    const std::pair<const char *, ComPtr<IViewEntry>> selections[] = {{"Select", SelectEntry},
                                                                       {"UnSelect", UnSelectEntry}};
    for (const auto &[name, entry] : selections) {
        if (!entry)
            continue;
        const TXmlNode host = ChildElement(ChildElement(Element, QLatin1String(name)), ENTRY_ELEMENT);
        if (const ComPtr<IViewEntry> own = readEntry(host)) {
            ReadTransferRefs(entry, host, false);
            CopyLoadedEntrySettings(own, entry, false);
        }
    }
    if (SelectEntry && UnSelectEntry) {
        const qint32 mode = IntProperty(MainEntry, QStringLiteral("SelectionMode"));
        const auto link = [&](const ComPtr<IViewEntry> &Entry) {
            OleCheck(MainEntry->setProperty(QStringLiteral("SelectionEntry"),
                                            Entry ? OleVariant::FromUnknown(ComPtr<IUnknown>(Entry)) : OleVariant()));
        };
        if (mode == 1 || mode == 3)
            link(SelectEntry);
        else if (mode == 2 || mode == 5)
            link(UnSelectEntry);
        else if (mode == 0 || mode == 4 || mode == 6)
            link({});
    } else if (kind != VIEWKIND_RASTER) {
        OleCheck(MainEntry->setProperty(QStringLiteral("SelectionMode"), OleVariant(qint32(0))));
        OleCheck(MainEntry->setProperty(QStringLiteral("SelectionEntry"), OleVariant()));
    }

    // The description entries.
    const std::tuple<const char *, ComPtr<IViewEntry>, bool *, const char *> descriptions[] = {
        {"Description", DescriptionEntry, &DescriptionShown, "DescriptionEntry1"},
        {"Description2", Description2Entry, &Description2Shown, "DescriptionEntry2"},
        {"Description3", Description3Entry, &Description3Shown, "DescriptionEntry3"}};
    for (const auto &[name, entry, shown, link] : descriptions) {
        if (!entry)
            continue;
        const TXmlNode host = ChildElement(Element, QLatin1String(name));
        const TXmlNode own = ChildElement(host, ENTRY_ELEMENT);
        if (const ComPtr<IViewEntry> read = readEntry(own)) {
            ReadTransferRefs(entry, own, true);
            CopyLoadedEntrySettings(read, entry, true);
            // A "Visible" that is no number leaves the shown flag as it is.
            bool ok = false;
            const qint32 visible = host.attribute(QStringLiteral("Visible"), QStringLiteral("0")).trimmed().toInt(&ok);
            if (ok)
                *shown = visible != 0;
        }
        OleCheck(MainEntry->setProperty(QLatin1String(link), OleVariant::FromUnknown(ComPtr<IUnknown>(entry))));
        if (!own.isNull())
            ReadDescriptionExpression(entry, own);
    }

    bool ok = false;
    const qint32 supplement = Element.attribute(QStringLiteral("Supplement"), QStringLiteral("0")).trimmed().toInt(&ok);
    if (ok)
        Supplement = supplement;
    SaveViewEntryCopy();
    ApplyUnselectedLook();
    ReportStoredLooks();

    // The node.
    const auto isOne = [&](const char *Name) { return AttributeIs(Element, QLatin1String(Name), QString(), QLatin1StringView("1")); };
    const bool expanded = isOne("Expanded"), expanded0 = isOne("Expanded_0"), expanded1 = isOne("Expanded_1");
    const bool any = expanded || expanded0 || expanded1;
    RefreshNode(any, any);
    const bool checked = IntProperty(MainEntry, QStringLiteral("Shown")) != 0;
    NodeChecked = checked;
    if (Node) {
        Node->SetChecked(checked);
        Node->SetExpanded(expanded);
        if (Node->Count() > 0)
            Node->GetChild(0)->SetExpanded(expanded0);
        if (Node->Count() > 1)
            Node->GetChild(1)->SetExpanded(expanded1);
    }
}

void TMapLegendItem_::ReadTransferRefs(const ComPtr<IViewEntry> &Entry, const TXmlNode &EntryElement,
                                       bool StyleFlag)
{
    ILegendHost *app = Host();
    if (!Entry || !app || EntryElement.isNull())
        return;
    IDataConvertMR *converter = app->DataConverter();
    const bool styles = StyleFlag || IsTextTable();
    // The transfer elements by the number of the property each sets (odd: colour transfers), found in one pass over
    // the entry's children; the first of a name counts.
    static const QHash<QString, qint32> numbers = [] {
        QHash<QString, qint32> n;
        for (int pair = 1; pair <= 4; ++pair) {
            const QString suffix = pair > 1 ? QString::number(pair) : QString();
            n.insert(QStringLiteral("ColorTrf") + suffix, 2 * pair - 1);
            n.insert(QStringLiteral("SymbolTrf") + suffix, 2 * pair);
        }
        return n;
    }();
    TXmlNode children[9];
    for (TXmlNode c = EntryElement.firstChild(); !c.isNull(); c = c.nextSibling()) {
        if (!c.isElement())
            continue;
        if (const qint32 n = numbers.value(c.nodeName()); n > 0 && children[n].isNull())
            children[n] = c;
    }
    for (int pair = 1; pair <= 4; ++pair) {
        for (const bool colour : {true, false}) {
            const TXmlNode &child = children[colour ? 2 * pair - 1 : 2 * pair];
            if (child.isNull())
                continue;
            const QString text = GetNodeText(child, true);
            const qint32 property = colour ? 2 * pair - 1 : 2 * pair;
            // A reference that names no transfer of the lists (a text that is no hexadecimal number, an unknown
            // number) sets nothing: the entry keeps the transfer it has, and the reference is kept and written back.
            const auto keep = [&] {
                if (text.isEmpty())
                    return;
                const OleVariant inPlace = Entry->getProperty(QStringLiteral("Transfer%1").arg(property));
                KeptTransferRefs.append(
                    {Entry.get(), property, text, inPlace.IsInterface() ? inPlace.AsUnknown() : ComPtr<IUnknown>()});
            };
            qint32 id = 0;
            if (text.isEmpty() || !converter || converter->TextToInteger(QStringLiteral("$") + text, id) != DC_OK) {
                keep();
                continue;
            }
            ComPtr<IUnknown> transfer;
            if (colour) {
                const int index = app->ColorTransfers()->IndexOfID(id);
                if (index >= 0)
                    transfer = ComPtr<IUnknown>(app->ColorTransfers()->GetItem(index)->Transfer);
            } else {
                TSymbolTransfersList *list = styles ? app->StyleTransfers() : app->SymbolTransfers();
                const int index = list->IndexOfID(id);
                if (index >= 0)
                    transfer = ComPtr<IUnknown>(list->GetItem(index)->Transfer);
            }
            if (!transfer) {
                keep();
                continue;
            }
            OleCheck(Entry->setProperty(QStringLiteral("Transfer%1").arg(property), OleVariant::FromUnknown(transfer)));
        }
    }
}

void TMapLegendItem_::ReportStoredLooks()
{
    ILegendHost *app = Host();
    if (!app || !MainEntry)
        return;
    const auto text = [&](const char *Key, const QString &Fallback, const QStringList &Arguments) {
        return FormatMessage(app->GetLangText(QLatin1String(Key), Fallback), Arguments);
    };
    const auto show = [&](const QString &Message) {
        app->WriteLog(48, 0, QStringLiteral("LoadFromXML: ") + Message, LegendSource, 0, 0);
        app->ShowMsg(48, 0, Message, app->GetLangText(QStringLiteral("txWarning"), QStringLiteral("Warning")),
                     QString());
    };
    const auto valueText = [](const OleVariant &Value) {
        return Value.IsString() || (Value.IsNumeric() && !Value.IsInterface()) ? Value.AsString() : QString();
    };

    // Transfer references that name no transfer of the project's lists.
    for (const TKeptTransferRef &kept : std::as_const(KeptTransferRefs)) {
        QString inPlace;
        if (kept.InPlace) {
            if (kept.Property % 2 == 1) {
                const int index = app->ColorTransfers()->IndexOfTransfer(kept.InPlace);
                if (index >= 0)
                    inPlace = app->ColorTransfers()->GetItem(index)->Name;
            } else {
                for (TSymbolTransfersList *list : {app->SymbolTransfers(), app->StyleTransfers()})
                    if (const int index = list ? list->IndexOfTransfer(kept.InPlace) : -1; index >= 0 && inPlace.isEmpty())
                        inPlace = list->GetItem(index)->Name;
            }
        }
        show(inPlace.isEmpty()
                 ? text("msLayerTransferNotFoundNone",
                        QStringLiteral("The layer \"%s\" names the transfer %s, which the project does not hold. It is "
                                       "drawn without a transfer; the reference stays as stored."),
                        {Description, kept.Text})
                 : text("msLayerTransferNotFound",
                        QStringLiteral("The layer \"%s\" names the transfer %s, which the project does not hold. It is "
                                       "drawn with the transfer \"%s\"; the reference stays as stored."),
                        {Description, kept.Text, inPlace}));
    }
    if (legendentry::IntOf(MainEntry, "Kind") != VIEWKIND_VECTOR)
        return;

    // Modes outside the table of sources: drawn as a constant of their value, as the map draws them.
    for (const bool colour : {true, false}) {
        const char *modeName = colour ? "Mode1" : "Mode2";
        const OleVariant mode = legendentry::Get(MainEntry, modeName);
        if (mode.IsEmpty() || mode.IsNull() || (IsIntegerVariant(mode) && IsSourceMode(mode.AsInteger())))
            continue;
        QString stored = valueText(mode);
        for (const TKeptMode &kept : std::as_const(KeptModes))
            if (kept.Name == QLatin1String(modeName))
                stored = kept.Text;
        const OleVariant value = legendentry::Get(MainEntry, colour ? "Value1" : "Value2");
        QString drawn;
        if (!colour)
            drawn = text("txLookDrawnWithSymbolOf", QStringLiteral("with the symbol its transfer gives for %s"),
                         {valueText(value)});
        else if (value.IsNumeric() && !value.IsString() && value.AsInt64() >= 0)
            drawn = text("txLookDrawnInColour", QStringLiteral("in the colour %s"), {QString::number(value.AsInt64())});
        else
            drawn = app->GetLangText(QStringLiteral("txLookDrawnInOtherColour"),
                                     QStringLiteral("in its transfer's colour for other values"));
        show(text("msLayerModeOutside",
                  QStringLiteral("The layer \"%s\" has %s \"%s\", which names no source of its look. It is drawn %s; "
                                 "the value stays as stored."),
                  {Description, QLatin1String(modeName), stored, drawn}));
    }

    // A column the layer's table does not have (the data's own columns aside, which some formats make up).
    if (Unavailable() || !DataItem)
        return;
    for (const bool colour : {true, false}) {
        const qint32 mode = legendentry::IntOf(MainEntry, colour ? "Mode1" : "Mode2");
        const OleVariant value = legendentry::Get(MainEntry, colour ? "Value1" : "Value2");
        if (!IsColumnSource(mode) || !value.IsString() || value.AsString().isEmpty()
            || value.AsString().startsWith(QLatin1Char('_')) || DataItem->HasColumn(value.AsString()))
            continue;
        QString drawn;
        if (colour)
            drawn = app->GetLangText(QStringLiteral("txLookDrawnInOtherColour"),
                                     QStringLiteral("in its transfer's colour for other values"));
        else if (SourceThroughTransfer(mode))
            drawn = app->GetLangText(QStringLiteral("txLookDrawnWithOtherSymbol"),
                                     QStringLiteral("with its transfer's symbol for other values"));
        else
            drawn = app->GetLangText(QStringLiteral("txLookDrawnPlain"), QStringLiteral("in the plain look of their kind"));
        show(text("msLayerColumnNotFound",
                  QStringLiteral("The layer \"%s\" takes its %s from the column \"%s\", which its table does not "
                                 "have. Its features are drawn %s."),
                  {Description,
                   colour ? app->GetLangText(QStringLiteral("txLookColour"), QStringLiteral("colour"))
                          : app->GetLangText(QStringLiteral("txLookSymbol"), QStringLiteral("symbol")),
                   value.AsString(), drawn}));
    }
}

void TMapLegendItem_::ReadExpressionRefs(const ComPtr<IViewEntry> &Entry, const TXmlNode &EntryElement)
{
    if (!Entry)
        return;
    ILegendHost *app = Host();
    const bool areas = IsAreaTable(DataEntry);
    for (const auto &ref : ExpressionRefs)
        if (ref.Pair <= 2 || areas)
            if (const qint32 missing = ReadHandlerID(app, Entry, DataEntry, EntryElement, ref.Element, ref.Pair, false);
                missing >= 0)
                KeptExpressionRefs.insert(KeptRefKey(Entry, ref.Element), missing);
}

void TMapLegendItem_::ReadDescriptionExpression(const ComPtr<IViewEntry> &Entry, const TXmlNode &EntryElement)
{
    if (!Entry)
        return;
    // The description's handler works on the layer's table.
    if (const qint32 missing = ReadHandlerID(Host(), Entry, DataEntry, EntryElement, "P08", 4, true); missing >= 0)
        KeptExpressionRefs.insert(KeptRefKey(Entry, "P08"), missing);
}

bool TMapLegendItem_::UsesExpression(qint32 ID) const
{
    for (const ComPtr<IViewEntry> &entry : {MainEntry, DescriptionEntry, Description2Entry, Description3Entry}) {
        if (!entry)
            continue;
        for (const auto &ref : ExpressionRefs) {
            const OleVariant value = entry->getProperty(QStringLiteral("Value%1").arg(ref.Pair));
            const auto handler = value.IsInterface() && value.AsUnknown()
                                     ? value.AsUnknown().query<IFormixHandler>()
                                     : ComPtr<IFormixHandler>();
            OleVariant tag;
            if (handler && SUCCEEDED(handler->tag(tag)) && !tag.IsEmpty() && !tag.IsNull() && tag.IsNumeric() &&
                !tag.IsString() && tag.AsInteger() == ID)
                return true;
        }
    }
    return false;
}

void TMapLegendItem_::ReadKDG()
{
    if (!MainEntry)
        return;
    const OleVariant number = MainEntry->getProperty(QStringLiteral("KDGNumber"));
    const OleVariant shown = MainEntry->getProperty(QStringLiteral("KDGShown"));
    const auto clear = [&] {
        OleCheck(MainEntry->setProperty(QStringLiteral("KDGNumber"), OleVariant(qint32(-1))));
        OleCheck(MainEntry->setProperty(QStringLiteral("KDGShown"), OleVariant(qint32(0))));
    };
    if (!number.IsOrdinal() || number.AsInteger() <= -1 || !shown.IsOrdinal() || shown.AsInteger() == 0) {
        clear();
        return;
    }
    CreateKDGDefinition();
    ILegendHost *app = Host();
    TKDGList_ *list = app && app->GetProject() ? app->GetProject()->KDGList() : nullptr;
    const int index = list ? list->IndexOfID(number.AsInteger()) : -1;
    if (index < 0 || !KDGDefinition) {
        clear();
        return;
    }
    const ComPtr<IMRKDGDef> source = list->GetItem(index)->Definition;
    qint32 result = 0;
    OleCheck(KDGDefinition->assign(0, source.get(), result));
    KDGDefinition->setKdgId(source->kdgId());
    OleCheck(MainEntry->setProperty(QStringLiteral("KDGObject"),
                                    OleVariant::FromUnknown(ComPtr<IUnknown>(KDGDefinition))));
    PrepareKDGExpressions();
    NotifyMapChanged();
}
