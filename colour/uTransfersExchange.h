// The transfers exchange file: one XML envelope for colour, symbol and text-style transfers, which the transfer
// windows export and the import dialogs read. The envelope is ours; each transfer writes and reads its own
// "TransferTable" element through its XML persistence.
//
//     <ColorTransfers>
//       <ColorTransfer Name="Roads" Description="" Type="16"><TransferTable .../></ColorTransfer>
//     </ColorTransfers>
//
// Paths inside a file only name libraries to find among the open ones: reading a file opens or writes nothing
// else. Both sides are plain functions over a document, bytes or a file; failures raise EExchangeFileError.
#pragma once

#include "platform/uComObj.h"
#include "platform/uSysUtils.h"

#include <QByteArray>
#include <QDomDocument>
#include <QList>
#include <QString>
#include <QStringList>

class ISubstPathManager;
class ITViewObjList;

enum class TExchangeKind { Color, Symbol, Style };

// A file that cannot be written or read as an exchange file; the message is the reason.
class EExchangeFileError : public Exception {
public:
    using Exception::Exception;
};

// "ColorTransfers", "SymbolTransfers", "StyleTransfers".
QString ExchangeDocumentName(TExchangeKind Kind);
// "ColorTransfer", "SymbolTransfer", "StyleTransfer".
QString ExchangeElementName(TExchangeKind Kind);
// The file an export writes to: the colour and symbol windows replace the chosen name's extension by ".xml" (a
// name without one gets it); the style window keeps a name that has an extension and appends ".xml" otherwise.
QString ExchangeFileName(const QString &Chosen, TExchangeKind Kind);

// One transfer of a file: the attributes of its element and the outside transfer object.
struct TExchangeTransfer {
    QString Name;
    QString Description;
    qint32 Type = 0;    // the item's Type bits
    qint32 Variant = 0; // symbol transfers: the value type
    ComPtr<IUnknown> Transfer;
};

// What an export wrote: the number of transfers in the document, and the names of those that could not write
// themselves (left out of the file).
struct TExchangeWriteResult {
    int Written = 0;
    QStringList LeftOut;
};

// Builds the document of the transfers, in their order. A transfer without XML persistence, or whose persistence
// fails or makes no element, is left out (named in the result).
TExchangeWriteResult BuildExchangeDocument(QDomDocument &Document, TExchangeKind Kind,
                                           const QList<TExchangeTransfer> &Transfers, ISubstPathManager *Paths);
// Builds the document and saves it to FileName through a temporary file renamed at the end, so that a failure
// leaves neither a partial file nor a changed existing one. Nothing is written when no transfer could write
// itself. Raises EExchangeFileError naming the reason when the file cannot be written.
TExchangeWriteResult WriteTransfersExchangeFile(const QString &FileName, TExchangeKind Kind,
                                                const QList<TExchangeTransfer> &Transfers, ISubstPathManager *Paths);

// The largest exchange file read (bytes); a larger one is refused before it is parsed.
constexpr qint64 MaxExchangeFileSize = 64 * 1024 * 1024;

// Reads the transfers of an exchange document's text: every element of the kind anywhere in the document, in
// document order ("Type" and "Variant" through TextToIntDef, missing texts empty or "0"); the class is chosen by
// the Type bits, the transfer reads the element's first direct "TransferTable" child, and symbol and style
// transfers are bound to the libraries of Libraries. An element that selects no class, lacks the child, or whose
// libraries are not all open (bind not S_OK) is skipped. Raises EExchangeFileError with the reason for a text
// that is no XML document (or nested too deeply) and for a transfer the server refuses to read.
QList<TExchangeTransfer> ReadTransfersExchange(const QByteArray &Data, TExchangeKind Kind, ISubstPathManager *Paths,
                                               ITViewObjList *Libraries);
// The same for a file; a file that cannot be read or is larger than MaxExchangeFileSize raises.
QList<TExchangeTransfer> ReadTransfersExchangeFile(const QString &FileName, TExchangeKind Kind,
                                                   ISubstPathManager *Paths, ITViewObjList *Libraries);
