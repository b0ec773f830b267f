// What every row family of the main window's property panel shares: number texts, colour rows, colour-use rows,
// the matching of chosen texts back to values, picture rows and the texts of dash and stripe patterns.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

class IMRLanguageManager;
class TPropertyEditor;

// A number with the locale's thousands and decimal separators and exactly Decimals decimals, limited to
// Precision significant digits; a value with more than Precision digits before the decimal point is shown in
// scientific notation.
QString PropNumberText(double Value, int Precision, int Decimals);

// A scale column of the symbol trees: "1:" and the denominator with thousands separators, or None when the
// value is not positive.
QString CellScaleText(qint32 Value, const QString &None);

// The text of a colour row: "#" and the eight upper-case hexadecimal digits alpha, red, green, blue.
QString PropColorText(quint32 Color);

// The language text of a key (the key itself without a language manager).
QString PropText(IMRLanguageManager *Language, const QString &Key);
// The choice list of a choice row: the texts of the keys joined by a carriage return and a line feed.
QString PropChoices(IMRLanguageManager *Language, const QStringList &Keys);
// The position of the first key whose text equals Text ignoring case (locale comparison); -1 when none does.
int PropMatchChoice(IMRLanguageManager *Language, const QStringList &Keys, const QString &Text);

// The colour-use row that follows each colour row.
QStringList ColorFlagKeys(); // "caSymColorFlag0" .. "caSymColorFlag3"
QString ColorFlagCaptionKey(); // "caSymColorFlagCpt"
// The flag of a chosen text: 0, 1 or 2 by the first three texts, 3 for any other text.
int ColorFlagFromText(IMRLanguageManager *Language, const QString &Text);
// A stored value no choice names (a file made elsewhere) is shown as its number with a warning word, and choosing
// that line again keeps the value.
QString UnknownChoiceText(IMRLanguageManager *Language, qint32 Value);
bool UnknownChoiceValue(const QString &Text, qint32 &Value);
// The choices of Keys; a Value outside them adds its own line. Selected: the line of the value.
QString PropChoicesWithValue(IMRLanguageManager *Language, const QStringList &Keys, qint32 Value, qint32 &Selected);
// The same for a stored Value shown as the choice Index (a value the choices name by another position); an Index
// outside the choices adds the line of Value.
QString PropChoicesWithIndex(IMRLanguageManager *Language, const QStringList &Keys, qint32 Index, qint32 Value,
                             qint32 &Selected);
// True when Text names none of Keys and is the line a stored value no choice names was shown by; Value: that value,
// which the row keeps.
bool PropUnknownChoice(IMRLanguageManager *Language, const QStringList &Keys, const QString &Text, qint32 &Value);

// The value of a picture row: the "no picture" text without bytes, else "<" + the kind's three letters + ">".
QString PictureRowText(IMRLanguageManager *Language, qint32 Kind, bool HasBytes);
QString PictureRowCaptionKey(); // "caSymLibPrpsGroup02"

// Pattern texts: "[dash; gap] " per pair of dash values (three decimals), "[from-to%] " per pair of stripe
// fractions (shown in per cent with one decimal). An odd count leaves the last piece open.
QString DashPatternText(const std::vector<float> &Values);
QString CompoundPatternText(const std::vector<float> &Values);

// Row adders of the shared row shapes; each returns the row's index in the grid.
// A colour row: the "#" text, a button, and a new swatch of the colour in the grid's images.
int AddPropColorRow(TPropertyEditor &Grid, const QString &Caption, quint32 Color);
// The colour-use row that follows a colour row.
int AddPropColorFlagRow(TPropertyEditor &Grid, IMRLanguageManager *Language, qint32 Flag);
// A picture row: read-only, with a button.
int AddPropPictureRow(TPropertyEditor &Grid, IMRLanguageManager *Language, qint32 Kind, bool HasBytes);
