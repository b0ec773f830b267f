// The version service's answer to the update check: any bytes as the body of its reply, read as the update window
// reads it (the text in UTF-8 or the code page, two or three lines of versions and information). The window offers
// only the versions the reply holds that are newer than the running program, and its links hand nothing but web
// addresses to the desktop. A reply that reads is the one the service would write for what was read.
#include "app/fAbout.h"
#include "app/fNewVersion.h"
#include "fuzz/uFuzzTarget.h"
#include "platform/uShell.h"

namespace updatereply_fuzz {

TNewVersionF *Window = nullptr;
QStringList *Opened = nullptr;

// The reply the service writes for two versions and the information text.
QString ServiceReply(const TVersionRecord &Update, const TVersionRecord &Upgrade, const QString &Info)
{
    const auto line = [](const TVersionRecord &v) {
        return QStringLiteral("%1|%2|%3|%4|%5").arg(v.Major).arg(v.Minor).arg(v.Release).arg(v.Build).arg(v.Address);
    };
    return line(Update) + QLatin1Char('~') + line(Upgrade) + QLatin1Char('~') + Info;
}

// A text that one field of the reply can carry: no line break, no '~' (and in a version line no '|').
bool OneField(const QString &Text, bool VersionLine)
{
    for (const QChar c : Text)
        if ((VersionLine && c == QLatin1Char('|')) || c == QLatin1Char('~') || c == QLatin1Char('\r')
            || c == QLatin1Char('\n'))
            return false;
    return true;
}

void Setup()
{
    Opened = new QStringList;
    SetShellRecorder([](const QString &Target) { Opened->append(Target); });
    Window = new TNewVersionF(nullptr, nullptr);
    Window->Flags = 1; // a check the user asked for: the window always fills
}

void Teardown()
{
    delete std::exchange(Window, nullptr);
    SetShellRecorder([](const QString &) {});
    delete std::exchange(Opened, nullptr);
}

void Run(const QByteArray &Input)
{
    if (Input.size() > 1 << 20)
        return;
    const QString reply = VersionReplyText(Input);
    TVersionRecord update, upgrade;
    QString info;
    const bool read = ParseVersionReply(reply, update, upgrade, info);

    Window->UpdateAddress.clear();
    Window->UpgradeAddress.clear();
    Opened->clear();
    Window->HandleReply(reply);
    const TVersionRecord current = RunningVersion();
    FUZZ_CHECK(Window->UpdateAddress == (read && IsUpdateAvailable(current, update) ? update.Address : QString()));
    FUZZ_CHECK(Window->UpgradeAddress == (read && IsUpgradeAvailable(current, upgrade) ? upgrade.Address : QString()));
    Window->laUpdateVersionClick();
    Window->laUpgradeVersionClick();
    for (const QString &target : std::as_const(*Opened))
        FUZZ_CHECK(IsWebLinkAddress(target) && (target == update.Address.trimmed() || target == upgrade.Address.trimmed()));
    if (!read)
        return;
    FUZZ_CHECK(OneField(info, false));
    if (!OneField(update.Address, true) || !OneField(upgrade.Address, true))
        return;
    TVersionRecord update2, upgrade2;
    QString info2;
    FUZZ_CHECK(ParseVersionReply(ServiceReply(update, upgrade, info), update2, upgrade2, info2));
    FUZZ_CHECK(update2.Text() == update.Text() && update2.Address == update.Address);
    FUZZ_CHECK(upgrade2.Text() == upgrade.Text() && upgrade2.Address == upgrade.Address && info2 == info);
}

} // namespace updatereply_fuzz

extern const TFuzzTarget FuzzUpdateReply{"updatereply", updatereply_fuzz::Setup, updatereply_fuzz::Run, updatereply_fuzz::Teardown};
