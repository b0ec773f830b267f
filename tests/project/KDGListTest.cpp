// The cartodiagram list: ids, the "KDGList" section with the definitions' own elements, failing definitions.
#include "ProjectTestSupport.h"
#include "support/XmlCompare.h"

#include "outside/uMRKDGDef.h"
#include "project/uKDGList.h"

namespace {

// A definition that refuses to write itself.
class TUnwritableDef : public TMRKDGDef {
public:
    // Returns the failure before touching the element or the count, so nothing is written for this
    // definition. Its other methods are inherited, so it can stand in a list like an ordinary one.
    HRESULT saveToXML(QDomElement &, qint32 &) override { return E_FAIL; }
};

// Every value set to something other than its default, two segments included.
void SetEverything(IMRKDGDef &d)
{
    // The markup characters here and the non-ASCII letters in the description come back equal only
    // if they are escaped and encoded properly on the way through XML.
    d.setName(QStringLiteral("Population <&>"));
    d.setDescription(QStringLiteral("Čeština"));
    d.setType(3);
    d.setFunction(2);
    // 0.1 has no exact binary form, and the next value is negative and very small, so writing too
    // few digits would load a different number.
    d.setC1(0.1);
    d.setC2(-2.5e-7);
    d.setValuesKind(5);
    d.setAlignment(7);
    d.setDepth(33);
    d.setSize(250);
    d.setShadow(1);
    d.setDescriptionExpression(QStringLiteral("[NAME]"));
    d.setHorizontal(1);
    d.setDiameterKind(5);
    d.setDiameterExpression(QStringLiteral("[POP]/1000"));
    d.setDescriptionShown(1);
    d.setDescriptionExpressionName(QStringLiteral("names"));
    d.setDiameterExpressionName(QStringLiteral("popK"));
    d.setDescriptionFontName(QStringLiteral("Serif"));
    d.setDescriptionFontSize(12);
    d.setDescriptionFontStyle(5);
    d.setDescriptionFontColor(0x123456);
    d.setSegmentFontColor(0xFFFFFF);
    d.setSegmentFontName(QStringLiteral("Mono"));
    d.setSegmentFontSize(7);
    d.setSegmentFontStyle(10);
    d.setSegmentDescriptionsShown(1);
    d.setDecimalPlaces(3);
    d.setRelativeValues(1);
    d.setTableName(QStringLiteral("towns"));
    d.setDatabaseName(QStringLiteral("census"));
    // Replaces whatever id the definition had before the call.
    d.setKdgId(42);
    d.setSideAngle(12.5);
    d.setActive(0);
    // Segments are addressed by position, so each one is added before its setters use index i. The
    // ASSERT macros return from the enclosing function, which must therefore return void; a
    // failure ends this helper, not the calling test.
    for (qint32 i = 0; i < 2; ++i) {
        qint32 index = -1, result = -1;
        ASSERT_EQ(d.addSegment(index, result), S_OK);
        ASSERT_EQ(d.setSegmentExpression(i, QStringLiteral("[A%1]").arg(i)), S_OK);
        ASSERT_EQ(d.setSegmentExpressionName(i, QStringLiteral("a%1").arg(i)), S_OK);
        ASSERT_EQ(d.setSegmentDescription(i, QStringLiteral("part %1").arg(i)), S_OK);
        ASSERT_EQ(d.setSegmentMainColor(i, 0x0000FF + i), S_OK);
        ASSERT_EQ(d.setSegmentSecondColor(i, 0x00FF00 + i), S_OK);
        // The values fall as i rises (hatch 53 then 52, line style 9 then 8, width 16 then 15), so
        // swapped segments would not compare equal.
        ASSERT_EQ(d.setSegmentHatch(i, 53 - i), S_OK);
        ASSERT_EQ(d.setSegmentLineColor(i, 0xFF0000 + i), S_OK);
        ASSERT_EQ(d.setSegmentLineStyle(i, 9 - i), S_OK);
        ASSERT_EQ(d.setSegmentLineWidth(i, 16 - i), S_OK);
    }
}

class KDGListTest : public ProjectTest {
protected:
    // TKDGItem_ gets its definition through this class registration. As a fixture member it is in
    // place before each test body builds its first item.
    TComClassOverride Definitions{PROGID_MRKDGDEF,
                                  [] { return ComPtr<IUnknown>(static_cast<IMRKDGDef *>(new TMRKDGDef)); }};

    // Does not check for an id already in the list; several tests rely on adding the same one
    // twice.
    int AddWithId(TKDGList_ &List, qint32 Id)
    {
        const int index = List.Append(std::make_unique<TKDGItem_>());
        List.GetItem(index)->Definition->setKdgId(Id);
        return index;
    }
    // The root of Xml is taken as the section itself, so it has to be the KDGList element and not
    // a project around it.
    static int Load(TKDGList_ &List, const QString &Xml)
    {
        QDomDocument doc;
        // EXPECT and not ASSERT, because ASSERT needs a function returning void.
        EXPECT_TRUE(bool(doc.setContent(Xml)));
        return List.LoadFromXML(doc.documentElement());
    }
    // The project root with the list's section.
    static QString Saved(const TKDGList_ &List, bool *Result = nullptr)
    {
        QDomDocument doc;
        QDomElement root = doc.createElement(QStringLiteral("Project"));
        doc.appendChild(root);
        const bool result = List.SaveToXML(root);
        if (Result)
            *Result = result;
        // An indent of -1 adds no whitespace at all, which lets a test compare the text exactly.
        return doc.toString(-1);
    }
};

} // namespace

TEST_F(KDGListTest, IdsAndTheirLookups)
{
    TKDGList_ list;
    EXPECT_EQ(list.NextFreeID(), 1);
    for (qint32 id : {1, 2, 4})
        AddWithId(list, id);
    // The smallest unused id is given, filling the gap between 2 and 4, and not the highest plus
    // one, which would be 5.
    EXPECT_EQ(list.NextFreeID(), 3);
    AddWithId(list, 2);
    // The second item with id 2 sits at index 3, but the lookup stops at the first match.
    EXPECT_EQ(list.IndexOfID(2), 1);
    EXPECT_EQ(list.IndexOfID(3), -1);
    // Four items were added, so 3 is the last valid index and 4 the first to throw.
    EXPECT_THROW(list.GetItem(4), EListError);
}

TEST_F(KDGListTest, LoadingTakesOnlyKdgChildrenAndKeepsDuplicateIds)
{
    TKDGList_ list;
    // The lower-case kdg does not count as a definition. A section with nothing usable in it still
    // loads successfully, hence 1 with no items.
    EXPECT_EQ(Load(list, QStringLiteral(R"(<KDGList><kdg ID="1" Name="lower"/><Other/></KDGList>)")), 1);
    EXPECT_EQ(list.Count(), 0);

    // Two definitions with one id: both load, the lookup finds the first.
    TKDGList_ source;
    AddWithId(source, 5);
    AddWithId(source, 5);
    source.GetItem(0)->Definition->setName(QStringLiteral("first"));
    source.GetItem(1)->Definition->setName(QStringLiteral("second"));
    QDomDocument doc;
    doc.setContent(Saved(source));
    // The list is still empty after the load above, so the two items counted next come from this
    // section alone.
    ASSERT_EQ(list.LoadFromXML(doc.documentElement().firstChildElement(QStringLiteral("KDGList"))), 1);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.GetItem(list.IndexOfID(5))->Definition->name(), QStringLiteral("first"));
}

TEST_F(KDGListTest, AnEmptyListWritesAnEmptySection)
{
    TKDGList_ list;
    bool result = false;
    EXPECT_EQ(Saved(list, &result), QStringLiteral("<Project><KDGList/></Project>"));
    EXPECT_TRUE(result);
    // A default-constructed QDomElement is null and cannot take a child, so saving reports false.
    EXPECT_FALSE(list.SaveToXML(QDomElement()));
}

TEST_F(KDGListTest, EveryValueSurvivesSaveLoadAndAssign)
{
    TKDGList_ list;
    AddWithId(list, 1);
    // This also changes the id from 1 to 42.
    SetEverything(*list.GetItem(0)->Definition);
    AddWithId(list, 7); // a definition with its defaults
    const QString saved = Saved(list);

    TKDGList_ loaded;
    QDomDocument doc;
    doc.setContent(saved);
    ASSERT_EQ(loaded.LoadFromXML(doc.documentElement().firstChildElement()), 1);
    ASSERT_EQ(loaded.Count(), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(loaded.GetItem(i)->Definition->data() == list.GetItem(i)->Definition->data()) << i;
    // Saving the loaded list again must give equivalent XML as well, a second check beside the
    // comparison of data().
    EXPECT_EQ(CanonicalXml(Saved(loaded)), CanonicalXml(saved));

    TKDGItem_ copy;
    qint32 result = -1;
    ASSERT_EQ(copy.Definition->assign(0, loaded.GetItem(0)->Definition.get(), result), S_OK);
    // The copy was taken from the loaded definition but is compared with the original, so a value
    // lost in loading or in assigning shows up here.
    EXPECT_TRUE(copy.Definition->data() == list.GetItem(0)->Definition->data());
}

TEST_F(KDGListTest, ADefinitionThatFailsToWriteFailsTheSection)
{
    TKDGList_ list;
    AddWithId(list, 1);
    // The failing definition takes the middle place, so there is one item before it and one after
    // it to show that saving goes on.
    list.GetItem(AddWithId(list, 2))->Definition = ComPtr<IMRKDGDef>(static_cast<IMRKDGDef *>(new TUnwritableDef));
    AddWithId(list, 3);
    bool result = true;
    const QString saved = Saved(list, &result);
    EXPECT_FALSE(result);
    QDomDocument doc;
    doc.setContent(saved);
    // Only the first and third definitions leave a KDG element; the failed one adds none to the
    // document.
    EXPECT_EQ(doc.elementsByTagName(QStringLiteral("KDG")).count(), 2); // the others are still written
}

TEST_F(KDGListTest, WithoutTheServerNoItemIsMade)
{
    // An empty factory takes the place of the fixture's one until the end of this test, so no
    // definition can be created.
    TComClassOverride none(PROGID_MRKDGDEF, {});
    EXPECT_ANY_THROW(TKDGItem_());
    TKDGList_ list;
    // The constructor throws, but loading turns that into the result 0 and leaves no half-made
    // item in the list.
    EXPECT_EQ(Load(list, QStringLiteral("<KDGList><KDG/></KDGList>")), 0);
    EXPECT_EQ(list.Count(), 0);
}
