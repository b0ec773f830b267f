/*
 * Paints a sample of one library symbol or text style into a rectangle, and lets a user pick a
 * library file and test that it opens. The painter is a bag of settings: the setters only store
 * values, and nothing is looked up until paint or resolvedNumber calls Resolve. The symbol comes
 * either from a library and number or from a transfer and value, and one shared flag remembers
 * which pair was touched last. Paint then branches into text, a line in a sample form, or the
 * plain drawing of the snapshot. The import object runs separately from the painter, and the
 * registration function at the end makes both creatable by ProgID.
 */
#include "outsidedraw/uSymbolPaint.h"

#include "outside/uComFactory.h"
#include "outside/uMRKernelIntf.h"
#include "outsidedraw/uSymbolLibraries.h"
#include "platform/uModalRunner.h"
#include "symbolmodel/uSymRender.h"

#include <QFont>
#include <QPainter>
#include <cmath>

namespace {

// Holds the sample's settings and draws on request. Painting changes none of them, so one object
// can paint repeatedly into different painters and rectangles.
class TSymbolPaint : public TComObject, public ISymbolPaint {
public:
    qint32 geometryKind() override { return FKind; }
    HRESULT setGeometryKind(qint32 kind) override
    {
        // Normalizing serves only as a check here: a kind that normalizes to 0 is refused and the
        // old one stays. The kind is stored as given, so the getter returns exactly what was set,
        // and paint has to normalize it again.
        if (NormalizeGeometryKind(kind) == 0) return E_INVALIDARG;
        FKind = kind;
        return S_OK;
    }
    TColor color() override { return FColor; }
    void setColor(TColor color) override { FColor = color; }
    TColor backColor() override { return FBackColor; }
    void setBackColor(TColor color) override { FBackColor = color; }
    bool colorFromSymbol() override { return FColorFromSymbol; }
    void setColorFromSymbol(bool value) override { FColorFromSymbol = value; }
    OleVariant library() override { return LibraryVariant(FLibrary.get()); }
    HRESULT setLibrary(const OleVariant &library) override
    {
        ComPtr<ISymbolLibrary> lib;
        // A variant that yields no library leaves the previous library and the current symbol
        // source untouched.
        if (FAILED(LibraryOfVariant(library, lib))) return E_INVALIDARG;
        FLibrary = lib;
        FFromTransfer = false;
        return S_OK;
    }
    qint32 symbolNumber() override { return FNumber; }
    void setSymbolNumber(qint32 number) override
    {
        FNumber = number;
        // Setting the number alone is enough to switch back from the transfer to the library set
        // earlier.
        FFromTransfer = false;
    }
    OleVariant transfer() override { return FTransfer ? OleVariant(ComPtr<IDispatch>(FTransfer.get())) : OleVariant(); }
    HRESULT setTransfer(const OleVariant &transfer) override
    {
        ComPtr<ISymbolTransfer> t;
        if (transfer.IsInterface()) {
            const ComPtr<IUnknown> unknown = transfer.AsUnknown();
            t = unknown.query<ISymbolTransfer>();
            // An interface that is not a symbol transfer is refused, but a null interface passes
            // and clears the transfer, just as an empty or Null variant does.
            if (unknown && !t) return E_INVALIDARG;
        } else if (!transfer.IsEmpty() && !transfer.IsNull()) {
            return E_INVALIDARG;
        }
        FTransfer = t;
        // This is set even when the transfer was cleared. Resolve then fails and nothing is
        // painted until a new transfer, a library or a symbol number is set.
        FFromTransfer = true;
        return S_OK;
    }
    OleVariant value() override { return FValue; }
    void setValue(const OleVariant &value) override
    {
        FValue = value;
        FFromTransfer = true;
    }
    qint32 sampleForm() override { return FSampleForm; }
    void setSampleForm(qint32 value) override { FSampleForm = value; }
    qint32 pointMode() override { return FPointMode; }
    void setPointMode(qint32 value) override { FPointMode = value; }
    qint32 paintMode() override { return FPaintMode; }
    void setPaintMode(qint32 value) override { FPaintMode = value; }
    qint32 painterOption() override { return FPainterOption; }
    void setPainterOption(qint32 value) override { FPainterOption = value; }
    qint32 styleOption() override { return FStyleOption; }
    void setStyleOption(qint32 value) override { FStyleOption = value; }
    qint32 relTextScale() override { return FRelTextScale; }
    void setRelTextScale(qint32 value) override { FRelTextScale = value; }
    qint32 textScale() override { return FTextScale; }
    void setTextScale(qint32 value) override { FTextScale = value; }
    double sizeFactor() override { return FSizeFactor; }
    void setSizeFactor(double value) override { FSizeFactor = value; }
    QString sampleText() override { return FSampleText; }
    void setSampleText(const QString &text) override { FSampleText = text; }

    qint32 resolvedNumber() override
    {
        TResolvedSymbol s;
        // -1 means that nothing could be resolved. With the library source the number comes back
        // without a check that the library contains it; paint makes that check.
        return Resolve(s) ? s.Number : -1;
    }

    HRESULT paint(QPainter &painter, const QRect &r) override
    {
        TResolvedSymbol s;
        if (!Resolve(s) || !painter.isActive()) return S_FALSE;
        // The style lookup, the symbol check and the drawing all use this one snapshot, so they
        // agree on the content.
        const TSymbolLibrarySnapshotPtr snapshot = s.Library->snapshot();
        TTextStyle style;
        // Text styles are tried first, whatever the geometry kind. Text also leaves before the
        // size scope below, so the size factor does not affect it.
        if (snapshot->Style(s.Number, style)) return PaintText(painter, r, style);
        const qint32 kind = NormalizeGeometryKind(FKind);
        if (!snapshot->HasSymbol(kind, s.Number)) return S_FALSE;
        // This must stay a named local: its destructor restores the painter after the return
        // expression has finished drawing.
        const TSizeScope size(painter, r, FSizeFactor);
        if (kind == GEOMETRY_LINE && FSampleForm != SAMPLE_FORM_PLAIN) return PaintLineForm(painter, r, *snapshot, s.Number);
        return snapshot->DrawSymbol(painter, kind, s.Number, r, FColor, FColorFromSymbol) ? S_OK : S_FALSE;
    }

private:
    qint32 FKind = GEOMETRY_POINT;
    TColor FColor = 0;
    TColor FBackColor = clWhite;
    bool FColorFromSymbol = false;
    ComPtr<ISymbolLibrary> FLibrary;
    qint32 FNumber = 0;
    ComPtr<ISymbolTransfer> FTransfer;
    OleVariant FValue;
    // Selects the pair that Resolve reads. It starts false, so a new object resolves nothing until
    // it gets a library.
    bool FFromTransfer = false;
    qint32 FSampleForm = SAMPLE_FORM_PLAIN;
    qint32 FPointMode = -1;
    qint32 FPaintMode = 0;
    qint32 FPainterOption = -1;
    qint32 FStyleOption = 0;
    qint32 FRelTextScale = 600;
    qint32 FTextScale = 1000;
    double FSizeFactor = 1.0;
    QString FSampleText;

    // Scales the painter around the middle of R while it lives (nothing for a factor of 1 or one that is no
    // positive number).
    class TSizeScope {
    public:
        TSizeScope(QPainter &painter, const QRect &r, double factor) : FPainter(painter)
        {
            FActive = std::isfinite(factor) && factor > 0 && factor != 1.0;
            if (!FActive) return;
            const QPointF centre = QRectF(r).center();
            FPainter.save();
            // The painter applies the last transformation first: move the centre to the origin,
            // scale, move back. With centre (50, 50) and factor 2, the point (60, 50) becomes (10,
            // 0), then (20, 0), then (70, 50), while the centre stays put.
            FPainter.translate(centre);
            FPainter.scale(factor, factor);
            FPainter.translate(-centre);
        }
        ~TSizeScope()
        {
            if (FActive) FPainter.restore();
        }
        TSizeScope(const TSizeScope &) = delete;
        TSizeScope &operator=(const TSizeScope &) = delete;

    private:
        QPainter &FPainter;
        bool FActive = false;
    };

    // The symbol of the settings: the library and number, or the transfer's symbol of the value, whichever was
    // set last. False when there is no library.
    bool Resolve(TResolvedSymbol &s)
    {
        if (FFromTransfer) {
            if (!FTransfer) return false;
            return FTransfer->symbolResolver()->SymbolOf(FValue, FKind, s);
        }
        s.Number = FNumber;
        s.Library = FLibrary;
        return bool(FLibrary);
    }

    // A line symbol in the sample forms: fitted across the rectangle, as a cross, or as a frame.
    HRESULT PaintLineForm(QPainter &painter, const QRect &r, const TSymbolLibrarySnapshot &snapshot, qint32 number)
    {
        // The margin keeps the strokes off the border. QRect edges are inclusive, so a 100 by 50
        // rectangle at the origin gives a fitted line from (2, 47) to (97, 2).
        const QRect in = r.adjusted(2, 2, -2, -2);
        auto line = [&](QPoint a, QPoint b) {
            return DrawSnapshotLine(snapshot, painter, number, a, b, FColor, FColorFromSymbol);
        };
        bool ok = false;
        switch (FSampleForm) {
        case SAMPLE_FORM_FITTED: ok = line(in.bottomLeft(), in.topRight()); break;
        case SAMPLE_FORM_CROSS:
            // The strokes are chained, so the first one that fails skips the rest and the result
            // is S_FALSE.
            ok = line(QPoint(in.left(), in.center().y()), QPoint(in.right(), in.center().y()))
                && line(QPoint(in.center().x(), in.top()), QPoint(in.center().x(), in.bottom()));
            break;
        case SAMPLE_FORM_FRAME: {
            const QRect f = r.adjusted(1, 1, -1, -1);
            ok = line(f.topLeft(), f.topRight()) && line(f.topRight(), f.bottomRight())
                && line(f.bottomRight(), f.bottomLeft()) && line(f.bottomLeft(), f.topLeft());
            break;
        }
        default: ok = snapshot.DrawSymbol(painter, GEOMETRY_LINE, number, r, FColor, FColorFromSymbol);
        }
        return ok ? S_OK : S_FALSE;
    }

    // The sample text in the style: its height in millimetres at the reference scale, times the relative text
    // scale, divided by the text scale.
    HRESULT PaintText(QPainter &painter, const QRect &r, const TTextStyle &style)
    {
        // Rules out a division by zero and negative sizes from the scales.
        if (FTextScale <= 0 || FRelTextScale <= 0) return S_FALSE;
        // With the default scales of 600 and 1000, a height of 5 gives 3 mm, which at 96 dpi is
        // about 11.3 and so 11 pixels.
        const double mm = style.Height * double(FRelTextScale) / double(FTextScale);
        const double px = mm * PainterDpi(painter) / 25.4;
        if (!std::isfinite(px)) return S_FALSE;
        QFont font(style.FontFamily);
        // The upper limit is applied before rounding so that the value fits an int; the lower one
        // because QFont needs a pixel size above zero.
        font.setPixelSize(std::max(1, int(std::lround(std::min(px, 2000.0)))));
        // The style is a bit set: 5, for example, is bold and underlined.
        font.setBold(style.Style & 1);
        font.setItalic(style.Style & 2);
        font.setUnderline(style.Style & 4);
        font.setStrikeOut(style.Style & 8);
        if (style.Width != 100) font.setStretch(std::clamp(style.Width, 1, 4000));
        painter.save();
        painter.setFont(font);
        // A style colour of -1 stands for the drawing colour. The colour-from-symbol setting plays
        // no part for text.
        painter.setPen(ColorToQColor(style.Color == -1 ? FColor : TColor(style.Color)));
        // Intersecting keeps a clip the caller has already set.
        painter.setClipRect(r, Qt::IntersectClip);
        painter.drawText(r, int(Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine),
                         FSampleText.isEmpty() ? QStringLiteral("Text") : FSampleText);
        painter.restore();
        return S_OK;
    }
};

// ---------------------------------------------------------------------------------------------------------------
// Import objects

class TLibraryImport : public TComObject, public ILibraryImport, public IMRErrorInfo {
public:
    explicit TLibraryImport(bool styles)
        : FStyles(styles)
    {
    }
    void setKernel(const ComPtr<IMirelKernel> &kernel) override { FKernel = kernel; }
    QString errorText() override { return FError; }
    HRESULT execute(QString &fileName, bool &success) override
    {
        success = false;
        FError.clear();
        TFileDialogCall call;
        call.Kind = TFileDialogCall::Open;
        call.FileMustExist = true;
        call.FileName = fileName;
        call.Filter = FStyles ? QStringLiteral("Text-style libraries (*.tts)|*.tts;*.TTS|All files|*")
                              : QStringLiteral("Symbol libraries (*.sli;*.xml)|*.sli;*.xml;*.SLI;*.XML|All files|*");
        // Cancelling returns S_FALSE like a failed open, but leaves the error text empty and the
        // caller's file name unchanged.
        if (!ExecuteFileDialog(call) || call.FileName.isEmpty()) return S_FALSE;
        // Assigned before the open, so the caller learns the chosen name even when opening fails.
        fileName = call.FileName;
        try {
            const QString progId =
                FStyles ? PROGID_TTFTEXTSTYLELIBRARY : SymbolLibraryProgIDForFile(call.FileName);
            const ComPtr<ISymbolLibrary> lib = CreateComObjectAs<ISymbolLibrary>(progId);
            const HRESULT hr = lib->open(call.FileName, 0);
            if (FAILED(hr)) {
                const ComPtr<IMRErrorInfo> info = lib.query<IMRErrorInfo>();
                FError = info ? info->errorText() : SysErrorMessage(hr);
                return S_FALSE;
            }
        } catch (const Exception &e) {
            FError = e.Message();
            return S_FALSE;
        }
        success = true;
        return S_OK;
    }

private:
    const bool FStyles;
    ComPtr<IMirelKernel> FKernel;
    QString FError;
};

} // namespace

// Call this before creating any of these objects by ProgID. Each creation runs its lambda and gets
// a new object. Both import ProgIDs share one class, and the constructor flag selects the file
// filter and the library server.
void RegisterSymbolPaintServers()
{
    RegisterComClass(PROGID_SYMBOLPAINT, [] { return ComPtr<IUnknown>(static_cast<TComObject *>(new TSymbolPaint())); });
    RegisterComClass(PROGID_MRSIMPORT,
                     [] { return ComPtr<IUnknown>(static_cast<TComObject *>(new TLibraryImport(false))); });
    RegisterComClass(PROGID_TTSIMPORT,
                     [] { return ComPtr<IUnknown>(static_cast<TComObject *>(new TLibraryImport(true))); });
}
