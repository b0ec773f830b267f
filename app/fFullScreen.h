// The full-screen options dialog: five switches (menu, toolbars, data tree, legend, preview window). They start
// unchecked; the dialog neither loads nor applies them.
#pragma once

#include <QDialog>

class QCheckBox;
class QPushButton;
class TMirel32_;

class TFullScreenF : public QDialog {
    Q_OBJECT
public:
    TFullScreenF(QWidget *Owner, TMirel32_ *Application);

    QCheckBox *cbMenu;
    QCheckBox *cbToolbars;
    QCheckBox *cbDataTree;
    QCheckBox *cbLegend;
    QCheckBox *cbPreviewW;
    QPushButton *btOK;
    QPushButton *btCancel;
};

// True on OK.
bool ShowFullScreenOptionsDialog(QWidget *Owner, TMirel32_ *Application);
