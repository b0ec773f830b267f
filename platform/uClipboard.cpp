/*
 * Both writers take the clipboard from one helper, which gives null without a GUI application or
 * under the test switch, and compare what they read back with what they put.
 */
#include "platform/uClipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {
bool gClipboardRefuses = false;

QClipboard *WritableClipboard()
{
    return gClipboardRefuses || !qobject_cast<QGuiApplication *>(QCoreApplication::instance())
               ? nullptr
               : QGuiApplication::clipboard();
}
} // namespace

bool PutImageOnClipboard(const QImage &Image)
{
    QClipboard *clipboard = WritableClipboard();
    if (!clipboard || Image.isNull())
        return false;
    clipboard->setImage(Image);
    // Compares the sizes only; the pixels are not checked.
    return clipboard->image().size() == Image.size();
}

bool PutTextOnClipboard(const QString &Text)
{
    QClipboard *clipboard = WritableClipboard();
    if (!clipboard)
        return false;
    clipboard->setText(Text);
    return clipboard->text() == Text;
}

void SetClipboardRefusesForTest(bool Refuses)
{
    gClipboardRefuses = Refuses;
}
