// The main of every test executable: Qt on the offscreen platform, a fresh registry store and runtime folder for
// this executable, the fixed test locale, and the scripted modal handler in place of real dialogs.
// Started by a test as a child process (support/ChildProcess.h), it runs the requested child routine instead.
#include "support/ChildProcess.h"
#include "support/TestEnvironment.h"
#include "platform/uLazyIconStyle.h"

#include <QApplication>
#include <QHashSeed>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    QHashSeed::setDeterministicGlobalSeed(); // the same attribute order in written XML as the programs
    // The child routine's arguments, taken before QApplication removes the ones it knows.
    QStringList childArgs;
    for (int i = 1; i < argc; ++i)
        childArgs << QString::fromLocal8Bit(argv[i]);
    PrepareTestProcessEnvironment();
    QApplication app(argc, argv);
    // As both programs do: window titles carry the program's name themselves, none is appended by the platform.
    QApplication::setApplicationDisplayName(QString(""));
    // The programs' style: the standard buttons' pictures read when first shown.
    QApplication::setStyle(new TLazyIconStyle);
    InstallTestServices();
    const int rc = IsChildProcess() ? RunRequestedChildRoutine(childArgs) : RUN_ALL_TESTS();
    RemoveTestServices();
    return rc;
}
