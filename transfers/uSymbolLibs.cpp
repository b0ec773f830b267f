#include "transfers/uSymbolLibs.h"

#include "outside/uComFactory.h"
#include "outsidedraw/uOutsideDraw.h"
#include "outsidedraw/uSymbolLibraries.h"
#include "platform/uSysUtils.h"
#include "symbolmodel/uSymObjects8Library.h"

void TSymbolTransferDraw::BuildSymbols(const std::shared_ptr<const TSymbolLibrary_> &Library,
                                       const ComPtr<ISymbolLibrary> &Object)
{
    Items.Clear();
    RegisterOutsideDrawServers();
    ComPtr<ISymbolPaint> painter = CreateComObjectAs<ISymbolPaint>(PROGID_SYMBOLPAINT);
    if (Object)
        painter->setLibrary(LibraryVariant(Object.get()));
    painter->setGeometryKind(GeometryKind);
    painter->setColor(SymbolColor);
    painter->setBackColor(BackColor);
    painter->setSampleForm(DrawOption);
    Painter = painter;
    if (!Library)
        return;
    const TSymbolList_ *list = nullptr;
    switch (GeometryKind) {
    case 1: list = Library->Points.get(); break;
    case 2: list = Library->Lines.get(); break;
    case 3: list = Library->Areas.get(); break;
    default: return;
    }
    Items.AllowDuplicates = true;
    for (qint32 i = 0; i < list->Count(); ++i)
        Items.Add(QString::number(i), QString(), OleVariant(int(list->GetSymbol(i)->Id)));
}

TSymbolLibsItem::~TSymbolLibsItem() = default;

TSymbolTransferDraw *GetSymLibDraw(const TObjectItem *Entry, qint32 Kind)
{
    const auto *item = dynamic_cast<const TSymbolLibsItem *>(Entry);
    if (!item)
        return nullptr;
    switch (Kind) {
    case 1:
    case 4: return item->PointsDraw.get();
    case 2:
    case 5: return item->LinesDraw.get();
    case 3:
    case 6: return item->AreasDraw.get();
    default: return nullptr;
    }
}

QString GetSymLibFileName(const TObjectItem *Entry)
{
    const auto *item = dynamic_cast<const TSymbolLibsItem *>(Entry);
    return item ? item->FileName : QString();
}

std::unique_ptr<TObjectItem> TSymbolLibsList::NewItem()
{
    return std::make_unique<TSymbolLibsItem>();
}

int TSymbolLibsList::AddSymbolLibrary(const QString &Name, const QString &Description, const QString &FileName,
                                      std::shared_ptr<const TSymbolLibrary_> Library, qint32 ID)
{
    const int index = Add(Name, Description, OleVariant());
    if (index < 0)
        return index;
    TSymbolLibsItem *item = GetItem(index);
    if (ID != 0) {
        item->ID = ID;
    } else {
        // Entries added within the same tick would share their stamp; the settings find libraries by it.
        while (IndexOfID(item->ID) != index)
            ++item->ID;
    }
    item->FileName = FileName;
    item->Library = Library;
    item->LibraryObject = MakeLoadedSymbolLibrary(FileName, Library);
    std::unique_ptr<TSymbolTransferDraw> *draws[3] = {&item->PointsDraw, &item->LinesDraw, &item->AreasDraw};
    for (qint32 kind = 1; kind <= 3; ++kind) {
        auto draw = std::make_unique<TSymbolTransferDraw>();
        draw->GeometryKind = kind;
        draw->BuildSymbols(Library, item->LibraryObject);
        *draws[kind - 1] = std::move(draw);
    }
    return index;
}

int TSymbolLibsList::IndexOfFile(const QString &Path) const
{
    for (int i = 0; i < Count(); ++i)
        if (AnsiCompareText(GetItem(i)->FileName, Path) == 0)
            return i;
    return -1;
}

TSymbolTransferDraw *TSymbolLibsList::GetLibraryDraw(qint32 Kind, const TSymbolLibrary_ *Library) const
{
    for (int i = 0; i < Count(); ++i)
        if (GetItem(i)->Library.get() == Library)
            return GetSymLibDraw(GetItem(i), Kind);
    return nullptr;
}
