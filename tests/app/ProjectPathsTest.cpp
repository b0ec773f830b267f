// The paths a project file stores: the working directory and every path under it (linked files, the template,
// the categories' library and database, the folder for rasters, the symbol libraries, a table definition's border
// library) come back as the same files after saves into other folders and an open in a freshly started program;
// libraries and linked files that are missing stay in the project until they are back.
#include "StartedAppTest.h"

#include "datatree/uDataTree.h"
#include "mapwindows/uMapWindows.h"
#include "legend/uMapLegend.h"
#include "outside/uMRDataMgr.h"
#include "support/DataFixtures.h"
#include "foundation/uMessagesList.h"
#include "project/uCategories.h"
#include "project/uColorSymbolSett.h"
#include "project/uMRFileList.h"
#include "project/uMRProjectSettings.h"
#include "platform/uRegistry.h"
#include "projectdef/uProjectDef.h"
#include "symbolmodel/uSymObjects8Library.h"
#include "transfers/uSymbolLibs.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QTextStream>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>
#include <memory>
#include <tuple>

namespace {

class ProjectPathsTest : public StartedAppTest {
protected:
    QString Work, LinkedFile, Library, Database, Rasters, TemplateFile;

    void SetUp() override
    {
        StartedAppTest::SetUp();
        StartApp(QStringLiteral("_newProject"));
        Work = Folder(QStringLiteral("work"));
        LinkedFile = File(Work + QStringLiteral("/notes.txt"));
        Library = Work + QStringLiteral("/symbols.sli");
        TSymbolLibrary_ empty;
        ASSERT_EQ(empty.SaveToFile(Library), S_OK);
        Database = File(Work + QStringLiteral("/data/parcels.gpkg"));
        Rasters = Folder(QStringLiteral("work/rasters"));
        TemplateFile = File(Folder(QStringLiteral("templates")) + QStringLiteral("/basic.xml"));
    }

    QString Folder(const QString &Name)
    {
        const QString path = Dir.filePath(Name);
        EXPECT_TRUE(QDir().mkpath(path));
        return path;
    }

    static QString File(const QString &Path)
    {
        QDir().mkpath(QFileInfo(Path).absolutePath());
        QFile file(Path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        return Path;
    }

    // The project of the running program gets every kind of path.
    void FillProject()
    {
        TMRProject_ *project = App->Project;
        project->Settings()->SetWorkingDirectory(Work);
        project->Settings()->SetFolderForRasters(Rasters);
        project->LinkedFiles()->AddFile(LinkedFile);
        project->Template = TemplateFile;
        TSubcategories_ *category = project->Categories()->GetItem(project->Categories()->Add(QStringLiteral("Survey")));
        TSubcategory_ *sub = category->GetItem(category->AddSubcategory(0, QStringLiteral("Tree"), QStringLiteral("P1")));
        sub->SymbolLibrary = Library;
        sub->Database = Database;
        ASSERT_GE(project->AddSymbolLib(1, Library, QStringLiteral("Survey symbols"), QString(),
                                        QStringLiteral("Survey transfer"), QString()),
                  0);
        // An area table of the project definition whose border symbols come from the library.
        TTableDef_ *parcels = project->ProjectDef->AddDatabase(QStringLiteral("parcels.gpkg"))
                                  ->AddTable(3, false, OleVariant::FromI4(7));
        parcels->BorderSymbolLbr = Library;
    }

    struct TPaths {
        QString WorkingDirectory, Linked, Template, SymbolLibrary, Database, Rasters, BorderLibrary;
        bool LibraryOpen = false;
    };

    TPaths Paths() const
    {
        TPaths p;
        TMRProject_ *project = App->Project;
        p.WorkingDirectory = project->Settings()->WorkingDirectory();
        if (project->LinkedFiles()->Count() > 0)
            p.Linked = project->LinkedFiles()->GetItem(0)->FileName;
        p.Template = project->Template;
        if (project->Categories()->Count() > 0 && project->Categories()->GetItem(0)->Count() > 0) {
            p.SymbolLibrary = project->Categories()->GetItem(0)->GetItem(0)->SymbolLibrary;
            p.Database = project->Categories()->GetItem(0)->GetItem(0)->Database;
        }
        p.Rasters = project->Settings()->FolderForRasters();
        if (const TTableDef_ *parcels =
                project->ProjectDef->FindTableDef(QStringLiteral("parcels.gpkg"), QStringLiteral("P0007"), -1))
            p.BorderLibrary = parcels->BorderSymbolLbr;
        p.LibraryOpen = App->SymbolLibs() && App->SymbolLibs()->IndexOfFile(Library) >= 0;
        return p;
    }

    // Every path names the same file or folder as the ones the project was given.
    void ExpectSameFiles(const TPaths &P)
    {
        const auto same = [](const QString &A, const QString &B) {
            return QFileInfo(A).exists() && QFileInfo(A).canonicalFilePath() == QFileInfo(B).canonicalFilePath();
        };
        EXPECT_TRUE(same(P.WorkingDirectory, Work)) << P.WorkingDirectory.toStdString();
        EXPECT_TRUE(same(P.Linked, LinkedFile)) << P.Linked.toStdString();
        EXPECT_TRUE(same(P.Template, TemplateFile)) << P.Template.toStdString();
        EXPECT_TRUE(same(P.SymbolLibrary, Library)) << P.SymbolLibrary.toStdString();
        EXPECT_TRUE(same(P.Database, Database)) << P.Database.toStdString();
        EXPECT_TRUE(same(P.Rasters, Rasters)) << P.Rasters.toStdString();
        EXPECT_TRUE(same(P.BorderLibrary, Library)) << P.BorderLibrary.toStdString();
        EXPECT_TRUE(P.LibraryOpen);
    }

    // A freshly started program whose last project had another working directory opens the file.
    void ReopenFresh(const QString &File)
    {
        ASSERT_TRUE(OpenAsProgram(QString())); // the standard project: the documents folder
        Restart();
        ASSERT_TRUE(OpenAsProgram(File));
    }

    // The text of the working directory's value in a saved file.
    static QString StoredWorkingDirectory(const QString &File)
    {
        QFile file(File);
        file.open(QIODevice::ReadOnly);
        QDomDocument doc;
        doc.setContent(file.readAll());
        const QDomNodeList values = doc.elementsByTagName(QStringLiteral("Value"));
        for (int i = 0; i < values.count(); ++i) {
            const QDomElement e = values.item(i).toElement();
            if (e.attribute(QStringLiteral("Name")) == QLatin1String("WorkingDirectory"))
                return e.text();
        }
        return QString();
    }

    static QByteArray Content(const QString &File)
    {
        QFile file(File);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }
};

} // namespace

TEST_F(ProjectPathsTest, PathsSurviveSavesIntoOtherFoldersAndAFreshProgram)
{
    FillProject();
    const TPaths before = Paths();
    ExpectSameFiles(before);

    // Into a folder, a sibling folder, a folder three levels deeper, and back: each file read by a fresh program.
    const QString files[] = {Folder(QStringLiteral("a")) + QStringLiteral("/p.xml"),
                             Folder(QStringLiteral("b")) + QStringLiteral("/p.xml"),
                             Folder(QStringLiteral("c/d/e")) + QStringLiteral("/p.xml"),
                             Dir.filePath(QStringLiteral("a/p.xml"))};
    for (const QString &file : files) {
        SCOPED_TRACE(file.toStdString());
        ASSERT_TRUE(App->Project->SaveAs(file));
        EXPECT_FALSE(StoredWorkingDirectory(file).contains(QStringLiteral("%_WorkingDirectory%")));
        ReopenFresh(file);
        ExpectSameFiles(Paths());
    }
}

TEST_F(ProjectPathsTest, TheWorkingDirectoryUnderTheProjectFolderMovesWithIt)
{
    // The working directory inside the project's folder is stored relative to it, so the whole folder moves.
    const QString project = Folder(QStringLiteral("proj"));
    const QString work = Folder(QStringLiteral("proj/work"));
    const QString linked = File(work + QStringLiteral("/notes.txt"));
    App->Project->Settings()->SetWorkingDirectory(work);
    App->Project->LinkedFiles()->AddFile(linked);
    ASSERT_TRUE(App->Project->SaveAs(project + QStringLiteral("/p.xml")));
    EXPECT_EQ(StoredWorkingDirectory(project + QStringLiteral("/p.xml")), QStringLiteral("%_ProjectFolder%/work"));

    const QString moved = Dir.filePath(QStringLiteral("moved"));
    ASSERT_TRUE(QDir().rename(project, moved));
    ReopenFresh(moved + QStringLiteral("/p.xml"));
    EXPECT_EQ(QDir::cleanPath(App->Project->Settings()->WorkingDirectory()), moved + QStringLiteral("/work"));
    EXPECT_EQ(App->Project->LinkedFiles()->GetItem(0)->FileName, moved + QStringLiteral("/work/notes.txt"));
}

// The folder names a save points at the file's folder are in the registry's file when the save is over (the next
// run reads them from there), also when the save writes them all at its end.
TEST_F(ProjectPathsTest, ASaveLeavesTheProjectFolderInTheRegistrysFileForTheNextRun)
{
    const QString registryFile = TRegistry::StoreFolder() + QStringLiteral("/HKEY_CURRENT_USER.reg");
    const QString expected = QStringLiteral("\"_ProjectFolder\"=\"%1\"");
    for (const QString &name : {QStringLiteral("first"), QStringLiteral("second")}) {
        SCOPED_TRACE(name.toStdString());
        const QString folder = QDir(Folder(name)).absolutePath();
        // The second save of a file finds it on disk and names its folder.
        ASSERT_TRUE(App->Project->SaveAs(folder + QStringLiteral("/p.xml")));
        ASSERT_TRUE(App->Project->SaveAs(folder + QStringLiteral("/p.xml")));
        const QString stored = QString::fromUtf8(Content(registryFile));
        EXPECT_TRUE(stored.contains(expected.arg(folder))) << stored.toStdString();
    }
}

TEST_F(ProjectPathsTest, AWorkingDirectoryThatIsGoneFallsBackAndIsKeptAsWritten)
{
    const QString gone = Folder(QStringLiteral("gone"));
    const QString project = Folder(QStringLiteral("proj"));
    const QString linked = File(project + QStringLiteral("/notes.txt"));
    App->Project->Settings()->SetWorkingDirectory(gone);
    App->Project->LinkedFiles()->AddFile(linked);
    const QString file = project + QStringLiteral("/p.xml");
    ASSERT_TRUE(App->Project->SaveAs(file));
    ASSERT_TRUE(QDir(gone).removeRecursively());

    ReopenFresh(file);
    EXPECT_EQ(App->Project->Settings()->WorkingDirectory(), gone) << "the settings keep what the file says";
    // In its place the folder the program's working directory named before (here the documents folder).
    const QString standIn = App->Project->CurrentWorkingDirectory();
    EXPECT_TRUE(QFileInfo(standIn).isDir()) << standIn.toStdString();
    EXPECT_EQ(QDir::cleanPath(standIn), QDir::cleanPath(UserDocumentsFolder()));
    EXPECT_EQ(App->Project->LinkedFiles()->GetItem(0)->FileName, linked);

    // Saved again: the file keeps the folder as the user wrote it, and nothing is stored through the stand-in.
    ASSERT_TRUE(App->Project->Save());
    EXPECT_EQ(StoredWorkingDirectory(file), gone);
    EXPECT_FALSE(Content(file).contains("%_WorkingDirectory%"));
    ReopenFresh(file);
    EXPECT_EQ(App->Project->LinkedFiles()->GetItem(0)->FileName, linked);
}

TEST_F(ProjectPathsTest, MissingLibrariesAndLinkedFilesStayInTheProjectAndComeBackWithTheirFiles)
{
    // A symbol library with an area symbol the project's default area takes, a text-style library, each with its
    // transfer, and a linked file.
    FillProject();
    TSymbolLibrary_ symbols;
    qint32 index = -1;
    symbols.Areas->AddNewSymbol(QStringLiteral("Meadow"), 9, index);
    const QString areaLibrary = Work + QStringLiteral("/areas.sli");
    ASSERT_EQ(symbols.SaveToFile(areaLibrary), S_OK);
    ASSERT_GE(App->Project->AddSymbolLib(1, areaLibrary, QStringLiteral("Areas"), QStringLiteral("fields"),
                                         QStringLiteral("Areas transfer"), QString()),
              0);
    const QString styles = Work + QStringLiteral("/labels.tts");
    {
        QFile f(styles);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<TextStyles><Style Number=\"20\" Font=\"Serif\" Height=\"2\"/></TextStyles>");
    }
    ASSERT_GE(App->Project->AddStyleLib(1, styles, QStringLiteral("Labels"), QString(),
                                        QStringLiteral("Labels transfer"), QString()),
              0);
    const int library = App->SymbolLibs()->IndexOfFile(areaLibrary);
    ASSERT_GE(library, 0);
    const qint32 libraryID = App->SymbolLibs()->GetItem(library)->ID;
    TColorSymbolSett_ *area = App->Project->DefaultArea();
    area->SymbolLibrary = quint32(libraryID);
    ASSERT_EQ(area->SetSymbolChecked(9), 1);

    // The sections that name the files, as the program writes them.
    const QString file = Folder(QStringLiteral("proj")) + QStringLiteral("/p.xml");
    ASSERT_TRUE(App->Project->SaveAs(file));
    const auto sections = [&file] {
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        QDomDocument doc;
        doc.setContent(f.readAll());
        QMap<QString, QString> texts;
        for (const char *name : {"SymbolLibraryes", "StyleLibraryes", "SymbolTransfers", "StyleTransfers",
                                 "LinkedFiles", "DefaultColorSymbol"}) {
            QString text;
            QTextStream stream(&text);
            doc.documentElement().firstChildElement(QLatin1String(name)).save(stream, 1);
            texts[QLatin1String(name)] = text;
        }
        return texts;
    };
    const auto stored = sections();
    ASSERT_TRUE(stored[QStringLiteral("SymbolLibraryes")].contains(QStringLiteral("areas.sli")));
    ASSERT_TRUE(stored[QStringLiteral("StyleLibraryes")].contains(QStringLiteral("labels.tts")));

    // The three files are away while the project opens and is saved.
    const QString away = Folder(QStringLiteral("away"));
    const QStringList files{areaLibrary, styles, LinkedFile};
    for (const QString &f : files)
        ASSERT_TRUE(QFile::rename(f, away + QLatin1Char('/') + QFileInfo(f).fileName()));
    ReopenFresh(file);
    QStringList messages;
    for (int i = 0; i < App->MessageList->Count(); ++i)
        messages << App->MessageList->GetItem(i)->Text;
    for (const QString &name : {QStringLiteral("areas.sli"), QStringLiteral("labels.tts"), QStringLiteral("notes.txt")})
        EXPECT_EQ(messages.filter(name).size(), 1) << name.toStdString() << "\n" << messages.join('\n').toStdString();
    EXPECT_LT(App->SymbolLibs()->IndexOfFile(areaLibrary), 0);
    EXPECT_EQ(App->Project->DefaultArea()->SymbolLibrary, quint32(libraryID)) << "the default keeps its library";
    ASSERT_TRUE(App->Project->Save());
    const auto whileAway = sections();
    for (const QString &name : stored.keys())
        EXPECT_EQ(whileAway[name].toStdString(), stored[name].toStdString()) << name.toStdString();

    // Back in their places: the libraries open with their ids, and the file is as it was.
    for (const QString &f : files)
        ASSERT_TRUE(QFile::rename(away + QLatin1Char('/') + QFileInfo(f).fileName(), f));
    ReopenFresh(file);
    const int back = App->SymbolLibs()->IndexOfFile(areaLibrary);
    ASSERT_GE(back, 0);
    EXPECT_EQ(App->SymbolLibs()->GetItem(back)->ID, libraryID);
    EXPECT_TRUE(App->Project->DefaultArea()->SymbolExists());
    EXPECT_NE(App->StyleLibs->ItemByFile(styles), nullptr);
    ASSERT_TRUE(App->Project->Save());
    const auto again = sections();
    for (const QString &name : stored.keys())
        EXPECT_EQ(again[name].toStdString(), stored[name].toStdString()) << name.toStdString();
}

// A database stored under the working directory that the file's settings name connects from that folder when the
// sources are scanned on threads while the file is read (which begins before its settings are read), even where
// the working directory of the project before holds a database of the same name; as when each source is scanned at
// its own connect.
TEST_F(ProjectPathsTest, ADatabaseUnderTheFilesWorkingDirectoryConnectsFromItWhenScannedAhead)
{
    // The same name in two folders: the working directory's database has two tables, the other one.
    const QString before = Folder(QStringLiteral("before"));
    const QString mine = TTestDataBuilder(Work).GeoPackage();
    const QString other = TTestDataBuilder(before).GeoPackage();
    {
        std::unique_ptr<GDALDataset> ds(GDALDataset::Open(other.toUtf8().constData(), GDAL_OF_VECTOR | GDAL_OF_UPDATE));
        ASSERT_TRUE(ds);
        for (int i = 0; i < ds->GetLayerCount(); ++i) {
            if (QLatin1String(ds->GetLayer(i)->GetName()) == QLatin1String("rivers")) {
                ASSERT_EQ(ds->DeleteLayer(i), OGRERR_NONE);
            }
        }
    }
    const QString first = Folder(QStringLiteral("first")) + QStringLiteral("/p.xml");
    App->Project->Settings()->SetWorkingDirectory(before);
    ASSERT_TRUE(App->Project->SaveAs(first));

    App->Project->Settings()->SetWorkingDirectory(Work);
    ComPtr<IUnknown> added;
    App->DataTree->OpenMapInfoFolder(mine, true, added); // the reader of files of any kind GDAL knows
    ASSERT_TRUE(added);
    ASSERT_NE(App->DataTree->AddDataEntry(added, true, true), nullptr);
    const QString second = Folder(QStringLiteral("second")) + QStringLiteral("/p.xml");
    ASSERT_TRUE(App->Project->SaveAs(second));
    ASSERT_TRUE(Content(second).contains("\"%_WorkingDirectory%/data.gpkg\""));

    const int threads = TSimpleFeatureEntry::ScanAheadThreads;
    for (const int scanThreads : {1, 4}) {
        SCOPED_TRACE(scanThreads);
        ASSERT_TRUE(OpenAsProgram(first));
        ASSERT_EQ(QDir::cleanPath(App->Project->CurrentWorkingDirectory()), before);
        TSimpleFeatureEntry::ScanAheadThreads = scanThreads;
        const bool opened = OpenAsProgram(second);
        TSimpleFeatureEntry::ScanAheadThreads = threads;
        ASSERT_TRUE(opened);
        TDataItem_ *item = App->DataTree->FindBySourcePath(mine);
        ASSERT_NE(item, nullptr);
        ASSERT_EQ(App->DataCollection()->count(), 1);
        const ComPtr<ITSimpleFeatureEntry> entry = App->DataCollection()->item(0).query<ITSimpleFeatureEntry>();
        ASSERT_TRUE(entry && entry->connected());
        EXPECT_EQ(entry->tables()->count(), 2);
    }
}

// Folders of data that each hold a table of one name ("towns"), each table a layer of the map: opened again, each
// layer shows its own folder's table, whether its database lists a few tables or many.
TEST_F(ProjectPathsTest, LayersOfTablesOfOneNameComeBackOverTheirOwnDatabases)
{
    App->Project->Settings()->SetWorkingDirectory(Work);
    if (App->MapWindows->Count() == 0)
        App->MapWindows->Add(0);
    TMapLegend_ *legend = App->MapWindows->Items(0)->Legend.get();
    QStringList paths;
    for (int i = 0; i < 4; ++i) {
        const QString data = TTestDataBuilder(Folder(QStringLiteral("data%1").arg(i))).GeoPackage();
        if (i == 3) { // the last one with more tables than a few
            std::unique_ptr<GDALDataset> ds(GDALDataset::Open(data.toUtf8().constData(), GDAL_OF_VECTOR | GDAL_OF_UPDATE));
            ASSERT_TRUE(ds);
            for (int k = 0; k < TDataItem_::FewTables + 4; ++k)
                ASSERT_TRUE(ds->CreateLayer(QStringLiteral("extra%1").arg(k).toUtf8().constData(), nullptr, wkbPoint));
        }
        ComPtr<IUnknown> added;
        App->DataTree->OpenMapInfoFolder(data, true, added);
        ASSERT_TRUE(added);
        TDataItem_ *database = App->DataTree->AddDataEntry(added, true, true);
        ASSERT_NE(database, nullptr);
        TDataItem_ *towns = database->FindTableByName(QStringLiteral("towns"));
        ASSERT_NE(towns, nullptr);
        ASSERT_TRUE(legend->AddDataItem(towns));
        legend->ItemByData(towns)->SetDescription(QStringLiteral("layer %1").arg(i));
        paths << QFileInfo(data).canonicalFilePath();
    }
    const QString file = Work + QStringLiteral("/towns.xml");
    ASSERT_TRUE(App->Project->SaveAs(file));
    ASSERT_TRUE(OpenAsProgram(QString())); // another project in between
    ASSERT_TRUE(OpenAsProgram(file));

    ASSERT_GE(App->MapWindows->Count(), 1);
    legend = App->MapWindows->Items(0)->Legend.get();
    QStringList shown(paths.size());
    for (TMapLegendItem_ *layer : legend->Items) {
        const int i = layer->Description.mid(6).toInt();
        if (!layer->Description.startsWith(QStringLiteral("layer ")) || i < 0 || i >= paths.size())
            continue;
        ASSERT_TRUE(layer->DataItem);
        EXPECT_EQ(layer->DataItem->GetEntryName(), QStringLiteral("towns"));
        shown[i] = QFileInfo(layer->DataItem->GetSourcePath()).canonicalFilePath();
    }
    EXPECT_EQ(shown, paths);
}

TEST_F(ProjectPathsTest, ADatabaseUnderTheProjectFolderConnectsFromTheOpenedFilesFolder)
{
    // Two projects in folders of their own, each with a database of the same name: the second one's lacks a
    // table. Each is opened while the other is the open project, so the project folder still names the other's
    // folder while the file is read and its sources are scanned.
    const QString first = Folder(QStringLiteral("first"));
    const QString second = Folder(QStringLiteral("second"));
    const QString firstData = TTestDataBuilder(first).GeoPackage();
    const QString secondData = TTestDataBuilder(second).GeoPackage();
    {
        std::unique_ptr<GDALDataset> ds(
            GDALDataset::Open(secondData.toUtf8().constData(), GDAL_OF_VECTOR | GDAL_OF_UPDATE));
        ASSERT_TRUE(ds);
        for (int i = 0; i < ds->GetLayerCount(); ++i) {
            if (QLatin1String(ds->GetLayer(i)->GetName()) == QLatin1String("rivers")) {
                ASSERT_EQ(ds->DeleteLayer(i), OGRERR_NONE);
            }
        }
    }
    App->Project->Settings()->SetWorkingDirectory(Work);
    ComPtr<IUnknown> added;
    App->DataTree->OpenMapInfoFolder(firstData, true, added);
    ASSERT_TRUE(added);
    ASSERT_NE(App->DataTree->AddDataEntry(added, true, true), nullptr);
    const QString firstFile = first + QStringLiteral("/p.xml");
    const QString secondFile = second + QStringLiteral("/p.xml");
    ASSERT_TRUE(App->Project->SaveAs(firstFile));
    ASSERT_TRUE(Content(firstFile).contains("\"%_ProjectFolder%/data.gpkg\""));
    ASSERT_TRUE(QFile::copy(firstFile, secondFile));

    const int threads = TSimpleFeatureEntry::ScanAheadThreads;
    for (const int scanThreads : {1, 4}) {
        SCOPED_TRACE(scanThreads);
        TSimpleFeatureEntry::ScanAheadThreads = scanThreads;
        const std::tuple<QString, QString, int> opens[] = {
            {firstFile, firstData, 2}, {secondFile, secondData, 1}, {firstFile, firstData, 2}};
        for (const auto &[file, data, tables] : opens) {
            SCOPED_TRACE(file.toStdString());
            ASSERT_TRUE(OpenAsProgram(file));
            ASSERT_EQ(App->DataCollection()->count(), 1);
            const ComPtr<ITSimpleFeatureEntry> entry = App->DataCollection()->item(0).query<ITSimpleFeatureEntry>();
            ASSERT_TRUE(entry && entry->connected());
            EXPECT_EQ(QFileInfo(entry->itemPath()).canonicalFilePath(), QFileInfo(data).canonicalFilePath());
            // A table the file names that the database lacks stays in the project, unconnected.
            int connected = 0;
            for (qint32 i = 0; i < entry->tables()->count(); ++i)
                connected += entry->tables()->item(i)->connected() ? 1 : 0;
            EXPECT_EQ(connected, tables);
        }
    }
    TSimpleFeatureEntry::ScanAheadThreads = threads;
}

// What a project keeps without reading it (a library whose file is missing, a transfer it cannot read, a data-list
// entry of a later version, a section it does not know) names the same files after a Save As into a sibling, a
// deeper and a shallower folder: with the library's file put back, each copy opens it.
TEST_F(ProjectPathsTest, KeptPathsNameTheSameFilesAfterSaveAsIntoOtherFolders)
{
    const QString folder = Folder(QStringLiteral("proj"));
    const QString file = folder + QStringLiteral("/p.xml");
    ASSERT_TRUE(App->Project->SaveAs(file));
    const QString own = folder + QStringLiteral("/lib/own.sli");
    const QString future = folder + QStringLiteral("/data/future.dat");
    {
        QDomDocument doc;
        ASSERT_TRUE(doc.setContent(Content(file)));
        QDomElement root = doc.documentElement();
        const auto child = [&](QDomElement Parent, const QString &Name) {
            QDomElement e = Parent.firstChildElement(Name);
            if (e.isNull())
                e = Parent.appendChild(doc.createElement(Name)).toElement();
            return e;
        };
        const auto add = [&](QDomElement Parent, const QString &Name, const QList<std::pair<QString, QString>> &Attributes) {
            QDomElement e = Parent.appendChild(doc.createElement(Name)).toElement();
            for (const auto &[name, value] : Attributes)
                e.setAttribute(name, value);
        };
        add(child(root, QStringLiteral("SymbolLibraryes")), QStringLiteral("SymbolLibrary"),
            {{QStringLiteral("Name"), QStringLiteral("Own")},
             {QStringLiteral("Source"), QStringLiteral("%_ProjectFolder%/lib/own.sli")},
             {QStringLiteral("ID"), QStringLiteral("4242")}});
        add(child(root, QStringLiteral("SymbolTransfers")), QStringLiteral("SymbolTransfer"),
            {{QStringLiteral("Name"), QStringLiteral("Own transfer")},
             {QStringLiteral("ID"), QStringLiteral("4343")},
             {QStringLiteral("Type"), QStringLiteral("1")},
             {QStringLiteral("Path"), QStringLiteral("%_ProjectFolder%/lib/own.sli")}});
        add(child(child(root, QStringLiteral("DataTree")), QStringLiteral("DataList")), QStringLiteral("Entry"),
            {{QStringLiteral("Kind"), QStringLiteral("99")},
             {QStringLiteral("Name"), QStringLiteral("future")},
             {QStringLiteral("ItemPath"), QStringLiteral("%_ProjectFolder%/data/future.dat")}});
        add(child(root, QStringLiteral("LaterNotes")), QStringLiteral("Note"),
            {{QStringLiteral("Source"), QStringLiteral("%_ProjectFolder%/data/future.dat")}});
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(doc.toByteArray(1));
    }
    ReopenFresh(file);
    ASSERT_LT(App->SymbolLibs()->IndexOfFile(own), 0);

    // Each stored path, expanded as the copy's next open expands it, is the file the original named.
    struct Case {
        const char *Name;
        QString Target;
    };
    const Case cases[] = {
        {"sibling", Folder(QStringLiteral("sibling")) + QStringLiteral("/p.xml")},
        {"deeper", Folder(QStringLiteral("proj/sub/deeper")) + QStringLiteral("/p.xml")},
        {"shallower", Dir.filePath(QStringLiteral("p.xml"))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(App->Project->SaveAs(c.Target));
        QDomDocument doc;
        ASSERT_TRUE(doc.setContent(Content(c.Target)));
        const ComPtr<ISubstPathManager> paths = App->SubstPathManager();
        const auto expanded = [&](const QString &Tag, const QString &Attribute, const QString &Name) {
            const QDomNodeList nodes = doc.elementsByTagName(Tag);
            for (int i = 0; i < nodes.count(); ++i) {
                const QDomElement e = nodes.item(i).toElement();
                if (Name.isEmpty() || e.attribute(QStringLiteral("Name")) == Name)
                    return QDir::cleanPath(paths->expandPath(e.attribute(Attribute)));
            }
            return QStringLiteral("<no %1>").arg(Tag);
        };
        EXPECT_EQ(expanded(QStringLiteral("SymbolLibrary"), QStringLiteral("Source"), QStringLiteral("Own")), own);
        EXPECT_EQ(expanded(QStringLiteral("SymbolTransfer"), QStringLiteral("Path"), QStringLiteral("Own transfer")),
                  own);
        EXPECT_EQ(expanded(QStringLiteral("Entry"), QStringLiteral("ItemPath"), QStringLiteral("future")), future);
        EXPECT_EQ(expanded(QStringLiteral("Note"), QStringLiteral("Source"), QString()), future);
    }

    // The library's file is back: every copy opens it, with the id the file stored.
    TSymbolLibrary_ library;
    qint32 index = -1;
    library.Points->AddNewSymbol(QStringLiteral("Own"), 3, index);
    QDir().mkpath(folder + QStringLiteral("/lib"));
    ASSERT_EQ(library.SaveToFile(own), S_OK);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        ReopenFresh(c.Target);
        const int open = App->SymbolLibs()->IndexOfFile(own);
        ASSERT_GE(open, 0);
        EXPECT_EQ(App->SymbolLibs()->GetItem(open)->ID, 4242);
    }
}

// A file that stores the standard library's id but no default colours and symbols: the defaults name the standard
// library by that id, so the first save writes what the second does.
TEST_F(ProjectPathsTest, DefaultsAFileLacksNameTheStandardLibraryByItsStoredID)
{
    const QString file = Folder(QStringLiteral("proj")) + QStringLiteral("/p.xml");
    ASSERT_TRUE(App->Project->SaveAs(file));
    {
        QDomDocument doc;
        ASSERT_TRUE(doc.setContent(Content(file)));
        QDomElement root = doc.documentElement();
        root.removeChild(root.firstChildElement(QStringLiteral("DefaultColorSymbol")));
        const QDomNodeList libraries = doc.elementsByTagName(QStringLiteral("SymbolLibrary"));
        for (int i = 0; i < libraries.count(); ++i) {
            QDomElement e = libraries.item(i).toElement();
            if (e.attribute(QStringLiteral("Source")) == QLatin1String("STDLIB"))
                e.setAttribute(QStringLiteral("ID"), QStringLiteral("777"));
        }
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(doc.toByteArray(1));
    }
    const auto defaults = [](const QString &File) {
        QDomDocument doc;
        doc.setContent(Content(File));
        QStringList libraries;
        for (QDomElement e = doc.documentElement().firstChildElement(QStringLiteral("DefaultColorSymbol")).firstChildElement();
             !e.isNull(); e = e.nextSiblingElement())
            libraries << e.tagName() + QLatin1Char('=') + e.attribute(QStringLiteral("SymbolLibrary"));
        return libraries;
    };
    const QString first = Dir.filePath(QStringLiteral("first.xml")), second = Dir.filePath(QStringLiteral("second.xml"));
    ReopenFresh(file);
    ASSERT_TRUE(App->Project->SaveAs(first));
    ReopenFresh(first);
    ASSERT_TRUE(App->Project->SaveAs(second));
    const QStringList expected{QStringLiteral("Area=777"), QStringLiteral("Line=777"), QStringLiteral("Point=777")};
    EXPECT_EQ(defaults(first), expected);
    EXPECT_EQ(defaults(second), expected);
}
