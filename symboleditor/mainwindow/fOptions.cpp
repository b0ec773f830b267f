/*
 * Builds and runs the modal dialog that edits a TGLROptions_ object. EditOptions creates the form,
 * hands it the options, the language manager and a number converter, and then fills the texts, the
 * page tree and the values in that order, since the values need a filled language list. The tree
 * on the left picks the page shown on the right. On OK, done has FormCloseQuery check the number
 * fields, and only after the dialog has returned mrOk does SaveValues write to the options and
 * notify the main window. Cancel leaves the options as they were.
 */
#include "symboleditor/mainwindow/fOptions.h"

#include "outside/uDataConvertMR.h"
#include "outside/uMRCoClasses.h"
#include "outside/uMRLanguageIntf.h"
#include "platform/uModalRunner.h"
#include "platform/uSysUtils.h"
#include "symboleditor/mainwindow/fMain.h"
#include "symboleditor/mainwindow/uOptions.h"
#include "symboleditor/mainwindow/uPropRows.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The languages offered: the key of the item text, the language identifier, the code.
struct TLanguageEntry {
    // Looked up through PropText each time ApplyTexts runs, so the names follow the current
    // language manager.
    const char *Key;
    // Kept as the data of the combo box item; it identifies the language after the list has been
    // sorted.
    int Id;
    // The form in which the options store the language. It is compared without regard to case.
    const char *Code;
};
const TLanguageEntry Languages[] = {
    {"caSysOLanguage_en", 9, "en"},  {"caSysOLanguage_cs", 5, "cs"},  {"caSysOLanguage_de", 7, "de"},
    {"caSysOLanguage_es", 10, "es"}, {"caSysOLanguage_ru", 25, "ru"}, {"caSysOLanguage_it", 16, "it"},
    {"caSysOLanguage_hu", 14, "hu"},
};

// The parent owns the new widget, so nothing here is deleted by hand. The object name matters
// beyond debugging: the heading rows derive their names from it, and AlignHeadingRules searches
// for those names.
template<class T>
T *Named(QWidget *Parent, const char *Name)
{
    auto *w = new T(Parent);
    w->setObjectName(QLatin1String(Name));
    return w;
}

QFrame *NewRule(QWidget *Parent, const char *Name)
{
    auto *rule = Named<QFrame>(Parent, Name);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    return rule;
}

// The bold flag is set on a copy of the label's font and the copy is assigned back, because font()
// gives read-only access.
QLabel *NewHeading(QWidget *Parent, const char *Name)
{
    auto *label = Named<QLabel>(Parent, Name);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    return label;
}

} // namespace

// Creates every widget and sets every pointer member that has no initializer in the class.
// Captions stay empty here because FLanguage is assigned only after construction; ApplyTexts
// supplies them.
TOptionsF::TOptionsF(QWidget *Owner)
    : TFormEx(Owner)
{
    setObjectName(QStringLiteral("OptionsF"));
    resize(573, 332);
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSize(8);
    setFont(f);

    tvOptions = Named<QTreeWidget>(this, "tvOptions");
    tvOptions->setHeaderHidden(true);
    tvOptions->setRootIsDecorated(false);
    tvOptions->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvOptions->setSelectionBehavior(QAbstractItemView::SelectRows);
    tvOptions->setMouseTracking(true);
    // With a fixed tree width, extra room from resizing the dialog goes to the pages.
    tvOptions->setFixedWidth(150);
    pgOptions = Named<QStackedWidget>(this, "pgOptions");
    tsEnvironment = Named<QWidget>(pgOptions, "tsEnvironment");
    tsDefPoint = Named<QWidget>(pgOptions, "tsDefPoint");
    tsDefLine = Named<QWidget>(pgOptions, "tsDefLine");
    tsDefArea = Named<QWidget>(pgOptions, "tsDefArea");
    // The order matches the entries in FillPageTree, but nothing depends on that: pages are
    // switched by widget pointer, not by index.
    for (QWidget *page : {tsEnvironment, tsDefPoint, tsDefLine, tsDefArea})
        pgOptions->addWidget(page);

    // A heading with its rule.
    const auto heading = [](QVBoxLayout *Layout, QLabel *Label, QFrame *Rule) {
        // The row is named after its label, so laLanguage gives "laLanguageRow". AlignHeadingRules
        // finds the row by that name, so both places must build it in the same way.
        auto *row = new QHBoxLayout;
        row->setObjectName(Label->objectName() + QStringLiteral("Row"));
        row->addWidget(Label);
        // The stretch factor lets the rule take all the width the heading leaves.
        row->addWidget(Rule, 1);
        Layout->addLayout(row);
    };
    // Three number fields: zoom, scale, relative scale.
    const auto fields = [](QVBoxLayout *Layout, QWidget *Page, QLabel *Labels[3], QLineEdit *Edits[3]) {
        // Labels and Edits are paired by index, so both arrays must list zoom, scale and relative
        // scale in the same order. Otherwise a caption would stand beside the wrong field.
        auto *grid = new QGridLayout;
        // The left margin of 16 indents the fields under their heading.
        grid->setContentsMargins(16, 0, 0, 0);
        for (int i = 0; i < 3; ++i) {
            grid->addWidget(Labels[i], i, 0);
            grid->addWidget(Edits[i], i, 1);
            Edits[i]->setFixedWidth(100);
        }
        // Column 2 holds no widget. It absorbs the spare width, so that the fields stay next to
        // their labels.
        grid->setColumnStretch(2, 1);
        Layout->addLayout(grid);
        (void)Page;
    };

    // Environment page.
    auto *env = new QVBoxLayout(tsEnvironment);
    // Rows appear on the page in the order in which they are added to env, so the sequence of
    // these statements is the visible layout.
    laLanguage = NewHeading(tsEnvironment, "laLanguage");
    bLanguage = NewRule(tsEnvironment, "bLanguage");
    heading(env, laLanguage, bLanguage);
    cbLanguage = Named<QComboBox>(tsEnvironment, "cbLanguage");
    {
        auto *row = new QHBoxLayout;
        row->setContentsMargins(16, 0, 0, 0);
        row->addWidget(cbLanguage);
        row->addStretch();
        env->addLayout(row);
    }
// Builds one thumbnail section of the environment page by pasting P into the member names and the
// object names alike. With P the heading is laPListZoom, named "laPListZoom", and its fields start
// with ePListDef. The inner braces allow labels and edits to be declared again in each expansion.
#define LIST_KIND(P, N)                                                                                            \
    la##P##ListZoom = NewHeading(tsEnvironment, "la" #P "ListZoom");                                               \
    b##P##ListZoom = NewRule(tsEnvironment, "b" #P "ListZoom");                                                    \
    heading(env, la##P##ListZoom, b##P##ListZoom);                                                                 \
    la##P##ListScaleMM = Named<QLabel>(tsEnvironment, "la" #P "ListScaleMM");                                      \
    la##P##ListScaleM = Named<QLabel>(tsEnvironment, "la" #P "ListScaleM");                                        \
    la##P##ListRelScale = Named<QLabel>(tsEnvironment, "la" #P "ListRelScale");                                    \
    e##P##ListDefScaleMM = Named<QLineEdit>(tsEnvironment, "e" #P "ListDefScaleMM");                               \
    e##P##ListDefScaleM = Named<QLineEdit>(tsEnvironment, "e" #P "ListDefScaleM");                                 \
    e##P##ListDefRelScale = Named<QLineEdit>(tsEnvironment, "e" #P "ListDefRelScale");                             \
    {                                                                                                              \
        QLabel *labels[3] = {la##P##ListScaleMM, la##P##ListScaleM, la##P##ListRelScale};                          \
        QLineEdit *edits[3] = {e##P##ListDefScaleMM, e##P##ListDefScaleM, e##P##ListDefRelScale};                  \
        fields(env, tsEnvironment, labels, edits);                                                                 \
    }
    LIST_KIND(P, Point)
    LIST_KIND(L, Line)
    LIST_KIND(A, Area)
#undef LIST_KIND
    env->addStretch();

    // The three kind pages.
#define KIND_PAGE(P, Kind, Page)                                                                                   \
    {                                                                                                              \
        auto *l = new QVBoxLayout(Page);                                                                           \
        laDef##Kind = NewHeading(Page, "laDef" #Kind);                                                             \
        bDef##Kind = NewRule(Page, "bDef" #Kind);                                                                  \
        heading(l, laDef##Kind, bDef##Kind);                                                                       \
        rbDef##Kind##Size0 = Named<QRadioButton>(Page, "rbDef" #Kind "Size0");                                     \
        rbDef##Kind##Size1 = Named<QRadioButton>(Page, "rbDef" #Kind "Size1");                                     \
        rbDef##Kind##Size2 = Named<QRadioButton>(Page, "rbDef" #Kind "Size2");                                     \
        for (QRadioButton *rb : {rbDef##Kind##Size0, rbDef##Kind##Size1, rbDef##Kind##Size2}) {                    \
            auto *row = new QHBoxLayout;                                                                           \
            row->setContentsMargins(16, 0, 0, 0);                                                                  \
            row->addWidget(rb);                                                                                    \
            l->addLayout(row);                                                                                     \
        }                                                                                                          \
        la##P##Zoom = NewHeading(Page, "la" #P "Zoom");                                                            \
        b##P##Zoom = NewRule(Page, "b" #P "Zoom");                                                                 \
        heading(l, la##P##Zoom, b##P##Zoom);                                                                       \
        la##P##ScaleMM = Named<QLabel>(Page, "la" #P "ScaleMM");                                                   \
        la##P##ScaleM = Named<QLabel>(Page, "la" #P "ScaleM");                                                     \
        la##P##RelScale = Named<QLabel>(Page, "la" #P "RelScale");                                                 \
        e##P##DefScaleMM = Named<QLineEdit>(Page, "e" #P "DefScaleMM");                                            \
        e##P##DefScaleM = Named<QLineEdit>(Page, "e" #P "DefScaleM");                                              \
        e##P##DefRelScale = Named<QLineEdit>(Page, "e" #P "DefRelScale");                                          \
        QLabel *labels[3] = {la##P##ScaleMM, la##P##ScaleM, la##P##RelScale};                                      \
        QLineEdit *edits[3] = {e##P##DefScaleMM, e##P##DefScaleM, e##P##DefRelScale};                              \
        fields(l, Page, labels, edits);                                                                            \
        l->addStretch();                                                                                           \
    }
    // Each expansion fills one page: with P, Point and tsDefPoint it creates laDefPoint,
    // rbDefPointSize0 to rbDefPointSize2 and the ePDef fields. Radio buttons with the same parent
    // exclude each other in Qt, so giving each page its own three buttons makes three independent
    // groups without a button group.
    KIND_PAGE(P, Point, tsDefPoint)
    KIND_PAGE(L, Line, tsDefLine)
    KIND_PAGE(A, Area, tsDefArea)
#undef KIND_PAGE

    btOK = Named<QPushButton>(this, "btOK");
    btOK->setDefault(true);
    btCancel = Named<QPushButton>(this, "btCancel");
    auto *main = new QVBoxLayout(this);
    auto *body = new QHBoxLayout;
    body->addWidget(tvOptions);
    body->addWidget(pgOptions, 1);
    main->addLayout(body, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);
    main->addLayout(buttons);

    // Both buttons only report a result. The check of the fields sits in done, so it is not tied
    // to this click handler.
    connect(btOK, &QPushButton::clicked, this, [this] { SetModalResult(this, mrOk); });
    connect(btCancel, &QPushButton::clicked, this, [this] { SetModalResult(this, mrCancel); });
    // Connected before the tree has entries, so the first selection made by FillPageTree already
    // goes through tvOptionsChange.
    connect(tvOptions, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *Current, QTreeWidgetItem *) { tvOptionsChange(Current); });
}

// Needs FLanguage to be set. It also rebuilds the language list, which drops the selection there,
// so LoadValues has to run afterwards to select the stored language again.
void TOptionsF::ApplyTexts()
{
    const auto text = [this](const char *Key) { return PropText(FLanguage, QLatin1String(Key)); };
    setWindowTitle(text("caGLROptionsCaption"));
    btOK->setText(text("btOK"));
    btCancel->setText(text("btCancel"));
    laLanguage->setText(text("caSysOLanguage"));
    laPListZoom->setText(text("caGLROptionsDefPTumbScale"));
    laLListZoom->setText(text("caGLROptionsDefLTumbScale"));
    laAListZoom->setText(text("caGLROptionsDefATumbScale"));
    // The thumbnail fields and the view fields of all three kinds share their captions, so one key
    // serves six labels here and in the next two loops.
    for (QLabel *l : {laPListScaleMM, laLListScaleMM, laAListScaleMM, laPScaleMM, laLScaleMM, laAScaleMM})
        l->setText(text("caGLROptionsDefZoom"));
    for (QLabel *l : {laPListScaleM, laLListScaleM, laAListScaleM, laPScaleM, laLScaleM, laAScaleM})
        l->setText(text("caGLROptionsDefScale"));
    for (QLabel *l : {laPListRelScale, laLListRelScale, laAListRelScale, laPRelScale, laLRelScale, laARelScale})
        l->setText(text("caGLROptionsDefRelScale"));
    for (QLabel *l : {laPZoom, laLZoom, laAZoom})
        l->setText(text("caGLROptionsDefScales"));
    laDefPoint->setText(text("caGLROptionsDefPoint"));
    laDefLine->setText(text("caGLROptionsDefLine"));
    laDefArea->setText(text("caGLROptionsDefArea"));
    for (QRadioButton *rb : {rbDefPointSize0, rbDefLineSize0, rbDefAreaSize0})
        rb->setText(text("caSLPoEditKind0"));
    for (QRadioButton *rb : {rbDefPointSize1, rbDefLineSize1, rbDefAreaSize1})
        rb->setText(text("caSLPoEditKind1"));
    for (QRadioButton *rb : {rbDefPointSize2, rbDefLineSize2, rbDefAreaSize2})
        rb->setText(text("caSLPoEditKind2"));
    // The list is sorted by its texts.
    std::vector<std::pair<QString, int>> items;
    // The identifier travels with its text through the sort, so the pair stays together when the
    // order changes.
    for (const TLanguageEntry &e : Languages)
        items.emplace_back(text(e.Key), e.Id);
    // The comparison follows the rules of the user's locale rather than character codes. Entries
    // that compare equal keep their order from Languages.
    std::stable_sort(items.begin(), items.end(),
                     [](const auto &A, const auto &B) { return QString::localeAwareCompare(A.first, B.first) < 0; });
    // Clearing first keeps a repeated call from listing the languages twice.
    cbLanguage->clear();
    // The position in the list depends on the translated texts and says nothing about the
    // language. The identifier is therefore stored as item data, where LoadValues and SaveValues
    // look for it.
    for (const auto &[itemText, id] : items)
        cbLanguage->addItem(itemText, id);
    AlignHeadingRules();
}

// Works through the layouts rather than by setting positions: it changes the spacing and margins
// of each heading row, and the layout then sizes the rule.
void TOptionsF::AlignHeadingRules()
{
    // Each rule runs from just after its heading to a right margin equal to the heading's left margin.
    const int gap = QFontMetrics(font()).horizontalAdvance(QLatin1Char('i'));
    const std::pair<QLabel *, QFrame *> pairs[] = {
        {laLanguage, bLanguage},   {laAZoom, bAZoom},         {laLZoom, bLZoom},         {laPZoom, bPZoom},
        {laAListZoom, bAListZoom}, {laLListZoom, bLListZoom}, {laPListZoom, bPListZoom}, {laDefPoint, bDefPoint},
        {laDefLine, bDefLine},     {laDefArea, bDefArea}};
    for (const auto &[label, rule] : pairs) {
        // The parent is the page because each heading was created with its page as parent.
        QWidget *page = label->parentWidget();
        // The search is recursive and so reaches rows nested inside the page's layout. For laPZoom
        // it looks for "laPZoomRow"; a heading without such a row is skipped.
        auto *row = page ? page->findChild<QHBoxLayout *>(label->objectName() + QStringLiteral("Row")) : nullptr;
        if (!row)
            continue;
        row->setSpacing(gap);
        const int left = page->layout() ? page->layout()->contentsMargins().left() : 0;
        row->setContentsMargins(0, 0, left, 0);
        (void)rule;
    }
}

// Needs FLanguage for the entry texts and the pages from the constructor. It replaces all entries,
// so calling it again does not duplicate them.
void TOptionsF::FillPageTree()
{
    tvOptions->clear();
    const std::pair<const char *, QWidget *> entries[] = {{"caGLROptionsEnvironment", tsEnvironment},
                                                           {"txPoints", tsDefPoint},
                                                           {"txLines", tsDefLine},
                                                           {"txAreas", tsDefArea}};
    for (const auto &[key, page] : entries) {
        auto *item = new QTreeWidgetItem(tvOptions, {PropText(FLanguage, QLatin1String(key))});
        // The page pointer is stored as void* and has to be read back as void*, as tvOptionsChange
        // and FormCloseQuery do; asking the variant for another pointer type would not return it.
        item->setData(0, Qt::UserRole, QVariant::fromValue<void *>(page));
    }
    // Selecting the first entry emits currentItemChanged, which brings up the environment page
    // through tvOptionsChange.
    tvOptions->setCurrentItem(tvOptions->topLevelItem(0));
}

void TOptionsF::tvOptionsChange(QTreeWidgetItem *Node)
{
    // Qt passes null when there is no new current item; the page shown then stays. The cast back
    // to QWidget is valid because FillPageTree stored exactly that pointer type.
    if (Node)
        pgOptions->setCurrentWidget(static_cast<QWidget *>(Node->data(0, Qt::UserRole).value<void *>()));
}

// Copies the options into the widgets and changes nothing in the options. FOptions must be set,
// and ApplyTexts must have filled the language list.
void TOptionsF::LoadValues()
{
    const auto show = [](QLineEdit *Edit, qint32 Value) { Edit->setText(PropNumberText(Value, 10, 0)); };
    TGLROptions_ &o = *FOptions;
    show(ePListDefScaleMM, o.PointThumbZoom());
    show(ePListDefScaleM, o.PointThumbScale());
    show(ePListDefRelScale, o.PointThumbRelScale());
    show(eLListDefScaleMM, o.LineThumbZoom());
    show(eLListDefScaleM, o.LineThumbScale());
    show(eLListDefRelScale, o.LineThumbRelScale());
    show(eAListDefScaleMM, o.AreaThumbZoom());
    show(eAListDefScaleM, o.AreaThumbScale());
    show(eAListDefRelScale, o.AreaThumbRelScale());
    show(ePDefScaleMM, o.PointZoom());
    show(ePDefScaleM, o.PointScale());
    show(ePDefRelScale, o.PointRelScale());
    show(eLDefScaleMM, o.LineZoom());
    show(eLDefScaleM, o.LineScale());
    show(eLDefRelScale, o.LineRelScale());
    show(eADefScaleMM, o.AreaZoom());
    show(eADefScaleM, o.AreaScale());
    show(eADefRelScale, o.AreaRelScale());
    // Values other than 0 and 1 select the third button. A stored 7 would check R2, and SaveValues
    // would then write 2.
    const auto sizeType = [](qint32 Value, QRadioButton *R0, QRadioButton *R1, QRadioButton *R2) {
        (Value == 0 ? R0 : Value == 1 ? R1 : R2)->setChecked(true);
    };
    sizeType(o.PointSizeType(), rbDefPointSize0, rbDefPointSize1, rbDefPointSize2);
    sizeType(o.LineSizeType(), rbDefLineSize0, rbDefLineSize1, rbDefLineSize2);
    sizeType(o.AreaSizeType(), rbDefAreaSize0, rbDefAreaSize1, rbDefAreaSize2);
    // A code the list does not know selects English, the language the saving side falls back to.
    int id = 9;
    // The codes in the table are distinct, so at most one entry matches. A stored "CS" matches
    // "cs" and gives 5.
    for (const TLanguageEntry &e : Languages)
        if (o.CurrentLanguage().compare(QLatin1String(e.Code), Qt::CaseInsensitive) == 0)
            id = e.Id;
    // Translates the identifier into its position in the sorted list. It is found because
    // ApplyTexts adds every entry of Languages, including the fallback 9.
    cbLanguage->setCurrentIndex(cbLanguage->findData(id));
}

// Value is written only on success, so on failure the caller's variable keeps what it held.
bool TOptionsF::Convert(const QLineEdit *Edit, qint32 &Value) const
{
    qint32 v = 0;
    // FDataConvert is empty when EditOptions could not create the converter; the static parser
    // then does the work, so the fields can still be read.
    const qint32 rc = FDataConvert ? FDataConvert->TextToInteger(Edit->text(), v)
                                   : TDataConvertMR::ParseInteger(Edit->text(), v);
    if (rc != DC_OK)
        return false;
    Value = v;
    return true;
}

// Tries to convert all 18 number fields in a fixed order and stops at the first that fails. The
// environment page comes first, then the area, line and point pages. Nothing is stored here.
void TOptionsF::FormCloseQuery(bool &CanClose)
{
    CanClose = true;
    QLineEdit *const order[] = {eAListDefScaleM, eAListDefRelScale, eAListDefScaleMM, eLListDefScaleM,
                                eLListDefRelScale, eLListDefScaleMM, ePListDefScaleM, ePListDefRelScale,
                                ePListDefScaleMM, eADefScaleM,      eADefRelScale,    eADefScaleMM,
                                eLDefScaleM,      eLDefRelScale,     eLDefScaleMM,     ePDefScaleM,
                                ePDefRelScale,    ePDefScaleMM};
    for (QLineEdit *edit : order) {
        qint32 value = 0;
        if (Convert(edit, value))
            continue;
        // The page holding the field is its parent widget, as set up in the constructor.
        QWidget *page = edit->parentWidget();
        // The page is brought to the front before the message, so the user sees the field in
        // question and it can take the focus afterwards.
        pgOptions->setCurrentWidget(page);
        // Moves the tree selection to the same page, so that tree and page agree. This calls
        // tvOptionsChange, which merely selects the page already shown.
        for (int i = 0; i < tvOptions->topLevelItemCount(); ++i)
            if (tvOptions->topLevelItem(i)->data(0, Qt::UserRole).value<void *>() == page)
                tvOptions->setCurrentItem(tvOptions->topLevelItem(i));
        MessageDlg(FormatMessage(PropText(FLanguage, QStringLiteral("msBadNonNegativeNumberValue")), {edit->text()}),
                   TMsgDlgType::mtError, mbOK);
        // Done after the message has closed, so the focus ends up in the field and typing replaces
        // the rejected text.
        edit->selectAll();
        edit->setFocus();
        CanClose = false;
        // One field is reported per attempt; further bad fields show up on the next OK.
        return;
    }
}

// Only mrOk is checked, so Cancel closes the dialog even with unreadable text in a field.
// Returning without calling the base method is what keeps the dialog open.
void TOptionsF::done(int Result)
{
    if (Result == mrOk) {
        bool canClose = true;
        FormCloseQuery(canClose);
        if (!canClose)
            return;
    }
    TFormEx::done(Result);
}

// Reads each field again with Convert. A field that does not convert would leave its option at the
// old value.
void TOptionsF::SaveValues()
{
    TGLROptions_ &o = *FOptions;
    // The three fields of a kind share one flag, which is only ever raised, so an unchanged field
    // cannot cancel the change found in an earlier one.
    bool changed[3] = {false, false, false}; // areas, lines, points
    // Sets the option only when the number differs. With 5000 stored, the text 5000 does nothing,
    // while 6000 is stored and marks the kind for redrawing.
    const auto thumb = [this](QLineEdit *Edit, qint32 Current, const std::function<void(qint32)> &Set, bool &Changed) {
        qint32 value = 0;
        if (Convert(Edit, value) && value != Current) {
            Set(value);
            Changed = true;
        }
    };
    thumb(eAListDefScaleM, o.AreaThumbScale(), [&o](qint32 v) { o.SetAreaThumbScale(v); }, changed[0]);
    thumb(eAListDefScaleMM, o.AreaThumbZoom(), [&o](qint32 v) { o.SetAreaThumbZoom(v); }, changed[0]);
    thumb(eAListDefRelScale, o.AreaThumbRelScale(), [&o](qint32 v) { o.SetAreaThumbRelScale(v); }, changed[0]);
    thumb(eLListDefScaleM, o.LineThumbScale(), [&o](qint32 v) { o.SetLineThumbScale(v); }, changed[1]);
    thumb(eLListDefScaleMM, o.LineThumbZoom(), [&o](qint32 v) { o.SetLineThumbZoom(v); }, changed[1]);
    thumb(eLListDefRelScale, o.LineThumbRelScale(), [&o](qint32 v) { o.SetLineThumbRelScale(v); }, changed[1]);
    thumb(ePListDefScaleM, o.PointThumbScale(), [&o](qint32 v) { o.SetPointThumbScale(v); }, changed[2]);
    thumb(ePListDefScaleMM, o.PointThumbZoom(), [&o](qint32 v) { o.SetPointThumbZoom(v); }, changed[2]);
    thumb(ePListDefRelScale, o.PointThumbRelScale(), [&o](qint32 v) { o.SetPointThumbRelScale(v); }, changed[2]);
    // No thumbnail refresh depends on these values, so they are stored without comparing them with
    // the old ones.
    const auto view = [this](QLineEdit *Edit, const std::function<void(qint32)> &Set) {
        qint32 value = 0;
        if (Convert(Edit, value))
            Set(value);
    };
    view(eADefScaleM, [&o](qint32 v) { o.SetAreaScale(v); });
    view(eADefScaleMM, [&o](qint32 v) { o.SetAreaZoom(v); });
    view(eADefRelScale, [&o](qint32 v) { o.SetAreaRelScale(v); });
    view(eLDefScaleM, [&o](qint32 v) { o.SetLineScale(v); });
    view(eLDefScaleMM, [&o](qint32 v) { o.SetLineZoom(v); });
    view(eLDefRelScale, [&o](qint32 v) { o.SetLineRelScale(v); });
    view(ePDefScaleM, [&o](qint32 v) { o.SetPointScale(v); });
    view(ePDefScaleMM, [&o](qint32 v) { o.SetPointZoom(v); });
    view(ePDefRelScale, [&o](qint32 v) { o.SetPointRelScale(v); });
    // Stays "en" when no entry matches, for instance when nothing is selected and the identifier
    // reads as 0.
    QString code = QStringLiteral("en");
    const int id = cbLanguage->currentData().toInt();
    for (const TLanguageEntry &e : Languages)
        if (e.Id == id)
            code = QLatin1String(e.Code);
    // The third button need not be passed: if neither of the first two is checked, the result is
    // 2. This is the inverse of the mapping in LoadValues.
    const auto sizeType = [](QRadioButton *R0, QRadioButton *R1) { return R0->isChecked() ? 0 : R1->isChecked() ? 1 : 2; };
    o.SetPointSizeType(sizeType(rbDefPointSize0, rbDefPointSize1));
    o.SetLineSizeType(sizeType(rbDefLineSize0, rbDefLineSize1));
    o.SetAreaSizeType(sizeType(rbDefAreaSize0, rbDefAreaSize1));
    // Null when the dialog has no parent or one of another class. The options are still saved
    // then, only without notifying anyone.
    auto *main = qobject_cast<TMainF *>(parentWidget());
    // Compared without case, so a stored "EN" counts as equal to "en" and causes no reload.
    if (code.compare(o.CurrentLanguage(), Qt::CaseInsensitive) != 0) {
        // The new code is stored before ReloadLanguage runs, so the main window finds it in the
        // options.
        o.SetCurrentLanguage(code);
        if (main)
            main->ReloadLanguage();
    }
    // Runs after all values are stored, so the thumbnails are invalidated with the new scales in
    // place and at most once per kind.
    if (main) {
        if (changed[0])
            main->InvalidateAreaThumbs();
        if (changed[1])
            main->InvalidateLineThumbs();
        if (changed[2])
            main->InvalidatePointThumbs();
    }
}

// The form lives on the stack for the whole call, so its fields can still be read after it has
// closed. Options and Language are only borrowed and must outlive the call.
bool EditOptions(QWidget *Owner, TGLROptions_ *Options, IMRLanguageManager *Language)
{
    TOptionsF form(Owner);
    form.FLanguage = Language;
    form.FOptions = Options;
    try {
        // A failure to create the converter is not fatal: the pointer is left empty and Convert
        // switches to its own parser.
        form.FDataConvert = CoDataConvertMR::Create();
    } catch (const Exception &) {
        form.FDataConvert = ComPtr<IDataConvertMR>();
    }
    form.ApplyTexts();
    form.FillPageTree();
    form.LoadValues();
    // Any result other than mrOk returns before SaveValues, so the options are not touched.
    if (ShowModal(&form) != mrOk)
        return false;
    form.SaveValues();
    return true;
}
