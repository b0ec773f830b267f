// The stop-kind chooser of the colour-scale editor: a small borderless window with three commands (a change stop,
// a break stop, cancel).
#pragma once

#include <QDialog>

class IMRLanguageManager;
class QAction;
class QToolBar;

class TGetColorScaleItemF : public QDialog {
    Q_OBJECT
public:
    TGetColorScaleItemF(QWidget *Owner, IMRLanguageManager *LanguageManager);

    // -1 cancel, 0 change stop, 1 break stop.
    int Result = -1;
    QToolBar *tbItems;
    QAction *miChangeItem, *miBreakItem, *miCancel;

private:
    void Choose(int Value);
};

// Shows the chooser with its upper-left corner at the screen point (X, Y): 0 change stop, 1 break stop, -1 cancel.
int PickColorScaleItemKindByDialog(QWidget *Owner, int X, int Y, IMRLanguageManager *LanguageManager);
