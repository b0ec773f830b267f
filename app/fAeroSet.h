// The working-mode settings dialog: where the working mode's projects go and how its project is named, its
// coordinate system, the transparency of areas, the width of edited lines, 3D data, and the colour and symbol of
// points, lines and areas (previews drawn by the symbol painter on the standard symbol library).
#pragma once

#include "platform/uTypes.h"

#include <QDialog>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QWidget;
class TMirel32_;

class TAeroSetF : public QDialog {
    Q_OBJECT
public:
    TAeroSetF(QWidget *Owner, TMirel32_ *Application);

    TMirel32_ *Application = nullptr;
    // The dialog's copies of the colours and symbols until OK.
    qint32 PointsColor = 0, PointsSymbol = 0, LinesColor = 0, LinesSymbol = 0, AreasColor = 0, AreasSymbol = 0;
    // The coordinate system's identifier (the tag of eCS).
    qint32 CSTag = 0;

    QTabWidget *pgAero = nullptr;
    QWidget *tsPage1 = nullptr, *tsPage2 = nullptr, *tsPage3 = nullptr;
    QLabel *laFolder = nullptr, *laName = nullptr, *laCS = nullptr;
    QLineEdit *eFolder = nullptr, *eName = nullptr, *eCS = nullptr;
    QPushButton *btBrowse = nullptr, *btCS = nullptr;
    QLabel *laTransparent = nullptr, *laSize = nullptr;
    QSpinBox *seTransparent = nullptr, *seSize = nullptr;
    QFrame *Shape1 = nullptr;
    QCheckBox *cb3D = nullptr;
    QWidget *paPoint = nullptr, *paLine = nullptr, *paArea = nullptr;
    QPushButton *btPoint = nullptr, *btLine = nullptr, *btArea = nullptr;
    QLabel *imPoint = nullptr, *imLine = nullptr, *imArea = nullptr;
    QLabel *laPoint = nullptr, *laLine = nullptr, *laArea = nullptr;
    QPushButton *btOK = nullptr, *btCancel = nullptr;

    void Localize();
    void Fill();
    void Apply();
    // Draws the preview of a geometry kind (1 points, 2 lines, 3 areas).
    void DrawPreview(qint32 Geometry);
    // The background a preview of that colour gets: white, or black for a colour whose three bytes are above 240.
    static TColor PreviewBackground(TColor Color);

    void btOKClick();
    void btBrowseClick();
    void btCSClick();
    void btPointClick() { PickKind(1); }
    void btLineClick() { PickKind(2); }
    void btAreaClick() { PickKind(3); }
    void seSizeChange();

private:
    void PickKind(qint32 Geometry);
};

// Builds the dialog owned by Owner, fills it, shows it modally, applies it on OK; true on OK.
bool AeroSetByDialog(QWidget *Owner, TMirel32_ *Application);
