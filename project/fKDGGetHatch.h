// The fill of a cartodiagram segment: the hatch table (0 solid, 1..53 the hatch styles) in the segment's main and
// second colours, with a drop-down palette for each colour.
#pragma once

#include "foundation/ButtonsEx.h"
#include "foundation/uClassesEx.h"
#include "platform/uTypes.h"

class QLabel;
class QPainter;
class QPushButton;
class IProjectHost;
class TColorTable;

// The number of cells: solid fill and the 53 hatch styles.
constexpr int KDGHatchCellCount = 54;
// Help topic of the segment dialogs.
constexpr qint32 KDGSegmentHelpContext = 13061;

// The colour button of the segment dialogs: a swatch of its colour, a framed empty swatch for no colour.
class TKDGColorButton : public TColorDownButton {
    Q_OBJECT
public:
    using TColorDownButton::TColorDownButton;

protected:
    void PaintContent(QPainter &Canvas) override;
};

// A drop-down colour button of the segment dialogs: the standard colours as its palette and a more-colours item
// that opens the colour dialog on the button's colour and puts the choice into the palette.
void PrepareKDGColorButton(TColorDownButton *Button, IProjectHost *Application);

class TGetHatchF : public TFormEx {
    Q_OBJECT
public:
    TGetHatchF(QWidget *Owner, IProjectHost *Application);

    QLabel *laHatch;
    TColorTable *ctHatch;
    QLabel *laBColor, *laFColor;
    TKDGColorButton *btBColor; // main colour: the solid fill and the hatch lines
    TKDGColorButton *btFColor; // second colour: behind the hatch lines
    QPushButton *btOK, *btCancel, *btHelp;

    // Selects the cell of the hatch; a number outside 0..53 selects none.
    void SelectHatch(qint32 Hatch);
    // The selected cell's number; -1 when none is selected.
    qint32 SelectedHatch() const;

private:
    IProjectHost *App;
    void ctHatchDrawColorItem(QPainter &Canvas, const QRect &Rect, bool Selected, int Index);
};

// True on OK: hatch = the selected cell (unchanged when none is selected), main and second colour from the buttons.
bool EditKDGHatch(QWidget *Owner, qint32 &Hatch, TColor &MainColor, IProjectHost *Application, TColor &SecondColor);
