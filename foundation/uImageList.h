// The image list of the class library: a numbered list of pictures of one size, as menus, toolbars, tree views and
// list views show them by index. A picture added at another size is stretched to the list's size, so that one add
// always gives exactly one index (lists kept side by side, such as the menu and toolbar lists of the image
// catalogue, keep the same indexes). Pictures are kept as ARGB images; transparency comes from their alpha channel
// or, for pictures added masked, from one colour that becomes transparent.
#pragma once

#include <QIcon>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QRgb>
#include <QSize>
#include <functional>

class TImageList {
public:
    explicit TImageList(int Width = 16, int Height = 16);

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    QSize Size() const { return QSize(FWidth, FHeight); }
    // A new size empties the list (as the class library's image list does); sizes below 1 count as 1.
    void SetSize(int Width, int Height);
    int Count() const { return int(FImages.size()); }

    // Each add answers the new index, or -1 for a null picture (nothing is added then). Stretching to the list's
    // size keeps every pixel's colour (no smoothing), so a mask colour stays exact.
    int Add(const QImage &Image);
    // Every pixel of the colour Transparent (all four channels compared) becomes fully transparent.
    int AddMasked(const QImage &Image, QRgb Transparent);
    // The icon's picture at the list's size.
    int AddIcon(const QIcon &Icon);
    // Replaces a picture (stretched like Add); false for an index out of range or a null picture.
    bool Replace(int Index, const QImage &Image);
    void Delete(int Index);
    void Clear();
    // Takes size and pictures of another list.
    void Assign(const TImageList &Source);

    // A null image / pixmap / icon for an index out of range.
    QImage Image(int Index) const;
    QPixmap Pixmap(int Index) const;
    QIcon Icon(int Index) const;

    // Fires after every change of size or pictures.
    std::function<void()> OnChange;

    // The picture made fit for a list of Size: converted to ARGB and stretched without smoothing when needed.
    static QImage Fit(const QImage &Image, const QSize &Size);
    // The image with every pixel of the colour Transparent made fully transparent.
    static QImage Masked(const QImage &Image, QRgb Transparent);

private:
    int FWidth;
    int FHeight;
    QList<QImage> FImages;

    void Changed();
};
