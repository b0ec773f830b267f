// The application's style, with the pictures of the toolbars' extension buttons read when first shown.
//
// Every toolbar and menu bar makes an extension button (the arrow of the items that do not fit) as it is made, and
// the style gives it its picture at once: three picture files read, and with the first one every image format
// library of the system loaded to ask whether it reads the file. The button shows only when a bar is too short for
// its items, so this style answers an icon that reads its picture when it is first drawn or measured, one for all
// the bars. Everything else, and the pictures themselves, are those of the style the application would have chosen.
#pragma once

#include <QIcon>
#include <QProxyStyle>

class TLazyIconStyle : public QProxyStyle {
    Q_OBJECT
public:
    // The style the application would choose (the -style argument, QT_STYLE_OVERRIDE or the desktop's).
    TLazyIconStyle();

    QIcon standardIcon(StandardPixmap Pixmap, const QStyleOption *Option = nullptr,
                       const QWidget *Widget = nullptr) const override;

private:
    // The extension pictures: horizontal and vertical, each left to right and right to left.
    mutable QIcon FExtensionIcons[2][2];
};
