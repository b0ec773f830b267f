// What the element and picture dialogs of the symbol editor share: texts from the language manager (optional for
// the dialogs that keep their own texts), the editor's number format, typed numbers through the number converter,
// refused values, checkerboards and the row colour of selected lines and cells.
#pragma once

#include "platform/uTypes.h"

#include <QImage>
#include <QString>
#include <QStringList>

class IDataConvertMR;
class IMRLanguageManager;
class QAbstractButton;
class QAction;
class QLabel;
class QLineEdit;
class QWidget;

// Sets the text of a control from a key; nothing without a language manager (the control keeps its own text).
void ApplyText(IMRLanguageManager *Language, QWidget *Control, const QString &Key);
void ApplyText(IMRLanguageManager *Language, QAction *Action, const QString &Key);
void ApplyCaption(IMRLanguageManager *Language, QWidget *Form, const QString &Key);
// The text of a key; the key itself without a language manager.
QString LangText(IMRLanguageManager *Language, const QString &Key);

// A length as the dialogs show it: thousands separators, three decimals, ten significant digits (larger values
// in the general format).
QString NumberText(double Value);

// A typed number through the converter (the converter's own rules without one). False for anything that is not a
// finite number.
bool TextToNumber(IDataConvertMR *Convert, const QString &Text, double &Value);
// A typed colour: the converter's integer, else TextToInt (decimal, or hexadecimal after '#', '$' or "0x").
bool TextToColorValue(IDataConvertMR *Convert, const QString &Text, quint32 &Value);

// A refused value: the message of Key used as a format with Args, in an error box without a title of its own; then
// the edit's text is selected and the edit takes the focus.
void RefuseEdit(IMRLanguageManager *Language, QWidget *Owner, QLineEdit *Edit, const QString &Key,
                const QStringList &Args);

// A checkerboard of 8 x 8-pixel black and white squares (black at the upper left).
QImage Checkerboard(int Width, int Height);

// A system colour at Alpha painted over white, as one opaque colour (red in the low byte).
TColor ColorOverWhite(TColor Color, quint8 Alpha);
// The background of the current line of the editor's trees and lists and of the selected hatch cell: the highlight
// colour at alpha 25 over white.
TColor SelectRowColor();
// The background of the group lines: the button-face colour at alpha 75 over white.
TColor GroupRowColor();

#include <QWidget>
#include <functional>

class QPainter;

// A paint box: shows its picture (when it has one) and then lets OnPaint draw over it.
class TPaintBox : public QWidget {
public:
    explicit TPaintBox(QWidget *Parent = nullptr);
    QImage Picture;
    std::function<void(QPainter &Canvas)> OnPaint;
    std::function<void(QMouseEvent *Event)> OnMouseDown;
    // What the box shows now, as an image of its size.
    QImage Grab();

protected:
    void paintEvent(QPaintEvent *Event) override;
    void mousePressEvent(QMouseEvent *Event) override;
};

#include "foundation/uOwnerDraw.h"
