/*
 * Adds to and searches the list of open edit tabs. The lookups scan from the front and return the
 * first match, or -1; Add returns the index of the tab it has just appended.
 */
#include "symboleditor/mainwindow/uEditObjects.h"

int TEditItems_::Add(std::unique_ptr<TEditTab_> Tab)
{
    FItems.push_back(std::move(Tab));
    return Count() - 1;
}

int TEditItems_::IndexOfCell(const TSymbolCell_ *Cell) const
{
    for (int i = 0; i < Count(); ++i)
        if (FItems.at(size_t(i))->Cell == Cell)
            return i;
    return -1;
}

int TEditItems_::IndexOfTab(int TabIndex) const
{
    for (int i = 0; i < Count(); ++i)
        if (FItems.at(size_t(i))->TabIndex == TabIndex)
            return i;
    return -1;
}

int TEditItems_::IndexOf(const TEditTab_ *Tab) const
{
    for (int i = 0; i < Count(); ++i)
        if (FItems.at(size_t(i)).get() == Tab)
            return i;
    return -1;
}
