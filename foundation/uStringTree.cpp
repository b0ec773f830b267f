/*
 * Maps text keys to object pointers by walking one node per character, and keeps the root's key
 * list in step with the nodes. AddKey creates the missing nodes on its way down, and Find follows
 * the same path without creating any. A deletion report travels the other way: each node hands it
 * to its parent until the root drops the object from the list and from the nodes.
 */
#include "foundation/uStringTree.h"

TCustomStringTree::TCustomStringTree(TCustomStringTree *Parent)
    : Parent(Parent)
{
}

TCustomStringTree::~TCustomStringTree()
{
    Data = nullptr;
}

void TCustomStringTree::DoDeleted(void *Value, void *Obj)
{
    if (OnDeleted)
        OnDeleted(Value, Obj);
}

namespace {
// One-character texts compared by the locale. Equal characters are equal in either mode, and case-sensitively only
// they are; plain ASCII letters need no collation to compare without case.
bool SameChar(QChar a, QChar b, bool caseSensitive)
{
    if (a == b)
        return true;
    if (caseSensitive)
        return false;
    if (a.unicode() < 128 && b.unicode() < 128)
        return a.toLower() == b.toLower();
    return AnsiCompareText(QString(a), QString(b)) == 0;
}
} // namespace

TCustomStringTree *TCustomStringTree::FindChild(QChar C) const
{
    for (const auto &child : FChildren)
        if (SameChar(child->Char, C, CaseSensitive))
            return child.get();
    return nullptr;
}

void TCustomStringTree::AddKey(const QString &Key, void *Obj)
{
    // Iterative descent: keys may be long paths.
    TCustomStringTree *node = this;
    for (QChar c : Key) {
        TCustomStringTree *child = node->FindChild(c);
        if (!child) {
            auto created = std::make_unique<TCustomStringTree>(node);
            created->CaseSensitive = node->CaseSensitive;
            // The captured node owns the child that holds this handler, so the pointer stays valid
            // as long as the child is in the tree. DoDeleted is virtual, so at the root the
            // override of TStringTree runs.
            created->OnDeleted = [node](void *value, void *obj) { node->DoDeleted(value, obj); };
            created->Char = c;
            child = created.get();
            node->FChildren.push_back(std::move(created));
        }
        node = child;
    }
    // A key added again replaces the object stored here, and an empty key ends at the starting
    // node itself.
    node->Data = Obj;
}

void *TCustomStringTree::Find(const QString &Key) const
{
    const TCustomStringTree *node = this;
    for (QChar c : Key) {
        node = node->FindChild(c);
        if (!node)
            return nullptr;
    }
    return node->Data;
}

void TCustomStringTree::ClearData()
{
    Data = nullptr;
    // The qualified call skips virtual dispatch; the children AddKey creates are plain nodes
    // without a key list of their own.
    for (const auto &child : FChildren)
        child->TCustomStringTree::ClearData();
}

void TCustomStringTree::ForgetData(void *Obj)
{
    if (Data == Obj)
        Data = nullptr;
    for (const auto &child : FChildren)
        child->ForgetData(Obj);
}

// ---------------------------------------------------------------------------------------------------------------

TStringTree::TStringTree()
    : TCustomStringTree(nullptr)
{
    Keys.SetSorted(false);
    Keys.SetDuplicates(TDuplicates::dupAccept);
    Keys.SetCaseSensitive(false);
}

TStringTree::~TStringTree()
{
    Keys.Clear();
}

void TStringTree::AddKey(const QString &Key, void *Obj)
{
    // Adding the same key twice leaves two entries in Keys, while the trie node holds only the
    // second object.
    Keys.AddObject(Key, Obj);
    TCustomStringTree::AddKey(Key, Obj);
}

void TStringTree::ClearData()
{
    Keys.Clear();
    TCustomStringTree::ClearData();
}

void TStringTree::DoDeleted(void *Value, void *Obj)
{
    // Listeners are told first, while the key of Obj is still listed.
    TCustomStringTree::DoDeleted(Value, Obj);
    const int i = Keys.IndexOfObject(Obj);
    if (i >= 0)
        Keys.Delete(i);
    if (Obj)
        ForgetData(Obj);
}
