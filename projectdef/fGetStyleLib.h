// The choice of one open text-style library (for reading its styles into text tables).
#pragma once

#include "outside/uMRLanguageIntf.h"

#include <QDialog>

class IZnackyDBFApplication;
class QAction;
class QMenu;
class QPushButton;
class QToolBar;
class QTreeWidget;

class TGetStyleLibF : public QDialog {
    Q_OBJECT
public:
    TGetStyleLibF(QWidget *Owner, IZnackyDBFApplication *Application);
    QTreeWidget *lvLibs = nullptr;
    QToolBar *TBToolbar1 = nullptr;
    QMenu *TBPopupMenu1 = nullptr;
    QAction *acPreview = nullptr;
    QPushButton *btOK = nullptr, *btCancel = nullptr, *btHelp = nullptr;

    // The index (in the application's style libraries) of the selected row; -1 when none.
    int SelectedIndex() const;
    void lvLibsChange();
    void acPreviewExecute();
    // OK without a selected row: a message, the dialog stays open.
    void btOKClick();

private:
    IZnackyDBFApplication *FApplication;
    ComPtr<IMRLanguageManager> FLanguageManager;
};

// The index of the chosen library in the application's text-style libraries; -1 when the user cancelled.
int SelectStyleLibByDialog(QWidget *Owner, IZnackyDBFApplication *Application);
