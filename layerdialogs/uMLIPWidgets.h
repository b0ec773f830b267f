// Small builders of the layer dialogs' controls, placed as the pages lay them out.
#pragma once

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QToolButton>

namespace mlip {

inline QLabel *NewLabel(QWidget *Parent, const char *Name, const char *Caption, int X, int Y)
{
    auto *l = new QLabel(QLatin1String(Caption), Parent);
    l->setObjectName(QLatin1String(Name));
    l->move(X, Y);
    l->adjustSize();
    return l;
}

inline QToolButton *NewToolButton(QWidget *Parent, const char *Name, int X, int Y)
{
    auto *b = new QToolButton(Parent);
    b->setObjectName(QLatin1String(Name));
    b->setGeometry(X, Y, 23, 22);
    b->setAutoRaise(true);
    return b;
}

// A section header: its icon, its bold label and the bevel line after it.
inline void NewSection(QWidget *Page, QLabel *&Label, QLabel *&Icon, QFrame *&Bevel, const char *LabelName,
                       const char *IconName, const char *BevelName, const char *Caption, int Y)
{
    Icon = new QLabel(Page);
    Icon->setObjectName(QLatin1String(IconName));
    Icon->setGeometry(4, Y, 16, 16);
    Label = NewLabel(Page, LabelName, Caption, 24, Y + 1);
    QFont bold = Label->font();
    bold.setBold(true);
    Label->setFont(bold);
    Label->adjustSize();
    Bevel = new QFrame(Page);
    Bevel->setObjectName(QLatin1String(BevelName));
    Bevel->setFrameShape(QFrame::HLine);
    Bevel->setFrameShadow(QFrame::Sunken);
    Bevel->setGeometry(Label->x() + Label->width() + 4, Y + 8, 200, 2);
}

// An edit that is enabled with the window colours, or disabled with the button face and grey text.
inline void SetEditLook(QWidget *Edit, bool Enabled)
{
    Edit->setEnabled(Enabled);
    QPalette p = Edit->palette();
    p.setColor(QPalette::Base, QApplication::palette().color(Enabled ? QPalette::Base : QPalette::Button));
    p.setColor(QPalette::Text, QApplication::palette().color(Enabled ? QPalette::Text : QPalette::PlaceholderText));
    Edit->setPalette(p);
}

} // namespace mlip
