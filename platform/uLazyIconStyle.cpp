#include "platform/uLazyIconStyle.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPointer>
#include <QStyleOption>

namespace {

// An icon that asks the base style for its picture the first time it is used; every copy shares what it read.
class TLazyStyleIconEngine final : public QIconEngine {
public:
    TLazyStyleIconEngine(QProxyStyle *Style, QStyle::StandardPixmap Pixmap, Qt::LayoutDirection Direction)
        : FStyle(Style), FPixmap(Pixmap), FDirection(Direction)
    {
    }

    void paint(QPainter *Painter, const QRect &Rect, QIcon::Mode Mode, QIcon::State State) override
    {
        Read().paint(Painter, Rect, Qt::AlignCenter, Mode, State);
    }
    QPixmap pixmap(const QSize &Size, QIcon::Mode Mode, QIcon::State State) override
    {
        return Read().pixmap(Size, Mode, State);
    }
    QPixmap scaledPixmap(const QSize &Size, QIcon::Mode Mode, QIcon::State State, qreal Scale) override
    {
        const qreal scale = Scale > 0 ? Scale : 1;
        return Read().pixmap(Size / scale, scale, Mode, State);
    }
    QSize actualSize(const QSize &Size, QIcon::Mode Mode, QIcon::State State) override
    {
        return Read().actualSize(Size, Mode, State);
    }
    QList<QSize> availableSizes(QIcon::Mode Mode, QIcon::State State) override
    {
        return Read().availableSizes(Mode, State);
    }
    QString key() const override { return QStringLiteral("MirelLazyStyleIcon"); }
    QIconEngine *clone() const override { return new TLazyStyleIconEngine(*this); }

private:
    QPointer<QProxyStyle> FStyle; // gone when the application has changed its style since
    QStyle::StandardPixmap FPixmap;
    Qt::LayoutDirection FDirection;
    QIcon FRead;
    bool FWasRead = false;

    const QIcon &Read()
    {
        if (!FWasRead) {
            FWasRead = true;
            QStyleOption option;
            option.direction = FDirection;
            FRead = (FStyle ? FStyle->baseStyle() : QApplication::style())->standardIcon(FPixmap, &option);
        }
        return FRead;
    }
};

} // namespace

TLazyIconStyle::TLazyIconStyle() = default;

QIcon TLazyIconStyle::standardIcon(StandardPixmap Pixmap, const QStyleOption *Option, const QWidget *Widget) const
{
    const bool horizontal = Pixmap == SP_ToolBarHorizontalExtensionButton;
    if (!horizontal && Pixmap != SP_ToolBarVerticalExtensionButton)
        return QProxyStyle::standardIcon(Pixmap, Option, Widget);
    // The base styles choose the picture by the direction alone (of the option, or else of the application).
    const Qt::LayoutDirection direction = Option ? Option->direction : QGuiApplication::layoutDirection();
    QIcon &icon = FExtensionIcons[horizontal ? 0 : 1][direction == Qt::RightToLeft ? 1 : 0];
    if (icon.isNull())
        icon = QIcon(new TLazyStyleIconEngine(const_cast<TLazyIconStyle *>(this), Pixmap, direction));
    return icon;
}
