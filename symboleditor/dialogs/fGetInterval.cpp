/*
 * Lets the user edit the start and end of an interval held as fractions of a width, typed in per
 * cent or as lengths. EditInterval fills the form's fields, ShowValues writes the edits from them,
 * and Validate turns the typed text back into FStart and FEnd. Both a unit change and OK go
 * through Validate, so the stored fractions change only when the text passes. FPerCent names the
 * unit the edits show and must change together with their text.
 */
#include "symboleditor/dialogs/fGetInterval.h"

#include "platform/uModalRunner.h"
#include "symboleditor/dialogs/uDialogTools.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cmath>

// The labels and buttons get no text here, so the form is readable only after ApplyLanguage. Child
// widgets are owned through their Qt parent and need no delete.
TGetIntervalF::TGetIntervalF(QWidget *Owner)
    : TFormEx(Owner ? Owner->window() : nullptr)
{
    setObjectName(QStringLiteral("GetIntervalF"));
    laMin = new QLabel(this);
    laMin->setObjectName(QStringLiteral("laMin"));
    laMax = new QLabel(this);
    laMax->setObjectName(QStringLiteral("laMax"));
    eMin = new QLineEdit(this);
    eMin->setObjectName(QStringLiteral("eMin"));
    eMax = new QLineEdit(this);
    eMax->setObjectName(QStringLiteral("eMax"));
    rbPerCent = new QRadioButton(this);
    rbPerCent->setObjectName(QStringLiteral("rbPerCent"));
    rbPerCent->setChecked(true);
    rbSize = new QRadioButton(this);
    rbSize->setObjectName(QStringLiteral("rbSize"));
    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    btOK = new QPushButton(this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btOK->setDefault(true);
    btCancel = new QPushButton(this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    // Keeps Cancel from becoming the default button when it has the focus, so that role stays with
    // OK.
    btCancel->setAutoDefault(false);

    auto *grid = new QGridLayout;
    grid->addWidget(laMin, 0, 0);
    grid->addWidget(eMin, 0, 1);
    grid->addWidget(laMax, 1, 0);
    grid->addWidget(eMax, 1, 1);
    grid->addWidget(rbPerCent, 0, 2);
    grid->addWidget(rbSize, 1, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);
    auto *main = new QVBoxLayout(this);
    main->addLayout(grid);
    main->addWidget(Bevel1);
    main->addLayout(buttons);
    // The form follows the size its layout asks for, so it adapts to the text lengths set later
    // and cannot be resized by hand.
    main->setSizeConstraint(QLayout::SetFixedSize);

    connect(btOK, &QPushButton::clicked, this, [this] { SetModalResult(this, mrOk); });
    connect(btCancel, &QPushButton::clicked, this, [this] { SetModalResult(this, mrCancel); });
}

// FWidth must be set before the call. A Start of 0.25 shows as 25 in per cent, or as 1 at a width
// of 4. FStart and FEnd are not touched here.
void TGetIntervalF::ShowValues(float Start, float End, bool PerCent)
{
    // Lengths cannot be turned back into fractions of a zero width: the size unit is then not offered.
    if (!(FWidth > 0) || !std::isfinite(FWidth)) {
        PerCent = true;
        rbSize->setEnabled(false);
    }
    FPerCent = PerCent;
    const double factor = PerCent ? 100.0 : double(FWidth);
    eMin->setText(NumberText(double(Start) * factor));
    eMax->setText(NumberText(double(End) * factor));
    rbPerCent->setChecked(PerCent);
    rbSize->setChecked(!PerCent);
}

// Stops at the first failing test, points the message at the edit concerned and leaves FStart and
// FEnd as they were. At a width of 4 the lengths 1 and 3 give 0.25 and 0.75, just as 25 and 75 per
// cent do.
bool TGetIntervalF::Validate(bool PerCent)
{
    const QString minText = eMin->text(), maxText = eMax->text();
    const auto refuse = [this](QLineEdit *Edit, const char *Key, const QStringList &Args) {
        RefuseEdit(FLanguage, this, Edit, QString::fromLatin1(Key), Args);
        return false;
    };
    double a = 0, b = 0;
    if (!TextToNumber(FDataConvert, minText, a))
        return refuse(eMin, "msBadNonNegativeNumberValue", {minText});
    if (!TextToNumber(FDataConvert, maxText, b))
        return refuse(eMax, "msBadNonNegativeNumberValue", {maxText});
    if (a < 0)
        return refuse(eMin, "msBadNonNegativeNumberValue", {minText});
    if (b < 0)
        return refuse(eMax, "msBadNonNegativeNumberValue", {maxText});
    // The negated comparison also refuses equal ends and NaN, which a plain a >= b would let
    // through for NaN.
    if (!(a < b))
        return refuse(eMax, "msGlyEditGetIntervalMaxMin", {});
    const double divisor = PerCent ? 100.0 : double(FWidth);
    if (!(divisor > 0)) // no lengths without a width
        return refuse(eMin, "msBadNonNegativeNumberValue", {minText});
    // The bounds are floats, so the quotients are narrowed before comparing. With FMin at 0.3f, a
    // typed 30 gives the double 0.3, which is slightly below 0.3f; as a float it equals the bound
    // and passes.
    const float fa = float(a / divisor), fb = float(b / divisor);
    // The message receives the bound in both units: a minimum of 0.25 at a width of 4 is passed as
    // 25 and 1.
    if (!(fa >= FMin))
        return refuse(eMin, "msGlyEditGetIntervalMinMin",
                      {NumberText(double(FMin) * 100), NumberText(double(FMin) * double(FWidth))});
    if (!(fb <= FMax))
        return refuse(eMax, "msGlyEditGetIntervalMaxMax",
                      {NumberText(double(FMax) * 100), NumberText(double(FMax) * double(FWidth))});
    FStart = fa;
    FEnd = fb;
    return true;
}

void TGetIntervalF::ApplyLanguage()
{
    ApplyCaption(FLanguage, this, QStringLiteral("caGlyEditGetIntervalCaption"));
    ApplyText(FLanguage, btOK, QStringLiteral("btOK"));
    ApplyText(FLanguage, btCancel, QStringLiteral("btCancel"));
    ApplyText(FLanguage, rbPerCent, QStringLiteral("caGlyEditGetCompoundPercent"));
    ApplyText(FLanguage, rbSize, QStringLiteral("caGlyEditGetCompoundSize"));
    ApplyText(FLanguage, laMin, QStringLiteral("caGlyEditGetIntervalMin"));
    ApplyText(FLanguage, laMax, QStringLiteral("caGlyEditGetIntervalMax"));
}

// Runs for a click on either unit button; a click on the unit already shown ends at once. The
// edits still hold the old unit at this point, so Validate gets FPerCent and not the new choice.
void TGetIntervalF::rbPerCentClick()
{
    const bool nowPerCent = rbPerCent->isChecked();
    if (nowPerCent == FPerCent)
        return;
    if (!Validate(FPerCent)) {
        // The click has already moved the check mark, so it goes back to the unit of the text that
        // was refused, without signals from the buttons.
        const QSignalBlocker b1(rbPerCent), b2(rbSize);
        rbPerCent->setChecked(FPerCent);
        rbSize->setChecked(!FPerCent);
        return;
    }
    FPerCent = nowPerCent;
    // Validate has just stored the typed values, so edits made before the unit change are carried
    // over and not lost.
    const double factor = FPerCent ? 100.0 : double(FWidth);
    eMin->setText(NumberText(double(FStart) * factor));
    eMax->setText(NumberText(double(FEnd) * factor));
}

// Returning without the base call keeps the dialog open with the typed text. Other results skip
// the check, so cancelling works with invalid text too.
void TGetIntervalF::done(int Result)
{
    if (Result == mrOk && !Validate(FPerCent))
        return;
    TFormEx::done(Result);
}

bool EditInterval(QWidget *Owner, float &Start, float &End, float Min, float Max, float Width, bool PerCent,
                  IDataConvertMR *DataConvert, IMRLanguageManager *Language)
{
    TGetIntervalF form(Owner);
    // ShowValues depends on FWidth, and Validate on the converter, the bounds and the width, so
    // the fields are filled before either can run.
    form.FDataConvert = DataConvert;
    form.FLanguage = Language;
    form.FMin = Min;
    form.FMax = Max;
    form.FWidth = Width;
    form.FStart = Start;
    form.FEnd = End;
    form.ShowValues(Start, End, PerCent);
    // The unit buttons are bound only now, so that showing the values runs no unit change.
    QObject::connect(form.rbPerCent, &QRadioButton::clicked, &form, [&form] { form.rbPerCentClick(); });
    QObject::connect(form.rbSize, &QRadioButton::clicked, &form, [&form] { form.rbPerCentClick(); });
    form.ApplyLanguage();
    // A unit change may already have stored new fractions in the form, so after a cancel they must
    // not reach the caller.
    if (ShowModal(&form) != mrOk)
        return false;
    Start = form.FStart;
    End = form.FEnd;
    return true;
}
