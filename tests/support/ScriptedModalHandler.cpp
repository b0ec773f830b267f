/*
 * Answers modal forms, messages, file dialogs and colour dialogs from queues that a test fills
 * beforehand, so nothing waits for a user. Each queue is used first in, first out, one entry per
 * dialog, and what was shown is logged for the test to check. A form without a script, or an
 * answer the message does not offer, goes to FUnexpected.
 */
#include "support/ScriptedModalHandler.h"

#include <QDialog>

namespace {
bool ScriptedAnswerAllowed(const TMessageCall &call, int answer)
{
    // Walks the button flags one bit at a time by doubling, and accepts the answer if an offered
    // button maps to it.
    for (int b = mbYes; b <= mbClose; b <<= 1)
        if ((call.Buttons & b) && ButtonModalResult(b) == answer)
            return true;
    return false;
}

QString ScriptedFormName(const QDialog &form)
{
    return form.objectName().isEmpty() ? QString::fromLatin1(form.metaObject()->className()) : form.objectName();
}
} // namespace

void TScriptedModalHandler::AddForm(TFormScript script)
{
    FForms.push_back(std::move(script));
}

void TScriptedModalHandler::AddAnswer(int modalResult)
{
    FAnswers.push_back(modalResult);
}

void TScriptedModalHandler::AddFile(const QString &fileName, int filterIndex)
{
    FFileAnswers.push_back({false, {fileName}, filterIndex});
}

void TScriptedModalHandler::AddFiles(const QStringList &fileNames)
{
    FFileAnswers.push_back({false, fileNames});
}

void TScriptedModalHandler::AddFileCancel()
{
    FFileAnswers.push_back({true, {}});
}

void TScriptedModalHandler::AddColor(TColor color)
{
    FColorAnswers.push_back({false, color});
}

void TScriptedModalHandler::AddColorCancel()
{
    FColorAnswers.push_back({true, 0});
}

void TScriptedModalHandler::Clear()
{
    FForms.clear();
    FAnswers.clear();
    FFileAnswers.clear();
    FColorAnswers.clear();
    FMessages.clear();
    FFileDialogs.clear();
    FFormsShown.clear();
    FUnexpected.clear();
    FBeeps = 0;
}

int TScriptedModalHandler::ShowModal(QDialog &form)
{
    const QString name = ScriptedFormName(form);
    FFormsShown.append(name);
    if (FForms.empty()) {
        FUnexpected.append(QStringLiteral("form %1").arg(name));
        return mrCancel;
    }
    // Taken off the queue before it runs, so a form opened from within the script gets the next
    // entry.
    TFormScript script = std::move(FForms.front());
    FForms.pop_front();
    // Clears the result of an earlier showing of the same form.
    form.setResult(0);
    form.show();
    try {
        script(form);
    } catch (...) {
        form.hide();
        throw;
    }
    // Still visible means the script did not close the form, which counts as cancel.
    if (form.isVisible()) {
        form.hide();
        return mrCancel;
    }
    const int r = form.result();
    return r == QDialog::Rejected ? mrCancel : r;
}

int TScriptedModalHandler::Message(TMessageCall &call)
{
    int answer = DefaultMessageAnswer(call);
    if (!FAnswers.empty()) {
        answer = FAnswers.front();
        FAnswers.pop_front();
        // An answer that is not offered is logged but still returned.
        if (!ScriptedAnswerAllowed(call, answer))
            FUnexpected.append(QStringLiteral("answer %1 is not a button of the message \"%2\"").arg(answer).arg(call.Text));
    }
    call.Answer = answer;
    FMessages.append(call);
    return answer;
}

bool TScriptedModalHandler::FileDialog(TFileDialogCall &call)
{
    bool ok = false;
    if (!FFileAnswers.empty()) {
        const TFileAnswer a = FFileAnswers.front();
        FFileAnswers.pop_front();
        // An empty file list acts as a cancel.
        if (!a.Cancel && !a.Files.isEmpty()) {
            call.Files = a.Files;
            call.FileName = a.Files.first();
            // An index of 0 or less keeps the caller's filter.
            if (a.FilterIndex > 0)
                call.FilterIndex = a.FilterIndex;
            ok = true;
        }
    }
    // Logged after the answer is filled in, so the entry shows the chosen files.
    FFileDialogs.append(call);
    return ok;
}

bool TScriptedModalHandler::ColorDialog(TColorDialogCall &call)
{
    // An empty queue means cancel and is not logged as unexpected.
    if (FColorAnswers.empty())
        return false;
    const TColorAnswer a = FColorAnswers.front();
    FColorAnswers.pop_front();
    if (a.Cancel)
        return false;
    call.Color = a.Color;
    return true;
}

void TScriptedModalHandler::Beep(int)
{
    ++FBeeps;
}
