/*
 * Gives the colour-list dialogs their common parts: texts by key, a button column, the check of a
 * typed list name and the drawing of a preview row. CheckColorListName takes its messages from
 * ColorListText and looks for duplicates in the collection it is handed. DrawColorRow paints the
 * background first through PrepareColorLine, which also sets the pen that its number and colour
 * text are drawn with.
 */
#include "colour/uColorListTools.h"

#include "colour/uColorLists.h"
#include "foundation/uConvertTools.h"
#include "foundation/uHTMLHelpHook.h"
#include "foundation/uPaintTools.h"
#include "foundation/uSysColors.h"
#include "outside/uMRLanguageIntf.h"
#include "platform/uModalRunner.h"

#include <QDialog>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

QString ColorListText(IMRLanguageManager *LanguageManager, const QString &Key, const QString &BuiltIn)
{
    // BuiltIn serves only when there is no manager; with one, its answer is returned as it is.
    return LanguageManager ? LanguageManager->getText(Key) : BuiltIn;
}

QVBoxLayout *CreateDialogButtons(QDialog *Form, QPushButton *&OK, QPushButton *&Cancel, QPushButton *&Help,
                                 qint32 HelpContext)
{
    auto *buttons = new QVBoxLayout;
    OK = new QPushButton(Form);
    OK->setObjectName(QStringLiteral("btOK"));
    OK->setDefault(true);
    Cancel = new QPushButton(Form);
    Cancel->setObjectName(QStringLiteral("btCancel"));
    Help = new QPushButton(Form);
    Help->setObjectName(QStringLiteral("btHelp"));
    buttons->addWidget(OK);
    buttons->addWidget(Cancel);
    buttons->addWidget(Help);
    buttons->addStretch(1);
    QObject::connect(Cancel, &QPushButton::clicked, Form, [Form] { SetModalResult(Form, mrCancel); });
    QObject::connect(Help, &QPushButton::clicked, Form, [HelpContext] { ApplicationHelpContext(HelpContext); });
    return buttons;
}

bool CheckColorListName(QWidget *Form, QLineEdit *Edit, TColorLists_ *Lists, IMRLanguageManager *LanguageManager,
                        const QString &NoNameKey, const QString &DuplicateKey)
{
    // The trimmed name is a local copy and the edit keeps its blanks, so a caller that stores the
    // text has to trim it itself.
    const QString name = Edit->text().trimmed();
    QString message;
    if (name.isEmpty())
        message = ColorListText(LanguageManager, NoNameKey, QStringLiteral("Bad name !"));
    else if (Lists && Lists->IndexOfName(name) >= 0)
        message = ColorListText(LanguageManager, DuplicateKey, QStringLiteral("Duplicate name !"));
    else
        return true;
    Beep();
    MessageBox(Form, message, QString(), MB_OK | MB_ICONERROR);
    Edit->selectAll();
    Edit->setFocus();
    return false;
}

void PrepareColorLine(QPainter &Canvas, const QRect &Rect, bool Selected)
{
    Canvas.fillRect(Rect, ColorToQColor(Selected ? clHighlight : clWindow));
    Canvas.setPen(ColorToQColor(Selected ? clHighlightText : clWindowText));
}

void DrawColorSwatch(QPainter &Canvas, const QRect &Rect, TColor Color)
{
    FillOutlined(Canvas, Rect, Color, cl3DDkShadow);
}

void DrawColorRow(QPainter &Canvas, const QRect &Rect, int Index, const TColor *Color, bool Selected,
                  const QString &NumberBox)
{
    PrepareColorLine(Canvas, Rect, Selected);
    if (!Color)
        return;
    // With a row 20 high and 200 wide from 0 and a NumberBox of 30, the number covers 0 to 29, the
    // swatch 40 to 55 and the text 66 to 199. QRect::right() is the last pixel inside, hence the +
    // 1.
    const int rh = Rect.height();
    const int box = Canvas.fontMetrics().horizontalAdvance(NumberBox);
    QRect number(Rect.left(), Rect.top(), box, rh);
    Canvas.drawText(number, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, QString::number(Index + 1) + QLatin1Char('.'));
    // Kept so that the colour text gets the row's text colour again, whatever pen the swatch
    // drawing leaves.
    const QPen pen = Canvas.pen();
    const QRect swatch(number.right() + 1 + rh / 2, Rect.top() + 2, rh - 4, rh - 4);
    DrawColorSwatch(Canvas, swatch, *Color);
    Canvas.setPen(pen);
    const QRect text(swatch.right() + 1 + rh / 2, Rect.top(), Rect.right() - swatch.right() - rh / 2, rh);
    Canvas.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, ColorToHTML(*Color));
}
