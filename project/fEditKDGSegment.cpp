/*
 * Shows a modal dialog for one chart segment: its fill, its border, its expression and its
 * description. The caller's values are copied into the form's fields and edit boxes, changed there
 * by the button handlers and sub-dialogs, and copied back when the form closes with OK. The sample
 * panel draws from the same fields, so a handler changes them first and then asks for a repaint.
 * OK is accepted once the expression passes a test against the data item. The expression chooser
 * and the test are free functions that take what they need as parameters, so they work without
 * this form.
 */
#include "project/fEditKDGSegment.h"

#include "foundation/uHTMLHelpHook.h"
#include "foundation/uSysColors.h"
#include "outsidedraw/uMRKDGDraw.h"
#include "platform/uModalRunner.h"
#include "project/fExpressList.h"
#include "project/fFormixEditor.h"
#include "project/uExpressionList.h"
#include "project/fKDGGetHatch.h"
#include "project/fKDGGetLine.h"
#include "project/uMRProject.h"
#include "project/uProjectHost.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Falls back to the key itself when there is no application or no language manager, so a caption
// is then the key rather than blank.
QString Text(IProjectHost *Application, const QString &Key)
{
    if (Application)
        if (ComPtr<IMRLanguageManager> lm = Application->LanguageManager())
            return lm->getText(Key);
    return Key;
}

} // namespace

void TKDGSamplePanel::paintEvent(QPaintEvent *)
{
    QPainter canvas(this);
    if (OnPaint)
        OnPaint(canvas, rect());
}

// Lets the user pick from the project's first expression list and stores the pick as a reference,
// not as its text: an item named Area puts ">Area<" in the box. Without a project or a list no
// dialog opens and the box keeps its text.
void ChooseKDGExpression(QWidget *CenterOn, IProjectHost *Application, IProjectDataItem *Table, QLineEdit *Box)
{
    TMRProject_ *project = Application ? Application->GetProject() : nullptr;
    if (!project || !project->Expressions1())
        return;
    TExpressionList_ *list = project->Expressions1();
    const int index = ShowExpressListForDataItem(CenterOn, Application, list, 0, Table, Box->text());
    // The range is checked against the list as it stands after the dialog has closed. The result
    // -2 empties the box; any other result outside the range leaves it unchanged.
    if (index >= 0 && index < list->Count())
        Box->setText(QLatin1Char('>') + list->GetItem(index)->Name + QLatin1Char('<'));
    else if (index == -2)
        Box->clear();
}

TEditKDGSegmentF::TEditKDGSegmentF(QWidget *Owner, IProjectHost *Application, IProjectDataItem *Table)
    : TFormEx(Owner ? Owner->window() : nullptr), App(Application), FTable(Table)
{
    setObjectName(QStringLiteral("EditKDGSegmentF"));
    SetHelpContext(this, KDGSegmentHelpContext);
    setWindowTitle(Text(App, QStringLiteral("caMLIKDGEditSegDlg")));

    laHatch = new QLabel(Text(App, QStringLiteral("caMLIKDGSegmentHatch")), this);
    laHatch->setObjectName(QStringLiteral("laHatch"));
    pbSample = new TKDGSamplePanel(this);
    pbSample->setObjectName(QStringLiteral("pbSample"));
    pbSample->setFixedSize(80, 80);
    // The fields are read at each paint, not captured here, so they may be set after construction
    // but must hold values before the form is first shown. The 6 pixel margin turns the 80 by 80
    // panel into a 68 by 68 sample.
    pbSample->OnPaint = [this](QPainter &Canvas, const QRect &R) {
        Canvas.fillRect(R, ColorToQColor(clBtnFace));
        const QRect s = R.adjusted(6, 6, -6, -6);
        DrawKDGSegmentSample(Canvas, MainColor, SecondColor, s.x(), s.y(), s.width(), s.height(), LineWidth,
                             LineStyle, LineColor, Hatch);
    };
    btHatch = new QPushButton(Text(App, QStringLiteral("caMLIKDGSegmentEditHatch")), this);
    btHatch->setObjectName(QStringLiteral("btHatch"));
    btBorder = new QPushButton(Text(App, QStringLiteral("caMLIKDGSegmentEditBorder")), this);
    btBorder->setObjectName(QStringLiteral("btBorder"));
    laExpression = new QLabel(Text(App, QStringLiteral("caKDGListExpression")), this);
    laExpression->setObjectName(QStringLiteral("laExpression"));
    eExpression = new QLineEdit(this);
    eExpression->setObjectName(QStringLiteral("eExpression"));
    laExpression->setBuddy(eExpression);
    btExpression = new QPushButton(QStringLiteral("..."), this);
    btExpression->setObjectName(QStringLiteral("btExpression"));
    btExpression->setFixedWidth(30);
    laDescription = new QLabel(Text(App, QStringLiteral("caKDGSegmentDescription")), this);
    laDescription->setObjectName(QStringLiteral("laDescription"));
    eDescription = new QLineEdit(this);
    eDescription->setObjectName(QStringLiteral("eDescription"));
    laDescription->setBuddy(eDescription);
    btOK = new QPushButton(Text(App, QStringLiteral("btOK")), this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btOK->setDefault(true);
    btCancel = new QPushButton(Text(App, QStringLiteral("btCancel")), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    btHelp = new QPushButton(Text(App, QStringLiteral("btHelp")), this);
    btHelp->setObjectName(QStringLiteral("btHelp"));
    // Qt can make a focused auto-default button the one that Enter presses; switching this off
    // here keeps Enter on OK.
    for (QPushButton *b : {btHatch, btBorder, btExpression, btCancel, btHelp})
        b->setAutoDefault(false);

    auto *sampleButtons = new QVBoxLayout;
    sampleButtons->addWidget(btHatch);
    sampleButtons->addWidget(btBorder);
    sampleButtons->addStretch(1);
    auto *sample = new QHBoxLayout;
    sample->addWidget(pbSample);
    sample->addLayout(sampleButtons);
    sample->addStretch(1);
    auto *expression = new QHBoxLayout;
    expression->addWidget(eExpression, 1);
    expression->addWidget(btExpression);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);
    buttons->addWidget(btHelp);
    auto *main = new QVBoxLayout(this);
    main->addWidget(laHatch);
    main->addLayout(sample);
    main->addWidget(laExpression);
    main->addLayout(expression);
    main->addWidget(laDescription);
    main->addWidget(eDescription);
    main->addLayout(buttons);
    // The height comes from the finished layout, so this has to follow the adding of all rows.
    resize(380, sizeHint().height());

    connect(btHatch, &QPushButton::clicked, this, [this] { btHatchClick(); });
    connect(btBorder, &QPushButton::clicked, this, [this] { btBorderClick(); });
    connect(btExpression, &QPushButton::clicked, this, [this] { btExpressionClick(); });
    connect(btOK, &QPushButton::clicked, this, [this] { btOKClick(); });
    connect(btCancel, &QPushButton::clicked, this, [this] { SetModalResult(this, mrCancel); });
    connect(btHelp, &QPushButton::clicked, this, [] { ApplicationHelpContext(KDGSegmentHelpContext); });
}

// The sample is repainted only when the hatch dialog reports success.
void TEditKDGSegmentF::btHatchClick()
{
    if (EditKDGHatch(this, Hatch, MainColor, App, SecondColor))
        pbSample->update();
}

void TEditKDGSegmentF::btBorderClick()
{
    if (EditKDGLine(this, App, LineColor, LineWidth, LineStyle))
        pbSample->update();
}

void TEditKDGSegmentF::btExpressionClick()
{
    ChooseKDGExpression(this, App, FTable, eExpression);
}

// Returns true when the expression is acceptable. A reference ">name<" is first replaced by the
// expression stored under that name, and the result goes to the tester. Position and Length
// describe an error within the text in the box; both are 0 when no such place can be given.
bool TestKDGSegmentExpression(IProjectHost *Application, IProjectDataItem *Table, const QString &Text,
                              QString &Message, qint32 &Position, qint32 &Length)
{
    QString expression = Text;
    bool named = false;
    if (IsExpressionRef(Text)) {
        // A named expression is tested by its text; a name the project does not hold is left to the editor.
        TMRProject_ *project = Application ? Application->GetProject() : nullptr;
        const TExpressionList_ *list = project ? project->Expressions1() : nullptr;
        const QString name = StripExpressionRef(Text);
        const int index = list && !name.isEmpty() ? list->IndexOfName(name) : -1;
        // An unknown name yields an empty expression, which passes the check below.
        expression = index >= 0 ? list->GetItem(index)->Expression : QString();
        named = true;
    }
    Position = 0;
    Length = 0;
    // Blank text is accepted without calling the tester, so a segment may have no expression;
    // Message is then left as the caller passed it.
    if (expression.trimmed().isEmpty()
        || TestExpressionOnDataItem(Application, Table, expression, Message, Position, Length))
        return true;
    // The tester's position counts in the stored expression, while the box shows only the
    // reference, so it would mark the wrong characters there.
    if (named)
        Position = Length = 0;
    return false;
}

void TEditKDGSegmentF::btOKClick()
{
    QString message;
    qint32 position = 0, length = 0;
    if (!TestKDGSegmentExpression(App, FTable, eExpression->text(), message, position, length)) {
        MessageBox(this, message, QString(), MB_ICONERROR);
        eExpression->setFocus();
        // Positions count from 1 and the edit box from 0: position 5 with length 3 selects from
        // index 4, the fifth to seventh characters. A length of 0 still marks one character.
        // Position 0 means no known place, so the whole text is selected.
        if (position > 0)
            eExpression->setSelection(position - 1, std::max(1, length));
        else
            eExpression->selectAll();
        // Leaving without a modal result keeps the dialog open for correction.
        return;
    }
    SetModalResult(this, mrOk);
}

// The reference parameters are both input and output. They are written only after OK, so on cancel
// the caller's values stay as they were, even if the hatch or border was changed in the form.
bool EditKDGSegment(QWidget *Owner, IProjectHost *Application, TColor &MainColor, IProjectDataItem *Table,
                    QString &Description, QString &Expression, qint32 &LineWidth, qint32 &LineStyle,
                    TColor &LineColor, qint32 &Hatch, TColor &SecondColor)
{
    TEditKDGSegmentF form(Owner, Application, Table);
    form.MainColor = MainColor;
    form.SecondColor = SecondColor;
    form.Hatch = Hatch;
    form.LineColor = LineColor;
    form.LineStyle = LineStyle;
    form.LineWidth = LineWidth;
    form.eExpression->setText(Expression);
    form.eDescription->setText(Description);
    if (ShowModal(&form) != mrOk)
        return false;
    MainColor = form.MainColor;
    SecondColor = form.SecondColor;
    Hatch = form.Hatch;
    LineColor = form.LineColor;
    LineStyle = form.LineStyle;
    LineWidth = form.LineWidth;
    Expression = form.eExpression->text();
    Description = form.eDescription->text();
    return true;
}
