#include "symboleditor/mainwindow/uEditObjects.h"

int TEditItems_::Add(std::unique_ptr<TEditTab_> Tab)
{
    FItems.push_back(std::move(Tab));
    return Count() - 1;
}

int TEditItems_::IndexOfTab(const TEditTab_ *Tab) const
{
    for (int i = 0; i < Count(); ++i)
        if (FItems.at(size_t(i)).get() == Tab)
            return i;
    return -1;
}
