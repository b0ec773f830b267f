/*
 * Drives and reads widgets looked up by objectName, so a test needs no pointer to the control.
 * Where a function takes several widget classes, a chain of qobject_cast calls picks the handling;
 * a class outside the chain ends in Fail, which throws, except in text, which falls back to the
 * window title. Qt keeps some signals for user actions (textEdited, activated, itemClicked) and
 * does not send them when a value is set from code, so the functions that change a value emit them
 * by hand after the change. Selecting by text is built on itemCount, itemText and selecting by
 * index.
 */
#include "support/TestUi.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QThread>
#include <QTreeWidget>

namespace {
// Being noreturn, it can end a function that returns a value without a dummy return after it.
[[noreturn]] void Fail(const QString &name, const char *what)
{
    throw std::runtime_error("control '" + name.toStdString() + "': " + what);
}
} // namespace

// Looks at root itself as well as its descendants, as findControl does, but answers false instead
// of throwing.
bool hasControl(QWidget &root, const QString &name)
{
    return root.objectName() == name || root.findChild<QWidget *>(name) != nullptr;
}

void setText(QWidget &root, const QString &name, const QString &value)
{
    QWidget *w = findControl(root, name);
    if (auto *e = qobject_cast<QLineEdit *>(w)) {
        e->setFocus();
        e->selectAll();
        e->setText(value);
        // QLineEdit::setText sends textChanged only; handlers that wait for a user's edit listen
        // to textEdited.
        Q_EMIT e->textEdited(value);
    } else if (auto *c = qobject_cast<QComboBox *>(w)) {
        if (c->isEditable()) {
            c->setEditText(value);
            if (c->lineEdit())
                Q_EMIT c->lineEdit()->textEdited(value);
        } else {
            const int i = c->findText(value);
            if (i < 0)
                Fail(name, "no item with that text");
            c->setCurrentIndex(i);
            // setCurrentIndex stays silent when the item is already current, while a user's choice
            // sends activated even then.
            Q_EMIT c->activated(i);
        }
    } else if (auto *s = qobject_cast<QAbstractSpinBox *>(w)) {
        s->setFocus();
        s->selectAll();
        // Real key presses pass through the spin box's own validation, so characters it refuses
        // never arrive.
        QTest::keyClicks(s, value);
        // Turns the typed text into the value at once, without waiting for Enter or a loss of
        // focus.
        s->interpretText();
    } else if (auto *t = qobject_cast<QPlainTextEdit *>(w)) {
        t->setPlainText(value);
    } else if (auto *t = qobject_cast<QTextEdit *>(w)) {
        t->setPlainText(value);
    } else {
        Fail(name, "cannot take a text");
    }
}

QString text(QWidget &root, const QString &name)
{
    QWidget *w = findControl(root, name);
    if (auto *e = qobject_cast<QLineEdit *>(w))
        return e->text();
    if (auto *c = qobject_cast<QComboBox *>(w))
        return c->currentText();
    if (auto *s = qobject_cast<QAbstractSpinBox *>(w))
        return s->text();
    if (auto *t = qobject_cast<QPlainTextEdit *>(w))
        return t->toPlainText();
    if (auto *t = qobject_cast<QTextEdit *>(w))
        return t->toPlainText();
    if (auto *l = qobject_cast<QLabel *>(w))
        return l->text();
    if (auto *b = qobject_cast<QAbstractButton *>(w))
        return b->text();
    return w->windowTitle();
}

void click(QWidget &root, const QString &name)
{
    auto *b = findControl<QAbstractButton>(root, name);
    // QAbstractButton::click does nothing on a disabled button, so without this test the failure
    // would surface only later, as a missing effect.
    if (!b->isEnabled())
        Fail(name, "is disabled and cannot be clicked");
    b->click();
}

void check(QWidget &root, const QString &name, bool checked)
{
    auto *b = findControl<QAbstractButton>(root, name);
    if (!b->isEnabled())
        Fail(name, "is disabled and cannot be checked");
    // A click toggles, so it is made only when the state differs; a control already in the wanted
    // state sends no clicked signal.
    if (b->isChecked() != checked)
        b->click();
}

bool isChecked(QWidget &root, const QString &name)
{
    return findControl<QAbstractButton>(root, name)->isChecked();
}

bool isEnabled(QWidget &root, const QString &name)
{
    return findControl(root, name)->isEnabled();
}

bool isVisible(QWidget &root, const QString &name)
{
    QWidget *w = findControl(root, name);
    // Asks whether the control would show if its window were shown, so the answer also holds for a
    // form that was never shown.
    return w->isVisibleTo(w->window());
}

void selectItem(QWidget &root, const QString &name, int index)
{
    QWidget *w = findControl(root, name);
    if (auto *c = qobject_cast<QComboBox *>(w)) {
        c->setCurrentIndex(index);
        Q_EMIT c->activated(index);
    } else if (auto *l = qobject_cast<QListWidget *>(w)) {
        l->setCurrentRow(index);
        // An index outside the list has no item, and then no click is reported.
        if (QListWidgetItem *it = l->item(index))
            Q_EMIT l->itemClicked(it);
    } else if (auto *t = qobject_cast<QTabWidget *>(w)) {
        t->setCurrentIndex(index);
    } else if (auto *t = qobject_cast<QTreeWidget *>(w)) {
        QTreeWidgetItem *it = t->topLevelItem(index);
        if (!it)
            Fail(name, "no item at that index");
        t->setCurrentItem(it);
        Q_EMIT t->itemClicked(it, 0);
    } else {
        Fail(name, "has no items to select");
    }
}

void selectItem(QWidget &root, const QString &name, const QString &itemText)
{
    const int n = itemCount(root, name);
    for (int i = 0; i < n; ++i) {
        // The parameter itemText hides the function of that name, hence the :: prefix. With equal
        // texts the first item wins.
        if (::itemText(root, name, i) == itemText) {
            selectItem(root, name, i);
            return;
        }
    }
    Fail(name, "no item with that text");
}

int currentIndex(QWidget &root, const QString &name)
{
    QWidget *w = findControl(root, name);
    if (auto *c = qobject_cast<QComboBox *>(w))
        return c->currentIndex();
    if (auto *l = qobject_cast<QListWidget *>(w))
        return l->currentRow();
    if (auto *t = qobject_cast<QTabWidget *>(w))
        return t->currentIndex();
    // Gives -1 when the current item is a child of another item, since only top-level items are
    // counted.
    if (auto *t = qobject_cast<QTreeWidget *>(w))
        return t->indexOfTopLevelItem(t->currentItem());
    Fail(name, "has no items");
}

int itemCount(QWidget &root, const QString &name)
{
    QWidget *w = findControl(root, name);
    if (auto *c = qobject_cast<QComboBox *>(w))
        return c->count();
    if (auto *l = qobject_cast<QListWidget *>(w))
        return l->count();
    if (auto *t = qobject_cast<QTabWidget *>(w))
        return t->count();
    if (auto *t = qobject_cast<QTreeWidget *>(w))
        return t->topLevelItemCount();
    Fail(name, "has no items");
}

QString itemText(QWidget &root, const QString &name, int index)
{
    QWidget *w = findControl(root, name);
    if (auto *c = qobject_cast<QComboBox *>(w))
        return c->itemText(index);
    if (auto *l = qobject_cast<QListWidget *>(w))
        return l->item(index) ? l->item(index)->text() : QString();
    if (auto *t = qobject_cast<QTabWidget *>(w))
        return t->tabText(index);
    if (auto *t = qobject_cast<QTreeWidget *>(w))
        return t->topLevelItem(index) ? t->topLevelItem(index)->text(0) : QString();
    Fail(name, "has no items");
}

void pressKey(QWidget &root, const QString &name, int key, Qt::KeyboardModifiers modifiers)
{
    QWidget *w = findControl(root, name);
    w->setFocus();
    QTest::keyClick(w, Qt::Key(key), modifiers);
}

void processEvents()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

bool waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // The condition is tested before the deadline, so it is tried at least once even with a
    // timeout of 0, and once more after the last sleep.
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        processEvents();
        QThread::msleep(10);
    }
    return true;
}
