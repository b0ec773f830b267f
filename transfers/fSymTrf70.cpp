/*
 * Extends the transfer wizard with the pages that make a symbol transfer: page 4 chooses geometry
 * kinds and libraries, page 5 edits single values and page 6 intervals. LeaveLibraryPage collects
 * the values, has Lists spread them over the kinds, assigns symbols and fills the three grids of
 * the page wanted. From then on the rows in Lists are what counts; grid cells only hold their
 * texts. FinishClick commits an open cell, checks intervals, builds the transfer from Lists, adds
 * it to the application's list and keeps its index in ResultIndex. RunSymbolTransferWizard
 * prepares the form, runs it and reads the result.
 */
#include "transfers/fSymTrf70.h"

#include "foundation/GridsEx.h"
#include "foundation/uConvertTools.h"
#include "foundation/uDrawText.h"
#include "foundation/uFormPlacement.h"
#include "foundation/uSysColors.h"
#include "foundation/uTransferRows.h"
#include "foundation/uVariantTools.h"
#include "outside/uMRLanguageIntf.h"
#include "outside/uMRTransfers.h"
#include "platform/uModalRunner.h"
#include "platform/uSysUtils.h"
#include "transfers/fEditRanSymTrf.h"
#include "transfers/fEditTabSymTrf.h"
#include "transfers/fGetSymbol.h"
#include "transfers/fPreviewSymTrf.h"
#include "transfers/uSampleLists.h"
#include "transfers/uSymbolLibs.h"
#include "transfers/uSymbolTransfers.h"

#include <QActionGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Used for the symbol column and, together with SymTrfRowHeight, for the boxes of the default
// symbols, so the same picture gets the same space in both places.
constexpr int SymTrfSymbolWidth = 80;
constexpr int SymTrfRowHeight = 25;
const QString SymTrfLogSource = QStringLiteral("IMirel32");

// The symbol column of a grid: the last one.
int SymbolColumnOf(bool Range)
{
    // Must agree with the column counts set in the constructor: 5 columns for ranges make the last
    // one 4, 3 columns for tables make it 2.
    return Range ? 4 : 2;
}

// The index of a geometry kind (1 points, 2 lines, 3 areas) in the arrays of the three kinds.
int SymTrfKindIndex(qint32 Kind)
{
    // Clamps instead of failing: 0 or -1 gives 0, 2 gives 1, and 4 or more gives 2, so the result
    // fits a three-element array whatever Kind is.
    return Kind < 1 ? 0 : (Kind > 3 ? 2 : int(Kind) - 1);
}

// The first letter upper case, the rest lower case.
QString SymTrfCapitalized(const QString &Text)
{
    return Text.isEmpty() ? Text : Text.left(1).toUpper() + Text.mid(1).toLower();
}

} // namespace

// Builds the controls without captions or data. Before the form can be shown, GetSymbol must be
// initialised and SetCaptions, FillTree and FillLibraryList called, as RunSymbolTransferWizard
// does. The two grid pages are made by one loop, and everything in it that differs between them
// hangs on the flag range.
TSymTrf70F::TSymTrf70F(QWidget *Owner, ITransfersApplication *Symbols, IColorTransferApplication *Data)
    : TTransferWizardF(Owner, Data, QStringLiteral("caSTW"), 3211, 5), SymbolApplication(Symbols)
{
    setObjectName(QStringLiteral("SymTrf70F"));
    nbSTW = Pages;
    nbSTW->setObjectName(QStringLiteral("nbSTW"));
    for (int k = 0; k < 3; ++k)
        Lists.List(k + 1).ValueType = -1;

    // Page 4: the geometry kinds and the libraries.
    auto *page4 = new QWidget(nbSTW);
    la5001 = Named(new QLabel(page4), "la5001");
    QFont bold = la5001->font();
    bold.setBold(true);
    la5001->setFont(bold);
    la5002 = Named(new QLabel(page4), "la5002");
    la5002->setWordWrap(true);
    la5003 = Named(new QLabel(page4), "la5003");
    la5004 = Named(new QLabel(page4), "la5004");
    cbSelP = Named(new QCheckBox(page4), "cbSelP");
    cbSelL = Named(new QCheckBox(page4), "cbSelL");
    cbSelA = Named(new QCheckBox(page4), "cbSelA");
    for (QCheckBox *c : {cbSelP, cbSelL, cbSelA})
        c->setChecked(true);
    lvLibs = Named(new QTreeWidget(page4), "lvLibs");
    lvLibs->setRootIsDecorated(false);
    lvLibs->setColumnCount(5);
    lvLibs->setSelectionMode(QAbstractItemView::SingleSelection);
    lvLibs->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvLibs->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tbLibs = Named(new QToolBar(page4), "tbLibs");
    pmLibs = Named(new QMenu(page4), "pmLibs");
    // The library commands start disabled; lvLibsSelectItem switches them on according to the
    // selected row.
    const auto libAction = [&](const char *Name) {
        auto *a = Named(new QAction(page4), Name);
        a->setEnabled(false);
        return a;
    };
    acLibUp = libAction("acLibUp");
    acLibDown = libAction("acLibDown");
    acLibBF = libAction("acLibBF");
    acLibSB = libAction("acLibSB");
    acLibPrev = libAction("acLibPrev");
    // A nullptr in the list stands for a separator, which keeps toolbar and context menu in the
    // same order and grouping.
    for (QAction *a : std::initializer_list<QAction *>{acLibUp, acLibDown, nullptr, acLibBF, acLibSB, nullptr, acLibPrev}) {
        if (a) {
            tbLibs->addAction(a);
            pmLibs->addAction(a);
        } else {
            tbLibs->addSeparator();
            pmLibs->addSeparator();
        }
    }
    lvLibs->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(lvLibs, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &P) { pmLibs->popup(lvLibs->viewport()->mapToGlobal(P)); });
    connect(lvLibs, &QTreeWidget::itemSelectionChanged, this, [this] { lvLibsSelectItem(); });
    connect(acLibUp, &QAction::triggered, this, [this] {
        if (QTreeWidgetItem *item = lvLibs->currentItem())
            MoveLibrary(lvLibs->indexOfTopLevelItem(item) - 1);
    });
    // The target is the place before which the row goes, counted with the row still in the list;
    // acLibSB accordingly passes the full row count for the bottom. With row 1 selected, 1 + 2 = 3
    // puts it behind row 2.
    connect(acLibDown, &QAction::triggered, this, [this] {
        if (QTreeWidgetItem *item = lvLibs->currentItem())
            MoveLibrary(lvLibs->indexOfTopLevelItem(item) + 2);
    });
    connect(acLibBF, &QAction::triggered, this, [this] { MoveLibrary(0); });
    connect(acLibSB, &QAction::triggered, this, [this] { MoveLibrary(lvLibs->topLevelItemCount()); });
    connect(acLibPrev, &QAction::triggered, this, [this] { LibraryPreviewClick(); });
    {
        auto *l = new QGridLayout(page4);
        l->addWidget(la5001, 0, 0, 1, 3);
        l->addWidget(la5002, 1, 0, 1, 3);
        l->addWidget(la5003, 2, 0, 1, 3);
        l->addWidget(cbSelP, 3, 0);
        l->addWidget(cbSelL, 3, 1);
        l->addWidget(cbSelA, 3, 2);
        l->addWidget(la5004, 4, 0, 1, 2);
        l->addWidget(tbLibs, 4, 2, Qt::AlignRight);
        l->addWidget(lvLibs, 5, 0, 1, 3);
        l->setRowStretch(5, 1);
    }

    // Pages 5 and 6: a notebook of three grids each, with the commands above them.
    auto *page5 = new QWidget(nbSTW);
    auto *page6 = new QWidget(nbSTW);
    // The first pass builds the table page, the second the range page. Each control is stored in
    // the member for its page, and the object names get the suffix or prefix that tells the two
    // sets apart.
    for (const bool range : {false, true}) {
        QWidget *page = range ? page6 : page5;
        const QString suffix = range ? QStringLiteral("R") : QStringLiteral("T");
        const QString prefix = range ? QStringLiteral("la52") : QStringLiteral("la51");
        QLabel *heads[3];
        for (int i = 0; i < 3; ++i) {
            heads[i] = new QLabel(page);
            heads[i]->setObjectName(prefix + QStringLiteral("0") + QString::number(i + 1));
        }
        heads[0]->setFont(bold);
        heads[1]->setWordWrap(true);
        (range ? la5201 : la5101) = heads[0];
        (range ? la5202 : la5102) = heads[1];
        (range ? la5203 : la5103) = heads[2];
        auto *book = new QStackedWidget(page);
        book->setObjectName(range ? QStringLiteral("nbRan") : QStringLiteral("nbTab"));
        (range ? nbRan : nbTab) = book;
        auto *bar = new QToolBar(page);
        bar->setObjectName(range ? QStringLiteral("tbRangeTrf") : QStringLiteral("tbTableTrf"));
        (range ? tbRangeTrf : tbTableTrf) = bar;
        auto *popup = new QMenu(page);
        popup->setObjectName(range ? QStringLiteral("pmRangeTrf") : QStringLiteral("pmTableTrf"));
        (range ? pmRangeTrf : pmTableTrf) = popup;
        // Both pages use the same keys, such as Ctrl+N. The action is added to its page and its
        // shortcut limited to that page's widgets, so the keys reach the commands of the page
        // being used and are not ambiguous.
        const auto action = [&](const char *Name, const QKeySequence &Key) {
            auto *a = new QAction(page);
            a->setObjectName(QLatin1String(Name) + suffix);
            a->setShortcut(Key);
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            page->addAction(a);
            return a;
        };
        QAction *newItem = action("acNewItem", QKeySequence(Qt::CTRL | Qt::Key_N));
        QAction *delItem = action("acDelItem", QKeySequence(Qt::CTRL | Qt::Key_Delete));
        QAction *symItem = action("acSymItem", QKeySequence());
        QAction *sortDown = action("acSortDown", QKeySequence());
        QAction *sortUp = action("acSortUp", QKeySequence());
        QAction *propItem = action("acPropItem", range ? QKeySequence() : QKeySequence(Qt::Key_F2));
        QAction *showP = action("acShowP", QKeySequence());
        QAction *showL = action("acShowL", QKeySequence());
        QAction *showA = action("acShowA", QKeySequence());
        delItem->setEnabled(false);
        symItem->setEnabled(false);
        propItem->setEnabled(false); // the command has no effect of its own
        // The group is exclusive, so checking one of the three kinds unchecks the others; ShowKind
        // and LeaveLibraryPage need to check only the new one.
        auto *group = new QActionGroup(page);
        for (QAction *a : {showP, showL, showA}) {
            a->setCheckable(true);
            group->addAction(a);
        }
        showP->setChecked(true);
        (range ? acNewItemR : acNewItemT) = newItem;
        (range ? acDelItemR : acDelItemT) = delItem;
        (range ? acSymItemR : acSymItemT) = symItem;
        (range ? acSortDownR : acSortDownT) = sortDown;
        (range ? acSortUpR : acSortUpT) = sortUp;
        (range ? acPropItemR : acPropItemT) = propItem;
        (range ? acShowPR : acShowPT) = showP;
        (range ? acShowLR : acShowLT) = showL;
        (range ? acShowAR : acShowAT) = showA;
        // Serves the toolbar and the popup menu alike. QWidget has no addSeparator, so the
        // target's real type is tested for the nullptr entries; a target that is not a toolbar
        // must be a menu.
        const auto fill = [](QWidget *Target, std::initializer_list<QAction *> Actions) {
            for (QAction *a : Actions) {
                if (!a) {
                    if (auto *b = qobject_cast<QToolBar *>(Target))
                        b->addSeparator();
                    else
                        static_cast<QMenu *>(Target)->addSeparator();
                } else {
                    Target->addAction(a);
                }
            }
        };
        if (range) {
            fill(bar, {sortDown, sortUp, nullptr, newItem, symItem, delItem, nullptr, showP, showL, showA});
            fill(popup, {propItem, newItem, delItem, nullptr, sortDown, sortUp, nullptr, showP, showL, showA});
        } else {
            fill(bar, {sortDown, sortUp, nullptr, newItem, delItem, symItem, nullptr, showP, showL, showA});
            fill(popup, {propItem, newItem, delItem, symItem, nullptr, sortDown, sortUp, nullptr, showP, showL, showA});
        }
        popup->setDefaultAction(propItem);
        connect(newItem, &QAction::triggered, this, [this, range] { NewItem(range); });
        connect(delItem, &QAction::triggered, this, [this, range] { DeleteItem(range); });
        connect(symItem, &QAction::triggered, this, [this, range] { SymbolItem(range); });
        connect(sortDown, &QAction::triggered, this, [this, range] { SortItems(range, false); });
        connect(sortUp, &QAction::triggered, this, [this, range] { SortItems(range, true); });
        connect(showP, &QAction::triggered, this, [this, range] { ShowKind(range, 1); });
        connect(showL, &QAction::triggered, this, [this, range] { ShowKind(range, 2); });
        connect(showA, &QAction::triggered, this, [this, range] { ShowKind(range, 3); });

        static const char *const kindLetters[3] = {"P", "L", "A"};
        for (qint32 kind = 1; kind <= 3; ++kind) {
            const QString letter = QLatin1String(kindLetters[kind - 1]);
            auto *kindPage = new QWidget(book);
            auto *grid = new TStringGridEx(kindPage);
            grid->setObjectName((range ? QStringLiteral("sgRangeTrf") : QStringLiteral("sgTableTrf")) + letter);
            grid->SetColCount(range ? 5 : 3);
            // One fixed heading row and one data row, the least the grid is given here; FillGrid
            // keeps to the same minimum.
            grid->SetRowCount(2);
            grid->SetFixedCols(0);
            grid->SetFixedRows(1);
            grid->SetDefaultRowHeight(SymTrfRowHeight);
            grid->SetDefaultColWidth(range ? 80 : 120);
            grid->SetColWidths(SymbolColumnOf(range), SymTrfSymbolWidth);
            // The heading row follows the font: a height of 15 gives 19.5, rounded to 20.
            grid->SetRowHeights(0, qRound(1.3 * QFontMetrics(font()).height()));
            grid->SetOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goColSizing);
            // The grid draws no cell contents itself. DrawCell paints them, because the symbol
            // column shows a picture from the library and no text.
            grid->DefaultDrawing = false;
            grid->OnDrawCell = [this, range, kind](QObject *, int ACol, int ARow, const QRect &Rect, int) {
                DrawCell(range, kind, ACol, ARow, Rect);
            };
            grid->OnDblClick = [this, range, grid](QObject *) { EditCell(range, grid->Col(), grid->Row()); };
            // The handler can still refuse the selection, so the new row is not yet in force while
            // it runs. The queued call lets UpdateCommands read the selection afterwards; called
            // directly it could see the old row.
            grid->OnSelectCell = [this, range](QObject *, int, int, bool &) {
                QMetaObject::invokeMethod(this, [this, range] { UpdateCommands(range); }, Qt::QueuedConnection);
            };
            // Setting the width may call this handler once more; the test then finds the right
            // width and the chain ends.
            grid->OnColWidthsChanged = [grid, range](QObject *) {
                // The symbol column keeps the width of the pictures.
                if (grid->ColWidths(SymbolColumnOf(range)) != SymTrfSymbolWidth)
                    grid->SetColWidths(SymbolColumnOf(range), SymTrfSymbolWidth);
            };
            grid->setContextMenuPolicy(Qt::CustomContextMenu);
            connect(grid, &QWidget::customContextMenuRequested, this,
                    [grid, popup](const QPoint &P) { popup->popup(grid->mapToGlobal(P)); });
            auto *defLabel = new QLabel(kindPage);
            defLabel->setObjectName((range ? QStringLiteral("laRanTrfDef") : QStringLiteral("laTabTrfDef")) + letter);
            auto *box = new TPaintBox(kindPage);
            box->setObjectName((range ? QStringLiteral("imRanTrfDef") : QStringLiteral("imTabTrfDef")) + letter);
            box->setFixedSize(SymTrfSymbolWidth, SymTrfRowHeight);
            // The box is painted from Lists.Defaults by kind alone, so the table and the range
            // page show the same default symbol for a kind.
            box->OnPaint = [this, kind, box](QPainter &Canvas) { PaintDefault(kind, Canvas, box->size()); };
            box->OnDblClick = [this, range] { DefaultSymbolClick(range); };
            auto *empty = new QLabel(kindPage);
            empty->setObjectName((range ? QStringLiteral("laRanNo") : QStringLiteral("laTabNo")) + letter);
            empty->setAlignment(Qt::AlignCenter);
            FEmpty[range ? 1 : 0][kind - 1] = empty;
            auto *l = new QGridLayout(kindPage);
            l->setContentsMargins(0, 0, 0, 0);
            // The text and the grid share one layout cell, and ShowGrid makes exactly one of them
            // visible.
            l->addWidget(empty, 0, 0, 1, 3);
            l->addWidget(grid, 0, 0, 1, 3);
            l->addWidget(defLabel, 1, 0);
            l->addWidget(box, 1, 1);
            l->setColumnStretch(2, 1);
            l->setRowStretch(0, 1);
            book->addWidget(kindPage);
            const int k = kind - 1;
            // Addresses of the members, indexed by page and kind, so that the loop can store what
            // it made. The order points, lines, areas must match the arrays in Grid and
            // DefaultBox.
            TStringGridEx **grids[2][3] = {{&sgTableTrfP, &sgTableTrfL, &sgTableTrfA},
                                           {&sgRangeTrfP, &sgRangeTrfL, &sgRangeTrfA}};
            QLabel **labels[2][3] = {{&laTabTrfDefP, &laTabTrfDefL, &laTabTrfDefA},
                                     {&laRanTrfDefP, &laRanTrfDefL, &laRanTrfDefA}};
            TPaintBox **boxes[2][3] = {{&imTabTrfDefP, &imTabTrfDefL, &imTabTrfDefA},
                                       {&imRanTrfDefP, &imRanTrfDefL, &imRanTrfDefA}};
            *grids[range ? 1 : 0][k] = grid;
            *labels[range ? 1 : 0][k] = defLabel;
            *boxes[range ? 1 : 0][k] = box;
            defLabel->setBuddy(box);
        }
        // One editor serves all three grids of a page. Its parent is the page and not a grid,
        // which is why EditCell has to translate the cell's position.
        auto *editor = new QLineEdit(page);
        editor->setObjectName(range ? QStringLiteral("eRanEdit") : QStringLiteral("eTabEdit"));
        editor->setFrame(false);
        editor->hide();
        (range ? eRanEdit : eTabEdit) = editor;

        auto *l = new QGridLayout(page);
        l->addWidget(heads[0], 0, 0, 1, 2);
        l->addWidget(heads[1], 1, 0, 1, 2);
        l->addWidget(heads[2], 2, 0);
        l->addWidget(bar, 2, 1, Qt::AlignRight);
        l->addWidget(book, 3, 0, 1, 2);
        l->setRowStretch(3, 1);
    }
    // The order of adding gives the page numbers: page 4 is followed by 5 for tables and 6 for
    // ranges. NextFrom, FinishClick, PageShown and eventFilter compare with these numbers.
    for (QWidget *page : {page4, page5, page6})
        nbSTW->addWidget(page);
    GetSymbol = new TGetSymbolF(this);
    resize(520 + 100, 366);
    ShowPage(0);
    WatchKeys();
}

TSymTrf70F::~TSymTrf70F()
{
    // From here on eventFilter no longer looks at the editors or commits cells, so events sent
    // during destruction cannot change Lists.
    Closing = true;
}

// Without a transfer list no name is accepted, since there would be nothing to add the transfer
// to.
bool TSymTrf70F::NameAccepted(const QString &Name)
{
    TSymbolTransfersList *list = SymbolApplication ? SymbolApplication->SymbolTransfers() : nullptr;
    return list && list->IsNameValid(Name);
}

void TSymTrf70F::SetCaptions()
{
    // The headings of the two grid pages get a leading space through this helper; the other texts
    // are used as they come.
    const auto blank = [this](const char *Key) { return QLatin1Char(' ') + Text(QLatin1String(Key)); };
    const auto text = [this](const char *Key) { return Text(QLatin1String(Key)); };
    setWindowTitle(text("caSymbolTransferWizard"));
    ApplyPageTexts();
    la5001->setText(text("caSTW5001"));
    la5002->setText(text("caSTW5002"));
    la5003->setText(text("caSTW5003"));
    la5004->setText(text("caSymbolLibsMenu"));
    cbSelP->setText(text("caSTWCreateP"));
    cbSelL->setText(text("caSTWCreateL"));
    cbSelA->setText(text("caSTWCreateA"));
    lvLibs->setHeaderLabels({text("txName"), SymTrfCapitalized(text("txPoints")), SymTrfCapitalized(text("txLines")),
                             SymTrfCapitalized(text("txAreas")), text("txDescription")});
    la5101->setText(blank("caSTW5101"));
    la5102->setText(text("caSTW5102"));
    la5103->setText(text("caSTW5103"));
    la5201->setText(blank("caSTW5201"));
    la5202->setText(text("caSTW5202"));
    la5203->setText(text("caSTW5203"));
    const QStringList tableHeads = {text("caCTWValue"), text("caCTWDescrCol"), text("caSTWSymbol")};
    const QStringList rangeHeads = {text("caCTWValue1"), text("caCTWValue2"), text("caCTWDescrCol1"),
                                    text("caCTWDescrCol2"), text("caSTWSymbol")};
    const char *const empty[3] = {"caETSTNoPoints", "caETSTNoLines", "caETSTNoAreas"};
    // Headings go into row 0 of all six grids. Their order has to match RowTexts, with the symbol
    // column last, as SymbolColumnOf expects.
    for (const bool range : {false, true})
        for (qint32 kind = 1; kind <= 3; ++kind) {
            TStringGridEx *grid = Grid(range, kind);
            const QStringList &heads = range ? rangeHeads : tableHeads;
            for (int c = 0; c < heads.size(); ++c)
                grid->SetCells(c, 0, heads.at(c));
            EmptyLabel(range, kind)->setText(text(empty[kind - 1]));
        }
    for (QLabel *l : {laTabTrfDefP, laTabTrfDefL, laTabTrfDefA, laRanTrfDefP, laRanTrfDefL, laRanTrfDefA})
        l->setText(text("caSTWDefSymbol"));
    // One command as it exists on both pages. The two actions share the caption and may have
    // different hints; a null hint makes the caption, without its accelerator mark, the tooltip.
    struct TCommand {
        QAction *Table, *Range;
        const char *Caption, *TableHint, *RangeHint;
    };
    const TCommand commands[] = {
        {acNewItemT, acNewItemR, "miCTWNewItem", "shCTWNewItem", "shCTWNewItem"},
        {acDelItemT, acDelItemR, "miCTWDeleteItem", "shCTWDeleteItem", "shCTWDeleteItem"},
        {acSymItemT, acSymItemR, "miSTWEditSymbol", "shSTWEditSymbol", "shCTWEditSymbol"},
        {acSortDownT, acSortDownR, "miCTWSortDown", "shCTWSortDown", "shCTWSortDown"},
        {acSortUpT, acSortUpR, "miCTWSortUp", "shCTWSortUp", "shCTWSortUp"},
        {acPropItemT, acPropItemR, "miCTWEditItem", nullptr, nullptr},
        {acShowPT, acShowPR, "miSTWShowP", "shSTWShowP", "shSTWShowP"},
        {acShowLT, acShowLR, "miSTWShowL", "shSTWShowL", "shSTWShowL"},
        {acShowAT, acShowAR, "miSTWShowA", "shSTWShowA", "shSTWShowA"},
    };
    for (const TCommand &c : commands)
        for (QAction *a : {c.Table, c.Range}) {
            a->setText(text(c.Caption));
            const char *hint = a == c.Table ? c.TableHint : c.RangeHint;
            a->setToolTip(hint ? text(hint) : RemoveAccelChar(a->text()));
        }
    const std::pair<QAction *, const char *> libCommands[] = {
        {acLibUp, "LibUp"}, {acLibDown, "LibDown"}, {acLibBF, "LibBF"}, {acLibSB, "LibSB"}, {acLibPrev, "LibPrev"}};
    for (const auto &[a, name] : libCommands) {
        a->setText(Text(QStringLiteral("miSTW") + QLatin1String(name)));
        a->setToolTip(Text(QStringLiteral("shSTW") + QLatin1String(name)));
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Page 4: libraries and kinds

void TSymTrf70F::FillLibraryList()
{
    // Lists each library with its number of point, line and area symbols; a missing draw counts as
    // 0. All libraries start checked, in the order of the application's list.
    lvLibs->clear();
    const TSymbolLibsList *libs = SymbolApplication ? SymbolApplication->SymbolLibs() : nullptr;
    for (int i = 0; libs && i < libs->Count(); ++i) {
        const TSymbolLibsItem *entry = libs->GetItem(i);
        QStringList texts{entry->Name};
        for (qint32 kind = 1; kind <= 3; ++kind) {
            const TSymbolTransferDraw *draw = GetSymLibDraw(entry, kind);
            texts << QString::number(draw ? draw->GetCount() : 0);
        }
        texts << entry->Description;
        auto *item = new QTreeWidgetItem(lvLibs, texts);
        // The library's index is stored with the row, because MoveLibrary changes the row order
        // while Lists and the preview need the index in SymbolLibs.
        item->setData(0, Qt::UserRole, i);
        item->setCheckState(0, Qt::Checked);
        for (int c = 1; c <= 3; ++c)
            item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    }
    // Called directly so that the commands are right even if refilling the list sent no selection
    // signal.
    lvLibsSelectItem();
}

// Gives the library indexes in the order of the rows, which is the order the user arranged. If the
// rows hold libraries 2, 0 and 1 and the middle one is unchecked, the answer is 2, 1.
QList<int> TSymTrf70F::CheckedLibraries() const
{
    QList<int> order;
    for (int i = 0; i < lvLibs->topLevelItemCount(); ++i)
        if (lvLibs->topLevelItem(i)->checkState(0) == Qt::Checked)
            order << lvLibs->topLevelItem(i)->data(0, Qt::UserRole).toInt();
    return order;
}

// With three rows, row 0 allows only the moves down, row 2 only the moves up and row 1 both.
// Without a selection the index is -1 and every command, the preview included, is off.
void TSymTrf70F::lvLibsSelectItem()
{
    const QList<QTreeWidgetItem *> selected = lvLibs->selectedItems();
    const int index = selected.isEmpty() ? -1 : lvLibs->indexOfTopLevelItem(selected.first());
    const int last = lvLibs->topLevelItemCount() - 1;
    acLibUp->setEnabled(index > 0);
    acLibBF->setEnabled(index > 0);
    acLibDown->setEnabled(index >= 0 && index < last);
    acLibSB->setEnabled(index >= 0 && index < last);
    acLibPrev->setEnabled(index >= 0);
}

// NewIndex is the place before which the selected row goes, from 0 up to the row count. The moved
// row is selected again so that the same command can be repeated, and the commands are updated for
// its new place.
void TSymTrf70F::MoveLibrary(int NewIndex)
{
    const QList<QTreeWidgetItem *> selected = lvLibs->selectedItems();
    if (selected.isEmpty())
        return;
    QTreeWidgetItem *moved = MoveListViewItem(lvLibs, selected.first(), NewIndex);
    if (moved) {
        lvLibs->setCurrentItem(moved);
        moved->setSelected(true);
    }
    lvLibsSelectItem();
}

void TSymTrf70F::LibraryPreviewClick()
{
    const QList<QTreeWidgetItem *> selected = lvLibs->selectedItems();
    TSymbolLibsList *libs = SymbolApplication ? SymbolApplication->SymbolLibs() : nullptr;
    if (selected.isEmpty() || !libs)
        return;
    // The stored index is checked against the list again, since the rows are a copy made when the
    // list was filled. The value -1 below asks for no particular page, so the preview opens on the
    // first one with symbols.
    const int index = selected.first()->data(0, Qt::UserRole).toInt();
    if (index < 0 || index >= libs->Count())
        return;
    if (!PreviewSymbolLibrary(this, SymbolApplication, libs->GetItem(index), 3047, -1, LanguageManager.get()))
        SymbolApplication->AddMessage(48, 0, Text(QStringLiteral("msNoSymbolsInTrf"), QStringLiteral("No symbols.")),
                                      Text(QStringLiteral("txWarning"), QStringLiteral("Warning")));
}

// Leaves page 4 only when everything the grids need is there: a geometry kind, a checked library,
// symbols for each checked kind, and values. Each failure reports itself and returns false with
// the page unchanged. The checks on kinds and libraries come first because collecting values may
// take long.
bool TSymTrf70F::LeaveLibraryPage()
{
    QCheckBox *const boxes[3] = {cbSelP, cbSelL, cbSelA};
    if (!cbSelP->isChecked() && !cbSelL->isChecked() && !cbSelA->isChecked()) {
        ShowError(Text(QStringLiteral("msSTWNoGeomSel")));
        return false;
    }
    const QList<int> order = CheckedLibraries();
    if (order.isEmpty()) {
        ShowError(Text(QStringLiteral("msSTWNoLibSel")), lvLibs);
        return false;
    }
    const char *const noSymbols[3] = {"msSTWNoPoints", "msSTWNoLines", "msSTWNoAreas"};
    // SymbolApplication needs no test here: FillLibraryList makes rows only when it has a library
    // list, so a non-empty order implies one.
    const TSymbolLibsList *libs = SymbolApplication->SymbolLibs();
    for (qint32 kind = 1; kind <= 3; ++kind) {
        // Every checked kind must find a symbol in the checked libraries; with points and areas
        // checked, libraries holding only points are refused with the message for areas.
        if (boxes[kind - 1]->isChecked() && TSymbolWizardValues::SymbolSequence(libs, order, kind).isEmpty()) {
            ShowError(Text(QLatin1String(noSymbols[kind - 1])));
            return false;
        }
    }
    // Stored before the values are collected, so that Lists knows the chosen kinds when Distribute
    // and AssignSymbols run below.
    for (qint32 kind = 1; kind <= 3; ++kind)
        Lists.Checked[kind - 1] = boxes[kind - 1]->isChecked();
    const bool range = rbRangeTrf->isChecked();
    {
        // The block limits the hourglass to the collecting and filling, so it is gone before the
        // next page is shown.
        THourGlass hourglass(Application);
        if (!range) {
            if (!CollectDistinctValues())
                return false;
        } else {
            if (!ScanValueRange())
                return false;
            SplitIntervals();
        }
        // The symbols go to the rows that Distribute made, so this has to follow the collecting or
        // splitting above and precede the filling of the grids.
        AssignPointSymbols();
        AssignLineSymbols();
        AssignAreaSymbols();
        for (qint32 kind = 3; kind >= 1; --kind)
            range ? FillRangeGrid(kind) : FillTableGrid(kind);
    }
    // Finds the first checked kind: with only lines and areas checked, the loop stops at 2. It
    // needs no test for 3, because at least one box is known to be checked.
    qint32 first = 1;
    while (first < 3 && !Lists.Checked[first - 1])
        ++first;
    (range ? nbRan : nbTab)->setCurrentIndex(first - 1);
    ShowAction(range, first)->setChecked(true);
    ShowPage(range ? 6 : 5);
    UpdateCommands(range);
    return true;
}

// ---------------------------------------------------------------------------------------------------------------
// The values

bool TSymTrf70F::CollectDistinctValues()
{
    // Gathers the values for a table transfer, one row for each value. The number of decimals must
    // be set before collecting. False is returned only if no source column is chosen; in
    // expression mode the values come from DataSet through Handler instead.
    Values.Decimals = seDecPlaces->value();
    if (ExpressionMode()) {
        Values.CollectExpression(DataSet.get(), Handler.get(), ValueType);
    } else {
        const QString column = ChosenSource();
        if (column.isEmpty())
            return false;
        Values.CollectColumn(DataSet.get(), column, ValueType);
    }
    Lists.Distribute(Values, ValueType, Text(QStringLiteral("txFalse"), QStringLiteral("No")),
                     Text(QStringLiteral("txTrue"), QStringLiteral("Yes")));
    for (qint32 kind = 1; kind <= 3; ++kind) {
        TVariantList &list = Lists.List(kind);
        list.SetCaseSensitive(true);
        // Truth values keep the order in which Distribute entered them; other types are sorted by
        // value.
        if (ValueType != WVT_BOOLEAN)
            list.SortByValue();
    }
    return true;
}

// Only scans the source and tells whether any value was found; SplitIntervals makes the intervals
// from the result, so it must not run after a false answer.
bool TSymTrf70F::ScanValueRange()
{
    if (ExpressionMode()) {
        Values.ScanExpression(DataSet.get(), Handler.get());
    } else {
        const QString column = ChosenSource();
        if (column.isEmpty())
            return false;
        Values.ScanColumn(DataSet.get(), column);
    }
    if (!Values.Scanned()) {
        // Nothing to split: the wizard stays on the library page.
        Refuse(Text(QStringLiteral("msCTWNoValuesToSplit"), QStringLiteral("No value was found.")), nullptr);
        return false;
    }
    return true;
}

void TSymTrf70F::SplitIntervals()
{
    Values.Decimals = seDecPlaces->value();
    // A copy is handed to Split and then to Distribute, so the wizard's ValueType still describes
    // the source afterwards.
    qint32 valueType = ValueType;
    Values.Split(valueType, seIntervals->value());
    Lists.Distribute(Values, valueType);
    for (qint32 kind = 1; kind <= 3; ++kind)
        Lists.List(kind).SortByValue();
}

// This method and the two after it differ only in the kind, 1 to 3. The checked libraries are read
// in their row order each time, so the user's arrangement reaches the assignment.
void TSymTrf70F::AssignPointSymbols()
{
    Lists.AssignSymbols(1, SymbolApplication->SymbolLibs(), CheckedLibraries(), SymbolApplication->StdSymbolLibIndex());
}

void TSymTrf70F::AssignLineSymbols()
{
    Lists.AssignSymbols(2, SymbolApplication->SymbolLibs(), CheckedLibraries(), SymbolApplication->StdSymbolLibIndex());
}

void TSymTrf70F::AssignAreaSymbols()
{
    Lists.AssignSymbols(3, SymbolApplication->SymbolLibs(), CheckedLibraries(), SymbolApplication->StdSymbolLibIndex());
}

// Whole numbers of any width are shown without decimals, truth values as the translated yes or no,
// and types not listed through VarToStr. The editing methods use it as well, so a cell shows the
// stored value and not the typed text.
QString TSymTrf70F::ValueToText(const OleVariant &Value) const
{
    switch (Value.VType()) {
    case varInteger:
    case varInt64:
    case varSmallint:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord: return TWizardValues::NumberText(double(Value.AsInt64()), 0);
    case varDouble:
    case varSingle: return FloatToNumberText(Value.AsDouble());
    case varBoolean:
        return Value.AsBoolean() ? Text(QStringLiteral("txTrue"), QStringLiteral("Yes"))
                                 : Text(QStringLiteral("txFalse"), QStringLiteral("No"));
    default: return VarToStr(Value);
    }
}

// Uses a scratch TWizardValues, so the rounding follows the current setting of seDecPlaces and
// leaves the collected Values alone.
double TSymTrf70F::RoundToDecimals(double X) const
{
    TWizardValues rounding;
    rounding.Decimals = seDecPlaces->value();
    return rounding.Round(X);
}

// The texts of one row in column order: two bounds and two descriptions for a range, value and
// name for a table. The symbol column is missing on purpose, as DrawCell paints it from Data1 and
// Data2.
QStringList TSymTrf70F::RowTexts(bool Range, const TVariantListItem *Item) const
{
    if (Range)
        return {ValueToText(Item->Value), ValueToText(Item->Value2), Item->Text1, Item->Text2};
    return {ValueToText(Item->Value), Item->Name};
}

void TSymTrf70F::FillTableGrid(qint32 Kind)
{
    FillGrid(false, Kind);
}

void TSymTrf70F::FillRangeGrid(qint32 Kind)
{
    FillGrid(true, Kind);
}

// Writes the rows of a kind's list into its grid; list row 0 becomes grid row 1, below the
// headings. The flag is false meanwhile, so DrawCell skips data rows until all texts are in, and
// the repaint at the end shows them.
void TSymTrf70F::FillGrid(bool Range, qint32 Kind)
{
    const TVariantList &list = Lists.List(Kind);
    TStringGridEx *grid = Grid(Range, Kind);
    bool &filled = Range ? RangeGridsFilled : TableGridsFilled;
    filled = false;
    // An empty list still gets two rows, the headings and one blank; three entries get four.
    grid->SetRowCount(qMax(2, list.Count() + 1));
    for (int i = 0; i < list.Count(); ++i) {
        const QStringList texts = RowTexts(Range, list.GetItem(i));
        for (int c = 0; c < texts.size(); ++c)
            grid->SetCells(c, i + 1, texts.at(c));
    }
    ShowGrid(Range, Kind, list.Count() > 0);
    filled = true;
    grid->viewport()->update();
}

// ---------------------------------------------------------------------------------------------------------------
// The grids

TStringGridEx *TSymTrf70F::Grid(bool Range, qint32 Kind) const
{
    TStringGridEx *const table[3] = {sgTableTrfP, sgTableTrfL, sgTableTrfA};
    TStringGridEx *const ranges[3] = {sgRangeTrfP, sgRangeTrfL, sgRangeTrfA};
    return (Range ? ranges : table)[SymTrfKindIndex(Kind)];
}

QAction *TSymTrf70F::ShowAction(bool Range, qint32 Kind) const
{
    QAction *const table[3] = {acShowPT, acShowLT, acShowAT};
    QAction *const ranges[3] = {acShowPR, acShowLR, acShowAR};
    return (Range ? ranges : table)[SymTrfKindIndex(Kind)];
}

TPaintBox *TSymTrf70F::DefaultBox(bool Range, qint32 Kind) const
{
    TPaintBox *const table[3] = {imTabTrfDefP, imTabTrfDefL, imTabTrfDefA};
    TPaintBox *const ranges[3] = {imRanTrfDefP, imRanTrfDefL, imRanTrfDefA};
    return (Range ? ranges : table)[SymTrfKindIndex(Kind)];
}

// A kind's grid shows while it has rows; its "no symbols" text stands in its place otherwise.
void TSymTrf70F::ShowGrid(bool Range, qint32 Kind, bool Shown)
{
    Grid(Range, Kind)->setVisible(Shown);
    EmptyLabel(Range, Kind)->setVisible(!Shown);
}

QLabel *TSymTrf70F::EmptyLabel(bool Range, qint32 Kind) const
{
    return FEmpty[Range ? 1 : 0][SymTrfKindIndex(Kind)];
}

// The pages of the notebook were added in the order of the kinds, so index 0 is kind 1.
qint32 TSymTrf70F::ShownKind(bool Range) const
{
    return (Range ? nbRan : nbTab)->currentIndex() + 1;
}

// Returns a grid row, where row 0 holds the headings: the list entry is one less. The smaller end
// is taken because a selection may run upwards.
int TSymTrf70F::SelectedRow(bool Range) const
{
    const TGridRect s = Grid(Range, ShownKind(Range))->Selection();
    return qMin(s.Top, s.Bottom);
}

// Refused while a cell editor is open, since the editor belongs to a cell of the kind shown. The
// click has already checked the new action, so the action of the kind still shown is checked
// again.
void TSymTrf70F::ShowKind(bool Range, qint32 Kind)
{
    if (EditorOpen()) {
        Beep();
        ShowAction(Range, ShownKind(Range))->setChecked(true);
        return;
    }
    (Range ? nbRan : nbTab)->setCurrentIndex(Kind - 1);
    ShowAction(Range, Kind)->setChecked(true);
    UpdateCommands(Range);
}

void TSymTrf70F::UpdateCommands(bool Range)
{
    const TVariantList &list = Lists.List(ShownKind(Range));
    const int row = SelectedRow(Range);
    // An empty list still leaves one blank grid row, so the selected row is compared with the list
    // and not with the grid. Deleting and choosing a symbol need a real entry.
    const bool data = list.Count() > 0 && row >= 1 && row <= list.Count();
    (Range ? acDelItemR : acDelItemT)->setEnabled(data);
    (Range ? acSymItemR : acSymItemT)->setEnabled(data);
}

// Paints every cell, as the grid's own drawing is off. Headings are always drawn; data rows only
// once their grid is filled, and the blank row of an empty list is skipped because it has no list
// entry behind it.
void TSymTrf70F::DrawCell(bool Range, qint32 Kind, int ACol, int ARow, const QRect &Rect)
{
    TStringGridEx *grid = Grid(Range, Kind);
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
    const TVariantList &list = Lists.List(Kind);
    if (!(Range ? RangeGridsFilled : TableGridsFilled) || ARow > list.Count())
        return;
    canvas->fillRect(Rect, ColorToQColor(clWindow));
    canvas->setPen(ColorToQColor(clWindowText));
    if (ACol == SymbolColumnOf(Range)) {
        const TVariantListItem *row = list.GetItem(ARow - 1);
        const TSymbolLibsList *libs = SymbolApplication ? SymbolApplication->SymbolLibs() : nullptr;
        // Data1 is the library's index and Data2 the position in its draw for this kind. Both are
        // tested against the present sizes, so a row without a symbol, or one whose library has
        // shrunk, shows an empty cell.
        if (!libs || row->Data1 < 0 || row->Data1 >= libs->Count())
            return;
        const TSymbolTransferDraw *draw = GetSymLibDraw(libs->GetItem(row->Data1), Kind);
        if (!draw || row->Data2 < 0 || row->Data2 >= draw->Images.size())
            return;
        const QImage &image = draw->Images.at(row->Data2);
        // Centres the picture but never starts left of the cell. In a cell 80 wide, an image of 60
        // starts 10 to the right; one of 100 would start at -10, is moved to the edge, and the
        // clip cuts off its right end.
        const int left = qMax(Rect.left(), Rect.left() + (Rect.width() - image.width()) / 2);
        canvas->save();
        canvas->setClipRect(Rect);
        canvas->drawImage(QPoint(left, Rect.top()), image);
        canvas->restore();
        return;
    }
    // Numbers are aligned to the right. The type in Lists is asked as well, because intervals may
    // be held as floating-point numbers although the source has another type.
    const bool valueColumn = ACol == 0 || (Range && ACol == 1);
    if (valueColumn && (ValueType == WVT_INTEGER || ValueType == WVT_DOUBLE || Lists.ValueType == WVT_DOUBLE))
        DrawTextTruncatedRight(*canvas, inner, text, QStringLiteral("..."));
    else
        DrawTextTruncated(*canvas, inner, text, QStringLiteral("..."));
}

// Draws the default symbol of a kind, if its library and position are still within range, and then
// a frame, which is drawn in either case.
void TSymTrf70F::PaintDefault(qint32 Kind, QPainter &Canvas, const QSize &Size)
{
    const TWizardSymbol &symbol = Lists.Defaults[Kind - 1];
    const TSymbolLibsList *libs = SymbolApplication ? SymbolApplication->SymbolLibs() : nullptr;
    if (libs && symbol.Library >= 0 && symbol.Library < libs->Count()) {
        const TSymbolTransferDraw *draw = GetSymLibDraw(libs->GetItem(symbol.Library), Kind);
        if (draw && symbol.Position >= 0 && symbol.Position < draw->Images.size())
            Canvas.drawImage(QPoint(0, 0), draw->Images.at(symbol.Position));
    }
    Canvas.setBrush(Qt::NoBrush);
    Canvas.setPen(QPen(ColorToQColor(cl3DDkShadow), 1, Qt::SolidLine));
    // A pen of width 1 draws one pixel beyond the rectangle's size. For a box of 80 by 25 the
    // rectangle is 79 by 23, so the frame covers 80 by 24 and the lowest pixel row stays free.
    Canvas.drawRect(QRect(0, 0, Size.width(), Size.height() - 1).adjusted(0, 0, -1, -1));
}

// Library and Position carry the present choice in and the new one out. Callers pass local copies
// and store them only after a true answer.
bool TSymTrf70F::SelectSymbol(qint32 Kind, qint32 &Library, qint32 &Position)
{
    switch (Kind) {
    case 1: return GetSymbol->SelectPointSymbol(Library, Position);
    case 2: return GetSymbol->SelectLineSymbol(Library, Position);
    default: return GetSymbol->SelectAreaSymbol(Library, Position);
    }
}

void TSymTrf70F::DefaultSymbolClick(bool Range)
{
    const qint32 kind = ShownKind(Range);
    // A reference into Lists, so the assignment below changes the default itself. The locals
    // passed to the selection keep the old default intact if the user cancels.
    TWizardSymbol &symbol = Lists.Defaults[kind - 1];
    qint32 library = symbol.Library, position = symbol.Position;
    if (!SelectSymbol(kind, library, position))
        return;
    symbol = TWizardSymbol{library, position};
    DefaultBox(Range, kind)->update();
}

// ---------------------------------------------------------------------------------------------------------------
// In-place editing

void TSymTrf70F::EditCell(bool Range, int ACol, int ARow)
{
    // Opens the page's line edit over a cell. A symbol cell opens the symbol selection instead,
    // and the first column of truth values cannot be edited. The grid, kind and cell are
    // remembered in the FEdit members, which CommitCellEdit uses to find the row to change.
    if (EditorOpen())
        return;
    const qint32 kind = ShownKind(Range);
    TStringGridEx *grid = Grid(Range, kind);
    const TVariantList &list = Lists.List(kind);
    if (ARow < 1 || ARow > list.Count() || ACol < 0 || ACol >= grid->ColCount())
        return;
    if (ACol == SymbolColumnOf(Range)) {
        SymbolItem(Range);
        return;
    }
    if (ACol == 0 && Lists.ValueType == WVT_BOOLEAN)
        return;
    // The row must be scrolled into view before CellRect is asked, otherwise the editor would be
    // placed by the old scroll position.
    MakeGridRowVisible(grid, ARow);
    QLineEdit *editor = Editor(Range);
    const QRect cell = grid->CellRect(ACol, ARow);
    // CellRect counts from the grid's viewport, while the editor lies on the page, so the corner
    // is mapped into the page's coordinates.
    const QPoint topLeft = grid->viewport()->mapTo(editor->parentWidget(), cell.topLeft());
    FEditRange = Range;
    FEditKind = kind;
    FEditCol = ACol;
    FEditRow = ARow;
    FCancelEdit = false;
    // While a cell editor is open, Enter and Escape go to it.
    btNext->setDefault(false);
    editor->setGeometry(topLeft.x() + 1, topLeft.y() + 1, cell.width() + 1, cell.height() + 1);
    editor->setText(grid->Cells(ACol, ARow));
    editor->selectAll();
    editor->show();
    editor->raise();
    editor->setFocus();
}

// Closes the editor and stores nothing. FCancelEdit is raised while the focus moves to the grid,
// because eventFilter would otherwise take the editor's loss of focus as a wish to commit.
void TSymTrf70F::CancelCellEdit()
{
    if (!EditorOpen())
        return;
    FCancelEdit = true;
    TStringGridEx *grid = Grid(FEditRange, FEditKind);
    QLineEdit *editor = Editor(FEditRange);
    FEditCol = -1;
    FEditRow = -1;
    grid->setFocus();
    editor->hide();
    FCancelEdit = false;
    // EditCell took the default state from the Next button; on the grid pages it is given back
    // here.
    btNext->setDefault(PageIndex() >= 5);
}

// The value typed into a value cell, in the values' type; a number that does not read shows its error.
bool TSymTrf70F::TypedValue(const QString &Typed, OleVariant &Value)
{
    // Types other than the two number types are taken as typed. For numbers the conversion must
    // succeed, and only floating-point values are given the number of decimals set on the wizard.
    if (Lists.ValueType != WVT_INTEGER && Lists.ValueType != WVT_DOUBLE) {
        Value = OleVariant(Typed);
        return true;
    }
    const bool integer = Lists.ValueType == WVT_INTEGER;
    if (TransferTextToValue(Converter.get(), Lists.ValueType, Typed, Value, integer ? -1 : seDecPlaces->value()))
        return true;
    ShowError(FormatMessage(Text(integer ? QStringLiteral("msBadIntegerValue") : QStringLiteral("msBadNumberValue")),
                            {Typed}));
    return false;
}

// Stores the typed text of a table cell in its row and then in the grid. Both checks on a value
// come before the first assignment, so a refused entry leaves the row as it was; descriptions are
// taken unchecked.
bool TSymTrf70F::EndTableCellEdit()
{
    TVariantList &list = Lists.List(FEditKind);
    TVariantListItem *item = list.GetItem(FEditRow - 1);
    const QString typed = eTabEdit->text();
    QString shown = typed;
    if (FEditCol == 0) {
        OleVariant value;
        if (!TypedValue(typed, value))
            return false;
        const int other = list.IndexOfValue(value);
        // Two rows must not have the same value. If row 1 holds 5 and 5 is typed in row 3, the
        // index found is 0 and not 2, so it is refused; typing a row's own value again finds
        // itself and passes.
        if (other >= 0 && other != FEditRow - 1) {
            ShowError(FormatMessage(Text(QStringLiteral("msCTWDuplicateValues")), {typed}));
            return false;
        }
        item->Value = value;
        shown = ValueToText(value);
    } else {
        item->Name = typed;
    }
    Grid(false, FEditKind)->SetCells(FEditCol, FEditRow, shown);
    return true;
}

// Columns 0 and 1 are the bounds, 2 and 3 the descriptions. A bound is checked only as a value
// here; how it fits the other bound and the neighbouring intervals is left to CheckIntervals, so
// bounds can be changed one after the other.
bool TSymTrf70F::EndRangeCellEdit()
{
    TVariantListItem *item = Lists.List(FEditKind).GetItem(FEditRow - 1);
    const QString typed = eRanEdit->text();
    QString shown = typed;
    if (FEditCol <= 1) {
        OleVariant value;
        if (!TypedValue(typed, value))
            return false;
        (FEditCol == 0 ? item->Value : item->Value2) = value;
        shown = ValueToText(value);
    } else {
        (FEditCol == 2 ? item->Text1 : item->Text2) = typed;
    }
    Grid(true, FEditKind)->SetCells(FEditCol, FEditRow, shown);
    return true;
}

// True means that no edit is pending, also when none was open, and the caller may go on. After a
// refused value the editor stays open with its text selected and the answer is false.
bool TSymTrf70F::CommitCellEdit()
{
    if (!EditorOpen())
        return true;
    // A refusal shows a message box, which takes the focus from the editor and could start a
    // second commit. FCommitting stops that here as well as in eventFilter.
    if (FCommitting)
        return false;
    FCommitting = true;
    const bool ok = FEditRange ? EndRangeCellEdit() : EndTableCellEdit();
    FCommitting = false;
    QLineEdit *editor = Editor(FEditRange);
    if (!ok) {
        editor->selectAll();
        editor->setFocus();
        return false;
    }
    // The grid is looked up while the FEdit members still name its kind; the editor was fetched
    // above for the same page.
    TStringGridEx *grid = Grid(FEditRange, FEditKind);
    FEditCol = -1;
    FEditRow = -1;
    FCancelEdit = true; // the editor's focus loss below stores nothing
    grid->setFocus();
    editor->hide();
    FCancelEdit = false;
    btNext->setDefault(PageIndex() >= 5);
    grid->viewport()->update();
    return true;
}

void TSymTrf70F::CancelOpenCellEdit()
{
    CancelCellEdit();
}

// Routes keys and focus changes of the cell editors. Enter and Escape are consumed, so they end
// the edit and do not also press a button or close the dialog; whatever is not handled here goes
// on to the base wizard.
bool TSymTrf70F::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Closing)
        return QDialog::eventFilter(Watched, Event);
    const bool inEditor = Watched == eTabEdit || Watched == eRanEdit;
    if (Event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(Event);
        if (inEditor && EditorOpen()) {
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                CommitCellEdit();
                return true;
            }
            if (key->key() == Qt::Key_Escape) {
                CancelCellEdit();
                return true;
            }
        }
        // Alt+C chooses the default symbol of the kind shown on a grid page. The keypad flag is
        // ignored, but a further Shift or Ctrl makes the test fail.
        const bool altC = (key->key() == Qt::Key_C) && (key->modifiers() & ~Qt::KeypadModifier) == Qt::AltModifier;
        if ((PageIndex() == 5 || PageIndex() == 6) && altC) {
            DefaultSymbolClick(PageIndex() == 6);
            return true;
        }
    } else if (Event->type() == QEvent::FocusOut && inEditor && EditorOpen() && !FCancelEdit && !FCommitting) {
        // Leaving the editor stores its text.
        CommitCellEdit();
    }
    return TTransferWizardF::eventFilter(Watched, Event);
}

// ---------------------------------------------------------------------------------------------------------------
// Commands of the grid pages

void TSymTrf70F::NewItem(bool Range)
{
    // Adds a row after asking for its contents in a dialog. Nothing is changed until that dialog
    // is accepted, as it works on local values that start from the kind's default symbol. Only
    // whole numbers, floating-point numbers and text can be added; for other types the command
    // does nothing.
    if (EditorOpen()) {
        Beep();
        return;
    }
    const qint32 type = Lists.ValueType;
    if (type != WVT_INTEGER && type != WVT_DOUBLE && type != WVT_TEXT)
        return;
    const qint32 kind = ShownKind(Range);
    TVariantList &list = Lists.List(kind);
    // The value proposed to the dialog: 0 or 0.0 for numbers, and for text "a" in a table but an
    // empty string in a range.
    const OleVariant start = type == WVT_TEXT ? OleVariant(Range ? QString() : QStringLiteral("a"))
        : type == WVT_DOUBLE                  ? OleVariant(0.0)
                                              : OleVariant(0);
    OleVariant value = start, value2 = start;
    QString description, description2;
    qint32 library = Lists.Defaults[kind - 1].Library;
    qint32 position = Lists.Defaults[kind - 1].Position;
    if (Range) {
        if (!EditSymbolRangeItemByDialog(this, SymbolApplication, &list, kind, -1, position, library, description2,
                                         description, value2, value))
            return;
    } else if (!EditSymbolTableItemByDialog(this, SymbolApplication, &list, kind, -1, position, library, description,
                                            value)) {
        return;
    }
    const int index = list.Add(description, value);
    TVariantListItem *item = list.GetItem(index);
    item->Data1 = library;
    item->Data2 = position;
    if (Range) {
        item->Value2 = value2;
        item->Text1 = description;
        item->Text2 = description2;
    }
    TStringGridEx *grid = Grid(Range, kind);
    const int row = index + 1;
    // Only the new row is written to the grid, which relies on Add leaving the earlier entries
    // where they were. With two entries before, the third gets index 2 and grid row 3, and the
    // grid grows to four rows.
    grid->SetRowCount(qMax(2, list.Count() + 1));
    const QStringList texts = RowTexts(Range, item);
    for (int c = 0; c < texts.size(); ++c)
        grid->SetCells(c, row, texts.at(c));
    // The list may have been empty, with its text shown in place of the grid, so the grid is made
    // visible here.
    ShowGrid(Range, kind, true);
    (Range ? RangeGridsFilled : TableGridsFilled) = true;
    MakeGridRowVisible(grid, row);
    grid->viewport()->update();
    UpdateCommands(Range);
}

// The grid is filled again as a whole because all rows below the deleted one move up. When the
// last entry goes, the grid gives way to its text for an empty kind.
void TSymTrf70F::DeleteItem(bool Range)
{
    if (EditorOpen())
        return;
    const qint32 kind = ShownKind(Range);
    TVariantList &list = Lists.List(kind);
    const int row = SelectedRow(Range);
    if (row < 1 || row > list.Count())
        return;
    list.Delete(row - 1);
    if (list.Count() == 0)
        ShowGrid(Range, kind, false);
    else
        Range ? FillRangeGrid(kind) : FillTableGrid(kind);
    UpdateCommands(Range);
}

void TSymTrf70F::SymbolItem(bool Range)
{
    if (EditorOpen())
        return;
    const qint32 kind = ShownKind(Range);
    TVariantList &list = Lists.List(kind);
    const int row = SelectedRow(Range);
    if (row < 1 || row > list.Count())
        return;
    TVariantListItem *item = list.GetItem(row - 1);
    // Copies are given to the selection, so cancelling leaves the row's symbol alone. Only a
    // repaint follows a change, since the symbol column has no text to rewrite.
    qint32 library = item->Data1, position = item->Data2;
    if (!SelectSymbol(kind, library, position))
        return;
    item->Data1 = library;
    item->Data2 = position;
    Grid(Range, kind)->viewport()->update();
}

// The direction is set on the list before it is sorted, and the grid is then filled again from the
// new order. Only the kind shown is sorted.
void TSymTrf70F::SortItems(bool Range, bool Descending)
{
    const qint32 kind = ShownKind(Range);
    TVariantList &list = Lists.List(kind);
    list.Descending = Descending;
    list.SortByValue();
    Range ? FillRangeGrid(kind) : FillTableGrid(kind);
}

// ---------------------------------------------------------------------------------------------------------------
// The flow of the later pages

void TSymTrf70F::NextFrom(int Page)
{
    // Page 3 leads to the libraries once table or range is chosen. From page 4 LeaveLibraryPage
    // moves on by itself if its checks pass, and on a grid page Next finishes the wizard.
    if (Page == 3) {
        if (!rbTableTrf->isChecked() && !rbRangeTrf->isChecked()) {
            ShowError(Text(QStringLiteral("msCTWNoSelType")));
            return;
        }
        ShowPage(4);
    } else if (Page == 4) {
        LeaveLibraryPage();
    } else {
        FinishClick(mrOk);
    }
}

void TSymTrf70F::GridsLeft()
{
    // DrawCell paints no data rows from here until a grid is filled again, so texts left from an
    // earlier pass cannot appear beside new lists.
    TableGridsFilled = false;
    RangeGridsFilled = false;
}

void TSymTrf70F::PageShown(int Page)
{
    btEditTabTrf->setText(Text(QStringLiteral("btCTWEdit")));
    // The default symbols may have changed since a box was last painted, by a new assignment or on
    // the other grid page, so the boxes of the page now shown are repainted.
    if (Page >= 5)
        for (qint32 kind = 1; kind <= 3; ++kind)
            DefaultBox(Page == 6, kind)->update();
}

void TSymTrf70F::ShowError(const QString &Message, QWidget *Focus)
{
    Refuse(Message, Focus);
}

// Asks Lists for a faulty interval in any kind and, if there is one, shows its kind and selects
// its row before the message appears. The reported row counts from 0, so entry 0 is selected as
// grid row 1.
bool TSymTrf70F::CheckIntervals()
{
    qint32 kind = 0;
    int row = -1;
    bool overlap = false;
    if (!Lists.FindIntervalFault(kind, row, overlap))
        return true;
    ShowPage(6);
    nbRan->setCurrentIndex(kind - 1);
    ShowAction(true, kind)->setChecked(true);
    TStringGridEx *grid = Grid(true, kind);
    grid->SetTopRow(row + 1);
    grid->SelectRow(row + 1);
    UpdateCommands(true);
    MessageBox(this, Text(overlap ? QStringLiteral("msCTWOverlapIntervals") : QStringLiteral("msCTWBadInterval")),
               QString(), MB_OK | MB_ICONERROR);
    return false;
}

// Ends the wizard with Result, provided that the open cell can be stored, a grid page is shown and
// the intervals are in order. The result is set only after the transfer is in the list; any
// earlier way out leaves the dialog open.
void TSymTrf70F::FinishClick(int Result)
{
    if (!CommitCellEdit())
        return;
    if (PageIndex() < 5)
        return;
    const bool range = PageIndex() == 6;
    // Finish and Edit both check the intervals: a transfer with faulty intervals would draw wrongly.
    if (range && !CheckIntervals())
        return;
    try {
        // Page 5 makes a table transfer and page 6 a range transfer. Both report failure by an
        // exception, so ResultIndex is assigned only a valid index.
        ResultIndex = range ? CreateRangeTransfer() : CreateTableTransfer();
    } catch (const std::exception &e) {
        // The rows stay: the user may mend them or cancel.
        ShowFailure(e);
        return;
    }
    // Kept for RunSymbolTransferWizard, which hands it back to its caller after the dialog has
    // closed.
    SourceText = ChosenSource();
    SetModalResult(this, Result);
}

// Logs the attempt and, if it fails, the error, then passes the exception on so that FinishClick
// can show it. BuildRangeTransfer works in the same way.
ComPtr<ITableSymbolTransferByVariant> TSymTrf70F::BuildTableTransfer()
{
    SymbolApplication->WriteLog(64, 1, SymTrfLogSource, QStringLiteral("ITableSymbolTransferByVariant"));
    try {
        return Lists.BuildTableTransfer(SymbolApplication->SymbolLibs());
    } catch (const std::exception &e) {
        SymbolApplication->WriteLog(16, 1, SymTrfLogSource,
                                    QStringLiteral("ITableSymbolTransferByVariant - error: ") + ExceptionMessage(e));
        throw;
    }
}

ComPtr<IRangeSymbolTransferByVariant> TSymTrf70F::BuildRangeTransfer()
{
    SymbolApplication->WriteLog(64, 1, SymTrfLogSource, QStringLiteral("IRangeSymbolTransferByVariant"));
    try {
        return Lists.BuildRangeTransfer(SymbolApplication->SymbolLibs());
    } catch (const std::exception &e) {
        SymbolApplication->WriteLog(16, 1, SymTrfLogSource,
                                    QStringLiteral("IRangeSymbolTransferByVariant - error: ") + ExceptionMessage(e));
        throw;
    }
}

// Adds the finished transfer under the name and description typed in the wizard and returns its
// index. It throws when there is no list or no transfer, and when the list refuses the entry.
int TSymTrf70F::AddToList(const ComPtr<ISymbolTransfer> &Transfer, bool Range)
{
    TSymbolTransfersList *list = SymbolApplication->SymbolTransfers();
    if (!list || !Transfer)
        throw Exception(QStringLiteral("The symbol transfer cannot be made."));
    const int index = list->AddTransfer(eName->text(), eDescr->text(), false, Transfer);
    // A negative index is reported as a name already in use. Nothing has been marked as modified
    // at this point.
    if (index < 0)
        throw Exception(FormatMessage(Text(QStringLiteral("msCTWDuplicatesName")), {eName->text()}));
    TSymbolTransfersItem *item = list->GetItem(index);
    // The entry takes its type from Lists, the rows the transfer was built from. Table and Range
    // are set as opposites, so exactly one of them is true.
    item->ValueType = Lists.ValueType;
    item->ByVariant = true;
    item->Table = !Range;
    item->Range = Range;
    // A new transfer is a change of the project, to be saved with it.
    SymbolApplication->MarkProjectModified();
    return index;
}

int TSymTrf70F::CreateTableTransfer()
{
    return AddToList(ComPtr<ISymbolTransfer>(BuildTableTransfer()), false);
}

int TSymTrf70F::CreateRangeTransfer()
{
    return AddToList(ComPtr<ISymbolTransfer>(BuildRangeTransfer()), true);
}

// ---------------------------------------------------------------------------------------------------------------

int ShowSymbolTransferWizard(QWidget *Owner, ITransfersApplication *Application, IColorTransferApplication *Data,
                             bool &EditAfter)
{
    // Runs the wizard without a legend item, so there is no preset; the source text and the
    // expression flag that come back are dropped.
    QString text;
    bool isExpression = false;
    return RunSymbolTransferWizard(Owner, Application, Data, nullptr, EditAfter, text, false, isExpression);
}

// Returns the index of the new transfer, or -1 if an application is missing or the user cancels.
// ColumnOrExpression is the preset going in and the chosen source coming out; it, EditAfter and
// IsExpression stay unchanged on a cancel.
int RunSymbolTransferWizard(QWidget *Owner, ITransfersApplication *Application, IColorTransferApplication *Data,
                            TMapLegendItem_ *Item, bool &EditAfter, QString &ColumnOrExpression, bool ByExpression,
                            bool &IsExpression)
{
    if (!Application || !Data)
        return -1;
    std::unique_ptr<TSymTrf70F> form;
    {
        TTransferWizardF::THourGlass hourglass(Data);
        form = std::make_unique<TSymTrf70F>(Owner, Application, Data);
        // The preset is set before FillTree and the dialog run, so it is in place when the form's
        // data is filled in. Without a legend item, the text and the flag passed by the caller are
        // not used.
        if (Item) {
            form->HasPreset = true;
            form->PresetEntry = Data->LegendItemData(Item);
            form->PresetText = ColumnOrExpression;
            form->PresetByExpression = ByExpression;
        }
        // The symbol selection needs the application before a grid page can open it. The captions
        // come before the library list, and the lists are filled while the hourglass is still
        // shown.
        form->GetSymbol->Init(Application);
        form->SetCaptions();
        form->FillTree();
        form->FillLibraryList();
    }
    if (form->HasPreset && form->PresetByExpression)
        form->rbByExpression->setChecked(true);
    const int result = ShowModal(form.get());
    // Finish and Edit both mean that a transfer was made; any other result counts as a cancel.
    if (result != mrOk && result != mrTransferWizardEdit)
        return -1;
    EditAfter = result == mrTransferWizardEdit;
    if (form->ResultIndex >= 0) {
        ColumnOrExpression = form->SourceText;
        IsExpression = form->ExpressionMode();
    }
    return form->ResultIndex;
}
