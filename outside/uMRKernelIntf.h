// The kernel server (`IMirelKernel`, created by the ProgID "MRKernel.TMirelKernel") and its sub-objects.
//
// Conventions of these interfaces:
// - An operation that returns HRESULT reports a failed call by a failure code; the callers check it (OleCheck)
//   and raise.
// - Property-container and substitute-path operations that report a status return it (0 = success); a failure
//   of the call itself raises EOleError.
// - Plain getters answer directly. Sub-object accessors answer an empty pointer when the sub-object is missing.
// - Events are delivered synchronously, inside the call that raised them; handlers may call back into the kernel.
#pragma once

#include "outside/uMRDataMgrIntf.h"
#include "outside/uMREventIntf.h"
#include "outside/uMRLanguageIntf.h"
#include "outside/uXMLMirelIntf.h"
#include "platform/uComObj.h"
#include "platform/uOleVariant.h"
#include "platform/uRegistry.h"
#include "platform/uTypes.h"

#include <QDomDocument>
#include <QDomElement>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class QPainter;

// ---------------------------------------------------------------------------------------------------------------
// Substitute paths: names that stand for folders ("_ExeFolder", "_ProjectFolder", "_WorkingDirectory" ...), so
// that paths written into files survive moving the folder. A stored path begins with the name between two '%'
// ("%_ProjectFolder%/data/roads.shp"); expanding it puts the folder in place of the name. Names compare without
// regard to case; entries keep the order in which they were added.

constexpr qint32 SUBSTPATH_FLAG_PREFERPROJECTFOLDER = 1; // flags bit 0: "_ProjectFolder" wins when it matches

class ISubstPathManager : public virtual IUnknown {
public:
    // Sets the folder of a name, adding the name at the end when it is new. E_INVALIDARG for an empty name or a
    // name holding '%', '/' or '\'.
    virtual HRESULT registerPath(const QString &name, const QString &folder) = 0;
    // Removes the entry; E_INVALIDARG for an index out of range.
    virtual HRESULT deletePath(qint32 index) = 0;
    virtual void clear() = 0;
    virtual qint32 count() = 0;
    virtual QString name(qint32 index) = 0;   // "" out of range
    virtual QString folder(qint32 index) = 0; // "" out of range
    // The index of a name (-1 when absent) and the status 0.
    virtual qint32 indexOfName(const QString &name, qint32 &index) = 0;
    // Sets the folder of an entry; status 1 when the index is out of range.
    virtual qint32 setPath(qint32 index, const QString &folder) = 0;
    virtual qint32 flags() = 0;
    virtual void setFlags(qint32 flags) = 0;

    // A full path in its stored form: the longest registered folder that holds the path is replaced by its name
    // (with SUBSTPATH_FLAG_PREFERPROJECTFOLDER, "_ProjectFolder" whenever it holds the path). A path under no
    // registered folder comes back unchanged (with '/' separators).
    virtual QString substitutePath(const QString &path) = 0;
    // A stored form back to a full path. An unknown name and a text without a name come back unchanged (with '/'
    // separators).
    virtual QString expandPath(const QString &stored) = 0;
    // The same against a base file: a path under the base file's folder that no name covers is stored relative to
    // that folder; a relative stored path that names an existing file beside the base file expands to that file.
    virtual QString substitutePathEx(const QString &path, const QString &baseFile) = 0;
    virtual QString expandPathEx(const QString &stored, const QString &baseFile) = 0;
    // While a name is held back, substitution passes over it (expansion still knows it): a writer whose stored
    // form of that name would not reopen to the same folder stores such paths through other names or as they
    // are. Answers whether the name was held back before, so that nested callers restore it.
    virtual bool holdBackName(const QString &name, bool holdBack) = 0;

    // Adds the names stored under the key that are not known yet (the folder of a known name is kept), and the
    // flags when stored. A missing key loads nothing and succeeds.
    virtual HRESULT loadFromRegistry(HKEY root, const QString &key) = 0;
    // Replaces the key's content by every entry in order and the flags. The names the kernel registers itself
    // at start ("_ExeFolder", "_MirelNTFolder") are not written.
    virtual HRESULT saveToRegistry(HKEY root, const QString &key) = 0;
};

// Holds a name back from substitution for the guard's life and then restores what was before (nothing without a
// manager or when HoldBack is false).
class TSubstNameHoldBack {
public:
    TSubstNameHoldBack(ISubstPathManager *Paths, const QString &Name, bool HoldBack = true)
        : FPaths(HoldBack ? Paths : nullptr), FName(Name)
    {
        if (FPaths)
            FWas = FPaths->holdBackName(FName, true);
    }
    ~TSubstNameHoldBack()
    {
        if (FPaths)
            FPaths->holdBackName(FName, FWas);
    }
    TSubstNameHoldBack(const TSubstNameHoldBack &) = delete;
    TSubstNameHoldBack &operator=(const TSubstNameHoldBack &) = delete;

private:
    ISubstPathManager *FPaths;
    QString FName;
    bool FWas = false;
};

// ---------------------------------------------------------------------------------------------------------------
// Property container: a tree of keys addressed by "\"-separated paths ("Project\View\Rasters"); each key and each
// value carries a tag, a caption key (a language key between two '|': "|kd_DefaultCS|"), an icon name and a
// value-editor kind. Values are integers, texts or doubles. Keys are reached through handles: the root key's
// handle is fixed, every other handle comes from openKey or subKey and is given back with releaseKey.

enum : qint32 {
    PC_OK = 0,
    PC_NOTFOUND = 1,  // no key or value of that name / path
    PC_BADHANDLE = 2, // a handle that is not open
    PC_BADINDEX = 3,  // an index out of range
    PC_BADTYPE = 4,   // a value that cannot be read as the type asked for
    PC_BADNAME = 5,   // an empty name or path element
};

enum class TPropValueType { pvInteger, pvText, pvDouble };

struct TPropAttributes {
    QString Tag;
    QString Caption;
    QString Icon;
    qint32 Kind = 0;
    bool operator==(const TPropAttributes &) const = default;
};

class IPropCon : public virtual IUnknown {
public:
    // Statuses as above; "key" is a handle.
    virtual qint32 rootKey() = 0;
    // Opens the key of a path below the root (an empty path is the root); with create, missing keys are made.
    virtual qint32 openKey(const QString &path, bool create, qint32 &key) = 0;
    virtual qint32 releaseKey(qint32 key) = 0;
    virtual qint32 keyName(qint32 key, QString &name) = 0;
    virtual qint32 subKeyCount(qint32 key, qint32 &count) = 0;
    // A subkey's handle by index (a variant holding an integer) or by name (a variant holding a text).
    virtual qint32 subKey(qint32 key, const OleVariant &index, qint32 &subKey) = 0;
    virtual qint32 valueCount(qint32 key, qint32 &count) = 0;
    virtual qint32 valueName(qint32 key, qint32 index, QString &name) = 0;

    virtual qint32 getKeyAttributes(qint32 key, TPropAttributes &attributes) = 0;
    virtual qint32 setKeyAttributes(qint32 key, const TPropAttributes &attributes) = 0;
    virtual qint32 getValueAttributes(qint32 key, const QString &name, TPropAttributes &attributes) = 0;
    virtual qint32 setValueAttributes(qint32 key, const QString &name, const TPropAttributes &attributes) = 0;

    // Reads answer the default with status 0 when the value does not exist, and the default with PC_BADTYPE when
    // it cannot be converted (a text that is no number; numbers convert to texts with '.' as the separator).
    virtual qint32 readInteger(qint32 key, const QString &name, qint32 def, qint32 &value) = 0;
    virtual qint32 readText(qint32 key, const QString &name, const QString &def, QString &value) = 0;
    virtual qint32 readDouble(qint32 key, const QString &name, double def, double &value) = 0;
    // Writes create or replace the value, with its type and attributes.
    virtual qint32 writeInteger(qint32 key, const QString &name, qint32 value, const TPropAttributes &attributes) = 0;
    virtual qint32 writeText(qint32 key, const QString &name, const QString &value, const TPropAttributes &attributes) = 0;
    virtual qint32 writeDouble(qint32 key, const QString &name, double value, const TPropAttributes &attributes) = 0;
    virtual qint32 valueExists(qint32 key, const QString &name, bool &exists) = 0;
    virtual qint32 valueType(qint32 key, const QString &name, TPropValueType &type) = 0;
    virtual qint32 deleteValue(qint32 key, const QString &name) = 0;
    virtual qint32 deleteKey(const QString &path) = 0;

    // Set by every change of a key, value or attribute; cleared by the owner (after saving or loading).
    virtual bool changed() = 0;
    virtual void setChanged(bool changed) = 0;
    // Removes every key and value below the root (the root's attributes too); open handles become invalid.
    virtual void clear() = 0;
};

// The element the property container writes and reads through IXMLMirel.
inline const QString PROPCON_ELEMENT = QStringLiteral("Properties");

// ---------------------------------------------------------------------------------------------------------------
// Named-object store: entries of a name (an object path or a ProgID), a link text and a value.

class IMRObjects : public virtual IUnknown {
public:
    virtual qint32 count() = 0;
    // The index of the entry with this name and link (both compared without regard to case), -1 when absent.
    virtual qint32 indexOf(const QString &name, const QString &link) = 0;
    // DISP_E_BADINDEX for an index out of range.
    virtual HRESULT getValue(qint32 index, OleVariant &value) = 0;
    virtual HRESULT setValue(qint32 index, const OleVariant &value) = 0;
    virtual HRESULT getName(qint32 index, QString &name) = 0;
    virtual HRESULT getLink(qint32 index, QString &link) = 0;
    // Empties the value of the entry (the entry stays).
    virtual HRESULT clearValue(qint32 index) = 0;
    // Adds an entry (the kernel's configuration, outside servers); answers its index.
    virtual qint32 add(const QString &name, const QString &link, const OleVariant &value) = 0;
};

// ---------------------------------------------------------------------------------------------------------------
// Commands. The kernel runs the commands that the program and the tests register by name.

struct TKernelCommand {
    QString Name;
    // Command identifier (the command level it belongs to); -1 for none.
    qint32 ID = -1;
    // Runs the command with the word the caller passes; answers 0 on success, else an error number and a text.
    std::function<qint32(qint32 word, QString &errorText)> Execute;
    // States; unassigned: not checked, enabled.
    std::function<bool()> Checked;
    std::function<bool()> Enabled;
    // A command that stays active after it started (an editing mode) until it ends itself
    // (IMirelKernel::endActiveCommand), is cancelled or another such command starts.
    bool StaysActive = false;
    std::function<void()> Cancel;
};

class IMRCommandList : public virtual IUnknown {
public:
    virtual qint32 count() = 0;
    // The index of a command name (compared case-sensitively), -1 when unknown.
    virtual qint32 indexOf(const QString &name) = 0;
    virtual HRESULT getName(qint32 index, QString &name) = 0;
    virtual HRESULT getCommandId(qint32 index, qint32 &id) = 0;
};

class IMRCommandManager : public virtual IUnknown {
public:
    // Registers or replaces a command of that name; answers its index in the command list.
    virtual qint32 registerCommand(const TKernelCommand &command) = 0;
    virtual bool unregisterCommand(const QString &name) = 0;
    // Loads the project's "Commands" elements: each child "Command" with the attributes "Name" (required), "ID"
    // (command identifier) and "Run" (the registered command it runs; default: the same name) makes the name
    // known. Other children ("Standard" ...) are accepted and ignored.
    virtual HRESULT loadCommands(const QList<QDomElement> &elements) = 0;
    // The cancel operation of the registered window message (wParam, lParam passed on): cancels the active command.
    virtual HRESULT cancel(WPARAM wParam, LPARAM lParam) = 0;
    // Asks the commands to take up the program's automation objects afresh.
    virtual HRESULT refreshInterfaces() = 0;
};

class IMRCommandExecutor : public virtual IUnknown {
public:
    // Ends running commands; (0, 1) ends the active command, (-1, 1) every one.
    virtual HRESULT endCommands(qint32 which, qint32 flags) = 0;
};

// ---------------------------------------------------------------------------------------------------------------
// Window registries (map windows, attribute-table windows). A registry is an event source: it raises the window
// events below with the window's key (its handle) as the last argument.

enum : qint32 {
    MRWIN_EVENT_SKIPNEXTVIEW = 1,
    MRWIN_EVENT_FITALL = 2,
    MRWIN_EVENT_NEXTVIEW = 3,
    MRWIN_EVENT_PREVVIEW = 4,
    MRWIN_EVENT_REDRAW = 5,
};

class IMRWindowEntry : public virtual IUnknown {
public:
    virtual HWND key() = 0;
    // The entry's registry ID: a number unique for the kernel's lifetime.
    virtual qint32 windowId() = 0;
    virtual ComPtr<IUnknown> control() = 0;
    virtual void setGrid(const ComPtr<IUnknown> &grid) = 0;
    virtual ComPtr<IUnknown> grid() = 0;
    virtual void setDataEntry(const ComPtr<IUnknown> &entry) = 0;
    virtual ComPtr<IUnknown> dataEntry() = 0;
};

class IMRWindowRegistry : public virtual IUnknown {
public:
    // Registers a window under its key with its map control (or none); a key registered already gets the new
    // control and keeps its entry.
    virtual HRESULT registerWindow(HWND key, const ComPtr<IUnknown> &control, ComPtr<IMRWindowEntry> &entry) = 0;
    virtual HRESULT unregisterWindow(HWND key) = 0;
    virtual qint32 indexOf(HWND key) = 0; // -1 when absent
    virtual qint32 count() = 0;
    virtual ComPtr<IMRWindowEntry> item(qint32 index) = 0;
    // The registered window that was activated last and is still active (none after its deactivation).
    virtual ComPtr<IMRWindowEntry> activeWindow() = 0;
    // Raises a window event (MRWIN_EVENT_...) for the window of the key.
    virtual HRESULT raiseWindowEvent(qint32 event, HWND key) = 0;
};

// ---------------------------------------------------------------------------------------------------------------
// Coordinate systems.

class IMRCoordSys : public virtual IUnknown {
public:
    virtual qint32 id() = 0;
    virtual QString name() = 0;
    virtual QString displayName() = 0;
    // Axis orientation as the map control's CoordOri reads it: H grows to the right for 1, 2, 4 and 5, V grows
    // upwards for 0, 3, 4 and 5 (east/north systems 4; S-JTSK with positive westing and southing 6).
    virtual qint32 orientation() = 0;
    // Definition by an authority code ("EPSG:5514"), for the projection library.
    virtual QString definition() = 0;
    virtual bool isGeographic() = 0;
};

class IMRUserCSStore : public virtual IUnknown {
public:
    // The highest identifiers in use in the ranges from 1001 and from 2001 (1000 and 2000 when none).
    virtual HRESULT highestIds(qint32 &first, qint32 &second) = 0;
    // Reads the user coordinate systems a project document defines.
    virtual HRESULT loadFromDocument(const QDomDocument &document) = 0;
};

// A transformation of points between two systems (view entries accept it). Usable from any thread: each thread
// that transforms gets its own projection context.
class IMRPointTransformation : public virtual IUnknown {
public:
    virtual qint32 sourceID() = 0;
    virtual qint32 targetID() = 0;
    // H, V of the source system in, of the target system out; answers 0, or a non-zero status (the point is left
    // unchanged) when the point cannot be transformed.
    virtual qint32 transform(double &h, double &v) = 0;
    // The same for count points; answers the number of points that could not be transformed.
    virtual qint32 transformPoints(double *h, double *v, qint32 count) = 0;
};

// Turns the system identifier of a bounding box ("EPSG:4326", "CRS:84", "urn:ogc:def:crs:EPSG::5514" ...) into the
// id of a known system; 0 when no known system matches.
class IMRCSCodeConverter : public virtual IUnknown {
public:
    virtual qint32 codeOf(const QString &identifier) = 0;
};

// The coordinate manager the map control holds (its property 14): transforms points between any two known systems.
class IMRCoordManager : public virtual IUnknown {
public:
    // Raises EOleError naming an unknown id; answers the transformation status as IMRPointTransformation does.
    virtual qint32 transformPoint(qint32 source, qint32 target, double &h, double &v) = 0;
};

class IMRCSManager : public virtual IUnknown {
public:
    // The transformation from one system to another, as an interface variant (IMRPointTransformation); the
    // identity for equal ids. Raises EOleError naming an id that is not known.
    virtual OleVariant transformation(qint32 from, qint32 to) = 0;
    // The coordinate manager (IMRCoordManager) as an interface variant.
    virtual OleVariant coordinateManager() = 0;
    // The converter of bounding-box system identifiers.
    virtual ComPtr<IMRCSCodeConverter> codeConverter() = 0;
    // The grid bearing of B from A (radians, clockwise from the grid north of the target system, 0 to 2 pi) and
    // their distance in target units; A and B are given in the source system. Mode 1 is the only mode; others
    // answer E_INVALIDARG. An unknown id answers E_INVALIDARG, an untransformable point E_FAIL.
    virtual HRESULT direction(qint32 source, qint32 target, qint32 mode, double hA, double vA, double hB, double vB,
                              double &bearing, double &distance) = 0;
    // The coordinate system of an id as an interface variant (IMRCoordSys); Empty when unknown.
    virtual OleVariant coordSystem(qint32 id) = 0;
    virtual QString csName(qint32 id) = 0;      // "" when unknown
    virtual QString displayName(qint32 id) = 0; // "" when unknown
    virtual qint32 orientation(qint32 id) = 0;  // 0 when unknown
    virtual QList<qint32> ids() = 0;            // every known id, ascending
    virtual void setProjectCS(qint32 id) = 0;   // the current project's coordinate system
    virtual qint32 projectCS() = 0;
    virtual ComPtr<IMRUserCSStore> userCSStore() = 0;
    // The coordinate system a data folder's "coordsys.xml" names (the file's full name in); below 1000 when the
    // file names none, cannot be read or does not exist.
    virtual qint32 csIDFromFile(const QString &fileName) = 0;
};

// ---------------------------------------------------------------------------------------------------------------
// Smaller sub-objects.

// Named variables shared by the kernel's commands and clients.
class IMRVars : public virtual IUnknown {
public:
    virtual OleVariant value(const QString &name) = 0; // Empty when absent
    virtual void setValue(const QString &name, const OleVariant &value) = 0;
    virtual bool exists(const QString &name) = 0;
    virtual void remove(const QString &name) = 0;
    virtual QStringList names() = 0;
};

// The kernel's cache: memory use and the data settings of new and opened data.
class IMRCache : public virtual IUnknown {
public:
    // Two numbers: the memory the cache may use and the memory it uses (bytes).
    virtual HRESULT memoryUse(qint64 &limit, qint64 &used) = 0;
    virtual HRESULT clearMemory() = 0;
    // 3D setting of data: kind 1 new data, 2 opened data.
    virtual HRESULT setData3D(qint32 kind, qint32 value) = 0;
    virtual qint32 data3D(qint32 kind) = 0;
};

// The kernel's service interface (asked from the kernel object): curve settings of the editing options.
enum : qint32 { MRCURVE_READ = 1, MRCURVE_METHOD = 2, MRCURVE_PROCESS = 3, MRCURVE_LENGTH = 4 };

class IMRKernelService : public virtual IUnknown {
public:
    virtual HRESULT setCurveValue(qint32 kind, const OleVariant &value) = 0;
    virtual OleVariant curveValue(qint32 kind) = 0;
};

// ---------------------------------------------------------------------------------------------------------------
// Notifications and events.

// Window notifications (their number as IMRKernelListener::windowNotification receives it). Arguments: the
// window's key first, the continue flag (1 on entry, in/out) last.
enum : qint32 {
    MRNOTIFY_CREATED = 1,      // key, cont
    MRNOTIFY_ACTIVATED = 2,    // key, cont
    MRNOTIFY_DEACTIVATED = 3,  // key, cont
    MRNOTIFY_CLOSEQUERY = 4,   // key, canClose (in/out), cont
    MRNOTIFY_CLOSE = 5,        // key, cont
    MRNOTIFY_KEYDOWN = 6,      // key, shift, key code, cont
    MRNOTIFY_KEYUP = 7,        // key, shift, key code, cont
    MRNOTIFY_KEYPRESS = 8,     // key, shift, character, cont
    MRNOTIFY_MOUSEDOWN = 9,    // key, button, shift, x, y, cont
    MRNOTIFY_MOUSEUP = 10,     // key, button, shift, x, y, cont
    MRNOTIFY_DBLCLICK = 11,    // key, button, shift, x, y, cont
    MRNOTIFY_MOUSEMOVE = 12,   // key, button, shift, x, y, cont
    MRNOTIFY_MOUSEHOVER = 13,  // key, button, shift, x, y, cont
    MRNOTIFY_MOUSELEAVE = 14,  // key, button, shift, x, y, cont
    MRNOTIFY_MOUSEWHEEL = 15,  // key, button, shift, x, y, delta, cont
    MRNOTIFY_SCROLL = 16,      // key, flags, x position, y position, cont
    MRNOTIFY_VIEWCHANGED = 17, // key, v1, h1, vd, hd, cont
    MRNOTIFY_RESIZED = 18,     // key, width, height, cont
    MRNOTIFY_MAXIMIZE = 19,    // main window state: value (in/out)
    MRNOTIFY_MINIMIZE = 20,
    MRNOTIFY_RESTORE = 21,
    MRNOTIFY_KEYOFFER = 22,    // key, modifiers, key code, pass-on flag
};

// Kernel events raised towards the application (the event numbers its sink handles).
enum : qint32 {
    MRKERNEL_EVENT_ACTIVATEMAPWINDOW = 1,
    MRKERNEL_EVENT_STATUSTEXT = 4,
    MRKERNEL_EVENT_GENERAL = 5,
    MRKERNEL_EVENT_COMMANDSTARTED = 9,
    MRKERNEL_EVENT_COMMANDENDED = 10,
    MRKERNEL_EVENT_LOG = 13,
    MRKERNEL_EVENT_DATAREQUEST = 19,
};

// Numbered events (the idle event 20, 43968 ...) as listeners receive them.
constexpr qint32 MRKERNEL_EVENT_IDLE = 20;

// A kernel-side listener of what the application reports (named events, numbered events, window notifications).
// Registered by the kernel's commands, outside components and tests. Every member has an empty default.
class IMRKernelListener : public virtual IUnknown {
public:
    virtual void namedEvent(const QString &name) {}
    // query: true for the numbered-event query, whose answer the listener may set.
    virtual void numberedEvent(qint32 number, IUnknown *sender, QList<OleVariant> &params, bool query,
                               OleVariant &answer)
    {
    }
    // args: as listed with MRNOTIFY_...; the listener may change the in/out values (clear the continue flag ...).
    virtual void windowNotification(qint32 code, QList<OleVariant> &args) {}
    // The application's answer to a data request (event 19).
    virtual void dataReply(const OleVariant &request, const OleVariant &value) {}
    // The menu and image operations, by their names ("popupMenu", "popupItemClick", "toolbarItemClick",
    // "changeImage", "drawImage"), with their arguments in declared order (drawImage: id, width, height); the
    // listener may change in/out arguments (popupMenu's result, captions, images, flags and continue flag).
    virtual void kernelCall(const QString &operation, QList<OleVariant> &args) {}
    // A notification of the application's data (notify): its code, the data entry or view entry and the integer
    // arguments in declared order.
    virtual void notification(qint32 code, IUnknown *entry, const QList<OleVariant> &args) {}
};

// What the kernel asks of the application. The application hands an object offering it to initialize.
class IMRKernelClient : public virtual IUnknown {
public:
    // Whether the current project may close; asks the user about unsaved changes. save: the user wants the
    // project saved before it closes. No project: close true, save false.
    virtual HRESULT projectCanCloseQuery(bool &close, bool &save) = 0;
    // Saves the current project; saved false when it was not saved.
    virtual HRESULT saveProject(bool &saved) = 0;
    // Sets the current project's can-close flag.
    virtual HRESULT setProjectCanClose(bool canClose) = 0;

    // Editing parameters the editing server asks for; E_NOTIMPL leaves the server's defaults.
    // The snap and line-creation records (36 bytes in a byte-array variant).
    virtual HRESULT snapParams(OleVariant &record) { return E_NOTIMPL; }
    virtual HRESULT createLineParams(OleVariant &record) { return E_NOTIMPL; }
    // Arrays of four 32-bit integers: point, line and area colour (symbol number), 0.
    virtual HRESULT objectsColors(OleVariant &colors) { return E_NOTIMPL; }
    virtual HRESULT objectsSymbols(OleVariant &symbols) { return E_NOTIMPL; }
    // Makes the items selected in the data list the edited ones.
    virtual HRESULT editSelectedInList(qint32 &result) { return E_NOTIMPL; }
    // The table whose attribute window the kernel's commands open (MRKERNEL_ATTRIBUTES_...): its key "database.table"
    // in the kernel's data collection and the window's caption. S_FALSE when there is none to show.
    virtual HRESULT attributeTableSource(qint32 source, QString &key, QString &caption) { return E_NOTIMPL; }
};

// Where the kernel's attribute table commands take their table from: the table selected in the data panel
// ("showAttributeTable"), or the vector layer selected in the active map window's legend
// ("legendShowAttributeTable"). Either opens the window through the event MRKERNEL_EVENT_DBWINDOW.
enum : qint32 { MRKERNEL_ATTRIBUTES_DATATREE = 0, MRKERNEL_ATTRIBUTES_LEGEND = 1 };
// The event that opens an attribute window on a recordset: caption, recordset, a third argument (not used).
constexpr qint32 MRKERNEL_EVENT_DBWINDOW = 16;

// ---------------------------------------------------------------------------------------------------------------
// The kernel server. It is an event source (IMREventSource) of the kernel events that the application's sink
// handles; the service interface IMRKernelService is asked from it with query.

class IMirelKernel : public virtual IDispatch {
public:
    // Sub-objects (empty when absent).
    virtual ComPtr<IMRLanguageManager> languageManager() = 0;
    virtual ComPtr<IMRCSManager> csManager() = 0;
    // The data the kernel has opened (entries of the data manager).
    virtual ComPtr<ITDataCollection> dataCollection() = 0;
    // The kernel's data object (cache readiness, DGN version, MDB format).
    virtual ComPtr<IMRKernelDataObject> dataObject() = 0;
    virtual ComPtr<IPropCon> propertyContainer() = 0;
    virtual ComPtr<ISubstPathManager> substPathManager() = 0;
    virtual ComPtr<IMRObjects> objects() = 0;
    virtual ComPtr<IMRCommandManager> commandManager() = 0;
    virtual ComPtr<IMRCommandList> commandList() = 0;
    virtual ComPtr<IMRCommandExecutor> commandExecutor() = 0;
    virtual ComPtr<IMRWindowRegistry> mapWindows() = 0;
    virtual ComPtr<IMRWindowRegistry> databaseWindows() = 0;
    virtual ComPtr<IMRVars> vars() = 0;
    virtual ComPtr<IMRCache> cache() = 0;
    // The connection object of the project's tables; empty while there is none.
    virtual ComPtr<IUnknown> connection() = 0;

    // Start-up and shut-down.
    // The data versions the program understands (65, 70, 80, 90, 95), one call each.
    virtual HRESULT addProgramVersion(qint32 version) = 0;
    virtual HRESULT setUserDataFolder(const QString &folder) = 0;
    // A named kernel setting (the start-up settings without names of their own); every named setter below is
    // kept here too, under its own name ("AngleUnit", "UseZoomWindow" ...).
    virtual HRESULT setKernelSetting(const QString &name, const OleVariant &value) = 0;
    virtual OleVariant kernelSetting(const QString &name) = 0;
    virtual HRESULT setAngleUnit(qint32 unit) = 0;
    virtual HRESULT setUseZoomWindow(bool use) = 0;
    virtual HRESULT setUseZoomWindowMB(bool use) = 0;
    virtual HRESULT setDebugLevel(qint32 level) = 0;
    virtual HRESULT setLanguage(qint32 languageId) = 0;
    virtual HRESULT setApplicationID(const QString &id) = 0;
    // The identifiers of the user coordinate systems (an array of 32-bit unsigned integers).
    virtual HRESULT setLoadArg(const OleVariant &ids) = 0;
    // The application's window, the main form's window and the application's automation object, which also
    // offers IMRKernelClient (may be null).
    virtual HRESULT initialize(HWND appWindow, HWND mainWindow, const ComPtr<IUnknown> &application) = 0;
    virtual HRESULT setModuleInstance(quint64 instance) = 0;
    virtual HRESULT setMainWindow(HWND mainWindow) = 0;
    virtual HRESULT setCodePage(qint32 codePage) = 0;
    virtual qint32 codePage() = 0;
    virtual HRESULT setUndoDepth(qint32 depth) = 0;
    virtual HRESULT setHelpFile(const QString &fileName) = 0;
    // The file the kernel runs from (its folder is the substitute path "_MirelNTFolder").
    virtual QString kernelPath() = 0;
    // A project's run: startRun after it was loaded, endRun when it closes.
    virtual HRESULT startRun() = 0;
    virtual HRESULT endRun() = 0;
    // The application ends; the kernel lets go of the application's objects.
    virtual HRESULT applicationEnd() = 0;

    // Project state.
    virtual HRESULT setDefaultCS(qint32 id) = 0;
    virtual qint32 defaultCS() = 0;
    virtual HRESULT setDefaultCSForRasters(qint32 id) = 0;
    virtual qint32 defaultCSForRasters() = 0;
    virtual HRESULT setWorkingDirectory(const QString &folder) = 0;
    virtual QString workingDirectory() = 0;
    // The settings block: a switch and fourteen integers.
    virtual HRESULT setSettingsBlock(bool on, const QList<qint32> &values) = 0;
    // The edited database: a data entry as an interface variant, or Empty.
    virtual HRESULT setEditedDatabase(const OleVariant &entry) = 0;
    virtual OleVariant editedDatabase() = 0;
    // The application's client interface handed over with initialize (empty without one).
    virtual ComPtr<IMRKernelClient> kernelClient() = 0;
    virtual HRESULT setActiveWindow(const OleVariant &key, qint32 value) = 0;
    // Whether a map window that becomes active should take the focus.
    virtual HRESULT windowTakesFocus(const OleVariant &key, bool &takeFocus) = 0;
    virtual HRESULT setZoomWindowShown(bool shown) = 0;
    // The coordinate-system choice: owner window and current id in, chosen id out (below 1 on cancel).
    virtual HRESULT coordSysDialog(HWND owner, qint32 currentId, qint32 &chosenId) = 0;

    // Commands.
    virtual HRESULT executeCommand(const QString &name, qint32 word, qint32 &result) = 0;
    virtual HRESULT commandChecked(const QString &name, qint32 &state) = 0; // 0 = checked
    virtual HRESULT commandEnabled(const QString &name, qint32 &state) = 0; // 1 = disabled
    virtual HRESULT activeCommand(qint32 &index) = 0;                      // negative: none runs
    virtual HRESULT activeCommandLevel(qint32 &level) = 0;
    virtual HRESULT activeCommandWindow(HWND &window) = 0;
    virtual HRESULT cancelActiveCommand() = 0;
    // The running command ends itself (called by the command's own code).
    virtual HRESULT endActiveCommand() = 0;
    virtual HRESULT lastErrorText(QString &text) = 0;
    // The cancel request of a long operation (the status bar's Cancel button: 1; reset: 0).
    virtual HRESULT setCancelRequest(qint32 request) = 0;
    virtual qint32 cancelRequest() = 0;

    // Events from the application.
    // A named event ("onStartApplication", "onOpenProject", "onCloseProjectQuery" ...).
    virtual HRESULT fireEvent(const QString &name) = 0;
    // A numbered event: the notification (with a sender) and the query (answer out).
    virtual HRESULT fireEventByNumber(qint32 number, const ComPtr<IUnknown> &sender, const OleVariant &p1,
                                      const OleVariant &p2, const OleVariant &p3) = 0;
    virtual HRESULT queryEventByNumber(qint32 number, const OleVariant &p1, const OleVariant &p2,
                                       const OleVariant &p3, OleVariant &answer) = 0;
    // A notification of the application's data (data opened, closed, created; layers added, removed, switched):
    // the code, an entry or view entry and integer arguments; it reaches every listener.
    virtual HRESULT notify(qint32 code, const ComPtr<IUnknown> &entry, const OleVariant &a1, const OleVariant &a2,
                           const OleVariant &a3) = 0;
    // The reply to a data request (event 19).
    virtual HRESULT replyDataRequest(const OleVariant &request, const OleVariant &value) = 0;

    // Window notifications (keys are window handles as 32-bit integer variants; cont starts at 1).
    virtual HRESULT onWindowCreated(const OleVariant &key, qint32 &cont) = 0;
    virtual HRESULT onWindowActivated(const OleVariant &key, qint32 &cont) = 0;
    virtual HRESULT onWindowDeactivated(const OleVariant &key, qint32 &cont) = 0;
    virtual HRESULT onWindowCloseQuery(const OleVariant &key, qint32 &canClose, qint32 &cont) = 0;
    virtual HRESULT onWindowClose(const OleVariant &key, qint32 &cont) = 0;
    virtual HRESULT onKeyDown(const OleVariant &key, qint32 shift, qint32 keyCode, qint32 &cont) = 0;
    virtual HRESULT onKeyUp(const OleVariant &key, qint32 shift, qint32 keyCode, qint32 &cont) = 0;
    virtual HRESULT onKeyPress(const OleVariant &key, qint32 shift, qint32 character, qint32 &cont) = 0;
    virtual HRESULT onMouseDown(const OleVariant &key, qint32 button, qint32 shift, qint32 x, qint32 y, qint32 &cont) = 0;
    virtual HRESULT onMouseUp(const OleVariant &key, qint32 button, qint32 shift, qint32 x, qint32 y, qint32 &cont) = 0;
    virtual HRESULT onDblClick(const OleVariant &key, qint32 button, qint32 shift, qint32 x, qint32 y, qint32 &cont) = 0;
    virtual HRESULT onMouseMove(const OleVariant &key, qint32 button, qint32 shift, qint32 x, qint32 y, qint32 &cont) = 0;
    virtual HRESULT onMouseHover(const OleVariant &key, qint32 button, qint32 shift, qint32 x, qint32 y, qint32 &cont) = 0;
    virtual HRESULT onMouseLeave(const OleVariant &key, qint32 button, qint32 shift, qint32 x, qint32 y, qint32 &cont) = 0;
    virtual HRESULT onMouseWheel(const OleVariant &key, qint32 button, qint32 shift, qint32 x, qint32 y, qint32 delta,
                                 qint32 &cont) = 0;
    virtual HRESULT onScroll(const OleVariant &key, qint32 flags, qint32 xPos, qint32 yPos, qint32 &cont) = 0;
    virtual HRESULT onViewChanged(const OleVariant &key, double v1, double h1, double vd, double hd, qint32 &cont) = 0;
    virtual HRESULT onControlResized(const OleVariant &key, qint32 width, qint32 height, qint32 &cont) = 0;
    // The main window was maximised, minimised or restored; value starts at 1.
    virtual HRESULT onMaximize(qint32 &value) = 0;
    virtual HRESULT onMinimize(qint32 &value) = 0;
    virtual HRESULT onRestore(qint32 &value) = 0;
    // A key that has a shortcut, offered before the shortcut runs (modifiers 1 Ctrl, 2 Shift, 4 Alt); the kernel
    // clears passOn when it used the key.
    virtual HRESULT offerKey(const OleVariant &key, qint32 modifiers, qint32 keyCode, qint32 &passOn) = 0;

    // Menus and images.
    // Before a popup opens: the kernel may add items (captions and images as text arrays, flags as an array of
    // 32-bit unsigned integers) and may clear cont; result starts as an integer -1.
    virtual HRESULT popupMenu(const OleVariant &context, qint32 x, qint32 y, OleVariant &result, OleVariant &captions,
                              OleVariant &images, OleVariant &flags, qint32 counter, qint32 &cont) = 0;
    virtual HRESULT popupItemClick(const OleVariant &context, qint32 index, qint32 counter) = 0;
    virtual HRESULT toolbarItemClick(qint32 index, qint32 toolbarTag) = 0;
    // An owner-changed action image: the kernel announces the new image for the id.
    virtual HRESULT changeImage(const QString &id) = 0;
    // An owner-drawn action image: the kernel draws the image of the id into the painter's device.
    virtual HRESULT drawImage(const QString &id, QPainter *painter, qint32 width, qint32 height) = 0;

    // Kernel-side listeners (commands, outside components, tests); the answer is the cookie for removal.
    virtual quint32 addListener(IMRKernelListener *listener) = 0;
    virtual void removeListener(quint32 cookie) = 0;
    // Raises an event towards the application's sinks (used by the kernel's commands); args in declared order,
    // read back after the sinks ran.
    virtual HRESULT raiseEvent(qint32 dispid, QList<OleVariant> &args) = 0;
};
