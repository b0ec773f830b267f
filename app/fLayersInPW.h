// The preview layers dialog: which layers of a map window's legend the window's preview draws.
#pragma once

#include <QDialog>

class QLabel;
class QListWidget;
class QPushButton;
class TMapLegend_;

class TLayersInPWF : public QDialog {
    Q_OBJECT
public:
    explicit TLayersInPWF(QWidget *Owner);

    QLabel *laLayers;
    QListWidget *cbLayers;
    QPushButton *btOK;
    QPushButton *btCancel;

    // One row per layer, checked as the layer's preview flag.
    void LoadLayers(TMapLegend_ *Legend);
    // Every row's check state becomes its layer's preview flag.
    void ApplyLayers(TMapLegend_ *Legend);
};

// True on OK, after the layers took their new flags.
bool EditPreviewLayersByDialog(QWidget *Owner, TMapLegend_ *Legend);
