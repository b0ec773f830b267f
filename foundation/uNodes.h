// The own tree model behind the tree view control: TNodePoint nodes under one TRootNodePoint. Each node has a
// name, a text, attributes, check-box, expand and selection state, image indexes and an optional bitmap copy. The
// root keeps the flat list of visible lines (every node whose ancestors are all expanded), an update counter that
// defers rebuilding, and the events through which a view follows every change.
//
// The tree can also split names that hold a whole start tag into name and attributes (ParseTags, with the
// tokenizer of uXMLParser), detect UTF-8 through an HTML meta element, decode texts, and write itself as indented
// XML lines (SaveToStrings) or as a readable dump (DumpToStrings).
//
// Fields are public as in a plain record; writing one directly changes nothing else. The Set... methods change a
// value and notify the root, which tells the view. Structure (Parent, Level, Root and the children) is maintained
// by the tree: read it, change it only through InsertChild/AddChild/RemoveChild/Delete/Clear/Move.
#pragma once

#include "platform/uOleVariant.h"
#include "platform/uTypes.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class TNodePoint;
class TRootNodePoint;

// One attribute of a node.
struct TNodeData {
    QString Name;
    OleVariant Value;
    // The value is a text as ParseTags read it, still in the coding of its source; DecodeUTF8 decodes such
    // values once.
    bool RawText = false;
};

// The attributes of a node, owned; names are unique regardless of case.
class TNodeDataList {
public:
    explicit TNodeDataList(TNodePoint *Owner) : FOwner(Owner) {}
    TNodeDataList(const TNodeDataList &) = delete;
    TNodeDataList &operator=(const TNodeDataList &) = delete;

    TNodePoint *Owner() const { return FOwner; }
    // -1 without adding when an attribute of that name exists (case-insensitive); else the new attribute's index.
    int Add(const QString &Name, const OleVariant &Value);
    int Count() const { return int(FItems.size()); }
    // nullptr for an index outside the list.
    TNodeData *GetItem(int Index) const;
    void Clear() { FItems.clear(); }
    // Mode 1: every value that ParseTags stored as read is decoded from UTF-8 and then through DecodeCharRefs;
    // other modes do nothing.
    void DecodeUTF8(int Mode);

private:
    TNodePoint *FOwner;
    std::vector<std::unique_ptr<TNodeData>> FItems;
};

// The first attribute named Name: Mode 0 ignores case, Mode 1 compares case-sensitively; nullptr when none and for
// any other Mode.
TNodeData *FindAttr(const TNodeDataList &List, const QString &Name, int Mode);
// The text of an attribute value: single and double floats as the shortest text (15 significant digits) with '.'
// as the decimal separator, every other value by the general variant-to-text conversion. Empty for nullptr.
QString AttrValueText(const TNodeData *Data);

// Result lists of searches; they own nothing.
using TNodeCollection = QList<TNodePoint *>;

// ForEach's callback: Stop starts false for every call; setting it ends the walk.
using TNodeForEachCallback = std::function<void(TNodePoint *Node, void *A, void *B, bool &Stop)>;

// Given as the bitmap of a new node (or to SetValues): the node shows a bitmap that the view asks its owner for
// when the line is first drawn (BitmapBitsSize -1).
extern const QImage *const RequestNodeBitmap;

// TextFlags bits.
enum : quint8 {
    ntfCData = 0x01,          // write Text as a CDATA section
    ntfEncodeEntities = 0x02, // encode Text with EncodeEntities
};

// What codes of TNodePoint::Changed and OnNodeChange.
enum : int {
    ncName = 0,
    ncCheck = 1,
    ncSelect = 2,
    ncValues = 4,
};

// SetValues masks.
enum : int {
    nvName = 1,
    nvCheckEnabled = 2,
    nvCheckBox = 4,
    nvChecked = 8,
    nvBitmap = 16,
    nvShowBitmap = 32,
    nvImageIndex = 64,
    nvSelectedIndex = 128,
};

// Move kinds.
enum : int {
    nmFirst = 0,
    nmLast = 1,
    nmUp = 2,
    nmDown = 3,
    nmToIndex = 4,
};

class TNodePoint {
public:
    // A node under Parent (nullptr only for a root). Bitmap nullptr gives no bitmap, RequestNodeBitmap one to be
    // requested later, any other image is copied.
    TNodePoint(TNodePoint *Parent, TRootNodePoint *Root, const QString &Name, bool CheckBox = false,
               bool CheckEnabled = true, bool Checked = false, const QImage *Bitmap = nullptr,
               bool ShowBitmap = false, int ImageIndex = -1, int SelectedIndex = -1);
    // Fires the root's OnNodeFree for this node, then frees the attributes, the bitmap and all children.
    virtual ~TNodePoint();
    TNodePoint(const TNodePoint &) = delete;
    TNodePoint &operator=(const TNodePoint &) = delete;

    QString Name;
    bool Expanded = false;       // only a node with children changes it
    qint32 Level = 0;            // the parent's Level + 1; the root has -1, its children 0
    TNodePoint *Parent = nullptr;
    bool CheckBox = false;       // the node shows a check box
    bool Checked = false;
    bool CheckEnabled = true;    // false draws the check box greyed; with AutoCheck it marks a partly checked node
    TNodeDataList Attributes;
    qint32 BitmapHeight = 0;
    qint32 BitmapWidth = 0;
    QImage BitmapBits;           // the copy of the bitmap shown beside the name
    qint32 BitmapBitsSize = 0;   // bytes of the copy; -1 to be requested from the view, 0 none
    bool ShowBitmap = false;     // the bitmap is drawn when ImageIndex is -1
    bool Transparent = false;    // how the bitmap is drawn; the three are copied from the parent
    quint8 TransparentMode = 0;  // 0 the colour of the lower-left pixel is transparent, 1 TransparentColor
    TColor TransparentColor = clDefault;
    bool Selected = false;
    bool AutoCheck = false;      // the node's own check state follows its children's
    bool UniqueNames = false;    // read on the root only: children with the same name (any case) are refused
    qint32 ImageIndex = -1;      // image when not selected, -1 none
    qint32 SelectedIndex = -1;   // image when selected
    QString Text;                // element content written by SaveToStrings
    quint8 TextFlags = 0;        // ntfCData, ntfEncodeEntities
    TRootNodePoint *Root = nullptr;
    QString PendingAttrName;     // the attribute name last read while splitting a tag
    void *Data = nullptr;        // the object the line stands for (not owned)
    qint32 NodeKind = 0;         // the owner's tag for the kind of line

    // Structure.
    int Count() const { return int(FChildren.size()); }
    int GetCount() const { return Count(); }
    bool HasChildren() const { return !FChildren.isEmpty(); }
    const QList<TNodePoint *> &Children() const { return FChildren; }
    // Raises EListError for an index outside the children.
    TNodePoint *GetChild(int Index) const;
    int GetIndex() const; // among the parent's children, -1 for the root
    virtual int IndexInParent() const;
    // This node at its own level, the ancestor at a smaller level (down to -1, the root); nullptr for a level
    // above the node's own or below -1.
    TNodePoint *GetParentAtLevel(int Level);
    // 2 the only child, 0 the first of several, 1 the last of several, 3 in between.
    virtual int GetSiblingPosition() const;

    // nullptr when the root demands unique names and a child of that name (any case) exists. Index -1 appends;
    // another index outside 0..Count raises EListError.
    virtual TNodePoint *InsertChild(int Index, const QString &Name, bool CheckBox = false, bool CheckEnabled = true,
                                    bool Checked = false, const QImage *Bitmap = nullptr, bool ShowBitmap = false,
                                    int ImageIndex = -1, int SelectedIndex = -1);
    virtual TNodePoint *AddChild(const QString &Name, bool CheckBox = false, bool CheckEnabled = true,
                                 bool Checked = false, const QImage *Bitmap = nullptr, bool ShowBitmap = false,
                                 int ImageIndex = -1, int SelectedIndex = -1);
    // Takes Child out of the children without freeing it; the caller owns it then.
    virtual void RemoveChild(TNodePoint *Child);
    // Frees all children with their subtrees.
    virtual void ClearChildren();
    // Removes the node from its parent and frees it with its children. Nothing for a node without parent.
    void Delete();
    // ClearChildren inside one update of the root.
    void Clear();
    // Among the siblings: nmFirst, nmLast, nmUp, nmDown, or nmToIndex NewIndex (0 .. Count - 2, not the current
    // place; the last place is reached with nmLast). False when the node cannot move that way.
    virtual bool Move(int Kind, int NewIndex = 0);

    // State changes; each reports its What code to the root.
    void SetName(const QString &Value);
    void SetChecked(bool Value);
    void SetCheckEnabled(bool Value);
    void SetExpanded(bool Value); // only for a node with children
    void SetSelected(bool Value);
    void SetValues(int Mask, const QString &Name, bool CheckBox, bool CheckEnabled, bool Checked,
                   const QImage *Bitmap, bool ShowBitmap, int ImageIndex, int SelectedIndex);
    void ExpandAll();
    void CollapseAll();
    // SetSelected on every descendant (not on the node itself).
    void SelectAll();
    void DeselectAll();
    void SelectDescendants() { SelectAll(); }
    void DeselectDescendants() { DeselectAll(); }
    // Rebuilds the visible lines (an empty update of the root).
    void Refresh();

    // Notifications, passed up to the root.
    virtual int IndexOfVisible(TNodePoint *Node);
    virtual void ExpandChanged(TNodePoint *Node);
    virtual void Changed(TNodePoint *Node, int What);
    virtual void ChildRemoved(TNodePoint *Node);
    virtual void ChildAdded(TNodePoint *Node);
    // Sets the node and every ancestor with children expanded; the visible lines follow at the next rebuild.
    virtual void ExpandPath(TNodePoint *Node);

    // Searching and traversal.
    // Calls Callback for the node itself, then depth-first for every descendant, until one sets Stop; the result
    // is the last Stop. The root visits its descendants only.
    virtual bool ForEach(void *A, void *B, const TNodeForEachCallback &Callback);
    // All descendants of that name: per node, the matching children first, then the matches inside each child.
    TNodeCollection FindNodes(const QString &Name, bool CaseSensitive);
    // Removes, from the last entry to the first, every node whose attribute AttrName (any case) has the text
    // Value (when RemoveMatches) or every node without such an attribute value (when not).
    static void FilterByAttribute(TNodeCollection &Collection, const QString &AttrName, const QString &Value,
                                  bool CaseSensitive, bool RemoveMatches);
    // Appends all descendants in the order of FindNodes; returns the list's count.
    int CollectAll(TNodeCollection &List);

    // Reading and writing.
    // Decodes the attribute values and Text of the node and its descendants per the root's Encoding.
    virtual void DecodeTexts();
    // Splits names that hold a start tag into name and attributes, for the node and its descendants.
    virtual void ParseTags();
    // Writes the node as indented XML lines. Options is handed down to the children.
    virtual void SaveToStrings(QStringList &Strings, int Options);
    // A readable dump of the node (not XML). Flags bit 0: indent by the Level argument, not by the node's level.
    virtual void DumpToStrings(QStringList &Strings, int Flags, int Level);

protected:
    // Creates the node that InsertChild inserts.
    virtual TNodePoint *CreateChild(const QString &Name, bool CheckBox, bool CheckEnabled, bool Checked,
                                    const QImage *Bitmap, bool ShowBitmap, int ImageIndex, int SelectedIndex);
    void SetBitmap(const QImage *Bitmap);
    void UpdateAutoCheck();
    void ParseOwnTag();
    void CollectInto(TNodeCollection &List, const QString *Name, bool CaseSensitive);
    bool WalkForEach(void *A, void *B, const TNodeForEachCallback &Callback);

    QList<TNodePoint *> FChildren;

private:
    friend class TRootNodePoint;
    qint32 FLine = -1; // index in the root's visible lines while the node is there
};

class TRootNodePoint : public TNodePoint {
public:
    explicit TRootNodePoint(const QString &Name = QString());
    ~TRootNodePoint() override;

    // Visible lines changed: State 0 a node was added, 1 a node was expanded or collapsed (Index -1 in both), 2 a
    // node and its visible descendants were removed at line Index.
    std::function<void(TRootNodePoint *Sender, int Index, int State)> OnLinearChange;
    std::function<void(TRootNodePoint *Sender)> OnBeginUpdate;
    std::function<void(TRootNodePoint *Sender)> OnEndUpdate;
    // A node on a visible line changed: What ncName, ncCheck, ncSelect or ncValues.
    std::function<void(TRootNodePoint *Sender, TNodePoint *Node, int Line, int What)> OnNodeChange;
    // Fired while a node's selection changes (Sender is the node); may override the new value.
    std::function<void(TNodePoint *Sender, TNodePoint *Node, bool &Selected)> OnNodeSelect;
    // Fired by every node's destructor.
    std::function<void(TRootNodePoint *Sender, TNodePoint *Node)> OnNodeFree;
    // Fired when a node was expanded outside an update, before the visible lines follow; the handler may rebuild the
    // node's children (content made when first shown).
    std::function<void(TRootNodePoint *Sender, TNodePoint *Node)> OnNodeExpanded;

    TNodePoint *LastSelected = nullptr; // the node last selected
    bool SelectEventEnabled = true;     // OnNodeSelect fires only while true
    quint8 Encoding = 0;                // texts: 0 as they are, 1 UTF-8 with character references, 2 for OEM

    qint32 UpdateCount() const { return FUpdateCount; }
    void BeginUpdate();
    void EndUpdate();

    // The root at index 0, then every visible node in display order (visible line n is entry n + 1). A node freed
    // while the root was updating leaves nullptr until the next rebuild.
    const QList<TNodePoint *> &VisibleLines() const { return FVisibleLines; }
    int VisibleCount() const { return int(FVisibleLines.size()) - 1; }
    // nullptr outside 0 .. VisibleCount - 1.
    TNodePoint *GetVisibleNode(int Line) const;
    void RebuildVisibleLines();

    int IndexOfVisible(TNodePoint *Node) override;
    void ExpandChanged(TNodePoint *Node) override;
    void Changed(TNodePoint *Node, int What) override;
    void ChildRemoved(TNodePoint *Node) override;
    void ChildAdded(TNodePoint *Node) override;
    void ExpandPath(TNodePoint *Node) override;
    bool ForEach(void *A, void *B, const TNodeForEachCallback &Callback) override;
    bool Move(int Kind, int NewIndex = 0) override;
    // The descendants' tags, then the character set of the first HTML meta element with http-equiv
    // "Content-Type": "...=utf-8" switches Encoding to 1 and decodes the whole tree.
    void ParseTags() override;
    void SaveToStrings(QStringList &Strings, int Options) override;
    void DumpToStrings(QStringList &Strings, int Flags, int Level) override;

private:
    friend class TNodePoint;
    QList<TNodePoint *> FVisibleLines;
    qint32 FUpdateCount = 0;
    bool FDestroying = false;

    void NodeFreed(TNodePoint *Node);
    void ForgetLastSelected(TNodePoint *Node);
    void AddVisibleChildren(TNodePoint *Node);
};
