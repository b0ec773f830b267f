// The project file reader: any bytes as a project file, through both load stages. A refused file, a loaded
// project or a stage-1 error are all fine; a crash, a hang or a write to the file is not.
#include "outside/uMRKernel.h"
#include "platform/uModalRunner.h"
#include "project/uMRProject.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

namespace {

class TFuzzHost : public IProjectHost {
public:
    QDomDocument Std;
    TFuzzHost()
    {
        Std.setContent(QByteArrayLiteral("<Project><Commands/><MainMenu/><PopupMenu/><ToolBars/></Project>"));
    }
    QDomDocument *StandardDocument() override { return &Std; }
};

// Message boxes (a parse error) are answered at once with their default button.
class TQuietHandler : public IModalHandler {
public:
    int ShowModal(QDialog &) override { return mrCancel; }
    int Message(TMessageCall &) override { return mrOk; }
    bool FileDialog(TFileDialogCall &) override { return false; }
    bool ColorDialog(TColorDialogCall &) override { return false; }
    void Beep(int) override { }
};

QTemporaryDir *Folder = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QTemporaryDir settings;
    qputenv("MIREL_REGISTRY_DIR", (settings.path() + QStringLiteral("/registry")).toLocal8Bit());
    qputenv("MIREL_RUNTIME_DIR", (settings.path() + QStringLiteral("/runtime")).toLocal8Bit());
    static QCoreApplication app(*argc, *argv);
    static TQuietHandler handler;
    SetModalHandler(&handler);
    static QTemporaryDir folder;
    Folder = &folder;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString file = Folder->filePath(QStringLiteral("fuzz.xml"));
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly))
            return 0;
        f.write(bytes);
    }
    TFuzzHost host;
    TMRProject_ project;
    project.AttachApplication(&host);
    try {
        project.Open(file);
        project.LoadDataAndWindows();
    } catch (const std::exception &) {
        // A logged stage-1 error.
    }
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly) || f.readAll() != bytes)
        abort(); // the reader wrote to the file
    return 0;
}
