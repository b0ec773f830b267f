// The data tree's twin and its items' twins over a started application, as clients call them: in process through
// their interfaces, late bound through Invoke, and over the bus (mirelctl). Real sources are made with GDAL in the
// test's folder: native blocks, shapefiles and GeoTIFF rasters.
#include "BusAppFixture.h"

#include "automation/uAutoServer.h"
#include "automation/uDataTreeAuto.h"
#include "datatree/fSelrasCSID.h"
#include "datatree/uDataTree.h"
#include "foundation/uMessagesList.h"
#include "foundation/uVariantTools.h"
#include "outside/uMRCoClasses.h"
#include "outside/uMRDataMgrIntf.h"
#include "outside/uMirelBlock.h"
#include "platform/uCredentials.h"
#include "platform/uRegistry.h"
#include "platform/uSysUtils.h"
#include "project/uMRProject.h"
#include "project/uMRProjectSettings.h"
#include "foundation/uPopupMenus.h"
#include "support/RecordingKernel.h"
#include "support/DataFixtures.h"
#include "support/ModalScript.h"

#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTreeWidget>

namespace {

// A log line of the data tree: level and text.
struct TTreeLogLine {
    qint32 Level;
    QString Text;
};

OleVariant TextArray(const QStringList &Items)
{
    return OleVariant::FromStringList(Items);
}

OleVariant IntArray(const QList<qint32> &Items)
{
    OleVariant v;
    IntListToVariant(Items, v, false);
    return v;
}

// The items of a batch result (VT_ARRAY|VT_UNKNOWN).
QList<ComPtr<IMRDataItem>> ItemsOf(const OleVariant &Array)
{
    QList<ComPtr<IMRDataItem>> items;
    if (Array.VType() != (VT_ARRAY | VT_UNKNOWN))
        return items;
    for (qint32 i = Array.LowBound(); i <= Array.HighBound(); ++i)
        items << Array.GetElement(i).AsUnknown().query<IMRDataItem>();
    return items;
}

class DataTreeObjectTest : public StartedAppTest {
protected:
    TDataTree_ *Tree = nullptr;
    ComPtr<IMRDataTree> Twin;

    void SetUp() override
    {
        StartedAppTest::SetUp();
        StartApp(LogArgument() + QStringLiteral("_newProject"));
        Tree = App->DataTree.get();
        ASSERT_NE(Tree, nullptr);
        Twin = Tree->Automation;
        ASSERT_TRUE(Twin);
        Main->FillStateImages();
        Main->FillTreeImages();
        App->Options->Common()->SetLogFileEvents(16 | 48 | 64);
    }

    // The data tree's lines of the log since the start.
    QList<TTreeLogLine> Log() const
    {
        QList<TTreeLogLine> lines;
        QFile file(Dir.filePath(QStringLiteral("run.log")));
        if (file.open(QIODevice::ReadOnly))
            for (const QByteArray &line : file.readAll().split('\n')) {
                const QStringList fields = QString::fromUtf8(line.trimmed()).split(QLatin1Char('\t'));
                if (fields.size() >= 5 && fields.at(3) == QStringLiteral("ITDataTree"))
                    lines << TTreeLogLine{fields.at(0).toInt(), fields.at(4)};
            }
        return lines;
    }
    qint32 LevelOf(const QString &Text) const
    {
        for (const TTreeLogLine &line : Log())
            if (line.Text == Text)
                return line.Level;
        return -1;
    }

    // A native block folder ("<Name>.blk") with a line table (and an annotation layer when asked).
    QString Block(const QString &Name, bool Annotation = false)
    {
        const QString folder = Dir.filePath(Name + QStringLiteral(".blk"));
        CreateMirelBlock(folder, {1001, Name});
        CreateBlockTable(folder, 'L', 12, {});
        if (Annotation)
            CreateBlockTable(folder, 'A', 1, {});
        return folder;
    }

    // A shapefile of one point layer in a folder of its own.
    QString Shapefile(const QString &Name)
    {
        GDALAllRegister();
        const QString folder = Dir.filePath(Name);
        QDir().mkpath(folder);
        const QString path = folder + QStringLiteral("/") + Name + QStringLiteral(".shp");
        GDALDataset *ds = GetGDALDriverManager()->GetDriverByName("ESRI Shapefile")->Create(
            path.toUtf8().constData(), 0, 0, 0, GDT_Unknown, nullptr);
        OGRSpatialReference srs;
        srs.importFromEPSG(5513);
        OGRLayer *layer = ds->CreateLayer(Name.toUtf8().constData(), &srs, wkbPoint, nullptr);
        OGRFeature *feature = OGRFeature::CreateFeature(layer->GetLayerDefn());
        OGRPoint point(-600000, -1100000);
        feature->SetGeometry(&point);
        EXPECT_EQ(layer->CreateFeature(feature), OGRERR_NONE);
        OGRFeature::DestroyFeature(feature);
        GDALClose(ds);
        return path;
    }

    QString Raster(const QString &Name)
    {
        GDALAllRegister();
        const QString path = Dir.filePath(Name);
        GDALDataset *ds = GetGDALDriverManager()->GetDriverByName("GTiff")->Create(path.toUtf8().constData(), 8, 8,
                                                                                   1, GDT_Byte, nullptr);
        double transform[6] = {-600000, 2, 0, -1100000, 0, -2};
        ds->SetGeoTransform(transform);
        GDALClose(ds);
        return path;
    }

    ComPtr<IMRDataItem> OpenBlock(const QString &Folder)
    {
        ComPtr<IMRDataItem> item;
        EXPECT_EQ(Twin->addMirelBlock(Folder, -1, item), S_OK);
        return item;
    }

    static TDataItem_ *Internal(const ComPtr<IMRDataItem> &Item) { return Item ? Item->DataItem() : nullptr; }

    void Select(const ComPtr<IMRDataItem> &Item) { ASSERT_EQ(Twin->put_selected(Item), S_OK); }

    QStringList Messages() const
    {
        QStringList texts;
        for (int i = 0; App->MessageList && i < App->MessageList->Count(); ++i)
            texts << App->MessageList->GetItem(i)->Text;
        return texts;
    }
};

} // namespace

TEST_F(DataTreeObjectTest, StateMembersAndTheRestrictionBits)
{
    OleVariant value;
    // What the panel always is, whatever a client writes.
    for (auto [get, put] : {std::pair{&IMRDataTree::get_stayOnTop, &IMRDataTree::put_stayOnTop},
                            std::pair{&IMRDataTree::get_docktable, &IMRDataTree::put_docktable}}) {
        ASSERT_EQ((Twin.get()->*put)(OleVariant::FromI4(0)), S_OK);
        ASSERT_EQ((Twin.get()->*get)(value), S_OK);
        EXPECT_EQ(value, OleVariant::FromI4(1));
    }
    qint32 number = -1;
    ASSERT_EQ(Twin->put_flagValue(77), S_OK);
    ASSERT_EQ(Twin->get_flagValue(number), S_OK);
    EXPECT_EQ(number, 0);
    value = OleVariant(5);
    ASSERT_EQ(Twin->get_copiedLibs(value), S_OK);
    EXPECT_TRUE(value.IsEmpty());
    ASSERT_EQ(Twin->get_supportedDGN8(number), S_OK);
    EXPECT_EQ(number, 1);

    // A restriction that forbids opening: the block stays closed, the tree unchanged.
    const QString block = Block(QStringLiteral("b1"));
    ASSERT_EQ(Twin->put_dataRestriction(dr_readOnly | dr_noOpenDatabase), S_OK);
    ASSERT_EQ(Twin->get_dataRestriction(number), S_OK);
    EXPECT_EQ(number, 10);
    const qsizetype items = Tree->Items.size();
    ComPtr<IMRDataItem> item = OpenBlock(block);
    EXPECT_FALSE(item);
    EXPECT_EQ(Tree->Items.size(), items);
    EXPECT_EQ(Tree->DataCount(), 0);
    Twin->put_dataRestriction(0);
    EXPECT_TRUE(OpenBlock(block));

    // The update lock counts down to 0 and no further; the view is unlocked when it reaches 0.
    ASSERT_EQ(Twin->beginUpdate(), S_OK);
    ASSERT_EQ(Twin->beginUpdate(), S_OK);
    EXPECT_EQ(Tree->TreeView->UpdateDepth(), 1);
    EXPECT_FALSE(Tree->TreeView->updatesEnabled());
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(Twin->endUpdate(), S_OK);
    EXPECT_EQ(Tree->UpdateCount, 0);
    EXPECT_EQ(Tree->TreeView->UpdateDepth(), 0);
    EXPECT_TRUE(Tree->TreeView->updatesEnabled());
    QStringList ends;
    for (const TTreeLogLine &line : Log())
        if (line.Text.startsWith(QLatin1String("EndUpdate")))
            ends << line.Text;
    EXPECT_EQ(ends.mid(ends.size() - 3), (QStringList{QStringLiteral("EndUpdate 1"), QStringLiteral("EndUpdate 0"),
                                                      QStringLiteral("EndUpdate 0")}));
}

TEST_F(DataTreeObjectTest, NamesAndIdentityAnswerInRetValue)
{
    const QString block = Block(QStringLiteral("b1"));
    const ComPtr<IMRDataItem> item = OpenBlock(block);
    ASSERT_TRUE(item);
    HRESULT ret = -7;
    ASSERT_EQ(Twin->isOpenBlock(block, ret), S_OK);
    EXPECT_EQ(ret, S_OK);
    for (const QString &path : {Dir.filePath(QStringLiteral("closed")), QString()}) {
        ASSERT_EQ(Twin->isOpenBlock(path, ret), S_OK);
        EXPECT_EQ(ret, S_FALSE) << qPrintable(path);
    }

    ComPtr<IUnknown> entry;
    ASSERT_EQ(item->get_Data(entry), S_OK);
    ASSERT_EQ(Twin->isMirelBlock(entry, ret), S_OK);
    EXPECT_EQ(ret, S_OK);
    ComPtr<IMRDataItem> shapes;
    ASSERT_EQ(Twin->addShapeFile(Shapefile(QStringLiteral("towns")), shapes), S_OK);
    ASSERT_TRUE(shapes);
    ASSERT_EQ(shapes->get_Data(entry), S_OK);
    ASSERT_EQ(Twin->isMirelBlock(entry, ret), S_OK);
    EXPECT_EQ(ret, S_FALSE);
    // Nil and an object that is no data entry.
    for (const ComPtr<IUnknown> &bad : {ComPtr<IUnknown>(), ComPtr<IUnknown>(static_cast<IDispatch *>(item.get()))}) {
        ret = -7;
        ASSERT_EQ(Twin->isMirelBlock(bad, ret), S_OK);
        EXPECT_EQ(ret, E_INVALIDARG);
    }

    QString name = QStringLiteral("x");
    ASSERT_EQ(Twin->newTableName(QStringLiteral("no table"), name, ret), S_OK);
    EXPECT_EQ(ret, E_INVALIDARG);
    EXPECT_TRUE(name.isEmpty());
    ASSERT_EQ(Twin->getNewItemName(block, name), S_OK);
    EXPECT_EQ(name, Tree->GetNewItemName(block));
}

TEST_F(DataTreeObjectTest, SelectionDecidesWhatMayBeDeleted)
{
    const ComPtr<IMRDataItem> block = OpenBlock(Block(QStringLiteral("b1"), true));
    ASSERT_TRUE(block);
    ComPtr<IMRDataItem> raster, folder;
    ASSERT_EQ(Twin->addRaster(Raster(QStringLiteral("r.tif")), raster), S_OK);
    ASSERT_EQ(Twin->addFolder(QStringLiteral("F"), folder), S_OK);
    ASSERT_TRUE(raster && folder);
    TDataItem_ *database = Internal(block);
    TDataItem_ *table = nullptr, *annotation = nullptr;
    for (int i = 0; i < database->GetChildCount(); ++i) {
        TDataItem_ *child = database->GetChildItem(i);
        if (child->Kind == di_table)
            table = child;
        if (child->Kind == di_AnotDB || child->Kind == di_AnotLayer)
            annotation = child;
    }
    ASSERT_NE(table, nullptr);
    ASSERT_NE(annotation, nullptr) << "the block's annotation layer has a node";

    const struct {
        ComPtr<IMRDataItem> Item;
        qint32 CanDelete;
        HRESULT (IMRDataTree::*Getter)(ComPtr<IMRDataItem> &);
    } cases[] = {
        {table->Automation, 0, &IMRDataTree::get_selectedTable},
        {annotation->Automation, 0, nullptr},
        {folder, 1, &IMRDataTree::get_selectedFolder},
        {block, 1, &IMRDataTree::get_selectedDatabase},
        {raster, 1, &IMRDataTree::get_selectedRaster},
        {Tree->ProjectItem()->Automation, 0, nullptr},
    };
    HRESULT (IMRDataTree::*const getters[])(ComPtr<IMRDataItem> &) = {
        &IMRDataTree::get_selectedDatabase, &IMRDataTree::get_selectedRaster, &IMRDataTree::get_selectedTable,
        &IMRDataTree::get_selectedGrid, &IMRDataTree::get_selectedMapSheet, &IMRDataTree::get_selectedFolder};
    for (const auto &c : cases) {
        QString caption;
        c.Item->get_caption(caption);
        SCOPED_TRACE(caption.toStdString());
        Select(c.Item);
        ComPtr<IMRDataItem> selected;
        ASSERT_EQ(Twin->get_selected(selected), S_OK);
        EXPECT_EQ(selected.get(), c.Item.get());
        qint32 value = -1;
        ASSERT_EQ(Twin->get_canDeleteSelectedItem(value), S_OK);
        EXPECT_EQ(value, c.CanDelete);
        // The item's own answer is the same.
        ASSERT_EQ(c.Item->get_canDelete(value), S_OK);
        EXPECT_EQ(value, c.CanDelete);
        // Exactly the getter of the item's kind finds it.
        for (auto getter : getters) {
            ComPtr<IMRDataItem> found;
            ASSERT_EQ((Twin.get()->*getter)(found), S_OK);
            EXPECT_EQ(found.get(), getter == c.Getter ? c.Item.get() : nullptr);
        }
    }

    const ComPtr<IMRMenuFilter> filter = Twin.query<IMRMenuFilter>();
    ASSERT_TRUE(filter);
    qint32 answer = -1;
    filter->TestCondition(OleVariant(QString()), answer);
    EXPECT_EQ(answer, 1);
    filter->TestCondition(OleVariant(QStringLiteral("EditableDatabase")), answer);
    EXPECT_EQ(answer, 0);
}

TEST_F(DataTreeObjectTest, RemoveItemRefusesPartsOfADatabase)
{
    const ComPtr<IMRDataItem> block = OpenBlock(Block(QStringLiteral("b1"), true));
    ASSERT_TRUE(block);
    ComPtr<IMRDataItem> folder, inner, table;
    Twin->addFolder(QStringLiteral("F"), folder);
    Select(folder);
    Twin->addFolder(QStringLiteral("G"), inner);
    ASSERT_TRUE(folder && inner);
    ASSERT_EQ(Internal(inner)->GetParentItem(), Internal(folder));
    ASSERT_EQ(block->getFirstChild(table), S_OK);
    const qsizetype items = Tree->Items.size();

    HRESULT ret = -7;
    // Every part of the database stays (the table, the annotation nodes).
    for (int i = 0; i < Internal(block)->GetChildCount(); ++i) {
        ASSERT_EQ(Twin->removeItem(Internal(block)->GetChildItem(i)->Automation, ret), S_OK);
        EXPECT_EQ(ret, S_FALSE) << i;
    }
    ASSERT_EQ(Twin->removeItem(Tree->ProjectItem()->Automation, ret), S_OK);
    EXPECT_EQ(ret, S_FALSE);
    EXPECT_EQ(Tree->Items.size(), items);

    // A folder goes with everything below it; its twins answer E_UNEXPECTED from then on.
    ASSERT_EQ(Twin->removeItem(folder, ret), S_OK);
    EXPECT_EQ(ret, S_OK);
    EXPECT_EQ(Tree->Items.size(), items - 2);
    QString caption;
    EXPECT_EQ(folder->get_caption(caption), E_UNEXPECTED);
    EXPECT_EQ(inner->get_caption(caption), E_UNEXPECTED);
    ComPtr<IMRDataItem> next;
    EXPECT_EQ(inner->getNext(next), E_UNEXPECTED);
    // A twin whose item is gone is found nowhere.
    ASSERT_EQ(Twin->removeItem(inner, ret), S_OK);
    EXPECT_EQ(ret, S_FALSE);
    ret = -7;
    ASSERT_EQ(Twin->removeItem({}, ret), S_OK);
    EXPECT_EQ(ret, E_INVALIDARG);

    // The restriction bits hold too.
    Twin->put_dataRestriction(dr_noCloseDatabase);
    ASSERT_EQ(Twin->removeItem(block, ret), S_OK);
    EXPECT_EQ(ret, S_FALSE);
    Twin->put_dataRestriction(0);
    ASSERT_EQ(Twin->removeItem(block, ret), S_OK);
    EXPECT_EQ(ret, S_OK);
}

TEST_F(DataTreeObjectTest, BatchesRefuseOtherTypesAndLeaveFailuresOut)
{
    OleVariant before = OleVariant::FromI4(42);
    OleVariant items = before;
    HRESULT ret = -7;
    OleVariant variants = OleVariant::CreateArray(0, 1, varVariant);
    variants.PutElement(0, OleVariant(Dir.filePath(QStringLiteral("a.dgn"))));
    ASSERT_EQ(Twin->addDGNFiles(variants, items, ret), S_OK);
    EXPECT_EQ(ret, E_INVALIDARG);
    EXPECT_EQ(items, before);
    EXPECT_EQ(LevelOf(QStringLiteral("addDGNFiles - fail - invalid arguments")), 16);
    ASSERT_EQ(Twin->addMirelBlocks(OleVariant(Dir.filePath(QStringLiteral("b"))), items, ret), S_OK);
    EXPECT_EQ(ret, E_INVALIDARG) << "a single text is no batch";
    EXPECT_EQ(Tree->DataCount(), 0);

    // Three blocks, the second missing; the readers' default system of blocks is the project's meanwhile.
    App->Project->Settings()->SetDefGaussBlockCSiD(); // keeps what the key holds
    App->Project->Settings()->BackDefGaussBlockCSiD();
    const QStringList paths{Block(QStringLiteral("one")), Dir.filePath(QStringLiteral("missing.blk")),
                            Block(QStringLiteral("three"))};
    ASSERT_EQ(Twin->addMirelBlocks(TextArray(paths), items, ret), S_OK);
    EXPECT_EQ(ret, S_OK);
    ASSERT_EQ(items.VType(), VT_ARRAY | VT_UNKNOWN);
    const QList<ComPtr<IMRDataItem>> opened = ItemsOf(items);
    ASSERT_EQ(opened.size(), 2);
    QString source;
    opened.at(0)->get_sourcePath(source);
    EXPECT_EQ(source, paths.at(0));
    opened.at(1)->get_sourcePath(source);
    EXPECT_EQ(source, paths.at(2));
    bool selected = true;
    opened.at(0)->get_selected(selected);
    EXPECT_FALSE(selected);
    opened.at(1)->get_selected(selected);
    EXPECT_TRUE(selected) << "only the last block's node is selected";
    EXPECT_EQ(Tree->UpdateCount, 0);
    EXPECT_EQ(LevelOf(QStringLiteral("addMirelBlocks - blocks count: 3")), 64);
    EXPECT_EQ(LevelOf(QStringLiteral("addMirelBlocks - block for open: ") + paths.at(1) + QStringLiteral(" index: 1")),
              64);
    EXPECT_EQ(LevelOf(QStringLiteral("addMirelBlocks - opened blocks count: 2")), 64);

    // Nothing opens: an empty array, not the old value.
    items = before;
    ASSERT_EQ(Twin->addShapeFiles(TextArray({Dir.filePath(QStringLiteral("none.shp"))}), items, ret), S_OK);
    EXPECT_EQ(ret, S_OK);
    EXPECT_EQ(items.VType(), VT_ARRAY | VT_UNKNOWN);
    EXPECT_EQ(items.ElementCount(), 0);

    // Late bound, as a client of the bus calls it: the array comes back in the in/out argument.
    IDispatch *dispatch = Twin.get();
    QList<OleVariant> args{TextArray({Block(QStringLiteral("late"))}), OleVariant()};
    OleVariant result;
    ASSERT_EQ(dispatch->Invoke(17, DISPATCH_METHOD, args, &result), S_OK);
    EXPECT_EQ(result, OleVariant::FromI4(S_OK));
    EXPECT_EQ(ItemsOf(args.at(1)).size(), 1);
}

namespace {
// Reads the readers' default system of blocks whenever the kernel hears of opened data.
class TKeyReader : public TComObject, public IMRKernelListener {
public:
    QList<qint32> Seen;
    void notification(qint32, IUnknown *, const QList<OleVariant> &) override
    {
        TRegistry reg;
        if (reg.OpenKeyReadOnly(QStringLiteral("\\Software\\Mirel Software\\MirelNT")))
            Seen << reg.ReadInteger(QStringLiteral("DefGaussBlockCSiD"));
    }
};
} // namespace

TEST_F(DataTreeObjectTest, ReadersDefaultSystemIsTheProjectsDuringABatch)
{
    // The key of the outside readers holds another system than the project: the project's holds while the blocks
    // open, the key's comes back afterwards.
    TMRProjectSettings_::WriteRegDefGaussBlockCSiD(1004);
    App->Project->Settings()->SetDefGaussBlockCSID(1002);
    ComPtr<TKeyReader> reader(new TKeyReader);
    const quint32 cookie = RecKernel->addListener(reader.get());
    OleVariant items;
    HRESULT ret = -7;
    ASSERT_EQ(Twin->addMirelBlocks(TextArray({Block(QStringLiteral("one")), Block(QStringLiteral("two"))}), items,
                                   ret),
              S_OK);
    RecKernel->removeListener(cookie);
    ASSERT_EQ(ItemsOf(items).size(), 2);
    ASSERT_FALSE(reader->Seen.isEmpty());
    for (const qint32 seen : reader->Seen)
        EXPECT_EQ(seen, 1002);
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("\\Software\\Mirel Software\\MirelNT")));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("DefGaussBlockCSiD")), 1004) << "the key's value is back";
}

TEST_F(DataTreeObjectTest, RastersWithTheirSystems)
{
    App->Project->Settings()->SetDefaultCS(1001);
    const QString a = Raster(QStringLiteral("a.tif")), b = Raster(QStringLiteral("b.tif"));
    OleVariant items;
    HRESULT ret = -7;
    {
        // All 0: no dialog; the rasters take the project's default.
        ModalScript script;
        ASSERT_EQ(Twin->addRasters(TextArray({a}), IntArray({0}), items, ret), S_OK);
        EXPECT_EQ(ret, S_OK);
        EXPECT_TRUE(script.formsShown().isEmpty());
        ASSERT_EQ(ItemsOf(items).size(), 1);
    }
    {
        // A positive element: the dialog comes first, listing that raster with the project's default.
        QStringList listed;
        ModalScript script([&](QDialog &form) {
            auto *list = form.findChild<QTreeWidget *>(QStringLiteral("lvRas"));
            for (int i = 0; list && i < list->topLevelItemCount(); ++i)
                listed << list->topLevelItem(i)->text(0);
            form.reject();
        });
        ASSERT_EQ(Twin->addRasters(TextArray({b}), IntArray({5}), items, ret), S_OK);
        EXPECT_EQ(ret, S_OK);
        EXPECT_EQ(script.formsShown(), QStringList{QStringLiteral("SelrasCSIDF")});
        EXPECT_EQ(listed, QStringList{b});
        const QList<ComPtr<IMRDataItem>> opened = ItemsOf(items);
        ASSERT_EQ(opened.size(), 1);
        qint32 cs = 0;
        opened.at(0)->get_CSID(cs);
        EXPECT_EQ(cs, 1001);
    }
    // Systems that are no array of 32-bit integers, or too few of them: refused.
    Twin->removeItem(Tree->FindBySourcePath(a)->Automation, ret);
    const qint32 count = Tree->DataCount();
    for (const OleVariant &bad : {OleVariant::FromI4(0), TextArray({QStringLiteral("0")}), IntArray({0}),
                                  OleVariant()}) {
        SCOPED_TRACE(bad.DebugText().toStdString());
        OleVariant out = OleVariant::FromI4(9);
        ret = -7;
        const OleVariant rasters = TextArray({a, Dir.filePath(QStringLiteral("c.tif"))});
        ASSERT_EQ(Twin->addRasters(rasters, bad, out, ret), S_OK);
        EXPECT_EQ(ret, E_INVALIDARG);
        EXPECT_EQ(out, OleVariant::FromI4(9));
    }
    EXPECT_EQ(Tree->DataCount(), count);
    EXPECT_EQ(LevelOf(QStringLiteral("addRasters - fail - invalid arguments")), 16);

    // A single text and a single number; two rasters and one number open nothing and still answer 0.
    items = OleVariant();
    ASSERT_EQ(Twin->addRastersWithCS(TextArray({a, b}), OleVariant::FromI4(1002), items, ret), S_OK);
    EXPECT_EQ(ret, S_OK);
    EXPECT_TRUE(items.IsEmpty());
    EXPECT_EQ(Tree->DataCount(), count);
    ASSERT_EQ(Twin->addRastersWithCS(OleVariant(a), OleVariant::FromI4(1002), items, ret), S_OK);
    EXPECT_EQ(ret, S_OK);
    const QList<ComPtr<IMRDataItem>> opened = ItemsOf(items);
    ASSERT_EQ(opened.size(), 1);
    qint32 cs = 0;
    opened.at(0)->get_CSID(cs);
    EXPECT_EQ(cs, 1002);
    // Paths of another type while the systems are an array: refused.
    ASSERT_EQ(Twin->addRastersWithCS(OleVariant::FromI4(1), IntArray({1}), items, ret), S_OK);
    EXPECT_EQ(ret, E_INVALIDARG);
}

TEST_F(DataTreeObjectTest, GridsAndTheirCaptions)
{
    ComPtr<IMRDataItem> grid;
    const qsizetype items = Tree->Items.size();
    ASSERT_EQ(Twin->addGrid(QStringLiteral("G"), 0, 0, 0, 100, 1001, grid), S_OK);
    EXPECT_FALSE(grid);
    ASSERT_EQ(Twin->addGridEx(0, 0, 100, 0, 1001, 1, grid), S_OK);
    EXPECT_FALSE(grid);
    EXPECT_EQ(Tree->Items.size(), items);

    QString caption;
    ASSERT_EQ(Twin->addGridEx(-600000, -1100000, 1000, 500, 1001, 0, grid), S_OK);
    ASSERT_TRUE(grid);
    grid->get_caption(caption);
    EXPECT_EQ(caption, QStringLiteral("1,000.000 x 500.000"));
    qint32 kind = -1;
    grid->get_kind(kind);
    EXPECT_EQ(kind, di_grid);
    // Another user's number format.
    const TFormatSettings saved = FormatSettings();
    FormatSettings().ThousandSeparator = QLatin1Char('.');
    FormatSettings().DecimalSeparator = QLatin1Char(',');
    ASSERT_EQ(Twin->addGridEx(0, 0, 1234.5, 2, 1001, 0, grid), S_OK);
    FormatSettings() = saved;
    ASSERT_TRUE(grid);
    grid->get_caption(caption);
    EXPECT_EQ(caption, QStringLiteral("1.234,500 x 2,000"));
}

TEST_F(DataTreeObjectTest, ItemsWalkTheTree)
{
    // project
    //   F
    //     G
    //   block
    //     table
    ComPtr<IMRDataItem> f, g;
    Twin->addFolder(QStringLiteral("F"), f);
    Select(f);
    Twin->addFolder(QStringLiteral("G"), g);
    Select(Tree->ProjectItem()->Automation);
    const ComPtr<IMRDataItem> block = OpenBlock(Block(QStringLiteral("b1")));
    ASSERT_TRUE(f && g && block);
    ComPtr<IMRDataItem> root, table;
    Twin->get_projectItem(root);
    block->getFirstChild(table);
    ASSERT_TRUE(root && table);
    ASSERT_EQ(Internal(block)->GetParentItem(), Internal(root));

    // The root.
    ComPtr<IMRDataItem> found;
    bool flag = true;
    qint32 number = -1;
    ComPtr<IUnknown> data;
    EXPECT_EQ(root->get_parent(found), S_OK);
    EXPECT_FALSE(found);
    root->get_hasParentItem(flag);
    EXPECT_FALSE(flag);
    root->get_level(number);
    EXPECT_EQ(number, 0);
    root->get_canDelete(number);
    EXPECT_EQ(number, 0);
    root->get_Data(data);
    EXPECT_FALSE(data);

    // The whole tree in order, forwards and backwards, with each node's absolute index and level.
    const QList<IMRDataItem *> order{root.get(), f.get(), g.get(), block.get(), table.get()};
    const QList<qint32> levels{0, 1, 2, 1, 2};
    ComPtr<IMRDataItem> walk = root;
    for (int i = 0; i < order.size(); ++i) {
        ASSERT_EQ(walk.get(), order.at(i)) << i;
        walk->get_absoluteIndex(number);
        EXPECT_EQ(number, i);
        walk->get_level(number);
        EXPECT_EQ(number, levels.at(i));
        ComPtr<IMRDataItem> next;
        ASSERT_EQ(walk->getNext(next), S_OK);
        walk = next;
    }
    EXPECT_FALSE(walk);
    walk = table;
    for (int i = int(order.size()) - 1; i >= 0; --i) {
        ASSERT_EQ(walk.get(), order.at(i)) << i;
        ComPtr<IMRDataItem> previous;
        walk->getPrevious(previous);
        walk = previous;
    }
    EXPECT_FALSE(walk);

    // Children and siblings.
    root->get_Count(number);
    EXPECT_EQ(number, 2);
    root->get_Item(1, found);
    EXPECT_EQ(found.get(), block.get());
    root->get_Item(2, found);
    EXPECT_FALSE(found);
    root->get_Item(-1, found);
    EXPECT_FALSE(found);
    root->indexOf(block, number);
    EXPECT_EQ(number, 1);
    root->indexOf(table, number);
    EXPECT_EQ(number, -1) << "an item of another branch";
    root->getNextChild(f, found);
    EXPECT_EQ(found.get(), block.get());
    root->getNextChild(block, found);
    EXPECT_FALSE(found) << "the last child";
    root->getPreviousChild(block, found);
    EXPECT_EQ(found.get(), f.get());
    root->getNextChild(table, found);
    EXPECT_FALSE(found) << "no child of the root";
    f->getNextSibling(found);
    EXPECT_EQ(found.get(), block.get());
    block->getPreviousSibling(found);
    EXPECT_EQ(found.get(), f.get());
    block->get_Index(number);
    EXPECT_EQ(number, 1);
    root->getLastChild(found);
    EXPECT_EQ(found.get(), block.get());
    table->get_hasChildItems(flag);
    EXPECT_FALSE(flag);
    ComPtr<IMRDataTree> tree;
    table->get_dataTree(tree);
    EXPECT_EQ(tree.get(), Twin.get());

    // The visible walk skips what a collapsed node hides; a hidden node has no visible neighbours.
    ASSERT_EQ(root->expand(true), S_OK);
    ASSERT_EQ(f->collapse(false), S_OK);
    f->getNextVisible(found);
    EXPECT_EQ(found.get(), block.get());
    block->getPreviousVisible(found);
    EXPECT_EQ(found.get(), f.get());
    g->get_isVisible(flag);
    EXPECT_FALSE(flag);
    g->getNextVisible(found);
    EXPECT_FALSE(found);
    ASSERT_EQ(g->makeVisible(), S_OK);
    f->get_expanded(flag);
    EXPECT_TRUE(flag);
    block->getPreviousVisible(found);
    EXPECT_EQ(found.get(), g.get());
    ASSERT_EQ(root->collapse(true), S_OK);
    block->get_expanded(flag);
    EXPECT_FALSE(flag);

    // Selection through the item.
    ASSERT_EQ(g->put_selected(true), S_OK);
    Twin->get_selected(found);
    EXPECT_EQ(found.get(), g.get());
    ASSERT_EQ(g->put_selected(false), S_OK);
    g->get_selected(flag);
    EXPECT_FALSE(flag);
}

TEST_F(DataTreeObjectTest, ItemPropertiesAndStatus)
{
    ComPtr<IMRDataItem> folder;
    Twin->addFolder(QStringLiteral("F"), folder);
    Select(folder);
    const ComPtr<IMRDataItem> block = OpenBlock(Block(QStringLiteral("b1")));
    ASSERT_TRUE(folder && block);
    ComPtr<IMRDataItem> table;
    block->getFirstChild(table);
    ASSERT_TRUE(table);
    Tree->UpdateStateIcons(Tree->ProjectItem()->Node);

    qint32 number = 0;
    table->get_connectStatus(number);
    EXPECT_EQ(number, -1);
    folder->get_connectStatus(number);
    EXPECT_EQ(number, 2) << "its only database is connected";
    block->get_connectStatus(number);
    EXPECT_EQ(number, 2);
    folder->get_batCreated(number);
    EXPECT_EQ(number, -1);
    block->get_batCreated(number);
    EXPECT_EQ(number, 0) << "a data entry that keeps no such mark";
    QString text = QStringLiteral("x");
    block->get_internalName(text);
    EXPECT_TRUE(text.isEmpty());
    OleVariant container = OleVariant(1);
    ASSERT_EQ(block->get_propertyContainer(container), S_OK);
    EXPECT_TRUE(container.IsEmpty());
    EXPECT_TRUE(Internal(block)->PropertyContainer.IsEmpty()) << "reading does not make it";
    ASSERT_EQ(block->setVisibleStatus(1, 0), S_OK);

    // edit on a table changes nothing.
    ASSERT_EQ(table->edit(number), S_OK);
    EXPECT_EQ(number, 0);
    EXPECT_EQ(Tree->EditedItem, nullptr);

    // The database's system through the tree: 0 when it took it, 1 for what is no database.
    HRESULT ret = -7;
    ASSERT_EQ(Twin->changeCoordSystemID(0, block, 1006, ret), S_OK);
    EXPECT_EQ(ret, S_OK);
    // The database entry took it (the item's CSID is that of its first table, which keeps its own).
    ComPtr<IUnknown> data;
    block->get_Data(data);
    const ComPtr<ITDataEntry> entry = data.query<ITDataEntry>();
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->csID(), 1006);
    for (const ComPtr<IMRDataItem> &other : {folder, ComPtr<IMRDataItem>()}) {
        ASSERT_EQ(Twin->changeCoordSystemID(0, other, 1001, ret), S_OK);
        EXPECT_EQ(ret, S_FALSE);
    }

    // The caption edited in place: the confirmed text becomes the caption.
    qint32 editing = -1;
    ASSERT_EQ(folder->editText(editing), S_OK);
    ASSERT_EQ(editing, 1);
    auto *editor = Tree->TreeView->viewport()->findChild<QLineEdit *>();
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("Roads"));
    QMetaObject::invokeMethod(Tree->TreeView, "commitData", Q_ARG(QWidget *, editor));
    folder->get_caption(text);
    EXPECT_EQ(text, QStringLiteral("Roads"));

    // What the program does not carry out says so.
    qint32 closed = 0;
    ASSERT_EQ(Twin->closeAll(0, closed), S_OK);
    EXPECT_EQ(closed, E_NOTIMPL);
    ASSERT_EQ(Twin->moveNode(0, folder, block, 1, 0, ret), S_OK);
    EXPECT_EQ(ret, E_NOTIMPL);
    ComPtr<IMRDataItem> none;
    ASSERT_EQ(Twin->createTableGroup(none), S_OK);
    EXPECT_FALSE(none);
}

TEST_F(DataTreeObjectTest, UnreadableFormatsOpenNothing)
{
    const QString vyk = Dir.filePath(QStringLiteral("plan.vyk"));
    QFile file(vyk);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a drawing");
    file.close();
    ComPtr<IMRDataItem> item;
    ASSERT_EQ(Twin->addVYKFile(vyk, item), S_OK);
    EXPECT_FALSE(item);
    ASSERT_EQ(Twin->addGeomediaMDBFile(Dir.filePath(QStringLiteral("x.mdb")), item), S_OK);
    EXPECT_FALSE(item);
    EXPECT_EQ(Tree->DataCount(), 0);
    EXPECT_EQ(LevelOf(QStringLiteral("addVYKFile - Path:") + vyk), 64);
    EXPECT_EQ(LevelOf(QStringLiteral("addVYKFile - open VYKFile: ") + vyk), -1);

    // One atlas source at a time.
    const ComPtr<ITSimpleFeatureEntry> atlas = CoTSimpleFeatureEntry::Create();
    atlas->setProvider(PROVIDER_ATLAS);
    atlas->setItemPath(Dir.filePath(QStringLiteral("one.dmt")));
    App->DataCollection()->insert(0, ComPtr<ITDataEntry>(atlas));
    ASSERT_EQ(Twin->addAtlasDMTFile(Dir.filePath(QStringLiteral("two.dmt")), 1, item), S_OK);
    EXPECT_FALSE(item);
    EXPECT_EQ(Messages().value(0), App->GetLangText(QStringLiteral("msOnlyOneAtlasDMTFile")));
}

TEST_F(DataTreeObjectTest, WFSCredentialsGoToTheStoreNeverToTheLog)
{
    SetCredentialStore(std::make_unique<TMemoryCredentialStore>());
    ComPtr<IMRDataItem> item;
    ASSERT_EQ(Twin->addWFSData(QStringLiteral("http://127.0.0.1:9/wfs"), QStringLiteral("anna"),
                               QStringLiteral("S3cret"), item),
              S_OK);
    EXPECT_FALSE(item) << "no server answers there";
    QString kept;
    EXPECT_TRUE(CredentialStore().ReadSecret(PASSWORD_SERVICE, QStringLiteral("http://anna@127.0.0.1:9/wfs"), kept));
    EXPECT_EQ(kept, QStringLiteral("S3cret"));
    // A password written into the address stays out of the log and the messages too.
    ASSERT_EQ(Twin->addWFSData(QStringLiteral("http://bob:Hidden1@127.0.0.1:9/wfs"), QString(), QString(), item),
              S_OK);
    EXPECT_EQ(LevelOf(QStringLiteral("addWFSData - url:http://127.0.0.1:9/wfs")), 64);
    QFile file(Dir.filePath(QStringLiteral("run.log")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray log = file.readAll();
    for (const char *secret : {"S3cret", "anna", "Hidden1", "bob"})
        EXPECT_FALSE(log.contains(secret)) << secret;
    for (const QString &message : Messages())
        EXPECT_FALSE(message.contains(QLatin1String("Hidden1"))) << qPrintable(message);
    SetCredentialStore(nullptr);
}

TEST_F(DataTreeObjectTest, PopupsOfTheTreeFollowItsConditions)
{
    TPopupMenuList *list = App->PopupMenuList.get();
    ASSERT_NE(list, nullptr);
    auto *always = new TPopupMenuEx(Main.get());
    always->setObjectName(QStringLiteral("windowDataTree"));
    always->addAction(QStringLiteral("always"));
    auto *editable = new TPopupMenuEx(Main.get());
    editable->setObjectName(QStringLiteral("windowDataTree"));
    editable->Filter = QStringLiteral("editableDatabase");
    editable->addAction(QStringLiteral("only for an editable database"));
    list->Add(always);
    list->Add(editable);
    App->ShowPopupMenuByName(QStringLiteral("windowDataTree"), 0, 0, ComPtr<IDispatch>(Twin.get()), OleVariant());
    ASSERT_TRUE(App->LastPopup);
    QStringList texts;
    for (QAction *action : App->LastPopup->actions())
        texts << action->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("always")));
    EXPECT_FALSE(texts.contains(QStringLiteral("only for an editable database")));
}

// ---------------------------------------------------------------------------------------------------------------
// Over the bus

namespace {
class DataTreeBusTest : public BusAppTest {
protected:
    static TProgramRun Ctl(const QStringList &Args, const QByteArray &Input = {})
    {
        return RunProgram(ProgramNextToTests(QStringLiteral("mirelctl")), Args, Input);
    }
};
} // namespace

TEST_F(DataTreeBusTest, ClientsOpenDataAndWalkItsItems)
{
    GDALAllRegister();
    const QString folder = Dir.filePath(QStringLiteral("shp"));
    QDir().mkpath(folder);
    const QString shp = folder + QStringLiteral("/towns.shp");
    {
        GDALDataset *ds = GetGDALDriverManager()->GetDriverByName("ESRI Shapefile")->Create(
            shp.toUtf8().constData(), 0, 0, 0, GDT_Unknown, nullptr);
        OGRLayer *layer = ds->CreateLayer("towns", nullptr, wkbPoint, nullptr);
        OGRFeature *feature = OGRFeature::CreateFeature(layer->GetLayerDefn());
        OGRPoint point(1, 2);
        feature->SetGeometry(&point);
        EXPECT_EQ(layer->CreateFeature(feature), OGRERR_NONE);
        OGRFeature::DestroyFeature(feature);
        GDALClose(ds);
    }
    const QByteArray script = QStringLiteral("item = dataTree addShapeFile \"%1\"\n"
                                             "$item kind\n"
                                             "$item Count\n"
                                             "table = $item getFirstChild\n"
                                             "$table kind\n")
                                  .arg(shp)
                                  .toUtf8();
    const TProgramRun run = Ctl({QStringLiteral("-")}, script);
    ASSERT_EQ(run.ExitCode, 0) << qPrintable(run.Describe());
    const QString out = QString::fromUtf8(run.Out);
    EXPECT_TRUE(out.contains(QStringLiteral("DataItem = DISPATCH /Mirel/MRDataItem/"))) << qPrintable(out);
    EXPECT_TRUE(out.contains(QStringLiteral("Value = I4 3"))) << qPrintable(out);
    EXPECT_TRUE(out.contains(QStringLiteral("Value = I4 1"))) << qPrintable(out);
    EXPECT_TRUE(out.contains(QStringLiteral("Value = I4 4"))) << qPrintable(out);

    // A batch: the items come back as object paths.
    CreateMirelBlock(Dir.filePath(QStringLiteral("b1.blk")), {1001, QStringLiteral("b1")});
    CreateMirelBlock(Dir.filePath(QStringLiteral("b2.blk")), {1001, QStringLiteral("b2")});
    const TProgramRun batch = Ctl({QStringLiteral("dataTree"), QStringLiteral("addMirelBlocks"),
                                   QStringLiteral("str[%1,%2]").arg(Dir.filePath(QStringLiteral("b1.blk")),
                                                                     Dir.filePath(QStringLiteral("b2.blk"))),
                                   QStringLiteral("empty")});
    ASSERT_EQ(batch.ExitCode, 0) << qPrintable(batch.Describe());
    const QString items = QString::fromUtf8(batch.Out);
    EXPECT_EQ(items.count(QStringLiteral("/Mirel/MRDataItem/")), 2) << qPrintable(items);
    EXPECT_TRUE(items.contains(QStringLiteral("RetValue = HRESULT 0")) || items.contains(QStringLiteral("RetValue = I4 0")))
        << qPrintable(items);
}
