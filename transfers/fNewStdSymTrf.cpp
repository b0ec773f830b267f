/*
 * Edits a standard transfer as rows of symbol ranges, each mapping the numbers First to Last of a
 * library to codes by adding Delta. The editor holds rows and default symbols per kind, the range
 * dialog fills or changes one row after checking it against the others, and the preview shows the
 * resulting codes. The runners load the form before showing it, and the transfer is written on OK,
 * when FormCloseQuery creates a new one or rewrites the edited one. Styles use the same forms with
 * one kind. Tree items and rows share their index and must change together.
 */
#include "transfers/fNewStdSymTrf.h"

#include "foundation/uDrawText.h"
#include "foundation/uHTMLHelpHook.h"
#include "foundation/uSysColors.h"
#include "outside/uMRTransfers.h"
#include "platform/uModalRunner.h"
#include "platform/uSysUtils.h"
#include "transfers/fGetSymbol.h"
#include "transfers/fGetTxtStyleFromLib.h"
#include "transfers/fNewStdStyleTrf.h"
#include "transfers/fPreviewStyleTrf.h"
#include "transfers/fPreviewSymTrf.h"
#include "transfers/uSampleLists.h"
#include "transfers/uSymbolLibs.h"
#include "transfers/uSymbolTransfers.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QDebug>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QSizeGrip>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Paints every cell of a range list through one routine; rows of one fixed height.
class TRangeDelegate : public QStyledItemDelegate {
public:
    TRangeDelegate(QObject *Parent, int Height) : QStyledItemDelegate(Parent), ItemHeight(Height) { }
    int ItemHeight;
    std::function<void(QPainter &, int Row, int Column, const QRect &, qint32 State)> OnDrawCell;
    // Saving and restoring the painter keeps the pens and brushes set by OnDrawCell from leaking
    // into the next cell. The base class is not called, so a cell without a callback stays
    // unpainted and the selection has to be drawn by the callback itself.
    void paint(QPainter *Painter, const QStyleOptionViewItem &Option, const QModelIndex &Index) const override
    {
        Painter->save();
        if (OnDrawCell)
            OnDrawCell(*Painter, Index.row(), Index.column(), Option.rect, OwnerDrawState(Option));
        Painter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem &Option, const QModelIndex &Index) const override
    {
        return QSize(QStyledItemDelegate::sizeHint(Option, Index).width(), ItemHeight);
    }
};

QString CodeText(qint32 Value)
{
    return TransferValueToText(OleVariant(int(Value)), QString(), QString());
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Preview lists

void TPreviewStdTrfList::AddRange(const TStdTrfItem &Row, TSymbolTransferDraw *Draw)
{
    // A row whose library is not open has no draw and adds no codes to the preview.
    if (!Draw)
        return;
    // Turns the two symbol numbers into positions in the draw. With First 10, Last 12 and Delta
    // 100, a library holding 10, 11 and 12 gives the codes 110, 111 and 112; one holding just 10
    // and 12 gives 110 and 112, because the loop walks positions and not numbers.
    const int a = Draw->IndexOfValue(Row.First);
    const int b = Draw->IndexOfValue(Row.Last);
    // A range with an end that the library does not hold is left out as a whole, not shortened.
    if (a < 0 || b < 0 || b < a)
        return;
    for (int p = a; p <= b; ++p) {
        auto item = std::make_unique<TPreviewStdTrfItem>();
        item->Draw = Draw;
        item->Index = p;
        item->Code = Draw->GetItemValue(p).AsInteger() + Row.Delta;
        FItems.push_back(std::move(item));
    }
}

// ---------------------------------------------------------------------------------------------------------------
// The editor

TNewStdSymTrfF::TNewStdSymTrfF(QWidget *Owner, ITransfersApplication *AApplication, bool Style)
    : TFormEx(Owner), Application(AApplication), FStyle(Style)
{
    setObjectName(Style ? QStringLiteral("NewStdStyleTrfF") : QStringLiteral("NewStdSymTrfF"));
    if (Style)
        Libraries.Styles = Application ? Application->StyleLibs() : nullptr;
    else
        Libraries.Symbols = Application ? Application->SymbolLibs() : nullptr;

    auto action = [this](QAction *&Action, const char *Name, const QKeySequence &Key) {
        Action = CreateFormAction(this, Name, Key);
    };
    action(acAdd, "acAdd", QKeySequence(Qt::CTRL | Qt::Key_N));
    action(acEdit, "acEdit", QKeySequence(Qt::CTRL | Qt::Key_E));
    action(acDelete, "acDelete", QKeySequence(Qt::CTRL | Qt::Key_Delete));
    action(acPreview, "acPreview", QKeySequence(Qt::CTRL | Qt::Key_P));
    action(acSetDefSymbol, Style ? "acSetDefStyle" : "acSetDefSymbol", QKeySequence());
    action(acHelp, "acHelp", QKeySequence(Qt::Key_F1));
    QList<QAction *> pages;
    // The page actions exist in symbol mode alone. In style mode the pages list stays empty, so
    // adding it to the menus and the toolbar below adds nothing, and SetCaptions skips the actions
    // that were not made.
    if (!Style) {
        action(acPoints, "acPoints", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
        action(acLines, "acLines", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L));
        action(acAreas, "acAreas", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A));
        pages = {acPoints, acLines, acAreas};
        auto *group = new QActionGroup(this);
        for (int i = 0; i < 3; ++i) {
            pages.at(i)->setCheckable(true);
            group->addAction(pages.at(i));
            // Bound to triggered and not to toggled, because ShowKind itself calls setChecked,
            // which would otherwise bring it in again.
            connect(pages.at(i), &QAction::triggered, this, [this, i] { ShowKind(i + 1); });
        }
        acPoints->setChecked(true);
    }
    mmMain = NamedControl(new QMenuBar(this), "mmMain");
    miTrfItems = NamedControl(mmMain->addMenu(QString()), "miTrfItems");
    miTrfItems->addActions({acAdd, acEdit, acSetDefSymbol, acPreview, acDelete});
    miTrfItems->addActions(pages);
    miTrfItems->addAction(acHelp);
    tbMain = NamedControl(new QToolBar(this), "tbMain");
    tbMain->addActions({acAdd, acEdit, acPreview, acDelete});
    tbMain->addActions(pages);
    tbMain->addAction(acHelp);
    pmList = NamedControl(new QMenu(this), "pmList");
    pmList->addActions({acAdd, acEdit, acSetDefSymbol, acDelete});
    pmList->addActions(pages);
    pmList->addAction(acHelp);

    nbKinds = NamedControl(new QStackedWidget(this), "nbKinds");
    const char *listNames[3] = {"lvPoints", "lvLines", "lvAreas"};
    const char *boxNames[3] = {"pP", "pL", "pA"};
    const char *buttonNames[3] = {"btP", "btL", "btA"};
    const int widths[6] = {170, Style ? 200 : 175, Style ? 275 : 175, 50, 50, 50};
    const int rowHeight = Style ? 75 : 27;
    // Page i belongs to kind i + 1 throughout: page 0 with kind 1 shows Rows[0] and Defaults[0].
    // CurrentKind and ShowKind rely on the pages being added in this order.
    for (int i = 0; i < KindCount(); ++i) {
        const qint32 kind = i + 1;
        auto *page = new QWidget(nbKinds);
        auto *pageLayout = new QVBoxLayout(page);
        pageLayout->setContentsMargins(0, 0, 0, 0);
        QTreeWidget *list = NamedControl(new QTreeWidget(page), Style ? "lvStyles" : listNames[i]);
        lvRanges[i] = list;
        list->setColumnCount(6);
        list->setRootIsDecorated(false);
        list->setUniformRowHeights(true);
        list->setFrameShape(QFrame::NoFrame);
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        list->header()->setStretchLastSection(false);
        list->header()->setSectionsMovable(true);
        for (int c = 0; c < 6; ++c)
            list->header()->resizeSection(c, widths[c]);
        const int least = Style ? 200 : 175;
        // Holds the two sample columns at their least width. resizeSection sends sectionResized
        // again, but with Size equal to the limit, so the handler does not repeat: dragging a
        // symbol column to 120 gives one correction to 175.
        connect(list->header(), &QHeaderView::sectionResized, this, [list, least](int Section, int, int Size) {
            if ((Section == 1 || Section == 2) && Size < least)
                list->header()->resizeSection(Section, least);
        });
        connect(list->header(), &QHeaderView::sectionMoved, list, [list] { list->viewport()->update(); });
        // The list is the delegate's parent because setItemDelegate does not take ownership.
        auto *delegate = new TRangeDelegate(list, rowHeight);
        delegate->OnDrawCell = [this, kind](QPainter &Canvas, int Row, int Column, const QRect &Rect, qint32 State) {
            DrawRow(kind, Canvas, Row, Column, Rect, State);
        };
        list->setItemDelegate(delegate);
        list->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(list, &QWidget::customContextMenuRequested, this,
                [this, list](const QPoint &Pos) { pmList->popup(list->viewport()->mapToGlobal(Pos)); });
        connect(list, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateActions(); });
        // Goes through the action and not straight to the method: trigger does nothing while the
        // action is disabled, so a double click on a range of a library that is not open is
        // ignored.
        if (!Style)
            connect(list, &QTreeWidget::itemDoubleClicked, this, [this] { acEdit->trigger(); });
        laNoRanges[i] = NamedControl(new QLabel(page), "laNoRanges");
        QFont bold = laNoRanges[i]->font();
        bold.setBold(true);
        laNoRanges[i]->setFont(bold);
        laNoRanges[i]->setAlignment(Qt::AlignCenter);
        pageLayout->addWidget(list, 1);
        pageLayout->addWidget(laNoRanges[i], 1);
        auto *panel = new QHBoxLayout;
        if (!Style) {
            laDefault[i] = NamedControl(new QLabel(page), "laDefault");
            panel->addWidget(laDefault[i]);
        }
        auto *box = NamedControl(new TPaintBox(page), Style ? "pStyle" : boxNames[i]);
        pDefault[i] = box;
        box->setFixedSize(Style ? 230 : 80 + 60, Style ? 70 : 27);
        box->OnPaint = [this, kind, box](QPainter &) { PaintDefault(kind, box); };
        btDefault[i] = NamedControl(new QPushButton(page), Style ? "btStyle" : buttonNames[i]);
        // Keeps Enter for the dialog's default button; inside a dialog a push button is otherwise
        // auto-default and would take it when focused.
        btDefault[i]->setAutoDefault(false);
        connect(btDefault[i], &QPushButton::clicked, this, [this] { acSetDefSymbol->trigger(); });
        panel->addWidget(box);
        panel->addWidget(btDefault[i]);
        panel->addStretch(1);
        pageLayout->addLayout(panel);
        nbKinds->addWidget(page);
        SetHelpContext(page, Style ? 3148 : 3044);
    }

    QHBoxLayout *buttons = CreateButtonRow(this, btOK, btCancel, nullptr);
    buttons->addWidget(new QSizeGrip(this), 0, Qt::AlignBottom | Qt::AlignRight);
    auto *layout = new QVBoxLayout(this);
    layout->setMenuBar(mmMain);
    layout->addWidget(tbMain);
    layout->addWidget(nbKinds, 1);
    layout->addLayout(buttons);
    // The columns set the least width of the form: 170 + 175 + 175 + 3 * 50 = 670 for symbols, so
    // 720 with the margin, and 170 + 200 + 275 + 150 = 795 for styles, so 845.
    int sum = 0;
    for (int w : widths)
        sum += w;
    setMinimumWidth(sum + 50);
    resize(sum + 60, Style ? 420 : 380);

    if (Style)
        StylePicker = new TGetTxtStyleFromLibF(this);
    else
        Picker = new TGetSymbolF(this);

    connect(acAdd, &QAction::triggered, this, [this] { acAddExecute(); });
    connect(acEdit, &QAction::triggered, this, [this] { acEditExecute(); });
    connect(acDelete, &QAction::triggered, this, [this] { acDeleteExecute(); });
    connect(acPreview, &QAction::triggered, this, [this] { acPreviewExecute(); });
    connect(acSetDefSymbol, &QAction::triggered, this, [this] { acSetDefSymbolExecute(); });
    connect(acHelp, &QAction::triggered, this, [this] { ApplicationHelpContext(HelpTopic()); });
    ConnectOKButton(this, btOK, [this](bool &CanClose) { FormCloseQuery(CanClose); });
    SetHelpContext(this, HelpTopic());
    UpdateListVisibility();
    UpdateActions();
}

TNewStdSymTrfF::~TNewStdSymTrfF() = default;

QString TNewStdSymTrfF::Text(const char *Key, const char *BuiltIn) const
{
    return TransfersText(Application, Key, BuiltIn);
}

QString TNewStdSymTrfF::FormText(const char *Key, const char *BuiltIn) const
{
    const ComPtr<IMRLanguageManager> lm = Application ? Application->LanguageManager() : nullptr;
    return lm ? lm->getFormText(QLatin1String(Key), 1) : QString::fromLatin1(BuiltIn);
}

// Has to run after NewMode is set, since the window title depends on it; RunStdEditor therefore
// calls it once the form is prepared.
void TNewStdSymTrfF::SetCaptions()
{
    if (FStyle)
        setWindowTitle(NewMode ? Text("caNewStdStyleTrfNewTrf", "New standard style transfer")
                               : Text("caNewStdStyleTrfEditTrf", "Standard style transfer"));
    else
        setWindowTitle(NewMode ? Text("caNewStdSymTrfNewTrf", "New standard symbol transfer")
                               : Text("caNewStdSymTrfEditTrf", "Standard symbol transfer"));
    btOK->setText(Text("btOK", "OK"));
    btCancel->setText(Text("btCancel", "Cancel"));
    struct TCommand {
        QAction *Action;
        const char *Caption, *Short, *Long;
    };
    const bool s = FStyle;
    const TCommand commands[] = {
        {acAdd, s ? "miNewStdStyleTrfAddLib" : "miNewStdSymTrfAddLib", s ? "shNewStdStyleTrfAddLib" : "shNewStdSymTrfAddLib",
         s ? "NewStdStyleTrfAddLib" : "lhNewStdSymTrfAddLib"},
        {acEdit, s ? "miNewStdStyleTrfEdit" : "miNewStdSymTrfEdit", s ? "shNewStdStyleTrfEdit" : "shNewStdSymTrfEdit",
         s ? "lhNewStdStyleTrfEdit" : "lhNewStdSymTrfEdit"},
        {acDelete, s ? "miNewStdStyleTrfDelete" : "miNewStdSymTrfDelete",
         s ? "shNewStdStyleTrfDelete" : "shNewStdSymTrfDelete", s ? "lhNewStdStyleTrfDelete" : "lhNewStdSymTrfDelete"},
        {acPreview, s ? "miNewStdStyleTrfPreview" : "miNewStdSymTrfPreview",
         s ? "shNewStdStyleTrfPreview" : "shNewStdSymTrfPreview", s ? "lhNewStdStyleTrfPreview" : "lhNewStdSymTrfPreview"},
        {acSetDefSymbol, s ? "miNewStdStyleTrfDefSym" : "miNewStdSymTrfDefSym",
         s ? "shNewStdStyleTrfDefSym" : "shNewStdSymTrfDefSym", s ? "lhNewStdStyleTrfDefSym" : "lhNewStdSymTrfDefSym"},
        {acPoints, "miNewStdSymTrfPoints", "shNewStdSymTrfPoints", "lhNewStdSymTrfPoints"},
        {acLines, "miNewStdSymTrfLines", "shNewStdSymTrfLines", "lhNewStdSymTrfLines"},
        {acAreas, "miNewStdSymTrfAreas", "shNewStdSymTrfAreas", "lhNewStdSymTrfAreas"},
    };
    for (const TCommand &c : commands) {
        if (!c.Action)
            continue;
        c.Action->setText(Text(c.Caption, c.Caption));
        c.Action->setToolTip(Text(c.Short, c.Short) + QLatin1Char('|') + Text(c.Long, ""));
    }
    acHelp->setText(Text("btHelp", "&Help"));
    acHelp->setToolTip(FormText("btHelp", "Help"));
    miTrfItems->setTitle(s ? Text("miNewStdStyleTrfTrfItems", "&Ranges") : Text("miNewStdSymTrfTrfItems", "&Ranges"));
    const QStringList headings = s ? QStringList{Text("caNewStdStyleTrfLibName", "Library"),
                                                 FormText("caNewStdStyleTrfItemStart", "First style"),
                                                 FormText("caNewStdStyleTrfItemEnd", "Last style"),
                                                 Text("caNewStdSymTrfStart", "Start"), Text("caNewStdSymTrfEnd", "End"),
                                                 Text("caNewStdSymTrfDelta", "Delta")}
                                   : QStringList{Text("caNewStdSymTrfLibName", "Library"),
                                                 FormText("caNewStdSymTrfMin", "First symbol"),
                                                 FormText("caNewStdSymTrfMax", "Last symbol"),
                                                 Text("caNewStdSymTrfStart", "Start"), Text("caNewStdSymTrfEnd", "End"),
                                                 Text("caNewStdSymTrfDelta", "Delta")};
    const char *impKeys[3] = {"caETSTImpPoint", "caETSTImpLine", "caETSTImpArea"};
    for (int i = 0; i < KindCount(); ++i) {
        lvRanges[i]->setHeaderLabels(headings);
        for (int c = 3; c < 6; ++c)
            lvRanges[i]->headerItem()->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
        laNoRanges[i]->setText(s ? Text("msNewStdStyleTrfNoTexts", "No ranges") : Text("msNewStdSymTrfNoPoints", "No ranges"));
        if (laDefault[i])
            laDefault[i]->setText(Text(impKeys[i], impKeys[i]));
        btDefault[i]->setText(Text("caETSTSetImpSymbol", "Choose..."));
    }
}

qint32 TNewStdSymTrfF::CurrentKind() const
{
    return nbKinds->currentIndex() + 1;
}

void TNewStdSymTrfF::ShowKind(qint32 Kind)
{
    if (FStyle)
        return;
    // A kind that normalizes to 0 is taken as 1 and gives page 0, and qBound keeps the page within
    // the three lists: kind 3 gives page 2.
    const int page = qBound(1, NormalizeGeometryKind(Kind) ? NormalizeGeometryKind(Kind) : 1, 3) - 1;
    nbKinds->setCurrentIndex(page);
    QList<QAction *>{acPoints, acLines, acAreas}.at(page)->setChecked(true);
    // Each page has its own selection, so Edit and Delete have to follow the page now shown.
    UpdateActions();
}

// Sets the starting default of each kind. LoadFromTransfer calls it too before reading a transfer,
// so that a kind whose stored default cannot be used still has this one.
void TNewStdSymTrfF::ResetDefaultSymbols()
{
    if (FStyle) {
        Defaults[0] = Libraries.At(1, 0, 0);
        return;
    }
    const qint32 std = Application ? Application->StdSymbolLibIndex() : 0;
    Defaults[0] = Libraries.At(1, std, 0);
    Defaults[1] = Libraries.At(2, std, 0);
    // The second area symbol; the first when the library holds only one.
    const TSymbolTransferDraw *areas = Libraries.Draw(std, 3);
    Defaults[2] = Libraries.At(3, std, areas && areas->GetCount() == 1 ? 0 : 1);
}

// Null for a library that is not open; DrawRow then prints the number in place of the sample, and
// the preview skips the row.
TSymbolTransferDraw *TNewStdSymTrfF::RowDraw(const TStdTrfItem &Row) const
{
    return Row.LibIndex >= 0 ? Libraries.Draw(Row.LibIndex, Row.Kind) : nullptr;
}

// Appends at the end of the tree, and the caller must push the row onto Rows right after, as rows
// are found by tree index. The cells are painted by DrawRow from Rows, not from the item's text.
void TNewStdSymTrfF::AddListEntry(qint32 Kind, const TStdTrfItem &Row)
{
    auto *item = new QTreeWidgetItem(lvRanges[Kind - 1]);
    item->setText(0, Row.LibIndex >= 0 ? Libraries.Name(Row.LibIndex) : Row.Path);
}

void TNewStdSymTrfF::LoadKindRanges(const ComPtr<IStdSymbolTransfer> &Transfer, qint32 Kind)
{
    const ComPtr<ITransferItems> items = GetSymbolTransferKindItems(ComPtr<IUnknown>(Transfer), Kind);
    const qint32 count = items ? items->count() : 0;
    for (qint32 i = 0; i < count; ++i) {
        TTransferItem range;
        OleCheck(items->item(i, range));
        auto row = std::make_unique<TStdTrfItem>();
        row->Kind = Kind;
        // The transfer stores codes and the row stores symbol numbers, so Delta is taken off:
        // codes 110 to 120 with Delta 100 become symbols 10 to 20. FillRanges passes the codes
        // back.
        row->Delta = range.Symbol;
        row->First = range.Value.AsInteger() - row->Delta;
        row->Last = range.Value2.AsInteger() - row->Delta;
        row->LibIndex = Libraries.IndexOf(range.Library, range.LibraryPath);
        // The library is not open here. Its path is kept so that the row can be shown and
        // FillRanges can write the range back with it.
        if (row->LibIndex < 0)
            row->Path = range.Library ? range.Library->fileName() : range.LibraryPath;
        AddListEntry(Kind, *row);
        Rows[Kind - 1].push_back(std::move(row));
    }
    // Reading the default may fail without stopping the load. The value from ResetDefaultSymbols
    // is replaced only by a symbol found in an open library, or by one of a library that is not
    // open but has a path.
    try {
        const TSymbolRef ref = TransferDefaultSymbol(ComPtr<ISymbolTransfer>(Transfer), Kind, Libraries);
        if ((ref.IsOpen() && ref.Position >= 0) || (!ref.IsOpen() && !ref.Path.isEmpty()))
            Defaults[Kind - 1] = ref;
    } catch (const std::exception &e) {
        qDebug() << "LoadKindRanges - the default symbol stays:" << ExceptionMessage(e);
    }
}

void TNewStdSymTrfF::LoadFromTransfer()
{
    TSymbolTransfersList *list = Application ? (FStyle ? Application->StyleTransfers() : Application->SymbolTransfers())
                                             : nullptr;
    if (!list)
        return;
    // A transfer that does not offer the standard interface leaves the form without ranges.
    const ComPtr<IStdSymbolTransfer> transfer = list->GetItem(Index)->Transfer.query<IStdSymbolTransfer>();
    if (!transfer)
        return;
    // The defaults come first, because LoadKindRanges overwrites just those it can read. Rows are
    // appended and not cleared here, so a second call on the same form would double them.
    ResetDefaultSymbols();
    for (qint32 kind = 1; kind <= KindCount(); ++kind)
        LoadKindRanges(transfer, kind);
}

// Takes the range as given: overlap and order are checked in FormCloseQuery of the range dialog
// before it gets here. Kind must be 1 to 3, as it indexes the arrays.
void TNewStdSymTrfF::AddRange(qint32 Kind, qint32 First, qint32 Last, qint32 Delta, qint32 LibIndex)
{
    auto row = std::make_unique<TStdTrfItem>();
    row->Kind = Kind;
    row->First = First;
    row->Last = Last;
    row->Delta = Delta;
    row->LibIndex = LibIndex;
    AddListEntry(Kind, *row);
    // The row is stored before its item is made current. The selection change runs UpdateActions,
    // which looks the row up in Rows and would find none otherwise, leaving Edit and Delete
    // disabled.
    Rows[Kind - 1].push_back(std::move(row));
    QTreeWidget *list = lvRanges[Kind - 1];
    list->setCurrentItem(list->topLevelItem(list->topLevelItemCount() - 1));
}

void TNewStdSymTrfF::UpdateRange(qint32 Kind, TStdTrfItem *Row, qint32 First, qint32 Last, qint32 Delta,
                                 qint32 LibIndex)
{
    QTreeWidget *list = lvRanges[Kind - 1];
    auto &rows = Rows[Kind - 1];
    // The row is found by address, which stays the same while Rows grows because the vector holds
    // pointers. Its index then gives the tree item.
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].get() == Row) {
            Row->First = First;
            Row->Last = Last;
            Row->Delta = Delta;
            Row->LibIndex = LibIndex;
            Row->Path.clear();
            list->topLevelItem(int(i))->setText(0, Libraries.Name(LibIndex));
            list->setCurrentItem(list->topLevelItem(int(i)));
        }
    // The number columns are painted from Rows, so the tree does not notice their change by
    // itself.
    list->viewport()->update();
}

// Compares codes and not symbol numbers: two ranges may use the same symbols as long as their
// Deltas keep the codes apart. Row is the one being edited and is left out, or it would collide
// with its own old values.
bool TNewStdSymTrfF::RangeFreeForEdit(qint32 Kind, const TStdTrfItem *Row, qint32 First, qint32 Last,
                                      qint32 Delta) const
{
    // The sums are made in 64 bits, as two 32-bit values can leave the 32-bit range: 2000000000 +
    // 2000000000 would overflow.
    const qint64 a = qint64(First) + Delta, b = qint64(Last) + Delta;
    for (const auto &r : Rows[Kind - 1]) {
        if (r.get() == Row)
            continue;
        const qint64 c = qint64(r->First) + r->Delta, d = qint64(r->Last) + r->Delta;
        // True when the ranges share at least one code, both ends included. Against 110 to 120, a
        // range 120 to 130 collides and 121 to 130 is free. The first two tests look for an end
        // inside the stored range; the last two find a stored range lying within the new one, such
        // as 110 to 120 within 100 to 200.
        if ((c <= a && a <= d) || (c <= b && b <= d) || (a <= c && c <= b) || (a <= d && d <= b))
            return false;
    }
    return true;
}

bool TNewStdSymTrfF::RangeFreeForNew(qint32 Kind, qint32 First, qint32 Last, qint32 Delta) const
{
    // No stored row equals null, so none is left out of the comparison.
    return RangeFreeForEdit(Kind, nullptr, First, Last, Delta);
}

// Finds the row through the index of the tree item. Rows stays the owner: the pointer is good
// until the row is erased. The size check covers the moment in which an item is in the tree and
// its row is not yet in Rows.
TStdTrfItem *TNewStdSymTrfF::SelectedRow() const
{
    const qint32 kind = CurrentKind();
    QTreeWidget *list = lvRanges[kind - 1];
    const QList<QTreeWidgetItem *> selected = list->selectedItems();
    if (selected.isEmpty())
        return nullptr;
    const int i = list->indexOfTopLevelItem(selected.first());
    return i >= 0 && size_t(i) < Rows[kind - 1].size() ? Rows[kind - 1][size_t(i)].get() : nullptr;
}

void TNewStdSymTrfF::UpdateActions()
{
    const TStdTrfItem *row = SelectedRow();
    // A range of a library that is not open can be deleted, not edited.
    acEdit->setEnabled(row && row->LibIndex >= 0);
    acDelete->setEnabled(row != nullptr);
}

// List and label share one place on the page, so one of them is hidden for each kind. This has to
// be called after rows are added or removed; changing a row's values does not need it, hence
// acEditExecute leaves it out.
void TNewStdSymTrfF::UpdateListVisibility()
{
    for (int i = 0; i < KindCount(); ++i) {
        const bool rows = !Rows[i].empty();
        lvRanges[i]->setVisible(rows);
        laNoRanges[i]->setVisible(!rows);
    }
}

void TNewStdSymTrfF::acAddExecute()
{
    if (FStyle ? NewStdStyleRangeByDialog(this, Application) : NewStdSymbolRangeByDialog(this, CurrentKind(), Application)) {
        UpdateActions();
        UpdateListVisibility();
    }
}

void TNewStdSymTrfF::acEditExecute()
{
    TStdTrfItem *row = SelectedRow();
    if (!row || row->LibIndex < 0)
        return;
    if (FStyle)
        EditStdStyleRangeByDialog(this, Application, row);
    else
        EditStdSymbolRangeByDialog(this, CurrentKind(), Application, row);
    UpdateActions();
}

void TNewStdSymTrfF::acDeleteExecute()
{
    const TStdTrfItem *row = SelectedRow();
    if (!row)
        return;
    const qint32 kind = CurrentKind();
    auto &rows = Rows[kind - 1];
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].get() == row) {
            // takeTopLevelItem hands the item over without freeing it, hence the delete. The
            // selection may change during this call while Rows still holds the row, so
            // UpdateActions is called again below once both sides agree.
            delete lvRanges[kind - 1]->takeTopLevelItem(int(i));
            rows.erase(rows.begin() + qptrdiff(i));
            // row points to freed memory after the erase and the later indexes have moved down by
            // one, so the loop must end here.
            break;
        }
    UpdateActions();
    UpdateListVisibility();
}

void TNewStdSymTrfF::acSetDefSymbolExecute()
{
    const qint32 kind = CurrentKind();
    const TSymbolRef &current = Defaults[kind - 1];
    // The picker starts at the current default. When that belongs to a library that is not open,
    // it starts at library 0 with no position. Both variables are also how the choice comes back.
    qint32 lib = current.IsOpen() ? current.LibIndex : 0;
    qint32 position = current.IsOpen() ? current.Position : -1;
    bool chosen = false;
    if (FStyle)
        chosen = StylePicker->Execute(lib, position);
    else if (kind == 1)
        chosen = Picker->SelectPointSymbol(lib, position);
    else if (kind == 2)
        chosen = Picker->SelectLineSymbol(lib, position);
    else
        chosen = Picker->SelectAreaSymbol(lib, position);
    if (!chosen || lib < 0 || position < 0)
        return;
    Defaults[kind - 1] = Libraries.At(kind, lib, position);
    pDefault[kind - 1]->update();
}

void TNewStdSymTrfF::acPreviewExecute()
{
    // The lists keep pointers to the draws of the open libraries, and the preview keeps pointers
    // to the lists; both last because the preview is modal and returns before this method ends.
    TPreviewStdTrfList lists[3];
    if (Application)
        Application->PushCursor(HourGlassCursor);
    for (int i = 0; i < KindCount(); ++i)
        for (const auto &row : Rows[i])
            lists[i].AddRange(*row, RowDraw(*row));
    if (Application)
        Application->PopCursor();
    if (FStyle)
        PreviewNewStdStyleTransfer(this, Application, lists[0]);
    else
        PreviewNewStdSymbolTransfer(this, Application, lists[0], lists[1], lists[2], CurrentKind());
}

void TNewStdSymTrfF::FillRanges(const ComPtr<IStdSymbolTransfer> &Transfer)
{
    for (int i = 0; i < KindCount(); ++i)
        for (const auto &row : Rows[i]) {
            // Three cases: the library itself when it is open, its path when just that is known,
            // and an empty variant when there is neither.
            const OleVariant library = row->LibIndex >= 0 ? Libraries.Library(row->LibIndex)
                : row->Path.isEmpty()                     ? OleVariant()
                                                          : OleVariant(row->Path);
            OleCheck(Transfer->addRange(i + 1, row->StartCode(), row->EndCode(), row->Delta, library));
        }
}

// Rewrites the edited transfer in place. RunEditStdTransferEditor has already made sure that there
// is an application and a list, which are used here without a test.
void TNewStdSymTrfF::ApplyToTransfer()
{
    TSymbolTransfersList *list = FStyle ? Application->StyleTransfers() : Application->SymbolTransfers();
    TSymbolTransfersItem *item = list->GetItem(Index);
    const ComPtr<IStdSymbolTransfer> transfer = item->Transfer.query<IStdSymbolTransfer>();
    if (!transfer)
        throw EOleError(QStringLiteral("The transfer is no standard transfer"), E_NOINTERFACE);
    // Has to be taken before removeAll, as it is what Restore goes back to when a range or default
    // is refused halfway.
    TTransferBackup backup{ComPtr<ISymbolTransfer>(transfer)};
    try {
        OleCheck(transfer->removeAll());
        FillRanges(transfer);
        for (qint32 kind = 1; kind <= KindCount(); ++kind)
            OleCheck(transfer->setDefaultSymbol(kind, Defaults[kind - 1].Number, Libraries.Variant(Defaults[kind - 1])));
        item->RebuildDraws();
    } catch (...) {
        backup.Restore();
        // A second failure is logged and not passed on, so that the throw below still reports the
        // first one, which is the reason the user needs.
        try {
            item->RebuildDraws();
        } catch (const std::exception &e) {
            qDebug() << "ApplyToTransfer - error:" << ExceptionMessage(e);
        }
        throw;
    }
}

int TNewStdSymTrfF::CreateTransfer()
{
    TSymbolTransfersList *list = Application ? (FStyle ? Application->StyleTransfers() : Application->SymbolTransfers())
                                             : nullptr;
    if (!list)
        throw Exception(QStringLiteral("There is no transfer list"));
    // The transfer is completed on its own and added to the list last; an exception on the way
    // leaves the project's list untouched.
    const ComPtr<IStdSymbolTransfer> transfer = CoStdSymbolTransfer::Create();
    FillRanges(transfer);
    for (qint32 kind = 1; kind <= KindCount(); ++kind) {
        const HRESULT hr =
            transfer->setDefaultSymbol(kind, Defaults[kind - 1].Number, Libraries.Variant(Defaults[kind - 1]));
        // A style transfer is made without its default style when that cannot be set.
        if (!FStyle)
            OleCheck(hr);
        else if (FAILED(hr))
            qDebug() << "CreateTransfer - the default style was not set:" << hr;
    }
    const int index = list->AddTransfer(TransferName, TransferDescription, false, ComPtr<ISymbolTransfer>(transfer));
    // A negative index means that nothing was added, so there is no item to flag.
    if (index >= 0)
        list->GetItem(index)->SetFlags(TRF_STANDARD);
    return index;
}

void TNewStdSymTrfF::FormCloseQuery(bool &CanClose)
{
    // Closing is refused until the transfer is written, so an early return keeps the form open.
    CanClose = false;
    if (Application)
        Application->PushCursor(HourGlassCursor);
    try {
        if (NewMode)
            NewIndex = CreateTransfer();
        else
            ApplyToTransfer();
    } catch (const std::exception &e) {
        if (Application)
            Application->PopCursor();
        // Nothing is lost: the editor stays open with its ranges.
        ShowEditorFailure(this, e);
        return;
    }
    if (Application)
        Application->PopCursor();
    CanClose = true;
}

void TNewStdSymTrfF::DrawRow(qint32 Kind, QPainter &Canvas, int Row, int Column, const QRect &Rect, qint32 State)
{
    const auto &rows = Rows[Kind - 1];
    if (Row < 0 || size_t(Row) >= rows.size())
        return;
    const TStdTrfItem &row = *rows[size_t(Row)];
    Canvas.fillRect(Rect, ColorToQColor(clWindow));
    Canvas.setPen(ColorToQColor(clWindowText));
    TSymbolTransferDraw *draw = RowDraw(row);
    switch (Column) {
    case 0:
        // The text keeps clear of the vertical line drawn below: in a cell 170 wide starting at 0
        // it takes 5 to 166, and the line is at 167.
        DrawTextTruncated(Canvas, QRect(Rect.left() + 5, Rect.top(), Rect.width() - 8, Rect.height()),
                          row.LibIndex >= 0 ? Libraries.Name(row.LibIndex) : row.Path, QStringLiteral("..."));
        break;
    case 1:
    case 2: {
        const qint32 number = Column == 1 ? row.First : row.Last;
        const QRect cell = Rect.adjusted(3, 0, -3, 0);
        // The sample is drawn when the library is open and holds the number; in the other cases
        // the cell falls back to the number as text.
        const int position = draw ? draw->IndexOfValue(number) : -1;
        if (position >= 0)
            DrawSymbolTransferValueCell(&Canvas, position, cell, draw);
        else
            DrawTextTruncatedRight(Canvas, cell.adjusted(0, 0, -5, 0), CodeText(number), QStringLiteral("..."));
        break;
    }
    default: {
        const qint32 value = Column == 3 ? row.StartCode() : Column == 4 ? row.EndCode() : row.Delta;
        DrawTextTruncatedRight(Canvas, QRect(Rect.left() + 3, Rect.top(), Rect.width() - 11, Rect.height()),
                               CodeText(value), QStringLiteral("..."));
        break;
    }
    }
    Canvas.setPen(ColorToQColor(cl3DLight));
    Canvas.drawLine(Rect.left(), Rect.bottom(), Rect.right(), Rect.bottom());
    Canvas.drawLine(Rect.right() - 2, Rect.top(), Rect.right() - 2, Rect.bottom());
    // The frame runs round the whole row: each cell draws its top and bottom, column 0 adds the
    // left side and column 5 the right.
    if (State & (odSelected | odFocused)) {
        QPen pen(ColorToQColor(cl3DDkShadow));
        pen.setWidth(2);
        Canvas.setPen(pen);
        Canvas.drawLine(Rect.left(), Rect.top() + 1, Rect.right(), Rect.top() + 1);
        Canvas.drawLine(Rect.left(), Rect.bottom() - 1, Rect.right(), Rect.bottom() - 1);
        if (Column == 0)
            Canvas.drawLine(Rect.left() + 1, Rect.top(), Rect.left() + 1, Rect.bottom());
        if (Column == 5)
            Canvas.drawLine(Rect.right() - 1, Rect.top(), Rect.right() - 1, Rect.bottom());
    }
}

void TNewStdSymTrfF::PaintDefault(qint32 Kind, QWidget *Box)
{
    QPainter canvas(Box);
    const TSymbolRef &ref = Defaults[Kind - 1];
    TSymbolTransferDraw *draw = Libraries.Draw(ref.LibIndex, Kind);
    const QRect r = Box->rect().adjusted(1, 1, -1, -1);
    canvas.fillRect(r, ColorToQColor(clWindow));
    // The position is checked against the draw before use. A default from a library that is not
    // open shows its number and path, and one with neither leaves the box blank.
    if (draw && ref.Position >= 0 && ref.Position < draw->GetCount())
        DrawSymbolTransferValueCell(&canvas, ref.Position, r, draw);
    else if (!ref.IsOpen() && !ref.Path.isEmpty())
        DrawTextTruncated(canvas, r.adjusted(3, 0, -3, 0), CodeText(ref.Number) + QStringLiteral(" ") + ref.Path,
                          QStringLiteral("..."));
    canvas.setBrush(Qt::NoBrush);
    canvas.setPen(ColorToQColor(cl3DDkShadow));
    // drawRect with a pen covers one pixel more than the rectangle's size, so it is made one
    // smaller: a box of 140 by 27 needs 139 by 26.
    canvas.drawRect(Box->rect().adjusted(0, 0, -1, -1));
}

namespace {

// The editor shown modally after its preparation, under the hourglass while it loads.
template<class TPrepare>
int RunStdEditor(TNewStdSymTrfF &Form, ITransfersApplication *Application, TPrepare Prepare)
{
    // The hourglass is pushed once and popped on both ways out, before the exception goes on or
    // before the form is shown.
    if (Application)
        Application->PushCursor(HourGlassCursor);
    try {
        Prepare();
        Form.SetCaptions();
        Form.UpdateListVisibility();
        Form.UpdateActions();
        if (Form.Picker)
            Form.Picker->Init(Application);
        if (Form.StylePicker)
            Form.StylePicker->Init(Application);
        Form.ShowKind(1);
    } catch (...) {
        if (Application)
            Application->PopCursor();
        throw;
    }
    if (Application)
        Application->PopCursor();
    return ShowModal(&Form);
}

} // namespace

// Returns the index of the new transfer, or -1 on Cancel. The index comes from CreateTransfer by
// way of NewIndex, set while OK was being handled.
int RunNewStdTransferEditor(TNewStdSymTrfF &Form, ITransfersApplication *Application, const QString &Name,
                            const QString &Description)
{
    Form.NewMode = true;
    Form.TransferName = Name;
    Form.TransferDescription = Description;
    const int result = RunStdEditor(Form, Application, [&Form] {
        Form.ResetDefaultSymbols();
        // The style draws are rebuilt ahead of display, because the default style box and the
        // range cells paint from them.
        if (Form.IsStyle())
            RebuildStyleDraws(Form.Libraries);
    });
    return result == mrOk ? Form.NewIndex : -1;
}

// Without a list there is nothing to edit and the form is not shown. An exception while loading
// goes on to the caller, also before the form appears.
bool RunEditStdTransferEditor(TNewStdSymTrfF &Form, ITransfersApplication *Application, qint32 Index)
{
    TSymbolTransfersList *list = Application ? (Form.IsStyle() ? Application->StyleTransfers()
                                                               : Application->SymbolTransfers())
                                             : nullptr;
    if (!list)
        return false;
    list->GetItem(Index); // an index outside the list raises here
    Form.NewMode = false;
    Form.Index = Index;
    const int result = RunStdEditor(Form, Application, [&Form] {
        if (Form.IsStyle())
            RebuildStyleDraws(Form.Libraries);
        Form.LoadFromTransfer();
    });
    return result == mrOk;
}

int NewStdSymbolTransferByDialog(QWidget *Owner, ITransfersApplication *Application, const QString &Name,
                                 const QString &Description)
{
    TNewStdSymTrfF form(Owner, Application);
    return RunNewStdTransferEditor(form, Application, Name, Description);
}

bool EditStdSymbolTransferByDialog(QWidget *Owner, ITransfersApplication *Application, qint32 Index)
{
    TNewStdSymTrfF form(Owner, Application);
    return RunEditStdTransferEditor(form, Application, Index);
}

// Each library is built in its own try, so one that fails is logged and the rest are still built.
void RebuildStyleDraws(const TEditorLibraries &Libraries)
{
    for (int i = 0; i < Libraries.Count(); ++i)
        if (TSymbolTransferDraw *draw = Libraries.Draw(i, 1)) {
            try {
                draw->BuildStyles(-1, -1);
            } catch (const std::exception &e) {
                qDebug() << "RebuildStyleDraws - error:" << ExceptionMessage(e);
            }
        }
}

// ---------------------------------------------------------------------------------------------------------------
// The range dialog

TNewStdSymTrfItemF::TNewStdSymTrfItemF(QWidget *Owner, ITransfersApplication *AApplication, TNewStdSymTrfF *AEditor,
                                       qint32 AKind, TStdTrfItem *ARow)
    : TFormEx(Owner), Application(AApplication), Editor(AEditor), Kind(NormalizeGeometryKind(AKind)), Row(ARow)
{
    const bool style = IsStyle();
    setObjectName(style ? QStringLiteral("NewStdStyleTrfItemF") : QStringLiteral("NewStdSymTrfItemF"));
    // The kind indexes the editor's arrays as Kind - 1, so 0 would reach before their start.
    if (Kind == 0)
        Kind = 1;
    laLibs = NamedControl(new QLabel(this), "laLibs");
    cbLibs = NamedControl(new QComboBox(this), "cbLibs");
    sbPreview = NamedControl(new QToolButton(this), "sbPreview");
    sbPreview->setText(QStringLiteral("..."));
    laStart = NamedControl(new QLabel(this), "laStart");
    cbStart = NamedControl(new TSampleComboBox(this, 27), "cbStart");
    seStart = NamedControl(new TSpinEditEx(this), "seStart");
    laEnd = NamedControl(new QLabel(this), "laEnd");
    cbEnd = NamedControl(new TSampleComboBox(this, 27), "cbEnd");
    seEnd = NamedControl(new TSpinEditEx(this), "seEnd");
    laDelta = NamedControl(new QLabel(this), "laDelta");
    seDelta = NamedControl(new TSpinEditEx(this), "seDelta");
    laLibs->setBuddy(cbLibs);
    laStart->setBuddy(cbStart);
    laEnd->setBuddy(cbEnd);
    laDelta->setBuddy(seDelta);
    auto *grid = new QGridLayout;
    grid->addWidget(laLibs, 0, 0, 1, 2);
    grid->addWidget(cbLibs, 1, 0);
    grid->addWidget(sbPreview, 1, 1);
    grid->addWidget(laStart, 2, 0, 1, 2);
    grid->addWidget(cbStart, 3, 0);
    grid->addWidget(seStart, 3, 1);
    grid->addWidget(laEnd, 4, 0, 1, 2);
    grid->addWidget(cbEnd, 5, 0);
    grid->addWidget(seEnd, 5, 1);
    grid->addWidget(laDelta, 6, 0, 1, 2);
    grid->addWidget(seDelta, 7, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(CreateButtonRow(this, btOK, btCancel, &btHelp));
    layout->setSizeConstraint(QLayout::SetFixedSize);

    for (TSampleComboBox *box : {cbStart, cbEnd})
        box->Delegate()->OnDrawItem = [this, box](QPainter &Canvas, int Index, const QRect &Rect, qint32 State) {
            TSymbolTransferDraw *draw = ChosenDraw();
            if (!draw || draw->GetCount() == 0) {
                Canvas.fillRect(Rect, ColorToQColor(clWindow));
                return;
            }
            DrawSymbolTransferItem(box, &Canvas, Index, Rect, State, draw, !(State & odComboBoxEdit), false);
        };
    const int topic = style ? 3149 : 3048;
    SetHelpContext(this, topic);
    // Walks the children, nested ones included, and so has to come after the controls and the
    // button row are made.
    for (QWidget *control : findChildren<QWidget *>())
        SetHelpContext(control, topic);
    if (style) {
        setWindowTitle(Text("caNewStdStyleTrfItemCaption", "Range of styles"));
        laLibs->setText(Text("caNewStdStyleTrfItemLibs", "&Library"));
        laStart->setText(Text("caNewStdStyleTrfItemStart", "&First style"));
        laEnd->setText(Text("caNewStdStyleTrfItemEnd", "&Last style"));
        laDelta->setText(Text("caNewStdStyleTrfItemDelta", "&Delta"));
        sbPreview->setToolTip(Text("caNewStdStyleTrfItemPreview", "Preview"));
    } else {
        setWindowTitle(Text("caNewStdSymTrfItemCaption", "Range of symbols"));
        laLibs->setText(Text("caNewStdSymTrfItemLibs", "&Library"));
        laStart->setText(Text("caNewStdSymTrfItemStart", "&First symbol"));
        laEnd->setText(Text("caNewStdSymTrfItemEnd", "&Last symbol"));
        laDelta->setText(Text("caNewStdSymTrfItemDelta", "&Delta"));
        sbPreview->setToolTip(Text("caNewStdSymTrfItemPreview", "Preview"));
    }
    btOK->setText(Text("btOK", "OK"));
    btCancel->setText(Text("btCancel", "Cancel"));
    btHelp->setText(Text("btHelp", "&Help"));
    const QString none = Text("caNewStdSymTrfNoSymbol", "No symbols");
    cbStart->DisabledText = none;
    cbEnd->DisabledText = none;

    // The two library lists have different types, so both are cast to their common base for the
    // conditional expression. The box is filled before its signal is connected, which keeps this
    // step from running cbLibsChange.
    FillLibraryBox(cbLibs, Editor ? (style ? static_cast<const TObjectList *>(Editor->Libraries.Styles)
                                           : static_cast<const TObjectList *>(Editor->Libraries.Symbols))
                                  : nullptr);
    connect(cbLibs, &QComboBox::currentIndexChanged, this, [this] {
        if (!FSyncing)
            cbLibsChange();
    });
    connect(cbStart, &QComboBox::currentIndexChanged, this, [this] { cbChange(true); });
    connect(cbEnd, &QComboBox::currentIndexChanged, this, [this] { cbChange(false); });
    connect(seStart->lineEdit(), &QLineEdit::textChanged, this, [this] { seChange(true); });
    connect(seEnd->lineEdit(), &QLineEdit::textChanged, this, [this] { seChange(false); });
    connect(sbPreview, &QToolButton::clicked, this, [this] { sbPreviewClick(); });
    connect(btHelp, &QPushButton::clicked, this, [topic] { ApplicationHelpContext(topic); });
    ConnectOKButton(this, btOK, [this](bool &CanClose) { FormCloseQuery(CanClose); });

    // FSyncing silences the handlers while code sets the controls. Here it stops the selection
    // from filling the boxes, as FillForLibrary is called once just below, for a new range too.
    FSyncing = true;
    if (Row)
        SelectLibraryBoxItem(cbLibs, Row->LibIndex);
    FSyncing = false;
    FillForLibrary();
    if (Row) {
        // FillForLibrary ends with FSyncing off and the whole library chosen, so the row's values
        // go in after it and under the flag again.
        FSyncing = true;
        seDelta->setValue(Row->Delta);
        First = Row->First;
        Last = Row->Last;
        // findData gives -1 for a number the library does not hold. The box is then left empty,
        // and FormCloseQuery refuses OK until another number is chosen.
        const int a = cbStart->findData(Row->First), b = cbEnd->findData(Row->Last);
        cbStart->setCurrentIndex(a);
        cbEnd->setCurrentIndex(b);
        seStart->setValue(Row->First);
        seEnd->setValue(Row->Last);
        FSyncing = false;
    }
}

QString TNewStdSymTrfItemF::Text(const char *Key, const char *BuiltIn) const
{
    return TransfersText(Application, Key, BuiltIn);
}

qint32 TNewStdSymTrfItemF::ChosenLibrary() const
{
    return cbLibs->currentIndex() >= 0 ? cbLibs->currentData().toInt() : -1;
}

TSymbolTransferDraw *TNewStdSymTrfItemF::ChosenDraw() const
{
    return Editor ? Editor->Libraries.Draw(ChosenLibrary(), Kind) : nullptr;
}

void TNewStdSymTrfItemF::FillForLibrary()
{
    FSyncing = true;
    const qint32 lib = ChosenLibrary();
    qint32 lowest = 0, highest = -1;
    bool has = false;
    if (Editor && lib >= 0) {
        if (IsStyle()) {
            const OleVariant library = Editor->Libraries.Library(lib);
            has = library.IsInterface() && GetStyleLibraryRange(library.AsUnknown(), lowest, highest);
        }
        else
            has = GetSymLibSymbolRange(Editor->Libraries.Symbols->GetItem(lib), Kind, lowest, highest);
    }
    TSymbolTransferDraw *draw = ChosenDraw();
    cbStart->clear();
    cbEnd->clear();
    // The range just read decides whether there is something to choose; the limits used further
    // down come from the draw, since the boxes list its entries.
    if (!has || highest < lowest || !draw || draw->GetCount() == 0) {
        const QString none = Text("caNewStdSymTrfNoSymbol", "No symbols");
        cbStart->addItem(none, -1);
        cbEnd->addItem(none, -1);
        cbStart->setCurrentIndex(0);
        cbEnd->setCurrentIndex(cbEnd->count() - 1);
        for (QWidget *w : std::initializer_list<QWidget *>{cbStart, cbEnd, seStart, seEnd})
            w->setEnabled(false);
        // The pair -1, -1 marks a library without symbols; FormCloseQuery tests for it first.
        First = Last = -1;
    } else {
        if (IsStyle()) {
            // A failure to build is logged and the numbers are listed all the same. The item
            // height is read after the build, so that it fits the images just made.
            try {
                draw->BuildStyles(-1, -1);
            } catch (const std::exception &e) {
                qDebug() << "TNewStdStyleTrfItemF - error:" << ExceptionMessage(e);
            }
            cbStart->SetItemHeight(draw->GetImageHeight());
            cbEnd->SetItemHeight(draw->GetImageHeight());
        }
        for (int i = 0; i < draw->GetCount(); ++i) {
            const qint32 number = draw->GetItemValue(i).AsInteger();
            // The number is stored as data as well as text, because seChange looks the typed value
            // up with findData and cbChange reads it back.
            cbStart->addItem(QString::number(number), number);
            cbEnd->addItem(QString::number(number), number);
        }
        // Takes the first and last entries as the limits, which relies on the draw being ordered
        // by number. For the numbers 1, 2 and 5 the limits are 1 and 5; 3 lies between them but
        // has no entry.
        const qint32 min = draw->GetItemValue(0).AsInteger(), max = draw->GetItemValue(draw->GetCount() - 1).AsInteger();
        for (TSpinEditEx *box : {seStart, seEnd})
            box->setRange(min, max);
        // A new library starts with all of it chosen. The handlers are silent here, so First and
        // Last are set by hand below.
        cbStart->setCurrentIndex(0);
        cbEnd->setCurrentIndex(cbEnd->count() - 1);
        seStart->setValue(min);
        seEnd->setValue(max);
        for (QWidget *w : std::initializer_list<QWidget *>{cbStart, cbEnd, seStart, seEnd})
            w->setEnabled(true);
        First = min;
        Last = max;
    }
    LastLibrary = lib;
    FSyncing = false;
}

void TNewStdSymTrfItemF::cbLibsChange()
{
    // Choosing the same library again must not reset the range already picked.
    if (ChosenLibrary() != LastLibrary)
        FillForLibrary();
}

void TNewStdSymTrfItemF::cbChange(bool Start)
{
    TSampleComboBox *box = Start ? cbStart : cbEnd;
    TSpinEditEx *number = Start ? seStart : seEnd;
    // Returns while the code itself changes the boxes, while the library has no symbols (the
    // number box is disabled then), and when no entry is current.
    if (FSyncing || !number->isEnabled() || box->currentIndex() < 0)
        return;
    // Setting the number changes its text, which would lead back through seChange to this box.
    FSyncing = true;
    const qint32 value = box->currentData().toInt();
    number->setValue(value);
    (Start ? First : Last) = value;
    FSyncing = false;
}

void TNewStdSymTrfItemF::seChange(bool Start)
{
    if (FSyncing)
        return;
    TSampleComboBox *box = Start ? cbStart : cbEnd;
    TSpinEditEx *number = Start ? seStart : seEnd;
    qint32 value = 0;
    // Runs on each change of the text. Unfinished or unknown input gives -1 and empties the box;
    // First and Last keep their last good values, but OK is refused while the box is empty. With
    // the numbers 1, 2 and 5, typing 3 ends this way and 5 selects the third entry.
    const int index = number->TypedValue(value) ? box->findData(value) : -1;
    FSyncing = true;
    box->setCurrentIndex(index);
    if (index >= 0)
        (Start ? First : Last) = value;
    FSyncing = false;
}

void TNewStdSymTrfItemF::sbPreviewClick()
{
    const qint32 lib = ChosenLibrary();
    if (!Editor || lib < 0)
        return;
    const ComPtr<IMRLanguageManager> lm = Application ? Application->LanguageManager() : nullptr;
    if (IsStyle()) {
        PreviewStyleTransfer(this, Editor->Libraries.SharedStyleDraw(lib), lm.get(), Application);
        return;
    }
    // A false result is reported as a library without symbols, provided there is an application to
    // show the message.
    if (!PreviewSymbolLibrary(this, Application, Editor->Libraries.Symbols->GetItem(lib), 3052, -1, lm.get())
        && Application)
        Application->AddMessage(48, 0, Text("msNoSymbolsInLib", "The library has no symbols."),
                                Text("txWarning", "Warning"));
}

// Checks in order: a library with symbols, a start that it holds, an end that it holds, First not
// above Last, and codes free of the other ranges. A failure of the first three ends the method;
// the last two both run, so the user can get both messages in one go.
void TNewStdSymTrfItemF::FormCloseQuery(bool &CanClose)
{
    CanClose = false;
    const bool style = IsStyle();
    auto refuse = [this](const char *Key, QWidget *Focus) {
        MessageBox(this, Text(Key, Key), QString(), MB_OK | MB_ICONERROR);
        if (Focus)
            Focus->setFocus();
    };
    if (First == -1 && Last == -1) {
        refuse(style ? "msNewStdStyleTrfNoSymbols" : "msNewStdSymTrfItemNoSymbols", nullptr);
        return;
    }
    if (cbStart->currentIndex() < 0) {
        refuse(style ? "msNewStdStyleTrfBadStart" : "msNewStdSymTrfBadStart", cbStart);
        return;
    }
    if (cbEnd->currentIndex() < 0) {
        refuse(style ? "msNewStdStyleTrfBadEnd" : "msNewStdSymTrfBadEnd", cbEnd);
        return;
    }
    bool ok = true;
    if (Last < First) {
        refuse(style ? "msNewStdStyleTrfBadInterval" : "msNewStdSymTrfBadInterval", nullptr);
        ok = false;
    }
    const qint32 delta = seDelta->value();
    const bool free = Row ? Editor->RangeFreeForEdit(Kind, Row, First, Last, delta)
                          : Editor->RangeFreeForNew(Kind, First, Last, delta);
    if (!free) {
        refuse(style ? "msNewStdStyleTrfItemBadInterval" : "msNewStdSymTrfItemBadInterval", nullptr);
        ok = false;
    }
    CanClose = ok;
}

bool NewStdSymbolRangeByDialog(TNewStdSymTrfF *Editor, qint32 Kind, ITransfersApplication *Application)
{
    TNewStdSymTrfItemF form(Editor, Application, Editor, Kind, nullptr);
    if (ShowModal(&form) != mrOk)
        return false;
    // Kind is read from the form, where it was normalized and 0 was turned into 1; AddRange needs
    // such a value for its arrays.
    Editor->AddRange(form.Kind, form.First, form.Last, form.seDelta->value(), form.ChosenLibrary());
    return true;
}

bool EditStdSymbolRangeByDialog(TNewStdSymTrfF *Editor, qint32 Kind, ITransfersApplication *Application,
                                TStdTrfItem *Row)
{
    TNewStdSymTrfItemF form(Editor, Application, Editor, Kind, Row);
    if (ShowModal(&form) != mrOk)
        return false;
    Editor->UpdateRange(form.Kind, Row, form.First, form.Last, form.seDelta->value(), form.ChosenLibrary());
    return true;
}

// ---------------------------------------------------------------------------------------------------------------
// The preview of the codes

TPreviewNewStdTrfF::TPreviewNewStdTrfF(QWidget *Owner, ITransfersApplication *AApplication, bool Style)
    : TFormEx(Owner, Qt::Tool), Application(AApplication), FStyle(Style)
{
    setObjectName(Style ? QStringLiteral("PreviewNewStdStyleTrfF") : QStringLiteral("PreviewNewStdTrfF"));
    setWindowTitle(TransfersText(Application, Style ? "caPreviewNewStdStyleTrfCaption" : "caPreviewNewStdTrfCaption",
                                 "Codes"));
    auto *layout = new QVBoxLayout(this);
    pgKinds = NamedControl(new QTabWidget(this), "pgKinds");
    const char *names[3] = {"lbPoints", "lbLines", "lbAreas"};
    const char *tabs[3] = {"txPoints", "txLines", "txAreas"};
    const char *builtIn[3] = {"Points", "Lines", "Areas"};
    for (int i = 0; i < (Style ? 1 : 3); ++i) {
        TSampleListView *list = NamedControl(new TSampleListView(pgKinds, Style ? 75 : 27), Style ? "lbStyles" : names[i]);
        lbCodes[i] = list;
        // Lists[i] is read at each paint and not captured, so the lists may be given later by
        // Prepare.
        list->Delegate()->OnDrawItem = [this, i, list](QPainter &Canvas, int Index, const QRect &Rect, qint32 State) {
            Canvas.fillRect(Rect, ColorToQColor(clWindow));
            const TPreviewStdTrfList *items = Lists[i];
            if (!items || Index < 0 || Index >= items->Count())
                return;
            const TPreviewStdTrfItem &item = items->Item(Index);
            // item.Index is the position in the draw and not a symbol number; the code written
            // next already has Delta added.
            DrawSymbolTransferImage(&Canvas, item.Index, Rect, item.Draw);
            Canvas.setPen(ColorToQColor(clWindowText));
            DrawTextTruncatedRight(Canvas, Rect.adjusted(0, 0, -20, 0), CodeText(item.Code), QStringLiteral("..."));
            Canvas.setPen(ColorToQColor(cl3DLight));
            Canvas.drawLine(Rect.left(), Rect.bottom(), Rect.right(), Rect.bottom());
            if (State & odFocused) {
                QPen pen(ColorToQColor(cl3DDkShadow));
                pen.setWidth(2);
                Canvas.setPen(pen);
                Canvas.drawRect(Rect.adjusted(1, 1, -1, -1));
            }
            Q_UNUSED(list);
        };
        pgKinds->addTab(list, TransfersText(Application, tabs[i], builtIn[i]));
    }
    pgKinds->tabBar()->setVisible(!Style);
    layout->addWidget(pgKinds, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btClose = NamedControl(new QPushButton(TransfersText(Application, "btClose", "Close"), this), "btClose");
    btClose->setDefault(true);
    btHelp = NamedControl(new QPushButton(TransfersText(Application, "btHelp", "&Help"), this), "btHelp");
    btHelp->setAutoDefault(false);
    buttons->addWidget(btClose);
    buttons->addWidget(btHelp);
    buttons->addWidget(new QSizeGrip(this), 0, Qt::AlignBottom | Qt::AlignRight);
    layout->addLayout(buttons);
    resize(Style ? 300 : 260, 400);
    // Close reports mrCancel; the preview functions ignore the result, as the preview changes
    // nothing.
    connect(btClose, &QPushButton::clicked, this, [this] { SetModalResult(this, mrCancel); });
    connect(btHelp, &QPushButton::clicked, this, [this] {
        const qint32 topic = Application ? Application->CurrentActionHelpContext() : 0;
        if (topic != 0 && !ApplicationHelpContext(topic))
            qDebug() << "TPreviewNewStdTrfF: help topic" << topic << "did not open";
    });
}

void TPreviewNewStdTrfF::Prepare(const TPreviewStdTrfList *Points, const TPreviewStdTrfList *Lines,
                                 const TPreviewStdTrfList *Areas, qint32 Kind)
{
    // The pointers are kept, not copies, so the lists must outlive the form. They are set before
    // the counts, because a repaint reads them.
    Lists[0] = Points;
    Lists[1] = Lines;
    Lists[2] = Areas;
    for (int i = 0; i < (FStyle ? 1 : 3); ++i)
        lbCodes[i]->SetCount(Lists[i] ? Lists[i]->Count() : 0);
    const qint32 kind = NormalizeGeometryKind(Kind);
    // Kind 3 opens tab 2; styles and a kind that normalizes to 0 open the first tab.
    pgKinds->setCurrentIndex(FStyle || kind == 0 ? 0 : kind - 1);
}

void PreviewNewStdSymbolTransfer(QWidget *Owner, ITransfersApplication *Application, const TPreviewStdTrfList &Points,
                                 const TPreviewStdTrfList &Lines, const TPreviewStdTrfList &Areas, qint32 Kind)
{
    TPreviewNewStdTrfF form(Owner, Application);
    form.Prepare(&Points, &Lines, &Areas, Kind);
    ShowModal(&form);
}
