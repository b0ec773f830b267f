/*
 * Puts a streaming depth count in front of the DOM parser, so that a text is parsed only once its
 * nesting has been accepted. The device overload reads all bytes and passes them to the byte-array
 * overload, which runs the check and then the parse. A separate function turns a parser's reason,
 * line and column into a report.
 */
#include "outside/uXMLRead.h"

#include <QIODevice>
#include <QXmlStreamReader>

QString XMLTooDeepReason()
{
    return QStringLiteral("the elements are nested more than %1 levels deep").arg(MaxXMLDepth);
}

bool XMLDepthWithinLimit(const QByteArray &Data, QString *ErrorMsg, int *ErrorLine, int *ErrorColumn)
{
    QXmlStreamReader reader(Data);
    reader.setNamespaceProcessing(false);
    int depth = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            // The root counts as 1, so 256 open elements pass and the 257th is refused.
            if (++depth > MaxXMLDepth) {
                if (ErrorMsg)
                    *ErrorMsg = XMLTooDeepReason();
                if (ErrorLine)
                    *ErrorLine = int(reader.lineNumber());
                if (ErrorColumn)
                    *ErrorColumn = int(reader.columnNumber());
                return false;
            }
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        default:
            break;
        }
    }
    // A syntax error also ends the loop, so malformed text arrives here and is left to setContent
    // to report.
    return true;
}

bool ReadXMLDocument(QDomDocument &Doc, const QByteArray &Data, QString *ErrorMsg, int *ErrorLine, int *ErrorColumn)
{
    Doc = QDomDocument();
    if (!XMLDepthWithinLimit(Data, ErrorMsg, ErrorLine, ErrorColumn))
        return false;
    if (Doc.setContent(Data, ErrorMsg, ErrorLine, ErrorColumn))
        return true;
    Doc = QDomDocument();
    return false;
}

bool ReadXMLDocument(QDomDocument &Doc, QIODevice *Device, QString *ErrorMsg, int *ErrorLine, int *ErrorColumn)
{
    Doc = QDomDocument();
    if (!Device || !Device->isReadable()) {
        if (ErrorMsg)
            *ErrorMsg = QStringLiteral("the file cannot be read");
        return false;
    }
    return ReadXMLDocument(Doc, Device->readAll(), ErrorMsg, ErrorLine, ErrorColumn);
}

QString XMLParseErrorText(const QByteArray &Data, const QString &Reason, int Line, int Column)
{
    // The offset of the error's line in the data, and the line itself.
    qint64 filePos = 0;
    int l = 1;
    for (; filePos < Data.size() && l < Line; ++filePos)
        if (Data.at(filePos) == '\n')
            ++l;
    const qint64 end = Data.indexOf('\n', filePos);
    const QByteArray lineText = Data.mid(filePos, qMax<qint64>(0, (end < 0 ? Data.size() : end) - filePos));
    filePos += Column;
    return Reason + QStringLiteral("\r\nsrcText: ") + QString::fromUtf8(lineText.left(1024)) +
           QStringLiteral("\r\nline: ") + QString::number(Line) + QStringLiteral("\r\nlinePos: ") +
           QString::number(Column) + QStringLiteral("\r\nfilePos:") + QString::number(filePos);
}
