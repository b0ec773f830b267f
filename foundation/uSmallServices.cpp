/*
 * Joins and inspects paths, reads and splits version texts, plays wave files on self-deleting
 * threads, and mirrors menu trees. For sound, a TPlayWavThread parses the header with
 * ReadWavFormat, resolves the sound library at run time through AlsaLibrary, and then feeds frames
 * to the device until the data ends. The playing threads share the loaded function table and the
 * Played counter, while each takes its own copy of the device name when it is created.
 * CopyMenuItems walks the source recursively and wires each copied action to its original in both
 * directions: clicks go to the original, state changes come back. The two item searches climb from
 * a menu to whatever holds that menu's own action.
 */
#include "foundation/uSmallServices.h"

#include "platform/uPlatformLog.h"
#include "platform/uProgramInfo.h"
#include "platform/uSysUtils.h"

#include <QAction>
#include <QActionGroup>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLibrary>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QVariant>
#include <QWidgetAction>
#include <alsa/asoundlib.h>
#include <atomic>
#include <type_traits>

// ---------------------------------------------------------------------------------------------------------------
// Paths and files

namespace {
bool IsPathSeparator(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}
} // namespace

QString CombinePath(const QString &Folder, const QString &Name)
{
    // Adding a separator to an empty folder would turn the relative name "a.txt" into the root
    // path "/a.txt". The test also keeps back() and front() off an empty string.
    if (Folder.isEmpty() || Name.isEmpty())
        return Folder + Name;
    const bool folderEnds = IsPathSeparator(Folder.back());
    const bool nameBegins = IsPathSeparator(Name.front());
    // One separator is dropped from the name: "a/" and "/b" give "a/b". Further doubled separators
    // inside either part stay as they are.
    if (folderEnds && nameBegins)
        return Folder + Name.mid(1);
    if (!folderEnds && !nameBegins)
        return Folder + QLatin1Char('/') + Name;
    return Folder + Name;
}

// Scans back from the end and stops at a separator, so a dot in a folder name does not count:
// "v1.2/readme" gives an empty text, "a.tar.gz" gives "gz", and a name ending in a dot gives an
// empty text too.
QString ExtNoDot(const QString &FileName)
{
    for (int i = int(FileName.size()) - 1; i >= 0; --i) {
        const QChar c = FileName.at(i);
        if (c == QLatin1Char('.'))
            return FileName.mid(i + 1);
        if (IsPathSeparator(c))
            break;
    }
    return QString();
}

qint64 GetFileSize64(const QString &FileName)
{
    if (FileName.isEmpty())
        return 0;
    const QFileInfo fi(FileName);
    if (!fi.exists() || fi.isDir())
        return 0;
    return fi.size();
}

// Picks the unit by size and divides by the matching power of 1024: 1536 is below 1048576, so it
// becomes 1.5 and is shown with two decimals in kB. Sizes below 1024, negative ones included, are
// printed undivided with the caller's word.
QString SizeToText(const QString &BytesWord, qint64 Size)
{
    const QString pattern = QStringLiteral("#,##0.00");
    if (Size < 1024)
        return QString::number(Size) + QLatin1Char(' ') + BytesWord;
    if (Size < 1048576)
        return FormatFloat(pattern, double(Size) / 1024.0) + QStringLiteral(" kB");
    if (Size < 1073741823)
        return FormatFloat(pattern, double(Size) / 1048576.0) + QStringLiteral(" MB");
    return FormatFloat(pattern, double(Size) / 1073741824.0) + QStringLiteral(" GB");
}

QString GetFileVersion(const QString &FileName)
{
    // Only the program's own file carries version information on this system: the version it was built as.
    bool own = FileName.isEmpty();
    // Canonical paths resolve links and relative parts, so another spelling of the program's path
    // still matches. A file that does not exist has an empty canonical path; without the isEmpty
    // test it could equal an equally empty program path.
    if (!own) {
        const QString file = QFileInfo(FileName).canonicalFilePath();
        own = !file.isEmpty() && file == QFileInfo(ProgramFileName()).canonicalFilePath();
    }
    if (!own)
        return QString();
    return ProgramVersionText() + QLatin1Char('.') + QString::number(ProgramVersionBuild());
}

void SplitVersionText(const QString &Version, qint32 &Major, qint32 &Minor, qint32 &Release, qint32 &Build)
{
    QString rest = Version;
    // Cuts the next part off the front of rest. Without a separator it returns false and touches
    // neither value nor rest, which ends the && chain below.
    auto next = [&rest](qint32 &value) {
        int p = rest.indexOf(QLatin1Char('.'));
        if (p < 0)
            p = rest.indexOf(QLatin1Char(','));
        if (p < 0)
            return false;
        value = StrToInt(rest.left(p).trimmed());
        rest = rest.mid(p + 1);
        return true;
    };
    if (next(Major) && next(Minor) && next(Release))
        Build = StrToInt(rest.trimmed());
}

// For a file other than the program's own the version text is empty, and all four numbers keep the
// values the caller gave them.
void GetFileVersionParts(const QString &FileName, qint32 &Major, qint32 &Minor, qint32 &Release, qint32 &Build)
{
    SplitVersionText(GetFileVersion(FileName), Major, Minor, Release, Build);
}

// ---------------------------------------------------------------------------------------------------------------
// Sound

namespace {
// Builds the number byte by byte, which works at an unaligned address and on a machine of either
// byte order. The unsigned view matters: a plain char of 0x80 or more could be negative and spill
// ones into the higher bytes.
quint32 Le32(const char *p)
{
    const auto *u = reinterpret_cast<const quint8 *>(p);
    return quint32(u[0]) | (quint32(u[1]) << 8) | (quint32(u[2]) << 16) | (quint32(u[3]) << 24);
}

quint16 Le16(const char *p)
{
    const auto *u = reinterpret_cast<const quint8 *>(p);
    return quint16(u[0] | (u[1] << 8));
}

// Maps the header's tag and bit depth to a device format. SND_PCM_FORMAT_UNKNOWN doubles as the
// "not playable" answer that ReadWavFormat tests for. 24-bit samples need the container size as
// well: a stereo frame of 6 bytes has 3 per sample and is the packed format.
snd_pcm_format_t AlsaFormat(const TWavFormat &f)
{
    const int bytes = f.Channels > 0 ? f.BlockAlign / f.Channels : 0;
    if (f.FormatTag == 1) {
        switch (f.BitsPerSample) {
        case 8: return SND_PCM_FORMAT_U8;
        case 16: return SND_PCM_FORMAT_S16_LE;
        case 24: return bytes == 3 ? SND_PCM_FORMAT_S24_3LE : SND_PCM_FORMAT_S24_LE;
        case 32: return SND_PCM_FORMAT_S32_LE;
        default: return SND_PCM_FORMAT_UNKNOWN;
        }
    }
    if (f.FormatTag == 3) {
        if (f.BitsPerSample == 32)
            return SND_PCM_FORMAT_FLOAT_LE;
        if (f.BitsPerSample == 64)
            return SND_PCM_FORMAT_FLOAT64_LE;
    }
    return SND_PCM_FORMAT_UNKNOWN;
}

// The sound library reports a missing device on stderr; here a missing device is no error.
void QuietAlsaErrors(const char *, int, const char *, int, const char *, ...) {}

// The system's sound library is loaded when a sound is first played, not at every program's start. Its header gives
// the functions' types only.
struct TAlsaLibrary {
    decltype(&snd_pcm_open) PcmOpen = nullptr;
    decltype(&snd_pcm_set_params) PcmSetParams = nullptr;
    decltype(&snd_pcm_writei) PcmWritei = nullptr;
    decltype(&snd_pcm_recover) PcmRecover = nullptr;
    decltype(&snd_pcm_drain) PcmDrain = nullptr;
    decltype(&snd_pcm_close) PcmClose = nullptr;
};

// The library's functions, its messages quieted; nullptr when it cannot be loaded (logged once).
const TAlsaLibrary *AlsaLibrary()
{
    // A local static is initialised once even when several playing threads arrive together; the
    // others wait for the result. A failure is kept too, so later sounds return at once without
    // another attempt.
    static const TAlsaLibrary *const loaded = []() -> const TAlsaLibrary * {
        // Version 2 asks for libasound.so.2, the name the runtime library is installed under.
        static QLibrary library(QStringLiteral("asound"), 2);
        static TAlsaLibrary functions;
        const auto resolve = [](auto &function, const char *name) {
            // decltype of a reference parameter is a reference type, and the cast needs the plain
            // function pointer type beneath it.
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(library.resolve(name));
            return function != nullptr;
        };
        decltype(&snd_lib_error_set_handler) setErrorHandler = nullptr;
        // The chain stops at the first failure, so a library that lacks a single function counts
        // as not loaded and callers need no null tests per function.
        const bool complete = library.load() && resolve(functions.PcmOpen, "snd_pcm_open")
            && resolve(functions.PcmSetParams, "snd_pcm_set_params") && resolve(functions.PcmWritei, "snd_pcm_writei")
            && resolve(functions.PcmRecover, "snd_pcm_recover") && resolve(functions.PcmDrain, "snd_pcm_drain")
            && resolve(functions.PcmClose, "snd_pcm_close") && resolve(setErrorHandler, "snd_lib_error_set_handler");
        if (!complete) {
            PlatformLog(48, QStringLiteral("Sound"),
                        QStringLiteral("The sound library cannot be loaded: %1").arg(library.errorString()));
            return nullptr;
        }
        setErrorHandler(QuietAlsaErrors);
        return &functions;
    }();
    return loaded;
}
} // namespace

// Expects an open device standing at the RIFF header and walks the chunks until the data chunk,
// leaving the device at the first sample. Format is written only on success.
bool ReadWavFormat(QIODevice &Device, TWavFormat &Format)
{
    const QByteArray riff = Device.read(12);
    if (riff.size() != 12 || !riff.startsWith("RIFF") || riff.mid(8, 4) != "WAVE")
        return false;
    TWavFormat f;
    bool haveFormat = false;
    // A stream (a pipe) has no position of its own: what was read of it counts.
    qint64 consumed = 12;
    // The loop ends at the data chunk or, with false, when no complete 8-byte chunk header is
    // left.
    for (;;) {
        const QByteArray header = Device.read(8);
        if (header.size() != 8)
            return false;
        consumed += 8;
        const QByteArray id = header.left(4);
        // The 32-bit size is held in 64 bits, so a value up to 4294967295 stays positive and the
        // sums below cannot overflow.
        const qint64 size = Le32(header.constData() + 4);
        if (id == "fmt ") {
            // The reads below reach byte 15, hence the lower limit. The upper one bounds the
            // memory a size taken from the file can claim.
            if (size < 16 || size > 1024)
                return false;
            const QByteArray fmt = Device.read(size);
            if (fmt.size() != size)
                return false;
            consumed += size;
            f.FormatTag = Le16(fmt.constData());
            f.Channels = Le16(fmt.constData() + 2);
            f.SampleRate = int(Le32(fmt.constData() + 4));
            f.BlockAlign = Le16(fmt.constData() + 12);
            f.BitsPerSample = Le16(fmt.constData() + 14);
            // Two bytes at offset 24 need a chunk of at least 26. A shorter one keeps the tag
            // 0xFFFE, which AlsaFormat does not know, and is refused at the end.
            if (f.FormatTag == 0xFFFE && size >= 26) // extensible: the sub-format's first two bytes
                f.FormatTag = Le16(fmt.constData() + 24);
            haveFormat = true;
            // Adds what was really read, since the pad byte may be absent at the end of the input.
            if (size & 1)
                consumed += Device.read(1).size();
        } else if (id == "data") {
            if (!haveFormat)
                return false;
            f.DataOffset = Device.isSequential() ? consumed : Device.pos();
            // A cut-off file holds less than its chunk size claims, so the size is limited to the
            // bytes present. A stream cannot tell its length and keeps the claimed size; run()
            // stops when its data ends early.
            const qint64 available = Device.isSequential() ? size : Device.size() - f.DataOffset;
            f.DataSize = std::min(size, std::max<qint64>(available, 0));
            break;
        } else {
            const qint64 skip = size + (size & 1); // chunks are padded to an even size
            // A stream's chunk is passed over piece by piece: its size is the file's word, not memory to take.
            const bool skipped = Device.isSequential() ? Device.skip(skip) == skip
                                                       : Device.seek(Device.pos() + skip) && Device.pos() <= Device.size();
            // Seeking beyond the end of a file can succeed, which is why the position is compared
            // with the file's size as well.
            if (!skipped)
                return false;
            consumed += skip;
        }
    }
    // A frame must be exactly the channels times the whole bytes of a sample: 16-bit stereo gives
    // 2 * ((16 + 7) / 8) = 4. This also guarantees run() a divisor above zero. A sample rate too
    // large for int has turned negative and fails here.
    if (f.Channels < 1 || f.Channels > 32 || f.SampleRate < 1 || f.BlockAlign < 1 ||
        f.BlockAlign != f.Channels * ((f.BitsPerSample + 7) / 8) || AlsaFormat(f) == SND_PCM_FORMAT_UNKNOWN)
        return false;
    Format = f;
    return true;
}

namespace {
QString &DeviceName()
{
    static QString name = QStringLiteral("default");
    return name;
}

// Atomic because several threads may add their frames at the same time.
std::atomic<qint64> Played{0};
} // namespace

void TPlayWavThread::SetDeviceName(const QString &Name)
{
    DeviceName() = Name;
}

qint64 TPlayWavThread::FramesPlayed()
{
    return Played.load();
}

// Copies the device name in the creating thread, so a later SetDeviceName does not affect this
// one. Both members are ready before start(), since run() may begin at once.
TPlayWavThread::TPlayWavThread(const QString &FileName)
    : FFileName(FileName)
    , FDevice(DeviceName().toLocal8Bit())
{
    // Connected before start(): a thread that fails immediately could otherwise finish before
    // anyone listens and would not be freed. The deletion needs an event loop in the creating
    // thread.
    connect(this, &QThread::finished, this, &QObject::deleteLater);
    start();
}

// Destroying a QThread that still runs aborts the program, and finished is emitted slightly before
// the thread has really ended.
TPlayWavThread::~TPlayWavThread()
{
    wait();
}

// Every failure simply ends the thread. The header is checked before the sound library is asked
// for, so an unplayable file does not cause it to be loaded.
void TPlayWavThread::run()
{
    QFile file(FFileName);
    if (!file.open(QIODevice::ReadOnly))
        return;
    TWavFormat f;
    // A stream stands at its samples once the header is read.
    if (!ReadWavFormat(file, f) || (!file.isSequential() && !file.seek(f.DataOffset)))
        return;
    const TAlsaLibrary *alsa = AlsaLibrary();
    if (!alsa)
        return;
    snd_pcm_t *pcm = nullptr;
    if (alsa->PcmOpen(&pcm, FDevice.constData(), SND_PCM_STREAM_PLAYBACK, 0) < 0)
        return;
    // The last two arguments let the library resample when the device lacks the rate, and ask for
    // a latency of 500000 microseconds, half a second.
    if (alsa->PcmSetParams(pcm, AlsaFormat(f), SND_PCM_ACCESS_RW_INTERLEAVED, unsigned(f.Channels),
                           unsigned(f.SampleRate), 1, 500000) >= 0) {
        const qint64 chunk = qint64(f.BlockAlign) * 4096;
        // Drops an incomplete frame at the end: 1003 bytes in frames of 4 leave 1000.
        qint64 remaining = f.DataSize - f.DataSize % f.BlockAlign;
        bool failed = false;
        while (remaining > 0 && !failed) {
            const QByteArray buf = file.read(std::min(chunk, remaining));
            if (buf.size() < f.BlockAlign)
                break;
            remaining -= buf.size();
            const char *p = buf.constData();
            snd_pcm_uframes_t frames = snd_pcm_uframes_t(buf.size() / f.BlockAlign);
            while (frames > 0) {
                // The device may take fewer frames than offered, so the loop continues with the
                // rest. Counts are in frames, the pointer moves in bytes.
                snd_pcm_sframes_t written = alsa->PcmWritei(pcm, p, frames);
                if (written < 0) {
                    // Recovery covers an underrun or a suspended device. When it succeeds, p and
                    // frames are unchanged and the same frames are offered again.
                    if (alsa->PcmRecover(pcm, int(written), 1) < 0) {
                        failed = true;
                        break;
                    }
                    continue;
                }
                p += written * f.BlockAlign;
                frames -= snd_pcm_uframes_t(written);
                Played += written;
            }
        }
        // Closing would cut off what is still queued, so the thread first waits until the device
        // has played it.
        if (!failed)
            alsa->PcmDrain(pcm);
    }
    alsa->PcmClose(pcm);
}

// ---------------------------------------------------------------------------------------------------------------
// Geometry records

TDoublePoint DoublePoint(double X, double Y)
{
    return TDoublePoint{X, Y};
}

TDoubleRect DoubleRect(double Left, double Top, double Right, double Bottom)
{
    return TDoubleRect{Left, Top, Right, Bottom};
}

// ---------------------------------------------------------------------------------------------------------------
// Menu and toolbar items

namespace {
bool IsItemContainer(QObject *o)
{
    return qobject_cast<QMenu *>(o) || qobject_cast<QMenuBar *>(o) || qobject_cast<QToolBar *>(o);
}

// The menu, menu bar or toolbar that holds the action: its parent when that holds it, else the first holder.
QWidget *ContainerOf(const QAction *a)
{
    if (!a)
        return nullptr;
    // Being the parent is not enough: an action may be owned by one menu and shown in another, so
    // the parent's list must contain it.
    if (auto *p = qobject_cast<QWidget *>(a->parent()); p && IsItemContainer(p) && p->actions().contains(a))
        return p;
    for (QObject *o : a->associatedObjects())
        if (IsItemContainer(o))
            return static_cast<QWidget *>(o);
    return nullptr;
}

// Runs once when the copy is made and again at every change of the original. Checkable is set
// before checked, as a check state belongs to checkable actions. Name, separator flag and dynamic
// properties are not among these, so they are copied a single time.
void CopyState(const QAction *from, QAction *to)
{
    to->setText(from->text());
    to->setIcon(from->icon());
    to->setIconVisibleInMenu(from->isIconVisibleInMenu());
    to->setToolTip(from->toolTip());
    to->setStatusTip(from->statusTip());
    to->setWhatsThis(from->whatsThis());
    to->setCheckable(from->isCheckable());
    to->setChecked(from->isChecked());
    to->setEnabled(from->isEnabled());
    to->setVisible(from->isVisible());
    to->setShortcuts(from->shortcuts());
    to->setShortcutContext(from->shortcutContext());
    to->setAutoRepeat(from->autoRepeat());
    to->setFont(from->font());
    to->setPriority(from->priority());
    to->setMenuRole(from->menuRole());
    to->setData(from->data());
}

void CopyItem(QAction *from, QAction *to, QHash<QActionGroup *, QActionGroup *> &groups, QWidget *target)
{
    to->setObjectName(from->objectName());
    to->setSeparator(from->isSeparator());
    CopyState(from, to);
    for (const QByteArray &name : from->dynamicPropertyNames())
        to->setProperty(name.constData(), from->property(name.constData()));
    if (QActionGroup *g = from->actionGroup()) {
        // The table maps an original group to its copy for the whole tree, so radio items spread
        // over several submenus still end up in one group. A new entry starts as null and is
        // filled through the reference.
        QActionGroup *&copy = groups[g];
        if (!copy) {
            copy = new QActionGroup(target);
            copy->setExclusionPolicy(g->exclusionPolicy());
        }
        copy->addAction(to);
    }
    // The item's own handlers run for the copy, and the copy follows the item as a linked control would.
    QObject::connect(to, &QAction::triggered, from, [from] { from->trigger(); });
    QObject::connect(to, &QAction::hovered, from, &QAction::hovered);
    // The copy is the context object here and the original is the one for triggered, so each
    // connection ends with the object its lambda would use.
    QObject::connect(from, &QAction::changed, to, [from, to] { CopyState(from, to); });
}

void CopyItems(QWidget *source, QWidget *target, QHash<QActionGroup *, QActionGroup *> &groups)
{
    for (QAction *a : source->actions()) {
        if (qobject_cast<QWidgetAction *>(a))
            continue;
        if (QMenu *sub = QMenu::menuInAction(a)) {
            auto *menu = new QMenu(target);
            menu->setObjectName(sub->objectName());
            menu->setTitle(sub->title());
            menu->setIcon(sub->icon());
            // A submenu is represented by its own menu action, so the item's state goes onto that
            // existing action instead of a new one.
            CopyItem(a, menu->menuAction(), groups, target);
            // Handlers that refresh the original submenu on opening run for the copy too. Their
            // changes to existing items arrive through the changed signal; items added afterwards
            // get no copy.
            QObject::connect(menu, &QMenu::aboutToShow, sub, &QMenu::aboutToShow);
            CopyItems(sub, menu, groups);
            target->addAction(menu->menuAction());
            continue;
        }
        auto *copy = new QAction(target);
        CopyItem(a, copy, groups, target);
        target->addAction(copy);
    }
}
} // namespace

void CopyMenuItems(QWidget *Source, QWidget *Target)
{
    if (!Source || !Target)
        return;
    QHash<QActionGroup *, QActionGroup *> groups;
    CopyItems(Source, Target, groups);
}

// Climbs from menu to holder until a menu lies in nothing: for an item in a submenu of a context
// menu the result is the context menu. Reaching a menu bar or toolbar makes the cast fail and
// gives nullptr.
QMenu *FindParentPopupMenu(QAction *Item)
{
    QMenu *menu = qobject_cast<QMenu *>(ContainerOf(Item));
    while (menu) {
        QWidget *outer = ContainerOf(menu->menuAction());
        if (!outer)
            return menu;
        menu = qobject_cast<QMenu *>(outer); // a drop-down of a menu bar or toolbar is no popup menu
    }
    return nullptr;
}

// Replaces the item by the action of its menu at each step up. For an item in File > Recent it
// becomes Recent's action, then File's, and stops because the menu bar is no menu.
QAction *RootChildItem(QAction *Item)
{
    QWidget *container = ContainerOf(Item);
    if (!container)
        return nullptr;
    while (auto *menu = qobject_cast<QMenu *>(container)) {
        QWidget *outer = ContainerOf(menu->menuAction());
        if (!outer)
            break;
        Item = menu->menuAction();
        container = outer;
    }
    return Item;
}
