// Help of the main program.
//
// The help file is a folder of HTML pages next to the program, named like the program with ".help"
// ("mirel32.help/"). It holds:
//   index.html     the table of contents (shown for the contents and for topics without a page of their own)
//   keywords.html  the index of keywords (optional; the contents page stands in for it)
//   context.h      "#define NAME id" lines: the context number of each topic name
//   alias.h        "NAME=path" lines: the page of each topic name, relative to the folder
//   popups.txt     text popups (optional): ".topic <number or NAME>" lines, each followed by the text lines
// and the pages themselves. Pages are opened in the desktop's browser (the help viewer below).
//
// Every help request of the program goes through the application's help event (like the help of the class
// library: a control's help context and F1, HelpContext calls from dialogs). THTMLHelpHook takes that event over
// and answers it through the help viewer of platform/uHelpViewer.h, which tests replace by a recording one.
#pragma once

#include "foundation/uContextReader.h"
#include "platform/uHelpViewer.h"
#include "platform/uTypes.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QWidget;

// ---------------------------------------------------------------------------------------------------------------
// The application's help event and the help contexts of controls.

// Commands of the help event.
enum : quint16 {
    HELP_CONTEXT = 0x0001,      // Data: the context number
    HELP_CONTEXTPOPUP = 0x0008, // Data: the context number, shown as a text popup
    HELP_SETPOPUP_POS = 0x000D, // Data: x in the low 16 bits, y in the high 16 bits
};

// Answers a help command; sets CallHelp to false when nothing else should handle it. True when it handled it.
using THelpEvent = std::function<bool(quint16 Command, qintptr Data, bool &CallHelp)>;

THelpEvent ApplicationHelpEvent();
// Installs the help event and returns the one it replaces.
THelpEvent SetApplicationHelpEvent(THelpEvent Event);
// Hands a command to the help event; false when there is none or it did not handle the command.
bool ApplicationHelpCommand(quint16 Command, qintptr Data);
// Help for a context (Application.HelpContext).
bool ApplicationHelpContext(qint32 Context);

// The help context of a control, form or action (0: none of its own).
void SetHelpContext(QObject *Control, qint32 Context);
qint32 HelpContextOf(const QObject *Control);
// The help context F1 on the control asks for: its own, else the nearest parent's; 0 when none has one.
qint32 EffectiveHelpContext(const QWidget *Control);

// The help folder of the running program: the program's folder, its file name and ".help".
QString ProgramHelpFile();

// ---------------------------------------------------------------------------------------------------------------
// The help hook.

// Action (2 on entry: show the context of HelpFile; any other value on return: the handler did it itself), the
// context and the help file, all three by reference.
using THelpContextEvent = std::function<void(int &Action, qint32 &Context, QString &HelpFile)>;

class THTMLHelpHook {
public:
    // Takes over the application's help event (and F1 on every control with a help context).
    explicit THTMLHelpHook(const QString &HelpFile);
    // Closes the help windows and gives the help event back.
    ~THTMLHelpHook();
    THTMLHelpHook(const THTMLHelpHook &) = delete;
    THTMLHelpHook &operator=(const THTMLHelpHook &) = delete;

    QString HelpFile;
    int PopupX = -1; // screen position of the next context popup; -1 -1: at the mouse
    int PopupY = -1;
    THelpContextEvent OnHelpContext;

    // The help event: always handled (CallHelp := false). HELP_CONTEXT shows the context, HELP_CONTEXTPOPUP a
    // popup for the active window at the stored position, HELP_SETPOPUP_POS stores the position.
    bool DoHelp(quint16 Command, qintptr Data, bool &CallHelp);
    // With OnHelpContext, asks it first (Action 2, the context, a copy of HelpFile); when Action is still 2 the
    // viewer shows that context of the returned file. Without a handler the viewer shows the context of HelpFile.
    void ShowContext(qint32 Context);
    // The text popup of the context (from the help file's popups.txt), owned by Window, at (PopupX, PopupY) or at
    // the mouse when they are negative. Nothing when the help file has no text for the context.
    void ShowPopup(QWidget *Window, qint32 Context, int PopupY, int PopupX);
    // Shows a page of the help file ("html/main.htm#IDH_MAIN"); 0 without showing anything when Path is empty or
    // begins with '/' or '.', otherwise the viewer's answer (not 0 when it showed the page).
    HWND ShowTopic(const QString &Path);
    void ShowContents();
    void ShowIndex();
    // Closes the help windows of this process (the popup; pages live in the desktop's browser).
    void CloseAll();

    // The text popups of a help file, by context number (read once per file).
    static QHash<qint32, QString> ReadPopupTexts(const QString &HelpFile);

private:
    THelpEvent FSavedEvent;
    std::unique_ptr<QObject> FKeyFilter;
};

// ---------------------------------------------------------------------------------------------------------------
// The help viewer of the program: a topic is looked up in context.h and alias.h of the help folder and its page is
// opened with the desktop's handler; a topic without a page, and topic 0, open the contents page (index.html).
// Only pages inside the help folder are opened.
class THelpFolderViewer : public IHelpViewer {
public:
    bool ShowTopic(const QString &helpFile, int topic) override;
    bool ShowPage(const QString &helpFile, const QString &page) override;

    // The target handed to the shell for a page ("file:///.../page.htm#anchor"); empty when the page does not
    // resolve to a file inside the help folder. An empty page is the contents page.
    static QString PageTarget(const QString &helpFile, const QString &page);
    // The page of a topic as alias.h gives it ("html/main.htm#IDH_MAIN"); empty when it has none.
    QString PageOfTopic(const QString &helpFile, int topic);

private:
    QString FLoadedFile;
    std::unique_ptr<THelpContextReader_> FReader;
};

// ---------------------------------------------------------------------------------------------------------------
// A private scratch folder for help files that have to be unpacked, kept while the program runs. It is made on
// first use (TempFiles()) under the system's temporary folder, readable by this user only, and removed at exit.
class TTempFiles {
public:
    TTempFiles();  // creates the folder; raises Exception when it cannot
    ~TTempFiles(); // Clear, then the folder is removed
    TTempFiles(const TTempFiles &) = delete;
    TTempFiles &operator=(const TTempFiles &) = delete;

    QString Folder; // with a trailing '/'
    // Deletes every file (not folders) in Folder.
    void Clear();
};

TTempFiles &TempFiles();
