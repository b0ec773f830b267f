/*
 * Lets the user choose a colour with alpha from a palette or by channel and returns it as one ARGB
 * number. FRed, FGreen, FBlue and FAlpha hold the truth; the sliders, spin boxes, bars, preview
 * and hex text are views of them. A changed control calls its channel's setter, which updates the
 * twin control and redraws what depends on that channel. The palette and the RGB tab are brought
 * into step when the user switches tabs, not on every change. EditARGBColor loads the channels,
 * runs the dialog and reads the result with GetColor.
 */
#include "symboleditor/dialogs/fGetColor.h"

#include "foundation/ColorTable.h"
#include "foundation/uSysColors.h"
#include "platform/uModalRunner.h"
#include "symbolmodel/uSymRender.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
QSlider *MakeTrack(QWidget *Parent, const QString &Name)
{
    auto *t = new QSlider(Qt::Horizontal, Parent);
    t->setObjectName(Name);
    t->setRange(0, 255);
    t->setTickPosition(QSlider::NoTicks);
    // The same 255 pixels as a bar from MakeBar, so the slider and the gradient above it are
    // equally long.
    t->setFixedWidth(255);
    return t;
}

QSpinBox *MakeSpin(QWidget *Parent, const QString &Name)
{
    auto *e = new QSpinBox(Parent);
    e->setObjectName(Name);
    e->setRange(0, 255);
    return e;
}

TPaintBox *MakeBar(QWidget *Parent, const QString &Name)
{
    auto *b = new TPaintBox(Parent);
    b->setObjectName(Name);
    b->setFixedSize(255, 16);
    return b;
}

QLabel *MakeLabel(QWidget *Parent, const QString &Name, const QString &Text)
{
    auto *l = new QLabel(Text, Parent);
    l->setObjectName(Name);
    return l;
}
} // namespace

// Builds 112 colours in table order, 7 rows of 16, which fits the 16 columns set in the
// constructor. The first row holds greys; the others hold red, yellow, green, cyan, blue and
// magenta. A changed count or order shifts the rows.
QList<TColor> GlyphorPaletteColors()
{
    QList<TColor> colors;
    // From 0 to 255 in steps of 17 gives 16 greys, exactly one row.
    for (int v = 0; v <= 255; v += 17)
        colors << RGB(v, v, v);
    // D runs from a dark shade up to the pure colour, and L then lightens it towards white. The
    // red row starts with (51, 0, 0), reaches (255, 0, 0) at the eighth place, goes on with (255,
    // 25, 25) and ends with (255, 205, 205).
    const int D[8] = {51, 76, 102, 128, 153, 179, 205, 255};
    const int L[8] = {25, 51, 76, 102, 128, 153, 179, 205};
    for (int row = 2; row <= 7; ++row) {
        for (int v : D) {
            switch (row) {
            case 2: colors << RGB(v, 0, 0); break;
            case 3: colors << RGB(v, v, 0); break;
            case 4: colors << RGB(0, v, 0); break;
            case 5: colors << RGB(0, v, v); break;
            case 6: colors << RGB(0, 0, v); break;
            default: colors << RGB(v, 0, v); break;
            }
        }
        for (int v : L) {
            switch (row) {
            case 2: colors << RGB(255, v, v); break;
            case 3: colors << RGB(255, 255, v); break;
            case 4: colors << RGB(v, 255, v); break;
            case 5: colors << RGB(v, 255, 255); break;
            case 6: colors << RGB(v, v, 255); break;
            default: colors << RGB(255, v, 255); break;
            }
        }
    }
    return colors;
}

TGetColorF::TGetColorF(QWidget *Owner)
    : TFormEx(Owner ? Owner->window() : nullptr)
{
    setObjectName(QStringLiteral("GetColorF"));
    setWindowTitle(QStringLiteral("Color"));

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    tsPalette = new QWidget;
    tsPalette->setObjectName(QStringLiteral("tsPalette"));
    tsBars = new QWidget;
    tsBars->setObjectName(QStringLiteral("tsBars"));

    clrTable = new TColorTable(tsPalette);
    clrTable->setObjectName(QStringLiteral("clrTable"));
    clrTable->SetColCount(16);
    clrTable->SetItemHeight(25);
    clrTable->SetFlat(true);
    clrTable->SetBorderStyle(bsNone);
    clrTable->SetColSpace(2);
    // Room for 16 columns of 20 pixels and 7 rows of 25, the shape of the list from
    // GlyphorPaletteColors.
    clrTable->setMinimumSize(16 * 20, 7 * 25 + 4);
    auto *paletteLayout = new QVBoxLayout(tsPalette);
    paletteLayout->addWidget(clrTable);

    laRed = MakeLabel(tsBars, QStringLiteral("laRed"), QStringLiteral("Red"));
    laGreen = MakeLabel(tsBars, QStringLiteral("laGreen"), QStringLiteral("Green"));
    laBlue = MakeLabel(tsBars, QStringLiteral("laBlue"), QStringLiteral("Blue"));
    imRed = MakeBar(tsBars, QStringLiteral("imRed"));
    imGreen = MakeBar(tsBars, QStringLiteral("imGreen"));
    imBlue = MakeBar(tsBars, QStringLiteral("imBlue"));
    tRed = MakeTrack(tsBars, QStringLiteral("tRed"));
    tGreen = MakeTrack(tsBars, QStringLiteral("tGreen"));
    tBlue = MakeTrack(tsBars, QStringLiteral("tBlue"));
    eRed = MakeSpin(tsBars, QStringLiteral("eRed"));
    eGreen = MakeSpin(tsBars, QStringLiteral("eGreen"));
    eBlue = MakeSpin(tsBars, QStringLiteral("eBlue"));
    auto *bars = new QGridLayout(tsBars);
    int row = 0;
    for (auto [la, im, t, e] : {std::tuple{laRed, imRed, tRed, eRed}, std::tuple{laGreen, imGreen, tGreen, eGreen},
                                std::tuple{laBlue, imBlue, tBlue, eBlue}}) {
        // A channel takes three grid rows, with label, bar and slider below one another and the
        // spin box beside the slider: red has rows 0 to 2, green 3 to 5, blue 6 to 8.
        bars->addWidget(la, row, 0, 1, 2);
        bars->addWidget(im, row + 1, 0);
        bars->addWidget(t, row + 2, 0);
        bars->addWidget(e, row + 2, 1);
        row += 3;
    }
    PageControl1->addTab(tsPalette, QStringLiteral("Palette"));
    PageControl1->addTab(tsBars, QStringLiteral("RGB"));

    laAlpha = MakeLabel(this, QStringLiteral("laAlpha"), QStringLiteral("Alpha"));
    imAlpha = MakeBar(this, QStringLiteral("imAlpha"));
    tAlpha = MakeTrack(this, QStringLiteral("tAlpha"));
    // The alpha controls get their values before the signals are connected, so this does not run
    // SetAlpha.
    tAlpha->setValue(255);
    eAlpha = MakeSpin(this, QStringLiteral("eAlpha"));
    eAlpha->setValue(255);
    laARGB = MakeLabel(this, QStringLiteral("laARGB"), QStringLiteral("ARGB"));
    eRGBA = new QLineEdit(this);
    eRGBA->setObjectName(QStringLiteral("eRGBA"));
    eRGBA->setReadOnly(true);
    eRGBA->setFocusPolicy(Qt::NoFocus);
    eRGBA->setBackgroundRole(QPalette::Button);
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    imColor = new TPaintBox(Panel1);
    imColor->setObjectName(QStringLiteral("imColor"));
    imColor->setFixedSize(64, 64);
    Panel1->setFixedSize(66, 66);
    // With a 64-pixel box in a 66-pixel panel, this leaves a margin of one pixel on every side.
    imColor->move(1, 1);

    btOK = new QPushButton(QStringLiteral("OK"), this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btOK->setDefault(true);
    btCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    btCancel->setAutoDefault(false);
    btHelp = new QPushButton(QStringLiteral("Help"), this);
    btHelp->setObjectName(QStringLiteral("btHelp"));
    btHelp->setAutoDefault(false);

    // Backgrounds in the sizes of the alpha bar and the preview. They are copied before painting
    // and stay unpainted themselves.
    im2 = Checkerboard(255, 16);
    im3 = Checkerboard(64, 64);

    auto *lower = new QGridLayout;
    lower->addWidget(laAlpha, 0, 0, 1, 2);
    lower->addWidget(imAlpha, 1, 0);
    lower->addWidget(tAlpha, 2, 0);
    lower->addWidget(eAlpha, 2, 1);
    lower->addWidget(laARGB, 3, 0, 1, 2);
    lower->addWidget(eRGBA, 4, 0);
    lower->addWidget(Panel1, 0, 2, 5, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);
    buttons->addWidget(btHelp);
    auto *main = new QVBoxLayout(this);
    main->addWidget(PageControl1);
    main->addLayout(lower);
    main->addLayout(buttons);
    main->setSizeConstraint(QLayout::SetFixedSize);

    // The bars are drawn into the boxes' pictures whenever a channel changes; the boxes show them.
    connect(eRed, &QSpinBox::valueChanged, this, [this](int v) { SetRed(v); });
    connect(tRed, &QSlider::valueChanged, this, [this](int v) { SetRed(v); });
    connect(eGreen, &QSpinBox::valueChanged, this, [this](int v) { SetGreen(v); });
    connect(tGreen, &QSlider::valueChanged, this, [this](int v) { SetGreen(v); });
    connect(eBlue, &QSpinBox::valueChanged, this, [this](int v) { SetBlue(v); });
    connect(tBlue, &QSlider::valueChanged, this, [this](int v) { SetBlue(v); });
    // The test sits here because SetAlpha, unlike the other setters, has no early return. It stops
    // the echo when SetAlpha moves the twin control.
    connect(eAlpha, &QSpinBox::valueChanged, this, [this](int v) {
        if (v != FAlpha) SetAlpha(v);
    });
    connect(tAlpha, &QSlider::valueChanged, this, [this](int v) {
        if (v != FAlpha) SetAlpha(v);
    });
    clrTable->OnChangeSelect = [this](QObject *, TColorItem *Item) { clrTableChangeSelect(Item); };
    connect(btOK, &QPushButton::clicked, this, [this] { SetModalResult(this, mrOk); });
    connect(btCancel, &QPushButton::clicked, this, [this] { SetModalResult(this, mrCancel); });

    FormCreate();
    PaintRedBar();
    PaintGreenBar();
    PaintBlueBar();
    // currentChanged arrives after the switch and names just the new tab, so FPage remembers the
    // one being left. It is read here, before the connection, and moved on after each switch.
    FPage = PageControl1->currentIndex();
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int Page) {
        PageControl1Changing(FPage);
        FPage = Page;
    });
}

void TGetColorF::FormCreate()
{
    clrTable->SetColSpace(2);
    TColorItems *items = clrTable->Items();
    // The bracket groups the 112 additions into one update of the table.
    items->BeginUpdate();
    for (TColor c : GlyphorPaletteColors())
        items->AddRGB(GetRValue(c), GetGValue(c), GetBValue(c));
    items->EndUpdate();
}

// Redraws even if the value is unchanged. EditARGBColor depends on that: the constructor paints
// neither the preview nor the alpha bar, and the other setters return early for a channel that
// already has its value.
void TGetColorF::SetAlpha(int v)
{
    FAlpha = quint8(v & 0xFF);
    if (eAlpha->value() != FAlpha)
        eAlpha->setValue(FAlpha);
    if (tAlpha->value() != FAlpha)
        tAlpha->setValue(FAlpha);
    UpdateColor();
}

void TGetColorF::SetRed(int v)
{
    // Ends the loop between the two controls. If the spin box goes to 200, FRed becomes 200 and
    // ShowRed moves the slider, whose signal calls SetRed(200) again and stops here.
    if (quint8(v & 0xFF) == FRed)
        return;
    FRed = quint8(v & 0xFF);
    ShowRed();
    // The red bar runs over every red value and does not depend on FRed, so just the other two
    // bars need new end colours.
    PaintBlueBar();
    PaintGreenBar();
    UpdateColor();
}

void TGetColorF::SetGreen(int v)
{
    if (quint8(v & 0xFF) == FGreen)
        return;
    FGreen = quint8(v & 0xFF);
    ShowGreen();
    // Green is a fixed part of the red and blue bars, not of its own.
    PaintRedBar();
    PaintBlueBar();
    UpdateColor();
}

void TGetColorF::SetBlue(int v)
{
    if (quint8(v & 0xFF) == FBlue)
        return;
    FBlue = quint8(v & 0xFF);
    ShowBlue();
    // Blue is a fixed part of the red and green bars, not of its own.
    PaintRedBar();
    PaintGreenBar();
    UpdateColor();
}

// The channel field must be set before this call: setValue sends valueChanged back to SetRed,
// which stops only if it finds the field already equal. The green and blue versions rely on the
// same order.
void TGetColorF::ShowRed()
{
    if (eRed->value() != FRed)
        eRed->setValue(FRed);
    if (tRed->value() != FRed)
        tRed->setValue(FRed);
}

void TGetColorF::ShowGreen()
{
    if (eGreen->value() != FGreen)
        eGreen->setValue(FGreen);
    if (tGreen->value() != FGreen)
        tGreen->setValue(FGreen);
}

void TGetColorF::ShowBlue()
{
    if (eBlue->value() != FBlue)
        eBlue->setValue(FBlue);
    if (tBlue->value() != FBlue)
        tBlue->setValue(FBlue);
}

quint32 TGetColorF::GetColor() const
{
    // Alpha 255, red 18, green 52 and blue 86 give 0xFF123456. The casts come before the shifts,
    // since a quint8 would be promoted to a signed int, which 255 shifted by 24 does not fit.
    return (quint32(FAlpha) << 24) | (quint32(FRed) << 16) | (quint32(FGreen) << 8) | quint32(FBlue);
}

void TGetColorF::PaintBar(TPaintBox *Box, const QColor &Start, const QColor &End)
{
    const int w = Box->width(), h = Box->height();
    // The alpha bar starts from a copy of the checkerboard, so its transparent end shows the
    // squares; the other bars have opaque colours and need just a plain ground.
    QImage image = Box == imAlpha ? im2.copy(0, 0, w, h) : QImage(w, h, QImage::Format_ARGB32_Premultiplied);
    if (Box != imAlpha)
        image.fill(Qt::white);
    {
        QPainter p(&image);
        // The gradient spans x = -1 to w - 1, for a width of 255 from -1 to 254, so the last
        // column has the full end colour.
        QLinearGradient g(QPointF(-1, 0), QPointF(-1 + w, 0));
        g.setColorAt(0, Start);
        g.setColorAt(1, End);
        p.fillRect(QRect(0, 0, w, h), g);
    }
    Box->Picture = image;
    Box->update();
}

void TGetColorF::PaintRedBar()
{
    PaintBar(imRed, QColor(0, FGreen, FBlue), QColor(255, FGreen, FBlue));
}

void TGetColorF::PaintGreenBar()
{
    PaintBar(imGreen, QColor(FRed, 0, FBlue), QColor(FRed, 255, FBlue));
}

void TGetColorF::PaintBlueBar()
{
    PaintBar(imBlue, QColor(FRed, FGreen, 0), QColor(FRed, FGreen, 255));
}

// Redraws what depends on the whole colour: the alpha bar, the preview and the hex text. The three
// colour bars are left to the callers, which know which of them changed.
void TGetColorF::UpdateColor()
{
    PaintBar(imAlpha, QColor(FRed, FGreen, FBlue, 0), QColor(FRed, FGreen, FBlue, 255));
    QImage preview = im3.copy(0, 0, imColor->width(), imColor->height());
    {
        QPainter p(&preview);
        p.fillRect(QRect(0, 0, preview.width(), preview.height()), QColor(FRed, FGreen, FBlue, FAlpha));
    }
    imColor->Picture = preview;
    imColor->update();
    eRGBA->setText(ArgbToHex(GetColor()));
}

void TGetColorF::SelectPaletteColor()
{
    // The search goes by red, green and blue; alpha plays no part. If the selection reports back,
    // it brings the same colour or no item, so the channels stay as they are.
    TColorItem *item = clrTable->Items()->FindByColor(RGB(FRed, FGreen, FBlue));
    clrTable->SetSelectedItem(item);
}

void TGetColorF::clrTableChangeSelect(TColorItem *Item)
{
    // A cleared selection keeps the last colour.
    if (!Item)
        return;
    const TColor c = Item->Color();
    FRed = GetRValue(c);
    FGreen = GetGValue(c);
    FBlue = GetBValue(c);
    // The sliders, spin boxes and colour bars are not touched here; PageControl1Changing brings
    // them up to date when the user leaves the palette.
    UpdateColor();
}

void TGetColorF::PageControl1Changing(int OldPage)
{
    // A tab widget gives -1 as its index when it has no current page.
    if (OldPage < 0)
        return;
    // Leaving the RGB tab carries the colour to the palette; leaving the palette carries it the
    // other way, below.
    if (PageControl1->widget(OldPage) != tsPalette) {
        SelectPaletteColor();
        return;
    }
    // Without a selected item the channels keep their values, and the controls are still refreshed
    // from them.
    if (TColorItem *item = clrTable->SelectedItem()) {
        const TColor c = item->Color();
        FRed = GetRValue(c);
        FGreen = GetGValue(c);
        FBlue = GetBValue(c);
    }
    // The three channels are complete before the first control moves, so the signals sent back
    // find equal values and end in the setters.
    ShowRed();
    ShowGreen();
    ShowBlue();
    PaintRedBar();
    PaintGreenBar();
    PaintBlueBar();
    UpdateColor();
}

void TGetColorF::ApplyLanguage()
{
    // Without a language manager the English texts from the constructor stay.
    if (!FLanguage)
        return;
    ApplyCaption(FLanguage, this, QStringLiteral("shGlyEditgetColorCaption"));
    ApplyText(FLanguage, btOK, QStringLiteral("btOK"));
    ApplyText(FLanguage, btCancel, QStringLiteral("btCancel"));
    ApplyText(FLanguage, btHelp, QStringLiteral("btHelp"));
    PageControl1->setTabText(PageControl1->indexOf(tsPalette), LangText(FLanguage, QStringLiteral("shGlyEditgetColorPalette")));
    PageControl1->setTabText(PageControl1->indexOf(tsBars), LangText(FLanguage, QStringLiteral("shGlyEditgetColorRGB")));
    ApplyText(FLanguage, laAlpha, QStringLiteral("shGlyEditgetColorAlpha"));
    ApplyText(FLanguage, laARGB, QStringLiteral("shGlyEditgetColorRGBA"));
    ApplyText(FLanguage, laRed, QStringLiteral("shGlyEditgetColorRed"));
    ApplyText(FLanguage, laGreen, QStringLiteral("shGlyEditgetColorGreen"));
    ApplyText(FLanguage, laBlue, QStringLiteral("shGlyEditgetColorBlue"));
}

bool EditARGBColor(QWidget *Owner, quint32 &Color, IMRLanguageManager *Language, int StartPage)
{
    TGetColorF form(Owner);
    form.FLanguage = Language;
    // Splits the number into its bytes: 0x80FF0000 gives alpha 128, red 255, green 0 and blue 0.
    // The palette entry is looked up after that, because the search needs the three finished
    // channels.
    form.SetAlpha(int(Color >> 24));
    form.SetRed(int((Color >> 16) & 0xFF));
    form.SetGreen(int((Color >> 8) & 0xFF));
    form.SetBlue(int(Color & 0xFF));
    form.SelectPaletteColor();
    form.ApplyLanguage();
    form.ShowPage(StartPage);
    if (ShowModal(&form) != mrOk)
        return false;
    // Color is written after OK only, so a cancel leaves the caller's value untouched.
    Color = form.GetColor();
    return true;
}

void TGetColorF::ShowPage(int Page)
{
    const QSignalBlocker block(PageControl1); // the page shown at start is no page change
    // A page number out of range is ignored and the current tab stays in front.
    if (Page >= 0 && Page < PageControl1->count())
        PageControl1->setCurrentIndex(Page);
    // With the signals blocked the connected handler does not run, so FPage is set by hand;
    // otherwise the first real switch could be handled as leaving the wrong tab.
    FPage = PageControl1->currentIndex();
}
