/*
 * Keeps a numbered list of ARGB pictures that all have one size. Whatever enters through the
 * adding and replacing methods first passes Fit, which converts and stretches it, and a change of
 * size drops the old pictures, so FImages never mixes sizes. Each change ends in Changed, after
 * the data is in place, so a listener on OnChange already sees the new state.
 */
#include "foundation/uImageList.h"

#include <algorithm>

TImageList::TImageList(int Width, int Height)
    : FWidth(std::max(1, Width))
    , FHeight(std::max(1, Height))
{
}

void TImageList::Changed()
{
    if (OnChange)
        OnChange();
}

void TImageList::SetSize(int Width, int Height)
{
    FWidth = std::max(1, Width);
    FHeight = std::max(1, Height);
    FImages.clear();
    Changed();
}

QImage TImageList::Fit(const QImage &Image, const QSize &Size)
{
    if (Image.isNull())
        return QImage();
    QImage result = Image.convertToFormat(QImage::Format_ARGB32);
    if (result.size() != Size)
        result = result.scaled(Size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    return result;
}

QImage TImageList::Masked(const QImage &Image, QRgb Transparent)
{
    QImage result = Image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < result.height(); ++y) {
        // The non-const scanLine detaches the copy, so the caller's image keeps its pixels even
        // when the conversion had nothing to do and shared them.
        auto *line = reinterpret_cast<QRgb *>(result.scanLine(y));
        for (int x = 0; x < result.width(); ++x)
            if (line[x] == Transparent)
                line[x] = qRgba(qRed(Transparent), qGreen(Transparent), qBlue(Transparent), 0);
    }
    return result;
}

int TImageList::Add(const QImage &Image)
{
    const QImage fitted = Fit(Image, Size());
    if (fitted.isNull())
        return -1;
    FImages.append(fitted);
    Changed();
    return int(FImages.size()) - 1;
}

int TImageList::AddMasked(const QImage &Image, QRgb Transparent)
{
    const QImage fitted = Fit(Image, Size());
    if (fitted.isNull())
        return -1;
    FImages.append(Masked(fitted, Transparent));
    Changed();
    return int(FImages.size()) - 1;
}

int TImageList::AddIcon(const QIcon &Icon)
{
    if (Icon.isNull())
        return -1;
    // The icon's best picture for the size, placed on a transparent picture of exactly that size.
    const QPixmap pm = Icon.pixmap(Size());
    if (pm.isNull())
        return -1;
    QImage picture = pm.toImage();
    // A 12 x 12 pixmap for a 16 x 16 list is smoothed here; Add then finds the size right and does
    // not stretch it roughly.
    if (picture.size() != Size())
        picture = picture.scaled(Size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return Add(picture);
}

bool TImageList::Replace(int Index, const QImage &Image)
{
    if (Index < 0 || Index >= Count())
        return false;
    const QImage fitted = Fit(Image, Size());
    if (fitted.isNull())
        return false;
    FImages[Index] = fitted;
    Changed();
    return true;
}

void TImageList::Delete(int Index)
{
    if (Index < 0 || Index >= Count())
        return;
    // The pictures behind this one move down by one, so indexes remembered elsewhere must be
    // adjusted.
    FImages.removeAt(Index);
    Changed();
}

void TImageList::Clear()
{
    if (FImages.isEmpty())
        return;
    FImages.clear();
    Changed();
}

void TImageList::Assign(const TImageList &Source)
{
    if (&Source == this)
        return;
    FWidth = Source.FWidth;
    FHeight = Source.FHeight;
    FImages = Source.FImages;
    // The listener is not copied: the target's own OnChange fires, not the source's.
    Changed();
}

QImage TImageList::Image(int Index) const
{
    if (Index < 0 || Index >= Count())
        return QImage();
    return FImages.at(Index);
}

QPixmap TImageList::Pixmap(int Index) const
{
    const QImage image = Image(Index);
    return image.isNull() ? QPixmap() : QPixmap::fromImage(image);
}

QIcon TImageList::Icon(int Index) const
{
    const QPixmap pm = Pixmap(Index);
    return pm.isNull() ? QIcon() : QIcon(pm);
}
