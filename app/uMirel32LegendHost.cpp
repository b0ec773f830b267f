// The legends' and the layer dialogs' view of the application object (ILegendHost, ILayerDialogsHost): one object,
// each member handing on to the application's own. The members both interfaces hold are implemented once.
#include "app/uMirel32.h"

#include "datatree/uDataTree.h"
#include "foundation/uMessagesList.h"
#include "layerdialogs/uLayerDialogsHost.h"

namespace {

class TMirel32LegendHost_ : public ILegendHost, public ILayerDialogsHost {
public:
    explicit TMirel32LegendHost_(TMirel32_ *Application)
        : App(Application)
    {
    }

    ILayerDialogsHost *Application() override { return this; }
    IProjectHost *ProjectHost() override { return App; }
    QObject *ApplicationObject() override { return App; }

    IMirelKernel *Kernel() override { return App->Kernel(); }
    ComPtr<IMRLanguageManager> LanguageManager() override { return App->LanguageManager(); }
    ComPtr<ISubstPathManager> SubstPathManager() override { return App->SubstPathManager(); }
    IDataConvertMR *DataConverter() override { return App->DataConverter(); }
    QString GetLangText(const QString &Key, const QString &Fallback) override { return App->GetLangText(Key, Fallback); }
    void WriteLog(qint32 Level, qint32 FirstNumber, const QString &Text, const QString &Source, qint32 Category,
                  qint32 SecondNumber) override
    {
        App->WriteLog(Level, FirstNumber, Text, Source, Category, SecondNumber);
    }
    qint32 ShowMsg(quint32 MsgType, qint32 ViewStyle, const QString &Text, const QString &Caption,
                   const QString &MoreText) override
    {
        return App->ShowMsg(MsgType, ViewStyle, Text, Caption, MoreText);
    }
    qint32 ScreenCursor() override { return ::ScreenCursor(); }
    void PushCursor(qint32 Cursor) override { App->PushCursor(Cursor); }
    void PopCursor() override { App->PopCursor(); }
    QWidget *GetMainForm() override { return App->GetMainForm(); }
    TPopupMenuEx *GetWindowPopupMenu(const QString &WindowKind) override { return App->GetWindowPopupMenu(WindowKind); }
    qint32 AngleUnit() override
    {
        return App->Options && App->Options->Common() ? App->Options->Common()->AngleUnit() : 0;
    }

    TMRProject_ *GetProject() override { return App->GetProject(); }
    void MarkProjectModified() override { App->MarkProjectModified(); }
    void RefreshKernelObjects(const QString &Prefix) override { App->RefreshKernelObjects(Prefix); }
    void InvalidateActions() override { App->InvalidateActions(); }
    void UpdateActionsByName(const QStringList &Names) override { App->UpdateActionsByName(Names); }
    void UpdateOwnerChangeImage(const QString &Id) override { App->UpdateOwnerChangeImage(Id); }
    qint32 RegisterLegendForMessages(TMapLegend_ *Legend) override { return App->RegisterLegendForMessages(Legend); }
    void UnregisterLegendForMessages(qint32 Number) override { App->UnregisterLegendForMessages(Number); }

    TColorTransfersList *ColorTransfers() override { return App->ColorTransfers.get(); }
    TSymbolTransfersList *SymbolTransfers() override { return App->SymbolTransfers.get(); }
    TSymbolTransfersList *StyleTransfers() override { return App->StyleTransfers.get(); }
    TSymbolLibsList *SymbolLibs() override { return App->SymbolLibs(); }
    TStyleLibsList *StyleLibs() override { return App->StyleLibs.get(); }
    ComPtr<IColorTransfer> StdColorTransfer() override { return App->StdColorTransfer; }
    ComPtr<IStdSymbolTransfer> StdSymbolTransfer() override { return App->StdSymbolTransfer; }
    ComPtr<ISymbolLibrary> StdSymbolLibrary() override { return App->StdSymbolLibrary; }
    qint32 StdColorTransferIndex() override { return App->StdColorTransferIndex; }
    qint32 StdSymbolTransferIndex() override { return App->StdSymbolTransferIndex; }
    qint32 StdStyleTransferIndex() override { return App->StdStyleTransferIndex; }
    ComPtr<IColorTransfer> DefaultColorTransfer() override { return App->DefaultColorTransfer(); }
    ComPtr<ISymbolTransfer> DefaultSymbolTransfer() override { return App->DefaultSymbolTransfer(); }
    ComPtr<ISymbolTransfer> DefaultStyleTransfer() override { return App->DefaultStyleTransfer(); }

    bool IsDataTreeSource(QObject *Source) override
    {
        TDataTree_ *tree = App->GetDataTree();
        return tree && Source && (Source == tree->TreeView.data() || Source == tree->Panel.data());
    }
    ILegendDataItem *SelectedDataItem() override
    {
        TDataTree_ *tree = App->GetDataTree();
        return tree ? tree->GetSelectedItem() : nullptr;
    }
    ILegendDataItem *DataItemOf(const ComPtr<IMRDataItem> &Data) override { return Data ? Data->DataItem() : nullptr; }
    ILegendDataItem *FindDataByEntry(const ComPtr<IUnknown> &Entry) override
    {
        TDataTree_ *tree = App->GetDataTree();
        return tree ? tree->FindByEntry(Entry) : nullptr;
    }
    ILegendDataItem *FindDataByName(const QString &Name) override
    {
        TDataTree_ *tree = App->GetDataTree();
        return tree ? tree->FindByName(Name) : nullptr;
    }
    ILegendDataItem *FindDatabaseByName(const QString &Name) override
    {
        TDataTree_ *tree = App->GetDataTree();
        return tree ? tree->FindDatabaseByName(Name) : nullptr;
    }
    bool KeptAsStored(const ComPtr<IUnknown> &Entry) override
    {
        TDataTree_ *tree = App->GetDataTree();
        return tree && tree->KeptAsStored(Entry);
    }
    bool ServerSourceConnecting(const ComPtr<IUnknown> &Entry) override
    {
        TDataTree_ *tree = App->GetDataTree();
        return tree && tree->ServerSourceConnecting(Entry);
    }
    bool IsSHPForEditEntry(const ComPtr<IUnknown> &Entry) override { return TDataTree_::IsSHPForEditEntry(Entry); }

    // ---- what only the layer dialogs ask
    TActions_ *Actions() override { return App->Actions(); }
    TImageList_ *ImageList() override { return App->ImageList(); }
    TMessageList_ *MessageList() override { return App->MessageList.get(); }
    bool EditColorTransfer(qint32 Index) override { return App->EditColorTransfer(Index); }
    bool EditSymbolTransfer(qint32 Index, qint32 Mode) override { return App->EditSymbolTransfer(Index, Mode); }
    void PreviewColorTransfer(qint32 ColorTransferIndex) override { App->PreviewColorTransfer(ColorTransferIndex); }
    bool SelectColorByDialog(qint32 ColorTransferIndex, qint32 Color, qint32 &Chosen) override
    {
        return App->SelectColorByDialog(ColorTransferIndex, Color, Chosen);
    }
    void ShowSymbolPreview(QWidget *Owner, qint32 Geometry, qint32 LibIndex, qint32 Symbol, TColor Color) override
    {
        App->ShowSymbolPreview(Owner, Geometry, LibIndex, Symbol, Color);
    }
    void CloseSymbolPreview() override { App->CloseSymbolPreview(); }
    bool IsSymbolPreviewVisible() override { return App->IsSymbolPreviewVisible(); }

private:
    TMirel32_ *App;
};

} // namespace

ILegendHost *TMirel32_::LegendHost()
{
    if (!FLegendHost)
        FLegendHost = std::make_unique<TMirel32LegendHost_>(this);
    return FLegendHost.get();
}

ILayerDialogsHost *TMirel32_::LayerDialogsHost()
{
    // FLegendHost is only ever made above, so it is the one object serving both interfaces.
    return static_cast<TMirel32LegendHost_ *>(LegendHost());
}
