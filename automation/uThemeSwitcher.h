// The look of menus and toolbars: the toolbar theme (by name, from a fixed list), the system visual styles of menus
// and toolbars, and the flat-menu style. The main form owns one and applies it when it changes; the system options
// read and change three of their common values through it.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class TThemeSwitcher {
public:
    TThemeSwitcher();

    // The themes to choose from, in their order; the first is "Default".
    QStringList AvailableThemes() const { return FThemes; }
    QString Theme() const { return FTheme; }
    // Selects the theme of that name as the list spells it; false (nothing changes) for a name the list lacks.
    // Names compare without regard to case.
    bool SetTheme(const QString &Name);

    bool EnableXPStyles() const { return FEnableXPStyles; }
    void SetEnableXPStyles(bool Value);
    // 0 none, 1 flat menus, 2 flat menus with a shadow; kept in the low seven bits.
    int FlatMenuStyle() const { return FFlatMenuStyle; }
    void SetFlatMenuStyle(int Value);

    // Called after every change (the main form applies the look).
    std::function<void()> OnChange;

private:
    QStringList FThemes;
    QString FTheme;
    bool FEnableXPStyles = true;
    int FFlatMenuStyle = 0;
    void Changed();
};
