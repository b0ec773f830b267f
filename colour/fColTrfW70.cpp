/*
 * Builds a colour transfer in a wizard: the inherited pages choose a column or expression and the
 * kind of transfer, page 4 edits single values with a colour, page 5 edits intervals.
 * LeaveKindPage gathers the values into Values.List and fills one of the two grids; the cell
 * editors and commands then change list and cells together, and FinishClick turns the list into a
 * transfer object and adds it to the application's list. Both grids share that one list, and grid
 * row r shows entry r - 1, because row 0 holds the headings. RunColorTransferWizard creates the
 * form, sets texts and presets before showing it, and reads the result fields after it closes.
 */
#include "colour/fColTrfW70.h"

#include "colour/fColorLists.h"
#include "colour/fEditColTrf.h"
#include "colour/fEditRanColTrf.h"
#include "colour/uColorLists.h"
#include "colour/uTransferCommon.h"
#include "foundation/uConvertTools.h"
#include "foundation/GridsEx.h"
#include "foundation/uDrawText.h"
#include "foundation/uFormPlacement.h"
#include "foundation/uHTMLHelpHook.h"
#include "foundation/uSysColors.h"
#include "foundation/uTransferRows.h"
#include "foundation/uVariantTools.h"
#include "outside/uMRCoClasses.h"
#include "outside/uMRLanguageIntf.h"
#include "outside/uMRTransfers.h"
#include "outside/uMRVrtKey.h"
#include "platform/uMessageBus.h"
#include "platform/uModalRunner.h"
#include "platform/uSysUtils.h"

#include <QAction>
#include <QDebug>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTextBlock>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// With more distinct values than this, LeaveKindPage asks before it fills the table: 150 values
// pass without a question, 151 bring it up.
constexpr int MaxUniqueValues = 150;
// The source name given with the log entries that CreateTransfer writes.
const QString LogSource = QStringLiteral("IMirel32");

} // namespace

// Builds pages 4 and 5 in one loop, since they differ only in columns, names and the Range flag.
// No captions are set here: ApplyTexts must run before the dialog is shown.
TColTrfWF::TColTrfWF(QWidget *Owner, IColorTransferApplication *AApplication)
    : TTransferWizardF(Owner, AApplication, QStringLiteral("caCTW"), 3201, 4)
{
    setObjectName(QStringLiteral("ColTrfWF"));
    nbCTW = Pages;
    nbCTW->setObjectName(QStringLiteral("nbCTW"));

    // Pages 4 and 5: the grids with their commands.
    struct TGridPage {
        QWidget *Page;
        // The double pointers hold the addresses of the form's own members, so that the loop can
        // create a control and store it in the right member.
        QLabel **Title, **Intro, **GridLabel, **DefLabel;
        TStringGridEx **Grid;
        QToolBar **Bar;
        QMenu **Popup;
        QAction **New, **Del, **Col, **SortDown, **SortUp, **Prop, **Array;
        QPushButton **DefColor;
        QLineEdit **ValueEdit, **TextEdit;
        // True for the interval page; it picks the object names and columns here and is passed on
        // to every handler.
        bool Range;
    };
    auto *page4 = new QWidget(nbCTW);
    auto *page5 = new QWidget(nbCTW);
    const TGridPage gridPages[2] = {
        {page4, &laTitle4, &laIntro4, &laGrid4, &laTabDefCol, &sgTableTrf, &tbTableTrf, &pmTableTrf, &acNewItemT,
         &acDelItemT, &acColItemT, &acSortDownT, &acSortUpT, &acPropItemT, &acArrayT, &sbTabTrfDefCol, &eTabTrfValue,
         &eTabTrfEdit, false},
        {page5, &laTitle5, &laIntro5, &laGrid5, &laRanDefCol, &sgRangeTrf, &tbRangeTrf, &pmRangeTrf, &acNewItemR,
         &acDelItemR, &acColItemR, &acSortDownR, &acSortUpR, &acPropItemR, &acArrayR, &sbRanTrfDefCol, &eRanTrfValue,
         &eRanTrfEdit, true},
    };
    for (const TGridPage &g : gridPages) {
        const QString suffix = g.Range ? QStringLiteral("R") : QStringLiteral("T");
        const QString page = g.Range ? QStringLiteral("5") : QStringLiteral("4");
        *g.Title = TitleLabel(g.Page, "laTitle");
        (*g.Title)->setObjectName(QStringLiteral("laTitle") + page);
        *g.Intro = WrappedLabel(g.Page, "laIntro");
        (*g.Intro)->setObjectName(QStringLiteral("laIntro") + page);
        *g.GridLabel = new QLabel(g.Page);
        (*g.GridLabel)->setObjectName(QStringLiteral("laGrid") + page);
        *g.DefLabel = new QLabel(g.Page);
        (*g.DefLabel)->setObjectName(g.Range ? QStringLiteral("laRanDefCol") : QStringLiteral("laTabDefCol"));
        TStringGridEx *grid = *g.Grid = new TStringGridEx(g.Page);
        grid->setObjectName(g.Range ? QStringLiteral("sgRangeTrf") : QStringLiteral("sgTableTrf"));
        // Interval columns are lower value, upper value, two descriptions and colour; table
        // columns are value, description and colour. DrawCell, EditCell, CloseEditor and
        // ColorArray rely on these positions, with the colour in column 4 or 2.
        grid->SetColCount(g.Range ? 5 : 3);
        // The heading row and one blank row. The fill methods and DeleteItem keep this minimum of
        // two, even for a list without entries.
        grid->SetRowCount(2);
        grid->SetFixedCols(0);
        grid->SetFixedRows(1);
        grid->SetDefaultRowHeight(18);
        if (g.Range) {
            grid->SetDefaultColWidth(78);
        } else {
            grid->SetDefaultColWidth(120);
            grid->SetColWidths(0, 80);
        }
        grid->SetOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goColSizing);
        // The grid paints nothing in the cells itself, so DrawCell has to draw background, text
        // and colour fields.
        grid->DefaultDrawing = false;
        // A copy for the handlers below: they run long after gridPages, a local array, is gone, so
        // they must not refer to g.
        const bool range = g.Range;
        grid->OnDrawCell = [this, range](QObject *, int ACol, int ARow, const QRect &Rect, int) {
            DrawCell(range, ACol, ARow, Rect);
        };
        grid->OnDblClick = [this, range, grid](QObject *) { EditCell(range, grid->Col(), grid->Row()); };
        // Only the table page switches its commands with the selected row. On the interval page
        // they stay enabled, and DeleteItem and EditCell check the row themselves.
        if (!range)
            grid->OnSelectCell = [this](QObject *, int, int ARow, bool &) { UpdateTableCommands(ARow); };
        *g.Bar = new QToolBar(g.Page);
        (*g.Bar)->setObjectName(g.Range ? QStringLiteral("tbRangeTrf") : QStringLiteral("tbTableTrf"));
        *g.Popup = new QMenu(g.Page);
        (*g.Popup)->setObjectName(g.Range ? QStringLiteral("pmRangeTrf") : QStringLiteral("pmTableTrf"));
        // Creates an action owned by the page and also adds it to the page, without which its
        // shortcut would not work there. Both pages use the same keys, so each shortcut is limited
        // to focus within its own page.
        const auto action = [&](const char *Name, const QKeySequence &Key) {
            auto *a = new QAction(g.Page);
            a->setObjectName(QLatin1String(Name) + suffix);
            a->setShortcut(Key);
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            g.Page->addAction(a);
            return a;
        };
        *g.New = action("acNewItem", QKeySequence(Qt::CTRL | Qt::Key_N));
        *g.Del = action("acDelItem", QKeySequence(Qt::CTRL | Qt::Key_Delete));
        *g.Col = action("acColItem", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
        *g.SortDown = action("acSortDown", QKeySequence(Qt::CTRL | Qt::Key_U));
        *g.SortUp = action("acSortUp", QKeySequence(Qt::CTRL | Qt::Key_D));
        *g.Prop = action("acPropItem", QKeySequence(Qt::Key_F2));
        *g.Array = action("acArray", QKeySequence());
        // A null entry stands for a separator. The edit command is left out of the toolbar; it is
        // offered by the popup menu, F2 and a double click.
        for (QAction *a : std::initializer_list<QAction *>{*g.New, *g.Del, nullptr, *g.Col, nullptr, *g.SortDown, *g.SortUp,
                           nullptr, *g.Array})
            if (a)
                (*g.Bar)->addAction(a);
            else
                (*g.Bar)->addSeparator();
        for (QAction *a : std::initializer_list<QAction *>{*g.New, *g.Del, nullptr, *g.Prop, *g.Col, nullptr, *g.SortDown,
                           *g.SortUp, nullptr, *g.Array})
            if (a)
                (*g.Popup)->addAction(a);
            else
                (*g.Popup)->addSeparator();
        (*g.Popup)->setDefaultAction(*g.Prop);
        connect(*g.New, &QAction::triggered, this, [this, range] { NewItem(range); });
        connect(*g.Del, &QAction::triggered, this, [this, range] { DeleteItem(range); });
        connect(*g.Col, &QAction::triggered, this, [this, range] { ColorItem(range); });
        // The actions named SortDown sort with Descending false and those named SortUp with
        // Descending true; ApplyTexts gives them their captions by the direction of the sort, not
        // by these names.
        connect(*g.SortDown, &QAction::triggered, this, [this, range] { SortItems(range, false); });
        connect(*g.SortUp, &QAction::triggered, this, [this, range] { SortItems(range, true); });
        connect(*g.Prop, &QAction::triggered, this, [this, range, grid] { EditCell(range, grid->Col(), grid->Row()); });
        connect(*g.Array, &QAction::triggered, this, [this, range] { ColorArray(range); });
        grid->setContextMenuPolicy(Qt::CustomContextMenu);
        QMenu *popup = *g.Popup;
        connect(grid, &QWidget::customContextMenuRequested, this,
                [grid, popup](const QPoint &P) { popup->popup(grid->mapToGlobal(P)); });
        *g.DefColor = new QPushButton(g.Page);
        (*g.DefColor)->setObjectName(g.Range ? QStringLiteral("sbRanTrfDefCol") : QStringLiteral("sbTabTrfDefCol"));
        (*g.DefColor)->setIconSize(QSize(17, 17));
        (*g.DefColor)->setAutoDefault(false);
        (*g.DefLabel)->setBuddy(*g.DefColor);
        connect(*g.DefColor, &QPushButton::clicked, this, [this, range] { DefaultColorClick(range); });
        *g.ValueEdit = new QLineEdit(grid->viewport());
        (*g.ValueEdit)->setObjectName(g.Range ? QStringLiteral("eRanTrfValue") : QStringLiteral("eTabTrfValue"));
        *g.TextEdit = new QLineEdit(grid->viewport());
        (*g.TextEdit)->setObjectName(g.Range ? QStringLiteral("eRanTrfEdit") : QStringLiteral("eTabTrfEdit"));
        // The editors are children of the grid's viewport, so EditCell can place them with the
        // coordinates of CellRect. They stay hidden until a cell is edited.
        for (QLineEdit *e : {*g.ValueEdit, *g.TextEdit}) {
            e->setFrame(false);
            e->hide();
        }
        auto *l = new QGridLayout(g.Page);
        l->addWidget(*g.Title, 0, 0, 1, 2);
        l->addWidget(*g.Intro, 1, 0, 1, 2);
        l->addWidget(*g.GridLabel, 2, 0);
        l->addWidget(*g.Bar, 2, 1, Qt::AlignRight);
        l->addWidget(grid, 3, 0, 1, 2);
        auto *def = new QHBoxLayout;
        def->addWidget(*g.DefLabel);
        def->addWidget(*g.DefColor);
        def->addStretch(1);
        l->addLayout(def, 4, 0, 1, 2);
        l->setRowStretch(3, 1);
    }
    // The order matters: ShowPage, PageIndex and the page tests in this code address the table
    // page as 4 and the interval page as 5.
    for (QWidget *page : {page4, page5})
        nbCTW->addWidget(page);
    resize(512 + 100, 365);
    SetDefaultGlyph(false);
    SetDefaultGlyph(true);

    ShowPage(0);
    WatchKeys();
}

TColTrfWF::~TColTrfWF()
{
    // Makes eventFilter and CloseEditor pass over the focus events that arise while the controls
    // are destroyed; otherwise a last focus loss could try to store an editor's text.
    FClosing = true;
}

// Without an application or a transfer list no name is accepted, as there would be nothing to add
// the transfer to.
bool TColTrfWF::NameAccepted(const QString &Name)
{
    TColorTransfersList *list = Application ? Application->ColorTransfers() : nullptr;
    return list && list->IsNameValid(Name);
}

// Sets the window, page, heading and command texts. The headings go into row 0, which the fill
// methods leave alone, so this can run before any values exist.
void TColTrfWF::ApplyTexts()
{
    // Page titles get a leading space; the other texts are used as they are.
    const auto blank = [this](const char *Key) { return QLatin1Char(' ') + Text(QLatin1String(Key)); };
    const auto text = [this](const char *Key) { return Text(QLatin1String(Key)); };
    setWindowTitle(text("caColorTransferWizard"));
    ApplyPageTexts();
    laTitle4->setText(blank("caCTW5101"));
    laIntro4->setText(text("caCTW5102"));
    laGrid4->setText(text("caCTW5103"));
    laTitle5->setText(blank("caCTW5201"));
    laIntro5->setText(text("caCTW5202"));
    laGrid5->setText(text("caCTW5203"));
    laTabDefCol->setText(text("caCTWDefColor"));
    laRanDefCol->setText(text("caCTWDefColor"));
    // The order has to match the columns written by TableRowTexts, and that of the interval
    // headings below the columns of RangeRowTexts.
    const QStringList tableHeads = {text("caCTWValue"), text("caCTWDescrCol"), text("caCTWColor")};
    for (int c = 0; c < tableHeads.size(); ++c)
        sgTableTrf->SetCells(c, 0, tableHeads.at(c));
    const QStringList rangeHeads = {text("caCTWValue1"), text("caCTWValue2"), text("caCTWDescrCol1"),
                                    text("caCTWDescrCol2"), text("caCTWColor")};
    for (int c = 0; c < rangeHeads.size(); ++c)
        sgRangeTrf->SetCells(c, 0, rangeHeads.at(c));
    // Pairs the table and interval action of one command, so both always get the same caption and
    // hint.
    struct TCommand {
        QAction *Table, *Range;
        const char *Caption, *Hint;
    };
    const TCommand commands[] = {
        {acNewItemT, acNewItemR, "miCTWNewItem", "shCTWNewItem"},
        {acDelItemT, acDelItemR, "miCTWDeleteItem", "shCTWDeleteItem"},
        {acColItemT, acColItemR, "miCTWEditColor", "shCTWEditColor"},
        {acSortDownT, acSortDownR, "miCTWSortUp", "shCTWSortUp"},
        {acSortUpT, acSortUpR, "miCTWSortDown", "shCTWSortDown"},
        {acPropItemT, acPropItemR, "miCTWEditItem", nullptr},
        {acArrayT, acArrayR, "miCTWColorArray", "shCTWColorArray"},
    };
    for (const TCommand &c : commands)
        for (QAction *a : {c.Table, c.Range}) {
            a->setText(text(c.Caption));
            // A command without a hint shows its caption without the accelerator mark. The caption
            // must therefore be set first, because it is read back here.
            a->setToolTip(c.Hint ? text(c.Hint) : RemoveAccelChar(a->text()));
        }
}

// Renews the picture on the default colour button of the page that appears; other pages need
// nothing.
void TColTrfWF::PageShown(int Page)
{
    if (Page == 4)
        SetDefaultGlyph(false);
    if (Page == 5)
        SetDefaultGlyph(true);
}

// ---------------------------------------------------------------------------------------------------------------
// The flow

void TColTrfWF::NextFrom(int Page)
{
    if (Page == 3)
        LeaveKindPage();
    else
        FinishClick(mrOk);
}

// Gathers the values for the chosen kind of transfer, fills the matching grid and shows its page.
// Returns false and stays on the page when no kind is chosen, the user declines a long table, or
// no value is found to split.
bool TColTrfWF::LeaveKindPage()
{
    if (!rbTableTrf->isChecked() && !rbRangeTrf->isChecked()) {
        Refuse(Text(QStringLiteral("msCTWNoSelType")), nullptr);
        return false;
    }
    // Must come before the grids are filled, because ValueText formats floating point values with
    // this number of decimals.
    Values.Decimals = seDecPlaces->value();
    // The column name is the first text of the selected tree entry. It stays empty in expression
    // mode, where the data set and the handler supply the values, and also when nothing is
    // selected.
    const QString column = ExpressionMode() || lvSelAttr->selectedItems().isEmpty()
        ? QString()
        : lvSelAttr->selectedItems().first()->text(0);
    if (rbTableTrf->isChecked()) {
        {
            // The block around it ends the hourglass before the question below can appear.
            THourGlass hourglass(Application);
            if (ExpressionMode())
                Values.CollectExpression(DataSet.get(), Handler.get(), ValueType);
            else
                Values.CollectColumn(DataSet.get(), column, ValueType);
        }
        // No is the default button, so pressing Enter at once keeps the user on this page. The
        // collected list stays in Values but is not shown.
        if (Values.List.Count() > MaxUniqueValues
            && MessageBox(this,
                          FormatMessage(Text(QStringLiteral("msCTWMaxCountQuest")),
                                        {QString::number(MaxUniqueValues)}),
                          Text(QStringLiteral("txWarning"), QStringLiteral("Warning")),
                          MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2)
                != IDYES)
            return false;
        FillTableGrid();
        ShowPage(4);
        return true;
    }
    {
        THourGlass hourglass(Application);
        if (ExpressionMode())
            Values.ScanExpression(DataSet.get(), Handler.get());
        else
            Values.ScanColumn(DataSet.get(), column);
    }
    // Intervals need a smallest and a largest value; without any scanned value there is nothing to
    // split, so the check comes before Split.
    if (!Values.Scanned()) {
        Refuse(Text(QStringLiteral("msCTWNoValuesToSplit"), QStringLiteral("No value was found.")), nullptr);
        return false;
    }
    // Turns the scanned values into the chosen number of intervals, which FillRangeGrid then
    // shows.
    Values.Split(ValueType, seIntervals->value());
    FillRangeGrid();
    ShowPage(5);
    return true;
}

// With both flags off, DrawCell shows cells as plain text, without colour fields or right-aligned
// numbers, until a grid is filled again.
void TColTrfWF::GridsLeft()
{
    TablePainting = false;
    RangePainting = false;
}

// ---------------------------------------------------------------------------------------------------------------
// Finishing

void TColTrfWF::FinishClick(int Result)
{
    // A text still being edited must reach the list first, or the transfer would be built from the
    // old value. A refused value stops the finish and leaves the editor open.
    if (EditorOpen() && !CloseEditor(true))
        return;
    // Before page 4 there is no filled grid to make a transfer from, so the call does nothing.
    if (PageIndex() < 4)
        return;
    if (PageIndex() == 5 && !CheckIntervals())
        return;
    // The dialog closes only when the transfer has been created and added. After a failure the
    // message is shown and the user can correct the entries, for example a name already in use,
    // and try again.
    try {
        ResultIndex = CreateTransfer();
    } catch (const std::exception &e) {
        ShowFailure(e);
        return;
    }
    // Kept for RunColorTransferWizard, which hands it to the caller once the dialog has closed.
    SourceText = ChosenSource();
    SetModalResult(this, Result);
}

// Looks for the first entry whose interval is at fault, shows the matching message and selects its
// row. Intervals are checked here as a whole, since CommitValue accepts a single bound without
// comparing it with the others.
bool TColTrfWF::CheckIntervals()
{
    QString key;
    const int index = FindColorIntervalFault(&Values.List, ValueType, key);
    if (index < 0)
        return true;
    MessageBox(this, Text(key), QString(), MB_OK | MB_ICONERROR);
    ShowPage(5);
    // Entry indexes start at 0 below the heading row: a fault in entry 2 brings up row 3.
    sgRangeTrf->SetTopRow(index + 1);
    SelectGridRow(sgRangeTrf, index + 1);
    return false;
}

// Builds the transfer from Values.List and adds it to the application's list, returning its index
// there. Every failure is thrown, and because Add comes after the building, a failure on the way
// leaves that list unchanged.
int TColTrfWF::CreateTransfer()
{
    TColorTransfersList *list = Application ? Application->ColorTransfers() : nullptr;
    if (!list)
        throw Exception(QStringLiteral("There is no colour transfer list."));
    // The visible page decides the kind: page 5 gives intervals, page 4 a table.
    const bool range = PageIndex() == 5;
    ComPtr<IColorTransfer> transfer;
    if (!range) {
        const ComPtr<ITableColorTransferByVariant> table = CoTableColorTransferByVariant::Create();
        OleCheck(table->setValueType(ValueType));
        for (int i = 0; i < Values.List.Count(); ++i) {
            const TVariantListItem *item = Values.List.GetItem(i);
            // Floating point values are rounded as the wizard rounds them. The same rounded value
            // goes to addEntry and setDescription, because the description is stored under the
            // value as its key.
            const OleVariant value =
                ValueType == WVT_DOUBLE ? OleVariant(Values.Round(item->Value.AsDouble())) : item->Value;
            OleCheck(table->addEntry(value, TColor(item->Data1)));
            OleCheck(table->setDescription(value, item->Text1));
        }
        table->setDefaultColor(TableDefaultColor);
        transfer = ComPtr<IColorTransfer>(table);
    } else {
        Application->WriteLog(64, 1, LogSource, QStringLiteral("IRangeColorTransferByVariant"));
        // Writes the error to the log and throws it on, so that FinishClick still shows it and
        // keeps the dialog open.
        try {
            const ComPtr<IRangeColorTransferByVariant> ranges = CoRangeColorTransferByVariant::Create();
            if (!ranges)
                throw Exception(QStringLiteral("The range colour transfer cannot be created."));
            OleCheck(ranges->setValueType(ValueType));
            for (int i = 0; i < Values.List.Count(); ++i) {
                const TVariantListItem *item = Values.List.GetItem(i);
                // The wizard's integer intervals hold both bounds; the transfer's upper bound is excluded.
                const OleVariant upper = ValueType == WVT_INTEGER
                    ? OleVariant::FromI8(item->Value2.AsInt64() + 1)
                    : item->Value2;
                OleCheck(ranges->addEntry(item->Value, upper, TColor(item->Data1)));
                OleCheck(ranges->setDescriptions(item->Value, item->Text1, item->Text2));
            }
            ranges->setDefaultColor(RangeDefaultColor);
            transfer = ComPtr<IColorTransfer>(ranges);
        } catch (const std::exception &e) {
            Application->WriteLog(16, 1, LogSource,
                                  QStringLiteral("IRangeColorTransferByVariant - error: ") + ExceptionMessage(e));
            throw;
        }
    }
    // A negative index means that the list did not take the name; it is reported as a duplicate
    // name.
    const int index = list->Add(eName->text(), eDescr->text(), transfer);
    if (index < 0)
        throw Exception(FormatMessage(Text(QStringLiteral("msCTWDuplicatesName")), {eName->text()}));
    TColorTransferItem *item = list->GetItem(index);
    // Marks the new list entry with its kind, matching the object created above.
    item->ByVariant = true;
    item->Range = range;
    item->Table = !range;
    return index;
}

// ---------------------------------------------------------------------------------------------------------------
// Pages 4 and 5

TStringGridEx *TColTrfWF::GridOf(bool Range) const
{
    return Range ? sgRangeTrf : sgTableTrf;
}

// The selection can be spanned from below or from above, so the smaller of its two ends is the
// upper row. The result may be 0 or a blank row; callers check it against the list.
int TColTrfWF::SelectedRow(bool Range) const
{
    const TGridRect s = GridOf(Range)->Selection();
    return qMin(s.Top, s.Bottom);
}

// The text of a value as shown in the grid: integers without decimals, floating point numbers with
// the chosen number of decimals, Boolean values as words of the current language, anything else
// converted directly.
QString TColTrfWF::ValueText(const OleVariant &Value) const
{
    switch (ValueType) {
    case WVT_INTEGER: return TWizardValues::NumberText(double(Value.AsInt64()), 0);
    case WVT_DOUBLE: return TWizardValues::NumberText(Value.AsDouble(), Values.Decimals);
    case WVT_BOOLEAN:
        return Value.AsBoolean() ? Text(QStringLiteral("txTrue"), QStringLiteral("Yes"))
                                 : Text(QStringLiteral("txFalse"), QStringLiteral("No"));
    default: return VarToStr(Value);
    }
}

// The texts of one entry in column order. The colour is written as a decimal number, such as 255,
// which DrawCell reads back to paint the colour field.
QStringList TColTrfWF::TableRowTexts(int Index) const
{
    const TVariantListItem *item = Values.List.GetItem(Index);
    return {ValueText(item->Value), item->Text1, QString::number(item->Data1)};
}

QStringList TColTrfWF::RangeRowTexts(int Index) const
{
    const TVariantListItem *item = Values.List.GetItem(Index);
    return {ValueText(item->Value), ValueText(item->Value2), item->Text1, item->Text2, QString::number(item->Data1)};
}

// Gives each collected value a description and a random colour, sorts the entries and writes them
// to the grid. Running it again replaces descriptions and colours changed earlier.
void TColTrfWF::FillTableGrid()
{
    RandomizeColorGenerator();
    for (int i = 0; i < Values.List.Count(); ++i) {
        TVariantListItem *item = Values.List.GetItem(i);
        if (ValueType == WVT_BOOLEAN)
            item->Text1 = item->Value.AsBoolean() ? Text(QStringLiteral("txTrue"), QStringLiteral("Yes"))
                                                  : Text(QStringLiteral("txFalse"), QStringLiteral("No"));
        else
            item->Text1 = ValueText(item->Value);
        item->Data1 = qint32(TWizardValues::RandomColor());
    }
    // The sort direction is a property of the list, so it is set before sorting. Sorting must
    // precede the writing of cells to keep row r on entry r - 1.
    Values.List.Descending = false;
    Values.List.SortByValue();
    TablePainting = false;
    // One row per entry below the headings: 5 entries give 6 rows, none gives 2 with a blank data
    // row.
    sgTableTrf->SetRowCount(qMax(2, Values.List.Count() + 1));
    for (int i = 0; i < Values.List.Count(); ++i) {
        const QStringList texts = TableRowTexts(i);
        for (int c = 0; c < texts.size(); ++c)
            sgTableTrf->SetCells(c, i + 1, texts.at(c));
    }
    TablePainting = true;
    sgTableTrf->viewport()->update();
    // The selected row may now be beyond the data or have become valid, so the commands are set
    // anew.
    UpdateTableCommands(sgTableTrf->Row());
}

// Sorts and writes the intervals. Unlike FillTableGrid it keeps the entries' descriptions and
// colours as they are.
void TColTrfWF::FillRangeGrid()
{
    Values.List.Descending = false;
    Values.List.SortByValue();
    RangePainting = false;
    sgRangeTrf->SetRowCount(qMax(2, Values.List.Count() + 1));
    for (int i = 0; i < Values.List.Count(); ++i) {
        const QStringList texts = RangeRowTexts(i);
        for (int c = 0; c < texts.size(); ++c)
            sgRangeTrf->SetCells(c, i + 1, texts.at(c));
    }
    RangePainting = true;
    sgRangeTrf->viewport()->update();
}

// Paints one cell of either grid. The heading row, the plain state before a fill, the colour
// column and numeric values are each drawn in their own way.
void TColTrfWF::DrawCell(bool Range, int ACol, int ARow, const QRect &Rect)
{
    TStringGridEx *grid = GridOf(Range);
    QPainter *canvas = grid->Canvas();
    if (!canvas)
        return;
    const QString text = grid->Cells(ACol, ARow);
    const QRect inner = Rect.adjusted(5, 0, -5, 0);
    if (ARow == 0) {
        canvas->setPen(ColorToQColor(clBtnText));
        DrawTextTruncated(*canvas, inner, text, QStringLiteral("..."));
        return;
    }
    canvas->fillRect(Rect, ColorToQColor(clWindow));
    canvas->setPen(ColorToQColor(clWindowText));
    // Until the grid has been filled, the colour column is not read as a number and the cell shows
    // its bare text.
    if (!(Range ? RangePainting : TablePainting)) {
        DrawTextTruncated(*canvas, inner, text, QStringLiteral("..."));
        return;
    }
    const int colorColumn = Range ? 4 : 2;
    if (ACol == colorColumn) {
        bool ok = false;
        const qint32 color = text.toInt(&ok);
        canvas->setPen(ColorToQColor(cl3DDkShadow));
        // A cell without a readable number, such as one in a blank row, gets the window colour
        // instead of a wrong one.
        canvas->setBrush(ColorToQColor(ok ? TColor(color) : clWindow));
        // The second adjustment makes up for the outline, which a one-pixel pen draws one pixel
        // beyond the rectangle's size. In a cell of 120 by 18 the field covers 110 by 14 pixels.
        canvas->drawRect(Rect.adjusted(5, 2, -5, -2).adjusted(0, 0, -1, -1));
        return;
    }
    const bool valueColumn = ACol == 0 || (Range && ACol == 1);
    // Numbers are aligned to the right so that their digits line up; descriptions, texts and
    // Boolean values start at the left.
    if (valueColumn && (ValueType == WVT_INTEGER || ValueType == WVT_DOUBLE))
        DrawTextTruncatedRight(*canvas, inner, text, QStringLiteral("..."));
    else
        DrawTextTruncated(*canvas, inner, text, QStringLiteral("..."));
}

// Only rows with an entry allow deleting, colouring and editing: with 3 entries these are rows 1
// to 3, not the headings or a blank row.
void TColTrfWF::UpdateTableCommands(int ARow)
{
    const bool data = ARow >= 1 && ARow <= Values.List.Count();
    acDelItemT->setEnabled(data);
    acColItemT->setEnabled(data);
    acPropItemT->setEnabled(data);
}

// Paints the default colour into the picture kept for the page and puts it on the page's button.
// It has to be called after each change of that colour.
void TColTrfWF::SetDefaultGlyph(bool Range)
{
    const TColor color = Range ? RangeDefaultColor : TableDefaultColor;
    QImage &glyph = Range ? FRangeGlyph : FTableGlyph;
    glyph = ColorTransferSwatch(color, QSize(17, 17));
    (Range ? sbRanTrfDefCol : sbTabTrfDefCol)->setIcon(QIcon(QPixmap::fromImage(glyph)));
}

// Changes the colour set as the transfer's default when it is created; the colours of the entries
// stay as they are. Cancelling the colour dialog changes nothing.
void TColTrfWF::DefaultColorClick(bool Range)
{
    TColorDialogCall call;
    call.Color = Range ? RangeDefaultColor : TableDefaultColor;
    if (!ExecuteColorDialog(call))
        return;
    (Range ? RangeDefaultColor : TableDefaultColor) = call.Color;
    SetDefaultGlyph(Range);
}

// Starts editing a cell: a colour opens the colour dialog and is stored at once, while a value or
// description gets a line editor that CloseEditor later stores or discards. Headings, blank rows
// and Boolean values cannot be edited.
void TColTrfWF::EditCell(bool Range, int ACol, int ARow)
{
    // There is only one set of edit fields, so an open editor must be stored before another cell
    // takes over. If its value is refused, it stays open and the new cell is not edited.
    if (EditorOpen() && !CloseEditor(true))
        return;
    TStringGridEx *grid = GridOf(Range);
    if (ARow < 1 || ARow > Values.List.Count() || ACol < 0 || ACol >= grid->ColCount())
        return;
    TVariantListItem *item = Values.List.GetItem(ARow - 1);
    const int colorColumn = Range ? 4 : 2;
    if (ACol == colorColumn) {
        TColorDialogCall call;
        bool ok = false;
        const qint32 current = grid->Cells(ACol, ARow).toInt(&ok);
        call.Color = ok ? TColor(current) : TColor(item->Data1);
        if (!ExecuteColorDialog(call))
            return;
        // Entry and cell are changed together; the transfer is made from the entry, while the
        // painting reads the cell.
        item->Data1 = qint32(call.Color);
        grid->SetCells(ACol, ARow, QString::number(item->Data1));
        grid->viewport()->update();
        return;
    }
    const bool value = ACol == 0 || (Range && ACol == 1);
    if (value && ValueType == WVT_BOOLEAN)
        return;
    QLineEdit *editor = value ? (Range ? eRanTrfValue : eTabTrfValue) : (Range ? eRanTrfEdit : eTabTrfEdit);
    // The row is scrolled into view first, because the cell's rectangle depends on the scroll
    // position.
    MakeGridRowVisible(grid, ARow);
    const QRect cell = grid->CellRect(ACol, ARow);
    // CommitValue and CloseEditor find the entry, the cell and the right editor through these four
    // fields, so they are set before the editor can receive any event.
    FEditRange = Range;
    FEditCol = ACol;
    FEditRow = ARow;
    FValueEditing = value;
    // While a cell editor is open, Enter and Escape go to it.
    btNext->setDefault(false);
    // The editor lies just inside the grid lines and is at least 18 pixels high, even in a lower
    // row.
    editor->setGeometry(cell.left() + 1, cell.top() + 1, grid->ColWidths(ACol) + 1, qMax(cell.height(), 18));
    editor->setText(grid->Cells(ACol, ARow));
    editor->selectAll();
    editor->show();
    editor->raise();
    editor->setFocus();
}

// Converts the typed text to the value type and stores it in the entry being edited. On false the
// user has been told the reason and the entry is unchanged.
bool TColTrfWF::CommitValue(const QString &Typed)
{
    OleVariant value;
    if (ValueType == WVT_INTEGER || ValueType == WVT_DOUBLE) {
        if (!TransferTextToValue(Converter.get(), ValueType, Typed, value)) {
            Refuse(FormatMessage(Text(QStringLiteral("msBadValue")), {Typed}), nullptr);
            return false;
        }
        if (ValueType == WVT_DOUBLE)
            value = OleVariant(Values.Round(value.AsDouble()));
    } else {
        value = OleVariant(Typed);
    }
    TVariantListItem *item = Values.List.GetItem(FEditRow - 1);
    if (!FEditRange) {
        // Table values must be unique, because the transfer finds its entries by value. The
        // entry's own index is let through, so confirming an unchanged value is no duplicate.
        const int other = Values.List.IndexOfValue(value);
        if (other >= 0 && other != FEditRow - 1) {
            Refuse(FormatMessage(Text(QStringLiteral("msCTWDuplicateValues")), {Typed}), nullptr);
            return false;
        }
        item->Value = value;
    } else {
        (FEditCol == 1 ? item->Value2 : item->Value) = value;
    }
    return true;
}

// Ends cell editing, storing the text when Accept is set and dropping it otherwise. Returns true
// when no editor is open afterwards; false means a refused value, or a nested call while a close
// is already under way.
bool TColTrfWF::CloseEditor(bool Accept)
{
    if (!EditorOpen() || FClosing)
        return !EditorOpen();
    TStringGridEx *grid = GridOf(FEditRange);
    QLineEdit *editor = FValueEditing ? (FEditRange ? eRanTrfValue : eTabTrfValue)
                                      : (FEditRange ? eRanTrfEdit : eTabTrfEdit);
    if (Accept) {
        const QString typed = editor->text();
        if (FValueEditing) {
            // The message box for a refused value takes the focus from the editor. Without the
            // flag that focus loss would call this method again and repeat the message.
            FClosing = true;
            const bool ok = CommitValue(typed);
            FClosing = false;
            if (!ok) {
                editor->selectAll();
                editor->setFocus();
                return false;
            }
        } else {
            TVariantListItem *item = Values.List.GetItem(FEditRow - 1);
            (FEditRange && FEditCol == 3 ? item->Text2 : item->Text1) = typed;
        }
        grid->SetCells(FEditCol, FEditRow, typed);
    }
    // The edit state is cleared before the editor is hidden, since hiding moves the focus; the
    // flag below keeps eventFilter from treating that as leaving the editor.
    FEditCol = -1;
    FEditRow = -1;
    FValueEditing = false;
    FClosing = true;
    editor->hide();
    FClosing = false;
    // Gives Enter back to the Next button, which EditCell had taken from it.
    btNext->setDefault(PageIndex() >= 4);
    grid->setFocus();
    return true;
}

// Asks for a new entry in a dialog and adds it to list and grid. Boolean entries cannot be added,
// and nothing changes when the dialog is cancelled.
void TColTrfWF::NewItem(bool Range)
{
    if (ValueType != WVT_INTEGER && ValueType != WVT_DOUBLE && ValueType != WVT_TEXT)
        return;
    if (EditorOpen() && !CloseEditor(true))
        return;
    const OleVariant start = ValueType == WVT_TEXT ? OleVariant(QString())
        : ValueType == WVT_DOUBLE                  ? OleVariant(0.0)
                                                   : OleVariant(0);
    OleVariant value = start, value2 = start;
    QString description, description2;
    TColor color = Range ? RangeDefaultColor : TableDefaultColor;
    // -1 is passed for integers and texts, which have no decimals.
    const int decimals = ValueType == WVT_DOUBLE ? Values.Decimals : -1;
    if (Range) {
        if (!EditColorRangeItemByDialog(this, &Values.List, LanguageManager.get(), decimals, color, description2,
                                        description, value2, value))
            return;
    } else if (!EditColorTableItemByDialog(this, &Values.List, LanguageManager.get(), decimals, color, description,
                                           value)) {
        return;
    }
    // The list decides on the index, and the row follows from it. The grid is not sorted again
    // here; the user can do that with the sort commands.
    const int index = Values.List.Add(description, value);
    TVariantListItem *item = Values.List.GetItem(index);
    item->Data1 = qint32(color);
    item->Text1 = description;
    if (Range) {
        item->Value2 = value2;
        item->Text2 = description2;
    }
    // Formats by the type the value has after the dialog, not by ValueType as ValueText does.
    const auto text = [this](const OleVariant &V) {
        if (V.VType() == varInteger || V.VType() == varInt64)
            return TWizardValues::NumberText(double(V.AsInt64()), 0);
        if (V.VType() == varDouble)
            return TWizardValues::NumberText(V.AsDouble(), Values.Decimals);
        return VarToStr(V);
    };
    TStringGridEx *grid = GridOf(Range);
    const int row = index + 1;
    // The grid grows only when needed: the first entry of an empty list uses the blank row already
    // there.
    if (grid->RowCount() <= row)
        grid->SetRowCount(row + 1);
    const QStringList texts = Range
        ? QStringList{text(value), text(value2), description, description2, QString::number(item->Data1)}
        : QStringList{text(value), description, QString::number(item->Data1)};
    for (int c = 0; c < texts.size(); ++c)
        grid->SetCells(c, row, texts.at(c));
    (Range ? RangePainting : TablePainting) = true;
    MakeGridRowVisible(grid, row);
    grid->viewport()->update();
}

// Removes the selected entry from the list and moves the rows below it up. An open editor is
// discarded first, since its row may be the one that goes.
void TColTrfWF::DeleteItem(bool Range)
{
    if (EditorOpen())
        CloseEditor(false);
    TStringGridEx *grid = GridOf(Range);
    const int row = SelectedRow(Range);
    if (row < 1 || row > Values.List.Count())
        return;
    // The last remaining entry cannot be deleted, so deleting never leaves a transfer without
    // entries.
    if (Values.List.Count() < 2) {
        Refuse(Text(QStringLiteral("msCTWBadValuesCount")), nullptr);
        return;
    }
    Values.List.Delete(row - 1);
    const int rows = Values.List.Count();
    // With 5 entries and row 2 deleted, rows is 4: rows 2 to 4 take the texts of rows 3 to 5, and
    // only then is the surplus last row cut off.
    for (int r = row; r <= rows; ++r)
        for (int c = 0; c < grid->ColCount(); ++c)
            grid->SetCells(c, r, grid->Cells(c, r + 1));
    grid->SetRowCount(qMax(2, rows + 1));
    grid->viewport()->update();
    // After the last row was deleted, the row above it counts as the current one for the commands.
    if (!Range)
        UpdateTableCommands(qMin(row, rows));
}

// The table changes the colour of the selected row whichever column is current. In the interval
// grid the command works only when the current cell is in the colour column.
void TColTrfWF::ColorItem(bool Range)
{
    TStringGridEx *grid = GridOf(Range);
    if (Range) {
        if (grid->Col() == 4)
            EditCell(true, 4, grid->Row());
        return;
    }
    EditCell(false, 2, SelectedRow(false));
}

// Sorts the entries by value and rewrites all data cells from them. An open editor must be closed
// first, because it remembers its entry by row number, which would mean another entry after
// sorting.
void TColTrfWF::SortItems(bool Range, bool Descending)
{
    if (EditorOpen() && !CloseEditor(true))
        return;
    Values.List.Descending = Descending;
    Values.List.SortByValue();
    // Reset so that the descending order applies to this one sort only.
    Values.List.Descending = false;
    TStringGridEx *grid = GridOf(Range);
    for (int i = 0; i < Values.List.Count(); ++i) {
        const QStringList texts = Range ? RangeRowTexts(i) : TableRowTexts(i);
        for (int c = 0; c < texts.size(); ++c)
            grid->SetCells(c, i + 1, texts.at(c));
    }
    grid->viewport()->update();
}

// Colours the rows in order from a colour list the user picks, overwriting their present colours.
// Without colour lists, or when the choice is cancelled, nothing changes.
void TColTrfWF::ColorArray(bool Range)
{
    if (EditorOpen() && !CloseEditor(true))
        return;
    TColorLists_ *lists = Application ? Application->ColorLists() : nullptr;
    if (!lists)
        return;
    TStringGridEx *grid = GridOf(Range);
    const int rows = grid->RowCount() - 1;
    const int chosen = PickColorListByDialog(this, lists, LanguageManager.get(), rows);
    if (chosen < 0)
        return;
    TColorList_ *colors = lists->GetItem(chosen);
    // The list is brought to the number of data rows before its colours are read, so that there is
    // one for each row.
    colors->SetCount(rows);
    const int column = Range ? 4 : 2;
    for (int i = 0; i < colors->Count() && i < rows; ++i) {
        const TColor c = colors->GetColor(i);
        grid->SetCells(column, i + 1, QString::number(qint32(c)));
        // A grid without entries still has one blank row, so there can be a cell without an entry
        // behind it.
        if (i < Values.List.Count())
            Values.List.GetItem(i)->Data1 = qint32(c);
    }
    grid->viewport()->update();
}

// Handles the keys and the focus loss of the cell editors and Alt+C for the default colour;
// everything else goes to the wizard's own filter.
bool TColTrfWF::eventFilter(QObject *Watched, QEvent *Event)
{
    // While an editor or the form is closing, events skip this handling and the wizard's as well,
    // so that focus changes caused by the closing start nothing new.
    if (FClosing || Closing)
        return QDialog::eventFilter(Watched, Event);
    const bool inEditor = Watched == eTabTrfValue || Watched == eTabTrfEdit || Watched == eRanTrfValue
        || Watched == eRanTrfEdit;
    if (Event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(Event);
        if (inEditor && EditorOpen()) {
            // The key is consumed here; passed on, Enter could also press a button and Escape
            // close the whole dialog.
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                CloseEditor(true);
                return true;
            }
            if (key->key() == Qt::Key_Escape) {
                CloseEditor(false);
                return true;
            }
        }
        if ((PageIndex() == 4 || PageIndex() == 5) && IsAltKey(Event, {Qt::Key_C})) {
            // On page 5 it changes the default colour of the intervals, on page 4 that of the
            // table.
            DefaultColorClick(PageIndex() == 5);
            return true;
        }
    } else if (Event->type() == QEvent::FocusOut && inEditor && EditorOpen()) {
        // Leaving the editor stores its text (a value editor only while it edits).
        if (!FValueEditing || Watched == eTabTrfValue || Watched == eRanTrfValue)
            CloseEditor(true);
    }
    return TTransferWizardF::eventFilter(Watched, Event);
}

// ---------------------------------------------------------------------------------------------------------------

int ShowColorTransferWizard(QWidget *Owner, IColorTransferApplication *Application, bool &EditAfter)
{
    // Without a preset, the text and the expression flag are only placeholders for the call and
    // are dropped afterwards.
    QString text;
    bool isExpression = false;
    return RunColorTransferWizard(Owner, Application, nullptr, EditAfter, text, false, isExpression);
}

// Runs the wizard and returns the index of the new transfer in the application's list, or -1 when
// there is no application or the dialog was cancelled. With an Item, the wizard starts from that
// legend item's data and the given column or expression.
int RunColorTransferWizard(QWidget *Owner, IColorTransferApplication *Application, TMapLegendItem_ *Item,
                           bool &EditAfter, QString &ColumnOrExpression, bool ByExpression, bool &IsExpression)
{
    if (!Application)
        return -1;
    std::unique_ptr<TColTrfWF> form;
    {
        // The hourglass covers only building and filling the form; it ends with this block, before
        // the dialog is shown.
        TTransferWizardF::THourGlass hourglass(Application);
        form = std::make_unique<TColTrfWF>(Owner, Application);
        if (Item) {
            // The preset is set before the texts and the tree are filled, so it is in place when
            // they are.
            form->HasPreset = true;
            form->PresetEntry = Application->LegendItemData(Item);
            form->PresetText = ColumnOrExpression;
            form->PresetByExpression = ByExpression;
        }
        form->ApplyTexts();
        form->FillTree();
    }
    if (form->HasPreset && form->PresetByExpression)
        form->rbByExpression->setChecked(true);
    const int result = ShowModal(form.get());
    // Any other result counts as cancelled and leaves the caller's variables untouched.
    if (result != mrOk && result != mrColTrfWEdit)
        return -1;
    // True when the user closed the wizard with the command that also asks to edit the new
    // transfer.
    EditAfter = result == mrColTrfWEdit;
    // The caller's text and expression flag are replaced only when a transfer was really created.
    if (form->ResultIndex >= 0) {
        ColumnOrExpression = form->SourceText;
        IsExpression = form->ExpressionMode();
    }
    return form->ResultIndex;
}
