// Reading the system's XML files into a DOM document, the same way in every reader: the nesting of elements is
// checked first, then the DOM parses the text.
//
// No file the programs write nests its elements more than a few dozen levels deep. A document nested far deeper
// (a damaged or hostile file) is refused before the DOM sees it: the DOM's time grows faster than such a file's
// size, so it would hold the program for minutes. The check reads the text once, in time linear in its size.
#pragma once

#include <QByteArray>
#include <QDomDocument>
#include <QString>

class QIODevice;
class QXmlStreamReader;

// Elements nested deeper than this are refused.
constexpr int MaxXMLDepth = 256;

// The reason given for a document nested too deeply.
QString XMLTooDeepReason();

// True unless an element of the text lies deeper than MaxXMLDepth; then false with the reason, the line and the
// column where the limit was passed. A text that is not well-formed passes: its parser reports that.
bool XMLDepthWithinLimit(const QByteArray &Data, QString *ErrorMsg = nullptr, int *ErrorLine = nullptr,
                         int *ErrorColumn = nullptr);

// The depth check, then QDomDocument::setContent (no namespace processing). False with the parser's reason, line
// and column for a text that is nested too deeply or not well-formed; Doc is then left empty.
bool ReadXMLDocument(QDomDocument &Doc, const QByteArray &Data, QString *ErrorMsg = nullptr, int *ErrorLine = nullptr,
                     int *ErrorColumn = nullptr);
// The same for everything a device holds from its position on (false when it cannot be read).
bool ReadXMLDocument(QDomDocument &Doc, QIODevice *Device, QString *ErrorMsg = nullptr, int *ErrorLine = nullptr,
                     int *ErrorColumn = nullptr);

// The report of a document the parser refused: the reason, then on new lines (CR LF) "srcText: " and the source
// line of the fault (at most 1024 bytes of it), "line: " and its number, "linePos: " and the column, "filePos:" and
// the offset of the fault in Data.
QString XMLParseErrorText(const QByteArray &Data, const QString &Reason, int Line, int Column);
