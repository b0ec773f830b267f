// The hatch dialog: one of the 53 hatch styles picked from swatches drawn in the current foreground and background
// colours, and the two colours changed with the colour dialog.
#pragma once

#include "foundation/uClassesEx.h"

class IMRLanguageManager;
class QFrame;
class QLabel;
class QPushButton;
class TColorTable;

class TGetHatchF : public TFormEx {
public:
    explicit TGetHatchF(QWidget *Owner);

    QLabel *laHatch;
    TColorTable *ctHatch;
    QLabel *laBClr, *laFClr;
    QPushButton *btBcg, *btFrg;
    QFrame *Bevel1;
    QPushButton *btOK, *btCancel, *btHelp;

    quint32 FBcgColor = 0xFFFFFFFFu;
    quint32 FFrgColor = 0xFF000000u;
    qint32 FHatch = 0;
    IMRLanguageManager *FLanguage = nullptr;

    // The cell of Hatch (none outside 0 to 52).
    void SelectHatch(qint32 Hatch);
    // The selected style; -1 when no cell is selected.
    qint32 SelectedHatch() const;
    void PaintButtons();
    void ApplyLanguage();
    void btBcgClick();
    void btFrgClick();

    void done(int Result) override; // OK closes only with a selected cell

private:
    void ctHatchDrawColorItem(QPainter &Canvas, const QRect &R, bool Selected, int Index);
};

bool EditHatchStyle(QWidget *Owner, quint32 &BcgColor, quint32 &FrgColor, qint32 &Hatch,
                    IMRLanguageManager *Language);
