// The application's style, with the pictures of the standard buttons that widgets make as they are made read when
// first shown.
//
// Every toolbar and menu bar makes an extension button (the arrow of the items that do not fit), every window inside
// a window area makes its title bar's buttons and its system menu, and every dock panel its float and close buttons,
// as they are made; the style gives each its picture at once, reading the picture files again for each (and with the
// first one every image format library of the system is loaded to ask whether it reads the file). Most of them show
// only later or never (an extension button only when a bar is too short, a system menu when it is opened), so this
// style answers, for these buttons, an icon that reads its picture when it is first drawn or measured, one for all
// the widgets that ask for it. Everything else, and the pictures themselves, are those of the style the application
// would have chosen.
#pragma once

#include <QHash>
#include <QIcon>
#include <QProxyStyle>

class TLazyIconStyle : public QProxyStyle {
    Q_OBJECT
public:
    // The style the application would choose (the -style argument, QT_STYLE_OVERRIDE or the desktop's).
    TLazyIconStyle();

    QIcon standardIcon(StandardPixmap Pixmap, const QStyleOption *Option = nullptr,
                       const QWidget *Widget = nullptr) const override;

    // The pictures this style reads late: the toolbars' extension buttons, the title bars' buttons and the dock
    // panels' close button.
    static bool ReadsLate(StandardPixmap Pixmap);

private:
    // The icons made so far, by picture and direction (the base styles choose these pictures by the direction alone).
    mutable QHash<int, QIcon> FIcons;
};
