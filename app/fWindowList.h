// The window chooser: a list of windows from which the user picks one, over the windows-menu list or over the
// map windows.
#pragma once

#include <QDialog>

class QListWidget;
class QPushButton;
class QSizeGrip;
class QListWidgetItem;
class TMirel32_;

class TWindowListF : public QDialog {
    Q_OBJECT
public:
    explicit TWindowListF(QWidget *Owner);

    QListWidget *lvWindows;
    QPushButton *btOK;
    QPushButton *btCancel;
    QSizeGrip *im2;

    // Index of the selected row, -1 when none is selected.
    int SelectedIndex() const;
    // OK is refused while no row is selected.
    void done(int Result) override;

private:
    void SelectionChanged();
    void WindowDblClick(QListWidgetItem *Item);
};

// The index of the chosen entry of the application's windows-menu list; -1 when the list is empty or the user
// cancels.
int ChooseWindowByDialog(QWidget *Owner, TMirel32_ *Application);
// The index of the chosen map window, with the row Index selected first (ignored outside the list); -1 when there
// is no map window or the user cancels.
int SelectMapWindowByDialog(QWidget *Owner, TMirel32_ *Application, int Index);
