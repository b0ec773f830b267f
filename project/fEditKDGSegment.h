// One segment of a cartodiagram: its expression and description, and its fill and border shown as a sample, each
// edited in its own dialog.
#pragma once

#include "foundation/uClassesEx.h"
#include "platform/uTypes.h"

#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class IProjectHost;
class IProjectDataItem;

// A plain area that lets its owner paint it.
class TKDGSamplePanel : public QWidget {
    Q_OBJECT
public:
    explicit TKDGSamplePanel(QWidget *Owner = nullptr) : QWidget(Owner) { }
    std::function<void(QPainter &Canvas, const QRect &Rect)> OnPaint;

protected:
    void paintEvent(QPaintEvent *Event) override;
};

// The project's first expression list offered for an expression box: the list window with the table item as the
// test context and the box's text as the initial text, centred on CenterOn. A chosen item puts ">" + its name + "<"
// into the box, OK without a choice empties it, cancel leaves it.
void ChooseKDGExpression(QWidget *CenterOn, IProjectHost *Application, IProjectDataItem *Table, QLineEdit *Box);

// Whether a segment's expression (its text, or ">name<" of a named expression, tested by that expression's text)
// reads on the table; false with the expression editor's message, and where the text shows it the position and
// length of the fault (0 for a named expression). An empty expression and a name the project does not hold pass.
bool TestKDGSegmentExpression(IProjectHost *Application, IProjectDataItem *Table, const QString &Text,
                              QString &Message, qint32 &Position, qint32 &Length);

class TEditKDGSegmentF : public TFormEx {
    Q_OBJECT
public:
    TEditKDGSegmentF(QWidget *Owner, IProjectHost *Application, IProjectDataItem *Table);

    QLabel *laHatch;
    TKDGSamplePanel *pbSample;
    QPushButton *btHatch, *btBorder;
    QLabel *laExpression;
    QLineEdit *eExpression;
    QPushButton *btExpression;
    QLabel *laDescription;
    QLineEdit *eDescription;
    QPushButton *btOK, *btCancel, *btHelp;

    // The fill and border being edited.
    TColor MainColor = clBlack;
    TColor SecondColor = clBlack;
    qint32 Hatch = 0;
    TColor LineColor = clBlack;
    qint32 LineStyle = 1;
    qint32 LineWidth = 0;

    void btHatchClick();
    void btBorderClick();
    void btExpressionClick();
    // Closes with OK unless the expression (a named one by its text) does not parse against the table: then the
    // expression editor's message, the box focused with the fault selected, and the dialog stays open.
    void btOKClick();

private:
    IProjectHost *App;
    IProjectDataItem *FTable;
};

// True on OK with every value written back; on cancel nothing changes.
bool EditKDGSegment(QWidget *Owner, IProjectHost *Application, TColor &MainColor, IProjectDataItem *Table,
                    QString &Description, QString &Expression, qint32 &LineWidth, qint32 &LineStyle,
                    TColor &LineColor, qint32 &Hatch, TColor &SecondColor);
