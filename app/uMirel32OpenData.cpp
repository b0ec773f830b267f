// Opening data from the menus and the toolbar: a file or folder dialog (the WFS dialog, the raster systems dialog)
// chooses the sources, the data tree's openers open them and the new items go to the map windows as a drop does.
#include "app/uMirel32.h"

#include "app/fMain.h"
#include "datatree/fAddWFS.h"
#include "datatree/fAddWMS.h"
#include "datatree/fSelrasCSID.h"
#include "datatree/uDataTree.h"
#include "mapwindows/uMapWindows.h"
#include "foundation/uStringList.h"
#include "outside/uMRDataMgrIntf.h"
#include "outside/uMRKernelIntf.h"
#include "platform/uModalRunner.h"
#include "project/uMRProject.h"
#include "project/uMRProjectSettings.h"
#include "legend/uMapLegend.h"
#include "mapwindows/uMapWindow.h"
#include "outside/uMRWmsIntf.h"


namespace {

struct TOpenDataCommand {
    const char *Name;
    qint32 Kind;            // the data tree's kind code of what the dialog chooses
    bool Folder;            // a folder dialog, else a file dialog for several files
    const char *FilterKey;  // the name of the filter's files
    const char *FilterName; // its English fallback
    const char *Patterns;   // "*.shp"
};

const TOpenDataCommand OpenDataCommands[] = {
    {"addShapeFile", 12, false, "txShapeFiles", "Shapefiles", "*.shp"},
    {"addShapeFolder", 12, true, nullptr, nullptr, nullptr},
    {"addDGNFile", 11, false, "txDGNFiles", "DGN drawings", "*.dgn"},
    {"addDWGFile", 18, false, "txDWGFiles", "DWG and DXF drawings", "*.dwg;*.dxf"},
    {"addMapInfoFolder", 14, true, nullptr, nullptr, nullptr},
    {"addRaster", 2, false, "txRasterFiles", "Rasters",
     "*.tif;*.tiff;*.ras;*.rak;*.bmp;*.jpg;*.jpeg;*.gif;*.pcx;*.hrf;*.sid;*.cot;*.rgb;*.rle;*.cit;*.ecw"},
    {"addRasterWithCS", 2, false, "txRasterFiles", "Rasters",
     "*.tif;*.tiff;*.ras;*.rak;*.bmp;*.jpg;*.jpeg;*.gif;*.pcx;*.hrf;*.sid;*.cot;*.rgb;*.rle;*.cit;*.ecw"},
    {"addMirelBlock", 10, true, nullptr, nullptr, nullptr},
};

} // namespace

QStringList TMirel32_::OpenDataCommandNames()
{
    QStringList names;
    for (const TOpenDataCommand &command : OpenDataCommands)
        names << QString::fromLatin1(command.Name);
    names << QStringLiteral("addWFSData") << QStringLiteral("addWMSServer");
    return names;
}

int TMirel32_::OpenWMSServerByDialog()
{
    TWMSServerChoice choice;
    if (!GetWMSServerByDialog(GetMainForm(), LanguageManager().get(), KernelIntf ? KernelIntf->csManager().get() : nullptr,
                              choice))
        return 0;
    // Pictures of several layers lie over each other: formats that can be transparent are asked so.
    const bool transparent = choice.Format.contains(QLatin1String("png"), Qt::CaseInsensitive)
                             || choice.Format.contains(QLatin1String("gif"), Qt::CaseInsensitive);
    ComPtr<IUnknown> entry;
    DataTree->OpenWMSServer(choice.Address, choice.Version, !choice.User.isEmpty(), choice.User, choice.Password, {},
                            choice.Format, 0xFFFFFF, transparent ? 1 : 0, 0, entry);
    if (!entry) {
        // The server answered the dialog, but not the opener a moment later.
        ShowMsg(16, 0, DataTree->OpenFailureText(choice.Address, QString()), QStringLiteral("|txError|"), QString());
        return 0;
    }
    if (const ComPtr<ITDataEntry> data = entry.query<ITDataEntry>(); data && choice.CSID != 0)
        data->setCsID(choice.CSID);
    TDataItem_ *server = DataTree->AddDataEntry(entry, true, true);
    if (!server)
        return 0;
    // The chosen layers, in the order the server lists them, go to the active map window (a new one when none is).
    QList<TDataItem_ *> layers;
    const std::function<void(TDataItem_ *)> collect = [&](TDataItem_ *Item) {
        for (int i = 0; i < Item->GetChildCount(); ++i) {
            TDataItem_ *child = Item->GetChildItem(i);
            if (child->Kind == di_WMSLayer && choice.Layers.contains(child->GetEntryName()))
                layers << child;
            else
                collect(child);
        }
    };
    collect(server);
    // The chosen layers are connected, as the user's click on their state icons would.
    for (TDataItem_ *layer : std::as_const(layers))
        layer->ConnectData(true);
    if (DataTree)
        DataTree->UpdateStateIcons(server->Node);
    TMapWindow_ *window = ActiveMapWindow();
    if (!window && MapWindows)
        window = MapWindows->Add(0);
    if (!window || !window->Legend)
        return 1;
    QPointer<TMapWindow_> guard(window);
    window->Legend->BeginUpdate();
    for (TDataItem_ *layer : std::as_const(layers))
        window->Legend->AddData(layer->Automation);
    window->Legend->EndUpdate();
    if (guard)
        window->Refresh();
    return 1;
}

bool TMirel32_::AttributeTableSource(qint32 Source, QString &Key, QString &Caption)
{
    if (!Project || Closing)
        return false;
    if (Source == MRKERNEL_ATTRIBUTES_DATATREE) {
        const TDataItem_ *item = DataTree ? DataTree->GetSelectedItem() : nullptr;
        if (!item || !item->IsTable() || item->GetConnectStatus() != 1)
            return false;
        Key = item->GetDatabaseName() + QLatin1Char('.') + item->GetTableName();
        Caption = item->GetCaption();
        return true;
    }
    if (Source != MRKERNEL_ATTRIBUTES_LEGEND)
        return false;
    TMapWindow_ *window = ActiveMapWindow();
    if (!window || !window->Legend)
        return false;
    for (TMapLegendItem_ *layer : window->Legend->SelectedItems()) {
        const ComPtr<ITSimpleFeatureTable> table = layer ? layer->DataEntry.query<ITSimpleFeatureTable>() : nullptr;
        const ComPtr<ITSimpleFeatureEntry> database = table ? table->database() : nullptr;
        if (!database || !table->connected())
            continue;
        Key = database->name() + QLatin1Char('.') + table->name();
        Caption = layer->Description.isEmpty() ? table->caption() : layer->Description;
        return true;
    }
    return false;
}

int TMirel32_::OpenDataByDialog(const QString &Command)
{
    if (!DataTree || !Project)
        return 0;
    if (Command == QLatin1String("addWMSServer"))
        return OpenWMSServerByDialog();
    if (Command == QLatin1String("addWFSData")) {
        QString url, user, password;
        if (!GetWFSParamsByDialog(GetMainForm(), LanguageManager().get(), url, user, password) || url.isEmpty())
            return 0;
        url = WFSAddressWithLogin(url, user, password);
        ComPtr<IUnknown> entry;
        DataTree->OpenWFSData(url, QString(), true, entry);
        if (!entry)
            return 0;
        TDataItem_ *item = DataTree->AddDataEntry(entry, true, true);
        if (item && MapWindows)
            MapWindows->ActionAfterOpenDataItems(2, {item->Automation}, true);
        return item ? 1 : 0;
    }
    const TOpenDataCommand *command = nullptr;
    for (const TOpenDataCommand &c : OpenDataCommands)
        if (Command == QLatin1String(c.Name))
            command = &c;
    if (!command)
        return 0;
    TFileDialogCall call;
    call.Title = GetLangText(QStringLiteral("ac") + Command.left(1).toUpper() + Command.mid(1)).remove(QLatin1Char('&'));
    if (command->Folder) {
        call.Kind = TFileDialogCall::Folder;
    } else {
        call.Kind = TFileDialogCall::Open;
        call.MultiSelect = true;
        call.FileMustExist = true;
        call.Filter = GetLangText(QString::fromLatin1(command->FilterKey), QString::fromLatin1(command->FilterName))
                      + QStringLiteral(" (") + QString::fromLatin1(command->Patterns) + QStringLiteral(")|")
                      + QString::fromLatin1(command->Patterns) + QLatin1Char('|')
                      + GetLangText(QStringLiteral("txAllFiles"), QStringLiteral("All files")) + QStringLiteral("|*.*");
    }
    if (!ExecuteFileDialog(call))
        return 0;
    QStringList paths = call.Files;
    if (paths.isEmpty() && !call.FileName.isEmpty())
        paths << call.FileName;
    if (paths.isEmpty())
        return 0;
    if (Command == QLatin1String("addRasterWithCS")) {
        // A raster whose file declares its system takes it; the user picks one for each of the others (the
        // project's default when none is picked).
        TStringList list;
        QList<bool> own;
        for (const QString &path : paths) {
            own << (TDataTree_::RasterOwnSystem(path) != 0);
            SetRasterListCSID(list, list.Add(path), own.last() ? 0 : 1);
        }
        const qint32 defaultCS = Project->Settings() ? Project->Settings()->DefaultCS() : -1;
        if (own.contains(false))
            ShowSelRasCSIDForm(&list, LanguageManager().get(), defaultCS, KernelIntf.get(),
                               KernelIntf ? KernelIntf->csManager().get() : nullptr);
        int taken = 0;
        for (int i = 0; i < list.Count(); ++i)
            taken += DataTree->OpenDataFiles({list.Strings(i)}, command->Kind, own.at(i) ? 0 : RasterListCSID(list, i));
        return taken;
    }
    // A source of another kind is refused by the opener of the kind the user asked for, which names it.
    return DataTree->OpenDataFiles(paths, command->Kind);
}
