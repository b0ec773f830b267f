// The stroke fields that line elements (uSymObjects8Lines.h) and shape borders (uSymObjects8Shapes.h) store alike.
//
// Both keep their own members (the names are the same in both: LineEndCap, LineJoin, LineStartCap; Color,
// ColorEx, Width) and their own XML forms (element names, defaults and which attributes are always written
// differ); their binary payloads and their copies are the same and live here once:
//
//   caps part:  LineEndCap, LineJoin, LineStartCap    three int32 (12 bytes)
//   solid part: Color, Width, ColorEx                 cardinal, single, cardinal (12 bytes); ColorEx is read only
//                                                     from layout version 80005 on and always written
#pragma once

#include "symbolmodel/uSymObjects8Base.h"

constexpr quint32 SYM_LINE_CAPS_SIZE = 12;
constexpr quint32 SYM_SOLID_LINE_SIZE = 12;

template <class TPen>
void CopyLineCaps(TPen &Target, const TPen &Source)
{
    Target.LineEndCap = Source.LineEndCap;
    Target.LineJoin = Source.LineJoin;
    Target.LineStartCap = Source.LineStartCap;
}

template <class TPen>
void ReadLineCaps(TSymStream &Stream, TPen &Pen)
{
    Pen.LineEndCap = Stream.ReadInteger();
    Pen.LineJoin = Stream.ReadInteger();
    Pen.LineStartCap = Stream.ReadInteger();
}

template <class TPen>
void WriteLineCaps(TSymStream &Stream, const TPen &Pen)
{
    Stream.WriteInteger(Pen.LineEndCap);
    Stream.WriteInteger(Pen.LineJoin);
    Stream.WriteInteger(Pen.LineStartCap);
}

// The three attributes; only the join's default differs between the pens that read them.
template <class TPen>
void ReadLineCapsXML(const TXmlNode &Node, TPen &Pen, const QString &JoinDefault)
{
    static const QString zero = QStringLiteral("0");
    XMLReadInteger(Node, QStringLiteral("LineEndCap"), zero, Pen.LineEndCap);
    XMLReadInteger(Node, QStringLiteral("LineJoin"), JoinDefault, Pen.LineJoin);
    XMLReadInteger(Node, QStringLiteral("LineStartCap"), zero, Pen.LineStartCap);
}

template <class TPen>
void CopySolidLine(TPen &Target, const TPen &Source)
{
    Target.Color = Source.Color;
    Target.ColorEx = Source.ColorEx;
    Target.Width = Source.Width;
}

template <class TPen>
void ReadSolidLine(TSymStream &Stream, TPen &Pen)
{
    Pen.Color = Stream.ReadCardinal();
    Pen.Width = Stream.ReadSingle();
    if (LibraryVersion >= SYM_VERSION_80005) Pen.ColorEx = Stream.ReadCardinal();
}

template <class TPen>
void WriteSolidLine(TSymStream &Stream, const TPen &Pen)
{
    Stream.WriteCardinal(Pen.Color);
    Stream.WriteSingle(Pen.Width);
    Stream.WriteCardinal(Pen.ColorEx);
}
