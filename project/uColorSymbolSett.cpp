/*
 * Keeps the default colour, symbol and library of one kind of geometry usable against the symbol
 * libraries the application has open. Host services are reached through the owning project, and a
 * missing project, host or library list is answered with a null entry or library id 0.
 * LibraryEntry turns the stored id into a list entry, PreparedDraw and DrawHolds work on that
 * entry's drawing object, and SymbolExists joins these steps for loading and painting. Loading
 * reads the attributes first and then checks the symbol, falling back to the default library and
 * finally to SetDefaults.
 */
#include "project/uColorSymbolSett.h"

#include "foundation/uDOMUtils.h"
#include "outside/uDataConvertMR.h"
#include "project/uMRProject.h"
#include "transfers/uSymbolLibs.h"

#include <QPainter>

namespace {

IProjectHost *HostOf(const TMRProject_ *Project)
{
    return Project ? Project->Application() : nullptr;
}

// A host without a converter, or no host at all, gets a new TDataConvertMR, so LoadFromXML can
// parse numbers without testing for null.
ComPtr<IDataConvertMR> ConverterOf(IProjectHost *Host)
{
    ComPtr<IDataConvertMR> converter = Host ? Host->DataConvert() : ComPtr<IDataConvertMR>();
    if (!converter)
        converter = ComPtr<IDataConvertMR>(new TDataConvertMR);
    return converter;
}

} // namespace

// SetDefaults reads Kind and OwnerProject, which the initialiser list has set by then.
TColorSymbolSett_::TColorSymbolSett_(qint32 Kind, TMRProject_ *Project) : Kind(Kind), OwnerProject(Project)
{
    SetDefaults();
}

QString TColorSymbolSett_::ElementName(qint32 Kind)
{
    switch (Kind) {
    case 1:
    case 4: return QStringLiteral("Point");
    case 2:
    case 5: return QStringLiteral("Line");
    case 3:
    case 6: return QStringLiteral("Area");
    default: return QString();
    }
}

quint32 TColorSymbolSett_::DefaultLibraryID() const
{
    IProjectHost *host = HostOf(OwnerProject);
    TSymbolLibsList *libs = host ? host->SymbolLibs() : nullptr;
    if (!libs)
        return 0;
    // The index is checked against the list because it comes from the host separately; one outside
    // 0..Count-1 gives id 0, as a missing list does.
    const qint32 index = host->DefaultSymbolLibIndex();
    if (index < 0 || index >= libs->Count())
        return 0;
    return quint32(libs->GetItem(index)->ID);
}

void TColorSymbolSett_::SetDefaults()
{
    switch (Kind) {
    case 1:
    case 2:
    case 4:
    case 5:
        Color = 0;
        Symbol = 0;
        break;
    case 3:
    case 6:
        Color = 0x008000;
        Symbol = 1;
        break;
    default: break;
    }
    // Runs for unknown kinds too, which keep their Color and Symbol. Scale is not touched here.
    SymbolLibrary = DefaultLibraryID();
}

TSymbolLibsItem *TColorSymbolSett_::LibraryEntry() const
{
    IProjectHost *host = HostOf(OwnerProject);
    TSymbolLibsList *libs = host ? host->SymbolLibs() : nullptr;
    if (!libs)
        return nullptr;
    const int index = libs->IndexOfID(qint32(SymbolLibrary));
    return index < 0 ? nullptr : libs->GetItem(index);
}

TSymbolTransferDraw *TColorSymbolSett_::PreparedDraw(TSymbolLibsItem *Entry) const
{
    TSymbolTransferDraw *draw = Entry ? GetSymLibDraw(Entry, Kind) : nullptr;
    // The point mode is set on each call, 0 for kinds 1 and 4 and -1 for the others, so the
    // painter does not keep a mode set for another kind.
    if (draw && draw->Painter)
        draw->Painter->setPointMode(Kind == 1 || Kind == 4 ? 0 : -1);
    return draw;
}

bool TColorSymbolSett_::DrawHolds(const TSymbolTransferDraw *Draw, qint32 Number) const
{
    return Draw && Draw->Items.IndexOfObj(OleVariant(int(Number))) >= 0;
}

void TColorSymbolSett_::FollowDefaultLibrary()
{
    // Symbol stays as it is and is not looked up in the new library; SymbolExists tells whether it
    // is there.
    if (!LibraryEntry())
        SymbolLibrary = DefaultLibraryID();
}

bool TColorSymbolSett_::SymbolExists() const
{
    TSymbolLibsItem *entry = LibraryEntry();
    return entry && DrawHolds(GetSymLibDraw(entry, Kind), Symbol);
}

qint32 TColorSymbolSett_::SetSymbolChecked(qint32 Number)
{
    TSymbolTransferDraw *draw = PreparedDraw(LibraryEntry());
    if (!DrawHolds(draw, Number))
        return 0;
    Symbol = Number;
    return 1;
}

void TColorSymbolSett_::DrawPreview(QPainter &Canvas, qint32 Width, qint32 Height) const
{
    const quint32 c = quint32(Color);
    // For example 0xF1F1F1 has three bytes of 241 and gets a black background, while 0xFFFFF0 has
    // a low byte of 240 and stays on white.
    const bool light = (c & 0xFF) > 240 && ((c >> 8) & 0xFF) > 240 && ((c >> 16) & 0xFF) > 240;
    const TColor background = light ? 0x000000 : 0xFFFFFF;
    Canvas.save();
    Canvas.setPen(Qt::NoPen);
    Canvas.setBrush(QBrush(ColorToQColor(background)));
    Canvas.drawRect(QRect(0, 0, Width, Height));
    Canvas.restore();
    // The background is already painted, so a missing symbol shows as an empty box.
    if (!SymbolExists())
        return;
    TSymbolTransferDraw *draw = PreparedDraw(LibraryEntry());
    if (!draw || !draw->Painter || !DrawHolds(draw, Symbol))
        return;
    ISymbolPaint *painter = draw->Painter.get();
    // The painter belongs to the library's drawing object, not to this setting, so its colour,
    // back colour and symbol number are noted here and put back after painting.
    const TColor oldColor = painter->color();
    const TColor oldBack = painter->backColor();
    const qint32 oldSymbol = painter->symbolNumber();
    painter->setBackColor(background);
    painter->setSampleForm(-1);
    painter->setColor(TColor(Color));
    painter->setSymbolNumber(Symbol);
    painter->setColorFromSymbol(false);
    painter->paint(Canvas, QRect(0, 0, Width, Height));
    painter->setColor(oldColor);
    painter->setBackColor(oldBack);
    painter->setSymbolNumber(oldSymbol);
}

void TColorSymbolSett_::LoadFromXML(const QDomElement &Element)
{
    IProjectHost *host = HostOf(OwnerProject);
    // Fields may already hold values from the file when this runs; for the six known kinds
    // SetDefaults overwrites colour, symbol and library together, so no half-read mixture of them
    // remains.
    const auto fail = [&] {
        SetDefaults();
        if (host)
            host->MarkProjectModified();
    };
    const QString name = ElementName(Kind);
    if (Element.isNull() || Element.tagName() != QLatin1String("DefaultColorSymbol") || name.isEmpty())
        return fail();
    const QDomNode child = FindChildNode(Element, name);
    if (child.isNull())
        return fail();
    ComPtr<IDataConvertMR> converter = ConverterOf(host);
    qint32 number = 0;
    if (converter->TextToInteger(GetAttributeText(child, QStringLiteral("Color")), number) != DC_OK)
        return fail();
    Color = number;
    if (converter->TextToInteger(GetAttributeText(child, QStringLiteral("Symbol")), number) != DC_OK)
        return fail();
    Symbol = number;
    quint32 library = 0;
    if (converter->TextToCardinal(GetAttributeText(child, QStringLiteral("SymbolLibrary")), library) != DC_OK)
        return fail();
    SymbolLibrary = library;
    // The scale is written in the DOM's own number form ('.' as decimal separator), which the converter of a
    // locale with another separator would refuse; that form is accepted too, so that no scale is lost.
    const QString scaleText = GetAttributeText(child, QStringLiteral("Scale"), QStringLiteral("1"));
    double scale = 0;
    // An unreadable scale does not fail the load: when both parsers refuse the text, Scale keeps
    // the value it had.
    if (converter->TextToDouble(scaleText, scale) == DC_OK) {
        Scale = scale;
    } else {
        bool ok = false;
        scale = scaleText.trimmed().toDouble(&ok);
        if (ok)
            Scale = scale;
    }
    if (SymbolExists())
        return;
    // A library that did not open is kept by the project: the setting keeps it, and its symbol, as read.
    if (!LibraryEntry() && host && host->KeptSymbolLibraryID(SymbolLibrary))
        return;
    // The symbol number read is tried in the default library before it is given up. If it is found
    // there, the setting is accepted without marking the project modified. A library that is open
    // but lacks the symbol skips this step and goes straight to the defaults.
    if (!LibraryEntry()) {
        SymbolLibrary = DefaultLibraryID();
        if (SymbolExists())
            return;
    }
    fail();
}

void TColorSymbolSett_::SaveToXML(QDomElement &Parent) const
{
    const QString name = ElementName(Kind);
    if (name.isEmpty() || Parent.isNull())
        return;
    QDomElement element = Parent.ownerDocument().createElement(name);
    // QDomElement is a shared handle, so attributes set after the append still reach the document.
    Parent.appendChild(element);
    // Written in decimal: the green 0x008000 becomes "32768".
    element.setAttribute(QStringLiteral("Color"), QString::number(Color));
    element.setAttribute(QStringLiteral("Symbol"), QString::number(Symbol));
    element.setAttribute(QStringLiteral("SymbolLibrary"), QString::number(SymbolLibrary));
    // LoadFromXML takes a missing attribute as "1", so leaving out 1.0 loses nothing. The shortest
    // form still reads back as the same double.
    if (Scale != 1.0)
        element.setAttribute(QStringLiteral("Scale"), QString::number(Scale, 'g', QLocale::FloatingPointShortest));
}
