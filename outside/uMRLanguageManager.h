// The language manager of the kernel (and of the symbol editor, which creates one of its own).
#pragma once

#include "outside/uMRLanguageIntf.h"

#include <QHash>
#include <QSet>
#include <QString>

class TMRLanguageManager : public TComObject, public IMRLanguageManager, public IMREventSource {
public:
    TMRLanguageManager() = default;

    OleVariant defaultLanguage() override;
    void setDefaultLanguage(const OleVariant &language) override;
    QString currentLanguage() override { return FLanguage; }
    qint32 addFromFolder(const QString &folder, const QString &mask) override;
    void addFromFile(const QString &fileName, const QString &language) override;
    QString getText(const QString &key) override;
    QString getFormText(const QString &key, qint32 form) override;
    bool hasText(const QString &key) override;

    HRESULT Advise(IMREventSink *sink, quint32 &cookie) override { return FSinks.Advise(sink, cookie); }
    HRESULT Unadvise(quint32 cookie) override { return FSinks.Unadvise(cookie); }

    // The language code a file name stands for ("mirel.en" -> "en"); "" for ".lng" files, whose lines name their
    // language in "[xx]" section lines.
    static QString LanguageOfFile(const QString &fileName);
    // Parses the text of a language file into texts by language (language: the file's language; "" for the
    // sectioned form, whose lines before the first section belong to fallbackLanguage).
    static void ParseLanguageText(const QString &text, const QString &language, const QString &fallbackLanguage,
                                  QHash<QString, QHash<QString, QString>> &texts);

private:
    QString FLanguage = QStringLiteral("en");
    QHash<QString, QHash<QString, QString>> FTexts; // language -> key ("key" or "key[N]") -> text
    QSet<QString> FReported;                        // keys reported as empty in the current language
    TMREventConnections FSinks;

    bool Lookup(const QString &language, const QString &key, QString &text) const;
    void ReportEmpty(const QString &key);
};
