/*
 * Shows a modal tree of databases with their tables, built from the application's project data
 * tree, and hands the chosen table item back to the caller. Both entry functions create the form,
 * set its label and optional controls, and go through RunGetTable, which fills the tree before
 * showing it and turns the modal result into a yes or no. The nodes carry plain pointers to the
 * data tree's items, so the answer points into that tree and is not a copy. A node counts as a
 * table because it has a parent node, which is why databases are placed at the top level.
 */
#include "project/fGetTable.h"

#include "project/uProjectDataTree.h"
#include "foundation/uHTMLHelpHook.h"
#include "platform/uModalRunner.h"
#include "project/uMRProject.h"
#include "project/uProjectHost.h"
#include "projectdef/uProjectDef.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Used for the form's own context and for the Help button, so both lead to the same topic.
constexpr qint32 GetTableHelpContext = 5929;

// A node shows its item as the data tree does, but a database never by the name it was opened under (such as
// "000108FA_counties_shp"): by the project definition's caption for its file when the definition gives one, else
// by its entry's own caption, else by the file's name.
QString NodeCaption(IProjectHost *Application, IProjectDataItem *Item)
{
    const QString caption = Item->GetCaption();
    if (!Item->IsDatabase())
        return caption;
    // The path is cut to its last part, so "maps/roads.shp" is looked up as "roads.shp".
    const QString fileName = QFileInfo(Item->GetDatabasePath()).fileName();
    TMRProject_ *project = Application ? Application->GetProject() : nullptr;
    // A definition that answers with the file name itself counts as giving no caption, and the
    // choice goes on to the entry's own caption.
    if (!fileName.isEmpty() && project && project->ProjectDef)
        if (const QString defined = project->ProjectDef->GetDatabaseCaption(fileName); defined != fileName)
            return defined;
    // A caption equal to the entry name is the opening name and is passed over. With no file name
    // to fall back on, it is used all the same.
    if ((!caption.isEmpty() && caption != Item->GetEntryName()) || fileName.isEmpty())
        return caption;
    return fileName;
}

// The item's address is stored as a void pointer under UserRole. TableItemOf reads the same role
// and type and casts back, so the two have to change together.
void SetItem(IProjectHost *Application, QTreeWidgetItem *Node, IProjectDataItem *Item)
{
    Node->setText(0, NodeCaption(Application, Item));
    Node->setData(0, Qt::UserRole, QVariant::fromValue<void *>(Item));
}

IProjectDataItem *TableItemOf(const QTreeWidgetItem *Node)
{
    return Node ? static_cast<IProjectDataItem *>(Node->data(0, Qt::UserRole).value<void *>()) : nullptr;
}

// Searches depth first and hangs each database it meets directly under the tree widget, so the
// levels above it leave no node. A root with a group that holds one database with tables A and B
// gives one top-level node with two children.
void Walk(IProjectHost *Application, QTreeWidget *Tree, IProjectDataItem *Item)
{
    for (int i = 0; i < Item->GetChildCount(); ++i) {
        IProjectDataItem *child = Item->GetChildItem(i);
        // Tested before HasChildren, so a database without tables still gets a node, though one
        // that cannot be chosen.
        if (child->IsDatabase()) {
            auto *database = new QTreeWidgetItem(Tree);
            SetItem(Application, database, child);
            // Not below a database: its children are its tables.
            for (int t = 0; t < child->GetChildCount(); ++t)
                SetItem(Application, new QTreeWidgetItem(database), child->GetChildItem(t));
        } else if (child->HasChildren()) {
            Walk(Application, Tree, child);
        }
    }
}

} // namespace

// The texts set here are defaults that the language manager replaces when the application has one.
// Label1 and CheckBox1 get theirs from the entry functions.
TGetTableF::TGetTableF(QWidget *Owner, IProjectHost *Application)
    : TFormEx(Owner ? Owner->window() : nullptr), Application(Application)
{
    setObjectName(QStringLiteral("GetTableF"));
    SetHelpContext(this, GetTableHelpContext);
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    lvData = new QTreeWidget(this);
    lvData->setObjectName(QStringLiteral("lvData"));
    lvData->setHeaderHidden(true);
    lvData->setIndentation(22);
    lvData->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvData->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvData->setIconSize(QSize(19, 19));
    CheckBox1 = new QCheckBox(this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setVisible(false);
    btOK = new QPushButton(QStringLiteral("OK"), this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btOK->setDefault(true);
    // Stays disabled until UpdateOK finds a selected table.
    btOK->setEnabled(false);
    btCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    btHelp = new QPushButton(QStringLiteral("Help"), this);
    btHelp->setObjectName(QStringLiteral("btHelp"));
    btNone = new QPushButton(QStringLiteral("None"), this);
    btNone->setObjectName(QStringLiteral("btNone"));
    btNone->setVisible(false);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btNone);
    buttons->addStretch(1);
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);
    buttons->addWidget(btHelp);
    auto *main = new QVBoxLayout(this);
    main->addWidget(Label1);
    main->addWidget(lvData, 1);
    main->addWidget(CheckBox1);
    main->addLayout(buttons);
    resize(360, 420);

    // Qt can move the current item and the selection separately, so both signals refresh the
    // button. UpdateOK looks at the selection alone, so a second call changes nothing.
    connect(lvData, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateOK(); });
    connect(lvData, &QTreeWidget::currentItemChanged, this, [this] { UpdateOK(); });
    connect(btOK, &QPushButton::clicked, this, [this] { btOKClick(); });
    connect(btCancel, &QPushButton::clicked, this, [this] { SetModalResult(this, mrCancel); });
    // mrNo lets RunGetTable tell "no table wanted" from Cancel.
    connect(btNone, &QPushButton::clicked, this, [this] { SetModalResult(this, mrNo); });
    connect(btHelp, &QPushButton::clicked, this, [this] { ApplicationHelpContext(GetTableHelpContext); });

    if (Application) {
        if (ComPtr<IMRLanguageManager> lm = Application->LanguageManager()) {
            btNone->setText(lm->getText(QStringLiteral("caGetTableNone")));
            btOK->setText(lm->getText(QStringLiteral("btOK")));
            btCancel->setText(lm->getText(QStringLiteral("btCancel")));
            btHelp->setText(lm->getText(QStringLiteral("btHelp")));
            setWindowTitle(lm->getText(QStringLiteral("caGetTableCaption")));
        }
    }
}

void TGetTableF::FillTree()
{
    // Dropping the old nodes first lets the tree be filled again without duplicates.
    lvData->clear();
    // Without an application, a data tree or a project item the list stays empty and OK stays
    // disabled.
    IProjectDataTree *tree = Application ? Application->ProjectDataTree() : nullptr;
    if (tree && tree->ProjectItem())
        Walk(Application, lvData, tree->ProjectItem());
    lvData->expandAll();
    // Called directly, because filling the tree need not raise a selection signal.
    UpdateOK();
}

IProjectDataItem *TGetTableF::SelectedTable() const
{
    const QList<QTreeWidgetItem *> selected = lvData->selectedItems();
    // The parent test rejects a selected database, which is a top-level node.
    if (selected.size() != 1 || !selected.first()->parent())
        return nullptr;
    return TableItemOf(selected.first());
}

void TGetTableF::UpdateOK()
{
    btOK->setEnabled(SelectedTable() != nullptr);
}

void TGetTableF::btOKClick()
{
    // Without a table the dialog silently stays open.
    if (SelectedTable())
        SetModalResult(this, mrOk);
}

namespace {

// Answers true for both mrOk and mrNo; Table tells them apart. On Cancel, or when the dialog is
// closed otherwise, Table is not written.
bool RunGetTable(TGetTableF &Form, IProjectDataItem *&Table)
{
    Form.FillTree();
    switch (ShowModal(&Form)) {
    case mrOk:
        // The caller's form object still exists after the dialog has closed, so its selection can
        // be read here.
        Table = Form.SelectedTable();
        return true;
    case mrNo:
        Table = nullptr;
        return true;
    default:
        return false;
    }
}

} // namespace

bool SelectDataTable(QWidget *Owner, IProjectHost *Application, const QString &LabelText, IProjectDataItem *&Table,
                     bool ShowNone)
{
    TGetTableF form(Owner, Application);
    form.Label1->setText(LabelText);
    form.btNone->setVisible(ShowNone);
    return RunGetTable(form, Table);
}

bool SelectDataTableWithOption(QWidget *Owner, IProjectHost *Application, const QString &LabelText, bool ShowNone,
                               IProjectDataItem *&Table, bool &Checked, const QString &CheckCaption)
{
    TGetTableF form(Owner, Application);
    form.Label1->setText(LabelText);
    form.btNone->setVisible(ShowNone);
    form.CheckBox1->setVisible(true);
    form.CheckBox1->setChecked(Checked);
    form.CheckBox1->setText(CheckCaption);
    // Stays null after btNone, which is how the assignment to Checked tells that case from OK.
    IProjectDataItem *chosen = nullptr;
    const int before = Checked;
    if (!RunGetTable(form, chosen))
        return false;
    Table = chosen;
    // Closed with btNone the state is not changed.
    Checked = chosen ? form.CheckBox1->isChecked() : bool(before);
    return true;
}
