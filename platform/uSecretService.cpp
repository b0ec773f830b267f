// The credential store over the desktop's secret service (the freedesktop Secret Service on the session bus).
// GLib's headers come first: Qt's keyword macros would break them.
#include <libsecret/secret.h>

#include "platform/uCredentials.h"

#include <QByteArray>
#include <QFileInfo>
#include <QtGlobal>

namespace {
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
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

class TSecretServiceStore : public ICredentialStore {
public:
    bool StoreSecret(const QString &Service, const QString &Account, const QString &Secret) override
    {
        const QByteArray service = Service.toUtf8();
        const QByteArray account = Account.toUtf8();
        const QByteArray label = QStringLiteral("Mirel: %1 (%2)").arg(Service, Account).toUtf8();
        QByteArray secret = Secret.toUtf8();
        GError *error = nullptr;
        const gboolean ok =
            secret_password_store_sync(MirelSecretSchema(), SECRET_COLLECTION_DEFAULT, label.constData(),
                                       secret.constData(), nullptr, &error, "service", service.constData(),
                                       "account", account.constData(), nullptr);
        secret.fill('\0');
        if (error)
            g_error_free(error);
        return ok;
    }

    bool ReadSecret(const QString &Service, const QString &Account, QString &Secret) override
    {
        const QByteArray service = Service.toUtf8();
        const QByteArray account = Account.toUtf8();
        GError *error = nullptr;
        gchar *found = secret_password_lookup_sync(MirelSecretSchema(), nullptr, &error, "service",
                                                   service.constData(), "account", account.constData(), nullptr);
        if (error)
            g_error_free(error);
        if (!found)
            return false;
        Secret = QString::fromUtf8(found);
        secret_password_free(found);
        return true;
    }

    bool DeleteSecret(const QString &Service, const QString &Account) override
    {
        const QByteArray service = Service.toUtf8();
        const QByteArray account = Account.toUtf8();
        GError *error = nullptr;
        secret_password_clear_sync(MirelSecretSchema(), nullptr, &error, "service", service.constData(), "account",
                                   account.constData(), nullptr);
        if (error) {
            g_error_free(error);
            return false;
        }
        return true;
    }

    bool Persistent() const override { return true; }
};
} // namespace

std::unique_ptr<ICredentialStore> OpenSecretServiceStore()
{
    if (!SessionBusKnown())
        return nullptr;
    GError *error = nullptr;
    SecretService *service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    if (error) {
        g_error_free(error);
        if (service)
            g_object_unref(service);
        return nullptr;
    }
    if (!service)
        return nullptr;
    g_object_unref(service);
    return std::make_unique<TSecretServiceStore>();
}
