// The automation application object of mirel32 (TMirel32, interface IMirel32).
//
// TMirel32 is the twin of the internal application object (TMirel32_, reached through IAutomationHost): each member
// forwards to the application's operation and converts arguments and results. The object made at start-up is linked
// by CreateApplicationObjects (app/uApplicationObjects.h);
// one a client creates itself is linked by initAfterCreate. Members that need the application fail with
// E_UNEXPECTED while none is linked. Members with a trailing RetValue put their outcome there (0 done, 1 refused or
// not found, or an error code) and answer S_OK.
#pragma once

#include "automation/uListAutoIntf.h"
#include "automation/uWindowAuto.h"
#include "outside/uMRKernelIntf.h"

#include <QPointer>
#include <QString>
#include <memory>

// Gives automation clients one object through which they can command the running program and read
// its state, and gives the kernel the answers it needs from the application. The interface fixes
// the calls and their argument types; the class below implements it, adds the window members
// through TWindow and serves the kernel through a second base. The private templates at the end
// are the common call path: they fetch the linked application, run the member's work with it and
// turn a failure into an HRESULT. The link is the state these calls share, kept as a plain
// interface pointer plus a QPointer that notices when the object behind it is destroyed. It has to
// be set before such a member is called, and it can go away while clients still hold their
// references.
class IDBWindows;
class IMapWindows;
class IMR32Options;
class IMRDataTree;
class IAutomationHost;

// IWindow is a virtual base, so a class that also reaches IWindow virtually by another path has
// one IWindow part rather than two. A pure virtual member added here must also be overridden in
// TMirel32; otherwise that class becomes abstract and can no longer be created.
class IMirel32 : public virtual IWindow {
public:
    static constexpr const char *InterfaceName = "IMirel32";
    // ---- the main window and its child windows
    // Posts a close request to the main form; the program then closes as after the user's close.
    virtual HRESULT close() = 0;
    virtual HRESULT maximize() = 0;
    virtual HRESULT minimize() = 0;
    virtual HRESULT restore() = 0;
    virtual HRESULT arrangeIcons() = 0;
    virtual HRESULT cascade() = 0;
    virtual HRESULT tileHorizontal() = 0;
    virtual HRESULT tileVertical() = 0;
    virtual HRESULT bringToFront() = 0;
    virtual HRESULT updateMDIChild() = 0;
    virtual HRESULT selectWindowByDialog() = 0;
    virtual HRESULT closeAllWindows() = 0;
    // Flags 0: every map window's legend toggles its full-screen state; other values change nothing.
    virtual HRESULT fullScreen(qint32 Flags) = 0;
    // Results come back through Value, while the returned HRESULT tells whether the call itself
    // worked. A caller tests the HRESULT first and reads Value after that, here and in the other
    // get_ members.
    virtual HRESULT get_showedFullScreen(qint32 &Value) = 0;
    virtual HRESULT fullScreenOptions() = 0;
    // Window handles (platform handles): the application window, the main form, the focused control (fails when no
    // control has the focus).
    virtual HRESULT get_handle(qint32 &Value) = 0;
    // Value is 32 bits wide in a 64-bit process too. Windows keeps the significant part of a
    // window handle within 32 bits, so the number can be widened again on the other side; a wider
    // platform handle would not fit.
    virtual HRESULT get_mainWindowHandle(qint32 &Value) = 0;
    virtual HRESULT get_activeControl(qint32 &Value) = 0;
    // Always nil.
    virtual HRESULT get_Hint(ComPtr<IHint> &Value) = 0;

    // ---- the objects the application hands out (each with an added reference)
    virtual HRESULT get_MapWindows(ComPtr<IMapWindows> &Value) = 0;
    // The collection types are merely forward-declared in this header, which is enough for a
    // reference to a ComPtr. A source file that calls their members or creates such a ComPtr needs
    // the header with the full definition.
    virtual HRESULT get_databaseWindows(ComPtr<IDBWindows> &Value) = 0;
    virtual HRESULT get_dataTree(ComPtr<IMRDataTree> &Value) = 0;
    // Nil without a project.
    virtual HRESULT get_currentProject(ComPtr<IMRProject> &Value) = 0;
    virtual HRESULT get_options(ComPtr<IMR32Options> &Value) = 0;
    virtual HRESULT get_colorTransfers(ComPtr<IMRColorTransfers> &Value) = 0;
    virtual HRESULT get_styleTransfers(ComPtr<IMRStyleTransfers> &Value) = 0;
    virtual HRESULT get_symbolTransfers(ComPtr<IMRSymbolTransfers> &Value) = 0;
    virtual HRESULT get_styleLibs(ComPtr<IMRStyleLibs> &Value) = 0;
    // This and the next two members hand out a plain IUnknown, so the header needs no knowledge of
    // the objects' real interfaces. The receiver has to query for the interface it wants before it
    // can call anything beyond reference counting.
    virtual HRESULT get_substPathManager(ComPtr<IUnknown> &Value) = 0;
    virtual HRESULT get_mirelKernel(ComPtr<IUnknown> &Value) = 0;
    virtual HRESULT get_connections(ComPtr<IUnknown> &Value) = 0;
    // An object and a value kept for clients.
    virtual HRESULT get_models(ComPtr<IUnknown> &Value) = 0;
    virtual HRESULT put_models(const ComPtr<IUnknown> &Value) = 0;
    virtual HRESULT get_GPS(ComPtr<IUnknown> &Value) = 0;
    // A variant, unlike models, so the value kept here need not be an object. TMirel32 declares no
    // field of its own for models or for this value, so a change to how they are kept does not
    // start in this class declaration.
    virtual HRESULT get_rasterMgr(OleVariant &Value) = 0;
    virtual HRESULT put_rasterMgr(const OleVariant &Value) = 0;
    virtual HRESULT updateObject(qint32 Index) = 0;
    // The user-interface language as a primary language number (cs 5, de 7, en 9 ...).
    virtual HRESULT get_language(qint32 &Value) = 0;

    // ---- project and data
    // Posts the opening (asks first when the path is the open project's); RetValue always 0.
    virtual HRESULT openProject(const QString &ProjectName, HRESULT &RetValue) = 0;
    virtual HRESULT newProject() = 0;
    virtual HRESULT newProjectByDefaultTemplate() = 0;
    virtual HRESULT newProjectByTemplate(const QString &Template) = 0;
    // RetValue is the text result here, not an outcome code, so the rule about 0 and 1 does not
    // apply. The same holds for getValidFolderForRasters and getCmdLineParamValue.
    virtual HRESULT getTemplateByDialog(QString &RetValue) = 0;
    virtual HRESULT showTemplatesWindow() = 0;
    virtual HRESULT closeCurrentProject() = 0;
    virtual HRESULT clearObjects() = 0;
    // The close properties: closeMode 65535 closes without asking.
    virtual HRESULT get_canClose(qint32 &Value) = 0;
    virtual HRESULT put_canClose(qint32 Value) = 0;
    virtual HRESULT get_closeMode(qint32 &Value) = 0;
    // 65535 is 0x0000FFFF in this 32-bit parameter, a positive number. It is not the same as -1,
    // which is 0xFFFFFFFF, so a client must not pass -1 when it means the mode that closes without
    // asking.
    virtual HRESULT put_closeMode(qint32 Value) = 0;
    virtual HRESULT get_readyForEdit(qint32 &Value) = 0;
    virtual HRESULT get_dataWithPossiblyLostTables(qint32 &Value) = 0;
    // 1 while the application is starting or opening a project.
    virtual HRESULT get_mirelBusy(qint32 &Value) = 0;
    virtual HRESULT get_sendOnIdleEvent(qint32 &Value) = 0;
    virtual HRESULT put_sendOnIdleEvent(qint32 Value) = 0;
    // Neither this member nor endAutoSave passes a token, so nothing in the interface ties an end
    // to its begin. A client that leaves its own work early has to make the second call itself.
    virtual HRESULT beginAutoSave() = 0;
    virtual HRESULT endAutoSave() = 0;
    virtual HRESULT clearCacheMemory(HRESULT &RetValue) = 0;
    // The project's default coordinate systems; E_UNEXPECTED without a project.
    virtual HRESULT get_defaultCSID(qint32 &Value) = 0;
    // E_UNEXPECTED has two causes here: no application is linked, or no project is open.
    // get_currentProject tells them apart, since it fails in the first case and succeeds with nil
    // in the second.
    virtual HRESULT put_defaultCSID(qint32 Value) = 0;
    virtual HRESULT get_defaultCSIDForRasters(qint32 &Value) = 0;
    virtual HRESULT put_defaultCSIDForRasters(qint32 Value) = 0;
    // Always the integer 0.
    virtual HRESULT get_usedCSs(OleVariant &Value) = 0;
    virtual HRESULT openAndShowMirelBlock(const QString &BlockPath, HRESULT &RetValue) = 0;
    virtual HRESULT openAndShowOpenGISMDB(const QString &MDBPath, HRESULT &RetValue) = 0;
    // Blocks / Rasters: one path (VT_BSTR) or several (VT_ARRAY of VT_BSTR); anything else: RetValue 1.
    virtual HRESULT openAndShowMirelBlocksEx(qint32 Flags, const OleVariant &Blocks, HRESULT &RetValue) = 0;
    // The element type counts as well as the array. Under the rule above, one VT_BSTR is a single
    // path and an array of VT_BSTR is a list, but an array of VT_VARIANT, the usual form of a
    // script array, falls under anything else and gives RetValue 1. The call still answers S_OK
    // then, so a client that looks at the HRESULT alone misses it.
    virtual HRESULT openAndShowRastersEx(qint32 Flags, const OleVariant &Rasters, HRESULT &RetValue) = 0;
    // RetValue 1 once done (clients rely on it), E_UNEXPECTED when a step failed.
    virtual HRESULT openAndShowDPBlocks(qint32 Flags, const OleVariant &Blocks, const QString &DataPath,
                                        HRESULT &RetValue) = 0;
    virtual HRESULT isOpenAndVisibleBlock(qint32 Flags, const QString &path, HRESULT &RetValue) = 0;
    // Not carried out: RetValue E_NOTIMPL.
    virtual HRESULT openSymbolLibFromBlock(qint32 Flags, const QString &lib, const QString &block,
                                           HRESULT &RetValue) = 0;
    virtual HRESULT saveSymbolLibToBlock(qint32 Flags, const QString &lib, const QString &block, HRESULT &RetValue)
        = 0;
    virtual HRESULT getValidFolderForRasters(QString &RetValue) = 0;
    virtual HRESULT addWFSDataByDialog(HRESULT &RetValue) = 0;
    // The three strings are results beside RetValue. They mean something once the HRESULT is a
    // success and RetValue is 0; a client that skips either test can go on with the strings it
    // passed in.
    virtual HRESULT getWFSParams(QString &url, QString &userID, QString &password, HRESULT &RetValue) = 0;
    virtual HRESULT infoAboutObject(const OleVariant &AbsBmk) = 0;

    // ---- start, version and command line
    // Links an object a client created to the running application.
    virtual HRESULT initAfterCreate() = 0;
    virtual HRESULT get_cmdLine(QString &Value) = 0;
    // The value of a command-line parameter, DefaultValue when it is absent (clients that leave it out pass "''").
    virtual HRESULT getCmdLineParamValue(const QString &ParamName, const QString &DefaultValue, QString &RetValue)
        = 0;
    virtual HRESULT get_version(QString &Value) = 0;
    virtual HRESULT getVersion(qint32 &MajorVersion, qint32 &MinorVersion, qint32 &Release, qint32 &Build) = 0;
    virtual HRESULT get_version100(qint32 &Value) = 0;
    virtual HRESULT findNewVersion(qint32 Flags) = 0;
    // The help id of the last action run, -1 when none has run.
    virtual HRESULT get_lastActionHelpID(qint32 &Value) = 0;
    // Value has the type HRESULT but is the property's content, separate from the HRESULT the call
    // returns. A failure code read from Value therefore does not mean that the call failed.
    virtual HRESULT get_debugProperty(HRESULT &Value) = 0;
    virtual HRESULT put_debugProperty(HRESULT Value) = 0;
    virtual HRESULT debugMethod(const OleVariant &par1, HRESULT &RetValue) = 0;

    // ---- tool windows, dialogs, messages and clients
    virtual HRESULT showColorTransfersWindow() = 0;
    virtual HRESULT showSymbolLibsWindow() = 0;
    virtual HRESULT showSymbolTransfersWindow() = 0;
    virtual HRESULT showStyleLibsWindow() = 0;
    virtual HRESULT showStyleTransfersWindow() = 0;
    virtual HRESULT showViewPortsList() = 0;
    // The cartodiagram list window, modal; RetValue 0.
    virtual HRESULT showKDGList(HRESULT &RetValue) = 0;
    virtual HRESULT showEventViewer() = 0;
    virtual HRESULT showAboutDlg() = 0;
    virtual HRESULT showMirelInfoDlg(HRESULT &RetValue) = 0;
    virtual HRESULT showMessageWindow() = 0;
    // A variant, where the other visible... properties use qint32, so the caller has to look at
    // its type before using it. Automation stores a boolean true as -1, so a test against zero is
    // right where a comparison with 1 would not be.
    virtual HRESULT get_visibleMessageWindow(OleVariant &Value) = 0;
    virtual HRESULT put_visibleMessageWindow(const OleVariant &Value) = 0;
    virtual HRESULT ShowMsg(qint32 MsgType, qint32 ViewStyle, const QString &Text, const QString &caption,
                            const QString &MoreText, qint32 &RetValue) = 0;
    virtual HRESULT helpContentTable() = 0;
    virtual HRESULT helpIndexTable() = 0;
    // userClient: a 32-bit signed or unsigned integer, else RetValue E_INVALIDARG. RetValue 0 done, 1 already /
    // not listed.
    virtual HRESULT registerUserClient(const OleVariant &userClient, HRESULT &RetValue) = 0;
    // Traced for one client number: the first registerUserClient gives 0 and a repeat gives 1, as
    // it is listed already; the first unregisterUserClient gives 0 and a repeat gives 1, as it is
    // no longer listed. Repeats are thus answers rather than failures.
    virtual HRESULT unregisterUserClient(const OleVariant &userClient, HRESULT &RetValue) = 0;
    virtual HRESULT createMirelPellin() = 0;
    virtual HRESULT destroyMirelPellin() = 0;
    virtual HRESULT get_assignedMirelPellin(qint32 &Value) = 0;
    virtual HRESULT createCartoConnector(HRESULT &RetValue) = 0;
    virtual HRESULT destroyCartoConnector(HRESULT &RetValue) = 0;
    virtual HRESULT get_assignedCartoConnector(qint32 &Value) = 0;
    virtual HRESULT get_virtualKeyboardAvailable(qint32 &Value) = 0;
    // The HRESULT-typed parameter is called Value here and comes back beside the call's own
    // HRESULT. Both have to be tested before Text is used.
    virtual HRESULT getVirtKeyboardText(QString &Text, HRESULT &Value) = 0;

    // ---- default colours and symbols, symbology dialogs and drawing
    virtual HRESULT get_areaColor(qint32 &Value) = 0;
    virtual HRESULT put_areaColor(qint32 Value) = 0;
    virtual HRESULT get_areaSymbol(qint32 &Value) = 0;
    virtual HRESULT put_areaSymbol(qint32 Value) = 0;
    virtual HRESULT get_lineColor(qint32 &Value) = 0;
    virtual HRESULT put_lineColor(qint32 Value) = 0;
    virtual HRESULT get_lineSymbol(qint32 &Value) = 0;
    virtual HRESULT put_lineSymbol(qint32 Value) = 0;
    virtual HRESULT get_pointColor(qint32 &Value) = 0;
    virtual HRESULT put_pointColor(qint32 Value) = 0;
    virtual HRESULT get_pointSymbol(qint32 &Value) = 0;
    virtual HRESULT put_pointSymbol(qint32 Value) = 0;
    // Four integers: point, line, area, 0; E_UNEXPECTED without a project.
    virtual HRESULT get_objectsColors(OleVariant &Value) = 0;
    // The same information is reachable one value at a time through the get_ members above.
    // Reading the array takes one call, so the values belong to one moment, while separate calls
    // can have a change between them.
    virtual HRESULT get_objectsSymbols(OleVariant &Value) = 0;
    virtual HRESULT get_areaScale(double &Value) = 0;
    virtual HRESULT put_areaScale(double Value) = 0;
    virtual HRESULT get_lineScale(double &Value) = 0;
    virtual HRESULT put_lineScale(double Value) = 0;
    virtual HRESULT get_pointScale(double &Value) = 0;
    virtual HRESULT put_pointScale(double Value) = 0;
    virtual HRESULT get_borderScale(double &Value) = 0;
    virtual HRESULT put_borderScale(double Value) = 0;
    virtual HRESULT get_borderColor(qint32 &Value) = 0;
    virtual HRESULT put_borderColor(qint32 Value) = 0;
    virtual HRESULT get_borderSymbol(qint32 &Value) = 0;
    virtual HRESULT put_borderSymbol(qint32 Value) = 0;
    virtual HRESULT get_refColor(qint32 &Value) = 0;
    virtual HRESULT put_refColor(qint32 Value) = 0;
    virtual HRESULT get_refSymbol(qint32 &Value) = 0;
    virtual HRESULT put_refSymbol(qint32 Value) = 0;
    virtual HRESULT get_newDataTree(qint32 &Value) = 0;
    // RetValue 1 when the user confirmed, else 0.
    virtual HRESULT setDefaultPointByDialog(qint32 &RetValue) = 0;
    virtual HRESULT setDefaultLineByDialog(qint32 &RetValue) = 0;
    virtual HRESULT setDefaultAreaByDialog(qint32 &RetValue) = 0;
    // symLib names the library: empty, an index or id (VT_I4, VT_UI4) or a path, name or file name (VT_BSTR).
    virtual HRESULT setDefaultAreaSymbol(qint32 Flags, qint32 Symbol, const OleVariant &symLib, HRESULT &RetValue)
        = 0;
    virtual HRESULT setDefaultLineSymbol(qint32 Flags, qint32 Symbol, const OleVariant &symLib, HRESULT &RetValue)
        = 0;
    virtual HRESULT setDefaultPointSymbol(qint32 Flags, qint32 Symbol, const OleVariant &symLib, HRESULT &RetValue)
        = 0;
    virtual HRESULT setDefaultTextStyle(qint32 Flags, qint32 Style, const OleVariant &StyleLib, HRESULT &RetValue)
        = 0;
    // Color comes back by reference and the outcome in RetValue, so a cancelled choice has to be
    // told from a made one by RetValue. Comparing Color with its earlier value does not work,
    // because the user may confirm the same colour.
    virtual HRESULT getColorByDialog(qint32 Flags, qint32 handle, qint32 &Color, HRESULT &RetValue) = 0;
    virtual HRESULT getColorSymbolByDialog(qint32 Flags, qint32 handle, qint32 Geometry, qint32 &Color,
                                           qint32 &Symbol, HRESULT &RetValue) = 0;
    // The wider form of getColorSymbolByDialog: the same five leading parameters in the same
    // order, then the symbol's scale and the colour, symbol and scale of a border. It has its own
    // name because late-bound automation calls find a member by name and cannot choose between C++
    // overloads.
    virtual HRESULT getColorSymbolByDialog10(qint32 Flags, qint32 handle, qint32 Geometry, qint32 &Color,
                                             qint32 &Symbol, double &symbolScale, qint32 &borderColor,
                                             qint32 &borderSymbol, double &borderScale, HRESULT &RetValue) = 0;
    // The chosen style is described twice: by the library's text and the style number and name,
    // and by the library object itself in StyleLibObj. The object is a plain IUnknown, so the
    // caller must query it for the library's own interface.
    virtual HRESULT getTextStyleByDlg(qint32 Flags, QString &StyleLib, qint32 &Style, QString &StyleName,
                                      ComPtr<IUnknown> &StyleLibObj, HRESULT &RetValue) = 0;
    // DC: a painter handle of this process (platform/uGdiHandles.h); an unknown one answers RetValue E_HANDLE.
    virtual HRESULT drawSymbol(qint32 Flags, qint32 Geometry, qint32 DC, qint32 width, qint32 height, qint32 Symbol,
                               qint32 Color, HRESULT &RetValue) = 0;
    virtual HRESULT drawTextStyle(qint32 Flags, qint32 DC, const QString &StyleLib, qint32 Style,
                                  const QString &Text, HRESULT &RetValue) = 0;
    // imageList: an image-list handle of this process (platform/uGdiHandles.h).
    virtual HRESULT getSymbolImages(qint32 Flags, qint32 Geometry, qint32 symbolID, qint32 &imageList,
                                    qint32 &width, qint32 &height, OleVariant &symbolIDs, HRESULT &RetValue) = 0;
    // The string is passed by non-const reference, so one parameter serves for the file name
    // looked up and for the library found. A caller that still needs the name afterwards should
    // keep its own copy.
    virtual HRESULT findSymbolLibByFileName(QString &symbolLib, HRESULT &RetValue) = 0;
    virtual HRESULT findStyleLibByFileName(QString &StyleLib, HRESULT &RetValue) = 0;
    virtual HRESULT findStyleLibsInStyleTrf(qint32 Flags, const ComPtr<IMRStyleTransferItem> &StyleTrf,
                                            qint32 &Count, OleVariant &styleLibs, HRESULT &RetValue) = 0;

    // ---- the aerial working mode
    virtual HRESULT setAeroMirelByDialog(HRESULT &RetValue) = 0;
    // The settings of this mode are separate get and put pairs with no common call that applies
    // them together. A client that changes several of them passes through states in which some are
    // new and some are still old.
    virtual HRESULT get_aeroMirelProjectsFolder(QString &Value) = 0;
    virtual HRESULT put_aeroMirelProjectsFolder(const QString &Value) = 0;
    virtual HRESULT get_aeroMirelDefaultCS(qint32 &Value) = 0;
    virtual HRESULT put_aeroMirelDefaultCS(qint32 Value) = 0;
    virtual HRESULT get_aeroMirelProjectName(QString &Value) = 0;
    virtual HRESULT put_aeroMirelProjectName(const QString &Value) = 0;
    virtual HRESULT get_aeroMirelTransparency(qint32 &Value) = 0;
    virtual HRESULT put_aeroMirelTransparency(qint32 Value) = 0;
    virtual HRESULT get_aeroMirelEditWidth(qint32 &Value) = 0;
    virtual HRESULT put_aeroMirelEditWidth(qint32 Value) = 0;
    virtual HRESULT get_aeroMirel3DData(qint32 &Value) = 0;
    virtual HRESULT put_aeroMirel3DData(qint32 Value) = 0;
    virtual HRESULT get_aeroMirelPointsSymbol(qint32 &Value) = 0;
    virtual HRESULT put_aeroMirelPointsSymbol(qint32 Value) = 0;
    virtual HRESULT get_aeroMirelPointsColor(qint32 &Value) = 0;
    virtual HRESULT put_aeroMirelPointsColor(qint32 Value) = 0;
    virtual HRESULT get_aeroMirelLinesSymbol(qint32 &Value) = 0;
    virtual HRESULT put_aeroMirelLinesSymbol(qint32 Value) = 0;
    virtual HRESULT get_aeroMirelLinesColor(qint32 &Value) = 0;
    virtual HRESULT put_aeroMirelLinesColor(qint32 Value) = 0;
    virtual HRESULT get_aeroMirelAreasSymbol(qint32 &Value) = 0;
    virtual HRESULT put_aeroMirelAreasSymbol(qint32 Value) = 0;
    virtual HRESULT get_aeroMirelAreasColor(qint32 &Value) = 0;
    virtual HRESULT put_aeroMirelAreasColor(qint32 Value) = 0;

    // ---- editing panels and edit objects
    virtual HRESULT get_visibleSnapParamsWindow(qint32 &Value) = 0;
    virtual HRESULT put_visibleSnapParamsWindow(qint32 Value) = 0;
    // Lineparams is written with a small p here and in the put member, but LineParams in
    // invertVisibleCreateLineParamsWindow. C++ names are case-sensitive, so the overriding class
    // has to repeat each spelling exactly.
    virtual HRESULT get_visibleCreateLineparamsWindow(qint32 &Value) = 0;
    virtual HRESULT put_visibleCreateLineparamsWindow(qint32 Value) = 0;
    virtual HRESULT get_visibleEditParamsWindow(qint32 &Value) = 0;
    virtual HRESULT put_visibleEditParamsWindow(qint32 Value) = 0;
    // The invert members depend on the present state, so two calls in a row cancel each other out.
    // To reach a known state whatever came before, use the put_ member, which names the state
    // wanted.
    virtual HRESULT invertVisibleSnapParamsWindow() = 0;
    virtual HRESULT invertVisibleCreateLineParamsWindow() = 0;
    virtual HRESULT invertVisibleEditParamsWindow() = 0;
    // The panels' 36-byte records (VT_ARRAY | VT_UI1).
    virtual HRESULT get_snapParams(OleVariant &Value) = 0;
    virtual HRESULT get_createLineParams(OleVariant &Value) = 0;
    virtual HRESULT readSnapParams(qint32 Flags, const OleVariant &snapParams) = 0;
    virtual HRESULT readCreateLineParams(qint32 Flags, const OleVariant &createLineParams) = 0;
    // No record is passed, unlike readSnapParams and readCreateLineParams, and the interface has
    // no get_ member for an edit-panel record either. Code that treats the three panels alike
    // needs a separate case for this one.
    virtual HRESULT readEditParams(qint32 Flags) = 0;
    virtual HRESULT setVisibleEditObject(qint32 ObjectType, const OleVariant &ShowMsg, qint32 &RetValue) = 0;
    // Not a drop-in extension of setVisibleEditObject: ObjectType is the first argument there and
    // the second here, after Flags. Both are qint32, so swapping them compiles without a word. The
    // message argument is absent here.
    virtual HRESULT setVisibleEditObjectEx(qint32 Flags, qint32 ObjectType, HRESULT &RetValue) = 0;
    virtual HRESULT startMeasureDistance() = 0;
    virtual HRESULT endMeasureDistance() = 0;
    // Posts "Mirel2001_CancelActiveCommand" to the application window (lParam Flags).
    virtual HRESULT cancelActiveCommand(qint32 Flags) = 0;

    // ---- categories and new objects by code
    virtual HRESULT get_visibleCategories(qint32 &Value) = 0;
    virtual HRESULT put_visibleCategories(qint32 Value) = 0;
    virtual HRESULT invertVisibleCategories() = 0;
    virtual HRESULT editCategories() = 0;
    virtual HRESULT reloadCategories() = 0;
    virtual HRESULT newPointByCode(qint32 Flags, HRESULT &RetValue) = 0;
    virtual HRESULT newLineByCode(qint32 Flags, HRESULT &RetValue) = 0;
    virtual HRESULT newAreaByCode(qint32 Flags, HRESULT &RetValue) = 0;
    virtual HRESULT newTextByCode(qint32 Flags, HRESULT &RetValue) = 0;
    virtual HRESULT newObjectByCode(qint32 Flags, HRESULT &RetValue) = 0;
    // An existing object is described by its table number, colour and symbol, while
    // layerNameForNewObject needs just the geometry. In both the name comes back in layerName, to
    // be read after RetValue has been tested.
    virtual HRESULT layerNameForExistsObject(qint32 Flags, qint32 cacheTableID, qint32 Color, qint32 Symbol,
                                             QString &layerName, HRESULT &RetValue) = 0;
    virtual HRESULT layerNameForNewObject(qint32 Flags, qint32 Geometry, QString &layerName, HRESULT &RetValue) = 0;

    // ---- named expressions (Flags bit 0: the project's second list)
    virtual HRESULT getExpressionText(qint32 Flags, const QString &ExpressionName, QString &ExpressionText,
                                      HRESULT &RetValue) = 0;
    // Bit 0 is tested apart from the rest of Flags: 0 and 2 leave the project's first list
    // selected, 1 and 3 select the second. Expression is what goes in; ExpressionText and
    // ExpressionName are what comes back.
    virtual HRESULT showExpressList(qint32 Flags, qint32 ParentWindow, const OleVariant &Table,
                                    const QString &Expression, QString &ExpressionText, QString &ExpressionName,
                                    HRESULT &RetValue) = 0;
    // The three showExpressList members differ in how the table behind the expression is named: a
    // variant, an external table object, or a model name with a node number. The parameters before
    // and after that part keep the same order, so a change to the shared ones belongs in all
    // three.
    virtual HRESULT showExpressListForExtTable(qint32 Flags, qint32 ParentWindow,
                                               const ComPtr<IUnknown> &ExternalTable, const QString &Expression,
                                               QString &ExpressionText, QString &ExpressionName,
                                               HRESULT &RetValue) = 0;
    virtual HRESULT showExpressListForModel(qint32 Flags, qint32 ParentWindow, const QString &ModelName,
                                            qint32 ModelNode, const QString &Expression, QString &ExpressionText,
                                            QString &ExpressionName, HRESULT &RetValue) = 0;

    // ---- commands, shortcuts and toolbars (the project's actions; E_UNEXPECTED without a project)
    virtual HRESULT commandNameByShortcut(qint32 Flags, qint32 shift, qint32 key, QString &commandName,
                                          HRESULT &RetValue) = 0;
    // The reverse of commandNameByShortcut: there shift and key are given and the command name is
    // the result, here the name is given and both numbers are results. They belong together, since
    // key alone does not identify a combination that also uses shift keys.
    virtual HRESULT shortcutForCommand(qint32 Flags, const QString &command, qint32 &shift, qint32 &key,
                                       HRESULT &RetValue) = 0;
    virtual HRESULT startHookShortcuts(qint32 Flags, HRESULT &RetValue) = 0;
    virtual HRESULT stopHookShortcuts(qint32 Flags, HRESULT &RetValue) = 0;
    virtual HRESULT editShortCuts() = 0;
    virtual HRESULT actionOptionsByDialog() = 0;
    virtual HRESULT editUserToolbar() = 0;
    virtual HRESULT saveToolBarsToRegistry() = 0;
    virtual HRESULT loadToolBarsFromRegistry() = 0;
    // The spelling Toobars is part of the member's name and must be the same in the interface and
    // in the class. The import member next to it is spelled Toolbars, so one name cannot be
    // derived from the other by replacing the verb.
    virtual HRESULT exportToobarsPosition(HRESULT &RetValue) = 0;
    virtual HRESULT importToolbarsPosition(HRESULT &RetValue) = 0;
};

// The automation application object. The members of IWindow are answered on the main form.
class TMirel32 : public TWindow, public IMirel32, public IMRKernelClient {
public:
    // The field initialisers leave the link empty, so a new object does not yet reach any
    // application. It becomes useful after SetApplication, which initAfterCreate brings about for
    // objects that a client made.
    TMirel32();
    // Returns a reference to a factory, so the caller neither owns nor deletes it. An object
    // obtained from a factory still has to be linked before its application members work.
    static TAutoObjectFactory &ClassFactory();

    // The way to read the link: the answer is nil both when nothing was linked and when the linked
    // object has been destroyed. Code in this class should ask here instead of using FApplication,
    // whose address stays unchanged after the destruction. Within SetApplication the parameter of
    // the same name hides this method.
    IAutomationHost *Application() const;
    // Links the internal application object: its window (the main form) through SetWindow, then the object
    // itself. Nil unlinks.
    void SetApplication(IAutomationHost *Application);

    // ---- the main window and its child windows
    HRESULT close() override;
    HRESULT maximize() override;
    HRESULT minimize() override;
    HRESULT restore() override;
    HRESULT arrangeIcons() override;
    HRESULT cascade() override;
    HRESULT tileHorizontal() override;
    HRESULT tileVertical() override;
    HRESULT bringToFront() override;
    HRESULT updateMDIChild() override;
    HRESULT selectWindowByDialog() override;
    HRESULT closeAllWindows() override;
    HRESULT fullScreen(qint32 Flags) override;
    HRESULT get_showedFullScreen(qint32 &Value) override;
    HRESULT fullScreenOptions() override;
    HRESULT get_handle(qint32 &Value) override;
    HRESULT get_mainWindowHandle(qint32 &Value) override;
    HRESULT get_activeControl(qint32 &Value) override;
    HRESULT get_Hint(ComPtr<IHint> &Value) override;

    // ---- the objects the application hands out (each with an added reference)
    HRESULT get_MapWindows(ComPtr<IMapWindows> &Value) override;
    HRESULT get_databaseWindows(ComPtr<IDBWindows> &Value) override;
    HRESULT get_dataTree(ComPtr<IMRDataTree> &Value) override;
    // Having no project is a success with a nil Value, not a failure. A client therefore has to
    // test the pointer as well as the HRESULT before it calls anything on the project.
    HRESULT get_currentProject(ComPtr<IMRProject> &Value) override;
    HRESULT get_options(ComPtr<IMR32Options> &Value) override;
    HRESULT get_colorTransfers(ComPtr<IMRColorTransfers> &Value) override;
    HRESULT get_styleTransfers(ComPtr<IMRStyleTransfers> &Value) override;
    HRESULT get_symbolTransfers(ComPtr<IMRSymbolTransfers> &Value) override;
    HRESULT get_styleLibs(ComPtr<IMRStyleLibs> &Value) override;
    HRESULT get_substPathManager(ComPtr<IUnknown> &Value) override;
    HRESULT get_mirelKernel(ComPtr<IUnknown> &Value) override;
    HRESULT get_connections(ComPtr<IUnknown> &Value) override;
    HRESULT get_models(ComPtr<IUnknown> &Value) override;
    HRESULT put_models(const ComPtr<IUnknown> &Value) override;
    HRESULT get_GPS(ComPtr<IUnknown> &Value) override;
    HRESULT get_rasterMgr(OleVariant &Value) override;
    HRESULT put_rasterMgr(const OleVariant &Value) override;
    HRESULT updateObject(qint32 Index) override;
    HRESULT get_language(qint32 &Value) override;

    // ---- project and data
    HRESULT openProject(const QString &ProjectName, HRESULT &RetValue) override;
    HRESULT newProject() override;
    HRESULT newProjectByDefaultTemplate() override;
    HRESULT newProjectByTemplate(const QString &Template) override;
    HRESULT getTemplateByDialog(QString &RetValue) override;
    HRESULT showTemplatesWindow() override;
    HRESULT closeCurrentProject() override;
    HRESULT clearObjects() override;
    HRESULT get_canClose(qint32 &Value) override;
    HRESULT put_canClose(qint32 Value) override;
    HRESULT get_closeMode(qint32 &Value) override;
    HRESULT put_closeMode(qint32 Value) override;
    HRESULT get_readyForEdit(qint32 &Value) override;
    HRESULT get_dataWithPossiblyLostTables(qint32 &Value) override;
    // openProject posts its work and returns before the project is open, and its RetValue of 0
    // does not say otherwise. A client that needs the project waits until this property is no
    // longer 1 and then checks get_currentProject, which also shows whether a project is there at
    // all.
    HRESULT get_mirelBusy(qint32 &Value) override;
    HRESULT get_sendOnIdleEvent(qint32 &Value) override;
    HRESULT put_sendOnIdleEvent(qint32 Value) override;
    HRESULT beginAutoSave() override;
    HRESULT endAutoSave() override;
    HRESULT clearCacheMemory(HRESULT &RetValue) override;
    HRESULT get_defaultCSID(qint32 &Value) override;
    HRESULT put_defaultCSID(qint32 Value) override;
    HRESULT get_defaultCSIDForRasters(qint32 &Value) override;
    HRESULT put_defaultCSIDForRasters(qint32 Value) override;
    HRESULT get_usedCSs(OleVariant &Value) override;
    HRESULT openAndShowMirelBlock(const QString &BlockPath, HRESULT &RetValue) override;
    HRESULT openAndShowOpenGISMDB(const QString &MDBPath, HRESULT &RetValue) override;
    HRESULT openAndShowMirelBlocksEx(qint32 Flags, const OleVariant &Blocks, HRESULT &RetValue) override;
    HRESULT openAndShowRastersEx(qint32 Flags, const OleVariant &Rasters, HRESULT &RetValue) override;
    // RetValue 1 means success here, while for members that follow the common rule 1 means refused
    // or not found. A helper that treats 0 as done would report a finished call as a refusal, so
    // this member needs its own test.
    HRESULT openAndShowDPBlocks(qint32 Flags, const OleVariant &Blocks, const QString &DataPath,
                                        HRESULT &RetValue) override;
    HRESULT isOpenAndVisibleBlock(qint32 Flags, const QString &path, HRESULT &RetValue) override;
    HRESULT openSymbolLibFromBlock(qint32 Flags, const QString &lib, const QString &block,
                                           HRESULT &RetValue) override;
    HRESULT saveSymbolLibToBlock(qint32 Flags, const QString &lib, const QString &block, HRESULT &RetValue) override;
    HRESULT getValidFolderForRasters(QString &RetValue) override;
    HRESULT addWFSDataByDialog(HRESULT &RetValue) override;
    HRESULT getWFSParams(QString &url, QString &userID, QString &password, HRESULT &RetValue) override;
    HRESULT infoAboutObject(const OleVariant &AbsBmk) override;

    // ---- start, version and command line
    HRESULT initAfterCreate() override;
    HRESULT get_cmdLine(QString &Value) override;
    // The result is a QString, so WithRetValue, which fills an HRESULT, does not fit this member.
    // Absence shows up as DefaultValue and in no other way: a parameter whose actual value equals
    // the default looks the same as a missing one. A caller that must tell them apart passes a
    // default that cannot occur as a value.
    HRESULT getCmdLineParamValue(const QString &ParamName, const QString &DefaultValue, QString &RetValue) override;
    HRESULT get_version(QString &Value) override;
    HRESULT getVersion(qint32 &MajorVersion, qint32 &MinorVersion, qint32 &Release, qint32 &Build) override;
    HRESULT get_version100(qint32 &Value) override;
    HRESULT findNewVersion(qint32 Flags) override;
    HRESULT get_lastActionHelpID(qint32 &Value) override;
    HRESULT get_debugProperty(HRESULT &Value) override;
    HRESULT put_debugProperty(HRESULT Value) override;
    HRESULT debugMethod(const OleVariant &par1, HRESULT &RetValue) override;

    // ---- tool windows, dialogs, messages and clients
    HRESULT showColorTransfersWindow() override;
    HRESULT showSymbolLibsWindow() override;
    HRESULT showSymbolTransfersWindow() override;
    HRESULT showStyleLibsWindow() override;
    HRESULT showStyleTransfersWindow() override;
    HRESULT showViewPortsList() override;
    HRESULT showKDGList(HRESULT &RetValue) override;
    HRESULT showEventViewer() override;
    HRESULT showAboutDlg() override;
    HRESULT showMirelInfoDlg(HRESULT &RetValue) override;
    HRESULT showMessageWindow() override;
    HRESULT get_visibleMessageWindow(OleVariant &Value) override;
    HRESULT put_visibleMessageWindow(const OleVariant &Value) override;
    HRESULT ShowMsg(qint32 MsgType, qint32 ViewStyle, const QString &Text, const QString &caption,
                    const QString &MoreText, qint32 &RetValue) override;
    HRESULT helpContentTable() override;
    HRESULT helpIndexTable() override;
    // The variant's type is checked, not just its number. A small whole number in a script often
    // arrives as the 16-bit VT_I2, which is not among the accepted types and gives RetValue
    // E_INVALIDARG; the client has to convert it to a 32-bit integer first.
    HRESULT registerUserClient(const OleVariant &userClient, HRESULT &RetValue) override;
    HRESULT unregisterUserClient(const OleVariant &userClient, HRESULT &RetValue) override;
    HRESULT createMirelPellin() override;
    HRESULT destroyMirelPellin() override;
    HRESULT get_assignedMirelPellin(qint32 &Value) override;
    HRESULT createCartoConnector(HRESULT &RetValue) override;
    HRESULT destroyCartoConnector(HRESULT &RetValue) override;
    HRESULT get_assignedCartoConnector(qint32 &Value) override;
    HRESULT get_virtualKeyboardAvailable(qint32 &Value) override;
    HRESULT getVirtKeyboardText(QString &Text, HRESULT &Value) override;

    // ---- default colours and symbols, symbology dialogs and drawing
    HRESULT get_areaColor(qint32 &Value) override;
    HRESULT put_areaColor(qint32 Value) override;
    HRESULT get_areaSymbol(qint32 &Value) override;
    HRESULT put_areaSymbol(qint32 Value) override;
    HRESULT get_lineColor(qint32 &Value) override;
    HRESULT put_lineColor(qint32 Value) override;
    HRESULT get_lineSymbol(qint32 &Value) override;
    HRESULT put_lineSymbol(qint32 Value) override;
    HRESULT get_pointColor(qint32 &Value) override;
    HRESULT put_pointColor(qint32 Value) override;
    HRESULT get_pointSymbol(qint32 &Value) override;
    HRESULT put_pointSymbol(qint32 Value) override;
    // The order is point, line, area, whereas the single properties are declared area first. With
    // pointColor 255, lineColor 0 and areaColor 65280 the array holds 255, 0, 65280, 0. The last
    // element is a fixed 0, and the border and ref colours are not in the array.
    HRESULT get_objectsColors(OleVariant &Value) override;
    HRESULT get_objectsSymbols(OleVariant &Value) override;
    HRESULT get_areaScale(double &Value) override;
    HRESULT put_areaScale(double Value) override;
    HRESULT get_lineScale(double &Value) override;
    HRESULT put_lineScale(double Value) override;
    HRESULT get_pointScale(double &Value) override;
    HRESULT put_pointScale(double Value) override;
    HRESULT get_borderScale(double &Value) override;
    HRESULT put_borderScale(double Value) override;
    HRESULT get_borderColor(qint32 &Value) override;
    HRESULT put_borderColor(qint32 Value) override;
    HRESULT get_borderSymbol(qint32 &Value) override;
    HRESULT put_borderSymbol(qint32 Value) override;
    HRESULT get_refColor(qint32 &Value) override;
    HRESULT put_refColor(qint32 Value) override;
    HRESULT get_refSymbol(qint32 &Value) override;
    HRESULT put_refSymbol(qint32 Value) override;
    HRESULT get_newDataTree(qint32 &Value) override;
    // A dialog the user cancels is a successful call with RetValue 0. The sense is the opposite of
    // the outcome codes, where 0 means done, so the three ...ByDialog members for the defaults
    // must be tested for 1.
    HRESULT setDefaultPointByDialog(qint32 &RetValue) override;
    HRESULT setDefaultLineByDialog(qint32 &RetValue) override;
    HRESULT setDefaultAreaByDialog(qint32 &RetValue) override;
    // The variant's type decides how symLib is read. The number 7 as VT_I4 is taken as an index or
    // id, while the text "7" as VT_BSTR is taken as a path, name or file name. The same holds for
    // the line and point members.
    HRESULT setDefaultAreaSymbol(qint32 Flags, qint32 Symbol, const OleVariant &symLib, HRESULT &RetValue) override;
    HRESULT setDefaultLineSymbol(qint32 Flags, qint32 Symbol, const OleVariant &symLib, HRESULT &RetValue) override;
    HRESULT setDefaultPointSymbol(qint32 Flags, qint32 Symbol, const OleVariant &symLib, HRESULT &RetValue) override;
    HRESULT setDefaultTextStyle(qint32 Flags, qint32 Style, const OleVariant &StyleLib, HRESULT &RetValue) override;
    HRESULT getColorByDialog(qint32 Flags, qint32 handle, qint32 &Color, HRESULT &RetValue) override;
    HRESULT getColorSymbolByDialog(qint32 Flags, qint32 handle, qint32 Geometry, qint32 &Color,
                                   qint32 &Symbol, HRESULT &RetValue) override;
    HRESULT getColorSymbolByDialog10(qint32 Flags, qint32 handle, qint32 Geometry, qint32 &Color,
                                     qint32 &Symbol, double &symbolScale, qint32 &borderColor,
                                     qint32 &borderSymbol, double &borderScale, HRESULT &RetValue) override;
    HRESULT getTextStyleByDlg(qint32 Flags, QString &StyleLib, qint32 &Style, QString &StyleName,
                              ComPtr<IUnknown> &StyleLibObj, HRESULT &RetValue) override;
    // The handle has to come from this process, so a client running in another process cannot pass
    // a device context of its own. A handle that is not known is reported in RetValue while the
    // call answers S_OK, so nothing being drawn is not visible from the HRESULT.
    HRESULT drawSymbol(qint32 Flags, qint32 Geometry, qint32 DC, qint32 width, qint32 height, qint32 Symbol,
                       qint32 Color, HRESULT &RetValue) override;
    HRESULT drawTextStyle(qint32 Flags, qint32 DC, const QString &StyleLib, qint32 Style,
                          const QString &Text, HRESULT &RetValue) override;
    HRESULT getSymbolImages(qint32 Flags, qint32 Geometry, qint32 symbolID, qint32 &imageList,
                            qint32 &width, qint32 &height, OleVariant &symbolIDs, HRESULT &RetValue) override;
    HRESULT findSymbolLibByFileName(QString &symbolLib, HRESULT &RetValue) override;
    HRESULT findStyleLibByFileName(QString &StyleLib, HRESULT &RetValue) override;
    // StyleTrf is an object the caller already holds, passed by constant reference, so the pointer
    // itself is not replaced. The results are Count and the variant styleLibs; test RetValue
    // before using either.
    HRESULT findStyleLibsInStyleTrf(qint32 Flags, const ComPtr<IMRStyleTransferItem> &StyleTrf,
                                    qint32 &Count, OleVariant &styleLibs, HRESULT &RetValue) override;

    // ---- the aerial working mode
    HRESULT setAeroMirelByDialog(HRESULT &RetValue) override;
    HRESULT get_aeroMirelProjectsFolder(QString &Value) override;
    HRESULT put_aeroMirelProjectsFolder(const QString &Value) override;
    HRESULT get_aeroMirelDefaultCS(qint32 &Value) override;
    HRESULT put_aeroMirelDefaultCS(qint32 Value) override;
    HRESULT get_aeroMirelProjectName(QString &Value) override;
    HRESULT put_aeroMirelProjectName(const QString &Value) override;
    HRESULT get_aeroMirelTransparency(qint32 &Value) override;
    HRESULT put_aeroMirelTransparency(qint32 Value) override;
    HRESULT get_aeroMirelEditWidth(qint32 &Value) override;
    HRESULT put_aeroMirelEditWidth(qint32 Value) override;
    HRESULT get_aeroMirel3DData(qint32 &Value) override;
    HRESULT put_aeroMirel3DData(qint32 Value) override;
    HRESULT get_aeroMirelPointsSymbol(qint32 &Value) override;
    HRESULT put_aeroMirelPointsSymbol(qint32 Value) override;
    HRESULT get_aeroMirelPointsColor(qint32 &Value) override;
    HRESULT put_aeroMirelPointsColor(qint32 Value) override;
    HRESULT get_aeroMirelLinesSymbol(qint32 &Value) override;
    HRESULT put_aeroMirelLinesSymbol(qint32 Value) override;
    HRESULT get_aeroMirelLinesColor(qint32 &Value) override;
    HRESULT put_aeroMirelLinesColor(qint32 Value) override;
    HRESULT get_aeroMirelAreasSymbol(qint32 &Value) override;
    HRESULT put_aeroMirelAreasSymbol(qint32 Value) override;
    HRESULT get_aeroMirelAreasColor(qint32 &Value) override;
    HRESULT put_aeroMirelAreasColor(qint32 Value) override;

    // ---- editing panels and edit objects
    HRESULT get_visibleSnapParamsWindow(qint32 &Value) override;
    HRESULT put_visibleSnapParamsWindow(qint32 Value) override;
    HRESULT get_visibleCreateLineparamsWindow(qint32 &Value) override;
    HRESULT put_visibleCreateLineparamsWindow(qint32 Value) override;
    HRESULT get_visibleEditParamsWindow(qint32 &Value) override;
    HRESULT put_visibleEditParamsWindow(qint32 Value) override;
    HRESULT invertVisibleSnapParamsWindow() override;
    HRESULT invertVisibleCreateLineParamsWindow() override;
    HRESULT invertVisibleEditParamsWindow() override;
    // The object has both get_snapParams, for automation clients, and snapParams, for the kernel.
    // They are separate virtual functions of separate interfaces, so changing one does not change
    // what the other returns; the line-creation panel has the same pair.
    HRESULT get_snapParams(OleVariant &Value) override;
    HRESULT get_createLineParams(OleVariant &Value) override;
    // Inside this member the parameter snapParams hides the member function snapParams declared
    // further down. The bare name means the record that was passed in; the function would need
    // this-> in front. readCreateLineParams has the same overlap with createLineParams.
    HRESULT readSnapParams(qint32 Flags, const OleVariant &snapParams) override;
    HRESULT readCreateLineParams(qint32 Flags, const OleVariant &createLineParams) override;
    HRESULT readEditParams(qint32 Flags) override;
    // The parameter ShowMsg hides the member function ShowMsg within this body. Code here that
    // wants to put up a message through that member has to write this->ShowMsg.
    HRESULT setVisibleEditObject(qint32 ObjectType, const OleVariant &ShowMsg, qint32 &RetValue) override;
    HRESULT setVisibleEditObjectEx(qint32 Flags, qint32 ObjectType, HRESULT &RetValue) override;
    HRESULT startMeasureDistance() override;
    HRESULT endMeasureDistance() override;
    // The request is posted, so it takes effect when the application's message loop reaches it,
    // not before this call returns. The command may still be active right afterwards, and S_OK
    // does not tell whether there was one to cancel.
    HRESULT cancelActiveCommand(qint32 Flags) override;

    // ---- categories and new objects by code
    HRESULT get_visibleCategories(qint32 &Value) override;
    HRESULT put_visibleCategories(qint32 Value) override;
    HRESULT invertVisibleCategories() override;
    HRESULT editCategories() override;
    HRESULT reloadCategories() override;
    HRESULT newPointByCode(qint32 Flags, HRESULT &RetValue) override;
    HRESULT newLineByCode(qint32 Flags, HRESULT &RetValue) override;
    HRESULT newAreaByCode(qint32 Flags, HRESULT &RetValue) override;
    HRESULT newTextByCode(qint32 Flags, HRESULT &RetValue) override;
    HRESULT newObjectByCode(qint32 Flags, HRESULT &RetValue) override;
    HRESULT layerNameForExistsObject(qint32 Flags, qint32 cacheTableID, qint32 Color, qint32 Symbol,
                                     QString &layerName, HRESULT &RetValue) override;
    HRESULT layerNameForNewObject(qint32 Flags, qint32 Geometry, QString &layerName, HRESULT &RetValue) override;

    // ---- named expressions (Flags bit 0: the project's second list)
    HRESULT getExpressionText(qint32 Flags, const QString &ExpressionName, QString &ExpressionText,
                                      HRESULT &RetValue) override;
    HRESULT showExpressList(qint32 Flags, qint32 ParentWindow, const OleVariant &Table,
                            const QString &Expression, QString &ExpressionText, QString &ExpressionName,
                                    HRESULT &RetValue) override;
    HRESULT showExpressListForExtTable(qint32 Flags, qint32 ParentWindow,
                                       const ComPtr<IUnknown> &ExternalTable, const QString &Expression,
                                       QString &ExpressionText, QString &ExpressionName,
                                               HRESULT &RetValue) override;
    HRESULT showExpressListForModel(qint32 Flags, qint32 ParentWindow, const QString &ModelName,
                                    qint32 ModelNode, const QString &Expression, QString &ExpressionText,
                                    QString &ExpressionName, HRESULT &RetValue) override;

    // ---- commands, shortcuts and toolbars (the project's actions; E_UNEXPECTED without a project)
    HRESULT commandNameByShortcut(qint32 Flags, qint32 shift, qint32 key, QString &commandName,
                                          HRESULT &RetValue) override;
    HRESULT shortcutForCommand(qint32 Flags, const QString &command, qint32 &shift, qint32 &key,
                                       HRESULT &RetValue) override;
    HRESULT startHookShortcuts(qint32 Flags, HRESULT &RetValue) override;
    HRESULT stopHookShortcuts(qint32 Flags, HRESULT &RetValue) override;
    HRESULT editShortCuts() override;
    HRESULT actionOptionsByDialog() override;
    HRESULT editUserToolbar() override;
    HRESULT saveToolBarsToRegistry() override;
    HRESULT loadToolBarsFromRegistry() override;
    HRESULT exportToobarsPosition(HRESULT &RetValue) override;
    HRESULT importToolbarsPosition(HRESULT &RetValue) override;

    // What the kernel asks of the application.
    HRESULT projectCanCloseQuery(bool &close, bool &save) override;
    // Two answers come back: the HRESULT says whether the request could be carried out, and saved
    // says whether the project was saved. The kernel has to read both. In projectCanCloseQuery
    // above, the parameter close likewise hides the member function close().
    HRESULT saveProject(bool &saved) override;
    // Takes a bool from the kernel, while put_canClose takes a qint32 from automation clients.
    // They belong to different interfaces, so a change in the meaning of one has to be considered
    // for the other as well.
    HRESULT setProjectCanClose(bool canClose) override;
    // The snap panel's and the line-creation panel's values as the editing server reads them when they change.
    HRESULT snapParams(OleVariant &record) override;
    // Shares its base name with get_createLineParams but is called through IMRKernelClient. The
    // record is a variant that the callee fills, so the reader must check the HRESULT before
    // unpacking it.
    HRESULT createLineParams(OleVariant &record) override;
    // The default colours and symbols of new points, lines and areas, which new objects take.
    HRESULT objectsColors(OleVariant &colors) override;
    // The kernel-side counterpart of get_objectsSymbols. New objects take their symbols from this
    // answer, so a mistake in the order of the elements would give points, lines or areas each
    // other's symbols.
    HRESULT objectsSymbols(OleVariant &symbols) override;
    // "Set for edit": the data item selected in the data manager's list becomes the edited one; result 0 when it is.
    HRESULT editSelectedInList(qint32 &result) override;
    // source is the input, key and caption are results. There is no separate result number as in
    // editSelectedInList, so the HRESULT is what tells the kernel whether the two strings can be
    // used.
    HRESULT attributeTableSource(qint32 source, QString &key, QString &caption) override;

    // An override, so a call made through a base class gets the binding of TMirel32. The pointer
    // leads to constant data: the caller can read the binding but not change it through this
    // pointer.
    const TDispatchBinding *DispatchBinding() const override;

private:
    // Nil once the application object is gone (FApplicationObject, the same object, tells), also for objects a
    // client linked by initAfterCreate.
    IAutomationHost *FApplication = nullptr;
    // Watches the same object as FApplication. Two fields are needed because QPointer tracks a
    // QObject, while the calls go through the IAutomationHost interface. When the object is
    // destroyed this one becomes null by itself, but FApplication keeps the old address, so the
    // pair must be set and cleared together and this field tested before the other is used.
    QPointer<QObject> FApplicationObject;

    // Runs Body with the linked application; E_UNEXPECTED without one.
    template<class F> HRESULT WithApplication(F &&Body)
    {
        // Need runs inside Guard and before Body, because an argument is evaluated before the
        // call. A missing application therefore ends as the guard's failure code and Body is not
        // entered, so Body needs no null test of its own. Whatever Body returns is dropped; a
        // member that has an outcome to report uses WithRetValue or writes its result through a
        // captured reference.
        return Guard([&] { Body(Need(Application())); });
    }
    // A member with a trailing RetValue: RetValue is what Body returns; S_OK, or the failure of the guard.
    template<class F> HRESULT WithRetValue(HRESULT &RetValue, F &&Body)
    {
        // RetValue is assigned after Body has returned normally. If Body returns 1, the client
        // sees S_OK with RetValue 1; if no application is linked, it sees E_UNEXPECTED and
        // RetValue keeps what it held before, so a 7 stays 7. A member that promises a defined
        // RetValue on failure too must set it before calling this.
        return Guard([&] { RetValue = Body(Need(Application())); });
    }
};

// The process-wide reference to the automation application object (CreateApplicationObjects sets it).
extern ComPtr<IMirel32> AppAutomation;
