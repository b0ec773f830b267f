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

// Cursors registered but not drawn yet.
QHash<int, TScreenCursorMaker> &CursorMakers()
{
    static QHash<int, TScreenCursorMaker> makers;
    return makers;
}

// Draws a registered cursor the first time it is asked for; one its maker cannot make leaves the table.
void MakePendingCursor(int Number)
{
    const TScreenCursorMaker maker = CursorMakers().take(Number);
    if (!maker)
        return;
    bool ok = false;
    const QCursor cursor = maker(Number, ok);
    if (ok)
        CursorTable().insert(Number, cursor);
}

} // namespace

void SetScreenCursor(int Number, const QCursor &Cursor)
{
    CursorMakers().remove(Number);
    CursorTable().insert(Number, Cursor);
}

void SetScreenCursorMaker(int Number, TScreenCursorMaker Maker)
{
    CursorTable().remove(Number);
    CursorMakers().insert(Number, Maker);
}

bool HasEditorCursor(int Number)
{
    MakePendingCursor(Number);
    return CursorTable().contains(Number);
}

QCursor ScreenCursor(int Number)
{
    MakePendingCursor(Number);
    return CursorTable().value(Number, QCursor(Qt::ArrowCursor));
}
