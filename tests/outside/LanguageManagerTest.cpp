#include "outside/uMRCoClasses.h"
#include "outside/uMRLanguageManager.h"
#include "platform/uProgramInfo.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <malloc.h>

namespace {
void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Records the events of a source.
class TLanguageEventSink : public TComObject, public IMREventSink {
public:
    QList<std::pair<qint32, QList<OleVariant>>> Events;
    HRESULT Invoke(qint32 dispid, QList<OleVariant> &args) override
    {
        Events.append({dispid, args});
        return S_OK;
    }
};

class LanguageManager : public testing::Test {
protected:
    void SetUp() override
    {
        FDir = std::make_unique<QTemporaryDir>(TestTempFolder() + QStringLiteral("/lang-XXXXXX"));
        WriteFile(Path("mirel.en"), "# English\n"
                                    "btOK=OK\n"
                                    "txPoints=Points\n"
                                    "txPoints[4]=points\n"
                                    "msTwoLines=First\\nSecond \\\\ end\n"
                                    "msOnlyEnglish=Only in English\n"
                                    "  caSpaced = Spaced text\n"
                                    "no equals sign here\n");
        WriteFile(Path("mirel.de"), "\xEF\xBB\xBF" // byte-order mark
                                    "btOK=Gut\r\n"
                                    "txPoints=Punkte\r\n");
        FLm = ComPtr<TMRLanguageManager>(new TMRLanguageManager);
    }
    QString Path(const char *name) const { return FDir->path() + QLatin1Char('/') + QString::fromLatin1(name); }

    std::unique_ptr<QTemporaryDir> FDir;
    ComPtr<TMRLanguageManager> FLm;
};
} // namespace

TEST(LanguageManagerProgram, EnglishTextsOfTheProgramFolder)
{
    // The language files the build puts next to the program, loaded the way both programs do it at start.
    ComPtr<IMRLanguageManager> lm = CoMRLanguageManager::Create();
    lm->setDefaultLanguage(OleVariant("en"));
    EXPECT_GE(lm->addFromFolder(ProgramFolder() + QStringLiteral("/languages"), QStringLiteral("*.en")), 1);
    EXPECT_EQ(lm->addFromFolder(ProgramFolder() + QStringLiteral("/languages"), QStringLiteral("*.lng")), 0);
    EXPECT_EQ(lm->getText(QStringLiteral("btOK")), QStringLiteral("OK"));
    EXPECT_EQ(lm->getText(QStringLiteral("noSuchKeyAnywhere")), QStringLiteral("noSuchKeyAnywhere"));
    // A language without files falls back to English.
    lm->setDefaultLanguage(OleVariant("xx"));
    EXPECT_EQ(lm->currentLanguage(), QStringLiteral("xx"));
    EXPECT_EQ(lm->getText(QStringLiteral("btOK")), QStringLiteral("OK"));
}

TEST_F(LanguageManager, LooksUpTheCurrentLanguageThenEnglishThenTheKey)
{
    EXPECT_EQ(FLm->addFromFolder(FDir->path(), QStringLiteral("*.EN")), 1); // the mask ignores case
    EXPECT_EQ(FLm->addFromFolder(FDir->path(), QStringLiteral("*.de")), 1);
    EXPECT_EQ(FLm->currentLanguage(), QStringLiteral("en"));
    EXPECT_EQ(FLm->getText(QStringLiteral("btOK")), QStringLiteral("OK"));
    EXPECT_EQ(FLm->getText(QStringLiteral("caSpaced")), QStringLiteral(" Spaced text"));
    EXPECT_EQ(FLm->getText(QStringLiteral("msTwoLines")), QStringLiteral("First\nSecond \\ end"));

    FLm->setDefaultLanguage(OleVariant(QStringLiteral(" DE ")));
    EXPECT_EQ(FLm->defaultLanguage().AsString(), QStringLiteral("de"));
    EXPECT_EQ(FLm->getText(QStringLiteral("btOK")), QStringLiteral("Gut"));
    EXPECT_EQ(FLm->getText(QStringLiteral("msOnlyEnglish")), QStringLiteral("Only in English"));
    EXPECT_EQ(FLm->getText(QStringLiteral("msNowhere")), QStringLiteral("msNowhere"));
    EXPECT_EQ(FLm->getText(QString()), QString());
    EXPECT_TRUE(FLm->hasText(QStringLiteral("msOnlyEnglish")));
    EXPECT_FALSE(FLm->hasText(QStringLiteral("msNowhere")));

    // Anything but a text means English.
    FLm->setDefaultLanguage(OleVariant(5));
    EXPECT_EQ(FLm->currentLanguage(), QStringLiteral("en"));
}

TEST_F(LanguageManager, FormTextsFallBackToThePlainText)
{
    FLm->addFromFolder(FDir->path(), QStringLiteral("*.en"));
    FLm->addFromFolder(FDir->path(), QStringLiteral("*.de"));
    EXPECT_EQ(FLm->getFormText(QStringLiteral("txPoints"), 4), QStringLiteral("points"));
    EXPECT_EQ(FLm->getFormText(QStringLiteral("txPoints"), 0), QStringLiteral("Points"));
    EXPECT_EQ(FLm->getFormText(QStringLiteral("btOK"), 1), QStringLiteral("OK"));
    FLm->setDefaultLanguage(OleVariant("de"));
    // German has no form 4 of the key: the English form comes before the German plain text.
    EXPECT_EQ(FLm->getFormText(QStringLiteral("txPoints"), 4), QStringLiteral("points"));
    EXPECT_EQ(FLm->getFormText(QStringLiteral("txPoints"), 7), QStringLiteral("Punkte"));
}

TEST_F(LanguageManager, ReportsEachEmptyItemOnceWithLanguageAndKey)
{
    FLm->addFromFolder(FDir->path(), QStringLiteral("*.en"));
    ComPtr<TLanguageEventSink> sink(new TLanguageEventSink);
    quint32 cookie = 0;
    ASSERT_EQ(FLm.query<IMREventSource>()->Advise(sink.get(), cookie), S_OK);
    FLm->setDefaultLanguage(OleVariant("cs"));
    FLm->getText(QStringLiteral("btOK"));
    FLm->getText(QStringLiteral("btOK"));
    FLm->getText(QStringLiteral("msMissing"));
    ASSERT_EQ(sink->Events.size(), 2);
    EXPECT_EQ(sink->Events[0].first, MRLANG_EVENT_EMPTYITEM);
    EXPECT_EQ(sink->Events[0].second[0].AsString(), QStringLiteral("cs"));
    EXPECT_EQ(sink->Events[0].second[1].AsString(), QStringLiteral("btOK"));
    EXPECT_EQ(sink->Events[1].second[1].AsString(), QStringLiteral("msMissing"));
    EXPECT_EQ(FLm->Unadvise(cookie), S_OK);
    EXPECT_EQ(FLm->Unadvise(cookie), CONNECT_E_NOCONNECTION);
    FLm->getText(QStringLiteral("msOther"));
    EXPECT_EQ(sink->Events.size(), 2);
}

TEST_F(LanguageManager, SectionedLngFilesAndLaterFilesWin)
{
    WriteFile(Path("extra.lng"), "btExtra=before any section\n[de]\nbtOK=Okay\n[en]\nbtOK=Fine\n");
    FLm->addFromFolder(FDir->path(), QStringLiteral("*.en"));
    EXPECT_EQ(FLm->addFromFolder(FDir->path(), QStringLiteral("*.lng")), 1);
    EXPECT_EQ(FLm->getText(QStringLiteral("btOK")), QStringLiteral("Fine"));
    EXPECT_EQ(FLm->getText(QStringLiteral("btExtra")), QStringLiteral("before any section"));
    FLm->setDefaultLanguage(OleVariant("de"));
    EXPECT_EQ(FLm->getText(QStringLiteral("btOK")), QStringLiteral("Okay"));
}

TEST_F(LanguageManager, TextsOfEarlierFilesStayWhenLaterFilesReplaceAndGrowTheTable)
{
    // The table keeps what its texts are read from: a text with escapes replaced by a plain one and the reverse,
    // and a few thousand keys more from a later file (the table grows) leave every text as written. Memory freed
    // meanwhile is overwritten, so that a text read from a freed file would show.
    struct TPerturbFreed {
        TPerturbFreed() { mallopt(M_PERTURB, 0x5a); }
        ~TPerturbFreed() { mallopt(M_PERTURB, 0); }
    } perturb;
    FLm->addFromFolder(FDir->path(), QStringLiteral("*.en"));
    QByteArray later = "btOK=OK \\\\ again\nmsTwoLines=one line\n";
    for (int i = 0; i < 3000; ++i)
        later += "k" + QByteArray::number(i) + "=text " + QByteArray::number(i) + (i % 7 == 0 ? "\\n" : "") + "\n";
    WriteFile(Path("later.lng"), later);
    EXPECT_EQ(FLm->addFromFolder(FDir->path(), QStringLiteral("*.lng")), 1);
    EXPECT_EQ(FLm->getText(QStringLiteral("btOK")), QStringLiteral("OK \\ again"));
    EXPECT_EQ(FLm->getText(QStringLiteral("msTwoLines")), QStringLiteral("one line"));
    EXPECT_EQ(FLm->getText(QStringLiteral("txPoints")), QStringLiteral("Points"));
    EXPECT_EQ(FLm->getFormText(QStringLiteral("txPoints"), 4), QStringLiteral("points"));
    EXPECT_EQ(FLm->getText(QStringLiteral("k0")), QStringLiteral("text 0\n"));
    EXPECT_EQ(FLm->getText(QStringLiteral("k1")), QStringLiteral("text 1"));
    EXPECT_EQ(FLm->getText(QStringLiteral("k2999")), QStringLiteral("text 2999"));
}

TEST_F(LanguageManager, MissingFolderLoadsNothingAndUnreadableFileRaises)
{
    EXPECT_EQ(FLm->addFromFolder(FDir->path() + QStringLiteral("/none"), QStringLiteral("*.en")), 0);
    EXPECT_EQ(FLm->addFromFolder(QString(), QStringLiteral("*.en")), 0);
    EXPECT_THROW(FLm->addFromFile(Path("missing.en"), QStringLiteral("en")), EOleError);
}

TEST_F(LanguageManager, UnreadableFileInTheFolderRaises)
{
    // A file that cannot be read stops the loading with an error instead of passing silently. A link that leads
    // nowhere cannot be read even with the rights that read any file (CI runs so).
    const QString locked = Path("locked.en");
    WriteFile(locked, "btOK=Locked\n");
    QFile::setPermissions(locked, QFileDevice::WriteOwner);
    if (!QFile(locked).open(QIODevice::ReadOnly)) {
        EXPECT_THROW(FLm->addFromFolder(FDir->path(), QStringLiteral("*.en")), EOleError);
    }
    QFile::remove(locked);
    ASSERT_TRUE(QFile::link(Path("missing.txt"), Path("dangling.en")));
    EXPECT_THROW(FLm->addFromFolder(FDir->path(), QStringLiteral("*.en")), EOleError);
    QFile::remove(Path("dangling.en"));
    EXPECT_EQ(FLm->addFromFolder(FDir->path(), QStringLiteral("*.en")), 1);
}

TEST(LanguageText, LinesKeysAndSectionsAsWritten)
{
    // key=text lines: the key trimmed, the text kept as written after '=' (blanks too); a line without a key, a
    // comment or a blank line is skipped; the last line needs no line break; in a sectioned file only "[xx]" with
    // letters, '_' and '-' starts a section.
    QHash<QString, QHash<QString, QString>> texts;
    TMRLanguageManager::ParseLanguageText(QStringLiteral("a=1\r\n=no key\n  = none\n\t# note\n b c = two words \n"
                                                         "eq=x=y\n\n  \nlast=end"),
                                          QStringLiteral("en"), QString(), texts);
    const QHash<QString, QString> expected{{QStringLiteral("a"), QStringLiteral("1")},
                                           {QStringLiteral("b c"), QStringLiteral(" two words ")},
                                           {QStringLiteral("eq"), QStringLiteral("x=y")},
                                           {QStringLiteral("last"), QStringLiteral("end")}};
    EXPECT_EQ(texts.value(QStringLiteral("en")), expected);

    texts.clear();
    TMRLanguageManager::ParseLanguageText(QStringLiteral("before=cs\n [DE] \nk=de\n[d e]=not a section\n[]\nx[2]=f\n"
                                                         "[pt-BR]\nk=pt"),
                                          QString(), QStringLiteral("CS"), texts);
    EXPECT_EQ(texts.value(QStringLiteral("cs")).value(QStringLiteral("before")), QStringLiteral("cs"));
    const QHash<QString, QString> german{{QStringLiteral("k"), QStringLiteral("de")},
                                         {QStringLiteral("[d e]"), QStringLiteral("not a section")},
                                         {QStringLiteral("x[2]"), QStringLiteral("f")}};
    EXPECT_EQ(texts.value(QStringLiteral("de")), german);
    EXPECT_EQ(texts.value(QStringLiteral("pt-br")).value(QStringLiteral("k")), QStringLiteral("pt"));
}

TEST(LanguageText, AFileReadAgainIsKeptOnce)
{
    // A program that switches its language back reads the same files again: the tables keep one copy of each file
    // and of each text with escapes, however often it is read.
    TMRLanguageManager::TTextsByLanguage texts;
    const QByteArray file = "a=1\nb=two\\nlines\n[de]\nc=drei\n";
    for (int round = 0; round < 3; ++round)
        TMRLanguageManager::ParseLanguageText(QString::fromUtf8(file), QString(), QStringLiteral("en"), texts);
    const TMRLanguageManager::TLanguageTexts &english = texts[QStringLiteral("en")];
    EXPECT_EQ(english.Sources.size(), 2); // the file and the text with an escape
    EXPECT_EQ(texts[QStringLiteral("de")].Sources.size(), 1);
    EXPECT_EQ(english.Texts.value(u"a").toString(), QStringLiteral("1"));
    EXPECT_EQ(english.Texts.value(u"b").toString(), QStringLiteral("two\nlines"));
    EXPECT_EQ(texts[QStringLiteral("de")].Texts.value(u"c").toString(), QStringLiteral("drei"));
}
