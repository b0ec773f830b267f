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

constexpr qint32 HourGlassCursor = -11;
constexpr int MaxUniqueValues = 150;
const QString LogSource = QStringLiteral("IMirel32");

template<class W> W *Named(W *Widget, const char *Name)
{
    Widget->setObjectName(QLatin1String(Name));
    return Widget;
}

QString FailureText(const std::exception &E)
{
    if (const auto *e = dynamic_cast<const Exception *>(&E))
        return e->Message();
    return QString::fromUtf8(E.what());
}

// The application's hourglass for the length of a scope.
class THourGlass {
public:
    explicit THourGlass(IColorTransferApplication *Application) : FApplication(Application)
    {
        if (FApplication)
            FApplication->PushCursor(HourGlassCursor);
    }
    ~THourGlass()
    {
        if (FApplication)
            FApplication->PopCursor();
    }

private:
    IColorTransferApplication *FApplication;
};

// A reference to a named expression: ">name<" of at least two characters.
bool IsExpressionRefText(const QString &Text)
{
    return Text.size() >= 2 && Text.startsWith(QLatin1Char('>')) && Text.endsWith(QLatin1Char('<'));
}

QLabel *TitleLabel(QWidget *Parent, const char *Name)
{
    auto *label = Named(new QLabel(Parent), Name);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

QLabel *WrappedLabel(QWidget *Parent, const char *Name)
{
    auto *label = Named(new QLabel(Parent), Name);
    label->setWordWrap(true);
    return label;
}

} // namespace

TColTrfWF::TColTrfWF(QWidget *Owner, IColorTransferApplication *AApplication)
    : QDialog(Owner), Application(AApplication)
{
    setObjectName(QStringLiteral("ColTrfWF"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    LanguageManager = Application ? Application->LanguageManager() : nullptr;
    DataSet = CoTDataSet::Create();
    Converter = CoDataConvertMR::Create();

    laPicture = Named(new QLabel(this), "laPicture");
    laPicture->setFixedWidth(100);
    laPicture->setAutoFillBackground(true);
    QPalette strip = laPicture->palette();
    strip.setColor(QPalette::Window, QColor(0x30, 0x60, 0xA0));
    laPicture->setPalette(strip);
    nbCTW = Named(new QStackedWidget(this), "nbCTW");

    // Page 0: name and source.
    auto *page0 = new QWidget(nbCTW);
    laTitle0 = TitleLabel(page0, "laTitle0");
    laIntro0 = WrappedLabel(page0, "laIntro0");
    laNameRule = WrappedLabel(page0, "laNameRule");
    laDescrRule = WrappedLabel(page0, "laDescrRule");
    laSource = WrappedLabel(page0, "laSource");
    laName = Named(new QLabel(page0), "laName");
    laDescr = Named(new QLabel(page0), "laDescr");
    eName = Named(new QLineEdit(page0), "eName");
    eDescr = Named(new QLineEdit(page0), "eDescr");
    laName->setBuddy(eName);
    laDescr->setBuddy(eDescr);
    sb11 = Named(new QToolButton(page0), "sb11");
    sb12 = Named(new QToolButton(page0), "sb12");
    sb11->setText(QStringLiteral("..."));
    sb12->setText(QStringLiteral("..."));
    rbByDBField = Named(new QRadioButton(page0), "rbByDBField");
    rbByExpression = Named(new QRadioButton(page0), "rbByExpression");
    rbByDBField->setChecked(true);
    {
        auto *l = new QGridLayout(page0);
        l->addWidget(laTitle0, 0, 0, 1, 3);
        l->addWidget(laIntro0, 1, 0, 1, 3);
        l->addWidget(laNameRule, 2, 0, 1, 3);
        l->addWidget(laName, 3, 0);
        l->addWidget(eName, 3, 1);
        l->addWidget(sb11, 3, 2);
        l->addWidget(laDescrRule, 4, 0, 1, 3);
        l->addWidget(laDescr, 5, 0);
        l->addWidget(eDescr, 5, 1);
        l->addWidget(sb12, 5, 2);
        l->addWidget(laSource, 6, 0, 1, 3);
        l->addWidget(rbByDBField, 7, 0, 1, 3);
        l->addWidget(rbByExpression, 8, 0, 1, 3);
        l->setRowStretch(9, 1);
    }
    // Page 1: the table.
    auto *page1 = new QWidget(nbCTW);
    laTitle1 = TitleLabel(page1, "laTitle1");
    laIntro1 = WrappedLabel(page1, "laIntro1");
    laSelTable = Named(new QLabel(page1), "laSelTable");
    tvSelTable = Named(new QTreeWidget(page1), "tvSelTable");
    tvSelTable->setHeaderHidden(true);
    tvSelTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    {
        auto *l = new QVBoxLayout(page1);
        for (QWidget *w : {static_cast<QWidget *>(laTitle1), static_cast<QWidget *>(laIntro1),
                           static_cast<QWidget *>(laSelTable)})
            l->addWidget(w);
        l->addWidget(tvSelTable, 1);
    }
    // Page 2: the column or the expression.
    auto *page2 = new QWidget(nbCTW);
    nbFiledExp = Named(new QStackedWidget(page2), "nbFiledExp");
    auto *fields = new QWidget(nbFiledExp);
    laTitle2 = TitleLabel(fields, "laTitle2");
    laIntro2 = WrappedLabel(fields, "laIntro2");
    la0303 = Named(new QLabel(fields), "la0303");
    laSeTable = Named(new QLabel(fields), "laSeTable");
    laSelAttr = Named(new QLabel(fields), "laSelAttr");
    lvSelAttr = Named(new QTreeWidget(fields), "lvSelAttr");
    lvSelAttr->setRootIsDecorated(false);
    lvSelAttr->setColumnCount(2);
    lvSelAttr->setColumnWidth(0, 150);
    lvSelAttr->setColumnWidth(1, 100);
    lvSelAttr->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvSelAttr->setEditTriggers(QAbstractItemView::NoEditTriggers);
    {
        auto *l = new QVBoxLayout(fields);
        for (QWidget *w : {static_cast<QWidget *>(laTitle2), static_cast<QWidget *>(laIntro2),
                           static_cast<QWidget *>(la0303), static_cast<QWidget *>(laSeTable),
                           static_cast<QWidget *>(laSelAttr)})
            l->addWidget(w);
        l->addWidget(lvSelAttr, 1);
    }
    auto *expressions = new QWidget(nbFiledExp);
    laTitle2e = TitleLabel(expressions, "laTitle2e");
    laIntro2e = WrappedLabel(expressions, "laIntro2e");
    la0303e = Named(new QLabel(expressions), "la0303e");
    la0304e = Named(new QLabel(expressions), "la0304e");
    lvExp = Named(new QTreeWidget(expressions), "lvExp");
    lvExp->setRootIsDecorated(false);
    lvExp->setColumnCount(2);
    lvExp->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Expression")});
    lvExp->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    lvExp->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvExp->setEditTriggers(QAbstractItemView::NoEditTriggers);
    eExpression = Named(new QPlainTextEdit(expressions), "eExpression");
    btExpression = Named(new QPushButton(QStringLiteral("..."), expressions), "btExpression");
    btExpression->setAutoDefault(false);
    {
        auto *l = new QGridLayout(expressions);
        l->addWidget(laTitle2e, 0, 0, 1, 2);
        l->addWidget(laIntro2e, 1, 0, 1, 2);
        l->addWidget(la0303e, 2, 0, 1, 2);
        l->addWidget(lvExp, 3, 0, 1, 2);
        l->addWidget(la0304e, 4, 0, 1, 2);
        l->addWidget(eExpression, 5, 0);
        l->addWidget(btExpression, 5, 1, Qt::AlignTop);
        l->setRowStretch(3, 1);
    }
    nbFiledExp->addWidget(fields);
    nbFiledExp->addWidget(expressions);
    (new QVBoxLayout(page2))->addWidget(nbFiledExp);
    // Page 3: the kind.
    auto *page3 = new QWidget(nbCTW);
    laTitle3 = TitleLabel(page3, "laTitle3");
    laIntro3 = WrappedLabel(page3, "laIntro3");
    la0403 = WrappedLabel(page3, "la0403");
    la0405 = WrappedLabel(page3, "la0405");
    la0406 = Named(new QLabel(page3), "la0406");
    la0407 = Named(new QLabel(page3), "la0407");
    laNumInt = Named(new QLabel(page3), "laNumInt");
    rbTableTrf = Named(new QRadioButton(page3), "rbTableTrf");
    rbRangeTrf = Named(new QRadioButton(page3), "rbRangeTrf");
    seIntervals = Named(new QSpinBox(page3), "seIntervals");
    seIntervals->setRange(2, MaxUniqueValues);
    seIntervals->setValue(5);
    seDecPlaces = Named(new QSpinBox(page3), "seDecPlaces");
    seDecPlaces->setRange(0, 9);
    seDecPlaces->setValue(3);
    la0407->setBuddy(seDecPlaces);
    sb1 = Named(new QToolButton(page3), "sb1");
    sb2 = Named(new QToolButton(page3), "sb2");
    sb1->setText(QStringLiteral("..."));
    sb2->setText(QStringLiteral("..."));
    {
        auto *l = new QGridLayout(page3);
        l->addWidget(laTitle3, 0, 0, 1, 4);
        l->addWidget(laIntro3, 1, 0, 1, 4);
        l->addWidget(rbTableTrf, 2, 0, 1, 4);
        l->addWidget(la0403, 3, 0, 1, 4);
        l->addWidget(rbRangeTrf, 4, 0, 1, 4);
        l->addWidget(la0405, 5, 0, 1, 4);
        l->addWidget(la0406, 6, 0);
        l->addWidget(seIntervals, 6, 1);
        l->addWidget(sb1, 6, 2);
        l->addWidget(laNumInt, 6, 3);
        l->addWidget(la0407, 7, 0);
        l->addWidget(seDecPlaces, 7, 1);
        l->addWidget(sb2, 7, 2);
        l->setRowStretch(8, 1);
    }

    // Pages 4 and 5: the grids with their commands.
    struct TGridPage {
        QWidget *Page;
        QLabel **Title, **Intro, **GridLabel, **DefLabel;
        TStringGridEx **Grid;
        QToolBar **Bar;
        QMenu **Popup;
        QAction **New, **Del, **Col, **SortDown, **SortUp, **Prop, **Array;
        QPushButton **DefColor;
        QLineEdit **ValueEdit, **TextEdit;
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
        grid->SetColCount(g.Range ? 5 : 3);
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
        grid->DefaultDrawing = false;
        const bool range = g.Range;
        grid->OnDrawCell = [this, range](QObject *, int ACol, int ARow, const QRect &Rect, int) {
            DrawCell(range, ACol, ARow, Rect);
        };
        grid->OnDblClick = [this, range, grid](QObject *) { EditCell(range, grid->Col(), grid->Row()); };
        if (!range)
            grid->OnSelectCell = [this](QObject *, int, int ARow, bool &) { UpdateTableCommands(ARow); };
        *g.Bar = new QToolBar(g.Page);
        (*g.Bar)->setObjectName(g.Range ? QStringLiteral("tbRangeTrf") : QStringLiteral("tbTableTrf"));
        *g.Popup = new QMenu(g.Page);
        (*g.Popup)->setObjectName(g.Range ? QStringLiteral("pmRangeTrf") : QStringLiteral("pmTableTrf"));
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
    for (QWidget *page : {page0, page1, page2, page3, page4, page5})
        nbCTW->addWidget(page);

    btEditTabTrf = Named(new QPushButton(this), "btEditTabTrf");
    btPrev = Named(new QPushButton(this), "btPrev");
    btNext = Named(new QPushButton(this), "btNext");
    btCancel = Named(new QPushButton(this), "btCancel");
    btHelp = Named(new QPushButton(this), "btHelp");
    for (QPushButton *b : {btEditTabTrf, btPrev, btNext, btCancel, btHelp})
        b->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btEditTabTrf);
    buttons->addStretch(1);
    for (QPushButton *b : {btPrev, btNext, btCancel, btHelp})
        buttons->addWidget(b);
    auto *right = new QVBoxLayout;
    right->addWidget(nbCTW, 1);
    right->addLayout(buttons);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 8, 8);
    layout->addWidget(laPicture);
    layout->addLayout(right, 1);
    resize(512 + 100, 365);

    // The on-screen keyboard buttons of the name and description only with a keyboard.
    const bool keyboard = Application && Application->VirtualKeyboardAvailable() != 0;
    sb11->setVisible(keyboard);
    sb12->setVisible(keyboard);
    SetDefaultGlyph(false);
    SetDefaultGlyph(true);

    connect(btNext, &QPushButton::clicked, this, [this] { btNextClick(); });
    connect(btPrev, &QPushButton::clicked, this, [this] { btPrevClick(); });
    connect(btEditTabTrf, &QPushButton::clicked, this, [this] { FinishClick(mrColTrfWEdit); });
    connect(btCancel, &QPushButton::clicked, this, [this] {
        if (EditorOpen())
            CloseEditor(false);
        SetModalResult(this, mrCancel);
    });
    connect(btHelp, &QPushButton::clicked, this, [this] { ApplicationHelpContext(3201 + PageIndex()); });
    connect(sb11, &QToolButton::clicked, this, [this] { KeyboardTextClick(eName); });
    connect(sb12, &QToolButton::clicked, this, [this] { KeyboardTextClick(eDescr); });
    connect(sb1, &QToolButton::clicked, this, [this] { ShowKeypad(seIntervals); });
    connect(sb2, &QToolButton::clicked, this, [this] { ShowKeypad(seDecPlaces); });
    connect(btExpression, &QPushButton::clicked, this, [this] { ExpressionButtonClick(); });
    connect(lvExp, &QTreeWidget::itemSelectionChanged, this, [this] {
        const QList<QTreeWidgetItem *> selected = lvExp->selectedItems();
        if (!selected.isEmpty())
            eExpression->setPlainText(selected.first()->text(0));
    });

    ShowPage(0);
    installEventFilter(this);
    for (QWidget *w : findChildren<QWidget *>())
        w->installEventFilter(this);
}

TColTrfWF::~TColTrfWF()
{
    FClosing = true;
    for (QWidget *w : findChildren<QWidget *>())
        w->removeEventFilter(this);
    ClearTableTree(tvSelTable);
    Handler = nullptr;
    DataSet = nullptr;
    Converter = nullptr;
}

QString TColTrfWF::Text(const QString &Key, const QString &BuiltIn) const
{
    return LanguageManager ? LanguageManager->getText(Key) : (BuiltIn.isNull() ? Key : BuiltIn);
}

int TColTrfWF::PageIndex() const
{
    return nbCTW->currentIndex();
}

bool TColTrfWF::ExpressionMode() const
{
    return rbByExpression->isChecked();
}

void TColTrfWF::ApplyTexts()
{
    const auto blank = [this](const char *Key) { return QLatin1Char(' ') + Text(QLatin1String(Key)); };
    const auto text = [this](const char *Key) { return Text(QLatin1String(Key)); };
    setWindowTitle(text("caColorTransferWizard"));
    btPrev->setText(text("btPrev"));
    btCancel->setText(text("btCancel"));
    btHelp->setText(text("btHelp"));
    btEditTabTrf->setText(text("btCTWEdit"));
    btNext->setText(PageIndex() >= 4 ? text("btFinish") : text("btNext"));
    laTitle0->setText(blank("caCTW0101"));
    laIntro0->setText(text("caCTW0102_70"));
    laNameRule->setText(text("caCTW0103"));
    laDescrRule->setText(text("caCTW0104"));
    laSource->setText(text("caCTW0105"));
    laName->setText(text("caCTWName"));
    laDescr->setText(text("caCTWDescr"));
    rbByDBField->setText(text("caCTWByDBField"));
    rbByExpression->setText(text("caCTWByExpression"));
    laTitle1->setText(blank("caCTW0201"));
    laIntro1->setText(text("caCTW0202"));
    laSelTable->setText(text("caCTWSelTable"));
    laTitle2->setText(blank("caCTW0301"));
    laIntro2->setText(text("caCTW0302"));
    la0303->setText(text("caCTW0303"));
    laSelAttr->setText(text("caCTWSelAttr"));
    lvSelAttr->setHeaderLabels({text("txName"), text("txType")});
    laTitle2e->setText(blank("caCTW0301_70"));
    laIntro2e->setText(text("caCTW0302_70"));
    la0303e->setText(text("caCTW0303_70"));
    la0304e->setText(text("caCTW0304_70"));
    laTitle3->setText(blank("caCTW0401"));
    laIntro3->setText(text("caCTW0402"));
    la0403->setText(text("caCTW0403"));
    la0405->setText(text("caCTW0405"));
    la0406->setText(text("caCTW0406"));
    la0407->setText(text("caCTW0407"));
    laNumInt->setText(text("caCTWNumInt"));
    rbTableTrf->setText(text("caCTWTableTrf"));
    rbRangeTrf->setText(text("caCTWRangeTrf"));
    laTitle4->setText(blank("caCTW5101"));
    laIntro4->setText(text("caCTW5102"));
    laGrid4->setText(text("caCTW5103"));
    laTitle5->setText(blank("caCTW5201"));
    laIntro5->setText(text("caCTW5202"));
    laGrid5->setText(text("caCTW5203"));
    laTabDefCol->setText(text("caCTWDefColor"));
    laRanDefCol->setText(text("caCTWDefColor"));
    const QStringList tableHeads = {text("caCTWValue"), text("caCTWDescrCol"), text("caCTWColor")};
    for (int c = 0; c < tableHeads.size(); ++c)
        sgTableTrf->SetCells(c, 0, tableHeads.at(c));
    const QStringList rangeHeads = {text("caCTWValue1"), text("caCTWValue2"), text("caCTWDescrCol1"),
                                    text("caCTWDescrCol2"), text("caCTWColor")};
    for (int c = 0; c < rangeHeads.size(); ++c)
        sgRangeTrf->SetCells(c, 0, rangeHeads.at(c));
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
            a->setToolTip(c.Hint ? text(c.Hint) : RemoveAccelChar(a->text()));
        }
}

void TColTrfWF::ShowPage(int Page)
{
    nbCTW->setCurrentIndex(Page);
    btPrev->setEnabled(Page > 0);
    btEditTabTrf->setVisible(Page >= 4);
    const bool last = Page >= 4;
    btNext->setText(Text(last ? QStringLiteral("btFinish") : QStringLiteral("btNext"),
                         last ? QStringLiteral("&Finish") : QStringLiteral("&Next >")));
    btNext->setDefault(last);
    if (Page == 4)
        SetDefaultGlyph(false);
    if (Page == 5)
        SetDefaultGlyph(true);
}

void TColTrfWF::Refuse(const QString &Message, QWidget *Focus)
{
    Beep();
    MessageBox(this, Message, QString(), MB_OK | MB_ICONERROR);
    if (auto *edit = qobject_cast<QLineEdit *>(Focus))
        edit->selectAll();
    if (Focus)
        Focus->setFocus();
}

void TColTrfWF::ShowFailure(const std::exception &E)
{
    MessageBox(this, FailureText(E), QString(), MB_OK | MB_ICONERROR);
}

void TColTrfWF::FillTree()
{
    const ComPtr<ITDataCollection> collection = Application ? Application->DataCollection() : nullptr;
    FillTableTree(tvSelTable, collection.get(), HasPreset ? PresetEntry : nullptr);
}

// ---------------------------------------------------------------------------------------------------------------
// The flow

void TColTrfWF::btNextClick()
{
    if (EditorOpen() && !CloseEditor(true))
        return;
    try {
        switch (PageIndex()) {
        case 0:
            if (CheckName())
                ShowPage(1);
            break;
        case 1:
            if (LeaveTablePage())
                ShowPage(2);
            break;
        case 2:
            if (LeaveSourcePage())
                ShowPage(3);
            break;
        case 3: LeaveKindPage(); break;
        default: FinishClick(mrOk); break;
        }
    } catch (const std::exception &e) {
        // A failure of the data manager ends the step; the wizard stays on its page.
        ShowFailure(e);
    }
}

bool TColTrfWF::CheckName()
{
    const QString name = eName->text();
    if (name.isEmpty()) {
        Refuse(Text(QStringLiteral("msCTWNoName"), QStringLiteral("Enter a name.")), eName);
        return false;
    }
    TColorTransfersList *list = Application ? Application->ColorTransfers() : nullptr;
    if (!list || !list->IsNameValid(name)) {
        Refuse(FormatMessage(Text(QStringLiteral("msCTWDuplicatesName")), {name}), eName);
        return false;
    }
    return true;
}

bool TColTrfWF::LeaveTablePage()
{
    QTreeWidgetItem *node = tvSelTable->currentItem();
    if (node && !node->isSelected())
        node = nullptr;
    const ComPtr<ITSimpleFeatureTable> table = TableOfNode(node);
    if (!table) {
        Refuse(Text(QStringLiteral("msCTWNoSelTable")), tvSelTable);
        return false;
    }
    if (!ExpressionMode()) {
        laSeTable->setText(node->parent()->text(0) + QLatin1Char('\\') + node->text(0));
        THourGlass hourglass(Application);
        PresetColumn = nullptr;
        QString preset = HasPreset && !PresetByExpression ? PresetText : QString();
        PresetColumn = FillColumnList(lvSelAttr, DataSet.get(), table, LanguageManager.get(), preset);
        if (HasPreset && !PresetByExpression)
            PresetText = preset; // used up once a column took it
        nbFiledExp->setCurrentIndex(0);
        if (PresetColumn) {
            lvSelAttr->setCurrentItem(PresetColumn);
            PresetColumn->setSelected(true);
        }
    } else {
        FillExpressionList();
        nbFiledExp->setCurrentIndex(1);
        if (HasPreset && PresetByExpression && !PresetText.isEmpty() && !FPresetMemoUsed) {
            eExpression->setPlainText(PresetText);
            FPresetMemoUsed = true;
        }
    }
    return true;
}

bool TColTrfWF::LeaveSourcePage()
{
    if (!ExpressionMode()) {
        const QList<QTreeWidgetItem *> selected = lvSelAttr->selectedItems();
        if (selected.isEmpty()) {
            Refuse(Text(QStringLiteral("msCTWNoSelItem")), lvSelAttr);
            return false;
        }
        ValueType = selected.first()->data(0, WizardColumnTypeRole).toInt();
        SetUpKindPage();
        return true;
    }
    const QString memo = eExpression->toPlainText();
    if (memo.isEmpty()) {
        Refuse(Text(QStringLiteral("msCTWNoSetExpression")), eExpression);
        return false;
    }
    QString expression = memo;
    if (IsExpressionRefText(memo)) {
        const QString name = memo.mid(1, memo.size() - 2);
        const QList<IColorTransferApplication::TNamedExpression> named =
            Application ? Application->NamedExpressions() : QList<IColorTransferApplication::TNamedExpression>();
        const auto found = std::find_if(named.begin(), named.end(), [&](const auto &E) {
            return !E.Name.isEmpty() && AnsiCompareText(E.Name, name) == 0;
        });
        if (found == named.end()) {
            Refuse(FormatMessage(Text(QStringLiteral("msCTWUnknownExpression")), {name}), eExpression);
            return false;
        }
        expression = found->Expression;
    }
    return CheckExpression(expression);
}

bool TColTrfWF::CheckExpression(const QString &Expression)
{
    Handler = nullptr;
    const ComPtr<ITSimpleFeatureTable> table = TableOfNode(tvSelTable->currentItem());
    if (!table || !Application)
        return false;
    DataSet->open(table);
    if (FAILED(Application->PrepareExpressionHandler(ComPtr<IUnknown>(table), Expression, Handler)) || !Handler)
        return false;
    qint32 result = 0;
    if (FAILED(Handler->test(0, 0, result)))
        return false;
    if (result != 0) {
        QString message;
        Handler->lastErrorText(message);
        Beep();
        MessageBox(this, message, QString(), MB_OK | MB_ICONERROR);
        if (!IsExpressionRefText(eExpression->toPlainText())) {
            qint32 position = 0, length = 0;
            Handler->errorPosition(position);
            Handler->errorLength(length);
            QTextCursor cursor = eExpression->textCursor();
            const int start = qBound(0, position > 0 ? position - 1 : 0, int(eExpression->toPlainText().size()));
            cursor.setPosition(start);
            cursor.setPosition(qMin(start + qMax(0, length), int(eExpression->toPlainText().size())),
                               QTextCursor::KeepAnchor);
            eExpression->setTextCursor(cursor);
        }
        eExpression->setFocus();
        return false;
    }
    qint32 kind = 0;
    if (FAILED(Handler->resultKind(kind)) || ExpressionValueType(kind) == 0) {
        Refuse(Text(QStringLiteral("msCTWBadExpressionRetValue")), nullptr);
        return false;
    }
    ValueType = ExpressionValueType(kind);
    SetUpKindPage();
    return true;
}

void TColTrfWF::SetUpKindPage()
{
    const bool numbers = ValueType == WVT_INTEGER || ValueType == WVT_DOUBLE;
    const bool known = numbers || ValueType == WVT_TEXT || ValueType == WVT_BOOLEAN;
    rbTableTrf->setEnabled(known);
    rbRangeTrf->setEnabled(numbers);
    seIntervals->setEnabled(numbers);
    sb1->setEnabled(numbers);
    for (QWidget *w : {static_cast<QWidget *>(la0407), static_cast<QWidget *>(seDecPlaces),
                       static_cast<QWidget *>(sb2)})
        w->setVisible(ValueType == WVT_DOUBLE);
    if (!numbers) {
        // One radio button of the pair is checked by unchecking the other through the group's exclusivity.
        rbTableTrf->setAutoExclusive(false);
        rbRangeTrf->setAutoExclusive(false);
        rbTableTrf->setChecked(known);
        rbRangeTrf->setChecked(false);
        rbTableTrf->setAutoExclusive(true);
        rbRangeTrf->setAutoExclusive(true);
    }
}

bool TColTrfWF::LeaveKindPage()
{
    if (!rbTableTrf->isChecked() && !rbRangeTrf->isChecked()) {
        Refuse(Text(QStringLiteral("msCTWNoSelType")), nullptr);
        return false;
    }
    Values.Decimals = seDecPlaces->value();
    const QString column = ExpressionMode() || lvSelAttr->selectedItems().isEmpty()
        ? QString()
        : lvSelAttr->selectedItems().first()->text(0);
    if (rbTableTrf->isChecked()) {
        {
            THourGlass hourglass(Application);
            if (ExpressionMode())
                Values.CollectExpression(DataSet.get(), Handler.get(), ValueType);
            else
                Values.CollectColumn(DataSet.get(), column, ValueType);
        }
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
    if (!Values.Scanned()) {
        Refuse(Text(QStringLiteral("msCTWNoValuesToSplit"), QStringLiteral("No value was found.")), nullptr);
        return false;
    }
    Values.Split(ValueType, seIntervals->value());
    FillRangeGrid();
    ShowPage(5);
    return true;
}

void TColTrfWF::btPrevClick()
{
    if (EditorOpen())
        CloseEditor(false);
    const int page = PageIndex();
    if (page == 0)
        return;
    const int target = page == 5 ? 3 : page - 1;
    TablePainting = false;
    RangePainting = false;
    ShowPage(target);
}

void TColTrfWF::FillExpressionList()
{
    lvExp->clear();
    if (!Application)
        return;
    for (const IColorTransferApplication::TNamedExpression &e : Application->NamedExpressions()) {
        if (e.Name.isEmpty())
            continue;
        auto *item = new QTreeWidgetItem(lvExp, {QLatin1Char('>') + e.Name + QLatin1Char('<'), e.Expression});
        item->setData(0, Qt::UserRole, e.ID);
    }
}

void TColTrfWF::ExpressionButtonClick()
{
    if (!Application)
        return;
    const QList<QTreeWidgetItem *> selected = lvExp->selectedItems();
    const QVariant selectedID = selected.isEmpty() ? QVariant() : selected.first()->data(0, Qt::UserRole);
    const ComPtr<ITSimpleFeatureTable> table = TableOfNode(tvSelTable->currentItem());
    const qint32 chosen = Application->ShowNamedExpressions(this, ComPtr<IUnknown>(table), eExpression->toPlainText());
    const QString memo = eExpression->toPlainText();
    {
        const QSignalBlocker block(lvExp);
        FillExpressionList();
        for (int i = 0; selectedID.isValid() && i < lvExp->topLevelItemCount(); ++i)
            if (lvExp->topLevelItem(i)->data(0, Qt::UserRole) == selectedID)
                lvExp->topLevelItem(i)->setSelected(true);
    }
    eExpression->setPlainText(memo);
    if (chosen >= 0) {
        const QList<IColorTransferApplication::TNamedExpression> named = Application->NamedExpressions();
        if (chosen < named.size())
            eExpression->setPlainText(QLatin1Char('>') + named.at(chosen).Name + QLatin1Char('<'));
    } else if (chosen == -2) {
        eExpression->clear();
    }
}

void TColTrfWF::KeyboardTextClick(QLineEdit *Edit)
{
    QString text = Edit->text();
    if (Application && SUCCEEDED(Application->GetVirtKeyboardText(text)))
        Edit->setText(text);
    Edit->setFocus();
}

void TColTrfWF::ShowKeypad(QWidget *Field)
{
    Field->setFocus();
    vrtShowKbrd(WidgetHandle(this), 3);
}

QString TColTrfWF::ChosenSource() const
{
    if (ExpressionMode())
        return eExpression->toPlainText();
    const QList<QTreeWidgetItem *> selected = lvSelAttr->selectedItems();
    return selected.isEmpty() ? QString() : selected.first()->text(0);
}

// ---------------------------------------------------------------------------------------------------------------
// Finishing

void TColTrfWF::FinishClick(int Result)
{
    if (EditorOpen() && !CloseEditor(true))
        return;
    if (PageIndex() < 4)
        return;
    if (PageIndex() == 5 && !CheckIntervals())
        return;
    try {
        ResultIndex = CreateTransfer();
    } catch (const std::exception &e) {
        ShowFailure(e);
        return;
    }
    SourceText = ChosenSource();
    SetModalResult(this, Result);
}

bool TColTrfWF::CheckIntervals()
{
    QString key;
    const int index = FindColorIntervalFault(&Values.List, ValueType, key);
    if (index < 0)
        return true;
    MessageBox(this, Text(key), QString(), MB_OK | MB_ICONERROR);
    ShowPage(5);
    sgRangeTrf->SetTopRow(index + 1);
    SelectGridRow(sgRangeTrf, index + 1);
    return false;
}

int TColTrfWF::CreateTransfer()
{
    TColorTransfersList *list = Application ? Application->ColorTransfers() : nullptr;
    if (!list)
        throw Exception(QStringLiteral("There is no colour transfer list."));
    const bool range = PageIndex() == 5;
    ComPtr<IColorTransfer> transfer;
    if (!range) {
        const ComPtr<ITableColorTransferByVariant> table = CoTableColorTransferByVariant::Create();
        OleCheck(table->setValueType(ValueType));
        for (int i = 0; i < Values.List.Count(); ++i) {
            const TVariantListItem *item = Values.List.GetItem(i);
            const OleVariant value =
                ValueType == WVT_DOUBLE ? OleVariant(Values.Round(item->Value.AsDouble())) : item->Value;
            OleCheck(table->addEntry(value, TColor(item->Data1)));
            OleCheck(table->setDescription(value, item->Text1));
        }
        table->setDefaultColor(TableDefaultColor);
        transfer = ComPtr<IColorTransfer>(table);
    } else {
        Application->WriteLog(64, 1, LogSource, QStringLiteral("IRangeColorTransferByVariant"));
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
                                  QStringLiteral("IRangeColorTransferByVariant - error: ") + FailureText(e));
            throw;
        }
    }
    const int index = list->Add(eName->text(), eDescr->text(), transfer);
    if (index < 0)
        throw Exception(FormatMessage(Text(QStringLiteral("msCTWDuplicatesName")), {eName->text()}));
    TColorTransferItem *item = list->GetItem(index);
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

int TColTrfWF::SelectedRow(bool Range) const
{
    const TGridRect s = GridOf(Range)->Selection();
    return qMin(s.Top, s.Bottom);
}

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
    Values.List.Descending = false;
    Values.List.SortByValue();
    TablePainting = false;
    sgTableTrf->SetRowCount(qMax(2, Values.List.Count() + 1));
    for (int i = 0; i < Values.List.Count(); ++i) {
        const QStringList texts = TableRowTexts(i);
        for (int c = 0; c < texts.size(); ++c)
            sgTableTrf->SetCells(c, i + 1, texts.at(c));
    }
    TablePainting = true;
    sgTableTrf->viewport()->update();
    UpdateTableCommands(sgTableTrf->Row());
}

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
    if (!(Range ? RangePainting : TablePainting)) {
        DrawTextTruncated(*canvas, inner, text, QStringLiteral("..."));
        return;
    }
    const int colorColumn = Range ? 4 : 2;
    if (ACol == colorColumn) {
        bool ok = false;
        const qint32 color = text.toInt(&ok);
        canvas->setPen(ColorToQColor(cl3DDkShadow));
        canvas->setBrush(ColorToQColor(ok ? TColor(color) : clWindow));
        canvas->drawRect(Rect.adjusted(5, 2, -5, -2).adjusted(0, 0, -1, -1));
        return;
    }
    const bool valueColumn = ACol == 0 || (Range && ACol == 1);
    if (valueColumn && (ValueType == WVT_INTEGER || ValueType == WVT_DOUBLE))
        DrawTextTruncatedRight(*canvas, inner, text, QStringLiteral("..."));
    else
        DrawTextTruncated(*canvas, inner, text, QStringLiteral("..."));
}

void TColTrfWF::UpdateTableCommands(int ARow)
{
    const bool data = ARow >= 1 && ARow <= Values.List.Count();
    acDelItemT->setEnabled(data);
    acColItemT->setEnabled(data);
    acPropItemT->setEnabled(data);
}

void TColTrfWF::SetDefaultGlyph(bool Range)
{
    const TColor color = Range ? RangeDefaultColor : TableDefaultColor;
    QImage &glyph = Range ? FRangeGlyph : FTableGlyph;
    glyph = ColorTransferSwatch(color, QSize(17, 17));
    (Range ? sbRanTrfDefCol : sbTabTrfDefCol)->setIcon(QIcon(QPixmap::fromImage(glyph)));
}

void TColTrfWF::DefaultColorClick(bool Range)
{
    TColorDialogCall call;
    call.Color = Range ? RangeDefaultColor : TableDefaultColor;
    if (!ExecuteColorDialog(call))
        return;
    (Range ? RangeDefaultColor : TableDefaultColor) = call.Color;
    SetDefaultGlyph(Range);
}

void TColTrfWF::EditCell(bool Range, int ACol, int ARow)
{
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
        item->Data1 = qint32(call.Color);
        grid->SetCells(ACol, ARow, QString::number(item->Data1));
        grid->viewport()->update();
        return;
    }
    const bool value = ACol == 0 || (Range && ACol == 1);
    if (value && ValueType == WVT_BOOLEAN)
        return;
    QLineEdit *editor = value ? (Range ? eRanTrfValue : eTabTrfValue) : (Range ? eRanTrfEdit : eTabTrfEdit);
    MakeGridRowVisible(grid, ARow);
    const QRect cell = grid->CellRect(ACol, ARow);
    FEditRange = Range;
    FEditCol = ACol;
    FEditRow = ARow;
    FValueEditing = value;
    // Enter and Escape belong to the editor meanwhile.
    btNext->setDefault(false);
    editor->setGeometry(cell.left() + 1, cell.top() + 1, grid->ColWidths(ACol) + 1, qMax(cell.height(), 18));
    editor->setText(grid->Cells(ACol, ARow));
    editor->selectAll();
    editor->show();
    editor->raise();
    editor->setFocus();
}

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
    FEditCol = -1;
    FEditRow = -1;
    FValueEditing = false;
    FClosing = true;
    editor->hide();
    FClosing = false;
    btNext->setDefault(PageIndex() >= 4);
    grid->setFocus();
    return true;
}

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
    const int decimals = ValueType == WVT_DOUBLE ? Values.Decimals : -1;
    if (Range) {
        if (!EditColorRangeItemByDialog(this, &Values.List, LanguageManager.get(), decimals, color, description2,
                                        description, value2, value))
            return;
    } else if (!EditColorTableItemByDialog(this, &Values.List, LanguageManager.get(), decimals, color, description,
                                           value)) {
        return;
    }
    const int index = Values.List.Add(description, value);
    TVariantListItem *item = Values.List.GetItem(index);
    item->Data1 = qint32(color);
    item->Text1 = description;
    if (Range) {
        item->Value2 = value2;
        item->Text2 = description2;
    }
    const auto text = [this](const OleVariant &V) {
        if (V.VType() == varInteger || V.VType() == varInt64)
            return TWizardValues::NumberText(double(V.AsInt64()), 0);
        if (V.VType() == varDouble)
            return TWizardValues::NumberText(V.AsDouble(), Values.Decimals);
        return VarToStr(V);
    };
    TStringGridEx *grid = GridOf(Range);
    const int row = index + 1;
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

void TColTrfWF::DeleteItem(bool Range)
{
    if (EditorOpen())
        CloseEditor(false);
    TStringGridEx *grid = GridOf(Range);
    const int row = SelectedRow(Range);
    if (row < 1 || row > Values.List.Count())
        return;
    if (Values.List.Count() < 2) {
        Refuse(Text(QStringLiteral("msCTWBadValuesCount")), nullptr);
        return;
    }
    Values.List.Delete(row - 1);
    const int rows = Values.List.Count();
    for (int r = row; r <= rows; ++r)
        for (int c = 0; c < grid->ColCount(); ++c)
            grid->SetCells(c, r, grid->Cells(c, r + 1));
    grid->SetRowCount(qMax(2, rows + 1));
    grid->viewport()->update();
    if (!Range)
        UpdateTableCommands(qMin(row, rows));
}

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

void TColTrfWF::SortItems(bool Range, bool Descending)
{
    if (EditorOpen() && !CloseEditor(true))
        return;
    Values.List.Descending = Descending;
    Values.List.SortByValue();
    Values.List.Descending = false;
    TStringGridEx *grid = GridOf(Range);
    for (int i = 0; i < Values.List.Count(); ++i) {
        const QStringList texts = Range ? RangeRowTexts(i) : TableRowTexts(i);
        for (int c = 0; c < texts.size(); ++c)
            grid->SetCells(c, i + 1, texts.at(c));
    }
    grid->viewport()->update();
}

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
    colors->SetCount(rows);
    const int column = Range ? 4 : 2;
    for (int i = 0; i < colors->Count() && i < rows; ++i) {
        const TColor c = colors->GetColor(i);
        grid->SetCells(column, i + 1, QString::number(qint32(c)));
        if (i < Values.List.Count())
            Values.List.GetItem(i)->Data1 = qint32(c);
    }
    grid->viewport()->update();
}

bool TColTrfWF::eventFilter(QObject *Watched, QEvent *Event)
{
    if (FClosing)
        return QDialog::eventFilter(Watched, Event);
    const bool inEditor = Watched == eTabTrfValue || Watched == eTabTrfEdit || Watched == eRanTrfValue
        || Watched == eRanTrfEdit;
    if (Event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(Event);
        if (inEditor && EditorOpen()) {
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                CloseEditor(true);
                return true;
            }
            if (key->key() == Qt::Key_Escape) {
                CloseEditor(false);
                return true;
            }
        }
        if (key->key() == Qt::Key_F1 && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            ApplicationHelpContext(3201 + PageIndex());
            return true;
        }
        if ((PageIndex() == 4 || PageIndex() == 5) && IsAltKey(Event, {Qt::Key_C})) {
            DefaultColorClick(PageIndex() == 5);
            return true;
        }
    } else if (Event->type() == QEvent::FocusOut && inEditor && EditorOpen()) {
        // Leaving the editor stores its text (a value editor only while it edits).
        if (!FValueEditing || Watched == eTabTrfValue || Watched == eRanTrfValue)
            CloseEditor(true);
    }
    return QDialog::eventFilter(Watched, Event);
}

// ---------------------------------------------------------------------------------------------------------------

int ShowColorTransferWizard(QWidget *Owner, IColorTransferApplication *Application, bool &EditAfter)
{
    QString text;
    bool isExpression = false;
    return RunColorTransferWizard(Owner, Application, nullptr, EditAfter, text, false, isExpression);
}

int RunColorTransferWizard(QWidget *Owner, IColorTransferApplication *Application, TMapLegendItem_ *Item,
                           bool &EditAfter, QString &ColumnOrExpression, bool ByExpression, bool &IsExpression)
{
    if (!Application)
        return -1;
    std::unique_ptr<TColTrfWF> form;
    {
        THourGlass hourglass(Application);
        form = std::make_unique<TColTrfWF>(Owner, Application);
        if (Item) {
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
    if (result != mrOk && result != mrColTrfWEdit)
        return -1;
    EditAfter = result == mrColTrfWEdit;
    if (form->ResultIndex >= 0) {
        ColumnOrExpression = form->SourceText;
        IsExpression = form->ExpressionMode();
    }
    return form->ResultIndex;
}
