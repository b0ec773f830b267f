/*
 * Builds the toolbar editor in code and runs it modally. Fill takes the actions from the
 * application's registry, groups them by category and loads the lists; choosing a category refills
 * the commands, and choosing a command shows its long hint. Each list widget has a parallel list
 * of pointers (FShownGroups, FShownCommands, FEntries) in which the index is the widget's row, so
 * the two have to change together. OK turns the entries back into names, and EditUserToolBar hands
 * them to the caller.
 */
#include "foundation/fEditToolBar.h"

#include "foundation/uConvertTools.h"
#include "platform/uModalRunner.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TEditToolBarF::TEditToolBarF(QWidget *Owner)
    : TFormEx(Owner ? Owner->window() : nullptr)
{
    setObjectName(QStringLiteral("EditToolBarF"));
    // Returns the widget as a plain QWidget, which is why each call casts back to the type it has
    // just created.
    auto named = [this](QWidget *w, const char *name) {
        w->setObjectName(QLatin1String(name));
        return w;
    };
    laGroups = static_cast<QLabel *>(named(new QLabel(this), "laGroups"));
    lvGroups = static_cast<QListWidget *>(named(new QListWidget(this), "lvGroups"));
    laCommands = static_cast<QLabel *>(named(new QLabel(this), "laCommands"));
    lbCommands = static_cast<QListWidget *>(named(new QListWidget(this), "lbCommands"));
    laDescription = static_cast<QLabel *>(named(new QLabel(this), "laDescription"));
    mDescription = static_cast<QPlainTextEdit *>(named(new QPlainTextEdit(this), "mDescription"));
    lbUserToolBar = static_cast<QListWidget *>(named(new QListWidget(this), "lbUserToolBar"));
    btAdd = static_cast<QPushButton *>(named(new QPushButton(this), "btAdd"));
    btDelete = static_cast<QPushButton *>(named(new QPushButton(this), "btDelete"));
    btDeleteAll = static_cast<QPushButton *>(named(new QPushButton(this), "btDeleteAll"));
    laSaveTo = static_cast<QLabel *>(named(new QLabel(this), "laSaveTo"));
    cbSaveTo = static_cast<QComboBox *>(named(new QComboBox(this), "cbSaveTo"));
    btOK = static_cast<QPushButton *>(named(new QPushButton(this), "btOK"));
    btCancel = static_cast<QPushButton *>(named(new QPushButton(this), "btCancel"));
    btHelp = static_cast<QPushButton *>(named(new QPushButton(this), "btHelp"));

    laGroups->setBuddy(lvGroups);
    laCommands->setBuddy(lbCommands);
    laSaveTo->setBuddy(cbSaveTo);
    // The items start empty because only their row counts. SetTexts sets their captions by these
    // indexes, so both have to exist before Fill runs.
    cbSaveTo->addItem(QString()); // registry
    cbSaveTo->addItem(QString()); // project
    mDescription->setReadOnly(true);
    // Room for four text lines plus 12 pixels: a line spacing of 16 gives 76.
    mDescription->setMaximumHeight(mDescription->fontMetrics().lineSpacing() * 4 + 12);
    for (QListWidget *list : {lvGroups, lbCommands, lbUserToolBar}) {
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        list->setMinimumWidth(180);
    }
    btOK->setDefault(true);
    // In a dialog a focused auto-default button takes Enter for itself; without this Enter could
    // trigger one of these instead of OK.
    for (QPushButton *b : {btAdd, btDelete, btDeleteAll, btCancel, btHelp})
        b->setAutoDefault(false);

    auto *groups = new QVBoxLayout;
    groups->addWidget(laGroups);
    groups->addWidget(lvGroups, 1);
    auto *commands = new QVBoxLayout;
    commands->addWidget(laCommands);
    commands->addWidget(lbCommands, 1);
    auto *editButtons = new QVBoxLayout;
    editButtons->addStretch(1);
    editButtons->addWidget(btAdd);
    editButtons->addWidget(btDelete);
    editButtons->addWidget(btDeleteAll);
    editButtons->addStretch(1);
    auto *lists = new QHBoxLayout;
    lists->addLayout(groups, 1);
    lists->addLayout(commands, 1);
    lists->addLayout(editButtons);
    lists->addWidget(lbUserToolBar, 1);

    auto *saveTo = new QHBoxLayout;
    saveTo->addWidget(laSaveTo);
    saveTo->addWidget(cbSaveTo, 1);
    saveTo->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);
    buttons->addWidget(btHelp);

    auto *main = new QVBoxLayout(this);
    main->addLayout(lists, 1);
    main->addWidget(laDescription);
    main->addWidget(mDescription);
    main->addLayout(saveTo);
    main->addLayout(buttons);
    resize(760, 420);

    // currentRowChanged also comes from setCurrentRow calls in code, so these handlers run during
    // Fill as well and have to cope with half-filled lists.
    connect(lvGroups, &QListWidget::currentRowChanged, this, [this] { lvGroupsChange(); });
    connect(lbCommands, &QListWidget::currentRowChanged, this, [this] { lbCommandsChange(); });
    connect(lbCommands, &QListWidget::itemDoubleClicked, this, [this] { btAddClick(); });
    // The current row and the selection can change separately, and btDelete depends on both, so
    // both signals are needed.
    connect(lbUserToolBar, &QListWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
    connect(lbUserToolBar, &QListWidget::currentRowChanged, this, [this] { UpdateButtons(); });
    connect(btAdd, &QPushButton::clicked, this, [this] { btAddClick(); });
    connect(btDelete, &QPushButton::clicked, this, [this] { btDeleteClick(); });
    connect(btDeleteAll, &QPushButton::clicked, this, [this] { btDeleteAllClick(); });
    connect(btOK, &QPushButton::clicked, this, [this] { btOKClick(); });
    connect(btCancel, &QPushButton::clicked, this, [this] { btCancelClick(); });
    connect(btHelp, &QPushButton::clicked, this, [this] { btHelpClick(); });
    UpdateButtons();
}

TEditToolBarF::~TEditToolBarF() = default;

// Reads the captions from FLanguage, so Fill sets that first. Without a language manager the texts
// stay as they are.
void TEditToolBarF::SetTexts()
{
    if (!FLanguage)
        return;
    IMRLanguageManager *lm = FLanguage.get();
    setWindowTitle(lm->getText(QStringLiteral("caEditUserToolBar")));
    btOK->setText(lm->getText(QStringLiteral("btOK")));
    btCancel->setText(lm->getText(QStringLiteral("btCancel")));
    btHelp->setText(lm->getText(QStringLiteral("btHelp")));
    btAdd->setText(lm->getText(QStringLiteral("btAdd")));
    btDelete->setText(lm->getText(QStringLiteral("btDelete")));
    btDeleteAll->setText(lm->getText(QStringLiteral("btDeleteAll")));
    laGroups->setText(lm->getText(QStringLiteral("caEditActionsGroups")));
    laCommands->setText(lm->getText(QStringLiteral("caEditActionsCommands")));
    laDescription->setText(lm->getText(QStringLiteral("txDescription")));
    laSaveTo->setText(lm->getText(QStringLiteral("caEditActionsSaveTo")));
    cbSaveTo->setItemText(0, lm->getText(QStringLiteral("caEditActionsSaveTo0")));
    cbSaveTo->setItemText(1, lm->getText(QStringLiteral("caEditActionsSaveTo1")));
}

// Looks up a category that is a language key; any other category, or a key when there is no
// language manager, comes back as stored.
QString TEditToolBarF::CategoryText(const TAction_ *Action) const
{
    if (FLanguage && IsLangKeyText(Action->Category))
        return FLanguage->getText(UnwrapLangKey(Action->Category));
    return Action->Category;
}

// Gives texts such as "File - Open". They are the rows of the user toolbar and also what AddEntry
// compares to find duplicates.
QString TEditToolBarF::EntryText(const TAction_ *Action) const
{
    return CategoryText(Action) + QStringLiteral(" - ") + RemoveAccelChar(Action->Caption);
}

// Replaces everything the form shows. The form keeps plain pointers to the application and its
// actions, so both have to outlive it. Without an application only the empty "all" group is
// offered and no entries are loaded.
void TEditToolBarF::Fill(IActionsApplication *Application, const TUserToolbarList &List, qint32 Choice)
{
    FApplication = Application;
    FLanguage = Application ? Application->LanguageManager() : ComPtr<IMRLanguageManager>();
    SetTexts();
    cbSaveTo->setCurrentIndex(Choice == utsProject ? 1 : 0);

    // Offered: actions with a command and a caption that some control shows, whose category is a language key.
    TActions_ *actions = Application ? Application->Actions() : nullptr;
    FCategories.Clear();
    FAll = std::make_unique<TAcCategory>(FLanguage ? FLanguage->getText(QStringLiteral("catAll")) : QString());
    if (actions) {
        for (int i = 0; i < actions->GetCount(); ++i) {
            TAction_ *a = actions->GetAction(i);
            if (a->Command.isEmpty() || a->Caption.isEmpty() || a->LinkedCount() == 0 || !IsLangKeyText(a->Category))
                continue;
            // Each offered action is listed twice, under its category and in FAll. The category is
            // looked up by its displayed text, not by its language key.
            FCategories.FindOrAdd(CategoryText(a))->Actions.append(a);
            FAll->Actions.append(a);
        }
    }
    // Sorting has to come before the rows are made, because from then on a row number is used as
    // an index into these lists.
    FCategories.SortAll();
    FAll->SortByCaption();

    // These pointers refer to the categories and the FAll object that were just replaced, so they
    // are dropped before lvGroups changes and its signal can lead to a read through them.
    FShownGroups.clear();
    lvGroups->clear();
    for (int i = 0; i < FCategories.Count(); ++i)
        FShownGroups.append(FCategories.GetItem(i));
    // With three categories "all" is row 3; with none it is row 0, so there is always a row to
    // make current below.
    FShownGroups.append(FAll.get());
    for (const TAcCategory *c : FShownGroups)
        lvGroups->addItem(c->Name);
    lvGroups->setCurrentRow(0);
    // The signal comes only when the current row really changes, so the direct call makes sure the
    // commands are filled. Running twice merely rebuilds the same rows.
    lvGroupsChange();

    // The entries: the first action of each name (ignoring case); names without an action drop out.
    FEntries.clear();
    lbUserToolBar->clear();
    if (actions) {
        // The order of List is kept. Names are looked up among all actions, not just the offered
        // ones, so an entry whose action no control shows still stays in the toolbar.
        for (const QString &name : List) {
            for (int i = 0; i < actions->GetCount(); ++i) {
                TAction_ *a = actions->GetAction(i);
                if (a->Name.compare(name, Qt::CaseInsensitive) == 0) {
                    FEntries.append(a);
                    lbUserToolBar->addItem(EntryText(a));
                    break;
                }
            }
        }
    }
    UpdateButtons();
}

// Rebuilds the commands of the current group. Without a current row (-1) the list stays empty,
// which also clears the description and disables btAdd.
void TEditToolBarF::lvGroupsChange()
{
    FShownCommands.clear();
    lbCommands->clear();
    const int row = lvGroups->currentRow();
    if (row >= 0 && row < FShownGroups.size()) {
        for (TAction_ *a : FShownGroups.at(row)->Actions) {
            FShownCommands.append(a);
            lbCommands->addItem(RemoveAccelChar(a->Caption));
        }
    }
    if (!FShownCommands.isEmpty())
        lbCommands->setCurrentRow(0);
    // Needed for an empty group: no row is made current there, so no signal would clear the
    // previous description.
    lbCommandsChange();
}

void TEditToolBarF::lbCommandsChange()
{
    const int row = lbCommands->currentRow();
    mDescription->setPlainText(row >= 0 && row < FShownCommands.size() ? FShownCommands.at(row)->LongHint
                                                                         : QString());
    UpdateButtons();
}

// Compares the shown text, ignoring case, and not the action itself: with "File - Open" in the
// list, a second action that reads "file - open" is not added.
void TEditToolBarF::AddEntry(TAction_ *Action)
{
    const QString text = EntryText(Action);
    for (int i = 0; i < lbUserToolBar->count(); ++i)
        if (lbUserToolBar->item(i)->text().compare(text, Qt::CaseInsensitive) == 0)
            return;
    FEntries.append(Action);
    lbUserToolBar->addItem(text);
}

void TEditToolBarF::UpdateButtons()
{
    const int row = lbUserToolBar->currentRow();
    // A Ctrl+click can deselect a row that stays current, so a current row alone is not enough to
    // enable the button.
    btDelete->setEnabled(row >= 0 && lbUserToolBar->item(row) && lbUserToolBar->item(row)->isSelected());
    btDeleteAll->setEnabled(lbUserToolBar->count() > 0);
    btAdd->setEnabled(lbCommands->currentRow() >= 0);
}

// A double click on a command also leads here, so the row is checked again instead of relying on
// the state of btAdd.
void TEditToolBarF::btAddClick()
{
    const int row = lbCommands->currentRow();
    if (row < 0 || row >= FShownCommands.size())
        return;
    AddEntry(FShownCommands.at(row));
    UpdateButtons();
}

void TEditToolBarF::btDeleteClick()
{
    const int row = lbUserToolBar->currentRow();
    if (row < 0 || row >= FEntries.size())
        return;
    // Pointer and row are removed at the same index, so later entries move up alike on both sides:
    // after deleting row 1 of three, the former row 2 is row 1 in both. takeItem gives up
    // ownership of the item, hence the delete.
    FEntries.removeAt(row);
    delete lbUserToolBar->takeItem(row);
    UpdateButtons();
}

void TEditToolBarF::btDeleteAllClick()
{
    FEntries.clear();
    lbUserToolBar->clear();
    UpdateButtons();
}

// Stores names in row order, the form in which Fill reads them. The results are complete before
// the modal result is set, as the caller reads them once the dialog has ended.
void TEditToolBarF::btOKClick()
{
    ResultList.clear();
    for (const TAction_ *a : FEntries)
        ResultList.append(a->Name);
    ResultChoice = cbSaveTo->currentIndex() == 1 ? utsProject : utsRegistry;
    // Choosing the project marks it as modified on every OK, even when the entries are the same as
    // before.
    if (ResultChoice == utsProject && FApplication)
        FApplication->MarkProjectModified();
    if (FLanguage)
        MessageDlg(FLanguage->getText(QStringLiteral("msUserToolBar")), TMsgDlgType::mtInformation, mbOK);
    SetModalResult(this, mrOk);
}

void TEditToolBarF::btCancelClick()
{
    SetModalResult(this, mrCancel);
}

void TEditToolBarF::btHelpClick()
{
    if (FApplication)
        FApplication->ShowHelpContext(HelpContext);
}

// Any result other than mrOk leaves List and Choice untouched. The form lives only for this call,
// so its results are copied out before it is destroyed.
bool EditUserToolBar(QWidget *Owner, IActionsApplication *Application, TUserToolbarList &List, qint32 &Choice)
{
    TEditToolBarF form(Owner);
    form.Fill(Application, List, Choice);
    if (ShowModal(&form) != mrOk)
        return false;
    List = form.ResultList;
    Choice = form.ResultChoice;
    return true;
}
