/*
 * Turns a text listing drawing tools into categories with subcategories, and translates the import
 * keys these carry into colours and symbols through three mapping lists. ReadCategoriesTextFile
 * cleans the text into lines, ParseCategoriesText builds the categories, FillFromCategories
 * collects their distinct keys as rows, and ApplyToCategories writes the rows' values back. Rows
 * and subcategories are tied by key text alone, compared without regard to case.
 * LoadImportMappings and SaveImportMappings carry the three lists from and to one XML file;
 * colours have to be loaded after FillFromCategories, which resets them.
 */
#include "project/uImportCatTxt.h"
#include "outside/uXMLRead.h"

#include "foundation/uDOMUtils.h"
#include "platform/uCodePage.h"
#include "platform/uSysUtils.h"

#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QCoreApplication>
#include <QStringDecoder>

namespace {

// The const covers the list alone: GetItem hands out plain pointers, so the visitor may change a
// subcategory even when the caller holds the categories as const. Subcategories come in list
// order, which decides the order of the rows the fills append.
template<class Visit>
void ForEachSubcategory(const TCategories_ &Categories, Visit V)
{
    for (int c = 0; c < Categories.Count(); ++c) {
        TSubcategories_ *category = Categories.GetItem(c);
        for (int s = 0; s < category->Count(); ++s)
            V(*category->GetItem(s));
    }
}

// Passes over text and comments between the elements but does not look at tag names, so each
// LoadFromXML below takes a child element of whatever name as a row. A return inside the visitor
// skips that one child, not the rest.
template<class Visit>
void ForEachChildElement(const QDomElement &Element, Visit V)
{
    for (QDomNode node = Element.firstChild(); !node.isNull(); node = node.nextSibling())
        if (node.isElement())
            V(node.toElement());
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// TColorRecs_

int TColorRecs_::IndexOfID(const QString &ID) const
{
    for (int i = 0; i < Count(); ++i)
        if (AnsiSameText(GetItem(i)->ID, ID))
            return i;
    return -1;
}

// "A1" and "a1" share one row, which keeps the spelling that came first. The index answered holds
// until the list is sorted or shortened.
int TColorRecs_::AddID(const QString &ID)
{
    int index = IndexOfID(ID);
    if (index < 0) {
        auto row = std::make_unique<TColorRec_>();
        row->ID = ID;
        index = Append(std::move(row));
    }
    return index;
}

void TColorRecs_::FillFromCategories(const TCategories_ &Categories)
{
    ForEachSubcategory(Categories, [this](TSubcategory_ &S) {
        // Subcategories with the same colour key come to the same row. The colour is set even for
        // a row that was there before, so a colour loaded from a mapping file is lost when this
        // runs afterwards.
        TColorRec_ *row = GetItem(AddID(S.ImportColor));
        row->Color = ColorIndexToRGB(row->ID);
    });
}

void TColorRecs_::ApplyToCategories(TCategories_ &Categories) const
{
    ForEachSubcategory(Categories, [this](TSubcategory_ &S) {
        // A subcategory whose key has no row keeps the colour it has.
        const int index = IndexOfID(S.ImportColor);
        if (index >= 0)
            S.Color = GetItem(index)->Color;
    });
}

void TColorRecs_::Sort()
{
    SortBy(CompareColorRecs);
}

bool TColorRecs_::LoadFromXML(const QDomElement &Element)
{
    bool read = false;
    ForEachChildElement(Element, [&](const QDomElement &Child) {
        qint32 color = 0;
        // The number is tested before AddID, so a child with an unreadable colour adds no row and
        // leaves an existing one as it was.
        if (!TryStrToInt(GetAttributeText(Child, QStringLiteral("Color"), QStringLiteral("-1")), color))
            return;
        const QString id = GetAttributeText(Child, QStringLiteral("ID"), QStringLiteral("-1"));
        // Overwrites the colour of a row already there; when the file repeats an ID, its last
        // readable row wins.
        GetItem(AddID(id))->Color = TColor(color);
        read = true;
    });
    return read;
}

void TColorRecs_::SaveToXML(QDomNode Parent) const
{
    QDomElement list = AppendChildElement(Parent, QStringLiteral("Colors"));
    for (int i = 0; i < Count(); ++i) {
        QDomElement row = AppendChildElement(list, QStringLiteral("Color"));
        // Written as a signed decimal number, the form TryStrToInt reads back in LoadFromXML.
        row.setAttribute(QStringLiteral("Color"), QString::number(qint32(GetItem(i)->Color)));
        row.setAttribute(QStringLiteral("ID"), GetItem(i)->ID);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// TPointRecs_

int TPointRecs_::IndexOfID(const QString &ID) const
{
    for (int i = 0; i < Count(); ++i)
        if (AnsiSameText(GetItem(i)->ID, ID))
            return i;
    return -1;
}

int TPointRecs_::AddID(const QString &ID)
{
    int index = IndexOfID(ID);
    if (index < 0) {
        auto row = std::make_unique<TPointRec_>();
        row->ID = ID;
        index = Append(std::move(row));
    }
    return index;
}

void TPointRecs_::FillFromCategories(const TCategories_ &Categories)
{
    ForEachSubcategory(Categories, [this](TSubcategory_ &S) {
        // Only the key is noted: an existing row keeps the symbol chosen or loaded for it, unlike
        // in the colours' fill.
        if (S.Kind == 0)
            AddID(S.ImportCell);
    });
}

void TPointRecs_::ApplyToCategories(TCategories_ &Categories) const
{
    ForEachSubcategory(Categories, [this](TSubcategory_ &S) {
        // ImportCell counts for Kind 0 alone; without this test a line subcategory whose cell text
        // happened to match would lose the symbol it got from the line list.
        if (S.Kind != 0)
            return;
        const int index = IndexOfID(S.ImportCell);
        if (index >= 0) {
            S.Symbol = GetItem(index)->Symbol;
            S.SymbolLibrary = GetItem(index)->SymbolLibrary;
        }
    });
}

void TPointRecs_::Sort()
{
    SortBy(ComparePointRecs);
}

bool TPointRecs_::LoadFromXML(const QDomElement &Element)
{
    bool read = false;
    ForEachChildElement(Element, [&](const QDomElement &Child) {
        const QString id = GetAttributeText(Child, QStringLiteral("ID"), QStringLiteral("-1"));
        const QString library = GetAttributeText(Child, QStringLiteral("SymbolLibrary"), IMPORT_STDLIB);
        qint32 symbol = 0;
        // Parsed ahead of AddID so that a bad symbol number drops the whole child; symbol and
        // library change together or not at all.
        if (!TryStrToInt(GetAttributeText(Child, QStringLiteral("Symbol"), QStringLiteral("0")), symbol))
            return;
        TPointRec_ *row = GetItem(AddID(id));
        row->Symbol = symbol;
        row->SymbolLibrary = library;
        read = true;
    });
    return read;
}

void TPointRecs_::SaveToXML(QDomNode Parent) const
{
    QDomElement list = AppendChildElement(Parent, QStringLiteral("Points"));
    for (int i = 0; i < Count(); ++i)
        GetItem(i)->SaveToXML(list);
}

// ---------------------------------------------------------------------------------------------------------------
// TLineRecs_

int TLineRecs_::IndexOfStyle(const QString &Style, const QString &Width) const
{
    // Both parts must match: style "2" with width "1" and style "2" with width "3" are two rows,
    // so one style can lead to a different symbol for each weight.
    for (int i = 0; i < Count(); ++i)
        if (AnsiSameText(GetItem(i)->Style, Style) && AnsiSameText(GetItem(i)->Width, Width))
            return i;
    return -1;
}

int TLineRecs_::AddStyle(const QString &Style, const QString &Width)
{
    int index = IndexOfStyle(Style, Width);
    if (index < 0) {
        auto row = std::make_unique<TLineRec_>();
        row->Style = Style;
        row->Width = Width;
        index = Append(std::move(row));
    }
    return index;
}

void TLineRecs_::FillFromCategories(const TCategories_ &Categories)
{
    ForEachSubcategory(Categories, [this](TSubcategory_ &S) {
        if (S.Kind == 1)
            AddStyle(S.ImportStyle, S.ImportWeight);
    });
}

void TLineRecs_::ApplyToCategories(TCategories_ &Categories) const
{
    ForEachSubcategory(Categories, [this](TSubcategory_ &S) {
        if (S.Kind != 1)
            return;
        // The subcategory's weight is compared with the row's Width as text, not as a number: "1"
        // and "01" are different keys.
        const int index = IndexOfStyle(S.ImportStyle, S.ImportWeight);
        if (index >= 0) {
            S.Symbol = GetItem(index)->Symbol;
            S.SymbolLibrary = GetItem(index)->SymbolLibrary;
        }
    });
}

void TLineRecs_::Sort()
{
    SortBy(CompareLineRecs);
}

bool TLineRecs_::LoadFromXML(const QDomElement &Element)
{
    bool read = false;
    ForEachChildElement(Element, [&](const QDomElement &Child) {
        const QString style = GetAttributeText(Child, QStringLiteral("Style"), QStringLiteral("-1"));
        const QString width = GetAttributeText(Child, QStringLiteral("Width"), QStringLiteral("-1"));
        const QString library = GetAttributeText(Child, QStringLiteral("SymbolLibrary"), IMPORT_STDLIB);
        qint32 symbol = 0;
        if (!TryStrToInt(GetAttributeText(Child, QStringLiteral("Symbol"), QStringLiteral("0")), symbol))
            return;
        // A pair already listed takes the file's symbol and library; pairs the file does not name
        // stay as they are.
        TLineRec_ *row = GetItem(AddStyle(style, width));
        row->Symbol = symbol;
        row->SymbolLibrary = library;
        read = true;
    });
    return read;
}

void TLineRecs_::SaveToXML(QDomNode Parent) const
{
    QDomElement list = AppendChildElement(Parent, QStringLiteral("Lines"));
    for (int i = 0; i < Count(); ++i) {
        const TLineRec_ *rec = GetItem(i);
        QDomElement row = AppendChildElement(list, QStringLiteral("Line"));
        row.setAttribute(QStringLiteral("Style"), rec->Style);
        row.setAttribute(QStringLiteral("Width"), rec->Width);
        row.setAttribute(QStringLiteral("Symbol"), QString::number(rec->Symbol));
        row.setAttribute(QStringLiteral("SymbolLibrary"), rec->SymbolLibrary);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// The text file

bool ReadCategoriesTextFile(const QString &FileName, QStringList &Lines, QString &Error)
{
    // Emptied before the file is tried, so after a failure the caller is not left with the lines
    // of an earlier file.
    Lines.clear();
    QFile file(FileName);
    if (!QFileInfo(FileName).isFile() || !file.open(QIODevice::ReadOnly)) {
        Error = FileName + QStringLiteral("\r\n") + file.errorString();
        return false;
    }
    // A file that starts with the UTF-8 byte-order mark is UTF-8 beyond doubt (what an editor on Linux writes);
    // any other is in the configured code page.
    QByteArray bytes = file.readAll();
    QString text;
    static const char utf8Bom[] = "\xEF\xBB\xBF";
    // The length is given because the array also holds a closing zero byte, which is not part of
    // the mark.
    if (bytes.startsWith(QByteArrayView(utf8Bom, 3))) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // decode converts only when its result is turned into a QString, so hasError must be asked
        // after this assignment. The mark is cut off first, or it could end up in the first line's
        // text.
        text = utf8.decode(QByteArrayView(bytes).sliced(3));
        if (utf8.hasError()) {
            Error = FileName + QStringLiteral("\r\n") +
                    QCoreApplication::translate("ImportCatTxt", "The file starts as UTF-8 but holds bytes that are no UTF-8.");
            return false;
        }
    } else {
        text = FromCodePage(bytes);
    }
    // Line breaks as CR LF, LF or a lone CR. Other control characters but the tab go: the names and definitions
    // end up in the project file, which cannot hold them (a project saved with one would not open again).
    QString normalized = text;
    // The pair CR LF goes first so that it becomes one break: "a\r\nb" gives "a\nb", while
    // replacing lone CRs first would give two breaks.
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // The tab must survive because ParseCategoriesText knows a tool line by it, and the line feed
    // because the split below needs it.
    normalized.removeIf([](QChar c) {
        return (c.unicode() < 0x20 && c != QLatin1Char('\t') && c != QLatin1Char('\n')) || c.unicode() >= 0xFFFE;
    });
    // The parser recognises a category by the line right after it, so an empty line between the
    // two would hide the category. A line of blanks or tabs is not empty and stays.
    for (const QString &line : normalized.split(QLatin1Char('\n')))
        if (!line.isEmpty())
            Lines << line;
    return true;
}

// Works with one line of look-ahead. For "Roads", "\tVrstva", "\tTool" the first line becomes a
// category because the next holds the word, the second is skipped as a heading, and the third is
// parsed into a subcategory of "Roads". An unindented line without the word after it is passed
// over and does not end the current category.
void ParseCategoriesText(const QStringList &Lines, TCategories_ &Categories)
{
    Categories.Clear();
    TSubcategories_ *current = nullptr;
    const QString layerWord = QStringLiteral("vrstva");
    for (int i = 0; i < Lines.size(); ++i) {
        const QString &line = Lines.at(i);
        if (line.startsWith(QLatin1Char('\t'))) {
            // Tool lines ahead of the first category have nowhere to go and are dropped here,
            // together with the heading lines.
            if (AnsiLowerCase(line).contains(layerWord) || !current)
                continue;
            auto subcategory = std::make_unique<TSubcategory_>(current);
            // A line ParseTextLine refuses is dropped with its unfinished subcategory; reading
            // goes on with the next.
            if (subcategory->ParseTextLine(line.trimmed()))
                current->Append(std::move(subcategory));
        } else if (i + 1 < Lines.size() && AnsiLowerCase(Lines.at(i + 1)).contains(layerWord)) {
            // A line of blanks names no category (the project file drops an unnamed one with all its
            // subcategories at the next open): it is skipped as any line that fits no rule, and the current
            // category stays.
            const QString name = line.trimmed();
            if (!name.isEmpty())
                current = Categories.GetItem(Categories.Add(name));
        }
    }
    for (int c = 0; c < Categories.Count(); ++c) {
        TSubcategories_ *category = Categories.GetItem(c);
        // Numbers count from 1 in category order, so each subcategory of the third category gets
        // 3. They follow the position in this list, not anything read from the text.
        for (int s = 0; s < category->Count(); ++s)
            category->GetItem(s)->SetTableFromNumber(c + 1);
    }
    // Runs last, when the categories are complete and their tables set.
    Categories.ParseDefinitions();
}

// ---------------------------------------------------------------------------------------------------------------
// The mapping file

bool SaveImportMappings(const QString &FileName, const TColorRecs_ &Colors, const TLineRecs_ &Lines,
                        const TPointRecs_ &Points, QString &Error)
{
    QDomDocument doc;
    doc.appendChild(doc.createProcessingInstruction(QStringLiteral("xml"), QStringLiteral("version=\"1.0\"")));
    QDomElement root = doc.createElement(QStringLiteral("Items"));
    doc.appendChild(root);
    Colors.SaveToXML(root);
    Lines.SaveToXML(root);
    Points.SaveToXML(root);
    // QSaveFile writes to a temporary file and replaces the target only at commit, so a failed
    // save leaves the previous mapping file whole.
    QSaveFile file(FileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(doc.toByteArray(2)) < 0 || !file.commit()) {
        Error = FileName + QStringLiteral("\r\n") + file.errorString();
        return false;
    }
    return true;
}

bool LoadImportMappings(const QString &FileName, TColorRecs_ &Colors, TLineRecs_ &Lines, TPointRecs_ &Points,
                        QString &Error)
{
    QFile file(FileName);
    if (!QFileInfo(FileName).isFile() || !file.open(QIODevice::ReadOnly)) {
        Error = FileName + QStringLiteral("\r\n") + file.errorString();
        return false;
    }
    QDomDocument doc;
    QString message;
    int line = 0, column = 0;
    // The document is parsed completely before a list is touched; this is what keeps the lists
    // unchanged on a broken file.
    if (!ReadXMLDocument(doc, file.readAll(), &message, &line, &column)) {
        Error = FileName + QStringLiteral("\r\n") + message + QStringLiteral("\r\nline: ") + QString::number(line) +
                QStringLiteral("\r\nlinePos: ") + QString::number(column);
        return false;
    }
    const auto first = [&doc](const char *Name) {
        // Finds the first element of that name at any depth, not just under the root. When there
        // is none, item(0) is a null node and toElement gives a null element, which the tests
        // below skip.
        return doc.elementsByTagName(QLatin1String(Name)).item(0).toElement();
    };
    // The answer of LoadFromXML is not used: a section without one readable row still counts as a
    // successful load.
    if (const QDomElement e = first("Colors"); !e.isNull())
        Colors.LoadFromXML(e);
    if (const QDomElement e = first("Lines"); !e.isNull())
        Lines.LoadFromXML(e);
    if (const QDomElement e = first("Points"); !e.isNull())
        Points.LoadFromXML(e);
    return true;
}
