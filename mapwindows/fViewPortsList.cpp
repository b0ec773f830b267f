/*
 * Shows a project's named viewports in a modal tree window, where they can be applied to map
 * windows, captured from one, renamed, deleted, and exported to or imported from XML. The
 * project's list holds the viewports; each row keeps a raw pointer to its viewport and a text copy
 * of its values, so handlers that change the list must keep the rows in step. ShowViewPortsList
 * constructs the form, calls Fill to supply texts, rows and placement, then runs it. Selection
 * changes drive the enabled state of the commands, and a confirmed caption edit comes back through
 * the event loop to lvListEdited. Closing stores the placement and column widths, which the next
 * Fill reads.
 */
#include "mapwindows/fViewPortsList.h"
#include "mapwindows/uMapWindowsHost.h"

#include "foundation/uHTMLHelpHook.h"
#include "foundation/uFormPlacement.h"
#include "mapwindows/uMapWindows.h"
#include "project/uViewPorts.h"
#include "outside/uMRKernelIntf.h"
#include "platform/uHelpViewer.h"
#include "platform/uRegistry.h"
#include "platform/uSysUtils.h"
#include "project/uMRProject.h"

#include <QAction>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSaveFile>
#include <QScreen>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The role under which column 0 of a row stores its TViewPort_ pointer as a void pointer; AddRow
// writes it, ViewPortOf and the caption delegate read it.
constexpr int ViewPortRole = Qt::UserRole + 1;
constexpr int ColumnCount = 7;
const QString XmlFilter = QStringLiteral("XML|*.xml");

QString ColumnsKey(const QWidget *Form)
{
    // Fill reads the column widths from this key and FormDestroy writes them to it, so both must
    // see the same object name on the form.
    return QLatin1Char('\\') + ViewPortsListSettingsKey + QLatin1Char('\\') + Form->objectName();
}

// A number of the user's locale with thousands separators, rounded to 10 significant digits first.
QString NumberText(double Value, const QString &Format)
{
    // Limiting the digits drops floating-point noise before formatting. For example 12345678.9876
    // becomes 12345678.99, which the format "#,##0.000" then shows with the decimals 990.
    const double rounded = QString::number(Value, 'g', 10).toDouble();
    return FormatFloat(Format, rounded);
}

// The name with its extension replaced by ".xml".
QString XmlFileName(const QString &FileName)
{
    const QFileInfo info(FileName);
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // The test is for a dot after the first character, so a name such as ".ports" is kept whole
    // and becomes ".ports.xml". Only the last extension is replaced: "ports.v2.txt" gives
    // "ports.v2.xml", and "ports" gives "ports.xml".
    const QString base = dot > 0 ? name.left(dot) : name;
    // Cuts the folder from the given string instead of rebuilding it through QFileInfo, so its
    // separators stay exactly as they were passed in.
    const QString folder = FileName.left(FileName.size() - name.size());
    return folder + base + QStringLiteral(".xml");
}

// The in-place editor of the captions: a confirmed text is handed to the form once the editor is gone, so the
// check and its message box never run inside the editor's own commit; a cancelled edit hands over nothing.
class TCaptionDelegate : public QStyledItemDelegate {
public:
    explicit TCaptionDelegate(TViewPortsListF *Form) : QStyledItemDelegate(Form), FForm(Form) {}

    // Does not write to the model and does not call the base method, so the row keeps showing the
    // old name until lvListEdited accepts the new one.
    void setModelData(QWidget *Editor, QAbstractItemModel *, const QModelIndex &Index) const override
    {
        auto *edit = qobject_cast<QLineEdit *>(Editor);
        if (!edit)
            return;
        // The viewport pointer identifies the edited row, not the model index, because rows can be
        // deleted or rebuilt before the queued call runs.
        TViewPort_ *viewPort = static_cast<TViewPort_ *>(Index.siblingAtColumn(0).data(ViewPortRole).value<void *>());
        const QString text = edit->text();
        QPointer<TViewPortsListF> form(FForm);
        // The call is queued with the form as its context, so it runs from the event loop after
        // the commit has returned, and is dropped if the form is destroyed first.
        QMetaObject::invokeMethod(
            FForm, [form, viewPort, text] {
                if (form)
                    form->lvListEdited(viewPort, text);
            },
            Qt::QueuedConnection);
    }

private:
    TViewPortsListF *FForm;
};

} // namespace

// Builds the widgets, commands and connections but reads nothing from the project. Captions are
// still empty here, and Fill must run before the form is shown.
TViewPortsListF::TViewPortsListF(QWidget *Owner, IMapWindowsHost *Application_)
    : TFormEx(Owner ? Owner->window() : nullptr, Qt::Tool), Application(Application_)
{
    // This name is part of the registry key built by ColumnsKey; changing it would orphan the
    // column widths already stored.
    setObjectName(QStringLiteral("ViewPortsListF"));
    setSizeGripEnabled(true);
    resize(548, 327);

    const auto command = [this](const char *Name, const QKeySequence &Key) {
        auto *action = new QAction(this);
        action->setObjectName(QString::fromLatin1(Name));
        if (!Key.isEmpty())
            action->setShortcut(Key);
        action->setShortcutContext(Qt::WindowShortcut);
        // Adding the action to the form itself is what makes its shortcut work in the whole
        // window. acRename depends on this, since it is put in neither the menus nor the toolbar
        // and is reached by F2.
        addAction(action);
        return action;
    };
    acVPToMapWindow = command("acVPToMapWindow", QKeySequence());
    acVPToAllMapWindows = command("acVPToAllMapWindows", QKeySequence());
    acVPFromMapWindow = command("acVPFromMapWindow", QKeySequence(Qt::CTRL | Qt::Key_N));
    acRename = command("acRename", QKeySequence(Qt::Key_F2));
    acDelete = command("acDelete", QKeySequence(Qt::CTRL | Qt::Key_Delete));
    acImportFromXML = command("acImportFromXML", QKeySequence());
    acExportToXML = command("acExportToXML", QKeySequence());
    acHelp = command("acHelp", QKeySequence(Qt::Key_F1));
    // These commands need a selected row or an open map window; Fill and lvListSelectItem enable
    // them once that is known.
    for (QAction *a : {acVPToMapWindow, acVPToAllMapWindows, acVPFromMapWindow, acRename, acDelete})
        a->setEnabled(false);

    // Fills both the menu bar's menu and the context menu, so the two offer the same commands in
    // the same order. The casts are there because addSeparator belongs to QMenu and not to
    // QWidget.
    const auto fillMenu = [this](QWidget *Menu) {
        Menu->addAction(acVPToMapWindow);
        Menu->addAction(acVPToAllMapWindows);
        if (auto *menu = qobject_cast<QMenu *>(Menu))
            menu->addSeparator();
        Menu->addAction(acVPFromMapWindow);
        if (auto *menu = qobject_cast<QMenu *>(Menu))
            menu->addSeparator();
        Menu->addAction(acImportFromXML);
        Menu->addAction(acExportToXML);
        if (auto *menu = qobject_cast<QMenu *>(Menu))
            menu->addSeparator();
        Menu->addAction(acDelete);
        if (auto *menu = qobject_cast<QMenu *>(Menu))
            menu->addSeparator();
        Menu->addAction(acHelp);
    };

    TBMenu = new QMenuBar(this);
    TBMenu->setObjectName(QStringLiteral("TBMenu"));
    tbViewPort = TBMenu->addMenu(QString());
    tbViewPort->setObjectName(QStringLiteral("tbViewPort"));
    fillMenu(tbViewPort);

    tbToolbar = new QToolBar(this);
    tbToolbar->setObjectName(QStringLiteral("tbToolbar"));
    tbToolbar->addAction(acVPToMapWindow);
    tbToolbar->addAction(acVPFromMapWindow);
    tbToolbar->addSeparator();
    tbToolbar->addAction(acDelete);
    tbToolbar->addSeparator();
    tbToolbar->addAction(acHelp);

    lvList = new QTreeWidget(this);
    lvList->setObjectName(QStringLiteral("lvList"));
    lvList->setColumnCount(ColumnCount);
    lvList->setRootIsDecorated(false);
    lvList->setItemsExpandable(false);
    // The handlers take the first entry of selectedItems as the whole selection, which relies on
    // single selection.
    lvList->setSelectionMode(QAbstractItemView::SingleSelection);
    lvList->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvList->setAllColumnsShowFocus(true);
    lvList->setEditTriggers(QAbstractItemView::SelectedClicked);
    lvList->setItemDelegateForColumn(0, new TCaptionDelegate(this));
    // Grid lines between the cells.
    lvList->setStyleSheet(QStringLiteral("QTreeView::item { border-right: 1px solid palette(midlight); "
                                         "border-bottom: 1px solid palette(midlight); }"
                                         "QTreeView::item:selected { background: palette(highlight); "
                                         "color: palette(highlighted-text); }"));
    lvList->setContextMenuPolicy(Qt::CustomContextMenu);
    lvList->setColumnWidth(0, 150);
    lvList->setColumnWidth(1, 90);
    lvList->setColumnWidth(2, 150);
    for (int c = 3; c < ColumnCount; ++c)
        lvList->setColumnWidth(c, 90);
    TBPopupMenu1 = new QMenu(this);
    TBPopupMenu1->setObjectName(QStringLiteral("TBPopupMenu1"));
    fillMenu(TBPopupMenu1);

    sBar = new QStatusBar(this);
    sBar->setObjectName(QStringLiteral("sBar"));
    // The form already has a size grip of its own, switched on above.
    sBar->setSizeGripEnabled(false);

    SaveD.Kind = TFileDialogCall::Save;
    SaveD.Filter = XmlFilter;
    SaveD.DefaultExt = QStringLiteral("xml");
    SaveD.OverwritePrompt = true;
    OpenD.Kind = TFileDialogCall::Open;
    OpenD.Filter = XmlFilter;
    OpenD.FileMustExist = true;

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(TBMenu);
    layout->addWidget(tbToolbar);
    layout->addWidget(lvList, 1);
    layout->addWidget(sBar);

    // A command's failure (of a map window, the file system ...) ends the command with its message.
    const auto guarded = [this](QAction *Action, void (TViewPortsListF::*Handler)()) {
        // Qt does not support exceptions that leave a slot and pass through its signal code, so
        // each command handler is wrapped here. A new command that can throw should be connected
        // the same way.
        connect(Action, &QAction::triggered, this, [this, Handler] {
            try {
                (this->*Handler)();
            } catch (const std::exception &e) {
                // The application's Exception type carries its message as a QString; the text of
                // other standard exceptions is read as UTF-8.
                const auto *error = dynamic_cast<const Exception *>(&e);
                ShowError(error ? error->Message() : QString::fromUtf8(e.what()));
            }
        });
    };
    guarded(acVPToMapWindow, &TViewPortsListF::acVPToMapWindowExecute);
    guarded(acVPToAllMapWindows, &TViewPortsListF::acVPToAllMapWindowsExecute);
    guarded(acVPFromMapWindow, &TViewPortsListF::acVPFromMapWindowExecute);
    guarded(acRename, &TViewPortsListF::acRenameExecute);
    guarded(acDelete, &TViewPortsListF::acDeleteExecute);
    guarded(acImportFromXML, &TViewPortsListF::acImportFromXMLExecute);
    guarded(acExportToXML, &TViewPortsListF::acExportToXMLExecute);
    guarded(acHelp, &TViewPortsListF::acHelpExecute);
    connect(lvList, &QTreeWidget::itemSelectionChanged, this, [this] { lvListSelectItem(); });
    // For a scrolling view the requested position is relative to the viewport, not to the widget
    // with its header, so the viewport does the mapping.
    connect(lvList, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { TBPopupMenu1->popup(lvList->viewport()->mapToGlobal(p)); });
}

TViewPortsListF::~TViewPortsListF()
{
    // Must happen in this destructor body: the child widgets are deleted later, by the QWidget
    // destructor, so the column widths can still be read here.
    FormDestroy();
}

// Form 0 takes the general text of the key, another number the text belonging to that form.
// Without a language manager the key itself is returned, so captions then show their keys.
QString TViewPortsListF::Text(const QString &Key, qint32 Form) const
{
    const ComPtr<IMRLanguageManager> lm = Application ? Application->LanguageManager() : ComPtr<IMRLanguageManager>();
    if (!lm)
        return Key;
    return Form == 0 ? lm->getText(Key) : lm->getFormText(Key, Form);
}

bool TViewPortsListF::MapWindowExists() const
{
    return Application && Application->GetMapWindows() && Application->GetMapWindows()->Count() > 0;
}

void TViewPortsListF::Fill()
{
    // Stays null without an application or project. The list is then empty, and the handlers that
    // change the list return without doing anything.
    ViewPorts = Application && Application->GetProject() ? Application->GetProject()->NamedViewPorts() : nullptr;

    setWindowTitle(Text(QStringLiteral("caViewPortsCaption")));
    tbViewPort->setTitle(Text(QStringLiteral("miViewPortsVP")));
    const auto texts = [this](QAction *Action, const char *Caption, const QString &Hint) {
        Action->setText(Text(QString::fromLatin1(Caption)));
        Action->setToolTip(Hint);
        Action->setStatusTip(Hint);
    };
    texts(acVPToMapWindow, "miViewPortsVPToWindow", Text(QStringLiteral("miViewPortsVPToWindow"), 9));
    texts(acVPToAllMapWindows, "miViewPortsVPToAllWindows", Text(QStringLiteral("miViewPortsVPToAllWindows"), 9));
    texts(acVPFromMapWindow, "miViewPortsVPFromWindow", Text(QStringLiteral("miViewPortsVPFromWindow"), 9));
    texts(acRename, "miViewPortsRename", Text(QStringLiteral("miViewPortsRename"), 9));
    texts(acDelete, "miDelete", Text(QStringLiteral("miDelete"), 1));
    texts(acImportFromXML, "caColorTransfersImport", Text(QStringLiteral("shColorTransfersImport")));
    texts(acExportToXML, "caColorTransfersExport", Text(QStringLiteral("shColorTransfersExport")));
    texts(acHelp, "btHelp", Text(QStringLiteral("btHelp"), 1));
    const QString more = Text(QStringLiteral("shMoreButtons")) + QLatin1Char('|') + Text(QStringLiteral("lhMoreButtons"));
    // The casts give both entries one type, which a braced list in a range-based loop needs.
    for (QWidget *bar : {static_cast<QWidget *>(TBMenu), static_cast<QWidget *>(tbToolbar)}) {
        bar->setProperty("ChevronHint", more);
        // These are the object names Qt itself gives to the overflow buttons of its bars; a bar in
        // which a name is not found is passed over.
        for (const char *name : {"qt_toolbar_ext_button", "qt_menubar_ext_button"})
            if (auto *chevron = bar->findChild<QToolButton *>(QString::fromLatin1(name)))
                chevron->setToolTip(more);
    }
    lvList->setHeaderLabels({Text(QStringLiteral("txName")), Text(QStringLiteral("txScale")),
                             Text(QStringLiteral("txCoordSys")), Text(QStringLiteral("miViewPortsHMin")),
                             Text(QStringLiteral("miViewPortsVMin")), Text(QStringLiteral("txWidth")),
                             Text(QStringLiteral("txHeight"))});
    // Name and coordinate system are text and go left, the numeric columns go right, matching the
    // alignment AddRow gives the cells.
    for (int c = 0; c < ColumnCount; ++c)
        lvList->headerItem()->setTextAlignment(c, (c == 0 || c == 2 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);

    FillRows();

    // The stored placement and column widths; without them 500 x 350 in the middle of the screen.
    if (LoadFormPlacement(ViewPortsListSettingsKey, this)) {
        TRegistry reg(true);
        if (reg.OpenKeyReadOnly(ColumnsKey(this)))
            for (int c = 0; c < ColumnCount; ++c) {
                // The values are named Column0 to Column6. One that is missing leaves the width
                // set in the constructor.
                const QString name = QStringLiteral("Column%1").arg(c);
                if (reg.ValueExists(name))
                    lvList->setColumnWidth(c, reg.ReadInteger(name));
            }
    } else {
        resize(500, 350);
        if (QScreen *screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    }

    const bool windows = MapWindowExists();
    // lvListSelectItem leaves this command alone, because capturing a viewport needs a map window
    // but no selected row.
    acVPFromMapWindow->setEnabled(windows);
    acVPToAllMapWindows->setEnabled(windows);
    acVPToMapWindow->setEnabled(false);
    acRename->setEnabled(false);
    acDelete->setEnabled(false);
    UpdateStatusBar();
}

TViewPort_ *TViewPortsListF::ViewPortOf(const QTreeWidgetItem *Row)
{
    return Row ? static_cast<TViewPort_ *>(Row->data(0, ViewPortRole).value<void *>()) : nullptr;
}

// Compares the pointer without dereferencing it, so a viewport that has since been deleted can be
// looked up and yields null, as does a null argument.
QTreeWidgetItem *TViewPortsListF::RowOf(const TViewPort_ *ViewPort) const
{
    for (int i = 0; ViewPort && i < lvList->topLevelItemCount(); ++i)
        if (ViewPortOf(lvList->topLevelItem(i)) == ViewPort)
            return lvList->topLevelItem(i);
    return nullptr;
}

TViewPort_ *TViewPortsListF::SelectedViewPort() const
{
    const QList<QTreeWidgetItem *> rows = lvList->selectedItems();
    return rows.isEmpty() ? nullptr : ViewPortOf(rows.first());
}

// The tree owns the new row, while the row merely points to the viewport. The texts are copies
// taken now, so a later change to the viewport has to be written to the row as well.
QTreeWidgetItem *TViewPortsListF::AddRow(TViewPort_ *ViewPort)
{
    auto *row = new QTreeWidgetItem(lvList);
    // Without this flag editItem would open no editor on the row.
    row->setFlags(row->flags() | Qt::ItemIsEditable);
    row->setData(0, ViewPortRole, QVariant::fromValue(static_cast<void *>(ViewPort)));
    row->setText(0, ViewPort->Description);
    // A scale of 25000 is shown as "1:" followed by 25000 with the locale's thousands separator.
    row->setText(1, QStringLiteral("1:") + NumberText(ViewPort->Scale, QStringLiteral("#,##0")));
    // The cell stays empty when there is no kernel or no coordinate system manager.
    QString csName;
    if (Application && Application->Kernel())
        if (const ComPtr<IMRCSManager> cs = Application->Kernel()->csManager())
            csName = cs->csName(ViewPort->CoordSys);
    row->setText(2, csName);
    row->setText(3, NumberText(ViewPort->HMin, QStringLiteral("#,##0.000")));
    row->setText(4, NumberText(ViewPort->VMin, QStringLiteral("#,##0.000")));
    row->setText(5, NumberText(ViewPort->HSize, QStringLiteral("#,##0.000")));
    row->setText(6, NumberText(ViewPort->VSize, QStringLiteral("#,##0.000")));
    for (int c : {1, 3, 4, 5, 6})
        row->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    return row;
}

// Rebuilds every row from the project's list; the previous selection is lost.
void TViewPortsListF::FillRows()
{
    lvList->setUpdatesEnabled(false);
    {
        // Keeps clearing and refilling from triggering the selection handler on a half-filled
        // list. Because the signal is suppressed, lvListSelectItem is called by hand at the end.
        const QSignalBlocker block(lvList);
        lvList->clear();
        for (int i = 0; ViewPorts && i < ViewPorts->Count(); ++i)
            AddRow(ViewPorts->GetItem(i));
    }
    lvList->setUpdatesEnabled(true);
    lvListSelectItem();
}

// Tries the base name first, then numbers from 2 upwards. With rows "New" and "New (2)", the base
// "New" gives "New (3)". The comparison is the same as in lvListEdited, so both agree on what
// counts as a duplicate.
QString TViewPortsListF::UniqueName(const QString &Base) const
{
    const auto used = [this](const QString &Name) {
        for (int i = 0; i < lvList->topLevelItemCount(); ++i)
            if (AnsiCompareStr(lvList->topLevelItem(i)->text(0), Name) == 0)
                return true;
        return false;
    };
    QString name = Base;
    for (qint64 counter = 2; used(name); ++counter)
        name = Base + QStringLiteral(" (") + QString::number(counter) + QLatin1Char(')');
    return name;
}

void TViewPortsListF::UpdateStatusBar()
{
    sBar->showMessage(Text(QStringLiteral("txItemsCount")) + QLatin1Char(' ') +
                      QString::number(lvList->topLevelItemCount()));
}

void TViewPortsListF::MarkModified()
{
    if (Application)
        Application->MarkProjectModified();
}

void TViewPortsListF::ShowError(const QString &Message)
{
    MessageBox(nullptr, Message, QString(), MB_ICONERROR);
}

// A single open window is taken without asking; otherwise the user chooses in a dialog. Callers
// treat null as nothing chosen and stop.
TMapWindow_ *TViewPortsListF::ChooseMapWindow() const
{
    if (!Application || !Application->GetMapWindows())
        return nullptr;
    TMapWindows_ *windows = Application->GetMapWindows();
    if (windows->Count() == 1)
        return windows->Items(0);
    return windows->GetMapWindowByDialog(nullptr);
}

// Runs on each selection change, and is also called directly after the rows are rebuilt or one is
// deleted.
void TViewPortsListF::lvListSelectItem()
{
    const bool selected = SelectedViewPort() != nullptr;
    const bool windows = MapWindowExists();
    acVPToMapWindow->setEnabled(selected && windows);
    acVPToAllMapWindows->setEnabled(selected && windows);
    acRename->setEnabled(selected);
    acDelete->setEnabled(selected);
}

void TViewPortsListF::acVPFromMapWindowExecute()
{
    if (!ViewPorts)
        return;
    TMapWindow_ *window = ChooseMapWindow();
    if (!window)
        return;
    // Owns the captured viewport until the project's list takes it over below, so an exception
    // before that point does not leak it.
    std::unique_ptr<TViewPort_> viewPort(window->GetCurrentViewPort());
    // The name is chosen before the new row exists, since UniqueName searches the rows.
    viewPort->Description = UniqueName(Text(QStringLiteral("miNewProject"), 1));
    QTreeWidgetItem *row = AddRow(viewPort.get());
    ViewPorts->AddItem(viewPort.release());
    MarkModified();
    lvList->setCurrentItem(row);
    // Opens the caption editor so the user can name the viewport at once. Cancelling keeps the
    // viewport under its generated name, as it is already in the list.
    lvList->editItem(row, 0);
    UpdateStatusBar();
}

void TViewPortsListF::acVPToMapWindowExecute()
{
    TViewPort_ *viewPort = SelectedViewPort();
    if (!viewPort)
        return;
    TMapWindow_ *window = ChooseMapWindow();
    if (!window)
        return;
    window->SetViewPort(viewPort, 1);
    window->Refresh();
}

void TViewPortsListF::acVPToAllMapWindowsExecute()
{
    TViewPort_ *viewPort = SelectedViewPort();
    if (!viewPort || !Application || !Application->GetMapWindows())
        return;
    Application->PushCursor(crHourGlass);
    TMapWindows_ *windows = Application->GetMapWindows();
    // The hourglass must be popped on failure too; the exception is then passed on to the wrapper
    // that shows its message. Windows handled before the failure keep the new viewport.
    try {
        for (int i = 0; i < windows->Count(); ++i) {
            windows->Items(i)->SetViewPort(viewPort, 0);
            windows->Items(i)->Refresh();
        }
    } catch (...) {
        Application->PopCursor();
        throw;
    }
    Application->PopCursor();
}

void TViewPortsListF::acRenameExecute()
{
    // Only opens the editor; the new name arrives later through the delegate and lvListEdited.
    const QList<QTreeWidgetItem *> rows = lvList->selectedItems();
    if (!rows.isEmpty())
        lvList->editItem(rows.first(), 0);
}

// Checks a confirmed caption and, if it is acceptable, writes it to both the viewport and its row.
// It runs after the editor has closed, so the viewport may be gone by now.
void TViewPortsListF::lvListEdited(TViewPort_ *ViewPort, const QString &NewText)
{
    // The pointer must be found in both the rows and the project's list before it is dereferenced.
    QTreeWidgetItem *row = RowOf(ViewPort);
    if (!row || !ViewPorts || ViewPorts->TOwningList::IndexOf(ViewPort) < 0)
        return;
    // The name left as it was: nothing to do.
    if (AnsiCompareStr(row->text(0), NewText) == 0)
        return;
    // Trimming serves this test alone; an accepted name is stored with its spaces as typed.
    if (NewText.trimmed().isEmpty()) {
        ShowError(Text(QStringLiteral("msViewPortsEmptyName")));
        row->setText(0, ViewPort->Description);
        return;
    }
    // The scan includes the edited row itself. That works because the unchanged name was already
    // dealt with above, so the row's current text cannot match. On a duplicate the row still shows
    // its old name and nothing needs restoring.
    for (int i = 0; i < lvList->topLevelItemCount(); ++i)
        if (AnsiCompareStr(lvList->topLevelItem(i)->text(0), NewText) == 0) {
            ShowError(FormatMessage(Text(QStringLiteral("miViewPortsDuplicateName")), {NewText}));
            return;
        }
    ViewPort->Description = NewText;
    row->setText(0, NewText);
    MarkModified();
}

void TViewPortsListF::acDeleteExecute()
{
    const QList<QTreeWidgetItem *> rows = lvList->selectedItems();
    if (rows.isEmpty() || !ViewPorts)
        return;
    QTreeWidgetItem *row = rows.first();
    // The pointer has to be read before the row is deleted. The row goes first, so that no row
    // refers to a viewport that has left the list.
    TViewPort_ *viewPort = ViewPortOf(row);
    delete row;
    ViewPorts->Remove(viewPort);
    MarkModified();
    UpdateStatusBar();
    // Sets the commands again from whatever selection is left after the removal.
    lvListSelectItem();
}

void TViewPortsListF::acExportToXMLExecute()
{
    // Works on a copy of the stored settings, so a cancelled dialog changes nothing. After a
    // confirmed one, the file name and filter are kept as the starting point for the next export.
    TFileDialogCall call = SaveD;
    if (!ExecuteFileDialog(call) || !ViewPorts)
        return;
    SaveD.FileName = call.FileName;
    SaveD.FilterIndex = call.FilterIndex;
    const QString fileName = XmlFileName(call.FileName);
    QDomDocument document;
    document.appendChild(document.createProcessingInstruction(QStringLiteral("xml"), QStringLiteral("version=\"1.0\"")));
    QDomElement root = document.createElement(QStringLiteral("Project"));
    document.appendChild(root);
    ViewPorts->SaveToXML(root);
    // QSaveFile writes to a temporary file and replaces the target on commit, so a failed write
    // leaves an existing file as it was. The condition stops at the first step that fails, and
    // errorString then describes it.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(document.toByteArray(2)) < 0 || !file.commit())
        ShowError(fileName + QStringLiteral("\r\n") + file.errorString());
}

void TViewPortsListF::acImportFromXMLExecute()
{
    TFileDialogCall call = OpenD;
    if (!ExecuteFileDialog(call) || !ViewPorts)
        return;
    OpenD.FileName = call.FileName;
    OpenD.FilterIndex = call.FilterIndex;
    const QString fileName = call.FileName;
    // Shared by both failures, an unreadable file and rejected content, so that each is reported
    // with the file name and its reason.
    const auto failed = [&](const QString &Reason) {
        ShowError(FormatMessage(Text(QStringLiteral("msViewPortsImportError")), {fileName, Reason}));
    };
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        failed(file.errorString());
        return;
    }
    // Taken before the import so that a file which adds no viewport does not mark the project as
    // modified.
    const int before = ViewPorts->Count();
    QString reason;
    if (!ViewPorts->ImportFromXML(file.readAll(), reason)) {
        failed(reason);
        return;
    }
    FillRows();
    UpdateStatusBar();
    if (ViewPorts->Count() != before)
        MarkModified();
}

void TViewPortsListF::acHelpExecute()
{
    if (IHelpViewer *viewer = HelpViewer())
        viewer->ShowTopic(ProgramHelpFile(), HelpContextOf(this));
}

void TViewPortsListF::FormDestroy()
{
    // Makes a second call harmless, since the destructor calls this method even if it has already
    // run.
    if (FDestroyed)
        return;
    FDestroyed = true;
    SaveFormPlacement(ViewPortsListSettingsKey, this);
    TRegistry reg;
    // If the key cannot be opened, the widths are not stored and no message appears.
    if (!reg.OpenKey(ColumnsKey(this), true))
        return;
    for (int c = 0; c < ColumnCount; ++c)
        reg.WriteInteger(QStringLiteral("Column%1").arg(c), lvList->columnWidth(c));
}

// Without an owner the application's main form serves as parent. The form lives on the stack, so
// leaving this function destroys it and thereby saves its placement and column widths.
void ShowViewPortsList(QWidget *Owner, IMapWindowsHost *Application)
{
    TViewPortsListF form(Owner ? Owner : (Application ? Application->GetMainForm() : nullptr), Application);
    form.Fill();
    ShowModal(&form);
}
