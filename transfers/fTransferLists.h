// The windows of the library and transfer lists. Each follows one list of the application: a report list with one
// row per entry, a menu bar with one submenu (a copy of the toolbar and Close), a toolbar, a context menu, a status
// bar with the row count, and the placement and column widths kept in the registry under the form's name. A window
// is bound to its list once (it fills its rows from it) and is then told of every entry added, changed or removed.
#pragma once

#include "colour/uTransfersExchange.h"
#include "foundation/uClassesEx.h"
#include "outside/uMRLanguageIntf.h"
#include "platform/uModalRunner.h"

#include <QFont>
#include <QKeySequence>
#include <QList>
#include <QStringList>

#include <functional>

class ITransfersApplication;
class QAction;
class QMenu;
class QMenuBar;
class QStatusBar;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class TImageList_;
class TSymbolLibsList;
class TStyleLibsList;
class TSymbolTransfersList;
class TSymbolTransfersItem;
class TSymbolTransferDraw;

// The common list window: a report list "lvItems" (renamed by each window) whose rows stand for the list's entries.
class TTransferListWindowF : public TFormEx {
    Q_OBJECT
public:
    TTransferListWindowF(QWidget *Owner, const QString &Name, const QString &CaptionKey, const QStringList &ColumnKeys,
                         const QString &ImageName);
    // Stores the placement and the column widths for the next run.
    ~TTransferListWindowF() override;

    QTreeWidget *lvItems;
    ComPtr<IMRLanguageManager> LanguageManager;
    // The bars, made by SetupBars: the menu bar with its one submenu, the toolbar, the context menu.
    QMenuBar *MenuBar = nullptr;
    QMenu *ListMenu = nullptr;
    QToolBar *CommandBar = nullptr;
    QMenu *PopupMenu = nullptr;
    QStatusBar *sBar;
    QAction *miClose;
    QList<QAction *> Actions;
    TFileDialogCall OpenD, SaveD;

    int RowCount() const;
    // The row of an entry; -1 when it has none.
    int RowOf(const void *Entry) const;
    QStringList RowTexts(int Row) const;
    // The entry a row stands for; nil outside the rows.
    void *RowEntry(int Row) const;
    // The first selected row in the list's order; -1 when none.
    int FirstSelectedRow() const;
    // The window's icon from the image catalogue (nothing when the catalogue lacks the picture).
    virtual void ApplyImages(TImageList_ *Images);
    void RemoveRow(const void *Entry);
    virtual void ClearRows();
    // The caption and the column captions (by key, the keys themselves without a language manager), then the
    // placement and widths.
    virtual void ApplyTexts();
    // The placement and column widths stored under the form's name; 500 x 350 centred on the screen without them.
    void LoadColumnWidths();
    // The submenu: a copy of the toolbar's items, a separator and Close (once).
    void BuildMenu();
    QString StatusText() const;
    // The face a row is drawn in (bold for a default transfer).
    virtual QFont RowFont(int Row) const;

protected:
    // A command of the window: its shortcut is suspended while the window is closed (SetCommandsActive).
    QAction *AddCommand(const char *Name, const QKeySequence &Key, std::function<void()> Run);
    // The menu bar with its submenu, the toolbar and the context menu filled from the lists (nil: a separator),
    // the status bar, all in the window's layout.
    void SetupBars(const char *MenuBarName, const char *ListMenuName, const char *ToolbarName,
                   const QList<QAction *> &ToolbarItems, const QList<QAction *> &PopupItems);
    // Caption and hint ("short|long") of a command.
    static void SetCommandText(QAction *Action, const QString &Caption, const QString &Hint);
    // The hint of the bars' chevrons (shMoreButtons|lhMoreButtons) and the Close item's texts.
    void ApplyBarTexts();
    // "<txItemsCount> n", or Fallback and the count without a language manager.
    void UpdateStatus(const QString &Fallback);
    void SaveColumnWidths();
    void SetCommandsActive(bool Active);
    // The row of an entry, made when it has none; its texts are set.
    QTreeWidgetItem *SetRow(const void *Entry, const QStringList &Texts);
    // A new last row for the entry (an entry may have several rows).
    QTreeWidgetItem *AppendRow(const void *Entry, const QStringList &Texts);
    // The catalogue's picture as the icon of a row.
    static void SetRowImage(QTreeWidgetItem *Row, TImageList_ *Images, const QString &Name);
    QString Text(const QString &Key, const QString &Fallback) const;
    // The language text of Key; BuiltIn without a language manager.
    QString LText(const QString &Key, const QString &BuiltIn) const;
    QString CaptionKey() const { return FCaptionKey; }
    // Import: the exchange file chosen through OpenD; false when the user cancelled.
    bool ChooseImportFile(QString &FileName);
    // Export: the file chosen through SaveD (named by the kind's rule) gets the transfers; nothing is written when
    // the user cancels or no transfer is given. A failure, and transfers that cannot write themselves, are shown
    // in an error box naming the file.
    void ExportTransfers(TExchangeKind Kind, const QList<TExchangeTransfer> &Transfers, ISubstPathManager *Paths);

private:
    QString FCaptionKey;
    QStringList FColumnKeys;
    QString FImageName;
    bool FMenuBuilt = false;
};

// The command part the four symbol and style windows share: the application, and the images of the commands
// from the application's image catalogue.
class TSymbolListWindowF : public TTransferListWindowF {
    Q_OBJECT
public:
    TSymbolListWindowF(QWidget *Owner, const QString &Name, const QString &CaptionKey, const QStringList &ColumnKeys,
                       const QString &ImageName);
    ITransfersApplication *Application = nullptr;
    void ApplyImages(TImageList_ *Images) override;

protected:
    // The catalogue's picture name of each command.
    QList<QPair<QAction *, QString>> FCommandImages;
    // A row's picture name in the catalogue.
    virtual QString RowImageName(int Row) const = 0;
    TImageList_ *CurrentImages() const;
    void showEvent(QShowEvent *Event) override;
    void closeEvent(QCloseEvent *Event) override;
    // Whether the commands are suspended while the window is closed.
    bool FSuspendCommands = true;
    QString FIconName;
    // Runs a command that shows another window in the window's place: the window hides meanwhile (its own modal
    // run goes on) and shows itself again afterwards, also when the command fails.
    void RunHidden(const std::function<void()> &Command);
    // A warning line of the application's message list (icon 48, show mode 0, caption txWarning).
    void AddWarning(const char *Key, const char *BuiltIn);
    void LogLine(qint32 Level, const QString &Text);
};

// The symbol library window (SymbolMode) and the style library window.
class TLibraryListWindowF : public TSymbolListWindowF {
    Q_OBJECT
public:
    QTreeWidget *lvLibs;
    QAction *acImport, *acOpen, *acPreview, *acDescr, *acDelete, *acHelp = nullptr;

    // Binds the window to the application's library list: rows in list order, texts, menu.
    void SetApplication(ITransfersApplication *AApplication);
    void AddListItem(TObjectItem *Entry);
    virtual void ChangeItem(TObjectItem *Entry);
    void RemoveListItem(TObjectItem *Entry);
    void ApplyTexts() override;
    TObjectItem *RowItem(int Row) const { return static_cast<TObjectItem *>(RowEntry(Row)); }
    void SelectionChanged();

    void OpenClick();
    void ImportClick();
    void PreviewClick();
    void DescrClick();
    void DeleteClick();
    void HelpClick();

    // Compatibility with the application's older calls.
    void AddItem(const TObjectItem *Entry) { AddListItem(const_cast<TObjectItem *>(Entry)); }
    void RefreshItem(const TObjectItem *Entry) { ChangeItem(const_cast<TObjectItem *>(Entry)); }
    void RemoveItem(const TObjectItem *Entry) { RemoveListItem(const_cast<TObjectItem *>(Entry)); }

protected:
    TLibraryListWindowF(QWidget *Owner, bool SymbolMode);
    bool FSymbolMode;
    TObjectList *LibraryList() const;
    QString RowImageName(int Row) const override;
    bool IsProtected(const TObjectItem *Entry) const;
    void FillRow(TObjectItem *Entry, QTreeWidgetItem *Row);
    // Opens a file through the open-library dialog's answers and makes the transfer (Open steps 2 to 5).
    void OpenWithDialog(const QString &InitialFolder, const QString &FileName, const QString &Name,
                        const QString &TransferName);
};

class TSymbolLibsF : public TLibraryListWindowF {
    Q_OBJECT
public:
    explicit TSymbolLibsF(QWidget *Owner);
    TSymbolLibsList *List() const;
    void ChangeItem(TObjectItem *Entry) override;
};

class TStyleLibsF : public TLibraryListWindowF {
    Q_OBJECT
public:
    explicit TStyleLibsF(QWidget *Owner);
    TStyleLibsList *List() const;
};

// The symbol transfers window; TStyleTransfersF is the same window over the text-style transfer list.
class TSymbolTransfersF : public TSymbolListWindowF {
    Q_OBJECT
public:
    explicit TSymbolTransfersF(QWidget *Owner);
    QTreeWidget *lvSymTrfs;
    QAction *aNew = nullptr, *aNewWithWizard = nullptr, *aNewStd, *aDescr, *aEdit, *aPreview, *aSetDefault, *aDelete,
            *acImport, *acExport, *acHelp;

    void SetApplication(ITransfersApplication *AApplication);
    void AddListItem(TSymbolTransfersItem *Item);
    void ChangeItem(TSymbolTransfersItem *Item);
    void RemoveListItem(TSymbolTransfersItem *Item);
    void ApplyTexts() override;
    TSymbolTransfersList *List() const;
    TSymbolTransfersItem *RowItem(int Row) const { return static_cast<TSymbolTransfersItem *>(RowEntry(Row)); }
    QFont RowFont(int Row) const override;
    // The selected row's item (the first selected) and its index in the list; -1 when none.
    int SelectedIndex(TSymbolTransfersItem *&Item) const;
    // The kind text of a transfer: by the first interface it offers.
    QString KindText(const TSymbolTransfersItem *Item) const;
    void SelectionChanged();

    void NewClick();
    void NewWithWizardClick();
    void NewStdClick();
    void DescrClick();
    void EditClick();
    void PreviewClick();
    void SetDefaultClick();
    void DeleteClick();
    void ImportClick();
    void ExportClick();
    void HelpClick();

    // Compatibility with the application's older calls.
    void AddItem(TSymbolTransfersItem *Item) { AddListItem(Item); }
    void RefreshItem(TSymbolTransfersItem *Item) { ChangeItem(Item); }
    void RemoveItem(TSymbolTransfersItem *Item) { RemoveListItem(Item); }

protected:
    TSymbolTransfersF(QWidget *Owner, bool StyleMode);
    bool FStyleMode;
    QString RowImageName(int Row) const override;
};

class TStyleTransfersF : public TSymbolTransfersF {
    Q_OBJECT
public:
    explicit TStyleTransfersF(QWidget *Owner);
};
