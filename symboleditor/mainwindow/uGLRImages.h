// The pictures of the symbol editor's main window: the 16 x 16 images of its actions, tabs and menus (numbered as
// the actions use them) and the pictures of the shape editor's cursors. Some come from the programs' built-in
// picture set, the others are drawn here.
#pragma once

#include <QCursor>
#include <QIcon>
#include <QImage>
#include <QList>

class TImageList;

// Number of pictures of the main image list (0 to 55).
constexpr int GLRMainImageCount = 56;

// The main window's picture of a number (a null picture out of range).
QImage MainImage(int Index);
// Fills List (emptied first, 16 x 16) with the main window's pictures.
void BuildMainImages(TImageList &List);

// The main window's pictures as icons (16 x 16, numbered as in BuildMainImages). An icon draws its picture the
// first time it is shown, so the window starts without drawing pictures of menus that are never opened.
class TMainIcons {
public:
    int Count() const { return GLRMainImageCount; }
    // The icon of a number (a null icon out of range); every call for one number answers the same icon.
    QIcon Icon(int Index) const;

private:
    mutable QList<QIcon> FIcons;
};
// The nine base-point pictures (top left ... bottom right) for a tool palette.
void BuildBasePointImages(TImageList &List);
// The cursor of a cursor number of the shape editor (CR_ROTATE ... CR_PICTURE); a null cursor picture for others.
QCursor MakeGlyphorCursor(int Number, bool &Ok);
// Registers the ten cursors in the screen's cursor table, each drawn when it is first asked for (one that cannot
// be made has no cursor then).
void RegisterGlyphorCursors();
// The four marks of the symbol trees: 0 collapsed symbol, 1 expanded symbol, 2 default cell, 3 draft cell.
void BuildStateImages(TImageList &List);
