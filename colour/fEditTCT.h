// The standard colour transfer editor (TEditTCTF): edits the user colours of the standard colour transfer on a
// working list, which OK writes back to the item's Colors; the outside transfer object is not touched.
#pragma once

#include "colour/uColorPalette.h"
#include "colour/uColorTransfers.h"

#include <QDialog>
#include <QList>
#include <memory>

class IMRLanguageManager;
class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QToolBar;

class TEditTCTF : public QDialog {
    Q_OBJECT
public:
    TEditTCTF(QWidget *Owner, IColorTransferApplication *Application);
    ~TEditTCTF() override;

    IColorTransferApplication *Application = nullptr;
    TColorTransferItem *Item = nullptr;
    // The user colours being edited, newest first (as the item keeps them).
    QList<TColor> Working;

    QMenuBar *mmMain = nullptr;
    QMenu *miItem = nullptr;
    QToolBar *tbCommands = nullptr;
    QAction *acAdd = nullptr, *acDel = nullptr;
    TColorTable *cbColDef = nullptr;
    QLabel *laColValue = nullptr, *laColDes = nullptr, *laRGB = nullptr;
    QLineEdit *eColValue = nullptr, *eColDes = nullptr, *eRGB = nullptr;
    QPushButton *btOK = nullptr, *btCancel = nullptr, *btHelp = nullptr;
    std::unique_ptr<TColorPalette> Palette;

    // Takes item Index of the application's colour transfer list (raising the list's index error for an index
    // outside it) and shows its palette with the first cell selected.
    void Open(qint32 Index);
    // The item's Colors become the working list.
    void WriteBack();
    void cbColDefChangeSelect(TColorItem *Cell);

private:
    QString Text(const char *Key, const char *BuiltIn) const;
    void SetCaptions();
};

// Edits the user colours of item Index of the application's colour transfer list; true when the user confirmed,
// false without an application or on Cancel (Colors then as they were).
bool EditStandardColorTransferByDialog(QWidget *Owner, IColorTransferApplication *Application, qint32 Index);
