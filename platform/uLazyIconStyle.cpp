#include "platform/uLazyIconStyle.h"

#include "platform/uDeferredIconEngine.h"

#include <QApplication>
#include <QPointer>
#include <QStyleOption>

namespace {

// An icon that asks the base style for its picture the first time it is used; every copy shares what it read.
class TLazyStyleIconEngine final : public TDeferredIconEngine {
public:
    TLazyStyleIconEngine(QProxyStyle *Style, QStyle::StandardPixmap Pixmap, Qt::LayoutDirection Direction)
        : FStyle(Style), FPixmap(Pixmap), FDirection(Direction)
    {
    }

    QString key() const override { return QStringLiteral("MirelLazyStyleIcon"); }
    QIconEngine *clone() const override { return new TLazyStyleIconEngine(*this); }

protected:
    QIcon Make() override
    {
        QStyleOption option;
        option.direction = FDirection;
        return (FStyle ? FStyle->baseStyle() : QApplication::style())->standardIcon(FPixmap, &option);
    }

private:
    QPointer<QProxyStyle> FStyle; // gone when the application has changed its style since
    QStyle::StandardPixmap FPixmap;
    Qt::LayoutDirection FDirection;
};

} // namespace

TLazyIconStyle::TLazyIconStyle() = default;

bool TLazyIconStyle::ReadsLate(StandardPixmap Pixmap)
{
    switch (Pixmap) {
    case SP_ToolBarHorizontalExtensionButton:
    case SP_ToolBarVerticalExtensionButton:
    case SP_TitleBarMenuButton:
    case SP_TitleBarMinButton:
    case SP_TitleBarMaxButton:
    case SP_TitleBarCloseButton:
    case SP_TitleBarNormalButton:
    case SP_TitleBarShadeButton:
    case SP_TitleBarUnshadeButton:
    case SP_TitleBarContextHelpButton:
    case SP_DockWidgetCloseButton:
        return true;
    default:
        return false;
    }
}

QIcon TLazyIconStyle::standardIcon(StandardPixmap Pixmap, const QStyleOption *Option, const QWidget *Widget) const
{
    if (!ReadsLate(Pixmap))
        return QProxyStyle::standardIcon(Pixmap, Option, Widget);
    // The base styles choose these pictures by the direction alone (of the option, or else of the application).
    const Qt::LayoutDirection direction = Option ? Option->direction : QGuiApplication::layoutDirection();
    QIcon &icon = FIcons[int(Pixmap) * 2 + (direction == Qt::RightToLeft ? 1 : 0)];
    if (icon.isNull())
        icon = QIcon(new TLazyStyleIconEngine(const_cast<TLazyIconStyle *>(this), Pixmap, direction));
    return icon;
}
