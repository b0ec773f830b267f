// The language manager: the text of every caption, hint and message by key.
//
// Language files live in a folder ("languages" next to the program), named <anything>.<language code>
// ("mirel.en", "glyphor.de"). Each is UTF-8 text, one "key=text" a line; lines starting with '#' are comments and
// blank lines are skipped. A key may carry texts of further forms as "key[N]=text" (form 1 is the hint of a
// caption key). In a text, "\n" stands for a line break and "\\" for a backslash.
// A key missing in the chosen language falls back to English, then to the key itself.
//
// The manager is an event source (IMREventSource): a look-up of a key that has no text in the current language
// raises event MRLANG_EVENT_EMPTYITEM with the arguments (language code, key).
#pragma once

#include "outside/uMREventIntf.h"
#include "platform/uComObj.h"
#include "platform/uOleVariant.h"

#include <QString>

class IMRLanguageManager : public virtual IUnknown {
public:
    // The language code ("en", "de" ...) that look-ups answer in; written as a variant holding a string. An empty
    // or non-text value means "en".
    virtual OleVariant defaultLanguage() = 0;
    virtual void setDefaultLanguage(const OleVariant &language) = 0;
    // The language look-ups answer in now, as a plain code ("en" when nothing was set).
    virtual QString currentLanguage() = 0;

    // Loads every file of the folder whose name matches the mask ("*.en", "*.lng"; compared without regard to
    // case); later look-ups use them. The language of a file is the extension of its name. Returns the number of
    // files loaded (0 when the folder holds none or does not exist). A matching file that cannot be read raises
    // EOleError; the files loaded before it stay.
    virtual qint32 addFromFolder(const QString &folder, const QString &mask) = 0;
    // Loads one language file as texts of the given language code; raises EOleError when it cannot be read.
    virtual void addFromFile(const QString &fileName, const QString &language) = 0;

    // The text of the key in the current language, else in English, else the key itself.
    virtual QString getText(const QString &key) = 0;
    // The text of the key in the given form (option number): "key[form]" when the files give it (current
    // language, then English), else the plain text of the key. Form 0 is the plain text.
    virtual QString getFormText(const QString &key, qint32 form) = 0;
    // True when a loaded file gives an English text or a text in the current language for the key.
    virtual bool hasText(const QString &key) = 0;
};

// Event of the language manager: a key without a text in the current language (a1 language, a2 key).
constexpr qint32 MRLANG_EVENT_EMPTYITEM = 201;
