/*
 * Offers a fixed table of map-sheet series as a tree and returns the record of the chosen leaf.
 * BuildTree turns the table into group, optional sub-group and leaf nodes and makes one TMSData
 * for each leaf; the form owns the records and the nodes only point to them. SelectedData is the
 * one test for a valid choice, used to enable OK, to accept a double-click and to read the result.
 * ShowMapSheetDialog copies the fields out before the form and its records are destroyed.
 */
#include "datatree/fMapSheet.h"

#include "foundation/uHTMLHelpHook.h"
#include "foundation/uTreeNodeView.h"
#include "platform/uModalRunner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr qint32 MapSheetHelpContext = 2100;

// ScaleText repeats Scale in readable form for the description. It is separate from Caption
// because a caption can be a language key, as with "caLHP", and then holds no scale.
struct TSeriesLeaf {
    const char *Caption; // a scale text, or a language key when LangCaption
    bool LangCaption;
    const char *Name;
    const char *SubType;
    qint32 Scale;
    const char *ScaleText;
};

// When DescrKey is nil, each leaf's own caption key gives the description key, so the leaves of
// such a group need language keys as captions.
struct TSeriesGroup {
    const char *Group;    // language key of the group node
    const char *SubGroup; // language key of a sub-group node, or nil
    const char *DescrKey; // language key of the description
    std::vector<TSeriesLeaf> Leaves;
};

// The table is built on the first call and then shared. Entries with the same Group must stand
// next to each other, since BuildTree compares an entry only with the group before it; apart, they
// would give two nodes with the same caption.
const std::vector<TSeriesGroup> &Series()
{
    static const std::vector<TSeriesGroup> series = {
        {"caBaseMap", nullptr, "caBaseMapDescr",
         {{"10 000", false, "Base", "", 10000, "10 000"},
          {"25 000", false, "Base", "", 25000, "25 000"},
          {"50 000", false, "Base", "", 50000, "50 000"},
          {"100 000", false, "Base", "", 100000, "100 000"},
          {"200 000", false, "Base", "", 200000, "200 000"}}},
        {"caJTSK", nullptr, "caJTSKDescr",
         {{"500", false, "JTSK", "", 500, "500"},
          {"1 000", false, "JTSK", "", 1000, "1 000"},
          {"2 000", false, "JTSK", "", 2000, "2 000"},
          {"5 000", false, "JTSK", "", 5000, "5 000"},
          {"50 000", false, "JTSK", "", 50000, "50 000"}}},
        {"caGauss", nullptr, "caGaussDescr",
         {{"10 000", false, "Gauss", "", 10000, "10 000"},
          {"25 000", false, "Gauss", "", 25000, "25 000"},
          {"50 000", false, "Gauss", "", 50000, "50 000"},
          {"100 000", false, "Gauss", "", 100000, "100 000"},
          {"1 000 000", false, "Gauss", "", 1000000, "1 000 000"}}},
        {"caCadastral", "caCadastralG", "caCadastralGDescr",
         {{"2 500", false, "Cadastral2500", "G", 2500, "2 500"}, {"2 880", false, "Cadastral", "G", 2880, "2 880"}}},
        {"caCadastral", "caCadastralS", "caCadastralSDescr",
         {{"2 500", false, "Cadastral2500", "S", 2500, "2 500"}, {"2 880", false, "Cadastral", "S", 2880, "2 880"}}},
        {"caCadastral", "caCadastralH", "caCadastralHDescr",
         {{"2 500", false, "Cadastral2500", "H", 2500, "2 500"}, {"2 880", false, "Cadastral", "H", 2880, "2 880"}}},
        {"caLPHOPRL", nullptr, nullptr,
         {{"caLHP", true, "JTSK_LHP", "", 10000, "10 000"}, {"caOPRL", true, "JTSK_OPRL", "", 25000, "25 000"}}},
    };
    return series;
}
} // namespace

// The language manager is kept as a plain pointer without ownership, so it has to outlive the
// form.
TMapSheetF::TMapSheetF(QWidget *Owner, IMRLanguageManager *LanguageManager)
    : TFormEx(Owner), FLanguageManager(LanguageManager)
{
    setObjectName(QStringLiteral("MapSheetF"));
    laMapSheet = new QLabel(this);
    laMapSheet->setObjectName(QStringLiteral("laMapSheet"));
    tvMapSheet = new TTreeView(this);
    tvMapSheet->setObjectName(QStringLiteral("tvMapSheet"));
    tvMapSheet->setHeaderHidden(true);
    btOK = new QPushButton(this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btOK->setDefault(true);
    btCancel = new QPushButton(this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    btHelp = new QPushButton(this);
    btHelp->setObjectName(QStringLiteral("btHelp"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);
    buttons->addWidget(btHelp);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(laMapSheet);
    layout->addWidget(tvMapSheet);
    layout->addLayout(buttons);
    setFixedSize(320, 400);
    SetHelpContext(this, MapSheetHelpContext);

    setWindowTitle(Lang(QStringLiteral("caDMapSCaption")));
    laMapSheet->setText(Lang(QStringLiteral("caDMapSList")));
    btOK->setText(Lang(QStringLiteral("btOK")));
    btCancel->setText(Lang(QStringLiteral("btCancel")));
    btHelp->setText(Lang(QStringLiteral("btHelp")));
    BuildTree();
    // The tree was filled before any signal was connected, so the state of OK has to be set once
    // by hand.
    SelectionChanged();

    // The current item and the selection are separate in Qt and can change one without the other,
    // so both signals lead to the same check.
    connect(tvMapSheet, &QTreeWidget::currentItemChanged, this, [this] { SelectionChanged(); });
    connect(tvMapSheet, &QTreeWidget::itemSelectionChanged, this, [this] { SelectionChanged(); });
    // A double-click on a group node does not close the dialog, as that node has no record.
    connect(tvMapSheet, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (SelectedData())
            SetModalResult(this, mrOk);
    });
    connect(btOK, &QPushButton::clicked, this, [this] {
        if (SelectedData())
            SetModalResult(this, mrOk);
    });
    connect(btCancel, &QPushButton::clicked, this, [this] { SetModalResult(this, mrCancel); });
    connect(btHelp, &QPushButton::clicked, this, [] { ApplicationHelpContext(MapSheetHelpContext); });
}

TMapSheetF::~TMapSheetF()
{
    // The nodes go before the records they point to.
    tvMapSheet->clear();
}

// Without a language manager the key itself is shown.
QString TMapSheetF::Lang(const QString &Key) const { return FLanguageManager ? FLanguageManager->getText(Key) : Key; }

void TMapSheetF::BuildTree()
{
    TTreeNode *group = nullptr;
    QString groupKey;
    for (const TSeriesGroup &series : Series()) {
        // A new group node is made only when the key changes. The three "caCadastral" entries in a
        // row thus share one group node, with a sub-group for each of G, S and H.
        if (!group || groupKey != QLatin1String(series.Group)) {
            groupKey = QString::fromLatin1(series.Group);
            group = tvMapSheet->AddNode(nullptr, Lang(groupKey));
        }
        TTreeNode *parent = group;
        if (series.SubGroup)
            parent = tvMapSheet->AddNode(group, Lang(QString::fromLatin1(series.SubGroup)));
        for (const TSeriesLeaf &leaf : series.Leaves) {
            auto data = std::make_unique<TMSData>();
            data->Name = QString::fromLatin1(leaf.Name);
            data->SubType = QString::fromLatin1(leaf.SubType);
            data->Scale = leaf.Scale;
            // The two forest series have a description each; the others one per group.
            const QString descrKey = series.DescrKey ? QString::fromLatin1(series.DescrKey)
                                                     : QString::fromLatin1(leaf.Caption) + QStringLiteral("Descr");
            // For the first base map this gives the text of "caBaseMapDescr" followed by " 10
            // 000"; for the leaf "caLHP" the key is "caLHPDescr".
            data->Description = Lang(descrKey) + QLatin1Char(' ') + QString::fromLatin1(leaf.ScaleText);
            const QString caption =
                leaf.LangCaption ? Lang(QString::fromLatin1(leaf.Caption)) : QString::fromLatin1(leaf.Caption);
            TTreeNode *node = tvMapSheet->AddNode(parent, caption);
            node->SetData(data.get());
            // Ownership moves into FData while the node keeps the raw pointer. The pointer stays
            // valid when the vector grows, because only the unique_ptr objects move, not the
            // records.
            FData.push_back(std::move(data));
        }
    }
    tvMapSheet->expandAll();
    // Brings the first group into view after the whole tree has been expanded.
    if (tvMapSheet->topLevelItemCount() > 0)
        tvMapSheet->scrollToItem(tvMapSheet->topLevelItem(0));
}

// BuildTree sets data on leaves only, so a group node gives nil just as an empty selection does.
// The record belongs to the form and must not be used after it is gone.
const TMSData *TMapSheetF::SelectedData() const
{
    const TTreeNode *node = tvMapSheet->Selected();
    return node ? static_cast<const TMSData *>(node->Data()) : nullptr;
}

void TMapSheetF::SelectionChanged() { btOK->setEnabled(SelectedData() != nullptr); }

// On cancel the four output parameters are left untouched.
bool ShowMapSheetDialog(QWidget *Owner, const ComPtr<IMRLanguageManager> &LanguageManager, QString &Description,
                        QString &Name, QString &SubType, qint32 &Scale)
{
    TMapSheetF form(Owner, LanguageManager.get());
    // The selection is tested again after OK, because the record is dereferenced below.
    if (ShowModal(&form) != mrOk || !form.SelectedData())
        return false;
    const TMSData *data = form.SelectedData();
    Name = data->Name;
    SubType = data->SubType;
    Description = data->Description;
    Scale = data->Scale;
    return true;
}
