// A layer of a map legend: its creation on a data entry by provider and data interface, its view entries, the
// saved copy of its look, its cartodiagram definition, its state queries and setters, and copying a layer.
#include "legend/uMapLegend.h"

#include "legend/uLegendEntryValues.h"
#include "legend/uMapGeometry.h"
#include "colour/uColorTransfers.h"
#include "outside/uMRDataMgrIntf.h"
#include "outside/uMRFormixIntf.h"
#include "outside/uMRKDGIntf.h"
#include "outside/uMRKernelIntf.h"
#include "outside/uMRTransferIntf.h"
#include "outside/uMRWmsIntf.h"
#include "outsidedraw/uMirOcxCtr.h"
#include "platform/uClock.h"
#include "platform/uPlatformLog.h"
#include "platform/uSysUtils.h"
#include "project/uExpressionList.h"
#include "project/fEditKDGSegment.h"
#include "project/uMRProject.h"
#include "project/uMRProjectSettings.h"
#include "transfers/uSymbolLibs.h"
#include "transfers/uSymbolTransfers.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

using namespace legendentry;

namespace {

// The source name that Init passes to the host's WriteLog, so a failed layer can be traced to this
// class in the log.
const QString LayerLogSource = QStringLiteral("TMapLegendItem_");

// The database entry of a feature table (empty for other data or a table whose database is gone).
ComPtr<ITSimpleFeatureEntry> DatabaseOf(const ComPtr<IUnknown> &Data)
{
    // A null Data is tested before query, because query is called through the pointer. Callers can
    // therefore pass a missing entry and just get an empty result back.
    const auto table = Data ? Data.query<ITSimpleFeatureTable>() : ComPtr<ITSimpleFeatureTable>();
    return table ? table->database() : ComPtr<ITSimpleFeatureEntry>();
}

// Compares without regard to case, so "MRDGN.dso" matches "MRDGN.DSO" and a file ending in ".MDB"
// counts as ".mdb" in the provider tests.
bool SameText(const QString &A, const QString &B)
{
    return AnsiSameText(A, B);
}

// The extension of a path ("" when none), with its dot.
QString ExtensionOf(const QString &Path)
{
    // Both separators count, whatever the platform. A dot belongs to the extension only when it
    // follows the last separator: in "C:\data.v2\table" the separator is at 10 and the dot at 7,
    // so the result is "". With neither present both are -1, and -1 > -1 again gives "".
    const int slash = qMax(Path.lastIndexOf(QLatin1Char('/')), Path.lastIndexOf(QLatin1Char('\\')));
    const int dot = Path.lastIndexOf(QLatin1Char('.'));
    return dot > slash ? Path.mid(dot) : QString();
}

// True when the provider of the table's database is one of ProgIDs. Data that is no feature table,
// or a table without a database, matches nothing, so the tests built on this can be asked of any
// data, null included.
bool ProviderIs(const ComPtr<IUnknown> &Data, std::initializer_list<QString> ProgIDs)
{
    const ComPtr<ITSimpleFeatureEntry> db = DatabaseOf(Data);
    if (!db)
        return false;
    const QString provider = db->provider();
    for (const QString &id : ProgIDs)
        if (SameText(provider, id))
            return true;
    return false;
}

// Property names made ready for copying between view entries: each with its spelling.
using TCopyNames = QList<std::pair<const TViewEntry::TName *, QString>>;

// Looks up the property id of each name once, so that a list kept in a static variable costs no
// lookup per copy. The spelling stays beside the id because CopyList needs it for entries it can
// reach only through the interface.
TCopyNames Prepared(const QStringList &Names)
{
    TCopyNames prepared;
    prepared.reserve(Names.size());
    for (const QString &name : Names)
        prepared.append({TViewEntry::NameOf(name), name});
    return prepared;
}

// Copies each named property from Source to Target. A property the source does not hold (Empty) is copied only
// over an object reference of the target, so a control without that property has nothing to copy there.
void CopyList(const ComPtr<IViewEntry> &Source, const ComPtr<IViewEntry> &Target, const TCopyNames &Names)
{
    // Plain gives the entry's own class where it can. With both sides plain the whole list is
    // copied in one call by property id; if either side is another implementation, the properties
    // go one at a time by name. Either way a refused property throws through OleCheck, and the
    // names after it are not copied.
    TViewEntry *source = TViewEntry::Plain(Source.get());
    TViewEntry *target = TViewEntry::Plain(Target.get());
    if (source && target) {
        OleCheck(target->CopyProperties(*source, Names));
        return;
    }
    for (const auto &[id, name] : Names) {
        const OleVariant value = Source->getProperty(name);
        // An empty source value is let through only where the target holds an object: there the
        // copy must clear the old reference, otherwise the target would go on using an object the
        // source no longer has.
        if (value.IsEmpty() && !Target->getProperty(name).IsInterface())
            continue;
        OleCheck(Target->setProperty(name, value));
    }
}

QStringList Names(std::initializer_list<const char *> List)
{
    QStringList names;
    for (const char *n : List)
        names << QLatin1String(n);
    return names;
}

// Both ends are included: Extras(5, 8) gives ViewExtra5, ViewExtra6, ViewExtra7 and ViewExtra8.
QStringList Extras(int From, int To)
{
    QStringList names;
    for (int i = From; i <= To; ++i)
        names << QStringLiteral("ViewExtra%1").arg(i);
    return names;
}

// The look shared by the display copies, up to the description links.
QStringList DisplayHead()
{
    return Names({"Shown", "Locatable", "MinScale", "MaxScale", "Mode1", "Value1", "Mode2", "Value2", "Mode3",
                  "Value3", "Mode4", "Value4", "ColorFromSymbol", "Transparent", "Value5", "Value6", "Mode5",
                  "Mode6", "Transparency", "SelectionMode", "SelectionEntry", "HaloShown", "HaloColor",
                  "DescriptionEntry1"})
           + Extras(5, 8) + Names({"DescriptionEntry2", "DescriptionEntry3"});
}

// ViewExtra9 to ViewExtra15 are here and 5 to 8 are in DisplayHead. ViewExtra1 to 4 are in neither
// list; CopyViewEntryFull adds them itself, so the display copies leave them alone.
QStringList DisplayTail()
{
    return Names({"ViewExtra9", "KDGNumber", "KDGShown", "KDGObject", "Mode7", "Value7", "Mode8", "Value8"})
           + Extras(10, 15);
}

// The features' colour and symbol with their transfers.
const TCopyNames &LookNames()
{
    // Six properties only. A look put back through this list leaves the scales, transparency,
    // border modes and description links of the entry as they are.
    static const TCopyNames names = Prepared(Names({"Mode1", "Value1", "Mode2", "Value2", "Transfer1", "Transfer2"}));
    return names;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// View-entry values

OleVariant legendentry::Get(const ComPtr<IViewEntry> &Entry, const char *Name)
{
    // Reads directly by the plain name when the entry is of the own class, and otherwise builds a
    // string and asks the interface. Entry must not be null, because the second way calls through
    // it.
    if (const TViewEntry *own = TViewEntry::Plain(Entry.get()))
        return own->Property(Name);
    return Entry->getProperty(QLatin1String(Name));
}

// Unlike a bare setProperty call, whose result can go unnoticed, a refused value throws here. The
// initialisers rely on this: a property that cannot be set ends the layer's creation.
void legendentry::Set(const ComPtr<IViewEntry> &Entry, const char *Name, const OleVariant &Value)
{
    if (TViewEntry *own = TViewEntry::Plain(Entry.get())) {
        OleCheck(own->SetProperty(Name, Value));
        return;
    }
    OleCheck(Entry->setProperty(QLatin1String(Name), Value));
}

// ---------------------------------------------------------------------------------------------------------------
// View-entry copies

void CopyViewEntryFull(const ComPtr<IViewEntry> &Source, const ComPtr<IViewEntry> &Target)
{
    // The widest of the copies: besides the look it carries the kind, the geometry type, the name
    // and the references to the data (TableName, DataObject, the source texts, TableID,
    // Transformation). After it the target shows the source's data; use CopyViewEntryDisplay when
    // the target has to keep its own.
    if (!Source || !Target)
        return;
    for (const char *name : {"Kind", "GeometryType"}) {
        try {
            const OleVariant value = Get(Source, name);
            // Written only when it differs, so a target that already has the right kind or
            // geometry type is not asked to change it.
            if (IntOf(Target, name) != IntOf(Source, name))
                Target->setProperty(QLatin1String(name), value);
        } catch (const Exception &) {
            // A kind or geometry type the target refuses is passed over on purpose: the copy goes on with the other
            // properties.
        }
    }
    try {
        const OleVariant name = Get(Source, "Name");
        if (Get(Target, "Name").AsString() != name.AsString())
            Target->setProperty(QStringLiteral("Name"), name);
    } catch (const Exception &) {
        // A name the target refuses is passed over on purpose: the copy goes on with the other properties.
    }
    // Built on the first call and kept for the life of the program, since the names never vary.
    // Unlike the three properties above, a refusal in this list is not passed over: CopyList
    // throws it to the caller.
    static const TCopyNames names = Prepared(
        DisplayHead() + Names({"RasterFilter", "TransparentColor"}) + DisplayTail()
        + Names({"TableName", "DataObject", "Transfer1", "Transfer2", "ViewExtra1", "Transformation", "SourceText1",
                 "SourceText2", "TableID", "ViewExtra2", "ViewExtra3", "ViewExtra4", "CSID", "Transfer3", "Transfer5",
                 "Transfer7", "Transfer4", "Transfer6", "Transfer8"}));
    CopyList(Source, Target, names);
}

// Copies how a layer looks but not what it shows. Compared with CopyViewEntryFull it leaves out
// Kind, GeometryType, Name, TableName, DataObject, Transformation, the source texts, TableID and
// ViewExtra1 to 4, so the target stays bound to its own data. CSID and the eight transfers are
// copied. A null on either side makes it do nothing, which lets Assign and SaveViewEntryCopy call
// it without checks.
void CopyViewEntryDisplay(const ComPtr<IViewEntry> &Source, const ComPtr<IViewEntry> &Target)
{
    if (!Source || !Target)
        return;
    static const TCopyNames names = Prepared(
        DisplayHead() + Names({"RasterFilter", "TransparentColor"}) + DisplayTail()
        + Names({"Transfer1", "Transfer2", "CSID", "Transfer3", "Transfer5", "Transfer7", "Transfer4", "Transfer6",
                 "Transfer8"}));
    CopyList(Source, Target, names);
}

// The list leaves out SelectionMode and SelectionEntry, so a selection entry does not take over
// the source's own link to a selection entry. It also leaves out CSID, and adds SourceTick and
// TextOptions, which the other two copies do not carry.
void CopyViewEntryToSelectionEntry(const ComPtr<IViewEntry> &Source, const ComPtr<IViewEntry> &Target)
{
    if (!Source || !Target)
        return;
    static const TCopyNames names = Prepared(
             Names({"Shown", "Locatable", "MinScale", "MaxScale", "Mode1", "Value1", "Mode2", "Value2", "Mode3",
                    "Value3", "Mode4", "Value4", "SourceTick", "TextOptions", "Transfer1", "Transfer3", "Transfer5",
                    "Transfer7", "Transfer2", "Transfer4", "Transfer6", "Transfer8", "ColorFromSymbol",
                    "Transparent", "Value5", "Value6", "Mode5", "Mode6", "Transparency", "HaloShown", "HaloColor",
                    "DescriptionEntry1"})
                 + Extras(5, 8) + Names({"DescriptionEntry2", "DescriptionEntry3", "RasterFilter", "TransparentColor"})
                 + DisplayTail());
    CopyList(Source, Target, names);
}

void TMapLegendItem_::CopyLoadedEntrySettings(const ComPtr<IViewEntry> &Loaded, const ComPtr<IViewEntry> &Target,
                                              bool IsDescription)
{
    // Without a Target the settings go to the layer's main entry. Callers restoring a description
    // pass its entry and set IsDescription, which drops RasterFilter and TransparentColor from the
    // list.
    const ComPtr<IViewEntry> target = Target ? Target : MainEntry;
    if (!Loaded || !target)
        return;
    // The lists are made once: a project's layers all read through them.
    static const TCopyNames main = Prepared(DisplayHead() + Names({"RasterFilter", "TransparentColor"}) + DisplayTail());
    static const TCopyNames description = Prepared(DisplayHead() + DisplayTail());
    // Transfers, CSID and the data references are not in either list, so what the initialiser took
    // from the data stays in place and is not overwritten by what was loaded.
    CopyList(Loaded, target, IsDescription ? description : main);
    // Settings this version does not know (a later version's) are kept as they were read and written back: every
    // loaded property that no list here names and that the entry does not hold of its own.
    static const QSet<const TViewEntry::TName *> known = [] {
        // The set holds the ids that NameOf returns and compares those, not the spellings. It must
        // name every property the copies above handle: one left out would be taken for an unknown
        // setting below and be carried over from the loaded entry.
        QSet<const TViewEntry::TName *> names;
        const QStringList lists = DisplayHead() + Names({"RasterFilter", "TransparentColor"}) + DisplayTail()
                                  + Names({"TableName", "DataObject", "Transfer1", "Transfer2", "ViewExtra1",
                                           "Transformation", "SourceText1", "SourceText2", "TableID", "ViewExtra2",
                                           "ViewExtra3", "ViewExtra4", "CSID", "Transfer3", "Transfer5", "Transfer7",
                                           "Transfer4", "Transfer6", "Transfer8", "SourceTick", "TextOptions",
                                           "Kind", "GeometryType", "Name", "DataEntry"});
        for (const QString &name : lists)
            names.insert(TViewEntry::NameOf(name));
        return names;
    }();
    // Only the own class can list the properties it holds, so for any other implementation the
    // loaded entry gives no unknown settings and the work ends with the copy above.
    if (const auto *loaded = dynamic_cast<const TViewEntry *>(Loaded.get())) {
        for (const QString &name : loaded->PropertyNames()) {
            // A value the target already has wins over the loaded one. A property that is in the
            // known set but in neither copy list, such as TableName, is skipped here as well: it
            // is neither copied nor recorded.
            if (known.contains(TViewEntry::NameOf(name)) || !target->getProperty(name).IsEmpty())
                continue;
            const OleVariant value = Loaded->getProperty(name);
            if (value.IsEmpty() || target->setProperty(name, value) != S_OK)
                continue;
            // Recorded only after the target accepted the value, so each name in the list stands
            // for a setting that can be read back from the entry.
            UnknownSettings << name;
        }
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Life

TMapLegendItem_::TMapLegendItem_(TMapLegend_ *Legend)
    : Legend(Legend)
{
    // The twin is made only when a maker has been registered; without one the layer works with no
    // automation object. The twin gets a bare pointer to this layer, which the destructor has to
    // take back.
    if (TwinMaker)
        if ((AutomationTwin = TwinMaker()))
            AutomationTwin->SetItem(this);
}

TMapLegendItem_::TMapLegendItem_(TMapLegend_ *Legend, const QString &Caption, bool ShowInPreview)
    : TMapLegendItem_(Legend)
{
    // Set directly and not through SetDescription, so that creating a layer does not mark the
    // legend as modified.
    Description = Caption;
    ShowInPreviewWin = ShowInPreview;
}

TMapLegendItem_::~TMapLegendItem_()
{
    // A script may still hold the twin after the layer is gone. Clearing its pointer first keeps
    // it from calling into a destroyed layer.
    if (AutomationTwin)
        AutomationTwin->SetItem(nullptr);
    AutomationTwin = {};
    // The references are dropped by hand because members are otherwise destroyed only after this
    // body has ended. The refresh at the end would then run while the layer still held its data
    // and view entries.
    DataEntry = {};
    DataItem = nullptr;
    KDGDefinition = {};
    MainEntry = {};
    DescriptionEntry = {};
    Description2Entry = {};
    Description3Entry = {};
    SelectEntry = {};
    UnSelectEntry = {};
    SavedEntry = {};
    // While the whole legend is being cleared, the refresh is left out for each single layer; it
    // is made only when a layer goes on its own.
    if (Legend && Legend->Clearing())
        return;
    if (ILegendHost *app = Host())
        app->RefreshKernelObjects(QStringLiteral("mapWindows.activeMapWindow"));
}

ILayerDialogsHost *TMapLegendItem_::GetApplication() const
{
    // The layer keeps no pointer to the application and asks its legend each time. A layer without
    // a legend gets null, so code that uses this or Host has to test the result.
    return Legend ? Legend->GetApplication() : nullptr;
}

ILegendHost *TMapLegendItem_::Host() const
{
    return Legend ? Legend->Host() : nullptr;
}

void TMapLegendItem_::MarkModified()
{
    // The legend's callbacks are optional, and an unset one is skipped: calling an empty
    // std::function would throw.
    if (Legend && Legend->OnModified)
        Legend->OnModified();
}

void TMapLegendItem_::InvalidatePreview()
{
    if (Legend && Legend->OnInvalidatePreview)
        Legend->OnInvalidatePreview();
}

qint32 TMapLegendItem_::WindowCSID() const
{
    // 0 stands for no legend or no map window, the same number that data without a coordinate
    // system gives.
    return Legend && Legend->MapWindow ? Legend->MapWindow->LegendCSID() : 0;
}

OleVariant TMapLegendItem_::TransformationTo(qint32 CSID) const
{
    // The manager is reached over legend, host and kernel, and any of them may be missing;
    // TransformationBetween is then given a null manager.
    ILegendHost *app = Host();
    const ComPtr<IMRCSManager> cs = app && app->Kernel() ? app->Kernel()->csManager() : ComPtr<IMRCSManager>();
    // Data that names no coordinate system (0, or -1 unknown), or shown in a window of a system the manager does not
    // know, is drawn as it is.
    return TransformationBetween(cs.get(), CSID, WindowCSID());
}

// ---------------------------------------------------------------------------------------------------------------
// Init and its dispatch

bool TMapLegendItem_::Init(const ComPtr<IUnknown> &Data)
{
    // Dropped first, so that an Init that fails on a layer which already had an entry does not
    // leave the old one behind as if it belonged to the new data.
    MainEntry = {};
    bool result = false;
    try {
        // Data not connected (a raster the reader refused stays so) gives no layer.
        if (const auto entry = Data ? Data.query<ITDataEntry>() : ComPtr<ITDataEntry>(); entry && !entry->connected())
            throw Exception(QStringLiteral("the data is not connected"));
        // The interfaces are tried in a fixed order and the first one found decides. Feature
        // tables come first because they need a second choice by provider; data that offers none
        // of the interfaces leaves result false and gives no layer.
        if (Data && Data.query<ITSimpleFeatureTable>()) {
            using TTest = bool (*)(const ComPtr<IUnknown> &);
            using TInit = bool (TMapLegendItem_::*)(const ComPtr<IUnknown> &);
            // The order matters, because the first test that holds decides. A table of
            // PROVIDER_MIREL with a server text and an .mdb path passes both IsDatabaseSource and
            // IsMdbBlock, and the earlier row takes it. GML and .mdb tables share the database
            // initialiser. To add a provider, add a row, placed before any broader test that would
            // also accept it.
            static const std::pair<TTest, TInit> table[] = {
                {&IsMirelBlock, &TMapLegendItem_::InitMirelBlock}, {&IsSHP, &TMapLegendItem_::InitSHP},
                {&IsDGN, &TMapLegendItem_::InitDGN}, {&IsDatabaseSource, &TMapLegendItem_::InitDatabaseTable},
                {&IsMapInfo, &TMapLegendItem_::InitMapInfo}, {&IsDWG, &TMapLegendItem_::InitDWG},
                {&IsVYK, &TMapLegendItem_::InitVYK}, {&IsGML, &TMapLegendItem_::InitDatabaseTable},
                {&IsAtlasDMT, &TMapLegendItem_::InitAtlasDMT}, {&IsMdbBlock, &TMapLegendItem_::InitDatabaseTable}};
            for (const auto &[test, init] : table)
                if (test(Data)) {
                    // The search ends here even when the initialiser returns false: a table that
                    // its provider's initialiser turns down is not offered to the later rows.
                    result = (this->*init)(Data);
                    break;
                }
            ILegendHost *app = Host();
            const bool other = app && app->GetProject() && app->GetProject()->Settings()
                                   ? app->GetProject()->Settings()->MapWindowShowOtherItem()
                                   : false;
            // Set for every feature table, after the initialiser and whatever its result, so a
            // value a builder gave these two would be replaced by the project's setting. Without a
            // project both are false.
            ShowColItem = other;
            ShowSymItem = other;
        } else if (Data && Data.query<ITRasterEntry>()) {
            result = InitRaster(Data);
        } else if (Data && Data.query<ITGridEntry>()) {
            result = InitGrid(Data);
        } else if (Data && Data.query<ITMapSheetEntry>()) {
            result = InitMapSheet(Data);
        } else if (Data && Data.query<ITWMSLayer>()) {
            result = InitWMSLayer(Data);
        } else if (IsAnnotation(Data)) {
            result = InitAnnotation(Data);
        }
    } catch (const Exception &e) {
        // The entry is queried again because the one above lives only inside the try block. The
        // caption tells which of many layers failed. Exceptions of other types are not caught here
        // and reach the caller.
        const auto entry = Data ? Data.query<ITDataEntry>() : ComPtr<ITDataEntry>();
        const QString caption = entry ? entry->caption() : QString();
        if (ILegendHost *app = Host())
            app->WriteLog(16, 0, QStringLiteral("Init (") + caption + QStringLiteral(") Error: ") + e.Message(),
                          LayerLogSource, 0, 0);
        return false;
    }
    // Only a layer that is really created is reported on, so data that gives no layer raises no
    // warning about its coordinate system.
    if (result && MainEntry)
        ReportUnrecognisedSystem(Data);
    return result && MainEntry;
}

void TMapLegendItem_::ReportUnrecognisedSystem(const ComPtr<IUnknown> &Data)
{
    // Only data that offers IMRDeclaredSystem and names a system that was not recognised goes on.
    // For the rest the string is empty and the user sees nothing.
    const auto declared = Data ? Data.query<IMRDeclaredSystem>() : ComPtr<IMRDeclaredSystem>();
    const QString system = declared ? declared->unrecognisedSystem() : QString();
    if (system.isEmpty())
        return;
    // The path both tells the user which file is meant and serves as the key that keeps the
    // message from repeating. Data that is neither a table nor a raster leaves it empty and is not
    // reported.
    QString file;
    if (const auto table = Data.query<ITSimpleFeatureTable>()) {
        file = table->sourceText1();
        if (QFileInfo(file).isDir()) // a folder of shapefiles: the table's own file
            file += QLatin1Char('/') + table->sourceText2();
    }
    else if (const auto raster = Data.query<ITRasterEntry>())
        file = raster->itemPath();
    // Once for each file while the program runs, however many layers show it.
    static QSet<QString> reported;
    if (file.isEmpty() || reported.contains(file))
        return;
    reported.insert(file);
    ILegendHost *app = Host();
    if (!app)
        return;
    app->ShowMsg(48, 0,
                 FormatMessage(app->GetLangText(QStringLiteral("msUnknownDataCoordSys"),
                                                QStringLiteral("The coordinate system of %s (%s) is not known: its "
                                                               "data are drawn as they are, in the map window's "
                                                               "system.")),
                               {QDir::toNativeSeparators(file), system}),
                 app->GetLangText(QStringLiteral("txWarning"), QStringLiteral("Warning")), QString());
}

// ---------------------------------------------------------------------------------------------------------------
// Provider tests

bool TMapLegendItem_::IsMirelBlock(const ComPtr<IUnknown> &Data)
{
    // Tables of PROVIDER_MIREL are divided by path and server text. With neither an .mdb path nor
    // a server text they are Mirel blocks; with a server text IsDatabaseSource takes them; with an
    // .mdb path alone they fall to IsMdbBlock.
    const ComPtr<ITSimpleFeatureEntry> db = DatabaseOf(Data);
    return db && SameText(db->provider(), PROVIDER_MIREL) && !SameText(ExtensionOf(db->itemPath()), QStringLiteral(".mdb"))
           && db->serverText().isEmpty();
}

bool TMapLegendItem_::IsSHP(const ComPtr<IUnknown> &Data) { return ProviderIs(Data, {PROVIDER_SHP}); }

bool TMapLegendItem_::IsDGN(const ComPtr<IUnknown> &Data)
{
    // Two providers serve this format, and either name leads to the same initialiser.
    return ProviderIs(Data, {QStringLiteral("MRDGN.DSO"), QStringLiteral("MRDGN8.DSO")});
}

bool TMapLegendItem_::IsDatabaseSource(const ComPtr<IUnknown> &Data)
{
    if (ProviderIs(Data, {QStringLiteral("MRGDOPRV.DSO"), QStringLiteral("MROCIPRV.DSO"),
                          QStringLiteral("MRPostGIS.DSOPost"), QStringLiteral("MRMdbShp.DsoDBShp")}))
        return true;
    // The provider name alone does not decide here: the same provider also serves plain files, and
    // the server text is what marks a database.
    const ComPtr<ITSimpleFeatureEntry> db = DatabaseOf(Data);
    return db && SameText(db->provider(), PROVIDER_MIREL) && !db->serverText().isEmpty();
}

bool TMapLegendItem_::IsMapInfo(const ComPtr<IUnknown> &Data) { return ProviderIs(Data, {QStringLiteral("MROGRPRV.DSO")}); }

bool TMapLegendItem_::IsDWG(const ComPtr<IUnknown> &Data) { return ProviderIs(Data, {QStringLiteral("MRDWG.DSO")}); }

bool TMapLegendItem_::IsVYK(const ComPtr<IUnknown> &Data)
{
    // Both the provider and the extension must fit. Another file opened through this provider
    // matches no row of the table in Init and gives no layer.
    const ComPtr<ITSimpleFeatureEntry> db = DatabaseOf(Data);
    return db && SameText(db->provider(), QStringLiteral("MRVYKPrv.DSOVYK"))
           && SameText(ExtensionOf(db->itemPath()), QStringLiteral(".vyk"));
}

bool TMapLegendItem_::IsGML(const ComPtr<IUnknown> &Data) { return ProviderIs(Data, {QStringLiteral("MRGMLPrv.DSO")}); }

bool TMapLegendItem_::IsAtlasDMT(const ComPtr<IUnknown> &Data)
{
    return ProviderIs(Data, {QStringLiteral("MRAtlasPrv.DsoDmt")});
}

bool TMapLegendItem_::IsMdbBlock(const ComPtr<IUnknown> &Data)
{
    // Does not look at the server text. Init asks IsDatabaseSource earlier, and both rows lead to
    // InitDatabaseTable, so the overlap does not change the outcome.
    const ComPtr<ITSimpleFeatureEntry> db = DatabaseOf(Data);
    return db && SameText(db->provider(), PROVIDER_MIREL) && SameText(ExtensionOf(db->itemPath()), QStringLiteral(".mdb"));
}

bool TMapLegendItem_::IsRaster(const ComPtr<IUnknown> &Data) { return Data && Data.query<ITRasterEntry>(); }
bool TMapLegendItem_::IsGrid(const ComPtr<IUnknown> &Data) { return Data && Data.query<ITGridEntry>(); }
bool TMapLegendItem_::IsMapSheet(const ComPtr<IUnknown> &Data) { return Data && Data.query<ITMapSheetEntry>(); }
bool TMapLegendItem_::IsAnnotation(const ComPtr<IUnknown> &Data) { return Data && Data.query<ITAnnotationLayer>(); }

bool TMapLegendItem_::IsTextTable() const
{
    // Asks the table the layer holds now, so before an initialiser has set DataEntry the answer is
    // false.
    const auto table = DataEntry ? DataEntry.query<ITSimpleFeatureTable>() : ComPtr<ITSimpleFeatureTable>();
    return table && table->isTextTable();
}

// ---------------------------------------------------------------------------------------------------------------
// Initialisers

bool TMapLegendItem_::InitFeatureTable(const ComPtr<IUnknown> &Data, qint32 TypeCode, bool DescriptionsFirst,
                                       bool (TMapLegendItem_::*Builder)(), bool TextCase)
{
    // The common part of the feature initialisers. It makes the entries, sets what does not depend
    // on the provider, and lets Builder do the rest. TypeCode below 0 leaves Type as it is,
    // DescriptionsFirst decides whether the builder finds the description entries already there,
    // and TextCase says whether a text table is treated as text at all.
    const auto table = Data.query<ITSimpleFeatureTable>();
    if (!table)
        return false;
    try {
        DataEntry = Data;
        Locatable = true;
        MainEntry = CoViewEntry::Create();
        SelectEntry = CoViewEntry::Create();
        UnSelectEntry = CoViewEntry::Create();
        const bool text = TextCase && table->isTextTable();
        SetI(MainEntry, "Kind", text ? VIEWKIND_TEXT : VIEWKIND_VECTOR);
        // A text layer gets GeometryType 1 whatever its table reports; a vector layer takes the
        // table's own type.
        SetI(MainEntry, "GeometryType", text ? 1 : table->geometryType());
        SetI(MainEntry, "Shown", 1);
        SetI(MainEntry, "Locatable", 1);
        // Created empty. It has to exist before SaveViewEntryCopy can store anything, because that
        // does nothing without it.
        SavedEntry = CoViewEntry::Create();
        ShowInPreviewWin = DefaultShowInPreview(Data);
        if (TypeCode >= 0)
            Type = TypeCode;
        // Text tables get no description entries: their features are the texts already.
        const bool descriptions = !table->isTextTable();
        // The description entries take Transformation and CSID from MainEntry as it stands when
        // they are created. In this order the builder has not run yet, so whatever it changes
        // there reaches the descriptions only if the builder passes it on.
        if (descriptions && DescriptionsFirst)
            CreateDescriptionEntries(Data);
        const bool result = (this->*Builder)();
        if (descriptions && !DescriptionsFirst)
            CreateDescriptionEntries(Data);
        return result;
    } catch (...) {
        // A half-made entry must not stay, since the rest of the class takes a MainEntry as the
        // sign of a working layer. The exception goes on to Init, which writes it to the log.
        MainEntry = {};
        throw;
    }
}

bool TMapLegendItem_::InitMirelBlock(const ComPtr<IUnknown> &Data)
{
    return InitFeatureTable(Data, -1, true, &TMapLegendItem_::BuildMirelBlockView, true);
}

bool TMapLegendItem_::InitSHP(const ComPtr<IUnknown> &Data)
{
    // Set before the table is checked, so Type is 3 even if InitFeatureTable returns false.
    // TextCase is false in the call below: a shapefile table always becomes a vector layer with
    // the geometry type of the table.
    Type = 3;
    return InitFeatureTable(Data, 3, false, &TMapLegendItem_::BuildSHPView, false);
}

bool TMapLegendItem_::InitDGN(const ComPtr<IUnknown> &Data)
{
    // InitFeatureTable drops only MainEntry when something throws; here the selection entries are
    // dropped as well before the exception goes on.
    try {
        return InitFeatureTable(Data, -1, true, &TMapLegendItem_::BuildDGNView, true);
    } catch (...) {
        SelectEntry = {};
        UnSelectEntry = {};
        throw;
    }
}

bool TMapLegendItem_::InitDatabaseTable(const ComPtr<IUnknown> &Data)
{
    // Type is 2 for a text table and 8 for any other. The null test is needed because the type is
    // worked out before InitFeatureTable checks the table itself.
    const auto table = Data.query<ITSimpleFeatureTable>();
    return InitFeatureTable(Data, table && table->isTextTable() ? 2 : 8, false,
                            &TMapLegendItem_::BuildDatabaseTableView, true);
}

bool TMapLegendItem_::InitMapInfo(const ComPtr<IUnknown> &Data)
{
    return InitFeatureTable(Data, -1, false, &TMapLegendItem_::BuildMapInfoView, true);
}

bool TMapLegendItem_::InitDWG(const ComPtr<IUnknown> &Data)
{
    return InitFeatureTable(Data, -1, true, &TMapLegendItem_::BuildDWGView, true);
}

bool TMapLegendItem_::InitVYK(const ComPtr<IUnknown> &Data)
{
    // The same split as for database tables, with 10 in place of 8 for a table that is not text.
    const auto table = Data.query<ITSimpleFeatureTable>();
    return InitFeatureTable(Data, table && table->isTextTable() ? 2 : 10, true, &TMapLegendItem_::BuildVYKView, true);
}

bool TMapLegendItem_::InitAtlasDMT(const ComPtr<IUnknown> &Data)
{
    Locatable = true;
    const auto table = Data.query<ITSimpleFeatureTable>();
    // Refused before DataEntry or MainEntry is touched: a table of this provider with another
    // geometry type gives no layer, and the false result is not logged as an error.
    if (!table || table->geometryType() != GEOMTYPE_ATLAS)
        return false;
    try {
        DataEntry = Data;
        MainEntry = CoViewEntry::Create();
        SetI(MainEntry, "Kind", VIEWKIND_ATLAS);
        SetI(MainEntry, "GeometryType", GEOMTYPE_ATLAS);
        // This kind has no builder call, so all its entry needs is set here, and neither selection
        // nor description entries are made.
        Set(MainEntry, "TableName", OleVariant(table->name()));
        SetI(MainEntry, "Shown", 1);
        SetI(MainEntry, "Locatable", 0);
        Set(MainEntry, "DataObject", OleVariant(qint32(0)));
        SetI(MainEntry, "CSID", 1001);
        SavedEntry = CoViewEntry::Create();
        ShowInPreviewWin = false;
        return true;
    } catch (...) {
        MainEntry = {};
        SelectEntry = {};
        UnSelectEntry = {};
        throw;
    }
}

bool TMapLegendItem_::InitRaster(const ComPtr<IUnknown> &Data)
{
    Type = 6;
    Locatable = false;
    const auto raster = Data.query<ITRasterEntry>();
    if (!raster)
        return false;
    try {
        DataEntry = ComPtr<IUnknown>(raster.query<ITDataEntry>());
        MainEntry = CoViewEntry::Create();
        SetI(MainEntry, "Kind", VIEWKIND_RASTER);
        Set(MainEntry, "TableName", OleVariant(raster->itemPath()));
        Set(MainEntry, "DataObject", Unknown(raster->dataSource()));
        SetI(MainEntry, "Shown", 1);
        // Read back from the entry and not taken from the data again, so the raster examined below
        // is the one the entry will draw. A source that offers no IRaster ends in an exception,
        // which Init logs with the caption.
        const OleVariant object = Get(MainEntry, "DataObject");
        const auto r = object.IsInterface() ? object.AsUnknown().query<IRaster>() : ComPtr<IRaster>();
        if (!r)
            throw Exception(QStringLiteral("no raster can be read from ") + raster->itemPath());
        Supplement = r->rasterType();
        const qint32 cs = raster->csID();
        SetI(MainEntry, "CSID", cs);
        // A raster already in the window's system gets an empty Transformation and is drawn
        // without one; for other systems TransformationTo works it out.
        Set(MainEntry, "Transformation", cs == WindowCSID() ? OleVariant() : TransformationTo(cs));
        ShowInPreviewWin = DefaultShowInPreview(Data);
        return BuildRasterView();
    } catch (...) {
        MainEntry = {};
        throw;
    }
}

bool TMapLegendItem_::InitGrid(const ComPtr<IUnknown> &Data)
{
    Type = 4;
    Locatable = false;
    const auto grid = Data.query<ITGridEntry>();
    if (!grid)
        return false;
    try {
        DataEntry = ComPtr<IUnknown>(grid.query<ITDataEntry>());
        MainEntry = CoViewEntry::Create();
        SetI(MainEntry, "Kind", VIEWKIND_GRID);
        Set(MainEntry, "DataObject", Unknown(grid->dataSource()));
        // The tick count in milliseconds, written as text, serves as the name, because the entry
        // of a grid has no table whose name it could take. Map sheets, WMS layers and annotations
        // do the same.
        Set(MainEntry, "TableName", OleVariant(QString::number(GetTickCount())));
        SetI(MainEntry, "Shown", 1);
        SetI(MainEntry, "Locatable", 1);
        Set(MainEntry, "Transformation", TransformationTo(grid->csID()));
        SetI(MainEntry, "CSID", grid->csID());
        ShowInPreviewWin = DefaultShowInPreview(Data);
        return BuildGridView();
    } catch (...) {
        MainEntry = {};
        throw;
    }
}

bool TMapLegendItem_::InitMapSheet(const ComPtr<IUnknown> &Data)
{
    Type = 5;
    Locatable = false;
    const auto sheet = Data.query<ITMapSheetEntry>();
    if (!sheet)
        return false;
    try {
        DataEntry = ComPtr<IUnknown>(sheet.query<ITDataEntry>());
        const QString series = sheet->seriesName();
        // Supplement 1 marks a cadastral series. For other series it is not written and keeps the
        // value the layer had.
        if (SameText(series, QStringLiteral("Cadastral")) || SameText(series, QStringLiteral("Cadastral2500")))
            Supplement = 1;
        MainEntry = CoViewEntry::Create();
        SetI(MainEntry, "Kind", VIEWKIND_MAPSHEET);
        Set(MainEntry, "DataObject", Unknown(sheet->dataSource()));
        Set(MainEntry, "TableName", OleVariant(QString::number(GetTickCount())));
        SetI(MainEntry, "Shown", 1);
        SetI(MainEntry, "Locatable", 0);
        Set(MainEntry, "Transformation", TransformationTo(sheet->csID()));
        SetI(MainEntry, "CSID", sheet->csID());
        ShowInPreviewWin = DefaultShowInPreview(Data);
        return BuildMapSheetView();
    } catch (...) {
        MainEntry = {};
        throw;
    }
}

bool TMapLegendItem_::InitWMSLayer(const ComPtr<IUnknown> &Data)
{
    Locatable = false;
    const auto layer = Data.query<ITWMSLayer>();
    if (!layer)
        return false;
    try {
        DataEntry = ComPtr<IUnknown>(layer.query<ITDataEntry>());
        MainEntry = CoViewEntry::Create();
        SetI(MainEntry, "Kind", VIEWKIND_WMS);
        Set(MainEntry, "DataObject", Unknown(layer->dataSource()));
        Set(MainEntry, "TableName", OleVariant(QString::number(GetTickCount())));
        SetI(MainEntry, "Shown", 1);
        SetI(MainEntry, "Locatable", 0);
        // Hands the tick at which the layer was created on to the entry. It is narrowed to 32
        // signed bits, as the property holds an integer.
        Set(MainEntry, "SourceTick", OleVariant(qint32(layer->creationTick())));
        ShowInPreviewWin = DefaultShowInPreview(Data);
        return BuildWMSLayerView();
    } catch (...) {
        MainEntry = {};
        throw;
    }
}

bool TMapLegendItem_::InitAnnotation(const ComPtr<IUnknown> &Data)
{
    Locatable = false;
    const auto layer = Data.query<ITAnnotationLayer>();
    if (!layer)
        return false;
    // The drawable source belongs to the database and not to the layer, so it is fetched over the
    // database's entry. If a link is missing, or the source does not offer IMRAnnotationCount, the
    // method returns false before DataEntry is set.
    const ComPtr<ITAnnotationDatabase> database = layer->database();
    const ComPtr<ITDataEntry> dbEntry = database ? database.query<ITDataEntry>() : ComPtr<ITDataEntry>();
    const ComPtr<IUnknown> source = dbEntry ? dbEntry->dataSource() : ComPtr<IUnknown>();
    if (!source || !source.query<IMRAnnotationCount>())
        return false;
    try {
        DataEntry = Data;
        MainEntry = CoViewEntry::Create();
        SavedEntry = CoViewEntry::Create();
        SetI(MainEntry, "Kind", VIEWKIND_ANNOTATION);
        SetI(MainEntry, "Shown", 1);
        SetI(MainEntry, "Locatable", 0);
        Set(MainEntry, "DataObject", Unknown(source));
        Set(MainEntry, "TableName", OleVariant(QString::number(GetTickCount())));
        // All layers of one database share the same DataObject; the layer's id in Mode1 tells
        // which of them this entry stands for.
        SetI(MainEntry, "Mode1", layer->layerID());
        ILegendHost *app = Host();
        ShowInPreviewWin = app && app->GetProject() && app->GetProject()->Settings()
                               ? app->GetProject()->Settings()->ShowPreviewAL()
                               : false;
        return BuildAnnotationView();
    } catch (...) {
        MainEntry = {};
        SavedEntry = {};
        throw;
    }
}

bool TMapLegendItem_::BuildAnnotationView()
{
    Type = 13;
    const auto layer = DataEntry ? DataEntry.query<ITAnnotationLayer>() : ComPtr<ITAnnotationLayer>();
    if (!layer || !MainEntry)
        return false;
    // A layer whose database is gone gets coordinate system 0, which TransformationTo treats as
    // data drawn as it is.
    const ComPtr<ITAnnotationDatabase> database = layer->database();
    const qint32 cs = database ? database->csID() : 0;
    // 0 means no limit, as GetVisibilityState reads it, so an annotation layer is drawn at all
    // scales until someone sets a limit.
    SetI(MainEntry, "MinScale", 0);
    SetI(MainEntry, "MaxScale", 0);
    SetI(MainEntry, "Transparency", 0);
    Set(MainEntry, "Transformation", TransformationTo(cs));
    SetI(MainEntry, "CSID", cs);
    return true;
}

bool TMapLegendItem_::DefaultShowInPreview(const ComPtr<IUnknown> &Data) const
{
    // Picks the project's preview switch that fits the data. Without a project, settings or data
    // the layer stays out of the preview, and so does data of a kind that has no switch here, such
    // as a WMS layer.
    ILegendHost *app = Host();
    const TMRProjectSettings_ *s = app && app->GetProject() ? app->GetProject()->Settings() : nullptr;
    if (!s || !Data)
        return false;
    const auto table = Data.query<ITSimpleFeatureTable>();
    if (!table) {
        if (Data.query<ITMapSheetEntry>())
            return s->ShowPreviewM();
        if (Data.query<ITGridEntry>())
            return s->ShowPreviewG();
        if (Data.query<ITRasterEntry>())
            return s->ShowPreviewR();
        return false;
    }
    // Asked before the geometry type, so a text table follows the text switch whatever geometry
    // type it reports.
    if (table->isTextTable())
        return s->ShowPreviewT();
    // Geometry types come in pairs with one switch each: 1 and 4 use ShowPreviewP, 2 and 5
    // ShowPreviewL, 3 and 6 ShowPreviewA.
    switch (table->geometryType()) {
    case 1: case 4: return s->ShowPreviewP();
    case 2: case 5: return s->ShowPreviewL();
    case 3: case 6: return s->ShowPreviewA();
    default: return false;
    }
}

void TMapLegendItem_::SetDescriptionDefaults(const ComPtr<IViewEntry> &Entry, const ComPtr<ITSimpleFeatureTable> &Table,
                                             qint32 StyleNumber)
{
    // Writes every default anew, so an entry that already had settings loses them. Table must not
    // be null. Without a host the two transfers stay empty and the rest is still set.
    ILegendHost *app = Host();
    const TSymbolTransfersItem *style = app ? app->StyleTransfers()->DefaultItem() : nullptr;
    SetI(Entry, "Kind", VIEWKIND_TEXT);
    SetI(Entry, "GeometryType", Table->geometryType());
    // Descriptions start hidden and cannot be located; their scale limits of 0 mean no limit.
    SetI(Entry, "Shown", 0);
    SetI(Entry, "Locatable", 0);
    SetI(Entry, "MinScale", 0);
    SetI(Entry, "MaxScale", 0);
    Set(Entry, "TableName", OleVariant(Table->name()));
    Set(Entry, "SourceText1", OleVariant(Table->sourceText1()));
    Set(Entry, "SourceText2", OleVariant(Table->sourceText2()));
    Set(Entry, "Transfer1", app ? Unknown(ComPtr<IUnknown>(app->StdColorTransfer())) : OleVariant());
    Set(Entry, "Transfer2", style ? Unknown(ComPtr<IUnknown>(style->Transfer)) : OleVariant());
    SetI(Entry, "TableID", Table->tableID());
    SetI(Entry, "Mode1", smConstant);
    SetI(Entry, "Value1", 0);
    SetI(Entry, "Mode2", smConstant);
    SetI(Entry, "Value2", StyleNumber);
    SetI(Entry, "Mode3", smConstant);
    SetI(Entry, "Value3", 0);
    SetI(Entry, "Mode4", smConstant);
    Set(Entry, "Value4", OleVariant(QString()));
    Set(Entry, "ColorFromSymbol", OleVariant(true));
    Set(Entry, "Transparent", OleVariant(false));
    Set(Entry, "Value5", OleVariant(false));
    Set(Entry, "Value6", OleVariant(false));
    SetI(Entry, "Mode5", 0);
    SetI(Entry, "Mode6", 30);
    SetI(Entry, "TextOptions", 1973);
    // A description has to lie where its feature lies, so it takes the main entry's transformation
    // and system. This is a copy: a later change in the main entry does not reach it.
    Set(Entry, "Transformation", MainEntry ? Get(MainEntry, "Transformation") : OleVariant());
    SetI(Entry, "CSID", MainEntry ? IntOf(MainEntry, "CSID") : 0);
}

void TMapLegendItem_::CreateDescriptionEntries(const ComPtr<IUnknown> &Data)
{
    const auto table = Data ? Data.query<ITSimpleFeatureTable>() : ComPtr<ITSimpleFeatureTable>();
    if (!table)
        return;
    ILegendHost *app = Host();
    const TSymbolTransfersItem *style = app ? app->StyleTransfers()->DefaultItem() : nullptr;
    // The style number for Value2 depends on the default style transfer: 15 when it is a standard
    // one, 1 when it is not or when there is none.
    const qint32 number = style && style->Transfer && (style->GetFlags() & TRF_STANDARD) ? 15 : 1;
    // New entries after the first new one take its properties whole: the same defaults set one by one.
    TViewEntry *model = nullptr;
    // Entries that exist are reset in place and keep their identity, so others holding them still
    // see the right object. If only the first exists, it is reset, the second is created and
    // filled one property at a time and becomes the model, and the third takes all its properties
    // from the second.
    for (ComPtr<IViewEntry> *entry : {&DescriptionEntry, &Description2Entry, &Description3Entry}) {
        const bool created = !*entry;
        if (created)
            *entry = CoViewEntry::Create();
        TViewEntry *plain = created ? TViewEntry::Plain(entry->get()) : nullptr;
        if (plain && model) {
            plain->TakeAllProperties(*model);
            continue;
        }
        SetDescriptionDefaults(*entry, table, number);
        if (plain)
            model = plain;
    }
    // The main entry refers to its descriptions through these properties. They are set again after
    // each run, since any of the three may be a new object.
    if (MainEntry) {
        Set(MainEntry, "DescriptionEntry1", Unknown(ComPtr<IUnknown>(DescriptionEntry)));
        Set(MainEntry, "DescriptionEntry2", Unknown(ComPtr<IUnknown>(Description2Entry)));
        Set(MainEntry, "DescriptionEntry3", Unknown(ComPtr<IUnknown>(Description3Entry)));
    }
}

ComPtr<IViewEntry> TMapLegendItem_::GetDescription3Entry()
{
    // Creates the third description when it is first asked for, so a layer that was made without
    // one still gets it. The result is empty when the layer's data is no feature table. The entry
    // starts from the defaults with style number 1.
    if (Description3Entry)
        return Description3Entry;
    const auto table = DataEntry ? DataEntry.query<ITSimpleFeatureTable>() : ComPtr<ITSimpleFeatureTable>();
    if (!table)
        return {};
    Description3Entry = CoViewEntry::Create();
    SetDescriptionDefaults(Description3Entry, table, 1);
    if (MainEntry) {
        Set(MainEntry, "DescriptionEntry1", Unknown(ComPtr<IUnknown>(DescriptionEntry)));
        Set(MainEntry, "DescriptionEntry2", Unknown(ComPtr<IUnknown>(Description2Entry)));
        Set(MainEntry, "DescriptionEntry3", Unknown(ComPtr<IUnknown>(Description3Entry)));
    }
    return Description3Entry;
}

// ---------------------------------------------------------------------------------------------------------------
// Saved copy, looks and cartodiagram

void TMapLegendItem_::Remove()
{
    // The legend owns the removal and destroys the layer in the course of it. Nothing may use this
    // object after the call, nor may a caller go on with its pointer.
    if (Legend)
        Legend->DeleteItem(this);
}

// Call this after a change of the look that is meant to last. RestoreLookFromCopy goes back to
// whatever was stored here last.
void TMapLegendItem_::SaveViewEntryCopy()
{
    if (SavedEntry)
        CopyViewEntryDisplay(MainEntry, SavedEntry);
}

void TMapLegendItem_::RestoreLookFromCopy()
{
    // The counterpart of SaveViewEntryCopy, but narrower: the copy stores the whole display, while
    // only the colour and symbol properties of LookNames come back.
    if (SavedEntry && MainEntry)
        CopyList(SavedEntry, MainEntry, LookNames());
}

void TMapLegendItem_::ApplyUnselectedLook()
{
    // Acts only when bit 0 of Supplement is set. It changes the main entry and not the saved copy,
    // so RestoreLookFromCopy can undo it.
    if (SavedEntry && MainEntry && UnSelectEntry && (Supplement & 1))
        CopyList(UnSelectEntry, MainEntry, LookNames());
}

void TMapLegendItem_::CreateKDGDefinition()
{
    // Replaces any definition the layer had with a new one; the old one lives on only where
    // something else holds it.
    KDGDefinition = CoMRKDGDef::Create();
}

void TMapLegendItem_::ClearKDGDefinition()
{
    KDGDefinition = {};
}

void TMapLegendItem_::PrepareKDGExpressions()
{
    if (!KDGDefinition)
        return;
    ILegendHost *app = Host();
    const auto table = DataEntry ? DataEntry.query<ITSimpleFeatureTable>() : ComPtr<ITSimpleFeatureTable>();
    // Turns one expression text into a handler and passes it to Give. An empty text is skipped,
    // and Give is called only if the preparation returned 0 and really delivered a handler, so an
    // expression that does not read leaves its place in the definition as it was.
    const auto prepare = [&](const QString &Text, const std::function<void(const OleVariant &)> &Give) {
        if (Text.isEmpty())
            return;
        ComPtr<IFormixHandler> handler;
        if (PrepareFormixHandlerForTable(app->ProjectHost(), table, Text, handler) == 0 && handler)
            Give(OleVariant::FromUnknown(ComPtr<IUnknown>(handler)));
    };
    prepare(KDGDefinition->diameterExpression(), [&](const OleVariant &h) { KDGDefinition->setDiameterHandler(h); });
    prepare(KDGDefinition->descriptionExpression(),
            [&](const OleVariant &h) { KDGDefinition->setDescriptionHandler(h); });
    // Give runs inside prepare, before i moves on, which is why the lambda may hold i by
    // reference.
    for (qint32 i = 0; i < KDGDefinition->segmentCount(); ++i) {
        QString text;
        KDGDefinition->segmentExpression(i, text);
        prepare(text, [&](const OleVariant &h) { KDGDefinition->setSegmentHandler(i, h); });
    }
    // Comes last, after the handlers are set. It tests the segment texts by itself and only tells
    // the user; it does not change the definition.
    ReportBrokenKDGSegments();
}

void TMapLegendItem_::ReportBrokenKDGSegments()
{
    ILegendHost *app = Host();
    IProjectHost *project = app ? app->ProjectHost() : nullptr;
    const auto table = DataEntry ? DataEntry.query<ITSimpleFeatureTable>() : ComPtr<ITSimpleFeatureTable>();
    IProjectDataTree *tree = project ? project->ProjectDataTree() : nullptr;
    // The test needs the table's item in the project tree. When the table is not in the tree, or
    // there is no project, nothing is tested and nothing is reported.
    IProjectDataItem *item = tree && table ? tree->FindTable(table->cacheName()) : nullptr;
    if (!item || !KDGDefinition)
        return;
    try {
        const TMRKDGData data = KDGDefinition->data();
        for (qsizetype i = 0; i < data.Segments.size(); ++i) {
            QString text = data.Segments[i].Expression, message;
            // A segment that uses a named expression is tested by its name in the form >Name<, and
            // the text stored with the segment is then not looked at.
            if (!data.Segments[i].ExpressionName.isEmpty())
                text = QStringLiteral(">") + data.Segments[i].ExpressionName + QStringLiteral("<");
            qint32 position = 0, length = 0;
            if (TestKDGSegmentExpression(project, item, text, message, position, length))
                continue;
            // Once for each layer, segment and text while the program runs: a segment is drawn as nothing.
            const QString key = data.Name + QLatin1Char('\n') + QString::number(i) + QLatin1Char('\n') + text;
            if (ReportedKDGSegments.contains(key))
                continue;
            ReportedKDGSegments.insert(key);
            // A segment without a description is shown by its number, counted from 1: the segment
            // at index 0 appears as "1".
            const QString segment = data.Segments[i].Description.isEmpty() ? QString::number(i + 1)
                                                                           : data.Segments[i].Description;
            app->ShowMsg(48, 0,
                         FormatMessage(app->GetLangText(QStringLiteral("msKDGSegmentNotRead"),
                                                        QStringLiteral("The cartodiagram %s of the layer %s: the "
                                                                       "segment %s is drawn as nothing, its "
                                                                       "expression %s does not read: %s")),
                                       {data.Name, Description, segment, text, message}),
                         app->GetLangText(QStringLiteral("txWarning"), QStringLiteral("Warning")), QString());
        }
    } catch (...) {
        // Written to the log and not passed on, because failing to report must not stop the layer
        // from being prepared.
        DebugLogException(QStringLiteral("TMapLegendItem_.ReportBrokenKDGSegments"));
    }
}

void TMapLegendItem_::NotifyMapChanged()
{
    // Does nothing for a layer outside a map window or a window without its control, so it can be
    // called while a legend is still being built.
    const ComPtr<IMirOcxCtr> ocx = Legend && Legend->MapWindow ? Legend->MapWindow->Ocx() : ComPtr<IMirOcxCtr>();
    if (ocx)
        ocx->EntriesChanged(MIRCHANGE_ORDER, OleVariant());
}

void TMapLegendItem_::SetEntryNames(const QString &Name)
{
    // All seven entries of a layer carry the same name. Those that the layer's kind does not use
    // are null and skipped.
    for (const ComPtr<IViewEntry> &e : {MainEntry, SelectEntry, UnSelectEntry, DescriptionEntry, Description2Entry,
                                        Description3Entry, SavedEntry})
        if (e)
            e->setProperty(QStringLiteral("Name"), OleVariant(Name));
}

qint32 TMapLegendItem_::HideBorder()
{
    try {
        // The results follow the look setters of IMapLegendItem: 0 applied, 1 not for this kind of
        // layer, E_UNEXPECTED on an exception. Only vector layers of geometry type 3 or 6 have a
        // border to hide.
        if (!MainEntry || IntOf(MainEntry, "Kind") != VIEWKIND_VECTOR)
            return 1;
        const qint32 geometry = IntOf(MainEntry, "GeometryType");
        if (geometry != 3 && geometry != 6)
            return 1;
        // The border is hidden by a constant value of -1 in place of a symbol, so the mode must be
        // set to constant too; a mode reading a column would take its values from the data.
        SetI(MainEntry, "Mode4", smConstant);
        SetI(MainEntry, "Value4", -1);
        // The saved copy follows the change before the legend's node is drawn again.
        SaveViewEntryCopy();
        RefreshNode(true, true);
        return 0;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

void TMapLegendItem_::FixStandardSymbolTransfer()
{
    if (!MainEntry || IntOf(MainEntry, "Kind") != VIEWKIND_VECTOR)
        return;
    ILegendHost *app = Host();
    if (!app)
        return;
    const OleVariant transfer = Get(MainEntry, "Transfer2");
    if (!transfer.IsInterface())
        return;
    const TSymbolTransfersItem *found = nullptr;
    for (int i = 0; i < app->SymbolTransfers()->Count(); ++i) {
        const TSymbolTransfersItem *item = app->SymbolTransfers()->GetItem(i);
        // The entry knows only the transfer object, while the flags and values sit on the list
        // item, so the item is found by comparing COM identity. A transfer that is not in the
        // application's list is left alone.
        if (item && SameComObject(ComPtr<IUnknown>(item->Transfer), transfer.AsUnknown())) {
            found = item;
            break;
        }
    }
    if (!found || !(found->GetFlags() & TRF_STANDARD))
        return;
    // The unsigned comparison catches negative modes as well: -1 becomes 4294967295, which is
    // above smColumn, and is reset. Modes from 0 to smColumn work with a standard transfer and are
    // kept.
    if (quint32(IntOf(MainEntry, "Mode2")) <= smColumn)
        return;
    SetI(MainEntry, "Mode2", smConstant);
    const qint32 geometry = IntOf(MainEntry, "GeometryType");
    const auto valueAt = [&](qint32 Kind, int Index) -> qint32 {
        const TSymbolTransferDraw *draw = found->GetDraw(Kind);
        // A missing draw, an index past its end, and an empty or text value all give 0. For index
        // 1 the draw needs at least two items: with one, 1 <= 1 holds and the result is 0.
        if (!draw || draw->GetCount() <= Index)
            return 0;
        const OleVariant v = draw->GetItemValue(Index);
        return v.IsEmpty() || v.IsString() ? 0 : v.AsInteger();
    };
    // The draw kind follows the geometry: 1 for types 1 and 4, 2 for types 2 and 5, 3 for types 3
    // and 6. The last takes the item at index 1, not the first.
    if (geometry == 1 || geometry == 4)
        SetI(MainEntry, "Value2", valueAt(1, 0));
    else if (geometry == 2 || geometry == 5)
        SetI(MainEntry, "Value2", valueAt(2, 0));
    else if (geometry == 3 || geometry == 6)
        SetI(MainEntry, "Value2", valueAt(3, 1));
    SaveViewEntryCopy();
    ApplyUnselectedLook();
}

// ---------------------------------------------------------------------------------------------------------------
// State

qint32 TMapLegendItem_::GetVisibilityState() const
{
    // 0 is switched off, 1 drawn at the current scale, -1 switched on but outside its scale
    // limits. With MinScale 1000 and MaxScale 5000, scale 2500 gives 1, while 500 and 10000 give
    // -1. Both limits are included, and a limit of 0 is no limit. Without a map window the scale
    // is 0, so any MinScale above 0 gives -1.
    if (!MainEntry || IntOf(MainEntry, "Shown") == 0)
        return 0;
    const double scale = Legend && Legend->MapWindow ? Legend->MapWindow->Scale() : 0;
    const qint32 minScale = IntOf(MainEntry, "MinScale"), maxScale = IntOf(MainEntry, "MaxScale");
    if (minScale != 0 && minScale > scale)
        return -1;
    if (maxScale == 0 || maxScale >= scale)
        return 1;
    return -1;
}

bool TMapLegendItem_::IsEntryShown() const
{
    // Looks at the switch only. A layer outside its scale limits still counts as shown here,
    // unlike in GetVisibilityState.
    return MainEntry && IntOf(MainEntry, "Shown") != 0;
}

qint32 TMapLegendItem_::Index() const
{
    // Searched anew on each call, since moving or removing layers shifts the positions. -1 means
    // the layer is in no legend or not in its list.
    if (!Legend)
        return -1;
    for (int i = 0; i < Legend->Count(); ++i)
        if (Legend->GetItemByIndex(i) == this)
            return i;
    return -1;
}

qint32 TMapLegendItem_::EntryIndex() const
{
    // The position in the map control's own collection, which is a separate list from the
    // legend's: do not use it in place of Index. Entries are compared by COM identity, because the
    // collection may hand out another interface pointer to the same object.
    const ComPtr<IMirOcxCtr> ocx = Legend && Legend->MapWindow ? Legend->MapWindow->Ocx() : ComPtr<IMirOcxCtr>();
    const ComPtr<IViewColl> coll = ocx ? ocx->SubObject(QStringLiteral("ViewColl")).query<IViewColl>()
                                       : ComPtr<IViewColl>();
    if (!coll || !MainEntry)
        return -1;
    for (qint32 i = 0; i < coll->Count(); ++i)
        if (SameComObject(ComPtr<IUnknown>(coll->Item(OleVariant(i))), ComPtr<IUnknown>(MainEntry)))
            return i;
    return -1;
}

ILegendDataItem *TMapLegendItem_::GetDataTreeItem() const
{
    // A stored item is used first; only without one is the application searched by the data entry.
    // The result may be null, and the callers test for it.
    if (DataItem)
        return DataItem;
    ILegendHost *app = Host();
    return app && DataEntry ? app->FindDataByEntry(DataEntry) : nullptr;
}

TColor TMapLegendItem_::GetDataColor(const QString &Column) const
{
    ILegendDataItem *item = GetDataTreeItem();
    if (!item)
        return 0;
    // The item gives a number, which the standard colour transfer turns into a colour. Without
    // that transfer the number itself is taken as the colour.
    const qint32 value = item->GetColorColumnValue(Column);
    ILegendHost *app = Host();
    return app && app->StdColorTransfer() ? app->StdColorTransfer()->colorOf(OleVariant(value)) : TColor(value);
}

qint32 TMapLegendItem_::GetDataSymbol() const
{
    ILegendDataItem *item = GetDataTreeItem();
    const qint32 value = item ? item->GetSymbolColumnValue() : -1;
    // Any value from 0 up is the data's own symbol. A negative one means the data names none, and
    // the geometry then decides: 7 for types 1 and 4, 0 for 2 and 5, 1 for 3 and 6. For other
    // types the negative value itself is returned.
    if (value >= 0)
        return value;
    switch (MainEntry ? IntOf(MainEntry, "GeometryType") : 0) {
    case 1: case 4: return 7;
    case 2: case 5: return 0;
    case 3: case 6: return 1;
    default: return value;
    }
}

qint32 TMapLegendItem_::LayerOrderKind() const
{
    return MainEntry ? TMapLegend_::LayerOrderCode(MainEntry) : 0;
}

qint32 TMapLegendItem_::LayerOrderIndex() const
{
    ILegendHost *app = Host();
    const TMRProjectSettings_ *s = app && app->GetProject() ? app->GetProject()->Settings() : nullptr;
    const qint32 kind = LayerOrderKind();
    // Without project settings the standard order applies, in which the codes 1 to 10 stand in
    // sequence: kind 3 gives 2, and kind 0, a layer without an entry, is not found and gives -1.
    if (!s) {
        static const TLayersOrder standard{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
        const auto it = std::find(standard.begin(), standard.end(), quint8(kind));
        return it == standard.end() ? -1 : qint32(it - standard.begin());
    }
    return s->IndexInLayersOrder(kind);
}

// ---------------------------------------------------------------------------------------------------------------
// Setters

void TMapLegendItem_::SetDescription(const QString &Text)
{
    Description = Text;
    // An unavailable layer is written as its element: the new caption goes there.
    if (Unavailable())
        KeptElement.setAttribute(QStringLiteral("Description"), Text);
    MarkModified();
}

void TMapLegendItem_::SetLocatable(bool Value)
{
    // The wish is kept on the layer even while it is hidden. The entry then stays as it is, and
    // SetVisible(true) turns it on from this field; switching off takes effect at once.
    Locatable = Value;
    if (!MainEntry)
        return;
    if (!Value)
        SetI(MainEntry, "Locatable", 0);
    else if (IsEntryShown())
        SetI(MainEntry, "Locatable", 1);
}

void TMapLegendItem_::SetShowInPreviewWindow(bool Flag)
{
    // An unchanged flag returns early, so the legend is not marked as modified and the preview is
    // not drawn again for nothing.
    if (Flag == ShowInPreviewWin)
        return;
    ShowInPreviewWin = Flag;
    MarkModified();
    InvalidatePreview();
}

void TMapLegendItem_::SetVisible(bool Value)
{
    if (!MainEntry)
        return;
    // Sent before anything changes and also when the layer already has the wanted state, so a
    // listener must not take it as proof of a change.
    if (ILegendHost *app = Host(); app && app->Kernel())
        app->Kernel()->notify(0xAAB0, ComPtr<IUnknown>(MainEntry), Unknown(DataEntry), OleVariant(qint32(Value ? 1 : 0)),
                              OleVariant(qint32(0)));
    // A hidden layer must not be located, and a shown one only if the layer's Locatable allows it.
    // This runs before the early return below, so it brings the entry in line even when the
    // visibility itself stays the same.
    if (Value && Locatable)
        SetI(MainEntry, "Locatable", 1);
    else if (!Value)
        SetI(MainEntry, "Locatable", 0);
    if (IsEntryShown() == Value)
        return;
    SetI(MainEntry, "Shown", Value ? 1 : 0);
    NodeChecked = Value;
    const auto shown = [](const ComPtr<IViewEntry> &e) { return IntOf(e, "Shown") == 1; };
    // Brings back the descriptions that hiding had noted. They depend on each other: the second is
    // looked at only when the first is turned on here, and the third only when the second is.
    if (Value) {
        if (DescriptionEntry && !shown(DescriptionEntry) && DescriptionShown) {
            SetI(DescriptionEntry, "Shown", 1);
            if (Description2Entry && !shown(Description2Entry) && Description2Shown) {
                SetI(Description2Entry, "Shown", 1);
                if (Description3Entry && !shown(Description3Entry) && Description3Shown)
                    SetI(Description3Entry, "Shown", 1);
            }
        }
    } else if (DescriptionEntry && Description2Entry && Description3Entry) {
        if (shown(DescriptionEntry)) {
            SetI(DescriptionEntry, "Shown", 0);
            DescriptionShown = true;
            if (shown(Description2Entry)) {
                SetI(Description2Entry, "Shown", 0);
                Description2Shown = true;
                if (shown(Description3Entry)) {
                    SetI(Description3Entry, "Shown", 0);
                    Description3Shown = true;
                } else {
                    Description3Shown = false;
                }
            } else {
                Description2Shown = false;
                Description3Shown = false;
            }
        } else {
            DescriptionShown = Description2Shown = Description3Shown = false;
        }
    }
    // Reached only when the visibility really changed, so repeated calls with the same value do
    // not mark the legend as modified.
    DefaultVisible = NodeChecked ? 1 : 0;
    MarkModified();
    InvalidatePreview();
}

void TMapLegendItem_::Assign(const TMapLegendItem_ *Source)
{
    if (!Source || Source == this)
        return;
    // Display copies only: this layer takes over the look and keeps its own data. An entry missing
    // on either side is passed over by the copy, so layers of different kinds can be assigned to
    // each other.
    CopyViewEntryDisplay(Source->MainEntry, MainEntry);
    CopyViewEntryDisplay(Source->SelectEntry, SelectEntry);
    CopyViewEntryDisplay(Source->UnSelectEntry, UnSelectEntry);
    CopyViewEntryDisplay(Source->SavedEntry, SavedEntry);
    CopyViewEntryDisplay(Source->DescriptionEntry, DescriptionEntry);
    CopyViewEntryDisplay(Source->Description2Entry, Description2Entry);
    if (Description3Entry)
        CopyViewEntryDisplay(Source->Description3Entry, Description3Entry);
    // Goes through the setter, which also updates the kept element of an unavailable layer and
    // marks the legend as modified.
    SetDescription(Source->Description);
    Type = Source->Type;
    Locatable = Source->Locatable;
    Supplement = Source->Supplement;
    DescriptionShown = Source->DescriptionShown;
    RefreshNode(true, true);
    NodeChecked = Source->NodeChecked;
    NodeCheckEnabled = Source->NodeCheckEnabled;
}
