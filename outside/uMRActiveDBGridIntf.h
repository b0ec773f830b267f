// The attribute grid as an object of the object model: what the kernel's window registry keeps for an attribute-table
// window and what automation clients get as the window's grid. It refers to the grid widget without owning it and
// answers nil once the widget is gone.
#pragma once

#include "outside/uMRActiveDBGrid.h"
#include "platform/uComObj.h"

#include <QPointer>

class IMRActiveDBGrid : public virtual IDispatch {
public:
    // The grid widget; nil once it is gone.
    virtual TMRActiveDBGrid *Control() = 0;
};

class TMRActiveDBGridIntf : public TComObject, public IMRActiveDBGrid {
public:
    explicit TMRActiveDBGridIntf(TMRActiveDBGrid *Grid)
        : FGrid(Grid)
    {
    }
    TMRActiveDBGrid *Control() override { return FGrid.data(); }

private:
    QPointer<TMRActiveDBGrid> FGrid;
};
