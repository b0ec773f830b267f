/*
 * Shows the actions grouped by category and edits their shortcuts directly on the live TAction_
 * objects, so each change takes effect before the form closes. Fill builds the groups, and a
 * chosen group refills the command list, whose current row decides which action ShowSelected
 * displays and the buttons change. A key typed in hkShortCut travels through OnChange to
 * hkShortCutChange, which looks up its present owner. The lists match rows to objects through
 * FShownGroups and FShownCommands, so widget and list must be filled in the same order. Fill must
 * run before the form is shown, and SaveChanges after it closes.
 */
#include "app/fEditShortCuts.h"

#include "app/uMirel32.h"
#include "foundation/uConvertTools.h"
#include "platform/uModalRunner.h"
#include "project/uMRProject.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

// ---------------------------------------------------------------------------------------------------------------
// Hot-key entry

THotKeyEdit::THotKeyEdit(QWidget *Parent)
    : QKeySequenceEdit(Parent)
{
}

// Stores the number and shows it as a key sequence. OnChange is not called from here, which lets
// hkShortCutChange empty the entry without calling itself again.
void THotKeyEdit::SetHotKey(int Value)
{
    FHotKey = Value;
    setKeySequence(ShortCutToKeySequence(Value));
}

bool THotKeyEdit::event(QEvent *Event)
{
    // Every key is the entry's own, Tab included.
    if (Event->type() == QEvent::KeyPress) {
        // Calling the handler directly bypasses QWidget's own key handling, which would use Tab
        // and Backtab to move the focus. Other event types still reach the base class.
        keyPressEvent(static_cast<QKeyEvent *>(Event));
        return true;
    }
    return QKeySequenceEdit::event(Event);
}

// Replaces the base class's recording of multi-key sequences: one press gives one complete value,
// and the next press overwrites it.
void THotKeyEdit::keyPressEvent(QKeyEvent *Event)
{
    // Accepted before the modifier test, so that even a lone Shift or Ctrl does not travel on to
    // the parent widget.
    Event->accept();
    switch (Event->key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_unknown:
        return; // a modifier waits for its key
    default:
        break;
    }
    // The value is stored first because the OnChange handler reads it back through HotKey().
    SetHotKey(KeyEventToShortCut(Event));
    if (OnChange)
        OnChange();
}

// The base handler is not called: it would time the end of a multi-key sequence, while here the
// entry was already finished on the press.
void THotKeyEdit::keyReleaseEvent(QKeyEvent *Event)
{
    Event->accept();
}

// ---------------------------------------------------------------------------------------------------------------
// Form

TEditShortCustF::TEditShortCustF(QWidget *Owner, TMirel32_ *Application)
    : TFormEx(Owner ? Owner->window() : nullptr)
    , FApplication(Application)
{
    setObjectName(QStringLiteral("EditShortCustF"));
    // Sets the object name and returns the widget with its own type, so creation, naming and
    // assignment fit in one expression.
    const auto named = [this](auto *w, const char *Name) {
        w->setObjectName(QLatin1String(Name));
        return w;
    };
    laGroups = named(new QLabel(this), "laGroups");
    lvGroups = named(new QListWidget(this), "lvGroups");
    laCommands = named(new QLabel(this), "laCommands");
    lbCommands = named(new QListWidget(this), "lbCommands");
    laDescription = named(new QLabel(this), "laDescription");
    mDescription = named(new QPlainTextEdit(this), "mDescription");
    laShortCut = named(new QLabel(this), "laShortCut");
    eShortCut = named(new QLineEdit(this), "eShortCut");
    laEditShortCut = named(new QLabel(this), "laEditShortCut");
    hkShortCut = named(new THotKeyEdit(this), "hkShortCut");
    laHotKeyValue = named(new QLabel(this), "laHotKeyValue");
    laCurrentShortCut = named(new QLabel(this), "laCurrentShortCut");
    laOwner = named(new QLabel(this), "laOwner");
    btAssign = named(new QPushButton(this), "btAssign");
    btDelete = named(new QPushButton(this), "btDelete");
    btReset = named(new QPushButton(this), "btReset");
    laSaveTo = named(new QLabel(this), "laSaveTo");
    cbSaveTo = named(new QComboBox(this), "cbSaveTo");
    btClose = named(new QPushButton(this), "btClose");
    btHelp = named(new QPushButton(this), "btHelp");

    laGroups->setBuddy(lvGroups);
    laCommands->setBuddy(lbCommands);
    laEditShortCut->setBuddy(hkShortCut);
    laSaveTo->setBuddy(cbSaveTo);
    // Two empty entries reserve indexes 0 and 1; Fill only sets their texts, and SaveChanges
    // depends on this order.
    cbSaveTo->addItem(QString());
    cbSaveTo->addItem(QString());
    eShortCut->setReadOnly(true);
    mDescription->setReadOnly(true);
    // Room for three text lines plus 12 pixels for the frame and margins: a line spacing of 16
    // gives 16 * 3 + 12 = 60.
    mDescription->setMaximumHeight(mDescription->fontMetrics().lineSpacing() * 3 + 12);
    for (QListWidget *list : {lvGroups, lbCommands}) {
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        list->setWordWrap(false);
        list->setMinimumWidth(200);
    }
    // An auto-default button would take over Enter when focused; with this off, btClose stays the
    // default button.
    for (QPushButton *b : {btAssign, btDelete, btReset, btHelp})
        b->setAutoDefault(false);
    btClose->setDefault(true);

    auto *groups = new QVBoxLayout;
    groups->addWidget(laGroups);
    groups->addWidget(lvGroups, 1);
    auto *commands = new QVBoxLayout;
    commands->addWidget(laCommands);
    commands->addWidget(lbCommands, 1);
    auto *lists = new QHBoxLayout;
    lists->addLayout(groups, 1);
    lists->addLayout(commands, 1);

    auto *keys = new QGridLayout;
    keys->addWidget(laShortCut, 0, 0);
    keys->addWidget(eShortCut, 0, 1);
    keys->addWidget(btDelete, 0, 2);
    keys->addWidget(laEditShortCut, 1, 0);
    keys->addWidget(hkShortCut, 1, 1);
    keys->addWidget(btAssign, 1, 2);
    keys->addWidget(laHotKeyValue, 1, 3);
    keys->addWidget(laCurrentShortCut, 2, 0);
    keys->addWidget(laOwner, 2, 1, 1, 3);
    keys->setColumnStretch(1, 1);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(laSaveTo);
    bottom->addWidget(cbSaveTo);
    bottom->addWidget(btReset);
    bottom->addStretch(1);
    bottom->addWidget(btClose);
    bottom->addWidget(btHelp);

    auto *main = new QVBoxLayout(this);
    main->addLayout(lists, 1);
    main->addWidget(laDescription);
    main->addWidget(mDescription);
    main->addLayout(keys);
    main->addLayout(bottom);
    resize(640, 480);

    // The row passed by the signal is ignored; the handlers read the current row themselves, so
    // Fill and lvGroupsChange can also call them directly.
    connect(lvGroups, &QListWidget::currentRowChanged, this, [this] { lvGroupsChange(); });
    connect(lbCommands, &QListWidget::currentRowChanged, this, [this] { lbCommandsChange(); });
    hkShortCut->OnChange = [this] { hkShortCutChange(); };
    connect(btAssign, &QPushButton::clicked, this, [this] { btAssignClick(); });
    connect(btDelete, &QPushButton::clicked, this, [this] { btDeleteClick(); });
    connect(btReset, &QPushButton::clicked, this, [this] { btResetClick(); });
    connect(btHelp, &QPushButton::clicked, this, [this] { btHelpClick(); });
    // Closing gives mrCancel, yet nothing is discarded: EditShortCuts saves without looking at the
    // modal result.
    connect(btClose, &QPushButton::clicked, this, [this] { SetModalResult(this, mrCancel); });
    btAssign->setEnabled(false);
    btDelete->setEnabled(false);
}

TEditShortCustF::~TEditShortCustF() = default;

// Without an application the key itself serves as the text, so the form can still be built and
// filled.
QString TEditShortCustF::Text(const char *Key) const
{
    return FApplication ? FApplication->GetLangText(QLatin1String(Key), QLatin1String(Key)) : QLatin1String(Key);
}

// A category may be a language key or plain text. It is translated only when it has the key form
// and a language manager exists; otherwise it is returned as stored.
QString TEditShortCustF::CategoryText(const TAction_ *Action) const
{
    if (IsLangKeyText(Action->Category) && FApplication && FApplication->LanguageManager())
        return FApplication->GetLangText(UnwrapLangKey(Action->Category));
    return Action->Category;
}

// Joins category and caption with a hyphen: category Edit and stripped caption Copy give
// Edit-Copy. A null action is a normal input here and means that the key is free.
QString TEditShortCustF::OwnerText(const TAction_ *Action) const
{
    if (!Action)
        return Text("caEditActionNoAssign");
    const QString category = Action->Category.isEmpty() ? Text("catNone") : CategoryText(Action);
    return category + QLatin1Char('-') + RemoveAccelChar(Action->Caption);
}

void TEditShortCustF::Fill()
{
    setWindowTitle(Text("caEditShortCutsCaption"));
    btClose->setText(Text("btClose"));
    btHelp->setText(Text("btHelp"));
    btAssign->setText(Text("btEditShortCutsAssign"));
    btDelete->setText(Text("btEditShortCutsDelete"));
    btReset->setText(Text("btEditShortCutsReset"));
    laGroups->setText(Text("caEditActionsGroups"));
    laCommands->setText(Text("caEditActionsCommands"));
    laDescription->setText(Text("txDescription"));
    laEditShortCut->setText(Text("caEditActionEditShortCut"));
    laShortCut->setText(Text("caEditActionShortCut"));
    laCurrentShortCut->setText(Text("caEditActionCurrentShortCut"));
    laOwner->setText(Text("caEditActionNoAssign"));
    laSaveTo->setText(Text("caEditActionsSaveTo"));
    cbSaveTo->setItemText(0, Text("caEditActionsSaveTo0"));
    cbSaveTo->setItemText(1, Text("caEditActionsSaveTo1"));
    cbSaveTo->setCurrentIndex(0);

    // Offered: actions with a command and a caption that some control shows and that have a category.
    TActions_ *actions = FApplication ? FApplication->Actions() : nullptr;
    // FShownGroups holds bare pointers to these categories, so it has to be rebuilt below before
    // any row is looked up again.
    FCategories.Clear();
    FAll = std::make_unique<TAcCategory>(Text("catAll"));
    if (actions) {
        for (int i = 0; i < actions->GetCount(); ++i) {
            TAction_ *a = actions->GetAction(i);
            if (a->Command.isEmpty() || a->Caption.isEmpty() || a->LinkedCount() == 0 || a->Category.isEmpty())
                continue;
            // Grouping uses the translated text, so the name shown in the list is also the lookup
            // key. The same action pointer goes into FAll too, without a copy.
            FCategories.FindOrAdd(CategoryText(a))->Actions.append(a);
            FAll->Actions.append(a);
        }
    }
    // Sorting comes before the rows are made, because row numbers are later used as indexes into
    // FShownGroups.
    FCategories.SortAll();
    FAll->SortByCaption();
    FShownGroups.clear();
    lvGroups->clear();
    for (int i = 0; i < FCategories.Count(); ++i)
        FShownGroups.append(FCategories.GetItem(i));
    FShownGroups.append(FAll.get());
    for (const TAcCategory *c : FShownGroups)
        lvGroups->addItem(c->Name);
    // Row 0 exists even when no action qualified, since FAll is appended in any case. The explicit
    // call after it fills the commands even if the row change gave no signal.
    lvGroups->setCurrentRow(0);
    lvGroupsChange();
}

void TEditShortCustF::lvGroupsChange()
{
    // Emptied before the widget, so a row signal sent while the widget is clearing finds no action
    // in SelectedAction.
    FShownCommands.clear();
    lbCommands->clear();
    const int row = lvGroups->currentRow();
    int widest = 0;
    if (row >= 0 && row < FShownGroups.size()) {
        const QFontMetrics metrics(lbCommands->font());
        for (TAction_ *a : FShownGroups.at(row)->Actions) {
            FShownCommands.append(a);
            const QString caption = RemoveAccelChar(a->Caption);
            lbCommands->addItem(caption);
            widest = qMax(widest, metrics.horizontalAdvance(caption));
        }
    }
    // The width follows the widest caption up to a limit: 250 pixels give 258, 500 give 400, and
    // an empty group gives 8.
    lbCommands->setMinimumWidth(qMin(widest + 8, 400));
    if (!FShownCommands.isEmpty())
        lbCommands->setCurrentRow(0);
    // Needed for an empty group, where no row gets selected and the previous action's details
    // would otherwise remain.
    lbCommandsChange();
}

// Translates the row into an action through FShownCommands; the range test covers row -1, which Qt
// gives when nothing is current.
TAction_ *TEditShortCustF::SelectedAction() const
{
    const int row = lbCommands->currentRow();
    return row >= 0 && row < FShownCommands.size() ? FShownCommands.at(row) : nullptr;
}

void TEditShortCustF::ShowSelected()
{
    TAction_ *a = SelectedAction();
    eShortCut->setText(a && a->ShortCut != 0 ? ShortCutToText(a->ShortCut) : QString());
    mDescription->setPlainText(a ? a->LongHint : QString());
    btDelete->setEnabled(a && a->ShortCut != 0);
}

// Zero means no shortcut and is not looked up, as it could match an action that simply has none.
void TEditShortCustF::ShowOwner()
{
    const int value = hkShortCut->HotKey();
    TActions_ *actions = FApplication ? FApplication->Actions() : nullptr;
    laOwner->setText(OwnerText(actions && value != 0 ? actions->FindByShortCut(value) : nullptr));
}

void TEditShortCustF::lbCommandsChange() { ShowSelected(); }

// Checks a newly typed key, then updates its owner, the Assign button and the number shown. A key
// refused by IsValidShortCut is replaced with 0.
void TEditShortCustF::hkShortCutChange()
{
    const int value = hkShortCut->HotKey();
    if (value != 0 && !IsValidShortCut(value)) {
        hkShortCut->SetHotKey(0);
        return;
    }
    ShowOwner();
    btAssign->setEnabled(value != 0);
    laHotKeyValue->setText(QString::number(value));
}

// An action without a shortcut is left untouched, so deleting nothing does not mark it as changed
// by the user.
void TEditShortCustF::ClearShortCut(TAction_ *Action)
{
    if (!Action || Action->ShortCut == 0)
        return;
    Action->SetUserChanged(true);
    Action->SetShortCut(0);
    Action->Flag |= 1;
}

void TEditShortCustF::btAssignClick()
{
    TAction_ *selected = SelectedAction();
    const int value = hkShortCut->HotKey();
    if (!selected || value == 0 || !IsValidShortCut(value))
        return;
    // The old owner is cleared before the new value is set. In the reverse order the search could
    // return the selected action and wipe the key just assigned. If the selected action already
    // had the key, it is cleared and then gets it back.
    if (TActions_ *actions = FApplication ? FApplication->Actions() : nullptr)
        ClearShortCut(actions->FindByShortCut(value));
    selected->SetUserChanged(true);
    selected->SetShortCut(value);
    selected->Flag |= 1;
    ShowSelected();
    ShowOwner();
}

void TEditShortCustF::btDeleteClick()
{
    ClearShortCut(SelectedAction());
    ShowSelected();
    ShowOwner();
}

void TEditShortCustF::btResetClick()
{
    // MB_DEFBUTTON2 makes No the default answer, and any result other than IDYES leaves the
    // shortcuts alone.
    if (MessageBox(this, Text("msEditActionResetShortcutsQuery"), Text("txQuestion"),
                   MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2)
        != IDYES)
        return;
    if (FApplication && FApplication->Project)
        FApplication->Project->ResetShortcuts();
    ShowSelected();
    ShowOwner();
}

void TEditShortCustF::btHelpClick()
{
    if (FApplication && FApplication->ActionsApplication())
        FApplication->ActionsApplication()->ShowHelpContext(HelpContext);
}

void TEditShortCustF::SaveChanges()
{
    TActions_ *actions = FApplication ? FApplication->Actions() : nullptr;
    if (!actions)
        return;
    // The project choice writes nothing at this point: it sets a flag and marks the project
    // modified. The registry choice stores the changes at once.
    if (cbSaveTo->currentIndex() == 1) {
        actions->SaveUserChangesInProject = true;
        FApplication->MarkProjectModified();
    } else {
        actions->SaveUserChangesToRegistry();
    }
}

// The form lives on the stack for the length of the modal loop. Changes already made to the
// actions are also saved when the loop throws, after which the exception goes on to the caller.
void EditShortCuts(QWidget *Owner, TMirel32_ *Application)
{
    TEditShortCustF form(Owner, Application);
    form.Fill();
    try {
        ShowModal(&form);
    } catch (...) {
        form.SaveChanges();
        throw;
    }
    form.SaveChanges();
}
