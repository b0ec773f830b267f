/*
 * Builds the system options dialog in code, fills it from a TSystemOptions_ object and writes the
 * values back after OK. A tree on the left chooses one of the stacked pages on the right; the
 * controls and list rows hold the pending values. EditSystemOptionsByDialog drives the order:
 * reload the options, Localize, LoadFromOptions, BuildTree, show the form, then ApplyToOptions.
 * Localize must precede loading because it fills the language list. The lists of sounds, colours,
 * folders and cursors are tied to the options by row position, so captions, loading and applying
 * must keep the same order.
 */
#include "app/fSystemOptions.h"

#include "app/fMain.h"
#include "app/uMirel32.h"
#include "automation/uSystemOptions.h"
#include "colour/uColorLists.h"
#include "foundation/fGetString.h"
#include "foundation/uHTMLHelpHook.h"
#include "foundation/uImages.h"
#include "foundation/uSmallServices.h"
#include "outside/uDataConvertIntf.h"
#include "outside/uMRKernelIntf.h"
#include "outside/uMRLanguageIntf.h"
#include "platform/uModalRunner.h"
#include "platform/uSysUtils.h"
#include "project/uMRProject.h"
#include "project/uMRProjectSettings.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cmath>

namespace {

// PageRole holds the page widget of a tree node, ColorRole the colour of a row in the colour list.
// They start above Qt::UserRole, which the sound rows and the substitute path rows use for data of
// their own.
constexpr int PageRole = Qt::UserRole + 1;
constexpr int ColorRole = Qt::UserRole + 2;
// Fixed heights in pixels. The cursor rows need room for the 32 pixel cursor picture, with 2
// pixels above and below it.
constexpr int ColorRowHeight = 20;
constexpr int CursorRowHeight = 36;

// The caption keys of the editing sounds, in row order. The same order is used by the sound list
// in LoadFromOptions and by the setters in ApplyToOptions; inserting a key in one place alone
// would attach sounds to the wrong action.
const QStringList &SoundKeys()
{
    static const QStringList keys
        = {QStringLiteral("caSysEditSounds0"), QStringLiteral("caSysEditSounds1"), QStringLiteral("caSysEditSounds2"),
           QStringLiteral("caSysEditSounds3"), QStringLiteral("caSysEditSounds4"), QStringLiteral("caSysEditSounds5"),
           QStringLiteral("caSysEditSounds6"), QStringLiteral("caSysEditSounds7")};
    return keys;
}

// The caption keys of the seven GPS sounds, bound by position to the values in LoadFromOptions and
// the setters in ApplyToOptions, in the same way as the editing sounds.
const QStringList &GPSKeys()
{
    static const QStringList keys
        = {QStringLiteral("caSysGPSSounds0"), QStringLiteral("caSysGPSSounds1"), QStringLiteral("caSysGPSSounds2"),
           QStringLiteral("caSysGPSSounds3"), QStringLiteral("caSysGPSSounds4"), QStringLiteral("caSysGPSSounds5"),
           QStringLiteral("caSysGPSSounds6")};
    return keys;
}

// "_beep" is a marker stored in place of a file name; it stands for the system beep and must not
// be treated as a path.
bool IsBeep(const QString &Value)
{
    return Value.compare(QStringLiteral("_beep"), Qt::CaseInsensitive) == 0;
}

// The folder part of a file name, with its trailing separator ("" when it has none).
QString FolderOf(const QString &FileName)
{
    // Both kinds of separator count, whichever comes last: "C:\snd\a.wav" gives "C:\snd\" here and
    // "a.wav" from NameOf.
    const int at = std::max(FileName.lastIndexOf(QLatin1Char('/')), FileName.lastIndexOf(QLatin1Char('\\')));
    return at < 0 ? QString() : FileName.left(at + 1);
}

// The counterpart of FolderOf: the two results joined give the original text again. Without a
// separator the index is -1, so the whole text is the name.
QString NameOf(const QString &FileName)
{
    const int at = std::max(FileName.lastIndexOf(QLatin1Char('/')), FileName.lastIndexOf(QLatin1Char('\\')));
    return FileName.mid(at + 1);
}

// The desktop's folder of system sounds, "" when there is none.
QString DesktopSoundFolder()
{
    for (const QString &folder : {QStringLiteral("/usr/share/sounds")})
        if (QFileInfo(folder).isDir()) return folder;
    return QString();
}

// Checks the button of the group whose id is Id; none for an id without a button.
void CheckButton(QButtonGroup *Group, int Id)
{
    // An exclusive group does not let its checked button be unchecked, so the exclusiveness is
    // lifted while the buttons are set. Without that, an id that has no button would leave the
    // previous choice standing.
    Group->setExclusive(false);
    for (QAbstractButton *b : Group->buttons())
        b->setChecked(Group->id(b) == Id);
    Group->setExclusive(true);
}

// Edits have the window colour when enabled and the button-face colour when not.
void SetEditColor(QWidget *Edit)
{
    QPalette p = Edit->palette();
    // The colour comes from the application's palette and not from the edit's own, because the
    // edit's base colour may already be the replaced one from an earlier call.
    p.setColor(QPalette::Base, QApplication::palette().color(Edit->isEnabled() ? QPalette::Base : QPalette::Button));
    Edit->setPalette(p);
}

// Enables or disables a set of controls together and recolours the line edits and spin boxes among
// them; labels, check boxes and buttons keep the look their style gives them.
void SetEnabled(std::initializer_list<QWidget *> Controls, bool Enabled)
{
    for (QWidget *w : Controls) {
        w->setEnabled(Enabled);
        if (qobject_cast<QLineEdit *>(w) || qobject_cast<QSpinBox *>(w)) SetEditColor(w);
    }
}

// Sets the object name and hands back the same pointer with its own type, so a control can be
// created, named and assigned in one expression.
template<class T> T *Named(T *Control, const QString &Name)
{
    Control->setObjectName(Name);
    return Control;
}

// The list rows of the colours: the swatch and the text.
class TColorRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &Option, const QModelIndex &Index) const override
    {
        // The width is left to the base class; the height is fixed, and the swatch and text
        // positions in paint are worked out from it.
        return QSize(QStyledItemDelegate::sizeHint(Option, Index).width(), ColorRowHeight);
    }
    void paint(QPainter *Painter, const QStyleOptionViewItem &Option, const QModelIndex &Index) const override
    {
        const QRect r = Option.rect;
        const bool selected = Option.state & QStyle::State_Selected;
        const QPalette &pal = Option.palette;
        // Saved and restored because the view uses the same painter for the following rows, and
        // the pen and brush are changed here.
        Painter->save();
        Painter->fillRect(r, pal.color(selected ? QPalette::Highlight : QPalette::Base));
        Painter->setPen(pal.color(selected ? QPalette::HighlightedText : QPalette::Text));
        // The text starts one row height plus 8 pixels from the left, clear of the swatch. In a 20
        // pixel row at x 0 the swatch spans 2 to 20 and the text begins at 28.
        const QRect textRect(r.left() + r.height() + 8, r.top(), r.width() - r.height() - 8, r.height());
        Painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                          Index.data(Qt::DisplayRole).toString());
        const QRect swatch(QPoint(r.left() + 2, r.top() + 2), QPoint(r.left() + r.height(), r.bottom() - 2));
        Painter->setPen(pal.color(QPalette::Shadow));
        // The colour is read from the row's data at each paint, so storing a new value under
        // ColorRole and repainting the list is all that a change of colour needs.
        Painter->setBrush(ColorToQColor(TColor(Index.data(ColorRole).toUInt())));
        Painter->drawRect(swatch);
        Painter->setPen(pal.color(QPalette::Button));
        // A line in the button colour along the lower edge separates the row from the next.
        Painter->drawLine(r.left(), r.bottom(), r.right(), r.bottom());
        Painter->restore();
    }
};

// The rows of the edit cursors: the cursor's picture and the item's text on silver.
class TCursorRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &Option, const QModelIndex &Index) const override
    {
        return QSize(QStyledItemDelegate::sizeHint(Option, Index).width(), CursorRowHeight);
    }
    void paint(QPainter *Painter, const QStyleOptionViewItem &Option, const QModelIndex &Index) const override
    {
        const QRect r = Option.rect;
        Painter->save();
        Painter->fillRect(r,
                          (Option.state & QStyle::State_Selected) ? Option.palette.color(QPalette::Highlight)
                                                                  : QColor(Qt::lightGray));
        // The row number is the cursor's number, so the items of the cursor list must stay in
        // their original order and may not be sorted.
        const QPixmap picture = TSystemOptionsF::EditCursorPicture(Index.row());
        // Centres the picture in the row: 2 pixels of space above a 32 pixel picture in a row of
        // 36.
        const int top = r.top() + (r.height() - picture.height()) / 2;
        Painter->drawPixmap(r.left() + 10, top, picture);
        Painter->setPen(Option.palette.color(QPalette::WindowText));
        const QRect textRect(r.left() + 10 + picture.width() + 10, r.top(), r.width(), r.height());
        Painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                          Index.data(Qt::DisplayRole).toString());
        Painter->restore();
    }
};

// The in-place editor of a substitute path's name tells the form when the editing starts and ends.
class TPathNameDelegate : public QStyledItemDelegate {
public:
    // The callback gets true when an in-place editor is made and false when it is gone. It is a
    // plain function so that the delegate need not know the form; PathEditing is what is passed
    // in.
    TPathNameDelegate(QObject *Parent, std::function<void(bool)> Editing)
        : QStyledItemDelegate(Parent)
        , FEditing(std::move(Editing))
    {
    }
    QWidget *createEditor(QWidget *Parent, const QStyleOptionViewItem &Option, const QModelIndex &Index) const override
    {
        // Reported before the editor exists, so the OK button has already stopped being the
        // default button when the first key arrives.
        FEditing(true);
        return QStyledItemDelegate::createEditor(Parent, Option, Index);
    }
    void destroyEditor(QWidget *Editor, const QModelIndex &Index) const override
    {
        // An editor is destroyed after an accepted edit and after a cancelled one, so this one
        // place ends the editing state in both cases.
        QStyledItemDelegate::destroyEditor(Editor, Index);
        FEditing(false);
    }

private:
    std::function<void(bool)> FEditing;
};

} // namespace

// ---------------------------------------------------------------------------------------------------------------

TSystemOptionsF::TSystemOptionsF(QWidget *Owner, TMirel32_ *App)
    : TFormEx(Owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
    , Application(App)
{
    setObjectName(QStringLiteral("SystemOptionsF"));
    // Taken before FormCreate; without an application there is no language manager, and Text then
    // gives empty captions.
    if (Application) LanguageManager = Application->LanguageManager();
    FSoundFolder = DesktopSoundFolder();
    FormCreate();
}

TSystemOptionsF::~TSystemOptionsF() = default;

// A null language manager gives an empty string, so callers need no test of their own but will
// show blank captions.
QString TSystemOptionsF::Text(const QString &Key) const
{
    return LanguageManager ? LanguageManager->getText(Key) : QString();
}

QIcon TSystemOptionsF::CatalogueIcon(const QString &Name) const
{
    // Stays a null icon when there is no application or no image list. AddGroup and
    // PaintIconPreview test for that.
    QIcon icon;
    if (Application && Application->ImageList()) Application->ImageList()->GetIcon(Name, icon);
    return icon;
}

QWidget *TSystemOptionsF::AddPage(const QString &Name, qint32 HelpContext)
{
    auto *page = Named(new QWidget, Name);
    // The help context is kept on the page itself; btHelpClick reads it back from whichever page
    // is shown.
    SetHelpContext(page, HelpContext);
    pgO->addWidget(page);
    return page;
}

// Adds the heading of a group: pictures, a bold caption and a line that fills the rest of the row.
// The caller receives the label, and the line too when it passes Line, which it needs if the
// heading is to be hidden later.
QLabel *TSystemOptionsF::AddGroup(QVBoxLayout *Layout, const QString &Name, const QStringList &Images, QFrame **Line)
{
    auto *row = new QHBoxLayout;
    for (const QString &image : Images) {
        // A picture missing from the catalogue is left out, so that it leaves no empty gap before
        // the caption.
        if (CatalogueIcon(image).isNull())
            continue;
        auto *picture = new QLabel;
        picture->setPixmap(CatalogueIcon(image).pixmap(16, 16));
        row->addWidget(picture);
    }
    auto *label = Named(new QLabel, Name);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    row->addWidget(label);
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    // The line is named after its label with the first two characters exchanged: "laUpdate" gives
    // "blUpdate". Names passed in therefore need a prefix of two characters.
    line->setObjectName(QStringLiteral("bl") + Name.mid(2));
    row->addWidget(line, 1);
    Layout->addLayout(row);
    // Remembered so that Localize can set the gap between caption and line in the font then in
    // use.
    FGroupLines.append({label, line});
    if (Line) *Line = line;
    return label;
}

void TSystemOptionsF::FormCreate()
{
    // The order of these names is the numbering used by the actions in BuildPages and by
    // ShowSoundValue: 0 sound, 1 delete, 2 tone, 3 play, 4 colour, 5 folder, 6 properties, 7 new.
    // Add new ones at the end.
    if (Application && Application->ImageList())
        for (const QString &name : {QStringLiteral("_sound"), QStringLiteral("_delete"), QStringLiteral("_tone"),
                                    QStringLiteral("_play"), QStringLiteral("_color"), QStringLiteral("_folder_open"),
                                    QStringLiteral("_properties"), QStringLiteral("_new")})
            SmallImages.append(CatalogueIcon(name));
    // Without an image list nothing was appended; null icons fill the list up so that the eight
    // numbers stay valid.
    while (SmallImages.size() < 8)
        SmallImages.append(QIcon());

    auto *main = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    tvSel = Named(new QTreeWidget, QStringLiteral("tvSel"));
    tvSel->setHeaderHidden(true);
    tvSel->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvSel->setMouseTracking(true);
    tvSel->setFixedWidth(200);
    top->addWidget(tvSel);
    pgO = Named(new QStackedWidget, QStringLiteral("pgO"));
    top->addWidget(pgO, 1);
    main->addLayout(top, 1);
    auto *buttons = new QHBoxLayout;
    btReset = Named(new QPushButton, QStringLiteral("btReset"));
    buttons->addWidget(btReset);
    buttons->addStretch(1);
    btOK = Named(new QPushButton, QStringLiteral("btOK"));
    btOK->setDefault(true);
    btCancel = Named(new QPushButton, QStringLiteral("btCancel"));
    btHelp = Named(new QPushButton, QStringLiteral("btHelp"));
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);
    buttons->addWidget(btHelp);
    main->addLayout(buttons);

    // Must come after the tree, the page stack and the small images, which it uses, and before the
    // memory scale, which takes its size from the bar made on the memory page.
    BuildPages();

    connect(btOK, &QPushButton::clicked, this, [this] { btOKClick(); });
    connect(btCancel, &QPushButton::clicked, this, [this] { SetModalResult(this, mrCancel); });
    connect(btReset, &QPushButton::clicked, this, [this] { btResetClick(); });
    connect(btHelp, &QPushButton::clicked, this, [this] { btHelpClick(); });
    // F1 does the same as the help button. The action belongs to the window, so it works whichever
    // control has the focus.
    auto *help = new QAction(this);
    help->setShortcut(QKeySequence(Qt::Key_F1));
    help->setShortcutContext(Qt::WindowShortcut);
    addAction(help);
    connect(help, &QAction::triggered, this, [this] { btHelpClick(); });
    connect(tvSel, &QTreeWidget::currentItemChanged, this, [this] { tvSelChange(); });
    // A click on the node that is already current does not change the current item. This second
    // connection still brings its page back, which is needed when the page was switched without
    // the tree, as showEvent does.
    connect(tvSel, &QTreeWidget::itemClicked, this, [this] { tvSelChange(); });

    // The edit cursors: screen cursors 5000 to 5004.
    for (int i = 0; i < 5; ++i)
        AddScreenCursor(SysOEditCursorBase + i, QCursor(EditCursorPicture(i), 15, 15));

    // The memory bar's scale.
    MemoryScale = std::make_unique<TColorScale_>();
    // One colour for each pixel column of the bar, so that PaintMemoryBar can use the column
    // number as the index.
    MemoryScale->SetCount(imColorScale->width());
    MemoryScale->SetStartColor(0);
    MemoryScale->SetEndColor(255);
    // The stop between start and end marks the warning threshold. Positions are percentages times
    // 100, so 7500 is 75 percent; seColorScaleChange moves this stop as item 1 when the user
    // changes the value.
    MemoryScale->AddColorChange(7500, 251);
    MemoryScale->Update();
    PaintMemoryBar();

    // Shown controls that the pages keep visible.
    cbSnapZWToBinRaster->setVisible(true);
    cbSnapZWSound->setVisible(true);
    rbDBFTablesDriver4->setVisible(true);
    cbSelectChangesData->setVisible(true);
    resize(720, 520);
    // The size is fixed after the pages exist, so switching pages does not resize the window.
    setFixedSize(size());
}

void TSystemOptionsF::BuildPages()
{
    // Creates a page and puts its layout into the caller's variable. The sections below all use
    // the one variable l, so the controls of a page have to be added before the next page is
    // begun.
    const auto page = [this](const QString &Name, qint32 Context, QVBoxLayout *&Layout) {
        QWidget *p = AddPage(Name, Context);
        Layout = new QVBoxLayout(p);
        return p;
    };
    const auto check = [](QVBoxLayout *Layout, const QString &Name) {
        auto *c = Named(new QCheckBox, Name);
        Layout->addWidget(c);
        return c;
    };
    // The id given to a button is the value stored in the options. CheckButton and checkedId work
    // with these ids, so they may differ from the order on the screen.
    const auto radio = [](QVBoxLayout *Layout, QButtonGroup *Group, const QString &Name, int Id) {
        auto *r = Named(new QRadioButton, Name);
        Group->addButton(r, Id);
        Layout->addWidget(r);
        return r;
    };
    // Puts a caption and a control in one row and returns the label through the reference, since
    // Localize needs it later for the text.
    const auto labelled = [](QVBoxLayout *Layout, QLabel *&Label, const QString &LabelName, QWidget *Control) {
        auto *row = new QHBoxLayout;
        Label = Named(new QLabel, LabelName);
        row->addWidget(Label);
        row->addWidget(Control);
        row->addStretch(1);
        Layout->addLayout(row);
    };
    // The range also limits what LoadFromOptions puts in: a stored value outside it is shown at
    // the nearer limit and is written back as that limit on OK.
    const auto spin = [](const QString &Name, int Min, int Max) {
        auto *s = Named(new QSpinBox, Name);
        s->setRange(Min, Max);
        return s;
    };
    const auto edit = [](const QString &Name) { return Named(new QLineEdit, Name); };
    QVBoxLayout *l = nullptr;

    // Common.
    tsCommon = page(QStringLiteral("tsCommon"), hcSysOCommon, l);
    laProjects = AddGroup(l, QStringLiteral("laProjects"), {QStringLiteral("_project")});
    {
        auto *row = new QHBoxLayout;
        laProjectsCount = Named(new QLabel, QStringLiteral("laProjectsCount"));
        eProjectsCount = edit(QStringLiteral("eProjectsCount"));
        eProjectsCount->setFixedWidth(40);
        // The number is shown by a line edit joined with an up-down control. Loading and applying
        // go through the value of the up-down control, which is kept within 0 to 20.
        udProjectsCount = Named(new TUpDown(nullptr, eProjectsCount), QStringLiteral("udProjectsCount"));
        udProjectsCount->setRange(0, 20);
        row->addWidget(laProjectsCount);
        row->addWidget(eProjectsCount);
        row->addWidget(udProjectsCount);
        row->addStretch(1);
        btDelInvalidPaths = Named(new QPushButton, QStringLiteral("btDelInvalidPaths"));
        row->addWidget(btDelInvalidPaths);
        l->addLayout(row);
    }
    cbAutoLoadLastProject = check(l, QStringLiteral("cbAutoLoadLastProject"));
    {
        // The language label heads its group; the list and the note follow.
        laLanguage = AddGroup(l, QStringLiteral("laLanguage"), {QStringLiteral("_globe")});
        cbLanguage = Named(new QComboBox, QStringLiteral("cbLanguage"));
        cbLanguage->setMinimumWidth(200);
        auto *row = new QHBoxLayout;
        row->addWidget(cbLanguage);
        row->addStretch(1);
        l->addLayout(row);
        laLanguageInfo = Named(new QLabel, QStringLiteral("laLanguageInfo"));
        laLanguageInfo->setWordWrap(true);
        l->addWidget(laLanguageInfo);
    }
    laDBFTables = AddGroup(l, QStringLiteral("laDBFTables"), {QStringLiteral("_table")});
    laDBFTablesQ = Named(new QLabel, QStringLiteral("laDBFTablesQ"));
    l->addWidget(laDBFTablesQ);
    FDBFGroup = new QButtonGroup(this);
    // Ids 0 to 3 are the driver values in the options; the fourth button also stands for stored
    // values outside 0 to 2.
    rbDBFTablesDriver1 = radio(l, FDBFGroup, QStringLiteral("rbDBFTablesDriver1"), 0);
    rbDBFTablesDriver2 = radio(l, FDBFGroup, QStringLiteral("rbDBFTablesDriver2"), 1);
    rbDBFTablesDriver3 = radio(l, FDBFGroup, QStringLiteral("rbDBFTablesDriver3"), 2);
    rbDBFTablesDriver4 = radio(l, FDBFGroup, QStringLiteral("rbDBFTablesDriver4"), 3);
    l->addStretch(1);
    connect(btDelInvalidPaths, &QPushButton::clicked, this, [this] { btDelInvalidPathsClick(); });

    // Environment.
    tsEnvironment = page(QStringLiteral("tsEnvironment"), hcSysOEnvironment, l);
    laEnvironment = AddGroup(l, QStringLiteral("laEnvironment"), {QStringLiteral("_options")});
    cbMessToWin = check(l, QStringLiteral("cbMessToWin"));
    cbCreateMW = check(l, QStringLiteral("cbCreateMW"));
    cbCloseQueryMW = check(l, QStringLiteral("cbCloseQueryMW"));
    laCoord = AddGroup(l, QStringLiteral("laCoord"), {QStringLiteral("_coordSys")});
    // Projected and geographic coordinates have separate numbers of decimals, with the same range
    // of 0 to 9.
    seCoordDecPlacesP = spin(QStringLiteral("seCoordDecPlacesP"), 0, 9);
    labelled(l, laCoordDecPlacesP, QStringLiteral("laCoordDecPlacesP"), seCoordDecPlacesP);
    seCoordDecPlacesG = spin(QStringLiteral("seCoordDecPlacesG"), 0, 9);
    labelled(l, laCoordDecPlacesG, QStringLiteral("laCoordDecPlacesG"), seCoordDecPlacesG);
    laCoordGFormat = Named(new QLabel, QStringLiteral("laCoordGFormat"));
    l->addWidget(laCoordGFormat);
    FGFormatGroup = new QButtonGroup(this);
    rbCoordGFormat0 = radio(l, FGFormatGroup, QStringLiteral("rbCoordGFormat0"), 0);
    rbCoordGFormat1 = radio(l, FGFormatGroup, QStringLiteral("rbCoordGFormat1"), 1);
    rbCoordGFormat2 = radio(l, FGFormatGroup, QStringLiteral("rbCoordGFormat2"), 2);
    laAngleUnit = Named(new QLabel, QStringLiteral("laAngleUnit"));
    l->addWidget(laAngleUnit);
    FAngleGroup = new QButtonGroup(this);
    rbAngleUnit0 = radio(l, FAngleGroup, QStringLiteral("rbAngleUnit0"), 0);
    rbAngleUnit1 = radio(l, FAngleGroup, QStringLiteral("rbAngleUnit1"), 1);
    rbAngleUnit2 = radio(l, FAngleGroup, QStringLiteral("rbAngleUnit2"), 2);
    l->addStretch(1);

    // Icons.
    tsIcons = page(QStringLiteral("tsIcons"), hcSysOIcons, l);
    {
        auto *row = new QHBoxLayout;
        laIcons = Named(new QLabel, QStringLiteral("laIcons"));
        seIcons = spin(QStringLiteral("seIcons"), 16, 64);
        imIcons = Named(new QLabel, QStringLiteral("imIcons"));
        // As large as the largest icon size of the spin box, so that the preview is not cut off at
        // 64.
        imIcons->setFixedSize(64, 64);
        imIcons->setFrameShape(QFrame::Panel);
        row->addWidget(laIcons);
        row->addWidget(seIcons);
        row->addWidget(imIcons);
        row->addStretch(1);
        l->addLayout(row);
        connect(seIcons, &QSpinBox::valueChanged, this, [this] { PaintIconPreview(); });
    }
    l->addStretch(1);

    // Opening.
    tsOpen = page(QStringLiteral("tsOpen"), hcSysOOpen, l);
    laData = AddGroup(l, QStringLiteral("laData"), {QStringLiteral("_open")});
    cbShapeFileQ = check(l, QStringLiteral("cbShapeFileQ"));
    cbMapInfoQ = check(l, QStringLiteral("cbMapInfoQ"));
    cbOpenGISQ = check(l, QStringLiteral("cbOpenGISQ"));
    cbGeomediaQ = check(l, QStringLiteral("cbGeomediaQ"));
    laData2 = AddGroup(l, QStringLiteral("laData2"));
    cbExpandData = check(l, QStringLiteral("cbExpandData"));
    l->addStretch(1);

    // Data actions.
    tsData = page(QStringLiteral("tsData"), hcSysOData, l);
    laOpenData = AddGroup(l, QStringLiteral("laOpenData"));
    {
        auto *grid = new QGridLayout;
        int row = 0;
        // Adds one row of picture, caption and list to the grid and counts the row up. The lists
        // stay empty here; Localize fills them, and the index of an item is the stored action
        // number.
        const auto add = [&](QLabel *&Label, const QString &LabelName, QComboBox *&List, const QString &ListName,
                             const QString &Image) {
            auto *picture = new QLabel;
            picture->setPixmap(CatalogueIcon(Image).pixmap(16, 16));
            Label = Named(new QLabel, LabelName);
            List = Named(new QComboBox, ListName);
            grid->addWidget(picture, row, 0);
            grid->addWidget(Label, row, 1);
            grid->addWidget(List, row, 2);
            ++row;
        };
        add(laOpenVectors, QStringLiteral("laOpenVectors"), cbOpenVectors, QStringLiteral("cbOpenVectors"),
            QStringLiteral("_open"));
        add(laOpenRasters, QStringLiteral("laOpenRasters"), cbOpenRasters, QStringLiteral("cbOpenRasters"),
            QStringLiteral("_openRaster"));
        add(laOpenGrids, QStringLiteral("laOpenGrids"), cbOpenGrids, QStringLiteral("cbOpenGrids"),
            QStringLiteral("_grid"));
        add(laOpenMS, QStringLiteral("laOpenMS"), cbOpenMS, QStringLiteral("cbOpenMS"), QStringLiteral("_mapSheet"));
        add(laOpenWMS, QStringLiteral("laOpenWMS"), cbOpenWMS, QStringLiteral("cbOpenWMS"), QStringLiteral("_globe"));
        add(laCloseData, QStringLiteral("laCloseData"), cbCloseData, QStringLiteral("cbCloseData"),
            QStringLiteral("_close"));
        l->addLayout(grid);
    }
    l->addStretch(1);

    // 3D.
    ts3D = page(QStringLiteral("ts3D"), hcSysO3D, l);
    la3DOpen = AddGroup(l, QStringLiteral("la3DOpen"), {QStringLiteral("_3D")});
    F3DOpenGroup = new QButtonGroup(this);
    // The first button on the screen has id 2, because the stored values are 0 for 2D, 1 for 3D
    // and 2 for following the data.
    rb3DOpenByData = radio(l, F3DOpenGroup, QStringLiteral("rb3DOpenByData"), 2);
    rb3DOpen2D = radio(l, F3DOpenGroup, QStringLiteral("rb3DOpen2D"), 0);
    rb3DOpen3D = radio(l, F3DOpenGroup, QStringLiteral("rb3DOpen3D"), 1);
    cb3DOpenByProject = check(l, QStringLiteral("cb3DOpenByProject"));
    la3DNew = AddGroup(l, QStringLiteral("la3DNew"), {QStringLiteral("_3D")});
    F3DNewGroup = new QButtonGroup(this);
    rb3DNew2D = radio(l, F3DNewGroup, QStringLiteral("rb3DNew2D"), 0);
    rb3DNew3D = radio(l, F3DNewGroup, QStringLiteral("rb3DNew3D"), 1);
    cb3DNewByProject = check(l, QStringLiteral("cb3DNewByProject"));
    l->addStretch(1);

    // Auto-save.
    tsAutoSave = page(QStringLiteral("tsAutoSave"), hcSysOAutoSave, l);
    laAutoSave = AddGroup(l, QStringLiteral("laAutoSave"), {QStringLiteral("_save")});
    cbAutoSaveData = check(l, QStringLiteral("cbAutoSaveData"));
    cbAutoSaveProject = check(l, QStringLiteral("cbAutoSaveProject"));
    laAutoSaveProjectEx = Named(new QLabel, QStringLiteral("laAutoSaveProjectEx"));
    laAutoSaveProjectEx->setWordWrap(true);
    l->addWidget(laAutoSaveProjectEx);
    // Shown in minutes, while the options keep milliseconds; loading divides by 60000 and applying
    // multiplies by it.
    seAutoSaveInterval = spin(QStringLiteral("seAutoSaveInterval"), 1, 60);
    labelled(l, laAutoSaveInterval, QStringLiteral("laAutoSaveInterval"), seAutoSaveInterval);
    l->addStretch(1);

    // Editing.
    tsEdit = page(QStringLiteral("tsEdit"), hcSysOEdit, l);
    laEdit = AddGroup(l, QStringLiteral("laEdit"), {QStringLiteral("_edit")});
    // Builds a row with caption, number and sample panel. The lambda adds to the current page
    // layout l by reference, so it may be used only while the editing page is being built.
    const auto sample
        = [&](QLabel *&Label, const QString &LabelName, QLineEdit *&Edit, const QString &EditName, TUpDown *&UpDown,
              const QString &UpDownName, int Min, int Max, QLabel *&Panel, const QString &PanelName) {
              auto *row = new QHBoxLayout;
              Label = Named(new QLabel, LabelName);
              Edit = edit(EditName);
              Edit->setFixedWidth(40);
              UpDown = Named(new TUpDown(nullptr, Edit), UpDownName);
              UpDown->setRange(Min, Max);
              UpDown->setGroupSeparatorShown(false);
              Panel = Named(new QLabel, PanelName);
              Panel->setFixedSize(44, 44);
              Panel->setFrameShape(QFrame::Panel);
              row->addWidget(Label);
              row->addWidget(Edit);
              row->addWidget(UpDown);
              row->addWidget(Panel);
              row->addStretch(1);
              l->addLayout(row);
          };
    sample(laEditBoxSize, QStringLiteral("laEditBoxSize"), eEditBoxSize, QStringLiteral("eEditBoxSize"), udEditBoxSize,
           QStringLiteral("udEditBoxSize"), 5, 35, pnEditBoxSize, QStringLiteral("pnEditBoxSize"));
    sample(laEditObjectsWidth, QStringLiteral("laEditObjectsWidth"), eEditObjectsWidth,
           QStringLiteral("eEditObjectsWidth"), udEditObjectsWidth, QStringLiteral("udEditObjectsWidth"), 1, 10,
           pnEditObjectsWidth, QStringLiteral("pnEditObjectsWidth"));
    // Draws the sample for a size: a square of the given side for the edit box, or a bar across
    // the panel of the given thickness for the line width. In the 44 pixel panel a box of 20
    // starts at 12.
    const auto drawSample = [](QLabel *Panel, int Side, bool Bar) {
        QPixmap p(Panel->size());
        p.fill(QApplication::palette().color(QPalette::Button));
        QPainter painter(&p);
        const QRect r = Bar ? QRect(0, (p.height() - Side) / 2, p.width(), Side)
                            : QRect((p.width() - Side) / 2, (p.height() - Side) / 2, Side, Side);
        if (Bar)
            painter.fillRect(r, Qt::black);
        else
            painter.drawRect(r.adjusted(0, 0, -1, -1));
        // The painter has to finish before the pixmap is handed to the label.
        painter.end();
        Panel->setPixmap(p);
    };
    connect(udEditBoxSize, &QSpinBox::valueChanged, this,
            [this, drawSample](int Value) { drawSample(pnEditBoxSize, Value, false); });
    connect(udEditObjectsWidth, &QSpinBox::valueChanged, this,
            [this, drawSample](int Value) { drawSample(pnEditObjectsWidth, Value, true); });
    cbShowROItems = check(l, QStringLiteral("cbShowROItems"));
    cbShowDBForm = check(l, QStringLiteral("cbShowDBForm"));
    cbShortMenu = check(l, QStringLiteral("cbShortMenu"));
    cbSelectChangesData = check(l, QStringLiteral("cbSelectChangesData"));
    upEditUndoCount = spin(QStringLiteral("upEditUndoCount"), 1, 1024);
    labelled(l, laEditUndo, QStringLiteral("laEditUndo"), upEditUndoCount);
    laEditUndoCount = Named(new QLabel, QStringLiteral("laEditUndoCount"));
    l->addWidget(laEditUndoCount);
    // The undo controls are hidden but not unused: their value is loaded and written back like the
    // others.
    for (QWidget *w : {static_cast<QWidget *>(upEditUndoCount), static_cast<QWidget *>(laEditUndo),
                       static_cast<QWidget *>(laEditUndoCount)})
        w->setVisible(false);
    l->addStretch(1);

    // Zoom window.
    tsEditZoomWindow = page(QStringLiteral("tsEditZoomWindow"), hcSysOZoomWindow, l);
    laZoomWindow = AddGroup(l, QStringLiteral("laZoomWindow"), {QStringLiteral("_window_Zoom")});
    cbUseZoomWindow = check(l, QStringLiteral("cbUseZoomWindow"));
    cbUseZoomWindowMB = check(l, QStringLiteral("cbUseZoomWindowMB"));
    eZoomWFactor = edit(QStringLiteral("eZoomWFactor"));
    labelled(l, laZoomWFactor, QStringLiteral("laZoomWFactor"), eZoomWFactor);
    cbSnapZWToBinRaster = check(l, QStringLiteral("cbSnapZWToBinRaster"));
    cbSnapZWSound = check(l, QStringLiteral("cbSnapZWSound"));
    // The sound option makes sense only with snapping on, so UpdateEnabling follows this box.
    connect(cbSnapZWToBinRaster, &QCheckBox::toggled, this, [this] { UpdateEnabling(); });
    l->addStretch(1);

    // Colours (list page).
    tsEditColors = page(QStringLiteral("tsEditColors"), hcSysOColors, l);
    laColors = AddGroup(l, QStringLiteral("laColors"), {QStringLiteral("_color")});
    laColorList = Named(new QLabel, QStringLiteral("laColorList"));
    l->addWidget(laColorList);
    lbColors = Named(new QListWidget, QStringLiteral("lbColors"));
    lbColors->setItemDelegate(new TColorRowDelegate(lbColors));
    // The list shows the actions added to it as its context menu, so acColor appears there without
    // a menu being built.
    lbColors->setContextMenuPolicy(Qt::ActionsContextMenu);
    l->addWidget(lbColors, 1);
    btColor = Named(new QPushButton, QStringLiteral("btColor"));
    l->addWidget(btColor, 0, Qt::AlignLeft);

    // Sounds (list page).
    const auto soundPage
        = [&](QWidget *&Page, const QString &PageName, qint32 Context, QLabel *&Group, const QString &GroupName,
              const QString &Image, QLabel *&ListLabel, const QString &ListLabelName, QTreeWidget *&List,
              const QString &ListName, QToolBar *&Bar, const QString &BarName) {
              Page = page(PageName, Context, l);
              Group = AddGroup(l, GroupName, {Image});
              ListLabel = Named(new QLabel, ListLabelName);
              l->addWidget(ListLabel);
              Bar = Named(new QToolBar, BarName);
              Bar->setIconSize(QSize(16, 16));
              l->addWidget(Bar);
              List = Named(new QTreeWidget, ListName);
              List->setColumnCount(3);
              List->setRootIsDecorated(false);
              List->setSelectionBehavior(QAbstractItemView::SelectRows);
              List->setEditTriggers(QAbstractItemView::NoEditTriggers);
              List->setContextMenuPolicy(Qt::ActionsContextMenu);
              // The hidden third column carries the real value, a full path or "_beep", while the
              // second column shows a readable name. Loading and applying use the hidden one.
              List->hideColumn(2);
        List->setColumnWidth(0, 260);
              l->addWidget(List, 1);
          };
    soundPage(tsEditSounds, QStringLiteral("tsEditSounds"), hcSysOSounds, laSounds, QStringLiteral("laSounds"),
              QStringLiteral("_sound"), laSoundsList, QStringLiteral("laSoundsList"), lvSounds,
              QStringLiteral("lvSounds"), tbSounds, QStringLiteral("tbSounds"));

    // Cursors (list page).
    tsEditCursors = page(QStringLiteral("tsEditCursors"), hcSysOCursors, l);
    laCursors = AddGroup(l, QStringLiteral("laCursors"), {QStringLiteral("_cursor")});
    cbCur = Named(new QComboBox, QStringLiteral("cbCur"));
    // The delegate draws the rows of the opened list; the icon set on each item further down is
    // what the closed box shows.
    cbCur->setItemDelegate(new TCursorRowDelegate(cbCur));
    cbCur->setMinimumWidth(240);
    labelled(l, laCur, QStringLiteral("laCur"), cbCur);
    laTest = Named(new QLabel, QStringLiteral("laTest"));
    l->addWidget(laTest);
    imTest = Named(new QLabel, QStringLiteral("imTest"));
    imTest->setFrameShape(QFrame::Panel);
    imTest->setFrameShadow(QFrame::Sunken);
    imTest->setMinimumHeight(120);
    l->addWidget(imTest, 1);
    connect(cbCur, &QComboBox::currentIndexChanged, this, [this] { cbCurChange(); });

    // Curves.
    tsCurves = page(QStringLiteral("tsCurves"), hcSysOCurves, l);
    laCurves = AddGroup(l, QStringLiteral("laCurves"), {QStringLiteral("_curve")});
    FCurvesGroup = new QButtonGroup(this);
    // Ids 0 and 1 are the stored values for both pairs of buttons. Each pair has its own group, so
    // choosing in one does not clear the other.
    rbCurves1 = radio(l, FCurvesGroup, QStringLiteral("rbCurves1"), 0);
    rbCurves2 = radio(l, FCurvesGroup, QStringLiteral("rbCurves2"), 1);
    FCurveMtdGroup = new QButtonGroup(this);
    rbCurveMtd1 = radio(l, FCurveMtdGroup, QStringLiteral("rbCurveMtd1"), 0);
    rbCurveMtd2 = radio(l, FCurveMtdGroup, QStringLiteral("rbCurveMtd2"), 1);
    eCurveProc = edit(QStringLiteral("eCurveProc"));
    labelled(l, laCurveProc, QStringLiteral("laCurveProc"), eCurveProc);
    eCurveLen = edit(QStringLiteral("eCurveLen"));
    labelled(l, laCurveLen, QStringLiteral("laCurveLen"), eCurveLen);
    l->addStretch(1);

    // Rasters.
    tsRasters = page(QStringLiteral("tsRasters"), hcSysORasters, l);
    laRasters = AddGroup(l, QStringLiteral("laRasters"), {QStringLiteral("_raster_bin")});
    cbRasDecompress = check(l, QStringLiteral("cbRasDecompress"));
    cbRasDelete = check(l, QStringLiteral("cbRasDelete"));
    l->addStretch(1);

    // Folders (list page).
    tsFolders = page(QStringLiteral("tsFolders"), hcSysOFolders, l);
    laFolders = AddGroup(l, QStringLiteral("laFolders"), {QStringLiteral("_folder_open")});
    laFoldersList = Named(new QLabel, QStringLiteral("laFoldersList"));
    l->addWidget(laFoldersList);
    lvFolders = Named(new QTreeWidget, QStringLiteral("lvFolders"));
    lvFolders->setColumnCount(2);
    lvFolders->setRootIsDecorated(false);
    lvFolders->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvFolders->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvFolders->setContextMenuPolicy(Qt::ActionsContextMenu);
    lvFolders->setColumnWidth(0, 160);
    l->addWidget(lvFolders, 1);
    btGetFolder = Named(new QPushButton, QStringLiteral("btGetFolder"));
    l->addWidget(btGetFolder, 0, Qt::AlignLeft);

    // Substitute paths (list page).
    tsSubstPaths = page(QStringLiteral("tsSubstPaths"), hcSysOSubstPaths, l);
    laSubstPaths = AddGroup(l, QStringLiteral("laSubstPaths"), {QStringLiteral("_folder_open")});
    laSubstPathsList = Named(new QLabel, QStringLiteral("laSubstPathsList"));
    l->addWidget(laSubstPathsList);
    tbPaths = Named(new QToolBar, QStringLiteral("tbPaths"));
    tbPaths->setIconSize(QSize(16, 16));
    l->addWidget(tbPaths);
    lvPaths = Named(new QTreeWidget, QStringLiteral("lvPaths"));
    lvPaths->setColumnCount(2);
    lvPaths->setRootIsDecorated(false);
    lvPaths->setSelectionBehavior(QAbstractItemView::SelectRows);
    // F2 or a click on a selected row starts editing, but only in rows that LoadSubstPaths or
    // acNewPathExecute marked as editable.
    lvPaths->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    lvPaths->setContextMenuPolicy(Qt::ActionsContextMenu);
    lvPaths->setColumnWidth(0, 160);
    // Set for the name column alone. Its callback reaches PathEditing, which keeps the Enter key
    // of the editor away from the OK button.
    lvPaths->setItemDelegateForColumn(0,
                                      new TPathNameDelegate(lvPaths, [this](bool Editing) { PathEditing(Editing); }));
    l->addWidget(lvPaths, 1);
    cbPrefPF = check(l, QStringLiteral("cbPrefPF"));

    // Wheel.
    tsZoomWheel = page(QStringLiteral("tsZoomWheel"), hcSysOZoomWheel, l);
    laZoomWheelMW = AddGroup(l, QStringLiteral("laZoomWheelMW"), {QStringLiteral("_window_Map")});
    eMWZoom1 = edit(QStringLiteral("eMWZoom1"));
    labelled(l, laMWZoom1, QStringLiteral("laMWZoom1"), eMWZoom1);
    eMWZoom2 = edit(QStringLiteral("eMWZoom2"));
    labelled(l, laMWZoom2, QStringLiteral("laMWZoom2"), eMWZoom2);
    laZoomWheelZW = AddGroup(l, QStringLiteral("laZoomWheelZW"), {QStringLiteral("_window_Zoom")});
    eZWZoom1 = edit(QStringLiteral("eZWZoom1"));
    labelled(l, laZWZoom1, QStringLiteral("laZWZoom1"), eZWZoom1);
    eZWZoom2 = edit(QStringLiteral("eZWZoom2"));
    labelled(l, laZWZoom2, QStringLiteral("laZWZoom2"), eZWZoom2);
    cbWheelDir = check(l, QStringLiteral("cbWheelDir"));
    l->addStretch(1);

    // Memory.
    tsMemory = page(QStringLiteral("tsMemory"), hcSysOMemory, l);
    laMemory = AddGroup(l, QStringLiteral("laMemory"), {QStringLiteral("_memory")});
    cbMemWarn1 = check(l, QStringLiteral("cbMemWarn1"));
    // The same limits are tested again in seColorScaleChange and drawn as marks at 2500 and 9000
    // in PaintMemoryBar; change them together.
    seColorScale = spin(QStringLiteral("seColorScale"), 25, 90);
    labelled(l, laMemWarnValue, QStringLiteral("laMemWarnValue"), seColorScale);
    {
        auto *row = new QHBoxLayout;
        laMinMem = Named(new QLabel, QStringLiteral("laMinMem"));
        laMaxMem = Named(new QLabel, QStringLiteral("laMaxMem"));
        imColorScale = Named(new QLabel, QStringLiteral("imColorScale"));
        // The width must be fixed here, because FormCreate reads it before the window has been
        // laid out.
        imColorScale->setFixedSize(300, 24);
        row->addWidget(laMinMem);
        row->addWidget(imColorScale);
        row->addWidget(laMaxMem);
        row->addStretch(1);
        l->addLayout(row);
    }
    cbMemWarn2 = check(l, QStringLiteral("cbMemWarn2"));
    connect(cbMemWarn1, &QCheckBox::toggled, this, [this] { UpdateEnabling(); });
    connect(seColorScale, &QSpinBox::valueChanged, this, [this] { seColorScaleChange(); });
    l->addStretch(1);

    // Log file.
    tsLogFile = page(QStringLiteral("tsLogFile"), hcSysOLogFile, l);
    laLogFile = AddGroup(l, QStringLiteral("laLogFile"), {QStringLiteral("_eventViewer")});
    cbCreateLogFile = check(l, QStringLiteral("cbCreateLogFile"));
    cbClearLogFile = check(l, QStringLiteral("cbClearLogFile"));
    cbLogFilePlaceAuto = check(l, QStringLiteral("cbLogFilePlaceAuto"));
    {
        auto *row = new QHBoxLayout;
        laLogFilePath = Named(new QLabel, QStringLiteral("laLogFilePath"));
        eLogFilePath = edit(QStringLiteral("eLogFilePath"));
        btLogFilePath = Named(new QPushButton, QStringLiteral("btLogFilePath"));
        row->addWidget(laLogFilePath);
        row->addWidget(eLogFilePath, 1);
        row->addWidget(btLogFilePath);
        l->addLayout(row);
    }
    laLogFileInfo = Named(new QLabel, QStringLiteral("laLogFileInfo"));
    laLogFileInfo->setWordWrap(true);
    l->addWidget(laLogFileInfo);
    laShowType = Named(new QLabel, QStringLiteral("laShowType"));
    l->addWidget(laShowType);
    cbLFInformation = check(l, QStringLiteral("cbLFInformation"));
    cbLFWarning = check(l, QStringLiteral("cbLFWarning"));
    cbLFError = check(l, QStringLiteral("cbLFError"));
    // Both boxes decide whether the path can be edited, and CheckValues tests the path only while
    // its edit is enabled.
    connect(cbCreateLogFile, &QCheckBox::toggled, this, [this] { UpdateEnabling(); });
    connect(cbLogFilePlaceAuto, &QCheckBox::toggled, this, [this] { UpdateEnabling(); });
    connect(btLogFilePath, &QPushButton::clicked, this, [this] { btLogFilePathClick(); });
    l->addStretch(1);

    // GPS (list page).
    soundPage(tsGPS, QStringLiteral("tsGPS"), hcSysOGPS, laGPS, QStringLiteral("laGPS"), QStringLiteral("_gps"),
              laGPSSounds, QStringLiteral("laGPSSounds"), lvGPS, QStringLiteral("lvGPS"), tbGPS,
              QStringLiteral("tbGPS"));

    // Internet.
    tsInternet = page(QStringLiteral("tsInternet"), hcSysOInternet, l);
    laInternet = AddGroup(l, QStringLiteral("laInternet"), {QStringLiteral("_globe")});
    cbInternetByWin = check(l, QStringLiteral("cbInternetByWin"));
    cbInternetByWin->setVisible(false);
    cbProxyUse = check(l, QStringLiteral("cbProxyUse"));
    eProxyAddress = edit(QStringLiteral("eProxyAddress"));
    labelled(l, laProxyAddress, QStringLiteral("laProxyAddress"), eProxyAddress);
    eProxyPort = edit(QStringLiteral("eProxyPort"));
    labelled(l, laProxyPort, QStringLiteral("laProxyPort"), eProxyPort);
    cbProxyAuth = check(l, QStringLiteral("cbProxyAuth"));
    eProxyUser = edit(QStringLiteral("eProxyUser"));
    labelled(l, laProxyUser, QStringLiteral("laProxyUser"), eProxyUser);
    eProxyPassword = edit(QStringLiteral("eProxyPassword"));
    eProxyPassword->setEchoMode(QLineEdit::Password);
    labelled(l, laProxyPassword, QStringLiteral("laProxyPassword"), eProxyPassword);
    // The line is kept as well, because EditSystemOptionsByDialog shows or hides the whole update
    // group by language.
    laUpdate = AddGroup(l, QStringLiteral("laUpdate"), {}, &blUpdate);
    cbAutoUpdate = check(l, QStringLiteral("cbAutoUpdate"));
    cbAutoUpgrade = check(l, QStringLiteral("cbAutoUpgrade"));
    connect(cbProxyUse, &QCheckBox::toggled, this, [this] { UpdateEnabling(); });
    connect(cbProxyAuth, &QCheckBox::toggled, this, [this] { UpdateEnabling(); });
    l->addStretch(1);

    // The commands of the list pages.
    const auto action = [this](const QString &Name, int Image, QWidget *Owner) {
        auto *a = new QAction(SmallImages.value(Image), QString(), this);
        a->setObjectName(Name);
        a->setEnabled(false);
        Owner->addAction(a);
        return a;
    };
    acSound = action(QStringLiteral("acSound"), 0, lvSounds);
    acBeep = action(QStringLiteral("acBeep"), 2, lvSounds);
    acDelete = action(QStringLiteral("acDelete"), 1, lvSounds);
    acPlay = action(QStringLiteral("acPlay"), 3, lvSounds);
    tbSounds->addAction(acSound);
    tbSounds->addAction(acBeep);
    tbSounds->addAction(acDelete);
    tbSounds->addSeparator();
    tbSounds->addAction(acPlay);
    acGPSS = action(QStringLiteral("acGPSS"), 0, lvGPS);
    acGPSSBeep = action(QStringLiteral("acGPSSBeep"), 2, lvGPS);
    acGPSSDel = action(QStringLiteral("acGPSSDel"), 1, lvGPS);
    acGPSSPlay = action(QStringLiteral("acGPSSPlay"), 3, lvGPS);
    tbGPS->addAction(acGPSS);
    tbGPS->addAction(acGPSSBeep);
    tbGPS->addAction(acGPSSDel);
    tbGPS->addSeparator();
    tbGPS->addAction(acGPSSPlay);
    acColor = action(QStringLiteral("acColor"), 4, lbColors);
    acGetFolder = action(QStringLiteral("acGetFolder"), 5, lvFolders);
    acNewPath = action(QStringLiteral("acNewPath"), 7, lvPaths);
    // A new path needs no current row, so this action is available from the start.
    acNewPath->setEnabled(true);
    acNamePath = action(QStringLiteral("acNamePath"), 6, lvPaths);
    acNamePath->setShortcut(QKeySequence(Qt::Key_F2));
    // F2 is limited to the path list and what lies inside it, so the key does nothing on the other
    // pages.
    acNamePath->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    acPath = action(QStringLiteral("acPath"), 5, lvPaths);
    acDeletePath = action(QStringLiteral("acDeletePath"), 1, lvPaths);
    tbPaths->addAction(acNewPath);
    tbPaths->addAction(acNamePath);
    tbPaths->addAction(acPath);
    tbPaths->addSeparator();
    tbPaths->addAction(acDeletePath);

    // The list is captured, so the same handlers serve both sound lists and always act on the one
    // that sent the signal.
    for (QTreeWidget *list : {lvSounds, lvGPS}) {
        connect(list, &QTreeWidget::currentItemChanged, this, [this, list] { UpdateSoundActions(list); });
        connect(list, &QTreeWidget::itemDoubleClicked, this, [this, list] { SoundChoose(list); });
    }
    connect(acSound, &QAction::triggered, this, [this] { SoundChoose(lvSounds); });
    connect(acBeep, &QAction::triggered, this, [this] { SoundBeep(lvSounds); });
    connect(acDelete, &QAction::triggered, this, [this] { SoundDelete(lvSounds); });
    connect(acPlay, &QAction::triggered, this, [this] { SoundPlay(lvSounds); });
    connect(acGPSS, &QAction::triggered, this, [this] { SoundChoose(lvGPS); });
    connect(acGPSSBeep, &QAction::triggered, this, [this] { SoundBeep(lvGPS); });
    connect(acGPSSDel, &QAction::triggered, this, [this] { SoundDelete(lvGPS); });
    connect(acGPSSPlay, &QAction::triggered, this, [this] { SoundPlay(lvGPS); });
    connect(lbColors, &QListWidget::currentRowChanged, this,
            [this] { acColor->setEnabled(lbColors->currentRow() >= 0); });
    connect(lbColors, &QListWidget::itemClicked, this, [this] { acColor->setEnabled(lbColors->currentRow() >= 0); });
    connect(lbColors, &QListWidget::itemDoubleClicked, this, [this] { acColorExecute(); });
    connect(acColor, &QAction::triggered, this, [this] { acColorExecute(); });
    // The buttons go through the actions. Triggering a disabled action does nothing, so the rule
    // for enabling is kept in one place.
    connect(btColor, &QPushButton::clicked, acColor, &QAction::trigger);
    connect(lvFolders, &QTreeWidget::currentItemChanged, this,
            [this] { acGetFolder->setEnabled(lvFolders->currentItem() != nullptr); });
    connect(lvFolders, &QTreeWidget::itemDoubleClicked, this, [this] { acGetFolderExecute(); });
    connect(acGetFolder, &QAction::triggered, this, [this] { acGetFolderExecute(); });
    connect(btGetFolder, &QPushButton::clicked, acGetFolder, &QAction::trigger);
    connect(lvPaths, &QTreeWidget::currentItemChanged, this, [this] { UpdatePathActions(); });
    // itemChanged comes for changes made by code as well as by the user. Folders in column 1 are
    // of no interest here, and code that touches column 0 blocks the signals of the list first.
    connect(lvPaths, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *Row, int Column) {
        if (Column == 0) PathRenamed(Row);
    });
    connect(acNewPath, &QAction::triggered, this, [this] { acNewPathExecute(); });
    connect(acNamePath, &QAction::triggered, this, [this] { acNamePathExecute(); });
    connect(acPath, &QAction::triggered, this, [this] { acPathExecute(); });
    connect(acDeletePath, &QAction::triggered, this, [this] { acDeletePathExecute(); });
    // The button bars of the colours and folders pages show their action's enabling.
    connect(acColor, &QAction::changed, this, [this] { btColor->setEnabled(acColor->isEnabled()); });
    connect(acGetFolder, &QAction::changed, this, [this] { btGetFolder->setEnabled(acGetFolder->isEnabled()); });
    // The connections above act when an action changes; the actions were disabled before that, so
    // the buttons need their first state set by hand.
    btColor->setEnabled(false);
    btGetFolder->setEnabled(false);
    btColor->setIcon(SmallImages.value(4));
    btGetFolder->setIcon(SmallImages.value(5));

    // The fixed rows of the list pages (captions replaced by Localize).
    for (int i = 0; i < SoundKeys().size(); ++i)
        new QTreeWidgetItem(lvSounds, {QStringLiteral("sound_%1").arg(i)});
    for (int i = 0; i < GPSKeys().size(); ++i)
        new QTreeWidgetItem(lvGPS, {QStringLiteral("GPS_%1").arg(i)});
    // Nine rows, matching the nine colours read in LoadFromOptions and the nine setters in
    // ApplyToOptions.
    for (int i = 0; i < 9; ++i) {
        auto *row = new QListWidgetItem(lbColors);
        // A placeholder that LoadFromOptions replaces; with it the delegate and RowColor find a
        // number in each row.
        row->setData(ColorRole, 0u);
    }
    cbCur->setIconSize(QSize(32, 32));
    for (int i = 0; i < 5; ++i)
        cbCur->addItem(QIcon(EditCursorPicture(i)), QString());
    // Row 0 is the projects folder, row 1 the templates folder and row 2 the folder for user data.
    // LoadFromOptions and ApplyToOptions address them by these numbers.
    for (int i = 0; i < 3; ++i)
        new QTreeWidgetItem(lvFolders);

    pgO->setCurrentIndex(0);
}

// ---------------------------------------------------------------------------------------------------------------
// Texts

void TSystemOptionsF::Localize()
{
    setWindowTitle(Text(QStringLiteral("caSysOCaption")));
    btOK->setText(Text(QStringLiteral("btOK")));
    btCancel->setText(Text(QStringLiteral("btCancel")));
    btReset->setText(Text(QStringLiteral("btResetValues")));
    btHelp->setText(Text(QStringLiteral("btHelp")));
    // Pairs each control with the key of its text. The angle unit keys run one higher than the
    // button names, and the 2D, 3D and by-project captions for new windows share the keys of the
    // opening group.
    const QList<QPair<QWidget *, const char *>> texts = {
        {laProjects, "caSysOCommonProject"},
        {laProjectsCount, "caSysOCommonProjectCnt"},
        {cbAutoLoadLastProject, "caSysOCommonAutoOpen"},
        {btDelInvalidPaths, "caSysOCommonDelIvalidpaths"},
        {laLanguage, "caSysOLanguage"},
        {laLanguageInfo, "caSysOChangeLanguage"},
        {laDBFTables, "caSysODBFTables"},
        {laDBFTablesQ, "caSysODBFTablesQ"},
        {rbDBFTablesDriver1, "caSysODBFTablesDriver1"},
        {rbDBFTablesDriver2, "caSysODBFTablesDriver2"},
        {rbDBFTablesDriver3, "caSysODBFTablesDriver3"},
        {rbDBFTablesDriver4, "caSysODBFTablesDriver4"},
        {laEnvironment, "caSysOEnvironment"},
        {cbMessToWin, "caSysOMessages"},
        {cbCreateMW, "caSysOCreateMW"},
        {cbCloseQueryMW, "caSysOMWCloseQuery"},
        {laCoord, "caSysOCoordList"},
        {laCoordDecPlacesP, "caSysOCoorDecP_Pro"},
        {laCoordDecPlacesG, "caSysOCoorDecP_Geo"},
        {laCoordGFormat, "caSysOCoorGeoFormat"},
        {rbCoordGFormat0, "caSysOCoorGeoFormat0"},
        {rbCoordGFormat1, "caSysOCoorGeoFormat1"},
        {rbCoordGFormat2, "caSysOCoorGeoFormat2"},
        {laAngleUnit, "caSysOAngleUnit"},
        {rbAngleUnit0, "caSysOAngleUnit1"},
        {rbAngleUnit1, "caSysOAngleUnit2"},
        {rbAngleUnit2, "caSysOAngleUnit3"},
        {laIcons, "caSysOIconsCaption"},
        {laData, "caSysOViewDataOpenQuery"},
        {cbShapeFileQ, "caSysOViewDataOpenQuerySHP"},
        {cbMapInfoQ, "caSysOViewDataOpenQueryMapInfo"},
        {cbOpenGISQ, "caSysOViewDataOpenQueryOpenGis"},
        {cbGeomediaQ, "caSysOViewDataOpenQueryGeomedia"},
        {laData2, "caSysOViewDataExpand"},
        {cbExpandData, "caSysOViewDataExpandQ"},
        {laOpenData, "caSysOViewDataOpen"},
        {laOpenVectors, "caSysOViewDataVectors"},
        {laOpenRasters, "caSysOViewDataRasters"},
        {laOpenGrids, "caSysOViewDataGrids"},
        {laOpenMS, "caSysOViewDataMS"},
        {laOpenWMS, "caSysOViewDataWMS"},
        {laCloseData, "caSysOViewDataClose"},
        {la3DOpen, "caSysO3DOpen"},
        {rb3DOpenByData, "caSysO3DOpenByData"},
        {rb3DOpen2D, "caSysO3DOpen2D"},
        {rb3DOpen3D, "caSysO3DOpen3D"},
        {cb3DOpenByProject, "caSysO3DOpenByProject"},
        {la3DNew, "caSysO3DNew"},
        {rb3DNew2D, "caSysO3DOpen2D"},
        {rb3DNew3D, "caSysO3DOpen3D"},
        {cb3DNewByProject, "caSysO3DOpenByProject"},
        {laAutoSave, "caSysOAutoSaveCaption"},
        {cbAutoSaveData, "caSysOAutoSaveData"},
        {cbAutoSaveProject, "caSysOAutoSaveProject"},
        {laAutoSaveProjectEx, "caSysOAutoSaveProjectEx"},
        {laAutoSaveInterval, "caSysOAutoSaveInterval"},
        {laEdit, "caSysOEditCaption"},
        {laEditBoxSize, "caSysOEditBoxSize"},
        {laEditObjectsWidth, "caSysOEditObjectsWidth"},
        {cbShowROItems, "caSysOEditShowROItems"},
        {cbShowDBForm, "caSysOEditShowDBForm"},
        {cbShortMenu, "caSysOEditShortMenu"},
        {cbSelectChangesData, "caSysOSelChangesData"},
        {laEditUndo, "caSysOEditUndo"},
        {laEditUndoCount, "caSysOEditUndoCount"},
        {laZoomWindow, "caSysOEditZoomWindow"},
        {cbUseZoomWindow, "caSysOEditUseZoomW"},
        {cbUseZoomWindowMB, "caSysOEditUseZoomWMB"},
        {laZoomWFactor, "caSysOEditZoomWFactor"},
        {cbSnapZWToBinRaster, "caSysOEditSnapZWToBinRaster"},
        {cbSnapZWSound, "caSysOEditSnapZWSound"},
        {laCurves, "caSysOEditEditCurves"},
        {rbCurves1, "caSysOEditEditCurvesRead0"},
        {rbCurves2, "caSysOEditEditCurvesRead1"},
        {rbCurveMtd1, "caSysOEditEditCurvesMtd0"},
        {rbCurveMtd2, "caSysOEditEditCurvesMtd1"},
        {laCurveProc, "caSysOEditEditCurvesProc"},
        {laCurveLen, "caSysOEditEditCurvesLen"},
        {laRasters, "caSysORasters"},
        {cbRasDecompress, "caSysORastersDecompress"},
        {cbRasDelete, "caSysORastersDelete"},
        {laZoomWheelMW, "caSysOZoomWheelMW"},
        {laMWZoom1, "caSysOMWZoom1"},
        {laMWZoom2, "caSysOMWZoom2"},
        {laZoomWheelZW, "caSysOZoomWheelZW"},
        {laZWZoom1, "caSysOZWZoom1"},
        {laZWZoom2, "caSysOZWZoom2"},
        {cbWheelDir, "caSysOZWheelDir"},
        {laMemory, "caSysOMemoryLa"},
        {cbMemWarn1, "caSysOMemoryWarn1"},
        {cbMemWarn2, "caSysOMemoryWarn2"},
        {laMemWarnValue, "caSysOMemoryWarnValue"},
        {laMinMem, "caSysOMemoryMin"},
        {laMaxMem, "caSysOMemoryMax"},
        {laLogFile, "caSysOLogFileCaption"},
        {cbCreateLogFile, "caSysOCreateLogFile"},
        {cbClearLogFile, "caSysOClearLogFile"},
        {cbLogFilePlaceAuto, "caSysOLogFilePlaceAuto"},
        {laLogFilePath, "caSysOLogFilePath"},
        {btLogFilePath, "caSysOLogFileBrowse"},
        {laLogFileInfo, "caSysOLogFileInfo"},
        {laShowType, "caSysOLogFileShowType"},
        {cbLFInformation, "caSysOInformationEvent"},
        {cbLFWarning, "caSysOWarningEvent"},
        {cbLFError, "caSysOErrorEvent"},
        {laInternet, "caSysOInternet"},
        {cbProxyUse, "caSysOInternetUseProxy"},
        {laProxyAddress, "caSysOInternetProxyAddress"},
        {laProxyPort, "caSysOInternetProxyPort"},
        {cbProxyAuth, "caSysOInternetProxyAuth"},
        {laProxyUser, "caSysOInternetProxyUser"},
        {laProxyPassword, "caSysOInternetProxyPassword"},
        {cbInternetByWin, "caSysOInternetByWindows"},
        {laSounds, "caSysEditSoundsCaption"},
        {laSoundsList, "caSysEditSoundsList"},
        {laGPS, "caSysOGPS"},
        {laGPSSounds, "caSysOGPSList"},
        {laColors, "caSysOEditColors"},
        {laColorList, "caSysOEditColorsList"},
        {laCursors, "caSysOEditCursors"},
        {laCur, "caSysOEditCursorsCur"},
        {laTest, "caSysOEditCursorsTest"},
        {laFolders, "caSysOFolders"},
        {laFoldersList, "caSysOFoldersList"},
        {laSubstPaths, "caSysOSubstPaths"},
        {laSubstPathsList, "caSysOSubstPathsList"},
        {cbPrefPF, "caSysOSubstPreferedProjectPath"},
    };
    // Check boxes, radio buttons and push buttons are all QAbstractButton, so two casts cover the
    // table. A control of another class would be skipped without notice.
    for (const auto &[control, key] : texts) {
        const QString text = Text(QString::fromLatin1(key));
        if (auto *label = qobject_cast<QLabel *>(control))
            label->setText(text);
        else if (auto *button = qobject_cast<QAbstractButton *>(control))
            button->setText(text);
    }
    // The update controls have fixed captions.
    laUpdate->setText(QStringLiteral("Aktualizace"));
    cbAutoUpdate->setText(QStringLiteral("Automaticky upozorňovat na update"));
    cbAutoUpgrade->setText(QStringLiteral("Automaticky upozorňovat na upgrade"));

    // Language items, with their primary language identifier, shown sorted by text.
    const QList<QPair<const char *, int>> languages
        = {{"caSysOLanguage_en", 9},  {"caSysOLanguage_cs", 5},  {"caSysOLanguage_de", 7}, {"caSysOLanguage_es", 10},
           {"caSysOLanguage_ru", 25}, {"caSysOLanguage_it", 16}, {"caSysOLanguage_hu", 14}};
    for (const auto &[key, id] : languages) {
        // Looks for the identifier and not for the position, so a second call renames the existing
        // items instead of adding them twice, even after the list was sorted.
        const int at = cbLanguage->findData(id);
        if (at >= 0)
            cbLanguage->setItemText(at, Text(QString::fromLatin1(key)));
        else
            cbLanguage->addItem(Text(QString::fromLatin1(key)), id);
    }
    // Sorting follows the translated names, so the index of a language differs between interface
    // languages. Loading and applying therefore use the identifier in the item data.
    cbLanguage->model()->sort(0);

    // Data action lists.
    const auto fill = [this](QComboBox *List, const QString &Prefix, int Count) {
        // Existing items only get a new text and missing ones are added, so a repeated call keeps
        // the count and the user's choice. The number at the end of the key is the index stored in
        // the options.
        for (int i = 0; i < Count; ++i) {
            const QString text = Text(Prefix + QString::number(i));
            if (i < List->count())
                List->setItemText(i, text);
            else
                List->addItem(text);
        }
    };
    // The five lists for opened data share the same six texts; closing has its own three.
    for (QComboBox *list : {cbOpenVectors, cbOpenRasters, cbOpenGrids, cbOpenMS, cbOpenWMS})
        fill(list, QStringLiteral("caSysOViewDataOpen"), 6);
    fill(cbCloseData, QStringLiteral("caSysOViewDataClose"), 3);
    // The five items were already made in BuildPages together with their icons, so this only sets
    // their text.
    fill(cbCur, QStringLiteral("caSysOEditCursorsCur"), 5);

    // List pages.
    if (LanguageManager) {
        // The rows exist already; their captions come from the key at the same position. The third
        // header is empty because that column is hidden.
        for (QTreeWidget *list : {lvSounds, lvGPS}) {
            list->setHeaderLabels({Text(QStringLiteral("caSysEditSoundsAction")),
                                   Text(QStringLiteral("caSysEditSoundsFile")), QString()});
            const QStringList &keys = list == lvSounds ? SoundKeys() : GPSKeys();
            for (int i = 0; i < keys.size(); ++i)
                list->topLevelItem(i)->setText(0, Text(keys.at(i)));
        }
        for (int i = 0; i < lbColors->count(); ++i)
            lbColors->item(i)->setText(Text(QStringLiteral("caSysOEditColors%1").arg(i)));
        lvFolders->setHeaderLabels(
            {Text(QStringLiteral("caSysOFoldersType")), Text(QStringLiteral("caSysOFoldersPath"))});
        for (int i = 0; i < 3; ++i)
            lvFolders->topLevelItem(i)->setText(0, Text(QStringLiteral("caSysOFolders%1").arg(i)));
        lvPaths->setHeaderLabels({Text(QStringLiteral("txName")), Text(QStringLiteral("caSysOSubstPath"))});
    }
    const auto actionText = [this](QAction *Action, const QString &Caption, const QString &Short, const QString &Long) {
        Action->setText(Text(Caption));
        // The short and the long text are joined with a bar into one hint kept as a property,
        // besides being set separately as tool tip and status text.
        const QString hint = Text(Short) + QLatin1Char('|') + Text(Long);
        Action->setToolTip(Text(Short));
        Action->setStatusTip(Text(Long));
        Action->setProperty("Hint", hint);
    };
    for (QAction *a : {acSound, acGPSS})
        actionText(a, QStringLiteral("miSysEditSoundsFile"), QStringLiteral("shSysEditSoundsFile"),
                   QStringLiteral("lhSysEditSoundsFile"));
    for (QAction *a : {acBeep, acGPSSBeep})
        actionText(a, QStringLiteral("miSysEditSoundsBeep"), QStringLiteral("shSysEditSoundsBeep"),
                   QStringLiteral("lhSysEditSoundsBeep"));
    for (QAction *a : {acDelete, acGPSSDel})
        actionText(a, QStringLiteral("miSysEditSoundsDelete"), QStringLiteral("shSysEditSoundsDelete"),
                   QStringLiteral("lhSysEditSoundsDelete"));
    for (QAction *a : {acPlay, acGPSSPlay})
        actionText(a, QStringLiteral("miSysEditSoundsPlay"), QStringLiteral("shSysEditSoundsPlay"),
                   QStringLiteral("lhSysEditSoundsPlay"));
    actionText(acColor, QStringLiteral("miSysOEditColor"), QStringLiteral("shSysOEditColor"),
               QStringLiteral("lhSysOEditColor"));
    actionText(acGetFolder, QStringLiteral("miSysOFolders"), QStringLiteral("shSysOFolders"),
               QStringLiteral("lhSysOFolders"));
    actionText(acNewPath, QStringLiteral("miSysOSubstPathsNew"), QStringLiteral("shSysOSubstPathsNew"),
               QStringLiteral("lhSysOSubstPathsNew"));
    actionText(acNamePath, QStringLiteral("miSysOSubstPathsName"), QStringLiteral("shSysOSubstPathsName"),
               QStringLiteral("lhSysOSubstPathsName"));
    actionText(acPath, QStringLiteral("miSysOSubstPathsValue"), QStringLiteral("shSysOSubstPathsValue"),
               QStringLiteral("lhSysOSubstPathsValue"));
    actionText(acDeletePath, QStringLiteral("miSysOSubstPathsDelete"), QStringLiteral("shSysOSubstPathsDelete"),
               QStringLiteral("lhSysOSubstPathsDelete"));
    // The buttons repeat the caption of their action and so have to be set after the action texts.
    btColor->setText(acColor->text());
    btGetFolder->setText(acGetFolder->text());

    // The group lines start one "i" right of their label's text.
    const int gap = QFontMetrics(font()).horizontalAdvance(QLatin1Char('i'));
    for (const auto &[label, line] : FGroupLines)
        line->setContentsMargins(gap, 0, 0, 0);
}

void TSystemOptionsF::BuildTree()
{
    // The method runs for the first display and again for a reset, so the old nodes must go first.
    // The node pointers a caller held before are invalid afterwards.
    tvSel->clear();
    if (Application && Application->ImageList()) tvSel->setIconSize(QSize(16, 16));
    // One line of the tree: text key, image name, page, and level 0 for a top node or 1 for a
    // child of the last top node before it.
    struct TNode {
        const char *Key;
        const char *Image;
        QWidget *Page;
        int Level;
    };
    const QList<TNode> nodes = {
        {"caSysOCommonCaption", "_mirelBlock", tsCommon, 0},
        {"caSysOEnvironment", "_options", tsEnvironment, 0},
        {"caSysOIconsCaption", "_localmenu", tsIcons, 1},
        {"caSysOViewDataCaption", "_open", tsOpen, 0},
        {"caSysOViewDataRefresh", "_refresh", tsData, 1},
        {"caSysO3DCaption", "_3D", ts3D, 0},
        {"caSysOAutoSaveCaption", "_save", tsAutoSave, 0},
        {"caSysOEditCaption", "_edit", tsEdit, 0},
        {"caSysOEditZoomWindow", "_window_Zoom", tsEditZoomWindow, 1},
        {"caSysOEditColors", "_color", tsEditColors, 1},
        {"caSysEditSoundsCaption", "_sound", tsEditSounds, 1},
        {"caSysOEditCursors", "_cursor", tsEditCursors, 1},
        {"caSysOEditEditCurves", "_curve", tsCurves, 1},
        {"caSysORasters", "_raster_bin", tsRasters, 0},
        {"caSysOFolders", "_folder_open", tsFolders, 0},
        {"caSysOSubstPaths", "_folder_open", tsSubstPaths, 0},
        {"caSysOZoomWheel", "_zoomIn", tsZoomWheel, 0},
        {"caSysOMemory", "_memory", tsMemory, 0},
        {"caSysOLogFileCaption", "_eventViewer", tsLogFile, 0},
        {"caSysOGPS", "_gps", tsGPS, 0},
        {"caSysOInternet", "_globe", tsInternet, 0},
    };
    QTreeWidgetItem *parent = nullptr;
    for (const TNode &node : nodes) {
        // A node of level 1 goes under the latest top node, so the order of the table is the
        // structure: the icons page follows the environment page and becomes its child. Without a
        // top node before it, it would become one itself.
        QTreeWidgetItem *item = node.Level == 0 || !parent ? new QTreeWidgetItem(tvSel) : new QTreeWidgetItem(parent);
        if (node.Level == 0) parent = item;
        item->setText(0, Text(QString::fromLatin1(node.Key)));
        item->setIcon(0, CatalogueIcon(QString::fromLatin1(node.Image)));
        // Stored as QObject pointer, the type in which Fail, btResetClick and tvSelChange read it
        // back; with another type in the variant they would find no page.
        item->setData(0, PageRole, QVariant::fromValue(static_cast<QObject *>(node.Page)));
    }
    tvSel->expandAll();
    // Selecting the first node also shows its page through tvSelChange, so a caller that wants
    // another page has to switch after this call.
    tvSel->setCurrentItem(tvSel->topLevelItem(0));
}

void TSystemOptionsF::ShowPage(QWidget *Page)
{
    // Changes the page alone; the selection of the tree stays as it is. A null page, as from a
    // node without one, is ignored.
    if (Page) pgO->setCurrentWidget(Page);
}

void TSystemOptionsF::tvSelChange()
{
    // There is no current node while the tree is being cleared, so the test is needed.
    if (QTreeWidgetItem *node = tvSel->currentItem())
        ShowPage(qobject_cast<QWidget *>(node->data(0, PageRole).value<QObject *>()));
}

void TSystemOptionsF::showEvent(QShowEvent *Event)
{
    TFormEx::showEvent(Event);
    // Start page 1 opens the Internet page; other values leave the page chosen by BuildTree. Done
    // on showing, because BuildTree selects the first page before that.
    if (StartPage == 1) ShowPage(tsInternet);
    // Cleared so that a later show event does not take the user back to that page.
    StartPage = 0;
}

// ---------------------------------------------------------------------------------------------------------------
// Numbers

bool TSystemOptionsF::ConvertNumber(const QString &Text, double &Value) const
{
    // The application's converter is preferred, so numbers are read by its rules; without one the
    // plain conversion of the trimmed text is used. Value is to be used only after a true answer.
    IDataConvertMR *converter = Application ? Application->DataConverter() : nullptr;
    if (converter) return converter->TextToDouble(Text, Value) == DC_OK;
    return TryStrToFloat(Text.trimmed(), Value);
}

QString TSystemOptionsF::FormatNumber(double Value, int Precision, int Digits) const
{
    // A number with thousands separators: Precision significant digits, Digits decimals; a number with more
    // integer digits than Precision is written in the general form.
    const double magnitude = std::fabs(Value);
    // The count of digits before the decimal point: 1234.5 has a logarithm of about 3.09 and so 4
    // digits. Values below 1 count as 0, which also keeps zero away from the logarithm.
    const int integerDigits = magnitude >= 1 ? int(std::floor(std::log10(magnitude))) + 1 : 0;
    if (integerDigits > Precision) return FloatToStr(Value);
    // The significant digits may allow fewer decimals than asked for. With Precision 5 and Digits
    // 2, 1234.56 has one decimal left and is rounded to 1234.6.
    const int decimals = std::min(Digits, std::max(0, Precision - integerDigits));
    const double rounded = RoundHalfAway(Value, decimals);
    QString pattern = QStringLiteral("#,##0");
    // The pattern still has the full number of decimals, so the rounded 1234.6 is written with a
    // zero in the second place and the numbers keep a uniform look.
    if (Digits > 0) pattern += QLatin1Char('.') + QString(Digits, QLatin1Char('0'));
    return FormatFloat(pattern, rounded);
}

// ---------------------------------------------------------------------------------------------------------------
// Loading

void TSystemOptionsF::LoadFromOptions()
{
    // Needs Options to be set and Localize to have run, as the language is looked up in a list
    // that Localize fills. Also used by the reset button, which makes it drop all pending edits.
    if (!Options) return;
    TSystemOptions_Common_ *c = Options->Common();
    TSystemOptions_Edit_ *e = Options->Edit();
    TSystemOptions_Internet *n = Options->Internet();

    // Common.
    udProjectsCount->setValue(c->ClosedData()->MaxProjectsCount());
    // The text is taken from the control after its range was applied, so a stored 50 appears as
    // 20. It is set directly because a value that does not change sends no signal.
    eProjectsCount->setText(QString::number(udProjectsCount->value()));
    cbAutoLoadLastProject->setChecked(c->AutoLoadLastPrj());
    // A language without its own texts runs in the texts of its code's language (English): show that one.
    int language = cbLanguage->findData(Options->Language());
    if (language < 0)
        language = cbLanguage->findData(TSystemOptions_::LanguageIdOf(Options->LanguageCode()));
    // When both searches fail the index is -1 and nothing is chosen; ApplyToOptions then leaves
    // the language alone.
    cbLanguage->setCurrentIndex(language);
    const qint32 driver = c->DriveForDBFTable();
    // Values outside 0 to 2 are shown as the fourth driver, the same rule as on writing, so
    // loading and applying agree.
    CheckButton(FDBFGroup, driver >= 0 && driver <= 2 ? driver : 3);
    // Environment.
    cbMessToWin->setChecked(c->MessagesToWindow());
    cbCreateMW->setChecked(c->AutoCreatemapWindow());
    cbCloseQueryMW->setChecked(c->MapWindowCloseQuery());
    seCoordDecPlacesP->setValue(c->DecPlacesPCS());
    seCoordDecPlacesG->setValue(c->DecPlacesGCS());
    // An unknown format falls back to the first button, so one of the three is checked after
    // loading. The angle unit follows the same rule.
    CheckButton(FGFormatGroup, c->FormatGCS() == 1 || c->FormatGCS() == 2 ? c->FormatGCS() : 0);
    CheckButton(FAngleGroup, c->AngleUnit() == 1 || c->AngleUnit() == 2 ? c->AngleUnit() : 0);
    seIcons->setValue(c->IconSize());
    // Opening and data actions.
    cbShapeFileQ->setChecked(c->OpenSHPQuery());
    cbMapInfoQ->setChecked(c->OpenMapInfoQuery());
    cbOpenGISQ->setChecked(c->OpenOpenGISQuery());
    cbGeomediaQ->setChecked(c->OpenGeomediaQuery());
    cbExpandData->setChecked(c->ExpandDataFolder());
    cbOpenVectors->setCurrentIndex(c->ActionAfterOpenVector());
    cbOpenRasters->setCurrentIndex(c->ActionAfterOpenRaster());
    cbOpenGrids->setCurrentIndex(c->ActionAfterCreateGrid());
    cbOpenMS->setCurrentIndex(c->ActionAfterCreateMapSheet());
    cbOpenWMS->setCurrentIndex(c->ActionAfterOpenWMS());
    cbCloseData->setCurrentIndex(c->ActionAfterCloseData());
    // 3D.
    CheckButton(F3DOpenGroup, e->Data3DOpen());
    cb3DOpenByProject->setChecked(e->Data3DOpenByProject());
    CheckButton(F3DNewGroup, e->Data3DNew());
    cb3DNewByProject->setChecked(e->Data3DNewByProject());
    // Auto-save.
    cbAutoSaveData->setChecked(e->AutoSaveData());
    cbAutoSaveProject->setChecked(e->AutoSaveProject());
    // The exact milliseconds are kept beside the minutes shown. 90000 is shown as 1 minute, and
    // without the kept value an untouched OK would shorten it to 60000.
    FLoadedAutoSaveInterval = e->AutoSaveInterval();
    seAutoSaveInterval->setValue(FLoadedAutoSaveInterval / 60000);
    // Read back from the control and not calculated, as the range may have changed it: 120 minutes
    // are shown as 60.
    FShownAutoSaveInterval = seAutoSaveInterval->value();
    // Editing.
    udEditBoxSize->setValue(e->EditBoxSize());
    eEditBoxSize->setText(QString::number(udEditBoxSize->value()));
    udEditObjectsWidth->setValue(e->ObjectsWidth());
    eEditObjectsWidth->setText(QString::number(udEditObjectsWidth->value()));
    // Sent by hand because setValue is silent when the value equals the current one; the sample
    // panels would then stay empty on first display.
    emit udEditBoxSize->valueChanged(udEditBoxSize->value());
    emit udEditObjectsWidth->valueChanged(udEditObjectsWidth->value());
    cbShowROItems->setChecked(e->ShowReadOnlyDBItems());
    cbShowDBForm->setChecked(e->ShowDBForm());
    cbShortMenu->setChecked(e->ShortContextMenu());
    cbSelectChangesData->setChecked(e->SelectionChangesData());
    upEditUndoCount->setValue(e->Undo());
    // Zoom window.
    cbUseZoomWindow->setChecked(e->UseZoomWindow());
    cbUseZoomWindowMB->setChecked(e->UseZoomWindowMB());
    // Three significant digits and at most one decimal, in step with ApplyToOptions, which rounds
    // this factor to tenths.
    eZoomWFactor->setText(FormatNumber(e->ZoomWindow_ZoomConst(), 3, 1));
    cbSnapZWToBinRaster->setChecked(e->SnapZoomWindowToBinRas());
    cbSnapZWSound->setChecked(e->SnapZoomWindowSound());
    // Curves.
    CheckButton(FCurvesGroup, e->CurveRead());
    CheckButton(FCurveMtdGroup, e->CurveMtd());
    eCurveProc->setText(FormatNumber(e->CurveProc(), 10, 3));
    eCurveLen->setText(FormatNumber(e->CurveLen(), 10, 3));
    // The text as first shown. ApplyToOptions compares with it, because the display is rounded and
    // writing it back unread would change a more precise value.
    eCurveProc->setProperty("LoadedText", eCurveProc->text());
    eCurveLen->setProperty("LoadedText", eCurveLen->text());
    // Rasters.
    cbRasDecompress->setChecked(c->DecompressRAK());
    cbRasDelete->setChecked(c->DeleteAutoDecompressRAS());
    // Wheel.
    const auto wheel = [this](QLineEdit *Edit, double Constant) {
        // The options hold the factor as its reciprocal: 0.25 is shown as 4. A stored 0 is shown
        // as 0 to avoid the division, and CheckValues then refuses it until the user enters a
        // valid number.
        const double shown = Constant != 0 ? RoundHalfAway(1.0 / Constant, 2) : 0;
        Edit->setText(FormatNumber(shown, 5, 2).trimmed());
        // Rounding loses digits here as well: 0.3 is shown as 3.33, whose reciprocal is about
        // 0.3003. An untouched text must therefore not be written back.
        Edit->setProperty("LoadedText", Edit->text());
    };
    wheel(eMWZoom1, e->MapWindow_LargeZoomConst());
    wheel(eMWZoom2, e->MapWindow_SmallZoomConst());
    wheel(eZWZoom1, e->ZoomWindow_LargeZoomConst());
    wheel(eZWZoom2, e->ZoomWindow_SmallZoomConst());
    cbWheelDir->setChecked(e->WheelDirection() != 0);
    // Memory.
    cbMemWarn1->setChecked(e->WarnOnFullMemory());
    cbMemWarn2->setChecked(e->WarnBeforeClearMemory());
    seColorScale->setValue(e->WarnOnFullMemoryValue());
    // Log file.
    cbCreateLogFile->setChecked(c->CreateLogFile());
    cbClearLogFile->setChecked(c->ClearLogFile());
    cbLogFilePlaceAuto->setChecked(c->AutoPlaceLogFile());
    eLogFilePath->setText(c->LogFilePath());
    // The whole mask is kept next to the three boxes, which cannot show each combination of bits.
    // A mask of 0x20 checks the warning box; left untouched it is written back as 0x20 and not as
    // 0x30.
    FLoadedLogFileEvents = c->LogFileEvents();
    FLoadedLFInformation = (FLoadedLogFileEvents & 0x40) != 0;
    FLoadedLFWarning = (FLoadedLogFileEvents & 0x30) != 0;
    FLoadedLFError = (FLoadedLogFileEvents & 0x10) != 0;
    cbLFInformation->setChecked(FLoadedLFInformation);
    cbLFWarning->setChecked(FLoadedLFWarning);
    cbLFError->setChecked(FLoadedLFError);
    // Internet.
    cbProxyUse->setChecked(n->ProxyUse());
    eProxyAddress->setText(n->Proxy());
    eProxyPort->setText(QString::number(n->ProxyPort()));
    cbProxyAuth->setChecked(n->ProxyAuth());
    eProxyUser->setText(n->ProxyUser());
    eProxyPassword->setText(n->ProxyPassw());
    cbAutoUpdate->setChecked(c->UpdateInfo() != 0);
    cbAutoUpgrade->setChecked(c->UpgradeInfo() != 0);

    // List pages.
    const QStringList sounds
        = {e->Sound_InsertPointWithSnap(), e->Sound_InsertPointWithoutSnap(), e->Sound_ShowSnapWindow(),
           e->Sound_ClickOnEditBox(),      e->Sound_ClickOnDeleteBox(),       e->Sound_ClickOnInsertBox(),
           e->Sound_ClickOnRotateBox(),    e->Sound_ClickOnMoveBox()};
    // The values stand in the order of SoundKeys, which gives the captions of the same rows.
    for (int i = 0; i < sounds.size(); ++i)
        ShowSoundValue(lvSounds->topLevelItem(i), sounds.at(i));
    // In the order of GPSKeys, and of the GPS setters in ApplyToOptions.
    const QStringList gps = {c->GPS_Input(),  c->GPS_Average(), c->GPS_Measure(), c->GPS_DGPSOff(),
                             c->GPS_DGPSOn(), c->GPS_Lose(),    c->GPS_Found()};
    for (int i = 0; i < gps.size(); ++i)
        ShowSoundValue(lvGPS->topLevelItem(i), gps.at(i));
    // What can be deleted or played depends on the values just set, and setting them does not send
    // the signal that normally updates the actions.
    UpdateSoundActions(lvSounds);
    UpdateSoundActions(lvGPS);
    const QList<TColor> colors = {e->CirculantColor(),    e->ObjectsColor(),          e->SnapCircleColor(),
                                  e->SnapPointsColor(),   e->DefaultSnapPointColor(), e->EditBoxColor_Delete(),
                                  e->EditBoxColor_Edit(), e->EditBoxColor_Insert(),   e->EditBoxColor_Move()};
    // The colours stand in row order; ApplyToOptions reads the rows back in the same order through
    // RowColor.
    for (int i = 0; i < colors.size(); ++i)
        lbColors->item(i)->setData(ColorRole, quint32(colors.at(i)));
    lbColors->viewport()->update();
    const QString cursor = e->EditCursor().toUpper();
    // Index 0 is the cursor with number 1 and also the choice for an empty or unknown name;
    // "CUR_EDITCROSS3" gives index 2. The name was put in upper case, so its case does not matter.
    int cursorIndex = 0;
    for (int i = 1; i < 5; ++i)
        if (cursor == QStringLiteral("CUR_EDITCROSS%1").arg(i + 1)) cursorIndex = i;
    cbCur->setCurrentIndex(cursorIndex);
    // Called directly, because setCurrentIndex sends no signal when the index stays the same and
    // the test area would keep an old cursor.
    cbCurChange();
    lvFolders->topLevelItem(0)->setText(1, c->ProjectsFolder());
    lvFolders->topLevelItem(1)->setText(1, c->TemplatesFolder());
    lvFolders->topLevelItem(2)->setText(1, c->GetFolderForUserData());

    // The boxes report only changes, so a box that already had the loaded state has not updated
    // its dependents. The same holds for the memory bar and the icon preview below.
    UpdateEnabling();
    seColorScaleChange();
    LoadSubstPaths();
    PaintIconPreview();
}

// Sets the enabled state of the dependent controls from the boxes as they stand now, not from the
// options. It can be called at any time and in any order, and is connected to the boxes that
// govern others.
void TSystemOptionsF::UpdateEnabling()
{
    cbSnapZWSound->setEnabled(cbSnapZWToBinRaster->isChecked());
    const bool create = cbCreateLogFile->isChecked();
    SetEnabled({cbClearLogFile, cbLogFilePlaceAuto, laShowType, cbLFInformation, cbLFWarning, cbLFError}, create);
    // The path can be edited only when a log is wanted and its place is not chosen automatically.
    SetEnabled({laLogFilePath, eLogFilePath, btLogFilePath}, create && !cbLogFilePlaceAuto->isChecked());
    SetEnabled({seColorScale, laMemWarnValue, laMinMem, laMaxMem}, cbMemWarn1->isChecked());
    const bool use = cbProxyUse->isChecked();
    SetEnabled({laProxyAddress, eProxyAddress, laProxyPort, eProxyPort, cbProxyAuth}, use);
    // User and password need both the proxy and its authentication. Switching the proxy off
    // disables them even though the authentication box stays checked.
    SetEnabled({laProxyUser, eProxyUser, laProxyPassword, eProxyPassword}, use && cbProxyAuth->isChecked());
}

// ---------------------------------------------------------------------------------------------------------------
// OK, checks and applying

void TSystemOptionsF::Fail(QWidget *Page, QLineEdit *Edit, const QString &Message)
{
    Beep();
    for (QTreeWidgetItemIterator it(tvSel); *it; ++it)
        if ((*it)->data(0, PageRole).value<QObject *>() == Page) {
            // The signals are blocked so that moving the selection does not switch pages by
            // itself; the page is shown explicitly below.
            QSignalBlocker block(tvSel);
            tvSel->setCurrentItem(*it);
        }
    ShowPage(Page);
    Edit->selectAll();
    MessageBox(this, Message, QString(), MB_ICONERROR);
    // The focus is set after the message box, which takes it while open; with the text selected
    // the user can type the correction at once.
    Edit->setFocus();
}

// Checks what the controls cannot limit by themselves and stops at the first problem, so a single
// message appears. The curve numbers are not checked here; ApplyToOptions keeps the old value when
// their text is no number.
bool TSystemOptionsF::CheckValues()
{
    double value = 0;
    if (!ConvertNumber(eZoomWFactor->text(), value)) {
        Fail(tsEditZoomWindow, eZoomWFactor,
             FormatMessage(Text(QStringLiteral("msBadPlusNumberValue")), {eZoomWFactor->text()}));
        return false;
    }
    // Both limits are allowed: 1.1 and 25 pass, 1 and 25.5 are refused.
    if (value < 1.1 || value > 25) {
        Fail(tsEditZoomWindow, eZoomWFactor, Text(QStringLiteral("msSysOEditZoomWFactor")));
        return false;
    }
    // A path that is not in use must not keep the user from closing the dialog.
    if (eLogFilePath->isEnabled()) {
        const QString folder = FolderOf(eLogFilePath->text());
        // The folder has to exist, the file need not. A bare name such as "mirel.log" has no
        // folder part and is refused.
        if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
            Fail(tsLogFile, eLogFilePath, FormatMessage(Text(QStringLiteral("msFolderNotExist")), {folder}));
            return false;
        }
    }
    for (QLineEdit *edit : {eMWZoom1, eMWZoom2, eZWZoom1, eZWZoom2}) {
        if (!ConvertNumber(edit->text(), value)) {
            Fail(tsZoomWheel, edit, FormatMessage(Text(QStringLiteral("msBadNumberValue")), {edit->text()}));
            return false;
        }
        // Limits for the factor as the user sees it. ApplyToOptions stores the reciprocal, so 100
        // becomes 0.01 and the lower limit keeps that reciprocal below 1.
        if (value < 1.01 || value > 100) {
            Fail(tsZoomWheel, edit,
                 FormatMessage(Text(QStringLiteral("msBadValueInterval")),
                               {QStringLiteral("1.01"), QStringLiteral("100.00")}));
            return false;
        }
    }
    return true;
}

void TSystemOptionsF::btOKClick()
{
    // After a failed check the dialog simply stays open, with the faulty edit already focused by
    // Fail.
    if (CheckValues()) SetModalResult(this, mrOk);
}

void TSystemOptionsF::ApplyToOptions()
{
    // Meant to run after OK, when CheckValues has accepted the numbers. Conversions are still
    // tested below, and a text that cannot be converted leaves the stored value as it is.
    if (!Options) return;
    TSystemOptions_Common_ *c = Options->Common();
    TSystemOptions_Edit_ *e = Options->Edit();
    TSystemOptions_Internet *n = Options->Internet();
    double value = 0;

    // 1. The change events wait for the end of the update, also when a step fails.
    Options->BeginUpdate();
    {
        auto endUpdate = qScopeGuard([this] { Options->EndUpdate(); });
        // 2. Common page.
        c->ClosedData()->SetMaxCount(udProjectsCount->value());
        c->SetAutoLoadLastPrj(cbAutoLoadLastProject->isChecked());
        // Without a selected item the stored language is kept; otherwise the identifier is taken
        // from the item data, since the index depends on the sorting.
        if (cbLanguage->currentIndex() >= 0) Options->SetLanguage(cbLanguage->currentData().toInt());
        const int driver = FDBFGroup->checkedId();
        // No checked button gives -1, which becomes 3 like other values outside 0 to 2.
        c->SetDriveForDBFTable(driver >= 0 && driver <= 2 ? driver : 3);
        // 3. Data actions, opening, icons.
        c->SetActionAfterOpenVector(cbOpenVectors->currentIndex());
        c->SetActionAfterOpenRaster(cbOpenRasters->currentIndex());
        c->SetActionAfterCreateGrid(cbOpenGrids->currentIndex());
        c->SetActionAfterCreateMapSheet(cbOpenMS->currentIndex());
        c->SetActionAfterOpenWMS(cbOpenWMS->currentIndex());
        c->SetActionAfterCloseData(cbCloseData->currentIndex());
        c->SetExpandDataFolder(cbExpandData->isChecked());
        c->SetIconSize(seIcons->value());
        c->SetOpenSHPQuery(cbShapeFileQ->isChecked());
        c->SetOpenMapInfoQuery(cbMapInfoQ->isChecked());
        c->SetOpenOpenGISQuery(cbOpenGISQ->isChecked());
        c->SetOpenGeomediaQuery(cbGeomediaQ->isChecked());
        // 4. 3D.
        if (rb3DOpenByData->isChecked())
            e->SetData3DOpen(2);
        else if (rb3DOpen2D->isChecked())
            e->SetData3DOpen(0);
        else if (rb3DOpen3D->isChecked())
            e->SetData3DOpen(1);
        e->SetData3DOpenByProject(cb3DOpenByProject->isChecked());
        e->SetData3DNew(rb3DNew2D->isChecked() ? 0 : 1);
        e->SetData3DNewByProject(cb3DNewByProject->isChecked());
        // 5. Curves; a number edit left as it was shown keeps the value it showed.
        e->SetCurveRead(rbCurves1->isChecked() ? 0 : 1);
        e->SetCurveMtd(rbCurveMtd1->isChecked() ? 0 : 1);
        // Retyping the same text counts as no change. 0.12345 is shown rounded to three decimals
        // and keeps its full value unless the text differs from the one loaded.
        if (eCurveProc->text() != eCurveProc->property("LoadedText").toString()
            && ConvertNumber(eCurveProc->text(), value))
            e->SetCurveProc(value);
        if (eCurveLen->text() != eCurveLen->property("LoadedText").toString()
            && ConvertNumber(eCurveLen->text(), value))
            e->SetCurveLen(value);
        // 6. Auto-save and editing. An interval whose control the user left as loaded stays as it was, unless
        // the control had to hold it at a limit.
        e->SetAutoSaveData(cbAutoSaveData->isChecked());
        e->SetAutoSaveProject(cbAutoSaveProject->isChecked());
        // 90000 loaded gives 1 minute and is written back unchanged when untouched. 7200000 gives
        // 120, outside the control's range, so the 60 minutes shown are written as 3600000.
        const qint32 loadedMinutes = FLoadedAutoSaveInterval / 60000;
        if (seAutoSaveInterval->value() == FShownAutoSaveInterval && loadedMinutes >= 1 && loadedMinutes <= 60)
            e->SetAutoSaveInterval(FLoadedAutoSaveInterval);
        else
            e->SetAutoSaveInterval(seAutoSaveInterval->value() * 60000);
        e->SetEditBoxSize(udEditBoxSize->value());
        e->SetObjectsWidth(udEditObjectsWidth->value());
        e->SetShowReadOnlyDBItems(cbShowROItems->isChecked());
        e->SetShowDBForm(cbShowDBForm->isChecked());
        e->SetShortContextMenu(cbShortMenu->isChecked());
        e->SetUndo(upEditUndoCount->value());
        e->SetUseZoomWindow(cbUseZoomWindow->isChecked());
        e->SetUseZoomWindowMB(cbUseZoomWindowMB->isChecked());
        e->SetSnapZoomWindowToBinRas(cbSnapZWToBinRaster->isChecked());
        e->SetSnapZoomWindowSound(cbSnapZWSound->isChecked());
        e->SetSelectionChangesData(cbSelectChangesData->isChecked());
        // Rounded to tenths, as it is displayed: 2.26 is stored as 2.3. An exact half goes to the
        // even tenth under the default rounding mode, so 2.25 becomes 2.2.
        if (ConvertNumber(eZoomWFactor->text(), value)) e->SetZoomWindow_ZoomConst(std::nearbyint(value * 10) / 10);
        // 7. Colours, sounds, cursor.
        const QList<void (TSystemOptions_Edit_::*)(TColor)> colorSetters
            = {&TSystemOptions_Edit_::SetCirculantColor,        &TSystemOptions_Edit_::SetObjectsColor,
               &TSystemOptions_Edit_::SetSnapCircleColor,       &TSystemOptions_Edit_::SetSnapPointsColor,
               &TSystemOptions_Edit_::SetDefaultSnapPointColor, &TSystemOptions_Edit_::SetEditBoxColor_Delete,
               &TSystemOptions_Edit_::SetEditBoxColor_Edit,     &TSystemOptions_Edit_::SetEditBoxColor_Insert,
               &TSystemOptions_Edit_::SetEditBoxColor_Move};
        // The setters stand in the order of the rows, which is the order of the colours in
        // LoadFromOptions. Member pointers allow one loop instead of nine calls that each name a
        // row number.
        for (int i = 0; i < colorSetters.size(); ++i)
            (e->*colorSetters.at(i))(RowColor(lbColors, i));
        const QList<void (TSystemOptions_Edit_::*)(const QString &)> soundSetters = {
            &TSystemOptions_Edit_::SetSound_InsertPointWithSnap, &TSystemOptions_Edit_::SetSound_InsertPointWithoutSnap,
            &TSystemOptions_Edit_::SetSound_ShowSnapWindow,      &TSystemOptions_Edit_::SetSound_ClickOnEditBox,
            &TSystemOptions_Edit_::SetSound_ClickOnDeleteBox,    &TSystemOptions_Edit_::SetSound_ClickOnInsertBox,
            &TSystemOptions_Edit_::SetSound_ClickOnRotateBox,    &TSystemOptions_Edit_::SetSound_ClickOnMoveBox};
        // The value comes from the hidden column, so a full path is stored and not the short name
        // on display. An empty value stores no sound.
        for (int i = 0; i < soundSetters.size(); ++i)
            (e->*soundSetters.at(i))(SoundValue(lvSounds->topLevelItem(i)));
        const QList<void (TSystemOptions_Common_::*)(const QString &)> gpsSetters
            = {&TSystemOptions_Common_::SetGPS_Input,   &TSystemOptions_Common_::SetGPS_Average,
               &TSystemOptions_Common_::SetGPS_Measure, &TSystemOptions_Common_::SetGPS_DGPSOff,
               &TSystemOptions_Common_::SetGPS_DGPSOn,  &TSystemOptions_Common_::SetGPS_Lose,
               &TSystemOptions_Common_::SetGPS_Found};
        // Same scheme for the GPS sounds, but the setters belong to the common options and not to
        // the editing ones.
        for (int i = 0; i < gpsSetters.size(); ++i)
            (c->*gpsSetters.at(i))(SoundValue(lvGPS->topLevelItem(i)));
        // The names count from 1 and the list from 0. Without a selection, index -1 is raised to 0
        // and the first cursor is stored.
        e->SetEditCursor(QStringLiteral("CUR_EDITCROSS%1").arg(std::max(cbCur->currentIndex(), 0) + 1));
        // 8. Rasters, log file, folders. Event boxes the user left as loaded keep the loaded mask.
        c->SetDecompressRAK(cbRasDecompress->isChecked());
        c->SetDeleteAutoDecompressRAS(cbRasDelete->isChecked());
        c->SetCreateLogFile(cbCreateLogFile->isChecked());
        c->SetClearLogFile(cbClearLogFile->isChecked());
        c->SetAutoPlaceLogFile(cbLogFilePlaceAuto->isChecked());
        c->SetLogFilePath(eLogFilePath->text());
        // All three boxes must match what was shown. As soon as one differs, the mask is built
        // anew from the boxes and other bits of the loaded mask are dropped.
        if (cbLFInformation->isChecked() == FLoadedLFInformation && cbLFWarning->isChecked() == FLoadedLFWarning
            && cbLFError->isChecked() == FLoadedLFError) {
            c->SetLogFileEvents(FLoadedLogFileEvents);
        } else {
            // The bits are combined, not added: adding would carry (warning and error 0x30 + 0x10 = 0x40, all
            // three 0x80) into a mask that matches other levels or none.
            qint32 events = 0;
            if (cbLFInformation->isChecked()) events |= 0x40;
            if (cbLFWarning->isChecked()) events |= 0x30;
            if (cbLFError->isChecked()) events |= 0x10;
            c->SetLogFileEvents(events);
        }
        // The row numbers are those used on loading: projects, templates, user data.
        c->SetProjectsFolder(lvFolders->topLevelItem(0)->text(1));
        c->SetTemplatesFolder(lvFolders->topLevelItem(1)->text(1));
        c->SetFolderForUserData(lvFolders->topLevelItem(2)->text(1));
        // 9. Memory, wheel, environment.
        e->SetWarnOnFullMemory(cbMemWarn1->isChecked());
        e->SetWarnOnFullMemoryValue(seColorScale->value());
        e->SetWarnBeforeClearMemory(cbMemWarn2->isChecked());
        const QList<QPair<QLineEdit *, void (TSystemOptions_Edit_::*)(double)>> wheels
            = {{eMWZoom1, &TSystemOptions_Edit_::SetMapWindow_LargeZoomConst},
               {eMWZoom2, &TSystemOptions_Edit_::SetMapWindow_SmallZoomConst},
               {eZWZoom1, &TSystemOptions_Edit_::SetZoomWindow_LargeZoomConst},
               {eZWZoom2, &TSystemOptions_Edit_::SetZoomWindow_SmallZoomConst}};
        // The edit shows a magnification and the options take its reciprocal, so 4 is stored as
        // 0.25. The test for zero guards the division should the method run without CheckValues.
        for (const auto &[edit, setter] : wheels)
            if (edit->text() != edit->property("LoadedText").toString() && ConvertNumber(edit->text(), value)
                && value != 0)
                (e->*setter)(1.0 / value);
        e->SetWheelDirection(cbWheelDir->isChecked() ? 1 : 0);
        c->SetMessagesToWindow(cbMessToWin->isChecked());
        c->SetAutoCreatemapWindow(cbCreateMW->isChecked());
        c->SetMapWindowCloseQuery(cbCloseQueryMW->isChecked());
        c->SetDecPlacesPCS(seCoordDecPlacesP->value());
        c->SetDecPlacesGCS(seCoordDecPlacesG->value());
        c->SetFormatGCS(rbCoordGFormat0->isChecked() ? 0 : rbCoordGFormat1->isChecked() ? 1 : 2);
        c->SetAngleUnit(rbAngleUnit0->isChecked() ? 0 : rbAngleUnit1->isChecked() ? 1 : 2);
        // 10. Internet.
        n->SetProxyUse(cbProxyUse->isChecked());
        n->SetProxy(eProxyAddress->text());
        bool portOk = false;
        // Blanks around the number are ignored. A text that is no whole decimal number, an empty
        // one included, gives port 80.
        const qint32 port = eProxyPort->text().trimmed().toInt(&portOk, 10);
        n->SetProxyPort(portOk ? port : 80);
        n->SetProxyAuth(cbProxyAuth->isChecked());
        n->SetProxyUser(eProxyUser->text());
        n->SetProxyPassw(eProxyPassword->text());
        c->SetUpdateInfo(cbAutoUpdate->isChecked() ? 1 : 0);
        c->SetUpgradeInfo(cbAutoUpgrade->isChecked() ? 1 : 0);
        // 11. EndUpdate (the guard).
    }
    // 12. Substitute paths and the project's working directory.
    ApplySubstPaths();
}

void TSystemOptionsF::btResetClick()
{
    // Page and scroll position are noted first, because rebuilding the tree deletes its nodes and
    // selects the first page. The reset returns to the values in the options, not to factory
    // defaults.
    QWidget *shown = pgO->currentWidget();
    QTreeWidgetItem *firstVisible = tvSel->itemAt(0, 0);
    // The node will be deleted, so its text is kept as the means to find its successor.
    const QString firstVisibleText = firstVisible ? firstVisible->text(0) : QString();
    // Drawing is held back until the tree is complete, so that it does not flicker through the
    // intermediate states.
    tvSel->setUpdatesEnabled(false);
    tvSel->clear();
    LoadFromOptions();
    BuildTree();
    for (QTreeWidgetItemIterator it(tvSel); *it; ++it) {
        if ((*it)->data(0, PageRole).value<QObject *>() == shown) tvSel->setCurrentItem(*it);
        if (!firstVisibleText.isEmpty() && (*it)->text(0) == firstVisibleText)
            tvSel->scrollToItem(*it, QAbstractItemView::PositionAtTop);
    }
    tvSel->setUpdatesEnabled(true);
    // Shown explicitly, because the page on display need not have been the one selected in the
    // tree.
    ShowPage(shown);
    if (shown) shown->update();
}

void TSystemOptionsF::btHelpClick()
{
    // Help opens at the topic of the visible page, through the context that AddPage stored on it.
    ApplicationHelpContext(HelpContextOf(pgO->currentWidget()));
}

void TSystemOptionsF::btDelInvalidPathsClick()
{
    // Works directly on the list in the options and not on a pending copy, so Cancel does not
    // bring the removed entries back.
    if (Options) Options->Common()->ClosedData()->RemoveMissingFiles();
}

void TSystemOptionsF::btLogFilePathClick()
{
    TFileDialogCall call;
    // A save dialog, because the log file may not exist yet. The current path is split into folder
    // and name so that the dialog opens where the file is.
    call.Kind = TFileDialogCall::Save;
    call.Filter = QStringLiteral("*.log|*.log|*.*|*.*");
    call.OverwritePrompt = true;
    call.InitialDir = FolderOf(eLogFilePath->text());
    call.FileName = NameOf(eLogFilePath->text());
    if (ExecuteFileDialog(call)) eLogFilePath->setText(call.FileName);
}

// ---------------------------------------------------------------------------------------------------------------
// Sounds

void TSystemOptionsF::ShowSoundValue(QTreeWidgetItem *Row, const QString &Value)
{
    if (!Row) return;
    if (Value.isEmpty()) {
        Row->setIcon(0, QIcon());
        Row->setText(1, QString());
        Row->setText(2, QString());
    } else if (IsBeep(Value)) {
        Row->setIcon(0, SmallImages.value(2));
        Row->setText(1, Text(QStringLiteral("caSysEditSoundsBeep")));
        // Stored in one spelling, whatever the case of the letters in the value that came in.
        Row->setText(2, QStringLiteral("_beep"));
    } else {
        Row->setIcon(0, SmallImages.value(0));
        // The name alone is shown for readability; the full path goes into the hidden column, from
        // which SoundValue reads it.
        Row->setText(1, NameOf(Value));
        Row->setText(2, Value);
    }
    Row->setData(0, Qt::UserRole, Value.isEmpty() ? 0 : IsBeep(Value) ? 2 : 1); // which picture the row shows
}

QString TSystemOptionsF::SoundValue(const QTreeWidgetItem *Row)
{
    // A null row gives an empty text, the same as a row without sound, so callers can pass the
    // current item without a test.
    return Row ? Row->text(2) : QString();
}

void TSystemOptionsF::UpdateSoundActions(QTreeWidget *List)
{
    // The current row may be null, in which case the four actions are disabled. With a row,
    // choosing is always possible, deleting and playing need a value, and the beep is offered
    // unless it is already set.
    QTreeWidgetItem *row = List->currentItem();
    const QString value = SoundValue(row);
    const bool sounds = List == lvSounds;
    (sounds ? acSound : acGPSS)->setEnabled(row != nullptr);
    (sounds ? acDelete : acGPSSDel)->setEnabled(row && !value.isEmpty());
    (sounds ? acPlay : acGPSSPlay)->setEnabled(row && !value.isEmpty());
    (sounds ? acBeep : acGPSSBeep)->setEnabled(row && !IsBeep(value));
}

void TSystemOptionsF::SoundChoose(QTreeWidget *List)
{
    QTreeWidgetItem *row = List->currentItem();
    if (!row) return;
    TFileDialogCall call;
    call.Kind = TFileDialogCall::Open;
    call.Filter = QStringLiteral("*.wav|*.wav");
    // The dialog starts in the folder of the last chosen sound, or in the system's sound folder at
    // first. When the row already has a file, that file's own folder is used.
    call.InitialDir = FSoundFolder;
    const QString value = SoundValue(row);
    if (!value.isEmpty() && !IsBeep(value)) {
        call.InitialDir = FolderOf(value);
        call.FileName = NameOf(value);
    }
    // On cancelling or with an empty name the row and the remembered folder stay as they were.
    if (ExecuteFileDialog(call) && !call.FileName.isEmpty()) {
        ShowSoundValue(row, call.FileName);
        FSoundFolder = FolderOf(call.FileName);
    }
    // Setting a value does not change the current row, so the actions have to be refreshed by
    // hand. SoundBeep and SoundDelete do it for the same reason.
    UpdateSoundActions(List);
}

void TSystemOptionsF::SoundBeep(QTreeWidget *List)
{
    if (QTreeWidgetItem *row = List->currentItem()) ShowSoundValue(row, QStringLiteral("_beep"));
    UpdateSoundActions(List);
}

void TSystemOptionsF::SoundDelete(QTreeWidget *List)
{
    // An empty value means no sound; the row itself stays, since the rows are the fixed list of
    // events.
    if (QTreeWidgetItem *row = List->currentItem()) ShowSoundValue(row, QString());
    UpdateSoundActions(List);
}

void TSystemOptionsF::SoundPlay(QTreeWidget *List)
{
    // Plays the pending value of the row, so a sound can be heard before OK. A file that no longer
    // exists is passed over in silence.
    const QString value = SoundValue(List->currentItem());
    if (IsBeep(value))
        Beep();
    else if (!value.isEmpty() && QFileInfo(value).isFile())
        new TPlayWavThread(value);
}

// ---------------------------------------------------------------------------------------------------------------
// Colours, cursors, folders

TColor TSystemOptionsF::RowColor(const QListWidget *List, int Row)
{
    // A row outside the list gives 0 and does not touch a missing item.
    return Row >= 0 && Row < List->count() ? TColor(List->item(Row)->data(ColorRole).toUInt()) : 0;
}

void TSystemOptionsF::acColorExecute()
{
    const int row = lbColors->currentRow();
    // The method is reached by double click, button and menu, so it makes its own test for a
    // current row.
    if (row < 0) return;
    TColorDialogCall call;
    call.Color = RowColor(lbColors, row);
    if (ExecuteColorDialog(call)) {
        // Changes the row alone; the option gets the colour in ApplyToOptions. The repaint makes
        // the delegate draw the new swatch.
        lbColors->item(row)->setData(ColorRole, quint32(call.Color));
        lbColors->viewport()->update();
    }
}

// Draws the cursor in code, so no picture files are needed. It is static because the delegate and
// the screen cursors need it without a form. Callers that make a cursor of it use 15, 15 as the
// hot spot, the centre of the cross.
QPixmap TSystemOptionsF::EditCursorPicture(int Index)
{
    // Five crosses: plain, with a gap, with a box, with a circle, and a thick one.
    QPixmap pixmap(32, 32);
    // A new pixmap has undefined content, so it must be cleared before drawing.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    const auto cross = [&p](int Gap, int Width) {
        // White is drawn first and 2 pixels wider, then black over it. The white rim keeps the
        // cross visible on dark backgrounds, and the reverse order would cover the black.
        for (const QColor &colour : {QColor(Qt::white), QColor(Qt::black)}) {
            p.setPen(QPen(colour, colour == Qt::white ? Width + 2 : Width));
            // Each arm stops Gap pixels before the centre: with a gap of 4 the upper arm runs from
            // 1 to 11 and the lower one from 19 to 30. With 0 the arms meet at 15.
            p.drawLine(15, 1, 15, 15 - Gap);
            p.drawLine(15, 15 + Gap, 15, 30);
            p.drawLine(1, 15, 15 - Gap, 15);
            p.drawLine(15 + Gap, 15, 30, 15);
        }
    };
    switch (Index) {
    case 1:
        cross(4, 1);
        break;
    case 2:
        cross(0, 1);
        p.setPen(QPen(Qt::black, 1));
        p.drawRect(11, 11, 8, 8);
        break;
    case 3:
        cross(0, 1);
        p.setPen(QPen(Qt::black, 1));
        p.drawEllipse(QPoint(15, 15), 5, 5);
        break;
    case 4:
        cross(0, 2);
        break;
    // Index 0 and numbers outside the list give the plain cross, so the picture is never empty.
    default:
        cross(0, 1);
        break;
    }
    // The painter is ended before the pixmap is returned, as a pixmap must not be passed on while
    // it is being painted.
    p.end();
    return pixmap;
}

void TSystemOptionsF::cbCurChange()
{
    const int index = cbCur->currentIndex();
    // The index is -1 while the list has no selection; the test area then keeps its cursor.
    if (index < 0) return;
    imTest->setCursor(QCursor(EditCursorPicture(index), 15, 15));
    // Records the number of the screen cursor that FormCreate registered for this picture, next to
    // the cursor itself.
    imTest->setProperty("ScreenCursor", SysOEditCursorBase + index);
}

void TSystemOptionsF::acGetFolderExecute()
{
    QTreeWidgetItem *row = lvFolders->currentItem();
    if (!row) return;
    TFileDialogCall call;
    call.Kind = TFileDialogCall::Folder;
    call.Title = Text(QStringLiteral("caSysOSubstPathsSelect"));
    // The present folder is both the starting place and the preselected entry, so confirming at
    // once changes nothing.
    call.InitialDir = row->text(1);
    call.FileName = row->text(1);
    if (ExecuteFileDialog(call)) row->setText(1, call.FileName);
}

// ---------------------------------------------------------------------------------------------------------------
// Substitute paths

bool TSystemOptionsF::IsReservedPathName(const QString &Name)
{
    // These names are compared without regard to case. They belong to the program, so
    // UpdatePathActions allows neither renaming nor deleting them.
    for (const char *reserved :
         {"_ExeFolder", "_WorkingDirectory", "_MirelNTFolder", "_ProjectFolder", "_NestedBlocks"})
        if (Name.compare(QString::fromLatin1(reserved), Qt::CaseInsensitive) == 0) return true;
    return false;
}

void TSystemOptionsF::LoadSubstPaths()
{
    // Filling the rows would send itemChanged and so call PathRenamed before a row has its
    // remembered name.
    QSignalBlocker block(lvPaths);
    lvPaths->clear();
    ComPtr<ISubstPathManager> manager = Application ? Application->SubstPathManager() : nullptr;
    if (!manager) {
        // Without a manager there is nothing to show: the list stays empty and ApplySubstPaths
        // does nothing later.
        cbPrefPF->setChecked(false);
        return;
    }
    // Bit 0 of the flags is the preference shown by the box; ApplySubstPaths changes that bit and
    // keeps the others.
    cbPrefPF->setChecked((manager->flags() & 1) != 0);
    // The application cannot be null here, as the manager was obtained from it. The project may be
    // missing, and the settings are then null.
    TMRProjectSettings_ *settings = Application->Project ? Application->Project->Settings() : nullptr;
    bool hasWorking = false;
    for (qint32 i = 0; i < manager->count(); ++i) {
        const QString name = manager->name(i);
        QString folder = manager->folder(i);
        if (name.compare(QStringLiteral("_WorkingDirectory"), Qt::CaseInsensitive) == 0) {
            hasWorking = true;
            // The working directory of the open project goes before the one the manager holds, but
            // only when the project has one.
            if (settings && !settings->GetWorkingDirectory().isEmpty()) folder = settings->GetWorkingDirectory();
        }
        auto *row = new QTreeWidgetItem(lvPaths, {name, folder});
        // The name is kept a second time in the row's data. PathRenamed compares with it and puts
        // it back when a new name is refused.
        row->setData(0, Qt::UserRole, name);
        // A leading underscore marks a name of the program; such rows stay read-only, while tree
        // items need this flag before they can be edited at all.
        if (!name.startsWith(QLatin1Char('_'))) row->setFlags(row->flags() | Qt::ItemIsEditable);
    }
    // The working directory can be set here even if the manager does not list it, so an empty row
    // is added for it.
    if (!hasWorking) {
        auto *row = new QTreeWidgetItem(lvPaths, {QStringLiteral("_WorkingDirectory"), QString()});
        row->setData(0, Qt::UserRole, row->text(0));
    }
    UpdatePathActions();
}

void TSystemOptionsF::UpdatePathActions()
{
    QTreeWidgetItem *row = lvPaths->currentItem();
    const QString name = row ? row->text(0) : QString();
    // The folders of these three cannot be changed. For "_WorkingDirectory" and "_NestedBlocks"
    // the folder may be set, though their names are reserved.
    const bool fixedFolder = name.compare(QStringLiteral("_ExeFolder"), Qt::CaseInsensitive) == 0
        || name.compare(QStringLiteral("_MirelNTFolder"), Qt::CaseInsensitive) == 0
        || name.compare(QStringLiteral("_ProjectFolder"), Qt::CaseInsensitive) == 0;
    // Without a current row the name is empty, so the test of the row itself is what keeps the
    // actions off.
    acNamePath->setEnabled(row && !IsReservedPathName(name) && !name.startsWith(QLatin1Char('_')));
    acDeletePath->setEnabled(row && !IsReservedPathName(name) && !name.startsWith(QLatin1Char('_')));
    acPath->setEnabled(row && !fixedFolder);
}

void TSystemOptionsF::acNewPathExecute()
{
    const QString base = Text(QStringLiteral("caSysOSubstPathsNewItem"));
    // Names are compared without regard to case, the same rule as in PathRenamed, so a proposed
    // name cannot be refused later as a duplicate.
    const auto taken = [this](const QString &Name) {
        for (int i = 0; i < lvPaths->topLevelItemCount(); ++i)
            if (lvPaths->topLevelItem(i)->text(0).compare(Name, Qt::CaseInsensitive) == 0) return true;
        return false;
    };
    int number = 0;
    // Takes the lowest free number: with the base "New" and the rows New0 and New2 the next one is
    // New1.
    while (taken(base + QString::number(number)))
        ++number;
    QTreeWidgetItem *row = nullptr;
    {
        // Blocked so that the new row is complete, with its remembered name, before PathRenamed
        // can see it. The block ends before the row is made current, so that signal comes through.
        QSignalBlocker block(lvPaths);
        row = new QTreeWidgetItem(lvPaths, {base + QString::number(number), QString()});
        row->setData(0, Qt::UserRole, row->text(0));
        row->setFlags(row->flags() | Qt::ItemIsEditable);
    }
    lvPaths->setCurrentItem(row);
    UpdatePathActions();
    // Editing starts at once so that the user can replace the proposed name. It is left out while
    // the form is not shown.
    if (isVisible()) lvPaths->editItem(row, 0);
}

void TSystemOptionsF::acNamePathExecute()
{
    QTreeWidgetItem *row = lvPaths->currentItem();
    // Repeats the rule of UpdatePathActions for rows with a leading underscore, so the result does
    // not depend on the action being disabled.
    if (!row || row->text(0).isEmpty() || row->text(0).startsWith(QLatin1Char('_'))) return;
    lvPaths->editItem(row, 0);
}

void TSystemOptionsF::PathRenamed(QTreeWidgetItem *Row)
{
    // At this moment the row already shows the new text; the old name exists only in the row's
    // data.
    const QString old = Row->data(0, Qt::UserRole).toString();
    const QString name = Row->text(0);
    // itemChanged also comes for other changes of the cell, such as its flags or data. An equal
    // name means there was no renaming.
    if (name == old) return;
    // An empty name or one of blanks alone is put back without a message; a duplicate is reported
    // below.
    bool refused = name.trimmed().isEmpty();
    if (!refused)
        for (int i = 0; i < lvPaths->topLevelItemCount(); ++i) {
            QTreeWidgetItem *other = lvPaths->topLevelItem(i);
            // The row itself is left out of the comparison, so changing only the case of a name,
            // "data" to "Data", is allowed.
            if (other != Row && other->text(0).compare(name, Qt::CaseInsensitive) == 0) {
                Beep();
                MessageBox(this, FormatMessage(Text(QStringLiteral("msSysOSubstPathsExists")), {name}), QString(),
                           MB_ICONERROR);
                refused = true;
                break;
            }
        }
    // Writing to the row would send itemChanged again and re-enter this method.
    QSignalBlocker block(lvPaths);
    if (refused)
        Row->setText(0, old);
    else
        Row->setData(0, Qt::UserRole, name);
    UpdatePathActions();
}

void TSystemOptionsF::PathEditing(bool Editing)
{
    FRenaming = Editing;
    // While a name is being edited, OK is not the default button, so the Enter key that ends the
    // editing does not close the dialog. Both properties are switched, as either could make the
    // button answer Enter.
    btOK->setDefault(!Editing);
    btOK->setAutoDefault(!Editing);
}

void TSystemOptionsF::acPathExecute()
{
    QTreeWidgetItem *row = lvPaths->currentItem();
    // Called from the action, yet the fixed folders are tested again through the state of the
    // action, so a call from elsewhere keeps the same rule.
    if (!row || row->text(0).compare(QStringLiteral("_ExeFolder"), Qt::CaseInsensitive) == 0 || !acPath->isEnabled())
        return;
    QString text = row->text(1);
    const QString title = Text(QStringLiteral("caSysOSubstPathsSelect"));
    // Serves the browse button of the text dialog: it opens the folder dialog at the text typed so
    // far and replaces that text only if a folder was chosen. The title is captured by value
    // because the handler gets a parameter named Text, which hides the method.
    const TGetStringMoreEvent more = [title](QString &Text) {
        TFileDialogCall call;
        call.Kind = TFileDialogCall::Folder;
        call.Title = title;
        call.InitialDir = Text;
        call.FileName = Text;
        if (ExecuteFileDialog(call)) Text = call.FileName;
    };
    // The row changes only when the dialog is confirmed; browsing alone alters nothing but the
    // text in that dialog.
    if (GetStringByDialog(this, title, Text(QStringLiteral("caSysOSubstPathsFolder")), Text(QStringLiteral("btOK")),
                          Text(QStringLiteral("btCancel")), more, text))
        row->setText(1, text);
}

void TSystemOptionsF::acDeletePathExecute()
{
    QTreeWidgetItem *row = lvPaths->currentItem();
    if (!row || row->text(0).startsWith(QLatin1Char('_'))) return;
    // Deleting the item also takes it out of the list. The path itself is removed from the manager
    // when ApplySubstPaths registers the remaining rows.
    delete row;
    UpdatePathActions();
}

void TSystemOptionsF::ApplySubstPaths()
{
    ComPtr<ISubstPathManager> manager = Application ? Application->SubstPathManager() : nullptr;
    if (!manager) return;
    // The other bits of the flags are kept, and clearing is done only when the bit is set.
    const qint32 flags = manager->flags();
    if (cbPrefPF->isChecked())
        manager->setFlags(flags | 1);
    else if (flags & 1)
        manager->setFlags(flags & ~1);
    // The manager is emptied and filled again from the rows, which covers deleted, renamed and
    // changed paths in one go and keeps their order.
    manager->clear();
    TMRProjectSettings_ *settings = Application->Project ? Application->Project->Settings() : nullptr;
    for (int i = 0; i < lvPaths->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *row = lvPaths->topLevelItem(i);
        // The working directory goes to the settings of the open project as well as to the
        // manager, the reverse of how LoadSubstPaths prefers it. An empty text is passed on too
        // and so clears it.
        if (settings && row->text(0).compare(QStringLiteral("_WorkingDirectory"), Qt::CaseInsensitive) == 0)
            settings->SetWorkingDirectory(row->text(1));
        // A name the manager refuses is written to the log and the remaining rows are still
        // registered.
        if (manager->registerPath(row->text(0), row->text(1)) != S_OK)
            Application->Log(16, 0, QStringLiteral("substitute path %1 - error: invalid name").arg(row->text(0)));
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Memory bar and icon preview

void TSystemOptionsF::seColorScaleChange()
{
    const int value = seColorScale->value();
    // The scale does not exist yet while the pages are being built, and it needs its start,
    // threshold and end stops before item 1 can be moved.
    if (value < 25 || value > 90 || !MemoryScale || MemoryScale->StopCount() < 3) return;
    // Item 1 is the threshold between the two ends. Its position is the percentage times 100, so
    // 60 gives 6000.
    MemoryScale->GetItem(1)->SetPosition(value * 100);
    // The colours are calculated anew before painting; the bar would otherwise still show the
    // previous threshold.
    MemoryScale->Update();
    PaintMemoryBar();
}

void TSystemOptionsF::PaintMemoryBar()
{
    if (!MemoryScale) return;
    // The bar has a fixed size, so the picture fits it exactly and the number of columns equals
    // the count given to the scale in FormCreate.
    const int width = imColorScale->width(), height = imColorScale->height();
    QPixmap picture(width, height);
    const QPalette &pal = QApplication::palette();
    picture.fill(pal.color(QPalette::Button));
    QPainter p(&picture);
    // Column i shows colour i of the scale. Only the lower half is coloured, which leaves room
    // above for the marks. Both limits are tested, so neither the picture nor the scale is
    // exceeded.
    for (int i = 0; i < width && i < MemoryScale->Count(); ++i) {
        p.setPen(ColorToQColor(MemoryScale->GetColor(i)));
        p.drawLine(i, height / 2, i, height);
    }
    p.setPen(QPen(pal.color(QPalette::Shadow), 0));
    // Thin marks at 25 and 90 percent, the limits of the spin box, starting a quarter down from
    // the top.
    for (int position : {2500, 9000}) {
        const int x = MemoryScale->PositionToIndex(position);
        p.drawLine(x, height / 4, x, height);
    }
    // The threshold itself gets a thicker line over the full height, to stand out from the two
    // limit marks.
    const int x = MemoryScale->PositionToIndex(seColorScale->value() * 100);
    p.setPen(QPen(pal.color(QPalette::Shadow), 2));
    p.drawLine(x, 0, x, height);
    p.end();
    imColorScale->setPixmap(picture);
    // Keeps the column of the threshold on the label, so that it can be read without examining the
    // picture.
    imColorScale->setProperty("ThresholdColumn", x);
}

void TSystemOptionsF::PaintIconPreview()
{
    const int size = seIcons->value();
    // Below the smallest icon size nothing is drawn and the previous preview stays.
    if (size < 16) return;
    QPixmap picture(imIcons->size());
    picture.fill(QApplication::palette().color(QPalette::Button));
    QPainter p(&picture);
    const QIcon icon = CatalogueIcon(QStringLiteral("_localmenu"));
    // The 16 pixel picture is stretched to the chosen size, so 32 shows it doubled. With no such
    // icon in the catalogue the panel shows its plain background.
    if (!icon.isNull()) p.drawPixmap(QRect(0, 0, size, size), icon.pixmap(16, 16));
    p.end();
    imIcons->setPixmap(picture);
}

// ---------------------------------------------------------------------------------------------------------------

bool EditSystemOptionsByDialog(QWidget *Owner, TSystemOptions_ *Options, TMirel32_ *Application, qint32 StartPage)
{
    // Answers false, as for a cancelled dialog, before a form is built or the cursor is changed.
    if (!Options) return false;
    // The form lives on the stack: it exists until the function returns, so its controls can still
    // be read by ApplyToOptions after the window has closed.
    TSystemOptionsF form(Owner, Application);
    form.setWindowModality(Qt::ApplicationModal);
    if (Application) Application->PushCursor(crHourGlass);
    form.Options = Options;
    {
        // The list of closed projects is kept quiet and without its update handler while the
        // options are reloaded and the form is filled. Both settings are noted first so that they
        // can be put back exactly.
        TClosedData_ *closed = Options->Common()->ClosedData();
        const bool quiet = closed->Quiet;
        const auto onUpdate = closed->OnUpdate;
        closed->Quiet = true;
        closed->OnUpdate = nullptr;
        // Runs at the end of this block, also after an exception. The block closes before
        // ShowModal, so the hourglass is gone and the list reports again while the user works.
        auto restore = qScopeGuard([&] {
            closed->Quiet = quiet;
            closed->OnUpdate = onUpdate;
            if (Application) Application->PopCursor();
        });
        {
            // The reload makes the model equal to the registry: nothing to save while it runs.
            const TSystemOptionsEvent onChange = Options->OnChange, onCommon = Options->OnChangeCommon,
                                      onEdit = Options->OnChangeEdit;
            Options->OnChange = Options->OnChangeCommon = Options->OnChangeEdit = nullptr;
            // Puts the three handlers back as soon as the reload ends, even if it fails, so that
            // ApplyToOptions later triggers them normally.
            auto events = qScopeGuard([&] {
                Options->OnChange = onChange;
                Options->OnChangeCommon = onCommon;
                Options->OnChangeEdit = onEdit;
            });
            LoadSystemOptions(*Options);
        }
        // The order counts: Localize fills the language and action lists in which LoadFromOptions
        // then selects items, and BuildTree finally selects the first page.
        form.Localize();
        form.LoadFromOptions();
        form.BuildTree();
        const bool czech = Options->LanguageCode() == QStringLiteral("cs");
        // The captions of the update controls exist in Czech only, so with another language the
        // group is hidden. Its boxes are still loaded and written back unchanged.
        for (QWidget *w : {static_cast<QWidget *>(form.laUpdate), static_cast<QWidget *>(form.blUpdate),
                           static_cast<QWidget *>(form.cbAutoUpdate), static_cast<QWidget *>(form.cbAutoUpgrade)})
            w->setVisible(czech);
        // Only noted here; showEvent switches the page when the window appears.
        form.StartPage = StartPage;
    }
    // On cancel the form is dropped with its pending values. What btDelInvalidPathsClick removed
    // stays removed.
    if (ShowModal(&form) != mrOk) return false;
    form.ApplyToOptions();
    if (Application && Application->ImageList()) {
        // Read from the options after applying, so it is the size as stored there. The toolbar
        // images are resized only when it differs from their present width.
        const int size = Options->Common()->IconSize();
        if (Application->ImageList()->ToolbarImages.Width() != size)
            Application->ImageList()->SetToolbarImageSize(size, size);
    }
    return true;
}

bool TMirel32_::EditSystemOptionsByDialog(TSystemOptions_ *Options, qint32 StartPage)
{
    // The leading colons are needed: within the class the name means this method, which hides the
    // free function. The main form becomes the owner of the dialog.
    return ::EditSystemOptionsByDialog(GetMainForm(), Options, this, StartPage);
}
