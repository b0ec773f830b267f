// The edges of several rasters.
#include "layerdialogs/fMLItemsRasterEdges.h"

#include "app/uMirel32.h"
#include "foundation/uHTMLHelpHook.h"
#include "layerdialogs/fMLItemsMinMaxScale.h"
#include "layerdialogs/uMLIPTools.h"
#include "layerdialogs/uMLIPWidgets.h"
#include "legend/uMapLegend.h"
#include "platform/uModalRunner.h"
#include "transfers/uSymbolTransfers.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

using namespace mlip;

// Shows one modal dialog for the edge settings of several rasters and writes the choice back to
// each of them. ItemsRasterEdgesByDialog sets Layers and Application on the form first, because
// filling and applying both read them, and then hands two callbacks to RunLayersDialog. The
// filling callback sets captions and the icon, then merges the layers' stored values and gives the
// results to LoadRasterEdges. The applying callback runs only after OK and passes each layer's
// MainEntry to ApplyRasterEdges. The constructor needs neither field, since its handlers look the
// application up when they run.
TMLItemsRasterEdgesF::TMLItemsRasterEdgesF(QWidget *Owner) : TMLIPForm(Owner)
{
    setObjectName(QStringLiteral("MLItemsRasterEdgesF"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(360, 290);
    imRasterE = new QLabel(this);
    imRasterE->setObjectName(QStringLiteral("imRasterE"));
    imRasterE->setGeometry(4, 8, 16, 16);
    laRasterE = NewLabel(this, "laRasterE", "Raster edge", 24, 9);
    laRasE = NewLabel(this, "laRasE", "Edge", 24, 32);
    rbRasE0 = NewRadio(this, "rbRasE0", 24, 50);
    rbRasE1 = NewRadio(this, "rbRasE1", 24, 70);
    rbRasE2 = NewRadio(this, "rbRasE2", 24, 90);
    rbRasE3 = NewRadio(this, "rbRasE3", 24, 110);
    // The form starts on the choice that writes no mode: ApplyRasterEdges tests only the other
    // three buttons.
    rbRasE0->setChecked(true);
    cbSetRasEC = NewCheck(this, "cbSetRasEC", 24, 140, 160);
    laRasEC = NewLabel(this, "laRasEC", "Colour", 190, 141);
    cbRasEC = NewColorButton(this, "cbRasEC", 260, 137);
    cbRasEC->SetColor(TColor(0x808080));
    cbSetRasES = NewCheck(this, "cbSetRasES", 24, 170, 160);
    laRasES = NewLabel(this, "laRasES", "Symbol", 190, 171);
    cbRasES = NewCombo(this, "cbRasES", 27, QRect(190, 188, 150, 46));
    // The combo is not listed in SymbolPreviewMembers, so ConnectMembers does not give it this
    // painter. The rows are drawn from whatever draw SetSymbolComboDraw last tied to the combo.
    cbRasES->OnDrawItem = [this](QPainter &Canvas, int Index, const QRect &Rect, bool Selected) {
        cbSymValDrawItem(cbRasES, Canvas, Index, Rect, Selected);
    };
    auto button = [this](const char *Name, const char *Caption, int X) {
        auto *b = new QPushButton(QLatin1String(Caption), this);
        b->setObjectName(QLatin1String(Name));
        b->setGeometry(X, 256, 75, 25);
        return b;
    };
    btOK = button("btOK", "OK", 104);
    btCancel = button("btCancel", "Cancel", 188);
    btHelp = button("btHelp", "Help", 272);
    btOK->setDefault(true);
    connect(btOK, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(btCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
    connect(btHelp, &QPushButton::clicked, this, [] { ApplicationHelpContext(hcMLItemsRasterEdges); });
    // The list has to be filled before ConnectMembers, which wires only the members it finds at
    // that moment. The null transfer combo makes ColorButtonClick offer the colours of the
    // standard colour transfer.
    ColorButtonMembers = {{cbRasEC, nullptr}};
    ConnectMembers();
    SetHelpContext(this, hcMLItemsRasterEdges);
    // This comes last because findChildren returns only the controls that already exist.
    for (QWidget *w : findChildren<QWidget *>())
        SetHelpContext(w, hcMLItemsRasterEdges);
}

void TMLItemsRasterEdgesF::LocalizeCaptions()
{
    setWindowTitle(Text(QStringLiteral("caMLIPCaption")));
    SetCaption(laRasterE, QStringLiteral("caMLIPRasterEdgeCaption"));
    SetCaption(laRasE, QStringLiteral("caMLIPRasterEdgeOptions"));
    rbRasE0->setText(FormText(QStringLiteral("caMLIPPreviousSet"), 2));
    SetCaption(rbRasE1, QStringLiteral("caMLIPRasterEdgeOptions0"));
    SetCaption(rbRasE2, QStringLiteral("caMLIPRasterEdgeOptions1"));
    SetCaption(rbRasE3, QStringLiteral("caMLIPRasterEdgeOptions2"));
    SetCaption(laRasEC, QStringLiteral("caMLIPDisplayVectorColorSet"));
    SetCaption(cbSetRasEC, QStringLiteral("caMLISetColor"));
    SetCaption(laRasES, QStringLiteral("caMLIPDisplayVectorSymbolValue"));
    SetCaption(cbSetRasES, QStringLiteral("caMLISetSymbol"));
    SetCaption(btOK, QStringLiteral("btOK"));
    SetCaption(btCancel, QStringLiteral("btCancel"));
    SetCaption(btHelp, QStringLiteral("btHelp"));
}

void TMLItemsRasterEdgesF::LoadImages()
{
    SetPageIcon(imRasterE, QStringLiteral("_line"));
}

void TMLItemsRasterEdgesF::LoadValues()
{
    TSymbolTransfersItem *standard = Application && Application->SymbolTransfers
                                         ? Application->SymbolTransfers->GetItem(Application->StdSymbolTransferIndex)
                                         : nullptr;
    // The draw must be tied to the combo before LoadRasterEdges, which searches it for the
    // position of the stored symbol. With a null draw the combo stays empty and no symbol can be
    // chosen.
    SetSymbolComboDraw(cbRasES, standard ? standard->LinesDraw.get() : nullptr);
    TMergedValue mode, color, symbol;
    for (TMapLegendItem_ *layer : std::as_const(Layers)) {
        for (auto [merged, name] : {std::pair{&mode, "Value2"}, std::pair{&color, "Mode3"},
                                    std::pair{&symbol, "Value3"}}) {
            // Each value has its own try, so a layer whose Mode3 cannot be read still contributes
            // its Value2 and Value3.
            try {
                merged->Add(Get(layer->MainEntry, name));
            } catch (const std::exception &e) {
                // A value that cannot be read differs from the others: the layers keep theirs.
                qDebug("TMLItemsRasterEdgesF.LoadValues %s - error: %s", name, qPrintable(ExceptionMessage(e)));
                merged->Fail();
            }
        }
    }
    LoadRasterEdges(Controls(), mode.Value(), color.Value(), symbol.Value());
}

void TMLItemsRasterEdgesF::ApplyValues()
{
    for (TMapLegendItem_ *layer : std::as_const(Layers))
        ApplyRasterEdges(Controls(), layer->MainEntry);
}

bool ItemsRasterEdgesByDialog(QWidget *Owner, TMirel32_ *Application, const QList<TMapLegendItem_ *> &Layers)
{
    TMLItemsRasterEdgesF form(Owner);
    form.Layers = Layers;
    form.Application = Application;
    // The callbacks hold the form by reference. That holds because RunLayersDialog calls them
    // before it returns, while the form is still on this stack.
    return RunLayersDialog(
        form, Application,
        [&form] {
            form.LocalizeCaptions();
            form.LoadImages();
            form.LoadValues();
        },
        [&form] { form.ApplyValues(); });
}
