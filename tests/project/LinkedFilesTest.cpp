// Linked files: the section read and written, the desktop's information of each file, opening a file.
#include "ProjectTestSupport.h"

#include "foundation/uImageList.h"
#include "foundation/uStringList.h"
#include "project/uMRFileList.h"
#include "support/ModalScript.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Only the size matters to the tests. The QFile closes when it goes out of scope, so all bytes are
// on disk on return.
void WriteFile(const QString &Path, int Size)
{
    QFile file(Path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(Size, 'x'));
}

class LinkedFilesTest : public ProjectTest {
protected:
    TAttachedProject P;
    // Removes the folder with its files when the fixture is destroyed, so each test starts with an
    // empty one.
    QTemporaryDir Dir;
    // The project's own list. Some tests also build separate lists for the same project, whose
    // items are not in this one.
    TMRFileList_ &Files() { return *P.Project.LinkedFiles(); }
    QString Path(const QString &Name) const { return Dir.path() + QLatin1Char('/') + Name; }
};

} // namespace

TEST_F(LinkedFilesTest, SectionReadingKeepsUsableElementsOnly)
{
    WriteFile(Path("a.txt"), 3);
    struct Case {
        const char *Name;
        QString Xml;
        QStringList Expected;
    };
    const QString a = Path("a.txt");
    // Each case is a whole document, since the sections are collected by tag name and there may be
    // several. Expected gives the names in document order. A file need not exist to be kept, as
    // /no/such/file.doc shows.
    const QList<Case> cases = {
        {"two files, one missing", "<r><LinkedFiles><LinkedFile FileName='" + a +
                                       "'/><LinkedFile FileName='/no/such/file.doc'/></LinkedFiles></r>",
         {a, "/no/such/file.doc"}},
        {"empty and absent names dropped",
         "<r><LinkedFiles><LinkedFile FileName=''/><LinkedFile/><LinkedFile FileName='" + a + "'/></LinkedFiles></r>",
         {a}},
        {"other children and names of other case skipped",
         "<r><LinkedFiles><Other FileName='/x'/><linkedfile FileName='/y'/></LinkedFiles></r>", {}},
        {"every section, in order", "<r><LinkedFiles><LinkedFile FileName='/1'/></LinkedFiles><LinkedFiles>"
                                    "<LinkedFile FileName='/2'/></LinkedFiles></r>",
         {"/1", "/2"}},
        {"duplicates stay", "<r><LinkedFiles><LinkedFile FileName='/1'/><LinkedFile FileName='/1'/></LinkedFiles></r>",
         {"/1", "/1"}},
    };
    for (const Case &c : cases) {
        // Loading adds to what a list already holds, so each case needs a new one.
        TMRFileList_ list(&P.Project);
        QDomDocument doc;
        ASSERT_TRUE(bool(doc.setContent(c.Xml))) << c.Name;
        list.LoadFromXML(doc.elementsByTagName(QStringLiteral("LinkedFiles")));
        QStringList names;
        for (int i = 0; i < list.Count(); ++i)
            names << list.GetItem(i)->FileName;
        EXPECT_EQ(names, c.Expected) << c.Name;
    }
    // A section element of another name in the list is passed over; existing items stay.
    TMRFileList_ list(&P.Project);
    list.AddFile(a);
    QDomDocument doc;
    ASSERT_TRUE(bool(doc.setContent(QStringLiteral("<Files><LinkedFile FileName='/z'/></Files>"))));
    // The elements are handed over as a QList here, which lets the test pass one whose name is not
    // LinkedFiles. The count stays at the one file added before.
    list.LoadFromXML(QList<QDomElement>{doc.documentElement()});
    EXPECT_EQ(list.Count(), 1);
}

TEST_F(LinkedFilesTest, PathsUnderTheProjectFolderRoundTripThroughTheSubstituteName)
{
    WriteFile(Path("report.txt"), 10);
    ComPtr<ISubstPathManager> paths = P.Host.SubstPathManager();
    ASSERT_TRUE(paths);
    // The path has to be registered before saving, because SaveToXML then writes the substitute
    // name in place of the folder. The file under /elsewhere lies outside it and keeps its full
    // path.
    ASSERT_EQ(paths->registerPath(QStringLiteral("_ProjectFolder"), Dir.path()), S_OK);
    Files().AddFile(Path("report.txt"));
    Files().AddFile(QStringLiteral("/elsewhere/x.pdf"));
    QDomDocument doc;
    QDomElement root = doc.createElement(QStringLiteral("Project"));
    doc.appendChild(root);
    Files().SaveToXML(root);
    const QDomElement section = root.firstChildElement(QStringLiteral("LinkedFiles"));
    ASSERT_FALSE(section.isNull());
    const QDomElement first = section.firstChildElement(QStringLiteral("LinkedFile"));
    EXPECT_TRUE(first.attribute("FileName").contains("_ProjectFolder")) << first.attribute("FileName").toStdString();
    EXPECT_FALSE(first.attribute("FileName").contains(Dir.path()));
    EXPECT_EQ(first.nextSiblingElement().attribute("FileName"), "/elsewhere/x.pdf");

    // This list belongs to the same project, so it finds the same registered path and can turn the
    // substitute name back into the real folder.
    TMRFileList_ back(&P.Project);
    back.LoadFromXML(doc.elementsByTagName(QStringLiteral("LinkedFiles")));
    ASSERT_EQ(back.Count(), 2);
    EXPECT_EQ(back.GetItem(0)->FileName, Path("report.txt"));
    EXPECT_EQ(back.GetItem(1)->FileName, "/elsewhere/x.pdf");
}

TEST_F(LinkedFilesTest, ShellInformationOfPresentAndMissingFiles)
{
    WriteFile(Path("notes.txt"), 1500);
    ASSERT_TRUE(QDir(Dir.path()).mkdir("folder"));
    const int first = Files().AddFile(Path("notes.txt"));
    // The same path linked twice gives two separate items, each with its own index.
    const int second = Files().AddFile(Path("notes.txt"));
    const int folder = Files().AddFile(Path("folder"));
    const int missing = Files().AddFile(Path("gone.txt"));
    ASSERT_EQ(Files().Count(), 4);
    EXPECT_NE(Files().GetItem(first), Files().GetItem(second));

    TMRFileItem_ *notes = Files().GetItem(first);
    EXPECT_EQ(notes->Size, 1500);
    // The index has to lie inside the small image list, and both image lists must be equally long,
    // so that one index serves for either size. An index of -1 means no icon.
    EXPECT_GE(notes->ShellInfo.IconIndex, 0);
    EXPECT_LT(notes->ShellInfo.IconIndex, Files().SmallImages->Count());
    EXPECT_EQ(Files().LargeImages->Count(), Files().SmallImages->Count());
    EXPECT_FALSE(notes->ShellInfo.TypeName.isEmpty());
    EXPECT_TRUE(notes->SearchRec.Time.isValid());
    // An existing folder has an icon like a file but a size of 0, so a size of 0 alone does not
    // tell that something is missing.
    EXPECT_EQ(Files().GetItem(folder)->Size, 0);
    EXPECT_GE(Files().GetItem(folder)->ShellInfo.IconIndex, 0);
    EXPECT_EQ(Files().GetItem(missing)->ShellInfo.IconIndex, -1);
    EXPECT_EQ(Files().GetItem(missing)->Size, 0);

    // A file removed after linking keeps its size and date and loses its icon.
    const QDateTime time = notes->SearchRec.Time;
    ASSERT_TRUE(QFile::remove(Path("notes.txt")));
    // The information does not follow the disk by itself; the item has to be told to read it again
    // after the file is gone.
    notes->RefreshShellInfo();
    EXPECT_EQ(notes->ShellInfo.IconIndex, -1);
    EXPECT_EQ(notes->Size, 1500);
    EXPECT_EQ(notes->SearchRec.Time, time);

    // Remove and Delete take exactly the item; an item of another list is ignored.
    TMRFileList_ other(&P.Project);
    other.AddFile(QStringLiteral("/x"));
    // The item has index 0 in its own list. Removal goes by the item and not by its position, so
    // the first file here must stay.
    Files().Remove(other.GetItem(0));
    EXPECT_EQ(Files().Count(), 4);
    // The item takes itself out of its list and its pointer must not be used afterwards. The
    // pointer notes stays valid, because it belongs to the other item with the same path.
    Files().GetItem(second)->Delete();
    EXPECT_EQ(Files().Count(), 3);
    EXPECT_EQ(Files().IndexOf(notes), 0);
    // Three items remain, with indexes 0 to 2.
    EXPECT_THROW(Files().GetItem(3), EListError);
}

TEST_F(LinkedFilesTest, OpeningHandsExistingFilesToTheDesktop)
{
    WriteFile(Path("open.txt"), 1);
    // Taking the record also empties it, so files opened by earlier tests cannot appear in the
    // comparison at the end.
    ModalScript::TakeShellOpened();
    Files().AddFile(Path("open.txt"));
    Files().AddFile(Path("missing.txt"));
    EXPECT_TRUE(Files().GetItem(0)->Open());
    // Open reports false for a missing file and passes nothing to the desktop, so the record below
    // holds only the first path.
    EXPECT_FALSE(Files().GetItem(1)->Open());
    EXPECT_EQ(ModalScript::TakeShellOpened(), QStringList{Path("open.txt")});
}
