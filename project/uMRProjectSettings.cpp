/*
 * Holds the project's settings, tells listeners when one changes, and lends some of its
 * coordinate-system ids to a machine-wide registry key. The constructor fills the defaults and
 * reads the machine's ids; after that most setters go through a few shared helpers that compare,
 * store and call Changed. Some setters also reach the application through FOwner, and do without
 * it while no owner is attached. The machine-wide ids work as a bracket: SetDefCSiDs saves the
 * machine's values and writes the project's, and BackDefCSiDs restores them, with FDefCSiDsSet
 * marking an open bracket.
 */
#include "project/uMRProjectSettings.h"

#include "platform/uPlatformLog.h"
#include "project/fOptions.h"
#include "project/uMRProject.h"

#include "foundation/uConvertTools.h"
#include "outside/uMRKernelIntf.h"
#include "platform/uCodePage.h"
#include "platform/uProgramInfo.h"
#include "platform/uSysUtils.h"

#include <algorithm>
#include <optional>

namespace {

// Source name given to the host's log with the working-directory entries.
const QString SettingsLogSource = QStringLiteral("uMRProject");

} // namespace

// ===============================================================================================================
// Construction

TMRProjectSettings_::TMRProjectSettings_()
{
    {
        // Opened read-only, so construction does not need write rights to the machine key. If the
        // key or a value is missing, the ids keep the initial values from the class declaration.
        TRegistry reg;
        if (reg.OpenKeyReadOnly(QLatin1Char('\\') + MirelNTRegistryKey)) {
            // Catches errors per value, so one that cannot be read as an integer is logged and the
            // remaining ids are still read.
            const auto readId = [&reg](const QString &name, qint32 &id) {
                try {
                    if (reg.ValueExists(name))
                        id = reg.ReadInteger(name);
                } catch (const Exception &) {
                    DebugLogException(QStringLiteral("TMRProjectSettings_ - machine coordinate-system id"));
                }
            };
            readId(QStringLiteral("DefDGNCSiD"), FDefDGNCSiD);
            readId(QStringLiteral("DefGaussBlockCSiD"), FDefGaussBlockCSiD);
            readId(QStringLiteral("DefLaserScanCSiD"), FDefLaserScanCSiD);
            readId(QStringLiteral("DefShapeFileCSiD"), FDefShapeFileCSiD);
        }
    }
    // The kept ids start as the ids just read, so a Back call with no Set before it writes these
    // values rather than 0. The laser-scan id has no kept copy because the bracket does not cover
    // it.
    FKeptDGNCSiD = FDefDGNCSiD;
    FKeptGaussBlockCSiD = FDefGaussBlockCSiD;
    FKeptShapeFileCSiD = FDefShapeFileCSiD;

    // Display defaults: symbols, edges by format.
    for (auto &format : FView)
        for (auto &g : format)
            g = TDisplayDefaults();
    // Fixes symbols for one format. Formats not passed to it keep the -1 that TDisplayDefaults
    // starts with; below, just shape files and OpenGis get 0, 1 and 7.
    const auto symbols = [this](TMRViewFormat f, qint32 l, qint32 a, qint32 p) {
        FView[f][vgLines].Symbol = l;
        FView[f][vgAreas].Symbol = a;
        FView[f][vgPoints].Symbol = p;
    };
    // Edges are kept in the area entry alone. DGN and VYK show edges with colour and symbol -1,
    // while shape files, MapInfo and OpenGis show them with 0.
    const auto edges = [this](TMRViewFormat f, qint32 show, qint32 color, qint32 symbol) {
        FView[f][vgAreas].Edges_Show = show;
        FView[f][vgAreas].Edges_Color = color;
        FView[f][vgAreas].Edges_Symbol = symbol;
    };
    symbols(vfShapeFile, 0, 1, 7);
    symbols(vfOpenGis, 0, 1, 7);
    edges(vfMirelBlock, 0, 0, 0);
    edges(vfShapeFile, 1, 0, 0);
    edges(vfDGN, 1, -1, -1);
    edges(vfVYK, 1, -1, -1);
    edges(vfMapInfo, 1, 0, 0);
    edges(vfOpenGis, 1, 0, 0);

    const qint32 selectSymbols[sgCount] = {4, 1, 7, 0};
    for (int g = 0; g < sgCount; ++g)
        FSelect[g] = {0, 0xFF0000, selectSymbols[g], 0x0000FF, selectSymbols[g]};
    // Indexed by TMRViewGeometry, which has no texts; the last member of each look, Transparency,
    // starts at 0.
    const qint32 highlightSymbols[vgCount] = {4, 1, 7};
    for (int g = 0; g < vgCount; ++g)
        FHighLight[g] = {0xFF00FF, highlightSymbols[g], 0};

    // Replaces the initial 1000 of both scales with the shared defaults, which the two setters
    // further down write back to.
    FTextDrawScale = DefaultTextDrawScale();
    FTextDrawRelScale = DefaultTextDrawRelScale();

    FWorkingDirectory = UserDocumentsFolder();
    // With no documents folder the program's folder is used, with a slash at its end.
    if (FWorkingDirectory.isEmpty())
        FWorkingDirectory = ProgramFolder() + QLatin1Char('/');
    FPending = true;
}

// ===============================================================================================================
// Notification

void TMRProjectSettings_::Changed()
{
    // A change made under the lock is stored but not remembered as pending; EndUpdate makes the
    // one call that stands for all of them.
    if (!FUpdating && OnChange)
        OnChange(this);
}

// The lock has to be cleared first, or Changed would stay silent. OnChange is called even if
// nothing changed since BeginUpdate, and since the lock is a flag, an inner EndUpdate already ends
// an outer update.
void TMRProjectSettings_::EndUpdate()
{
    FUpdating = false;
    Changed();
}

// ===============================================================================================================
// Setter rules

void TMRProjectSettings_::SetIntPlain(qint32 &Field, qint32 Value)
{
    // Storing an equal value is not a change, so listeners are not called for it.
    if (Field == Value)
        return;
    Field = Value;
    Changed();
}

void TMRProjectSettings_::SetBoolPlain(bool &Field, bool Value)
{
    if (Field == Value)
        return;
    Field = Value;
    Changed();
}

void TMRProjectSettings_::SetIntClamped(qint32 &Field, qint32 Value, qint32 Min, qint32 Max)
{
    // Clamping comes before the comparison in SetIntPlain: with a precision of 10 and a range of
    // 0..10, passing 15 becomes 10, equals the field and notifies nobody.
    SetIntPlain(Field, std::clamp(Value, Min, Max));
}

void TMRProjectSettings_::SetIntClampedAfter(qint32 &Field, qint32 Value, qint32 Min, qint32 Max)
{
    // Compares the raw argument: with RasterEdge at 2, passing 5 differs from 2, is clamped back
    // to 2 and still calls Changed.
    if (Field == Value)
        return;
    Field = std::clamp(Value, Min, Max);
    Changed();
}

bool TMRProjectSettings_::KnownCS(qint32 Id) const
{
    IProjectHost *host = FOwner ? FOwner->Application() : nullptr;
    if (!host)
        return false;
    ComPtr<IMRCSManager> cs = host->CSManager();
    // The manager answers an unknown id with an empty variant. Without a manager no id counts as
    // known, so the setters built on this refuse every new id.
    return cs && !VarIsEmpty(cs->coordSystem(Id));
}

void TMRProjectSettings_::SetCSId(qint32 &Field, qint32 Value, const TMRSettingsEvent &Event)
{
    if (Field == Value || !KnownCS(Value))
        return;
    // The field is stored before the events, so a handler already reads the new id. The specific
    // event comes first and Changed last; an empty event is skipped.
    Field = Value;
    if (Event)
        Event(this);
    Changed();
}

void TMRProjectSettings_::SetDefaultCS(qint32 Value)
{
    SetCSId(FDefaultCS, Value, OnDefaultCSChange);
}

void TMRProjectSettings_::SetDefaultCSForRasters(qint32 Value)
{
    SetCSId(FDefaultCSForRasters, Value, OnDefaultCSForRastersChange);
}

void TMRProjectSettings_::SetDefDGNCSID(qint32 Value)
{
    // The per-format ids have no event of their own, so listeners hear of them through Changed
    // alone.
    SetCSId(FDefDGNCSiD, Value, nullptr);
}

void TMRProjectSettings_::SetDefGaussBlockCSID(qint32 Value)
{
    SetCSId(FDefGaussBlockCSiD, Value, nullptr);
}

void TMRProjectSettings_::SetDefLaserScanCSID(qint32 Value)
{
    SetCSId(FDefLaserScanCSiD, Value, nullptr);
}

void TMRProjectSettings_::SetDefShapeFileCSID(qint32 Value)
{
    SetCSId(FDefShapeFileCSiD, Value, nullptr);
}

void TMRProjectSettings_::SetFolderForRasters(const QString &Value)
{
    // A path that differs from the stored one only in case counts as equal, and the old spelling
    // stays.
    if (AnsiCompareText(FFolderForRasters, Value) == 0)
        return;
    FFolderForRasters = Value;
    Changed();
}

void TMRProjectSettings_::SetWorkingDirectory(const QString &Value)
{
    if (AnsiCompareText(FWorkingDirectory, Value) == 0)
        return;
    // Stored before the kernel is told, so a failure below is logged but leaves the new directory
    // in the setting, and Changed is still called.
    FWorkingDirectory = Value;
    IProjectHost *host = FOwner ? FOwner->Application() : nullptr;
    if (host) {
        ComPtr<ISubstPathManager> paths = host->SubstPathManager();
        IMirelKernel *kernel = host->Kernel();
        if (paths && kernel) {
            try {
                host->WriteLog(64, 0, QStringLiteral("Set_WorkingDirectory"), SettingsLogSource, 0, 0);
                qint32 index = -1;
                // A return of 0 means success. If the name is not found, the substitute path is
                // left out but the kernel still gets the directory.
                if (paths->indexOfName(QStringLiteral("_WorkingDirectory"), index) == 0 && index >= 0)
                    paths->setPath(index, Value);
                // OleCheck turns a failed result into an exception, which the handler below logs
                // with the text of the error.
                OleCheck(kernel->setWorkingDirectory(Value));
            } catch (const Exception &e) {
                host->WriteLog(16, 0, QStringLiteral("Set_WorkingDirectory Error: ") + e.Message(), SettingsLogSource, 0, 0);
            }
        }
    }
    Changed();
}

void TMRProjectSettings_::SetTextDrawScale(qint32 Value)
{
    // Raised to 1 before the comparison, so 0 and negative values act as 1 and setting them twice
    // notifies once.
    Value = std::max(Value, 1);
    if (Value == FTextDrawScale)
        return;
    FTextDrawScale = Value;
    // The shared default is updated before Changed, so a listener that redraws at once finds both
    // values in step.
    SetDefaultTextDrawScale(Value);
    Changed();
}

void TMRProjectSettings_::SetTextDrawRelScale(qint32 Value)
{
    Value = std::max(Value, 1);
    if (Value == FTextDrawRelScale)
        return;
    FTextDrawRelScale = Value;
    SetDefaultTextDrawRelScale(Value);
    Changed();
}

void TMRProjectSettings_::SetDefaultCodePage(qint32 Value)
{
    // Any value above 1 becomes 1 and any negative one 0, so the stored value works as a switch
    // for GetCodePage.
    Value = std::clamp(Value, 0, 1);
    if (Value == FDefaultCodePage)
        return;
    FDefaultCodePage = Value;
    Changed();
    // Called directly and not through Changed, so the update lock does not hold it back.
    if (OnCodePageChange)
        OnCodePageChange(this);
}

qint32 TMRProjectSettings_::GetCodePage() const
{
    return FDefaultCodePage != 0 ? CurrentCodePage() : OemCodePage();
}

void TMRProjectSettings_::SetAreasUnit(qint32 Value)
{
    SetIntPlain(FAreasUnit, Value);
}

void TMRProjectSettings_::SetAreasPrecision(qint32 Value)
{
    SetIntClamped(FAreasPrecision, Value, 0, 10);
}

void TMRProjectSettings_::SetLengthsUnit(qint32 Value)
{
    SetIntPlain(FLengthsUnit, Value);
}

void TMRProjectSettings_::SetAutoDBItemsPrecision(qint32 Value)
{
    SetIntPlain(FAutoDBItemsPrecision, Value);
}

// SetAreaUnitsCoef is the reverse and must list the same pairs. Unit 1 and unknown units share the
// default of 1.
double TMRProjectSettings_::GetAreaUnitsCoef() const
{
    switch (FAreasUnit) {
    case 0:
        return 10000;
    case 2:
        return 1000000;
    case 3:
        return 100;
    default:
        return 1;
    }
}

double TMRProjectSettings_::GetLengthUnitsCoef() const
{
    return FLengthsUnit == 1 ? 1000 : 1;
}

void TMRProjectSettings_::SetAreaUnitsCoef(double Coef)
{
    if (Coef == GetAreaUnitsCoef())
        return;
    // Matches exact values: 10000 gives unit 0, while 2500 fits none and gives -1, for which
    // GetAreaUnitsCoef returns 1, not 2500.
    if (Coef == 10000)
        FAreasUnit = 0;
    else if (Coef == 1)
        FAreasUnit = 1;
    else if (Coef == 1000000)
        FAreasUnit = 2;
    else if (Coef == 100)
        FAreasUnit = 3;
    else
        FAreasUnit = -1;
    Changed();
}

void TMRProjectSettings_::SetLengthUnitsCoef(double Coef)
{
    if (Coef == GetLengthUnitsCoef())
        return;
    // Any factor other than 1 or 1000 is stored as -1, which GetLengthUnitsCoef reads as 1.
    if (Coef == 1)
        FLengthsUnit = 0;
    else if (Coef == 1000)
        FLengthsUnit = 1;
    else
        FLengthsUnit = -1;
    Changed();
}

qint32 TMRProjectSettings_::IndexInLayersOrder(qint32 Category) const
{
    // If a category occurs twice, its first position wins.
    for (int i = 0; i < int(FLayersOrder.size()); ++i)
        if (FLayersOrder[i] == Category)
            return i;
    return -1;
}

void TMRProjectSettings_::SetRasterBinColor(qint32 Value)
{
    SetIntPlain(FRasterBinColor, Value);
}

void TMRProjectSettings_::SetRasterEdge(qint32 Value)
{
    SetIntClampedAfter(FRasterEdge, Value, 0, 2);
}

void TMRProjectSettings_::SetRasterEdgeColor(qint32 Value)
{
    SetIntPlain(FRasterEdgeColor, Value);
}

void TMRProjectSettings_::SetRasterEdgeSymbol(qint32 Value)
{
    SetIntPlain(FRasterEdgeSymbol, Value);
}

void TMRProjectSettings_::SetMaxScale(qint32 Value)
{
    // There is no real upper limit, so just negative values are altered; they become 0.
    SetIntClampedAfter(FMaxScale, Value, 0, std::numeric_limits<qint32>::max());
}

void TMRProjectSettings_::SetMinScale(qint32 Value)
{
    SetIntClampedAfter(FMinScale, Value, 0, std::numeric_limits<qint32>::max());
}

void TMRProjectSettings_::SetRasterTransparency(bool Value)
{
    SetBoolPlain(FRasterTransparency, Value);
}

void TMRProjectSettings_::SetRasterTransparencyColor(qint32 Value)
{
    SetIntPlain(FRasterTransparencyColor, Value);
}

void TMRProjectSettings_::SetViewValue(TMRViewFormat Format, TMRViewGeometry Geometry, int Part, qint32 Value)
{
    // Format and Geometry index the array unchecked, so vfCount and vgCount must not be passed. An
    // unknown Part is ignored by the switch.
    TDisplayDefaults &d = FView[Format][Geometry];
    switch (Part) {
    case 0:
        SetIntPlain(d.Color, Value);
        break;
    case 1:
        SetIntPlain(d.Symbol, Value);
        break;
    case 2:
        SetIntPlain(d.Transparency, Value);
        break;
    case 3:
        // Shape files keep a mode of 0..3, the other formats a plain yes or no: 5 is stored as 3
        // for a shape file and as 1 for DGN.
        SetIntPlain(d.Edges_Show, Format == vfShapeFile ? std::clamp(Value, 0, 3) : qint32(Value != 0));
        break;
    case 4:
        SetIntPlain(d.Edges_Color, Value);
        break;
    case 5:
        SetIntPlain(d.Edges_Symbol, Value);
        break;
    default:
        break;
    }
}

qint32 TMRProjectSettings_::ViewValue(TMRViewFormat Format, TMRViewGeometry Geometry, int Part) const
{
    const TDisplayDefaults &d = FView[Format][Geometry];
    // The order must match the Part numbers in SetViewValue. A Part outside 0..5 reads as 0, which
    // can also be a stored value.
    const qint32 values[6] = {d.Color, d.Symbol, d.Transparency, d.Edges_Show, d.Edges_Color, d.Edges_Symbol};
    return Part >= 0 && Part < 6 ? values[Part] : 0;
}

void TMRProjectSettings_::SetMapSheetsColor(qint32 Value)
{
    SetIntPlain(FMapSheetsColor, Value);
}

void TMRProjectSettings_::SetMapSheetsSymbol(qint32 Value)
{
    SetIntPlain(FMapSheetsSymbol, Value);
}

void TMRProjectSettings_::SetMapSheetsColorEx(qint32 Value)
{
    SetIntPlain(FMapSheetsColorEx, Value);
}

void TMRProjectSettings_::SetMapSheetsSymbolEx(qint32 Value)
{
    SetIntPlain(FMapSheetsSymbolEx, Value);
}

void TMRProjectSettings_::SetMapSheetsMaxScale(qint32 Value)
{
    // A value of 2000000 is stored as 1000000; repeating it then changes nothing.
    SetIntClamped(FMapSheetsMaxScale, Value, 0, 1000000);
}

void TMRProjectSettings_::SetGridsType(qint32 Value)
{
    SetIntPlain(FGridsType, Value);
}

void TMRProjectSettings_::SetGridsColor(qint32 Value)
{
    SetIntPlain(FGridsColor, Value);
}

void TMRProjectSettings_::SetGridsSymbol(qint32 Value)
{
    SetIntPlain(FGridsSymbol, Value);
}

void TMRProjectSettings_::SetGridsSize(double Value)
{
    // An exact comparison of doubles: the smallest difference counts as a change, and no range is
    // enforced.
    if (Value == FGridsSize)
        return;
    FGridsSize = Value;
    Changed();
}

void TMRProjectSettings_::SetGridsMaxScale(qint32 Value)
{
    SetIntClamped(FGridsMaxScale, Value, 0, 1000000);
}

// Defines the setters that the class declares through its own macros. The field must be named F
// plus the setting: MR_PLAIN_INT(AreasColor) defines SetAreasColor, which writes FAreasColor. A
// setting that needs a range or a side effect has to be written out as a method instead.
#define MR_PLAIN_INT(Name)                                                                                           \
    void TMRProjectSettings_::Set##Name(qint32 Value) { SetIntPlain(F##Name, Value); }
#define MR_PLAIN_BOOL(Name)                                                                                          \
    void TMRProjectSettings_::Set##Name(bool Value) { SetBoolPlain(F##Name, Value); }

MR_PLAIN_BOOL(FreeTails_Show)
MR_PLAIN_INT(FreeTails_Color)
MR_PLAIN_INT(FreeTails_Symbol)
MR_PLAIN_BOOL(Vertexes_Show)
MR_PLAIN_INT(Vertexes_Color)
MR_PLAIN_INT(Vertexes_Symbol)
MR_PLAIN_BOOL(DirectionLines_Show)
MR_PLAIN_INT(DirectionLines_Color)
MR_PLAIN_BOOL(AreasShow)
MR_PLAIN_INT(AreasColor)
MR_PLAIN_INT(AreasSymbol)
MR_PLAIN_INT(MapWindowColor)
MR_PLAIN_BOOL(MapWindowMaximized)
MR_PLAIN_INT(MapWindowRelScale)
MR_PLAIN_BOOL(MapWindowShowLegend)
MR_PLAIN_BOOL(MapWindowShowPreview)
MR_PLAIN_BOOL(MapWindowShowOtherItem)
MR_PLAIN_BOOL(MapWindowContinuousDraw)
MR_PLAIN_BOOL(ShowPreviewAL)
MR_PLAIN_BOOL(ShowPreviewA)
MR_PLAIN_BOOL(ShowPreviewL)
MR_PLAIN_BOOL(ShowPreviewP)
MR_PLAIN_BOOL(ShowPreviewT)
MR_PLAIN_BOOL(ShowPreviewM)
MR_PLAIN_BOOL(ShowPreviewG)
MR_PLAIN_BOOL(ShowPreviewR)
MR_PLAIN_BOOL(ShowPreviewD)

#undef MR_PLAIN_INT
#undef MR_PLAIN_BOOL

void TMRProjectSettings_::SetHighLightSize(qint32 Value)
{
    // Negative sizes become 0; there is no upper limit.
    SetIntPlain(FHighLightSize, std::max(Value, 0));
}

void TMRProjectSettings_::SetData3DNew(qint32 Value)
{
    if (Value == FData3DNew)
        return;
    FData3DNew = Value;
    // The host is told after the field is stored and before Changed, even under the update lock.
    // The argument 1 goes with FData3DNew; SetData3DOpen passes 2.
    if (IProjectHost *host = FOwner ? FOwner->Application() : nullptr)
        host->ApplyData3DOptions(1);
    Changed();
}

void TMRProjectSettings_::SetData3DOpen(qint32 Value)
{
    if (Value == FData3DOpen)
        return;
    FData3DOpen = Value;
    if (IProjectHost *host = FOwner ? FOwner->Application() : nullptr)
        host->ApplyData3DOptions(2);
    Changed();
}

// ===============================================================================================================
// The machine-wide key

void TMRProjectSettings_::SetMachineId(const QString &Name, qint32 &Kept, qint32 Id)
{
    TRegistry reg;
    if (!reg.OpenKey(QLatin1Char('\\') + MirelNTRegistryKey, true))
        return;
    // The old value has to be read before the write below, or Kept would receive the project's own
    // id. If the value does not exist, Kept stays as it was. The read has its own try block, so a
    // failure there does not prevent the write.
    try {
        // A bracket that is open already keeps what its first Set found.
        if (!FDefCSiDsSet && reg.ValueExists(Name))
            Kept = reg.ReadInteger(Name);
    } catch (const Exception &) {
        // Registry errors of the per-format ids are ignored: the id kept so far stays.
    }
    try {
        reg.WriteInteger(Name, Id);
    } catch (const Exception &) {
        // Registry errors of the per-format ids are ignored: the machine keeps its former id.
    }
}

void TMRProjectSettings_::WriteMachineId(const QString &Name, qint32 Id)
{
    // Opening the key is inside the try block too, so an exception from any registry call here
    // ends the write without reaching the caller.
    try {
        TRegistry reg;
        if (!reg.OpenKey(QLatin1Char('\\') + MirelNTRegistryKey, true))
            return;
        reg.WriteInteger(Name, Id);
    } catch (const Exception &) {
        // Putting a per-format id back is best effort: registry errors are ignored.
    }
}

void TMRProjectSettings_::SetDefDGNFileCSiD()
{
    SetMachineId(QStringLiteral("DefDGNCSiD"), FKeptDGNCSiD, FDefDGNCSiD);
}

void TMRProjectSettings_::SetDefGaussBlockCSiD()
{
    SetMachineId(QStringLiteral("DefGaussBlockCSiD"), FKeptGaussBlockCSiD, FDefGaussBlockCSiD);
}

void TMRProjectSettings_::SetDefShapeFileCSiD()
{
    SetMachineId(QStringLiteral("DefShapeFileCSiD"), FKeptShapeFileCSiD, FDefShapeFileCSiD);
}

// Restores this one id and leaves FDefCSiDsSet alone; BackDefCSiDs is what closes the bracket.
void TMRProjectSettings_::BackDefDGNFileCSiD()
{
    WriteMachineId(QStringLiteral("DefDGNCSiD"), FKeptDGNCSiD);
}

void TMRProjectSettings_::BackDefGaussBlockCSiD()
{
    WriteMachineId(QStringLiteral("DefGaussBlockCSiD"), FKeptGaussBlockCSiD);
}

void TMRProjectSettings_::BackDefShapeFileCSiD()
{
    WriteMachineId(QStringLiteral("DefShapeFileCSiD"), FKeptShapeFileCSiD);
}

void TMRProjectSettings_::SetDefCSiDs()
{
    SetDefDGNFileCSiD();
    SetDefGaussBlockCSiD();
    SetDefShapeFileCSiD();
    // Set last, because SetMachineId saves the machine's id only while the flag is false. With
    // 1005 on the machine and 1003 in the project, the first call keeps 1005 and writes 1003; a
    // second call finds the flag set and still keeps 1005, which BackDefCSiDs then restores.
    FDefCSiDsSet = true;
}

void TMRProjectSettings_::BackDefCSiDs()
{
    BackDefDGNFileCSiD();
    BackDefGaussBlockCSiD();
    BackDefShapeFileCSiD();
    // Lets the next SetDefCSiDs read the machine's ids afresh, so changes made by other programs
    // in between are picked up.
    FDefCSiDsSet = false;
}

// Unlike WriteMachineId this catches nothing, so a failed write reaches the caller, while a key
// that does not open is passed over in silence.
void TMRProjectSettings_::WriteRegId(const QString &Key, const QString &Name, qint32 Id)
{
    TRegistry reg;
    if (!reg.OpenKey(QLatin1Char('\\') + Key, true))
        return;
    reg.WriteInteger(Name, Id);
}

void TMRProjectSettings_::WriteRegDefaultCS(qint32 Id)
{
    WriteRegId(DefaultProjectRegistryKey + QStringLiteral("\\CS"), QStringLiteral("DefaultCS"), Id);
}

void TMRProjectSettings_::WriteRegDefaultCSForRasters(qint32 Id)
{
    WriteRegId(DefaultProjectRegistryKey + QStringLiteral("\\CS"), QStringLiteral("DefaultCSForRasters"), Id);
}

void TMRProjectSettings_::WriteRegDefDGNCSiD(qint32 Id)
{
    WriteRegId(MirelNTRegistryKey, QStringLiteral("DefDGNCSiD"), Id);
}

void TMRProjectSettings_::WriteRegDefGaussBlockCSiD(qint32 Id)
{
    WriteRegId(MirelNTRegistryKey, QStringLiteral("DefGaussBlockCSiD"), Id);
}

void TMRProjectSettings_::WriteRegDefLaserScanCSiD(qint32 Id)
{
    WriteRegId(MirelNTRegistryKey, QStringLiteral("DefLaserScanCSiD"), Id);
}

void TMRProjectSettings_::WriteRegDefShapeFileCSiD(qint32 Id)
{
    WriteRegId(MirelNTRegistryKey, QStringLiteral("DefShapeFileCSiD"), Id);
}

// Touches the registry alone; settings objects already built keep their ids. An exception in one
// write leaves the ones after it undone.
void TMRProjectSettings_::WriteDefCSiDToRegistry(qint32 Id)
{
    WriteRegDefaultCS(Id);
    WriteRegDefaultCSForRasters(Id);
    WriteRegDefDGNCSiD(Id);
    WriteRegDefGaussBlockCSiD(Id);
    WriteRegDefShapeFileCSiD(Id);
    WriteRegDefLaserScanCSiD(Id);
}

bool TMRProjectSettings_::EditByDialog(const QString &Title)
{
    // Without an owner the dialog function gets a null host.
    return ShowProjectOptions(FOwner ? FOwner->Application() : nullptr, this, Title);
}
