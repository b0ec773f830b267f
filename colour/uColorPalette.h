// The palette of the standard colour transfer as the colour pickers, the default colour and symbol dialog and the
// standard colour transfer editor show it: the 16 basic colours, then the user colours oldest first, in a colour
// table with the commands that add and delete user colours. The user colours are kept newest first (the project
// file stores them so); a new one goes to the front of the list and to the end of the table.
#pragma once

#include "foundation/ColorTable.h"
#include "platform/uComObj.h"
#include "platform/uTypes.h"

#include <QList>
#include <QString>
#include <functional>

class IColorTransferApplication;
class IMRLanguageManager;
class QAction;
class QWidget;

// The hourglass on the application's cursor stack.
constexpr qint32 PaletteHourGlassCursor = -11;

// The display name of a colour: with a language manager, the text of "clBlack" ... "clWhite" for the sixteen
// standard colours; otherwise "#" and six upper-case hexadecimal digits, red first.
QString GetColorName(TColor Color, IMRLanguageManager *LanguageManager);

// The sixteen standard colours in the order of the colour table.
QList<TColor> StandardColors();

// The red, green and blue bytes of a colour in decimal, joined by "-".
QString ColorChannelsText(TColor Color);

// The custom colours of the colour dialog: the first 16 user colours, in list order.
QList<TColor> PaletteCustomColors(const QList<TColor> &UserColors);

// The user colours of item Index of the application's colour transfer list; nullptr when no item has that index.
QList<TColor> *UserColorsOf(IColorTransferApplication *Application, qint32 Index);

// A colour table of 8 columns of 20-pixel cells.
TColorTable *CreatePaletteTable(QWidget *Parent, const char *Name);

class TColorPalette {
public:
    // Add and Delete may be nullptr (a palette without them).
    TColorPalette(TColorTable *Table, QAction *Add, QAction *Delete);
    TColorPalette(const TColorPalette &) = delete;
    TColorPalette &operator=(const TColorPalette &) = delete;

    TColorTable *Table;
    QAction *acAdd;
    QAction *acDel;
    ComPtr<IMRLanguageManager> LanguageManager;
    // Cell captions with thousands separators (else the plain decimal number).
    bool Separators = true;
    // The user colours shown and edited, newest first; nullptr while the palette shows something else.
    QList<TColor> *Colors = nullptr;
    // Asked before a delete: false refuses it (the list no longer holds the standard colour transfer).
    std::function<bool()> CanDelete;
    // After Add or Delete changed Colors.
    std::function<void()> OnColorsChanged;
    // After the selected cell changed (nullptr: none), also after a fill or a delete.
    std::function<void(TColorItem *Item)> OnSelect;

    // The basic colours, then the user colours from the last entry to the first (none for a nullptr list); no cell
    // selected.
    void Fill(QList<TColor> *UserColors);
    // Empties the table (nothing selected).
    void Clear();
    // A new last cell of the colour with its caption and display name (not a user colour).
    TColorItem *AppendColor(TColor Color);
    // Selects the first cell of the colour; a colour without one gets a new cell when Append is set, else nothing
    // is selected. The selected cell.
    TColorItem *SelectColor(TColor Color, bool Append);
    TColorItem *Selected() const { return Table->SelectedItem(); }
    // A cell after the sixteen basic colours is selected.
    bool UserCellSelected() const;
    // Delete is enabled only on a cell after the basic colours.
    void UpdateCommands();
    // The colour dialog (custom colours: the first 16 user colours) on the selected cell's colour: a colour the
    // table shows selects its cell; another one gets a new cell and goes to the front of the user colours.
    void Add();
    // The selected user colour leaves the table and the first equal entry leaves the user colours.
    void Delete();
    QString CaptionOf(TColor Color) const;

private:
    void Selected(TColorItem *Item);
};
