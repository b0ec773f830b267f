// Language files: any bytes as a file of one language ("mirel.en") and as a sectioned file ("[xx]" lines), read as
// the kernel reads them. Every "key=text" line must be found again by its key, a form's "key[N]" text through the
// form, and no lookup may fail or loop.
#include "fuzz/uFuzzTarget.h"
#include "outside/uMRLanguageManager.h"

#include <QRegularExpression>

namespace language_fuzz {

void Setup() {}

void Run(const QByteArray &Input)
{
    if (Input.size() > 1 << 20)
        return;
    const QString keyed = WriteFuzzFile(QStringLiteral("mirel.en"), Input);
    const QString sectioned = WriteFuzzFile(QStringLiteral("mirel.lng"), Input);
    ComPtr<TMRLanguageManager> english(new TMRLanguageManager);
    english->addFromFile(keyed, TMRLanguageManager::LanguageOfFile(keyed));
    ComPtr<TMRLanguageManager> sections(new TMRLanguageManager);
    sections->addFromFile(sectioned, TMRLanguageManager::LanguageOfFile(sectioned));
    sections->setDefaultLanguage(OleVariant(QStringLiteral("cs")));

    static const QRegularExpression formKey(QStringLiteral("^(.*)\\[(\\d{1,6})\\]$"));
    const QStringList lines = QString::fromUtf8(Input).split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size() && i < 2000; ++i) {
        const QString &line = lines[i];
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const QString key = eq > 0 ? line.left(eq).trimmed() : QString();
        if (key.isEmpty() || key.startsWith(QLatin1Char('#')) || line.trimmed().startsWith(QLatin1Char('#')))
            continue;
        if (line.trimmed().startsWith(QChar(0xFEFF)) || key.contains(QChar(0xFFFD)))
            continue; // a mark or a broken sequence the decoder changed
        FUZZ_CHECK(english->hasText(key));
        (void)english->getText(key);
        (void)sections->getText(key);
        if (const QRegularExpressionMatch m = formKey.match(key); m.hasMatch())
            (void)english->getFormText(m.captured(1), m.captured(2).toInt());
    }
}

} // namespace language_fuzz

extern const TFuzzTarget FuzzLanguage{"language", language_fuzz::Setup, language_fuzz::Run};
