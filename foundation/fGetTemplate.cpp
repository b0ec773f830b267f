/*
 * Builds one dialog that either picks a project template or manages the list of them; both modes
 * work on the TTemplateList_ handed in through the context. The constructor makes the widgets for
 * both modes, hides those the mode does not use, connects the handlers and then fills the list. A
 * row stores the index of its template, and the handlers get from the selected row to the list
 * through that index. Changes in the manager alter the list, save it to the registry and refresh
 * what is shown. The two free functions at the end run the dialog modally.
 */
#include "foundation/fGetTemplate.h"

#include "foundation/uHTMLHelpHook.h"
#include "outside/uMRLanguageIntf.h"
#include "platform/uModalRunner.h"
#include "platform/uSysUtils.h"

#include <QAction>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSizeGrip>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Data role under which column 0 of a row keeps the index of its template. It has to match the
// list order, so the rows are rebuilt after an add or a delete.
constexpr int ItemIndexRole = Qt::UserRole;

// Report view with grid lines.
class TGridLineDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The cell is painted first so that the lines lie over its background and selection. Just the
    // bottom and right edges are drawn, which gives neighbouring cells one shared line instead of
    // two. The pen change is enclosed in save and restore because the view goes on using the same
    // painter.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        painter->save();
        painter->setPen(option.palette.color(QPalette::Midlight));
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
        painter->restore();
    }
};

// The folder with one closing slash: "C:/work/house.xml" gives "C:/work/", while a file in the
// root gives "/" as it is, since that path ends with the slash already. A bare file name gives
// "./".
QString FolderOf(const QString &FileName)
{
    const QString path = QFileInfo(FileName).path();
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

} // namespace

// The window of Owner becomes the parent, or none when Owner is null. The list is filled at the
// end, when columns, texts and delegate are in place, and the enabled actions and the count follow
// from the filled rows.
TGetTemplateF::TGetTemplateF(QWidget *Owner, const TTemplateDialogContext &Context, TGetTemplateMode Mode)
    : TFormEx(Owner ? Owner->window() : nullptr)
    , FContext(Context)
    , FMode(Mode)
{
    setObjectName(QStringLiteral("GetTemplateF"));
    setSizeGripEnabled(false);
    resize(520, 340);

    acOpen = new QAction(this);
    acOpen->setObjectName(QStringLiteral("acOpen"));
    acDelete = new QAction(this);
    acDelete->setObjectName(QStringLiteral("acDelete"));
    acDefault = new QAction(this);
    acDefault->setObjectName(QStringLiteral("acDefault"));
    acHelp = new QAction(this);
    acHelp->setObjectName(QStringLiteral("acHelp"));

    tbMenu = new QToolBar(this);
    tbMenu->setObjectName(QStringLiteral("tbMenu"));
    pmTemplate = new QMenu(this);
    pmTemplate->setObjectName(QStringLiteral("pmTemplate"));
    pmTemplate->addAction(acOpen);
    pmTemplate->addAction(acDelete);
    pmTemplate->addAction(acDefault);
    pmTemplate->addSeparator();
    pmTemplate->addAction(acHelp);
    miGTTemplate = new QToolButton(tbMenu);
    miGTTemplate->setObjectName(QStringLiteral("miGTTemplate"));
    miGTTemplate->setMenu(pmTemplate);
    miGTTemplate->setPopupMode(QToolButton::InstantPopup);
    miGTTemplate->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tbMenu->addWidget(miGTTemplate);

    tbTemplates = new QToolBar(this);
    tbTemplates->setObjectName(QStringLiteral("tbTemplates"));
    // The same action objects stand in the menu and on the tool bar, so enabling or disabling one
    // in UpdateActions changes both places.
    for (QAction *action : {acOpen, acDelete, acDefault})
        tbTemplates->addAction(action);
    tbTemplates->addSeparator();
    tbTemplates->addAction(acHelp);
    for (QAction *action : {acOpen, acDelete, acDefault, acHelp}) {
        if (QWidget *button = tbTemplates->widgetForAction(action))
            button->setObjectName(action->objectName());
    }

    lvTemplates = new QTreeWidget(this);
    lvTemplates->setObjectName(QStringLiteral("lvTemplates"));
    lvTemplates->setColumnCount(2);
    lvTemplates->setRootIsDecorated(false);
    lvTemplates->setItemsExpandable(false);
    lvTemplates->setUniformRowHeights(true);
    lvTemplates->setSelectionMode(QAbstractItemView::SingleSelection);
    lvTemplates->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvTemplates->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The view does not take ownership of a delegate; the parent given here is what frees it.
    lvTemplates->setItemDelegate(new TGridLineDelegate(lvTemplates));
    lvTemplates->header()->setStretchLastSection(true);
    lvTemplates->setColumnWidth(0, 180);

    laCount = new QLabel(this);
    laCount->setObjectName(QStringLiteral("laCount"));

    pnButtons = new QWidget(this);
    pnButtons->setObjectName(QStringLiteral("pnButtons"));
    btOK = new QPushButton(pnButtons);
    btOK->setObjectName(QStringLiteral("btOK"));
    btOK->setDefault(true);
    btCancel = new QPushButton(pnButtons);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    // Without auto-default, Enter still goes to OK while the focus is on Cancel; btHelp is set up
    // the same way.
    btCancel->setAutoDefault(false);
    btHelp = new QPushButton(pnButtons);
    btHelp->setObjectName(QStringLiteral("btHelp"));
    btHelp->setAutoDefault(false);
    imSizeGrip = new QSizeGrip(pnButtons);
    imSizeGrip->setObjectName(QStringLiteral("imSizeGrip"));
    auto *buttons = new QHBoxLayout(pnButtons);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addStretch(1);
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);
    buttons->addWidget(btHelp);
    // The grip stays in the lower right corner whatever the size.
    buttons->addWidget(imSizeGrip, 0, Qt::AlignBottom | Qt::AlignRight);

    auto *main = new QVBoxLayout(this);
    main->addWidget(tbMenu);
    main->addWidget(tbTemplates);
    main->addWidget(lvTemplates, 1);
    main->addWidget(laCount);
    main->addWidget(pnButtons);

    // Texts and images
    const bool choosing = FMode == TGetTemplateMode::gtmChoose;
    setWindowTitle(choosing ? LangText(QStringLiteral("caGTGetTemplate")) : LangText(QStringLiteral("caGTCaption")));
    setWindowIcon(Image(QStringLiteral("_project")));
    btOK->setText(LangText(QStringLiteral("btOK")));
    btCancel->setText(LangText(QStringLiteral("btCancel")));
    lvTemplates->setHeaderLabels({LangText(QStringLiteral("txName")), LangText(QStringLiteral("caGTTemplateFolder"))});
    acOpen->setText(LangText(QStringLiteral("miGTOpen")));
    SetHints(acOpen, LangText(QStringLiteral("shGTOpen")), LangText(QStringLiteral("lhGTOpen")));
    acOpen->setIcon(Image(QStringLiteral("_open")));
    acDelete->setText(LangText(QStringLiteral("miGTDelete")));
    SetHints(acDelete, LangText(QStringLiteral("shGTDelete")), LangText(QStringLiteral("lhGTDelete")));
    acDelete->setIcon(Image(QStringLiteral("_delete")));
    acDefault->setText(LangText(QStringLiteral("miGTDefault")));
    SetHints(acDefault, LangText(QStringLiteral("shGTDefault")), LangText(QStringLiteral("lhGTDefault")));
    acDefault->setIcon(Image(QStringLiteral("_defaultItem")));
    acHelp->setText(LangText(QStringLiteral("btHelp")));
    acHelp->setIcon(Image(QStringLiteral("_help")));
    btHelp->setText(acHelp->text());
    miGTTemplate->setText(LangText(QStringLiteral("miGTTemplate")));
    const QString moreShort = LangText(QStringLiteral("shMoreButtons"));
    const QString moreLong = LangText(QStringLiteral("lhMoreButtons"));
    for (QToolBar *bar : {tbMenu, tbTemplates}) {
        // Qt itself gives this name to the button that shows the tools which do not fit; a bar
        // without such a button is passed over.
        if (auto *chevron = bar->findChild<QToolButton *>(QStringLiteral("qt_toolbar_ext_button"))) {
            chevron->setToolTip(moreShort);
            chevron->setStatusTip(moreLong);
        }
    }

    // Mode
    SetHelpContext(this, choosing ? GetTemplateHelpContext : TemplateManagerHelpContext);
    // The chooser shows the list and pnButtons; the manager shows the list with the menu, the tool
    // bar and the count line, and has no OK or Cancel.
    tbMenu->setVisible(!choosing);
    tbTemplates->setVisible(!choosing);
    laCount->setVisible(!choosing);
    pnButtons->setVisible(choosing);

    connect(acOpen, &QAction::triggered, this, [this] { acOpenExecute(); });
    connect(acDelete, &QAction::triggered, this, [this] { acDeleteExecute(); });
    connect(acDefault, &QAction::triggered, this, [this] { acDefaultExecute(); });
    connect(acHelp, &QAction::triggered, this, [this] { acHelpExecute(); });
    connect(btOK, &QPushButton::clicked, this, [this] { btOKClick(); });
    connect(btCancel, &QPushButton::clicked, this, [this] { SetModalResult(this, mrCancel); });
    connect(btHelp, &QPushButton::clicked, acHelp, &QAction::trigger);
    connect(lvTemplates, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateActions(); });
    connect(lvTemplates, &QTreeWidget::itemDoubleClicked, this, [this] { lvTemplatesDblClick(); });

    FillList();
    UpdateActions();
    UpdateCount();
}

QString TGetTemplateF::LangText(const QString &Key) const
{
    return FContext.LanguageManager ? FContext.LanguageManager->getText(Key) : Key;
}

QIcon TGetTemplateF::Image(const QString &Name) const
{
    return FContext.GetImage ? FContext.GetImage(Name) : QIcon();
}

// A file template is named by its file without the folder and the last extension, so
// "villa.big.xml" shows as "villa.big". The standard template is recognised first and takes its
// name from the language texts.
QString TGetTemplateF::DisplayName(const TTemplateItem_ *Item) const
{
    if (TTemplateList_::IsStandard(Item))
        return LangText(QStringLiteral("caStandardTemplateName"));
    return QFileInfo(Item->FileName).completeBaseName();
}

void TGetTemplateF::SetHints(QAction *Action, const QString &shortHint, const QString &longHint)
{
    // The hint is the short and the long text joined by '|': the tool tip and the status line text.
    Action->setToolTip(shortHint);
    Action->setStatusTip(longHint);
    Action->setProperty("Hint", shortHint + QLatin1Char('|') + longHint);
}

// Rebuilds the rows in list order, which keeps the stored index i valid until the list changes
// again. The selection is lost with the old rows, so the callers run UpdateActions afterwards.
// Without a list the view stays empty.
void TGetTemplateF::FillList()
{
    lvTemplates->clear();
    TTemplateList_ *list = FContext.Templates;
    if (!list)
        return;
    const QIcon icon = Image(QStringLiteral("_project"));
    for (int i = 0; i < list->Count(); ++i) {
        const TTemplateItem_ *item = list->Items(i);
        auto *row = new QTreeWidgetItem(lvTemplates);
        row->setText(0, DisplayName(item));
        row->setText(1, TTemplateList_::IsStandard(item) ? QString() : FolderOf(item->FileName));
        row->setData(0, ItemIndexRole, i);
        row->setIcon(0, icon);
    }
    UpdateRowFonts();
}

// Shows the default template in bold. The font is made from the view's own font, so a row that was
// bold before loses it when another template becomes the default. An index outside the list counts
// as not default.
void TGetTemplateF::UpdateRowFonts()
{
    TTemplateList_ *list = FContext.Templates;
    for (int r = 0; r < lvTemplates->topLevelItemCount(); ++r) {
        QTreeWidgetItem *row = lvTemplates->topLevelItem(r);
        const int index = row->data(0, ItemIndexRole).toInt();
        const bool isDefault = list && index >= 0 && index < list->Count() && list->Items(index)->IsDefault;
        for (int c = 0; c < lvTemplates->columnCount(); ++c) {
            QFont font = lvTemplates->font();
            font.setBold(isDefault);
            row->setFont(c, font);
        }
    }
}

int TGetTemplateF::SelectedIndex() const
{
    const QList<QTreeWidgetItem *> selected = lvTemplates->selectedItems();
    if (selected.isEmpty())
        return -1;
    return selected.first()->data(0, ItemIndexRole).toInt();
}

// Follows the selection and the state of the list. The standard template can be made the default
// but not deleted, since acDeleteExecute falls back to the entry at index 0. Adding needs no
// selection, so acOpen is left alone.
void TGetTemplateF::UpdateActions()
{
    const int index = SelectedIndex();
    const bool selected = index >= 0 && FContext.Templates && index < FContext.Templates->Count();
    acDefault->setEnabled(selected);
    acDelete->setEnabled(selected && !TTemplateList_::IsStandard(FContext.Templates->Items(index)));
    btOK->setEnabled(true); // OK without a selection is explained by a message
}

void TGetTemplateF::UpdateCount()
{
    laCount->setText(LangText(QStringLiteral("txItemsCount")) + QLatin1Char(' ')
                     + QString::number(lvTemplates->topLevelItemCount()));
}

// On failure the user gets the error text and the result is false, but the change stays in the
// list in memory, and the callers refresh the view either way. Templates is used unchecked, so a
// caller has to test it first.
bool TGetTemplateF::SaveList()
{
    try {
        FContext.Templates->SaveToRegistry(HKEY_CURRENT_USER, TemplatesRegistryKey);
        return true;
    } catch (const Exception &e) {
        MessageDlg(e.Message(), TMsgDlgType::mtError, mbOK);
        return false;
    }
}

// Adds a template file picked by the user. A file already in the list is refused with a message,
// and a negative result of AddTemplate ends the method before anything is saved or redrawn.
void TGetTemplateF::acOpenExecute()
{
    if (!FContext.Templates)
        return;
    TFileDialogCall call;
    call.Kind = TFileDialogCall::Open;
    call.Filter = QStringLiteral("XML|*.xml|*.*|*.*");
    call.FileMustExist = true;
    call.InitialDir = FDialogFolder.isEmpty() ? FContext.TemplatesFolder : FDialogFolder;
    if (!ExecuteFileDialog(call) || call.FileName.isEmpty())
        return;
    const QString fileName = call.FileName;
    // Remembered before the duplicate test, so the next file dialog opens in this folder even when
    // the file is refused.
    FDialogFolder = QFileInfo(fileName).path();
    if (FContext.Templates->IndexOfFile(fileName) >= 0) {
        Beep();
        MessageDlg(FormatMessage(LangText(QStringLiteral("msTemplateExists")), {fileName}), TMsgDlgType::mtError, mbOK);
        return;
    }
    if (FContext.Templates->AddTemplate(fileName, false) < 0)
        return; // gone in between
    FillList();
    SaveList();
    UpdateActions();
    UpdateCount();
}

// The rows keep their order and texts when the default moves, so refreshing the fonts is enough
// and the selection stays where it is.
void TGetTemplateF::acDefaultExecute()
{
    const int index = SelectedIndex();
    if (index < 0 || !FContext.Templates)
        return;
    FContext.Templates->SetDefault(index);
    SaveList();
    UpdateRowFonts();
}

// Deletes the selected entry unless it is the standard template. With the list standard, A, B and
// B as the default, deleting index 2 leaves standard and A, makes index 0 the default, saves,
// redraws and then tells the user the name of the new default.
void TGetTemplateF::acDeleteExecute()
{
    TTemplateList_ *list = FContext.Templates;
    const int index = SelectedIndex();
    if (!list || index < 0 || index >= list->Count() || TTemplateList_::IsStandard(list->Items(index)))
        return;
    // Read before Delete, after which index refers to the following entry or to none.
    const bool wasDefault = list->Items(index)->IsDefault;
    list->Delete(index);
    // The standard template takes over before the list is saved, so the stored default is the shown one.
    if (wasDefault)
        list->SetDefault(0);
    SaveList();
    FillList();
    UpdateActions();
    UpdateCount();
    if (!wasDefault)
        return;
    const QString text = FormatMessage(LangText(QStringLiteral("msNewDefaultTemplate")), {DisplayName(list->Items(0))});
    const QString caption = LangText(QStringLiteral("txInformation"));
    if (FContext.AddMessage) {
        FContext.AddMessage(64, 0, text, caption, QString());
    } else {
        TMessageCall call;
        call.Text = text;
        call.Title = caption;
        call.Icon = 64;
        call.Buttons = mbOK;
        ShowMessageCall(call);
    }
}

void TGetTemplateF::acHelpExecute()
{
    ApplicationHelpContext(HelpContextOf(this));
}

// Closes the chooser with mrOk only when a row is selected, which is why ChooseTemplate can use
// SelectedIndex after mrOk. Without a selection the dialog stays open and the list gets the focus.
void TGetTemplateF::btOKClick()
{
    if (SelectedIndex() < 0) {
        Beep();
        MessageDlg(LangText(QStringLiteral("msTemplateNotSelected")), TMsgDlgType::mtError, mbOK);
        lvTemplates->setFocus();
        return;
    }
    SetModalResult(this, mrOk);
}

// A double click stands for OK in the chooser; in the manager it does nothing.
void TGetTemplateF::lvTemplatesDblClick()
{
    if (FMode == TGetTemplateMode::gtmChoose && SelectedIndex() >= 0)
        btOKClick();
}

// The result is read while the form still exists, since the selection lives in its tree. The index
// holds as long as the list in Context is not changed.
int ChooseTemplate(QWidget *Owner, const TTemplateDialogContext &Context)
{
    TGetTemplateF form(Owner, Context, TGetTemplateMode::gtmChoose);
    if (ShowModal(&form) != mrOk)
        return -1;
    return form.SelectedIndex();
}

void ShowTemplateManager(QWidget *Owner, const TTemplateDialogContext &Context)
{
    TGetTemplateF form(Owner, Context, TGetTemplateMode::gtmManage);
    ShowModal(&form);
}
