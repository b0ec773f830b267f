#include "support/TestEnvironment.h"
#include "support/ModalScript.h"

#include "platform/uCredentials.h"
#include "platform/uHelpViewer.h"
#include "platform/uModalRunner.h"
#include "platform/uShell.h"
#include "platform/uSysUtils.h"

#include <QDir>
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
    if (qEnvironmentVariableIsEmpty("MIREL_REGISTRY_DIR")) {
        const QString dir = EnsureTempFolder() + QStringLiteral("/registry");
        QDir().mkpath(dir);
        qputenv("MIREL_REGISTRY_DIR", dir.toLocal8Bit());
    }
    if (qEnvironmentVariableIsEmpty("MIREL_RUNTIME_DIR")) {
        const QString dir = EnsureTempFolder() + QStringLiteral("/runtime");
        QDir().mkpath(dir);
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("MIREL_RUNTIME_DIR", dir.toLocal8Bit());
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
