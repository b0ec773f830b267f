// What the main window edits: the object shown in the property grid (a symbol, a cell or a layer of the library,
// or nothing) and the list of open edit tabs.
#pragma once

#include <memory>
#include <variant>
#include <vector>

class TSymbolItem_;
class TSymbolCell_;
class TSymbolLayer_;

// The object shown in the property grid.
class TPropObject {
public:
    TPropObject() = default;
    TPropObject(TSymbolItem_ *Symbol) { if (Symbol) FObject = Symbol; }
    TPropObject(TSymbolCell_ *Cell) { if (Cell) FObject = Cell; }
    TPropObject(TSymbolLayer_ *Layer) { if (Layer) FObject = Layer; }

    bool IsNull() const { return std::holds_alternative<std::monostate>(FObject); }
    // The object as that class; nullptr when it is another one.
    TSymbolItem_ *Symbol() const { return Get<TSymbolItem_>(); }
    TSymbolCell_ *Cell() const { return Get<TSymbolCell_>(); }
    TSymbolLayer_ *Layer() const { return Get<TSymbolLayer_>(); }

    bool operator==(const TPropObject &Other) const { return FObject == Other.FObject; }

private:
    std::variant<std::monostate, TSymbolItem_ *, TSymbolCell_ *, TSymbolLayer_ *> FObject;

    template<class T>
    T *Get() const
    {
        const auto *p = std::get_if<T *>(&FObject);
        return p ? *p : nullptr;
    }
};

// One open edit tab: a cell of the library shown on a page of its own.
class TEditTab_ {
public:
    explicit TEditTab_(TSymbolCell_ *Cell)
        : Cell(Cell)
    {
    }
    virtual ~TEditTab_() = default;
    TEditTab_(const TEditTab_ &) = delete;
    TEditTab_ &operator=(const TEditTab_ &) = delete;

    TSymbolCell_ *Cell; // the edited cell (not owned)
    int TabIndex = -1; // its position in the tab set
    int ImageIndex = -1; // the picture of its tab
};

// The owning list of the open edit tabs, in the order of their tabs.
class TEditItems_ {
public:
    int Count() const { return int(FItems.size()); }
    TEditTab_ *GetItem(int Index) const { return FItems.at(size_t(Index)).get(); }
    int Add(std::unique_ptr<TEditTab_> Tab);
    // -1 when the tab is not in the list.
    int IndexOfTab(const TEditTab_ *Tab) const;
    // Removes and frees one tab.
    void Delete(int Index) { FItems.erase(FItems.begin() + Index); }
    // Frees every tab.
    void Clear() { FItems.clear(); }

private:
    std::vector<std::unique_ptr<TEditTab_>> FItems;
};
