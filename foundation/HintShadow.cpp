/*
 * Measures, shows and paints hint windows, and routes widget tool tips into them. A caller gets
 * its size from CalcHintRect, places it and passes the rectangle to ActivateHint; painting then
 * works from the stored text and from BodyRect, which the shadowed class shrinks to leave room for
 * its shadow. A replaceable factory decides which class CreateHintWindow makes. The
 * application-wide event filter uses that factory to build one window at a time, and disposes of
 * it when the hint ends.
 */
#include "foundation/HintShadow.h"

#include "foundation/uSysColors.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>

namespace {
constexpr int kTextMargin = 2;
constexpr int kTextFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;

THintWindowClass &HintClass()
{
    // Constructed on first use, so the factory can be set or read even while other static objects
    // are being initialised.
    static THintWindowClass cls;
    return cls;
}
} // namespace

// ---------------------------------------------------------------------------------------------------------------
// THintWindow

THintWindow::THintWindow(QWidget *Owner)
    : QWidget(Owner, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus)
    , Color(clInfoBk)
    , FontColor(clInfoText)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    if (Owner)
        setFont(Owner->font());
}

QRect THintWindow::CalcHintRect(int MaxWidth, const QString &Text) const
{
    const QFontMetrics fm(font());
    // The inset on each side is the margin plus one pixel of frame: a MaxWidth of 500 leaves 494
    // for text. The lower bound keeps the wrapping width positive for tiny values.
    const int inner = qMax(1, MaxWidth - 2 * (kTextMargin + 1));
    const QRect text = fm.boundingRect(QRect(0, 0, inner, 100000), kTextFlags, Text);
    // Must match the insets and flags in paintEvent, or the text wraps differently from how it was
    // measured. Text 100 wide gives 107, so drawing has 101, one pixel to spare.
    return QRect(0, 0, text.width() + 2 * (kTextMargin + 1) + 1, text.height() + 2 * (kTextMargin + 1));
}

void THintWindow::ActivateHint(const QRect &Rect, const QString &Text)
{
    FText = Text;
    FMaxWidth = Rect.width();
    setGeometry(Rect);
    if (!isVisible())
        show();
    // A visible window given new text in an unchanged rectangle would otherwise keep showing the
    // old text.
    update();
}

void THintWindow::ReleaseHint()
{
    FText.clear();
    hide();
}

void THintWindow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect body = BodyRect();
    p.fillRect(body, ColorToQColor(Color));
    p.setPen(ColorToQColor(clWindowFrame));
    // A one-pixel pen draws the right and bottom lines just past the rectangle's size, hence one
    // less each way.
    p.drawRect(body.adjusted(0, 0, -1, -1));
    p.setPen(ColorToQColor(FontColor));
    p.setFont(font());
    p.drawText(body.adjusted(kTextMargin + 1, kTextMargin + 1, -(kTextMargin + 1), -(kTextMargin + 1)), kTextFlags,
               FText);
}

// ---------------------------------------------------------------------------------------------------------------
// TShadowedHintWindow

bool HintShadowSupported()
{
    const QString name = QGuiApplication::platformName();
    return name == QLatin1String("xcb") || name.startsWith(QLatin1String("wayland"))
        || name == QLatin1String("offscreen") || name == QLatin1String("windows") || name == QLatin1String("cocoa");
}

TShadowedHintWindow::TShadowedHintWindow(QWidget *Owner)
    : THintWindow(Owner)
    , FDropShadow(HintShadowSupported())
{
    // Decided once, at construction, so that translucency, measured size and painting agree for
    // the window's whole life.
    if (FDropShadow)
        setAttribute(Qt::WA_TranslucentBackground);
}

QRect TShadowedHintWindow::CalcHintRect(int MaxWidth, const QString &Text) const
{
    QRect r = THintWindow::CalcHintRect(MaxWidth, Text);
    if (FDropShadow)
        r.adjust(0, 0, ShadowSize, ShadowSize);
    return r;
}

QRect TShadowedHintWindow::BodyRect() const
{
    if (!FDropShadow)
        return rect();
    return rect().adjusted(0, 0, -ShadowSize, -ShadowSize);
}

void TShadowedHintWindow::paintEvent(QPaintEvent *Event)
{
    if (FDropShadow) {
        QPainter p(this);
        // Source mode replaces pixels, alpha included; blending a transparent colour would change
        // nothing.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(rect(), Qt::transparent);
        // The shadow fades outwards from the body's lower-right edges.
        const QRect body = BodyRect();
        for (int i = 0; i < ShadowSize; ++i) {
            const QColor c(0, 0, 0, 90 - i * 20);
            const QRect s = body.translated(ShadowSize - i, ShadowSize - i);
            p.fillRect(QRect(body.right() + 1, s.top(), s.right() - body.right(), s.height()), c);
            p.fillRect(QRect(s.left(), body.bottom() + 1, s.width() - (s.right() - body.right()),
                             s.bottom() - body.bottom()),
                       c);
        }
    }
    // The painter above has ended with its block, as the base class opens its own and a widget
    // takes only one at a time.
    THintWindow::paintEvent(Event);
}

// ---------------------------------------------------------------------------------------------------------------
// The program's hint window class

void SetHintWindowClass(const THintWindowClass &Class)
{
    HintClass() = Class;
}

THintWindow *CreateHintWindow(QWidget *Owner)
{
    if (HintClass())
        return HintClass()(Owner);
    return new THintWindow(Owner);
}

namespace {
// Shows the tool-tip texts of all widgets in the program's hint window.
class THintFilter : public QObject {
public:
    explicit THintFilter(QObject *Owner)
        : QObject(Owner)
    {
        FTimer.setSingleShot(true);
        QObject::connect(&FTimer, &QTimer::timeout, this, [this] { Hide(); });
    }
    ~THintFilter() override { Hide(); }

    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        switch (Event->type()) {
        case QEvent::ToolTip: {
            auto *w = qobject_cast<QWidget *>(Watched);
            if (!w)
                break;
            const QString text = w->toolTip();
            if (text.isEmpty()) {
                Hide();
                break;
            }
            Show(w, static_cast<QHelpEvent *>(Event)->globalPos(), text);
            // Consumes the event, so Qt doesn't show its own tool tip as well.
            return true;
        }
        case QEvent::Leave:
        case QEvent::MouseButtonPress:
        case QEvent::KeyPress:
        case QEvent::Wheel:
        case QEvent::Hide:
            // The filter sees the events of all objects, including the hint window's own Hide
            // event, so only those of the widget whose hint is showing count.
            if (Watched == FOwner)
                Hide();
            break;
        default:
            break;
        }
        return false;
    }

private:
    QPointer<THintWindow> FWindow;
    QPointer<QWidget> FOwner;
    QTimer FTimer;

    void Show(QWidget *Owner, const QPoint &At, const QString &Text)
    {
        if (!FWindow)
            FWindow = CreateHintWindow(nullptr);
        FOwner = Owner;
        // Set before measuring, because CalcHintRect uses the window's font.
        FWindow->setFont(Owner->font());
        QRect r = FWindow->CalcHintRect(500, Text);
        r.moveTopLeft(At + QPoint(0, 20));
        if (const QScreen *screen = QGuiApplication::screenAt(At)) {
            const QRect avail = screen->availableGeometry();
            if (r.right() > avail.right())
                r.moveRight(avail.right());
            // With a screen bottom of 1079 and At.y() of 1070, a hint 30 high would end at 1119,
            // so it moves up to end at 1066, above the pointer.
            if (r.bottom() > avail.bottom())
                r.moveBottom(At.y() - 4);
        }
        FWindow->ActivateHint(r, Text);
        FTimer.start(10000);
    }

    void Hide()
    {
        FTimer.stop();
        if (FWindow) {
            FWindow->ReleaseHint();
            // Deletion is deferred because this can run during event delivery; clearing the
            // pointer at once makes the next Show create a new window from the current factory.
            FWindow->deleteLater();
            FWindow = nullptr;
        }
        FOwner = nullptr;
    }
};
} // namespace

namespace {
// Becomes null when the application object deletes the filter, so a later removal deletes nothing.
QPointer<THintFilter> gHintFilter;
} // namespace

void InstallShadowedHintWindow()
{
    SetHintWindowClass([](QWidget *Owner) { return new TShadowedHintWindow(Owner); });
    // A repeated call adds no second filter. Without an application object only the factory is
    // set.
    if (!gHintFilter && qApp) {
        gHintFilter = new THintFilter(qApp);
        qApp->installEventFilter(gHintFilter);
    }
}

void RemoveShadowedHintWindow()
{
    SetHintWindowClass(nullptr);
    delete gHintFilter.data(); // hides its window and leaves the application's event filters
}
