// The colour and symbol picker: the modal dialog TColSymF in its five modes (a colour; a colour and a symbol of an
// open library; a colour and a symbol of the standard library; a symbol; the project's default colour and symbol
// of a geometry kind) and its entry functions. The colours offered are the palette of the standard colour transfer
// (uColorPalette): the 16 basic colours and the user colours, which Add and Delete change at once.
#pragma once

#include "colour/uColorPalette.h"
#include "colour/uColorTransfers.h"
#include "platform/uComObj.h"
#include "platform/uTypes.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <memory>

class IMRLanguageManager;
class ISymbolLibrary;
class ISymbolPaint;
class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPainter;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QToolBar;
class QWidget;

// What the colour and symbol pickers and the default colour and symbol dialog take of the application, beyond its
// colour transfer list: the standard colour transfer, the open symbol libraries with their samples, the symbol
// preview window and the project's default settings.
class IColSymApplication : public IColorTransferApplication {
public:
    // The index of the standard colour transfer in the colour transfer list; -1 when there is none.
    virtual qint32 StdColorTransferIndex() = 0;
    // The standard colour transfer object (the codes of the colours); none without one.
    virtual ComPtr<IColorTransfer> StdColorTransfer() = 0;
    // The open symbol libraries, in list order.
    virtual int LibraryCount() = 0;
    virtual QString LibraryName(int Index) = 0;
    virtual QString LibraryFile(int Index) = 0;
    virtual ComPtr<ISymbolLibrary> LibraryObject(int Index) = 0;
    // The symbol numbers of a library's samples of a geometry kind (1 points, 2 lines, 3 areas), one per row.
    virtual QList<qint32> LibrarySymbols(int Index, qint32 Kind) = 0;
    // Paints sample Row of that kind of a library as a line of Control: picture, number, name, separator and the
    // frame of a selected line.
    virtual void DrawLibrarySymbol(QWidget *Control, QPainter &Canvas, int Index, qint32 Kind, int Row,
                                   const QRect &Rect, bool Selected) = 0;
    // The program's symbol preview window (failures swallowed).
    virtual void ShowSymbolPreview(QWidget *Owner, qint32 Kind, qint32 LibIndex, qint32 Symbol, TColor Color) = 0;
    virtual void CloseSymbolPreview() = 0;
    virtual bool IsSymbolPreviewVisible() = 0;
    // The project's default setting of a kind (1 to 3): its colour, the index of the library whose ID the setting
    // holds (-1 when none) and the symbol number; false without a project. Setting it stores the library's ID and
    // marks the project modified.
    virtual bool GetDefault(qint32 Kind, TColor &Color, int &LibIndex, qint32 &Symbol) = 0;
    virtual void SetDefault(qint32 Kind, TColor Color, int LibIndex, qint32 Symbol) = 0;
};

// Geometry kinds 4, 5 and 6 as 1, 2 and 3; any other kind as it is.
qint32 BaseGeometryKind(qint32 Kind);

class TColSymF : public QDialog {
    Q_OBJECT
public:
    TColSymF(QWidget *Owner, IColSymApplication *Application);
    ~TColSymF() override;

    IColSymApplication *Application = nullptr;
    bool ColorMode = false;
    bool SymbolMode = false;
    // The values in and out.
    TColor Color = 0;
    QString LibraryFile;
    qint32 Symbol = 0;
    qint32 Kind = 0;
    // The library box index last shown in the symbol list (-1 at creation).
    qint32 LastLibrary = -1;
    // The numbers of the listed symbols, row by row.
    QList<qint32> SymbolNumbers;
    ComPtr<ISymbolPaint> Painter;

    QTabWidget *pcColSym = nullptr;
    QWidget *tsColor = nullptr, *tsSymbol = nullptr;
    QLabel *laColDef = nullptr, *laColValue = nullptr, *laColDes = nullptr, *laRGB = nullptr,
           *laColByMirel = nullptr;
    TColorTable *cbColDef = nullptr;
    QLineEdit *eColValue = nullptr, *eColDes = nullptr, *eRGB = nullptr, *eColByMirel = nullptr;
    QToolBar *tbColors = nullptr;
    QAction *acAdd = nullptr, *acDel = nullptr;
    QLabel *laLibs = nullptr, *laSymDef = nullptr, *laSymbolID = nullptr;
    QComboBox *cbLibs = nullptr;
    QListWidget *lbSymDef = nullptr;
    QSpinBox *seID = nullptr;
    QWidget *pnPreview = nullptr;
    QLabel *imPreview = nullptr;
    QPushButton *btOK = nullptr, *btCancel = nullptr, *btHelp = nullptr;
    std::unique_ptr<TColorPalette> Palette;

    // The geometry kind as 1, 2 or 3 (0 for any other).
    qint32 GeometryKind() const;
    // The modes with the preview panel: colour and symbol, and the default setting.
    bool HasPreview() const { return ColorMode == SymbolMode; }
    // Shows only the colour page or only the symbol page: no preview panel, the other tab hidden, the form shorter.
    void ShowSinglePage(QWidget *Page);
    // The standard colour transfer's palette.
    void FillColors();
    // Every open library in the library box, the first one chosen (the symbol list not yet filled).
    void FillLibraries();
    // The library whose file path is Path (case ignored), else the first one, with its symbols listed.
    void SelectLibraryByFile(const QString &Path);
    // Lists the symbols of library box entry Index when it is another than the one shown; the first one chosen.
    void SelectLibrary(int Index);
    // The row of the symbol number; -1 when none.
    int RowOfSymbol(qint32 Number) const;
    // Chooses the row of the number, else (with FirstWhenNone) the first row; the number box follows.
    void SelectSymbol(qint32 Number, bool FirstWhenNone);
    qint32 SelectedLibrary() const;
    // The chosen symbol's number; false when no row is chosen.
    bool SelectedSymbol(qint32 &Number) const;
    bool SelectedColor(TColor &Value) const;
    // The image of the preview panel: the chosen symbol in the chosen colour.
    void UpdatePreview();

    void cbColDefChangeSelect(TColorItem *Item);
    void cbLibsChange();
    void lbSymDefClick();
    void lbSymDefDblClick();
    void seIDChange();
    void btHelpClick();
    void FormCloseQuery(bool &CanClose);

protected:
    // However the dialog closes, the symbol preview window closes with it.
    void hideEvent(QHideEvent *Event) override;

private:
    bool FFilling = false;
    QString Text(const char *Key, const char *BuiltIn) const;
    void SetCaptions();
    void Refuse(const char *Key, const char *BuiltIn, QWidget *Page, QWidget *Control);
};

// The chosen colour, or -1 when cancelled.
qint32 PickColorByDialog(QWidget *Owner, IColSymApplication *Application, TColor Color);
// On OK the chosen colour, library file and symbol number, and true; false with the values unchanged otherwise
// (also for a geometry kind outside 1 to 6).
bool PickColorSymbolByDialog(QWidget *Owner, IColSymApplication *Application, qint32 &Color, QString &LibraryFile,
                             qint32 &Symbol, qint32 Geometry);
// As above with the library fixed to "STDLIB" (the first library when none has that path).
bool PickStdLibColorSymbolByDialog(QWidget *Owner, IColSymApplication *Application, qint32 &Color, qint32 &Symbol,
                                   qint32 Geometry);
// A symbol only: on OK the library file and symbol number, and true.
bool PickSymbolByDialog(QWidget *Owner, IColSymApplication *Application, qint32 Geometry, qint32 &Symbol,
                        QString &LibraryFile);
// Edits the project's default setting of a kind (1 or 4 points, 2 or 5 lines, 3 or 6 areas); true on OK. Another
// kind shows no symbols and OK changes nothing; without a project nothing is shown and the answer is false.
bool EditDefaultColorSymbolByDialog(QWidget *Owner, qint32 Kind, IColSymApplication *Application);
