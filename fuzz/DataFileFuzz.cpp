// Data files through the program's own path: any bytes as a data source a user opens, put into a map window and drawn.
// The first byte names the kind, the rest holds the source's files separated by "\0MIRELFILE\0":
//   S  a shapefile (".shp", ".shx", ".dbf", ".prj", ".cpg" in that order), dropped on the program;
//   T  a GeoTIFF, dropped on the program;
//   B  a native block (its "block.gpkg"), dropped as its folder;
//   G  a GeoPackage, opened through the OGR provider as a project's data tree opens one.
// The data tree's opener chooses the provider, the data manager scans the source (systems, tables), the map window
// shows what opened, and the window draws one frame of all of it into a small bitmap through the readers and their
// spatial index. Afterwards the data is closed again: its layers leave the window. The source's files are never
// changed and nothing else is written into their folder (the shapefile's own index file aside, which the program
// makes beside a shapefile).
#include "datatree/uDataTree.h"
#include "fuzz/uFuzzApplication.h"
#include "fuzz/uFuzzTarget.h"
#include "legend/uMapLegend.h"
#include "mapwindows/uMapWindow.h"
#include "mapwindows/uMapWindows.h"
#include "outside/uMRCoClasses.h"
#include "outside/uMirelBlock.h"
#include "outside/uOgrSource.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QPainter>

namespace datafile_fuzz {

TFuzzApplication *Running = nullptr;
TMapWindow_ *Window = nullptr;

const QByteArray Separator = QByteArrayLiteral("\0MIRELFILE\0");
constexpr int FrameSize = 48;

QString DataFolder() { return FuzzFolder() + QStringLiteral("/data"); }

// Whether the folder holds just the source's files, each with the bytes written (the shapefile's own index file
// aside): what was written is compared with the file, nothing is read into memory.
bool FolderHoldsOnly(const QMap<QString, QByteArray> &Written)
{
    qsizetype found = 0;
    QDirIterator it(DataFolder(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path == DataFolder() + QStringLiteral("/source.qix"))
            continue;
        const auto written = Written.constFind(path);
        if (written == Written.constEnd() || !FuzzFileHolds(path, *written))
            return false;
        ++found;
    }
    return found == Written.size();
}

void Setup()
{
    Running = new TFuzzApplication(QStringLiteral("/splash 0 _newProject"));
    TMirel32_ *app = Running->App;
    app->Options->Common()->SetMapWindowCloseQuery(false);
    app->Options->Common()->SetActionAfterOpenVector(1);
    app->Options->Common()->SetActionAfterOpenRaster(1);
    Window = app->ActiveMapWindow();
    if (!Window)
        Window = app->MapWindows->Add(0);
    FUZZ_CHECK(Window && Window->Legend);
}

void Teardown()
{
    Window = nullptr;
    delete std::exchange(Running, nullptr);
}

// Writes the files of the source (into Written, by path) and answers the path the user opens.
QString WriteSource(char Kind, const QList<QByteArray> &Files, QMap<QString, QByteArray> &Written)
{
    QDir(DataFolder()).removeRecursively();
    QDir().mkpath(DataFolder());
    const auto put = [&Written](const QString &Name, const QByteArray &Bytes) {
        const QString path = WriteFuzzFile(QStringLiteral("data/") + Name, Bytes);
        Written.insert(path, Bytes);
        return path;
    };
    switch (Kind) {
    case 'S': {
        static const char *const extensions[] = {"shp", "shx", "dbf", "prj", "cpg"};
        for (qsizetype i = 0; i < Files.size() && i < 5; ++i)
            put(QStringLiteral("source.") + QLatin1String(extensions[i]), Files[i]);
        return DataFolder() + QStringLiteral("/source.shp");
    }
    case 'T':
        return put(QStringLiteral("source.tif"), Files.value(0));
    case 'B':
        QDir().mkpath(DataFolder() + QStringLiteral("/source.blk"));
        put(QStringLiteral("source.blk/") + BLOCK_GEOPACKAGE, Files.value(0));
        return DataFolder() + QStringLiteral("/source.blk");
    default:
        return put(QStringLiteral("source.gpkg"), Files.value(0));
    }
}

// Opens the source as the program does; true when the data tree took it.
bool Open(char Kind, const QString &Path)
{
    TDataTree_ *tree = Running->App->DataTree.get();
    if (Kind != 'G')
        return tree->OpenDataFiles({Path}) > 0;
    // A GeoPackage of a project's data tree: a database of the OGR provider, connected with its tables.
    const ComPtr<ITSimpleFeatureEntry> entry = CoTSimpleFeatureEntry::Create();
    entry->setProvider(PROVIDER_OGR);
    entry->setItemPath(Path);
    entry->setName(tree->GetNewItemName(Path));
    try {
        entry->connect(1);
    } catch (const std::exception &e) {
        FUZZ_CHECK(!ExceptionMessage(e).isEmpty());
        return false;
    }
    const ComPtr<IUnknown> inserted = tree->InsertOpenedEntry(ComPtr<ITDataEntry>(entry), QString(), Path);
    TDataItem_ *item = inserted ? tree->AddDataEntry(inserted, true, true) : nullptr;
    if (!item)
        return false;
    QList<ComPtr<IMRDataItem>> tables;
    for (int i = 0; i < item->GetChildCount(); ++i)
        tables << item->GetChildItem(i)->Automation;
    Running->App->MapWindows->ActionAfterOpenDataItems(2, tables, true);
    return true;
}

// One frame of the window's shown data into a small bitmap.
void DrawFrame()
{
    const ComPtr<IMirOcxCtr> ocx = Window->Ocx();
    FUZZ_CHECK(bool(ocx));
    double v = 0, h = 0, vs = 0, hs = 0;
    if (!ocx->ShownEntriesExtent(v, h, vs, hs) || !(vs > 0) || !(hs > 0) || !std::isfinite(vs + hs + v + h))
        v = 0, h = 0, vs = 100, hs = 100;
    // The scale at which the extent fills the frame at 96 dpi.
    const double scale = std::clamp(std::max(hs, vs) / (FrameSize / 96.0 * 0.0254), 1.0, 1e9);
    QImage frame(FrameSize, FrameSize, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::white);
    QPainter painter(&frame);
    const qint32 result = Window->DrawToDC2(0, &painter, frame.size(), h, v, hs, vs, 0, 0, FrameSize, FrameSize,
                                            scale, 96, 96);
    FUZZ_CHECK(result == 0 || result == 1);
}

void Run(const QByteArray &Input)
{
    if (Input.isEmpty() || Input.size() > 1 << 20 || !Running)
        return;
    const char kinds[] = {'S', 'T', 'B', 'G'};
    const char kind = std::find(std::begin(kinds), std::end(kinds), Input[0]) != std::end(kinds)
                          ? Input[0]
                          : kinds[quint8(Input[0]) % 4];
    QList<QByteArray> files;
    QByteArray rest = Input.mid(1);
    for (qsizetype at; (at = rest.indexOf(Separator)) >= 0; rest = rest.mid(at + Separator.size()))
        files << rest.left(at);
    files << rest;
    QMap<QString, QByteArray> written;
    const QString path = WriteSource(kind, files, written);

    const bool opened = Open(kind, path);
    Running->Idle();
    if (opened)
        DrawFrame();

    // Closing the data takes its layers out of the window.
    Running->App->DataTree->RemoveAll();
    Running->Idle();
    // What the windows left to the event loop goes now, as the program's loop would take it: no loop runs between
    // inputs.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    FUZZ_CHECK(Window->Legend->Count() == 0);
    ForgetOpenSources(kind == 'B' ? BlockGeoPackagePath(path) : kind == 'S' ? DataFolder() : path);

    FUZZ_CHECK(FolderHoldsOnly(written));
    TFuzzApplication::EndInput(Running->App);
}

} // namespace datafile_fuzz

// An input reaches some 20,000 of the program's features; libFuzzer's entropic schedule counts each one's frequency
// after every input, which cost a third as much as the input itself. The plain schedule picks the inputs to mutate.
extern const TFuzzTarget FuzzDataFile{"datafile", datafile_fuzz::Setup, datafile_fuzz::Run, datafile_fuzz::Teardown, 0,
                                      {"-entropic=0"}};
