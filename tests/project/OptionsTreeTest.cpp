// The options tree over the property container: what it copies, the variant type of each kind, what it writes back,
// and how it copes with a container that refuses or fails.
#include "ProjectTestSupport.h"

#include "foundation/uConvertTools.h"
#include "project/uOptionsTree.h"

#include <QSet>
#include <functional>

namespace {

// A container that passes every call to a real one, and can answer a status of its own, answer a missing value
// (the read's default with status 0) or raise EOleError.
class TFaultyPropCon : public TComObject, public IPropCon {
public:
    // Public so that a test can seed content and count open handles on the real container
    // directly, without going through the faults configured below.
    ComPtr<TPropCon> Inner{new TPropCon};
    // Asked before each call with the operation's name and the key's name (values: "key/value"); a non-zero answer
    // is returned instead of calling the real container.
    std::function<qint32(const QString &Op, const QString &Name)> Status;
    // Matched on the value's name alone, so a name listed here reads as missing under every key.
    // Only the three typed reads look at it; valueExists and valueType still answer from the real
    // container.
    QSet<QString> Missing; // value names that read as missing
    // Empty by default, which matches no operation. Once set, each call of that operation raises,
    // whichever key it is for. It is looked at by openKey and by the calls that go through Check.
    QString RaiseOn;       // an operation that raises

    // Common gate of the overrides that take a key handle: raises if the operation is RaiseOn,
    // otherwise returns what Status answers. For the value X of the key Project\A, a readInteger
    // call asks Status("readInteger", "A/X"), because only the key's own name is used and not its
    // whole path.
    qint32 Check(const char *Op, qint32 Key, const QString &Value = QString())
    {
        const QString op = QLatin1String(Op);
        if (op == RaiseOn)
            throw EOleError(QStringLiteral("container failure"), E_FAIL);
        // Calling an empty std::function would throw std::bad_function_call, so a container
        // without Status has to be let through here.
        if (!Status)
            return PC_OK;
        QString name;
        // Asks the real container, not this class's keyName, which would come back into Check and
        // recurse without end.
        Inner->keyName(Key, name);
        // An empty Value means the call concerns the key itself, so the name stays without a
        // slash: "B" for valueCount, but "A/0" for valueName with index 0.
        if (!Value.isEmpty())
            name += QLatin1Char('/') + Value;
        return Status(op, name);
    }

    qint32 rootKey() override { return Inner->rootKey(); }
    qint32 openKey(const QString &path, bool create, qint32 &key) override
    {
        // There is no handle yet to look a name up from, so Check cannot be used. The same order
        // is kept, raising first and then Status, but Status receives the whole path as the caller
        // wrote it, for example "Project\A" with a backslash.
        if (QLatin1String("openKey") == RaiseOn)
            throw EOleError(QStringLiteral("container failure"), E_FAIL);
        if (Status)
            if (const qint32 s = Status(QStringLiteral("openKey"), path))
                return s;
        return Inner->openKey(path, create, key);
    }
    // Never refused and never raising, so cleanup can still give handles back while another
    // operation fails. The tests' checks of OpenHandleCount depend on that.
    qint32 releaseKey(qint32 key) override { return Inner->releaseKey(key); }
    qint32 keyName(qint32 key, QString &name) override
    {
        if (const qint32 s = Check("keyName", key))
            return s;
        return Inner->keyName(key, name);
    }
    qint32 subKeyCount(qint32 key, qint32 &count) override
    {
        if (const qint32 s = Check("subKeyCount", key))
            return s;
        return Inner->subKeyCount(key, count);
    }
    qint32 subKey(qint32 key, const OleVariant &index, qint32 &subKey) override
    {
        // The index is turned into text for the name, so refusing "Project/1" refuses the second
        // subkey of Project while index 0 still answers.
        if (const qint32 s = Check("subKey", key, index.AsString()))
            return s;
        return Inner->subKey(key, index, subKey);
    }
    qint32 valueCount(qint32 key, qint32 &count) override
    {
        if (const qint32 s = Check("valueCount", key))
            return s;
        return Inner->valueCount(key, count);
    }
    qint32 valueName(qint32 key, qint32 index, QString &name) override
    {
        if (const qint32 s = Check("valueName", key, QString::number(index)))
            return s;
        return Inner->valueName(key, index, name);
    }
    qint32 getKeyAttributes(qint32 key, TPropAttributes &attributes) override
    {
        if (const qint32 s = Check("getKeyAttributes", key))
            return s;
        return Inner->getKeyAttributes(key, attributes);
    }
    qint32 setKeyAttributes(qint32 key, const TPropAttributes &attributes) override
    {
        // Passed on without Check, as setValueAttributes is, so naming either operation in Status
        // or RaiseOn has no effect.
        return Inner->setKeyAttributes(key, attributes);
    }
    qint32 getValueAttributes(qint32 key, const QString &name, TPropAttributes &attributes) override
    {
        if (const qint32 s = Check("getValueAttributes", key, name))
            return s;
        return Inner->getValueAttributes(key, name, attributes);
    }
    qint32 setValueAttributes(qint32 key, const QString &name, const TPropAttributes &attributes) override
    {
        return Inner->setValueAttributes(key, name, attributes);
    }
    // Shared body of the typed reads. The order matters: a raise or a refusal from Check wins over
    // Missing, and Missing wins over the stored value. T is deduced from both def and value, so
    // the two must have the same type; read is called before this returns, which lets the callers'
    // lambdas capture by reference.
    template<class T, class R> qint32 Read(const char *Op, qint32 key, const QString &name, const T &def, T &value, R read)
    {
        if (const qint32 s = Check(Op, key, name))
            return s;
        // Status 0 with the caller's own default, whatever the real container holds under that
        // name. A test can therefore store a value to give it attributes and still have its
        // reading come out as missing.
        if (Missing.contains(name)) {
            value = def;
            return PC_OK;
        }
        return read();
    }
    qint32 readInteger(qint32 key, const QString &name, qint32 def, qint32 &value) override
    {
        return Read("readInteger", key, name, def, value, [&] { return Inner->readInteger(key, name, def, value); });
    }
    qint32 readText(qint32 key, const QString &name, const QString &def, QString &value) override
    {
        return Read("readText", key, name, def, value, [&] { return Inner->readText(key, name, def, value); });
    }
    qint32 readDouble(qint32 key, const QString &name, double def, double &value) override
    {
        return Read("readDouble", key, name, def, value, [&] { return Inner->readDouble(key, name, def, value); });
    }
    qint32 writeInteger(qint32 key, const QString &name, qint32 value, const TPropAttributes &attributes) override
    {
        if (const qint32 s = Check("writeInteger", key, name))
            return s;
        return Inner->writeInteger(key, name, value, attributes);
    }
    qint32 writeText(qint32 key, const QString &name, const QString &value, const TPropAttributes &attributes) override
    {
        if (const qint32 s = Check("writeText", key, name))
            return s;
        return Inner->writeText(key, name, value, attributes);
    }
    qint32 writeDouble(qint32 key, const QString &name, double value, const TPropAttributes &attributes) override
    {
        if (const qint32 s = Check("writeDouble", key, name))
            return s;
        return Inner->writeDouble(key, name, value, attributes);
    }
    // From here to clear the calls go straight to the real container; Status, Missing and RaiseOn
    // do not touch them.
    qint32 valueExists(qint32 key, const QString &name, bool &exists) override { return Inner->valueExists(key, name, exists); }
    qint32 valueType(qint32 key, const QString &name, TPropValueType &type) override { return Inner->valueType(key, name, type); }
    qint32 deleteValue(qint32 key, const QString &name) override { return Inner->deleteValue(key, name); }
    qint32 deleteKey(const QString &path) override { return Inner->deleteKey(path); }
    bool changed() override { return Inner->changed(); }
    void setChanged(bool changed) override { Inner->setChanged(changed); }
    void clear() override { Inner->clear(); }
};

TPropAttributes Attr(const QString &Caption, qint32 Kind, const QString &Tag = QString(), const QString &Icon = QString())
{
    // The fields are filled by position in the order tag, caption, icon, kind, which is not the
    // order of the parameters. Swapping two of the strings here would still compile.
    return {Tag, Caption, Icon, Kind};
}

// Creates a key with its attributes.
void MakeKey(IPropCon &PropCon, const QString &Path, const TPropAttributes &Attributes = {})
{
    qint32 key = 0;
    // In a helper, ASSERT_EQ returns from the helper only. The calling test is marked as failed
    // but carries on.
    ASSERT_EQ(PropCon.openKey(Path, true, key), PC_OK) << Path.toStdString();
    PropCon.setKeyAttributes(key, Attributes);
    PropCon.releaseKey(key);
}

// Opens the key at Path, creating it if needed, hands its handle to Write and releases it
// afterwards, so Write must not keep the handle. Some tests also use it to read. Paths here are
// separated by backslashes, unlike those given to Find.
template<class W> void WriteAt(IPropCon &PropCon, const QString &Path, W Write)
{
    qint32 key = 0;
    ASSERT_EQ(PropCon.openKey(Path, true, key), PC_OK);
    Write(key);
    PropCon.releaseKey(key);
}

// The item at a path of names below Item ("Project/View/Rasters" or "Project/K/Value"), or none.
TOptionsItem_ *Find(TOptionsItem_ *Item, const QString &Path)
{
    // Takes one name per level, and the test for null at the top of the loop lets a missing name
    // in the middle end the search. "Project/A/X" is three lookups: if A is absent, the third
    // round returns null instead of using a null item.
    for (const QString &name : Path.split(QLatin1Char('/'))) {
        if (!Item)
            return nullptr;
        const int i = Item->Children.IndexOf(name);
        Item = i < 0 ? nullptr : Item->GetItem(i);
    }
    return Item;
}

// Every item below Item, depth first.
void Walk(TOptionsItem_ *Item, const std::function<void(TOptionsItem_ *)> &Visit)
{
    // An item is visited before its own children, and the starting item is not visited at all;
    // callers that count must allow for that.
    for (int i = 0; i < Item->Count(); ++i) {
        Visit(Item->GetItem(i));
        Walk(Item->GetItem(i), Visit);
    }
}

// Adds nothing to ProjectTest and only gives these tests a suite name of their own.
class OptionsTreeTest : public ProjectTest {};

} // namespace

// Saves real project settings into a container, builds the tree, then reads each item again from
// the container and compares the two. The attributes and the storage type come from the container,
// so new settings are checked without listing them here.
TEST_F(OptionsTreeTest, CopiesTheProjectBranchTheSettingsWrite)
{
    TAttachedProject project;
    ComPtr<TPropCon> propCon(new TPropCon);
    project.Settings().SaveToPropCon(propCon.get());

    const auto root = BuildOptionsTree(propCon.get());
    ASSERT_TRUE(root);
    EXPECT_TRUE(root->IsKey);
    EXPECT_TRUE(root->Name.isEmpty());
    EXPECT_EQ(root->Handle, propCon->rootKey());
    // Checked before anything else opens a key. Since the tree holds no open handles once built,
    // WriteBack has to open the keys again by path.
    EXPECT_EQ(propCon->OpenHandleCount(), 0) << "every handle the tree used is given back";
    ASSERT_EQ(root->Count(), 1);
    TOptionsItem_ *projectKey = root->GetItem(0);
    EXPECT_EQ(projectKey->Name, "Project");
    EXPECT_TRUE(projectKey->IsProjectKey);
    EXPECT_TRUE(projectKey->InProject);
    EXPECT_EQ(projectKey->Caption, "|kd_ProjectSettings|");
    EXPECT_EQ(projectKey->Icon, "_project");
    EXPECT_EQ(projectKey->GetPath(), "\\Project");

    int keys = 0, values = 0;
    // Starts below the Project key, which is why IsProjectKey must be false for each visited item
    // and why the key count further down leaves Project itself out.
    Walk(projectKey, [&](TOptionsItem_ *item) {
        const QString path = item->GetPath();
        // The name is added because a value's path is that of its key, so the path alone would not
        // tell which value failed.
        SCOPED_TRACE((path + QLatin1Char(' ') + item->Name).toStdString());
        EXPECT_TRUE(item->InProject);
        EXPECT_FALSE(item->IsProjectKey);
        qint32 key = 0;
        // The path begins with a backslash that openKey is not given: "\Project\View" is opened as
        // "Project\View". For a value this opens the key that holds it. With create false, a wrong
        // path fails instead of adding a key. The ASSERT leaves only this lambda, so the walk goes
        // on with the next item.
        ASSERT_EQ(propCon->openKey(path.mid(1), false, key), PC_OK);
        TPropAttributes stored;
        if (item->IsKey) {
            ++keys;
            // At its depth: one more than its parent, with its own name at the end of its path.
            EXPECT_EQ(path, item->Parent->GetPath() + QLatin1Char('\\') + item->Name);
            propCon->getKeyAttributes(key, stored);
            EXPECT_TRUE(IsLangKeyText(item->Caption));
            EXPECT_TRUE(item->Value.IsEmpty());
        } else {
            ++values;
            propCon->getValueAttributes(key, item->Name, stored);
            // The variant of the kind: read from the container in the container's own type.
            TPropValueType type;
            propCon->valueType(key, item->Name, type);
            // The container has three storage types while the tree has many kinds, so the expected
            // variant follows from the storage type. Only integers need the kind as well.
            if (type == TPropValueType::pvText) {
                QString text;
                propCon->readText(key, item->Name, QString(), text);
                EXPECT_EQ(item->Value.VType(), varOleStr);
                EXPECT_EQ(item->Value.AsString(), text);
            } else if (type == TPropValueType::pvDouble) {
                double d = 0;
                propCon->readDouble(key, item->Name, 0, d);
                EXPECT_EQ(item->Value.VType(), varDouble);
                EXPECT_EQ(item->Value.AsDouble(), d);
            } else {
                qint32 n = 0;
                propCon->readInteger(key, item->Name, 0, n);
                // Kind 3 is stored as an integer but shown as a boolean, and any non-zero number
                // counts as true.
                if (item->Kind == 3) {
                    EXPECT_EQ(item->Value.VType(), varBoolean);
                    EXPECT_EQ(item->Value.AsBoolean(), n != 0);
                } else {
                    EXPECT_EQ(item->Value.VType(), varInteger);
                    EXPECT_EQ(item->Value.AsInteger(), n);
                }
            }
        }
        EXPECT_EQ(item->Tag, stored.Tag);
        EXPECT_EQ(item->Caption, stored.Caption);
        EXPECT_EQ(item->Icon, stored.Icon);
        EXPECT_EQ(item->Kind, stored.Kind);
        propCon->releaseKey(key);
        // Subkeys come before values.
        if (item->IsKey) {
            // Turns true at the first value and stays so; a key found after that breaks the order.
            bool sawValue = false;
            for (int i = 0; i < item->Count(); ++i) {
                if (!item->GetItem(i)->IsKey)
                    sawValue = true;
                else
                    EXPECT_FALSE(sawValue) << "a subkey after a value";
            }
        }
    });
    // An exact number, so adding or removing a key in what the settings save means changing it
    // here. The values have only a lower bound.
    EXPECT_EQ(keys, 47);
    EXPECT_GT(values, 100);

    TOptionsItem_ *rasters = Find(root.get(), "Project/View/Rasters");
    ASSERT_TRUE(rasters);
    EXPECT_EQ(rasters->GetPath(), "\\Project\\View\\Rasters");
    EXPECT_EQ(rasters->Caption, "|kd_Rasters|");
    EXPECT_EQ(rasters->Icon, "_raster_bin");
    TOptionsItem_ *selectLines = Find(root.get(), "Project/View/Select/Lines");
    ASSERT_TRUE(selectLines);
    EXPECT_EQ(selectLines->GetPath(), "\\Project\\View\\Select\\Lines");
    EXPECT_EQ(selectLines->Caption, "|kd_SelectLines|");
    TOptionsItem_ *order = Find(root.get(), "Project/View/LayersOrder");
    ASSERT_TRUE(order);
    EXPECT_EQ(order->Tag, "kd_layersOrder");
    // Searched from the key, because the key and the value in it share the name LayersOrder.
    TOptionsItem_ *orderValue = Find(order, "LayersOrder");
    TOptionsItem_ *useOrder = Find(order, "UseLayersOrder");
    ASSERT_TRUE(orderValue && useOrder);
    EXPECT_EQ(orderValue->Tag, "kd_LayersOrder");
    EXPECT_EQ(orderValue->Kind, 2);
    EXPECT_EQ(orderValue->Value.AsString(), "01020304050607080910");
    EXPECT_EQ(orderValue->GetPath(), "\\Project\\View\\LayersOrder") << "a value's path is its key's";
    EXPECT_EQ(useOrder->Tag, "kd_UseLayersOrder");
    EXPECT_EQ(useOrder->Value.VType(), varBoolean);

    // Written back unchanged, the container holds the same content.
    const QString before = Dump(*propCon);
    TOptionsItem_::WriteBack(root.get(), propCon.get());
    EXPECT_EQ(Dump(*propCon), before);
    EXPECT_EQ(propCon->OpenHandleCount(), 0);
}

// One value of each kind: the variant it is read into, and what writing a changed value back stores.
TEST_F(OptionsTreeTest, EachKindIsReadAndWrittenBackInItsOwnType)
{
    // Says which write call seeds the container and, below, which typed read checks the result.
    enum TStore { Int, Text, Dbl };
    // One row is one round trip. In {3, Int, 5, varBoolean, false, 0} the integer 5 is read as
    // true, the item is set to false, and the container must then hold the integer 0. In the rows
    // with varEmpty the item is given a new value as well, yet the stored one must stay: kind 0
    // starts with 7, the item gets 9, and 7 is expected.
    struct TCase {
        qint32 Kind;
        TStore Stored;
        OleVariant StoredValue; // as written into the container
        quint16 ReadType;       // varEmpty: not read
        OleVariant NewValue;    // set on the item before writing back
        OleVariant Expected;    // in the container afterwards, in the container's type
    };
    const TCase cases[] = {
        {1, Int, 1002, varInteger, 2001, 2001},
        {2, Text, "10090807060504030201", varOleStr, "01020304050607080910", "01020304050607080910"},
        {3, Int, 0, varBoolean, true, 1},
        {3, Int, 5, varBoolean, false, 0},
        {4, Int, 1, varInteger, 2, 2},
        {5, Int, 0x00FF00, varInteger, 0x0000FF, 0x0000FF},
        {7, Int, -1, varInteger, 12, 12},
        {18, Dbl, 0.5, varDouble, 0.25, 0.25},
        {19, Dbl, 12.5, varDouble, 99.125, 99.125},
        {22, Int, 35, varInteger, 60, 60},
        {33, Int, 2, varInteger, 4, 4},
        {34, Text, "/data/rasters", varOleStr, "/srv/maps", "/srv/maps"},
        {38, Int, 3, varInteger, 0, 0},
        {40, Int, 1, varInteger, 0, 0},
        {48, Int, 150, varInteger, 200, 200},
        {50, Int, -1, varInteger, 2, 2},
        {51, Dbl, -3.75, varDouble, 1e-9, 1e-9},
        // Neither read nor written: the container keeps what it had.
        {0, Int, 7, varEmpty, 9, 7},
        {26, Int, 7, varEmpty, 9, 7},
        {30, Text, "kept", varEmpty, "changed", "kept"},
        {31, Int, 7, varEmpty, 9, 7},
        {42, Int, 7, varEmpty, 9, 7},
        {47, Dbl, 1.5, varEmpty, 2.5, 1.5},
        {52, Int, 7, varEmpty, 9, 7},
        {-1, Int, 7, varEmpty, 9, 7},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Kind);
        // A fresh container for each row, so nothing left by one kind can affect the next.
        ComPtr<TPropCon> propCon(new TPropCon);
        const TPropAttributes attributes = Attr(QStringLiteral("|kd_Value|"), c.Kind, QStringLiteral("tag"), QStringLiteral("_icon"));
        WriteAt(*propCon, QStringLiteral("Project\\K"), [&](qint32 key) {
            if (c.Stored == Int)
                propCon->writeInteger(key, QStringLiteral("V"), c.StoredValue.AsInteger(), attributes);
            else if (c.Stored == Text)
                propCon->writeText(key, QStringLiteral("V"), c.StoredValue.AsString(), attributes);
            else
                propCon->writeDouble(key, QStringLiteral("V"), c.StoredValue.AsDouble(), attributes);
        });

        const auto root = BuildOptionsTree(propCon.get());
        TOptionsItem_ *item = Find(root.get(), "Project/K/V");
        ASSERT_TRUE(item) << "every value of the project branch is in the tree";
        EXPECT_EQ(item->Kind, c.Kind);
        ASSERT_EQ(item->Value.VType(), c.ReadType);
        // Compared by truth and not by value: a stored 5 must read as true, and true is written
        // back as 1.
        if (c.ReadType == varBoolean) {
            EXPECT_EQ(item->Value.AsBoolean(), c.StoredValue.AsInteger() != 0);
        } else if (c.ReadType != varEmpty) {
            // The stored value comes from a literal in the table, so it is converted to the type
            // under test before the comparison.
            EXPECT_EQ(item->Value, c.StoredValue.ChangeType(c.ReadType));
        }

        // From here the item's Value is not empty even for the kinds that were not read. Leaving
        // those out of the writing can therefore not depend on Value being empty.
        item->Value = c.NewValue;
        TOptionsItem_::WriteBack(root.get(), propCon.get());
        qint32 key = 0;
        ASSERT_EQ(propCon->openKey(QStringLiteral("Project\\K"), false, key), PC_OK);
        TPropAttributes after;
        propCon->getValueAttributes(key, QStringLiteral("V"), after);
        // The write calls take the attributes along with the value, so WriteBack has to hand back
        // the ones it read; otherwise a changed value would lose its tag, caption, icon or kind.
        EXPECT_EQ(after, attributes) << "tag, caption, icon and kind as they were read";
        TPropValueType type;
        propCon->valueType(key, QStringLiteral("V"), type);
        if (c.Stored == Text || (c.ReadType == varOleStr)) {
            QString text;
            propCon->readText(key, QStringLiteral("V"), QString(), text);
            EXPECT_EQ(type, TPropValueType::pvText);
            EXPECT_EQ(text, c.Expected.AsString());
        } else if (c.Stored == Dbl) {
            double d = 0;
            propCon->readDouble(key, QStringLiteral("V"), 0, d);
            EXPECT_EQ(type, TPropValueType::pvDouble);
            // Deliberately exact: the number must come back bit for bit, including 1e-9, which
            // binary floating point cannot hold exactly.
            EXPECT_EQ(d, c.Expected.AsDouble());
        } else {
            qint32 n = 0;
            propCon->readInteger(key, QStringLiteral("V"), 0, n);
            EXPECT_EQ(type, TPropValueType::pvInteger);
            EXPECT_EQ(n, c.Expected.AsInteger());
        }
        propCon->releaseKey(key);
        EXPECT_EQ(propCon->OpenHandleCount(), 0);
    }
}

// The expected values are the defaults that the tree itself passes to the typed reads, because for
// a missing value the container answers with the caller's default.
TEST_F(OptionsTreeTest, MissingValuesReadTheirKindsDefault)
{
    struct TCase {
        qint32 Kind;
        OleVariant Expected;
    };
    const TCase cases[] = {
        {1, OleVariant::FromI4(-1)},
        {2, OleVariant::FromString("01020304050607080910")},
        {3, OleVariant::FromBool(true)},
        {4, OleVariant::FromI4(0)},
        {33, OleVariant::FromI4(3)},
        {34, OleVariant::FromString(QString())},
        {38, OleVariant::FromI4(1)},
        {19, OleVariant::FromDouble(0.0)},
    };
    ComPtr<TFaultyPropCon> propCon(new TFaultyPropCon);
    for (const TCase &c : cases) {
        // The kind in the name keeps the entries apart, since Missing goes by name only.
        const QString name = QStringLiteral("V%1").arg(c.Kind);
        WriteAt(*propCon->Inner, QStringLiteral("Project"), [&](qint32 key) {
            // Stored only so that the value exists and carries its kind. It is an integer even for
            // text and double kinds, which does no harm because the read never reaches it. A 77 in
            // the tree would mean that the default was not used.
            propCon->Inner->writeInteger(key, name, 77, Attr(QStringLiteral("|kd_V|"), c.Kind));
        });
        propCon->Missing.insert(name);
    }
    const auto root = BuildOptionsTree(propCon.get());
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Kind);
        TOptionsItem_ *item = Find(root.get(), QStringLiteral("Project/V%1").arg(c.Kind));
        ASSERT_TRUE(item);
        EXPECT_EQ(item->Value.VType(), c.Expected.VType());
        EXPECT_EQ(item->Value, c.Expected);
    }
    // The layers order read for a missing value is one the settings accept.
    TLayersOrder order;
    // Kind 2 has a default that must be more than some text: it has to decode as a complete layers
    // order.
    EXPECT_TRUE(DecodeLayersOrder(Find(root.get(), "Project/V2")->Value.AsString(), order));
}

// Compares the project branch, which is copied whole, with a branch beside it, where only tagged
// keys count. Both rows use the same content and differ only in the tag of the key Foreign.
TEST_F(OptionsTreeTest, BranchesBesideProject)
{
    struct TCase {
        const char *Name;
        QString ForeignTag;
        bool ForeignPresent;
    };
    const TCase cases[] = {
        {"untagged foreign branch is left out", QString(), false},
        {"tagged foreign branch is kept without values", QStringLiteral("cmdEditForeign"), true},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        ComPtr<TPropCon> propCon(new TPropCon);
        // A first-level key spelled in lower case still is the project branch.
        MakeKey(*propCon, QStringLiteral("project"), Attr(QStringLiteral("|kd_ProjectSettings|"), 0));
        // Neither Sub nor N has a tag, and both must still appear: inside the project branch a tag
        // is not required.
        WriteAt(*propCon, QStringLiteral("project\\Sub"), [&](qint32 key) {
            propCon->writeInteger(key, QStringLiteral("N"), 5, Attr(QStringLiteral("|kd_N|"), 20));
        });
        MakeKey(*propCon, QStringLiteral("Foreign"), Attr(QStringLiteral("|kd_Foreign|"), 0, c.ForeignTag));
        // Tagged in both rows. In the first it must still vanish, because its parent has no tag
        // and the whole branch is dropped. In the second it stays, but the untagged key below it
        // does not.
        MakeKey(*propCon, QStringLiteral("Foreign\\Tagged"), Attr(QString(), 0, QStringLiteral("cmdTagged")));
        MakeKey(*propCon, QStringLiteral("Foreign\\Tagged\\Plain"));
        MakeKey(*propCon, QStringLiteral("Foreign\\Plain"));
        WriteAt(*propCon, QStringLiteral("Foreign"), [&](qint32 key) {
            // A value outside the project branch, which must not reach the tree even when its key
            // is kept.
            propCon->writeInteger(key, QStringLiteral("Secret"), 1, Attr(QString(), 20));
        });

        const auto root = BuildOptionsTree(propCon.get());
        EXPECT_EQ(propCon->OpenHandleCount(), 0);
        TOptionsItem_ *project = Find(root.get(), "project");
        ASSERT_TRUE(project);
        EXPECT_TRUE(project->IsProjectKey);
        ASSERT_TRUE(Find(project, "Sub/N"));
        EXPECT_EQ(Find(project, "Sub/N")->Value.AsInteger(), 5);

        TOptionsItem_ *foreign = Find(root.get(), "Foreign");
        EXPECT_EQ(root->Count(), c.ForeignPresent ? 2 : 1);
        if (!c.ForeignPresent) {
            EXPECT_FALSE(foreign);
            continue;
        }
        ASSERT_TRUE(foreign);
        EXPECT_FALSE(foreign->InProject);
        EXPECT_FALSE(foreign->IsProjectKey);
        EXPECT_EQ(foreign->Tag, c.ForeignTag);
        ASSERT_EQ(foreign->Count(), 1) << "only the tagged subkey, and no values";
        EXPECT_EQ(foreign->GetItem(0)->Name, "Tagged");
        EXPECT_EQ(foreign->GetItem(0)->Count(), 0);

        // Writing back leaves the foreign branch as it is.
        foreign->GetItem(0)->Value = 3;
        // The tree now differs from the container, so an equal dump shows that WriteBack skips
        // this branch and not merely that there was nothing to change.
        const QString before = Dump(*propCon);
        TOptionsItem_::WriteBack(root.get(), propCon.get());
        EXPECT_EQ(Dump(*propCon), before);
    }
}

// A container that answers a non-zero status gives a smaller tree, never an exception.
TEST_F(OptionsTreeTest, RefusedCallsLeaveOutWhatTheyWouldHaveRead)
{
    struct TCase {
        const char *Op;
        const char *Name; // the key (values: "key/value") refused
        std::function<void(TOptionsItem_ *Root)> Expect;
    };
    // Each row refuses one call and checks that only what depends on it is lost. The empty name is
    // the root key, whose refused count leaves the tree without any branch. "Project/1" is the
    // subkey B, and "A/0" is the value X, the first one written.
    const TCase cases[] = {
        {"subKeyCount", "", [](TOptionsItem_ *root) { EXPECT_EQ(root->Count(), 0); }},
        {"subKey", "Project/1", [](TOptionsItem_ *root) {
             EXPECT_TRUE(Find(root, "Project/A"));
             EXPECT_FALSE(Find(root, "Project/B"));
         }},
        {"getKeyAttributes", "A", [](TOptionsItem_ *root) {
             TOptionsItem_ *a = Find(root, "Project/A");
             ASSERT_TRUE(a);
             EXPECT_TRUE(a->Caption.isEmpty());
             EXPECT_TRUE(a->Icon.isEmpty());
             EXPECT_EQ(a->Count(), 2) << "its values are read all the same";
         }},
        {"valueName", "A/0", [](TOptionsItem_ *root) {
             EXPECT_FALSE(Find(root, "Project/A/X"));
             EXPECT_TRUE(Find(root, "Project/A/Y"));
         }},
        {"getValueAttributes", "A/X", [](TOptionsItem_ *root) {
             TOptionsItem_ *x = Find(root, "Project/A/X");
             ASSERT_TRUE(x);
             // Without its attributes the value has kind 0, which is a kind that is not read, so
             // Value stays empty although the number is in the container.
             EXPECT_EQ(x->Kind, 0);
             EXPECT_TRUE(x->Value.IsEmpty());
         }},
        {"readInteger", "A/X", [](TOptionsItem_ *root) {
             TOptionsItem_ *x = Find(root, "Project/A/X");
             ASSERT_TRUE(x);
             // The attributes were read before the refused call, so the item keeps its kind and
             // lacks only its value; its neighbour Y is unaffected.
             EXPECT_EQ(x->Kind, 4);
             EXPECT_TRUE(x->Value.IsEmpty());
             EXPECT_EQ(Find(root, "Project/A/Y")->Value.AsString(), "text");
         }},
        {"valueCount", "B", [](TOptionsItem_ *root) {
             ASSERT_TRUE(Find(root, "Project/B"));
             EXPECT_EQ(Find(root, "Project/B")->Count(), 0);
         }},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Op);
        ComPtr<TFaultyPropCon> propCon(new TFaultyPropCon);
        TPropCon &inner = *propCon->Inner;
        MakeKey(inner, QStringLiteral("Project"), Attr(QStringLiteral("|kd_ProjectSettings|"), 0));
        MakeKey(inner, QStringLiteral("Project\\A"), Attr(QStringLiteral("|kd_A|"), 0, QString(), QStringLiteral("_a")));
        // The seeding goes to the real container, so the faults apply only to the building of the
        // tree.
        WriteAt(inner, QStringLiteral("Project\\A"), [&](qint32 key) {
            inner.writeInteger(key, QStringLiteral("X"), 2, Attr(QStringLiteral("|kd_X|"), 4));
            inner.writeText(key, QStringLiteral("Y"), QStringLiteral("text"), Attr(QStringLiteral("|kd_Y|"), 34));
        });
        WriteAt(inner, QStringLiteral("Project\\B"), [&](qint32 key) {
            inner.writeInteger(key, QStringLiteral("Z"), 1, Attr(QStringLiteral("|kd_Z|"), 3));
        });
        const QString op = QLatin1String(c.Op), name = QLatin1String(c.Name);
        // Captures op and name by reference, so it is valid only within this round of the loop.
        // Both must match, which leaves the same operation working on the other keys.
        propCon->Status = [&](const QString &Op, const QString &Name) { return Op == op && Name == name ? PC_NOTFOUND : PC_OK; };

        std::unique_ptr<TOptionsItem_> root;
        // The variable is declared outside because the macro runs its statement in a block of its
        // own, and the tree is needed afterwards.
        ASSERT_NO_THROW(root = BuildOptionsTree(propCon.get()));
        c.Expect(root.get());
        // A refusal halfway must not leave the handles opened before it behind.
        EXPECT_EQ(inner.OpenHandleCount(), 0);
    }
}

// Changes one value under each of two keys and refuses to open the first. A must keep its 1
// instead of getting 10, while B must still go from 1 to 20.
TEST_F(OptionsTreeTest, WritingBackGoesOnPastAKeyThatDoesNotOpen)
{
    ComPtr<TFaultyPropCon> propCon(new TFaultyPropCon);
    TPropCon &inner = *propCon->Inner;
    for (const char *path : {"Project\\A", "Project\\B"}) {
        WriteAt(inner, QLatin1String(path), [&](qint32 key) {
            inner.writeInteger(key, QStringLiteral("N"), 1, Attr(QStringLiteral("|kd_N|"), 20));
        });
    }
    const auto root = BuildOptionsTree(propCon.get());
    Find(root.get(), "Project/A/N")->Value = 10;
    Find(root.get(), "Project/B/N")->Value = 20;
    // Set only after the tree is built, so the refusal concerns the writing alone. The name is the
    // full path with a backslash, as openKey passes it on.
    propCon->Status = [](const QString &Op, const QString &Name) {
        return Op == "openKey" && Name == "Project\\A" ? PC_BADNAME : PC_OK;
    };
    ASSERT_NO_THROW(TOptionsItem_::WriteBack(root.get(), propCon.get()));
    qint32 a = 0, b = 0;
    // Read through the real container, because the wrapping one would still refuse to open this
    // key.
    WriteAt(inner, QStringLiteral("Project\\A"), [&](qint32 key) { inner.readInteger(key, QStringLiteral("N"), 0, a); });
    WriteAt(inner, QStringLiteral("Project\\B"), [&](qint32 key) { inner.readInteger(key, QStringLiteral("N"), 0, b); });
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 20);
}

// Unlike a refused status, an exception must reach the caller, both from building the tree and
// from writing it back, and the handles open at that moment must still be released.
TEST_F(OptionsTreeTest, AFailingContainerRaisesAndGivesItsHandlesBack)
{
    for (const char *op : {"keyName", "getValueAttributes", "readInteger", "subKey"}) {
        SCOPED_TRACE(op);
        ComPtr<TFaultyPropCon> propCon(new TFaultyPropCon);
        // The only value lies three keys deep, so getValueAttributes and readInteger raise while a
        // nested key is being read.
        WriteAt(*propCon->Inner, QStringLiteral("Project\\A\\B"), [&](qint32 key) {
            propCon->Inner->writeInteger(key, QStringLiteral("N"), 1, Attr(QStringLiteral("|kd_N|"), 20));
        });
        propCon->RaiseOn = QLatin1String(op);
        EXPECT_THROW(BuildOptionsTree(propCon.get()), EOleError);
        EXPECT_EQ(propCon->Inner->OpenHandleCount(), 0);
    }
    // The two points where writing back can be interrupted differ: openKey raises before it gives
    // out a handle, writeInteger while the key is open.
    for (const char *op : {"openKey", "writeInteger"}) {
        SCOPED_TRACE(op);
        ComPtr<TFaultyPropCon> propCon(new TFaultyPropCon);
        WriteAt(*propCon->Inner, QStringLiteral("Project\\A"), [&](qint32 key) {
            propCon->Inner->writeInteger(key, QStringLiteral("N"), 1, Attr(QStringLiteral("|kd_N|"), 20));
        });
        const auto root = BuildOptionsTree(propCon.get());
        // Set after building, so the tree is complete and only WriteBack meets the failure.
        propCon->RaiseOn = QLatin1String(op);
        EXPECT_THROW(TOptionsItem_::WriteBack(root.get(), propCon.get()), EOleError);
        EXPECT_EQ(propCon->Inner->OpenHandleCount(), 0);
    }
}
