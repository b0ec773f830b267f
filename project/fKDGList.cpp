/*
 * Runs the modal window that lists a project's cartodiagrams and the small dialog that asks for a
 * name and description. The rows carry plain pointers to items that belong to the project's list,
 * so a row must not outlive its item, and adding or deleting has to change the tree and the list
 * together. The constructor leaves the tree empty; FillRows loads it before the window is shown.
 * The add, edit and delete handlers mark the project as modified once a change has gone through,
 * and UpdateCommands derives the enabled state of the commands from the selection and the project.
 */
#include "foundation/uClassesEx.h"
#include "project/fKDGList.h"

#include "project/uProjectDataTree.h"
#include "foundation/uHTMLHelpHook.h"
#include "platform/uModalRunner.h"
#include "project/fEditKDG.h"
#include "project/fGetTable.h"
#include "project/uKDGList.h"
#include "project/uKDGPictures.h"
#include "project/uMRProject.h"
#include "project/uProjectHost.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The item pointer sits in column 0 under this role; AddRow writes it and KDGItemOf reads it.
constexpr int KDGItemRole = Qt::UserRole;

// The pointer travels through the variant as void *, so it must be read back as exactly the type
// AddRow stored. A null row, or one without data, gives a null pointer.
TKDGItem_ *KDGItemOf(const QTreeWidgetItem *Row)
{
    return Row ? static_cast<TKDGItem_ *>(Row->data(0, KDGItemRole).value<void *>()) : nullptr;
}

// Gives the key itself when there is no application or no language manager. A free function, so
// that the list window and the name dialog can share it.
QString HostText(IProjectHost *Application, const QString &Key)
{
    if (Application)
        if (ComPtr<IMRLanguageManager> lm = Application->LanguageManager())
            return lm->getText(Key);
    return Key;
}

// A command of the window: a failure of the outside definitions ends it with an error message, the way the
// application shows errors, instead of leaving through the event loop.
void RunListCommand(const std::function<void()> &Command)
{
    // Catches Exception and what derives from it; an exception of another kind passes through.
    try {
        Command();
    } catch (const Exception &E) {
        MessageDlg(E.Message(), TMsgDlgType::mtError, mbOK);
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// The list window

TKDGListF::TKDGListF(QWidget *Owner, IProjectHost *Application)
    : TFormEx(Owner ? Owner->window() : nullptr), App(Application)
{
    setObjectName(QStringLiteral("KDGListF"));
    SetHelpContext(this, KDGListHelpContext);
    setWindowTitle(Text(QStringLiteral("caKDGListCaption")));

    // Makes one command with its texts and adds it to the window, so that a shortcut works
    // wherever the focus is inside the window. A null Handler leaves the command unconnected; Help
    // and Close use that and connect their own lambdas, which are no member functions of the form.
    auto action = [this](const char *Name, const QString &Caption, const QString &Hint, void (TKDGListF::*Handler)()) {
        auto *a = new QAction(Caption, this);
        a->setObjectName(QLatin1String(Name));
        a->setToolTip(Hint);
        a->setStatusTip(Hint);
        if (Handler)
            connect(a, &QAction::triggered, this,
                    [this, Handler] { RunListCommand([this, Handler] { (this->*Handler)(); }); });
        addAction(a);
        return a;
    };
    acAdd = action("acAdd", Text(QStringLiteral("caKDGListAdd")), Text(QStringLiteral("shKDGListAdd")),
                   &TKDGListF::acAddExecute);
    acEdit = action("acEdit", Text(QStringLiteral("caKDGListEdit")), Text(QStringLiteral("shKDGListEdit")),
                    &TKDGListF::acEditExecute);
    acDelete = action("acDelete", Text(QStringLiteral("caKDGListDelete")), Text(QStringLiteral("shKDGListDelete")),
                      &TKDGListF::acDeleteExecute);
    QString help = QStringLiteral("btHelp");
    // The help text is looked up with a form number, which Text does not offer, so the language
    // manager is asked directly; without one the key stays as the caption.
    if (App)
        if (ComPtr<IMRLanguageManager> lm = App->LanguageManager())
            help = lm->getFormText(help, 1);
    acHelp = action("acHelp", help, help, nullptr);
    acHelp->setShortcut(QKeySequence(Qt::Key_F1));
    acHelp->setShortcutContext(Qt::WindowShortcut);
    connect(acHelp, &QAction::triggered, this, [] { ApplicationHelpContext(KDGListHelpContext); });
    acClose = action("acClose", Text(QStringLiteral("btClose")), QString(), nullptr);
    connect(acClose, &QAction::triggered, this, [this] { SetModalResult(this, mrClose); });

    mmKDG = new QMenuBar(this);
    mmKDG->setObjectName(QStringLiteral("mmKDG"));
    // Keeps the menu inside this window on desktops that would otherwise move it into a global
    // menu bar.
    mmKDG->setNativeMenuBar(false);
    miKDG = mmKDG->addMenu(Text(QStringLiteral("caKDGListMenu")));
    miKDG->setObjectName(QStringLiteral("miKDG"));
    miKDG->addActions({acAdd, acEdit, acDelete});
    miKDG->addSeparator();
    miKDG->addAction(acHelp);
    miKDG->addSeparator();
    miKDG->addAction(acClose);
    tbKDG = new QToolBar(this);
    tbKDG->setObjectName(QStringLiteral("tbKDG"));
    tbKDG->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tbKDG->addActions({acAdd, acEdit, acDelete});
    tbKDG->addSeparator();
    tbKDG->addAction(acHelp);

    lvKDG = new QTreeWidget(this);
    lvKDG->setObjectName(QStringLiteral("lvKDG"));
    lvKDG->setColumnCount(3);
    lvKDG->setHeaderLabels({Text(QStringLiteral("txName")), Text(QStringLiteral("txDescription")),
                            Text(QStringLiteral("caKDGListSegCount"))});
    lvKDG->headerItem()->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    lvKDG->header()->setSectionsClickable(false);
    // Rows stay in the order of the project's list, with a new item last in both.
    lvKDG->setSortingEnabled(false);
    lvKDG->setRootIsDecorated(false);
    lvKDG->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvKDG->setSelectionMode(QAbstractItemView::SingleSelection);
    lvKDG->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvKDG->setIconSize(QSize(16, 16));
    // Grid lines between the cells. A rule for the items replaces the style's drawing of a chosen row, so the
    // chosen row gets its colours here too (without them its text was drawn in the colour of its background).
    SetReportGridLines(lvKDG);
    lvKDG->setColumnWidth(0, 180);
    lvKDG->setColumnWidth(1, 240);

    auto *main = new QVBoxLayout(this);
    main->setMenuBar(mmKDG);
    main->addWidget(tbKDG);
    main->addWidget(lvKDG, 1);
    resize(560, 340);

    connect(lvKDG, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateCommands(); });
    connect(lvKDG, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (acEdit->isEnabled())
            acEditExecute();
    });
    // The tree is still empty here, so Edit and Delete start disabled; Add depends on whether
    // there is a project with a list.
    UpdateCommands();
}

QString TKDGListF::Text(const QString &Key) const
{
    return HostText(App, Key);
}

// Looked up afresh on each call and not kept; null when the application, its project or the list
// is missing, and the callers check for that.
TKDGList_ *TKDGListF::List() const
{
    TMRProject_ *project = App ? App->GetProject() : nullptr;
    return project ? project->KDGList() : nullptr;
}

TKDGItem_ *TKDGListF::SelectedItem() const
{
    const QList<QTreeWidgetItem *> rows = lvKDG->selectedItems();
    return rows.isEmpty() ? nullptr : KDGItemOf(rows.first());
}

// Must be called after changes that may not alter the selection, such as filling an empty tree;
// selection changes reach it through the signal.
void TKDGListF::UpdateCommands()
{
    const bool selected = SelectedItem() != nullptr;
    acAdd->setEnabled(List() != nullptr);
    acEdit->setEnabled(selected);
    acDelete->setEnabled(selected);
}

// Copies the definition's current values into the cells, for a new row as well as after an edit.
// The row must already carry its item, since the pointer is used without a check.
void TKDGListF::ShowRow(QTreeWidgetItem *Row)
{
    IMRKDGDef *d = KDGItemOf(Row)->Definition.get();
    Row->setIcon(0, QIcon(KDGTypePicture(d->type(), 16)));
    Row->setText(0, d->name());
    Row->setText(1, d->description());
    Row->setText(2, QString::number(d->segmentCount()));
    Row->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
}

QTreeWidgetItem *TKDGListF::AddRow(TKDGItem_ *Item)
{
    // Creating the row with the tree as parent appends it at the end and gives it to the tree. The
    // item is just referenced, and its pointer must be stored before ShowRow reads it.
    auto *row = new QTreeWidgetItem(lvKDG);
    row->setData(0, KDGItemRole, QVariant::fromValue<void *>(Item));
    ShowRow(row);
    return row;
}

void TKDGListF::FillRows()
{
    // Clearing first lets the method be called again without doubling the rows.
    lvKDG->clear();
    if (TKDGList_ *list = List())
        for (int i = 0; i < list->Count(); ++i)
            AddRow(list->GetItem(i));
    UpdateCommands();
}

// Asks in three steps for name, table and definition. The new item joins the project's list after
// the last one, so cancelling at any step leaves the project as it was.
void TKDGListF::acAddExecute()
{
    TKDGList_ *list = List();
    if (!list)
        return;
    QString name, description;
    if (!EditKDGNameDescription(this, name, description, App, 0))
        return;
    IProjectDataItem *table = nullptr;
    if (!SelectDataTable(this, App, Text(QStringLiteral("caMLIKDGSelectTable")), table, true))
        return;
    // Until it is handed to the list the item belongs to this function, and an early return or an
    // exception frees it.
    auto item = std::make_unique<TKDGItem_>();
    IMRKDGDef *d = item->Definition.get();
    d->setName(name);
    d->setDescription(description);
    // Going on without a table is allowed for; the definition then keeps the database and table
    // names it was created with.
    if (table) {
        d->setDatabaseName(table->GetDatabaseName());
        d->setTableName(table->GetTableName());
    }
    if (!EditKDG(this, App, item.get(), table))
        return; // the item is freed
    // The number is taken after the editor was accepted, so a cancelled cartodiagram uses none,
    // and before the item joins the list.
    d->setKdgId(list->NextFreeID());
    // The row has to be made before the move, because item is null afterwards. The stored pointer
    // stays good, as moving a unique_ptr does not move the object.
    QTreeWidgetItem *row = AddRow(item.get());
    list->Append(std::move(item));
    // Leaves the new row as the one selected, so Edit and Delete apply to it right away.
    lvKDG->clearSelection();
    lvKDG->setCurrentItem(row);
    row->setSelected(true);
    if (App)
        App->MarkProjectModified();
    UpdateCommands();
}

void TKDGListF::acEditExecute()
{
    const QList<QTreeWidgetItem *> rows = lvKDG->selectedItems();
    TKDGItem_ *item = rows.isEmpty() ? nullptr : KDGItemOf(rows.first());
    if (!item)
        return;
    IMRKDGDef *d = item->Definition.get();
    IProjectDataItem *table = nullptr;
    // The table is found by its joined name: database "Atlas" and table "Towns" are looked up as
    // "Atlas.Towns". Without an application or data tree the editor gets a null table.
    if (IProjectDataTree *tree = App ? App->ProjectDataTree() : nullptr)
        table = tree->FindTable(d->databaseName() + QLatin1Char('.') + d->tableName());
    // The editor works on the list's own item, not on a copy. When it returns false the row is not
    // redrawn and the project not marked, so this relies on the item being unchanged then.
    if (!EditKDG(this, App, item, table))
        return;
    // Name, description, type and segment count may all have changed, so the whole row is written
    // again before the application is told to refresh this cartodiagram by its number.
    ShowRow(rows.first());
    if (App) {
        App->RefreshKDG(d->kdgId());
        App->MarkProjectModified();
    }
}

void TKDGListF::acDeleteExecute()
{
    TKDGList_ *list = List();
    const QList<QTreeWidgetItem *> rows = lvKDG->selectedItems();
    TKDGItem_ *item = rows.isEmpty() ? nullptr : KDGItemOf(rows.first());
    // -1 stands for no list, no selected row or an item the list does not hold; nothing is deleted
    // in these cases.
    const int index = list && item ? list->IndexOf(item) : -1;
    if (index < 0)
        return;
    // A cartodiagram that the application reports as used is kept, and the user gets a beep and a
    // message instead.
    if (App && App->UsesKDG(item->Definition->kdgId())) {
        Beep();
        TMessageCall call;
        call.Text = Text(QStringLiteral("msNoDeleteKDG"));
        call.Icon = 16;
        call.Buttons = mbOK;
        ShowMessageCall(call);
        return;
    }
    // The row goes before its item, so the tree does not hold a pointer to an item that has been
    // deleted. Removing a row can also move the selection to a neighbour, hence the clearing;
    // index was found beforehand and is still right for the list.
    delete rows.first();
    lvKDG->clearSelection();
    list->Delete(index);
    if (App)
        App->MarkProjectModified();
    UpdateCommands();
}

// ---------------------------------------------------------------------------------------------------------------
// The name dialog

TKDGNameF::TKDGNameF(QWidget *Owner, IProjectHost *Application) : TFormEx(Owner ? Owner->window() : nullptr)
{
    setObjectName(QStringLiteral("KDGNameF"));
    SetHelpContext(this, KDGNameHelpContext);
    setWindowTitle(HostText(Application, QStringLiteral("caMLIKDGName_Descr")));
    laName = new QLabel(HostText(Application, QStringLiteral("caCTWName")), this);
    laName->setObjectName(QStringLiteral("laName"));
    eName = new QLineEdit(this);
    eName->setObjectName(QStringLiteral("eName"));
    // As buddy, the edit field gets the focus when the label's mnemonic is pressed.
    laName->setBuddy(eName);
    laDescr = new QLabel(HostText(Application, QStringLiteral("caCTWDescr")), this);
    laDescr->setObjectName(QStringLiteral("laDescr"));
    eDescr = new QLineEdit(this);
    eDescr->setObjectName(QStringLiteral("eDescr"));
    laDescr->setBuddy(eDescr);
    btOK = new QPushButton(HostText(Application, QStringLiteral("btOK")), this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btOK->setDefault(true);
    btCancel = new QPushButton(HostText(Application, QStringLiteral("btCancel")), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    btCancel->setAutoDefault(false);
    btHelp = new QPushButton(HostText(Application, QStringLiteral("btHelp")), this);
    btHelp->setObjectName(QStringLiteral("btHelp"));
    btHelp->setAutoDefault(false);

    auto *main = new QVBoxLayout(this);
    main->addWidget(laName);
    main->addWidget(eName);
    main->addWidget(laDescr);
    main->addWidget(eDescr);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);
    buttons->addWidget(btHelp);
    main->addLayout(buttons);
    // The height comes from the layout, so this has to follow once all widgets are in it; just the
    // width of 360 is fixed.
    resize(360, sizeHint().height());

    connect(btOK, &QPushButton::clicked, this, [this] { SetModalResult(this, mrOk); });
    connect(btCancel, &QPushButton::clicked, this, [this] { SetModalResult(this, mrCancel); });
    connect(btHelp, &QPushButton::clicked, this, [] { ApplicationHelpContext(KDGNameHelpContext); });
}

// ---------------------------------------------------------------------------------------------------------------

int ShowKDGListWindow(QWidget *Owner, IProjectHost *Application)
{
    TKDGListF form(Owner, Application);
    // The form lives on the stack, so the window and its rows are freed on return. The modal
    // result is not looked at, because the commands have already changed the project.
    form.FillRows();
    ShowModal(&form);
    return 0;
}

bool EditKDGNameDescription(QWidget *Owner, QString &Name, QString &Description, IProjectHost *Application, qint32)
{
    TKDGNameF form(Owner, Application);
    form.eName->setText(Name);
    form.eDescr->setText(Description);
    if (ShowModal(&form) != mrOk)
        return false;
    // After anything but OK both strings keep the caller's values.
    Name = form.eName->text();
    Description = form.eDescr->text();
    return true;
}
