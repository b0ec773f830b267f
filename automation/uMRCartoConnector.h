// The carto connector (TMRCartoConnector, interface IMRCartoConnector): a map composition program has a map window
// drawn at an extent, scale and resolution of its choice and reads the result as a BMP file from the shared block
// "Mirel_Carto_Map_Image", which the connector creates and holds until the next drawing, closeLastDrawFile or its
// own end. It also tells the exact view port of a map window. Clients create any number of connectors; all share
// the one block name, so a client closes its own handle as soon as it has read the block.

// The layout of the block: platform/uSharedImages.h.
#pragma once

#include "automation/uAutoObject.h"
#include "platform/uSharedImages.h"

#include <memory>

class TMapWindow_;
class TSharedMemory;

class IMRCartoConnector : public virtual IDispatch {
public:
    static constexpr const char *InterfaceName = "IMRCartoConnector";
    // Draws the window (mapWindowID < 0: the active one, else its number or identifier) into a bmpWidth x bmpHeight
    // bitmap and publishes it; fileSize becomes the block's size (n + 4). RetValue 0, 0x88010004 for no such window,
    // E_UNEXPECTED when the extent or the bitmap's size is empty (the log says which), the drawing failed or the
    // block could not be made or written.
    virtual HRESULT drawMapWindowContent(qint32 Flags, qint32 mapWindowID, double HMin, double VMin, double HSize,
                                         double VSize, double scale, qint32 bmpWidth, qint32 bmpHeight, qint32 dpi,
                                         quint32 &fileSize, HRESULT &RetValue) = 0;
    // Releases the block of the last drawing (when the client has closed its handles too, it is gone).
    virtual HRESULT closeLastDrawFile() = 0;
    // The window's view port: its minimum corner, width (hMax) and height (vMax), the direction of grid north
    // (azimuth), the scale, the angle and the coordinate system. RetValue 0 or 0x88010004.
    virtual HRESULT mapWindowViewPortInfo(qint32 Flags, qint32 mapWindowID, double &HMin, double &VMin, double &hMax,
                                          double &vMax, double &azimuth, double &scale, double &angle,
                                          qint32 &CoordSys, HRESULT &RetValue) = 0;
};

// No map window of the given number (or no active one).
constexpr HRESULT CARTO_E_NOMAPWINDOW = HRESULT(0x88010004u);

class TMRCartoConnector : public TAutoObject, public IMRCartoConnector {
public:
    TMRCartoConnector();
    static TAutoObjectFactory &ClassFactory();

    HRESULT drawMapWindowContent(qint32 Flags, qint32 mapWindowID, double HMin, double VMin, double HSize,
                                 double VSize, double scale, qint32 bmpWidth, qint32 bmpHeight, qint32 dpi,
                                 quint32 &fileSize, HRESULT &RetValue) override;
    HRESULT closeLastDrawFile() override;
    HRESULT mapWindowViewPortInfo(qint32 Flags, qint32 mapWindowID, double &HMin, double &VMin, double &hMax,
                                  double &vMax, double &azimuth, double &scale, double &angle, qint32 &CoordSys,
                                  HRESULT &RetValue) override;

    const TDispatchBinding *DispatchBinding() const override;
    // Whether the connector holds a block.
    bool HoldsBlock() const;

protected:
    // The block goes with the connector.
    ~TMRCartoConnector() override;

private:
    std::unique_ptr<TSharedMemory> FBlock;
};
