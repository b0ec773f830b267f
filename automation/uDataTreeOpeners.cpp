// The data tree's twin: the members that open data for a client (one source or several), the notifications of
// outside editing components and the WMS server. Each member converts its arguments, calls the data tree's opener,
// turns the entry it gives into the tree's item and hands out the item's twin, writing its progress into the log.
#include "automation/uDataTreeAuto.h"

#include "automation/uAutomationHost.h"
#include "datatree/fSelrasCSID.h"
#include "datatree/uDataTree.h"
#include "foundation/uStringList.h"
#include "foundation/uVariantTools.h"
#include "outside/uMRDBView.h"
#include "outside/uMRWmsIntf.h"
#include "outside/uOgrSource.h"
#include "project/uMRProject.h"
#include "project/uMRProjectSettings.h"

#include <functional>

namespace {

// Turns calls from automation clients into openings in the data tree and returns what was opened
// as automation objects. Single sources mostly go through OpenSingle and arrays of texts through
// OpenBatch; both take the step that differs as a callback that fills an entry. Rasters with
// chosen systems, views, load notifications and the WMS server have bodies of their own, yet keep
// the same order: fill the entry, stop or skip when it is null, add it to the tree, take the twin.
// FTree is the state they share, and Need is applied to it before it is used.
const QString OpenersLogSource = QStringLiteral("ITDataTree");

// The caller picks the level. Here 64 goes with progress, 48 with an entry that gave no item, and
// 16 with refused arguments and caught errors. The whole text passes through WithoutPassword, so
// callers may append a path as they got it.
void OpenersLog(const TDataTree_ *Tree, qint32 Level, const QString &Text)
{
    // A path given with its password (a connection text, an address) is written without it.
    Tree->WriteLog(Level, OpenersLogSource, WithoutPassword(Text));
}

// Which default systems of the outside readers an opener makes the project's while it opens.
enum class TReaderCS { None, DGN, ShapeFile, Block, All };

// The open project's settings; nil without an application or a project.
TMRProjectSettings_ *OpenersProjectSettings(IAutomationHost *App)
{
    // Each pointer is tested before the next step is taken, so callers need a single null test on
    // the result, whichever link of the chain is absent.
    return App && App->GetProject() ? App->GetProject()->Settings() : nullptr;
}

// Makes the project's default system of a format the readers' default for its lifetime and writes the previous
// one back when it ends (once for a whole batch).
class TReaderDefaultCS {
public:
    // The settings are looked up once and kept, so the destructor undoes the change on the very
    // object that was changed here. Without settings the object does nothing at either end, and
    // the opener still runs.
    TReaderDefaultCS(const TDataTree_ *Tree, TReaderCS Pair)
        : FSettings(OpenersProjectSettings(ApplicationHost(Tree->Application)))
        , FPair(Pair)
        , FTree(Tree)
    {
        if (!FSettings)
            return;
        // Each case needs its counterpart in the destructor's switch. A new pair handled only here
        // would leave the readers' defaults changed after the opener has ended.
        switch (FPair) {
        case TReaderCS::None: break;
        case TReaderCS::DGN: FSettings->SetDefDGNFileCSiD(); break;
        case TReaderCS::ShapeFile: FSettings->SetDefShapeFileCSiD(); break;
        case TReaderCS::Block: FSettings->SetDefGaussBlockCSiD(); break;
        case TReaderCS::All: FSettings->SetDefCSiDs(); break;
        }
    }
    ~TReaderDefaultCS()
    {
        if (!FSettings)
            return;
        // Destructors are noexcept by default, so an exception that left this one would end the
        // program, and it may already be running because an opener threw. A restore that fails is
        // therefore logged and goes no further.
        try {
            switch (FPair) {
            case TReaderCS::None: break;
            case TReaderCS::DGN: FSettings->BackDefDGNFileCSiD(); break;
            case TReaderCS::ShapeFile: FSettings->BackDefShapeFileCSiD(); break;
            case TReaderCS::Block: FSettings->BackDefGaussBlockCSiD(); break;
            case TReaderCS::All: FSettings->BackDefCSiDs(); break;
            }
        } catch (const std::exception &e) {
            OpenersLog(FTree, 16, QStringLiteral("default coordinate system - error: ") + QString::fromUtf8(e.what()));
        }
    }
    // A copy would call the Back method twice for one Set call, so the object can be neither
    // copied nor assigned.
    TReaderDefaultCS(const TReaderDefaultCS &) = delete;
    TReaderDefaultCS &operator=(const TReaderDefaultCS &) = delete;

private:
    TMRProjectSettings_ *FSettings;
    TReaderCS FPair;
    // Kept only so that the destructor can log; the tree must therefore outlive this object.
    const TDataTree_ *FTree;
};

// The tree's update lock for the lifetime of the object.
class TTreeUpdate {
public:
    // Tying EndUpdate to the destructor keeps the two calls paired even when an opener throws
    // inside the loop. The pointer is not tested, so the tree must exist and outlive the object.
    explicit TTreeUpdate(TDataTree_ *Tree) : FTree(Tree) { FTree->BeginUpdate(); }
    ~TTreeUpdate() { FTree->EndUpdate(); }
    TTreeUpdate(const TTreeUpdate &) = delete;
    TTreeUpdate &operator=(const TTreeUpdate &) = delete;

private:
    TDataTree_ *FTree;
};

// The items of a batch into DataItems: an array of their twins (VT_ARRAY|VT_UNKNOWN), empty when none opened.
void StoreItems(const QList<ComPtr<IUnknown>> &Items, OleVariant &DataItems)
{
    // The bounds 0 and -1 describe an array without elements (-1 - 0 + 1 = 0). A client thus gets
    // an array in both cases and can loop over it without first testing for an empty variant.
    if (Items.isEmpty())
        DataItems = OleVariant::CreateArray(0, -1, VT_UNKNOWN);
    else
        InterfaceListToVariant(Items, DataItems);
}

// The twin of an item as a batch collects it.
ComPtr<IUnknown> CollectedTwin(const TDataItem_ *Item)
{
    // The cast names the IDispatch base, and the IUnknown that is stored is taken from it. Item is
    // used without a test, so callers must drop a null item first, as the loops here do.
    return ComPtr<IUnknown>(static_cast<IDispatch *>(Item->Automation.get()));
}

using TOpener = std::function<void(const QString &Path, ComPtr<IUnknown> &Entry)>;

// The texts of a single-source member: the first line (empty: none), the prefixes of the success and failure
// lines, and the source as these lines name it (empty: the path).
struct TSingleTexts {
    // Success and Failure get the shown source appended directly, so they carry their own
    // separator: "addRaster - open raster: " followed by the path. Most callers give three texts
    // and leave Shown at its default.
    QString First, Success, Failure;
    QString Shown = {};
};

// One source: the first line, the default systems of the pair around the opener, the item of the entry (shown
// and selected) and the success line, or the failure line when an entry came without an item.
ComPtr<IMRDataItem> OpenSingle(TDataTree_ *Tree, TReaderCS Pair, const TSingleTexts &Texts, const QString &Path,
                               const TOpener &Open)
{
    if (!Texts.First.isEmpty())
        OpenersLog(Tree, 64, Texts.First);
    // Created before the opener runs and destroyed on every way out, so the project's default
    // holds during both Open and AddDataEntry and is undone after the early returns and after an
    // exception too.
    const TReaderDefaultCS readers(Tree, Pair);
    ComPtr<IUnknown> entry;
    Open(Path, entry);
    // An opener that gives no entry ends the call with an empty result and no failure line; the
    // log then shows at most the first line. The failure line below is kept for an entry that the
    // tree made no item of.
    if (!entry)
        return {};
    // Path is what the opener needs, which may include a login. Shown replaces it in the log for
    // such a source, as addWFSData does.
    const QString shown = Texts.Shown.isEmpty() ? Path : Texts.Shown;
    TDataItem_ *item = Tree->AddDataEntry(entry, true, true);
    if (!item) {
        OpenersLog(Tree, 48, Texts.Failure + shown);
        return {};
    }
    OpenersLog(Tree, 64, Texts.Success + shown);
    return item->Automation;
}

// The texts of a batch member (PerFile empty: no line per source).
struct TBatchTexts {
    // Name is logged as it stands, Count and Opened get a number appended, PerFile gets the path
    // and the index, and Refusal is logged when the argument is not an array of texts.
    QString Name, Count, PerFile, Opened, Refusal;
    // The further lines of addDGNFiles8_2 around each source.
    bool RefLines = false;
};

// Several sources of an array of texts: the name, the default systems once around the whole batch, an item per
// source that opened (the others left out), the array of their twins into DataItems.
void OpenBatch(TDataTree_ *Tree, TReaderCS Pair, const TBatchTexts &Texts, const OleVariant &Paths,
               OleVariant &DataItems, HRESULT &RetValue, const TOpener &Open, bool BlockBatch = false)
{
    OpenersLog(Tree, 64, Texts.Name);
    // Starts as a failure and turns to S_OK once the type test has passed. From then on a source
    // that does not open leaves it unchanged, so a client has to compare the number of twins with
    // the number of paths to learn whether some were left out.
    RetValue = E_INVALIDARG;
    // The type has to match exactly. A single text, or an array of variants that hold texts, is
    // refused before the reader defaults are touched, and DataItems stays as it was passed in.
    if (Paths.VType() != (VT_ARRAY | VT_BSTR)) {
        OpenersLog(Tree, 16, Texts.Refusal);
        return;
    }
    const TReaderDefaultCS readers(Tree, Pair);
    RetValue = S_OK;
    const qint32 count = Paths.ElementCount();
    OpenersLog(Tree, 64, Texts.Count + QString::number(count));
    QList<ComPtr<IUnknown>> items;
    {
        // Only a batch of blocks holds the update lock; for the others the pointer is null and
        // nothing is locked. The inner block exists to end the lock before the icons are refreshed
        // below.
        std::unique_ptr<TTreeUpdate> update(BlockBatch ? new TTreeUpdate(Tree) : nullptr);
        for (qint32 i = 0; i < count; ++i) {
            // The client's array may start at any index, so the lower bound is added to the
            // counter. With a lower bound of 1 and 3 elements, the elements 1, 2 and 3 are read
            // while the log shows the indexes 0, 1 and 2.
            const QString path = VarToStr(Paths.GetElement(Paths.LowBound() + i));
            if (!Texts.PerFile.isEmpty())
                OpenersLog(Tree, 64, Texts.PerFile + path + QStringLiteral(" index: ") + QString::number(i));
            // Declared inside the loop, so that a source that does not open cannot be taken for
            // the entry of the one before it.
            ComPtr<IUnknown> entry;
            Open(path, entry);
            if (Texts.RefLines)
                OpenersLog(Tree, 64, QStringLiteral("after addDGNFiles8: ") + QString::number(items.size()));
            if (!entry)
                continue;
            // A batch of blocks refreshes the icons once at its end and selects only the last block.
            TDataItem_ *item = BlockBatch ? Tree->AddDataEntry(entry, false, i == count - 1)
                                          : Tree->AddDataEntry(entry, true, true);
            if (!item)
                continue;
            if (Texts.RefLines)
                OpenersLog(Tree, 64, QStringLiteral("before addDGNFiles8 - addref: ") + QString::number(items.size()));
            // Only opened sources are appended, so positions in the result do not match positions
            // in the input. If the sources 0 and 2 of three open, their twins stand at 0 and 1.
            items.append(CollectedTwin(item));
            if (Texts.RefLines)
                OpenersLog(Tree, 64, QStringLiteral("after addDGNFiles8 - addref: ") + QString::number(items.size()));
        }
    }
    // Blocks were added with the icon refresh switched off, so this single call makes up for all
    // of them. It comes after the lock has ended and is skipped when the tree has no project item.
    if (BlockBatch && Tree->ProjectItem())
        Tree->UpdateStateIcons(Tree->ProjectItem()->Node);
    StoreItems(items, DataItems);
    OpenersLog(Tree, 64, Texts.Opened + QString::number(items.size()));
}

// Builds the refusal line from the name, so "addDGNFiles" gives "addDGNFiles - fail - invalid
// arguments". RefLines is not set here and keeps its default of false; a caller that wants those
// lines switches them on afterwards.
TBatchTexts BatchTexts(const QString &Name, const QString &Count, const QString &PerFile, const QString &Opened)
{
    return {Name, Count, PerFile, Opened, Name + QStringLiteral(" - fail - invalid arguments")};
}

// The raster systems dialog over the paths and their systems; its answer is not asked: the systems as it leaves
// them are used.
void ChooseRasterSystems(const TDataTree_ *Tree, TStringList &Pairs, qint32 DefaultCS)
{
    // Each object is reached only through one that exists, and whatever is absent is passed to the
    // dialog as null. The local ComPtr holds the coordinate system manager for as long as the
    // dialog runs, since the dialog is given only a bare pointer.
    IAutomationHost *app = ApplicationHost(Tree->Application);
    IMirelKernel *kernel = app ? app->Kernel() : nullptr;
    const ComPtr<IMRCSManager> cs = kernel ? kernel->csManager() : ComPtr<IMRCSManager>();
    // The dialog gets the address of the list and changes the systems in place; that list is the
    // only way its choices come back. The language manager's temporary lives until the end of this
    // statement, so its bare pointer stays valid during the call.
    ShowSelRasCSIDForm(&Pairs, app ? app->LanguageManager().get() : nullptr, DefaultCS, kernel, cs.get());
}

// Gives -1 when there is no application, project or settings. It is the same value that addRaster
// hands to the opener when the client names no system.
qint32 ProjectDefaultSystem(const TDataTree_ *Tree)
{
    TMRProjectSettings_ *settings = OpenersProjectSettings(ApplicationHost(Tree->Application));
    return settings ? settings->DefaultCS() : -1;
}

QString Number(qint32 Value)
{
    return QString::number(Value);
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// One source

HRESULT TMRDataTree::addRaster(const QString &RasterPath, ComPtr<IMRDataItem> &DataItem)
{
    return GetValue(DataItem, [&] {
        return OpenSingle(Need(FTree), TReaderCS::None,
                          {QStringLiteral("addRaster - RasterPath:") + RasterPath, QStringLiteral("addRaster - open raster: "),
                           QStringLiteral("addRaster - raster not open: ")},
                          RasterPath, [&](const QString &P, ComPtr<IUnknown> &E) { FTree->OpenRaster(P, true, -1, E); });
    });
}

// Differs from addRaster only in handing the client's CSID to the opener in place of -1 and in
// naming it in the log. The third argument has no name and is not used.
HRESULT TMRDataTree::addRasterWithCS(const QString &RasterPath, qint32 CSID, qint32, ComPtr<IMRDataItem> &DataItem)
{
    return GetValue(DataItem, [&] {
        return OpenSingle(Need(FTree), TReaderCS::None,
                          {QStringLiteral("addRasterWithCS - RasterPath:") + RasterPath + QStringLiteral(" CSID: ")
                               + Number(CSID),
                           QStringLiteral("addRasterWithCS - open raster: "),
                           QStringLiteral("addRasterWithCS - raster not open: ")},
                          RasterPath, [&](const QString &P, ComPtr<IUnknown> &E) { FTree->OpenRaster(P, true, CSID, E); });
    });
}

// The block defaults are switched around the opening even though a CSID is given, and the CSID
// goes to the opener unchanged. createMirelBlock builds on this member, so a change here reaches
// it as well.
HRESULT TMRDataTree::addMirelBlock(const QString &BlockPath, qint32 CSID, ComPtr<IMRDataItem> &DataItem)
{
    return GetValue(DataItem, [&] {
        return OpenSingle(Need(FTree), TReaderCS::Block,
                          {QStringLiteral("addMirelBlock - BlockPath:") + BlockPath + QStringLiteral(" CSID: ")
                               + Number(CSID),
                           QStringLiteral("addMirelBlock - open block: "),
                           QStringLiteral("addMirelBlock - block not open: ")},
                          BlockPath,
                          [&](const QString &P, ComPtr<IUnknown> &E) { FTree->OpenMirelBlock(P, true, CSID, E); });
    });
}

HRESULT TMRDataTree::addShapeFile(const QString &ShapeFilePath, ComPtr<IMRDataItem> &DataItem)
{
    return GetValue(DataItem, [&] {
        return OpenSingle(Need(FTree), TReaderCS::ShapeFile,
                          {QStringLiteral("addShapeFile - ShapeFilePath:") + ShapeFilePath,
                           QStringLiteral("addShapeFile - open ShapeFile: "),
                           QStringLiteral("addShapeFile - ShapeFile not open: ")},
                          ShapeFilePath,
                          [&](const QString &P, ComPtr<IUnknown> &E) { FTree->OpenShapeFile(0, P, true, E); });
    });
}

// Opens through the same tree call as addDGNFile8, but with an empty text in the place of the XML
// parameters.
HRESULT TMRDataTree::addDGNFile(const QString &DGNFile, ComPtr<IMRDataItem> &DataItem)
{
    return GetValue(DataItem, [&] {
        return OpenSingle(Need(FTree), TReaderCS::DGN,
                          {QStringLiteral("addDGNFile - DGNFile:") + DGNFile, QStringLiteral("addDGNFile - open DGNFile: "),
                           QStringLiteral("addDGNFile - DGNFile not open: ")},
                          DGNFile, [&](const QString &P, ComPtr<IUnknown> &E) { FTree->OpenDGNFile(P, true, QString(), E); });
    });
}

HRESULT TMRDataTree::addDGNFile8(const QString &DGNFile, const QString &XMLParams, ComPtr<IMRDataItem> &DataItem)
{
    return GetValue(DataItem, [&] {
        return OpenSingle(Need(FTree), TReaderCS::DGN,
                          {QStringLiteral("addDGNFile8 - DGNFile:") + DGNFile,
                           QStringLiteral("addDGNFile8 - open DGNFile: "),
                           QStringLiteral("addDGNFile8 - DGNFile not open: ")},
                          DGNFile, [&](const QString &P, ComPtr<IUnknown> &E) { FTree->OpenDGNFile(P, true, XMLParams, E); });
    });
}

// Drawings use the DGN pair of defaults: there is no pair of their own in TReaderCS, so the
// project's DGN system holds while they are opened.
HRESULT TMRDataTree::addDWGFile(const QString &Path, const QString &XMLParams, ComPtr<IMRDataItem> &DataItem)
{
    return GetValue(DataItem, [&] {
        return OpenSingle(Need(FTree), TReaderCS::DGN,
                          {QStringLiteral("addDWGFile - DWGFile:") + Path, QStringLiteral("addDWGFile - open DWGFile: "),
                           QStringLiteral("addDWGFile - DWGFile not open: ")},
                          Path, [&](const QString &P, ComPtr<IUnknown> &E) { FTree->OpenDWGFile(P, true, XMLParams, E); });
    });
}

// Shares its opener with addGeomediaMDBFile; the third argument, false here and true there, is
// what tells the two apart.
HRESULT TMRDataTree::addMDBFile(const QString &Path, ComPtr<IMRDataItem> &DataItem)
{
    return GetValue(DataItem, [&] {
        return OpenSingle(Need(FTree), TReaderCS::None,
                          {QStringLiteral("addMDBFile - Path:") + Path, QStringLiteral("addMDBFile - open MDBFile: "),
                           QStringLiteral("addMDBFile - MDBFile not open: ")},
                          Path, [&](const QString &P, ComPtr<IUnknown> &E) { FTree->OpenMDBFile(P, true, false, E); });
    });
}

// The first text is empty, so no line is written before the opening; the log gets a line only once
// there is an entry.
HRESULT TMRDataTree::addGeomediaMDBFile(const QString &Path, ComPtr<IMRDataItem> &DataItem)
{
    return GetValue(DataItem, [&] {
        return OpenSingle(Need(FTree), TReaderCS::None,
                          {QString(), QStringLiteral("addGeomediaMDBFile - open MDBFile: "),
                           QStringLiteral("addGeomediaMDBFile - MDBFile not open: ")},
                          Path, [&](const QString &P, ComPtr<IUnknown> &E) { FTree->OpenMDBFile(P, true, true, E); });
    });
}

// MapInfo folders are opened under the shapefile defaults, both here and in addMapInfoFolders.
HRESULT TMRDataTree::addMapInfoFolder(const QString &Path, ComPtr<IMRDataItem> &DataItem)
{
    return GetValue(DataItem, [&] {
        return OpenSingle(Need(FTree), TReaderCS::ShapeFile,
                          {QStringLiteral("addMapInfoFolder - Path:") + Path,
                           QStringLiteral("addMapInfoFolder - open MapInfo: "),
                           QStringLiteral("addMapInfoFolder - MapInfo not open: ")},
                          Path, [&](const QString &P, ComPtr<IUnknown> &E) { FTree->OpenMapInfoFolder(P, true, E); });
    });
}

HRESULT TMRDataTree::addVYKFile(const QString &Path, ComPtr<IMRDataItem> &DataItem)
{
    return GetValue(DataItem, [&] {
        return OpenSingle(Need(FTree), TReaderCS::None,
                          {QStringLiteral("addVYKFile - Path:") + Path, QStringLiteral("addVYKFile - open VYKFile: "),
                           QStringLiteral("addVYKFile - VYKFile not open: ")},
                          Path, [&](const QString &P, ComPtr<IUnknown> &E) { FTree->OpenVYKFile(P, true, E); });
    });
}

HRESULT TMRDataTree::addWFSData(const QString &URL, const QString &UserID, const QString &Password,
                                ComPtr<IMRDataItem> &DataItem)
{
    return GetValue(DataItem, [&] {
        Need(FTree);
        // The log names the server, never the user or the password.
        const QString shown = AddressWithoutLogin(URL);
        // The address with the login goes only to the opener, while the log lines use the one
        // without it. Shown has to be filled here: otherwise OpenSingle would fall back to its
        // path, which is this address.
        const QString address = WFSAddressWithLogin(URL, UserID, Password);
        return OpenSingle(FTree, TReaderCS::None,
                          {QStringLiteral("addWFSData - url:") + shown, QStringLiteral("addWFSData - open data: "),
                           QStringLiteral("addWFSData - data not open: "), shown},
                          address,
                          [&](const QString &P, ComPtr<IUnknown> &E) { FTree->OpenWFSData(P, QString(), true, E); });
    });
}

HRESULT TMRDataTree::addAtlasDMTFile(const QString &Path, qint32 LoadGeom, ComPtr<IMRDataItem> &DataItem)
{
    return GetValue(DataItem, [&]() -> ComPtr<IMRDataItem> {
        Need(FTree);
        // Tested before OpenSingle, so a refused call neither switches the defaults nor writes a
        // log line; the client gets an empty item and the user a message, if there is an
        // application to show it. The lambda states its return type because one cannot be deduced
        // from the braces returned here.
        if (FTree->IsAtlasDMTOpen()) {
            // One atlas source at a time: the user learns why nothing opened.
            if (IAutomationHost *app = ApplicationHost(FTree->Application))
                app->ShowMsg(48, 0, FTree->LangText(QStringLiteral("msOnlyOneAtlasDMTFile"),
                                                    QStringLiteral("Only one atlas DMT file can be open.")),
                             FTree->LangText(QStringLiteral("txWarning"), QStringLiteral("Warning")), QString());
            return {};
        }
        return OpenSingle(FTree, TReaderCS::All,
                          {QStringLiteral("addAtlasDMTFile - File:") + Path,
                           QStringLiteral("addAtlasDMTFile - open File: "),
                           QStringLiteral("addAtlasDMTFile -  File not open: ")},
                          Path, [&](const QString &P, ComPtr<IUnknown> &E) { FTree->OpenAtlasDMT(P, true, LoadGeom != 0, E); });
    });
}

HRESULT TMRDataTree::addShapeFile2(const OleVariant &ShapeFilePath, ComPtr<IMRDataItem> &DataItem)
{
    DataItem = {};
    return Guard([&]() -> HRESULT {
        Need(FTree);
        // Only a variant holding exactly a text is opened. For other types the call still returns
        // S_OK with an empty DataItem, so a client has to test the item and not just the result.
        if (ShapeFilePath.VType() != VT_BSTR)
            return S_OK;
        return addShapeFile(ShapeFilePath.AsString(), DataItem);
    });
}

HRESULT TMRDataTree::addMirelBlockEx(qint32 Flags, const QString &BlockPath, qint32 CSID,
                                     ComPtr<IMRDataItem> &DataItem)
{
    return GetValue(DataItem, [&] {
        Need(FTree);
        OpenersLog(FTree, 64,
                   QStringLiteral("addMirelBlockEx - Flags: ") + Number(Flags) + QStringLiteral("BlockPath:") + BlockPath
                       + QStringLiteral(" CSID: ") + Number(CSID));
        // OpenSingle is not used because AddMirelBlockEx gives a finished item and no entry to
        // add. The block defaults therefore have to be switched here, and they hold until the
        // lambda returns.
        const TReaderDefaultCS readers(FTree, TReaderCS::Block);
        ComPtr<IMRDataItem> item;
        FTree->AddMirelBlockEx(Flags, BlockPath, CSID, item);
        return item;
    });
}

HRESULT TMRDataTree::createMirelBlock(const QString &BlockPath, qint32 CSID, ComPtr<IMRDataItem> &DataItem)
{
    DataItem = {};
    return Guard([&] {
        Need(FTree);
        // The nested call is a complete member with a result code of its own, so that code is
        // checked before the item is used; the log lines are those of addMirelBlock.
        OleCheck(addMirelBlock(BlockPath, CSID, DataItem));
        // The client's interface is turned back into the tree's own item, because SetEditedItem
        // works on that. When there is none, as after an opening that gave nothing, the edited
        // item is left as it was.
        if (TDataItem_ *item = DataItemOfTree(FTree, DataItem))
            FTree->SetEditedItem(item);
    });
}

// ---------------------------------------------------------------------------------------------------------------
// Several sources

HRESULT TMRDataTree::addDGNFiles(const OleVariant &DGNFiles, OleVariant &DataItems, HRESULT &RetValue)
{
    // Set before Guard, so that the client finds a failure here if the body ends before OpenBatch
    // has looked at the arguments. The other batch members do the same.
    RetValue = E_INVALIDARG;
    return Guard([&] {
        OpenBatch(Need(FTree), TReaderCS::DGN,
                  BatchTexts(QStringLiteral("addDGNFiles"), QStringLiteral("addDGNFiles - files count: "),
                             QStringLiteral("addDGNFiles - DGN for open: "),
                             QStringLiteral("addDGNFiles - opened files count: ")),
                  DGNFiles, DataItems, RetValue,
                  [&](const QString &P, ComPtr<IUnknown> &E) { FTree->OpenDGNFile(P, true, QString(), E); });
    });
}

namespace {
// Shared by addDGNFiles8 and addDGNFiles8_2, so both write their lines under the name addDGNFiles8
// and the name alone does not tell them apart in a log.
TBatchTexts DGN8Texts()
{
    return BatchTexts(QStringLiteral("addDGNFiles8"), QStringLiteral("addDGNFiles8 - files count: "),
                      QStringLiteral("addDGNFiles8 - DGN for open: "), QStringLiteral("addDGNFiles8 - opened files count: "));
}
} // namespace

HRESULT TMRDataTree::addDGNFiles8(const OleVariant &DGNFiles, const QString &XMLParams, OleVariant &DataItems,
                                  HRESULT &RetValue)
{
    RetValue = E_INVALIDARG;
    return Guard([&] {
        OpenBatch(Need(FTree), TReaderCS::DGN, DGN8Texts(), DGNFiles, DataItems, RetValue,
                  [&](const QString &P, ComPtr<IUnknown> &E) { FTree->OpenDGNFile(P, true, XMLParams, E); });
    });
}

// Hands Flags to OpenDGNFileEx for each file. Its texts are a local copy of the shared ones, so
// switching on the further lines does not affect addDGNFiles8.
HRESULT TMRDataTree::addDGNFiles8_2(qint32 Flags, const OleVariant &DGNFiles, const QString &XMLParams,
                                    OleVariant &DataItems, HRESULT &RetValue)
{
    RetValue = E_INVALIDARG;
    return Guard([&] {
        TBatchTexts texts = DGN8Texts();
        texts.RefLines = true;
        OpenBatch(Need(FTree), TReaderCS::DGN, texts, DGNFiles, DataItems, RetValue,
                  [&](const QString &P, ComPtr<IUnknown> &E) { FTree->OpenDGNFileEx(Flags, P, true, XMLParams, E); });
    });
}

// The first argument has no name and is not used. The text per file is empty, so the log has only
// the name, the count and the number opened.
HRESULT TMRDataTree::addDWGFiles(qint32, const OleVariant &DWGFiles, const QString &XMLParams,
                                 OleVariant &DataItems, HRESULT &RetValue)
{
    RetValue = E_INVALIDARG;
    return Guard([&] {
        OpenBatch(Need(FTree), TReaderCS::DGN,
                  BatchTexts(QStringLiteral("addDWGFiles"), QStringLiteral("addDWGFiles - files count: "), QString(),
                             QStringLiteral("addDWGFiles - opened files count: ")),
                  DWGFiles, DataItems, RetValue,
                  [&](const QString &P, ComPtr<IUnknown> &E) { FTree->OpenDWGFile(P, true, XMLParams, E); });
    });
}

HRESULT TMRDataTree::addShapeFiles(const OleVariant &ShapeFilesPath, OleVariant &DataItems, HRESULT &RetValue)
{
    RetValue = E_INVALIDARG;
    return Guard([&] {
        OpenBatch(Need(FTree), TReaderCS::ShapeFile,
                  BatchTexts(QStringLiteral("addShapeFiles"), QStringLiteral("addShapeFiles - blocks count: "),
                             QStringLiteral("addShapeFiles - ShapeFile for open: "),
                             QStringLiteral("addShapeFiles - opened ShapeFiles count: ")),
                  ShapeFilesPath, DataItems, RetValue,
                  [&](const QString &P, ComPtr<IUnknown> &E) { FTree->OpenShapeFile(0, P, true, E); });
    });
}

HRESULT TMRDataTree::addMapInfoFolders(const OleVariant &MIFolders, OleVariant &DataItems, HRESULT &RetValue)
{
    RetValue = E_INVALIDARG;
    return Guard([&] {
        OpenBatch(Need(FTree), TReaderCS::ShapeFile,
                  BatchTexts(QStringLiteral("addMapInfoFolders"), QStringLiteral("addMapInfoFolders - count: "),
                             QStringLiteral("addMapInfoFolders - MapInfoFolder for open: "),
                             QStringLiteral("addMapInfoFolders - opened count: ")),
                  MIFolders, DataItems, RetValue,
                  [&](const QString &P, ComPtr<IUnknown> &E) { FTree->OpenMapInfoFolder(P, true, E); });
    });
}

// Uses OpenMDBFileByFormat and not the OpenMDBFile of the single members, so no flag for the kind
// of database is passed; addGeomediaMDBFiles makes the same tree call and differs in its log
// lines.
HRESULT TMRDataTree::addMDBFiles(const OleVariant &MDBFiles, OleVariant &DataItems, HRESULT &RetValue)
{
    RetValue = E_INVALIDARG;
    return Guard([&] {
        OpenBatch(Need(FTree), TReaderCS::None,
                  BatchTexts(QStringLiteral("addMDBFiles"), QStringLiteral("addMDBFiles - count: "),
                             QStringLiteral("MDBFiles - MDBFile for open: "),
                             QStringLiteral("addMDBFiles - opened count: ")),
                  MDBFiles, DataItems, RetValue,
                  [&](const QString &P, ComPtr<IUnknown> &E) { FTree->OpenMDBFileByFormat(P, true, E); });
    });
}

HRESULT TMRDataTree::addGeomediaMDBFiles(const OleVariant &MDBFiles, OleVariant &DataItems, HRESULT &RetValue)
{
    RetValue = E_INVALIDARG;
    return Guard([&] {
        OpenBatch(Need(FTree), TReaderCS::None,
                  BatchTexts(QStringLiteral("addGeomediaMDBFiles"), QStringLiteral("addGeomediaMDBFiles - count: "),
                             QStringLiteral("GeomediaMDBFiles - MDBFile for open: "),
                             QStringLiteral("addGeomediaMDBFiles - opened count: ")),
                  MDBFiles, DataItems, RetValue,
                  [&](const QString &P, ComPtr<IUnknown> &E) { FTree->OpenMDBFileByFormat(P, true, E); });
    });
}

HRESULT TMRDataTree::addVYKFiles(const OleVariant &VYKFiles, OleVariant &DataItems, HRESULT &RetValue)
{
    RetValue = E_INVALIDARG;
    return Guard([&] {
        OpenBatch(Need(FTree), TReaderCS::None,
                  BatchTexts(QStringLiteral("addVYKFiles"), QStringLiteral("addVYKFiles - VYK files count: "),
                             QStringLiteral("addVYKFiles - VYK file for open: "),
                             QStringLiteral("addVYKFiles - opened VYK files count: ")),
                  VYKFiles, DataItems, RetValue,
                  [&](const QString &P, ComPtr<IUnknown> &E) { FTree->OpenVYKFile(P, true, E); });
    });
}

// The last argument makes this the one batch of blocks: OpenBatch then holds the update lock,
// refreshes the icons once and sets the select flag for the last position only. With 3 paths that
// is index 2. The system is -1 for each block, as the client cannot name one here.
HRESULT TMRDataTree::addMirelBlocks(const OleVariant &BlocksPath, OleVariant &DataItems, HRESULT &RetValue)
{
    RetValue = E_INVALIDARG;
    return Guard([&] {
        OpenBatch(Need(FTree), TReaderCS::Block,
                  BatchTexts(QStringLiteral("addMirelBlocks"), QStringLiteral("addMirelBlocks - blocks count: "),
                             QStringLiteral("addMirelBlocks - block for open: "),
                             QStringLiteral("addMirelBlocks - opened blocks count: ")),
                  BlocksPath, DataItems, RetValue,
                  [&](const QString &P, ComPtr<IUnknown> &E) { FTree->OpenMirelBlock(P, true, -1, E); }, true);
    });
}

HRESULT TMRDataTree::addRasters(const OleVariant &Rasters, const OleVariant &SelectCS, OleVariant &DataItems,
                                HRESULT &RetValue)
{
    RetValue = E_INVALIDARG;
    return Guard([&] {
        Need(FTree);
        OpenersLog(FTree, 64, QStringLiteral("addRasters"));
        // The systems must be an array of 32-bit integers with an element for every raster.
        const bool rasters = Rasters.VType() == (VT_ARRAY | VT_BSTR);
        // The raster test stands before the element counts, so they are compared only when Rasters
        // is an array. Spare systems are ignored: 3 rasters with 4 systems pass, 3 rasters with 2
        // are refused.
        const bool systems = (SelectCS.VType() == (VT_ARRAY | VT_I4) || SelectCS.VType() == (VT_ARRAY | VT_UI4))
                             && rasters && SelectCS.ElementCount() >= Rasters.ElementCount();
        if (!rasters || !systems) {
            OpenersLog(FTree, 16, QStringLiteral("addRasters - fail - invalid arguments"));
            return;
        }
        RetValue = S_OK;
        // Read once before the loop, so that all rasters offered for a choice start from the same
        // system; it is -1 without project settings.
        const qint32 defaultCS = ProjectDefaultSystem(FTree);
        TStringList pairs;
        bool choose = false;
        QList<bool> own; // a raster whose file declares its system takes it: none is chosen for it
        for (qint32 i = 0; i < Rasters.ElementCount(); ++i) {
            const QString path = VarToStr(Rasters.GetElement(Rasters.LowBound() + i));
            const qint32 wanted = SelectCS.GetElement(SelectCS.LowBound() + i).AsInteger();
            // A positive value asks for a choice and is not itself used as a system. The file is
            // examined only in that case, because the right side is not evaluated for zero or a
            // negative value; own is false for those, even if the file declares a system.
            own << (wanted > 0 && TDataTree_::RasterOwnSystem(path) != 0);
            choose = choose || (wanted > 0 && !own.last());
            // With a default of 7, a wanted value of 5 is stored as 7 if the file has no system of
            // its own, and as 0 if it has one. A wanted value of 0 or -1 is stored unchanged. Add
            // returns the new position, which keeps the system with its path.
            SetRasterListCSID(pairs, pairs.Add(path), wanted > 0 && !own.last() ? defaultCS : own.last() ? 0 : wanted);
        }
        // One dialog covers the whole batch and appears only if at least one raster needs a
        // choice. It is over before the update lock is taken, so the tree is not locked while the
        // user decides.
        if (choose)
            ChooseRasterSystems(FTree, pairs, defaultCS);
        OpenersLog(FTree, 64, QStringLiteral("addRasters - rasters count: ") + Number(pairs.Count()));
        QList<ComPtr<IUnknown>> items;
        {
            const TTreeUpdate update(FTree);
            for (int i = 0; i < pairs.Count(); ++i) {
                const QString path = pairs.Strings(i);
                // The dialog gets the full list, including rasters that declare their own system.
                // Whatever it stored for those is passed over here and 0 is used, which relies on
                // own and pairs having the same order.
                const qint32 cs = own.at(i) ? 0 : RasterListCSID(pairs, i);
                OpenersLog(FTree, 64,
                           QStringLiteral("addRasters - raster for open: ") + path + QStringLiteral(" index: ")
                               + Number(i) + QStringLiteral(" CSID: ") + Number(cs));
                ComPtr<IUnknown> entry;
                FTree->OpenRaster(path, true, cs, entry);
                if (!entry)
                    continue;
                if (TDataItem_ *item = FTree->AddDataEntry(entry, true, true))
                    items.append(CollectedTwin(item));
            }
        }
        StoreItems(items, DataItems);
        OpenersLog(FTree, 64, QStringLiteral("addRasters - opened rasters count: ") + Number(items.size()));
    });
}

// Passes each system to the opener as the client gave it: no dialog, no look at the file's own
// system and no default. Unlike OpenBatch, it sets RetValue to S_OK only after the items are
// stored.
HRESULT TMRDataTree::addRastersWithCS(const OleVariant &Rasters, const OleVariant &CoordSys, OleVariant &DataItems,
                                      HRESULT &RetValue)
{
    RetValue = E_INVALIDARG;
    return Guard([&] {
        Need(FTree);
        OpenersLog(FTree, 64, QStringLiteral("addRastersWithCS"));
        const bool systemsArray =
            CoordSys.VType() == (VT_ARRAY | VT_I4) || CoordSys.VType() == (VT_ARRAY | VT_UI4);
        if (Rasters.VType() != (VT_ARRAY | VT_BSTR) && systemsArray) {
            OpenersLog(FTree, 16, QStringLiteral("addRastersWithCS - fail - invalid arguments"));
            return;
        }
        // An exception from the conversions or from an opener becomes E_UNEXPECTED in RetValue and
        // a line in the log, and DataItems is not filled. The update lock inside has ended by the
        // time the handler runs. Rasters added before the exception are not removed here.
        try {
            QStringList paths;
            QList<qint32> systems;
            VariantToStrings(Rasters, paths);
            VariantToIntList(CoordSys, systems);
            QList<ComPtr<IUnknown>> items;
            // Paths and systems are matched by position, so both lists need the same length. With
            // 3 paths and 2 systems, or with no paths, nothing is opened, and the client gets S_OK
            // with a list of no items.
            if (paths.size() == systems.size() && !paths.isEmpty()) {
                {
                    const TTreeUpdate update(FTree);
                    for (qsizetype i = 0; i < paths.size(); ++i) {
                        ComPtr<IUnknown> entry;
                        FTree->OpenRaster(paths.at(i), true, systems.at(i), entry);
                        if (!entry)
                            continue;
                        // Adds without refreshing the icons and sets the select flag only for the
                        // last position, as OpenBatch does for blocks; the refresh follows once
                        // the lock has ended.
                        if (TDataItem_ *item = FTree->AddDataEntry(entry, false, i == paths.size() - 1))
                            items.append(CollectedTwin(item));
                    }
                }
                if (FTree->ProjectItem())
                    FTree->UpdateStateIcons(FTree->ProjectItem()->Node);
            }
            InterfaceListToVariant(items, DataItems);
            RetValue = S_OK;
        } catch (const std::exception &e) {
            OpenersLog(FTree, 16, QStringLiteral("addRastersWithCS - error: ") + QString::fromUtf8(e.what()));
            RetValue = E_UNEXPECTED;
        }
    });
}

HRESULT TMRDataTree::openDataByViewList(const ComPtr<IUnknown> &ViewList, const QString &FilterName,
                                        OleVariant &DataItems, HRESULT &RetValue)
{
    RetValue = E_INVALIDARG;
    return Guard([&] {
        Need(FTree);
        // A null list, or an object without the view list interface, ends the call with RetValue
        // still E_INVALIDARG, no log line and DataItems untouched.
        const ComPtr<IMRDBViewDefs> views = ViewList ? ViewList.query<IMRDBViewDefs>() : ComPtr<IMRDBViewDefs>();
        if (!views)
            return;
        RetValue = S_OK;
        const qint32 count = views->Count();
        OpenersLog(FTree, 64, QStringLiteral("openDataByViewList - count: ") + Number(count));
        QList<ComPtr<IUnknown>> items;
        for (qint32 i = 0; i < count; ++i) {
            ComPtr<IUnknown> entry;
            // The same filter name is used for every view of the list. The views are counted from
            // 0, and one that gives no entry is left out of the result without a line of its own.
            FTree->OpenView(views->Item(i), FilterName, true, entry);
            if (!entry)
                continue;
            if (TDataItem_ *item = FTree->AddDataEntry(entry, true, true))
                items.append(CollectedTwin(item));
        }
        StoreItems(items, DataItems);
        OpenersLog(FTree, 64, QStringLiteral("openDataByViewList - opened views count: ") + Number(items.size()));
    });
}

// ---------------------------------------------------------------------------------------------------------------
// Notifications of outside editing components

namespace {
// The item of a loaded entry, shown in the tree and, when asked, made the edited database.
ComPtr<IMRDataItem> ShowLoadedEntry(TDataTree_ *Tree, const ComPtr<IUnknown> &Entry, bool Edit)
{
    if (!Entry)
        return {};
    TDataItem_ *item = Tree->AddDataEntry(Entry, true, true);
    // The database is made the edited one only after its item is in the tree, because
    // Set_EditedDatabase takes the item. Without an item the earlier edited database stays.
    if (item && Edit)
        Tree->Set_EditedDatabase(item);
    return DataItemTwin(item);
}
} // namespace

HRESULT TMRDataTree::afterLoadDatabase(qint32 Flag, qint32 Provider, qint32 IdDB, const QString &Path,
                                       const QString &DBName, ComPtr<IMRDataItem> &RetValue)
{
    return GetValue(RetValue, [&] {
        ComPtr<IUnknown> entry;
        Need(FTree)->AfterLoadDatabase(Flag, Provider, IdDB, Path, DBName, entry);
        // The lowest bit of Flag decides whether the database becomes the edited one: 3 & 1 is 1
        // and it does, 2 & 1 is 0 and it is only shown. The tree gets the whole of Flag
        // beforehand.
        return ShowLoadedEntry(FTree, entry, (Flag & 1) != 0);
    });
}

HRESULT TMRDataTree::afterLoadFileForEdit(qint32 Flag, const QString &FileName, qint32 IdDB, qint32 ChangeEditDB,
                                          const QString &DBName, ComPtr<IMRDataItem> &RetValue)
{
    return GetValue(RetValue, [&] {
        ComPtr<IUnknown> entry;
        Need(FTree)->AfterLoadFileForEdit(Flag, FileName, IdDB, ChangeEditDB, DBName, entry);
        // The item is made the edited database whatever ChangeEditDB says; that value goes only to
        // the tree's own handling. afterLoadSHPForEdit works the same way.
        return ShowLoadedEntry(FTree, entry, true);
    });
}

HRESULT TMRDataTree::afterLoadSHPForEdit(qint32 Flag, const QString &SHPFolder, qint32 IdDB, qint32 ChangeEditDB,
                                         const QString &DBName, ComPtr<IMRDataItem> &DataItem)
{
    return GetValue(DataItem, [&] {
        ComPtr<IUnknown> entry;
        Need(FTree)->AfterLoadSHPForEdit(Flag, SHPFolder, IdDB, ChangeEditDB, DBName, entry);
        return ShowLoadedEntry(FTree, entry, true);
    });
}

// Ignores its arguments and gives an empty item; the tree is checked all the same, as in the other
// members.
HRESULT TMRDataTree::afterLoadSHPForEditEx(qint32, qint32, const QString &, qint32, qint32, const QString &,
                                           const OleVariant &, ComPtr<IMRDataItem> &DataItem)
{
    // The editing components of this program load shapefiles through afterLoadSHPForEdit.
    return GetValue(DataItem, [&] { Need(FTree); return ComPtr<IMRDataItem>(); });
}

HRESULT TMRDataTree::afterNewTable(const QString &TableName, ComPtr<IMRDataItem> &DataItem)
{
    // Opens nothing through an entry: the tree's own handler gives the item directly, and only its
    // twin is taken here.
    return GetValue(DataItem, [&] { return DataItemTwin(Need(FTree)->AfterNewTable(TableName)); });
}

HRESULT TMRDataTree::afterRenameTable(qint32 TableID, const QString &OldName)
{
    return Guard([&] { Need(FTree)->AfterRenameTable(TableID, OldName); });
}

HRESULT TMRDataTree::beforeDropTables(const OleVariant &Tables)
{
    // The argument is refused only when there is a tree. Without one the test is passed over, so
    // the call ends in Need as the other members do and the absent tree is reported ahead of the
    // bad argument.
    if (FTree && !Tables.IsArray())
        return E_INVALIDARG;
    return Guard([&] { Need(FTree)->BeforeDropTables(Tables); });
}

HRESULT TMRDataTree::changeCoordSystemID(qint32 Flag, const ComPtr<IMRDataItem> &Database, qint32 CSID,
                                         HRESULT &RetValue)
{
    RetValue = S_FALSE;
    // The tree's 0 becomes S_OK and any other answer S_FALSE. Both are success codes in COM, so a
    // client has to compare RetValue with S_OK; the SUCCEEDED test would accept either.
    return Guard([&] { RetValue = Need(FTree)->ChangeCoordSystemID(Flag, Database, CSID) == 0 ? S_OK : S_FALSE; });
}

// ---------------------------------------------------------------------------------------------------------------
// Servers

HRESULT TMRDataTree::addWMSServer(const QString &Path, qint32 UseHTTPAuth, const QString &UserName,
                                  const QString &Password, const OleVariant &WMSObj, qint32 DefFormat,
                                  qint32 DefBkColor, qint32 DefFlags1, qint32 DefFlags2, ComPtr<IMRDataItem> &RetValue)
{
    return GetValue(RetValue, [&] {
        Need(FTree);
        OpenersLog(FTree, 64, QStringLiteral("addWMSServer"));
        // The WMS object is optional: a variant that holds no interface gives a null pointer, and
        // the server is then opened from the path and login alone.
        const ComPtr<IUnknown> object = WMSObj.IsInterface() ? WMSObj.AsUnknown() : ComPtr<IUnknown>();
        ComPtr<IUnknown> entry;
        // The format goes in as an empty text, because DefFormat is an index into a list that can
        // only be read from the opened entry. Neither the path nor the login is written to the log
        // here.
        FTree->OpenWMSServer(Path, UseHTTPAuth != 0, UserName, Password, object, QString(), DefBkColor, DefFlags1,
                             DefFlags2, entry);
        if (!entry)
            return ComPtr<IMRDataItem>();
        // The image format by its index among those the server offers.
        if (const ComPtr<ITWMSEntry> wms = entry.query<ITWMSEntry>()) {
            // An index outside the list leaves the format as the opener set it. With 3 formats, 0
            // to 2 are accepted while -1 and 3 change nothing. This is done before the entry is
            // added, so the tree receives it with the format already set.
            const QStringList formats = wms->formats();
            if (DefFormat >= 0 && DefFormat < formats.size())
                wms->setDefFormat(formats.at(DefFormat));
        }
        return DataItemTwin(FTree->AddDataEntry(entry, true, true));
    });
}
