// The border of a cartodiagram segment: line style 0 (none) .. 9 drawn as samples, width 0..16 and colour.
#pragma once

#include "foundation/uClassesEx.h"
#include "platform/uTypes.h"

class QLabel;
class QListWidget;
class QPushButton;
class QSpinBox;
class IProjectHost;
class TKDGColorButton;

// The number of line styles the list offers.
constexpr int KDGLineStyleCount = 10;

class TKDGGetLineF : public TFormEx {
    Q_OBJECT
public:
    TKDGGetLineF(QWidget *Owner, IProjectHost *Application);

    QLabel *laStyle;
    QListWidget *lbStyle; // item n is line style n
    QLabel *laWidth;
    QSpinBox *seWidth;
    QLabel *laColor;
    TKDGColorButton *btColor;
    QPushButton *btOK, *btCancel, *btHelp;

    // Selects the style's item; a style outside 0..9 selects none.
    void SelectStyle(qint32 Style);
    // The selected item's style; -1 when none is selected.
    qint32 SelectedStyle() const;

private:
    IProjectHost *App;
};

// True on OK: colour, style (the selected item, -1 when none) and width written back.
bool EditKDGLine(QWidget *Owner, IProjectHost *Application, TColor &LineColor, qint32 &LineWidth, qint32 &LineStyle);
