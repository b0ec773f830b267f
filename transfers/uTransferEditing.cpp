/*
 * Helps the transfer editors to translate between a symbol's number and its place in the open
 * libraries, to undo their changes and to report failures. TEditorLibraries gives style and symbol
 * libraries one interface; Find and At make a TSymbolRef, which Variant and Caption turn back into
 * a library or path. TTransferBackup saves a transfer's XML and the libraries it names when
 * constructed, so it must be made before the transfer is edited; Restore loads that XML and binds
 * the libraries again.
 */
#include "transfers/uTransferEditing.h"
#include "platform/uSysUtils.h"

#include "foundation/uImages.h"
#include "outside/uMRTransfers.h"
#include "outside/uXMLMirelIntf.h"
#include "platform/uModalRunner.h"
#include "transfers/uSymbolLibs.h"

#include <QAction>
#include <QDebug>

int TEditorLibraries::Count() const
{
    // Styles goes before Symbols here and in the other methods, so a set Styles hides Symbols.
    // With neither set the count is 0, and the range checks built on it return before a nil list
    // is used.
    if (Styles)
        return Styles->Count();
    return Symbols ? Symbols->Count() : 0;
}

QString TEditorLibraries::Name(int LibIndex) const
{
    if (LibIndex < 0 || LibIndex >= Count())
        return QString();
    return Styles ? Styles->GetItem(LibIndex)->Name : Symbols->GetItem(LibIndex)->Name;
}

TSymbolTransferDraw *TEditorLibraries::Draw(int LibIndex, qint32 Kind) const
{
    if (LibIndex < 0 || LibIndex >= Count())
        return nullptr;
    // Kind matters for symbol libraries only; a style library has a single draw.
    return Styles ? GetStyleLibDraw(Styles->GetItem(LibIndex)) : GetSymLibDraw(Symbols->GetItem(LibIndex), Kind);
}

std::shared_ptr<TSymbolTransferDraw> TEditorLibraries::SharedStyleDraw(int LibIndex) const
{
    if (!Styles || LibIndex < 0 || LibIndex >= Count())
        return nullptr;
    return GetStyleLibSharedDraw(Styles->GetItem(LibIndex));
}

OleVariant TEditorLibraries::Library(int LibIndex) const
{
    if (LibIndex < 0 || LibIndex >= Count())
        return OleVariant();
    if (Styles) {
        const TStyleLibsItem *entry = Styles->GetItem(LibIndex);
        // A style entry holds its library as a variant, so the interface has to be queried; an
        // entry without an object passes nil on.
        const ComPtr<ISymbolLibrary> library =
            entry->Obj.IsInterface() ? entry->Obj.AsUnknown().query<ISymbolLibrary>() : ComPtr<ISymbolLibrary>();
        return LibraryVariant(library.get());
    }
    return LibraryVariant(GetSymLibLibrary(Symbols->GetItem(LibIndex)).get());
}

int TEditorLibraries::IndexOf(const ComPtr<ISymbolLibrary> &Library, const QString &Path) const
{
    // A given library's own file name replaces Path.
    const QString path = Library ? Library->fileName() : Path;
    int index = -1;
    if (!path.isEmpty())
        index = Styles ? Styles->IndexOfFile(path) : (Symbols ? Symbols->IndexOfFile(path) : -1);
    // The object itself is searched for when its file name is empty or finds no entry.
    if (index < 0 && Library)
        index = Styles ? Styles->IndexOfLibrary(Library.get()) : (Symbols ? Symbols->IndexOfLibrary(Library.get()) : -1);
    return index;
}

TSymbolRef TEditorLibraries::Find(qint32 Kind, qint32 Number, const ComPtr<ISymbolLibrary> &Library,
                                  const QString &Path) const
{
    TSymbolRef ref;
    ref.Number = Number;
    ref.LibIndex = IndexOf(Library, Path);
    // A library that is not open leaves its path in the reference, so Variant can still hand it
    // over and Caption can show it.
    if (ref.LibIndex < 0) {
        ref.Path = Library ? Library->fileName() : Path;
        return ref;
    }
    const TSymbolTransferDraw *draw = Draw(ref.LibIndex, Kind);
    // An open library may lack the number: LibIndex is then valid while Position is -1.
    ref.Position = draw ? draw->IndexOfValue(Number) : -1;
    return ref;
}

TSymbolRef TEditorLibraries::At(qint32 Kind, int LibIndex, int Position) const
{
    TSymbolRef ref;
    ref.LibIndex = LibIndex;
    ref.Position = Position;
    const TSymbolTransferDraw *draw = Draw(LibIndex, Kind);
    // A position outside the draw is still stored in the reference, but Number keeps its initial
    // value.
    if (draw && Position >= 0 && Position < draw->GetCount())
        ref.Number = draw->GetItemValue(Position).AsInteger();
    return ref;
}

OleVariant TEditorLibraries::Variant(const TSymbolRef &Ref) const
{
    // An open library is handed over as an object, another one as its path, and a reference with
    // neither as an empty variant.
    if (Ref.IsOpen())
        return Library(Ref.LibIndex);
    return Ref.Path.isEmpty() ? OleVariant() : OleVariant(Ref.Path);
}

QString TEditorLibraries::Caption(const TSymbolRef &Ref) const
{
    return Ref.IsOpen() ? Name(Ref.LibIndex) : Ref.Path;
}

TSymbolRef TransferDefaultSymbol(const ComPtr<ISymbolTransfer> &Transfer, qint32 Kind, const TEditorLibraries &Libs)
{
    // The resolver answers the kind's default for a value no entry matches, with the path of a library that is
    // not open.
    TResolvedSymbol symbol;
    const TSymbolResolverPtr resolver = Transfer ? Transfer->symbolResolver() : nullptr;
    if (!resolver)
        return {};
    resolver->SymbolOf(OleVariant(), Kind, symbol);
    return Libs.Find(Kind, symbol.Number, symbol.Library, symbol.LibraryPath);
}

TTransferBackup::TTransferBackup(const ComPtr<ISymbolTransfer> &Transfer) : FTransfer(Transfer)
{
    const ComPtr<IXMLMirel> xml = Transfer.query<IXMLMirel>();
    // A failed save is only remembered, not raised; Restore then logs an error and leaves the
    // transfer as it is.
    FSaved = xml && SUCCEEDED(xml->saveToXML(FDocument, FElement, 0, nullptr)) && !FElement.isNull();
    // The libraries the content names, to bind it to them again.
    auto keep = [this](const ComPtr<ISymbolLibrary> &Library) {
        if (!Library)
            return;
        // Each library is kept once, compared by pointer, however many items use it.
        for (const ComPtr<ISymbolLibrary> &known : FLibraries)
            if (known.get() == Library.get())
                return;
        FLibraries.push_back(Library);
    };
    for (qint32 kind = 1; kind <= 3; ++kind) {
        ComPtr<ITransferItems> items;
        if (SUCCEEDED(Transfer->items(kind, items)) && items)
            for (qint32 i = 0; i < items->count(); ++i) {
                TTransferItem item;
                if (SUCCEEDED(items->item(i, item)))
                    keep(item.Library);
            }
        // The default symbol is asked for separately, since it may come from a library that no
        // item uses.
        qint32 number = 0;
        OleVariant library;
        ComPtr<ISymbolLibrary> object;
        if (SUCCEEDED(Transfer->getDefaultSymbol(kind, number, library))
            && SUCCEEDED(LibraryOfVariant(library, object)))
            keep(object);
    }
}

void TTransferBackup::Restore()
{
    const ComPtr<IXMLMirel> xml = FTransfer.query<IXMLMirel>();
    // Loading comes before binding, because bind works on the content just put back.
    if (!FSaved || !xml || FAILED(xml->loadFromXML(FDocument, FElement, nullptr))) {
        qDebug() << "TTransferBackup - error: the transfer's former content could not be put back";
        return;
    }
    // A failure to bind is logged and not passed on; the loaded content stays in the transfer.
    try {
        const ComPtr<ITViewObjList> list = CoTViewObjList::Create();
        for (size_t i = 0; i < FLibraries.size(); ++i) {
            const ComPtr<ITViewObjEntry> entry = CoTLibraryEntry::Create();
            OleCheck(entry->setObject(LibraryVariant(FLibraries[i].get())));
            // The entry is named by its index in FLibraries: the first library is "0", the second
            // "1".
            entry->setName(QString::number(i));
            OleCheck(list->add(0, entry.get()));
        }
        bool bound = false;
        OleCheck(FTransfer->bind(list.get(), bound));
    } catch (const std::exception &e) {
        qDebug() << "TTransferBackup - error:" << ExceptionMessage(e);
    }
}

void ShowEditorFailure(QWidget *Owner, const std::exception &E)
{
    Beep();
    MessageBox(Owner, ExceptionMessage(E), QString(), MB_OK | MB_ICONERROR);
}

void SetActionImage(QAction *Action, TImageList_ *Images, const char *Name)
{
    QIcon icon;
    // Without an image list, or when it has no icon of that name, the action keeps the icon it
    // has.
    if (Images && Images->GetIcon(QLatin1String(Name), icon))
        Action->setIcon(icon);
}
