#include "outside/uMRVrtKey.h"

#include "platform/uMessageBus.h"
#include "platform/uSysUtils.h"

#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

namespace {
const char *const KeyboardName = "VrtKeyboard";
} // namespace

TVrtKeyboard::TVrtKeyboard(QWidget *ATarget, qint32 AMode)
    : QWidget(ATarget, Qt::Tool | Qt::WindowDoesNotAcceptFocus)
    , FTarget(ATarget)
    , FMode(AMode)
{
    setObjectName(QLatin1String(KeyboardName));
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::NoFocus);
    auto *grid = new QGridLayout(this);
    grid->setSpacing(2);
    grid->setContentsMargins(4, 4, 4, 4);
    // 7 8 9 / 4 5 6 / 1 2 3 / - 0 . , Backspace and Enter in the column on the right.
    const int digits[4][3] = {{7, 8, 9}, {4, 5, 6}, {1, 2, 3}, {-1, 0, -1}};
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 3; ++col) {
            const int d = digits[row][col];
            if (d < 0)
                continue;
            grid->addWidget(AddKey(QStringLiteral("btKey%1").arg(d), QString::number(d)), row, col);
        }
    }
    if (!(FMode & VRTKBRD_POSITIVE)) {
        btKeyMinus = AddKey(QStringLiteral("btKeyMinus"), QStringLiteral("-"));
        grid->addWidget(btKeyMinus, 3, 0);
    }
    if (!(FMode & VRTKBRD_INTEGER)) {
        btKeyDecimal = AddKey(QStringLiteral("btKeyDecimal"), QString(FormatSettings().DecimalSeparator));
        grid->addWidget(btKeyDecimal, 3, 2);
    }
    btKeyBack = AddKey(QStringLiteral("btKeyBack"), QString(QChar(0x2190)));
    grid->addWidget(btKeyBack, 0, 3);
    btKeyEnter = AddKey(QStringLiteral("btKeyEnter"), QString(QChar(0x21B5)));
    grid->addWidget(btKeyEnter, 1, 3, 3, 1);
    btKeyEnter->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);

    if (FTarget)
        FTarget->installEventFilter(this);
    connect(btKeyBack, &QPushButton::clicked, this, [this] { SendKey(Qt::Key_Backspace); });
    connect(btKeyEnter, &QPushButton::clicked, this, [this] { SendKey(Qt::Key_Return); });
}

bool TVrtKeyboard::eventFilter(QObject *Watched, QEvent *Event)
{
    // A window hidden does not hide its tool windows: the keypad closes itself with its window.
    if (Watched == FTarget && Event->type() == QEvent::Hide)
        close();
    return QWidget::eventFilter(Watched, Event);
}

QPushButton *TVrtKeyboard::AddKey(const QString &Name, const QString &Caption)
{
    auto *key = new QPushButton(Caption, this);
    key->setObjectName(Name);
    key->setFocusPolicy(Qt::NoFocus);
    key->setAutoDefault(false);
    key->setFixedSize(36, 32);
    if (Name != QLatin1String("btKeyBack") && Name != QLatin1String("btKeyEnter"))
        connect(key, &QPushButton::clicked, this, [this, Caption] { TypeText(Caption); });
    return key;
}

void TVrtKeyboard::TypeText(const QString &Text)
{
    if (!FTarget)
        return;
    if (auto *edit = qobject_cast<QLineEdit *>(FTarget->focusWidget()); edit && !edit->isReadOnly())
        edit->insert(Text);
}

void TVrtKeyboard::SendKey(int Key)
{
    if (!FTarget)
        return;
    QWidget *focused = FTarget->focusWidget();
    if (!focused)
        focused = FTarget;
    QKeyEvent press(QEvent::KeyPress, Key, Qt::NoModifier);
    QApplication::sendEvent(focused, &press);
    QKeyEvent release(QEvent::KeyRelease, Key, Qt::NoModifier);
    QApplication::sendEvent(focused, &release);
}

TVrtKeyboard *VrtKeyboardOf(QWidget *Window)
{
    return Window ? Window->findChild<TVrtKeyboard *>(QLatin1String(KeyboardName), Qt::FindDirectChildrenOnly)
                  : nullptr;
}

void vrtShowKbrd(HWND Window, qint32 Mode)
{
    QWidget *target = WidgetOfHandle(Window);
    if (!target)
        return;
    target = target->window();
    delete VrtKeyboardOf(target);
    auto *keypad = new TVrtKeyboard(target, Mode);
    keypad->adjustSize();
    // Beside the window's right edge, at its top.
    const QRect frame = target->frameGeometry();
    keypad->move(frame.right() + 4, frame.top());
    keypad->show();
}
