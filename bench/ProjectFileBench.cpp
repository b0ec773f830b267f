// The project file: a generated project of 10,000 subcategories, 10,000 expressions, 5,000 view ports, 2,000
// linked files, 500 cartodiagrams and the settings in a property container, saved and opened again (both stages).
// Reports MB/s and elements/s each way.
#include "project/uViewPorts.h"
#include "outside/uMRKernel.h"
#include "outside/uPropCon.h"
#include "outsidedraw/uOutsideDraw.h"
#include "platform/uSysUtils.h"
#include "project/uCategories.h"
#include "project/uExpressionList.h"
#include "project/uKDGList.h"
#include "project/uMRFileList.h"
#include "project/uMRProject.h"
#include "project/uMRProjectSettings.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

class TBenchHost : public IProjectHost {
public:
    ComPtr<TMirelKernel> KernelObject{new TMirelKernel};
    QDomDocument Std;
    TBenchHost() { Std.setContent(QByteArrayLiteral("<Project><Commands/></Project>")); }
    IMirelKernel *Kernel() override { return KernelObject.get(); }
    QDomDocument *StandardDocument() override { return &Std; }
    // The property container goes into the file and comes back through its own XML persistence.
    bool WriteProperties(QDomDocument &Doc, QDomElement &Root) override
    {
        auto *propcon = dynamic_cast<TPropCon *>(KernelObject->propertyContainer().get());
        QDomElement node;
        if (!propcon || FAILED(propcon->saveToXML(Doc, node, 0, SubstPathManager().get())))
            return false;
        Root.appendChild(node);
        return true;
    }
    bool ReadProperties(const QList<QDomElement> &Elements) override
    {
        auto *propcon = dynamic_cast<TPropCon *>(KernelObject->propertyContainer().get());
        QDomDocument doc = Elements.first().ownerDocument();
        return propcon && SUCCEEDED(propcon->loadFromXML(doc, Elements.first(), SubstPathManager().get()));
    }
};

QTemporaryDir *Folder = nullptr;

QString FilePath() { return Folder->filePath(QStringLiteral("bench.xml")); }

qint64 CountElements(const QString &Path)
{
    QFile f(Path);
    f.open(QIODevice::ReadOnly);
    const QByteArray data = f.readAll();
    return data.count("</") + data.count("/>");
}

void Fill(TMRProject_ &Project)
{
    for (int c = 0; c < 100; ++c) {
        const int index = Project.Categories()->Add(QStringLiteral("Category %1").arg(c));
        TSubcategories_ *cat = Project.Categories()->GetItem(index);
        for (int s = 0; s < 100; ++s)
            cat->AddSubcategory(s % 4, QStringLiteral("Subcategory %1.%2").arg(c).arg(s),
                                QStringLiteral("table_%1").arg(s));
    }
    for (int i = 0; i < 10000; ++i)
        Project.Expressions1()->Add(QStringLiteral("expr%1").arg(i), QStringLiteral("[AREA] * %1 + [LEN]").arg(i),
                                    QStringLiteral("Expression number %1").arg(i));
    for (int i = 0; i < 5000; ++i)
        Project.NamedViewPorts()->Add(QStringLiteral("view %1").arg(i), 1001, 600000 + i, 1100000 + i, 500, 400,
                                      1000 + i, 0.5);
    for (int i = 0; i < 2000; ++i)
        Project.LinkedFiles()->AddFile(Folder->filePath(QStringLiteral("linked/file%1.txt").arg(i)));
    for (int i = 0; i < 500; ++i)
        Project.KDGList()->Append(std::make_unique<TKDGItem_>());
    if (ComPtr<IPropCon> propcon = Project.Application()->Kernel()->propertyContainer())
        Project.Settings()->SaveToPropCon(propcon.get());
}

void BM_SaveProject(benchmark::State &State)
{
    TBenchHost host;
    TMRProject_ project;
    project.AttachApplication(&host);
    project.Open(QString());
    Fill(project);
    for (auto _ : State) {
        QElapsedTimer timer;
        timer.start();
        if (!project.SaveAs(FilePath()))
            State.SkipWithError("save failed");
        const double seconds = timer.nsecsElapsed() / 1e9;
        const double mb = QFileInfo(FilePath()).size() / 1e6;
        State.counters["MB"] = mb;
        State.counters["MB/s"] = mb / seconds;
        State.counters["elements/s"] = CountElements(FilePath()) / seconds;
        State.SetLabel("goal: >= 20 MB/s");
    }
}

void BM_OpenProject(benchmark::State &State)
{
    for (auto _ : State) {
        TBenchHost host;
        TMRProject_ project;
        project.AttachApplication(&host);
        QElapsedTimer timer;
        timer.start();
        project.Open(FilePath());
        if (!project.LoadDataAndWindows())
            State.SkipWithError("open failed");
        const double seconds = timer.nsecsElapsed() / 1e9;
        const double mb = QFileInfo(FilePath()).size() / 1e6;
        State.counters["MB"] = mb;
        State.counters["MB/s"] = mb / seconds;
        State.counters["elements/s"] = CountElements(FilePath()) / seconds;
        State.SetLabel("goal: >= 20 MB/s");
    }
}

BENCHMARK(BM_SaveProject)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenProject)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir settings;
    qputenv("MIREL_REGISTRY_DIR", (settings.path() + QStringLiteral("/registry")).toLocal8Bit());
    qputenv("MIREL_RUNTIME_DIR", (settings.path() + QStringLiteral("/runtime")).toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    RegisterOutsideDrawServers();
    QTemporaryDir folder;
    Folder = &folder;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
