// Small builders of the layer dialogs' controls, placed as the pages lay them out.
#pragma once

#include "foundation/ButtonsEx.h"
#include "foundation/uOwnerDraw.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QRadioButton>
#include <QStackedWidget>
#include <QToolButton>

namespace mlip {

// The caption is read as Latin-1, so the bytes of a non-ASCII UTF-8 literal would show as separate
// characters. The label is sized to its text, and NewSection builds on that width.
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

// Qt makes radio buttons under one parent mutually exclusive, so independent groups need separate
// parents. The caller sets the caption, and the fixed 170 pixels do not grow with it.
inline QRadioButton *NewRadio(QWidget *Parent, const char *Name, int X, int Y)
{
    auto *r = new QRadioButton(Parent);
    r->setObjectName(QLatin1String(Name));
    r->setGeometry(X, Y, 170, 17);
    return r;
}

inline QCheckBox *NewCheck(QWidget *Parent, const char *Name, int X, int Y, int Width = 340)
{
    auto *c = new QCheckBox(Parent);
    c->setObjectName(QLatin1String(Name));
    c->setGeometry(X, Y, Width, 17);
    return c;
}

inline TOwnerDrawComboBox *NewCombo(QWidget *Parent, const char *Name, int ItemHeight, const QRect &Rect)
{
    auto *c = new TOwnerDrawComboBox(Parent, ItemHeight);
    c->setObjectName(QLatin1String(Name));
    c->setGeometry(Rect);
    return c;
}

inline TColorDownButton *NewColorButton(QWidget *Parent, const char *Name, int X, int Y)
{
    auto *b = new TColorDownButton(Parent);
    b->setObjectName(QLatin1String(Name));
    b->setGeometry(X, Y, 75, 23);
    return b;
}

// Pages are appended, so their indexes follow the order of these calls, and the first one added
// becomes the current page.
inline QWidget *NewNotebookPage(QStackedWidget *Notebook, const char *Name)
{
    auto *page = new QWidget(Notebook);
    page->setObjectName(QLatin1String(Name));
    Notebook->addWidget(page);
    return page;
}

inline QStackedWidget *NewNotebook(QWidget *Parent, const char *Name, const QRect &Rect)
{
    auto *nb = new QStackedWidget(Parent);
    nb->setObjectName(QLatin1String(Name));
    nb->setGeometry(Rect);
    return nb;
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
    // NewLabel measured the caption in the regular font; the bold text needs a new measurement
    // before the bevel is placed from the label's width.
    Label->adjustSize();
    Bevel = new QFrame(Page);
    Bevel->setObjectName(QLatin1String(BevelName));
    Bevel->setFrameShape(QFrame::HLine);
    Bevel->setFrameShadow(QFrame::Sunken);
    // With Y = 10 and a label 80 pixels wide, the line starts at 24 + 80 + 4 = 108 and lies at 18,
    // halfway down the 16-pixel icon.
    Bevel->setGeometry(Label->x() + Label->width() + 4, Y + 8, 200, 2);
}

// An edit that is enabled with the window colours, or disabled with the button face and grey text.
inline void SetEditLook(QWidget *Edit, bool Enabled)
{
    Edit->setEnabled(Enabled);
    QPalette p = Edit->palette();
    // The colours come from the application palette because the edit's own may still hold those of
    // an earlier call. Setting a role without a colour group covers the disabled group too.
    p.setColor(QPalette::Base, QApplication::palette().color(Enabled ? QPalette::Base : QPalette::Button));
    p.setColor(QPalette::Text, QApplication::palette().color(Enabled ? QPalette::Text : QPalette::PlaceholderText));
    Edit->setPalette(p);
}

} // namespace mlip
