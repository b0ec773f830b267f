/*
 * Loads a tree of keys and values from a property container and writes the values back to it.
 * BuildOptionsTree makes a nameless root and hands each first-level key to ReadChildKey; ReadKey
 * then recurses through subkeys and calls ReadValue for the values of keys that are in the
 * project. Items are owned by their parent's Children once linked there, and KindInfo picks the
 * accessor for both directions. Key handles are given back as the read unwinds, so WriteBack has
 * WriteValue reopen each key by the path built from the item names.
 */
#include "project/uOptionsTree.h"

#include "outside/uMRKernelIntf.h"
#include "platform/uSysUtils.h"

namespace {

// With None a value still appears in the tree with its name and attributes, but its content is
// neither read nor written.
enum class TKindStorage { None, Integer, Boolean, Text, Double };

struct TKindInfo {
    // IntDefault serves Boolean as well, where nonzero means true. Double has no field here, since
    // ReadValue passes 0.0 itself.
    TKindStorage Storage = TKindStorage::None;
    qint32 IntDefault = 0;
    QString TextDefault;
};

// How a value of the kind is stored in the container and kept in the item, with the default its read passes.
TKindInfo KindInfo(qint32 Kind)
{
    switch (Kind) {
    case 1:
        return {TKindStorage::Integer, -1, {}};
    case 2:
        return {TKindStorage::Text, 0, OPTIONS_DEFAULT_LAYERS_ORDER};
    case 3:
        return {TKindStorage::Boolean, 1, {}};
    case 33:
        return {TKindStorage::Integer, 3, {}};
    case 38:
        return {TKindStorage::Integer, 1, {}};
    case 34:
        return {TKindStorage::Text, 0, {}};
    case 18:
    case 19:
    case 51:
        return {TKindStorage::Double, 0, {}};
    default:
        break;
    }
    // Reached only by kinds the switch did not settle: 38 lies within 35 to 41 but has already
    // returned with default 1, while 39 gets Integer with default 0. Kinds in the gaps, such as
    // 26, end up as None.
    const bool integer = (Kind >= 4 && Kind <= 17) || (Kind >= 20 && Kind <= 25) || Kind == 32
        || (Kind >= 35 && Kind <= 41) || (Kind >= 48 && Kind <= 50);
    return {integer ? TKindStorage::Integer : TKindStorage::None, 0, {}};
}

// Gives a key handle back when the reader leaves, also when the container raised while it read.
class TKeyRelease {
public:
    TKeyRelease(IPropCon *PropCon, qint32 Key) : FPropCon(PropCon), FKey(Key) {}
    ~TKeyRelease()
    {
        if (!FPropCon)
            return;
        try {
            FPropCon->releaseKey(FKey);
        } catch (...) {
            // Already unwinding from the container's failure, or a handle the container no longer knows.
        }
    }
    // Used on the normal path so that an exception from releaseKey reaches the caller, which the
    // destructor would swallow. FPropCon is cleared first, so the destructor cannot release the
    // same handle again if this call raises.
    void Release()
    {
        IPropCon *propCon = FPropCon;
        FPropCon = nullptr;
        propCon->releaseKey(FKey);
    }
    TKeyRelease(const TKeyRelease &) = delete;
    TKeyRelease &operator=(const TKeyRelease &) = delete;

private:
    IPropCon *FPropCon;
    qint32 FKey;
};

} // namespace

TOptionsItem_::TOptionsItem_(TOptionsItem_ *AParent)
    : Parent(AParent)
{
    // The flag is copied once, at construction, so a parent's InProject must be set before its
    // children are created.
    if (Parent)
        InProject = Parent->InProject;
}

// Frees the whole subtree but does not unlink the item from its parent's Children. A linked item
// should therefore be freed through the parent, or a dangling pointer stays in that list.
TOptionsItem_::~TOptionsItem_()
{
    Value = OleVariant();
    Clear();
}

TOptionsItem_ *TOptionsItem_::GetItem(int Index) const
{
    return static_cast<TOptionsItem_ *>(Children.Objects(Index));
}

void TOptionsItem_::Clear()
{
    for (int i = Children.Count() - 1; i >= 0; --i) {
        TOptionsItem_ *child = GetItem(i);
        Children.PutObject(i, nullptr);
        delete child;
    }
    Children.Clear();
}

void TOptionsItem_::AddToParent()
{
    if (Parent)
        Parent->Children.AddObject(Name, this);
}

// Takes over Key: ReadKey gives it back, or the catch block does if keyName raises before ReadKey
// is reached. A child that ReadKey leaves unlinked is deleted on return.
void TOptionsItem_::ReadChildKey(IPropCon *PropCon, qint32 Key, bool FirstLevel)
{
    auto child = std::make_unique<TOptionsItem_>(this);
    TOptionsItem_ *raw = child.get();
    // Once linked the child belongs to this item's Children, also when the container raises later on.
    struct TOwnerCheck {
        TOptionsItem_ *Owner, *Child;
        std::unique_ptr<TOptionsItem_> &Holder;
        ~TOwnerCheck()
        {
            if (Owner->Children.IndexOfObject(Child) >= 0)
                (void)Holder.release();
        }
    } check{this, raw, child};
    // Must run before ReadKey, which tests InProject to decide whether to link the item and read
    // its values.
    if (FirstLevel) {
        QString name;
        try {
            PropCon->keyName(Key, name);
        } catch (...) {
            TKeyRelease release(PropCon, Key);
            throw;
        }
        if (AnsiSameText(name, QStringLiteral("Project"))) {
            raw->IsProjectKey = true;
            raw->InProject = true;
        }
    }
    raw->ReadKey(PropCon, Key);
}

void TOptionsItem_::ReadKey(IPropCon *PropCon, qint32 Key)
{
    TKeyRelease release(PropCon, Key);
    QString name;
    if (PropCon->keyName(Key, name) == PC_OK)
        Name = name;
    Handle = Key;
    IsKey = true;

    TPropAttributes attributes;
    if (PropCon->getKeyAttributes(Key, attributes) == PC_OK) {
        Tag = attributes.Tag;
        Caption = attributes.Caption;
        Icon = attributes.Icon;
        Kind = attributes.Kind;
    }

    // A key outside the project with an empty Tag is not linked and its subkeys are not visited.
    // With a Tag it is linked and its subkeys are read, but its own values are skipped. Name has
    // to be set by now, as AddToParent stores it in the list.
    if (InProject || !Tag.isEmpty()) {
        AddToParent();
        qint32 count = 0;
        if (PropCon->subKeyCount(Key, count) == PC_OK) {
            for (qint32 i = 0; i < count; ++i) {
                qint32 sub = 0;
                if (PropCon->subKey(Key, OleVariant::FromI4(i), sub) != PC_OK)
                    continue;
                ReadChildKey(PropCon, sub, false);
            }
        }
        if (InProject && PropCon->valueCount(Key, count) == PC_OK) {
            for (qint32 i = 0; i < count; ++i) {
                QString valueName;
                if (PropCon->valueName(Key, i, valueName) != PC_OK)
                    continue;
                // ReadValue links the child into Children before it asks the container anything.
                (new TOptionsItem_(this))->ReadValue(PropCon, Key, valueName);
            }
        }
    }
    release.Release();
}

void TOptionsItem_::ReadValue(IPropCon *PropCon, qint32 Key, const QString &ValueName)
{
    Handle = Key;
    Name = ValueName;
    IsKey = false;
    // Linked first, so that the parent owns the item even when the container raises below.
    AddToParent();

    TPropAttributes attributes;
    if (PropCon->getValueAttributes(Key, ValueName, attributes) == PC_OK) {
        Tag = attributes.Tag;
        Caption = attributes.Caption;
        Icon = attributes.Icon;
        Kind = attributes.Kind;
    }

    const TKindInfo info = KindInfo(Kind);
    switch (info.Storage) {
    case TKindStorage::None:
        break;
    case TKindStorage::Integer:
    case TKindStorage::Boolean: {
        qint32 value = 0;
        // The kind's default goes along with the request: kind 3 passes 1, which turns into true.
        // If the call does not return PC_OK, Value stays unassigned.
        if (PropCon->readInteger(Key, ValueName, info.IntDefault, value) == PC_OK)
            Value = info.Storage == TKindStorage::Boolean ? OleVariant::FromBool(value != 0) : OleVariant::FromI4(value);
        break;
    }
    case TKindStorage::Text: {
        QString value;
        if (PropCon->readText(Key, ValueName, info.TextDefault, value) == PC_OK)
            Value = OleVariant::FromString(value);
        break;
    }
    case TKindStorage::Double: {
        double value = 0;
        if (PropCon->readDouble(Key, ValueName, 0.0, value) == PC_OK)
            Value = OleVariant::FromDouble(value);
        break;
    }
    }
}

// A value yields the path of the key holding it. As the root's name is empty, a value in key A
// under Project gives "\Project\A".
QString TOptionsItem_::GetPath() const
{
    if (!Parent)
        return IsKey ? Name : QString();
    if (IsKey)
        return Parent->GetPath() + QLatin1Char('\\') + Name;
    return Parent->GetPath();
}

void TOptionsItem_::WriteValue(IPropCon *PropCon)
{
    if (IsKey || !InProject)
        return;
    const TKindInfo info = KindInfo(Kind);
    if (info.Storage == TKindStorage::None)
        return;
    // The leading separator comes from the nameless root and is cut off, so "\Project\A" is opened
    // as "Project\A".
    QString path = GetPath();
    if (path.isEmpty())
        return;
    if (path.startsWith(QLatin1Char('\\')))
        path.remove(0, 1);
    qint32 key = 0;
    if (PropCon->openKey(path, true, key) != PC_OK)
        return;
    TKeyRelease release(PropCon, key);
    const TPropAttributes attributes{Tag, Caption, Icon, Kind};
    // An empty or null Value is written as 0, false or empty text, not as the default KindInfo
    // holds for reading.
    const bool assigned = !Value.IsEmpty() && !Value.IsNull();
    switch (info.Storage) {
    case TKindStorage::None:
        break;
    case TKindStorage::Integer:
        PropCon->writeInteger(key, Name, assigned ? Value.AsInteger() : 0, attributes);
        break;
    case TKindStorage::Boolean:
        PropCon->writeInteger(key, Name, assigned && Value.AsBoolean() ? 1 : 0, attributes);
        break;
    case TKindStorage::Text:
        PropCon->writeText(key, Name, assigned ? Value.AsString() : QString(), attributes);
        break;
    case TKindStorage::Double:
        PropCon->writeDouble(key, Name, assigned ? Value.AsDouble() : 0.0, attributes);
        break;
    }
    release.Release();
}

// Keys are only walked through; just their values are written, and WriteValue itself skips those
// outside the project or without a storage type.
void TOptionsItem_::WriteBack(TOptionsItem_ *Item, IPropCon *PropCon)
{
    if (!Item)
        return;
    if (!Item->IsKey) {
        Item->WriteValue(PropCon);
        return;
    }
    for (int i = 0; i < Item->Count(); ++i)
        WriteBack(Item->GetItem(i), PropCon);
}

// Returns null without a container, and a root with no children when the subkeys cannot be
// counted. A subkey that cannot be opened is skipped. If the container raises, the part built so
// far is freed with root.
std::unique_ptr<TOptionsItem_> BuildOptionsTree(IPropCon *PropCon)
{
    if (!PropCon)
        return nullptr;
    const qint32 rootKey = PropCon->rootKey();
    auto root = std::make_unique<TOptionsItem_>(nullptr);
    root->IsKey = true;
    root->Handle = rootKey;
    qint32 count = 0;
    if (PropCon->subKeyCount(rootKey, count) != PC_OK)
        return root;
    for (qint32 i = 0; i < count; ++i) {
        qint32 sub = 0;
        if (PropCon->subKey(rootKey, OleVariant::FromI4(i), sub) != PC_OK)
            continue;
        root->ReadChildKey(PropCon, sub, true);
    }
    return root;
}
