// The bus names of the type library's members.
#include "automation/uMirelTypeLib.h"

#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

namespace {

// Every member of every default interface has a bus name of its own within its interface.
TEST(BusNamesTest, MemberNamesAreValidAndUniquePerInterface)
{
    const QRegularExpression valid(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    for (const TInterfaceDesc &intf : MirelTypeLib().Interfaces) {
        QSet<QString> seen;
        for (const TMemberDesc *m : intf.AllMembers()) {
            const QString name = m->Kind == TInvokeKind::PropertyPut ? QStringLiteral("put_") + QLatin1String(m->Name)
                                                                      : QLatin1String(m->Name);
            EXPECT_TRUE(valid.match(name).hasMatch()) << intf.Name << "." << qPrintable(name);
            EXPECT_FALSE(seen.contains(name)) << intf.Name << "." << qPrintable(name);
            seen.insert(name);
        }
    }
}

} // namespace
