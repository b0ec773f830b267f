#include "outside/uSubstPathManager.h"
#include "platform/uRegistry.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {
ComPtr<TSubstPathManager> Manager()
{
    ComPtr<TSubstPathManager> m(new TSubstPathManager);
    m->registerPath(QStringLiteral("_ExeFolder"), QStringLiteral("/opt/mirel"));
    m->registerPath(QStringLiteral("_ProjectFolder"), QStringLiteral("/home/u/maps/"));
    m->registerPath(QStringLiteral("Data"), QStringLiteral("/home/u/maps/data"));
    return m;
}
} // namespace

TEST(SubstPaths, SubstituteAndExpand)
{
    ComPtr<TSubstPathManager> m = Manager();
    struct TCase {
        const char *Path;
        const char *Stored;
    } cases[] = {
        {"/opt/mirel/symbols/std.sli", "%_ExeFolder%/symbols/std.sli"},
        {"/home/u/maps/data/roads.shp", "%Data%/roads.shp"},                // the longest folder wins
        {"\\home\\u\\maps\\plan.xml", "%_ProjectFolder%/plan.xml"},         // '\' read as a separator
        {"/home/u/maps", "%_ProjectFolder%"},
        {"/home/u/mapsX/plan.xml", "/home/u/mapsX/plan.xml"},               // only whole folder names
        {"/elsewhere/a.xml", "/elsewhere/a.xml"},
        {"", ""},
    };
    for (const TCase &c : cases) {
        EXPECT_EQ(m->substitutePath(QString::fromUtf8(c.Path)), QString::fromUtf8(c.Stored)) << c.Path;
        EXPECT_EQ(m->expandPath(QString::fromUtf8(c.Stored)), QString(QString::fromUtf8(c.Path)).replace('\\', '/'))
            << c.Stored;
    }
    EXPECT_EQ(m->expandPath(QStringLiteral("%data%\\roads.shp")), QStringLiteral("/home/u/maps/data/roads.shp"));
    EXPECT_EQ(m->expandPath(QStringLiteral("%Unknown%/x")), QStringLiteral("%Unknown%/x"));
    EXPECT_EQ(m->expandPath(QStringLiteral("STDLIB")), QStringLiteral("STDLIB"));
    // A name without a folder cannot expand.
    m->registerPath(QStringLiteral("_WorkingDirectory"), QString());
    EXPECT_EQ(m->expandPath(QStringLiteral("%_WorkingDirectory%/a")), QStringLiteral("%_WorkingDirectory%/a"));
    // Preferring the project folder.
    m->setFlags(SUBSTPATH_FLAG_PREFERPROJECTFOLDER);
    EXPECT_EQ(m->substitutePath(QStringLiteral("/home/u/maps/data/roads.shp")),
              QStringLiteral("%_ProjectFolder%/data/roads.shp"));
}

TEST(SubstPaths, AHeldBackNameIsPassedOverUntilItIsLetGo)
{
    ComPtr<TSubstPathManager> m = Manager();
    const QString path = QStringLiteral("/home/u/maps/data/roads.shp");
    {
        const TSubstNameHoldBack outer(m.get(), QStringLiteral("DATA")); // names compare without regard to case
        EXPECT_EQ(m->substitutePath(path), QStringLiteral("%_ProjectFolder%/data/roads.shp"));
        EXPECT_EQ(m->expandPath(QStringLiteral("%Data%/roads.shp")), path) << "expansion still knows it";
        {
            const TSubstNameHoldBack inner(m.get(), QStringLiteral("Data"));
            EXPECT_EQ(m->substitutePath(path), QStringLiteral("%_ProjectFolder%/data/roads.shp"));
        }
        EXPECT_EQ(m->substitutePath(path), QStringLiteral("%_ProjectFolder%/data/roads.shp"))
            << "the inner guard gives back what the outer one set";
        const TSubstNameHoldBack none(m.get(), QStringLiteral("Data"), false);
    }
    EXPECT_EQ(m->substitutePath(path), QStringLiteral("%Data%/roads.shp"));
    const TSubstNameHoldBack withoutManager(nullptr, QStringLiteral("Data"));
}

TEST(SubstPaths, ListOperationsKeepOrderAndRefuseBadNames)
{
    ComPtr<TSubstPathManager> m = Manager();
    EXPECT_EQ(m->registerPath(QStringLiteral("DATA"), QStringLiteral("/srv/data")), S_OK); // same name, new folder
    EXPECT_EQ(m->count(), 3);
    EXPECT_EQ(m->name(2), QStringLiteral("Data"));
    EXPECT_EQ(m->folder(2), QStringLiteral("/srv/data"));
    EXPECT_EQ(m->registerPath(QString(), QStringLiteral("/x")), E_INVALIDARG);
    EXPECT_EQ(m->registerPath(QStringLiteral("a%b"), QStringLiteral("/x")), E_INVALIDARG);
    qint32 index = 0;
    EXPECT_EQ(m->indexOfName(QStringLiteral("_projectfolder"), index), 0);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(m->indexOfName(QStringLiteral("none"), index), 0);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(m->setPath(1, QStringLiteral("/p\\q\\")), 0);
    EXPECT_EQ(m->folder(1), QStringLiteral("/p/q"));
    EXPECT_EQ(m->setPath(3, QStringLiteral("/x")), 1);
    EXPECT_EQ(m->deletePath(0), S_OK);
    EXPECT_EQ(m->name(0), QStringLiteral("_ProjectFolder"));
    EXPECT_EQ(m->deletePath(5), E_INVALIDARG);
    EXPECT_EQ(m->name(9), QString());
    m->clear();
    EXPECT_EQ(m->count(), 0);
}

TEST(SubstPaths, AgainstABaseFile)
{
    const QString dir = QDir(TestTempFolder()).filePath(QStringLiteral("subst-base"));
    QDir().mkpath(dir + QStringLiteral("/libs"));
    QFile lib(dir + QStringLiteral("/libs/own.sli"));
    ASSERT_TRUE(lib.open(QIODevice::WriteOnly));
    lib.close();
    ComPtr<TSubstPathManager> m(new TSubstPathManager);
    const QString base = dir + QStringLiteral("/template.xml");
    EXPECT_EQ(m->substitutePathEx(dir + QStringLiteral("/libs/own.sli"), base), QStringLiteral("libs/own.sli"));
    EXPECT_EQ(m->expandPathEx(QStringLiteral("libs/own.sli"), base), dir + QStringLiteral("/libs/own.sli"));
    // A relative text that names no file beside the base, an empty text and a plain name stay as they are.
    EXPECT_EQ(m->expandPathEx(QStringLiteral("libs/none.sli"), base), QStringLiteral("libs/none.sli"));
    EXPECT_EQ(m->expandPathEx(QString(), base), QString());
    EXPECT_EQ(m->expandPathEx(QStringLiteral("STDLIB"), base), QStringLiteral("STDLIB"));
    // A registered name comes first.
    m->registerPath(QStringLiteral("_ProjectFolder"), dir);
    EXPECT_EQ(m->substitutePathEx(dir + QStringLiteral("/libs/own.sli"), base), QStringLiteral("%_ProjectFolder%/libs/own.sli"));
}

TEST(SubstPaths, RegistryRoundTripKeepsOrderAndSkipsTheStartNames)
{
    const QString key = QStringLiteral("Software\\Mirel Software\\Mirel 2001\\SubstPaths");
    ComPtr<TSubstPathManager> m = Manager();
    m->registerPath(QStringLiteral("Zeta"), QStringLiteral("/z"));
    m->registerPath(QStringLiteral("Alpha"), QStringLiteral("/a"));
    m->setFlags(1);
    ASSERT_EQ(m->saveToRegistry(HKEY_CURRENT_USER, key), S_OK);
    // Saving again replaces what was there.
    m->deletePath(m->count() - 1);
    ASSERT_EQ(m->saveToRegistry(HKEY_CURRENT_USER, key), S_OK);

    ComPtr<TSubstPathManager> loaded(new TSubstPathManager);
    loaded->registerPath(QStringLiteral("_ExeFolder"), QStringLiteral("/new/place"));
    loaded->registerPath(QStringLiteral("Data"), QStringLiteral("/kept"));
    ASSERT_EQ(loaded->loadFromRegistry(HKEY_CURRENT_USER, key), S_OK);
    QStringList names;
    for (qint32 i = 0; i < loaded->count(); ++i)
        names << loaded->name(i) + QLatin1Char('=') + loaded->folder(i);
    EXPECT_EQ(names, (QStringList{QStringLiteral("_ExeFolder=/new/place"), QStringLiteral("Data=/kept"),
                                  QStringLiteral("_ProjectFolder=/home/u/maps"), QStringLiteral("Zeta=/z")}));
    EXPECT_EQ(loaded->flags(), 1);
    // A key that does not exist loads nothing.
    EXPECT_EQ(loaded->loadFromRegistry(HKEY_USERS, QStringLiteral(".DEFAULT\\Software\\None")), S_OK);
    EXPECT_EQ(loaded->count(), 4);
}
