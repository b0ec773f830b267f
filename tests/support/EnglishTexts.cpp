#include "support/EnglishTexts.h"

#include "outside/uMRCoClasses.h"
#include "platform/uProgramInfo.h"
#include "platform/uSysUtils.h"

IMRLanguageManager *EnglishTexts()
{
    static ComPtr<IMRLanguageManager> lm = [] {
        ComPtr<IMRLanguageManager> m = CoMRLanguageManager::Create();
        m->addFromFolder(ProgramFolder() + QStringLiteral("/languages"), QStringLiteral("*.en"));
        return m;
    }();
    return lm.get();
}

QString EnglishText(const char *Key)
{
    return EnglishTexts()->getText(QLatin1String(Key));
}

QString EnglishMessage(const char *Key, const QStringList &Args)
{
    return FormatMessage(EnglishText(Key), Args);
}
