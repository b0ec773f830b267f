// The symbol preview window: one non-modal tool window for the whole program, kept above its other windows, that
// shows one symbol of an open library large, at a chosen text scale and relative text scale, with its number and
// name. Every dialog that lists symbols shows the symbol the user picks out there through the application.
#pragma once

#include "outside/uMRTransferIntf.h"
#include "transfers/uTransfersHost.h"

#include <QImage>
#include <QWidget>

class QLabel;
class QPushButton;
class QToolBar;
class QToolButton;
class TSpinEditEx;
class TSymbolTransferDraw;

class TSymbolPreviewF : public QWidget {
    Q_OBJECT
public:
    TSymbolPreviewF(QWidget *Owner, ITransfersApplication *Application);
    ~TSymbolPreviewF() override;

    ITransfersApplication *Application = nullptr;
    qint32 Geometry = 1;
    TColor Color = 0;
    qint32 LibIndex = -1;
    qint32 Symbol = 0;
    // The off-screen picture the symbol is painted into before it is shown.
    QImage Bitmap;
    ComPtr<ISymbolPaint> Painter;

    QToolBar *tbScale = nullptr;
    QLabel *laScale = nullptr;
    TSpinEditEx *seScale = nullptr;
    QLabel *laRelScale = nullptr;
    TSpinEditEx *seRelScale = nullptr;
    QToolButton *btRedraw = nullptr, *btZoomOut = nullptr, *btZoomIn = nullptr;
    QLabel *laNumber = nullptr, *laNumberValue = nullptr, *laName = nullptr, *laNameValue = nullptr;
    QLabel *imSymbol = nullptr;
    QPushButton *btClose = nullptr;

    // The captions from the application's language manager (the built-in English ones without one).
    void SetCaptions();
    // Stores what to show and renders it.
    void ShowSymbol(qint32 AGeometry, qint32 ALibIndex, qint32 ASymbol, TColor AColor);
    // Paints the symbol into the off-screen picture, sets the number and the name, and copies the picture into the
    // image in one step. A failure raises and leaves the image as it was.
    void Render();
    void btZoomInClick();
    void btZoomOutClick();

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    // A closed window is freed; the program's reference is emptied at once, so the next show makes a new one.
    void closeEvent(QCloseEvent *Event) override;

private:
    bool FRendering = false;
    // Renders again on a change of the user's; a failure is logged, the image stays.
    void RenderQuietly();
};

// Shows a symbol in the program's preview window, creating it (owned by Owner) when there is none; a window that
// is already shown keeps its place and is not activated. Failures raise.
void ShowSymbolPreviewWindow(QWidget *Owner, ITransfersApplication *Application, qint32 Kind, qint32 LibIndex,
                             qint32 Symbol, TColor Color);
// Closes (and frees) the window when there is one.
void CloseSymbolPreviewWindow();
bool IsSymbolPreviewWindowVisible();
// The program's preview window; nil while there is none.
TSymbolPreviewF *SymbolPreviewWindow();
// Shows the symbol of item Row of a draw (its number and library file) through the application's symbol preview
// window for a geometry kind; false when the item has no library or its library is not open.
bool ShowDrawItemInPreview(ITransfersApplication *Application, QWidget *Owner, const TSymbolTransferDraw *Draw,
                           int Row, qint32 Kind);
// The name of a symbol as the preview shows it: a name of more than two characters written "|key|" is the
// language text of the key (without a language manager the name stays).
QString SymbolPreviewName(const QString &Name, IMRLanguageManager *LanguageManager);
