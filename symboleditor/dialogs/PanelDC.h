// A double-buffered panel that lets its owner paint on it after its own painting and tells when the mouse enters
// and leaves it.
#pragma once

#include <QFrame>
#include <functional>

class QMouseEvent;
class QPainter;

class TPanelDC : public QFrame {
public:
    using TNotify = std::function<void(QObject *Sender)>;
    using TMouse = std::function<void(QObject *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X,
                                      int Y)>;

    explicit TPanelDC(QWidget *Parent = nullptr);

    int ClientHeight() const { return contentsRect().height(); }
    int ClientWidth() const { return contentsRect().width(); }
    bool MouseInside() const { return FMouseInside; }
    // The painter while OnPaint runs, else nullptr.
    QPainter *Canvas() const { return FCanvas; }

    TNotify OnMouseEnter;
    TNotify OnMouseLeave;
    TNotify OnPaint;
    // Multimedia notifications: kept for the handlers that listen to it; nothing on this platform sends them.
    std::function<void(QObject *Sender, int Message)> OnMCINotify;
    TMouse OnMouseDown;
    TMouse OnMouseMove;
    TMouse OnMouseUp;

protected:
    void paintEvent(QPaintEvent *Event) override;
    void enterEvent(QEnterEvent *Event) override;
    void leaveEvent(QEvent *Event) override;
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseMoveEvent(QMouseEvent *Event) override;
    void mouseReleaseEvent(QMouseEvent *Event) override;

private:
    bool FMouseInside = false;
    QPainter *FCanvas = nullptr;
};
