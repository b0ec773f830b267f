/*
 * Shows a small frameless modal box with the program's caption, file version, two links and the
 * current year. ShowAboutDialog constructs the form, which creates and wires the controls, then
 * Fill sets the texts and has PlaceLinks arrange the links by their measured sizes, so Fill has to
 * run before the box is shown. The link labels know nothing of addresses: they only call the
 * functions the form has assigned to them. The click handlers read the address back from the
 * label's text and test it before ShellOpen gets it.
 */
#include "app/fAbout.h"

#include "app/uMirel32.h"
#include "foundation/uSmallServices.h"
#include "platform/uClock.h"
#include "platform/uModalRunner.h"
#include "platform/uShell.h"

#include <QFrame>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QUrl>

namespace {
// The maker's notice in front of the year.
const QString MakerNotice = QStringLiteral("Copyright \u00A9 Mirel Software 2001\u2013");
} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Link label

TLinkLabel::TLinkLabel(QWidget *Parent)
    : QLabel(Parent)
{
    setCursor(Qt::PointingHandCursor);
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent *Event)
{
    QLabel::mouseReleaseEvent(Event);
    // The release must happen inside the label, so pressing and then dragging off it cancels the
    // click. OnClick is tested because calling an empty std::function throws.
    if (Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint()) && isEnabled() && OnClick)
        OnClick();
}

void TLinkLabel::enterEvent(QEnterEvent *Event)
{
    QLabel::enterEvent(Event);
    if (OnEnter)
        OnEnter();
}

void TLinkLabel::leaveEvent(QEvent *Event)
{
    QLabel::leaveEvent(Event);
    if (OnLeave)
        OnLeave();
}

bool IsWebLinkAddress(const QString &Text)
{
    const QString text = Text.trimmed();
    // Outer blanks are trimmed away first; a blank left inside the text refuses it before it is
    // parsed.
    if (text.isEmpty() || text.contains(QRegularExpression(QStringLiteral("\\s"))))
        return false;
    // Strict mode rejects a malformed address instead of repairing it.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    // A bare host name has an empty scheme and is refused, as is any scheme other than these two.
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

bool IsMailLinkAddress(const QString &Text)
{
    // Exactly one @ with something on both sides. The refused ? and & would start header fields in
    // a mail link and % an escape, so "name@host?subject=x" fails.
    static const QRegularExpression address(QStringLiteral("^[^\\s@:/?#&%<>\"'\\\\]+@[^\\s@:/?#&%<>\"'\\\\]+$"));
    return address.match(Text).hasMatch();
}

// ---------------------------------------------------------------------------------------------------------------
// Form

TAboutF::TAboutF(QWidget *Owner)
    : TFormEx(Owner ? Owner->window() : nullptr, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("AboutF"));
    // The size comes first because the positions below are computed from width() and height():
    // btOK, for example, lands at x = 440 - 24 - 90 = 326 and y = 250 - 20 - 28 = 202.
    setFixedSize(440, 250);
    auto *frame = new QFrame(this);
    frame->setFrameShape(QFrame::Box);
    frame->setGeometry(0, 0, width(), height());

    laApp = new QLabel(this);
    laApp->setObjectName(QStringLiteral("laApp"));
    QFont big = laApp->font();
    big.setPointSizeF(big.pointSizeF() * 2);
    big.setBold(true);
    laApp->setFont(big);
    laApp->setGeometry(24, 20, width() - 48, 44);

    laVersion = new QLabel(this);
    laVersion->setObjectName(QStringLiteral("laVersion"));
    laVersion->setGeometry(24, 70, width() - 48, 22);

    Shape4 = new QFrame(this);
    Shape4->setObjectName(QStringLiteral("Shape4"));
    Shape3 = new QFrame(this);
    Shape3->setObjectName(QStringLiteral("Shape3"));
    for (QFrame *shape : {Shape3, Shape4}) {
        shape->setFixedSize(6, 6);
        shape->setAutoFillBackground(true);
        QPalette p = shape->palette();
        p.setColor(QPalette::Window, QColor(0, 0, 128));
        shape->setPalette(p);
    }
    Label3 = new TLinkLabel(this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label4 = new TLinkLabel(this);
    Label4->setObjectName(QStringLiteral("Label4"));
    for (TLinkLabel *link : {Label3, Label4})
        SetLinkLook(link, false);

    Label5 = new QLabel(this);
    Label5->setObjectName(QStringLiteral("Label5"));
    Label5->setGeometry(24, 160, width() - 48, 22);

    btOK = new QPushButton(this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btOK->setDefault(true);
    btOK->setGeometry(width() - 24 - 90, height() - 20 - 28, 90, 28);

    Label3->OnEnter = [this] { SetLinkLook(Label3, true); };
    Label3->OnLeave = [this] { SetLinkLook(Label3, false); };
    Label3->OnClick = [this] { Label3Click(); };
    Label4->OnEnter = [this] { SetLinkLook(Label4, true); };
    Label4->OnLeave = [this] { SetLinkLook(Label4, false); };
    Label4->OnClick = [this] { Label4Click(); };
    // There is nothing to accept, so the button ends the box with mrCancel; ShowAboutDialog
    // ignores the result.
    connect(btOK, &QPushButton::clicked, this, [this] { SetModalResult(this, mrCancel); });
}

// The font is bold in both states, so hovering changes only the underline and the colour, and the
// size PlaceLinks measured still fits.
void TAboutF::SetLinkLook(QLabel *Label, bool Hot)
{
    QFont f = Label->font();
    f.setBold(true);
    f.setUnderline(Hot);
    Label->setFont(f);
    QPalette p = Label->palette();
    p.setColor(QPalette::WindowText, Hot ? QColor(Qt::blue) : QColor(Qt::black));
    Label->setPalette(p);
}

void TAboutF::Fill(IMRLanguageManager *LanguageManager)
{
    // A missing manager and a missing key both give an empty string, so each caller below picks
    // its fallback with one isEmpty test.
    const auto text = [LanguageManager](const char *Key) {
        const QString key = QLatin1String(Key);
        if (!LanguageManager || !LanguageManager->hasText(key))
            return QString();
        return LanguageManager->getText(key);
    };
    QString caption = text("caMainWindowKV");
    if (caption.isEmpty())
        caption = QStringLiteral("Mirel");
    setWindowTitle(caption);
    laApp->setText(caption);
    const QString close = text("btClose");
    btOK->setText(close.isEmpty() ? QStringLiteral("Close") : close);
    // Trimming makes a text of blanks count as empty, which brings in the built-in address.
    const QString web = text("txWWWKV").trimmed();
    Label3->setText(web.isEmpty() ? MakerWebAddress : web);
    const QString mail = text("txEMailKV").trimmed();
    Label4->setText(mail.isEmpty() ? MakerMailAddress : mail);
    Label5->setText(MakerNotice + Now().toString(QStringLiteral("yyyy")));

    // The program's own file version; a file without one gives zeros.
    qint32 major = 0, minor = 0, release = 0, build = 0;
    try {
        GetFileVersionParts(QString(), major, minor, release, build);
    } catch (...) {
        major = minor = release = build = 0;
    }
    laVersion->setText(QStringLiteral("Mirel %1.%2.%3.%4").arg(major).arg(minor).arg(release).arg(build));
    // The links are measured by their texts, so this has to follow the setText calls above.
    PlaceLinks();
}

// The web link stands at the left and the mail link one row lower at the right, each with its mark
// in front. The web mark is at x = 24 and its link at 24 + 6 + 6 = 36, a gap of 12. A mail link
// 150 wide starts at 440 - 24 - 150 = 266, so its mark goes to 254.
void TAboutF::PlaceLinks()
{
    const int top = 110;
    Label3->adjustSize();
    Label4->adjustSize();
    Shape4->move(24, top + (Label3->height() - Shape4->height()) / 2);
    Label3->move(Shape4->x() + Shape4->width() + 6, top);
    const int gap = Label3->x() - Shape4->x();
    const int mailTop = top + Label3->height() + 8;
    Label4->move(width() - 24 - Label4->width(), mailTop);
    Shape3->move(Label4->x() - gap, mailTop + (Label4->height() - Shape3->height()) / 2);
}

void TAboutF::Label3Click()
{
    // Only a web address is handed to the desktop, whatever the language file holds.
    const QString target = Label3->text().trimmed();
    if (IsWebLinkAddress(target))
        ShellOpen(target);
}

void TAboutF::Label4Click()
{
    const QString address = Label4->text().trimmed();
    // The prefix is added after the test, since the test refuses a colon.
    if (IsMailLinkAddress(address))
        ShellOpen(QStringLiteral("mailto:") + address);
}

void ShowAboutDialog(QWidget *Owner, IMRLanguageManager *LanguageManager, TMirel32_ *Application)
{
    Q_UNUSED(Application);
    // Declared before the form and therefore destroyed after it, on a normal return as well as on
    // an exception.
    struct TCursorBack {
        ~TCursorBack() { SetScreenCursor(crDefault); }
    } cursorBack;
    SetScreenCursor(crHourGlass);
    TAboutF form(Owner);
    form.Fill(LanguageManager);
    // Centres the box on the owner's top-level window; without an owner the position is left to
    // the system.
    if (QWidget *owner = Owner ? Owner->window() : nullptr) {
        const QPoint centre = owner->geometry().center();
        form.move(centre.x() - form.width() / 2, centre.y() - form.height() / 2);
    }
    // ShowModal returns only when the box closes, so the hour-glass has to go before it.
    SetScreenCursor(crDefault);
    ShowModal(&form);
}
