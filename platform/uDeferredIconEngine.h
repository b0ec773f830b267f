// An icon whose picture is made the first time it is drawn or measured, not when the icon is made: a window can give
// all its actions and buttons their icons at once and pay for a picture only when something shows it.
#pragma once

#include <QIcon>
#include <QIconEngine>

class TDeferredIconEngine : public QIconEngine {
public:
    void paint(QPainter *Painter, const QRect &Rect, QIcon::Mode Mode, QIcon::State State) override;
    QPixmap pixmap(const QSize &Size, QIcon::Mode Mode, QIcon::State State) override;
    QPixmap scaledPixmap(const QSize &Size, QIcon::Mode Mode, QIcon::State State, qreal Scale) override;
    // The made picture's sizes; an engine that knows them beforehand answers them without making it.
    QSize actualSize(const QSize &Size, QIcon::Mode Mode, QIcon::State State) override;
    QList<QSize> availableSizes(QIcon::Mode Mode, QIcon::State State) override;

protected:
    // Makes the picture; called once (a copy of the engine made after that shares it).
    virtual QIcon Make() = 0;
    const QIcon &Made();

private:
    QIcon FMade;
    bool FWasMade = false;
};
