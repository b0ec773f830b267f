// Map windows as a client names them over the bus: by the number the shell, the window list and the user see, or by
// the identifier a window's iD answers; and mirelctl's map images written in the format their file name asks for.
#include "BusAppFixture.h"

#include "mapwindows/uMapWindow.h"
#include "mapwindows/uMapWindows.h"
#include "platform/uSharedImages.h"
#include "platform/uSharedMemory.h"
#include "project/uViewPorts.h"

#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QFile>
#include <QImageReader>
#include <memory>
#include <optional>

namespace {

// Drives the application over D-Bus and through the mirelctl program, and checks the replies, exit
// codes and written files against what App reports inside the test. Created and ByName ask the
// server for an object and return its path, which Call and Draw then use as their target. Draw and
// CartoArgs both start from the active window's current view, so a test changes only the window's
// name, the size or the file. An active map window has to exist before either is used.
class WindowNumbersBusTest : public BusMapAppTest {
protected:
    TBusClient Client;

    QDBusMessage Call(const QString &Path, const QString &Interface, const QString &Member,
                      const QVariantList &Args = {})
    {
        return Client.Call(Path, QStringLiteral("Mirel.") + Interface, Member, Args);
    }
    QString Created(const QString &ProgID)
    {
        return PathIn(Client.Server(QStringLiteral("CreateObject"), {ProgID}));
    }
    QString ByName(const QString &Name)
    {
        return PathIn(Client.Server(QStringLiteral("GetObjectByName"), {Name}));
    }
    // drawMapWindowContent's (fileSize, RetValue) over the bus, for the active window's current view or another
    // size of it.
    QDBusMessage Draw(const QString &Connector, qint32 Window, std::optional<QSizeF> Size = std::nullopt)
    {
        // The view port is owned here and freed on return; its fields are copied into the
        // arguments before that.
        const std::unique_ptr<TViewPort_> view(App->ActiveMapWindow()->GetCurrentViewPort());
        // Only the size can be replaced. The origin stays that of the current view, so a refusal
        // comes down to the size.
        const QSizeF size = Size.value_or(QSizeF(view->HSize, view->VSize));
        // D-Bus signatures follow the C++ type of each value, so 0, 0.0 and quint32(0) are not
        // interchangeable: a plain 0 in place of 0.0 would go out as an integer, not a double.
        return Call(Connector, QStringLiteral("IMRCartoConnector"), QStringLiteral("drawMapWindowContent"),
                    {0, Window, view->HMin, view->VMin, size.width(), size.height(), 0.0, 60, 40, 96, quint32(0)});
    }
    static TProgramRun Ctl(const QStringList &Args)
    {
        return RunProgram(ProgramNextToTests(QStringLiteral("mirelctl")), Args);
    }
    QStringList CartoArgs(const QString &Window, const QString &File, const QString &HSize = QString())
    {
        const std::unique_ptr<TViewPort_> view(App->ActiveMapWindow()->GetCurrentViewPort());
        // Fixed notation with three decimals keeps large coordinates out of exponent form. HSize
        // goes in as raw text so that a test can pass "0" or "-10". The 90 and 70 are the pixel
        // width and height the tests expect of the image.
        return {QStringLiteral("image"), QStringLiteral("carto"), Window,
                QString::number(view->HMin, 'f', 3), QString::number(view->VMin, 'f', 3),
                HSize.isEmpty() ? QString::number(view->HSize, 'f', 3) : HSize, QString::number(view->VSize, 'f', 3),
                QStringLiteral("0"), QStringLiteral("90"), QStringLiteral("70"), QStringLiteral("96"), File};
    }
};

// The format a file really holds, as a reader sees it.
QByteArray FormatOf(const QString &File)
{
    // The format is empty when no handler can read the file, so a missing or damaged file fails
    // the comparison too.
    return QImageReader(File).format();
}

} // namespace

TEST_F(WindowNumbersBusTest, TheShellsNumberAndTheIdentifierBothNameTheWindow)
{
    // The number as the shell and the user see it, and the identifier the window's twin answers.
    const QString shell = Created(QStringLiteral("Mirel.MRShell"));
    // The reply holds the number first and the status second.
    const QDBusMessage active = Call(shell, QStringLiteral("IMRShell"), QStringLiteral("mapWindows_activeMapWindowID"));
    ASSERT_EQ(active.type(), QDBusMessage::ReplyMessage) << qPrintable(active.errorMessage());
    ASSERT_EQ(active.arguments().value(1).toInt(), 0);
    const qint32 number = active.arguments().value(0).toInt();
    EXPECT_EQ(number, App->ActiveMapWindow()->Number());
    const QString window = ByName(QStringLiteral("mapWindows.activeMapWindow"));
    const qint32 identifier = Call(window, QStringLiteral("IMapWindow"), QStringLiteral("iD")).arguments().value(0).toInt();
    // For example, window 3 answers 0x20003.
    EXPECT_EQ(identifier, 0x20000 + number);

    const QString windows = ByName(QStringLiteral("mapWindows"));
    const QString connector = Created(QStringLiteral("Mirel.MRCartoConnector"));
    // The last row keeps the window's number in its low bits: for window 3 it is 0x30003, which a
    // lookup that merely masked off the high bits would wrongly accept.
    const struct {
        const char *What;
        qint32 Value;
        bool Found;
    } cases[] = {
        {"the number", number, true},
        {"the identifier", identifier, true},
        {"a number no window has", number + 7, false},
        {"an identifier no window has", 0x20000 + number + 7, false},
        {"0", 0, false},
        {"beyond the identifiers", 0x30000 + number, false},
    };
    for (const auto &c : cases) {
        const QDBusMessage found = Call(windows, QStringLiteral("IMapWindows"), QStringLiteral("findByID"), {c.Value});
        ASSERT_EQ(found.type(), QDBusMessage::ReplyMessage) << c.What << ": " << qPrintable(found.errorMessage());
        // Both names must lead to the very object that mapWindows.activeMapWindow gives. Finding
        // nothing is still a successful call, answered with the path "/".
        EXPECT_EQ(PathIn(found), c.Found ? window : QStringLiteral("/")) << c.What;

        const QDBusMessage drawn = Draw(connector, c.Value);
        ASSERT_EQ(drawn.type(), QDBusMessage::ReplyMessage) << c.What << ": " << qPrintable(drawn.errorMessage());
        // An unknown window is reported in the status of a normal reply, not as a D-Bus error. The
        // cast is needed because 0x88010004 does not fit a signed 32-bit literal, while toInt
        // gives a signed value.
        EXPECT_EQ(drawn.arguments().value(1).toInt(), c.Found ? 0 : qint32(0x88010004)) << c.What;

        const QDBusMessage view = Call(connector, QStringLiteral("IMRCartoConnector"),
                                       QStringLiteral("mapWindowViewPortInfo"),
                                       {0, c.Value, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0});
        ASSERT_EQ(view.type(), QDBusMessage::ReplyMessage) << c.What;
        // Here the status is the ninth value, after eight others.
        EXPECT_EQ(view.arguments().value(8).toInt(), c.Found ? 0 : qint32(0x88010004)) << c.What;

        // The shell takes either as well; what names no window is refused there as before.
        const QDBusMessage scale = Call(shell, QStringLiteral("IMRShell"), QStringLiteral("mapWindow_scale"),
                                        {QVariant::fromValue(QDBusVariant(c.Value))});
        ASSERT_EQ(scale.type(), QDBusMessage::ReplyMessage) << c.What << ": " << qPrintable(scale.errorMessage());
        EXPECT_EQ(scale.arguments().value(1).toInt(), c.Found ? 0 : qint32(E_INVALIDARG)) << c.What;
    }

    // mirelctl with the number the user sees: a BMP file a reader opens.
    const QString bmp = Dir.filePath(QStringLiteral("window.bmp"));
    const TProgramRun carto = Ctl(CartoArgs(QString::number(number), bmp));
    ASSERT_EQ(carto.ExitCode, 0) << qPrintable(carto.Describe());
    EXPECT_EQ(FormatOf(bmp), QByteArray("bmp"));
    // An image that fails to load has size 0 x 0, so this also proves that the pixels can be
    // decoded.
    EXPECT_EQ(QImage(bmp).size(), QSize(90, 70));
}

TEST_F(WindowNumbersBusTest, ImagesAreWrittenInTheFormatTheFileNameAsks)
{
    const QString number = QString::number(App->ActiveMapWindow()->Number());
    // The mixed-case names check that the extension is matched without regard to case; the
    // expected format stays lower case, as the reader reports it.
    const struct {
        const char *Kind;
        const char *File;
        QByteArray Format;
    } written[] = {
        {"atlas", "atlas.bmp", "bmp"},
        {"atlas", "atlas.PNG", "png"},
        {"carto", "carto.png", "png"},
        {"carto", "carto.Bmp", "bmp"},
    };
    for (const auto &w : written) {
        const QString file = Dir.filePath(QLatin1String(w.File));
        // The atlas form takes no window, so only carto needs the number.
        const QStringList args = QLatin1String(w.Kind) == QLatin1String("atlas")
                                     ? QStringList{QStringLiteral("image"), QStringLiteral("atlas"), QStringLiteral("90"),
                                                   QStringLiteral("70"), QStringLiteral("24"), file}
                                     : CartoArgs(number, file);
        const TProgramRun run = Ctl(args);
        ASSERT_EQ(run.ExitCode, 0) << w.File << ": " << qPrintable(run.Describe());
        EXPECT_EQ(FormatOf(file), w.Format) << w.File;
        EXPECT_EQ(QImage(file).size(), QSize(90, 70)) << w.File;
    }

    // A name that asks for no format mirelctl writes, or an empty extent: refused before anything is drawn, and
    // no file is left behind.
    const QString jpg = Dir.filePath(QStringLiteral("map.jpg"));
    const QString plain = Dir.filePath(QStringLiteral("map"));
    const QString empty = Dir.filePath(QStringLiteral("empty.bmp"));
    // Both extent rows use a valid .bmp name, leaving the width as the only ground for refusal.
    // They can share one file because neither run may create it.
    const struct {
        const char *What;
        QStringList Args;
        QString File;
        const char *Message;
    } refused[] = {
        {"atlas to .jpg", {QStringLiteral("image"), QStringLiteral("atlas"), QStringLiteral("90"), QStringLiteral("70"),
                           QStringLiteral("24"), jpg}, jpg, ".png or .bmp"},
        {"carto without an extension", CartoArgs(number, plain), plain, ".png or .bmp"},
        {"carto of an empty extent", CartoArgs(number, empty, QStringLiteral("0")), empty, "above 0"},
        {"carto of a negative extent", CartoArgs(number, empty, QStringLiteral("-10")), empty, "above 0"},
    };
    for (const auto &r : refused) {
        const TProgramRun run = Ctl(r.Args);
        // These checks do not stop the loop, so one failing row still lets the others run.
        EXPECT_EQ(run.ExitCode, 2) << r.What << ": " << qPrintable(run.Describe());
        EXPECT_TRUE(run.Err.contains(r.Message)) << r.What << ": " << qPrintable(run.Describe());
        EXPECT_FALSE(QFile::exists(r.File)) << r.What;
    }
}

TEST_F(WindowNumbersBusTest, AConnectorRefusesAnEmptyExtentAndSaysWhy)
{
    const QString connector = Created(QStringLiteral("Mirel.MRCartoConnector"));
    const qint32 number = App->ActiveMapWindow()->Number();
    const struct {
        const char *What;
        double HSize, VSize;
    } cases[] = {{"zero width", 0, 100}, {"zero height", 100, 0}, {"negative width", -5, 100}, {"nothing", 0, 0}};
    for (const auto &c : cases) {
        // E_UNEXPECTED with its reason: the failure of the call.
        const QDBusMessage drawn = Draw(connector, number, QSizeF(c.HSize, c.VSize));
        // Unlike an unknown window, a bad extent fails the call itself, so there is no status to
        // read from the reply.
        ASSERT_EQ(drawn.type(), QDBusMessage::ErrorMessage) << c.What;
        EXPECT_EQ(drawn.errorName(), QStringLiteral("Mirel.Error.H8000FFFF")) << c.What;
        EXPECT_TRUE(drawn.errorMessage().contains(QStringLiteral("drawMapWindowContent: the extent")))
            << c.What << ": " << qPrintable(drawn.errorMessage());
    }
    TSharedMemory probe;
    // Checked ahead of the real draw at the end, which could publish the block itself.
    EXPECT_FALSE(probe.Open(CARTO_BLOCK_NAME)) << "nothing published";
    QFile log(LogPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // Four cases must give exactly four occurrences: a silent refusal or one logged twice breaks
    // the count.
    EXPECT_EQ(log.readAll().count("drawMapWindowContent: the extent"), qsizetype(std::size(cases)))
        << "each refusal says what was wrong";
    // A real extent still draws.
    EXPECT_EQ(Draw(connector, number).arguments().value(1).toInt(), 0);
}
