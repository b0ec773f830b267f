// The map window properties dialog: caption, background colour, coordinate system, relative scale and two display
// switches of the map control.
#pragma once

#include "platform/uTypes.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class TColorDownButton;
class TMapWindow_;
class TMirel32_;

class TMWProperties : public QDialog {
    Q_OBJECT
public:
    TMWProperties(QWidget *Owner, TMirel32_ *Application);

    static constexpr qint32 HelpContextId = 10030;

    QLabel *laCaption;
    QLineEdit *eCaption;
    QLabel *laBcg;
    TColorDownButton *btBcg;
    QLabel *laCoord;
    QLineEdit *eCoord;
    QPushButton *btCoord;
    QLabel *laRelScale;
    QSpinBox *eRelScale;
    QCheckBox *cbDrawMtd;
    QCheckBox *cbScrollbars;
    QPushButton *btOK;
    QPushButton *btCancel;
    QPushButton *btHelp;

    // The coordinate system the edit shows.
    qint32 CoordSysId() const { return FCoordSysId; }
    void SetCoordSysId(qint32 Id);

private:
    TMirel32_ *FApplication;
    qint32 FCoordSysId = 0;

    void btBcgClick();
    void btCoordClick();
};

// On OK (true) Caption, BackColor, CoordSysId and RelScale receive the edited values and the map control of
// MapWindow takes the drawing method and the scroll bars; on Cancel nothing changes.
bool EditMapWindowPropertiesByDialog(QWidget *Owner, QString &Caption, TColor &BackColor, qint32 &CoordSysId,
                                     qint32 &RelScale, TMirel32_ *Application, TMapWindow_ *MapWindow);
