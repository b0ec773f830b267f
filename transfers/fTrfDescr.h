// The name and description dialog of a transfer or a library: the transfer and library windows and the import
// dialogs name or rename an item with it. A name empty after trimming, or one that another item of the list has
// (case ignored), is refused; the texts come back as typed.
#pragma once

#include <QDialog>
#include <functional>

class IMRLanguageManager;
class QLabel;
class QLineEdit;
class QPushButton;
class TColorTransfersList;
class TObjectList;
class TSymbolTransfersList;

class TTrfDescrF : public QDialog {
    Q_OBJECT
public:
    TTrfDescrF(QWidget *Owner, bool Library, qint32 HelpContext, IMRLanguageManager *LanguageManager);

    // Whether another item of the list than the named one has the name; none: no list to check.
    std::function<bool(const QString &Name)> NameTaken;
    IMRLanguageManager *LanguageManager;
    QLabel *laName, *laDescr;
    QLineEdit *eName, *eDescr;
    QPushButton *btOK, *btCancel, *btHelp;

private:
    void CloseQuery(bool &CanClose);
    void Refuse(const QString &Text);
};

// Each shows the dialog on Name and Description (List: the item Index is skipped, -1 for a new item); true on OK
// with the edited texts written back.
bool EditSymbolTransferDescrByDialog(QWidget *Owner, TSymbolTransfersList *List, int Index, qint32 HelpContext,
                                     IMRLanguageManager *LanguageManager, QString &Description, QString &Name);
bool EditColorTransferDescrByDialog(QWidget *Owner, TColorTransfersList *List, int Index, qint32 HelpContext,
                                    IMRLanguageManager *LanguageManager, QString &Description, QString &Name);
bool EditLibraryDescrByDialog(QWidget *Owner, TObjectList *List, int Index, qint32 HelpContext,
                              IMRLanguageManager *LanguageManager, QString &Description, QString &Name);
