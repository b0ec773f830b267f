// The project's categories of new objects: TCategories_ (all categories), TSubcategories_ (one category) and
// TSubcategory_ (one object type: kind, target table, colour, symbol, pick code and shortcut, line options), with
// their lookups, copying and the project file's section "Categories".
#pragma once

#include "foundation/uOwningList.h"
#include "project/uProjectHost.h"
#include "platform/uTypes.h"
#include "foundation/uXmlNodes.h"

#include <QDomElement>
#include <QList>
#include <QString>

class TSubcategories_;
class TCategories_;

// The name of the standard symbol library.
inline const QString STDLIB_NAME = QStringLiteral("STDLIB");

class TSubcategory_ {
public:
    explicit TSubcategory_(TSubcategories_ *Owner);

    // Persisted fields.
    qint32 Code = -1;
    TColor Color = 0;
    QString Database;
    qint32 Kind = 0; // 0 point, 1 line, 2 area, 3 text
    QString Name;
    bool Nemirel = false;
    quint16 ShortCut = 0;
    bool SoloLine = false;
    qint32 Symbol = 0;
    QString SymbolLibrary = STDLIB_NAME;
    QString Table;

    // Whether the subcategory defines Nemirel and SoloLine (the file then holds the attributes).
    bool NemirelStored = true;
    bool SoloLineStored = true;
    TSubcategories_ *Owner;
    // Work fields of the text import; never copied or saved.
    QString ImportColor, ImportDefinition, ImportCell, ImportStyle, ImportWeight;

    // Copies the persisted fields and the two Stored flags; not the owner or the import work fields.
    void Assign(const TSubcategory_ &Source);
    // 1 point, 2 line, 3 area, 17 text, -1 for any other kind.
    qint32 GetGeometryKind() const;
    // A table made of digits shown as the geometry kind's letter and four digits (table 12 of a line: "L0012");
    // any other table unchanged.
    QString GetTableDisplayName() const;
    // Table := the kind's letter ('L', 'P', 'T', else 'B') and the number as at least four digits.
    void SetTableFromNumber(qint32 Number);
    // Reads a "Subcategory" element (of a DOM or of a light tree); false (the subcategory to be dropped) without a
    // name or on an outside failure.
    bool LoadFromXML(const TXmlNode &Element);
    // Appends one "Subcategory" element (to a DOM element or a light one); raises what the document or the path
    // manager raises. Paths is the path manager (null: the paths as they are).
    void SaveToXML(const TXmlOut &Parent, ISubstPathManager *Paths) const;
    void SaveToXML(QDomElement Parent) const;
    // Text import: a tool line "name | definition". False (the subcategory to be dropped) without a "|" or without
    // a known command in the definition ("placesymbol", "mline", "text", "point", tested in that order and with
    // case); sets Name, ImportDefinition and Kind.
    bool ParseTextLine(const QString &Line);
    // Text import: splits ImportDefinition at ";" into key=value pairs and takes "co" (any kind), "cn" (points),
    // "st" and "wt" (lines) into the import work fields; keys without regard to case, the last pair wins.
    void ParseDefinition();

private:
    ComPtr<ISubstPathManager> PathManager() const;
    QString TemplateFileName() const;
};

class TSubcategories_ : public TOwningList<TSubcategory_> {
public:
    explicit TSubcategories_(TCategories_ *Owner);

    QString Name;
    TCategories_ *Owner;

    // Appends a new subcategory with these fields; answers its index.
    int AddSubcategory(qint32 Kind, const QString &Name, const QString &Table);
    // Takes the other's name and appends a copy of each of its subcategories.
    void CopyFrom(const TSubcategories_ &Other);
    // The first subcategory with the code and, unless Kind is -1, that kind; nil when none.
    TSubcategory_ *FindByCode(qint32 Code, qint32 Kind) const;
    // Appends every subcategory with the code and, unless Kind is negative, that kind; answers the list's count.
    int CollectByCode(QList<TSubcategory_ *> &List, qint32 Code, qint32 Kind) const;
    // The first subcategory whose table (or its display name) equals Table without regard to case and, unless
    // NameOnly, whose colour and symbol match; nil when none.
    TSubcategory_ *FindByTable(const QString &Table, TColor Color, qint32 Symbol, bool ByDisplayName,
                               bool NameOnly) const;
    // Reads a "Category" element; false (the category to be dropped) without a name.
    bool LoadFromXML(const TXmlNode &Element);
    void SaveToXML(const TXmlOut &Parent) const;
    // ParseDefinition on each subcategory.
    void ParseDefinitions();
};

class TCategories_ : public TOwningList<TSubcategories_> {
public:
    explicit TCategories_(IProjectHost *Application);

    // The application; nil until the project is bound to it. Reading and writing paths need it.
    IProjectHost *Application;

    // Appends a new empty category with that name; answers its index.
    int Add(const QString &Name);
    // The first category whose name equals the text without regard to case; -1 when none.
    int IndexOfName(const QString &Name) const;
    // Appends a copy of each category of the other list (this list is not cleared first).
    void CopyFrom(const TCategories_ &Other);
    TSubcategory_ *FindSubcategoryByCode(qint32 Code, qint32 Kind) const;
    int CollectSubcategoriesByCode(QList<TSubcategory_ *> &List, qint32 Code, qint32 Kind) const;
    TSubcategory_ *FindSubcategoryByTable(const QString &Table, TColor Color, qint32 Symbol, bool ByDisplayName,
                                          bool NameOnly) const;
    // The first subcategory whose shortcut equals it exactly; nil when none.
    TSubcategory_ *FindSubcategoryByShortCut(quint16 ShortCut) const;
    // Appends the categories of a "Categories" element; false when an error stopped the reading (the categories
    // read so far stay). Never raises. The path manager argument is not used: the subcategories fetch theirs.
    bool LoadFromXML(const TXmlNode &Element, ISubstPathManager *SubstPathManager = nullptr);
    // Appends one "Categories" element; raises what the document or the path manager raises.
    void SaveToXML(QDomElement Parent, ISubstPathManager *SubstPathManager = nullptr) const;
    // The categories as the children of Element, a "Categories" element made by the caller (a DOM element or a
    // light one); raises as SaveToXML.
    void SaveItemsToXML(const TXmlOut &Element) const;
    // ParseDefinitions on each category.
    void ParseDefinitions();
};
