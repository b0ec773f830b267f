// A test double of the data tree's view of the application (IDataTreeHost): the main form's data panel and tree
// view of its own, options and a data collection the test sets, and a record of the calls the tree makes.
#pragma once

#include "datatree/uDataTreeHost.h"
#include "foundation/uTreeNodeView.h"
#include "outside/uMRDataEntries.h"

#include <QDockWidget>
#include <QStringList>
#include <memory>
#include <optional>

// A test sets Options and Collection before it drives the tree, then reads the counters and lists.
// The kernel, project, main form and map windows answer null, so only paths of the tree that
// accept null there can run against it.
class TTestDataTreeHost : public IDataTreeHost {
public:
    TTestDataTreeHost()
        : Panel(std::make_unique<QDockWidget>())
        , View(new TTreeView(Panel.get()))
    {
        Panel->setObjectName(QStringLiteral("tbDataTree"));
        View->setObjectName(QStringLiteral("tvData"));
        Panel->setWidget(View);
    }

    // What the double answers.
    std::unique_ptr<QDockWidget> Panel;
    // Owned by Panel as its Qt child, so it must not be deleted separately and dangles once Panel
    // is reset. It is declared after Panel because its initialiser uses Panel.get().
    TTreeView *View;
    // While empty, GetDataTreeOptions returns false and leaves the caller's value untouched.
    std::optional<TDataTreeOptions> Options;
    ComPtr<ITDataCollection> Collection{new TDataCollection};
    // What the tree asked.
    int CursorDepth = 0;
    int Modified = 0;
    int Invalidated = 0;
    QStringList Refreshed;
    QStringList Logs;
    QStringList Messages;
    QStringList SplashStatuses;

    IMirelKernel *Kernel() override { return nullptr; }
    ComPtr<IMRLanguageManager> LanguageManager() override { return {}; }
    QString GetLangText(const QString &Key, const QString &Fallback) override
    {
        // A key "K" with an empty fallback comes back as "K", so a test can recognise a text
        // without any language file.
        return Fallback.isEmpty() ? Key : Fallback;
    }
    void WriteLog(qint32, qint32, const QString &Text, const QString &, qint32, qint32) override { Logs << Text; }
    qint32 ShowMsg(quint32, qint32, const QString &Text, const QString &, const QString &) override
    {
        Messages << Text;
        // Answers at once with a fixed result instead of opening a dialog, so a test never waits
        // for input.
        return 1;
    }
    // Balanced pushes and pops bring the depth back to 0; a pop too many leaves it negative, for
    // example -1.
    void PushCursor(qint32) override { ++CursorDepth; }
    void PopCursor() override { --CursorDepth; }
    ComPtr<ITDataCollection> DataCollection() override { return Collection; }
    TMirelStatusBar_ *GetStatusBar() override { return nullptr; }
    void SetSplashStatus(const QString &Text) override { SplashStatuses << Text; }
    bool GetDataTreeOptions(TDataTreeOptions &Value) override
    {
        if (!Options)
            return false;
        Value = *Options;
        return true;
    }

    QWidget *GetMainForm() override { return nullptr; }
    QDockWidget *GetDataTreePanel() override { return Panel.get(); }
    TTreeView *GetDataTreeView() override { return View; }
    void RefreshKernelObjects(const QString &Prefix) override { Refreshed << Prefix; }
    void InvalidateActions() override { ++Invalidated; }
    void UpdateActions() override {}
    qint32 RunCommand(const QString &) override { return 0; }
    void ShowPopupMenuByName(const QString &, qint32, qint32, const ComPtr<IDispatch> &, const OleVariant &) override
    {
    }
    void BeginAutoSave() override {}
    void EndAutoSave() override {}

    TMRProject_ *GetProject() override { return nullptr; }
    TMRProject_ *MarkProjectModified() override
    {
        // The call is counted, yet the caller still gets a null project.
        ++Modified;
        return nullptr;
    }
    IProjectHost *GetProjectHost() override { return nullptr; }
    TDataTree_ *GetDataTree() override { return nullptr; }
    TMapWindows_ *GetMapWindows() override { return nullptr; }
    TDBWindows_ *GetDBWindows() override { return nullptr; }
    TMapWindow_ *ActiveMapWindow() override { return nullptr; }
};
