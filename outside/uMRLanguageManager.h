// The language manager of the kernel (and of the symbol editor, which creates one of its own).
#pragma once

#include "outside/uMRLanguageIntf.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringView>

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

    // The texts of one language. A program reads thousands of them at every start: the keys and texts are views
    // into the decoded files, which the table keeps, and only a text with escapes gets a string of its own.
    struct TLanguageTexts {
        QHash<QStringView, QStringView> Texts; // key ("key" or "key[N]") -> text
        QList<QString> Sources;                // what the views point into
    };
    using TTextsByLanguage = QHash<QString, TLanguageTexts>;
    // The same parse into such tables (text is kept by the tables it adds to).
    static void ParseLanguageText(const QString &text, const QString &language, const QString &fallbackLanguage,
                                  TTextsByLanguage &texts);

private:
    QString FLanguage = QStringLiteral("en");
    TTextsByLanguage FTexts; // language -> its texts
    QSet<QString> FReported;                        // keys reported as empty in the current language
    TMREventConnections FSinks;

    bool Lookup(const QString &language, const QString &key, QString &text) const;
    void ReportEmpty(const QString &key);
};
