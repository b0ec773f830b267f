/*
 * Sends modal forms, message boxes, file and colour dialogs and the beep to one replaceable
 * handler. The free functions fill in a call record, hold a TModalScope while the handler waits
 * for the user, and return its answer. With no handler installed, the TRealModalHandler at the end
 * shows Qt dialogs. MessageDlg, MessageBox and ShowMessage all meet in ShowMessageCall, which
 * answers a box without showing it while a client call runs and the real handler is active. The
 * modal depth and the client call depth are plain global counters, raised and lowered by scope
 * objects.
 */
#include "platform/uModalRunner.h"
#include "platform/uClientCall.h"
#include "platform/uPlatformLog.h"

#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QFileDialog>
#include <QRegularExpression>
#include <QMessageBox>
#include <QPushButton>

namespace {
TRealModalHandler gRealHandler;
// Null means the real handler is in use. The pointer is not owned: nothing here deletes it, so a
// handler must outlive the time it is installed.
IModalHandler *gHandler = nullptr;
QString gApplicationTitle;

// Buttons in the order the message dialog shows them.
const int kButtonOrder[] = {mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll,
                            mbHelp, mbClose};

} // namespace

// Walks the name|masks pairs in order, so entry n of the result matches the 1-based FilterIndex n
// + 1. "XML|*.xml;*.xsd" gives "XML (*.xml *.xsd)". A last name without masks is dropped, and an
// empty filter gives an empty list.
QStringList QtFileDialogFilters(const QString &filter)
{
    // A name that shows its masks in parentheses already ("XML files (*.xml)") keeps them once.
    static const QRegularExpression shownMasks(QStringLiteral("\\s*\\([^()]*[*?][^()]*\\)\\s*$"));
    QStringList out;
    const QStringList parts = filter.split(QLatin1Char('|'));
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString masks = parts.at(i + 1);
        // Qt separates the masks inside the parentheses with spaces.
        masks.replace(QLatin1Char(';'), QLatin1Char(' '));
        // Read as a wildcard, *.* asks for a dot in the name; * also takes files without an
        // extension.
        masks.replace(QLatin1String("*.*"), QLatin1String("*"));
        QString name = parts.at(i);
        name.remove(shownMasks);
        // The two-argument arg() fills both places in one pass, so a percent sign in the name is
        // not taken for a place marker.
        out.append(QStringLiteral("%1 (%2)").arg(name.isEmpty() ? masks : name, masks));
    }
    return out;
}

// Gives both the answer of a box that is not shown and the button the real box marks as default,
// so the two agree. With mbYes and mbOK together the result is mrOk, although Yes stands first in
// kButtonOrder.
int DefaultMessageAnswer(const TMessageCall &call)
{
    if (call.DefaultButton != 0)
        return call.DefaultButton;
    if (call.Buttons & mbOK)
        return mrOk;
    if (call.Buttons & mbYes)
        return mrYes;
    if (call.Buttons & mbRetry)
        return mrRetry;
    // Reached when OK, Yes and Retry are all absent: mbAbort | mbIgnore gives mrAbort.
    for (int b : kButtonOrder)
        if (call.Buttons & b)
            return ButtonModalResult(b);
    return mrOk;
}

// Takes a single flag. A combined set such as mbYesNo (3) matches no case and gives mrNone.
int ButtonModalResult(int button)
{
    switch (button) {
    case mbYes: return mrYes;
    case mbNo: return mrNo;
    case mbOK: return mrOk;
    case mbCancel: return mrCancel;
    case mbAbort: return mrAbort;
    case mbRetry: return mrRetry;
    case mbIgnore: return mrIgnore;
    case mbAll: return mrAll;
    case mbNoToAll: return mrNoToAll;
    case mbYesToAll: return mrYesToAll;
    case mbHelp: return mrHelp;
    case mbClose: return mrClose;
    default: return mrNone;
    }
}

namespace {
int gModalDepth = 0;

// One modal call running (GUI thread only).
struct TModalScope {
    TModalScope() { ++gModalDepth; }
    ~TModalScope() { --gModalDepth; }
    // A copy would lower the depth a second time for one increment.
    TModalScope(const TModalScope &) = delete;
    TModalScope &operator=(const TModalScope &) = delete;
};
} // namespace

int ModalDepth()
{
    return gModalDepth;
}

// The returned pointer may be null, which stands for the real handler; passing it back in restores
// the earlier state either way.
IModalHandler *SetModalHandler(IModalHandler *handler)
{
    IModalHandler *previous = gHandler;
    gHandler = handler;
    return previous;
}

IModalHandler *ModalHandler()
{
    return gHandler ? gHandler : &gRealHandler;
}

int ShowModal(QDialog *form)
{
    if (!form)
        return mrCancel;
    // Lives until the handler has returned, and lowers the depth again even when the handler
    // throws.
    const TModalScope running;
    return ModalHandler()->ShowModal(*form);
}

void SetModalResult(QDialog *form, int result)
{
    // done() closes the form whatever the number is, so mrNone has to be stopped here.
    if (form && result != mrNone)
        form->done(result);
}

// The call is taken by value: the Answer a handler writes stays in this copy, and the caller
// learns it from the return value.
int ShowMessageCall(TMessageCall call)
{
    // During a client's call the program's own boxes are not shown: nobody may be there to close them, and the
    // call would wait for ever. The box's default answer holds; the log keeps its text.
    if (InClientCall() && ModalHandler() == &gRealHandler) {
        // An installed handler still gets the box during a client call, because the test above
        // asks for the real one. A box answered here does not count in ModalDepth.
        const int answer = DefaultMessageAnswer(call);
        PlatformLog(48, QStringLiteral("MessageBox"),
                    QStringLiteral("not shown during a client's call, answered %1: %2").arg(answer).arg(call.Text));
        return answer;
    }
    const TModalScope running;
    return ModalHandler()->Message(call);
}

// defaultButton is a modal result such as mrNo (7), not a button flag such as mbNo (2).
int MessageDlg(const QString &text, TMsgDlgType type, int buttons, int helpContext, int defaultButton)
{
    TMessageCall call;
    call.Text = text;
    call.Buttons = buttons;
    call.HelpContext = helpContext;
    call.DefaultButton = defaultButton;
    switch (type) {
    case TMsgDlgType::mtWarning:
        call.Title = QStringLiteral("Warning");
        call.Icon = 48;
        break;
    case TMsgDlgType::mtError:
        call.Title = QStringLiteral("Error");
        call.Icon = 16;
        break;
    case TMsgDlgType::mtInformation:
        call.Title = QStringLiteral("Information");
        call.Icon = 64;
        break;
    case TMsgDlgType::mtConfirmation:
        call.Title = QStringLiteral("Confirm");
        call.Icon = 32;
        break;
    case TMsgDlgType::mtCustom:
        call.Title = ApplicationTitle();
        call.Icon = 0;
        break;
    }
    return ShowMessageCall(call);
}

// Splits flags into button set (lowest four bits), icon (next four) and default button (next
// four). MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2 is 0x134: buttons Yes and No, icon 48, default
// index 1, so mrNo. The mrXxx result can be returned as IDxxx because the values 1 to 7 are the
// same.
int MessageBox(QWidget *, const QString &text, const QString &caption, quint32 flags)
{
    TMessageCall call;
    call.Text = text;
    call.Title = caption;
    // The masked bits are already the numbers TMessageCall uses: 0x30 is 48, a warning.
    call.Icon = int(flags & 0xF0);
    QList<int> order;
    switch (flags & 0xF) {
    case MB_OKCANCEL: order = {mbOK, mbCancel}; break;
    case MB_ABORTRETRYIGNORE: order = {mbAbort, mbRetry, mbIgnore}; break;
    case MB_YESNOCANCEL: order = {mbYes, mbNo, mbCancel}; break;
    case MB_YESNO: order = {mbYes, mbNo}; break;
    case MB_RETRYCANCEL: order = {mbRetry, mbCancel}; break;
    default: order = {mbOK}; break;
    }
    call.Buttons = 0;
    for (int b : order)
        call.Buttons |= b;
    const int defIndex = int((flags & 0xF00) >> 8);
    // An index past the last button falls back to the first, so MB_OK | MB_DEFBUTTON2 gives mrOk.
    call.DefaultButton = ButtonModalResult(order.value(defIndex, order.first()));
    return ShowMessageCall(call);
}

void SetApplicationTitle(const QString &title)
{
    gApplicationTitle = title;
}

QString ApplicationTitle()
{
    return gApplicationTitle;
}

void ShowMessage(const QString &text)
{
    TMessageCall call;
    call.Text = text;
    call.Title = ApplicationTitle();
    ShowMessageCall(call);
}

bool ExecuteFileDialog(TFileDialogCall &call)
{
    const TModalScope running;
    return ModalHandler()->FileDialog(call);
}

bool ExecuteColorDialog(TColorDialogCall &call)
{
    const TModalScope running;
    return ModalHandler()->ColorDialog(call);
}

// Needs no TModalScope, since no answer is waited for.
void Beep(int type)
{
    ModalHandler()->Beep(type);
}

// ---------------------------------------------------------------------------------------------------------------

int TRealModalHandler::ShowModal(QDialog &form)
{
    const int r = form.exec();
    // Escape and closing the window end exec() with Rejected (0), which would read as mrNone;
    // other results pass unchanged.
    return r == QDialog::Rejected ? mrCancel : r;
}

int TRealModalHandler::Message(TMessageCall &call)
{
    QMessageBox box(QApplication::activeWindow());
    box.setText(call.Text);
    box.setWindowTitle(call.Title.isEmpty() ? QStringLiteral("Error") : call.Title);
    switch (call.Icon) {
    case 16: box.setIcon(QMessageBox::Critical); break;
    case 32: box.setIcon(QMessageBox::Question); break;
    case 48: box.setIcon(QMessageBox::Warning); break;
    case 64: box.setIcon(QMessageBox::Information); break;
    default: box.setIcon(QMessageBox::NoIcon); break;
    }
    struct TMap {
        int Button;
        QMessageBox::StandardButton Std;
    };
    static const TMap map[] = {{mbYes, QMessageBox::Yes},       {mbNo, QMessageBox::No},
                               {mbOK, QMessageBox::Ok},         {mbCancel, QMessageBox::Cancel},
                               {mbAbort, QMessageBox::Abort},   {mbRetry, QMessageBox::Retry},
                               {mbIgnore, QMessageBox::Ignore}, {mbAll, QMessageBox::YesToAll},
                               {mbNoToAll, QMessageBox::NoToAll}, {mbYesToAll, QMessageBox::YesToAll},
                               {mbHelp, QMessageBox::Help},     {mbClose, QMessageBox::Close}};
    // Keyed by the button object, because the custom All button has no standard button value to
    // look up.
    QHash<QAbstractButton *, int> results;
    const int def = DefaultMessageAnswer(call);
    for (const TMap &m : map) {
        if (!(call.Buttons & m.Button))
            continue;
        QAbstractButton *b = nullptr;
        // All gets a button of its own, so that it stays distinct from YesToAll when a box has
        // both.
        if (m.Button == mbAll)
            b = box.addButton(QStringLiteral("&All"), QMessageBox::AcceptRole);
        else
            b = box.addButton(m.Std);
        results.insert(b, ButtonModalResult(m.Button));
        if (ButtonModalResult(m.Button) == def)
            box.setDefaultButton(qobject_cast<QPushButton *>(b));
    }
    box.exec();
    // Without a known clicked button the answer is Cancel if the box has it, else the default.
    const int answer = results.value(box.clickedButton(), (call.Buttons & mbCancel) ? mrCancel : def);
    call.Answer = answer;
    return answer;
}

bool TRealModalHandler::FileDialog(TFileDialogCall &call)
{
    QFileDialog dlg(QApplication::activeWindow(), call.Title, call.InitialDir);
    const QStringList filters = QtFileDialogFilters(call.Filter);
    if (!filters.isEmpty()) {
        dlg.setNameFilters(filters);
        // FilterIndex 2 selects filters[1]; an index out of range selects the first filter.
        dlg.selectNameFilter(filters.value(call.FilterIndex - 1, filters.first()));
    }
    if (!call.DefaultExt.isEmpty())
        dlg.setDefaultSuffix(call.DefaultExt);
    switch (call.Kind) {
    case TFileDialogCall::Open:
        dlg.setAcceptMode(QFileDialog::AcceptOpen);
        // MultiSelect decides first: ExistingFiles already demands files that exist, whatever
        // FileMustExist says.
        dlg.setFileMode(call.MultiSelect ? QFileDialog::ExistingFiles
                                         : (call.FileMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile));
        break;
    case TFileDialogCall::Save:
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setFileMode(QFileDialog::AnyFile);
        if (!call.OverwritePrompt)
            dlg.setOption(QFileDialog::DontConfirmOverwrite);
        break;
    case TFileDialogCall::Folder:
        dlg.setFileMode(QFileDialog::Directory);
        dlg.setOption(QFileDialog::ShowDirsOnly);
        break;
    }
    if (!call.FileName.isEmpty())
        dlg.selectFile(call.FileName);
    // On cancel the record keeps its input values.
    if (dlg.exec() != QDialog::Accepted)
        return false;
    call.Files = dlg.selectedFiles();
    call.FileName = call.Files.value(0);
    const int fi = filters.indexOf(dlg.selectedNameFilter());
    if (fi >= 0)
        call.FilterIndex = fi + 1;
    return !call.FileName.isEmpty();
}

bool TRealModalHandler::ColorDialog(TColorDialogCall &call)
{
    // Qt keeps the custom colours for the whole application and has a fixed number of places, so
    // surplus entries are left out.
    for (int i = 0; i < call.CustomColors.size() && i < QColorDialog::customCount(); ++i)
        QColorDialog::setCustomColor(i, ColorToQColor(call.CustomColors.at(i)));
    const QColor c = QColorDialog::getColor(ColorToQColor(call.Color), QApplication::activeWindow());
    if (!c.isValid())
        return false;
    call.Color = QColorToColor(c);
    return true;
}

void TRealModalHandler::Beep(int)
{
    QApplication::beep();
}

namespace {
// A counter rather than a flag, so that the end of a nested client call does not end the outer
// one.
int ClientCallDepth = 0;
} // namespace

TClientCallScope::TClientCallScope() { ++ClientCallDepth; }

TClientCallScope::~TClientCallScope() { --ClientCallDepth; }

bool InClientCall() { return ClientCallDepth > 0; }
