// The column definition dialog, the import of allowed values from a DBF table, and the legacy colour codes.
#include "projectdef/fNewDBItem.h"

#include "projectdef/uDBTypeName.h"
#include "foundation/uDOMUtils.h"
#include "foundation/uHTMLHelpHook.h"
#include "outside/uMRAdo.h"
#include "outside/uMRTransfers.h"
#include "platform/uModalRunner.h"
#include "platform/uPlatformLog.h"
#include "platform/uSysUtils.h"
#include "projectdef/fGetField.h"
#include "projectdef/fNewInterval.h"
#include "projectdef/fNewValue.h"
#include "projectdef/fZnackyDBF.h"
#include "projectdef/uProjectDef.h"
#include "transfers/uSampleLists.h"

#include <QAction>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Lets the user define one table column (name, type, size and an optional restriction) and writes
// the result into a TColumnDef_. RunColumnDialog builds the form, hands it the sibling columns,
// loads an existing column, runs the dialog and calls Apply after OK; until then the column is
// just read. Restrictions are edited in the form's own Intervals and Values objects, and the list
// rows hold plain pointers into these. A change of name may force a type, and a change of type
// resets sizes, restriction buttons and values, so cbColNameChange runs cbColTypeChange. Values
// can also be imported from a DBF table through ADO. Two functions at the end translate legacy
// colour codes.
constexpr int NewDBItemHelpContext = 1098;

// The reserved columns of a table's geometry kind: the index of the name (GetReservedColumnName) and its type.
struct TReservedColumn {
    qint32 Index;
    qint32 Type;
};

// The four common columns come first, then those of the geometry; kinds 1 and 4, 2 and 5, 3 and 6
// share a set. Another geometry gives an empty list, so the name box offers nothing and no typed
// name counts as reserved.
QList<TReservedColumn> ReservedColumnsOf(qint32 Geometry)
{
    const QList<TReservedColumn> common{{0, 17}, {1, 3}, {2, 3}, {3, 2}};
    switch (Geometry) {
    case 1:
    case 4: return common + QList<TReservedColumn>{{4, 5}, {5, 5}, {6, 5}, {7, 5}};
    case 2:
    case 5: return common + QList<TReservedColumn>{{8, 5}, {9, 5}, {10, 5}, {11, 5}, {12, 5}};
    case 3:
    case 6:
        return common + QList<TReservedColumn>{{9, 5}, {10, 5}, {11, 5}, {12, 5}, {13, 5}, {14, 5}, {5, 5}, {6, 5}};
    default: return {};
    }
}

// The types whose values a restriction may limit.
bool AllowsRestriction(qint32 Type)
{
    // Type 7 (adDate) is missing here, so choosing a date column disables the restriction buttons
    // and puts the choice back to the first one.
    return Type == 2 || Type == 3 || Type == 4 || Type == 5 || Type == 11 || (Type >= 16 && Type <= 20)
           || (Type >= 129 && Type <= 131);
}

// The list index of a column's type: adDate (7) has the last place, which the type tools reach only from the list.
int TypeListIndex(qint32 Type)
{
    const qint32 index = DBTypeToTypeIndex(Type);
    if (index >= 0)
        return index;
    // A result of -1 leaves the type box without a selection; SelectedType then answers with the
    // column's own type, so a type the list does not know survives the dialog unless the user
    // picks another.
    return Type == TypeIndexToDBType(16) ? 16 : -1;
}

// The list row's item.
template<class T>
T *RowItem(QTreeWidgetItem *Row)
{
    // The row does not own the object behind the pointer. A null row, or one without stored data,
    // gives null, which callers have to test.
    return Row ? static_cast<T *>(Row->data(0, Qt::UserRole).value<void *>()) : nullptr;
}

// A value lies within its type's bounds (integer and float types; other types are not checked). A value that is
// no number fails.
bool ValueInTypeRange(const TColumnValueDef_ &Value, qint32 Type, qint32 Precision, qint32 Scale)
{
    const bool integer = Type == 2 || Type == 3 || (Type >= 16 && Type <= 20);
    const bool floating = Type == 4 || Type == 5 || Type == 14;
    if (!integer && !floating)
        return true;
    // This test comes before the conversions below, so a null or a text that is no number is
    // reported as out of range instead of raising an error.
    if (!Value.Value.IsNumeric())
        return false;
    try {
        const OleVariant min = MinValueOfType(Type, Precision, Scale);
        const OleVariant max = MaxValueOfType(Type, Precision, Scale);
        // Whole numbers are compared as 64-bit integers because a double holds just 53 bits
        // exactly: 9007199254740993 would be rounded to 9007199254740992 and could slip past a
        // bound.
        if (integer && Value.Value.IsOrdinal()) {
            const qint64 v = Value.Value.AsInt64();
            return v >= min.AsInt64() && v <= max.AsInt64();
        }
        const double v = Value.Value.AsDouble();
        return v >= min.AsDouble() && v <= max.AsDouble();
    } catch (const Exception &e) {
        // When the bounds or the value cannot be computed, the value counts as out of range, so OK
        // is refused rather than an unchecked value accepted.
        PlatformLog(64, QStringLiteral("TNewDBItemF"), QStringLiteral("FormCloseQuery - error: ") + e.Message());
        return false;
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Creation

TNewDBItemF::TNewDBItemF(QWidget *Owner, IZnackyDBFApplication *Application, TColumnDef_ *Column, qint32 Geometry)
    : QDialog(Owner), FApplication(Application), FColumn(Column), FGeometry(Geometry)
{
    setObjectName(QStringLiteral("TNewDBItemF"));
    // Without an application both interfaces stay null, and they are passed on as null to the
    // text, display and conversion calls.
    if (FApplication) {
        FLanguageManager = FApplication->LanguageManager();
        FConverter = FApplication->DataConverter();
    }
    // These are the dialog's working objects, one for each kind of restriction. They exist side by
    // side, so switching between the buttons does not lose what was entered under another one.
    Intervals = std::make_unique<TColumnIntervalsDef_>(FColumn->Type);
    Values = std::make_unique<TColumnValuesDef_>(FColumn->Type);
    Expression = std::make_unique<TColumnExpressionDef_>(FColumn->Type);
    // The controls must exist before Localize writes their captions and before the boxes below are
    // filled.
    CreateControls();
    Localize();
    {
        // CreateControls has already connected the name box. Without the blocker, filling it would
        // run cbColNameChange with half the lists in place, and the first reserved name would be
        // taken as the user's choice.
        const QSignalBlocker nameBlocker(cbColName);
        const QSignalBlocker typeBlocker(cbColType);
        // Indexes 0 to 16 give 17 entries whose list position equals the type index, which
        // SelectedType relies on when it turns the position back into a type.
        for (int i = 0; i <= 16; ++i)
            cbColType->addItem(GetTypeIndexName(FLanguageManager.get(), i));
        // The type travels as item data; cbColNameChange reads it back when the typed name matches
        // this entry.
        for (const TReservedColumn &reserved : ReservedColumnsOf(FGeometry))
            cbColName->addItem(GetReservedColumnName(FLanguageManager.get(), reserved.Index), reserved.Type);
        // Adding to an empty combo box selects the first entry, so the selection and the text are
        // cleared to start a new column without a name.
        cbColName->setCurrentIndex(-1);
        cbColName->setEditText(QString());
        cbColType->setCurrentIndex(10);
    }
    rbColRes1->setChecked(true);
    ShowRestrictionPage();
    // Selecting a type from code does not emit activated, so the handler is called by hand to
    // bring size page, buttons and values into line with the default type.
    cbColTypeChange();
}

TNewDBItemF::~TNewDBItemF() = default;

QString TNewDBItemF::Text(const QString &Key) const
{
    return ZnackyText(FLanguageManager.get(), Key);
}

// Builds the widgets, lays them out and connects the signals, leaving captions to Localize. The
// order in which pages are added to nb1 and nb2 is a contract, because other methods select them
// by number.
void TNewDBItemF::CreateControls()
{
    const auto label = [this](QLabel *&Label, const char *Name) {
        Label = new QLabel(this);
        Label->setObjectName(QLatin1String(Name));
    };
    const auto spin = [this](QSpinBox *&Spin, const char *Name, int Min, int Max, int Value) {
        Spin = new QSpinBox(this);
        Spin->setObjectName(QLatin1String(Name));
        Spin->setRange(Min, Max);
        Spin->setValue(Value);
    };
    const auto action = [this](QAction *&Action, const char *Name) {
        Action = new QAction(this);
        Action->setObjectName(QLatin1String(Name));
    };
    const auto list = [this](QTreeWidget *&List, const char *Name, bool Multi) {
        List = new QTreeWidget(this);
        List->setObjectName(QLatin1String(Name));
        List->setColumnCount(1);
        List->setRootIsDecorated(false);
        List->setSelectionBehavior(QAbstractItemView::SelectRows);
        List->setSelectionMode(Multi ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
        List->setEditTriggers(QAbstractItemView::NoEditTriggers);
        List->setContextMenuPolicy(Qt::CustomContextMenu);
    };

    label(laColName, "laColName");
    cbColName = new QComboBox(this);
    cbColName->setObjectName(QStringLiteral("cbColName"));
    cbColName->setEditable(true);
    // Without a completer a typed name is not extended to a reserved one, which would lock the
    // type while the user is still writing.
    cbColName->setCompleter(nullptr);
    // Typed names must not become list entries: cbColNameChange treats each entry as reserved and
    // reads its type from the item data, which an inserted entry would lack.
    cbColName->setInsertPolicy(QComboBox::NoInsert);
    laColName->setBuddy(cbColName);
    label(laColType, "laColType");
    cbColType = new QComboBox(this);
    cbColType->setObjectName(QStringLiteral("cbColType"));
    laColType->setBuddy(cbColType);

    // Page 0 holds a single size, page 1 precision and decimal places for type 131, and page 2 is
    // empty for types whose size is fixed.
    nb1 = new QStackedWidget(this);
    nb1->setObjectName(QStringLiteral("nb1"));
    auto *size1 = new QWidget(nb1);
    label(laColSize1, "laColSize1");
    spin(seColSize1, "seColSize1", 1, 65535, 20);
    laColSize1->setParent(size1);
    seColSize1->setParent(size1);
    auto *size1Layout = new QHBoxLayout(size1);
    size1Layout->setContentsMargins(0, 0, 0, 0);
    size1Layout->addWidget(laColSize1);
    size1Layout->addWidget(seColSize1);
    size1Layout->addStretch();
    auto *size2 = new QWidget(nb1);
    label(laColSize2, "laColSize2");
    spin(seColSize2, "seColSize2", 2, 20, 10);
    label(laColDecP, "laColDecP");
    spin(seDecP, "seDecP", 0, 10, 0);
    // The helper lambdas create the widgets as children of the dialog; they are moved to their
    // page here so that they appear and disappear with it.
    for (QWidget *w : std::initializer_list<QWidget *>{laColSize2, seColSize2, laColDecP, seDecP})
        w->setParent(size2);
    auto *size2Layout = new QHBoxLayout(size2);
    size2Layout->setContentsMargins(0, 0, 0, 0);
    size2Layout->addWidget(laColSize2);
    size2Layout->addWidget(seColSize2);
    size2Layout->addWidget(laColDecP);
    size2Layout->addWidget(seDecP);
    size2Layout->addStretch();
    // The labels' "&" marks the key that moves to their fields.
    laColSize1->setBuddy(seColSize1);
    laColSize2->setBuddy(seColSize2);
    laColDecP->setBuddy(seDecP);
    nb1->addWidget(size1);
    nb1->addWidget(size2);
    nb1->addWidget(new QWidget(nb1));

    label(laColRes, "laColRes");
    const auto radio = [this](QRadioButton *&Button, const char *Name) {
        Button = new QRadioButton(this);
        Button->setObjectName(QLatin1String(Name));
    };
    radio(rbColRes1, "rbColRes1");
    radio(rbColRes2, "rbColRes2");
    radio(rbColRes3, "rbColRes3");
    radio(rbColRes4, "rbColRes4");
    rbColRes4->setVisible(true);

    action(acNewI, "acNewI");
    action(acEditI, "acEditI");
    action(acDelI, "acDelI");
    action(acNewV, "acNewV");
    action(acEditV, "acEditV");
    action(acDelV, "acDelV");
    action(acImportV, "acImportV");
    // Edit and delete need a selected row, so they start disabled and UpdateListActions switches
    // them from then on.
    for (QAction *a : {acEditI, acDelI, acEditV, acDelV})
        a->setEnabled(false);

    // Page 0 is empty for no restriction, 1 shows intervals, 2 values and 3 the expression, the
    // numbers ShowRestrictionPage uses.
    nb2 = new QStackedWidget(this);
    nb2->setObjectName(QStringLiteral("nb2"));
    nb2->addWidget(new QWidget(nb2));
    auto *intervalsPage = new QWidget(nb2);
    tbIntervals = new QToolBar(intervalsPage);
    tbIntervals->setObjectName(QStringLiteral("tbIntervals"));
    tbIntervals->addAction(acNewI);
    tbIntervals->addAction(acEditI);
    tbIntervals->addSeparator();
    tbIntervals->addAction(acDelI);
    list(lvIntervals, "lvIntervals", false);
    lvIntervals->setParent(intervalsPage);
    // The menu uses the same action objects as the toolbar, so enabling or disabling an action
    // takes effect in both places.
    pmInterval = new QMenu(this);
    pmInterval->setObjectName(QStringLiteral("pmInterval"));
    pmInterval->addAction(acNewI);
    pmInterval->addAction(acEditI);
    pmInterval->addSeparator();
    pmInterval->addAction(acDelI);
    auto *intervalsLayout = new QVBoxLayout(intervalsPage);
    intervalsLayout->setContentsMargins(0, 0, 0, 0);
    intervalsLayout->addWidget(tbIntervals);
    intervalsLayout->addWidget(lvIntervals, 1);
    nb2->addWidget(intervalsPage);

    auto *valuesPage = new QWidget(nb2);
    tbValues = new QToolBar(valuesPage);
    tbValues->setObjectName(QStringLiteral("tbValues"));
    tbValues->addAction(acNewV);
    tbValues->addAction(acEditV);
    tbValues->addSeparator();
    tbValues->addAction(acDelV);
    tbValues->addSeparator();
    tbValues->addAction(acImportV);
    // Values allow a multiple selection, which acDelVExecute uses to delete several at once and
    // btOKClick to mark every value out of range.
    list(lvValues, "lvValues", true);
    lvValues->setParent(valuesPage);
    pmValues = new QMenu(this);
    pmValues->setObjectName(QStringLiteral("pmValues"));
    pmValues->addAction(acNewV);
    pmValues->addAction(acEditV);
    pmValues->addSeparator();
    pmValues->addAction(acDelV);
    pmValues->addSeparator();
    pmValues->addAction(acImportV);
    auto *valuesLayout = new QVBoxLayout(valuesPage);
    valuesLayout->setContentsMargins(0, 0, 0, 0);
    valuesLayout->addWidget(tbValues);
    valuesLayout->addWidget(lvValues, 1);
    nb2->addWidget(valuesPage);

    auto *expressionPage = new QWidget(nb2);
    label(laEx, "laEx");
    laEx->setParent(expressionPage);
    eEx = new QLineEdit(expressionPage);
    eEx->setObjectName(QStringLiteral("eEx"));
    laEx->setBuddy(eEx);
    btEx = new QPushButton(QStringLiteral("..."), expressionPage);
    btEx->setObjectName(QStringLiteral("btEx"));
    auto *expressionLayout = new QHBoxLayout(expressionPage);
    expressionLayout->setContentsMargins(0, 0, 0, 0);
    expressionLayout->addWidget(laEx);
    expressionLayout->addWidget(eEx, 1);
    expressionLayout->addWidget(btEx);
    // The outer widget with its stretch keeps the expression line at the top of the page instead
    // of centring it in the free height.
    auto *expressionOuter = new QWidget(nb2);
    auto *expressionOuterLayout = new QVBoxLayout(expressionOuter);
    expressionOuterLayout->setContentsMargins(0, 0, 0, 0);
    expressionOuterLayout->addWidget(expressionPage);
    expressionOuterLayout->addStretch();
    nb2->addWidget(expressionOuter);

    auto *grid = new QGridLayout;
    grid->addWidget(laColName, 0, 0);
    grid->addWidget(cbColName, 0, 1);
    grid->addWidget(laColType, 1, 0);
    grid->addWidget(cbColType, 1, 1);
    grid->addWidget(nb1, 2, 0, 1, 2);
    auto *restriction = new QHBoxLayout;
    restriction->addWidget(laColRes);
    for (QRadioButton *b : {rbColRes1, rbColRes2, rbColRes3, rbColRes4})
        restriction->addWidget(b);
    restriction->addStretch();
    QHBoxLayout *buttons = CreateButtonRow(this, btOK, btCancel, &btHelp);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(restriction);
    layout->addWidget(nb2, 1);
    layout->addLayout(buttons);
    resize(420, 380);

    connect(cbColName, &QComboBox::editTextChanged, this, [this] { cbColNameChange(); });
    connect(cbColName, qOverload<int>(&QComboBox::activated), this, [this] { cbColNameChange(); });
    // The activated signal comes from the user's choice and not from setCurrentIndex, so code that
    // sets the type has to call cbColTypeChange itself, as LoadColumn and cbColNameChange do.
    connect(cbColType, qOverload<int>(&QComboBox::activated), this, [this] { cbColTypeChange(); });
    // A change of choice makes two buttons toggle, one off and one on; reacting to the one
    // switched on changes the page once, with the new state already set.
    for (QRadioButton *b : {rbColRes1, rbColRes2, rbColRes3, rbColRes4})
        connect(b, &QRadioButton::toggled, this, [this](bool On) {
            if (On)
                ShowRestrictionPage();
        });
    connect(acNewI, &QAction::triggered, this, &TNewDBItemF::acNewIExecute);
    connect(acEditI, &QAction::triggered, this, &TNewDBItemF::acEditIExecute);
    connect(acDelI, &QAction::triggered, this, &TNewDBItemF::acDelIExecute);
    connect(acNewV, &QAction::triggered, this, &TNewDBItemF::acNewVExecute);
    connect(acEditV, &QAction::triggered, this, &TNewDBItemF::acEditVExecute);
    connect(acDelV, &QAction::triggered, this, &TNewDBItemF::acDelVExecute);
    connect(acImportV, &QAction::triggered, this, &TNewDBItemF::acImportVExecute);
    connect(lvIntervals, &QTreeWidget::itemSelectionChanged, this, &TNewDBItemF::UpdateListActions);
    connect(lvValues, &QTreeWidget::itemSelectionChanged, this, &TNewDBItemF::UpdateListActions);
    // A double click with Ctrl held can leave the row unselected, so the selection is tested
    // before editing.
    connect(lvIntervals, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (!lvIntervals->selectedItems().isEmpty())
            acEditIExecute();
    });
    connect(lvValues, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (!lvValues->selectedItems().isEmpty())
            acEditVExecute();
    });
    // An item view reports the menu position in viewport coordinates, so it is the viewport that
    // maps it to the screen; mapping from the list itself would be off by the header.
    connect(lvIntervals, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &At) { pmInterval->popup(lvIntervals->viewport()->mapToGlobal(At)); });
    connect(lvValues, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &At) { pmValues->popup(lvValues->viewport()->mapToGlobal(At)); });
    connect(btEx, &QPushButton::clicked, this, &TNewDBItemF::btExClick);
    // OK goes through the checks of btOKClick, which closes the dialog when they pass.
    connect(btOK, &QPushButton::clicked, this, &TNewDBItemF::btOKClick);
    connect(btHelp, &QPushButton::clicked, this, [] { ApplicationHelpContext(NewDBItemHelpContext); });
}

void TNewDBItemF::Localize()
{
    setWindowTitle(Text(QStringLiteral("caZDBFNewColumnCaption")));
    btOK->setText(Text(QStringLiteral("btOK")));
    btCancel->setText(Text(QStringLiteral("btCancel")));
    btHelp->setText(Text(QStringLiteral("btHelp")));
    laColName->setText(Text(QStringLiteral("caName")));
    laColType->setText(Text(QStringLiteral("caZDBFNewColumnType")));
    laColSize1->setText(Text(QStringLiteral("caZDBFNewColumnSize")));
    laColSize2->setText(Text(QStringLiteral("caZDBFNewColumnSize")));
    laColDecP->setText(Text(QStringLiteral("caZDBFNewColumnDecPlaces")));
    laColRes->setText(Text(QStringLiteral("caZDBFNewColumnRes")));
    rbColRes1->setText(Text(QStringLiteral("caZDBFNewColumnRes1")));
    rbColRes2->setText(Text(QStringLiteral("caZDBFNewColumnRes2")));
    rbColRes3->setText(Text(QStringLiteral("caZDBFNewColumnRes3")));
    rbColRes4->setText(Text(QStringLiteral("caZDBFNewColumnRes4")));
    acNewI->setText(Text(QStringLiteral("caZDBFNewInterval")));
    acEditI->setText(Text(QStringLiteral("caZDBFEditInterval")));
    acDelI->setText(Text(QStringLiteral("caZDBFDeleteInterval")));
    acNewV->setText(Text(QStringLiteral("caZDBFNewValue")));
    // The value actions share the edit and delete captions of the interval actions, so a change to
    // these texts shows in both lists.
    acEditV->setText(Text(QStringLiteral("caZDBFEditInterval")));
    acDelV->setText(Text(QStringLiteral("caZDBFDeleteInterval")));
    acImportV->setText(Text(QStringLiteral("caZDBFNewImportFromDBF")));
    lvValues->setHeaderLabels({Text(QStringLiteral("txValue"))});
    lvIntervals->setHeaderLabels({Text(QStringLiteral("txInterval"))});
    laEx->setText(Text(QStringLiteral("caExsListExpression")));
}

// ---------------------------------------------------------------------------------------------------------------
// Loading and the steps that follow the controls

void TNewDBItemF::LoadColumn()
{
    {
        // Name handling waits until the end of this method. Running it now would work with the
        // type and sizes the constructor set, not with those of the column.
        const QSignalBlocker blocker(cbColName);
        cbColName->setEditText(FColumn->Name);
    }
    cbColType->setCurrentIndex(TypeListIndex(FColumn->Type));
    cbColTypeChange();
    // The class of the stored restriction decides which button is checked. Without a restriction
    // the first button stays checked, as the constructor left it.
    if (const TColumRestrictsDef_ *restriction = FColumn->Restriction.get()) {
        if (const auto *values = dynamic_cast<const TColumnValuesDef_ *>(restriction)) {
            Values->Assign(*values);
            rbColRes3->setChecked(true);
            FillValues();
        } else if (const auto *intervals = dynamic_cast<const TColumnIntervalsDef_ *>(restriction)) {
            Intervals->Assign(*intervals);
            rbColRes2->setChecked(true);
            FillIntervals();
        } else if (const auto *expression = dynamic_cast<const TColumnExpressionDef_ *>(restriction)) {
            Expression->Assign(*expression);
            rbColRes4->setChecked(true);
            // Apply reads the expression from this edit field, not from the Expression object,
            // which serves here to carry the loaded text.
            eEx->setText(Expression->Expression);
        }
        ShowRestrictionPage();
    }
    // For type 131 Precision holds the digits and Size the decimal places: a column with 10 digits
    // and 2 decimals has Precision 10 and Size 2. Other types show their fixed size or, failing
    // that, Precision as the length.
    if (FColumn->Type == 131) {
        nb1->setCurrentIndex(1);
        seColSize2->setValue(FColumn->Precision);
        seDecP->setValue(FColumn->Size);
    } else {
        nb1->setCurrentIndex(0);
        const qint32 fixed = GetDBTypeSize(FColumn->Type);
        seColSize1->setValue(fixed > 0 ? fixed : FColumn->Precision);
    }
    // This comes last because it runs cbColTypeChange again, now with the loaded sizes in the spin
    // boxes. It hides the size page for a fixed-size type, and for a reserved name it replaces the
    // loaded type and drops the restriction choice.
    cbColNameChange();
}

// With nothing selected in the type box the type the column came with is returned, so callers
// always have a type to work with.
qint32 TNewDBItemF::SelectedType() const
{
    const int index = cbColType->currentIndex();
    return index >= 0 ? TypeIndexToDBType(index) : FColumn->Type;
}

// Compares the text with the reserved names without regard to case. A match dictates the type and
// forbids a restriction; when the name stops matching, the controls are released again but keep
// the type that was forced.
void TNewDBItemF::cbColNameChange()
{
    const QString name = cbColName->currentText();
    int found = -1;
    for (int i = 0; i < cbColName->count() && found < 0; ++i)
        if (cbColName->itemText(i).compare(name, Qt::CaseInsensitive) == 0)
            found = i;
    FReserved = found >= 0;
    cbColType->setEnabled(!FReserved);
    laColType->setEnabled(!FReserved);
    laColRes->setEnabled(!FReserved);
    if (FReserved) {
        cbColType->setCurrentIndex(TypeListIndex(cbColName->itemData(found).toInt()));
        rbColRes1->setChecked(true);
    }
    // Runs for ordinary names too, since it is what enables the restriction buttons again
    // according to the type after a reserved name was left.
    cbColTypeChange();
    ShowRestrictionPage();
    // Has to follow cbColTypeChange, which enables label and buttons for a restrictable type and
    // would undo the lock if it ran later.
    if (FReserved) {
        laColRes->setEnabled(false);
        for (QRadioButton *b : {rbColRes1, rbColRes2, rbColRes3, rbColRes4})
            b->setEnabled(false);
    }
}

// Brings everything that depends on the type into line: size page, restriction buttons, page shown
// and the entered values. It reads the type from the box, so the box must be set before the call.
void TNewDBItemF::cbColTypeChange()
{
    const qint32 type = SelectedType();
    const bool fixed = GetDBTypeSize(type) > 0;
    // The enabled state set here also steers the page choice below: a disabled size box means a
    // fixed size and leads to the empty page.
    seColSize1->setEnabled(!fixed);
    laColSize1->setEnabled(!fixed);
    if (type == 131) {
        nb1->setCurrentIndex(1);
        // Precision and scale are stored before ChangeType so that they are in place when the
        // values are converted to the new type.
        Values->SetPrecisionScale(seColSize2->value(), quint8(seDecP->value()));
    } else if (seColSize1->isEnabled()) {
        nb1->setCurrentIndex(0);
        Values->SetPrecisionScale(seColSize1->value(), 0);
    } else {
        nb1->setCurrentIndex(2);
    }
    const bool restrictable = AllowsRestriction(type);
    laColRes->setEnabled(restrictable);
    for (QRadioButton *b : {rbColRes1, rbColRes2, rbColRes3, rbColRes4})
        b->setEnabled(restrictable);
    // Checking the first button also works while it is disabled and clears the others, so a
    // restriction chosen for the former type is not carried into Apply.
    if (!restrictable)
        rbColRes1->setChecked(true);
    ShowRestrictionPage();
    try {
        Values->ChangeType(type, FConverter.get(), FLanguageManager.get());
    } catch (const EConvertError &e) {
        // The bounds of a NUMERIC type with more digits than a number holds: the values stay as they were.
        MessageDlg(e.Message(), TMsgDlgType::mtError, mbOK);
    }
    // Every row is written again: a converted value reads differently under its new type (Yes becomes 1).
    FillValues();
}

void TNewDBItemF::ShowRestrictionPage()
{
    if (rbColRes2->isChecked())
        nb2->setCurrentIndex(1);
    else if (rbColRes3->isChecked())
        nb2->setCurrentIndex(2);
    else if (rbColRes4->isChecked())
        nb2->setCurrentIndex(3);
    else
        nb2->setCurrentIndex(0);
}

// Rebuilds the list from Intervals. Each row stores a pointer to its interval, which lets edit and
// delete find the object without relying on row numbers.
void TNewDBItemF::FillIntervals()
{
    lvIntervals->clear();
    for (int i = 0; i < Intervals->Count(); ++i) {
        TColumnIntervalDef_ *interval = Intervals->GetInterval(i);
        auto *row = new QTreeWidgetItem(lvIntervals);
        row->setText(0, interval->GetDisplayText(FLanguageManager.get()));
        row->setData(0, Qt::UserRole, QVariant::fromValue<void *>(interval));
    }
    // Called directly because the selection went away with the cleared rows, and edit and delete
    // must be disabled with it.
    UpdateListActions();
}

void TNewDBItemF::FillValues()
{
    lvValues->clear();
    for (int i = 0; i < Values->Count(); ++i)
        AppendValueRow(Values->GetValue(i));
    UpdateListActions();
}

// The value stays owned by Values and must be in there already or about to stay there: the row
// keeps the bare pointer and has to be removed together with the value.
void TNewDBItemF::AppendValueRow(TColumnValueDef_ *Value)
{
    auto *row = new QTreeWidgetItem(lvValues);
    row->setText(0, Value->GetDisplayText(FLanguageManager.get()));
    row->setData(0, Qt::UserRole, QVariant::fromValue<void *>(Value));
}

void TNewDBItemF::UpdateListActions()
{
    const bool interval = !lvIntervals->selectedItems().isEmpty();
    acEditI->setEnabled(interval);
    acDelI->setEnabled(interval);
    const bool value = !lvValues->selectedItems().isEmpty();
    acEditV->setEnabled(value);
    acDelV->setEnabled(value);
}

// ---------------------------------------------------------------------------------------------------------------
// Intervals and values

void TNewDBItemF::acNewIExecute()
{
    const qint32 type = SelectedType();
    auto interval = std::make_unique<TColumnIntervalDef_>();
    // Type and sizes are filled in first so that SetDefaultValues and the edit dialog find them.
    // Types 129 and 130 take a length, type 131 digits and decimals, the others no size.
    interval->Type = type;
    if (type == 131) {
        interval->Precision = seColSize2->value();
        interval->Scale = quint8(seDecP->value());
    } else if (type == 129 || type == 130) {
        interval->Precision = seColSize1->value();
    }
    interval->SetDefaultValues();
    // On cancel the interval is still held by the unique_ptr and is freed here; neither the list
    // nor Intervals has seen it.
    if (!EditIntervalDefByDialog(this, FApplication, interval.get()))
        return;
    // The address is taken before the move, which leaves the unique_ptr empty; the row needs it
    // afterwards.
    TColumnIntervalDef_ *added = interval.get();
    Intervals->Append(std::move(interval));
    auto *row = new QTreeWidgetItem(lvIntervals);
    row->setText(0, added->GetDisplayText(FLanguageManager.get()));
    row->setData(0, Qt::UserRole, QVariant::fromValue<void *>(added));
}

void TNewDBItemF::acEditIExecute()
{
    const QList<QTreeWidgetItem *> rows = lvIntervals->selectedItems();
    if (rows.isEmpty())
        return;
    auto *interval = RowItem<TColumnIntervalDef_>(rows.first());
    // The dialog edits the interval in place, so after OK just the row's text needs to be renewed.
    if (interval && EditIntervalDefByDialog(this, FApplication, interval))
        rows.first()->setText(0, interval->GetDisplayText(FLanguageManager.get()));
}

void TNewDBItemF::acDelIExecute()
{
    // Goes from the last row to the first because a deletion moves the later rows up. With rows 1
    // and 2 selected, an upward loop would delete row 1, find the old row 2 at position 1 and step
    // over it.
    for (int i = lvIntervals->topLevelItemCount() - 1; i >= 0; --i) {
        QTreeWidgetItem *row = lvIntervals->topLevelItem(i);
        if (!row->isSelected())
            continue;
        const int index = Intervals->IndexOf(RowItem<TColumnRestrictDef_>(row));
        if (index >= 0)
            Intervals->Delete(index);
        // Deleting the item also takes it out of the tree. It goes right after its interval so
        // that no row is left pointing to a removed object.
        delete row;
    }
    UpdateListActions();
}

// Makes a default value with the type and size now chosen in the dialog; the caller owns it. New
// values and imported ones both start here, so they match the column as it currently stands.
std::unique_ptr<TColumnValueDef_> TNewDBItemF::NewValue() const
{
    const qint32 type = SelectedType();
    auto value = std::make_unique<TColumnValueDef_>();
    value->Type = type;
    if (type == 131) {
        value->Precision = seColSize2->value();
        value->Scale = quint8(seDecP->value());
    } else if (type == 129 || type == 130) {
        value->Precision = seColSize1->value();
    }
    value->SetDefaultValue();
    return value;
}

void TNewDBItemF::acNewVExecute()
{
    std::unique_ptr<TColumnValueDef_> value = NewValue();
    // Cancel frees the value with its unique_ptr before anything was added.
    if (!EditValueDefByDialog(this, FApplication, value.get(), true))
        return;
    TColumnValueDef_ *added = value.get();
    Values->Append(std::move(value));
    AppendValueRow(added);
}

void TNewDBItemF::acEditVExecute()
{
    const QList<QTreeWidgetItem *> rows = lvValues->selectedItems();
    if (rows.isEmpty())
        return;
    // Several rows may be selected, so the current one is preferred. It can be current without
    // being selected, for example after Ctrl and click took it out of the selection, and then the
    // first selected row is edited.
    QTreeWidgetItem *row = lvValues->currentItem() && lvValues->currentItem()->isSelected() ? lvValues->currentItem()
                                                                                            : rows.first();
    auto *value = RowItem<TColumnValueDef_>(row);
    if (value && EditValueDefByDialog(this, FApplication, value, false))
        row->setText(0, value->GetDisplayText(FLanguageManager.get()));
}

void TNewDBItemF::acDelVExecute()
{
    // The loop runs backwards for the same reason as in acDelIExecute, and here several selected
    // rows are the normal case.
    for (int i = lvValues->topLevelItemCount() - 1; i >= 0; --i) {
        QTreeWidgetItem *row = lvValues->topLevelItem(i);
        if (!row->isSelected())
            continue;
        const int index = Values->IndexOf(RowItem<TColumnRestrictDef_>(row));
        if (index >= 0)
            Values->Delete(index);
        delete row;
    }
    UpdateListActions();
}

// ---------------------------------------------------------------------------------------------------------------
// Values from a DBF table

QString TNewDBItemF::DBFConnectionString(qint32 DriveForDBFTable, const QString &Folder)
{
    // The folder goes into a connection string, where semicolons, equals signs, quotes and braces
    // have a meaning and outer blanks would be lost. Such a folder is put in double quotes with
    // inner ones doubled: Data;Old becomes "Data;Old", while a plain name stays as it is.
    QString folder = Folder;
    const bool unsafe = folder.contains(QLatin1Char(';')) || folder.contains(QLatin1Char('='))
                        || folder.contains(QLatin1Char('"')) || folder.contains(QLatin1Char('\''))
                        || folder.contains(QLatin1Char('{')) || folder.contains(QLatin1Char('}'))
                        || folder != folder.trimmed();
    if (unsafe)
        folder = QLatin1Char('"') + folder.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
    // Settings 1 and 3 use the Jet provider, 2 the dBase ODBC driver. Everything else gets the
    // Visual FoxPro driver, including the 0 that ImportValues passes without an application.
    switch (DriveForDBFTable) {
    case 1:
    case 3:
        return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + folder
               + QStringLiteral(";Extended Properties=dBASE IV;User ID=Admin;Password=");
    case 2: return QStringLiteral("Driver=Microsoft dBase Driver (*.dbf);SourceType=DBF;DBQ=") + folder;
    default: return QStringLiteral("Driver=Microsoft Visual FoxPro Driver;SourceType=DBF;SourceDB=") + folder;
    }
}

void TNewDBItemF::acImportVExecute()
{
    TFileDialogCall call;
    call.Kind = TFileDialogCall::Open;
    call.Filter = QStringLiteral("*.dbf|*.dbf");
    call.FileMustExist = true;
    if (!ExecuteFileDialog(call) || call.FileName.isEmpty())
        return;
    ImportValues(call.FileName);
}

// Opens the file's folder as the database and the file as a table in it, lets the user pick a
// field when there are several, and adds one allowed value for each record whose field converts to
// the column's type. Existing values stay.
void TNewDBItemF::ImportValues(const QString &FileName)
{
    const QFileInfo file(FileName);
    QString folder = file.absolutePath();
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    ComPtr<IADOConnection> connection;
    ComPtr<IADORecordset> records;
    try {
        connection = CoADOConnection::Create();
        records = CoADORecordset::Create();
        connection->SetConnectionString(
            DBFConnectionString(FApplication ? FApplication->DriveForDBFTable() : 0, folder));
        connection->Open(QString(), QString(), QString(), -1);
        // The table is addressed by the file name without its last extension: a.b.dbf gives a.b.
        // With adCmdTableDirect the name is taken as a table, not as a query, and the cursor is
        // read-only.
        records->Open(OleVariant(file.completeBaseName()), OleVariant(ComPtr<IUnknown>(connection)), adOpenDynamic,
                      adLockReadOnly, adCmdTableDirect);
        ComPtr<IADOFields> fields = records->Fields();
        QStringList names;
        for (qint32 i = 0; i < fields->Count(); ++i)
            names << fields->Item(OleVariant(i))->Name();
        // A single field is taken without asking. The name stays empty when the table has no
        // fields or the selection returns nothing, and then no record is read.
        QString field;
        if (names.size() == 1)
            field = names.first();
        else if (!names.isEmpty())
            field = SelectFieldByDialog(this, names, FLanguageManager.get());
        if (!field.isEmpty()) {
            for (records->MoveFirst(); !records->EOF_(); records->MoveNext()) {
                const OleVariant read = records->Fields()->Item(OleVariant(field))->Value();
                // A field without a value gives no allowed value.
                if (read.IsNull() || read.IsEmpty())
                    continue;
                // A text that does not convert to the column's type makes the loop go on to the
                // next record, and the value is freed with its unique_ptr.
                std::unique_ptr<TColumnValueDef_> value = NewValue();
                // The value goes into the project file: characters it cannot hold are left out.
                if (!value->SetFromText(XMLStorableText(VarToStr(read)), FConverter.get()))
                    continue;
                TColumnValueDef_ *added = value.get();
                Values->Append(std::move(value));
                AppendValueRow(added);
            }
        }
        records->Close();
    } catch (const Exception &e) {
        // Values appended before the error stay in Values and in the list; the message names the
        // file and the reason.
        PlatformLog(48, QStringLiteral("TNewDBItemF"), QStringLiteral("acImportVExecute - error: ") + e.Message());
        MessageDlg(FormatMessage(Text(QStringLiteral("msZDBFImportValuesError")),
                                 {QDir::toNativeSeparators(FileName), e.Message()}),
                   TMsgDlgType::mtError, mbOK);
    }
    UpdateListActions();
}

// ---------------------------------------------------------------------------------------------------------------
// Expression, OK and apply

void TNewDBItemF::btExClick()
{
    // The expression list belongs to the application, so without one the button does nothing. The
    // field is overwritten just when ShowExpressList reports success.
    if (!FApplication)
        return;
    QString expression;
    if (FApplication->ShowExpressList(this, eEx->text(), expression))
        eEx->setText(expression);
}

// Runs the checks in order: name present, name not used by another column, values within the
// type's range, expression not empty. Each failure returns before SetModalResult, so the dialog
// stays open with the input kept.
void TNewDBItemF::btOKClick()
{
    if (cbColName->currentText().trimmed().isEmpty()) {
        MessageDlg(Text(QStringLiteral("msZDBFNoColName")), TMsgDlgType::mtError, mbOK);
        cbColName->setFocus();
        return;
    }
    // A table made from the definition cannot hold two columns whose names differ only in case.
    const QString name = cbColName->currentText().trimmed();
    // Siblings may be null, in which case the loop does not run. The edited column is skipped, or
    // it would clash with its own name. Both names are trimmed and compared without case, so "
    // width" collides with "WIDTH".
    for (int i = 0; Siblings && i < Siblings->Count(); ++i) {
        const TColumnDef_ *other = Siblings->GetItem(i);
        if (other != FColumn && other->Name.trimmed().compare(name, Qt::CaseInsensitive) == 0) {
            MessageDlg(FormatMessage(Text(QStringLiteral("msZDBFDuplicateColumn")), {name}), TMsgDlgType::mtError,
                       mbOK);
            cbColName->setFocus();
            return;
        }
    }
    // Values were entered under an earlier type or size perhaps, so they are tested against the
    // present choice. They matter just when the values button is checked, since Apply ignores them
    // otherwise.
    if (rbColRes3->isChecked()) {
        const qint32 type = SelectedType();
        const qint32 precision = type == 131 ? seColSize2->value() : seColSize1->value();
        const qint32 scale = type == 131 ? seDecP->value() : 0;
        bool failed = false;
        // Cleared first so that after the loop the selection consists of the failing rows.
        lvValues->clearSelection();
        for (int i = 0; i < lvValues->topLevelItemCount(); ++i) {
            QTreeWidgetItem *row = lvValues->topLevelItem(i);
            const TColumnValueDef_ *value = RowItem<TColumnValueDef_>(row);
            if (value && !ValueInTypeRange(*value, type, precision, scale)) {
                row->setSelected(true);
                // The first failing row becomes the current one. NoUpdate keeps this from
                // replacing the selection that the loop is building up.
                if (!failed)
                    lvValues->setCurrentItem(row, 0, QItemSelectionModel::NoUpdate);
                failed = true;
            }
        }
        if (failed) {
            lvValues->setFocus();
            MessageDlg(Text(QStringLiteral("msZDBFValuesOutOfRange")), TMsgDlgType::mtError, mbOK);
            return;
        }
    }
    if (rbColRes4->isChecked() && eEx->text().isEmpty())
        return;
    SetModalResult(this, mrOk);
}

// Writes the controls back into the column. It does no checking of its own and relies on btOKClick
// having passed, which is why RunColumnDialog calls it after mrOk.
void TNewDBItemF::Apply()
{
    const qint32 type = SelectedType();
    FColumn->Name = cbColName->currentText().trimmed();
    FColumn->Type = type;
    const qint32 fixed = GetDBTypeSize(type);
    // Mirrors LoadColumn: type 131 with 10 digits and 2 decimals stores Precision 10 and Size 2, a
    // fixed type stores its size in Precision, and the rest store the entered length. Size is 0
    // except for type 131, so no old scale remains.
    if (type == 131) {
        FColumn->Precision = seColSize2->value();
        FColumn->Size = seDecP->value();
    } else if (fixed > 0) {
        FColumn->Precision = fixed;
        FColumn->Size = 0;
    } else {
        FColumn->Precision = seColSize1->value();
        FColumn->Size = 0;
    }
    // The old restriction is dropped first, so with the first button checked the column ends up
    // without one. The new object is created with the final type, which may differ from the type
    // the working objects were created with.
    FColumn->Restriction.reset();
    if (rbColRes2->isChecked()) {
        auto intervals = std::make_unique<TColumnIntervalsDef_>(type);
        intervals->Assign(*Intervals);
        FColumn->Restriction = std::move(intervals);
    } else if (rbColRes3->isChecked()) {
        auto values = std::make_unique<TColumnValuesDef_>(type);
        values->Assign(*Values);
        FColumn->Restriction = std::move(values);
    } else if (rbColRes4->isChecked()) {
        auto expression = std::make_unique<TColumnExpressionDef_>(type);
        expression->Expression = eEx->text();
        FColumn->Restriction = std::move(expression);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Creators

namespace {
bool RunColumnDialog(QWidget *Owner, IZnackyDBFApplication *Application, TColumnDef_ *Column, qint32 Geometry,
                     bool Existing, const TColumnsDef_ *Columns)
{
    // The constructor reads the column's type at once, so a null column has to be turned away
    // before the form is made.
    if (!Column)
        return false;
    auto form = std::make_unique<TNewDBItemF>(Owner, Application, Column, Geometry);
    form->Siblings = Columns;
    // A new column skips the loading and keeps the constructor's state: empty name, default type,
    // no restriction.
    if (Existing)
        form->LoadColumn();
    // After any result other than OK the form is destroyed with its working objects and the column
    // stays as it was.
    if (ShowModal(form.get()) != mrOk)
        return false;
    form->Apply();
    return true;
}
} // namespace

bool EditColumnDefByDialog(QWidget *Owner, IZnackyDBFApplication *Application, TColumnDef_ *Column,
                           qint32 Geometry, TColumnsDef_ *Columns)
{
    return RunColumnDialog(Owner, Application, Column, Geometry, true, Columns);
}

// The column passed in is a blank to be filled. Its name and sizes are not shown to the user,
// unlike in EditColumnDefByDialog, and adding it to Columns is left to the caller, as Columns
// serves here for the check of duplicate names.
bool NewColumnDefByDialog(QWidget *Owner, IZnackyDBFApplication *Application, TColumnDef_ *Column,
                          qint32 Geometry, TColumnsDef_ *Columns)
{
    return RunColumnDialog(Owner, Application, Column, Geometry, false, Columns);
}

// ---------------------------------------------------------------------------------------------------------------
// Legacy colour codes (the fixed colours are the transfer server's)

TColor ColorCodeToRGB(qint16 Code)
{
    // Codes from 0 upwards are numbers of fixed colours; a negative code carries the colour itself
    // in the bits of its absolute value.
    if (Code >= 0)
        return MirelFixedCodeColor(Code);
    // Widened before the sign is changed because 32768, the opposite of the smallest code, does
    // not fit into 16 bits.
    const qint32 x = -qint32(Code);
    // Five bits per channel, red highest, are scaled by 8. Code -5460 gives 5460 = 5*1024 + 10*32
    // + 20, so red 40, green 80, blue 160. The largest channel value is 31*8 = 248, so full 255
    // cannot come from a negative code.
    const qint32 Red = ((x >> 10) & 31) * 8;
    const qint32 Green = ((x >> 5) & 31) * 8;
    const qint32 Blue = (x & 31) * 8;
    // TColor keeps red in the lowest byte and blue in the third: the example gives 40 + 256*80 +
    // 65536*160 = 10506280.
    return TColor(Red + 256 * Green + 65536 * Blue);
}

qint16 RGBToColorCode(TColor Color)
{
    // MirelColorCode makes the choice of code; the result is narrowed to the 16 bits that
    // ColorCodeToRGB takes.
    return qint16(MirelColorCode(Color));
}
