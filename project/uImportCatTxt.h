// The categories text import's model: reading a text file of drawing tools into categories, and the three mapping
// lists (colour indexes -> colours, cell names -> point symbols, line style and weight -> line symbols) with their
// XML file "Items".
#pragma once

#include "project/uCategories.h"
#include "foundation/uOwningList.h"
#include "projectdef/uImportCatRecs.h"

#include <QDomElement>
#include <QStringList>

class TColorRecs_ : public TOwningList<TColorRec_> {
public:
    // The row whose ID equals the key without regard to case; -1 when none.
    int IndexOfID(const QString &ID) const;
    // The index of the row with that ID; a new row is appended when none has it.
    int AddID(const QString &ID);
    // A row for the colour key of every subcategory, its colour reset from the index.
    void FillFromCategories(const TCategories_ &Categories);
    // Every subcategory whose colour key has a row takes that row's colour.
    void ApplyToCategories(TCategories_ &Categories) const;
    void Sort();
    // Merges the "Color" rows of the element; true when at least one row was read.
    bool LoadFromXML(const QDomElement &Element);
    // Appends "Colors" with one "Color" per row.
    void SaveToXML(QDomNode Parent) const;
};

class TPointRecs_ : public TOwningList<TPointRec_> {
public:
    int IndexOfID(const QString &ID) const;
    int AddID(const QString &ID);
    // A row for the cell of every point subcategory.
    void FillFromCategories(const TCategories_ &Categories);
    // Every point subcategory whose cell has a row takes that row's symbol and library.
    void ApplyToCategories(TCategories_ &Categories) const;
    void Sort();
    bool LoadFromXML(const QDomElement &Element);
    // Appends "Points" with one "Point" per row.
    void SaveToXML(QDomNode Parent) const;
};

class TLineRecs_ : public TOwningList<TLineRec_> {
public:
    int IndexOfStyle(const QString &Style, const QString &Width) const;
    int AddStyle(const QString &Style, const QString &Width);
    // A row for the style and weight of every line subcategory.
    void FillFromCategories(const TCategories_ &Categories);
    // Every line subcategory whose style and weight have a row takes that row's symbol and library.
    void ApplyToCategories(TCategories_ &Categories) const;
    void Sort();
    bool LoadFromXML(const QDomElement &Element);
    // Appends "Lines" with one "Line" per row.
    void SaveToXML(QDomNode Parent) const;
};

// The lines of a text file read in the configured code page, empty lines removed. False with the reason when the
// file cannot be read.
bool ReadCategoriesTextFile(const QString &FileName, QStringList &Lines, QString &Error);

// Clears the categories and fills them from the lines of a tool file: a category line followed by a line holding
// "vrstva", TAB-indented tool lines of the current category; numbered tables per category; definitions split.
void ParseCategoriesText(const QStringList &Lines, TCategories_ &Categories);

// The mapping file: root "Items" with "Colors", "Lines" and "Points". False with the file and the reason when it
// cannot be written.
bool SaveImportMappings(const QString &FileName, const TColorRecs_ &Colors, const TLineRecs_ &Lines,
                        const TPointRecs_ &Points, QString &Error);
// Merges a mapping file into the lists. False with the file and the reason (the parser's message and line for a
// file that is no XML) when it cannot be read or parsed; the lists then stay as they were. A document without the
// three elements changes nothing and is no error.
bool LoadImportMappings(const QString &FileName, TColorRecs_ &Colors, TLineRecs_ &Lines, TPointRecs_ &Points,
                        QString &Error);
