// A kernel for tests: the real kernel (uMRKernel.h) that also records every operation the program calls on it, in
// order, as "name(arg, arg ...)" (in-arguments only; texts as they are, variants by VarToStr, interfaces as
// "<object>" or "nil"), and that can be told to fail chosen operations. Tests register commands and listeners on
// it as on the real kernel, and create it in place of the real one by ProgID:
//
//   ComPtr<TRecordingKernel> kernel(new TRecordingKernel);
//   TComClassOverride use(PROGID_MRKERNEL, [kernel] { return ComPtr<IUnknown>(static_cast<IMirelKernel *>(kernel.get())); });
#pragma once

#include "outside/uMRKernel.h"
#include "support/ComClassOverride.h"

#include <QSet>
#include <QStringList>

// Subclasses the real kernel and overrides its operations so that a test can observe and steer
// what the program asks of it. An override hands its name and its in-arguments, turned to text by
// the Arg overloads, to the private Record. Calls, FailOn and FailCode are the public state
// between test and kernel: a test fills the last two before it runs the code under test and reads
// Calls afterwards.
class TRecordingKernel : public TMirelKernel {
public:
    // Every operation called, in order.
    QStringList Calls;
    // Operations (by name) that answer this code instead of running; E_FAIL by default.
    QSet<QString> FailOn;
    // One code serves the whole FailOn set. To have two operations answer different codes, change
    // it between their calls.
    HRESULT FailCode = E_FAIL;

    // The calls of one operation ("fireEvent" -> "fireEvent(onOpenProject)" ...).
    QStringList CallsOf(const QString &operation) const;
    // Empties the record only. FailOn and FailCode stay as they are, so an operation told to fail
    // keeps failing after this.
    void ClearCalls() { Calls.clear(); }

    // The overload follows the static type of the argument, so the same bits can read differently:
    // -1 is "-1" as qint32 but "4294967295" as quint32. A qint64 fits several overloads equally
    // well and does not compile without a cast.
    static QString Arg(qint32 v) { return QString::number(v); }
    static QString Arg(quint32 v) { return QString::number(v); }
    static QString Arg(quint64 v) { return QString::number(v); }
    // Without this overload a bool would promote to int and be written as "1" or "0". A raw
    // pointer, including a plain string literal, also lands here and becomes "true", because that
    // built-in conversion wins over the one to QString. Wrap literals in a QString first.
    static QString Arg(bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }
    // Fifteen significant digits hide binary rounding noise, so 0.1 + 0.2 is written "0.3". Values
    // from 1e15 upwards switch to exponent form, as "1e+15".
    static QString Arg(double v) { return QString::number(v, 'g', 15); }
    // Nothing is quoted or escaped, so a text that holds a comma looks like two arguments in the
    // record, and an empty text leaves nothing between the separators.
    static QString Arg(const QString &v) { return v; }
    static QString Arg(const OleVariant &v);
    // Tells only whether an object was passed, not which one. The text therefore stays the same
    // from run to run, where an address would not.
    static QString Arg(const ComPtr<IUnknown> &v) { return v ? QStringLiteral("<object>") : QStringLiteral("nil"); }
    static QString Arg(const QList<qint32> &v);
    static QString Arg(const QList<OleVariant> &v);

    // An operation that the base gains without an override here would run unrecorded and could not
    // be made to fail. The override keyword makes the compiler reject a declaration whose
    // signature no longer matches the base.
    HRESULT addProgramVersion(qint32 version) override;
    HRESULT setUserDataFolder(const QString &folder) override;
    HRESULT setKernelSetting(const QString &name, const OleVariant &value) override;
    HRESULT setAngleUnit(qint32 unit) override;
    HRESULT setUseZoomWindow(bool use) override;
    HRESULT setUseZoomWindowMB(bool use) override;
    HRESULT setDebugLevel(qint32 level) override;
    HRESULT setLanguage(qint32 languageId) override;
    HRESULT setApplicationID(const QString &id) override;
    HRESULT setLoadArg(const OleVariant &ids) override;
    HRESULT initialize(HWND appWindow, HWND mainWindow, const ComPtr<IUnknown> &application) override;
    HRESULT setModuleInstance(quint64 instance) override;
    HRESULT setMainWindow(HWND mainWindow) override;
    HRESULT setCodePage(qint32 codePage) override;
    HRESULT setUndoDepth(qint32 depth) override;
    HRESULT setHelpFile(const QString &fileName) override;
    HRESULT startRun() override;
    HRESULT endRun() override;
    HRESULT applicationEnd() override;
    HRESULT setDefaultCS(qint32 id) override;
    HRESULT setDefaultCSForRasters(qint32 id) override;
    HRESULT setWorkingDirectory(const QString &folder) override;
    HRESULT setSettingsBlock(bool on, const QList<qint32> &values) override;
    HRESULT setEditedDatabase(const OleVariant &entry) override;
    HRESULT setActiveWindow(const OleVariant &key, qint32 value) override;
    // takeFocus is an answer and so is left out of the recorded text. As an operation named in
    // FailOn does not run, callers should give such a reference a value before the call.
    HRESULT windowTakesFocus(const OleVariant &key, bool &takeFocus) override;
    HRESULT setZoomWindowShown(bool shown) override;
    HRESULT coordSysDialog(HWND owner, qint32 currentId, qint32 &chosenId) override;
    // With the name "X" and word 0 the record reads "executeCommand(X, 0)"; result does not appear
    // in it.
    HRESULT executeCommand(const QString &name, qint32 word, qint32 &result) override;
    HRESULT commandChecked(const QString &name, qint32 &state) override;
    HRESULT commandEnabled(const QString &name, qint32 &state) override;
    HRESULT activeCommand(qint32 &index) override;
    HRESULT activeCommandLevel(qint32 &level) override;
    HRESULT activeCommandWindow(HWND &window) override;
    HRESULT cancelActiveCommand() override;
    HRESULT endActiveCommand() override;
    HRESULT lastErrorText(QString &text) override;
    HRESULT setCancelRequest(qint32 request) override;
    HRESULT fireEvent(const QString &name) override;
    HRESULT fireEventByNumber(qint32 number, const ComPtr<IUnknown> &sender, const OleVariant &p1, const OleVariant &p2, const OleVariant &p3) override;
    // Unlike fireEventByNumber this takes no sender, so its first recorded argument after the
    // number is p1.
    HRESULT queryEventByNumber(qint32 number, const OleVariant &p1, const OleVariant &p2, const OleVariant &p3, OleVariant &answer) override;
    HRESULT replyDataRequest(const OleVariant &request, const OleVariant &value) override;
    HRESULT onWindowCreated(const OleVariant &key, qint32 &cont) override;
    HRESULT onWindowActivated(const OleVariant &key, qint32 &cont) override;
    HRESULT onWindowDeactivated(const OleVariant &key, qint32 &cont) override;
    HRESULT onWindowCloseQuery(const OleVariant &key, qint32 &canClose, qint32 &cont) override;
    HRESULT onWindowClose(const OleVariant &key, qint32 &cont) override;
    HRESULT onKeyDown(const OleVariant &key, qint32 shift, qint32 keyCode, qint32 &cont) override;
    HRESULT onKeyUp(const OleVariant &key, qint32 shift, qint32 keyCode, qint32 &cont) override;
    HRESULT onKeyPress(const OleVariant &key, qint32 shift, qint32 character, qint32 &cont) override;
    HRESULT onMouseDown(const OleVariant &key, qint32 button, qint32 shift, qint32 x, qint32 y, qint32 &cont) override;
    HRESULT onMouseUp(const OleVariant &key, qint32 button, qint32 shift, qint32 x, qint32 y, qint32 &cont) override;
    HRESULT onDblClick(const OleVariant &key, qint32 button, qint32 shift, qint32 x, qint32 y, qint32 &cont) override;
    HRESULT onMouseMove(const OleVariant &key, qint32 button, qint32 shift, qint32 x, qint32 y, qint32 &cont) override;
    HRESULT onMouseHover(const OleVariant &key, qint32 button, qint32 shift, qint32 x, qint32 y, qint32 &cont) override;
    HRESULT onMouseLeave(const OleVariant &key, qint32 button, qint32 shift, qint32 x, qint32 y, qint32 &cont) override;
    HRESULT onMouseWheel(const OleVariant &key, qint32 button, qint32 shift, qint32 x, qint32 y, qint32 delta, qint32 &cont) override;
    HRESULT onScroll(const OleVariant &key, qint32 flags, qint32 xPos, qint32 yPos, qint32 &cont) override;
    HRESULT onViewChanged(const OleVariant &key, double v1, double h1, double vd, double hd, qint32 &cont) override;
    HRESULT onControlResized(const OleVariant &key, qint32 width, qint32 height, qint32 &cont) override;
    HRESULT onMaximize(qint32 &value) override;
    HRESULT onMinimize(qint32 &value) override;
    HRESULT onRestore(qint32 &value) override;
    HRESULT offerKey(const OleVariant &key, qint32 modifiers, qint32 keyCode, qint32 &passOn) override;
    // counter is an in-argument although it stands after four answer references, so in the record
    // it directly follows y.
    HRESULT popupMenu(const OleVariant &context, qint32 x, qint32 y, OleVariant &result, OleVariant &captions, OleVariant &images, OleVariant &flags, qint32 counter, qint32 &cont) override;
    HRESULT popupItemClick(const OleVariant &context, qint32 index, qint32 counter) override;
    HRESULT toolbarItemClick(qint32 index, qint32 toolbarTag) override;
    HRESULT changeImage(const QString &id) override;
    HRESULT drawImage(const QString &id, QPainter *painter, qint32 width, qint32 height) override;
    // args is a mutable reference: the caller must pass a named list, and may find its elements
    // changed on return.
    HRESULT raiseEvent(qint32 dispid, QList<OleVariant> &args) override;
private:
    // Takes the arguments as finished texts. The operation name must be spelled exactly as tests
    // spell it in FailOn, since that lookup is case-sensitive: "FireEvent" does not match
    // "fireEvent".
    HRESULT Record(const QString &operation, const QStringList &args);
};
