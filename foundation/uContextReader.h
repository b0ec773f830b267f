// The help context reader: maps a numeric help context to a topic of the help file, from the help project's two
// header files that lie in the help file:
//   "context.h"  lines "#define NAME id"     the context number of each topic name
//   "alias.h"    lines "NAME=path"           the page of each topic name, relative to the help file's root
// The help file is a folder of HTML pages (see uHTMLHelpHook.h); the two files are at its first level, their
// names compared without regard to case.
#pragma once

#include "foundation/uStringList.h"

#include <QString>
#include <QStringList>

class THelpContextItem_ {
public:
    QString Name;        // the symbolic topic name
    qint32 ContextID = 0;
    QString TopicFile;   // the page inside the help file, from "alias.h"; empty when it names none
};

// A sorted, case-insensitive list without duplicates: one entry per context number, the string being the number
// padded with '0' to at least 15 digits (so the order is numeric), the object its owned THelpContextItem_.
class THelpContextReader_ : public TStringList {
public:
    THelpContextReader_();
    ~THelpContextReader_() override;

    QStringList AliasLines;
    QStringList ContextLines;
    QString FileName; // the help file last loaded

    THelpContextItem_ *Items(int Index) const;
    void Delete(int Index) override;
    void Clear() override;

    // Reads both header files of the help file and parses them. False, with the old entries kept, when the help
    // file does not exist; otherwise the entries are rebuilt and the result is true only when both files were
    // found. A malformed number after a "#define " name raises EConvertError (the entries before it stay).
    bool LoadFromHelpFile(const QString &HelpFile);
    // Builds the entries from ContextLines and AliasLines (what loading does after reading them).
    void ParseLines();

    // The entry of a context number; -1 when none.
    int IndexOfContext(qint32 Context) const;
    // TopicFile, '#' and Name of the context's item; empty when the context has no entry.
    QString TopicOfContext(qint32 Context) const;
    // The first entry whose Name equals Name ignoring case; -1 when none.
    int IndexOfName(const QString &Name) const;

    // The list string of a context number.
    static QString ContextKey(qint32 Context);
};
