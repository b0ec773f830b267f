/*
 * Keeps the project's categories as a two-level tree: TCategories_ holds TSubcategories_, which
 * hold TSubcategory_ items. The tree is filled from XML, from a copy or from single items, and
 * searched by code, table or shortcut. Owner pointers lead back up to the project host, which
 * supplies the path manager: loading expands symbol library and database paths, saving substitutes
 * them again. The load methods turn exceptions into false and their callers drop the failed item,
 * while the save methods let exceptions through. Text import takes two steps: ParseTextLine stores
 * a definition and the kind, then ParseDefinition splits it into the Import fields.
 */
#include "project/uCategories.h"

#include "foundation/uConvertTools.h"
#include "foundation/uDOMUtils.h"
#include "project/uMRProject.h"
#include "projectdef/uLegacyColorCode.h"

namespace {

// Loading and saving share these element names; changing one makes existing projects load without
// the elements concerned.
const QString elCategories = QStringLiteral("Categories");
const QString elCategory = QStringLiteral("Category");
const QString elSubcategory = QStringLiteral("Subcategory");

// The attribute as a decimal integer; the field keeps its value when the text does not convert.
void ReadInteger(const TXmlNode &Element, const QString &Name, const QString &Default, qint32 &Field)
{
    // The conversion goes into a local, so a text that fails cannot disturb the field. An absent
    // attribute differs from a bad one: Default is converted instead and normally overwrites the
    // field.
    qint32 value = 0;
    if (TryStrToInt(GetAttributeText(Element, Name, Default), value))
        Field = value;
}

// A child element named Name appended to Parent (a DOM element or a light one); raises for a parent outside a
// document.
TXmlOut AppendChild(const TXmlOut &Parent, const QString &Name)
{
    // Both a failed creation and a failed append raise, so a caller never goes on to write
    // attributes into an element that is not in the tree.
    const TXmlOut element = Parent.createElement(Name);
    if (element.isNull() || !Parent.appendChild(element))
        throw Exception(QStringLiteral("%1: no parent node to write into").arg(Name));
    return element;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// TSubcategory_

TSubcategory_::TSubcategory_(TSubcategories_ *Owner) : Owner(Owner)
{
}

// Owner is not copied, so the copy keeps finding its host through the category it was created for.
// The Import fields are not taken over either.
void TSubcategory_::Assign(const TSubcategory_ &Source)
{
    Code = Source.Code;
    Color = Source.Color;
    Database = Source.Database;
    Kind = Source.Kind;
    Name = Source.Name;
    Nemirel = Source.Nemirel;
    ShortCut = Source.ShortCut;
    SoloLine = Source.SoloLine;
    Symbol = Source.Symbol;
    SymbolLibrary = Source.SymbolLibrary;
    Table = Source.Table;
    // A copy defines the line options exactly when its source does, so that editing categories never makes a
    // subcategory force options it did not define.
    NemirelStored = Source.NemirelStored;
    SoloLineStored = Source.SoloLineStored;
}

// Maps the subcategory kinds 0 to 3 to the geometry kinds FormatSymbolCode expects; another kind
// gives -1.
qint32 TSubcategory_::GetGeometryKind() const
{
    switch (Kind) {
    case 0: return 1;
    case 1: return 2;
    case 2: return 3;
    case 3: return 17;
    default: return -1;
    }
}

QString TSubcategory_::GetTableDisplayName() const
{
    // Only a purely numeric table is turned into a symbol code: "15" with kind 1 becomes
    // FormatSymbolCode(2, 15), while a name such as "roads" is returned unchanged.
    if (!IsIntegerText(Table))
        return Table;
    qint32 number = 0;
    // A text can look like an integer and still not fit into 32 bits, such as "99999999999"; it is
    // then shown as it is.
    if (!TryStrToInt(Table, number))
        return Table;
    return FormatSymbolCode(GetGeometryKind(), number);
}

// Builds the table name from a letter for the kind and the number padded to four digits: kind 1
// with 12 gives "L0012". Kind 0 and unknown kinds use B. Kind must therefore be set before the
// call.
void TSubcategory_::SetTableFromNumber(qint32 Number)
{
    QChar letter(QLatin1Char('B'));
    switch (Kind) {
    case 1: letter = QLatin1Char('L'); break;
    case 2: letter = QLatin1Char('P'); break;
    case 3: letter = QLatin1Char('T'); break;
    default: break;
    }
    Table = letter + IntToZeroPadded(Number, 4);
}

// Climbs from the subcategory through its category and the category list to the host. A null link
// on the way gives an empty pointer, which loading and saving take as leaving paths unchanged.
ComPtr<ISubstPathManager> TSubcategory_::PathManager() const
{
    IProjectHost *application = Owner && Owner->Owner ? Owner->Owner->Application : nullptr;
    return application ? application->SubstPathManager() : ComPtr<ISubstPathManager>();
}

// Gives the project's template, against which LoadFromXML expands the symbol library path; empty
// without a host or an open project.
QString TSubcategory_::TemplateFileName() const
{
    IProjectHost *application = Owner && Owner->Owner ? Owner->Owner->Application : nullptr;
    TMRProject_ *project = application ? application->GetProject() : nullptr;
    return project ? project->Template : QString();
}

bool TSubcategory_::LoadFromXML(const TXmlNode &Element)
{
    try {
        Name = GetAttributeText(Element, QStringLiteral("Name"), QString());
        // The name decides whether the element counts at all, so it is checked before the other
        // fields are touched.
        if (Name.isEmpty())
            return false;
        ReadInteger(Element, QStringLiteral("Code"), QStringLiteral("-1"), Code);
        // Color and ShortCut are not qint32 fields, so they pass through a local that starts with
        // the present value; a text that does not convert then leaves them as they were.
        qint32 color = qint32(Color);
        ReadInteger(Element, QStringLiteral("Color"), QStringLiteral("0"), color);
        Color = TColor(color);
        ReadInteger(Element, QStringLiteral("Kind"), QStringLiteral("0"), Kind);
        qint32 shortCut = ShortCut;
        ReadInteger(Element, QStringLiteral("ShortCut"), QStringLiteral("0"), shortCut);
        // Only the low 16 bits fit the field: 65537 is stored as 1.
        ShortCut = quint16(shortCut & 0xFFFF);
        ReadInteger(Element, QStringLiteral("Symbol"), QStringLiteral("0"), Symbol);

        const ComPtr<ISubstPathManager> paths = PathManager();
        // A subcategory without a symbol library uses the standard one.
        if (Element.hasAttribute(QStringLiteral("SymbolLibrary"))) {
            // An attribute that is present but empty comes here too and does not get the standard
            // library; only a missing one does.
            const QString library = GetAttributeText(Element, QStringLiteral("SymbolLibrary"), QString());
            SymbolLibrary = paths ? paths->expandPathEx(library, TemplateFileName()) : library;
        } else {
            SymbolLibrary = STDLIB_NAME;
        }
        const QString database = GetAttributeText(Element, QStringLiteral("Database"), QString());
        Database = paths ? paths->expandPath(database) : database;
        Table = GetAttributeText(Element, QStringLiteral("Table"), QString());

        // Whether an option was written is remembered apart from its value, because "0" and a
        // missing attribute both read as false. SaveToXML needs the difference to leave out
        // options the source did not define.
        SoloLineStored = Element.hasAttribute(QStringLiteral("SoloLine"));
        NemirelStored = Element.hasAttribute(QStringLiteral("Nemirel"));
        // Only the exact text "1" switches an option on; "true" would read as off but still count
        // as stored.
        SoloLine = GetAttributeText(Element, QStringLiteral("SoloLine"), QStringLiteral("0")) == QLatin1String("1");
        Nemirel = GetAttributeText(Element, QStringLiteral("Nemirel"), QStringLiteral("0")) == QLatin1String("1");
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

// For saving a single subcategory: it looks up the path manager itself, while
// TSubcategories_::SaveToXML passes one in for the whole category.
void TSubcategory_::SaveToXML(QDomElement Parent) const
{
    const ComPtr<ISubstPathManager> paths = PathManager();
    SaveToXML(TXmlOut(Parent), paths.get());
}

void TSubcategory_::SaveToXML(const TXmlOut &Parent, ISubstPathManager *Paths) const
{
    const TXmlOut element = AppendChild(Parent, elSubcategory);
    element.setAttribute(QStringLiteral("Code"), QString::number(Code));
    element.setAttribute(QStringLiteral("Color"), QString::number(qint32(Color)));
    element.setAttribute(QStringLiteral("Kind"), QString::number(Kind));
    element.setAttribute(QStringLiteral("Name"), Name);
    element.setAttribute(QStringLiteral("ShortCut"), QString::number(ShortCut));
    element.setAttribute(QStringLiteral("Symbol"), QString::number(Symbol));
    // The reverse of the expansion in LoadFromXML. The attribute is always written, so a library
    // that came from the STDLIB_NAME default is explicit in the file after a save.
    element.setAttribute(QStringLiteral("SymbolLibrary"), Paths ? Paths->substitutePath(SymbolLibrary) : SymbolLibrary);
    element.setAttribute(QStringLiteral("Table"), Table);
    // An empty database is left out, which LoadFromXML reads back as empty.
    if (!Database.isEmpty())
        element.setAttribute(QStringLiteral("Database"), Paths ? Paths->substitutePath(Database) : Database);
    if (SoloLineStored)
        element.setAttribute(QStringLiteral("SoloLine"), SoloLine ? QStringLiteral("1") : QStringLiteral("0"));
    if (NemirelStored)
        element.setAttribute(QStringLiteral("Nemirel"), Nemirel ? QStringLiteral("1") : QStringLiteral("0"));
}

// ---------------------------------------------------------------------------------------------------------------
// TSubcategories_

TSubcategories_::TSubcategories_(TCategories_ *Owner) : Owner(Owner)
{
}

// The item is complete before Append takes over its ownership; the remaining fields keep their
// initial values.
int TSubcategories_::AddSubcategory(qint32 Kind, const QString &Name, const QString &Table)
{
    auto item = std::make_unique<TSubcategory_>(this);
    item->Kind = Kind;
    item->Name = Name;
    item->Table = Table;
    return Append(std::move(item));
}

// Takes over the name but appends the items to those already here, so the target must be empty for
// a true copy. Each copy gets this category as owner, not the one it came from.
void TSubcategories_::CopyFrom(const TSubcategories_ &Other)
{
    Name = Other.Name;
    for (int i = 0; i < Other.Count(); ++i) {
        auto item = std::make_unique<TSubcategory_>(this);
        item->Assign(*Other.GetItem(i));
        Append(std::move(item));
    }
}

TSubcategory_ *TSubcategories_::FindByCode(qint32 Code, qint32 Kind) const
{
    for (int i = 0; i < Count(); ++i) {
        TSubcategory_ *item = GetItem(i);
        // Exactly -1 stands for any kind here, while CollectByCode accepts every negative value.
        // The first match in list order wins when several items share the code.
        if (item->Code == Code && (Kind == -1 || item->Kind == Kind))
            return item;
    }
    return nullptr;
}

int TSubcategories_::CollectByCode(QList<TSubcategory_ *> &List, qint32 Code, qint32 Kind) const
{
    for (int i = 0; i < Count(); ++i) {
        TSubcategory_ *item = GetItem(i);
        if (item->Code == Code && (Kind < 0 || item->Kind == Kind))
            List.append(item);
    }
    // The size of the whole list is returned, including what was in it at the call, so the result
    // is the number of new matches only for a list that starts empty.
    return int(List.size());
}

// Compares in stages: table name first, then symbol, then colour, and returns the first item that
// passes them all. NameOnly stops after the name, so Symbol and Color are ignored.
TSubcategory_ *TSubcategories_::FindByTable(const QString &Table, TColor Color, qint32 Symbol, bool ByDisplayName,
                                            bool NameOnly) const
{
    for (int i = 0; i < Count(); ++i) {
        TSubcategory_ *item = GetItem(i);
        const QString table = ByDisplayName ? item->GetTableDisplayName() : item->Table;
        if (!AnsiSameText(table, Table))
            continue;
        if (NameOnly)
            return item;
        if (item->Symbol != Symbol)
            continue;
        // In display name mode the colours are compared as the low 16 bits of their legacy codes,
        // so codes 0x10005 and 0x0005 count as equal. Kind 3 matches there whatever its colour.
        // Otherwise the stored colour must be exactly the same.
        if (ByDisplayName) {
            if (item->Kind == 3
                || quint16(LegacyColorCode(item->Color)) == quint16(LegacyColorCode(Color)))
                return item;
        } else if (item->Color == Color) {
            return item;
        }
    }
    return nullptr;
}

bool TSubcategories_::LoadFromXML(const TXmlNode &Element)
{
    try {
        Name = GetAttributeText(Element, QStringLiteral("Name"), QString());
        // A category without a name is refused, and all its subcategories go with it, as
        // TCategories_::LoadFromXML does not append it.
        if (Name.isEmpty())
            return false;
        for (TXmlNode node = Element.firstChild(); !node.isNull(); node = node.nextSibling()) {
            if (!node.isElement() || node.nodeName() != elSubcategory)
                continue;
            auto item = std::make_unique<TSubcategory_>(this);
            // A subcategory that fails to load is deleted with its unique_ptr and skipped; the
            // rest of the category is still read and the result stays true.
            if (item->LoadFromXML(node))
                Append(std::move(item));
        }
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

void TSubcategories_::SaveToXML(const TXmlOut &Parent) const
{
    const TXmlOut element = AppendChild(Parent, elCategory);
    element.setAttribute(QStringLiteral("Name"), Name);
    // One path manager for all the subcategories (each would fetch it through the project's host).
    const ComPtr<ISubstPathManager> paths =
        Owner && Owner->Application ? Owner->Application->SubstPathManager() : ComPtr<ISubstPathManager>();
    for (int i = 0; i < Count(); ++i)
        GetItem(i)->SaveToXML(element, paths.get());
}

// ---------------------------------------------------------------------------------------------------------------
// TCategories_

TCategories_::TCategories_(IProjectHost *Application) : Application(Application)
{
}

// Does not look for a category of the same name; callers that need unique names can ask
// IndexOfName first.
int TCategories_::Add(const QString &Name)
{
    auto item = std::make_unique<TSubcategories_>(this);
    item->Name = Name;
    return Append(std::move(item));
}

// The comparison ignores case, so "Roads" is found as "roads".
int TCategories_::IndexOfName(const QString &Name) const
{
    for (int i = 0; i < Count(); ++i)
        if (AnsiSameText(GetItem(i)->Name, Name))
            return i;
    return -1;
}

// Appends copies to the present categories without clearing them. The new categories belong to
// this list, so their paths are resolved through this object's host, not the source's.
void TCategories_::CopyFrom(const TCategories_ &Other)
{
    for (int i = 0; i < Other.Count(); ++i) {
        auto item = std::make_unique<TSubcategories_>(this);
        item->CopyFrom(*Other.GetItem(i));
        Append(std::move(item));
    }
}

// Categories are searched in order, so an earlier category wins when a code occurs in several.
// TGetNameF uses this to check a typed code.
TSubcategory_ *TCategories_::FindSubcategoryByCode(qint32 Code, qint32 Kind) const
{
    for (int i = 0; i < Count(); ++i)
        if (TSubcategory_ *item = GetItem(i)->FindByCode(Code, Kind))
            return item;
    return nullptr;
}

int TCategories_::CollectSubcategoriesByCode(QList<TSubcategory_ *> &List, qint32 Code, qint32 Kind) const
{
    // The single results are not added up: each call appends to the same List and returns its
    // total size, so the sum would count earlier matches again.
    for (int i = 0; i < Count(); ++i)
        GetItem(i)->CollectByCode(List, Code, Kind);
    return int(List.size());
}

// All the matching rules apply inside each category in turn, so a match in an earlier category
// comes before any in a later one.
TSubcategory_ *TCategories_::FindSubcategoryByTable(const QString &Table, TColor Color, qint32 Symbol,
                                                    bool ByDisplayName, bool NameOnly) const
{
    for (int i = 0; i < Count(); ++i)
        if (TSubcategory_ *item = GetItem(i)->FindByTable(Table, Color, Symbol, ByDisplayName, NameOnly))
            return item;
    return nullptr;
}

// Searching for 0 finds the first subcategory without a shortcut, since a missing ShortCut
// attribute is loaded as 0.
TSubcategory_ *TCategories_::FindSubcategoryByShortCut(quint16 ShortCut) const
{
    for (int i = 0; i < Count(); ++i) {
        const TSubcategories_ *category = GetItem(i);
        for (int j = 0; j < category->Count(); ++j)
            if (category->GetItem(j)->ShortCut == ShortCut)
                return category->GetItem(j);
    }
    return nullptr;
}

bool TCategories_::LoadFromXML(const TXmlNode &Element, ISubstPathManager *)
{
    try {
        // Only direct children named Category are read, so Element has to be the Categories
        // element itself, not its parent. Other nodes are skipped, and an element without
        // categories still gives true.
        for (TXmlNode node = Element.firstChild(); !node.isNull(); node = node.nextSibling()) {
            if (!node.isElement() || node.nodeName() != elCategory)
                continue;
            auto item = std::make_unique<TSubcategories_>(this);
            if (item->LoadFromXML(node))
                Append(std::move(item));
        }
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

void TCategories_::SaveToXML(QDomElement Parent, ISubstPathManager *) const
{
    // Adds the Categories element around the items. The path manager argument is not used, because
    // each category asks its host for one.
    SaveItemsToXML(AppendChildElement(Parent, elCategories));
}

// Writes the categories straight into Element, for a caller that has already made the enclosing
// element.
void TCategories_::SaveItemsToXML(const TXmlOut &Element) const
{
    for (int i = 0; i < Count(); ++i)
        GetItem(i)->SaveToXML(Element);
}

// Works on the definitions that ParseTextLine has stored; subcategories that did not come from a
// text import have none and are passed over.
void TCategories_::ParseDefinitions()
{
    for (int i = 0; i < Count(); ++i)
        GetItem(i)->ParseDefinitions();
}

void TSubcategories_::ParseDefinitions()
{
    for (int i = 0; i < Count(); ++i)
        GetItem(i)->ParseDefinition();
}

// ---------------------------------------------------------------------------------------------------------------
// Text import

bool TSubcategory_::ParseTextLine(const QString &Line)
{
    // Only the first bar separates name and definition, so further bars stay in the definition.
    // "Road | mline;co=3;wt=2" gives the name "Road", kind 1 and the definition "mline;co=3;wt=2".
    const qsizetype bar = Line.indexOf(QLatin1Char('|'));
    if (bar < 0)
        return false;
    const QString name = Line.left(bar).trimmed();
    // A subcategory without a name cannot be kept: the project file drops it at the next open.
    if (name.isEmpty())
        return false;
    const QString definition = Line.mid(bar + 1).trimmed();
    // The command words are searched with case, in this order.
    static const struct {
        const char *Word;
        qint32 Kind;
    } Commands[] = {{"placesymbol", 0}, {"mline", 1}, {"text", 3}, {"point", 0}};
    // The first word of the table found anywhere in the definition decides, not the one standing
    // first in the text: "point;text" gives kind 3, because "text" is tried before "point". The
    // fields are set only on a match, so a refused line leaves the item unchanged.
    for (const auto &command : Commands) {
        if (definition.contains(QLatin1String(command.Word), Qt::CaseSensitive)) {
            Name = name;
            ImportDefinition = definition;
            Kind = command.Kind;
            return true;
        }
    }
    return false;
}

void TSubcategory_::ParseDefinition()
{
    if (ImportDefinition.isEmpty())
        return;
    // Semicolons become line breaks so that one split handles both separators. The stored text
    // itself is changed, but a second call finds no semicolons and gives the same fields.
    ImportDefinition.replace(QLatin1Char(';'), QStringLiteral("\r\n"));
    const QStringList lines = ImportDefinition.split(QStringLiteral("\r\n"));
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        // Parts without an equals sign, such as the command word, are skipped. Only the first sign
        // splits, so "cn=a=b" has the value "a=b".
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        // The kind set by ParseTextLine limits the keys: co applies to every kind, cn only to 0,
        // st and wt only to 1. "mline;co=3;wt=2" thus sets ImportColor to "3" and ImportWeight to
        // "2". Keys are compared without case, a repeated key overwrites the earlier value, and
        // values stay text.
        if (AnsiSameText(key, QStringLiteral("co")))
            ImportColor = value;
        else if (AnsiSameText(key, QStringLiteral("cn")) && Kind == 0)
            ImportCell = value;
        else if (AnsiSameText(key, QStringLiteral("st")) && Kind == 1)
            ImportStyle = value;
        else if (AnsiSameText(key, QStringLiteral("wt")) && Kind == 1)
            ImportWeight = value;
    }
}
