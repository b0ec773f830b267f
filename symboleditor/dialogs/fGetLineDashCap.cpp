/*
 * Supplies the dash cap choice on the shared radio-button form: its own Tags and texts, a dashed
 * preview line, and an entry function that runs the dialog and returns the pick.
 */
#include "symboleditor/dialogs/fGetLineDashCap.h"

#include "platform/uModalRunner.h"
#include "symbolmodel/uSymRender.h"

#include <QLabel>
#include <QPainter>

TGetLineDashCapF::TGetLineDashCapF(QWidget *Owner)
    : TLineChoiceF(Owner, QStringLiteral("GetLineDashCapF"), {0, 2, 3},
                   {QStringLiteral("Flat"), QStringLiteral("Round"), QStringLiteral("Triangle")})
{
    setWindowTitle(QStringLiteral("Dash Cap"));
    laLineCap->setText(QStringLiteral("Dash cap"));
}

// The dash lengths count in pen widths, so at a width of 30 the pattern is 60, 15, 30 and 15, or
// 120 in total, and the 240 wide box holds it twice.
void TGetLineDashCapF::PaintPreview(QPainter &Canvas, double W, double H)
{
    TSymPen pen;
    pen.Brush = QBrush(PreviewColor());
    pen.Width = 30;
    pen.Dash = FPreviewDash;
    pen.DashCap = FValue;
    DrawPenLine(Canvas, pen, QPointF(0, H / 2), QPointF(W, H / 2));
}

bool EditLineDashCap(QWidget *Owner, qint32 &Value, IMRLanguageManager *Language)
{
    TGetLineDashCapF form(Owner);
    form.FLanguage = Language;
    form.FValue = Value;
    form.ShowValue();
    // These keys skip 1 just as the Tags do; the two lists must stay in step.
    form.ApplyLanguage(QStringLiteral("shGlyEditGetLineDashCapCaption"), QStringLiteral("shGlyEditGetLineCapKind"),
                       {QStringLiteral("caSymLibLineDashcap0"), QStringLiteral("caSymLibLineDashcap2"),
                        QStringLiteral("caSymLibLineDashcap3")});
    return RunLineChoice(form, Value) == mrOk;
}
