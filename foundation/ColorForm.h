// The drop-down palette of the colour button: a borderless pop-up form holding a colour table and, when asked for,
// a button for more colours. As a pop-up window it closes itself on deactivation (a click elsewhere); it also
// closes on Escape, after a selection and after its button, and frees itself when closed.
#pragma once

#include "foundation/ColorTable.h"

#include <QWidget>
#include <functional>

class QPushButton;

// Where a drop-down of FormSize opens for a button at ButtonRect (screen coordinates): directly below it, moved
// left when it would leave Screen on the right, above the button when it would leave it at the bottom.
QPoint ColorDropDownPosition(const QRect &ButtonRect, const QSize &FormSize, const QRect &Screen);

class TFormColor : public QWidget {
    Q_OBJECT
public:
    // Client width 124; the table is read-only, flat, 5 columns, rows 20 pixels high, 2 pixels in from the sides
    // and the top.
    explicit TFormColor(QWidget *Owner = nullptr);

    TColorTable *Table;
    QPushButton *btMore = nullptr; // present after Arrange with a caption

    // Sizes the form for its table (at most 8 rows) and, with a caption, shows the button for more colours.
    void Arrange(const QString &MoreCaption);
    // Fired with the chosen item before the form closes.
    std::function<void(TFormColor *Sender, TColorItem *Item)> OnSelect;
    TControlNotifyEvent OnMore;

protected:
    void keyPressEvent(QKeyEvent *Event) override;
    void closeEvent(QCloseEvent *Event) override;

private:
    bool FClosing = false;
};
