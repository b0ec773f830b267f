// The modal handler of the tests (ModalScript installs it): answers each modal call of the code under test from its
// queues and records what was asked. Every test source sees it (tests/support/CMakeLists.txt includes this header
// first).
#pragma once

#include "platform/uModalRunner.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>

// The handler of the tests. Forms are answered by the next form script in the queue (the form is shown, the script
// runs, then the form's result is taken; a form the script left open is closed with mrCancel). A form without a
// script is an error of the test: it is recorded in Unexpected and closed with mrCancel. Message boxes are answered
// by the next queued answer, else by their default button; file, folder and colour dialogs by their next queued
// answer, else cancelled. Everything is recorded.
class TScriptedModalHandler : public IModalHandler {
public:
    using TFormScript = std::function<void(QDialog &)>;

    void AddForm(TFormScript script);
    void AddAnswer(int modalResult);
    // Answers the next file or folder dialog; a FilterIndex above 0 is the filter the user chose (1-based).
    void AddFile(const QString &fileName, int filterIndex = 0);
    void AddFiles(const QStringList &fileNames);
    void AddFileCancel();
    void AddColor(TColor color);
    void AddColorCancel();

    const QList<TMessageCall> &Messages() const { return FMessages; }
    const QList<TFileDialogCall> &FileDialogs() const { return FFileDialogs; }
    const QStringList &FormsShown() const { return FFormsShown; } // objectName (or class name) of each form
    const QStringList &Unexpected() const { return FUnexpected; }
    int BeepCount() const { return FBeeps; }
    int PendingForms() const { return int(FForms.size()); }
    void Clear();

    int ShowModal(QDialog &form) override;
    int Message(TMessageCall &call) override;
    bool FileDialog(TFileDialogCall &call) override;
    bool ColorDialog(TColorDialogCall &call) override;
    void Beep(int type) override;

private:
    struct TFileAnswer {
        bool Cancel = false;
        QStringList Files;
        int FilterIndex = 0;
    };
    struct TColorAnswer {
        bool Cancel = false;
        TColor Color = 0;
    };
    std::deque<TFormScript> FForms;
    std::deque<int> FAnswers;
    std::deque<TFileAnswer> FFileAnswers;
    std::deque<TColorAnswer> FColorAnswers;
    QList<TMessageCall> FMessages;
    QList<TFileDialogCall> FFileDialogs;
    QStringList FFormsShown;
    QStringList FUnexpected;
    int FBeeps = 0;
};
