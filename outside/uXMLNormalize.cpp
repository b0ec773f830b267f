#include "outside/uXMLNormalize.h"

#include "outside/uXMLRead.h"
#include "platform/uCodePage.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {
// The code page of an 8-bit encoding name that the platform converts ("windows-1250", "cp1250"), 0 otherwise.
int CodePageOfEncoding(const QString &encoding)
{
    static const QRegularExpression re(QStringLiteral("^(?:windows-|cp|x-cp)(\\d+)$"),
                                       QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(encoding.trimmed());
    if (!m.hasMatch())
        return 0;
    const int cp = m.captured(1).toInt();
    return IsCodePageSupported(cp) ? cp : 0;
}

// The encoding the XML declaration names ("" when there is none).
QString DeclaredEncoding(const QByteArray &bytes)
{
    if (!bytes.startsWith("<?xml"))
        return QString();
    const qsizetype end = bytes.indexOf("?>");
    if (end < 0)
        return QString();
    static const QRegularExpression re(QStringLiteral("encoding\\s*=\\s*[\"']([^\"']+)[\"']"));
    const QRegularExpressionMatch m = re.match(QString::fromLatin1(bytes.left(end)));
    return m.hasMatch() ? m.captured(1) : QString();
}

[[noreturn]] void Fail(const QString &source, const QXmlStreamReader &reader)
{
    throw EOleError(QStringLiteral("%1 (line %2, column %3): %4")
                        .arg(source)
                        .arg(reader.lineNumber())
                        .arg(reader.columnNumber())
                        .arg(reader.errorString()),
                    E_FAIL);
}

bool IsWhitespaceText(const QXmlStreamReader &r)
{
    return r.isCharacters() && !r.isCDATA() && r.isWhitespace();
}
} // namespace

QByteArray TXMLNormalize::NormalizeBytes(const QByteArray &input, const QString &source)
{
    const QString encoding = DeclaredEncoding(input);
    const int codePage = CodePageOfEncoding(encoding);

    QXmlStreamReader reader;
    reader.setNamespaceProcessing(false);
    if (codePage)
        reader.addData(FromCodePage(input, codePage)); // decoded here: the reader knows only the Unicode forms
    else
        reader.addData(input);

    QString declaration, out;
    QXmlStreamWriter writer(&out);
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(2);

    bool rootSeen = false;
    int depth = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        switch (token) {
        case QXmlStreamReader::StartDocument: {
            // The declaration is written only when the file has one.
            const QString version = reader.documentVersion().toString();
            if (version.isEmpty())
                break;
            declaration = QStringLiteral("<?xml version=\"%1\" encoding=\"%2\"%3?>\n")
                       .arg(version, codePage ? encoding : QStringLiteral("UTF-8"),
                            reader.isStandaloneDocument() ? QStringLiteral(" standalone=\"yes\"") : QString());
            break;
        }
        case QXmlStreamReader::DTD:
            writer.writeDTD(reader.text().toString());
            break;
        case QXmlStreamReader::StartElement:
            rootSeen = true;
            // Refused like every other XML the programs read: the indented output of a document nested that
            // deep grows with the square of its depth.
            if (++depth > MaxXMLDepth)
                reader.raiseError(XMLTooDeepReason());
            if (reader.hasError())
                Fail(source, reader);
            writer.writeStartElement(reader.qualifiedName().toString());
            for (const QXmlStreamAttribute &a : reader.attributes())
                writer.writeAttribute(a.qualifiedName().toString(), a.value().toString());
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            writer.writeEndElement();
            break;
        case QXmlStreamReader::Characters:
            if (reader.isCDATA())
                writer.writeCDATA(reader.text().toString());
            else if (!IsWhitespaceText(reader))
                writer.writeCharacters(reader.text().toString());
            break;
        case QXmlStreamReader::Comment:
            writer.writeComment(reader.text().toString());
            break;
        case QXmlStreamReader::ProcessingInstruction:
            writer.writeProcessingInstruction(reader.processingInstructionTarget().toString(),
                                              reader.processingInstructionData().toString());
            break;
        case QXmlStreamReader::EntityReference:
            writer.writeEntityReference(reader.name().toString());
            break;
        case QXmlStreamReader::Invalid:
            Fail(source, reader);
        default:
            break;
        }
    }
    if (reader.hasError())
        Fail(source, reader);
    if (!rootSeen || depth != 0)
        throw EOleError(QStringLiteral("%1: the document has no root element").arg(source), E_FAIL);
    // The writer starts its first line with a line break; the declaration takes its place.
    while (out.startsWith(QLatin1Char('\n')))
        out.remove(0, 1);
    out = declaration + out + QLatin1Char('\n');

    if (!codePage)
        return out.toUtf8();
    // Characters the code page lacks (they came in as character references) go out as references again.
    QByteArray bytes;
    bytes.reserve(out.size());
    for (const QChar c : out) {
        const int b = CodePageByte(c, codePage);
        if (b >= 0)
            bytes += char(b);
        else
            bytes += "&#" + QByteArray::number(c.unicode()) + ';';
    }
    return bytes;
}

void TXMLNormalize::Normalize(const QString &inputPath, const QString &outputPath, qint32 &ignored)
{
    ignored = 0;
    QFile in(inputPath);
    if (!in.open(QIODevice::ReadOnly))
        throw EOleError(QStringLiteral("Cannot read \"%1\": %2").arg(inputPath, in.errorString()), E_FAIL);
    const QByteArray input = in.readAll();
    if (in.error() != QFileDevice::NoError)
        throw EOleError(QStringLiteral("Cannot read \"%1\": %2").arg(inputPath, in.errorString()), E_FAIL);
    in.close();

    const QByteArray output = NormalizeBytes(input, inputPath);

    // Written beside the target and renamed over it once complete.
    QSaveFile out(outputPath);
    if (!out.open(QIODevice::WriteOnly))
        throw EOleError(QStringLiteral("Cannot write \"%1\": %2").arg(outputPath, out.errorString()), E_FAIL);
    // flush() tells a short write (a full disk, a file size limit) that commit() would let pass.
    if (out.write(output) != output.size() || !out.flush()) {
        const QString error = out.errorString();
        out.cancelWriting();
        throw EOleError(QStringLiteral("Cannot write \"%1\": %2").arg(outputPath, error), E_FAIL);
    }
    if (!out.commit())
        throw EOleError(QStringLiteral("Cannot write \"%1\": %2").arg(outputPath, out.errorString()), E_FAIL);
}
