/*
 * Lets the user choose a hatch and its two colours in a modal dialog, where the cells of the hatch
 * table are painted with the colours currently chosen. EditKDGHatch loads the values into the
 * form, shows it and writes them back on mrOk alone. A change on either colour button repaints the
 * table, whose draw callback reads both buttons at that moment, so the cells store no colours. A
 * hatch number is the zero-based index of its cell, and -1 means that no cell is selected.
 */
#include "project/fKDGGetHatch.h"

#include "colour/fColSym.h"
#include "foundation/ButtonsEx.h"
#include "foundation/ColorTable.h"
#include "foundation/uHTMLHelpHook.h"
#include "foundation/uPaintTools.h"
#include "foundation/uSysColors.h"
#include "outsidedraw/uMRKDGDraw.h"
#include "platform/uModalRunner.h"
#include "project/uProjectHost.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Without an application or a language manager the key itself is the text, so a button may read
// "btOK".
QString HatchText(IProjectHost *Application, const QString &Key)
{
    if (Application)
        if (ComPtr<IMRLanguageManager> lm = Application->LanguageManager())
            return lm->getText(Key);
    return Key;
}

} // namespace

void TKDGColorButton::PaintContent(QPainter &Canvas)
{
    // The base class draws the whole button first; the code below replaces the colour rectangle
    // alone, and just for clNone.
    TColorDownButton::PaintContent(Canvas);
    if (Color() != clNone)
        return;
    // The empty swatch over the colour rectangle the base drew.
    const QRect r = ColorButtonColorRect(size(), true);
    Canvas.fillRect(r, ColorToQColor(clBtnFace));
    FrameRect(Canvas, r, cl3DDkShadow);
}

void PrepareKDGColorButton(TColorDownButton *Button, IProjectHost *Application)
{
    Button->setMinimumSize(60, 25);
    Button->setAutoDefault(false);
    // Fills the button's own list with the standard colours; the handler below can add more to it.
    for (TColor c : StandardColors())
        Button->Items()->AddColor(c);
    Button->MoreButtonCaption = HatchText(Application, QStringLiteral("caKDGGetHatchMoreColors"));
    // The handler captures the bare button pointer. It is stored in that same button, so the
    // button has to exist for it to be called.
    Button->OnMoreColorsClick = [Button](QObject *) {
        TColorDialogCall call;
        call.Color = Button->Color();
        if (!ExecuteColorDialog(call))
            return;
        // Picking a colour that is already listed adds no second entry. A new one is added before
        // SetColor, so the list holds it by the time it becomes current.
        if (!Button->Items()->FindByColor(call.Color))
            Button->Items()->AddColor(call.Color);
        Button->SetColor(call.Color);
    };
}

TGetHatchF::TGetHatchF(QWidget *Owner, IProjectHost *Application)
    : TFormEx(Owner ? Owner->window() : nullptr), App(Application)
{
    setObjectName(QStringLiteral("GetHatchF"));
    SetHelpContext(this, KDGSegmentHelpContext);
    setWindowTitle(HatchText(App, QStringLiteral("caKDGGetHatchCaption")));

    laHatch = new QLabel(HatchText(App, QStringLiteral("caKDGGetHatchCaption")), this);
    laHatch->setObjectName(QStringLiteral("laHatch"));
    ctHatch = new TColorTable(this);
    ctHatch->setObjectName(QStringLiteral("ctHatch"));
    ctHatch->SetColCount(7);
    ctHatch->SetItemHeight(38);
    ctHatch->SetBorderStyle(bsNone);
    ctHatch->SetColor(clBtnFace);
    // The items are added without any data: an item's index alone decides which hatch is drawn.
    for (int i = 0; i < KDGHatchCellCount; ++i)
        ctHatch->Items()->Add();
    // 322 by 312 pixels: 7 columns of 46, and 8 rows of 38 with 8 pixels to spare. The 7 and 38
    // repeat the column count and item height set above and have to change with them.
    ctHatch->setFixedSize(7 * 46, 8 * 38 + 8);
    ctHatch->OnDrawColorItem = [this](QPainter *Canvas, const QRect &R, bool Selected, bool, int Index) {
        ctHatchDrawColorItem(*Canvas, R, Selected, Index);
    };

    laBColor = new QLabel(HatchText(App, QStringLiteral("caKDGGetHatchBColor")), this);
    laBColor->setObjectName(QStringLiteral("laBColor"));
    btBColor = new TKDGColorButton(this);
    btBColor->setObjectName(QStringLiteral("btBColor"));
    laFColor = new QLabel(HatchText(App, QStringLiteral("caKDGGetHatchFColor")), this);
    laFColor->setObjectName(QStringLiteral("laFColor"));
    btFColor = new TKDGColorButton(this);
    btFColor->setObjectName(QStringLiteral("btFColor"));
    for (TKDGColorButton *b : {btBColor, btFColor}) {
        PrepareKDGColorButton(b, App);
        // The cells depend on both buttons, so a change on either repaints the table. The update
        // goes to the viewport, where a scrolling widget shows its contents.
        b->OnChangeColor = [this](QObject *) { ctHatch->viewport()->update(); };
    }

    btOK = new QPushButton(HatchText(App, QStringLiteral("btOK")), this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btOK->setDefault(true);
    btCancel = new QPushButton(HatchText(App, QStringLiteral("btCancel")), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    // With auto-default off, Enter stays with btOK even when this button has the focus.
    btCancel->setAutoDefault(false);
    btHelp = new QPushButton(HatchText(App, QStringLiteral("btHelp")), this);
    btHelp->setObjectName(QStringLiteral("btHelp"));
    btHelp->setAutoDefault(false);

    auto *colours = new QHBoxLayout;
    colours->addWidget(laBColor);
    colours->addWidget(btBColor);
    colours->addSpacing(16);
    colours->addWidget(laFColor);
    colours->addWidget(btFColor);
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
    main->addLayout(buttons);
    main->setSizeConstraint(QLayout::SetFixedSize);

    connect(btOK, &QPushButton::clicked, this, [this] { SetModalResult(this, mrOk); });
    connect(btCancel, &QPushButton::clicked, this, [this] { SetModalResult(this, mrCancel); });
    connect(btHelp, &QPushButton::clicked, this, [] { ApplicationHelpContext(KDGSegmentHelpContext); });
}

// Valid numbers run from 0 to one less than the item count. Others, such as -1, clear the
// selection instead of failing.
void TGetHatchF::SelectHatch(qint32 Hatch)
{
    if (Hatch >= 0 && Hatch < ctHatch->Items()->Count())
        ctHatch->SetSelectedItem(ctHatch->Items()->GetItem(Hatch));
    else
        ctHatch->SetSelectedItem(nullptr);
}

qint32 TGetHatchF::SelectedHatch() const
{
    TColorItem *item = ctHatch->SelectedItem();
    return item ? item->Index() : -1;
}

// The frame depends on the selection, and the hatch fills what the frame leaves free. A cell of 46
// by 38 leaves 40 by 32 when selected and 44 by 36 otherwise.
void TGetHatchF::ctHatchDrawColorItem(QPainter &Canvas, const QRect &R, bool Selected, int Index)
{
    QRect swatch;
    if (Selected) {
        Canvas.fillRect(R, ColorToQColor(clWindow));
        FrameRect(Canvas, R, cl3DDkShadow);
        swatch = R.adjusted(3, 3, -3, -3);
    } else {
        Canvas.fillRect(R, ColorToQColor(clBtnFace));
        DrawEdge(Canvas, R, bdrSunkenOuter);
        swatch = R.adjusted(1, 1, -1, -1);
    }
    // Takes the colours from the buttons on each paint, the main colour first and the second
    // colour after it, with the cell's index as the hatch.
    Canvas.fillRect(swatch, KDGSegmentBrush(btBColor->Color(), btFColor->Color(), Index));
}

bool EditKDGHatch(QWidget *Owner, qint32 &Hatch, TColor &MainColor, IProjectHost *Application, TColor &SecondColor)
{
    TGetHatchF form(Owner, Application);
    // MainColor goes to btBColor and SecondColor to btFColor; the lines that write the results
    // back keep the same pairing.
    form.btBColor->SetColor(MainColor);
    form.btFColor->SetColor(SecondColor);
    form.SelectHatch(Hatch);
    // Leaving here keeps all three of the caller's values, since none has been written yet.
    if (ShowModal(&form) != mrOk)
        return false;
    // Opened on a number outside the table and left without a choice: the hatch stays as it was.
    if (form.SelectedHatch() >= 0)
        Hatch = form.SelectedHatch();
    // The colours are taken over on OK even when no hatch is selected.
    MainColor = form.btBColor->Color();
    SecondColor = form.btFColor->Color();
    return true;
}
