// A stand-in application for the action registry, its keyboard hook and the command dialogs: a recording kernel,
// the English language texts, and counters for what the dialogs ask of the application.
#pragma once

#include "foundation/uActions.h"
#include "outside/uMRCoClasses.h"
#include "support/RecordingKernel.h"
#include "platform/uProgramInfo.h"

#include <QDomDocument>
#include <QList>
#include <functional>
#include <gtest/gtest.h>

class TTestActionsApp : public IActionsApplication {
public:
    TTestActionsApp()
        : KernelObject(new TRecordingKernel)
    {
        Language = CoMRLanguageManager::Create();
        Language->addFromFolder(ProgramFolder() + QStringLiteral("/languages"), QStringLiteral("*.en"));
    }

    ComPtr<TRecordingKernel> KernelObject;
    ComPtr<IMRLanguageManager> Language;
    TActions_ *Registry = nullptr;
    bool WithKernel = true;
    int Modified = 0;
    QList<qint32> HelpShown;
    HWND Handle = 4711;

    ComPtr<IMirelKernel> Kernel() override
    {
        return WithKernel ? ComPtr<IMirelKernel>(static_cast<IMirelKernel *>(KernelObject.get())) : ComPtr<IMirelKernel>();
    }
    HWND ApplicationHandle() override { return Handle; }
    TActions_ *Actions() override { return Registry; }
    ComPtr<IMRLanguageManager> LanguageManager() override { return Language; }
    void MarkProjectModified() override { ++Modified; }
    void ShowHelpContext(qint32 Context) override { HelpShown << Context; }
};

// A kernel listener that decides about offered keys.
class TKeyOfferListener : public TComObject, public IMRKernelListener {
public:
    // Answers whether the kernel takes the key (modifier mask, key code).
    std::function<bool(qint32 Modifiers, qint32 KeyCode)> Takes;
    QList<QPair<qint32, qint32>> Offered;
    void windowNotification(qint32 code, QList<OleVariant> &args) override
    {
        if (code != MRNOTIFY_KEYOFFER)
            return;
        Offered << qMakePair(args[1].AsInteger(), args[2].AsInteger());
        if (Takes && Takes(args[1].AsInteger(), args[2].AsInteger()))
            args.last() = OleVariant(0);
    }
};

inline QDomDocument ParseXml(const QString &xml)
{
    QDomDocument doc;
    QString error;
    EXPECT_TRUE(doc.setContent(xml, &error)) << error.toStdString();
    return doc;
}

// Loads the "Action" elements of the text into the registry (as the standard environment's list).
inline void LoadActions(TActions_ &Actions, const QString &xml)
{
    const QDomDocument doc = ParseXml(xml);
    Actions.LoadFromNodeList(doc.elementsByTagName(QStringLiteral("Action")));
}
