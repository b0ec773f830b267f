/*
 * Lets the user pick a whole percentage on a slider in a modal dialog and paints a highlighted
 * band along the groove up to the chosen value. GetTransparencyByDialog sets the texts and the
 * starting value, shows the form and writes the result back on mrOk alone. While the dialog runs,
 * valueChanged leads to tbTranChange, which keeps the band and the percentage text in step with
 * the slider. The band has its own start and end and does not follow the slider's value by itself.
 */
#include "project/fGetTransparency.h"

#include "foundation/uHTMLHelpHook.h"
#include "platform/uModalRunner.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionSlider>
#include <QVBoxLayout>

namespace {

QString PercentText(int Value)
{
    return QString::number(Value) + QLatin1Char('%');
}

} // namespace

TTrackBarSel::TTrackBarSel(QWidget *Parent)
    : QSlider(Qt::Horizontal, Parent)
{
}

// The start is not compared with the end here; paintEvent draws no band for an empty or reversed
// range.
void TTrackBarSel::SetSelStart(int Value)
{
    if (FSelStart != Value) {
        FSelStart = Value;
        update();
    }
}

void TTrackBarSel::SetSelEnd(int Value)
{
    if (FSelEnd != Value) {
        FSelEnd = Value;
        update();
    }
}

void TTrackBarSel::paintEvent(QPaintEvent *Event)
{
    // The base class paints first, as its groove would otherwise cover the band.
    QSlider::paintEvent(Event);
    // The second test also keeps the position formula below from dividing by zero.
    if (FSelEnd <= FSelStart || maximum() <= minimum())
        return;
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    // Maps a value linearly onto the groove's full width. With a range of 0 to 100 and a groove
    // starting at 5 and 200 wide, 25 lands at 5 + 25 * 200 / 100 = 55.
    const auto x = [&](int v) {
        return groove.left() + int(double(v - minimum()) * groove.width() / double(maximum() - minimum()));
    };
    QPainter p(this);
    // A QRect made from two points includes both, so the band is three pixels high around the
    // groove's centre.
    const QRect band(QPoint(x(FSelStart), groove.center().y() - 1), QPoint(x(FSelEnd), groove.center().y() + 1));
    p.fillRect(band, palette().color(QPalette::Highlight));
}

TGetTransparencyF::TGetTransparencyF(QWidget *Owner)
    : TFormEx(Owner ? Owner->window() : nullptr)
{
    setObjectName(QStringLiteral("GetTransparencyF"));
    SetHelpContext(this, GetTransparencyHelpContext);
    // Captions of the form as designed; a language manager replaces them.
    setWindowTitle(QStringLiteral("Transparency"));
    laAct = new QLabel(QStringLiteral("Transparency:"), this);
    laAct->setObjectName(QStringLiteral("laAct"));
    eVal = new QLineEdit(this);
    eVal->setObjectName(QStringLiteral("eVal"));
    eVal->setReadOnly(true);
    eVal->setFrame(false);
    eVal->setFocusPolicy(Qt::NoFocus);
    // Wide enough for the longest text the range can give, plus 12 pixels, so the field keeps its
    // size while the slider moves.
    eVal->setFixedWidth(eVal->fontMetrics().horizontalAdvance(QStringLiteral("100%")) + 12);
    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::StyledPanel);
    Bevel1->setFrameShadow(QFrame::Sunken);
    tbTran = new TTrackBarSel(Bevel1);
    tbTran->setObjectName(QStringLiteral("tbTran"));
    // QSlider holds its value within this range, and the dialog relies on that for starting values
    // outside it.
    tbTran->setRange(0, 100);
    tbTran->setPageStep(10);
    tbTran->setSingleStep(1);
    tbTran->setMinimumWidth(240);
    laMin = new QLabel(QStringLiteral("0%"), Bevel1);
    laMin->setObjectName(QStringLiteral("laMin"));
    laMax = new QLabel(QStringLiteral("100%"), Bevel1);
    laMax->setObjectName(QStringLiteral("laMax"));
    laMax->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    btOK = new QPushButton(QStringLiteral("OK"), this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btOK->setDefault(true);
    btCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    // An auto-default button in a Qt dialog becomes the default when it gets the focus. With this
    // off, Enter stays with btOK.
    btCancel->setAutoDefault(false);
    btHelp = new QPushButton(QStringLiteral("Help"), this);
    btHelp->setObjectName(QStringLiteral("btHelp"));
    btHelp->setAutoDefault(false);

    auto *top = new QHBoxLayout;
    top->addWidget(laAct);
    top->addWidget(eVal);
    top->addStretch(1);
    auto *bevel = new QGridLayout(Bevel1);
    bevel->addWidget(tbTran, 0, 0, 1, 2);
    bevel->addWidget(laMin, 1, 0);
    bevel->addWidget(laMax, 1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);
    buttons->addWidget(btHelp);
    auto *main = new QVBoxLayout(this);
    main->addLayout(top);
    main->addWidget(Bevel1);
    main->addLayout(buttons);
    // The window follows its layout's size hint, so longer translated captions widen it, and the
    // user cannot resize it.
    main->setSizeConstraint(QLayout::SetFixedSize);

    connect(tbTran, &QSlider::valueChanged, this, [this] { tbTranChange(); });
    connect(btOK, &QPushButton::clicked, this, [this] { SetModalResult(this, mrOk); });
    connect(btCancel, &QPushButton::clicked, this, [this] { SetModalResult(this, mrCancel); });
    connect(btHelp, &QPushButton::clicked, this, [this] { btHelpClick(); });
}

void TGetTransparencyF::showEvent(QShowEvent *Event)
{
    TFormEx::showEvent(Event);
    FormActivate();
}

void TGetTransparencyF::FormActivate()
{
    tbTran->setTickPosition(QSlider::TicksBelow);
    // One tick every 10 over 0 to 100 makes 11 ticks.
    tbTran->setTickInterval(10);
}

// Runs on each change of the slider and once directly before the dialog is shown.
void TGetTransparencyF::tbTranChange()
{
    tbTran->SetSelEnd(tbTran->value());
    eVal->setText(PercentText(tbTran->value()));
}

void TGetTransparencyF::btHelpClick()
{
    ApplicationHelpContext(HelpContextOf(this));
}

bool GetTransparencyByDialog(QWidget *Owner, qint32 &Percent, IMRLanguageManager *LanguageManager)
{
    TGetTransparencyF form(Owner);
    form.eVal->setText(PercentText(Percent));
    if (LanguageManager) {
        form.setWindowTitle(LanguageManager->getText(QStringLiteral("caOF_SetTransparency")));
        form.laAct->setText(LanguageManager->getText(QStringLiteral("caOF_SetTransparencyval")));
        form.laMin->setText(LanguageManager->getText(QStringLiteral("caMinTransparency")));
        form.laMax->setText(LanguageManager->getText(QStringLiteral("caMaxTransparency")));
        form.btOK->setText(LanguageManager->getText(QStringLiteral("btOK")));
        form.btCancel->setText(LanguageManager->getText(QStringLiteral("btCancel")));
        form.btHelp->setText(LanguageManager->getText(QStringLiteral("btHelp")));
    }
    // Sets the value before tbTranChange reads it. A new slider stands at 0, so a Percent of 0
    // emits no valueChanged, and the direct call is then what fills in the text and band.
    form.tbTran->setValue(Percent);
    form.tbTran->SetSelStart(0);
    form.tbTranChange(); // a percentage beyond 0..100 shows where the track bar stopped
    // The captions may have changed the size, and the centring below needs the final one.
    form.adjustSize();
    if (Owner) {
        // The owner's frame is in screen coordinates, as move expects for a window. For a centre
        // at (500, 400) and a form of 300 by 200 the corner goes to (350, 300).
        const QRect owner = Owner->window()->frameGeometry();
        form.move(owner.center() - QPoint(form.width() / 2, form.height() / 2));
    }
    if (ShowModal(&form) != mrOk)
        return false;
    // The value comes from the slider, so a Percent that came in as 130 goes back as 100 if the
    // user confirms without moving it.
    Percent = form.tbTran->value();
    return true;
}
