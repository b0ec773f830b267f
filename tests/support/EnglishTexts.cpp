/*
 * Looks up and formats English texts through one language manager, which the first lookup creates
 * and fills; a static reference keeps it alive, so callers must not release the pointer they get.
 */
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

QString EnglishText(const QString &Key)
{
    return EnglishTexts()->getText(Key);
}

QString EnglishMessage(const QString &Key, const QStringList &Args)
{
    return FormatMessage(EnglishText(Key), Args);
}
