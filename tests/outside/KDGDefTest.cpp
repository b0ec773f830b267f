// The cartodiagram definition: defaults, every value through assign and its XML element, segment index checks,
// handler references.
#include "outside/uMRKDGDef.h"

#include "platform/uPlatformLog.h"

#include <QDomDocument>
#include <gtest/gtest.h>

namespace {

// Adds nothing to TComObject: the tests use only its identity and its reference count.
class TFakeHandler : public TComObject {};

// The cast picks the IMRKDGDef base before the pointer is wrapped; the ComPtr then owns the
// definition, so no test deletes it.
ComPtr<IMRKDGDef> NewDef() { return ComPtr<IMRKDGDef>(static_cast<IMRKDGDef *>(new TMRKDGDef)); }

// Every value of the interface set to something other than its default, two segments included.
void SetEverything(IMRKDGDef &d)
{
    // The angle brackets, the ampersand and the quotes have to be escaped in the XML attribute and
    // restored on reading.
    d.setName(QStringLiteral("Population <&> \"mix\""));
    d.setDescription(QStringLiteral("Čeština and more"));
    d.setType(9); // outside the list: held as given
    d.setFunction(3);
    // 0.1 has no exact binary form, so it comes back equal only if enough digits are written.
    d.setC1(0.1);
    d.setC2(-2.5e-7);
    d.setValuesKind(5);
    d.setAlignment(7);
    d.setDepth(33);
    d.setSize(250);
    d.setShadow(1);
    d.setDescriptionExpression(QStringLiteral("[NAME] + ' x'"));
    d.setHorizontal(1);
    d.setDiameterKind(5);
    d.setDiameterExpression(QStringLiteral("[POP]/1000"));
    d.setDescriptionShown(1);
    d.setDescriptionExpressionName(QStringLiteral("names"));
    d.setDiameterExpressionName(QStringLiteral("popK"));
    d.setDescriptionFontName(QStringLiteral("Serif"));
    d.setDescriptionFontSize(12);
    // Two style bits at once (1 | 4 = 5), so that a style kept as a single choice would be
    // noticed.
    d.setDescriptionFontStyle(1 | 4);
    d.setDescriptionFontColor(0x123456);
    d.setSegmentFontColor(0xFFFFFF);
    d.setSegmentFontName(QStringLiteral("Mono"));
    d.setSegmentFontSize(7);
    d.setSegmentFontStyle(2 | 8);
    d.setSegmentDescriptionsShown(1);
    d.setDecimalPlaces(3);
    d.setRelativeValues(1);
    d.setTableName(QStringLiteral("towns"));
    d.setDatabaseName(QStringLiteral("census"));
    d.setKdgId(42);
    // Must come back as 400: the angle is not brought into the range 0 to 360.
    d.setSideAngle(400.0);
    d.setActive(0);
    // Both start at -1, so the checks in the loop prove that addSegment wrote them.
    qint32 index = -1, result = -1;
    for (int i = 0; i < 2; ++i) {
        // An ASSERT macro returns from the function it stands in, which is why this helper returns
        // void; a failure here ends the helper and not the calling test.
        ASSERT_EQ(d.addSegment(index, result), S_OK);
        ASSERT_EQ(index, i);
        ASSERT_EQ(result, 0);
        ASSERT_EQ(d.setSegmentExpression(i, QStringLiteral("[A%1]").arg(i)), S_OK);
        ASSERT_EQ(d.setSegmentExpressionName(i, QStringLiteral("a%1").arg(i)), S_OK);
        ASSERT_EQ(d.setSegmentDescription(i, QStringLiteral("men & women %1").arg(i)), S_OK);
        // The loop index makes the segments differ: the main colour is 255 in segment 0 and 256 in
        // segment 1, so values stored under the wrong segment show up.
        ASSERT_EQ(d.setSegmentMainColor(i, 0x0000FF + i), S_OK);
        ASSERT_EQ(d.setSegmentSecondColor(i, 0x00FF00 + i), S_OK);
        ASSERT_EQ(d.setSegmentHatch(i, 53 - i), S_OK);
        ASSERT_EQ(d.setSegmentLineColor(i, 0xFF0000 + i), S_OK);
        ASSERT_EQ(d.setSegmentLineStyle(i, 9 - i), S_OK);
        ASSERT_EQ(d.setSegmentLineWidth(i, 16 - i), S_OK);
    }
}

} // namespace

TEST(KDGDef, NewDefinitionHasTheDefaults)
{
    ComPtr<IMRKDGDef> d = NewDef();
    EXPECT_EQ(d->type(), 0);
    EXPECT_EQ(d->size(), 100);
    EXPECT_EQ(d->alignment(), 4);
    EXPECT_EQ(d->function(), 0);
    EXPECT_EQ(d->c1(), 0.0);
    EXPECT_EQ(d->c2(), 1.0);
    EXPECT_EQ(d->valuesKind(), 0);
    EXPECT_EQ(d->diameterKind(), 0);
    EXPECT_EQ(d->depth(), 0);
    EXPECT_EQ(d->shadow(), 0);
    EXPECT_EQ(d->descriptionShown(), 0);
    EXPECT_EQ(d->segmentDescriptionsShown(), 0);
    // Both fonts share the same defaults. The braced list needs elements of one type, so the
    // fields of both tuples have to agree in type and order.
    for (const auto &[name, size, color] :
         {std::tuple{d->descriptionFontName(), d->descriptionFontSize(), d->descriptionFontColor()},
          std::tuple{d->segmentFontName(), d->segmentFontSize(), d->segmentFontColor()}}) {
        EXPECT_EQ(name, QStringLiteral("sans-serif"));
        EXPECT_EQ(size, 8);
        EXPECT_EQ(color, clBlack);
    }
    EXPECT_EQ(d->decimalPlaces(), 0);
    EXPECT_EQ(d->kdgId(), 0);
    EXPECT_EQ(d->segmentCount(), 0);
}

TEST(KDGDef, EveryValueSurvivesXmlAndAssignHandlersOnlyAssign)
{
    ComPtr<IMRKDGDef> source = NewDef();
    SetEverything(*source);
    // Three separate objects, so that a handler stored in the wrong place is told apart by its
    // identity.
    ComPtr<IUnknown> diameter(new TFakeHandler), description(new TFakeHandler), segment(new TFakeHandler);
    ASSERT_EQ(source->setDiameterHandler(OleVariant(diameter)), S_OK);
    ASSERT_EQ(source->setDescriptionHandler(OleVariant(description)), S_OK);
    // Only segment 1 gets a handler; segment 0 stays without one to show later that assign does
    // not spread it.
    ASSERT_EQ(source->setSegmentHandler(1, OleVariant(segment)), S_OK);

    // XML: one "KDG" element under the parent, read back into a fresh definition.
    QDomDocument doc;
    QDomElement root = doc.createElement(QStringLiteral("KDGList"));
    doc.appendChild(root);
    qint32 value = -1;
    ASSERT_EQ(source->saveToXML(root, value), S_OK);
    EXPECT_EQ(value, 0);
    ASSERT_EQ(root.childNodes().count(), 1);
    const QDomElement kdg = root.firstChildElement();
    EXPECT_EQ(kdg.tagName(), QStringLiteral("KDG"));
    EXPECT_EQ(kdg.attribute(QStringLiteral("C1")), QStringLiteral("0.10000000000000001")); // 17 digits, '.'
    EXPECT_EQ(kdg.firstChildElement(QStringLiteral("Segments")).firstChildElement().attribute(QStringLiteral("MainColor")),
              QStringLiteral("255"));
    // Going through text and a second parse, rather than reading the same tree, brings escaping
    // and number formatting into the test.
    const QString text = doc.toString();
    QDomDocument reread;
    ASSERT_TRUE(reread.setContent(text));
    ComPtr<IMRKDGDef> loaded = NewDef();
    qint32 result = -1;
    ASSERT_EQ(loaded->loadFromXML(reread.documentElement().firstChildElement(), result), S_OK);
    EXPECT_EQ(result, 0);
    // This holds although the loaded definition has no handlers, so data() equality says nothing
    // about handlers; they are checked one by one below.
    EXPECT_TRUE(loaded->data() == source->data()) << text.toStdString();
    EXPECT_EQ(loaded->c1(), 0.1);
    EXPECT_EQ(loaded->sideAngle(), 400.0);
    EXPECT_EQ(loaded->type(), 9);
    EXPECT_FALSE(loaded->diameterHandler());
    EXPECT_FALSE(loaded->descriptionHandler());
    ComPtr<IUnknown> h;
    ASSERT_EQ(loaded->segmentHandler(1, h), S_OK);
    EXPECT_FALSE(h);

    // assign: every value and the handler references.
    ComPtr<IMRKDGDef> copy = NewDef();
    // The copy starts with a segment of its own. Were the source's segments appended instead of
    // replacing it, the copy would have three and not two.
    qint32 extra = -1;
    copy->addSegment(extra, result); // replaced by the source's segments
    ASSERT_EQ(copy->assign(0, source.get(), result), S_OK);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(copy->data() == source->data());
    EXPECT_TRUE(SameObject(copy->diameterHandler().get(), diameter.get()));
    EXPECT_TRUE(SameObject(copy->descriptionHandler().get(), description.get()));
    ASSERT_EQ(copy->segmentHandler(1, h), S_OK);
    EXPECT_TRUE(SameObject(h.get(), segment.get()));
    ASSERT_EQ(copy->segmentHandler(0, h), S_OK);
    EXPECT_FALSE(h);
    // A null source is refused with E_POINTER.
    EXPECT_EQ(copy->assign(0, nullptr, result), E_POINTER);
}

TEST(KDGDef, SegmentIndexOutsideTheListChangesNothing)
{
    ComPtr<IMRKDGDef> d = NewDef();
    SetEverything(*d);
    // A copy of the values, taken before the refused calls and compared after all of them.
    const TMRKDGData before = d->data();
    // One below the first index, the first one past the two segments (0 and 1), and one far
    // outside.
    for (qint32 index : {-1, 2, 1000}) {
        SCOPED_TRACE(index);
        QString s;
        // The 7s are markers: a getter that fails must leave the caller's variable as it was.
        TColor c = 7;
        qint32 n = 7;
        ComPtr<IUnknown> h;
        // The initializers run in order, so all getters and setters have been called before the
        // first result is checked.
        const HRESULT results[] = {
            d->segmentExpression(index, s), d->setSegmentExpression(index, "x"),
            d->setSegmentHandler(index, OleVariant(ComPtr<IUnknown>(new TFakeHandler))),
            d->segmentMainColor(index, c), d->setSegmentMainColor(index, 1),
            d->segmentSecondColor(index, c), d->setSegmentSecondColor(index, 1),
            d->segmentHatch(index, n), d->setSegmentHatch(index, 1),
            d->segmentLineColor(index, c), d->setSegmentLineColor(index, 1),
            d->segmentLineStyle(index, n), d->setSegmentLineStyle(index, 1),
            d->segmentLineWidth(index, n), d->setSegmentLineWidth(index, 1),
            d->segmentExpressionName(index, s), d->setSegmentExpressionName(index, "x"),
            d->segmentDescription(index, s), d->setSegmentDescription(index, "x"),
            d->segmentHandler(index, h),
        };
        for (HRESULT hr : results)
            EXPECT_EQ(hr, DISP_E_BADINDEX);
        EXPECT_TRUE(s.isEmpty());
        EXPECT_EQ(c, 7u);
        EXPECT_EQ(n, 7);
    }
    EXPECT_TRUE(d->data() == before);
}

TEST(KDGDef, HandlersHoldOneReferenceAndGoWithTheirSegment)
{
    ComPtr<IMRKDGDef> d = NewDef();
    qint32 index, result;
    d->addSegment(index, result);
    // Two segments are needed because the segment case below uses index 1.
    d->addSegment(index, result);
    auto *raw = new TFakeHandler;
    ComPtr<IUnknown> handler(raw);
    ASSERT_EQ(raw->RefCount(), 1u);

    struct Case {
        const char *what;
        std::function<HRESULT(const OleVariant &)> set;
    };
    const Case cases[] = {
        {"diameter", [&](const OleVariant &v) { return d->setDiameterHandler(v); }},
        {"description", [&](const OleVariant &v) { return d->setDescriptionHandler(v); }},
        {"segment", [&](const OleVariant &v) { return d->setSegmentHandler(1, v); }},
    };
    // The same sequence for each place a handler can be kept. The count goes from 1 to 2 when set,
    // stays 2 when set again (the old reference is released), stays 2 when a string is refused
    // (the old handler is kept), and returns to 1 when an empty variant clears it.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.set(OleVariant(handler)), S_OK);
        EXPECT_EQ(raw->RefCount(), 2u);
        ASSERT_EQ(c.set(OleVariant(handler)), S_OK); // set again: still one reference
        EXPECT_EQ(raw->RefCount(), 2u);
        EXPECT_EQ(c.set(OleVariant(QStringLiteral("not a handler"))), E_INVALIDARG);
        EXPECT_EQ(raw->RefCount(), 2u);
        ASSERT_EQ(c.set(OleVariant()), S_OK);
        EXPECT_EQ(raw->RefCount(), 1u);
    }

    // A segment's handler leaves with the segments.
    ASSERT_EQ(d->setSegmentHandler(1, OleVariant(handler)), S_OK);
    ASSERT_EQ(d->deleteAllSegments(result), S_OK);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(d->segmentCount(), 0);
    EXPECT_EQ(raw->RefCount(), 1u);
}

TEST(KDGDef, LoadTakesOnlyKdgElementsAndDefaultsWhatIsUnreadable)
{
    QStringList logged;
    // The sink captures the local list by reference, so it may stay installed only while that list
    // lives.
    SetPlatformLogSink([&](int, const QString &, const QString &text) { logged << text; });
    QDomDocument doc;
    // The values are unreadable in different ways: words, an empty text, a decimal comma, and an
    // ID of 99999999999, beyond the 32-bit maximum of 2147483647. SideAngle, Name and the first
    // MainColor are readable.
    ASSERT_TRUE(doc.setContent(QStringLiteral(
        "<r><kdg Name=\"lower\"/>"
        "<KDG Name=\"junk\" Type=\"pie\" Size=\"\" C1=\"1,5\" C2=\"x\" ID=\"99999999999\" SideAngle=\"12.5\">"
        "<DescriptionFont Size=\"big\" Color=\"red\"/>"
        "<Segments><Segment MainColor=\"255\" Hatch=\"many\"/><Segment/></Segments></KDG></r>")));
    ComPtr<IMRKDGDef> d = NewDef();
    // Filling the definition first shows whether loading resets it: a Size that cannot be read
    // must not stay at 250.
    SetEverything(*d);
    const TMRKDGData before = d->data();
    qint32 result = -1;
    // The tag is compared with its case, so "kdg" is refused like a null element, and the refusal
    // comes before any value is touched.
    EXPECT_EQ(d->loadFromXML(doc.documentElement().firstChildElement(QStringLiteral("kdg")), result), E_INVALIDARG);
    EXPECT_EQ(d->loadFromXML(QDomElement(), result), E_INVALIDARG);
    EXPECT_TRUE(d->data() == before);

    ASSERT_EQ(d->loadFromXML(doc.documentElement().firstChildElement(QStringLiteral("KDG")), result), S_OK);
    SetPlatformLogSink(nullptr);
    EXPECT_EQ(result, 0);
    // A default-constructed record plus the few readable values; the unreadable ones and the
    // absent ones are both left at their defaults.
    TMRKDGData expected;
    expected.Name = QStringLiteral("junk");
    expected.SideAngle = 12.5;
    TMRKDGSegment first;
    first.MainColor = 255;
    expected.Segments = {first, TMRKDGSegment()};
    EXPECT_TRUE(d->data() == expected);
    // The quotes belong to the searched text, so the whole attribute name must appear in the log.
    // At least one message is asked for because a name such as Size occurs in more than one
    // element.
    for (const char *name : {"\"Type\"", "\"Size\"", "\"C1\"", "\"C2\"", "\"ID\"", "\"Hatch\"", "\"Color\""})
        EXPECT_TRUE(logged.filter(QLatin1String(name)).size() >= 1) << name;
}
