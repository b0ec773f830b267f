/*
 * Runs the modal filter form of the event viewer and carries two bit masks through it.
 * EditEventLogFilterByDialog copies the caller's masks into the form, localises it, ticks the
 * check boxes from the masks and shows it. A click on OK reads the boxes back into the form's
 * masks, and from there they go to the caller's variables; any other result leaves those variables
 * as they were. The masks and the language manager are plain fields of the form, so they must be
 * set before ShowMasks and Localize read them.
 */
#include "app/fLogFileOptions.h"

#include "outside/uMRLanguageIntf.h"
#include "platform/uModalRunner.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QCheckBox *NewCheckBox(QWidget *Parent, const char *Name, const QString &Caption)
{
    auto *box = new QCheckBox(Caption, Parent);
    box->setObjectName(QLatin1String(Name));
    return box;
}
} // namespace

// The form belongs to the top-level window around Owner, not to Owner itself; a null Owner gives a
// form without a parent.
TLogFileOptionsF::TLogFileOptionsF(QWidget *Owner)
    : TFormEx(Owner ? Owner->window() : nullptr)
{
    setObjectName(QStringLiteral("LogFileOptionsF"));
    setWindowTitle(QStringLiteral("Filter"));
    laShow = new QLabel(QStringLiteral("Event type"), this);
    laShow->setObjectName(QStringLiteral("laShow"));
    cbInformation = NewCheckBox(this, "cbInformation", QStringLiteral("In&formation"));
    cbWarning = NewCheckBox(this, "cbWarning", QStringLiteral("&Warning"));
    cbError = NewCheckBox(this, "cbError", QStringLiteral("&Errors"));
    laEvent = new QLabel(QStringLiteral("Event category"), this);
    laEvent->setObjectName(QStringLiteral("laEvent"));
    cbCallMethod = NewCheckBox(this, "cbCallMethod", QStringLiteral("&Call method"));
    cbCreateObject = NewCheckBox(this, "cbCreateObject", QStringLiteral("C&reate object"));
    cbDestroyObject = NewCheckBox(this, "cbDestroyObject", QStringLiteral("&Destroy object"));
    cbInitObject = NewCheckBox(this, "cbInitObject", QStringLiteral("&Init object"));
    cbSetProperties = NewCheckBox(this, "cbSetProperties", QStringLiteral("&Set properties"));
    cbGetProperties = NewCheckBox(this, "cbGetProperties", QStringLiteral("&Get properties"));
    cbOther = NewCheckBox(this, "cbOther", QStringLiteral("&Unknown"));
    cbEvent = NewCheckBox(this, "cbEvent", QStringLiteral("E&vent"));
    btOK = new QPushButton(QStringLiteral("OK"), this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btOK->setDefault(true);
    btCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    // With autoDefault off, Cancel does not take over the default role from OK when it gets the
    // focus.
    btCancel->setAutoDefault(false);

    auto *types = new QVBoxLayout;
    types->addWidget(laShow);
    types->addWidget(cbInformation);
    types->addWidget(cbWarning);
    types->addWidget(cbError);
    types->addStretch(1);
    auto *categories = new QGridLayout;
    categories->addWidget(laEvent, 0, 0, 1, 2);
    QCheckBox *const boxes[] = {cbCallMethod,    cbCreateObject,  cbDestroyObject, cbInitObject,
                                cbSetProperties, cbGetProperties, cbOther,         cbEvent};
    // Fills two columns of four from top to bottom, below the label in row 0: box 5,
    // cbGetProperties, goes to row 1 + 5 % 4 = 2 and column 5 / 4 = 1.
    for (int i = 0; i < 8; ++i)
        categories->addWidget(boxes[i], 1 + i % 4, i / 4);
    auto *groups = new QHBoxLayout;
    groups->addLayout(types);
    groups->addSpacing(16);
    groups->addLayout(categories);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);
    auto *main = new QVBoxLayout(this);
    main->addLayout(groups);
    main->addLayout(buttons);
    // The form keeps to the layout's size hint: it grows with longer translated texts and the user
    // cannot resize it.
    main->setSizeConstraint(QLayout::SetFixedSize);

    connect(btOK, &QPushButton::clicked, this, [this] { btOKClick(); });
    connect(btCancel, &QPushButton::clicked, this, [this] { btCancelClick(); });
}

// Without a language manager the constructor's texts stay.
void TLogFileOptionsF::Localize()
{
    IMRLanguageManager *lm = LanguageManager.get();
    if (!lm) return;
    setWindowTitle(lm->getText(QStringLiteral("caELVFilterCaption")));
    btOK->setText(lm->getText(QStringLiteral("btOK")));
    btCancel->setText(lm->getText(QStringLiteral("btCancel")));
}

// Bits without a check box are passed over, and ReadMasks does not bring them back: a type mask of
// 9 ticks cbInformation alone and returns as 1. The default category mask 127 leaves cbEvent
// (0x80) unticked.
void TLogFileOptionsF::ShowMasks()
{
    cbInformation->setChecked(TypeMask & 1);
    cbWarning->setChecked(TypeMask & 2);
    cbError->setChecked(TypeMask & 4);
    cbCallMethod->setChecked(CategoryMask & 0x01);
    cbCreateObject->setChecked(CategoryMask & 0x02);
    cbDestroyObject->setChecked(CategoryMask & 0x04);
    cbInitObject->setChecked(CategoryMask & 0x08);
    cbSetProperties->setChecked(CategoryMask & 0x10);
    cbGetProperties->setChecked(CategoryMask & 0x20);
    cbOther->setChecked(CategoryMask & 0x40);
    cbEvent->setChecked(CategoryMask & 0x80);
}

// Builds both masks afresh from the boxes, with the same bits as ShowMasks; a new box needs its
// bit in both methods. No box ticked gives 0.
void TLogFileOptionsF::ReadMasks()
{
    TypeMask = (cbInformation->isChecked() ? 1 : 0) | (cbWarning->isChecked() ? 2 : 0) | (cbError->isChecked() ? 4 : 0);
    CategoryMask = (cbCallMethod->isChecked() ? 0x01 : 0) | (cbCreateObject->isChecked() ? 0x02 : 0)
        | (cbDestroyObject->isChecked() ? 0x04 : 0) | (cbInitObject->isChecked() ? 0x08 : 0)
        | (cbSetProperties->isChecked() ? 0x10 : 0) | (cbGetProperties->isChecked() ? 0x20 : 0)
        | (cbOther->isChecked() ? 0x40 : 0) | (cbEvent->isChecked() ? 0x80 : 0);
}

// The caller reads the form's fields once the modal loop has ended, so the boxes have to be turned
// into masks here.
void TLogFileOptionsF::btOKClick()
{
    ReadMasks();
    SetModalResult(this, mrOk);
}

void TLogFileOptionsF::btCancelClick()
{
    SetModalResult(this, mrCancel);
}

bool EditEventLogFilterByDialog(QWidget *Owner, qint32 &TypeMask, qint32 &CategoryMask,
                                IMRLanguageManager *LanguageManager)
{
    TLogFileOptionsF form(Owner);
    form.LanguageManager = LanguageManager;
    form.TypeMask = TypeMask;
    form.CategoryMask = CategoryMask;
    // The masks are already assigned at this point; otherwise ShowMasks would tick the boxes for
    // the defaults 7 and 127.
    form.Localize();
    form.ShowMasks();
    if (ShowModal(&form) != mrOk) return false;
    TypeMask = form.TypeMask;
    CategoryMask = form.CategoryMask;
    return true;
}
