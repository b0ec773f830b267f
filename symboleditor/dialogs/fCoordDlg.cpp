/*
 * Lets the user edit one point as two texts and hands it back as two floats. EditCoordinates fills
 * the form, runs it modally and copies the result out; done() stands between the OK button and the
 * closing and parses the texts into FX and FY. The language and the number converter must be set
 * on the form before it is shown, as done() uses both.
 */
#include "symboleditor/dialogs/fCoordDlg.h"

#include "platform/uModalRunner.h"
#include "symboleditor/dialogs/uDialogTools.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>
#include <limits>

// Parses as double first, so a number too large for a float is refused instead of converted: 1e39
// is a valid double but lies above the float limit of about 3.4e38. Value is written only on
// success.
bool TextToSingle(IDataConvertMR *Convert, const QString &Text, float &Value)
{
    double v = 0;
    if (!TextToNumber(Convert, Text, v) || std::fabs(v) > double(std::numeric_limits<float>::max()))
        return false;
    Value = float(v);
    return true;
}

TCoordDlgF::TCoordDlgF(QWidget *Owner)
    : TFormEx(Owner ? Owner->window() : nullptr)
{
    setObjectName(QStringLiteral("CoordDlgF"));
    laX = new QLabel(QStringLiteral("&X"), this);
    laX->setObjectName(QStringLiteral("laX"));
    laY = new QLabel(QStringLiteral("&Y"), this);
    laY->setObjectName(QStringLiteral("laY"));
    eX = new QLineEdit(this);
    eX->setObjectName(QStringLiteral("eX"));
    eY = new QLineEdit(this);
    eY->setObjectName(QStringLiteral("eY"));
    laX->setBuddy(eX);
    laY->setBuddy(eY);
    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    btOK = new QPushButton(this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btOK->setDefault(true);
    btCancel = new QPushButton(this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    btCancel->setAutoDefault(false);

    auto *grid = new QGridLayout;
    grid->addWidget(laX, 0, 0);
    grid->addWidget(eX, 0, 1);
    grid->addWidget(laY, 1, 0);
    grid->addWidget(eY, 1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);
    auto *main = new QVBoxLayout(this);
    main->addLayout(grid);
    main->addWidget(Bevel1);
    main->addLayout(buttons);
    // The window keeps to the layout's size, so it also follows the captions that ApplyLanguage
    // sets later.
    main->setSizeConstraint(QLayout::SetFixedSize);
    connect(btOK, &QPushButton::clicked, this, [this] { SetModalResult(this, mrOk); });
    connect(btCancel, &QPushButton::clicked, this, [this] { SetModalResult(this, mrCancel); });
}

void TCoordDlgF::ApplyLanguage()
{
    ApplyCaption(FLanguage, this, QStringLiteral("caGLRCoordDlgCaption"));
    ApplyText(FLanguage, btOK, QStringLiteral("btOK"));
    ApplyText(FLanguage, btCancel, QStringLiteral("btCancel"));
}

void TCoordDlgF::done(int Result)
{
    // A cancel skips the parsing, so a bad text cannot keep the dialog open. On OK, returning
    // before TFormEx::done leaves it open. FX may already be new when Y is refused, which does no
    // harm: the caller reads both after an accepted OK.
    if (Result == mrOk) {
        if (!TextToSingle(FDataConvert, eX->text(), FX)) {
            RefuseEdit(FLanguage, this, eX, QStringLiteral("msBadNumberValue"), {eX->text()});
            return;
        }
        if (!TextToSingle(FDataConvert, eY->text(), FY)) {
            RefuseEdit(FLanguage, this, eY, QStringLiteral("msBadNumberValue"), {eY->text()});
            return;
        }
    }
    TFormEx::done(Result);
}

bool EditCoordinates(QWidget *Owner, float &X, float &Y, IMRLanguageManager *Language, IDataConvertMR *DataConvert)
{
    TCoordDlgF form(Owner);
    form.FLanguage = Language;
    form.FDataConvert = DataConvert;
    form.eX->setText(NumberText(X));
    form.eY->setText(NumberText(Y));
    form.ApplyLanguage();
    if (ShowModal(&form) != mrOk)
        return false;
    // Reached after OK alone, so a cancel leaves the caller's point as it was.
    X = form.FX;
    Y = form.FY;
    return true;
}
