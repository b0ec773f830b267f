#include "project/fSubcategoryDialogs.h"

#include "outside/uMRCoClasses.h"
#include "platform/uModalRunner.h"
#include "platform/uSysUtils.h"
#include "project/uCategories.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString Text(IMRLanguageManager *LanguageManager, const char *Key, const QString &Default)
{
    return LanguageManager ? LanguageManager->getText(QLatin1String(Key)) : Default;
}

QHBoxLayout *ButtonRow(QPushButton *OK, QPushButton *Cancel)
{
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(OK);
    row->addWidget(Cancel);
    return row;
}

} // namespace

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
    if (row >= 0 && row < Shown.size() && lbCat->currentItem() && lbCat->currentItem()->isSelected())
        SetModalResult(this, mrOk);
}

bool SelectTargetCategory(QWidget *Owner, TCategories_ *Categories, TSubcategories_ *&Category,
                          IMRLanguageManager *LanguageManager)
{
    TSelCatF form(Owner);
    form.setWindowTitle(Text(LanguageManager, "caCatEditCatSelCat", QStringLiteral("Select category")));
    form.laCat->setText(Text(LanguageManager, "caZDBFCategories", form.laCat->text()));
    form.btOK->setText(Text(LanguageManager, "btOK", form.btOK->text()));
    form.btCancel->setText(Text(LanguageManager, "btCancel", form.btCancel->text()));
    if (Categories) {
        for (int i = 0; i < Categories->Count(); ++i) {
            TSubcategories_ *category = Categories->GetItem(i);
            if (category == Category)
                continue;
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
    btCancel->setAutoDefault(false);
    auto *main = new QVBoxLayout(this);
    main->addWidget(laSub);
    main->addWidget(eSub);
    main->addLayout(ButtonRow(btOK, btCancel));
    main->setSizeConstraint(QLayout::SetFixedSize);
    connect(btOK, &QPushButton::clicked, this, [this] { btOKClick(); });
    connect(btCancel, &QPushButton::clicked, this, [this] { SetModalResult(this, mrCancel); });
}

void TGetNameF::btOKClick()
{
    bool canClose = true;
    FormCloseQuery(canClose);
    if (canClose)
        SetModalResult(this, mrOk);
}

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
    if (!Converter || Converter->TextToInteger(text, code) != DC_OK) {
        CanClose = Refuse(QStringLiteral("msBadIntegerValue"), {text});
        return;
    }
    if (!Categories || !Categories->FindSubcategoryByCode(code, Kind)) {
        CanClose = Refuse(QStringLiteral("msGetSubCodeInvalidCode"), {IntToStr(code)});
        return;
    }
    Code = code;
    CanClose = true;
}

qint32 InputSubcategoryCode(QWidget *Owner, TCategories_ *Categories, qint32 Kind, IDataConvertMR *Converter,
                            IMRLanguageManager *LanguageManager)
{
    TGetNameF form(Owner);
    form.Categories = Categories;
    form.Kind = Kind;
    form.Converter = Converter ? ComPtr<IDataConvertMR>(Converter) : CoDataConvertMR::Create();
    form.LanguageManager = LanguageManager;
    form.setWindowTitle(Text(LanguageManager, "caGetSubCodeCaption", QStringLiteral("Subcategory code")));
    form.laSub->setText(Text(LanguageManager, "caGetSubCodeCombo", form.laSub->text()));
    form.btOK->setText(Text(LanguageManager, "btOK", form.btOK->text()));
    form.btCancel->setText(Text(LanguageManager, "btCancel", form.btCancel->text()));
    if (ShowModal(&form) != mrOk)
        return -1;
    return form.Code;
}
