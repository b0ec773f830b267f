// What the colour and symbol transfer wizards share: the tree of the open tables of the data collection, the list
// of a table's columns, the kind of an expression's result, and the values behind their last pages (distinct
// values collected from a column or an expression, the scanned value range and its split into intervals).
#pragma once

#include "foundation/uClassesEx.h"
#include "outside/uMRDataMgrIntf.h"
#include "outside/uMRFormixIntf.h"

#include <QString>

class IMRLanguageManager;
class QTreeWidget;
class QTreeWidgetItem;

// The value types of the wizards' values.
enum : qint32 { WVT_INTEGER = 3, WVT_DOUBLE = 5, WVT_TEXT = 8, WVT_BOOLEAN = 11 };

// Refills the tree with one root node per open simple-feature database of the collection (kind 2), in the
// collection's order, and below it one node per open table (each node refers to its entry without owning it). The
// node of the table whose data entry is PresetEntry (the same object) is scrolled into view, selected and answered
// (the last one that matches); nil when none.
QTreeWidgetItem *FillTableTree(QTreeWidget *Tree, ITDataCollection *Collection, const ComPtr<IUnknown> &PresetEntry);
// The feature table a table node stands for; empty for a database node and for none.
ComPtr<ITSimpleFeatureTable> TableOfNode(const QTreeWidgetItem *Node);
// Forgets every node's reference (before the tree or the collection goes).
void ClearTableTree(QTreeWidget *Tree);

// The type caption of a value type: "caNumberFieldType", "caFloatFieldType", "caStringFieldType",
// "caBoolFieldType" (their built-in English texts without a language manager); empty for another type.
QString WizardTypeCaption(qint32 ValueType, IMRLanguageManager *LanguageManager);
// The data role of a column item that holds its value type (its index is in Qt::UserRole).
constexpr int WizardColumnTypeRole = Qt::UserRole + 2;
// Refills the list with the columns of the table offered by the data set (opened on the table and moved to its
// first record): those whose type gives value type 3, 5, 8 or 11 and whose trimmed name is not empty, with the
// type caption as the second text. When PresetName is not empty the first column of that name (case ignored) is
// answered and PresetName emptied. A failure of the data manager raises.
QTreeWidgetItem *FillColumnList(QTreeWidget *List, ITDataSet *DataSet, const ComPtr<ITSimpleFeatureTable> &Table,
                                IMRLanguageManager *LanguageManager, QString &PresetName);

// The value type of an expression's result kind (1 integer, 2 double, 4 text, 8 boolean, also with bit 31 set);
// 0 for any other kind.
qint32 ExpressionValueType(qint32 ResultKind);

// The values of a wizard's last pages: the list (Value, Value2 the upper bound of an interval, Data1 the colour,
// Text1 and Text2 the descriptions), the scanned range and the decimal places of doubles.
class TWizardValues {
public:
    TWizardValues();
    TVariantList List;
    // Start values of a scan: nothing found keeps Minimum above Maximum.
    static constexpr double NoMinimum = 1e301;
    static constexpr double NoMaximum = -1e301;
    double Minimum = NoMinimum;
    double Maximum = NoMaximum;
    int Decimals = 3;

    // x * 10^Decimals rounded to the nearest integer (ties to even) and divided back.
    double Round(double X) const;
    // A number as the wizards show it: thousands separators and a fixed count of decimals.
    static QString NumberText(double X, int Decimals);

    // Distinct values of a column read through the data set from its first record (booleans: false and true, no
    // data read), sorted by their texts (letter case counts). A failing read raises; what was read stays.
    void CollectColumn(ITDataSet *DataSet, const QString &Column, qint32 ValueType);
    // The same for an expression evaluated per record; any failure in the loop ends it silently with what was
    // collected, and nothing is collected when the handler refuses the beginning.
    void CollectExpression(ITDataSet *DataSet, IFormixHandler *Handler, qint32 ValueType);
    // The smallest and largest value of a column (as doubles) or of an expression.
    void ScanColumn(ITDataSet *DataSet, const QString &Column);
    void ScanExpression(ITDataSet *DataSet, IFormixHandler *Handler);
    // Whether the last scan found a value.
    bool Scanned() const { return Minimum <= Maximum; }
    // Splits the scanned range into Count intervals (integers closed and even, everything else as scaled 64-bit
    // integers over Decimals places; ValueType becomes 5 then), each with a random colour and its bound texts as
    // descriptions. Raises when the scan found nothing.
    void Split(qint32 &ValueType, int Count);
    // Whether the range is split as integers.
    bool IntegerSplit(qint32 ValueType) const;
    // A colour of three random channels 0..254.
    static TColor RandomColor();

private:
    void AddValue(qint32 ValueType, qint64 Integer, double Double, const QString &Text);
    void SortUnique();
};
