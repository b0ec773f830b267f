// Set-up shared by every test executable (used by TestMain; child processes of tests call it too).
#pragma once

#include <QByteArray>
#include <QString>

// Before QApplication: offscreen platform, and fresh folders for the registry store and the runtime objects
// (MIREL_REGISTRY_DIR, MIREL_RUNTIME_DIR) and the configuration and data folders, whatever the environment says.
// Only a child process started through ChildProcess.h keeps the folders its parent test gave it.
void PrepareTestProcessEnvironment();
// After QApplication: test locale, scripted modal handler, recording shell and help viewer.
void InstallTestServices();
void RemoveTestServices();
// The temporary folder of this test process (removed at exit).
QString TestTempFolder();
// The bytes of a file, none when it cannot be read.
QByteArray FileContents(const QString &Path);
