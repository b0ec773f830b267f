// The text-style libraries (".TTS", the XML element "TextStyles"): any bytes as a library file, opened by the
// text-style library server as the program opens its standard library and the libraries a project names. A file
// that is refused leaves the library empty with an error naming the file; a file that opens gives styles within the
// reader's limits, every style is found by its number, and the symbol painter draws the first styles' samples as
// the transfer dialogs do.
#include "fuzz/uFuzzTarget.h"
#include "outside/uComFactory.h"
#include "outside/uMRTransferIntf.h"
#include "outsidedraw/uOutsideDraw.h"

#include <QImage>
#include <QPainter>

namespace textstyles_fuzz {

ComPtr<ISymbolLibrary> Library;
ComPtr<ISymbolPaint> Painter;
QImage *Canvas = nullptr;

void Setup()
{
    RegisterOutsideDrawServers();
    Library = CreateComObjectAs<ISymbolLibrary>(PROGID_TTFTEXTSTYLELIBRARY);
    Painter = CreateComObjectAs<ISymbolPaint>(PROGID_SYMBOLPAINT);
    FUZZ_CHECK(Library && Painter && Library.query<ITTFTextStyleLibrary>());
    Canvas = new QImage(48, 16, QImage::Format_ARGB32_Premultiplied);
    Canvas->setDotsPerMeterX(3780);
    Canvas->setDotsPerMeterY(3780);
}

void Teardown()
{
    Painter = nullptr;
    Library = nullptr;
    delete std::exchange(Canvas, nullptr);
}

void Run(const QByteArray &Input)
{
    if (Input.size() > 1 << 20)
        return;
    const QString path = WriteFuzzFile(QStringLiteral("styles.TTS"), Input);
    const ComPtr<ITTFTextStyleLibrary> styles = Library.query<ITTFTextStyleLibrary>();
    const HRESULT hr = Library->open(path, 0);
    qint32 first = 0, last = 0;
    FUZZ_CHECK(styles->getStyleRange(first, last) == S_OK);
    if (hr != S_OK) {
        // Refused: a reason that names the file, and nothing of it kept.
        FUZZ_CHECK(Library.query<IMRErrorInfo>()->errorText().contains(path));
        FUZZ_CHECK(styles->styleCount() == 0 && last < first);
        return;
    }
    const qint32 count = styles->styleCount();
    FUZZ_CHECK(count == 0 ? last < first : first <= last && qint64(last) - first + 1 >= count);
    if (count == 0)
        return;
    TTextStyle style;
    // The ends of the range are styles; a range of a few thousand numbers holds exactly the styles counted.
    FUZZ_CHECK(styles->getStyle(first, style) == S_OK && styles->getStyle(last, style) == S_OK);
    QList<TTextStyle> found;
    if (qint64(last) - first < 4096) {
        for (qint32 number = first; number <= last; ++number) {
            const HRESULT hr = styles->getStyle(number, style);
            FUZZ_CHECK(hr == S_OK || hr == S_FALSE);
            if (hr == S_OK) {
                FUZZ_CHECK(style.Number == number);
                found << style;
            }
        }
        FUZZ_CHECK(found.size() == count);
    } else {
        styles->getStyle(first, style);
        found << style;
        styles->getStyle(last, style);
        found << style;
    }
    for (const TTextStyle &s : found)
        FUZZ_CHECK(!s.FontFamily.isEmpty() && s.Height > 0 && s.Height <= 10000 && s.Width > 0 && s.Width <= 1000);
    // The samples of the first styles, as the style transfers' dialogs draw them.
    FUZZ_CHECK(Painter->setLibrary(LibraryVariant(Library.get())) == S_OK);
    Painter->setGeometryKind(1);
    Painter->setSampleText(QStringLiteral("Ab"));
    for (qsizetype i = 0; i < found.size() && i < 3; ++i) {
        Painter->setSymbolNumber(found[i].Number);
        Canvas->fill(Qt::white);
        QPainter p(Canvas);
        const HRESULT painted = Painter->paint(p, Canvas->rect());
        FUZZ_CHECK(painted == S_OK || painted == S_FALSE);
    }
}

} // namespace textstyles_fuzz

extern const TFuzzTarget FuzzTextStyles{"textstyles", textstyles_fuzz::Setup, textstyles_fuzz::Run, textstyles_fuzz::Teardown};
