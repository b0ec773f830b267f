// The options dialog of the symbol editor: the language, the scales of the list thumbnails of each symbol kind,
// the first view values of a newly opened cell of each kind and the size type of new cells of each kind.
#pragma once

#include "foundation/uClassesEx.h"
#include "outside/uDataConvertIntf.h"
#include "platform/uComObj.h"

class IMRLanguageManager;
class TGLROptions_;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;

class TOptionsF : public TFormEx {
public:
    explicit TOptionsF(QWidget *Owner);

    QTreeWidget *tvOptions;
    QStackedWidget *pgOptions;
    QWidget *tsEnvironment, *tsDefPoint, *tsDefLine, *tsDefArea;
    QPushButton *btOK, *btCancel;
    QLabel *laLanguage;
    QFrame *bLanguage;
    QComboBox *cbLanguage;
    QLabel *laPListZoom, *laLListZoom, *laAListZoom;
    QFrame *bPListZoom, *bLListZoom, *bAListZoom;
    QLabel *laPListScaleMM, *laLListScaleMM, *laAListScaleMM, *laPListScaleM, *laLListScaleM, *laAListScaleM;
    QLabel *laPListRelScale, *laLListRelScale, *laAListRelScale;
    QLineEdit *ePListDefScaleMM, *ePListDefScaleM, *ePListDefRelScale;
    QLineEdit *eLListDefScaleMM, *eLListDefScaleM, *eLListDefRelScale;
    QLineEdit *eAListDefScaleMM, *eAListDefScaleM, *eAListDefRelScale;
    QLabel *laDefPoint, *laDefLine, *laDefArea;
    QFrame *bDefPoint, *bDefLine, *bDefArea;
    QRadioButton *rbDefPointSize0, *rbDefPointSize1, *rbDefPointSize2;
    QRadioButton *rbDefLineSize0, *rbDefLineSize1, *rbDefLineSize2;
    QRadioButton *rbDefAreaSize0, *rbDefAreaSize1, *rbDefAreaSize2;
    QLabel *laPZoom, *laLZoom, *laAZoom;
    QFrame *bPZoom, *bLZoom, *bAZoom;
    QLabel *laPScaleMM, *laLScaleMM, *laAScaleMM, *laPScaleM, *laLScaleM, *laAScaleM;
    QLabel *laPRelScale, *laLRelScale, *laARelScale;
    QLineEdit *ePDefScaleMM, *ePDefScaleM, *ePDefRelScale;
    QLineEdit *eLDefScaleMM, *eLDefScaleM, *eLDefRelScale;
    QLineEdit *eADefScaleMM, *eADefScaleM, *eADefRelScale;

    IMRLanguageManager *FLanguage = nullptr;
    TGLROptions_ *FOptions = nullptr;
    ComPtr<IDataConvertMR> FDataConvert; // the typed numbers; without one the converter's own rules apply

    void ApplyTexts();
    void AlignHeadingRules();
    void FillPageTree();
    void LoadValues();
    // Writes the values into the options; tells the main window (the owner, when it is one) to reload its texts
    // and to redraw the thumbnails of each kind whose thumbnail scales changed.
    void SaveValues();
    void FormCloseQuery(bool &CanClose);
    void tvOptionsChange(QTreeWidgetItem *Node);

    void done(int Result) override; // OK closes only when every field holds a number

private:
    bool Convert(const QLineEdit *Edit, qint32 &Value) const;
};

// Shows the options dialog; true when it was closed with OK (the values are then stored in Options).
bool EditOptions(QWidget *Owner, TGLROptions_ *Options, IMRLanguageManager *Language);
