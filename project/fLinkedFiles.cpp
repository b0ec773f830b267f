/*
 * Shows a project's linked files in a modal window where they can be added, removed, opened and
 * sorted, as a report or as icons. One tree widget holds the rows, and the icon view is a second
 * view on the tree's model and selection, so both styles show the same data and every command
 * works on the tree. A row carries a plain pointer to its file item, which belongs to the file
 * list. After construction Setup must be called: it brings in the host and the files, then texts,
 * stored settings and rows in that order. The destructor stores placement, column widths, view
 * style and sort mode for the next opening.
 */
#include "foundation/uClassesEx.h"
#include "project/fLinkedFiles.h"

#include "foundation/uFileTools.h"
#include "foundation/uHTMLHelpHook.h"
#include "foundation/uImageList.h"
#include "foundation/uImages.h"
#include "foundation/uFormPlacement.h"
#include "platform/uDesktopApps.h"
#include "platform/uHelpViewer.h"
#include "platform/uModalRunner.h"
#include "platform/uRegistry.h"
#include "platform/uShell.h"
#include "platform/uSysUtils.h"
#include "project/uMRFileList.h"
#include "project/uMRProject.h"

#include <QAction>
#include <QActionGroup>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QListView>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMimeDatabase>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The pointer to the file item is kept in column 0 under this role; AddListItem writes it and
// FileItemOf reads it.
constexpr int FileItemRole = Qt::UserRole + 1;
// Name, location, size, type and modification time. The header labels, the cells filled in
// AddListItem and the sort keys 1..5 follow the same order, and the stored widths are numbered by
// it.
constexpr int ColumnCount = 5;
// Fills location, size and type of a file that is not found on disk.
const QString Unknown = QStringLiteral("???");

// Built from the form's object name, which the constructor sets first, so that loading and saving
// meet at the same key.
QString ViewSettingsKey(const QWidget *Form)
{
    return QLatin1Char('\\') + LinkedFilesSettingsKey + QLatin1Char('\\') + Form->objectName();
}

// A missing or invalid time counts as 0, the start of 1970, so such files sort before those with a
// later time.
qint64 TimeKey(const TMRFileItem_ *File)
{
    return File && File->SearchRec.Time.isValid() ? File->SearchRec.Time.toMSecsSinceEpoch() : 0;
}

// Compares instead of subtracting, since the difference of two 64-bit sizes need not fit into an
// int: 5 against 3000000000 gives -1.
template<class T> int Sign(T A, T B)
{
    return A < B ? -1 : (A > B ? 1 : 0);
}

} // namespace

TLinkedFilesF::TLinkedFilesF(QWidget *Owner) : TFormEx(Owner)
{
    setObjectName(QStringLiteral("LinkedFilesF"));
    SetHelpContext(this, LinkedFilesHelpContext);

    // Makes one command without texts, which Localize sets later. Adding it to the window lets its
    // shortcut work without the menu being open. Delete and Open start disabled because nothing is
    // selected yet.
    const auto command = [this](const char *Name, const QKeySequence &Key, bool Enabled) {
        auto *action = new QAction(this);
        action->setObjectName(QString::fromLatin1(Name));
        if (!Key.isEmpty())
            action->setShortcut(Key);
        action->setEnabled(Enabled);
        SetHelpContext(action, LinkedFilesHelpContext);
        addAction(action);
        return action;
    };
    acNew = command("acNew", QKeySequence(Qt::CTRL | Qt::Key_N), true);
    acDelete = command("acDelete", QKeySequence(Qt::CTRL | Qt::Key_Delete), false);
    acOpen = command("acOpen", QKeySequence(Qt::CTRL | Qt::Key_O), false);
    acExit = command("acExit", QKeySequence(), true);
    acIcon = command("acIcon", QKeySequence(), true);
    acSmallIcon = command("acSmallIcon", QKeySequence(), true);
    acList = command("acList", QKeySequence(), true);
    acReport = command("acReport", QKeySequence(), true);
    acSortName = command("acSortName", QKeySequence(), true);
    acSortPath = command("acSortPath", QKeySequence(), true);
    acSortSize = command("acSortSize", QKeySequence(), true);
    acSortType = command("acSortType", QKeySequence(), true);
    acSortDate = command("acSortDate", QKeySequence(), true);
    acHelp = command("acHelp", QKeySequence(Qt::Key_F1), true);

    // An action group is exclusive by default, so checking one view style unchecks the other
    // three; the sort commands get a group of their own.
    FStyleGroup = new QActionGroup(this);
    for (QAction *a : {acIcon, acSmallIcon, acList, acReport}) {
        a->setCheckable(true);
        FStyleGroup->addAction(a);
    }
    acReport->setChecked(true);
    FSortGroup = new QActionGroup(this);
    for (QAction *a : {acSortName, acSortPath, acSortSize, acSortType, acSortDate}) {
        a->setCheckable(true);
        FSortGroup->addAction(a);
    }

    // Menu bar
    TBMenu = new QMenuBar(this);
    TBMenu->setObjectName(QStringLiteral("TBMenu"));
    // Menus are created with empty titles, because the language is not known before Setup.
    tbLinkedFiles = TBMenu->addMenu(QString());
    tbLinkedFiles->setObjectName(QStringLiteral("tbLinkedFiles"));
    tbLinkedFiles->addActions({acNew, acDelete});
    tbLinkedFiles->addSeparator();
    tbLinkedFiles->addAction(acOpen);
    tbLinkedFiles->addSeparator();
    tbLinkedFiles->addAction(acHelp);
    tbLinkedFiles->addSeparator();
    tbLinkedFiles->addAction(acExit);
    tbShow = TBMenu->addMenu(QString());
    tbShow->setObjectName(QStringLiteral("tbShow"));
    tbSort = tbShow->addMenu(QString());
    tbSort->setObjectName(QStringLiteral("tbSort"));
    tbSort->addActions({acSortName, acSortPath, acSortSize, acSortType, acSortDate});
    tbShow->addSeparator();
    tbShow->addActions({acIcon, acSmallIcon, acList, acReport});

    // Toolbar
    tbToolbar = new QToolBar(this);
    tbToolbar->setObjectName(QStringLiteral("tbToolbar"));
    tbToolbar->addActions({acNew, acDelete});
    tbToolbar->addSeparator();
    tbToolbar->addAction(acOpen);
    tbToolbar->addSeparator();
    tbShell = new QToolButton(tbToolbar);
    tbShell->setObjectName(QStringLiteral("tbShell"));
    // Stays disabled until the selection contains a file that exists.
    tbShell->setEnabled(false);
    tbToolbar->addWidget(tbShell);
    ShellMenu = new QMenu(this);
    ShellMenu->setObjectName(QStringLiteral("ShellMenu"));
    tbToolbar->addSeparator();
    tbVS = new QToolButton(tbToolbar);
    tbVS->setObjectName(QStringLiteral("tbVS"));
    // The drop-down uses the same action objects as the View menu, so the check mark agrees in
    // both places.
    auto *styles = new QMenu(tbVS);
    styles->addActions({acIcon, acSmallIcon, acList, acReport});
    tbVS->setMenu(styles);
    tbVS->setPopupMode(QToolButton::InstantPopup);
    tbToolbar->addWidget(tbVS);
    tbToolbar->addSeparator();
    tbToolbar->addAction(acHelp);

    // List
    lvFiles = new QTreeWidget(this);
    lvFiles->setObjectName(QStringLiteral("lvFiles"));
    lvFiles->setColumnCount(ColumnCount);
    lvFiles->setRootIsDecorated(false);
    lvFiles->setItemsExpandable(false);
    lvFiles->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvFiles->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvFiles->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvFiles->setAllColumnsShowFocus(true);
    // The tree's own sorting would compare cell texts and reorder rows as they are added; the
    // order is made by Sort alone.
    lvFiles->setSortingEnabled(false);
    // Grid lines between the cells.
    SetReportGridLines(lvFiles);
    lvFiles->header()->setSectionsClickable(true);
    lvFiles->headerItem()->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    lvFiles->setContextMenuPolicy(Qt::CustomContextMenu);
    lvFilesPopup = new QMenu(this);
    lvFilesPopup->setObjectName(QStringLiteral("lvFilesPopup"));
    lvFilesPopup->addActions({acNew, acDelete});
    lvFilesPopup->addSeparator();
    lvFilesPopup->addAction(acOpen);
    lvFilesPopup->addSeparator();
    lvFilesPopup->addAction(acHelp);

    lvFilesIcons = new QListView(this);
    lvFilesIcons->setObjectName(QStringLiteral("lvFilesIcons"));
    // The icon view shows column 0 of the tree's model. The shared selection model must be set
    // after the model, because setModel gives the view a new selection model of its own.
    lvFilesIcons->setModel(lvFiles->model());
    lvFilesIcons->setSelectionModel(lvFiles->selectionModel());
    lvFilesIcons->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvFilesIcons->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvFilesIcons->setResizeMode(QListView::Adjust);
    lvFilesIcons->setWrapping(true);
    lvFilesIcons->setContextMenuPolicy(Qt::CustomContextMenu);
    lvFilesIcons->hide();

    sBar = new QStatusBar(this);
    sBar->setObjectName(QStringLiteral("sBar"));
    sBar->setSizeGripEnabled(false);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(TBMenu);
    layout->addWidget(tbToolbar);
    // Tree and icon view both take the free space; SetViewStyle shows one and hides the other, so
    // the visible one fills the window.
    layout->addWidget(lvFiles, 1);
    layout->addWidget(lvFilesIcons, 1);
    layout->addWidget(sBar);

    connect(acNew, &QAction::triggered, this, [this] { acNewExecute(); });
    connect(acDelete, &QAction::triggered, this, [this] { acDeleteExecute(); });
    connect(acOpen, &QAction::triggered, this, [this] { acOpenExecute(); });
    connect(acExit, &QAction::triggered, this, [this] { acExitExecute(); });
    connect(acIcon, &QAction::triggered, this, [this] { acIconExecute(); });
    connect(acSmallIcon, &QAction::triggered, this, [this] { acSmallIconExecute(); });
    connect(acList, &QAction::triggered, this, [this] { acListExecute(); });
    connect(acReport, &QAction::triggered, this, [this] { acReportExecute(); });
    connect(acSortName, &QAction::triggered, this, [this] { acSortNameExecute(); });
    connect(acSortPath, &QAction::triggered, this, [this] { acSortPathExecute(); });
    connect(acSortSize, &QAction::triggered, this, [this] { acSortSizeExecute(); });
    connect(acSortType, &QAction::triggered, this, [this] { acSortTypeExecute(); });
    connect(acSortDate, &QAction::triggered, this, [this] { acSortDateExecute(); });
    connect(acHelp, &QAction::triggered, this, [this] { acHelpExecute(); });
    connect(lvFiles->header(), &QHeaderView::sectionClicked, this, [this](int c) { lvFilesColumnClick(c); });
    connect(lvFiles, &QTreeWidget::itemDoubleClicked, this, [this] { lvFilesDblClick(); });
    // The selection model is shared, so this also fires when the selection is changed in the icon
    // view.
    connect(lvFiles, &QTreeWidget::itemSelectionChanged, this, [this] { lvFilesSelectItem(); });
    connect(lvFiles, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { lvFilesPopup->popup(lvFiles->viewport()->mapToGlobal(p)); });
    connect(lvFilesIcons, &QListView::doubleClicked, this, [this] { lvFilesDblClick(); });
    connect(lvFilesIcons, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { lvFilesPopup->popup(lvFilesIcons->viewport()->mapToGlobal(p)); });
    connect(tbShell, &QToolButton::clicked, this, [this] { tbShellClick(); });
}

TLinkedFilesF::~TLinkedFilesF()
{
    // Runs in the destructor body, while the child widgets still exist; their column widths could
    // not be read later.
    FormDestroy();
}

QString TLinkedFilesF::Text(const QString &Key, qint32 Form) const
{
    // The key itself is shown when there is no language manager. Form 0 asks for the general text,
    // any other number for the text of that form.
    if (!FLanguage)
        return Key;
    return Form == 0 ? FLanguage->getText(Key) : FLanguage->getFormText(Key, Form);
}

// Needs FLanguage to be set, so Setup calls it after fetching the language manager and before the
// rows are made.
void TLinkedFilesF::Localize()
{
    setWindowTitle(Text(QStringLiteral("caLFilesCaption")));
    // The caption is looked up as a general text and the hint with the form number, so one key,
    // such as miLFilesAdd, can give two different texts.
    const auto texts = [this](QAction *Action, const QString &Caption, const QString &Hint, qint32 Form) {
        Action->setText(Text(Caption));
        const QString hint = Text(Hint, Form);
        Action->setToolTip(hint);
        Action->setStatusTip(hint);
    };
    texts(acNew, QStringLiteral("miLFilesAdd"), QStringLiteral("miLFilesAdd"), 9);
    texts(acDelete, QStringLiteral("miLFilesDelete"), QStringLiteral("miLFilesDelete"), 9);
    texts(acOpen, QStringLiteral("miLFilesRun"), QStringLiteral("miLFilesRun"), 9);
    texts(acExit, QStringLiteral("miClose"), QStringLiteral("shClose"), 0);
    texts(acIcon, QStringLiteral("miLargeIcons"), QStringLiteral("shLargeIcons"), 0);
    texts(acSmallIcon, QStringLiteral("miSmallIcons"), QStringLiteral("shSmallIcons"), 0);
    texts(acList, QStringLiteral("miList"), QStringLiteral("shList"), 0);
    texts(acReport, QStringLiteral("miReport"), QStringLiteral("shReport"), 0);
    texts(acHelp, QStringLiteral("btHelp"), QStringLiteral("btHelp"), 1);
    tbLinkedFiles->setTitle(Text(QStringLiteral("miLFilesCaption")));
    tbShow->setTitle(Text(QStringLiteral("miView")));
    tbSort->setTitle(Text(QStringLiteral("caLFilesSortMode")));
    const QList<QAction *> sorts = {acSortName, acSortPath, acSortSize, acSortType, acSortDate};
    // Texts are numbered from 0 and sort keys from 1: caLFilesSortMode2 belongs to the size
    // command, which sorts by key 3.
    for (int i = 0; i < sorts.size(); ++i)
        sorts[i]->setText(Text(QStringLiteral("caLFilesSortMode%1").arg(i)));
    lvFiles->setHeaderLabels({Text(QStringLiteral("txName")), Text(QStringLiteral("txLocation")),
                              Text(QStringLiteral("txSize")), Text(QStringLiteral("txType")),
                              Text(QStringLiteral("caLFilesModifi"))});
    lvFiles->headerItem()->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    const QString more = Text(QStringLiteral("shMoreButtons")) + QLatin1Char('|') + Text(QStringLiteral("lhMoreButtons"));
    // Qt creates these buttons itself for entries that do not fit. They are found by Qt's internal
    // object names, and a name a bar does not have is skipped.
    for (QWidget *bar : {static_cast<QWidget *>(TBMenu), static_cast<QWidget *>(tbToolbar)})
        for (const char *name : {"qt_toolbar_ext_button", "qt_menubar_ext_button"})
            if (auto *chevron = bar->findChild<QToolButton *>(QString::fromLatin1(name)))
                chevron->setToolTip(more);
}

void TLinkedFilesF::LoadViewSettings()
{
    // Without a stored placement the window opens at 500 x 350 in the middle of the screen, and
    // stored columns, view style and sort mode are not read. On a free area of 1920 x 1080 from
    // 0,0 the centre is 959,539, so the window moves to 709,364.
    FPlacementLoaded = LoadFormPlacement(LinkedFilesSettingsKey, this);
    if (!FPlacementLoaded) {
        resize(500, 350);
        if (QScreen *screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
        return;
    }
    TRegistry reg(true);
    if (!reg.OpenKeyReadOnly(ViewSettingsKey(this)))
        return;
    for (int c = 0; c < ColumnCount; ++c) {
        const QString name = QStringLiteral("Column%1").arg(c);
        if (reg.ValueExists(name)) {
            lvFiles->setColumnWidth(c, reg.ReadInteger(name));
            // Marks the width as the user's own, which keeps FitColumns from changing it.
            FStoredWidth[c] = true;
        }
    }
    // Passing through SetViewStyle turns an unknown number into the report. No rows exist yet, so
    // its icon loop has nothing to do.
    if (reg.ValueExists(QStringLiteral("ViewStyle")))
        SetViewStyle(reg.ReadInteger(QStringLiteral("ViewStyle")));
    // Taken over as stored. A number outside -5..5 does no harm to the order, because CompareItems
    // then treats all rows as equal.
    if (reg.ValueExists(QStringLiteral("SortMode")))
        SortMode = reg.ReadInteger(QStringLiteral("SortMode"));
}

void TLinkedFilesF::LoadImages()
{
    // Without an application or image list the commands keep their texts and get no icons.
    TImageList_ *images = Application ? Application->Images() : nullptr;
    if (!images)
        return;
    const auto assign = [images](QAction *Action, const char *Name) {
        QIcon icon;
        // An image that is not found leaves the action as it was.
        if (images->GetIcon(QString::fromLatin1(Name), icon))
            Action->setIcon(icon);
    };
    assign(acNew, "_new");
    assign(acDelete, "_delete");
    assign(acOpen, "_play");
    assign(acHelp, "_help");
    QIcon icon;
    if (images->GetIcon(QStringLiteral("_viewStyle"), icon))
        tbVS->setIcon(icon);
    if (images->GetIcon(QStringLiteral("_file"), icon))
        tbShell->setIcon(icon);
}

// The order matters: the language is needed by Localize and by the texts in the rows, and the
// stored settings must be in place before the rows, because AddListItem picks the icon size by
// view style. Without a file list the window opens empty.
void TLinkedFilesF::Setup(IProjectHost *Application_, TMRFileList_ *Files_)
{
    Application = Application_;
    Files = Files_;
    FLanguage = Application ? Application->LanguageManager() : ComPtr<IMRLanguageManager>();
    Localize();
    LoadViewSettings();
    LoadImages();
    if (Files) {
        for (int i = 0; i < Files->Count(); ++i)
            AddListItem(Files->GetItem(i));
    }
    UpdateStatus();
    // Measured after the rows are in, so that contents and not just headers count.
    FitColumns(false);
    const QList<QAction *> styles = {acIcon, acSmallIcon, acList, acReport};
    // The style number is the index into this list. setChecked does not emit triggered, so the
    // style is not applied a second time.
    if (FViewStyle >= 0 && FViewStyle < styles.size())
        styles[FViewStyle]->setChecked(true);
    // Mode 0 means unsorted: the rows stay in the order of the file list.
    if (SortMode != 0)
        Sort();
}

// Fits the columns that have no stored width. With Widen false they take the width of their
// contents and may shrink; with true they just grow: a column of 100 with contents of 140 becomes
// 140, with contents of 60 it stays at 100.
void TLinkedFilesF::FitColumns(bool Widen)
{
    // The view's style sheet takes part in the items' sizes once the list is polished.
    lvFiles->ensurePolished();
    for (int c = 0; c < ColumnCount; ++c) {
        if (FStoredWidth[c])
            continue;
        if (!Widen) {
            lvFiles->resizeColumnToContents(c);
            continue;
        }
        // The cast is needed because QTreeView declares sizeHintForColumn protected, while it is
        // public in the base class.
        const int contents = std::max(lvFiles->header()->sectionSizeHint(c),
                                      static_cast<QAbstractItemView *>(lvFiles)->sizeHintForColumn(c));
        if (contents > lvFiles->columnWidth(c))
            lvFiles->setColumnWidth(c, contents);
    }
}

QTreeWidgetItem *TLinkedFilesF::AddListItem(TMRFileItem_ *File)
{
    // The tree as parent appends the row at the end and owns it; the file item is just referenced
    // and must stay alive as long as the row.
    auto *item = new QTreeWidgetItem(lvFiles);
    const QFileInfo info(File->FileName);
    item->setText(0, info.fileName());
    item->setData(0, FileItemRole, QVariant::fromValue(static_cast<void *>(File)));
    // A negative index means that the file has no icon in the image lists. The size follows the
    // view style in force, and SetViewStyle replaces the icons when the style changes.
    if (Files && File->ShellInfo.IconIndex >= 0)
        item->setIcon(0, (FViewStyle == 0 ? Files->LargeImages : Files->SmallImages)->Icon(File->ShellInfo.IconIndex));
    // Existence is checked once, while the row is made. A missing file still gets a row, with its
    // name, question marks and an empty date, so that it can be selected and removed.
    if (info.exists()) {
        item->setText(1, info.absolutePath());
        item->setText(2, FileSizeText(Text(QStringLiteral("txBajts")), File->Size));
        QString type = File->ShellInfo.TypeName;
        // Fallback for a file without a type name: if the text for txFile is "File", a pdf file
        // shows "File PDF".
        if (type.isEmpty())
            type = Text(QStringLiteral("txFile")) + QLatin1Char(' ') + FileExtWithoutDot(File->FileName).toUpper();
        item->setText(3, type);
        const QLocale locale = QLocale::system();
        if (File->SearchRec.Time.isValid())
            item->setText(4, locale.toString(File->SearchRec.Time.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                                 locale.toString(File->SearchRec.Time.time(), QLocale::LongFormat));
    } else {
        item->setText(1, Unknown);
        item->setText(2, Unknown);
        item->setText(3, Unknown);
    }
    item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

// Null for a null row and for a row without a stored pointer, so callers can pass on what the tree
// gives them.
TMRFileItem_ *TLinkedFilesF::FileItemOf(const QTreeWidgetItem *Item)
{
    return Item ? static_cast<TMRFileItem_ *>(Item->data(0, FileItemRole).value<void *>()) : nullptr;
}

void TLinkedFilesF::UpdateStatus()
{
    // Text and number are joined without a space, so the text itself has to bring the separator.
    sBar->showMessage(Text(QStringLiteral("caLFilesCount")) + QString::number(lvFiles->topLevelItemCount()));
}

// Switches the visible view and the icon sizes but does not touch the check marks; the callers set
// those. The tree keeps holding the rows even while it is hidden.
void TLinkedFilesF::SetViewStyle(qint32 Style)
{
    if (Style < 0 || Style > 3)
        Style = 3; // a stored value of no style shows the report
    FViewStyle = Style;
    const bool report = Style == 3;
    lvFiles->setVisible(report);
    lvFilesIcons->setVisible(!report);
    switch (Style) {
    case 0: // large icons, the caption below each
        lvFilesIcons->setViewMode(QListView::IconMode);
        lvFilesIcons->setFlow(QListView::LeftToRight);
        lvFilesIcons->setIconSize(QSize(32, 32));
        lvFilesIcons->setGridSize(QSize(96, 64));
        break;
    case 1: // small icons, in rows
        lvFilesIcons->setViewMode(QListView::ListMode);
        lvFilesIcons->setFlow(QListView::LeftToRight);
        lvFilesIcons->setIconSize(QSize(16, 16));
        lvFilesIcons->setGridSize(QSize(160, 20));
        break;
    case 2: // list, in columns
        lvFilesIcons->setViewMode(QListView::ListMode);
        lvFilesIcons->setFlow(QListView::TopToBottom);
        lvFilesIcons->setIconSize(QSize(16, 16));
        // An empty grid size turns the fixed grid off, so the entries take the room they need.
        lvFilesIcons->setGridSize(QSize());
        break;
    default: break;
    }
    // Lets the entries go on in a further row or column instead of forming one long line.
    lvFilesIcons->setWrapping(true);
    if (!Files)
        return;
    // A row has a single icon for both views, so a change of style has to replace it: large images
    // for style 0, small ones for the others.
    for (int i = 0; i < lvFiles->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = lvFiles->topLevelItem(i);
        const TMRFileItem_ *file = FileItemOf(item);
        if (file && file->ShellInfo.IconIndex >= 0)
            item->setIcon(0, (Style == 0 ? Files->LargeImages : Files->SmallImages)->Icon(file->ShellInfo.IconIndex));
    }
}

// The size of Mode names the key and its sign the direction. With mode -3, sizes 10 and 20 compare
// as -1, which is turned to 1, so the larger file comes first.
int TLinkedFilesF::CompareItems(const QTreeWidgetItem *A, const QTreeWidgetItem *B, qint32 Mode) const
{
    // Every pair counts as equal for 0 or an unknown mode, and the stable sort then leaves the
    // order alone.
    if (Mode < -5 || Mode > 5 || Mode == 0)
        return 0;
    const auto compareKey = [A, B](qint32 Key) -> int {
        switch (Key) {
        case 1: return AnsiCompareText(A->text(0), B->text(0));
        case 2: return AnsiCompareText(A->text(1), B->text(1));
        case 3: {
            // Size and date are compared by the values of the file items, not by the cell texts,
            // where "10" would come before "9".
            const TMRFileItem_ *a = FileItemOf(A);
            const TMRFileItem_ *b = FileItemOf(B);
            return Sign(a ? a->Size : 0, b ? b->Size : 0);
        }
        case 4: return AnsiCompareText(A->text(3), B->text(3));
        case 5: return Sign(TimeKey(FileItemOf(A)), TimeKey(FileItemOf(B)));
        default: return 0;
        }
    };
    const qint32 primary = qAbs(Mode);
    int result = compareKey(primary);
    // Ties are settled by the remaining keys in the order 1 to 5: two files of equal size go by
    // name, then path, type and date. The minus sign below turns these around too.
    for (qint32 key = 1; key <= 5 && result == 0; ++key)
        if (key != primary)
            result = compareKey(key);
    return Mode < 0 ? -result : result;
}

void TLinkedFilesF::Sort()
{
    // Taking a row out of the tree drops its selection, so selection and current row are
    // remembered here and restored at the end.
    const QList<QTreeWidgetItem *> selected = lvFiles->selectedItems();
    QTreeWidgetItem *current = lvFiles->currentItem();
    QList<QTreeWidgetItem *> items;
    // Keeps lvFilesSelectItem from running for each row taken out or selected again. The model is
    // a separate object and still signals, so the icon view follows the new order.
    const QSignalBlocker block(lvFiles);
    // takeTopLevelItem hands the rows over without deleting them; until addTopLevelItems they
    // belong to no tree.
    while (lvFiles->topLevelItemCount() > 0)
        items << lvFiles->takeTopLevelItem(0);
    const qint32 mode = SortMode;
    std::stable_sort(items.begin(), items.end(),
                     [this, mode](QTreeWidgetItem *a, QTreeWidgetItem *b) { return CompareItems(a, b, mode) < 0; });
    lvFiles->addTopLevelItems(items);
    // NoUpdate sets the current row without changing the selection, which is restored separately.
    if (current)
        lvFiles->setCurrentItem(current, 0, QItemSelectionModel::NoUpdate);
    for (QTreeWidgetItem *item : selected)
        item->setSelected(true);
}

// Choosing the key in force again reverses the order: with SortMode 3, key 3 gives -3 and the next
// time 3; a different key starts ascending. A checked action of an exclusive group still emits
// triggered, so the menu can reverse the order as well.
void TLinkedFilesF::SortBy(qint32 Key, QAction *Command)
{
    SortMode = SortMode == Key ? -Key : Key;
    Command->setChecked(true);
    Sort();
}

void TLinkedFilesF::acNewExecute()
{
    TFileDialogCall call;
    call.Kind = TFileDialogCall::Open;
    call.Filter = QStringLiteral("*.*|*.*");
    call.MultiSelect = true;
    call.FileMustExist = true;
    if (ExecuteFileDialog(call) && Files) {
        QStringList chosen = call.Files;
        // Covers a dialog result that names its file in FileName and leaves the list empty.
        if (chosen.isEmpty() && !call.FileName.isEmpty())
            chosen << call.FileName;
        for (const QString &file : chosen) {
            // AddFile returns the position of the file item, from which the row is made. The row
            // goes to the end of the view and takes its sorted place with the next Sort.
            const int index = Files->AddFile(file);
            AddListItem(Files->GetItem(index));
        }
        // Widening alone, so that new files do not narrow a column the user sees.
        FitColumns(true);
        if (Application)
            Application->MarkProjectModified();
    }
    UpdateStatus();
}

void TLinkedFilesF::acDeleteExecute()
{
    if (!lvFiles->selectedItems().isEmpty()) {
        // Goes from the last row to the first, because deleting a row shifts the indexes of those
        // after it; going forwards would skip the row that moves up.
        for (int i = lvFiles->topLevelItemCount() - 1; i >= 0; --i) {
            QTreeWidgetItem *item = lvFiles->topLevelItem(i);
            if (!item->isSelected())
                continue;
            // The pointer is read from the row, so the file is dealt with before the row is
            // deleted.
            if (TMRFileItem_ *file = FileItemOf(item))
                file->Delete();
            delete item;
            if (Application)
                Application->MarkProjectModified();
        }
    }
    UpdateStatus();
}

void TLinkedFilesF::acOpenExecute()
{
    // Opens all selected files one after the other in the order shown, not in the order they were
    // selected.
    for (int i = 0; i < lvFiles->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = lvFiles->topLevelItem(i);
        if (item->isSelected())
            if (TMRFileItem_ *file = FileItemOf(item))
                file->Open(this);
    }
}

void TLinkedFilesF::acExitExecute()
{
    // Ends the modal run; the settings are stored when the form is destroyed.
    close();
}

// Like the three handlers below it, applies the style and then checks its action, so that the
// menus agree with the view even when the handler is called directly.
void TLinkedFilesF::acIconExecute()
{
    SetViewStyle(0);
    acIcon->setChecked(true);
}

void TLinkedFilesF::acSmallIconExecute()
{
    SetViewStyle(1);
    acSmallIcon->setChecked(true);
}

void TLinkedFilesF::acListExecute()
{
    SetViewStyle(2);
    acList->setChecked(true);
}

void TLinkedFilesF::acReportExecute()
{
    SetViewStyle(3);
    acReport->setChecked(true);
}

// The key is the column index plus 1, so that its sign can carry the direction; column 0 could not
// be negated.
void TLinkedFilesF::acSortNameExecute() { SortBy(1, acSortName); }
void TLinkedFilesF::acSortPathExecute() { SortBy(2, acSortPath); }
void TLinkedFilesF::acSortSizeExecute() { SortBy(3, acSortSize); }
void TLinkedFilesF::acSortTypeExecute() { SortBy(4, acSortType); }
void TLinkedFilesF::acSortDateExecute() { SortBy(5, acSortDate); }

void TLinkedFilesF::acHelpExecute()
{
    if (IHelpViewer *viewer = HelpViewer())
        viewer->ShowTopic(ProgramHelpFile(), LinkedFilesHelpContext);
}

void TLinkedFilesF::lvFilesColumnClick(int Column)
{
    // Same rule as SortBy, starting from the column: a click on column 2 gives 3, the next click
    // -3, then 3 again.
    SortMode = Column + 1 == qAbs(SortMode) ? -SortMode : Column + 1;
    Sort();
}

void TLinkedFilesF::lvFilesDblClick()
{
    // Both views end here, and going through the action makes a double click take the same path as
    // the menu.
    acOpen->trigger();
}

// Picks the file that the shell button stands for: the current row if it is selected and its file
// exists, otherwise the first selected row with an existing file. The disk is asked on each call,
// so a file removed meanwhile is passed over.
TMRFileItem_ *TLinkedFilesF::SelectedExistingFile() const
{
    QList<QTreeWidgetItem *> selected = lvFiles->selectedItems();
    QTreeWidgetItem *current = lvFiles->currentItem();
    // The current row is then in the list twice, which does not matter, as the search ends at the
    // first match.
    if (current && current->isSelected())
        selected.prepend(current);
    for (QTreeWidgetItem *item : selected) {
        TMRFileItem_ *file = FileItemOf(item);
        if (file && QFileInfo::exists(file->FileName))
            return file;
    }
    return nullptr;
}

void TLinkedFilesF::lvFilesSelectItem()
{
    // Delete and Open need just a selection, so missing files can be removed too; the shell button
    // needs a file that exists.
    const bool any = !lvFiles->selectedItems().isEmpty();
    acDelete->setEnabled(any);
    acOpen->setEnabled(any);
    TMRFileItem_ *file = SelectedExistingFile();
    if (file && Files && file->ShellInfo.IconIndex >= 0) {
        tbShell->setIcon(Files->SmallImages->Icon(file->ShellInfo.IconIndex));
        tbShell->setEnabled(true);
    } else if (file) {
        tbShell->setEnabled(true);
    } else {
        QIcon icon;
        TImageList_ *images = Application ? Application->Images() : nullptr;
        if (images && images->GetIcon(QStringLiteral("_file"), icon))
            tbShell->setIcon(icon);
        tbShell->setEnabled(false);
    }
}

void TLinkedFilesF::tbShellClick()
{
    // Asked again at the click, because the file may have vanished since the selection was made.
    TMRFileItem_ *file = SelectedExistingFile();
    if (!file)
        return;
    // The menu's commands run after this method has returned, so they hold their own copy of the
    // name and do not depend on the file item.
    const QString fileName = file->FileName;
    // The entries depend on the chosen file, so the menu is built anew at each click.
    ShellMenu->clear();
    QAction *open = ShellMenu->addAction(Text(QStringLiteral("miLFilesShellOpen")));
    open->setObjectName(QStringLiteral("miShellOpen"));
    connect(open, &QAction::triggered, this, [fileName] { ShellOpen(fileName); });
    QMenu *openWith = ShellMenu->addMenu(Text(QStringLiteral("miLFilesShellOpenWith")));
    openWith->setObjectName(QStringLiteral("miShellOpenWith"));
    // The file's MIME type decides which installed applications are offered.
    const QString mime = QMimeDatabase().mimeTypeForFile(fileName).name();
    for (const TDesktopApplication &app : DesktopApplicationsForMimeType(mime)) {
        QAction *action = openWith->addAction(app.Name);
        action->setObjectName(app.Id);
        connect(action, &QAction::triggered, this, [app, fileName] { OpenWithDesktopApplication(app, fileName); });
    }
    // With no matching application the submenu stays visible but disabled.
    openWith->setEnabled(!openWith->isEmpty());
    QAction *folder = ShellMenu->addAction(Text(QStringLiteral("miLFilesShellFolder")));
    folder->setObjectName(QStringLiteral("miShellOpenFolder"));
    const QString path = QFileInfo(fileName).absolutePath();
    connect(folder, &QAction::triggered, this, [path] { ShellOpen(path); });
    // popup returns at once, unlike exec; the choice arrives later through the triggered signals.
    ShellMenu->popup(QCursor::pos());
}

void TLinkedFilesF::FormDestroy()
{
    SaveFormPlacement(LinkedFilesSettingsKey, this);
    TRegistry reg;
    if (!reg.OpenKey(ViewSettingsKey(this), true))
        return;
    // The widths of all columns are stored, fitted ones included, so once they are read back at a
    // later opening FitColumns leaves them alone.
    for (int c = 0; c < ColumnCount; ++c)
        reg.WriteInteger(QStringLiteral("Column%1").arg(c), lvFiles->columnWidth(c));
    reg.WriteInteger(QStringLiteral("ViewStyle"), FViewStyle);
    // Stored with its sign, so that -3 brings back the order by size with the largest file first.
    reg.WriteInteger(QStringLiteral("SortMode"), SortMode);
}

void ShowLinkedFilesWindow(QWidget *Owner, IProjectHost *Application, TMRProject_ *Project)
{
    // A null project stands for the application's current one. If there is none either, Setup gets
    // a null file list and the window opens empty.
    if (!Project && Application)
        Project = Application->GetProject();
    // The form lives on the stack, so leaving this function destroys it and thereby stores its
    // settings.
    TLinkedFilesF form(Owner);
    form.Setup(Application, Project ? Project->LinkedFiles() : nullptr);
    ShowModal(&form);
}
