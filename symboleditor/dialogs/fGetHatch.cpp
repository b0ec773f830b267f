/*
 * Picks a hatch style from a table of swatches, along with its background and foreground colours.
 * EditHatchStyle copies the caller's values into the form, runs it and copies them back only on
 * OK, so colours changed before a cancel are dropped. The swatches are painted from the form's two
 * colours, which is why a colour change repaints the table as well as its button. A cell's index
 * in the table is the hatch style number itself.
 */
#include "symboleditor/dialogs/fGetHatch.h"

#include "foundation/ColorTable.h"
#include "foundation/uPaintTools.h"
#include "foundation/uSysColors.h"
#include "platform/uModalRunner.h"
#include "platform/uPlatformLog.h"
#include "symboleditor/dialogs/fGetColor.h"
#include "symboleditor/dialogs/uDialogTools.h"
#include "symbolmodel/uSymRender.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

TGetHatchF::TGetHatchF(QWidget *Owner)
    : TFormEx(Owner ? Owner->window() : nullptr)
{
    setObjectName(QStringLiteral("GetHatchF"));
    laHatch = new QLabel(this);
    laHatch->setObjectName(QStringLiteral("laHatch"));
    ctHatch = new TColorTable(this);
    ctHatch->setObjectName(QStringLiteral("ctHatch"));
    ctHatch->SetColCount(7);
    ctHatch->SetItemHeight(50);
    ctHatch->SetBorderStyle(bsNone);
    ctHatch->SetColor(clBtnFace);
    // The cells carry no data. One is added per style, so that the index passed to the draw
    // callback can be used directly as the style.
    for (int i = 0; i < HATCH_STYLE_COUNT; ++i)
        ctHatch->Items()->Add();
    // The table shows four rows of 50 pixels. In seven columns 53 styles take eight rows, so the
    // rest is reached by scrolling.
    ctHatch->setFixedSize(7 * 56, 4 * 50 + 8);
    ctHatch->OnDrawColorItem = [this](QPainter *Canvas, const QRect &R, bool Selected, bool, int Index) {
        ctHatchDrawColorItem(*Canvas, R, Selected, Index);
    };
    laBClr = new QLabel(this);
    laBClr->setObjectName(QStringLiteral("laBClr"));
    laFClr = new QLabel(this);
    laFClr->setObjectName(QStringLiteral("laFClr"));
    btBcg = new QPushButton(this);
    btBcg->setObjectName(QStringLiteral("btBcg"));
    btFrg = new QPushButton(this);
    btFrg->setObjectName(QStringLiteral("btFrg"));
    for (QPushButton *b : {btBcg, btFrg}) {
        b->setFixedSize(60, 25);
        b->setAutoDefault(false);
    }
    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    btOK = new QPushButton(this);
    btOK->setObjectName(QStringLiteral("btOK"));
    // Enter confirms the dialog; the other buttons give up auto-default so that they do not take
    // over that role when focused.
    btOK->setDefault(true);
    btCancel = new QPushButton(this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    btCancel->setAutoDefault(false);
    btHelp = new QPushButton(this);
    btHelp->setObjectName(QStringLiteral("btHelp"));
    btHelp->setAutoDefault(false);

    auto *colours = new QHBoxLayout;
    colours->addWidget(laBClr);
    colours->addWidget(btBcg);
    colours->addSpacing(16);
    colours->addWidget(laFClr);
    colours->addWidget(btFrg);
    colours->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);
    buttons->addWidget(btHelp);
    auto *main = new QVBoxLayout(this);
    main->addWidget(laHatch);
    main->addWidget(ctHatch);
    main->addLayout(colours);
    main->addWidget(Bevel1);
    main->addLayout(buttons);
    main->setSizeConstraint(QLayout::SetFixedSize);

    connect(btBcg, &QPushButton::clicked, this, [this] { btBcgClick(); });
    connect(btFrg, &QPushButton::clicked, this, [this] { btFrgClick(); });
    connect(btOK, &QPushButton::clicked, this, [this] { SetModalResult(this, mrOk); });
    connect(btCancel, &QPushButton::clicked, this, [this] { SetModalResult(this, mrCancel); });
}

// A style without a cell is logged and otherwise ignored, so the dialog still opens. OK then has
// no effect until the user picks a cell.
void TGetHatchF::SelectHatch(qint32 Hatch)
{
    try {
        ctHatch->SetSelectedItem(ctHatch->Items()->GetItem(Hatch));
    } catch (const Exception &) {
        // a style outside the table selects no cell
        DebugLogException(QStringLiteral("TGetHatchF.SelectHatch"));
    }
}

qint32 TGetHatchF::SelectedHatch() const
{
    TColorItem *item = ctHatch->SelectedItem();
    return item ? item->Index() : -1;
}

void TGetHatchF::PaintButtons()
{
    PaintColorButton(btBcg, FBcgColor);
    PaintColorButton(btFrg, FFrgColor);
}

void TGetHatchF::ApplyLanguage()
{
    ApplyCaption(FLanguage, this, QStringLiteral("caGLRGetHatchCaption"));
    ApplyText(FLanguage, btOK, QStringLiteral("btOK"));
    ApplyText(FLanguage, btCancel, QStringLiteral("btCancel"));
    ApplyText(FLanguage, btHelp, QStringLiteral("btHelp"));
    ApplyText(FLanguage, laHatch, QStringLiteral("caSymLibHatch"));
    ApplyText(FLanguage, laBClr, QStringLiteral("caSymLibBcg"));
    ApplyText(FLanguage, laFClr, QStringLiteral("caSymLibFrg"));
}

void TGetHatchF::btBcgClick()
{
    if (!EditARGBColor(this, FBcgColor, FLanguage, 0))
        return;
    PaintColorButton(btBcg, FBcgColor);
    // All swatches are drawn in both colours, so the whole table is repainted and not just the
    // selected cell.
    ctHatch->viewport()->update();
}

void TGetHatchF::btFrgClick()
{
    if (!EditARGBColor(this, FFrgColor, FLanguage, 0))
        return;
    PaintColorButton(btFrg, FFrgColor);
    ctHatch->viewport()->update();
}

// OK without a selected cell is ignored here, which keeps EditHatchStyle from returning -1 as a
// style. Other results close the dialog as usual.
void TGetHatchF::done(int Result)
{
    if (Result == mrOk && SelectedHatch() < 0)
        return;
    TFormEx::done(Result);
}

// Draws the frame first, then the hatch inside S, then for a selected cell a tint over both.
void TGetHatchF::ctHatchDrawColorItem(QPainter &Canvas, const QRect &R, bool Selected, int Index)
{
    QRect S;
    if (Selected) {
        Canvas.setPen(QPen(ColorToQColor(clHighlight), 2));
        Canvas.setBrush(ColorToQColor(SelectRowColor()));
        Canvas.drawRect(R.adjusted(1, 1, -1, -1));
        // The inset leaves the two-pixel frame and a strip of row colour visible around the hatch.
        // In a cell of 56 by 50 pixels the hatch covers x 4 to 50 and y 4 to 44.
        S = QRect(QPoint(R.left() + 4, R.top() + 4), QPoint(R.right() - 5, R.bottom() - 5));
    } else {
        Canvas.fillRect(R, ColorToQColor(clWindow));
        DrawEdge(Canvas, R, bdrSunkenOuter);
        S = R.translated(1, 1);
    }
    Canvas.fillRect(S, MakeHatchBrush(Index, FFrgColor, FBcgColor));
    if (Selected) {
        QColor c = ColorToQColor(clHighlight);
        // An alpha of 50 out of 255 tints the cell by about a fifth, so the hatch below stays
        // recognisable.
        c.setAlpha(50);
        Canvas.fillRect(R, c);
    }
}

bool EditHatchStyle(QWidget *Owner, quint32 &BcgColor, quint32 &FrgColor, qint32 &Hatch,
                    IMRLanguageManager *Language)
{
    TGetHatchF form(Owner);
    // The colours must be set before PaintButtons and the language before ApplyLanguage, as both
    // read them from the form.
    form.FBcgColor = BcgColor;
    form.FFrgColor = FrgColor;
    form.FHatch = Hatch;
    form.FLanguage = Language;
    form.SelectHatch(Hatch);
    form.PaintButtons();
    form.ApplyLanguage();
    if (ShowModal(&form) != mrOk)
        return false;
    BcgColor = form.FBcgColor;
    FrgColor = form.FFrgColor;
    // done has already refused an OK without a selection, so this is the index of a real cell.
    Hatch = form.SelectedHatch();
    return true;
}
