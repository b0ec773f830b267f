// The standard style transfer editor (TNewStdStyleTrfF), its range dialog (TNewStdStyleTrfItemF) and the preview
// of its codes (TPreviewNewStdStyleTrfF): the standard symbol transfer editor's forms in their style mode, over
// the text-style libraries (kind 1), with the style picker and the style draws rendered at the project's text
// scales.
#pragma once

#include "transfers/fNewStdSymTrf.h"

class TNewStdStyleTrfF : public TNewStdSymTrfF {
    Q_OBJECT
public:
    TNewStdStyleTrfF(QWidget *Owner, ITransfersApplication *AApplication)
        : TNewStdSymTrfF(Owner, AApplication, true)
    {
    }
};

class TNewStdStyleTrfItemF : public TNewStdSymTrfItemF {
    Q_OBJECT
public:
    TNewStdStyleTrfItemF(QWidget *Owner, ITransfersApplication *AApplication, TNewStdSymTrfF *AEditor,
                         TStdTrfItem *ARow)
        : TNewStdSymTrfItemF(Owner, AApplication, AEditor, 1, ARow)
    {
    }
};

class TPreviewNewStdStyleTrfF : public TPreviewNewStdTrfF {
    Q_OBJECT
public:
    TPreviewNewStdStyleTrfF(QWidget *Owner, ITransfersApplication *AApplication)
        : TPreviewNewStdTrfF(Owner, AApplication, true)
    {
    }
};

// A new standard style transfer added to the text-style transfer list: its index, -1 on Cancel.
int NewStdStyleTransferByDialog(QWidget *Owner, ITransfersApplication *Application, const QString &Name,
                                const QString &Description);
// Edits the standard style transfer at Index of the text-style transfer list: true when it was rewritten.
bool EditStdStyleTransferByDialog(QWidget *Owner, ITransfersApplication *Application, qint32 Index);
bool NewStdStyleRangeByDialog(TNewStdSymTrfF *Editor, ITransfersApplication *Application);
bool EditStdStyleRangeByDialog(TNewStdSymTrfF *Editor, ITransfersApplication *Application, TStdTrfItem *Row);
void PreviewNewStdStyleTransfer(QWidget *Owner, ITransfersApplication *Application, const TPreviewStdTrfList &List);
