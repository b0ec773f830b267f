// Default colours and symbols: defaults, the "DefaultColorSymbol" children read and written, the checked symbol
// and the preview.
#include "ProjectTestSupport.h"

#include "platform/uClock.h"
#include "project/uColorSymbolSett.h"
#include "symbolmodel/uSymObjects8Library.h"
#include "transfers/uSymbolLibs.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

namespace {

// The ids are set by hand so that the XML in the tests can name a library. 999, used further down,
// belongs to neither of the two.
constexpr qint32 DefaultLib = 100;
constexpr qint32 OtherLib = 200;

// Builds a library from bare symbol ids, one list for each geometry, with empty names, because the
// lookups tested here go by id. An empty initializer list leaves that geometry without symbols, as
// the lines of the "Other" library.
std::shared_ptr<const TSymbolLibrary_> MakeLibrary(std::initializer_list<qint32> Points, std::initializer_list<qint32> Lines,
                                             std::initializer_list<qint32> Areas)
{
    auto library = std::make_shared<TSymbolLibrary_>();
    qint32 index = 0;
    for (qint32 id : Points)
        library->Points->AddNewSymbol(QString(), id, index);
    for (qint32 id : Lines)
        library->Lines->AddNewSymbol(QString(), id, index);
    for (qint32 id : Areas)
        library->Areas->AddNewSymbol(QString(), id, index);
    return library;
}

// The host through which the settings find their libraries and report a change. It owns the
// library list, says which entry is the default one and counts the reports, so a test can tell a
// silent load from one that changed the project.
class TSymbolHost : public TTestProjectHost {
public:
    TSymbolLibsList Libs;
    // A position in Libs, not a library id. Position 0 is the library with id 100, because SetUp
    // adds that one first.
    qint32 DefaultIndex = 0;
    int Modified = 0;
    TSymbolLibsList *SymbolLibs() override { return &Libs; }
    qint32 DefaultSymbolLibIndex() override { return DefaultIndex; }
    // Counts the report and hands back no project. Tests that look at the counter set it to 0
    // themselves or start from a new fixture.
    TMRProject_ *MarkProjectModified() override
    {
        ++Modified;
        return nullptr;
    }
};

// A painter that records what it is told.
class TRecordingPaint : public TComObject, public ISymbolPaint {
public:
    // One text for each recorded call, in the order of the calls, so comparing the whole list
    // checks order as well as values.
    QStringList Calls;
    // Start values that no test sets itself. When they turn up again at the end of Calls, the
    // caller must have read them first and put them back.
    TColor FColor = 0x123456, FBack = 0x654321;
    qint32 FSymbol = 77;
    qint32 geometryKind() override { return 1; }
    HRESULT setGeometryKind(qint32 v) override
    {
        Calls << QStringLiteral("geometry %1").arg(v);
        return S_OK;
    }
    TColor color() override { return FColor; }
    // Colours are recorded in hexadecimal without leading zeros, so 0x0000FF becomes "color ff".
    void setColor(TColor v) override { Calls << QStringLiteral("color %1").arg(v, 0, 16); FColor = v; }
    TColor backColor() override { return FBack; }
    void setBackColor(TColor v) override { Calls << QStringLiteral("back %1").arg(v, 0, 16); FBack = v; }
    bool colorFromSymbol() override { return false; }
    void setColorFromSymbol(bool v) override { Calls << QStringLiteral("fromSymbol %1").arg(v); }
    OleVariant library() override { return {}; }
    HRESULT setLibrary(const OleVariant &) override { return S_OK; }
    qint32 symbolNumber() override { return FSymbol; }
    void setSymbolNumber(qint32 v) override { Calls << QStringLiteral("symbol %1").arg(v); FSymbol = v; }
    OleVariant transfer() override { return {}; }
    HRESULT setTransfer(const OleVariant &) override { return S_OK; }
    OleVariant value() override { return {}; }
    // Setters with an empty body leave no trace in Calls. A test that has to see one of them must
    // first make it record, and then the expected lists of the other tests may grow too.
    void setValue(const OleVariant &) override { }
    qint32 sampleForm() override { return 0; }
    void setSampleForm(qint32 v) override { Calls << QStringLiteral("form %1").arg(v); }
    qint32 pointMode() override { return 0; }
    void setPointMode(qint32 v) override { Calls << QStringLiteral("mode %1").arg(v); }
    qint32 paintMode() override { return 0; }
    void setPaintMode(qint32) override { }
    qint32 painterOption() override { return 0; }
    void setPainterOption(qint32) override { }
    qint32 styleOption() override { return 0; }
    void setStyleOption(qint32) override { }
    qint32 relTextScale() override { return 600; }
    void setRelTextScale(qint32) override { }
    qint32 textScale() override { return 1000; }
    void setTextScale(qint32) override { }
    double sizeFactor() override { return 1.0; }
    void setSizeFactor(double) override { }
    QString sampleText() override { return {}; }
    void setSampleText(const QString &) override { }
    // Records the rectangle and draws nothing, so tests with this painter check the calls and not
    // the pixels.
    HRESULT paint(QPainter &, const QRect &r) override
    {
        Calls << QStringLiteral("paint %1 %2 %3 %4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
        return S_OK;
    }
    qint32 resolvedNumber() override { return FSymbol; }
};

class ColorSymbolSettTest : public ProjectTest {
protected:
    // Host is declared before Project and therefore destroyed after it. The project is given a
    // pointer to the host in SetUp, so the order of these two members matters.
    TSymbolHost Host;
    TMRProject_ Project;

    // The libraries must be in the list before the project is attached: attaching creates the
    // default settings, and these look up the default library at once.
    void SetUp() override
    {
        ProjectTest::SetUp();
        // The default library holds point 0 and 5, line 0, area 1 and 7; the other one point 9 and area 1002.
        Host.Libs.AddSymbolLibrary("Std", "", "/libs/std.sli", MakeLibrary({0, 5}, {0}, {1, 7}), DefaultLib);
        Host.Libs.AddSymbolLibrary("Other", "", "/libs/other.sli", MakeLibrary({9}, {}, {1002}), OtherLib);
        Project.AttachApplication(&Host);
    }

    // The caller supplies the document and keeps it while it uses the returned element. The check
    // is an EXPECT because an ASSERT cannot be used in a function that returns a value; after a
    // failed parse the element is null.
    static QDomElement Parse(QDomDocument &Doc, const QString &Xml)
    {
        EXPECT_TRUE(bool(Doc.setContent(Xml)));
        return Doc.documentElement();
    }
};

} // namespace

TEST_F(ColorSymbolSettTest, NewSettingsTakeTheirKindsDefaultsInTheDefaultLibrary)
{
    struct Case {
        qint32 Kind, Color, Symbol;
    };
    // Kinds 3 and 6 share one pair of defaults, colour 0x008000 and symbol 1, while 1, 2, 4 and 5
    // start with 0 and 0. The fields are read straight after construction, so the constructor
    // itself must have applied them.
    for (const Case &c : {Case{1, 0, 0}, Case{2, 0, 0}, Case{3, 0x008000, 1}, Case{4, 0, 0}, Case{5, 0, 0},
                          Case{6, 0x008000, 1}}) {
        TColorSymbolSett_ s(c.Kind, &Project);
        EXPECT_EQ(s.Color, c.Color) << c.Kind;
        EXPECT_EQ(s.Symbol, c.Symbol) << c.Kind;
        EXPECT_EQ(s.SymbolLibrary, quint32(DefaultLib)) << c.Kind;
        EXPECT_EQ(s.Scale, 1.0);
    }
    // Another kind keeps colour and symbol but still takes the default library.
    TColorSymbolSett_ other(9, &Project);
    // Values that differ from the defaults show which fields SetDefaults writes for a kind it has
    // no defaults for: 5 and 6 survive, library 1 becomes 100.
    other.Color = 5;
    other.Symbol = 6;
    other.SymbolLibrary = 1;
    other.SetDefaults();
    EXPECT_EQ(other.Color, 5);
    EXPECT_EQ(other.Symbol, 6);
    EXPECT_EQ(other.SymbolLibrary, quint32(DefaultLib));
    // The project creates its three settings on attach.
    ASSERT_NE(Project.DefaultArea(), nullptr);
    EXPECT_EQ(Project.DefaultArea()->Color, 0x008000);
    EXPECT_EQ(Project.DefaultLine()->Kind, 2);
    EXPECT_EQ(Project.DefaultPoint()->Kind, 1);
}

TEST_F(ColorSymbolSettTest, ReadingTheSectionFallsBackAsTheRulesSay)
{
    struct Case {
        const char *Name;
        qint32 Kind;
        QString Xml;
        qint32 Color, Symbol, Library;
        double Scale;
        // Whether the load must report a change to the host. Falling back to the defaults does;
        // replacing an unknown library by the default one, while colour and symbol are kept, does
        // not.
        bool Modified;
    };
    const QString open = QStringLiteral("<DefaultColorSymbol>");
    const QString close = QStringLiteral("</DefaultColorSymbol>");
    // An unknown library id is replaced by the default library if that one holds the symbol: point
    // 5 passes, point 9 does not. A known library gets no such second try: area 7 is missing in
    // library 200 and the defaults are taken, although library 100 holds an area 7. A colour that
    // is no number, a missing library attribute or a child not found by its exact name also gives
    // the defaults.
    const QList<Case> cases = {
        {"valid", 3, open + "<Area Color='255' Symbol='1002' SymbolLibrary='200'/>" + close, 255, 1002, OtherLib, 1.0,
         false},
        {"scale", 1, open + "<Point Color='16' Symbol='9' SymbolLibrary='200' Scale='2.5'/>" + close, 16, 9, OtherLib,
         2.5, false},
        {"malformed scale kept", 1, open + "<Point Color='16' Symbol='9' SymbolLibrary='200' Scale='x'/>" + close, 16,
         9, OtherLib, 1.0, false},
        {"unknown library, default holds", 1, open + "<Point Color='7' Symbol='5' SymbolLibrary='999'/>" + close, 7, 5,
         DefaultLib, 1.0, false},
        {"unknown library, default lacks", 1, open + "<Point Color='7' Symbol='9' SymbolLibrary='999'/>" + close, 0, 0,
         DefaultLib, 1.0, true},
        {"open library lacks symbol", 3, open + "<Area Color='7' Symbol='7' SymbolLibrary='200'/>" + close, 0x008000, 1,
         DefaultLib, 1.0, true},
        {"bad colour", 3, open + "<Area Color='abc' Symbol='1002' SymbolLibrary='200'/>" + close, 0x008000, 1,
         DefaultLib, 1.0, true},
        {"library absent", 2, open + "<Line Color='3' Symbol='0'/>" + close, 0, 0, DefaultLib, 1.0, true},
        {"child missing", 2, open + "<Area Color='3' Symbol='0' SymbolLibrary='100'/>" + close, 0, 0, DefaultLib, 1.0,
         true},
        {"child name case", 2, open + "<line Color='3' Symbol='0' SymbolLibrary='100'/>" + close, 0, 0, DefaultLib, 1.0,
         true},
        {"wrong element", 2, "<Defaults><Line Color='3' Symbol='0' SymbolLibrary='100'/></Defaults>", 0, 0, DefaultLib,
         1.0, true},
    };
    for (const Case &c : cases) {
        TColorSymbolSett_ s(c.Kind, &Project);
        // Colour and symbol are overwritten with values no case expects, so a default found after
        // loading was really written by the load. Scale is left at the 1.0 of the constructor,
        // which is what the malformed scale falls back on.
        s.Color = 1234;
        s.Symbol = 4321;
        Host.Modified = 0;
        QDomDocument doc;
        s.LoadFromXML(Parse(doc, c.Xml));
        EXPECT_EQ(s.Color, c.Color) << c.Name;
        EXPECT_EQ(s.Symbol, c.Symbol) << c.Name;
        EXPECT_EQ(s.SymbolLibrary, quint32(c.Library)) << c.Name;
        EXPECT_EQ(s.Scale, c.Scale) << c.Name;
        // Compared with 1 and not just with more than 0: a load that falls back reports exactly
        // once.
        EXPECT_EQ(Host.Modified, c.Modified ? 1 : 0) << c.Name;
    }
}

TEST_F(ColorSymbolSettTest, WritingLeavesScaleOutAtOneAndReadsBack)
{
    QDomDocument doc;
    QDomElement parent = doc.createElement(QStringLiteral("DefaultColorSymbol"));
    doc.appendChild(parent);
    // The point keeps its default colour, symbol and library, which the default library can
    // satisfy, so it reads back without a fallback. Kind 8 has no element name and must add no
    // child, hence the count of 2 below.
    TColorSymbolSett_ area(3, &Project), point(1, &Project), none(8, &Project);
    area.Color = 0x0000FF;
    area.Symbol = 1002;
    area.SymbolLibrary = OtherLib;
    // 0.75 has an exact binary form, so the value can be compared with EXPECT_EQ after its way
    // through the text.
    point.Scale = 0.75;
    area.SaveToXML(parent);
    point.SaveToXML(parent);
    none.SaveToXML(parent);
    ASSERT_EQ(parent.childNodes().count(), 2);
    const QDomElement a = parent.firstChildElement(QStringLiteral("Area"));
    EXPECT_EQ(a.attribute("Color"), "255");
    EXPECT_EQ(a.attribute("Symbol"), "1002");
    EXPECT_EQ(a.attribute("SymbolLibrary"), "200");
    EXPECT_FALSE(a.hasAttribute("Scale"));
    EXPECT_TRUE(parent.firstChildElement(QStringLiteral("Point")).hasAttribute("Scale"));

    // New settings start with symbol 1 or 0, library 100 and scale 1.0. The values expected below,
    // apart from the area's scale, differ from these and so can only come from the XML.
    TColorSymbolSett_ area2(3, &Project), point2(1, &Project);
    area2.LoadFromXML(parent);
    point2.LoadFromXML(parent);
    EXPECT_EQ(area2.Color, 0x0000FF);
    EXPECT_EQ(area2.Symbol, 1002);
    EXPECT_EQ(area2.SymbolLibrary, quint32(OtherLib));
    EXPECT_EQ(area2.Scale, 1.0);
    EXPECT_EQ(point2.Scale, 0.75);
    EXPECT_EQ(Host.Modified, 0);
}

TEST_F(ColorSymbolSettTest, CheckedSymbolSetsOnlyNumbersTheLibraryHolds)
{
    TColorSymbolSett_ point(1, &Project);
    ComPtr<TRecordingPaint> painter(new TRecordingPaint);
    // The settings reach the painter through the drawing object of their library and kind. The
    // recorder therefore goes into library 0 under kind 1, the pair that the point setting uses.
    GetSymLibDraw(Host.Libs.GetItem(0), 1)->Painter = painter;
    EXPECT_EQ(point.SetSymbolChecked(5), 1);
    EXPECT_EQ(point.Symbol, 5);
    EXPECT_EQ(point.SetSymbolChecked(6), 0);
    EXPECT_EQ(point.Symbol, 5);
    // The point mode is set on the refused number as well, so it comes before the lookup. No
    // "symbol" entry appears: the check leaves the painter's own number alone.
    EXPECT_EQ(painter->Calls, QStringList({"mode 0", "mode 0"}));

    TColorSymbolSett_ line(2, &Project);
    ComPtr<TRecordingPaint> linePainter(new TRecordingPaint);
    GetSymLibDraw(Host.Libs.GetItem(0), 2)->Painter = linePainter;
    EXPECT_EQ(line.SetSymbolChecked(0), 1);
    EXPECT_EQ(linePainter->Calls, QStringList({"mode -1"}));

    // An unknown library and a kind without drawing object refuse every number.
    line.SymbolLibrary = 999;
    // Number 0 was accepted a moment ago. Only the library id has changed, so the refusal comes
    // from the unknown library and not from the number.
    EXPECT_EQ(line.SetSymbolChecked(0), 0);
    TColorSymbolSett_ other(7, &Project);
    other.Symbol = 3;
    EXPECT_EQ(other.SetSymbolChecked(0), 0);
    EXPECT_EQ(other.Symbol, 3);
}

TEST_F(ColorSymbolSettTest, PreviewBackgroundKeepsLightColoursVisible)
{
    struct Case {
        qint32 Color;
        QRgb Background;
    };
    // The limit lies at 0xF0 in each channel. 0xF1F2F3 has all three bytes above it and gets
    // black; a single byte equal to 0xF0, the lowest in one case and the highest in the next, is
    // enough for white.
    for (const Case &c : {Case{0xF1F2F3, qRgb(0, 0, 0)}, Case{0xF1F1F0, qRgb(255, 255, 255)},
                          Case{0xF0F1F1, qRgb(255, 255, 255)}, Case{0x000000, qRgb(255, 255, 255)}}) {
        TColorSymbolSett_ s(1, &Project);
        s.Color = c.Color;
        s.Symbol = 42; // not in the library: only the background is painted
        QImage image(20, 10, QImage::Format_RGB32);
        // A fill that is neither black nor white, so a pixel the preview failed to cover would
        // show up.
        image.fill(qRgb(1, 2, 3));
        {
            // The painter lives in its own block, so painting on the image has ended before the
            // pixels are read.
            QPainter g(&image);
            s.DrawPreview(g, 20, 10);
        }
        EXPECT_EQ(image.pixel(0, 0), c.Background) << std::hex << c.Color;
        EXPECT_EQ(image.pixel(19, 9), c.Background) << std::hex << c.Color;
        EXPECT_EQ(image.pixel(10, 5), c.Background) << std::hex << c.Color;
    }
}

TEST_F(ColorSymbolSettTest, PreviewPaintsTheSymbolAndGivesThePainterItsSettingsBack)
{
    TColorSymbolSett_ area(3, &Project);
    area.Color = 0x0000FF;
    area.Symbol = 7;
    ComPtr<TRecordingPaint> painter(new TRecordingPaint);
    GetSymLibDraw(Host.Libs.GetItem(0), 3)->Painter = painter;
    QImage image(30, 12, QImage::Format_RGB32);
    QPainter g(&image);
    area.DrawPreview(g, 30, 12);
    // The background is white because 0x0000FF is not light. After the paint call the colour, the
    // background and the symbol number return to the values the painter had before; mode, form and
    // the colour source are set but not restored.
    EXPECT_EQ(painter->Calls, QStringList({"mode -1", "back ffffff", "form -1", "color ff", "symbol 7",
                                           "fromSymbol 0", "paint 0 0 30 12", "color 123456", "back 654321",
                                           "symbol 77"}));
}

TEST_F(ColorSymbolSettTest, PreviewDrawsTheLibrarySymbolOverTheBackground)
{
    // Point 5 of the default library becomes a red picture.
    const TSymbolLibrary_ *library = Host.Libs.GetItem(0)->Library.get();
    TPointItem_ *symbol = library->Points->GetSymbol(library->Points->IndexOfId(5));
    auto cell = symbol->CreateCell();
    // The cell's kind and data belong to the derived type. They are filled in through this pointer
    // before the cell itself is moved into the symbol.
    auto *point = static_cast<TPointCell_ *>(cell.get());
    QImage red(8, 8, QImage::Format_RGB32);
    red.fill(qRgb(255, 0, 0));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "PNG");
    point->Kind = 3;
    point->Data->SetBytes(bytes);
    symbol->Add(std::move(cell));

    TColorSymbolSett_ s(1, &Project);
    s.Symbol = 5;
    s.Color = 0xF5F5F5; // drawn on black
    QImage image(60, 60, QImage::Format_RGB32);
    image.fill(qRgb(1, 2, 3));
    {
        QPainter g(&image);
        s.DrawPreview(g, 60, 60);
    }
    // The picture covers the middle of the 60 by 60 area and leaves its corners free, so one image
    // shows both the symbol and the black background.
    EXPECT_EQ(image.pixel(30, 30), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(59, 59), qRgb(0, 0, 0));

    // An unknown number leaves the painter nothing to draw.
    TSymbolTransferDraw *draw = GetSymLibDraw(Host.Libs.GetItem(0), 1);
    EXPECT_EQ(draw->GetCount(), int(library->Points->Count())); // one sample per point symbol the library has
    QPainter g(&image);
    draw->Painter->setSymbolNumber(12345);
    // A number without a symbol is no error: paint answers S_FALSE, which still counts as success
    // under SUCCEEDED.
    EXPECT_EQ(draw->Painter->paint(g, QRect(0, 0, 10, 10)), S_FALSE);
}

TEST(SymbolLibsList, LibrariesAddedInOneTickGetDistinctIdsAndDrawsOfTheirSymbols)
{
    // The clock is fixed and no ids are passed, so both libraries are added at the same moment and
    // the list has to keep their ids apart by itself.
    SetTestClock(QDateTime(QDate(2026, 1, 1), QTime(8, 0)), 5000);
    TSymbolLibsList libs;
    const int a = libs.AddSymbolLibrary("A", "", "/libs/A.sli", MakeLibrary({3, 4}, {}, {8}));
    const int b = libs.AddSymbolLibrary("B", "", "/libs/B.sli", MakeLibrary({}, {2}, {}));
    // Put back before the checks, so that a later test does not inherit the fixed time.
    ResetTestClock();
    EXPECT_NE(libs.GetItem(a)->ID, libs.GetItem(b)->ID);
    EXPECT_EQ(libs.IndexOfID(libs.GetItem(b)->ID), b);
    // The file name is found regardless of case; a file that is not in the list gives -1.
    EXPECT_EQ(libs.IndexOfFile("/LIBS/b.sli"), b);
    EXPECT_EQ(libs.IndexOfFile("/libs/c.sli"), -1);
    // Kind 4 draws the points, as kind 1 does: library A has two points, no line and one area, so
    // only the points give 2.
    EXPECT_EQ(GetSymLibDraw(libs.GetItem(a), 4)->GetCount(), 2);
    EXPECT_EQ(GetSymLibDraw(libs.GetItem(a), 4)->Items.IndexOfObj(OleVariant(4)), 1);
    // A known kind without symbols still has a drawing object, with a count of 0. Only an unknown
    // kind such as 7 gives a null pointer, which callers have to check for.
    EXPECT_EQ(GetSymLibDraw(libs.GetItem(b), 1)->GetCount(), 0);
    EXPECT_EQ(GetSymLibDraw(libs.GetItem(b), 7), nullptr);
    // Kinds 5 and 2 share one drawing object, and the list finds it from the library object alone.
    EXPECT_EQ(libs.GetLibraryDraw(5, libs.GetItem(b)->LibraryObject.get()), GetSymLibDraw(libs.GetItem(b), 2));
}
