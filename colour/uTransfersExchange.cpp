/*
 * Carries transfers to and from XML exchange files. Writing asks each transfer to save itself into
 * a DOM document, lists the names of those that cannot, and replaces the target file only once all
 * bytes are written. Reading goes the other way: bytes are parsed, the Type bits choose the class
 * to create, the new object loads its own table, and symbol and style transfers must also bind to
 * the open libraries. An entry that does not fit is skipped, while an unreadable file or a failing
 * load raises EExchangeFileError and gives no list at all.
 */
#include "colour/uTransfersExchange.h"

#include "colour/uTransferCommon.h"
#include "foundation/uConvertTools.h"
#include "foundation/uDOMUtils.h"
#include "outside/uMRTransferIntf.h"
#include "outside/uMRTransfers.h"
#include "outside/uXMLMirelIntf.h"
#include "outside/uXMLRead.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// Prefers the object's own message and falls back to the system text for Code when the object has
// no IMRErrorInfo or its message is empty.
QString ServerErrorText(const ComPtr<IUnknown> &Object, HRESULT Code)
{
    if (const ComPtr<IMRErrorInfo> info = Object.query<IMRErrorInfo>()) {
        const QString text = info->errorText();
        if (!text.isEmpty())
            return text;
    }
    return SysErrorMessage(Code);
}

// The first direct child element named exactly Name.
QDomElement FirstChildNamed(const QDomElement &Parent, const QString &Name)
{
    for (QDomNode n = Parent.firstChild(); !n.isNull(); n = n.nextSibling())
        if (n.isElement() && n.nodeName() == Name)
            return n.toElement();
    return {};
}

// The transfer of the class the Type bits choose for the kind; none when they choose no class.
ComPtr<IUnknown> CreateTransferOf(TExchangeKind Kind, qint32 Type)
{
    // The order of the tests decides when several bits are set: a symbol Type of 0x90 gives the
    // standard transfer, a colour Type of 0x30 the table transfer. For colours TRF_STANDARD alone
    // chooses nothing.
    switch (Kind) {
    case TExchangeKind::Color:
        if (Type & TRF_TABLE)
            return ComPtr<IUnknown>(CoTableColorTransferByVariant::Create());
        if (Type & TRF_RANGE)
            return ComPtr<IUnknown>(CoRangeColorTransferByVariant::Create());
        return {};
    case TExchangeKind::Symbol:
        if (Type & TRF_STANDARD)
            return ComPtr<IUnknown>(CoStdSymbolTransfer::Create());
        if (Type & TRF_TABLE)
            return ComPtr<IUnknown>(CoTableSymbolTransferByVariant::Create());
        if (Type & TRF_RANGE)
            return ComPtr<IUnknown>(CoRangeSymbolTransferByVariant::Create());
        return {};
    case TExchangeKind::Style:
        if (Type & TRF_STANDARD)
            return ComPtr<IUnknown>(CoStdSymbolTransfer::Create());
        return {};
    }
    return {};
}

} // namespace

QString ExchangeDocumentName(TExchangeKind Kind)
{
    switch (Kind) {
    case TExchangeKind::Color: return QStringLiteral("ColorTransfers");
    case TExchangeKind::Symbol: return QStringLiteral("SymbolTransfers");
    case TExchangeKind::Style: return QStringLiteral("StyleTransfers");
    }
    return {};
}

QString ExchangeElementName(TExchangeKind Kind)
{
    switch (Kind) {
    case TExchangeKind::Color: return QStringLiteral("ColorTransfer");
    case TExchangeKind::Symbol: return QStringLiteral("SymbolTransfer");
    case TExchangeKind::Style: return QStringLiteral("StyleTransfer");
    }
    return {};
}

QString ExchangeFileName(const QString &Chosen, TExchangeKind Kind)
{
    // Only the last path part is searched for a dot, so one in a folder name does not count. The
    // folder is cut from Chosen by length and keeps its spelling.
    const QString name = QFileInfo(Chosen).fileName();
    const QString folder = Chosen.left(Chosen.size() - name.size());
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A leading dot is no extension: ".roads" becomes ".roads.xml", and "roads" becomes
    // "roads.xml" for each kind, styles included.
    if (dot <= 0)
        return Chosen + QStringLiteral(".xml");
    if (Kind == TExchangeKind::Style)
        return Chosen;
    // Replaces just the last extension: "maps/a.b.txt" becomes "maps/a.b.xml".
    return folder + name.left(dot) + QStringLiteral(".xml");
}

TExchangeWriteResult BuildExchangeDocument(QDomDocument &Document, TExchangeKind Kind,
                                           const QList<TExchangeTransfer> &Transfers, ISubstPathManager *Paths)
{
    TExchangeWriteResult result;
    Document = QDomDocument();
    QDomElement root = Document.createElement(ExchangeDocumentName(Kind));
    Document.appendChild(root);
    for (const TExchangeTransfer &t : Transfers) {
        QDomElement element = Document.createElement(ExchangeElementName(Kind));
        const ComPtr<IXMLMirel> xml = t.Transfer.query<IXMLMirel>();
        QDomElement table;
        // The element is not yet in the document, so a transfer that fails to save leaves no empty
        // entry behind, only its name in LeftOut.
        if (!xml || FAILED(xml->saveToXML(Document, table, 0, Paths)) || table.isNull()) {
            result.LeftOut << t.Name;
            continue;
        }
        element.setAttribute(QStringLiteral("Name"), t.Name);
        element.setAttribute(QStringLiteral("Description"), t.Description);
        // The bits are written as a decimal number: TRF_TABLE with TRF_BYVARIANT is 0x12 and
        // stored as "18".
        element.setAttribute(QStringLiteral("Type"), QString::number(t.Type));
        if (Kind == TExchangeKind::Symbol)
            element.setAttribute(QStringLiteral("Variant"), QString::number(t.Variant));
        root.appendChild(element);
        element.appendChild(table);
        ++result.Written;
    }
    return result;
}

TExchangeWriteResult WriteTransfersExchangeFile(const QString &FileName, TExchangeKind Kind,
                                                const QList<TExchangeTransfer> &Transfers, ISubstPathManager *Paths)
{
    QDomDocument document;
    const TExchangeWriteResult result = BuildExchangeDocument(document, Kind, Transfers, Paths);
    // Returns before the target is opened, so an existing file stays untouched when nothing could
    // be saved; the caller learns the names from LeftOut.
    if (result.Written == 0)
        return result;
    const QByteArray bytes = XMLDocumentBytes(document, 1);
    // Written beside the target and renamed over it at the end: a failure leaves the old file as it was.
    QSaveFile file(FileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EExchangeFileError(file.errorString());
    if (file.write(bytes) != bytes.size()) {
        // Read before cancelWriting, so that the message is the one of the failed write.
        const QString reason = file.errorString();
        file.cancelWriting();
        throw EExchangeFileError(reason);
    }
    if (!file.commit())
        throw EExchangeFileError(file.errorString());
    return result;
}

QList<TExchangeTransfer> ReadTransfersExchange(const QByteArray &Data, TExchangeKind Kind, ISubstPathManager *Paths,
                                               ITViewObjList *Libraries)
{
    // A file of exactly the limit passes. The shift by 20 turns bytes into megabytes for the
    // message.
    if (Data.size() > MaxExchangeFileSize)
        throw EExchangeFileError(QStringLiteral("The file is larger than %1 MB.").arg(MaxExchangeFileSize >> 20));
    QDomDocument document;
    QString reason;
    int line = 0, column = 0;
    if (!ReadXMLDocument(document, Data, &reason, &line, &column))
        throw EExchangeFileError(QStringLiteral("%1 (line %2, column %3)").arg(reason).arg(line).arg(column));
    QList<TExchangeTransfer> result;
    // Searches at any depth and does not check the root's name; a file of another kind therefore
    // gives an empty list, not an error.
    const QDomNodeList elements = document.elementsByTagName(ExchangeElementName(Kind));
    for (int i = 0; i < elements.count(); ++i) {
        const QDomElement element = elements.at(i).toElement();
        TExchangeTransfer t;
        t.Type = TextToIntDef(element.attribute(QStringLiteral("Type"), QStringLiteral("0")), 0);
        t.Name = element.attribute(QStringLiteral("Name"));
        t.Description = element.attribute(QStringLiteral("Description"));
        if (Kind == TExchangeKind::Symbol)
            t.Variant = TextToIntDef(element.attribute(QStringLiteral("Variant"), QStringLiteral("0")), 0);
        t.Transfer = CreateTransferOf(Kind, t.Type);
        // A missing Type reads as 0, which chooses no class, so the entry is skipped.
        if (!t.Transfer)
            continue;
        const ComPtr<IXMLMirel> xml = t.Transfer.query<IXMLMirel>();
        // Only a direct child counts, so a table nested deeper is not taken for this transfer's
        // own.
        const QDomElement table = FirstChildNamed(element, QStringLiteral("TransferTable"));
        if (!xml || table.isNull())
            continue;
        const HRESULT loaded = xml->loadFromXML(document, table, Paths);
        // Unlike the skips above, a failed load ends the whole read, and transfers loaded before
        // it are not returned.
        if (FAILED(loaded))
            throw EExchangeFileError(ServerErrorText(t.Transfer, loaded));
        // Colour transfers need no libraries. For the other kinds a null Libraries leaves out
        // every entry.
        if (Kind != TExchangeKind::Color) {
            const ComPtr<ISymbolTransfer> symbols = t.Transfer.query<ISymbolTransfer>();
            bool bound = false;
            // Only S_OK says that every library of the transfer is open; a transfer kept by its paths is left out.
            if (!symbols || !Libraries || symbols->bind(Libraries, bound) != S_OK || !bound)
                continue;
        }
        result << t;
    }
    return result;
}

QList<TExchangeTransfer> ReadTransfersExchangeFile(const QString &FileName, TExchangeKind Kind,
                                                   ISubstPathManager *Paths, ITViewObjList *Libraries)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EExchangeFileError(file.errorString());
    if (file.size() > MaxExchangeFileSize)
        throw EExchangeFileError(QStringLiteral("The file is larger than %1 MB.").arg(MaxExchangeFileSize >> 20));
    // Asks for one byte more than allowed: if the file has grown since the size test, the extra
    // byte makes ReadTransfersExchange refuse it instead of parsing a cut-off document.
    const QByteArray data = file.read(MaxExchangeFileSize + 1);
    // read() reports a failure only by its shorter or empty result, so the error state has to be
    // asked for.
    if (file.error() != QFileDevice::NoError)
        throw EExchangeFileError(file.errorString());
    return ReadTransfersExchange(data, Kind, Paths, Libraries);
}
