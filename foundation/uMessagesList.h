// The message pane: a dockable panel of the main window with a list of time-stamped messages, newest first.
// Operations all over the program report warnings, errors and information there instead of, or besides, a message
// box. TMessageList_ is the pane's model and the painter of its list box; the application creates one over the main
// form's panel tbMessageList, its list box lbMessageList and an image list of four icons (information, error,
// question, warning, in this order).
//
// The list box holds one entry per message in the model's order (entry 0 is the newest); each entry's data
// (Qt::UserRole) is its TMessageItem_. Entries are drawn by the pane: an icon by the message type, the time stamp
// in front of the first line, every line of the text in a band of BaseItemHeight pixels.
#pragma once

#include "outside/uMRLanguageIntf.h"
#include "platform/uComObj.h"

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <memory>
#include <vector>

class QAbstractItemDelegate;
class QDockWidget;
class QListWidget;
class QListWidgetItem;
class QWidget;
class TImageList;

// The message-box flag that keeps a box above every other window.
constexpr quint32 MB_TOPMOST = 0x40000;

// One message.
class TMessageItem_ {
public:
    // Time := now (the program's clock); the lines are counted once.
    TMessageItem_(quint32 MsgType, const QString &Text, const QString &Caption, const QString &MoreText);

    QString Caption;    // title, used for a message box
    QString MoreText;   // kept with the message, not shown
    quint32 MsgType;    // message-box type flags as the caller gave them (icon bits 0x10, 0x20, 0x30, 0x40)
    qint32 LineCount;   // 1 + the number of CR LF pairs in Text
    QString Text;       // lines separated by CR LF
    QDateTime Time;     // local date and time of creation
};

// Line Index (from 0) of the item's text, lines being separated by CR LF; empty beyond the last line.
QString GetLine(const TMessageItem_ *Item, int Index);
// The icon of a message type: 0 information (0x40), 3 warning (0x30), 2 question (0x20), 1 error (0x10), tested in
// this order; -1 for none.
int MessageIconIndex(quint32 MsgType);
// The time stamp in front of a message's first line: the time in the locale's long time format when the message is
// from the day of Today, else the short date and the long time.
QString MessageTimeStamp(const QDateTime &Time, const QDateTime &Today);

class TMessageList_ {
public:
    static constexpr int BaseItemHeight = 18;

    // Installs the pane's own item measuring and drawing on the list box (either may be nil).
    TMessageList_(QDockWidget *Panel, TImageList *Images, QListWidget *ListBox);
    // Gives the list box its previous drawing back, releases the language manager and frees the messages.
    ~TMessageList_();
    TMessageList_(const TMessageList_ &) = delete;
    TMessageList_ &operator=(const TMessageList_ &) = delete;

    QPointer<QDockWidget> Panel;
    TImageList *Images = nullptr;
    QPointer<QListWidget> ListBox;
    // Translates texts written as language keys ("|key|"); nil until the application sets it.
    ComPtr<IMRLanguageManager> LanguageManager;
    // Mirrors the common option "MessagesToWindow": ViewStyle 0 then shows the pane rather than a message box.
    bool ShowOnMessage = true;
    // The owner of the message boxes; nil: the panel's window.
    QPointer<QWidget> Owner;

    int Count() const { return int(FItems.size()); }
    // Index 0 is the newest message.
    TMessageItem_ *GetItem(int Index) const { return FItems.at(size_t(Index)).get(); }

    // Texts written as language keys are translated first (a failing look-up raises before anything is added).
    // The message becomes entry 0 and is selected. ViewStyle 0: the pane (beep, panel shown) when ShowOnMessage,
    // else a message box; 1: always the pane; 2: always a message box; other values: nothing more. The message box
    // gets MsgType with MB_TOPMOST. Returns the message box's answer, or 1 when none was shown.
    int AddMessage(quint32 MsgType, qint32 ViewStyle, const QString &Text, const QString &Caption,
                   const QString &MoreText);
    void Clear();
    // The texts of all messages, newest first, joined by CR LF, as text on the clipboard (no time stamps); nothing
    // for an empty pane. Failures are swallowed.
    void CopyToClipboard();

    // The panel's own visibility flag (false without a panel).
    bool IsVisible() const;
    void SetVisible(bool Value);
    void HidePane();
    void ToggleVisible();
    QDockWidget *GetPanel() const { return Panel; }

    // The text the pane copies to the clipboard (empty for an empty pane).
    QString ClipboardText() const;

private:
    std::vector<std::unique_ptr<TMessageItem_>> FItems;
    QAbstractItemDelegate *FDelegate = nullptr;
    QPointer<QAbstractItemDelegate> FPreviousDelegate;

    QString Translate(const QString &Text) const;
    void ShowPanel();
};
