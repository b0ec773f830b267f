/*
 * Runs the style transfer editor, its range dialog and the codes preview modally, each as a form
 * on the stack that lasts for one call. The new and edit functions hand over to the shared editor
 * runners. A confirmed range goes back into the editor as kind 1, and Cancel leaves the editor's
 * rows alone.
 */
#include "transfers/fNewStdStyleTrf.h"

#include "platform/uModalRunner.h"
#include "transfers/uSampleLists.h"

int NewStdStyleTransferByDialog(QWidget *Owner, ITransfersApplication *Application, const QString &Name,
                                const QString &Description)
{
    TNewStdStyleTrfF form(Owner, Application);
    return RunNewStdTransferEditor(form, Application, Name, Description);
}

bool EditStdStyleTransferByDialog(QWidget *Owner, ITransfersApplication *Application, qint32 Index)
{
    TNewStdStyleTrfF form(Owner, Application);
    return RunEditStdTransferEditor(form, Application, Index);
}

bool NewStdStyleRangeByDialog(TNewStdSymTrfF *Editor, ITransfersApplication *Application)
{
    TNewStdStyleTrfItemF form(Editor, Application, Editor, nullptr);
    if (ShowModal(&form) != mrOk)
        return false;
    Editor->AddRange(1, form.First, form.Last, form.seDelta->value(), form.ChosenLibrary());
    return true;
}

bool EditStdStyleRangeByDialog(TNewStdSymTrfF *Editor, ITransfersApplication *Application, TStdTrfItem *Row)
{
    TNewStdStyleTrfItemF form(Editor, Application, Editor, Row);
    if (ShowModal(&form) != mrOk)
        return false;
    Editor->UpdateRange(1, Row, form.First, form.Last, form.seDelta->value(), form.ChosenLibrary());
    return true;
}

void PreviewNewStdStyleTransfer(QWidget *Owner, ITransfersApplication *Application, const TPreviewStdTrfList &List)
{
    TPreviewNewStdStyleTrfF form(Owner, Application);
    // A style form has one list, so the line and area lists are null.
    form.Prepare(&List, nullptr, nullptr, 1);
    ShowModal(&form);
}
