// The program's start on a layout store damaged by hand or by another version: a floating panel and a floating
// toolbar stored by a good run, then the store's values made huge, text, off every screen or negative. The start
// reads no more than the values there are, and every panel and toolbar it shows lies on a screen (a floating one) or
// in the main window (a docked one), which is no larger than after a good store.
#include "StartedAppTest.h"

#include "foundation/uDockObjects.h"
#include "foundation/uTemplates.h"
#include "foundation/uToolBars.h"
#include "platform/uPlatformLog.h"
#include "platform/uRegistry.h"
#include "sample/ProjectFixture.h"

#include <QDockWidget>
#include <QGuiApplication>
#include <QScreen>
#include <QToolBar>
#include <QWindow>
#include <functional>

namespace {

class DamagedLayoutStoreTest : public StartedAppTest {
protected:
    QStringList Logged;

    void TearDown() override
    {
        SetPlatformLogSink(nullptr);
        StartedAppTest::TearDown();
    }

    // Starts the program with the main window shown at its default size, as a first start without a window manager
    // shows it.
    void StartShown(const QString &Arguments = QStringLiteral("_newProject"))
    {
        Main->resize(1028, 837);
        Main->show();
        StartApp(LogArgument() + Arguments);
        QCoreApplication::processEvents();
    }
    // Ends the program as the user does (its layout stored) and starts it again.
    void RestartShown(const QString &Arguments = QStringLiteral("_newProject"))
    {
        App->CloseMode = 65535; // no question about a new project's changes
        ASSERT_TRUE(Main->close());
        App.reset();
        delete Splash.data();
        Main = std::make_unique<TMainF>();
        RecKernel = new TRecordingKernel;
        OverrideKernel();
        StartShown(Arguments);
    }
    // Restarts without storing anything (the store was written by hand meanwhile).
    void RestartOnStore(const QString &Arguments = QStringLiteral("_newProject"))
    {
        App->CloseMode = 1; // the close is refused: nothing is stored
        App.reset();
        delete Splash.data();
        Main = std::make_unique<TMainF>();
        RecKernel = new TRecordingKernel;
        OverrideKernel();
        StartShown(Arguments);
    }

    QToolBar *FirstToolbar() const
    {
        for (int i = 0; i < App->ToolBars->Count(); ++i)
            if (QToolBar *bar = App->ToolBars->GetItem(i)->Toolbar)
                if (!bar->actions().isEmpty())
                    return bar;
        return nullptr;
    }

    // The message panel and the first toolbar floating at places of their own.
    void FloatPanelAndToolbar(const QPoint &PanelAt, const QPoint &ToolbarAt)
    {
        QDockWidget *messages = Main->tbMessageList;
        App->DockManager->OpenPanel(messages);
        if (TDockPanel_ *panel = App->DockManager->Panels->FindByControl(messages); panel && panel->Tab)
            panel->Tab->RemovePanel(panel);
        messages->setFloating(true);
        messages->setGeometry(QRect(PanelAt, QSize(300, 160)));
        messages->show();
        QToolBar *bar = FirstToolbar();
        ASSERT_NE(bar, nullptr);
        TToolBarItem *item = App->ToolBars->GetItem(App->ToolBars->IndexOfToolbar(bar));
        item->MakeFloating();
        item->FloatLeft = ToolbarAt.x();
        item->FloatTop = ToolbarAt.y();
        item->SetVisible(true);
        App->ToolBars->ApplyLayout();
        QCoreApplication::processEvents();
    }

    // Every value below a key of the store, changed by Change (the key open at the value).
    // Every value of the panels' and the toolbars' stores.
    static void ForEachLayoutValue(const std::function<void(TRegistry &, const QString &)> &Change)
    {
        for (const QString &key : {DOCKS_KEY, TOOLBARS_KEY})
            ForEachValue(key, Change);
    }

    static void ForEachValue(const QString &Key, const std::function<void(TRegistry &, const QString &)> &Change)
    {
        QStringList keys;
        {
            TRegistry reg;
            if (!reg.OpenKey(Key, false))
                return;
            for (const QString &name : reg.GetValueNames())
                Change(reg, name);
            keys = reg.GetKeyNames();
        }
        for (const QString &sub : keys)
            ForEachValue(Key + QLatin1Char('\\') + sub, Change);
    }

    // What the user sees: every shown panel and toolbar on a screen or in the main window.
    void ExpectEverythingOnScreen(const QSize &GoodSize)
    {
        const auto onScreen = [](const QRect &r) {
            for (QScreen *screen : QGuiApplication::screens())
                if (screen->availableGeometry().contains(r))
                    return true;
            return false;
        };
        const QRect inMain = Main->rect();
        for (QDockWidget *dock : Main->findChildren<QDockWidget *>()) {
            if (dock->isHidden() || !dock->parentWidget())
                continue;
            if (dock->isFloating()) {
                EXPECT_TRUE(onScreen(dock->frameGeometry()))
                    << dock->objectName().toStdString() << " at " << dock->x() << "," << dock->y() << " "
                    << dock->width() << " x " << dock->height();
            } else if (dock->isVisible()) {
                EXPECT_TRUE(inMain.contains(dock->geometry())) << dock->objectName().toStdString();
            }
            EXPECT_GE(dock->width(), 30) << dock->objectName().toStdString();
            EXPECT_GE(dock->height(), 20) << dock->objectName().toStdString();
        }
        for (int i = 0; i < App->ToolBars->Count(); ++i) {
            QToolBar *bar = App->ToolBars->GetItem(i)->Toolbar;
            if (bar && bar->isWindow() && !bar->isHidden()) {
                EXPECT_TRUE(onScreen(bar->frameGeometry()))
                    << bar->objectName().toStdString() << " at " << bar->x() << "," << bar->y() << " "
                    << bar->width() << " x " << bar->height();
            }
        }
        EXPECT_LE(Main->width(), GoodSize.width());
        EXPECT_LE(Main->height(), GoodSize.height());
    }
};

TEST_F(DamagedLayoutStoreTest, EveryPanelAndToolbarIsOnTheScreenWhateverTheStoreHolds)
{
    struct TCase {
        const char *Name;
        std::function<void()> Damage;
        bool OneLogLine; // values that are no numbers: named in one line of the dock manager
    };
    const auto isPlace = [](const QString &name) {
        return name == QLatin1String("Left") || name == QLatin1String("Top") || name == QLatin1String("FloatLeft")
               || name == QLatin1String("FloatTop");
    };
    const auto isSize = [](const QString &name) {
        return name.endsWith(QLatin1String("Width")) || name.endsWith(QLatin1String("Height"));
    };
    const QList<TCase> cases{
        {"a huge group count",
         [] {
             TRegistry reg;
             ASSERT_TRUE(reg.OpenKey(DOCKS_KEY + QStringLiteral("\\Tabs"), true));
             reg.WriteInteger(QStringLiteral("Count"), 0x7fffffff);
         },
         false},
        {"text where numbers belong",
         [] {
             ForEachLayoutValue([](TRegistry &reg, const QString &name) {
                 if (reg.GetDataType(name) == TRegDataType::rdInteger)
                     reg.WriteString(name, QStringLiteral("twelve"));
             });
         },
         true},
        {"places on a monitor that is gone",
         [&] {
             ForEachLayoutValue([&](TRegistry &reg, const QString &name) {
                 if (isPlace(name))
                     reg.WriteInteger(name, 30000);
             });
         },
         false},
        {"huge negative places and sizes",
         [&] {
             ForEachLayoutValue([&](TRegistry &reg, const QString &name) {
                 if (isPlace(name))
                     reg.WriteInteger(name, -2000000000);
                 else if (isSize(name))
                     reg.WriteInteger(name, -7);
             });
         },
         false},
        {"huge sizes",
         [&] {
             ForEachLayoutValue([&](TRegistry &reg, const QString &name) {
                 if (isSize(name))
                     reg.WriteInteger(name, 0x7fffffff);
             });
         },
         false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TRegistry().DeleteKey(DOCKS_KEY);
        TRegistry().DeleteKey(TOOLBARS_KEY);
        // A good store: a floating panel and a floating toolbar, kept over a restart.
        StartShown();
        FloatPanelAndToolbar(QPoint(120, 140), QPoint(300, 420));
        RestartShown();
        const QSize good = Main->size();
        ExpectEverythingOnScreen(good);
        // The store damaged, the program started on it.
        c.Damage();
        Logged.clear();
        SetPlatformLogSink([this](int, const QString &source, const QString &text) {
            if (source == QLatin1String("DockManager"))
                Logged << text;
        });
        RestartOnStore();
        SetPlatformLogSink(nullptr);
        ExpectEverythingOnScreen(good);
        if (c.OneLogLine) {
            EXPECT_EQ(Logged.size(), 1) << Logged.join(QLatin1Char('\n')).toStdString();
        }
        App->CloseMode = 1;
        App.reset();
        delete Splash.data();
        Main = std::make_unique<TMainF>();
        RecKernel = new TRecordingKernel;
        OverrideKernel();
    }
}

// A floating panel and a floating toolbar come back at their places, above the main window, however the program is
// started: with a new project, with the default template, with a project file on its command line; each start's end
// keeps what the next one finds.
TEST_F(DamagedLayoutStoreTest, FloatingPanelAndToolbarAreKeptOverRestartsHoweverTheProgramStarts)
{
    TProjectFixture project(Dir.filePath(QStringLiteral("project")));
    project.Build();
    const QPoint panelAt(140, 90), toolbarAt(320, 410);
    StartShown();
    FloatPanelAndToolbar(panelAt, toolbarAt);
    const QString toolbarName = FirstToolbar()->objectName();
    // The places as the windows give them (their frames' corners).
    const QPoint panelPlace = Main->tbMessageList->pos(), toolbarPlace = FirstToolbar()->pos();
    // The default template is the project: a start with nothing makes a new project of it.
    ASSERT_GE(App->Templates->AddTemplate(project.ProjectFile(), true), 0);
    const auto check = [&](const char *How) {
        SCOPED_TRACE(How);
        QDockWidget *messages = Main->tbMessageList;
        EXPECT_TRUE(messages->isFloating());
        EXPECT_FALSE(messages->isHidden());
        EXPECT_EQ(messages->pos(), panelPlace);
        QToolBar *bar = Main->findChild<QToolBar *>(toolbarName);
        ASSERT_NE(bar, nullptr);
        EXPECT_TRUE(bar->isWindow());
        EXPECT_FALSE(bar->isHidden());
        EXPECT_EQ(bar->pos(), toolbarPlace);
        // Tool windows of the main window: above it under every window manager.
        for (QWidget *floating : {static_cast<QWidget *>(messages), static_cast<QWidget *>(bar)}) {
            ASSERT_NE(floating->windowHandle(), nullptr);
            EXPECT_EQ(floating->windowHandle()->transientParent(), Main->windowHandle())
                << floating->objectName().toStdString();
        }
    };
    RestartShown(QStringLiteral("_newProject"));
    check("a new project");
    RestartShown(QString());
    check("the default template");
    ASSERT_TRUE(App->Project);
    EXPECT_NE(App->Project->FileName, project.ProjectFile()); // a new project made of the template
    RestartShown(QLatin1Char('"') + project.ProjectFile() + QLatin1Char('"'));
    ASSERT_TRUE(App->Project);
    EXPECT_EQ(App->Project->FileName, project.ProjectFile());
    check("a project file");
    RestartShown(QLatin1Char('"') + project.ProjectFile() + QLatin1Char('"'));
    check("a project file again");
    RestartShown(QStringLiteral("_newProject"));
    check("a new project after a project file");
}

} // namespace
