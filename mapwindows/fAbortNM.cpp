/*
 * Drives a single progress dialog for long loops through free functions that share one window
 * pointer. A start call creates the window, a step call sets the text and total and zeroes the
 * count, and idle calls advance the count and redraw the bar at a limited rate. Drawing goes into
 * an image held by the bar button, which its paint event later copies to the screen. Cancelling
 * only raises a flag: the running loop has to poll it and end the window with the close call.
 */
#include "mapwindows/fAbortNM.h"

#include "platform/uClock.h"
#include "platform/uMessageBus.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <algorithm>
#include <cstring>

namespace {

// The one progress window of the functions below.
QPointer<TAbortNM> Window;

// 0.1 second in days.
constexpr double RedrawInterval = 1.1574074074e-6;
constexpr int MaxTextLength = 255;

// The cut comes after decoding, so it counts UTF-16 units rather than bytes and cannot split a
// multi-byte UTF-8 sequence. A null pointer gives an empty text.
QString CutText(const char *Text)
{
    if (!Text)
        return QString();
    return QString::fromUtf8(Text, qsizetype(std::strlen(Text))).left(MaxTextLength);
}

// Takes only the paint requests from the queue, so that the window stays painted during a long loop.
void DispatchPaints()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
}

// Null also for a window that was started with Show 0. Such a window still carries the abort flag,
// but step and idle calls leave it untouched.
TAbortNM *ShownWindow()
{
    return Window && Window->Shown ? Window.data() : nullptr;
}

} // namespace

void TProgressBarButton::paintEvent(QPaintEvent *Event)
{
    if (Surface.isNull()) {
        QPushButton::paintEvent(Event);
        return;
    }
    QPainter painter(this);
    painter.drawImage(0, 0, Surface);
}

TAbortNM::TAbortNM(QWidget *Parent)
    : QDialog(Parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("AbortNM"));
    setFixedSize(251, 149);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(8, 8, 233, 89);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setLineWidth(1);
    Panel1->setMidLineWidth(1);

    Label1 = new QLabel(Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(8, 8);
    Label1->resize(217, 40);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label1->setWordWrap(true);

    BitBtn2 = new TProgressBarButton(Panel1);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setGeometry(16, 56, 202, 20);
    // Keeps the keyboard focus on Exit, since this button is only a drawing surface.
    BitBtn2->setFocusPolicy(Qt::NoFocus);

    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setGeometry(8, 105, 235, 2);
    Bevel1->setFrameStyle(QFrame::HLine | QFrame::Raised);

    Exit = new QPushButton(QStringLiteral("Cancel"), this);
    Exit->setObjectName(QStringLiteral("Exit"));
    Exit->setGeometry(92, 116, 69, 25);
    Exit->setLayoutDirection(Qt::RightToLeft); // the glyph on the right
    Exit->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));

    connect(Exit, &QPushButton::clicked, this, [this] { ExitClick(); });
    Exit->installEventFilter(this);
    // The dialog filters its own events too, so Space and Esc are caught even when Exit does not
    // have the focus.
    installEventFilter(this);
    Exit->setFocus();
    // Needs BitBtn2 created and sized, because the surface image takes its size from it.
    FormCreate();

    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void TAbortNM::FormCreate()
{
    Shown = false;
    Aborted = false;
    Total = 0;
    Count = 0;
    const QFontMetrics metrics(font());
    ExternalLeading = metrics.leading();
    LineHeight = metrics.height() + ExternalLeading;
    BarX = 0;
    BarY = BitBtn2->contentsRect().top();
    BitBtn2->Surface = QImage(BitBtn2->size(), QImage::Format_RGB32);
    BitBtn2->Surface.fill(Qt::white);
}

void TAbortNM::ExitClick()
{
    // The window stays open; the flag is read through ProgressAborted.
    Aborted = true;
}

bool TAbortNM::ExitKeyDown(int Key)
{
    if (Key != Qt::Key_Space && Key != Qt::Key_Escape)
        return false;
    Aborted = true;
    return true;
}

bool TAbortNM::eventFilter(QObject *Watched, QEvent *Event)
{
    // Catching Esc here keeps it from QDialog, whose default handling would reject and hide the
    // dialog.
    if ((Watched == Exit || Watched == this) && Event->type() == QEvent::KeyPress) {
        if (ExitKeyDown(static_cast<QKeyEvent *>(Event)->key()))
            return true;
    }
    // The release of a swallowed Space must not press the button either.
    if (Watched == Exit && Event->type() == QEvent::KeyRelease && static_cast<QKeyEvent *>(Event)->key() == Qt::Key_Space)
        return true;
    return QDialog::eventFilter(Watched, Event);
}

void TAbortNM::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    Exit->setFocus(); // the active control
}

qint32 TAbortNM::Percent() const
{
    if (Total == 0)
        return 100;
    // Adding half of Total rounds to the nearest percent: Count 33 of 200 gives (3300 + 100) / 200
    // = 17. The 64-bit product matters once Count passes about 21 million, and the clamp holds the
    // result at 100 when more idle calls arrive than Total announced.
    const qint64 percent = (qint64(Count) * 100 + Total / 2) / Total;
    return qint32(std::clamp<qint64>(percent, 0, 100));
}

void TAbortNM::DrawPercent(QPainter &Painter, qint32 Value)
{
    const QString text = QString::number(Value) + QLatin1Char('%');
    const qint32 bottom = BitBtn2->height() / 5 + BarY + LineHeight - ExternalLeading;
    Painter.setPen(Qt::black);
    Painter.setBackgroundMode(Qt::TransparentMode);
    Painter.setFont(font());
    Painter.drawText(QRect(BarX, bottom - LineHeight, 200, LineHeight), Qt::AlignHCenter | Qt::AlignBottom, text);
    LastText = text;
    ++DrawCount;
}

void TAbortNM::DrawAfterStep()
{
    BitBtn2->Surface = QImage(BitBtn2->size(), QImage::Format_RGB32);
    BitBtn2->Surface.fill(Qt::white);
    // Restarts the redraw interval, so idle calls within the next 0.1 second only count and the
    // plain percentage stays visible until then.
    LastDraw = NowOleDate();
    {
        QPainter painter(&BitBtn2->Surface);
        DrawPercent(painter, Percent());
    }
    BitBtn2->update();
}

void TAbortNM::DrawAfterIdle()
{
    // Counted before the time check, so calls that draw nothing still advance the percentage.
    ++Count;
    const double now = NowOleDate();
    if (now - LastDraw < RedrawInterval)
        return;
    LastDraw = now;
    const qint32 percent = Percent();
    if (BitBtn2->Surface.size() != BitBtn2->size())
        BitBtn2->Surface = QImage(BitBtn2->size(), QImage::Format_RGB32);
    {
        QPainter painter(&BitBtn2->Surface);
        const int height = BitBtn2->height();
        // The bar is 200 pixels wide, two per percent: 17 percent paints 34 pixels gray and the
        // remaining 166 white. Both fills also erase the previous percentage text, so they must
        // precede DrawPercent.
        painter.fillRect(QRect(BarX, BarY, 2 * percent, height), Qt::gray);
        painter.fillRect(QRect(BarX + 2 * percent, BarY, 200 - 2 * percent, height), Qt::white);
        DrawPercent(painter, percent);
    }
    BitBtn2->update();
}

// ---------------------------------------------------------------------------------------------------------------
// The functions

TAbortNM *ProgressWindow()
{
    return Window.data();
}

qint32 ProgressStart(const char *Title, qint32 Show, HWND Parent)
{
    // One window at most: a window left open by an earlier caller goes first.
    delete Window.data();
    Window = new TAbortNM(Parent ? WidgetOfHandle(Parent) : nullptr);
    Window->Shown = false;
    DispatchPaints();
    if (Show) {
        Window->setWindowTitle(CutText(Title));
        Window->Shown = true;
        Window->show();
    }
    return Window ? 1 : 0;
}

qint32 ProgressStep(const char *Text, const qint32 *Total, qint32)
{
    if (TAbortNM *w = ShownWindow()) {
        w->Label1->setText(CutText(Text));
        w->Total = Total ? *Total : 0;
        // Each step runs its own 0 to 100 percent. Total and Count must be set before
        // DrawAfterStep, which computes the percentage from them.
        w->Count = 0;
        w->update();
        w->DrawAfterStep();
    }
    return 1;
}

qint32 ProgressIdle(qint32, qint32, qint32)
{
    // Runs even without a shown window, so other widgets with pending update requests are
    // repainted as well.
    DispatchPaints();
    if (TAbortNM *w = ShownWindow())
        w->DrawAfterIdle();
    return 1;
}

qint32 ProgressAborted(qint32, qint32, qint32)
{
    return Window && Window->Aborted ? 1 : 0;
}

qint32 ProgressClose(qint32, qint32, qint32)
{
    // The abort flag goes with the window, so a caller must read ProgressAborted before closing.
    // Closing without a window does nothing.
    delete Window.data();
    Window = nullptr;
    return 1;
}

qint32 ProgressAbort(qint32, qint32, qint32)
{
    // Works on a hidden window as well, unlike the step and idle calls.
    if (Window)
        Window->Aborted = true;
    return 1;
}
