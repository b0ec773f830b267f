// The project file: a generated project of 10,000 subcategories, 10,000 expressions, 5,000 view ports, 2,000
// linked files, 500 cartodiagrams and the settings in a property container, saved and opened again (both stages).
// Reports MB/s and elements/s each way.
// Then the project file as the program reads and writes it, every section through the application object: a
// project of 200 layers over 150 sources (data tree, windows, legends) and one of 60,000 expressions, each saved,
// opened again and saved once more (the two saves must be equal).
#include "BenchStyle.h"
#include "BenchApplication.h"
#include "foundation/uDOMUtils.h"
#include "foundation/uXmlNodes.h"
#include "legend/uMapLegend.h"
#include "mapwindows/uMapWindow.h"
#include "mapwindows/uMapWindows.h"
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
#include "sample/ProjectFixture.h"

#include <QApplication>
#include <QDomDocument>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <time.h>
#include <map>

namespace {

// Stands in for the program's application object, so that a project can be saved and opened
// without windows or a data tree. It has to be declared before the project that it is attached to,
// so that it is destroyed after it.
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
        // saveToXML hands back the element in node, which joins the file only if the call
        // succeeded. On failure the document stays as it was and the caller gets false.
        if (!propcon || FAILED(propcon->saveToXML(Doc, node, 0, SubstPathManager().get())))
            return false;
        Root.appendChild(node);
        return true;
    }
    bool ReadProperties(const QList<QDomElement> &Elements) override
    {
        auto *propcon = dynamic_cast<TPropCon *>(KernelObject->propertyContainer().get());
        // Needs a list with at least one element and reads the first alone. The document is a
        // handle to the one that owns the element, not a copy of its content.
        QDomDocument doc = Elements.first().ownerDocument();
        return propcon && SUCCEEDED(propcon->loadFromXML(doc, Elements.first(), SubstPathManager().get()));
    }
};

// Set by main to a local of its own before the benchmarks run; not owned here.
QTemporaryDir *Folder = nullptr;

// The one file that both stages share: BM_SaveProject writes it and BM_OpenProject reads it.
QString FilePath() { return Folder->filePath(QStringLiteral("bench.xml")); }

// An element ends either in a closing tag or in "/>", so adding the two counts gives the number of
// elements without parsing. For <a><b/></a> that is 1 + 1 = 2.
qint64 CountElements(const QString &Path)
{
    QFile f(Path);
    f.open(QIODevice::ReadOnly);
    const QByteArray data = f.readAll();
    return data.count("</") + data.count("/>");
}

// Needs a project with its application attached, because the settings at the end reach the
// property container through the application's kernel.
void Fill(TMRProject_ &Project)
{
    for (int c = 0; c < 100; ++c) {
        // Add returns the position of the new category, and the subcategories are added to the
        // item fetched from there: 100 categories of 100 make the 10,000.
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
    // Puts the settings into the kernel's property container, from where WriteProperties of the
    // host takes them into the file. Without this step the container would go into the file
    // without them.
    if (ComPtr<IPropCon> propcon = Project.Application()->Kernel()->propertyContainer())
        Project.Settings()->SaveToPropCon(propcon.get());
}

void BM_SaveProject(benchmark::State &State)
{
    TBenchHost host;
    TMRProject_ project;
    // The host comes before Open and Fill, as Fill calls Project.Application().
    project.AttachApplication(&host);
    project.Open(QString());
    Fill(project);
    for (auto _ : State) {
        QElapsedTimer timer;
        timer.start();
        if (!project.SaveAs(FilePath()))
            State.SkipWithError("save failed");
        // The time is taken before the file's size is asked for and its elements are counted, so
        // the rates cover the save alone. The framework's own time for the iteration includes
        // these steps too.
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
        // Host and project are new in each iteration and made before the timer starts, so nothing
        // loaded earlier can shorten the open.
        TBenchHost host;
        TMRProject_ project;
        project.AttachApplication(&host);
        QElapsedTimer timer;
        timer.start();
        // Opening has two stages and the timer spans both: Open, then LoadDataAndWindows, whose
        // result decides whether the run counts as failed.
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

// The order of registration is the order of running, and the open needs the file that the save
// leaves behind. With a filter that picks the open alone there is no file, since the folder is new
// in every run.
BENCHMARK(BM_SaveProject)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenProject)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- Whole projects through the application object

constexpr int kSources = 150, kLayers = 200, kExpressions = 60000;

// Without an attribute the first element of that tag is returned, and a null element if there is
// none. Calls can be nested, because a null element just yields another null one. The result is a
// handle into the document, so changes made through it change the document.
QDomElement FirstChild(const QDomElement &Parent, const QString &Tag, const QString &Attribute = {},
                       const QString &Value = {})
{
    for (QDomElement e = Parent.firstChildElement(Tag); !e.isNull(); e = e.nextSiblingElement(Tag))
        if (Attribute.isEmpty() || e.attribute(Attribute) == Value)
            return e;
    return {};
}

// The fixture's project grown to kSources shapefile folders (copies of its areas; the first folders hold a second
// copy as the table "areas_b") and a first window of kLayers layers: every table of every folder once.
void GrowToManyLayers(const TProjectFixture &Fixture, int kSources = ::kSources, int kLayers = ::kLayers)
{
    const QString shp = Fixture.ShapeFolder();
    QDir dir(Fixture.Folder());
    // Listed before the loop, because the first round copies files into this same folder. A later
    // listing would pick up the "areas_b" copies as well.
    const QStringList files = QDir(shp).entryList(QDir::Files);
    // The fixture's own four layers and the 149 copies leave 47 layers to the second tables.
    const auto hasSecond = [&](int Source) { return Source < kLayers - 4 - (kSources - 1); };
    // Source 0 is the fixture's own folder and is not copied. The sources with a second table are
    // those below 200 - 4 - 149 = 47, so 0 to 46; with 300 sources and 400 layers it would be 0 to
    // 96.
    for (int i = 0; i < kSources; ++i) {
        const QString target = i ? Fixture.Folder() + QStringLiteral("/shp%1").arg(i) : shp;
        dir.mkpath(target);
        for (const QString &f : files) {
            if (i)
                QFile::copy(shp + QLatin1Char('/') + f, target + QLatin1Char('/') + f);
            if (hasSecond(i))
                QFile::copy(shp + QLatin1Char('/') + f,
                            target + QLatin1Char('/') + QString(f).replace(QStringLiteral("areas"), QStringLiteral("areas_b")));
        }
    }
    QFile file(Fixture.ProjectFile());
    file.open(QIODevice::ReadOnly);
    QDomDocument doc;
    doc.setContent(file.readAll());
    file.close();
    const QDomElement root = doc.documentElement();
    const QDomElement tree = FirstChild(root, QStringLiteral("DataTree"));
    // A source appears twice in the file: as an item under the project's item in the tree, and as
    // an entry in the list beside it. Both get a clone for every new source, under the same name.
    QDomElement project = FirstChild(tree, QStringLiteral("DataItem"));
    QDomElement list = FirstChild(tree, QStringLiteral("DataList"));
    const QString base = QString::fromLatin1(TProjectFixture::ShapeDatabase);
    const QDomElement item = FirstChild(project, QStringLiteral("DataItem"), QStringLiteral("Name"), base);
    const QDomElement entry = FirstChild(list, QStringLiteral("Entry"), QStringLiteral("Name"), base);
    // Clones the first table of the item and of its entry and renames the clones, so tree and list
    // both know "areas_b". The files of that name were made by the copying above.
    const auto addSecond = [&](QDomElement Item, QDomElement Entry) {
        QDomElement table = FirstChild(Item, QStringLiteral("DataItem")).cloneNode(true).toElement();
        table.setAttribute(QStringLiteral("Name"), QStringLiteral("areas_b"));
        Item.appendChild(table);
        QDomElement listed = FirstChild(Entry, QStringLiteral("Table")).cloneNode(true).toElement();
        listed.setAttribute(QStringLiteral("Name"), QStringLiteral("areas_b"));
        Entry.appendChild(listed);
    };
    // Starts at 1, as source 0 is in the file already.
    for (int i = 1; i < kSources; ++i) {
        const QString name = base + QString::number(i);
        QDomElement newItem = item.cloneNode(true).toElement();
        newItem.setAttribute(QStringLiteral("Name"), name);
        project.appendChild(newItem);
        QDomElement newEntry = entry.cloneNode(true).toElement();
        newEntry.setAttribute(QStringLiteral("Name"), name);
        newEntry.setAttribute(QStringLiteral("Caption"), name);
        // The path must lead to a folder made above, so the base name followed by the number has
        // to equal "shp1", "shp2" and so on.
        newEntry.setAttribute(QStringLiteral("ItemPath"), QStringLiteral("%_ProjectFolder%/") + name);
        list.appendChild(newEntry);
        if (hasSecond(i))
            addSecond(newItem, newEntry);
    }
    // Source 0 comes after the loop on purpose: its item and entry are the templates for the
    // clones. Given its second table earlier, it would pass "areas_b" on to every source, and
    // those handled by addSecond would have it twice.
    if (hasSecond(0))
        addSecond(item, entry);
    const QDomElement window = FirstChild(FirstChild(root, QStringLiteral("MapWindows")), QStringLiteral("MapWindow"),
                                          QStringLiteral("ID"), QString::number(TProjectFixture::FirstWindowID));
    QDomElement legend = FirstChild(window, QStringLiteral("MapLegend"));
    const QDomElement areas = FirstChild(legend, QStringLiteral("MapLegendItem"), QStringLiteral("Parent"), base);
    // The layers already in the legend count towards the total, so the loop below adds just the
    // difference.
    int layers = 0;
    for (QDomElement e = legend.firstChildElement(QStringLiteral("MapLegendItem")); !e.isNull();
         e = e.nextSiblingElement(QStringLiteral("MapLegendItem")))
        ++layers;
    // With four layers present, i runs from 1 to 196. Up to 149 the layer shows "areas" of source
    // i; from 150 on it starts again at source 0 with "areas_b", and 196 ends at source 46. These
    // are just the sources for which hasSecond is true, so no layer refers to a table that was not
    // made.
    for (int i = 1; layers < kLayers; ++i, ++layers) {
        QDomElement layer = areas.cloneNode(true).toElement();
        const int source = i % kSources;
        layer.setAttribute(QStringLiteral("Parent"), source ? base + QString::number(source) : base);
        if (i >= kSources)
            layer.setAttribute(QStringLiteral("Data"), QStringLiteral("areas_b"));
        layer.setAttribute(QStringLiteral("Description"), QStringLiteral("areas %1").arg(i));
        legend.appendChild(layer);
    }
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(doc.toByteArray(1));
}

// The saved file's lines in order, without the tables' cache IDs (numbered anew in every session): the program
// writes its map windows last first, so a file and its reload's save list the windows in turn.
QList<QByteArray> SavedLines(const QString &Path)
{
    QFile f(Path);
    f.open(QIODevice::ReadOnly);
    QList<QByteArray> lines;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (!line.contains("<TableID "))
            lines.append(line);
    // Sorting makes the comparison independent of the order of the windows. It compares which
    // lines there are and how often, not where they stand.
    std::sort(lines.begin(), lines.end());
    return lines;
}

double Seconds(std::chrono::steady_clock::time_point Start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

// Opens the file as the program does (the posted request the idle passes complete); the seconds it took.
double OpenInProgram(TMirel32_ &App, const QString &Path)
{
    // PostOpenProject only posts the request. processEvents delivers it and the idle passes do the
    // rest, three at most, fewer when a pass reports that it is done. The clock runs over all of
    // these steps.
    const auto start = std::chrono::steady_clock::now();
    App.PostOpenProject(Path, false);
    QCoreApplication::processEvents();
    for (int pass = 0; pass < 3; ++pass) {
        bool done = false;
        App.ApplicationIdle(done);
        if (done)
            break;
    }
    return Seconds(start);
}

// Ok turns false if there is no project or the save fails; the seconds are returned in either
// case, so the caller has to look at Ok.
double SaveInProgram(TMirel32_ &App, const QString &Path, bool &Ok)
{
    const auto start = std::chrono::steady_clock::now();
    Ok = App.Project && App.Project->SaveAs(Path);
    return Seconds(start);
}

// The size of each section of a saved file (each child of its root element, with the blanks before it), by its
// element name.
std::map<QString, qint64> SectionBytes(const QString &Path)
{
    QFile f(Path);
    f.open(QIODevice::ReadOnly);
    QXmlStreamReader reader(&f);
    std::map<QString, qint64> sizes;
    // The root has depth 1 and a section depth 2. In <P><A><B/></A></P> the start of A raises the
    // depth to 2 and sets the start, B goes to 3 and back, and the end of A finds 2 again and
    // books the size.
    int depth = 0;
    qint64 last = 0, start = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        // The depth rises in the condition itself, so it is counted for every start element,
        // whether or not it is a section. The other branch lowers it in the same way for every end
        // element.
        if (token == QXmlStreamReader::StartElement && ++depth == 2)
            start = last;
        else if (token == QXmlStreamReader::EndElement && depth-- == 2)
            sizes[reader.name().toString()] += reader.characterOffset() - start;
        last = reader.characterOffset();
    }
    return sizes;
}

// The seconds of the parts of one save or open (see TMRProject_::PartTimed), summed by part: on the clock and on
// the processor.
struct TPartTime {
    // Both in seconds.
    double Wall = 0, Cpu = 0;
};
using TPartSeconds = std::map<QString, TPartTime>;

double ThreadCpuSeconds()
{
    // Counts the calling thread alone: time spent waiting, or work done by other threads, does not
    // show up here.
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// One line per part: its bytes (a section's, or the file's for the stages of the file as a whole), its
// milliseconds and MB/s each way on the clock, and its MB/s on the processor (this thread's time: what the
// machine's load does not change); then what the program spent outside the parts, and the whole.
void PrintParts(const char *Title, const QString &Path, const TPartSeconds &Write, const TPartSeconds &Read,
                TPartTime WriteTotal, TPartTime ReadTotal)
{
    const std::map<QString, qint64> sizes = SectionBytes(Path);
    const qint64 fileSize = QFileInfo(Path).size();
    // Collects the names from both directions, so that a part timed only while writing or only
    // while reading still gets its line, with zeros on the other side.
    std::map<QString, int> parts;
    for (const auto &[name, time] : Write)
        parts[name] = 0;
    for (const auto &[name, time] : Read)
        parts[name] = 0;
    std::printf("%s: each part of one save and one open (goal: >= 20 MB/s each way for every section)\n", Title);
    std::printf("  %-50s %9s | %8s %8s %8s | %8s %8s %8s\n", "part", "bytes", "write ms", "MB/s", "cpu MB/s",
                "read ms", "MB/s", "cpu MB/s");
    // A part without any measured time gives a rate of 0 and no division by zero.
    const auto rate = [](qint64 Bytes, double Seconds) { return Seconds > 0 ? Bytes / 1e6 / Seconds : 0.0; };
    TPartTime writeSum, readSum;
    const auto line = [&](const QString &Name, qint64 Bytes, TPartTime W, TPartTime R) {
        std::printf("  %-50s %9lld | %8.1f %8.1f %8.1f | %8.1f %8.1f %8.1f\n", Name.left(50).toLocal8Bit().constData(),
                    static_cast<long long>(Bytes), W.Wall * 1e3, rate(Bytes, W.Wall), rate(Bytes, W.Cpu),
                    R.Wall * 1e3, rate(Bytes, R.Wall), rate(Bytes, R.Cpu));
    };
    for (const auto &[name, unused] : parts) {
        qint64 bytes = 0;
        // The first letter tells the two kinds of part apart. A lower-case name such as "serialise
        // and write" is a stage of the whole file and gets the file's size. Others are section
        // names, joined by "+" where one part covers several: "Expressions1+Expressions2" gets the
        // sum of both, and a section not in the file adds 0.
        if (name.at(0).isLower()) {
            bytes = fileSize;
        } else {
            for (const QString &section : name.split(QLatin1Char('+'))) {
                const auto found = sizes.find(section);
                bytes += found == sizes.end() ? 0 : found->second;
            }
        }
        const auto w = Write.find(name);
        const auto r = Read.find(name);
        const TPartTime wt = w == Write.end() ? TPartTime() : w->second;
        const TPartTime rt = r == Read.end() ? TPartTime() : r->second;
        writeSum.Wall += wt.Wall;
        writeSum.Cpu += wt.Cpu;
        readSum.Wall += rt.Wall;
        readSum.Cpu += rt.Cpu;
        line(name, bytes, wt, rt);
    }
    // What is left of the totals once the parts are taken off. The totals must therefore be
    // measured around the very same save and open as the parts.
    line(QStringLiteral("(the program's own steps around the parts)"), fileSize,
         {WriteTotal.Wall - writeSum.Wall, WriteTotal.Cpu - writeSum.Cpu},
         {ReadTotal.Wall - readSum.Wall, ReadTotal.Cpu - readSum.Cpu});
    line(QStringLiteral("(whole file)"), fileSize, WriteTotal, ReadTotal);
    std::fflush(stdout);
}

// Copies subfolders by calling itself. QFile::copy does not overwrite, so files that are already
// in the target stay as they are.
void CopyFolder(const QString &From, const QString &To)
{
    QDir().mkpath(To);
    const QDir from(From);
    for (const QFileInfo &info : from.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString target = To + QLatin1Char('/') + info.fileName();
        if (info.isDir())
            CopyFolder(info.filePath(), target);
        else
            QFile::copy(info.filePath(), target);
    }
}

// Kind 0: the project of many layers; 1: the project of many expressions.
void BM_WholeProject(benchmark::State &State)
{
    const bool layers = State.range(0) == 0;
    TBenchApplication bench;
    TProjectFixture fixture(bench.Dir.filePath(QStringLiteral("project")));
    fixture.Build();
    // Changes the project file on the disk, so it has to come before the program opens it.
    if (layers)
        GrowToManyLayers(fixture);
    TMirel32_ *app = &bench.Start();
    bench.Idle(3);
    OpenInProgram(*app, fixture.ProjectFile());
    if (!layers) {
        // The expressions are added to the open project in memory and reach a file with the first
        // save below.
        for (int i = 0; i < kExpressions; ++i)
            app->Project->Expressions1()->Add(QStringLiteral("expr%1").arg(i),
                                              QStringLiteral("[AREA] * %1 + [LEN] / (%2 - [CNT])").arg(i).arg(i + 1),
                                              QStringLiteral("Expression number %1 of the project").arg(i));
    }
    // The fixture's file written by the program once, so that the measured file is one the program wrote.
    const QString first = bench.Dir.filePath(QStringLiteral("project/first.xml"));
    const QString second = bench.Dir.filePath(QStringLiteral("project/second.xml"));
    bool ok = false;
    SaveInProgram(*app, first, ok);
    // MIREL_BENCH_KEEP_PROJECT names a folder that gets a copy of the project's folder (the file as the program
    // wrote it and its data), to grow larger projects from for the program itself.
    if (const QString keep = qEnvironmentVariable("MIREL_BENCH_KEEP_PROJECT"); !keep.isEmpty() && layers)
        CopyFolder(fixture.Folder(), keep);
    double write = 0, read = 0;
    bool equal = false;
    // The pointer decides where the timings go: to the map it points to, or nowhere while it is
    // null. That keeps the reopening and the extra saves out of the figures.
    TPartSeconds writeParts, readParts, *parts = nullptr;
    TPartTime writeTotal, readTotal;
    // The hook is static and refers to a local of this function, so it has to be cleared before
    // the function returns, as is done after the loop.
    TMRProject_::PartTimed = [&parts](const QString &Part, double Seconds, double CpuSeconds) {
        if (parts) {
            (*parts)[Part].Wall += Seconds;
            (*parts)[Part].Cpu += CpuSeconds;
        }
    };
    const auto reopen = [&](const QString &Path) {
        app->Project->SetChanged(false);
        app->CloseCurrentProject();
        // Objects released with deleteLater are destroyed by this call. Without it they could live
        // on into the next open, as no event loop runs here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return OpenInProgram(*app, Path);
    };
    for (auto _ : State) {
        // Starts from a project read from a file, so the save that follows writes what was loaded
        // and not what was built in memory.
        reopen(first);
        bool saved = false;
        writeParts.clear();
        parts = &writeParts;
        // The processor time is a running count, so a part's share is the difference of two
        // readings; the variable is used again for the open.
        double cpu = ThreadCpuSeconds();
        write = SaveInProgram(*app, second, saved);
        writeTotal = {write, ThreadCpuSeconds() - cpu};
        ok = ok && saved;
        // Closing the project is not part of the open.
        app->Project->SetChanged(false);
        app->CloseCurrentProject();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        readParts.clear();
        parts = &readParts;
        cpu = ThreadCpuSeconds();
        read = OpenInProgram(*app, second);
        readTotal = {read, ThreadCpuSeconds() - cpu};
        // Must happen before the next save, whose parts would otherwise be added to the times of
        // the open.
        parts = nullptr;
        // Overwrites the first file with the project as it came back from the second. If nothing
        // was lost or changed by the reload, both files hold the same lines.
        SaveInProgram(*app, first, saved);
        ok = ok && saved;
        equal = SavedLines(first) == SavedLines(second);
    }
    TMRProject_::PartTimed = nullptr;
    if (!ok)
        State.SkipWithError("save failed");
    PrintParts(layers ? "200 layers over 150 sources" : "60,000 expressions", second, writeParts, readParts,
               writeTotal, readTotal);
    const double mb = QFileInfo(second).size() / 1e6;
    State.counters["MB"] = mb;
    State.counters["write_MB/s"] = mb / write;
    State.counters["read_MB/s"] = mb / read;
    // FindByID may find no window, and the counter then shows 0 layers.
    TMapWindow_ *window = app->MapWindows->FindByID(TProjectFixture::FirstWindowID);
    State.counters["layers"] = window ? window->Legend->Count() : 0;
    State.counters["sources"] = app->DataCollection() ? app->DataCollection()->count() : 0;
    State.counters["expressions"] = app->Project->Expressions1()->Count();
    State.counters["reload_equal"] = equal ? 1 : 0;
    State.SetLabel(QStringLiteral("%1: write %2 MB/s, read %3 MB/s (goal: >= 20 MB/s each way)")
                       .arg(layers ? QStringLiteral("200 layers over 150 sources")
                                   : QStringLiteral("60,000 expressions"))
                       .arg(mb / write, 0, 'f', 1)
                       .arg(mb / read, 0, 'f', 1)
                       .toStdString());
    app->Project->SetChanged(false);
    app->CloseCurrentProject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// One iteration each, since an iteration already holds a full cycle of opening, saving, opening
// again and saving.
BENCHMARK(BM_WholeProject)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- How each writer grows with the project: the project of layers, with expressions and categories, at 1x, 2x
// and 4x its size; each section's time on the processor (the least of three saves) and its ratio to 1x.

struct TScaledTimes {
    // Both maps use the printed names as keys, so that a writer's time and size can be put
    // together.
    std::map<QString, double> Cpu; // seconds by writer
    std::map<QString, qint64> Bytes;
};

// Starts the program afresh for each size, so that no size works on what another left behind.
// Factor 2 means 300 sources, 400 layers, 30,000 expressions and 50 categories of 100.
TScaledTimes TimeWritersAt(int Factor)
{
    TBenchApplication bench;
    TProjectFixture fixture(bench.Dir.filePath(QStringLiteral("project")));
    fixture.Build();
    GrowToManyLayers(fixture, kSources * Factor, kLayers * Factor);
    TMirel32_ *app = &bench.Start();
    bench.Idle(3);
    OpenInProgram(*app, fixture.ProjectFile());
    TMRProject_ *project = app->Project;
    for (int i = 0; i < 15000 * Factor; ++i)
        project->Expressions1()->Add(QStringLiteral("expr%1").arg(i),
                                     QStringLiteral("[AREA] * %1 + [LEN] / (%2 - [CNT])").arg(i).arg(i + 1),
                                     QStringLiteral("Expression number %1 of the project").arg(i));
    for (int c = 0; c < 25 * Factor; ++c) {
        const int index = project->Categories()->Add(QStringLiteral("Category %1").arg(c));
        TSubcategories_ *cat = project->Categories()->GetItem(index);
        for (int s = 0; s < 100; ++s)
            cat->AddSubcategory(s % 4, QStringLiteral("Subcategory %1.%2").arg(c).arg(s),
                                QStringLiteral("table_%1").arg(s));
    }
    const QString path = bench.Dir.filePath(QStringLiteral("project/scaled.xml"));
    TScaledTimes times;
    std::map<QString, double> lap;
    // Set after the project was opened and filled, so it sees the saves alone. It refers to the
    // local lap and is cleared below, before lap goes out of scope.
    TMRProject_::PartTimed = [&lap](const QString &Part, double, double CpuSeconds) { lap[Part] += CpuSeconds; };
    // From the name under which the project reports a part to the name printed. A key that does
    // not match a reported part is no error: its time simply comes out as 0.
    const std::map<QString, QString> writers{{QStringLiteral("Expressions1+Expressions2"), QStringLiteral("expressions")},
                                             {QStringLiteral("Categories"), QStringLiteral("categories")},
                                             {QStringLiteral("DataTree"), QStringLiteral("data tree")},
                                             {QStringLiteral("MapWindows"), QStringLiteral("windows (with legends)")},
                                             {QStringLiteral("serialise and write"), QStringLiteral("whole file: text and write")}};
    TMapWindow_ *window = app->MapWindows->FindByID(TProjectFixture::FirstWindowID);
    for (int round = 0; round < 3; ++round) {
        // The hook adds up, so without clearing, the second and third round would include the
        // earlier ones.
        lap.clear();
        bool ok = false;
        SaveInProgram(*app, path, ok);
        for (const auto &[part, name] : writers) {
            // The first round sets the time and the later ones lower it. Taking the minimum from
            // the start would compare with the 0 of a new map entry and leave it at 0.
            const double cpu = lap[part];
            times.Cpu[name] = round ? std::min(times.Cpu[name], cpu) : cpu;
        }
        // The legend of the first window alone (the window of all the layers), into a document of its own.
        if (window) {
            QDomDocument doc;
            QDomElement root = doc.appendChild(doc.createElement(QStringLiteral("MapWindow"))).toElement();
            TXmlSplices splices(1);
            // In force while the legend is saved; the same splices then go to XMLDocumentBytes
            // together with the document. The time is read before that call, so turning the legend
            // into text is not part of it.
            const TXmlSplices::TScope scope(&splices);
            const double start = ThreadCpuSeconds();
            window->Legend->SaveToXML(doc, root);
            const double cpu = ThreadCpuSeconds() - start;
            times.Cpu[QStringLiteral("legend")] = round ? std::min(times.Cpu[QStringLiteral("legend")], cpu) : cpu;
            if (!round)
                times.Bytes[QStringLiteral("legend")] = XMLDocumentBytes(doc, 1, &splices).size();
        }
    }
    TMRProject_::PartTimed = nullptr;
    // The file is the one of the last round; it is measured after the timing is over.
    const std::map<QString, qint64> sizes = SectionBytes(path);
    const auto bytesOf = [&](const QString &Section) {
        const auto found = sizes.find(Section);
        return found == sizes.end() ? qint64(0) : found->second;
    };
    times.Bytes[QStringLiteral("expressions")] = bytesOf(QStringLiteral("Expressions1"));
    times.Bytes[QStringLiteral("categories")] = bytesOf(QStringLiteral("Categories"));
    times.Bytes[QStringLiteral("data tree")] = bytesOf(QStringLiteral("DataTree"));
    times.Bytes[QStringLiteral("windows (with legends)")] = bytesOf(QStringLiteral("MapWindows"));
    times.Bytes[QStringLiteral("whole file: text and write")] = QFileInfo(path).size();
    app->Project->SetChanged(false);
    app->CloseCurrentProject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return times;
}

void BM_WriterScaling(benchmark::State &State)
{
    std::vector<TScaledTimes> runs;
    for (auto _ : State)
        for (int factor : {1, 2, 4})
            runs.push_back(TimeWritersAt(factor));
    // The table needs one run for each of the three factors, in the order 1, 2, 4. That holds
    // because the benchmark is registered with a single iteration.
    if (runs.size() != 3)
        return;
    std::printf("Each writer at 1x, 2x and 4x the project (%d layers over %d sources, 15,000 expressions, 25 categories "
                "of 100 at 1x), processor time, the least of three saves (goal: linear, about 2 and 4; a quadratic "
                "step shows as 4 and 16)\n",
                kLayers, kSources);
    std::printf("  %-27s %10s %9s %9s %9s | %6s %6s | %8s\n", "writer", "bytes 1x", "ms 1x", "ms 2x", "ms 4x", "2x/1x",
                "4x/1x", "MB/s 4x");
    for (const auto &[name, cpu] : runs[0].Cpu) {
        // Looks the writer up by its name at the other sizes; one that is missing there counts as
        // 0.
        const double t1 = cpu, t2 = runs[1].Cpu[name], t4 = runs[2].Cpu[name];
        const double ratio2 = t1 > 0 ? t2 / t1 : 0, ratio4 = t1 > 0 ? t4 / t1 : 0;
        // The mark stands at a ratio above 6 at four times the size. Linear growth gives about 4
        // and quadratic 16, so there is room for noise: 2 ms growing to 9 ms is 4.5 and passes,
        // while 2 ms growing to 14 ms is 7 and is marked.
        std::printf("  %-27s %10lld %9.2f %9.2f %9.2f | %6.2f %6.2f | %8.1f%s\n", name.toLocal8Bit().constData(),
                    static_cast<long long>(runs[0].Bytes[name]), t1 * 1e3, t2 * 1e3, t4 * 1e3, ratio2, ratio4,
                    t4 > 0 ? runs[2].Bytes[name] / 1e6 / t4 : 0.0, ratio4 > 6 ? "  <- more than linear" : "");
    }
    std::fflush(stdout);
}

BENCHMARK(BM_WriterScaling)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Gives the run a registry and a runtime folder of its own, which are removed at the end. The
    // variables are set before the application object exists, so that whatever reads them from
    // then on finds these folders.
    QTemporaryDir settings;
    qputenv("MIREL_REGISTRY_DIR", (settings.path() + QStringLiteral("/registry")).toLocal8Bit());
    qputenv("MIREL_RUNTIME_DIR", (settings.path() + QStringLiteral("/runtime")).toLocal8Bit());
    // Runs without a display unless the caller has chosen a platform. QApplication picks its
    // platform when it is constructed, so this cannot come later.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    UseProgramsStyle();
    RegisterOutsideDrawServers();
    QTemporaryDir folder;
    // Has to be set before the benchmarks run, because FilePath and Fill use it unchecked. The
    // folder is a local of main and outlives them.
    Folder = &folder;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
