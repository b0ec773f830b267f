/*
 * Gives out numbers for painters and image lists and looks them up again in tables shared by the
 * whole process. Each function takes the one lock for its table access only. The tables hold
 * painters as plain pointers without owning them, so a painter must be left before it is
 * destroyed.
 */
#include "platform/uGdiHandles.h"

#include <QHash>
#include <QMutex>

namespace {
// Painter handles and image-list handles come from separate ranges, so one kind is never taken for the other.
constexpr quint32 PainterBase = 0x20000000u;
// Counters are raised before use, so the first image list is 0x30000001 and the first painter
// 0x20000001.
constexpr quint32 ImageListBase = 0x30000000u;

struct TGdiTables {
    QMutex Lock;
    QHash<HDC, QPainter *> Painters;
    quint32 NextPainter = 0;
    QHash<HIMAGELIST, QList<QImage>> ImageLists;
    QHash<const void *, HIMAGELIST> ImageListOwners;
    quint32 NextImageList = 0;
};

TGdiTables &Tables()
{
    static TGdiTables tables;
    return tables;
}
} // namespace

HDC EnterPainter(QPainter *Painter)
{
    if (!Painter)
        return 0;
    TGdiTables &t = Tables();
    QMutexLocker lock(&t.Lock);
    // A process would need 268 million painters in one run to wrap the range.
    const HDC handle = PainterBase + (++t.NextPainter & 0x0FFFFFFFu);
    t.Painters.insert(handle, Painter);
    return handle;
}

void LeavePainter(HDC Handle)
{
    TGdiTables &t = Tables();
    QMutexLocker lock(&t.Lock);
    t.Painters.remove(Handle);
}

QPainter *PainterOfHandle(HDC Handle)
{
    TGdiTables &t = Tables();
    QMutexLocker lock(&t.Lock);
    return t.Painters.value(Handle, nullptr);
}

// Owner serves only as a key and is never dereferenced. After ReleaseImageList the same address
// gets a new number.
HIMAGELIST ImageListHandle(const void *Owner, const QList<QImage> &Images)
{
    if (!Owner)
        return 0;
    TGdiTables &t = Tables();
    QMutexLocker lock(&t.Lock);
    HIMAGELIST handle = t.ImageListOwners.value(Owner, 0);
    if (!handle) {
        handle = ImageListBase + (++t.NextImageList & 0x0FFFFFFFu);
        t.ImageListOwners.insert(Owner, handle);
    }
    t.ImageLists.insert(handle, Images);
    return handle;
}

QList<QImage> ImagesOfHandle(HIMAGELIST Handle)
{
    TGdiTables &t = Tables();
    QMutexLocker lock(&t.Lock);
    // The returned list shares its data with the table's and stays valid after the owner is
    // released.
    return t.ImageLists.value(Handle);
}

void ReleaseImageList(const void *Owner)
{
    TGdiTables &t = Tables();
    QMutexLocker lock(&t.Lock);
    if (const HIMAGELIST handle = t.ImageListOwners.take(Owner))
        t.ImageLists.remove(handle);
}
