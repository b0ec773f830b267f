// The program's English texts, which the form tests compare the shown messages with.
#pragma once

#include "outside/uMRLanguageIntf.h"

#include <QString>
#include <QStringList>

// The language manager holding the program's English texts (languages/*.en beside the test program), loaded once
// for the test program.
IMRLanguageManager *EnglishTexts();
// The English text of a key as the language file holds it.
QString EnglishText(const QString &Key);
// The English text of a key with its %s (%d …) filled in turn by Args, as the forms show their messages.
QString EnglishMessage(const QString &Key, const QStringList &Args = {});
