// What a user sees of a tree's cell: the pixels that stand out from its background.
#pragma once

#include <QHash>
#include <QImage>
#include <QTreeWidget>

#include <cstdlib>

// The pixels of a tree's cell (as the view draws it now) that stand out from the cell's commonest colour, its
// background: text or pictures a user can see. 0 for a row drawn as empty, or text in the background's colour.
inline int contrastingPixels(QTreeWidget *list, QTreeWidgetItem *row, int column)
{
    const QImage image = list->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QRect cell = list->visualItemRect(row);
    cell.setLeft(list->columnViewportPosition(column));
    cell.setWidth(list->columnWidth(column));
    cell &= image.rect();
    QHash<QRgb, int> counts;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    int standing = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (std::abs(qGray(it.key()) - qGray(background)) > 60)
            standing += it.value();
    return standing;
}
