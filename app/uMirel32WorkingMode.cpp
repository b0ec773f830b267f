// The working-mode settings "AeroMirel": twelve fields of the application object kept in their own registry key,
// written value by value as they change, edited in TAeroSetF; three of them are pushed into the system options,
// the open project and the kernel.
#include "app/uMirel32.h"

#include "app/fAeroSet.h"
#include "app/fMain.h"
#include "foundation/uSmallServices.h"
#include "platform/uPlatformLog.h"
#include "platform/uRegistry.h"
#include "project/uMRProject.h"
#include "project/uMRProjectSettings.h"

#include <QStandardPaths>

namespace {

const QString AeroMirelKey = QStringLiteral("Software\\Mirel Software\\Mirel 2001\\AeroMirel");
// Only read here, and only for DefaultCS, which seeds the working mode's own coordinate setting;
// nothing in the working mode writes to this key.
const QString OptionsKey = QStringLiteral("Software\\Mirel Software\\Mirel 2001\\Options");

// Writes one value to the working-mode key; a key that cannot be opened loses the write.
template<class F> void WriteAeroValue(F Write)
{
    // The catch sits around opening, writing and closing alike, so a setter that calls this never
    // throws because of the registry. The setters assign their field first, so the new value holds
    // in memory even when the write is lost.
    try {
        TRegistry reg;
        if (reg.OpenKey(AeroMirelKey, true))
            Write(reg);
        reg.CloseKey();
    } catch (...) {
        // Working-mode values that cannot be written are lost without a message.
    }
}

} // namespace

// Puts a default in every working-mode field, then stores the set only if the key does not exist
// yet. It overwrites the fields without looking at the registry key, so it has to run before
// LoadWorkingModeSettings, which relies on these defaults for values it does not find.
void TMirel32_::InitWorkingModeSettings()
{
    AeroMirel3DData = true;
    AeroMirelAreasColor = 255;
    AeroMirelAreasSymbol = 2;
    AeroMirelDefaultCS = 1005;
    try {
        TRegistry reg;
        // A missing key or value leaves the 1005 set above; a stored DefaultCS replaces it, and is
        // then written to the new key as AeroMirelDefaultCS.
        if (reg.OpenKeyReadOnly(OptionsKey) && reg.ValueExists(QStringLiteral("DefaultCS")))
            AeroMirelDefaultCS = reg.ReadInteger(QStringLiteral("DefaultCS"));
    } catch (...) {
        AeroMirelDefaultCS = 1005;
    }
    // The width follows the system option when Options already exists at this point, otherwise it
    // starts at 1.
    AeroMirelEditWidth = Options ? Options->Edit()->ObjectsWidth() : 1;
    AeroMirelLinesColor = 65535;
    AeroMirelLinesSymbol = 4;
    AeroMirelPointsColor = 255;
    AeroMirelPointsSymbol = 7;
    AeroMirelProjectName = QStringLiteral("AeroMirelProject");
    // The common application-data folder is the user's data folder here.
    AeroMirelProjectsFolder = CombinePath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation),
                                          QStringLiteral("AeroMirel"));
    AeroMirelTransparency = 30;
    try {
        TRegistry reg;
        // An existing key is left alone even if some of its values are missing, so the user's
        // settings are not replaced by defaults. OpenKey runs only when KeyExists is false.
        if (reg.KeyExists(AeroMirelKey) || !reg.OpenKey(AeroMirelKey, true))
            return;
        // The values are written directly because the setters would write nothing here: each
        // returns early when the new value equals the field.
        reg.WriteInteger(QStringLiteral("AeroMirel3DData"), AeroMirel3DData ? 1 : 0);
        reg.WriteInteger(QStringLiteral("AeroMirelAreasColor"), AeroMirelAreasColor);
        reg.WriteInteger(QStringLiteral("AeroMirelAreasSymbol"), AeroMirelAreasSymbol);
        reg.WriteInteger(QStringLiteral("AeroMirelDefaultCS"), AeroMirelDefaultCS);
        reg.WriteInteger(QStringLiteral("AeroMirelEditWidth"), AeroMirelEditWidth);
        reg.WriteInteger(QStringLiteral("AeroMirelLinesColor"), AeroMirelLinesColor);
        reg.WriteInteger(QStringLiteral("AeroMirelLinesSymbol"), AeroMirelLinesSymbol);
        reg.WriteInteger(QStringLiteral("AeroMirelPointsColor"), AeroMirelPointsColor);
        reg.WriteInteger(QStringLiteral("AeroMirelPointsSymbol"), AeroMirelPointsSymbol);
        reg.WriteString(QStringLiteral("AeroMirelProjectName"), AeroMirelProjectName);
        reg.WriteString(QStringLiteral("AeroMirelProjectsFolder"), AeroMirelProjectsFolder);
        reg.WriteInteger(QStringLiteral("AeroMirelTransparency"), AeroMirelTransparency);
        reg.CloseKey();
    } catch (const std::exception &e) {
        Log(16, 0, QStringLiteral("InitWorkingModeSettings - error: ") + QString::fromUtf8(e.what()));
    }
}

// Reads the stored values over the fields' present contents. It assigns the fields directly
// instead of using the setters, so loading neither writes back to the registry nor pushes anything
// to the options, project or kernel; that needs the Apply methods or the width setter.
void TMirel32_::LoadWorkingModeSettings()
{
    TRegistry reg;
    try {
        if (!reg.OpenKeyReadOnly(AeroMirelKey))
            return;
    } catch (...) {
        return;
    }
    // Each value on its own: one that cannot be read keeps its field.
    const auto readInt = [&reg](const char *Name, qint32 &Field) {
        const QString name = QString::fromLatin1(Name);
        try {
            if (reg.ValueExists(name))
                Field = reg.ReadInteger(name);
        } catch (...) {
            DebugLogException(QStringLiteral("TMirel32_.LoadWorkingModeSettings - integer value"));
        }
    };
    const auto readString = [&reg](const char *Name, QString &Field) {
        const QString name = QString::fromLatin1(Name);
        try {
            // A value stored under this name with another type is passed over without a log entry,
            // and the field stays as it was.
            if (reg.ValueExists(name) && reg.GetDataType(name) == TRegDataType::rdString)
                Field = reg.ReadString(name);
        } catch (...) {
            DebugLogException(QStringLiteral("TMirel32_.LoadWorkingModeSettings - text value"));
        }
    };
    // The flag is a bool but readInt needs a qint32 to fill, so it travels through a temporary.
    // Starting from the current flag keeps it when the value is missing: true becomes 1, nothing
    // is read, and 1 != 0 gives true again. A stored 5 also loads as true.
    qint32 data3D = AeroMirel3DData ? 1 : 0;
    readInt("AeroMirel3DData", data3D);
    AeroMirel3DData = data3D != 0;
    readInt("AeroMirelAreasColor", AeroMirelAreasColor);
    readInt("AeroMirelAreasSymbol", AeroMirelAreasSymbol);
    readInt("AeroMirelDefaultCS", AeroMirelDefaultCS);
    readInt("AeroMirelEditWidth", AeroMirelEditWidth);
    readInt("AeroMirelLinesColor", AeroMirelLinesColor);
    readInt("AeroMirelLinesSymbol", AeroMirelLinesSymbol);
    readInt("AeroMirelPointsColor", AeroMirelPointsColor);
    readInt("AeroMirelPointsSymbol", AeroMirelPointsSymbol);
    readString("AeroMirelProjectName", AeroMirelProjectName);
    readString("AeroMirelProjectsFolder", AeroMirelProjectsFolder);
    readInt("AeroMirelTransparency", AeroMirelTransparency);
}

// Builds a setter that ignores an unchanged value, assigns the field and stores it. The field's
// name also becomes the registry value name through #F, so AeroMirelLinesSymbol gives
// SetAeroMirelLinesSymbol writing "AeroMirelLinesSymbol". Renaming a field here changes its stored
// name, which must still match the strings in the init and load methods.
#define MR_AERO_INT_SETTER(F)                                                                                       \
    void TMirel32_::Set##F(qint32 Value)                                                                           \
    {                                                                                                              \
        if (F == Value)                                                                                            \
            return;                                                                                                \
        F = Value;                                                                                                 \
        WriteAeroValue([Value](TRegistry &reg) { reg.WriteInteger(QStringLiteral(#F), Value); });                  \
    }
// The edit width, the 3D flag and the two texts have setters of their own below, as they need an
// extra step or another type.
MR_AERO_INT_SETTER(AeroMirelAreasColor)
MR_AERO_INT_SETTER(AeroMirelAreasSymbol)
MR_AERO_INT_SETTER(AeroMirelDefaultCS)
MR_AERO_INT_SETTER(AeroMirelLinesColor)
MR_AERO_INT_SETTER(AeroMirelLinesSymbol)
MR_AERO_INT_SETTER(AeroMirelPointsColor)
MR_AERO_INT_SETTER(AeroMirelPointsSymbol)
MR_AERO_INT_SETTER(AeroMirelTransparency)
#undef MR_AERO_INT_SETTER

void TMirel32_::SetAeroMirel3DData(bool Value)
{
    if (AeroMirel3DData == Value)
        return;
    AeroMirel3DData = Value;
    WriteAeroValue([Value](TRegistry &reg) { reg.WriteInteger(QStringLiteral("AeroMirel3DData"), Value ? 1 : 0); });
}

// The option is set before the comparison, so passing an unchanged width still brings the system
// option back in line, while the registry is written only on a real change.
void TMirel32_::SetAeroMirelEditWidth(qint32 Value)
{
    // The system option holds the width in 1 to 10; the working mode keeps the value as given.
    if (Options)
        Options->Edit()->SetObjectsWidth(Value);
    if (AeroMirelEditWidth == Value)
        return;
    AeroMirelEditWidth = Value;
    WriteAeroValue([Value](TRegistry &reg) { reg.WriteInteger(QStringLiteral("AeroMirelEditWidth"), Value); });
}

void TMirel32_::SetAeroMirelProjectName(const QString &Value)
{
    if (AeroMirelProjectName == Value)
        return;
    AeroMirelProjectName = Value;
    WriteAeroValue([Value](TRegistry &reg) { reg.WriteString(QStringLiteral("AeroMirelProjectName"), Value); });
}

void TMirel32_::SetAeroMirelProjectsFolder(const QString &Value)
{
    if (AeroMirelProjectsFolder == Value)
        return;
    AeroMirelProjectsFolder = Value;
    WriteAeroValue([Value](TRegistry &reg) { reg.WriteString(QStringLiteral("AeroMirelProjectsFolder"), Value); });
}

// Copies the 3D flag into the system options and, with a project open, into its settings and the
// kernel cache. It reads the field, so the flag must be set first.
void TMirel32_::ApplyAeroMirel3DData()
{
    if (!KernelIntf)
        return;
    try {
        const ComPtr<IMRKernelService> service = KernelIntf.query<IMRKernelService>();
        // The service is only tested for presence; without it, or without Options, nothing is
        // changed.
        if (!service || !Options)
            return;
        Options->Edit()->SetData3DNewByProject(false);
        const qint32 v = AeroMirel3DData ? 1 : 0;
        Options->Edit()->SetData3DNew(v);
        // With no project open, only the options change and the cache is not touched.
        if (Project && Project->Settings()) {
            Project->Settings()->SetData3DNew(v);
            if (const ComPtr<IMRCache> cache = KernelIntf->cache())
                cache->setData3D(1, v);
        }
    } catch (...) {
        // Applying the working mode's 3D data swallows every failure: the options keep what they had.
    }
}

// Gives both kinds of area in the open project the same transparency. With no project the value
// stays in the field, and a later call is needed to apply it.
void TMirel32_::ApplyAeroMirelTransparency()
{
    if (!Project || !Project->Settings())
        return;
    Project->Settings()->SetMirelBlockAreasTransparency(AeroMirelTransparency);
    Project->Settings()->SetShapeFileAreasTransparency(AeroMirelTransparency);
}

// Turns the dialog's true into 0 and its false into 1.
qint32 TMirel32_::EditAeroMirelByDialog()
{
    return AeroSetByDialog(MainForm(), this) ? 0 : 1;
}

// Any non-zero value counts as true, so 5 is stored and applied as 1. The apply step runs even
// when the setter found no change, which brings the options and a newly opened project up to date.
void TMirel32_::put_aeroMirel3DData(qint32 Value)
{
    SetAeroMirel3DData(Value != 0);
    ApplyAeroMirel3DData();
}

// The setter must come first, since the apply step takes the transparency from the field and not
// from Value.
void TMirel32_::put_aeroMirelTransparency(qint32 Value)
{
    SetAeroMirelTransparency(Value);
    ApplyAeroMirelTransparency();
}

// The width has no apply method; it goes to the system options only, and without Options just the
// field and the registry change.
void TMirel32_::put_aeroMirelEditWidth(qint32 Value)
{
    SetAeroMirelEditWidth(Value);
    if (Options)
        Options->Edit()->SetObjectsWidth(Value);
}
