/*
 * Keeps a tree of owned nodes and, in the root, a flat list of the nodes whose ancestors are all
 * expanded. A change to a node climbs the Parent chain through virtual methods until the root's
 * override updates that list and fires an event. While the root's update counter is above zero
 * these reports are dropped, and the outermost EndUpdate rebuilds the list instead. FLine caches a
 * node's place in the list, so the two have to change together. Tag splitting, decoding and
 * writing are separate recursive passes, and decoding depends on the Encoding set in the root
 * beforehand.
 */
#include "foundation/uNodes.h"

#include "foundation/uStringList.h"
#include "foundation/uXMLParser.h"
#include "platform/uCodePage.h"
#include "platform/uSysUtils.h"

#include <QStringDecoder>
#include <limits>
#include <utility>

namespace {
// Only the address of this null image matters: SetBitmap compares pointers and never reads its
// pixels.
const QImage gRequestBitmap;

bool IsSpecialName(const QString &name)
{
    // ParseOwnTag must skip these names: it cuts off the first and last character, which would
    // turn "#text" into "tex".
    return name.compare(QLatin1String("#text"), Qt::CaseInsensitive) == 0
        || name.compare(QLatin1String("#comment"), Qt::CaseInsensitive) == 0
        || name.compare(QLatin1String("#document"), Qt::CaseInsensitive) == 0;
}

bool SameName(const QString &a, const QString &b, bool caseSensitive)
{
    return caseSensitive ? a == b : AnsiSameText(a, b);
}

QString TrimRightText(const QString &s)
{
    qsizetype e = s.size();
    while (e > 0 && s.at(e - 1).unicode() <= ' ')
        --e;
    return s.left(e);
}

// A text read as 8-bit characters that really are UTF-8 bytes, decoded. A text that is not such a byte sequence
// (characters outside the code page, or bytes that are no valid UTF-8) is kept as it is, so nothing is lost.
QString Utf8BytesToText(const QString &s)
{
    // With a Western code page, the two characters "Ã©" give the bytes C3 A9, which decode to the
    // single character "é".
    const int codePage = CurrentCodePage();
    QByteArray bytes;
    bytes.reserve(s.size());
    for (const QChar c : s) {
        const int b = CodePageByte(c, codePage);
        if (b < 0)
            return s;
        bytes.append(char(b));
    }
    // Stateless makes a sequence cut off at the end of the text count as an error; otherwise the
    // decoder would wait for more bytes and report none.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The assignment to a QString is what runs the decoding, so hasError is meaningful only after
    // it.
    QString out = decoder.decode(bytes);
    return decoder.hasError() ? s : out;
}

QString DecodeUtf8Text(const QString &s)
{
    // The bytes are decoded before the references. The other way round, a reference could put a
    // character outside the code page into the text, and the whole text would then be kept
    // undecoded.
    return DecodeCharRefs(Utf8BytesToText(s));
}

// Attribute values of the XML lines: the characters that would end the value or the markup are escaped.
QString EscapeAttrValue(const QString &s)
{
    QString out;
    out.reserve(s.size());
    for (const QChar c : s) {
        switch (c.unicode()) {
        case u'&': out.append(QLatin1String("&amp;")); break;
        case u'<': out.append(QLatin1String("&lt;")); break;
        case u'>': out.append(QLatin1String("&gt;")); break;
        case u'"': out.append(QLatin1String("&quot;")); break;
        // Single quotes pass unchanged because SaveToStrings puts values between double quotes. A
        // value that already holds "&lt;" becomes "&amp;lt;", so reading it back gives the same
        // text.
        default: out.append(c);
        }
    }
    return out;
}
} // namespace

const QImage *const RequestNodeBitmap = &gRequestBitmap;

// ---------------------------------------------------------------------------------------------------------------
// Attributes

int TNodeDataList::Add(const QString &Name, const OleVariant &Value)
{
    // The first value of a repeated name wins; a later one is dropped, not merged or replaced.
    for (const auto &item : FItems)
        if (AnsiSameText(item->Name, Name))
            return -1;
    // Each entry is allocated separately, so pointers from GetItem stay valid when the vector
    // grows.
    auto item = std::make_unique<TNodeData>();
    item->Name = Name;
    item->Value = Value;
    FItems.push_back(std::move(item));
    return int(FItems.size()) - 1;
}

TNodeData *TNodeDataList::GetItem(int Index) const
{
    if (Index < 0 || Index >= int(FItems.size()))
        return nullptr;
    return FItems[size_t(Index)].get();
}

void TNodeDataList::DecodeUTF8(int Mode)
{
    if (Mode != 1)
        return;
    for (const auto &item : FItems) {
        if (!item->RawText || !item->Value.IsString())
            continue;
        item->Value = OleVariant(DecodeUtf8Text(item->Value.AsString()));
        // Clearing the mark keeps a second pass from decoding again, which would turn "&amp;lt;"
        // first into "&lt;" and then into "<".
        item->RawText = false;
    }
}

TNodeData *FindAttr(const TNodeDataList &List, const QString &Name, int Mode)
{
    if (Mode != 0 && Mode != 1)
        return nullptr;
    for (int i = 0; i < List.Count(); ++i) {
        TNodeData *d = List.GetItem(i);
        if (Mode == 0 ? AnsiSameText(d->Name, Name) : d->Name == Name)
            return d;
    }
    return nullptr;
}

QString AttrValueText(const TNodeData *Data)
{
    if (!Data)
        return QString();
    const quint16 vt = Data->Value.VType();
    if (vt == varSingle || vt == varDouble) {
        // The guard object has to live until FloatToStr has run, because the '.' separator applies
        // only during its lifetime.
        TDotDecimal dot;
        return FloatToStr(Data->Value.AsDouble());
    }
    return VarToStr(Data->Value);
}

// ---------------------------------------------------------------------------------------------------------------
// TNodePoint: construction and structure

TNodePoint::TNodePoint(TNodePoint *aParent, TRootNodePoint *aRoot, const QString &aName, bool aCheckBox,
                       bool aCheckEnabled, bool aChecked, const QImage *aBitmap, bool aShowBitmap, int aImageIndex,
                       int aSelectedIndex)
    : Name(aName)
    , Level(aParent ? aParent->Level + 1 : -1)
    , Parent(aParent)
    , CheckBox(aCheckBox)
    , Checked(aChecked)
    , CheckEnabled(aCheckEnabled)
    , Attributes(this)
    , ShowBitmap(aShowBitmap)
    , ImageIndex(aImageIndex)
    , SelectedIndex(aSelectedIndex)
    , Root(aRoot)
{
    // The transparency settings are copied once, at creation. A later change in the parent does
    // not reach children that already exist.
    if (aParent) {
        Transparent = aParent->Transparent;
        TransparentMode = aParent->TransparentMode;
        TransparentColor = aParent->TransparentColor;
    }
    SetBitmap(aBitmap);
}

TNodePoint::~TNodePoint()
{
    // While the root is alive, NodeFreed also removes the pointers it holds to this node. Once the
    // root is being destroyed only the event is fired, as its lists are about to go anyway. The
    // root itself takes neither branch, because its own destructor has already fired the event.
    if (Root && Root != this && !Root->FDestroying)
        Root->NodeFreed(this);
    else if (Root && Root != this && Root->OnNodeFree)
        Root->OnNodeFree(Root, this);
    Attributes.Clear();
    // The list is emptied before the first delete, so code run by OnNodeFree finds no children
    // here instead of pointers to freed ones.
    const QList<TNodePoint *> children = std::exchange(FChildren, {});
    for (TNodePoint *child : children)
        delete child;
}

void TNodePoint::SetBitmap(const QImage *Bitmap)
{
    // This test must come before the isNull test: the marker is a null image too and would
    // otherwise end up with size 0 instead of -1.
    if (Bitmap == RequestNodeBitmap) {
        BitmapBits = QImage();
        BitmapWidth = 0;
        BitmapHeight = 0;
        BitmapBitsSize = -1;
    } else if (!Bitmap || Bitmap->isNull()) {
        BitmapBits = QImage();
        BitmapWidth = 0;
        BitmapHeight = 0;
        BitmapBitsSize = 0;
    } else {
        // The fixed format has four bytes per pixel, so a 16 x 16 image gives a BitmapBitsSize of
        // 1024.
        BitmapBits = Bitmap->convertToFormat(QImage::Format_ARGB32_Premultiplied);
        BitmapWidth = BitmapBits.width();
        BitmapHeight = BitmapBits.height();
        // The image size is a qsizetype and may exceed the 32-bit field, so it is capped at the
        // largest qint32.
        BitmapBitsSize = qint32(qMin<qsizetype>(BitmapBits.sizeInBytes(), std::numeric_limits<qint32>::max()));
    }
}

TNodePoint *TNodePoint::GetChild(int Index) const
{
    if (Index < 0 || Index >= FChildren.size())
        RaiseListIndexError(Index);
    return FChildren.at(Index);
}

int TNodePoint::GetIndex() const
{
    // A linear search among the siblings. It also gives -1 for a node already taken out by
    // RemoveChild, which leaves Parent set.
    return Parent ? int(Parent->FChildren.indexOf(const_cast<TNodePoint *>(this))) : -1;
}

int TNodePoint::IndexInParent() const
{
    return GetIndex();
}

TNodePoint *TNodePoint::GetParentAtLevel(int aLevel)
{
    if (aLevel > Level || aLevel < -1)
        return nullptr;
    TNodePoint *node = this;
    while (node && node->Level > aLevel)
        node = node->Parent;
    return node;
}

int TNodePoint::GetSiblingPosition() const
{
    // A node without a parent counts as an only child.
    if (!Parent || Parent->Count() <= 1)
        return 2;
    const int i = GetIndex();
    if (i == 0)
        return 0;
    if (i == Parent->Count() - 1)
        return 1;
    return 3;
}

TNodePoint *TNodePoint::CreateChild(const QString &aName, bool aCheckBox, bool aCheckEnabled, bool aChecked,
                                    const QImage *aBitmap, bool aShowBitmap, int aImageIndex, int aSelectedIndex)
{
    return new TNodePoint(this, Root, aName, aCheckBox, aCheckEnabled, aChecked, aBitmap, aShowBitmap, aImageIndex,
                          aSelectedIndex);
}

TNodePoint *TNodePoint::InsertChild(int Index, const QString &aName, bool aCheckBox, bool aCheckEnabled,
                                    bool aChecked, const QImage *aBitmap, bool aShowBitmap, int aImageIndex,
                                    int aSelectedIndex)
{
    // With three children, 0 to 3 and -1 are accepted; 3 and -1 both append.
    if (Index != -1 && (Index < 0 || Index > FChildren.size()))
        RaiseListIndexError(Index);
    // Tested before the node is created, so a refused name allocates nothing and fires no event.
    if (Root && Root->UniqueNames)
        for (TNodePoint *child : std::as_const(FChildren))
            if (AnsiSameText(child->Name, aName))
                return nullptr;
    TNodePoint *child =
        CreateChild(aName, aCheckBox, aCheckEnabled, aChecked, aBitmap, aShowBitmap, aImageIndex, aSelectedIndex);
    if (Index == -1)
        FChildren.append(child);
    else
        FChildren.insert(Index, child);
    // Reported only once the child is linked, because the root rebuilds its lines by walking the
    // child lists.
    ChildAdded(child);
    return child;
}

TNodePoint *TNodePoint::AddChild(const QString &aName, bool aCheckBox, bool aCheckEnabled, bool aChecked,
                                 const QImage *aBitmap, bool aShowBitmap, int aImageIndex, int aSelectedIndex)
{
    return InsertChild(-1, aName, aCheckBox, aCheckEnabled, aChecked, aBitmap, aShowBitmap, aImageIndex,
                       aSelectedIndex);
}

void TNodePoint::RemoveChild(TNodePoint *Child)
{
    const qsizetype i = FChildren.indexOf(Child);
    if (i < 0)
        return;
    FChildren.removeAt(i);
    // The selected node may lie anywhere below Child, so LastSelected is cleared for the whole
    // subtree that leaves the tree.
    if (Root)
        Root->ForgetLastSelected(Child);
    // Child must still be intact here: the root finds the lines to remove through its FLine and
    // Level.
    ChildRemoved(Child);
}

void TNodePoint::ClearChildren()
{
    while (!FChildren.isEmpty()) {
        TNodePoint *child = FChildren.takeLast();
        if (Root)
            Root->ForgetLastSelected(child);
        // The report comes before the delete, so the root can drop the lines of the whole subtree
        // while its nodes still exist.
        ChildRemoved(child);
        delete child;
    }
}

void TNodePoint::Delete()
{
    if (!Parent || Root == this)
        return;
    // RemoveChild takes the subtree's lines out in one step, so outside an update the reports from
    // ClearChildren find no lines and cause no further events. Nothing may touch a member after
    // the delete.
    Parent->RemoveChild(this);
    ClearChildren();
    delete this;
}

void TNodePoint::Clear()
{
    if (!Root) {
        ClearChildren();
        return;
    }
    // Inside the update the children are freed without a line removal for each; NodeFreed blanks
    // their entries and EndUpdate builds the list once.
    Root->BeginUpdate();
    ClearChildren();
    Root->EndUpdate();
}

bool TNodePoint::Move(int Kind, int NewIndex)
{
    if (!Parent)
        return false;
    QList<TNodePoint *> &siblings = Parent->FChildren;
    const int count = int(siblings.size());
    const int current = int(siblings.indexOf(this));
    if (current < 0)
        return false;
    int target;
    switch (Kind) {
    case nmFirst: target = 0; break;
    case nmLast: target = count - 1; break;
    case nmUp: target = current - 1; break;
    case nmDown: target = current + 1; break;
    case nmToIndex:
        if (NewIndex < 0 || NewIndex > count - 2)
            return false;
        target = NewIndex;
        break;
    default: return false;
    }
    // Also refuses nmUp on the first node (target -1) and nmDown on the last (target equal to
    // count).
    if (target == current || target < 0 || target >= count)
        return false;
    // A move has no notification of its own; the rebuild in EndUpdate is what brings the visible
    // lines into the new order.
    if (Root)
        Root->BeginUpdate();
    // The target is the final index: moving A from 0 to 1 in A, B, C gives B, A, C.
    siblings.move(current, target);
    if (Root)
        Root->EndUpdate();
    return true;
}

// ---------------------------------------------------------------------------------------------------------------
// State changes

void TNodePoint::SetName(const QString &Value)
{
    // Reports even when the name stays the same, unlike SetChecked.
    Name = Value;
    Changed(this, ncName);
}

void TNodePoint::SetChecked(bool Value)
{
    // This return also ends the AutoCheck chain: an ancestor whose state does not change reports
    // nothing further up.
    if (Checked == Value)
        return;
    Checked = Value;
    Changed(this, ncCheck);
}

void TNodePoint::SetCheckEnabled(bool Value)
{
    if (CheckEnabled == Value)
        return;
    CheckEnabled = Value;
    Changed(this, ncCheck);
}

void TNodePoint::SetExpanded(bool Value)
{
    // Leaves are ignored, so ExpandAll and CollapseAll can call this on every node without a test.
    if (!HasChildren() || Expanded == Value)
        return;
    Expanded = Value;
    ExpandChanged(this);
}

void TNodePoint::SetSelected(bool Value)
{
    if (Selected == Value)
        return;
    Selected = Value;
    // The handler receives Selected by reference and may reverse it. Unlike the report through
    // Changed, this event also fires during an update.
    if (Root && Root->SelectEventEnabled && Root->OnNodeSelect)
        Root->OnNodeSelect(this, this, Selected);
    // Tested after the handler, which may have refused the selection. Deselecting a node leaves
    // LastSelected as it was.
    if (Selected && Root)
        Root->LastSelected = this;
    Changed(this, ncSelect);
}

// Mask picks the arguments that count: nvName | nvChecked (9) sets these two and ignores the rest.
// One ncValues report covers them all, and since AutoCheck reacts only to ncCheck, a Checked value
// set here does not reach the ancestors' check state.
void TNodePoint::SetValues(int Mask, const QString &aName, bool aCheckBox, bool aCheckEnabled, bool aChecked,
                           const QImage *aBitmap, bool aShowBitmap, int aImageIndex, int aSelectedIndex)
{
    if (Mask & nvName)
        Name = aName;
    if (Mask & nvCheckEnabled)
        CheckEnabled = aCheckEnabled;
    if (Mask & nvCheckBox)
        CheckBox = aCheckBox;
    if (Mask & nvChecked)
        Checked = aChecked;
    if (Mask & nvBitmap)
        SetBitmap(aBitmap);
    if (Mask & nvShowBitmap)
        ShowBitmap = aShowBitmap;
    if (Mask & nvImageIndex)
        ImageIndex = aImageIndex;
    if (Mask & nvSelectedIndex)
        SelectedIndex = aSelectedIndex;
    Changed(this, ncValues);
}

void TNodePoint::ExpandAll()
{
    // The recursion nests these updates and only the outermost one rebuilds the lines.
    // OnNodeExpanded does not fire for nodes expanded here, because the root ignores ExpandChanged
    // while updating.
    if (Root)
        Root->BeginUpdate();
    SetExpanded(true);
    for (TNodePoint *child : std::as_const(FChildren))
        child->ExpandAll();
    if (Root)
        Root->EndUpdate();
}

void TNodePoint::CollapseAll()
{
    if (Root)
        Root->BeginUpdate();
    // On a root with children this clears the root's own Expanded too, which leaves no visible
    // lines.
    SetExpanded(false);
    for (TNodePoint *child : std::as_const(FChildren))
        child->CollapseAll();
    if (Root)
        Root->EndUpdate();
}

void TNodePoint::SelectAll()
{
    // No update surrounds the loop, so every node that changes on a visible line fires its own
    // OnNodeChange.
    for (TNodePoint *child : std::as_const(FChildren)) {
        child->SetSelected(true);
        child->SelectAll();
    }
}

void TNodePoint::DeselectAll()
{
    for (TNodePoint *child : std::as_const(FChildren)) {
        child->SetSelected(false);
        child->DeselectAll();
    }
}

void TNodePoint::Refresh()
{
    if (!Root)
        return;
    // Inside an outer update this rebuilds nothing; the lines follow when the outer one ends.
    Root->BeginUpdate();
    Root->EndUpdate();
}

// ---------------------------------------------------------------------------------------------------------------
// Notifications

int TNodePoint::IndexOfVisible(TNodePoint *Node)
{
    return Parent ? Parent->IndexOfVisible(Node) : -1;
}

void TNodePoint::ExpandChanged(TNodePoint *Node)
{
    if (Parent)
        Parent->ExpandChanged(Node);
}

void TNodePoint::Changed(TNodePoint *Node, int What)
{
    // An update suppresses the AutoCheck calculation as well as the event; EndUpdate rebuilds the
    // lines only.
    if (Root && Root->FUpdateCount > 0)
        return;
    // The report goes up before this node adjusts itself. If UpdateAutoCheck then changes this
    // node, it sends a report of its own, and ancestors with AutoCheck calculate again from the
    // new state.
    if (Parent)
        Parent->Changed(Node, What);
    // The test against this node lets its own check state be set directly without being
    // overwritten from its children at once.
    if (What == ncCheck && AutoCheck && Node != this)
        UpdateAutoCheck();
}

void TNodePoint::UpdateAutoCheck()
{
    if (FChildren.isEmpty())
        return;
    bool anyChecked = false;
    bool anyUnchecked = false;
    bool allEnabled = true;
    for (const TNodePoint *child : std::as_const(FChildren)) {
        if (child->Checked)
            anyChecked = true;
        else
            anyUnchecked = true;
        if (!child->CheckEnabled)
            allEnabled = false;
    }
    // Children checked and unchecked together give a checked, greyed box.
    if (anyChecked && anyUnchecked) {
        SetChecked(true);
        SetCheckEnabled(false);
    } else {
        // All children checked gives a checked box, greyed if one of them is greyed, so a partly
        // checked grandchild level shows through. With no child checked the box is unchecked and
        // enabled, whatever the children's CheckEnabled.
        SetCheckEnabled(allEnabled || !anyChecked);
        SetChecked(anyChecked);
    }
}

void TNodePoint::ChildRemoved(TNodePoint *Node)
{
    // Below a collapsed node nothing has a visible line, so the report can end there. The update
    // counter is tested by the root.
    if (Parent && Expanded)
        Parent->ChildRemoved(Node);
}

void TNodePoint::ChildAdded(TNodePoint *Node)
{
    if (Root && Root->FUpdateCount > 0)
        return;
    if (Parent)
        Parent->ChildAdded(Node);
}

void TNodePoint::ExpandPath(TNodePoint *Node)
{
    // The field is written directly, so neither OnNodeExpanded nor a rebuild is triggered on the
    // way up.
    if (HasChildren())
        Expanded = true;
    if (Parent)
        Parent->ExpandPath(Node);
}

// ---------------------------------------------------------------------------------------------------------------
// Searching and traversal

bool TNodePoint::WalkForEach(void *A, void *B, const TNodeForEachCallback &Callback)
{
    // The size is read again on each turn, so the callback may append children. It must not free
    // the node it was given, because the walk goes into that node next.
    for (int i = 0; i < FChildren.size(); ++i) {
        TNodePoint *child = FChildren.at(i);
        bool stop = false;
        Callback(child, A, B, stop);
        if (stop)
            return true;
        if (child->WalkForEach(A, B, Callback))
            return true;
    }
    return false;
}

bool TNodePoint::ForEach(void *A, void *B, const TNodeForEachCallback &Callback)
{
    // Calling an empty std::function would throw.
    if (!Callback)
        return false;
    bool stop = false;
    Callback(this, A, B, stop);
    if (stop)
        return true;
    return WalkForEach(A, B, Callback);
}

void TNodePoint::CollectInto(TNodeCollection &List, const QString *aName, bool CaseSensitive)
{
    // Two loops give the order: for a root with A (holding A1) and B the result is A, B, A1. A
    // null name matches every node.
    for (TNodePoint *child : std::as_const(FChildren))
        if (!aName || SameName(child->Name, *aName, CaseSensitive))
            List.append(child);
    for (TNodePoint *child : std::as_const(FChildren))
        child->CollectInto(List, aName, CaseSensitive);
}

TNodeCollection TNodePoint::FindNodes(const QString &aName, bool CaseSensitive)
{
    TNodeCollection list;
    CollectInto(list, &aName, CaseSensitive);
    return list;
}

void TNodePoint::FilterByAttribute(TNodeCollection &Collection, const QString &AttrName, const QString &Value,
                                   bool CaseSensitive, bool RemoveMatches)
{
    // Running backwards keeps a removal from shifting entries not yet looked at.
    for (qsizetype i = Collection.size() - 1; i >= 0; --i) {
        TNodePoint *node = Collection.at(i);
        const TNodeData *attr = node ? FindAttr(node->Attributes, AttrName, 0) : nullptr;
        const bool match = attr && SameName(AttrValueText(attr), Value, CaseSensitive);
        // With RemoveMatches false this drops the nodes that do not match, including null entries
        // and nodes without the attribute.
        if (match == RemoveMatches)
            Collection.removeAt(i);
    }
}

int TNodePoint::CollectAll(TNodeCollection &List)
{
    CollectInto(List, nullptr, false);
    return int(List.size());
}

// ---------------------------------------------------------------------------------------------------------------
// Reading and writing

void TNodePoint::DecodeTexts()
{
    const int encoding = Root ? Root->Encoding : 0;
    // Attribute values are protected by RawText against a second decoding. Text has no such mark
    // and is decoded on every call with Encoding 1.
    Attributes.DecodeUTF8(encoding);
    // Encoding 2 (texts for the OEM code page) keeps the characters: the strings are not bytes.
    if (encoding == 1)
        Text = DecodeUtf8Text(Text);
    for (TNodePoint *child : std::as_const(FChildren))
        child->DecodeTexts();
}

void TNodePoint::ParseOwnTag()
{
    if (IsSpecialName(Name))
        return;
    QString inner = Trim(Name);
    if (inner.size() < 2)
        return;
    // The first and last character are dropped without a look at them, so the name has to be a
    // whole tag. "<a b="1"/>" becomes "a b="1"/", then loses the slash; start tags and empty
    // elements thus reach the parser in the same form.
    inner = inner.mid(1, inner.size() - 2);
    if (inner.endsWith(QLatin1Char('/')))
        inner = Trim(inner.left(inner.size() - 1));
    if (inner.isEmpty())
        return;
    // The characters of the name are tokenized as UTF-8, so none is lost on the way.
    TXMLParserEx parser;
    parser.Options = 1;
    parser.Encoding = xeUtf8;
    parser.OnToken = [this](TXMLParserEx &, const QString &text, int, int token) {
        switch (token) {
        case xtName: Name = text; break;
        case xtAttrName: PendingAttrName = text; break;
        case xtAttrValue: {
            // The name comes from the token before, kept in PendingAttrName. A repeated attribute
            // gives -1 and the first value stays.
            const int i = Attributes.Add(PendingAttrName, OleVariant(text));
            if (i >= 0)
                Attributes.GetItem(i)->RawText = true;
            break;
        }
        default: break;
        }
    };
    parser.Parse((QLatin1Char('<') + inner + QLatin1String("/>")).toUtf8());
}

void TNodePoint::ParseTags()
{
    ParseOwnTag();
    for (TNodePoint *child : std::as_const(FChildren))
        child->ParseTags();
}

void TNodePoint::SaveToStrings(QStringList &Strings, int Options)
{
    QString element = Name;
    // Spaces cannot stand in an element name, so "my node" is written as "my_node" in both the
    // start and the end tag.
    element.replace(QLatin1Char(' '), QLatin1Char('_'));
    // An unnamed third child is written as "Index2".
    if (element.isEmpty())
        element = QStringLiteral("Index%1").arg(GetIndex());
    QString open = element;
    for (int i = 0; i < Attributes.Count(); ++i) {
        const TNodeData *attr = Attributes.GetItem(i);
        open += QLatin1Char(' ') + attr->Name + QLatin1String("=\"") + EscapeAttrValue(AttrValueText(attr))
            + QLatin1Char('"');
    }
    // A named root moves everything one step in: its children, at Level 0, get two spaces instead
    // of none.
    const bool rootNamed = Root && !Root->Name.isEmpty();
    const QString indent(2 * qMax(0, Level + (rootNamed ? 1 : 0)), QLatin1Char(' '));
    QString content = Text;
    if (!content.isEmpty()) {
        // Encoding has to come before the CDATA wrapping, or the section's own brackets would be
        // encoded as well.
        if (TextFlags & ntfEncodeEntities)
            content = EncodeEntities(content);
        if (TextFlags & ntfCData)
            content = QLatin1String("<![CDATA[") + content + QLatin1String("]]>");
    }
    if (FChildren.isEmpty()) {
        if (content.isEmpty())
            Strings.append(indent + QLatin1Char('<') + open + QLatin1String("/>"));
        else
            Strings.append(indent + QLatin1Char('<') + open + QLatin1Char('>') + content + QLatin1String("</")
                           + element + QLatin1Char('>'));
        return;
    }
    Strings.append(indent + QLatin1Char('<') + open + QLatin1Char('>') + content);
    for (TNodePoint *child : std::as_const(FChildren))
        child->SaveToStrings(Strings, Options);
    Strings.append(indent + QLatin1String("</") + element + QLatin1Char('>'));
}

void TNodePoint::DumpToStrings(QStringList &Strings, int Flags, int aLevel)
{
    // Both ways add one step, so a depth of 0 is indented by two spaces.
    const int depth = (Flags & 1) ? aLevel : Level;
    const QString indent(2 * qMax(0, depth + 1), QLatin1Char(' '));
    if (Name.compare(QLatin1String("#text"), Qt::CaseInsensitive) == 0) {
        Strings.append(indent + Text);
        return;
    }
    if (Name.compare(QLatin1String("#comment"), Qt::CaseInsensitive) == 0
        || Name.compare(QLatin1String("#document"), Qt::CaseInsensitive) == 0) {
        Strings.append(Text);
        return;
    }
    QString attrs;
    for (int i = 0; i < Attributes.Count(); ++i) {
        const TNodeData *attr = Attributes.GetItem(i);
        attrs += attr->Name + QLatin1String("=\"") + AttrValueText(attr) + QLatin1String("\" ");
    }
    // Removes the blank that the loop leaves after the last attribute.
    attrs = TrimRightText(attrs);
    QString head = QLatin1Char('<') + Name;
    if (Attributes.Count() > 0)
        head += QLatin1Char(' ') + attrs;
    if (FChildren.isEmpty()) {
        Strings.append(indent + head + QLatin1String(" / >"));
        return;
    }
    Strings.append(indent + head + QLatin1Char('>'));
    for (TNodePoint *child : std::as_const(FChildren))
        child->DumpToStrings(Strings, Flags, aLevel + 1);
    Strings.append(indent + QLatin1String("</") + Name + QLatin1Char('>'));
}

// ---------------------------------------------------------------------------------------------------------------
// TRootNodePoint

TRootNodePoint::TRootNodePoint(const QString &aName)
    : TNodePoint(nullptr, nullptr, aName)
{
    // Pointing Root at itself lets the inherited methods reach the update counter and events in
    // the root just as in its descendants.
    Root = this;
    Level = -1;
    Expanded = true;
    FVisibleLines.append(this);
}

TRootNodePoint::~TRootNodePoint()
{
    // Handlers still see the complete tree here.
    if (OnNodeFree)
        OnNodeFree(this, this);
    // The children go while the root's events and lists still exist.
    FDestroying = true;
    const QList<TNodePoint *> children = std::exchange(FChildren, {});
    for (TNodePoint *child : children)
        delete child;
    FVisibleLines.clear();
    LastSelected = nullptr;
}

void TRootNodePoint::BeginUpdate()
{
    if (++FUpdateCount == 1 && OnBeginUpdate)
        OnBeginUpdate(this);
}

void TRootNodePoint::EndUpdate()
{
    // An EndUpdate without a matching BeginUpdate is ignored, so the counter never falls below
    // zero.
    if (FUpdateCount <= 0)
        return;
    if (--FUpdateCount == 0) {
        // Rebuilt before the event, so that its handler reads the new lines.
        RebuildVisibleLines();
        if (OnEndUpdate)
            OnEndUpdate(this);
    }
}

TNodePoint *TRootNodePoint::GetVisibleNode(int Line) const
{
    if (Line < 0 || Line >= VisibleCount())
        return nullptr;
    return FVisibleLines.at(Line + 1);
}

void TRootNodePoint::AddVisibleChildren(TNodePoint *Node)
{
    for (TNodePoint *child : std::as_const(Node->FChildren)) {
        child->FLine = qint32(FVisibleLines.size());
        FVisibleLines.append(child);
        if (child->Expanded)
            AddVisibleChildren(child);
    }
}

void TRootNodePoint::RebuildVisibleLines()
{
    // Nodes that drop out of the list must not keep an old FLine; null entries stand for freed
    // nodes.
    for (TNodePoint *node : std::as_const(FVisibleLines))
        if (node)
            node->FLine = -1;
    FVisibleLines.clear();
    FLine = 0;
    FVisibleLines.append(this);
    if (Expanded)
        AddVisibleChildren(this);
}

int TRootNodePoint::IndexOfVisible(TNodePoint *Node)
{
    if (!Node || Node == this)
        return -1;
    // The cached index avoids a search, but is believed only if the list holds this very node at
    // that place.
    const qint32 at = Node->FLine;
    if (at > 0 && at < FVisibleLines.size() && FVisibleLines.at(at) == Node)
        return at - 1;
    return -1;
}

void TRootNodePoint::ExpandChanged(TNodePoint *Node)
{
    if (FUpdateCount > 0)
        return;
    // Collapsing skips this event. It precedes the rebuild so that children added by the handler
    // are listed.
    if (Node && Node->Expanded && OnNodeExpanded)
        OnNodeExpanded(this, Node);
    RebuildVisibleLines();
    if (OnLinearChange)
        OnLinearChange(this, -1, 1);
}

void TRootNodePoint::Changed(TNodePoint *Node, int What)
{
    if (FUpdateCount > 0)
        return;
    const int line = IndexOfVisible(Node);
    // A node without a visible line fires no event, yet the AutoCheck below still takes it into
    // account.
    if (line >= 0 && OnNodeChange)
        OnNodeChange(this, Node, line, What);
    if (What == ncCheck && AutoCheck && Node != this)
        UpdateAutoCheck();
}

void TRootNodePoint::ChildRemoved(TNodePoint *Node)
{
    if (FUpdateCount > 0)
        return;
    const int line = IndexOfVisible(Node);
    if (line < 0)
        return;
    const qint32 first = line + 1;
    qint32 last = first + 1;
    while (last < FVisibleLines.size() && FVisibleLines.at(last) && FVisibleLines.at(last)->Level > Node->Level)
        ++last;
    for (qint32 i = first; i < last; ++i)
        if (TNodePoint *gone = FVisibleLines.at(i))
            gone->FLine = -1;
    FVisibleLines.remove(first, last - first);
    // Every entry behind the gap has moved, so its FLine is renumbered to keep IndexOfVisible
    // working.
    for (qint32 i = first; i < FVisibleLines.size(); ++i)
        if (TNodePoint *moved = FVisibleLines.at(i))
            moved->FLine = i;
    if (OnLinearChange)
        OnLinearChange(this, line, 2);
}

void TRootNodePoint::ChildAdded(TNodePoint *Node)
{
    if (FUpdateCount > 0)
        return;
    // The report climbs without regard to Expanded, so this also runs for a node added under a
    // collapsed parent.
    RebuildVisibleLines();
    if (OnLinearChange)
        OnLinearChange(this, -1, 0);
}

// Ends the climb; the root's own Expanded is left alone.
void TRootNodePoint::ExpandPath(TNodePoint *Node)
{
}

bool TRootNodePoint::ForEach(void *A, void *B, const TNodeForEachCallback &Callback)
{
    if (!Callback)
        return false;
    return WalkForEach(A, B, Callback);
}

bool TRootNodePoint::Move(int Kind, int NewIndex)
{
    // A root has no siblings to move among.
    return false;
}

void TRootNodePoint::ParseTags()
{
    for (TNodePoint *child : std::as_const(FChildren))
        child->ParseTags();
    // Searched after the split above, since before it the names still hold whole tags and not
    // "meta".
    TNodeCollection metas = FindNodes(QStringLiteral("meta"), false);
    FilterByAttribute(metas, QStringLiteral("http-equiv"), QStringLiteral("Content-Type"), false, false);
    if (metas.isEmpty())
        return;
    const TNodeData *content = FindAttr(metas.first()->Attributes, QStringLiteral("content"), 0);
    const QString text = AttrValueText(content);
    // For "text/html; charset=utf-8" the part after the first '=' is "utf-8". It must match as a
    // whole, and a missing content attribute gives an empty text and ends here.
    const qsizetype eq = text.indexOf(QLatin1Char('='));
    if (eq < 0 || text.mid(eq + 1).compare(QLatin1String("utf-8"), Qt::CaseInsensitive) != 0)
        return;
    // Set before DecodeTexts, which reads it from the root for every node.
    Encoding = 1;
    DecodeTexts();
}

void TRootNodePoint::SaveToStrings(QStringList &Strings, int Options)
{
    // The root writes no element for itself, even when named. The lines declare UTF-8, so the
    // caller has to store them in that encoding.
    Strings.append(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    for (TNodePoint *child : std::as_const(FChildren))
        child->SaveToStrings(Strings, Options);
}

void TRootNodePoint::DumpToStrings(QStringList &Strings, int Flags, int aLevel)
{
    for (TNodePoint *child : std::as_const(FChildren))
        child->DumpToStrings(Strings, Flags, aLevel);
}

void TRootNodePoint::NodeFreed(TNodePoint *Node)
{
    // Called from the node's destructor before its attributes and children are released, so the
    // handler can still read them.
    if (OnNodeFree)
        OnNodeFree(this, Node);
    if (LastSelected == Node)
        LastSelected = nullptr;
    // A node freed while its line is still listed (the root was updating) leaves an empty line until the rebuild.
    const qint32 at = Node->FLine;
    // The entry is blanked, not removed, so the FLine of the nodes behind it stays correct.
    if (at > 0 && at < FVisibleLines.size() && FVisibleLines.at(at) == Node)
        FVisibleLines[at] = nullptr;
}

void TRootNodePoint::ForgetLastSelected(TNodePoint *Node)
{
    // Climbing from the selected node finds Node whether it is that node itself or one of its
    // ancestors.
    for (TNodePoint *p = LastSelected; p; p = p->Parent)
        if (p == Node) {
            LastSelected = nullptr;
            return;
        }
}
