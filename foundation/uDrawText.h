// Drawing a text that may not fit its rectangle: cut it and end it with a suffix ("..." from every caller). Used
// by owner-drawn grid cells, list lines and combo-box items. The layout is computed by FitTextInRect, which the
// drawing routines follow, so it can be checked without painting.
#pragma once

#include <QFontMetrics>
#include <QRect>
#include <QString>

class QPainter;

enum TTextAlign { taLeft, taRight, taCenter };

// What DrawTextFitted (or a DrawTextTruncated... routine) draws.
struct TTextFit {
    enum TKind {
        tfNothing,        // empty text or no room: at most the rectangle is filled
        tfWhole,          // the whole text, aligned, the rectangle not filled
        tfFirstChar,      // only the first character, at the left, clipped
        tfFirstAndSuffix, // the suffix at the right end and the first character at the left
        tfPrefixAndSuffix // the suffix at the right end and the longest prefix that fits before it
    };
    TKind Kind = tfNothing;
    bool FillRect = false; // the rectangle is first filled with the brush
    QString Text;          // the part of the text drawn
    QRect TextRect;        // where it is drawn (single line, vertically centred)
    int TextAlign = Qt::AlignLeft;
    QRect SuffixRect;      // the suffix box (filled, suffix left-aligned in it); empty without suffix
};

// The layout of DrawTextFitted: the text cut to fit Rect with Suffix at the right end.
TTextFit FitTextFitted(const QFontMetrics &Metrics, const QRect &Rect, const QString &Text, const QString &Suffix);
// The layout of the DrawTextTruncated routines: the whole text aligned when it fits the width of Rect, else the
// layout of DrawTextFitted.
TTextFit FitTextInRect(const QFontMetrics &Metrics, const QRect &Rect, const QString &Text, const QString &Suffix,
                       TTextAlign Align);

// Draw with the painter's font, pen (text colour) and brush (fill).
void DrawTextTruncated(QPainter &Canvas, const QRect &Rect, const QString &Text, const QString &Suffix);
void DrawTextTruncatedRight(QPainter &Canvas, const QRect &Rect, const QString &Text, const QString &Suffix);
void DrawTextTruncatedCenter(QPainter &Canvas, const QRect &Rect, const QString &Text, const QString &Suffix);
void DrawTextFitted(QPainter &Canvas, const QRect &Rect, const QString &Text, const QString &Suffix);
// Draws a layout computed by FitTextFitted or FitTextInRect; the caller fills the rectangle first when FillRect.
void DrawTextFit(QPainter &Canvas, const TTextFit &Fit, const QString &Suffix);
