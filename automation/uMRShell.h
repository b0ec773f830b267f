// The shell (TMRShell, interface IMRShell): a flat automation object for clients that prefer plain numbers and
// texts to walking objects. Its members address map windows by number, by their IMapWindow twin or by lists of
// them, read and set the most used map-window and project properties, open native blocks and rasters and report
// the program's version. Clients create any number of shells; each works on the one running application and keeps
// nothing between calls.
//
// Argument forms:
// - one map window (VARIANT): VT_I4/VT_UI4 a window number (1 to 65535; the window's identifier 0x20000 + number is
//   taken as well), VT_DISPATCH/VT_UNKNOWN a map window's twin; anything else, nil or a window not found:
//   E_INVALIDARG;
// - a map-window list (VARIANT): the single forms, where 0 stands for the active map window and -1 for all of them,
//   or a VT_ARRAY of numbers or twins (elements that find no window are skipped); no window: SHELL_E_NOWINDOWS;
// - a data item (VARIANT): VT_I4/VT_UI4 a data item ID (TDataItem_::ID, given out by dataTree_selectedItemID and
//   dataTree_editedDatabaseID), VT_DISPATCH/VT_UNKNOWN an item twin or a data entry; anything else, nil or an item
//   that is gone: E_INVALIDARG.
// Every member with a RetValue returns S_OK and reports there: 0 done, 1 nothing found or not done, E_INVALIDARG,
// E_UNEXPECTED for an exception inside the member (logged), or one of the codes below.
#pragma once

#include "automation/uAutoObject.h"

class IMirel32;
class IMapWindow;
class IMRDataItem;

constexpr HRESULT SHELL_E_NEWWINDOW = HRESULT(0x88009000u);
constexpr HRESULT SHELL_E_NOWINDOWS = HRESULT(0x88009001u);
constexpr HRESULT SHELL_E_NOACTIVEWINDOW = HRESULT(0x88009002u);
constexpr HRESULT SHELL_E_SCALE = HRESULT(0x88009003u);
constexpr HRESULT SHELL_E_COLOR = HRESULT(0x88009004u);
constexpr HRESULT SHELL_E_AREASUNIT = HRESULT(0x88009005u);
constexpr HRESULT SHELL_E_LENGTHSUNIT = HRESULT(0x88009006u);
constexpr HRESULT SHELL_E_NOFILE = HRESULT(0x88009008u);
constexpr HRESULT SHELL_E_ALREADYOPEN = HRESULT(0x88009009u);

class IMRShell : public virtual IDispatch {
public:
    static constexpr const char *InterfaceName = "IMRShell";

    virtual HRESULT get_mirelObj(ComPtr<IMirel32> &Value) = 0;
    // A value of the kernel's named-object store, else an object path of the application; nil when neither.
    virtual HRESULT getObjectByName(const QString &objName, ComPtr<IUnknown> &RetValue) = 0;

    // ---- the map-window collection
    virtual HRESULT mapWindows_add(ComPtr<IMapWindow> &MapWindow, HRESULT &RetValue) = 0;
    virtual HRESULT mapWindows_add2(qint32 &mapWindowID, HRESULT &RetValue) = 0;
    virtual HRESULT mapWindows_activeMapWindow(ComPtr<IMapWindow> &MapWindow, HRESULT &RetValue) = 0;
    virtual HRESULT mapWindows_activeMapWindowID(qint32 &mapWindowID, HRESULT &RetValue) = 0;
    virtual HRESULT mapWindows_count(qint32 &Count, HRESULT &RetValue) = 0;
    // An index outside the list fails the call (RetValue stays E_INVALIDARG).
    virtual HRESULT mapWindows_mapWindow(qint32 Index, ComPtr<IMapWindow> &MapWindow, HRESULT &RetValue) = 0;
    virtual HRESULT mapWindows_mapWindowID(qint32 Index, qint32 &mapWindowID, HRESULT &RetValue) = 0;
    virtual HRESULT mapWindows_refresh(const OleVariant &MapWindows, HRESULT &RetValue) = 0;
    virtual HRESULT mapWindows_minimize(const OleVariant &MapWindows, HRESULT &RetValue) = 0;
    virtual HRESULT mapWindows_maximize(const OleVariant &MapWindows, HRESULT &RetValue) = 0;
    virtual HRESULT mapWindows_restore(const OleVariant &MapWindows, HRESULT &RetValue) = 0;
    virtual HRESULT mapWindows_close(const OleVariant &MapWindows, HRESULT &RetValue) = 0;
    virtual HRESULT mapWindows_zoomAll(const OleVariant &MapWindows, HRESULT &RetValue) = 0;
    // save 0: the new view is kept out of each window's view history.
    virtual HRESULT mapWindows_zoomByMinMaxGeoCoord(const OleVariant &MapWindows, double HMin, double VMin,
                                                    double hMax, double vMax, qint32 save, HRESULT &RetValue)
        = 0;
    virtual HRESULT mapWindows_zoomByGeoRect(const OleVariant &MapWindows, double HMin, double VMin, double HSize,
                                             double VSize, qint32 save, HRESULT &RetValue)
        = 0;
    virtual HRESULT mapWindows_closeAll(HRESULT &RetValue) = 0;
    virtual HRESULT nextWindow(HRESULT &RetValue) = 0;
    virtual HRESULT previousWindow(HRESULT &RetValue) = 0;

    // ---- one map window
    virtual HRESULT mapWindow_pixelsToGeo(const OleVariant &MapWindow, qint32 X, qint32 Y, double &Hor, double &Ver,
                                          HRESULT &RetValue)
        = 0;
    virtual HRESULT mapWindow_currentViewPortInfo(const OleVariant &MapWindow, double &HMin, double &VMin,
                                                  double &HSize, double &VSize, double &scale, HRESULT &RetValue)
        = 0;
    virtual HRESULT mapWindow_scale(const OleVariant &MapWindow, double &scale, HRESULT &RetValue) = 0;
    virtual HRESULT mapWindow_setScale(const OleVariant &MapWindow, double scale, HRESULT &RetValue) = 0;
    virtual HRESULT mapWindow_relativeScale(const OleVariant &MapWindow, qint32 &relativeScale, HRESULT &RetValue)
        = 0;
    virtual HRESULT mapWindow_setRelativeScale(const OleVariant &MapWindow, qint32 relativeScale, HRESULT &RetValue)
        = 0;
    virtual HRESULT mapWindow_caption(const OleVariant &MapWindow, QString &caption, HRESULT &RetValue) = 0;
    virtual HRESULT mapWindow_setCaption(const OleVariant &MapWindow, const QString &caption, HRESULT &RetValue) = 0;
    virtual HRESULT mapWindow_bcgColor(const OleVariant &MapWindow, qint32 &Color, HRESULT &RetValue) = 0;
    virtual HRESULT mapWindow_setBcgColor(const OleVariant &MapWindow, qint32 Color, HRESULT &RetValue) = 0;
    virtual HRESULT mapWindow_setColorForBinRasters(const OleVariant &MapWindow, const OleVariant &Rasters,
                                                    qint32 Color, HRESULT &RetValue)
        = 0;
    virtual HRESULT mapWindow_coordSystem(const OleVariant &MapWindow, qint32 &CoordSys, HRESULT &RetValue) = 0;
    // RetValue 0 when the system was changed, 1 when not.
    virtual HRESULT mapWindow_setCoordSystemByDialog(const OleVariant &MapWindow, HRESULT &RetValue) = 0;
    // Index: the layer's position (0 the first), -1 with RetValue 1 when no layer matches.
    virtual HRESULT mapWindow_findRasterInLegend(const OleVariant &MapWindow, const QString &RasterPath,
                                                 qint32 &Index, HRESULT &RetValue)
        = 0;
    virtual HRESULT mapWindow_findDataInLegend(const OleVariant &MapWindow, const OleVariant &Data, qint32 &Index,
                                               HRESULT &RetValue)
        = 0;
    virtual HRESULT mapWindow_findMirelBlockInLegend(const OleVariant &MapWindow, const QString &BlockPath,
                                                     qint32 Table, qint32 Geometry, qint32 &Index,
                                                     HRESULT &ReatValue)
        = 0;

    // ---- the data tree
    virtual HRESULT dataTree_selectedItem(ComPtr<IMRDataItem> &Item, HRESULT &retValuje) = 0;
    virtual HRESULT dataTree_selectedItemID(qint32 &iD, HRESULT &RetValue) = 0;
    virtual HRESULT dataTree_setSelectedItem(const OleVariant &Item, HRESULT &RetValue) = 0;
    virtual HRESULT dataTree_editedDatabase(ComPtr<IMRDataItem> &Item, HRESULT &RetValue) = 0;
    virtual HRESULT dataTree_editedDatabaseID(qint32 &iD, HRESULT &RetValue) = 0;
    virtual HRESULT dataTree_beginUpdate(HRESULT &RetValue) = 0;
    virtual HRESULT dataTree_endUpdate(HRESULT &RetValue) = 0;
    virtual HRESULT dataTree_openMirelBlock(const QString &BlockPath, ComPtr<IMRDataItem> &Item, HRESULT &RetValue)
        = 0;
    virtual HRESULT dataTree_openRaster(const QString &RasterPath, ComPtr<IMRDataItem> &Item, HRESULT &RetValue) = 0;
    // Flag 0: the paths of the open native blocks as one text (CR LF between them); 1: an array of the paths; 2: an
    // array of the block entries (openedBlocks unchanged when there is none); other: E_INVALIDARG.
    virtual HRESULT dataTree_openedBlocks(qint32 Flag, OleVariant &openedBlocks, HRESULT &RetValue) = 0;

    // ---- the current project's settings
    virtual HRESULT project_binRastersColor(qint32 &Color, HRESULT &RetValue) = 0;
    virtual HRESULT project_setBinRastersColor(qint32 Color, HRESULT &RetValue) = 0;
    virtual HRESULT project_areasUnit(qint32 &areasUnit, HRESULT &RetValue) = 0;
    virtual HRESULT project_setAreasUnit(qint32 areasUnit, HRESULT &RetValue) = 0;
    virtual HRESULT project_lengthsUnit(qint32 &lengthsUnit, HRESULT &RetValue) = 0;
    virtual HRESULT project_setLengthsUnit(qint32 lengthsUnit, HRESULT &RetValue) = 0;

    // ---- versions
    virtual HRESULT versionNum(qint32 &MajorVersion, qint32 &MinorVersion, qint32 &Release, qint32 &Build,
                               HRESULT &RetValue)
        = 0;
    virtual HRESULT versionStr(QString &version, HRESULT &RetValue) = 0;
    // Raster is always 0.
    virtual HRESULT rasterMirel(qint32 &Raster) = 0;
};

class TMRShell : public TAutoObject, public IMRShell {
public:
    TMRShell();
    static TAutoObjectFactory &ClassFactory();

    HRESULT get_mirelObj(ComPtr<IMirel32> &Value) override;
    HRESULT getObjectByName(const QString &objName, ComPtr<IUnknown> &RetValue) override;

    HRESULT mapWindows_add(ComPtr<IMapWindow> &MapWindow, HRESULT &RetValue) override;
    HRESULT mapWindows_add2(qint32 &mapWindowID, HRESULT &RetValue) override;
    HRESULT mapWindows_activeMapWindow(ComPtr<IMapWindow> &MapWindow, HRESULT &RetValue) override;
    HRESULT mapWindows_activeMapWindowID(qint32 &mapWindowID, HRESULT &RetValue) override;
    HRESULT mapWindows_count(qint32 &Count, HRESULT &RetValue) override;
    HRESULT mapWindows_mapWindow(qint32 Index, ComPtr<IMapWindow> &MapWindow, HRESULT &RetValue) override;
    HRESULT mapWindows_mapWindowID(qint32 Index, qint32 &mapWindowID, HRESULT &RetValue) override;
    HRESULT mapWindows_refresh(const OleVariant &MapWindows, HRESULT &RetValue) override;
    HRESULT mapWindows_minimize(const OleVariant &MapWindows, HRESULT &RetValue) override;
    HRESULT mapWindows_maximize(const OleVariant &MapWindows, HRESULT &RetValue) override;
    HRESULT mapWindows_restore(const OleVariant &MapWindows, HRESULT &RetValue) override;
    HRESULT mapWindows_close(const OleVariant &MapWindows, HRESULT &RetValue) override;
    HRESULT mapWindows_zoomAll(const OleVariant &MapWindows, HRESULT &RetValue) override;
    HRESULT mapWindows_zoomByMinMaxGeoCoord(const OleVariant &MapWindows, double HMin, double VMin, double hMax,
                                            double vMax, qint32 save, HRESULT &RetValue) override;
    HRESULT mapWindows_zoomByGeoRect(const OleVariant &MapWindows, double HMin, double VMin, double HSize,
                                     double VSize, qint32 save, HRESULT &RetValue) override;
    HRESULT mapWindows_closeAll(HRESULT &RetValue) override;
    HRESULT nextWindow(HRESULT &RetValue) override;
    HRESULT previousWindow(HRESULT &RetValue) override;

    HRESULT mapWindow_pixelsToGeo(const OleVariant &MapWindow, qint32 X, qint32 Y, double &Hor, double &Ver,
                                  HRESULT &RetValue) override;
    HRESULT mapWindow_currentViewPortInfo(const OleVariant &MapWindow, double &HMin, double &VMin, double &HSize,
                                          double &VSize, double &scale, HRESULT &RetValue) override;
    HRESULT mapWindow_scale(const OleVariant &MapWindow, double &scale, HRESULT &RetValue) override;
    HRESULT mapWindow_setScale(const OleVariant &MapWindow, double scale, HRESULT &RetValue) override;
    HRESULT mapWindow_relativeScale(const OleVariant &MapWindow, qint32 &relativeScale, HRESULT &RetValue) override;
    HRESULT mapWindow_setRelativeScale(const OleVariant &MapWindow, qint32 relativeScale, HRESULT &RetValue) override;
    HRESULT mapWindow_caption(const OleVariant &MapWindow, QString &caption, HRESULT &RetValue) override;
    HRESULT mapWindow_setCaption(const OleVariant &MapWindow, const QString &caption, HRESULT &RetValue) override;
    HRESULT mapWindow_bcgColor(const OleVariant &MapWindow, qint32 &Color, HRESULT &RetValue) override;
    HRESULT mapWindow_setBcgColor(const OleVariant &MapWindow, qint32 Color, HRESULT &RetValue) override;
    HRESULT mapWindow_setColorForBinRasters(const OleVariant &MapWindow, const OleVariant &Rasters, qint32 Color,
                                            HRESULT &RetValue) override;
    HRESULT mapWindow_coordSystem(const OleVariant &MapWindow, qint32 &CoordSys, HRESULT &RetValue) override;
    HRESULT mapWindow_setCoordSystemByDialog(const OleVariant &MapWindow, HRESULT &RetValue) override;
    HRESULT mapWindow_findRasterInLegend(const OleVariant &MapWindow, const QString &RasterPath, qint32 &Index,
                                         HRESULT &RetValue) override;
    HRESULT mapWindow_findDataInLegend(const OleVariant &MapWindow, const OleVariant &Data, qint32 &Index,
                                       HRESULT &RetValue) override;
    HRESULT mapWindow_findMirelBlockInLegend(const OleVariant &MapWindow, const QString &BlockPath, qint32 Table,
                                             qint32 Geometry, qint32 &Index, HRESULT &ReatValue) override;

    HRESULT dataTree_selectedItem(ComPtr<IMRDataItem> &Item, HRESULT &retValuje) override;
    HRESULT dataTree_selectedItemID(qint32 &iD, HRESULT &RetValue) override;
    HRESULT dataTree_setSelectedItem(const OleVariant &Item, HRESULT &RetValue) override;
    HRESULT dataTree_editedDatabase(ComPtr<IMRDataItem> &Item, HRESULT &RetValue) override;
    HRESULT dataTree_editedDatabaseID(qint32 &iD, HRESULT &RetValue) override;
    HRESULT dataTree_beginUpdate(HRESULT &RetValue) override;
    HRESULT dataTree_endUpdate(HRESULT &RetValue) override;
    HRESULT dataTree_openMirelBlock(const QString &BlockPath, ComPtr<IMRDataItem> &Item, HRESULT &RetValue) override;
    HRESULT dataTree_openRaster(const QString &RasterPath, ComPtr<IMRDataItem> &Item, HRESULT &RetValue) override;
    HRESULT dataTree_openedBlocks(qint32 Flag, OleVariant &openedBlocks, HRESULT &RetValue) override;

    HRESULT project_binRastersColor(qint32 &Color, HRESULT &RetValue) override;
    HRESULT project_setBinRastersColor(qint32 Color, HRESULT &RetValue) override;
    HRESULT project_areasUnit(qint32 &areasUnit, HRESULT &RetValue) override;
    HRESULT project_setAreasUnit(qint32 areasUnit, HRESULT &RetValue) override;
    HRESULT project_lengthsUnit(qint32 &lengthsUnit, HRESULT &RetValue) override;
    HRESULT project_setLengthsUnit(qint32 lengthsUnit, HRESULT &RetValue) override;

    HRESULT versionNum(qint32 &MajorVersion, qint32 &MinorVersion, qint32 &Release, qint32 &Build,
                       HRESULT &RetValue) override;
    HRESULT versionStr(QString &version, HRESULT &RetValue) override;
    HRESULT rasterMirel(qint32 &Raster) override;

    const TDispatchBinding *DispatchBinding() const override;
};
