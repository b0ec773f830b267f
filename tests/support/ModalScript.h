// Drives the modal calls of the code under test, as a user would answer them.
//
//     ModalScript script([](QDialog &form) {        // answers the next ShowModal
//         setText(form, "eName", "");
//         click(form, "btOK");                     // refused: a message box is recorded, the form stays open
//         setText(form, "eName", "Roads");
//         click(form, "btOK");
//     });
//     EXPECT_TRUE(EditCategoryName(nullptr, name, &cats, lm));
//     EXPECT_EQ(script.messages().at(0).Text, lm->getText("msCatEditEmptyCatName"));
//
// While a ModalScript lives it answers forms from its queue (a form without a script fails the test and is
// cancelled), message boxes from its queued answers (else their default button), and file and colour dialogs from
// their queued answers (else cancelled). At its end it fails the test for scripts that no form used.
// Outside any ModalScript, a modal form fails the test and message boxes are answered with their default button.
#pragma once

#include "support/ScriptedModalHandler.h"

#include <QDialog>
#include <QStringList>
#include <functional>
#include <memory>

class ModalScript {
public:
    using TFormScript = std::function<void(QDialog &)>;

    ModalScript();
    explicit ModalScript(TFormScript first);
    ~ModalScript();
    ModalScript(const ModalScript &) = delete;
    ModalScript &operator=(const ModalScript &) = delete;

    ModalScript &form(TFormScript script);   // the next modal form
    ModalScript &answer(int modalResult);    // the next message box (mrYes, mrNo, mrOk, mrCancel ...)
    ModalScript &file(const QString &fileName, int filterIndex = 0); // filterIndex > 0: the filter chosen
    ModalScript &files(const QStringList &fileNames);
    ModalScript &cancelFile();
    ModalScript &color(TColor color);
    ModalScript &cancelColor();

    const QList<TMessageCall> &messages() const;
    const QList<TFileDialogCall> &fileDialogs() const;
    QStringList formsShown() const;
    int beeps() const;
    TScriptedModalHandler &handler();

    // The test main installs the default handler; tests need not call these.
    static void InstallDefault();
    static void RemoveDefault();
    // Targets handed to the shell since the last call of TakeShellOpened.
    static void RecordShellOpen(const QString &target);
    static QStringList TakeShellOpened();

private:
    std::unique_ptr<TScriptedModalHandler> FHandler;
    IModalHandler *FPrevious = nullptr;
};
