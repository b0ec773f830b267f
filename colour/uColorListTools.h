// What the colour-list editors and the colour lists window share: texts by key with built-in English texts for
// use without a language manager, the check of a typed list name, and the preview row of one colour.
#pragma once

#include "platform/uTypes.h"

#include <QRect>
#include <QString>

class IMRLanguageManager;
class QDialog;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QPainter;
class QWidget;
class TColorLists_;

// The language text of Key; BuiltIn without a language manager.
QString ColorListText(IMRLanguageManager *LanguageManager, const QString &Key, const QString &BuiltIn);

// The column of the dialog buttons OK (default), Cancel and Help at the right of a form: Cancel closes the form with
// mrCancel, Help asks for HelpContext (the colour-list dialogs set none: 0); OK is the form's to connect.
QVBoxLayout *CreateDialogButtons(QDialog *Form, QPushButton *&OK, QPushButton *&Cancel, QPushButton *&Help,
                                 qint32 HelpContext = 0);

// A typed name of a new list: not empty after trimming (NoNameKey) and no list of Lists has it, ignoring case
// (DuplicateKey). A refused name beeps, shows an error box without a title of its own, selects the whole name and
// focuses the edit.
bool CheckColorListName(QWidget *Form, QLineEdit *Edit, TColorLists_ *Lists, IMRLanguageManager *LanguageManager,
                        const QString &NoNameKey, const QString &DuplicateKey);

// One preview row: the number Index + 1 and "." right-aligned in a box as wide as NumberBox, half a row height
// further a swatch of the colour (row height - 4 pixels wide, 2 pixels in from the top and bottom, outlined in the
// 3D dark-shadow colour) and half a row height further the colour as "#RRGGBB". Without a colour only the background.
void DrawColorRow(QPainter &Canvas, const QRect &Rect, int Index, const TColor *Color, bool Selected,
                  const QString &NumberBox);
// The background and text colour of an owner-drawn line.
void PrepareColorLine(QPainter &Canvas, const QRect &Rect, bool Selected);
// A swatch outlined in the 3D dark-shadow colour.
void DrawColorSwatch(QPainter &Canvas, const QRect &Rect, TColor Color);
