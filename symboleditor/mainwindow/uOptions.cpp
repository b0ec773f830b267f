/*
 * Keeps the editor's preferences within limits and moves them to and from the registry. Numeric
 * setters clamp their argument, and loading passes each value it reads through those same setters,
 * so a damaged or hand-edited store cannot bring in an out-of-range number. Loading changes just
 * the fields whose values are found with the right type; the others keep what they had, which is
 * why defaults or a base language can be set beforehand. Saving writes the fields directly, under
 * names that must match the ones used for loading.
 */
#include "symboleditor/mainwindow/uOptions.h"

#include <algorithm>
#include <functional>

namespace {

// Starts with the separator, so BasePath has to be passed without a trailing backslash. Loading
// and saving both append it; ReadBaseLanguage reads the base key itself.
const QString EnvironmentKey = QStringLiteral("\\Environment");

// Both ends are allowed values. std::clamp requires Low not to exceed High, so a changed pair of
// limits must keep that order.
qint32 Limit(qint32 Value, qint32 Low, qint32 High)
{
    return std::clamp(Value, Low, High);
}

// The integer value Name, when it exists and is an integer.
bool ReadIntegerValue(TRegistry &Reg, const QString &Name, qint32 &Value)
{
    // The type is checked before reading, so a string stored under an integer's name is skipped
    // and not converted.
    if (!Reg.ValueExists(Name) || Reg.GetDataType(Name) != TRegDataType::rdInteger) return false;
    try {
        Value = Reg.ReadInteger(Name);
        return true;
    } catch (const Exception &) {
        // A read that throws counts as a missing value, so one bad entry does not stop the rest of
        // the load. Value is left as it was.
        return false;
    }
}

// Accepts both registry string types, plain and expandable; an integer under the name is refused.
bool IsStringValue(TRegistry &Reg, const QString &Name)
{
    const TRegDataType type = Reg.GetDataType(Name);
    return type == TRegDataType::rdString || type == TRegDataType::rdExpandString;
}

// Setter is called only after a successful read, so a missing or mistyped value leaves the field
// at its default or at whatever was set before.
void LoadInteger(TRegistry &Reg, const QString &Name, const std::function<void(qint32)> &Setter)
{
    qint32 value = 0;
    if (ReadIntegerValue(Reg, Name, value)) Setter(value);
}

// The line layer previews: their own value, else (a store from before they had one) the shared list value.
void LoadLayerPreviewSize(TRegistry &Reg, const QString &OwnName, const QString &SharedName,
                          const std::function<void(qint32)> &Setter)
{
    qint32 value = 0;
    // Existence alone decides. If the own name exists but holds a string, the shared name is not
    // tried and the field stays unchanged.
    if (Reg.ValueExists(OwnName)) {
        if (ReadIntegerValue(Reg, OwnName, value)) Setter(value);
        return;
    }
    // The setter passed in applies the layer limits, not those of the list: a shared "LThumbH" of
    // 150 is kept for the list thumbnails but becomes 64 for the layer previews.
    if (ReadIntegerValue(Reg, SharedName, value)) Setter(value);
}

} // namespace

// The starting values are the member initialisers in the class; the language starts empty.
TGLROptions_::TGLROptions_() = default;

// The pattern of all numeric setters: clamp, then store, with no error or notice to the caller.
// With limits of 10 and 1000000, a value of 5 is stored as 10.
void TGLROptions_::SetAreaRelScale(qint32 Value)
{
    FAreaRelScale = Limit(Value, MinScale, MaxScale);
}
void TGLROptions_::SetAreaScale(qint32 Value)
{
    FAreaScale = Limit(Value, MinScale, MaxScale);
}
// Zooms have their own range, 5 to 2000, much narrower than that of the scales.
void TGLROptions_::SetAreaZoom(qint32 Value)
{
    FAreaZoom = Limit(Value, MinZoom, MaxZoom);
}
// An unknown type is not refused but moved to the nearest valid one: 7 is stored as 2, and -1 as
// 0.
void TGLROptions_::SetAreaSizeType(qint32 Value)
{
    FAreaSizeType = Limit(Value, MinSizeType, MaxSizeType);
}
// Layer previews have separate limits for height (16 to 64) and width (64 to 350), while list
// thumbnails share a single range of 16 to 200 for both.
void TGLROptions_::SetAreaLayerThumbHeight(qint32 Value)
{
    FAreaLayerThumbHeight = Limit(Value, MinLayerThumbHeight, MaxLayerThumbHeight);
}
void TGLROptions_::SetAreaLayerThumbWidth(qint32 Value)
{
    FAreaLayerThumbWidth = Limit(Value, MinLayerThumbWidth, MaxLayerThumbWidth);
}
void TGLROptions_::SetAreaThumbHeight(qint32 Value)
{
    FAreaThumbHeight = Limit(Value, MinThumbSize, MaxThumbSize);
}
void TGLROptions_::SetAreaThumbRelScale(qint32 Value)
{
    FAreaThumbRelScale = Limit(Value, MinScale, MaxScale);
}
void TGLROptions_::SetAreaThumbScale(qint32 Value)
{
    FAreaThumbScale = Limit(Value, MinScale, MaxScale);
}
void TGLROptions_::SetAreaThumbZoom(qint32 Value)
{
    FAreaThumbZoom = Limit(Value, MinZoom, MaxZoom);
}
void TGLROptions_::SetAreaThumbWidth(qint32 Value)
{
    FAreaThumbWidth = Limit(Value, MinThumbSize, MaxThumbSize);
}
// No check is made, so an empty or unknown code is kept as given; the fallback to "en" is in
// ReadBaseLanguage.
void TGLROptions_::SetCurrentLanguage(const QString &Value)
{
    FCurrentLanguage = Value;
}
void TGLROptions_::SetLineRelScale(qint32 Value)
{
    FLineRelScale = Limit(Value, MinScale, MaxScale);
}
void TGLROptions_::SetLineScale(qint32 Value)
{
    FLineScale = Limit(Value, MinScale, MaxScale);
}
void TGLROptions_::SetLineZoom(qint32 Value)
{
    FLineZoom = Limit(Value, MinZoom, MaxZoom);
}
void TGLROptions_::SetLineSizeType(qint32 Value)
{
    FLineSizeType = Limit(Value, MinSizeType, MaxSizeType);
}
void TGLROptions_::SetLineLayerThumbHeight(qint32 Value)
{
    FLineLayerThumbHeight = Limit(Value, MinLayerThumbHeight, MaxLayerThumbHeight);
}
void TGLROptions_::SetLineLayerThumbWidth(qint32 Value)
{
    FLineLayerThumbWidth = Limit(Value, MinLayerThumbWidth, MaxLayerThumbWidth);
}
void TGLROptions_::SetLineThumbHeight(qint32 Value)
{
    FLineThumbHeight = Limit(Value, MinThumbSize, MaxThumbSize);
}
void TGLROptions_::SetLineThumbRelScale(qint32 Value)
{
    FLineThumbRelScale = Limit(Value, MinScale, MaxScale);
}
void TGLROptions_::SetLineThumbScale(qint32 Value)
{
    FLineThumbScale = Limit(Value, MinScale, MaxScale);
}
void TGLROptions_::SetLineThumbZoom(qint32 Value)
{
    FLineThumbZoom = Limit(Value, MinZoom, MaxZoom);
}
void TGLROptions_::SetLineThumbWidth(qint32 Value)
{
    FLineThumbWidth = Limit(Value, MinThumbSize, MaxThumbSize);
}
void TGLROptions_::SetPointRelScale(qint32 Value)
{
    FPointRelScale = Limit(Value, MinScale, MaxScale);
}
void TGLROptions_::SetPointScale(qint32 Value)
{
    FPointScale = Limit(Value, MinScale, MaxScale);
}
void TGLROptions_::SetPointZoom(qint32 Value)
{
    FPointZoom = Limit(Value, MinZoom, MaxZoom);
}
void TGLROptions_::SetPointSizeType(qint32 Value)
{
    FPointSizeType = Limit(Value, MinSizeType, MaxSizeType);
}
void TGLROptions_::SetPointThumbRelScale(qint32 Value)
{
    FPointThumbRelScale = Limit(Value, MinScale, MaxScale);
}
void TGLROptions_::SetPointThumbScale(qint32 Value)
{
    FPointThumbScale = Limit(Value, MinScale, MaxScale);
}
void TGLROptions_::SetPointThumbZoom(qint32 Value)
{
    FPointThumbZoom = Limit(Value, MinZoom, MaxZoom);
}
// Points have a setter for the thumbnail width only; their height stays at its initial value.
void TGLROptions_::SetPointThumbWidth(qint32 Value)
{
    FPointThumbWidth = Limit(Value, MinThumbSize, MaxThumbSize);
}

// Overlays the stored values on the current ones and does not reset to defaults first, so loading
// into an object already in use keeps its values wherever the store has none.
void TGLROptions_::LoadFromRegistry(HKEY Root, const QString &BasePath)
{
    TRegistry reg(true);
    reg.SetRootKey(Root);
    // Leaves before any field is touched, so a first start without the key runs on the values
    // already set.
    if (!reg.OpenKeyReadOnly(BasePath + EnvironmentKey)) return;
    // Turns a setter's member pointer into the plain callback that the load helpers expect. The
    // inner lambda copies the pointer, because the outer call has ended by the time it runs; the
    // captured object is this one, and the callbacks are used only during this method.
    auto set = [this](void (TGLROptions_::*Setter)(qint32)) {
        return [this, Setter](qint32 Value) { (this->*Setter)(Value); };
    };
    LoadInteger(reg, QStringLiteral("ARelScale"), set(&TGLROptions_::SetAreaRelScale));
    LoadInteger(reg, QStringLiteral("AScale_m"), set(&TGLROptions_::SetAreaScale));
    // The two suffixes lead to different fields: "_m" is the scale and "_mm" the zoom, for lines
    // and points too. Swapping them would also apply the wrong limits.
    LoadInteger(reg, QStringLiteral("AScale_mm"), set(&TGLROptions_::SetAreaZoom));
    LoadInteger(reg, QStringLiteral("ALThumbH"), set(&TGLROptions_::SetAreaLayerThumbHeight));
    LoadInteger(reg, QStringLiteral("ALThumbW"), set(&TGLROptions_::SetAreaLayerThumbWidth));
    LoadInteger(reg, QStringLiteral("AThumbH"), set(&TGLROptions_::SetAreaThumbHeight));
    LoadInteger(reg, QStringLiteral("AThumbW"), set(&TGLROptions_::SetAreaThumbWidth));
    LoadInteger(reg, QStringLiteral("ATScale"), set(&TGLROptions_::SetAreaThumbScale));
    LoadInteger(reg, QStringLiteral("ATRelScale"), set(&TGLROptions_::SetAreaThumbRelScale));
    // The prefix differs from "LTDefType" and "PTDefType" for lines and points. The name is part
    // of the stored format and must stay as it is in both directions.
    LoadInteger(reg, QStringLiteral("ARDefType"), set(&TGLROptions_::SetAreaSizeType));
    LoadInteger(reg, QStringLiteral("LRelScale"), set(&TGLROptions_::SetLineRelScale));
    LoadInteger(reg, QStringLiteral("LScale_m"), set(&TGLROptions_::SetLineScale));
    LoadInteger(reg, QStringLiteral("LScale_mm"), set(&TGLROptions_::SetLineZoom));
    // "LThumbH" and "LThumbW" can be used twice: here as a fallback for the layer previews, and
    // below for the list thumbnails they belong to.
    LoadLayerPreviewSize(reg, QStringLiteral("LLThumbH"), QStringLiteral("LThumbH"),
                         set(&TGLROptions_::SetLineLayerThumbHeight));
    LoadLayerPreviewSize(reg, QStringLiteral("LLThumbW"), QStringLiteral("LThumbW"),
                         set(&TGLROptions_::SetLineLayerThumbWidth));
    LoadInteger(reg, QStringLiteral("LThumbH"), set(&TGLROptions_::SetLineThumbHeight));
    LoadInteger(reg, QStringLiteral("LThumbW"), set(&TGLROptions_::SetLineThumbWidth));
    LoadInteger(reg, QStringLiteral("LTScale"), set(&TGLROptions_::SetLineThumbScale));
    LoadInteger(reg, QStringLiteral("LTRelScale"), set(&TGLROptions_::SetLineThumbRelScale));
    LoadInteger(reg, QStringLiteral("LTDefType"), set(&TGLROptions_::SetLineSizeType));
    const QString language = QStringLiteral("CurrentLanguage");
    // Replaces a language set before the load only when a string is stored here. Unlike in
    // ReadBaseLanguage, an empty string is not turned into "en".
    if (IsStringValue(reg, language)) SetCurrentLanguage(reg.ReadString(language));
    LoadInteger(reg, QStringLiteral("PRelScale"), set(&TGLROptions_::SetPointRelScale));
    LoadInteger(reg, QStringLiteral("PScale_m"), set(&TGLROptions_::SetPointScale));
    LoadInteger(reg, QStringLiteral("PScale_mm"), set(&TGLROptions_::SetPointZoom));
    // "PThumbH" is not read although SaveToRegistry writes it, since that height has no setter.
    LoadInteger(reg, QStringLiteral("PThumbW"), set(&TGLROptions_::SetPointThumbWidth));
    LoadInteger(reg, QStringLiteral("PTScale"), set(&TGLROptions_::SetPointThumbScale));
    LoadInteger(reg, QStringLiteral("PTRelScale"), set(&TGLROptions_::SetPointThumbRelScale));
    LoadInteger(reg, QStringLiteral("PTDefType"), set(&TGLROptions_::SetPointSizeType));
    reg.CloseKey();
}

// Writes the fields as they stand, without clamping again. When adding a preference, use the same
// name and type here and in LoadFromRegistry, or it will not survive a restart.
void TGLROptions_::SaveToRegistry(HKEY Root, const QString &BasePath)
{
    TRegistry reg;
    reg.SetRootKey(Root);
    if (!reg.OpenKey(BasePath + EnvironmentKey, true)) return;
    reg.WriteInteger(QStringLiteral("ARelScale"), FAreaRelScale);
    reg.WriteInteger(QStringLiteral("AScale_m"), FAreaScale);
    reg.WriteInteger(QStringLiteral("AScale_mm"), FAreaZoom);
    reg.WriteInteger(QStringLiteral("ALThumbH"), FAreaLayerThumbHeight);
    reg.WriteInteger(QStringLiteral("ALThumbW"), FAreaLayerThumbWidth);
    reg.WriteInteger(QStringLiteral("AThumbH"), FAreaThumbHeight);
    reg.WriteInteger(QStringLiteral("AThumbW"), FAreaThumbWidth);
    reg.WriteInteger(QStringLiteral("ATScale"), FAreaThumbScale);
    reg.WriteInteger(QStringLiteral("ATRelScale"), FAreaThumbRelScale);
    reg.WriteInteger(QStringLiteral("ARDefType"), FAreaSizeType);
    reg.WriteInteger(QStringLiteral("LRelScale"), FLineRelScale);
    reg.WriteInteger(QStringLiteral("LScale_m"), FLineScale);
    reg.WriteInteger(QStringLiteral("LScale_mm"), FLineZoom);
    // Once these two names have been written, later loads use them and the fallback to the shared
    // list sizes no longer applies.
    reg.WriteInteger(QStringLiteral("LLThumbH"), FLineLayerThumbHeight);
    reg.WriteInteger(QStringLiteral("LLThumbW"), FLineLayerThumbWidth);
    reg.WriteInteger(QStringLiteral("LThumbH"), FLineThumbHeight);
    reg.WriteInteger(QStringLiteral("LThumbW"), FLineThumbWidth);
    reg.WriteInteger(QStringLiteral("LTScale"), FLineThumbScale);
    reg.WriteInteger(QStringLiteral("LTRelScale"), FLineThumbRelScale);
    reg.WriteInteger(QStringLiteral("LTDefType"), FLineSizeType);
    reg.WriteInteger(QStringLiteral("PRelScale"), FPointRelScale);
    reg.WriteInteger(QStringLiteral("PScale_m"), FPointScale);
    reg.WriteInteger(QStringLiteral("PScale_mm"), FPointZoom);
    reg.WriteInteger(QStringLiteral("PThumbH"), FPointThumbHeight);
    reg.WriteInteger(QStringLiteral("PThumbW"), FPointThumbWidth);
    reg.WriteInteger(QStringLiteral("PTScale"), FPointThumbScale);
    reg.WriteInteger(QStringLiteral("PTRelScale"), FPointThumbRelScale);
    reg.WriteInteger(QStringLiteral("PTDefType"), FPointSizeType);
    // Stores the language even if it came from the base key. From then on this copy is found by
    // LoadFromRegistry and takes precedence over a later change in the base key.
    reg.WriteString(QStringLiteral("CurrentLanguage"), FCurrentLanguage);
    reg.CloseKey();
}

QString ReadBaseLanguage(HKEY Root, const QString &BasePath)
{
    QString language;
    TRegistry reg(true);
    reg.SetRootKey(Root);
    if (reg.OpenKeyReadOnly(BasePath)) {
        const QString name = QStringLiteral("CurrentLanguage");
        if (IsStringValue(reg, name)) language = reg.ReadString(name);
        reg.CloseKey();
    }
    // One test covers every failure: a key that does not open, a value that is not a string and an
    // empty string all leave language empty here.
    return language.isEmpty() ? QStringLiteral("en") : language;
}
