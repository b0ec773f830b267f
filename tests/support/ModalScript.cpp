/*
 * Puts a queue of scripted answers behind the program's modal calls while a ModalScript lives. The
 * constructor installs its own handler and keeps the previous one, the destructor puts that back,
 * so scripts may nest but must end in reverse order. The calls in between only fill the handler's
 * queues or read its records. The default handler and the list of shell targets are shared by the
 * whole test program.
 */
#include "support/ModalScript.h"

#include <gtest/gtest.h>

namespace {
// Fails the test for a form that nothing scripted.
class TTestModalHandler : public TScriptedModalHandler {
public:
    int ShowModal(QDialog &form) override
    {
        // Checked before the base call, which may use up a script.
        if (PendingForms() == 0) {
            const QString name = form.objectName().isEmpty() ? QString::fromLatin1(form.metaObject()->className())
                                                             : form.objectName();
            ADD_FAILURE() << "unexpected modal form " << name.toStdString() << " (no script answers it)";
        }
        return TScriptedModalHandler::ShowModal(form);
    }
};

std::unique_ptr<TTestModalHandler> gDefault;
QStringList gShellOpened;
} // namespace

ModalScript::ModalScript()
    : FHandler(std::make_unique<TTestModalHandler>())
{
    FPrevious = SetModalHandler(FHandler.get());
}

ModalScript::ModalScript(TFormScript first)
    : ModalScript()
{
    // The delegated constructor has already made and installed the handler.
    form(std::move(first));
}

ModalScript::~ModalScript()
{
    // Restored first: FHandler is destroyed after this body, and the installed pointer must not
    // outlive it.
    SetModalHandler(FPrevious);
    if (FHandler->PendingForms() > 0)
        ADD_FAILURE() << FHandler->PendingForms() << " form script(s) were never used: no form showed for them";
}

ModalScript &ModalScript::form(TFormScript script)
{
    FHandler->AddForm(std::move(script));
    return *this;
}

ModalScript &ModalScript::answer(int modalResult)
{
    FHandler->AddAnswer(modalResult);
    return *this;
}

ModalScript &ModalScript::file(const QString &fileName, int filterIndex)
{
    FHandler->AddFile(fileName, filterIndex);
    return *this;
}

ModalScript &ModalScript::files(const QStringList &fileNames)
{
    FHandler->AddFiles(fileNames);
    return *this;
}

ModalScript &ModalScript::cancelFile()
{
    FHandler->AddFileCancel();
    return *this;
}

ModalScript &ModalScript::color(TColor c)
{
    FHandler->AddColor(c);
    return *this;
}

ModalScript &ModalScript::cancelColor()
{
    FHandler->AddColorCancel();
    return *this;
}

const QList<TMessageCall> &ModalScript::messages() const
{
    return FHandler->Messages();
}

const QList<TFileDialogCall> &ModalScript::fileDialogs() const
{
    return FHandler->FileDialogs();
}

QStringList ModalScript::formsShown() const
{
    return FHandler->FormsShown();
}

int ModalScript::beeps() const
{
    return FHandler->BeepCount();
}

TScriptedModalHandler &ModalScript::handler()
{
    return *FHandler;
}

void ModalScript::InstallDefault()
{
    gDefault = std::make_unique<TTestModalHandler>();
    SetModalHandler(gDefault.get());
}

void ModalScript::RemoveDefault()
{
    // Uninstalled before it is deleted, so no modal call can reach a dead handler.
    SetModalHandler(nullptr);
    gDefault.reset();
}

void ModalScript::RecordShellOpen(const QString &target)
{
    gShellOpened.append(target);
}

QStringList ModalScript::TakeShellOpened()
{
    // Hands over the list and leaves it empty, so one test's targets don't show up in the next.
    return std::exchange(gShellOpened, {});
}
