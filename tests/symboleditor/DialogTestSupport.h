// What the dialog tests share: the English texts and the number converter, as the editor creates them.
#pragma once

#include "outside/uMRCoClasses.h"
#include "platform/uProgramInfo.h"
#include "support/EnglishTexts.h"

#include <QDialog>
#include <QLineEdit>

inline IDataConvertMR *Converter()
{
    static ComPtr<IDataConvertMR> dc = CoDataConvertMR::Create();
    return dc.get();
}

// The message of a key with its arguments, as the dialogs show it.
QString Msg(const char *Key, const QStringList &Args = {});

// The control that has the focus in the form (the form need not be the active window).
template<class T = QWidget>
T *Focused(QDialog &Form)
{
    return qobject_cast<T *>(Form.focusWidget());
}
