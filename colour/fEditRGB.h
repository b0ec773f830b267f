// The random RGB list editor: the bounds of each channel, the channel coupling, and a preview of as many colours as
// the count field asks for. It works on a private list and writes back to the edited list only on OK.
#pragma once

#include <QDialog>
#include <memory>

class IMRLanguageManager;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class TColorLists_;
class TOwnerDrawDelegate;
class TRandomColors_;

class TEditRGBF : public QDialog {
    Q_OBJECT
public:
    // NewForm: the name can be typed and is checked; otherwise the name edit is disabled.
    TEditRGBF(QWidget *Owner, TRandomColors_ *List, TColorLists_ *Lists, IMRLanguageManager *LanguageManager,
              bool NewForm);
    ~TEditRGBF() override;

    TColorLists_ *Lists = nullptr;
    TRandomColors_ *List = nullptr;
    IMRLanguageManager *LanguageManager = nullptr;
    bool NewForm = false;
    // The working list: the preview colours.
    TRandomColors_ *Working() const { return FWorking.get(); }

    QLabel *laName, *laDescription;
    QLineEdit *eName, *eDescription;
    QLabel *laMin, *laMax, *laRed, *laGreen, *laBlue;
    QSpinBox *eMinR, *eMaxR, *eMinG, *eMaxG, *eMinB, *eMaxB;
    QLabel *laOptions;
    QComboBox *cbOptions;
    QLabel *laCount;
    QSpinBox *eCount;
    QLabel *laPreview;
    QListWidget *lbPreview;
    QPushButton *btUpdatePreview, *btOK, *btCancel, *btHelp;

    // Builds the preview: the working list drops its colours, takes the controls' bounds and option and draws as
    // many colours as the count field shows.
    void UpdatePreview();
    // Writes the name (new form), the description, the option and the bounds into the edited list.
    void Apply();

private:
    std::unique_ptr<TRandomColors_> FWorking;
    void SetCaptions();
    void TakeControls();
    void EnableOptions();
    void btOKClick();
};

// Edit List in the random RGB list editor; true on OK. The new form checks the typed name against Lists.
bool NewRandomColorsByDialog(QWidget *Owner, TRandomColors_ &List, TColorLists_ *Lists,
                             IMRLanguageManager *LanguageManager);
bool EditRandomColorsByDialog(QWidget *Owner, TRandomColors_ &List, TColorLists_ *Lists,
                              IMRLanguageManager *LanguageManager);
