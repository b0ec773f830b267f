// The program as a GIS user meets it on the sample project: the command line in either order, a project's own
// menus and toolbars over the standard ones, the attribute table from the legend's and the data panel's popups, a
// WMS server added through its dialog (a server on 127.0.0.1) and its layers drawn again after a save and an open,
// a project with a WFS layer opened while its server keeps silent, the captions after Save As, the legend's pictures
// and the map windows inside the main window after a reopen, and a program left alone that sleeps.
#include "../app/StartedAppTest.h"

#include "automation/uDataTreeAuto.h"
#include "datatree/uDataTree.h"
#include "foundation/HintShadow.h"
#include "foundation/UniList.h"
#include "foundation/uActions.h"
#include "foundation/uPopupMenus.h"
#include "foundation/uToolBars.h"
#include "legend/uMapLegend.h"
#include "mapwindows/fMapWindow.h"
#include "mapwindows/uDBWindows.h"
#include "mapwindows/uMapWindow.h"
#include "mapwindows/uMapWindows.h"
#include "outside/uMRActiveDBGrid.h"
#include "outside/uMRCSManager.h"
#include "outside/uMRWmsIntf.h"
#include "outsidedraw/uMirOcxCtr.h"
#include "project/uMRProject.h"
#include "sample/ProjectFixture.h"
#include "support/DataFixtures.h"
#include "support/LocalWmsServer.h"
#include "platform/uHelpViewer.h"
#include "support/ModalScript.h"
#include "support/RecordingHelpViewer.h"
#include "support/TestUi.h"

#include <QAbstractEventDispatcher>
#include <QComboBox>
#include <QDir>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QScreen>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace {

class UserRoadTest : public StartedAppTest {
protected:
    std::unique_ptr<TProjectFixture> Fx;

    void SetUp() override
    {
        StartedAppTest::SetUp();
        Fx = std::make_unique<TProjectFixture>(Dir.filePath(QStringLiteral("project")));
        Fx->Build();
    }

    // Starts with the sample project, the main window shown at its designed size as a first start without a window
    // manager leaves it.
    void StartOnProject(const QString &Project)
    {
        Main->resize(1028, 837);
        Main->show();
        StartApp(LogArgument() + QLatin1Char('"') + Project + QLatin1Char('"'));
        ASSERT_TRUE(App->Project);
        ASSERT_EQ(App->Project->FileName, Project);
    }

    // The item of a menu, a popup or their submenus whose action has that name.
    static QAction *UserRoadItem(const QList<QAction *> &Items, const QString &Name)
    {
        for (QAction *item : Items) {
            if (item->objectName() == Name && !item->menu())
                return item;
            if (item->menu())
                if (QAction *found = UserRoadItem(item->menu()->actions(), Name))
                    return found;
        }
        return nullptr;
    }
    QAction *MainMenuItem(const QString &Name) const { return UserRoadItem(Main->MainMenuBar->actions(), Name); }

    // The command states as the next idle pass evaluates them.
    void UpdateStates()
    {
        App->ActionsUpdated = false;
        App->UpdateActions();
    }

    QString LogText() const
    {
        QFile file(LogPath());
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll());
    }

    TMapWindow_ *FirstWindow() const { return App->MapWindows->FindByID(TProjectFixture::FirstWindowID); }

    static void WaitDrawn(TMapWindow_ *W)
    {
        TMirOcxCtr *control = W && W->GetForm() ? W->GetForm()->MapControl : nullptr;
        ASSERT_NE(control, nullptr);
        QElapsedTimer t;
        t.start();
        do
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        while (control->Drawing() && t.elapsed() < 120000);
        ASSERT_FALSE(control->Drawing());
    }

    // The records an attribute window shows (all of them fetched).
    static int Rows(TDBWindow_ *Window)
    {
        TMRActiveDBGrid *grid = Window ? Window->GridControl() : nullptr;
        if (!grid || !grid->model())
            return -1;
        while (grid->model()->canFetchMore(QModelIndex()))
            grid->model()->fetchMore(QModelIndex());
        return grid->model()->rowCount();
    }

    // The project file with these elements added: Actions, a ToolBar under ToolBars, a Submenu under MainMenu and a
    // PopupMenu under PopupMenus (each given as XML text; empty: none).
    QString ProjectWith(const QString &Name, const QString &Actions, const QString &ToolBar, const QString &Submenu,
                        const QString &Popup) const
    {
        QFile in(Fx->ProjectFile());
        in.open(QIODevice::ReadOnly);
        QDomDocument doc;
        doc.setContent(in.readAll());
        const auto add = [&doc](const char *Section, const QString &Xml) {
            if (Xml.isEmpty())
                return;
            QDomDocument part;
            part.setContent(Xml);
            QDomElement parent = doc.documentElement().elementsByTagName(QLatin1String(Section)).item(0).toElement();
            parent.appendChild(doc.importNode(part.documentElement(), true));
        };
        add("Actions", Actions);
        add("ToolBars", ToolBar);
        add("MainMenu", Submenu);
        add("PopupMenus", Popup);
        const QString path = Fx->Folder() + QLatin1Char('/') + Name;
        QFile out(path);
        out.open(QIODevice::WriteOnly);
        out.write(doc.toByteArray());
        return path;
    }
};

TEST_F(UserRoadTest, TheProjectOpensWhereverItStandsOnTheCommandLine)
{
    const QString project = QLatin1Char('"') + Fx->ProjectFile() + QLatin1Char('"');
    const QString orders[] = {project + QStringLiteral(" /splash 0 /logfile \"") + LogPath() + QLatin1Char('"'),
                              QStringLiteral("/splash 0 /logfile \"") + LogPath() + QStringLiteral("\" ") + project};
    bool started = false;
    for (const QString &arguments : orders) {
        SCOPED_TRACE(arguments.toStdString());
        if (started)
            Restart(arguments);
        else
            StartApp(arguments);
        started = true;
        ASSERT_TRUE(App->Project);
        EXPECT_EQ(App->Project->FileName, Fx->ProjectFile());
        EXPECT_EQ(App->MapWindows->Count(), 2) << "the project's windows, not the standard project's";
        EXPECT_EQ(App->Params->GetParamValue(QStringLiteral("splash"), QString()), QStringLiteral("0"));
    }
}

TEST_F(UserRoadTest, AProjectsOwnMenusAndToolbarsJoinTheStandardOnesAndGoWithIt)
{
    const QString own = ProjectWith(
        QStringLiteral("own.xml"),
        QStringLiteral(R"(<Action Name="surveyHelp" Category="Help" Command="help">Survey help</Action>)"),
        QStringLiteral(R"(<ToolBar Name="Survey" Caption="Survey" DockSite="Top"><Button Action="surveyHelp"/>
                         <Button Action="noSuchAction"/><Button Action="fitAll"/></ToolBar>)"),
        QStringLiteral(R"(<Submenu Caption="Survey"><Item Action="surveyHelp"/><Item Action="noSuchAction"/>
                         <Item Action="otherMissing"/></Submenu>)"),
        QStringLiteral(R"(<PopupMenu Window="windowMapLegend"><Item Action="surveyHelp"/></PopupMenu>)"));
    StartOnProject(own);
    const auto surveyBar = [this]() -> QToolBar * {
        const int index = App->ToolBars->FindByName(TOOLBAR_NAME_PREFIX + QStringLiteral("Survey"));
        return index >= 0 ? App->ToolBars->GetItem(index)->Toolbar.data() : nullptr;
    };
    const auto barItems = [](QToolBar *Bar) {
        QStringList names;
        for (QAction *a : Bar->actions())
            if (!a->isSeparator())
                names << a->objectName();
        return names;
    };
    // The standard environment first, then the project's own: the standard toolbar and menus stay.
    QToolBar *bar = surveyBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(barItems(bar), (QStringList{QStringLiteral("surveyHelp"), QStringLiteral("fitAll")}));
    EXPECT_GE(App->ToolBars->FindByName(TOOLBAR_NAME_PREFIX + QStringLiteral("Standard")), 0);
    QStringList menus;
    for (QAction *a : Main->MainMenuBar->actions())
        menus << a->text();
    EXPECT_EQ(menus.last(), QStringLiteral("Survey"));
    EXPECT_GE(menus.size(), 9) << menus.join(QLatin1Char(',')).toStdString();
    EXPECT_NE(MainMenuItem(QStringLiteral("surveyHelp")), nullptr);
    EXPECT_NE(MainMenuItem(QStringLiteral("openProject")), nullptr);
    ASSERT_NE(FirstWindow(), nullptr);
    EXPECT_NE(UserRoadItem(FirstWindow()->Legend->PopupMenu->actions(), QStringLiteral("surveyHelp")), nullptr);
    EXPECT_NE(UserRoadItem(FirstWindow()->Legend->PopupMenu->actions(), QStringLiteral("legendRemoveSelectedItems")),
              nullptr);
    // The project's action runs its command from its button.
    UpdateStates();
    QAction *button = bar->actions().first();
    ASSERT_TRUE(button->isEnabled());
    auto *viewer = dynamic_cast<TRecordingHelpViewer *>(HelpViewer());
    ASSERT_NE(viewer, nullptr);
    const qsizetype helpCalls = viewer->Calls.size();
    button->trigger();
    EXPECT_EQ(viewer->Calls.size(), helpCalls + 1);
    // Each unknown name is in the log once, whether menus or toolbars name it.
    const QString log = LogText();
    EXPECT_EQ(log.count(QStringLiteral("unknown action: noSuchAction")), 1) << log.toStdString();
    EXPECT_EQ(log.count(QStringLiteral("unknown action: otherMissing")), 1);

    // Saved, the project keeps its own entries; opened again they come back.
    const QString copy = Fx->Folder() + QStringLiteral("/own-copy.xml");
    ASSERT_TRUE(App->Project->SaveToFile(copy));
    ASSERT_TRUE(OpenAsProgram(copy));
    ASSERT_NE(surveyBar(), nullptr);
    EXPECT_EQ(barItems(surveyBar()), (QStringList{QStringLiteral("surveyHelp"), QStringLiteral("fitAll")}));
    EXPECT_NE(MainMenuItem(QStringLiteral("surveyHelp")), nullptr);

    // A project without its own shows the standard environment alone.
    ASSERT_TRUE(OpenAsProgram(Fx->ProjectFile()));
    SettleWindows();
    EXPECT_EQ(surveyBar(), nullptr);
    EXPECT_EQ(MainMenuItem(QStringLiteral("surveyHelp")), nullptr);
    EXPECT_EQ(App->Actions()->FindAction(QStringLiteral("surveyHelp")), nullptr);
    EXPECT_NE(MainMenuItem(QStringLiteral("openProject")), nullptr);
    ASSERT_NE(FirstWindow(), nullptr);
    EXPECT_EQ(UserRoadItem(FirstWindow()->Legend->PopupMenu->actions(), QStringLiteral("surveyHelp")), nullptr);
    ASSERT_GE(App->ToolBars->FindByName(TOOLBAR_NAME_PREFIX + QStringLiteral("Standard")), 0);
}

TEST_F(UserRoadTest, AttributeTableFromTheLegendAndTheDataPanelShowsTheRows)
{
    StartOnProject(Fx->ProjectFile());
    TMapWindow_ *window = FirstWindow();
    ASSERT_NE(window, nullptr);
    window->SetActive();
    TMapLegend_ *legend = window->Legend.get();
    const auto layerOf = [legend](const char *Entry) -> TMapLegendItem_ * {
        for (int i = 0; i < legend->Count(); ++i) {
            TMapLegendItem_ *layer = legend->GetItemByIndex(i);
            const ComPtr<ITDataEntry> data = layer->DataEntry.query<ITDataEntry>();
            if (data && data->name() == QLatin1String(Entry))
                return layer;
        }
        return nullptr;
    };
    const auto selectOnly = [legend](TMapLegendItem_ *Layer) {
        for (int i = 0; i < legend->Count(); ++i)
            if (TMapLegendItem_ *l = legend->GetItemByIndex(i); l->Node)
                l->Node->SetSelected(false);
        legend->SetSelected(Layer);
    };
    QAction *fromLegend = UserRoadItem(legend->PopupMenu->actions(), QStringLiteral("legendShowAttributeTable"));
    ASSERT_NE(fromLegend, nullptr);
    struct TLayerCase {
        const char *Entry;
        bool Enabled;
        int Rows;
    };
    const TLayerCase cases[] = {{TProjectFixture::AreasEntry, true, 4},
                                {TProjectFixture::RoadsEntry, true, 2},
                                {TProjectFixture::PhotoEntry, false, 0}};
    for (const TLayerCase &c : cases) {
        SCOPED_TRACE(c.Entry);
        window->SetActive(); // a right click in the legend activates its window
        TMapLegendItem_ *layer = layerOf(c.Entry);
        ASSERT_NE(layer, nullptr);
        selectOnly(layer);
        UpdateStates();
        EXPECT_EQ(fromLegend->isEnabled(), c.Enabled);
        if (!c.Enabled)
            continue;
        const int before = App->DBWindows->Count();
        fromLegend->trigger();
        ASSERT_EQ(App->DBWindows->Count(), before + 1);
        TDBWindow_ *opened = App->DBWindows->Items(before);
        EXPECT_EQ(Rows(opened), c.Rows);
        EXPECT_EQ(opened->GetCaption(), layer->Description);
    }
    // The data panel's popup and the Data menu open the table selected in the tree.
    TDataItem_ *roads = App->DataTree->FindByName(QString::fromLatin1(TProjectFixture::RoadsEntry));
    ASSERT_NE(roads, nullptr);
    App->DataTree->TreeView->SetSelected(roads->Node);
    TPopupMenuEx *panelPopup = App->GetWindowPopupMenu(QStringLiteral("windowDataTree"));
    ASSERT_NE(panelPopup, nullptr);
    QAction *fromPanel = UserRoadItem(panelPopup->actions(), QStringLiteral("showAttributeTable"));
    QAction *fromMenu = MainMenuItem(QStringLiteral("showAttributeTable"));
    ASSERT_NE(fromPanel, nullptr);
    ASSERT_NE(fromMenu, nullptr);
    UpdateStates();
    ASSERT_TRUE(fromPanel->isEnabled());
    for (QAction *item : {fromPanel, fromMenu}) {
        const int before = App->DBWindows->Count();
        item->trigger();
        ASSERT_EQ(App->DBWindows->Count(), before + 1);
        EXPECT_EQ(Rows(App->DBWindows->Items(before)), 2);
    }
    // A database is no table.
    App->DataTree->TreeView->SetSelected(roads->GetParentItem()->Node);
    UpdateStates();
    EXPECT_FALSE(fromPanel->isEnabled());
    EXPECT_FALSE(fromMenu->isEnabled());
}

// Two named layers under an unnamed root, each in S-JTSK and WGS 84; the map pictures of "rivers" fill their left
// half blue, those of "railways" their right half red, the rest transparent.
const char *const UserRoadCapabilities = R"(<?xml version="1.0" encoding="UTF-8"?>
<WMS_Capabilities version="1.3.0" xmlns="http://www.opengis.net/wms">
<Service><Name>WMS</Name><Title>Local survey maps</Title></Service>
<Capability><Request><GetCapabilities><Format>text/xml</Format></GetCapabilities>
<GetMap><Format>image/png</Format><Format>image/jpeg</Format></GetMap></Request>
<Layer><Title>Survey</Title><CRS>EPSG:5514</CRS><CRS>EPSG:4326</CRS>
<BoundingBox CRS="EPSG:5514" minx="-905000" miny="-1230000" maxx="-430000" maxy="-935000"/>
<BoundingBox CRS="EPSG:4326" minx="48.5" miny="12" maxx="51.1" maxy="19"/>
<Layer><Name>rivers</Name><Title>Rivers</Title>
<BoundingBox CRS="EPSG:5514" minx="-800000" miny="-1200000" maxx="-500000" maxy="-950000"/></Layer>
<Layer><Name>railways</Name><Title>Railways</Title>
<BoundingBox CRS="EPSG:5514" minx="-800000" miny="-1200000" maxx="-500000" maxy="-950000"/></Layer>
</Layer></Capability></WMS_Capabilities>)";

QImage UserRoadPicture(const QMap<QString, QString> &Query)
{
    QImage image(Query.value(QStringLiteral("WIDTH")).toInt(), Query.value(QStringLiteral("HEIGHT")).toInt(),
                 QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    const bool rivers = Query.value(QStringLiteral("LAYERS")) == QLatin1String("rivers");
    QPainter p(&image);
    p.fillRect(rivers ? QRect(0, 0, image.width() / 2, image.height())
                      : QRect(image.width() / 2, 0, image.width() - image.width() / 2, image.height()),
               rivers ? QColor(0, 0, 255) : QColor(255, 0, 0));
    return image;
}

// The pixels of the window's map that are pure blue (the "rivers" pictures) and pure red (the "railways" ones).
std::pair<int, int> UserRoadBlueAndRed(TMapWindow_ *Window)
{
    const QImage picture = Window->GetForm()->MapControl->ClientImage();
    int blue = 0, red = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            blue += c == QColor(0, 0, 255) ? 1 : 0;
            red += c == QColor(255, 0, 0) ? 1 : 0;
        }
    return {blue, red};
}

TEST_F(UserRoadTest, TheWMSDialogAddsAServerWhoseTwoChosenLayersDrawAlsoAfterASaveAndAnOpen)
{
    TLocalWmsServer server;
    server.SetCapabilities(UserRoadCapabilities);
    server.SetPainter(UserRoadPicture);
    StartWithoutMapWindows();
    Main->resize(1028, 837);
    Main->show();
    QAction *open = MainMenuItem(QStringLiteral("addWMSServer"));
    ASSERT_NE(open, nullptr);
    UpdateStates();
    ASSERT_TRUE(open->isEnabled());
    qint32 chosenCS = -1;
    ModalScript script([&](QDialog &form) {
        click(form, QStringLiteral("btOK")); // no address: refused
        setText(form, QStringLiteral("eAddress"), server.Address());
        selectItem(form, QStringLiteral("cbVersion"), QStringLiteral("1.3.0"));
        click(form, QStringLiteral("btConnect"));
        auto *layers = findControl<QTreeWidget>(form, QStringLiteral("tvLayers"));
        ASSERT_NE(layers, nullptr);
        click(form, QStringLiteral("btOK")); // no layer ticked: refused
        int ticked = 0;
        for (QTreeWidgetItemIterator it(layers); *it; ++it)
            if ((*it)->flags() & Qt::ItemIsUserCheckable) {
                (*it)->setCheckState(0, Qt::Checked);
                ++ticked;
            }
        EXPECT_EQ(ticked, 2) << "the unnamed root cannot be asked for";
        EXPECT_EQ(itemText(form, QStringLiteral("cbFormat"), 0), QStringLiteral("image/png"));
        auto *systems = findControl<QComboBox>(form, QStringLiteral("cbCS"));
        ASSERT_NE(systems, nullptr);
        ASSERT_GE(systems->count(), 3); // the window's own, S-JTSK, WGS 84
        systems->setCurrentIndex(1);
        chosenCS = systems->currentData().toInt();
        click(form, QStringLiteral("btOK"));
    });
    open->trigger();
    ASSERT_EQ(script.messages().size(), 2);
    EXPECT_EQ(script.messages().at(0).Text, App->GetLangText(QStringLiteral("msWMSAddNoAddress")));
    EXPECT_EQ(script.messages().at(1).Text, App->GetLangText(QStringLiteral("msWMSAddNoLayerChosen")));
    EXPECT_EQ(server.LastQuery(QStringLiteral("GetCapabilities")).value(QStringLiteral("VERSION")),
              QStringLiteral("1.3.0"));

    // The server and its layers are items of the data tree, as a stored server's are.
    TDataItem_ *wms = nullptr;
    TDataItem_ *root = App->DataTree->ProjectItem();
    for (int i = 0; i < root->GetChildCount(); ++i)
        if (root->GetChildItem(i)->Kind == di_WMSServer)
            wms = root->GetChildItem(i);
    ASSERT_NE(wms, nullptr);
    EXPECT_EQ(wms->GetCaption(), QStringLiteral("Local survey maps"));
    const ComPtr<ITWMSEntry> entry = wms->Entry.query<ITWMSEntry>();
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->version(), QStringLiteral("1.3.0"));
    EXPECT_EQ(entry->csID(), chosenCS);
    // The two layers are in a new map window and draw the server's pictures.
    ASSERT_EQ(App->MapWindows->Count(), 1);
    TMapWindow_ *window = App->MapWindows->Items(0);
    ASSERT_EQ(window->Legend->Count(), 2);
    WaitDrawn(window);
    const QSize size = window->GetForm()->MapControl->ClientImage().size();
    const auto [blue, red] = UserRoadBlueAndRed(window);
    EXPECT_GT(blue, size.width() * size.height() / 8);
    EXPECT_GT(red, size.width() * size.height() / 8);
    const QMap<QString, QString> map = server.LastQuery(QStringLiteral("GetMap"));
    EXPECT_EQ(map.value(QStringLiteral("VERSION")), QStringLiteral("1.3.0"));
    EXPECT_EQ(map.value(QStringLiteral("FORMAT")), QStringLiteral("image/png"));

    // Saved into another folder and opened again, the server and both layers are back and draw the same.
    const QString elsewhere = Dir.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    const QString copy = elsewhere + QStringLiteral("/wms.xml");
    {
        ModalScript save;
        save.file(copy);
        App->RunCommand(QStringLiteral("saveProjectAs"));
    }
    ASSERT_EQ(App->Project->FileName, copy);
    ASSERT_TRUE(OpenAsProgram(copy));
    SettleWindows();
    ASSERT_EQ(App->MapWindows->Count(), 1);
    TMapWindow_ *reopened = App->MapWindows->Items(0);
    ASSERT_EQ(reopened->Legend->Count(), 2);
    // The server is connected in the background; its layers draw once it answered.
    EXPECT_TRUE(waitUntil([&] {
        WaitDrawn(reopened);
        const auto [b, r] = UserRoadBlueAndRed(reopened);
        return b > size.width() * size.height() / 8 && r > size.width() * size.height() / 8;
    }, 30000));
    EXPECT_EQ(server.LastQuery(QStringLiteral("GetMap")).value(QStringLiteral("CRS")), map.value(QStringLiteral("CRS")));
}

TEST_F(UserRoadTest, AWMSServerThatCannotBeReadIsNamedAndNothingIsAdded)
{
    StartWithoutMapWindows();
    TLocalWmsServer server;
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString refusing = QStringLiteral("http://127.0.0.1:%1/wms?").arg(closed.serverPort());
    closed.close();
    const THttpTimeout timeout(1);
    struct TBadServer {
        const char *Name;
        QString Address;
        TWmsServe Mode;
    };
    const TBadServer cases[] = {{"no server", refusing, TWmsServe::Normal},
                                {"garbage", server.Address(), TWmsServe::NotXml},
                                {"silent", server.Address(), TWmsServe::Silent},
                                {"not http", QStringLiteral("file:///etc/passwd"), TWmsServe::Normal}};
    const qint32 entries = App->DataCollection()->count();
    const int items = App->DataTree->ProjectItem()->GetChildCount();
    for (const TBadServer &c : cases) {
        SCOPED_TRACE(c.Name);
        server.SetMode(c.Mode, TWmsServe::Normal);
        ModalScript script([&](QDialog &form) {
            setText(form, QStringLiteral("eAddress"), c.Address);
            click(form, QStringLiteral("btConnect"));
            click(form, QStringLiteral("btOK")); // read again, refused again
            click(form, QStringLiteral("btCancel"));
        });
        EXPECT_EQ(App->OpenDataByDialog(QStringLiteral("addWMSServer")), 0);
        ASSERT_EQ(script.messages().size(), 2);
        const QString expected = App->GetLangText(QStringLiteral("msWMSAddNotRead")).section(QStringLiteral("%s"), 0, 0);
        EXPECT_TRUE(script.messages().at(0).Text.startsWith(expected)) << script.messages().at(0).Text.toStdString();
        EXPECT_GT(script.messages().at(0).Text.size(), expected.size()) << "the reason is named";
        EXPECT_EQ(App->DataCollection()->count(), entries);
        EXPECT_EQ(App->DataTree->ProjectItem()->GetChildCount(), items);
        EXPECT_EQ(App->MapWindows->Count(), 0);
    }
}

// Two servers of one layer name, "counties", over the Czech lands in S-JTSK and WGS 84: the first server's pictures
// fill their left half red, the second's their right half blue.
QByteArray CountiesCapabilities(const QString &Title)
{
    return QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<WMT_MS_Capabilities version="1.1.1"><Service><Name>OGC:WMS</Name><Title>%1</Title></Service>
<Capability><Request><GetMap><Format>image/png</Format></GetMap></Request>
<Layer><Title>Counties of %1</Title><SRS>EPSG:4326</SRS><SRS>EPSG:5514</SRS>
<LatLonBoundingBox minx="12" miny="48.5" maxx="19" maxy="51.1"/>
<Layer><Name>counties</Name><Title>Counties</Title>
<BoundingBox SRS="EPSG:4326" minx="12" miny="48.5" maxx="19" maxy="51.1"/></Layer>
</Layer></Capability></WMT_MS_Capabilities>)")
        .arg(Title)
        .toUtf8();
}

std::function<QImage(const QMap<QString, QString> &)> HalfPicture(bool Left, QColor Colour)
{
    return [Left, Colour](const QMap<QString, QString> &Query) {
        QImage image(Query.value(QStringLiteral("WIDTH")).toInt(), Query.value(QStringLiteral("HEIGHT")).toInt(),
                     QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter p(&image);
        const int half = image.width() / 2;
        p.fillRect(Left ? QRect(0, 0, half, image.height()) : QRect(half, 0, image.width() - half, image.height()),
                   Colour);
        return image;
    };
}

// What a widget draws as text, item by item, when it is rendered: a paint device whose engine keeps the texts and
// draws nothing else.
class TDrawnTexts : public QPaintDevice {
public:
    explicit TDrawnTexts(QSize Size) : FSize(Size) {}
    QPaintEngine *paintEngine() const override { return &FEngine; }
    QStringList Texts() const { return FEngine.Texts; }

protected:
    int metric(PaintDeviceMetric Metric) const override
    {
        switch (Metric) {
        case PdmWidth: return FSize.width();
        case PdmHeight: return FSize.height();
        case PdmWidthMM: return FSize.width() * 254 / 960;
        case PdmHeightMM: return FSize.height() * 254 / 960;
        case PdmNumColors: return INT_MAX;
        case PdmDepth: return 32;
        case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return 96;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        default: return 0;
        }
    }

private:
    class TEngine : public QPaintEngine {
    public:
        TEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState &) override {}
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
        void drawImage(const QRectF &, const QImage &, const QRectF &, Qt::ImageConversionFlags) override {}
        void drawTiledPixmap(const QRectF &, const QPixmap &, const QPointF &) override {}
        void drawPath(const QPainterPath &) override {}
        void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
        void drawPolygon(const QPoint *, int, PolygonDrawMode) override {}
        void drawRects(const QRectF *, int) override {}
        void drawRects(const QRect *, int) override {}
        void drawLines(const QLineF *, int) override {}
        void drawLines(const QLine *, int) override {}
        void drawEllipse(const QRectF &) override {}
        void drawPoints(const QPointF *, int) override {}
        void drawTextItem(const QPointF &, const QTextItem &Item) override { Texts << Item.text(); }
        Type type() const override { return QPaintEngine::User; }
        QStringList Texts;
    };
    QSize FSize;
    mutable TEngine FEngine;
};

// The legend of a window at a width its WMS layers' captions do not fit: each caption is drawn cut in its middle
// (its start, an ellipsis, its end), so two layers of one name stay apart; the tooltip over a caption names it whole
// and stays within the screen, also with the legend at the screen's right edge.
void ExpectWmsCaptionsReadable(TMapWindow_ *Window)
{
    TUniTreeView *tree = Window->Legend->Tree;
    ASSERT_NE(tree, nullptr);
    QStringList captions;
    for (int i = 0; i < Window->Legend->Count(); ++i)
        captions << Window->Legend->GetItemByIndex(i)->Node->Name;
    ASSERT_EQ(captions.size(), 2);
    ASSERT_NE(captions[0], captions[1]);
    const QFontMetrics metrics(tree->font());
    const int longest = std::max(metrics.horizontalAdvance(captions[0]), metrics.horizontalAdvance(captions[1]));
    QRect row;
    ASSERT_TRUE(tree->GetNodeRect(0, row, unpText));
    // Half the room the captions need.
    tree->resize(row.left() + longest / 2 + tree->width() - tree->ClientWidth(), tree->height());
    TDrawnTexts drawn(tree->size());
    tree->render(&drawn);
    const QString ellipsis(QChar(0x2026));
    QStringList shown;
    for (const QString &text : drawn.Texts()) {
        if (!text.contains(ellipsis))
            continue;
        const QString head = text.section(ellipsis, 0, 0), tail = text.section(ellipsis, 1);
        for (const QString &caption : captions)
            if (!head.isEmpty() && !tail.isEmpty() && caption.startsWith(head) && caption.endsWith(tail)
                && text.size() < caption.size())
                shown << caption;
    }
    shown.removeDuplicates();
    shown.sort();
    captions.sort();
    EXPECT_EQ(shown, captions) << drawn.Texts().join(QLatin1Char('|')).toStdString();

    // The tooltip over the first layer with the legend near the screen's right edge.
    const QRect area = tree->screen()->availableGeometry();
    QWidget *top = tree->window();
    top->move(top->pos() + QPoint(area.right() - 20 - tree->viewport()->mapToGlobal(row.topLeft()).x(), 0));
    QCoreApplication::processEvents();
    int line = -1;
    for (int i = 0; i <= tree->Root()->VisibleCount(); ++i)
        if (tree->Root()->GetVisibleNode(i) == Window->Legend->GetItemByIndex(0)->Node)
            line = i;
    ASSERT_GE(line, 0);
    ASSERT_TRUE(tree->GetNodeRect(line, row, unpText));
    const QPoint at = row.center();
    QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(tree->viewport()->mapToGlobal(at)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(tree->viewport(), &move);
    THintWindow *hint = tree->HintWindow();
    ASSERT_NE(hint, nullptr);
    EXPECT_TRUE(hint->isVisible());
    EXPECT_EQ(hint->Text(), Window->Legend->GetItemByIndex(0)->Node->Name);
    EXPECT_GT(tree->viewport()->mapToGlobal(row.topLeft()).x() + hint->width(), area.right())
        << "the tooltip would leave the screen where it starts";
    EXPECT_TRUE(area.contains(hint->geometry())) << hint->geometry().x() << "," << hint->geometry().width();
    hint->hide();
}

TEST_F(UserRoadTest, TwoServersWithALayerOfOneNameComeBackAsTwoAndAWmsOnlyWindowIsFittedToThem)
{
    TLocalWmsServer first, second;
    first.SetCapabilities(CountiesCapabilities(QStringLiteral("First")));
    second.SetCapabilities(CountiesCapabilities(QStringLiteral("Second")));
    first.SetPainter(HalfPicture(true, QColor(255, 0, 0)));
    second.SetPainter(HalfPicture(false, QColor(0, 0, 255)));
    StartWithoutMapWindows();
    Main->resize(1028, 837);
    Main->show();
    for (TLocalWmsServer *server : {&first, &second}) {
        ModalScript script([&](QDialog &form) {
            setText(form, QStringLiteral("eAddress"), server->Address());
            click(form, QStringLiteral("btConnect"));
            auto *layers = findControl<QTreeWidget>(form, QStringLiteral("tvLayers"));
            for (QTreeWidgetItemIterator it(layers); *it; ++it)
                if ((*it)->flags() & Qt::ItemIsUserCheckable)
                    (*it)->setCheckState(0, Qt::Checked);
            click(form, QStringLiteral("btOK"));
        });
        EXPECT_EQ(App->OpenDataByDialog(QStringLiteral("addWMSServer")), 1);
    }
    // The dialog's read was taken by the opener: each server was asked for its capabilities once.
    for (TLocalWmsServer *server : {&first, &second})
        EXPECT_EQ(server->Requests().filter(QStringLiteral("GetCapabilities"), Qt::CaseInsensitive).size(), 1);
    ASSERT_EQ(App->MapWindows->Count(), 1);
    TMapWindow_ *window = App->MapWindows->Items(0);
    ASSERT_EQ(window->Legend->Count(), 2);
    // The new window showing WMS layers only was brought to them at its first data: their box (12 to 19 east, 48.5
    // to 51.1 north) in the window's system fills the view.
    const ComPtr<IMirOcxCtr> ocx = window->Ocx();
    ASSERT_TRUE(ocx);
    const auto inView = [&](double Lon, double Lat) {
        const qint32 cs = ocx->CSCode().AsInteger();
        const ComPtr<IMRCSManager> manager = App->Kernel()->csManager();
        double h = Lon, v = Lat;
        if (cs != 2001) {
            const auto t = manager->transformation(2001, cs).AsUnknown().query<IMRPointTransformation>();
            if (!t || t->transform(h, v) != 0)
                return false;
        }
        double v0, h0, vs, hs;
        ocx->GetExtent(v0, h0, vs, hs);
        return h >= h0 && h <= h0 + hs && v >= v0 && v <= v0 + vs;
    };
    const auto fitted = [&] {
        // The box's middle inside, a point far outside it (the middle of Europe's west) not.
        return inView(15.5, 49.8) && inView(12.5, 49.8) && inView(18.5, 49.8) && !inView(2, 47);
    };
    EXPECT_TRUE(fitted());
    WaitDrawn(window);
    const QSize size = window->GetForm()->MapControl->ClientImage().size();
    const auto [blue, red] = UserRoadBlueAndRed(window);
    EXPECT_GT(red, size.width() * size.height() / 8);
    EXPECT_GT(blue, size.width() * size.height() / 8);
    ExpectWmsCaptionsReadable(window);
    // "Whole map" brings a moved view back to the layers.
    ASSERT_EQ(ocx->SetExtent(0, 0, 1000, 1000, 0), S_OK);
    EXPECT_FALSE(fitted());
    window->FitAll();
    EXPECT_TRUE(fitted());

    // Saved and opened again: both servers and both layers, each bound to its own server.
    const QString file = Dir.filePath(QStringLiteral("two-servers.xml"));
    {
        ModalScript save;
        save.file(file);
        App->RunCommand(QStringLiteral("saveProjectAs"));
    }
    ASSERT_EQ(App->Project->FileName, file);
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QDomDocument doc;
        ASSERT_TRUE(doc.setContent(&f));
        QStringList servers;
        const QDomNodeList items = doc.elementsByTagName(QStringLiteral("MapLegendItem"));
        for (int i = 0; i < items.count(); ++i) {
            const QDomElement e = items.at(i).toElement();
            if (e.attribute(QStringLiteral("Data")) == QLatin1String("counties"))
                servers << e.attribute(QStringLiteral("Server"));
        }
        ASSERT_EQ(servers.size(), 2);
        EXPECT_NE(servers[0], servers[1]);
        EXPECT_FALSE(servers[0].isEmpty());
    }
    ASSERT_TRUE(OpenAsProgram(file));
    SettleWindows();
    ASSERT_TRUE(waitUntil([&] { return App->DataTree->WmsServersConnecting() == 0; }, 30000));
    ASSERT_EQ(App->MapWindows->Count(), 1);
    TMapWindow_ *reopened = App->MapWindows->Items(0);
    ASSERT_TRUE(waitUntil([&] {
        return reopened->Legend->Count() == 2 && !reopened->Legend->GetItemByIndex(0)->Unavailable()
            && !reopened->Legend->GetItemByIndex(1)->Unavailable();
    }));
    EXPECT_NE(reopened->Legend->GetItemByIndex(0)->DataItem->GetParentItem(),
              reopened->Legend->GetItemByIndex(1)->DataItem->GetParentItem());
    EXPECT_TRUE(waitUntil([&] {
        WaitDrawn(reopened);
        const auto [b, r] = UserRoadBlueAndRed(reopened);
        if (b > size.width() * size.height() / 8 && r > size.width() * size.height() / 8)
            return true;
        // The loopback servers answer one request at a time: on a loaded machine a picture asked for while one of
        // them was busy can time out, and its layer is left out of that drawing (and named). The next drawing asks
        // again.
        reopened->Refresh();
        return false;
    }, 120000));

    // Opened while neither server answers: the project is there at once, the layers greyed and waiting. The first
    // server then answers and its layer draws; the second goes away and is named, its layer and its server kept.
    first.SetMode(TWmsServe::Held, TWmsServe::Normal);
    second.SetMode(TWmsServe::Held, TWmsServe::Normal);
    ASSERT_TRUE(OpenAsProgram(file));
    EXPECT_EQ(App->DataTree->WmsServersConnecting(), 2);
    ASSERT_EQ(App->MapWindows->Count(), 1);
    TMapWindow_ *waiting = App->MapWindows->Items(0);
    ASSERT_EQ(waiting->Legend->Count(), 2);
    for (int i = 0; i < 2; ++i) {
        TMapLegendItem_ *layer = waiting->Legend->GetItemByIndex(i);
        EXPECT_TRUE(layer->Unavailable());
        EXPECT_TRUE(waiting->Legend->NodeGreyed(layer->Node));
        EXPECT_TRUE(layer->KeptReason.contains(QStringLiteral("Connecting"))) << layer->KeptReason.toStdString();
    }
    bool answered = false;
    QTimer::singleShot(0, [&answered] { answered = true; });
    EXPECT_TRUE(waitUntil([&] { return answered; })) << "the program answers while the servers wait";
    const int messages = App->MessageList->Count();
    first.SetMode(TWmsServe::Normal, TWmsServe::Normal);
    ASSERT_TRUE(waitUntil([&] { return App->DataTree->WmsServersConnecting() == 1; }, 90000));
    second.Stop();
    ASSERT_TRUE(waitUntil([&] { return App->DataTree->WmsServersConnecting() == 0; }, 30000));
    QCoreApplication::processEvents();
    int shown = 0, kept = 0;
    for (int i = 0; i < waiting->Legend->Count(); ++i) {
        TMapLegendItem_ *layer = waiting->Legend->GetItemByIndex(i);
        if (layer->Unavailable()) {
            ++kept;
            EXPECT_FALSE(layer->KeptReason.contains(QStringLiteral("Connecting"))) << layer->KeptReason.toStdString();
        } else {
            ++shown;
        }
    }
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(kept, 1);
    QStringList texts;
    for (int i = 0; i < App->MessageList->Count() - messages; ++i)
        texts << App->MessageList->GetItem(i)->Text;
    EXPECT_EQ(texts.filter(second.Address()).size(), 1) << texts.join('\n').toStdString();
    // Saved now, nothing of the server that did not answer is lost.
    App->RunCommand(QStringLiteral("saveProject"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString saved = QString::fromUtf8(f.readAll());
    EXPECT_EQ(saved.count(QStringLiteral("Data=\"counties\"")), 2);
    EXPECT_TRUE(saved.contains(second.Address()));
}

// An element written with its attributes in name order and its children after them, so that two saves of the same
// element compare equal however the writer ordered the attributes.
QString UserRoadCanonical(const QDomElement &Element)
{
    QStringList attributes;
    const QDomNamedNodeMap map = Element.attributes();
    for (int i = 0; i < map.count(); ++i)
        attributes << map.item(i).nodeName() + QLatin1Char('=') + map.item(i).nodeValue();
    attributes.sort();
    QString text = QLatin1Char('<') + Element.tagName() + QLatin1Char(' ') + attributes.join(QLatin1Char(' '))
                   + QLatin1Char('>');
    for (QDomNode n = Element.firstChild(); !n.isNull(); n = n.nextSibling())
        text += n.isElement() ? UserRoadCanonical(n.toElement()) : n.nodeValue();
    return text + QStringLiteral("</") + Element.tagName() + QLatin1Char('>');
}

// What a project file holds of a WFS source: its entry in the data list, its item in the data tree and the layers
// of its table, each canonical.
QStringList UserRoadWfsParts(const QString &File, const QString &Entry)
{
    QFile f(File);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QDomDocument doc;
    if (!doc.setContent(&f))
        return {};
    QStringList parts;
    const auto collect = [&](const char *Tag, const char *Attribute, const QString &Value) {
        const QDomNodeList list = doc.elementsByTagName(QLatin1String(Tag));
        for (int i = 0; i < list.count(); ++i)
            if (list.at(i).toElement().attribute(QLatin1String(Attribute)) == Value)
                parts << UserRoadCanonical(list.at(i).toElement());
    };
    collect("Entry", "Name", Entry);
    collect("DataItem", "Name", Entry);
    collect("MapLegendItem", "Parent", Entry);
    return parts;
}

// The pixels of a window's picture that differ from another picture of it.
int UserRoadDiffering(const QImage &A, const QImage &B)
{
    int n = 0;
    for (int y = 0; y < std::min(A.height(), B.height()); ++y)
        for (int x = 0; x < std::min(A.width(), B.width()); ++x)
            n += A.pixel(x, y) != B.pixel(x, y);
    return n;
}

TEST_F(UserRoadTest, AProjectWithAWfsLayerOpensWhileItsServerIsSilentAndDrawsTheLayerWhenItAnswers)
{
    TLocalWmsServer server;
    ASSERT_NE(server.Port(), 0);
    StartWithoutMapWindows();
    Main->resize(1028, 837);
    Main->show();
    const QString address = QStringLiteral("http://127.0.0.1:%1/wfs?").arg(server.Port());
    ComPtr<IMRDataItem> added;
    ASSERT_EQ(App->DataTree->Automation->addWFSData(address, QString(), QString(), added), S_OK);
    ASSERT_TRUE(added);
    TDataItem_ *database = added->DataItem();
    ASSERT_NE(database, nullptr);
    ASSERT_EQ(database->GetChildCount(), 1);
    const QString name = database->GetEntryName();
    EXPECT_EQ(App->MapWindows->ActionAfterOpenDataItems(-1, {database->GetChildItem(0)->Automation}, true), 0);
    ASSERT_EQ(App->MapWindows->Count(), 1);
    TMapWindow_ *window = App->MapWindows->Items(0);
    ASSERT_EQ(window->Legend->Count(), 1);
    window->FitAll();
    WaitDrawn(window);
    const auto picture = [](TMapWindow_ *W) {
        return W->GetForm()->MapControl->ClientImage().convertToFormat(QImage::Format_RGB32);
    };
    const QImage drawn = picture(window);
    QImage blank = drawn;
    blank.fill(drawn.pixel(0, 0));
    const int townPixels = UserRoadDiffering(drawn, blank);
    ASSERT_GT(townPixels, 0) << "the towns are drawn before the project is saved";
    const QString file = Dir.filePath(QStringLiteral("wfs.xml"));
    {
        ModalScript save;
        save.file(file);
        App->RunCommand(QStringLiteral("saveProjectAs"));
    }
    ASSERT_EQ(App->Project->FileName, file);
    const QStringList stored = UserRoadWfsParts(file, name);
    ASSERT_EQ(stored.size(), 3) << stored.join('\n').toStdString();

    // Opened while the server holds its capabilities and its schema: the project is there at once with the layer
    // greyed and waiting, and the program answers.
    server.SetWfsDescriptions(TWmsServe::Held);
    const int asked = server.Requests().size();
    ASSERT_TRUE(OpenAsProgram(file));
    EXPECT_EQ(App->DataTree->ServerSourcesConnecting(), 1);
    ASSERT_EQ(App->MapWindows->Count(), 1);
    TMapWindow_ *waiting = App->MapWindows->Items(0);
    ASSERT_EQ(waiting->Legend->Count(), 1);
    TMapLegendItem_ *layer = waiting->Legend->GetItemByIndex(0);
    EXPECT_TRUE(layer->Unavailable());
    EXPECT_TRUE(waiting->Legend->NodeGreyed(layer->Node));
    EXPECT_TRUE(layer->KeptReason.contains(QStringLiteral("Connecting"))) << layer->KeptReason.toStdString();
    bool answered = false;
    QTimer::singleShot(0, [&answered] { answered = true; });
    EXPECT_TRUE(waitUntil([&] { return answered; })) << "the program answers while the server holds";
    ASSERT_TRUE(waitUntil([&] { return server.Requests().size() > asked; }));
    EXPECT_EQ(App->DataTree->ServerSourcesConnecting(), 1) << "answered before the server was released";
    WaitDrawn(waiting);
    const QImage pending = picture(waiting);

    // Saved while it waits: the source, its item and its layer are written as they were read.
    App->RunCommand(QStringLiteral("saveProject"));
    EXPECT_EQ(UserRoadWfsParts(file, name), stored);

    // Released: the layer comes back in its place and draws the towns.
    server.SetWfsDescriptions(TWmsServe::Normal);
    ASSERT_TRUE(waitUntil([&] { return App->DataTree->ServerSourcesConnecting() == 0; }, 60000));
    ASSERT_EQ(waiting->Legend->Count(), 1);
    EXPECT_FALSE(waiting->Legend->GetItemByIndex(0)->Unavailable());
    EXPECT_TRUE(waitUntil([&] {
        WaitDrawn(waiting);
        return UserRoadDiffering(picture(waiting), pending) > 0;
    }, 60000)) << "the towns are drawn once the server answered";
    // The two town marks as before the save (the reopened window's size may differ, and the marks' smoothed
    // edges with it).
    const QImage after = picture(waiting);
    QImage background = after;
    background.fill(after.pixel(0, 0));
    EXPECT_NEAR(UserRoadDiffering(after, background), townPixels, townPixels / 5);
    EXPECT_EQ(UserRoadDiffering(pending, background), 0) << "nothing drawn of the layer while it waited";

    // Opened once more while it holds, then the server goes: the failure is named once with the address, the layer
    // stays kept and tells why, and a save loses nothing of the source.
    server.SetWfsDescriptions(TWmsServe::Held);
    ASSERT_TRUE(OpenAsProgram(file));
    EXPECT_EQ(App->DataTree->ServerSourcesConnecting(), 1);
    const int messages = App->MessageList->Count();
    server.Stop();
    ASSERT_TRUE(waitUntil([&] { return App->DataTree->ServerSourcesConnecting() == 0; }, 60000));
    QCoreApplication::processEvents();
    QStringList texts;
    for (int i = 0; i < App->MessageList->Count() - messages; ++i)
        texts << App->MessageList->GetItem(i)->Text;
    EXPECT_EQ(texts.filter(QStringLiteral("127.0.0.1:%1").arg(server.Port())).size(), 1) << texts.join('\n').toStdString();
    TMapWindow_ *failed = App->MapWindows->Items(0);
    ASSERT_EQ(failed->Legend->Count(), 1);
    EXPECT_TRUE(failed->Legend->GetItemByIndex(0)->Unavailable());
    EXPECT_FALSE(failed->Legend->GetItemByIndex(0)->KeptReason.contains(QStringLiteral("Connecting")))
        << failed->Legend->GetItemByIndex(0)->KeptReason.toStdString();
    App->RunCommand(QStringLiteral("saveProject"));
    EXPECT_EQ(UserRoadWfsParts(file, name), stored);
}

TEST_F(UserRoadTest, TheCaptionAfterSaveAsNamesTheNewFileOnly)
{
    StartOnProject(Fx->ProjectFile());
    // What the window system shows each time the caption changes: it adds the application's title to a title that
    // does not end with it.
    QStringList shown;
    struct TTitleWatch : QObject {
        QStringList *Shown;
        bool eventFilter(QObject *Watched, QEvent *Event) override
        {
            if (Event->type() == QEvent::WindowTitleChange) {
                const QString title = static_cast<QWidget *>(Watched)->windowTitle();
                const QString name = QApplication::applicationDisplayName();
                *Shown << (name.isEmpty() || title.endsWith(name) ? title : title + QStringLiteral(" \u2014 ") + name);
            }
            return false;
        }
    } watch;
    watch.Shown = &shown;
    Main->installEventFilter(&watch);
    const QString copy = Fx->Folder() + QStringLiteral("/renamed.xml");
    {
        ModalScript script;
        script.file(copy);
        App->RunCommand(QStringLiteral("saveProjectAs"));
    }
    Main->removeEventFilter(&watch);
    ASSERT_EQ(App->Project->FileName, copy);
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_TRUE(shown.last().endsWith(QStringLiteral(" - ") + copy)) << shown.last().toStdString();
    EXPECT_FALSE(shown.last().contains(Fx->ProjectFile())) << shown.last().toStdString();
    EXPECT_EQ(shown.last(), Main->windowTitle());
    // The caption is the message boxes' title; no other window's title gets it appended.
    EXPECT_EQ(ApplicationTitle(), Main->windowTitle());
    EXPECT_TRUE(QApplication::applicationDisplayName().isEmpty());
}

// The shapefile folder switched off and on again with its check box in the data panel: its layer leaves the map and
// comes back (with a look of its own, as a newly shown table), its areas read again through the folder's new source.
TEST_F(UserRoadTest, AFolderSwitchedOffAndOnInTheDataPanelDrawsItsAreasAgain)
{
    StartOnProject(Fx->ProjectFile());
    TMapWindow_ *window = FirstWindow();
    ASSERT_NE(window, nullptr);
    WaitDrawn(window);
    const auto image = [window] {
        return window->GetForm()->MapControl->ClientImage().convertToFormat(QImage::Format_RGB32);
    };
    const auto differing = [](const QImage &A, const QImage &B) {
        int n = 0;
        for (int y = 0; y < std::min(A.height(), B.height()); ++y)
            for (int x = 0; x < std::min(A.width(), B.width()); ++x)
                n += A.pixel(x, y) != B.pixel(x, y);
        return n;
    };
    const QImage on = image();
    const int layers = window->Legend->Count();

    TDataItem_ *folder = App->DataTree->FindByName(QLatin1String(TProjectFixture::ShapeDatabase));
    ASSERT_NE(folder, nullptr);
    App->DataTree->ToggleNodeConnection(folder->Node, false);
    ASSERT_FALSE(folder->Entry.query<ITDataEntry>()->connected());
    window->Refresh();
    WaitDrawn(window);
    const QImage off = image();
    EXPECT_EQ(window->Legend->Count(), layers - 1);
    EXPECT_GT(differing(on, off), 100); // the areas are gone

    App->DataTree->ToggleNodeConnection(folder->Node, false);
    ASSERT_TRUE(folder->Entry.query<ITDataEntry>()->connected());
    window->Refresh();
    WaitDrawn(window);
    EXPECT_EQ(window->Legend->Count(), layers);
    EXPECT_GT(differing(off, image()), 100); // and drawn again
}

TEST_F(UserRoadTest, AReopenedProjectShowsTheLegendsPicturesAndItsWindowsInsideTheMainWindow)
{
    StartOnProject(Fx->ProjectFile());
    const auto check = [this](const char *When) {
        SCOPED_TRACE(When);
        TMapWindow_ *window = FirstWindow();
        ASSERT_NE(window, nullptr);
        // Every layer shows a picture; a vector layer that of its geometry, also before its lines are built.
        for (int i = 0; i < window->Legend->Count(); ++i) {
            TMapLegendItem_ *layer = window->Legend->GetItemByIndex(i);
            ASSERT_NE(layer->Node, nullptr);
            EXPECT_TRUE(layer->Node->ShowBitmap) << layer->Description.toStdString();
            EXPECT_FALSE(layer->Node->BitmapBits.isNull()) << layer->Description.toStdString();
        }
        TMapLegendItem_ *areas = nullptr;
        for (int i = 0; i < window->Legend->Count(); ++i)
            if (window->Legend->GetItemByIndex(i)->DataEntry.query<ITDataEntry>()->name()
                == QLatin1String(TProjectFixture::AreasEntry))
                areas = window->Legend->GetItemByIndex(i);
        ASSERT_NE(areas, nullptr);
        EXPECT_EQ(areas->Node->BitmapBits.convertToFormat(QImage::Format_ARGB32),
                  LegendNodePicture(MLI_AREA).convertToFormat(QImage::Format_ARGB32));
        // The windows lie inside the main window's client area, legends and all.
        const QRect room(QPoint(0, 0), Main->MDIClient->viewport()->size());
        for (QMdiSubWindow *sub : Main->MDIClient->subWindowList())
            if (sub->isVisible() && !sub->isMaximized()) {
                EXPECT_TRUE(room.contains(sub->geometry())) << sub->windowTitle().toStdString();
            }
    };
    // A main window narrower than the one the project's windows were placed in.
    check("opened");
    ASSERT_TRUE(OpenAsProgram(Fx->ProjectFile()));
    SettleWindows();
    check("reopened");
}

// The sample project as "make run" opens it, the main window at its default size as a first start without a window
// manager shows it (on a screen of 1280 x 900 it fits whole): its windows tiled in the client area, none covering
// another, each map window's data inside its view and filling it, the labels drawn at a legible height.
TEST_F(UserRoadTest, TheSamplesWindowsAreTiledEachFittedToItsDataWithLegibleTexts)
{
    TProjectFixture sample = TProjectFixture::Sample(Dir.filePath(QStringLiteral("sample")));
    sample.Build();
    // Without a window manager nothing maximises the main window: it stays at its designed size.
    Main->resize(1028, 837);
    Main->show();
    StartApp(LogArgument() + QStringLiteral("/readPosition 0 \"") + sample.ProjectFile() + QLatin1Char('"'));
    ASSERT_TRUE(App->Project);
    ASSERT_EQ(App->Project->FileName, sample.ProjectFile());
    ASSERT_FALSE(Main->isMaximized());
    // The designed size (the start's layout of the docks may have asked the offscreen window for more).
    Main->resize(1028, 837);
    QCoreApplication::processEvents();
    ASSERT_EQ(Main->size(), QSize(1028, 837));
    SettleWindows();
    const QRect room(QPoint(0, 0), Main->MDIClient->viewport()->size());
    RecordProperty("client_area", QStringLiteral("%1 x %2").arg(room.width()).arg(room.height()).toStdString());

    QList<QMdiSubWindow *> shown;
    for (QMdiSubWindow *sub : Main->MDIClient->subWindowList())
        if (sub->isVisible()) {
            shown << sub;
            EXPECT_FALSE(sub->isMaximized() || sub->isMinimized()) << sub->windowTitle().toStdString();
            EXPECT_TRUE(room.contains(sub->geometry()))
                << sub->windowTitle().toStdString() << " at " << sub->geometry().x() << "," << sub->geometry().y()
                << " " << sub->width() << " x " << sub->height() << " in " << room.width() << " x " << room.height();
        }
    EXPECT_EQ(shown.size(), 4); // three map windows and the attribute window
    for (int i = 0; i < shown.size(); ++i)
        for (int j = i + 1; j < shown.size(); ++j)
            EXPECT_FALSE(shown[i]->geometry().intersects(shown[j]->geometry()))
                << shown[i]->windowTitle().toStdString() << " covers " << shown[j]->windowTitle().toStdString();

    for (const int id : {TProjectFixture::FirstWindowID, TProjectFixture::SecondWindowID, TProjectFixture::ThirdWindowID}) {
        TMapWindow_ *window = App->MapWindows->FindByID(id);
        ASSERT_NE(window, nullptr) << id;
        SCOPED_TRACE(window->GetCaption().toStdString());
        WaitDrawn(window);
        TMirOcxCtr *control = window->GetForm()->MapControl;
        const ComPtr<IMirOcxCtr> ocx = window->Ocx();
        ASSERT_TRUE(ocx);
        double vMin = 0, hMin = 0, vSize = 0, hSize = 0;
        ASSERT_EQ(ocx->GetExtent(vMin, hMin, vSize, hSize), S_OK);
        const QRectF view(hMin, vMin, hSize, vSize);
        double dvMin = 0, dhMin = 0, dvSize = 0, dhSize = 0;
        ASSERT_TRUE(ocx->ShownEntriesExtent(dvMin, dhMin, dvSize, dhSize));
        const QRectF data(dhMin, dvMin, dhSize, dvSize);
        EXPECT_TRUE(view.contains(data)) << "view " << view.left() << " " << view.top() << " " << view.width() << " x "
                                         << view.height() << ", data " << data.left() << " " << data.top() << " "
                                         << data.width() << " x " << data.height();
        // Fitted: the data fills most of the view along one of its sides.
        EXPECT_GT(std::max(data.width() / view.width(), data.height() / view.height()), 0.75);
        if (id == TProjectFixture::ThirdWindowID)
            continue;
        // The labels: letters of several pixels, not dots.
        const QImage image = control->ClientImage().convertToFormat(QImage::Format_RGB32);
        int letters = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                letters += qBlue(p) > 180 && qRed(p) < 90 && qGreen(p) < 90;
            }
        EXPECT_GE(letters, 40) << "label pixels";
    }
}

TEST_F(UserRoadTest, AProgramLeftAloneWithTheSampleProjectWakesAtMostTwiceASecond)
{
    StartOnProject(Fx->ProjectFile());
    // The windows draw and the start completes through the program's own event loop.
    QEventLoop settle;
    QTimer::singleShot(3000, &settle, &QEventLoop::quit);
    settle.exec();
    int wakeups = 0;
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    const QMetaObject::Connection counting =
        QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [&wakeups] { ++wakeups; });
    QEventLoop idle;
    QTimer::singleShot(10000, &idle, &QEventLoop::quit);
    idle.exec();
    QObject::disconnect(counting);
    // The timer that ends the wait wakes the loop once as well.
    EXPECT_LE(wakeups, 20);
    RecordProperty("wakeups_in_10s", wakeups);
}

} // namespace
