// Every seed of every fuzz corpus (fuzz/corpus/<target>/), read through its target as the libFuzzer program reads
// it, on every test run: the inputs that once failed stay fixed, and no compiler with a fuzzer is needed.
#include "fuzz/uFuzzTarget.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// The macro must expand to a string literal, as QStringLiteral accepts nothing else.
QDir CorpusFolder() { return QDir(QStringLiteral(MIREL_FUZZ_CORPUS)); }

QStringList TargetNames()
{
    QStringList names;
    for (const TFuzzTarget *target : FuzzTargets())
        names << QString::fromLatin1(target->Name);
    return names;
}

// The parameter is a pointer, so the targets must outlive the tests that run on them.
class CorpusReplayTest : public testing::TestWithParam<const TFuzzTarget *> {};

} // namespace

// Compares both ways, so a target added without a corpus folder fails, and so does a folder left
// behind after its target was renamed. Folder names must match the target's Name exactly.
TEST(CorpusReplay, EveryTargetHasSeedsAndEveryCorpusATarget)
{
    const QStringList folders = CorpusFolder().entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : TargetNames()) {
        EXPECT_TRUE(folders.contains(name)) << "no corpus for the target " << name.toStdString();
        EXPECT_GE(QDir(CorpusFolder().filePath(name)).entryList(QDir::Files).size(), 2)
            << "the corpus of " << name.toStdString() << " holds fewer than two seeds";
    }
    for (const QString &folder : folders)
        EXPECT_TRUE(TargetNames().contains(folder)) << "no target reads the corpus " << folder.toStdString();
}

TEST_P(CorpusReplayTest, EverySeedReadsWithoutAFault)
{
    const TFuzzTarget *target = GetParam();
    TFuzzModalHandler dialogs;
    IModalHandler *previous = SetModalHandler(&dialogs);
    target->Setup();
    const QDir folder(CorpusFolder().filePath(QString::fromLatin1(target->Name)));
    const QStringList seeds = folder.entryList(QDir::Files, QDir::Name);
    for (const QString &seed : seeds) {
        QFile file(folder.filePath(seed));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << seed.toStdString();
        // A TFuzzFailure is recorded with the target and seed, and the loop goes on, so one run
        // lists every seed that fails this way.
        try {
            target->Run(file.readAll());
        } catch (const TFuzzFailure &failure) {
            ADD_FAILURE() << target->Name << "/" << seed.toStdString() << ": " << failure.What;
        }
    }
    // Teardown may be null, whereas Setup and Run are called unchecked and must be set for every
    // target.
    if (target->Teardown)
        target->Teardown();
    SetModalHandler(previous);
}

// Name also becomes part of the test's name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Targets, CorpusReplayTest, testing::ValuesIn(FuzzTargets().begin(), FuzzTargets().end()),
                         [](const testing::TestParamInfo<const TFuzzTarget *> &info) { return std::string(info.param->Name); });
