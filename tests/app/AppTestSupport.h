// Shared by the tests of app/: a clean registry and credential store per test, user folders inside the test's
// temporary folder, and an application host that records what the options model asks of it.
#pragma once

#include "automation/uSystemOptions.h"
#include "support/RecordingKernel.h"
#include "platform/uCredentials.h"
#include "platform/uRegistry.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <gtest/gtest.h>

// Every test starts without options in the registry, with an empty in-memory credential store, without a system
// proxy, and with the user's data and documents folders inside the test folder.
class AppTest : public testing::Test {
protected:
    TMemoryCredentialStore *Secrets = nullptr;

    void SetUp() override
    {
        const QString home = TestTempFolder() + QStringLiteral("/home");
        QDir().mkpath(home + QStringLiteral("/Documents"));
        qputenv("XDG_DATA_HOME", (home + QStringLiteral("/data")).toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/config")).toLocal8Bit());
        QDir().mkpath(home + QStringLiteral("/config"));
        QFile dirs(home + QStringLiteral("/config/user-dirs.dirs"));
        if (dirs.open(QIODevice::WriteOnly | QIODevice::Truncate))
            dirs.write("XDG_DOCUMENTS_DIR=\"" + (home + QStringLiteral("/Documents")).toLocal8Bit() + "\"\n");
        dirs.close();
        qunsetenv("http_proxy");
        qunsetenv("HTTP_PROXY");
        ClearRegistry();
        auto store = std::make_unique<TMemoryCredentialStore>();
        Secrets = store.get();
        SetCredentialStore(std::move(store));
    }

    void TearDown() override { ClearRegistry(); }

    static void ClearRegistry()
    {
        TRegistry user;
        user.DeleteKey(QStringLiteral("\\Software\\Mirel Software"));
        TRegistry users;
        users.SetRootKey(HKEY_USERS);
        users.DeleteKey(QStringLiteral("\\.DEFAULT"));
    }

    // A value written under a key of a root.
    template<class F> static void WriteValues(HKEY Root, const QString &Key, F Write)
    {
        TRegistry reg;
        reg.SetRootKey(Root);
        ASSERT_TRUE(reg.OpenKey(Key, true));
        Write(reg);
    }

    // A file that exists, inside the test folder.
    static QString MakeFile(const QString &Name, const QByteArray &Content = QByteArray("x"))
    {
        const QString folder = TestTempFolder() + QStringLiteral("/files");
        QDir().mkpath(folder);
        const QString path = folder + QLatin1Char('/') + Name;
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(Content);
        return path;
    }
};

// Registers the kernel command "editMode", one that stays active (a mode), and runs it; its answer.
inline HRESULT StartKernelMode(TRecordingKernel &Kernel)
{
    TKernelCommand mode;
    mode.Name = QStringLiteral("editMode");
    mode.StaysActive = true;
    mode.Execute = [](qint32, QString &) { return 0; };
    Kernel.commandManager()->registerCommand(mode);
    qint32 result = 0;
    return Kernel.executeCommand(QStringLiteral("editMode"), 0, result);
}

// A kernel listener that records the notifications it hears: code, entry and arguments.
class TCallRecordingListener : public TComObject, public IMRKernelListener {
public:
    struct TCall {
        qint32 Code;
        IUnknown *Entry;
        QList<OleVariant> Args;
    };
    QList<TCall> Calls;
    void notification(qint32 code, IUnknown *entry, const QList<OleVariant> &args) override
    {
        Calls.append({code, entry, args});
    }
};

// What the application object does for the options model, recorded.
class TTestOptionsHost : public IOptionsHost {
public:
    ComPtr<TRecordingKernel> Kernel;
    TThemeSwitcher Switcher;
    QStringList Calls;
    bool DialogResult = true;

    IMirelKernel *KernelForOptions() override { return Kernel.get(); }
    TThemeSwitcher *ThemeSwitcher() override { return &Switcher; }
    void ApplyCurveOptions(qint32 Kind) override { Calls << QStringLiteral("ApplyCurveOptions(%1)").arg(Kind); }
    void ApplyData3DOptions(qint32 Kind) override { Calls << QStringLiteral("ApplyData3DOptions(%1)").arg(Kind); }
    void MessagesToWindowChanged(bool Value) override
    {
        Calls << QStringLiteral("MessagesToWindow(%1)").arg(Value ? 1 : 0);
    }
    void RefreshActionHints() override { Calls << QStringLiteral("RefreshActionHints"); }
    void ToolBarsShowHintChanged(bool Value) override
    {
        Calls << QStringLiteral("ToolBarsShowHint(%1)").arg(Value ? 1 : 0);
    }
    void AutoSaveIntervalChanged(qint32 Interval) override
    {
        Calls << QStringLiteral("AutoSaveInterval(%1)").arg(Interval);
    }
    bool EditSystemOptionsByDialog(TSystemOptions_ *Options, qint32 StartPage) override
    {
        Calls << QStringLiteral("EditSystemOptionsByDialog(%1)").arg(StartPage);
        return DialogResult;
    }
};
