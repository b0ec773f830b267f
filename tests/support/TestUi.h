// Driving forms by their controls' names, the way a user would. Each helper finds the control by objectName below
// root and throws std::runtime_error when there is none (the test then fails with the name in the message).
#pragma once

#include <QApplication>
#include <QEvent>
#include <QString>
#include <QWidget>
#include <functional>
#include <stdexcept>

// The control named name below root, of type T.
template<class T = QWidget>
T *findControl(QWidget &root, const QString &name)
{
    T *w = root.objectName() == name ? qobject_cast<T *>(&root) : nullptr;
    if (!w)
        w = root.findChild<T *>(name);
    if (!w)
        throw std::runtime_error("no control named '" + name.toStdString() + "' of the expected kind in '" +
                                 root.objectName().toStdString() + "'");
    return w;
}

bool hasControl(QWidget &root, const QString &name);

// Edits, spin boxes and combo boxes: types the text (a non-editable combo box selects the item with that text).
void setText(QWidget &root, const QString &name, const QString &text);
QString text(QWidget &root, const QString &name);
// Buttons, check boxes, radio buttons, tool buttons and actions' buttons.
void click(QWidget &root, const QString &name);
void check(QWidget &root, const QString &name, bool checked = true);
bool isChecked(QWidget &root, const QString &name);
bool isEnabled(QWidget &root, const QString &name);
bool isVisible(QWidget &root, const QString &name);
// Combo boxes, list widgets, tab widgets, tree widgets (top-level items): by index or by shown text.
void selectItem(QWidget &root, const QString &name, int index);
void selectItem(QWidget &root, const QString &name, const QString &itemText);
int currentIndex(QWidget &root, const QString &name);
int itemCount(QWidget &root, const QString &name);
QString itemText(QWidget &root, const QString &name, int index);
// A key press sent to the control (focus is given to it first).
void pressKey(QWidget &root, const QString &name, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// Lets queued events and posted messages run.
void processEvents();
// Lets events run until the condition holds; false when it still does not after timeoutMs.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 10000);

// An event posted to the program (QEvent::User) while it does something long: Handled once the GUI thread goes on
// answering.
class TPostedProbe : public QObject {
public:
    bool event(QEvent *Event) override
    {
        if (Event->type() != QEvent::User)
            return QObject::event(Event);
        Handled = true;
        return true;
    }
    bool Handled = false;
};
