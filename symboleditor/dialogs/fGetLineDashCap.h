// The dash cap dialog: flat, round or triangle ends of every dash, over a preview of a dashed thick line.
#pragma once

#include "symboleditor/dialogs/fGetLineCap.h"

class TGetLineDashCapF : public TLineChoiceF {
public:
    explicit TGetLineDashCapF(QWidget *Owner);
    // Dash 2, space 0.5, dash 1, space 0.5, in multiples of the pen width.
    const QList<double> FPreviewDash{2.0, 0.5, 1.0, 0.5};

protected:
    void PaintPreview(QPainter &Canvas, double W, double H) override;
};

// Value: 0 flat, 2 round, 3 triangle. True on OK with Value set to the choice.
bool EditLineDashCap(QWidget *Owner, qint32 &Value, IMRLanguageManager *Language);
