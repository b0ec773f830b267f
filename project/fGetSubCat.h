// The subcategory editor: name, kind, target table and database, colour and symbol, shortcut, code and the line
// options of one subcategory, edited on a copy.
#pragma once

#include "foundation/uClassesEx.h"
#include "outside/uDataConvertIntf.h"
#include "outside/uMRLanguageIntf.h"
#include "project/uCategories.h"

#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class TGetSubCatF : public TFormEx {
    Q_OBJECT
public:
    TGetSubCatF(QWidget *Owner, IProjectHost *Application);

    QLabel *laName, *laDB, *laTable, *laColSym, *laKind, *laSC, *laCode;
    QLineEdit *eName, *eDB, *eTable, *eSC, *eCode;
    QRadioButton *rbP, *rbL, *rbA, *rbT;
    QLabel *imSym;
    QPushButton *btColSym, *btData, *btBlock, *btOK, *btCancel;
    QCheckBox *cbSoloLine, *cbMirel;

    IProjectHost *Application;
    ComPtr<IDataConvertMR> Converter;
    IMRLanguageManager *LanguageManager = nullptr;
    // The working copy; the edited subcategory takes it on OK.
    std::unique_ptr<TSubcategory_> Subcategory;

    // Shows the copy in the controls.
    void ShowSubcategory();
    // White, or black for a colour whose red, green and blue parts are all above 240; white for texts.
    void DrawSymbolPreview();
    void btDataClick();
    void btColSymClick();
    // Runs the tests of OK in order and, when they pass, moves the edits into the copy.
    bool Accept();

private:
    void KindClick(qint32 Kind);
    bool Refuse(const QString &Key, const QStringList &Args, QLineEdit *Focus, bool Select);
    qint32 ChosenKind() const;
};

// True on OK; the subcategory then holds the edited values (a line's two line options become defined).
bool EditSubcategory(QWidget *Owner, IProjectHost *Application, TSubcategory_ *Subcategory,
                     IDataConvertMR *Converter, IMRLanguageManager *LanguageManager);
