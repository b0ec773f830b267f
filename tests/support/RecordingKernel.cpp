/*
 * Stands in front of TMirelKernel and keeps a readable log of the calls made to it. Each override
 * turns its input arguments into text with Arg and hands them to Record, which adds a line to
 * Calls and decides whether the call is to fail. On a failure code the override returns at once
 * and the base never sees the call; otherwise the base does the work and its result goes back
 * unchanged. A test sets FailOn and FailCode beforehand and reads Calls or CallsOf afterwards.
 */
#include "support/RecordingKernel.h"

// Gives the whole recorded lines, in the order of the calls; the list is empty if the operation
// was never called.
QStringList TRecordingKernel::CallsOf(const QString &operation) const
{
    QStringList list;
    // The bracket ends the name, so that "activeCommand" doesn't also find the lines of
    // activeCommandLevel and activeCommandWindow.
    const QString prefix = operation + QLatin1Char('(');
    for (const QString &c : Calls)
        if (c.startsWith(prefix))
            list << c;
    return list;
}

QString TRecordingKernel::Arg(const OleVariant &v)
{
    // An object is written without its address, so the line is the same in each run, but two
    // different objects can't be told apart in it.
    if (v.IsInterface())
        return VarIsClear(v) ? QStringLiteral("nil") : QStringLiteral("<object>");
    if (v.IsArray()) {
        QStringList items;
        // Goes by the array's own bounds, both included, so an array from 1 to 2 gives two items
        // and one whose high bound is below the low one gives "[]". Arrays within arrays come out
        // as nested brackets.
        for (qint32 i = v.LowBound(); i <= v.HighBound(); ++i)
            items << Arg(v.GetElement(i));
        return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    // A value that has no plain text form must not break the recording, so the exception is caught
    // and the debug text is written instead.
    try {
        return VarToStr(v);
    } catch (const Exception &) {
        return v.DebugText();
    }
}

// The values 3 and 7 give "[3, 7]", an empty list "[]": the same form as a variant array has.
QString TRecordingKernel::Arg(const QList<qint32> &v)
{
    QStringList items;
    for (const qint32 i : v)
        items << QString::number(i);
    return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// Each element goes through the variant form of Arg, so objects and arrays in the list are written
// as they would be alone.
QString TRecordingKernel::Arg(const QList<OleVariant> &v)
{
    QStringList items;
    for (const OleVariant &i : v)
        items << Arg(i);
    return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// Record("op", {"1", "2"}) adds "op(1, 2)". The arguments are joined as they are, without quoting
// or escaping here, so a comma inside one looks like a separator.
HRESULT TRecordingKernel::Record(const QString &operation, const QStringList &args)
{
    // Added before the failure is decided, so a call made to fail is in the list as well.
    Calls << operation + QLatin1Char('(') + args.join(QStringLiteral(", ")) + QLatin1Char(')');
    // The name must match exactly. It isn't taken out of FailOn, so the operation fails on each
    // call until the test removes it. FailCode has to be a failure code: with a success code the
    // overrides would go on to the base.
    return FailOn.contains(operation) ? FailCode : S_OK;
}

// The pattern of all the overrides: hr lives only within the if, and after it the base's own
// result is returned. A failure in the base therefore leaves the same line in Calls as a success
// does.
HRESULT TRecordingKernel::addProgramVersion(qint32 version)
{
    if (const HRESULT hr = Record(QStringLiteral("addProgramVersion"), {Arg(version)}); FAILED(hr))
        return hr;
    return TMirelKernel::addProgramVersion(version);
}

HRESULT TRecordingKernel::setUserDataFolder(const QString &folder)
{
    if (const HRESULT hr = Record(QStringLiteral("setUserDataFolder"), {Arg(folder)}); FAILED(hr))
        return hr;
    return TMirelKernel::setUserDataFolder(folder);
}

// FailOn knows operations, not arguments: with this name in it, every setting fails, whichever
// name is passed.
HRESULT TRecordingKernel::setKernelSetting(const QString &name, const OleVariant &value)
{
    if (const HRESULT hr = Record(QStringLiteral("setKernelSetting"), {Arg(name), Arg(value)}); FAILED(hr))
        return hr;
    return TMirelKernel::setKernelSetting(name, value);
}

HRESULT TRecordingKernel::setAngleUnit(qint32 unit)
{
    if (const HRESULT hr = Record(QStringLiteral("setAngleUnit"), {Arg(unit)}); FAILED(hr))
        return hr;
    return TMirelKernel::setAngleUnit(unit);
}

// Its name is the beginning of setUseZoomWindowMB, yet the two are kept apart: FailOn compares
// whole names and CallsOf includes the bracket.
HRESULT TRecordingKernel::setUseZoomWindow(bool use)
{
    if (const HRESULT hr = Record(QStringLiteral("setUseZoomWindow"), {Arg(use)}); FAILED(hr))
        return hr;
    return TMirelKernel::setUseZoomWindow(use);
}

HRESULT TRecordingKernel::setUseZoomWindowMB(bool use)
{
    if (const HRESULT hr = Record(QStringLiteral("setUseZoomWindowMB"), {Arg(use)}); FAILED(hr))
        return hr;
    return TMirelKernel::setUseZoomWindowMB(use);
}

HRESULT TRecordingKernel::setDebugLevel(qint32 level)
{
    if (const HRESULT hr = Record(QStringLiteral("setDebugLevel"), {Arg(level)}); FAILED(hr))
        return hr;
    return TMirelKernel::setDebugLevel(level);
}

HRESULT TRecordingKernel::setLanguage(qint32 languageId)
{
    if (const HRESULT hr = Record(QStringLiteral("setLanguage"), {Arg(languageId)}); FAILED(hr))
        return hr;
    return TMirelKernel::setLanguage(languageId);
}

HRESULT TRecordingKernel::setApplicationID(const QString &id)
{
    if (const HRESULT hr = Record(QStringLiteral("setApplicationID"), {Arg(id)}); FAILED(hr))
        return hr;
    return TMirelKernel::setApplicationID(id);
}

// An array of ids is written in brackets and counts as one argument; a single value is written
// without them.
HRESULT TRecordingKernel::setLoadArg(const OleVariant &ids)
{
    if (const HRESULT hr = Record(QStringLiteral("setLoadArg"), {Arg(ids)}); FAILED(hr))
        return hr;
    return TMirelKernel::setLoadArg(ids);
}

// A forced failure leaves the base without its initialize call, while other operations still go
// through to it unless they are named in FailOn too.
HRESULT TRecordingKernel::initialize(HWND appWindow, HWND mainWindow, const ComPtr<IUnknown> &application)
{
    if (const HRESULT hr = Record(QStringLiteral("initialize"), {Arg(appWindow), Arg(mainWindow), Arg(application)}); FAILED(hr))
        return hr;
    return TMirelKernel::initialize(appWindow, mainWindow, application);
}

HRESULT TRecordingKernel::setModuleInstance(quint64 instance)
{
    if (const HRESULT hr = Record(QStringLiteral("setModuleInstance"), {Arg(instance)}); FAILED(hr))
        return hr;
    return TMirelKernel::setModuleInstance(instance);
}

HRESULT TRecordingKernel::setMainWindow(HWND mainWindow)
{
    if (const HRESULT hr = Record(QStringLiteral("setMainWindow"), {Arg(mainWindow)}); FAILED(hr))
        return hr;
    return TMirelKernel::setMainWindow(mainWindow);
}

HRESULT TRecordingKernel::setCodePage(qint32 codePage)
{
    if (const HRESULT hr = Record(QStringLiteral("setCodePage"), {Arg(codePage)}); FAILED(hr))
        return hr;
    return TMirelKernel::setCodePage(codePage);
}

HRESULT TRecordingKernel::setUndoDepth(qint32 depth)
{
    if (const HRESULT hr = Record(QStringLiteral("setUndoDepth"), {Arg(depth)}); FAILED(hr))
        return hr;
    return TMirelKernel::setUndoDepth(depth);
}

HRESULT TRecordingKernel::setHelpFile(const QString &fileName)
{
    if (const HRESULT hr = Record(QStringLiteral("setHelpFile"), {Arg(fileName)}); FAILED(hr))
        return hr;
    return TMirelKernel::setHelpFile(fileName);
}

// Without arguments the line is exactly "startRun()", brackets included.
HRESULT TRecordingKernel::startRun()
{
    if (const HRESULT hr = Record(QStringLiteral("startRun"), {}); FAILED(hr))
        return hr;
    return TMirelKernel::startRun();
}

// When made to fail, the base isn't told of the end of the run, so its startRun stays without a
// counterpart.
HRESULT TRecordingKernel::endRun()
{
    if (const HRESULT hr = Record(QStringLiteral("endRun"), {}); FAILED(hr))
        return hr;
    return TMirelKernel::endRun();
}

// A forced failure also skips whatever the base does at the end of the application; a test that
// uses it must allow for that.
HRESULT TRecordingKernel::applicationEnd()
{
    if (const HRESULT hr = Record(QStringLiteral("applicationEnd"), {}); FAILED(hr))
        return hr;
    return TMirelKernel::applicationEnd();
}

// Recorded apart from setDefaultCSForRasters; failing one leaves the other working.
HRESULT TRecordingKernel::setDefaultCS(qint32 id)
{
    if (const HRESULT hr = Record(QStringLiteral("setDefaultCS"), {Arg(id)}); FAILED(hr))
        return hr;
    return TMirelKernel::setDefaultCS(id);
}

HRESULT TRecordingKernel::setDefaultCSForRasters(qint32 id)
{
    if (const HRESULT hr = Record(QStringLiteral("setDefaultCSForRasters"), {Arg(id)}); FAILED(hr))
        return hr;
    return TMirelKernel::setDefaultCSForRasters(id);
}

HRESULT TRecordingKernel::setWorkingDirectory(const QString &folder)
{
    if (const HRESULT hr = Record(QStringLiteral("setWorkingDirectory"), {Arg(folder)}); FAILED(hr))
        return hr;
    return TMirelKernel::setWorkingDirectory(folder);
}

// The values form one bracketed argument: 1, 0 and 5 are written as "[1, 0, 5]". The commas inside
// are the same as those between arguments, so compare the whole line rather than split it.
HRESULT TRecordingKernel::setSettingsBlock(bool on, const QList<qint32> &values)
{
    if (const HRESULT hr = Record(QStringLiteral("setSettingsBlock"), {Arg(on), Arg(values)}); FAILED(hr))
        return hr;
    return TMirelKernel::setSettingsBlock(on, values);
}

// If the entry is an object, the line shows only that one was passed, or "nil" for none, not which
// one.
HRESULT TRecordingKernel::setEditedDatabase(const OleVariant &entry)
{
    if (const HRESULT hr = Record(QStringLiteral("setEditedDatabase"), {Arg(entry)}); FAILED(hr))
        return hr;
    return TMirelKernel::setEditedDatabase(entry);
}

HRESULT TRecordingKernel::setActiveWindow(const OleVariant &key, qint32 value)
{
    if (const HRESULT hr = Record(QStringLiteral("setActiveWindow"), {Arg(key), Arg(value)}); FAILED(hr))
        return hr;
    return TMirelKernel::setActiveWindow(key, value);
}

// takeFocus carries the answer and so isn't recorded. On a forced failure it isn't touched and
// keeps the value the caller gave it.
HRESULT TRecordingKernel::windowTakesFocus(const OleVariant &key, bool &takeFocus)
{
    if (const HRESULT hr = Record(QStringLiteral("windowTakesFocus"), {Arg(key)}); FAILED(hr))
        return hr;
    return TMirelKernel::windowTakesFocus(key, takeFocus);
}

HRESULT TRecordingKernel::setZoomWindowShown(bool shown)
{
    if (const HRESULT hr = Record(QStringLiteral("setZoomWindowShown"), {Arg(shown)}); FAILED(hr))
        return hr;
    return TMirelKernel::setZoomWindowShown(shown);
}

// The line is in Calls before the base is asked, and a forced failure returns without asking it,
// so chosenId then stays as it was. Only the owner and the current id are recorded, not the
// choice.
HRESULT TRecordingKernel::coordSysDialog(HWND owner, qint32 currentId, qint32 &chosenId)
{
    if (const HRESULT hr = Record(QStringLiteral("coordSysDialog"), {Arg(owner), Arg(currentId)}); FAILED(hr))
        return hr;
    return TMirelKernel::coordSysDialog(owner, currentId, chosenId);
}

// Recorded before the command runs, so calls that the command itself makes to this kernel come
// after this line in Calls.
HRESULT TRecordingKernel::executeCommand(const QString &name, qint32 word, qint32 &result)
{
    if (const HRESULT hr = Record(QStringLiteral("executeCommand"), {Arg(name), Arg(word)}); FAILED(hr))
        return hr;
    return TMirelKernel::executeCommand(name, word, result);
}

// The return value tells whether the question could be asked, state holds the answer. Only the
// first can be forced from FailOn.
HRESULT TRecordingKernel::commandChecked(const QString &name, qint32 &state)
{
    if (const HRESULT hr = Record(QStringLiteral("commandChecked"), {Arg(name)}); FAILED(hr))
        return hr;
    return TMirelKernel::commandChecked(name, state);
}

HRESULT TRecordingKernel::commandEnabled(const QString &name, qint32 &state)
{
    if (const HRESULT hr = Record(QStringLiteral("commandEnabled"), {Arg(name)}); FAILED(hr))
        return hr;
    return TMirelKernel::commandEnabled(name, state);
}

// Questions are recorded like commands, so a test that compares the whole of Calls has to expect
// this line as well; CallsOf picks out one operation.
HRESULT TRecordingKernel::activeCommand(qint32 &index)
{
    if (const HRESULT hr = Record(QStringLiteral("activeCommand"), {}); FAILED(hr))
        return hr;
    return TMirelKernel::activeCommand(index);
}

HRESULT TRecordingKernel::activeCommandLevel(qint32 &level)
{
    if (const HRESULT hr = Record(QStringLiteral("activeCommandLevel"), {}); FAILED(hr))
        return hr;
    return TMirelKernel::activeCommandLevel(level);
}

// The window found is an output and doesn't appear: the line is "activeCommandWindow()" whatever
// the base answers.
HRESULT TRecordingKernel::activeCommandWindow(HWND &window)
{
    if (const HRESULT hr = Record(QStringLiteral("activeCommandWindow"), {}); FAILED(hr))
        return hr;
    return TMirelKernel::activeCommandWindow(window);
}

// Has its own name beside endActiveCommand, so a test can tell from Calls which way a command was
// ended.
HRESULT TRecordingKernel::cancelActiveCommand()
{
    if (const HRESULT hr = Record(QStringLiteral("cancelActiveCommand"), {}); FAILED(hr))
        return hr;
    return TMirelKernel::cancelActiveCommand();
}

HRESULT TRecordingKernel::endActiveCommand()
{
    if (const HRESULT hr = Record(QStringLiteral("endActiveCommand"), {}); FAILED(hr))
        return hr;
    return TMirelKernel::endActiveCommand();
}

// A call failed through FailOn never got to the base, so the base can't have noted an error for
// it; the text comes from the base alone.
HRESULT TRecordingKernel::lastErrorText(QString &text)
{
    if (const HRESULT hr = Record(QStringLiteral("lastErrorText"), {}); FAILED(hr))
        return hr;
    return TMirelKernel::lastErrorText(text);
}

HRESULT TRecordingKernel::setCancelRequest(qint32 request)
{
    if (const HRESULT hr = Record(QStringLiteral("setCancelRequest"), {Arg(request)}); FAILED(hr))
        return hr;
    return TMirelKernel::setCancelRequest(request);
}

// Events fired by name and by number are logged under different operations, so a test that wants
// both has to ask CallsOf twice.
HRESULT TRecordingKernel::fireEvent(const QString &name)
{
    if (const HRESULT hr = Record(QStringLiteral("fireEvent"), {Arg(name)}); FAILED(hr))
        return hr;
    return TMirelKernel::fireEvent(name);
}

// The three parameters are written in each case, even if they hold nothing, so the number is first
// and the sender second in the line.
HRESULT TRecordingKernel::fireEventByNumber(qint32 number, const ComPtr<IUnknown> &sender, const OleVariant &p1, const OleVariant &p2, const OleVariant &p3)
{
    if (const HRESULT hr = Record(QStringLiteral("fireEventByNumber"), {Arg(number), Arg(sender), Arg(p1), Arg(p2), Arg(p3)}); FAILED(hr))
        return hr;
    return TMirelKernel::fireEventByNumber(number, sender, p1, p2, p3);
}

// Unlike fireEventByNumber it has no sender, so p1 follows the number directly. answer is left out
// and is untouched on a forced failure.
HRESULT TRecordingKernel::queryEventByNumber(qint32 number, const OleVariant &p1, const OleVariant &p2, const OleVariant &p3, OleVariant &answer)
{
    if (const HRESULT hr = Record(QStringLiteral("queryEventByNumber"), {Arg(number), Arg(p1), Arg(p2), Arg(p3)}); FAILED(hr))
        return hr;
    return TMirelKernel::queryEventByNumber(number, p1, p2, p3, answer);
}

HRESULT TRecordingKernel::replyDataRequest(const OleVariant &request, const OleVariant &value)
{
    if (const HRESULT hr = Record(QStringLiteral("replyDataRequest"), {Arg(request), Arg(value)}); FAILED(hr))
        return hr;
    return TMirelKernel::replyDataRequest(request, value);
}

// cont belongs to the base's answer in this and the following window, key and mouse events: it
// isn't in the line, and a forced failure leaves it as the caller set it.
HRESULT TRecordingKernel::onWindowCreated(const OleVariant &key, qint32 &cont)
{
    if (const HRESULT hr = Record(QStringLiteral("onWindowCreated"), {Arg(key)}); FAILED(hr))
        return hr;
    return TMirelKernel::onWindowCreated(key, cont);
}

HRESULT TRecordingKernel::onWindowActivated(const OleVariant &key, qint32 &cont)
{
    if (const HRESULT hr = Record(QStringLiteral("onWindowActivated"), {Arg(key)}); FAILED(hr))
        return hr;
    return TMirelKernel::onWindowActivated(key, cont);
}

HRESULT TRecordingKernel::onWindowDeactivated(const OleVariant &key, qint32 &cont)
{
    if (const HRESULT hr = Record(QStringLiteral("onWindowDeactivated"), {Arg(key)}); FAILED(hr))
        return hr;
    return TMirelKernel::onWindowDeactivated(key, cont);
}

// Has two answers, canClose and cont. After a forced failure both still hold the caller's starting
// values, so those decide what a caller sees that doesn't check the result.
HRESULT TRecordingKernel::onWindowCloseQuery(const OleVariant &key, qint32 &canClose, qint32 &cont)
{
    if (const HRESULT hr = Record(QStringLiteral("onWindowCloseQuery"), {Arg(key)}); FAILED(hr))
        return hr;
    return TMirelKernel::onWindowCloseQuery(key, canClose, cont);
}

// CallsOf("onWindowClose") doesn't return the close queries, although their name begins the same
// way.
HRESULT TRecordingKernel::onWindowClose(const OleVariant &key, qint32 &cont)
{
    if (const HRESULT hr = Record(QStringLiteral("onWindowClose"), {Arg(key)}); FAILED(hr))
        return hr;
    return TMirelKernel::onWindowClose(key, cont);
}

// The line keeps the order of the parameters: the shift state stands before the key code.
HRESULT TRecordingKernel::onKeyDown(const OleVariant &key, qint32 shift, qint32 keyCode, qint32 &cont)
{
    if (const HRESULT hr = Record(QStringLiteral("onKeyDown"), {Arg(key), Arg(shift), Arg(keyCode)}); FAILED(hr))
        return hr;
    return TMirelKernel::onKeyDown(key, shift, keyCode, cont);
}

HRESULT TRecordingKernel::onKeyUp(const OleVariant &key, qint32 shift, qint32 keyCode, qint32 &cont)
{
    if (const HRESULT hr = Record(QStringLiteral("onKeyUp"), {Arg(key), Arg(shift), Arg(keyCode)}); FAILED(hr))
        return hr;
    return TMirelKernel::onKeyUp(key, shift, keyCode, cont);
}

// Takes a character where onKeyDown and onKeyUp take a key code, so the last value in the three
// lines isn't of the same kind.
HRESULT TRecordingKernel::onKeyPress(const OleVariant &key, qint32 shift, qint32 character, qint32 &cont)
{
    if (const HRESULT hr = Record(QStringLiteral("onKeyPress"), {Arg(key), Arg(shift), Arg(character)}); FAILED(hr))
        return hr;
    return TMirelKernel::onKeyPress(key, shift, character, cont);
}

// The mouse events share one layout, key, button, shift, x, y, so their lines can be compared with
// one another once the name is taken off.
HRESULT TRecordingKernel::onMouseDown(const OleVariant &key, qint32 button, qint32 shift, qint32 x, qint32 y, qint32 &cont)
{
    if (const HRESULT hr = Record(QStringLiteral("onMouseDown"), {Arg(key), Arg(button), Arg(shift), Arg(x), Arg(y)}); FAILED(hr))
        return hr;
    return TMirelKernel::onMouseDown(key, button, shift, x, y, cont);
}

HRESULT TRecordingKernel::onMouseUp(const OleVariant &key, qint32 button, qint32 shift, qint32 x, qint32 y, qint32 &cont)
{
    if (const HRESULT hr = Record(QStringLiteral("onMouseUp"), {Arg(key), Arg(button), Arg(shift), Arg(x), Arg(y)}); FAILED(hr))
        return hr;
    return TMirelKernel::onMouseUp(key, button, shift, x, y, cont);
}

HRESULT TRecordingKernel::onDblClick(const OleVariant &key, qint32 button, qint32 shift, qint32 x, qint32 y, qint32 &cont)
{
    if (const HRESULT hr = Record(QStringLiteral("onDblClick"), {Arg(key), Arg(button), Arg(shift), Arg(x), Arg(y)}); FAILED(hr))
        return hr;
    return TMirelKernel::onDblClick(key, button, shift, x, y, cont);
}

// Equal calls in a row aren't merged: each move adds its own line, so a test that drags the mouse
// should pick its lines with CallsOf.
HRESULT TRecordingKernel::onMouseMove(const OleVariant &key, qint32 button, qint32 shift, qint32 x, qint32 y, qint32 &cont)
{
    if (const HRESULT hr = Record(QStringLiteral("onMouseMove"), {Arg(key), Arg(button), Arg(shift), Arg(x), Arg(y)}); FAILED(hr))
        return hr;
    return TMirelKernel::onMouseMove(key, button, shift, x, y, cont);
}

HRESULT TRecordingKernel::onMouseHover(const OleVariant &key, qint32 button, qint32 shift, qint32 x, qint32 y, qint32 &cont)
{
    if (const HRESULT hr = Record(QStringLiteral("onMouseHover"), {Arg(key), Arg(button), Arg(shift), Arg(x), Arg(y)}); FAILED(hr))
        return hr;
    return TMirelKernel::onMouseHover(key, button, shift, x, y, cont);
}

HRESULT TRecordingKernel::onMouseLeave(const OleVariant &key, qint32 button, qint32 shift, qint32 x, qint32 y, qint32 &cont)
{
    if (const HRESULT hr = Record(QStringLiteral("onMouseLeave"), {Arg(key), Arg(button), Arg(shift), Arg(x), Arg(y)}); FAILED(hr))
        return hr;
    return TMirelKernel::onMouseLeave(key, button, shift, x, y, cont);
}

// delta comes after the position, as a sixth argument that the other mouse events don't have.
HRESULT TRecordingKernel::onMouseWheel(const OleVariant &key, qint32 button, qint32 shift, qint32 x, qint32 y, qint32 delta, qint32 &cont)
{
    if (const HRESULT hr = Record(QStringLiteral("onMouseWheel"), {Arg(key), Arg(button), Arg(shift), Arg(x), Arg(y), Arg(delta)}); FAILED(hr))
        return hr;
    return TMirelKernel::onMouseWheel(key, button, shift, x, y, delta, cont);
}

HRESULT TRecordingKernel::onScroll(const OleVariant &key, qint32 flags, qint32 xPos, qint32 yPos, qint32 &cont)
{
    if (const HRESULT hr = Record(QStringLiteral("onScroll"), {Arg(key), Arg(flags), Arg(xPos), Arg(yPos)}); FAILED(hr))
        return hr;
    return TMirelKernel::onScroll(key, flags, xPos, yPos, cont);
}

HRESULT TRecordingKernel::onViewChanged(const OleVariant &key, double v1, double h1, double vd, double hd, qint32 &cont)
{
    if (const HRESULT hr = Record(QStringLiteral("onViewChanged"), {Arg(key), Arg(v1), Arg(h1), Arg(vd), Arg(hd)}); FAILED(hr))
        return hr;
    return TMirelKernel::onViewChanged(key, v1, h1, vd, hd, cont);
}

HRESULT TRecordingKernel::onControlResized(const OleVariant &key, qint32 width, qint32 height, qint32 &cont)
{
    if (const HRESULT hr = Record(QStringLiteral("onControlResized"), {Arg(key), Arg(width), Arg(height)}); FAILED(hr))
        return hr;
    return TMirelKernel::onControlResized(key, width, height, cont);
}

// value is only an output, so the line is "onMaximize()"; onMinimize and onRestore do the same.
HRESULT TRecordingKernel::onMaximize(qint32 &value)
{
    if (const HRESULT hr = Record(QStringLiteral("onMaximize"), {}); FAILED(hr))
        return hr;
    return TMirelKernel::onMaximize(value);
}

HRESULT TRecordingKernel::onMinimize(qint32 &value)
{
    if (const HRESULT hr = Record(QStringLiteral("onMinimize"), {}); FAILED(hr))
        return hr;
    return TMirelKernel::onMinimize(value);
}

HRESULT TRecordingKernel::onRestore(qint32 &value)
{
    if (const HRESULT hr = Record(QStringLiteral("onRestore"), {}); FAILED(hr))
        return hr;
    return TMirelKernel::onRestore(value);
}

// passOn is the base's answer. A caller that ignores a forced failure goes on with the value it
// had put there itself.
HRESULT TRecordingKernel::offerKey(const OleVariant &key, qint32 modifiers, qint32 keyCode, qint32 &passOn)
{
    if (const HRESULT hr = Record(QStringLiteral("offerKey"), {Arg(key), Arg(modifiers), Arg(keyCode)}); FAILED(hr))
        return hr;
    return TMirelKernel::offerKey(key, modifiers, keyCode, passOn);
}

// The outputs result, captions, images, flags and cont are left out, so counter, the eighth
// parameter, is the fourth value in the line. A forced failure returns before the base can fill
// any of them.
HRESULT TRecordingKernel::popupMenu(const OleVariant &context, qint32 x, qint32 y, OleVariant &result, OleVariant &captions, OleVariant &images, OleVariant &flags, qint32 counter, qint32 &cont)
{
    if (const HRESULT hr = Record(QStringLiteral("popupMenu"), {Arg(context), Arg(x), Arg(y), Arg(counter)}); FAILED(hr))
        return hr;
    return TMirelKernel::popupMenu(context, x, y, result, captions, images, flags, counter, cont);
}

// The counter is written here and in the popupMenu line, so a test can check that the click
// carries the number the menu was asked for with.
HRESULT TRecordingKernel::popupItemClick(const OleVariant &context, qint32 index, qint32 counter)
{
    if (const HRESULT hr = Record(QStringLiteral("popupItemClick"), {Arg(context), Arg(index), Arg(counter)}); FAILED(hr))
        return hr;
    return TMirelKernel::popupItemClick(context, index, counter);
}

HRESULT TRecordingKernel::toolbarItemClick(qint32 index, qint32 toolbarTag)
{
    if (const HRESULT hr = Record(QStringLiteral("toolbarItemClick"), {Arg(index), Arg(toolbarTag)}); FAILED(hr))
        return hr;
    return TMirelKernel::toolbarItemClick(index, toolbarTag);
}

HRESULT TRecordingKernel::changeImage(const QString &id)
{
    if (const HRESULT hr = Record(QStringLiteral("changeImage"), {Arg(id)}); FAILED(hr))
        return hr;
    return TMirelKernel::changeImage(id);
}

// The painter is left out of the line, which holds the id and the size. On a forced failure
// nothing is drawn on it here.
HRESULT TRecordingKernel::drawImage(const QString &id, QPainter *painter, qint32 width, qint32 height)
{
    if (const HRESULT hr = Record(QStringLiteral("drawImage"), {Arg(id), Arg(width), Arg(height)}); FAILED(hr))
        return hr;
    return TMirelKernel::drawImage(id, painter, width, height);
}

// args can be changed by the base, so the line shows the values as they came in; changes made by
// the base are seen only in the caller's list.
HRESULT TRecordingKernel::raiseEvent(qint32 dispid, QList<OleVariant> &args)
{
    if (const HRESULT hr = Record(QStringLiteral("raiseEvent"), {Arg(dispid), Arg(args)}); FAILED(hr))
        return hr;
    return TMirelKernel::raiseEvent(dispid, args);
}
