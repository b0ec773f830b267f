// Colour scales, random colour lists and their XML form.
#include "colour/uColorLists.h"

#include <QDomDocument>
#include <gtest/gtest.h>

namespace {

QDomElement Parse(QDomDocument &Doc, const QString &Xml)
{
    EXPECT_TRUE(Doc.setContent(Xml));
    return Doc.documentElement();
}

// Writes the lists into a fresh document and reads them back into a new collection.
void RoundTrip(TColorLists_ &From, TColorLists_ &To)
{
    QDomDocument doc;
    QDomElement root = doc.createElement(QStringLiteral("Project"));
    doc.appendChild(root);
    From.SaveToXML(root, false);
    To.LoadFromNodeList({root.firstChildElement(QStringLiteral("ColorLists"))});
}

} // namespace

TEST(ColorScale, NewScaleRunsFromWhiteToBlack)
{
    TColorScale_ scale;
    ASSERT_EQ(scale.Count(), 100);
    const struct {
        int Index;
        TColor Color;
    } cases[] = {{0, 0xFFFFFF}, {1, RGB(252, 252, 252)}, {50, RGB(126, 126, 126)}, {98, RGB(3, 3, 3)}, {99, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(scale.GetColor(c.Index), c.Color) << c.Index;
    EXPECT_EQ(scale.PositionToIndex(5000), 50);
    EXPECT_EQ(scale.PositionToIndex(10000), 100);
}

TEST(ColorScale, StopsTakeOnlyFreeInnerPositions)
{
    TColorScale_ scale;
    EXPECT_EQ(scale.AddColorChange(7000, clRed), 1);
    for (int position : {0, 10000, 7000, -5, 12000})
        EXPECT_EQ(scale.AddColorChange(position, clBlue), -1) << position;
    EXPECT_EQ(scale.AddColorBreak(5000, clLime, clBlue), 1); // sorted before the stop at 7000
    EXPECT_EQ(scale.StopCount(), 4);
    // The break's left colour sits at its index, the right colour one further; the change stop at its own index.
    EXPECT_EQ(scale.GetColor(50), clLime);
    EXPECT_EQ(scale.GetColor(51), clBlue);
    EXPECT_EQ(scale.GetColor(70), clRed);
    // Between the break and the change stop the colours run from the right colour to the stop's colour.
    EXPECT_EQ(scale.GetColor(61), RGB(134, 0, 121)); // 10 of 19 steps from index 51 to 70
    // Recolouring the end keeps the stops.
    scale.SetEndColor(clYellow);
    EXPECT_EQ(scale.GetColor(99), clYellow);
    EXPECT_EQ(scale.GetColor(51), clBlue);
    scale.Clear();
    EXPECT_EQ(scale.StopCount(), 2);
    EXPECT_EQ(scale.GetColor(0), clWhite);
}

TEST(ColorScale, MovedStopsStaySortedAndRecolourTheScale)
{
    TColorScale_ scale;
    scale.SetStartColor(clBlack);
    scale.SetEndColor(clRed);
    scale.AddColorChange(3000, clBlue);
    scale.AddColorChange(7000, clLime);
    scale.GetItem(1)->SetPosition(8000); // the blue stop passes the green one
    EXPECT_EQ(scale.GetItem(1)->Position(), 7000);
    EXPECT_EQ(scale.GetItem(2)->Position(), 8000);
    EXPECT_EQ(scale.GetColor(80), clBlue);
    EXPECT_EQ(scale.GetColor(70), clLime);
    scale.GetItem(2)->SetPosition(20000); // clamped to the last inner position
    EXPECT_EQ(scale.GetItem(2)->Position(), 9999);
    EXPECT_EQ(scale.GetItem(2)->Index(), 100);
    scale.GetItem(0)->SetPosition(500); // the fixed stops stay
    EXPECT_EQ(scale.GetItem(0)->Position(), 0);
}

TEST(ColorLists, HLSToRGB)
{
    quint8 r, g, b;
    HLSToRGB(0, 0.5, 1, r, g, b);
    EXPECT_EQ(RGB(r, g, b), clRed);
    HLSToRGB(120, 0.5, 1, r, g, b);
    EXPECT_EQ(RGB(r, g, b), clLime);
    HLSToRGB(240, 0.5, 1, r, g, b);
    EXPECT_EQ(RGB(r, g, b), clBlue);
    for (double h : {0.0, 77.0, 200.0, 359.0}) {
        HLSToRGB(h, 0.4, 0, r, g, b);
        EXPECT_EQ(RGB(r, g, b), RGB(102, 102, 102)) << h;
    }
}

TEST(ColorLists, RandomListsGrowAndShrinkWithoutRedrawing)
{
    TRandomColors_ rgb;
    rgb.MinR = rgb.MaxR = 10;
    rgb.MinG = rgb.MaxG = 20;
    rgb.MinB = rgb.MaxB = 30;
    rgb.SetCount(5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(rgb.GetColor(i), RGB(10, 20, 30));

    THLSRandomColors_ hls;
    hls.SetCount(20);
    QList<TColor> first;
    for (int i = 0; i < 20; ++i)
        first << hls.GetColor(i);
    hls.SetCount(8);
    hls.SetCount(12);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(hls.GetColor(i), first[i]);

    // Single-valued ranges give one colour.
    hls.ResetRanges();
    hls.HueRanges.Clear();
    hls.HueRanges.AddRange(240, 240);
    hls.HueRanges.SingleValue = true;
    hls.LightnessRanges.SingleValue = true;
    hls.LightnessRanges.Clear();
    hls.LightnessRanges.AddRange(0.5, 0.5);
    hls.SaturationRanges.Clear();
    hls.SaturationRanges.AddRange(1, 1);
    hls.SaturationRanges.SingleValue = true;
    hls.SetCount(14);
    EXPECT_EQ(hls.GetColor(13), clBlue);
    EXPECT_EQ(hls.HueRanges.AddRange(2, 1), -1);
}

TEST(ColorLists, NameIgnoresCaseOnlyChanges)
{
    TRandomColors_ list;
    list.SetName(QStringLiteral("Reds"));
    list.SetName(QStringLiteral("REDS"));
    EXPECT_EQ(list.Name(), "Reds");
    list.SetName(QStringLiteral("Blues"));
    EXPECT_EQ(list.Name(), "Blues");
}

TEST(ColorLists, EveryKindComesBackFromXml)
{
    TColorLists_ lists;
    auto scale = std::make_unique<TColorScale_>();
    scale->SetName(QStringLiteral("scale"));
    scale->SetStartColor(clBlack);
    scale->SetEndColor(clRed);
    scale->AddColorChange(2500, clLime);
    scale->AddColorBreak(6000, clYellow, clNavy);
    scale->SetCount(40);
    auto rgb = std::make_unique<TRandomColors_>();
    rgb->SetName(QStringLiteral("rgb"));
    rgb->SetDescription(QStringLiteral("some colours"));
    rgb->Options = 2;
    rgb->MinR = 5;
    rgb->MaxB = 200;
    rgb->SaveColors = true;
    rgb->Default = true;
    rgb->SetCount(6);
    auto hls = std::make_unique<THLSRandomColors_>();
    hls->HueRanges.Clear();
    hls->HueRanges.AddRange(10.5, 20);
    hls->LightnessRanges.SingleValue = true;
    lists.Add(std::move(scale));
    lists.Add(std::move(rgb));
    lists.Add(std::move(hls));

    TColorLists_ back;
    RoundTrip(lists, back);
    ASSERT_EQ(back.Count(), 3);
    auto *s = dynamic_cast<TColorScale_ *>(back.GetItem(0));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Name(), "scale");
    EXPECT_EQ(s->Count(), 40);
    EXPECT_EQ(s->StartColor(), clBlack); // black is not written and reads back black
    EXPECT_EQ(s->EndColor(), clRed);
    ASSERT_EQ(s->StopCount(), 4);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(s->GetColor(i), static_cast<TColorScale_ *>(lists.GetItem(0))->GetColor(i)) << i;

    auto *r = dynamic_cast<TRandomColors_ *>(back.GetItem(1));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Description(), "some colours");
    EXPECT_EQ(r->Options, 2);
    EXPECT_EQ(r->MinR, 5);
    EXPECT_EQ(r->MaxB, 200);
    EXPECT_TRUE(r->Default);
    ASSERT_EQ(r->Count(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(r->GetColor(i), lists.GetItem(1)->GetColor(i)) << i; // saved colours are not drawn anew

    auto *h = dynamic_cast<THLSRandomColors_ *>(back.GetItem(2));
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(h->HueRanges.Count(), 1);
    EXPECT_EQ(h->HueRanges.GetItem(0).Min, 10.5);
    EXPECT_TRUE(h->LightnessRanges.SingleValue);
    EXPECT_FALSE(h->SaturationRanges.SingleValue);
}

TEST(ColorLists, ReaderSkipsUnknownKindsAndAppends)
{
    QDomDocument doc;
    const QDomElement e = Parse(doc, QStringLiteral(
        "<ColorLists><ColorList Name='zero' Kind='0'/><ColorList Name='four' Kind='4'/><ColorList Name='x' Kind='x'/>"
        "<ColorList Name='none'/><Other Kind='1'/>"
        "<ColorList Name='bad' Kind='1' Count='z'/><ColorList Name='ok' Kind='2' Count='10'>"
        "<Item Kind='1' Position='q' Color='#FF0000'/><Item Kind='3' Position='10'/><Item Kind='1' Position='5000' Color='red'/>"
        "</ColorList></ColorLists>"));
    TColorLists_ lists;
    lists.LoadFromNodeList({e, e});
    ASSERT_EQ(lists.Count(), 4);
    EXPECT_EQ(lists.GetItem(0)->Count(), 0); // read failed, the list is kept
    auto *scale = static_cast<TColorScale_ *>(lists.GetItem(1));
    EXPECT_EQ(scale->Name(), "ok");
    EXPECT_EQ(scale->StopCount(), 3);
    EXPECT_EQ(scale->GetColor(5), clRed);
    EXPECT_EQ(lists.IndexOfName(QStringLiteral("OK")), 1);
    EXPECT_EQ(lists.IndexOfName(QStringLiteral("zero")), -1);
    // Only an element named "ColorLists" is read.
    lists.LoadFromXML(e.firstChildElement());
    EXPECT_EQ(lists.Count(), 4);
}

TEST(ColorLists, WriterLeavesOutBuiltInListsWhenAsked)
{
    TColorLists_ lists;
    lists.Add(std::make_unique<TColorScale_>());
    lists.GetItem(0)->BuiltIn = true;
    QDomDocument doc;
    QDomElement root = doc.createElement(QStringLiteral("Project"));
    doc.appendChild(root);
    lists.SaveToXML(root, true);
    EXPECT_EQ(doc.toString(-1), "<Project><ColorLists/></Project>");
    lists.SaveToXML(root, false);
    const QDomElement written = root.lastChildElement().firstChildElement();
    EXPECT_EQ(written.tagName(), "ColorList");
    EXPECT_EQ(written.attribute("LeftColor"), "#FFFFFF");
    EXPECT_FALSE(written.hasAttribute("RightColor"));
    EXPECT_EQ(written.attribute("Kind"), "2");
    EXPECT_EQ(written.attribute("Count"), "100");
}

TEST(ColorLists, HostileCountsAndRangesEndTheRead)
{
    QDomDocument doc;
    const QDomElement e = Parse(doc, QStringLiteral(
        "<ColorLists><ColorList Kind='1' Count='2000000000'/><ColorList Kind='2' Count='-3'/>"
        "<ColorList Kind='3' Count='50'><Ranges ID='H'><Item Min='0.2' Max='0.4'/></Ranges>"
        "<Ranges ID='L'><Item Min='0.5' Max='0.5'/></Ranges><Ranges ID='S'/></ColorList></ColorLists>"));
    TColorLists_ lists;
    lists.LoadFromXML(e);
    ASSERT_EQ(lists.Count(), 3);
    EXPECT_EQ(lists.GetItem(0)->Count(), 0);
    EXPECT_EQ(lists.GetItem(1)->Count(), 100); // a scale keeps its own count
    // No whole degree lies in the hue range and the lightness range has no width: the draws still end.
    ASSERT_EQ(lists.GetItem(2)->Count(), 50);
    // The hue falls back to 0.2 degrees, a red: red is the largest channel, blue the smallest.
    for (int i = 0; i < 50; ++i) {
        const TColor c = lists.GetItem(2)->GetColor(i);
        EXPECT_GE(GetRValue(c), GetGValue(c)) << i;
        EXPECT_GE(GetGValue(c), GetBValue(c)) << i;
    }
}
