// Rows of the categories text import's mapping lists (colour index -> colour, cell name -> point symbol, line
// style and weight -> line symbol), the conversion of a design-file colour index and the rows' sort orders.
#pragma once

#include "platform/uTypes.h"

#include <QDomElement>
#include <QString>

inline const QString IMPORT_STDLIB = QStringLiteral("STDLIB");

class TColorRec_ {
public:
    QString ID;
    TColor Color = 0;
};

class TPointRec_ {
public:
    QString ID;
    qint32 Symbol = 0;
    QString SymbolLibrary = IMPORT_STDLIB;

    // Appends one "Point" element with "ID", "Symbol" and "SymbolLibrary"; raises for a parent outside a document.
    void SaveToXML(QDomElement Parent) const;
};

class TLineRec_ {
public:
    QString Style;
    QString Width;
    qint32 Symbol = 0;
    QString SymbolLibrary = IMPORT_STDLIB;
};

// The colour of a design-file colour index 0..255 given as text; 0 for 0, 255 and above, negative indexes and
// texts that are no number.
TColor ColorIndexToRGB(const QString &Index);

// Sort orders, -1, 0 or 1. Integer keys ascend by value; when either key is no integer the answer is -1 both ways,
// so the order of such rows is not defined: only a sort that stays sound under such a comparison may use them.
int CompareColorRecs(const TColorRec_ &A, const TColorRec_ &B);
// By ID as text without regard to case.
int ComparePointRecs(const TPointRec_ &A, const TPointRec_ &B);
// By Style, then by Width, each as above.
int CompareLineRecs(const TLineRec_ &A, const TLineRec_ &B);
