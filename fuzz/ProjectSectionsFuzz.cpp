// The sections of a project file that the application reads itself, the data tree, the map windows with their
// legends and the attribute windows: any bytes as a project file, opened by a running application as the program
// opens a file, beside the data of the sample project. A project that opens is saved, the saved file opens again and
// saves the same sections again.
//
// A file the program refuses before reading any of it (its XML does not read, or it is no project: no "Project" root
// or no "Commands") goes the program's whole way only once a process: the refusal opens the standard project, which
// costs as much as any open and is the same for every such file. Later ones only have their parse error worded as
// the program's message words it. The sample's data is the small set (no other coordinate systems): the sections'
// readers are under test, not the opening of the data.
#include "app/fMain.h"
#include "app/fSplash.h"
#include "app/uMirel32.h"
#include "automation/uMirel32Auto.h"
#include "foundation/uMirelParams.h"
#include "fuzz/uFuzzApplication.h"
#include "fuzz/uFuzzTarget.h"
#include "outside/uXMLRead.h"
#include "platform/uRegistry.h"
#include "outsidedraw/uOutsideDraw.h"
#include "project/uMRProject.h"
#include "sample/ProjectFixture.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QFile>
#include <QPointer>
#include <QTextStream>

namespace projectsections_fuzz {

TMainF *Main = nullptr;
TMirel32_ *App = nullptr;
QPointer<TSplashF> Splash;

void RunIdle()
{
    bool done = false;
    for (int pass = 0; pass < 3 && !done; ++pass)
        App->ApplicationIdle(done);
}

// Opens the file as the program does: a posted request (load stage 1), then the idle pass that runs stage 2. True
// when the file's project is open and complete afterwards.
bool OpenAsProgram(const QString &Path)
{
    App->PostOpenProject(Path, false);
    QCoreApplication::processEvents();
    RunIdle();
    return App->Project && !App->Loading && !App->ProjectOpenPending && !App->LoadStage2Pending &&
           App->Project->FileName == Path;
}

QString Text(const QDomNode &Node)
{
    QString text;
    QTextStream stream(&text);
    Node.save(stream, 1);
    return text;
}

// The sections the application writes, as text. The map windows are written from the last to the first and so
// come back in the reverse order after each open; they are compared as a set. A layer's "TableID" is the number
// the data manager gave its table in this process (each open numbers anew); it is left out.
QString Sections(const QString &Path)
{
    QFile file(Path);
    FUZZ_CHECK(file.open(QIODevice::ReadOnly));
    QDomDocument doc;
    FUZZ_CHECK(bool(doc.setContent(file.readAll())));
    for (QDomNodeList ids = doc.elementsByTagName(QStringLiteral("TableID")); !ids.isEmpty();
         ids = doc.elementsByTagName(QStringLiteral("TableID")))
        ids.item(0).parentNode().removeChild(ids.item(0));
    QString text;
    for (const QString &name : {QStringLiteral("DataTree"), QStringLiteral("DBWindows")}) {
        const QDomNodeList list = doc.elementsByTagName(name);
        for (int i = 0; i < list.count(); ++i)
            text += Text(list.item(i));
    }
    const QDomNodeList windows = doc.elementsByTagName(QStringLiteral("MapWindows"));
    for (int i = 0; i < windows.count(); ++i) {
        QStringList each;
        for (QDomNode n = windows.item(i).firstChild(); !n.isNull(); n = n.nextSibling())
            each << Text(n);
        each.sort();
        text += QStringLiteral("<MapWindows>") + each.join(QString()) + QStringLiteral("</MapWindows>");
    }
    return text;
}

void Setup()
{
    RegisterOutsideDrawServers();
    TFuzzApplication::UseSmallMapControls();
    // The sample's data beside the inputs: a seed made from the sample project opens them live.
    TProjectFixture sample(FuzzFolder(), 4, false);
    sample.WriteData();
    Main = new TMainF;
    Splash = new TSplashF;
    ComPtr<TMirel32> automation(new TMirel32);
    auto params = std::make_unique<TMirelParams_>(QStringLiteral("mirel32 /readPosition 0 /bmpSize 1 /splash 0 _newProject"), QStringLiteral("mirel32"));
    App = new TMirel32_(Main, std::move(params), Splash, ComPtr<IDispatch>(automation));
    automation->SetApplication(App);
    TFuzzApplication::ShrinkMainWindow(Main);
    RunIdle();
}

void Run(const QByteArray &Input)
{
    if (Input.size() > 1 << 20 || !App)
        return;
    QDomDocument doc;
    QString error;
    int line = 0, column = 0;
    const bool readable = ReadXMLDocument(doc, Input, &error, &line, &column);
    if (!readable)
        FUZZ_CHECK(!XMLParseErrorText(Input, error, line, column).isEmpty());
    const bool project = readable && doc.documentElement().tagName() == QLatin1String("Project") &&
                         !doc.elementsByTagName(QStringLiteral("Commands")).isEmpty();
    static bool refusedOnce = false;
    if (!project && std::exchange(refusedOnce, true))
        return;
    // The settings the program keeps in the registry are written once for the input, not at every key it closes.
    TRegistryWriteBatch settings;
    struct TEnd {
        ~TEnd() { TFuzzApplication::EndInput(App); }
    } end;
    const QString input = WriteFuzzFile(QStringLiteral("sections.xml"), Input);
    const bool opened = OpenAsProgram(input);
    FUZZ_CHECK(project || !opened);
    if (!opened)
        return;
    const QString first = FuzzFolder() + QStringLiteral("/sections-saved1.xml");
    const QString reopened = FuzzFolder() + QStringLiteral("/sections-reopened.xml");
    const QString second = FuzzFolder() + QStringLiteral("/sections-saved2.xml");
    FUZZ_CHECK(App->Project->SaveAs(first));
    QFile::remove(reopened);
    FUZZ_CHECK(QFile::copy(first, reopened));
    FUZZ_CHECK(OpenAsProgram(reopened));
    FUZZ_CHECK(App->Project->SaveAs(second));
    FUZZ_CHECK(Sections(first) == Sections(second));
}

void Teardown()
{
    delete App;
    App = nullptr;
    delete Splash.data();
    delete Main;
    Main = nullptr;
    TMapWindowF::ControlOverride = nullptr;
}

} // namespace projectsections_fuzz

extern const TFuzzTarget FuzzProjectSections{"projectsections", projectsections_fuzz::Setup, projectsections_fuzz::Run, projectsections_fuzz::Teardown};
