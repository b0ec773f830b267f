// The raster dialogs server: the raster information dialog and the snap object that moves a point onto the black
// pixels of the shown bi-level rasters of a map control.
#pragma once

#include "outside/uMRRasterIntf.h"

#include <QDialog>

class QPushButton;
class QTreeWidget;
class IMRLanguageManager;

// The raster information dialog: one row per property of the raster (name, value).
class TRasterInfoF : public QDialog {
    Q_OBJECT
public:
    explicit TRasterInfoF(QWidget *owner);
    QTreeWidget *lvInfo;
    QPushButton *btOK;
    void AddProperty(const QString &caption, const QString &value);
};

// The rows of the raster information of a file, (caption key, value) in order; raises Exception naming the file
// when it cannot be read. orientation is the raster entry's orientation of the coordinate axes.
QList<QPair<QString, QString>> RasterInfoRows(const QString &itemPath, qint32 orientation);

class TMRSnapObject : public TComObject, public IMRSnapObject {
public:
    void setKernel(const ComPtr<IUnknown> &kernel) override { FKernel = kernel; }
    qint32 snap(const ComPtr<IUnknown> &mapWindow, const OleVariant &point, double &h, double &v) override;

    // The snapping distance in screen pixels.
    static constexpr double SnapPixels = 5.0;

private:
    ComPtr<IUnknown> FKernel;
};

class TMRRasterDialogs : public TComObject, public IMRRasterDialogs {
public:
    void setKernel(const ComPtr<IUnknown> &kernel) override;
    HRESULT showRasterInfo(const QString &itemPath, HWND owner, qint32 orientation) override;
    ComPtr<IMRSnapObject> snapObject() override;

private:
    ComPtr<IUnknown> FKernel;
    ComPtr<TMRSnapObject> FSnap;
};

