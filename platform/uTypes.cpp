#include "platform/uTypes.h"

#include <QGuiApplication>
#include <QPalette>

namespace {
// The system colour numbers of the run time (COLOR_SCROLLBAR 0 ... COLOR_MENUBAR 30) mapped onto the palette.
QColor SystemColor(int index)
{
    const QPalette pal = QGuiApplication::palette();
    switch (index) {
    case 0: return pal.color(QPalette::Button);            // scroll bar
    case 1: return pal.color(QPalette::Window);            // background (desktop)
    case 2: return pal.color(QPalette::Highlight);         // active caption
    case 3: return pal.color(QPalette::Inactive, QPalette::Highlight); // inactive caption
    case 4: return pal.color(QPalette::Window);            // menu
    case 5: return pal.color(QPalette::Base);              // window
    case 6: return pal.color(QPalette::WindowText);        // window frame
    case 7: return pal.color(QPalette::WindowText);        // menu text
    case 8: return pal.color(QPalette::Text);              // window text
    case 9: return pal.color(QPalette::HighlightedText);   // caption text
    case 10: return pal.color(QPalette::Mid);              // active border
    case 11: return pal.color(QPalette::Midlight);         // inactive border
    case 12: return pal.color(QPalette::Dark);             // app workspace
    case 13: return pal.color(QPalette::Highlight);        // highlight
    case 14: return pal.color(QPalette::HighlightedText);  // highlight text
    case 15: return pal.color(QPalette::Button);           // button face
    case 16: return pal.color(QPalette::Dark);             // button shadow
    case 17: return pal.color(QPalette::Disabled, QPalette::Text); // gray text
    case 18: return pal.color(QPalette::ButtonText);       // button text
    case 19: return pal.color(QPalette::Inactive, QPalette::HighlightedText);
    case 20: return pal.color(QPalette::Light);            // button highlight
    case 21: return pal.color(QPalette::Shadow);           // 3D dark shadow
    case 22: return pal.color(QPalette::Midlight);         // 3D light
    case 23: return pal.color(QPalette::ToolTipText);      // info text
    case 24: return pal.color(QPalette::ToolTipBase);      // info background
    case 26: return pal.color(QPalette::Link);             // hot light
    case 27: return pal.color(QPalette::Highlight);        // gradient active caption
    case 28: return pal.color(QPalette::Inactive, QPalette::Highlight);
    case 29: return pal.color(QPalette::Highlight);        // menu highlight
    case 30: return pal.color(QPalette::Window);           // menu bar
    default: return QColor(Qt::black);
    }
}
} // namespace

TColor ColorToRGB(TColor c)
{
    if (IsSystemColor(c))
        return QColorToColor(SystemColor(int(c & 0xFF)));
    return c & 0x00FFFFFF;
}

QColor ColorToQColor(TColor c)
{
    const TColor rgb = ColorToRGB(c);
    return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

TColor QColorToColor(const QColor &c)
{
    return RGB(c.red(), c.green(), c.blue());
}
