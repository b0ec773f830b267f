/*
 * Shows a tab-separated event log as a filtered table. LoadLogFile reads the file, keeps its lines
 * last first and has ParseLine turn each into an item; ApplyFilter collects in FShown the indexes
 * of the items that the two masks let through, and the model reads its rows through ShownItem. A
 * changed filter therefore needs only ApplyFilter. ShowEventLog sets the language manager and the
 * masks before loading, because translated texts are stored in the items, and saves the masks
 * after the dialog closes.
 */
#include "app/fLogFile.h"

#include "app/fLogFileOptions.h"
#include "outside/uMRLanguageIntf.h"
#include "platform/uCodePage.h"
#include "platform/uModalRunner.h"
#include "platform/uPlatformLog.h"
#include "platform/uRegistry.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QStringDecoder>
#include <QStyle>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

// The list view's items, made on demand from the shown lines.
class TLogFileModel : public QAbstractTableModel {
public:
    explicit TLogFileModel(TLogFileF *Form)
        : QAbstractTableModel(Form)
        , FForm(Form)
    {
    }

    // The column count follows this list. Localize replaces it as a whole and must keep six
    // entries in this order, since data picks the texts by position.
    QStringList Headers = {QStringLiteral("Type"),   QStringLiteral("Date"),        QStringLiteral("Time"),
                           QStringLiteral("Source"), QStringLiteral("Description"), QStringLiteral("Event")};

    int rowCount(const QModelIndex &Parent = QModelIndex()) const override
    {
        return Parent.isValid() ? 0 : FForm->ShownCount();
    }
    int columnCount(const QModelIndex &Parent = QModelIndex()) const override
    {
        return Parent.isValid() ? 0 : int(Headers.size());
    }
    QVariant data(const QModelIndex &Index, int Role) const override
    {
        const TItemEx *item = FForm->ShownItem(Index.row());
        if (!item) return QVariant();
        const int column = Index.column();
        if (Role == Qt::DisplayRole) {
            if (column == 0) return item->Caption;
            // Columns 1 to 5 show Texts 0 to 4; a missing text gives an empty cell.
            return column - 1 < item->Texts.size() ? item->Texts.at(column - 1) : QString();
        }
        // An index past the end of ImageList means no icon; ParseLine uses 255 for that.
        if (Role == Qt::DecorationRole && column == 0 && item->ImageIndex < FForm->ImageList.size())
            return FForm->ImageList.at(item->ImageIndex);
        if (Role == Qt::UserRole) return item->Level;
        return QVariant();
    }
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override
    {
        if (Orientation == Qt::Horizontal && Role == Qt::DisplayRole && Section >= 0 && Section < Headers.size())
            return Headers.at(Section);
        return QVariant();
    }
    // FShown has already changed when ApplyFilter calls this, so the pair of calls only makes the
    // view drop its old rows and ask again.
    void Reset()
    {
        beginResetModel();
        endResetModel();
    }

private:
    TLogFileF *FForm;
};

namespace {
QAction *NewAction(QObject *Parent, const char *Name, const QString &Caption, QStyle::StandardPixmap Icon)
{
    auto *action = new QAction(QApplication::style()->standardIcon(Icon), Caption, Parent);
    action->setObjectName(QLatin1String(Name));
    return action;
}

// "short|long": the tool tip and the status-bar text.
void SetHint(QAction *Action, const QString &Short, const QString &Long)
{
    Action->setToolTip(Short);
    Action->setStatusTip(Long);
}

// Value stays unchanged unless the whole trimmed text is a decimal number: " 48 " gives 48, "48x"
// fails.
bool ParseInt(const QString &Text, qint32 &Value)
{
    bool ok = false;
    const qint32 v = Text.trimmed().toInt(&ok, 10);
    if (ok) Value = v;
    return ok;
}

// A line of the log: UTF-8 as the writer writes it; a line that is no valid UTF-8 comes from a file written in the
// code page.
QString LogLineText(const QByteArray &Line)
{
    // Stateless makes a sequence cut off at the end of the line count as an error instead of
    // waiting for more bytes. The result must be stored as a QString before hasError is asked,
    // since Qt decodes only on that conversion.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(Line);
    return utf8.hasError() ? FromCodePage(Line) : text;
}
} // namespace

TLogFileF::TLogFileF(QWidget *Owner)
    : TFormEx(Owner ? Owner->window() : nullptr)
{
    setObjectName(QStringLiteral("LogFileF"));
    setWindowTitle(QStringLiteral("Event Viewer"));
    setSizeGripEnabled(true);

    acOpen = NewAction(this, "acOpen", QStringLiteral("&Open..."), QStyle::SP_DialogOpenButton);
    acFilter = NewAction(this, "acFilter", QStringLiteral("&Filter..."), QStyle::SP_FileDialogDetailedView);
    acExit = NewAction(this, "acExit", QStringLiteral("E&xit"), QStyle::SP_DialogCloseButton);

    TBToolbar2 = new QMenuBar(this);
    TBToolbar2->setObjectName(QStringLiteral("TBToolbar2"));
    tbEventLog = TBToolbar2->addMenu(QStringLiteral("&Event log"));
    tbEventLog->setObjectName(QStringLiteral("tbEventLog"));
    tbEventLog->addAction(acOpen);
    tbEventLog->addAction(acFilter);
    tbEventLog->addSeparator();
    tbEventLog->addAction(acExit);

    TBToolbar1 = new QToolBar(this);
    TBToolbar1->setObjectName(QStringLiteral("TBToolbar1"));
    TBToolbar1->setIconSize(QSize(16, 16));
    TBToolbar1->addAction(acOpen);
    TBToolbar1->addAction(acFilter);

    FModel = new TLogFileModel(this);
    lvLog = new QTableView(this);
    lvLog->setObjectName(QStringLiteral("lvLog"));
    lvLog->setModel(FModel);
    lvLog->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvLog->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvLog->setSelectionMode(QAbstractItemView::SingleSelection);
    lvLog->setShowGrid(true);
    lvLog->setWordWrap(false);
    lvLog->verticalHeader()->hide();
    lvLog->verticalHeader()->setDefaultSectionSize(lvLog->fontMetrics().height() + 4);
    lvLog->horizontalHeader()->setHighlightSections(false);
    lvLog->horizontalHeader()->setStretchLastSection(false);
    // The widths add up to 720, just within the dialog's width of 730.
    const int widths[] = {80, 75, 70, 100, 300, 95};
    for (int i = 0; i < 6; ++i)
        lvLog->setColumnWidth(i, widths[i]);

    sBar = new QStatusBar(this);
    sBar->setObjectName(QStringLiteral("sBar"));
    sBar->setSizeGripEnabled(false);
    sBarPanel = new QLabel(sBar);
    sBarPanel->setObjectName(QStringLiteral("sBarPanel"));
    sBarPanel->setFixedWidth(150);
    sBar->addWidget(sBarPanel);

    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    main->setMenuBar(TBToolbar2);
    main->addWidget(TBToolbar1);
    main->addWidget(lvLog, 1);
    main->addWidget(sBar);

    const int iconSize = 16;
    QStyle *style = QApplication::style();
    // ParseLine relies on this order: 0 information, 1 warning, 2 error.
    ImageList << style->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(iconSize)
              << style->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(iconSize)
              << style->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(iconSize);

    // The bar heights are added to 244, so the table keeps about that height whatever the style.
    // The size must be set before the centring below, which uses rect().
    resize(730, 244 + TBToolbar2->sizeHint().height() + TBToolbar1->sizeHint().height() + sBar->sizeHint().height());
    if (QWidget *owner = parentWidget()) move(owner->geometry().center() - rect().center());

    connect(acOpen, &QAction::triggered, this, [this] { acOpenExecute(); });
    connect(acFilter, &QAction::triggered, this, [this] { acFilterExecute(); });
    connect(acExit, &QAction::triggered, this, [this] { acExitExecute(); });
}

TLogFileF::~TLogFileF() = default;

// Row is a position in the filtered list, and FShown turns it into an index in FAllLines. A row
// out of range gives null, which the model shows as an empty cell. The pointer holds only until
// the next load clears FAllLines.
const TItemEx *TLogFileF::ShownItem(int Row) const
{
    if (Row < 0 || Row >= FShown.size()) return nullptr;
    return FAllLines[FShown.at(Row)].Item.get();
}

// Turns a stored value into a mask of 1 for information, 2 for warnings and 4 for errors. For
// example 80 is 64 + 16, the levels of information and error, and gives 1 + 4 = 5. Values 0 to 15
// are taken as masks already and pass unchanged, which is how a mask saved by SaveFilterSettings
// comes back.
qint32 TLogFileF::TypeMaskOfStored(qint32 Value)
{
    switch (Value) {
    case 112:
        return 7;
    case 80:
        return 5;
    case 48:
        return 2;
    case 16:
        return 4;
    default:
        break;
    }
    if (Value >= 0 && Value <= 15) return Value;
    return 7;
}

void TLogFileF::LoadFilterSettings(const QString &Key)
{
    try {
        TRegistry reg(true);
        if (!reg.OpenKeyReadOnly(Key)) return;
        // The names are crossed: EventType holds CategoryMask and EventCategory holds TypeMask.
        // SaveFilterSettings uses the same pairing, so the two must change together. A value that
        // is not an integer leaves its mask as it was.
        if (reg.GetDataType(QStringLiteral("EventType")) == TRegDataType::rdInteger)
            CategoryMask = reg.ReadInteger(QStringLiteral("EventType"));
        if (reg.GetDataType(QStringLiteral("EventCategory")) == TRegDataType::rdInteger)
            TypeMask = TypeMaskOfStored(reg.ReadInteger(QStringLiteral("EventCategory")));
    } catch (const Exception &) {
        // the viewer keeps the masks it was given
        DebugLogException(QStringLiteral("TLogFileF.LoadFilterSettings"));
    }
}

void TLogFileF::SaveFilterSettings(const QString &Key)
{
    try {
        TRegistry reg;
        if (!reg.OpenKey(Key, true)) return;
        reg.WriteInteger(QStringLiteral("EventType"), CategoryMask);
        reg.WriteInteger(QStringLiteral("EventCategory"), TypeMask);
    } catch (const Exception &) {
        // the filter is not kept
        DebugLogException(QStringLiteral("TLogFileF.SaveFilterSettings"));
    }
}

void TLogFileF::Localize()
{
    IMRLanguageManager *lm = LanguageManager.get();
    if (!lm) return;
    setWindowTitle(lm->getText(QStringLiteral("caEventLogViewerCaption")));
    FModel->Headers
        = {lm->getText(QStringLiteral("caELVHeaderType")),       lm->getText(QStringLiteral("caELVHeaderDate")),
           lm->getText(QStringLiteral("caELVHeaderTime")),       lm->getText(QStringLiteral("caELVHeaderSource")),
           lm->getText(QStringLiteral("caELVHeaderDecription")), lm->getText(QStringLiteral("caELVHeaderEvent"))};
    // Assigning Headers tells the view nothing; this signal makes it read sections 0 to 5 again.
    emit FModel->headerDataChanged(Qt::Horizontal, 0, 5);
    tbEventLog->setTitle(lm->getText(QStringLiteral("miELVLogFile")));
    acOpen->setText(lm->getText(QStringLiteral("miELVOpenLogFile")));
    SetHint(acOpen, lm->getText(QStringLiteral("shELVOpenLogFile")), lm->getText(QStringLiteral("lhELVOpenLogFile")));
    acFilter->setText(lm->getText(QStringLiteral("miELVFilterLogFile")));
    SetHint(acFilter, lm->getText(QStringLiteral("shELVFilterLogFile")),
            lm->getText(QStringLiteral("lhELVFilterLogFile")));
    acExit->setText(lm->getText(QStringLiteral("miELVExit")));
    SetHint(acExit, lm->getText(QStringLiteral("shELVExit")), lm->getText(QStringLiteral("lhELVExit")));
    const QString moreHint = lm->getText(QStringLiteral("shMoreButtons"));
    const QString moreLong = lm->getText(QStringLiteral("lhMoreButtons"));
    // Qt makes these overflow buttons itself, so they are recognized by Qt's internal object
    // names.
    for (QToolButton *chevron : findChildren<QToolButton *>()) {
        const QString name = chevron->objectName();
        if (name == QLatin1String("qt_toolbar_ext_button") || name == QLatin1String("qt_menubar_ext_button")) {
            chevron->setToolTip(moreHint);
            chevron->setStatusTip(moreLong);
        }
    }
}

// A line needs at least six fields: level, date, time, source, description and category code;
// further ones are ignored. Level 48 with an empty description and category 1 becomes a warning
// with icon 1, the unknown text as its description and Create Object as its event.
void TLogFileF::ParseLine(TLine &Line)
{
    if (Line.Item) return;
    IMRLanguageManager *lm = LanguageManager.get();
    const QString unknown = lm ? lm->getText(QStringLiteral("caELVUnknownEvent")) : QStringLiteral("Unknown");
    auto item = std::make_unique<TItemEx>();
    const QStringList fields = Line.Text.split(QLatin1Char('\t'));
    qint32 level = 0;
    qint32 category = 0;
    if (fields.size() < 6 || !ParseInt(fields.at(0), level) || !ParseInt(fields.at(5), category)) {
        // Not a line of the writer (a foreign or damaged file): shown whole, as an unknown event that no filter
        // hides.
        item->Level = -1;
        item->Category = -1;
        item->Caption = unknown;
        QString whole = Line.Text;
        whole.replace(QLatin1Char('\t'), QLatin1Char(' '));
        // Date, time and source stay empty, and the line itself lands in the description column.
        item->Texts = QStringList {QString(), QString(), QString(), whole, unknown};
        Line.Item = std::move(item);
        return;
    }
    item->Level = level;
    switch (level) {
    case 16:
        item->Caption = lm ? lm->getText(QStringLiteral("caELVErrorEvent")) : QStringLiteral("Error");
        item->ImageIndex = 2;
        break;
    case 48:
        item->Caption = lm ? lm->getText(QStringLiteral("caELVWarningEvent")) : QStringLiteral("Warning");
        item->ImageIndex = 1;
        break;
    case 64:
        item->Caption = lm ? lm->getText(QStringLiteral("caELVInformationEvent")) : QStringLiteral("Information");
        item->ImageIndex = 0;
        break;
    // Level 0 comes here too; it gets the unknown caption, and ApplyFilter judges it by its
    // category.
    default:
        item->Caption = unknown;
        item->ImageIndex = 255;
        break;
    }
    item->Texts << fields.at(1) << fields.at(2) << fields.at(3) << (fields.at(4).isEmpty() ? unknown : fields.at(4));
    item->Category = category;
    QString categoryText;
    switch (category) {
    case 0:
        categoryText = lm ? lm->getText(QStringLiteral("caELVCallMethod")) : QStringLiteral("Call Method");
        break;
    case 1:
        categoryText = lm ? lm->getText(QStringLiteral("caELVCreateObject")) : QStringLiteral("Create Object");
        break;
    case 2:
        categoryText = lm ? lm->getText(QStringLiteral("caELVDestroyObject")) : QStringLiteral("Destroy Object");
        break;
    case 3:
        categoryText = lm ? lm->getText(QStringLiteral("caELVInitObject")) : QStringLiteral("Init Object");
        break;
    case 4:
        categoryText = lm ? lm->getText(QStringLiteral("caELVSetProperties")) : QStringLiteral("Set Properties");
        break;
    case 5:
        categoryText = lm ? lm->getText(QStringLiteral("caELVGetProperties")) : QStringLiteral("Get Properties");
        break;
    case 6:
        categoryText = lm ? lm->getText(QStringLiteral("caELVOnEvent")) : QStringLiteral("Event");
        break;
    default:
        categoryText = unknown;
        break;
    }
    item->Texts << categoryText;
    Line.Item = std::move(item);
}

bool TLogFileF::LoadLogFile(const QString &FileName)
{
    // Checked before the lists are cleared, so a name that is no file leaves the present lines on
    // show.
    if (FileName.isEmpty() || !QFileInfo(FileName).isFile()) return false;
    // FShown holds indexes into FAllLines, so both must be emptied together.
    FAllLines.clear();
    FShown.clear();
    QFile file(FileName);
    bool ok = file.open(QIODevice::ReadOnly);
    QByteArray bytes;
    if (ok) {
        bytes = file.readAll();
        ok = file.error() == QFileDevice::NoError;
    }
    if (!ok) {
        // The lists are already empty, and the table and the count must show that after a failed
        // read.
        ApplyFilter();
        return false;
    }
    // Splits the bytes before decoding, so that LogLineText can choose the encoding line by line.
    const QList<QByteArray> lines = bytes.split('\n');
    FAllLines.reserve(lines.size());
    // Goes backwards so that the end of the file comes first in the table. Empty lines, such as
    // the one after a final line break, are dropped.
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        QByteArray line = *it;
        if (line.endsWith('\r')) line.chop(1);
        if (line.isEmpty()) continue;
        FAllLines.push_back(TLine {LogLineText(line), nullptr});
    }
    for (TLine &line : FAllLines)
        ParseLine(line);
    ApplyFilter();
    return true;
}

void TLogFileF::ApplyFilter()
{
    FShown.clear();
    for (int i = 0; i < int(FAllLines.size()); ++i) {
        const TItemEx *item = FAllLines[size_t(i)].Item.get();
        if (!item) continue;
        bool show = true;
        // The level decides which mask counts. Nonzero levels are tested against TypeMask, and one
        // other than 64, 48 or 16 stays visible, as does the -1 of a line that could not be
        // parsed. Level 0 is tested against CategoryMask.
        if (item->Level != 0) {
            if (item->Level == 64)
                show = TypeMask & 1;
            else if (item->Level == 48)
                show = TypeMask & 2;
            else if (item->Level == 16)
                show = TypeMask & 4;
        } else {
            // Categories 0 to 5 take the bits 0x01 to 0x20 in order. 0x40 stands for codes outside
            // 0 to 6, so category 6 has 0x80. With a CategoryMask of 0x05, the level 0 lines of
            // categories 0 and 2 are shown.
            qint32 bit = 0x40;
            switch (item->Category) {
            case 0:
                bit = 0x01;
                break;
            case 1:
                bit = 0x02;
                break;
            case 2:
                bit = 0x04;
                break;
            case 3:
                bit = 0x08;
                break;
            case 4:
                bit = 0x10;
                break;
            case 5:
                bit = 0x20;
                break;
            case 6:
                bit = 0x80;
                break;
            default:
                break;
            }
            show = CategoryMask & bit;
        }
        if (show) FShown.append(i);
    }
    IMRLanguageManager *lm = LanguageManager.get();
    // "Count: 12" (a text that brings its own colon gets none added).
    const QString label = lm ? lm->getText(QStringLiteral("txItemsCount")) : QStringLiteral("Count");
    // Counts the rows left by the filter, not the lines of the file.
    sBarPanel->setText(label + (label.endsWith(QLatin1Char(':')) ? QStringLiteral(" ") : QStringLiteral(": "))
                       + QString::number(FShown.size()));
    // Must follow the filling of FShown, because the view may ask for the new rows at once.
    FModel->Reset();
}

void TLogFileF::LoadFailed() { }

void TLogFileF::acOpenExecute()
{
    TFileDialogCall call;
    call.Kind = TFileDialogCall::Open;
    call.Filter = QStringLiteral("Všechny soubory|*.*");
    call.FileMustExist = true;
    if (!ExecuteFileDialog(call)) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool loaded = LoadLogFile(call.FileName);
    // Qt stacks override cursors, so the one set above is taken off whether or not the file was
    // loaded.
    QApplication::restoreOverrideCursor();
    if (!loaded) LoadFailed();
}

void TLogFileF::acFilterExecute()
{
    // The parsed items stay as they are; the file is not read again.
    if (EditEventLogFilterByDialog(this, TypeMask, CategoryMask, LanguageManager.get())) ApplyFilter();
}

void TLogFileF::acExitExecute()
{
    // ShowEventLog does not look at the result, so the masks are saved after this exit as well.
    SetModalResult(this, mrCancel);
}

void ShowEventLog(QWidget *Owner, const QString &FileName, IMRLanguageManager *LanguageManager, const QString &Key,
                  qint32 CategoryMask, qint32 TypeMask)
{
    TLogFileF form(Owner);
    form.LanguageManager = LanguageManager;
    form.CategoryMask = CategoryMask;
    form.TypeMask = TypeMask;
    // Stored masks replace those passed in, which therefore act as defaults.
    form.LoadFilterSettings(Key);
    form.Localize();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool loaded = form.LoadLogFile(FileName);
    QApplication::restoreOverrideCursor();
    if (!loaded) {
        // LoadLogFile returns without filtering when the name is no file, so the count and the
        // empty table are set up here.
        form.ApplyFilter();
        form.LoadFailed();
    }
    ShowModal(&form);
    form.SaveFilterSettings(Key);
}

void ShowEventViewer(QWidget *Owner, const QString &RunLogFile, IMRLanguageManager *LanguageManager)
{
    QString fileName = RunLogFile;
    // An existing run log is opened without asking; otherwise the user picks a file, and
    // cancelling shows no viewer.
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile()) {
        TFileDialogCall call;
        call.Kind = TFileDialogCall::Open;
        call.Filter
            = LanguageManager ? LanguageManager->getText(QStringLiteral("ffAnyFile")) : QStringLiteral("All files|*.*");
        call.FileMustExist = true;
        if (!ExecuteFileDialog(call)) return;
        fileName = call.FileName;
    }
    // The 7 is 1 + 2 + 4, so information, warnings and errors are on until stored masks say
    // otherwise.
    ShowEventLog(Owner, fileName, LanguageManager, EventViewerKey, 127, 7);
}
