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

// The pictures read late (the bars' extensions, the title bars' and dock panels' buttons) are those the base style
// gives for the same button and direction, in every size the style has; a right-to-left bar does not get the
// left-to-right picture kept for the other.
TEST(LazyIconStyle, LatePicturesAreTheBaseStylesForEachButtonAndDirection)
{
    const TLazyIconStyle style;
    const QStyle::StandardPixmap late[] = {
        QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton,
        QStyle::SP_TitleBarMenuButton,               QStyle::SP_TitleBarMinButton,
        QStyle::SP_TitleBarMaxButton,                QStyle::SP_TitleBarCloseButton,
        QStyle::SP_TitleBarNormalButton,             QStyle::SP_TitleBarShadeButton,
        QStyle::SP_TitleBarUnshadeButton,            QStyle::SP_TitleBarContextHelpButton,
        QStyle::SP_DockWidgetCloseButton,
    };
    for (const QStyle::StandardPixmap pixmap : late)
        for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
            SCOPED_TRACE(testing::Message() << "pixmap " << pixmap << ", direction " << direction);
            EXPECT_TRUE(TLazyIconStyle::ReadsLate(pixmap));
            const QStyleOption option = Directed(direction);
            const QIcon lazy = style.standardIcon(pixmap, &option);
            const QIcon read = style.baseStyle()->standardIcon(pixmap, &option);
            ASSERT_FALSE(lazy.isNull());
            EXPECT_EQ(lazy.availableSizes(), read.availableSizes());
            for (const int size : {8, 16, 32})
                EXPECT_EQ(Picture(lazy, size), Picture(read, size)) << size;
            // Asked again, the style answers the icon it made (so all widgets share one reading).
            EXPECT_EQ(style.standardIcon(pixmap, &option).cacheKey(), lazy.cacheKey());
        }
    const QStyleOption ltr = Directed(Qt::LeftToRight), rtl = Directed(Qt::RightToLeft);
    EXPECT_NE(style.standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton, &ltr).cacheKey(),
              style.standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton, &rtl).cacheKey());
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
    EXPECT_FALSE(TLazyIconStyle::ReadsLate(QStyle::SP_TrashIcon));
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
