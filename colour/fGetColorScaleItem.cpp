/*
 * Asks for a stop kind in a frameless toolbar window. PickColorScaleItemKindByDialog places and
 * runs the form; a triggered command passes its number to Choose, which stores it in Result and
 * ends the modal loop. The function returns Result without looking at the modal result, so closing
 * the window by other means gives the initial -1.
 */
#include "colour/fGetColorScaleItem.h"

#include "colour/uColorListTools.h"
#include "platform/uModalRunner.h"

#include <QAction>
#include <QToolBar>
#include <QVBoxLayout>

TGetColorScaleItemF::TGetColorScaleItemF(QWidget *Owner, IMRLanguageManager *LanguageManager)
    : QDialog(Owner, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("GetColorScaleItemF"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Ties the window size to the toolbar's size hint, so longer translated captions widen it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    tbItems = new QToolBar(this);
    tbItems->setObjectName(QStringLiteral("tbItems"));
    tbItems->setToolButtonStyle(Qt::ToolButtonTextOnly);
    layout->addWidget(tbItems);
    // Value is captured by copy because the connection outlives this call.
    auto command = [&](const char *Name, const char *Key, const char *BuiltIn, int Value) {
        QAction *a = tbItems->addAction(ColorListText(LanguageManager, QLatin1String(Key), QLatin1String(BuiltIn)));
        a->setObjectName(QLatin1String(Name));
        tbItems->widgetForAction(a)->setObjectName(QLatin1String(Name));
        connect(a, &QAction::triggered, this, [this, Value] { Choose(Value); });
        return a;
    };
    miChangeItem = command("miChangeItem", "miEditCSChangeItem", "Color change", 0);
    miBreakItem = command("miBreakItem", "miEditCSCBreakItem", "Color break", 1);
    miCancel = command("miCancel", "btCancel", "Cancel", -1);
    miCancel->setShortcut(QKeySequence(Qt::Key_Escape));
}

void TGetColorScaleItemF::Choose(int Value)
{
    Result = Value;
    // The modal result only tells cancel from a choice; Result carries the kind.
    SetModalResult(this, Value < 0 ? mrCancel : mrOk);
}

int PickColorScaleItemKindByDialog(QWidget *Owner, int X, int Y, IMRLanguageManager *LanguageManager)
{
    TGetColorScaleItemF form(Owner, LanguageManager);
    form.move(X, Y);
    ShowModal(&form);
    return form.Result;
}
