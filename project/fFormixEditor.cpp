/*
 * Edits an expression in a dialog: operator menus and a tree of tables with their columns insert
 * text at the cursor, a column's values can be listed, and the text can be tested. A creator sets
 * a context (data item, outside table or model node), then Execute fills the controls, runs the
 * dialog and returns the text on OK. The context decides which tree is built, how a column
 * reference is written, where values come from and how the test is prepared. Tree nodes point to
 * records in FNodes, cleared with them. TestExpressionOnDataItem tests without a window.
 */
#include "project/fFormixEditor.h"

#include "platform/uPlatformLog.h"
#include "project/uProjectDataTree.h"
#include "foundation/uHTMLHelpHook.h"
#include "foundation/uImages.h"
#include "outside/uMRAdo.h"
#include "outside/uMRCoClasses.h"
#include "platform/uModalRunner.h"
#include "project/uExpressionList.h"
#include "project/uProjectHost.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <algorithm>
#include <limits>

namespace {

constexpr qint32 FormixEditorHelpContext = 7105;
// The roles share values but sit on different widgets: NodeRole on tvDB, DescriptionRole on the
// operator lists, the two column roles on lvDB. On tvDB the next role, Qt::UserRole + 1, holds the
// image name set by AddNode.
constexpr int NodeRole = Qt::UserRole;
constexpr int DescriptionRole = Qt::UserRole;
constexpr int ColumnIndexRole = Qt::UserRole;
constexpr int ColumnNameRole = Qt::UserRole + 1;
// Entries an operator menu shows at once; longer lists scroll.
constexpr int OperatorRowsShown = 24;
// Model trees deeper than this are cut (a client's model may point back to its own nodes).
constexpr int MaxModelDepth = 32;

QFont BoldOf(const QFont &Font)
{
    QFont bold(Font);
    bold.setBold(true);
    return bold;
}

int RowHeight(const QFont &Font)
{
    // A letter with a ring above and one with a descender together give the height from the top of
    // an accent to the lowest stroke; 5 pixels are added as spacing.
    return QFontMetrics(Font).boundingRect(QStringLiteral("Ůj")).height() + 5;
}

// Draws and measures the entries of an operator list through the form's handlers.
class TOperatorDelegate : public QStyledItemDelegate {
public:
    // The list is the parent, so the delegate goes with it; the form must outlive both, as each
    // paint and size request calls back into it.
    TOperatorDelegate(TFormixEditorF *Form, QListWidget *List) : QStyledItemDelegate(List), FForm(Form), FList(List) { }

    void paint(QPainter *Painter, const QStyleOptionViewItem &Option, const QModelIndex &Index) const override
    {
        FForm->stMatDrawItem(FList, *Painter, Option, Index.row());
    }

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        return QSize(FForm->stMatMeasureWidth(FList), FForm->stMatMeasureHeight(FList));
    }

private:
    TFormixEditorF *FForm;
    QListWidget *FList;
};

QString ColumnTypeKey(qint32 VarType)
{
    switch (VarType) {
    case 3: return QStringLiteral("caNumberFieldType");
    case 5: return QStringLiteral("caFloatFieldType");
    case 7: return QStringLiteral("caDateFieldType");
    case 8: return QStringLiteral("caStringFieldType");
    case 11: return QStringLiteral("caBoolFieldType");
    default: return {};
    }
}

// The part after the first "." (all of it without one).
QString AfterFirstDot(const QString &Text)
{
    const qsizetype dot = Text.indexOf(QLatin1Char('.'));
    return dot < 0 ? Text : Text.mid(dot + 1);
}

// A failed call is thrown by OleCheck, so callers need a try block around it; the tree builders,
// InsertColumnRef and Listofvalues1Click each have one.
QString NodeText(const ComPtr<IMRModel> &Model, qint32 Node, qint32 What)
{
    QString text;
    OleCheck(Model->nodeText(Node, What, text));
    return text;
}

// Restores the cursor when the list of values ends, however it ends.
struct TBusyCursor {
    TBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TBusyCursor() { QApplication::restoreOverrideCursor(); }
};

const QString FallbackSearchValues = QStringLiteral(
    "Počet záznamů je větší než 10 000, vyhledání může trvat dlouho. Přesto chcete hodnoty vyhledat ?");
const QString FallbackNoRecordCount = QStringLiteral(
    "Počet záznamů nelze zjistit, vyhledávání může trvat dlouho.  Přesto chcete hodnoty vyhledat ?");
const QString FallbackAttention = QStringLiteral("Pozor !");

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// The form

TFormixEditorF::TFormixEditorF(QWidget *Owner, IProjectHost *Application)
    : TFormEx(Owner ? Owner->window() : nullptr), App(Application)
{
    FormCreate();
}

TFormixEditorF::~TFormixEditorF()
{
    // The filter sits on the application object and not on a control, so it is taken off here
    // while the form's members still exist.
    if (FKeyPreview)
        qApp->removeEventFilter(this);
}

// Builds three stacked areas: the expression with its operator menus, the data panel with tree and
// columns, and the button row. Captions are missing here, except for the popup menu, until Execute
// calls LoadTexts.
void TFormixEditorF::FormCreate()
{
    setObjectName(QStringLiteral("FormixEditorF"));
    SetHelpContext(this, FormixEditorHelpContext);

    auto named = [](QWidget *W, const char *Name) {
        W->setObjectName(QLatin1String(Name));
        return W;
    };

    // Upper edge.
    paExp = named(new QWidget(this), "paExp");
    auto *expLayout = new QVBoxLayout(paExp);
    expLayout->setContentsMargins(0, 0, 0, 0);
    TBXToolbar1 = new QMenuBar(paExp);
    TBXToolbar1->setObjectName(QStringLiteral("TBXToolbar1"));
    TBXToolbar1->setNativeMenuBar(false);
    expLayout->addWidget(TBXToolbar1);
    // The arrays here, in FillOperators and in ListIndex share one order: position i is operator
    // group i + 1 of the handler and entry i of NameWidths. A change of order has to be made in
    // all of them.
    QMenu **menus[6] = {&tbMat, &tbRel, &tbStr, &tbDat, &tbGra, &tbSet};
    QListWidget **lists[6] = {&stMat, &stRel, &stStr, &stDat, &stGra, &stSet};
    const char *menuNames[6] = {"tbMat", "tbRel", "tbStr", "tbDat", "tbGra", "tbSet"};
    const char *listNames[6] = {"stMat", "stRel", "stStr", "stDat", "stGra", "stSet"};
    for (int i = 0; i < 6; ++i) {
        QMenu *menu = TBXToolbar1->addMenu(QString());
        menu->setObjectName(QLatin1String(menuNames[i]));
        auto *list = new QListWidget(menu);
        list->setObjectName(QLatin1String(listNames[i]));
        list->setItemDelegate(new TOperatorDelegate(this, list));
        list->setUniformItemSizes(true);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        connect(list, &QListWidget::itemClicked, this, [this, list](QListWidgetItem *Item) {
            stMatClick(list, list->row(Item));
        });
        // A widget action lets the list sit inside the menu and makes the menu its parent;
        // MeasureList and stMatClick find the menu through that parent.
        auto *action = new QWidgetAction(menu);
        action->setDefaultWidget(list);
        menu->addAction(action);
        *menus[i] = menu;
        *lists[i] = list;
    }
    meExpression = new QPlainTextEdit(paExp);
    meExpression->setObjectName(QStringLiteral("meExpression"));
    meExpression->setTabChangesFocus(true);
    expLayout->addWidget(meExpression, 1);
    pb1 = new QProgressBar(paExp);
    pb1->setObjectName(QStringLiteral("pb1"));
    pb1->setVisible(false);
    expLayout->addWidget(pb1);

    // The data panel.
    paBody = named(new QWidget(this), "paBody");
    auto *bodyLayout = new QHBoxLayout(paBody);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    tvDB = new QTreeWidget(paBody);
    tvDB->setObjectName(QStringLiteral("tvDB"));
    tvDB->setHeaderHidden(true);
    tvDB->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvDB->setIconSize(QSize(16, 16));
    lvDB = new QTreeWidget(paBody);
    lvDB->setObjectName(QStringLiteral("lvDB"));
    lvDB->setColumnCount(2);
    lvDB->setHeaderHidden(true);
    lvDB->setRootIsDecorated(false);
    lvDB->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvDB->setSelectionMode(QAbstractItemView::SingleSelection);
    lvDB->setEditTriggers(QAbstractItemView::NoEditTriggers);
    bodyLayout->addWidget(tvDB, 1);
    bodyLayout->addWidget(lvDB, 1);
    // Not part of the layout: Listofvalues1Click lays it over tvDB. The filled background keeps
    // the tree from showing through.
    Panel1 = named(new QWidget(paBody), "Panel1");
    Panel1->setAutoFillBackground(true);
    Panel1->setVisible(false);
    cb2 = new QComboBox(Panel1);
    cb2->setObjectName(QStringLiteral("cb2"));
    cb2->setEditable(true);
    cb2->setInsertPolicy(QComboBox::NoInsert);
    btAdd = new QPushButton(Panel1);
    btAdd->setObjectName(QStringLiteral("btAdd"));
    btStorno = new QPushButton(Panel1);
    btStorno->setObjectName(QStringLiteral("btStorno"));

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Addtoexpression1 = PopupMenu1->addAction(QStringLiteral("Add to expression"));
    Addtoexpression1->setObjectName(QStringLiteral("Addtoexpression1"));
    Listofvalues1 = PopupMenu1->addAction(QStringLiteral("List of values"));
    Listofvalues1->setObjectName(QStringLiteral("Listofvalues1"));

    // Lower edge.
    paBut = named(new QWidget(this), "paBut");
    auto *butLayout = new QHBoxLayout(paBut);
    butLayout->setContentsMargins(0, 0, 0, 0);
    cbNames = new QCheckBox(paBut);
    cbNames->setObjectName(QStringLiteral("cbNames"));
    btTest = new QPushButton(paBut);
    btTest->setObjectName(QStringLiteral("btTest"));
    btOK = new QPushButton(paBut);
    btOK->setObjectName(QStringLiteral("btOK"));
    btCancel = new QPushButton(paBut);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    btHelp = new QPushButton(paBut);
    btHelp->setObjectName(QStringLiteral("btHelp"));
    for (QPushButton *b : {btTest, btOK, btCancel, btHelp, btAdd, btStorno})
        b->setAutoDefault(false);
    butLayout->addWidget(cbNames);
    butLayout->addStretch(1);
    butLayout->addWidget(btTest);
    butLayout->addWidget(btOK);
    butLayout->addWidget(btCancel);
    butLayout->addWidget(btHelp);

    auto *main = new QVBoxLayout(this);
    main->addWidget(paExp, 1);
    main->addWidget(paBody, 2);
    main->addWidget(paBut);
    resize(560, 440);

    // OK closes without testing the text; in this dialog the test runs only from btTest.
    connect(btOK, &QPushButton::clicked, this, [this] { SetModalResult(this, mrOk); });
    connect(btCancel, &QPushButton::clicked, this, [this] { SetModalResult(this, mrCancel); });
    connect(btHelp, &QPushButton::clicked, this, [this] { btHelpClick(); });
    connect(btTest, &QPushButton::clicked, this, [this] { btTestClick(); });
    connect(cbNames, &QCheckBox::clicked, this, [this] { cbNamesClick(); });
    connect(tvDB, &QTreeWidget::currentItemChanged, this, [this] { tvDBChange(); });
    connect(lvDB, &QTreeWidget::itemDoubleClicked, this, [this] { lvDBDblClick(); });
    connect(btAdd, &QPushButton::clicked, this, [this] { btAddClick(); });
    connect(btStorno, &QPushButton::clicked, this, [this] { btStornoClick(); });
    connect(Addtoexpression1, &QAction::triggered, this, [this] { Addtoexpression1Click(); });
    connect(Listofvalues1, &QAction::triggered, this, [this] { Listofvalues1Click(); });
    // Key preview: the form sees every key of its controls first (and the focus, mouse and double clicks of the
    // column list and the value box through the same filter).
    qApp->installEventFilter(this);
    // The filter goes in last because eventFilter uses lvDB and cb2 without a null check. The flag
    // tells the destructor that there is a filter to remove.
    FKeyPreview = true;
}

QString TFormixEditorF::Text(const QString &Key) const
{
    if (App)
        if (ComPtr<IMRLanguageManager> lm = App->LanguageManager())
            return lm->getText(Key);
    return Key;
}

// As a filter on the application it sees events of objects all over the program, so each case
// first checks the receiver. Keys count only for widgets whose window is this form: an open
// operator menu is a window of its own, so Escape there closes the menu and not the dialog.
bool TFormixEditorF::eventFilter(QObject *Watched, QEvent *Event)
{
    switch (Event->type()) {
    case QEvent::KeyPress:
        if (Watched->isWidgetType() && static_cast<QWidget *>(Watched)->window() == this && isVisible()) {
            bool handled = false;
            FormKeyDown(static_cast<QKeyEvent *>(Event)->key(), handled);
            if (handled)
                return true;
        }
        break;
    case QEvent::FocusIn:
        if (Watched == lvDB)
            lvDBEnter();
        break;
    case QEvent::MouseButtonPress:
        // Qt delivers mouse presses on a list to its viewport. The row under the pointer is made
        // current first, so that the popup menu acts on it; a press below the rows keeps the
        // current one. Returning true keeps the tree's own handling out.
        if (Watched == lvDB->viewport() && static_cast<QMouseEvent *>(Event)->button() == Qt::RightButton) {
            if (QTreeWidgetItem *row = lvDB->itemAt(static_cast<QMouseEvent *>(Event)->position().toPoint()))
                lvDB->setCurrentItem(row);
            lvDBMouseDown(static_cast<QMouseEvent *>(Event)->globalPosition().toPoint());
            return true;
        }
        break;
    case QEvent::MouseButtonDblClick:
        if (Watched == cb2 || (cb2->lineEdit() && Watched == cb2->lineEdit()))
            cb2DblClick();
        break;
    default:
        break;
    }
    return TFormEx::eventFilter(Watched, Event);
}

void TFormixEditorF::LoadTexts()
{
    setWindowTitle(Text(QStringLiteral("msFormixEditorCaption")));
    btAdd->setText(Text(QStringLiteral("btAdd")));
    btOK->setText(Text(QStringLiteral("btOK")));
    btCancel->setText(Text(QStringLiteral("btCancel")));
    btStorno->setText(Text(QStringLiteral("btCancel")));
    btHelp->setText(Text(QStringLiteral("btHelp")));
    btTest->setText(Text(QStringLiteral("msFormixEditorExpressionTest")));
    cbNames->setText(Text(QStringLiteral("msFormixEditorNames")));
    tbMat->setTitle(Text(QStringLiteral("caFormixEditorMatE")));
    tbRel->setTitle(Text(QStringLiteral("caFormixEditorRelE")));
    tbStr->setTitle(Text(QStringLiteral("caFormixEditorStrE")));
    tbDat->setTitle(Text(QStringLiteral("caFormixEditorDatE")));
    tbGra->setTitle(Text(QStringLiteral("caFormixEditorGraE")));
    tbSet->setTitle(Text(QStringLiteral("caFormixEditorSetE")));
}

// ---------------------------------------------------------------------------------------------------------------
// Operators

void TFormixEditorF::FillOperators()
{
    QListWidget *lists[6] = {stMat, stRel, stStr, stDat, stGra, stSet};
    try {
        ComPtr<IFormixHandler> handler = CoFormixHandler::Create();
        IMirelKernel *kernel = App ? App->Kernel() : nullptr;
        OleCheck(handler->setContext(ComPtr<IDispatch>(kernel)));
        for (int group = 1; group <= 6; ++group) {
            QListWidget *list = lists[group - 1];
            list->clear();
            QString lines;
            // A group that fails is left empty and the others are still read, whereas a failure of
            // the handler itself ends in the catch below.
            if (FAILED(handler->operatorList(0, 0, group, lines)))
                continue;
            // Each line is a name, a tab and a description. A line made of min(, a tab, Smallest
            // value and a carriage return gives the entry "min(" described as "Smallest value"; a
            // line without a tab is all name.
            for (const QString &line : lines.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
                QString entry = line;
                if (entry.endsWith(QLatin1Char('\r')))
                    entry.chop(1);
                const qsizetype tab = entry.indexOf(QLatin1Char('\t'));
                auto *item = new QListWidgetItem(tab < 0 ? entry : entry.left(tab), list);
                item->setData(DescriptionRole, tab < 0 ? QString() : entry.mid(tab + 1));
            }
        }
    } catch (const std::exception &) {
        // Without a handler the menus stay empty.
        DebugLogException(QStringLiteral("TFormixEditorF.FillOperators"));
    }
    for (int i = 0; i < 6; ++i)
        MeasureList(i, lists[i]);
}

// Turns the list the delegate hands over into its position in NameWidths; -1 for a foreign list
// makes stMatDrawItem draw nothing.
int TFormixEditorF::ListIndex(const QListWidget *List) const
{
    const QListWidget *lists[6] = {stMat, stRel, stStr, stDat, stGra, stSet};
    for (int i = 0; i < 6; ++i)
        if (lists[i] == List)
            return i;
    return -1;
}

// Fixes the size of a list and its menu from the widest name in bold and the widest description in
// the plain font, plus the width of "WWW". 30 entries show 24 rows and a scroll bar; an empty list
// still gets the height of one row. The name width is kept for stMatDrawItem.
void TFormixEditorF::MeasureList(int Index, QListWidget *List)
{
    const QFont normal = List->font();
    const QFontMetrics bold(BoldOf(normal));
    const QFontMetrics plain(normal);
    int names = 0, descriptions = 0;
    for (int i = 0; i < List->count(); ++i) {
        names = std::max(names, bold.horizontalAdvance(List->item(i)->text()));
        descriptions = std::max(descriptions, plain.horizontalAdvance(List->item(i)->data(DescriptionRole).toString()));
    }
    NameWidths[Index] = names;
    int width = plain.horizontalAdvance(QStringLiteral("WWW")) + names + descriptions;
    const int shown = std::min(List->count(), OperatorRowsShown);
    if (List->count() > shown)
        width += List->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    List->setFixedWidth(width + 2 * List->frameWidth());
    List->setFixedHeight(std::max(1, shown) * stMatMeasureHeight(List) + 2 * List->frameWidth());
    if (auto *menu = qobject_cast<QMenu *>(List->parentWidget()))
        menu->setFixedWidth(List->width() + 8);
}

int TFormixEditorF::stMatMeasureHeight(QListWidget *List) const
{
    return RowHeight(List->font());
}

int TFormixEditorF::stMatMeasureWidth(QListWidget *List) const
{
    return List->viewport()->width();
}

void TFormixEditorF::stMatDrawItem(QListWidget *List, QPainter &Painter, const QStyleOptionViewItem &Option, int Row) const
{
    QListWidgetItem *item = List->item(Row);
    const int index = ListIndex(List);
    if (!item || index < 0)
        return;
    Painter.save();
    const bool selected = Option.state & QStyle::State_Selected;
    Painter.fillRect(Option.rect, Option.palette.brush(selected ? QPalette::Highlight : QPalette::Base));
    Painter.setPen(Option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    const QFont normal = Option.font;
    const QRect r = Option.rect;
    Painter.setFont(BoldOf(normal));
    Painter.drawText(r.adjusted(5, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, item->text());
    Painter.setFont(normal);
    // Descriptions of all rows start in one column, behind the widest bold name found by
    // MeasureList and a gap of the width of "WWW".
    const int x = 5 + NameWidths[index] + QFontMetrics(normal).horizontalAdvance(QStringLiteral("WWW"));
    Painter.drawText(r.adjusted(x, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, item->data(DescriptionRole).toString());
    Painter.setPen(Option.palette.color(QPalette::Light));
    Painter.drawLine(r.bottomLeft(), r.bottomRight());
    Painter.restore();
}

// The list is a widget inside the menu, so a click on it does not close the menu by itself; that
// is done here after the insertion. A row of -1 or beyond the end is ignored.
void TFormixEditorF::stMatClick(QListWidget *List, int Row)
{
    if (!List || Row < 0 || Row >= List->count())
        return;
    InsertText(List->item(Row)->text());
    if (auto *menu = qobject_cast<QMenu *>(List->parentWidget()))
        menu->close();
}

// Replaces the selection, if any. A value with a bracket leaves the cursor right behind the first
// "(": in "round(,)" inserted at position 10 the bracket has offset 5, so the cursor goes to 10 +
// 5 + 1 = 16. Other values get a blank after them so that the next insertion stays apart.
void TFormixEditorF::InsertText(const QString &Value)
{
    QTextCursor cursor = meExpression->textCursor();
    const int start = std::min(cursor.selectionStart(), cursor.selectionEnd());
    const qsizetype bracket = Value.indexOf(QLatin1Char('('));
    if (bracket >= 0) {
        cursor.insertText(Value);
        cursor.setPosition(start + int(bracket) + 1);
    } else {
        cursor.insertText(Value + QLatin1Char(' '));
    }
    meExpression->setTextCursor(cursor);
}

// ---------------------------------------------------------------------------------------------------------------
// Opening

bool TFormixEditorF::Execute(QString &Value)
{
    LoadTexts();
    if (App)
        if (TImageList_ *images = App->Images())
            tvDB->setIconSize(images->SmallImages.Size());
    FillOperators();
    // The fifth operator group stays out of reach for an outside table and a model, although its
    // list has been filled.
    if (OutsideTable || ModelNode >= 0)
        tbGra->menuAction()->setVisible(false);
    QString text = Value;
    // A blank at the end keeps inserted text apart from the existing expression; trimmed() takes
    // it off again. "a+b" is shown as "a+b " and returned as "a+b".
    if (!text.isEmpty() && !text.endsWith(QLatin1Char(' ')))
        text += QLatin1Char(' ');
    meExpression->setPlainText(text);
    meExpression->moveCursor(QTextCursor::End);
    FillDataPanel();
    meExpression->setFocus();
    if (ShowModal(this) != mrOk)
        return false;
    Value = meExpression->toPlainText().trimmed();
    return true;
}

// Picks the first context that is set, the data item before the others. With none, or with an
// outside table that is no recordset, the data panel is hidden and the dialog becomes an
// expression box with menus and buttons.
void TFormixEditorF::FillDataPanel()
{
    if (DataItem) {
        BuildDataItemTree();
        return;
    }
    if (OutsideTable) {
        if (ComPtr<IADORecordset> recordset = OutsideTable.query<IADORecordset>()) {
            BuildOutsideTableTree(recordset);
            return;
        }
    } else if (ModelNode >= 0) {
        BuildModelTree();
        return;
    }
    paBody->setVisible(false);
    // The body has twice the stretch of the expression area, so twice the height of paExp is taken
    // off, down to no less than 120: 440 with paExp at 130 gives 180, with paExp at 170 it would
    // be 100 and becomes 120.
    resize(width(), std::max(120, height() - 2 * paExp->height()));
}

ComPtr<IMRModels> TFormixEditorF::Models() const
{
    return App ? App->GetModels().query<IMRModels>() : ComPtr<IMRModels>();
}

QString TFormixEditorF::TableImage(IProjectDataItem *Item) const
{
    // Without an item the type counts as -1 and gives the plain table image, as an unknown
    // geometry type does. Types go in pairs, 1 and 4, 2 and 5, 3 and 6; only the first pair is
    // split further, by IsTextTable.
    switch (Item ? Item->GetGeometryType() : -1) {
    case 1:
    case 4:
        return Item->IsTextTable() ? QStringLiteral("_dbText") : QStringLiteral("_dbPoint");
    case 2:
    case 5:
        return QStringLiteral("_dbLine");
    case 3:
    case 6:
        return QStringLiteral("_dbArea");
    default:
        return QStringLiteral("_table");
    }
}

// Stores the address of Data in the node and hands ownership to FNodes. The address is read before
// the move and stays valid when FNodes grows, as only the owning pointers move. It ends when
// FNodes is cleared, so the builders clear the tree first. A null Parent makes a top-level node.
QTreeWidgetItem *TFormixEditorF::AddNode(QTreeWidgetItem *Parent, const QString &Caption, const QString &Image,
                                         std::unique_ptr<TDBNode> Data)
{
    auto *node = Parent ? new QTreeWidgetItem(Parent) : new QTreeWidgetItem(tvDB);
    node->setText(0, Caption);
    node->setData(0, NodeRole, QVariant::fromValue<void *>(Data.get()));
    node->setData(0, Qt::UserRole + 1, Image);
    if (App)
        if (TImageList_ *images = App->Images()) {
            QIcon icon;
            if (images->GetIcon(Image, icon))
                node->setIcon(0, icon);
        }
    FNodes.push_back(std::move(Data));
    return node;
}

// Adds the node and then its children, depth first. The builders start at depth 1, so levels 1 to
// 32 are added and a model that leads back to itself ends there. A failing call throws and leaves
// the nodes added so far to the builder's catch.
void TFormixEditorF::AddModelNode(QTreeWidgetItem *Parent, const ComPtr<IMRModel> &Model, qint32 Node, int Depth)
{
    if (Depth > MaxModelDepth)
        return;
    QString caption, image = QStringLiteral("_table");
    if (cbNames->isChecked()) {
        caption = NodeText(Model, Node, MODELNODE_DISPLAYNAME);
    } else {
        caption = NodeText(Model, Node, MODELNODE_TABLENAME);
        IProjectDataTree *tree = App ? App->ProjectDataTree() : nullptr;
        if (IProjectDataItem *item = tree ? tree->FindTable(caption) : nullptr) {
            caption = item->GetCaption();
            image = TableImage(item);
        }
    }
    auto data = std::make_unique<TDBNode>();
    data->IsModel = true;
    data->Node = Node;
    // The reference keeps the model alive as long as the record exists; InsertColumnRef and
    // OpenValues ask it later.
    data->Model = Model;
    QTreeWidgetItem *node = AddNode(Parent, caption, image, std::move(data));
    qint32 count = 0;
    OleCheck(Model->childCount(Node, count));
    for (qint32 i = 0; i < count; ++i) {
        qint32 child = -1;
        OleCheck(Model->child(Node, i, child));
        AddModelNode(node, Model, child, Depth + 1);
    }
}

// Serves the switch of names only. With just an outside table nothing is rebuilt; its tree has no
// second kind of name and cbNames is hidden there.
void TFormixEditorF::BuildTree()
{
    if (ModelNode >= 0)
        BuildModelTree();
    else if (DataItem)
        BuildDataItemTree();
}

void TFormixEditorF::BuildDataItemTree()
{
    // Held back until the tree stands: tvDBChange would otherwise run on changes of the current
    // item while nodes and records are being replaced. The signals come back just before the first
    // node is made current, which is what fills the column list.
    QSignalBlocker block(tvDB);
    tvDB->clear();
    lvDB->clear();
    FNodes.clear();
    ComPtr<ITSimpleFeatureTable> table = DataItem ? DataItem->GetEntry().query<ITSimpleFeatureTable>() : ComPtr<ITSimpleFeatureTable>();
    if (!table)
        return;
    const QString caption = DataItem->GetCaption();
    const QString image = TableImage(DataItem);
    bool made = false;
    if (ComPtr<IMRModels> models = Models()) {
        try {
            const QString tableName = table->name();
            qint32 count = 0;
            OleCheck(models->count(count));
            for (qint32 i = 0; i < count; ++i) {
                ComPtr<IMRModel> model;
                OleCheck(models->item(i, model));
                if (!model)
                    continue;
                QString source, name;
                OleCheck(model->sourceName(source));
                // Each model built on this table gets its own top node, captioned for example
                // "Roads - Owners". Models with another source are skipped.
                if (source != tableName)
                    continue;
                OleCheck(model->name(name));
                // The top node stands for the table itself. IsModel is not set on it, so
                // tvDBChange reads the columns from the data item, and a reference from it is a
                // plain "@" and column.
                auto data = std::make_unique<TDBNode>();
                data->Model = model;
                QTreeWidgetItem *root = AddNode(nullptr, caption + QStringLiteral(" - ") + name, image, std::move(data));
                // Set before the children are read: if one of them fails, the node just added
                // stays and no second one without a model is added below.
                made = true;
                qint32 rootNode = -1, children = 0;
                OleCheck(model->rootNode(rootNode));
                OleCheck(model->childCount(rootNode, children));
                for (qint32 c = 0; c < children; ++c) {
                    qint32 child = -1;
                    OleCheck(model->child(rootNode, c, child));
                    AddModelNode(root, model, child, 1);
                }
            }
        } catch (const std::exception &) {
            // A model that does not answer: what was built stays.
            DebugLogException(QStringLiteral("TFormixEditorF.BuildDataItemTree"));
        }
    }
    if (!made)
        AddNode(nullptr, caption, image, std::make_unique<TDBNode>());
    tvDB->expandAll();
    block.unblock();
    tvDB->setCurrentItem(tvDB->topLevelItem(0));
}

void TFormixEditorF::BuildModelTree()
{
    QSignalBlocker block(tvDB);
    tvDB->clear();
    lvDB->clear();
    FNodes.clear();
    if (ComPtr<IMRModels> models = Models()) {
        try {
            qint32 count = 0;
            OleCheck(models->count(count));
            for (qint32 i = 0; i < count; ++i) {
                ComPtr<IMRModel> model;
                OleCheck(models->item(i, model));
                QString name;
                if (!model || FAILED(model->name(name)) || !AnsiSameText(name, ModelName))
                    continue;
                qint32 rootNode = -1, children = 0;
                OleCheck(model->rootNode(rootNode));
                OleCheck(model->childCount(rootNode, children));
                for (qint32 c = 0; c < children; ++c) {
                    qint32 child = -1;
                    OleCheck(model->child(rootNode, c, child));
                    // The node is looked for only among the direct children of the model's root.
                    // It becomes the single top node; when it is not there, the tree stays empty
                    // and so does the column list.
                    if (child == ModelNode) {
                        AddModelNode(nullptr, model, child, 1);
                        break;
                    }
                }
                break;
            }
        } catch (const std::exception &) {
            // A model that does not answer: what was built stays.
            DebugLogException(QStringLiteral("TFormixEditorF.BuildModelTree"));
        }
    }
    tvDB->expandAll();
    block.unblock();
    if (tvDB->topLevelItemCount() > 0)
        tvDB->setCurrentItem(tvDB->topLevelItem(0));
}

void TFormixEditorF::BuildOutsideTableTree(const ComPtr<IADORecordset> &Recordset)
{
    QSignalBlocker block(tvDB);
    cbNames->setVisible(false);
    tvDB->clear();
    lvDB->clear();
    FNodes.clear();
    QString source;
    try {
        source = AnsiUpperCase(Recordset->Source());
    } catch (const std::exception &) {
        source.clear();
    }
    if (source.isEmpty())
        source = QStringLiteral("External table");
    QTreeWidgetItem *root = AddNode(nullptr, source, QStringLiteral("_table"), std::make_unique<TDBNode>());
    tvDB->setCurrentItem(root);
    try {
        ComPtr<IADOFields> fields = Recordset->Fields();
        const qint32 count = fields ? fields->Count() : 0;
        for (qint32 i = 0; i < count; ++i) {
            ComPtr<IADOField> field = fields->Item(OleVariant(i));
            AddColumn(field->Name(), DBTypeToVarType(NormalizeADOType(field->Type()), field->Precision(), field->NumericScale()), i);
        }
    } catch (const std::exception &) {
        // The columns read so far stay.
        DebugLogException(QStringLiteral("TFormixEditorF.BuildOutsideTableTree"));
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Columns

TFormixEditorF::TDBNode *TFormixEditorF::NodeData(const QTreeWidgetItem *Node) const
{
    return Node ? static_cast<TDBNode *>(Node->data(0, NodeRole).value<void *>()) : nullptr;
}

// Shows the name in capitals but keeps the given spelling under ColumnNameRole: references use the
// capitals, the query in OpenValues the original.
void TFormixEditorF::AddColumn(const QString &Name, qint32 VarType, qint32 Index)
{
    auto *row = new QTreeWidgetItem(lvDB);
    row->setText(0, AnsiUpperCase(Name));
    const QString key = ColumnTypeKey(VarType);
    row->setText(1, key.isEmpty() ? QStringLiteral("???") : Text(key));
    row->setData(0, ColumnIndexRole, Index);
    row->setData(0, ColumnNameRole, Name);
}

void TFormixEditorF::tvDBChange()
{
    // The columns of an outside recordset were added by BuildOutsideTableTree; clearing them here
    // would lose them, as nothing below reads them again.
    if (OutsideTable && OutsideTable.query<IADORecordset>())
        return;
    lvDB->clear();
    TDBNode *data = NodeData(tvDB->currentItem());
    if (!data)
        return;
    try {
        if (data->IsModel) {
            ComPtr<IMRModels> models = Models();
            ComPtr<IMRModel> model;
            if (!models || FAILED(models->modelOfNode(data->Node, model)) || !model)
                return;
            OleVariant names, types, sizes;
            OleCheck(model->nodeColumns(data->Node, names, types, sizes));
            // Names and types must come as arrays of strings and integers, sizes as any array, and
            // all of one length; otherwise no column is shown, since the loop reads the three side
            // by side.
            if (names.VType() != (varArray | varOleStr) || types.VType() != (varArray | varInteger) || !sizes.IsArray())
                return;
            const qint32 count = names.ElementCount();
            if (count <= 0 || types.ElementCount() != count || sizes.ElementCount() != count)
                return;
            for (qint32 i = 0; i < count; ++i) {
                const QString name = names.GetElement(names.LowBound() + i).AsString();
                const qint32 type = types.GetElement(types.LowBound() + i).AsInteger();
                const quint32 size = sizes.GetElement(sizes.LowBound() + i).AsLongWord();
                // One size value packs the precision into the low 16 bits and the scale into the
                // high 16: 0x0002000A is precision 10 and scale 2.
                AddColumn(name, DBTypeToVarType(NormalizeADOType(type), qint32(size & 0xFFFF), qint32(size >> 16)), i);
            }
        } else if (DataItem) {
            ComPtr<ITSimpleFeatureTable> table = DataItem->GetEntry().query<ITSimpleFeatureTable>();
            if (!table)
                return;
            ComPtr<ITDataSet> dataSet = CoTDataSet::Create();
            dataSet->open(table);
            const qint32 count = dataSet->fieldCount();
            for (qint32 i = 0; i < count; ++i) {
                const TDataField field = dataSet->field(i);
                const qint32 varType = DBTypeToVarType(field.Type, field.Precision, field.Scale);
                // Unnamed fields and types without a caption are skipped. The index stays that of
                // the field, so the stored numbers may have gaps.
                if (!field.Name.isEmpty() && (varType == 3 || varType == 5 || varType == 7 || varType == 8 || varType == 11))
                    AddColumn(field.Name, varType, i);
            }
            dataSet->close();
        }
    } catch (const std::exception &) {
        // A node or table that does not answer: the rows read so far stay.
        DebugLogException(QStringLiteral("TFormixEditorF.tvDBChange"));
    }
}

void TFormixEditorF::cbNamesClick()
{
    BuildTree();
}

void TFormixEditorF::InsertColumnRef()
{
    QTreeWidgetItem *row = lvDB->currentItem();
    QTreeWidgetItem *node = tvDB->currentItem();
    if (!row || !node || !row->isSelected())
        return;
    const QString column = row->text(0);
    try {
        // References come in three forms. Column NAME gives "@NAME" on a top node. Below it, with
        // model Own and node reference A.B, a data item gives "@(Own)A.B.NAME", as several models
        // may start from its table; within a model the model's name and the first part are left
        // out, giving "@B.NAME".
        if (!node->parent()) {
            InsertText(QLatin1Char('@') + column);
            return;
        }
        TDBNode *data = NodeData(node);
        if (!data || !data->IsModel || !data->Model)
            return;
        const QString reference = NodeText(data->Model, data->Node, MODELNODE_REFERENCE);
        if (ModelNode < 0) {
            QString name;
            OleCheck(data->Model->name(name));
            InsertText(QStringLiteral("@(") + name + QLatin1Char(')') + reference + QLatin1Char('.') + column);
        } else {
            InsertText(QLatin1Char('@') + AfterFirstDot(reference) + QLatin1Char('.') + column);
        }
    } catch (const std::exception &) {
        // A node that does not answer inserts nothing.
        DebugLogException(QStringLiteral("TFormixEditorF.InsertColumnRef"));
    }
}

void TFormixEditorF::lvDBDblClick()
{
    InsertColumnRef();
}

void TFormixEditorF::Addtoexpression1Click()
{
    InsertColumnRef();
}

void TFormixEditorF::lvDBEnter()
{
    Panel1->setVisible(false);
}

void TFormixEditorF::lvDBMouseDown(const QPoint &Position)
{
    if (!lvDB->currentItem() || !tvDB->currentItem())
        return;
    if (App)
        if (ComPtr<IMRLanguageManager> lm = App->LanguageManager()) {
            Addtoexpression1->setText(lm->getText(QStringLiteral("miAddNameToExpression")));
            Listofvalues1->setText(lm->getText(QStringLiteral("miListValuesExpression")));
        }
    PopupMenu1->popup(Position);
}

// Enter inserts the column while lvDB has the focus and a selected row, and otherwise closes with
// OK. Keys marked as handled do not reach the control, so Enter breaks no line in meExpression.
void TFormixEditorF::FormKeyDown(int Key, bool &Handled)
{
    if (Key == Qt::Key_Escape) {
        Handled = true;
        SetModalResult(this, mrCancel);
    } else if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
        Handled = true;
        QWidget *focused = focusWidget();
        const bool inColumns = focused && (focused == lvDB || lvDB->isAncestorOf(focused));
        if (inColumns && lvDB->currentItem() && lvDB->currentItem()->isSelected())
            InsertColumnRef();
        else
            SetModalResult(this, mrOk);
    }
}

void TFormixEditorF::btHelpClick()
{
    ApplicationHelpContext(FormixEditorHelpContext);
}

// ---------------------------------------------------------------------------------------------------------------
// List of values

ComPtr<IADORecordset> TFormixEditorF::OpenValues(QTreeWidgetItem *Node, const QString &Column, bool &OneColumn)
{
    // OneColumn tells the caller that the recordset was made for this one column, so its single
    // field may be used whatever its name. An empty result means there is nothing to read;
    // failures are thrown to Listofvalues1Click.
    OneColumn = false;
    TDBNode *data = NodeData(Node);
    // This is the caller's own recordset and not a copy, so reading the values moves its cursor.
    if (OutsideTable && !Node->parent())
        return OutsideTable.query<IADORecordset>();
    if (data && data->IsModel && data->Model) {
        // A model node brings its own connection, so a new one is opened for it and not the
        // kernel's used; connecting and running the statement may each take up to 60 seconds.
        const QString connectionString = NodeText(data->Model, data->Node, MODELNODE_CONNECTION);
        const QString table = AfterFirstDot(NodeText(data->Model, data->Node, MODELNODE_TABLENAME));
        ComPtr<IADOConnection> connection = CoADOConnection::Create();
        connection->SetConnectionTimeout(60);
        connection->Open(connectionString, QString(), QString(), -1);
        ComPtr<IADOCommand> command = CoADOCommand::Create();
        command->SetActiveConnection(connection);
        command->SetCommandTimeout(60);
        command->SetCommandType(adCmdText);
        // Names from the model are data, never statement text: both are quoted as identifiers.
        command->SetCommandText(QStringLiteral("Select ") + QuoteIdentifier(Column) + QStringLiteral(" from ") +
                                QuoteIdentifier(table, true));
        OneColumn = true;
        return command->Execute();
    }
    ComPtr<ITSimpleFeatureTable> table = DataItem ? DataItem->GetEntry().query<ITSimpleFeatureTable>() : ComPtr<ITSimpleFeatureTable>();
    IMirelKernel *kernel = App ? App->Kernel() : nullptr;
    if (!table || !kernel)
        return {};
    ComPtr<IUnknown> connection = kernel->connection();
    if (!connection)
        return {};
    ComPtr<IADORecordset> recordset = CoADORecordset::Create();
    recordset->Open(OleVariant(table->cacheName()), OleVariant(connection), adOpenDynamic, adLockReadOnly, adCmdTableDirect);
    return recordset;
}

void TFormixEditorF::Listofvalues1Click()
{
    QTreeWidgetItem *row = lvDB->currentItem();
    QTreeWidgetItem *node = tvDB->currentItem();
    if (!row || !node)
        return;
    const QString column = row->text(0);
    ComPtr<IADORecordset> recordset;
    bool oneColumn = false;
    try {
        // The original spelling goes into the query, while the capitals in column serve the search
        // for the field, which ignores case.
        recordset = OpenValues(node, row->data(0, ColumnNameRole).toString(), oneColumn);
    } catch (const Exception &e) {
        MessageBox(this, e.Message(), QString(), MB_ICONERROR);
        return;
    } catch (const std::exception &e) {
        MessageBox(this, QString::fromUtf8(e.what()), QString(), MB_ICONERROR);
        return;
    }
    if (!recordset)
        return;

    ComPtr<IMRLanguageManager> lm = App ? App->LanguageManager() : ComPtr<IMRLanguageManager>();
    // -1 stands for an unknown count, whether ADO reports it that way or the call fails.
    qint64 count = -1;
    try {
        count = recordset->RecordCount();
    } catch (const std::exception &) {
        count = -1;
    }
    QString question;
    // The question comes from 10 001 records on, or when the count is unknown; exactly 10 000 are
    // read without asking. Any answer but Yes ends here, before a value is read.
    if (count > 10000)
        question = lm ? lm->getText(QStringLiteral("msFDFSearchValues")) : FallbackSearchValues;
    else if (count < 0)
        question = lm ? lm->getText(QStringLiteral("msFDFNoRecordCount")) : FallbackNoRecordCount;
    if (!question.isEmpty()) {
        const QString title = lm ? lm->getText(QStringLiteral("txAttention")) : FallbackAttention;
        if (MessageBox(this, question, title, MB_YESNO | MB_ICONQUESTION) != IDYES)
            return;
    }

    TVariantList values;
    // Texts already listed, so that a large table is read in one pass (what the folding misses, SortUnique drops).
    values.AllowDuplicates = true;
    QSet<QString> listed;
    {
        TBusyCursor busy;
        // The bar runs from 0 to count - 1 and is shown only with a known count above 0. With 10
        // records the range is 0 to 9, and at the tenth the value is held at 9. Counts beyond the
        // range of int are capped.
        if (count > 0) {
            pb1->setRange(0, int(std::min<qint64>(count - 1, std::numeric_limits<int>::max())));
            pb1->setValue(0);
            pb1->setVisible(true);
        }
        try {
            recordset->MoveFirst();
            ComPtr<IADOFields> fields = recordset->Fields();
            ComPtr<IADOField> field;
            for (qint32 i = 0; fields && i < fields->Count(); ++i) {
                ComPtr<IADOField> f = fields->Item(OleVariant(i));
                if (AnsiSameText(f->Name(), column)) {
                    field = f;
                    break;
                }
            }
            // The statement selects the one column; a driver may spell its name differently (without quotes).
            if (!field && oneColumn && fields && fields->Count() == 1)
                field = fields->Item(OleVariant(0));
            if (field) {
                const qint32 type = field->Type();
                const bool isText = type == adBSTR || type == adChar || type == adWChar || type == adVarWChar;
                TDotDecimal dot;
                qint64 n = 0;
                while (!recordset->EOF_()) {
                    OleVariant value = field->Value();
                    if (value.BaseType() == varCurrency)
                        value = OleVariant(value.AsDouble());
                    QString text = VarToStr(value);
                    if (isText) {
                        // Fixed-length text columns pad with blanks: "AB  " is listed as "AB".
                        // Blanks in front stay, and the cut comes before the key is made, so that
                        // padded and unpadded forms count as one.
                        qsizetype end = text.size();
                        while (end > 0 && text.at(end - 1) == QLatin1Char(' '))
                            --end;
                        text.truncate(end);
                    }
                    // Spellings that differ only in case share an entry, and the first one read is
                    // kept: after "Oak", "OAK" is passed over.
                    const QString key = text.toCaseFolded();
                    if (!listed.contains(key)) {
                        listed.insert(key);
                        values.Add(text, value);
                    }
                    recordset->MoveNext();
                    if (++n % 5 == 0)
                        pb1->setValue(int(std::min<qint64>(n, pb1->maximum())));
                }
            }
        } catch (const std::exception &) {
            // The values read so far stay.
            DebugLogException(QStringLiteral("TFormixEditorF.Listofvalues1Click - reading the values"));
        }
        // Reached after a read error as well, so the bar goes away and the values gathered so far
        // are offered.
        pb1->setVisible(false);
        values.SortUnique();
        values.SortByValue();
        // The panel covers the tree exactly. The combo box takes the space above the buttons,
        // which share the width with a gap of 4: with w at 200, btAdd is 98 wide and btStorno
        // starts at 102.
        Panel1->setGeometry(tvDB->geometry());
        const int w = std::max(20, Panel1->width() - 10);
        const int bh = btAdd->sizeHint().height();
        cb2->setGeometry(0, 0, w, std::max(bh, Panel1->height() - bh - 4));
        btAdd->setGeometry(0, Panel1->height() - bh, w / 2 - 2, bh);
        btStorno->setGeometry(w / 2 + 2, Panel1->height() - bh, w - w / 2 - 2, bh);
        cb2->clear();
        for (int i = 0; i < values.Count(); ++i)
            cb2->addItem(values.Strings(i));
        // Filling the box puts the first value into its edit line; emptied, no value goes into the
        // expression until the user chooses or types one.
        cb2->setEditText(QString());
        Panel1->raise();
        Panel1->setVisible(true);
        // With the focus taken from lvDB, going back to the columns raises a focus event that
        // hides the panel.
        cb2->setFocus();
    }
}

void TFormixEditorF::btAddClick()
{
    InsertText(cb2->currentText());
    Panel1->setVisible(false);
}

void TFormixEditorF::cb2DblClick()
{
    btAddClick();
}

void TFormixEditorF::btStornoClick()
{
    Panel1->setVisible(false);
}

// ---------------------------------------------------------------------------------------------------------------
// Test

void TFormixEditorF::btTestClick()
{
    try {
        ComPtr<IFormixHandler> handler;
        const QString text = meExpression->toPlainText();
        HRESULT prepared;
        if (OutsideTable)
            prepared = PrepareFormixHandlerForExtTable(App, OutsideTable, text, handler);
        else if (ModelNode == -1)
            prepared = PrepareFormixHandlerForDataItem(App, DataItem, text, handler);
        else
            prepared = PrepareFormixHandlerForModel(App, ModelName, ModelNode, handler, text);
        // Ends without a message when no handler could be prepared for the context; only S_OK
        // counts, not other success codes.
        if (prepared != S_OK || !handler)
            return;
        qint32 result = 0;
        OleCheck(handler->test(0, 0, result));
        // Zero and above mean the expression reads; below zero the handler is asked for text, code
        // and place of the error.
        if (result >= 0) {
            MessageBox(this, Text(QStringLiteral("msFormixEditorCorrectExpression")), Text(QStringLiteral("txInformation")),
                       MB_ICONINFORMATION);
            return;
        }
        QString message;
        OleCheck(handler->lastErrorText(message));
        if (message.isEmpty()) {
            qint32 code = 0;
            OleCheck(handler->lastErrorCode(code));
            // Without a text the code is shown in hexadecimal with ten digits: code 0x80004005
            // becomes "$0080004005" behind the word for error.
            message = Text(QStringLiteral("txError")) + QLatin1Char('$') + IntToHex(quint32(code), 10);
        }
        qint32 position = 0, length = 0;
        OleCheck(handler->errorPosition(position));
        OleCheck(handler->errorLength(length));
        MessageBox(this, message, QString(), MB_ICONERROR);
        QTextCursor cursor = meExpression->textCursor();
        const int size = meExpression->document()->characterCount() - 1;
        // The handler's positions are taken as counted from 1, the editor's from 0; at 0 or below
        // the start of the selection serves instead. Position 4 with length 3 selects 3 to 6.
        // characterCount includes the closing paragraph mark, hence the 1 taken off, and the
        // clamps keep both ends within the text.
        const int start = std::clamp(position > 0 ? position - 1 : cursor.selectionStart(), 0, size);
        cursor.setPosition(start);
        cursor.setPosition(std::clamp(start + std::max(0, length), 0, size), QTextCursor::KeepAnchor);
        meExpression->setTextCursor(cursor);
        meExpression->setFocus();
    } catch (...) {
        MessageBox(this, Text(QStringLiteral("txUnknownError")), QString(), MB_ICONERROR);
    }
}

// Answers false only for an expression whose test reports an error or throws. What cannot be
// tested, for lack of a table or a handler, passes as true. Position is handed on as the handler
// gives it, without the shift to an editor position that btTestClick makes.
bool TestExpressionOnDataItem(IProjectHost *Application, IProjectDataItem *Item, const QString &Text,
                              QString &Message, qint32 &Position, qint32 &Length)
{
    Message.clear();
    Position = Length = 0;
    const ComPtr<IUnknown> entry = Item ? Item->GetEntry() : ComPtr<IUnknown>();
    if (!entry || !entry.query<ITSimpleFeatureTable>())
        return true;
    const auto text = [Application](const char *Key) {
        if (Application)
            if (ComPtr<IMRLanguageManager> lm = Application->LanguageManager())
                return lm->getText(QLatin1String(Key));
        return QString::fromLatin1(Key);
    };
    try {
        ComPtr<IFormixHandler> handler;
        if (PrepareFormixHandlerForDataItem(Application, Item, Text, handler) != S_OK || !handler)
            return true;
        qint32 result = 0;
        OleCheck(handler->test(0, 0, result));
        if (result >= 0)
            return true;
        OleCheck(handler->lastErrorText(Message));
        if (Message.isEmpty()) {
            qint32 code = 0;
            OleCheck(handler->lastErrorCode(code));
            Message = text("txError") + QLatin1Char('$') + IntToHex(quint32(code), 10);
        }
        OleCheck(handler->errorPosition(Position));
        OleCheck(handler->errorLength(Length));
    } catch (...) {
        DebugLogException(QStringLiteral("TestExpressionOnDataItem"));
        Message = text("txUnknownError");
    }
    return false;
}

// ---------------------------------------------------------------------------------------------------------------
// Creators

bool EditExpressionForDataItem(QWidget *Owner, IProjectHost *Application, QString &Text, IProjectDataItem *Item)
{
    TFormixEditorF form(Owner, Application);
    // The context has to be set before Execute, which builds the data panel from it; a null item
    // hides the panel.
    form.DataItem = Item;
    return form.Execute(Text);
}

bool EditExpressionForOutsideTable(QWidget *Owner, IProjectHost *Application, QString &Text,
                                   const ComPtr<IUnknown> &OutsideTable)
{
    TFormixEditorF form(Owner, Application);
    form.OutsideTable = OutsideTable;
    return form.Execute(Text);
}

bool EditExpressionForModel(QWidget *Owner, IProjectHost *Application, QString &Text, qint32 ModelNode,
                            const QString &ModelName)
{
    TFormixEditorF form(Owner, Application);
    form.ModelName = ModelName;
    // Needs a node of 0 or more: with -1 the form would behave as if no model were given.
    form.ModelNode = ModelNode;
    return form.Execute(Text);
}
