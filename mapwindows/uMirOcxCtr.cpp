/*
 * Gives the control one background colour, FBackColor, by putting it into the widget's palette and
 * letting Qt fill with it.
 */
#include "mapwindows/uMirOcxCtr.h"

#include <QPalette>

TMirOcxCtr::TMirOcxCtr(QWidget *Owner)
    : QWidget(Owner)
{
    // Without this Qt would not fill the widget with the palette's Window colour that SetBackColor
    // sets.
    setAutoFillBackground(true);
    SetBackColor(FBackColor);
}

void TMirOcxCtr::SetBackColor(TColor Value)
{
    FBackColor = Value;
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, ColorToQColor(Value));
    setPalette(palette);
    update();
}
