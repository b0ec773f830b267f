// The coordinate-system choice of the kernel.
#pragma once

#include "outside/uMRKernelIntf.h"

#include <QDialog>

class QListWidget;
class QPushButton;

class TCoordSysF : public QDialog {
    Q_OBJECT
public:
    TCoordSysF(QWidget *owner, IMRCSManager *manager, IMRLanguageManager *language, qint32 currentId);
    QListWidget *lbCoordSys;
    QPushButton *btOK, *btCancel;

    // The id of the selected row, 0 when none is selected.
    qint32 SelectedId() const;

private:
    void btOKClick();
};
