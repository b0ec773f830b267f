// Display names of OLE DB column type codes.
#pragma once

#include "outside/uMRLanguageIntf.h"
#include "platform/uComObj.h"

#include <QString>

// With a language manager the text of "db_tplStrDBTYPE_" and the type's short name ("db_tplStrDBTYPE_unknown" for
// a code without one); without one a built-in English name.
void GetDBTypeName(IMRLanguageManager *LanguageManager, qint32 Type, QString &Text);

// Column-type tools. Types are ADO data type codes; the program's type list has 17 places (0 .. 16).
// Byte size of a value of the type; 0 for a type without a fixed size.
qint32 GetDBTypeSize(qint32 Type);
// The place of the type in the type list, 0 .. 15; -1 for any other type (adDate, 7, included: its place 16 is
// reached only from the list).
qint32 DBTypeToTypeIndex(qint32 Type);
// The type at a list place, 0 .. 16; -1 for any other index.
qint32 TypeIndexToDBType(qint32 Index);
// The display name of a list place: with a language manager the text of its "db_tplStrDBTYPE_…" key, without one
// the built-in English name ("Unknown" outside the list).
QString GetTypeIndexName(IMRLanguageManager *LanguageManager, qint32 Index);
// The name of reserved column 0 .. 14 ("ACCURACY" … "PERIMETER"; by its "db_strDB…" key with a language manager);
// "____" for any other index, without asking the language manager.
QString GetReservedColumnName(IMRLanguageManager *LanguageManager, qint32 Index);
