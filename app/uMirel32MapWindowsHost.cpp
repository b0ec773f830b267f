// The application object as the map windows' host: the members of IMapWindowsHost that are more than a field.
#include "app/fLayersInPW.h"
#include "app/fLinkedWindows.h"
#include "app/fMWProperties.h"
#include "app/fMain.h"
#include "app/fWindowList.h"
#include "app/uMirel32.h"

bool TMirel32_::GetMapWindowsOptions(TMapWindowsOptions &Options)
{
    // The parameter hides the field of the same name, so the application's own options are reached
    // through this->Options.
    const TSystemOptions_Common_ *common = this->Options ? this->Options->Common() : nullptr;
    const TSystemOptions_Edit_ *edit = this->Options ? this->Options->Edit() : nullptr;
    // Both option groups are fetched before the first field is written, so a false result leaves
    // the caller's structure exactly as it was passed in.
    if (!common || !edit)
        return false;
    Options.DecPlacesPCS = common->DecPlacesPCS();
    Options.DecPlacesGCS = common->DecPlacesGCS();
    Options.FormatGCS = common->FormatGCS();
    Options.MapWindowCloseQuery = common->MapWindowCloseQuery();
    Options.ActionAfterCloseData = common->ActionAfterCloseData();
    Options.ActionAfterOpenRaster = common->ActionAfterOpenRaster();
    Options.ActionAfterOpenVector = common->ActionAfterOpenVector();
    Options.ActionAfterCreateMapSheet = common->ActionAfterCreateMapSheet();
    Options.ActionAfterCreateGrid = common->ActionAfterCreateGrid();
    Options.ActionAfterOpenWMS = common->ActionAfterOpenWMS();
    Options.MapWindow_SmallZoomConst = edit->MapWindow_SmallZoomConst();
    Options.MapWindow_LargeZoomConst = edit->MapWindow_LargeZoomConst();
    Options.ZoomWindow_SmallZoomConst = edit->ZoomWindow_SmallZoomConst();
    Options.ZoomWindow_LargeZoomConst = edit->ZoomWindow_LargeZoomConst();
    Options.ZoomWindow_ZoomConst = edit->ZoomWindow_ZoomConst();
    Options.WheelDirection = edit->WheelDirection();
    Options.ObjectsColor = edit->ObjectsColor();
    Options.UseZoomWindow = edit->UseZoomWindow();
    Options.UseZoomWindowMB = edit->UseZoomWindowMB();
    Options.SnapZoomWindowSound = edit->SnapZoomWindowSound();
    Options.SnapZoomWindowToBinRas = edit->SnapZoomWindowToBinRas();
    return true;
}

// Writes straight into the edit options, from which GetMapWindowsOptions() reads the value back at
// its next call. Without an options object the new value is dropped silently.
void TMirel32_::SetUseZoomWindowOption(bool Value)
{
    if (TSystemOptions_Edit_ *edit = Options ? Options->Edit() : nullptr)
        edit->SetUseZoomWindow(Value);
}

void TMirel32_::SetUseZoomWindowMBOption(bool Value)
{
    if (TSystemOptions_Edit_ *edit = Options ? Options->Edit() : nullptr)
        edit->SetUseZoomWindowMB(Value);
}

QMdiArea *TMirel32_::GetMdiArea()
{
    // Null while there is no main form, so a caller has to test the result before using the area.
    return MainForm() ? MainForm()->MDIClient : nullptr;
}

// The references go on to the dialog as they are, so whatever it changes in them reaches the
// caller directly. The application passes itself along as a further argument, and the dialog's
// answer is returned unchanged.
bool TMirel32_::EditMapWindowProperties(QWidget *Owner, QString &Caption, TColor &BackColor, qint32 &CoordSysId,
                                        qint32 &RelScale, TMapWindow_ *MapWindow)
{
    return EditMapWindowPropertiesByDialog(Owner, Caption, BackColor, CoordSysId, RelScale, this, MapWindow);
}

bool TMirel32_::EditPreviewLayers(QWidget *Owner, TMapLegend_ *Legend)
{
    return EditPreviewLayersByDialog(Owner, Legend);
}

// Index and the returned number pass through untranslated, so their meaning is settled between the
// caller and the dialog.
int TMirel32_::SelectMapWindow(QWidget *Owner, int Index)
{
    return SelectMapWindowByDialog(Owner, this, Index);
}

void TMirel32_::EditLinkedWindows(QWidget *Owner)
{
    EditLinkedWindowsByDialog(Owner, this);
}

void TMirel32_::EditWindowGroups(QWidget *Owner)
{
    EditWindowGroupsByDialog(Owner, this);
}
