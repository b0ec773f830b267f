// The project's calls into the application's command registry and its closing calls.
#include "ProjectTestSupport.h"

#include "foundation/uActions.h"
#include "project/uMRProject.h"

#include <QDomDocument>

namespace {

// Stands in for the application: it has its own command registry, loaded from a small standard
// document, and logs closing calls in Calls so that a test can compare their order.
class TLifeHost : public TTestProjectHost {
public:
    QDomDocument Std;
    TActions_ Registry;
    // Not owned here. A test points it at the project it allocates, and ProjectFreed sets it back
    // to null.
    TMRProject_ *Current = nullptr;

    TLifeHost()
    {
        Std.setContent(QByteArrayLiteral("<Project><Commands/><Actions>"
                                         "<Action Name=\"open\" Command=\"openProject\" ShortCut=\"Ctrl+O\"/>"
                                         "</Actions></Project>"));
        // The action nodes come out of Std, so the document has to be parsed before this call.
        Registry.LoadFromNodeList(Std.elementsByTagName(QStringLiteral("Action")));
    }
    QDomDocument *StandardDocument() override { return &Std; }
    ComPtr<IMRLanguageManager> LanguageManager() override { return {}; }
    TActions_ *Actions() override { return &Registry; }
    void SetProjectClosing(bool Value) override { Calls << QStringLiteral("SetProjectClosing(%1)").arg(Value); }
    void ReleaseMemoryManagerState() override { Calls << QStringLiteral("ReleaseMemoryManagerState"); }
    void ClearCategoriesTree() override { Calls << QStringLiteral("ClearCategoriesTree"); }
    void ProjectFreed(TMRProject_ *Project) override
    {
        Calls << QStringLiteral("ProjectFreed");
        // Only the tracked project clears the pointer; the end of another one leaves Current as it
        // was.
        if (Project == Current)
            Current = nullptr;
    }
};

class ProjectLifeTest : public ProjectTest { };

} // namespace

TEST_F(ProjectLifeTest, OpenAppliesTheUserShortcutsAndResetRestoresTheStandardOnes)
{
    const int standard = TextToShortCut(QStringLiteral("Ctrl+O"));
    const int mine = TextToShortCut(QStringLiteral("Ctrl+Shift+O"));
    ASSERT_NE(standard, 0);
    // Stored before the project opens, under a subkey named after the action, so that the user
    // shortcut is there when it is applied.
    WriteValues(USERCHANGEDACTIONS_KEY + QStringLiteral("\\open"), [&](TRegistry &reg) {
        reg.WriteInteger(QStringLiteral("Flag"), 1);
        reg.WriteInteger(QStringLiteral("ShortCut"), mine);
    });
    TLifeHost host;
    TAction_ *open = host.Registry.FindAction(QStringLiteral("open"));
    ASSERT_NE(open, nullptr);
    ASSERT_EQ(open->ShortCut, standard);

    // Declared after the host, so the project is destroyed first and can still call into it.
    auto project = std::make_unique<TMRProject_>();
    project->AttachApplication(&host);
    ASSERT_TRUE(project->Open(QString()));
    EXPECT_EQ(open->ShortCut, mine);

    project->ResetShortcuts();
    EXPECT_EQ(open->ShortCut, standard);
}

TEST_F(ProjectLifeTest, CloseProjectMarksTheCloseThenTheDestructorCallsTheApplication)
{
    TLifeHost host;
    // The test never deletes this object: closing it must lead to its destructor, seen by
    // ProjectFreed clearing Current.
    host.Current = new TMRProject_();
    host.Current->AttachApplication(&host);
    // Drops anything logged while attaching, so the comparison below covers only the closing
    // calls.
    host.Calls.clear();
    host.Current->CloseProject();
    EXPECT_EQ(host.Current, nullptr);
    EXPECT_EQ(host.Calls, (QStringList{QStringLiteral("SetProjectClosing(1)"),
                                       QStringLiteral("ReleaseMemoryManagerState"),
                                       QStringLiteral("ClearCategoriesTree"), QStringLiteral("ProjectFreed")}));
}
