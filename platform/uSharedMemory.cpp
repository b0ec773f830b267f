#include "platform/uSharedMemory.h"
#include "platform/uPlatformLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

// A shared block is the file "<runtime>/shm-<name>", mapped MAP_SHARED. Every holder keeps a shared flock on its
// own descriptor of the file, so "somebody holds it" is exactly "somebody has a shared lock on it": the kernel drops
// the locks of a process that ends in any way. Opening and closing run under an exclusive flock on the guard file
// "<runtime>/shm-<name>.guard", so the test "nobody holds it" and the zero-fill or removal that follows it cannot
// interleave with another process's opening.

namespace {

QString SysError(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// Object names come from code; anything but [A-Za-z0-9_.-] becomes '_' so a name can never leave the folder.
QString SanitizedName(const QString &name)
{
    QString result;
    result.reserve(name.size());
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_'
            || u == '.' || u == '-';
        result.append(ok ? c : QLatin1Char('_'));
    }
    if (result.isEmpty() || result == QLatin1String(".") || result == QLatin1String(".."))
        result.prepend(QLatin1Char('_'));
    return result;
}

int OpenFile(const QString &path, int flags)
{
    const QByteArray native = QFile::encodeName(path);
    int fd;
    do {
        fd = ::open(native.constData(), flags | O_CLOEXEC | O_NOFOLLOW, 0600);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

int Flock(int fd, int operation)
{
    int rc;
    do {
        rc = ::flock(fd, operation);
    } while (rc < 0 && errno == EINTR);
    return rc;
}

// The guard of one block name, held for the duration of an open or close.
class TGuard {
public:
    explicit TGuard(const QString &path)
    {
        FFd = OpenFile(path, O_RDWR | O_CREAT);
        if (FFd < 0) {
            FError = errno;
            return;
        }
        if (Flock(FFd, LOCK_EX) < 0) {
            FError = errno;
            ::close(FFd);
            FFd = -1;
        }
    }
    ~TGuard()
    {
        if (FFd >= 0)
            ::close(FFd); // releases the lock
    }
    TGuard(const TGuard &) = delete;
    TGuard &operator=(const TGuard &) = delete;
    bool Ok() const { return FFd >= 0; }
    int Error() const { return FError; }

private:
    int FFd = -1;
    int FError = 0;
};

// The size of a regular file of ours, or -1.
qint64 CheckedFileSize(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) < 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid())
        return -1;
    return qint64(st.st_size);
}

bool RangeOk(qint32 offset, qint32 length, qint32 size)
{
    // 64-bit arithmetic: offset + length cannot overflow.
    return offset >= 0 && length >= 0 && qint64(offset) + qint64(length) <= qint64(size);
}

} // namespace

QString PrivateRuntimeFolder()
{
    QString path = qEnvironmentVariable("MIREL_RUNTIME_DIR");
    if (path.isEmpty()) {
        const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
        if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
            path = xdg + QStringLiteral("/mirel");
        else
            path = QStringLiteral("/tmp/mirel-%1").arg(::getuid());
    }
    path = QDir::cleanPath(QDir(path).absolutePath());
    const QByteArray native = QFile::encodeName(path);

    struct stat st {};
    if (::lstat(native.constData(), &st) < 0) {
        if (errno != ENOENT) {
            PlatformLog(16, QStringLiteral("PrivateRuntimeFolder"), path + QStringLiteral(": ") + SysError(errno));
            return QString();
        }
        // The parents of a configured folder may be missing; the folder itself is made private.
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (::mkdir(native.constData(), 0700) < 0 && errno != EEXIST) {
            PlatformLog(16, QStringLiteral("PrivateRuntimeFolder"), path + QStringLiteral(": ") + SysError(errno));
            return QString();
        }
        if (::lstat(native.constData(), &st) < 0) {
            PlatformLog(16, QStringLiteral("PrivateRuntimeFolder"), path + QStringLiteral(": ") + SysError(errno));
            return QString();
        }
        // A umask may have taken owner rights away; never add any for others.
        if (S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 0777) != 0700
            && (st.st_mode & 0077) == 0) {
            ::chmod(native.constData(), 0700);
            ::lstat(native.constData(), &st);
        }
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 0077) != 0
        || (st.st_mode & 0700) != 0700) {
        PlatformLog(16, QStringLiteral("PrivateRuntimeFolder"),
            QStringLiteral("%1 is refused: it must be a folder (not a link) owned by this user with mode 0700")
                .arg(path));
        return QString();
    }
    return path;
}

// ---------------------------------------------------------------------------------------------------------------
// TSharedMemory

TSharedMemory::~TSharedMemory()
{
    Close();
}

bool TSharedMemory::CreateOrOpen(const QString &name, qint32 size)
{
    return OpenBlock(name, size, true);
}

bool TSharedMemory::Open(const QString &name)
{
    return OpenBlock(name, 0, false);
}

bool TSharedMemory::OpenBlock(const QString &name, qint32 size, bool create)
{
    Close();
    FName = name;
    FError.clear();
    FExisted = false;
    if (create && size <= 0) {
        FError = QStringLiteral("Invalid size %1 of the shared memory \"%2\"").arg(size).arg(name);
        return false;
    }
    const QString folder = PrivateRuntimeFolder();
    if (folder.isEmpty()) {
        FError = QStringLiteral("No private runtime folder for the shared memory \"%1\"").arg(name);
        return false;
    }
    const QString path = folder + QStringLiteral("/shm-") + SanitizedName(name);

    TGuard guard(path + QStringLiteral(".guard"));
    if (!guard.Ok()) {
        FError = QStringLiteral("Cannot lock the shared memory \"%1\": %2").arg(name, SysError(guard.Error()));
        return false;
    }

    int fd = OpenFile(path, O_RDWR | (create ? O_CREAT : 0));
    if (fd < 0) {
        const int err = errno;
        FError = (!create && err == ENOENT)
            ? QStringLiteral("The shared memory \"%1\" does not exist").arg(name)
            : QStringLiteral("Cannot open the shared memory \"%1\": %2").arg(name, SysError(err));
        return false;
    }
    qint64 fileSize = CheckedFileSize(fd);
    if (fileSize < 0) {
        ::close(fd);
        FError = QStringLiteral("The shared memory \"%1\" is not a private regular file").arg(name);
        return false;
    }

    bool existed;
    if (Flock(fd, LOCK_EX | LOCK_NB) == 0) {
        // Nobody holds the block: what is in the file is left over from ended holders.
        if (!create) {
            ::close(fd);
            ::unlink(QFile::encodeName(path).constData());
            FError = QStringLiteral("The shared memory \"%1\" does not exist").arg(name);
            return false;
        }
        if (::ftruncate(fd, 0) < 0 || ::ftruncate(fd, size) < 0) {
            const int err = errno;
            ::close(fd);
            FError = QStringLiteral("Cannot size the shared memory \"%1\": %2").arg(name, SysError(err));
            return false;
        }
        fileSize = size;
        existed = false;
    } else if (errno == EWOULDBLOCK) {
        existed = true;
    } else {
        const int err = errno;
        ::close(fd);
        FError = QStringLiteral("Cannot lock the shared memory \"%1\": %2").arg(name, SysError(err));
        return false;
    }
    // Holders only ever hold shared locks outside the guard, so this does not wait.
    if (Flock(fd, LOCK_SH) < 0) {
        const int err = errno;
        ::close(fd);
        FError = QStringLiteral("Cannot lock the shared memory \"%1\": %2").arg(name, SysError(err));
        return false;
    }
    if (existed && create && fileSize < size) {
        // An existing block smaller than asked for grows (the new bytes are zero); the others keep their view.
        if (::ftruncate(fd, size) < 0) {
            const int err = errno;
            ::close(fd);
            FError = QStringLiteral("Cannot size the shared memory \"%1\": %2").arg(name, SysError(err));
            return false;
        }
        fileSize = size;
    }
    if (fileSize <= 0 || fileSize > std::numeric_limits<qint32>::max()) {
        ::close(fd);
        FError = QStringLiteral("The shared memory \"%1\" has an invalid size").arg(name);
        return false;
    }
    void *data = ::mmap(nullptr, size_t(fileSize), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED) {
        const int err = errno;
        ::close(fd);
        FError = QStringLiteral("Cannot map the shared memory \"%1\": %2").arg(name, SysError(err));
        return false;
    }
    FFd = fd;
    FData = static_cast<char *>(data);
    FSize = qint32(fileSize);
    FExisted = existed;
    FPath = path;
    return true;
}

void TSharedMemory::Close()
{
    if (FData) {
        ::munmap(FData, size_t(FSize));
        FData = nullptr;
    }
    if (FFd >= 0) {
        // The last holder removes the file. Under the guard nobody else can be opening it; when the exclusive
        // lock is refused another process still holds the block (our shared lock is gone either way, which is
        // what closing means).
        TGuard guard(FPath + QStringLiteral(".guard"));
        if (guard.Ok() && Flock(FFd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(QFile::encodeName(FPath).constData());
        ::close(FFd);
        FFd = -1;
    }
    FSize = 0;
    FExisted = false;
    FPath.clear();
}

bool TSharedMemory::Read(qint32 offset, void *buffer, qint32 length) const
{
    if (!FData || !RangeOk(offset, length, FSize) || (length > 0 && !buffer))
        return false;
    if (length > 0)
        std::memcpy(buffer, FData + offset, size_t(length));
    return true;
}

bool TSharedMemory::Write(qint32 offset, const void *buffer, qint32 length)
{
    if (!FData || !RangeOk(offset, length, FSize) || (length > 0 && !buffer))
        return false;
    if (length > 0)
        std::memcpy(FData + offset, buffer, size_t(length));
    return true;
}

QByteArray TSharedMemory::ReadBytes(qint32 offset, qint32 length) const
{
    if (!FData || !RangeOk(offset, length, FSize))
        return QByteArray();
    return QByteArray(FData + offset, length);
}

bool TSharedMemory::WriteBytes(qint32 offset, const QByteArray &bytes)
{
    if (bytes.size() > std::numeric_limits<qint32>::max())
        return false;
    return Write(offset, bytes.constData(), qint32(bytes.size()));
}

QByteArray TSharedMemory::ReadZString(qint32 offset) const
{
    if (!FData || offset < 0 || offset >= FSize)
        return QByteArray();
    const char *start = FData + offset;
    const void *zero = std::memchr(start, 0, size_t(FSize - offset));
    const qsizetype length = zero ? static_cast<const char *>(zero) - start : qsizetype(FSize - offset);
    return QByteArray(start, length);
}

bool TSharedMemory::WriteZString(const QByteArray &bytes, qint32 offset)
{
    if (!FData || offset < 0 || bytes.size() >= qsizetype(FSize) || !RangeOk(offset, qint32(bytes.size()) + 1, FSize))
        return false;
    std::memcpy(FData + offset, bytes.constData(), size_t(bytes.size()));
    FData[offset + bytes.size()] = '\0';
    return true;
}

// ---------------------------------------------------------------------------------------------------------------
// TInstanceLock

TInstanceLock::~TInstanceLock()
{
    Unlock();
}

bool TInstanceLock::TryLock(const QString &name)
{
    if (FFd >= 0) {
        if (FName == name)
            return true; // this object holds it already
        Unlock();
    }
    const QString folder = PrivateRuntimeFolder();
    if (folder.isEmpty())
        return false;
    // The lock file is never removed: removing it would let two processes lock two different files of one name.
    const int fd = OpenFile(folder + QStringLiteral("/lock-") + SanitizedName(name), O_RDWR | O_CREAT);
    if (fd < 0)
        return false;
    if (Flock(fd, LOCK_EX | LOCK_NB) < 0) {
        ::close(fd);
        return false;
    }
    FFd = fd;
    FName = name;
    return true;
}

void TInstanceLock::Unlock()
{
    if (FFd >= 0) {
        ::close(FFd);
        FFd = -1;
    }
    FName.clear();
}
