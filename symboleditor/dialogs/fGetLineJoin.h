// The line join dialog: miter, bevel or round, over a preview of a thick inverted V.
#pragma once

#include "symboleditor/dialogs/fGetLineCap.h"

class TGetLineJoinF : public TLineChoiceF {
public:
    explicit TGetLineJoinF(QWidget *Owner);

protected:
    void PaintPreview(QPainter &Canvas, double W, double H) override;
};

// Value: 0 miter, 1 bevel, 2 round. True on OK with Value set to the choice.
bool EditLineJoin(QWidget *Owner, qint32 &Value, IMRLanguageManager *Language);
