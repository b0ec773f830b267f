#include "automation/uMirelAtlas.h"

#include "automation/uAutomationHost.h"
#include "automation/uMirel32Auto.h"
#include "mapwindows/uMapWindow.h"
#include "platform/uClock.h"
#include "platform/uMessageBus.h"
#include "platform/uPlatformLog.h"
#include "platform/uSharedMemory.h"

#include <QDir>
#include <QEvent>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QScreen>
#include <QStorageInfo>
#include <QWidget>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace {

QImage::Format AtlasFormat(quint16 BitCount)
{
    switch (BitCount) {
    case 16:
        return QImage::Format_RGB555;
    case 24:
        return QImage::Format_BGR888;
    default:
        return QImage::Format_RGB32;
    }
}

// Reverses the order of the rows in place (a bottom-up bitmap is drawn as a top-down one between two reversals,
// so pixels the drawing leaves alone come back where they were).
void ReverseRows(uchar *Pixels, qint64 Stride, qint32 Rows)
{
    std::vector<uchar> row(static_cast<size_t>(Stride));
    for (qint32 top = 0, bottom = Rows - 1; top < bottom; ++top, --bottom) {
        uchar *a = Pixels + Stride * top;
        uchar *b = Pixels + Stride * bottom;
        std::memcpy(row.data(), a, size_t(Stride));
        std::memcpy(a, b, size_t(Stride));
        std::memcpy(b, row.data(), size_t(Stride));
    }
}

// Runs Draw with a painter over the pixels of the client's block: 1 when the block does not exist, its header
// does not describe it or the runtime folder has no room for its pixels, else what Draw answers. The block is held
// only during the call.
template<class F> HRESULT DrawIntoClientBlock(F &&Draw)
{
    TSharedMemory block;
    if (!block.Open(ATLAS_BLOCK_NAME) || block.Size() < 44)
        return 1;
    const TAtlasHeader header = TAtlasHeader::Read(block.ReadBytes(0, 44));
    if (!header.Fits(block.Size()))
        return 1;
    QString why;
    if (!BackSharedBytes(block.data(), block.Size(), why)) {
        PlatformLog(16, QStringLiteral("IMirelAtlas"),
                    QStringLiteral("the bitmap of %1 x %2 pixels is not drawn: %3")
                        .arg(header.Width)
                        .arg(header.Rows())
                        .arg(why));
        return 1;
    }
    uchar *pixels = reinterpret_cast<uchar *>(block.data()) + 44;
    QImage image(pixels, header.Width, header.Rows(), qsizetype(header.Stride()), AtlasFormat(header.BitCount));
    if (image.isNull())
        return 1;
    const bool bottomUp = header.Height > 0;
    if (bottomUp)
        ReverseRows(pixels, header.Stride(), header.Rows());
    HRESULT result = 1;
    {
        QPainter painter(&image);
        if (painter.isActive())
            result = Draw(painter, header);
    }
    if (bottomUp)
        ReverseRows(pixels, header.Stride(), header.Rows());
    return result;
}

// The image the atlas drew into a window of this program, shown over the window's own content until the next
// drawing replaces it or the window goes.
class TAtlasWindowImage : public QWidget {
public:
    explicit TAtlasWindowImage(QWidget *Target)
        : QWidget(Target)
    {
        setObjectName(QStringLiteral("TAtlasWindowImage"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setGeometry(Target->rect());
        Target->installEventFilter(this);
        show();
    }
    QImage Image;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.drawImage(0, 0, Image);
    }
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        if (Watched == parentWidget() && Event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        return false;
    }
};

} // namespace

bool BackSharedBytes(char *Data, qint64 Size, QString &Why)
{
    Why.clear();
    if (!Data || Size <= 0)
        return true;
    const quintptr page = quintptr(::sysconf(_SC_PAGESIZE));
    const quintptr start = quintptr(Data) & ~(page - 1);
    const size_t length = size_t(quintptr(Data) - start) + size_t(Size);
    // What the folder has free before the pages take it (for the reason).
    const QString folder = PrivateRuntimeFolder();
    const qint64 available = folder.isEmpty() ? -1 : QStorageInfo(folder).bytesAvailable();
#ifdef MADV_POPULATE_WRITE
    // Each page is faulted in for writing now: the kernel answers an error where the write would have been a bus
    // error.
    if (::madvise(reinterpret_cast<void *>(start), length, MADV_POPULATE_WRITE) == 0)
        return true;
    const int err = errno;
#else
    const int err = ENOSYS;
#endif
    if (err == EINVAL || err == ENOSYS)
        return true; // a kernel that cannot populate: written as before
    const QLocale c = QLocale::c();
    Why = QStringLiteral("the shared block of %1 has no room in the runtime folder %2 (%3 free there)")
              .arg(c.formattedDataSize(Size), QDir::toNativeSeparators(folder),
                   available < 0 ? QStringLiteral("?") : c.formattedDataSize(available));
    if (err != EFAULT) // EFAULT: a page the file cannot hold
        Why += QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(err));
    return false;
}

// ---------------------------------------------------------------------------------------------------------------
// TMirelAtlas

TAutoObjectFactory &TMirelAtlas::ClassFactory()
{
    static TAutoObjectFactory factory("MirelAtlas", [] { return new TMirelAtlas; });
    return factory;
}

TMirelAtlas::TMirelAtlas()
    : TAutoObject(ClassFactory(), TSinkMode::Multi)
{
}

HRESULT TMirelAtlas::drawActiveMWToHandle(qint32 Flags, quint32 WinHandle, double VCenter, double HCenter,
                                          double scale, qint32 X1, qint32 Y1, qint32 X2, qint32 Y2,
                                          HRESULT &RetValue)
{
    RetValue = E_UNEXPECTED;
    return Guard([&] {
        if (!RunningApplication())
            return;
        TMapWindow_ *window = RunningApplication()->ActiveMapWindow();
        if (!window) {
            RetValue = ATLAS_E_NOMAPWINDOW;
            return;
        }
        // Only windows of this program can be drawn into: the desktop hands out no drawing surface of another
        // process's window or of the screen.
        QWidget *target = WinHandle ? WidgetOfHandle(HWND(WinHandle)) : nullptr;
        if (!target) {
            RetValue = E_HANDLE;
            return;
        }
        const QSize device = target->screen() ? target->screen()->geometry().size() : target->size();
        const double drawScale = scale <= 0 ? window->Scale() : scale;
        auto *shown = target->findChild<TAtlasWindowImage *>(QString(), Qt::FindDirectChildrenOnly);
        if (!shown)
            shown = new TAtlasWindowImage(target);
        QImage image(target->size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            window->DrawToExtDC(Flags, qint32(WinHandle), &painter, VCenter, HCenter, drawScale, X1, Y1, X2, Y2,
                                device.width(), device.height());
        }
        shown->Image = image;
        shown->raise();
        shown->update();
        RetValue = 0;
    });
}

HRESULT TMirelAtlas::get_mirelObj(ComPtr<IUnknown> &Value)
{
    return GetValue(Value, [] { return ComPtr<IUnknown>(static_cast<IDispatch *>(AppAutomation.get())); });
}

HRESULT TMirelAtlas::drawActiveMWToDIBits(qint32 Flags, double VCenter, double HCenter, double scale, qint32 X1,
                                          qint32 Y1, qint32 X2, qint32 Y2, HRESULT &RetValue)
{
    RetValue = 1;
    return Guard([&] {
        TMapWindow_ *window = RunningApplication() ? RunningApplication()->ActiveMapWindow() : nullptr;
        if (!window || !window->Ocx())
            return;
        const double drawScale = scale <= 0 ? window->Scale() : scale;
        // The tick count identifies each drawing towards the map control.
        const qint32 request = qint32(GetTickCount());
        RetValue = DrawIntoClientBlock([&](QPainter &Painter, const TAtlasHeader &Header) {
            // Drawing errors are logged by the map window and do not change the answer.
            window->DrawToExtDC(Flags, request, &Painter, VCenter, HCenter, drawScale, X1, Y1, X2, Y2, Header.Width,
                                Header.Height);
            return HRESULT(0);
        });
    });
}

HRESULT TMirelAtlas::drawActiveMWToDIBits2(qint32 Flags, double HMin, double VMin, double HSize, double VSize,
                                           qint32 X1, qint32 Y1, qint32 X2, qint32 Y2, double scale,
                                           qint32 LogPixelsH, qint32 LogPixelsV, HRESULT &RetValue)
{
    RetValue = 1;
    return Guard([&] {
        TMapWindow_ *window = RunningApplication() ? RunningApplication()->ActiveMapWindow() : nullptr;
        if (!window || !window->Ocx())
            return;
        const double drawScale = scale <= 0 ? window->Scale() : scale;
        RetValue = DrawIntoClientBlock([&](QPainter &Painter, const TAtlasHeader &Header) {
            return HRESULT(window->DrawToDC2(Flags, &Painter, QSize(Header.Width, Header.Rows()), HMin, VMin, HSize,
                                             VSize, X1, Y1, X2, Y2, drawScale, LogPixelsH, LogPixelsV));
        });
    });
}

const TDispatchBinding *TMirelAtlas::DispatchBinding() const
{
    static const TDispatchBinding binding("IMirelAtlas", {
                                                             BindFunc<&IMirelAtlas::drawActiveMWToHandle>(1),
                                                             BindGet<&IMirelAtlas::get_mirelObj>(2),
                                                             BindFunc<&IMirelAtlas::drawActiveMWToDIBits>(3),
                                                             BindFunc<&IMirelAtlas::drawActiveMWToDIBits2>(4),
                                                         });
    return &binding;
}
