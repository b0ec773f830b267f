// The about box: the program's name and version, links to the maker's web page and to a mail to the maker, and
// the maker's notice with the current year.
#pragma once

#include "foundation/uClassesEx.h"
#include "outside/uMRLanguageIntf.h"
#include "platform/uComObj.h"

#include <QLabel>
#include <functional>

class QFrame;
class QPushButton;
class TMirel32_;

// A label that acts as a link: hand cursor, and clicks reported through OnClick (left button released over it).
// OnEnter and OnLeave follow the mouse.
class TLinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit TLinkLabel(QWidget *Parent);
    std::function<void()> OnClick;
    std::function<void()> OnEnter;
    std::function<void()> OnLeave;

protected:
    void mouseReleaseEvent(QMouseEvent *Event) override;
    void enterEvent(QEnterEvent *Event) override;
    void leaveEvent(QEvent *Event) override;
};

// The maker's addresses when the language file gives none.
inline const QString MakerWebAddress = QStringLiteral("https://www.mirel.example.org/");
inline const QString MakerMailAddress = QStringLiteral("info@mirel.example.org");

// Whether a text is a web address the box opens (http or https with a host), and a mail address it offers
// ("name@host", no blanks and no characters that would add to the mail link).
bool IsWebLinkAddress(const QString &Text);
bool IsMailLinkAddress(const QString &Text);

class TAboutF : public TFormEx {
    Q_OBJECT
public:
    explicit TAboutF(QWidget *Owner);

    QLabel *laApp;
    QLabel *laVersion;
    TLinkLabel *Label3; // the web link
    TLinkLabel *Label4; // the mail link, right-aligned
    QFrame *Shape3;     // mark in front of the mail link
    QFrame *Shape4;     // mark in front of the web link
    QLabel *Label5;     // the notice and the year
    QPushButton *btOK;

    // Texts from the language manager (nil: the built-in ones), the version and the year; places the marks.
    void Fill(IMRLanguageManager *LanguageManager);

    void Label3Click();
    void Label4Click();

private:
    void SetLinkLook(QLabel *Label, bool Hot);
    void PlaceLinks();
};

// Builds the box owned by Owner, shows it modally and frees it. The screen cursor is the hour-glass while the box is
// prepared and the default cursor before it shows and after it closes (also when something raised).
void ShowAboutDialog(QWidget *Owner, IMRLanguageManager *LanguageManager, TMirel32_ *Application);
