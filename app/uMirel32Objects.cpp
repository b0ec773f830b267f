// Object paths of the application and the kernel's named-object store that the application keeps current.
#include "app/uMirel32.h"
#include "mapwindows/uDBWindows.h"
#include "outside/uComFactory.h"

#include <QRegularExpression>

namespace {

// The text after the first occurrence of Word (case-insensitive), or a null text when Text does not contain it.
QString RestAfter(const QString &Text, const QString &Word)
{
    const qsizetype at = Text.indexOf(Word, 0, Qt::CaseInsensitive);
    if (at < 0)
        return QString();
    QString rest = Text.mid(at + Word.size());
    return rest.isNull() ? QStringLiteral("") : rest;
}

bool Contains(const QString &Text, const char *Word)
{
    return Text.contains(QLatin1String(Word), Qt::CaseInsensitive);
}

} // namespace

ComPtr<IUnknown> TMirel32_::GetObjectByName(const QString &Path)
{
    QString path = Path.trimmed().toLower();
    if (path == QLatin1String("application"))
        return ComPtr<IUnknown>(AutomationIntf);
    const qsizetype app = path.indexOf(QLatin1String("application"));
    if (app >= 0)
        path.remove(app, qsizetype(sizeof("application") - 1) + 1);

    static const char *const branches[] = {"kernel", "mapwindows", "datatree", "databasewindows", "options",
                                           "currentproject", "colortransfers", "symboltransfers", "styletransfers"};
    QString branch;
    for (const char *b : branches)
        if (path.contains(QLatin1String(b))) {
            branch = QString::fromLatin1(b);
            break;
        }
    IMirelKernel *kernel = KernelIntf.get();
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
        // "hint", "styleLibs", "cartoConnector" and every other path: no object here.
        return nullptr;
    }
    const QString rest = RestAfter(path, branch);
    if (branch == QLatin1String("kernel")) {
        if (!kernel)
            return nullptr;
        if (rest.isEmpty())
            return ComPtr<IUnknown>(static_cast<IUnknown *>(kernel));
        if (Contains(rest, "csmanager")) {
            const QString after = RestAfter(rest, QStringLiteral("csmanager"));
            const ComPtr<IMRCSManager> cs = kernel->csManager();
            if (after.isEmpty())
                return ComPtr<IUnknown>(cs);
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
        TDBWindow_ *active = ActiveDBWindow();
        if (!active)
            return nullptr;
        if (Contains(RestAfter(rest, QStringLiteral("activedbwindow")), "dbgrid"))
            return active->Grid();
        return ComPtr<IUnknown>(active->Twin);
    }
    // The map windows, the data tree, the attribute-table windows, the project and the transfer lists hand out
    // their automation objects with their own modules; until then their paths name nothing.
    return nullptr;
}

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
            const ComPtr<IUnknown> object = GetObjectByName(name);
            store->setValue(i, object ? OleVariant(object) : OleVariant(ComPtr<IDispatch>()));
        } catch (...) {
        }
    }
}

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

ComPtr<IUnknown> TMirel32_::ResolveOrCreateObject(const QString &Name)
{
    ComPtr<IUnknown> object = GetObjectByName(Name);
    if (object || Name.isEmpty() || Name.size() > 128 || !IsComClassRegistered(Name))
        return object;
    Log(LOG_INFORMATION, 1, QStringLiteral("create object: ") + Name);
    if (FAILED(CreateComObjectByProgID(Name, object)))
        return nullptr;
    return object;
}

bool TMirel32_::UpdateObject(qint32 Index)
{
    const ComPtr<IMRObjects> store = KernelIntf ? KernelIntf->objects() : nullptr;
    if (!store || Index < 0 || Index >= store->count())
        return false;
    QString name, link;
    store->getName(Index, name);
    store->getLink(Index, link);
    if (!link.isEmpty()) {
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
