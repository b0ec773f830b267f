// The grid dialog: origin, sizes and coordinate system of a new grid (or of an existing one, whose coordinate
// system stays as it is).
#pragma once

#include "foundation/uClassesEx.h"
#include "outside/uDataConvertIntf.h"
#include "outside/uMRLanguageIntf.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class IDataTreeHost;

class TGridF : public TFormEx {
    Q_OBJECT
public:
    // The language manager: the application's, else the one given.
    TGridF(QWidget *Owner, IDataTreeHost *Application, IMRLanguageManager *LanguageManager = nullptr);
    ~TGridF() override;

    IDataTreeHost *Application;
    ComPtr<IMRLanguageManager> LanguageManager;
    ComPtr<IDataConvertMR> DataConvert;
    QLabel *laOrigin, *laVOrigin, *laHOrigin, *laSize, *laVSize, *laHSize, *laCS;
    QLineEdit *eVOrigin, *eHOrigin, *eVSize, *eHSize;
    // Shows the coordinate system's name; its tag (the "tag" property) keeps the CSID.
    QLineEdit *eCoord;
    QPushButton *btCoord;
    QPushButton *btCur; // modal result 1001
    QPushButton *btOK, *btCancel, *btHelp;
    QToolButton *sb1, *SpeedButton1, *SpeedButton2, *SpeedButton3;

    // Fills the edits (sizes as their absolute values) and the coordinate system.
    void SetValues(double HOrigin, double VOrigin, double HSize, double VSize, qint32 CSID);
    // Reads the four values back (false when one does not convert) and the CSID.
    bool GetValues(double &HOrigin, double &VOrigin, double &HSize, double &VSize, qint32 &CSID) const;
    qint32 CSID() const;
    void SetCSID(qint32 Value);
    // The checks of OK, field by field; false (with a message and the field focused) on the first failure.
    bool Validate();

private:
    QString NumberText(double Value) const;
    bool ToNumber(const QString &Text, double &Value) const;
    QString Lang(const char *Key) const;
};

enum : int { mrGridByCursor = 1001 };

// A new grid: true on OK or by cursor (ByCursor true only for the latter).
bool ShowNewGridDialog(QWidget *Owner, IDataTreeHost *Application, double &HOrigin, double &VOrigin, double &HSize,
                       double &VSize, qint32 &CSID, bool &ByCursor, IMRLanguageManager *LanguageManager = nullptr);
// An existing grid (its coordinate system cannot change): true on OK.
bool ShowEditGridDialog(QWidget *Owner, IDataTreeHost *Application, double &HOrigin, double &VOrigin, double &HSize,
                        double &VSize, qint32 &CSID, IMRLanguageManager *LanguageManager = nullptr);
