// The project file reader of the project model: any bytes as a project file, through both load stages, over a host
// that has only the standard environment (the application's sections are kept as read). A refused file, a loaded
// project or a stage-1 error are all fine; a crash, a hang or a write to the file is not. A project that loads
// writes itself, and what it wrote opens and writes again to the same bytes.
#include "fuzz/uFuzzTarget.h"
#include "project/uMRProject.h"

#include <QFile>

namespace projectfile_fuzz {

class TFuzzHost : public IProjectHost {
public:
    QDomDocument Std;
    TFuzzHost() { Std.setContent(QByteArrayLiteral("<Project><Commands/><MainMenu/><PopupMenu/><ToolBars/></Project>")); }
    QDomDocument *StandardDocument() override { return &Std; }
};

// One host for the process, as the application keeps one standard environment for every project it opens.
TFuzzHost &Host()
{
    static TFuzzHost host;
    return host;
}

QByteArray ReadAll(const QString &Path)
{
    QFile file(Path);
    FUZZ_CHECK(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

// Opens the file through both stages; false when either refused it.
bool Load(TMRProject_ &Project, const QString &Path)
{
    try {
        return Project.Open(Path) && Project.LoadDataAndWindows();
    } catch (const std::exception &) {
        return false; // a stage-1 error, logged by the project
    }
}

void Setup() {}

void Run(const QByteArray &Input)
{
    if (Input.size() > 1 << 20)
        return;
    const QString file = WriteFuzzFile(QStringLiteral("project.xml"), Input);
    TFuzzHost &host = Host();
    bool loaded = false;
    QString first, second;
    {
        TMRProject_ project;
        project.AttachApplication(&host);
        loaded = Load(project, file);
        FUZZ_CHECK(ReadAll(file) == Input); // the reader never writes to the file it reads
        if (!loaded)
            return;
        first = FuzzFolder() + QStringLiteral("/saved1.xml");
        FUZZ_CHECK(project.SaveToFile(first));
    }
    TMRProject_ again;
    again.AttachApplication(&host);
    FUZZ_CHECK(Load(again, first));
    second = FuzzFolder() + QStringLiteral("/saved2.xml");
    FUZZ_CHECK(again.SaveToFile(second));
    FUZZ_CHECK(ReadAll(first) == ReadAll(second));
}

} // namespace projectfile_fuzz

extern const TFuzzTarget FuzzProjectFile{"projectfile", projectfile_fuzz::Setup, projectfile_fuzz::Run};
