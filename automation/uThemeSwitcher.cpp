/*
 * Builds the theme list from "Default" and Qt's style names, and reports through OnChange only
 * when a setter really alters the stored value.
 */
#include "automation/uThemeSwitcher.h"

#include <QStyleFactory>

TThemeSwitcher::TThemeSwitcher()
{
    FThemes << QStringLiteral("Default");
    for (const QString &style : QStyleFactory::keys())
        if (style.compare(QLatin1String("Default"), Qt::CaseInsensitive) != 0) FThemes << style;
    FTheme = FThemes.first();
}

bool TThemeSwitcher::SetTheme(const QString &Name)
{
    for (const QString &theme : FThemes) {
        if (theme.compare(Name, Qt::CaseInsensitive) == 0) {
            if (theme != FTheme) {
                FTheme = theme;
                Changed();
            }
            return true;
        }
    }
    return false;
}

void TThemeSwitcher::SetEnableXPStyles(bool Value)
{
    if (Value == FEnableXPStyles) return;
    FEnableXPStyles = Value;
    Changed();
}

void TThemeSwitcher::SetFlatMenuStyle(int Value)
{
    // Masked before the comparison, so 0x81 counts as 1 and setting it over 1 reports nothing.
    Value &= 0x7F;
    if (Value == FFlatMenuStyle) return;
    FFlatMenuStyle = Value;
    Changed();
}

void TThemeSwitcher::Changed()
{
    if (OnChange) OnChange();
}
