// The fill dialog: no fill, or a solid fill of one colour, written into a shape element on OK.
#pragma once

#include "symboleditor/dialogs/fGetBorder.h"

class TGetFillF : public TColorPageF {
public:
    explicit TGetFillF(QWidget *Owner);

    quint32 FTypedColor = 0; // the colour that passed the check

    void ShowFill(const TShapeElement_ &Element);
    void StoreFill(TShapeElement_ &Element);
    void ApplyLanguage();
    void done(int Result) override;
};

bool EditFill(QWidget *Owner, TShapeElement_ *Element, IMRLanguageManager *Language, float PixelsPerUnit,
              IDataConvertMR *DataConvert);
