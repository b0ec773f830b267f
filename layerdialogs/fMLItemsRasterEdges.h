// Edge mode, edge colour and edge line symbol of several rasters at once: shared values are shown, and OK writes
// the chosen mode and the colour and symbol whose write boxes are ticked.
#pragma once

#include "layerdialogs/uMLIPForm.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;

class TMLItemsRasterEdgesF : public TMLIPForm {
    Q_OBJECT
public:
    explicit TMLItemsRasterEdgesF(QWidget *Owner);

    QList<TMapLegendItem_ *> Layers;
    ILayerDialogsHost *Application = nullptr;

    QLabel *laRasterE, *imRasterE, *laRasE, *laRasEC, *laRasES;
    QRadioButton *rbRasE0, *rbRasE1, *rbRasE2, *rbRasE3;
    QCheckBox *cbSetRasEC, *cbSetRasES;
    TColorDownButton *cbRasEC;
    TOwnerDrawComboBox *cbRasES;
    QPushButton *btOK, *btCancel, *btHelp;

    ILayerDialogsHost *App() const override { return Application; }
    qint32 GeometrySubtype() const override { return 2; }
    void ShowPage(QWidget *) override {}

    void LocalizeCaptions();
    void LoadImages();
    void LoadValues();
    void ApplyValues();

private:
    TRasterEdgeControls Controls() const
    {
        return {rbRasE0, rbRasE1, rbRasE2, rbRasE3, cbSetRasEC, cbRasEC, cbSetRasES, cbRasES};
    }
};

bool ItemsRasterEdgesByDialog(QWidget *Owner, ILayerDialogsHost *Application, const QList<TMapLegendItem_ *> &Layers);
