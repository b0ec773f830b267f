// The line cap dialog, and the radio-button form that the line join and dash cap dialogs share with it: one pen
// setting picked from a few buttons, each carrying its value as its Tag, over a preview of a thick line.
#pragma once

#include "foundation/uClassesEx.h"
#include "symboleditor/dialogs/uDialogTools.h"

#include <QList>

class IMRLanguageManager;
class QFrame;
class QLabel;
class QPushButton;
class QRadioButton;

class TLineChoiceF : public TFormEx {
public:
    // Tags: the value of each button, in order; Texts: the texts the buttons keep without a language manager.
    TLineChoiceF(QWidget *Owner, const QString &Name, const QList<int> &Tags, const QStringList &Texts);

    QLabel *laLineCap;
    QLabel *laPreview;
    QList<QRadioButton *> Buttons; // tbLineCap0 ...
    QWidget *Panel1;
    TPaintBox *imP;
    QFrame *Bevel1;
    QPushButton *btOK, *btCancel, *btHelp;

    IMRLanguageManager *FLanguage = nullptr;
    int FValue = 0;

    // Checks the button whose Tag is FValue; a value no button has becomes 2.
    void ShowValue();
    // The texts by key, only with a language manager.
    void ApplyLanguage(const QString &CaptionKey, const QString &LabelKey, const QStringList &ButtonKeys);
    void RefreshPreview();
    // The preview as drawn now.
    QImage PreviewImage();

protected:
    virtual void PaintPreview(QPainter &Canvas, double W, double H) = 0;
    // The preview colour: the gradient caption colour, opaque.
    static QColor PreviewColor();

private:
    void tbLineCap0Click(QRadioButton *Sender);
};

class TGetLineCapF : public TLineChoiceF {
public:
    explicit TGetLineCapF(QWidget *Owner);

protected:
    void PaintPreview(QPainter &Canvas, double W, double H) override;
};

// Value: 0 flat, 1 square, 2 round, 3 triangle. True on OK with Value set to the choice.
bool EditLineCap(QWidget *Owner, qint32 &Value, IMRLanguageManager *Language);
// Shows the dialog and returns its modal result with the choice in Value (the three entries share it).
int RunLineChoice(TLineChoiceF &Form, qint32 &Value);
