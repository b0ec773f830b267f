// The values of the symbol transfer wizard: rows per geometry kind, the symbols they get from the chosen libraries
// in their order, the intervals of every kind, the interval checks and the outside transfers built from them.
#include "outside/uMRTransfers.h"
#include "outsidedraw/uOutsideDraw.h"
#include "support/TestEnvironment.h"
#include "symbolmodel/uSymObjects8.h"
#include "transfers/uSymbolLibs.h"
#include "transfers/uSymbolWizard.h"

#include <gtest/gtest.h>

namespace {

// Every test starts with an empty library list, so the first library added gets index 0. The tests
// name libraries by these indexes.
class SymbolWizardValues : public testing::Test {
protected:
    void SetUp() override { RegisterOutsideDrawServers(); }
    TSymbolLibsList Libraries;

    // A library of point symbols with these numbers (and one line and one area).
    int Library(const QString &Name, const QList<qint32> &Points)
    {
        // The single line (7) and area (9) are added even when Points is empty, so a library
        // without points still takes part for the other kinds.
        auto library = std::make_shared<TSymbolLibrary_>();
        qint32 index = -1;
        for (qint32 n : Points)
            library->Points->AddNewSymbol(QStringLiteral("P%1").arg(n), n, index);
        library->Lines->AddNewSymbol(QStringLiteral("L"), 7, index);
        library->Areas->AddNewSymbol(QStringLiteral("A"), 9, index);
        // Returns the index in Libraries; the tests use it as the first half of a TWizardSymbol.
        return Libraries.AddSymbolLibrary(Name, QString(), Name + QStringLiteral(".xml"), library);
    }
    static void Integers(TWizardValues &Into, const QList<int> &Values)
    {
        // Each value is stored with its decimal text as the name and an integer variant as the
        // value.
        for (int v : Values)
            Into.List.Add(QString::number(v), OleVariant(v));
    }
    static QList<TWizardSymbol> RowSymbols(const TSymbolWizardValues &Values, qint32 Kind)
    {
        QList<TWizardSymbol> symbols;
        // Data1 is the index of the library and Data2 the position of the symbol in it, not the
        // symbol's number.
        for (int i = 0; i < Values.List(Kind).Count(); ++i)
            symbols << TWizardSymbol{Values.List(Kind).GetItem(i)->Data1, Values.List(Kind).GetItem(i)->Data2};
        return symbols;
    }
};

TEST_F(SymbolWizardValues, RowsTakeTheSymbolsOfTheLibrariesInTheirOrder)
{
    ASSERT_EQ(Library(QStringLiteral("one"), {10, 11}), 0);
    ASSERT_EQ(Library(QStringLiteral("none"), {}), 1);
    ASSERT_EQ(Library(QStringLiteral("three"), {20, 21, 22}), 2);
    TSymbolWizardValues values;
    // Checked and Defaults count from 0 while kinds count from 1, so index 2 belongs to kind 3. It
    // must be cleared before Distribute, which then gives that kind no rows.
    values.Checked[2] = false; // areas
    TWizardValues seven;
    Integers(seven, {1, 2, 3, 4, 5, 6, 7});
    values.Distribute(seven, WVT_INTEGER);
    EXPECT_EQ(values.List(1).Count(), 7);
    EXPECT_EQ(values.List(3).Count(), 0);
    // The list gives the order in which the libraries are used; the last argument is the standard
    // library, which an unchecked kind falls back on.
    for (qint32 kind = 1; kind <= 3; ++kind)
        values.AssignSymbols(kind, &Libraries, {0, 1, 2}, 1);
    // Libraries 0 and 2 give 2 + 3 = 5 points and library 1 gives none, so rows 6 and 7 start
    // again at the beginning.
    EXPECT_EQ(RowSymbols(values, 1), QList<TWizardSymbol>({{0, 0}, {0, 1}, {2, 0}, {2, 1}, {2, 2}, {0, 0}, {0, 1}}));
    EXPECT_EQ(values.Defaults[0], TWizardSymbol({0, 0}));
    // Lines: one per library with lines (the middle one has its line too).
    EXPECT_EQ(RowSymbols(values, 2).mid(0, 4), QList<TWizardSymbol>({{0, 0}, {1, 0}, {2, 0}, {0, 0}}));
    // An unchecked kind: no rows, position 0 of the standard library.
    EXPECT_EQ(values.Defaults[2], TWizardSymbol({1, 0}));

    // The library moved to the first place gives its symbols first.
    values.AssignSymbols(1, &Libraries, {2, 0, 1}, 1);
    // The pairs keep the libraries' own indexes; only their order changes, and the default follows
    // the new first symbol.
    EXPECT_EQ(RowSymbols(values, 1).mid(0, 4), QList<TWizardSymbol>({{2, 0}, {2, 1}, {2, 2}, {0, 0}}));
    EXPECT_EQ(values.Defaults[0], TWizardSymbol({2, 0}));

    // A number two libraries hold comes once per library.
    Libraries.Clear();
    Library(QStringLiteral("a"), {1001});
    Library(QStringLiteral("b"), {1001});
    EXPECT_EQ(TSymbolWizardValues::SymbolSequence(&Libraries, {0, 1}, 1), QList<TWizardSymbol>({{0, 0}, {1, 0}}));
}

// Covers a scan with a single value and one whose limits need rounding; in both, all three kinds
// must carry equal rows.
TEST_F(SymbolWizardValues, EveryCheckedKindGetsTheSameIntervals)
{
    TWizardValues scan;
    // Minimum and maximum are equal, so although five intervals are asked for just one comes out,
    // from 7 to 7.
    scan.Minimum = scan.Maximum = 7;
    qint32 type = WVT_INTEGER;
    scan.Split(type, 5);
    TSymbolWizardValues values;
    values.Distribute(scan, type);
    for (qint32 kind = 1; kind <= 3; ++kind) {
        ASSERT_EQ(values.List(kind).Count(), 1);
        EXPECT_EQ(values.List(kind).GetItem(0)->Value.AsInteger(), 7);
        EXPECT_EQ(values.List(kind).GetItem(0)->Value2.AsInteger(), 7);
    }

    TWizardValues doubles;
    // With one decimal the bounds are rounded to tenths. The even width would be (10.25 - 0.5) / 5
    // = 1.95, so the rounded intervals are 2.0 or 1.9 wide.
    doubles.Decimals = 1;
    doubles.Minimum = 0.5;
    doubles.Maximum = 10.25;
    type = WVT_DOUBLE;
    doubles.Split(type, 5);
    values.Distribute(doubles, type);
    // Six bounds make five intervals, each ending where the next begins. The last one is the
    // maximum 10.25 rounded up to 10.3, so the maximum stays inside.
    const QList<double> bounds = {0.5, 2.5, 4.5, 6.5, 8.4, 10.3};
    for (qint32 kind = 1; kind <= 3; ++kind) {
        ASSERT_EQ(values.List(kind).Count(), 5) << kind;
        for (int i = 0; i < 5; ++i) {
            EXPECT_DOUBLE_EQ(values.List(kind).GetItem(i)->Value.AsDouble(), bounds.at(i));
            EXPECT_DOUBLE_EQ(values.List(kind).GetItem(i)->Value2.AsDouble(), bounds.at(i + 1));
        }
    }
}

TEST_F(SymbolWizardValues, IntervalChecksAndTheTransfersBuilt)
{
    Library(QStringLiteral("one"), {10, 11});
    // Integer intervals include both ends, so 0-10 and 10-20 share the value 10 and overlap, while
    // doubles may touch there. The row reported for an overlap is the first of the pair, whichever
    // is larger. 12-11 runs backwards and 3-3 is empty for doubles: both are faults without an
    // overlap.
    struct {
        qint32 Type;
        QList<std::pair<double, double>> Rows;
        int Row; // -1: sound
        bool Overlap;
    } cases[] = {{WVT_INTEGER, {{0, 10}, {2, 8}}, 0, true},
                 {WVT_INTEGER, {{2, 8}, {0, 10}}, 0, true},
                 {WVT_DOUBLE, {{0, 10}, {10, 20}}, -1, false},
                 {WVT_INTEGER, {{0, 10}, {10, 20}}, 0, true},
                 {WVT_INTEGER, {{0, 10}, {12, 11}}, 1, false},
                 {WVT_DOUBLE, {{3, 3}}, 0, false}};
    for (const auto &c : cases) {
        TWizardValues rows;
        for (const auto &r : c.Rows) {
            // The lower bound goes in through Add and the upper one into Value2 afterwards, both
            // as integers when the type is integer.
            const int i = rows.List.Add(QString(), c.Type == WVT_INTEGER ? OleVariant(int(r.first)) : OleVariant(r.first));
            rows.List.GetItem(i)->Value2 = c.Type == WVT_INTEGER ? OleVariant(int(r.second)) : OleVariant(r.second);
        }
        TSymbolWizardValues values;
        // Only lines stay checked, so a fault has to be reported for kind 2 and not for the first
        // kind by habit.
        values.Checked[0] = values.Checked[2] = false;
        values.Distribute(rows, c.Type);
        // The start values are no valid answer, so the checks below see whether the call really
        // filled them in.
        qint32 kind = 0;
        int row = -1;
        bool overlap = false;
        EXPECT_EQ(values.FindIntervalFault(kind, row, overlap), c.Row >= 0);
        if (c.Row >= 0) {
            EXPECT_EQ(kind, 2);
            EXPECT_EQ(row, c.Row);
            EXPECT_EQ(overlap, c.Overlap);
        }
    }

    // A range transfer: integer upper bounds handed over plus one; defaults for every kind.
    TWizardValues scan;
    scan.Minimum = 1;
    scan.Maximum = 10;
    qint32 type = WVT_INTEGER;
    // Splits 1 to 10 into 1-5 and 6-10, which take the symbols 10 and 11 in turn.
    scan.Split(type, 2);
    TSymbolWizardValues values;
    values.Distribute(scan, type);
    for (qint32 kind = 1; kind <= 3; ++kind)
        values.AssignSymbols(kind, &Libraries, {0}, 0);
    const ComPtr<IRangeSymbolTransferByVariant> range = values.BuildRangeTransfer(&Libraries);
    qint32 number = 0;
    OleVariant library;
    // The first upper bound is handed over as 6, so 5 still falls into the first interval. Passed
    // on unchanged as 5, the value would drop out.
    EXPECT_EQ(range->symbolOf(OleVariant(5), 1, number, library), S_OK);
    EXPECT_EQ(number, 10);
    EXPECT_EQ(range->symbolOf(OleVariant(10), 1, number, library), S_OK);
    EXPECT_EQ(number, 11);
    // The last upper bound is handed over as 11 and does not belong to the interval, so 11 finds
    // no row. The call answers S_FALSE but still fills in the default symbol.
    EXPECT_EQ(range->symbolOf(OleVariant(11), 1, number, library), S_FALSE);
    EXPECT_EQ(number, 10); // the default: the first of the sequence
    // A table transfer of texts: each row's symbol and description.
    TWizardValues texts;
    texts.List.Add(QStringLiteral("a"), OleVariant(QStringLiteral("a")));
    texts.List.Add(QStringLiteral("b"), OleVariant(QStringLiteral("b")));
    // The same object is used again: Distribute replaces the integer intervals with the two texts,
    // so the symbols must be assigned anew before building.
    values.Distribute(texts, WVT_TEXT);
    values.AssignSymbols(1, &Libraries, {0}, 0);
    const ComPtr<ITableSymbolTransferByVariant> table = values.BuildTableTransfer(&Libraries);
    EXPECT_EQ(table->symbolOf(OleVariant(QStringLiteral("b")), 1, number, library), S_OK);
    // "b" is the second row and so gets the second point symbol, 11.
    EXPECT_EQ(number, 11);
}

} // namespace
