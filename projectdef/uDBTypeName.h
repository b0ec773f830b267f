// Column-type tools: what the program shows and chooses of a column's data type (ADO data type codes). The byte
// size of a type, its place in the program's type list (17 places, 0 .. 16), its display name, the names of the
// reserved attribute columns, and (from outside/uMRAdo) the variant type that holds a column's values and the
// normalisation of variable-length field types. None of them keeps state or fails: inputs outside the tables give
// 0, -1, "Unknown", "____" or VT_EMPTY.
#pragma once

#include "outside/uMRAdo.h"
#include "outside/uMRLanguageIntf.h"
#include "platform/uComObj.h"

#include <QString>

// Byte size of a value of the type; 0 for a type without a fixed size.
qint32 GetDBTypeSize(qint32 Type);
// The place of the type in the type list, 0 .. 15; -1 for any other type (adDate, 7, included: its place 16 is
// reached only from the list).
qint32 DBTypeToTypeIndex(qint32 Type);
// The type at a list place, 0 .. 16; -1 for any other index.
qint32 TypeIndexToDBType(qint32 Index);
// The display name of a type: with a language manager the text of its "db_tplStrDBTYPE_…" key
// ("db_tplStrDBTYPE_unknown" for a type outside the list), without one the built-in English name ("Unknown").
QString GetDBTypeName(IMRLanguageManager *LanguageManager, qint32 Type);
// The same for a list place.
QString GetTypeIndexName(IMRLanguageManager *LanguageManager, qint32 Index);
// The name of reserved column 0 .. 14 ("ACCURACY" … "PERIMETER"; by its "db_strDB…" key with a language manager);
// "____" for any other index, without asking the language manager.
QString GetReservedColumnName(IMRLanguageManager *LanguageManager, qint32 Index);
