/*
 * Builds a form of radio buttons beside a painted preview, and the line cap dialog on top of it.
 * The base class keeps the current choice in FValue: checking a button stores its Tag there and
 * asks for a repaint, and the derived PaintPreview draws with that value. An entry function sets
 * FLanguage and FValue, then calls ShowValue and ApplyLanguage, and leaves the modal run and the
 * write-back to RunLineChoice.
 */
#include "symboleditor/dialogs/fGetLineCap.h"

#include "foundation/uSysColors.h"
#include "platform/uModalRunner.h"
#include "symbolmodel/uSymRender.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cmath>

// Tags and Texts run in parallel by index; a missing text leaves its button blank, because value()
// returns an empty string past the end. No button is checked here, so ShowValue has to follow once
// FValue is set.
TLineChoiceF::TLineChoiceF(QWidget *Owner, const QString &Name, const QList<int> &Tags, const QStringList &Texts)
    : TFormEx(Owner ? Owner->window() : nullptr)
{
    setObjectName(Name);
    laLineCap = new QLabel(this);
    laLineCap->setObjectName(QStringLiteral("laLineCap"));
    laPreview = new QLabel(QStringLiteral("Preview"), this);
    laPreview->setObjectName(QStringLiteral("laPreview"));
    for (QLabel *l : {laLineCap, laPreview}) {
        QFont f = l->font();
        f.setUnderline(true);
        l->setFont(f);
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, ColorToQColor(clHighlight));
        l->setPalette(pal);
    }
    auto *buttonsBox = new QVBoxLayout;
    buttonsBox->addWidget(laLineCap);
    for (int i = 0; i < Tags.size(); ++i) {
        auto *b = new QRadioButton(Texts.value(i), this);
        b->setObjectName(QStringLiteral("tbLineCap%1").arg(i));
        // The value travels with the button, so it need not match the button's position: in the
        // dash cap dialog the second button carries 2.
        b->setProperty("Tag", Tags.at(i));
        // Must not fire before the constructor is through, since the handler repaints by way of
        // imP, which is created further down.
        connect(b, &QRadioButton::toggled, this, [this, b](bool) { tbLineCap0Click(b); });
        Buttons << b;
        buttonsBox->addWidget(b);
    }
    buttonsBox->addStretch(1);
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    static_cast<QFrame *>(Panel1)->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    imP = new TPaintBox(Panel1);
    imP->setObjectName(QStringLiteral("imP"));
    imP->setFixedSize(240, 120);
    auto *panelLayout = new QVBoxLayout(Panel1);
    panelLayout->setContentsMargins(1, 1, 1, 1);
    panelLayout->addWidget(imP);
    // The pure virtual PaintPreview is reached only when the box paints, by which time the derived
    // object is complete. Calling it directly from this constructor would fail.
    imP->OnPaint = [this](QPainter &Canvas) {
        Canvas.fillRect(QRect(0, 0, imP->width(), imP->height()), ColorToQColor(clWindow));
        Canvas.setRenderHint(QPainter::Antialiasing);
        PaintPreview(Canvas, imP->width(), imP->height());
    };
    auto *previewBox = new QVBoxLayout;
    previewBox->addWidget(laPreview);
    previewBox->addWidget(Panel1);
    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameStyle(QFrame::HLine | QFrame::Sunken);

    btOK = new QPushButton(QStringLiteral("OK"), this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btOK->setDefault(true);
    btCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    btCancel->setAutoDefault(false);
    btHelp = new QPushButton(QStringLiteral("Help"), this);
    btHelp->setObjectName(QStringLiteral("btHelp"));
    btHelp->setAutoDefault(false);
    connect(btOK, &QPushButton::clicked, this, [this] { SetModalResult(this, mrOk); });
    connect(btCancel, &QPushButton::clicked, this, [this] { SetModalResult(this, mrCancel); });

    auto *upper = new QHBoxLayout;
    upper->addLayout(buttonsBox);
    upper->addLayout(previewBox);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);
    buttons->addWidget(btHelp);
    auto *main = new QVBoxLayout(this);
    main->addLayout(upper);
    main->addWidget(Bevel1);
    main->addLayout(buttons);
    // Lets the form's size follow its contents, so translated texts of other lengths still fit.
    main->setSizeConstraint(QLayout::SetFixedSize);
}

// Checking a button emits toggled, so this also runs tbLineCap0Click and requests a repaint.
void TLineChoiceF::ShowValue()
{
    for (QRadioButton *b : Buttons) {
        if (b->property("Tag").toInt() == FValue) {
            b->setChecked(true);
            return;
        }
    }
    // Each dialog built on this form has a button with Tag 2, so the fallback finds one. A dash
    // cap of 1, for example, has no button and becomes 2, and OK then returns 2 even if the user
    // clicked nothing.
    FValue = 2;
    for (QRadioButton *b : Buttons)
        if (b->property("Tag").toInt() == 2)
            b->setChecked(true);
}

// ButtonKeys must be in the order of the buttons. Buttons beyond the end of the list keep their
// constructor texts, and surplus keys are ignored.
void TLineChoiceF::ApplyLanguage(const QString &CaptionKey, const QString &LabelKey, const QStringList &ButtonKeys)
{
    if (!FLanguage)
        return;
    ApplyCaption(FLanguage, this, CaptionKey);
    ApplyText(FLanguage, laLineCap, LabelKey);
    ApplyText(FLanguage, laPreview, QStringLiteral("caSymLibPreview"));
    for (int i = 0; i < Buttons.size() && i < ButtonKeys.size(); ++i)
        ApplyText(FLanguage, Buttons.at(i), ButtonKeys.at(i));
    ApplyText(FLanguage, btOK, QStringLiteral("btOK"));
    ApplyText(FLanguage, btCancel, QStringLiteral("btCancel"));
    ApplyText(FLanguage, btHelp, QStringLiteral("btHelp"));
}

// A change of choice toggles two buttons, the one released and the one checked. Only the checked
// one may set FValue, or the result would depend on the order of the signals.
void TLineChoiceF::tbLineCap0Click(QRadioButton *Sender)
{
    if (!Sender->isChecked())
        return;
    FValue = Sender->property("Tag").toInt();
    RefreshPreview();
}

// update() only schedules the paint, so several changes in a row can end in one repaint that uses
// the last FValue.
void TLineChoiceF::RefreshPreview()
{
    imP->update();
}

QImage TLineChoiceF::PreviewImage()
{
    return imP->Grab();
}

QColor TLineChoiceF::PreviewColor()
{
    QColor c = ColorToQColor(clActiveCaption);
    c.setAlpha(255);
    return c;
}

// Value is written only on OK, so a cancelled dialog leaves it alone, even where ShowValue
// replaced an unknown value in the form.
int RunLineChoice(TLineChoiceF &Form, qint32 &Value)
{
    const int result = ShowModal(&Form);
    if (result == mrOk)
        Value = Form.FValue;
    return result;
}

// ---------------------------------------------------------------------------------------------------------------

TGetLineCapF::TGetLineCapF(QWidget *Owner)
    : TLineChoiceF(Owner, QStringLiteral("GetLineCapF"), {0, 1, 2, 3},
                   {QStringLiteral("Flat"), QStringLiteral("Square"), QStringLiteral("Round"),
                    QStringLiteral("Triangle")})
{
    setWindowTitle(QStringLiteral("Line Cap"));
    laLineCap->setText(QStringLiteral("Line cap"));
}

// Paints in three layers: the thick line with the chosen cap, a darker mark over each cap, and a
// thin line on top. In the 240 x 120 box the line runs from x = 35 to 205 at y = 60, and half the
// pen width of 35 puts the outer edge of the marks at 17.5 and 222.5.
void TGetLineCapF::PaintPreview(QPainter &Canvas, double W, double H)
{
    const QColor c = PreviewColor();
    TSymPen thick;
    thick.Brush = QBrush(c);
    thick.Width = 35;
    thick.StartCap = FValue;
    thick.EndCap = FValue;
    DrawPenLine(Canvas, thick, QPointF(35, H / 2), QPointF(W - 35, H / 2));

    // Three quarters of each channel gives a darker shade of the same colour: 200 becomes 150.
    const QColor mark(qRound(c.red() * 0.75), qRound(c.green() * 0.75), qRound(c.blue() * 0.75));
    Canvas.setPen(Qt::NoPen);
    Canvas.setBrush(mark);
    // The marks for 1 and 2 are centred on the line's end points and so overlap the line as well.
    // A flat cap, 0, adds nothing beyond the end and gets no mark.
    switch (FValue) {
    case 1:
        Canvas.drawRect(QRectF(17.5, H / 2 - 17.5, 35, 35));
        Canvas.drawRect(QRectF(W - 52.5, H / 2 - 17.5, 35, 35));
        break;
    case 2:
        Canvas.drawEllipse(QRectF(17.5, H / 2 - 18.5, 35, 36));
        Canvas.drawEllipse(QRectF(W - 52.5, H / 2 - 18.5, 35, 36));
        break;
    case 3: {
        // The tip lies half a pen width outside the end point and the base stands on it, so the
        // triangle covers only the part beyond the line.
        const QPointF left[3] = {{17.5, H / 2}, {35, H / 2 - 17.5}, {35, H / 2 + 17.5}};
        const QPointF right[3] = {{W - 17.5, H / 2}, {W - 35, H / 2 - 17.5}, {W - 35, H / 2 + 17.5}};
        Canvas.drawPolygon(left, 3);
        Canvas.drawPolygon(right, 3);
        break;
    }
    default: break;
    }
    // Shows where the line itself ends, whatever the cap adds. The flat cap matters: another style
    // would lengthen this line past the end points too.
    QPen thin(ColorToQColor(cl3DDkShadow), 2);
    thin.setCapStyle(Qt::FlatCap);
    Canvas.setPen(thin);
    Canvas.drawLine(QPointF(35, H / 2), QPointF(W - 35, H / 2));
}

// FValue has to be set before ShowValue, which picks the button from it. The text keys follow the
// order of the Tags given in the constructor.
bool EditLineCap(QWidget *Owner, qint32 &Value, IMRLanguageManager *Language)
{
    TGetLineCapF form(Owner);
    form.FLanguage = Language;
    form.FValue = Value;
    form.ShowValue();
    form.ApplyLanguage(QStringLiteral("shGlyEditGetLineCapCaption"), QStringLiteral("shGlyEditGetLineCapKind"),
                       {QStringLiteral("caSymLibLinecap0"), QStringLiteral("caSymLibLinecap1"),
                        QStringLiteral("caSymLibLinecap2"), QStringLiteral("caSymLibLinecap3")});
    return RunLineChoice(form, Value) == mrOk;
}
