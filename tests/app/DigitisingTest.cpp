// Digitising as a user does it: the started program with its real kernel, editing server and map control, a
// GeoPackage being edited, a subcategory started from the categories, and mouse events sent to the map control.
// What lands in the file is read back with GDAL.
#include "FeatureSource.h"
#include "StartedAppTest.h"

#include "app/fMain.h"
#include "datatree/uDataTree.h"
#include "foundation/UniList.h"
#include "foundation/uMessagesList.h"
#include "foundation/uNodes.h"
#include "foundation/uPopupMenus.h"
#include "legend/uMapLegend.h"
#include "mapwindows/fMapWindow.h"
#include "mapwindows/uMapWindow.h"
#include "mapwindows/uMapWindows.h"
#include "outside/uMRCoClasses.h"
#include "outside/uMRKernelIntf.h"
#include "outside/uMirOcxIntf.h"
#include "outside/uMirelBlock.h"
#include "outside/uMREditExec.h"
#include "outsidedraw/uMirOcxCtr.h"
#include "project/uCategories.h"
#include "project/uMRProject.h"
#include "support/ModalScript.h"
#include "support/TestUi.h"

#include <QCheckBox>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QTreeWidget>
#include <QTest>
#include <cmath>
#include <functional>
#include <memory>
#include <unistd.h>

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

namespace {

// The kernel's mouse-down and double-click notifications as the listeners get them: key and button.
class TDigitisingMouseListener : public TComObject, public IMRKernelListener {
public:
    QList<QPair<qint64, qint32>> Downs;
    void windowNotification(qint32 code, QList<OleVariant> &args) override
    {
        if ((code == MRNOTIFY_MOUSEDOWN || code == MRNOTIFY_DBLCLICK) && args.size() >= 2)
            Downs << qMakePair(args.at(0).AsInt64(), args.at(1).AsInteger());
    }
};

// "edit.gpkg": empty tables "points", "parcels" and "roads" with one road from (1000, 1000) to (1100, 1100); no
// coordinate system, so map and table coordinates are the same.
void WriteDigitisingGeoPackage(const QString &Path)
{
    GDALAllRegister();
    GDALDriver *driver = GetGDALDriverManager()->GetDriverByName("GPKG");
    ASSERT_NE(driver, nullptr);
    GDALDataset *ds = driver->Create(Path.toUtf8().constData(), 0, 0, 0, GDT_Unknown, nullptr);
    ASSERT_NE(ds, nullptr);
    ds->CreateLayer("points", nullptr, wkbPoint, nullptr);
    ds->CreateLayer("parcels", nullptr, wkbPolygon, nullptr);
    OGRLayer *roads = ds->CreateLayer("roads", nullptr, wkbLineString, nullptr);
    OGRFeature road(roads->GetLayerDefn());
    OGRLineString line;
    line.addPoint(1000, 1000);
    line.addPoint(1100, 1100);
    road.SetGeometry(&line);
    ASSERT_EQ(roads->CreateFeature(&road), OGRERR_NONE);
    GDALClose(ds);
}

// The geometries of a table as the vertices of each object, in record order (another reader than the program's).
QList<QList<QPointF>> DigitisedObjects(const QString &Path, const char *Table)
{
    QList<QList<QPointF>> objects;
    GDALDataset *ds = GDALDataset::FromHandle(
        GDALOpenEx(Path.toUtf8().constData(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr));
    if (!ds)
        return {{QPointF(-1, -1)}};
    if (OGRLayer *layer = ds->GetLayerByName(Table)) {
        layer->ResetReading();
        while (OGRFeature *f = layer->GetNextFeature()) {
            QList<QPointF> points;
            const OGRGeometry *g = f->GetGeometryRef();
            const OGRSimpleCurve *curve = nullptr;
            if (g && wkbFlatten(g->getGeometryType()) == wkbPoint)
                points << QPointF(g->toPoint()->getX(), g->toPoint()->getY());
            else if (g && wkbFlatten(g->getGeometryType()) == wkbLineString)
                curve = g->toLineString();
            else if (g && wkbFlatten(g->getGeometryType()) == wkbPolygon)
                curve = g->toPolygon()->getExteriorRing();
            for (int i = 0; curve && i < curve->getNumPoints(); ++i)
                points << QPointF(curve->getX(i), curve->getY(i));
            objects << points;
            OGRFeature::DestroyFeature(f);
        }
    }
    GDALClose(ds);
    return objects;
}

// Whether the map control shows the colour (a BGR colour value) on a pixel within Radius of Pixel: the colour
// itself, or at least half of it over the white ground (the edge of a smoothed line).
bool ShowsColourNear(TMirOcxCtr *Control, QPoint Pixel, quint32 Bgr, int Radius = 3)
{
    const QImage image = Control->grab().toImage();
    const int want[3] = {int(Bgr & 0xFF), int((Bgr >> 8) & 0xFF), int((Bgr >> 16) & 0xFF)};
    for (int y = Pixel.y() - Radius; y <= Pixel.y() + Radius; ++y)
        for (int x = Pixel.x() - Radius; x <= Pixel.x() + Radius; ++x) {
            if (!image.valid(x, y))
                continue;
            const QRgb p = image.pixel(x, y);
            const int got[3] = {qRed(p), qGreen(p), qBlue(p)};
            // How much of the colour covers the white: from the channel the colour takes most from the white.
            int strongest = 0;
            for (int c = 1; c < 3; ++c)
                if (want[c] < want[strongest])
                    strongest = c;
            if (want[strongest] >= 255)
                continue;
            const double cover = double(255 - got[strongest]) / (255 - want[strongest]);
            bool same = cover >= 0.5;
            for (int c = 0; c < 3 && same; ++c)
                same = std::abs(got[c] - (255 - cover * (255 - want[c]))) <= 24;
            if (same)
                return true;
        }
    return false;
}

class DigitisingTest : public StartedTreeTest {
protected:
    // The entry of the main menu (or one of its submenus) of that name; nil when there is none.
    QAction *MenuItem(const char *Name) const
    {
        std::function<QAction *(const QList<QAction *> &)> find = [&](const QList<QAction *> &Items) -> QAction * {
            for (QAction *item : Items) {
                if (item->objectName() == QLatin1String(Name) && !item->menu())
                    return item;
                if (item->menu())
                    if (QAction *found = find(item->menu()->actions()))
                        return found;
            }
            return nullptr;
        };
        return find(App->MainForm()->MainMenuBar->actions());
    }

    QString Path;
    TDataItem_ *Db = nullptr;
    TMapWindow_ *Window = nullptr;
    TMirOcxCtr *Control = nullptr;

    void SetUp() override
    {
        StartedTreeTest::SetUp();
        if (HasFatalFailure())
            return;
        Path = Dir.filePath(QStringLiteral("edit.gpkg"));
        WriteDigitisingGeoPackage(Path);
        if (HasFatalFailure())
            return;
        Db = AddFeatureSource(*App, PROVIDER_OGR, Path, QStringLiteral("edit"));
        ASSERT_NE(Db, nullptr);
        ASSERT_TRUE(Db->Edit());
        Main->resize(1000, 800);
        Main->show();
        Window = App->MapWindows->Add(0);
        ASSERT_NE(Window, nullptr);
        Window->SetActive();
        Control = Window->GetForm() ? Window->GetForm()->MapControl : nullptr;
        ASSERT_NE(Control, nullptr);
        QWidget *frame = Window->GetForm();
        if (auto *sub = qobject_cast<QMdiSubWindow *>(frame->parentWidget()))
            frame = sub;
        frame->resize(900, 700);
        QCoreApplication::processEvents();
        ASSERT_GT(Control->width(), 200);
        ASSERT_GT(Control->height(), 200);
        // One map unit a pixel round the road.
        ASSERT_EQ(Window->Ocx()->SetExtent(950, 950, Control->height(), Control->width(), 0), S_OK);
    }

    void Start(qint32 Kind, const char *Table, const char *Name)
    {
        TCategories_ *categories = App->Project->Categories();
        TSubcategories_ *category = categories->GetItem(categories->Add(QStringLiteral("Digitised")));
        TSubcategory_ *sub = category->GetItem(category->AddSubcategory(Kind, QLatin1String(Name), QLatin1String(Table)));
        App->StartNewObject(sub);
        qint32 active = -1;
        App->Kernel()->activeCommand(active);
        ASSERT_GE(active, 0) << "the drawing mode runs";
    }

    QPointF MapOf(QPoint Pixel) const
    {
        double v = 0, h = 0;
        Window->Ocx()->PixelToMap(Pixel.x(), Pixel.y(), v, h);
        return QPointF(h, v);
    }

    void Click(QPoint Pixel, Qt::MouseButton Button = Qt::LeftButton, Qt::KeyboardModifiers Modifiers = {})
    {
        QTest::mouseClick(Control, Button, Modifiers, Pixel);
        // A right click the kernel lets go shows the map window's popup.
        delete App->LastPopup.data();
    }
    // What a double click delivers: a press and a release, then the double click and its release.
    void DoubleClick(QPoint Pixel)
    {
        QTest::mouseClick(Control, Qt::LeftButton, {}, Pixel);
        QTest::mouseDClick(Control, Qt::LeftButton, {}, Pixel);
        QTest::mouseRelease(Control, Qt::LeftButton, {}, Pixel);
    }

    static void ExpectAt(const QList<QPointF> &Got, const QList<QPointF> &Want)
    {
        const auto text = [](const QList<QPointF> &Points) {
            QStringList list;
            for (const QPointF &p : Points)
                list << QStringLiteral("(%1 %2)").arg(p.x()).arg(p.y());
            return list.join(QLatin1Char(' ')).toStdString();
        };
        ASSERT_EQ(Got.size(), Want.size()) << text(Got) << " / " << text(Want);
        for (qsizetype i = 0; i < Got.size(); ++i) {
            EXPECT_NEAR(Got.at(i).x(), Want.at(i).x(), 0.01) << i;
            EXPECT_NEAR(Got.at(i).y(), Want.at(i).y(), 0.01) << i;
        }
    }
};

} // namespace

// Every button of the control reaches the kernel as its key-state flag under the control's own key, the form
// gets the button it was, and only the left button places an object, where it was clicked.
TEST_F(DigitisingTest, EachButtonReachesTheKernelByOneRuleAndOnlyTheLeftPlacesAPoint)
{
    Start(0, "points", "Wells");
    ComPtr<TDigitisingMouseListener> listener(new TDigitisingMouseListener);
    const quint32 cookie = App->Kernel()->addListener(listener.get());
    QList<Qt::MouseButton> formButtons;
    const auto formHandler = Window->GetForm()->OnControlMouseDown;
    Window->GetForm()->OnControlMouseDown = [&](QObject *Sender, Qt::MouseButton Button, const TShiftState &Shift,
                                                int X, int Y) {
        formButtons << Button;
        formHandler(Sender, Button, Shift, X, Y);
    };
    const struct {
        Qt::MouseButton Button;
        Qt::KeyboardModifiers Modifiers;
        qint32 KernelButton;
        int Points; // in the table afterwards
    } cases[] = {
        {Qt::RightButton, {}, MK_RBUTTON, 0},
        {Qt::MiddleButton, {}, MK_MBUTTON, 0},
        {Qt::LeftButton, {}, MK_LBUTTON, 1},
        {Qt::LeftButton, Qt::ShiftModifier, MK_LBUTTON, 2},
        {Qt::MiddleButton, Qt::ControlModifier, MK_MBUTTON, 2},
    };
    QList<QPointF> placed;
    int row = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(row);
        const QPoint pixel(40 + 30 * row++, 60);
        listener->Downs.clear();
        formButtons.clear();
        Click(pixel, c.Button, c.Modifiers);
        ASSERT_EQ(listener->Downs.size(), 1);
        EXPECT_EQ(listener->Downs.at(0).first, qint64(Window->ControlHandle()));
        EXPECT_EQ(listener->Downs.at(0).second, c.KernelButton);
        EXPECT_EQ(formButtons, QList<Qt::MouseButton>{c.Button});
        if (c.Button == Qt::LeftButton)
            placed << MapOf(pixel);
        const QList<QList<QPointF>> points = DigitisedObjects(Path, "points");
        ASSERT_EQ(points.size(), c.Points);
        QList<QPointF> got;
        for (const auto &p : points)
            got << p.value(0);
        ExpectAt(got, placed);
    }
    App->Kernel()->removeListener(cookie);
}

// A line ends with a double click on its last vertex (which is not doubled); a double click on the one vertex of
// a line is refused with the reason and writes nothing; an area takes its clicked vertices.
TEST_F(DigitisingTest, LinesAndAreasTakeTheClickedVerticesAndAZeroLengthLineIsRefused)
{
    Start(1, "roads", "Paths");
    const QPoint a(100, 100), b(200, 120), c(260, 200);
    Click(a);
    Click(b);
    DoubleClick(c);
    QList<QList<QPointF>> roads = DigitisedObjects(Path, "roads");
    ASSERT_EQ(roads.size(), 2);
    ExpectAt(roads.at(1), {MapOf(a), MapOf(b), MapOf(c)});

    {
        ModalScript script;
        Click(QPoint(300, 300));
        DoubleClick(QPoint(300, 300));
        ASSERT_EQ(script.messages().size(), 1);
        EXPECT_EQ(script.messages().at(0).Text, App->GetLangText(QStringLiteral("msEditLineTooFewVertices")));
    }
    EXPECT_EQ(DigitisedObjects(Path, "roads").size(), 2) << "nothing written";
    QTest::keyClick(Control, Qt::Key_Escape);

    Start(2, "parcels", "Fields");
    const QPoint p(50, 50), q(150, 50), r(150, 150);
    Click(p);
    Click(q);
    DoubleClick(r);
    const QList<QList<QPointF>> parcels = DigitisedObjects(Path, "parcels");
    ASSERT_EQ(parcels.size(), 1);
    ExpectAt(parcels.at(0), {MapOf(p), MapOf(q), MapOf(r), MapOf(p)});
}

// With snapping on in the snap panel, a click a pixel beside the road stores a point on the road itself.
TEST_F(DigitisingTest, TheSnapPanelsValuesReachTheServerAndAPointSnapsOntoTheRoad)
{
    Window->Legend->AddDataItem(Db->FindTableByName(QStringLiteral("roads")));
    Start(0, "points", "Wells");
    TMainF *form = App->MainForm();
    form->eSnap->setText(QStringLiteral("5"));
    form->cbSnap05->setChecked(true); // line bodies
    form->cbSnap->click();            // snapping on: the panel hands its values to the server
    ASSERT_TRUE(form->cbSnap->isChecked());

    // The road runs through (1000, 1000) and (1100, 1100): a pixel off its middle.
    const QPointF origin = MapOf(QPoint(0, 0)), unit = MapOf(QPoint(1, 1)) - origin;
    const QPoint middle(qRound((1050 - origin.x()) / unit.x()), qRound((1050 - origin.y()) / unit.y()));
    ASSERT_NEAR(MapOf(middle).x(), 1050, 1.0);
    Click(middle + QPoint(1, 0));
    const QList<QList<QPointF>> points = DigitisedObjects(Path, "points");
    ASSERT_EQ(points.size(), 1);
    const QPointF p = points.at(0).value(0);
    EXPECT_NEAR(p.x(), p.y(), 1e-6) << "on the road";
    EXPECT_NEAR(p.x(), 1050, 1.0);
}

namespace {

// The "Flags" of the project file's data entries whose stored path names the file.
QList<qint32> StoredEntryFlags(const QString &ProjectFile, const QString &DataFile)
{
    QFile file(ProjectFile);
    QDomDocument doc;
    if (!file.open(QIODevice::ReadOnly) || !doc.setContent(&file))
        return {-1};
    QList<qint32> flags;
    const QDomNodeList all = doc.elementsByTagName(QStringLiteral("Entry"));
    for (int i = 0; i < all.count(); ++i) {
        const QDomElement e = all.at(i).toElement();
        if (e.hasAttribute(QStringLiteral("Flags"))
            && e.attribute(QStringLiteral("ItemPath")).endsWith(QFileInfo(DataFile).fileName()))
            flags << e.attribute(QStringLiteral("Flags")).toInt();
    }
    return flags;
}

} // namespace

// Closing with a digitised point: the save-data dialog lists the database; Cancel keeps the project open with the
// point; the point ticked and OK saves it for good (the project itself not saved).
TEST_F(DigitisingTest, ClosingWithModifiedDataSavesWhatTheUserTicksAndCancelKeepsTheProjectOpen)
{
    Start(0, "points", "Wells");
    Click(QPoint(100, 100));
    ASSERT_EQ(DigitisedObjects(Path, "points").size(), 1);
    App->Kernel()->cancelActiveCommand();
    {
        ModalScript script([](QDialog &Form) { click(Form, QStringLiteral("btCancel")); });
        EXPECT_FALSE(App->CloseCurrentProject());
        EXPECT_EQ(script.formsShown().size(), 1);
    }
    ASSERT_NE(App->Project, nullptr) << "cancelled: the project stays";
    EXPECT_TRUE(Db->IsChanged());
    EXPECT_EQ(DigitisedObjects(Path, "points").size(), 1);
    const QString listed = Db->GetFullPath();
    const QPointF clicked = MapOf(QPoint(100, 100));
    {
        QStringList rows;
        ModalScript script([&rows](QDialog &Form) {
            auto *list = findControl<QListWidget>(Form, QStringLiteral("lbItems"));
            for (int i = 0; list && i < list->count(); ++i)
                rows << list->item(i)->text();
            click(Form, QStringLiteral("btOK"));
        });
        script.answer(mrNo); // the project is not saved
        EXPECT_TRUE(App->CloseCurrentProject());
        EXPECT_EQ(rows, QStringList{listed});
    }
    EXPECT_EQ(App->Project, nullptr);
    const QList<QList<QPointF>> points = DigitisedObjects(Path, "points");
    ASSERT_EQ(points.size(), 1) << "saved: the point outlives the close";
    ExpectAt(points.at(0), {clicked});
}

// Closing with the database left unticked puts its changes back, and the project saved on the way marks it
// unmodified.
TEST_F(DigitisingTest, ClosingWithTheDatabaseUntickedDiscardsItsChangesAndTheProjectSaysUnmodified)
{
    Start(0, "points", "Wells");
    Click(QPoint(100, 100));
    Click(QPoint(120, 100));
    ASSERT_EQ(DigitisedObjects(Path, "points").size(), 2);
    App->Kernel()->cancelActiveCommand();
    const QString project = Dir.filePath(QStringLiteral("digitised.xml"));
    {
        ModalScript script([](QDialog &Form) {
            click(Form, QStringLiteral("btUnselect"));
            click(Form, QStringLiteral("btOK"));
        });
        script.answer(mrYes).file(project); // the project is saved, under a new name
        EXPECT_TRUE(App->CloseCurrentProject());
    }
    EXPECT_EQ(App->Project, nullptr);
    EXPECT_TRUE(DigitisedObjects(Path, "points").isEmpty()) << "discarded";
    const QList<qint32> flags = StoredEntryFlags(project, Path);
    QFile saved(project);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly)) << "the project was saved";
    ASSERT_EQ(flags.size(), 1) << saved.readAll().left(4000).toStdString();
    EXPECT_EQ(flags.at(0) & DATAFLAG_MODIFIED, 0);
}

namespace {

// The integer values of a column of a table's records, in record order (empty for a missing column).
QList<qint64> DigitisedValues(const QString &Path, const char *Table, const char *Column)
{
    QList<qint64> values;
    GDALDataset *ds = GDALDataset::FromHandle(
        GDALOpenEx(Path.toUtf8().constData(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr));
    if (!ds)
        return {-1};
    if (OGRLayer *layer = ds->GetLayerByName(Table)) {
        const int i = layer->GetLayerDefn()->GetFieldIndex(Column);
        layer->ResetReading();
        while (OGRFeature *f = layer->GetNextFeature()) {
            if (i >= 0)
                values << f->GetFieldAsInteger64(i);
            OGRFeature::DestroyFeature(f);
        }
    }
    GDALClose(ds);
    return values;
}

} // namespace

// A subcategory whose table the GeoPackage lacks: the table is made with the columns of the data's own look, and
// each new object keeps the subcategory's colour and symbol.
TEST_F(DigitisingTest, ANewTableHasTheLookColumnsAndNewObjectsKeepTheSubcategorysColourAndSymbol)
{
    const struct {
        qint32 Kind;
        const char *Table;
        QList<QPoint> Clicks;
        quint32 Color;
        QPoint Drawn; // a pixel of the drawn object
    } cases[] = {
        {0, "wells", {QPoint(60, 60)}, 0x0000FF, QPoint(60, 60)},
        {1, "paths", {QPoint(60, 60), QPoint(160, 90), QPoint(200, 200)}, 0x00FF00, QPoint(110, 75)},
        {2, "fields", {QPoint(60, 60), QPoint(160, 60), QPoint(160, 160)}, 0xFF0000, QPoint(140, 70)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Table);
        TCategories_ *categories = App->Project->Categories();
        TSubcategories_ *category = categories->GetItem(categories->Add(QLatin1String(c.Table)));
        TSubcategory_ *sub = category->GetItem(category->AddSubcategory(c.Kind, QLatin1String(c.Table), QLatin1String(c.Table)));
        sub->Color = c.Color;
        App->StartNewObject(sub);
        ASSERT_NE(Db->FindTableByName(QLatin1String(c.Table)), nullptr);
        for (qsizetype i = 0; i < c.Clicks.size(); ++i) {
            if (c.Kind != 0 && i == c.Clicks.size() - 1)
                DoubleClick(c.Clicks.at(i));
            else
                Click(c.Clicks.at(i));
        }
        EXPECT_EQ(DigitisedObjects(Path, c.Table).size(), 1);
        EXPECT_EQ(DigitisedValues(Path, c.Table, "_COLOR"), QList<qint64>{qint64(c.Color)});
        EXPECT_EQ(DigitisedValues(Path, c.Table, "_SYMBOL").size(), 1);
        App->Kernel()->cancelActiveCommand();
        EXPECT_TRUE(waitUntil([&] { return ShowsColourNear(Control, c.Drawn, c.Color); }))
            << "the map window draws the object in its subcategory's colour";
    }
}

// A subcategory whose database is not open says so, naming the database with this system's separators, and no
// drawing starts.
TEST_F(DigitisingTest, ASubcategoryWhoseDatabaseIsNotOpenNamesIt)
{
    App->Kernel()->cancelActiveCommand();
    TCategories_ *categories = App->Project->Categories();
    TSubcategories_ *category = categories->GetItem(categories->Add(QStringLiteral("Elsewhere")));
    TSubcategory_ *sub = category->GetItem(category->AddSubcategory(0, QStringLiteral("Springs"), QStringLiteral("springs")));
    sub->Database = QStringLiteral("maps\\missing.gpkg");
    App->StartNewObject(sub);
    QStringList texts;
    for (int i = 0; i < App->MessageList->Count(); ++i)
        texts << App->MessageList->GetItem(i)->Text;
    EXPECT_EQ(texts.filter(QStringLiteral("maps/missing.gpkg")).size(), 1) << texts.join('\n').toStdString();
    EXPECT_EQ(texts.filter(QStringLiteral("Springs")).size(), 1);
    qint32 active = 0;
    App->Kernel()->activeCommand(active);
    EXPECT_LT(active, 0);
}

// Editing as the menus offer it: the Edit menu's data manager makes the chosen database the edited one ("Set for
// edit"), and "Save edited data" saves what was digitised.
TEST_F(DigitisingTest, TheEditMenuSetsDataForEditAndSavesIt)
{
    App->Kernel()->cancelActiveCommand();
    for (const char *name : {"editCategories", "setEditData", "saveEditData", "showDataManager"})
        EXPECT_NE(MenuItem(name), nullptr) << name;

    Tree->Set_EditedDatabase(nullptr);
    ASSERT_EQ(Tree->EditedItem, nullptr);
    {
        ModalScript script([](QDialog &Form) {
            auto *list = findControl<QTreeWidget>(Form, QStringLiteral("lvData"));
            ASSERT_NE(list, nullptr);
            ASSERT_GE(list->topLevelItemCount(), 1);
            list->topLevelItem(0)->setSelected(true);
            Form.findChild<QAction *>(QStringLiteral("acSetForEdit"))->trigger();
            Form.reject();
        });
        ASSERT_NE(MenuItem("showDataManager"), nullptr);
        MenuItem("showDataManager")->trigger();
        EXPECT_EQ(script.formsShown().size(), 1);
    }
    EXPECT_EQ(Tree->EditedItem, Db) << "set for edit";

    Start(0, "points", "Wells");
    Click(QPoint(100, 100));
    App->Kernel()->cancelActiveCommand();
    ASSERT_TRUE(Db->IsChanged());
    ASSERT_NE(MenuItem("saveEditData"), nullptr);
    MenuItem("saveEditData")->trigger();
    EXPECT_FALSE(Db->IsChanged()) << "saved";
    // Saved data is not put back when the project closes without a question about it.
    {
        ModalScript script;
        script.answer(mrNo);
        EXPECT_TRUE(App->CloseCurrentProject());
        EXPECT_TRUE(script.formsShown().isEmpty());
    }
    EXPECT_EQ(DigitisedObjects(Path, "points").size(), 1);
}


// A point, a line and an area clicked into a native block: each subcategory's table is made with the block's
// standard columns, each object lands where it was clicked with its subcategory's colour and symbol, and the map
// window draws it in that colour.
TEST_F(DigitisingTest, PointsLinesAndAreasClickedIntoANativeBlockKeepTheirSubcategorysLook)
{
    const QString block = Dir.filePath(QStringLiteral("survey.blk"));
    CreateMirelBlock(block, {0, QStringLiteral("Survey")});
    TDataItem_ *blockItem = AddFeatureSource(*App, PROVIDER_MIREL, block, QStringLiteral("survey"));
    ASSERT_NE(blockItem, nullptr);
    const struct {
        qint32 Kind;
        const char *Number;
        const char *Table;
        QList<QPoint> Clicks;
        quint32 Color;
        qint32 Symbol;
        QPoint Drawn; // a pixel of the drawn object
        QStringList Columns;
    } cases[] = {
        {0, "1", "B0001", {QPoint(60, 260)}, 0x0000FF, 2, QPoint(60, 260), {"_COLOR", "_SYMBOL", "_ANGLE"}},
        {1, "2", "L0002", {QPoint(60, 60), QPoint(180, 60), QPoint(180, 200)}, 0x00FF00, 0, QPoint(120, 60),
         {"_COLOR", "_SYMBOL"}},
        {2, "3", "P0003", {QPoint(100, 300), QPoint(190, 300), QPoint(190, 400)}, 0xFF0000, 1, QPoint(180, 320),
         {"_COLOR", "_SYMBOL"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Table);
        TCategories_ *categories = App->Project->Categories();
        TSubcategories_ *category = categories->GetItem(categories->Add(QLatin1String(c.Table)));
        TSubcategory_ *sub = category->GetItem(category->AddSubcategory(c.Kind, QLatin1String(c.Table), QLatin1String(c.Number)));
        sub->Database = block;
        sub->Color = c.Color;
        sub->Symbol = c.Symbol;
        App->StartNewObject(sub);
        ASSERT_EQ(Tree->EditedItem, blockItem) << "the subcategory's block is the edited database";
        ASSERT_NE(blockItem->FindTableByName(QLatin1String(c.Table)), nullptr);
        qint32 active = -1;
        App->Kernel()->activeCommand(active);
        ASSERT_GE(active, 0) << "the drawing mode runs";
        QList<QPointF> clicked;
        for (qsizetype i = 0; i < c.Clicks.size(); ++i) {
            clicked << MapOf(c.Clicks.at(i));
            if (c.Kind != 0 && i == c.Clicks.size() - 1)
                DoubleClick(c.Clicks.at(i));
            else
                Click(c.Clicks.at(i));
        }
        if (c.Kind == 2)
            clicked << clicked.first();
        const QString file = BlockGeoPackagePath(block);
        const QList<QList<QPointF>> objects = DigitisedObjects(file, c.Table);
        ASSERT_EQ(objects.size(), 1);
        ExpectAt(objects.at(0), clicked);
        QStringList columns;
        for (const QString &name : c.Columns)
            if (DigitisedValues(file, c.Table, name.toLatin1().constData()).size() == 1)
                columns << name;
        EXPECT_EQ(columns, c.Columns) << "the block's standard columns";
        EXPECT_EQ(DigitisedValues(file, c.Table, "_COLOR"), QList<qint64>{qint64(c.Color)});
        EXPECT_EQ(DigitisedValues(file, c.Table, "_SYMBOL"), QList<qint64>{qint64(c.Symbol)});
        App->Kernel()->cancelActiveCommand();
        EXPECT_TRUE(waitUntil([&] { return ShowsColourNear(Control, c.Drawn, c.Color); }))
            << "the map window draws the object in its subcategory's colour";
    }
}

// The connection limit typed into the line-creation panel as a user does (the value and Enter): a new line's ends
// within it of a line's end are stored on that end exactly, an end farther away where it was clicked.
TEST_F(DigitisingTest, LineEndsWithinTheConnectionLimitOfTheLinePanelAreJoined)
{
    Start(1, "roads", "Paths");
    TMainF *form = App->MainForm();
    form->eLinP02->setFocus();
    form->eLinP02->selectAll();
    QTest::keyClicks(form->eLinP02, QStringLiteral("4"));
    QTest::keyClick(form->eLinP02, Qt::Key_Return);
    ASSERT_DOUBLE_EQ(TMirelEditCore::Of(App->Kernel())->LineParams().ConnectionLimit, 4.0)
        << "the panel's value reached the editing server";

    // The pixels of map points (one map unit a pixel).
    const QPointF origin = MapOf(QPoint(0, 0)), unit = MapOf(QPoint(1, 1)) - origin;
    const auto pixelOf = [&](double X, double Y) {
        return QPoint(qRound((X - origin.x()) / unit.x()), qRound((Y - origin.y()) / unit.y()));
    };
    // Begins 2 px right and 1 px off the road's end (1100, 1100), ends 3 px off its start (1000, 1000).
    const QPoint begin = pixelOf(1100, 1100) + QPoint(2, 1), bend = pixelOf(1150, 1000),
                 end = pixelOf(1000, 1000) + QPoint(0, 3);
    Click(begin);
    Click(bend);
    DoubleClick(end);
    // Begins 10 px off the road's start: beyond the limit, kept where clicked.
    const QPoint far = pixelOf(1000, 1000) + QPoint(-10, 0), next = pixelOf(900 + 50, 1050);
    Click(far);
    DoubleClick(next);
    const QList<QList<QPointF>> roads = DigitisedObjects(Path, "roads");
    ASSERT_EQ(roads.size(), 3);
    ASSERT_EQ(roads.at(1).size(), 3);
    EXPECT_EQ(roads.at(1).first(), QPointF(1100, 1100)) << "joined to the road's end";
    EXPECT_NEAR(roads.at(1).at(1).x(), MapOf(bend).x(), 0.01);
    EXPECT_EQ(roads.at(1).last(), QPointF(1000, 1000)) << "joined to the road's start";
    ExpectAt(roads.at(2), {MapOf(far), MapOf(next)});
}

// A new project has no categories: the user sets the opened GeoPackage for edit from the Edit menu, defines a
// category and a point subcategory in the categories editor, double-clicks it in the categories panel and clicks
// in the map: the point is in a new table of the subcategory, in its colour.
TEST_F(DigitisingTest, ANewProjectStartsDrawingAfterTheUserDefinesACategory)
{
    App->Kernel()->cancelActiveCommand();
    Tree->Set_EditedDatabase(nullptr);
    ASSERT_EQ(App->Project->Categories()->Count(), 0) << "a new project has no categories";
    TUniTreeView *panel = App->MainForm()->tvCategories;
    ASSERT_EQ(panel->Root()->Count(), 0);

    // Set for edit: the database chosen in the data tree.
    Tree->TreeView->setCurrentItem(Db->GetNode());
    ASSERT_EQ(Tree->GetSelectedItem(), Db);
    ASSERT_NE(MenuItem("setEditData"), nullptr);
    MenuItem("setEditData")->trigger();
    ASSERT_EQ(Tree->EditedItem, Db);

    // The categories editor: a category "Water" with the point subcategory "Wells" of the table "wells".
    {
        ModalScript script([](QDialog &Form) {
            auto *add = Form.findChild<QAction *>(QStringLiteral("acAddCat"));
            ASSERT_NE(add, nullptr);
            add->trigger();
            auto *tree = findControl<QTreeWidget>(Form, QStringLiteral("tvCat"));
            ASSERT_EQ(tree->topLevelItemCount(), 1);
            tree->setCurrentItem(tree->topLevelItem(0));
            Form.findChild<QAction *>(QStringLiteral("acAddSubCat"))->trigger();
            click(Form, QStringLiteral("btOK"));
        });
        script.form([](QDialog &Form) {
            setText(Form, QStringLiteral("eName"), QStringLiteral("Water"));
            click(Form, QStringLiteral("btOK"));
        });
        script.form([](QDialog &Form) {
            setText(Form, QStringLiteral("eName"), QStringLiteral("Wells"));
            setText(Form, QStringLiteral("eTable"), QStringLiteral("wells"));
            click(Form, QStringLiteral("rbP"));
            click(Form, QStringLiteral("btOK"));
        });
        ASSERT_NE(MenuItem("editCategories"), nullptr);
        MenuItem("editCategories")->trigger();
        EXPECT_EQ(script.formsShown().size(), 3);
        EXPECT_TRUE(script.messages().isEmpty());
    }
    ASSERT_EQ(panel->Root()->Count(), 1) << "the panel shows the new category";
    TNodePoint *category = panel->Root()->GetChild(0);
    ASSERT_EQ(category->Count(), 1);
    category->SetExpanded(true);
    panel->GoToNode(category->GetChild(0));
    ASSERT_TRUE(panel->OnDblClick);
    panel->OnDblClick(panel);
    qint32 active = -1;
    App->Kernel()->activeCommand(active);
    ASSERT_GE(active, 0) << "the drawing mode runs";

    const quint32 color = App->Project->Categories()->GetItem(0)->GetItem(0)->Color;
    Click(QPoint(200, 200));
    const QList<QList<QPointF>> wells = DigitisedObjects(Path, "wells");
    ASSERT_EQ(wells.size(), 1);
    ExpectAt(wells.at(0), {MapOf(QPoint(200, 200))});
    EXPECT_EQ(DigitisedValues(Path, "wells", "_COLOR"), QList<qint64>{qint64(color)});
}

// A line left half-way writes nothing: Escape drops its vertices (a second Escape ends the drawing), and so does a
// change to another drawing tool; the next line takes only its own vertices.
TEST_F(DigitisingTest, ALineAbandonedHalfWayWritesNothingAndTheNextLineIsItsOwn)
{
    ModalScript script;
    Start(1, "roads", "Paths");
    Click(QPoint(100, 100));
    Click(QPoint(150, 120));
    QTest::keyClick(Control, Qt::Key_Escape);
    qint32 active = -1;
    App->Kernel()->activeCommand(active);
    EXPECT_GE(active, 0) << "the first Escape drops the line, the drawing goes on";
    const QPoint a(200, 100), b(260, 140);
    Click(a);
    DoubleClick(b);
    QList<QList<QPointF>> roads = DigitisedObjects(Path, "roads");
    ASSERT_EQ(roads.size(), 2);
    ExpectAt(roads.at(1), {MapOf(a), MapOf(b)});
    QTest::keyClick(Control, Qt::Key_Escape);
    App->Kernel()->activeCommand(active);
    EXPECT_LT(active, 0) << "Escape with nothing begun ends the drawing";

    // Half a line, then the point tool: the line is dropped, the click places a point.
    Start(1, "roads", "Paths");
    Click(QPoint(300, 100));
    Click(QPoint(350, 150));
    Start(0, "points", "Wells");
    Click(QPoint(400, 200));
    EXPECT_EQ(DigitisedObjects(Path, "roads").size(), 2) << "nothing of the left line";
    ASSERT_EQ(DigitisedObjects(Path, "points").size(), 1);
    ExpectAt(DigitisedObjects(Path, "points").at(0), {MapOf(QPoint(400, 200))});
    // Back to lines: the dropped vertices do not come back.
    Start(1, "roads", "Paths");
    const QPoint c(420, 100), d(480, 100);
    Click(c);
    DoubleClick(d);
    roads = DigitisedObjects(Path, "roads");
    ASSERT_EQ(roads.size(), 3);
    ExpectAt(roads.at(2), {MapOf(c), MapOf(d)});
    EXPECT_TRUE(script.messages().isEmpty());
}

namespace {

// Makes a file read-only on disk, or writable again: its mode for an ordinary user; for the superuser, whom modes
// do not bind, the file system's immutable flag (set by another program, so that no descriptor of the file is
// opened and closed in this process beside SQLite's). False when that cannot be done here.
bool SetReadOnlyOnDisk(const QString &File, bool ReadOnly)
{
    if (geteuid() != 0)
        return QFile::setPermissions(File, ReadOnly ? QFileDevice::ReadOwner
                                                    : QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return QProcess::execute(QStringLiteral("chattr"), {ReadOnly ? QStringLiteral("+i") : QStringLiteral("-i"), File}) == 0;
}

// Whether another program could take the file for writing now (the sqlite3 shell, which waits for no lock).
bool WritableByAnotherProgram(const QString &File)
{
    QProcess shell;
    shell.start(QStringLiteral("sqlite3"), {File, QStringLiteral("BEGIN IMMEDIATE; ROLLBACK;")});
    return shell.waitForFinished(10000) && shell.exitStatus() == QProcess::NormalExit && shell.exitCode() == 0;
}

} // namespace

// The GeoPackage made read-only on disk: finishing a line says why nothing was written, and the line stays drawn;
// once the file is writable again, Enter stores it and later objects follow.
TEST_F(DigitisingTest, ADatabaseMadeReadOnlyOnDiskRefusesTheEditAndKeepsTheLineToFinishAgain)
{
    Start(1, "roads", "Paths");
    if (!SetReadOnlyOnDisk(Path, true))
        GTEST_SKIP() << "the file cannot be made read-only here";
    const std::unique_ptr<void, std::function<void(void *)>> writable(this, [this](void *) {
        SetReadOnlyOnDisk(Path, false);
    });
    const QPoint a(100, 300), b(200, 320);
    {
        ModalScript script;
        Click(a);
        DoubleClick(b);
        ASSERT_EQ(script.messages().size(), 1);
        EXPECT_TRUE(script.messages().at(0).Text.contains(QStringLiteral("edit.gpkg")))
            << script.messages().at(0).Text.toStdString();
    }
    QList<QList<QPointF>> roads = DigitisedObjects(Path, "roads");
    ASSERT_EQ(roads.size(), 1) << "nothing written, the road there before kept";
    ExpectAt(roads.at(0), {QPointF(1000, 1000), QPointF(1100, 1100)});

    ASSERT_TRUE(SetReadOnlyOnDisk(Path, false));
    {
        ModalScript script;
        QTest::keyClick(Control, Qt::Key_Return);
        EXPECT_TRUE(script.messages().isEmpty()) << script.messages().value(0).Text.toStdString();
    }
    roads = DigitisedObjects(Path, "roads");
    ASSERT_EQ(roads.size(), 2) << "the kept line finished again";
    ExpectAt(roads.at(1), {MapOf(a), MapOf(b)});
    Start(0, "points", "Wells");
    Click(QPoint(300, 300));
    EXPECT_EQ(DigitisedObjects(Path, "points").size(), 1);
}

// Another program holding a write transaction on the GeoPackage: a click waits for it a while, then says why the
// point was not written; what was written before stays, and once the other program lets go the next click writes.
TEST_F(DigitisingTest, ADatabaseLockedByAnotherProgramRefusesTheEditWithAMessageAndLosesNothing)
{
    Start(0, "points", "Wells");
    Click(QPoint(100, 100));
    ASSERT_EQ(DigitisedObjects(Path, "points").size(), 1);

    QProcess holder;
    // The shell waits a while for its transaction: the program's own reading of the file (a drawing, the reading
    // that keeps a table's geometries) may hold it for a moment.
    holder.start(QStringLiteral("sqlite3"), {QStringLiteral("-cmd"), QStringLiteral(".timeout 10000"),
                                             QStringLiteral("-cmd"), QStringLiteral("BEGIN IMMEDIATE;"), Path});
    if (!holder.waitForStarted(10000))
        GTEST_SKIP() << "no sqlite3 shell";
    ASSERT_TRUE(waitUntil([&] { return !WritableByAnotherProgram(Path); })) << "the other program holds the file";
    {
        ModalScript script;
        Click(QPoint(200, 100));
        ASSERT_EQ(script.messages().size(), 1);
        EXPECT_TRUE(script.messages().at(0).Text.contains(QStringLiteral("edit.gpkg")))
            << script.messages().at(0).Text.toStdString();
    }
    holder.closeWriteChannel(); // the shell ends and its transaction with it
    ASSERT_TRUE(holder.waitForFinished(10000));
    QList<QList<QPointF>> points = DigitisedObjects(Path, "points");
    ASSERT_EQ(points.size(), 1) << "the point written before is kept, the refused one not written";
    ExpectAt(points.at(0), {MapOf(QPoint(100, 100))});

    Click(QPoint(300, 100));
    points = DigitisedObjects(Path, "points");
    ASSERT_EQ(points.size(), 2);
    ExpectAt(points.at(1), {MapOf(QPoint(300, 100))});
}
