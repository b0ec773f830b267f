// The samples of transfers and libraries (TSymbolTransferDraw), the routines on any kind of symbol transfer, the
// owner drawing of samples and the style range of a text-style library.
#include "foundation/uSysColors.h"
#include "outside/uMRLanguageManager.h"
#include "outside/uMRTransfers.h"
#include "outsidedraw/uOutsideDraw.h"
#include "outsidedraw/uSymbolLibraries.h"
#include "transfers/uTextDrawScale.h"
#include "support/ModalScript.h"
#include "support/SymbolLibraryFixtures.h"
#include "TransferTestSupport.h"
#include "support/TestEnvironment.h"
#include "symbolmodel/uSymObjects8.h"
#include "transfers/uSymbolLibs.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QTableWidget>
#include <gtest/gtest.h>

namespace {

// A symbol transfer of no particular kind; the kinds' interfaces are added by TFakeOf. It records the kinds it is
// asked about.
class TFakeTransfer : public TComObject, public virtual ISymbolTransfer {
public:
    // The number given out as the default symbol. It starts at 7 so that a value passed on from
    // here can be told from an untouched variable.
    qint32 DefaultNumber = 7;
    // The kind last asked for in items(). It stays 0 when the transfer was not asked at all, which
    // the tests use to prove that a call was left out.
    qint32 ItemsKind = 0;
    // What setDefaultSymbol answers. Tests change it to see how callers treat S_FALSE and a
    // failure.
    HRESULT SetAnswer = S_OK;

    qint32 transferID() override { return 1; }
    // Ignores the kind and puts a text where a library would stand, so that a test can recognise
    // the value when it comes back.
    HRESULT getDefaultSymbol(qint32, qint32 &number, OleVariant &library) override
    {
        number = DefaultNumber;
        library = OleVariant(QStringLiteral("library"));
        return S_OK;
    }
    HRESULT setDefaultSymbol(qint32, qint32 number, const OleVariant &) override
    {
        // S_FALSE counts as success for this macro, so the number is stored in that case too; a
        // failure leaves it alone.
        if (SUCCEEDED(SetAnswer))
            DefaultNumber = number;
        return SetAnswer;
    }
    HRESULT items(qint32 kind, ComPtr<ITransferItems> &items) override
    {
        // The kind is noted before answering, and the answer is S_OK with no items. Callers must
        // therefore cope with a null collection after a success.
        ItemsKind = kind;
        items = nullptr;
        return S_OK;
    }
    bool usesLibrary(ISymbolLibrary *) override { return true; }
    HRESULT bind(ITViewObjList *, bool &bound) override
    {
        bound = true;
        return S_OK;
    }
    HRESULT symbolOf(const OleVariant &, qint32, qint32 &number, OleVariant &library) override
    {
        // S_FALSE with number 0 and an empty library says that the value has no symbol, without
        // being an error.
        number = 0;
        library = OleVariant();
        return S_FALSE;
    }
    TSymbolResolverPtr symbolResolver() override { return nullptr; }
};

// A table by variant whose kinds 1, 2, 3 have the given value types.
class TFakeVariantTable : public TFakeTransfer, public ITableSymbolTransferByVariant {
public:
    // Place i holds the value type of kind i + 1, and 0 means that the kind has none.
    qint32 Types[3] = {0, 0, 0};
    HRESULT getValueType(qint32 kind, qint32 &valueType) override
    {
        // Kinds 4 to 6 are folded onto 1 to 3 before the lookup, so kind 5 becomes 2 and reads
        // place 1.
        valueType = Types[NormalizeGeometryKind(kind) - 1];
        return S_OK;
    }
    HRESULT setValueType(qint32 kind, qint32 valueType) override
    {
        Types[NormalizeGeometryKind(kind) - 1] = valueType;
        return S_OK;
    }
    HRESULT removeAll() override { return S_OK; }
    HRESULT addRow(qint32, const OleVariant &, qint32, const OleVariant &) override { return S_OK; }
    HRESULT setDescription(qint32, const OleVariant &, const QString &) override { return S_OK; }
};

// Adds further interfaces to a fake without code of its own; the calls are answered by TBase. With
// an empty list of interfaces it behaves just like TBase.
template<class TBase, class... Kinds>
class TFakeOf : public TBase, public Kinds... {};

// Wraps a new or living object in a counted pointer. The cast goes through TComObject first,
// because an object with several interface bases may have more than one way to IUnknown, and a
// direct cast would then be ambiguous.
template<class T>
ComPtr<IUnknown> Unknown(T *Object)
{
    return ComPtr<IUnknown>(static_cast<IUnknown *>(static_cast<TComObject *>(Object)));
}

// Fixture for the sample tests. It registers the servers before each test and offers helpers that
// put their files into the test's temporary folder.
class TransferSamples : public testing::Test {
protected:
    void SetUp() override { RegisterOutsideDrawServers(); }

    static QString TempFile(const QString &Name) { return QDir(TestTempFolder()).filePath(Name); }

    static void WriteFile(const QString &Path, const QByteArray &Bytes)
    {
        QFile f(Path);
        // A failed assertion leaves this helper but not the calling test, which then goes on
        // without the file.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(Bytes);
    }

    // A text-style library of the named styles numbered 1, 2, ...
    static ComPtr<ISymbolLibrary> StyleLibrary(const QString &File, const QStringList &Names)
    {
        return MakeStyleLibrary(TempFile(File), Names);
    }

    // A standard transfer over every style of the library (delta 0).
    static ComPtr<ISymbolTransfer> StyleTransfer(const ComPtr<ISymbolLibrary> &Library)
    {
        return StyleLibraryTransfer(Library);
    }

    // Whether every pixel of the part has the colour (white unless given).
    static bool AllWhite(const QImage &Image, const QRect &Part, QRgb Colour = qRgb(255, 255, 255))
    {
        // The last row and column of a QRect belong to it, hence the comparison with <=. A part at
        // 0, 0 of size 80 x 24 covers the columns 0 to 79 and the rows 0 to 23. The part must lie
        // inside the image.
        for (int y = Part.top(); y <= Part.bottom(); ++y)
            for (int x = Part.left(); x <= Part.right(); ++x)
                if (Image.pixel(x, y) != Colour)
                    return false;
        return true;
    }
};

TEST_F(TransferSamples, LibraryDrawsShowEverySymbolWithItsName)
{
    auto model = std::make_shared<TSymbolLibrary_>();
    qint32 index = -1;
    const QStringList names = {QStringLiteral("|txWell|"), QStringLiteral("|"), QStringLiteral("Tree")};
    // The list has names for the first three symbols. The others fall back to "P4" up to "P10".
    for (qint32 n = 1; n <= 10; ++n)
        model->Points->AddNewSymbol(names.value(n - 1, QStringLiteral("P%1").arg(n)), n, index);
    TSymbolLibsList libs;
    ASSERT_EQ(libs.AddSymbolLibrary(QStringLiteral("Points"), QString(), QStringLiteral("/libs/points.xml"), model), 0);
    TSymbolLibsItem *entry = libs.GetItem(0);
    const TSymbolTransferDraw *points = GetSymLibPointsDraw(entry);
    ASSERT_NE(points, nullptr);
    EXPECT_EQ(points->GetCount(), 10);
    ASSERT_EQ(points->Images.size(), 10);
    EXPECT_EQ(points->Images.at(9).size(), QSize(80, 24));
    EXPECT_EQ(points->GetValueType(), 3);
    // Positions start at 0 and the symbols at 1, so position 6 holds number 7.
    EXPECT_EQ(points->GetItemValue(6).AsInteger(), 7);
    EXPECT_EQ(points->IndexOfValue(7), 6);
    EXPECT_EQ(points->IndexOfValue(11), -1);
    // Without a language manager no name is translated.
    EXPECT_EQ(points->GetItemSymbolName(0), QStringLiteral("|txWell|"));
    EXPECT_EQ(points->GetItemStyleName(0), QString());
    // A kind the library lacks: an empty draw.
    const TSymbolTransferDraw *lines = GetSymLibLinesDraw(entry);
    ASSERT_NE(lines, nullptr);
    // The draw for lines is there but holds no items or pictures, so callers need not test for
    // null when a library lacks a kind.
    EXPECT_EQ(lines->GetCount(), 0);
    EXPECT_TRUE(lines->Images.isEmpty());
    EXPECT_EQ(lines->GetValueType(), 0);
    EXPECT_EQ(GetSymLibAreasDraw(entry), GetSymLibDraw(entry, 6));
    qint32 first = -5, last = -5;
    EXPECT_FALSE(GetSymLibSymbolRange(entry, 2, first, last));
    EXPECT_EQ(first, -5);
    // A kind with no symbols answers false, but a number that is no kind at all raises.
    EXPECT_THROW(GetSymLibSymbolRange(entry, 9, first, last), EOleError);

    // With a language manager a name "|key|" shows the key's text; a lone "|" stays.
    const QString file = TempFile(QStringLiteral("texts.en"));
    WriteFile(file, "txWell=Water well\n");
    ComPtr<IMRLanguageManager> lm(new TMRLanguageManager);
    // The texts have to be loaded before the build below, because the item names are looked up
    // while the draws are being built.
    lm->addFromFile(file, QStringLiteral("en"));
    const ComPtr<IStdSymbolTransfer> transfer = CoStdSymbolTransfer::Create();
    AddSymbolLibraryRanges(transfer, entry->LibraryObject);
    BuildSymLibDraws(entry, transfer, lm);
    // The draw is fetched again after the build instead of relying on the pointer from before, as
    // the build may have replaced the object.
    points = GetSymLibPointsDraw(entry);
    EXPECT_EQ(points->GetItemSymbolName(0), QStringLiteral("Water well"));
    EXPECT_EQ(points->GetItemSymbolName(1), QStringLiteral("|"));
    EXPECT_EQ(points->GetItemSymbolName(2), QStringLiteral("Tree"));
    // Each item knows its symbol and library file; the painter draws the library's symbols by number.
    qint32 number = 0;
    QString path;
    EXPECT_TRUE(points->GetItemSymbol(4, number, path));
    EXPECT_EQ(number, 5);
    EXPECT_EQ(path, QStringLiteral("/libs/points.xml"));
    // Ten items end at position 9, so 10 gives false where 4 gave symbol 5 and the library's file.
    EXPECT_FALSE(points->GetItemSymbol(10, number, path));
    EXPECT_EQ(points->SymbolOfValue(OleVariant(8)), 8);
    EXPECT_TRUE(points->Painter->library().IsInterface());
    // Items added to the draw by hand are found too (the first of a value).
    TSymbolTransferDraw *changed = GetSymLibDraw(entry, 1);
    changed->Items.Add(QStringLiteral("10"), QString(), OleVariant(99));
    changed->Items.Add(QStringLiteral("11"), QString(), OleVariant(3));
    EXPECT_EQ(changed->IndexOfValue(99), 10);
    EXPECT_EQ(changed->IndexOfValue(3), 2);
    // The library model has no point 99. The lookup goes by the items of the draw, so the one
    // added by hand is found, with kind 4 counting as points.
    EXPECT_EQ(libs.IndexOfSymbol(99, 4), 0);
}

// Swaps in a recording painter and compares the exact sequence of its calls. A change to the order
// in which the build hands over its settings fails here.
TEST_F(TransferSamples, SymbolSamplesHandThePainterItsSettingsInOrder)
{
    ComPtr<ITableSymbolTransferByVariant> table = CoTableSymbolTransferByVariant::Create();
    ComPtr<ISymbolLibrary> std = CreateComObjectAs<ISymbolLibrary>(PROGID_STDSYMBOLLIBRARY);
    ASSERT_EQ(table->setValueType(2, 3), S_OK);
    // The values 10, 20 and 30 lead to the symbols 1, 2 and 3, so value, symbol and position stay
    // distinguishable in the checks.
    for (qint32 v : {10, 20, 30})
        ASSERT_EQ(table->addRow(2, OleVariant(v), v / 10, LibraryVariant(std.get())), S_OK);
    TSymbolTransferDraw draw(nullptr, ComPtr<ISymbolTransfer>(table), 24, 80);
    // Creation hands the painter 600 and 1000.
    EXPECT_EQ(draw.Painter->relTextScale(), 600);
    EXPECT_EQ(draw.Painter->textScale(), 1000);
    ComPtr<TRecordingPainter> painter(new TRecordingPainter);
    // Makes the paint of the second value fail, with a good one on either side of it.
    painter->FailFor = {20};
    // The recorder must be in place before the build. The settings below go to the draw and reach
    // the painter when the build starts.
    draw.Painter = ComPtr<ISymbolPaint>(painter);
    // The painter records colours as decimal numbers: 0x00FF00 appears as 65280 and 0x0000FF as
    // 255 in the expected calls.
    draw.BackColor = 0x00FF00;
    draw.SymbolColor = 0x0000FF;
    draw.GeometryKind = 2;
    draw.DrawOption = -4;
    // Has to exist before the build, since it collects the message that the failing paint brings
    // up.
    ModalScript script;
    draw.BuildSymbols();
    const QStringList expected = {QStringLiteral("backColor 65280"), QStringLiteral("geometryKind 2"),
                                  QStringLiteral("color 255"),       QStringLiteral("sampleForm -4"),
                                  QStringLiteral("transfer"),        QStringLiteral("painterOption -1"),
                                  QStringLiteral("value 10")};
    // Compares the calls up to the first value; what is recorded after that is left to the checks
    // below.
    EXPECT_EQ(painter->Calls.mid(0, expected.size()), expected);
    // The failed paint of 20 is shown, and the build went on with 30.
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_TRUE(script.messages().at(0).Text.startsWith(QStringLiteral("Init, paint symbol: ")));
    // The failed value keeps its item and its picture. Otherwise the positions of items and
    // pictures would drift apart from the second one on.
    EXPECT_EQ(draw.GetCount(), 3);
    EXPECT_EQ(draw.Images.size(), 3);
    EXPECT_EQ(painter->Painted.value(2), QRect(0, 0, 80, 24));
    EXPECT_EQ(draw.GetItemValue(2).AsInteger(), 30);
    // The symbol number comes from the transfer and is known although the painting of 20 failed.
    EXPECT_EQ(draw.SymbolOfValue(OleVariant(20)), 2);
    EXPECT_FALSE(draw.IsRange());
}

// A draw over the transfer painted by a painter of its own making: the samples it paints are its own.
std::unique_ptr<TSymbolTransferDraw> FreshlyPainted(const ComPtr<ISymbolTransfer> &Transfer, qint32 Kind,
                                                    qint32 Height, qint32 Width, TColor Color, qint32 Form)
{
    auto draw = std::make_unique<TSymbolTransferDraw>(nullptr, Transfer, Height, Width);
    // A painter of its own is what makes this draw a reference: its samples are painted afresh and
    // not taken over from an earlier draw. It has to be set before the build.
    draw->Painter = CoSymbolPaint::Create();
    draw->GeometryKind = Kind;
    draw->SymbolColor = Color;
    draw->DrawOption = Form;
    draw->BuildSymbols();
    return draw;
}

// Draws over one library content with other settings each: every draw's samples are what a painter of its own
// paints, whichever draws came before it (a sample is taken over only for the same content and settings).
TEST_F(TransferSamples, EachDrawShowsTheSamplesOfItsOwnSettings)
{
    const ComPtr<ISymbolLibrary> std = CreateComObjectAs<ISymbolLibrary>(PROGID_STDSYMBOLLIBRARY);
    const ComPtr<IStdSymbolTransfer> transfer = CoStdSymbolTransfer::Create();
    AddSymbolLibraryRanges(transfer, std);
    // A second standard library, as the next project makes it: the same content.
    const ComPtr<ISymbolLibrary> again = CreateComObjectAs<ISymbolLibrary>(PROGID_STDSYMBOLLIBRARY);
    const ComPtr<IStdSymbolTransfer> next = CoStdSymbolTransfer::Create();
    AddSymbolLibraryRanges(next, again);
    // One draw to compare: the transfer, the kind and the settings that can change how a sample
    // looks.
    struct TCase {
        const char *What;
        ComPtr<IStdSymbolTransfer> Transfer;
        qint32 Kind, Height, Width;
        TColor Color;
        qint32 Form;
    };
    // The order matters. The first row supplies the pictures the others are compared with, and the
    // rows after it vary one or more settings at a time or repeat them all.
    const TCase cases[] = {
        {"points", transfer, 1, 24, 80, 0, -1},
        {"points again", transfer, 1, 24, 80, 0, -1},
        {"points of the next project's library", next, 1, 24, 80, 0, -1},
        {"red points", transfer, 1, 24, 80, 0x0000FF, -1},
        {"larger points", transfer, 1, 30, 90, 0, -1},
        {"lines", transfer, 2, 24, 80, 0, -1},
        {"lines as a cross", transfer, 2, 24, 80, 0, SAMPLE_FORM_CROSS},
        {"areas", next, 3, 24, 80, 0x00FF00, -1},
    };
    QList<QImage> first;
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.What);
        // Keeps the painter it was created with, unlike the reference draw below, so its samples
        // may be taken over from an earlier draw.
        TSymbolTransferDraw draw(nullptr, ComPtr<ISymbolTransfer>(c.Transfer), c.Height, c.Width);
        draw.GeometryKind = c.Kind;
        draw.SymbolColor = c.Color;
        draw.DrawOption = c.Form;
        draw.BuildSymbols();
        const auto fresh = FreshlyPainted(ComPtr<ISymbolTransfer>(c.Transfer), c.Kind, c.Height, c.Width, c.Color,
                                          c.Form);
        // The standard library gives 16 symbols for each of the three kinds used here.
        ASSERT_EQ(draw.GetCount(), 16);
        ASSERT_EQ(draw.Images.size(), fresh->Images.size());
        for (int i = 0; i < draw.Images.size(); ++i)
            EXPECT_EQ(draw.Images.at(i), fresh->Images.at(i)) << "sample " << i;
        // The second and third rows have kind 1, colour 0 and height 24 and must equal the first.
        // Red, larger, line, cross and area samples must differ from it, which would fail if a
        // sample were taken over in spite of other settings.
        if (first.isEmpty())
            first = draw.Images;
        else if (c.Kind == 1 && c.Color == 0 && c.Height == 24)
            EXPECT_EQ(draw.Images, first);
        else
            EXPECT_NE(draw.Images, first);
    }
    // A painter set on a draw paints its samples, and none of them stands in for another draw's, even when the
    // painter answers the settings of a draw's own.
    struct TLookalike : TRecordingPainter {
        // These answers equal the settings of a draw's own painter, such as 600 and 1000 for the
        // two scales. A comparison of settings alone could not tell the two painters apart.
        qint32 geometryKind() override { return 1; }
        qint32 sampleForm() override { return -1; }
        qint32 pointMode() override { return -1; }
        qint32 painterOption() override { return -1; }
        qint32 relTextScale() override { return 600; }
        qint32 textScale() override { return 1000; }
    };
    ComPtr<TLookalike> lookalike(new TLookalike);
    TSymbolTransferDraw blank(nullptr, ComPtr<ISymbolTransfer>(transfer), 24, 80);
    blank.Painter = ComPtr<ISymbolPaint>(lookalike);
    blank.BuildSymbols();
    // All 16 symbols went to the painter that was set, so no stored sample was used in its place.
    EXPECT_EQ(lookalike->Painted.size(), 16);
    // The recorder notes the call and draws nothing, so the picture keeps its white background.
    EXPECT_TRUE(AllWhite(blank.Images.value(3), QRect(0, 0, 80, 24)));
    TSymbolTransferDraw after(nullptr, ComPtr<ISymbolTransfer>(transfer), 24, 80);
    after.BuildSymbols();
    // Had the white pictures been stored for these settings, this draw would show them instead of
    // the symbols.
    EXPECT_EQ(after.Images, first);
}

// A library whose file changed and was read again shows its new symbols, as one opened from the new file does.
TEST_F(TransferSamples, AReloadedLibraryShowsItsNewSymbols)
{
    // Writes the library with a circle of the given size. The size is the one thing that differs
    // between the two saves, so a difference in the pictures can come from nothing else.
    auto save = [](const QString &Path, float Size) { ASSERT_EQ(SaveCircleSymbolLibrary(Path, 1, Size), S_OK); };
    const QString file = TempFile(QStringLiteral("wells.xml"));
    save(file, 1.0f);
    TSymbolLibsList libs;
    // No model is handed over, so the symbols have to come from the file, which the reload below
    // reads.
    ASSERT_EQ(libs.AddSymbolLibrary(QStringLiteral("Wells"), QString(), file, nullptr), 0);
    TSymbolLibsItem *entry = libs.GetItem(0);
    ASSERT_EQ(entry->LibraryObject->reload(), S_OK);
    const ComPtr<IStdSymbolTransfer> transfer = CoStdSymbolTransfer::Create();
    AddSymbolLibraryRanges(transfer, entry->LibraryObject);
    BuildSymLibDraws(entry, transfer, nullptr);
    // A QImage shares its data by counting, so this copy stays valid when the draws are built
    // again.
    const QImage small = GetSymLibPointsDraw(entry)->Images.value(0);
    // Makes sure the first picture shows something; otherwise the later difference could come from
    // an empty sample.
    ASSERT_FALSE(AllWhite(small, small.rect()));

    save(file, 3.5f);
    ASSERT_EQ(entry->LibraryObject->reload(), S_OK);
    // The library object, its path and the transfer are the same as before; the content alone has
    // changed. Samples remembered by object or path would still show the small circle.
    BuildSymLibDraws(entry, transfer, nullptr);
    const QImage large = GetSymLibPointsDraw(entry)->Images.value(0);
    EXPECT_NE(large, small);
    TSymbolLibsList other;
    ASSERT_EQ(other.AddSymbolLibrary(QStringLiteral("Wells"), QString(), file, nullptr), 0);
    TSymbolLibsItem *opened = other.GetItem(0);
    ASSERT_EQ(opened->LibraryObject->reload(), S_OK);
    const ComPtr<IStdSymbolTransfer> fresh = CoStdSymbolTransfer::Create();
    AddSymbolLibraryRanges(fresh, opened->LibraryObject);
    // The reference comes from a library opened after the change and from a painter of its own, so
    // no earlier sample can reach it.
    const auto painted = FreshlyPainted(ComPtr<ISymbolTransfer>(fresh), 1, 24, 80, 0, -1);
    EXPECT_EQ(large, painted->Images.value(0));
}

// Builds the samples of three styles with different scales on one recording painter. The number of
// paints grows from step to step, so the steps cannot be reordered without changing the expected
// counts.
TEST_F(TransferSamples, StyleSamplesFollowTheTextScales)
{
    const ComPtr<ISymbolLibrary> lib =
        StyleLibrary(QStringLiteral("styles.tts"), {QStringLiteral("Roads"), QString(), QStringLiteral("Rivers")});
    const ComPtr<ISymbolTransfer> transfer = StyleTransfer(lib);
    {
        // Right after creation with scales 0: the items and blank pictures, no names, nothing painted.
        TSymbolTransferDraw draw(nullptr, transfer, 75, 250);
        ComPtr<TRecordingPainter> painter(new TRecordingPainter);
        draw.Painter = ComPtr<ISymbolPaint>(painter);
        draw.BuildStyles(0, 0);
        EXPECT_EQ(draw.GetCount(), 3);
        EXPECT_TRUE(painter->Painted.isEmpty());
        EXPECT_EQ(draw.GetItemStyleName(0), QString());
        EXPECT_TRUE(AllWhite(draw.Images.at(0), draw.Images.at(0).rect()));
    }
    TSymbolTransferDraw draw(nullptr, transfer, 75, 250);
    ComPtr<TRecordingPainter> painter(new TRecordingPainter);
    draw.Painter = ComPtr<ISymbolPaint>(painter);
    // The option is handed over between the scales and the colours, as the expected calls show.
    draw.StyleOption = 0;
    draw.BuildStyles(2000, 500);
    const QStringList expected = {QStringLiteral("textScale 2000"),  QStringLiteral("relTextScale 500"),
                                  QStringLiteral("styleOption 0"),   QStringLiteral("backColor 16777215"),
                                  QStringLiteral("geometryKind 1"),  QStringLiteral("color 0"),
                                  QStringLiteral("painterOption -1"), QStringLiteral("sampleForm -1"),
                                  QStringLiteral("transfer"),        QStringLiteral("paintMode -1"),
                                  QStringLiteral("pointMode -1"),    QStringLiteral("value 1")};
    EXPECT_EQ(painter->Calls.mid(0, expected.size()), expected);
    ASSERT_EQ(draw.GetCount(), 3);
    EXPECT_EQ(draw.GetItemStyleName(0), QStringLiteral("Roads"));
    EXPECT_EQ(draw.GetItemStyleName(2), QStringLiteral("Rivers"));
    EXPECT_EQ(draw.GetItemSymbolName(0), QString());
    // The second style has no name, so its sample shows the word "Text".
    EXPECT_EQ(painter->SampleTexts, QStringList({QStringLiteral("Roads"), QStringLiteral("Text"), QStringLiteral("Rivers")}));
    // The first line stays free: the sample below it, the name written in it (nothing there without a name).
    const int h = painter->Painted.at(0).top();
    // The sample starts where the name line ends. With a line of 15 pixels, for example, it would
    // fill the rows 15 to 74, a height of 60.
    EXPECT_GT(h, 5);
    EXPECT_EQ(painter->Painted.at(0), QRect(0, h, 250, 75 - h));
    EXPECT_FALSE(AllWhite(draw.Images.at(0), QRect(0, 0, 250, h)));
    EXPECT_TRUE(AllWhite(draw.Images.at(1), QRect(0, 0, 250, h)));

    // The same positive scales again: nothing is painted; new scales paint again.
    draw.BuildStyles(2000, 500);
    // The count would be 6 if the second build had painted again.
    EXPECT_EQ(painter->Painted.size(), 3);
    EXPECT_EQ(draw.GetCount(), 3);
    draw.BuildStyles(3000, 500);
    EXPECT_EQ(painter->Painted.size(), 6);
    // The call right after the new text scale is the style option. The relative scale is still 500
    // and is not handed over again.
    EXPECT_EQ(painter->CallsFrom(QStringLiteral("textScale 3000")).value(1), QStringLiteral("styleOption 0"));

    // Below 0: the project's text drawing scales.
    SetDefaultTextDrawScale(2500);
    SetDefaultTextDrawRelScale(700);
    draw.BuildStyles(-1, -1);
    // The two scales belong to the process and not to the draw. They are set to 1000 so that later
    // tests with negative scales do not meet 2500 and 700.
    SetDefaultTextDrawScale(1000);
    SetDefaultTextDrawRelScale(1000);
    EXPECT_FALSE(painter->CallsFrom(QStringLiteral("textScale 2500")).isEmpty());
    EXPECT_FALSE(painter->CallsFrom(QStringLiteral("relTextScale 700")).isEmpty());

    // A failing paint ends the build; the items made so far stay and the draw answers.
    painter->FailFor = {2};
    // The scale is new once more, as a build with known scales would paint nothing and could not
    // fail. Unlike the build of symbols, which shows a message and goes on, this one raises at the
    // failing style.
    EXPECT_THROW(draw.BuildStyles(4000, 500), EOleError);
    // Style 1 was finished, style 2 failed and style 3 was not reached. Items and pictures both
    // stand at one, so they still belong together.
    EXPECT_EQ(draw.GetCount(), 1);
    EXPECT_EQ(draw.Images.size(), 1);
    EXPECT_EQ(draw.GetItemStyleName(0), QStringLiteral("Roads"));
    EXPECT_EQ(draw.GetItemValueText(1), QString());
}

TEST_F(TransferSamples, RealStyleSamplesShowTheirText)
{
    const ComPtr<ISymbolLibrary> lib = StyleLibrary(QStringLiteral("real.tts"), {QStringLiteral("Title")});
    TSymbolTransferDraw draw(nullptr, StyleTransfer(lib), 75, 250);
    draw.BuildStyles(1000, 1000);
    ASSERT_EQ(draw.GetCount(), 1);
    EXPECT_EQ(draw.Images.at(0).size(), QSize(250, 75));
    // Looks at the rows 20 to 74, away from the top of the picture where the name is written, so
    // the ink has to come from the sample text.
    EXPECT_FALSE(AllWhite(draw.Images.at(0), QRect(0, 20, 250, 55)));
}

TEST_F(TransferSamples, ValuesShowAsTexts)
{
    ComPtr<IRangeSymbolTransferByVariant> range = CoRangeSymbolTransferByVariant::Create();
    ASSERT_EQ(range->setValueType(1, 3), S_OK);
    // The row names no library. It still gives an item, so its values can be shown without a
    // symbol.
    ASSERT_EQ(range->addRow(1, OleVariant(10), OleVariant(20), 1, OleVariant()), S_OK);
    TSymbolTransferDraw ranges(nullptr, ComPtr<ISymbolTransfer>(range), 24, 80);
    ranges.BuildSymbols();
    ASSERT_EQ(ranges.GetCount(), 1);
    EXPECT_TRUE(ranges.IsRange());
    EXPECT_EQ(ranges.GetItemValueText(0) + QStringLiteral("..") + ranges.GetItemValue2Text(0), QStringLiteral("10..20"));

    ComPtr<ITableSymbolTransferByVariant> booleans = CoTableSymbolTransferByVariant::Create();
    ASSERT_EQ(booleans->setValueType(1, 11), S_OK);
    ASSERT_EQ(booleans->addRow(1, OleVariant(true), 1, OleVariant()), S_OK);
    ASSERT_EQ(booleans->addRow(1, OleVariant(false), 2, OleVariant()), S_OK);
    TSymbolTransferDraw truth(nullptr, ComPtr<ISymbolTransfer>(booleans), 24, 80);
    truth.BuildSymbols();
    ASSERT_EQ(truth.GetCount(), 2);
    EXPECT_EQ(truth.GetItemValueText(0), QStringLiteral("true"));
    EXPECT_EQ(truth.GetItemValueText(1), QStringLiteral("false"));
    // A table row has one value, so the second text is empty; a range row has both.
    EXPECT_EQ(truth.GetItemValue2Text(0), QString());
    // Outside the draw: empty texts, Unassigned, no symbol.
    for (int i : {-1, 2}) {
        EXPECT_TRUE(truth.GetItemValue(i).IsEmpty());
        EXPECT_EQ(truth.GetItemValueText(i), QString());
        EXPECT_EQ(truth.GetItemValue2Text(i), QString());
        EXPECT_EQ(truth.GetItemSymbolName(i), QString());
        EXPECT_EQ(truth.GetItemStyleName(i), QString());
        qint32 number = 0;
        QString file;
        EXPECT_FALSE(truth.GetItemSymbol(i, number, file));
    }

    // Ordinary integers and doubles get thousands separators, while the 64-bit integer with the
    // same digits does not. A boolean takes the words passed in, and an empty value gives an empty
    // text.
    struct {
        OleVariant Value;
        QString Text;
    } cases[] = {{OleVariant(1234567), QStringLiteral("1,234,567")},
                 {OleVariant(-1234.25), QStringLiteral("-1,234.25")},
                 {OleVariant(QStringLiteral("well")), QStringLiteral("well")},
                 {OleVariant(true), QStringLiteral("yes")},
                 {OleVariant::FromI8(1234567), QStringLiteral("1234567")},
                 {OleVariant(), QString()}};
    for (const auto &c : cases)
        EXPECT_EQ(TransferValueToText(c.Value, QStringLiteral("yes"), QStringLiteral("no")), c.Text)
            << c.Value.DebugText().toStdString();
}

// Checks how a transfer's kind is found out by asking for its interfaces, with fakes that have
// exactly the interfaces named in the table.
TEST_F(TransferSamples, ProbesAskTheKindsInTheirOrder)
{
    const auto make = [](auto *Object) { return Unknown(Object); };
    // A transfer may count as a table and as a range at once, as one row shows. Its value type
    // comes from the table, whose types are all 0, and not from the string range, which alone
    // would give 8.
    struct {
        const char *Name;
        ComPtr<IUnknown> Transfer;
        bool Std, Table, Range;
        qint32 ValueType;
    } cases[] = {
        {"none", nullptr, false, false, false, 0},
        {"plain", make(new TFakeTransfer), false, false, false, 0},
        {"number table", make(new TFakeOf<TFakeTransfer, INumberTableSymbolTransfer>), false, true, false, 3},
        {"string table", make(new TFakeOf<TFakeTransfer, IStringTableSymbolTransfer>), false, true, false, 8},
        {"number range", make(new TFakeOf<TFakeTransfer, INumberRangeSymbolTransfer>), false, false, true, 3},
        {"string range", make(new TFakeOf<TFakeTransfer, IStringRangeSymbolTransfer>), false, false, true, 8},
        // A table by variant is asked before a string range.
        {"string range and table", make(new TFakeOf<TFakeVariantTable, IStringRangeSymbolTransfer>), false, true,
         true, 0},
        {"standard", ComPtr<IUnknown>(CoStdSymbolTransfer::Create()), true, false, false, 0},
        {"colour", ComPtr<IUnknown>(CoMirelColorTransfer::Create()), false, false, false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(IsStdSymbolTransfer(c.Transfer), c.Std);
        EXPECT_EQ(IsTableSymbolTransfer(c.Transfer), c.Table);
        EXPECT_EQ(IsRangeSymbolTransfer(c.Transfer), c.Range);
        EXPECT_EQ(GetSymbolTransferValueType(c.Transfer), c.ValueType);
    }
    // Takes the colour transfer from the table above by its position, 8. A row inserted before it
    // would shift this number.
    EXPECT_TRUE(IsStdColorTransfer(cases[8].Transfer));
    EXPECT_FALSE(IsStdColorTransfer(nullptr));

    // The value type of a table by variant: the first kind that has one.
    ComPtr<TFakeVariantTable> table(new TFakeOf<TFakeVariantTable>);
    // Kind 1 keeps type 0 and is passed over. Kind 2 has type 5 and ends the search, so type 8 of
    // kind 3 is not reached.
    table->Types[1] = 5;
    table->Types[2] = 8;
    EXPECT_EQ(GetSymbolTransferValueType(Unknown(table.get())), 5);

    // Kind items: kinds 4..6 become 1..3; a transfer of no known kind has none.
    ComPtr<TFakeTransfer> number(new TFakeOf<TFakeTransfer, INumberTableSymbolTransfer>);
    GetSymbolTransferKindItems(Unknown(number.get()), 5);
    EXPECT_EQ(number->ItemsKind, 2);
    ComPtr<TFakeTransfer> plain(new TFakeTransfer);
    EXPECT_EQ(GetSymbolTransferKindItems(Unknown(plain.get()), 1), nullptr);
    // The kind recorded by the fake is still 0: a transfer of no known kind is not asked for
    // items, although it has the method.
    EXPECT_EQ(plain->ItemsKind, 0);
    // -1 means that there is nothing to count, for an unknown kind as for null. A known transfer
    // with no rows of the kind answers 0, as the next test shows.
    EXPECT_EQ(GetSymbolTransferItemCount(Unknown(plain.get()), 1), -1);
    EXPECT_EQ(GetSymbolTransferItemCount(nullptr, 1), -1);

    // Default symbols: a transfer of no known kind sets nothing and leaves the number.
    qint32 n = 42;
    OleVariant library(QStringLiteral("old"));
    GetSymbolTransferDefaultSymbol(Unknown(plain.get()), 1, n, library);
    EXPECT_EQ(n, 42);
    // The number is left at 42 but the library is cleared, so the old text must not be expected to
    // survive the call.
    EXPECT_TRUE(library.IsEmpty());
    EXPECT_FALSE(SetSymbolTransferDefaultSymbol(Unknown(plain.get()), 1, 3, OleVariant()));
    EXPECT_FALSE(SetSymbolTransferDefaultSymbol(nullptr, 1, 3, OleVariant()));
    EXPECT_TRUE(SetSymbolTransferDefaultSymbol(Unknown(number.get()), 1, 3, OleVariant()));
    GetSymbolTransferDefaultSymbol(Unknown(number.get()), 1, n, library);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(library.AsString(), QStringLiteral("library"));
    // The transfer's answer: S_FALSE is no success, a failure raises.
    number->SetAnswer = S_FALSE;
    // The fake has accepted the number 4 here, and the routine still reports false, because it
    // takes S_OK alone as done.
    EXPECT_FALSE(SetSymbolTransferDefaultSymbol(Unknown(number.get()), 1, 4, OleVariant()));
    number->SetAnswer = E_INVALIDARG;
    EXPECT_THROW(SetSymbolTransferDefaultSymbol(Unknown(number.get()), 1, 4, OleVariant()), EOleError);
}

TEST_F(TransferSamples, RoutinesWorkOnTheServersTransfers)
{
    ComPtr<ISymbolLibrary> std = CreateComObjectAs<ISymbolLibrary>(PROGID_STDSYMBOLLIBRARY);
    ComPtr<ITableSymbolTransferByVariant> table = CoTableSymbolTransferByVariant::Create();
    ASSERT_EQ(table->setValueType(2, 8), S_OK);
    ASSERT_EQ(table->addRow(2, OleVariant(QStringLiteral("a")), 1, LibraryVariant(std.get())), S_OK);
    ASSERT_EQ(table->addRow(2, OleVariant(QStringLiteral("b")), 2, LibraryVariant(std.get())), S_OK);
    const ComPtr<IUnknown> t(table);
    EXPECT_EQ(GetSymbolTransferValueType(t), 8);
    // Kind 5 leads to the two rows added for kind 2.
    const ComPtr<ITransferItems> lines = GetSymbolTransferKindItems(t, 5);
    ASSERT_TRUE(lines);
    EXPECT_EQ(lines->count(), 2);
    EXPECT_EQ(GetSymbolTransferItemCount(t, 5), 2);
    // The table is known but has no rows for points, which gives 0 and not -1.
    EXPECT_EQ(GetSymbolTransferItemCount(t, 1), 0);
    EXPECT_THROW(GetSymbolTransferKindItems(t, 9), EOleError);
    for (const ComPtr<IUnknown> &transfer : {t, ComPtr<IUnknown>(CoStdSymbolTransfer::Create()),
                                             ComPtr<IUnknown>(CoRangeSymbolTransferByVariant::Create())}) {
        // Set for kind 6 and read back for kind 3 below: both stand for areas and share one
        // default symbol.
        EXPECT_TRUE(SetSymbolTransferDefaultSymbol(transfer, 6, 5, LibraryVariant(std.get())));
        qint32 number = 0;
        OleVariant library;
        GetSymbolTransferDefaultSymbol(transfer, 3, number, library);
        EXPECT_EQ(number, 5);
        EXPECT_TRUE(library.IsInterface());
    }
    // A colour transfer by variant counts as a collection itself.
    ComPtr<ITableColorTransferByVariant> colours = CoTableColorTransferByVariant::Create();
    ASSERT_EQ(colours->addEntry(OleVariant(1), 0xFF), S_OK);
    EXPECT_EQ(GetSymbolTransferItemCount(ComPtr<IUnknown>(colours), 1), 1);
}

// The bounds' type decides whether the ends belong to the range: 5.0 lies outside 5.0..10.0, while
// 5 lies inside 5..10.
TEST_F(TransferSamples, VariantInRange)
{
    struct {
        OleVariant Value, Low, High;
        bool Inside;
    } cases[] = {
        {OleVariant(5.0), OleVariant(5.0), OleVariant(10.0), false}, // doubles: open
        {OleVariant(7.5), OleVariant(5.0), OleVariant(10.0), true},
        {OleVariant(10.0), OleVariant(5.0), OleVariant(10.0), false},
        {OleVariant(5), OleVariant(5), OleVariant(10), true}, // integers: closed
        {OleVariant(10), OleVariant(5), OleVariant(10), true},
        {OleVariant(11), OleVariant(5), OleVariant(10), false},
        {OleVariant(QStringLiteral("b")), OleVariant(QStringLiteral("a")), OleVariant(QStringLiteral("c")), true},
        // Texts compare case-sensitively: "b" lies outside "B".."B".
        {OleVariant(QStringLiteral("b")), OleVariant(QStringLiteral("B")), OleVariant(QStringLiteral("B")), false},
        // Another type than the bounds: inside a closed range, outside an open one.
        {OleVariant(QStringLiteral("x")), OleVariant(5), OleVariant(10), true},
        {OleVariant(QStringLiteral("x")), OleVariant(5.0), OleVariant(10.0), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(VariantInRange(c.Value, c.Low, c.High), c.Inside)
            << c.Value.DebugText().toStdString() << " " << c.Low.DebugText().toStdString();
}

// Paints into images and checks single pixels, so the expected positions follow from the layout:
// the picture starts 5 pixels from the left and 1 from the top.
TEST_F(TransferSamples, OwnerDrawLaysTheSampleOut)
{
    ComPtr<IRangeSymbolTransferByVariant> range = CoRangeSymbolTransferByVariant::Create();
    ComPtr<ISymbolLibrary> std = CreateComObjectAs<ISymbolLibrary>(PROGID_STDSYMBOLLIBRARY);
    ASSERT_EQ(range->setValueType(1, 3), S_OK);
    ASSERT_EQ(range->addRow(1, OleVariant(10), OleVariant(20), 3, LibraryVariant(std.get())), S_OK);
    TSymbolTransferDraw draw(nullptr, ComPtr<ISymbolTransfer>(range), 24, 80);
    draw.BuildSymbols();
    ASSERT_EQ(draw.GetCount(), 1);
    const QRgb window = ColorToQColor(clWindow).rgb(), light = ColorToQColor(cl3DLight).rgb(),
               frame = ColorToQColor(cl3DDkShadow).rgb();
    // If two of these system colours were the same, the pixel checks below could not tell a line
    // or a frame from the background.
    ASSERT_NE(light, window);
    ASSERT_NE(frame, window);
    const QRect r(0, 0, 200, 30);
    QListWidget list;
    QComboBox combo;
    QTableWidget grid;
    QLabel label;
    auto paint = [&](QWidget *Control, qint32 State, bool ShowLines) {
        QImage image(200, 30, QImage::Format_RGB32);
        // Fills the image with a colour that stands for untouched. A pixel that still has it shows
        // that nothing was drawn there.
        image.fill(qRgb(1, 2, 3));
        QPainter p(&image);
        DrawSymbolTransferItem(Control, &p, 0, r, State, &draw, ShowLines, true);
        return image;
    };
    // A list line: the picture at 5, 1, the separator line at the bottom, no frame.
    QImage line = paint(&list, 0, true);
    // Pixel 40, 3 of the sample has to appear at 45, 4 of the line.
    EXPECT_EQ(line.pixel(5 + 40, 1 + 3), draw.Images.at(0).pixel(40, 3));
    EXPECT_EQ(line.pixel(100, 29), light);
    EXPECT_EQ(line.pixel(1, 1), window);
    // The part begins right of the picture, which ends at 5 + 80 = 85, and stops above the
    // separator in row 29, so what is found there is the text.
    EXPECT_FALSE(AllWhite(line, QRect(100, 2, 95, 26), window)); // the value text "10..20" on the right
    // Selected: the 2-pixel frame.
    QImage selected = paint(&grid, odSelected, true);
    EXPECT_EQ(selected.pixel(0, 15), frame);
    EXPECT_EQ(selected.pixel(1, 15), frame);
    EXPECT_EQ(selected.pixel(199, 15), frame);
    // A combo box's edit part: no separator line; without lines neither line nor frame.
    EXPECT_EQ(paint(&combo, odComboBoxEdit, true).pixel(100, 29), window);
    EXPECT_EQ(paint(&list, odFocused, false).pixel(0, 15), window);
    // Any other control: nothing drawn.
    EXPECT_EQ(paint(&label, 0, true).pixel(100, 15), qRgb(1, 2, 3));

    QImage cell(100, 30, QImage::Format_RGB32);
    cell.fill(qRgb(1, 2, 3));
    {
        // The painter lives in a block of its own so that it has finished before the pixels of the
        // image are read.
        QPainter p(&cell);
        DrawSymbolTransferImage(&p, 0, QRect(0, 0, 100, 30), &draw);
    }
    EXPECT_EQ(cell.pixel(5 + 40, 1 + 12), draw.Images.at(0).pixel(40, 12));
    // Column 95 lies right of the picture, so the cell's background is filled over its whole width
    // and not just behind the sample.
    EXPECT_EQ(cell.pixel(95, 28), window);
    // A null painter is accepted and nothing is drawn; the test would crash here otherwise.
    DrawSymbolTransferImage(nullptr, 0, QRect(0, 0, 100, 30), &draw);
    DrawSymbolTransferValueCell(nullptr, 0, QRect(0, 0, 100, 30), &draw);
    QImage value(200, 30, QImage::Format_RGB32);
    value.fill(qRgb(1, 2, 3));
    {
        QPainter p(&value);
        DrawSymbolTransferValueCell(&p, 0, QRect(0, 0, 200, 30), &draw);
    }
    EXPECT_EQ(value.pixel(1, 1), window);
    EXPECT_FALSE(AllWhite(value, QRect(100, 2, 95, 26), window));
}

// A text-style library of the second server, which also answers as a TrueType style library (with another range,
// so that the test sees which one was asked).
class TSecondRange : public ITextStyleLibrary2 {
public:
    // What getStyleRange returns. The range is written in any case, so a caller has to look at
    // this answer before using the numbers.
    HRESULT SecondAnswer = S_OK;
    HRESULT getStyleRange(qint32 &first, qint32 &last) override
    {
        first = 3;
        last = 9;
        return SecondAnswer;
    }
};
// Answers 1 to 99, a range that cannot be confused with the 3 to 9 of the other interface.
class TTrueTypeRange : public ITTFTextStyleLibrary {
public:
    HRESULT getStyleRange(qint32 &first, qint32 &last) override
    {
        first = 1;
        last = 99;
        return S_OK;
    }
    qint32 styleCount() override { return 99; }
    HRESULT getStyle(qint32, TTextStyle &) override { return S_FALSE; }
};
// Both interfaces declare getStyleRange with the same parameters. Overriding it here would answer
// for both at once, so each override sits in a base class of its own and the two ranges stay
// apart.
class TSecondStyleLibrary : public TComObject, public TSecondRange, public TTrueTypeRange {};

TEST_F(TransferSamples, StyleRangeAsksTheSecondServerFirst)
{
    ComPtr<TSecondStyleLibrary> second(new TSecondStyleLibrary);
    qint32 first = 0, last = 0;
    EXPECT_TRUE(GetStyleLibraryRange(Unknown(second.get()), first, last));
    EXPECT_EQ(std::make_pair(first, last), std::make_pair(3, 9));
    // A failure of the interface asked first is raised. The TrueType range, which would have
    // answered, is not used as a way out.
    second->SecondAnswer = E_FAIL;
    EXPECT_THROW(GetStyleLibraryRange(Unknown(second.get()), first, last), EOleError);
    const ComPtr<ISymbolLibrary> styles = StyleLibrary(QStringLiteral("range.tts"), {QStringLiteral("A"), QStringLiteral("B")});
    EXPECT_TRUE(GetStyleLibraryRange(ComPtr<IUnknown>(styles), first, last));
    // The real library is asked through its own interface and reports the numbers of its two
    // styles.
    EXPECT_EQ(std::make_pair(first, last), std::make_pair(1, 2));
    // The value -7 shows that the two refused calls, for a symbol library and for null, leave the
    // variables untouched.
    first = last = -7;
    EXPECT_FALSE(GetStyleLibraryRange(ComPtr<IUnknown>(CreateComObjectAs<ISymbolLibrary>(PROGID_STDSYMBOLLIBRARY)),
                                      first, last));
    EXPECT_FALSE(GetStyleLibraryRange(nullptr, first, last));
    EXPECT_EQ(first, -7);
}

} // namespace
