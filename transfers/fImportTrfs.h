// The import dialogs of transfers exchange files (symbol, text-style and colour transfers): the file is read into
// a private list, every transfer found is a checked row that can be previewed, renamed and (un)checked, names the
// project already uses are refused on OK, and the checked transfers are added to the project's list.
#pragma once

#include "colour/uTransfersExchange.h"
#include "outside/uMRLanguageIntf.h"

#include <QDialog>
#include <memory>

class IColorTransferApplication;
class ITransfersApplication;
class QAction;
class QLabel;
class QPushButton;
class QToolBar;
class QTreeWidget;
class TColorTransfersList;
class TSymbolTransfersList;

// The form all three share: rows over the items of the private list.
class TImportTrfF : public QDialog {
    Q_OBJECT
public:
    ~TImportTrfF() override;

    QString FileName;
    ComPtr<IMRLanguageManager> LanguageManager;
    QLabel *laFile;
    QToolBar *tbCommands;
    QAction *acPreview, *acRename, *acSelAll, *acUnSelAll, *acInvert;
    QTreeWidget *lvTrfs;
    QPushButton *btOK, *btCancel, *btHelp;

    // Reads the file into the private list and makes the rows; false (with the message shown) when the file
    // cannot be read, holds no transfer of the kind, or the reading was abandoned.
    bool ReadFile();
    // The language texts (the stored texts without a language manager).
    void ApplyTexts();
    // Adds the checked transfers to the project's list and marks the project modified.
    virtual void Adopt() = 0;
    int RowCount() const;
    bool IsRowChecked(int Row) const;

protected:
    // Kind: which file; Keys: the dialog's caption, file label and preview keys; HelpContext: the dialog's topic.
    TImportTrfF(QWidget *Owner, TExchangeKind Kind, const ComPtr<IMRLanguageManager> &LanguageManager,
                qint32 HelpContext, const char *const Keys[3]);
    TExchangeKind FKind;
    qint32 FHelpContext;

    QString Text(const QString &Key, const QString &BuiltIn) const;
    // The transfers of the file, for the kind (bound to the open libraries).
    virtual QList<TExchangeTransfer> ReadTransfers() = 0;
    // Adds a transfer read to the private list: false when the list refuses its name.
    virtual bool AddToPrivateList(const TExchangeTransfer &Transfer) = 0;
    virtual int ItemCount() const = 0;
    virtual QString ItemName(int Index) const = 0;
    virtual QString ItemDescription(int Index) const = 0;
    virtual QString ItemKindText(int Index) const = 0;
    virtual QIcon ItemIcon(int Index) const;
    // The names of the project's list that equal an item's name (case ignored).
    virtual bool NameInProject(const QString &Name) const = 0;
    virtual void Preview(int Index) = 0;
    virtual void Rename(int Index) = 0;
    // The colliding-names key of the dialog.
    virtual QString DuplicityKey() const = 0;
    void RefreshRow(int Index);
    int SelectedRow() const;

private:
    const char *const *FKeys;
    void MakeRows();
    void CloseQuery(bool &CanClose);
    void UpdateCommands();
    void SetChecks(int Mode);
    void BadFile(const QString &Reason);
};

class TImportSymbolTrfF : public TImportTrfF {
    Q_OBJECT
public:
    TImportSymbolTrfF(QWidget *Owner, ITransfersApplication *Application, bool Style = false);
    ~TImportSymbolTrfF() override;
    ITransfersApplication *Application;
    // The transfers of the file (kind 0 symbols, 1 styles).
    std::unique_ptr<TSymbolTransfersList> List;
    void Adopt() override;

protected:
    QList<TExchangeTransfer> ReadTransfers() override;
    bool AddToPrivateList(const TExchangeTransfer &Transfer) override;
    int ItemCount() const override;
    QString ItemName(int Index) const override;
    QString ItemDescription(int Index) const override;
    QString ItemKindText(int Index) const override;
    bool NameInProject(const QString &Name) const override;
    void Preview(int Index) override;
    void Rename(int Index) override;
    QString DuplicityKey() const override { return QStringLiteral("msImportSymbolTrfs_DuplicityNames"); }
    TSymbolTransfersList *ProjectList() const;
    bool IsStyle() const { return FKind == TExchangeKind::Style; }
};

class TImportStyletrfF : public TImportSymbolTrfF {
    Q_OBJECT
public:
    TImportStyletrfF(QWidget *Owner, ITransfersApplication *Application);
};

class TImportColorTrfF : public TImportTrfF {
    Q_OBJECT
public:
    TImportColorTrfF(QWidget *Owner, IColorTransferApplication *Application);
    ~TImportColorTrfF() override;
    IColorTransferApplication *Application;
    std::unique_ptr<TColorTransfersList> List;
    void Adopt() override;

protected:
    QList<TExchangeTransfer> ReadTransfers() override;
    bool AddToPrivateList(const TExchangeTransfer &Transfer) override;
    int ItemCount() const override;
    QString ItemName(int Index) const override;
    QString ItemDescription(int Index) const override;
    QString ItemKindText(int Index) const override;
    QIcon ItemIcon(int Index) const override;
    bool NameInProject(const QString &Name) const override;
    void Preview(int Index) override;
    void Rename(int Index) override;
    QString DuplicityKey() const override { return QStringLiteral("msImportColorTrfs_DuplicityNames"); }
};

// Each reads the file, shows the dialog and on OK adds the checked transfers to the project's list (true); false
// when the file gave nothing to import (the reason shown) or the user cancelled.
bool ImportSymbolTransfersByDialog(QWidget *Owner, ITransfersApplication *Application, const QString &FileName);
bool ImportStyleTransfersByDialog(QWidget *Owner, ITransfersApplication *Application, const QString &FileName);
bool ImportColorTransfersByDialog(QWidget *Owner, IColorTransferApplication *Application, const QString &FileName);
