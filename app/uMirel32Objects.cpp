// Object paths of the application and the kernel's named-object store that the application keeps current.
#include "app/uMirel32.h"
#include "automation/uDataTreeAuto.h"
#include "automation/uMapLegendAuto.h"
#include "automation/uMapWindowAuto.h"
#include "automation/uMapWindowsAuto.h"
#include "datatree/uDataTree.h"
#include "legend/uMapLegend.h"
#include "mapwindows/uDBWindows.h"
#include "mapwindows/uMapWindow.h"
#include "mapwindows/uMapWindows.h"
#include "project/uViewPorts.h"
#include "outside/uComFactory.h"
#include "outside/uMREditExecIntf.h"
#include "outsidedraw/uMirOcxCtr.h"
#include "project/uMRProject.h"
#include "projectdef/uProjectDef.h"
#include "transfers/uSymbolLibs.h"

#include <QRegularExpression>

namespace {

// The text after the first occurrence of Word (case-insensitive), or a null text when Text does not contain it.
QString RestAfter(const QString &Text, const QString &Word)
{
    // Only the first occurrence counts. With Word "legend", ".legend.selected" gives ".selected",
    // ".legend" gives an empty text and ".mapocx" gives a null one.
    const qsizetype at = Text.indexOf(Word, 0, Qt::CaseInsensitive);
    if (at < 0)
        return QString();
    QString rest = Text.mid(at + Word.size());
    // Null is kept for "Word not found", so a match at the very end must come back as empty but
    // not null; EndsWithWord() depends on that difference. isEmpty() is true for both, so a caller
    // that tests only isEmpty() has to make sure first that the word is there.
    return rest.isNull() ? QStringLiteral("") : rest;
}

bool Contains(const QString &Text, const char *Word)
{
    return Text.contains(QLatin1String(Word), Qt::CaseInsensitive);
}

// True when Text contains Word and nothing follows it.
bool EndsWithWord(const QString &Text, const char *Word)
{
    const QString rest = RestAfter(Text, QString::fromLatin1(Word));
    return !rest.isNull() && rest.isEmpty();
}

ComPtr<IUnknown> DataItemObject(const TDataItem_ *Item)
{
    // Accepts a null item, so the data tree's lookups can be passed in without a test of their
    // own.
    return Item ? ComPtr<IUnknown>(Item->Automation) : nullptr;
}

} // namespace

// Resolves a path in steps: the application prefix is cut off, a branch word is looked for, and
// the text after that word is matched within the branch. It only looks up objects that exist and
// creates none; null stands both for an unknown path and for an object that is not there at
// present.
ComPtr<IUnknown> TMirel32_::GetObjectByName(const QString &Path)
{
    // Everything below compares with lower-case literals, many of them by ==, so the path has to
    // be lowered once here.
    QString path = Path.trimmed().toLower();
    if (path == QLatin1String("application"))
        return ComPtr<IUnknown>(AutomationIntf);
    // Cuts the eleven letters and the one character after them, normally the dot:
    // "application.mapwindows.tools" becomes "mapwindows.tools". The bare word was answered above,
    // so something is expected to remain.
    const qsizetype app = path.indexOf(QLatin1String("application"));
    if (app >= 0)
        path.remove(app, qsizetype(sizeof("application") - 1) + 1);

    // The order matters: the first word of this table found anywhere in the path wins, not the one
    // that stands leftmost in it. "kernel.mapwindows" contains two of the words and must go to the
    // kernel's registry, so "kernel" has to stay ahead of "mapwindows".
    static const char *const branches[] = {"kernel", "mapwindows", "datatree", "databasewindows", "options",
                                           "currentproject", "colortransfers", "symboltransfers", "styletransfers"};
    QString branch;
    for (const char *b : branches)
        if (path.contains(QLatin1String(b))) {
            branch = QString::fromLatin1(b);
            break;
        }
    IMirelKernel *kernel = KernelIntf.get();
    // Without a branch word the whole remaining path must equal one of these names; nothing may
    // follow it.
    if (branch.isEmpty()) {
        if (path == QLatin1String("substpathmanager"))
            return kernel ? ComPtr<IUnknown>(kernel->substPathManager()) : nullptr;
        if (path == QLatin1String("languagemanager"))
            return ComPtr<IUnknown>(LanguageManager());
        if (path == QLatin1String("propertycontainer"))
            return kernel ? ComPtr<IUnknown>(kernel->propertyContainer()) : nullptr;
        if (path == QLatin1String("mirelgps"))
            return ComPtr<IUnknown>(GPS);
        if (path == QLatin1String("toolbardef"))
            return ComPtr<IUnknown>(CommObject);
        if (path == QLatin1String("pellin"))
            return CadastralConnector;
        if (path == QLatin1String("stylelibs"))
            return StyleLibs ? ComPtr<IUnknown>(StyleLibs->Automation) : nullptr;
        // "hint": the application hands out no hint object; "cartoConnector": there is none; every other path
        // names nothing.
        return nullptr;
    }
    // The rest keeps its leading dot: "options.editoptions" leaves ".editoptions". That is why the
    // exact comparisons below include the dot, while those made with Contains() do not need it.
    const QString rest = RestAfter(path, branch);
    if (branch == QLatin1String("kernel")) {
        if (!kernel)
            return nullptr;
        if (rest.isEmpty())
            return ComPtr<IUnknown>(static_cast<IUnknown *>(kernel));
        // Within the kernel branch the members are tried in turn by containment, and the first hit
        // decides. A new word that contains an earlier one, or can occur in the same path, must be
        // placed with that in mind.
        if (Contains(rest, "csmanager")) {
            const QString after = RestAfter(rest, QStringLiteral("csmanager"));
            const ComPtr<IMRCSManager> cs = kernel->csManager();
            if (after.isEmpty())
                return ComPtr<IUnknown>(cs);
            // One dot and one to eight letters lead to the user store, whichever letters they are.
            // ".abc" matches, while a word of nine letters, a digit or a second dot gives null.
            static const QRegularExpression word(QStringLiteral("^\\.[a-z]{1,8}$"));
            if (cs && word.match(after).hasMatch())
                return ComPtr<IUnknown>(cs->userCSStore());
            return nullptr;
        }
        if (Contains(rest, "datacollection"))
            return ComPtr<IUnknown>(kernel->dataCollection());
        if (Contains(rest, "propertycontainer"))
            return ComPtr<IUnknown>(kernel->propertyContainer());
        if (Contains(rest, "objects"))
            return ComPtr<IUnknown>(kernel->objects());
        if (Contains(rest, "mapwindows")) {
            // "kernel.mapwindows" answers with the registry itself, and with "activemapwindow"
            // after it, the registry's active window. A null registry skips the inner call and is
            // returned as null.
            const ComPtr<IMRWindowRegistry> registry = kernel->mapWindows();
            if (registry && Contains(RestAfter(rest, QStringLiteral("mapwindows")), "activemapwindow"))
                return ComPtr<IUnknown>(registry->activeWindow());
            return ComPtr<IUnknown>(registry);
        }
        if (Contains(rest, "databasewindows")) {
            const ComPtr<IMRWindowRegistry> registry = kernel->databaseWindows();
            if (registry && Contains(RestAfter(rest, QStringLiteral("databasewindows")), "activedbwindow"))
                return ComPtr<IUnknown>(registry->activeWindow());
            return ComPtr<IUnknown>(registry);
        }
        if (Contains(rest, "vars"))
            return ComPtr<IUnknown>(kernel->vars());
        if (Contains(rest, "cache"))
            return ComPtr<IUnknown>(kernel->cache());
        return nullptr;
    }
    if (branch == QLatin1String("options")) {
        if (!Options)
            return nullptr;
        if (rest.isEmpty())
            return Options->Automation;
        if (rest == QLatin1String(".editoptions"))
            return Options->Edit()->Automation;
        if (rest == QLatin1String(".commonoptions"))
            return Options->Common()->Automation;
        return nullptr;
    }
    if (branch == QLatin1String("databasewindows")) {
        if (!DBWindows)
            return nullptr;
        if (rest.isEmpty())
            return ComPtr<IUnknown>(DBWindows->Twin);
        if (!Contains(rest, "activedbwindow"))
            return nullptr;
        // The active window is asked for at each call, so the answer follows the user's activation
        // and is null while no attribute window is active.
        TDBWindow_ *active = ActiveDBWindow();
        if (!active)
            return nullptr;
        if (Contains(RestAfter(rest, QStringLiteral("activedbwindow")), "dbgrid"))
            return active->Grid();
        return ComPtr<IUnknown>(active->Twin);
    }
    if (branch == QLatin1String("mapwindows"))
        return MapWindowsObject(rest);
    if (branch == QLatin1String("datatree")) {
        if (!DataTree)
            return nullptr;
        if (rest.isEmpty())
            return ComPtr<IUnknown>(DataTree->Automation);
        // "selected" is tested before the other words, so a path that contains several of them
        // gives the selected item.
        if (Contains(rest, "selected"))
            return DataItemObject(DataTree->GetSelectedItem());
        if (Contains(rest, "projectitem"))
            return DataItemObject(DataTree->ProjectItem());
        if (Contains(rest, "editeddatabase") || Contains(rest, "editeditem"))
            return DataItemObject(DataTree->EditedItem);
        return nullptr;
    }
    if (branch == QLatin1String("currentproject")) {
        if (!Project)
            return nullptr;
        if (rest.isEmpty())
            return ComPtr<IUnknown>(Project->Automation);
        if (rest == QLatin1String(".projectres"))
            return Project->ProjectDef ? ComPtr<IUnknown>(Project->ProjectDef->Automation) : nullptr;
        // Named view ports that are absent fail this condition and end in the null below, just
        // like an unknown word.
        if (rest == QLatin1String(".namedviewports") && Project->NamedViewPorts())
            return ComPtr<IUnknown>(Project->NamedViewPorts()->Twin());
        return nullptr;
    }
    // The transfer lists: the list's own automation object, or its default item's.
    const bool defaultItem = rest == QLatin1String(".defaultitem");
    if (!rest.isEmpty() && !defaultItem)
        return nullptr;
    // A missing color list also fails the next condition, which names the other two branches, and
    // so reaches the final null.
    if (branch == QLatin1String("colortransfers") && ColorTransfers) {
        if (!defaultItem)
            return ComPtr<IUnknown>(ColorTransfers->Automation);
        const TColorTransferItem *item = ColorTransfers->DefaultItem();
        return item ? ComPtr<IUnknown>(item->Automation) : nullptr;
    }
    if (branch == QLatin1String("symboltransfers") || branch == QLatin1String("styletransfers")) {
        const bool style = branch == QLatin1String("styletransfers");
        // Symbol and style transfers share one list class, so one piece of code serves both. Only
        // the list chosen here and the automation object taken from the default item below differ.
        const TSymbolTransfersList *list = style ? StyleTransfers.get() : SymbolTransfers.get();
        if (!list)
            return nullptr;
        if (!defaultItem)
            return ComPtr<IUnknown>(list->Automation);
        if (const TSymbolTransfersItem *item = list->DefaultItem())
            return ComPtr<IUnknown>(style ? item->StyleAutomation : item->SymbolAutomation);
    }
    return nullptr;
}

// Resolves what follows "mapwindows" in a path. Rest is expected in lower case and with its
// leading dot, as GetObjectByName() passes it, because ".tools" and the map control's properties
// are compared exactly.
ComPtr<IUnknown> TMirel32_::MapWindowsObject(const QString &Rest)
{
    if (!MapWindows)
        return nullptr;
    if (Rest.isEmpty())
        return ComPtr<IUnknown>(MapWindows->Twin);
    if (Rest == QLatin1String(".tools"))
        return ComPtr<IUnknown>(MapWindows->ToolsTwin);
    // Null has two causes here: the path does not name the active map window, or it does and none
    // is active. In both cases only the zoom window can still be found.
    TMapWindow_ *window = Contains(Rest, "activemapwindow") ? ActiveMapWindow() : nullptr;
    if (!window) {
        if (EndsWithWord(Rest, "zoomwindow"))
            if (TZoomWindow_ *zoom = MapWindows->ZoomWindow())
                return ComPtr<IUnknown>(zoom->Twin);
        return nullptr;
    }
    const QString below = RestAfter(Rest, QStringLiteral("activemapwindow"));
    if (below.isEmpty())
        return ComPtr<IUnknown>(window->Twin);
    if (Contains(below, "mapocx")) {
        const QString property = RestAfter(below, QStringLiteral("mapocx"));
        const ComPtr<IMirOcxCtr> control = window->Ocx();
        if (!control)
            return nullptr;
        if (property.isEmpty())
            return ComPtr<IUnknown>(control);
        // Only these names reach the control, each as a single word after the dot: ".viewtrf" asks
        // it for "viewtrf", while ".viewtrf.x" equals none of them and gives null.
        static const char *const properties[] = {"viewtrf",  "viewcoll",  "coordmgr", "cacheexe",
                                                 "dynacoll", "rastermgr", "cstools"};
        for (const char *name : properties)
            if (property == QLatin1Char('.') + QLatin1String(name))
                return control->SubObject(QString::fromLatin1(name));
        return nullptr;
    }
    // Reached only when the path does not contain "mapocx", which is tested first.
    // "activemapwindow.legend" gives the legend's twin, and "selected" at the end gives the twin
    // of the selected item, or null when nothing is selected.
    if (Contains(below, "legend")) {
        TMapLegend_ *legend = window->Legend.get();
        const QString after = RestAfter(below, QStringLiteral("legend"));
        if (!legend)
            return nullptr;
        if (after.isEmpty())
            return ComPtr<IUnknown>(legend->AutomationTwin);
        if (EndsWithWord(after, "selected")) {
            const TMapLegendItem_ *selected = legend->Selected();
            return selected ? ComPtr<IUnknown>(selected->AutomationTwin) : nullptr;
        }
        return nullptr;
    }
    if (EndsWithWord(below, "viewports"))
        return ComPtr<IUnknown>(window->ViewPortsTwin);
    return nullptr;
}

// Name must match exactly, including case, unlike the prefix searches below. The loop does not
// stop at a hit, so each entry of that name receives the value; the store tells entries apart by
// name and link, so a name need not be unique.
void TMirel32_::SetKernelObject(const QString &Name, const OleVariant &Value)
{
    const ComPtr<IMRObjects> store = KernelIntf ? KernelIntf->objects() : nullptr;
    if (!store)
        return;
    for (qint32 i = 0, n = store->count(); i < n; ++i) {
        QString name;
        if (SUCCEEDED(store->getName(i, name)) && name == Name)
            store->setValue(i, Value);
    }
}

// Brings the entries whose names start with Prefix up to date by resolving each name again.
// "Application.MapWindows" therefore also covers "Application.MapWindows.ActiveMapWindow", and an
// empty prefix covers the whole store.
void TMirel32_::RefreshKernelObjects(const QString &Prefix)
{
    if (CloseMode == 65535 || !KernelIntf)
        return;
    const ComPtr<IMRObjects> store = KernelIntf->objects();
    if (!store)
        return;
    for (qint32 i = 0, n = store->count(); i < n; ++i) {
        try {
            QString name;
            if (FAILED(store->getName(i, name)) || !name.startsWith(Prefix, Qt::CaseInsensitive))
                continue;
            // The plain lookup is used rather than ResolveOrCreateObject(), so a refresh does not
            // start COM servers.
            const ComPtr<IUnknown> object = GetObjectByName(name);
            // A name that resolves to nothing gets an empty object value. Skipping it would leave
            // the store holding on to an object that the application no longer hands out.
            store->setValue(i, object ? OleVariant(object) : OleVariant(ComPtr<IDispatch>()));
        } catch (...) {
            // A failure on one entry is swallowed and the next entry is processed: the store keeps its former value
            // for it.
        }
    }
}

// Ends with the first matching entry that could be cleared. An entry whose clearing fails does not
// end the search, so a later match still gets its turn.
void TMirel32_::ClearKernelObject(const QString &Prefix)
{
    if (!KernelIntf || Closing)
        return;
    const ComPtr<IMRObjects> store = KernelIntf->objects();
    if (!store)
        return;
    for (qint32 i = 0, n = store->count(); i < n; ++i) {
        QString name;
        if (FAILED(store->getName(i, name)) || !name.startsWith(Prefix, Qt::CaseInsensitive))
            continue;
        if (SUCCEEDED(store->clearValue(i)))
            return;
    }
}

// Tries the name as an object path first and only then as the ProgID of a registered class. The
// application's own objects therefore take precedence over a class of the same name.
ComPtr<IUnknown> TMirel32_::ResolveOrCreateObject(const QString &Name)
{
    ComPtr<IUnknown> object = GetObjectByName(Name);
    // A found object returns here, and so does a name that is empty, longer than 128 characters or
    // not registered; object is null in those cases. The registration test comes last, so it is
    // not made for names already ruled out.
    if (object || Name.isEmpty() || Name.size() > 128 || !IsComClassRegistered(Name))
        return object;
    Log(LOG_INFORMATION, 1, QStringLiteral("create object: ") + Name);
    if (FAILED(CreateComObjectByProgID(Name, object)))
        return nullptr;
    // The editing server serves the kernel it is attached to: one made here is attached at once, so whoever takes
    // it from the store (the cadastral connector, the data tree) finds it working.
    if (const ComPtr<IMirelEditExec> editing = object.query<IMirelEditExec>(); editing && KernelIntf)
        if (const HRESULT hr = editing->attach(KernelIntf); FAILED(hr))
            Log(16, 1, QStringLiteral("create object: %1 - error: %2").arg(Name, SysErrorMessage(hr)));
    return object;
}

// Fills one store entry on demand. True means that the entry was left as it is or that an object
// was found for it; false means a bad index, no store or a name that leads to nothing.
bool TMirel32_::UpdateObject(qint32 Index)
{
    const ComPtr<IMRObjects> store = KernelIntf ? KernelIntf->objects() : nullptr;
    if (!store || Index < 0 || Index >= store->count())
        return false;
    // Both texts stay empty if the store cannot supply them. An empty name resolves to nothing, so
    // the method then ends with false.
    QString name, link;
    store->getName(Index, name);
    store->getLink(Index, link);
    if (!link.isEmpty()) {
        // A linked entry keeps its value when two things hold: the entry the store finds for this
        // name and link has a dispatch value, and this entry already has an object of its own. If
        // either fails, the object is resolved or created anew.
        const qint32 other = store->indexOf(name, link);
        OleVariant otherValue, own;
        if (other >= 0 && SUCCEEDED(store->getValue(other, otherValue)) && otherValue.BaseType() == VT_DISPATCH
            && SUCCEEDED(store->getValue(Index, own)) && own.AsUnknown())
            return true;
    }
    const ComPtr<IUnknown> object = ResolveOrCreateObject(name);
    if (!object)
        return false;
    store->setValue(Index, OleVariant(object));
    return true;
}

// Reads the store and nothing more: the object is neither resolved nor created here. Until
// something has filled the entry, for example through UpdateObject(), the caller has to expect
// null.
ComPtr<IUnknown> TMirel32_::Connections()
{
    const ComPtr<IMRObjects> store = KernelIntf ? KernelIntf->objects() : nullptr;
    if (!store)
        return nullptr;
    const qint32 index = store->indexOf(QStringLiteral("MRQuery2.MirelConnections2"), QString());
    OleVariant value;
    if (index < 0 || FAILED(store->getValue(index, value)))
        return nullptr;
    return value.AsUnknown();
}
