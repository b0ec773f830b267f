// What the main window edits: the object shown in the property grid (a symbol, a cell or a layer of the library,
// or nothing) and the list of open edit tabs.
#pragma once

#include "foundation/uImageList.h"

#include <QtGlobal>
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
    explicit TEditTab_(TSymbolCell_ *Cell = nullptr)
        : Cell(Cell)
    {
    }
    virtual ~TEditTab_() = default;
    TEditTab_(const TEditTab_ &) = delete;
    TEditTab_ &operator=(const TEditTab_ &) = delete;

    TSymbolCell_ *Cell; // the edited cell (not owned)
    int ImageIndex = -1; // the picture of its tab: 30 point, 31 line, 32 area cell
    int PageIndex = -1; // the page that shows it: 3 point, 4 line, 5 area
    qint32 RelScale = 1000, Scale = 5000, Zoom = 100; // the tab's own view values
    int TabIndex = -1; // its position in the tab set
};

class TPointEditTab_ : public TEditTab_ {
public:
    using TEditTab_::TEditTab_;
    qint32 PictureHeight = 0, PictureWidth = 0; // pixels of the cell's picture, 0 without one
};

// A tab of a cell with layers: one preview image per layer, and the layer row focused while in the background.
class TLayerEditTab_ : public TEditTab_ {
public:
    TLayerEditTab_(int Width, int Height)
        : Images(std::make_unique<TImageList>(Width, Height))
    {
    }
    const std::unique_ptr<TImageList> Images;
    int FocusedLine = 0;
};

class TLineEditTab_ : public TLayerEditTab_ {
public:
    using TLayerEditTab_::TLayerEditTab_;
};

class TAreaEditTab_ : public TLayerEditTab_ {
public:
    using TLayerEditTab_::TLayerEditTab_;
};

// The owning list of the open edit tabs, in the order they were opened.
class TEditItems_ {
public:
    int Count() const { return int(FItems.size()); }
    TEditTab_ *GetItem(int Index) const { return FItems.at(size_t(Index)).get(); }
    int Add(std::unique_ptr<TEditTab_> Tab);
    // The index of the tab of Cell; -1 when none.
    int IndexOfCell(const TSymbolCell_ *Cell) const;
    // The index of the tab at position TabIndex of the tab set; -1 when none.
    int IndexOfTab(int TabIndex) const;
    // The index of the tab object; -1 when the tab is not in the list.
    int IndexOf(const TEditTab_ *Tab) const;
    // Removes and frees one tab.
    void Delete(int Index) { FItems.erase(FItems.begin() + Index); }
    // Frees every tab.
    void Clear() { FItems.clear(); }

private:
    std::vector<std::unique_ptr<TEditTab_>> FItems;
};
