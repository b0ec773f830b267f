/*
 * Runs four small modal dialogs: typing a category name, choosing among subcategories with one
 * code, choosing a target category, and typing a subcategory code. Each has a form class and a
 * function that creates the form on the stack, sets its captions and data, and shows it with
 * ShowModal. The OK button goes through btOKClick, which sets mrOk only when the input passes its
 * check, so the function reads the widgets or fields afterwards without checking again. Cancel
 * skips the check, and the function then returns false or -1 and leaves the caller's variables as
 * they were.
 */
#include "project/fSubcategoryDialogs.h"

#include "outside/uMRCoClasses.h"
#include "platform/uModalRunner.h"
#include "platform/uSysUtils.h"
#include "project/uCategories.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Default is used only without a language manager; with one, its answer for Key is taken as it
// comes, whatever it is.
QString SubcategoryText(IMRLanguageManager *LanguageManager, const char *Key, const QString &Default)
{
    return LanguageManager ? LanguageManager->getText(QLatin1String(Key)) : Default;
}

// The row has no parent yet; the addLayout call of the caller's layout takes ownership of it. The
// stretch in front pushes both buttons to the right edge.
QHBoxLayout *ButtonRow(QPushButton *OK, QPushButton *Cancel)
{
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(OK);
    row->addWidget(Cancel);
    return row;
}

void CentreSubcategoryForm(QWidget &Form, QWidget *Owner)
{
    // The size must be settled before the centre is computed, because the captions set just before
    // change how much room the form needs.
    Form.adjustSize();
    if (!Owner)
        return;
    // The owner's top-level window counts, not the widget passed in. With its centre at (500, 400)
    // and a form of 300 by 100, the form's corner goes to (350, 350). Without an owner the
    // position is left to the window system.
    const QRect owner = Owner->window()->frameGeometry();
    Form.move(owner.center() - QPoint(Form.width() / 2, Form.height() / 2));
}

// The form becomes the button's parent and deletes it, so callers keep plain pointers.
QPushButton *Button(QWidget *Form, const char *Name, const QString &Caption)
{
    auto *button = new QPushButton(Caption, Form);
    button->setObjectName(QLatin1String(Name));
    return button;
}

// The present texts serve as defaults, so the buttons must already carry their English captions
// when this is called.
void CaptionButtons(IMRLanguageManager *LanguageManager, QPushButton *OK, QPushButton *Cancel)
{
    OK->setText(SubcategoryText(LanguageManager, "btOK", OK->text()));
    Cancel->setText(SubcategoryText(LanguageManager, "btCancel", Cancel->text()));
}

// Image of a subcategory kind in the code choice: a point, a line, an area, a text.
QIcon KindIcon(qint32 Kind)
{
    QPixmap pixmap(16, 16);
    // A new pixmap has undefined content, so it is cleared before anything is drawn.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1.5));
    switch (Kind) {
    case 0: p.setBrush(Qt::black); p.drawEllipse(QPointF(8, 8), 3, 3); break;
    case 1: p.drawPolyline(QPolygonF({QPointF(1, 13), QPointF(6, 4), QPointF(10, 11), QPointF(15, 2)})); break;
    case 2: p.setBrush(QColor(160, 200, 160)); p.drawRect(2, 3, 12, 10); break;
    case 3: p.setFont(QFont(QStringLiteral("Sans"), 10, QFont::Bold)); p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QStringLiteral("T")); break;
    // An unknown kind gives a fully transparent icon of the same size, which keeps the names in
    // the list aligned.
    default: break;
    }
    return QIcon(pixmap);
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// TGetCatF

TGetCatF::TGetCatF(QWidget *Owner) : TFormEx(Owner ? Owner->window() : nullptr)
{
    setObjectName(QStringLiteral("GetCatF"));
    laName = new QLabel(QStringLiteral("&Name"), this);
    laName->setObjectName(QStringLiteral("laName"));
    eName = new QLineEdit(this);
    eName->setObjectName(QStringLiteral("eName"));
    eName->setMinimumWidth(240);
    // The buddy makes the label's & shortcut move the focus to the edit; EditCategoryName relies
    // on this when it replaces the caption.
    laName->setBuddy(eName);
    btOK = Button(this, "btOK", QStringLiteral("OK"));
    btOK->setDefault(true);
    btCancel = Button(this, "btCancel", QStringLiteral("Cancel"));
    auto *main = new QVBoxLayout(this);
    main->addWidget(laName);
    main->addWidget(eName);
    main->addLayout(ButtonRow(btOK, btCancel));
    // Ties the form to its layout's preferred size, so the user cannot resize it and it follows
    // longer translated captions.
    main->setSizeConstraint(QLayout::SetFixedSize);
    connect(btOK, &QPushButton::clicked, this, [this] { btOKClick(); });
    connect(btCancel, &QPushButton::clicked, this, [this] { SetModalResult(this, mrCancel); });
}

// Keeps the dialog open on an empty name, so that EditCategoryName never hands one back.
void TGetCatF::btOKClick()
{
    if (eName->text().isEmpty()) {
        // Without a language manager there is no text to show, and the refusal is visible only as
        // the focus returning to the edit.
        if (LanguageManager)
            MessageBox(this, LanguageManager->getText(QStringLiteral("msCatEditEmptyCatName")), QString(),
                       MB_ICONERROR);
        eName->setFocus();
        return;
    }
    SetModalResult(this, mrOk);
}

bool EditCategoryName(QWidget *Owner, QString &Name, TCategories_ *, IMRLanguageManager *LanguageManager)
{
    TGetCatF form(Owner);
    form.LanguageManager = LanguageManager;
    const QString caption = SubcategoryText(LanguageManager, "caCatEditCatName", QStringLiteral("Category name"));
    form.setWindowTitle(caption);
    // The same caption serves as window title and label; the & in front makes its first letter the
    // shortcut, so "Category name" becomes "&Category name".
    form.laName->setText(QLatin1Char('&') + caption);
    CaptionButtons(LanguageManager, form.btOK, form.btCancel);
    form.eName->setText(Name);
    CentreSubcategoryForm(form, Owner);
    // Name is written only after mrOk, so a cancelled edit leaves the caller's text untouched.
    if (ShowModal(&form) != mrOk)
        return false;
    Name = form.eName->text();
    return true;
}

// ---------------------------------------------------------------------------------------------------------------
// TGetSubByCodeF

TGetSubByCodeF::TGetSubByCodeF(QWidget *Owner) : TFormEx(Owner ? Owner->window() : nullptr)
{
    setObjectName(QStringLiteral("GetSubByCodeF"));
    laSub = new QLabel(this);
    laSub->setObjectName(QStringLiteral("laSub"));
    laSub->setWordWrap(true);
    lbSub = new QListWidget(this);
    lbSub->setObjectName(QStringLiteral("lbSub"));
    lbSub->setIconSize(QSize(16, 16));
    // Rows of 20 pixels leave a little room around the 16 pixel icons.
    lbSub->setStyleSheet(QStringLiteral("QListWidget::item { height: 20px; padding-left: 5px; }"));
    btOK = Button(this, "btOK", QStringLiteral("OK"));
    btOK->setDefault(true);
    btCancel = Button(this, "btCancel", QStringLiteral("Cancel"));
    auto *main = new QVBoxLayout(this);
    main->addWidget(laSub);
    main->addWidget(lbSub, 1);
    main->addLayout(ButtonRow(btOK, btCancel));
    resize(320, 300);
    connect(btOK, &QPushButton::clicked, this, [this] { btOKClick(); });
    connect(btCancel, &QPushButton::clicked, this, [this] { SetModalResult(this, mrCancel); });
    // A double click takes the same way as the OK button, including its selection check.
    connect(lbSub, &QListWidget::itemDoubleClicked, this, [this] { btOKClick(); });
}

void TGetSubByCodeF::btOKClick()
{
    // In Qt the current item and the selected item are separate: a row can be current and yet not
    // selected, for instance after Ctrl+click on it. Both are required, so currentRow is a real
    // choice once the dialog closes with mrOk.
    if (!lbSub->currentItem() || !lbSub->currentItem()->isSelected()) {
        if (LanguageManager)
            MessageBox(this, LanguageManager->getText(QStringLiteral("msGetSubcategoryByCodeNoSel")), QString(),
                       MB_ICONERROR);
        lbSub->setFocus();
        return;
    }
    SetModalResult(this, mrOk);
}

// The result is an index into Subcategories, which works because the rows are added in the order
// of that list and none is left out. Leaving out or sorting rows here would need a mapping such as
// TSelCatF::Shown.
int SelectSubcategoryByCode(QWidget *Owner, qint32 Code, const QList<TSubcategory_ *> &Subcategories,
                            IMRLanguageManager *LanguageManager)
{
    TGetSubByCodeF form(Owner);
    form.LanguageManager = LanguageManager;
    form.setWindowTitle(SubcategoryText(LanguageManager, "caGetSubcategoryByCodeCaption", QStringLiteral("Subcategory")));
    // The code fills the %s of the text, so a translation has to keep that placeholder.
    form.laSub->setText(FormatMessage(
        SubcategoryText(LanguageManager, "caGetSubcategoryByCodeInfo", QStringLiteral("Subcategories with the code %s:")),
        {IntToStr(Code)}));
    CaptionButtons(LanguageManager, form.btOK, form.btCancel);
    // Constructing the item with the list widget as parent appends it and gives the widget
    // ownership, so the pointer is not kept.
    for (const TSubcategory_ *sub : Subcategories)
        new QListWidgetItem(KindIcon(sub->Kind), sub->Name, form.lbSub);
    CentreSubcategoryForm(form, Owner);
    if (ShowModal(&form) != mrOk)
        return -1;
    return form.lbSub->currentRow();
}

// ---------------------------------------------------------------------------------------------------------------
// TSelCatF

TSelCatF::TSelCatF(QWidget *Owner) : TFormEx(Owner ? Owner->window() : nullptr)
{
    setObjectName(QStringLiteral("SelCatF"));
    laCat = new QLabel(QStringLiteral("Categories"), this);
    laCat->setObjectName(QStringLiteral("laCat"));
    lbCat = new QListWidget(this);
    lbCat->setObjectName(QStringLiteral("lbCat"));
    laCat->setBuddy(lbCat);
    btOK = new QPushButton(QStringLiteral("OK"), this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btOK->setDefault(true);
    btCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    auto *main = new QVBoxLayout(this);
    main->addWidget(laCat);
    main->addWidget(lbCat, 1);
    main->addLayout(ButtonRow(btOK, btCancel));
    connect(btOK, &QPushButton::clicked, this, [this] { btOKClick(); });
    connect(btCancel, &QPushButton::clicked, this, [this] { SetModalResult(this, mrCancel); });
    connect(lbCat, &QListWidget::itemDoubleClicked, this, [this] { btOKClick(); });
}

void TSelCatF::btOKClick()
{
    // Without a chosen line the dialog silently stays open.
    const int row = lbCat->currentRow();
    // The row is tested against Shown as well as the selection, because SelectTargetCategory uses
    // it as an index into that list right after mrOk.
    if (row >= 0 && row < Shown.size() && lbCat->currentItem() && lbCat->currentItem()->isSelected())
        SetModalResult(this, mrOk);
}

// Category works both ways: on entry it names the category to leave out, and after OK it holds the
// chosen one. With nullptr on entry, no existing category is left out.
bool SelectTargetCategory(QWidget *Owner, TCategories_ *Categories, TSubcategories_ *&Category,
                          IMRLanguageManager *LanguageManager)
{
    TSelCatF form(Owner);
    form.setWindowTitle(SubcategoryText(LanguageManager, "caCatEditCatSelCat", QStringLiteral("Select category")));
    form.laCat->setText(SubcategoryText(LanguageManager, "caZDBFCategories", form.laCat->text()));
    form.btOK->setText(SubcategoryText(LanguageManager, "btOK", form.btOK->text()));
    form.btCancel->setText(SubcategoryText(LanguageManager, "btCancel", form.btCancel->text()));
    if (Categories) {
        for (int i = 0; i < Categories->Count(); ++i) {
            TSubcategories_ *category = Categories->GetItem(i);
            if (category == Category)
                continue;
            // Shown and the list widget must grow together, since the left-out category shifts the
            // rows. With categories A, B, C and B as the current one, the rows are A and C; row 1
            // then means C, although C has index 2 in Categories.
            form.Shown << category;
            form.lbCat->addItem(category->Name);
        }
    }
    if (ShowModal(&form) != mrOk)
        return false;
    Category = form.Shown.at(form.lbCat->currentRow());
    return true;
}

// ---------------------------------------------------------------------------------------------------------------
// TGetNameF

TGetNameF::TGetNameF(QWidget *Owner) : TFormEx(Owner ? Owner->window() : nullptr)
{
    setObjectName(QStringLiteral("GetNameF"));
    laSub = new QLabel(QStringLiteral("Code"), this);
    laSub->setObjectName(QStringLiteral("laSub"));
    eSub = new QLineEdit(QStringLiteral("0"), this);
    eSub->setObjectName(QStringLiteral("eSub"));
    eSub->setMinimumWidth(180);
    laSub->setBuddy(eSub);
    btOK = new QPushButton(QStringLiteral("OK"), this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btOK->setDefault(true);
    btCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    // Keeps Cancel from becoming the default button when it gets the focus, so OK stays the one
    // Enter triggers.
    btCancel->setAutoDefault(false);
    auto *main = new QVBoxLayout(this);
    main->addWidget(laSub);
    main->addWidget(eSub);
    main->addLayout(ButtonRow(btOK, btCancel));
    main->setSizeConstraint(QLayout::SetFixedSize);
    connect(btOK, &QPushButton::clicked, this, [this] { btOKClick(); });
    connect(btCancel, &QPushButton::clicked, this, [this] { SetModalResult(this, mrCancel); });
}

// Runs FormCloseQuery by hand and sets mrOk only if it agrees. Cancel does not come here, so a bad
// text never stops the user from leaving.
void TGetNameF::btOKClick()
{
    bool canClose = true;
    FormCloseQuery(canClose);
    if (canClose)
        SetModalResult(this, mrOk);
}

// The constant false result lets FormCloseQuery report the refusal and clear CanClose in one
// statement. The focus is set after the message box, which takes it while open.
bool TGetNameF::Refuse(const QString &Key, const QStringList &Args)
{
    Beep();
    if (LanguageManager)
        MessageBox(this, FormatMessage(LanguageManager->getText(Key), Args), QString(), MB_ICONERROR);
    eSub->setFocus();
    eSub->selectAll();
    return false;
}

void TGetNameF::FormCloseQuery(bool &CanClose)
{
    const QString text = eSub->text();
    qint32 code = 0;
    // The text is converted first, because the lookup needs a number. A missing converter counts
    // as a failed conversion, and the message quotes the text as typed.
    if (!Converter || Converter->TextToInteger(text, code) != DC_OK) {
        CanClose = Refuse(QStringLiteral("msBadIntegerValue"), {text});
        return;
    }
    // The code must exist for the wanted kind, not just somewhere: with Kind 1, typing 7 is
    // refused when the only subcategory with code 7 has kind 0. Missing categories are treated
    // like an unknown code.
    if (!Categories || !Categories->FindSubcategoryByCode(code, Kind)) {
        CanClose = Refuse(QStringLiteral("msGetSubCodeInvalidCode"), {IntToStr(code)});
        return;
    }
    // Code is stored only here, after both checks, so a refused attempt never changes it.
    Code = code;
    CanClose = true;
}

qint32 InputSubcategoryCode(QWidget *Owner, TCategories_ *Categories, qint32 Kind, IDataConvertMR *Converter,
                            IMRLanguageManager *LanguageManager)
{
    TGetNameF form(Owner);
    // The categories, kind and converter have to be set before ShowModal, since FormCloseQuery
    // uses them as soon as OK is pressed.
    form.Categories = Categories;
    form.Kind = Kind;
    // A caller without a converter gets a newly created one; otherwise the caller's is used.
    form.Converter = Converter ? ComPtr<IDataConvertMR>(Converter) : CoDataConvertMR::Create();
    form.LanguageManager = LanguageManager;
    form.setWindowTitle(SubcategoryText(LanguageManager, "caGetSubCodeCaption", QStringLiteral("Subcategory code")));
    form.laSub->setText(SubcategoryText(LanguageManager, "caGetSubCodeCombo", form.laSub->text()));
    form.btOK->setText(SubcategoryText(LanguageManager, "btOK", form.btOK->text()));
    form.btCancel->setText(SubcategoryText(LanguageManager, "btCancel", form.btCancel->text()));
    if (ShowModal(&form) != mrOk)
        return -1;
    return form.Code;
}
