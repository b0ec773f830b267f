// The read-only preview of a table or range colour transfer: one row per item with a colour swatch, the colour's
// name, the value (or the interval) and the description(s).
#pragma once

#include <QDialog>

class IColorTransferApplication;
class QPushButton;
class QTreeWidget;
class TColorTransferItem;

class TPreviewColorTrfF : public QDialog {
    Q_OBJECT
public:
    TPreviewColorTrfF(QWidget *Owner, IColorTransferApplication *Application);

    IColorTransferApplication *Application;
    QTreeWidget *lv;
    QPushButton *btClose, *btHelp;

    // Fills the rows of the item's transfer; a failure ends the filling and the rows made so far stay.
    void Fill(const TColorTransferItem *Item);
};

// Shows the preview of Item (which need not belong to the application's list) modally.
void ShowColorTransferPreview(QWidget *Owner, const TColorTransferItem *Item, IColorTransferApplication *Application);
