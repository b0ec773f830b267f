// Shared by the tests of project/: a clean registry per test, the process-wide text-drawing scales back at 1000,
// and an application host over a real kernel that records what the project model asks of it.
#pragma once

#include "outside/uPropCon.h"
#include "support/RecordingKernel.h"
#include "platform/uRegistry.h"
#include "project/uMRProject.h"
#include "project/uMRProjectSettings.h"
#include "support/TestEnvironment.h"

#include <QDomDocument>
#include <QStringList>
#include <gtest/gtest.h>

class TTestProjectHost : public IProjectHost {
public:
    ComPtr<TRecordingKernel> KernelObject{new TRecordingKernel};
    QStringList Calls;

    IMirelKernel *Kernel() override { return KernelObject.get(); }
    void WriteLog(qint32 Level, qint32 FirstNumber, const QString &Text, const QString &Source, qint32 Category,
                  qint32 SecondNumber) override
    {
        Calls << QStringLiteral("WriteLog(%1, %2, %3, %4)").arg(Level).arg(Category).arg(Source, Text);
    }
    void ApplyData3DOptions(qint32 Kind) override { Calls << QStringLiteral("ApplyData3DOptions(%1)").arg(Kind); }
};

class ProjectTest : public testing::Test {
protected:
    void SetUp() override
    {
        ClearRegistry();
        SetDefaultTextDrawScale(1000);
        SetDefaultTextDrawRelScale(1000);
    }
    void TearDown() override
    {
        ClearRegistry();
        SetDefaultTextDrawScale(1000);
        SetDefaultTextDrawRelScale(1000);
    }

    static void ClearRegistry()
    {
        TRegistry user;
        user.DeleteKey(QStringLiteral("\\Software\\Mirel Software"));
    }

    // Values written under a key of the current user.
    template<class F> static void WriteValues(const QString &Key, F Write)
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(QLatin1Char('\\') + Key, true));
        Write(reg);
    }

    // The container's content as XML text (keys, values, types and attributes).
    static QString Dump(TPropCon &PropCon)
    {
        QDomDocument doc;
        QDomElement node;
        PropCon.saveToXML(doc, node, 0, nullptr);
        doc.appendChild(node);
        return doc.toString();
    }

    static QString Dump(TMRProjectSettings_ &Settings)
    {
        ComPtr<TPropCon> propCon(new TPropCon);
        Settings.SaveToPropCon(propCon.get());
        return Dump(*propCon);
    }
};

// A project attached to a host, so that the validated setters reach the coordinate-system manager.
struct TAttachedProject {
    TTestProjectHost Host;
    TMRProject_ Project;
    TAttachedProject() { Project.AttachApplication(&Host); }
    TMRProjectSettings_ &Settings() { return *Project.Settings(); }
};
