/*
 * Keeps a tree of named keys, each holding typed values (integer, double or text) with attributes,
 * and reads and writes it as XML. Callers reach keys through number handles: openKey and subKey
 * hand them out, KeyOf turns them back into tree nodes, and an unknown handle answers
 * PC_BADHANDLE. Names are matched without regard to case, and a name keeps the spelling it was
 * first stored with. The write methods meet in Write, which raises FChanged only when something
 * differs. Deleting a key must drop the handles into its subtree first, as these are plain
 * pointers into the tree.
 */
#include "outside/uPropCon.h"
#include "outside/uSubstPathManager.h"

#include <QLocale>
#include <cmath>
#include <limits>

namespace {
QStringList PathParts(const QString &path)
{
    // Key names keep their blanks ("Select " is not "Select"); empty parts (a leading '\') are skipped.
    QStringList parts;
    // "\A\\B" gives "A" and "B"; an empty path or one of backslashes alone gives an empty list,
    // which openKey takes as the root and deleteKey refuses.
    for (const QString &p : path.split(QLatin1Char('\\')))
        if (!p.isEmpty())
            parts << p;
    return parts;
}

QString ShortestDoubleText(double d)
{
    // The shortest digits that read back as the same double, so 0.1 is stored as "0.1" and a save
    // followed by a load loses nothing. QString::number ignores the user's locale, so the decimal
    // sign is a point on every machine.
    return QString::number(d, 'g', QLocale::FloatingPointShortest);
}

// Reads a number with a decimal point whatever the locale. On failure value stays untouched, which
// readDouble relies on to answer its default.
bool TextToDoubleC(const QString &text, double &value)
{
    bool ok = false;
    const double d = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return false;
    value = d;
    return true;
}

// Decimal only, blanks around it allowed: " 42 " gives 42, while "0x10", "4.0" and a number beyond
// 32 bits fail. On failure value stays untouched, so that the caller's default survives.
bool TextToIntC(const QString &text, qint32 &value)
{
    bool ok = false;
    const qint32 v = text.trimmed().toInt(&ok, 10);
    if (!ok)
        return false;
    value = v;
    return true;
}

// Writes only the attributes that are set; ReadAttributes gives an absent one back as an empty
// text or kind 0, so the round trip is the same.
void SetAttributes(QDomElement &e, const TPropAttributes &a)
{
    if (!a.Tag.isEmpty())
        e.setAttribute(QStringLiteral("Tag"), a.Tag);
    if (!a.Caption.isEmpty())
        e.setAttribute(QStringLiteral("Caption"), a.Caption);
    if (!a.Icon.isEmpty())
        e.setAttribute(QStringLiteral("Icon"), a.Icon);
    if (a.Kind != 0)
        e.setAttribute(QStringLiteral("Kind"), QString::number(a.Kind));
}

TPropAttributes ReadAttributes(const QDomElement &e)
{
    TPropAttributes a;
    a.Tag = e.attribute(QStringLiteral("Tag"));
    a.Caption = e.attribute(QStringLiteral("Caption"));
    a.Icon = e.attribute(QStringLiteral("Icon"));
    qint32 kind = 0;
    // A Kind that is no integer is ignored and leaves the default kind, rather than failing the
    // load.
    if (TextToIntC(e.attribute(QStringLiteral("Kind"), QStringLiteral("0")), kind))
        a.Kind = kind;
    return a;
}
} // namespace

// Null when no direct child has that name; deeper levels are reached by calling it once per path
// part, as openKey does.
TPropCon::TKey *TPropCon::TKey::FindKey(const QString &name) const
{
    for (const auto &k : Keys)
        if (k->Name.compare(name, Qt::CaseInsensitive) == 0)
            return k.get();
    return nullptr;
}

// The pointer leads into the Values list itself, so it must not be used after a value is added or
// erased.
TPropCon::TValue *TPropCon::TKey::FindValue(const QString &name)
{
    for (TValue &v : Values)
        if (v.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &v;
    return nullptr;
}

// Does not look for a key of the same name: callers try FindKey first, else a second key would be
// added that a search by name never reaches. Each key is allocated on its own, so pointers to it
// (handles, its children's Parent) stay good when Keys grows.
TPropCon::TKey *TPropCon::TKey::AddKey(const QString &name)
{
    auto key = std::make_unique<TKey>();
    key->Name = name;
    key->Parent = this;
    Keys.push_back(std::move(key));
    return Keys.back().get();
}

TPropCon::TPropCon() : FRoot(std::make_unique<TKey>()) {}

TPropCon::~TPropCon() = default;

TPropCon::TKey *TPropCon::KeyOf(qint32 handle) const
{
    if (handle == RootHandle)
        return FRoot.get();
    return FHandles.value(handle, nullptr);
}

qint32 TPropCon::NewHandle(TKey *key)
{
    // The root has one fixed handle and is never entered in FHandles; KeyOf and releaseKey treat
    // it apart in the same way.
    if (key == FRoot.get())
        return RootHandle;
    // Every call takes a new number, even for a key already open: two openings give two handles,
    // and releasing one leaves the other usable.
    const qint32 h = FNextHandle++;
    FHandles.insert(h, key);
    return h;
}

// Removes the handles of the key itself and of everything below it, by climbing from each handle's
// key through its parents until the key or the top is met. It reads the nodes, so it must run
// while the subtree still exists.
void TPropCon::DropHandlesUnder(const TKey *key)
{
    for (auto it = FHandles.begin(); it != FHandles.end();) {
        const TKey *k = it.value();
        bool under = false;
        for (; k; k = k->Parent)
            if (k == key) {
                under = true;
                break;
            }
        // erase gives the next entry itself; stepping an erased iterator would be invalid.
        it = under ? FHandles.erase(it) : std::next(it);
    }
}

// Walks down from the root one path part at a time; with create, each missing level is made on the
// way. Without it the first missing part ends the walk with PC_NOTFOUND and key 0, and nothing has
// been changed.
qint32 TPropCon::openKey(const QString &path, bool create, qint32 &key)
{
    key = 0;
    TKey *k = FRoot.get();
    for (const QString &part : PathParts(path)) {
        TKey *child = k->FindKey(part);
        if (!child) {
            if (!create)
                return PC_NOTFOUND;
            child = k->AddKey(part);
            FChanged = true;
        }
        k = child;
    }
    key = NewHandle(k);
    return PC_OK;
}

qint32 TPropCon::releaseKey(qint32 key)
{
    if (key == RootHandle)
        return PC_OK;
    // Only the handle goes; the key and its content stay in the tree.
    return FHandles.remove(key) ? PC_OK : PC_BADHANDLE;
}

qint32 TPropCon::keyName(qint32 key, QString &name)
{
    const TKey *k = KeyOf(key);
    if (!k)
        return PC_BADHANDLE;
    name = k->Name;
    return PC_OK;
}

qint32 TPropCon::subKeyCount(qint32 key, qint32 &count)
{
    const TKey *k = KeyOf(key);
    if (!k)
        return PC_BADHANDLE;
    count = qint32(k->Keys.size());
    return PC_OK;
}

// A text index is a name and any other is a position from 0, so the text "0" looks for a key named
// "0" and not for the first one.
qint32 TPropCon::subKey(qint32 key, const OleVariant &index, qint32 &subKey)
{
    subKey = 0;
    TKey *k = KeyOf(key);
    if (!k)
        return PC_BADHANDLE;
    TKey *child = nullptr;
    if (index.IsString()) {
        child = k->FindKey(index.AsString());
        if (!child)
            return PC_NOTFOUND;
    } else {
        qint32 i = -1;
        try {
            i = index.AsInteger();
        } catch (const Exception &) {
            // A variant that cannot be turned into an integer is answered as a bad index, so no
            // exception leaves the method.
            return PC_BADINDEX;
        }
        if (i < 0 || i >= qint32(k->Keys.size()))
            return PC_BADINDEX;
        child = k->Keys[size_t(i)].get();
    }
    subKey = NewHandle(child);
    return PC_OK;
}

qint32 TPropCon::valueCount(qint32 key, qint32 &count)
{
    const TKey *k = KeyOf(key);
    if (!k)
        return PC_BADHANDLE;
    count = qint32(k->Values.size());
    return PC_OK;
}

qint32 TPropCon::valueName(qint32 key, qint32 index, QString &name)
{
    const TKey *k = KeyOf(key);
    if (!k)
        return PC_BADHANDLE;
    if (index < 0 || index >= qint32(k->Values.size()))
        return PC_BADINDEX;
    name = k->Values[size_t(index)].Name;
    return PC_OK;
}

qint32 TPropCon::getKeyAttributes(qint32 key, TPropAttributes &attributes)
{
    const TKey *k = KeyOf(key);
    if (!k)
        return PC_BADHANDLE;
    attributes = k->Attr;
    return PC_OK;
}

qint32 TPropCon::setKeyAttributes(qint32 key, const TPropAttributes &attributes)
{
    TKey *k = KeyOf(key);
    if (!k)
        return PC_BADHANDLE;
    // Setting equal attributes again does not mark the container as changed.
    if (!(k->Attr == attributes)) {
        k->Attr = attributes;
        FChanged = true;
    }
    return PC_OK;
}

qint32 TPropCon::getValueAttributes(qint32 key, const QString &name, TPropAttributes &attributes)
{
    TKey *k = KeyOf(key);
    if (!k)
        return PC_BADHANDLE;
    const TValue *v = k->FindValue(name);
    if (!v)
        return PC_NOTFOUND;
    attributes = v->Attr;
    return PC_OK;
}

qint32 TPropCon::setValueAttributes(qint32 key, const QString &name, const TPropAttributes &attributes)
{
    TKey *k = KeyOf(key);
    if (!k)
        return PC_BADHANDLE;
    TValue *v = k->FindValue(name);
    if (!v)
        return PC_NOTFOUND;
    if (!(v->Attr == attributes)) {
        v->Attr = attributes;
        FChanged = true;
    }
    return PC_OK;
}

qint32 TPropCon::readInteger(qint32 key, const QString &name, qint32 def, qint32 &value)
{
    // The default is set before any check, so value is defined on every return, also with
    // PC_BADHANDLE or PC_BADTYPE. A missing value is no error: it answers PC_OK with the default,
    // and valueExists tells the two apart.
    value = def;
    TKey *k = KeyOf(key);
    if (!k)
        return PC_BADHANDLE;
    const TValue *v = k->FindValue(name);
    if (!v)
        return PC_OK;
    switch (v->Type) {
    case TPropValueType::pvInteger:
        value = v->Int;
        return PC_OK;
    case TPropValueType::pvDouble:
        // Only a whole double within the 32-bit range is converted: 3.0 reads as 3, while 2.5 and
        // 3e9 answer PC_BADTYPE and leave the default. The range must be tested before the cast,
        // which is undefined for a double that does not fit.
        if (std::isfinite(v->Dbl) && v->Dbl == std::floor(v->Dbl) &&
            v->Dbl >= double(std::numeric_limits<qint32>::min()) && v->Dbl <= double(std::numeric_limits<qint32>::max())) {
            value = qint32(v->Dbl);
            return PC_OK;
        }
        return PC_BADTYPE;
    case TPropValueType::pvText:
        return TextToIntC(v->Text, value) ? PC_OK : PC_BADTYPE;
    }
    return PC_BADTYPE;
}

// Every stored type has a text form, so unlike the number readers this one never answers
// PC_BADTYPE.
qint32 TPropCon::readText(qint32 key, const QString &name, const QString &def, QString &value)
{
    value = def;
    TKey *k = KeyOf(key);
    if (!k)
        return PC_BADHANDLE;
    const TValue *v = k->FindValue(name);
    if (!v)
        return PC_OK;
    switch (v->Type) {
    case TPropValueType::pvInteger:
        value = QString::number(v->Int);
        break;
    case TPropValueType::pvDouble:
        value = ShortestDoubleText(v->Dbl);
        break;
    case TPropValueType::pvText:
        value = v->Text;
        break;
    }
    return PC_OK;
}

qint32 TPropCon::readDouble(qint32 key, const QString &name, double def, double &value)
{
    value = def;
    TKey *k = KeyOf(key);
    if (!k)
        return PC_BADHANDLE;
    const TValue *v = k->FindValue(name);
    if (!v)
        return PC_OK;
    switch (v->Type) {
    case TPropValueType::pvInteger:
        // A double holds each 32-bit integer exactly, so nothing is rounded.
        value = v->Int;
        return PC_OK;
    case TPropValueType::pvDouble:
        value = v->Dbl;
        return PC_OK;
    case TPropValueType::pvText:
        return TextToDoubleC(v->Text, value) ? PC_OK : PC_BADTYPE;
    }
    return PC_BADTYPE;
}

// The common end of the three write methods: adds the value or replaces the one of that name, type
// and attributes included. The name comes from the parameter; value.Name is not used.
qint32 TPropCon::Write(qint32 key, const QString &name, const TValue &value)
{
    TKey *k = KeyOf(key);
    if (!k)
        return PC_BADHANDLE;
    if (name.isEmpty())
        return PC_BADNAME;
    TValue *v = k->FindValue(name);
    if (!v) {
        TValue nv = value;
        nv.Name = name;
        k->Values.push_back(nv);
        FChanged = true;
        return PC_OK;
    }
    // Only the field that belongs to the type is compared, as the other two carry no meaning. A
    // change of type alone counts as a change: integer 1 over double 1.0 is stored anew.
    const bool same = v->Type == value.Type && v->Attr == value.Attr &&
                      ((value.Type == TPropValueType::pvInteger && v->Int == value.Int) ||
                       (value.Type == TPropValueType::pvDouble && v->Dbl == value.Dbl) ||
                       (value.Type == TPropValueType::pvText && v->Text == value.Text));
    if (!same) {
        // The assignment overwrites the name too, so the stored spelling is set aside and put
        // back: writing "WIDTH" over "Width" leaves "Width".
        const QString keptName = v->Name;
        *v = value;
        v->Name = keptName;
        FChanged = true;
    }
    return PC_OK;
}

qint32 TPropCon::writeInteger(qint32 key, const QString &name, qint32 value, const TPropAttributes &attributes)
{
    TValue v;
    v.Type = TPropValueType::pvInteger;
    v.Int = value;
    v.Attr = attributes;
    return Write(key, name, v);
}

qint32 TPropCon::writeText(qint32 key, const QString &name, const QString &value, const TPropAttributes &attributes)
{
    TValue v;
    v.Type = TPropValueType::pvText;
    v.Text = value;
    v.Attr = attributes;
    return Write(key, name, v);
}

qint32 TPropCon::writeDouble(qint32 key, const QString &name, double value, const TPropAttributes &attributes)
{
    TValue v;
    v.Type = TPropValueType::pvDouble;
    v.Dbl = value;
    v.Attr = attributes;
    return Write(key, name, v);
}

qint32 TPropCon::valueExists(qint32 key, const QString &name, bool &exists)
{
    exists = false;
    TKey *k = KeyOf(key);
    if (!k)
        return PC_BADHANDLE;
    exists = k->FindValue(name) != nullptr;
    return PC_OK;
}

qint32 TPropCon::valueType(qint32 key, const QString &name, TPropValueType &type)
{
    TKey *k = KeyOf(key);
    if (!k)
        return PC_BADHANDLE;
    const TValue *v = k->FindValue(name);
    if (!v)
        return PC_NOTFOUND;
    // type is set only on success; with the other results the caller's variable keeps what it
    // held.
    type = v->Type;
    return PC_OK;
}

qint32 TPropCon::deleteValue(qint32 key, const QString &name)
{
    TKey *k = KeyOf(key);
    if (!k)
        return PC_BADHANDLE;
    for (auto it = k->Values.begin(); it != k->Values.end(); ++it)
        if (it->Name.compare(name, Qt::CaseInsensitive) == 0) {
            // The erase invalidates the iterator, so the method returns at once. Values after it
            // move down by one position, which matters to a caller that deletes while stepping
            // through valueName.
            k->Values.erase(it);
            FChanged = true;
            return PC_OK;
        }
    return PC_NOTFOUND;
}

qint32 TPropCon::deleteKey(const QString &path)
{
    const QStringList parts = PathParts(path);
    // The root cannot be deleted; clear empties the container instead. This also ensures that the
    // key found below has a parent.
    if (parts.isEmpty())
        return PC_BADNAME;
    TKey *k = FRoot.get();
    for (const QString &part : parts) {
        k = k->FindKey(part);
        if (!k)
            return PC_NOTFOUND;
    }
    // Must come before the erase, which frees the key with its whole subtree; handles left behind
    // would point to freed memory.
    DropHandlesUnder(k);
    TKey *parent = k->Parent;
    for (auto it = parent->Keys.begin(); it != parent->Keys.end(); ++it)
        if (it->get() == k) {
            parent->Keys.erase(it);
            break;
        }
    FChanged = true;
    return PC_OK;
}

void TPropCon::clear()
{
    // The handle counter is not set back, so an old handle answers PC_BADHANDLE instead of
    // reaching a key opened later. The root handle stays usable and leads to the new root.
    FHandles.clear();
    FRoot = std::make_unique<TKey>();
    FChanged = true;
}

// ---------------------------------------------------------------------------------------------------------------
// XML

void TPropCon::SaveKey(QDomDocument &doc, QDomElement &element, const TKey &key, ISubstPathManager *paths) const
{
    SetAttributes(element, key.Attr);
    for (const TValue &v : key.Values) {
        QDomElement ve = doc.createElement(QStringLiteral("Value"));
        ve.setAttribute(QStringLiteral("Name"), v.Name);
        QString text;
        switch (v.Type) {
        case TPropValueType::pvInteger:
            ve.setAttribute(QStringLiteral("Type"), QStringLiteral("Integer"));
            text = QString::number(v.Int);
            break;
        case TPropValueType::pvDouble:
            ve.setAttribute(QStringLiteral("Type"), QStringLiteral("Double"));
            text = ShortestDoubleText(v.Dbl);
            break;
        case TPropValueType::pvText:
            ve.setAttribute(QStringLiteral("Type"), QStringLiteral("Text"));
            // Only texts marked as folders go through the path substitution, and only when a
            // manager is given; LoadKey expands under the same condition, so the two must be
            // changed together.
            text = (paths && v.Attr.Kind == PROPCON_KIND_FOLDER) ? paths->substitutePath(v.Text) : v.Text;
            break;
        }
        SetAttributes(ve, v.Attr);
        // An empty text gets no text node; the element still stands, and loading reads it back as
        // an empty text.
        if (!text.isEmpty())
            ve.appendChild(doc.createTextNode(text));
        element.appendChild(ve);
    }
    for (const auto &k : key.Keys) {
        QDomElement ke = doc.createElement(QStringLiteral("Key"));
        ke.setAttribute(QStringLiteral("Name"), k->Name);
        SaveKey(doc, ke, *k, paths);
        element.appendChild(ke);
    }
}

HRESULT TPropCon::saveToXML(QDomDocument &doc, QDomElement &node, qint32 flags, ISubstPathManager *paths)
{
    // The element is created by doc but not inserted into it: placing it is up to the caller.
    node = doc.createElement(PROPCON_ELEMENT);
    // The container carries the working directory itself, and its folders are expanded as it is read, before that
    // working directory is known: none of them is stored through "_WorkingDirectory".
    const TSubstNameHoldBack holdBack(paths, SUBSTPATH_WORKINGDIRECTORY);
    SaveKey(doc, node, *FRoot, paths);
    return S_OK;
}

// Merges the element into the key: what the XML names is added or replaced, and what it does not
// name stays. To load in place of the old content, clear must be called first.
void TPropCon::LoadKey(const QDomElement &element, TKey &key, ISubstPathManager *paths)
{
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        const QString name = child.attribute(QStringLiteral("Name"));
        // An element without a name is skipped, a key together with all that lies below it.
        if (name.isEmpty())
            continue;
        if (child.tagName() == QLatin1String("Key")) {
            TKey *k = key.FindKey(name);
            if (!k)
                k = key.AddKey(name);
            // An existing key takes the attributes as read, so those missing in the XML become
            // empty; only the root keeps its own in that case.
            k->Attr = ReadAttributes(child);
            LoadKey(child, *k, paths);
        } else if (child.tagName() == QLatin1String("Value")) {
            TValue v;
            v.Name = name;
            v.Attr = ReadAttributes(child);
            const QString type = child.attribute(QStringLiteral("Type"));
            const QString text = child.text();
            if (type == QLatin1String("Integer")) {
                v.Type = TPropValueType::pvInteger;
                if (!TextToIntC(text, v.Int))
                    continue;
            } else if (type == QLatin1String("Double")) {
                v.Type = TPropValueType::pvDouble;
                if (!TextToDoubleC(text, v.Dbl))
                    continue;
            } else if (type == QLatin1String("Text")) {
                v.Type = TPropValueType::pvText;
                v.Text = (paths && v.Attr.Kind == PROPCON_KIND_FOLDER) ? paths->expandPath(text) : text;
            } else {
                // An unknown or missing type is skipped as well, with no error to the caller.
                continue;
            }
            if (TValue *existing = key.FindValue(name)) {
                // As in Write, the spelling stored first outlives the replacement.
                const QString keptName = existing->Name;
                *existing = v;
                existing->Name = keptName;
            } else {
                key.Values.push_back(v);
            }
        }
    }
}

HRESULT TPropCon::loadFromXML(QDomDocument &doc, const QDomElement &node, ISubstPathManager *paths)
{
    // Checked before anything is touched, so a refused node leaves the container as it was.
    if (node.isNull() || node.tagName() != PROPCON_ELEMENT)
        return E_INVALIDARG;
    // Loading is no change of the container's content in the owner's sense.
    const bool wasChanged = FChanged;
    const TPropAttributes rootAttr = ReadAttributes(node);
    // A node without attributes leaves those of the root alone instead of emptying them.
    if (!(rootAttr == TPropAttributes()))
        FRoot->Attr = rootAttr;
    LoadKey(node, *FRoot, paths);
    FChanged = wasChanged;
    return S_OK;
}
