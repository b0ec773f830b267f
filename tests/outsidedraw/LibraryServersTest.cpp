// The symbol and text-style library servers, the symbol painter and the import objects.
#include "outside/uMREventIntf.h"
#include "outside/uMRTransfers.h"
#include "outsidedraw/uOutsideDraw.h"
#include "outsidedraw/uSymbolLibraries.h"
#include "support/ModalScript.h"
#include "support/TestEnvironment.h"
#include "symbolmodel/uSymObjects8.h"
#include "symbolmodel/uSymRender.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// Colours in ARGB order, as the renderer takes them. The painter's setColor takes TColor values,
// with red in the low byte.
constexpr quint32 WhiteArgb = 0xFFFFFFFFu;
constexpr quint32 RedArgb = 0xFFFF0000u;

// Shared ground for the library tests. Registering the servers before each test lets any of them
// run alone, and the helpers build a small library in memory, save it and render samples of it.
class OutsideDraw : public testing::Test {
protected:
    void SetUp() override { RegisterOutsideDrawServers(); }

    static QString TempFile(const QString &name) { return QDir(TestTempFolder()).filePath(name); }

    // Returns void because gtest's ASSERT macros leave the enclosing function with a plain return.
    // An existing file is overwritten, which the reload and damaged-file tests rely on.
    static void WriteFile(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // A library with point 5: a filled circle whose fill takes the given colour (flag 0) while its stored colour is
    // green, and line 3.
    static std::unique_ptr<TSymbolLibrary_> TestLibrary()
    {
        auto lib = std::make_unique<TSymbolLibrary_>();
        // Receives the position of the new symbol, which is what GetSymbol takes. The symbol
        // numbers 5 and 3 are something else.
        qint32 index = -1;
        lib->Points->AddNewSymbol("Well", 5, index);
        TPointItem_ *item = lib->Points->GetSymbol(index);
        // Cells, elements and layers are built with a pointer to their parent and then moved into
        // it, so each is set up fully before its Add call.
        auto cell = std::make_unique<TPointCell_>(item);
        cell->ImageType = POINT_IMAGE_SHAPE;
        cell->SizeX = cell->SizeY = cell->Shape->Width = cell->Shape->Height = 4;
        TShapeDef_ &shape = *cell->Shape;
        auto e = CreateShapeElement(SHAPE_KIND_ELLIPSE, shape.Elements.get());
        // A plain pointer for setting the ellipse's own fields; ownership stays with e until it is
        // moved into the element list.
        auto *ellipse = static_cast<TShapeEllipseElement_ *>(e.get());
        ellipse->X = ellipse->Y = 2;
        ellipse->Width = ellipse->Height = 3.5f;
        ellipse->SetSolidFill(0xFF00A000u);
        shape.Elements->Add(std::move(e));
        item->Add(std::move(cell));
        lib->Lines->AddNewSymbol("Track", 3, index);
        TLineItem_ *line = lib->Lines->GetSymbol(index);
        auto lineCell = std::make_unique<TLineCell_>(line);
        auto layer = std::make_unique<TSolidLineLayer_>(lineCell->Layers.get());
        layer->LineElement->Color = 0xFF0000A0u;
        layer->LineElement->Width = 0.5f;
        lineCell->Layers->Add(std::move(layer));
        line->Add(std::move(lineCell));
        return lib;
    }

    static QString SavedTestLibrary(const QString &name)
    {
        const QString path = TempFile(name);
        // EXPECT and not ASSERT, because the function has to return a path. The extension of the
        // name picks the file form, .xml or .sli.
        EXPECT_EQ(TestLibrary()->Save(path), S_OK);
        return path;
    }

    // Paints on white at 3780 dots per metre, which is 96 dpi, so that images from different calls
    // can be compared pixel by pixel. The painter's result is passed on through the optional
    // pointer.
    static QImage Sample(ISymbolPaint *painter, HRESULT *result = nullptr, QSize size = QSize(80, 24))
    {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.setDotsPerMeterX(3780);
        image.setDotsPerMeterY(3780);
        image.fill(Qt::white);
        QPainter p(&image);
        const HRESULT hr = painter->paint(p, QRect(QPoint(0, 0), size));
        if (result) *result = hr;
        return image;
    }

    // Counts the rows holding at least one pixel that is not white. The break ends a row at its
    // first such pixel, so each row counts once.
    static int InkRows(const QImage &image)
    {
        int rows = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != qRgb(255, 255, 255)) {
                    ++rows;
                    break;
                }
        return rows;
    }
};

TEST_F(OutsideDraw, StandardLibraryHoldsSixteenSymbolsOfEachKind)
{
    ComPtr<ISymbolLibrary> std = CreateComObjectAs<ISymbolLibrary>(PROGID_STDSYMBOLLIBRARY);
    // An empty name opens the built-in library, which then reports the name STDLIB.
    ASSERT_EQ(std->open("", 1), S_OK);
    EXPECT_EQ(std->fileName(), "STDLIB");
    // The range is inclusive, so 0 to 15 makes sixteen symbols. Kinds run from 1 to 6, and 7 is
    // refused as an argument.
    for (qint32 kind = 1; kind <= 6; ++kind) {
        qint32 first = -1, last = -1;
        ASSERT_EQ(std->getSymbolRange(kind, first, last), S_OK);
        EXPECT_EQ(first, 0);
        EXPECT_EQ(last, 15);
    }
    qint32 first = 0, last = 0;
    EXPECT_EQ(std->getSymbolRange(7, first, last), E_INVALIDARG);
    QString name;
    std->getSymbolName(1, 0, name);
    EXPECT_EQ(name, "Filled circle");

    // The defaults used elsewhere (point 0 and 7, line 0 and 4, area 1 and 2) each look different, and all are
    // drawn in the given colour.
    ComPtr<ISymbolPaint> painter = CoSymbolPaint::Create();
    painter->setColor(clBlue);
    painter->setLibrary(LibraryVariant(std.get()));
    const std::pair<qint32, qint32> defaults[] = {{1, 0}, {1, 7}, {2, 0}, {2, 4}, {3, 1}, {3, 2}};
    QList<QImage> images;
    // Each image is compared with those drawn before it, so six defaults give fifteen comparisons
    // and no pair is left out.
    for (const auto &[kind, number] : defaults) {
        painter->setGeometryKind(kind);
        painter->setSymbolNumber(number);
        // Starts as a failure, so S_OK can only have come from the paint call.
        HRESULT hr = E_FAIL;
        const QImage image = Sample(painter.get(), &hr);
        EXPECT_EQ(hr, S_OK);
        // Looks for one pixel clearly more blue than red. White and grey have equal parts and do
        // not count, while partly blended edge pixels still may.
        bool blue = false;
        for (int y = 0; y < image.height() && !blue; ++y)
            for (int x = 0; x < image.width() && !blue; ++x)
                blue = QColor(image.pixel(x, y)).blue() - QColor(image.pixel(x, y)).red() > 80;
        EXPECT_TRUE(blue) << kind << "/" << number;
        for (const QImage &other : images)
            EXPECT_NE(image, other) << kind << "/" << number;
        images << image;
    }
    // Point 0 is a filled circle: ink in the centre, none in the corners.
    painter->setGeometryKind(1);
    painter->setSymbolNumber(0);
    const QImage dot = Sample(painter.get());
    // The sample measures 80 by 24, so (40, 12) is its centre.
    EXPECT_EQ(dot.pixel(40, 12), qRgb(0, 0, 255));
    EXPECT_EQ(dot.pixel(0, 0), qRgb(255, 255, 255));
    // Area 1 fills the whole rectangle.
    painter->setGeometryKind(3);
    painter->setSymbolNumber(1);
    // The last pixel of the rectangle, where a fill that stopped one short would leave white.
    EXPECT_EQ(Sample(painter.get()).pixel(79, 23), qRgb(0, 0, 255));
}

TEST_F(OutsideDraw, LibraryFilesGoToTheServerOfTheirName)
{
    // The extension of the last path part decides, in upper or lower case: .sli and .xml go to one
    // server and everything else to the user library. In "/a/b.xml/roads.lib" the folder's .xml
    // therefore does not count. An empty name and STDLIB mean the standard library.
    const std::pair<QString, QString> cases[] = {
        {"", PROGID_STDSYMBOLLIBRARY},          {"STDLIB", PROGID_STDSYMBOLLIBRARY},
        {"/a/b/roads.sli", PROGID_MRSYMBOLLIB8}, {"/a/b/ROADS.XML", PROGID_MRSYMBOLLIB8},
        {"C:\\libs\\x.Sli", PROGID_MRSYMBOLLIB8}, {"/a/b.xml/roads.lib", PROGID_USRSYMBOLLIBRARY},
        {"/a/roads", PROGID_USRSYMBOLLIBRARY},
    };
    for (const auto &[file, progId] : cases)
        EXPECT_EQ(SymbolLibraryProgIDForFile(file), progId) << file.toStdString();
}

TEST_F(OutsideDraw, SymbolLibraryFilesOpenAndFailClearly)
{
    // The extension is in capitals, so opening must not depend on its case.
    const QString xml = SavedTestLibrary("open.XML");
    ComPtr<ISymbolLibrary> lib = CoMRSymbolLib8::Create();
    ASSERT_EQ(lib->open(xml, 0), S_OK);
    EXPECT_EQ(lib->fileName(), xml);
    qint32 first = 0, last = 0;
    lib->getSymbolRange(1, first, last);
    EXPECT_EQ(first, 5);
    EXPECT_EQ(last, 5);
    // The library has no area symbols. An empty range is reported as last below first, which
    // callers must test before they loop.
    lib->getSymbolRange(3, first, last);
    EXPECT_LT(last, first);

    // A missing file: the model's code and an empty library.
    EXPECT_EQ(lib->open(TempFile("missing.sli"), 0), SYM_E_FILE_NOT_FOUND);
    EXPECT_EQ(HRESULT(0x88010002), SYM_E_FILE_NOT_FOUND);
    lib->getSymbolRange(1, first, last);
    EXPECT_LT(last, first);
    // The failed open also leaves a text for the user, which has to name the file.
    EXPECT_TRUE(lib.query<IMRErrorInfo>()->errorText().contains("missing.sli"));

    // The user library server reads a binary library whatever its name; other files are refused by name.
    const QString binary = TempFile("roads.lib");
    // SaveToFile writes the binary form although the name ends in .lib, so the server must judge
    // by content.
    ASSERT_EQ(TestLibrary()->SaveToFile(binary), S_OK);
    const QString text = TempFile("notes.lib");
    WriteFile(text, "just some text");
    ComPtr<ISymbolLibrary> usr = CreateComObjectAs<ISymbolLibrary>(PROGID_USRSYMBOLLIBRARY);
    ASSERT_EQ(usr->open(binary, 0), S_OK);
    usr->getSymbolRange(2, first, last);
    EXPECT_EQ(first, 3);
    EXPECT_EQ(usr->open(text, 0), TRF_E_NOT_LIBRARY);
    EXPECT_TRUE(usr.query<IMRErrorInfo>()->errorText().contains("notes.lib"));
    usr->getSymbolRange(2, first, last);
    EXPECT_LT(last, first);
}

TEST_F(OutsideDraw, LibrariesWithSharedNumbersOpenAndTheFirstSymbolAnswers)
{
    // Two point symbols numbered 7, in both file forms: the servers open them and name the first of the number.
    TSymbolLibrary_ twice;
    qint32 index = 0;
    twice.Points->AddNewSymbol(QStringLiteral("first"), 7, index);
    twice.Points->AddNewSymbol(QStringLiteral("second"), 8, index);
    // The second symbol is added as 8 and renumbered afterwards directly in the model.
    // GetSymbol(1) takes a position, so this is the one named "second".
    twice.Points->GetSymbol(1)->Id = 7;
    for (const QString &name : {QStringLiteral("twice.sli"), QStringLiteral("twice.xml")}) {
        SCOPED_TRACE(name.toStdString());
        const QString file = TempFile(name);
        ASSERT_EQ(twice.Save(file), S_OK);
        ComPtr<ISymbolLibrary> lib = CoMRSymbolLib8::Create();
        ASSERT_EQ(lib->open(file, 0), S_OK);
        // The lookup by number goes through the snapshot, which must hold both symbols and still
        // answer with the first.
        const TSymbolLibrarySnapshotPtr snapshot = lib->snapshot();
        ASSERT_TRUE(snapshot);
        EXPECT_TRUE(snapshot->HasSymbol(1, 7));
        EXPECT_EQ(snapshot->SymbolName(1, 7), QStringLiteral("first"));
    }
}

TEST_F(OutsideDraw, FailedReloadKeepsTheContent)
{
    const QString path = SavedTestLibrary("reload.sli");
    ComPtr<ISymbolLibrary> lib = CoMRSymbolLib8::Create();
    ASSERT_EQ(lib->open(path, 0), S_OK);
    const TSymbolLibrarySnapshotPtr before = lib->snapshot();
    // The file is damaged while the library is open. Unlike a failed open, a failed reload must
    // leave the loaded symbols in place.
    WriteFile(path, "damaged");
    EXPECT_TRUE(FAILED(lib->reload()));
    // Compares the pointers: the very same snapshot must still be in use, not an equal one built
    // again.
    EXPECT_EQ(lib->snapshot(), before);
    QString name;
    lib->getSymbolName(1, 5, name);
    EXPECT_EQ(name, "Well");
    // A reload that succeeds replaces the snapshot; the old one stays usable.
    auto changed = TestLibrary();
    changed->Points->GetSymbol(0)->Description = "Spring";
    ASSERT_EQ(changed->SaveToFile(path), S_OK);
    ASSERT_EQ(lib->reload(), S_OK);
    lib->getSymbolName(1, 5, name);
    EXPECT_EQ(name, "Spring");
    // Whoever took the earlier snapshot still sees "Well", so a drawing in progress is not changed
    // by a reload.
    EXPECT_EQ(before->SymbolName(1, 5), "Well");
}

TEST_F(OutsideDraw, PainterDrawsTheSymbolInTheGivenColour)
{
    const QString path = SavedTestLibrary("paint.xml");
    ComPtr<ISymbolLibrary> lib = CoMRSymbolLib8::Create();
    ASSERT_EQ(lib->open(path, 0), S_OK);
    // The file is loaded a second time straight into the model, which gives a reference image that
    // does not pass through the server or the painter.
    auto model = std::make_unique<TSymbolLibrary_>();
    ASSERT_EQ(model->Load(path), S_OK);
    // Refers into model and is used again near the end of the test, so model has to live that
    // long.
    const TSymbolCell_ &cell = *model->Points->GetSymbol(0)->GetCell(0);
    const QImage expected = RenderCellPreviewInColor(cell, QSize(80, 24), SAMPLE_SCALE, SAMPLE_REL_SCALE, WhiteArgb,
                                                     RedArgb);

    ComPtr<ISymbolPaint> painter = CoSymbolPaint::Create();
    ASSERT_EQ(painter->setGeometryKind(1), S_OK);
    // Red as a TColor, the same colour as RedArgb in the expected image.
    painter->setColor(0x0000FF);
    painter->setBackColor(clWhite);
    ASSERT_EQ(painter->setLibrary(LibraryVariant(lib.get())), S_OK);
    painter->setSymbolNumber(5);
    HRESULT hr = E_FAIL;
    const QImage direct = Sample(painter.get(), &hr);
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(painter->resolvedNumber(), 5);
    EXPECT_EQ(direct, expected);
    EXPECT_EQ(direct.pixel(40, 12), qRgb(255, 0, 0));

    // Through a table transfer and a value mapped to the symbol: the same image.
    ComPtr<ITableSymbolTransferByVariant> t = CoTableSymbolTransferByVariant::Create();
    t->setValueType(1, 8);
    // Maps the text "well" to symbol 5 of the same library, so the result must equal the image
    // drawn directly by number.
    t->addRow(1, OleVariant("well"), 5, LibraryVariant(lib.get()));
    ASSERT_EQ(painter->setTransfer(OleVariant(ComPtr<IDispatch>(t))), S_OK);
    painter->setValue(OleVariant("well"));
    EXPECT_EQ(Sample(painter.get()), expected);
    // A value without a symbol and no default: nothing to draw.
    painter->setValue(OleVariant("spring"));
    // No row fits "spring", which gives the number -1. Painting then returns S_FALSE, which is not
    // a failure code: there was simply nothing to draw.
    EXPECT_EQ(painter->resolvedNumber(), -1);
    Sample(painter.get(), &hr);
    EXPECT_EQ(hr, S_FALSE);
    // Setting the number again makes the library and number count.
    painter->setSymbolNumber(5);
    EXPECT_EQ(Sample(painter.get()), expected);
    // The library has no point 6, and this too ends in S_FALSE.
    painter->setSymbolNumber(6);
    Sample(painter.get(), &hr);
    EXPECT_EQ(hr, S_FALSE);

    // With colour from symbol the colour flags decide: the well's fill (flag 0) still takes the given colour...
    painter->setSymbolNumber(5);
    painter->setColorFromSymbol(true);
    EXPECT_EQ(Sample(painter.get()), expected);
    // ...and a fill flagged to keep its colour keeps it; without colour from symbol the whole symbol takes the
    // given colour, whatever the flags.
    auto keeping = TestLibrary();
    auto *ellipse = keeping->Points->GetSymbol(0)->GetCell(0)->Shape->Elements->GetElement(0);
    // The cast relies on TestLibrary having given the ellipse a solid fill. The flag has to be
    // changed before the library is saved, because the server reads the file.
    static_cast<TFillSolidDef_ *>(ellipse->Fill.get())->ColorEx = 3;
    const QString keepingPath = TempFile("keeping.xml");
    ASSERT_EQ(keeping->Save(keepingPath), S_OK);
    ComPtr<ISymbolLibrary> keepingLib = CoMRSymbolLib8::Create();
    ASSERT_EQ(keepingLib->open(keepingPath, 0), S_OK);
    // An empty variant takes the transfer away, so the new library and the number decide again.
    painter->setTransfer(OleVariant());
    ASSERT_EQ(painter->setLibrary(LibraryVariant(keepingLib.get())), S_OK);
    painter->setSymbolNumber(5);
    const QImage own = Sample(painter.get());
    // The cell of the first library serves as the reference here as well: both store the same
    // green, and this preview is rendered without a given colour.
    EXPECT_EQ(own, RenderCellPreview(cell, QSize(80, 24), SAMPLE_SCALE, SAMPLE_REL_SCALE, WhiteArgb));
    EXPECT_EQ(own.pixel(40, 12), qRgb(0, 0xA0, 0));
    painter->setColorFromSymbol(false);
    EXPECT_EQ(Sample(painter.get()), expected);
}

TEST_F(OutsideDraw, PainterKeepsEverySettingAndRefusesBadOnes)
{
    ComPtr<ISymbolPaint> painter = CoSymbolPaint::Create();
    // The scales a new painter starts with, read before anything is set.
    EXPECT_EQ(painter->relTextScale(), 600);
    EXPECT_EQ(painter->textScale(), 1000);
    painter->setSampleForm(-6);
    painter->setPointMode(0);
    painter->setPaintMode(2);
    painter->setPainterOption(-1);
    painter->setStyleOption(17);
    painter->setSampleText("Sample Text");
    painter->setBackColor(0x123456);
    EXPECT_EQ(painter->sampleForm(), -6);
    EXPECT_EQ(painter->pointMode(), 0);
    EXPECT_EQ(painter->paintMode(), 2);
    EXPECT_EQ(painter->painterOption(), -1);
    EXPECT_EQ(painter->styleOption(), 17);
    EXPECT_EQ(painter->sampleText(), "Sample Text");
    EXPECT_EQ(painter->backColor(), 0x123456u);
    // A valid kind is set first, so the check after the two refusals shows that 7 and 0 left it at
    // 5.
    ASSERT_EQ(painter->setGeometryKind(5), S_OK);
    EXPECT_EQ(painter->setGeometryKind(7), E_INVALIDARG);
    EXPECT_EQ(painter->setGeometryKind(0), E_INVALIDARG);
    EXPECT_EQ(painter->geometryKind(), 5);
    // Neither a number nor an object of an unrelated class is accepted, and after the refusal the
    // library is still empty.
    EXPECT_EQ(painter->setLibrary(OleVariant(3)), E_INVALIDARG);
    EXPECT_EQ(painter->setTransfer(OleVariant(ComPtr<IDispatch>(CoTViewObjList::Create()))), E_INVALIDARG);
    EXPECT_TRUE(painter->library().IsEmpty());
    HRESULT hr = E_FAIL;
    // With no library there is nothing to draw, which gives S_FALSE and not an error.
    Sample(painter.get(), &hr);
    EXPECT_EQ(hr, S_FALSE);
}

TEST_F(OutsideDraw, LineSampleFormsDrawTheLineWhereTheyShould)
{
    ComPtr<ISymbolLibrary> std = CreateComObjectAs<ISymbolLibrary>(PROGID_STDSYMBOLLIBRARY);
    ComPtr<ISymbolPaint> painter = CoSymbolPaint::Create();
    painter->setGeometryKind(2);
    painter->setLibrary(LibraryVariant(std.get()));
    painter->setSymbolNumber(2);
    // For each form, one pixel the line must cover and one it must leave white.
    struct Case {
        qint32 Form;
        QPoint Ink;
        QPoint Blank;
    };
    // The sample is 22 pixels square with its middle at 11. The plain line reaches far left in the
    // middle row, the cross has ink above its centre, and the frame runs along the edge and leaves
    // the centre white.
    const Case cases[] = {{SAMPLE_FORM_PLAIN, {3, 11}, {11, 3}},
                          {SAMPLE_FORM_FITTED, {11, 11}, {3, 3}},
                          {SAMPLE_FORM_CROSS, {11, 4}, {4, 4}},
                          {SAMPLE_FORM_FRAME, {1, 11}, {11, 11}}};
    for (const Case &c : cases) {
        painter->setSampleForm(c.Form);
        const QImage image = Sample(painter.get(), nullptr, QSize(22, 22));
        EXPECT_NE(image.pixel(c.Ink), qRgb(255, 255, 255)) << c.Form;
        EXPECT_EQ(image.pixel(c.Blank), qRgb(255, 255, 255)) << c.Form;
    }
}

TEST_F(OutsideDraw, TextStyleLibraryReadsStylesAndDrawsThemToScale)
{
    // The style file is expected in the same folder as the test program.
    const QString standard = QDir(QCoreApplication::applicationDirPath()).filePath("STANDARD.TTS");
    ComPtr<ISymbolLibrary> lib = CreateComObjectAs<ISymbolLibrary>(PROGID_TTFTEXTSTYLELIBRARY);
    ComPtr<ITTFTextStyleLibrary> styles = lib.query<ITTFTextStyleLibrary>();
    ASSERT_TRUE(styles);
    // A change notice after each load.
    struct TSink : TComObject, IMREventSink {
        int Calls = 0;
        HRESULT Invoke(qint32 dispid, QList<OleVariant> &) override
        {
            // Adds 1 for a change notice and 0 for any other event.
            Calls += dispid == TTS_EVENT_CHANGE;
            return S_OK;
        }
    };
    ComPtr<TSink> sink(new TSink());
    quint32 cookie = 0;
    // The sink is connected before the first open, or the notice of that load would be missed.
    ASSERT_EQ(lib.query<IMREventSource>()->Advise(sink.get(), cookie), S_OK);
    ASSERT_EQ(lib->open(standard, 0), S_OK);
    EXPECT_EQ(sink->Calls, 1);
    qint32 first = 0, last = 0;
    styles->getStyleRange(first, last);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, 10);
    TTextStyle style;
    ASSERT_EQ(styles->getStyle(1, style), S_OK);
    EXPECT_EQ(style.FontFamily, "Sans Serif");
    EXPECT_DOUBLE_EQ(style.Height, 2.5);
    // Styles run from 1 to 10. Asking for the next one gives S_FALSE, not an error.
    EXPECT_EQ(styles->getStyle(11, style), S_FALSE);

    // Text height: style height x relative text scale / text scale.
    ComPtr<ISymbolPaint> painter = CoSymbolPaint::Create();
    painter->setLibrary(LibraryVariant(lib.get()));
    painter->setSymbolNumber(3);
    painter->setSampleText("HHHH");
    painter->setRelTextScale(1000);
    // Equal scales draw the text at its own height. Raising the relative scale to 2000 makes the
    // factor 2000 / 1000 = 2.
    painter->setTextScale(1000);
    HRESULT hr = E_FAIL;
    const int normal = InkRows(Sample(painter.get(), &hr, QSize(250, 75)));
    EXPECT_EQ(hr, S_OK);
    painter->setRelTextScale(2000);
    const int doubled = InkRows(Sample(painter.get(), &hr, QSize(250, 75)));
    // Enough rows are needed for the ratio below to mean something. Heights are whole pixels,
    // hence the tolerance of 0.3.
    EXPECT_GT(normal, 8);
    EXPECT_NEAR(double(doubled) / normal, 2.0, 0.3);

    // Damaged files: a clear error naming the file and an empty library.
    const QString broken[] = {"<TextStyles><Style Number=\"x\" Font=\"Serif\" Height=\"2\"/></TextStyles>",
                              "<TextStyles><Style Number=\"1\" Font=\"Serif\" Height=\"-2\"/></TextStyles>",
                              "<TextStyles><Style Number=\"1\" Font=\"\" Height=\"2\"/></TextStyles>",
                              "<TextStyles><Style Number=\"1\" Font=\"A\" Height=\"2\"/><Style Number=\"1\" "
                              "Font=\"B\" Height=\"2\"/></TextStyles>",
                              "<Other/>", "<TextStyles"};
    const QString path = TempFile("broken.TTS");
    // In turn: a number that is not one, a negative height, an empty font, a number used twice, a
    // wrong root element and XML that breaks off. All must give the same error code.
    for (const QString &text : broken) {
        // A good file is loaded before each damaged one, so a count of 0 shows that the failed
        // open emptied the library.
        ASSERT_EQ(lib->open(standard, 0), S_OK);
        WriteFile(path, text.toUtf8());
        EXPECT_EQ(lib->open(path, 0), TRF_E_BAD_FORMAT) << text.toStdString();
        EXPECT_TRUE(lib.query<IMRErrorInfo>()->errorText().contains("broken.TTS"));
        EXPECT_EQ(styles->styleCount(), 0);
    }
}

TEST_F(OutsideDraw, SnapshotsDrawOnAnotherThread)
{
    ComPtr<ISymbolLibrary> std = CreateComObjectAs<ISymbolLibrary>(PROGID_STDSYMBOLLIBRARY);
    ComPtr<IStdSymbolTransfer> t = CoStdSymbolTransfer::Create();
    // Values 100 to 115 are mapped by subtracting the base 100, so the value 101 used below gives
    // area symbol 1.
    t->addRange(3, 100, 115, 100, LibraryVariant(std.get()));
    // Taken on this thread. The worker then works with the resolver and the snapshot and does not
    // use the transfer itself.
    const TSymbolResolverPtr resolver = t->symbolResolver();
    QImage image(80, 24, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    bool drawn = false;
    QThread *thread = QThread::create([&] {
        TResolvedSymbol s;
        // Leaving early keeps drawn false, which the check after the wait reports.
        if (!resolver->SymbolOf(OleVariant(101), 3, s)) return;
        QPainter p(&image);
        drawn = s.Library->snapshot()->DrawSymbol(p, 3, s.Number, image.rect(), clRed, false);
    });
    thread->start();
    // The worker refers to local variables of this test, so it must have ended before they are
    // read or go out of scope. QThread::create leaves the deletion to the caller.
    thread->wait();
    delete thread;
    EXPECT_TRUE(drawn);
    EXPECT_EQ(image.pixel(5, 5), qRgb(255, 0, 0)); // area 1: solid fill
}

TEST_F(OutsideDraw, ImportObjectsCheckTheChosenFile)
{
    const QString good = SavedTestLibrary("import.sli");
    const QString bad = TempFile("import_bad.sli");
    WriteFile(bad, "nothing");
    struct Case {
        QString File; // empty: cancelled
        HRESULT Result;
        bool Success;
    };
    // A cancelled dialog and an unreadable file give the same result, S_FALSE without success.
    // They differ in the name handed back: empty after cancelling, the chosen file otherwise.
    const Case cases[] = {{good, S_OK, true}, {bad, S_FALSE, false}, {QString(), S_FALSE, false}};
    for (const Case &c : cases) {
        // A new script for each case, so the count of one dialog below refers to this case alone.
        ModalScript script;
        if (c.File.isEmpty())
            script.cancelFile();
        else
            script.file(c.File);
        ComPtr<ILibraryImport> import = CoMRSImport::Create();
        QString fileName;
        // Starts as true, so the false expected in two of the cases has to be written by execute.
        bool success = true;
        EXPECT_EQ(import->execute(fileName, success), c.Result) << c.File.toStdString();
        EXPECT_EQ(success, c.Success) << c.File.toStdString();
        EXPECT_EQ(fileName, c.File);
        ASSERT_EQ(script.fileDialogs().size(), 1);
        EXPECT_EQ(script.fileDialogs().at(0).Kind, TFileDialogCall::Open);
    }
    ModalScript script;
    // The import of text styles is checked with the same style file that the style library test
    // opens.
    script.file(QDir(QCoreApplication::applicationDirPath()).filePath("STANDARD.TTS"));
    QString fileName;
    bool success = false;
    EXPECT_EQ(CoTTSImport::Create()->execute(fileName, success), S_OK);
    EXPECT_TRUE(success);
}

} // namespace

TEST_F(OutsideDraw, MapDrawingTakesTheCellOfTheScale)
{
    // Line 5: a thin default cell, and a thick one from 1:5000 upwards; area 2 only below 1:2000.
    auto lib = std::make_unique<TSymbolLibrary_>();
    qint32 index = -1;
    lib->Lines->AddNewSymbol("Road", 5, index);
    TLineItem_ *road = lib->Lines->GetSymbol(index);
    // Width 1 makes the default cell with no lower limit, width 9 the other one with a lower limit
    // of 5000. Comparing floats for equality works because both sides are the same literal.
    for (const float width : {1.0f, 9.0f}) {
        auto cell = std::make_unique<TLineCell_>(road);
        // Sizes in pixels keep the widths at 1 and 9 whatever the scale, so a change in thickness
        // can only come from the choice of cell.
        cell->SizeType = SIZE_TYPE_PIXELS;
        cell->Default = width == 1.0f;
        cell->MinScale = width == 1.0f ? 0 : 5000;
        auto layer = std::make_unique<TSolidLineLayer_>(cell->Layers.get());
        layer->LineElement->Width = width;
        layer->LineElement->Color = 0xFF000000u;
        cell->Layers->Add(std::move(layer));
        road->Add(std::move(cell));
    }
    lib->Areas->AddNewSymbol("Field", 2, index);
    TAreaItem_ *field = lib->Areas->GetSymbol(index);
    {
        auto cell = std::make_unique<TAreaCell_>(field);
        cell->SizeType = SIZE_TYPE_PIXELS;
        cell->MinScale = 1;
        cell->MaxScale = 2000;
        auto solid = std::make_unique<TAreaSolidLayer_>(cell->Layers.get());
        solid->Color = 0xFF000000u;
        cell->Layers->Add(std::move(solid));
        field->Add(std::move(cell));
        auto other = std::make_unique<TAreaCell_>(field);
        // A second range with a gap before it. The cell has no layers; it is there so that 4999
        // lies outside two ranges and not just one.
        other->MinScale = 3000;
        other->MaxScale = 4000;
        field->Add(std::move(other));
        field->GetCell(0)->Default = false; // no default: nothing outside the two ranges
    }
    // The library moves into the snapshot, so lib, road and field are not used after this.
    const TSymbolLibrarySnapshotPtr snapshot = MakeSymbolLibrarySnapshot(std::move(lib));

    // 4999 and 5000 are the two sides of the thick cell's limit. 100000 shows that this cell has
    // no upper end, and 1000 is the one scale inside the area's first range.
    const struct {
        qint32 Scale;
        bool Thick;
        bool Area;
    } cases[] = {{1000, false, true}, {4999, false, false}, {5000, true, false}, {100000, true, false}};
    for (const auto &c : cases) {
        QImage image(64, 64, QImage::Format_ARGB32);
        image.setDotsPerMeterX(3780);
        image.setDotsPerMeterY(3780);
        image.fill(Qt::white);
        QPainter p(&image);
        // At y 16.5 the line runs through the middle of pixel row 16. One pixel wide, it covers
        // just that row; nine wide, it covers rows 12 to 20, so row 19 tells the two apart.
        EXPECT_TRUE(DrawSnapshotLineAlong(*snapshot, p, 5, QPolygonF({QPointF(0, 16.5), QPointF(64, 16.5)}), c.Scale,
                                          0x0000FF, false));
        QPainterPath area;
        area.addRect(QRectF(8, 40, 16, 16));
        EXPECT_EQ(DrawSnapshotArea(*snapshot, p, 2, area, c.Scale, 0x0000FF, false), c.Area) << c.Scale;
        // The library has no area 7, so the call must report false at every scale, even where area
        // 2 is drawn.
        EXPECT_FALSE(DrawSnapshotArea(*snapshot, p, 7, area, c.Scale, 0x0000FF, false)) << "no such symbol";
        p.end();
        EXPECT_EQ(image.pixel(32, 16), qRgb(255, 0, 0)) << c.Scale;
        EXPECT_EQ(image.pixel(32, 19), c.Thick ? qRgb(255, 0, 0) : qRgb(255, 255, 255)) << c.Scale;
        // The middle of the rectangle, which spans 8 to 24 across and 40 to 56 down.
        EXPECT_EQ(image.pixel(16, 48), c.Area ? qRgb(255, 0, 0) : qRgb(255, 255, 255)) << c.Scale;
    }
}
