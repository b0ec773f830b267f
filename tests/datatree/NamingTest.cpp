// The names new entries get: the sum of the path, the short name of its file, uniqueness in the tree.
#include "datatree/uDataTree.h"
#include "outside/uMRCoClasses.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

namespace {

ComPtr<IUnknown> NamedDatabase(const QString &Name)
{
    ComPtr<ITSimpleFeatureEntry> entry = CoTSimpleFeatureEntry::Create();
    entry->setName(Name);
    return ComPtr<IUnknown>(entry);
}

QString Touch(const QTemporaryDir &Dir, const QString &Name)
{
    QFile file(Dir.filePath(Name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    return file.fileName();
}

quint32 PathSum(const QString &Path)
{
    const QByteArray bytes = Path.toLatin1();
    quint32 sum = 0;
    for (int i = 0; i < bytes.size(); ++i)
        sum += quint32(i + 1) * quint8(bytes[i]);
    return sum;
}

} // namespace

TEST(ItemNaming, ShortenNamePartCutsLongNamesAndExtensions)
{
    const struct {
        const char *Name, *Extension, *Expected;
    } cases[] = {
        {"LONGFILENAME", "SHPX", "LON~1984.SH~476"},
        {"ROADS", "SHP", "ROADS.SHP"},
        {"ROADS", "", "ROADS."},
        {"EIGHTCHR", "TIFF", "EIGHTCHR.TI~3F9"},
        {"A", "B", "A.B"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ShortenNamePart(QString::fromLatin1(c.Name), QString::fromLatin1(c.Extension)),
                  QString::fromLatin1(c.Expected))
            << c.Name;
}

TEST(ItemNaming, ShortNamesOfExistingAndMissingPaths)
{
    QTemporaryDir dir;
    EXPECT_EQ(GetShortDataName(Touch(dir, QStringLiteral("roads.shp"))), QStringLiteral("roads.shp"));
    EXPECT_EQ(GetShortDataName(Touch(dir, QStringLiteral("LONGFILENAME.SHPX"))), QStringLiteral("LON~1984.SH~476"));
    // A folder of 11 characters without extension: 3 characters, "~", 4 digits and a closing ".".
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("orthophotos")));
    const QString folder = GetShortDataName(dir.filePath(QStringLiteral("orthophotos")));
    EXPECT_TRUE(folder.startsWith(QStringLiteral("ort~"))) << folder.toStdString();
    EXPECT_TRUE(folder.endsWith(QLatin1Char('.'))) << folder.toStdString();
    EXPECT_EQ(folder.size(), 9);
    EXPECT_EQ(GetShortDataName(dir.filePath(QStringLiteral("missing.shp"))), QString());
    EXPECT_EQ(GetShortDataName(QString()), QString());
}

TEST(ItemNaming, NewNamesCarryThePathSumAndStayUnique)
{
    TDataTree_ tree;
    // A path that does not exist here has no short name: "DATA".
    const QString roads = QStringLiteral("C:\\DATA\\ROADS.SHP");
    EXPECT_EQ(PathSum(roads), 11290u);
    EXPECT_EQ(tree.GetNewItemName(roads), QStringLiteral("00002C1A_DATA"));

    // A taken name raises the sum by one, until the name is free.
    tree.ProjectItem()->AddChild(di_database, NamedDatabase(QStringLiteral("00002c1a_data")));
    EXPECT_EQ(tree.GetNewItemName(roads), QStringLiteral("00002C1B_DATA"));
    tree.ProjectItem()->AddChild(di_database, NamedDatabase(QStringLiteral("00002C1B_DATA")));
    EXPECT_EQ(tree.GetNewItemName(roads), QStringLiteral("00002C1C_DATA"));

    // An existing file gives its own name with "." made "_".
    QTemporaryDir dir;
    const QString file = Touch(dir, QStringLiteral("roads.shp"));
    const QString name = tree.GetNewItemName(file);
    EXPECT_EQ(name, QString::number(PathSum(file), 16).toUpper().rightJustified(8, QLatin1Char('0'))
                        + QStringLiteral("_roads_shp"));
    EXPECT_LE(name.size(), 32);
}

TEST(ItemNaming, PathsWithLettersOutsideAsciiAndEmptyPaths)
{
    TDataTree_ tree;
    const QString name = tree.GetNewItemName(QStringLiteral("C:\\DATA\\Čáp žluťoučký.shp"));
    EXPECT_EQ(name.size(), 13);
    EXPECT_TRUE(name.endsWith(QStringLiteral("_DATA")));
    bool hex = false;
    name.left(8).toUInt(&hex, 16);
    EXPECT_TRUE(hex);
    EXPECT_EQ(tree.GetNewItemName(QString()), QStringLiteral("00000000_DATA"));
}

// Paths of other sums whose names fall in a run of taken ones go past the run; a name given up (its item gone or
// its entry renamed) is free again at once, though the search went past it before.
TEST(ItemNaming, NamesPastARunOfTakenOnesAndFreedAgain)
{
    TDataTree_ tree;
    // The first letter weighs 1: "D:" sums one more than "C:", "E:" two more.
    const QString roads = QStringLiteral("C:\\DATA\\ROADS.SHP");
    const QString plusOne = QStringLiteral("D:\\DATA\\ROADS.SHP");
    const QString plusTwo = QStringLiteral("E:\\DATA\\ROADS.SHP");
    ASSERT_EQ(PathSum(plusOne), PathSum(roads) + 1);
    QList<ComPtr<ITSimpleFeatureEntry>> entries;
    for (int i = 0; i < 4; ++i) {
        const QString name = tree.GetNewItemName(roads);
        EXPECT_EQ(name, QStringLiteral("00002C1%1_DATA").arg(QChar(QLatin1Char(char('A' + i)))));
        ComPtr<IUnknown> entry = NamedDatabase(name);
        entries << entry.query<ITSimpleFeatureEntry>();
        tree.ProjectItem()->AddChild(di_database, entry);
    }
    const struct {
        const QString *Path;
        const char *Expected;
    } past[] = {{&plusOne, "00002C1E_DATA"}, {&plusTwo, "00002C1E_DATA"}, {&roads, "00002C1E_DATA"}};
    for (const auto &c : past)
        EXPECT_EQ(tree.GetNewItemName(*c.Path), QLatin1String(c.Expected)) << c.Path->toStdString();

    // The item of 2C1B goes: both searches that went past it find it.
    tree.DeleteItem(tree.FindByName(QStringLiteral("00002C1B_DATA")));
    EXPECT_EQ(tree.GetNewItemName(roads), QStringLiteral("00002C1B_DATA"));
    EXPECT_EQ(tree.GetNewItemName(plusOne), QStringLiteral("00002C1B_DATA"));
    EXPECT_EQ(tree.GetNewItemName(plusTwo), QStringLiteral("00002C1E_DATA"));

    // The entry of 2C1C takes another name: its old one is free.
    entries[2]->setName(QStringLiteral("renamed"));
    EXPECT_EQ(tree.GetNewItemName(plusTwo), QStringLiteral("00002C1C_DATA"));
    EXPECT_EQ(tree.GetNewItemName(roads), QStringLiteral("00002C1B_DATA"));

    // Many entries of one path: every name is new.
    QSet<QString> names;
    for (int i = 0; i < 300; ++i) {
        const QString name = tree.GetNewItemName(i % 2 ? roads : plusTwo);
        EXPECT_FALSE(names.contains(name)) << name.toStdString();
        EXPECT_EQ(tree.FindByName(name), nullptr) << name.toStdString();
        names << name;
        tree.ProjectItem()->AddChild(di_database, NamedDatabase(name));
    }
}
