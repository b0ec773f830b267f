/*
 * Cuts a text to the width of a rectangle and paints the result. Layout and painting are separate
 * steps: the Fit functions turn font metrics, a rectangle and a text into a TTextFit, and
 * DrawTextFit paints that record without measuring again. The DrawText routines measure with the
 * painter's current font, so the font must be set before the call. They fill the rectangle before
 * painting, since a later fill would cover the text.
 */
#include "foundation/uDrawText.h"

#include <QPainter>
#include <QTextBoundaryFinder>

namespace {
// The ends of the characters of Text (grapheme clusters, so a character is never split in two).
QList<int> CharacterEnds(const QString &Text)
{
    QList<int> ends;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, Text);
    int pos = 0;
    // At the end of the text the finder returns -1, which ends the loop.
    while ((pos = int(finder.toNextBoundary())) > 0)
        ends.append(pos);
    // An empty text gets the single end 0, so callers can use first() and last() without a check.
    if (ends.isEmpty() || ends.last() != Text.size())
        ends.append(int(Text.size()));
    return ends;
}

constexpr int kFitTextFlags = Qt::AlignVCenter | Qt::TextSingleLine;
} // namespace

TTextFit FitTextFitted(const QFontMetrics &Metrics, const QRect &Rect, const QString &Text, const QString &Suffix)
{
    TTextFit fit;
    fit.FillRect = true;
    const int avail = Rect.width();
    // FillRect is already set, so a caller still clears the rectangle when there is nothing to
    // draw.
    if (avail <= 0 || Text.isEmpty())
        return fit;
    const QList<int> ends = CharacterEnds(Text);
    const QString first = Text.left(ends.first());
    const int s = Metrics.horizontalAdvance(Suffix);
    const int c = Metrics.horizontalAdvance(first);
    const int right = Rect.x() + Rect.width();
    auto suffixBox = [&] {
        // With x 10, width 50 and a suffix 12 wide, right is 60 and the box covers columns 48 to
        // 59. A suffix wider than the rectangle starts at its left edge.
        const int left = qMax(Rect.x(), right - s);
        return QRect(QPoint(left, Rect.y() + 1), QPoint(right - 1, Rect.bottom()));
    };
    // SuffixRect stays null here, which makes DrawTextFit leave the suffix out.
    if (c >= avail) {
        fit.Kind = TTextFit::tfFirstChar;
        fit.Text = first;
        fit.TextRect = Rect;
        return fit;
    }
    if (s + c >= avail) {
        fit.Kind = TTextFit::tfFirstAndSuffix;
        fit.Text = first;
        // The character keeps the whole rectangle and may reach under the suffix box, which is
        // painted after it.
        fit.TextRect = Rect;
        fit.SuffixRect = suffixBox();
        return fit;
    }
    // The prefix grows until it no longer fits before the suffix; its last character is dropped then.
    int take = ends.first();
    // Starts at the second character, as the checks above proved that the first fits. With 50
    // available, a suffix of 12 and characters of 8, four are taken: 12 + 32 = 44 fits, 12 + 40 =
    // 52 does not.
    for (int i = 1; i < ends.size(); ++i) {
        if (s + Metrics.horizontalAdvance(Text.left(ends.at(i))) > avail)
            break;
        take = ends.at(i);
    }
    fit.Kind = TTextFit::tfPrefixAndSuffix;
    fit.Text = Text.left(take);
    fit.TextRect = QRect(Rect.x(), Rect.y(), qMax(0, avail - s), Rect.height());
    fit.SuffixRect = suffixBox();
    return fit;
}

TTextFit FitTextInRect(const QFontMetrics &Metrics, const QRect &Rect, const QString &Text, const QString &Suffix,
                       TTextAlign Align)
{
    // Unlike FitTextFitted, an empty text asks for no fill, so the rectangle stays untouched.
    if (Text.isEmpty())
        return TTextFit();
    if (Metrics.horizontalAdvance(Text) <= Rect.width()) {
        TTextFit fit;
        fit.Kind = TTextFit::tfWhole;
        fit.Text = Text;
        fit.TextRect = Rect;
        fit.TextAlign = Align == taRight ? Qt::AlignRight : Align == taCenter ? Qt::AlignHCenter : Qt::AlignLeft;
        return fit;
    }
    return FitTextFitted(Metrics, Rect, Text, Suffix);
}

void DrawTextFit(QPainter &Canvas, const TTextFit &Fit, const QString &Suffix)
{
    switch (Fit.Kind) {
    case TTextFit::tfNothing:
        return;
    case TTextFit::tfWhole:
        Canvas.drawText(Fit.TextRect, kFitTextFlags | Fit.TextAlign, Fit.Text);
        return;
    default:
        break;
    }
    // Each clip lives between its own save and restore; otherwise the text's clip would also cut
    // off the suffix.
    Canvas.save();
    Canvas.setClipRect(Fit.TextRect, Qt::IntersectClip);
    Canvas.drawText(Fit.TextRect, kFitTextFlags | Qt::AlignLeft, Fit.Text);
    Canvas.restore();
    if (!Fit.SuffixRect.isNull() && Fit.SuffixRect.width() > 0) {
        Canvas.fillRect(Fit.SuffixRect, Canvas.brush());
        Canvas.save();
        Canvas.setClipRect(Fit.SuffixRect, Qt::IntersectClip);
        Canvas.drawText(Fit.SuffixRect, kFitTextFlags | Qt::AlignLeft, Suffix);
        Canvas.restore();
    }
}

namespace {
void DrawAligned(QPainter &Canvas, const QRect &Rect, const QString &Text, const QString &Suffix, TTextAlign Align)
{
    if (Text.isEmpty())
        return;
    const TTextFit fit = FitTextInRect(Canvas.fontMetrics(), Rect, Text, Suffix, Align);
    if (fit.FillRect)
        Canvas.fillRect(Rect, Canvas.brush());
    DrawTextFit(Canvas, fit, Suffix);
}
} // namespace

void DrawTextTruncated(QPainter &Canvas, const QRect &Rect, const QString &Text, const QString &Suffix)
{
    DrawAligned(Canvas, Rect, Text, Suffix, taLeft);
}

void DrawTextTruncatedRight(QPainter &Canvas, const QRect &Rect, const QString &Text, const QString &Suffix)
{
    DrawAligned(Canvas, Rect, Text, Suffix, taRight);
}

void DrawTextTruncatedCenter(QPainter &Canvas, const QRect &Rect, const QString &Text, const QString &Suffix)
{
    DrawAligned(Canvas, Rect, Text, Suffix, taCenter);
}

void DrawTextFitted(QPainter &Canvas, const QRect &Rect, const QString &Text, const QString &Suffix)
{
    // Even a text that fits whole goes through the cutting layout, which never gives tfWhole.
    const TTextFit fit = FitTextFitted(Canvas.fontMetrics(), Rect, Text, Suffix);
    Canvas.fillRect(Rect, Canvas.brush());
    DrawTextFit(Canvas, fit, Suffix);
}
