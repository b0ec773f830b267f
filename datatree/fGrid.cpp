/*
 * Edits a grid's origin, cell sizes and coordinate system in a modal dialog and hands the values
 * back through reference parameters. Both Show functions build a TGridF, fill it with SetValues,
 * run it and read it with GetValues. Numbers pass through the DataConvert object in both
 * directions, while the coordinate system is kept as an id on eCoord, with only its name visible.
 * OK closes the form only once Validate accepts the four fields; the by-cursor button closes it
 * unchecked with a modal result of its own. The new-grid function accepts both results, the edit
 * function only OK.
 */
#include "datatree/fGrid.h"

#include "datatree/uDataTreeHost.h"
#include "foundation/uHTMLHelpHook.h"
#include "outside/uMRCoClasses.h"
#include "outside/uMRVrtKey.h"
#include "platform/uMessageBus.h"
#include "platform/uModalRunner.h"
#include "platform/uSysUtils.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace {
constexpr qint32 GridHelpContext = 2090;
}

TGridF::TGridF(QWidget *Owner, IDataTreeHost *Application, IMRLanguageManager *GivenLanguageManager)
    : TFormEx(Owner), Application(Application), DataConvert(CoDataConvertMR::Create())
{
    // With an application its language manager is used and the given one is not looked at. In this
    // body the name Application means the parameter; the click handlers use the member through
    // this.
    LanguageManager = Application ? Application->LanguageManager() : ComPtr<IMRLanguageManager>(GivenLanguageManager);
    setObjectName(QStringLiteral("GridF"));
    setWindowTitle(QStringLiteral("GridF"));
    const auto label = [this](const char *Name) {
        auto *result = new QLabel(QString::fromLatin1(Name), this);
        result->setObjectName(QString::fromLatin1(Name));
        return result;
    };
    const auto edit = [this](const char *Name) {
        auto *result = new QLineEdit(this);
        result->setObjectName(QString::fromLatin1(Name));
        return result;
    };
    const auto button = [this](const char *Name, const QString &Text) {
        auto *result = new QPushButton(Text, this);
        result->setObjectName(QString::fromLatin1(Name));
        return result;
    };
    const auto keyboard = [this](const char *Name) {
        auto *result = new QToolButton(this);
        result->setObjectName(QString::fromLatin1(Name));
        result->setText(QStringLiteral("⌨"));
        return result;
    };
    laOrigin = label("laOrigin");
    laVOrigin = label("laVOrigin");
    laHOrigin = label("laHOrigin");
    laSize = label("laSize");
    laVSize = label("laVSize");
    laHSize = label("laHSize");
    laCS = label("laCS");
    eVOrigin = edit("eVOrigin");
    eHOrigin = edit("eHOrigin");
    eVSize = edit("eVSize");
    eHSize = edit("eHSize");
    eCoord = edit("eCoord");
    eCoord->setReadOnly(true);
    btCoord = button("btCoord", QStringLiteral("..."));
    btCur = button("btCur", QStringLiteral("btGFByCursor"));
    btOK = button("btOK", QStringLiteral("btOK"));
    btOK->setDefault(true);
    btCancel = button("btCancel", QStringLiteral("btCancel"));
    btHelp = button("btHelp", QStringLiteral("btHelp"));
    sb1 = keyboard("sb1");
    SpeedButton1 = keyboard("SpeedButton1");
    SpeedButton2 = keyboard("SpeedButton2");
    SpeedButton3 = keyboard("SpeedButton3");

    auto *grid = new QGridLayout;
    grid->addWidget(laOrigin, 0, 0, 1, 3);
    grid->addWidget(laVOrigin, 1, 0);
    grid->addWidget(eVOrigin, 1, 1);
    grid->addWidget(sb1, 1, 2);
    grid->addWidget(laHOrigin, 2, 0);
    grid->addWidget(eHOrigin, 2, 1);
    grid->addWidget(SpeedButton1, 2, 2);
    grid->addWidget(laSize, 3, 0, 1, 3);
    grid->addWidget(laVSize, 4, 0);
    grid->addWidget(eVSize, 4, 1);
    grid->addWidget(SpeedButton2, 4, 2);
    grid->addWidget(laHSize, 5, 0);
    grid->addWidget(eHSize, 5, 1);
    grid->addWidget(SpeedButton3, 5, 2);
    grid->addWidget(laCS, 6, 0);
    grid->addWidget(eCoord, 6, 1);
    grid->addWidget(btCoord, 6, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btCur);
    buttons->addStretch();
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);
    buttons->addWidget(btHelp);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    SetHelpContext(this, GridHelpContext);
    // This has to come after all widgets are created, because findChildren returns only those that
    // already exist.
    for (QWidget *child : findChildren<QWidget *>())
        SetHelpContext(child, GridHelpContext);

    btOK->setText(Lang("btOK"));
    btCancel->setText(Lang("btCancel"));
    btHelp->setText(Lang("btHelp"));
    setWindowTitle(Lang("caGFCaptionNewGrid"));
    laOrigin->setText(Lang("caGFOrigin"));
    laVOrigin->setText(Lang("caGFVOrigin"));
    laHOrigin->setText(Lang("caGFHOrigin"));
    laSize->setText(Lang("caGFSize"));
    laVSize->setText(Lang("caGFVSize"));
    laHSize->setText(Lang("caGFHSize"));
    btCur->setText(Lang("btGFByCursor"));
    laCS->setText(Lang("caGFCoordSys"));
    // The starting values are origin 0, 0, size 100 by 100 and no coordinate system. The Show
    // functions overwrite them before the dialog is run.
    SetValues(0, 0, 100, 100, 0);

    // A failed check leaves the dialog open, with the field to correct focused.
    connect(btOK, &QPushButton::clicked, this, [this] {
        if (Validate())
            SetModalResult(this, mrOk);
    });
    connect(btCancel, &QPushButton::clicked, this, [this] { SetModalResult(this, mrCancel); });
    connect(btCur, &QPushButton::clicked, this, [this] { SetModalResult(this, mrGridByCursor); });
    connect(btHelp, &QPushButton::clicked, this, [] { ApplicationHelpContext(GridHelpContext); });
    // The chooser starts from the current id. A failed call or a result of 0 or less keeps the
    // coordinate system already shown.
    connect(btCoord, &QPushButton::clicked, this, [this] {
        IMirelKernel *kernel = this->Application ? this->Application->Kernel() : nullptr;
        qint32 chosen = 0;
        if (kernel && SUCCEEDED(kernel->coordSysDialog(WidgetHandle(this), CSID(), chosen)) && chosen > 0)
            SetCSID(chosen);
    });
    const std::pair<QToolButton *, QLineEdit *> keyboards[] = {
        {sb1, eVOrigin}, {SpeedButton1, eHOrigin}, {SpeedButton2, eVSize}, {SpeedButton3, eHSize}};
    // The pointer to the edit is copied into the handler, since the loop variable is gone by the
    // time of a click. The edit gets the focus before the keyboard is shown, so that the keys go
    // to the field next to the button.
    for (const auto &keyboard : keyboards)
        connect(keyboard.first, &QToolButton::clicked, this, [this, target = keyboard.second] {
            target->setFocus();
            vrtShowKbrd(WidgetHandle(this), 2);
        });
}

TGridF::~TGridF() { DataConvert = {}; }

QString TGridF::Lang(const char *Key) const
{
    const QString key = QString::fromLatin1(Key);
    return LanguageManager ? LanguageManager->getText(key) : key;
}

// Numbers are shown with 3 decimals. Without a converter, or when it fails, Qt formats the number
// instead: 12.5 becomes "12.500".
QString TGridF::NumberText(double Value) const
{
    QString text;
    if (!DataConvert || DataConvert->NumberToText(Value, 3, text) != DC_OK)
        text = QString::number(Value, 'f', 3);
    return text;
}

// Unlike NumberText this has no fallback: without a converter every text is refused. Infinity and
// NaN are refused too, but only after Value has been written, so the callers pass local variables.
bool TGridF::ToNumber(const QString &Text, double &Value) const
{
    return DataConvert && DataConvert->TextToDouble(Text, Value) == DC_OK && std::isfinite(Value);
}

// A tag that was never set reads as 0.
qint32 TGridF::CSID() const { return eCoord->property("tag").toInt(); }

// The id is stored even when no kernel or manager is there to name it; the edit is then empty
// although CSID returns the new value.
void TGridF::SetCSID(qint32 Value)
{
    eCoord->setProperty("tag", Value);
    QString name;
    IMirelKernel *kernel = Application ? Application->Kernel() : nullptr;
    if (const ComPtr<IMRCSManager> manager = kernel ? kernel->csManager() : ComPtr<IMRCSManager>())
        name = manager->csName(Value);
    eCoord->setText(name);
}

// The sign of a size is lost here: -50 is shown as 50 and read back as 50. The order is horizontal
// before vertical, the reverse of the order on the form.
void TGridF::SetValues(double HOrigin, double VOrigin, double HSize, double VSize, qint32 Value)
{
    eHOrigin->setText(NumberText(HOrigin));
    eVOrigin->setText(NumberText(VOrigin));
    eHSize->setText(NumberText(std::fabs(HSize)));
    eVSize->setText(NumberText(std::fabs(VSize)));
    SetCSID(Value);
}

// The four numbers are taken over together or not at all. They are converted into locals first, so
// with "10", "20", "abc" and "5" in the fields the caller keeps all four of its old values. The id
// cannot fail and is written in either case.
bool TGridF::GetValues(double &HOrigin, double &VOrigin, double &HSize, double &VSize, qint32 &Value) const
{
    double h = HOrigin, v = VOrigin, hs = HSize, vs = VSize;
    const bool ok = ToNumber(eHOrigin->text(), h) && ToNumber(eVOrigin->text(), v) && ToNumber(eHSize->text(), hs)
                    && ToNumber(eVSize->text(), vs);
    if (ok) {
        HOrigin = h;
        VOrigin = v;
        HSize = hs;
        VSize = vs;
    }
    Value = CSID();
    return ok;
}

// Checks the fields from the top of the form down and stops at the first failure, so the user gets
// one message at a time.
bool TGridF::Validate()
{
    // Returns false in every case, so a check can report the problem and fail in one statement.
    const auto refuse = [this](QLineEdit *Edit, const QString &Text) {
        Beep();
        MessageBox(this, Text, QString(), MB_ICONERROR);
        Edit->setFocus();
        Edit->selectAll();
        return false;
    };
    const auto number = [&](QLineEdit *Edit, double &Value) {
        if (ToNumber(Edit->text(), Value))
            return true;
        refuse(Edit, FormatMessage(Lang("msBadNumberValue"), {Edit->text()}));
        return false;
    };
    // A size must be a number and above zero: 0.001 passes, 0 and -5 are refused. Text that is not
    // a number gets the message of the number check instead.
    const auto positive = [&](QLineEdit *Edit, const char *What) {
        double value = 0;
        if (!number(Edit, value))
            return false;
        if (value > 0)
            return true;
        return refuse(Edit, FormatMessage(Lang("msGFBadPlusNumber"), {Lang(What)}));
    };
    // The converted values are dropped here; GetValues converts the texts again after the dialog
    // closes.
    double value = 0;
    return number(eVOrigin, value) && number(eHOrigin, value) && positive(eVSize, "msGFHeight")
           && positive(eHSize, "msGFWidth");
}

namespace {
// Falls back to the application's main form when the caller names no owner; without an application
// the dialog has no owner.
QWidget *GridOwner(QWidget *Owner, IDataTreeHost *Application)
{
    return Owner ? Owner : (Application ? Application->GetMainForm() : nullptr);
}
} // namespace

// On cancel the caller's numbers and coordinate system stay as they were; only ByCursor is
// written, as false.
bool ShowNewGridDialog(QWidget *Owner, IDataTreeHost *Application, double &HOrigin, double &VOrigin, double &HSize,
                       double &VSize, qint32 &CSID, bool &ByCursor, IMRLanguageManager *LanguageManager)
{
    ByCursor = false;
    TGridF form(GridOwner(Owner, Application), Application, LanguageManager);
    form.SetValues(HOrigin, VOrigin, HSize, VSize, CSID);
    // The by-cursor button is usable only while a map window is active.
    form.btCur->setEnabled(Application && Application->ActiveMapWindow());
    const int result = ShowModal(&form);
    if (result != mrOk && result != mrGridByCursor)
        return false;
    // By cursor without validation: a field that does not convert keeps the value given.
    form.GetValues(HOrigin, VOrigin, HSize, VSize, CSID);
    ByCursor = result == mrGridByCursor;
    return true;
}

// The coordinate system is shown but disabled, so the id read back is the one passed in. A
// negative size comes back positive, because SetValues shows absolute values.
bool ShowEditGridDialog(QWidget *Owner, IDataTreeHost *Application, double &HOrigin, double &VOrigin, double &HSize,
                        double &VSize, qint32 &CSID, IMRLanguageManager *LanguageManager)
{
    TGridF form(GridOwner(Owner, Application), Application, LanguageManager);
    form.SetValues(HOrigin, VOrigin, HSize, VSize, CSID);
    form.btCur->hide();
    form.laCS->setEnabled(false);
    form.eCoord->setEnabled(false);
    form.btCoord->setEnabled(false);
    if (ShowModal(&form) != mrOk)
        return false;
    return form.GetValues(HOrigin, VOrigin, HSize, VSize, CSID);
}
