/*
 * Edits a chart definition in a modal dialog with four pages and writes the result back when it
 * closes with OK. EditKDG drives it: the constructor builds the controls, LoadFromItem copies the
 * item's definition into WorkDef and fills the controls from it, and WriteBack runs after the
 * dialog has ended with mrOk. Segment edits go into WorkDef at once, while the other settings wait
 * in the controls, the two font members, FC1 and FC2. The rows of lvSegments carry indexes into
 * WorkDef, so order and deletion exist in the list alone until WriteBack. An expression box holds
 * either plain text or a reference written as >name<, and references follow renames made in nested
 * dialogs.
 */
#include "project/fEditKDG.h"

#include "foundation/uDrawText.h"
#include "foundation/uHTMLHelpHook.h"
#include "foundation/uImages.h"
#include "foundation/uSysColors.h"
#include "outside/uMRCoClasses.h"
#include "platform/uModalRunner.h"
#include "platform/uSysUtils.h"
#include "project/fEditKDGSegment.h"
#include "project/uExpressionList.h"
#include "project/uKDGList.h"
#include "project/uKDGPictures.h"
#include "project/uMRProject.h"
#include "project/uProjectHost.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cmath>

namespace {

// The item data slot with the row's segment index in WorkDef. The index stays valid when rows move
// or are deleted, because WorkDef's own segments are neither reordered nor removed while the
// dialog is open.
constexpr int SegmentRole = Qt::UserRole;
// A list's index is the stored value itself, and its texts are looked up by a key with the index
// appended. A larger count therefore needs a text for each new index, and reordering items would
// change the meaning of stored definitions.
constexpr int KDGTypeCount = 7;
constexpr int KDGAlignCount = 9;
constexpr int KDGDiameterCount = 6;
constexpr int KDGValuesCount = 7;
constexpr int KDGFunctionCount = 5;

// The type list's items: the picture of the type (32 x 32) left of the text.
class TTypeDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Draws the whole item without calling the base class, so the selection background and text
    // colour have to be set here. The row number is the chart type and picks the picture.
    void paint(QPainter *Painter, const QStyleOptionViewItem &Option, const QModelIndex &Index) const override
    {
        const bool selected = Option.state & QStyle::State_Selected;
        Painter->save();
        Painter->fillRect(Option.rect, ColorToQColor(selected ? clHighlight : clWindow));
        // Centres the 32 pixel picture vertically: in the 36 pixel row that sizeHint asks for, 2
        // pixels stay free above and below.
        Painter->drawPixmap(Option.rect.left() + 2, Option.rect.top() + (Option.rect.height() - 32) / 2,
                            KDGTypePicture(Index.row(), 32));
        Painter->setPen(ColorToQColor(selected ? clHighlightText : clWindowText));
        // The text starts after a 2 pixel margin, the 32 pixel picture and a 4 pixel gap, which
        // makes 38, and stops 2 pixels before the right edge.
        const QRect text = Option.rect.adjusted(38, 0, -2, 0);
        Painter->setBrush(Qt::NoBrush);
        DrawTextTruncated(*Painter, text, Index.data(Qt::DisplayRole).toString(), QStringLiteral("..."));
        Painter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem &Option, const QModelIndex &Index) const override
    {
        // The 40 extra pixels are the 38 left of the text and the 2 right of it in paint; change
        // them together, or texts get cut although there is room.
        return QSize(QStyledItemDelegate::sizeHint(Option, Index).width() + 40, 36);
    }
};

// The alignment list's items: a small picture (17 x 13) and the text, cut with "..." when it does not fit.
class TAlignDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Works like the type list's painting, with the row number as the alignment value that picks
    // the picture.
    void paint(QPainter *Painter, const QStyleOptionViewItem &Option, const QModelIndex &Index) const override
    {
        const bool selected = Option.state & QStyle::State_Selected;
        Painter->save();
        Painter->fillRect(Option.rect, ColorToQColor(selected ? clHighlight : clWindow));
        Painter->drawPixmap(Option.rect.left() + 2, Option.rect.top() + (Option.rect.height() - 13) / 2,
                            KDGAlignPicture(Index.row()));
        Painter->setPen(ColorToQColor(selected ? clHighlightText : clWindowText));
        Painter->setBrush(Qt::NoBrush);
        // 23 is the 2 pixel margin, the 17 pixel picture and a 4 pixel gap.
        DrawTextTruncated(*Painter, Option.rect.adjusted(23, 0, -2, 0), Index.data(Qt::DisplayRole).toString(),
                          QStringLiteral("..."));
        Painter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem &Option, const QModelIndex &Index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(Option, Index);
        // The 17 pixel minimum leaves 2 pixels above and below the 13 pixel picture when the font
        // alone would give a lower row.
        return QSize(s.width() + 24, std::max(s.height(), 17));
    }
};

// A list's index of a stored value; -1 (no item) for a value outside the list.
int ListIndex(qint32 Value, int Count)
{
    // With a count of 7, 6 stays 6 and 7 gives -1. The combo box then shows nothing chosen, and
    // WriteBack skips the field, so an unknown stored value survives an edit.
    return Value >= 0 && Value < Count ? Value : -1;
}

// Style is a set of bits: 1 bold, 2 italic, 4 underlined, 8 struck out, so 5 means bold and
// underlined. EditFont packs the same bits; both must change together.
QFont ToQFont(const TMRKDGFont &Font)
{
    QFont f(Font.Name);
    // Qt accepts only point sizes above zero, so a font without a size keeps the default one.
    if (Font.Size > 0)
        f.setPointSize(Font.Size);
    f.setBold(Font.Style & 1);
    f.setItalic(Font.Style & 2);
    f.setUnderline(Font.Style & 4);
    f.setStrikeOut(Font.Style & 8);
    return f;
}

// A command of the window: a failure of the outside definitions ends it with an error message, the way the
// application shows errors, instead of leaving through the event loop.
void RunCommand(const std::function<void()> &Command)
{
    // Only Exception and its descendants are caught here. Steps the command finished before the
    // failure are not undone.
    try {
        Command();
    } catch (const Exception &E) {
        MessageDlg(E.Message(), TMsgDlgType::mtError, mbOK);
    }
}

} // namespace

// Stores what an expression box holds through the caller's two setters. For >Total< the name
// becomes Total and the text becomes the expression of that list item; for plain text such as a+b
// the text is stored and the name is emptied. Without a list, or when the name is not in it, the
// name is still stored and the text setter is not called, so the target keeps its earlier text.
void WriteKDGExpression(const QString &Box, const TExpressionList_ *List,
                        const std::function<void(const QString &)> &SetText,
                        const std::function<void(const QString &)> &SetName)
{
    if (IsExpressionRef(Box)) {
        const QString name = StripExpressionRef(Box);
        SetName(name);
        // An empty name would find an unnamed item: it names nothing, so the text stays.
        const int index = List && !name.isEmpty() ? List->IndexOfName(name) : -1;
        if (index >= 0)
            SetText(List->GetItem(index)->Expression);
    } else {
        // The name has to be emptied here: BoxText prefers a name to a text, so a leftover name
        // would hide the new text the next time the definition is shown.
        SetText(Box);
        SetName(QString());
    }
}

// Builds and connects the controls but loads no values; LoadFromItem must run before the dialog is
// shown. WorkDef starts as a new definition. Application may be null: texts then show their keys,
// and pictures from the host are left out.
TEditKDGF::TEditKDGF(QWidget *Owner, IProjectHost *Application, TKDGItem_ *AItem, IProjectDataItem *ATable)
    : TFormEx(Owner ? Owner->window() : nullptr), Item(AItem), WorkDef(CoMRKDGDef::Create()), Table(ATable),
      App(Application)
{
    setObjectName(QStringLiteral("EditKDGF"));
    SetHelpContext(this, KDGEditorHelpContext);
    setWindowTitle(Text(QStringLiteral("caEditKDGDlgCaption")));

    auto named = [](QWidget *W, const char *Name) {
        W->setObjectName(QLatin1String(Name));
        return W;
    };
    auto label = [this, &named](const char *Name, const char *Key) {
        auto *l = new QLabel(Text(QLatin1String(Key)), this);
        named(l, Name);
        return l;
    };
    // Item texts come from the key with the index appended, so the type list asks for
    // caMLIKDGType0 to caMLIKDGType6.
    auto combo = [this, &named](const char *Name, const char *Key, int Count) {
        auto *c = new QComboBox(this);
        named(c, Name);
        for (int i = 0; i < Count; ++i)
            c->addItem(Text(QLatin1String(Key) + QString::number(i)));
        return c;
    };
    // Values run from 0 to Max; QSpinBox moves a value set from outside that range to the nearer
    // end.
    auto spin = [this, &named](const char *Name, int Max) {
        auto *s = new QSpinBox(this);
        named(s, Name);
        s->setRange(0, Max);
        return s;
    };
    auto checkBox = [this, &named](const char *Name, const char *Key) {
        auto *c = new QCheckBox(Text(QLatin1String(Key)), this);
        named(c, Name);
        return c;
    };
    auto ellipsis = [this, &named](const char *Name) {
        auto *b = new QPushButton(QStringLiteral("..."), this);
        named(b, Name);
        // In a dialog a focused push button with auto default would take the Enter key; without it
        // Enter stays with OK.
        b->setAutoDefault(false);
        b->setFixedWidth(30);
        return b;
    };
    // A page: its bold heading followed by a rule over the rest of the width, then its content.
    auto page = [this, &named](const char *Name, const char *HeadName, const char *Key, QLabel *&Head) {
        // The page has no parent yet; it gets one, and with it an owner, when it is added to
        // pcPages below.
        auto *w = new QWidget;
        named(w, Name);
        auto *layout = new QVBoxLayout(w);
        layout->setContentsMargins(4, 0, 0, 0);
        auto *heading = new QHBoxLayout;
        Head = new QLabel(Text(QLatin1String(Key)), w);
        named(Head, HeadName);
        QFont bold = Head->font();
        bold.setBold(true);
        Head->setFont(bold);
        auto *rule = new QFrame(w);
        rule->setFrameStyle(QFrame::HLine | QFrame::Sunken);
        heading->addWidget(Head);
        heading->addWidget(rule, 1);
        layout->addLayout(heading);
        return w;
    };

    // The chart.
    tsStyle = page("tsStyle", "laStyleHead", "caMLIKDGStyle", laStyleHead);
    laType = label("laType", "caMLIKDGType");
    cbType = combo("cbType", "caMLIKDGType", KDGTypeCount);
    cbType->setItemDelegate(new TTypeDelegate(cbType));
    cbType->setIconSize(QSize(32, 32));
    // The delegate paints the items of the drop-down list; the closed box takes its picture from
    // the item icon, so both need the picture.
    for (int i = 0; i < KDGTypeCount; ++i)
        cbType->setItemIcon(i, KDGTypePicture(i, 32));
    cbHor = checkBox("cbHor", "caMLIKDGHor");
    cbShadow = checkBox("cbShadow", "caMLIKDGShadow");
    laAlign = label("laAlign", "caMLIKDGAlign");
    cbAlign = combo("cbAlign", "caMLIKDGAlign", KDGAlignCount);
    cbAlign->setItemDelegate(new TAlignDelegate(cbAlign));
    cbAlign->setIconSize(QSize(17, 13));
    for (int i = 0; i < KDGAlignCount; ++i)
        cbAlign->setItemIcon(i, KDGAlignPicture(i));
    laSize = label("laSize", "caMLIKDGSize");
    seSize = spin("seSize", 999);
    laDepth = label("laDepth", "caMLIKDGDepth");
    seDepth = spin("seDepth", 999);
    laDiameter = label("laDiameter", "caMLIKDGDiameter");
    cbDiameter = combo("cbDiameter", "caMLIKDGDiameter", KDGDiameterCount);
    laDiameterExp = label("laDiameterExp", "caMLIKDGDiameterExp");
    eDiameterExp = new QLineEdit(this);
    named(eDiameterExp, "eDiameterExp");
    btDiameterExp = ellipsis("btDiameterExp");
    laSideAngle = label("laSideAngle", "caMLIKDGSideAngle");
    seSideAngle = spin("seSideAngle", 359);
    laSideAngle->hide();
    seSideAngle->hide();
    {
        auto *grid = new QGridLayout;
        grid->addWidget(laType, 0, 0);
        grid->addWidget(cbType, 0, 1, 1, 2);
        grid->addWidget(cbHor, 1, 1, 1, 2);
        grid->addWidget(cbShadow, 2, 1, 1, 2);
        grid->addWidget(laAlign, 3, 0);
        grid->addWidget(cbAlign, 3, 1, 1, 2);
        grid->addWidget(laSize, 4, 0);
        grid->addWidget(seSize, 4, 1);
        grid->addWidget(laDepth, 5, 0);
        grid->addWidget(seDepth, 5, 1);
        grid->addWidget(laDiameter, 6, 0);
        grid->addWidget(cbDiameter, 6, 1, 1, 2);
        grid->addWidget(laDiameterExp, 7, 0);
        auto *exp = new QHBoxLayout;
        exp->addWidget(eDiameterExp, 1);
        exp->addWidget(btDiameterExp);
        grid->addLayout(exp, 7, 1, 1, 2);
        grid->addWidget(laSideAngle, 8, 0);
        grid->addWidget(seSideAngle, 8, 1);
        grid->setColumnStretch(2, 1);
        // The cast holds because page() gives its widget a QVBoxLayout; another layout there would
        // break the pages that add their content this way.
        static_cast<QVBoxLayout *>(tsStyle->layout())->addLayout(grid);
        // The stretch takes the spare height, so the rows stay together at the top of the page.
        static_cast<QVBoxLayout *>(tsStyle->layout())->addStretch(1);
    }

    // The values.
    tsValues = page("tsValues", "laValuesHead", "caMLIKDGValues", laValuesHead);
    laVal = label("laVal", "caMLIKDGVal");
    cbVal = combo("cbVal", "caMLIKDGVal", KDGValuesCount);
    laFnc = label("laFnc", "caMLIKDGFnc");
    cbFnc = combo("cbFnc", "caMLIKDGFnc", KDGFunctionCount);
    // Gets no text here, because the text depends on the chosen function and is set by
    // UpdateFunctionDescription.
    laFncDescr = new QLabel(this);
    named(laFncDescr, "laFncDescr");
    laFncDescr->setWordWrap(true);
    laC1 = label("laC1", "caMLIKDGC1");
    eC1 = new QLineEdit(this);
    named(eC1, "eC1");
    laC2 = label("laC2", "caMLIKDGC2");
    eC2 = new QLineEdit(this);
    named(eC2, "eC2");
    {
        auto *grid = new QGridLayout;
        grid->addWidget(laVal, 0, 0);
        grid->addWidget(cbVal, 0, 1);
        grid->addWidget(laFnc, 1, 0);
        grid->addWidget(cbFnc, 1, 1);
        grid->addWidget(laFncDescr, 2, 1);
        grid->addWidget(laC1, 3, 0);
        grid->addWidget(eC1, 3, 1);
        grid->addWidget(laC2, 4, 0);
        grid->addWidget(eC2, 4, 1);
        grid->setColumnStretch(1, 1);
        static_cast<QVBoxLayout *>(tsValues->layout())->addLayout(grid);
        static_cast<QVBoxLayout *>(tsValues->layout())->addStretch(1);
    }

    // The descriptions.
    tsDescr = page("tsDescr", "laDescrHead", "caMLIKDGDescr", laDescrHead);
    cbDescriptionV = checkBox("cbDescriptionV", "caMLIKDGDescriptionV");
    laDescriptionF = label("laDescriptionF", "caMLIKDGDescriptionF");
    pnDescriptionF = new QLabel(this);
    named(pnDescriptionF, "pnDescriptionF");
    btDescriptionF = ellipsis("btDescriptionF");
    laDescription = label("laDescription", "caMLIKDGDescription");
    eDescription = new QLineEdit(this);
    named(eDescription, "eDescription");
    btDescription = ellipsis("btDescription");
    cbDescriptionS = checkBox("cbDescriptionS", "caMLIKDGDescriptionS");
    laDescriptionSF = label("laDescriptionSF", "caMLIKDGDescriptionSF");
    pnDescriptionSF = new QLabel(this);
    named(pnDescriptionSF, "pnDescriptionSF");
    btDescriptionSF = ellipsis("btDescriptionSF");
    laDecPlaces = label("laDecPlaces", "caMLIKDGDescriptionSDecPlaces");
    seDecPlaces = spin("seDecPlaces", 9);
    cbDescriptionSRel = checkBox("cbDescriptionSRel", "caMLIKDGDescriptionSRel");
    // Both panels act as font samples, filled by ShowFontPanel. The minimum height and the
    // centring keep the frame steady while the sample font changes.
    for (QLabel *panel : {pnDescriptionF, pnDescriptionSF}) {
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panel->setMinimumHeight(28);
        panel->setAlignment(Qt::AlignCenter);
    }
    {
        auto *grid = new QGridLayout;
        grid->addWidget(cbDescriptionV, 0, 0, 1, 3);
        grid->addWidget(laDescriptionF, 1, 0);
        grid->addWidget(pnDescriptionF, 1, 1);
        grid->addWidget(btDescriptionF, 1, 2);
        grid->addWidget(laDescription, 2, 0);
        grid->addWidget(eDescription, 2, 1);
        grid->addWidget(btDescription, 2, 2);
        grid->addWidget(cbDescriptionS, 3, 0, 1, 3);
        grid->addWidget(laDescriptionSF, 4, 0);
        grid->addWidget(pnDescriptionSF, 4, 1);
        grid->addWidget(btDescriptionSF, 4, 2);
        grid->addWidget(laDecPlaces, 5, 0);
        grid->addWidget(seDecPlaces, 5, 1);
        grid->addWidget(cbDescriptionSRel, 6, 0, 1, 3);
        grid->setColumnStretch(1, 1);
        static_cast<QVBoxLayout *>(tsDescr->layout())->addLayout(grid);
        static_cast<QVBoxLayout *>(tsDescr->layout())->addStretch(1);
    }

    // The segments.
    tsSegments = page("tsSegments", "laSegmentsHead", "caMLIKDGDSegments", laSegmentsHead);
    tbSegments = new QToolBar(this);
    named(tbSegments, "tbSegments");
    tbSegments->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Makes a toolbar command whose text and tool tip share one key. A given handler is run
    // through RunCommand; with a null handler the action is left unconnected, and the caller has
    // to connect it.
    auto action = [this](const char *Name, const char *Key, void (TEditKDGF::*Handler)()) {
        auto *a = new QAction(Text(QLatin1String(Key)), this);
        a->setObjectName(QLatin1String(Name));
        if (App)
            if (ComPtr<IMRLanguageManager> lm = App->LanguageManager())
                a->setToolTip(lm->getFormText(QLatin1String(Key), 1));
        if (Handler)
            connect(a, &QAction::triggered, this,
                    [this, Handler] { RunCommand([this, Handler] { (this->*Handler)(); }); });
        tbSegments->addAction(a);
        return a;
    };
    acNewSeg = action("acNewSeg", "caMLIKDGNewSeg", &TEditKDGF::acNewSegExecute);
    acEditSeg = action("acEditSeg", "caMLIKDGEditSeg", &TEditKDGF::acEditSegExecute);
    acDelSeg = action("acDelSeg", "caMLIKDGDelSeg", &TEditKDGF::acDelSegExecute);
    // The four order commands get no handler because MoveSelectedRow needs a target position,
    // which a plain member pointer cannot pass; they are connected below.
    acBringToFront = action("acBringToFront", "miLegendItemBringToFront", nullptr);
    acMoveUp = action("acMoveUp", "miLegendItemMoveUp", nullptr);
    acMoveDown = action("acMoveDown", "miLegendItemMoveDown", nullptr);
    acSendToBack = action("acSendToBack", "miLegendItemSendToBack", nullptr);
    lvSegments = new QTreeWidget(this);
    named(lvSegments, "lvSegments");
    lvSegments->setColumnCount(2);
    lvSegments->setHeaderHidden(true);
    lvSegments->setRootIsDecorated(false);
    lvSegments->setIconSize(QSize(40, 40));
    lvSegments->setSelectionMode(QAbstractItemView::SingleSelection);
    lvSegments->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvSegments->header()->setSectionResizeMode(QHeaderView::Stretch);
    static_cast<QVBoxLayout *>(tsSegments->layout())->addWidget(tbSegments);
    static_cast<QVBoxLayout *>(tsSegments->layout())->addWidget(lvSegments, 1);

    // The page tree and the pages.
    tvPages = new QTreeWidget(this);
    named(tvPages, "tvPages");
    tvPages->setHeaderHidden(true);
    tvPages->setRootIsDecorated(false);
    tvPages->setFixedWidth(170);
    pcPages = new QStackedWidget(this);
    named(pcPages, "pcPages");
    // The order of this table is shared by the tree and the page stack: node i opens page i.
    // ConvertConstant also relies on the values page being number 1, so a page inserted before it
    // needs a change there.
    const struct {
        QWidget *Page;
        const char *Key;
        const char *Picture;
    } pages[] = {{tsStyle, "caMLIKDGStyle", "_visible"},
                 {tsValues, "caMLIKDGValues", "_calc"},
                 {tsDescr, "caMLIKDGDescr", "_text"},
                 {tsSegments, "caMLIKDGDSegments", "_kdg"}};
    // Adds the node and its page in the same pass, which keeps the two indexes equal. A picture
    // the host cannot supply leaves the node without an icon.
    for (const auto &p : pages) {
        auto *node = new QTreeWidgetItem(tvPages, {Text(QLatin1String(p.Key))});
        if (App && App->Images()) {
            QIcon icon;
            if (App->Images()->GetIcon(QLatin1String(p.Picture), icon))
                node->setIcon(0, icon);
        }
        pcPages->addWidget(p.Page);
    }
    tvPages->setCurrentItem(tvPages->topLevelItem(0));
    pcPages->setCurrentIndex(0);

    btOK = new QPushButton(Text(QStringLiteral("btOK")), this);
    named(btOK, "btOK");
    btOK->setDefault(true);
    btCancel = new QPushButton(Text(QStringLiteral("btCancel")), this);
    named(btCancel, "btCancel");
    btCancel->setAutoDefault(false);
    btHelp = new QPushButton(Text(QStringLiteral("btHelp")), this);
    named(btHelp, "btHelp");
    btHelp->setAutoDefault(false);

    auto *top = new QHBoxLayout;
    top->addWidget(tvPages);
    top->addWidget(pcPages, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);
    buttons->addWidget(btHelp);
    auto *main = new QVBoxLayout(this);
    main->addLayout(top, 1);
    main->addLayout(buttons);
    resize(640, 440);

    // When no node is current the index is -1, and the page on show stays.
    connect(tvPages, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *Current) {
        const int index = tvPages->indexOfTopLevelItem(Current);
        if (index >= 0)
            pcPages->setCurrentIndex(index);
    });
    // Both the chart type and the diameter kind decide which controls can be used, so either
    // change runs the same update.
    connect(cbType, &QComboBox::currentIndexChanged, this, [this] { UpdateEnabled(); });
    connect(cbDiameter, &QComboBox::currentIndexChanged, this, [this] { UpdateEnabled(); });
    connect(cbFnc, &QComboBox::currentIndexChanged, this, [this] { UpdateFunctionDescription(); });
    connect(btDiameterExp, &QPushButton::clicked, this, [this] { ChooseExpression(eDiameterExp); });
    connect(btDescription, &QPushButton::clicked, this, [this] { ChooseExpression(eDescription); });
    // The font member changes only when the font dialog is accepted, so the panel is redrawn only
    // then.
    connect(btDescriptionF, &QPushButton::clicked, this, [this] {
        if (EditFont(DescriptionFont))
            ShowFontPanel(pnDescriptionF, DescriptionFont);
    });
    connect(btDescriptionSF, &QPushButton::clicked, this, [this] {
        if (EditFont(SegmentFont))
            ShowFontPanel(pnDescriptionSF, SegmentFont);
    });
    // The targets may lie outside the list, since MoveSelectedRow clamps them: up from row 0 asks
    // for -1 and ends at 0.
    connect(acBringToFront, &QAction::triggered, this, [this] { MoveSelectedRow(0); });
    connect(acMoveUp, &QAction::triggered, this, [this] {
        if (QTreeWidgetItem *row = SelectedRow())
            MoveSelectedRow(lvSegments->indexOfTopLevelItem(row) - 1);
    });
    connect(acMoveDown, &QAction::triggered, this, [this] {
        if (QTreeWidgetItem *row = SelectedRow())
            MoveSelectedRow(lvSegments->indexOfTopLevelItem(row) + 1);
    });
    connect(acSendToBack, &QAction::triggered, this, [this] { MoveSelectedRow(lvSegments->topLevelItemCount() - 1); });
    connect(lvSegments, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateSegmentCommands(); });
    connect(lvSegments, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (acEditSeg->isEnabled())
            acEditSegExecute();
    });
    connect(btOK, &QPushButton::clicked, this, [this] { btOKClick(); });
    connect(btCancel, &QPushButton::clicked, this, [this] { SetModalResult(this, mrCancel); });
    connect(btHelp, &QPushButton::clicked, this, [] { ApplicationHelpContext(KDGEditorHelpContext); });
    // The list is still empty, so this leaves only the command for a new segment enabled.
    UpdateSegmentCommands();
}

// Looks up a text in the user's language. Without a host or a language manager the key itself is
// returned, so the dialog still opens with readable key names.
QString TEditKDGF::Text(const QString &Key) const
{
    if (App)
        if (ComPtr<IMRLanguageManager> lm = App->LanguageManager())
            return lm->getText(Key);
    return Key;
}

// Null when there is no host or no open project. FollowRenames, ExpressionNames and
// WriteKDGExpression each test for that.
TExpressionList_ *TEditKDGF::Expressions() const
{
    TMRProject_ *project = App ? App->GetProject() : nullptr;
    return project ? project->Expressions1() : nullptr;
}

// A snapshot of the names by expression ID, to be taken before a nested dialog opens.
// FollowRenames compares it with the list afterwards; a snapshot taken later would show no
// difference.
QHash<qint32, QString> TEditKDGF::ExpressionNames() const
{
    const TExpressionList_ *list = Expressions();
    return list ? ExpressionNamesByID(*list) : QHash<qint32, QString>();
}

// Carries renames made in a nested dialog over to the definition, the boxes and the rows. If the
// expression A became B, a box with >A< changes to >B<. Skip is the box the nested dialog has just
// filled: its name is already the new one, and if A and B had swapped names, a second pass would
// turn it into the wrong one.
void TEditKDGF::FollowRenames(const QHash<qint32, QString> &Before, QLineEdit *Skip)
{
    const TExpressionList_ *list = Expressions();
    const TExpressionRenames renames = list ? ExpressionRenames(Before, *list) : TExpressionRenames();
    if (renames.isEmpty())
        return;
    // WorkDef comes first, because ShowRow below reads the names back from it.
    RenameKDGExpressions(*WorkDef, renames);
    for (QLineEdit *box : {eDiameterExp, eDescription}) {
        // Plain text is left alone even when it equals an old name; only references are renamed.
        if (box == Skip || !IsExpressionRef(box->text()))
            continue;
        QString name = StripExpressionRef(box->text());
        if (RenamedExpression(renames, name))
            box->setText(BoxText(name, QString()));
    }
    // The row's position may differ from its segment index after a move, so the index is taken
    // from the row's data.
    for (int i = 0; i < lvSegments->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = lvSegments->topLevelItem(i);
        ShowRow(row, row->data(0, SegmentRole).toInt());
    }
}

void TEditKDGF::ChooseExpression(QLineEdit *Box)
{
    // The snapshot has to come before the chooser, which may change the list. FollowRenames then
    // runs whatever the chooser's outcome, since names can change without a new choice for this
    // box.
    const QHash<qint32, QString> before = ExpressionNames();
    ChooseKDGExpression(this, App, Table, Box);
    FollowRenames(before, Box);
}

QString TEditKDGF::BoxText(const QString &Name, const QString &Text)
{
    // A name wins over a text: Total with a+b gives >Total<, while an empty name with a+b gives
    // a+b. WriteKDGExpression takes the result apart again.
    return Name.isEmpty() ? Text : QLatin1Char('>') + Name + QLatin1Char('<');
}

// Fills every page from the item. The controls are set from the copy in WorkDef, and the item
// itself is not changed, so Cancel needs no undo.
void TEditKDGF::LoadFromItem()
{
    qint32 result = 0;
    OleCheck(WorkDef->assign(0, Item->Definition.get(), result));
    IMRKDGDef *d = WorkDef.get();

    // A value outside the list leaves no item chosen; see ListIndex.
    cbType->setCurrentIndex(ListIndex(d->type(), KDGTypeCount));
    cbHor->setChecked(d->horizontal() != 0);
    cbShadow->setChecked(d->shadow() != 0);
    cbAlign->setCurrentIndex(ListIndex(d->alignment(), KDGAlignCount));
    seSize->setValue(d->size());
    seDepth->setValue(d->depth());
    cbDiameter->setCurrentIndex(ListIndex(d->diameterKind(), KDGDiameterCount));
    eDiameterExp->setText(BoxText(d->diameterExpressionName(), d->diameterExpression()));
    const double angle = d->sideAngle();
    // Converting NaN, an infinity or a number beyond the range of int to int is undefined in C++,
    // hence the finite test and the clamp. The spin box then applies its own limits: 12.6 shows as
    // 13 and 400 as 359.
    seSideAngle->setValue(std::isfinite(angle) ? int(std::clamp(std::round(angle), -1e9, 1e9)) : 0);
    cbVal->setCurrentIndex(ListIndex(d->valuesKind(), KDGValuesCount));
    cbFnc->setCurrentIndex(ListIndex(d->function(), KDGFunctionCount));
    // ConvertConstant picks its converter in the same way, so the text written here is read back
    // by the same rules.
    ComPtr<IDataConvertMR> converter = App ? App->DataConvert() : ComPtr<IDataConvertMR>();
    if (!converter)
        converter = CoDataConvertMR::Create();
    for (const auto &[box, value] : {std::pair{eC1, d->c1()}, std::pair{eC2, d->c2()}}) {
        QString text;
        converter->NumberToText(value, 3, text);
        box->setText(text);
    }

    cbDescriptionV->setChecked(d->descriptionShown() != 0);
    // The two fonts live in members because the panels can only show them. The colour is carried
    // along unchanged, since EditFont does not touch it.
    DescriptionFont = {d->descriptionFontName(), d->descriptionFontSize(), d->descriptionFontStyle(),
                       d->descriptionFontColor()};
    eDescription->setText(BoxText(d->descriptionExpressionName(), d->descriptionExpression()));
    cbDescriptionS->setChecked(d->segmentDescriptionsShown() != 0);
    SegmentFont = {d->segmentFontName(), d->segmentFontSize(), d->segmentFontStyle(), d->segmentFontColor()};
    seDecPlaces->setValue(d->decimalPlaces());
    cbDescriptionSRel->setChecked(d->relativeValues() != 0);

    // Old rows go first, as their indexes belong to the previous content. Each new row starts at
    // the position of its segment, row i for segment i.
    lvSegments->clear();
    const qint32 count = d->segmentCount();
    for (qint32 i = 0; i < count; ++i) {
        auto *row = new QTreeWidgetItem(lvSegments);
        ShowRow(row, i);
    }

    ShowFontPanel(pnDescriptionF, DescriptionFont);
    ShowFontPanel(pnDescriptionSF, SegmentFont);
    // The combo boxes signal only when their index really changes, so a definition that matches
    // their present state would leave the dependent controls stale without these calls.
    UpdateEnabled();
    UpdateFunctionDescription();
    UpdateSegmentCommands();
}

// Shows a segment of WorkDef in a row and ties the row to it. Texts and picture are read from
// WorkDef, so changes must be written there before this call. A failing read raises an error and
// may leave the row partly updated.
void TEditKDGF::ShowRow(QTreeWidgetItem *Row, qint32 Index)
{
    QString text, name, description;
    OleCheck(WorkDef->segmentExpression(Index, text));
    OleCheck(WorkDef->segmentExpressionName(Index, name));
    OleCheck(WorkDef->segmentDescription(Index, description));
    Row->setData(0, SegmentRole, Index);
    Row->setText(0, BoxText(name, text));
    Row->setText(1, description);
    Row->setIcon(0, QIcon(QPixmap::fromImage(KDGSegmentPicture(WorkDef.get(), Index))));
}

// The list allows one selected row at most, so the first is the one; null when nothing is
// selected. The current row is not used, because it can exist without being selected.
QTreeWidgetItem *TEditKDGF::SelectedRow() const
{
    const QList<QTreeWidgetItem *> rows = lvSegments->selectedItems();
    return rows.isEmpty() ? nullptr : rows.first();
}

// The sample is the font's name written in that font; its colour is not shown.
void TEditKDGF::ShowFontPanel(QLabel *Panel, const TMRKDGFont &Font)
{
    Panel->setFont(ToQFont(Font));
    Panel->setText(Font.Name);
}

// Returns false and leaves Font as it was when the dialog is cancelled. On OK it replaces name,
// size and style but keeps the colour, which the dialog does not offer here.
bool TEditKDGF::EditFont(TMRKDGFont &Font)
{
    QFontDialog dialog(ToQFont(Font), this);
    dialog.setObjectName(QStringLiteral("FontDialog"));
    dialog.setOption(QFontDialog::DontUseNativeDialog);
    if (ShowModal(&dialog) != mrOk)
        return false;
    const QFont f = dialog.currentFont();
    Font.Name = f.family();
    // A Qt font sized in pixels reports a point size of -1; the earlier size is then kept.
    if (f.pointSize() > 0)
        Font.Size = f.pointSize();
    // The reverse of ToQFont: bold and underlined give 1 + 4 = 5.
    Font.Style = (f.bold() ? 1 : 0) | (f.italic() ? 2 : 0) | (f.underline() ? 4 : 0) | (f.strikeOut() ? 8 : 0);
    return true;
}

// Enables the controls that suit the chosen type and diameter kind. It affects input only:
// WriteBack also stores the values of disabled controls, so switching the type back and forth
// loses nothing.
void TEditKDGF::UpdateEnabled()
{
    const int type = cbType->currentIndex();
    // Without a chosen type the enabled states stay as they are, and only the parts that depend on
    // the diameter are updated.
    if (type >= 0) {
        // Type 3, for example, allows the horizontal option, shadow and depth but no diameter;
        // type 6 allows a diameter but none of the other three.
        const bool horizontal = type != 6;
        const bool shadow = type >= 2 && type <= 5;
        const bool diameter = !(type == 1 || type == 3 || type == 5);
        cbHor->setEnabled(horizontal);
        for (QWidget *w : {static_cast<QWidget *>(cbShadow), static_cast<QWidget *>(seDepth),
                           static_cast<QWidget *>(laDepth)})
            w->setEnabled(shadow);
        laDiameter->setEnabled(diameter);
        cbDiameter->setEnabled(diameter);
    }
    // The background follows the enabled state just set, so this has to come after the block
    // above.
    const TColor diameterColour = cbDiameter->isEnabled() ? clWindow : clBtnFace;
    QPalette palette = cbDiameter->palette();
    palette.setColor(QPalette::Base, ColorToQColor(diameterColour));
    palette.setColor(QPalette::Button, ColorToQColor(diameterColour));
    cbDiameter->setPalette(palette);
    // Diameter kind 5, the last in the list, is the one that takes an expression. When the type
    // switches the diameter off, the expression goes off with it whatever kind is chosen.
    const bool expression = cbDiameter->isEnabled() && cbDiameter->currentIndex() == 5;
    for (QWidget *w : {static_cast<QWidget *>(eDiameterExp), static_cast<QWidget *>(laDiameterExp),
                       static_cast<QWidget *>(btDiameterExp)})
        w->setEnabled(expression);
    palette = eDiameterExp->palette();
    palette.setColor(QPalette::Base, ColorToQColor(expression ? clWindow : clBtnFace));
    eDiameterExp->setPalette(palette);
}

void TEditKDGF::UpdateFunctionDescription()
{
    // Without a chosen function the description is emptied; function 2 shows the text of
    // caMLIKDGFncDescr2.
    const int function = cbFnc->currentIndex();
    laFncDescr->setText(function >= 0 ? Text(QStringLiteral("caMLIKDGFncDescr") + QString::number(function))
                                      : QString());
}

// Sets the segment commands from the selected row's position: the first row cannot go further up,
// the last no further down.
void TEditKDGF::UpdateSegmentCommands()
{
    QTreeWidgetItem *row = SelectedRow();
    const int index = row ? lvSegments->indexOfTopLevelItem(row) : -1;
    const int last = lvSegments->topLevelItemCount() - 1;
    acNewSeg->setEnabled(true);
    acEditSeg->setEnabled(row != nullptr);
    acDelSeg->setEnabled(row != nullptr);
    acBringToFront->setEnabled(row && index > 0);
    acMoveUp->setEnabled(row && index > 0);
    // The test for a row is needed: with nothing selected the index is -1, which is less than the
    // last index of any list that has rows.
    acMoveDown->setEnabled(row && index < last);
    acSendToBack->setEnabled(row && index < last);
}

// Writes the values of the segment dialog into one segment. The expression is split into text and
// name by WriteKDGExpression. A refused setter raises an error, and the values written before it
// stay in Def.
void TEditKDGF::WriteSegment(IMRKDGDef *Def, qint32 Index, const QString &Expression, TColor MainColor,
                             const QString &Description, TColor SecondColor, qint32 Hatch, TColor LineColor,
                             qint32 LineStyle, qint32 LineWidth)
{
    WriteKDGExpression(
        Expression, Expressions(), [&](const QString &Text) { OleCheck(Def->setSegmentExpression(Index, Text)); },
        [&](const QString &Name) { OleCheck(Def->setSegmentExpressionName(Index, Name)); });
    OleCheck(Def->setSegmentMainColor(Index, MainColor));
    OleCheck(Def->setSegmentDescription(Index, Description));
    OleCheck(Def->setSegmentSecondColor(Index, SecondColor));
    OleCheck(Def->setSegmentHatch(Index, Hatch));
    OleCheck(Def->setSegmentLineColor(Index, LineColor));
    OleCheck(Def->setSegmentLineStyle(Index, LineStyle));
    OleCheck(Def->setSegmentLineWidth(Index, LineWidth));
}

// Collects the values in the segment dialog first and adds the segment only after OK, so a
// cancelled dialog leaves no empty segment in WorkDef.
void TEditKDGF::acNewSegExecute()
{
    TColor main = App ? App->NextLayerColor() : clBlack;
    TColor second = clBlack, lineColor = clBlack;
    qint32 hatch = 0, lineStyle = 1, lineWidth = 0;
    QString expression, description;
    const QHash<qint32, QString> names = ExpressionNames();
    const bool ok = EditKDGSegment(this, App, main, Table, description, expression, lineWidth, lineStyle, lineColor,
                                   hatch, second);
    // Runs before the result is tested, because expressions renamed inside the dialog stay renamed
    // even when it is cancelled.
    FollowRenames(names, nullptr);
    if (!ok)
        return;
    qint32 index = -1, result = 0;
    OleCheck(WorkDef->addSegment(index, result));
    // A segment the definition refused gets no row: a row must point to a segment.
    if (index < 0)
        return;
    // The values must be in WorkDef before the row is shown, since ShowRow reads them from there.
    WriteSegment(WorkDef.get(), index, expression, main, description, second, hatch, lineColor, lineStyle,
                 lineWidth);
    auto *row = new QTreeWidgetItem(lvSegments);
    ShowRow(row, index);
    // Makes the new row the selected one, so that the edit and move commands apply to it straight
    // away.
    lvSegments->clearSelection();
    lvSegments->setCurrentItem(row);
    row->setSelected(true);
    UpdateSegmentCommands();
}

void TEditKDGF::acEditSegExecute()
{
    QTreeWidgetItem *row = SelectedRow();
    if (!row)
        return;
    // The stored index, not the row's position, names the segment: after a move the two differ.
    const qint32 index = row->data(0, SegmentRole).toInt();
    IMRKDGDef *d = WorkDef.get();
    QString text, name, description;
    TColor main = clBlack, second = clBlack, lineColor = clBlack;
    qint32 hatch = 0, lineStyle = 1, lineWidth = 0;
    OleCheck(d->segmentExpression(index, text));
    OleCheck(d->segmentExpressionName(index, name));
    OleCheck(d->segmentDescription(index, description));
    OleCheck(d->segmentMainColor(index, main));
    OleCheck(d->segmentSecondColor(index, second));
    OleCheck(d->segmentHatch(index, hatch));
    OleCheck(d->segmentLineColor(index, lineColor));
    OleCheck(d->segmentLineStyle(index, lineStyle));
    OleCheck(d->segmentLineWidth(index, lineWidth));
    // The dialog gets the expression in the form of a box, a reference as >name<, and returns it
    // in that form for WriteSegment.
    QString expression = BoxText(name, text);
    const QHash<qint32, QString> names = ExpressionNames();
    const bool ok = EditKDGSegment(this, App, main, Table, description, expression, lineWidth, lineStyle, lineColor,
                                   hatch, second);
    // The dialog's box already names what the user chose: the others follow the renames before it is written.
    FollowRenames(names, nullptr);
    if (!ok)
        return;
    WriteSegment(d, index, expression, main, description, second, hatch, lineColor, lineStyle, lineWidth);
    ShowRow(row, index);
}

// Deletes the row and leaves its segment in WorkDef, so the indexes held by the other rows stay
// right. WriteBack copies only segments that still have a row, which is what drops this one.
void TEditKDGF::acDelSegExecute()
{
    if (QTreeWidgetItem *row = SelectedRow())
        delete row;
    // The list may make a neighbouring row current; clearing the selection means the next deletion
    // needs a new choice by the user.
    lvSegments->clearSelection();
    UpdateSegmentCommands();
}

// Moves the selected row to a position and keeps it selected. WorkDef is not touched: the row
// takes its segment index along, and WriteBack turns the row order into the segment order.
void TEditKDGF::MoveSelectedRow(int Position)
{
    QTreeWidgetItem *row = SelectedRow();
    if (!row)
        return;
    const int from = lvSegments->indexOfTopLevelItem(row);
    // A selected row means the list has at least one row, so the upper limit is never below 0, as
    // std::clamp requires.
    const int to = std::clamp(Position, 0, lvSegments->topLevelItemCount() - 1);
    if (to != from) {
        // The row is taken out first, so the target counts as its final position. With rows A B C
        // D, moving B to 2 leaves A C D and then gives A C B D.
        lvSegments->takeTopLevelItem(from);
        lvSegments->insertTopLevelItem(to, row);
    }
    // Taking a row out of the list loses its selection, so it is set again for repeated moves.
    lvSegments->clearSelection();
    lvSegments->setCurrentItem(row);
    row->setSelected(true);
    lvSegments->setFocus();
    UpdateSegmentCommands();
}

// Reads a constant from its box. Value is set only on success; text that is not a number, an
// infinity or NaN gives a message and false, with the box ready for correction.
bool TEditKDGF::ConvertConstant(QLineEdit *Box, double &Value)
{
    ComPtr<IDataConvertMR> converter = App ? App->DataConvert() : ComPtr<IDataConvertMR>();
    if (!converter)
        converter = CoDataConvertMR::Create();
    double value = 0.0;
    if (converter->TextToDouble(Box->text(), value) == DC_OK && std::isfinite(value)) {
        Value = value;
        return true;
    }
    MessageDlg(FormatMessage(Text(QStringLiteral("msBadNumberValue")), {Box->text()}), TMsgDlgType::mtError, mbOK);
    // The values page is brought to the front before the focus is set, because a box on a hidden
    // page cannot take the focus. The number 1 is the page's place in the table of pages.
    tvPages->setCurrentItem(tvPages->topLevelItem(1));
    Box->setFocus();
    Box->selectAll();
    return false;
}

void TEditKDGF::btOKClick()
{
    // The second constant is not checked when the first one fails, so the user sees one message at
    // a time. The dialog then stays open.
    if (!ConvertConstant(eC1, FC1) || !ConvertConstant(eC2, FC2))
        return;
    SetModalResult(this, mrOk);
}

// Writes the edited state into the item. It must follow an accepted btOKClick, which sets FC1 and
// FC2, and the controls must still exist, since most values are read from them.
void TEditKDGF::WriteBack()
{
    qint32 result = 0;
    // Everything is written into a copy first, so that a failing step leaves the item's definition untouched.
    ComPtr<IMRKDGDef> target = CoMRKDGDef::Create();
    // The copy starts with the item's stored values, so a field skipped below keeps what it had.
    OleCheck(target->assign(0, Item->Definition.get(), result));
    IMRKDGDef *d = target.get();
    IMRKDGDef *w = WorkDef.get();
    const TExpressionList_ *expressions = Expressions();

    // 1. The segments in the rows' order.
    OleCheck(d->deleteAllSegments(result));
    for (int i = 0; i < lvSegments->topLevelItemCount(); ++i) {
        const qint32 from = lvSegments->topLevelItem(i)->data(0, SegmentRole).toInt();
        qint32 index = -1;
        OleCheck(d->addSegment(index, result));
        // A refused segment ends the whole write with an error, while the item is still unchanged;
        // carrying on would lose a segment silently.
        if (index < 0)
            OleCheck(E_FAIL);
        QString text, name, description;
        TColor colour = clBlack;
        qint32 value = 0;
        // Text and name are copied as a pair, without WriteKDGExpression, because they were
        // already separated when they were written into WorkDef.
        OleCheck(w->segmentExpression(from, text));
        OleCheck(d->setSegmentExpression(index, text));
        OleCheck(w->segmentExpressionName(from, name));
        OleCheck(d->setSegmentExpressionName(index, name));
        OleCheck(w->segmentMainColor(from, colour));
        OleCheck(d->setSegmentMainColor(index, colour));
        OleCheck(w->segmentDescription(from, description));
        OleCheck(d->setSegmentDescription(index, description));
        OleCheck(w->segmentSecondColor(from, colour));
        OleCheck(d->setSegmentSecondColor(index, colour));
        OleCheck(w->segmentHatch(from, value));
        OleCheck(d->setSegmentHatch(index, value));
        OleCheck(w->segmentLineColor(from, colour));
        OleCheck(d->setSegmentLineColor(index, colour));
        OleCheck(w->segmentLineStyle(from, value));
        OleCheck(d->setSegmentLineStyle(index, value));
        OleCheck(w->segmentLineWidth(from, value));
        OleCheck(d->setSegmentLineWidth(index, value));
    }

    // 2. Layers bind new handlers when they next prepare the cartodiagram.
    OleCheck(d->setDescriptionHandler(OleVariant()));
    OleCheck(d->setDiameterHandler(OleVariant()));

    // 3. The chart. A list without a chosen item keeps the stored value; the side angle, which the user can
    // neither see nor change, stays as stored.
    if (cbType->currentIndex() >= 0)
        d->setType(cbType->currentIndex());
    // For a reference that is not in the project's list, only the name is written, and the text
    // copied from the item stays.
    WriteKDGExpression(
        eDiameterExp->text(), expressions, [d](const QString &Text) { d->setDiameterExpression(Text); },
        [d](const QString &Name) { d->setDiameterExpressionName(Name); });
    d->setHorizontal(cbHor->isChecked() ? 1 : 0);
    d->setShadow(cbShadow->isChecked() ? 1 : 0);
    if (cbAlign->currentIndex() >= 0)
        d->setAlignment(cbAlign->currentIndex());
    d->setSize(seSize->value());
    d->setDepth(seDepth->value());
    if (cbDiameter->currentIndex() >= 0)
        d->setDiameterKind(cbDiameter->currentIndex());
    if (cbVal->currentIndex() >= 0)
        d->setValuesKind(cbVal->currentIndex());
    if (cbFnc->currentIndex() >= 0)
        d->setFunction(cbFnc->currentIndex());

    // 4. The constants as btOKClick converted them.
    d->setC1(FC1);
    d->setC2(FC2);

    // 5. The descriptions.
    d->setDescriptionShown(cbDescriptionV->isChecked() ? 1 : 0);
    d->setDescriptionFontColor(DescriptionFont.Color);
    d->setDescriptionFontName(DescriptionFont.Name);
    d->setDescriptionFontSize(DescriptionFont.Size);
    d->setDescriptionFontStyle(DescriptionFont.Style);
    WriteKDGExpression(
        eDescription->text(), expressions, [d](const QString &Text) { d->setDescriptionExpression(Text); },
        [d](const QString &Name) { d->setDescriptionExpressionName(Name); });
    d->setSegmentDescriptionsShown(cbDescriptionS->isChecked() ? 1 : 0);
    d->setSegmentFontColor(SegmentFont.Color);
    d->setSegmentFontName(SegmentFont.Name);
    d->setSegmentFontSize(SegmentFont.Size);
    d->setSegmentFontStyle(SegmentFont.Style);
    d->setDecimalPlaces(seDecPlaces->value());
    d->setRelativeValues(cbDescriptionSRel->isChecked() ? 1 : 0);

    // The one step that changes the item. It replaces the content of the existing definition
    // object instead of the object itself, so pointers to that object remain usable.
    OleCheck(Item->Definition->assign(0, target.get(), result));
}

// Runs the whole edit. False means nothing was written, because there was no item or definition or
// the dialog was cancelled; true means the item holds the new values. Errors while loading or
// writing back are not caught here and reach the caller.
bool EditKDG(QWidget *Owner, IProjectHost *Application, TKDGItem_ *Item, IProjectDataItem *Table)
{
    if (!Item || !Item->Definition)
        return false;
    // The form must outlive the modal run, as WriteBack reads its controls after the dialog has
    // closed.
    TEditKDGF form(Owner, Application, Item, Table);
    form.LoadFromItem();
    if (ShowModal(&form) != mrOk)
        return false;
    form.WriteBack();
    return true;
}
