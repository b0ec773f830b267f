#include "symboleditor/mainwindow/uGLRConst.h"

#include <QHash>

quint32 MsgShareSave = 0;
quint32 MsgShareOpen = 0;

namespace {
QHash<int, QCursor> &CursorTable()
{
    static QHash<int, QCursor> table;
    return table;
}
} // namespace

void SetScreenCursor(int Number, const QCursor &Cursor)
{
    CursorTable().insert(Number, Cursor);
}

bool HasScreenCursor(int Number)
{
    return CursorTable().contains(Number);
}

QCursor ScreenCursor(int Number)
{
    return CursorTable().value(Number, QCursor(Qt::ArrowCursor));
}
