// The text-style picker: the modal dialog in which the user chooses one text style of one open text-style
// library. A style goes in and out as a pair: the library index (in the application's text-style library list)
// and the style position (the item of that library's style draw). Its user creates it once and runs it as often
// as needed.
#pragma once

#include "foundation/uClassesEx.h"
#include "transfers/uTransfersHost.h"

class QComboBox;
class QLabel;
class QPushButton;
class TSampleListWidget;
class TSpinEditEx;
class TSymbolTransferDraw;

class TGetTxtStyleFromLibF : public TFormEx {
    Q_OBJECT
public:
    explicit TGetTxtStyleFromLibF(QWidget *Owner);
    ~TGetTxtStyleFromLibF() override;

    ITransfersApplication *Application = nullptr;
    // The library box index whose styles the list shows.
    int LastLibrary = -1;

    QLabel *laLibs = nullptr, *laStyles = nullptr, *laStyleID = nullptr;
    QComboBox *cbLibs = nullptr;
    TSampleListWidget *lbStyles = nullptr;
    TSpinEditEx *seStyleID = nullptr;
    QPushButton *btOK = nullptr, *btCancel = nullptr, *btHelp = nullptr;

    // Binds the picker to the application: captions, the libraries, the styles of the first one.
    void Init(ITransfersApplication *AApplication);
    // True on OK with the chosen library index and style position; false on Cancel with both unchanged.
    bool Execute(qint32 &LibIndex, qint32 &StylePosition);
    // The style draw of the chosen library; nil when none.
    TSymbolTransferDraw *ChosenDraw() const;
    // One line per style of the chosen library (text: its position; value: the style number), the first chosen.
    void FillStyles();
    // The number box's bounds from the draw's first and last style and its value from the chosen line.
    void UpdateStyleNumber();

    void cbLibsChange();
    void lbStylesClick();
    void seStyleIDChange();
    void btHelpClick();
    void FormCloseQuery(bool &CanClose);

private:
    bool FSyncing = false;
    QString Text(const char *Key, const char *BuiltIn) const;
};
