/*
 * Edits the rows and default symbols of a table or range symbol transfer, with one grid per
 * geometry kind, and asks for new rows in a smaller dialog. RunSymbolTransferEditor fills the form
 * with LoadTransfer; from then on Lists and Defaults are the working copy and the grids only show
 * it, list row i standing in grid row i + 1. The transfer is written on OK, when FormCloseQuery
 * ends a cell edit, checks range rows and lets ApplyToTransfer rewrite it. EditCol is shared by
 * all of this: from 0 up a cell is being edited, and commands that change rows or symbols refuse
 * to run.
 */
#include "transfers/fEditTabSymTrf.h"

#include "foundation/GridsEx.h"
#include "foundation/uConvertTools.h"
#include "foundation/uDrawText.h"
#include "foundation/uHTMLHelpHook.h"
#include "foundation/uImages.h"
#include "foundation/uSysColors.h"
#include "foundation/uTransferRows.h"
#include "foundation/uVariantTools.h"
#include "outside/uDataConvertIntf.h"
#include "outside/uMRCoClasses.h"
#include "outside/uMRTransfers.h"
#include "platform/uModalRunner.h"
#include "platform/uSysUtils.h"
#include "transfers/fEditRanSymTrf.h"
#include "transfers/fGetSymbol.h"
#include "transfers/fNewStdStyleTrf.h"
#include "transfers/uSampleLists.h"
#include "transfers/uSymbolLibs.h"
#include "transfers/uSymbolTransfers.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QDebug>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QSizeGrip>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace {

// Pixels. The width of the default symbol boxes, and of the symbol column when the transfer has no
// rendering that gives an image width.
constexpr int SymbolColumnWidth = 80;

} // namespace

// Builds the controls for both editors; Range decides the object name, the columns and the sizes.
// Captions, images and rows are not set here: the caller runs SetCaptions, SetImages, LoadTransfer
// and Picker->Init before it shows the dialog.
TEditTabSymTrfF::TEditTabSymTrfF(QWidget *Owner, ITransfersApplication *AApplication, bool Range)
    : TFormEx(Owner), Application(AApplication), FRange(Range)
{
    setObjectName(Range ? QStringLiteral("EditRanSymTrfF") : QStringLiteral("EditTabSymTrfF"));
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    Libraries.Symbols = Application ? Application->SymbolLibs() : nullptr;
    Converter = CoDataConvertMR::Create();
    // One list per geometry kind. The lists themselves accept equal values, so a value used twice
    // in a table has to be caught by EndCellEdit and by the new-row dialog.
    for (auto &list : Lists) {
        list = std::make_unique<TVariantList>();
        list->AllowDuplicates = true;
        list->SetCaseSensitive(true);
    }

    auto action = [this](QAction *&Action, const char *Name, const QKeySequence &Key) {
        Action = CreateFormAction(this, Name, Key);
    };
    action(acNew, "acNew", QKeySequence(Qt::CTRL | Qt::Key_N));
    action(acDelete, "acDelete", QKeySequence(Qt::CTRL | Qt::Key_Delete));
    action(acEdit, "acEdit", QKeySequence(Qt::Key_F2));
    action(acEditSymbol, "acEditSymbol", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    action(acSetImpSymbol, "acSetImpSymbol", QKeySequence());
    action(acSortDown, "acSortDown", QKeySequence(Qt::CTRL | Qt::Key_U));
    action(acSortUp, "acSortUp", QKeySequence(Qt::CTRL | Qt::Key_D));
    action(acShowP, "acShowP", QKeySequence(Qt::SHIFT | Qt::Key_P));
    action(acShowL, "acShowL", QKeySequence(Qt::SHIFT | Qt::Key_L));
    action(acShowA, "acShowA", QKeySequence(Qt::SHIFT | Qt::Key_A));
    action(acHelp, "acHelp", QKeySequence(Qt::Key_F1));
    // A QActionGroup is exclusive by default, so one of the three show actions stays checked and
    // mirrors the visible page.
    auto *show = new QActionGroup(this);
    for (QAction *a : {acShowP, acShowL, acShowA}) {
        a->setCheckable(true);
        show->addAction(a);
    }
    acShowP->setChecked(true);
    // These need a data row; UpdateActions enables them once the grid has one selected.
    for (QAction *a : {acDelete, acEdit, acEditSymbol})
        a->setEnabled(false);

    tbMenuToolbar = NamedControl(new QMenuBar(this), "tbMenuToolbar");
    tbMenu = NamedControl(tbMenuToolbar->addMenu(QString()), "tbMenu");
    tbShow = NamedControl(tbMenuToolbar->addMenu(QString()), "tbShow");
    ToolBar = NamedControl(new QToolBar(this), "ToolBar");
    ToolBarShow = NamedControl(new QToolBar(this), "ToolBarShow");
    pmGrid = NamedControl(new QMenu(this), "pmGrid");
    // Fills a menu or a toolbar with groups of actions and puts a separator before each group but
    // the first: {a, b}, {c} gives a, b, separator, c.
    auto fill = [](QWidget *Bar, const QList<QList<QAction *>> &Groups) {
        for (int g = 0; g < Groups.size(); ++g) {
            if (g > 0) {
                if (auto *menu = qobject_cast<QMenu *>(Bar))
                    menu->addSeparator();
                else if (auto *bar = qobject_cast<QToolBar *>(Bar))
                    bar->addSeparator();
            }
            Bar->addActions(Groups.at(g));
        }
    };
    fill(tbMenu, {{acNew, acDelete}, {acEdit, acEditSymbol}, {acSetImpSymbol}, {acSortDown, acSortUp}});
    fill(tbShow, {{acShowP, acShowL, acShowA}, {acHelp}});
    fill(ToolBarShow, {{acShowP, acShowL, acShowA}, {acHelp}});
    fill(ToolBar, {{acNew, acDelete}, {acEdit}, {acSortDown, acSortUp}});
    fill(pmGrid, {{acNew, acDelete},
                  {acEdit, acEditSymbol},
                  {acSetImpSymbol},
                  {acSortDown, acSortUp},
                  {acShowP, acShowL, acShowA},
                  {acHelp}});

    nbSym = NamedControl(new QTabWidget(this), "nbSym");
    const char *gridNames[3] = {"sgP", "sgL", "sgA"};
    const char *labelNames[3] = {"laP", "laL", "laA"};
    const char *impNames[3] = {"laIP", "laIL", "laIA"};
    const char *boxNames[3] = {"pP", "pL", "pA"};
    const char *buttonNames[3] = {"btP", "btL", "btA"};
    const char *pageNames[3] = {"Points", "Lines", "Areas"};
    // Addresses of the member pointers, so that one loop can create the three pages and still fill
    // the individually named members.
    TStringGridEx **grids[3] = {&sgP, &sgL, &sgA};
    QLabel **labels[3] = {&laP, &laL, &laA};
    QLabel **imps[3] = {&laIP, &laIL, &laIA};
    QWidget **boxes[3] = {&pP, &pL, &pA};
    QPushButton **buttons[3] = {&btP, &btL, &btA};
    for (int i = 0; i < 3; ++i) {
        // Kinds run from 1 to 3 where the loop index runs from 0 to 2. The handlers below capture
        // the kind by value, which ties each grid and box to its own list and default symbol.
        const qint32 kind = i + 1;
        auto *page = new QWidget(nbSym);
        page->setObjectName(QLatin1String(pageNames[i]));
        auto *pageLayout = new QVBoxLayout(page);
        pageLayout->setContentsMargins(0, 0, 0, 0);
        TStringGridEx *grid = NamedControl(new TStringGridEx(page), gridNames[i]);
        *grids[i] = grid;
        // A range row has two bounds, two descriptions, symbol and library; a table row has one
        // value and one description instead. The two rows are the headings and one data row, which
        // stays blank while the list is empty.
        grid->SetColCount(Range ? 6 : 4);
        grid->SetRowCount(2);
        grid->SetFixedCols(0);
        grid->SetFixedRows(1);
        grid->SetDefaultColWidth(Range ? 100 : 120);
        grid->SetDefaultRowHeight(25);
        grid->SetRowHeights(0, int(std::lround(grid->fontMetrics().boundingRect(QStringLiteral("Ůj")).height() * 1.3)));
        // Typing does not happen in the grid itself: StartCellEdit lays eEdit over the cell. With
        // DefaultDrawing off, the cell contents come from DrawCell.
        grid->SetOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRangeSelect | goColSizing);
        grid->DefaultDrawing = false;
        grid->OnDrawCell = [this, kind](QObject *, int ACol, int ARow, const QRect &Rect, int State) {
            DrawCell(kind, ACol, ARow, Rect, State);
        };
        grid->OnDblClick = [this](QObject *) { StartCellEdit(); };
        grid->OnClick = [this](QObject *) { UpdateActions(); };
        // Deferred to the event loop, so that UpdateActions reads the grid's current row after the
        // selection event has been dealt with, not in the middle of it.
        grid->OnSelectCell = [this](QObject *, int, int, bool &) {
            QTimer::singleShot(0, this, [this] { UpdateActions(); });
        };
        grid->OnColWidthsChanged = [this, kind](QObject *) { ColWidthsChanged(kind); };
        grid->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(grid, &QWidget::customContextMenuRequested, this,
                [this, grid](const QPoint &Pos) { pmGrid->popup(grid->mapToGlobal(Pos)); });
        *labels[i] = NamedControl(new QLabel(page), labelNames[i]);
        (*labels[i])->setAlignment(Qt::AlignCenter);
        (*labels[i])->hide();
        // Grid and label have the same stretch because they stand in for each other: FillGrid
        // shows the grid when the list has rows and the label when it has none.
        pageLayout->addWidget(grid, 1);
        pageLayout->addWidget(*labels[i], 1);

        auto *panel = new QWidget(page);
        panel->setFixedHeight(54);
        auto *panelLayout = new QHBoxLayout(panel);
        *imps[i] = NamedControl(new QLabel(panel), impNames[i]);
        auto *box = NamedControl(new TPaintBox(panel), boxNames[i]);
        *boxes[i] = box;
        box->setFixedSize(SymbolColumnWidth, 25);
        // Hidden until LoadDefaultSymbols has a default symbol for it to paint.
        box->hide();
        box->OnPaint = [this, kind, box](QPainter &) { PaintDefault(kind, box); };
        box->OnDblClick = [this] { acSetImpSymbolExecute(); };
        *buttons[i] = NamedControl(new QPushButton(panel), buttonNames[i]);
        (*buttons[i])->setAutoDefault(false);
        connect(*buttons[i], &QPushButton::clicked, this, [this] { acSetImpSymbolExecute(); });
        panelLayout->addWidget(*imps[i]);
        panelLayout->addWidget(box);
        panelLayout->addWidget(*buttons[i]);
        panelLayout->addStretch(1);
        pageLayout->addWidget(panel);
        nbSym->addTab(page, QLatin1String(pageNames[i]));
    }

    // One line edit serves all three grids. It is a child of the form and not of a grid, which is
    // why StartCellEdit maps the cell's position to form coordinates.
    eEdit = NamedControl(new QLineEdit(this), "eEdit");
    eEdit->setFrame(false);
    eEdit->hide();

    auto *bottom = new QWidget(this);
    bottom->setFixedHeight(40);
    auto *bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    bottomLayout->addLayout(CreateButtonRow(this, btOK, btCancel, &btHelp));
    bottomLayout->addWidget(new QSizeGrip(bottom), 0, Qt::AlignBottom | Qt::AlignRight);

    auto *layout = new QVBoxLayout(this);
    layout->setMenuBar(tbMenuToolbar);
    auto *bars = new QHBoxLayout;
    bars->addWidget(ToolBar);
    bars->addWidget(ToolBarShow);
    bars->addStretch(1);
    layout->addLayout(bars);
    layout->addWidget(nbSym, 1);
    layout->addWidget(bottom);
    resize(Range ? 683 : 518, Range ? 308 : 422);

    Picker = new TGetSymbolF(this);

    connect(acNew, &QAction::triggered, this, [this] { acNewExecute(); });
    connect(acDelete, &QAction::triggered, this, [this] { acDeleteExecute(); });
    connect(acEdit, &QAction::triggered, this, [this] { acEditExecute(); });
    connect(acEditSymbol, &QAction::triggered, this, [this] { acEditSymbolExecute(); });
    connect(acSetImpSymbol, &QAction::triggered, this, [this] { acSetImpSymbolExecute(); });
    connect(acSortDown, &QAction::triggered, this, [this] { acSortDownExecute(); });
    connect(acSortUp, &QAction::triggered, this, [this] { acSortUpExecute(); });
    const QList<QAction *> shows = {acShowP, acShowL, acShowA};
    for (int i = 0; i < 3; ++i)
        connect(shows.at(i), &QAction::triggered, this, [this, i] {
            // The click has already checked the action when this runs. nbSymPageChanged checks the
            // action of the page still visible again, so the buttons do not disagree with the
            // page.
            if (EditCol >= 0) {
                Beep();
                nbSymPageChanged();
                return;
            }
            ShowKind(i + 1);
        });
    connect(acHelp, &QAction::triggered, this, [this] { ApplicationHelpContext(HelpTopic()); });
    connect(btHelp, &QPushButton::clicked, this, [this] { acHelp->trigger(); });
    connect(nbSym, &QTabWidget::currentChanged, this, [this] { nbSymPageChanged(); });
    // FormCloseQuery does the validation and the writing, and reports through CanClose whether OK
    // may go through.
    ConnectOKButton(this, btOK, [this](bool &CanClose) { FormCloseQuery(CanClose); });
    connect(btCancel, &QPushButton::clicked, this, [this] { CancelCellEdit(); });
    // Routes Enter, Escape and the loss of focus in eEdit to eventFilter, which ends or cancels
    // the cell edit.
    eEdit->installEventFilter(this);

    SetHelpContext(this, HelpTopic());
    // Stays at the end, since findChildren reaches only the controls that exist by now.
    for (QWidget *control : findChildren<QWidget *>())
        SetHelpContext(control, HelpTopic());
}

TEditTabSymTrfF::~TEditTabSymTrfF()
{
    // No focus event may reach the handlers while the controls go.
    FClosing = true;
    eEdit->removeEventFilter(this);
}

QString TEditTabSymTrfF::Text(const char *Key, const char *BuiltIn) const
{
    return TransfersText(Application, Key, BuiltIn);
}

// LoadTransfer gives all three lists the same value type, so the first list can answer for the
// whole transfer. Before LoadTransfer the answer means nothing.
qint32 TEditTabSymTrfF::ValueType() const
{
    return Lists[0]->ValueType;
}

// The headings must stand in the order in which RowTexts returns the cell texts, and there must be
// as many as the constructor made columns: six for a range, four for a table. Change the three
// places together.
void TEditTabSymTrfF::SetCaptions()
{
    setWindowTitle(FRange ? Text("caERSTCaption", "Range symbol transfer") : Text("caETSTCaption", "Table symbol transfer"));
    btOK->setText(Text("btOK", "OK"));
    btCancel->setText(Text("btCancel", "Cancel"));
    btHelp->setText(Text("btHelp", "&Help"));
    QStringList headings;
    if (FRange)
        headings = {Text("caCTWValue1", "From"),       Text("caCTWValue2", "To"),
                    Text("caCTWDescrCol1", "Description 1"), Text("caCTWDescrCol2", "Description 2"),
                    Text("caETSTSymbol", "Symbol"),     Text("caETSTSymbolLib", "Library")};
    else
        headings = {Text("caCTWValue", "Value"), Text("caCTWDescrCol", "Description"), Text("caETSTSymbol", "Symbol"),
                    Text("caETSTSymbolLib", "Library")};
    for (qint32 kind = 1; kind <= 3; ++kind)
        for (int c = 0; c < headings.size(); ++c)
            Grid(kind)->SetCells(c, 0, headings.at(c));
    laP->setText(Text("caETSTNoPoints", "The transfer has no points."));
    laL->setText(Text("caETSTNoLines", "The transfer has no lines."));
    laA->setText(Text("caETSTNoAreas", "The transfer has no areas."));
    laIP->setText(Text("caETSTImpPoint", "Default point symbol:"));
    laIL->setText(Text("caETSTImpLine", "Default line symbol:"));
    laIA->setText(Text("caETSTImpArea", "Default area symbol:"));
    for (QPushButton *b : {btP, btL, btA})
        b->setText(Text("caETSTSetImpSymbol", "Choose..."));
    tbMenu->setTitle(Text("miItem", "&Item"));
    tbShow->setTitle(Text("miETSTShowTable", "&Show"));
    const QString more = Text("shMoreButtons", "More buttons") + QLatin1Char('|') + Text("lhMoreButtons", "");
    // Qt gives the overflow button of a toolbar this object name. A toolbar without such a child
    // is passed over.
    for (QToolBar *bar : {ToolBar, ToolBarShow})
        if (auto *button = bar->findChild<QToolButton *>(QStringLiteral("qt_toolbar_ext_button")))
            button->setToolTip(more);
    // One command's text keys: Caption with its BuiltIn fallback, Short for the hint, and Long for
    // the part of the hint after the bar. Long is null for commands without that part.
    struct TCommand {
        QAction *Action;
        const char *Caption, *Short, *Long, *BuiltIn;
    };
    // Mind the names of the sort actions: acSortDown is captioned Sort up and sorts ascending,
    // acSortUp is captioned Sort down and sorts descending.
    const TCommand commands[] = {
        {acNew, "miCTWNewItem", "shCTWNewItem", nullptr, "&New item"},
        {acDelete, "miCTWDeleteItem", "shCTWDeleteItem", nullptr, "&Delete item"},
        {acEdit, "miCTWEditItem", "shCTWEditItem", nullptr, "&Edit item"},
        {acEditSymbol, "miETSTEditSymbol", "shETSTEditSymbol", "lhETSTEditSymbol", "Edit &symbol"},
        {acSetImpSymbol, "miETSTEditImpSymbol", "shETSTEditImpSymbol", "lhETSTEditImpSymbol", "De&fault symbol"},
        {acSortDown, "miCTWSortUp", "shCTWSortUp", nullptr, "Sort &up"},
        {acSortUp, "miCTWSortDown", "shCTWSortDown", nullptr, "Sort do&wn"},
        {acShowP, "miETSTShowP", "shETSTShowP", "lhETSTShowP", "&Points"},
        {acShowL, "miETSTShowL", "shETSTShowL", "lhETSTShowL", "&Lines"},
        {acShowA, "miETSTShowA", "shETSTShowA", "lhETSTShowA", "&Areas"},
    };
    for (const TCommand &c : commands) {
        const QString caption = Text(c.Caption, c.BuiltIn);
        c.Action->setText(caption);
        // Without a short hint the caption serves, less its accelerator mark: "&Delete item"
        // becomes "Delete item". A long text is joined on as "short|long".
        QString hint = Text(c.Short, "");
        if (hint.isEmpty())
            hint = RemoveAccelChar(caption);
        if (c.Long)
            hint += QLatin1Char('|') + Text(c.Long, "");
        c.Action->setToolTip(hint);
    }
    acHelp->setText(Text("btHelp", "&Help"));
    acHelp->setToolTip(RemoveAccelChar(acHelp->text()));
    for (int i = 0; i < 3; ++i)
        nbSym->setTabText(i, i == 0 ? Text("txPoints", "Points") : i == 1 ? Text("txLines", "Lines") : Text("txAreas", "Areas"));
}

void TEditTabSymTrfF::SetImages()
{
    TImageList_ *images = Application ? Application->ImageList() : nullptr;
    SetActionImage(acNew, images, "_new");
    SetActionImage(acDelete, images, "_delete");
    SetActionImage(acEdit, images, "_properties");
    SetActionImage(acSortDown, images, "_sortDown");
    SetActionImage(acSortUp, images, "_sortUp");
    SetActionImage(acShowP, images, "_point");
    SetActionImage(acShowL, images, "_line");
    SetActionImage(acShowA, images, "_area");
    SetActionImage(acHelp, images, "_help");
    QIcon icon;
    if (images && images->GetIcon(QStringLiteral("_symbols"), icon))
        setWindowIcon(icon);
}

// Whatever does not normalise to 2 or 3 gets the point grid, so callers need not test the result
// for null.
TStringGridEx *TEditTabSymTrfF::Grid(qint32 Kind) const
{
    switch (NormalizeGeometryKind(Kind)) {
    case 2: return sgL;
    case 3: return sgA;
    default: return sgP;
    }
}

// Relies on the pages having been added in the order points, lines, areas: page 0 is kind 1.
qint32 TEditTabSymTrfF::CurrentKind() const
{
    return nbSym->currentIndex() + 1;
}

// Clamps the kind to 1 to 3 and shows its page. QTabWidget sends currentChanged only when the page
// really changes, so nbSymPageChanged is called here as well; otherwise showing the page that is
// already current would leave the checked action and the enabled commands as they were.
void TEditTabSymTrfF::ShowKind(qint32 Kind)
{
    nbSym->setCurrentIndex(qBound(1, Kind, 3) - 1);
    nbSymPageChanged();
}

void TEditTabSymTrfF::nbSymPageChanged()
{
    const QList<QAction *> shows = {acShowP, acShowL, acShowA};
    shows.at(nbSym->currentIndex())->setChecked(true);
    UpdateActions();
}

// Unpacks the symbol reference kept in the row's general fields: Data1 is the symbol number, Data2
// the library index, Data3 the position among the library's images. A negative library index means
// the library is not in the list, and only then is Text2 read as its path.
TSymbolRef TEditTabSymTrfF::RowSymbol(const TVariantListItem *Row) const
{
    TSymbolRef ref;
    ref.Number = Row->Data1;
    ref.LibIndex = Row->Data2;
    ref.Position = Row->Data3;
    if (ref.LibIndex < 0)
        ref.Path = Row->Text2;
    return ref;
}

// The counterpart of RowSymbol; both must agree on the use of the fields. Text2 is emptied for an
// open library, so that no path of an earlier symbol stays behind in the row.
void TEditTabSymTrfF::SetRowSymbol(TVariantListItem *Row, const TSymbolRef &Ref)
{
    Row->Data1 = Ref.Number;
    Row->Data2 = Ref.LibIndex;
    Row->Data3 = Ref.Position;
    Row->Text2 = Ref.IsOpen() ? QString() : Ref.Path;
}

// Copies the transfer's default symbols into Defaults, where index kind - 1 belongs to the kind,
// and reveals the boxes that paint them. Libraries.Symbols must be set by then, which the
// constructor does.
void TEditTabSymTrfF::LoadDefaultSymbols()
{
    for (qint32 kind = 1; kind <= 3; ++kind) {
        Defaults[kind - 1] = TransferDefaultSymbol(ComPtr<ISymbolTransfer>(Transfer), kind, Libraries);
        QWidget *box = kind == 1 ? pP : kind == 2 ? pL : pA;
        box->show();
        box->update();
    }
}

// Reads the whole transfer into the lists and then into the grids. The lists are cleared and typed
// first, because both FillGrid and the later checks go by the value type. Each symbol is resolved
// to a library index and position once, here; drawing and captions then work from the row alone. A
// failing call throws and leaves the form partly filled, so the caller must not show it.
void TEditTabSymTrfF::LoadTransfer()
{
    // The type recorded with the list item goes first; 0 there, or no item at all, means the
    // transfer has to be asked.
    qint32 valueType = Item ? Item->ValueType : 0;
    if (valueType == 0)
        valueType = GetSymbolTransferValueType(ComPtr<IUnknown>(Transfer));
    for (auto &list : Lists) {
        list->Clear();
        list->ValueType = valueType;
    }
    LoadDefaultSymbols();
    const ComPtr<ISymbolTransferIterator> iterator = CoSymbolTransferIterator::Create();
    if (!iterator)
        throw EOleError(QStringLiteral("SymbolTransferIterator - error: no server"), E_NOINTERFACE);
    for (qint32 kind = 1; kind <= 3; ++kind) {
        // The kind is set before attaching, and the iterator is attached anew for each kind, so
        // count and getItem below speak of this kind only.
        OleCheck(iterator->setKind(kind));
        OleCheck(iterator->attach(ComPtr<IUnknown>(Transfer)));
        TStringGridEx *grid = Grid(kind);
        const TSymbolTransferDraw *draw = Item ? Item->GetDraw(kind) : nullptr;
        // Without the flag ColWidthsChanged could answer this call and put SymbolColumnWidth in
        // place of the image width.
        FSettingWidth = true;
        grid->SetColWidths(SymbolColumn(), draw ? draw->GetImageWidth() : SymbolColumnWidth);
        FSettingWidth = false;
        TVariantList *list = List(kind);
        const qint32 count = iterator->count();
        for (qint32 i = 0; i < count; ++i) {
            TTransferItem item;
            OleCheck(iterator->getItem(i, item));
            TVariantListItem *row = list->GetItem(list->Add(item.Description, item.Value));
            // An integer interval stored as 10 up to but not including 20 is shown as 10 to 19,
            // and ApplyToTransfer adds the 1 again. Other value types have no next lower value to
            // show, so their upper bound is taken as it is.
            if (FRange) {
                // The transfer holds integer intervals with the upper bound excluded; the editor shows closed ones.
                row->Value2 = valueType == varInteger ? OleVariant(int(item.Value2.AsInteger() - 1)) : item.Value2;
                row->Text1 = item.Description2;
            }
            SetRowSymbol(row, Libraries.Find(kind, item.Symbol, item.Library, item.LibraryPath));
        }
        FillGrid(kind);
    }
}

QString TEditTabSymTrfF::ValueToText(const OleVariant &Value) const
{
    return TransferValueToText(Value, Text("txTrue", "Yes"), Text("txFalse", "No"));
}

// The cell texts of one list row, in column order. FillGrid and acNewExecute write them out by
// index, so the symbol number has to land in SymbolColumn() and the caption in LibraryColumn().
QStringList TEditTabSymTrfF::RowTexts(qint32 Kind, int Index) const
{
    const TVariantListItem *row = List(Kind)->GetItem(Index);
    const TSymbolRef ref = RowSymbol(row);
    const QString number = QString::number(row->Data1);
    if (FRange)
        return {ValueToText(row->Value), ValueToText(row->Value2), row->Name, row->Text1, number,
                Libraries.Caption(ref)};
    return {ValueToText(row->Value), row->Name, number, Libraries.Caption(ref)};
}

// Rewrites a grid from its list and swaps grid and label. Three rows give four grid rows, the
// headings included; an empty list still gives two, as the grid keeps one row below the fixed one.
// Call it whenever rows were removed or reordered, since the grid texts do not follow the list by
// themselves.
void TEditTabSymTrfF::FillGrid(qint32 Kind)
{
    TStringGridEx *grid = Grid(Kind);
    const TVariantList *list = List(Kind);
    const int rows = list->Count();
    grid->setUpdatesEnabled(false);
    grid->SetRowCount(qMax(2, rows + 1));
    for (int i = 0; i < rows; ++i) {
        const QStringList texts = RowTexts(Kind, i);
        for (int c = 0; c < texts.size(); ++c)
            grid->SetCells(c, i + 1, texts.at(c));
    }
    // The remaining data row may still hold the texts of a row just deleted.
    if (rows == 0)
        for (int c = 0; c < grid->ColCount(); ++c)
            grid->SetCells(c, 1, QString());
    grid->setUpdatesEnabled(true);
    grid->setVisible(rows > 0);
    QLabel *label = Kind == 1 ? laP : Kind == 2 ? laL : laA;
    label->setVisible(rows == 0);
    grid->viewport()->update();
}

// Paints one cell: headings as plain text, the symbol column as the rendered sample, the rest as
// text cut to the cell width. The symbol column also holds the symbol number as its cell text, but
// below the heading the sample is drawn instead. The canvas can be null, and then nothing is
// painted.
void TEditTabSymTrfF::DrawCell(qint32 Kind, int ACol, int ARow, const QRect &Rect, int State)
{
    TStringGridEx *grid = Grid(Kind);
    QPainter *canvas = grid->Canvas();
    if (!canvas)
        return;
    const QString text = grid->Cells(ACol, ARow);
    if (ARow == 0) {
        canvas->setPen(ColorToQColor(clBtnText));
        DrawTextTruncated(*canvas, Rect.adjusted(5, 0, -5, 0), text, QStringLiteral("..."));
        return;
    }
    const bool selected = State & odsSelected;
    canvas->fillRect(Rect, ColorToQColor(selected ? clHighlight : clWindow));
    canvas->setPen(ColorToQColor(selected ? clHighlightText : clWindowText));
    const TVariantList *list = List(Kind);
    if (ACol == SymbolColumn()) {
        // The blank row of an empty list has no item behind it.
        if (ARow - 1 >= list->Count())
            return;
        const TVariantListItem *row = list->GetItem(ARow - 1);
        const TSymbolTransferDraw *draw = Libraries.Draw(row->Data2, Kind);
        // A symbol of a library that is not open, or a position outside the rendering, leaves the
        // cell with its background only.
        if (draw && row->Data3 >= 0 && row->Data3 < draw->Images.size()) {
            const QImage &image = draw->Images.at(row->Data3);
            // Centres the sample: an 80 pixel image in a 100 pixel cell starts 10 pixels in. A
            // wider image would get a negative offset, so it starts at the left edge and the clip
            // cuts its right side.
            const int left = qMax(Rect.left(), Rect.left() + (Rect.width() - image.width()) / 2);
            canvas->save();
            canvas->setClipRect(Rect);
            canvas->drawImage(QPoint(left, Rect.top()), image);
            canvas->restore();
        }
        return;
    }
    const QRect inner = Rect.adjusted(5, 0, -5, 0);
    const qint32 type = ValueType();
    // Numbers are set against the right edge so that their digits line up; text, yes/no values and
    // descriptions start at the left.
    if (IsBoundColumn(ACol) && type != varOleStr && type != varBoolean)
        DrawTextTruncatedRight(*canvas, inner, text, QStringLiteral("..."));
    else
        DrawTextTruncated(*canvas, inner, text, QStringLiteral("..."));
}

// Paints the default symbol of a kind into its box. A symbol that cannot be found in an open
// library leaves the box empty but framed, so the place of the default symbol remains visible.
void TEditTabSymTrfF::PaintDefault(qint32 Kind, QWidget *Box)
{
    QPainter canvas(Box);
    const TSymbolRef &ref = Defaults[Kind - 1];
    const TSymbolTransferDraw *draw = Libraries.Draw(ref.LibIndex, Kind);
    if (draw && ref.Position >= 0 && ref.Position < draw->Images.size())
        canvas.drawImage(QPoint(0, 0), draw->Images.at(ref.Position));
    canvas.setBrush(Qt::NoBrush);
    canvas.setPen(ColorToQColor(cl3DDkShadow));
    canvas.drawRect(QRect(QPoint(0, 0), QPoint(Box->width() - 1, Box->height() - 2)));
}

// Puts the symbol column back to its fixed width after a change of column widths. Setting the
// width can raise the same event, and FSettingWidth stops that from coming round again.
void TEditTabSymTrfF::ColWidthsChanged(qint32 Kind)
{
    if (FSettingWidth)
        return;
    // The symbol column keeps the width of the samples.
    FSettingWidth = true;
    Grid(Kind)->SetColWidths(SymbolColumn(), SymbolColumnWidth);
    FSettingWidth = false;
}

// Enables the row commands only while the visible page has a data row selected; grid row 0 is the
// headings, so rows 1 to Count are valid. isVisibleTo is asked instead of isVisible because this
// also runs before the dialog is on screen, when isVisible would be false for every grid.
void TEditTabSymTrfF::UpdateActions()
{
    const qint32 kind = CurrentKind();
    const TStringGridEx *grid = Grid(kind);
    const int row = grid->Row();
    const bool data = grid->isVisibleTo(this) && List(kind)->Count() > 0 && row >= 1 && row <= List(kind)->Count();
    acDelete->setEnabled(data);
    acEdit->setEnabled(data);
    acEditSymbol->setEnabled(data);
}

// Called by EndCellEdit with FClosing set. That matters: the message box takes the focus from
// eEdit, and the FocusOut would otherwise start EndCellEdit again and bring up a second message.
void TEditTabSymTrfF::ShowError(const QString &Message)
{
    Beep();
    eEdit->selectAll();
    eEdit->setFocus();
    MessageBox(this, Message, QString(), MB_OK | MB_ICONERROR);
}

// Opens eEdit over the current cell, or the symbol picker when the cell lies in the symbol or
// library column. It does nothing for the headings, for a blank grid or while another cell is
// being edited. From here EditCol and EditRow name the cell until EndCellEdit or CancelCellEdit
// sets them back to -1.
void TEditTabSymTrfF::StartCellEdit()
{
    if (EditCol >= 0)
        return;
    const qint32 kind = CurrentKind();
    TStringGridEx *grid = Grid(kind);
    const int row = grid->Row(), col = grid->Col();
    if (row < 1 || row > List(kind)->Count())
        return;
    if (col >= SymbolColumn()) {
        acEditSymbolExecute();
        return;
    }
    // Booleans are chosen, not typed.
    if (IsBoundColumn(col) && ValueType() == varBoolean)
        return;
    // Scroll first: the cell rectangle read below is valid only for the grid's final scroll
    // position.
    MakeGridRowVisible(grid, row);
    if (col < grid->LeftCol())
        grid->SetLeftCol(col);
    EditCol = col;
    EditRow = row;
    // The editor takes Enter and Escape: OK and Cancel give up their default and cancel roles meanwhile.
    btOK->setDefault(false);
    const QRect cell = grid->CellRect(col, row);
    const QPoint origin = grid->viewport()->mapTo(this, cell.topLeft()) + QPoint(1, 1);
    eEdit->setGeometry(QRect(origin, QSize(cell.width() + 1, cell.height() + 1)));
    eEdit->setText(grid->Cells(col, row));
    eEdit->show();
    eEdit->raise();
    eEdit->setFocus();
    eEdit->selectAll();
}

// Takes the typed text into the row and closes eEdit; true means no cell is being edited any more.
// A bad or duplicate value shows a message and returns false with eEdit still open and the row
// unchanged. FClosing is held throughout, so that the focus changes made here do not call the
// method again; a nested call during an open edit gets false.
bool TEditTabSymTrfF::EndCellEdit()
{
    if (EditCol < 0 || FClosing)
        return EditCol < 0;
    const qint32 kind = CurrentKind();
    TVariantList *list = List(kind);
    TVariantListItem *row = list->GetItem(EditRow - 1);
    TStringGridEx *grid = Grid(kind);
    const QString text = eEdit->text();
    FClosing = true;
    if (IsBoundColumn(EditCol)) {
        // Column 0 is Value in both editors. Only a range has a second bound, in column 1, where a
        // table has its description.
        OleVariant &bound = FRange && EditCol == 1 ? row->Value2 : row->Value;
        const qint32 type = ValueType();
        OleVariant value;
        if (type == varInteger || type == varDouble) {
            if (!TransferTextToValue(Converter.get(), type, text, value)) {
                ShowError(FormatMessage(type == varInteger ? Text("msBadIntegerValue", "'%s' is not a valid integer value.")
                                                           : Text("msBadNumberValue", "'%s' is not a valid number."),
                                        {text}));
                FClosing = false;
                return false;
            }
        } else if (type == varOleStr) {
            value = OleVariant(text);
        } else {
            value = bound; // a bound of another type keeps its value
        }
        // A table may hold a value once, so the other rows are searched and the edited row is
        // skipped, or confirming an unchanged value would be refused. Range rows are not compared
        // here; CheckIntervals does that on OK.
        if (!FRange)
            for (int i = 0; i < list->Count(); ++i)
                if (i != EditRow - 1 && CompareVariants(list->GetItem(i)->Value, value, true) == 0) {
                    ShowError(FormatMessage(Text("msCTWDuplicateValues", "The value '%s' is used already."), {text}));
                    FClosing = false;
                    return false;
                }
        bound = value;
        // The cell shows the parsed value and not the typed text, so it reads the same as after a
        // reload by FillGrid.
        grid->SetCells(EditCol, EditRow, ValueToText(value));
    } else {
        (FRange && EditCol == 3 ? row->Text1 : row->Name) = text;
        grid->SetCells(EditCol, EditRow, text);
    }
    EditCol = -1;
    EditRow = -1;
    btOK->setDefault(true);
    // The focus goes to the grid before eEdit is hidden, since Qt would otherwise hand it on to
    // another control.
    grid->setFocus();
    eEdit->hide();
    FClosing = false;
    return true;
}

// Closes eEdit and drops its text; neither the row nor the grid cell was touched while typing, so
// there is nothing to undo. FClosing covers the focus change, as an ordinary FocusOut would store
// the text that is being given up.
void TEditTabSymTrfF::CancelCellEdit()
{
    if (EditCol < 0)
        return;
    Cancelling = true;
    TStringGridEx *grid = Grid(CurrentKind());
    FClosing = true;
    grid->setFocus();
    eEdit->hide();
    FClosing = false;
    EditCol = -1;
    EditRow = -1;
    btOK->setDefault(true);
    Cancelling = false;
}

// Handles eEdit only while a cell is being edited. Enter is swallowed even when EndCellEdit
// refuses the value, and Escape is swallowed after cancelling, so neither key goes on to the
// dialog and closes it. Losing the focus counts as confirming, unless FClosing shows that the form
// moved the focus itself.
bool TEditTabSymTrfF::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == eEdit && EditCol >= 0) {
        if (Event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(Event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                EndCellEdit();
                return true;
            }
            if (key == Qt::Key_Escape) {
                CancelCellEdit();
                return true;
            }
        } else if (Event->type() == QEvent::FocusOut && !FClosing) {
            if (Cancelling)
                Cancelling = false;
            else
                EndCellEdit();
        }
    }
    return TFormEx::eventFilter(Watched, Event);
}

// Runs the picker starting on Ref and replaces Ref only when a symbol was really chosen. A symbol
// whose library is not open has no place to start from, so the picker gets library 0 and position
// -1, meaning no symbol preselected. Picker->Init must have run before.
bool TEditTabSymTrfF::PickSymbol(qint32 Kind, TSymbolRef &Ref)
{
    qint32 lib = Ref.IsOpen() ? Ref.LibIndex : 0;
    qint32 position = Ref.IsOpen() ? Ref.Position : -1;
    bool chosen = false;
    switch (Kind) {
    case 1: chosen = Picker->SelectPointSymbol(lib, position); break;
    case 2: chosen = Picker->SelectLineSymbol(lib, position); break;
    default: chosen = Picker->SelectAreaSymbol(lib, position); break;
    }
    if (!chosen || lib < 0 || position < 0)
        return false;
    Ref = Libraries.At(Kind, lib, position);
    return true;
}

// Asks for a new row, starting on the kind's default symbol, and appends it to list and grid.
// Boolean transfers take no new rows. For a number that is not an integer the start value stays
// empty, which gives an empty field in the dialog.
void TEditTabSymTrfF::acNewExecute()
{
    if (EditCol >= 0) {
        Beep();
        return;
    }
    const qint32 type = ValueType();
    if (type == varBoolean)
        return;
    const qint32 kind = CurrentKind();
    TVariantList *list = List(kind);
    const TSymbolRef &start = Defaults[kind - 1];
    qint32 lib = start.IsOpen() ? start.LibIndex : 0;
    qint32 position = start.IsOpen() ? qMax(0, start.Position) : 0;
    QString description, description2;
    OleVariant value, value2;
    if (type == varInteger) {
        value = OleVariant(0);
        value2 = OleVariant(0);
    } else if (type == varOleStr) {
        value = OleVariant(FRange ? QString() : QStringLiteral("a"));
        value2 = OleVariant(QString());
    }
    bool ok;
    // The -1 stands for no fixed number of decimals: StartText and the parsing use the number as
    // it is. The list goes along so that the dialog knows the value type and, for a table, can
    // refuse a value already used.
    if (FRange)
        ok = EditSymbolRangeItemByDialog(this, Application, list, kind, -1, position, lib, description2, description,
                                         value2, value);
    else
        ok = EditSymbolTableItemByDialog(this, Application, list, kind, -1, position, lib, description, value);
    if (!ok)
        return;
    TVariantListItem *row = list->GetItem(list->Add(description, value));
    if (FRange) {
        row->Value2 = value2;
        row->Text1 = description2;
    }
    SetRowSymbol(row, Libraries.At(kind, lib, position));
    TStringGridEx *grid = Grid(kind);
    // The new item is taken to be the last of the list, so its grid row equals Count: the third
    // item goes to grid row 3.
    const int gridRow = list->Count();
    grid->SetRowCount(qMax(2, gridRow + 1));
    const QStringList texts = RowTexts(kind, gridRow - 1);
    for (int c = 0; c < texts.size(); ++c)
        grid->SetCells(c, gridRow, texts.at(c));
    // The list may have been empty until now, with the label shown in place of the grid. FillGrid
    // is not called on this path, so the two are swapped here.
    grid->show();
    (kind == 1 ? laP : kind == 2 ? laL : laA)->hide();
    grid->FocusCell(0, gridRow);
    MakeGridRowVisible(grid, gridRow);
    UpdateActions();
}

// Removes the selected row from the working copy. The selection stays at the same grid row, or
// moves up when the last row went: deleting row 3 of 3 selects row 2. The grid is rebuilt before
// that, because its row count has to match the list.
void TEditTabSymTrfF::acDeleteExecute()
{
    const qint32 kind = CurrentKind();
    TVariantList *list = List(kind);
    const int row = Grid(kind)->Row();
    if (EditCol >= 0 || list->Count() == 0 || row < 1 || row > list->Count())
        return;
    list->Delete(row - 1);
    FillGrid(kind);
    if (list->Count() > 0)
        Grid(kind)->FocusCell(0, qMin(row, list->Count()));
    UpdateActions();
}

void TEditTabSymTrfF::acEditExecute()
{
    if (EditCol < 0)
        StartCellEdit();
}

// Replaces the symbol of the selected row. Only the two cells that show it are rewritten, and the
// viewport is repainted because the sample comes from the row and not from the cell text.
void TEditTabSymTrfF::acEditSymbolExecute()
{
    const qint32 kind = CurrentKind();
    TVariantList *list = List(kind);
    const int row = Grid(kind)->Row();
    if (EditCol >= 0 || row < 1 || row > list->Count())
        return;
    TVariantListItem *entry = list->GetItem(row - 1);
    TSymbolRef ref = RowSymbol(entry);
    if (!PickSymbol(kind, ref))
        return;
    SetRowSymbol(entry, ref);
    Grid(kind)->SetCells(SymbolColumn(), row, QString::number(ref.Number));
    Grid(kind)->SetCells(LibraryColumn(), row, Libraries.Caption(ref));
    Grid(kind)->viewport()->update();
}

// Chooses another default symbol for the visible kind. It goes into Defaults and is seen in the
// box at once, but it reaches the transfer only through ApplyToTransfer.
void TEditTabSymTrfF::acSetImpSymbolExecute()
{
    if (EditCol >= 0)
        return;
    const qint32 kind = CurrentKind();
    TSymbolRef ref = Defaults[kind - 1];
    if (!PickSymbol(kind, ref))
        return;
    Defaults[kind - 1] = ref;
    (kind == 1 ? pP : kind == 2 ? pL : pA)->update();
}

// Sorts the visible kind's list by value and rebuilds its grid; the other kinds keep their order.
// The direction is set before SortByValue, which takes no argument for it. Refused during a cell
// edit, because EditRow would then point at another row.
void TEditTabSymTrfF::Sort(bool Descending)
{
    if (EditCol >= 0)
        return;
    const qint32 kind = CurrentKind();
    List(kind)->Descending = Descending;
    List(kind)->SortByValue();
    FillGrid(kind);
}

void TEditTabSymTrfF::acSortDownExecute()
{
    Sort(false);
}

void TEditTabSymTrfF::acSortUpExecute()
{
    Sort(true);
}

// Checks the rows of all three kinds, not just the visible one. Reversed bounds are looked for in
// every kind before any overlap, so the overlap search only meets intervals whose bounds are in
// order. The first bad row is brought into view on its page and selected; a result of -1 from the
// search means there is none.
bool TEditTabSymTrfF::CheckIntervals()
{
    auto refuse = [this](qint32 Kind, int Index, const char *Key, const char *BuiltIn) {
        ShowKind(Kind);
        TStringGridEx *grid = Grid(Kind);
        grid->SelectRow(Index + 1);
        grid->SetTopRow(Index + 1);
        MessageBox(this, Text(Key, BuiltIn), QString(), MB_OK | MB_ICONERROR);
        UpdateActions();
        return false;
    };
    for (qint32 kind = 1; kind <= 3; ++kind) {
        const int row = FindReversedInterval(*List(kind), ValueType());
        if (row >= 0)
            return refuse(kind, row, "msCTWBadInterval", "The lower bound is above the upper bound.");
    }
    for (qint32 kind = 1; kind <= 3; ++kind) {
        const int row = FindOverlappingInterval(*List(kind), ValueType());
        if (row >= 0)
            return refuse(kind, row, "msCTWOverlapIntervals", "The intervals overlap.");
    }
    return true;
}

// Runs on OK. An open cell edit is finished first, so that its value takes part in the interval
// check and is written. Any refusal or failure leaves CanClose false and the dialog open with the
// rows as typed, and the user can correct them and try again.
void TEditTabSymTrfF::FormCloseQuery(bool &CanClose)
{
    CanClose = false;
    if (EditCol >= 0 && !EndCellEdit())
        return;
    if (FRange && !CheckIntervals())
        return;
    try {
        PushCursor();
        ApplyToTransfer();
        PopCursor();
    } catch (const std::exception &e) {
        PopCursor();
        ShowEditorFailure(this, e);
        return;
    }
    CanClose = true;
}

void TEditTabSymTrfF::PushCursor()
{
    if (Application)
        Application->PushCursor(HourGlassCursor);
}

void TEditTabSymTrfF::PopCursor()
{
    if (Application)
        Application->PopCursor();
}

// Rewrites the transfer from Defaults and Lists: everything is removed, then the default symbols
// and the rows of each kind are added. The backup is made before the removal, as a failure halfway
// would otherwise leave the transfer with only part of its rows. The list item's renderings are
// rebuilt at the end, since they were made from the old symbols.
void TEditTabSymTrfF::ApplyToTransfer()
{
    const ComPtr<ISymbolTransfer> transfer(Transfer);
    TTransferBackup backup(transfer);
    const qint32 type = ValueType();
    try {
        OleCheck(Transfer->removeAll());
        for (qint32 kind = 1; kind <= 3; ++kind) {
            const TSymbolRef &ref = Defaults[kind - 1];
            OleCheck(Transfer->setDefaultSymbol(kind, ref.Number, Libraries.Variant(ref)));
        }
        // A transfer answers to one of the two interfaces according to its kind; FRange decides
        // which pointer is used below. RunSymbolTransferEditor has made sure that this one exists.
        const ComPtr<ITableSymbolTransferByVariant> table = Transfer.query<ITableSymbolTransferByVariant>();
        const ComPtr<IRangeSymbolTransferByVariant> range = Transfer.query<IRangeSymbolTransferByVariant>();
        for (qint32 kind = 1; kind <= 3; ++kind) {
            const TVariantList *list = List(kind);
            for (int i = 0; i < list->Count(); ++i) {
                const TVariantListItem *row = list->GetItem(i);
                const TSymbolRef ref = RowSymbol(row);
                const OleVariant library = Libraries.Variant(ref);
                if (FRange) {
                    // Turns the closed upper bound back into an excluded one: 19 becomes 20. The
                    // sum is formed in 64 bits because the largest 32-bit bound, 2147483647,
                    // becomes 2147483648, which an int cannot hold.
                    const OleVariant upper =
                        type == varInteger ? OleVariant::FromI8(qint64(row->Value2.AsInteger()) + 1) : row->Value2;
                    OleCheck(range->addRow(kind, row->Value, upper, ref.Number, library));
                    // Descriptions are addressed by kind and lower bound, so the row has to be in
                    // the transfer already.
                    OleCheck(range->setDescriptions(kind, row->Value, row->Name, row->Text1));
                } else {
                    OleCheck(table->addRow(kind, row->Value, ref.Number, library));
                    OleCheck(table->setDescription(kind, row->Value, row->Name));
                }
            }
        }
        if (Item)
            Item->RebuildDraws();
    } catch (...) {
        // Puts the old contents back and rebuilds the renderings to match them. A failure of that
        // second rebuild is only logged, so that the caller still gets the first error, which is
        // the one that explains what went wrong.
        backup.Restore();
        try {
            if (Item)
                Item->RebuildDraws();
        } catch (const std::exception &e) {
            qDebug() << "ApplyToTransfer - error:" << ExceptionMessage(e);
        }
        throw;
    }
}

namespace {

// The common course of both editors; true after OK. It returns false without a dialog when there
// is no application or transfer list, or when the transfer lacks the interface asked for. Index
// goes to GetItem as it is, so the caller must pass a valid one.
bool RunSymbolTransferEditor(QWidget *Owner, ITransfersApplication *Application, qint32 Index, qint32 Kind,
                             bool Range)
{
    TSymbolTransfersList *transfers = Application ? Application->SymbolTransfers() : nullptr;
    if (!transfers)
        return false;
    TSymbolTransfersItem *item = transfers->GetItem(Index);
    ComPtr<ISymbolTransferByVariant> transfer;
    if (Range)
        transfer = ComPtr<ISymbolTransferByVariant>(item->Transfer.query<IRangeSymbolTransferByVariant>());
    else
        transfer = ComPtr<ISymbolTransferByVariant>(item->Transfer.query<ITableSymbolTransferByVariant>());
    if (!transfer)
        return false;
    // The pointer owns the form although it also has a parent, so the form goes when this function
    // returns and does not pile up under Owner.
    std::unique_ptr<TEditTabSymTrfF> form = Range ? std::unique_ptr<TEditTabSymTrfF>(new TEditRanSymTrfF(Owner, Application))
                                                  : std::make_unique<TEditTabSymTrfF>(Owner, Application);
    // Both must be set before LoadTransfer, which reads the rows from Transfer and the value type
    // and renderings from Item.
    form->Item = item;
    form->Transfer = transfer;
    Application->PushCursor(HourGlassCursor);
    try {
        form->SetCaptions();
        form->SetImages();
        form->LoadTransfer();
        form->Picker->Init(Application);
        // A kind that normalises to 0 opens the point page.
        const qint32 kind = NormalizeGeometryKind(Kind);
        form->ShowKind(kind > 0 ? kind : 1);
    } catch (...) {
        Application->PopCursor();
        throw;
    }
    // The hourglass covers only the loading. It is taken back before the dialog opens and, in the
    // handler above, also when loading fails, so pushes and pops stay paired.
    Application->PopCursor();
    return ShowModal(form.get()) == mrOk;
}

} // namespace

bool EditTableSymbolTransferByDialog(QWidget *Owner, ITransfersApplication *Application, qint32 Index, qint32 Kind)
{
    return RunSymbolTransferEditor(Owner, Application, Index, Kind, false);
}

bool EditRangeSymbolTransferByDialog(QWidget *Owner, ITransfersApplication *Application, qint32 Index, qint32 Kind)
{
    return RunSymbolTransferEditor(Owner, Application, Index, Kind, true);
}

// ---------------------------------------------------------------------------------------------------------------
// The new-row dialogs

TSymbolRowDialog::TSymbolRowDialog(QWidget *Owner, const char *Name, ITransfersApplication *AApplication,
                                   TVariantList *AList, qint32 AKind, int ADecimals, int HelpTopic)
    : TFormEx(Owner), Application(AApplication), List(AList), Kind(NormalizeGeometryKind(AKind)), Decimals(ADecimals)
{
    setObjectName(QLatin1String(Name));
    // An unknown geometry kind is treated as points, so the lookups below always have a kind from
    // 1 up to work with.
    if (Kind == 0)
        Kind = 1;
    Converter = CoDataConvertMR::Create();
    laLib = NamedControl(new QLabel(this), "laLib");
    cbLib = NamedControl(new QComboBox(this), "cbLib");
    laLib->setBuddy(cbLib);
    laSym = NamedControl(new QLabel(this), "laSym");
    lbSym = NamedControl(new TSampleListWidget(this, 27), "lbSym");
    laSym->setBuddy(lbSym);
    laSymN = NamedControl(new QLabel(this), "laSymN");
    seSym = NamedControl(new TSpinEditEx(this), "seSym");
    laSymN->setBuddy(seSym);
    setWindowTitle(Text("caNSTICaption", "New item"));
    laLib->setText(Text("caNSTILibrary", "&Library"));
    laSym->setText(Text("caNSTISymbol", "&Symbol"));
    laSymN->setText(Text("caNSTISymbolID", "Symbol number"));
    // Looks the rendering up at each painting, so the list follows a change of library without
    // being told. When the library has no symbols of this kind the row's text is painted instead,
    // which is how the "No symbols" line appears.
    lbSym->Delegate()->OnDrawItem = [this](QPainter &Canvas, int Index, const QRect &Rect, qint32 State) {
        TSymbolLibsList *libs = Application ? Application->SymbolLibs() : nullptr;
        const TSymbolTransferDraw *draw =
            libs && ChosenLibrary() >= 0 ? GetSymLibDraw(libs->GetItem(ChosenLibrary()), Kind) : nullptr;
        if (draw && draw->GetCount() > 0) {
            DrawSymbolTransferItem(lbSym, &Canvas, Index, Rect, State, draw, true, false);
        } else {
            Canvas.fillRect(Rect, ColorToQColor(clWindow));
            Canvas.setPen(ColorToQColor(clWindowText));
            const QListWidgetItem *item = lbSym->item(Index);
            DrawTextTruncatedCenter(Canvas, Rect, item ? item->text() : QString(), QStringLiteral("..."));
        }
    };
    connect(cbLib, &QComboBox::activated, this, [this] { cbLibChange(); });
    // Needed next to currentRowChanged, which is not sent for a click on the row that is already
    // current.
    connect(lbSym, &QListWidget::itemClicked, this, [this] { lbSymClick(); });
    // List and number field drive each other. FSyncing marks the changes made by code, so that
    // setting one from the other does not come back and set the first again.
    connect(lbSym, &QListWidget::currentRowChanged, this, [this] {
        if (!FSyncing)
            lbSymClick();
    });
    connect(seSym->lineEdit(), &QLineEdit::textChanged, this, [this] {
        if (!FSyncing)
            seSymChange();
    });
    FButtonRow = CreateButtonRow(this, btOK, btCancel, &btHelp);
    FHelpTopic = HelpTopic;
    btOK->setText(Text("btOK", "OK"));
    btCancel->setText(Text("btCancel", "Cancel"));
    btHelp->setText(Text("btHelp", "&Help"));
    ConnectOKButton(this, btOK, [this](bool &CanClose) { FormCloseQuery(CanClose); });
    connect(btHelp, &QPushButton::clicked, this, [HelpTopic] { ApplicationHelpContext(HelpTopic); });
    SetHelpContext(this, HelpTopic);
}

QString TSymbolRowDialog::Text(const char *Key, const char *BuiltIn) const
{
    return TransfersText(Application, Key, BuiltIn);
}

// Completes the window, with the derived dialog's fields on top. Derived constructors call it
// once, after their own controls exist, because the help topic is set on all children found at
// this moment.
void TSymbolRowDialog::Arrange(QLayout *Fields)
{
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(Fields);
    layout->addWidget(laLib);
    layout->addWidget(cbLib);
    layout->addWidget(laSym);
    layout->addWidget(lbSym, 1);
    auto *number = new QHBoxLayout;
    number->addWidget(laSymN);
    number->addWidget(seSym, 1);
    layout->addLayout(number);
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    layout->addWidget(line);
    layout->addLayout(FButtonRow);
    for (QWidget *control : findChildren<QWidget *>())
        SetHelpContext(control, FHelpTopic);
}

// The library index is kept as the item's data and is not taken from the row number of the box; -1
// when nothing is chosen.
qint32 TSymbolRowDialog::ChosenLibrary() const
{
    return cbLib->currentIndex() >= 0 ? cbLib->currentData().toInt() : -1;
}

qint32 TSymbolRowDialog::ChosenPosition() const
{
    return lbSym->currentRow();
}

// Shows a library and its symbols of this kind and selects Position. The library box is filled on
// the first call only. A Position outside the list leaves the current row as the list filling set
// it, and the number field follows that row. FSyncing is held for the whole time, as filling the
// list changes its current row.
void TSymbolRowDialog::FillSymbols(qint32 LibIndex, qint32 Position)
{
    FSyncing = true;
    if (cbLib->count() == 0)
        FillLibraryBox(cbLib, Application ? Application->SymbolLibs() : nullptr);
    SelectLibraryBoxItem(cbLib, LibIndex);
    LastLibrary = cbLib->currentIndex();
    TSymbolLibsList *libs = Application ? Application->SymbolLibs() : nullptr;
    TSymbolLibsItem *entry = libs && ChosenLibrary() >= 0 ? libs->GetItem(ChosenLibrary()) : nullptr;
    FillNumberedSampleList(lbSym, GetSymLibDraw(entry, Kind), Text("caNSTINoSymbols", "No symbols"));
    qint32 first = 0, last = -1;
    // Without a library, without a range or with first above last there is nothing to choose. The
    // number field is then disabled and limited to 0, and CheckSymbol refuses OK.
    const bool symbols = entry && GetSymLibSymbolRange(entry, Kind, first, last) && first <= last;
    seSym->setEnabled(symbols);
    // The range is set before the value further down, since a spin box forces its value into the
    // range it has at that time.
    seSym->setRange(symbols ? first : 0, symbols ? last : 0);
    if (Position >= 0 && Position < lbSym->count())
        lbSym->setCurrentRow(Position);
    if (const QListWidgetItem *item = lbSym->currentItem())
        seSym->setValue(item->data(Qt::UserRole).toInt());
    FSyncing = false;
}

// The text a value field starts with. Whole numbers are written directly. Other numbers use the
// given count of decimals; with Decimals below 0, or if the converter fails, they are written
// without a fixed count. An empty value gives an empty field.
QString TSymbolRowDialog::StartText(const OleVariant &Value) const
{
    if (Value.IsOrdinal())
        return TransferValueToText(Value, QString(), QString());
    if (Value.IsFloat()) {
        QString text;
        if (Decimals >= 0 && Converter && Converter->NumberToText(Value.AsDouble(), Decimals, text) == DC_OK)
            return text;
        return FloatToNumberText(Value.AsDouble());
    }
    return QString();
}

// The box reports activated also when the same library is chosen again. Comparing with LastLibrary
// keeps the selected symbol in that case; a real change starts on the first symbol.
void TSymbolRowDialog::cbLibChange()
{
    if (cbLib->currentIndex() == LastLibrary)
        return;
    FillSymbols(ChosenLibrary(), 0);
}

// Copies the number of the current row, kept in its user data, into the number field. The field is
// disabled when the library has no symbols, and then the row is only a message without a number.
void TSymbolRowDialog::lbSymClick()
{
    const QListWidgetItem *item = lbSym->currentItem();
    if (!item || !seSym->isEnabled())
        return;
    FSyncing = true;
    seSym->setValue(item->data(Qt::UserRole).toInt());
    FSyncing = false;
}

// Selects the row of the typed number, or no row while the number is incomplete or unknown. If the
// library has a symbol 12 but no 1, typing 12 clears the selection after the first digit and
// selects the row after the second. FSyncing keeps the list from writing its number back over the
// text being typed.
void TSymbolRowDialog::seSymChange()
{
    qint32 number = 0;
    const int row = seSym->TypedValue(number) ? RowOfNumber(lbSym, number) : -1;
    FSyncing = true;
    lbSym->setCurrentRow(row);
    if (row < 0)
        lbSym->clearSelection();
    FSyncing = false;
}

void TSymbolRowDialog::Refuse(QLineEdit *Edit, const QString &Message)
{
    Beep();
    Edit->selectAll();
    MessageBox(this, Message, QString(), MB_OK | MB_ICONERROR);
    Edit->setFocus();
}

// Reads a field as the list's value type. Any string is accepted, even an empty one. For types
// other than string, integer and double Value keeps what it had, and the result is still true, so
// callers pass in the value they want to keep. Text that cannot be converted is reported and gives
// false.
bool TSymbolRowDialog::TakeValue(QLineEdit *Edit, OleVariant &Value)
{
    const QString typed = Edit->text();
    const qint32 type = List->ValueType;
    if (type == varOleStr) {
        Value = OleVariant(typed);
        return true;
    }
    if (type != varInteger && type != varDouble)
        return true;
    if (!TransferTextToValue(Converter.get(), type, typed, Value, Decimals)) {
        Refuse(Edit, FormatMessage(type == varInteger ? Text("msBadIntegerValue", "'%s' is not a valid integer value.")
                                                      : Text("msBadNumberValue", "'%s' is not a valid number."),
                                   {typed}));
        return false;
    }
    return true;
}

// Demands that the typed number names a symbol in the list and that a row is selected. Both are
// asked, because typing an unknown number clears the row while the library choice stays valid.
// Reports the refusal itself, so callers just return.
bool TSymbolRowDialog::CheckSymbol()
{
    TSymbolLibsList *libs = Application ? Application->SymbolLibs() : nullptr;
    TSymbolLibsItem *entry = libs && ChosenLibrary() >= 0 ? libs->GetItem(ChosenLibrary()) : nullptr;
    qint32 first = 0, last = -1, number = 0;
    const bool ok = entry && GetSymLibSymbolRange(entry, Kind, first, last) && first <= last
        && seSym->TypedValue(number) && RowOfNumber(lbSym, number) >= 0 && ChosenPosition() >= 0;
    if (!ok) {
        Beep();
        MessageBox(this, Text("msNSTINoSelSymbol", "Choose a symbol."), QString(), MB_OK | MB_ICONERROR);
    }
    return ok;
}

TNewSymTabItemF::TNewSymTabItemF(QWidget *Owner, ITransfersApplication *AApplication, TVariantList *AList,
                                 qint32 AKind, int ADecimals)
    : TSymbolRowDialog(Owner, "NewSymTabItemF", AApplication, AList, AKind, ADecimals, 3043)
{
    laVal = NamedControl(new QLabel(Text("caNTIValue", "&Value:"), this), "laVal");
    eVal = NamedControl(new QLineEdit(this), "eVal");
    laDes = NamedControl(new QLabel(Text("caNTIDescr", "&Description:"), this), "laDes");
    eDes = NamedControl(new QLineEdit(this), "eDes");
    laVal->setBuddy(eVal);
    laDes->setBuddy(eDes);
    auto *fields = new QGridLayout;
    fields->addWidget(laVal, 0, 0);
    fields->addWidget(laDes, 0, 1);
    fields->addWidget(eVal, 1, 0);
    fields->addWidget(eDes, 1, 1);
    Arrange(fields);
    resize(271, 375);
}

// Checks in the order value, duplicate, symbol and stores the value last, so a refused OK changes
// nothing the caller can read. An empty string is refused here, as TakeValue would accept it.
void TNewSymTabItemF::FormCloseQuery(bool &CanClose)
{
    CanClose = false;
    OleVariant value;
    const qint32 type = List->ValueType;
    if (type == varOleStr && eVal->text().isEmpty()) {
        Refuse(eVal, Text("msNoValue", "Type a value."));
        return;
    }
    if (!TakeValue(eVal, value))
        return;
    // A value still empty at this point comes from a type that TakeValue does not read, so there
    // is nothing to look for in the list.
    if (!value.IsEmpty() && List->IndexOfValue(value) >= 0) {
        Refuse(eVal, FormatMessage(Text("msCTWDuplicateValues", "The value '%s' is used already."), {eVal->text()}));
        return;
    }
    if (!CheckSymbol())
        return;
    Value = value;
    CanClose = true;
}

// The reference parameters carry the start values in and the results out; on Cancel they stay as
// they were. The new row is not added to List here. The list only supplies the value type and the
// values already used, and adding the row is up to the caller.
bool EditSymbolTableItemByDialog(QWidget *Owner, ITransfersApplication *Application, TVariantList *List, qint32 Kind,
                                 int Decimals, qint32 &SymbolPosition, qint32 &LibIndex, QString &Description,
                                 OleVariant &Value)
{
    TNewSymTabItemF form(Owner, Application, List, Kind, Decimals);
    form.eVal->setText(form.StartText(Value));
    form.eDes->setText(Description);
    form.FillSymbols(LibIndex, SymbolPosition);
    if (ShowModal(&form) != mrOk)
        return false;
    Description = form.eDes->text();
    Value = form.Value;
    LibIndex = form.ChosenLibrary();
    SymbolPosition = form.ChosenPosition();
    return true;
}

// Installs the dialogs as the functions that TSymbolTransferEditors offers for editing transfers.
// It has to run before one of these is called. The two standard editors have no use for the
// geometry kind and drop it.
void RegisterSymbolTransferEditors()
{
    TSymbolTransferEditors::EditTabSymTrf = [](QWidget *Owner, ITransfersApplication *Application, qint32 Index,
                                               qint32 Kind) {
        return EditTableSymbolTransferByDialog(Owner, Application, Index, Kind);
    };
    TSymbolTransferEditors::EditRanSymTrf = [](QWidget *Owner, ITransfersApplication *Application, qint32 Index,
                                               qint32 Kind) {
        return EditRangeSymbolTransferByDialog(Owner, Application, Index, Kind);
    };
    TSymbolTransferEditors::NewStdSymTrf = [](QWidget *Owner, ITransfersApplication *Application, qint32 Index,
                                              qint32) { return EditStdSymbolTransferByDialog(Owner, Application, Index); };
    TSymbolTransferEditors::NewStdStyleTrf = [](QWidget *Owner, ITransfersApplication *Application, qint32 Index,
                                                qint32) { return EditStdStyleTransferByDialog(Owner, Application, Index); };
}
