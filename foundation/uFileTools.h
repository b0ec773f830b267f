// Small services on files: size, extension and the size as text.
#pragma once

#include <QString>

// The file's extension without its dot; empty when it has none.
QString FileExtWithoutDot(const QString &FileName);
// The size of the file of that path; 0 when nothing is found or the path is a folder.
qint64 GetFileSizeByName(const QString &Path);
// Below 1024 the number, a blank and the unit word; then kB, MB and GB with two decimals and thousands separators.
QString FileSizeText(const QString &UnitWord, qint64 Size);
