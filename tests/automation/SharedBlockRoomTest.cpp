// The pages of a shared block are backed before the program writes them: a block whose file has no room for its
// pages is refused with the reason instead of ending the program at its first write.
#include "automation/uMirelAtlas.h"

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

TEST(SharedBlockRoomTest, PagesWithoutRoomAreRefusedNotWritten)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    constexpr qint64 size = 1024 * 1024;
    const int fd = ::open(QFile::encodeName(dir.filePath(QStringLiteral("block"))).constData(),
                          O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, size), 0);
    void *map = ::mmap(nullptr, size_t(size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ASSERT_NE(map, MAP_FAILED);
    char *data = static_cast<char *>(map);
    const long page = ::sysconf(_SC_PAGESIZE);

    QString why;
    EXPECT_TRUE(BackSharedBytes(data, size, why)) << qPrintable(why);
    EXPECT_TRUE(why.isEmpty());
    // A file that ends after its first page (as one whose file system is full): its other pages have no room, from
    // wherever the bytes asked for start. The bytes that have room are backed.
    ASSERT_EQ(::ftruncate(fd, page), 0);
    const struct {
        const char *What;
        qint64 Offset, Size;
        bool Room;
    } cases[] = {
        {"the whole block", 0, size, false},
        {"the pixels after a 44-byte header", 44, size - 44, false},
        {"the first page", 0, page, true},
        {"the header only", 0, 44, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        EXPECT_EQ(BackSharedBytes(data + c.Offset, c.Size, why), c.Room) << qPrintable(why);
        if (!c.Room) {
            EXPECT_TRUE(why.contains(QLocale::c().formattedDataSize(c.Size))) << qPrintable(why);
            EXPECT_TRUE(why.contains(QLatin1String("runtime folder"))) << qPrintable(why);
        }
    }
    ::munmap(map, size_t(size));
    ::close(fd);
}

} // namespace
