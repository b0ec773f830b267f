/*
 * Supplies the line join choice on the shared radio-button form, with a preview that bends one
 * thick line so that the corner shows the join in FValue.
 */
#include "symboleditor/dialogs/fGetLineJoin.h"

#include "platform/uModalRunner.h"
#include "symbolmodel/uSymRender.h"

#include <QLabel>
#include <QPainter>

TGetLineJoinF::TGetLineJoinF(QWidget *Owner)
    : TLineChoiceF(Owner, QStringLiteral("GetLineJoinF"), {0, 1, 2},
                   {QStringLiteral("Miter"), QStringLiteral("Bevel"), QStringLiteral("Round")})
{
    setWindowTitle(QStringLiteral("Line Join"));
    laLineCap->setText(QStringLiteral("Line join"));
}

// In the 240 x 120 box the path goes from (60, 120) up to (120, 30) and down to (180, 120). With a
// pen of 30 a full miter reaches about 27 above the corner, so its tip still lies inside the box,
// near y = 3.
void TGetLineJoinF::PaintPreview(QPainter &Canvas, double W, double H)
{
    TSymPen pen;
    pen.Brush = QBrush(PreviewColor());
    pen.Width = 30;
    pen.Join = FValue;
    QPainterPath path(QPointF(60, H));
    path.lineTo(W / 2, 30);
    path.lineTo(W - 60, H);
    DrawPenPath(Canvas, pen, path, true);
}

bool EditLineJoin(QWidget *Owner, qint32 &Value, IMRLanguageManager *Language)
{
    TGetLineJoinF form(Owner);
    form.FLanguage = Language;
    form.FValue = Value;
    form.ShowValue();
    form.ApplyLanguage(QStringLiteral("shGlyEditGetLineJoinCaption"), QStringLiteral("shGlyEditGetLineJoinCaption"),
                       {QStringLiteral("caSymLibLineJoin0"), QStringLiteral("caSymLibLineJoin1"),
                        QStringLiteral("caSymLibLineJoin2")});
    return RunLineChoice(form, Value) == mrOk;
}
