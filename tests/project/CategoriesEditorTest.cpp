// The categories editor: insertion places, moves at the edges, deletion, XML import and export, OK and Cancel.
#include "ProjectTestSupport.h"

#include "outside/uMRCoClasses.h"
#include "platform/uProgramInfo.h"
#include "project/fCategories.h"
#include "project/uMRProject.h"
#include "projectdef/uProjectDef.h"
#include "support/ModalScript.h"
#include "support/TestUi.h"

#include <QAction>
#include <QFile>
#include <QTemporaryDir>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QWidgetAction>

namespace {

// Counts the notices that the project's categories were replaced, which tells OK (one) from Cancel
// (none).
struct TEditorHost : TTestProjectHost {
    int Replaced = 0;
    void CategoriesReplaced() override { ++Replaced; }
};

// Triggers an action of the dialog by object name. It checks the enabled state first because
// trigger() on a disabled action does nothing, and the test would then go on as if the step had
// run. The ASSERT macros leave just this helper, not the handler that called it.
void Trigger(QDialog &Form, const char *Name)
{
    auto *action = Form.findChild<QAction *>(QString::fromUtf8(Name));
    ASSERT_NE(action, nullptr) << Name;
    ASSERT_TRUE(action->isEnabled()) << Name;
    action->trigger();
}

QTreeWidget *Tree(QDialog &Form)
{
    return findControl<QTreeWidget>(Form, "tvCat");
}

// Writes the tree on one line so that order and nesting can be compared at once: the categories of
// the fixture give "A() B(b1) C()". An empty category keeps its brackets.
QString Names(const TCategories_ &Categories)
{
    QStringList out;
    for (int c = 0; c < Categories.Count(); ++c) {
        QStringList subs;
        for (int s = 0; s < Categories.GetItem(c)->Count(); ++s)
            subs << Categories.GetItem(c)->GetItem(s)->Name;
        out << Categories.GetItem(c)->Name + QLatin1Char('(') + subs.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    return out.join(QLatin1Char(' '));
}

// Each test starts from the categories A, B and C, with the subcategory b1 of kind 0 and table T1
// in B.
class CategoriesEditorTest : public ProjectTest {
protected:
    TEditorHost Host;
    TCategories_ Project{nullptr};
    void SetUp() override
    {
        ProjectTest::SetUp();
        for (const char *name : {"A", "B", "C"})
            Project.Add(QString::fromUtf8(name));
        Project.GetItem(1)->AddSubcategory(0, QStringLiteral("b1"), QStringLiteral("T1"));
    }
};

} // namespace

TEST_F(CategoriesEditorTest, InsertionPlacesMovesAndDeletionReachTheProjectOnOK)
{
    // EditCategories blocks until its dialog closes, so the answers are queued beforehand. This
    // handler drives the editor; the two added with form() answer the dialogs opened by acAddCat
    // and acAddSubCat, in that order.
    ModalScript script([](QDialog &form) {
        // Checked before an item is made current, when there is nothing to edit.
        EXPECT_FALSE(form.findChild<QAction *>(QStringLiteral("acEdit"))->isEnabled());
        QTreeWidget *tree = Tree(form);
        tree->setCurrentItem(tree->topLevelItem(1));
        // The rows are now A, B, New, C.
        Trigger(form, "acAddCat");           // after B
        EXPECT_EQ(tree->topLevelItem(2)->text(0), QStringLiteral("New"));
        tree->setCurrentItem(tree->topLevelItem(1));
        // With a category current the new subcategory goes to its front, so b1 moves from place 0
        // to place 1.
        Trigger(form, "acAddSubCat");        // first in B
        tree->setCurrentItem(tree->topLevelItem(0));
        // A is the first row, so the move has to leave the order alone.
        Trigger(form, "acMoveUp");           // nothing
        tree->setCurrentItem(tree->topLevelItem(1)->child(1));
        EXPECT_EQ(text(form, "laTable"), QStringLiteral("T1"));
        EXPECT_EQ(text(form, "laLib"), QStringLiteral("???"));
        Trigger(form, "acMoveDown");         // last already: nothing
        // C stands at row 3 because New was put in before it.
        tree->setCurrentItem(tree->topLevelItem(3));
        Trigger(form, "acDelete");           // C, no question
        // After the deletion New is the last of three rows. Moving it to the front gives New, A,
        // B.
        tree->setCurrentItem(tree->topLevelItem(2));
        Trigger(form, "acMoveFirst");
        click(form, "btOK");
    });
    script.form([](QDialog &form) {
        setText(form, "eName", QStringLiteral("New"));
        click(form, "btOK");
    });
    script.form([](QDialog &form) {
        setText(form, "eName", QStringLiteral("b0"));
        setText(form, "eTable", QStringLiteral("T0"));
        click(form, "btOK");
    });
    ASSERT_TRUE(EditCategories(nullptr, &Host, &Project, nullptr));
    EXPECT_EQ(Names(Project).toStdString(), "New() A() B(b0,b1)");
    // One notice for the whole session, not one for each change.
    EXPECT_EQ(Host.Replaced, 1);
    // An empty list shows that deleting C asked nothing.
    EXPECT_TRUE(script.messages().isEmpty());
}

TEST_F(CategoriesEditorTest, XmlImportTwiceDoublesExportAddsExtensionAndCancelKeepsTheProject)
{
    QTemporaryDir dir;
    const QString xml = dir.filePath(QStringLiteral("cats.xml"));
    {
        QFile file(xml);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<Project><Categories><Category Name=\"X\"><Subcategory Name=\"x1\" Table=\"1\"/></Category>"
                   "</Categories></Project>");
    }
    const QString broken = dir.filePath(QStringLiteral("broken.xml"));
    {
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The text ends inside a tag on its second line, which is where the parser's message has
        // to point.
        file.write("<Project><Categories>\n<Category");
    }
    ModalScript script([](QDialog &form) {
        Trigger(form, "acImportXML");
        Trigger(form, "acImportXML");
        Trigger(form, "acImportXML");  // broken
        // The three categories of the project plus one from each good import make 5. A second
        // import of the same file adds its category again instead of merging it, and the broken
        // file adds nothing.
        EXPECT_EQ(Tree(form)->topLevelItemCount(), 5);
        Trigger(form, "acExportXML");
        click(form, "btCancel");
    });
    // The file dialogs take these names in turn: three for the imports, the last for the export.
    // The order must match the triggers above.
    script.file(xml).file(xml).file(broken).file(dir.filePath(QStringLiteral("out")));
    EXPECT_FALSE(EditCategories(nullptr, &Host, &Project, nullptr));
    // The editor works on a copy, so the imported rows vanish with Cancel.
    EXPECT_EQ(Names(Project).toStdString(), "A() B(b1) C()");
    EXPECT_EQ(Host.Replaced, 0);
    // The single message belongs to the broken file; the two good imports and the export stay
    // silent.
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_TRUE(script.messages().at(0).Text.contains(QStringLiteral("line: 2")));

    // The name was given as "out", so the extension was added on export.
    QFile exported(dir.filePath(QStringLiteral("out.xml")));
    ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
    QDomDocument doc;
    ASSERT_TRUE(bool(doc.setContent(exported.readAll())));
    TCategories_ back(nullptr);
    back.LoadFromXML(doc.documentElement().firstChildElement(QStringLiteral("Categories")));
    // The export holds what the editor showed at that moment, including the two imports that
    // Cancel then dropped.
    EXPECT_EQ(Names(back).toStdString(), "A() B(b1) C() X(x1) X(x1)");
}

TEST_F(CategoriesEditorTest, TheProjectDefinitionGivesOneCategoryPerDatabaseAndOnePerKindOfFreeTables)
{
    // A host whose current project can be set and taken away, as acImportDP asks the host for it.
    struct TDefinitionHost : TEditorHost {
        TMRProject_ *Current = nullptr;
        TMRProject_ *GetProject() override { return Current; }
    } host;
    TAttachedProject attached;
    host.Current = &attached.Project;
    attached.Project.ProjectDef = std::make_shared<TProjectDef_>();
    TProjectDef_ &definition = *attached.Project.ProjectDef;
    TDatabaseDef_ *roads = definition.AddDatabase(QStringLiteral("roads*.blk"));
    roads->Description = QStringLiteral("Road network");
    // The first argument is the geometry, one more than the kind of the resulting subcategory: 2
    // gives kind 1, and 1 gives kind 0 for B0003.
    TTableDef_ *lines = roads->AddTable(2, false, QStringLiteral("L0012"));
    lines->Description = QStringLiteral("Motorways");
    lines->Color = 0x0000FF;
    lines->Symbol = 4;
    lines->SymbolLibrary = QStringLiteral("roads.sli");
    // No description is set, so the table name itself becomes the name of the subcategory.
    roads->AddTable(1, false, QStringLiteral("B0003"));
    roads->AddTable(1, true, QStringLiteral("T0001"));      // a text table: no subcategory
    roads->AddTable(9, false, QStringLiteral("other"));     // no geometry of a subcategory
    // Without a description the category takes the file name, as "Road network" takes the
    // description.
    definition.AddDatabase(QStringLiteral("empty.blk"));     // a category without subcategories
    definition.AddFreeTable(3, false, QStringLiteral("parcels"))->Description = QStringLiteral("Parcels");
    // Geometry 6 ends up in the same "Areas" category as geometry 3, which is why the two free
    // tables give one category.
    definition.AddFreeTable(6, false, QStringLiteral("forests"));
    definition.AddFreeTable(1, true, QStringLiteral("labels")); // a point table of texts: skipped
    definition.AddFreeTable(7, false, QStringLiteral("odd"));   // no category for it

    ModalScript script([](QDialog &form) {
        Trigger(form, "acImportDP");
        // Three rows of the fixture and three imported: Road network, empty.blk and Areas.
        EXPECT_EQ(Tree(form)->topLevelItemCount(), 3 + 3);
        click(form, "btOK");
    });
    ASSERT_TRUE(EditCategories(nullptr, &host, &Project, nullptr));
    EXPECT_EQ(Names(Project).toStdString(),
              "A() B(b1) C() Road network(Motorways,B0003) empty.blk() Areas(Parcels,forests)");
    // Index 3 is the first place after A, B and C.
    const TSubcategory_ *motorways = Project.GetItem(3)->GetItem(0);
    EXPECT_EQ(motorways->Kind, 1);
    EXPECT_EQ(motorways->Table, QStringLiteral("L0012"));
    EXPECT_EQ(motorways->Code, 12) << "a numbered table gives its number";
    EXPECT_EQ(motorways->Color, TColor(0x0000FF));
    EXPECT_EQ(motorways->Symbol, 4);
    EXPECT_EQ(motorways->SymbolLibrary, QStringLiteral("roads.sli"));
    EXPECT_EQ(Project.GetItem(3)->GetItem(1)->Kind, 0);
    const TSubcategory_ *parcels = Project.GetItem(5)->GetItem(0);
    EXPECT_EQ(parcels->Kind, 2);
    EXPECT_EQ(parcels->Table, QStringLiteral("parcels"));
    // "parcels" contains no number, so the code keeps its unset value -1.
    EXPECT_EQ(parcels->Code, -1);

    // Without a project nothing is imported.
    host.Current = nullptr;
    // The project now holds the six categories accepted above. The row count is compared with
    // itself before the import, so the check does not depend on that number.
    ModalScript again([](QDialog &form) {
        const int before = Tree(form)->topLevelItemCount();
        Trigger(form, "acImportDP");
        EXPECT_EQ(Tree(form)->topLevelItemCount(), before);
        click(form, "btCancel");
    });
    EXPECT_FALSE(EditCategories(nullptr, &host, &Project, nullptr));
}

// Every caption and hint of the toolbar and of its import menu comes from the language texts of the one language
// chosen: a made-up language whose every text carries a mark shows the mark on all of them, so no caption is
// written into the program and none falls back to another language.
TEST_F(CategoriesEditorTest, ToolbarSpeaksTheOneLanguageOfTheTexts)
{
    QTemporaryDir dir(TestTempFolder() + QStringLiteral("/catlang-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    // The marked language is derived from the program's own English file, so its keys stay in step
    // with the texts the program asks for.
    QFile english(ProgramFolder() + QStringLiteral("/languages/mirel.en"));
    ASSERT_TRUE(english.open(QIODevice::ReadOnly));
    const QString mark = QStringLiteral("[xx] ");
    QStringList marked;
    for (const QString &line : QString::fromUtf8(english.readAll()).split(QLatin1Char('\n'))) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Lines without a key before the equals sign and comment lines are left out. "key=Open"
        // becomes "key=[xx] Open", and trimmed() also removes a carriage return at the end.
        if (!line.startsWith(QLatin1Char('#')) && eq > 0)
            marked << line.left(eq + 1) + mark + line.mid(eq + 1).trimmed();
    }
    const QString fileName = dir.filePath(QStringLiteral("mirel.xx"));
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(marked.join(QLatin1Char('\n')).toUtf8());
    // Closing writes the buffered text to disk before the language manager reads the file.
    file.close();
    ComPtr<IMRLanguageManager> texts = CoMRLanguageManager::Create();
    // English is loaded as well, so a caption that falls back to it appears without the mark and
    // is caught.
    texts->addFromFile(english.fileName(), QStringLiteral("en"));
    texts->addFromFile(fileName, QStringLiteral("xx"));
    texts->setDefaultLanguage(OleVariant(QStringLiteral("xx")));

    QStringList foreign;
    int shown = 0;
    // Capturing by reference is sound because the handler runs within EditCategories, while these
    // locals still exist.
    ModalScript script([&](QDialog &form) {
        auto *toolbar = findControl<QToolBar>(form, "tbCat");
        auto *import = findControl<QToolButton>(form, "tbImport");
        QList<QAction *> actions = toolbar->actions();
        // The entries of the import menu are not among the toolbar's own actions and have to be
        // added.
        actions += import->menu()->actions();
        for (QAction *a : std::as_const(actions)) {
            // Separators have no caption, and a QWidgetAction merely stands for a widget placed in
            // the toolbar. The import button is such a widget, so its text is checked after the
            // loop.
            if (a->isSeparator() || qobject_cast<QWidgetAction *>(a))
                continue;
            ++shown;
            for (const QString &t : {a->text(), a->toolTip()})
                if (!t.startsWith(mark))
                    foreign << a->objectName() + QStringLiteral(": ") + t;
        }
        if (!import->text().startsWith(mark))
            foreign << QStringLiteral("tbImport: ") + import->text();
        click(form, "btCancel");
    });
    EXPECT_FALSE(EditCategories(nullptr, &Host, &Project, texts.get()));
    // The count keeps the test from passing on an empty toolbar. It has to change when an action
    // with a caption is added or removed.
    EXPECT_EQ(shown, 13);
    // Comparing the list instead of a flag names the offending captions in the failure.
    EXPECT_EQ(foreign, QStringList());
}
