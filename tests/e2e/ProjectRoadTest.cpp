// The whole program on a project with real data: opening it reads the data tree, the map windows (the second a
// child of the first) and the attribute window; the map windows draw the data and take the user's view
// operations; saving to another file and opening that file gives the same sections; a moved folder, a deleted
// dataset and a damaged window section still open.
#include "../app/StartedAppTest.h"

#include "app/fMain.h"

#include "datatree/uDataTree.h"
#include "foundation/uMessagesList.h"
#include "foundation/uMirelStatusBar.h"
#include "foundation/UniList.h"
#include "legend/uMapLegend.h"
#include "mapwindows/fMapWindow.h"
#include "mapwindows/uDBWindows.h"
#include "mapwindows/uMapWindow.h"
#include "mapwindows/uMapWindows.h"
#include "project/uViewPorts.h"
#include "outside/uMRActiveDBGrid.h"
#include "outside/uMRDataMgr.h"
#include "outsidedraw/uMirOcxCtr.h"
#include "mapwindows/uPreviewWindow.h"
#include "colour/uColorTransfers.h"
#include "foundation/uActions.h"
#include "project/uCategories.h"
#include "project/uColorSymbolSett.h"
#include "project/uExpressionList.h"
#include "project/uMRProject.h"
#include "support/ModalScript.h"
#include "support/DataFixtures.h"
#include "sample/ProjectFixture.h"
#include "support/TestUi.h"

#include <QCoreApplication>
#include <QDir>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QFile>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTimer>
#include <QEventLoop>

#include <algorithm>
#include <functional>

namespace {

class ProjectRoadTest : public StartedAppTest {
protected:
    std::unique_ptr<TProjectFixture> Fx;
    // The project also holds data in other systems than its windows' (the fixture's third window).
    virtual bool OtherSystems() const { return false; }

    void SetUp() override
    {
        StartedAppTest::SetUp();
        StartApp(LogArgument() + QStringLiteral("_newProject"));
        Fx = std::make_unique<TProjectFixture>(Dir.filePath(QStringLiteral("project")), 4, OtherSystems());
        Fx->Build();
    }

    // Opens the file as the program does: a posted request that the idle pass completes.
    void Open(const QString &Path)
    {
        ASSERT_TRUE(OpenAsProgram(Path));
        ASSERT_EQ(App->Project->FileName, Path);
    }

    TMapWindow_ *Window(int ID) const { return App->MapWindows->FindByID(ID); }
    TMirOcxCtr *Control(TMapWindow_ *W) const { return W && W->GetForm() ? W->GetForm()->MapControl : nullptr; }

    // Lets the window's drawing finish.
    void WaitDrawn(TMapWindow_ *W)
    {
        TMirOcxCtr *c = Control(W);
        ASSERT_NE(c, nullptr);
        QElapsedTimer t;
        t.start();
        do
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        while (c->Drawing() && t.elapsed() < 60000);
        ASSERT_FALSE(c->Drawing());
    }

    // The data-tree items of the four sources.
    QList<TDataItem_ *> DataItems() const
    {
        QList<TDataItem_ *> items;
        for (const char *name : {TProjectFixture::AreasEntry, TProjectFixture::RoadsEntry,
                                 TProjectFixture::PhotoEntry, TProjectFixture::TextsEntry})
            items << App->DataTree->FindByName(QString::fromLatin1(name));
        return items;
    }

    // The pixel of the window's client that shows the map point.
    static QPoint PixelOf(TMapWindow_ *W, double H, double V)
    {
        const ComPtr<IViewTrf> trf = W->Ocx()->SubObject(QStringLiteral("ViewTrf")).query<IViewTrf>();
        double x = -1, y = -1;
        if (trf)
            trf->TrfGeoScr(V, H, x, y);
        return QPoint(int(std::lround(x)), int(std::lround(y)));
    }

    // What the window's client shows of the fixture's area I, with a margin of two pixels.
    QImage AreaPixels(TMapWindow_ *W, int I) const
    {
        const QRectF box = TProjectFixture::AreaBox(I);
        const QRect r = QRect(PixelOf(W, box.left(), box.top()), PixelOf(W, box.right(), box.bottom()))
                            .normalized()
                            .adjusted(-2, -2, 2, 2);
        return Control(W)->ClientImage().copy(r);
    }

    // The colour the window's client shows at the map point.
    QColor ColourAt(TMapWindow_ *W, double H, double V)
    {
        const QImage image = Control(W)->ClientImage();
        const QPoint p = PixelOf(W, H, V);
        return image.valid(p) ? image.pixelColor(p) : QColor();
    }

    // The first window with the four layers its project file gives, fitted to them and drawn.
    TMapWindow_ *ShownAndFitted()
    {
        TMapWindow_ *w = Window(TProjectFixture::FirstWindowID);
        if (!w || w->Legend->Count() != 4) // the project file gives the four layers
            return nullptr;
        w->FitAll();
        WaitDrawn(w);
        return w;
    }

    static QRectF Extent(TMapWindow_ *W)
    {
        double v = 0, h = 0, vs = 0, hs = 0;
        W->Ocx()->GetExtent(v, h, vs, hs);
        return QRectF(h, v, hs, vs);
    }

    // An element as text with its attributes sorted by name (the DOM keeps no attribute order). "TableID" is left
    // out: it is the run's number of the table in the data collection, given again when the layer is read.
    static QString Canonical(const QDomElement &E, int Depth)
    {
        QStringList attributes;
        const QDomNamedNodeMap map = E.attributes();
        for (int i = 0; i < map.count(); ++i) {
            const QDomAttr a = map.item(i).toAttr();
            attributes << a.name() + QStringLiteral("=\"") + a.value() + QLatin1Char('"');
        }
        attributes.sort();
        QString text = QString(Depth, QLatin1Char(' ')) + QLatin1Char('<') + E.tagName();
        if (!attributes.isEmpty())
            text += QLatin1Char(' ') + attributes.join(QLatin1Char(' '));
        text += QLatin1Char('>');
        for (QDomNode n = E.firstChild(); !n.isNull(); n = n.nextSibling())
            if (n.isText())
                text += n.toText().data();
        text += QLatin1Char('\n');
        for (QDomElement c = E.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
            if (c.tagName() != QLatin1String("TableID"))
                text += Canonical(c, Depth + 1);
        return text;
    }

    // The named sections of a saved project, as text.
    static QMap<QString, QString> Sections(const QString &Path)
    {
        QFile file(Path);
        file.open(QIODevice::ReadOnly);
        QDomDocument doc;
        doc.setContent(file.readAll());
        QMap<QString, QString> sections;
        for (const char *name : {"MapWindows", "DataTree", "DBWindows"}) {
            QDomElement e = doc.documentElement().firstChildElement(QString::fromLatin1(name));
            QStringList parts;
            // The windows are written last first, so a file opened and saved again lists them the other way round:
            // they are compared one by one.
            for (QDomElement child = e.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
                parts << Canonical(child, 0);
            if (QLatin1String(name) == QLatin1String("MapWindows"))
                parts.sort();
            sections[QString::fromLatin1(name)] = parts.join(QString());
        }
        return sections;
    }

    int ConnectedEntries() const
    {
        int n = 0;
        for (qint32 i = 0; i < App->DataCollection()->count(); ++i)
            n += App->DataCollection()->item(i)->connected() ? 1 : 0;
        return n;
    }

    QStringList Messages() const
    {
        QStringList list;
        for (int i = 0; i < App->MessageList->Count(); ++i)
            list << App->MessageList->GetItem(i)->Text;
        return list;
    }

    QString LogText() const
    {
        QFile file(Dir.filePath(QStringLiteral("run.log")));
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll());
    }
};

TEST_F(ProjectRoadTest, OpeningReadsTheDataTreeTheWindowsAndTheAttributeWindow)
{
    Open(Fx->ProjectFile());
    for (TDataItem_ *item : DataItems())
        ASSERT_NE(item, nullptr);
    EXPECT_EQ(App->DataCollection()->count(), 4);
    EXPECT_EQ(ConnectedEntries(), 4);

    ASSERT_EQ(App->MapWindows->Count(), 2);
    TMapWindow_ *first = Window(TProjectFixture::FirstWindowID), *second = Window(TProjectFixture::SecondWindowID);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->GetCaption(), QString::fromLatin1(TProjectFixture::FirstCaption));
    EXPECT_EQ(second->ParentWindow, first);
    EXPECT_EQ(App->ActiveMapWindow(), first);
    // The stored view port is the window's view.
    const QRectF view = Extent(first), u = Fx->UnionExtent();
    EXPECT_LE(view.left(), u.left() + 1);
    EXPECT_GE(view.right(), u.right() - 1);

    ASSERT_EQ(App->DBWindows->Count(), 1);
    EXPECT_EQ(App->DBWindows->Items(0)->DataItem(), App->DataTree->FindByName(QString::fromLatin1(TProjectFixture::AreasEntry)));
}

TEST_F(ProjectRoadTest, FitAllPanZoomAndHistoryOnTheOpenedData)
{
    Open(Fx->ProjectFile());
    TMapWindow_ *w = Window(TProjectFixture::FirstWindowID);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->Legend->Count(), 4) << "the project file gives the four layers";

    // Fit all holds the union of the four sources' extents.
    w->FitAll();
    WaitDrawn(w);
    const QRectF fitted = Extent(w), u = Fx->UnionExtent();
    EXPECT_LE(fitted.left(), u.left() + 1);
    EXPECT_LE(fitted.top(), u.top() + 1);
    EXPECT_GE(fitted.right(), u.right() - 1);
    EXPECT_GE(fitted.bottom(), u.bottom() - 1);
    EXPECT_LT(fitted.width(), u.width() * 3); // not a far larger box
    EXPECT_GT(w->Scale(), 100);
    // The status bar shows the window's new scale (the program runs without the input focus here).
    ASSERT_GT(App->StatusBar->PanelCount(), 2);
    EXPECT_EQ(App->StatusBar->PanelText(2).remove(QRegularExpression(QStringLiteral("[^0-9:]"))),
              QStringLiteral("1:%1").arg(std::lround(w->Scale())));

    // A wheel notch at a pixel zooms in and keeps the map point under that pixel.
    const QRect client = Control(w)->rect();
    const int x = client.left() + client.width() / 4, y = client.top() + client.height() / 3;
    double h0 = 0, v0 = 0, h1 = 0, v1 = 0;
    ASSERT_EQ(w->Ocx()->PixelToMap(x, y, v0, h0), S_OK);
    const double scale0 = w->Scale();
    w->ZoomAtPoint(x, y, 1, false);
    ASSERT_EQ(w->Ocx()->PixelToMap(x, y, v1, h1), S_OK);
    EXPECT_LT(w->Scale(), scale0);
    const double pixel = fitted.width() / std::max(1, client.width());
    EXPECT_NEAR(h1, h0, pixel);
    EXPECT_NEAR(v1, v0, pixel);

    // Pan centres the view on a map point; the scale stays.
    const QRectF zoomed = Extent(w);
    const QPointF target = zoomed.center() + QPointF(100, 50);
    EXPECT_EQ(w->Pan(target.x(), target.y()), S_OK);
    const QRectF panned = Extent(w);
    EXPECT_NEAR(panned.center().x(), target.x(), 1);
    EXPECT_NEAR(panned.center().y(), target.y(), 1);
    EXPECT_NEAR(panned.width(), zoomed.width(), 1);

    // History back returns the former extent without adding an entry; forward returns again.
    const int entries = w->History->Count();
    w->PreviousViewPort();
    EXPECT_EQ(w->History->Count(), entries);
    EXPECT_NEAR(Extent(w).left(), zoomed.left(), 1);
    EXPECT_NEAR(Extent(w).width(), zoomed.width(), 1);
    w->NextViewPort();
    EXPECT_NEAR(Extent(w).left(), panned.left(), 1);
}

TEST_F(ProjectRoadTest, DroppedDataFitsAndTheStatusBarFollowsTheScale)
{
    // The new project's map window takes the dropped sources (the program runs without the input focus here).
    if (App->MapWindows->Count() == 0)
        App->MapWindows->Add(0);
    TMapWindow_ *w = App->ActiveMapWindow();
    ASSERT_NE(w, nullptr);
    TTestDataBuilder more(Dir.filePath(QStringLiteral("more")));
    QDir().mkpath(Dir.filePath(QStringLiteral("more")));
    App->DropFiles({Fx->ShapeFolder(), Fx->Raster(), Fx->Block(), more.Dxf(), more.Dgn()});
    ASSERT_GE(w->Legend->Count(), 5);
    w->FitAll();
    WaitDrawn(w);
    const QRectF fitted = Extent(w), u = Fx->UnionExtent();
    EXPECT_LE(fitted.left(), u.left() + 1);
    EXPECT_GE(fitted.right(), u.right() - 1);
    EXPECT_GT(w->Scale(), 1000);
    ASSERT_GT(App->StatusBar->PanelCount(), 2);
    EXPECT_EQ(App->StatusBar->PanelText(2).remove(QRegularExpression(QStringLiteral("[^0-9:]"))),
              QStringLiteral("1:%1").arg(std::lround(w->Scale())));
}

TEST_F(ProjectRoadTest, TheAttributeWindowsSelectionIsHighlightedInTheFirstWindow)
{
    Open(Fx->ProjectFile());
    TMapWindow_ *w = ShownAndFitted();
    ASSERT_NE(w, nullptr);
    QList<QImage> before;
    for (int i = 0; i < 4; ++i)
        before << AreaPixels(w, i);
    ASSERT_FALSE(before[0].isNull());

    // Two records selected in the grid and shown: they are highlighted, the other two keep their look.
    ASSERT_EQ(App->DBWindows->Count(), 1);
    TMRActiveDBGrid *grid = App->DBWindows->Items(0)->GridControl();
    ASSERT_NE(grid, nullptr);
    for (int row : {0, 2})
        grid->selectionModel()->select(grid->model()->index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    {
        // Two map windows: the user picks the first one.
        ModalScript script([](QDialog &form) {
            selectItem(form, QStringLiteral("lvWindows"), QString::fromLatin1(TProjectFixture::FirstCaption));
            click(form, QStringLiteral("btOK"));
        });
        grid->ShowSelection();
    }
    w->Refresh();
    WaitDrawn(w);
    EXPECT_NE(AreaPixels(w, 0), before[0]);
    EXPECT_EQ(AreaPixels(w, 1), before[1]);
    EXPECT_NE(AreaPixels(w, 2), before[2]);
    EXPECT_EQ(AreaPixels(w, 3), before[3]);
}

// Runs the event loop as the program's own runs (it sleeps when nothing is left to do, which starts the idle work)
// until Condition holds or 10 s have passed.
bool RunLoopUntil(const std::function<bool()> &Condition)
{
    if (Condition())
        return true;
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (Condition())
            loop.quit();
    });
    check.start(20);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    return Condition();
}

// The attribute window made active as the user makes it, through its entry in the Window menu or a click on its
// frame in the workspace: the program's own idle update enables "Show selection in map" of the Data menu, and the
// menu item draws the selected records in the map chosen.
TEST_F(ProjectRoadTest, ShowSelectionInMapAfterTheAttributeWindowIsActivatedInTheWorkspace)
{
    Open(Fx->ProjectFile());
    TMapWindow_ *w = ShownAndFitted();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(App->DBWindows->Count(), 1);
    TDBWindow_ *table = App->DBWindows->Items(0);
    TMRActiveDBGrid *grid = table->GridControl();
    ASSERT_NE(grid, nullptr);
    TAction_ *show = App->Actions()->FindAction(QStringLiteral("showSelectionInMap"));
    ASSERT_NE(show, nullptr);
    QList<QAction *> items; // the command's menu items
    for (QObject *control : show->LinkedControls())
        if (auto *item = qobject_cast<QAction *>(control))
            items << item;
    ASSERT_FALSE(items.isEmpty());
    const auto itemsEnabled = [&](bool Enabled) {
        return std::all_of(items.cbegin(), items.cend(), [&](QAction *a) { return a->isEnabled() == Enabled; });
    };
    // The main menu's submenu that lists the windows.
    QMenu *windowMenu = nullptr;
    std::function<void(QMenu *)> findList = [&](QMenu *Menu) {
        for (QAction *a : Menu->actions()) {
            if (ControlTag(a) == -5)
                windowMenu = Menu;
            else if (a->menu())
                findList(a->menu());
        }
    };
    for (QAction *top : App->MainForm()->MainMenuBar->actions())
        if (top->menu())
            findList(top->menu());
    ASSERT_NE(windowMenu, nullptr);
    QMdiArea *area = App->MainForm()->MDIClient;
    const auto frameOf = [](QWidget *Form) { return qobject_cast<QMdiSubWindow *>(Form->parentWidget()); };
    ASSERT_TRUE(frameOf(w->Form) && frameOf(table->Form));

    const QImage plain0 = AreaPixels(w, 0), plain2 = AreaPixels(w, 2);
    ASSERT_FALSE(plain0.isNull());

    struct TWay {
        const char *Name;
        bool ByMenu;
        int Row;
    };
    for (const TWay &way : {TWay {"Window menu", true, 0}, TWay {"frame activated", false, 2}}) {
        SCOPED_TRACE(way.Name);
        area->setActiveSubWindow(frameOf(w->Form));
        EXPECT_TRUE(RunLoopUntil([&] { return !show->Enabled && itemsEnabled(false); })) << "a map window is active";
        grid->clearSelection();
        grid->selectionModel()->select(grid->model()->index(way.Row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
        if (way.ByMenu) {
            Q_EMIT windowMenu->aboutToShow();
            QAction *entry = nullptr;
            for (QAction *a : windowMenu->actions())
                if (ControlTag(a) == -5 && a->text() == table->GetCaption())
                    entry = a;
            ASSERT_NE(entry, nullptr) << "the attribute window is listed";
            entry->trigger();
        } else {
            area->setActiveSubWindow(frameOf(table->Form));
        }
        ASSERT_EQ(area->activeSubWindow(), frameOf(table->Form));
        EXPECT_TRUE(RunLoopUntil([&] { return show->Enabled && itemsEnabled(true); }));
        {
            // Two map windows: the user picks the first one.
            ModalScript script([](QDialog &form) {
                selectItem(form, QStringLiteral("lvWindows"), QString::fromLatin1(TProjectFixture::FirstCaption));
                click(form, QStringLiteral("btOK"));
            });
            items.first()->trigger();
        }
        w->Refresh();
        WaitDrawn(w);
        // The selected area is highlighted, the other keeps its look.
        EXPECT_NE(AreaPixels(w, way.Row), way.Row == 0 ? plain0 : plain2);
        EXPECT_EQ(AreaPixels(w, way.Row == 0 ? 2 : 0), way.Row == 0 ? plain2 : plain0);
    }
}

TEST_F(ProjectRoadTest, OverviewDragMagnifierAndPrintToPdf)
{
    Open(Fx->ProjectFile());
    TMapWindow_ *w = ShownAndFitted();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->Preview);

    // The overview shows the visible area's rectangle; dragging it pans the window at the same scale.
    w->Preview->SetVisible(true);
    w->ZoomAtPoint(Control(w)->width() / 2, Control(w)->height() / 2, 1, false);
    WaitDrawn(w);
    w->Preview->Update();
    QCoreApplication::processEvents();
    ASSERT_TRUE(w->Preview->IsValid());
    EXPECT_FALSE(w->Preview->ShownBitmap.isNull());
    const QRect frame(w->Preview->FrameRect.Left, w->Preview->FrameRect.Top,
                      w->Preview->FrameRect.Right - w->Preview->FrameRect.Left,
                      w->Preview->FrameRect.Bottom - w->Preview->FrameRect.Top);
    ASSERT_FALSE(frame.isEmpty());
    const QRectF start = Extent(w);
    const double scale = w->Scale();
    const QPoint from = frame.center(), to = from + QPoint(8, 0);
    w->Preview->ImageMouseDown(Qt::LeftButton, Qt::NoModifier, from.x(), from.y());
    w->Preview->ImageMouseMove(Qt::NoModifier, to.x(), to.y());
    w->Preview->ImageMouseUp(Qt::LeftButton, Qt::NoModifier, to.x(), to.y());
    WaitDrawn(w);
    // The view moves by the map distance between the two overview pixels (whatever way the axes point).
    double h1 = 0, v1 = 0, h2 = 0, v2 = 0;
    w->Preview->PixelToGeo(from.x(), from.y(), h1, v1);
    w->Preview->PixelToGeo(to.x(), to.y(), h2, v2);
    ASSERT_GT(std::abs(h2 - h1), 1);
    const QRectF dragged = Extent(w);
    EXPECT_NEAR(dragged.center().x() - start.center().x(), h2 - h1, std::abs(h2 - h1) / 4);
    EXPECT_NEAR(dragged.center().y(), start.center().y(), std::abs(h2 - h1) / 4);
    EXPECT_NEAR(w->Scale(), scale, scale / 100);

    // The magnifier opens at a fifth of the window's scale; while it is open the window's entries draw at every
    // scale, and closing it gives their minimum scales back.
    const ComPtr<IViewColl> coll = w->Ocx()->SubObject(QStringLiteral("ViewColl")).query<IViewColl>();
    ASSERT_TRUE(coll);
    ASSERT_GT(coll->Count(), 0);
    const ComPtr<IViewEntry> entry = coll->Item(OleVariant(qint32(0)));
    entry->setProperty(QStringLiteral("MinScale"), OleVariant(qint32(777)));
    {
        TZoomWindow_ magnifier(App->MapWindows.get());
        magnifier.ShowAt(Control(w)->width() / 2, Control(w)->height() / 2, w->Ocx());
        EXPECT_NEAR(magnifier.GetScale(), w->Scale() / 5, w->Scale() / 100);
        EXPECT_EQ(entry->getProperty(QStringLiteral("MinScale")).AsInteger(), 0);
        magnifier.Close();
        magnifier.ReleaseViews();
    }
    EXPECT_EQ(entry->getProperty(QStringLiteral("MinScale")).AsInteger(), 777);

    // Printing to a PDF file makes one page.
    const QString pdf = Dir.filePath(QStringLiteral("map.pdf"));
    {
        ModalScript script([pdf](QDialog &form) {
            auto *dialog = qobject_cast<QPrintDialog *>(&form);
            ASSERT_NE(dialog, nullptr);
            dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
            dialog->printer()->setOutputFileName(pdf);
            form.done(QDialog::Accepted);
        });
        w->PrintWindow();
        EXPECT_TRUE(script.messages().isEmpty());
    }
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    EXPECT_EQ(content.count("/Type /Page\n") + content.count("/Type /Page\r") + content.count("/Type /Page "), 1);
}

// The magnifier parks each layer's minimum scale in the spare value while it is open and gives back what was
// there: a plain save holds no spare value, and opening it again warns of nothing.
TEST_F(ProjectRoadTest, TheMagnifierLeavesNoValueInTheLayersAndTheSavedProjectOpensWithoutAWarning)
{
    Open(Fx->ProjectFile());
    TMapWindow_ *w = ShownAndFitted();
    ASSERT_NE(w, nullptr);
    const ComPtr<IViewColl> coll = w->Ocx()->SubObject(QStringLiteral("ViewColl")).query<IViewColl>();
    ASSERT_TRUE(coll);
    ASSERT_GT(coll->Count(), 1);
    // One entry holds a spare value of its own: it gets it back.
    const ComPtr<IViewEntry> own = coll->Item(OleVariant(qint32(1)));
    own->setProperty(QStringLiteral("Reserve"), OleVariant(QStringLiteral("kept")));
    {
        TZoomWindow_ magnifier(App->MapWindows.get());
        magnifier.ShowAt(Control(w)->width() / 2, Control(w)->height() / 2, w->Ocx());
        EXPECT_NEAR(magnifier.GetScale(), w->Scale() / 5, w->Scale() / 100);
        magnifier.Close();
        magnifier.ReleaseViews();
    }
    EXPECT_EQ(own->getProperty(QStringLiteral("Reserve")).AsString(), QStringLiteral("kept"));
    EXPECT_TRUE(coll->Item(OleVariant(qint32(0)))->getProperty(QStringLiteral("Reserve")).IsEmpty());
    own->setProperty(QStringLiteral("Reserve"), OleVariant());

    const QString saved = Dir.filePath(QStringLiteral("project/magnified.xml"));
    ASSERT_TRUE(App->Project->SaveAs(saved));
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("<Reserve"));
    file.close();
    Open(saved);
    EXPECT_TRUE(Messages().filter(QStringLiteral("does not know")).isEmpty()) << Messages().join('\n').toStdString();
}

// A source closed in the data tree leaves the windows that showed it, which are redrawn without it (the active one
// at once, "ActionAfterCloseData" 1); connected again, its layers come back in every window with their looks.
TEST_F(ProjectRoadTest, AClosedSourceIsRedrawnAwayAndComesBackInEveryWindowWithItsLook)
{
    Open(Fx->ProjectFile());
    TMapWindow_ *w = ShownAndFitted();
    ASSERT_NE(w, nullptr);
    TMapWindow_ *other = Window(TProjectFixture::SecondWindowID);
    ASSERT_NE(other, nullptr);
    App->ShowWindowObject(w);
    QCoreApplication::processEvents();
    ASSERT_EQ(App->ActiveMapWindow(), w);
    TDataItem_ *roads = App->DataTree->FindByName(QString::fromLatin1(TProjectFixture::RoadsDatabase));
    ASSERT_NE(roads, nullptr);
    const auto layersOfRoads = [&](TMapWindow_ *W) {
        QStringList names;
        for (TMapLegendItem_ *layer : W->Legend->Items)
            for (const ILegendDataItem *i = layer->DataItem; i; i = i->GetParentItem())
                if (i == static_cast<ILegendDataItem *>(roads))
                    names << layer->Description;
        return names;
    };
    const QStringList inFirst = layersOfRoads(w), inSecond = layersOfRoads(other);
    ASSERT_FALSE(inFirst.isEmpty());
    const QColor red(255, 0, 0); // the roads' stored colour
    const auto showsRoad = [&](TMapWindow_ *W) {
        WaitDrawn(W);
        const QImage image = Control(W)->ClientImage();
        const QPoint a = PixelOf(W, 600000, TProjectFixture::kRoadV[0]), b = PixelOf(W, 603400, TProjectFixture::kRoadV[0]);
        for (int x = std::min(a.x(), b.x()); x <= std::max(a.x(), b.x()); ++x)
            for (int y = a.y() - 2; y <= a.y() + 2; ++y)
                if (image.valid(x, y) && image.pixelColor(x, y) == red)
                    return true;
        return false;
    };
    ASSERT_TRUE(showsRoad(w));

    App->DataTree->ToggleNodeConnection(roads->Node, false);
    EXPECT_FALSE(roads->Entry.query<ITDataEntry>()->connected());
    EXPECT_TRUE(layersOfRoads(w).isEmpty());
    EXPECT_TRUE(layersOfRoads(other).isEmpty());
    EXPECT_FALSE(showsRoad(w)) << "the active window is redrawn without the roads";

    App->DataTree->ToggleNodeConnection(roads->Node, false);
    EXPECT_TRUE(roads->Entry.query<ITDataEntry>()->connected());
    EXPECT_EQ(layersOfRoads(w), inFirst);
    EXPECT_EQ(layersOfRoads(other), inSecond);
    EXPECT_TRUE(showsRoad(w)) << "in its own colour";
    if (!inSecond.isEmpty()) {
        other->FitAll();
        EXPECT_TRUE(showsRoad(other));
    }
}

// The window's extent is the map the user sees: scroll bars over the control's edges are not part of it, in the
// reported extent and in a named view alike.
TEST_F(ProjectRoadTest, TheExtentLeavesOutTheScrollBars)
{
    Open(Fx->ProjectFile());
    TMapWindow_ *w = ShownAndFitted();
    ASSERT_NE(w, nullptr);
    TMirOcxCtr *c = Control(w);
    const QRect whole = c->rect();
    struct TCase {
        bool Bars;
        int Right, Bottom; // pixels the extent leaves out
    };
    w->SetVisibleScrollBars(true);
    ASSERT_EQ(w->Ocx()->SetProperty(MIRDISPID_BITMWIDTH, OleVariant(qint32(whole.width() * 3))), S_OK);
    ASSERT_EQ(w->Ocx()->SetProperty(MIRDISPID_BITMHEIGHT, OleVariant(qint32(whole.height() * 3))), S_OK);
    QScrollBar *across = c->findChild<QScrollBar *>(QStringLiteral("HorzScrollBar"));
    QScrollBar *down = c->findChild<QScrollBar *>(QStringLiteral("VertScrollBar"));
    ASSERT_TRUE(across && down && !across->isHidden() && !down->isHidden());
    const TCase cases[] = {{true, down->width(), across->height()}, {false, 0, 0}};
    for (const TCase &k : cases) {
        SCOPED_TRACE(k.Bars);
        w->SetVisibleScrollBars(k.Bars);
        const QRect client = w->ControlClientRect();
        EXPECT_EQ(client, QRect(0, 0, whole.width() - k.Right, whole.height() - k.Bottom));
        double vMin = 0, hMin = 0, vSize = 0, hSize = 0, scale = 0;
        w->GetMapProperties(vMin, hMin, vSize, hSize, scale);
        double pv = 0, ph = 0, pvs = 0, phs = 0;
        ASSERT_EQ(w->Ocx()->PixelRectToExtent(QRectF(0, 0, 100, 100), pv, ph, pvs, phs), S_OK);
        const double perPixel = phs / 100;
        EXPECT_NEAR(hSize, perPixel * client.width(), perPixel / 2);
        EXPECT_NEAR(vSize, perPixel * client.height(), perPixel / 2);
        std::unique_ptr<TViewPort_> view(w->GetCurrentViewPort());
        EXPECT_NEAR(view->HSize, hSize, perPixel / 2);
        EXPECT_NEAR(view->VSize, vSize, perPixel / 2);
    }
}

// Closing the active map window makes another of the remaining ones active, in the workspace and for the program.
TEST_F(ProjectRoadTest, ClosingTheActiveWindowActivatesAnother)
{
    Open(Fx->ProjectFile());
    App->Options->Common()->SetMapWindowCloseQuery(false);
    TMapWindow_ *w = Window(TProjectFixture::FirstWindowID);
    ASSERT_NE(w, nullptr);
    ASSERT_NE(App->MapWindows->Add(0), nullptr);
    ASSERT_EQ(App->MapWindows->Count(), 3);
    App->ShowWindowObject(w);
    QCoreApplication::processEvents();
    ASSERT_EQ(App->ActiveMapWindow(), w);
    QPointer<TMapWindow_> closed(w);
    w->Close();
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(App->MapWindows->Count(), 2);
    QMdiSubWindow *active = App->MainForm()->MDIClient->activeSubWindow();
    ASSERT_NE(active, nullptr);
    TMapWindow_ *now = App->MapWindows->FindByForm(active->widget());
    ASSERT_NE(now, nullptr);
    EXPECT_NE(now, closed.data());
    EXPECT_EQ(App->ActiveMapWindow(), now);
}

// With the zoom window on the middle button, a middle click on the map opens the magnifier at one fifth of the
// window's scale with the cursor inside it; Enter, Escape, Space or a click in it closes it, and the window's own
// view stays as it was.
TEST_F(ProjectRoadTest, AMiddleClickOpensTheMagnifierThatAKeyOrAClickCloses)
{
    Open(Fx->ProjectFile());
    TMapWindow_ *w = ShownAndFitted();
    ASSERT_NE(w, nullptr);
    App->SetUseZoomWindowMBOption(true);
    TMirOcxCtr *c = Control(w);
    const auto click = [](QWidget *W, Qt::MouseButton Button, QPoint At) {
        QMouseEvent down(QEvent::MouseButtonPress, At, W->mapToGlobal(At), Button, Button, Qt::NoModifier);
        QCoreApplication::sendEvent(W, &down);
        QMouseEvent up(QEvent::MouseButtonRelease, At, W->mapToGlobal(At), Button, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(W, &up);
    };
    struct TCase {
        const char *Name;
        int Key; // 0: a left click in the magnifier
    };
    const TCase cases[] = {{"Enter", Qt::Key_Return}, {"Escape", Qt::Key_Escape}, {"Space", Qt::Key_Space}, {"click", 0}};
    for (const TCase &k : cases) {
        SCOPED_TRACE(k.Name);
        const double scale = w->Scale();
        const QRectF extent = Extent(w);
        click(c, Qt::MiddleButton, QPoint(c->width() / 3, c->height() / 2));
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        TZoomWindow_ *zoom = App->MapWindows->ExistingZoomWindow();
        ASSERT_NE(zoom, nullptr);
        ASSERT_TRUE(zoom->Shown);
        ASSERT_TRUE(zoom->Form && zoom->Form->isVisible());
        EXPECT_NEAR(zoom->GetScale(), scale / 5, scale / 100);
        TMirOcxCtr *inside = zoom->Form->MapControl;
        const QPoint cursor = inside->mapFromGlobal(QCursor::pos());
        EXPECT_TRUE(inside->rect().contains(cursor)) << cursor.x() << ", " << cursor.y();
        if (k.Key) {
            QKeyEvent key(QEvent::KeyPress, k.Key, Qt::NoModifier, k.Key == Qt::Key_Space ? QStringLiteral(" ") : QString());
            QCoreApplication::sendEvent(zoom->Form.get(), &key);
        } else {
            click(inside, Qt::LeftButton, inside->rect().center());
        }
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        EXPECT_FALSE(zoom->Shown);
        EXPECT_FALSE(zoom->Form && zoom->Form->isVisible());
        EXPECT_EQ(Extent(w), extent);
    }
}

TEST_F(ProjectRoadTest, TheFirstWindowDrawsTheDataInItsStoredLooks)
{
    Open(Fx->ProjectFile());
    TMapWindow_ *w = Window(TProjectFixture::FirstWindowID);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->Legend->Count(), 4) << "every stored layer is read";
    WaitDrawn(w);
    const QImage image = Control(w)->ClientImage();
    const auto colour = [](unsigned c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); };
    // Whether the client shows the colour in the map rectangle (a few pixels added around it); near: smoothed
    // edges of small text count when they lie close to the colour.
    const auto shows = [&](const QImage &in, const QRectF &box, unsigned c, int near = 0) {
        const QRect r = QRect(PixelOf(w, box.left(), box.top()), PixelOf(w, box.right(), box.bottom()))
                            .normalized()
                            .adjusted(-3, -3, 3, 3)
                            .intersected(in.rect());
        const QColor want = colour(c);
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const QColor p = in.pixelColor(x, y);
                if (std::abs(p.red() - want.red()) + std::abs(p.green() - want.green()) +
                        std::abs(p.blue() - want.blue()) <= near)
                    return true;
            }
        return false;
    };
    // The inside of an area in its "_COLOR" colour through the transfer, a road in its constant colour.
    const QRectF area = TProjectFixture::AreaBox(0);
    EXPECT_EQ(image.pixelColor(PixelOf(w, area.center().x(), area.center().y())), colour(TProjectFixture::kAreaColor));
    EXPECT_TRUE(shows(image, QRectF(601000, TProjectFixture::kRoadV[0], 10, 0), TProjectFixture::kRoadColor));
    // The raster's cell colour, and the background where its transparent colour lies.
    const QRectF r = TProjectFixture::RasterExtent();
    const QPointF cell(r.left() + r.width() / 4, r.center().y()), clear(r.right() - r.width() / 4, r.center().y());
    EXPECT_EQ(image.pixelColor(PixelOf(w, cell.x(), cell.y())), colour(TProjectFixture::kRasterColor));
    EXPECT_EQ(image.pixelColor(PixelOf(w, clear.x(), clear.y())), QColor(Qt::white));

    // The file saved elsewhere and opened draws the same pixels.
    const QString saved = Dir.filePath(QStringLiteral("project/saved.xml"));
    ASSERT_TRUE(App->Project->SaveAs(saved));
    Open(saved);
    w = Window(TProjectFixture::FirstWindowID);
    ASSERT_NE(w, nullptr);
    WaitDrawn(w);
    EXPECT_EQ(Control(w)->ClientImage(), image);

    // The labels keep their size on the map: near one of them, at 1:1000, its text shows in the labels' colour.
    const double h = TProjectFixture::kLabelH[0], v = TProjectFixture::kLabelV;
    ASSERT_EQ(w->SetExtent(h - 60, v - 45, 120, 90), S_OK);
    w->Refresh();
    WaitDrawn(w);
    const QImage near = Control(w)->ClientImage();
    EXPECT_TRUE(shows(near, QRectF(h - 30, v - 20, 60, 40), TProjectFixture::kLabelColor, 60));
}

// The sources scanned on threads while the file's first part is read (the native block among them), and kept open
// for the windows' readers, give the map and the saved file that scanning each source at its own connect gives.
TEST_F(ProjectRoadTest, SourcesScannedAheadDrawAndSaveAsSourcesScannedOneByOne)
{
    const int threads = TSimpleFeatureEntry::ScanAheadThreads;
    QList<QImage> images;
    for (const int scanThreads : {1, 4}) {
        TSimpleFeatureEntry::ScanAheadThreads = scanThreads;
        Open(Fx->ProjectFile());
        TSimpleFeatureEntry::ScanAheadThreads = threads;
        EXPECT_EQ(ConnectedEntries(), 4) << scanThreads << " threads";
        TMapWindow_ *w = Window(TProjectFixture::FirstWindowID);
        ASSERT_NE(w, nullptr);
        ASSERT_EQ(w->Legend->Count(), 4);
        WaitDrawn(w);
        images << Control(w)->ClientImage();
        ASSERT_TRUE(App->Project->SaveAs(Dir.filePath(QStringLiteral("project/scanned%1.xml").arg(scanThreads))));
    }
    EXPECT_EQ(images[1], images[0]);
    const auto oneByOne = Sections(Dir.filePath(QStringLiteral("project/scanned1.xml")));
    const auto ahead = Sections(Dir.filePath(QStringLiteral("project/scanned4.xml")));
    for (const QString &name : oneByOne.keys()) {
        EXPECT_FALSE(oneByOne[name].isEmpty()) << name.toStdString();
        EXPECT_EQ(ahead[name], oneByOne[name]) << name.toStdString();
    }
}

TEST_F(ProjectRoadTest, SavingToAnotherFileAndReopeningGivesTheSameSections)
{
    Open(Fx->ProjectFile());
    const QString first = Dir.filePath(QStringLiteral("project/first.xml"));
    const QString second = Dir.filePath(QStringLiteral("project/second.xml"));
    ASSERT_TRUE(App->Project->SaveAs(first)); // a new file: its paths are stored under its folder
    Open(first);
    // The previous project's items are gone: every source has one item, the windows and the attribute window are
    // back.
    EXPECT_EQ(App->DataTree->Items.size(), 8u); // the root, three databases with a table each, the raster
    ASSERT_EQ(App->MapWindows->Count(), 2);
    EXPECT_EQ(Window(TProjectFixture::SecondWindowID)->ParentWindow, Window(TProjectFixture::FirstWindowID));
    EXPECT_EQ(App->DBWindows->Count(), 1);
    EXPECT_EQ(ConnectedEntries(), 4);
    ASSERT_TRUE(App->Project->SaveAs(second));
    const auto a = Sections(first), b = Sections(second);
    for (const QString &name : a.keys()) {
        EXPECT_FALSE(a[name].isEmpty()) << name.toStdString();
        EXPECT_EQ(a[name], b[name]) << name.toStdString();
    }
    // The areas' layer still refers to the project's table transfer by the number its transfer section holds.
    EXPECT_TRUE(b[QStringLiteral("MapWindows")].contains(
        QStringLiteral("<ColorTrf Value=\"%1\" dtv=\"8\">%1\n")
            .arg(QString::number(TProjectFixture::kTransferID, 16).toUpper())));
    for (const char *file : {"shp", "roads.gpkg", "photo.tif", "texts.blk"})
        EXPECT_TRUE(a[QStringLiteral("DataTree")].contains(QStringLiteral("\"%_ProjectFolder%/") + QLatin1String(file)))
            << file;
}

TEST_F(ProjectRoadTest, AMovedProjectFolderStillOpensEveryDataset)
{
    // The program's own first save of the project, moved with its data.
    Open(Fx->ProjectFile());
    ASSERT_TRUE(App->Project->SaveAs(Dir.filePath(QStringLiteral("project/saved.xml"))));
    ASSERT_TRUE(App->CloseCurrentProject());
    const QString moved = Dir.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().rename(Fx->Folder(), moved));
    Open(moved + QStringLiteral("/saved.xml"));
    for (TDataItem_ *item : DataItems())
        EXPECT_NE(item, nullptr);
    EXPECT_EQ(ConnectedEntries(), 4);
    EXPECT_TRUE(Messages().isEmpty()) << Messages().join('\n').toStdString();
}

TEST_F(ProjectRoadTest, ADeletedDatasetIsReportedOnceAndTheOthersOpen)
{
    ASSERT_TRUE(QFile::remove(Fx->GeoPackage()));
    Open(Fx->ProjectFile());
    EXPECT_EQ(App->DataTree->FindByName(QString::fromLatin1(TProjectFixture::RoadsEntry)), nullptr);
    for (const char *name : {TProjectFixture::AreasEntry, TProjectFixture::PhotoEntry, TProjectFixture::TextsEntry})
        EXPECT_NE(App->DataTree->FindByName(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_EQ(App->MapWindows->Count(), 2);
    EXPECT_EQ(ConnectedEntries(), 3);
    // Once in the message list and once in the log, with its path.
    const QString missing = Fx->GeoPackage();
    EXPECT_EQ(Messages().filter(missing).size(), 1) << Messages().join('\n').toStdString();
    EXPECT_EQ(LogText().count(QStringLiteral("LoadFromXML: ") + App->GetLangText(QStringLiteral("msFileNotExists")).replace(QStringLiteral("%s"), missing)), 1);
}

TEST_F(ProjectRoadTest, AMissingSourceStaysAsStoredWithItsLayersAndComesBack)
{
    Open(Fx->ProjectFile());
    const QString saved = Dir.filePath(QStringLiteral("project/saved.xml"));
    ASSERT_TRUE(App->Project->SaveAs(saved));
    const auto stored = Sections(saved);
    ASSERT_TRUE(App->CloseCurrentProject());

    // The shapefiles' folder is away (an unmounted drive, a renamed folder) while the project opens and is saved.
    const QString aside = Dir.filePath(QStringLiteral("away"));
    ASSERT_TRUE(QDir().rename(Fx->ShapeFolder(), aside));
    Open(saved);
    EXPECT_EQ(Messages().filter(Fx->ShapeFolder()).size(), 1) << Messages().join('\n').toStdString();
    TDataItem_ *database = App->DataTree->FindByName(QString::fromLatin1(TProjectFixture::ShapeDatabase));
    ASSERT_NE(database, nullptr) << "the source stays in the tree";
    EXPECT_EQ(database->Node->foreground(0).color(), QColor(Qt::gray));
    EXPECT_EQ(ConnectedEntries(), 3);
    // Its layer stays in the legend, unavailable: it has no entry the map would draw.
    TMapLegend_ *legend = Window(TProjectFixture::FirstWindowID)->Legend.get();
    ASSERT_EQ(legend->Count(), 4);
    QStringList unavailable;
    for (TMapLegendItem_ *layer : legend->Items)
        if (layer->Unavailable())
            unavailable << layer->Description + (layer->MainEntry ? QStringLiteral(" with an entry") : QString());
    EXPECT_EQ(unavailable, QStringList{QStringLiteral("areas")});
    App->Project->SetAuthor(QStringLiteral("saved while the data was away"));
    ASSERT_TRUE(App->Project->Save());
    const auto whileAway = Sections(saved);
    for (const QString &name : stored.keys())
        EXPECT_EQ(whileAway[name], stored[name]) << name.toStdString();
    ASSERT_TRUE(App->CloseCurrentProject());

    // Back in its place: the source, its layers with their looks and its attribute window come back.
    ASSERT_TRUE(QDir().rename(aside, Fx->ShapeFolder()));
    const int messages = Messages().size();
    Open(saved);
    EXPECT_EQ(Messages().size(), messages) << Messages().join('\n').toStdString();
    EXPECT_EQ(ConnectedEntries(), 4);
    for (TDataItem_ *item : DataItems())
        EXPECT_NE(item, nullptr);
    EXPECT_EQ(Window(TProjectFixture::FirstWindowID)->Legend->Count(), 4);
    ASSERT_EQ(App->DBWindows->Count(), 1);
    EXPECT_NE(App->DBWindows->Items(0)->DataItem(), nullptr);
    ASSERT_TRUE(App->Project->Save());
    const auto back = Sections(saved);
    for (const QString &name : stored.keys())
        EXPECT_EQ(back[name], stored[name]) << name.toStdString();
}

TEST_F(ProjectRoadTest, ALayerOfAMissingSourceShowsGreyedWithItsReasonAndIsDrawnOnceFoundAgain)
{
    // The project as the program writes it, and its first window's layers in their order; the program's window
    // is on the screen (the legend's tooltips show there).
    App->MainForm()->show();
    Open(Fx->ProjectFile());
    const QString saved = Dir.filePath(QStringLiteral("project/saved.xml"));
    ASSERT_TRUE(App->Project->SaveAs(saved));
    // Opened and saved once more, so that the panels have their places on the screen.
    Open(saved);
    ASSERT_TRUE(App->Project->Save());
    const auto stored = Sections(saved);
    const auto captions = [&] {
        QStringList list;
        for (TMapLegendItem_ *layer : Window(TProjectFixture::FirstWindowID)->Legend->Items)
            list << layer->Description;
        return list;
    };
    const QStringList order = captions();
    ASSERT_TRUE(App->CloseCurrentProject());

    // Opened while the shapefiles' folder is away.
    const QString aside = Dir.filePath(QStringLiteral("away"));
    ASSERT_TRUE(QDir().rename(Fx->ShapeFolder(), aside));
    const int before = Messages().size();
    Open(saved);
    TMapWindow_ *w = Window(TProjectFixture::FirstWindowID);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(captions(), order) << "every layer at its place";
    TMapLegendItem_ *areas = nullptr;
    for (TMapLegendItem_ *layer : w->Legend->Items)
        if (layer->Description == QLatin1String("areas"))
            areas = layer;
    ASSERT_NE(areas, nullptr);
    ASSERT_TRUE(areas->Unavailable());
    // The message pane names each window and its layer, besides the folder the data tree names.
    const QStringList named = Messages().mid(0, Messages().size() - before).filter(QStringLiteral("\"areas\""));
    EXPECT_EQ(named.size(), 2) << Messages().join('\n').toStdString();
    EXPECT_EQ(named.filter(QLatin1String(TProjectFixture::FirstCaption)).size(), 1) << named.join('\n').toStdString();

    // In the legend its line is grey and its tooltip names the missing folder.
    TUniTreeView *tree = w->Legend->Tree;
    ASSERT_NE(tree, nullptr);
    const auto darkest = [&](TMapLegendItem_ *Layer) {
        QRect r;
        const int line = tree->Root()->IndexOfVisible(Layer->Node);
        if (!tree->GetNodeRect(line, r, unpText))
            return -1;
        const QImage image = tree->viewport()->grab().toImage();
        int least = 255;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x < std::min(r.left() + 60, image.width()); ++x)
                least = std::min(least, qGray(image.pixel(x, y)));
        return least;
    };
    TMapLegendItem_ *roads = w->Legend->GetItemByIndex(order.indexOf(QStringLiteral("roads")));
    ASSERT_NE(roads, nullptr);
    EXPECT_LT(darkest(roads), 80) << "black text";
    EXPECT_GT(darkest(areas), 120) << "grey text";
    QRect r;
    ASSERT_TRUE(tree->GetNodeRect(tree->Root()->IndexOfVisible(areas->Node), r, unpText));
    const auto moveTo = [&](const QPoint &At) {
        QMouseEvent move(QEvent::MouseMove, At, tree->viewport()->mapToGlobal(At), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(tree->viewport(), &move);
    };
    moveTo(r.topLeft() + QPoint(10, r.height() / 2));    EXPECT_TRUE(tree->HintWindow()->isVisible());
    EXPECT_TRUE(tree->HintWindow()->Text().contains(Fx->ShapeFolder())) << tree->HintWindow()->Text().toStdString();
    moveTo(QPoint(r.left() + 10, r.bottom() + tree->ItemHeight() * 20));
    EXPECT_FALSE(tree->HintWindow()->isVisible());

    // Nothing of it is drawn.
    const QRectF area = TProjectFixture::AreaBox(0);
    WaitDrawn(w);
    EXPECT_NE(ColourAt(w, area.center().x(), area.center().y()), QColor(QRgb(0xFFC000C0)));

    // The folder is back and the user connects the grey source again: the layer comes back at its place with its
    // look and the map draws it.
    ASSERT_TRUE(QDir().rename(aside, Fx->ShapeFolder()));
    TDataItem_ *database = App->DataTree->FindByName(QString::fromLatin1(TProjectFixture::ShapeDatabase));
    ASSERT_NE(database, nullptr);
    App->DataTree->ToggleNodeConnection(database->Node, false);
    EXPECT_EQ(ConnectedEntries(), 4);
    EXPECT_EQ(captions(), order);
    for (TMapLegendItem_ *layer : w->Legend->Items)
        EXPECT_FALSE(layer->Unavailable()) << layer->Description.toStdString();
    WaitDrawn(w);
    const TColor purple = TProjectFixture::kAreaColor;
    EXPECT_EQ(ColourAt(w, area.center().x(), area.center().y()),
              QColor(int(purple & 0xFF), int((purple >> 8) & 0xFF), int((purple >> 16) & 0xFF)));
    // Saved now, the sections are those of the project as it was.
    ASSERT_TRUE(App->Project->Save());
    const auto back = Sections(saved);
    for (const QString &name : stored.keys())
        EXPECT_EQ(back[name].toStdString(), stored[name].toStdString()) << name.toStdString();
}

TEST_F(ProjectRoadTest, FortyProjectsWithAttributeWindowsOpenAndCloseInOneProgram)
{
    // Every window of a project goes when the project closes, not later: none is left to the end of the program.
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        Open(Fx->ProjectFile());
        ASSERT_EQ(App->DBWindows->Count(), 1);
        ASSERT_EQ(App->MapWindows->Count(), 2);
        const QPointer<QWidget> attributeForm = App->DBWindows->Items(0)->Form.data();
        const QPointer<QWidget> mapForm = App->MapWindows->Items(0)->Form.data();
        // The forms are gone when the close returns, before an idle pass could free them.
        ASSERT_TRUE(App->CloseCurrentProject());
        EXPECT_TRUE(attributeForm.isNull());
        EXPECT_TRUE(mapForm.isNull());
        EXPECT_EQ(App->DBWindows->Count(), 0);
        ASSERT_TRUE(OpenAsProgram(QString())); // the standard project in its place
    }
    // Only the standard project's own map window is left in the frame.
    EXPECT_EQ(App->MainForm()->MDIClient->subWindowList().size(), App->MapWindows->Count());
    App.reset(); // the application object ends before the main form, as at the program's end
}

TEST_F(ProjectRoadTest, ADamagedWindowSectionOpensTheWindowsItCan)
{
    QFile file(Fx->ProjectFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(file.readAll()));
    file.close();
    // The child window's element loses its view port's numbers and gains a foreign element.
    QDomElement windows = doc.documentElement().firstChildElement(QStringLiteral("MapWindows"));
    QDomElement child = windows.firstChildElement(QStringLiteral("MapWindow"));
    child.firstChildElement(QStringLiteral("ViewPort")).setAttribute(QStringLiteral("CoordSys"), QStringLiteral("x"));
    windows.insertBefore(doc.createElement(QStringLiteral("Garbage")), child);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(doc.toByteArray(1));
    file.close();

    Open(Fx->ProjectFile());
    // Both windows open; the damaged one keeps a view of its own, the other its stored view port.
    EXPECT_NE(Window(TProjectFixture::FirstWindowID), nullptr);
    EXPECT_EQ(App->MapWindows->Count(), 2);
    // The map the user sees (the scroll bars' strips left out) shows the stored view whole about its centre.
    {
        const std::unique_ptr<TViewPort_> seen(Window(TProjectFixture::FirstWindowID)->GetCurrentViewPort());
        ASSERT_TRUE(seen);
        const QRectF shown(seen->HMin, seen->VMin, seen->HSize, seen->VSize), stored = Fx->UnionExtent();
        EXPECT_LE(shown.left(), stored.left() + 1);
        EXPECT_GE(shown.right(), stored.right() - 1);
        EXPECT_LE(shown.top(), stored.top() + 1);
        EXPECT_GE(shown.bottom(), stored.bottom() - 1);
        EXPECT_TRUE(std::abs(shown.width() - stored.width()) <= 1 || std::abs(shown.height() - stored.height()) <= 1)
            << shown.width() << " x " << shown.height() << " for " << stored.width() << " x " << stored.height();
        EXPECT_NEAR(shown.center().x(), stored.center().x(), 1);
        EXPECT_NEAR(shown.center().y(), stored.center().y(), 1);
    }
    EXPECT_EQ(App->DataCollection()->count(), 4);
}

TEST_F(ProjectRoadTest, ASubcategorysShortcutStartsDrawingInTheEditedBlockAndTheObjectPathsNameTheTwins)
{
    Open(Fx->ProjectFile());
    TMapWindow_ *w = Window(TProjectFixture::FirstWindowID);
    ASSERT_NE(w, nullptr);
    w->SetActive();
    ASSERT_EQ(App->ActiveMapWindow(), w);
    TDataItem_ *block = App->DataTree->FindDatabaseByName(QString::fromLatin1(TProjectFixture::TextsDatabase));
    ASSERT_NE(block, nullptr);
    ASSERT_TRUE(block->Edit()) << "the native block becomes the edited database";

    // A line subcategory of table 5 on the key R.
    TCategories_ *categories = App->Project->Categories();
    TSubcategories_ *roads = categories->GetItem(categories->Add(QStringLiteral("Roads")));
    TSubcategory_ *track = roads->GetItem(roads->AddSubcategory(1, QStringLiteral("Track"), QStringLiteral("5")));
    track->Color = 0x00FF00;
    track->ShortCut = quint16(MakeShortCut(int('R'), Qt::NoModifier));
    QKeyEvent key(QEvent::KeyPress, Qt::Key_R, Qt::NoModifier);
    bool handled = false;
    App->ApplicationShortCut(key, handled);
    ASSERT_TRUE(handled);

    // The block has the new line table, edited and shown; the kernel runs the editing server's line mode with the
    // subcategory's colour as the default of lines.
    TDataItem_ *table = block->FindTableByName(QStringLiteral("L0005"));
    ASSERT_NE(table, nullptr) << Messages().join(QLatin1Char(10)).toStdString();
    EXPECT_EQ(App->DataTree->GetEditedTable(2), table);
    EXPECT_NE(w->Legend->ItemByData(table), nullptr);
    qint32 active = -1;
    QString mode;
    RecKernel->activeCommand(active);
    ASSERT_GE(active, 0);
    RecKernel->commandList()->getName(active, mode);
    EXPECT_EQ(mode, QStringLiteral("newLine"));
    EXPECT_EQ(App->Project->DefaultLine()->Color, 0x00FF00);

    // The objects the kernel and clients name are the twins of the window and of the edited block.
    EXPECT_EQ(App->GetObjectByName(QStringLiteral("mapWindows.activeMapWindow")).get(),
              static_cast<IUnknown *>(w->Twin.get()));
    EXPECT_EQ(App->GetObjectByName(QStringLiteral("dataTree.editedDatabase")).get(),
              static_cast<IUnknown *>(block->Automation.get()));
}

// ---------------------------------------------------------------------------------------------------------------
// Data in other systems than the windows'

namespace {

class ProjectSystemsTest : public ProjectRoadTest {
protected:
    bool OtherSystems() const override { return true; }

    static QColor Colour(unsigned c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

    // The colour the window shows at a point of S-JTSK (1001) whatever the window's system.
    QColor ColourAtSjtsk(TMapWindow_ *W, const QPointF &p)
    {
        double h = p.x(), v = p.y();
        if (W->CoordSys != 1001) {
            const auto t = App->Kernel()->csManager()->transformation(1001, W->CoordSys).AsUnknown()
                               .query<IMRPointTransformation>();
            if (!t || t->transform(h, v) != 0)
                return QColor();
        }
        return ColourAt(W, h, v);
    }

    qint32 Orientation(TMapWindow_ *W)
    {
        OleVariant ori;
        W->Ocx()->GetProperty(MIRDISPID_COORDORI, ori);
        return ori.AsInteger();
    }

    // Where the third window's three layers draw: the areas in EPSG:5514, the boxes in WGS 84 and the UTM raster.
    void ExpectTheThreeLayersInPlace(TMapWindow_ *W)
    {
        const QPointF parcel = TProjectFixture::AreaBox(1).center();
        EXPECT_EQ(ColourAtSjtsk(W, parcel), Colour(TProjectFixture::kParcelColor));
        EXPECT_EQ(ColourAtSjtsk(W, parcel + QPointF(0, TProjectFixture::kShift84)),
                  Colour(TProjectFixture::kParcel84Color));
        EXPECT_EQ(ColourAtSjtsk(W, TProjectFixture::UtmBox().center()), Colour(TProjectFixture::kUtmColor));
        // Between the boxes nothing is drawn.
        EXPECT_EQ(ColourAtSjtsk(W, parcel + QPointF(700, 0)), QColor(Qt::white));
    }
};

} // namespace

TEST_F(ProjectSystemsTest, DataOfOtherSystemsDrawWhereTheyLieInTheWindowsSystem)
{
    Open(Fx->ProjectFile());
    // The files' own systems: EPSG:5514 and WGS 84 by the table's ids, UTM zone 33N by an id derived from its code.
    const auto csOf = [&](const char *name) {
        TDataItem_ *item = App->DataTree->FindByName(QString::fromLatin1(name));
        const auto entry = item ? item->Entry.query<ITDataEntry>() : ComPtr<ITDataEntry>();
        return entry ? entry->csID() : 0;
    };
    EXPECT_EQ(csOf(TProjectFixture::ParcelsEntry), 1006);
    EXPECT_EQ(csOf(TProjectFixture::Parcels84Entry), 2001);
    EXPECT_EQ(csOf(TProjectFixture::UtmEntry), -32633);
    TMapWindow_ *w = Window(TProjectFixture::ThirdWindowID);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->Legend->Count(), 3);
    EXPECT_EQ(w->CoordSys, 1001);
    EXPECT_EQ(Orientation(w), 6);
    w->Refresh();
    WaitDrawn(w);
    ExpectTheThreeLayersInPlace(w);
    // Fit all takes the three into the window's system.
    w->FitAll();
    WaitDrawn(w);
    ExpectTheThreeLayersInPlace(w);
}

TEST_F(ProjectSystemsTest, SwitchingTheSystemKeepsNorthUpAlsoAfterSavingAndOpening)
{
    Open(Fx->ProjectFile());
    TMapWindow_ *w = Window(TProjectFixture::ThirdWindowID);
    ASSERT_NE(w, nullptr);
    const ComPtr<IMRCSManager> cs = App->Kernel()->csManager();
    const auto northWest = [&](TMapWindow_ *W) {
        // Pixel (0, 0) lies north-west of the last pixel: in WGS 84 a smaller longitude and a larger latitude.
        double v0, h0, v1, h1;
        W->Ocx()->PixelToMap(0, 0, v0, h0);
        const QRect client = Control(W)->rect();
        W->Ocx()->PixelToMap(client.width() - 1, client.height() - 1, v1, h1);
        return W->CoordSys == 2001 ? h0 < h1 && v0 > v1 : h0 > h1 && v0 < v1;
    };
    for (const qint32 code : {2001, 1001, 2001}) {
        w->SetCurrentCS(code);
        EXPECT_EQ(w->CoordSys, code);
        EXPECT_EQ(Orientation(w), cs->orientation(code)) << code;
        EXPECT_TRUE(northWest(w)) << code;
        // Degrees and metres do not give the same width for a scale: all three in view again.
        w->FitAll();
        WaitDrawn(w);
        ExpectTheThreeLayersInPlace(w);
    }
    // Saved in WGS 84 and opened again: the window reads its system with its orientation.
    const QString saved = Dir.filePath(QStringLiteral("project/systems.xml"));
    ASSERT_TRUE(App->Project->SaveAs(saved));
    Open(saved);
    w = Window(TProjectFixture::ThirdWindowID);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->CoordSys, 2001);
    EXPECT_EQ(Orientation(w), cs->orientation(2001));
    EXPECT_TRUE(northWest(w));
    w->FitAll();
    WaitDrawn(w);
    ExpectTheThreeLayersInPlace(w);
}

TEST_F(ProjectSystemsTest, AProjectSavedTwiceGivesTheSameBytesWithAttributesInTheirOrder)
{
    Open(Fx->ProjectFile());
    const QString first = Dir.filePath(QStringLiteral("project/one.xml"));
    const QString second = Dir.filePath(QStringLiteral("project/two.xml"));
    ASSERT_TRUE(App->Project->SaveAs(first));
    ASSERT_TRUE(App->Project->SaveAs(second));
    QFile a(first), b(second);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    const QByteArray one = a.readAll(), two = b.readAll();
    EXPECT_EQ(one, two);
    // The window's attributes in the order of its element, the data tree's entries in theirs.
    const QRegularExpression window(QStringLiteral("<MapWindow Caption=\"[^\"]*\" BcgColor=\"[^\"]*\" "
                                                   "RelScale=\"[^\"]*\" CoordSys=\"[^\"]*\" ID=\"[^\"]*\""));
    EXPECT_EQ(QString::fromUtf8(one).count(window), 3);
    const QRegularExpression entry(QStringLiteral("<Entry Kind=\"[^\"]*\" Name=\"[^\"]*\" Caption=\"[^\"]*\" "
                                                  "CsID="));
    EXPECT_GE(QString::fromUtf8(one).count(entry), 7);
}
TEST_F(ProjectSystemsTest, AWindowOfAnUnknownSystemKeepsItsIdDrawsItsDataAsTheyAreAndTheOthersLoad)
{
    // The middle of the three windows (the detail map, written second) names a system no one knows, in its own
    // element and in its view port.
    {
        QFile file(Fx->ProjectFile());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QDomDocument doc;
        ASSERT_TRUE(doc.setContent(file.readAll()));
        file.close();
        QDomElement middle = doc.documentElement().firstChildElement(QStringLiteral("MapWindows"))
                                 .firstChildElement(QStringLiteral("MapWindow")).nextSiblingElement();
        ASSERT_EQ(middle.attribute(QStringLiteral("ID")).toInt(), TProjectFixture::SecondWindowID);
        middle.setAttribute(QStringLiteral("CoordSys"), QStringLiteral("70000"));
        middle.firstChildElement(QStringLiteral("ViewPort"))
            .setAttribute(QStringLiteral("CoordSys"), QStringLiteral("70000"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(doc.toByteArray(1));
    }
    const auto storedSystems = [](const QString &Path) {
        QFile file(Path);
        file.open(QIODevice::ReadOnly);
        QDomDocument doc;
        doc.setContent(file.readAll());
        QStringList systems;
        const QDomNodeList windows = doc.elementsByTagName(QStringLiteral("MapWindow"));
        for (int i = 0; i < windows.count(); ++i) {
            const QDomElement w = windows.item(i).toElement();
            systems << w.attribute(QStringLiteral("ID")) + QLatin1Char(':') + w.attribute(QStringLiteral("CoordSys"))
                           + QLatin1Char('/')
                           + w.firstChildElement(QStringLiteral("ViewPort")).attribute(QStringLiteral("CoordSys"));
        }
        systems.sort();
        return systems;
    };
    const QStringList expected{QStringLiteral("131073:1001/1001"), QStringLiteral("131074:70000/70000"),
                               QStringLiteral("131075:1001/1001")};

    Open(Fx->ProjectFile());
    ASSERT_EQ(App->MapWindows->Count(), 3);
    TMapWindow_ *odd = Window(TProjectFixture::SecondWindowID);
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(odd->CoordSys, 70000);
    // Its layers are there, and the window after it in the file too.
    EXPECT_EQ(odd->Legend->Count(), 3);
    EXPECT_EQ(Window(TProjectFixture::FirstWindowID)->Legend->Count(), 4);
    // One message names the window and the system.
    const QStringList named = Messages().filter(QStringLiteral("70000"));
    ASSERT_EQ(named.size(), 1) << Messages().join('\n').toStdString();
    EXPECT_TRUE(named.first().contains(QLatin1String(TProjectFixture::SecondCaption))) << named.first().toStdString();
    // Its data are drawn as they are: the areas' numbers are the window's.
    for (int i = 0; i < App->MapWindows->Count(); ++i)
        WaitDrawn(App->MapWindows->Items(i));
    const QRectF area = TProjectFixture::AreaBox(0);
    ASSERT_EQ(odd->SetExtent(area.left() - 50, area.top() - 50, area.width() + 100, area.height() + 100), S_OK);
    odd->Refresh();
    WaitDrawn(odd);
    EXPECT_EQ(ColourAt(odd, area.center().x(), area.center().y()), Colour(TProjectFixture::kAreaColor));

    // Saved and opened again: three windows, the unknown id written back as it was.
    const QString saved = Dir.filePath(QStringLiteral("project/unknown.xml"));
    ASSERT_TRUE(App->Project->SaveAs(saved));
    EXPECT_EQ(storedSystems(saved), expected);
    Open(saved);
    ASSERT_EQ(App->MapWindows->Count(), 3);
    EXPECT_EQ(Window(TProjectFixture::SecondWindowID)->CoordSys, 70000);
    const QString again = Dir.filePath(QStringLiteral("project/unknown2.xml"));
    ASSERT_TRUE(App->Project->SaveAs(again));
    EXPECT_EQ(storedSystems(again), expected);
    EXPECT_EQ(Sections(again), Sections(saved));
}

TEST_F(ProjectRoadTest, TheAreasTakeTheirColourFromAnExpressionThroughATransferOfTheList)
{
    Open(Fx->ProjectFile());
    TMapWindow_ *w = ShownAndFitted();
    ASSERT_NE(w, nullptr);
    TDataItem_ *areas = App->DataTree->FindByName(QString::fromLatin1(TProjectFixture::AreasEntry));
    ASSERT_NE(areas, nullptr);
    TMapLegendItem_ *layer = w->Legend->ItemByData(areas);
    ASSERT_NE(layer, nullptr);
    const int transfer = App->ColorTransfers->IndexOfName(QStringLiteral("Areas"));
    ASSERT_GE(transfer, 0);
    const OleVariant table(QString::fromLatin1(TProjectFixture::ShapeDatabase) + QLatin1Char('.') +
                           QString::fromLatin1(TProjectFixture::AreasEntry));
    const QPointF first = TProjectFixture::AreaBox(0).center();
    const QColor stored = ColourAt(w, first.x(), first.y());
    const int expressions = App->Project->Expressions1()->Count();

    // Refused calls change nothing: an index beyond the list, an expression that does not parse.
    EXPECT_EQ(w->SetColorByExpressionForTable(table, QStringLiteral("@CNT * 64"), OleVariant(qint32(99))),
              E_INVALIDARG);
    EXPECT_EQ(w->SetColorByExpressionForTable(table, QStringLiteral("@CNT *"), OleVariant(qint32(transfer))),
              E_INVALIDARG);
    EXPECT_EQ(w->SetColorByExpressionForTable(table, QStringLiteral(">noSuchName<"), OleVariant(qint32(transfer))),
              E_INVALIDARG);
    EXPECT_EQ(layer->ViewEntry->getProperty(QStringLiteral("Value1")).AsString(), QStringLiteral("_COLOR"));
    EXPECT_EQ(App->Project->Expressions1()->Count(), expressions);
    w->Refresh();
    WaitDrawn(w);
    EXPECT_EQ(ColourAt(w, first.x(), first.y()), stored);

    // The list's table transfer with an expression: its values looked up in the transfer, which knows none of
    // them and gives its colour for other values (black).
    ASSERT_EQ(w->SetColorByExpressionForTable(table, QStringLiteral("@CNT * 64"), OleVariant(qint32(transfer))), S_OK);
    EXPECT_EQ(App->Project->Expressions1()->Count(), expressions + 1);
    EXPECT_EQ(layer->ViewEntry->getProperty(QStringLiteral("Mode1")).AsInteger(), smExpressionTransfer);
    w->Refresh();
    WaitDrawn(w);
    for (int i = 0; i < 3; ++i) {
        const QPointF centre = TProjectFixture::AreaBox(i).center();
        EXPECT_EQ(ColourAt(w, centre.x(), centre.y()), QColor(0, 0, 0)) << i;
    }
    // With the program's protected colour transfer the values are the colours.
    ASSERT_EQ(w->SetColorByExpressionForTable(table, QStringLiteral("@CNT * 64"),
                                              OleVariant(qint32(App->StdColorTransferIndex))),
              S_OK);
    EXPECT_EQ(layer->ViewEntry->getProperty(QStringLiteral("Mode1")).AsInteger(), smExpression);
    w->Refresh();
    WaitDrawn(w);
    for (int i = 0; i < 3; ++i) {
        const QPointF centre = TProjectFixture::AreaBox(i).center();
        EXPECT_EQ(ColourAt(w, centre.x(), centre.y()), QColor(64 * (i + 1), 0, 0)) << i;
    }
}

// A colour by expression through the list's transfer is saved (the legend and the expression list go through the
// project file's light writer) and opened again: the layer finds its expression by its ID and draws the same.
TEST_F(ProjectRoadTest, AColourByExpressionSavedAndOpenedAgainDrawsTheSame)
{
    Open(Fx->ProjectFile());
    TMapWindow_ *w = ShownAndFitted();
    ASSERT_NE(w, nullptr);
    const int transfer = App->ColorTransfers->IndexOfName(QStringLiteral("Areas"));
    ASSERT_GE(transfer, 0);
    const OleVariant table(QString::fromLatin1(TProjectFixture::ShapeDatabase) + QLatin1Char('.') +
                           QString::fromLatin1(TProjectFixture::AreasEntry));
    ASSERT_EQ(w->SetColorByExpressionForTable(table, QStringLiteral("@CNT * 64"), OleVariant(qint32(transfer))), S_OK);
    w->Refresh();
    WaitDrawn(w);
    QList<QColor> drawn;
    for (int i = 0; i < 3; ++i) {
        const QPointF centre = TProjectFixture::AreaBox(i).center();
        drawn << ColourAt(w, centre.x(), centre.y());
    }
    ASSERT_EQ(drawn[0], QColor(0, 0, 0)) << "the list's transfer knows none of the values";

    const QString saved = Dir.filePath(QStringLiteral("other/expressions.xml"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(saved).path()));
    ASSERT_TRUE(App->Project->SaveAs(saved));
    Open(saved);
    w = ShownAndFitted();
    ASSERT_NE(w, nullptr);
    TDataItem_ *areas = App->DataTree->FindByName(QString::fromLatin1(TProjectFixture::AreasEntry));
    ASSERT_NE(areas, nullptr);
    TMapLegendItem_ *layer = w->Legend->ItemByData(areas);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->ViewEntry->getProperty(QStringLiteral("Mode1")).AsInteger(), smExpressionTransfer);
    EXPECT_GE(App->Project->Expressions1()->IndexOfExpression(QStringLiteral("@CNT * 64")), 0);
    w->Refresh();
    WaitDrawn(w);
    for (int i = 0; i < 3; ++i) {
        const QPointF centre = TProjectFixture::AreaBox(i).center();
        EXPECT_EQ(ColourAt(w, centre.x(), centre.y()), drawn[i]) << i;
    }
}

TEST_F(ProjectRoadTest, TheKernelsServiceRequestsOpenTheirDialogsZoomAndRedrawTheOverview)
{
    Open(Fx->ProjectFile());
    TMapWindow_ *w = ShownAndFitted();
    ASSERT_NE(w, nullptr);
    w->SetActive();
    const auto service = [this](qint32 A2, const OleVariant &A3, const OleVariant &A4 = OleVariant()) {
        App->KernelEvent(OleVariant(qint32(0)), OleVariant(A2), A3, A4);
    };

    // The overview that lost its picture gets a new one: on the kernel's request and in the idle pass's walk.
    w->Preview->SetVisible(true);
    w->Preview->Invalidate();
    ASSERT_FALSE(w->Preview->IsValid());
    service(0, OleVariant(qint32(5)));
    EXPECT_TRUE(w->Preview->IsValid());
    w->Preview->Invalidate();
    App->MapWindows->UpdateInvalidPreviews();
    EXPECT_TRUE(w->Preview->IsValid());
    service(0, OleVariant(qint32(6))); // the view-port rectangle alone
    EXPECT_TRUE(w->Preview->IsValid());

    // Zoom to the layers selected in the legend: the roads' extent.
    TMapLegendItem_ *roads =
        w->Legend->ItemByData(App->DataTree->FindByName(QString::fromLatin1(TProjectFixture::RoadsEntry)));
    ASSERT_NE(roads, nullptr);
    w->Legend->SetSelected(roads);
    service(0, OleVariant(qint32(4)));
    WaitDrawn(w);
    EXPECT_LT(Extent(w).width(), Fx->UnionExtent().width() * 1.5);
    EXPECT_NEAR(Extent(w).center().x(), TProjectFixture::RoadsExtent().center().x(), 200);

    // The data manager dialog, and the information dialog of a table by its id.
    TDataItem_ *areas = App->DataTree->FindByName(QString::fromLatin1(TProjectFixture::AreasEntry));
    ASSERT_NE(areas, nullptr);
    const qint32 id = areas->Entry.query<ITSimpleFeatureTable>()->tableID();
    {
        ModalScript script([](QDialog &form) { form.reject(); });
        script.form([](QDialog &form) { form.reject(); });
        service(0, OleVariant(qint32(3)));
        service(6, OleVariant(id));
        EXPECT_EQ(script.formsShown(), (QStringList{QStringLiteral("DataMgrF"), QStringLiteral("DataItemInfoF")}));
    }
    // A table id of no table opens nothing.
    ModalScript none;
    service(6, OleVariant(qint32(-77)));
    EXPECT_TRUE(none.formsShown().isEmpty());
}

} // namespace
