#include "app/fSplash.h"

#include "platform/uPlatformLog.h"
#include "platform/uProgramInfo.h"

#include <QApplication>
#include <QChildEvent>
#include <QCloseEvent>
#include <QDate>
#include <QFrame>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

TSplashF::TSplashF(QWidget *Parent)
    : QWidget(Parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("SplashF"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0x1F, 0x4E, 0x79));
    pal.setColor(QPalette::WindowText, Qt::white);
    setPalette(pal);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 12);
    laApp = new QLabel(this);
    laApp->setObjectName(QStringLiteral("laApp"));
    QFont big = laApp->font();
    big.setPointSize(20);
    big.setBold(true);
    laApp->setFont(big);
    laVersion = new QLabel(this);
    laVersion->setObjectName(QStringLiteral("laVersion"));
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    laFooter = new QLabel(this);
    laFooter->setObjectName(QStringLiteral("laFooter"));
    layout->addWidget(laApp);
    layout->addWidget(laVersion);
    layout->addStretch(1);
    layout->addWidget(Label1);
    layout->addWidget(Label2);
    layout->addWidget(laFooter);
    resize(460, 260);
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    FormCreate();
}

TSplashF::~TSplashF()
{
    if (FHookInstalled)
        qApp->removeEventFilter(this);
    FormDestroy();
}

void TSplashF::FormCreate()
{
    Label1->clear();
    Label2->clear();
    laVersion->clear();
    LanguageManager = nullptr;
    laFooter->setText(QStringLiteral("Mirel Software %1").arg(QDate::currentDate().year(), 4, 10, QLatin1Char('0')));
}

void TSplashF::FormDestroy()
{
    LanguageManager = nullptr;
    if (Background)
        delete Background.data();
}

void TSplashF::closeEvent(QCloseEvent *Event)
{
    // The splash never closes by a close request (Alt+F4 included).
    Event->ignore();
}

void TSplashF::SetLabel(QLabel *Label, const QString &Text)
{
    try {
        if (!Label)
            return;
        Label->setText(Text);
        // Painted at once at most every few hundredths of a second: a project's open sets the line for each of its
        // sources, and painting each text took longer than opening its source. The latest text is always the one
        // shown, at the next paint. The line is painted with what else of the splash waits to be painted (the
        // lines changed since the last paint); the rest stays as it was.
        if (!FPainted.isValid() || FPainted.elapsed() >= SplashPaintInterval) {
            Label->repaint();
            FPainted.start();
        }
    } catch (...) {
        DebugLogException(QStringLiteral("TSplashF.SetLabel"));
    }
}

void TSplashF::SetAppText(const QString &Text) { SetLabel(laApp, Text); }
void TSplashF::SetStatus1(const QString &Text) { SetLabel(Label1, Text); }
void TSplashF::SetStatus2(const QString &Text) { SetLabel(Label2, Text); }

void TSplashF::ShowBackground(QWidget *MainForm, int X, int Y, int Height, int Width)
{
    if (Background)
        return;
    // The bounds are the screen's. Over a main form the cover is the main form's own, on top of all it holds (also
    // of what the opening adds to it: toolbars, panels): it moves with it, and no window of the main form's size is
    // made and filled for each opening. Without one, a borderless window of its own.
    auto *form = MainForm ? new QWidget(MainForm) : new QWidget(nullptr, Qt::FramelessWindowHint | Qt::Tool);
    form->setObjectName(QStringLiteral("SplashBackground"));
    form->setCursor(Qt::WaitCursor);
    form->setAutoFillBackground(true);
    QPalette pal = form->palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Dark));
    form->setPalette(pal);
    const QPoint at = MainForm ? MainForm->mapFromGlobal(QPoint(X, Y)) : QPoint(X, Y);
    form->setGeometry(at.x(), at.y(), Width, Height);
    form->raise();
    form->show();
    Background = form;
    if (MainForm)
        MainForm->installEventFilter(this);
}

void TSplashF::InstallActivationHook()
{
    if (FHookInstalled)
        return;
    FHookInstalled = true;
    qApp->installEventFilter(this);
}

bool TSplashF::eventFilter(QObject *Watched, QEvent *Event)
{
    // A widget the opening adds to the main form goes under the cover.
    if (Event->type() == QEvent::ChildAdded && Background && Watched == Background->parentWidget()) {
        const QObject *child = static_cast<QChildEvent *>(Event)->child();
        if (child != Background && child->isWidgetType())
            Background->raise();
    }
    if (FHookInstalled && Event->type() == QEvent::ApplicationActivate) {
        FHookInstalled = false;
        qApp->removeEventFilter(this);
        close(); // refused
    }
    return QWidget::eventFilter(Watched, Event);
}
