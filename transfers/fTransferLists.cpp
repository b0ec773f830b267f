#include "foundation/uClassesEx.h"
#include "transfers/fTransferLists.h"

#include "foundation/uConvertTools.h"
#include "foundation/uFormPlacement.h"
#include "foundation/uHTMLHelpHook.h"
#include "foundation/uImages.h"
#include "foundation/uSmallServices.h"
#include "platform/uRegistry.h"
#include "platform/uSysUtils.h"
#include "transfers/uTransfersHost.h"

#include <QAction>
#include <algorithm>
#include <QCloseEvent>
#include <QDebug>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
constexpr int ListWindowEntryRole = Qt::UserRole + 1;

// Draws each row in the face its window chooses (bold for a default transfer).
class TListWindowRowDelegate : public QStyledItemDelegate {
public:
    explicit TListWindowRowDelegate(TTransferListWindowF *Form) : QStyledItemDelegate(Form), FForm(Form) { }

protected:
    void initStyleOption(QStyleOptionViewItem *Option, const QModelIndex &Index) const override
    {
        QStyledItemDelegate::initStyleOption(Option, Index);
        Option->font = FForm->RowFont(Index.row());
    }

private:
    TTransferListWindowF *FForm;
};

QString ListWindowColumnsKey(const QWidget *Form)
{
    return QLatin1Char('\\') + FormPlacementKey + QLatin1Char('\\') + Form->objectName();
}
} // namespace

TTransferListWindowF::TTransferListWindowF(QWidget *Owner, const QString &Name, const QString &CaptionKey,
                                           const QStringList &ColumnKeys, const QString &ImageName)
    : TFormEx(Owner), FCaptionKey(CaptionKey), FColumnKeys(ColumnKeys), FImageName(ImageName)
{
    setObjectName(Name);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // A read-only report: whole rows selected, grid lines, the selection kept visible, headers not clickable.
    lvItems = new QTreeWidget(this);
    lvItems->setObjectName(QStringLiteral("lvItems"));
    lvItems->setRootIsDecorated(false);
    lvItems->setItemsExpandable(false);
    lvItems->setColumnCount(int(ColumnKeys.size()));
    lvItems->setIconSize(QSize(16, 16));
    lvItems->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvItems->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvItems->setAllColumnsShowFocus(true);
    lvItems->header()->setSectionsClickable(false);
    lvItems->setItemDelegate(new TListWindowRowDelegate(this));
    SetReportGridLines(lvItems);
    lvItems->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(lvItems);

    miClose = new QAction(QStringLiteral("Close"), this);
    miClose->setObjectName(QStringLiteral("miClose"));
    miClose->setToolTip(QStringLiteral("Close"));
    connect(miClose, &QAction::triggered, this, [this] { close(); });
    sBar = new QStatusBar(this);
    sBar->setObjectName(QStringLiteral("sBar"));
    sBar->setSizeGripEnabled(false);
    layout->addWidget(sBar);
    connect(lvItems, &QWidget::customContextMenuRequested, this, [this](const QPoint &P) {
        if (PopupMenu)
            PopupMenu->popup(lvItems->viewport()->mapToGlobal(P));
    });
    TTransferListWindowF::ApplyTexts();
}

TTransferListWindowF::~TTransferListWindowF()
{
    try {
        SaveFormPlacement(FormPlacementKey, this);
        SaveColumnWidths();
    } catch (const std::exception &e) {
        qDebug() << objectName() << "- error:" << e.what();
    }
}

QString TTransferListWindowF::Text(const QString &Key, const QString &Fallback) const
{
    if (LanguageManager) {
        const QString text = LanguageManager->getText(Key);
        if (!text.isEmpty())
            return text;
    }
    return Fallback;
}

QString TTransferListWindowF::LText(const QString &Key, const QString &BuiltIn) const
{
    return LanguageManager ? LanguageManager->getText(Key) : BuiltIn;
}

void TTransferListWindowF::ApplyTexts()
{
    setWindowTitle(Text(FCaptionKey, FCaptionKey));
    QStringList headers;
    for (const QString &key : FColumnKeys)
        headers << Text(key, key);
    lvItems->setHeaderLabels(headers);
}

QAction *TTransferListWindowF::AddCommand(const char *Name, const QKeySequence &Key, std::function<void()> Run)
{
    auto *a = new QAction(this);
    a->setObjectName(QLatin1String(Name));
    a->setShortcut(Key);
    a->setShortcutContext(Qt::WindowShortcut);
    a->setProperty("DefaultShortcut", Key);
    addAction(a);
    Actions << a;
    connect(a, &QAction::triggered, this, [Run = std::move(Run)] { Run(); });
    return a;
}

void TTransferListWindowF::SetupBars(const char *MenuBarName, const char *ListMenuName, const char *ToolbarName,
                                     const QList<QAction *> &ToolbarItems, const QList<QAction *> &PopupItems)
{
    CommandBar = new QToolBar(this);
    CommandBar->setObjectName(QLatin1String(ToolbarName));
    CommandBar->setFloatable(false);
    CommandBar->setMovable(false);
    for (QAction *a : ToolbarItems)
        if (a)
            CommandBar->addAction(a);
        else
            CommandBar->addSeparator();
    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    for (QAction *a : PopupItems)
        if (a)
            PopupMenu->addAction(a);
        else
            PopupMenu->addSeparator();
    MenuBar = new QMenuBar(this);
    MenuBar->setObjectName(QLatin1String(MenuBarName));
    ListMenu = MenuBar->addMenu(QString());
    ListMenu->setObjectName(QLatin1String(ListMenuName));
    auto *layout = static_cast<QVBoxLayout *>(this->layout());
    layout->setMenuBar(MenuBar);
    layout->insertWidget(0, CommandBar);
}

void TTransferListWindowF::SetCommandText(QAction *Action, const QString &Caption, const QString &Hint)
{
    Action->setText(Caption);
    Action->setToolTip(Hint.section(QLatin1Char('|'), 0, 0));
    Action->setStatusTip(Hint);
}

void TTransferListWindowF::ApplyBarTexts()
{
    if (!LanguageManager)
        return;
    miClose->setText(LText(QStringLiteral("miClose"), QString()));
    miClose->setToolTip(LText(QStringLiteral("shClose"), QString()));
    const QString more =
        LText(QStringLiteral("shMoreButtons"), QString()) + QLatin1Char('|') + LText(QStringLiteral("lhMoreButtons"), QString());
    for (QWidget *bar : {static_cast<QWidget *>(MenuBar), static_cast<QWidget *>(CommandBar)}) {
        if (!bar)
            continue;
        bar->setProperty("ChevronHint", more);
        for (const char *name : {"qt_toolbar_ext_button", "qt_menubar_ext_button"})
            if (auto *chevron = bar->findChild<QToolButton *>(QString::fromLatin1(name)))
                chevron->setToolTip(more.section(QLatin1Char('|'), 0, 0));
    }
}

void TTransferListWindowF::LoadColumnWidths()
{
    bool placed = false;
    try {
        if (LoadFormPlacement(FormPlacementKey, this)) {
            placed = true;
            TRegistry reg(true);
            if (reg.OpenKeyReadOnly(ListWindowColumnsKey(this)))
                for (int c = 0; c < lvItems->columnCount(); ++c) {
                    const QString name = QStringLiteral("Column%1").arg(c);
                    if (reg.ValueExists(name))
                        lvItems->setColumnWidth(c, reg.ReadInteger(name));
                }
        }
    } catch (const std::exception &e) {
        qDebug() << objectName() << ".LoadColumnWidths - error:" << e.what();
        placed = false;
    }
    if (!placed) {
        resize(500, 350);
        if (QScreen *screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    }
}

void TTransferListWindowF::SaveColumnWidths()
{
    TRegistry reg;
    if (!reg.OpenKey(ListWindowColumnsKey(this), true))
        return;
    for (int c = 0; c < lvItems->columnCount(); ++c)
        reg.WriteInteger(QStringLiteral("Column%1").arg(c), lvItems->columnWidth(c));
}

void TTransferListWindowF::BuildMenu()
{
    if (FMenuBuilt || !ListMenu || !CommandBar)
        return;
    FMenuBuilt = true;
    CopyMenuItems(CommandBar, ListMenu);
    // The menu's copies show the commands' keys, but the keys belong to the commands themselves: a copy that took
    // them as its own would make every key of the window ambiguous, and no command would run.
    for (QAction *copy : ListMenu->actions()) {
        const auto own = std::find_if(Actions.cbegin(), Actions.cend(),
                                      [copy](const QAction *a) { return a->objectName() == copy->objectName(); });
        if (copy->isSeparator() || copy->objectName().isEmpty() || own == Actions.cend())
            continue;
        copy->setShortcutContext(Qt::WidgetShortcut);
        connect(*own, &QAction::changed, copy, [copy] { copy->setShortcutContext(Qt::WidgetShortcut); });
    }
    ListMenu->addSeparator();
    ListMenu->addAction(miClose);
}

void TTransferListWindowF::SetCommandsActive(bool Active)
{
    for (QAction *a : Actions)
        a->setShortcut(Active ? a->property("DefaultShortcut").value<QKeySequence>() : QKeySequence());
}

void TTransferListWindowF::UpdateStatus(const QString &Fallback)
{
    const QString count = QString::number(RowCount());
    sBar->showMessage(LanguageManager ? LanguageManager->getText(QStringLiteral("txItemsCount")) + QLatin1Char(' ') + count
                                      : Fallback + count);
}

QString TTransferListWindowF::StatusText() const
{
    return sBar->currentMessage();
}

QFont TTransferListWindowF::RowFont(int) const
{
    return lvItems->font();
}

int TTransferListWindowF::RowCount() const
{
    return lvItems->topLevelItemCount();
}

int TTransferListWindowF::RowOf(const void *Entry) const
{
    for (int i = 0; i < RowCount(); ++i)
        if (lvItems->topLevelItem(i)->data(0, ListWindowEntryRole).value<quintptr>() == quintptr(Entry))
            return i;
    return -1;
}

void *TTransferListWindowF::RowEntry(int Row) const
{
    const QTreeWidgetItem *row = lvItems->topLevelItem(Row);
    return row ? reinterpret_cast<void *>(row->data(0, ListWindowEntryRole).value<quintptr>()) : nullptr;
}

int TTransferListWindowF::FirstSelectedRow() const
{
    for (int i = 0; i < RowCount(); ++i)
        if (lvItems->topLevelItem(i)->isSelected())
            return i;
    return -1;
}

QStringList TTransferListWindowF::RowTexts(int Row) const
{
    QStringList texts;
    if (Row < 0 || Row >= RowCount())
        return texts;
    const QTreeWidgetItem *row = lvItems->topLevelItem(Row);
    for (int c = 0; c < row->columnCount(); ++c)
        texts << row->text(c);
    return texts;
}

void TTransferListWindowF::ApplyImages(TImageList_ *Images)
{
    QIcon icon;
    if (Images && Images->GetIcon(FImageName, icon))
        setWindowIcon(icon);
}

QTreeWidgetItem *TTransferListWindowF::SetRow(const void *Entry, const QStringList &Texts)
{
    const int at = RowOf(Entry);
    QTreeWidgetItem *row = at >= 0 ? lvItems->topLevelItem(at) : new QTreeWidgetItem(lvItems);
    row->setData(0, ListWindowEntryRole, QVariant::fromValue(quintptr(Entry)));
    for (int c = 0; c < Texts.size(); ++c)
        row->setText(c, Texts.at(c));
    return row;
}

QTreeWidgetItem *TTransferListWindowF::AppendRow(const void *Entry, const QStringList &Texts)
{
    auto *row = new QTreeWidgetItem(lvItems);
    row->setData(0, ListWindowEntryRole, QVariant::fromValue(quintptr(Entry)));
    for (int c = 0; c < Texts.size(); ++c)
        row->setText(c, Texts.at(c));
    return row;
}

void TTransferListWindowF::SetRowImage(QTreeWidgetItem *Row, TImageList_ *Images, const QString &Name)
{
    QIcon icon;
    if (Row && Images && Images->GetIcon(Name, icon))
        Row->setIcon(0, icon);
}

void TTransferListWindowF::RemoveRow(const void *Entry)
{
    for (int i = RowCount() - 1; i >= 0; --i)
        if (RowEntry(i) == Entry)
            delete lvItems->takeTopLevelItem(i);
}

void TTransferListWindowF::ClearRows()
{
    lvItems->clear();
}

bool TTransferListWindowF::ChooseImportFile(QString &FileName)
{
    TFileDialogCall call = OpenD;
    if (!ExecuteFileDialog(call))
        return false;
    OpenD.FileName = call.FileName;
    OpenD.FilterIndex = call.FilterIndex;
    FileName = call.FileName;
    return true;
}

void TTransferListWindowF::ExportTransfers(TExchangeKind Kind, const QList<TExchangeTransfer> &Transfers,
                                           ISubstPathManager *Paths)
{
    TFileDialogCall call = SaveD;
    if (!ExecuteFileDialog(call))
        return;
    SaveD.FileName = call.FileName;
    SaveD.FilterIndex = call.FilterIndex;
    if (Transfers.isEmpty())
        return;
    const QString fileName = ExchangeFileName(call.FileName, Kind);
    QString failure;
    try {
        const TExchangeWriteResult result = WriteTransfersExchangeFile(fileName, Kind, Transfers, Paths);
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

// ---------------------------------------------------------------------------------------------------------------

TSymbolListWindowF::TSymbolListWindowF(QWidget *Owner, const QString &Name, const QString &CaptionKey,
                                       const QStringList &ColumnKeys, const QString &ImageName)
    : TTransferListWindowF(Owner, Name, CaptionKey, ColumnKeys, ImageName), FIconName(ImageName)
{
}

TImageList_ *TSymbolListWindowF::CurrentImages() const
{
    return Application ? Application->ImageList() : nullptr;
}

void TSymbolListWindowF::ApplyImages(TImageList_ *Images)
{
    if (!Images)
        return;
    QIcon icon;
    if (Images->GetIcon(FIconName, icon))
        setWindowIcon(icon);
    for (const auto &command : FCommandImages) {
        QIcon image;
        if (Images->GetIcon(command.second, image))
            command.first->setIcon(image);
    }
    for (int i = 0; i < RowCount(); ++i)
        SetRowImage(lvItems->topLevelItem(i), Images, RowImageName(i));
}

void TSymbolListWindowF::RunHidden(const std::function<void()> &Command)
{
    // QWidget's own setVisible: the dialog's would end its modal run.
    struct TShowAgain {
        TSymbolListWindowF *Form;
        bool Visible;
        ~TShowAgain()
        {
            if (Visible)
                Form->QWidget::setVisible(true);
        }
    } showAgain{this, isVisible()};
    if (showAgain.Visible)
        QWidget::setVisible(false);
    Command();
}

void TSymbolListWindowF::AddWarning(const char *Key, const char *BuiltIn)
{
    if (Application)
        Application->AddMessage(48, 0, TransfersText(Application, Key, BuiltIn),
                                TransfersText(Application, "txWarning", "Warning"));
}

void TSymbolListWindowF::LogLine(qint32 Level, const QString &Text)
{
    if (Application)
        Application->WriteLog(Level, 0, QLatin1Char('T') + objectName(), Text);
}

void TSymbolListWindowF::showEvent(QShowEvent *Event)
{
    if (FSuspendCommands)
        SetCommandsActive(true);
    TTransferListWindowF::showEvent(Event);
}

void TSymbolListWindowF::closeEvent(QCloseEvent *Event)
{
    if (FSuspendCommands)
        SetCommandsActive(false);
    try {
        if (Application)
            Application->RemoveFromWindowList(this);
    } catch (const std::exception &e) {
        qDebug() << objectName() << ".FormClose - error:" << e.what();
    }
    TTransferListWindowF::closeEvent(Event);
}
