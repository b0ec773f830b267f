// The open-library dialog: the file of a symbol (or text-style) library to open, its name and description in the
// program, and whether to create at once a standard transfer over it (name, description, with the standard symbols,
// as the default). The library windows open and import libraries through it.
#pragma once

#include "platform/uModalRunner.h"

#include <QDialog>

class IMRLanguageManager;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TObjectList;
class TSymbolTransfersList;

class TOpenSymLibF : public QDialog {
    Q_OBJECT
public:
    // SymbolMode false: a text-style library.
    TOpenSymLibF(QWidget *Owner, bool SymbolMode, TSymbolTransfersList *Transfers, TObjectList *Libraries,
                 IMRLanguageManager *LanguageManager);

    bool SymbolMode;
    TSymbolTransfersList *Transfers;
    TObjectList *Libraries;
    IMRLanguageManager *LanguageManager;
    qint32 HelpContext;

    QLabel *laFile, *laName, *laDescr, *laTrfName, *laTrfDescr;
    QLineEdit *eFile, *eName, *eDescr, *eTrfName, *eTrfDescr;
    QPushButton *btBrowse, *btOK, *btCancel, *btHelp;
    QCheckBox *cbCreate, *cbAddStd, *cbDef;
    TFileDialogCall OpenD;

    // Enables the transfer's controls by cbCreate.
    void UpdateTransferControls();
    void btBrowseClick();

private:
    void CloseQuery(bool &CanClose);
    void Refuse(const char *Key, const QStringList &Args, QLineEdit *Focus);
};

// The dialog in symbol mode (help topic 3051): true on OK after the checks, with every field handed back as typed;
// false on Cancel, nothing changed.
bool OpenSymbolLibraryByDialog(QWidget *Owner, const QString &InitialFolder, QString &FileName, QString &Name,
                               QString &Description, bool &CreateTransfer, QString &TransferName,
                               QString &TransferDescription, bool &AddStandard, bool &SetAsDefault,
                               TSymbolTransfersList *SymbolTransfers, TObjectList *SymbolLibraries,
                               IMRLanguageManager *LanguageManager);
// The dialog in style mode (help topic 3065): the add-standard box is shown disabled.
bool OpenStyleLibraryByDialog(QWidget *Owner, const QString &InitialFolder, QString &FileName, QString &Name,
                              QString &Description, bool &CreateTransfer, QString &TransferName,
                              QString &TransferDescription, bool &SetAsDefault, TSymbolTransfersList *StyleTransfers,
                              TObjectList *StyleLibraries, IMRLanguageManager *LanguageManager);
