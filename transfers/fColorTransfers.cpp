/*
 * Shows a project's colour transfers as rows and turns the window's commands into calls on the
 * application, the transfer list and the dialogs. The constructor builds the commands and leaves
 * the window without rows; SetApplication then binds it to an application and fills it. A row
 * carries its list item, which RowItem gives back, so commands go from selected rows to items and
 * from items to list indexes. SelectionChanged keeps the enabled commands in step with the
 * selection, and UpdateStatus does the same for the shown count.
 */
#include "transfers/fColorTransfers.h"

#include "colour/fColTrfW70.h"
#include "colour/fNewColTrf.h"
#include "colour/uColorTransfers.h"
#include "colour/uTransfersExchange.h"
#include "foundation/uConvertTools.h"
#include "foundation/uFormPlacement.h"
#include "foundation/uHTMLHelpHook.h"
#include "foundation/uImages.h"
#include "foundation/uSmallServices.h"
#include "outside/uMRKernelIntf.h"
#include "platform/uRegistry.h"
#include "platform/uSysUtils.h"
#include "transfers/fImportTrfs.h"
#include "transfers/fTrfDescr.h"
#include "transfers/uSymbolTransfers.h"

#include <QAction>
#include <QCloseEvent>
#include <QDebug>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const QString XmlFilter = QStringLiteral("*.xml|*.xml");

// A 16 x 16 row picture: a swatch of colour bands, framed.
QIcon BandsIcon(const QList<QColor> &Bands)
{
    // A new QPixmap has undefined content, so it is cleared to transparent before the bands are
    // painted.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    // The bands share 14 pixels and the last one takes the rounding rest. Four bands get 14 / 4 =
    // 3 pixels each, and the fourth starts at 1 + 9 = 10 and is 14 - 9 = 5 wide. The list must not
    // be empty, because its size is the divisor.
    const int width = 14 / int(Bands.size());
    for (int i = 0; i < Bands.size(); ++i)
        p.fillRect(QRect(1 + i * width, 2, i + 1 == Bands.size() ? 14 - i * width : width, 12), Bands.at(i));
    // With a one pixel pen drawRect covers one pixel more than the given width and height, so 13 x
    // 11 frames exactly the 14 x 12 pixels filled above.
    p.setPen(Qt::black);
    p.drawRect(QRect(1, 2, 13, 11));
    // Painting has to end before the pixmap is handed to the icon.
    p.end();
    return QIcon(pixmap);
}

} // namespace

QIcon ColorTransferRowIcon(const TColorTransferItem *Item)
{
    // Both icons are made once, at the first call. They can't be globals, because a QPixmap needs
    // the QGuiApplication to exist.
    static const QIcon standard = BandsIcon({Qt::red, Qt::green, Qt::blue, Qt::yellow});
    static const QIcon other = BandsIcon({QColor(0x40, 0x80, 0xC0), QColor(0xE0, 0xA0, 0x40)});
    // A null item gets the picture of the other transfers; the constructor relies on this to fill
    // ImageList2.
    return Item && Item->GetKindKey() == QLatin1String("caMirelTransfer") ? standard : other;
}

TColorTransfersF::TColorTransfersF(QWidget *Owner)
    : TTransferListWindowF(Owner, QStringLiteral("ColorTransfersF"), QStringLiteral("caColorTransfersWindow"),
                           {QStringLiteral("txName"), QStringLiteral("txType"), QStringLiteral("txDescription")},
                           QStringLiteral("ColorTransfers"))
{
    // This is a second name for the base's list widget, not a widget of its own, so base methods
    // and this class work on the same rows.
    lvColTrfs = lvItems;
    lvColTrfs->setObjectName(QStringLiteral("lvColTrfs"));
    // Several rows can be selected at once, which is why DeleteClick and ExportClick walk all
    // rows, while EditClick and DescrClick take the first selected one.
    lvColTrfs->setSelectionMode(QAbstractItemView::ExtendedSelection);

    // The command pictures by their numbers: new, wizard, properties, delete, edit, (unused), help, import, export.
    // Help shows the program's own help picture, as the main toolbar does.
    InitBuiltInImages();
    QStyle *s = style();
    ImageList1 = {s->standardIcon(QStyle::SP_FileIcon),         s->standardIcon(QStyle::SP_FileDialogStart),
                  s->standardIcon(QStyle::SP_FileDialogInfoView), s->standardIcon(QStyle::SP_TrashIcon),
                  s->standardIcon(QStyle::SP_FileDialogDetailedView), QIcon(),
                  QIcon(QStringLiteral(":/mirel/images/icons/help.png")), s->standardIcon(QStyle::SP_DialogOpenButton),
                  s->standardIcon(QStyle::SP_DialogSaveButton)};
    ImageList2 = {ColorTransferRowIcon(nullptr), BandsIcon({Qt::red, Qt::green, Qt::blue, Qt::yellow})};

    // Makes one command: the base registers the action, and the stored member pointer is called on
    // this window when it runs. ImageList1 must be filled by now; value() gives an empty icon for
    // a number outside the list.
    const auto command = [this](const char *Name, const QKeySequence &Key, int Image, void (TColorTransfersF::*Run)()) {
        QAction *a = AddCommand(Name, Key, [this, Run] { (this->*Run)(); });
        a->setIcon(ImageList1.value(Image));
        return a;
    };
    aNew = command("aNew", QKeySequence(Qt::CTRL | Qt::Key_N), 0, &TColorTransfersF::NewClick);
    aNewWithWizard = command("aNewWithWizard", QKeySequence(Qt::CTRL | Qt::Key_W), 1,
                             &TColorTransfersF::NewWithWizardClick);
    aDescr = command("aDescr", QKeySequence(Qt::ALT | Qt::Key_Return), 2, &TColorTransfersF::DescrClick);
    aDelete = command("aDelete", QKeySequence(Qt::Key_Delete), 3, &TColorTransfersF::DeleteClick);
    aEdit = command("aEdit", QKeySequence(Qt::CTRL | Qt::Key_E), 4, &TColorTransfersF::EditClick);
    acHelp = command("acHelp", QKeySequence(Qt::Key_F1), 6, &TColorTransfersF::HelpClick);
    acLoadExternal = command("acLoadExternal", QKeySequence(), 7, &TColorTransfersF::ImportClick);
    acExportXML = command("acExportXML", QKeySequence(), 8, &TColorTransfersF::ExportClick);
    // Hidden in the form's design, shown once the form exists.
    acLoadExternal->setVisible(true);
    acExportXML->setVisible(true);
    SetupBars("tbMenu", "tbColTrf", "tbToolbar",
              {aNew, aNewWithWizard, nullptr, aDescr, aEdit, nullptr, aDelete, nullptr, acLoadExternal, acExportXML,
               nullptr, acHelp},
              {aNew, aNewWithWizard, nullptr, aEdit, aDescr, nullptr, aDelete, nullptr, acLoadExternal, acExportXML,
               nullptr, acHelp});
    tbMenu = MenuBar;
    tbColTrf = ListMenu;
    tbColTrf->setTitle(QStringLiteral("Colour transfers"));
    tbToolbar = CommandBar;

    OpenD.Kind = TFileDialogCall::Open;
    OpenD.Filter = XmlFilter;
    OpenD.FileMustExist = true;
    SaveD.Kind = TFileDialogCall::Save;
    SaveD.Filter = XmlFilter;
    SaveD.OverwritePrompt = true;

    SetHelpContext(this, 3030);
    connect(lvColTrfs, &QTreeWidget::itemSelectionChanged, this, [this] { SelectionChanged(); });
    // An empty list sends no selection signal, so the commands that need a selection are disabled
    // by this first call.
    SelectionChanged();
}

// A null application is ignored and the earlier binding stays. The language manager has to be set
// before the texts and the rows, since ApplyTexts and the kind column of AddListItem both read it.
void TColorTransfersF::SetApplication(IColorTransferApplication *AApplication)
{
    if (!AApplication)
        return;
    Application = AApplication;
    LanguageManager = Application->LanguageManager();
    ApplyTexts();
    BuildMenu();
    List = Application->ColorTransfers();
    lvColTrfs->clear();
    // A null list leaves the window bound but without rows.
    for (int i = 0; List && i < List->Count(); ++i)
        AddListItem(List->GetItem(i));
    SelectionChanged();
}

// Without a language manager the captions stay as they are and only the column widths are loaded.
void TColorTransfersF::ApplyTexts()
{
    if (LanguageManager) {
        setWindowTitle(LText(QStringLiteral("caColorTransfersWindow"), QString()));
        struct TCommandText {
            QAction *Action;
            const char *Caption;
            QString Hint;
        };
        const auto text = [this](const char *Key) { return LText(QLatin1String(Key), QString()); };
        // The table pairs each action with the key of its caption and a finished hint. Import and
        // export join a short and a long hint with '|'. Help reuses its caption as the hint, so
        // the accelerator mark is taken out there.
        const TCommandText commands[] = {
            {aNew, "miAdd", text("shAdd")},
            {aNewWithWizard, "miAddByWizard", text("shAddByWizard")},
            {aDescr, "miProperties", text("shProperties")},
            {aDelete, "miDelete", text("shDelete")},
            {aEdit, "miEdit", text("shEdit")},
            {acHelp, "btHelp", RemoveAccelChar(text("btHelp"))},
            {acLoadExternal, "caColorTransfersImport",
             text("shColorTransfersImport") + QLatin1Char('|') + text("lhColorTransfersImport")},
            {acExportXML, "caColorTransfersExport",
             text("shColorTransfersExport") + QLatin1Char('|') + text("lhColorTransfersExport")},
        };
        for (const TCommandText &c : commands)
            SetCommandText(c.Action, text(c.Caption), c.Hint);
        tbColTrf->setTitle(text("miColorTransfersMenu"));
        lvColTrfs->setHeaderLabels({text("txName"), text("txType"), text("txDescription")});
        ApplyBarTexts();
    }
    LoadColumnWidths();
}

void TColorTransfersF::ApplyImages(TImageList_ *)
{
}

// Removing the rows in the base changes both the count and the selection, so both are worked out
// again afterwards.
void TColorTransfersF::ClearRows()
{
    TTransferListWindowF::ClearRows();
    UpdateStatus();
    SelectionChanged();
}

void TColorTransfersF::AddListItem(TColorTransferItem *Item)
{
    if (!Item)
        return;
    QTreeWidgetItem *row = AppendRow(Item, {Item->Name});
    row->setIcon(0, ColorTransferRowIcon(Item));
    // The count is renewed after the row is appended, so that it includes the new row.
    UpdateStatus();
    row->setText(1, ColorTransferKindText(Item, LanguageManager.get()));
    row->setText(2, Item->Description);
}

// Rows are matched by item pointer, so a changed name does not hinder the search. An item without
// a row changes nothing.
void TColorTransfersF::ChangeItem(TColorTransferItem *Item)
{
    for (int i = lvColTrfs->topLevelItemCount() - 1; i >= 0; --i)
        if (RowItem(i) == Item) {
            QTreeWidgetItem *row = lvColTrfs->topLevelItem(i);
            row->setText(0, Item->Name);
            row->setText(2, Item->Description);
        }
}

void TColorTransfersF::RemoveListItem(TColorTransferItem *Item)
{
    // Walking from the end keeps the indexes still to be visited valid when a row is taken out.
    // takeTopLevelItem hands the row to the caller, which must delete it; the transfer item itself
    // is not touched.
    for (int i = lvColTrfs->topLevelItemCount() - 1; i >= 0; --i)
        if (RowItem(i) == Item)
            delete lvColTrfs->takeTopLevelItem(i);
    UpdateStatus();
}

TColorTransferItem *TColorTransfersF::RowItem(int Row) const
{
    // The cast holds as long as rows get their entry from AddListItem, which passes a
    // TColorTransferItem. Callers that may meet a row without an entry check for null.
    return static_cast<TColorTransferItem *>(RowEntry(Row));
}

QFont TColorTransfersF::RowFont(int Row) const
{
    // Starts from the list's own font, so only the weight differs between rows.
    QFont font = lvColTrfs->font();
    const TColorTransferItem *item = RowItem(Row);
    font.setBold(item && item->Default);
    return font;
}

void TColorTransfersF::UpdateStatus()
{
    // The base class is named because the method without parameters declared here hides the base's
    // method of the same name.
    TTransferListWindowF::UpdateStatus(QStringLiteral("Count: "));
}

// One selected row is enough for the four commands. Delete is taken back only when the single
// selected item is protected. With a protected and a free row selected it stays enabled, and
// DeleteClick skips the protected one.
void TColorTransfersF::SelectionChanged()
{
    const QList<QTreeWidgetItem *> selected = lvColTrfs->selectedItems();
    const bool any = !selected.isEmpty();
    for (QAction *a : {aEdit, aDescr, aDelete, acExportXML})
        a->setEnabled(any);
    if (any && selected.size() == 1) {
        const TColorTransferItem *item = RowItem(lvColTrfs->indexOfTopLevelItem(selected.first()));
        if (item && item->Protected)
            aDelete->setEnabled(false);
    }
}

void TColorTransfersF::NewClick()
{
    if (!Application)
        return;
    // A negative index means that no transfer was made, so there is nothing to edit.
    const int index = NewColorTransferByDialog(this, Application);
    if (index >= 0)
        Application->EditColorTransfer(index);
}

void TColorTransfersF::NewWithWizardClick()
{
    if (!Application)
        return;
    bool editAfter = false;
    const int index = ShowColorTransferWizard(this, Application, editAfter);
    if (index < 0)
        return;
    // The project is marked before the editor opens, so the new transfer counts as a change
    // whether or not the user goes on to edit it.
    Application->MarkProjectModified();
    if (editAfter)
        Application->EditColorTransfer(index);
}

void TColorTransfersF::EditClick()
{
    const int row = FirstSelectedRow();
    if (row < 0 || !List || !Application)
        return;
    // The editor is addressed by the position in the list, so the item is looked up there instead
    // of passing the row number on.
    const int index = List->IndexOf(RowItem(row));
    if (index < 0)
        return;
    Application->MarkProjectModified();
    Application->EditColorTransfer(index);
}

void TColorTransfersF::DescrClick()
{
    const int row = FirstSelectedRow();
    if (row < 0 || !List || !Application)
        return;
    TColorTransferItem *item = RowItem(row);
    const int index = List->IndexOf(item);
    if (index < 0)
        return;
    // The dialog works on copies, so the item keeps its name and description when the dialog is
    // cancelled.
    QString name = item->Name, description = item->Description;
    if (!EditColorTransferDescrByDialog(this, List, index, 3036, LanguageManager.get(), description, name))
        return;
    // The list refuses an empty or used name; the description is taken all the same.
    item->SetName(name);
    item->SetDescription(description);
    Application->MarkProjectModified();
}

// Deletes the selected rows from the bottom up, skipping protected items. The first item still
// used by a map legend stops the whole run, but rows already deleted stay deleted. With rows 0, 1
// and 2 selected and row 1 in use, row 2 goes, the message names row 1, and row 0 remains.
void TColorTransfersF::DeleteClick()
{
    if (!List || FirstSelectedRow() < 0)
        return;
    for (int i = lvColTrfs->topLevelItemCount() - 1; i >= 0; --i) {
        QTreeWidgetItem *row = lvColTrfs->topLevelItem(i);
        if (!row->isSelected())
            continue;
        TColorTransferItem *item = RowItem(i);
        if (!item || item->Protected)
            continue;
        if (Application && Application->UsesColorTransfer(ComPtr<IUnknown>(item->Transfer))) {
            Beep();
            MessageBox(this,
                       FormatMessage(LText(QStringLiteral("msColorTransferNoDelete"),
                                           QStringLiteral("The color transfer %s is used by a map legend.")),
                                     {item->Name}),
                       QString(), MB_OK | MB_ICONERROR);
            break;
        }
        // The row goes before the list item, so no row is left pointing to an item that the list
        // has deleted. A later RemoveListItem for this item finds no row and does nothing to the
        // rows.
        delete lvColTrfs->takeTopLevelItem(i);
        const int index = List->IndexOf(item);
        if (index >= 0)
            List->Delete(index);
    }
    // This runs after an early stop too, since rows may have gone before it.
    UpdateStatus();
    SelectionChanged();
}

void TColorTransfersF::HelpClick()
{
    ApplicationHelpContext(3030);
}

void TColorTransfersF::ImportClick()
{
    QString fileName;
    if (ChooseImportFile(fileName))
        ImportColorTransfersByDialog(this, Application, fileName);
}

void TColorTransfersF::ExportClick()
{
    if (FirstSelectedRow() < 0)
        return;
    // Collects the selected items in row order. Protected ones are left out without a message.
    QList<TExchangeTransfer> transfers;
    for (int i = 0; i < lvColTrfs->topLevelItemCount(); ++i) {
        const TColorTransferItem *item = RowItem(i);
        if (!lvColTrfs->topLevelItem(i)->isSelected() || !item || item->Protected)
            continue;
        transfers << TExchangeTransfer{item->Name, item->Description, item->GetFlags(), 0,
                                       ComPtr<IUnknown>(item->Transfer)};
    }
    // The local pointer keeps the path manager alive during the export, which gets only the raw
    // pointer. Without an application that pointer is null.
    const ComPtr<ISubstPathManager> paths = Application ? Application->SubstPathManager() : nullptr;
    ExportTransfers(TExchangeKind::Color, transfers, paths.get());
}

// The commands are active only between showing and closing, because the window lives on while
// hidden.
void TColorTransfersF::showEvent(QShowEvent *Event)
{
    SetCommandsActive(true);
    TTransferListWindowF::showEvent(Event);
}

void TColorTransfersF::closeEvent(QCloseEvent *Event)
{
    SetCommandsActive(false);
    // An exception must not leave a Qt event handler. It is logged here, and the base still gets
    // the close event.
    try {
        if (Application)
            Application->RemoveFromWindowList(this);
    } catch (const std::exception &e) {
        qDebug() << "ColorTransfersF.FormClose - error:" << e.what();
    }
    TTransferListWindowF::closeEvent(Event);
}
