// The map control of a map window, with the display properties the map window's dialogs read and write.
#pragma once

#include "platform/uTypes.h"

#include <QWidget>

class TMirOcxCtr : public QWidget {
    Q_OBJECT
public:
    explicit TMirOcxCtr(QWidget *Owner = nullptr);

    // Background colour of the map.
    TColor BackColor() const { return FBackColor; }
    void SetBackColor(TColor Value);
    // Relative scale of the map.
    qint32 RelScale = 1;
    // Drawing method: 0 or 1.
    qint32 DrawMtd = 0;
    // 1: scroll bars shown, 0: hidden.
    qint32 ScrollBar = 1;

private:
    TColor FBackColor = 0xFFFFFF;
};
