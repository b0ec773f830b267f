// What the symbol and style transfer editors share: the open libraries they take symbols (or styles) from, a
// symbol reference that survives a library that is not open, the default symbol of a transfer, and the copy of a
// transfer's content that is put back when a rewrite fails halfway.
#pragma once

#include "outside/uMRTransferIntf.h"
#include "platform/uOleVariant.h"

#include <QDomDocument>
#include <QString>
#include <memory>
#include <vector>

class QAction;
class QWidget;
class TImageList_;
class TStyleLibsList;
class TSymbolLibsList;
class TSymbolTransferDraw;

// A symbol of a library: an open one (LibIndex, and Position in its draw of the kind; -1 when the draw lacks the
// number) or one kept by the file path of a library that is not open (LibIndex -1). Number is the symbol number.
struct TSymbolRef {
    qint32 LibIndex = -1;
    qint32 Position = -1;
    qint32 Number = 0;
    QString Path;
    bool IsOpen() const { return LibIndex >= 0; }
};

// The open symbol libraries, or the open text-style libraries (Styles set), as the editors see them.
class TEditorLibraries {
public:
    TSymbolLibsList *Symbols = nullptr;
    TStyleLibsList *Styles = nullptr;

    int Count() const;
    QString Name(int LibIndex) const;
    // The draw of the kind (a style library has one draw whatever the kind); nil for an index of no library.
    TSymbolTransferDraw *Draw(int LibIndex, qint32 Kind) const;
    // The style library's draw shared, for a window that may outlive a change of the library; nil for an index of
    // no style library.
    std::shared_ptr<TSymbolTransferDraw> SharedStyleDraw(int LibIndex) const;
    // The library object as a variant; empty for an index of no library.
    OleVariant Library(int LibIndex) const;
    // The library by its path (case ignored), else by its object; -1 when it is not open.
    int IndexOf(const ComPtr<ISymbolLibrary> &Library, const QString &Path) const;
    // The reference of symbol Number of the library (an object, or nil and the path it is kept by).
    TSymbolRef Find(qint32 Kind, qint32 Number, const ComPtr<ISymbolLibrary> &Library, const QString &Path) const;
    // The reference of the symbol at Position of the library's draw.
    TSymbolRef At(qint32 Kind, int LibIndex, int Position) const;
    // What a transfer is given for the reference's library: the object, the kept path, or nothing.
    OleVariant Variant(const TSymbolRef &Ref) const;
    // The library column of a row: the library's name, or the path it is kept by.
    QString Caption(const TSymbolRef &Ref) const;
};

// The kind's default symbol of the transfer, with the path of a library that is not open.
TSymbolRef TransferDefaultSymbol(const ComPtr<ISymbolTransfer> &Transfer, qint32 Kind, const TEditorLibraries &Libs);

// The content of a transfer kept before an editor rewrites it. Restore loads it back and binds it again to the
// libraries it named, so that a failed rewrite leaves the transfer as it was.
class TTransferBackup {
public:
    explicit TTransferBackup(const ComPtr<ISymbolTransfer> &Transfer);
    bool Saved() const { return FSaved; }
    void Restore();

private:
    ComPtr<ISymbolTransfer> FTransfer;
    QDomDocument FDocument;
    QDomElement FElement;
    std::vector<ComPtr<ISymbolLibrary>> FLibraries;
    bool FSaved = false;
};

// An error box (error icon, no title of its own) with the failure's text, after a beep.
void ShowEditorFailure(QWidget *Owner, const std::exception &E);
// The catalogue's named image on a command; nothing without a catalogue or for an unknown name.
void SetActionImage(QAction *Action, TImageList_ *Images, const char *Name);

// The application's hourglass cursor.
constexpr qint32 HourGlassCursor = -11;
