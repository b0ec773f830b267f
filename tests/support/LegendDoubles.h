// Doubles of what a legend asks of the floors above it: a map window (ILegendWindow) with a form of real widgets,
// and an application (ILegendHost) with empty transfer lists, no kernel and no data tree. Each records what the
// legend asked of it. The application hands the layer dialogs the host set in DialogsHost (none by default).
#pragma once

#include "colour/uColorTransfers.h"
#include "foundation/UniList.h"
#include "legend/uLegendHost.h"
#include "legend/uLegendWindow.h"
#include "transfers/uSymbolLibs.h"
#include "transfers/uSymbolTransfers.h"

#include <QDockWidget>
#include <QStringList>
#include <QToolBar>
#include <QWidget>
#include <memory>
#include <utility>

// The test sets DialogsHost and DataTreeSource, which are plain pointers the host does not own, so
// their objects must stay alive while the legend uses them. Requests worth checking go to Calls in
// the order they arrive, log lines go to Logged, and project changes are only counted in Modified.
class TTestLegendHost : public ILegendHost {
public:
    QStringList Calls;
    QStringList Logged;
    int Modified = 0;

    ILayerDialogsHost *Application() override { return DialogsHost; }
    IProjectHost *ProjectHost() override { return nullptr; }
    QObject *ApplicationObject() override { return nullptr; }
    IMirelKernel *Kernel() override { return nullptr; }
    ComPtr<IMRLanguageManager> LanguageManager() override { return {}; }
    ComPtr<ISubstPathManager> SubstPathManager() override { return {}; }
    IDataConvertMR *DataConverter() override { return nullptr; }
    QString GetLangText(const QString &Key, const QString &Fallback) override { return Fallback.isEmpty() ? Key : Fallback; }
    void WriteLog(qint32 Level, qint32, const QString &Text, const QString &, qint32, qint32) override
    {
        // A line of level 2 with the text "abc" is kept as "2 abc"; the source is dropped.
        Logged << QString::number(Level) + QLatin1Char(' ') + Text;
    }
    qint32 ShowMsg(quint32, qint32, const QString &Text, const QString &, const QString &) override
    {
        Calls << QStringLiteral("ShowMsg ") + Text;
        // Returns 0 immediately without showing anything, so code that branches on the user's
        // answer always takes the path for 0.
        return 0;
    }
    qint32 ScreenCursor() override { return 0; }
    // Pushes and pops are kept only as entries in Calls, with no depth counted; a test checks
    // their balance and nesting from the order of the entries.
    void PushCursor(qint32 Cursor) override { Calls << QStringLiteral("PushCursor %1").arg(Cursor); }
    void PopCursor() override { Calls << QStringLiteral("PopCursor"); }
    QWidget *GetMainForm() override { return nullptr; }
    TPopupMenuEx *GetWindowPopupMenu(const QString &) override { return nullptr; }
    qint32 AngleUnit() override { return 0; }
    TMRProject_ *GetProject() override { return nullptr; }
    void MarkProjectModified() override { ++Modified; }
    void RefreshKernelObjects(const QString &Prefix) override { Calls << QStringLiteral("Refresh ") + Prefix; }
    // This and the two action and image updates below leave no entry in Calls, so a test cannot
    // tell from the host whether they were asked for.
    void InvalidateActions() override { }
    void UpdateActionsByName(const QStringList &) override { }
    void UpdateOwnerChangeImage(const QString &) override { }
    qint32 RegisterLegendForMessages(TMapLegend_ *) override { return -1; }
    void UnregisterLegendForMessages(qint32) override { }
    // The lists are members of the host and are handed out by address, so the host must outlive
    // whatever keeps these pointers. A test can fill the lists directly before the legend asks for
    // them.
    TColorTransfersList *ColorTransfers() override { return &ColorList; }
    TSymbolTransfersList *SymbolTransfers() override { return &SymbolList; }
    TSymbolTransfersList *StyleTransfers() override { return &StyleList; }
    TSymbolLibsList *SymbolLibs() override { return &SymbolLibsList; }
    TStyleLibsList *StyleLibs() override { return &StyleLibsList; }
    ComPtr<IColorTransfer> StdColorTransfer() override { return {}; }
    ComPtr<IStdSymbolTransfer> StdSymbolTransfer() override { return {}; }
    ComPtr<ISymbolLibrary> StdSymbolLibrary() override { return {}; }
    qint32 StdColorTransferIndex() override { return -1; }
    qint32 StdSymbolTransferIndex() override { return -1; }
    qint32 StdStyleTransferIndex() override { return -1; }
    ComPtr<IColorTransfer> DefaultColorTransfer() override { return {}; }
    ComPtr<ISymbolTransfer> DefaultSymbolTransfer() override { return {}; }
    ComPtr<ISymbolTransfer> DefaultStyleTransfer() override { return {}; }
    // DataTreeSource is null by default, so without the first check a drag with a null source
    // would count as coming from the data tree.
    bool IsDataTreeSource(QObject *Source) override { return Source && Source == DataTreeSource; }
    // The selection and the lookups below find nothing, so the legend sees a data tree with no
    // matching item.
    ILegendDataItem *SelectedDataItem() override { return nullptr; }
    ILegendDataItem *DataItemOf(const ComPtr<IMRDataItem> &) override { return nullptr; }
    ILegendDataItem *FindDataByEntry(const ComPtr<IUnknown> &) override { return nullptr; }
    ILegendDataItem *FindDataByName(const QString &) override { return nullptr; }
    ILegendDataItem *FindDatabaseByName(const QString &) override { return nullptr; }
    bool KeptAsStored(const ComPtr<IUnknown> &) override { return false; }
    bool IsSHPForEditEntry(const ComPtr<IUnknown> &) override { return false; }

    // The object a drag from the data tree comes from.
    QObject *DataTreeSource = nullptr;
    // What the legend hands its layer dialogs as their application.
    ILayerDialogsHost *DialogsHost = nullptr;
    TColorTransfersList ColorList;
    TSymbolTransfersList SymbolList{nullptr, 0}, StyleList{nullptr, 1};
    TSymbolLibsList SymbolLibsList;
    TStyleLibsList StyleLibsList;
};

// Host has to be set by the test before the legend needs its application, since LegendHost returns
// null until then. The widgets in Parts are children of Form, directly or through the panel, and
// are deleted with it.
class TTestLegendWindow : public ILegendWindow {
public:
    // The form: the legend panel with its tree, the two tool bars and four dock areas.
    TTestLegendWindow()
        : Form(std::make_unique<QWidget>())
    {
        Parts.Form = Form.get();
        Parts.Panel = new QDockWidget(Form.get());
        Parts.Tree = new TUniTreeView(Parts.Panel);
        Parts.ToolBar = new QToolBar(Form.get());
        Parts.LayersToolBar = new QToolBar(Form.get());
        Parts.DockLeft = new QWidget(Form.get());
        Parts.DockTop = new QWidget(Form.get());
        Parts.DockRight = new QWidget(Form.get());
        Parts.DockBottom = new QWidget(Form.get());
    }

    // Declared first so that it is destroyed last: Events and Parts go before the widgets are
    // deleted.
    std::unique_ptr<QWidget> Form;
    TLegendFormParts Parts;
    // Holds the latest set the legend handed over through SetLegendEvents; each call replaces the
    // one before, and a test can use it to act as the panel.
    TLegendPanelEvents Events;
    TTestLegendHost *Host = nullptr;
    QStringList Calls;
    // Starts pending and is cleared by the first TakeAutoFitPending, which returns true; later
    // calls return false until a test sets it to true again.
    bool AutoFit = true;

    ILegendHost *LegendHost() override { return Host; }
    ComPtr<IMirOcxCtr> Ocx() const override { return {}; }
    void Refresh() override { Calls << QStringLiteral("Refresh"); }
    double Scale() const override { return 0; }
    qint32 LegendCSID() const override { return 0; }
    void InvalidatePreview() override { Calls << QStringLiteral("InvalidatePreview"); }
    void PreviewAfterFitAll() override { Calls << QStringLiteral("PreviewAfterFitAll"); }
    bool TakeAutoFitPending() override { return std::exchange(AutoFit, false); }
    // The entry is "LegendChanged", without the "Set" of the method, so a test must look for that
    // text.
    void SetLegendChanged() override { Calls << QStringLiteral("LegendChanged"); }
    // Gives the same colour each time, so layers that take their colour from here cannot be told
    // apart by it.
    TColor NextLayerColor() override { return 0; }
    // Returns a copy of the struct, but the pointers in it still refer to the widgets of this
    // window's form.
    TLegendFormParts LegendFormParts() const override { return Parts; }
    void SetLegendEvents(const TLegendPanelEvents &Value) override { Events = Value; }
    void DockLegendPanel(qint32 Area) override { Calls << QStringLiteral("Dock %1").arg(Area); }
};
