// The base of the layer dialogs (one layer and several layers): the control families of their pages (transfer
// combos with their New, Wizard, Edit and Preview buttons, "..." expression buttons, symbol combos with their
// preview buttons, colour buttons), the symbol and style choices, the writing of expressions and the page helpers.
// Each dialog fills the member tables with its own controls and connects them once (ConnectMembers).
#pragma once

#include "foundation/ButtonsEx.h"
#include "foundation/uClassesEx.h"
#include "foundation/uOwnerDraw.h"
#include "outside/uMirOcxIntf.h"

#include <QList>
#include <QMap>
#include <functional>
#include <initializer_list>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPainter;
class QRadioButton;
class QSpinBox;
class QToolButton;
class TColorTransferItem;
class TMapLegendItem_;
class ILayerDialogsHost;
class TSymbolTransferDraw;
class TSymbolTransfersItem;

// The help context of the symbol transfer preview opened from the layer pages.
enum : qint32 { hcMLIPreviewSymbolTransfer = 3047 };

// The language text of a key (Form 0) or of a key in a numbered form; the key itself without a language manager.
QString LayerDialogText(ILayerDialogsHost *Application, const QString &Key, qint32 Form = 0);

// Runs a dialog over several layers: Fill under the hourglass, the modal loop, Apply on OK; true on OK.
bool RunLayersDialog(QDialog &Form, ILayerDialogsHost *Application, const std::function<void()> &Fill,
                     const std::function<void()> &Apply);

class TMLIPForm : public TFormEx {
    Q_OBJECT
public:
    explicit TMLIPForm(QWidget *Owner);

protected:
    void showEvent(QShowEvent *Event) override;

public:

    // The application the dialog works for.
    virtual ILayerDialogsHost *App() const = 0;
    // The geometry subtype of the dialog's layers (1 or 4 points, 2 or 5 lines, 3 or 6 areas).
    virtual qint32 GeometrySubtype() const = 0;
    // Makes a page active with its tree node.
    virtual void ShowPage(QWidget *Page) = 0;
    // The layer the transfer wizards and the expression manager work on (nil: none, as for several layers).
    virtual TMapLegendItem_ *FamilyLayer() const { return nullptr; }

    QString Text(const QString &Key) const;
    // Gives a button or a label the text of the key.
    void SetCaption(QWidget *Control, const QString &Key) const;
    // Labels placed by hand are sized for their first text: every one under Root that is narrower than its text
    // now grows (as far as its parent reaches). The dialogs call it for a page that becomes current.
    static void FitHandPlacedLabels(QWidget *Root);
    // The text of the key in a numbered form.
    QString FormText(const QString &Key, qint32 Form) const;
    qint32 ImageIndex(const QString &Name) const;
    // The page icon of a section header.
    void SetPageIcon(QLabel *Icon, const QString &Image);
    // Beep, message box with the error icon (no title), the page shown and the control focused: false.
    bool Refuse(const QString &Message, QWidget *Page, QWidget *Focus, bool WithBeep = true);

    // ---- the control families
    struct TTransferMember {
        QComboBox *Combo;
        QToolButton *New, *Wizard, *Edit, *Preview;
        QRadioButton *ColumnRadio;
        QComboBox *ColumnCombo;        // nil: the column is typed into ColumnEdit
        QRadioButton *ExpressionRadio; // nil: no expression source
        QLineEdit *ExpressionEdit;
        qint32 Geometry;               // -1: the dialog's geometry subtype
        bool Symbol;                   // a symbol transfer (else a colour transfer)
        std::function<void()> StateSteps;
        std::function<void()> SymbolValuesStep; // the first state step of a symbol member
        QLineEdit *ColumnEdit = nullptr;
    };
    struct TExpressionMember {
        QAbstractButton *Button;
        QLineEdit *Edit;
    };
    struct TSymbolPreviewMember {
        QComboBox *Combo;
        QToolButton *Button;
        bool FollowsClicks;
    };
    struct TColorButtonMember {
        TColorDownButton *Button;
        QComboBox *TransferCombo; // nil: the standard colour transfer
    };
    QList<TTransferMember> TransferMembers;
    QList<TExpressionMember> ExpressionMembers;
    QList<TSymbolPreviewMember> SymbolPreviewMembers;
    QList<TColorButtonMember> ColorButtonMembers;
    // The combos of each list, in the order of their fill routines.
    QList<QComboBox *> ColorTransferCombos, SymbolTransferCombos, StyleTransferCombos;
    // Connects the members of the tables to their family routines (once, after the tables are filled).
    void ConnectMembers();

    void FillColorTransferCombos();
    void RefillColorTransferCombos();
    void FillSymbolTransferCombos();
    void FillStyleTransferCombos();
    void ChooseExpression(QLineEdit *Edit);
    void PreviewComboSymbol(QComboBox *Combo);
    // Gives a symbol combo its draw and one item per rendered item (its position, or with Names the item's name),
    // item 0 selected.
    void SetSymbolComboDraw(QComboBox *Combo, TSymbolTransferDraw *Draw, bool Names = false);
    TSymbolTransferDraw *SymbolComboDraw(QComboBox *Combo) const;
    // The value of the chosen item of a symbol combo; Unassigned when nothing is chosen.
    OleVariant SymbolComboValue(QComboBox *Combo) const;
    // Selects the item that carries Value (none when absent).
    void SelectSymbolComboValue(QComboBox *Combo, const OleVariant &Value);
    // The position of a stored symbol value in a combo's draw; -1 when absent or not comparable.
    int SymbolPosition(QComboBox *Combo, const OleVariant &Value) const;
    void cbColTrfsDrawItem(QComboBox *Combo, QPainter &Canvas, int Index, const QRect &Rect, bool Selected);
    void cbSymTrfsDrawItem(QComboBox *Combo, QPainter &Canvas, int Index, const QRect &Rect, bool Selected);
    void cbStyleTrfsDrawItem(QComboBox *Combo, QPainter &Canvas, int Index, const QRect &Rect, bool Selected);
    void cbSymValDrawItem(QComboBox *Combo, QPainter &Canvas, int Index, const QRect &Rect, bool Selected);
    // The text a colour transfer combo shows for a transfer of the project's list.
    QString ColorTransferCaption(const TColorTransferItem *Item) const;
    // The transfer item a transfer combo shows (nil when none is chosen).
    TColorTransferItem *ChosenColorTransfer(QComboBox *Combo) const;
    TSymbolTransfersItem *ChosenSymbolTransfer(QComboBox *Combo) const;
    // Selects the column of that name (case ignored); -1 when absent.
    void SelectColumn(QComboBox *Combo, const QString &Name);
    void TransferNewClick(const TTransferMember &Member);
    void TransferWizardClick(const TTransferMember &Member);
    void TransferEditClick(const TTransferMember &Member);
    void TransferPreviewClick(const TTransferMember &Member);
    void ColorButtonClick(const TColorButtonMember &Member);
    // Checks a radio button from code and runs its click handler, as the user's click would.
    void CheckRadio(QRadioButton *Radio);
    // Writes a selection display type (0..7) to a main entry and links the entry of the look it draws by the type
    // read back: 1 and 3 the selected look, 2 and 5 the unselected look, 7 (kept as 1) the selected look, 0, 4 and
    // 6 none.
    static void WriteSelectionMode(const ComPtr<IViewEntry> &Entry, qint32 Type, const ComPtr<IViewEntry> &Selected,
                                   const ComPtr<IViewEntry> &Unselected);
    // Unchecks every radio button of a group.
    static void ClearRadios(std::initializer_list<QRadioButton *> Radios);

    // A look's source as its page shows it: the checked radio button, the chosen transfer and the column name or
    // expression text, and the mode it was loaded from.
    struct TShownSource {
        qint32 Mode = -1;
        const QAbstractButton *Radio = nullptr;
        int Transfer = -1;
        QString Text;
    };
    // The mode OK writes for a column or expression source: the stored one while the user left the source as it
    // was loaded (a layer stored with a direct mode over a transfer that the mode table would read through, or
    // the reverse, keeps its mode), else TableMode.
    static qint32 KeptSourceMode(const TShownSource &Loaded, const TShownSource &Now, qint32 TableMode);

    // A check box of a merged flag: -1 grayed and three-state (a click cycles grayed, ticked, cleared), else ticked
    // for a non-zero value or cleared, two-state.
    static void SetTriState(QCheckBox *Box, qint32 Merged);

    // ---- visibility and scale range of several layers
    struct TScaleControls {
        QCheckBox *Visible, *Locatable, *MinScale;
        QSpinBox *MinSpin;
        QCheckBox *MaxScale;
        QSpinBox *MaxSpin;
    };
    // Merges over the layers the entries' own shown flags, the locatable flags of the layers that take part
    // (TakesLocatable; none: Locatable disabled and cleared) and the minimum and maximum scales (0: no limit).
    static void LoadScaleRange(const TScaleControls &C, const QList<TMapLegendItem_ *> &Layers,
                               const std::function<bool(const TMapLegendItem_ *)> &TakesLocatable);
    // Writes to the layer what is not left grayed (the locatable flag only when Locatable; a cleared scale box
    // writes 0).
    static void ApplyScaleRange(const TScaleControls &C, TMapLegendItem_ *Layer, bool Locatable);

    // ---- raster edges of several layers
    struct TRasterEdgeControls {
        QRadioButton *Keep, *Mode0, *Mode1, *Mode2; // Keep: each layer keeps its mode
        QCheckBox *SetColor;
        TColorDownButton *Color;
        QCheckBox *SetSymbol;
        QComboBox *Symbol;
    };
    // Shows the project's edge colour and symbol (the symbol list's first item when the symbol is not listed), then
    // the merged values: a shared mode selects its button (any other value Keep); a shared colour or symbol ticks
    // its write box and is shown (a symbol the list lacks leaves no current item); a mixed one leaves the default.
    void LoadRasterEdges(const TRasterEdgeControls &C, const OleVariant &Mode, const OleVariant &Color,
                         const OleVariant &Symbol);
    // Writes what the controls set: the chosen mode (nothing for Keep), the colour and the symbol when their write
    // boxes are ticked (a symbol list without a current item writes no symbol).
    void ApplyRasterEdges(const TRasterEdgeControls &C, const ComPtr<IViewEntry> &Entry) const;

    // ---- symbol and style choices
    // The transfer's draw in a symbol combo and the state of its number box: Edit enabled for transfers that are
    // not protected; the number box enabled (window colours, maximum the last item's value) for a standard transfer
    // while On, else disabled and grey; unless StateOnly the combo is refilled, item 0 chosen and given to the box.
    void FillSymbolChoice(TSymbolTransfersItem *Transfer, TSymbolTransferDraw *Draw, QToolButton *Edit,
                          QLabel *NumberLabel, QSpinBox *Number, QComboBox *Values, bool On, bool StateOnly);
    // The number box follows the chosen symbol; the list follows the typed number (no choice when absent).
    void SymbolValuesChanged(QComboBox *Values, QSpinBox *Number);
    void SymbolNumberChanged(QComboBox *Values, QSpinBox *Number);
    // The style draw of the transfer chosen in Transfers, rendered (when Render) at StyleSampleScales under the
    // hourglass; the number box enabled for a standard transfer (maximum the last sample's value), else grey;
    // Values refilled with the samples, item 0 chosen and given to the number box.
    void FillStyleChoice(QComboBox *Transfers, bool Render, QLabel *NumberLabel, QSpinBox *Number,
                         QComboBox *Values);
    // The number box takes the chosen sample's value (while enabled).
    void StyleValueChanged(QComboBox *Values, QSpinBox *Number);
    // The text scale and relative text scale the style samples are rendered at (below 0: the project's).
    virtual void StyleSampleScales(qint32 &Scale, qint32 &RelScale) const
    {
        Scale = -1;
        RelScale = -1;
    }

    // ---- expressions
    // The expression text of an entry value (a reference or the handler's text; empty for anything else).
    QString EntryExpressionText(const OleVariant &Value) const;
    // Writes an expression edit's text as an entry value of the layer (handler prepared for the layer's table,
    // tagged with the expression's ID); an outside object that is no handler is first reset to Null.
    void ApplyExpressionValue(TMapLegendItem_ *Layer, const ComPtr<IViewEntry> &Entry, const char *ValueName,
                              const QString &Text);

    // The two columns of a transfer or column combo line: the text, and the second text from the middle on.
    static void DrawTwoColumns(QPainter &Canvas, const QRect &Rect, bool Selected, const QString &First,
                               const QString &Second);

private:
    QMap<QComboBox *, TSymbolTransferDraw *> FComboDraws;
};
