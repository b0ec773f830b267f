/*
 * Runs a modal editor for categories and their subcategories on a working copy. EditCategories
 * copies the caller's list into the form and writes it back only after OK, so Cancel drops edits
 * and imports alike. The two-level tree mirrors the copy: a node holds a plain pointer to the
 * object it shows, and a node without a parent is a category. Operations that change the list must
 * therefore change the tree too, at the same positions. A change of the current node leads to
 * NodeSelected, which refreshes the details and the enabled actions.
 */
#include "project/fCategories.h"
#include "outside/uXMLRead.h"

#include "foundation/uConvertTools.h"
#include "foundation/uHTMLHelpHook.h"
#include "platform/uModalRunner.h"
#include "platform/uSysUtils.h"
#include "project/fGetSubCat.h"
#include "project/fImportCatTxt.h"
#include "project/fSubcategoryDialogs.h"
#include "project/uMRProject.h"
#include "projectdef/uProjectDef.h"
#include "transfers/uSymbolLibs.h"

#include <QAction>
#include <QApplication>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSaveFile>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr qint32 CategoriesHelpContext = 5929;
const QString XmlFilter = QStringLiteral("*.xml|*.xml|*.*|*.*");

// The stored pointer carries no type. The caller has to tell from the node's depth whether it is a
// category or a subcategory before casting; a null node gives null.
void *Ptr(const QTreeWidgetItem *Node)
{
    return Node ? Node->data(0, Qt::UserRole).value<void *>() : nullptr;
}

// The node refers to Object without owning it, so the list must keep the object for as long as the
// node is in use. Object arrives as void *, which makes the variant hold exactly the type that Ptr
// reads back.
QTreeWidgetItem *MakeNode(const QString &Text, void *Object)
{
    auto *node = new QTreeWidgetItem(QStringList{Text});
    node->setData(0, Qt::UserRole, QVariant::fromValue(Object));
    return node;
}

} // namespace

// Builds the widgets with English captions, which stay in use when there is no language manager;
// EditCategories replaces them otherwise. The tree stays empty until BuildTree runs, because the
// working copy is filled only after construction.
TCategoriesF::TCategoriesF(QWidget *Owner, IProjectHost *Application)
    : TFormEx(Owner ? Owner->window() : nullptr), Application(Application), Categories(Application)
{
    setObjectName(QStringLiteral("CategoriesF"));
    SetHelpContext(this, CategoriesHelpContext);
    const auto action = [this](const char *Name, const QString &Caption) {
        auto *a = new QAction(Caption, this);
        a->setObjectName(QLatin1String(Name));
        return a;
    };
    acAddCat = action("acAddCat", QStringLiteral("Add category"));
    acAddSubCat = action("acAddSubCat", QStringLiteral("Add subcategory"));
    acEdit = action("acEdit", QStringLiteral("Edit"));
    acDelete = action("acDelete", QStringLiteral("Delete"));
    acMoveFirst = action("acMoveFirst", QStringLiteral("To the beginning"));
    acMoveUp = action("acMoveUp", QStringLiteral("One up"));
    acMoveDown = action("acMoveDown", QStringLiteral("One down"));
    acMoveLast = action("acMoveLast", QStringLiteral("To the end"));
    acMoveSubCat = action("acMoveSubCat", QStringLiteral("Move to category"));
    acImportTxt = action("acImportTxt", QStringLiteral("Import from text"));
    acImportDP = action("acImportDP", QStringLiteral("Import from the project definition"));
    acImportXML = action("acImportXML", QStringLiteral("Import from XML"));
    acExportXML = action("acExportXML", QStringLiteral("Export to XML"));
    for (QAction *a : {acMoveFirst, acMoveUp, acMoveDown, acMoveLast})
        a->setToolTip(a->text());
    // These need a current node, and the tree has none yet; NodeSelected switches them later. The
    // move actions stay enabled because MoveExecute returns when nothing is current.
    for (QAction *a : {acAddSubCat, acEdit, acDelete, acMoveSubCat})
        a->setEnabled(false);

    tbCat = new QToolBar(this);
    tbCat->setObjectName(QStringLiteral("tbCat"));
    QToolBar *toolbar = tbCat;
    toolbar->addActions({acAddCat, acAddSubCat, acEdit, acDelete, acMoveFirst, acMoveUp, acMoveDown, acMoveLast,
                         acMoveSubCat});
    auto *importMenu = new QMenu(this);
    importMenu->addAction(acImportTxt);
    importMenu->addAction(acImportDP);
    importMenu->addAction(acImportXML);
    importMenu->addSeparator();
    importMenu->addAction(acExportXML);
    tbImport = new QToolButton(this);
    tbImport->setObjectName(QStringLiteral("tbImport"));
    tbImport->setText(QStringLiteral("Import/Export"));
    tbImport->setMenu(importMenu);
    tbImport->setPopupMode(QToolButton::InstantPopup);
    toolbar->addWidget(tbImport);

    tvCat = new QTreeWidget(this);
    tvCat->setObjectName(QStringLiteral("tvCat"));
    tvCat->setHeaderHidden(true);
    tvCat->setRootIsDecorated(false);
    imSym = new QLabel(this);
    imSym->setObjectName(QStringLiteral("imSym"));
    imSym->setFixedSize(100, 40);
    laTable = new QLabel(QStringLiteral("---"), this);
    laTable->setObjectName(QStringLiteral("laTable"));
    laLib = new QLabel(QStringLiteral("---"), this);
    laLib->setObjectName(QStringLiteral("laLib"));
    btOK = new QPushButton(QStringLiteral("OK"), this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));

    auto *side = new QVBoxLayout;
    side->addWidget(imSym);
    side->addWidget(laTable);
    side->addWidget(laLib);
    side->addStretch(1);
    auto *centre = new QHBoxLayout;
    centre->addWidget(tvCat, 1);
    centre->addLayout(side);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);
    auto *main = new QVBoxLayout(this);
    main->addWidget(toolbar);
    main->addLayout(centre, 1);
    main->addLayout(buttons);
    resize(560, 480);

    connect(acAddCat, &QAction::triggered, this, [this] { acAddCatExecute(); });
    connect(acAddSubCat, &QAction::triggered, this, [this] { acAddSubCatExecute(); });
    connect(acEdit, &QAction::triggered, this, [this] { acEditExecute(); });
    connect(acDelete, &QAction::triggered, this, [this] { acDeleteExecute(); });
    connect(acMoveFirst, &QAction::triggered, this, [this] { MoveExecute(0); });
    connect(acMoveUp, &QAction::triggered, this, [this] { MoveExecute(1); });
    connect(acMoveDown, &QAction::triggered, this, [this] { MoveExecute(2); });
    connect(acMoveLast, &QAction::triggered, this, [this] { MoveExecute(3); });
    connect(acMoveSubCat, &QAction::triggered, this, [this] { acMoveSubCatExecute(); });
    connect(acImportTxt, &QAction::triggered, this, [this] { acImportTxtExecute(); });
    connect(acImportDP, &QAction::triggered, this, [this] { acImportDPExecute(); });
    connect(acImportXML, &QAction::triggered, this, [this] { acImportXMLExecute(); });
    connect(acExportXML, &QAction::triggered, this, [this] { acExportXMLExecute(); });
    // NodeSelected asks the tree for the current node itself, so the signal's arguments are not
    // needed.
    connect(tvCat, &QTreeWidget::currentItemChanged, this, [this] { NodeSelected(); });
    // Only subcategories open their editor here: a double click on a category already folds or
    // unfolds it in the tree.
    connect(tvCat, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *Node) {
        if (Node->parent())
            acEditExecute();
    });
    connect(btOK, &QPushButton::clicked, this, [this] { SetModalResult(this, mrOk); });
    connect(btCancel, &QPushButton::clicked, this, [this] { SetModalResult(this, mrCancel); });
}

// Index must be the category's position in Categories, since other methods find a category's node
// by taking the top-level item at that position. Subcategory nodes are added in list order for the
// same reason.
QTreeWidgetItem *TCategoriesF::AddCategoryNode(TSubcategories_ *Category, int Index)
{
    QTreeWidgetItem *node = MakeNode(Category->Name, Category);
    QFont bold = node->font(0);
    bold.setBold(true);
    node->setFont(0, bold);
    for (int s = 0; s < Category->Count(); ++s)
        node->addChild(MakeNode(Category->GetItem(s)->Name, Category->GetItem(s)));
    tvCat->insertTopLevelItem(Index, node);
    // The expanded state belongs to the tree widget, so setting it has an effect only after the
    // node has been inserted.
    node->setExpanded(true);
    return node;
}

// Discards all nodes and makes them again from the working copy, so the current node is lost.
// NodeSelected is called directly to bring the details and actions in line with the new tree
// without relying on a selection signal.
void TCategoriesF::BuildTree()
{
    tvCat->clear();
    for (int c = 0; c < Categories.Count(); ++c)
        AddCategoryNode(Categories.GetItem(c), c);
    tvCat->expandAll();
    NodeSelected();
}

// A subcategory node answers with its parent's category, so operations on a category work from
// either level. Null when no node is current.
TSubcategories_ *TCategoriesF::FocusedCategory() const
{
    QTreeWidgetItem *node = tvCat->currentItem();
    if (!node)
        return nullptr;
    return static_cast<TSubcategories_ *>(Ptr(node->parent() ? node->parent() : node));
}

// Null for a category node as well as for no node; callers use this to tell the two levels apart.
TSubcategory_ *TCategoriesF::FocusedSubcategory() const
{
    QTreeWidgetItem *node = tvCat->currentItem();
    return node && node->parent() ? static_cast<TSubcategory_ *>(Ptr(node)) : nullptr;
}

// Reads everything from the current node, so it can be called at any time, also after an edit that
// leaves the selection where it was.
void TCategoriesF::NodeSelected()
{
    const bool focused = tvCat->currentItem() != nullptr;
    acAddSubCat->setEnabled(focused);
    acEdit->setEnabled(focused);
    acDelete->setEnabled(focused);
    QPixmap face(imSym->size());
    face.fill(palette().color(QPalette::Button));
    imSym->setPixmap(face);
    if (TSubcategory_ *sub = FocusedSubcategory()) {
        laTable->setText(sub->Table);
        TSymbolLibsList *libs = Application ? Application->SymbolLibs() : nullptr;
        const int index = libs ? libs->IndexOfFile(sub->SymbolLibrary) : -1;
        laLib->setText(index >= 0 ? libs->GetItem(index)->Name : QStringLiteral("???"));
        acMoveSubCat->setEnabled(true);
    } else {
        laTable->setText(QStringLiteral("---"));
        laLib->setText(QStringLiteral("---"));
        acMoveSubCat->setEnabled(false);
    }
}

void TCategoriesF::acAddCatExecute()
{
    QString name;
    if (!EditCategoryName(this, name, &Categories, LanguageManager))
        return;
    TSubcategories_ *focused = FocusedCategory();
    // The new category goes right after the focused one, or after the category of a focused
    // subcategory. With the second of three categories focused the index is 1 + 1 = 2; with
    // nothing focused it is 3, the end.
    const int index = focused ? Categories.IndexOf(focused) + 1 : Categories.Count();
    auto category = std::make_unique<TSubcategories_>(&Categories);
    category->Name = name;
    // The plain pointer is taken before the move, which leaves the unique pointer empty.
    TSubcategories_ *added = category.get();
    Categories.Insert(index, std::move(category));
    tvCat->setCurrentItem(AddCategoryNode(added, index));
}

void TCategoriesF::acAddSubCatExecute()
{
    TSubcategories_ *category = FocusedCategory();
    if (!category)
        return;
    // The subcategory stays outside the list until the dialog is confirmed, so cancelling simply
    // destroys it.
    auto sub = std::make_unique<TSubcategory_>(category);
    if (!EditSubcategory(this, Application, sub.get(), Application ? Application->DataConvert().get() : nullptr,
                         LanguageManager))
        return;
    TSubcategory_ *focusedSub = FocusedSubcategory();
    // With the subcategory at index 2 current, the new one goes to index 3; with the category node
    // itself current, it becomes the first one. The list and the tree use the same index.
    const int index = focusedSub ? category->IndexOf(focusedSub) + 1 : 0;
    QTreeWidgetItem *categoryNode = tvCat->topLevelItem(Categories.IndexOf(category));
    // The node is made while sub still holds the object; after the move below, sub.get() would be
    // null.
    QTreeWidgetItem *node = MakeNode(sub->Name, sub.get());
    category->Insert(index, std::move(sub));
    categoryNode->insertChild(index, node);
    tvCat->setCurrentItem(node);
}

void TCategoriesF::acEditExecute()
{
    QTreeWidgetItem *node = tvCat->currentItem();
    if (!node)
        return;
    if (TSubcategory_ *sub = FocusedSubcategory()) {
        if (EditSubcategory(this, Application, sub, Application ? Application->DataConvert().get() : nullptr,
                            LanguageManager)) {
            node->setText(0, sub->Name);
            // The current node has not changed, so no signal comes, yet the table or the library
            // shown beside the tree may be different now.
            NodeSelected();
        }
        return;
    }
    TSubcategories_ *category = FocusedCategory();
    // The dialog works on a copy of the name, so a cancelled edit leaves the category as it was. A
    // subcategory, in contrast, is handed to its dialog directly.
    QString name = category->Name;
    if (EditCategoryName(this, name, &Categories, LanguageManager)) {
        category->Name = name;
        node->setText(0, name);
    }
}

void TCategoriesF::acDeleteExecute()
{
    QTreeWidgetItem *node = tvCat->currentItem();
    if (!node)
        return;
    // Both objects are looked up through the current node, so this has to happen before the node
    // is deleted. Deleting a category node also deletes the nodes of its subcategories.
    TSubcategories_ *category = FocusedCategory();
    if (TSubcategory_ *sub = FocusedSubcategory())
        category->Delete(category->IndexOf(sub));
    else
        Categories.Delete(Categories.IndexOf(category));
    delete node;
    NodeSelected();
}

// Where is 0 for first, 1 for one up, 2 for one down and any other value for last. The node moves
// only among its siblings, so a subcategory never leaves its category here.
void TCategoriesF::MoveExecute(int Where)
{
    QTreeWidgetItem *node = tvCat->currentItem();
    if (!node)
        return;
    QTreeWidgetItem *parent = node->parent();
    const int count = parent ? parent->childCount() : tvCat->topLevelItemCount();
    const int from = parent ? parent->indexOfChild(node) : tvCat->indexOfTopLevelItem(node);
    int to = from;
    switch (Where) {
    case 0: to = 0; break;
    // Clamping keeps the target within 0 to count - 1. At either end the target equals the present
    // index, and the method returns without touching the list or the tree.
    case 1: to = qMax(0, from - 1); break;
    case 2: to = qMin(count - 1, from + 1); break;
    default: to = count - 1; break;
    }
    if (to == from)
        return;
    // A node loses its expanded state when it is taken out of the tree, so the state is saved here
    // and restored after the node is back.
    const bool expanded = node->isExpanded();
    if (parent) {
        // FocusedCategory depends on the current node, so the list is moved before the node is
        // taken out.
        FocusedCategory()->Move(from, to);
        // The node is taken out before it is inserted, so the target is its final index. Moving B
        // from 1 to 2 in A, B, C leaves A, C and then gives A, C, B.
        parent->insertChild(to, parent->takeChild(from));
    } else {
        Categories.Move(from, to);
        tvCat->insertTopLevelItem(to, tvCat->takeTopLevelItem(from));
    }
    node->setExpanded(expanded);
    // Taking the node out made another one current, or none; selecting it again lets the user
    // press the same move action repeatedly.
    tvCat->setCurrentItem(node);
}

void TCategoriesF::acMoveSubCatExecute()
{
    TSubcategory_ *sub = FocusedSubcategory();
    if (!sub)
        return;
    TSubcategories_ *source = FocusedCategory();
    // The chooser starts from the present category; choosing that one again counts as no move.
    TSubcategories_ *target = source;
    if (!SelectTargetCategory(this, &Categories, target, LanguageManager) || !target || target == source)
        return;
    // A subcategory is constructed with its category, so a move makes a new object for the target,
    // copies the contents into it and deletes the old one.
    auto copy = std::make_unique<TSubcategory_>(target);
    copy->Assign(*sub);
    QTreeWidgetItem *node = MakeNode(copy->Name, copy.get());
    target->Append(std::move(copy));
    // The old node goes while the subcategory it points to still exists; the object is deleted
    // from the source just after.
    delete tvCat->currentItem();
    source->Delete(source->IndexOf(sub));
    QTreeWidgetItem *targetNode = tvCat->topLevelItem(Categories.IndexOf(target));
    // The copy was appended to the target's list, so its node also goes last.
    targetNode->addChild(node);
    targetNode->setExpanded(true);
    tvCat->setCurrentItem(node);
}

void TCategoriesF::acImportTxtExecute()
{
    TFileDialogCall call;
    call.Kind = TFileDialogCall::Open;
    call.Filter = QStringLiteral("*.txt|*.txt|*.*|*.*");
    call.FileMustExist = true;
    if (!ExecuteFileDialog(call))
        return;
    // The import fills a list of its own, so a cancelled or failed one leaves the working copy
    // untouched.
    TCategories_ imported(Application);
    if (!ImportCategoriesFromText(this, call.FileName, &imported, LanguageManager, Application))
        return;
    const int first = Categories.Count();
    Categories.CopyFrom(imported);
    // Only the added categories need nodes. With 4 categories before and 6 after, the loop makes
    // nodes for indexes 4 and 5.
    for (int c = first; c < Categories.Count(); ++c)
        AddCategoryNode(Categories.GetItem(c), c);
    tvCat->expandAll();
}

namespace {

TDefinedTable DefinedTable(const TTableDef_ &Table)
{
    TDefinedTable t;
    t.Geometry = Table.Geometry;
    t.TextTable = Table.Text;
    t.Name = Table.GetName();
    t.Description = Table.Description;
    t.Color = TColor(Table.Color);
    t.Symbol = Table.Symbol;
    t.SymbolLibrary = Table.SymbolLibrary;
    // A numbered table shows as its kind's letter and four digits ("L0012").
    const qint32 code = t.TextTable ? 17 : t.Geometry;
    bool ok = false;
    // For "L0012" the part after the letter gives 12, which is formatted again and compared with
    // the name. That comparison rejects names that merely contain a number, such as "L+012", which
    // also parses as 12. Without a match t.Number keeps its initial value.
    const qint32 number = t.Name.size() == 5 ? t.Name.mid(1).toInt(&ok) : -1;
    if (ok && number >= 0 && FormatSymbolCode(code, number).compare(t.Name, Qt::CaseInsensitive) == 0)
        t.Number = number;
    return t;
}

// The subcategory kind of a table's geometry (0 points, 1 lines, 2 areas); -1 for any other geometry.
qint32 SubcategoryKind(qint32 Geometry)
{
    // Geometries 1 and 4 give 0, 2 and 5 give 1, 3 and 6 give 2; 0 and 7 give -1.
    return Geometry >= 1 && Geometry <= 6 ? (Geometry - 1) % 3 : -1;
}

// Callers check first that the geometry has a kind, as -1 would otherwise be passed on. The
// table's description serves as the subcategory's name, or the table's own name when the
// description is empty.
void AddDefinedSubcategory(TSubcategories_ *Category, const TDefinedTable &Table)
{
    const int index = Category->AddSubcategory(SubcategoryKind(Table.Geometry),
                                               Table.Description.isEmpty() ? Table.Name : Table.Description,
                                               Table.Name);
    TSubcategory_ *sub = Category->GetItem(index);
    sub->Color = Table.Color;
    sub->Symbol = Table.Symbol;
    sub->SymbolLibrary = Table.SymbolLibrary;
    sub->Code = Table.Number;
}

} // namespace

// Appends to both lists without clearing them. A table that stands directly in the definition,
// outside a database, counts as free; entries that are neither databases nor tables are passed
// over.
void ReadDefinedTables(const TProjectDef_ &Definition, QList<TDefinedDatabase> &Databases,
                       QList<TDefinedTable> &FreeTables)
{
    for (int i = 0; i < Definition.Count(); ++i) {
        if (const TDatabaseDef_ *database = Definition.AsDatabaseDef(i)) {
            TDefinedDatabase d;
            d.Caption = database->Description.isEmpty() ? database->Name : database->Description;
            for (int t = 0; t < database->Count(); ++t)
                d.Tables << DefinedTable(*database->GetTable(t));
            Databases << d;
        } else if (const TTableDef_ *table = Definition.AsTableDef(i)) {
            FreeTables << DefinedTable(*table);
        }
    }
}

void TCategoriesF::acImportDPExecute()
{
    TMRProject_ *project = Application ? Application->GetProject() : nullptr;
    if (!project || !project->ProjectDef)
        return;
    QList<TDefinedDatabase> databases;
    QList<TDefinedTable> free;
    ReadDefinedTables(*project->ProjectDef, databases, free);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    for (const TDefinedDatabase &database : std::as_const(databases)) {
        // The category is added before its tables are looked at, so a database without a suitable
        // table still gets an empty one.
        TSubcategories_ *category = Categories.GetItem(Categories.Add(database.Caption));
        for (const TDefinedTable &table : database.Tables)
            if (!table.TextTable && SubcategoryKind(table.Geometry) >= 0)
                AddDefinedSubcategory(category, table);
    }
    // The free tables go to one category per kind, made when the first table of the kind needs it.
    static const char *const kindKeys[3] = {"txPoints", "txLines", "txAreas"};
    static const char *const kindTexts[3] = {"Points", "Lines", "Areas"};
    TSubcategories_ *byKind[3] = {nullptr, nullptr, nullptr};
    for (const TDefinedTable &table : std::as_const(free)) {
        const qint32 kind = SubcategoryKind(table.Geometry);
        if (kind < 0 || (kind == 0 && table.TextTable))
            continue;
        // For free tables of the kinds 1, 1 and 2, the first makes the lines category, the second
        // reuses it and the third makes the areas category. The new categories thus follow the
        // order in which the kinds first appear.
        if (!byKind[kind]) {
            const QString name = LanguageManager ? LanguageManager->getText(QLatin1String(kindKeys[kind]))
                                                 : QString::fromLatin1(kindTexts[kind]);
            byKind[kind] = Categories.GetItem(Categories.Add(name));
        }
        AddDefinedSubcategory(byKind[kind], table);
    }
    BuildTree();
    QApplication::restoreOverrideCursor();
}

void TCategoriesF::acImportXMLExecute()
{
    TFileDialogCall call;
    call.Kind = TFileDialogCall::Open;
    call.Filter = XmlFilter;
    call.FileMustExist = true;
    if (!ExecuteFileDialog(call))
        return;
    QFile file(call.FileName);
    if (!file.open(QIODevice::ReadOnly)) {
        MessageBox(nullptr, call.FileName + QStringLiteral("\r\n") + file.errorString(), QString(), MB_ICONERROR);
        return;
    }
    const QByteArray data = file.readAll();
    QDomDocument doc;
    QString error;
    int line = 0, column = 0;
    if (!ReadXMLDocument(doc, data, &error, &line, &column)) {
        qint64 filePos = 0;
        for (int l = 1; filePos < data.size() && l < line; ++filePos)
            if (data.at(filePos) == '\n')
                ++l;
        const QByteArray lineText = data.mid(filePos, qMax<qint64>(0, data.indexOf('\n', filePos) - filePos));
        MessageBox(nullptr,
                   error + QStringLiteral("\r\nsrcText: ") + QString::fromUtf8(lineText.left(1024)) +
                       QStringLiteral("\r\nline: ") + QString::number(line) + QStringLiteral("\r\nlinePos: ") +
                       QString::number(column) + QStringLiteral("\r\nfilePos:") +
                       QString::number(filePos + column),
                   QString(), MB_ICONERROR);
        return;
    }
    // Takes the first element of that name at any depth, so the name of the root element does not
    // matter. A document without one ends the import without a message.
    const QDomElement section = doc.elementsByTagName(QStringLiteral("Categories")).item(0).toElement();
    if (section.isNull())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const int first = Categories.Count();
    Categories.LoadFromXML(section);
    // The loaded categories follow the existing ones, so the nodes already in the tree keep their
    // positions and their selection.
    for (int c = first; c < Categories.Count(); ++c)
        AddCategoryNode(Categories.GetItem(c), c);
    QApplication::restoreOverrideCursor();
}

void TCategoriesF::acExportXMLExecute()
{
    TFileDialogCall call;
    call.Kind = TFileDialogCall::Save;
    call.Filter = XmlFilter;
    call.OverwritePrompt = true;
    if (!ExecuteFileDialog(call))
        return;
    QString name = call.FileName;
    if (QFileInfo(name).suffix().isEmpty())
        name += QStringLiteral(".xml");
    QDomDocument doc;
    doc.appendChild(doc.createProcessingInstruction(QStringLiteral("xml"), QStringLiteral("version=\"1.0\"")));
    QDomElement root = doc.createElement(QStringLiteral("Project"));
    doc.appendChild(root);
    Categories.SaveToXML(root);
    QSaveFile file(name);
    // QSaveFile writes to a temporary file and replaces the target only in commit, so a failed
    // export leaves an existing file as it was. The conditions run in order, and the first failure
    // skips the rest.
    if (!file.open(QIODevice::WriteOnly) || file.write(doc.toByteArray(2)) < 0 || !file.commit())
        MessageBox(this, name + QStringLiteral("\r\n") + file.errorString(), QString(), MB_ICONERROR);
}

// Returns true only after OK. On false, whether from a null list or a cancelled dialog, the
// caller's list is unchanged and the host is not told anything.
bool EditCategories(QWidget *Owner, IProjectHost *Application, TCategories_ *Categories,
                    IMRLanguageManager *LanguageManager)
{
    if (!Categories)
        return false;
    TCategoriesF form(Owner, Application);
    form.LanguageManager = LanguageManager;
    form.Categories.CopyFrom(*Categories);
    if (LanguageManager) {
        const auto text = [LanguageManager](const char *Key) { return LanguageManager->getText(QLatin1String(Key)); };
        form.setWindowTitle(text("caCategoriesEditor"));
        form.btOK->setText(text("btOK"));
        form.btCancel->setText(text("btCancel"));
        // Every caption and hint of the toolbar and its menu in the one language of the texts; a hint is the
        // key's text with the option number 1, else its caption.
        const std::pair<QAction *, const char *> captions[] = {
            {form.acAddCat, "caCatEditCatAddCat"},         {form.acAddSubCat, "caCatEditCatAddSubcat"},
            {form.acEdit, "caCatEditCatEdit"},             {form.acDelete, "caCatEditCatDelete"},
            {form.acMoveFirst, "caCatEditCatMoveFirst"},   {form.acMoveUp, "caCatEditCatMoveUp"},
            {form.acMoveDown, "caCatEditCatMoveDown"},     {form.acMoveLast, "caCatEditCatMoveLast"},
            {form.acMoveSubCat, "caCatEditCatMoveSubCat"}, {form.acImportTxt, "caCatEditCatImportTxt"},
            {form.acImportDP, "caCatEditCatImportDP"},     {form.acImportXML, "caCatEditCatImportXML"},
            {form.acExportXML, "caCatEditCatExportXML"},
        };
        for (const auto &[action, key] : captions) {
            action->setText(text(key));
            const QString hint = LanguageManager->getFormText(QLatin1String(key), 1);
            action->setToolTip(hint);
            action->setStatusTip(hint);
        }
        form.tbImport->setText(text("caCatEditCatImportExport"));
        form.tbImport->setToolTip(LanguageManager->getFormText(QStringLiteral("caCatEditCatImportExport"), 1));
    }
    form.BuildTree();
    if (ShowModal(&form) != mrOk)
        return false;
    // CopyFrom adds to what a list already holds, as the text import relies on, so without Clear
    // the old categories would remain beside the edited ones.
    Categories->Clear();
    Categories->CopyFrom(form.Categories);
    if (Application) {
        // The host hears of the replacement only once the new list is complete.
        Application->CategoriesReplaced();
        Application->MarkProjectModified();
    }
    return true;
}
