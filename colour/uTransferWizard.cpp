/*
 * Feeds the transfer wizards from the open tables: a tree of databases and tables leads to a
 * column list, and a column or an expression then supplies TWizardValues. Values take one of two
 * paths. Collecting lists the values found and drops repeats at the end; scanning keeps just the
 * smallest and largest, from which Split cuts coloured intervals. Split therefore needs a scan
 * before it. Collecting and Split empty the same List, so the later call replaces the entries of
 * the earlier. Decimals has to be set before either, as it shapes rounding, texts and bounds.
 */
#include "colour/uTransferWizard.h"

#include "colour/uColorLists.h"
#include "foundation/uConvertTools.h"
#include "outside/uFormixProgram.h"
#include "outside/uMRAdo.h"
#include "outside/uMRLanguageIntf.h"
#include "platform/uSysUtils.h"

#include <QScopeGuard>
#include <QTreeWidget>
#include <cmath>
#include <limits>

namespace {

// A node of the table tree: it refers to the database entry or the feature table it stands for.
class TTableTreeNode : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    ComPtr<ITSimpleFeatureEntry> Database;
    ComPtr<ITSimpleFeatureTable> Table;
};

// Drops the references of a node and, by recursion, of all nodes below it. An item that is no
// TTableTreeNode is passed over, but its children are still visited.
void ClearNode(QTreeWidgetItem *Node)
{
    if (auto *node = dynamic_cast<TTableTreeNode *>(Node)) {
        node->Database = nullptr;
        node->Table = nullptr;
    }
    for (int i = 0; i < Node->childCount(); ++i)
        ClearNode(Node->child(i));
}

} // namespace

QTreeWidgetItem *FillTableTree(QTreeWidget *Tree, ITDataCollection *Collection, const ComPtr<IUnknown> &PresetEntry)
{
    // The nodes let go of their databases and tables first, while they still exist; clear() then
    // deletes them.
    ClearTableTree(Tree);
    Tree->clear();
    QTreeWidgetItem *preselect = nullptr;
    // A null Collection ends the loop at once and leaves the tree empty.
    for (qint32 i = 0; Collection && i < Collection->count(); ++i) {
        const ComPtr<ITDataEntry> entry = Collection->item(i);
        if (!entry || entry->entryType() != DATAENTRY_DATABASE || !entry->connected())
            continue;
        const ComPtr<ITSimpleFeatureEntry> database = entry.query<ITSimpleFeatureEntry>();
        if (!database)
            continue;
        auto *root = new TTableTreeNode(Tree, QStringList(entry->name()));
        root->Database = database;
        const ComPtr<ITSimpleFeatureTables> tables = database->tables();
        // A database that gives no table list still keeps its root node, only without children.
        for (qint32 t = 0; tables && t < tables->count(); ++t) {
            const ComPtr<ITSimpleFeatureTable> table = tables->item(t);
            if (!table || !table->connected())
                continue;
            auto *node = new TTableTreeNode(root, QStringList(table->name()));
            node->Table = table;
            if (PresetEntry && SameObject(ComPtr<IUnknown>(table).get(), PresetEntry.get()))
                preselect = node;
        }
        root->setExpanded(true);
    }
    // Waits until the tree is complete, so that a slot reacting to the change of the current item
    // finds all nodes in place.
    if (preselect) {
        Tree->scrollToItem(preselect);
        Tree->setCurrentItem(preselect);
        preselect->setSelected(true);
    }
    return preselect;
}

ComPtr<ITSimpleFeatureTable> TableOfNode(const QTreeWidgetItem *Node)
{
    const auto *node = dynamic_cast<const TTableTreeNode *>(Node);
    // A root node has no parent, so a database answers empty; so does a null Node, for which
    // dynamic_cast gives null.
    return node && node->parent() ? node->Table : ComPtr<ITSimpleFeatureTable>();
}

void ClearTableTree(QTreeWidget *Tree)
{
    for (int i = 0; i < Tree->topLevelItemCount(); ++i)
        ClearNode(Tree->topLevelItem(i));
}

QString WizardTypeCaption(qint32 ValueType, IMRLanguageManager *LanguageManager)
{
    const char *key = nullptr;
    const char *builtIn = nullptr;
    switch (ValueType) {
    case WVT_INTEGER: key = "caNumberFieldType"; builtIn = "Integer"; break;
    case WVT_DOUBLE: key = "caFloatFieldType"; builtIn = "Real number"; break;
    case WVT_TEXT: key = "caStringFieldType"; builtIn = "Text"; break;
    case WVT_BOOLEAN: key = "caBoolFieldType"; builtIn = "Logical"; break;
    default: return QString();
    }
    // Unknown types have returned above, so key and builtIn are both set here.
    return LanguageManager ? LanguageManager->getText(QLatin1String(key)) : QString::fromLatin1(builtIn);
}

QTreeWidgetItem *FillColumnList(QTreeWidget *List, ITDataSet *DataSet, const ComPtr<ITSimpleFeatureTable> &Table,
                                IMRLanguageManager *LanguageManager, QString &PresetName)
{
    List->clear();
    DataSet->open(Table);
    DataSet->first();
    QTreeWidgetItem *preselect = nullptr;
    for (qint32 i = 0; i < DataSet->fieldCount(); ++i) {
        const TDataField field = DataSet->field(i);
        const qint32 type = DBTypeToVarType(field.Type, field.Precision, field.Scale);
        const QString name = field.Name.trimmed();
        if (name.isEmpty() || (type != WVT_INTEGER && type != WVT_DOUBLE && type != WVT_TEXT && type != WVT_BOOLEAN))
            continue;
        auto *item = new QTreeWidgetItem(List, {name, WizardTypeCaption(type, LanguageManager)});
        // Keeps the field's index in the data set, not the row in the list: when field 0 is
        // skipped, the first row carries 1.
        item->setData(0, Qt::UserRole, i);
        item->setData(0, WizardColumnTypeRole, type);
        // Emptying PresetName makes the first match win, as later columns no longer pass the test,
        // and tells the caller that the name was found.
        if (!PresetName.isEmpty() && AnsiCompareText(name, PresetName) == 0) {
            preselect = item;
            PresetName.clear();
        }
    }
    return preselect;
}

qint32 ExpressionValueType(qint32 ResultKind)
{
    // The mask removes bit 31 before the comparison: 0x80000002 becomes 2 and gives WVT_DOUBLE. A
    // combination such as 3 matches no case and gives 0.
    switch (ResultKind & 0x7FFFFFFF) {
    case 1: return WVT_INTEGER;
    case 2: return WVT_DOUBLE;
    case 4: return WVT_TEXT;
    case 8: return WVT_BOOLEAN;
    default: return 0;
    }
}

// ---------------------------------------------------------------------------------------------------------------

TWizardValues::TWizardValues()
{
    // Repeated texts are let in while records are read; SortUnique removes them in one pass
    // afterwards.
    List.AllowDuplicates = true;
    List.SetCaseSensitive(false);
    List.ValueType = -1;
}

double TWizardValues::Round(double X) const
{
    return RoundToDecimals(X, Decimals);
}

QString TWizardValues::NumberText(double X, int Decimals)
{
    QString pattern = QStringLiteral("#,##0");
    // Two decimals give the pattern "#,##0.00"; with none the point is left out too.
    if (Decimals > 0)
        pattern += QLatin1Char('.') + QString(Decimals, QLatin1Char('0'));
    return FormatFloat(pattern, X);
}

TColor TWizardValues::RandomColor()
{
    // Red takes the lowest byte: 10, 20 and 30 for red, green and blue give 10 + 5120 + 1966080 =
    // 1971210.
    const quint32 red = RandomByteInRange(0, 254);
    const quint32 green = RandomByteInRange(0, 254);
    const quint32 blue = RandomByteInRange(0, 254);
    return TColor(red + 256 * green + 65536 * blue);
}

void TWizardValues::AddValue(qint32 ValueType, qint64 Integer, double Double, const QString &Text)
{
    switch (ValueType) {
    case WVT_INTEGER: {
        // A value that fits 32 bits is stored as a plain int, and only a larger one as a 64-bit
        // variant, so the cast to int cannot cut anything off.
        const OleVariant value = Integer >= std::numeric_limits<qint32>::min()
                && Integer <= std::numeric_limits<qint32>::max()
            ? OleVariant(int(Integer))
            : OleVariant::FromI8(Integer);
        List.Add(NumberText(double(Integer), 0), value);
        break;
    }
    case WVT_DOUBLE: {
        // Rounded before it is stored, so value and text agree and near values fall together: with
        // 3 decimals, 1.2341 and 1.2343 both become 1.234 and SortUnique leaves one.
        const double rounded = Round(Double);
        List.Add(NumberText(rounded, Decimals), OleVariant(rounded));
        break;
    }
    default: List.Add(Text, OleVariant(Text)); break;
    }
}

void TWizardValues::SortUnique()
{
    List.SortUnique();
}

void TWizardValues::CollectColumn(ITDataSet *DataSet, const QString &Column, qint32 ValueType)
{
    List.Clear();
    // The constructor switched letter case off; it has to count here, or SortUnique would merge
    // texts such as "abc" and "ABC".
    List.SetCaseSensitive(true);
    // Both logical values are offered even if the table holds just one of them. They are added in
    // order, so no sort is needed.
    if (ValueType == WVT_BOOLEAN) {
        List.Add(QStringLiteral("0"), OleVariant(false));
        List.Add(QStringLiteral("1"), OleVariant(true));
        return;
    }
    for (DataSet->first(); !DataSet->end(); DataSet->next()) {
        switch (ValueType) {
        case WVT_INTEGER: AddValue(ValueType, DataSet->asInteger(Column), 0, QString()); break;
        case WVT_DOUBLE: AddValue(ValueType, 0, DataSet->asDouble(Column), QString()); break;
        default: AddValue(ValueType, 0, 0, DataSet->asText(Column)); break;
        }
    }
    SortUnique();
}

namespace {

// Walks the records, evaluating the expression for each and handing its first value to Take; a failure of the
// expression ends the walk silently. A table that cannot be read on (through the data set or the handler's own
// reader) raises its error: values of a part of the table are no values of the table. Nothing happens when the
// handler refuses the beginning.
template<class Take> void EvaluateRecords(ITDataSet *DataSet, IFormixHandler *Handler, Take TakeValue)
{
    if (!Handler || FAILED(Handler->beginEvaluation()))
        return;
    // Set up only after beginEvaluation succeeded, so each successful beginning gets its
    // endEvaluation, also when an exception leaves the loop.
    const auto end = qScopeGuard([Handler] { Handler->endEvaluation(); });
    for (DataSet->first(); !DataSet->end(); DataSet->next()) {
        qint32 count = 0;
        const HRESULT evaluated = Handler->evaluate(DataSet->rowKey());
        // Must be tested before FAILED below, which would treat an unreadable table as a failed
        // expression and quietly keep part of the values. The throw lies outside the try block, so
        // it reaches the caller.
        if (evaluated == FORMIX_E_NOTREADY) {
            QString text;
            Handler->lastErrorText(text);
            throw Exception(text);
        }
        if (FAILED(evaluated) || FAILED(Handler->resultCount(count)))
            break;
        try {
            // A record without a result is skipped and the walk goes on; a false from TakeValue
            // means its result could not be fetched and ends the walk.
            if (count > 0 && !TakeValue())
                break;
        } catch (const std::exception &e) {
            // The values read so far stay: an expression that fails on a record ends the run there.
            qDebug("TWizardValues - evaluation ended: %s", e.what());
            break;
        }
    }
}

} // namespace

void TWizardValues::CollectExpression(ITDataSet *DataSet, IFormixHandler *Handler, qint32 ValueType)
{
    List.Clear();
    List.SetCaseSensitive(true);
    if (ValueType == WVT_BOOLEAN) {
        List.Add(QStringLiteral("0"), OleVariant(false));
        List.Add(QStringLiteral("1"), OleVariant(true));
        return;
    }
    // The lambda runs once per record that has a result. Returning false before AddValue keeps a
    // failed conversion from entering the list as 0 or an empty text.
    EvaluateRecords(DataSet, Handler, [&] {
        qint64 i = 0;
        double d = 0;
        QString s;
        switch (ValueType) {
        case WVT_INTEGER:
            if (FAILED(Handler->resultAsInteger(0, i)))
                return false;
            break;
        case WVT_DOUBLE:
            if (FAILED(Handler->resultAsDouble(0, d)))
                return false;
            break;
        default:
            if (FAILED(Handler->resultAsText(0, s)))
                return false;
            break;
        }
        AddValue(ValueType, i, d, s);
        return true;
    });
    SortUnique();
}

void TWizardValues::ScanColumn(ITDataSet *DataSet, const QString &Column)
{
    // Starting with the bounds crossed makes the first ordinary value replace both, and lets
    // Scanned tell an empty table from a range.
    Minimum = NoMinimum;
    Maximum = NoMaximum;
    for (DataSet->first(); !DataSet->end(); DataSet->next()) {
        const double v = DataSet->asDouble(Column);
        // Two separate tests, not an else, because the first value has to set both bounds. A NaN
        // fails both comparisons and leaves the range alone.
        if (v > Maximum)
            Maximum = v;
        if (v < Minimum)
            Minimum = v;
    }
}

void TWizardValues::ScanExpression(ITDataSet *DataSet, IFormixHandler *Handler)
{
    // If the handler refuses to begin, the bounds stay crossed and a following Split raises.
    Minimum = NoMinimum;
    Maximum = NoMaximum;
    EvaluateRecords(DataSet, Handler, [&] {
        double v = 0;
        if (FAILED(Handler->resultAsDouble(0, v)))
            return false;
        if (v > Maximum)
            Maximum = v;
        if (v < Minimum)
            Minimum = v;
        return true;
    });
}

bool TWizardValues::IntegerSplit(qint32 ValueType) const
{
    // The bounds are stored as 32-bit integers, so a range that reaches or passes either end of
    // that type is split as doubles instead.
    return ValueType == WVT_INTEGER && Minimum > -2147483648.0 && Maximum < 2147483647.0;
}

void TWizardValues::Split(qint32 &ValueType, int Count)
{
    if (!Scanned())
        throw Exception(QStringLiteral("No value was found to split into intervals."));
    List.Clear();
    RandomizeColorGenerator();
    if (IntegerSplit(ValueType)) {
        // Counts the integers in the closed range, both ends included: 1 to 10 gives 10.
        const qint64 count = std::llround(std::fabs(Maximum - Minimum)) + 1;
        const qint64 half = count / 2;
        qint64 n = Count;
        // Caps the number of intervals so that each holds at least two integers: 1 to 6 with Count
        // 5 gives 1..2, 3..4 and 5..6. A single value has half 0, and the next test lifts n to 1.
        if (n > half)
            n = half;
        if (n < 1)
            n = 1;
        // The first r intervals take one integer more, which uses up the remainder: 1 to 10 in
        // three parts has q 3 and r 1 and gives 1..4, 5..7 and 8..10.
        const qint64 q = count / n;
        qint64 r = count % n;
        qint64 lo = std::llround(Minimum);
        for (qint64 k = 0; k < n; ++k) {
            qint64 hi = lo + q - 1;
            if (r > 0) {
                ++hi;
                --r;
            }
            const int index =
                List.Add(QString::number(lo) + QStringLiteral("..") + QString::number(hi), OleVariant(int(lo)));
            TVariantListItem *item = List.GetItem(index);
            item->Value2 = OleVariant(int(hi));
            item->Text1 = NumberText(double(lo), 0);
            item->Text2 = NumberText(double(hi), 0);
            item->Data1 = qint32(RandomColor());
            // Closed intervals must not share a bound, so the next one starts one above.
            lo = hi + 1;
        }
    } else {
        // Tells the caller that the bounds are doubles now, also when it asked for integers whose
        // range was too wide.
        ValueType = WVT_DOUBLE;
        // Works in whole units of the last decimal place, so that adding up steps gathers no
        // floating-point error. With Decimals 1 and a range of 0.25 to 1.0, the scaled bounds are
        // 2.5 and 10.
        const qint64 p = std::llround(std::pow(10.0, Decimals));
        const double low = double(p) * Minimum, high = double(p) * Maximum;
        // Scaled bounds must stay well inside 64 bits.
        if (!std::isfinite(low) || !std::isfinite(high) || std::fabs(low) > 9.0e18 || std::fabs(high) > 9.0e18)
            throw Exception(QStringLiteral("The values are too large to be split with %1 decimal places.")
                                .arg(Decimals));
        qint64 L = std::llrint(low);
        qint64 H = std::llrint(high);
        // Rounding may have moved a bound inwards. L steps down until it is not above Minimum, and
        // H steps up when it does not lie strictly above Maximum: 2.5 rounds to 2 and stays, while
        // 10 becomes 11.
        if (double(L) / double(p) > Minimum)
            --L;
        if (!(double(H) / double(p) > Maximum))
            ++H;
        const qint64 span = H > L ? H - L : L - H;
        // Count must be at least 1 here, as it is the divisor. From 2 to 11 in four parts, step is
        // 2 and rest 1, giving 0.2..0.5, 0.5..0.7, 0.7..0.9 and 0.9..1.1; neighbours share a
        // bound.
        const qint64 step = span / Count;
        qint64 rest = span % Count;
        qint64 end = L;
        for (int k = 0; k < Count; ++k) {
            const qint64 start = end;
            end = start + step;
            if (rest > 0) {
                ++end;
                --rest;
            }
            const double lower = Round(double(start) / double(p));
            const double upper = Round(double(end) / double(p));
            const int index = List.Add(NumberText(lower, Decimals), OleVariant(lower));
            TVariantListItem *item = List.GetItem(index);
            item->Value2 = OleVariant(upper);
            item->Text1 = NumberText(lower, Decimals);
            item->Text2 = NumberText(upper, Decimals);
            item->Data1 = qint32(RandomColor());
            // With fewer units than Count, step is 0 and only the rest moves end on. Stopping at H
            // avoids intervals of no width, so a span of 2 yields two intervals even for Count 5.
            if (end >= H)
                break;
        }
    }
    List.ValueType = ValueType;
}
