// The default views of the layers: the basic look each kind of layer starts with (colour and symbol through the
// project's default transfers, the binding of the entries to the data, the selection entries and the saved copy).
#include "legend/uMapLegend.h"

#include "app/uMirel32.h"
#include "mapwindows/uMapWindow.h"
#include "mapwindows/uMapWindows.h"
#include "outside/uMRDataMgrIntf.h"
#include "outside/uMRTransferIntf.h"
#include "platform/uComObj.h"

namespace {

void Set(const ComPtr<IViewEntry> &Entry, const char *Name, const OleVariant &Value)
{
    OleCheck(Entry->setProperty(QLatin1String(Name), Value));
}

OleVariant Unknown(const ComPtr<IUnknown> &Object)
{
    return Object ? OleVariant::FromUnknown(Object) : OleVariant();
}

TColor NextColor(TMapLegend_ *Legend)
{
    return Legend && Legend->MapWindow && Legend->MapWindow->Collection ? Legend->MapWindow->Collection->NextLayerColor()
                                                                        : TColor(0);
}

} // namespace

namespace {

// The look shared by the vector and text builders.
bool BuildTableView(TMapLegendItem_ *Layer)
{
    const auto table = Layer->DataEntry ? Layer->DataEntry.query<ITSimpleFeatureTable>() : ComPtr<ITSimpleFeatureTable>();
    if (!table || !Layer->MainEntry)
        return false;
    TMirel32_ *app = Layer->GetApplication();
    const ComPtr<IViewEntry> main = Layer->MainEntry;
    Set(main, "DataEntry", Unknown(ComPtr<IUnknown>(table)));
    Set(main, "TableName", OleVariant(table->name()));
    Set(main, "TableID", OleVariant(table->tableID()));
    Set(main, "SourceText1", OleVariant(table->sourceText1()));
    Set(main, "SourceText2", OleVariant(table->sourceText2()));
    Set(main, "CSID", OleVariant(table->csID()));
    Set(main, "Mode1", OleVariant(qint32(0)));
    Set(main, "Value1", OleVariant(qint32(NextColor(Layer->Legend))));
    Set(main, "Transfer1", app ? Unknown(ComPtr<IUnknown>(app->DefaultColorTransfer())) : OleVariant());
    if (main->getProperty(QStringLiteral("Kind")).AsInteger() == VIEWKIND_VECTOR) {
        Set(main, "Mode2", OleVariant(qint32(6)));
        const qint32 geometry = main->getProperty(QStringLiteral("GeometryType")).AsInteger();
        Set(main, "Value2", OleVariant(qint32(geometry == 1 || geometry == 4 ? 7 : geometry == 3 || geometry == 6 ? 1 : 0)));
        Set(main, "Transfer2", app ? Unknown(ComPtr<IUnknown>(app->DefaultSymbolTransfer())) : OleVariant());
    } else {
        Set(main, "Transfer2", app ? Unknown(ComPtr<IUnknown>(app->DefaultStyleTransfer())) : OleVariant());
    }
    for (const ComPtr<IViewEntry> &selection : {Layer->SelectEntry, Layer->UnSelectEntry})
        if (selection) {
            CopyViewEntryFull(main, selection);
            Set(selection, "Shown", OleVariant(qint32(0)));
        }
    CopyViewEntryDisplay(main, Layer->SavedEntry);
    return true;
}

// The look shared by rasters, grids, map sheets and WMS layers: the data entry bound for drawing.
bool BuildEntryView(TMapLegendItem_ *Layer, bool Colour)
{
    if (!Layer->MainEntry || !Layer->DataEntry)
        return false;
    Set(Layer->MainEntry, "DataEntry", Unknown(Layer->DataEntry));
    if (Colour) {
        Set(Layer->MainEntry, "Mode1", OleVariant(qint32(0)));
        Set(Layer->MainEntry, "Value1", OleVariant(qint32(NextColor(Layer->Legend))));
    }
    CopyViewEntryDisplay(Layer->MainEntry, Layer->SavedEntry);
    return true;
}

} // namespace

bool TMapLegendItem_::BuildDatabaseTableView() { return BuildTableView(this); }
bool TMapLegendItem_::BuildDGNView() { return BuildTableView(this); }
bool TMapLegendItem_::BuildMapInfoView() { return BuildTableView(this); }
bool TMapLegendItem_::BuildDWGView() { return BuildTableView(this); }
bool TMapLegendItem_::BuildMirelBlockView() { return BuildTableView(this); }
bool TMapLegendItem_::BuildVYKView() { return BuildTableView(this); }
bool TMapLegendItem_::BuildSHPView() { return BuildTableView(this); }
bool TMapLegendItem_::BuildRasterView() { return BuildEntryView(this, Supplement == 0); }
bool TMapLegendItem_::BuildGridView() { return BuildEntryView(this, true); }
bool TMapLegendItem_::BuildMapSheetView() { return BuildEntryView(this, true); }
bool TMapLegendItem_::BuildWMSLayerView() { return BuildEntryView(this, false); }
