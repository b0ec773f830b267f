// The choice of one text style of any open text-style library, for one text table.
#pragma once

#include "outside/uMRLanguageIntf.h"

#include <QDialog>
#include <memory>

class IZnackyDBFApplication;
class QComboBox;
class QLabel;
class QPushButton;
class TSampleListWidget;
class TSymbolTransferDraw;

class TGetStyleF : public QDialog {
    Q_OBJECT
public:
    TGetStyleF(QWidget *Owner, IZnackyDBFApplication *Application);
    QLabel *Label1 = nullptr, *Label2 = nullptr;
    QComboBox *cbLibs = nullptr;
    TSampleListWidget *lbLib = nullptr;
    QPushButton *btOK = nullptr, *btCancel = nullptr;

    // The current library file and style number.
    QString LibraryFile;
    qint32 Style = 0;
    // The library the list shows; -1 when none.
    int ShownLibrary = -1;

    // Shows the library of LibraryFile (the first when it is not open) and selects the current style (the first
    // when the library lacks it).
    void ShowLibrary(bool SelectStyle);
    void cbLibsChange();
    void lbLibClick();
    // OK without a selected style: a message, the dialog stays open.
    void btOKClick();

private:
    IZnackyDBFApplication *FApplication;
    ComPtr<IMRLanguageManager> FLanguageManager;
    // The shown library's draw, shared with its entry: it stays valid while the library changes or closes.
    std::shared_ptr<TSymbolTransferDraw> FDraw;
};

// A style picked starting on Style of the library file LibraryFile: on OK LibraryFile becomes the chosen library's
// file and, with a style selected, Style its number. True on OK.
bool SelectStyleByDialog(QWidget *Owner, IZnackyDBFApplication *Application, qint32 &Style, QString &LibraryFile);
