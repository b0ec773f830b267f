// The data tree: the data sources of the project, shown in the tree view tvData of the main form's panel
// tbDataTree. Created once by the application object and kept for the whole run.
#pragma once

#include <QDockWidget>
#include <QPointer>
#include <functional>

class TMirel32_;
class TUniTreeView;

class TDataTree_ {
public:
    explicit TDataTree_(TMirel32_ *Application);
    TDataTree_(const TDataTree_ &) = delete;
    TDataTree_ &operator=(const TDataTree_ &) = delete;

    TMirel32_ *Application = nullptr;
    QPointer<QDockWidget> Panel; // tbDataTree
    QPointer<TUniTreeView> Tree; // tvData
    // Something in the tree changed (the application marks the project modified).
    std::function<void(TDataTree_ *Sender)> OnChange;

    // The caption of the panel (the tree's name in the windows-menu list).
    QString Caption() const;
};
