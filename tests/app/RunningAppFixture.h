// A running application on a recording kernel with a new project open, for the tests of the application's
// members that work on the main form's panels, the project's settings and the dialogs.
#pragma once

#include "StartedAppTest.h"

#include "foundation/uMessagesList.h"
#include "project/uMRProject.h"
#include "support/ModalScript.h"
#include "support/TestUi.h"

#include <QDockWidget>

class RunningAppTest : public StartedAppTest {
protected:
    // How often each registered kernel command ran.
    QHash<QString, int> Runs;

    void SetUp() override
    {
        StartedAppTest::SetUp();
        StartApp(QStringLiteral("_newProject"));
    }

    // Registers kernel commands that count their runs.
    void CountCommands(const QStringList &Names)
    {
        for (const QString &name : Names) {
            TKernelCommand command;
            command.Name = name;
            command.Execute = [this, name](qint32, QString &) {
                ++Runs[name];
                return 0;
            };
            RecKernel->commandManager()->registerCommand(command);
        }
    }

    QStringList Messages() const
    {
        QStringList list;
        for (int i = 0; i < App->MessageList->Count(); ++i)
            list << App->MessageList->GetItem(i)->Text;
        return list;
    }

    QString Text(const QString &Key) { return App->GetLangText(Key); }
};
