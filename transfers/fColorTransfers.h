// The colour transfers window: one row per colour transfer of the project with its name, kind and description,
// and the commands that make transfers (by dialog or wizard), edit, rename and describe, delete, import from and
// export to exchange files. The application creates it once and shows it modally; it follows the list through the
// list's events (AddListItem, ChangeItem, RemoveListItem), also while hidden.
#pragma once

#include "platform/uModalRunner.h"
#include "transfers/fTransferLists.h"

#include <QFont>
#include <QIcon>
#include <QList>

class IColorTransferApplication;
class QAction;
class QMenu;
class QMenuBar;
class QStatusBar;
class QToolBar;
class TColorTransfersList;
class TColorTransferItem;

// The row picture of a colour transfer: one for the standard colour transfer, another for every other.
QIcon ColorTransferRowIcon(const TColorTransferItem *Item);

class TColorTransfersF : public TTransferListWindowF {
    Q_OBJECT
public:
    explicit TColorTransfersF(QWidget *Owner);

    IColorTransferApplication *Application = nullptr;
    TColorTransfersList *List = nullptr;

    QTreeWidget *lvColTrfs; // the rows (the base's list)
    QMenuBar *tbMenu;    // the base's menu bar
    QMenu *tbColTrf;     // its submenu
    QToolBar *tbToolbar; // the base's toolbar
    QAction *aNew, *aNewWithWizard, *aDescr, *aDelete, *aEdit, *acHelp, *acLoadExternal, *acExportXML;
    // The command pictures (by the commands' image numbers) and the two row pictures.
    QList<QIcon> ImageList1, ImageList2;

    // Binds the window to the application's colour transfer list: texts, column widths, menu, and one row per
    // item in list order (rows of an earlier binding go).
    void SetApplication(IColorTransferApplication *AApplication);
    void AddListItem(TColorTransferItem *Item);
    // The caption and description of every row of the item (the kind and picture stay).
    void ChangeItem(TColorTransferItem *Item);
    void RemoveListItem(TColorTransferItem *Item);
    // The window keeps its own pictures.
    void ApplyImages(TImageList_ *Images) override;
    void ClearRows() override;
    void ApplyTexts() override;

    TColorTransferItem *RowItem(int Row) const;
    // The face a row is drawn in: bold for the list's default transfer.
    QFont RowFont(int Row) const override;
    // Enables the commands by the selection.
    void SelectionChanged();

    void NewClick();
    void NewWithWizardClick();
    void DescrClick();
    void DeleteClick();
    void EditClick();
    void HelpClick();
    void ImportClick();
    void ExportClick();

protected:
    void showEvent(QShowEvent *Event) override;
    void closeEvent(QCloseEvent *Event) override;

private:
    void UpdateStatus();
};
