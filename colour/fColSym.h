// The colour and symbol picker: the modal dialog TColSymF in its modes (a colour; a colour and a symbol of an open
// library; a colour and a symbol of the standard library; the project's default colour and symbol of a geometry
// kind), its entry functions, and the shared colour-name routine.
#pragma once

#include "platform/uComObj.h"
#include "platform/uTypes.h"

#include <QDialog>
#include <QImage>
#include <QList>
#include <QString>

class IMRLanguageManager;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QWidget;

// The display name of a colour: with a language manager, the text of "clBlack" ... "clWhite" for the sixteen
// standard colours; otherwise "#" and six upper-case hexadecimal digits, red first.
QString GetColorName(TColor Color, IMRLanguageManager *LanguageManager);

// The sixteen standard colours in the order of the colour table.
QList<TColor> StandardColors();

// What the pickers, the default colour/symbol window and the symbol preview take of the application.
class IColSymApplication {
public:
    virtual ~IColSymApplication() = default;
    virtual ComPtr<IMRLanguageManager> LanguageManager() = 0;
    virtual void PushCursor(qint32 Cursor) = 0;
    virtual void PopCursor() = 0;
    // The user colours kept with the standard colour transfer (newest first).
    virtual QList<TColor> UserColors() = 0;
    // The open symbol libraries.
    virtual int LibraryCount() = 0;
    virtual QString LibraryName(int Index) = 0;
    virtual QString LibraryFile(int Index) = 0;
    // The symbols of a geometry kind (1 points, 2 lines, 3 areas) of a library: numbers and rendered samples.
    virtual void LibrarySymbols(int Index, qint32 Kind, QList<qint32> &Numbers, QList<QImage> &Images) = 0;
    // A symbol of a library painted in a colour onto a white background (black for near-white colours).
    virtual QImage DrawSymbol(int LibIndex, qint32 Kind, qint32 Symbol, TColor Color, const QSize &Size) = 0;
    // The project's default setting of a kind; false without a project. Setting it marks the project modified.
    virtual bool GetDefault(qint32 Kind, TColor &Color, int &LibIndex, qint32 &Symbol) = 0;
    virtual void SetDefault(qint32 Kind, TColor Color, int LibIndex, qint32 Symbol) = 0;
    // The colour and symbol transfers of the project.
    virtual int ColorTransferCount() = 0;
    virtual QString ColorTransferName(int Index) = 0;
    virtual QList<TColor> ColorTransferColors(int Index) = 0;
    virtual int SymbolTransferCount() = 0;
    virtual QString SymbolTransferName(int Index) = 0;
    virtual void SymbolTransferSymbols(int Index, qint32 Kind, QList<qint32> &Values, QList<QImage> &Images) = 0;
};

class TColSymF : public QDialog {
    Q_OBJECT
public:
    TColSymF(QWidget *Owner, IColSymApplication *Application);

    IColSymApplication *Application = nullptr;
    bool ColorMode = false;
    bool SymbolMode = false;
    TColor Color = 0;
    QString LibraryFile;
    qint32 Symbol = 0;
    qint32 Kind = 0;
    qint32 LastLibrary = -1;

    QTabWidget *pcColSym = nullptr;
    QWidget *tsColor = nullptr, *tsSymbol = nullptr;
    QLabel *laColDef = nullptr, *laColValue = nullptr, *laLibs = nullptr, *laSymDef = nullptr, *laSymbolID = nullptr;
    QListWidget *lvColors = nullptr;
    QLabel *eColValue = nullptr;
    QPushButton *btOtherColor = nullptr;
    QComboBox *cbLibs = nullptr;
    QListWidget *lbSymbols = nullptr;
    QSpinBox *seSymbol = nullptr;
    QLabel *imPreview = nullptr;
    QPushButton *btOK = nullptr, *btCancel = nullptr;

    // Fills the colour table and, for a kind of 1 to 3, the libraries with the one of LibraryFile selected.
    void Prepare(bool LibraryFixed);
    void SelectColor(TColor Value);
    void SelectLibrary(int Index);
    void SelectSymbol(qint32 Number);
    qint32 SelectedLibrary() const;
    void UpdatePreview();

private:
    void AddColorItem(TColor Value);
};

// The chosen colour, or -1 when cancelled.
qint32 PickColorByDialog(QWidget *Owner, IColSymApplication *Application, TColor Color);
// On OK the chosen colour, library file and symbol number, and true; false with the values unchanged otherwise.
bool PickColorSymbolByDialog(QWidget *Owner, IColSymApplication *Application, qint32 &Color, QString &LibraryFile,
                             qint32 &Symbol, qint32 Geometry);
// As above with the library fixed to "STDLIB" (the first library when none has that path).
bool PickStdLibColorSymbolByDialog(QWidget *Owner, IColSymApplication *Application, qint32 &Color, qint32 &Symbol,
                                   qint32 Geometry);
// Edits the project's default setting of a kind (1 or 4 points, 2 or 5 lines, 3 or 6 areas); true on OK.
bool EditDefaultColorSymbolByDialog(QWidget *Owner, qint32 Kind, IColSymApplication *Application);
