/*
 * Runs the common part of a wizard that creates a colour transfer: name and source kind, table,
 * column or expression, then the kind of transfer. Next checks the current page through CheckName,
 * LeaveTablePage or LeaveSourcePage, and ShowPage moves on only if the check returns true; later
 * pages are passed to NextFrom. Each step prepares the page that follows it, so the list of
 * columns depends on the chosen table and the kind page on ValueType. DataSet, Handler and
 * ValueType carry the results from step to step. Application and LanguageManager may be null, and
 * most uses test for that.
 */
#include "colour/fTransferWizard.h"

#include "foundation/uHTMLHelpHook.h"
#include "outside/uMRCoClasses.h"
#include "outside/uMRLanguageIntf.h"
#include "outside/uMRVrtKey.h"
#include "platform/uMessageBus.h"
#include "platform/uModalRunner.h"
#include "platform/uSysUtils.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTextBlock>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr qint32 WizardHourGlassCursor = -11;
// Upper limit of the interval spin box on the kind page.
constexpr int WizardMaxIntervals = 150;

// A reference to a named expression: ">name<" of at least two characters.
bool IsWizardExpressionRef(const QString &Text)
{
    // The text "><" passes this test too and stands for an empty name. LeaveSourcePage then
    // refuses it, because its search skips expressions without a name.
    return Text.size() >= 2 && Text.startsWith(QLatin1Char('>')) && Text.endsWith(QLatin1Char('<'));
}

} // namespace

QLabel *TTransferWizardF::TitleLabel(QWidget *Parent, const char *Name)
{
    auto *label = Named(new QLabel(Parent), Name);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

QLabel *TTransferWizardF::WrappedLabel(QWidget *Parent, const char *Name)
{
    auto *label = Named(new QLabel(Parent), Name);
    label->setWordWrap(true);
    return label;
}

// Shows the wait cursor for as long as the object lives. The destructor takes it back on every way
// out of the block, including an exception, so pushes and pops stay paired.
TTransferWizardF::THourGlass::THourGlass(IColorTransferApplication *Application) : FApplication(Application)
{
    if (FApplication)
        FApplication->PushCursor(WizardHourGlassCursor);
}

TTransferWizardF::THourGlass::~THourGlass()
{
    if (FApplication)
        FApplication->PopCursor();
}

TTransferWizardF::TTransferWizardF(QWidget *Owner, IColorTransferApplication *AApplication, const QString &Prefix,
                                   int HelpBase, int FirstGridPage)
    : QDialog(Owner), Application(AApplication), FPrefix(Prefix), FHelpBase(HelpBase), FFirstGridPage(FirstGridPage)
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // Text reads this pointer, so it has to be set before any caption is requested.
    LanguageManager = Application ? Application->LanguageManager() : nullptr;
    DataSet = CoTDataSet::Create();
    Converter = CoDataConvertMR::Create();

    laPicture = Named(new QLabel(this), "laPicture");
    laPicture->setFixedWidth(100);
    laPicture->setAutoFillBackground(true);
    QPalette strip = laPicture->palette();
    strip.setColor(QPalette::Window, QColor(0x30, 0x60, 0xA0));
    laPicture->setPalette(strip);
    Pages = new QStackedWidget(this);

    // Page 0: name and source.
    auto *page0 = new QWidget(Pages);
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
    // One source must be chosen from the start, because ExpressionMode looks only at the other
    // button and treats everything else as a database column.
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
    auto *page1 = new QWidget(Pages);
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
    auto *page2 = new QWidget(Pages);
    // Page 2 is itself a stack of two: index 0 selects a column, index 1 enters an expression.
    // LeaveTablePage picks the one to show, so both share one page number in the flow.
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
    // Without this, Qt would let the button act as the default for the Enter key while it has the
    // focus. The buttons in the bottom row are treated the same way.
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
    // The order fixes the indexes that LeaveTablePage passes to setCurrentIndex: fields 0,
    // expressions 1.
    nbFiledExp->addWidget(fields);
    nbFiledExp->addWidget(expressions);
    (new QVBoxLayout(page2))->addWidget(nbFiledExp);
    // Page 3: the kind.
    auto *page3 = new QWidget(Pages);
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
    // The user can choose from 2 to 150 intervals, starting at 5. The spin box enforces these
    // limits, so its value is always inside them.
    seIntervals->setRange(2, WizardMaxIntervals);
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
    // The order gives the page numbers 0 to 3 that btNextClick switches on. Inserting or moving a
    // page means changing that switch and the help topics, which are counted from the same index.
    for (QWidget *page : {page0, page1, page2, page3})
        Pages->addWidget(page);

    btEditTabTrf = Named(new QPushButton(this), "btEditTabTrf");
    btPrev = Named(new QPushButton(this), "btPrev");
    btNext = Named(new QPushButton(this), "btNext");
    btCancel = Named(new QPushButton(this), "btCancel");
    btHelp = Named(new QPushButton(this), "btHelp");
    // With automatic defaults off, Enter presses no button on the early pages. ShowPage makes Next
    // the default only from FFirstGridPage on.
    for (QPushButton *b : {btEditTabTrf, btPrev, btNext, btCancel, btHelp})
        b->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btEditTabTrf);
    buttons->addStretch(1);
    for (QPushButton *b : {btPrev, btNext, btCancel, btHelp})
        buttons->addWidget(b);
    auto *right = new QVBoxLayout;
    right->addWidget(Pages, 1);
    right->addLayout(buttons);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 8, 8);
    layout->addWidget(laPicture);
    layout->addLayout(right, 1);

    // The on-screen keyboard buttons of the name and description only with a keyboard.
    const bool keyboard = Application && Application->VirtualKeyboardAvailable() != 0;
    sb11->setVisible(keyboard);
    sb12->setVisible(keyboard);

    connect(btNext, &QPushButton::clicked, this, [this] { btNextClick(); });
    connect(btPrev, &QPushButton::clicked, this, [this] { btPrevClick(); });
    connect(btEditTabTrf, &QPushButton::clicked, this, [this] { FinishClick(mrTransferWizardEdit); });
    // An open cell editor is cancelled before the dialog gets its result, so that no half-finished
    // edit is left when it closes.
    connect(btCancel, &QPushButton::clicked, this, [this] {
        CancelOpenCellEdit();
        SetModalResult(this, mrCancel);
    });
    connect(btHelp, &QPushButton::clicked, this, [this] { ShowHelp(); });
    connect(sb11, &QToolButton::clicked, this, [this] { KeyboardTextClick(eName); });
    connect(sb12, &QToolButton::clicked, this, [this] { KeyboardTextClick(eDescr); });
    connect(sb1, &QToolButton::clicked, this, [this] { ShowKeypad(seIntervals); });
    connect(sb2, &QToolButton::clicked, this, [this] { ShowKeypad(seDecPlaces); });
    connect(btExpression, &QPushButton::clicked, this, [this] { ExpressionButtonClick(); });
    // Selecting a row replaces the memo with column 0, which holds the reference in the form
    // ">name<" and not the expression itself. LeaveSourcePage looks the name up later.
    connect(lvExp, &QTreeWidget::itemSelectionChanged, this, [this] {
        const QList<QTreeWidgetItem *> selected = lvExp->selectedItems();
        if (!selected.isEmpty())
            eExpression->setPlainText(selected.first()->text(0));
    });
}

// The child widgets still exist here, since the QWidget base class deletes them after this body.
// Closing and the removed filters stop their late events from opening help in a half-destroyed
// wizard. The table tree is cleared and the handler released while the data set is still held.
TTransferWizardF::~TTransferWizardF()
{
    Closing = true;
    for (QWidget *w : findChildren<QWidget *>())
        w->removeEventFilter(this);
    ClearTableTree(tvSelTable);
    Handler = nullptr;
    DataSet = nullptr;
    Converter = nullptr;
}

// Puts the F1 filter on the dialog and on the children that exist at the time of the call. Widgets
// created later are not covered, so call it after all pages are built.
void TTransferWizardF::WatchKeys()
{
    installEventFilter(this);
    for (QWidget *w : findChildren<QWidget *>())
        w->installEventFilter(this);
}

QString TTransferWizardF::Text(const QString &Key, const QString &BuiltIn) const
{
    // Without a language manager the built-in text is returned, or the key itself if no built-in
    // text was given: Text("btPrev") then gives "btPrev". The test is for a null string, so a
    // deliberately empty built-in text stays empty.
    return LanguageManager ? LanguageManager->getText(Key) : (BuiltIn.isNull() ? Key : BuiltIn);
}

int TTransferWizardF::PageIndex() const
{
    return Pages->currentIndex();
}

bool TTransferWizardF::ExpressionMode() const
{
    return rbByExpression->isChecked();
}

void TTransferWizardF::ShowHelp()
{
    // Help topics are numbered in page order: with a base of 100, page 2 opens topic 102.
    ApplicationHelpContext(FHelpBase + PageIndex());
}

void TTransferWizardF::ApplyPageTexts()
{
    // Page texts are looked up under the wizard's prefix plus a fixed ending, so a prefix "X"
    // turns "Name" into "XName". The button captions and the column headers use keys without the
    // prefix and are shared between wizards.
    const auto key = [this](const char *Rest) { return FPrefix + QLatin1String(Rest); };
    // Titles get one leading space in front of the translated text.
    const auto blank = [&](const char *Rest) { return QLatin1Char(' ') + Text(key(Rest)); };
    const auto text = [&](const char *Rest) { return Text(key(Rest)); };
    btPrev->setText(Text(QStringLiteral("btPrev")));
    btCancel->setText(Text(QStringLiteral("btCancel")));
    btHelp->setText(Text(QStringLiteral("btHelp")));
    btEditTabTrf->setText(Text(QStringLiteral("btCTWEdit")));
    // The caption depends on the current page, so applying the texts again in the middle of the
    // flow keeps Finish where it belongs. ShowPage makes the same choice on each page change.
    btNext->setText(PageIndex() >= FFirstGridPage ? Text(QStringLiteral("btFinish")) : Text(QStringLiteral("btNext")));
    laTitle0->setText(blank("0101"));
    laIntro0->setText(text("0102_70"));
    laNameRule->setText(text("0103"));
    laDescrRule->setText(text("0104"));
    laSource->setText(text("0105"));
    laName->setText(text("Name"));
    laDescr->setText(text("Descr"));
    rbByDBField->setText(text("ByDBField"));
    rbByExpression->setText(text("ByExpression"));
    laTitle1->setText(blank("0201"));
    laIntro1->setText(text("0202"));
    laSelTable->setText(text("SelTable"));
    laTitle2->setText(blank("0301"));
    laIntro2->setText(text("0302"));
    la0303->setText(text("0303"));
    laSelAttr->setText(text("SelAttr"));
    lvSelAttr->setHeaderLabels({Text(QStringLiteral("txName")), Text(QStringLiteral("txType"))});
    laTitle2e->setText(blank("0301_70"));
    laIntro2e->setText(text("0302_70"));
    la0303e->setText(text("0303_70"));
    la0304e->setText(text("0304_70"));
    laTitle3->setText(blank("0401"));
    laIntro3->setText(text("0402"));
    la0403->setText(text("0403"));
    la0405->setText(text("0405"));
    la0406->setText(text("0406"));
    la0407->setText(text("0407"));
    laNumInt->setText(text("NumInt"));
    rbTableTrf->setText(text("TableTrf"));
    rbRangeTrf->setText(text("RangeTrf"));
}

// Every page change in this flow goes through here, so the buttons always match the page. From
// FFirstGridPage on, the edit button appears and Next becomes Finish and the default button.
// PageShown comes last, when the page and its buttons are already set.
void TTransferWizardF::ShowPage(int Page)
{
    Pages->setCurrentIndex(Page);
    btPrev->setEnabled(Page > 0);
    const bool last = Page >= FFirstGridPage;
    btEditTabTrf->setVisible(last);
    btNext->setText(Text(last ? QStringLiteral("btFinish") : QStringLiteral("btNext"),
                         last ? QStringLiteral("&Finish") : QStringLiteral("&Next >")));
    btNext->setDefault(last);
    PageShown(Page);
}

void TTransferWizardF::Refuse(const QString &Message, QWidget *Focus)
{
    Beep();
    MessageBox(this, Message, QString(), MB_OK | MB_ICONERROR);
    // Only a line edit has its text selected, so that typing replaces the refused entry. Focus may
    // be null, as in CheckExpression, and then the focus is left alone. It is set after the
    // message box has closed, since the box takes the focus while it is open.
    if (auto *edit = qobject_cast<QLineEdit *>(Focus))
        edit->selectAll();
    if (Focus)
        Focus->setFocus();
}

void TTransferWizardF::ShowFailure(const std::exception &E)
{
    MessageBox(this, ExceptionMessage(E), QString(), MB_OK | MB_ICONERROR);
}

void TTransferWizardF::FillTree()
{
    const ComPtr<ITDataCollection> collection = Application ? Application->DataCollection() : nullptr;
    // The preset entry is handed over only if HasPreset is set; otherwise the tree is filled
    // without one.
    FillTableTree(tvSelTable, collection.get(), HasPreset ? PresetEntry : nullptr);
}

// ---------------------------------------------------------------------------------------------------------------
// The flow

void TTransferWizardF::btNextClick()
{
    // A cell still being edited is committed first, so that the page is checked with the value the
    // user sees. If the commit is refused, the step ends here.
    if (!CommitCellEdit())
        return;
    try {
        switch (PageIndex()) {
        case 0:
            if (CheckName())
                ShowPage(1);
            break;
        case 1:
            // Leaving a page also fills the next one, so the new page is shown only after its
            // content is ready.
            if (LeaveTablePage())
                ShowPage(2);
            break;
        case 2:
            if (LeaveSourcePage())
                ShowPage(3);
            break;
        default: NextFrom(PageIndex()); break;
        }
    } catch (const std::exception &e) {
        // A failure of the data manager ends the step; the wizard stays on its page.
        ShowFailure(e);
    }
}

bool TTransferWizardF::CheckName()
{
    const QString name = eName->text();
    if (name.isEmpty()) {
        Refuse(Text(QStringLiteral("msCTWNoName"), QStringLiteral("Enter a name.")), eName);
        return false;
    }
    // The name is tested only once it is known to be non-empty, which lets each refusal have its
    // own message. Both return the focus to the name field.
    if (!NameAccepted(name)) {
        Refuse(FormatMessage(Text(QStringLiteral("msCTWDuplicatesName")), {name}), eName);
        return false;
    }
    return true;
}

bool TTransferWizardF::LeaveTablePage()
{
    QTreeWidgetItem *node = tvSelTable->currentItem();
    // Qt can keep a current item that is no longer selected. Such an item does not count as the
    // user's choice.
    if (node && !node->isSelected())
        node = nullptr;
    const ComPtr<ITSimpleFeatureTable> table = TableOfNode(node);
    if (!table) {
        Refuse(Text(QStringLiteral("msCTWNoSelTable")), tvSelTable);
        return false;
    }
    if (!ExpressionMode()) {
        // Shows the chosen table with its parent node: a table "T" under "A" reads "A\T".
        laSeTable->setText(node->parent()->text(0) + QLatin1Char('\\') + node->text(0));
        THourGlass hourglass(Application);
        PresetColumn = nullptr;
        // Only a preset that names a column is offered here. An expression preset stays in
        // PresetText for the other branch.
        QString preset = HasPreset && !PresetByExpression ? PresetText : QString();
        // The fill works on a local copy, which goes back to PresetText only after it has
        // returned. If it throws, the preset is still there for the next try.
        PresetColumn = FillColumnList(lvSelAttr, DataSet.get(), table, LanguageManager.get(), preset);
        if (HasPreset && !PresetByExpression)
            PresetText = preset; // used up once a column took it
        nbFiledExp->setCurrentIndex(0);
        // Both calls are needed for later checks: the current item places the cursor, while
        // LeaveSourcePage and ChosenSource read the selection.
        if (PresetColumn) {
            lvSelAttr->setCurrentItem(PresetColumn);
            PresetColumn->setSelected(true);
        }
    } else {
        FillExpressionList();
        nbFiledExp->setCurrentIndex(1);
        // The preset expression is entered once. When the user goes back and comes forward again,
        // the flag keeps it from overwriting what was typed in the meantime.
        if (HasPreset && PresetByExpression && !PresetText.isEmpty() && !FPresetMemoUsed) {
            eExpression->setPlainText(PresetText);
            FPresetMemoUsed = true;
        }
    }
    return true;
}

bool TTransferWizardF::LeaveSourcePage()
{
    if (!ExpressionMode()) {
        const QList<QTreeWidgetItem *> selected = lvSelAttr->selectedItems();
        if (selected.isEmpty()) {
            Refuse(Text(QStringLiteral("msCTWNoSelItem")), lvSelAttr);
            return false;
        }
        // The value type was stored with the column row. It has to be set before SetUpKindPage,
        // which reads it to decide which choices are open.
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
    if (IsWizardExpressionRef(memo)) {
        // Cuts off the two marks: ">abc<" has 5 characters, so 3 are taken from index 1, giving
        // "abc".
        const QString name = memo.mid(1, memo.size() - 2);
        const QList<IColorTransferApplication::TNamedExpression> named =
            Application ? Application->NamedExpressions() : QList<IColorTransferApplication::TNamedExpression>();
        // Entries without a name are skipped, and the first match wins.
        const auto found = std::find_if(named.begin(), named.end(), [&](const auto &E) {
            return !E.Name.isEmpty() && AnsiCompareText(E.Name, name) == 0;
        });
        if (found == named.end()) {
            Refuse(FormatMessage(Text(QStringLiteral("msCTWUnknownExpression")), {name}), eExpression);
            return false;
        }
        // Only the local copy is replaced by the full expression. The memo keeps the reference,
        // and ChosenSource returns it in that form.
        expression = found->Expression;
    }
    return CheckExpression(expression);
}

// Prepares a handler for the expression on the selected table, tests it and derives ValueType from
// its result kind. The handler of an earlier try is dropped first, so a failed preparation cannot
// leave the old one in use. After a success Handler stays set and the kind page is ready. It
// returns true only in that case.
bool TTransferWizardF::CheckExpression(const QString &Expression)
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
    // Two levels of failure are kept apart: the call's return code says whether the test ran, and
    // result says whether the expression passed it. Only the second has an error text to show.
    if (result != 0) {
        QString message;
        Handler->lastErrorText(message);
        Beep();
        MessageBox(this, message, QString(), MB_OK | MB_ICONERROR);
        // With a reference the memo holds just the name, while the error position counts in the
        // expression behind it, so there is nothing sensible to mark.
        if (!IsWizardExpressionRef(eExpression->toPlainText())) {
            qint32 position = 0, length = 0;
            Handler->errorPosition(position);
            Handler->errorLength(length);
            QTextCursor cursor = eExpression->textCursor();
            // The reported position counts from 1, the cursor from 0. In a memo of 10 characters,
            // position 5 and length 3 select from 4 to 7; position 9 and length 5 start at 8 and
            // are cut off at 10. Position 0 or less starts at the beginning.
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
    // A result kind that maps to value type 0 has no counterpart in a transfer and is refused like
    // a failed query.
    if (FAILED(Handler->resultKind(kind)) || ExpressionValueType(kind) == 0) {
        Refuse(Text(QStringLiteral("msCTWBadExpressionRetValue")), nullptr);
        return false;
    }
    ValueType = ExpressionValueType(kind);
    SetUpKindPage();
    return true;
}

// Adapts the kind page to ValueType, which must be set before. A table transfer is open to
// integer, double, text and boolean values, a range transfer only to numbers, and decimal places
// appear only for double. For numbers the earlier choice of the user is left as it is.
void TTransferWizardF::SetUpKindPage()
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
        // For a type that is not known both buttons end up unchecked, a state that an exclusive
        // pair would not accept. Exclusivity is switched on again right after.
        rbTableTrf->setChecked(known);
        rbRangeTrf->setChecked(false);
        rbTableTrf->setAutoExclusive(true);
        rbRangeTrf->setAutoExclusive(true);
    }
}

void TTransferWizardF::btPrevClick()
{
    // Unlike Next, going back discards an open cell edit and does not check it.
    CancelOpenCellEdit();
    const int page = PageIndex();
    if (page == 0)
        return;
    // Called while the old page is still current, before PrevTarget names the page to return to.
    GridsLeft();
    ShowPage(PrevTarget(page));
}

void TTransferWizardF::FillExpressionList()
{
    lvExp->clear();
    if (!Application)
        return;
    for (const IColorTransferApplication::TNamedExpression &e : Application->NamedExpressions()) {
        // Unnamed expressions get no row, so a row number here can differ from the index in
        // NamedExpressions. The ID stored in the row is what identifies it.
        if (e.Name.isEmpty())
            continue;
        auto *item = new QTreeWidgetItem(lvExp, {QLatin1Char('>') + e.Name + QLatin1Char('<'), e.Expression});
        item->setData(0, Qt::UserRole, e.ID);
    }
}

void TTransferWizardF::ExpressionButtonClick()
{
    if (!Application)
        return;
    const QList<QTreeWidgetItem *> selected = lvExp->selectedItems();
    // The ID is remembered because refilling the list deletes the row items; a pointer to the
    // selected one would no longer be valid.
    const QVariant selectedID = selected.isEmpty() ? QVariant() : selected.first()->data(0, Qt::UserRole);
    const ComPtr<ITSimpleFeatureTable> table = TableOfNode(tvSelTable->currentItem());
    const qint32 chosen = Application->ShowNamedExpressions(this, ComPtr<IUnknown>(table), eExpression->toPlainText());
    const QString memo = eExpression->toPlainText();
    {
        // Reselecting the row would otherwise fire itemSelectionChanged, whose handler puts the
        // row's reference into the memo over the user's text.
        const QSignalBlocker block(lvExp);
        FillExpressionList();
        for (int i = 0; selectedID.isValid() && i < lvExp->topLevelItemCount(); ++i)
            if (lvExp->topLevelItem(i)->data(0, Qt::UserRole) == selectedID)
                lvExp->topLevelItem(i)->setSelected(true);
    }
    eExpression->setPlainText(memo);
    if (chosen >= 0) {
        // The list is read again after the dialog, and chosen is an index into it, not a row
        // number or an ID. An index past the end leaves the memo as it was, -2 empties it, and
        // other negative values change nothing.
        const QList<IColorTransferApplication::TNamedExpression> named = Application->NamedExpressions();
        if (chosen < named.size())
            eExpression->setPlainText(QLatin1Char('>') + named.at(chosen).Name + QLatin1Char('<'));
    } else if (chosen == -2) {
        eExpression->clear();
    }
}

void TTransferWizardF::KeyboardTextClick(QLineEdit *Edit)
{
    QString text = Edit->text();
    // The field changes only if the keyboard call succeeds, but it gets the focus back either way.
    if (Application && SUCCEEDED(Application->GetVirtKeyboardText(text)))
        Edit->setText(text);
    Edit->setFocus();
}

void TTransferWizardF::ShowKeypad(QWidget *Field)
{
    // The focus moves to the spin box before the keypad opens, since the button that was clicked
    // is not the field to be filled.
    Field->setFocus();
    vrtShowKbrd(WidgetHandle(this), 3);
}

// Returns the source as the user chose it: the memo text, where a ">name<" reference is not
// resolved, or the name of the selected column. The result is empty if no column is selected.
QString TTransferWizardF::ChosenSource() const
{
    if (ExpressionMode())
        return eExpression->toPlainText();
    const QList<QTreeWidgetItem *> selected = lvSelAttr->selectedItems();
    return selected.isEmpty() ? QString() : selected.first()->text(0);
}

bool TTransferWizardF::eventFilter(QObject *Watched, QEvent *Event)
{
    if (!Closing && Event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(Event);
        // The keypad flag is ignored, but F1 with Shift, Ctrl or Alt goes through. Returning true
        // consumes the key, so it does not travel on to the parent widgets, which carry the same
        // filter and would open help again.
        if (key->key() == Qt::Key_F1 && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            ShowHelp();
            return true;
        }
    }
    return QDialog::eventFilter(Watched, Event);
}
