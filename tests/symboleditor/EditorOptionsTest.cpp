/*
 * Checks how the symbol editor's options object limits, stores and reloads its values in the
 * registry. One table of numeric fields drives the setter, load and save tests, so each limit is
 * written down once and tried from both paths. The numbers live in an Environment key below a base
 * key, while the language can stand in both and the Environment one wins. A test usually fills the
 * key, by hand or with SaveToRegistry, and then loads into a fresh object, because a load leaves a
 * field alone when its value is missing or unreadable.
 */
#include "symboleditor/mainwindow/uOptions.h"

#include "platform/uRegistry.h"

#include <QString>
#include <gtest/gtest.h>
#include <vector>

namespace {

// One stored numeric field: its registry value, its getter and setter, and its limits.
struct TField {
    // The name under the Environment key. It doubles as the trace text, so a failing row can be
    // found in the table.
    const char *Value;
    qint32 (TGLROptions_::*Get)() const;
    void (TGLROptions_::*Set)(qint32);
    // Both limits are inclusive: a value equal to Low or High is kept, and one step beyond is
    // pulled back to it.
    qint32 Low;
    qint32 High;
};

// The table holds the fields that are both saved and read back. PThumbH is left out because it is
// written but not read, and the three thumbnail zooms because they are not stored at all; those
// four are tested by hand. A new stored option needs a row here to be covered by the limit and
// round trip tests. High must be at least Low + 1, since the tests set Low + 1 and expect it to be
// kept.
const std::vector<TField> &StoredFields()
{
    static const std::vector<TField> fields = {
        {"ARelScale", &TGLROptions_::AreaRelScale, &TGLROptions_::SetAreaRelScale, 10, 1000000},
        {"AScale_m", &TGLROptions_::AreaScale, &TGLROptions_::SetAreaScale, 10, 1000000},
        {"AScale_mm", &TGLROptions_::AreaZoom, &TGLROptions_::SetAreaZoom, 5, 2000},
        {"ARDefType", &TGLROptions_::AreaSizeType, &TGLROptions_::SetAreaSizeType, 0, 2},
        {"ALThumbH", &TGLROptions_::AreaLayerThumbHeight, &TGLROptions_::SetAreaLayerThumbHeight, 16, 64},
        {"ALThumbW", &TGLROptions_::AreaLayerThumbWidth, &TGLROptions_::SetAreaLayerThumbWidth, 64, 350},
        {"AThumbH", &TGLROptions_::AreaThumbHeight, &TGLROptions_::SetAreaThumbHeight, 16, 200},
        {"AThumbW", &TGLROptions_::AreaThumbWidth, &TGLROptions_::SetAreaThumbWidth, 16, 200},
        {"ATScale", &TGLROptions_::AreaThumbScale, &TGLROptions_::SetAreaThumbScale, 10, 1000000},
        {"ATRelScale", &TGLROptions_::AreaThumbRelScale, &TGLROptions_::SetAreaThumbRelScale, 10, 1000000},
        {"LRelScale", &TGLROptions_::LineRelScale, &TGLROptions_::SetLineRelScale, 10, 1000000},
        {"LScale_m", &TGLROptions_::LineScale, &TGLROptions_::SetLineScale, 10, 1000000},
        {"LScale_mm", &TGLROptions_::LineZoom, &TGLROptions_::SetLineZoom, 5, 2000},
        {"LTDefType", &TGLROptions_::LineSizeType, &TGLROptions_::SetLineSizeType, 0, 2},
        {"LLThumbH", &TGLROptions_::LineLayerThumbHeight, &TGLROptions_::SetLineLayerThumbHeight, 16, 64},
        {"LLThumbW", &TGLROptions_::LineLayerThumbWidth, &TGLROptions_::SetLineLayerThumbWidth, 64, 350},
        {"LThumbH", &TGLROptions_::LineThumbHeight, &TGLROptions_::SetLineThumbHeight, 16, 200},
        {"LThumbW", &TGLROptions_::LineThumbWidth, &TGLROptions_::SetLineThumbWidth, 16, 200},
        {"LTScale", &TGLROptions_::LineThumbScale, &TGLROptions_::SetLineThumbScale, 10, 1000000},
        {"LTRelScale", &TGLROptions_::LineThumbRelScale, &TGLROptions_::SetLineThumbRelScale, 10, 1000000},
        {"PRelScale", &TGLROptions_::PointRelScale, &TGLROptions_::SetPointRelScale, 10, 1000000},
        {"PScale_m", &TGLROptions_::PointScale, &TGLROptions_::SetPointScale, 10, 1000000},
        {"PScale_mm", &TGLROptions_::PointZoom, &TGLROptions_::SetPointZoom, 5, 2000},
        {"PTDefType", &TGLROptions_::PointSizeType, &TGLROptions_::SetPointSizeType, 0, 2},
        {"PThumbW", &TGLROptions_::PointThumbWidth, &TGLROptions_::SetPointThumbWidth, 16, 200},
        {"PTScale", &TGLROptions_::PointThumbScale, &TGLROptions_::SetPointThumbScale, 10, 1000000},
        {"PTRelScale", &TGLROptions_::PointThumbRelScale, &TGLROptions_::SetPointThumbRelScale, 10, 1000000},
    };
    return fields;
}

class EditorOptions : public testing::Test {
protected:
    // A base key of its own per test, so the tests never see each other's values.
    QString Base;

    void SetUp() override
    {
        // The running test's name becomes part of the path, so two tests of this fixture cannot
        // share a key.
        Base = QStringLiteral("Software\\Mirel Tests\\")
            + QString::fromLatin1(testing::UnitTest::GetInstance()->current_test_info()->name())
            + QStringLiteral("\\Options");
        TRegistry reg;
        // Values from an earlier run would survive in the registry, and the tests that expect a
        // missing key depend on this removal. Base itself has no leading backslash; it is added
        // just for the delete.
        reg.DeleteKey(QStringLiteral("\\") + Base);
    }

    // An empty Key means the Environment key below Base, where the numeric options live. The key
    // is created on demand. A failed ASSERT leaves only this helper, so the calling test goes on
    // and fails at its own checks.
    void WriteInt(const QString &Name, qint32 Value, const QString &Key = QString())
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(Key.isEmpty() ? Base + QStringLiteral("\\Environment") : Key, true));
        reg.WriteInteger(Name, Value);
    }
    // Key has no default here because the language is stored at two levels and the caller has to
    // say which one it means.
    void WriteStr(const QString &Name, const QString &Value, const QString &Key)
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(Key, true));
        reg.WriteString(Name, Value);
    }
    QString Env() const { return Base + QStringLiteral("\\Environment"); }
};

} // namespace

TEST_F(EditorOptions, DefaultsAndTheSettersLimits)
{
    // A new object that has loaded nothing shows the built-in defaults.
    TGLROptions_ o;
    EXPECT_EQ(o.AreaRelScale(), 1000);
    EXPECT_EQ(o.AreaZoom(), 100);
    EXPECT_EQ(o.AreaSizeType(), 0);
    EXPECT_EQ(o.AreaLayerThumbHeight(), 48);
    EXPECT_EQ(o.AreaLayerThumbWidth(), 300);
    EXPECT_EQ(o.AreaThumbHeight(), 48);
    EXPECT_EQ(o.AreaThumbWidth(), 300); // above its own limit until a stored value is read back
    EXPECT_EQ(o.LineLayerThumbHeight(), 32);
    EXPECT_EQ(o.LineLayerThumbWidth(), 300);
    EXPECT_EQ(o.LineThumbHeight(), 32);
    EXPECT_EQ(o.LineThumbWidth(), 300);
    EXPECT_EQ(o.PointThumbHeight(), 48);
    EXPECT_EQ(o.PointThumbWidth(), 48);
    EXPECT_EQ(o.AreaThumbZoom(), 100);
    EXPECT_EQ(o.LineThumbZoom(), 100);
    EXPECT_EQ(o.PointThumbZoom(), 100);
    EXPECT_TRUE(o.CurrentLanguage().isEmpty());

    for (const TField &f : StoredFields()) {
        // For AScale_mm with limits 5 and 2000 the loop sets 4 and reads 5, sets 2001 and reads
        // 2000, then sets 6 and reads 6. The last step shows that a value inside the range passes
        // unchanged.
        SCOPED_TRACE(f.Value);
        (o.*f.Set)(f.Low - 1);
        EXPECT_EQ((o.*f.Get)(), f.Low);
        (o.*f.Set)(f.High + 1);
        EXPECT_EQ((o.*f.Get)(), f.High);
        (o.*f.Set)(f.Low + 1);
        EXPECT_EQ((o.*f.Get)(), f.Low + 1);
    }
    // The thumbnail zooms are not in the table, but their setters limit to 5 and 2000 as the other
    // zooms do.
    o.SetAreaThumbZoom(1);
    o.SetLineThumbZoom(5000);
    o.SetPointThumbZoom(-3);
    EXPECT_EQ(o.AreaThumbZoom(), 5);
    EXPECT_EQ(o.LineThumbZoom(), 2000);
    EXPECT_EQ(o.PointThumbZoom(), 5);
    // The language is kept letter for letter: neither the spaces nor the capital are normalised.
    o.SetCurrentLanguage(QStringLiteral(" De "));
    EXPECT_EQ(o.CurrentLanguage(), QStringLiteral(" De "));
}

TEST_F(EditorOptions, LoadingLimitsEveryStoredValue)
{
    // The cases the users meet first.
    WriteInt(QStringLiteral("AScale_mm"), 1);
    WriteInt(QStringLiteral("ATScale"), 5);
    WriteInt(QStringLiteral("ARDefType"), 7);
    WriteInt(QStringLiteral("LTDefType"), -1);
    // The values are written before the load, past the setters, so the limits seen below are
    // applied by LoadFromRegistry: 1 becomes 5, 5 becomes 10, 7 becomes 2 and -1 becomes 0.
    TGLROptions_ o;
    o.LoadFromRegistry(HKEY_CURRENT_USER, Base);
    EXPECT_EQ(o.AreaZoom(), 5);
    EXPECT_EQ(o.AreaThumbScale(), 10);
    EXPECT_EQ(o.AreaSizeType(), 2);
    EXPECT_EQ(o.LineSizeType(), 0);

    // Every limit, below and above.
    for (const bool above : {false, true}) {
        // The first pass stores Low - 1 in every field, the second overwrites the same names with
        // High + 1.
        for (const TField &f : StoredFields())
            WriteInt(QString::fromLatin1(f.Value), above ? f.High + 1 : f.Low - 1);
        // A fresh object in each pass keeps results of the first from hiding a field that the
        // second failed to read.
        TGLROptions_ loaded;
        loaded.LoadFromRegistry(HKEY_CURRENT_USER, Base);
        for (const TField &f : StoredFields()) {
            SCOPED_TRACE(f.Value);
            EXPECT_EQ((loaded.*f.Get)(), above ? f.High : f.Low);
        }
    }
}

TEST_F(EditorOptions, SaveThenLoadGivesTheSameOptions)
{
    TGLROptions_ o;
    qint32 n = 0;
    // Fields alternate between Low and Low + 1, so the height and width of the area thumbnails,
    // which share a range, become 16 and 17 and a mix-up between them would show.
    for (const TField &f : StoredFields())
        (o.*f.Set)(f.Low + (n++ % 2)); // distinct enough, inside the limits
    o.SetCurrentLanguage(QStringLiteral("cs"));
    o.SetAreaThumbZoom(300); // never stored
    o.SaveToRegistry(HKEY_CURRENT_USER, Base);

    TRegistry reg(true);
    ASSERT_TRUE(reg.OpenKeyReadOnly(Env()));
    // The stored type matters as well as the value, because a number saved as text would not be
    // read back.
    for (const TField &f : StoredFields())
        EXPECT_EQ(reg.GetDataType(QString::fromLatin1(f.Value)), TRegDataType::rdInteger) << f.Value;
    // The point thumbnail height was not set here, so its default of 48 is what the save writes.
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("PThumbH")), 48);
    EXPECT_EQ(reg.ReadString(QStringLiteral("CurrentLanguage")), QStringLiteral("cs"));
    reg.CloseKey();

    TGLROptions_ loaded;
    loaded.LoadFromRegistry(HKEY_CURRENT_USER, Base);
    for (const TField &f : StoredFields())
        EXPECT_EQ((loaded.*f.Get)(), (o.*f.Get)()) << f.Value;
    EXPECT_EQ(loaded.CurrentLanguage(), QStringLiteral("cs"));
    // The 300 set above is gone and the default is back, which proves that the zoom did not travel
    // through the registry.
    EXPECT_EQ(loaded.AreaThumbZoom(), 100);
}

TEST_F(EditorOptions, TheFirstCloseLimitsTheListThumbnailWidths)
{
    // The default width of 300 exceeds the limit of 200. A load without a key does not touch it,
    // so it is saved as 300, and only the next load cuts it to 200.
    TGLROptions_ first; // first start: no key
    first.LoadFromRegistry(HKEY_CURRENT_USER, Base);
    EXPECT_EQ(first.AreaThumbWidth(), 300);
    EXPECT_EQ(first.LineThumbWidth(), 300);
    first.SaveToRegistry(HKEY_CURRENT_USER, Base);

    TGLROptions_ second;
    second.LoadFromRegistry(HKEY_CURRENT_USER, Base);
    EXPECT_EQ(second.AreaThumbWidth(), 200);
    EXPECT_EQ(second.LineThumbWidth(), 200);
    // The layer previews keep their own sizes: they no longer share the list thumbnails' values.
    EXPECT_EQ(second.LineLayerThumbHeight(), 32);
    EXPECT_EQ(second.LineLayerThumbWidth(), 300);
    // The second save and load show that the values have settled and that 200 does not leak into
    // the layer previews.
    second.SaveToRegistry(HKEY_CURRENT_USER, Base);
    TGLROptions_ third;
    third.LoadFromRegistry(HKEY_CURRENT_USER, Base);
    EXPECT_EQ(third.LineLayerThumbWidth(), 300);
    EXPECT_EQ(third.LineThumbWidth(), 200);
}

TEST_F(EditorOptions, LineLayerPreviewsHaveValuesOfTheirOwnAndReadOldStoresOnce)
{
    // Four different numbers, so that no field can pass by showing another one's value.
    TGLROptions_ o;
    o.SetLineLayerThumbHeight(20);
    o.SetLineLayerThumbWidth(120);
    o.SetLineThumbHeight(60);
    o.SetLineThumbWidth(150);
    o.SaveToRegistry(HKEY_CURRENT_USER, Base);
    {
        TRegistry reg(true);
        ASSERT_TRUE(reg.OpenKeyReadOnly(Env()));
        EXPECT_EQ(reg.ReadInteger(QStringLiteral("LLThumbH")), 20);
        EXPECT_EQ(reg.ReadInteger(QStringLiteral("LLThumbW")), 120);
        EXPECT_EQ(reg.ReadInteger(QStringLiteral("LThumbH")), 60);
        EXPECT_EQ(reg.ReadInteger(QStringLiteral("LThumbW")), 150);
    }
    TGLROptions_ loaded;
    loaded.LoadFromRegistry(HKEY_CURRENT_USER, Base);
    EXPECT_EQ(loaded.LineLayerThumbHeight(), 20);
    EXPECT_EQ(loaded.LineLayerThumbWidth(), 120);
    EXPECT_EQ(loaded.LineThumbHeight(), 60);
    EXPECT_EQ(loaded.LineThumbWidth(), 150);

    // A store written before the layer previews had their own names: the shared values size both, limited to
    // each field's range; the next save separates them.
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(Env(), false));
    // Removing both names turns the key just saved into one of the older layout.
    reg.DeleteValue(QStringLiteral("LLThumbH"));
    reg.DeleteValue(QStringLiteral("LLThumbW"));
    reg.WriteInteger(QStringLiteral("LThumbH"), 100);
    reg.WriteInteger(QStringLiteral("LThumbW"), 40);
    reg.CloseKey();
    TGLROptions_ old;
    old.LoadFromRegistry(HKEY_CURRENT_USER, Base);
    // The shared height 100 is cut to 64 for the layer preview, whose range is 16 to 64. The
    // shared width 40 is raised to 64, the lower limit of 64 to 350. The list thumbnails allow 16
    // to 200 and keep 100 and 40.
    EXPECT_EQ(old.LineLayerThumbHeight(), 64);
    EXPECT_EQ(old.LineLayerThumbWidth(), 64);
    EXPECT_EQ(old.LineThumbHeight(), 100);
    EXPECT_EQ(old.LineThumbWidth(), 40);
    // The save also writes the preview width under its own name. The next load therefore finds 64
    // there and does not fall back to the list's new 190.
    old.SetLineThumbWidth(190);
    old.SaveToRegistry(HKEY_CURRENT_USER, Base);
    TGLROptions_ next;
    next.LoadFromRegistry(HKEY_CURRENT_USER, Base);
    EXPECT_EQ(next.LineLayerThumbWidth(), 64);
    EXPECT_EQ(next.LineThumbWidth(), 190);
}

TEST_F(EditorOptions, EnvironmentLanguageOverridesTheBaseKeys)
{
    // A missing key and an empty text both give English, so the caller does not have to handle an
    // empty result.
    EXPECT_EQ(ReadBaseLanguage(HKEY_CURRENT_USER, Base), QStringLiteral("en")); // no key
    WriteStr(QStringLiteral("CurrentLanguage"), QString(), Base);
    EXPECT_EQ(ReadBaseLanguage(HKEY_CURRENT_USER, Base), QStringLiteral("en")); // empty
    WriteStr(QStringLiteral("CurrentLanguage"), QStringLiteral("de"), Base);

    TGLROptions_ o;
    // The order matters: the base language is set first and the load may then replace it. With no
    // language under Environment yet, the base one stays.
    o.SetCurrentLanguage(ReadBaseLanguage(HKEY_CURRENT_USER, Base));
    o.LoadFromRegistry(HKEY_CURRENT_USER, Base);
    EXPECT_EQ(o.CurrentLanguage(), QStringLiteral("de"));

    // Now both levels hold a language, de in the base key and cs below it, and the load puts the
    // lower one on top.
    WriteStr(QStringLiteral("CurrentLanguage"), QStringLiteral("cs"), Env());
    TGLROptions_ p;
    p.SetCurrentLanguage(ReadBaseLanguage(HKEY_CURRENT_USER, Base));
    p.LoadFromRegistry(HKEY_CURRENT_USER, Base);
    EXPECT_EQ(p.CurrentLanguage(), QStringLiteral("cs"));

    // The real key of the program works the same way.
    WriteStr(QStringLiteral("CurrentLanguage"), QStringLiteral("sk"), GLROptionsBasePath);
    WriteStr(QStringLiteral("CurrentLanguage"), QStringLiteral("pl"), GLROptionsBasePath + "\\Environment");
    TGLROptions_ q;
    q.SetCurrentLanguage(ReadBaseLanguage(HKEY_CURRENT_USER, GLROptionsBasePath));
    // Checked between the two steps, to show that sk comes from the base key and pl only from the
    // load.
    EXPECT_EQ(q.CurrentLanguage(), QStringLiteral("sk"));
    q.LoadFromRegistry(HKEY_CURRENT_USER, GLROptionsBasePath);
    EXPECT_EQ(q.CurrentLanguage(), QStringLiteral("pl"));
}

TEST_F(EditorOptions, MissingKeysAndUnreadableValuesChangeNothing)
{
    TGLROptions_ o;
    // A value that differs from the default, so a load that reset the field would be noticed.
    o.SetAreaScale(777);
    o.LoadFromRegistry(HKEY_CURRENT_USER, Base); // no key
    EXPECT_EQ(o.AreaScale(), 777);

    // As a number 500 would lie within the limits, so only its type can keep it out.
    WriteStr(QStringLiteral("AScale_m"), QStringLiteral("500"), Env()); // text where a number belongs
    WriteInt(QStringLiteral("CurrentLanguage"), 7); // number where a text belongs
    WriteInt(QStringLiteral("AScale_mm"), 250);
    WriteInt(QStringLiteral("PThumbH"), 99); // written, never read
    WriteInt(QStringLiteral("PTDefType"), 1);
    o.SetCurrentLanguage(QStringLiteral("en"));
    o.LoadFromRegistry(HKEY_CURRENT_USER, Base);
    EXPECT_EQ(o.AreaScale(), 777);
    EXPECT_EQ(o.CurrentLanguage(), QStringLiteral("en"));
    // The good values stored beside the unreadable ones are still taken: one bad entry does not
    // stop the load.
    EXPECT_EQ(o.AreaZoom(), 250);
    EXPECT_EQ(o.PointThumbHeight(), 48);
    EXPECT_EQ(o.PointSizeType(), 1);
}
