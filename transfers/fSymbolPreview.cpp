/*
 * Shows one library symbol in a floating window and paints it again when the user changes a scale,
 * presses redraw or resizes the picture area. The free functions share a single window through
 * PreviewWindow: ShowSymbolPreviewWindow creates or reuses it, and closeEvent empties the
 * reference. ShowSymbol stores what to draw in the fields and calls Render, which reads those
 * fields and the two scale boxes, so later repaints need no arguments. Failures reach the caller
 * of ShowSymbol, while repaints set off by the user go through RenderQuietly, which logs them.
 */
#include "transfers/fSymbolPreview.h"

#include "foundation/uSysColors.h"
#include "outside/uMRTransfers.h"
#include "outsidedraw/uOutsideDraw.h"
#include "transfers/uSampleLists.h"
#include "transfers/uSymbolLibs.h"

#include <QDebug>
#include <QCloseEvent>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSizeGrip>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <limits>

namespace {

// The program's one preview window.
QPointer<TSymbolPreviewF> PreviewWindow;


// The scale boxes start at this value, and zooming in stops at (doubles while below) the upper bound.
constexpr qint32 PreviewStartScale = 1000;
constexpr qint32 PreviewZoomInLimit = 1000000;

} // namespace

// The controls are created first, then captioned, and the signals are connected last, so giving
// the scale boxes their start value sets off no render while there is no symbol to draw.
TSymbolPreviewF::TSymbolPreviewF(QWidget *Owner, ITransfersApplication *AApplication)
    : QWidget(Owner, Qt::Tool | Qt::WindowStaysOnTopHint), Application(AApplication)
{
    setObjectName(QStringLiteral("SymbolPreviewF"));
    setAttribute(Qt::WA_DeleteOnClose);
    RegisterOutsideDrawServers();
    Painter = CoSymbolPaint::Create();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    tbScale = NamedControl(new QToolBar(this), "tbScale");
    laScale = NamedControl(new QLabel(this), "laScale");
    seScale = NamedControl(new TSpinEditEx(this), "seScale");
    laRelScale = NamedControl(new QLabel(this), "laRelScale");
    seRelScale = NamedControl(new TSpinEditEx(this), "seRelScale");
    for (TSpinEditEx *box : {seScale, seRelScale}) {
        box->setFixedWidth(75);
        // The range must come before the value: a QSpinBox ends at 99 by default and would cut
        // 1000 down to that.
        box->setRange(1, std::numeric_limits<int>::max());
        box->setValue(PreviewStartScale);
        box->setKeyboardTracking(true);
    }
    laScale->setBuddy(seScale);
    laRelScale->setBuddy(seRelScale);
    btRedraw = NamedControl(new QToolButton(this), "btRedraw");
    btZoomOut = NamedControl(new QToolButton(this), "btZoomOut");
    btZoomIn = NamedControl(new QToolButton(this), "btZoomIn");
    btRedraw->setText(QStringLiteral("\u21BB"));
    btZoomOut->setText(QStringLiteral("-"));
    btZoomIn->setText(QStringLiteral("+"));
    tbScale->addWidget(laScale);
    tbScale->addWidget(seScale);
    tbScale->addWidget(laRelScale);
    tbScale->addWidget(seRelScale);
    tbScale->addWidget(btRedraw);
    tbScale->addWidget(btZoomOut);
    tbScale->addWidget(btZoomIn);
    layout->addWidget(tbScale);

    auto *info = new QHBoxLayout;
    info->setContentsMargins(8, 4, 8, 4);
    laNumber = NamedControl(new QLabel(this), "laNumber");
    laNumberValue = NamedControl(new QLabel(this), "laNumberValue");
    laName = NamedControl(new QLabel(this), "laName");
    laNameValue = NamedControl(new QLabel(this), "laNameValue");
    info->addWidget(laNumber);
    info->addWidget(laNumberValue);
    info->addSpacing(16);
    info->addWidget(laName);
    info->addWidget(laNameValue, 1);
    layout->addLayout(info);

    auto *image = new QVBoxLayout;
    image->setContentsMargins(8, 8, 8, 8);
    imSymbol = NamedControl(new QLabel(this), "imSymbol");
    imSymbol->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    imSymbol->setMinimumSize(64, 64);
    // With the size hint ignored, the pixmap set by Render cannot push the layout to a new size,
    // which would resize the label and set off another render.
    imSymbol->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    // The picture is a plain QLabel, so the window learns of its new size only through this
    // filter.
    imSymbol->installEventFilter(this);
    image->addWidget(imSymbol);
    layout->addLayout(image, 1);

    auto *bottom = new QHBoxLayout;
    bottom->setContentsMargins(8, 4, 0, 0);
    btClose = NamedControl(new QPushButton(this), "btClose");
    btClose->setDefault(true);
    bottom->addStretch(1);
    bottom->addWidget(btClose);
    bottom->addWidget(new QSizeGrip(this), 0, Qt::AlignBottom | Qt::AlignRight);
    layout->addLayout(bottom);
    resize(320, 360);

    SetCaptions();
    connect(btClose, &QPushButton::clicked, this, [this] { close(); });
    connect(btRedraw, &QToolButton::clicked, this, [this] { RenderQuietly(); });
    connect(btZoomIn, &QToolButton::clicked, this, [this] { btZoomInClick(); });
    connect(btZoomOut, &QToolButton::clicked, this, [this] { btZoomOutClick(); });
    for (TSpinEditEx *box : {seScale, seRelScale}) {
        connect(box, &QSpinBox::valueChanged, this, [this] { RenderQuietly(); });
        // Typed text counts only when it is an integer.
        connect(box->lineEdit(), &QLineEdit::textEdited, this, [this, box] {
            qint32 value = 0;
            // A typed 0 is left alone because the minimum is 1. Setting a value the box already
            // holds emits no valueChanged, so a number taken over by keyboard tracking is not
            // rendered twice.
            if (box->TypedValue(value) && value >= box->minimum())
                box->setValue(value);
        });
    }
}

TSymbolPreviewF::~TSymbolPreviewF() = default;

void TSymbolPreviewF::SetCaptions()
{
    auto text = [this](const char *Key, const char *BuiltIn) { return TransfersText(Application, Key, BuiltIn); };
    setWindowTitle(text("caSymbolPreviewCaption", "Symbol preview"));
    // The ampersand makes the first letter a shortcut that moves the focus to seScale, the buddy
    // set in the constructor.
    laScale->setText(QStringLiteral("&") + text("txScale", "Scale"));
    laRelScale->setText(text("caMWPRelScale", "Relative scale"));
    laNumber->setText(text("caSymbolPreviewNumber", "Number:"));
    laName->setText(text("caSymbolPreviewName", "Name:"));
    btClose->setText(text("btClose", "Close"));
}

// The fields are stored before rendering and keep the new values even if Render raises, so a later
// redraw or resize tries the same symbol again.
void TSymbolPreviewF::ShowSymbol(qint32 AGeometry, qint32 ALibIndex, qint32 ASymbol, TColor AColor)
{
    Geometry = AGeometry;
    Color = AColor;
    LibIndex = ALibIndex;
    Symbol = ASymbol;
    Render();
}

void TSymbolPreviewF::Render()
{
    TSymbolLibsList *libs = Application ? Application->SymbolLibs() : nullptr;
    // A missing application ends here too, since libs is then null; past this check Application
    // can be used without another test.
    if (!libs || LibIndex < 0 || LibIndex >= libs->Count())
        throw Exception(QStringLiteral("No symbol library at index %1").arg(LibIndex));
    const ComPtr<ISymbolLibrary> library = GetSymLibLibrary(libs->GetItem(LibIndex));
    if (!library)
        throw Exception(QStringLiteral("The entry holds no symbol library"));
    // The frame is left out of the size, and at least one pixel each way is kept because QPainter
    // cannot open an empty image.
    const QSize size = imSymbol->contentsRect().size().expandedTo(QSize(1, 1));
    QImage bitmap(size, QImage::Format_RGB32);
    bitmap.fill(ColorToQColor(clWindow));
    OleCheck(Painter->setGeometryKind(Geometry));
    Painter->setColor(Color);
    Painter->setSampleForm(SAMPLE_FORM_FITTED);
    OleCheck(Painter->setLibrary(LibraryVariant(library.get())));
    Painter->setPainterOption(-1);
    Painter->setSymbolNumber(Symbol);
    Painter->setPointMode(-1);
    Painter->setSizeFactor(1.0);
    Painter->setPaintMode(-1);
    Painter->setBackColor(0xFFFFFF);
    Painter->setTextScale(seScale->value());
    Painter->setRelTextScale(seRelScale->value());
    {
        // The inner block ends the painter before the finished image is copied and turned into a
        // pixmap.
        QPainter canvas(&bitmap);
        // QRect counts both corner points as inside, hence 11: at a width of 300 the symbol gets
        // columns 10 to 289, leaving 10 free pixels on either side.
        OleCheck(Painter->paint(canvas, QRect(QPoint(10, 10), QPoint(size.width() - 11, size.height() - 11))));
    }
    QString name;
    OleCheck(library->getSymbolName(Geometry, Symbol, name));
    const ComPtr<IMRLanguageManager> lm = Application->LanguageManager();
    laNumberValue->setText(QString::number(Symbol));
    laNameValue->setText(SymbolPreviewName(name, lm.get()));
    Bitmap = bitmap;
    imSymbol->setPixmap(QPixmap::fromImage(Bitmap));
}

// The flag drops a request that arrives while a render started here is still running. ShowSymbol
// calls Render directly and does not look at the flag.
void TSymbolPreviewF::RenderQuietly()
{
    if (FRendering)
        return;
    FRendering = true;
    try {
        Render();
    } catch (const Exception &e) {
        qDebug() << "TSymbolPreviewF: the symbol cannot be shown:" << e.Message();
    }
    FRendering = false;
}

// Only the box is changed; its valueChanged signal does the repaint. From 1000, doubling runs up
// to 512000, still below the limit, and stops at 1024000.
void TSymbolPreviewF::btZoomInClick()
{
    if (seScale->value() < PreviewZoomInLimit)
        seScale->setValue(seScale->value() * 2);
}

// Halving drops the remainder: 1000, 500, 250, 125, 62, 31 and so on down to 1. Zooming in again
// from there gives powers of two, not the old values.
void TSymbolPreviewF::btZoomOutClick()
{
    if (seScale->value() > 1)
        seScale->setValue(seScale->value() / 2);
}

bool TSymbolPreviewF::eventFilter(QObject *Watched, QEvent *Event)
{
    // Resizes that come before the first ShowSymbol are skipped, as LibIndex is still -1 and
    // Render would raise.
    if (Watched == imSymbol && Event->type() == QEvent::Resize && LibIndex >= 0)
        RenderQuietly();
    return QWidget::eventFilter(Watched, Event);
}

void TSymbolPreviewF::closeEvent(QCloseEvent *Event)
{
    // Qt deletes a WA_DeleteOnClose window later, from the event loop, so the QPointer would not
    // be null yet.
    if (PreviewWindow == this)
        PreviewWindow.clear();
    QWidget::closeEvent(Event);
}

void ShowSymbolPreviewWindow(QWidget *Owner, ITransfersApplication *Application, qint32 Kind, qint32 LibIndex,
                             qint32 Symbol, TColor Color)
{
    // An existing window keeps the Owner and Application it was created with; the ones passed now
    // are used only for a new window.
    if (!PreviewWindow)
        PreviewWindow = new TSymbolPreviewF(Owner, Application);
    // This comes before the window is shown, so when rendering raises, a new window stays hidden.
    PreviewWindow->ShowSymbol(Kind, LibIndex, Symbol, Color);
    // Kept above the program's windows; a shown window is neither activated nor moved.
    if (PreviewWindow->isHidden())
        PreviewWindow->show();
    else
        PreviewWindow->raise();
}

void CloseSymbolPreviewWindow()
{
    if (PreviewWindow)
        PreviewWindow->close();
}

bool IsSymbolPreviewWindowVisible()
{
    return PreviewWindow && PreviewWindow->isVisible();
}

TSymbolPreviewF *SymbolPreviewWindow()
{
    return PreviewWindow.data();
}

bool ShowDrawItemInPreview(ITransfersApplication *Application, QWidget *Owner, const TSymbolTransferDraw *Draw,
                           int Row, qint32 Kind)
{
    TSymbolLibsList *libs = Application ? Application->SymbolLibs() : nullptr;
    qint32 number = 0;
    QString file;
    // GetItemSymbol is asked last, once the pointers and the row are known to be usable; it fills
    // number and file for the lookup below.
    if (!libs || !Draw || Row < 0 || !Draw->GetItemSymbol(Row, number, file))
        return false;
    const int library = libs->IndexOfFile(file);
    if (library < 0)
        return false;
    Application->ShowSymbolPreview(Owner, Kind, library, number, 0);
    return true;
}

QString SymbolPreviewName(const QString &Name, IMRLanguageManager *LanguageManager)
{
    // "|abc|" looks up "abc", while "||" is too short to hold a key and is returned as it is.
    if (LanguageManager && Name.size() > 2 && Name.startsWith(QLatin1Char('|')))
        return LanguageManager->getText(Name.mid(1, Name.size() - 2));
    return Name;
}
