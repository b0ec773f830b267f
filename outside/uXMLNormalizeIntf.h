// The XML normaliser: rewrites an XML file with stable indentation (two blanks per level, one element a line,
// text content and attribute order kept, comments and processing instructions kept). The encoding the file
// declares is kept when it is UTF-8 or one of the supported 8-bit code pages; characters the code page lacks are
// written as character references. Any other file is written as UTF-8.
#pragma once

#include "platform/uComObj.h"

#include <QString>

class IXMLNormalize : public virtual IUnknown {
public:
    // Reads inputPath and writes the normalised document to outputPath (the same path rewrites the file in
    // place). The output is written to a temporary file that replaces the target only when it is complete, so a
    // failure never leaves a half-written file. A file that cannot be read or is not well-formed XML raises
    // EOleError naming the file, the line and the column; the target is left unchanged. ignored is set to 0.
    virtual void Normalize(const QString &inputPath, const QString &outputPath, qint32 &ignored) = 0;
};
