// The application's two event sinks: one on the kernel server (TMRKernelEventSink_), one on the kernel's language
// manager (TMRLangManagerEventSink_). Each connects to its source on creation, turns an event number and its
// arguments into a call on the application object, and disconnects when the application frees it (always before
// the kernel is released).
//
// Arguments arrive in declared order (a1 first). A handler reads only values of the types it expects; an event
// whose argument has another type (or is missing) does nothing and leaves one warning in the log. Unknown event
// numbers are ignored; the result is always S_OK.
#pragma once

#include "outside/uMREventIntf.h"

#include <QList>
#include <QString>

class TMirel32_;

class TMREventSinkBase_ : public TComObject, public IMREventSink {
public:
    // Connects to Source (nothing when it is no event source).
    TMREventSinkBase_(TMirel32_ *Owner, const ComPtr<IUnknown> &Source);
    // Disconnects with the stored cookie and releases the source; events stop reaching the owner.
    void Disconnect();
    bool Connected() const { return FCookie != 0; }
    TMirel32_ *Owner = nullptr;

protected:
    ~TMREventSinkBase_() override;
    // One warning for an event whose arguments do not fit (source: the sink's name).
    void WarnBadArguments(qint32 DispId, const QString &Detail);
    virtual QString SinkName() const = 0;

private:
    ComPtr<IMREventSource> FSource;
    quint32 FCookie = 0;
};

class TMRKernelEventSink_ : public TMREventSinkBase_ {
public:
    using TMREventSinkBase_::TMREventSinkBase_;
    HRESULT Invoke(qint32 dispid, QList<OleVariant> &args) override;

protected:
    QString SinkName() const override { return QStringLiteral("TMRKernelEventSink_"); }

private:
    void Dispatch(qint32 DispId, QList<OleVariant> &Args);
};

class TMRLangManagerEventSink_ : public TMREventSinkBase_ {
public:
    using TMREventSinkBase_::TMREventSinkBase_;
    HRESULT Invoke(qint32 dispid, QList<OleVariant> &args) override;

protected:
    QString SinkName() const override { return QStringLiteral("TMRLangManagerEventSink_"); }
};

// Argument readers shared by the sinks and the application's numbered event: false when the argument is missing
// or has another type.
namespace KernelArgs {
// Any integer type whose value fits 32 bits.
bool Int(const QList<OleVariant> &Args, int Index, qint32 &Value);
// VT_I4 only.
bool I4(const OleVariant &Value, qint32 &Out);
bool Text(const QList<OleVariant> &Args, int Index, QString &Value);
// A Boolean or an integer (non-zero is true).
bool Flag(const OleVariant &Value, bool &Out);
} // namespace KernelArgs
