// The element "ProjectDef": databases ("DetabaseDef", so spelled), tables ("TableDef") and columns ("ColumnDef")
// with their restrictions. Attributes are written in a fixed order, most only when they differ from what a reader
// assumes when they are missing; file names of libraries go through the substitute-path manager.
#include "projectdef/uProjectDef.h"

#include <QDomDocument>
#include <QDomNamedNodeMap>

#include "foundation/uDOMUtils.h"
#include "foundation/uSmallServices.h"
#include "outside/uMRKernelIntf.h"
#include "platform/uProgramInfo.h"
#include "platform/uSysUtils.h"

#include <QLocale>

namespace {

// Reads the definition tree from XML top down and writes it back in the same nesting. Each parent
// creates a child object from its element and, for tables and for columns inside tables, looks at
// the name afterwards: an empty one means the child could not be read. Elements and attributes not
// understood are collected in an Unread member at their own level and appended again on saving.
// Loading and saving have to agree on the value of a missing attribute, because the writers leave
// out many values that the readers assume.
const QString ProjectDefName = QStringLiteral("ProjectDef");
// The spelling belongs to the file format: with another one, the databases in existing files would
// be taken for unknown elements.
const QString DatabaseDefName = QStringLiteral("DetabaseDef");
const QString TableDefName = QStringLiteral("TableDef");
const QString ColumnDefName = QStringLiteral("ColumnDef");

QString Attr(const QDomElement &Element, const char *Name, const QString &Default = QString())
{
    return GetAttributeText(Element, QLatin1String(Name), Default);
}

// An integer attribute: the field takes the number; a missing attribute counts as Default; a text that is no
// number leaves the field as it is and answers false.
bool ReadInt(const QDomElement &Element, const char *Name, const char *Default, qint32 &Field)
{
    // Parsed into a local first, so that a failed conversion cannot disturb Field.
    qint32 value = 0;
    if (!TryStrToInt(Attr(Element, Name, QLatin1String(Default)), value))
        return false;
    Field = value;
    return true;
}

// The same, falling back to Fallback for a missing or bad attribute.
void ReadIntOr(const QDomElement &Element, const char *Name, qint32 Fallback, qint32 &Field)
{
    // The empty default makes a missing attribute fail the conversion just like a bad one, so both
    // end at Fallback. With ReadInt alone a bad text would leave the old value.
    if (!ReadInt(Element, Name, "", Field))
        Field = Fallback;
}

// A colour written as an unsigned number.
void ReadColor(const QDomElement &Element, const char *Name, qint32 &Field)
{
    qint64 value = 0;
    // The range covers signed and unsigned 32-bit notation: "-1" and "4294967295" both give the
    // field -1, which SetColor writes as 4294967295. Text outside the range or not numeric leaves
    // the field as it is.
    if (TryStrToInt64(Attr(Element, Name, QStringLiteral("0")), value) && value >= -2147483648LL
        && value <= 4294967295LL)
        Field = qint32(quint32(value));
}

bool HasText(const QDomElement &Element, const char *Name) { return !Attr(Element, Name).isEmpty(); }

void Set(QDomElement &Element, const char *Name, const QString &Value) { Element.setAttribute(QLatin1String(Name), Value); }
void SetInt(QDomElement &Element, const char *Name, qint32 Value) { Set(Element, Name, QString::number(Value)); }
void SetColor(QDomElement &Element, const char *Name, qint32 Value) { Set(Element, Name, QString::number(quint32(Value))); }
void SetIfText(QDomElement &Element, const char *Name, const QString &Value)
{
    if (!Value.isEmpty())
        Set(Element, Name, Value);
}
// Leaving the attribute out stands for false, so this fits flags whose reader takes a missing
// attribute as false.
void SetOneIf(QDomElement &Element, const char *Name, bool Condition)
{
    if (Condition)
        Set(Element, Name, QStringLiteral("1"));
}
// Skipped has to be the value the reader assumes for a missing attribute. DescrColorStyle, for
// example, is skipped at 1 and read with the fallback 1; if the two differed, a left-out value
// would come back changed.
void SetIntIfNot(QDomElement &Element, const char *Name, qint32 Value, qint32 Skipped)
{
    if (Value != Skipped)
        SetInt(Element, Name, Value);
}

// Without a manager the path is stored as it is. An empty path is not handed to the manager
// either.
QString StoredPath(ISubstPathManager *Paths, const QString &Path)
{
    return Paths && !Path.isEmpty() ? Paths->substitutePath(Path) : Path;
}

QString ExpandedPath(ISubstPathManager *Paths, const QString &Stored, const QString &BasePath)
{
    return Paths && !Stored.isEmpty() ? Paths->expandPathEx(Stored, BasePath) : Stored;
}

// The style library a table gets when its element names none.
QString StandardStyles() { return CombinePath(ProgramFolder(), QStringLiteral("STANDARD.TTS")); }

// A symbol library's file in its stored form and back; "STDLIB" (any case) and an empty text stay as they are.
QString StoredLibrary(ISubstPathManager *Paths, const QString &Library)
{
    // Without this test the word for the standard library would be sent through the path manager
    // as if it were a file name.
    return AnsiSameText(Library, PROJECTDEF_STDLIB) ? Library : StoredPath(Paths, Library);
}

QString ExpandedLibrary(ISubstPathManager *Paths, const QString &Stored, const QString &BasePath)
{
    return AnsiSameText(Stored, PROJECTDEF_STDLIB) ? Stored : ExpandedPath(Paths, Stored, BasePath);
}

// Visits the direct child elements in document order; text and comments between them are passed
// over.
template<class Visit>
void ForEachChildElement(const QDomElement &Element, Visit V)
{
    for (QDomElement child = Element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
        V(child);
}

// The attributes LoadFromXML reads for a column. Names missing from this list end up in Unread.
const QStringList ColumnAttributes = {QStringLiteral("Name"), QStringLiteral("Type"), QStringLiteral("Precision"),
                                      QStringLiteral("Size")};
// Has to keep step with what TTableDef_ reads and writes. An attribute that is read but not listed
// here would also be kept in Unread, and its old value would return to the file whenever the
// writer leaves the attribute out because it has its default.
const QStringList TableAttributes = {
    QStringLiteral("Type"), QStringLiteral("Name"), QStringLiteral("Geometry"), QStringLiteral("Text"),
    QStringLiteral("Angle"), QStringLiteral("AngleDB"), QStringLiteral("AngleKind"), QStringLiteral("Description"),
    QStringLiteral("UseColor"), QStringLiteral("Color"), QStringLiteral("UseSymbol"), QStringLiteral("Symbol"),
    QStringLiteral("SymbolLibrary"), QStringLiteral("ViewColorByDef"), QStringLiteral("Description1"),
    QStringLiteral("Description2"), QStringLiteral("Description3"), QStringLiteral("DescrColor"),
    QStringLiteral("DescrColorStyle"), QStringLiteral("DescrCount"), QStringLiteral("DescrPosition"),
    QStringLiteral("DescrShow"), QStringLiteral("DescrStyle"), QStringLiteral("DescrStyleLib"),
    QStringLiteral("DescrTrans"), QStringLiteral("Transparency"), QStringLiteral("MinScale"),
    QStringLiteral("MaxScale"), QStringLiteral("Snappable"), QStringLiteral("QueryC"),
    QStringLiteral("ColorTransfer"), QStringLiteral("ViewSymbolByDef"), QStringLiteral("SymbolTransfer"),
    QStringLiteral("QueryS"), QStringLiteral("UndefinedItems"), QStringLiteral("Category"),
    QStringLiteral("Subcategory"), QStringLiteral("ShowBorder"), QStringLiteral("UseBorderColor"),
    QStringLiteral("UseBorderSymbol"), QStringLiteral("BorderColor"), QStringLiteral("BorderSymbol"),
    QStringLiteral("ViewBorderColorByDef"), QStringLiteral("ViewBorderSymbolByDef"),
    QStringLiteral("BorderColorTrf"), QStringLiteral("BorderColorQuery"), QStringLiteral("BorderSymbolLbr"),
    QStringLiteral("BorderSymbolTrf"), QStringLiteral("BorderSymbolQuery")};
const QStringList DatabaseAttributes = {QStringLiteral("Name"), QStringLiteral("Description"),
                                        QStringLiteral("UndefinedItems")};

// One line of the notes of a reading: the element, its name and what was kept of it.
void NoteUnread(QStringList &Notes, const QString &Tag, const QString &Name, const TUnreadXML_ &Unread)
{
    // A table "Roads" that kept an attribute "Foo" and an element "Bar" gives "TableDef Roads:
    // Foo, <Bar>". Where nothing was kept, no line is added.
    if (!Unread.IsEmpty())
        Notes << (Name.isEmpty() ? Tag : Tag + QLatin1Char(' ') + Name) + QStringLiteral(": ") +
                     Unread.Names().join(QStringLiteral(", "));
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// What a reading keeps unread

void TUnreadXML_::KeepAttributes(const QDomElement &Element, const QStringList &Known)
{
    // Adds to what is already held, so the loaders reset Unread before they call this. Names are
    // compared without regard to case.
    const QDomNamedNodeMap map = Element.attributes();
    for (int i = 0; i < map.count(); ++i) {
        const QDomAttr a = map.item(i).toAttr();
        if (!Known.contains(a.name(), Qt::CaseInsensitive))
            Attributes.append({a.name(), a.value()});
    }
}

void TUnreadXML_::KeepElement(const QDomElement &Element)
{
    // A QDomElement is just a handle to a shared node. The deep import makes a copy with its
    // children in a document of its own, so later changes to the document being read do not reach
    // it.
    QDomDocument own;
    own.appendChild(own.importNode(Element, true));
    Elements.append(own.documentElement());
}

void TUnreadXML_::WriteTo(QDomElement &Element) const
{
    // An attribute already written wins over the kept one. That is why the writers call this after
    // setting their own attributes.
    for (const auto &[name, value] : Attributes)
        if (!Element.hasAttribute(name))
            Element.setAttribute(name, value);
    // The kept element belongs to another document and has to be imported into the target's before
    // it can be appended. Kept elements land behind those written so far, so their place among the
    // siblings can change.
    for (const QDomElement &e : Elements)
        Element.appendChild(Element.ownerDocument().importNode(e, true));
}

QStringList TUnreadXML_::Names() const
{
    QStringList names;
    for (const auto &a : Attributes)
        names << a.first;
    for (const QDomElement &e : Elements) {
        const QString name = e.attribute(QStringLiteral("Name"));
        // Attributes appear by bare name, elements in angle brackets with their Name if they have
        // one, such as "<ColumnDef Width>".
        names << QLatin1Char('<') + e.tagName() + (name.isEmpty() ? QString() : QLatin1Char(' ') + name) +
                     QLatin1Char('>');
    }
    return names;
}

// ---------------------------------------------------------------------------------------------------------------
// Columns

std::unique_ptr<TColumnDef_> TColumnDef_::CreateFromXML(const QDomElement &Element)
{
    auto column = std::make_unique<TColumnDef_>();
    // The bool result is not passed on. The caller recognises a failure by the empty Name, so
    // LoadFromXML has to clear Name on each path that answers false.
    column->LoadFromXML(Element);
    return column;
}

bool TColumnDef_::LoadFromXML(const QDomElement &Element)
{
    Unread = {};
    Unread.KeepAttributes(Element, ColumnAttributes);
    Name = Attr(Element, "Name");
    if (Name.isEmpty())
        return false;
    // The three numbers go into locals and reach the fields after the checks, so a rejected column
    // does not end up with half of its values. A missing or non-numeric one rejects the column.
    qint32 type = 0, precision = 0, size = 0;
    if (!TryStrToInt(Attr(Element, "Type"), type) || !TryStrToInt(Attr(Element, "Precision"), precision)
        || !TryStrToInt(Attr(Element, "Size"), size)) {
        Name.clear();
        return false;
    }
    // A size is one byte: a larger or negative one is not this column's, and is kept as read rather than cut.
    if (size < 0 || size > 0xFF) {
        Name.clear();
        return false;
    }
    // Type has to be set before the loop below, because each restriction is constructed with it.
    Type = type;
    Precision = precision;
    Size = size & 0xFF;
    // Drops a restriction from an earlier load, which would otherwise survive if this element has
    // none.
    Restriction.reset();
    // The first restriction is the column's; a second one and any other element are kept as read. A first one
    // that does not read whole (an item that cannot be read, a part this version does not know) is kept as read
    // too, and the column has none in use.
    bool restricted = false;
    for (QDomElement child = Element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        const QString tag = child.tagName();
        std::unique_ptr<TColumRestrictsDef_> restriction;
        if (!restricted) {
            if (AnsiSameText(tag, TColumnValueDef_::ListElementName))
                restriction = std::make_unique<TColumnValuesDef_>(Type);
            else if (AnsiSameText(tag, TColumnIntervalDef_::ListElementName))
                restriction = std::make_unique<TColumnIntervalsDef_>(Type);
            else if (AnsiSameText(tag, QStringLiteral("ExpressDef")))
                restriction = std::make_unique<TColumnExpressionDef_>(Type);
        }
        // Reached by unknown tags and, once the first restriction has been met, by further
        // restrictions as well.
        if (!restriction) {
            Unread.KeepElement(child);
            continue;
        }
        // Set before the load, so a first restriction that fails still uses up the place. If a
        // value list fails and an expression follows, the column ends up without a restriction and
        // both elements are kept.
        restricted = true;
        if (restriction->LoadFromXML(child))
            Restriction = std::move(restriction);
        else
            Unread.KeepElement(child);
    }
    return true;
}

void TColumnDef_::SaveToXML(QDomElement Parent) const
{
    QDomElement element = AppendChildElement(Parent, ColumnDefName);
    Set(element, "Name", Name);
    SetInt(element, "Type", Type);
    SetInt(element, "Precision", Precision);
    SetInt(element, "Size", Size & 0xFF);
    // The restriction in use has to be written before the kept elements: the next load takes the
    // first restriction it meets, and a kept second one would otherwise take its place.
    if (Restriction)
        Restriction->SaveToXML(element);
    Unread.WriteTo(element);
}

// ---------------------------------------------------------------------------------------------------------------
// Tables

std::unique_ptr<TTableDef_> TTableDef_::CreateFromXML(const QDomElement &Element, ISubstPathManager *Paths,
                                                      const QString &BasePath)
{
    auto table = std::make_unique<TTableDef_>();
    // BasePath has to be set before loading, since LoadFromXML expands the library paths against
    // it.
    table->BasePath = BasePath;
    table->LoadFromXML(Element, Paths);
    return table;
}

bool TTableDef_::LoadFromXML(const QDomElement &Element, ISubstPathManager *Paths)
{
    Unread = {};
    Unread.KeepAttributes(Element, TableAttributes);
    qint32 type = 0;
    ReadIntOr(Element, "Type", 0, type);
    // Type says how the name is to be understood: 1 marks a number. The name itself is held as a
    // string variant in either case.
    NameIsNumber = type == 1;
    const QString name = Attr(Element, "Name");
    if (name.isEmpty()) {
        // An empty name is the sign of failure for the parent, which then keeps the whole element
        // instead of the table.
        Name = OleVariant::FromString(QString());
        return false;
    }
    Name = OleVariant::FromString(name);
    // Geometry is the one number whose bad text rejects the table; a missing one counts as 0. It
    // comes early because the parts read below depend on it.
    if (!ReadInt(Element, "Geometry", "0", Geometry)) {
        Name = OleVariant::FromString(QString());
        return false;
    }
    // Text and angle are read for geometries 1 and 4. For others the fields keep their present
    // values.
    if (Geometry == 1 || Geometry == 4) {
        qint32 text = 0;
        // Text that is not a number counts as 0, so the table is then no text table.
        Text = ReadInt(Element, "Text", "0", text) && text != 0;
        Angle = GetAttributeFloat(Element, QStringLiteral("Angle"), 0);
        AngleDB = Attr(Element, "AngleDB");
        ReadInt(Element, "AngleKind", "0", AngleKind);
    }
    Description = Attr(Element, "Description");
    // Any text but "0" switches the colour on. Saving reduces this to "1" or no attribute.
    UseColor = Attr(Element, "UseColor", QStringLiteral("0")) != QLatin1String("0");
    ReadColor(Element, "Color", Color);
    UseSymbol = Attr(Element, "UseSymbol", QStringLiteral("0")) != QLatin1String("0");
    ReadInt(Element, "Symbol", "0", Symbol);
    const QString library = Attr(Element, "SymbolLibrary");
    // A missing library means the standard one, which is why SaveToXML leaves it out in that case.
    SymbolLibrary = library.isEmpty() ? PROJECTDEF_STDLIB : ExpandedLibrary(Paths, library, BasePath);
    ReadIntOr(Element, "ViewColorByDef", 0, ViewColorByDef);
    // The Descr fields and the numbered descriptions are not read for text tables. SaveToXML tests
    // the same flag, so Text has to be settled before this point.
    if (!Text) {
        Description1 = Attr(Element, "Description1");
        Description2 = Attr(Element, "Description2");
        Description3 = Attr(Element, "Description3");
        ReadIntOr(Element, "DescrColor", 0, DescrColor);
        // The fallback is 1 here, not 0 as for its neighbours; SaveToXML skips the same value.
        ReadIntOr(Element, "DescrColorStyle", 1, DescrColorStyle);
        ReadIntOr(Element, "DescrCount", 0, DescrCount);
        ReadIntOr(Element, "DescrPosition", 0, DescrPosition);
        ReadIntOr(Element, "DescrShow", 0, DescrShow);
        ReadIntOr(Element, "DescrStyle", 0, DescrStyle);
        DescrStyleLib = ExpandedPath(Paths, Attr(Element, "DescrStyleLib", StandardStyles()), BasePath);
        DescrTrans = Attr(Element, "DescrTrans", QStringLiteral("0")) != QLatin1String("0");
    }
    ReadInt(Element, "Transparency", "0", Transparency);
    ReadInt(Element, "MinScale", "0", MinScale);
    ReadInt(Element, "MaxScale", "0", MaxScale);
    // The other way round from the flags above: a missing attribute means on, and just "0" turns
    // it off. So the writer puts out "0" and nothing for true.
    Snappable = Attr(Element, "Snappable") != QLatin1String("0");
    QueryC = Attr(Element, "QueryC");
    ColorTransfer = Attr(Element, "ColorTransfer");
    ReadIntOr(Element, "ViewSymbolByDef", 0, ViewSymbolByDef);
    SymbolTransfer = Attr(Element, "SymbolTransfer");
    QueryS = Attr(Element, "QueryS");
    // Presence decides, not the value: a text of "0" would also read as set. The writer
    // accordingly leaves the attribute out for false.
    UndefinedItems = HasText(Element, "UndefinedItems");
    Category = Attr(Element, "Category");
    Subcategory = Attr(Element, "Subcategory");
    // Border attributes are read and written under the same test. Its three flags go by presence,
    // like UndefinedItems.
    if (IsAreaTable()) {
        ShowBorder = HasText(Element, "ShowBorder");
        UseBorderColor = HasText(Element, "UseBorderColor");
        UseBorderSymbol = HasText(Element, "UseBorderSymbol");
        ReadColor(Element, "BorderColor", BorderColor);
        ReadInt(Element, "BorderSymbol", "0", BorderSymbol);
        ReadInt(Element, "ViewBorderColorByDef", "0", ViewBorderColorByDef);
        ReadInt(Element, "ViewBorderSymbolByDef", "0", ViewBorderSymbolByDef);
        BorderColorTrf = Attr(Element, "BorderColorTrf");
        BorderColorQuery = Attr(Element, "BorderColorQuery");
        // The border's library is a file like the table's own: stored through the substitute paths; a table
        // without one has the definition's default.
        BorderSymbolLbr = Element.hasAttribute(QStringLiteral("BorderSymbolLbr"))
                              ? ExpandedLibrary(Paths, Attr(Element, "BorderSymbolLbr"), BasePath)
                              : PROJECTDEF_STDLIB;
        BorderSymbolTrf = Attr(Element, "BorderSymbolTrf");
        BorderSymbolQuery = Attr(Element, "BorderSymbolQuery");
    }
    // A column that cannot be read and any other element are kept as read.
    ForEachChildElement(Element, [this](const QDomElement &Child) {
        if (!AnsiSameText(Child.tagName(), ColumnDefName)) {
            Unread.KeepElement(Child);
            return;
        }
        std::unique_ptr<TColumnDef_> column = TColumnDef_::CreateFromXML(Child);
        // A column rejected by its loader comes back nameless. Its element is then kept whole, so
        // that saving returns it to the file with its attributes and children.
        if (!column->Name.isEmpty())
            Append(std::move(column));
        else
            Unread.KeepElement(Child);
    });
    return true;
}

void TTableDef_::SaveToXML(QDomElement Parent, ISubstPathManager *Paths) const
{
    QDomElement e = AppendChildElement(Parent, TableDefName);
    Set(e, "Name", GetName());
    SetInt(e, "Geometry", Geometry);
    SetOneIf(e, "Text", Text);
    SetIfText(e, "Description", Description);
    SetIfText(e, "QueryC", QueryC);
    SetIfText(e, "QueryS", QueryS);
    SetIfText(e, "ColorTransfer", ColorTransfer);
    SetIfText(e, "SymbolTransfer", SymbolTransfer);
    SetOneIf(e, "Type", NameIsNumber);
    SetOneIf(e, "UseColor", UseColor);
    // 0 is what ReadColor assumes for a missing attribute, so leaving it out loses nothing.
    if (Color != 0)
        SetColor(e, "Color", Color);
    SetOneIf(e, "UseSymbol", UseSymbol);
    SetInt(e, "Symbol", Symbol);
    if (!AnsiSameText(SymbolLibrary, PROJECTDEF_STDLIB))
        Set(e, "SymbolLibrary", StoredLibrary(Paths, SymbolLibrary));
    SetOneIf(e, "UndefinedItems", UndefinedItems);
    SetInt(e, "ViewColorByDef", ViewColorByDef);
    SetInt(e, "ViewSymbolByDef", ViewSymbolByDef);
    SetIfText(e, "Category", Category);
    SetIfText(e, "Subcategory", Subcategory);
    SetIntIfNot(e, "Transparency", Transparency, 0);
    SetIntIfNot(e, "MinScale", MinScale, 0);
    SetIntIfNot(e, "MaxScale", MaxScale, 0);
    // Written for false, because a missing attribute reads as true.
    if (!Snappable)
        Set(e, "Snappable", QStringLiteral("0"));
    if (!Text) {
        SetIfText(e, "Description1", Description1);
        SetIfText(e, "Description2", Description2);
        SetIfText(e, "Description3", Description3);
        SetInt(e, "DescrColor", DescrColor);
        SetIntIfNot(e, "DescrColorStyle", DescrColorStyle, 1);
        SetIntIfNot(e, "DescrCount", DescrCount, 0);
        SetIntIfNot(e, "DescrPosition", DescrPosition, 0);
        SetIntIfNot(e, "DescrShow", DescrShow, 0);
        SetInt(e, "DescrStyle", DescrStyle);
        // Written even if it names the standard style file, with the path in stored form. Left
        // out, it would be read as STANDARD.TTS in the program folder of whichever installation
        // opens the file.
        Set(e, "DescrStyleLib", StoredPath(Paths, DescrStyleLib));
        SetOneIf(e, "DescrTrans", DescrTrans);
    }
    // The shortest text that reads back as the same number ("12.3").
    if (Angle != 0)
        Set(e, "Angle", QString::number(Angle, 'g', QLocale::FloatingPointShortest));
    SetIfText(e, "AngleDB", AngleDB);
    SetIntIfNot(e, "AngleKind", AngleKind, 0);
    if (IsAreaTable()) {
        // The three border flags are left out when false because their reader tests for presence.
        // The other border attributes are written whatever their value.
        SetOneIf(e, "ShowBorder", ShowBorder);
        SetColor(e, "BorderColor", BorderColor);
        Set(e, "BorderColorTrf", BorderColorTrf);
        Set(e, "BorderColorQuery", BorderColorQuery);
        SetInt(e, "BorderSymbol", BorderSymbol);
        Set(e, "BorderSymbolLbr", StoredLibrary(Paths, BorderSymbolLbr));
        Set(e, "BorderSymbolTrf", BorderSymbolTrf);
        Set(e, "BorderSymbolQuery", BorderSymbolQuery);
        SetOneIf(e, "UseBorderColor", UseBorderColor);
        SetOneIf(e, "UseBorderSymbol", UseBorderSymbol);
        SetInt(e, "ViewBorderColorByDef", ViewBorderColorByDef);
        SetInt(e, "ViewBorderSymbolByDef", ViewBorderSymbolByDef);
    }
    // Columns are written in their order in the table, which the next load restores by appending
    // them one after another.
    for (int i = 0; i < Count(); ++i)
        GetColumn(i)->SaveToXML(e);
    // Comes last, so that current values take precedence over kept attributes and kept columns
    // follow the readable ones.
    Unread.WriteTo(e);
}

// ---------------------------------------------------------------------------------------------------------------
// Databases

std::unique_ptr<TDatabaseDef_> TDatabaseDef_::CreateFromXML(const QDomElement &Element, ISubstPathManager *Paths,
                                                            const QString &BasePath)
{
    auto database = std::make_unique<TDatabaseDef_>();
    // Set before loading because LoadFromXML hands BasePath on to each table it creates.
    database->BasePath = BasePath;
    database->LoadFromXML(Element, Paths);
    return database;
}

bool TDatabaseDef_::LoadFromXML(const QDomElement &Element, ISubstPathManager *Paths)
{
    Unread = {};
    Unread.KeepAttributes(Element, DatabaseAttributes);
    Description = Attr(Element, "Description");
    // A missing name is no failure for a database: the loader answers true regardless, and
    // TProjectDef_ appends the result without looking at the name.
    Name = Attr(Element, "Name");
    UndefinedItems = HasText(Element, "UndefinedItems");
    // A table that cannot be read and any other element are kept as read.
    ForEachChildElement(Element, [&](const QDomElement &Child) {
        if (!AnsiSameText(Child.tagName(), TableDefName)) {
            Unread.KeepElement(Child);
            return;
        }
        std::unique_ptr<TTableDef_> table = TTableDef_::CreateFromXML(Child, Paths, BasePath);
        // The same test as for columns: a nameless table was rejected, and its element is kept
        // with everything inside it.
        if (!table->GetName().isEmpty())
            Append(std::move(table));
        else
            Unread.KeepElement(Child);
    });
    return true;
}

void TDatabaseDef_::SaveToXML(QDomElement Parent, ISubstPathManager *Paths) const
{
    QDomElement element = AppendChildElement(Parent, DatabaseDefName);
    Set(element, "Name", Name);
    SetIfText(element, "Description", Description);
    SetOneIf(element, "UndefinedItems", UndefinedItems);
    // The path manager goes along to the tables, since the library paths are stored there and not
    // in the database element.
    for (int i = 0; i < Count(); ++i)
        GetTable(i)->SaveToXML(element, Paths);
    Unread.WriteTo(element);
}

// ---------------------------------------------------------------------------------------------------------------
// The definition

bool TProjectDef_::LoadFromXML(const QDomElement &Element, ISubstPathManager *Paths)
{
    // A wrong element is refused before anything is reset, so the present state survives. The root
    // tag has to match exactly, including case.
    if (Element.isNull() || Element.tagName() != ProjectDefName)
        return false;
    // The project template is the base for relative library paths in databases and tables. Without
    // an application the base is empty.
    const QString basePath = FApplication ? FApplication->ProjectTemplate() : QString();
    Unread = {};
    // The root has no attributes of its own, so with an empty list of known names whatever it
    // carries is kept.
    Unread.KeepAttributes(Element, {});
    UnreadNotes.clear();
    // What cannot be read is kept as read (a table without a name, an unknown element ...).
    ForEachChildElement(Element, [&](const QDomElement &Child) {
        const QString tag = Child.tagName();
        // Tags at this level are compared exactly, while inside databases and tables the case does
        // not matter. A "tabledef" directly below the root is therefore kept unread, but inside a
        // database it is loaded.
        if (tag == DatabaseDefName) {
            // Items are added behind those already held; this method resets Unread and the notes,
            // not the items.
            Append(TDatabaseDef_::CreateFromXML(Child, Paths, basePath));
        } else if (tag == TableDefName) {
            std::unique_ptr<TTableDef_> table = TTableDef_::CreateFromXML(Child, Paths, basePath);
            if (!table->GetName().isEmpty())
                Append(std::move(table));
            else
                Unread.KeepElement(Child);
        } else if (tag == ColumnDefName) {
            Append(TColumnDef_::CreateFromXML(Child));
        } else {
            Unread.KeepElement(Child);
        }
    });
    // The notes name each element that kept something, once.
    NoteUnread(UnreadNotes, ProjectDefName, QString(), Unread);
    // Reports the table and then its columns. A column is named with its table, as in "ColumnDef
    // Roads.Width: Foo", since a column name alone could occur in several tables.
    const auto noteTable = [this](const TTableDef_ *Table) {
        NoteUnread(UnreadNotes, TableDefName, Table->GetName(), Table->Unread);
        for (int c = 0; c < Table->Count(); ++c)
            NoteUnread(UnreadNotes, ColumnDefName, Table->GetName() + QLatin1Char('.') + Table->GetColumn(c)->Name,
                       Table->GetColumn(c)->Unread);
    };
    // Runs after loading has finished, because each item's Unread is complete only then. The casts
    // tell the item kinds apart, and databases pass their tables to the same helper as tables
    // outside a database.
    for (int i = 0; i < Count(); ++i) {
        if (const TDatabaseDef_ *database = AsDatabaseDef(i)) {
            NoteUnread(UnreadNotes, DatabaseDefName, database->Name, database->Unread);
            for (int t = 0; t < database->Count(); ++t)
                noteTable(database->GetTable(t));
        } else if (const TTableDef_ *table = AsTableDef(i)) {
            noteTable(table);
        } else if (const TColumnDef_ *column = AsColumnDef(i)) {
            NoteUnread(UnreadNotes, ColumnDefName, column->Name, column->Unread);
        }
    }
    return true;
}

void TProjectDef_::SaveToXML(QDomElement Parent, ISubstPathManager *Paths) const
{
    QDomElement element = AppendChildElement(Parent, ProjectDefName);
    // Items go out in list order with their kinds mixed, so the sequence of databases, tables and
    // columns is preserved across a save and a load.
    for (int i = 0; i < Count(); ++i) {
        if (const TDatabaseDef_ *database = AsDatabaseDef(i))
            database->SaveToXML(element, Paths);
        else if (const TTableDef_ *table = AsTableDef(i))
            table->SaveToXML(element, Paths);
        else if (const TColumnDef_ *column = AsColumnDef(i))
            column->SaveToXML(element);
    }
    // Elements the root could not use follow behind the items, and its kept attributes return to
    // the root element.
    Unread.WriteTo(element);
}
