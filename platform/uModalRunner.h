// Everything modal goes through here: forms shown modally, message boxes, file, folder and colour dialogs, and the
// beep. The program shows real dialogs. A test installs a handler of its own (SetModalHandler) that answers each
// call from its script and records every message box, so dialogs are driven the way a user would drive them.
#pragma once

#include "platform/uTypes.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class QDialog;
class QWidget;

// Modal results (the values of the system's dialog button ids where they overlap: IDOK 1 ... IDNO 7).
enum : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrClose = 8,
    mrHelp = 9,
    mrAll = 12,
    mrNoToAll = 13,
    mrYesToAll = 14,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// Button sets of MessageDlg.
enum : int {
    mbYes = 0x0001,
    mbNo = 0x0002,
    mbOK = 0x0004,
    mbCancel = 0x0008,
    mbAbort = 0x0010,
    mbRetry = 0x0020,
    mbIgnore = 0x0040,
    mbAll = 0x0080,
    mbNoToAll = 0x0100,
    mbYesToAll = 0x0200,
    mbHelp = 0x0400,
    mbClose = 0x0800,
    mbYesNo = mbYes | mbNo,
    mbYesNoCancel = mbYes | mbNo | mbCancel,
    mbOKCancel = mbOK | mbCancel,
    mbAbortRetryIgnore = mbAbort | mbRetry | mbIgnore,
};

// MessageBox flags of the system.
enum : quint32 {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_ABORTRETRYIGNORE = 0x2,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_RETRYCANCEL = 0x5,
    MB_ICONERROR = 0x10,
    MB_ICONHAND = 0x10,
    MB_ICONSTOP = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONEXCLAMATION = 0x30,
    MB_ICONINFORMATION = 0x40,
    MB_ICONASTERISK = 0x40,
    MB_DEFBUTTON1 = 0x000,
    MB_DEFBUTTON2 = 0x100,
    MB_DEFBUTTON3 = 0x200,
};

// The modal result of a button of a button set (mbYes -> mrYes ...).
int ButtonModalResult(int button);

// One message box as it was asked for.
struct TMessageCall {
    QString Text;
    QString Title;             // "" means the system's default title
    int Icon = 0;              // 0 none, 16 error, 32 question, 48 warning, 64 information
    int Buttons = mbOK;        // a button set (mbXxx flags)
    int DefaultButton = 0;     // modal result of the default button; 0 = the first button
    int HelpContext = 0;
    int Answer = 0;            // the modal result it was answered with
};

struct TFileDialogCall {
    enum TKind { Open, Save, Folder } Kind = Open;
    QString Title;
    QString Filter;            // "Projects (*.xml)|*.xml|All files|*.*"
    int FilterIndex = 1;       // 1-based, updated with the user's choice
    QString InitialDir;
    QString FileName;          // in: proposed name; out: the chosen file or folder
    QString DefaultExt;        // without the dot
    bool MultiSelect = false;
    bool OverwritePrompt = false;
    bool FileMustExist = false;
    QStringList Files;         // out: every chosen file
};

struct TColorDialogCall {
    TColor Color = 0;          // in and out
    QList<TColor> CustomColors;
};

// The one place that decides how modal things are shown.
class IModalHandler {
public:
    virtual ~IModalHandler() = default;
    virtual int ShowModal(QDialog &form) = 0;
    virtual int Message(TMessageCall &call) = 0;
    virtual bool FileDialog(TFileDialogCall &call) = 0;
    virtual bool ColorDialog(TColorDialogCall &call) = 0;
    virtual void Beep(int type) = 0;
};

// Installs a handler (nullptr restores the real dialogs). Returns the previous one.
IModalHandler *SetModalHandler(IModalHandler *handler);
IModalHandler *ModalHandler();

// The modal calls (forms, message boxes, file and colour dialogs) running now, one inside another: 0 when none is.
// Their callers wait on the stack for the answer.
int ModalDepth();
// Shows the form modally and returns its modal result (closing the window or Escape gives mrCancel).
int ShowModal(QDialog *form);
// Ends a modal form with a result (what setting a form's ModalResult does); mrNone does nothing.
void SetModalResult(QDialog *form, int result);
// The message dialog of the run time: title from the type ("Warning", "Error", "Information", "Confirm").
int MessageDlg(const QString &text, TMsgDlgType type, int buttons, int helpContext = 0, int defaultButton = 0);
// The modal result of a message box's default button (DefaultButton, else the first of OK, Yes, Retry, else the
// first button shown).
int DefaultMessageAnswer(const TMessageCall &call);
// The system's message box: flags are MB_xxx; returns IDxxx. An empty caption means the system's default title.
int MessageBox(QWidget *owner, const QString &text, const QString &caption, quint32 flags);
void ShowMessage(const QString &text);
// The application's title: the title of message boxes that name none. Kept apart from Qt's display name, which
// the window system would add to every window's title.
void SetApplicationTitle(const QString &title);
QString ApplicationTitle();
// A message box with everything given.
int ShowMessageCall(TMessageCall call);
bool ExecuteFileDialog(TFileDialogCall &call);
// The filters of a file dialog as Qt shows them: "Projects (*.xml)|*.xml|All files|*.*" gives "Projects (*.xml)"
// and "All files (*)"; a name that shows its masks already keeps them once.
QStringList QtFileDialogFilters(const QString &filter);
bool ExecuteColorDialog(TColorDialogCall &call);
// MessageBeep: 0 simple beep, or an MB_ICON value.
void Beep(int type = 0);

// The handler of the running program: real Qt dialogs.
class TRealModalHandler : public IModalHandler {
public:
    int ShowModal(QDialog &form) override;
    int Message(TMessageCall &call) override;
    bool FileDialog(TFileDialogCall &call) override;
    bool ColorDialog(TColorDialogCall &call) override;
    void Beep(int type) override;
};
