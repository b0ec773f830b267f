// Secrets (passwords) kept outside the registry and the program's files: stored, read and deleted by a service name
// and an account name.
//
// The process uses one store, chosen at its first use: the desktop's secret service when one can be reached on the
// session bus, otherwise a store in memory whose secrets live for this run only. Tests install the memory store with
// SetCredentialStore so that they never touch a user's keyring.
#pragma once

#include <QHash>
#include <QString>
#include <memory>

class ICredentialStore {
public:
    virtual ~ICredentialStore() = default;
    // Keeps the secret under service and account, replacing an earlier one; false when the store refused it.
    virtual bool StoreSecret(const QString &Service, const QString &Account, const QString &Secret) = 0;
    // The secret kept under service and account; false (Secret unchanged) when there is none or it cannot be read.
    virtual bool ReadSecret(const QString &Service, const QString &Account, QString &Secret) = 0;
    // Forgets the secret; true when none is kept afterwards.
    virtual bool DeleteSecret(const QString &Service, const QString &Account) = 0;
    // True when the secrets outlive the run.
    virtual bool Persistent() const = 0;
};

// Secrets in memory, for this run only.
class TMemoryCredentialStore : public ICredentialStore {
public:
    bool StoreSecret(const QString &Service, const QString &Account, const QString &Secret) override;
    bool ReadSecret(const QString &Service, const QString &Account, QString &Secret) override;
    bool DeleteSecret(const QString &Service, const QString &Account) override;
    bool Persistent() const override { return false; }
    int Count() const { return int(FSecrets.size()); }

private:
    QHash<QString, QString> FSecrets; // service + '\n' + account -> secret
};

// The desktop's secret service (its default collection); nullptr when no session bus or no secret service can be
// reached.
std::unique_ptr<ICredentialStore> OpenSecretServiceStore();

// The store of this process: the secret service when OpenSecretServiceStore gives one at the first use, otherwise a
// TMemoryCredentialStore.
ICredentialStore &CredentialStore();
// Replaces the store of this process (tests). nullptr lets the next use choose again.
void SetCredentialStore(std::unique_ptr<ICredentialStore> Store);
