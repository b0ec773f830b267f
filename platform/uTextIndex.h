// An index of values by a text (a name, a path) compared whole and without regard to case in the user's locale,
// as the data tree and the data collection compare names and paths: finding a text takes the same time however many
// values there are. Printable ASCII texts are kept by their lower case, which the locale's collation answers the
// same for; other texts are few and are compared in turn.
#pragma once

#include "platform/uSysUtils.h"

#include <QHash>
#include <QList>
#include <QString>

#include <utility>

// True for a text of the characters ' ' to '~' only.
inline bool PrintableAsciiText(const QString &Text)
{
    for (const QChar c : Text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return false;
    return true;
}

// Whole texts compared without regard to case in the user's locale; printable ASCII texts take the quick way.
inline bool SameIndexText(const QString &A, const QString &B)
{
    if (A.size() == B.size() && A.compare(B, Qt::CaseInsensitive) == 0)
        return true;
    if (PrintableAsciiText(A) && PrintableAsciiText(B))
        return false;
    return AnsiSameText(A, B);
}

template<class T>
class TTextIndex {
public:
    void Insert(const QString &Text, T Value)
    {
        if (PrintableAsciiText(Text))
            FAscii.insert(Text.toLower(), Value);
        else
            FOther.append({Text, Value});
    }
    // Takes one value of that text off (the value given, kept under that text).
    void Remove(const QString &Text, T Value)
    {
        if (PrintableAsciiText(Text)) {
            FAscii.remove(Text.toLower(), Value);
            return;
        }
        for (qsizetype i = 0; i < FOther.size(); ++i)
            if (FOther[i].second == Value && FOther[i].first == Text) {
                FOther.removeAt(i);
                return;
            }
    }
    void Rename(const QString &Old, const QString &New, T Value)
    {
        Remove(Old, Value);
        Insert(New, Value);
    }
    // Every value kept under a text the same as Text (in no particular order).
    QList<T> Find(const QString &Text) const
    {
        QList<T> found;
        if (PrintableAsciiText(Text)) {
            for (auto [it, end] = FAscii.equal_range(Text.toLower()); it != end; ++it)
                found.append(*it);
        } else {
            for (auto it = FAscii.cbegin(); it != FAscii.cend(); ++it)
                if (AnsiSameText(it.key(), Text))
                    found.append(it.value());
        }
        for (const auto &[text, value] : FOther)
            if (SameIndexText(text, Text))
                found.append(value);
        return found;
    }
    bool Contains(const QString &Text) const { return !Find(Text).isEmpty(); }
    void Clear()
    {
        FAscii.clear();
        FOther.clear();
    }

private:
    QMultiHash<QString, T> FAscii;
    QList<std::pair<QString, T>> FOther;
};
