#include "support/TestEnvironment.h"
#include "support/ModalScript.h"
#include "support/ChildProcess.h"

#include "platform/uCredentials.h"
#include "platform/uHelpViewer.h"
#include "support/RecordingHelpViewer.h"
#include "platform/uModalRunner.h"
#include "platform/uShell.h"
#include "platform/uSysUtils.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>
#include <memory>

namespace {
std::unique_ptr<QTemporaryDir> gTempDir;
QString gTempPath;

QString EnsureTempFolder()
{
    if (gTempPath.isEmpty()) {
        gTempDir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/mirel-test-XXXXXX"));
        gTempPath = gTempDir->path();
    }
    return gTempPath;
}
} // namespace

QString TestTempFolder()
{
    return EnsureTempFolder();
}

namespace {
QtMessageHandler gPreviousHandler = nullptr;

// The offscreen platform reports what it cannot do with windows; that is noise in test output.
void FilterMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.contains(QLatin1String("propagateSizeHints")))
        return;
    if (gPreviousHandler)
        gPreviousHandler(type, context, message);
}
} // namespace

void PrepareTestProcessEnvironment()
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    gPreviousHandler = qInstallMessageHandler(FilterMessages);
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        const QString dir = EnsureTempFolder() + QStringLiteral("/xdg-runtime");
        QDir().mkpath(dir);
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", dir.toLocal8Bit());
    }
    // Fresh folders whatever the environment says: a developer's own MIREL_REGISTRY_DIR or MIREL_RUNTIME_DIR
    // must never be written by a test. Only a child process a test started (ChildProcess.h sets its marker)
    // keeps the folders its parent gave it.
    const bool inherit = IsChildProcess() && !qEnvironmentVariableIsEmpty("MIREL_REGISTRY_DIR") &&
                         !qEnvironmentVariableIsEmpty("MIREL_RUNTIME_DIR");
    if (!inherit) {
        const QString registry = EnsureTempFolder() + QStringLiteral("/registry");
        QDir().mkpath(registry);
        qputenv("MIREL_REGISTRY_DIR", QFile::encodeName(registry));
        const QString runtime = EnsureTempFolder() + QStringLiteral("/runtime");
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("MIREL_RUNTIME_DIR", QFile::encodeName(runtime));
        // The user's configuration and data folders (log files, options beside the registry) stay untouched too.
        for (const char *variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
            const QString dir = EnsureTempFolder() + QLatin1Char('/') + QString::fromLatin1(variable).toLower();
            QDir().mkpath(dir);
            qputenv(variable, QFile::encodeName(dir));
        }
    }
}

void InstallTestServices()
{
    UseTestFormatSettings();
    ModalScript::InstallDefault();
    SetShellRecorder([](const QString &target) { ModalScript::RecordShellOpen(target); });
    SetHelpViewer(std::make_unique<TRecordingHelpViewer>());
    // Never a developer's real keyring from a test.
    SetCredentialStore(std::make_unique<TMemoryCredentialStore>());
}

void RemoveTestServices()
{
    ModalScript::RemoveDefault();
    SetShellRecorder(nullptr);
}

QByteArray FileContents(const QString &Path)
{
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
