// Conversion between text and the 8-bit code page that files, shared memory and outside servers use. The code page
// is process-wide and configurable (Windows-1250 by default; Windows-1251 and Windows-1252 too).
#pragma once

#include <QByteArray>
#include <QString>

int CurrentCodePage();
// The DOS (OEM) code page that goes with the configured one: 852 for 1250, 866 for 1251, 850 for 1252.
int OemCodePage();
int OemCodePageOf(int codePage);
// False (nothing changes) for a code page that is not supported.
bool SetCurrentCodePage(int codePage);
bool IsCodePageSupported(int codePage);

// Characters the code page lacks become '?'.
QByteArray ToCodePage(const QString &text);
QString FromCodePage(const QByteArray &bytes);
QByteArray ToCodePage(const QString &text, int codePage);
QString FromCodePage(const QByteArray &bytes, int codePage);
// The code page's byte for one character; -1 when it has none.
int CodePageByte(QChar c, int codePage);
// The character of one byte of a code page (a byte the code page leaves unassigned maps to the control character
// of the same number, as the system does, so it survives a round trip).
QChar CodePageChar(quint8 byte, int codePage);
