/*
 * Exercises a container that keeps typed values with attributes in a tree of keys, addressed by
 * paths with '\' and used through integer handles. The tests open a key, write and read through
 * its handle, and check the returned PC_ code along with the result, since a read fills in its
 * default even when it fails. Handles have to be released, which OpenHandleCount makes visible.
 * Persistence is checked by saving to XML text and loading that into a second container, with
 * folder values passing through a substitute-path manager both ways.
 */
#include "outside/uPropCon.h"
#include "outside/uSubstPathManager.h"

#include <QDomDocument>
#include <gtest/gtest.h>

namespace {
TPropAttributes Attr(const QString &tag, const QString &caption, const QString &icon, qint32 kind)
{
    return TPropAttributes{tag, caption, icon, kind};
}

class PropCon : public testing::Test {
protected:
    ComPtr<TPropCon> FPc{new TPropCon};

    // With create, missing keys along the path are made, so "Project\CS" works in an empty
    // container. The caller owns the returned handle and must release it. A failure is recorded
    // but does not stop the test.
    qint32 Open(const QString &path, bool create = true)
    {
        qint32 key = 0;
        EXPECT_EQ(FPc->openKey(path, create, key), PC_OK) << path.toStdString();
        return key;
    }
    // Saves into a document, serialises, parses and loads the text into a fresh container.
    ComPtr<TPropCon> RoundTrip(ISubstPathManager *saveWith = nullptr, ISubstPathManager *loadWith = nullptr,
                               QString *xml = nullptr)
    {
        // saveToXML creates the element through doc but leaves placing it to the caller, hence the
        // "Project" parent added below. Going through text rather than handing the node over also
        // tests the escaping.
        QDomDocument doc;
        QDomElement node;
        EXPECT_EQ(FPc->saveToXML(doc, node, 0, saveWith), S_OK);
        EXPECT_EQ(node.tagName(), QStringLiteral("Properties"));
        QDomElement project = doc.createElement(QStringLiteral("Project"));
        doc.appendChild(project);
        project.appendChild(node);
        const QString text = doc.toString();
        if (xml)
            *xml = text;
        QDomDocument back;
        // The explicit bool covers both forms of setContent: older Qt returns a bool, newer Qt a
        // result object that converts only explicitly.
        EXPECT_TRUE(bool(back.setContent(text)));
        ComPtr<TPropCon> other(new TPropCon);
        EXPECT_EQ(other->loadFromXML(back, back.documentElement().firstChildElement(QStringLiteral("Properties")),
                                     loadWith),
                  S_OK);
        return other;
    }
};
} // namespace

TEST_F(PropCon, AttributesSurviveTheXmlRoundTrip)
{
    const qint32 key = Open(QStringLiteral("Project\\CS"));
    EXPECT_EQ(FPc->setKeyAttributes(key, Attr(QString(), QStringLiteral("|kd_CSSettings|"), QStringLiteral("_coordSys"), 0)), PC_OK);
    EXPECT_EQ(FPc->writeInteger(key, QStringLiteral("DefaultCS"), 1002,
                                Attr(QStringLiteral("kd_DefaultCS"), QStringLiteral("_coordSys"), QString(), 1)),
              PC_OK);
    // 0.1 has no exact binary form, and it is compared for equality after loading, so the XML must
    // carry enough digits to restore the same double.
    EXPECT_EQ(FPc->writeDouble(key, QStringLiteral("Scale"), 0.1, Attr(QString(), QStringLiteral("|kd_Scale|"), QString(), 19)), PC_OK);
    // Markup characters, quotes and a line break must all survive as content.
    EXPECT_EQ(FPc->writeText(key, QStringLiteral("Note"), QStringLiteral("a <b> & \"c\"\nline"), TPropAttributes()), PC_OK);
    EXPECT_EQ(FPc->releaseKey(key), PC_OK);

    ComPtr<TPropCon> back = RoundTrip();
    qint32 k = 0;
    // Opened without create, so success proves that the key came from the XML.
    ASSERT_EQ(back->openKey(QStringLiteral("Project\\CS"), false, k), PC_OK);
    TPropAttributes a;
    ASSERT_EQ(back->getValueAttributes(k, QStringLiteral("DefaultCS"), a), PC_OK);
    EXPECT_EQ(a.Tag, QStringLiteral("kd_DefaultCS"));
    EXPECT_EQ(a.Caption, QStringLiteral("_coordSys"));
    EXPECT_EQ(a.Kind, 1);
    qint32 i = 0;
    // A missing value also gives PC_OK, so the default -1 differs from the expected 1002 to tell
    // the two apart.
    EXPECT_EQ(back->readInteger(k, QStringLiteral("DefaultCS"), -1, i), PC_OK);
    EXPECT_EQ(i, 1002);
    double d = 0;
    EXPECT_EQ(back->readDouble(k, QStringLiteral("Scale"), 0, d), PC_OK);
    EXPECT_EQ(d, 0.1);
    QString s;
    EXPECT_EQ(back->readText(k, QStringLiteral("Note"), QString(), s), PC_OK);
    EXPECT_EQ(s, QStringLiteral("a <b> & \"c\"\nline"));
    ASSERT_EQ(back->getKeyAttributes(k, a), PC_OK);
    EXPECT_EQ(a.Caption, QStringLiteral("|kd_CSSettings|"));
    EXPECT_EQ(a.Icon, QStringLiteral("_coordSys"));
    // The type has to be stored with the value: the text "0.1" alone would not tell a double from
    // a text.
    TPropValueType type;
    EXPECT_EQ(back->valueType(k, QStringLiteral("Scale"), type), PC_OK);
    EXPECT_EQ(type, TPropValueType::pvDouble);
    EXPECT_FALSE(back->changed()); // loading is no change
    back->releaseKey(k);
    EXPECT_EQ(back->OpenHandleCount(), 0);
}

TEST_F(PropCon, KeysByPathIndexAndNameKeepSpellingAndBlanks)
{
    // The blank at the end of "Select " is part of the name.
    const qint32 sel = Open(QStringLiteral("Project\\View\\Select \\Lines"));
    FPc->releaseKey(sel);
    qint32 key = 0;
    EXPECT_EQ(FPc->openKey(QStringLiteral("project\\view\\select \\lines"), false, key), PC_OK); // names ignore case
    FPc->releaseKey(key);
    EXPECT_EQ(FPc->openKey(QStringLiteral("Project\\View\\Select\\Lines"), false, key), PC_NOTFOUND); // the blank counts
    EXPECT_EQ(FPc->openKey(QStringLiteral("\\Project\\View"), false, key), PC_OK); // a leading '\' is allowed
    qint32 count = 0, sub = 0;
    EXPECT_EQ(FPc->subKeyCount(key, count), PC_OK);
    // Only direct children count: "Select " is one, "Lines" lies a level deeper.
    EXPECT_EQ(count, 1);
    // The same child can be asked for by position or by name, depending on what the variant holds.
    // Each success opens a handle of its own that needs a release.
    EXPECT_EQ(FPc->subKey(key, OleVariant(0), sub), PC_OK);
    QString name;
    EXPECT_EQ(FPc->keyName(sub, name), PC_OK);
    EXPECT_EQ(name, QStringLiteral("Select "));
    FPc->releaseKey(sub);
    EXPECT_EQ(FPc->subKey(key, OleVariant(QStringLiteral("SELECT ")), sub), PC_OK);
    FPc->releaseKey(sub);
    // The only child has index 0, so 1 is out of range; an unknown name gives a different code.
    // Neither failure leaves a handle open, as the count of 0 below shows.
    EXPECT_EQ(FPc->subKey(key, OleVariant(1), sub), PC_BADINDEX);
    EXPECT_EQ(FPc->subKey(key, OleVariant(QStringLiteral("Other")), sub), PC_NOTFOUND);
    FPc->releaseKey(key);
    // A released handle is dead for every later call, including a second release.
    EXPECT_EQ(FPc->releaseKey(key), PC_BADHANDLE);
    EXPECT_EQ(FPc->keyName(key, name), PC_BADHANDLE);
    EXPECT_EQ(FPc->OpenHandleCount(), 0);
    // The root is always there and needs no release.
    EXPECT_EQ(FPc->subKeyCount(FPc->rootKey(), count), PC_OK);
    EXPECT_EQ(FPc->releaseKey(FPc->rootKey()), PC_OK);
}

TEST_F(PropCon, ReadsGiveDefaultsForMissingValuesAndReportBadTypes)
{
    const qint32 key = Open(QStringLiteral("Project\\Other"));
    FPc->writeText(key, QStringLiteral("Number"), QStringLiteral(" 42 "), TPropAttributes());
    FPc->writeText(key, QStringLiteral("Word"), QStringLiteral("abc"), TPropAttributes());
    FPc->writeDouble(key, QStringLiteral("Half"), 2.5, TPropAttributes());
    FPc->writeInteger(key, QStringLiteral("Int"), 7, TPropAttributes());
    qint32 i = 0;
    double d = 0;
    QString s;
    // A missing value is no error: the result is PC_OK with the caller's default.
    EXPECT_EQ(FPc->readInteger(key, QStringLiteral("Missing"), -1, i), PC_OK);
    EXPECT_EQ(i, -1);
    EXPECT_EQ(FPc->readText(key, QStringLiteral("LayersOrder"), QStringLiteral("010203040506070809"), s), PC_OK);
    EXPECT_EQ(s, QStringLiteral("010203040506070809"));
    // Text is converted on reading, with the blanks around it ignored: " 42 " gives 42.
    EXPECT_EQ(FPc->readInteger(key, QStringLiteral("Number"), 0, i), PC_OK);
    EXPECT_EQ(i, 42);
    // A value that exists but cannot be converted is reported, and the default is still delivered.
    EXPECT_EQ(FPc->readInteger(key, QStringLiteral("Word"), 5, i), PC_BADTYPE);
    EXPECT_EQ(i, 5);
    // 2.5 is refused rather than cut to 2, while the other direction below, integer to double,
    // loses nothing and is allowed.
    EXPECT_EQ(FPc->readInteger(key, QStringLiteral("Half"), 5, i), PC_BADTYPE);
    EXPECT_EQ(FPc->readDouble(key, QStringLiteral("Int"), 0, d), PC_OK);
    EXPECT_EQ(d, 7.0);
    EXPECT_EQ(FPc->readText(key, QStringLiteral("Half"), QString(), s), PC_OK);
    EXPECT_EQ(s, QStringLiteral("2.5"));
    EXPECT_EQ(FPc->readInteger(999, QStringLiteral("Int"), 3, i), PC_BADHANDLE);
    bool exists = false;
    EXPECT_EQ(FPc->valueExists(key, QStringLiteral("INT"), exists), PC_OK);
    EXPECT_TRUE(exists);
    EXPECT_EQ(FPc->writeInteger(key, QString(), 1, TPropAttributes()), PC_BADNAME);
    qint32 count = 0;
    FPc->valueCount(key, count);
    // Four writes succeeded. The write with an empty name was refused, and reading "Missing" and
    // "LayersOrder" with defaults stored nothing.
    ASSERT_EQ(count, 4);
    QString name;
    // Values keep the order in which they were written: Number 0, Word 1, Half 2, Int 3.
    EXPECT_EQ(FPc->valueName(key, 3, name), PC_OK);
    EXPECT_EQ(name, QStringLiteral("Int"));
    EXPECT_EQ(FPc->valueName(key, 4, name), PC_BADINDEX);
    FPc->releaseKey(key);
}

TEST_F(PropCon, ChangedFlagFollowsRealChanges)
{
    // Creating the key already counts as a change, so the flag is reset before each case below.
    const qint32 key = Open(QStringLiteral("Project"));
    EXPECT_TRUE(FPc->changed());
    FPc->setChanged(false);
    FPc->writeInteger(key, QStringLiteral("A"), 1, Attr(QStringLiteral("t"), QString(), QString(), 3));
    EXPECT_TRUE(FPc->changed());
    FPc->setChanged(false);
    FPc->writeInteger(key, QStringLiteral("A"), 1, Attr(QStringLiteral("t"), QString(), QString(), 3));
    EXPECT_FALSE(FPc->changed()); // the same value with the same attributes
    // Only the tag differs, "u" instead of "t"; attributes count as much as the value.
    FPc->writeInteger(key, QStringLiteral("A"), 1, Attr(QStringLiteral("u"), QString(), QString(), 3));
    EXPECT_TRUE(FPc->changed());
    FPc->releaseKey(key);
    FPc->setChanged(false);
    FPc->clear();
    EXPECT_TRUE(FPc->changed());
    qint32 k = 0;
    EXPECT_EQ(FPc->openKey(QStringLiteral("Project"), false, k), PC_NOTFOUND);
}

TEST_F(PropCon, DeletingAKeyInvalidatesItsHandles)
{
    const qint32 lines = Open(QStringLiteral("Project\\View\\Lines"));
    const qint32 view = Open(QStringLiteral("Project\\View"));
    const qint32 project = Open(QStringLiteral("Project"));
    // Deleting takes the whole subtree along: the handles to "View" and to "Lines" below it die,
    // while the one to the parent "Project" stays valid.
    EXPECT_EQ(FPc->deleteKey(QStringLiteral("Project\\View")), PC_OK);
    QString name;
    EXPECT_EQ(FPc->keyName(lines, name), PC_BADHANDLE);
    EXPECT_EQ(FPc->keyName(view, name), PC_BADHANDLE);
    EXPECT_EQ(FPc->keyName(project, name), PC_OK);
    EXPECT_EQ(FPc->deleteKey(QStringLiteral("Project\\View")), PC_NOTFOUND);
    FPc->releaseKey(project);
    // The dead handles have left the count by themselves, so releasing project is enough to reach
    // 0.
    EXPECT_EQ(FPc->OpenHandleCount(), 0);
}

TEST_F(PropCon, FolderValuesGoThroughSubstitutePathsAndBadElementsAreSkipped)
{
    ComPtr<TSubstPathManager> paths(new TSubstPathManager);
    paths->registerPath(QStringLiteral("_ProjectFolder"), QStringLiteral("/data/projects/one"));
    const qint32 key = Open(QStringLiteral("Project\\Other"));
    // The folder kind is what sends a text through the manager. "Plain" below holds the same path
    // without that kind and must be stored and loaded unchanged.
    FPc->writeText(key, QStringLiteral("WorkingDirectory"), QStringLiteral("/data/projects/one/work"),
                   Attr(QString(), QString(), QString(), PROPCON_KIND_FOLDER));
    FPc->writeText(key, QStringLiteral("Plain"), QStringLiteral("/data/projects/one/work"), TPropAttributes());
    FPc->releaseKey(key);

    QString xml;
    paths->registerPath(QStringLiteral("_ProjectFolder"), QStringLiteral("/data/projects/one"));
    // Stands for the project opened elsewhere: the same name leads to another folder, so
    // "%_ProjectFolder%/work" is read back as "/mnt/copy/work".
    ComPtr<TSubstPathManager> moved(new TSubstPathManager);
    moved->registerPath(QStringLiteral("_ProjectFolder"), QStringLiteral("/mnt/copy"));
    ComPtr<TPropCon> back = RoundTrip(paths.get(), moved.get(), &xml);
    EXPECT_TRUE(xml.contains(QStringLiteral("%_ProjectFolder%/work")));
    qint32 k = 0;
    ASSERT_EQ(back->openKey(QStringLiteral("Project\\Other"), false, k), PC_OK);
    QString s;
    back->readText(k, QStringLiteral("WorkingDirectory"), QString(), s);
    EXPECT_EQ(s, QStringLiteral("/mnt/copy/work"));
    back->readText(k, QStringLiteral("Plain"), QString(), s);
    EXPECT_EQ(s, QStringLiteral("/data/projects/one/work"));
    back->releaseKey(k);

    // The container carries the working directory itself: no folder of it is stored through "_WorkingDirectory",
    // not even the working directory (which would name itself), while every other name still serves.
    paths->registerPath(QStringLiteral("_WorkingDirectory"), QStringLiteral("/data/projects/one/work"));
    xml.clear();
    RoundTrip(paths.get(), moved.get(), &xml);
    EXPECT_FALSE(xml.contains(QStringLiteral("%_WorkingDirectory%"))) << xml.toStdString();
    EXPECT_TRUE(xml.contains(QStringLiteral("%_ProjectFolder%/work")));
    EXPECT_EQ(paths->substitutePath(QStringLiteral("/data/projects/one/work/a.txt")),
              QStringLiteral("%_WorkingDirectory%/a.txt"))
        << "the manager serves the name again once the container is written";

    // Merging: an unknown element, a value of an unknown type and a malformed number are skipped.
    QDomDocument doc;
    // "5x" must not be read as 5: a malformed number drops the value, and loading goes on with the
    // rest.
    ASSERT_TRUE(bool(doc.setContent(QStringLiteral(
        "<Properties><Key Name='Project'><Key Name='Other'>"
        "<Value Name='Good' Type='Integer'>5</Value><Value Name='Bad' Type='Integer'>5x</Value>"
        "<Value Name='Odd' Type='Blob'>1</Value><Other Name='X'/></Key></Key></Properties>"))));
    // Loads into the container that is already filled; what the document does not mention stays.
    EXPECT_EQ(back->loadFromXML(doc, doc.documentElement(), nullptr), S_OK);
    ASSERT_EQ(back->openKey(QStringLiteral("Project\\Other"), false, k), PC_OK);
    bool exists = false;
    back->valueExists(k, QStringLiteral("Good"), exists);
    EXPECT_TRUE(exists);
    back->valueExists(k, QStringLiteral("Bad"), exists);
    EXPECT_FALSE(exists);
    back->valueExists(k, QStringLiteral("Odd"), exists);
    EXPECT_FALSE(exists);
    back->valueExists(k, QStringLiteral("WorkingDirectory"), exists);
    EXPECT_TRUE(exists); // kept from before the merge
    back->releaseKey(k);
    // The node passed must be the "Properties" element itself; its first child, a "Key", is
    // refused.
    EXPECT_EQ(back->loadFromXML(doc, doc.documentElement().firstChildElement(), nullptr), E_INVALIDARG);
}
