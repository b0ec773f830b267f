/*
 * Routes help requests to pages or popups. F1 and direct context calls end in
 * ApplicationHelpCommand, which calls the handler in one process-wide slot. While a THTMLHelpHook
 * lives, that handler is its DoHelp, which passes contexts to the viewer returned by HelpViewer()
 * and shows popup texts itself as tooltips. THelpFolderViewer turns a topic into a page, the page
 * into a checked file URL, and hands that to the shell. The scratch folder at the end is
 * independent of this path.
 */
#include "foundation/uHTMLHelpHook.h"

#include "platform/uPlatformLog.h"
#include "platform/uProgramInfo.h"
#include "platform/uShell.h"
#include "platform/uSysUtils.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QToolTip>
#include <QUrl>
#include <QVariant>
#include <QWidget>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

const char *const HelpContextProperty = "HelpContext";

// A function-local static is built at the first call, so the slot is ready even for code that runs
// during static initialisation.
THelpEvent &HelpEventSlot()
{
    static THelpEvent event;
    return event;
}

// F1 without Shift, Ctrl or Alt on a control with a help context asks the application's help for it.
class THelpKeyFilter : public QObject {
public:
    // Installed on the application, so it sees a key press before the target object does.
    // Returning true ends delivery there; returning false lets the key go on as usual, which is
    // what happens when no context is found.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        const Qt::KeyboardModifiers mods
            = key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
        // The mask above leaves out the keypad flag, so that flag does not block F1. The
        // isWidgetType test must come before the cast to QWidget below, because events for other
        // objects pass through here too.
        if (key->key() != Qt::Key_F1 || mods != Qt::NoModifier || !watched->isWidgetType())
            return false;
        const qint32 context = EffectiveHelpContext(static_cast<QWidget *>(watched));
        if (context == 0)
            return false;
        ApplicationHelpContext(context);
        return true;
    }
};

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// The application's help event

THelpEvent ApplicationHelpEvent()
{
    return HelpEventSlot();
}

THelpEvent SetApplicationHelpEvent(THelpEvent Event)
{
    THelpEvent previous = std::move(HelpEventSlot());
    HelpEventSlot() = std::move(Event);
    return previous;
}

bool ApplicationHelpCommand(quint16 Command, qintptr Data)
{
    const THelpEvent event = HelpEventSlot(); // a copy: the handler may replace the event
    if (!event)
        return false;
    // The handler must be given this variable, but its answer is dropped: only the return value
    // reaches the caller.
    bool callHelp = true;
    return event(Command, Data, callHelp);
}

bool ApplicationHelpContext(qint32 Context)
{
    return ApplicationHelpCommand(HELP_CONTEXT, qintptr(Context));
}

void SetHelpContext(QObject *Control, qint32 Context)
{
    if (Control)
        Control->setProperty(HelpContextProperty, Context);
}

qint32 HelpContextOf(const QObject *Control)
{
    // A property that was never set reads as an invalid QVariant, whose toInt is 0, the value for
    // no context.
    return Control ? Control->property(HelpContextProperty).toInt() : 0;
}

qint32 EffectiveHelpContext(const QWidget *Control)
{
    // The walk goes on past a dialog to its parent window. With an edit at 0, its group box at 0
    // and the form at 120, the result is 120.
    for (const QWidget *w = Control; w; w = w->parentWidget()) {
        if (const qint32 context = HelpContextOf(w))
            return context;
    }
    return 0;
}

QString ProgramHelpFile()
{
    // completeBaseName drops only the last suffix: "mirel32.exe" gives "mirel32.help", and
    // "a.b.exe" gives "a.b.help".
    return ProgramFolder() + QLatin1Char('/') + QFileInfo(ProgramFileName()).completeBaseName()
        + QStringLiteral(".help");
}

// ---------------------------------------------------------------------------------------------------------------
// THTMLHelpHook

THTMLHelpHook::THTMLHelpHook(const QString &HelpFile)
    : HelpFile(HelpFile)
{
    // The handler captures this, so the hook must stay at its address and put the old event back
    // before it is gone. Hooks that overlap must end in reverse order of creation, because each
    // restores the event it found.
    FSavedEvent = SetApplicationHelpEvent(
        [this](quint16 Command, qintptr Data, bool &CallHelp) { return DoHelp(Command, Data, CallHelp); });
    // Without an application object there is nothing to filter; the help event is still taken
    // over, only F1 is not.
    if (QCoreApplication *app = QCoreApplication::instance()) {
        FKeyFilter = std::make_unique<THelpKeyFilter>();
        app->installEventFilter(FKeyFilter.get());
    }
}

THTMLHelpHook::~THTMLHelpHook()
{
    try {
        CloseAll();
    } catch (...) {
        // Closing the help windows while the hook goes away: a failure there has nobody left to tell, and a
        // destructor must not throw.
    }
    // The application object may already be gone when the hook is destroyed, so it is looked up
    // again.
    if (FKeyFilter && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(FKeyFilter.get());
    SetApplicationHelpEvent(std::move(FSavedEvent));
}

bool THTMLHelpHook::DoHelp(quint16 Command, qintptr Data, bool &CallHelp)
{
    CallHelp = false;
    switch (Command) {
    case HELP_CONTEXT:
        ShowContext(qint32(Data));
        break;
    case HELP_CONTEXTPOPUP:
        // ShowPopup takes Y before X, the reverse of the usual order; both are int, so a swap
        // would compile unnoticed.
        ShowPopup(QApplication::activeWindow(), qint32(Data), PopupY, PopupX);
        break;
    case HELP_SETPOPUP_POS:
        // The casts through qint16 restore the sign. Data 0x00640032 gives x 50 and y 100;
        // 0xFFFFFFFF gives -1 and -1, which puts the popup at the mouse again.
        PopupX = qint16(quint16(Data & 0xFFFF));
        PopupY = qint16(quint16((Data >> 16) & 0xFFFF));
        break;
    default:
        break;
    }
    return true;
}

void THTMLHelpHook::ShowContext(qint32 Context)
{
    if (OnHelpContext) {
        int action = 2;
        // The handler gets local copies, so what it changes holds for this request only and leaves
        // the hook's HelpFile alone.
        qint32 context = Context;
        QString file = HelpFile;
        OnHelpContext(action, context, file);
        if (action == 2)
            HelpViewer()->ShowTopic(file, context);
        return;
    }
    HelpViewer()->ShowTopic(HelpFile, Context);
}

QHash<qint32, QString> THTMLHelpHook::ReadPopupTexts(const QString &HelpFile)
{
    QHash<qint32, QString> texts;
    QFile file(QDir(HelpFile).filePath(QStringLiteral("popups.txt")));
    if (!QFileInfo(HelpFile).isDir() || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return texts;
    THelpContextReader_ names;
    try {
        names.LoadFromHelpFile(HelpFile);
    } catch (const Exception &e) {
        // A failed load of the names is logged and reading goes on, since topics given by number
        // do not need them.
        PlatformLog(48, QStringLiteral("HelpPopups"), e.Message());
    }
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    bool haveTopic = false;
    qint32 topic = 0;
    QStringList body;
    // Stores the lines gathered for the current topic. The first entry of a topic wins: a second
    // ".topic 12" block is read but not kept.
    auto flush = [&] {
        if (haveTopic && !texts.contains(topic))
            texts.insert(topic, Trim(body.join(QLatin1Char('\n'))));
        body.clear();
    };
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1String(".topic"), Qt::CaseInsensitive)) {
            flush();
            const QString id = Trim(line.mid(6));
            qint32 number = 0;
            if (TryStrToInt(id, number)) {
                haveTopic = true;
                topic = number;
            } else {
                const int index = names.IndexOfName(id);
                // An unknown name turns collecting off, so its lines are skipped up to the next
                // ".topic" and do not join the previous topic.
                haveTopic = index >= 0;
                topic = haveTopic ? names.Items(index)->ContextID : 0;
            }
        } else if (haveTopic) {
            body.append(line);
        }
    }
    // No marker follows the last topic, so it has to be stored here.
    flush();
    return texts;
}

void THTMLHelpHook::ShowPopup(QWidget *Window, qint32 Context, int PopupY, int PopupX)
{
    const QString text = ReadPopupTexts(HelpFile).value(Context);
    if (text.isEmpty())
        return;
    const QPoint at = PopupX >= 0 && PopupY >= 0 ? QPoint(PopupX, PopupY) : QCursor::pos();
    QToolTip::showText(at, text, Window);
}

HWND THTMLHelpHook::ShowTopic(const QString &Path)
{
    if (Path.isEmpty() || Path.startsWith(QLatin1Char('/')) || Path.startsWith(QLatin1Char('.')))
        return 0;
    return HelpViewer()->ShowPage(HelpFile, Path) ? 1 : 0;
}

void THTMLHelpHook::ShowContents()
{
    HelpViewer()->ShowPage(HelpFile, QString());
}

void THTMLHelpHook::ShowIndex()
{
    HelpViewer()->ShowPage(HelpFile, QStringLiteral("keywords.html"));
}

void THTMLHelpHook::CloseAll()
{
    if (QToolTip::isVisible())
        QToolTip::hideText();
}

// ---------------------------------------------------------------------------------------------------------------
// THelpFolderViewer

QString THelpFolderViewer::PageTarget(const QString &helpFile, const QString &page)
{
    const QFileInfo help(helpFile);
    if (!help.exists())
        return QString();
    if (!help.isDir()) // a help file that is a single file is opened as a whole
        return QUrl::fromLocalFile(help.absoluteFilePath()).toString(QUrl::FullyEncoded);

    // "html\main.htm#IDH_MAIN" splits into the path "html/main.htm" and the anchor "IDH_MAIN". The
    // anchor is set apart as the URL's fragment, since left in the path it would be taken as part
    // of the file name.
    const qsizetype hash = page.indexOf(QLatin1Char('#'));
    QString path = hash < 0 ? page : page.left(hash);
    const QString anchor = hash < 0 ? QString() : page.mid(hash + 1);
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (path.isEmpty())
        path = QStringLiteral("index.html");

    // Both paths are made canonical, which resolves ".." and symbolic links, so the prefix test
    // below compares real locations. The added '/' keeps a sibling such as "x.help2" from passing
    // as part of "x.help". A missing file has an empty canonical path.
    const QString root = help.canonicalFilePath();
    const QFileInfo target(QDir(root).filePath(path));
    const QString file = target.canonicalFilePath();
    // Pages only from inside the help folder (no "../" and no links out of it).
    if (file.isEmpty() || !target.isFile() || !file.startsWith(root + QLatin1Char('/')))
        return QString();
    QUrl url = QUrl::fromLocalFile(file);
    if (!anchor.isEmpty())
        url.setFragment(anchor);
    return url.toString(QUrl::FullyEncoded);
}

QString THelpFolderViewer::PageOfTopic(const QString &helpFile, int topic)
{
    // Keeps the reader of one help file, the last one asked for. A load that failed is kept as
    // well and is not tried again until another file has been asked for in between.
    if (!FReader || FLoadedFile != helpFile) {
        FReader = std::make_unique<THelpContextReader_>();
        FLoadedFile = helpFile;
        try {
            FReader->LoadFromHelpFile(helpFile);
        } catch (const Exception &e) {
            // What was read before the bad line stays usable.
            PlatformLog(48, QStringLiteral("Help"), helpFile + QStringLiteral(": ") + e.Message());
        }
    }
    const int index = FReader->IndexOfContext(topic);
    if (index < 0 || FReader->Items(index)->TopicFile.isEmpty())
        return QString();
    return FReader->TopicOfContext(topic);
}

bool THelpFolderViewer::ShowTopic(const QString &helpFile, int topic)
{
    // An empty page means the contents, so topic 0 and a topic without a page both end there.
    return ShowPage(helpFile, topic == 0 ? QString() : PageOfTopic(helpFile, topic));
}

bool THelpFolderViewer::ShowPage(const QString &helpFile, const QString &page)
{
    QString target = PageTarget(helpFile, page);
    if (target.isEmpty())
        target = PageTarget(helpFile, QString()); // the contents stand in for a missing page
    if (target.isEmpty()) {
        PlatformLog(48, QStringLiteral("Help"), QStringLiteral("no help pages in \"%1\"").arg(helpFile));
        return false;
    }
    return ShellOpen(target);
}

// ---------------------------------------------------------------------------------------------------------------
// TTempFiles

TTempFiles::TTempFiles()
{
    QByteArray pattern = QFile::encodeName(QDir::tempPath() + QStringLiteral("/~chmview-XXXXXX"));
    // mkdtemp writes the chosen name over the X's in the buffer, so Folder must be taken from
    // pattern after the call.
    if (!::mkdtemp(pattern.data())) // mode 0700
        throw Exception(QStringLiteral("Cannot create the folder %1: %2")
                            .arg(QFile::decodeName(pattern), QString::fromLocal8Bit(std::strerror(errno))));
    Folder = QFile::decodeName(pattern) + QLatin1Char('/');
}

TTempFiles::~TTempFiles()
{
    Clear();
    // rmdir removes only an empty folder, hence Clear first; a subfolder made inside would keep
    // the folder in place.
    QDir().rmdir(Folder);
}

void TTempFiles::Clear()
{
    const QDir dir(Folder);
    // Hidden adds dot files and System adds entries such as broken links, which would otherwise
    // stay and block the rmdir.
    const QStringList files = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : files)
        QFile::remove(dir.filePath(name));
}

TTempFiles &TempFiles()
{
    // If the constructor throws, the static counts as not initialised and the next call tries
    // again.
    static TTempFiles files;
    return files;
}
