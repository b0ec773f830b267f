// Attribute texts that the area, line, shape and symbol objects all write.
#pragma once

#include <QString>

inline const QString sZero = QStringLiteral("0");
inline const QString sTwo = QStringLiteral("2");
inline const QString sMinusOne = QStringLiteral("-1");
inline const QString sKind = QStringLiteral("Kind");
