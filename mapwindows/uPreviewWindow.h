// The overview window of a map window (TPreviewWindow_): so far the operations its map window calls, over the
// form's panel tbPreviewWindow. The overview's drawing comes with its own module.
#pragma once

#include <QDomDocument>
#include <QDomElement>
#include <QPointer>
#include <QString>

class QDockWidget;
class TMapWindow_;

class TPreviewWindow_ {
public:
    explicit TPreviewWindow_(TMapWindow_ *MapWindow);
    TMapWindow_ *MapWindow = nullptr;
    QPointer<QDockWidget> Panel; // the form's tbPreviewWindow

    // Redraw counters (the drawing itself comes later): complete redraws and visible-area redraws.
    int Updates = 0;
    int ViewPortUpdates = 0;
    bool Valid = false;
    bool Closing = false;
    bool AutoUpdate = true;
    bool Dragging = false;

    void SetCaption(const QString &Caption);
    // The overview holds no valid extent any more.
    void Invalidate() { Valid = false; }
    bool IsValid() const { return Valid; }
    void Update();
    void UpdateViewPort() { ++ViewPortUpdates; }
    void AfterFitAll() { Valid = false; }
    void CancelDrag() { Dragging = false; }
    void KeyDown(int Key) { }
    void KeyUp(int Key) { }
    void SetClosing(bool Value) { Closing = Value; }
    void SetVisible(bool Value);
    bool GetAutoUpdate() const { return AutoUpdate; }
    void SetAutoUpdate(bool Value) { AutoUpdate = Value; }
    bool LoadFromXML(const QDomElement &Element);
    bool SaveToXML(QDomDocument &Document, QDomElement &Parent);
};
