#include "platform/uLazyIconStyle.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QStyleOption>

#include <gtest/gtest.h>

#include <memory>

namespace {

QImage Picture(const QIcon &Icon, int Size)
{
    return Icon.pixmap(QSize(Size, Size)).toImage().convertToFormat(QImage::Format_ARGB32);
}

QStyleOption Directed(Qt::LayoutDirection Direction)
{
    QStyleOption option;
    option.direction = Direction;
    return option;
}

} // namespace

// The extension pictures, read late, are those the base style gives for the same bar and direction, in every size
// the style has; a right-to-left bar does not get the left-to-right picture kept for the other.
TEST(LazyIconStyle, ExtensionPicturesAreTheBaseStylesForEachBarAndDirection)
{
    const TLazyIconStyle style;
    const struct {
        QStyle::StandardPixmap Pixmap;
        Qt::LayoutDirection Direction;
    } cases[] = {
        {QStyle::SP_ToolBarHorizontalExtensionButton, Qt::LeftToRight},
        {QStyle::SP_ToolBarHorizontalExtensionButton, Qt::RightToLeft},
        {QStyle::SP_ToolBarVerticalExtensionButton, Qt::LeftToRight},
        {QStyle::SP_ToolBarVerticalExtensionButton, Qt::RightToLeft},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "pixmap " << c.Pixmap << ", direction " << c.Direction);
        const QStyleOption option = Directed(c.Direction);
        const QIcon lazy = style.standardIcon(c.Pixmap, &option);
        const QIcon read = style.baseStyle()->standardIcon(c.Pixmap, &option);
        ASSERT_FALSE(lazy.isNull());
        EXPECT_EQ(lazy.availableSizes(), read.availableSizes());
        for (const int size : {8, 16, 32})
            EXPECT_EQ(Picture(lazy, size), Picture(read, size)) << size;
        // Asked again, the style answers the icon it made (so all bars share one reading).
        EXPECT_EQ(style.standardIcon(c.Pixmap, &option).cacheKey(), lazy.cacheKey());
    }
    // Without an option the application's direction counts.
    const QStyleOption application = Directed(QGuiApplication::layoutDirection());
    EXPECT_EQ(style.standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton).cacheKey(),
              style.standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton, &application).cacheKey());
}

// Pictures other than the extensions' are the base style's own, read at once.
TEST(LazyIconStyle, OtherPicturesAreTheBaseStyles)
{
    const TLazyIconStyle style;
    const QStyleOption option = Directed(Qt::LeftToRight);
    const QIcon trash = style.standardIcon(QStyle::SP_TrashIcon, &option);
    EXPECT_EQ(Picture(trash, 16), Picture(style.baseStyle()->standardIcon(QStyle::SP_TrashIcon, &option), 16));
    EXPECT_NE(trash.cacheKey(), style.standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton, &option).cacheKey());
}

// An icon that outlives its style (the application changed its style) reads the application's picture.
TEST(LazyIconStyle, IconOutlivingItsStyleReadsTheApplicationsPicture)
{
    auto style = std::make_unique<TLazyIconStyle>();
    const QStyleOption option = Directed(Qt::LeftToRight);
    const QIcon icon = style->standardIcon(QStyle::SP_ToolBarVerticalExtensionButton, &option);
    style.reset();
    EXPECT_EQ(Picture(icon, 16),
              Picture(QApplication::style()->standardIcon(QStyle::SP_ToolBarVerticalExtensionButton, &option), 16));
}
