#include "automation/uSystemOptions.h"

#include "automation/uOptionsAuto.h"
#include "foundation/uSmallServices.h"
#include "outside/uMRKernelIntf.h"
#include "platform/uCredentials.h"
#include "platform/uPlatformLog.h"
#include "platform/uProgramInfo.h"
#include "platform/uRegistry.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QUrl>
#include <cmath>

namespace {
const QString SourceName = QStringLiteral("TSystemOptions_");

// The automation twin of a model object, linked to it.
template<class Twin, class Model>
ComPtr<IUnknown> NewTwin(Model *Owner)
{
    ComPtr<Twin> twin(new Twin);
    twin->SetOptions(Owner);
    return twin;
}

// A client may hold the twin longer than the model object lives: unlinked, it answers E_UNEXPECTED.
template<class Twin>
void DropTwin(ComPtr<IUnknown> &Automation)
{
    if (auto *twin = dynamic_cast<Twin *>(Automation.get()))
        twin->SetOptions(nullptr);
    Automation = nullptr;
}

QString WithBackslash(const QString &Key)
{
    return Key.endsWith(QLatin1Char('\\')) ? Key : Key + QLatin1Char('\\');
}

// A path as it is stored, or with '\' read as the separator when only that form exists.
QString ExistingFile(const QString &FileName)
{
    if (QFileInfo(FileName).isFile()) return FileName;
    if (FileName.contains(QLatin1Char('\\'))) {
        QString native = FileName;
        native.replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (QFileInfo(native).isFile()) return native;
    }
    return QString();
}

void ForceFolder(const QString &Folder)
{
    if (!Folder.isEmpty() && !QFileInfo(Folder).isDir()) QDir().mkpath(Folder);
}

// Reading one value: absent values and values of another type leave the field as it is.
struct TValueReader {
    TRegistry &Reg;

    bool Has(const QString &Name) { return Reg.ValueExists(Name); }
    bool Int(const QString &Name, qint32 &Value)
    {
        try {
            if (Reg.GetDataType(Name) != TRegDataType::rdInteger) return false;
            Value = Reg.ReadInteger(Name);
            return true;
        } catch (const Exception &) {
            return false;
        }
    }
    bool Color(const QString &Name, TColor &Value)
    {
        qint32 v = 0;
        if (!Int(Name, v)) return false;
        Value = TColor(quint32(v));
        return true;
    }
    bool Bool(const QString &Name, bool &Value)
    {
        qint32 v = 0;
        if (!Int(Name, v)) return false;
        Value = v != 0;
        return true;
    }
    bool Text(const QString &Name, QString &Value)
    {
        try {
            const TRegDataType type = Reg.GetDataType(Name);
            if (type != TRegDataType::rdString && type != TRegDataType::rdExpandString) return false;
            Value = Reg.ReadString(Name);
            return true;
        } catch (const Exception &) {
            return false;
        }
    }
    bool Float(const QString &Name, double &Value)
    {
        try {
            if (Reg.GetDataType(Name) != TRegDataType::rdBinary || Reg.GetDataSize(Name) != 8) return false;
            const double v = Reg.ReadFloat(Name);
            if (!std::isfinite(v)) return false;
            Value = v;
            return true;
        } catch (const Exception &) {
            return false;
        }
    }
    // A per-cent value (integer / 100), held in Low..High as the load holds it.
    bool Percent(const QString &Name, double &Value)
    {
        qint32 v = 0;
        if (!Int(Name, v)) return false;
        Value = v / 100.0;
        return true;
    }
};

double HoldWheelStep(double Value)
{
    if (Value < 0.01) return 0.01;
    if (Value >= 1) return 0.99;
    return Value;
}

double HoldZoomConst(double Value)
{
    if (Value <= 1.1) return 1.1;
    if (Value >= 25) return 25;
    return Value;
}

qint32 PercentValue(double Value)
{
    return qint32(std::lround(Value * 100));
}

// A failure of the registry store (a damaged file) is reported, never passed to the setter's caller.
template<class F> void Guarded(const QString &What, F Body)
{
    try {
        Body();
    } catch (const Exception &e) {
        PlatformLog(16, SourceName, What + QStringLiteral(" - error: ") + e.Message());
    }
}

struct TLanguage {
    qint32 Id;
    const char *Code;
};
const TLanguage Languages[] = {{5, "cs"}, {7, "de"}, {9, "en"}, {10, "es"}, {14, "hu"}, {16, "it"}, {25, "ru"}};
} // namespace

// ===============================================================================================================
// TClosedData_

TClosedData_::TClosedData_()
{
    SetCaseSensitive(true);
}

int TClosedData_::IndexOfFile(const QString &FileName) const
{
    for (int i = 0; i < Count(); ++i)
        if (Strings(i) == FileName) return i;
    return -1;
}

void TClosedData_::AddProject(const QString &FileName)
{
    if (FileName.isEmpty()) return;
    const QString file = ExistingFile(FileName);
    if (file.isEmpty()) return;
    const int index = IndexOfFile(file);
    if (index >= 0) TStringList::Delete(index);
    InsertObject(0, file, nullptr);
    RemoveMissingFiles();
    if (Count() > FMaxProjectsCount) TrimToMax();
    if (!Quiet) Notify();
}

int TClosedData_::Add(const QString &S)
{
    AddProject(S);
    return IndexOfFile(ExistingFile(S));
}

void TClosedData_::SetMaxCount(qint32 Value)
{
    if (Value < 0 || Value == FMaxProjectsCount) return;
    FMaxProjectsCount = Value;
    if (Count() > FMaxProjectsCount) TrimToMax();
    Notify();
}

void TClosedData_::RemoveMissingFiles()
{
    bool deleted = false;
    for (int i = Count() - 1; i >= 0; --i) {
        if (!QFileInfo(Strings(i)).isFile()) {
            TStringList::Delete(i);
            deleted = true;
        }
    }
    if (deleted) Notify();
}

void TClosedData_::TrimToMax()
{
    while (Count() > FMaxProjectsCount && Count() > 0)
        TStringList::Delete(Count() - 1);
}

QChar TClosedData_::HotKeyChar(int Index)
{
    if (Index >= 0 && Index <= 9) return QChar(u'0' + Index);
    if (Index >= 10 && Index <= 35) return QChar(u'A' + (Index - 10));
    return QLatin1Char(' ');
}

void TClosedData_::Notify()
{
    if (OnUpdate) OnUpdate();
}

void TClosedData_::LoadFromRegistry(HKEY Root, const QString &Key)
{
    TRegistry reg(true);
    reg.SetRootKey(Root);
    if (!reg.OpenKeyReadOnly(Key)) return;
    TValueReader read {reg};
    // The bound first, so that a list longer than the current bound comes back whole.
    qint32 max = -1;
    if (read.Int(QStringLiteral("MaxProjectsCount"), max) && max >= 0) SetMaxCount(max);
    qint32 count = 0;
    read.Int(QStringLiteral("ProjectsCount"), count);
    for (qint32 n = count - 1; n >= 0; --n) {
        QString file;
        if (read.Text(QStringLiteral("Project%1").arg(n), file)) {
            try {
                AddProject(file);
            } catch (const Exception &) {
                // A recent-project entry that fails to load is skipped on purpose; the others still load.
            }
        }
    }
}

void TClosedData_::SaveToRegistry(HKEY Root, const QString &Key)
{
    TRegistry reg;
    reg.SetRootKey(Root);
    if (!reg.OpenKey(Key, true)) return;
    reg.WriteInteger(QStringLiteral("ProjectsCount"), Count());
    for (int i = 0; i < Count(); ++i)
        reg.WriteString(QStringLiteral("Project%1").arg(i), Strings(i));
    reg.WriteInteger(QStringLiteral("MaxProjectsCount"), FMaxProjectsCount);
}

// ===============================================================================================================
// TSystemOptionsPart_

void TSystemOptionsPart_::Changed()
{
    if (OnChange) OnChange(this);
}

IOptionsHost *TSystemOptionsPart_::Host() const
{
    return FOwner ? FOwner->Application() : nullptr;
}

IMirelKernel *TSystemOptionsPart_::Kernel() const
{
    IOptionsHost *host = Host();
    return host ? host->KernelForOptions() : nullptr;
}

void TSystemOptionsPart_::SetInt(qint32 &Field, qint32 Value)
{
    if (Field == Value) return;
    Field = Value;
    Changed();
}

void TSystemOptionsPart_::SetIntHeld(qint32 &Field, qint32 Value, qint32 Low, qint32 High)
{
    SetInt(Field, qBound(Low, Value, High));
}

void TSystemOptionsPart_::SetColor(TColor &Field, TColor Value)
{
    if (Field == Value) return;
    Field = Value;
    Changed();
}

void TSystemOptionsPart_::SetBool(bool &Field, bool Value)
{
    if (Field == Value) return;
    Field = Value;
    Changed();
}

void TSystemOptionsPart_::SetText(QString &Field, const QString &Value, Qt::CaseSensitivity Cs)
{
    if (Field.compare(Value, Cs) == 0) return;
    Field = Value;
    Changed();
}

void TSystemOptionsPart_::SetFloat(double &Field, double Value)
{
    if (std::isnan(Value) || Field == Value) return;
    Field = Value;
    Changed();
}

// ===============================================================================================================
// TSystemOptions_Common_

TSystemOptions_Common_::TSystemOptions_Common_(TSystemOptions_ *Owner)
    : TSystemOptionsPart_(Owner)
    , FClosedData(std::make_unique<TClosedData_>())
{
    FClosedData->OnUpdate = [this] { ClosedDataChanged(); };
    FFolderForUserData = TSystemOptions_::UserDataFolder();
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    FProjectsFolder = documents;
    FTemplatesFolder = documents;
    Automation = NewTwin<TMR32CommonOptions>(this);
}

TSystemOptions_Common_::~TSystemOptions_Common_()
{
    DropTwin<TMR32CommonOptions>(Automation);
}

void TSystemOptions_Common_::ClosedDataChanged()
{
    Changed();
}

void TSystemOptions_Common_::SetActionAfterCloseData(qint32 Value)
{
    SetIntHeld(FActionAfterCloseData, Value, 0, 2);
}
void TSystemOptions_Common_::SetActionAfterCreateGrid(qint32 Value)
{
    SetIntHeld(FActionAfterCreateGrid, Value, 0, 5);
}
void TSystemOptions_Common_::SetActionAfterCreateMapSheet(qint32 Value)
{
    SetIntHeld(FActionAfterCreateMapSheet, Value, 0, 5);
}
void TSystemOptions_Common_::SetActionAfterOpenRaster(qint32 Value)
{
    SetIntHeld(FActionAfterOpenRaster, Value, 0, 5);
}
void TSystemOptions_Common_::SetActionAfterOpenVector(qint32 Value)
{
    SetIntHeld(FActionAfterOpenVector, Value, 0, 5);
}
void TSystemOptions_Common_::SetActionAfterOpenWMS(qint32 Value)
{
    SetIntHeld(FActionAfterOpenWMS, Value, 0, 5);
}
void TSystemOptions_Common_::SetAngleUnit(qint32 Value)
{
    SetIntHeld(FAngleUnit, Value, 0, 2);
}
void TSystemOptions_Common_::SetAutoCreatemapWindow(bool Value)
{
    SetBool(FAutoCreatemapWindow, Value);
}
void TSystemOptions_Common_::SetAutoLoadLastPrj(bool Value)
{
    SetBool(FAutoLoadLastPrj, Value);
}
void TSystemOptions_Common_::SetAutoPlaceLogFile(bool Value)
{
    SetBool(FAutoPlaceLogFile, Value);
}
void TSystemOptions_Common_::SetClearLogFile(bool Value)
{
    SetBool(FClearLogFile, Value);
}
void TSystemOptions_Common_::SetCreateLogFile(bool Value)
{
    SetBool(FCreateLogFile, Value);
}
void TSystemOptions_Common_::SetDecompressRAK(bool Value)
{
    SetBool(FDecompressRAK, Value);
}
void TSystemOptions_Common_::SetDecPlacesGCS(qint32 Value)
{
    SetIntHeld(FDecPlacesGCS, Value, 0, 9);
}
void TSystemOptions_Common_::SetDecPlacesPCS(qint32 Value)
{
    SetIntHeld(FDecPlacesPCS, Value, 0, 9);
}
void TSystemOptions_Common_::SetDeleteAutoDecompressRAS(bool Value)
{
    SetBool(FDeleteAutoDecompressRAS, Value);
}
void TSystemOptions_Common_::SetDriveForDBFTable(qint32 Value)
{
    SetIntHeld(FDriveForDBFTable, Value, 0, 3);
}

bool TSystemOptions_Common_::GetEnableXPTheme() const
{
    return FOwner->ThemeSwitcher()->EnableXPStyles();
}

void TSystemOptions_Common_::SetEnableXPTheme(bool Value)
{
    TThemeSwitcher *switcher = FOwner->ThemeSwitcher();
    if (switcher->EnableXPStyles() == Value) return;
    switcher->SetEnableXPStyles(Value);
    Changed();
}

qint32 TSystemOptions_Common_::GetFlatMenuStyle() const
{
    return FOwner->ThemeSwitcher()->FlatMenuStyle() & 0x7F;
}

void TSystemOptions_Common_::SetFlatMenuStyle(qint32 Value)
{
    if (Value < 0 || Value > 2) return;
    TThemeSwitcher *switcher = FOwner->ThemeSwitcher();
    if ((switcher->FlatMenuStyle() & 0x7F) == Value) return;
    switcher->SetFlatMenuStyle(Value);
    Changed();
}

QString TSystemOptions_Common_::GetToolBarsTheme() const
{
    return FOwner->ThemeSwitcher()->Theme();
}

void TSystemOptions_Common_::SetToolBarsTheme(const QString &Name)
{
    TThemeSwitcher *switcher = FOwner->ThemeSwitcher();
    if (switcher->Theme().compare(Name, Qt::CaseInsensitive) == 0) return;
    if (switcher->SetTheme(Name)) Changed();
}

QString TSystemOptions_Common_::GetFolderForUserData() const
{
    ForceFolder(FFolderForUserData);
    return FFolderForUserData;
}

void TSystemOptions_Common_::SetFolderForUserData(const QString &Value)
{
    if (FFolderForUserData == Value) return;
    FFolderForUserData = Value;
    ForceFolder(Value);
    if (IMirelKernel *kernel = Kernel()) {
        try {
            kernel->setUserDataFolder(Value);
        } catch (const Exception &) {
            // the kernel keeps its folder
            DebugLogException(QStringLiteral("TSystemOptions_Common_.SetFolderForUserData - kernel"));
        }
    }
}

void TSystemOptions_Common_::SetFormatGCS(qint32 Value)
{
    SetIntHeld(FFormatGCS, Value, 0, 2);
}
void TSystemOptions_Common_::SetGPS_Average(const QString &Value)
{
    SetText(FGPS_Average, Value, Qt::CaseSensitive);
}
void TSystemOptions_Common_::SetGPS_DGPSOff(const QString &Value)
{
    SetText(FGPS_DGPSOff, Value, Qt::CaseSensitive);
}
void TSystemOptions_Common_::SetGPS_DGPSOn(const QString &Value)
{
    SetText(FGPS_DGPSOn, Value, Qt::CaseSensitive);
}
void TSystemOptions_Common_::SetGPS_Found(const QString &Value)
{
    SetText(FGPS_Found, Value, Qt::CaseSensitive);
}
void TSystemOptions_Common_::SetGPS_Input(const QString &Value)
{
    SetText(FGPS_Input, Value, Qt::CaseSensitive);
}
void TSystemOptions_Common_::SetGPS_Lose(const QString &Value)
{
    SetText(FGPS_Lose, Value, Qt::CaseSensitive);
}
void TSystemOptions_Common_::SetGPS_Measure(const QString &Value)
{
    SetText(FGPS_Measure, Value, Qt::CaseSensitive);
}
void TSystemOptions_Common_::SetIconSize(qint32 Value)
{
    SetIntHeld(FIconSize, Value, 16, 64);
}
void TSystemOptions_Common_::SetLastProject(const QString &Value)
{
    SetText(FLastProject, Value, Qt::CaseSensitive);
}
void TSystemOptions_Common_::SetLogFileEvents(qint32 Value)
{
    SetInt(FLogFileEvents, Value);
}
void TSystemOptions_Common_::SetLogFilePath(const QString &Value)
{
    SetText(FLogFilePath, Value, Qt::CaseSensitive);
}

void TSystemOptions_Common_::SetMessagesToWindow(bool Value)
{
    if (IOptionsHost *host = Host()) host->MessagesToWindowChanged(Value);
    SetBool(FMessagesToWindow, Value);
}

void TSystemOptions_Common_::SetOpenGeomediaQuery(bool Value)
{
    SetBool(FOpenGeomediaQuery, Value);
}
void TSystemOptions_Common_::SetOpenMapInfoQuery(bool Value)
{
    SetBool(FOpenMapInfoQuery, Value);
}
void TSystemOptions_Common_::SetOpenOpenGISQuery(bool Value)
{
    SetBool(FOpenOpenGISQuery, Value);
}
void TSystemOptions_Common_::SetOpenSHPQuery(bool Value)
{
    SetBool(FOpenSHPQuery, Value);
}
void TSystemOptions_Common_::SetExpandDataFolder(bool Value)
{
    SetBool(FExpandDataFolder, Value);
}
void TSystemOptions_Common_::SetProjectsFolder(const QString &Value)
{
    SetText(FProjectsFolder, Value, Qt::CaseSensitive);
}

void TSystemOptions_Common_::SetShowShortCutInHint(bool Value)
{
    if (FShowShortCutInHint == Value) return;
    FShowShortCutInHint = Value;
    if (IOptionsHost *host = Host()) host->RefreshActionHints();
    Changed();
}

void TSystemOptions_Common_::SetTemplatesFolder(const QString &Value)
{
    SetText(FTemplatesFolder, Value, Qt::CaseSensitive);
}

void TSystemOptions_Common_::SetToolBarsShowHint(bool Value)
{
    if (FToolBarsShowHint == Value) return;
    FToolBarsShowHint = Value;
    if (IOptionsHost *host = Host()) host->ToolBarsShowHintChanged(Value);
    Changed();
}

void TSystemOptions_Common_::SetUpdateInfo(qint32 Value)
{
    SetInt(FUpdateInfo, Value);
}
void TSystemOptions_Common_::SetUpgradeInfo(qint32 Value)
{
    SetInt(FUpgradeInfo, Value);
}
void TSystemOptions_Common_::SetMapWindowCloseQuery(bool Value)
{
    SetBool(FMapWindowCloseQuery, Value);
}

void TSystemOptions_Common_::ApplyLogFileParameter(const QString &Value)
{
    if (Value.isEmpty()) return;
    FCreateLogFile = true;
    FClearLogFile = true;
    FLogFileEvents = 112;
    FAutoPlaceLogFile = false;
    FLogFilePath = Value == QLatin1String("_exeName") ? ProgramLogFileName() : Value;
}

void TSystemOptions_Common_::LoadFromRegistry(HKEY Root, const QString &Key)
{
    Guarded(QStringLiteral("load recent projects"),
            [&] { FClosedData->LoadFromRegistry(Root, WithBackslash(Key) + QStringLiteral("ClosedData")); });
    Guarded(QStringLiteral("load common options"), [&] {
        TRegistry reg(true);
        reg.SetRootKey(Root);
        if (!reg.OpenKeyReadOnly(Key)) return;
        TValueReader read {reg};
        qint32 i = 0;
        bool b = false;
        QString s;
        read.Int(QStringLiteral("ActionAfterCloseData"), FActionAfterCloseData);
        read.Int(QStringLiteral("ActionAfterCreateGrid"), FActionAfterCreateGrid);
        read.Int(QStringLiteral("ActionAfterCreateMapSheet"), FActionAfterCreateMapSheet);
        read.Int(QStringLiteral("ActionAfterOpenRaster"), FActionAfterOpenRaster);
        read.Int(QStringLiteral("ActionAfterOpenVector"), FActionAfterOpenVector);
        read.Int(QStringLiteral("ActionAfterOpenWMS"), FActionAfterOpenWMS);
        read.Int(QStringLiteral("AngleUnit"), FAngleUnit);
        read.Bool(QStringLiteral("AutoCreatemapWindow"), FAutoCreatemapWindow);
        read.Bool(QStringLiteral("AutoLoadLastPrj"), FAutoLoadLastPrj);
        read.Bool(QStringLiteral("AutoPlaceLogFile"), FAutoPlaceLogFile);
        read.Bool(QStringLiteral("ClearLogFile"), FClearLogFile);
        read.Bool(QStringLiteral("CreateLogFile"), FCreateLogFile);
        read.Bool(QStringLiteral("DecompressRAK"), FDecompressRAK);
        read.Int(QStringLiteral("DecPlacesGCS"), FDecPlacesGCS);
        read.Int(QStringLiteral("DecPlacesPCS"), FDecPlacesPCS);
        read.Bool(QStringLiteral("DeleteAutoDecompressRAS"), FDeleteAutoDecompressRAS);
        if (read.Int(QStringLiteral("DriveForDBFTable"), i)) SetDriveForDBFTable(i);
        if (read.Bool(QStringLiteral("EnableXPTheme"), b)) SetEnableXPTheme(b);
        if (read.Int(QStringLiteral("FlatMenuStyle"), i)) SetFlatMenuStyle(i);
        if (read.Text(QStringLiteral("FolderForUserData"), s)) SetFolderForUserData(s);
        read.Int(QStringLiteral("FormatGCS"), FFormatGCS);
        read.Text(QStringLiteral("GPS_Average"), FGPS_Average);
        read.Text(QStringLiteral("GPS_DGPSOff"), FGPS_DGPSOff);
        read.Text(QStringLiteral("GPS_DGPSOn"), FGPS_DGPSOn);
        read.Text(QStringLiteral("GPS_Found"), FGPS_Found);
        read.Text(QStringLiteral("GPS_Input"), FGPS_Input);
        read.Text(QStringLiteral("GPS_Lose"), FGPS_Lose);
        read.Text(QStringLiteral("GPS_Measure"), FGPS_Measure);
        read.Int(QStringLiteral("IconSize"), FIconSize);
        read.Text(QStringLiteral("LastProject"), FLastProject);
        read.Int(QStringLiteral("LogFileEvents"), FLogFileEvents);
        read.Text(QStringLiteral("LogFilePath"), FLogFilePath);
        if (read.Bool(QStringLiteral("MessagesToWindow"), b)) SetMessagesToWindow(b);
        read.Bool(QStringLiteral("OpenGeomediaQuery"), FOpenGeomediaQuery);
        read.Bool(QStringLiteral("OpenMapInfoQuery"), FOpenMapInfoQuery);
        read.Bool(QStringLiteral("OpenOpenGISQuery"), FOpenOpenGISQuery);
        read.Bool(QStringLiteral("OpenSHPQuery"), FOpenSHPQuery);
        read.Bool(QStringLiteral("ExpandDataFolder"), FExpandDataFolder);
        read.Text(QStringLiteral("ProjectsFolder"), FProjectsFolder);
        read.Bool(QStringLiteral("ShowShortCutInHint"), FShowShortCutInHint);
        read.Text(QStringLiteral("TemplatesFolder"), FTemplatesFolder);
        read.Bool(QStringLiteral("ToolBarsShowHint"), FToolBarsShowHint);
        if (read.Text(QStringLiteral("ToolBarsTheme"), s)) SetToolBarsTheme(s);
        read.Int(QStringLiteral("UpdateInfo"), FUpdateInfo);
        read.Int(QStringLiteral("UpgradeInfo"), FUpgradeInfo);
        read.Bool(QStringLiteral("MapWindowCloseQuery"), FMapWindowCloseQuery);
    });
}

void TSystemOptions_Common_::SaveToRegistry(HKEY Root, const QString &Key)
{
    Guarded(QStringLiteral("save common options"), [&] {
        TRegistry reg;
        reg.SetRootKey(Root);
        if (!reg.OpenKey(Key, true)) return;
        reg.WriteInteger(QStringLiteral("ActionAfterCloseData"), FActionAfterCloseData);
        reg.WriteInteger(QStringLiteral("ActionAfterCreateGrid"), FActionAfterCreateGrid);
        reg.WriteInteger(QStringLiteral("ActionAfterCreateMapSheet"), FActionAfterCreateMapSheet);
        reg.WriteInteger(QStringLiteral("ActionAfterOpenRaster"), FActionAfterOpenRaster);
        reg.WriteInteger(QStringLiteral("ActionAfterOpenVector"), FActionAfterOpenVector);
        reg.WriteInteger(QStringLiteral("ActionAfterOpenWMS"), FActionAfterOpenWMS);
        reg.WriteInteger(QStringLiteral("AngleUnit"), FAngleUnit);
        reg.WriteBool(QStringLiteral("AutoCreatemapWindow"), FAutoCreatemapWindow);
        reg.WriteBool(QStringLiteral("AutoLoadLastPrj"), FAutoLoadLastPrj);
        reg.WriteBool(QStringLiteral("AutoPlaceLogFile"), FAutoPlaceLogFile);
        reg.WriteBool(QStringLiteral("ClearLogFile"), FClearLogFile);
        reg.WriteBool(QStringLiteral("CreateLogFile"), FCreateLogFile);
        reg.WriteBool(QStringLiteral("DecompressRAK"), FDecompressRAK);
        reg.WriteInteger(QStringLiteral("DecPlacesGCS"), FDecPlacesGCS);
        reg.WriteInteger(QStringLiteral("DecPlacesPCS"), FDecPlacesPCS);
        reg.WriteBool(QStringLiteral("DeleteAutoDecompressRAS"), FDeleteAutoDecompressRAS);
        reg.WriteInteger(QStringLiteral("DriveForDBFTable"), FDriveForDBFTable);
        reg.WriteBool(QStringLiteral("EnableXPTheme"), GetEnableXPTheme());
        reg.WriteInteger(QStringLiteral("FlatMenuStyle"), GetFlatMenuStyle());
        reg.WriteString(QStringLiteral("FolderForUserData"), FFolderForUserData);
        reg.WriteInteger(QStringLiteral("FormatGCS"), FFormatGCS);
        reg.WriteString(QStringLiteral("GPS_Average"), FGPS_Average);
        reg.WriteString(QStringLiteral("GPS_DGPSOff"), FGPS_DGPSOff);
        reg.WriteString(QStringLiteral("GPS_DGPSOn"), FGPS_DGPSOn);
        reg.WriteString(QStringLiteral("GPS_Found"), FGPS_Found);
        reg.WriteString(QStringLiteral("GPS_Input"), FGPS_Input);
        reg.WriteString(QStringLiteral("GPS_Lose"), FGPS_Lose);
        reg.WriteString(QStringLiteral("GPS_Measure"), FGPS_Measure);
        reg.WriteInteger(QStringLiteral("IconSize"), FIconSize);
        reg.WriteString(QStringLiteral("LastProject"), FLastProject);
        reg.WriteInteger(QStringLiteral("LogFileEvents"), FLogFileEvents);
        reg.WriteString(QStringLiteral("LogFilePath"), FLogFilePath);
        reg.WriteBool(QStringLiteral("MessagesToWindow"), FMessagesToWindow);
        reg.WriteBool(QStringLiteral("OpenGeomediaQuery"), FOpenGeomediaQuery);
        reg.WriteBool(QStringLiteral("OpenMapInfoQuery"), FOpenMapInfoQuery);
        reg.WriteBool(QStringLiteral("OpenOpenGISQuery"), FOpenOpenGISQuery);
        reg.WriteBool(QStringLiteral("OpenSHPQuery"), FOpenSHPQuery);
        reg.WriteBool(QStringLiteral("ExpandDataFolder"), FExpandDataFolder);
        reg.WriteString(QStringLiteral("ProjectsFolder"), FProjectsFolder);
        reg.WriteBool(QStringLiteral("ShowShortCutInHint"), FShowShortCutInHint);
        reg.WriteString(QStringLiteral("TemplatesFolder"), FTemplatesFolder);
        reg.WriteBool(QStringLiteral("ToolBarsShowHint"), FToolBarsShowHint);
        reg.WriteString(QStringLiteral("ToolBarsTheme"), GetToolBarsTheme());
        reg.WriteInteger(QStringLiteral("UpdateInfo"), FUpdateInfo);
        reg.WriteInteger(QStringLiteral("UpgradeInfo"), FUpgradeInfo);
        reg.WriteBool(QStringLiteral("MapWindowCloseQuery"), FMapWindowCloseQuery);
    });
    Guarded(QStringLiteral("save recent projects"),
            [&] { FClosedData->SaveToRegistry(Root, WithBackslash(Key) + QStringLiteral("ClosedData")); });
}

// ===============================================================================================================
// TSystemOptions_Edit_

TSystemOptions_Edit_::TSystemOptions_Edit_(TSystemOptions_ *Owner)
    : TSystemOptionsPart_(Owner)
{
    Automation = NewTwin<TMR32EditOptions>(this);
}

TSystemOptions_Edit_::~TSystemOptions_Edit_()
{
    DropTwin<TMR32EditOptions>(Automation);
}

const QStringList &TSystemOptions_Edit_::EditCursorNames()
{
    static const QStringList names
        = {QStringLiteral("CUR_EDITCROSS1"), QStringLiteral("CUR_EDITCROSS2"), QStringLiteral("CUR_EDITCROSS3"),
           QStringLiteral("CUR_EDITCROSS4"), QStringLiteral("CUR_EDITCROSS5")};
    return names;
}

void TSystemOptions_Edit_::SetAutoSaveData(bool Value)
{
    SetBool(FAutoSaveData, Value);
}
void TSystemOptions_Edit_::SetAutoSaveProject(bool Value)
{
    SetBool(FAutoSaveProject, Value);
}

void TSystemOptions_Edit_::SetAutoSaveInterval(qint32 Value)
{
    Value = qMax(Value, 60000);
    if (FAutoSaveInterval == Value) return;
    FAutoSaveInterval = Value;
    if (IOptionsHost *host = Host()) host->AutoSaveIntervalChanged(Value);
    Changed();
}

void TSystemOptions_Edit_::SetEditBoxColor_Delete(TColor Value)
{
    SetColor(FEditBoxColor_Delete, Value);
}
void TSystemOptions_Edit_::SetEditBoxColor_Edit(TColor Value)
{
    SetColor(FEditBoxColor_Edit, Value);
}
void TSystemOptions_Edit_::SetEditBoxColor_Insert(TColor Value)
{
    SetColor(FEditBoxColor_Insert, Value);
}
void TSystemOptions_Edit_::SetEditBoxColor_Move(TColor Value)
{
    SetColor(FEditBoxColor_Move, Value);
}

void TSystemOptions_Edit_::SetEditBoxSize(qint32 Value)
{
    if (Value < 5 || Value > 35) return;
    SetInt(FEditBoxSize, Value);
}

void TSystemOptions_Edit_::SetDefaultSnapPointColor(TColor Value)
{
    SetColor(FDefaultSnapPointColor, Value);
}
void TSystemOptions_Edit_::SetCirculantColor(TColor Value)
{
    SetColor(FCirculantColor, Value);
}
void TSystemOptions_Edit_::SetObjectsColor(TColor Value)
{
    SetColor(FObjectsColor, Value);
}
void TSystemOptions_Edit_::SetObjectsWidth(qint32 Value)
{
    SetIntHeld(FObjectsWidth, Value, 1, 10);
}
void TSystemOptions_Edit_::SetShowDBForm(bool Value)
{
    SetBool(FShowDBForm, Value);
}
void TSystemOptions_Edit_::SetShowReadOnlyDBItems(bool Value)
{
    SetBool(FShowReadOnlyDBItems, Value);
}
void TSystemOptions_Edit_::SetSnapCircleColor(TColor Value)
{
    SetColor(FSnapCircleColor, Value);
}
void TSystemOptions_Edit_::SetSnapPointsColor(TColor Value)
{
    SetColor(FSnapPointsColor, Value);
}

void TSystemOptions_Edit_::SetUseZoomWindow(bool Value)
{
    if (IMirelKernel *kernel = Kernel()) kernel->setUseZoomWindow(Value);
    FUseZoomWindow = Value;
}

void TSystemOptions_Edit_::SetUseZoomWindowMB(bool Value)
{
    if (IMirelKernel *kernel = Kernel()) kernel->setUseZoomWindowMB(Value);
    FUseZoomWindowMB = Value;
}

void TSystemOptions_Edit_::SetSnapZoomWindowToBinRas(bool Value)
{
    SetBool(FSnapZoomWindowToBinRas, Value);
}
void TSystemOptions_Edit_::SetSnapZoomWindowSound(bool Value)
{
    SetBool(FSnapZoomWindowSound, Value);
}
void TSystemOptions_Edit_::SetSound_InsertPointWithSnap(const QString &Value)
{
    SetText(FSound_InsertPointWithSnap, Value, Qt::CaseSensitive);
}
void TSystemOptions_Edit_::SetSound_ShowSnapWindow(const QString &Value)
{
    SetText(FSound_ShowSnapWindow, Value, Qt::CaseSensitive);
}
void TSystemOptions_Edit_::SetSound_InsertPointWithoutSnap(const QString &Value)
{
    SetText(FSound_InsertPointWithoutSnap, Value, Qt::CaseSensitive);
}
void TSystemOptions_Edit_::SetSound_ClickOnEditBox(const QString &Value)
{
    SetText(FSound_ClickOnEditBox, Value, Qt::CaseSensitive);
}
void TSystemOptions_Edit_::SetSound_ClickOnDeleteBox(const QString &Value)
{
    SetText(FSound_ClickOnDeleteBox, Value, Qt::CaseSensitive);
}
void TSystemOptions_Edit_::SetSound_ClickOnInsertBox(const QString &Value)
{
    SetText(FSound_ClickOnInsertBox, Value, Qt::CaseSensitive);
}
void TSystemOptions_Edit_::SetSound_ClickOnRotateBox(const QString &Value)
{
    SetText(FSound_ClickOnRotateBox, Value, Qt::CaseSensitive);
}
void TSystemOptions_Edit_::SetSound_ClickOnMoveBox(const QString &Value)
{
    SetText(FSound_ClickOnMoveBox, Value, Qt::CaseSensitive);
}

void TSystemOptions_Edit_::SetEditCursor(const QString &Value)
{
    const QString upper = Value.toUpper();
    if (!EditCursorNames().contains(upper)) return;
    SetText(FEditCursor, upper, Qt::CaseSensitive);
}

void TSystemOptions_Edit_::SetWheelStep(double &Field, double Value)
{
    if (std::isnan(Value)) return;
    SetFloat(Field, qBound(0.01, Value, 0.99));
}

void TSystemOptions_Edit_::SetMapWindow_LargeZoomConst(double Value)
{
    SetWheelStep(FMapWindow_LargeZoomConst, Value);
}
void TSystemOptions_Edit_::SetMapWindow_SmallZoomConst(double Value)
{
    SetWheelStep(FMapWindow_SmallZoomConst, Value);
}
void TSystemOptions_Edit_::SetZoomWindow_LargeZoomConst(double Value)
{
    SetWheelStep(FZoomWindow_LargeZoomConst, Value);
}
void TSystemOptions_Edit_::SetZoomWindow_SmallZoomConst(double Value)
{
    SetWheelStep(FZoomWindow_SmallZoomConst, Value);
}

void TSystemOptions_Edit_::SetZoomWindow_ZoomConst(double Value)
{
    if (std::isnan(Value)) return;
    SetFloat(FZoomWindow_ZoomConst, qBound(1.1, Value, 25.0));
}

void TSystemOptions_Edit_::SetUndo(qint32 Value)
{
    Value = qBound(1, Value, 1024);
    if (IMirelKernel *kernel = Kernel()) kernel->setUndoDepth(Value);
    SetInt(FUndo, Value);
}

void TSystemOptions_Edit_::SetWarnBeforeClearMemory(bool Value)
{
    SetBool(FWarnBeforeClearMemory, Value);
}
void TSystemOptions_Edit_::SetWarnOnFullMemory(bool Value)
{
    SetBool(FWarnOnFullMemory, Value);
}
void TSystemOptions_Edit_::SetWarnOnFullMemoryValue(qint32 Value)
{
    SetIntHeld(FWarnOnFullMemoryValue, Value, 25, 90);
}

void TSystemOptions_Edit_::ApplyCurve(qint32 Kind)
{
    if (IOptionsHost *host = Host()) host->ApplyCurveOptions(Kind);
}

void TSystemOptions_Edit_::ApplyData3D(qint32 Kind)
{
    if (IOptionsHost *host = Host()) host->ApplyData3DOptions(Kind);
}

void TSystemOptions_Edit_::SetCurveRead(qint32 Value)
{
    if (FCurveRead == Value) return;
    FCurveRead = Value;
    ApplyCurve(1);
    Changed();
}

void TSystemOptions_Edit_::SetCurveMtd(qint32 Value)
{
    if (FCurveMtd == Value) return;
    FCurveMtd = Value;
    ApplyCurve(2);
    Changed();
}

void TSystemOptions_Edit_::SetCurveProc(double Value)
{
    if (!std::isfinite(Value) || FCurveProc == Value) return;
    FCurveProc = Value;
    ApplyCurve(3);
    Changed();
}

void TSystemOptions_Edit_::SetCurveLen(double Value)
{
    if (!std::isfinite(Value) || FCurveLen == Value) return;
    FCurveLen = Value;
    ApplyCurve(4);
    Changed();
}

void TSystemOptions_Edit_::SetCurveByProject(bool Value)
{
    SetBool(FCurveByProject, Value);
}

void TSystemOptions_Edit_::SetData3DNew(qint32 Value)
{
    if ((Value != 0 && Value != 1) || FData3DNew == Value) return;
    FData3DNew = Value;
    ApplyData3D(1);
    Changed();
}

void TSystemOptions_Edit_::SetData3DNewByProject(bool Value)
{
    if (FData3DNewByProject == Value) return;
    FData3DNewByProject = Value;
    ApplyData3D(1);
    Changed();
}

void TSystemOptions_Edit_::SetData3DOpen(qint32 Value)
{
    if (Value < -1 || Value > 2 || FData3DOpen == Value) return;
    FData3DOpen = Value;
    ApplyData3D(2);
    Changed();
}

void TSystemOptions_Edit_::SetData3DOpenByProject(bool Value)
{
    if (FData3DOpenByProject == Value) return;
    FData3DOpenByProject = Value;
    ApplyData3D(2);
    Changed();
}

void TSystemOptions_Edit_::SetShortContextMenu(bool Value)
{
    SetBool(FShortContextMenu, Value);
}
void TSystemOptions_Edit_::SetWheelDirection(qint32 Value)
{
    SetInt(FWheelDirection, Value);
}
void TSystemOptions_Edit_::SetSelectionChangesData(bool Value)
{
    SetBool(FSelectionChangesData, Value);
}

void TSystemOptions_Edit_::Get3DOptions(qint32 &Data3DNew, qint32 &Data3DNewByProject, qint32 &Data3DOpen,
                                        qint32 &Data3DOpenByProject) const
{
    Data3DNew = FData3DNew;
    Data3DNewByProject = FData3DNewByProject ? 1 : 0;
    Data3DOpen = FData3DOpen;
    Data3DOpenByProject = FData3DOpenByProject ? 1 : 0;
}

void TSystemOptions_Edit_::Set3DOptions(qint32 Data3DNew, qint32 Data3DNewByProject, qint32 Data3DOpen,
                                        qint32 Data3DOpenByProject)
{
    if (Data3DNew != FData3DNew && (Data3DNew == 0 || Data3DNew == 1)) FData3DNew = Data3DNew;
    if (Data3DNewByProject == 0 || Data3DNewByProject == 1) FData3DNewByProject = Data3DNewByProject == 1;
    if (Data3DOpen != FData3DOpen && Data3DOpen >= -1 && Data3DOpen <= 2) FData3DOpen = Data3DOpen;
    if (Data3DOpenByProject == 0 || Data3DOpenByProject == 1) FData3DOpenByProject = Data3DOpenByProject == 1;
    ApplyData3D(0);
    Changed();
}

void TSystemOptions_Edit_::LoadFromRegistry(HKEY Root, const QString &Key)
{
    Guarded(QStringLiteral("load editing options"), [&] {
        TRegistry reg(true);
        reg.SetRootKey(Root);
        if (!reg.OpenKeyReadOnly(Key)) return;
        TValueReader read {reg};
        qint32 i = 0;
        bool b = false;
        read.Bool(QStringLiteral("AutoSaveData"), FAutoSaveData);
        read.Bool(QStringLiteral("AutoSaveProject"), FAutoSaveProject);
        read.Int(QStringLiteral("AutoSaveInterval"), FAutoSaveInterval);
        read.Color(QStringLiteral("EditBoxColor_Delete"), FEditBoxColor_Delete);
        read.Color(QStringLiteral("EditBoxColor_Edit"), FEditBoxColor_Edit);
        read.Color(QStringLiteral("EditBoxColor_Insert"), FEditBoxColor_Insert);
        read.Color(QStringLiteral("EditBoxColor_Move"), FEditBoxColor_Move);
        read.Int(QStringLiteral("EditBoxSize"), FEditBoxSize);
        read.Color(QStringLiteral("DefaultSnapPointColor"), FDefaultSnapPointColor);
        read.Color(QStringLiteral("CirculantColor"), FCirculantColor);
        read.Color(QStringLiteral("ObjectsColor"), FObjectsColor);
        read.Int(QStringLiteral("ObjectsWidth"), FObjectsWidth);
        read.Bool(QStringLiteral("ShowDBForm"), FShowDBForm);
        read.Bool(QStringLiteral("ShowReadOnlyDBItems"), FShowReadOnlyDBItems);
        read.Color(QStringLiteral("SnapCircleColor"), FSnapCircleColor);
        read.Color(QStringLiteral("SnapPointsColor"), FSnapPointsColor);
        if (read.Bool(QStringLiteral("UseZoomWindow"), b)) SetUseZoomWindow(b);
        if (read.Bool(QStringLiteral("UseZoomWindowMB"), b)) SetUseZoomWindowMB(b);
        read.Bool(QStringLiteral("SnapZoomWindowToBinRas"), FSnapZoomWindowToBinRas);
        read.Bool(QStringLiteral("SnapZoomWindowSound"), FSnapZoomWindowSound);
        read.Text(QStringLiteral("Sound_InsertPointWithSnap"), FSound_InsertPointWithSnap);
        read.Text(QStringLiteral("Sound_ShowSnapWindow"), FSound_ShowSnapWindow);
        read.Text(QStringLiteral("Sound_InsertPointWithoutSnap"), FSound_InsertPointWithoutSnap);
        read.Text(QStringLiteral("Sound_ClickOnEditBox"), FSound_ClickOnEditBox);
        read.Text(QStringLiteral("Sound_ClickOnDeleteBox"), FSound_ClickOnDeleteBox);
        read.Text(QStringLiteral("Sound_ClickOnInsertBox"), FSound_ClickOnInsertBox);
        read.Text(QStringLiteral("Sound_ClickOnRotateBox"), FSound_ClickOnRotateBox);
        read.Text(QStringLiteral("Sound_ClickOnMoveBox"), FSound_ClickOnMoveBox);
        read.Text(QStringLiteral("EditCursor"), FEditCursor);
        if (read.Percent(QStringLiteral("MapWindow_LargeZoomConst"), FMapWindow_LargeZoomConst))
            FMapWindow_LargeZoomConst = HoldWheelStep(FMapWindow_LargeZoomConst);
        if (read.Percent(QStringLiteral("MapWindow_SmallZoomConst"), FMapWindow_SmallZoomConst))
            FMapWindow_SmallZoomConst = HoldWheelStep(FMapWindow_SmallZoomConst);
        if (read.Percent(QStringLiteral("ZoomWindow_LargeZoomConst"), FZoomWindow_LargeZoomConst))
            FZoomWindow_LargeZoomConst = HoldWheelStep(FZoomWindow_LargeZoomConst);
        if (read.Percent(QStringLiteral("ZoomWindow_SmallZoomConst"), FZoomWindow_SmallZoomConst))
            FZoomWindow_SmallZoomConst = HoldWheelStep(FZoomWindow_SmallZoomConst);
        if (read.Percent(QStringLiteral("ZoomWindow_ZoomConst"), FZoomWindow_ZoomConst))
            FZoomWindow_ZoomConst = HoldZoomConst(FZoomWindow_ZoomConst);
        if (read.Int(QStringLiteral("Undo"), i)) SetUndo(qBound(1, i, 1024));
        read.Bool(QStringLiteral("WarnBeforeClearMemory"), FWarnBeforeClearMemory);
        read.Bool(QStringLiteral("WarnOnFullMemory"), FWarnOnFullMemory);
        read.Int(QStringLiteral("WarnOnFullMemoryValue"), FWarnOnFullMemoryValue);
        read.Int(QStringLiteral("CurveRead"), FCurveRead);
        read.Int(QStringLiteral("CurveMtd"), FCurveMtd);
        read.Float(QStringLiteral("CurveProc"), FCurveProc);
        read.Float(QStringLiteral("CurveLen"), FCurveLen);
        read.Bool(QStringLiteral("CurveByProject"), FCurveByProject);
        read.Int(QStringLiteral("Data3DNew"), FData3DNew);
        read.Bool(QStringLiteral("Data3DNewByProject"), FData3DNewByProject);
        read.Int(QStringLiteral("Data3DOpen"), FData3DOpen);
        read.Bool(QStringLiteral("Data3DOpenByProject"), FData3DOpenByProject);
        read.Bool(QStringLiteral("ShortContextMenu"), FShortContextMenu);
        read.Int(QStringLiteral("WheelDirection"), FWheelDirection);
        read.Bool(QStringLiteral("SelectionChangesData"), FSelectionChangesData);
    });
    // Held also when the values were absent.
    FAutoSaveInterval = qMax(FAutoSaveInterval, 60000);
    FEditBoxSize = qBound(5, FEditBoxSize, 35);
}

void TSystemOptions_Edit_::SaveToRegistry(HKEY Root, const QString &Key)
{
    Guarded(QStringLiteral("save editing options"), [&] {
        TRegistry reg;
        reg.SetRootKey(Root);
        if (!reg.OpenKey(Key, true)) return;
        reg.WriteBool(QStringLiteral("AutoSaveData"), FAutoSaveData);
        reg.WriteBool(QStringLiteral("AutoSaveProject"), FAutoSaveProject);
        reg.WriteInteger(QStringLiteral("AutoSaveInterval"), FAutoSaveInterval);
        reg.WriteInteger(QStringLiteral("EditBoxColor_Delete"), qint32(FEditBoxColor_Delete));
        reg.WriteInteger(QStringLiteral("EditBoxColor_Edit"), qint32(FEditBoxColor_Edit));
        reg.WriteInteger(QStringLiteral("EditBoxColor_Insert"), qint32(FEditBoxColor_Insert));
        reg.WriteInteger(QStringLiteral("EditBoxColor_Move"), qint32(FEditBoxColor_Move));
        reg.WriteInteger(QStringLiteral("EditBoxSize"), FEditBoxSize);
        reg.WriteInteger(QStringLiteral("DefaultSnapPointColor"), qint32(FDefaultSnapPointColor));
        reg.WriteInteger(QStringLiteral("CirculantColor"), qint32(FCirculantColor));
        reg.WriteInteger(QStringLiteral("ObjectsColor"), qint32(FObjectsColor));
        reg.WriteInteger(QStringLiteral("ObjectsWidth"), FObjectsWidth);
        reg.WriteBool(QStringLiteral("ShowDBForm"), FShowDBForm);
        reg.WriteBool(QStringLiteral("ShowReadOnlyDBItems"), FShowReadOnlyDBItems);
        reg.WriteInteger(QStringLiteral("SnapCircleColor"), qint32(FSnapCircleColor));
        reg.WriteInteger(QStringLiteral("SnapPointsColor"), qint32(FSnapPointsColor));
        reg.WriteBool(QStringLiteral("UseZoomWindow"), FUseZoomWindow);
        reg.WriteBool(QStringLiteral("UseZoomWindowMB"), FUseZoomWindowMB);
        reg.WriteBool(QStringLiteral("SnapZoomWindowToBinRas"), FSnapZoomWindowToBinRas);
        reg.WriteBool(QStringLiteral("SnapZoomWindowSound"), FSnapZoomWindowSound);
        reg.WriteString(QStringLiteral("Sound_InsertPointWithSnap"), FSound_InsertPointWithSnap);
        reg.WriteString(QStringLiteral("Sound_ShowSnapWindow"), FSound_ShowSnapWindow);
        reg.WriteString(QStringLiteral("Sound_InsertPointWithoutSnap"), FSound_InsertPointWithoutSnap);
        reg.WriteString(QStringLiteral("Sound_ClickOnEditBox"), FSound_ClickOnEditBox);
        reg.WriteString(QStringLiteral("Sound_ClickOnDeleteBox"), FSound_ClickOnDeleteBox);
        reg.WriteString(QStringLiteral("Sound_ClickOnInsertBox"), FSound_ClickOnInsertBox);
        reg.WriteString(QStringLiteral("Sound_ClickOnRotateBox"), FSound_ClickOnRotateBox);
        reg.WriteString(QStringLiteral("Sound_ClickOnMoveBox"), FSound_ClickOnMoveBox);
        reg.WriteString(QStringLiteral("EditCursor"), FEditCursor);
        reg.WriteInteger(QStringLiteral("MapWindow_LargeZoomConst"), PercentValue(FMapWindow_LargeZoomConst));
        reg.WriteInteger(QStringLiteral("MapWindow_SmallZoomConst"), PercentValue(FMapWindow_SmallZoomConst));
        reg.WriteInteger(QStringLiteral("ZoomWindow_LargeZoomConst"), PercentValue(FZoomWindow_LargeZoomConst));
        reg.WriteInteger(QStringLiteral("ZoomWindow_SmallZoomConst"), PercentValue(FZoomWindow_SmallZoomConst));
        reg.WriteInteger(QStringLiteral("ZoomWindow_ZoomConst"), PercentValue(FZoomWindow_ZoomConst));
        reg.WriteInteger(QStringLiteral("Undo"), FUndo);
        reg.WriteBool(QStringLiteral("WarnBeforeClearMemory"), FWarnBeforeClearMemory);
        reg.WriteBool(QStringLiteral("WarnOnFullMemory"), FWarnOnFullMemory);
        reg.WriteInteger(QStringLiteral("WarnOnFullMemoryValue"), FWarnOnFullMemoryValue);
        reg.WriteInteger(QStringLiteral("CurveRead"), FCurveRead);
        reg.WriteInteger(QStringLiteral("CurveMtd"), FCurveMtd);
        reg.WriteFloat(QStringLiteral("CurveProc"), FCurveProc);
        reg.WriteFloat(QStringLiteral("CurveLen"), FCurveLen);
        reg.WriteBool(QStringLiteral("CurveByProject"), FCurveByProject);
        reg.WriteInteger(QStringLiteral("Data3DNew"), FData3DNew);
        reg.WriteBool(QStringLiteral("Data3DNewByProject"), FData3DNewByProject);
        reg.WriteInteger(QStringLiteral("Data3DOpen"), FData3DOpen);
        reg.WriteBool(QStringLiteral("Data3DOpenByProject"), FData3DOpenByProject);
        reg.WriteBool(QStringLiteral("ShortContextMenu"), FShortContextMenu);
        reg.WriteInteger(QStringLiteral("WheelDirection"), FWheelDirection);
        reg.WriteBool(QStringLiteral("SelectionChangesData"), FSelectionChangesData);
    });
}

// ===============================================================================================================
// TSystemOptions_Internet

TSystemOptions_Internet::TSystemOptions_Internet(TSystemOptions_ *Owner)
    : TSystemOptionsPart_(Owner)
{
    FInternetByWindows = true;
    ReadSystemProxy();
}

void TSystemOptions_Internet::SetInternetByWindows(bool Value)
{
    SetBool(FInternetByWindows, Value);
}
void TSystemOptions_Internet::SetProxy(const QString &Value)
{
    SetText(FProxy, Value, Qt::CaseInsensitive);
}
void TSystemOptions_Internet::SetProxyAuth(bool Value)
{
    SetBool(FProxyAuth, Value);
}
void TSystemOptions_Internet::SetProxyPassw(const QString &Value)
{
    SetText(FProxyPassw, Value, Qt::CaseSensitive);
}
void TSystemOptions_Internet::SetProxyPort(qint32 Value)
{
    SetInt(FProxyPort, Value);
}
void TSystemOptions_Internet::SetProxyUse(bool Value)
{
    SetBool(FProxyUse, Value);
}
void TSystemOptions_Internet::SetProxyUser(const QString &Value)
{
    SetText(FProxyUser, Value, Qt::CaseSensitive);
}

void TSystemOptions_Internet::ReadSystemProxy()
{
    QString setting = qEnvironmentVariable("http_proxy");
    if (setting.isEmpty()) setting = qEnvironmentVariable("HTTP_PROXY");
    setting = setting.trimmed();
    if (setting.isEmpty()) return;
    // "http://user:password@host:port/" or "host:port": only host and port are taken.
    const QUrl url
        = QUrl::fromUserInput(setting.contains(QLatin1String("://")) ? setting : QStringLiteral("http://") + setting);
    if (!url.isValid() || url.host().isEmpty() || url.port() < 0) return;
    QString host;
    qint32 port = 0;
    if (ParseProxyText(url.host() + QLatin1Char(':') + QString::number(url.port()), host, port)) {
        FProxy = host;
        FProxyPort = port;
        FProxyUse = true;
    }
}

bool TSystemOptions_Internet::ParseProxyText(const QString &Text, QString &Host, qint32 &Port)
{
    QString text = Text;
    if (text.contains(QLatin1Char('='))) {
        const qsizetype at = text.indexOf(QLatin1String("http="));
        if (at < 0) return false;
        text = text.mid(at + 5);
        const qsizetype blank = text.indexOf(QLatin1Char(' '));
        if (blank >= 0) text = text.left(blank);
    }
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon < 0) return false;
    bool ok = false;
    const qint32 port = text.mid(colon + 1).toInt(&ok, 10);
    if (!ok) return false;
    Host = text.left(colon);
    Port = port;
    return true;
}

QString TSystemOptions_Internet::ProxyPasswordAccount(HKEY Root, const QString &Key)
{
    QString key = Key;
    while (key.startsWith(QLatin1Char('\\')))
        key.remove(0, 1);
    while (key.endsWith(QLatin1Char('\\')))
        key.chop(1);
    return RootKeyName(Root) + QLatin1Char('\\') + key;
}

void TSystemOptions_Internet::LoadFromRegistry(HKEY Root, const QString &Key)
{
    try {
        bool found = false;
        bool clearText = false;
        QString clearPassword;
        {
            TRegistry reg(true);
            reg.SetRootKey(Root);
            if (reg.OpenKeyReadOnly(Key)) {
                found = true;
                TValueReader read {reg};
                read.Bool(QStringLiteral("InternetByWindows"), FInternetByWindows);
                read.Text(QStringLiteral("Proxy"), FProxy);
                read.Bool(QStringLiteral("ProxyAuth"), FProxyAuth);
                clearText = reg.ValueExists(QStringLiteral("ProxyPassw"));
                if (clearText) read.Text(QStringLiteral("ProxyPassw"), clearPassword);
                read.Int(QStringLiteral("ProxyPort"), FProxyPort);
                read.Bool(QStringLiteral("ProxyUse"), FProxyUse);
                read.Text(QStringLiteral("ProxyUser"), FProxyUser);
            }
        }
        if (!found) return;
        ICredentialStore &store = CredentialStore();
        const QString account = ProxyPasswordAccount(Root, Key);
        if (clearText && !store.Persistent()) {
            // Only a store that outlives the run may take the password: with the session store alone it would be
            // lost at exit. It stays where it is and is used from there.
            FProxyPassw = clearPassword;
            FClearTextAccounts.insert(account);
            if (!FToldClearText) {
                FToldClearText = true;
                PlatformLog(48, QStringLiteral("SystemOptions"),
                            QStringLiteral("The proxy password is kept in clear text in the registry until a secret "
                                           "store is available"));
            }
        } else if (clearText) {
            // A password left in clear text by an older version moves to the credential store.
            FProxyPassw = clearPassword;
            FClearTextAccounts.remove(account);
            const bool kept = clearPassword.isEmpty() ? store.DeleteSecret(ProxyPasswordService, account)
                                                      : store.StoreSecret(ProxyPasswordService, account, clearPassword);
            if (kept) {
                FStoredPasswords.insert(account, clearPassword);
                try {
                    TRegistry reg;
                    reg.SetRootKey(Root);
                    if (reg.OpenKey(Key, false)) reg.DeleteValue(QStringLiteral("ProxyPassw"));
                } catch (const Exception &) {
                    // a key the user may not change keeps it
                    DebugLogException(
                        QStringLiteral("TSystemOptions_Internet.LoadFromRegistry - clear-text ProxyPassw not removed"));
                }
            } else {
                FStoredPasswords.remove(account); // refused: the clear text stays until a save succeeds
            }
        } else {
            QString secret;
            if (store.ReadSecret(ProxyPasswordService, account, secret)) {
                FProxyPassw = secret;
                FStoredPasswords.insert(account, secret);
            } else {
                FStoredPasswords.insert(account, QString());
            }
        }
    } catch (const Exception &) {
        // the internet part ignores every failure
    }
}

void TSystemOptions_Internet::SaveToRegistry(HKEY Root, const QString &Key)
{
    const QString account = ProxyPasswordAccount(Root, Key);
    // A password found in clear text stays there, kept up to date, while only the session store is at hand.
    bool keepClearText = false;
    if (FClearTextAccounts.contains(account)) {
        keepClearText = !CredentialStore().Persistent();
        if (FProxyPassw.isEmpty() || !keepClearText) {
            FClearTextAccounts.remove(account);
            FStoredPasswords.remove(account); // the store is asked below
        }
    }
    try {
        TRegistry reg;
        reg.SetRootKey(Root);
        if (reg.OpenKey(Key, true)) {
            reg.WriteBool(QStringLiteral("InternetByWindows"), FInternetByWindows);
            reg.WriteString(QStringLiteral("Proxy"), FProxy);
            reg.WriteBool(QStringLiteral("ProxyAuth"), FProxyAuth);
            if (keepClearText && !FProxyPassw.isEmpty())
                reg.WriteString(QStringLiteral("ProxyPassw"), FProxyPassw);
            else if (reg.ValueExists(QStringLiteral("ProxyPassw")))
                reg.DeleteValue(QStringLiteral("ProxyPassw"));
            reg.WriteInteger(QStringLiteral("ProxyPort"), FProxyPort);
            reg.WriteBool(QStringLiteral("ProxyUse"), FProxyUse);
            reg.WriteString(QStringLiteral("ProxyUser"), FProxyUser);
        }
    } catch (const Exception &) {
        // the internet part ignores every failure
    }
    if (keepClearText) return;
    // The store is asked only when the password differs from what it is known to hold: every change of an option
    // saves all options, and a desktop keyring may ask the user to unlock it.
    auto known = FStoredPasswords.constFind(account);
    if (known != FStoredPasswords.constEnd() && known.value() == FProxyPassw) return;
    ICredentialStore &store = CredentialStore();
    if (known == FStoredPasswords.constEnd()) {
        QString stored;
        const bool has = store.ReadSecret(ProxyPasswordService, account, stored);
        FStoredPasswords.insert(account, has ? stored : QString());
        if ((has ? stored : QString()) == FProxyPassw) return;
    }
    const bool kept = FProxyPassw.isEmpty() ? store.DeleteSecret(ProxyPasswordService, account)
                                            : store.StoreSecret(ProxyPasswordService, account, FProxyPassw);
    if (kept)
        FStoredPasswords.insert(account, FProxyPassw);
    else
        FStoredPasswords.remove(account);
}

// ===============================================================================================================
// TSystemOptions_

TSystemOptions_::TSystemOptions_()
    : FCommon(std::make_unique<TSystemOptions_Common_>(this))
    , FEdit(std::make_unique<TSystemOptions_Edit_>(this))
    , FInternet(std::make_unique<TSystemOptions_Internet>(this))
{
    const auto partChanged = [this](TSystemOptionsPart_ *Sender) { PartChanged(Sender); };
    FCommon->OnChange = partChanged;
    FEdit->OnChange = partChanged;
    FInternet->OnChange = partChanged;
    FLanguage = UserDefaultLanguageId();
    Automation = NewTwin<TMR32Options>(this);
}

TSystemOptions_::~TSystemOptions_()
{
    DropTwin<TMR32Options>(Automation);
}

void TSystemOptions_::SetApplication(IOptionsHost *Application)
{
    FApplication = Application;
}

TThemeSwitcher *TSystemOptions_::ThemeSwitcher() const
{
    if (FApplication)
        if (TThemeSwitcher *switcher = FApplication->ThemeSwitcher()) return switcher;
    if (!FOwnSwitcher) const_cast<TSystemOptions_ *>(this)->FOwnSwitcher = std::make_unique<TThemeSwitcher>();
    return FOwnSwitcher.get();
}

QString TSystemOptions_::LanguageCodeOf(qint32 Id)
{
    for (const TLanguage &l : Languages)
        if (l.Id == Id) return QLatin1String(l.Code);
    return QStringLiteral("en");
}

qint32 TSystemOptions_::LanguageIdOf(const QString &Code)
{
    for (const TLanguage &l : Languages)
        if (Code.compare(QLatin1String(l.Code), Qt::CaseInsensitive) == 0) return l.Id;
    return -1;
}

QString TSystemOptions_::LanguageCode() const
{
    return LanguageCodeOf(FLanguage);
}

void TSystemOptions_::SetLanguage(qint32 Id)
{
    if (Id == FLanguage || LanguageIdOf(LanguageCodeOf(Id)) != Id) return;
    FLanguage = Id;
    Changed();
}

bool TSystemOptions_::LoadFromRegistry(HKEY Root, const QString &OptionsKey, const QString &InternetKey)
{
    const QString key = WithBackslash(OptionsKey);
    bool result = false;
    Guarded(QStringLiteral("load options"), [&] {
        TRegistry reg(true);
        reg.SetRootKey(Root);
        if (reg.OpenKeyReadOnly(key) && reg.ValueExists(QStringLiteral("CurrentLanguage"))) {
            TValueReader read {reg};
            QString code;
            if (read.Text(QStringLiteral("CurrentLanguage"), code)) {
                const qint32 id = LanguageIdOf(code);
                if (id >= 0) FLanguage = id;
            }
            result = true;
        }
    });
    FCommon->LoadFromRegistry(Root, key + QStringLiteral("Common"));
    FEdit->LoadFromRegistry(Root, key + QStringLiteral("Edit"));
    FInternet->LoadFromRegistry(Root, InternetKey);
    FInternet->SaveToRegistry(Root, InternetKey);
    return result;
}

void TSystemOptions_::SaveToRegistry(HKEY Root, const QString &OptionsKey, const QString &InternetKey)
{
    const QString key = WithBackslash(OptionsKey);
    Guarded(QStringLiteral("save options"), [&] {
        TRegistry reg;
        reg.SetRootKey(Root);
        if (reg.OpenKey(key, true)) reg.WriteString(QStringLiteral("CurrentLanguage"), LanguageCode());
    });
    FCommon->SaveToRegistry(Root, key + QStringLiteral("Common"));
    FEdit->SaveToRegistry(Root, key + QStringLiteral("Edit"));
    FInternet->SaveToRegistry(Root, InternetKey);
}

void TSystemOptions_::BeginUpdate()
{
    ++FUpdateCount;
}

void TSystemOptions_::EndUpdate()
{
    if (FUpdateCount == 0) return;
    if (--FUpdateCount > 0) return;
    if (OnChangeEdit) OnChangeEdit(this);
    if (OnChangeCommon) OnChangeCommon(this);
    if (OnChange) OnChange(this);
}

void TSystemOptions_::PartChanged(TSystemOptionsPart_ *Sender)
{
    if (Updating()) return;
    if (Sender == FEdit.get()) {
        if (OnChangeEdit) OnChangeEdit(this);
    } else if (Sender == FCommon.get()) {
        if (OnChangeCommon) OnChangeCommon(this);
    }
    if (OnChange) OnChange(this);
}

void TSystemOptions_::Changed()
{
    if (OnChange) OnChange(this);
}

QString TSystemOptions_::UserDataFolder()
{
    return CombinePath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation), QStringLiteral("Mirel"));
}

bool TSystemOptions_::EditByDialog(qint32 StartPage)
{
    if (!FApplication) return false;
    return FApplication->EditSystemOptionsByDialog(this, StartPage);
}

// ===============================================================================================================

void LoadSystemOptions(TSystemOptions_ &Options)
{
    bool hasLanguage = false;
    Guarded(QStringLiteral("load options"), [&] {
        TRegistry reg(true);
        hasLanguage = reg.OpenKeyReadOnly(SystemOptionsKey) && reg.ValueExists(QStringLiteral("CurrentLanguage"));
    });
    // Without a language of the current user, the default user's values come first and the current user's own
    // values then override them.
    if (!hasLanguage) Options.LoadFromRegistry(HKEY_USERS, DefaultUserOptionsKey, DefaultUserInternetKey);
    Options.LoadFromRegistry(HKEY_CURRENT_USER, SystemOptionsKey, InternetOptionsKey);
}

void SaveSystemOptions(TSystemOptions_ &Options)
{
    Options.SaveToRegistry(HKEY_CURRENT_USER, SystemOptionsKey, InternetOptionsKey);
}

qint32 UserDefaultLanguageId()
{
    return LanguageIdOfLocale(QLocale::system());
}

qint32 LanguageIdOfLocale(const QLocale &Locale)
{
    switch (Locale.language()) {
    case QLocale::C: // "C" and "C.UTF-8", usual on servers and in containers: the program's own English
        return 9;
    case QLocale::Czech:
        return 5;
    case QLocale::German:
        return 7;
    case QLocale::English:
        return 9;
    case QLocale::Spanish:
        return 10;
    case QLocale::French:
        return 12;
    case QLocale::Hungarian:
        return 14;
    case QLocale::Italian:
        return 16;
    case QLocale::Dutch:
        return 19;
    case QLocale::Polish:
        return 21;
    case QLocale::Portuguese:
        return 22;
    case QLocale::Russian:
        return 25;
    case QLocale::Slovak:
        return 27;
    case QLocale::Ukrainian:
        return 34;
    default:
        return 0;
    }
}

QString ProgramLogFileName()
{
    const QString program = ProgramFileName();
    const qsizetype slash = program.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = program.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > slash ? program.left(dot) : program;
    return base + QStringLiteral(".log");
}
