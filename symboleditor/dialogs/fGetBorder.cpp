/*
 * Edits the outline of a shape element on two tabs, none and solid, where the tab in front at OK
 * decides which of the two is stored. EditBorder drives the order: ShowBorder loads the element
 * into the controls, the texts and the swatch follow, done() checks the typed values, and
 * StoreBorder writes them back after an accepted OK. TColorPageF supplies the tabs, the colour
 * controls and the buttons, but leaves the layout of the solid tab to the derived form. Stored
 * values that the controls cannot show exactly survive unless the user clicks a button of that
 * group.
 */
#include "symboleditor/dialogs/fGetBorder.h"

#include "foundation/uSysColors.h"
#include "platform/uModalRunner.h"
#include "symboleditor/dialogs/fCoordDlg.h"
#include "symboleditor/dialogs/fGetColor.h"
#include "symbolmodel/uSymObjects8Shapes.h"
#include "symbolmodel/uSymRender.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

// ---------------------------------------------------------------------------------------------------------------
// TColorPageF

TColorPageF::TColorPageF(QWidget *Owner, const QString &Name)
    : TFormEx(Owner ? Owner->window() : nullptr)
{
    setObjectName(Name);
    Pages = new QTabWidget(this);
    Pages->setDocumentMode(true);
    tsNone = new QWidget;
    tsNone->setObjectName(QStringLiteral("tsNone"));
    tsSolid = new QWidget;
    tsSolid->setObjectName(QStringLiteral("tsSolid"));
    Pages->addTab(tsNone, QString());
    Pages->addTab(tsSolid, QString());
    // The solid tab is in front until ShowBorder finds an element without a solid outline.
    Pages->setCurrentWidget(tsSolid);
    laNone = new QLabel(tsNone);
    laNone->setObjectName(QStringLiteral("laNone"));
    auto *noneLayout = new QVBoxLayout(tsNone);
    noneLayout->addWidget(laNone);
    noneLayout->addStretch(1);

    laSColor = new QLabel(tsSolid);
    laSColor->setObjectName(QStringLiteral("laSColor"));
    eSColor = new QLineEdit(QStringLiteral("#FF000000"), tsSolid);
    eSColor->setObjectName(QStringLiteral("eSColor"));
    btSColor = new QPushButton(QStringLiteral("..."), tsSolid);
    btSColor->setObjectName(QStringLiteral("btSColor"));
    btSColor->setAutoDefault(false);
    btSColor->setFixedWidth(28);
    iSColor = new TPaintBox(tsSolid);
    iSColor->setObjectName(QStringLiteral("iSColor"));
    iSColor->setFixedSize(136, 16);
    // As large as the swatch, because PaintSwatch copies its background from it.
    Image8 = Checkerboard(136, 16);

    btOK = new QPushButton(this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btOK->setDefault(true);
    btCancel = new QPushButton(this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    btCancel->setAutoDefault(false);
    connect(btOK, &QPushButton::clicked, this, [this] { SetModalResult(this, mrOk); });
    connect(btCancel, &QPushButton::clicked, this, [this] { SetModalResult(this, mrCancel); });
    connect(btSColor, &QPushButton::clicked, this, [this] { btSColorClick(); });

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);
    auto *main = new QVBoxLayout(this);
    main->addWidget(Pages);
    main->addLayout(buttons);
    main->setSizeConstraint(QLayout::SetFixedSize);
}

// Draws FColor over a fresh copy of the checkerboard, so the squares show through a translucent
// colour and repeated calls do not blend over the previous swatch. FColor must be set first.
void TColorPageF::PaintSwatch()
{
    const int w = iSColor->width(), h = iSColor->height();
    QImage image = Image8.copy(0, 0, w, h);
    {
        // The inner block ends the painter before the image is handed to the paint box.
        QPainter p(&image);
        const QRect r(0, 0, w - 1, h - 1);
        p.fillRect(r, ArgbToQColor(FColor));
        p.setPen(QPen(ColorToQColor(cl3DDkShadow), 1));
        p.setBrush(Qt::NoBrush);
        // A one-pixel outline reaches one pixel past its rectangle's size. For the 136 by 16
        // swatch the fill is 135 by 15 and the rectangle here 134 by 14, so the line falls on the
        // outermost pixels of the fill.
        p.drawRect(r.adjusted(0, 0, -1, -1));
    }
    iSColor->Picture = image;
    iSColor->update();
}

void TColorPageF::btSColorClick()
{
    // The colour dialog works on a copy, so a cancel changes neither the text nor the swatch. It
    // starts from FColor, and on OK the text and FColor are set together.
    quint32 color = FColor;
    if (!EditARGBColor(this, color, FLanguage, 0))
        return;
    eSColor->setText(QStringLiteral("#") + ArgbToHex(color));
    FColor = color;
    PaintSwatch();
}

bool TColorPageF::CheckColor(quint32 &Color)
{
    // A false result tells the calling done() to return without closing; the refusal has already
    // been raised here.
    if (TextToColorValue(FDataConvert, eSColor->text(), Color))
        return true;
    RefuseEdit(FLanguage, this, eSColor, QStringLiteral("msBadIntegerValue"), {eSColor->text()});
    return false;
}

// ---------------------------------------------------------------------------------------------------------------
// TGetBorderF

TGetBorderF::TGetBorderF(QWidget *Owner)
    : TColorPageF(Owner, QStringLiteral("GetBorderF"))
{
    Pages->setObjectName(QStringLiteral("pgBorder"));
    laSWidth = new QLabel(tsSolid);
    laSWidth->setObjectName(QStringLiteral("laSWidth"));
    eSWidth = new QLineEdit(NumberText(0), tsSolid);
    eSWidth->setObjectName(QStringLiteral("eSWidth"));
    laSLineCaps = new QLabel(tsSolid);
    laSLineCaps->setObjectName(QStringLiteral("laSLineCaps"));
    laSLineJoin = new QLabel(tsSolid);
    laSLineJoin->setObjectName(QStringLiteral("laSLineJoin"));
    // The cap and join buttons have the same parent, and Qt makes radio buttons of one parent
    // exclusive among themselves. Without two groups, choosing a join would clear the chosen cap.
    auto *caps = new QButtonGroup(this);
    auto *joins = new QButtonGroup(this);
    auto *capsRow = new QHBoxLayout;
    auto *joinRow = new QHBoxLayout;
    // Each button stands beside a small picture of its cap or join.
    const auto picture = [this](int Kind, int Value) {
        // Drawn with the pen functions of the symbol renderer, with the button's index as the cap
        // or join value, so button, picture and stored number must keep the same order.
        QImage image(24, 16, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        TSymPen pen;
        pen.Brush = QBrush(Qt::black);
        pen.Width = 8;
        if (Kind == 0) {
            pen.StartCap = pen.EndCap = Value;
            // The line ends at x = 14 of 24, which leaves ten pixels for the end cap to show. It
            // starts on the image's edge, so whatever the start cap adds to the left is cut off.
            DrawPenLine(p, pen, QPointF(0, 8), QPointF(14, 8));
        } else {
            pen.Join = Value;
            // A peak with its corner at (12, 5) and both feet on the lower edge, so the join is
            // what stands out.
            QPainterPath path(QPointF(4, 16));
            path.lineTo(12, 5);
            path.lineTo(20, 16);
            DrawPenPath(p, pen, path, true);
        }
        p.end();
        auto *label = new QLabel(tsSolid);
        label->setPixmap(QPixmap::fromImage(image));
        return label;
    };
    for (int i = 0; i < 4; ++i) {
        auto *b = new QRadioButton(tsSolid);
        b->setObjectName(QStringLiteral("rSLineCaps%1").arg(i));
        caps->addButton(b, i);
        rSLineCaps << b;
        capsRow->addWidget(b);
        capsRow->addWidget(picture(0, i));
        // Qt sends clicked() for the user's action and not for setChecked(), so the defaults below
        // and ShowBorder leave the flag false. With toggled() every loaded border would count as
        // changed.
        connect(b, &QRadioButton::clicked, this, [this] { FCapsChanged = true; });
    }
    for (int i = 0; i < 3; ++i) {
        auto *b = new QRadioButton(tsSolid);
        b->setObjectName(QStringLiteral("rSLineJoin%1").arg(i));
        joins->addButton(b, i);
        rSLineJoin << b;
        joinRow->addWidget(b);
        joinRow->addWidget(picture(1, i));
        connect(b, &QRadioButton::clicked, this, [this] { FJoinChanged = true; });
    }
    capsRow->addStretch(1);
    joinRow->addStretch(1);
    rSLineCaps.at(0)->setChecked(true);
    rSLineJoin.at(0)->setChecked(true);

    auto *grid = new QGridLayout(tsSolid);
    grid->addWidget(laSWidth, 0, 0);
    grid->addWidget(eSWidth, 0, 1, 1, 2);
    grid->addWidget(laSColor, 1, 0);
    grid->addWidget(eSColor, 1, 1);
    grid->addWidget(btSColor, 1, 2);
    grid->addWidget(iSColor, 2, 1, 1, 2);
    grid->addWidget(laSLineCaps, 3, 0);
    grid->addLayout(capsRow, 3, 1, 1, 2);
    grid->addWidget(laSLineJoin, 4, 0);
    grid->addLayout(joinRow, 4, 1, 1, 2);
}

void TGetBorderF::ShowBorder(const TShapeElement_ &Element)
{
    // The cast gives null for a missing border as well as for one of another type; both show the
    // none tab, and the solid tab keeps its starting values.
    const auto *solid = dynamic_cast<const TBorderSolidLineDef_ *>(Element.Border.get());
    if (!solid || solid->Kind != BORDER_KIND_SOLIDLINE) {
        Pages->setCurrentWidget(tsNone);
        return;
    }
    Pages->setCurrentWidget(tsSolid);
    eSWidth->setText(NumberText(solid->Width));
    eSColor->setText(QStringLiteral("#") + ArgbToHex(solid->Color));
    FColor = solid->Color;
    // Values 0 to 2 have their own button and anything else shows the last one. A stored 7 shows
    // button 3, yet StoreBorder writes 7 back if no cap is clicked. The end cap is not looked at
    // here.
    const int cap = solid->LineStartCap >= 0 && solid->LineStartCap <= 2 ? solid->LineStartCap : 3;
    rSLineCaps.at(cap)->setChecked(true);
    // The same scheme with three buttons: 0 and 1 have their own, other values show button 2.
    const int join = solid->LineJoin >= 0 && solid->LineJoin <= 1 ? solid->LineJoin : 2;
    rSLineJoin.at(join)->setChecked(true);
}

// Relies on FTypedColor and FWidth, which done() fills when it accepts OK on the solid tab.
void TGetBorderF::StoreBorder(TShapeElement_ &Element)
{
    if (Pages->currentWidget() != tsSolid) {
        Element.ClearBorder();
        return;
    }
    // What the dialog does not show, and the buttons left as shown, keep the values stored before.
    const auto *old = dynamic_cast<const TBorderSolidLineDef_ *>(Element.Border.get());
    // The old values are copied out before SetSolidBorder, since old points into the border that
    // this call sets anew.
    const bool hadSolid = old && old->Kind == BORDER_KIND_SOLIDLINE;
    const quint32 colorEx = hadSolid ? old->ColorEx : 0;
    const qint32 startCap = hadSolid ? old->LineStartCap : 0, endCap = hadSolid ? old->LineEndCap : 0;
    const qint32 lineJoin = hadSolid ? old->LineJoin : 0;
    Element.SetSolidBorder(FTypedColor, FWidth);
    auto *border = static_cast<TBorderSolidLineDef_ *>(Element.Border.get());
    border->ColorEx = colorEx;
    int cap = 0, join = 0;
    for (int i = 0; i < rSLineCaps.size(); ++i)
        if (rSLineCaps.at(i)->isChecked())
            cap = i;
    for (int i = 0; i < rSLineJoin.size(); ++i)
        if (rSLineJoin.at(i)->isChecked())
            join = i;
    // Start cap 0 with end cap 2 shows button 0. Untouched, both values are kept; a click on any
    // cap button, even on button 0 again, writes that one value to both ends. A border that was
    // not solid before has nothing to keep and takes the buttons as they stand.
    if (hadSolid && !FCapsChanged) {
        border->LineStartCap = startCap;
        border->LineEndCap = endCap;
    } else {
        border->LineStartCap = cap;
        border->LineEndCap = cap;
    }
    border->LineJoin = hadSolid && !FJoinChanged ? lineJoin : join;
}

void TGetBorderF::ApplyLanguage()
{
    ApplyCaption(FLanguage, this, QStringLiteral("caGLRGetBorderCaption"));
    ApplyText(FLanguage, btOK, QStringLiteral("btOK"));
    ApplyText(FLanguage, btCancel, QStringLiteral("btCancel"));
    // The numbers follow the order of the addTab calls in the TColorPageF constructor.
    Pages->setTabText(0, LangText(FLanguage, QStringLiteral("caGLRGetBorderNone")));
    Pages->setTabText(1, LangText(FLanguage, QStringLiteral("caGLRGetBorderSolid")));
    ApplyText(FLanguage, laNone, QStringLiteral("caSLPoEditNone"));
    ApplyText(FLanguage, laSWidth, QStringLiteral("caSymLibWidth"));
    ApplyText(FLanguage, laSColor, QStringLiteral("caSymLibColor"));
    ApplyText(FLanguage, laSLineCaps, QStringLiteral("caGlyEditLineCaps"));
    ApplyText(FLanguage, laSLineJoin, QStringLiteral("caGlyEditLineJoin"));
}

void TGetBorderF::done(int Result)
{
    // On the none tab the hidden texts are not checked, so a bad width there cannot block OK.
    if (Result == mrOk && Pages->currentWidget() == tsSolid) {
        float width = 0;
        if (!TextToSingle(FDataConvert, eSWidth->text(), width) || width < 0) {
            RefuseEdit(FLanguage, this, eSWidth, QStringLiteral("msBadNonNegativeNumberValue"), {eSWidth->text()});
            return;
        }
        if (!CheckColor(FTypedColor))
            return;
        // Stored once both checks have passed; a width of 0 is accepted, a negative one is not.
        FWidth = width;
    }
    TColorPageF::done(Result);
}

bool EditBorder(QWidget *Owner, TShapeElement_ *Element, IMRLanguageManager *Language, float PixelsPerUnit,
                IDataConvertMR *DataConvert)
{
    Q_UNUSED(PixelsPerUnit);
    // Without an element there is nothing to edit, and the result is the same as for a cancel.
    if (!Element)
        return false;
    TGetBorderF form(Owner);
    form.FLanguage = Language;
    form.FDataConvert = DataConvert;
    // ShowBorder must come before PaintSwatch, because it sets the FColor that the swatch is drawn
    // from.
    form.ShowBorder(*Element);
    form.ApplyLanguage();
    form.PaintSwatch();
    if (ShowModal(&form) != mrOk)
        return false;
    form.StoreBorder(*Element);
    return true;
}
