// The libFuzzer program of one target (each program names its target in FuzzProgramTarget). The process is
// prepared as the tests prepare theirs (offscreen windows, its own registry store, runtime, configuration and data
// folders, no dialogs, no keyring, nothing opened on the desktop), then every input goes through the target.
#include "fuzz/uFuzzTarget.h"
#include "platform/uCredentials.h"
#include "platform/uShell.h"
#include "platform/uSysUtils.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHashSeed>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

const TFuzzTarget &FuzzProgramTarget();

namespace {

// Readers report refused input on Qt's channels; thousands of inputs a second would drown the fuzzer's own report.
void QuietMessages(QtMsgType Type, const QMessageLogContext &, const QString &Text)
{
    if (Type == QtFatalMsg) {
        std::fprintf(stderr, "%s\n", qPrintable(Text));
        std::abort();
    }
}

void PrepareProcess()
{
    const QString root = FuzzFolder();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const auto folder = [&root](const char *Variable, const char *Name) {
        const QString path = root + QLatin1Char('/') + QLatin1String(Name);
        QDir().mkpath(path);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv(Variable, QFile::encodeName(path));
    };
    folder("MIREL_REGISTRY_DIR", "registry");
    folder("MIREL_RUNTIME_DIR", "runtime");
    folder("XDG_RUNTIME_DIR", "xdg-runtime");
    folder("XDG_CONFIG_HOME", "config");
    folder("XDG_DATA_HOME", "data");
    folder("HOME", "home");
    qunsetenv("http_proxy");
    qunsetenv("HTTP_PROXY");
    qInstallMessageHandler(QuietMessages);
}

// The target's own objects go at the exit, before any static object the program made while reading an input: the
// exit handlers run in the reverse order of their registration, and a function's static object registers its
// destructor when an input first reaches it. So the teardown is registered again after every input; the last
// registration runs first and tears down, the earlier ones find it done.
void FuzzTeardownAtExit()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    FuzzProgramTarget().Teardown();
}

void RegisterFuzzTeardown()
{
    if (FuzzProgramTarget().Teardown)
        std::atexit(FuzzTeardownAtExit);
}

// The target's longest input as a -max_len option and its own options, each unless the command line sets it
// (libFuzzer reads its options after this initialization).
void AddTargetOptions(int *argc, char ***argv)
{
    static std::vector<QByteArray> options;
    const auto given = [&](const QByteArray &Option) {
        const QByteArray name = Option.left(Option.indexOf('=') + 1);
        for (int i = 1; i < *argc; ++i)
            if (QByteArray((*argv)[i]).startsWith(name))
                return true;
        return false;
    };
    if (const int length = FuzzProgramTarget().MaxLength; length > 0)
        options.push_back("-max_len=" + QByteArray::number(length));
    for (const char *option : FuzzProgramTarget().Options)
        options.push_back(option);
    static std::vector<char *> arguments;
    arguments.assign(*argv, *argv + *argc);
    for (QByteArray &option : options)
        if (!given(option))
            arguments.push_back(option.data());
    *argc = int(arguments.size());
    arguments.push_back(nullptr);
    *argv = arguments.data();
}

// Every seed of the corpus folders on the command line once, before libFuzzer starts: what the program keeps for
// the rest of the process (caches of names, systems, fonts and drivers, the first use of a dialog) is then made
// already. An input that ends holding more than it began with is run again and the heap scanned for leaks, which on
// the whole-application targets costs more than the input itself; after the warm-up only what really grows does.
// A seed the target fails fails again in libFuzzer's own first pass, which names it. At most 200 seeds and about
// 5 seconds: a folder of a long campaign holds thousands.
void WarmUp(int Argc, char **Argv)
{
    const int length = FuzzProgramTarget().MaxLength;
    QElapsedTimer time;
    time.start();
    int count = 0;
    // The last folder first: the first one is where libFuzzer writes what it finds (make fuzz names the seeds last).
    for (int i = Argc - 1; i >= 1; --i) {
        if (Argv[i][0] == '-' || !QFileInfo(QFile::decodeName(Argv[i])).isDir())
            continue;
        QDirIterator seeds(QFile::decodeName(Argv[i]), QDir::Files);
        while (seeds.hasNext() && count < 200 && time.elapsed() < 5000) {
            ++count;
            QFile seed(seeds.next());
            if (!seed.open(QIODevice::ReadOnly) || (length > 0 && seed.size() > length))
                continue;
            try {
                FuzzProgramTarget().Run(seed.readAll());
            } catch (const TFuzzFailure &failure) {
                std::fprintf(stderr, "warm-up: %s: %s\n", qPrintable(seed.fileName()), failure.What.c_str());
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    QHashSeed::setDeterministicGlobalSeed();
    AddTargetOptions(argc, argv);
    PrepareProcess();
    // Never destroyed: the windowed targets' leftovers would outlive what Qt's destructor needs at the exit.
    static QApplication *app = new QApplication(*argc, *argv);
    Q_UNUSED(app);
    UseTestFormatSettings();
    static TFuzzModalHandler dialogs;
    SetModalHandler(&dialogs);
    SetShellRecorder([](const QString &) {});
    SetCredentialStore(std::make_unique<TMemoryCredentialStore>());
    FuzzProgramTarget().Setup();
    WarmUp(*argc, *argv);
    RegisterFuzzTeardown();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    try {
        FuzzProgramTarget().Run(QByteArray(reinterpret_cast<const char *>(Data), qsizetype(Size)));
    } catch (const TFuzzFailure &failure) {
        std::fprintf(stderr, "==fuzz_%s: %s\n", FuzzProgramTarget().Name, failure.What.c_str());
        std::abort();
    }
    RegisterFuzzTeardown();
    return 0;
}
