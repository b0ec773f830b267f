// The colour dialog: one ARGB colour picked from a palette of 112 colours or by its red, green and blue channels,
// with its alpha over a checkerboard, its eight hexadecimal digits and a preview.
#pragma once

#include "foundation/uClassesEx.h"
#include "symboleditor/dialogs/uDialogTools.h"

class IMRLanguageManager;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class TColorItem;
class TColorTable;

class TGetColorF : public TFormEx {
public:
    explicit TGetColorF(QWidget *Owner);

    QTabWidget *PageControl1;
    QWidget *tsPalette, *tsBars;
    TColorTable *clrTable;
    QLabel *laRed, *laGreen, *laBlue;
    TPaintBox *imRed, *imGreen, *imBlue;
    QSlider *tRed, *tGreen, *tBlue;
    QSpinBox *eRed, *eGreen, *eBlue;
    QLabel *laAlpha;
    TPaintBox *imAlpha;
    QSlider *tAlpha;
    QSpinBox *eAlpha;
    QLabel *laARGB;
    QLineEdit *eRGBA;
    QWidget *Panel1;
    TPaintBox *imColor;
    QPushButton *btOK, *btCancel, *btHelp;
    QImage im2, im3; // the checkerboards under the alpha bar and the preview

    IMRLanguageManager *FLanguage = nullptr;

    void SetAlpha(int v);
    void SetRed(int v);
    void SetGreen(int v);
    void SetBlue(int v);
    quint32 GetColor() const;
    // Selects the first palette cell of the current red, green and blue (none when no cell has them).
    void SelectPaletteColor();
    void ApplyLanguage();
    // Makes the page active without running the page change handler.
    void ShowPage(int Page);

private:
    quint8 FAlpha = 0, FRed = 0, FGreen = 0, FBlue = 0;
    int FPage = -1; // the active page, for the change handler

    void FormCreate();
    void ShowRed();
    void ShowGreen();
    void ShowBlue();
    void UpdateColor();
    void PaintBar(TPaintBox *Box, const QColor &Start, const QColor &End);
    void PaintRedBar();
    void PaintGreenBar();
    void PaintBlueBar();
    void clrTableChangeSelect(TColorItem *Item);
    void PageControl1Changing(int OldPage);
};

// The palette: 16 greys, then six rows of eight dark and eight light shades (red + green * 256 + blue * 65536).
QList<TColor> GlyphorPaletteColors();

// True on OK with Color set; StartPage 0 shows the palette, 1 the channels.
bool EditARGBColor(QWidget *Owner, quint32 &Color, IMRLanguageManager *Language, int StartPage = 0);
