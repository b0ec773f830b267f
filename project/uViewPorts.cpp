/*
 * Keeps map extents in two lists, one a browsable history and the other a set of named extents
 * that can be stored as XML. The history is a line of views with a current index: stepping moves
 * the index, while recording cuts what lies ahead of it, appends, then trims the oldest views. The
 * named list reads elements through one shared reader, whether they come from a project file or an
 * import, and in keeping mode remembers the elements it could not read so that saving puts them
 * back in place. View ports and named lists also link themselves to an automation twin for as long
 * as they live.
 */
#include "project/uViewPorts.h"

#include "foundation/uConvertTools.h"
#include "foundation/uDOMUtils.h"
#include "outside/uComFactory.h"
#include "outside/uXMLRead.h"

namespace {

const QString elViewPorts = QStringLiteral("ViewPorts");
const QString elViewPort = QStringLiteral("ViewPort");

// A double as the run time writes it (up to 15 significant digits), with '.' as the decimal separator.
QString DotFloatText(double Value)
{
    // Must stay in scope until FloatToStr has run, since the decimal separator is set for the
    // lifetime of this object.
    TDotDecimal dot;
    return FloatToStr(Value);
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// TViewPort_

TViewPort_::TViewPort_() : FTwin(TwinMaker ? TwinMaker() : ComPtr<INamedViewPort>())
{
    if (FTwin)
        FTwin->SetViewPort(this);
}

TViewPort_::~TViewPort_()
{
    // The twin is reference counted and can outlive the view port when a client still holds it, so
    // its back pointer has to be cleared here.
    if (FTwin)
        FTwin->SetViewPort(nullptr);
}

// ---------------------------------------------------------------------------------------------------------------
// TViewPorts_

TViewPort_ *TViewPorts_::Current() const
{
    if (FCurrentIndex < 0 || FCurrentIndex >= Count())
        return nullptr;
    return FItems.GetItem(FCurrentIndex);
}

bool TViewPorts_::AvailableNext() const
{
    // With 3 views and index 2 this tests 3 < 3 and answers false; an empty history has index -1
    // and also answers false.
    return Count() > 0 && FCurrentIndex + 1 < Count();
}

bool TViewPorts_::AvailablePrevious() const
{
    return Count() > 0 && FCurrentIndex - 1 >= 0;
}

TViewPort_ *TViewPorts_::Next()
{
    if (!AvailableNext())
        return nullptr;
    ++FCurrentIndex;
    return Current();
}

TViewPort_ *TViewPorts_::Previous()
{
    if (!AvailablePrevious())
        return nullptr;
    --FCurrentIndex;
    return Current();
}

void TViewPorts_::Add(qint32 CoordSys, double HMin, double VMin, double HSize, double VSize, double Angle)
{
    auto view = std::make_unique<TViewPort_>();
    view->CoordSys = CoordSys;
    view->HMin = HMin;
    view->VMin = VMin;
    view->HSize = HSize;
    view->VSize = VSize;
    view->Angle = Angle;
    // The cut works from the old current index, so it has to come before the append moves that
    // index. With 5 views and index 2, views 3 and 4 go and the new view lands at index 3.
    // Trimming comes last because it may shift the index again.
    CutAfterCurrent();
    FCurrentIndex = FItems.Append(std::move(view));
    TrimToCapacity();
}

void TViewPorts_::Clear()
{
    FItems.Clear();
    FCurrentIndex = -1;
}

void TViewPorts_::CutAfterCurrent()
{
    // Runs from the end so that a deletion does not shift the indexes still to be visited. With
    // index -1 the loop empties the whole list.
    for (int i = Count() - 1; i >= FCurrentIndex + 1; --i)
        FItems.Delete(i);
}

void TViewPorts_::TrimToCapacity()
{
    if (Count() <= Capacity)
        return;
    const int excess = Count() - Capacity;
    // The oldest views sit at the front, so removing them moves the current view down by the same
    // number. With 33 views and index 32 the excess is 1, the index becomes 31 and view 0 is
    // deleted. An index that pointed into the removed part ends at 0.
    FCurrentIndex = qMax(FCurrentIndex - excess, 0);
    for (int i = excess - 1; i >= 0; --i)
        FItems.Delete(i);
}

void TViewPorts_::Delete(int Index)
{
    FItems.Delete(Index);
}

// ---------------------------------------------------------------------------------------------------------------
// TNamedViewPorts_

TNamedViewPorts_::TNamedViewPorts_() : FTwin(TwinMaker ? TwinMaker() : ComPtr<INamedViewPorts>())
{
    if (FTwin)
        FTwin->SetList(this);
}

TNamedViewPorts_::~TNamedViewPorts_()
{
    // Frees the view ports while the list's own members still exist; the twin is detached only
    // afterwards.
    Clear();
    if (FTwin)
        FTwin->SetList(nullptr);
}

TViewPort_ *TNamedViewPorts_::Add(const QString &Name, qint32 CoordSys, double HMin, double VMin, double HSize,
                                  double VSize, qint32 Scale, double Angle)
{
    auto view = std::make_unique<TViewPort_>();
    view->Description = Name;
    view->CoordSys = CoordSys;
    view->HMin = HMin;
    view->VMin = VMin;
    view->HSize = HSize;
    view->VSize = VSize;
    view->Scale = Scale;
    view->Angle = Angle;
    view->Owner = this;
    // The unique_ptr has been moved into the list by now, so the pointer to return is fetched back
    // through the index that Append gave.
    return GetItem(Append(std::move(view)));
}

TViewPort_ *TNamedViewPorts_::AddItem(TViewPort_ *ViewPort)
{
    if (!ViewPort)
        return nullptr;
    // The list takes ownership of the raw pointer, so the caller must not free it or leave it with
    // another owner. One already in the list is not appended again, because two entries would free
    // the same object twice. The qualified call is needed because the IndexOf by name hides the
    // base class's search by pointer.
    if (TOwningList::IndexOf(ViewPort) < 0)
        Append(std::unique_ptr<TViewPort_>(ViewPort));
    ViewPort->Owner = this;
    return ViewPort;
}

void TNamedViewPorts_::Remove(TViewPort_ *ViewPort)
{
    // A pointer that is not in the list, null included unless the list holds one, is left alone
    // and not freed.
    const int index = TOwningList::IndexOf(ViewPort);
    if (index >= 0)
        Delete(index);
}

int TNamedViewPorts_::IndexOf(const QString &Name) const
{
    for (int i = 0; i < Count(); ++i)
        if (AnsiCompareStr(GetItem(i)->Description, Name) == 0)
            return i;
    return -1;
}

bool TNamedViewPorts_::TextToInteger(const QString &Text, qint32 &Value) const
{
    // The converter exists only during a load; a direct call of ReadViewPort outside one takes the
    // plain decimal route below.
    if (FConverter)
        return FConverter->TextToInteger(Text, Value) == DC_OK;
    return TryStrToInt(Text, Value);
}

void TNamedViewPorts_::LoadFromXML(const QDomNodeList &Nodes)
{
    // Wraps the DOM nodes so that both overloads share one reading loop.
    QList<TXmlNode> nodes;
    for (int i = 0; i < Nodes.count(); ++i)
        nodes << TXmlNode(Nodes.item(i));
    LoadFromXML(nodes);
}

void TNamedViewPorts_::LoadFromXML(const QList<TXmlNode> &Nodes)
{
    try {
        FConverter = CreateComObjectAs<IDataConvertMR>(PROGID_DATACONVERTMR);
    } catch (const std::exception &) {
        FConverter = nullptr; // plain decimal conversion instead
    }
    // ReadViewPort runs for each matching element, keeping mode or not, since FKeeping is tested
    // last and decides only what happens to a failed one. Count() at that moment is the number of
    // items before the failed element: for a file with a good, a bad and a good element, the bad
    // one is stored with Before = 1.
    for (const TXmlNode &list : Nodes)
        for (TXmlNode node = list.firstChild(); !node.isNull(); node = node.nextSibling())
            if (node.isElement() && AnsiSameText(node.nodeName(), elViewPort) && !ReadViewPort(node) && FKeeping)
                FKeptUnread.append({Count(), node.nodeName(), node.attributes()});
    FConverter = nullptr;
}

void TNamedViewPorts_::LoadKeepingFromXML(const QList<TXmlNode> &Nodes)
{
    FKeeping = true;
    try {
        LoadFromXML(Nodes);
    } catch (...) {
        // The flag must drop on failure too; left set, a later import would add unreadable
        // elements of a foreign file to those saved with the project.
        FKeeping = false;
        throw;
    }
    FKeeping = false;
}

bool TNamedViewPorts_::ImportFromXML(const QByteArray &Data, QString &Reason)
{
    QDomDocument document;
    QString error;
    int line = 0, column = 0;
    if (!ReadXMLDocument(document, Data, &error, &line, &column)) {
        Reason = QStringLiteral("%1 (%2:%3)").arg(error).arg(line).arg(column);
        return false;
    }
    // New view ports are appended at the end, so this count marks where the import starts and is
    // all that is needed to undo it.
    const int before = Count();
    try {
        // Finds the "ViewPorts" elements at any depth of the document. Keeping mode is off here,
        // so unreadable elements of an imported file are dropped without making the import fail.
        LoadFromXML(document.elementsByTagName(QStringLiteral("ViewPorts")));
    } catch (const std::exception &e) {
        // Deletes from the end down to the old count, which frees the view ports read so far and
        // leaves the earlier ones untouched.
        while (Count() > before)
            Delete(Count() - 1);
        const auto *failure = dynamic_cast<const Exception *>(&e);
        Reason = failure ? failure->Message() : QString::fromUtf8(e.what());
        return false;
    }
    return true;
}

void TNamedViewPorts_::SaveToXML(QDomElement Parent) const
{
    if (Parent.isNull())
        throw Exception(QStringLiteral("TNamedViewPorts_.SaveToXML: no parent element"));
    // QDomElement is a handle to a shared node, so appending to the by-value Parent changes the
    // caller's document.
    QDomElement list = Parent.ownerDocument().createElement(elViewPorts);
    Parent.appendChild(list);
    SaveItemsToXML(list);
}

void TNamedViewPorts_::SaveItemsToXML(const TXmlOut &Element) const
{
    // The position in the kept elements is shared by all calls of the lambda, so each one is
    // written once and in stored order. An Index below zero means that all remaining ones are
    // written.
    qsizetype kept = 0;
    const auto writeKept = [&](int Index) {
        for (; kept < FKeptUnread.size() && (Index < 0 || FKeptUnread[kept].Before <= Index); ++kept) {
            const TXmlOut element = Element.createElement(FKeptUnread[kept].Name);
            if (element.isNull() || !Element.appendChild(element))
                throw Exception(QStringLiteral("TNamedViewPorts_.SaveToXML: no parent element"));
            for (const auto &[name, value] : FKeptUnread[kept].Attributes)
                element.setAttribute(name, value);
        }
    };
    // Before item i come the kept elements whose Before is at most i. With Before = 1, nothing is
    // written ahead of item 0 and the kept element goes between items 0 and 1.
    for (int i = 0; i < Count(); ++i) {
        writeKept(i);
        WriteViewPort(i, Element);
    }
    // Writes the kept elements that stood after the last item, and those whose place lies beyond
    // the end because the list has become shorter since.
    writeKept(-1);
}

bool TNamedViewPorts_::ReadViewPort(const TXmlNode &Element)
{
    try {
        const QString description = GetAttributeText(Element, QStringLiteral("Description"), QString());
        qint32 coordSys = 0, scale = 0;
        double hMin = 0, vMin = 0, hSize = 0, vSize = 0, angle = 0;
        // All values are converted into locals first, so a failure at any attribute returns before
        // anything is added. Angle alone has a default of "0", so an element without it is still
        // accepted.
        if (!TextToInteger(GetAttributeText(Element, QStringLiteral("CoordSys"), QString()), coordSys)
            || !TextToInteger(GetAttributeText(Element, QStringLiteral("Scale"), QString()), scale)
            || !TryTextToFloat(GetAttributeText(Element, QStringLiteral("HMin"), QString()), hMin)
            || !TryTextToFloat(GetAttributeText(Element, QStringLiteral("VMin"), QString()), vMin)
            || !TryTextToFloat(GetAttributeText(Element, QStringLiteral("HSize"), QString()), hSize)
            || !TryTextToFloat(GetAttributeText(Element, QStringLiteral("VSize"), QString()), vSize)
            || !TryTextToFloat(GetAttributeText(Element, QStringLiteral("Angle"), QStringLiteral("0")), angle))
            return false;
        Add(description, coordSys, hMin, vMin, hSize, vSize, scale, angle);
        return true;
    } catch (const std::exception &) {
        // An exception counts as an unreadable element, so one bad element does not stop the rest
        // of the load.
        return false;
    }
}

void TNamedViewPorts_::WriteViewPort(int Index, const TXmlOut &Parent) const
{
    const TViewPort_ *view = GetItem(Index);
    const TXmlOut element = Parent.createElement(elViewPort);
    // Failing loudly here keeps a save from silently losing a view port.
    if (element.isNull() || !Parent.appendChild(element))
        throw Exception(QStringLiteral("TNamedViewPorts_.SaveToXML: no parent element"));
    element.setAttribute(QStringLiteral("Description"), view->Description);
    // Floating-point values go through DotFloatText so that the file does not depend on the
    // decimal separator of the user's locale.
    element.setAttribute(QStringLiteral("HMin"), DotFloatText(view->HMin));
    element.setAttribute(QStringLiteral("VMin"), DotFloatText(view->VMin));
    element.setAttribute(QStringLiteral("HSize"), DotFloatText(view->HSize));
    element.setAttribute(QStringLiteral("VSize"), DotFloatText(view->VSize));
    element.setAttribute(QStringLiteral("CoordSys"), QString::number(view->CoordSys));
    element.setAttribute(QStringLiteral("Scale"), QString::number(view->Scale));
    element.setAttribute(QStringLiteral("Angle"), DotFloatText(view->Angle));
}
