// The toolbar options dialog: switches the toolbars on and off, sets the toolbar theme, the flat-menu style and the
// hints, and opens the shortcut editor. Every change takes effect at once; the dialog has no Cancel.
#pragma once

#include "foundation/uClassesEx.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QWidget;
class TMirel32_;

class TActionsOptionsF : public TFormEx {
    Q_OBJECT
public:
    explicit TActionsOptionsF(QWidget *Owner, TMirel32_ *Application);

    QTabWidget *pcOptions;
    QWidget *tsToolBars;
    QLabel *laToolBarsList;
    QListWidget *lbToolBars;        // one checkable entry per managed toolbar
    QWidget *tsOptions;
    QGroupBox *gbMenuStyles;
    QCheckBox *cbWinXPStyle;
    QLabel *laStylesList;
    QComboBox *cbStyles;            // the toolbar themes
    QGroupBox *gbFlatMenu;
    QRadioButton *rbFlatMenu0;      // automatic
    QRadioButton *rbFlatMenu1;      // on
    QRadioButton *rbFlatMenu2;      // off
    QGroupBox *gbFlatButtons;
    QCheckBox *cbShowHints;
    QCheckBox *cbShowShortCuts;
    QPushButton *btShortCuts;
    QPushButton *btClose;
    QPushButton *btHelp;

    qint32 HelpContext = 0;

    // Texts and values; no change event acts while it runs.
    void Fill();

    void lbToolBarsClickCheck(QListWidgetItem *Item);
    void cbWinXPStyleClick();
    void cbStylesChange();
    void rbFlatMenuClick(qint32 Style);
    void cbShowHintsClick();
    void cbShowShortCutsClick();
    void btShortCutsClick();
    void btHelpClick();

private:
    TMirel32_ *FApplication;
    bool FFilling = false;
    QString Text(const char *Key) const;
};

// Creates the dialog, fills it, shows it modally and frees it.
void EditToolbarOptions(QWidget *Owner, TMirel32_ *Application);
