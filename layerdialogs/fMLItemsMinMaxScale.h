// Visibility, locatable flag and scale range of several layers of any kinds at once: shared values are shown,
// differing ones start grayed, and OK writes only what is not left grayed.
#pragma once

#include "layerdialogs/uMLIPForm.h"

class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;
class QSpinBox;

enum : qint32 { hcMLItemsMinMaxScale = 15200, hcMLItemsRasterEdges = 15201 };

class TMLItemsMinMaxScaleF : public TMLIPForm {
    Q_OBJECT
public:
    explicit TMLItemsMinMaxScaleF(QWidget *Owner);

    QList<TMapLegendItem_ *> Layers;
    ILayerDialogsHost *Application = nullptr;

    QLabel *laLayer, *imCommon, *laScale, *imScale;
    QFrame *bLayer, *bScale;
    QCheckBox *cbVisible, *cbLocatable, *cbMinScale, *cbMaxScale;
    QSpinBox *seMinScale, *seMaxScale;
    QPushButton *btOK, *btCancel, *btHelp;

    ILayerDialogsHost *App() const override { return Application; }
    qint32 GeometrySubtype() const override { return 0; }
    void ShowPage(QWidget *) override {}

    void LocalizeCaptions();
    void AlignBevels();
    void LoadImages();
    void LoadValues();
    void ApplyValues();
    // Vector layers and grids carry the locatable flag.
    static bool TakesLocatable(const TMapLegendItem_ *Layer);

private:
    TScaleControls Controls() const { return {cbVisible, cbLocatable, cbMinScale, seMinScale, cbMaxScale, seMaxScale}; }
};

bool ItemsMinMaxScaleByDialog(QWidget *Owner, ILayerDialogsHost *Application, const QList<TMapLegendItem_ *> &Layers);
