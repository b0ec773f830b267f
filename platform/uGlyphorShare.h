// The save notice of the symbol editor to the workstation: after a library is saved the editor writes its path into
// a small named mapping, which both programs create at their start, and broadcasts a registered message; the
// workstation reads the path back and reloads that library. Both programs take the names, the size and the path's
// bytes from here, so the two sides cannot drift apart.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

inline const QString GlyphorShareMapName = QStringLiteral("MRL_GlyphorShareMapFile");
constexpr int GlyphorShareMapSize = 1024;
// The registered messages: the save notice (sent by the editor) and the open message (registered only).
inline const QString GlyphorShareMessageSaveName = QStringLiteral("MRL_GlyphorShareMessageSave");
inline const QString GlyphorShareMessageOpenName = QStringLiteral("MRL_GlyphorShareMessageOpen");

// The path as the mapping holds it before its closing zero byte: the bytes the file system names the file by (so
// every path the editor can save to reaches the workstation, whatever characters it has). Empty when there is no
// path, when it holds a zero character, or when it does not fit the mapping with its closing zero.
inline QByteArray GlyphorSharePathBytes(const QString &Path)
{
    const QByteArray bytes = QFile::encodeName(Path);
    if (bytes.isEmpty() || bytes.contains('\0') || bytes.size() > GlyphorShareMapSize - 1)
        return {};
    return bytes;
}

// The path the mapping's bytes (up to their closing zero) name.
inline QString GlyphorSharePathFromBytes(const QByteArray &Bytes) { return QFile::decodeName(Bytes); }
