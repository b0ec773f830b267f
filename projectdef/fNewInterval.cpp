/*
 * Shows a modal dialog that edits one column interval and hands the result back only when it is
 * accepted. EditIntervalDefByDialog gives the form a private copy of the interval, and the
 * constructor fills the controls from that copy. The numeric type code in the interval decides
 * which extreme boxes are enabled and how ReadBound parses the typed text. On OK, btOKClick checks
 * and converts both bounds into local values first and writes to the copy only after nothing was
 * refused. The caller's interval is then assigned from the copy.
 */
#include "projectdef/fNewInterval.h"

#include "foundation/uHTMLHelpHook.h"
#include "platform/uModalRunner.h"
#include "platform/uSysUtils.h"
#include "projectdef/fZnackyDBF.h"
#include "projectdef/uColumnRestricts.h"
#include "transfers/uSampleLists.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <limits>
#include <memory>

namespace {

constexpr int NewIntervalHelpContext = 1098;

// Type codes whose bounds are whole numbers. ReadBound handles 19 and 20 before asking this
// function, because they need a wider range than the signed 32 bits used for the rest of the
// group.
bool IsIntegerBoundType(qint32 Type)
{
    return Type == 2 || Type == 3 || (Type >= 16 && Type <= 20);
}

// Type codes whose bounds are read as a double. Type 131 is not listed because its Scale decides
// between whole and decimal reading.
bool IsFloatBoundType(qint32 Type)
{
    return Type == 4 || Type == 5 || Type == 14;
}

// A 64-bit integer typed as the converter reads integers (blanks around, a sign, digits grouped by the thousands
// separator); the converter itself reads 32 bits only, so longer numbers are read here.
bool TextToInt64(IDataConvertMR *Converter, const QString &Text, qint64 &Value)
{
    // The converter gets the first try, so ordinary numbers follow its rules. Without a converter,
    // or when it refuses the text, the 64-bit reading below decides. Value is written only on
    // success.
    qint32 small = 0;
    if (Converter && Converter->TextToInteger(Text, small) == DC_OK) {
        Value = small;
        return true;
    }
    QString plain = Text.trimmed();
    // Grouping has to go before parsing, since toLongLong accepts plain digits only: with a comma
    // as separator, "3,000,000,000" becomes 3000000000, which is beyond 32 bits but fits here.
    plain.remove(FormatSettings().ThousandSeparator);
    // When the separator is a no-break space, users will usually type an ordinary blank instead,
    // so that is accepted as grouping too.
    if (FormatSettings().ThousandSeparator == QChar(0xA0))
        plain.remove(QLatin1Char(' '));
    // A blank still inside the text at this point was not a grouping character, so "12 5" is
    // refused under a comma separator instead of being joined to 125.
    if (plain.isEmpty() || plain.contains(QLatin1Char(' ')))
        return false;
    bool ok = false;
    const qint64 v = plain.toLongLong(&ok);
    if (ok)
        Value = v;
    return ok;
}

} // namespace

// Interval must not be null and must outlive the dialog: it is read here, written by btOKClick and
// not owned. Application may be null; the language manager and converter then stay empty, and
// ReadBound refuses the number types that depend on the converter.
TNewIntervalF::TNewIntervalF(QWidget *Owner, IZnackyDBFApplication *Application, TColumnIntervalDef_ *Interval)
    : QDialog(Owner), FInterval(Interval)
{
    setObjectName(QStringLiteral("TNewIntervalF"));
    if (Application) {
        FLanguageManager = Application->LanguageManager();
        FConverter = Application->DataConverter();
    }
    // Builds one side of the dialog. The widget pointers are taken by reference, so the calls
    // below fill the members themselves, and both sides get the same layout and order.
    const auto side = [this](QGroupBox *&Box, const char *BoxName, QLabel *&Title, const char *TitleName,
                             QCheckBox *&Close, const char *CloseName, QCheckBox *&Extreme, const char *ExtremeName,
                             QLabel *&ValueLabel, const char *ValueLabelName, QLineEdit *&Edit, const char *EditName) {
        Box = new QGroupBox(this);
        Box->setObjectName(QLatin1String(BoxName));
        Title = new QLabel(Box);
        Title->setObjectName(QLatin1String(TitleName));
        Close = new QCheckBox(Box);
        Close->setObjectName(QLatin1String(CloseName));
        Extreme = new QCheckBox(Box);
        Extreme->setObjectName(QLatin1String(ExtremeName));
        ValueLabel = new QLabel(Box);
        ValueLabel->setObjectName(QLatin1String(ValueLabelName));
        Edit = new QLineEdit(Box);
        Edit->setObjectName(QLatin1String(EditName));
        ValueLabel->setBuddy(Edit);
        auto *layout = new QVBoxLayout(Box);
        layout->addWidget(Title);
        layout->addWidget(Close);
        layout->addWidget(Extreme);
        layout->addWidget(ValueLabel);
        layout->addWidget(Edit);
    };
    side(gbLeft, "gbLeft", laLeft, "laLeft", cbLeftClose, "cbLeftClose", cbLeftIsMin, "cbLeftIsMin", laLeftValue,
         "laLeftValue", eLeftValue, "eLeftValue");
    side(gbRight, "gbRight", laRight, "laRight", cbRightClose, "cbRightClose", cbRightIsMax, "cbRightIsMax",
         laRightValue, "laRightValue", eRightValue, "eRightValue");
    auto *sides = new QHBoxLayout;
    sides->addWidget(gbLeft);
    sides->addWidget(gbRight);
    QHBoxLayout *buttons = CreateButtonRow(this, btOK, btCancel, &btHelp);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(sides);
    layout->addLayout(buttons);

    setWindowTitle(Text(QStringLiteral("caZDBFNewIntervalCaption")));
    laLeft->setText(Text(QStringLiteral("caZDBFNewIntervalLeft")));
    cbLeftClose->setText(Text(QStringLiteral("caZDBFNewIntervalLeftClose")));
    cbLeftIsMin->setText(Text(QStringLiteral("caZDBFNewIntervalLeftIsMin")));
    laLeftValue->setText(Text(QStringLiteral("caZDBFNewIntervalLeftValue")));
    laRight->setText(Text(QStringLiteral("caZDBFNewIntervalRight")));
    cbRightClose->setText(Text(QStringLiteral("caZDBFNewIntervalRightClose")));
    cbRightIsMax->setText(Text(QStringLiteral("caZDBFNewIntervalRightIsMax")));
    laRightValue->setText(Text(QStringLiteral("caZDBFNewIntervalRightValue")));
    btOK->setText(Text(QStringLiteral("btOK")));
    btCancel->setText(Text(QStringLiteral("btCancel")));
    btHelp->setText(Text(QStringLiteral("btHelp")));

    const qint32 type = FInterval->Type;
    // The same codes as the integer and float groups plus 131. For other types, such as 129 and
    // 130, the extreme boxes are disabled and btOKClick ignores their check marks.
    const bool extremes = (type >= 2 && type <= 5) || type == 14 || (type >= 16 && type <= 20) || type == 131;
    cbLeftIsMin->setEnabled(extremes);
    cbRightIsMax->setEnabled(extremes);
    cbLeftIsMin->setChecked(FInterval->LeftIsMin);
    cbLeftClose->setChecked(FInterval->LeftClosed);
    cbRightIsMax->setChecked(FInterval->RightIsMax);
    cbRightClose->setChecked(FInterval->RightClosed);
    eLeftValue->setText(FInterval->GetLeftText(FLanguageManager.get()));
    eRightValue->setText(FInterval->GetRightText(FLanguageManager.get()));
    // The toggled signals are connected further down, so the edits are brought in line with the
    // check boxes by hand here.
    cbLeftIsMinClick();
    cbRightIsMaxClick();

    connect(cbLeftIsMin, &QCheckBox::toggled, this, &TNewIntervalF::cbLeftIsMinClick);
    connect(cbRightIsMax, &QCheckBox::toggled, this, &TNewIntervalF::cbRightIsMaxClick);
    connect(btOK, &QPushButton::clicked, this, &TNewIntervalF::btOKClick);
    connect(btHelp, &QPushButton::clicked, this, [] { ApplicationHelpContext(NewIntervalHelpContext); });
}

QString TNewIntervalF::Text(const QString &Key) const
{
    return ZnackyText(FLanguageManager.get(), Key);
}

namespace {
// The edit of a bound that stands for the extreme is greyed (button face), otherwise white (window).
void SetBoundEditable(QLabel *Label, QLineEdit *Edit, bool Editable)
{
    Label->setEnabled(Editable);
    Edit->setEnabled(Editable);
    // Starts from the application's palette, not the edit's own. Otherwise an edit greyed once
    // would offer its grey as the Base colour when it is enabled again.
    QPalette palette = QApplication::palette(Edit);
    palette.setColor(QPalette::Base, palette.color(Editable ? QPalette::Base : QPalette::Button));
    Edit->setPalette(palette);
}
} // namespace

void TNewIntervalF::cbLeftIsMinClick()
{
    SetBoundEditable(laLeftValue, eLeftValue, !cbLeftIsMin->isChecked());
}

void TNewIntervalF::cbRightIsMaxClick()
{
    SetBoundEditable(laRightValue, eRightValue, !cbRightIsMax->isChecked());
}

// Shared way out for refused input. The message is modal, so the focus is set after it closes and
// the user lands in the edit. Callers must return without setting the modal result, which keeps
// the dialog open.
void TNewIntervalF::Refuse(const QString &Message, QLineEdit *Edit)
{
    MessageDlg(Message, TMsgDlgType::mtError, mbOK);
    Edit->setFocus();
}

// The order of the tests matters: 20 and 19 also satisfy IsIntegerBoundType, so they must be
// caught first or their larger values would be refused. Value is changed only when the text was
// read.
bool TNewIntervalF::ReadBound(QLineEdit *Edit, OleVariant &Value)
{
    const qint32 type = FInterval->Type;
    const QString text = Edit->text();
    // Type 131 has no reading of its own: with Scale 0 it is read as a 64-bit integer, with a
    // positive Scale as a double.
    const bool numericInteger = type == 131 && FInterval->Scale == 0;
    const bool numericDecimals = type == 131 && FInterval->Scale > 0;
    if (type == 20 || numericInteger) {
        qint64 v = 0;
        if (!TextToInt64(FConverter.get(), text, v)) {
            Refuse(FormatMessage(Text(QStringLiteral("msBadIntegerValue")), {text}), Edit);
            return false;
        }
        // The smallest fitting form is stored: 5 becomes an I4, while 3000000000 exceeds
        // 2147483647 and becomes an I8.
        Value = v >= std::numeric_limits<qint32>::min() && v <= std::numeric_limits<qint32>::max()
                    ? OleVariant::FromI4(qint32(v))
                    : OleVariant::FromI8(v);
        return true;
    }
    // Unsigned 32 bits, so values up to 4294967295 are accepted, twice the reach of the signed
    // reading below.
    if (type == 19) {
        quint32 v = 0;
        if (!FConverter || FConverter->TextToCardinal(text, v) != DC_OK) {
            Refuse(FormatMessage(Text(QStringLiteral("msBadIntegerValue")), {text}), Edit);
            return false;
        }
        Value = OleVariant::FromUI4(v);
        return true;
    }
    if (IsIntegerBoundType(type)) {
        qint32 v = 0;
        if (!FConverter || FConverter->TextToInteger(text, v) != DC_OK) {
            Refuse(FormatMessage(Text(QStringLiteral("msBadIntegerValue")), {text}), Edit);
            return false;
        }
        Value = OleVariant::FromI4(v);
        return true;
    }
    if (IsFloatBoundType(type) || numericDecimals) {
        double v = 0;
        if (!FConverter || FConverter->TextToDouble(text, v) != DC_OK) {
            Refuse(FormatMessage(Text(QStringLiteral("msBadNumberValue")), {text}), Edit);
            return false;
        }
        Value = OleVariant::FromDouble(v);
        return true;
    }
    // Text bounds are taken exactly as typed, including blanks at either end.
    if (type == 129 || type == 130) {
        Value = OleVariant::FromString(text);
        return true;
    }
    return true; // the bounds of other types stay as they are
}

void TNewIntervalF::btOKClick()
{
    const qint32 type = FInterval->Type;
    // A box can be checked yet disabled when the interval carries the flag for a type without
    // extremes, so both states are asked.
    const bool leftIsMin = cbLeftIsMin->isEnabled() && cbLeftIsMin->isChecked();
    const bool rightIsMax = cbRightIsMax->isEnabled() && cbRightIsMax->isChecked();
    if (!leftIsMin && eLeftValue->text().isEmpty()) {
        Refuse(Text(QStringLiteral("msZDBFNewIntervalNoLeftValue")), eLeftValue);
        return;
    }
    if (!rightIsMax && eRightValue->text().isEmpty()) {
        Refuse(Text(QStringLiteral("msZDBFNewIntervalNoRightValue")), eRightValue);
        return;
    }
    // Types for which the values and extreme flags are written back. For the others only the
    // closed flags change, although an empty edit is still refused above.
    const bool stored = IsIntegerBoundType(type) || IsFloatBoundType(type) || type == 131 || type == 129
                        || type == 130;
    // Both bounds are read into locals, so a refused right bound leaves the interval without a
    // half-written left one.
    OleVariant left = FInterval->LeftValue, right = FInterval->RightValue;
    if (stored) {
        if (!leftIsMin && !ReadBound(eLeftValue, left))
            return;
        if (!rightIsMax && !ReadBound(eRightValue, right))
            return;
    }
    // The extremes of a NUMERIC type with more digits than a number holds cannot be given.
    if (leftIsMin || rightIsMax) {
        // The results are dropped; the calls are made only for the EConvertError they may throw.
        // This has to happen before the first write to the interval.
        try {
            if (leftIsMin)
                MinValueOfType(type, FInterval->Precision, FInterval->Scale);
            if (rightIsMax)
                MaxValueOfType(type, FInterval->Precision, FInterval->Scale);
        } catch (const EConvertError &e) {
            Refuse(e.Message(), leftIsMin ? eLeftValue : eRightValue);
            return;
        }
    }
    if (stored) {
        // An extreme stands on a bound that holds a number; a bound of another kind (only from a hand-edited
        // file) is given the number 0 first.
        if (leftIsMin) {
            if (!FInterval->SetLeftIsMin(true)) {
                FInterval->LeftValue = OleVariant::FromUI1(0);
                FInterval->SetLeftIsMin(true);
            }
        } else {
            // The flag is cleared together with storing the typed value, so the bound no longer
            // counts as the extreme.
            FInterval->LeftIsMin = false;
            FInterval->LeftValue = left;
        }
        if (rightIsMax) {
            if (!FInterval->SetRightIsMax(true)) {
                FInterval->RightValue = OleVariant::FromUI1(1);
                FInterval->SetRightIsMax(true);
            }
        } else {
            FInterval->RightIsMax = false;
            FInterval->RightValue = right;
        }
    }
    FInterval->LeftClosed = cbLeftClose->isChecked();
    FInterval->RightClosed = cbRightClose->isChecked();
    SetModalResult(this, mrOk);
}

bool EditIntervalDefByDialog(QWidget *Owner, IZnackyDBFApplication *Application, TColumnIntervalDef_ *Interval)
{
    if (!Interval)
        return false;
    // The dialog works on a copy, so that Cancel leaves the interval as it was.
    TColumnIntervalDef_ work;
    work.Assign(*Interval);
    // The form keeps a pointer to work, so work is declared first and is destroyed after the form.
    auto form = std::make_unique<TNewIntervalF>(Owner, Application, &work);
    if (ShowModal(form.get()) != mrOk)
        return false;
    Interval->Assign(work);
    return true;
}
