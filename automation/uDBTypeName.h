// Display names of OLE DB column type codes.
#pragma once

#include "outside/uMRLanguageIntf.h"
#include "platform/uComObj.h"

#include <QString>

// With a language manager the text of "db_tplStrDBTYPE_" and the type's short name ("db_tplStrDBTYPE_unknown" for
// a code without one); without one a built-in English name.
void GetDBTypeName(IMRLanguageManager *LanguageManager, qint32 Type, QString &Text);
