/*
 * Shows a window over a working copy of a list of named expressions and returns the chosen item's
 * index, and a small dialog for one item's name and description. An entry routine stores the test
 * context (data item, outside table or model node) in the form and calls Execute, which copies the
 * caller's list in, fills the rows, runs the window and copies the list back on OK. Rows hold
 * pointers to the working copy's items, and FShown is the item whose text stands in the box. Typed
 * text reaches it through CommitExpression, which must run before FShown changes.
 */
#include "project/fExpressList.h"

#include "project/uProjectDataTree.h"
#include "foundation/uHTMLHelpHook.h"
#include "platform/uModalRunner.h"
#include "project/fFormixEditor.h"
#include "project/uKDGList.h"
#include "project/uMRProject.h"
#include "project/uProjectHost.h"

#include <QAction>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr qint32 ExpressListHelpContext = 7100;
constexpr int ItemRole = Qt::UserRole;

// A row carries its item as an untyped pointer under ItemRole and does not own it, so the pointer
// must not be used once the item has left List. A null row gives null, which lets callers pass on
// an empty selection unchecked.
TExpressionItem_ *ItemOf(const QTreeWidgetItem *Row)
{
    return Row ? static_cast<TExpressionItem_ *>(Row->data(0, ItemRole).value<void *>()) : nullptr;
}

// The rectangle of a window or control on the screen.
QRect ScreenRect(const QWidget *Widget)
{
    if (Widget->isWindow())
        return Widget->frameGeometry();
    return QRect(Widget->mapToGlobal(QPoint(0, 0)), Widget->size());
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// The list window

TExpressListF::TExpressListF(QWidget *Owner, IProjectHost *Application)
    : TFormEx(Owner ? Owner->window() : nullptr), App(Application)
{
    setObjectName(QStringLiteral("ExpressListF"));
    SetHelpContext(this, ExpressListHelpContext);

    laExpressions = new QLabel(this);
    laExpressions->setObjectName(QStringLiteral("laExpressions"));
    lvExp = new QTreeWidget(this);
    lvExp->setObjectName(QStringLiteral("lvExp"));
    lvExp->setColumnCount(2);
    lvExp->setRootIsDecorated(false);
    lvExp->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvExp->setSelectionMode(QAbstractItemView::SingleSelection);
    lvExp->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvExp->setContextMenuPolicy(Qt::CustomContextMenu);
    laExpression = new QLabel(this);
    laExpression->setObjectName(QStringLiteral("laExpression"));
    meExp = new QPlainTextEdit(this);
    meExp->setObjectName(QStringLiteral("meExp"));
    meExp->setTabChangesFocus(true);
    meExp->installEventFilter(this);

    // Each command is one action shared by shortcut, popup menu and button. Adding it to the form
    // itself is what makes its shortcut work while the popup menu is closed.
    auto action = [this](const char *Name, QKeySequence Shortcut, void (TExpressListF::*Handler)()) {
        auto *a = new QAction(this);
        a->setObjectName(QLatin1String(Name));
        a->setShortcut(Shortcut);
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
        connect(a, &QAction::triggered, this, [this, Handler] { (this->*Handler)(); });
        return a;
    };
    acNew = action("acNew", QKeySequence(Qt::CTRL | Qt::Key_N), &TExpressListF::acNewExecute);
    acCopy = action("acCopy", QKeySequence(), &TExpressListF::acCopyExecute);
    acRename = action("acRename", QKeySequence(Qt::ALT | Qt::Key_Return), &TExpressListF::acRenameExecute);
    acEdit = action("acEdit", QKeySequence(Qt::CTRL | Qt::Key_E), &TExpressListF::acEditExecute);
    acDelete = action("acDelete", QKeySequence(), &TExpressListF::acDeleteExecute);
    acNone = action("acNone", QKeySequence(), &TExpressListF::acNoneExecute);
    pmExp = new QMenu(this);
    pmExp->setObjectName(QStringLiteral("pmExp"));
    pmExp->addActions({acNew, acCopy, acRename, acEdit, acDelete, acNone});

    // A button made with an action triggers it and mirrors its caption and enabled state through
    // the changed signal, so Execute sets these captions on the actions alone. OK, Cancel and Help
    // pass no action and get their texts and handlers separately.
    auto button = [this](const char *Name, QAction *Action) {
        auto *b = new QPushButton(this);
        b->setObjectName(QLatin1String(Name));
        b->setAutoDefault(false);
        if (Action) {
            connect(b, &QPushButton::clicked, Action, &QAction::trigger);
            connect(Action, &QAction::changed, b, [b, Action] {
                b->setEnabled(Action->isEnabled());
                b->setText(Action->text());
            });
        }
        return b;
    };
    btNew = button("btNew", acNew);
    btCopy = button("btCopy", acCopy);
    btRename = button("btRename", acRename);
    btEdit = button("btEdit", acEdit);
    btDelete = button("btDelete", acDelete);
    btNone = button("btNone", acNone);
    btOK = button("btOK", nullptr);
    btOK->setDefault(true);
    btCancel = button("btCancel", nullptr);
    btHelp = button("btHelp", nullptr);

    auto *left = new QVBoxLayout;
    left->addWidget(laExpressions);
    left->addWidget(lvExp, 3);
    left->addWidget(laExpression);
    left->addWidget(meExp, 1);
    auto *right = new QVBoxLayout;
    for (QPushButton *b : {btNew, btCopy, btRename, btEdit, btDelete, btNone})
        right->addWidget(b);
    right->addStretch(1);
    for (QPushButton *b : {btOK, btCancel, btHelp})
        right->addWidget(b);
    auto *main = new QHBoxLayout(this);
    main->addLayout(left, 1);
    main->addLayout(right);
    resize(520, 400);

    connect(lvExp, &QTreeWidget::itemSelectionChanged, this, [this] { SelectionChanged(); });
    connect(lvExp, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (acEdit->isEnabled())
            acEditExecute();
    });
    connect(lvExp, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &P) { pmExp->popup(lvExp->viewport()->mapToGlobal(P)); });
    // OK can be triggered without the focus leaving the box first, so the text is committed here
    // and not left to the focus event.
    connect(btOK, &QPushButton::clicked, this, [this] {
        CommitExpression();
        SetModalResult(this, mrOk);
    });
    connect(btCancel, &QPushButton::clicked, this, [this] { SetModalResult(this, mrCancel); });
    connect(btHelp, &QPushButton::clicked, this, [] { ApplicationHelpContext(ExpressListHelpContext); });
}

QString TExpressListF::Text(const QString &Key) const
{
    if (App)
        if (ComPtr<IMRLanguageManager> lm = App->LanguageManager())
            return lm->getText(Key);
    return Key;
}

bool TExpressListF::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == meExp && Event->type() == QEvent::FocusOut)
        CommitExpression();
    return TFormEx::eventFilter(Watched, Event);
}

// Goes by the selected rows and not by the current one, since in Qt a row can stay current after
// its selection was cleared.
TExpressionItem_ *TExpressListF::SelectedItem() const
{
    const QList<QTreeWidgetItem *> rows = lvExp->selectedItems();
    return rows.isEmpty() ? nullptr : ItemOf(rows.first());
}

QTreeWidgetItem *TExpressListF::AddRow(TExpressionItem_ *Item)
{
    auto *row = new QTreeWidgetItem(lvExp);
    row->setText(0, Item->Name);
    row->setText(1, Item->Description);
    row->setData(0, ItemRole, QVariant::fromValue<void *>(Item));
    return row;
}

// Clearing an existing selection runs SelectionChanged with no row, which commits the box and
// empties it; setting the new row then runs it again and loads the new item. A null row only
// clears.
void TExpressListF::SelectRow(QTreeWidgetItem *Row)
{
    lvExp->clearSelection();
    if (Row) {
        lvExp->setCurrentItem(Row);
        Row->setSelected(true);
        lvExp->scrollToItem(Row);
    }
}

// FShown is looked up in List before it is dereferenced, so an item deleted meanwhile is not
// written to. The comparison leaves an unchanged item alone.
void TExpressListF::CommitExpression()
{
    if (FShown && List.IndexOf(FShown) >= 0 && meExp->toPlainText() != FShown->Expression)
        FShown->Expression = meExp->toPlainText();
}

void TExpressListF::SelectionChanged()
{
    // The box still holds the old item's text here. When B is selected after A, the commit has to
    // write to A before FShown becomes B; the other way round A's text would end up in B.
    CommitExpression();
    FShown = SelectedItem();
    meExp->setPlainText(FShown ? FShown->Expression : QString());
    UpdateCommands();
}

// The edit box is disabled along with the four commands, since without a selection FShown is null
// and typed text would have no item to go to.
void TExpressListF::UpdateCommands()
{
    const bool selected = SelectedItem() != nullptr;
    acNew->setEnabled(true);
    acNone->setEnabled(true);
    for (QAction *a : {acCopy, acRename, acEdit, acDelete})
        a->setEnabled(selected);
    for (QPushButton *b : {btCopy, btRename, btEdit, btDelete})
        b->setEnabled(selected);
    btNew->setEnabled(true);
    btNone->setEnabled(true);
    meExp->setEnabled(selected);
}

// Centres the window over the given control, then pushes it back into the screen's work area.
// CenterOn and the choice of screen both depend on the host's main form; without one the primary
// screen serves for both.
void TExpressListF::Place(QWidget *CenterOn)
{
    QWidget *main = App ? App->GetMainForm() : nullptr;
    QRect over;
    if (main)
        over = ScreenRect(CenterOn ? CenterOn : main);
    else if (QScreen *primary = QGuiApplication::primaryScreen())
        over = primary->geometry();
    QRect frame(QPoint(0, 0), frameGeometry().size().expandedTo(size()));
    frame.moveCenter(over.center());
    QScreen *screen = main ? QGuiApplication::screenAt(ScreenRect(main).center()) : nullptr;
    if (!screen && main)
        screen = main->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect work = screen->availableGeometry();
        // Left and top are corrected before right and bottom, so for a window larger than the work
        // area the right and bottom edges win. A 400 pixel wide frame centred at x 1900 spans 1701
        // to 2100; on a work area ending at 1919 it moves to 1520 to 1919.
        if (frame.left() < work.left())
            frame.moveLeft(work.left());
        if (frame.top() < work.top())
            frame.moveTop(work.top());
        if (frame.right() > work.right())
            frame.moveRight(work.right());
        if (frame.bottom() > work.bottom())
            frame.moveBottom(work.bottom());
    }
    move(frame.topLeft());
}

// The steps keep a fixed order: the copy first, as the rows point into it, then captions, rows,
// the first selection and the placing. Rows are added without clearing old ones, so a form serves
// for one call, as the entry routines use it. Cancel returns before the caller's list is touched.
int TExpressListF::Execute(QWidget *CenterOn, TExpressionList_ *Caller, const QString &InitialText)
{
    if (Caller)
        List.Assign(*Caller);

    setWindowTitle(Text(QStringLiteral("caExsListCaption")));
    btOK->setText(Text(QStringLiteral("btOK")));
    btCancel->setText(Text(QStringLiteral("btCancel")));
    btHelp->setText(Text(QStringLiteral("btHelp")));
    lvExp->setHeaderLabels({Text(QStringLiteral("txName")), Text(QStringLiteral("txDescription"))});
    laExpressions->setText(Text(QStringLiteral("caExsListExpressions")));
    laExpression->setText(Text(QStringLiteral("caExsListExpression")));
    const std::pair<QAction *, const char *> captions[] = {
        {acNew, "caExsListNewExp"},       {acCopy, "caExsListCopyExp"}, {acRename, "caExsListRenameExp"},
        {acEdit, "caExsListEditExp"},     {acDelete, "caExsListDelExp"}, {acNone, "caExsListNoneExp"},
    };
    for (const auto &[a, key] : captions)
        a->setText(Text(QLatin1String(key)));

    {
        // Items with an empty name stay in List but get no row, so a row's number can differ from
        // its item's index: with items "" and "A", A is row 0 and index 1. Signals are blocked
        // while the rows come in.
        QSignalBlocker block(lvExp);
        for (int i = 0; i < List.Count(); ++i)
            if (!List.GetItem(i)->Name.isEmpty())
                AddRow(List.GetItem(i));
    }

    // A reference such as >Area< selects the item of that name, or nothing if the name is unknown.
    // Other non-empty text becomes a new item under a generated unique name and is selected, so OK
    // stores it as a named expression; after cancel it is gone with the working copy.
    if (IsExpressionRef(InitialText)) {
        const int index = List.IndexOfName(StripExpressionRef(InitialText));
        TExpressionItem_ *item = index >= 0 ? List.GetItem(index) : nullptr;
        for (int r = 0; item && r < lvExp->topLevelItemCount(); ++r)
            if (ItemOf(lvExp->topLevelItem(r)) == item)
                SelectRow(lvExp->topLevelItem(r));
    } else if (!InitialText.isEmpty()) {
        const int index = List.Add(List.MakeUniqueName(Text(QStringLiteral("caExsListDefName"))), InitialText, QString());
        SelectRow(AddRow(List.GetItem(index)));
    }
    // Called directly because it may be that no row was selected above; the box and the commands
    // still need their starting state.
    SelectionChanged();
    Place(CenterOn);

    if (ShowModal(this) != mrOk)
        return -1;
    CommitExpression();
    TExpressionItem_ *selected = SelectedItem();
    // Taken from the working copy, the index also holds for the caller's list, which becomes a
    // copy of it just below. -2 means OK with nothing selected, as distinct from -1 for cancel.
    const int result = selected ? List.IndexOf(selected) : -2;
    if (Caller) {
        // The old names have to be noted by ID before Assign overwrites them; the comparison with
        // the new list afterwards yields the renames.
        const QHash<qint32, QString> before = ExpressionNamesByID(*Caller);
        Caller->Assign(List);
        // Cartodiagrams name the first list's expressions: a renamed one is shown by its new name.
        TMRProject_ *project = App ? App->GetProject() : nullptr;
        if (project && Caller == project->Expressions1() && project->KDGList())
            project->KDGList()->RenameExpressions(ExpressionRenames(before, *Caller));
    }
    if (App)
        App->MarkProjectModified();
    return result;
}

// The name dialog comes first, with ID -1 since the item does not exist yet, and cancelling it
// adds nothing. Cancelling the expression editor afterwards leaves the new item in the list with
// an empty expression.
void TExpressListF::acNewExecute()
{
    QString name = List.MakeUniqueName(Text(QStringLiteral("caExsListDefName")));
    QString description;
    ComPtr<IMRLanguageManager> lm = App ? App->LanguageManager() : ComPtr<IMRLanguageManager>();
    if (!EditExpressionProperties(this, lm.get(), name, -1, &List, description))
        return;
    const int index = List.Add(name, QString(), description);
    SelectRow(AddRow(List.GetItem(index)));
    acEditExecute();
}

void TExpressListF::acCopyExecute()
{
    TExpressionItem_ *item = SelectedItem();
    if (!item)
        return;
    // The copy is made from the item and not from the box, so text still being typed is written
    // back first.
    CommitExpression();
    const int index = List.Add(List.MakeUniqueName(item->Name), item->Expression, item->Description);
    SelectRow(AddRow(List.GetItem(index)));
}

void TExpressListF::acRenameExecute()
{
    TExpressionItem_ *item = SelectedItem();
    if (!item)
        return;
    QString name = item->Name;
    QString description = item->Description;
    ComPtr<IMRLanguageManager> lm = App ? App->LanguageManager() : ComPtr<IMRLanguageManager>();
    if (!EditExpressionProperties(this, lm.get(), name, item->ID, &List, description))
        return;
    item->Name = name;
    item->Description = description;
    QTreeWidgetItem *row = lvExp->selectedItems().value(0);
    if (row) {
        row->setText(0, name);
        row->setText(1, description);
    }
}

// Edits a copy of the text in the test context the entry routine has set: an outside table goes
// before a model node, and with neither the data item is used, which may be null. Cancel leaves
// the item as it was.
void TExpressListF::acEditExecute()
{
    TExpressionItem_ *item = SelectedItem();
    if (!item)
        return;
    CommitExpression();
    QString text = item->Expression;
    bool edited;
    if (OutsideTable)
        edited = EditExpressionForOutsideTable(this, App, text, OutsideTable);
    else if (ModelNode >= 0)
        edited = EditExpressionForModel(this, App, text, ModelNode, ModelName);
    else
        edited = EditExpressionForDataItem(this, App, text, DataItem);
    if (!edited || List.IndexOf(item) < 0)
        return;
    item->Expression = text;
    // The box must follow at once, or the next commit would see a difference and write the old
    // text back over the new one.
    if (FShown == item)
        meExp->setPlainText(text);
}

void TExpressListF::acDeleteExecute()
{
    QTreeWidgetItem *row = lvExp->selectedItems().value(0);
    TExpressionItem_ *item = ItemOf(row);
    if (!item)
        return;
    // A layer that draws with the expression would lose it at the next save: the deletion is refused, naming them.
    if (const QStringList layers = App ? App->LayersUsingExpression(item->ID) : QStringList(); !layers.isEmpty()) {
        Beep();
        TMessageCall call;
        call.Text = FormatMessage(Text(QStringLiteral("msNoDeleteExpression")),
                                  {item->Name, QLatin1Char('"') + layers.join(QStringLiteral("\", \"")) +
                                                   QLatin1Char('"')});
        call.Icon = 16;
        call.Buttons = mbOK;
        ShowMessageCall(call);
        return;
    }
    {
        // Removing a row makes Qt choose another current row and report it. With the signals
        // blocked and FShown null, no handler runs while the item is gone and its row is not, and
        // nothing is committed to the deleted item. The selection is then cleared, so no neighbour
        // takes the deleted row's place.
        QSignalBlocker block(lvExp);
        FShown = nullptr;
        List.Delete(List.IndexOf(item));
        delete row;
        lvExp->clearSelection();
        lvExp->setCurrentItem(nullptr);
    }
    SelectionChanged();
}

void TExpressListF::acNoneExecute()
{
    lvExp->clearSelection();
    {
        QSignalBlocker block(lvExp);
        lvExp->setCurrentItem(nullptr);
    }
    SelectionChanged();
}

// ---------------------------------------------------------------------------------------------------------------
// Entry routines

int ShowExpressListForDataItem(QWidget *CenterOn, IProjectHost *Application, TExpressionList_ *List, qint32,
                               IProjectDataItem *Item, const QString &InitialText)
{
    TExpressListF form(CenterOn, Application);
    form.DataItem = Item;
    return form.Execute(CenterOn, List, InitialText);
}

int ShowExpressListForTable(QWidget *CenterOn, IProjectHost *Application, TExpressionList_ *List, qint32 ListNumber,
                            const ComPtr<IUnknown> &Table, const QString &InitialText)
{
    // No table is a valid case and opens the window without a test context, whereas a table the
    // data tree does not know gives -1, the same value as cancel.
    if (!Table)
        return ShowExpressListForDataItem(CenterOn, Application, List, ListNumber, nullptr, InitialText);
    IProjectDataTree *tree = Application ? Application->ProjectDataTree() : nullptr;
    IProjectDataItem *item = tree ? tree->FindByEntry(Table) : nullptr;
    if (!item)
        return -1;
    return ShowExpressListForDataItem(CenterOn, Application, List, ListNumber, item, InitialText);
}

int ShowExpressListForExtTable(QWidget *CenterOn, IProjectHost *Application, TExpressionList_ *List,
                               const ComPtr<IUnknown> &OutsideTable, const QString &InitialText)
{
    TExpressListF form(CenterOn, Application);
    form.OutsideTable = OutsideTable;
    return form.Execute(CenterOn, List, InitialText);
}

int ShowExpressListForModel(QWidget *CenterOn, IProjectHost *Application, TExpressionList_ *List,
                            qint32 ModelNode, const QString &ModelName, const QString &InitialText)
{
    TExpressListF form(CenterOn, Application);
    form.ModelName = ModelName;
    form.ModelNode = ModelNode;
    return form.Execute(CenterOn, List, InitialText);
}

// ---------------------------------------------------------------------------------------------------------------
// The name dialog

TExpPropertiesF::TExpPropertiesF(QWidget *Owner, IMRLanguageManager *LanguageManager)
    : TFormEx(Owner ? Owner->window() : nullptr), LanguageManager(LanguageManager)
{
    setObjectName(QStringLiteral("ExpPropertiesF"));
    SetHelpContext(this, ExpressListHelpContext);
    laName = new QLabel(this);
    laName->setObjectName(QStringLiteral("laName"));
    eName = new QLineEdit(this);
    eName->setObjectName(QStringLiteral("eName"));
    laDescription = new QLabel(this);
    laDescription->setObjectName(QStringLiteral("laDescription"));
    meDescription = new QPlainTextEdit(this);
    meDescription->setObjectName(QStringLiteral("meDescription"));
    meDescription->setTabChangesFocus(true);
    meDescription->installEventFilter(this);
    btOK = new QPushButton(this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btOK->setDefault(true);
    btCancel = new QPushButton(this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    btHelp = new QPushButton(this);
    btHelp->setObjectName(QStringLiteral("btHelp"));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);
    buttons->addWidget(btHelp);
    auto *main = new QVBoxLayout(this);
    main->addWidget(laName);
    main->addWidget(eName);
    main->addWidget(laDescription);
    main->addWidget(meDescription, 1);
    main->addLayout(buttons);
    resize(360, 240);

    setWindowTitle(Text(QStringLiteral("caExspropertiesCaption")));
    btOK->setText(Text(QStringLiteral("btOK")));
    btCancel->setText(Text(QStringLiteral("btCancel")));
    btHelp->setText(Text(QStringLiteral("btHelp")));
    laName->setText(Text(QStringLiteral("txName")));
    laDescription->setText(Text(QStringLiteral("txDescription")));

    connect(btOK, &QPushButton::clicked, this, [this] { btOKClick(); });
    connect(btCancel, &QPushButton::clicked, this, [this] { SetModalResult(this, mrCancel); });
    connect(btHelp, &QPushButton::clicked, this, [] { ApplicationHelpContext(ExpressListHelpContext); });
}

QString TExpPropertiesF::Text(const QString &Key) const
{
    return LanguageManager ? LanguageManager->getText(Key) : Key;
}

// Enter in the multi-line description acts as OK and is consumed, so it adds no line break;
// modifier keys are not looked at. Other keys reach the box.
bool TExpPropertiesF::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == meDescription && Event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(Event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            btOKClick();
            return true;
        }
    }
    return TFormEx::eventFilter(Watched, Event);
}

// The duplicate check skips the item whose ID is being edited, so an item may keep its own name.
// With no List set, only an empty name is refused.
void TExpPropertiesF::btOKClick()
{
    const QString name = eName->text();
    QString refusal;
    // An empty name would hide the item from the list window and let the next save pack it away.
    if (name.isEmpty())
        refusal = Text(QStringLiteral("msFormixEditorEmptyName"));
    else if (List && List->IndexOfNameExceptID(name, ID) >= 0)
        refusal = FormatMessage(Text(QStringLiteral("msFormixEditorDuplicateName")), {name});
    if (!refusal.isEmpty()) {
        MessageBox(this, refusal, QString(), MB_ICONERROR);
        eName->selectAll();
        eName->setFocus();
        return;
    }
    SetModalResult(this, mrOk);
}

bool EditExpressionProperties(QWidget *Owner, IMRLanguageManager *LanguageManager, QString &Name, qint32 ID,
                              TExpressionList_ *List, QString &Description)
{
    TExpPropertiesF form(Owner, LanguageManager);
    form.ID = ID;
    form.List = List;
    form.eName->setText(Name);
    form.meDescription->setPlainText(Description);
    if (ShowModal(&form) != mrOk)
        return false;
    Name = form.eName->text();
    Description = form.meDescription->toPlainText();
    return true;
}
