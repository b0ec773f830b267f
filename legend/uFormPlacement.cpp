/*
 * Stores a form's normal geometry and its maximized or minimized state as registry integers, and
 * restores them. Both directions build the key through one helper, so root key, base path and
 * object name must be the same when loading as when saving. An independent helper joins tree
 * captions into a path.
 */
#include "legend/uFormPlacement.h"

#include <QStringList>
#include <QTreeWidgetItem>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {

QString FormKey(const QString &BaseKeyPath, const QWidget *Form)
{
    // The base path works with or without a leading backslash: "Software\Maps" and a form named
    // "Legend" give "\Software\Maps\Legend".
    QString key = BaseKeyPath;
    if (!key.startsWith(QLatin1Char('\\')))
        key.prepend(QLatin1Char('\\'));
    return key + QLatin1Char('\\') + Form->objectName();
}

} // namespace

bool LoadFormPlacement(HKEY RootKey, const QString &BaseKeyPath, QWidget *Form)
{
    // Without an object name the key would end in a bare backslash and no longer tell forms apart.
    if (!Form || Form->objectName().isEmpty())
        return false;
    TRegistry reg(true);
    reg.SetRootKey(RootKey);
    if (!reg.OpenKeyReadOnly(FormKey(BaseKeyPath, Form)))
        return false;
    const auto read = [&](const char *name, qint32 def) {
        const QString value = QString::fromLatin1(name);
        return reg.ValueExists(value) ? reg.ReadInteger(value) : def;
    };
    const qint32 width = read("Width", Form->width());
    const qint32 height = read("Height", Form->height());
    QPoint position(read("Left", Form->x()), read("Top", Form->y()));
    if (width > 0 && height > 0)
        Form->resize(width, height);
    bool onScreen = false;
    // Only the top-left corner is tested, so a form that hangs partly off a screen keeps its
    // place.
    for (QScreen *screen : QGuiApplication::screens())
        if (screen->availableGeometry().contains(position))
            onScreen = true;
    if (!onScreen) {
        QRect around;
        if (QWidget *main = Form->parentWidget() ? Form->parentWidget()->window() : nullptr)
            around = main->frameGeometry();
        else if (QScreen *screen = QGuiApplication::primaryScreen())
            around = screen->availableGeometry();
        // Uses the size restored above: a 400 by 300 form on a 1920 by 1080 area at the origin
        // goes to (959 - 200, 539 - 150) = (759, 389).
        position = around.center() - QPoint(Form->width() / 2, Form->height() / 2);
    }
    Form->move(position);
    // The state comes after size and position, which describe the normal window; a stored
    // Maximized wins over Minimized.
    if (read("Maximized", 0) != 0)
        Form->setWindowState(Form->windowState() | Qt::WindowMaximized);
    else if (read("Minimized", 0) != 0)
        Form->setWindowState(Form->windowState() | Qt::WindowMinimized);
    return true;
}

bool SaveFormPlacement(HKEY RootKey, const QString &BaseKeyPath, QWidget *Form)
{
    if (!Form || Form->objectName().isEmpty())
        return false;
    TRegistry reg;
    reg.SetRootKey(RootKey);
    if (!reg.OpenKey(FormKey(BaseKeyPath, Form), true))
        return false;
    // A maximized form's own geometry fills the screen, so the size to return to is taken from
    // normalGeometry.
    const QRect normal = Form->isMaximized() || Form->isMinimized() ? Form->normalGeometry() : Form->geometry();
    reg.WriteInteger(QStringLiteral("Maximized"), Form->isMaximized() ? 1 : 0);
    reg.WriteInteger(QStringLiteral("Minimized"), Form->isMinimized() ? 1 : 0);
    reg.WriteInteger(QStringLiteral("Left"), normal.x());
    reg.WriteInteger(QStringLiteral("Top"), normal.y());
    reg.WriteInteger(QStringLiteral("Width"), normal.width());
    reg.WriteInteger(QStringLiteral("Height"), normal.height());
    return true;
}

QString GetTreeNodePath(const QTreeWidgetItem *Node, const QString &Separator)
{
    QStringList captions;
    for (; Node; Node = Node->parent())
        captions.prepend(Node->text(0));
    return captions.join(Separator);
}
