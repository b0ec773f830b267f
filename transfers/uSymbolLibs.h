// The application's open symbol libraries: one entry per library with its file path, its library object and the
// ready-made drawing objects of its point, line and area symbols.
#pragma once

#include "foundation/uClassesEx.h"
#include "outside/uMRTransferIntf.h"

#include <memory>

class TSymbolLibrary_;

// The symbols of one geometry kind of a library: a painter bound to the library and one item per symbol, whose
// value (Obj) is the symbol number.
class TSymbolTransferDraw {
public:
    TSymbolTransferDraw() = default;
    TSymbolTransferDraw(const TSymbolTransferDraw &) = delete;
    TSymbolTransferDraw &operator=(const TSymbolTransferDraw &) = delete;

    TColor BackColor = 0xFFFFFF;
    TColor SymbolColor = 0;
    qint32 GeometryKind = 1;
    qint32 DrawOption = -1;
    TObjectList Items;
    ComPtr<ISymbolPaint> Painter;

    qint32 GetCount() const { return Items.Count(); }
    // One item per symbol of the library's list of GeometryKind, in list order; a painter over the library object.
    void BuildSymbols(const std::shared_ptr<const TSymbolLibrary_> &Library, const ComPtr<ISymbolLibrary> &Object);
};

// An entry of the symbol-library list.
class TSymbolLibsItem : public TObjectItem {
public:
    ~TSymbolLibsItem() override;

    QString FileName; // the library's file path
    std::shared_ptr<const TSymbolLibrary_> Library;
    ComPtr<ISymbolLibrary> LibraryObject; // the library server over Library, for painters and transfers
    std::unique_ptr<TSymbolTransferDraw> PointsDraw;
    std::unique_ptr<TSymbolTransferDraw> LinesDraw;
    std::unique_ptr<TSymbolTransferDraw> AreasDraw;
};

// Kind 1 or 4 points draw, 2 or 5 lines draw, 3 or 6 areas draw; nil for any other kind or entry.
TSymbolTransferDraw *GetSymLibDraw(const TObjectItem *Entry, qint32 Kind);
QString GetSymLibFileName(const TObjectItem *Entry);

class TSymbolLibsList : public TObjectList {
public:
    TSymbolLibsList() { AllowDuplicates = true; }

    TSymbolLibsItem *GetItem(int Index) const { return static_cast<TSymbolLibsItem *>(TObjectList::GetItem(Index)); }
    // Adds an entry for an open library and builds its three draws; ID (when not 0) replaces the stamp the entry
    // gets (a project file keeps its libraries' ids); a stamp already in use is moved on to a free one. The index of
    // the new entry.
    int AddSymbolLibrary(const QString &Name, const QString &Description, const QString &FileName,
                         std::shared_ptr<const TSymbolLibrary_> Library, qint32 ID = 0);
    // The entry whose file path equals Path without regard to case; -1 when none.
    int IndexOfFile(const QString &Path) const;
    // The draw of the kind of the entry holding Library; nil when none.
    TSymbolTransferDraw *GetLibraryDraw(qint32 Kind, const TSymbolLibrary_ *Library) const;

protected:
    std::unique_ptr<TObjectItem> NewItem() override;
};
