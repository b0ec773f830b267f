/*
 * Holds the process's one credential store and the in-memory fallback. CredentialStore() tries the
 * secret service while no store is set and then keeps returning the same object. The mutex covers
 * choosing and replacing the store, not the calls made on it.
 */
#include "platform/uCredentials.h"

#include "platform/uPlatformLog.h"

#include <mutex>

namespace {
// The line feed keeps the parts apart: "ab" with "c" and "a" with "bc" give different keys.
QString SecretKey(const QString &Service, const QString &Account)
{
    return Service + QLatin1Char('\n') + Account;
}

std::mutex gStoreLock;
std::unique_ptr<ICredentialStore> gStore;
} // namespace

bool TMemoryCredentialStore::StoreSecret(const QString &Service, const QString &Account, const QString &Secret)
{
    FSecrets.insert(SecretKey(Service, Account), Secret);
    return true;
}

bool TMemoryCredentialStore::ReadSecret(const QString &Service, const QString &Account, QString &Secret)
{
    const auto it = FSecrets.constFind(SecretKey(Service, Account));
    if (it == FSecrets.constEnd()) return false;
    Secret = it.value();
    return true;
}

bool TMemoryCredentialStore::DeleteSecret(const QString &Service, const QString &Account)
{
    FSecrets.remove(SecretKey(Service, Account));
    return true;
}

ICredentialStore &CredentialStore()
{
    std::lock_guard<std::mutex> lock(gStoreLock);
    if (!gStore) {
        gStore = OpenSecretServiceStore();
        if (!gStore) {
            PlatformLog(48, QStringLiteral("Credentials"),
                        QStringLiteral("No secret service can be reached: passwords are kept for this run only"));
            gStore = std::make_unique<TMemoryCredentialStore>();
        }
    }
    return *gStore;
}

void SetCredentialStore(std::unique_ptr<ICredentialStore> Store)
{
    std::lock_guard<std::mutex> lock(gStoreLock);
    // The former store is destroyed here, so references to it from CredentialStore() end with this
    // call.
    gStore = std::move(Store);
}
