// The project file's map windows with the started application: opening a project creates its windows, saving
// writes them, and the next project never sees the windows of the one before.
#include "StartedAppTest.h"

#include "foundation/uMessagesList.h"
#include "mapwindows/uMapWindow.h"
#include "mapwindows/uMapWindows.h"
#include "project/uViewPorts.h"
#include "project/uMRProject.h"
#include "support/ModalScript.h"

#include "app/fMain.h"

#include <algorithm>
#include <QCoreApplication>
#include <QMdiArea>

#include <QDomDocument>
#include <QFile>
#include <QXmlStreamReader>

namespace {

class MapWindowsProjectTest : public StartedAppTest {
protected:
    // A project file saved by the program, its "MapWindows" section replaced by windows of these identifiers
    // (captioned "W<id>").
    QString ProjectWith(const QString &Name, const QList<qint32> &IDs, qint32 ActiveID = 0)
    {
        const QString path = Dir.filePath(Name);
        EXPECT_TRUE(App->Project->SaveAs(path));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        QDomDocument doc;
        EXPECT_TRUE(doc.setContent(file.readAll()));
        file.close();
        QDomElement root = doc.documentElement();
        QDomElement old = root.firstChildElement(QStringLiteral("MapWindows"));
        QDomElement section = doc.createElement(QStringLiteral("MapWindows"));
        for (qint32 id : IDs) {
            QDomElement w = doc.createElement(QStringLiteral("MapWindow"));
            w.setAttribute(QStringLiteral("ID"), QString::number(id));
            w.setAttribute(QStringLiteral("Caption"), QStringLiteral("W%1").arg(id));
            w.setAttribute(QStringLiteral("Active"), id == ActiveID ? 1 : 0);
            section.appendChild(w);
        }
        if (old.isNull())
            root.appendChild(section);
        else
            root.replaceChild(section, old);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(doc.toByteArray(1));
        return path;
    }

    // Opens the file as the program does: a posted request that the idle pass completes (reopening the open file
    // is confirmed).
    void Open(const QString &Path)
    {
        ASSERT_TRUE(OpenAsProgram(Path));
        ASSERT_EQ(App->Project->FileName, Path);
    }

    // The identifiers and captions of the listed windows, in collection order.
    QStringList Windows() const
    {
        QStringList list;
        for (int i = 0; i < App->MapWindows->Count(); ++i)
            list << QStringLiteral("%1 %2").arg(App->MapWindows->Items(i)->ID).arg(App->MapWindows->Items(i)->GetCaption());
        return list;
    }

    // The "MapWindow" elements of a saved file, in file order, as "ID Caption".
    static QStringList SavedWindows(const QString &Path)
    {
        QFile file(Path);
        file.open(QIODevice::ReadOnly);
        QDomDocument doc;
        doc.setContent(file.readAll());
        QStringList list;
        const QDomNodeList sections = doc.elementsByTagName(QStringLiteral("MapWindows"));
        for (int s = 0; s < sections.count(); ++s)
            for (QDomElement w = sections.item(s).firstChildElement(QStringLiteral("MapWindow")); !w.isNull();
                 w = w.nextSiblingElement(QStringLiteral("MapWindow")))
                list << w.attribute(QStringLiteral("ID")) + QLatin1Char(' ') + w.attribute(QStringLiteral("Caption"));
        return list;
    }
};

// Refuses every window's close (a command that keeps its window).
class TRefusingListener : public TComObject, public IMRKernelListener {
public:
    void windowNotification(qint32 Code, QList<OleVariant> &Args) override
    {
        if (Code == MRNOTIFY_CLOSEQUERY && Args.size() > 1)
            Args[1] = OleVariant(qint32(0));
    }
};

TEST_F(MapWindowsProjectTest, ProjectOpensSavesAndReplacesItsWindows)
{
    StartApp(LogArgument() + QStringLiteral("_newProject"));
    ASSERT_NE(App->Project, nullptr);
    App->MapWindows->Add(0); // a window of the standard project, gone once another project opens
    const QString first = ProjectWith(QStringLiteral("first.xml"), {131077, 131073}, 131077);
    const QString second = ProjectWith(QStringLiteral("second.xml"), {131074});

    // The windows are created in file order; the active one of the file is active after the load.
    Open(first);
    EXPECT_EQ(Windows(), (QStringList{QStringLiteral("131077 W131077"), QStringLiteral("131073 W131073")}));
    ASSERT_NE(App->ActiveMapWindow(), nullptr);
    EXPECT_EQ(App->ActiveMapWindow()->ID, 131077);
    // Saving writes them last first, so the file opened again gives the same windows in the reverse order.
    ASSERT_TRUE(App->Project->Save());
    EXPECT_EQ(SavedWindows(first), (QStringList{QStringLiteral("131073 W131073"), QStringLiteral("131077 W131077")}));
    Open(first);
    EXPECT_EQ(Windows(), (QStringList{QStringLiteral("131073 W131073"), QStringLiteral("131077 W131077")}));

    // Another project: only its windows, also when the kernel refuses the old windows' close; the numbering starts
    // afresh.
    ComPtr<TRefusingListener> refuse(new TRefusingListener);
    const quint32 cookie = RecKernel->addListener(refuse.get());
    Open(second);
    RecKernel->removeListener(cookie);
    EXPECT_EQ(Windows(), QStringList{QStringLiteral("131074 W131074")});
    EXPECT_EQ(App->MapWindows->NextWindowNumber(), 0x20001);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(App->MapWindows->Count(), 1);

    // Closing the project leaves no window listed, in the collection or in the application's window list.
    ASSERT_TRUE(App->CloseCurrentProject());
    EXPECT_EQ(App->MapWindows->Count(), 0);
    for (int i = 0; i < App->Windows->Count(); ++i)
        EXPECT_FALSE(App->Windows->GetName(i).startsWith(QStringLiteral("W13107"))) << App->Windows->GetName(i).toStdString();
}

// A window the file places wider and taller than the main window's workspace is made smaller to fit it; the view
// the file stored then shows whole, at the scale the same file shows once saved from there and opened again.
TEST_F(MapWindowsProjectTest, AWindowMadeSmallerForTheWorkspaceShowsItsStoredViewWhole)
{
    StartApp(LogArgument() + QStringLiteral("_newProject"));
    ASSERT_NE(App->Project, nullptr);
    Main->show();
    Main->resize(900, 700);
    QCoreApplication::processEvents();
    const QSize room = Main->MDIClient->viewport()->size();
    ASSERT_GT(room.width(), 300);
    const QString path = ProjectWith(QStringLiteral("wide.xml"), {131073}, 131073);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QDomDocument doc;
        ASSERT_TRUE(doc.setContent(file.readAll()));
        file.close();
        QDomElement w = doc.elementsByTagName(QStringLiteral("MapWindow")).item(0).toElement();
        QDomElement pos = doc.createElement(QStringLiteral("Position"));
        pos.setAttribute(QStringLiteral("Left"), 0);
        pos.setAttribute(QStringLiteral("Top"), 0);
        pos.setAttribute(QStringLiteral("Width"), room.width() + 150);
        pos.setAttribute(QStringLiteral("Height"), room.height() + 100);
        w.appendChild(pos);
        QDomElement vp = doc.createElement(QStringLiteral("ViewPort"));
        vp.setAttribute(QStringLiteral("VMin"), 1100000);
        vp.setAttribute(QStringLiteral("HMin"), 600000);
        vp.setAttribute(QStringLiteral("VSize"), 1400);
        vp.setAttribute(QStringLiteral("HSize"), 5000);
        vp.setAttribute(QStringLiteral("CoordSys"), 1001);
        w.appendChild(vp);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(doc.toByteArray(1));
    }
    const auto shown = [this] {
        TMapWindow_ *w = App->ActiveMapWindow();
        EXPECT_NE(w, nullptr);
        return std::unique_ptr<TViewPort_>(w ? w->GetCurrentViewPort() : nullptr);
    };
    Open(path);
    TMapWindow_ *window = App->ActiveMapWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_LE(window->Frame()->width(), room.width());
    EXPECT_LE(window->Frame()->height(), room.height());
    const std::unique_ptr<TViewPort_> first = shown();
    ASSERT_TRUE(first);
    // All of the stored extent shows (the window's own aspect adds to one side).
    EXPECT_LE(first->HMin, 600000 + 1e-6);
    EXPECT_LE(first->VMin, 1100000 + 1e-6);
    EXPECT_GE(first->HMin + first->HSize, 605000 - 1e-6);
    EXPECT_GE(first->VMin + first->VSize, 1101400 - 1e-6);
    // The stored view is still the one the file gets.
    const QString saved = Dir.filePath(QStringLiteral("wide-saved.xml"));
    ASSERT_TRUE(App->Project->SaveAs(saved));
    Open(saved);
    const std::unique_ptr<TViewPort_> again = shown();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->Scale, first->Scale);
    EXPECT_NEAR(again->HSize, first->HSize, first->HSize * 1e-9);
}

// A maximised window read while the main window is still small (a file named on the command line is read before the
// window system has given the main window its size) shows its stored scale and centre once it has its final size,
// as the same file read into the grown main window does. A view changed afterwards keeps its scale at a resize.
TEST_F(MapWindowsProjectTest, AMaximisedWindowReadBeforeTheMainWindowGrewShowsItsStoredScale)
{
    StartApp(LogArgument() + QStringLiteral("_newProject"));
    ASSERT_NE(App->Project, nullptr);
    Main->show();
    Main->resize(1200, 900);
    QCoreApplication::processEvents();
    const QString path = ProjectWith(QStringLiteral("max.xml"), {131073}, 131073);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QDomDocument doc;
        ASSERT_TRUE(doc.setContent(file.readAll()));
        file.close();
        QDomElement w = doc.elementsByTagName(QStringLiteral("MapWindow")).item(0).toElement();
        QDomElement pos = doc.createElement(QStringLiteral("Position"));
        for (const char *name : {"Left", "Top", "Minimize"})
            pos.setAttribute(QLatin1String(name), 0);
        pos.setAttribute(QStringLiteral("Width"), 400);
        pos.setAttribute(QStringLiteral("Height"), 300);
        pos.setAttribute(QStringLiteral("Maximize"), 1);
        w.appendChild(pos);
        QDomElement vp = doc.createElement(QStringLiteral("ViewPort"));
        vp.setAttribute(QStringLiteral("VMin"), 1100000);
        vp.setAttribute(QStringLiteral("HMin"), 600000);
        vp.setAttribute(QStringLiteral("VSize"), 3000);
        vp.setAttribute(QStringLiteral("HSize"), 4000);
        vp.setAttribute(QStringLiteral("CoordSys"), 1001);
        w.appendChild(vp);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(doc.toByteArray(1));
    }
    // The stored extent fills the window on one side (the window's aspect adds to the other), about its centre.
    const auto expectStoredView = [this] {
        TMapWindow_ *w = App->ActiveMapWindow();
        ASSERT_NE(w, nullptr);
        const std::unique_ptr<TViewPort_> shown(w->GetCurrentViewPort());
        ASSERT_TRUE(shown);
        EXPECT_NEAR(std::min(shown->HSize / 4000, shown->VSize / 3000), 1.0, 0.01)
            << shown->HSize << " x " << shown->VSize;
        EXPECT_NEAR(shown->HMin + shown->HSize / 2, 602000, 40);
        EXPECT_NEAR(shown->VMin + shown->VSize / 2, 1101500, 30);
    };
    // Read into the grown main window.
    Open(path);
    QCoreApplication::processEvents();
    expectStoredView();

    // Read while the main window is small, which then grows.
    Main->resize(500, 400);
    QCoreApplication::processEvents();
    Open(path);
    Main->resize(1200, 900);
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    expectStoredView();

    // Zoomed by a client: the next resize keeps that scale, as every resize does.
    TMapWindow_ *window = App->ActiveMapWindow();
    ASSERT_EQ(window->SetExtent(600000, 1100000, 1000, 1000), S_OK);
    EXPECT_FALSE(window->StoredViewPending());
    const double scale = window->Scale();
    Main->resize(800, 600);
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    EXPECT_NEAR(window->Scale() / scale, 1.0, 0.01);
}

// The "ViewPort" element of the first map window of a file: its attributes in the file's order, and its text.
struct TStoredViewElement {
    QList<std::pair<QString, QString>> Attributes;
    QByteArray Text;
};
TStoredViewElement FirstWindowView(const QString &Path)
{
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    TStoredViewElement found;
    QXmlStreamReader xml(bytes);
    bool inWindow = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("MapWindow"))
            inWindow = true;
        if (inWindow && xml.isStartElement() && xml.name() == QLatin1String("ViewPort")) {
            for (const QXmlStreamAttribute &a : xml.attributes())
                found.Attributes.append({a.name().toString(), a.value().toString()});
            const qsizetype start = bytes.lastIndexOf('<', xml.characterOffset() - 1);
            const qsizetype end = bytes.indexOf('>', start);
            found.Text = bytes.mid(start, end - start + 1);
            return found;
        }
    }
    return found;
}

// A window whose stored view cannot be read (a coordinate system that is no number) keeps its "ViewPort" element as
// the file held it: written back with the same attributes and values, the same text at every later save,
// named once in the message pane; once the window shows another view, that view is written.
TEST_F(MapWindowsProjectTest, AWindowsUnreadableViewIsKeptWrittenBackAndNamedOnce)
{
    StartApp(LogArgument() + QStringLiteral("_newProject"));
    ASSERT_NE(App->Project, nullptr);
    const QString path = ProjectWith(QStringLiteral("unread.xml"), {131073}, 131073);
    const QList<std::pair<QString, QString>> stored = {{QStringLiteral("VMin"), QStringLiteral("1100000")},
                                                       {QStringLiteral("HMin"), QStringLiteral("600000")},
                                                       {QStringLiteral("VSize"), QStringLiteral("3000")},
                                                       {QStringLiteral("HSize"), QStringLiteral("4000")},
                                                       {QStringLiteral("CoordSys"), QStringLiteral("S-JTSK & <5514>")},
                                                       {QStringLiteral("Turn"), QStringLiteral("later")}};
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QByteArray bytes = file.readAll();
        file.close();
        // Written by hand, so that the attributes stand in this order.
        QByteArray view = "<ViewPort";
        for (const auto &[name, value] : stored)
            view += ' ' + name.toUtf8() + "=\"" + value.toHtmlEscaped().toUtf8() + '"';
        view += "/>";
        const qsizetype at = bytes.indexOf("<MapWindow ");
        ASSERT_GE(at, 0);
        const qsizetype close = bytes.indexOf("/>", at);
        ASSERT_GT(close, at);
        bytes.replace(close, 2, ">" + view + "</MapWindow>");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    ASSERT_EQ(FirstWindowView(path).Attributes, stored);
    const int before = App->MessageList->Count();
    Open(path);
    ASSERT_EQ(App->MapWindows->Count(), 1);
    QStringList named;
    for (int i = before; i < App->MessageList->Count(); ++i)
        if (App->MessageList->GetItem(i)->Text.contains(QStringLiteral("stored view cannot be read")))
            named << App->MessageList->GetItem(i)->Text;
    ASSERT_EQ(named.size(), 1) << named.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(named.first().startsWith(QStringLiteral("W131073: "))) << named.first().toStdString();

    const int afterOpen = App->MessageList->Count();
    App->Project->SetChanged(true);
    ASSERT_TRUE(App->Project->Save());
    // The same attributes and values (the writer may order them its own way), the same text at the next save.
    const auto sorted = [](QList<std::pair<QString, QString>> Attributes) {
        std::sort(Attributes.begin(), Attributes.end());
        return Attributes;
    };
    const TStoredViewElement first = FirstWindowView(path);
    EXPECT_EQ(sorted(first.Attributes), sorted(stored)) << first.Text.toStdString();
    App->Project->SetChanged(true);
    ASSERT_TRUE(App->Project->Save());
    EXPECT_EQ(FirstWindowView(path).Text, first.Text);
    EXPECT_EQ(App->MessageList->Count(), afterOpen);

    // Shown elsewhere: the window's own view from then on.
    ASSERT_EQ(App->MapWindows->Items(0)->SetExtent(600000, 1100000, 1000, 1000), S_OK);
    ASSERT_TRUE(App->Project->Save());
    const TStoredViewElement shown = FirstWindowView(path);
    ASSERT_EQ(shown.Attributes.size(), 5) << shown.Text.toStdString();
    EXPECT_EQ(shown.Attributes.at(4).first, QStringLiteral("CoordSys"));
    EXPECT_NE(shown.Attributes.at(4).second, stored.at(4).second);
}

} // namespace
