// The options tree: an in-memory copy of the kernel's property container, one item per key and per value, that the
// project options dialog shows and edits. Only the "Project" branch is copied with its values; a branch of an outside
// component beside it is copied only when its key carries a tag (the kernel command that edits it), and then without
// values. Changes stay in the items until WriteBack puts the values of the "Project" branch into the container.
//
// Every value keeps its variant in the type its value-editor kind gives:
//   kind 1, 4-17, 20-25, 32, 33, 35-41, 48-50   32-bit integer
//   kind 3                                       boolean (stored as the integer 1 or 0)
//   kind 2, 34                                   text
//   kind 18, 19, 51                              double
//   kind 0, 26-31, 42-47 and numbers beyond 51   neither read nor written (the variant stays unassigned)
#pragma once

#include "foundation/uStringList.h"
#include "platform/uOleVariant.h"

#include <QString>
#include <memory>

class IPropCon;

// The text a missing layers-order value (kind 2) reads as: the ten layer categories in their initial order.
inline const QString OPTIONS_DEFAULT_LAYERS_ORDER = QStringLiteral("01020304050607080910");

class TOptionsItem_ {
public:
    // A new item below Parent (none for the root); it takes InProject from the parent but does not enter the
    // parent's Children (the readers do that).
    explicit TOptionsItem_(TOptionsItem_ *Parent);
    ~TOptionsItem_();
    TOptionsItem_(const TOptionsItem_ &) = delete;
    TOptionsItem_ &operator=(const TOptionsItem_ &) = delete;

    QString Icon;       // image name in the project image catalogue ("_coordSys"); may be empty
    QString Tag;        // outside the "Project" branch: the kernel command that edits the branch
    QString Caption;    // caption key as stored, between two '|' ("|kd_DefaultCS|")
    qint32 Kind = 0;    // value-editor kind
    bool IsKey = false;
    bool InProject = false;
    bool IsProjectKey = false; // only the first-level key "Project"
    qint32 Handle = 0;  // the container's handle of the key the item was read through (released after reading)
    QString Name;
    TStringList Children; // subkeys, then values; each entry's object is the owned TOptionsItem_
    TOptionsItem_ *Parent = nullptr;
    OleVariant Value;     // typed by Kind; unassigned on keys and when nothing could be read

    int Count() const { return Children.Count(); }
    TOptionsItem_ *GetItem(int Index) const;
    // Destroys every child and empties the list.
    void Clear();

    // Fill the item from the container. A key outside the "Project" branch without a tag is skipped: it does not
    // enter its parent's Children and nothing below it is read. ReadKey releases Key; ReadValue leaves Key to the
    // key's reader.
    void ReadKey(IPropCon *PropCon, qint32 Key);
    void ReadValue(IPropCon *PropCon, qint32 Key, const QString &ValueName);

    // The container path of the key ("\Project\View\Rasters"), or of the key that holds the value.
    QString GetPath() const;
    // Writes one value of the "Project" branch back with its own tag, caption, icon and kind.
    void WriteValue(IPropCon *PropCon);
    // Writes every value below Item (or Item itself when it is a value), depth first, in Children order.
    static void WriteBack(TOptionsItem_ *Item, IPropCon *PropCon);

private:
    friend std::unique_ptr<TOptionsItem_> BuildOptionsTree(IPropCon *PropCon);
    // Reads a subkey into a new child, which the child's ReadKey links in unless the key is skipped. A first-level
    // key named "Project" (compared without regard to case) starts the project branch.
    void ReadChildKey(IPropCon *PropCon, qint32 Key, bool FirstLevel);
    void AddToParent();
};

// Builds the tree from the container's root key; the root has IsKey set, the root's handle and no name.
// A non-zero status of the container leaves out what could not be read; an EOleError of the container raises.
std::unique_ptr<TOptionsItem_> BuildOptionsTree(IPropCon *PropCon);
