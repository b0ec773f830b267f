/*
 * Shows the project's colour transfers as rows of a flat tree and runs the commands on them.
 * SetApplication connects the window: it takes the application and its language manager, sets the
 * texts, builds the menu once and fills the rows from the list. A row stores a bare pointer to its
 * list item, so fonts and commands read the live item, and a row has to go when its item does. The
 * selection decides which commands are enabled, while showing and closing the window switch their
 * shortcuts on and off.
 */
#include "colour/fColorTransfers.h"

#include "colour/fColTrfW70.h"
#include "colour/fNewColTrf.h"
#include "colour/uColorTransfers.h"
#include "colour/uTransfersExchange.h"
#include "foundation/uConvertTools.h"
#include "foundation/uFormPlacement.h"
#include "foundation/uHTMLHelpHook.h"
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

// The pointer is stored as a quintptr; AddListItem writes it and RowItem casts it back, so both
// have to use the same type.
constexpr int EntryRole = Qt::UserRole + 1; // the base's row data: the item
const QString XmlFilter = QStringLiteral("*.xml|*.xml");

// The loader and the saver of the column widths both take their key from here. It contains the
// form's object name, so widths saved under one name are not found after a renaming.
QString ColumnsKey(const QWidget *Form)
{
    return QLatin1Char('\\') + FormPlacementKey + QLatin1Char('\\') + Form->objectName();
}

// A 16 x 16 row picture: a swatch of colour bands, framed.
QIcon BandsIcon(const QList<QColor> &Bands)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    // The last band takes what the integer division leaves over: four bands are 3 pixels wide,
    // start at 1, 4, 7 and 10, and the last one gets 14 - 9 = 5. The list needs at least one band,
    // as its size is the divisor.
    const int width = 14 / int(Bands.size());
    for (int i = 0; i < Bands.size(); ++i)
        p.fillRect(QRect(1 + i * width, 2, i + 1 == Bands.size() ? 14 - i * width : width, 12), Bands.at(i));
    p.setPen(Qt::black);
    // With a one pixel pen drawRect covers one pixel more than the given width and height, so 13 x
    // 11 frames exactly the 14 x 12 area that the bands fill.
    p.drawRect(QRect(1, 2, 13, 11));
    p.end();
    return QIcon(pixmap);
}

// Draws the rows of the list in bold when their transfer is the list's default.
class TRowFontDelegate : public QStyledItemDelegate {
public:
    explicit TRowFontDelegate(TColorTransfersF *Form) : QStyledItemDelegate(Form), FForm(Form) { }

protected:
    void initStyleOption(QStyleOptionViewItem *Option, const QModelIndex &Index) const override
    {
        // The base may set a font from the model, so the row's own font goes in after it. The rows
        // have no children, so the index row is also the top-level row number.
        QStyledItemDelegate::initStyleOption(Option, Index);
        Option->font = FForm->RowFont(Index.row());
    }

private:
    TColorTransfersF *FForm;
};

} // namespace

QIcon ColorTransferRowIcon(const TColorTransferItem *Item)
{
    // Built on first use and not at program start, because a QPixmap needs the running
    // QGuiApplication; the rows then share the two icons.
    static const QIcon standard = BandsIcon({Qt::red, Qt::green, Qt::blue, Qt::yellow});
    static const QIcon other = BandsIcon({QColor(0x40, 0x80, 0xC0), QColor(0xE0, 0xA0, 0x40)});
    // A null item gets the two-band picture, which the constructor relies on when it fills
    // ImageList2.
    return Item && Item->GetKindKey() == QLatin1String("caMirelTransfer") ? standard : other;
}

// The base supplies lvItems and the layout; the commands, bars and file dialog settings are added
// here. The commands that create or edit return at once until SetApplication has supplied an
// application.
TColorTransfersF::TColorTransfersF(QWidget *Owner)
    : TTransferListWindowF(Owner, QStringLiteral("ColorTransfersF"), QStringLiteral("caColorTransfersWindow"),
                           {QStringLiteral("txName"), QStringLiteral("txType"), QStringLiteral("txDescription")},
                           QStringLiteral("ColorTransfers"))
{
    lvColTrfs = lvItems;
    lvColTrfs->setObjectName(QStringLiteral("lvColTrfs"));
    lvColTrfs->setIconSize(QSize(16, 16));
    lvColTrfs->setItemsExpandable(false);
    lvColTrfs->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvColTrfs->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvColTrfs->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvColTrfs->setAllColumnsShowFocus(true);
    lvColTrfs->header()->setSectionsClickable(false);
    lvColTrfs->setItemDelegate(new TRowFontDelegate(this));
    // The item borders serve as grid lines. As the sheet styles the items, it also states the
    // colours of selected ones.
    lvColTrfs->setStyleSheet(QStringLiteral("QTreeView::item { border-right: 1px solid palette(midlight); "
                                            "border-bottom: 1px solid palette(midlight); }"
                                            "QTreeView::item:selected { background: palette(highlight); "
                                            "color: palette(highlighted-text); }"));
    lvColTrfs->setContextMenuPolicy(Qt::CustomContextMenu);

    // The command pictures by their numbers: new, wizard, properties, delete, edit, (unused), help, import, export.
    QStyle *s = style();
    // The commands pick their picture by position, so the empty icon at position 5 has to stay to
    // keep help, import and export at 6, 7 and 8.
    ImageList1 = {s->standardIcon(QStyle::SP_FileIcon),         s->standardIcon(QStyle::SP_FileDialogStart),
                  s->standardIcon(QStyle::SP_FileDialogInfoView), s->standardIcon(QStyle::SP_TrashIcon),
                  s->standardIcon(QStyle::SP_FileDialogDetailedView), QIcon(),
                  s->standardIcon(QStyle::SP_DialogHelpButton),    s->standardIcon(QStyle::SP_DialogOpenButton),
                  s->standardIcon(QStyle::SP_DialogSaveButton)};
    ImageList2 = {ColorTransferRowIcon(nullptr), BandsIcon({Qt::red, Qt::green, Qt::blue, Qt::yellow})};

    // Makes one command, owned by the form, that works from anywhere in its window and calls the
    // given method. The key is kept as a property too, because SetCommandsActive clears the
    // shortcut and needs the property to put it back.
    const auto command = [this](const char *Name, const QKeySequence &Key, int Image, void (TColorTransfersF::*Run)()) {
        auto *a = new QAction(this);
        a->setObjectName(QLatin1String(Name));
        a->setShortcut(Key);
        a->setShortcutContext(Qt::WindowShortcut);
        a->setIcon(ImageList1.value(Image));
        a->setProperty("DefaultShortcut", Key);
        addAction(a);
        Actions << a;
        connect(a, &QAction::triggered, this, [this, Run] { (this->*Run)(); });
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
    miClose = new QAction(QStringLiteral("Close"), this);
    miClose->setObjectName(QStringLiteral("miClose"));
    miClose->setToolTip(QStringLiteral("Close"));
    connect(miClose, &QAction::triggered, this, [this] { close(); });

    tbToolbar = new QToolBar(this);
    tbToolbar->setObjectName(QStringLiteral("tbToolbar"));
    tbToolbar->setFloatable(false);
    tbToolbar->setMovable(false);
    // A nullptr in this list and in the one for the context menu stands for a separator.
    for (QAction *a : std::initializer_list<QAction *>{aNew, aNewWithWizard, nullptr, aDescr, aEdit, nullptr, aDelete, nullptr,
                       acLoadExternal, acExportXML, nullptr, acHelp})
        if (a)
            tbToolbar->addAction(a);
        else
            tbToolbar->addSeparator();
    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    for (QAction *a : std::initializer_list<QAction *>{aNew, aNewWithWizard, nullptr, aEdit, aDescr, nullptr, aDelete, nullptr,
                       acLoadExternal, acExportXML, nullptr, acHelp})
        if (a)
            PopupMenu->addAction(a);
        else
            PopupMenu->addSeparator();
    tbMenu = new QMenuBar(this);
    tbMenu->setObjectName(QStringLiteral("tbMenu"));
    tbColTrf = tbMenu->addMenu(QStringLiteral("Color transfers"));
    tbColTrf->setObjectName(QStringLiteral("tbColTrf"));

    sBar = new QStatusBar(this);
    sBar->setObjectName(QStringLiteral("sBar"));
    sBar->setSizeGripEnabled(false);

    OpenD.Kind = TFileDialogCall::Open;
    OpenD.Filter = XmlFilter;
    OpenD.FileMustExist = true;
    SaveD.Kind = TFileDialogCall::Save;
    SaveD.Filter = XmlFilter;
    SaveD.OverwritePrompt = true;

    // The cast relies on the base having made a QVBoxLayout. The tool bar goes in at index 0,
    // above what the base has placed, and the status bar is appended below it.
    auto *layout = static_cast<QVBoxLayout *>(this->layout());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(tbMenu);
    layout->insertWidget(0, tbToolbar);
    layout->addWidget(sBar);

    SetHelpContext(this, 3030);
    connect(lvColTrfs, &QTreeWidget::itemSelectionChanged, this, [this] { SelectionChanged(); });
    connect(lvColTrfs, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &P) { PopupMenu->popup(lvColTrfs->viewport()->mapToGlobal(P)); });
    // No row is selected yet, so this first call disables the commands that need a selection.
    SelectionChanged();
}

TColorTransfersF::~TColorTransfersF()
{
    // The placement and the column widths stay for the next run.
    try {
        SaveFormPlacement(FormPlacementKey, this);
        SaveColumnWidths();
    } catch (const std::exception &e) {
        // An exception leaving the destructor would end the program, so a failed save is logged
        // and dropped.
        qDebug() << "ColorTransfersF - error:" << e.what();
    }
}

// The built-in text counts only while there is no language manager; ApplyTexts can therefore pass
// an empty one, as it asks for texts only when a manager is set.
QString TColorTransfersF::LText(const QString &Key, const QString &BuiltIn) const
{
    return LanguageManager ? LanguageManager->getText(Key) : BuiltIn;
}

// May be called again: the rows are then rebuilt from the list, while the menu stays. The language
// manager has to be set before ApplyTexts and AddListItem, which take their texts from it. A null
// application is ignored and leaves the window as it was.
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
    for (int i = 0; List && i < List->Count(); ++i)
        AddListItem(List->GetItem(i));
    SelectionChanged();
}

// Without a language manager the constructor's texts stay, but the placement and the column widths
// are loaded all the same.
void TColorTransfersF::ApplyTexts()
{
    if (LanguageManager) {
        setWindowTitle(LText(QStringLiteral("caColorTransfersWindow"), QString()));
        // A hint can hold a short and a long text joined by a bar, and the tool tip takes the part
        // before the bar: 'Import|Import from a file' gives the tip 'Import'.
        struct TCommandText {
            QAction *Action;
            const char *Caption;
            QString Hint;
        };
        const auto text = [this](const char *Key) { return LText(QLatin1String(Key), QString()); };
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
        for (const TCommandText &c : commands) {
            c.Action->setText(text(c.Caption));
            c.Action->setToolTip(c.Hint.section(QLatin1Char('|'), 0, 0));
            c.Action->setStatusTip(c.Hint);
        }
        miClose->setText(text("miClose"));
        miClose->setToolTip(text("shClose"));
        tbColTrf->setTitle(text("miColorTransfersMenu"));
        lvColTrfs->setHeaderLabels({text("txName"), text("txType"), text("txDescription")});
        const QString more = text("shMoreButtons") + QLatin1Char('|') + text("lhMoreButtons");
        for (QWidget *bar : {static_cast<QWidget *>(tbMenu), static_cast<QWidget *>(tbToolbar)}) {
            bar->setProperty("ChevronHint", more);
            // The overflow buttons are children that Qt creates and names itself; a bar without a
            // child of that name is skipped.
            for (const char *name : {"qt_toolbar_ext_button", "qt_menubar_ext_button"})
                if (auto *chevron = bar->findChild<QToolButton *>(QString::fromLatin1(name)))
                    chevron->setToolTip(more.section(QLatin1Char('|'), 0, 0));
        }
    }
    LoadColumnWidths();
}

// Places the whole window, not just its columns. Without a saved placement, or when reading fails
// on the way, the window becomes 500 x 350 in the centre of the primary screen. A column without a
// saved value keeps its width.
void TColorTransfersF::LoadColumnWidths()
{
    bool placed = false;
    try {
        if (LoadFormPlacement(FormPlacementKey, this)) {
            placed = true;
            TRegistry reg(true);
            if (reg.OpenKeyReadOnly(ColumnsKey(this)))
                for (int c = 0; c < lvColTrfs->columnCount(); ++c) {
                    const QString name = QStringLiteral("Column%1").arg(c);
                    if (reg.ValueExists(name))
                        lvColTrfs->setColumnWidth(c, reg.ReadInteger(name));
                }
        }
    } catch (const std::exception &e) {
        qDebug() << "ColorTransfersF.LoadColumnWidths - error:" << e.what();
        // The exception may have come after the placement was applied, so the flag is cleared and
        // the default size replaces it.
        placed = false;
    }
    if (!placed) {
        resize(500, 350);
        if (QScreen *screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    }
}

// Writes the names that LoadColumnWidths reads, Column0, Column1 and so on. The widths belong to
// positions, so reordering the columns would hand a saved width to another column.
void TColorTransfersF::SaveColumnWidths()
{
    TRegistry reg;
    if (!reg.OpenKey(ColumnsKey(this), true))
        return;
    for (int c = 0; c < lvColTrfs->columnCount(); ++c)
        reg.WriteInteger(QStringLiteral("Column%1").arg(c), lvColTrfs->columnWidth(c));
}

// SetApplication may run more than once; the flag keeps the commands from being copied into the
// menu again. Close is added separately because it is not on the tool bar.
void TColorTransfersF::BuildMenu()
{
    if (FMenuBuilt)
        return;
    FMenuBuilt = true;
    CopyMenuItems(tbToolbar, tbColTrf);
    tbColTrf->addSeparator();
    tbColTrf->addAction(miClose);
}

// The passed image list is ignored; the window keeps the pictures set in the constructor.
void TColorTransfersF::ApplyImages(TImageList_ *)
{
}

// The status count and the enabled commands are derived from the rows, so both are refreshed after
// the base has done its part.
void TColorTransfersF::ClearRows()
{
    TTransferListWindowF::ClearRows();
    UpdateStatus();
    SelectionChanged();
}

// Appends a row at the end, so the order of the calls is the order of the rows. The row does not
// own the item: the pointer has to stay valid until the row is removed, since painting reads it
// through RowFont.
void TColorTransfersF::AddListItem(TColorTransferItem *Item)
{
    if (!Item)
        return;
    auto *row = new QTreeWidgetItem(lvColTrfs);
    row->setData(0, EntryRole, QVariant::fromValue(quintptr(Item)));
    row->setText(0, Item->Name);
    row->setIcon(0, ColorTransferRowIcon(Item));
    UpdateStatus();
    row->setText(1, ColorTransferKindText(Item, LanguageManager.get()));
    row->setText(2, Item->Description);
}

// Refreshes the name and the description; the type text and the icon stay as AddListItem set them.
// The bold font needs nothing here, as RowFont reads the item's flag when the row is drawn.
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
    // Going backwards keeps the indexes still to be visited valid after a removal.
    // takeTopLevelItem hands the row over without freeing it, hence the delete; the transfer item
    // itself is not touched.
    for (int i = lvColTrfs->topLevelItemCount() - 1; i >= 0; --i)
        if (RowItem(i) == Item)
            delete lvColTrfs->takeTopLevelItem(i);
    UpdateStatus();
}

// A row number outside the tree gives null. The pointer is not checked against the list here; the
// commands do that through List->IndexOf.
TColorTransferItem *TColorTransfersF::RowItem(int Row) const
{
    const QTreeWidgetItem *row = lvColTrfs->topLevelItem(Row);
    return row ? reinterpret_cast<TColorTransferItem *>(row->data(0, EntryRole).value<quintptr>()) : nullptr;
}

QFont TColorTransfersF::RowFont(int Row) const
{
    QFont font = lvColTrfs->font();
    const TColorTransferItem *item = RowItem(Row);
    font.setBold(item && item->Default);
    return font;
}

QString TColorTransfersF::StatusText() const
{
    return sBar->currentMessage();
}

void TColorTransfersF::UpdateStatus()
{
    const QString count = QString::number(lvColTrfs->topLevelItemCount());
    sBar->showMessage(LanguageManager ? LanguageManager->getText(QStringLiteral("txItemsCount")) + QLatin1Char(' ') + count
                                      : QStringLiteral("Count: ") + count);
}

// Delete is also refused for a single protected transfer. In a larger selection it stays enabled,
// because DeleteClick skips the protected rows itself.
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

namespace {
// The first selected row in the list's order; -1 when none.
int FirstSelectedRow(QTreeWidget *List)
{
    for (int i = 0; i < List->topLevelItemCount(); ++i)
        if (List->topLevelItem(i)->isSelected())
            return i;
    return -1;
}
} // namespace

void TColorTransfersF::NewClick()
{
    if (!Application)
        return;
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
    // Marked whether or not the editor follows, as the wizard has made the transfer by now.
    Application->MarkProjectModified();
    if (editAfter)
        Application->EditColorTransfer(index);
}

// Works on the topmost selected row, even when several are selected. The row is translated into
// the item's index in List, which is what the editor is called with; an item that the list does
// not hold ends the command.
void TColorTransfersF::EditClick()
{
    const int row = FirstSelectedRow(lvColTrfs);
    if (row < 0 || !List || !Application)
        return;
    const int index = List->IndexOf(RowItem(row));
    if (index < 0)
        return;
    Application->MarkProjectModified();
    Application->EditColorTransfer(index);
}

void TColorTransfersF::DescrClick()
{
    const int row = FirstSelectedRow(lvColTrfs);
    if (row < 0 || !List || !Application)
        return;
    TColorTransferItem *item = RowItem(row);
    const int index = List->IndexOf(item);
    if (index < 0)
        return;
    // The dialog fills these copies, so Cancel leaves the item untouched. It takes the description
    // before the name; both are strings, so a swap would compile.
    QString name = item->Name, description = item->Description;
    if (!EditColorTransferDescrByDialog(this, List, index, 3036, LanguageManager.get(), description, name))
        return;
    // The list refuses an empty or used name; the description is taken all the same.
    item->SetName(name);
    item->SetDescription(description);
    Application->MarkProjectModified();
}

// Deletes from the bottom row up, so removals do not shift the rows still to be visited. A
// transfer used by a map legend stops the whole run: with rows 0 to 3 selected and row 1 in use, 3
// and 2 are gone, 1 is reported and 0 stays.
void TColorTransfersF::DeleteClick()
{
    if (!List || FirstSelectedRow(lvColTrfs) < 0)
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
        // The row goes first, so that no painting can reach the item through it after the list has
        // dropped it. The list index is looked up from the item and not assumed to equal the row
        // number.
        delete lvColTrfs->takeTopLevelItem(i);
        const int index = List->IndexOf(item);
        if (index >= 0)
            List->Delete(index);
    }
    // Reached after a refused deletion too, since rows further down may already be gone.
    UpdateStatus();
    SelectionChanged();
}

void TColorTransfersF::HelpClick()
{
    ApplicationHelpContext(3030);
}

void TColorTransfersF::ImportClick()
{
    // The dialog runs on a copy of OpenD; the file name and the filter are kept for the next call
    // only when the user confirms.
    TFileDialogCall call = OpenD;
    if (!ExecuteFileDialog(call))
        return;
    OpenD.FileName = call.FileName;
    OpenD.FilterIndex = call.FilterIndex;
    ImportColorTransfersByDialog(this, Application, call.FileName);
}

// Writes the selected transfers to one file in row order, leaving out protected ones. When none
// remains, no file is written.
void TColorTransfersF::ExportClick()
{
    if (FirstSelectedRow(lvColTrfs) < 0)
        return;
    TFileDialogCall call = SaveD;
    if (!ExecuteFileDialog(call))
        return;
    SaveD.FileName = call.FileName;
    SaveD.FilterIndex = call.FilterIndex;
    QList<TExchangeTransfer> transfers;
    for (int i = 0; i < lvColTrfs->topLevelItemCount(); ++i) {
        const TColorTransferItem *item = RowItem(i);
        if (!lvColTrfs->topLevelItem(i)->isSelected() || !item || item->Protected)
            continue;
        transfers << TExchangeTransfer{item->Name, item->Description, item->GetFlags(), 0,
                                       ComPtr<IUnknown>(item->Transfer)};
    }
    if (transfers.isEmpty())
        return;
    // The name written and reported is the one returned here, which need not be the text chosen in
    // the dialog.
    const QString fileName = ExchangeFileName(call.FileName, TExchangeKind::Color);
    const ComPtr<ISubstPathManager> paths = Application ? Application->SubstPathManager() : nullptr;
    QString failure;
    try {
        const TExchangeWriteResult result = WriteTransfersExchangeFile(fileName, TExchangeKind::Color, transfers,
                                                                        paths.get());
        // Transfers that the writer left out are reported through the same message as a failure.
        // With the built-in texts, A and B give 'The transfers could not be exported to f.xml:
        // These transfers cannot be written: A, B'.
        if (!result.LeftOut.isEmpty())
            failure = FormatMessage(LText(QStringLiteral("msTransfersExportLeftOut"),
                                          QStringLiteral("These transfers cannot be written: %s")),
                                    {result.LeftOut.join(QStringLiteral(", "))});
    } catch (const std::exception &e) {
        const auto *error = dynamic_cast<const Exception *>(&e);
        failure = error ? error->Message() : QString::fromUtf8(e.what());
    }
    if (!failure.isEmpty())
        MessageBox(this,
                   FormatMessage(LText(QStringLiteral("msTransfersExportError"),
                                       QStringLiteral("The transfers could not be exported to %s: %s")),
                                 {fileName, failure}),
                   QString(), MB_OK | MB_ICONERROR);
}

// An inactive window gives up its keys, and DefaultShortcut brings them back. Import and export
// have an empty default, so they stay without a key.
void TColorTransfersF::SetCommandsActive(bool Active)
{
    for (QAction *a : Actions)
        a->setShortcut(Active ? a->property("DefaultShortcut").value<QKeySequence>() : QKeySequence());
}

void TColorTransfersF::showEvent(QShowEvent *Event)
{
    SetCommandsActive(true);
    TTransferListWindowF::showEvent(Event);
}

void TColorTransfersF::closeEvent(QCloseEvent *Event)
{
    // Exceptions must not pass through a Qt event handler, so a failure to leave the window list
    // is logged, and the base still gets the event.
    SetCommandsActive(false);
    try {
        if (Application)
            Application->RemoveFromWindowList(this);
    } catch (const std::exception &e) {
        qDebug() << "ColorTransfersF.FormClose - error:" << e.what();
    }
    TTransferListWindowF::closeEvent(Event);
}
