// The visibility and scale range of several layers of mixed kinds.
#include "layerdialogs/fMLItemsMinMaxScale.h"

#include "foundation/uHTMLHelpHook.h"
#include "layerdialogs/uLayerDialogsHost.h"
#include "layerdialogs/uMLIPTools.h"
#include "layerdialogs/uMLIPWidgets.h"
#include "legend/uMapLegend.h"
#include "platform/uModalRunner.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <limits>

using namespace mlip;

namespace {

// The range covers every qint32 because a QSpinBox starts with 0 to 99 and clamps silently: a
// scale of 25000 would otherwise become 99 on loading and be written back like that.
QSpinBox *NewScaleSpin(QWidget *Parent, const char *Name, int Y)
{
    auto *s = new QSpinBox(Parent);
    s->setObjectName(QLatin1String(Name));
    s->setRange(std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max());
    s->setValue(0);
    s->setGeometry(200, Y, 110, 21);
    return s;
}

QPushButton *NewButton(QWidget *Parent, const char *Name, const char *Caption, int X, int Y)
{
    auto *b = new QPushButton(QLatin1String(Caption), Parent);
    b->setObjectName(QLatin1String(Name));
    b->setGeometry(X, Y, 75, 25);
    return b;
}

} // namespace

// Only builds the controls. The layers and the host are not known yet, so captions, images and
// values follow in separate steps once ItemsMinMaxScaleByDialog has set them.
TMLItemsMinMaxScaleF::TMLItemsMinMaxScaleF(QWidget *Owner) : TMLIPForm(Owner)
{
    setObjectName(QStringLiteral("MLItemsMinMaxScaleF"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(330, 210);
    NewSection(this, laLayer, imCommon, bLayer, "laLayer", "imCommon", "bLayer", "Layer", 8);
    cbVisible = NewCheck(this, "cbVisible", 24, 32, 290);
    cbLocatable = NewCheck(this, "cbLocatable", 24, 54, 290);
    NewSection(this, laScale, imScale, bScale, "laScale", "imScale", "bScale", "Scale", 84);
    cbMinScale = NewCheck(this, "cbMinScale", 24, 110, 170);
    seMinScale = NewScaleSpin(this, "seMinScale", 108);
    cbMaxScale = NewCheck(this, "cbMaxScale", 24, 136, 170);
    seMaxScale = NewScaleSpin(this, "seMaxScale", 134);
    btOK = NewButton(this, "btOK", "OK", 74, 176);
    btCancel = NewButton(this, "btCancel", "Cancel", 158, 176);
    btHelp = NewButton(this, "btHelp", "Help", 242, 176);
    btOK->setDefault(true);
    connect(btOK, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(btCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
    connect(btHelp, &QPushButton::clicked, this, [] { ApplicationHelpContext(hcMLItemsMinMaxScale); });
    SetHelpContext(this, hcMLItemsMinMaxScale);
    // Must stay last, since findChildren sees only widgets that already exist. It searches all
    // levels, so labels and bevels get the help context too.
    for (QWidget *w : findChildren<QWidget *>())
        SetHelpContext(w, hcMLItemsMinMaxScale);
}

// Vector and grid layers alone have the locatable setting. LoadValues passes this test on for the
// whole list, and ApplyValues asks it for each layer, so a mixed selection does not force the
// setting on other kinds.
bool TMLItemsMinMaxScaleF::TakesLocatable(const TMapLegendItem_ *Layer)
{
    const qint32 kind = GetInt(Layer->MainEntry, "Kind");
    return kind == VIEWKIND_VECTOR || kind == VIEWKIND_GRID;
}

void TMLItemsMinMaxScaleF::LocalizeCaptions()
{
    setWindowTitle(Text(QStringLiteral("caMLIPCaption")));
    SetCaption(laLayer, QStringLiteral("caMLIPLayer"));
    SetCaption(cbVisible, QStringLiteral("caMLIPVisibleItem"));
    SetCaption(cbLocatable, QStringLiteral("caMLIPLocatable"));
    SetCaption(laScale, QStringLiteral("caMLIPMinMaxScale"));
    SetCaption(cbMinScale, QStringLiteral("caMLIPUseMinScale"));
    SetCaption(cbMaxScale, QStringLiteral("caMLIPUseMaxScale"));
    SetCaption(btOK, QStringLiteral("btOK"));
    SetCaption(btCancel, QStringLiteral("btCancel"));
    SetCaption(btHelp, QStringLiteral("btHelp"));
    // Comes last because the bevels start where the translated label texts end.
    AlignBevels();
}

void TMLItemsMinMaxScaleF::AlignBevels()
{
    const int w = QFontMetrics(font()).horizontalAdvance(QLatin1Char('i'));
    for (auto [label, bevel] : {std::pair{laLayer, bLayer}, std::pair{laScale, bScale}}) {
        label->adjustSize();
        // The bevel begins one letter width after the label and ends as far from the right edge as
        // the label is from the left. With a form width of 330, a label at 24 that is 50 wide and
        // a letter width of 3, it starts at 77 and is 229 wide, ending at 306.
        const int left = label->x() + label->width() + w;
        bevel->setGeometry(left, bevel->y(), width() - 2 * label->x() - label->width() - w, bevel->height());
    }
}

void TMLItemsMinMaxScaleF::LoadImages()
{
    SetPageIcon(imCommon, QStringLiteral("_visible"));
    SetPageIcon(imScale, QStringLiteral("_scale"));
}

void TMLItemsMinMaxScaleF::LoadValues()
{
    LoadScaleRange(Controls(), Layers, &TMLItemsMinMaxScaleF::TakesLocatable);
}

// Writes the one set of controls to every layer in turn, with the locatable flag decided per
// layer.
void TMLItemsMinMaxScaleF::ApplyValues()
{
    for (TMapLegendItem_ *layer : std::as_const(Layers))
        ApplyScaleRange(Controls(), layer, TakesLocatable(layer));
}

// The form lives on the stack and both callbacks hold a reference to it, so they must not be kept
// beyond RunLayersDialog. Layers and Application are set first because the callbacks depend on
// them.
bool ItemsMinMaxScaleByDialog(QWidget *Owner, ILayerDialogsHost *Application, const QList<TMapLegendItem_ *> &Layers)
{
    TMLItemsMinMaxScaleF form(Owner);
    form.Layers = Layers;
    form.Application = Application;
    return RunLayersDialog(
        form, Application,
        [&form] {
            form.LocalizeCaptions();
            form.LoadImages();
            form.LoadValues();
        },
        [&form] { form.ApplyValues(); });
}
