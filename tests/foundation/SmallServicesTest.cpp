/*
 * Checks helper routines for paths, sizes, versions, wave files, keyed lists and menus, largely
 * with tables of inputs and expected results. The wave test builds RIFF bytes with WaveFile, reads
 * them through ReadWavFormat, then plays a file in TPlayWavThread objects while WaitUntilGone runs
 * the event loop until they have freed themselves. The frame count and the device name are static
 * in that thread class, so the order of the playing steps matters and the device is set back at
 * the end. The menu tests act on copied items and watch the effect on the source items.
 */
#include "foundation/uSmallServices.h"
#include "platform/uProgramInfo.h"
#include "platform/uSysUtils.h"

#include <QAction>
#include <QActionGroup>
#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTemporaryDir>
#include <QToolBar>
#include <QWidgetAction>
#include <QtEndian>
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

TEST(SmallServices, PathRoutines)
{
    // One separator joins the parts whether neither, one or both bring their own: "/data/" and
    // "/a.xml" share one. An empty part adds none, so "/data" with "" stays "/data".
    const struct {
        const char *Folder;
        const char *Name;
        const char *Path;
    } combined[] = {
        {"/data/", "/a.xml", "/data/a.xml"}, {"/data", "a.xml", "/data/a.xml"}, {"/data/", "a.xml", "/data/a.xml"},
        {"/data", "/a.xml", "/data/a.xml"},  {"", "a.xml", "a.xml"},           {"/data", "", "/data"},
        {"C:\\data\\", "\\a.xml", "C:\\data\\a.xml"}, // stored paths with '\' keep a single separator
        {"data\\", "a.xml", "data\\a.xml"},
    };
    for (const auto &c : combined)
        EXPECT_EQ(CombinePath(QString::fromUtf8(c.Folder), QString::fromUtf8(c.Name)), QString::fromUtf8(c.Path))
            << c.Folder << " + " << c.Name;

    // Only a dot in the file name counts, so "/d.x/file" has no extension. The last dot wins, as
    // in "arch.tar.gz", and the case of the letters is kept.
    const struct {
        const char *File;
        const char *Ext;
    } exts[] = {{"a.XML", "XML"}, {"/d.x/file", ""}, {"C:\\d.x\\file", ""}, {"arch.tar.gz", "gz"},
                {"noext", ""},     {"dot.", ""},      {"/p/lib.sli", "sli"}};
    for (const auto &c : exts)
        EXPECT_EQ(ExtNoDot(QString::fromUtf8(c.File)), QString::fromUtf8(c.Ext)) << c.File;
}

TEST(SmallServices, FileSizes)
{
    // The unit changes exactly at a power of 1024, before rounding: 1048575 is still below 1 MB
    // and is shown as 1023.999 kB, rounded to "1,024.00 kB". GB is the largest unit here, so 1024
    // GB is not turned into a further one. The word passed in serves only the sizes below 1024.
    const struct {
        qint64 Size;
        const char *Text;
    } sizes[] = {
        {0, "0 bytes"},           {1023, "1023 bytes"},    {1024, "1.00 kB"},        {1536, "1.50 kB"},
        {1048575, "1,024.00 kB"}, {1048576, "1.00 MB"},    {1073741822, "1,024.00 MB"}, {1073741824, "1.00 GB"},
        {5368709120LL, "5.00 GB"}, {1099511627776LL, "1,024.00 GB"},
    };
    for (const auto &c : sizes)
        EXPECT_EQ(SizeToText(QStringLiteral("bytes"), c.Size), QString::fromUtf8(c.Text)) << c.Size;

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_EQ(GetFileSize64(dir.path()), 0);                        // a folder
    EXPECT_EQ(GetFileSize64(dir.filePath(QStringLiteral("none"))), 0); // missing
    EXPECT_EQ(GetFileSize64(QString()), 0);
    // A sparse file of 5 GB reports its full size.
    const QString big = dir.filePath(QStringLiteral("big.bin"));
    QFile f(big);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // LL makes the product 64 bits wide; 5368709120 does not fit into 32 bits.
    const qint64 fiveGB = 5LL * 1024 * 1024 * 1024;
    // Growing the file by resize writes no data, so a file system with sparse files needs hardly
    // any space for it. Where that fails the test is skipped, not failed.
    if (!f.resize(fiveGB))
        GTEST_SKIP() << "the file system cannot hold a sparse 5 GB file";
    f.close();
    EXPECT_EQ(GetFileSize64(big), fiveGB);
}

TEST(SmallServices, FileVersion)
{
    const QString own = GetFileVersion();
    // The program's version text has three parts; the build is added as 0.
    EXPECT_EQ(own, ProgramVersionText() + QStringLiteral(".0"));
    EXPECT_EQ(GetFileVersion(ProgramFileName()), own);
    EXPECT_EQ(GetFileVersion(QStringLiteral("/nonexistent/file.so")), QString());

    // Starting from -1 shows whether each part was really written, as 0 is a valid value.
    qint32 major = -1, minor = -1, release = -1, build = -1;
    // An empty file name stands for the running program, as the expected values show.
    GetFileVersionParts(QString(), major, minor, release, build);
    EXPECT_EQ(major, ProgramVersionMajor());
    EXPECT_EQ(minor, ProgramVersionMinor());
    EXPECT_EQ(release, ProgramVersionRelease());
    EXPECT_EQ(build, 0);

    const struct {
        const char *Text;
        qint32 Major, Minor, Release, Build;
    } cases[] = {
        {"5.2", 5, -1, -1, -1}, // the parts the text lacks stay as they were
        {"1.2.3", 1, 2, -1, -1},
        {"1.2.3.4", 1, 2, 3, 4},
        {"2, 0, 1, 7", 2, 0, 1, 7},
        {"1.2,3,4", 1, 2, 3, 4}, // ',' where the rest holds no '.'
        {"", -1, -1, -1, -1},
    };
    for (const auto &c : cases) {
        // The parts are passed by reference and may be left alone, so values from the case before
        // must be cleared.
        major = minor = release = build = -1;
        SplitVersionText(QString::fromUtf8(c.Text), major, minor, release, build);
        EXPECT_EQ(major, c.Major) << c.Text;
        EXPECT_EQ(minor, c.Minor) << c.Text;
        EXPECT_EQ(release, c.Release) << c.Text;
        EXPECT_EQ(build, c.Build) << c.Text;
    }
    EXPECT_THROW(SplitVersionText(QStringLiteral("1.x.3.4"), major, minor, release, build), EConvertError);
    // The text holds a '.', so '.' separates and the first part is "3,1", which is no integer.
    EXPECT_THROW(SplitVersionText(QStringLiteral("3,1.4.5"), major, minor, release, build), EConvertError);
}

namespace {
// Gives the bytes in little-endian order on any host, as RIFF wants them: 3 becomes 03 00 00 00.
QByteArray Le32(quint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

QByteArray Le16(quint16 v)
{
    QByteArray b(2, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

// A wave file of 16-bit PCM silence, with an extra chunk before the samples.
QByteArray WaveFile(int channels, int rate, int frames, quint16 formatTag = 1, int bits = 16)
{
    // Bytes per frame, one sample for each channel: 2 channels of 16 bits give 2 * 16 / 8 = 4.
    const int align = channels * bits / 8;
    // The format chunk is 2 + 2 + 4 + 4 + 2 + 2 = 16 bytes long; the byte rate in it is rate *
    // align.
    QByteArray fmt = Le16(formatTag) + Le16(quint16(channels)) + Le32(quint32(rate)) + Le32(quint32(rate * align)) +
                     Le16(quint16(align)) + Le16(quint16(bits));
    const QByteArray data(frames * align, '\0');
    // The LIST chunk has an odd length of 3. RIFF pads such a chunk with one byte that its length
    // does not count, so a reader that forgets the padding looks for "data" one byte too early.
    QByteArray body = QByteArray("WAVE") + "fmt " + Le32(quint32(fmt.size())) + fmt + "LIST" + Le32(3) + "abc" +
                      QByteArray(1, '\0') + "data" + Le32(quint32(data.size())) + data;
    // The RIFF length leaves out its own 8 header bytes. With 2 channels and 100 frames the body
    // has 4 + 24 + 12 + 408 = 448 bytes, the file 456, and the samples start at 56.
    return QByteArray("RIFF") + Le32(quint32(body.size())) + body;
}

// Lets the GUI thread run until the object is gone (a worker thread that frees itself when done).
bool WaitUntilGone(const QPointer<QObject> &p)
{
    QElapsedTimer t;
    t.start();
    // The QPointer turns null when the object is destroyed. The limit of 30 seconds keeps a thread
    // that never ends from hanging the test.
    while (p && t.elapsed() < 30000) {
        QCoreApplication::processEvents();
        // processEvents leaves deferred deletes alone, so an object that ended with deleteLater
        // would stay until control returned to an event loop. They are delivered here by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(5);
    }
    return p.isNull();
}
} // namespace

TEST(SmallServices, WaveFiles)
{
    TWavFormat f;
    QByteArray bytes = WaveFile(2, 8000, 100);
    QBuffer good(&bytes);
    good.open(QIODevice::ReadOnly);
    ASSERT_TRUE(ReadWavFormat(good, f));
    EXPECT_EQ(f.FormatTag, 1);
    EXPECT_EQ(f.Channels, 2);
    EXPECT_EQ(f.SampleRate, 8000);
    EXPECT_EQ(f.BlockAlign, 4);
    EXPECT_EQ(f.DataSize, 400);
    // DataOffset is the first sample, 56 here, and the chunk's name stands 8 bytes before it,
    // ahead of the length.
    EXPECT_EQ(bytes.mid(int(f.DataOffset) - 8, 4), QByteArray("data")); // the padded LIST chunk was skipped

    // A data chunk that claims more than the file holds is cut to what is there.
    QByteArray cut = WaveFile(1, 8000, 100);
    // The header still announces 100 frames * 2 bytes = 200, but only 150 of them remain.
    cut.chop(50);
    QBuffer cutBuffer(&cut);
    cutBuffer.open(QIODevice::ReadOnly);
    ASSERT_TRUE(ReadWavFormat(cutBuffer, f));
    EXPECT_EQ(f.DataSize, 150);

    // From a stream (a pipe): the samples start where the file's do, and a chunk announced as gigabytes long is
    // passed over without taking that memory (the stream simply ends).
    class TPipe : public QIODevice {
    public:
        explicit TPipe(const QByteArray *Bytes) : FBytes(*Bytes) {}
        // Makes QIODevice treat this as a pipe: there is no seeking, so the reader has to get past
        // a chunk by reading.
        bool isSequential() const override { return true; }

    protected:
        qint64 readData(char *Data, qint64 MaxSize) override
        {
            // Clipped to what is left, so at the end of the bytes 0 is returned.
            const qint64 n = std::min(MaxSize, qint64(FBytes.size()) - FAt);
            if (Data)
                std::memcpy(Data, FBytes.constData() + FAt, size_t(n));
            FAt += n;
            return n;
        }
        qint64 writeData(const char *, qint64) override { return -1; }

    private:
        // A reference, not a copy: the byte array must outlive the pipe.
        const QByteArray &FBytes;
        qint64 FAt = 0;
    };
    QByteArray streamed = WaveFile(2, 8000, 100);
    TPipe pipe(&streamed);
    pipe.open(QIODevice::ReadOnly);
    TWavFormat fromPipe;
    ASSERT_TRUE(ReadWavFormat(pipe, fromPipe));
    // "data" is found at 48, so the samples start at 56, as in the buffer above.
    EXPECT_EQ(fromPipe.DataOffset, streamed.indexOf("data") + 8);
    EXPECT_EQ(fromPipe.DataSize, 400);
    // JUNK claims 4294967280 bytes while only 100 follow, so neither a format nor a data chunk is
    // ever reached.
    QByteArray huge = QByteArray("RIFF") + Le32(100) + "WAVEJUNK" + Le32(0xFFFFFFF0u) + QByteArray(100, '\0');
    TPipe hugePipe(&huge);
    hugePipe.open(QIODevice::ReadOnly);
    EXPECT_FALSE(ReadWavFormat(hugePipe, fromPipe));

    // Taken by value because QBuffer needs a changeable array and the list's elements are const.
    // The rows are a wrong form type, no RIFF at all, format tag 2, zero channels and 12-bit
    // samples.
    for (QByteArray bad : {QByteArray("RIFF....WAVX"), QByteArray("not a wave file at all"),
                           WaveFile(1, 8000, 10, 2), // compressed samples
                           WaveFile(0, 8000, 10), WaveFile(1, 8000, 10, 1, 12)}) {
        QBuffer b(&bad);
        b.open(QIODevice::ReadOnly);
        EXPECT_FALSE(ReadWavFormat(b, f));
    }

    // Playing ends by itself, with or without a sound device, and for files it cannot play.
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("tick.wav"));
    QFile out(wav);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(WaveFile(1, 8000, 80)); // 10 ms
    // Closed before playing, so that the buffered bytes are in the file when the thread opens it.
    out.close();
    for (const QString &file : {wav, dir.filePath(QStringLiteral("missing.wav")), dir.path()}) {
        // Creating the object is enough to play. It is not deleted here, since it frees itself;
        // the QPointer only watches for that.
        QPointer<QObject> thread(new TPlayWavThread(file));
        EXPECT_TRUE(WaitUntilGone(thread)) << file.toStdString();
    }
    // Read after the loop above, which may have played the file on a real device and raised the
    // count.
    const qint64 before = TPlayWavThread::FramesPlayed();
    TPlayWavThread::SetDeviceName(QStringLiteral("no such device"));
    QPointer<QObject> noDevice(new TPlayWavThread(wav));
    EXPECT_TRUE(WaitUntilGone(noDevice));
    EXPECT_EQ(TPlayWavThread::FramesPlayed(), before); // nothing was played without a device here

    // On the sound library's null device every frame is played.
    TPlayWavThread::SetDeviceName(QStringLiteral("null"));
    QPointer<QObject> played(new TPlayWavThread(wav));
    EXPECT_TRUE(WaitUntilGone(played));
    // The name is static and would otherwise stay "null" for threads created later in this
    // process.
    TPlayWavThread::SetDeviceName(QStringLiteral("default"));
    EXPECT_EQ(TPlayWavThread::FramesPlayed(), before + 80);
}

TEST(SmallServices, GeometryRecordsAndKeyedLists)
{
    const TDoublePoint p = DoublePoint(1.5, -2);
    EXPECT_EQ(p.X, 1.5);
    EXPECT_EQ(p.Y, -2);
    const TDoubleRect r = DoubleRect(1, 2, 3, 4);
    EXPECT_EQ(r.Left, 1);
    EXPECT_EQ(r.Top, 2);
    EXPECT_EQ(r.Right, 3);
    EXPECT_EQ(r.Bottom, 4);

    struct TEditText {
        qint32 ID;
        QString Text;
    };
    const QList<TEditText> texts{{3, QStringLiteral("a")}, {7, QStringLiteral("b")}, {7, QStringLiteral("c")}};
    // ID 7 occurs twice; the first index wins.
    EXPECT_EQ(IndexOfItemID(texts, 7), 1);
    EXPECT_EQ(IndexOfItemID(texts, 4), -1);
    EXPECT_EQ(GetListItem(texts, 2).Text, QStringLiteral("c"));
    // The same lookup also takes a container of owning pointers and reads the ID through them.
    std::vector<std::unique_ptr<TEditText>> owned;
    owned.push_back(std::make_unique<TEditText>(TEditText{9, QString()}));
    EXPECT_EQ(IndexOfItemID(owned, 9), 0);
}

TEST(SmallServices, CopyMenuItems)
{
    QMenu source;
    int clicks = 0, hovers = 0, popups = 0;
    QAction *open = source.addAction(QStringLiteral("&Open"));
    open->setObjectName(QStringLiteral("miOpen"));
    open->setShortcut(QKeySequence(QStringLiteral("Ctrl+O")));
    open->setStatusTip(QStringLiteral("Opens a file"));
    open->setData(42);
    open->setProperty("Action", QStringLiteral("acOpen"));
    QObject::connect(open, &QAction::triggered, [&] { ++clicks; });
    QObject::connect(open, &QAction::hovered, [&] { ++hovers; });
    source.addSeparator();
    QMenu *sub = source.addMenu(QStringLiteral("Recent"));
    QObject::connect(sub, &QMenu::aboutToShow, [&] { ++popups; });
    // A QActionGroup is exclusive by default: checking one item unchecks the other.
    QActionGroup group(&source);
    QAction *one = sub->addAction(QStringLiteral("One"));
    QAction *two = sub->addAction(QStringLiteral("Two"));
    for (QAction *a : {one, two}) {
        a->setCheckable(true);
        group.addAction(a);
    }
    one->setChecked(true);
    auto *widgetItem = new QWidgetAction(&source); // an item kind that is not copied
    source.addAction(widgetItem);
    QAction *hidden = source.addAction(QStringLiteral("Hidden"));
    hidden->setVisible(false);
    hidden->setEnabled(false);

    QMenu target;
    target.addAction(QStringLiteral("Existing"));
    // Appends to the target and leaves the item already there in place.
    CopyMenuItems(&source, &target);
    const QList<QAction *> items = target.actions();
    // The source has five items; without the widget item four are copied, which makes five with
    // the existing one.
    ASSERT_EQ(items.size(), 5); // existing, open, separator, submenu, hidden
    QAction *copy = items.at(1);
    EXPECT_NE(copy, open);
    EXPECT_EQ(copy->parent(), &target);
    EXPECT_EQ(copy->text(), QStringLiteral("&Open"));
    EXPECT_EQ(copy->objectName(), QStringLiteral("miOpen"));
    EXPECT_EQ(copy->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
    EXPECT_EQ(copy->statusTip(), QStringLiteral("Opens a file"));
    EXPECT_EQ(copy->data().toInt(), 42);
    EXPECT_EQ(copy->property("Action").toString(), QStringLiteral("acOpen"));
    EXPECT_TRUE(items.at(2)->isSeparator());
    EXPECT_FALSE(items.at(4)->isVisible());
    EXPECT_FALSE(items.at(4)->isEnabled());

    // The copy has no handler of its own from this test; the counters rise because the click and
    // the hover are passed on to the source item.
    copy->trigger();
    copy->hover();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(hovers, 1);
    open->setEnabled(false); // the copy follows the item
    EXPECT_FALSE(copy->isEnabled());

    QMenu *subCopy = QMenu::menuInAction(items.at(3));
    ASSERT_NE(subCopy, nullptr);
    ASSERT_NE(subCopy, sub);
    EXPECT_EQ(subCopy->title(), QStringLiteral("Recent"));
    ASSERT_EQ(subCopy->actions().size(), 2);
    QAction *oneCopy = subCopy->actions().at(0);
    QAction *twoCopy = subCopy->actions().at(1);
    EXPECT_TRUE(oneCopy->isChecked());
    ASSERT_NE(twoCopy->actionGroup(), nullptr); // the copies form their own radio group
    EXPECT_NE(twoCopy->actionGroup(), &group);
    // The click goes from the copy to the source item, whose group then unchecks One, and that
    // change comes back to the copy of One.
    twoCopy->trigger();
    EXPECT_TRUE(two->isChecked()); // the item was clicked
    EXPECT_FALSE(oneCopy->isChecked());
    // Emitted directly, so no menu has to pop up. It reaches the source submenu, so a handler
    // there that fills the menu on opening still runs.
    emit subCopy->aboutToShow();
    EXPECT_EQ(popups, 1);
}

TEST(SmallServices, MenuItemAncestry)
{
    QMenu popup;
    QAction *top = popup.addAction(QStringLiteral("Top"));
    QMenu *sub = popup.addMenu(QStringLiteral("Sub"));
    QMenu *subsub = sub->addMenu(QStringLiteral("SubSub"));
    QAction *deep = subsub->addAction(QStringLiteral("Deep"));
    // The search climbs through both submenus to the outermost popup.
    EXPECT_EQ(FindParentPopupMenu(deep), &popup);
    EXPECT_EQ(FindParentPopupMenu(top), &popup);
    // The result is the item lying directly in the root menu, so it is Sub's item, not SubSub's.
    EXPECT_EQ(RootChildItem(deep), sub->menuAction());
    EXPECT_EQ(RootChildItem(top), top);
    EXPECT_EQ(RootChildItem(nullptr), nullptr);
    QAction loose(QStringLiteral("Loose"));
    EXPECT_EQ(RootChildItem(&loose), nullptr);
    EXPECT_EQ(FindParentPopupMenu(&loose), nullptr);

    // Items of a main menu or toolbar lie in no popup menu.
    QMenuBar bar;
    QMenu *file = bar.addMenu(QStringLiteral("File"));
    QAction *save = file->addAction(QStringLiteral("Save"));
    EXPECT_EQ(FindParentPopupMenu(save), nullptr);
    // The menu bar is the root here, so its File item is the one directly below it.
    EXPECT_EQ(RootChildItem(save), file->menuAction());
    QToolBar tools;
    QAction *tool = tools.addAction(QStringLiteral("Tool"));
    EXPECT_EQ(RootChildItem(tool), tool);
    EXPECT_EQ(FindParentPopupMenu(tool), nullptr);
}
