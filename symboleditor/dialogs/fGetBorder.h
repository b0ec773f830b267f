// The border dialog: no outline, or a solid outline with its width, colour, caps and join, written into a shape
// element on OK.
#pragma once

#include "foundation/uClassesEx.h"
#include "symboleditor/dialogs/uDialogTools.h"

#include <QList>

class IDataConvertMR;
class IMRLanguageManager;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class TShapeElement_;

// The colour part both the border and the fill dialog show: the colour as text, a "..." button and a swatch.
class TColorPageF : public TFormEx {
public:
    TColorPageF(QWidget *Owner, const QString &Name);

    QTabWidget *Pages; // pgBorder or pgFill
    QWidget *tsNone, *tsSolid;
    QLabel *laNone;
    QLabel *laSColor;
    QLineEdit *eSColor;
    QPushButton *btSColor;
    TPaintBox *iSColor;
    QImage Image8; // the checkerboard under the swatch
    QPushButton *btOK, *btCancel;

    quint32 FColor = 0xFF000000u;
    IMRLanguageManager *FLanguage = nullptr;
    IDataConvertMR *FDataConvert = nullptr;

    void PaintSwatch();
    void btSColorClick();
    // The typed colour; refused with "msBadIntegerValue" when it is no integer.
    bool CheckColor(quint32 &Color);

protected:
    QWidget *SolidPage() const { return tsSolid; }
};

class TGetBorderF : public TColorPageF {
public:
    explicit TGetBorderF(QWidget *Owner);

    QLabel *laSWidth;
    QLineEdit *eSWidth;
    QLabel *laSLineCaps, *laSLineJoin;
    QList<QRadioButton *> rSLineCaps; // rSLineCaps0 ... rSLineCaps3
    QList<QRadioButton *> rSLineJoin; // rSLineJoin0 ... rSLineJoin2
    // Whether the user clicked a cap or a join button.
    bool FCapsChanged = false, FJoinChanged = false;
    // The values that passed the checks.
    float FWidth = 0;
    quint32 FTypedColor = 0;

    void ShowBorder(const TShapeElement_ &Element);
    void StoreBorder(TShapeElement_ &Element);
    void ApplyLanguage();
    void done(int Result) override;
};

bool EditBorder(QWidget *Owner, TShapeElement_ *Element, IMRLanguageManager *Language, float PixelsPerUnit,
                IDataConvertMR *DataConvert);
