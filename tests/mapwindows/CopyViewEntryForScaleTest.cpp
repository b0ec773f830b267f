// A map window's copy of a layer for one scale: the scale limits decide, the display settings and the binding are
// copied.
#include "mapwindows/uMapWindow.h"
#include "outsidedraw/uMirOcxCtr.h"

#include <gtest/gtest.h>

namespace {

// Builds a view entry that holds just the given properties; the others stay unset, which the check
// on Value2 relies on.
ComPtr<IViewEntry> Entry(const QList<std::pair<QString, OleVariant>> &Values)
{
    ComPtr<IViewEntry> e = CoViewEntry::Create();
    for (const auto &[name, value] : Values)
        e->setProperty(name, value);
    return e;
}

} // namespace

TEST(CopyViewEntryForScale, ScaleLimitsDecideAndDisplaySettingsAndBindingAreCopied)
{
    // A limit of 0 means no limit, and a scale equal to a limit is still inside. With MaxScale
    // 5000 the scale 10000 is refused and 5000 is copied; with MinScale 5000 the scale 2000 is
    // refused; 3000 lies between 1000 and 5000 and is copied.
    struct Case {
        qint32 Min, Max, Scale;
        bool Copied;
    } cases[] = {
        {0, 5000, 10000, false}, {0, 5000, 5000, true}, {5000, 0, 2000, false},
        {5000, 0, 5000, true},   {0, 0, 1, true},       {1000, 5000, 3000, true},
    };
    for (const Case &c : cases) {
        const auto source = Entry({{QStringLiteral("Kind"), OleVariant(qint32(2))},
                                   {QStringLiteral("MinScale"), OleVariant(c.Min)},
                                   {QStringLiteral("MaxScale"), OleVariant(c.Max)},
                                   {QStringLiteral("Name"), OleVariant(QStringLiteral("roads"))},
                                   {QStringLiteral("Mode1"), OleVariant(qint32(0))},
                                   {QStringLiteral("Value1"), OleVariant(qint32(255))},
                                   {QStringLiteral("Transparency"), OleVariant(qint32(40))},
                                   {QStringLiteral("DataSourceMode"), OleVariant(qint32(3))},
                                   {QStringLiteral("DataEntry"), OleVariant(QStringLiteral("binding"))}});
        const auto target = CoViewEntry::Create();
        EXPECT_EQ(TMapWindow_::CopyViewEntryForScale(source, target, c.Scale), c.Copied)
            << c.Min << " " << c.Max << " " << c.Scale;
        // Name stands for the other settings here: it must stay empty in the target when the scale
        // is refused.
        EXPECT_EQ(target->getProperty(QStringLiteral("Name")).IsEmpty(), !c.Copied);
        if (!c.Copied)
            continue;
        // The list mixes numbers and strings, so both sides are compared through AsString.
        for (const char *name : {"Kind", "MinScale", "MaxScale", "Name", "Mode1", "Value1", "Transparency",
                                 "DataSourceMode", "DataEntry"})
            EXPECT_EQ(target->getProperty(QLatin1String(name)).AsString(),
                      source->getProperty(QLatin1String(name)).AsString())
                << name;
        EXPECT_TRUE(target->getProperty(QStringLiteral("Value2")).IsEmpty()) << "unset values stay unset";
    }
    // A raster keeps its binding too.
    const auto raster = Entry({{QStringLiteral("Kind"), OleVariant(qint32(1))},
                               {QStringLiteral("DataEntry"), OleVariant(QStringLiteral("/maps/a.tif"))}});
    const auto copy = CoViewEntry::Create();
    // This entry has no MinScale or MaxScale at all, which counts like 0, so the scale 1000 is
    // accepted. It has no DataSourceMode either, yet its DataEntry must arrive in the copy.
    EXPECT_TRUE(TMapWindow_::CopyViewEntryForScale(raster, copy, 1000));
    EXPECT_EQ(copy->getProperty(QStringLiteral("DataEntry")).AsString(), QStringLiteral("/maps/a.tif"));
}
