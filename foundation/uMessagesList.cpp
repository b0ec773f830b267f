/*
 * Collects messages with the newest first, shows them in a self-drawn list box and, depending on
 * the view style, opens the pane or a message box as well. AddMessage translates the texts, stores
 * an item in FItems and puts an entry with the item's address into the list box; the delegate
 * turns that address back into the item to measure and paint the row. FItems owns the items and
 * the list box merely refers to them, so entries must disappear before their items do.
 */
#include "foundation/uMessagesList.h"

#include "foundation/uConvertTools.h"
#include "foundation/uImageList.h"
#include "platform/uClock.h"
#include "platform/uModalRunner.h"
#include "platform/uSysUtils.h"

#include <QApplication>
#include <QClipboard>
#include <QDockWidget>
#include <QListWidget>
#include <QLocale>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {
const QString CRLF = QStringLiteral("\r\n");

// The locale's long time format without the time zone.
QString LongTimeFormat(const QLocale &Locale)
{
    const QString format = Locale.timeFormat(QLocale::LongFormat);
    QString out;
    bool quoted = false;
    for (const QChar c : format) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        // Only a "t" outside quotes stands for the time zone: "HH:mm:ss tttt" becomes "HH:mm:ss"
        // once trimmed, while quoted words keep their letters.
        if (!quoted && c == QLatin1Char('t'))
            continue;
        out += c;
    }
    return out.trimmed();
}

QLocale UserLocale()
{
    return QLocale(FormatSettings().LocaleName);
}

TMessageItem_ *ItemOfIndex(const QModelIndex &Index)
{
    // Reads back the address that AddMessage stored; an entry without one gives a null pointer,
    // which the delegate allows for.
    return reinterpret_cast<TMessageItem_ *>(Index.data(Qt::UserRole).value<quintptr>());
}

// Measures and draws the entries of the pane's list box.
class TMessageDelegate : public QStyledItemDelegate {
public:
    TMessageDelegate(TMessageList_ *Owner, QObject *Parent)
        : QStyledItemDelegate(Parent)
        , FOwner(Owner)
    {
    }

    QSize sizeHint(const QStyleOptionViewItem &Option, const QModelIndex &Index) const override
    {
        const TMessageItem_ *item = ItemOfIndex(Index);
        const int lines = item ? item->LineCount : 1;
        // A message of three lines gets a row three times the base height, matching the bands that
        // paint draws.
        return QSize(Option.rect.width(), lines * TMessageList_::BaseItemHeight);
    }

    void paint(QPainter *Painter, const QStyleOptionViewItem &Option, const QModelIndex &Index) const override
    {
        const TMessageItem_ *item = ItemOfIndex(Index);
        // The painter is shared with the view, so font and pen must be put back before returning.
        Painter->save();
        QFont font = Option.font;
        font.setFamily(QStringLiteral("Tahoma"));
        Painter->setFont(font);
        const bool selected = Option.state & QStyle::State_Selected;
        const QPalette &palette = Option.palette;
        Painter->fillRect(Option.rect, selected ? palette.highlight() : palette.base());
        Painter->setPen(selected ? palette.highlightedText().color() : palette.text().color());
        if (item) {
            const TImageList *images = FOwner->Images;
            const int iconWidth = images ? images->Width() : 16;
            const int icon = MessageIconIndex(item->MsgType);
            if (images && icon >= 0 && icon < images->Count())
                Painter->drawPixmap(Option.rect.left() + 5, Option.rect.top() + 1, images->Pixmap(icon));
            // With icons 16 wide, the text starts 32 pixels from the row's left edge, clear of the
            // icon, which begins at 5.
            const int left = Option.rect.left() + 2 * iconWidth;
            for (int i = 0; i < item->LineCount; ++i) {
                QString line = GetLine(item, i);
                // The stamp is made anew at each painting, so a message from yesterday shows its
                // date once the row is redrawn after midnight.
                if (i == 0)
                    line = MessageTimeStamp(item->Time, Now()) + QLatin1Char(' ') + line;
                const QRect band(left, Option.rect.top() + i * TMessageList_::BaseItemHeight,
                                 Option.rect.right() - left, TMessageList_::BaseItemHeight);
                Painter->drawText(band, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line);
            }
        }
        Painter->restore();
    }

private:
    TMessageList_ *FOwner;
};
} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Messages

TMessageItem_::TMessageItem_(quint32 MsgType, const QString &Text, const QString &Caption, const QString &MoreText)
    : Caption(Caption)
    , MoreText(MoreText)
    , MsgType(MsgType)
    , LineCount(1 + int(Text.count(CRLF)))
    , Text(Text)
    , Time(Now())
{
}

QString GetLine(const TMessageItem_ *Item, int Index)
{
    if (!Item || Index < 0)
        return QString();
    // Empty lines are kept, so the parts agree with LineCount: two line breaks in a row between
    // "a" and "b" give "a", an empty line and "b", three in all.
    const QStringList lines = Item->Text.split(CRLF);
    return Index < lines.size() ? lines.at(Index) : QString();
}

int MessageIconIndex(quint32 MsgType)
{
    if (MsgType & 0x40)
        return 0;
    // Both bits have to be tested together before the single ones, because 0x30 contains 0x20 and
    // 0x10 and would otherwise answer 2.
    if ((MsgType & 0x30) == 0x30)
        return 3;
    if (MsgType & 0x20)
        return 2;
    if (MsgType & 0x10)
        return 1;
    return -1;
}

QString MessageTimeStamp(const QDateTime &Time, const QDateTime &Today)
{
    const QLocale locale = UserLocale();
    const QString time = locale.toString(Time.time(), LongTimeFormat(locale));
    if (Time.date() == Today.date())
        return time;
    return locale.toString(Time.date(), QLocale::ShortFormat) + QLatin1Char(' ') + time;
}

// ---------------------------------------------------------------------------------------------------------------
// The pane

TMessageList_::TMessageList_(QDockWidget *Panel, TImageList *Images, QListWidget *ListBox)
    : Panel(Panel)
    , Images(Images)
    , ListBox(ListBox)
{
    if (ListBox) {
        QFont font = ListBox->font();
        font.setFamily(QStringLiteral("Tahoma"));
        ListBox->setFont(font);
        // Rows differ in height with the number of lines, so the view must ask the delegate for
        // each one.
        ListBox->setUniformItemSizes(false);
        FPreviousDelegate = ListBox->itemDelegate();
        FDelegate = new TMessageDelegate(this, ListBox);
        ListBox->setItemDelegate(FDelegate);
    }
}

TMessageList_::~TMessageList_()
{
    if (ListBox) {
        // The former delegate returns only if ours is still in place. Ours is deleted here in any
        // case, as it points to this object.
        if (ListBox->itemDelegate() == FDelegate)
            ListBox->setItemDelegate(FPreviousDelegate);
        delete FDelegate;
    }
    LanguageManager.reset();
    Clear();
}

QString TMessageList_::Translate(const QString &Text) const
{
    if (!LanguageManager || !IsLangKeyText(Text))
        return Text;
    return LanguageManager->getText(UnwrapLangKey(Text));
}

int TMessageList_::AddMessage(quint32 MsgType, qint32 ViewStyle, const QString &Text, const QString &Caption,
                              const QString &MoreText)
{
    // Translated before the item is made, since the line count has to fit the text that is shown.
    const QString text = Translate(Text);
    const QString caption = Translate(Caption);
    const QString moreText = Translate(MoreText);

    auto item = std::make_unique<TMessageItem_>(MsgType, text, caption, moreText);
    TMessageItem_ *raw = item.get();
    FItems.insert(FItems.begin(), std::move(item));
    if (ListBox) {
        auto *entry = new QListWidgetItem(text);
        // The address stays good when later messages shift the entries of FItems: the owning
        // pointers move, the items do not.
        entry->setData(Qt::UserRole, QVariant::fromValue(quintptr(raw)));
        ListBox->insertItem(0, entry);
        ListBox->setCurrentRow(0);
    }

    // Added after the item was stored, so the item keeps the type as the caller gave it.
    if (!(MsgType & MB_TOPMOST))
        MsgType |= MB_TOPMOST;

    bool box = false;
    switch (ViewStyle) {
    // Style 0 leaves the choice between pane and box to ShowOnMessage; a style other than 0, 1 and
    // 2 only lists the message.
    case 0:
        if (ShowOnMessage)
            ShowPanel();
        else
            box = true;
        break;
    case 1: ShowPanel(); break;
    case 2: box = true; break;
    default: break;
    }
    // Without a box nobody chooses a button, so the answer is 1, the value Windows uses for OK.
    if (!box)
        return 1;
    // The mask keeps the icon bits alone: 0x40031 gives 0x30.
    Beep(int(MsgType & 0xF0));
    QWidget *owner = Owner ? Owner.data() : (Panel ? Panel->window() : nullptr);
    return MessageBox(owner, text, caption, MsgType);
}

void TMessageList_::ShowPanel()
{
    Beep(0);
    if (Panel)
        Panel->setVisible(true);
}

void TMessageList_::Clear()
{
    // The entries go first, so that no row can be painted from a freed item.
    if (ListBox)
        ListBox->clear();
    FItems.clear();
}

QString TMessageList_::ClipboardText() const
{
    QStringList texts;
    // Follows the order of the pane, newest first, and takes the text without time or caption.
    for (const auto &item : FItems)
        texts << item->Text;
    return texts.join(CRLF);
}

void TMessageList_::CopyToClipboard()
{
    if (FItems.empty())
        return;
    try {
        if (QClipboard *clipboard = QGuiApplication::clipboard())
            clipboard->setText(ClipboardText());
    } catch (...) {
        // Copying is a convenience: a clipboard that refuses the text is no reason to trouble the user or the log.
    }
}

bool TMessageList_::IsVisible() const
{
    // A dock counts as hidden here only when it was hidden itself; while merely its window is not
    // shown, the answer is still true.
    return Panel && !Panel->isHidden();
}

void TMessageList_::SetVisible(bool Value)
{
    if (Panel && IsVisible() != Value)
        Panel->setVisible(Value);
}

void TMessageList_::HidePane()
{
    if (Panel)
        Panel->setVisible(false);
}

void TMessageList_::ToggleVisible()
{
    if (Panel)
        Panel->setVisible(!IsVisible());
}
