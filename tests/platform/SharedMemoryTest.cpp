// Named shared memory, the instance lock and the private runtime folder.
#include "platform/uSharedMemory.h"
#include "support/ChildProcess.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool AllZero(const TSharedMemory &block)
{
    // A size of 0 passes as well, so the size needs a check of its own.
    for (qint32 i = 0; i < block.Size(); ++i) {
        if (block.constData()[i] != 0)
            return false;
    }
    return true;
}

// Sets an environment variable for the life of the object.
class TScopedEnv {
public:
    // The old state is read in the initialisers, before the body overwrites the variable.
    TScopedEnv(const char *name, const QByteArray &value)
        : FName(name)
        , FHad(qEnvironmentVariableIsSet(name))
        , FOld(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~TScopedEnv()
    {
        if (FHad)
            qputenv(FName, FOld);
        else
            qunsetenv(FName);
    }

private:
    // Just the pointer is kept, so the name must outlive the object; the callers here pass
    // literals.
    const char *FName;
    // Tells a variable that was unset from one that was set but empty, which the saved value alone
    // does not show clearly.
    bool FHad;
    QByteArray FOld;
};

// Waits for a line from a child started with StartChildProcess; false when it ended first.
bool WaitForLine(QProcess &child, const QByteArray &line)
{
    // Output is gathered over all reads, because a line can arrive in pieces.
    QByteArray seen;
    for (;;) {
        seen += child.readAll();
        if (seen.contains(line))
            return true;
        // Tested after the read, so that the last output of a child that has just ended is still
        // searched.
        if (child.state() == QProcess::NotRunning)
            return false;
        // This wait fails both when the child ends and after 60 seconds without output; one last
        // read then decides.
        if (!child.waitForReadyRead(60000))
            return (seen + child.readAll()).contains(line);
    }
}

// Keeps running until killed.
[[noreturn]] void IdleForever()
{
    // The caller's locals stay alive here, so its block or lock stays held. SIGKILL runs no
    // destructors, which leaves the release to the kernel.
    for (;;)
        QThread::sleep(1);
}

} // namespace

// args: name, expected string. Opens the block another process holds, checks it and answers at offset 32.
MIREL_CHILD_ROUTINE(shm_open_existing)
{
    // Each failing step has its own exit code, 1 to 4, so the parent's report tells which one it
    // was.
    TSharedMemory block;
    if (!block.CreateOrOpen(args.value(0), 64)) {
        std::fprintf(stderr, "open failed: %s\n", qPrintable(block.ErrorString()));
        return 1;
    }
    if (!block.AlreadyExisted() || block.Size() != 64) {
        std::fprintf(stderr, "not the existing block\n");
        return 2;
    }
    if (block.ReadZString() != args.value(1).toUtf8()) {
        std::fprintf(stderr, "unexpected content '%s'\n", block.ReadZString().constData());
        return 3;
    }
    // The parent's text takes bytes 0 to 15 with its terminator, so an answer at 32 leaves it
    // intact.
    return block.WriteZString("from the child", 32) ? 0 : 4;
}

// args: name. Creates the block, fills it and holds it until killed.
MIREL_CHILD_ROUTINE(shm_hold)
{
    TSharedMemory block;
    // A block that already exists is a failure: a second holder started after a kill thus proves
    // that the first left nothing.
    if (!block.CreateOrOpen(args.value(0), 64) || block.AlreadyExisted())
        return 1;
    block.WriteZString("left by a killed holder");
    std::printf("holding\n");
    // Output to a pipe is buffered, so without the flush the parent would wait for a line that
    // never leaves this process. It is printed after the write, so the parent can then rely on the
    // content.
    std::fflush(stdout);
    IdleForever();
}

// args: name. Takes the instance lock and holds it until killed.
MIREL_CHILD_ROUTINE(lock_hold)
{
    TInstanceLock lock;
    // The exit code 1 for a refused lock is what the parent's last check expects.
    if (!lock.TryLock(args.value(0)))
        return 1;
    std::printf("locked\n");
    std::fflush(stdout);
    IdleForever();
}

TEST(SharedMemory, FreshBlockIsZeroFilledAndSharedWithinTheProcess)
{
    TSharedMemory first;
    ASSERT_TRUE(first.CreateOrOpen(QStringLiteral("Test_Fresh"), 64)) << first.ErrorString().toStdString();
    EXPECT_TRUE(first.IsOpen());
    EXPECT_FALSE(first.AlreadyExisted());
    EXPECT_EQ(first.Size(), 64);
    EXPECT_TRUE(AllZero(first));
    ASSERT_TRUE(first.WriteZString("hello"));

    // A second holder in this process sees the same bytes; a smaller size keeps the existing one.
    TSharedMemory second;
    ASSERT_TRUE(second.CreateOrOpen(QStringLiteral("Test_Fresh"), 16));
    EXPECT_TRUE(second.AlreadyExisted());
    EXPECT_EQ(second.Size(), 64);
    EXPECT_EQ(second.ReadZString(), QByteArray("hello"));
    // Bytes 10 to 12 lie behind "hello" and its terminator, so the text stays readable for the
    // third holder below.
    ASSERT_TRUE(second.WriteBytes(10, QByteArray("xyz")));
    EXPECT_EQ(first.ReadBytes(10, 3), QByteArray("xyz"));

    TSharedMemory opened;
    // Open takes no size and, unlike CreateOrOpen, fails when the name has no block, as the check
    // after closing shows.
    ASSERT_TRUE(opened.Open(QStringLiteral("Test_Fresh")));
    EXPECT_TRUE(opened.AlreadyExisted());
    EXPECT_EQ(opened.ReadZString(), QByteArray("hello"));

    // Once every holder closed, the name stands for nothing; the next creation starts from zero again.
    first.Close();
    second.Close();
    opened.Close();
    EXPECT_FALSE(first.IsOpen());
    TSharedMemory none;
    EXPECT_FALSE(none.Open(QStringLiteral("Test_Fresh")));
    EXPECT_FALSE(none.ErrorString().isEmpty());
    TSharedMemory again;
    ASSERT_TRUE(again.CreateOrOpen(QStringLiteral("Test_Fresh"), 64));
    EXPECT_FALSE(again.AlreadyExisted());
    EXPECT_TRUE(AllZero(again));
}

TEST(SharedMemory, AnotherProcessSeesTheBlock)
{
    TSharedMemory block;
    // This block must stay open while the child runs, since a name without holders stands for
    // nothing.
    ASSERT_TRUE(block.CreateOrOpen(QStringLiteral("Test_Shared"), 64));
    ASSERT_FALSE(block.AlreadyExisted());
    ASSERT_TRUE(block.WriteZString("from the parent"));
    const TChildResult r = RunChildProcess(QStringLiteral("shm_open_existing"), {"Test_Shared", "from the parent"});
    ASSERT_TRUE(r.Succeeded()) << r.Describe().toStdString();
    EXPECT_EQ(block.ReadZString(32), QByteArray("from the child"));
}

TEST(SharedMemory, AKilledHolderLeavesNothingBehind)
{
    const QString name = QStringLiteral("Test_Killed");
    // Starts a holder, checks that this process sees its block, and kills it (SIGKILL: no clean-up in the child).
    const auto holdAndKill = [&name] {
        const std::unique_ptr<QProcess> child = StartChildProcess(QStringLiteral("shm_hold"), {name});
        // A failed ASSERT leaves this lambda, not the whole test. Waiting for the line ensures
        // that the block exists and is filled before it is opened here.
        ASSERT_TRUE(WaitForLine(*child, "holding")) << FinishChildProcess(*child).Describe().toStdString();
        {
            // The inner scope closes this view before the kill. Otherwise this process would still
            // be a holder and the block would rightly survive.
            TSharedMemory block;
            ASSERT_TRUE(block.Open(name));
            EXPECT_TRUE(block.AlreadyExisted());
            EXPECT_EQ(block.ReadZString(), QByteArray("left by a killed holder"));
        }
        child->kill();
        // kill() just sends the signal; the child's hold is certain to be gone once the process
        // has ended.
        ASSERT_TRUE(child->waitForFinished(60000));
    };

    holdAndKill();
    {
        // Closed again at the end of the scope, because the next child insists on creating the
        // block itself.
        TSharedMemory block;
        ASSERT_TRUE(block.CreateOrOpen(name, 64));
        EXPECT_FALSE(block.AlreadyExisted());
        EXPECT_TRUE(AllZero(block));
    }
    holdAndKill();
    // The first round tested creation after a kill; this one tests that a plain open finds nothing
    // either.
    TSharedMemory none;
    EXPECT_FALSE(none.Open(name));
}

TEST(SharedMemory, LargerRequestGrowsAnExistingBlock)
{
    TSharedMemory small;
    ASSERT_TRUE(small.CreateOrOpen(QStringLiteral("Test_Grow"), 8));
    // Fills all 8 bytes, so the growth to 32 must keep bytes 0 to 7 and supply zeros for 8 to 31.
    ASSERT_TRUE(small.WriteBytes(0, QByteArray("12345678")));
    TSharedMemory large;
    ASSERT_TRUE(large.CreateOrOpen(QStringLiteral("Test_Grow"), 32));
    EXPECT_TRUE(large.AlreadyExisted());
    EXPECT_EQ(large.Size(), 32);
    EXPECT_EQ(large.ReadBytes(0, 8), QByteArray("12345678"));
    EXPECT_EQ(large.ReadBytes(8, 24), QByteArray(24, '\0'));
    EXPECT_EQ(small.Size(), 8); // the first holder keeps its view
}

TEST(SharedMemory, AccessOutsideTheBlockIsRefused)
{
    TSharedMemory block;
    ASSERT_TRUE(block.CreateOrOpen(QStringLiteral("Test_Bounds"), 16));
    // Adding 1 to this value overflows 32 bits, so a bounds check that simply summed offset and
    // length could accept such a range.
    const qint32 maxInt = std::numeric_limits<qint32>::max();
    struct TCase {
        qint32 Offset;
        qint32 Length;
        bool Ok;
    };
    // An empty range may start at the very end (16, 0) but not beyond it (17, 0).
    const TCase cases[] = {
        {0, 16, true},   {15, 1, true},      {16, 0, true},       {0, 17, false},      {16, 1, false},
        {-1, 1, false},  {0, -1, false},     {maxInt, 1, false},  {1, maxInt, false},  {maxInt, maxInt, false},
        {17, 0, false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << c.Offset << " length " << c.Length);
        // Refused ranges must not touch the buffer, however long they claim to be.
        char buffer[32];
        // A known filling shows whether a refused read wrote anything. The longest accepted
        // length, 16, fits in the 32 bytes.
        std::memset(buffer, 'x', sizeof(buffer));
        EXPECT_EQ(block.Read(c.Offset, buffer, c.Length), c.Ok);
        if (!c.Ok) {
            EXPECT_EQ(buffer[0], 'x');
        }
        // For accepted ranges this puts back the bytes just read, so the block's content stays the
        // same from case to case.
        EXPECT_EQ(block.Write(c.Offset, buffer, c.Length), c.Ok);
        EXPECT_EQ(block.ReadBytes(c.Offset, c.Length).size(), c.Ok ? c.Length : 0);
    }

    // Zero-terminated strings: the terminator must fit; reading stops at the end of the block.
    EXPECT_TRUE(block.WriteZString(QByteArray(15, 'a')));
    // 16 letters and the terminator need 17 bytes, one more than the block has.
    EXPECT_FALSE(block.WriteZString(QByteArray(16, 'b')));
    EXPECT_FALSE(block.WriteZString("ab", 15));
    // Even an empty string needs a byte for its terminator, and offset 16 has none; offset 15 has
    // exactly one.
    EXPECT_FALSE(block.WriteZString("", 16));
    EXPECT_TRUE(block.WriteZString("", 15));
    // The 15 letters are still there, so the refused writes did not store a part of their text.
    EXPECT_EQ(block.ReadZString(), QByteArray(15, 'a'));
    ASSERT_TRUE(block.WriteBytes(0, QByteArray(16, 'c')));
    // No zero is left in the block, so the end of the block stops the read after 16 bytes, or
    // after 2 when it starts at 14.
    EXPECT_EQ(block.ReadZString(), QByteArray(16, 'c'));
    EXPECT_EQ(block.ReadZString(14), QByteArray(2, 'c'));
    EXPECT_EQ(block.ReadZString(16), QByteArray());
    EXPECT_EQ(block.ReadZString(-1), QByteArray());

    // Never opened, so even a one-byte access at offset 0 must fail. Sizes of zero or less cannot
    // create a block.
    TSharedMemory closed;
    char c = 0;
    EXPECT_FALSE(closed.Read(0, &c, 1));
    EXPECT_FALSE(closed.Write(0, &c, 1));
    EXPECT_FALSE(closed.CreateOrOpen(QStringLiteral("Test_ZeroSize"), 0));
    EXPECT_FALSE(closed.CreateOrOpen(QStringLiteral("Test_ZeroSize"), -5));
}

TEST(SharedMemory, NamesStayInsideTheRuntimeFolder)
{
    const QString runtime = PrivateRuntimeFolder();
    ASSERT_FALSE(runtime.isEmpty());
    TSharedMemory block;
    ASSERT_TRUE(block.CreateOrOpen(QStringLiteral("../escape/x y"), 4));
    // The slashes and the space became underscores. The dots remain, but without a slash they are
    // just part of a file name.
    EXPECT_TRUE(QFileInfo::exists(runtime + QStringLiteral("/shm-.._escape_x_y")));
    // Looks beside the runtime folder, where an unchanged "../" would have led.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(runtime).absolutePath() + QStringLiteral("/escape")));
}

TEST(InstanceLock, HeldOncePerProcessAndFreedOnUnlock)
{
    TInstanceLock first;
    ASSERT_TRUE(first.TryLock(QStringLiteral("Test_Lock")));
    EXPECT_TRUE(first.IsLocked());
    EXPECT_TRUE(first.TryLock(QStringLiteral("Test_Lock"))); // held by this object already
    TInstanceLock second;
    // Two objects in one process must exclude each other too, so a lock that belongs to the
    // process as a whole would not do.
    EXPECT_FALSE(second.TryLock(QStringLiteral("Test_Lock")));
    EXPECT_FALSE(second.IsLocked());
    EXPECT_TRUE(second.TryLock(QStringLiteral("Test_OtherLock")));
    first.Unlock();
    EXPECT_FALSE(first.IsLocked());
    EXPECT_TRUE(second.TryLock(QStringLiteral("Test_Lock"))); // switches names, releasing the other one
    // Succeeds only because the second object gave up this name when it switched.
    EXPECT_TRUE(first.TryLock(QStringLiteral("Test_OtherLock")));
}

TEST(InstanceLock, HeldByAnotherProcessUntilItIsKilled)
{
    const QString name = QStringLiteral("Test_ChildLock");
    const std::unique_ptr<QProcess> child = StartChildProcess(QStringLiteral("lock_hold"), {name});
    // Without this wait, the parent could try the lock before the child holds it.
    ASSERT_TRUE(WaitForLine(*child, "locked")) << FinishChildProcess(*child).Describe().toStdString();
    TInstanceLock lock;
    EXPECT_FALSE(lock.TryLock(name));
    child->kill();
    ASSERT_TRUE(child->waitForFinished(60000));
    EXPECT_TRUE(lock.TryLock(name));
    // And a child cannot take it from this process.
    const TChildResult r = RunChildProcess(QStringLiteral("lock_hold"), {name});
    // Code 1 means that the child was refused. Had it taken the lock, it would idle instead of
    // exiting.
    EXPECT_EQ(r.ExitCode, 1) << r.Describe().toStdString();
}

TEST(PrivateRuntimeFolder, CreatesAPrivateFolderAndRefusesUnsafeOnes)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString base = temp.path();

    {
        // Missing: created with mode 0700, parents included.
        const QString path = base + QStringLiteral("/new/runtime");
        TScopedEnv env("MIREL_RUNTIME_DIR", QFile::encodeName(path));
        EXPECT_EQ(PrivateRuntimeFolder(), path);
        struct stat st {};
        // lstat looks at the path itself and would not follow a link.
        ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0);
        // The mask drops the file type bits and keeps the permissions.
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_EQ(PrivateRuntimeFolder(), path); // existing and private: accepted
    }
    {
        const QString path = base + QStringLiteral("/wide");
        ASSERT_EQ(::mkdir(QFile::encodeName(path).constData(), 0700), 0);
        // The mode given to mkdir is cut by the umask, so chmod sets 0750 exactly. Access for the
        // group is enough for a refusal.
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0750), 0);
        TScopedEnv env("MIREL_RUNTIME_DIR", QFile::encodeName(path));
        EXPECT_EQ(PrivateRuntimeFolder(), QString());
        TSharedMemory block;
        // Blocks and locks both depend on the folder, so neither works when it is refused.
        EXPECT_FALSE(block.CreateOrOpen(QStringLiteral("Test_Refused"), 4));
        TInstanceLock lock;
        EXPECT_FALSE(lock.TryLock(QStringLiteral("Test_Refused")));
    }
    {
        const QString target = base + QStringLiteral("/target");
        const QString link = base + QStringLiteral("/link");
        ASSERT_EQ(::mkdir(QFile::encodeName(target).constData(), 0700), 0);
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
        // The target is private and would do by itself; it is the link that leads to the refusal.
        TScopedEnv env("MIREL_RUNTIME_DIR", QFile::encodeName(link));
        EXPECT_EQ(PrivateRuntimeFolder(), QString());
    }
    {
        const QString file = base + QStringLiteral("/file");
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.close();
        // A plain file in the folder's place is refused, not replaced.
        TScopedEnv env("MIREL_RUNTIME_DIR", QFile::encodeName(file));
        EXPECT_EQ(PrivateRuntimeFolder(), QString());
    }
    if (::getuid() == 0) {
        // A folder of another user (only root can make one here).
        const QString path = base + QStringLiteral("/foreign");
        ASSERT_EQ(::mkdir(QFile::encodeName(path).constData(), 0700), 0);
        // Changing the owner needs root's rights, hence the check around this block. The mode
        // stays 0700, so the owner alone makes the difference.
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
        TScopedEnv env("MIREL_RUNTIME_DIR", QFile::encodeName(path));
        EXPECT_EQ(PrivateRuntimeFolder(), QString());
    }
    {
        // Without the variable: a "mirel" folder inside the session's runtime folder.
        TScopedEnv env("MIREL_RUNTIME_DIR", QByteArray());
        // The first variable is set but empty here, so this also shows that an empty value counts
        // as none.
        TScopedEnv xdg("XDG_RUNTIME_DIR", QFile::encodeName(base));
        EXPECT_EQ(PrivateRuntimeFolder(), base + QStringLiteral("/mirel"));
    }
}
