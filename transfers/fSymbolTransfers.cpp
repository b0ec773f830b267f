// The symbol transfers window and the text-style transfers window (TSymbolTransfersF in style mode).
#include "transfers/fTransferLists.h"

#include "foundation/uHTMLHelpHook.h"
#include "foundation/uImages.h"
#include "platform/uSysUtils.h"
#include "transfers/fImportTrfs.h"
#include "transfers/fNewStdStyleTrf.h"
#include "transfers/fNewStdSymTrf.h"
#include "transfers/fNewSymTrf.h"
#include "transfers/fPreviewStyleTrf.h"
#include "transfers/fPreviewSymTrf.h"
#include "transfers/fTrfDescr.h"
#include "transfers/uSymbolTransfers.h"
#include "transfers/uTransfersHost.h"

#include <QAction>
#include <QMenu>
#include <QTreeWidget>

namespace {
const QString SymTrfWindowXmlFilter = QStringLiteral("*.xml|*.xml");
} // namespace

TSymbolTransfersF::TSymbolTransfersF(QWidget *Owner) : TSymbolTransfersF(Owner, false)
{
}

// StyleMode picks the window name, caption key and image name handed to the base window, and is
// kept in FStyleMode, which the other methods use to choose the list, dialogs and text keys.
TSymbolTransfersF::TSymbolTransfersF(QWidget *Owner, bool StyleMode)
    : TSymbolListWindowF(Owner, StyleMode ? QStringLiteral("StyleTransfersF") : QStringLiteral("SymbolTransfersF"),
                         StyleMode ? QStringLiteral("caStyleTransfersWindow") : QStringLiteral("caSymbolTransfersWindow"),
                         {QStringLiteral("txName"), QStringLiteral("txType"), QStringLiteral("txDescription")},
                         StyleMode ? QStringLiteral("_text") : QStringLiteral("_symbols")),
      FStyleMode(StyleMode)
{
    // lvSymTrfs is a second name for the list of the base window, not another widget, so rows
    // handled by the base methods and by this class are the same.
    lvSymTrfs = lvItems;
    lvSymTrfs->setObjectName(QStringLiteral("lvSymTrfs"));
    lvSymTrfs->setSelectionMode(QAbstractItemView::ExtendedSelection);

    // These two commands exist in symbol mode only, so code that touches them has to test aNew
    // first, as ApplyTexts does. Ctrl+N is free in style mode and goes to aNewStd there.
    if (!StyleMode) {
        aNew = AddCommand("aNew", QKeySequence(Qt::CTRL | Qt::Key_N), [this] { NewClick(); });
        aNewWithWizard = AddCommand("aNewWithWizard", QKeySequence(Qt::CTRL | Qt::Key_W), [this] { NewWithWizardClick(); });
    }
    aNewStd = AddCommand("aNewStd", StyleMode ? QKeySequence(Qt::CTRL | Qt::Key_N) : QKeySequence(),
                         [this] { NewStdClick(); });
    aDescr = AddCommand("aDescr", QKeySequence(Qt::ALT | Qt::Key_Return), [this] { DescrClick(); });
    aEdit = AddCommand("aEdit", QKeySequence(Qt::CTRL | Qt::Key_E), [this] { EditClick(); });
    aPreview = AddCommand("aPreview", QKeySequence(), [this] { PreviewClick(); });
    aSetDefault = AddCommand("aSetDefault", QKeySequence(), [this] { SetDefaultClick(); });
    aDelete = AddCommand("aDelete", QKeySequence(Qt::Key_Delete), [this] { DeleteClick(); });
    acImport = AddCommand("acImport", QKeySequence(), [this] { ImportClick(); });
    acExport = AddCommand("acExport", QKeySequence(), [this] { ExportClick(); });
    acHelp = AddCommand("acHelp", QKeySequence(Qt::Key_F1), [this] { HelpClick(); });
    // Import and Export are hidden in the forms' design and shown once the form exists.
    acImport->setVisible(true);
    acExport->setVisible(true);
    FCommandImages = {{aNewStd, QStringLiteral("_joinItems")}, {aDescr, QStringLiteral("_properties")},
                      {aEdit, QStringLiteral("_editTable")},   {aPreview, QStringLiteral("_preview")},
                      {aSetDefault, QStringLiteral("_defaultItem")}, {aDelete, QStringLiteral("_delete")},
                      {acImport, QStringLiteral("_importFromXML")}, {acExport, QStringLiteral("_exportXML")},
                      {acHelp, QStringLiteral("_help")}};
    if (StyleMode) {
        const QList<QAction *> items = {aNewStd, nullptr, aDescr, aEdit, aPreview, nullptr, aSetDefault, nullptr,
                                        aDelete, nullptr, acImport, acExport, nullptr, acHelp};
        SetupBars("TBMenu", "tbTrfs", "Toolbar", items, items);
    } else {
        // Both lists passed to SetupBars below hold the same commands. The second puts import and
        // export ahead of set default and delete, so a new command has to be added to both. Style
        // mode uses one list twice.
        FCommandImages << qMakePair(aNew, QStringLiteral("_new")) << qMakePair(aNewWithWizard, QStringLiteral("_wizard"));
        SetupBars("TBMenu", "tbTrfs", "Toolbar",
                  {aNew, aNewWithWizard, aNewStd, nullptr, aDescr, aEdit, aPreview, nullptr, aSetDefault, nullptr,
                   aDelete, nullptr, acImport, acExport, nullptr, acHelp},
                  {aNew, aNewWithWizard, aNewStd, nullptr, aDescr, aEdit, aPreview, nullptr, acImport, acExport,
                   nullptr, aSetDefault, nullptr, aDelete, nullptr, acHelp});
    }
    // This built-in title stays only until ApplyTexts runs with a language manager.
    ListMenu->setTitle(StyleMode ? QStringLiteral("Style transfers") : QStringLiteral("Symbol transfers"));

    OpenD.Kind = TFileDialogCall::Open;
    OpenD.Filter = SymTrfWindowXmlFilter;
    OpenD.FileMustExist = true;
    SaveD.Kind = TFileDialogCall::Save;
    SaveD.Filter = SymTrfWindowXmlFilter;
    SaveD.OverwritePrompt = true;

    SetHelpContext(this, StyleMode ? 3140 : 3040);
    connect(lvSymTrfs, &QTreeWidget::itemSelectionChanged, this, [this] { SelectionChanged(); });
    // No selection signal has come yet, so this call sets the commands to their state for an empty
    // list. It needs no Application, since only the rows are looked at.
    SelectionChanged();
}

// Fixes the mode to style; everything that differs is decided by FStyleMode in the base class.
TStyleTransfersF::TStyleTransfersF(QWidget *Owner) : TSymbolTransfersF(Owner, true)
{
}

// Returns null until SetApplication has been given an application. A list that is not null
// therefore also proves that Application is set, which DeleteClick and the callers of
// SelectedIndex rely on.
TSymbolTransfersList *TSymbolTransfersF::List() const
{
    if (!Application)
        return nullptr;
    return FStyleMode ? Application->StyleTransfers() : Application->SymbolTransfers();
}

// A null application is ignored and the earlier one stays. The rows are cleared before filling, so
// a second call rebuilds the list instead of adding to it.
void TSymbolTransfersF::SetApplication(ITransfersApplication *AApplication)
{
    if (!AApplication)
        return;
    Application = AApplication;
    // Must be set before the rows are added: AddListItem writes the kind text through it, and
    // ApplyTexts does not go over the rows again.
    LanguageManager = Application->LanguageManager();
    ClearRows();
    if (TSymbolTransfersList *list = List())
        for (int i = 0; i < list->Count(); ++i)
            AddListItem(list->GetItem(i));
    ApplyTexts();
    BuildMenu();
    // AddListItem updates the count for each row, but with an empty list it never runs, so the
    // status is also set here.
    UpdateStatus(QStringLiteral("Count: "));
    SelectionChanged();
}

void TSymbolTransfersF::ApplyTexts()
{
    if (LanguageManager) {
        const auto text = [this](const char *Key) { return LText(QLatin1String(Key), QString()); };
        const char *prefix = FStyleMode ? "Style" : "Symbol";
        // Builds a key from head, mode and tail: "mi" and "TransferPreview" become
        // "miStyleTransferPreview" in style mode and "miSymbolTransferPreview" otherwise. Renaming
        // a key in the language texts means changing the pieces here.
        const auto keyed = [&](const char *Head, const char *Tail) {
            return LText(QLatin1String(Head) + QLatin1String(prefix) + QLatin1String(Tail), QString());
        };
        // The hint is two texts joined by a bar, the one under the "sh" key first and the one
        // under the "lh" key after it.
        const auto keyedHint = [&](const char *Tail) {
            return keyed("sh", Tail) + QLatin1Char('|') + keyed("lh", Tail);
        };
        if (aNew) {
            SetCommandText(aNew, text("miAdd"), text("shAdd"));
            SetCommandText(aNewWithWizard, text("miAddByWizard"), text("shAddByWizard"));
        }
        SetCommandText(aNewStd, keyed("mi", "TransfersNewStdTrf"), keyedHint("TransfersNewStdTrf"));
        SetCommandText(aDescr, text("miProperties"), text("shProperties"));
        SetCommandText(aEdit, text("miEdit"), text("shEdit"));
        SetCommandText(aPreview, keyed("mi", "TransferPreview"), keyedHint("TransferPreview"));
        SetCommandText(aSetDefault, keyed("mi", "TransfersSetDefault"), keyedHint("TransfersSetDefault"));
        SetCommandText(aDelete, text("miDelete"), text("shDelete"));
        SetCommandText(acImport, keyed("ca", "TransfersImport"), keyedHint("TransfersImport"));
        SetCommandText(acExport, keyed("ca", "TransfersExport"), keyedHint("TransfersExport"));
        // The Help hint is the text of btHelp through the language manager's lookup with options.
        SetCommandText(acHelp, text("btHelp"), LanguageManager->getFormText(QStringLiteral("btHelp"), 9));
        ListMenu->setTitle(keyed("ca", "TransfersMenu"));
        setWindowTitle(keyed("ca", "TransfersWindow"));
        lvSymTrfs->setHeaderLabels({text("txName"), text("txType"), text("txDescription")});
        ApplyBarTexts();
    }
    // Stands outside the test, so the column widths are loaded without a language manager as well,
    // and after the header labels have been set when there is one.
    LoadColumnWidths();
}

// An item that is missing or has no kind key gives an empty text. The language manager takes
// precedence; without it two keys are matched by name and any other key falls through to the last
// text.
QString TSymbolTransfersF::KindText(const TSymbolTransfersItem *Item) const
{
    const QString key = Item ? Item->GetKindKey() : QString();
    if (key.isEmpty())
        return QString();
    if (LanguageManager)
        return LanguageManager->getText(key);
    if (key == QLatin1String("caMirelTransfer"))
        return QStringLiteral("Mirel Transfer");
    if (key == QLatin1String("caVariantTableTransfer"))
        return QStringLiteral("VariantTableTransfer");
    return QStringLiteral("VariantRangeTransfer");
}

QString TSymbolTransfersF::RowImageName(int Row) const
{
    const TSymbolTransfersItem *item = RowItem(Row);
    return item && item->Protected ? QStringLiteral("_mirelSymbols") : QStringLiteral("_symbols");
}

void TSymbolTransfersF::AddListItem(TSymbolTransfersItem *Item)
{
    if (!Item)
        return;
    // The row has to be appended before its image is chosen, because RowImageName finds the item
    // through the row number, here the last one.
    QTreeWidgetItem *row = AppendRow(Item, {Item->Name, KindText(Item), Item->Description});
    SetRowImage(row, CurrentImages(), RowImageName(RowCount() - 1));
    UpdateStatus(QStringLiteral("Count: "));
}

// Finds the row by the item's address, so two transfers with equal names are not mixed up. The
// type in column 1 is not written again and keeps the text it got in AddListItem.
void TSymbolTransfersF::ChangeItem(TSymbolTransfersItem *Item)
{
    for (int i = RowCount() - 1; i >= 0; --i)
        if (RowItem(i) == Item) {
            QTreeWidgetItem *row = lvSymTrfs->topLevelItem(i);
            row->setText(0, Item->Name);
            row->setText(2, Item->Description);
        }
}

void TSymbolTransfersF::RemoveListItem(TSymbolTransfersItem *Item)
{
    RemoveRow(Item);
    UpdateStatus(QStringLiteral("Count: "));
}

// Bold marks the default transfer. It is worked out from the item on each call and not stored in
// the row, so SetDefaultClick has no row to alter and just asks for a repaint.
QFont TSymbolTransfersF::RowFont(int Row) const
{
    QFont font = lvSymTrfs->font();
    const TSymbolTransfersItem *item = RowItem(Row);
    font.setBold(item && item->Default);
    return font;
}

// The commands follow the first selected row, except delete in symbol mode. With two rows selected
// and the first one protected, delete stays enabled there, since DeleteClick passes over protected
// rows, but is disabled in style mode.
void TSymbolTransfersF::SelectionChanged()
{
    const QList<QTreeWidgetItem *> selected = lvSymTrfs->selectedItems();
    const int first = FirstSelectedRow();
    const TSymbolTransfersItem *item = first >= 0 ? RowItem(first) : nullptr;
    const bool any = item != nullptr;
    aDescr->setEnabled(any);
    aPreview->setEnabled(any);
    aEdit->setEnabled(any && !item->Protected);
    aSetDefault->setEnabled(any && item->Standard);
    if (FStyleMode)
        aDelete->setEnabled(any && !item->Protected);
    else {
        aDelete->setEnabled(any && !(selected.size() == 1 && item->Protected));
        acExport->setEnabled(any);
    }
}

void TSymbolTransfersF::NewClick()
{
    if (!Application)
        return;
    const int index = NewSymbolTransferByDialog(this, Application);
    if (index < 0)
        return;
    // The transfer already exists at this point, so the project counts as modified even if the
    // editor opened next is cancelled.
    Application->MarkProjectModified();
    Application->EditSymbolTransfer(index, 0);
}

void TSymbolTransfersF::NewWithWizardClick()
{
    if (!Application)
        return;
    // The wizard and the editor that may follow it run inside one RunHidden call. editAfter starts
    // as false, so the editor opens only if the wizard sets it.
    RunHidden([&] {
        bool editAfter = false;
        const int index = Application->RunSymbolTransferWizard(this, editAfter);
        if (index >= 0 && editAfter) {
            Application->MarkProjectModified();
            Application->EditSymbolTransfer(index, 0);
        }
    });
}

void TSymbolTransfersF::NewStdClick()
{
    TSymbolTransfersList *list = List();
    if (!list)
        return;
    QString name, description;
    // The index -1 stands for a transfer that is not in the list yet; DescrClick passes the real
    // one. This dialog takes the description before the name, while the two calls below take the
    // name first. Both are strings, so the compiler would not notice a swap.
    if (!EditSymbolTransferDescrByDialog(this, list, -1, FStyleMode ? 3141 : 3046, LanguageManager.get(), description,
                                         name))
        return;
    const int index = FStyleMode ? NewStdStyleTransferByDialog(this, Application, name, description)
                                 : NewStdSymbolTransferByDialog(this, Application, name, description);
    if (index >= 0)
        Application->MarkProjectModified();
}

// An index of 0 or more guarantees that Item, the list and Application are all set, so callers
// test the index alone. Item may be filled even when -1 is returned. With several rows selected
// only the first counts.
int TSymbolTransfersF::SelectedIndex(TSymbolTransfersItem *&Item) const
{
    TSymbolTransfersList *list = List();
    Item = RowItem(FirstSelectedRow());
    return list && Item ? list->IndexOf(Item) : -1;
}

void TSymbolTransfersF::DescrClick()
{
    TSymbolTransfersItem *item = nullptr;
    const int index = SelectedIndex(item);
    if (index < 0)
        return;
    TSymbolTransfersList *list = List();
    // The dialog works on copies, so cancelling leaves the item as it was.
    QString name = item->Name, description = item->Description;
    if (!EditSymbolTransferDescrByDialog(this, list, index, FStyleMode ? 0 : 3046, LanguageManager.get(), description,
                                         name))
        return;
    item->SetName(name);
    item->SetDescription(description);
    Application->MarkProjectModified();
}

void TSymbolTransfersF::EditClick()
{
    TSymbolTransfersItem *item = nullptr;
    const int index = SelectedIndex(item);
    if (index < 0)
        return;
    // The application's editors mark the project modified on OK.
    if (FStyleMode)
        Application->EditStyleTransfer(index);
    else
        Application->EditSymbolTransfer(index, 0);
}

void TSymbolTransfersF::PreviewClick()
{
    TSymbolTransfersItem *item = RowItem(FirstSelectedRow());
    if (!item || !Application)
        return;
    if (FStyleMode) {
        PreviewStyleTransferItem(this, item, LanguageManager.get(), Application);
        return;
    }
    // Only the symbol preview goes through RunHidden; the style preview above is called directly.
    // A false result is reported to the user as a transfer without symbols.
    RunHidden([&] {
        if (!PreviewSymbolTransfer(this, Application, item, 3047, -1, LanguageManager.get()))
            AddWarning("msNoSymbolsInTrf", "The transfer has no symbols.");
    });
}

void TSymbolTransfersF::SetDefaultClick()
{
    TSymbolTransfersList *list = List();
    TSymbolTransfersItem *item = RowItem(FirstSelectedRow());
    // Only standard transfers can be the default, the same rule by which SelectionChanged enables
    // the command.
    if (!list || !item || !item->Standard)
        return;
    list->SetDefaultIndex(list->IndexOf(item));
    // The whole list is repainted because two rows can change: the old default loses its bold font
    // and the new one gains it.
    lvSymTrfs->viewport()->update();
}

void TSymbolTransfersF::DeleteClick()
{
    TSymbolTransfersList *list = List();
    if (!list || FirstSelectedRow() < 0)
        return;
    // Going from the last row to the first keeps the numbers of the rows still to be visited valid
    // while rows are removed.
    for (int i = RowCount() - 1; i >= 0; --i) {
        if (!lvSymTrfs->topLevelItem(i)->isSelected())
            continue;
        TSymbolTransfersItem *item = RowItem(i);
        if (!item || item->Protected)
            continue;
        // A transfer in use ends the whole run, not just its own turn. With rows 1, 3 and 5
        // selected and 3 in use, row 5 is already gone while 3 and 1 stay.
        if (Application->UsesSymbolTransfer(ComPtr<IUnknown>(item->Transfer))) {
            Beep();
            MessageBox(this,
                       FormatMessage(FStyleMode ? LText(QStringLiteral("msStyleTransferNoDelete"),
                                                        QStringLiteral("The style transfer %s is used by a map legend."))
                                                : LText(QStringLiteral("msSymbolTransferNoDelete"),
                                                        QStringLiteral("The symbol transfer %s is used by a map legend.")),
                                     {item->Name}),
                       QString(), MB_OK | MB_ICONERROR);
            break;
        }
        // takeTopLevelItem hands the row over to the caller, who must delete it. The item was
        // fetched beforehand, as it could no longer be reached through the row when the list is
        // searched below.
        delete lvSymTrfs->takeTopLevelItem(i);
        const int index = list->IndexOf(item);
        if (index >= 0)
            list->Delete(index);
    }
    // Also reached after the break above, so the count and the commands match the rows that are
    // left.
    UpdateStatus(QStringLiteral("Count: "));
    SelectionChanged();
}

void TSymbolTransfersF::ImportClick()
{
    QString fileName;
    // When no file is chosen the command ends here and no import dialog opens.
    if (!ChooseImportFile(fileName))
        return;
    if (FStyleMode)
        ImportStyleTransfersByDialog(this, Application, fileName);
    else
        ImportSymbolTransfersByDialog(this, Application, fileName);
}

void TSymbolTransfersF::ExportClick()
{
    // The style window's Export is never disabled: without a selection it does nothing.
    if (FirstSelectedRow() < 0)
        return;
    // Collected from top to bottom, so the export follows the order of the window. Protected
    // transfers are left out, and a selection made up of them alone passes on an empty list.
    QList<TExchangeTransfer> transfers;
    for (int i = 0; i < RowCount(); ++i) {
        const TSymbolTransfersItem *item = RowItem(i);
        if (!lvSymTrfs->topLevelItem(i)->isSelected() || !item || item->Protected)
            continue;
        transfers << TExchangeTransfer{item->Name, item->Description, item->GetFlags(), item->ValueType,
                                       ComPtr<IUnknown>(item->Transfer)};
    }
    // Held in a local ComPtr so that the bare pointer handed to ExportTransfers stays valid for
    // the whole call; it is null without an application.
    const ComPtr<ISubstPathManager> paths = Application ? Application->SubstPathManager() : nullptr;
    ExportTransfers(FStyleMode ? TExchangeKind::Style : TExchangeKind::Symbol, transfers, paths.get());
}

// Uses the same two numbers as SetHelpContext in the constructor, so they have to be changed
// together.
void TSymbolTransfersF::HelpClick()
{
    ApplicationHelpContext(FStyleMode ? 3140 : 3040);
}
