// Database view definitions ("MRDBView.MRDBViewDef2"): a list of views a data source may be opened as, each with
// its name, provider kind and connection or definition. The data tree finds them in the kernel's named-object
// store under their ProgID, opens their connection and prepares a view by name before it opens the view's entry.
//
// Provider kinds: 4 Oracle views, 32 GeoMedia views, 35 PostGIS. Only PostGIS can be opened here; the others
// answer a failure whose text names the missing driver.
#pragma once

#include "outside/uMRAdoIntf.h"
#include "outside/uMRKernelIntf.h"

#include <QString>

inline const QString PROGID_DBVIEWDEF2 = QStringLiteral("MRDBView.MRDBViewDef2");

enum : qint32 { DBVIEW_PROVIDER_ORACLE = 4, DBVIEW_PROVIDER_GEOMEDIA = 32, DBVIEW_PROVIDER_POSTGIS = 35 };
// The two kinds of views.
enum : qint32 { DBVIEW_KIND_NAMED = 1, DBVIEW_KIND_DEFINED = 2 };

// A connection of views. For PostGIS the data source is a libpq connection text without password
// ("host=... port=... dbname=..."), the further texts are the user (0), the password (1) and the schema (2); the
// password is never shown or logged.
class IMRDBViewConnection : public virtual IDispatch {
public:
    virtual QString DataSource() = 0;
    virtual void SetDataSource(const QString &text) = 0;
    virtual QString KeyText() = 0;
    virtual void SetKeyText(const QString &text) = 0;
    // Further texts by index 0 to 3 ("" out of range).
    virtual QString Text(qint32 index) = 0;
    virtual void SetText(qint32 index, const QString &text) = 0;
    virtual bool IntegratedSecurity() = 0;
    virtual void SetIntegratedSecurity(bool on) = 0;
};

class IMRDBView : public virtual IDispatch {
public:
    virtual qint32 Kind() = 0; // DBVIEW_KIND_...
    virtual QString Name() = 0;
    virtual void SetName(const QString &name) = 0;
    virtual qint32 ProviderKind() = 0;
    virtual void SetProviderKind(qint32 kind) = 0;
    // The view's own connection; when its data source is empty the definitions' connection serves.
    virtual ComPtr<IMRDBViewConnection> Connection() = 0;
    // The statement (a SELECT) or the table ("schema.table") the view shows.
    virtual QString Definition() = 0;
    virtual void SetDefinition(const QString &definition) = 0;
};

class IMRDBViewDefs : public virtual IDispatch {
public:
    virtual qint32 Count() = 0;
    virtual ComPtr<IMRDBView> Item(qint32 index) = 0; // empty out of range
    virtual qint32 IndexOf(const QString &name) = 0;   // without regard to case; -1 when none
    virtual ComPtr<IMRDBView> Add(qint32 kind, const QString &name, qint32 providerKind) = 0;
    virtual HRESULT Delete(qint32 index) = 0;
    virtual void Clear() = 0;
    // The connection the views share, and its provider kind.
    virtual ComPtr<IMRDBViewConnection> Connection() = 0;
    virtual qint32 ProviderKind() = 0;
    virtual void SetProviderKind(qint32 kind) = 0;
    // 0 on success; otherwise non-zero and LastError tells why.
    virtual qint32 OpenConnection() = 0;
    virtual qint32 PrepareView(const QString &name) = 0;
    virtual QString LastError() = 0;
    // The open database connection of the definitions (empty until OpenConnection succeeded).
    virtual ComPtr<IADOConnection> DatabaseConnection() = 0;
};

// Registers the ProgID (once).
void RegisterDBViewClasses();

struct CoMRDBViewDef2 {
    static ComPtr<IMRDBViewDefs> Create();
};

// The definitions in the kernel's named-object store; with create, a new empty list is stored when there is
// none. Empty when the store has none (and create is false).
ComPtr<IMRDBViewDefs> KernelDBViewDefs(IMirelKernel *kernel, bool create);

// The connection string of a PostGIS view connection (for ADO), from its libpq text, user and password.
QString PostGisConnectionString(IMRDBViewConnection *connection);
