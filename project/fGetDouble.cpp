/*
 * Two modal entry points create the form as a local object, fill its fields, write the start value
 * into the edit and wait for the modal result. OK runs FormCloseQuery, which parses the text and
 * keeps the result in RealValue or IntegerValue; the dialog ends with mrOk only when that check
 * passes. The entry point then copies the kept value to the caller's variable, which stays
 * untouched on Cancel. The mode fields have to be set before the start text is formatted, because
 * the number of decimals shapes it.
 */
#include "project/fGetDouble.h"

#include "foundation/uConvertTools.h"
#include "outside/uMRCoClasses.h"
#include "outside/uMRVrtKey.h"
#include "platform/uMessageBus.h"
#include "platform/uModalRunner.h"
#include "platform/uSysUtils.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace {

// A small keypad picture for the keypad button: three rows of keys.
QIcon KeypadIcon()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setPen(QColor(64, 64, 64));
    p.setBrush(QColor(240, 240, 240));
    // The keys start at 1, 6 and 11; with the pen a 3 by 3 rectangle covers 4 pixels, so the last
    // key ends at pixel 14 of 0..15.
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            p.drawRect(1 + col * 5, 1 + row * 5, 3, 3);
    return QIcon(pixmap);
}

// The size is settled first because the move subtracts half of it: an owner centred at (500, 400)
// and a form of 200 by 100 put the corner at (400, 350). Without an owner the position is left
// alone.
void CentreOnOwner(QWidget &Form, QWidget *Owner)
{
    Form.adjustSize();
    if (!Owner)
        return;
    const QRect owner = Owner->window()->frameGeometry();
    Form.move(owner.center() - QPoint(Form.width() / 2, Form.height() / 2));
}

} // namespace

TGetDoubleF::TGetDoubleF(QWidget *Owner)
    : TFormEx(Owner ? Owner->window() : nullptr)
{
    setObjectName(QStringLiteral("GetDoubleF"));
    eValLabel = new QLabel(this);
    eValLabel->setObjectName(QStringLiteral("eValLabel"));
    eVal = new QLineEdit(this);
    eVal->setObjectName(QStringLiteral("eVal"));
    eVal->setMinimumWidth(180);
    eValLabel->setBuddy(eVal);
    sb1 = new QToolButton(this);
    sb1->setObjectName(QStringLiteral("sb1"));
    sb1->setIcon(KeypadIcon());
    // A click on the button must not take the focus out of the edit.
    sb1->setFocusPolicy(Qt::NoFocus);
    sb1->setAutoRaise(true);
    // Captions of the form as designed; a language manager replaces them.
    btOK = new QPushButton(QStringLiteral("OK"), this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btOK->setDefault(true);
    btCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    btCancel->setAutoDefault(false);

    auto *edit = new QHBoxLayout;
    edit->addWidget(eVal, 1);
    edit->addWidget(sb1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);
    auto *main = new QVBoxLayout(this);
    main->addWidget(eValLabel);
    main->addLayout(edit);
    main->addLayout(buttons);
    // The window follows the size its layout asks for, so a longer prompt widens it, and the user
    // cannot resize it.
    main->setSizeConstraint(QLayout::SetFixedSize);

    connect(sb1, &QToolButton::clicked, this, [this] { sb1Click(); });
    connect(btOK, &QPushButton::clicked, this, [this] { btOKClick(); });
    connect(btCancel, &QPushButton::clicked, this, [this] { SetModalResult(this, mrCancel); });
    FormCreate();
}

TGetDoubleF::~TGetDoubleF()
{
    FormDestroy();
}

void TGetDoubleF::FormCreate()
{
    Converter = CoDataConvertMR::Create();
}

void TGetDoubleF::FormDestroy()
{
    Converter = nullptr;
}

// Two decimals make the pattern "#,##0.00", none leaves "#,##0". The text lands in the edit and is
// parsed again on OK, so the converter has to understand the separators written here.
QString TGetDoubleF::FormatValue(double Value) const
{
    QString pattern = QStringLiteral("#,##0");
    if (Decimals > 0)
        pattern += QLatin1Char('.') + QString(Decimals, QLatin1Char('0'));
    return FormatFloat(pattern, Value).trimmed();
}

// A refusal sets no modal result, so the dialog stays open for another try.
void TGetDoubleF::btOKClick()
{
    bool canClose = true;
    FormCloseQuery(canClose);
    if (canClose)
        SetModalResult(this, mrOk);
}

bool TGetDoubleF::Refuse(const QString &Key, const QStringList &Args)
{
    Beep();
    if (LanguageManager)
        MessageBox(this, FormatMessage(LanguageManager->getText(Key), Args), QString(), MB_ICONERROR);
    // The focus is set after the message box, which had taken it while it was open. The constant
    // false lets callers assign the answer straight to CanClose.
    eVal->setFocus();
    eVal->selectAll();
    return false;
}

// RealValue and IntegerValue are written only after the last test of their branch, so a refused
// text leaves the earlier value in place.
void TGetDoubleF::FormCloseQuery(bool &CanClose)
{
    const QString text = eVal->text();
    if (IsReal) {
        double value = 0;
        // Without a converter every text is refused. Infinity and NaN are turned away even when
        // the converter accepts them.
        if (!Converter || Converter->TextToDouble(text, value) != DC_OK || !std::isfinite(value)) {
            CanClose = Refuse(QStringLiteral("msBadNumberValue"), {text});
            return;
        }
        // The value the dialog gives back: a huge number has no decimals to round.
        double rounded = RoundToDecimals(value, Decimals);
        if (!std::isfinite(rounded))
            rounded = value;
        // Tested after rounding, so that a positive-only dialog never gives back 0.
        if (PositiveOnly && rounded <= 0) {
            CanClose = Refuse(QStringLiteral("msBadPlusNumberValue"), {text});
            return;
        }
        RealValue = rounded;
    } else {
        qint32 value = 0;
        if (!Converter || Converter->TextToInteger(text, value) != DC_OK) {
            CanClose = Refuse(QStringLiteral("msBadNumberValue"), {text});
            return;
        }
        // Tested before the interval, so a 0 in a positive-only dialog gets the message about
        // positive numbers even when the interval excludes it too.
        if (PositiveOnly && value < 1) {
            CanClose = Refuse(QStringLiteral("msBadPlusNumberValue"), {text});
            return;
        }
        // Empty bounds become 0 and -1, a minimum above the maximum, which switches the interval
        // test off. With bounds 1 and 10, 10 passes and 11 is refused, as both ends belong to the
        // interval.
        const qint32 minValue = MinValue.IsEmpty() ? 0 : MinValue.AsInteger();
        const qint32 maxValue = MaxValue.IsEmpty() ? -1 : MaxValue.AsInteger();
        if (minValue <= maxValue && (value < minValue || value > maxValue)) {
            CanClose = Refuse(QStringLiteral("msBadValueInterval"), {IntToStr(minValue), IntToStr(maxValue)});
            return;
        }
        IntegerValue = value;
    }
    CanClose = true;
}

void TGetDoubleF::sb1Click()
{
    eVal->setFocus();
    // A real number with 0 decimals gets the integer keypad as well, since the choice rests on
    // Decimals and not on IsReal.
    qint32 mode = Decimals == 0 ? VRTKBRD_INTEGER : 0;
    if (PositiveOnly)
        mode |= VRTKBRD_POSITIVE;
    vrtShowKbrd(WidgetHandle(this), mode);
}

namespace {

// Has to run before CentreOnOwner, because the prompt and button texts change the form's size.
// Without a language manager the captions from the constructor stay.
void PrepareForm(TGetDoubleF &Form, const QString &Caption, const QString &Prompt,
                 IMRLanguageManager *LanguageManager)
{
    Form.setWindowTitle(Caption);
    Form.eValLabel->setText(Prompt);
    Form.LanguageManager = LanguageManager;
    if (LanguageManager) {
        Form.btOK->setText(LanguageManager->getText(QStringLiteral("btOK")));
        Form.btCancel->setText(LanguageManager->getText(QStringLiteral("btCancel")));
    }
}

} // namespace

bool GetDoubleByDialog(QWidget *Owner, double &Value, const QString &Caption, const QString &Prompt,
                       quint16 Decimals, bool PositiveOnly, IMRLanguageManager *LanguageManager)
{
    TGetDoubleF form(Owner);
    form.IsReal = true;
    form.Decimals = Decimals;
    form.PositiveOnly = PositiveOnly;
    PrepareForm(form, Caption, Prompt, LanguageManager);
    // FormatValue reads Decimals, so that field must already be set here.
    form.eVal->setText(form.FormatValue(Value));
    CentreOnOwner(form, Owner);
    if (ShowModal(&form) != mrOk)
        return false;
    Value = form.RealValue;
    return true;
}

bool GetIntegerByDialog(QWidget *Owner, qint32 &Value, const QString &Caption, const QString &Prompt,
                        bool PositiveOnly, IMRLanguageManager *LanguageManager, qint32 MinValue, qint32 MaxValue)
{
    TGetDoubleF form(Owner);
    form.IsReal = false;
    // No decimals gives the start text no fraction and selects the integer keypad.
    form.Decimals = 0;
    form.PositiveOnly = PositiveOnly;
    form.MinValue = OleVariant::FromI4(MinValue);
    form.MaxValue = OleVariant::FromI4(MaxValue);
    PrepareForm(form, Caption, Prompt, LanguageManager);
    // The start value is not held against the interval here; that happens when OK is pressed.
    form.eVal->setText(form.FormatValue(Value));
    CentreOnOwner(form, Owner);
    if (ShowModal(&form) != mrOk)
        return false;
    Value = form.IntegerValue;
    return true;
}
