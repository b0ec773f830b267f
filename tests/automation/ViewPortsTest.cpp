// View ports: a map window's view history and the project's named view ports with their "ViewPorts" section.
#include "project/ProjectTestSupport.h"
#include "support/XmlCompare.h"

#include "automation/uINamedViewPorts.h"
#include "project/uViewPorts.h"

namespace {

// Switches the run time's decimal separator for one test.
class TDecimalSeparator {
public:
    // FSaved is copied in the initialiser list, before the body changes the global settings; the
    // other way round the changed values would be restored. As the settings are global, everything
    // that formats or parses through them is affected while the object lives.
    explicit TDecimalSeparator(QChar Separator)
        : FSaved(FormatSettings())
    {
        FormatSettings().DecimalSeparator = Separator;
        // The thousands separator moves out of the way so that the two never coincide: a decimal
        // comma gets a point, anything else gets a comma.
        FormatSettings().ThousandSeparator = Separator == QLatin1Char(',') ? QLatin1Char('.') : QLatin1Char(',');
    }
    // Restoring in the destructor also covers a test that an assertion leaves early, so later
    // tests do not inherit the separator.
    ~TDecimalSeparator() { FormatSettings() = FSaved; }

private:
    TFormatSettings FSaved;
};

// The history's views by their HMin, oldest first.
QList<double> Views(const TViewPorts_ &History)
{
    // HMin serves as the label of a view in these tests, so each recorded view gets its own value.
    QList<double> views;
    for (int i = 0; i < History.Count(); ++i)
        views << History.GetItem(i)->HMin;
    return views;
}

// Only HMin varies; the coordinate system, the remaining extent and the angle are fixed. The
// history's Add takes neither a scale nor a description.
void Record(TViewPorts_ &History, double HMin) { History.Add(1001, HMin, 2.0, 3.0, 4.0, 0.0); }

QDomDocument Parse(const QString &Xml)
{
    QDomDocument doc;
    // An EXPECT, because the fatal assertions cannot be used in a function that returns a value.
    // On bad XML the test goes on with the document as it is.
    EXPECT_TRUE(bool(doc.setContent(Xml))) << Xml.toStdString();
    return doc;
}

// The names of the list's items.
QStringList Names(const TNamedViewPorts_ &List)
{
    QStringList names;
    for (int i = 0; i < List.Count(); ++i)
        names << List.GetItem(i)->Description;
    return names;
}

QString Saved(const TNamedViewPorts_ &List)
{
    QDomDocument doc;
    QDomElement root = doc.createElement(QStringLiteral("Project"));
    doc.appendChild(root);
    List.SaveToXML(root);
    // An indent of -1 writes no line breaks, so results can be compared as one string.
    return doc.toString(-1);
}

} // namespace

TEST(ViewHistory, StepsBackAndForthAndRecordsLikeABrowser)
{
    TViewPorts_ history;
    EXPECT_EQ(history.Count(), 0);
    EXPECT_EQ(history.Current(), nullptr);
    // An empty history offers no step in either direction, and stepping all the same gives null
    // and leaves the index at -1.
    EXPECT_FALSE(history.AvailableNext() || history.AvailablePrevious());
    EXPECT_EQ(history.Next(), nullptr);
    EXPECT_EQ(history.Previous(), nullptr);
    EXPECT_EQ(history.CurrentIndex(), -1);

    for (double v : {1.0, 2.0, 3.0}) // A, B, C
        Record(history, v);
    // Previous() moves first and then returns the view it arrived at: from C at index 2 to B, then
    // to A. The third call finds nothing older, returns null and stays at index 0.
    EXPECT_EQ(history.Previous()->HMin, 2.0);
    EXPECT_EQ(history.Previous()->HMin, 1.0);
    EXPECT_EQ(history.Previous(), nullptr);
    EXPECT_EQ(history.CurrentIndex(), 0);
    EXPECT_TRUE(history.AvailableNext());
    Record(history, 4.0); // D
    // Recording while standing on A drops the views ahead of it, B and C, so 1, 2, 3 becomes 1, 4
    // and there is nothing to step forward to.
    EXPECT_EQ(Views(history), QList<double>({1.0, 4.0}));
    EXPECT_EQ(history.Current()->HMin, 4.0);
    EXPECT_FALSE(history.AvailableNext());
    EXPECT_EQ(history.Current()->Scale, 0);
    EXPECT_TRUE(history.Current()->Description.isEmpty());

    history.Clear();
    EXPECT_EQ(history.Current(), nullptr);
    Record(history, 9.0);
    // Clear() also resets the position; a leftover index would put the first new view in the wrong
    // place.
    EXPECT_EQ(history.CurrentIndex(), 0);
    EXPECT_EQ(history.Count(), 1);
}

TEST(ViewHistory, KeepsTheNewestThirtyTwo)
{
    TViewPorts_ history;
    for (int i = 1; i <= 33; ++i)
        Record(history, i);
    // The 33rd view pushes out the oldest: view 1 is gone, index 0 holds 2, and the current view
    // 33 sits at index 31.
    EXPECT_EQ(history.Count(), 32);
    EXPECT_EQ(history.CurrentIndex(), 31);
    EXPECT_EQ(history.GetItem(0)->HMin, 2.0);
    EXPECT_EQ(history.Current()->HMin, 33.0);
    EXPECT_FALSE(history.AvailableNext());
    // 31 steps lead from index 31 down to index 0.
    for (int i = 0; i < 31; ++i)
        history.Previous();
    EXPECT_EQ(history.Current()->HMin, 2.0);
    Record(history, 40);
    // Even in a full history the views ahead are cut off: 31 are dropped, and 2 and 40 remain.
    EXPECT_EQ(Views(history), QList<double>({2.0, 40.0}));
}

TEST(NamedViewPorts, ListOperationsAndTwins)
{
    RegisterViewPortTwins(); // as the application object does when it starts
    TNamedViewPorts_ list;
    TViewPort_ *a = list.Add(QStringLiteral("Centre"), 1001, 1, 2, 3, 4, 5000, 0);
    EXPECT_EQ(list.IndexOf(QStringLiteral("Centre")), 0);
    // Names are compared with regard to case.
    EXPECT_EQ(list.IndexOf(QStringLiteral("centre")), -1);
    list.Add(QStringLiteral("Centre"), 1001, 1, 2, 3, 4, 5000, 0); // no duplicate check
    auto own = new TViewPort_;
    own->Description = QStringLiteral("Mine");
    // AddItem() returns the very object it was given. The test does not delete it afterwards, as
    // the list holds it from here on.
    EXPECT_EQ(list.AddItem(own), own);
    EXPECT_EQ(Names(list), QStringList({"Centre", "Centre", "Mine"}));
    EXPECT_EQ(list.IndexOf(QStringLiteral("Mine")), 2);

    // The twins point back to their objects, and no longer once these are gone.
    ComPtr<INamedViewPort> twin = a->Twin();
    EXPECT_EQ(twin->ViewPort(), a);
    EXPECT_EQ(list.Twin()->List(), &list);
    // The ComPtr keeps the twin alive past the removal, so it can still be asked. After this line
    // a must not be used any more, only the twin.
    list.Remove(a);
    EXPECT_EQ(twin->ViewPort(), nullptr);
    TViewPort_ stranger;
    // The stranger lives on the stack and was never in the list, so Remove() has to leave it
    // alone. Of the three items only the first has gone, which makes two.
    list.Remove(&stranger);
    EXPECT_EQ(list.Count(), 2);
    // Two items have the indices 0 and 1, so 2 is the first one out of range.
    EXPECT_THROW(list.GetItem(2), EListError);
}

TEST(NamedViewPorts, ReadingSkipsElementsWithoutTheirRequiredValues)
{
    const QDomDocument doc = Parse(QStringLiteral(R"(<Project>
        <ViewPorts>
            <ViewPort Description="full" HMin="1.5" VMin="-2" HSize="100" VSize="50.25" CoordSys="1001" Scale="5000" Angle="12.5"/>
            <ViewPort Description="noScale" HMin="1" VMin="2" HSize="3" VSize="4" CoordSys="1001"/>
            <ViewPort HMin="1" VMin="2" HSize="3" VSize="4" CoordSys="1001" Scale="0"/>
            <ViewPort Description="comma" HMin="1,5" VMin="2" HSize="3" VSize="4" CoordSys="1" Scale="1"/>
            <ViewPort Description="badCS" HMin="1" VMin="2" HSize="3" VSize="4" CoordSys="x" Scale="1"/>
            <ViewPort Description="badAngle" HMin="1" VMin="2" HSize="3" VSize="4" CoordSys="1" Scale="1" Angle="a"/>
            <ViewPort Description="noVSize" HMin="1" VMin="2" HSize="3" CoordSys="1" Scale="1"/>
            <viewport Description="lower" HMin="1" VMin="2" HSize="3" VSize="4" CoordSys="1" Scale="1"/>
            <Other Description="other" HMin="1" VMin="2" HSize="3" VSize="4" CoordSys="1" Scale="1"/>
        </ViewPorts>
        <MapWindow><ViewPort Description="window" HMin="1" VMin="2" HSize="3" VSize="4" CoordSys="1" Scale="1"/></MapWindow>
        <ViewPorts><ViewPort Description="second" HMin="1" VMin="2" HSize="3" VSize="4" CoordSys="1" Scale="1"/></ViewPorts>
    </Project>)"));
    // The file format must not depend on the user's settings, so the same document is read under
    // both separators and has to give the same values.
    for (QChar separator : {QLatin1Char('.'), QLatin1Char(',')}) {
        TDecimalSeparator locale(separator);
        TNamedViewPorts_ list;
        // The list of elements holds both ViewPorts sections in document order, and their items
        // end up in one list.
        list.LoadFromXML(doc.elementsByTagName(QStringLiteral("ViewPorts")));
        // Five of the elements are kept. A missing description is read as empty text, "1,5" passes
        // as a number, and the tag name is matched without regard to case. A missing scale or size
        // and an unreadable coordinate system drop the element; so does an unreadable angle,
        // although the angle may be left out. The view port under MapWindow lies outside the
        // sections.
        ASSERT_EQ(Names(list), QStringList({"full", "", "comma", "lower", "second"})) << separator.toLatin1();
        const TViewPort_ *full = list.GetItem(0);
        EXPECT_EQ(full->HMin, 1.5);
        EXPECT_EQ(full->VMin, -2.0);
        EXPECT_EQ(full->HSize, 100.0);
        EXPECT_EQ(full->VSize, 50.25);
        EXPECT_EQ(full->CoordSys, 1001);
        EXPECT_EQ(full->Scale, 5000);
        EXPECT_EQ(full->Angle, 12.5);
        EXPECT_EQ(list.GetItem(1)->Angle, 0.0);
        // The decimal comma is understood under either separator.
        EXPECT_EQ(list.GetItem(2)->HMin, 1.5);
    }
}

TEST(NamedViewPorts, SectionSurvivesWriteAndReadUnderAnyLocale)
{
    TNamedViewPorts_ empty;
    // The section element is written even when the list is empty.
    EXPECT_EQ(Saved(empty), QStringLiteral("<Project><ViewPorts/></Project>"));

    // With a decimal comma in force, a number written through the settings would come out as
    // 1234,5 and fail the comparison below.
    TDecimalSeparator locale(QLatin1Char(','));
    TNamedViewPorts_ list;
    // The description holds the characters XML has to escape, and the numbers include a small
    // fraction that must keep its digits.
    list.Add(QStringLiteral("Prague <centre> & \"old town\""), 1001, -742123.125, -1043456.75, 1234.5, 0.000125,
             25000, 12.5);
    // The extremes of the number format: 15 significant digits, an exponent for 1e-7 and none for
    // 123456789012345.
    list.Add(QStringLiteral("Tiny"), 2001, 14.4166666666667, 50.0833333333333, 1e-7, 123456789012345.0, 0, -90);
    const QString saved = Saved(list);
    EXPECT_EQ(CanonicalXml(saved),
              CanonicalXml(QStringLiteral(
                  R"(<Project><ViewPorts>)"
                  R"(<ViewPort Description="Prague &lt;centre> &amp; &quot;old town&quot;" HMin="-742123.125" VMin="-1043456.75" HSize="1234.5" VSize="0.000125" CoordSys="1001" Scale="25000" Angle="12.5"/>)"
                  R"(<ViewPort Description="Tiny" HMin="14.4166666666667" VMin="50.0833333333333" HSize="1E-7" VSize="123456789012345" CoordSys="2001" Scale="0" Angle="-90"/>)"
                  R"(</ViewPorts></Project>)")));
    TNamedViewPorts_ back;
    back.LoadFromXML(Parse(saved).elementsByTagName(QStringLiteral("ViewPorts")));
    // Written, read and written again, the text must be identical. The comma is still in force, so
    // this covers reading as well.
    EXPECT_EQ(Saved(back), saved);
    EXPECT_EQ(back.GetItem(1)->HSize, 1e-7);
}
