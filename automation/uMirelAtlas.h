// The atlas automation object (TMirelAtlas, interface IMirelAtlas): a client program has the running mirel32 draw
// the map of its active map window into a window of mirel32's own or into a bitmap that lies in the shared block
// "MirelAtlas_FileName", which the client creates and reads. Clients create any number of atlas objects; each works
// on the one running application and keeps nothing between calls.

// The layout of the block: platform/uSharedImages.h.
#pragma once

#include "automation/uAutoObject.h"
#include "platform/uSharedImages.h"

class IMirelAtlas : public virtual IDispatch {
public:
    static constexpr const char *InterfaceName = "IMirelAtlas";
    // Draws into a window of this program named by its handle (0 and other processes' windows answer E_HANDLE),
    // about the centre at the scale (0 or less: the active map window's). RetValue 0, 0x88008901 without a map
    // window, E_UNEXPECTED without the application.
    virtual HRESULT drawActiveMWToHandle(qint32 Flags, quint32 WinHandle, double VCenter, double HCenter,
                                         double scale, qint32 X1, qint32 Y1, qint32 X2, qint32 Y2,
                                         HRESULT &RetValue) = 0;
    // The application's automation object.
    virtual HRESULT get_mirelObj(ComPtr<IUnknown> &Value) = 0;
    // Draws into the shared block about the centre. RetValue 0; 1 without a map window, without the block or with
    // a header that does not describe the block.
    virtual HRESULT drawActiveMWToDIBits(qint32 Flags, double VCenter, double HCenter, double scale, qint32 X1,
                                         qint32 Y1, qint32 X2, qint32 Y2, HRESULT &RetValue) = 0;
    // Draws the map rectangle into the shared block at the scale and resolution; RetValue the drawing's result (0
    // drawn), or 1 as above.
    virtual HRESULT drawActiveMWToDIBits2(qint32 Flags, double HMin, double VMin, double HSize, double VSize,
                                          qint32 X1, qint32 Y1, qint32 X2, qint32 Y2, double scale,
                                          qint32 LogPixelsH, qint32 LogPixelsV, HRESULT &RetValue) = 0;
};

// Backs every page of a shared block's bytes [Data, Data + Size) with memory before they are written: a block is a
// file of the runtime folder, and a write into a page its file system has no room for would end the program. False,
// with why, when the folder has no room for them; true where the system cannot tell beforehand.
bool BackSharedBytes(char *Data, qint64 Size, QString &Why);

// The result of the window member without a map window.
constexpr HRESULT ATLAS_E_NOMAPWINDOW = HRESULT(0x88008901u);

class TMirelAtlas : public TAutoObject, public IMirelAtlas {
public:
    TMirelAtlas();
    static TAutoObjectFactory &ClassFactory();

    HRESULT drawActiveMWToHandle(qint32 Flags, quint32 WinHandle, double VCenter, double HCenter, double scale,
                                 qint32 X1, qint32 Y1, qint32 X2, qint32 Y2, HRESULT &RetValue) override;
    HRESULT get_mirelObj(ComPtr<IUnknown> &Value) override;
    HRESULT drawActiveMWToDIBits(qint32 Flags, double VCenter, double HCenter, double scale, qint32 X1, qint32 Y1,
                                 qint32 X2, qint32 Y2, HRESULT &RetValue) override;
    HRESULT drawActiveMWToDIBits2(qint32 Flags, double HMin, double VMin, double HSize, double VSize, qint32 X1,
                                  qint32 Y1, qint32 X2, qint32 Y2, double scale, qint32 LogPixelsH,
                                  qint32 LogPixelsV, HRESULT &RetValue) override;

    const TDispatchBinding *DispatchBinding() const override;
};
