/*
 * Runs a modal list in which the user picks one field name. SelectFieldByDialog creates the
 * dialog, sets its captions, adds the names, and reads the current row after the dialog closes.
 * The OK button and a double click both go through btOKClick, which ends the dialog with mrOk only
 * when a row is selected.
 */
#include "projectdef/fGetField.h"

#include "outside/uMRLanguageIntf.h"
#include "platform/uModalRunner.h"
#include "transfers/uSampleLists.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

TGetFieldF::TGetFieldF(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("TGetFieldF"));
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    Label1->setBuddy(ListBox1);
    QHBoxLayout *buttons = CreateButtonRow(this, btOK, btCancel, nullptr);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(ListBox1, 1);
    layout->addLayout(buttons);
    resize(260, 300);

    connect(btOK, &QPushButton::clicked, this, &TGetFieldF::btOKClick);
    connect(ListBox1, &QListWidget::itemDoubleClicked, this, &TGetFieldF::btOKClick);
}

void TGetFieldF::Localize(IMRLanguageManager *LanguageManager)
{
    if (!LanguageManager)
        return;
    setWindowTitle(LanguageManager->getText(QStringLiteral("caZDBFGetFieldCaption")));
    Label1->setText(LanguageManager->getText(QStringLiteral("caZDBFGetFieldFieldsList")));
    btOK->setText(LanguageManager->getText(QStringLiteral("btOK")));
    btCancel->setText(LanguageManager->getText(QStringLiteral("btCancel")));
}

void TGetFieldF::btOKClick()
{
    QListWidgetItem *item = ListBox1->currentItem();
    // Qt keeps the current row apart from the selection, so a row can be current without being
    // highlighted; both must hold before it counts as a choice.
    if (!item || !item->isSelected()) {
        ListBox1->setFocus();
        return;
    }
    SetModalResult(this, mrOk);
}

QString SelectFieldByDialog(QWidget *Owner, const QStringList &Names, IMRLanguageManager *LanguageManager)
{
    auto form = std::make_unique<TGetFieldF>(Owner);
    form->Localize(LanguageManager);
    form->ListBox1->addItems(Names);
    if (ShowModal(form.get()) != mrOk)
        return QString();
    QListWidgetItem *item = form->ListBox1->currentItem();
    // The item belongs to the list inside form, so its text is copied into the result before form
    // is destroyed on return.
    return item ? item->text() : QString();
}
