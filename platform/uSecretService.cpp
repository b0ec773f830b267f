// The credential store over the desktop's secret service (the freedesktop Secret Service on the session bus).
// GLib's headers come first: Qt's keyword macros would break them.
#include <libsecret/secret.h>

#include "platform/uCredentials.h"
#include "platform/uPlatformLog.h"

#include <QByteArray>
#include <QFileInfo>
#include <QLibrary>
#include <QtGlobal>
#include <type_traits>

namespace {
// The secret service's library with its GLib and GIO is loaded when a password is first stored or read, not at
// every program's start (the symbol editor never asks for one). The headers give the functions' types only.
struct TSecretLibrary {
    // decltype doesn't evaluate its operand, so naming the functions here makes no link-time
    // reference to them, while calls through the pointers are still checked against the headers'
    // prototypes.
    decltype(&secret_password_store_sync) PasswordStore = nullptr;
    decltype(&secret_password_lookup_sync) PasswordLookup = nullptr;
    decltype(&secret_password_clear_sync) PasswordClear = nullptr;
    decltype(&secret_password_free) PasswordFree = nullptr;
    decltype(&secret_service_get_sync) ServiceGet = nullptr;
    decltype(&g_error_free) ErrorFree = nullptr;
    decltype(&g_object_unref) ObjectUnref = nullptr;
};

// The library's functions; nullptr when it cannot be loaded (logged once). It stays loaded until the process ends:
// GLib's types cannot be unloaded.
const TSecretLibrary *SecretLibrary()
{
    // The initialiser runs once, even when several threads arrive together. A failure is kept like
    // a success: after one nullptr no later call tries to load again in this process.
    static const TSecretLibrary *const loaded = []() -> const TSecretLibrary * {
        // On Linux the name and version 0 give libsecret-1.so.0. The table beside it is static
        // because its address is returned and stays in use after the lambda ends.
        static QLibrary library(QStringLiteral("secret-1"), 0);
        static TSecretLibrary functions;
        if (!library.load()) {
            PlatformLog(48, QStringLiteral("Credentials"),
                        QStringLiteral("The secret service's library cannot be loaded: %1").arg(library.errorString()));
            return nullptr;
        }
        // The cast target is deduced from the pointer being filled; its reference is stripped
        // first, since decltype of the parameter is a reference type.
        const auto resolve = [](auto &function, const char *name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(library.resolve(name));
            return function != nullptr;
        };
        // The chain stops at the first missing symbol, so the error text logged below belongs to
        // that one. The two GLib functions are found through the library's own dependencies.
        const bool complete = resolve(functions.PasswordStore, "secret_password_store_sync")
            && resolve(functions.PasswordLookup, "secret_password_lookup_sync")
            && resolve(functions.PasswordClear, "secret_password_clear_sync")
            && resolve(functions.PasswordFree, "secret_password_free")
            && resolve(functions.ServiceGet, "secret_service_get_sync")
            && resolve(functions.ErrorFree, "g_error_free") && resolve(functions.ObjectUnref, "g_object_unref");
        if (!complete) {
            PlatformLog(48, QStringLiteral("Credentials"),
                        QStringLiteral("The secret service's library lacks a function: %1").arg(library.errorString()));
            return nullptr;
        }
        return &functions;
    }();
    return loaded;
}

// Storing, looking up and clearing share this schema. Its attribute names must match the "service"
// and "account" passed in the calls below. With SECRET_SCHEMA_NONE the schema name takes part in
// the match too, so changing it would hide entries stored earlier. The null entry ends the list.
const SecretSchema *MirelSecretSchema()
{
    static const SecretSchema schema = {
        "org.mirel.Credential",
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &schema;
}

// A session bus that can be reached without starting one: GLib would otherwise try to launch a bus of its own.
bool SessionBusKnown()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    // Without an address in the environment, the usual socket is looked for: "/run/user/1000"
    // gives "/run/user/1000/bus". An empty folder is refused first, or "/bus" would be tested.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

// Works through the function table it is given, by reference, so the table must outlive the store;
// the static one does. The calls are synchronous and hold up the calling thread until the service
// has answered.
class TSecretServiceStore : public ICredentialStore {
public:
    explicit TSecretServiceStore(const TSecretLibrary &Library)
        : FLib(Library)
    {
    }

    bool StoreSecret(const QString &Service, const QString &Account, const QString &Secret) override
    {
        // The UTF-8 copies are named locals because the call takes bare pointers into them. The
        // attributes follow as name and value pairs, closed by nullptr.
        const QByteArray service = Service.toUtf8();
        const QByteArray account = Account.toUtf8();
        const QByteArray label = QStringLiteral("Mirel: %1 (%2)").arg(Service, Account).toUtf8();
        QByteArray secret = Secret.toUtf8();
        GError *error = nullptr;
        const gboolean ok =
            FLib.PasswordStore(MirelSecretSchema(), SECRET_COLLECTION_DEFAULT, label.constData(),
                                       secret.constData(), nullptr, &error, "service", service.constData(),
                                       "account", account.constData(), nullptr);
        // Overwrites this UTF-8 copy before its memory is released, whether or not storing
        // succeeded. It must come after the call, which reads the same buffer.
        secret.fill('\0');
        if (error)
            FLib.ErrorFree(error);
        return ok;
    }

    bool ReadSecret(const QString &Service, const QString &Account, QString &Secret) override
    {
        const QByteArray service = Service.toUtf8();
        const QByteArray account = Account.toUtf8();
        GError *error = nullptr;
        gchar *found = FLib.PasswordLookup(MirelSecretSchema(), nullptr, &error, "service",
                                                   service.constData(), "account", account.constData(), nullptr);
        if (error)
            FLib.ErrorFree(error);
        // No match and a failed call both end here: the result is false and Secret keeps its
        // former value. A stored empty password is not null and counts as found.
        if (!found)
            return false;
        Secret = QString::fromUtf8(found);
        // Only after the text has been copied: this function wipes the memory before it frees it,
        // which a plain g_free would not do.
        FLib.PasswordFree(found);
        return true;
    }

    bool DeleteSecret(const QString &Service, const QString &Account) override
    {
        const QByteArray service = Service.toUtf8();
        const QByteArray account = Account.toUtf8();
        GError *error = nullptr;
        FLib.PasswordClear(MirelSecretSchema(), nullptr, &error, "service", service.constData(), "account",
                                   account.constData(), nullptr);
        // The call's own result is ignored because it is also false when nothing matched. Only an
        // error counts, so deleting an entry that does not exist returns true.
        if (error) {
            FLib.ErrorFree(error);
            return false;
        }
        return true;
    }

    bool Persistent() const override { return true; }

private:
    const TSecretLibrary &FLib;
};
} // namespace

// Goes from the cheapest test to the dearest: bus, library, then a real connection. Any failure
// gives nullptr, and without a known bus the library is not even loaded.
std::unique_ptr<ICredentialStore> OpenSecretServiceStore()
{
    if (!SessionBusKnown())
        return nullptr;
    const TSecretLibrary *lib = SecretLibrary();
    if (!lib)
        return nullptr;
    GError *error = nullptr;
    // A trial connection: a service that is absent or refuses a session shows up here and not at
    // the first password.
    SecretService *service = lib->ServiceGet(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    if (error) {
        lib->ErrorFree(error);
        if (service)
            lib->ObjectUnref(service);
        return nullptr;
    }
    if (!service)
        return nullptr;
    // The trial's reference is given back at once; the store's calls name no service object and
    // need none from here.
    lib->ObjectUnref(service);
    return std::make_unique<TSecretServiceStore>(*lib);
}
